// A document file's content: fetching the stored form into the local cache, replacing it by
// another file, and reverting files and lists to a version.
#include "Client.Files.h"
#include "Client.Files.Support.h"

#include "Client.DataClass.h"
#include "Client.DataRecord.h"
#include "Client.DataRecordVersions.h"
#include "Client.Session.h"

#include "Common.Crypto.h"
#include "Common.Exception.h"
#include "Common.Utils.h"
#include "Common.ZipProtected.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace FilesSupport;

// ----- content -----

void TDocumentFile::Copy(TRecord* ASource) {
    // The cast also yields null for a null source, so a wrong type and nil both end in this
    // exception.
    auto* source = dynamic_cast<TDocumentFile*>(ASource);
    if (!source) throw Exception(QStringLiteral("Cannot copy ") + (ASource ? ASource->ClassName() : QStringLiteral("nil")) +
                                 QStringLiteral(" to TDocumentFile"));
    TRecord::Copy(ASource);
    // When both entries share one local path, the field values are all there is to copy.
    if (source->Path() == Path()) return;
    // ReplaceFile below reads the source's local copy, so that copy has to be fetched first.
    source->Retrieve();
    // The values name the same stored content: the copy keeps LWT, so no bytes travel.
    const TDateTime lwt = LastWriteTime();
    ReplaceFile(source->Path());
    // ReplaceFile stamps the local copy with the current time, so the time read before it is put
    // back afterwards.
    SetPathLastWriteTime(lwt);
}

void TDocumentFile::ReplaceFile(const QString& AFilePath) {
    // The refusals come before the first change to disk or fields. A new document needs no
    // check-out; an existing one must be checked out by the current user.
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
            // A failed delete is ignored and the replacement goes on to the copy below.
            PathDelete();
        } catch (const Exception&) {
        }
    }
    // The extension runs from the last dot in lower case: "Report.PDF" gives ".pdf", "a.tar.gz"
    // gives ".gz", and a name without a dot gives an empty one.
    const QString ext = [&] {
        const QString name = QFileInfo(AFilePath).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        return dot < 0 ? QString() : name.mid(dot).toLower();
    }();
    const QString source = AFilePath;
    // The old copy is deleted before this change, and Path() is asked again for the copy after it,
    // so a path that depends on the extension is followed correctly.
    if (!own && ext.compare(GetExt(), Qt::CaseInsensitive) != 0) SetExt(ext);
    SetValueByName(QStringLiteral("FSIZE"), TVariant(int64_t(QFileInfo(source).size())));
    if (!own) PathCopy(source, Path());
    SetPathIsReadOnly(false);
    // With the current time the local copy is normally newer than the recorded one, so a later
    // Retrieve keeps it instead of fetching over it.
    SetPathLastWriteTime(NowUTC());
    SetModified(true);
}

void TDocumentFile::RetrieveRaw(const QString& ATargetPath) {
    TDataRecord* doc = Document();
    if (!doc) return;
    ITransaction* transaction = doc->GetTransaction();
    IDataClass* cls = doc->GetDataClass();
    IStorage* storage = doc->GetStorage();
    const bool documentOwner = AsDocument(fOwner) != nullptr;
    TRef<IStorage> primary;
    // A link in a document's own list reads from the linked class, so class and storage are
    // switched together.
    if (documentOwner && IsLink()) {
        TDataClass* linked = LinkClass();
        cls = linked;
        // The counted reference keeps the storage alive while the raw pointer is in use.
        primary = linked ? linked->GetPrimaryStorage() : TRef<IStorage>();
        storage = primary.get();
    }
    QString target = ATargetPath;
    QString ext;
    TDocumentFileFlags flags;
    fClientSession->FileRetrieve(transaction, cls, storage, ArchiveID(), target, false, ext, false, flags);
    // The hash is taken from the file as fetched, before Retrieve decrypts or unpacks it, so the
    // recorded hash has to be that of the stored form.
    if (documentOwner && cls && cls->HasFileIntegrity() && FileHash(target) != Hash().toUpper())
        throw EClientError(ClassName(), QStringLiteral("Retrieve"), -1, esWarning,
                           QStringLiteral("Retrieved file hash does not match!") + u'\n' + target);
}

