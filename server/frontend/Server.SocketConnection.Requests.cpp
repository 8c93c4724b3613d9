// What the request families share: reading parameter values by their conversion rules, the lookups
// of classes and storages that must succeed, and the intake of the files attached to a request.
#include "server/frontend/Server.SocketConnection.Requests.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.RecordValues.h"

#include <QDir>

#include <memory>

namespace RequestValues {

// Turns the loosely typed parameters of a request into the C++ values that the handlers pass on,
// and fails early on what a request cannot do without. The readers hold no state: each asks the
// parameter list by name and applies one conversion, so the choice of function decides what
// absent, null or unconvertible values do. The class and storage lookups turn a null result into
// an EServerError, so callers may use what they get without a check. For attachments,
// FileTransferParam builds the description first and TakeLargeDataOwnership then gives its items
// their paths on disk.
TVariant Required(const TParameters& AParams, const QString& AName) {
    return AParams.Value(AName);
}

std::vector<TVariant> Lookup(const TParameters& AParams, std::initializer_list<const char*> ANames) {
    std::vector<TVariant> values;
    values.reserve(ANames.size());
    for (const char* name : ANames)
        values.push_back(AParams.Value(QLatin1String(name)));
    return values;
}

QString Text(const TParameters& AParams, const QString& AName) {
    return V2Str(AParams.Value(AName));
}

QString TextOr(const TParameters& AParams, const QString& AName, const QString& ADefault) {
    // Exists is asked first because Value fails on an absent name. A parameter that is present but
    // null gives the empty text, not the default.
    return AParams.Exists(AName) ? V2Str(AParams.Value(AName)) : ADefault;
}

QString Plain(const TParameters& AParams, const QString& AName) {
    return AParams.Value(AName).AsString();
}

QString PlainOr(const TParameters& AParams, const QString& AName, const QString& ADefault) {
    return AParams.Exists(AName) ? AParams.Value(AName).AsString() : ADefault;
}

QString IDText(const TParameters& AParams, const QString& AName) {
    // The lookup stays outside the try, so a missing parameter still fails; only a failed
    // conversion is turned into an empty id.
    const TVariant value = AParams.Value(AName);
    if (VarIsNullOrEmptyOrClear(value)) return QString();
    try {
        return value.AsString();
    } catch (const std::exception&) {
        return QString();
    }
}

bool Boolean(const TParameters& AParams, const QString& AName) {
    return AParams.Value(AName).AsBoolean();
}

bool BooleanOr(const TParameters& AParams, const QString& AName, bool ADefault) {
    return AParams.Exists(AName) ? AParams.Value(AName).AsBoolean() : ADefault;
}

bool Flag(const TParameters& AParams, const QString& AName, bool ADefault) {
    return AParams.Exists(AName) ? V2Bool(AParams.Value(AName), ADefault) : ADefault;
}

int32_t Integer(const TParameters& AParams, const QString& AName) {
    return AParams.Value(AName).AsInteger();
}

int32_t IntegerOr(const TParameters& AParams, const QString& AName, int32_t ADefault) {
    return AParams.Exists(AName) ? AParams.Value(AName).AsInteger() : ADefault;
}

int32_t LenientIntegerOr(const TParameters& AParams, const QString& AName, int32_t ADefault) {
    // Two different fallbacks meet here: with a default of 5, an absent parameter gives 5, but a
    // present text such as "abc" gives 0.
    return AParams.Exists(AName) ? V2Int(AParams.Value(AName), 0) : ADefault;
}

TDateTime DateOr(const TParameters& AParams, const QString& AName, TDateTime ADefault) {
    return AParams.Exists(AName) ? AParams.Value(AName).AsDouble() : ADefault;
}

TStringDynArray TextArray(const TParameters& AParams, const QString& AName) {
    const TVariant value = AParams.Value(AName);
    // Checked before the conversion, so a single text is refused rather than taken as a list of
    // one.
    if (!value.IsArray()) throw Exception(Format("Parameter %s must be an array of texts", AName));
    const QStringList texts = TVarUtils::VariantToStringArray(value);
    return TStringDynArray(texts.begin(), texts.end());
}

// Takes one line per turn: end stops at the next break or at the end of the text, and start then
// moves past it. For "a\r\n\nb" the first turn takes "a" and skips both characters of the CR LF,
// the second meets the LF at once and adds an empty line, the third adds "b". An empty text gives
// an empty list.
QStringList Lines(const QString& AText) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = AText.size();
    while (start < size) {
        qsizetype end = start;
        while (end < size && AText[end] != u'\r' && AText[end] != u'\n')
            ++end;
        lines << AText.mid(start, end - start);
        // Steps onto the LF of a CR LF pair so that the pair counts as one break; otherwise each
        // such line would be followed by an extra empty one.
        if (end < size && AText[end] == u'\r' && end + 1 < size && AText[end + 1] == u'\n') ++end;
        // After a final break start equals size, and after a last line without a break it is one
        // past it; both end the loop.
        start = end + 1;
    }
    return lines;
}

