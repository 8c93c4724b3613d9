// A document file's content: fetching the stored form into the local cache, replacing it by
// another file, and reverting files and lists to a version.
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Files.Support.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SharedFolder.h"
#include "Common/Common.Utils.h"
#include "Common/Common.ZipProtected.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace FilesSupport;

// ----- content -----

void TDocumentFile::Copy(TRecord* ASource) {
    auto* source = dynamic_cast<TDocumentFile*>(ASource);
    if (!source) throw Exception(QStringLiteral("Cannot copy ") + (ASource ? ASource->ClassName() : QStringLiteral("nil")) +
                                 QStringLiteral(" to TDocumentFile"));
    TRecord::Copy(ASource);
    if (source->Path() == Path()) return;
    source->Retrieve();
    // The values name the same stored content: the copy keeps LWT, so no bytes travel.
    const TDateTime lwt = LastWriteTime();
    ReplaceFile(source->Path());
    SetPathLastWriteTime(lwt);
}

void TDocumentFile::ReplaceFile(const QString& AFilePath) {
    if (IsLink()) throw EClientError(ClassName(), QStringLiteral("ReplaceFile"), -1, esError,
                                     QStringLiteral("Cannot replace link to a file!"));
    if (IsReadOnlyOwner(fOwner))
        throw EClientError(ClassName(), QStringLiteral("ReplaceFile"), -1, esError,
                           QStringLiteral("Cannot replace file version!"));
    TDataRecord* doc = Document();
    if (doc && !IsDocumentNew() && !doc->IsCheckedOutByMe())
        throw EClientError(ClassName(), QStringLiteral("ReplaceFile"), -1, esError,
                           QStringLiteral("Checkout the document before replacing a file!"));
    if (doc) doc->CheckRight(QStringLiteral("fc"), true);
    // A file that is the local copy itself is already in place.
    const bool own = SamePath(AFilePath, Path());
    if (!own) {
        try {
            PathDelete();
        } catch (const Exception&) {
        }
    }
    const QString ext = [&] {
        const QString name = QFileInfo(AFilePath).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot < 0 ? QString() : name.mid(dot).toLower();
    }();
    const QString source = AFilePath;
    if (!own && ext.compare(GetExt(), Qt::CaseInsensitive) != 0) SetExt(ext);
    SetValueByName(QStringLiteral("FSIZE"), TVariant(int64_t(QFileInfo(source).size())));
    if (!own) PathCopy(source, Path());
    SetPathIsReadOnly(false);
    SetPathLastWriteTime(NowUTC());
    SetModified(true);
}

void TDocumentFile::RetrieveRaw(const QString& ATargetPath, const QString& AShownPath) {
    TDataRecord* doc = Document();
    if (!doc) return;
    ITransaction* transaction = doc->GetTransaction();
    IDataClass* cls = doc->GetDataClass();
    IStorage* storage = doc->GetStorage();
    const bool documentOwner = AsDocument(fOwner) != nullptr;
    TRef<IStorage> primary;
    if (documentOwner && IsLink()) {
        TDataClass* linked = LinkClass();
        cls = linked;
        primary = linked ? linked->GetPrimaryStorage() : TRef<IStorage>();
        storage = primary.get();
    }
    QString target = ATargetPath;
    QString ext;
    TDocumentFileFlags flags;
    fClientSession->FileRetrieve(transaction, cls, storage, ArchiveID(), target, false, ext, false, flags);
    if (documentOwner && cls && cls->HasFileIntegrity() && FileHash(target) != Hash().toUpper())
        throw EClientError(ClassName(), QStringLiteral("Retrieve"), -1, esWarning,
                           QStringLiteral("Retrieved file hash does not match!") + u'\n' +
                               (AShownPath.isEmpty() ? target : AShownPath));
}

