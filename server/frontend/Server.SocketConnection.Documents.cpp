// The document requests of a connection: documents with their files, the archived files themselves,
// versions, check-out and check-in, finalizing and packing.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"
#include "server/frontend/Server.RecordValues.h"
#include "server/storage/Server.Service.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

#include <memory>

namespace {

using namespace RequestValues;

const QString SClass = QStringLiteral("CLS");
const QString SConnectionClass = QStringLiteral("TYRSocketServerConnection");
const QString SDocumentRequests = QStringLiteral("ServerSession.ProcessDocumentRequests");
const QString SVersion = QStringLiteral("VER");
const QString SWorkingVersion = QStringLiteral("WVER");
const QString SStorage = QStringLiteral("STORAGE");
const QString SFiles = QStringLiteral("files");
const QString SFields = QStringLiteral("fields");
const QString SCheckIn = QStringLiteral("CHECKIN");
const QString SUnlock = QStringLiteral("unlock");
const QString SChangedFields = QStringLiteral("changedFields");
const QString SArchiveID = QStringLiteral("ARCHID");
const QString SMajor = QStringLiteral("MAJOR");
const QString SMinor = QStringLiteral("MINOR");

bool HasFlag(TDocumentFileFlags AFlags, TDocumentFileFlag AFlag) {
    return (AFlags.toInt() >> unsigned(AFlag) & 1) != 0;
}

// The class's storage of that name; none for an empty or unknown name.
TRef<IStorage> ClassStorage(IDataClass* ADataClass, const QString& AName) {
    return AName.isEmpty() ? TRef<IStorage>() : ADataClass->GetStorageByName(AName);
}

// The content a browser is sent: the stored file decrypted with the system key when it is kept
// encrypted, and the single entry unpacked when it is kept packed alone. None when the stored file
// can be served as it lies.
std::unique_ptr<TMemoryStream> BrowserContent(const QString& APath, TDocumentFileFlags AFlags,
                                              const QByteArray& AKey) {
    std::unique_ptr<TMemoryStream> content;
    if (HasFlag(AFlags, ffEncrypted)) {
        TFileStream stored(APath, fmOpenRead | fmShareDenyNone);
        content = std::make_unique<TMemoryStream>();
        DecryptGCM(stored, AKey, *content);
        content->SetPosition(0);
    }
    if (HasFlag(AFlags, ffCompressed)) {
        TZipFile archive;
        QByteArray bytes;
        if (content) {
            content->SetPosition(0);
            bytes = content->ReadAll();
            archive.OpenForReading(bytes);
        } else {
            archive.Open(APath, TZipMode::zmRead);
        }
        if (archive.FileCount() == 1) {
            auto entry = std::make_unique<TMemoryStream>(archive.Read(0));
            archive.Close();
            return entry;
        }
        archive.Close();
        if (content) content->SetPosition(0);
    }
    return content;
}

} // namespace

void TYRSocketServerConnection::_EnsureVersionInfo(ITransaction* ATransaction, IDataClass* ADataClass,
                                                   const QString& AID, QString* AVersionID,
                                                   QString* AWorkingVersionID, int32_t* AVersionMajor,
                                                   int32_t* AVersionMinor) {
    const bool unset = (AVersionID && AVersionID->isEmpty()) ||
                       (AWorkingVersionID && AWorkingVersionID->isEmpty()) ||
                       (AVersionMajor && *AVersionMajor == -1) || (AVersionMinor && *AVersionMinor == -1);
    if (!unset) return;
    const TRef<IData> record =
        Session()->RecordRead(ATransaction, ADataClass, ADataClass->GetPrimaryStorage().get(), AID);
    if (!record || record->GetRecordsCount() == 0) return;
    if (AVersionID && AVersionID->isEmpty()) *AVersionID = V2Str(record->GetValueByName(0, SVersion));
    if (AWorkingVersionID && AWorkingVersionID->isEmpty())
        *AWorkingVersionID = V2Str(record->GetValueByName(0, SWorkingVersion));
    if (AVersionMajor && *AVersionMajor == -1) *AVersionMajor = V2Int(record->GetValueByName(0, SMajor), 0);
    if (AVersionMinor && *AVersionMinor == -1)
        *AVersionMinor = V2Int(record->GetValueByName(0, SMinor), 0) + 1;
}