QString NewID() {
    return NewGuid().toUpper();
}

} // namespace RequestValues

TRef<IDataClass> RequiredClassByName(IyrServer* AServer, const QString& AName) {
    const TRef<IDataClasses> classes = AServer->GetDataClasses();
    // A server without a class list is reported like a missing class, so the null list is not
    // dereferenced.
    TRef<IDataClass> dataClass = classes ? classes->GetByName(AName) : nullptr;
    if (!dataClass) throw EServerError(Format("Data class %s does not exist!", AName));
    return dataClass;
}

TRef<IDataClass> RequiredClassByID(IyrServer* AServer, const QString& AID) {
    const TRef<IDataClasses> classes = AServer->GetDataClasses();
    TRef<IDataClass> dataClass = classes ? classes->GetByID(AID) : nullptr;
    if (!dataClass) throw EServerError(Format("Data class %s does not exist!", AID));
    return dataClass;
}

TRef<IStorage> RequiredStorageByName(IyrServer* AServer, const QString& AName) {
    const TRef<IServerStorages> storages = AServer->GetStorages();
    TRef<IStorage> storage = storages ? storages->GetByName(AName) : nullptr;
    if (!storage) throw EServerError(Format("Storage %s does not exist!", AName));
    return storage;
}

TSmartPointer<TParameters> AttributesParam(const TParameters& AParams, const QString& AName) {
    return RecordValues::Read(nullptr, AParams, AName);
}

TRef<IFileTransfer> FileTransferParam(const TParameters& AParams, const QString& AName) {
    // Absent gives a null reference, while a present but empty text gives a new description with
    // nothing loaded into it. TakeLargeDataOwnership accepts both.
    if (!AParams.Exists(AName)) return {};
    TRef<IFileTransfer> files(new TFileTransfer());
    const QString text = V2Str(AParams.Value(AName));
    if (!text.isEmpty()) files->FromString(text);
    return files;
}

TRef<IFileTransfer> TakeLargeDataOwnership(const TRef<IFileTransfer>& AFileTransfer, IRequest* ARequest) {
    if (!AFileTransfer) return AFileTransfer;
    TLargeDataList* attachments = ARequest->GetData();
    const int32_t count = AFileTransfer->Count();
    // Every index is checked before any file is made, so a bad one leaves nothing behind.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = AFileTransfer->Get(i)->largeDataIndex;
        // Negative indices pass this check because they mark an item without an attachment, which
        // the second loop skips. With two attachments, 0 and 1 are accepted and 2 fails.
        if (index >= attachments->Count())
            throw EServerError(Format("The request has no attachment %d for the file \"%s\"", index,
                                      AFileTransfer->Get(i)->fileName));
    }
    constexpr int64_t SCopyBuffer = 1048576;
    // Allocated for the first attachment that has to be copied and reused for later ones, so a
    // request whose attachments all arrived as files does without it.
    std::unique_ptr<char[]> buffer;
    for (int32_t i = 0; i < count; ++i) {
        TFileTransferItem* item = AFileTransfer->Get(i);
        if (item->largeDataIndex < 0) continue;
        TLargeData* attachment = attachments->Get(item->largeDataIndex);
        // An attachment that already lies in a file is taken over by its path alone, with no copy.
        item->FilePath = attachment->GetFilePath();
        if (item->FilePath.isEmpty()) {
            const TYREnvironment& environment = Environment();
            QDir().mkpath(environment.fTempDir);
            item->FilePath = environment.TemporaryFile(QString());
            TFileStream target(item->FilePath, fmCreate);
            // An attachment with neither a path nor a stream leaves the new file empty, and the
            // item still points to it.
            if (TStream* source = attachment->GetStream()) {
                if (!buffer) buffer = std::make_unique<char[]>(size_t(SCopyBuffer));
                // The stream may stand anywhere after earlier use; copying from there would lose
                // the first bytes.
                source->SetPosition(0);
                // Each block is written at the length that Read returned, and zero or less ends
                // the loop. With full reads, 2,500,000 bytes are copied as 1,048,576 twice and
                // then 402,848.
                for (int64_t n; (n = source->Read(buffer.get(), SCopyBuffer)) > 0;)
                    target.WriteBuffer(buffer.get(), n);
            }
        }
        // Has to come after the copy, which reads from the attachment's stream. It runs for
        // attachments with a file of their own too.
        attachment->CloseStream();
    }
    return AFileTransfer;
}