namespace {

// The archive at ATarget unpacked in its place to APath: everything as a folder (for a whole
// document's files, several entries or none), else the one entry as a file. Every entry goes
// through TZipFile::Extract, which refuses names that lead out of the folder ("../x", rooted).
void Unpack(const QString& ATarget, const QString& APath, bool AWholeFolder) {
    TZipFile zip;
    zip.Open(ATarget, TZipMode::zmRead);
    const QStringList names = zip.FileNames();
    const bool asFolder = AWholeFolder || names.size() != 1 || names.first().endsWith(u'/');
    const QString folder = NewTempFile();
    MakePath(folder);
    const TScopeGuard cleanup([&folder] {
        if (QFileInfo::exists(folder)) ForceRemDirectories(folder);
    });
    for (const QString& name : names)
        zip.Extract(name, folder);
    zip.Close();
    RemoveFile(ATarget);
    TDocumentFile::PathDelete(APath);
    if (!asFolder)
        MoveFile(TPathHelper::ResolveUnderRoot(folder, names.first()), APath);
    else if (!QDir().rename(folder, APath))
        CopyFolder(folder, APath);
}

bool IsDefinitionFile(const QString& AName) {
    return AName == QLatin1String("class.xml") || AName == QLatin1String("script.js") ||
           AName == QLatin1String("layout.js");
}

// A data class whose files changed reads its definition again.
void ReloadClass(TRecord* ADocument) {
    if (auto* cls = dynamic_cast<TDataClass*>(ADocument)) {
        cls->ReloadDefinition();
        cls->SetModified(true);
    }
}

} // namespace

void TDocumentFile::Retrieve(bool AEncode, const QString& AHeader) {
    CheckHeld("Retrieve");
    if (IsNew()) return;
    Fetch(AEncode, AHeader);
}

// The server keeps the content a file row names and takes new content only as bytes, never an
// archive named by the client: a reverted file (a new entry too) fetches the version's content
// under the archive it took over and counts as changed, so that the save sends those bytes again.
void TDocumentFile::Resend() {
    if (GetIsFolder() || IsLink() || ArchiveID().isEmpty()) return;
    Fetch(false, QString());
    SetChanged(true);
}

void TDocumentFile::Fetch(bool AEncode, const QString& AHeader) {
    CheckHeld("Retrieve");
    TDataRecord* doc = Document();
    if (!doc || doc->IsNew() || doc->IsNewDeleted()) return;
    const QString path = Path();
    if (path.isEmpty()) return;
    // The user's other sessions fetch into the same folder (a cache folder): the check and the
    // fetch are one step, and a plain file is fetched beside its place and renamed into it, so
    // that a reader sees the old file or the new one whole.
    const QString folder = QFileInfo(path).absolutePath();
    const TSharedFolderLock lock(folder);
    const bool mine = IsDocumentCheckedOutByMe();
    // A copy left by a failed fetch is never taken for current.
    const bool failedBefore = GetFlags().testFlag(TDocumentFileFlagBit::ffNonRetrievable);
    const bool wholeFolder = GetName().isEmpty();
    const bool staged = !GetIsFolder() && !wholeFolder && !GetIsCompressed() && !ArchiveID().isEmpty();
    if (PathExists() && !GetIsFolder()) {
        const TDateTime local = PathLastWriteTime();
        if (mine && PathIsReadOnly()) SetPathIsReadOnly(false);
        if (!failedBefore && !IsNoDate(local) && Millis(LastWriteTime()) <= Millis(local)) return;
        if (!staged) PathDelete(path);
    }
    try {
        if (GetIsFolder()) {
            MakePath(path);
            return;
        }
        if (ArchiveID().isEmpty()) return;
        MakePath(folder);
        const QString target = wholeFolder ? path + u'~' : staged ? StagedFileName(path) : path;
        const TScopeGuard dropStaged([&] {
            if (staged) QFile::remove(target);
        });
        RetrieveRaw(target, path);
        if (GetIsEncrypted()) {
            const QString plain = NewTempFile();
            DecryptInto(target, plain, fClientSession->GetSystemEncryptionKey());
            RemoveFile(target);
            MoveFile(plain, target);
        }
        if (GetIsCompressed()) Unpack(target, path, wholeFolder);
        if (AEncode) {
            const QString plain = staged ? target : path;
            const QString text = TFileHelper::ReadAllTextEx(plain, QStringConverter::Utf8, true);
            ReplaceFileText(plain, AHeader + EncryptGCM(text, fClientSession->GetSystemEncryptionKey()));
        }
        if (staged) PlaceStagedFile(target, path);
        SetPathLastWriteTime(LastWriteTime());
        if (!mine || IsLink()) SetPathIsReadOnly(true);
        if (failedBefore)
            Quietly("FLAG", TVariant(int32_t((GetFlags() & ~TDocumentFileFlags(TDocumentFileFlagBit::ffNonRetrievable)).toInt())));
    } catch (...) {
        Quietly("FLAG", TVariant(int32_t((GetFlags() | TDocumentFileFlagBit::ffNonRetrievable).toInt())));
        throw;
    }
}

// ----- versions -----