void TYRSocketServerConnection::ProcessDocumentRequests(IRequest* ARequest, IResponse* AResponse) {
    const TParameters& params = *ARequest->GetParams();
    if (!params.Exists(SClass))
        RaiseServiceError(SConnectionClass, SDocumentRequests,
                          Format("Mandatory parameter %s is missing!", SClass));
    const TRef<IDataClasses> classes = fServer.load()->GetDataClasses();
    const TRef<IDataClass> dataClass = classes->GetByName(Plain(params, SClass));
    if (!dataClass)
        RaiseServiceError(SConnectionClass, SDocumentRequests,
                          Format("Data class %s does not exist!", V2Str(params.Value(SClass))));

    const int32_t id = ARequest->GetRequestID();
    TParameters& results = *AResponse->GetResults();
    const TRef<IServerSession> session = Session();
    IDataClass* c = dataClass.get();
    const bool http = GetIsHTTP();
    const auto attach = [&](const TRef<IData>& ATable) { AttachResult(AResponse, ATable.get()); };
    const auto transaction = [&] { return RequestTransaction(ARequest); };
    switch (id) {
    case RequestID::DocumentAdd: {
        QString documentID = Text(params, SID);
        if (documentID.isEmpty()) documentID = NewID();
        const TRef<IFileTransfer> files = TakeLargeDataOwnership(FileTransferParam(params, SFiles), ARequest);
        const TRef<ITransaction> t = transaction();
        const TSmartPointer<TParameters> fields = RecordValues::Read(c, params, SFields);
        RecordValues::Check(c, *fields);
        const bool checkIn = BooleanOr(params, SCheckIn, true);
        const TSmartPointer<TLogAttributes> changeLog = params.Object<TLogAttributes>(SChangedFields);
        session->DocumentAdd(t.get(), c, documentID, fields.get(), files.get(), checkIn, changeLog.get());
        results.Add(SID, TVariant(documentID));
        if (files) results.Add(SFiles, TVariant(files->ToString()));
        break;
    }
    case RequestID::DocumentEdit: {
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        QString version = TextOr(params, SVersion);
        const TRef<IFileTransfer> files = TakeLargeDataOwnership(FileTransferParam(params, SFiles), ARequest);
        _EnsureVersionInfo(t.get(), c, documentID, &version, nullptr, nullptr, nullptr);
        const TSmartPointer<TParameters> fields = RecordValues::Read(c, params, SFields);
        RecordValues::Check(c, *fields);
        const bool checkIn = BooleanOr(params, SCheckIn, false);
        const bool unlock = BooleanOr(params, SUnlock, false);
        const TSmartPointer<TLogAttributes> changeLog = params.Object<TLogAttributes>(SChangedFields);
        session->DocumentEdit(t.get(), c, documentID, version, fields.get(), files.get(), checkIn, unlock,
                              changeLog.get());
        if (files) results.Add(SFiles, TVariant(files->ToString()));
        break;
    }
    case RequestID::DocumentDelete: {
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        const bool unlock = BooleanOr(params, SUnlock, true);
        const TSmartPointer<TLogAttributes> changeLog = params.Object<TLogAttributes>(SChangedFields);
        session->DocumentDelete(t.get(), c, documentID, unlock, changeLog.get());
        break;
    }
    case RequestID::DocumentFile: {
        const TRef<ITransaction> t = transaction();
        const TRef<IStorage> storage = ClassStorage(c, PlainOr(params, SStorage));
        params.Value(SArchiveID);
        const bool getExt = BooleanOr(params, QStringLiteral("GETEXT"), false) || http;
        const bool getFlags = BooleanOr(params, QStringLiteral("GETFLAGS"), false) || http;
        const QString archiveID = Plain(params, SArchiveID);
        QString path;
        QString ext;
        // The flags are always fetched: a file that must not leave the archive is refused whatever
        // the client asked to be told.
        TDocumentFileFlags flags;
        session->FileRetrieve(t.get(), c, storage.get(), archiveID, path, getExt, ext, true, flags);
        if (HasFlag(flags, ffNonRetrievable))
            throw EServerError(Format("The file %s may not be retrieved", archiveID));
        results.Add(QStringLiteral("EXT"), TVariant(getExt ? ext : QString()));
        results.Add(QStringLiteral("FLAG"), TVariant(int32_t(getFlags ? flags.toInt() : 0)));
        std::unique_ptr<TMemoryStream> content;
        if (http) content = BrowserContent(path, flags, fServer.load()->GetSystemEncryptionKey());
        if (content)
            AResponse->GetData()->Add(content.release(), true, true, QString(), ext, QString(), true);
        else
            AResponse->GetData()->Add(nullptr, true, false, path, ext, QString(), http);
        break;
    }
    case RequestID::DocumentFiles:
    case RequestID::DocumentFileVersions: {
        const TRef<ITransaction> t = transaction();
        const TRef<IStorage> storage = ClassStorage(c, PlainOr(params, SStorage));
        const QString key = Text(params, id == RequestID::DocumentFiles ? SVersion : SID);
        const TRef<IData> table = id == RequestID::DocumentFiles
                                      ? session->FilesRead(t.get(), c, storage.get(), key)
                                      : session->FileVersionsRead(t.get(), c, storage.get(), key);
        if (!table)
            throw EServerError(Format(id == RequestID::DocumentFiles
                                          ? "No file table came back for version %s"
                                          : "No version table came back for file %s",
                                      key));
        attach(table);
        break;
    }
    case RequestID::DocumentVersions: {
        TRef<IStorage> storage;
        if (params.Exists(SStorage)) storage = ClassStorage(c, TextOr(params, SStorage));
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        for (const TRef<IData>& table : session->DocumentVersionsRead(t.get(), c, storage.get(), documentID))
            if (table) attach(table);
        break;
    }
    case RequestID::DocumentCheckOut: {
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        QString version = TextOr(params, SVersion);
        QString workingVersion = TextOr(params, SWorkingVersion);
        if (workingVersion.isEmpty()) workingVersion = NewID();
        _EnsureVersionInfo(t.get(), c, documentID, &version, nullptr, nullptr, nullptr);
        const QString caption = PlainOr(params, QStringLiteral("CAPT"));
        const TRef<IData> table =
            session->DocumentCheckOut(t.get(), c, documentID, version, workingVersion, caption);
        results.Add(SWorkingVersion, TVariant(workingVersion));
        if (table) attach(table);
        break;
    }
    case RequestID::DocumentCheckIn: {
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        QString workingVersion = TextOr(params, SWorkingVersion);
        int32_t major = LenientIntegerOr(params, SMajor, -1);
        int32_t minor = LenientIntegerOr(params, SMinor, -1);
        _EnsureVersionInfo(t.get(), c, documentID, nullptr, &workingVersion, &major, &minor);
        const QString comment = PlainOr(params, QStringLiteral("CMNT"));
        session->DocumentCheckIn(t.get(), c, documentID, workingVersion, major, minor, comment);
        break;
    }
    case RequestID::DocumentUndoCheckOut: {
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        QString workingVersion = TextOr(params, SWorkingVersion);
        _EnsureVersionInfo(t.get(), c, documentID, nullptr, &workingVersion, nullptr, nullptr);
        session->DocumentUndoCheckOut(t.get(), c, documentID, workingVersion);
        break;
    }
    case RequestID::DocumentFinalize:
    case RequestID::DocumentPack: {
        const QStringList versions = Lines(Plain(params, QStringLiteral("VERS")));
        const TRef<ITransaction> t = transaction();
        const QString documentID = Text(params, SID);
        if (id == RequestID::DocumentFinalize)
            session->DocumentFinalize(t.get(), c, documentID, versions);
        else
            session->DocumentPack(t.get(), c, documentID, versions);
        break;
    }
    default:
        break;
    }
}