void TDocumentFile::Retrieve(bool AEncode, const QString& AHeader) {
    TDataRecord* doc = Document();
    // Without a saved file in a saved document there is nothing to fetch, and the call ends
    // silently.
    if (IsNew() || !doc || doc->IsNew() || doc->IsNewDeleted()) return;
    const QString path = Path();
    if (path.isEmpty()) return;
    const bool mine = doc->IsCheckedOutByMe();
    if (PathExists() && !GetIsFolder()) {
        const TDateTime local = PathLastWriteTime();
        // A copy left read-only from before the check-out becomes writable even when no fetch
        // follows.
        if (mine && PathIsReadOnly()) SetFileOwnerWritable(path, true);
        // A recorded time of 1000 ms keeps a local copy of 1000 or 1500 and replaces one of 900.
        // Because of this return, AEncode acts on freshly fetched content only.
        if (!IsNoDate(local) && Millis(LastWriteTime()) <= Millis(local)) return;
        PathDelete(path);
    }
    try {
        if (GetIsFolder()) {
            MakePath(path);
            return;
        }
        if (ArchiveID().isEmpty()) return;
        const bool wholeFolder = GetName().isEmpty();
        MakePath(QFileInfo(path).absolutePath());
        // An entry without a name stands for a whole folder, so path is the folder itself and the
        // archive is fetched beside it: "/c/doc" uses "/c/doc~".
        const QString target = wholeFolder ? path + u'~' : path;
        RetrieveRaw(target);
        if (GetIsEncrypted()) {
            const QString plain = NewTempFile();
            DecryptInto(target, plain, fClientSession->GetSystemEncryptionKey());
            RemoveFile(target);
            // The plain file takes the place of the encrypted one, so the unpacking below reads
            // target in either case.
            MoveFile(plain, target);
        }
        if (GetIsCompressed()) {
            TZipFile zip;
            zip.Open(target, TZipMode::zmRead);
            const QStringList names = zip.FileNames();
            // A named entry whose archive holds exactly one file is unpacked as that file; no
            // files, or two and more, make a folder.
            if (wholeFolder || names.size() != 1) {
                // Extraction goes to a temporary folder, so the existing path is removed only
                // after the whole archive has been unpacked.
                const QString folder = NewTempFile();
                MakePath(folder);
                for (const QString& name : names)
                    zip.Extract(name, folder);
                zip.Close();
                RemoveFile(target);
                PathDelete(path);
                // A rename can fail, for example across volumes; the contents are then copied and
                // the temporary folder removed.
                if (!QDir().rename(folder, path)) {
                    CopyFolder(folder, path);
                    ForceRemDirectories(folder);
                }
            } else {
                // The name inside the archive is not used: the bytes end up at path whatever it
                // says.
                const QByteArray bytes = zip.Read(0);
                zip.Close();
                const QString single = NewTempFile();
                {
                    QFile out(single);
                    // A short write counts as a failure too, so a truncated file never replaces
                    // the local copy.
                    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
                        throw EInOutError(QStringLiteral("Cannot write %1").arg(single));
                }
                RemoveFile(target);
                PathDelete(path);
                MoveFile(single, path);
            }
        }
        if (AEncode) {
            const QString text = TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, true);
            // The header stays in plain text in front of the encrypted content.
            TFileHelper::WriteAllTextEx(path, AHeader + EncryptGCM(text, fClientSession->GetSystemEncryptionKey()), true,
                                        false);
        }
        // This follows the last write to the file, since writing changes its time. The next
        // Retrieve then finds equal times and keeps the copy.
        SetPathLastWriteTime(LastWriteTime());
        // A link stays read-only even in a document checked out by the current user.
        if (!mine || IsLink()) SetPathIsReadOnly(true);
    } catch (...) {
        // The flag is added to those already set, and the caller still gets the original
        // exception.
        Quietly("FLAG", TVariant(int32_t((GetFlags() | TDocumentFileFlagBit::ffNonRetrievable).toInt())));
        throw;
    }
}

// ----- versions -----

void TDocumentFiles::Revert(TDocumentFiles* AVersion) {
    // Running from the end keeps the remaining indexes valid after a Delete. Files are matched by
    // ID, so a renamed one is kept.
    for (int32_t i = Count() - 1; i >= 0; --i)
        if (!AVersion->GetByID(Get(i)->GetID(), false)) Delete(i);
    for (int32_t i = 0; i < AVersion->Count(); ++i) {
        TDocumentFile* source = AVersion->Get(i);
        TDocumentFile* target = GetByID(source->GetID(), false);
        bool refetch = false;
        if (target) {
            // This has to be decided before the fields are overwritten. A file with no local copy
            // is not fetched here.
            refetch = target->PathExists() && !SameTime(target->PathLastWriteTime(), source->LastWriteTime());
            if (refetch) target->PathDelete();
        } else {
            target = InternalAdd(source->GetName(), QString(), source->GetIsFolder());
            // The new entry takes the version's ID, which is how the second loop finds it again.
            target->SetValueByName(QStringLiteral("ID"), source->GetID());
            target->PathDelete();
        }
        for (const char* name : SContentFields)
            target->SetValueByName(QLatin1String(name), source->FieldValue(name));
        // The fetch waits until the version's values are in place, because Retrieve works from
        // them.
        if (refetch) target->Retrieve();
    }
    // Nested lists are reverted in a second pass, when entries for the version's folders have been
    // added.
    for (int32_t i = 0; i < AVersion->Count(); ++i) {
        TDocumentFile* source = AVersion->Get(i);
        TDocumentFile* target = GetByID(source->GetID(), false);
        if (source->GetIsFolder() && target && source->HasFiles()) target->Files()->Revert(source->Files());
    }
}

void TDocumentFiles::RevertToThisVersion(TDocumentFiles* AVersion) {
    if (!AVersion) return;
    AVersion->Open();
    // Revert walks both lists by index and count, so both are opened beforehand.
    Open();
    Revert(AVersion);
    if (auto* cls = dynamic_cast<TDataClass*>(fOwner)) cls->SetModified(true);
}