void TDocumentFile::RevertToThisVersion() {
    TDataRecordVersion* version = AsVersion(fOwner);
    TDocumentFile* history = AsFile(fOwner);
    TDataRecord* doc = version ? version->Document() : history ? history->Document() : nullptr;
    const auto refuse = [this](TErrorSeverity ASeverity, const char* AText) {
        throw EClientError(ClassName(), QStringLiteral("RevertToVersion"), -1, ASeverity, QLatin1String(AText));
    };
    if (!doc) refuse(esError, "revertToVersion() can be called only on a Version object.");
    if (doc->IsFinalized()) refuse(esWarning, "Cannot revert version on a finalized document.");
    if (doc->IsCheckedOutNOTByMe()) refuse(esWarning, "Cannot revert version on a document checked out by another user.");
    if (version && version->VersionID().compare(doc->VersionID(), Qt::CaseInsensitive) == 0)
        refuse(esError, "Cannot revert to the last version.");
    // A check-out reads the document's versions again: the version and this entry stay until the end.
    const TRef<TRecord> keptOwner(fOwner);
    const TRef<TRecord> keptSelf(this);
    const bool checkOut = !doc->IsCheckedOut();
    if (checkOut) doc->CheckOut();
    InternalRevert(doc);
    if (doc->IsModified()) doc->Save();
    if (checkOut) doc->CheckIn(-1, -1, QString());
}

void TDocumentFile::InternalRevert(TDataRecord* ADocument) {
    TDocumentFiles* files = ADocument->Files();
    files->Open();
    TDocumentFile* current = files->GetByID(GetID(), true);
    if (current) {
        const bool changed = current->PathExists() && !SameTime(current->PathLastWriteTime(), LastWriteTime());
        if (changed) current->PathDelete();
        for (const char* name : SContentFields)
            current->SetValueByName(QLatin1String(name), FieldValue(name));
    } else {
        // The folders above it, by their full names, from the top down.
        TDocumentFiles* list = files;
        QString prefix;
        for (const QString& part : PathSplit(PathFolder(GetName()))) {
            prefix = PathCombine(prefix, part);
            TDocumentFile* folder = list->GetByShortName(part, false);
            if (!folder) folder = list->InternalAdd(prefix, QString(), true);
            list = folder->Files();
        }
        current = list->InternalAdd(GetName(), QString(), GetIsFolder());
        current->SetValueByName(QStringLiteral("ID"), GetID());
        for (const char* name : SContentFields)
            current->SetValueByName(QLatin1String(name), FieldValue(name));
        current->PathDelete();
    }
    current->Resend();
    if (IsDefinitionFile(GetName())) ReloadClass(ADocument);
    if (!GetIsFolder()) return;
    TDocumentFiles* mine = Files();
    mine->Open();
    TDocumentFiles* theirs = current->Files();
    for (int32_t i = theirs->Count() - 1; i >= 0; --i)
        if (!mine->GetByID(theirs->Get(i)->GetID(), false)) theirs->Delete(i);
    for (int32_t i = 0; i < mine->Count(); ++i)
        mine->Get(i)->InternalRevert(ADocument);
}

void TDocumentFiles::Revert(TDocumentFiles* AVersion) {
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (!AVersion->GetByID(Get(i)->GetID(), false)) Delete(i);
    for (int32_t i = 0; i < AVersion->Count(); ++i) {
        TDocumentFile* source = AVersion->Get(i);
        TDocumentFile* target = GetByID(source->GetID(), false);
        if (target) {
            if (target->PathExists() && !SameTime(target->PathLastWriteTime(), source->LastWriteTime()))
                target->PathDelete();
        } else {
            target = InternalAdd(source->GetName(), QString(), source->GetIsFolder());
            target->SetValueByName(QStringLiteral("ID"), source->GetID());
            target->PathDelete();
        }
        for (const char* name : SContentFields)
            target->SetValueByName(QLatin1String(name), source->FieldValue(name));
        target->Resend();
    }
    for (int32_t i = 0; i < AVersion->Count(); ++i) {
        TDocumentFile* source = AVersion->Get(i);
        TDocumentFile* target = GetByID(source->GetID(), false);
        if (source->GetIsFolder() && target && source->HasFiles()) target->Files()->Revert(source->Files());
    }
}

void TDocumentFiles::RevertToThisVersion(TDocumentFiles* AVersion) {
    if (!AVersion) return;
    AVersion->Open();
    Open();
    Revert(AVersion);
    ReloadClass(fOwner);
}
