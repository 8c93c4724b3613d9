// The tree's record side: owners, local copies, change state, record hooks, loading and folders,
// adds and moves, update batches, export and import.
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Files.Support.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecordVersions.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace FilesSupport;

namespace FilesSupport {

TDataRecordVersion* AsVersion(TRecord* AOwner) {
    return dynamic_cast<TDataRecordVersion*>(AOwner);
}
// The owner when it is a document record (not a version).
TDataRecord* AsDocument(TRecord* AOwner) {
    // The version test comes first, so a version gives null here whatever the cast to a document
    // record would say. The check-out and edit logic depends on this to leave versions alone.
    return AsVersion(AOwner) ? nullptr : dynamic_cast<TDataRecord*>(AOwner);
}
bool IsReadOnlyOwner(TRecord* AOwner) {
    return AsVersion(AOwner) || AsFile(AOwner);
}

// The document whose files the owner's lists are.
TDataRecord* DocumentOf(TRecord* AOwner) {
    // A history entry leads on to its file, whose Document() comes back here with the file's own
    // owner, so the walk ends at the document at the top.
    if (TDataRecordVersion* version = AsVersion(AOwner)) return version->Document();
    if (TDocumentFile* file = AsFile(AOwner)) return file->Document();
    return dynamic_cast<TDataRecord*>(AOwner);
}

} // namespace FilesSupport

// ---------------------------------------------------------------------------------------------
// TDocumentFile

void TDocumentFile::SetName(const QString& AValue) {
    if (IsReadOnlyOwner(fOwner)) Raise("Rename", QStringLiteral("Cannot rename read-only file!"));
    if (IsLink()) Raise("Rename", QStringLiteral("Cannot rename a link!"));
    if (!IsEditing()) Edit();
    // Compares what follows the last dot, so "a.txt" to "b.txt" keeps the icon and "a.txt" to
    // "a.pdf" drops it; GetIcon then looks it up again. A name without a dot counts as a whole.
    if (PathFileName(AValue).section(u'.', -1) != GetShortName().section(u'.', -1)) fIcon = nullptr;
    const QString old = GetName();
    if (AValue == old) return;
    // An entry that had no name has no local copy to move and no children to rename, and its first
    // name is not sent as a change.
    if (old.isEmpty()) {
        SetValueByName(QStringLiteral("NAME"), AValue);
        return;
    }
    // Path() is worked out from NAME, so the old place must be read before the value changes.
    const QString oldPath = Path();
    SetValueByName(QStringLiteral("NAME"), AValue);
    // A folder's contents live under its name without extension: each moves its own copy.
    const bool folder = GetIsFolder() && fFiles;
    // A file, or a folder whose list was not loaded, moves on disk in one step. With a loaded list
    // the children do the moving, and the folder itself is only made and removed below.
    if (!folder) PathChange(oldPath, Path());
    if (fRecords) static_cast<TDocumentFiles*>(fRecords)->Send(feChange, this);
    BuildChildrenNames();
    if (folder) {
        MakePath(Path());
        // rmdir removes an empty folder only, so whatever is still in the old one, such as files
        // the list does not know, stays on disk.
        if (oldPath != Path()) QDir().rmdir(oldPath);
    }
}

// The number comes from the document when it owns the entry, from the row's own MAJOR value in a
// file's history, and is 0 for an entry without either owner.
int32_t TDocumentFile::VersionMajor() const {
    if (TDataRecord* doc = dynamic_cast<TDataRecord*>(fOwner)) return doc->VersionMajor();
    if (AsFile(fOwner)) return FieldValue("MAJOR").AsInteger();
    return 0;
}

int32_t TDocumentFile::VersionMinor() const {
    if (TDataRecord* doc = dynamic_cast<TDataRecord*>(fOwner)) return doc->VersionMinor();
    if (AsFile(fOwner)) return FieldValue("MINOR").AsInteger();
    return 0;
}

QString TDocumentFile::VersionCreatorID() const {
    if (TDataRecord* doc = dynamic_cast<TDataRecord*>(fOwner)) return doc->VersionCreatorID();
    if (AsFile(fOwner)) return Text("VERC");
    return SZeroCreator;
}

TUser* TDocumentFile::VersionCreator() const {
    TRef<IGrantee> kept;
    return SessionUserByID(fClientSession, kept, VersionCreatorID());
}

TDataClass* TDocumentFile::LinkClass() const {
    TDataClasses* classes = fClientSession->GetDataClasses();
    return classes ? classes->ClassByName(LinkClassName()) : nullptr;
}

TDataRecord* TDocumentFile::Document() const {
    return DocumentOf(fOwner);
}

TDataClass* TDocumentFile::DocumentDataClass() const {
    TDataRecord* doc = Document();
    return doc ? doc->DataClass() : nullptr;
}

// Null for an entry of a version or a history, which has no history of its own, and for a user
// without the "fa" right. The list is read once and kept; EndFilesUpdate drops it when new content
// was stored, so the next call reads it again.
TDocumentFiles* TDocumentFile::Versions() {
    if (IsReadOnlyOwner(fOwner)) return nullptr;
    if (!fVersions) {
        TDataRecord* doc = Document();
        if (!doc || !doc->CheckRightSilent(QStringLiteral("fa"), true)) return nullptr;
        // The list gets this file as its owner and no parent, which makes Open read one row for
        // each version of the file.
        fVersions = TRef<TDocumentFiles>(new TDocumentFiles(fClientSession, this, nullptr));
        fVersions->Open();
    }
    return fVersions.get();
}

// ----- local copy -----

QString TDocumentFile::CacheDir() {
    if (fParent) return fParent->Path() + u'/';
    // Every version of a file has its own folder: version 2.5 lies in "<temp>/<ID>/VER2.5/", so
    // copies of two versions under the same name do not overwrite each other.
    if (IsReadOnlyOwner(fOwner))
        return TPathHelper::ResolveUnderRoot(Environment().fTempDir, AdjustForFileSystem(GetID())) +
               QStringLiteral("/VER%1.%2/").arg(VersionMajor()).arg(VersionMinor());
    TDataRecord* doc = Document();
    return doc ? doc->CacheDir() : QString();
}

QString TDocumentFile::Path() const {
    auto* self = const_cast<TDocumentFile*>(this);
    // A read-only entry uses its short name, because CacheDir() already holds the folders above
    // it. A document's entry uses its full name below the document's cache folder. In both cases
    // ResolveUnderRoot keeps the result inside that root.
    if (IsReadOnlyOwner(fOwner)) return TPathHelper::ResolveUnderRoot(self->CacheDir(), AdjustForFileSystem(GetShortName()));
    TDataRecord* doc = Document();
    const QString root = doc ? doc->CacheDir() : QString();
    // An empty path means that there is no local place. Callers test for it, since a file call on
    // an empty path would not name this entry.
    if (root.isEmpty()) return QString();
    return TPathHelper::ResolveUnderRoot(root, AdjustForFileSystem(GetName()));
}

bool TDocumentFile::PathExists() const {
    const QString path = Path();
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool TDocumentFile::PathIsFolder() const {
    const QString path = Path();
    return !path.isEmpty() && QFileInfo(path).isDir();
}

bool TDocumentFile::PathIsReadOnly() const {
    const QFileInfo info(Path());
    // Goes by the owner's write permission; a missing file is not read-only.
    return info.exists() && !(info.permissions() & QFile::WriteOwner);
}

void TDocumentFile::SetPathIsReadOnly(bool V) const {
    const QString path = Path();
    // Only plain files are touched, so a folder keeps its permissions and new files can still be
    // made in it.
    if (!path.isEmpty() && QFileInfo(path).isFile()) SetFileOwnerWritable(path, !V);
}

TDateTime TDocumentFile::PathLastWriteTime() const {
    int64_t ms = 0;
    const QString path = Path();
    return !path.isEmpty() && FileLastWriteTime(path, ms) ? UnixMillisecondsToDateTime(ms) : NoDate;
}

void TDocumentFile::SetPathLastWriteTime(TDateTime V) const {
    // Without a date or a local copy the file time stays as it is.
    if (PathExists() && !IsNoDate(V)) SetFileLastWriteTime(Path(), V);
}

void TDocumentFile::PathDelete() const {
    const QString path = Path();
    if (!path.isEmpty()) PathDelete(path);
}

void TDocumentFile::PathChange(const QString& AOldPath, const QString& ANewPath) const {
    // Without a local copy there is nothing to move: the entry takes its new name and a later
    // fetch writes to the new path.
    const QFileInfo old(AOldPath);
    if (AOldPath.isEmpty() || ANewPath.isEmpty() || !old.exists() || AOldPath == ANewPath) return;
    // Permissions are read before the move and set again at the end, so that a read-only copy
    // stays read-only even when it had to be copied instead of renamed.
    const QFile::Permissions kept = old.permissions();
    MakePath(QFileInfo(ANewPath).absolutePath());
    // QFile::rename does not replace an existing file, so the target is cleared first.
    PathDelete(ANewPath);
    if (!QFile::rename(AOldPath, ANewPath)) {
        // A rename can fail, for example between volumes. The content is then copied, and an old
        // file that cannot be deleted goes to the cache's DeleteData instead of failing the whole
        // move.
        PathCopy(AOldPath, ANewPath);
        try {
            PathDelete(AOldPath);
        } catch (const Exception&) {
            Cache().DeleteData(AOldPath, true);
        }
    }
    QFile::setPermissions(ANewPath, kept);
}

// ----- change state -----

bool TDocumentFile::DocumentHas(bool (TDataRecord::*ATest)() const) const {
    // Only a document that owns the entry directly is asked; for versions and histories each of
    // these tests is false.
    TDataRecord* doc = AsDocument(fOwner);
    return doc && (doc->*ATest)();
}

bool TDocumentFile::IsDocumentNew() const {
    TDataRecord* doc = AsDocument(fOwner);
    return doc && (doc->IsNew() || doc->IsNewDeleted());
}
bool TDocumentFile::IsDocumentCheckedOut() const { return DocumentHas(&TDataRecord::IsCheckedOut); }
bool TDocumentFile::IsDocumentCheckedOutByMe() const { return DocumentHas(&TDataRecord::IsCheckedOutByMe); }
bool TDocumentFile::IsDocumentCheckedOutNOTByMe() const { return DocumentHas(&TDataRecord::IsCheckedOutNOTByMe); }
bool TDocumentFile::WasCheckedOutByMe() const { return DocumentHas(&TDataRecord::WasCheckedOutByMe); }

bool TDocumentFile::IsLocalNewer() const {
    // What a failed fetch left is no change of the user's.
    if (GetIsFolder() || GetFlags().testFlag(TDocumentFileFlagBit::ffNonRetrievable)) return false;
    const QString path = Path();
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    // Fetch leaves the copy read-only when the document is not checked out by this user, so a copy
    // without write permission is never taken for an edit.
    if (!info.exists() || !(info.permissions() & QFile::WriteOwner)) return false;
    int64_t ms = 0;
    if (!FileLastWriteTime(path, ms)) return false;
    const TDateTime lwt = LastWriteTime();
    // A fetched copy gets the time in LWT, so equal times mean untouched: with LWT at 1000 ms a
    // file at 1000 is unchanged and one at 1001 is newer. An entry without LWT was never stored,
    // so its file counts as newer.
    return IsNoDate(lwt) || Millis(lwt) < ms;
}

// The checks name TRecord::IsChanged explicitly, to ask about the record's values alone and not
// come back to this class's IsChanged. Unlike IsChanged, a new document is no reason for true
// here.
bool TDocumentFile::IsModified() {
    if (!IsDocumentCheckedOutByMe() && !WasCheckedOutByMe()) return false;
    return TRecord::IsChanged() || IsLocalNewer();
}

// Leaves out the check-out test, so edits show even in a document this user does not hold.
bool TDocumentFile::IsModifiedLocally() {
    return TRecord::IsChanged() || IsLocalNewer();
}

bool TDocumentFile::IsChanged() {
    if (IsDocumentNew()) return true;
    if (!IsDocumentCheckedOutByMe() && !WasCheckedOutByMe()) return false;
    return TRecord::IsChanged() || IsLocalNewer();
}

bool TDocumentFile::IsChangedLocally() {
    if (IsDocumentNew()) return true;
    return TRecord::IsChanged() || IsLocalNewer();
}

// The mark is kept in the local file's time and not in a field: now makes the copy newer than LWT,
// and LWT itself makes it look untouched again. Changed values of the record are not reset by
// false.
void TDocumentFile::SetChanged(bool AValue) {
    if (!IsDocumentNew() && !IsDocumentCheckedOutByMe()) return;
    if (!PathExists()) return;
    // Needed before the time is set: IsLocalNewer ignores a read-only file, so the mark would
    // otherwise not be seen.
    SetPathIsReadOnly(false);
    SetPathLastWriteTime(AValue ? NowUTC() : LastWriteTime());
}

TIcon* TDocumentFile::GetIcon() {
    // The icon is looked up once and kept until SetName sees another extension. A lookup that
    // found nothing is tried again on the next call.
    if (fIcon) return fIcon;
    TIcons* icons = fClientSession->GetIcons();
    if (!icons) return nullptr;
    if (GetIsFolder()) {
        fIcon = icons->GetByName(QStringLiteral("folder"));
    } else {
        // The extension loses its dot: ".pdf" looks for "filepdf" and a file without extension for
        // plain "file", which also serves types that have no icon of their own.
        fIcon = icons->GetByName(QStringLiteral("file") + GetExt().mid(1));
        if (!fIcon) fIcon = icons->GetByName(QStringLiteral("file"));
    }
    return fIcon;
}

bool TDocumentFile::IsLatestVersion() const {
    TDataRecord* doc = Document();
    return doc && GetVersionID().compare(doc->VersionID(), Qt::CaseInsensitive) == 0;
}

// ----- record hooks -----

void TDocumentFile::BeforeEdit() {
    // EAbort stops the edit of an entry in a version or a history before any value changes.
    if (IsReadOnlyOwner(fOwner)) throw EAbort(QString());
    if (TDataRecord* doc = AsDocument(fOwner)) {
        // An edited entry pulls its document into editing too, so that the document counts as
        // modified and its save takes the files along.
        if (!doc->IsEditing()) doc->Edit();
        doc->SetModified(true);
    }
}

void TDocumentFile::BeforeSave(bool& AContinue) {
    if (IsReadOnlyOwner(fOwner)) AContinue = false;
}

void TDocumentFile::BeforeDelete(bool& AContinue, bool& AKeepDeleted) {
    if (IsReadOnlyOwner(fOwner)) {
        AContinue = false;
        return;
    }
    // The entry has to survive as a deleted one: BeginFilesUpdate reads its ID, archive and build
    // from there to tell the server about the delete.
    AKeepDeleted = true;
    auto* list = static_cast<TDocumentFiles*>(fRecords);
    // Entries dropped while the list loads are no user action, so the document is not edited and
    // no event goes out.
    if (TDataRecord* doc = AsDocument(fOwner); doc && !(list && list->IsLoading())) {
        if (!doc->IsEditing()) doc->Edit();
        doc->SetModified(true);
        if (list) list->Send(feDelete, this);
    }
}

void TDocumentFile::Delete() {
    if (fFiles)
        for (int32_t i = fFiles->Count() - 1; i >= 0; --i)
            fFiles->Delete(i);
    // A copy that cannot be removed now does not stop the delete; EndFilesUpdate goes through the
    // deleted entries' paths once more.
    try {
        PathDelete();
    } catch (const Exception&) {
    }
    TRecord::Delete();
}

// ---------------------------------------------------------------------------------------------
// TDocumentFiles

QString TDocumentFiles::CacheDir() {
    if (fParent) return fParent->Path() + u'/';
    // The result ends in a slash whether or not the temporary folder was set with one.
    if (IsReadOnlyOwner(fOwner)) return Environment().fTempDir.endsWith(u'/') ? Environment().fTempDir
                                                                              : Environment().fTempDir + u'/';
    TDataRecord* doc = DocumentOf(fOwner);
    return doc ? doc->CacheDir() : QString();
}

void TDocumentFiles::Send(int AEvent, TDocumentFile* AFile) {
    // Loading would otherwise report every row read as if the user had added it.
    if (IsLoading()) return;
    auto* doc = dynamic_cast<TDataRecord*>(fOwner);
    if (!doc) return;
    const auto deliver = [&](TRecordEventDispatcher* ADispatcher) {
        // A dispatcher of another kind has no file events and is passed over.
        auto* d = dynamic_cast<TDataRecordEventDispatcher*>(ADispatcher);
        if (!d) return;
        switch (AEvent) {
        case feOpen: d->DoOnFilesOpen(doc, this); break;
        case feAdd: d->DoOnFilesAdd(doc, this, AFile); break;
        case feClear: d->DoOnFilesClear(doc, this); break;
        // A change is reported with the list that holds the entry now, and with this list when the
        // entry is in none.
        case feChange: d->DoOnFilesChange(doc, AFile && AFile->Records() ? static_cast<TDocumentFiles*>(AFile->Records()) : this, AFile); break;
        default: d->DoOnFilesDelete(doc, this, AFile); break;
        }
    };
    // Listeners on the document itself hear the event first, then those on the record set the
    // document belongs to.
    deliver(doc->EventDispatcher());
    if (doc->Records()) deliver(doc->Records()->EventDispatcher());
}

// The owner decides what is read: a version or document reads all its files and nests them, a
// file's history reads one row per version, and a folder inside a history reads the whole version
// and keeps only its own contents. Calling it again on an open list does nothing.
void TDocumentFiles::Open() {
    if (IsOpened()) return;
    // While the flag is up, adding rows is no edit and sends no events. The guard takes it down
    // when a read throws too.
    SetLoading(true);
    const TScopeGuard done([this] { SetLoading(false); });
    const auto read = [&](TDataRecord* ADocument, const QString& AVersionID) {
        // A document that was never saved has no files on the server; its list opens empty.
        if (ADocument->IsNew() || ADocument->IsNewDeleted()) return;
        Load(fClientSession->FilesRead(ADocument->GetTransaction(), ADocument->GetDataClass(), ADocument->GetStorage(),
                                       AVersionID).get());
        BuildFolderStructure();
    };
    if (TDataRecordVersion* version = AsVersion(fOwner)) {
        SetReadOnly(true);
        // Only the top list of a version reads. Lists of folders below it are filled and marked
        // open by BuildFolderStructure.
        if (!fParent && version->Document()) read(version->Document(), version->VersionID());
    } else if (TDocumentFile* file = AsFile(fOwner)) {
        SetReadOnly(true);
        TDataRecord* doc = file->Document();
        if (doc && fParent) {
            read(doc, fParent->GetVersionID());
            // For a folder in a history the version's full tree was just built in this list. The
            // folder is found in it by name, taken out, the rest is cleared, and its contents
            // become this list's entries.
            if (TDocumentFile* folder = GetByName(fParent->GetName(), true)) {
                // The reference keeps the folder and its contents alive once it has left the list;
                // without it they could be gone before they are moved.
                const TRef<TRecord> kept = folder->Detach();
                TRecords::Clear();
                TDocumentFiles* contents = folder->Files();
                for (int32_t i = contents->Count() - 1; i >= 0; --i) {
                    const TRef<TRecord> entry = contents->Get(i)->Detach();
                    Append(entry.get(), false, true, true);
                }
            }
        } else if (doc && !doc->IsNew()) {
            Load(fClientSession->FileVersionsRead(doc->GetTransaction(), doc->GetDataClass(), doc->GetStorage(),
                                                  file->GetID())
                     .get());
        }
    } else if (TDataRecord* doc = AsDocument(fOwner); doc && !fParent) {
        read(doc, doc->VersionID());
    }
    TRecords::Open();
    // Send is silent while loading, so the flag is lowered for the open event and raised again,
    // leaving the guard above its matching reset.
    SetLoading(false);
    if (dynamic_cast<TDataRecord*>(fOwner)) Send(feOpen, nullptr);
    SetLoading(true);
}

void TDocumentFiles::Clear() {
    TRecords::Clear();
    if (dynamic_cast<TDataRecord*>(fOwner)) Send(feClear, nullptr);
}

// An add by the user puts the document into editing before the entry exists, and EAbort stops it
// in a list of a version or a history. Rows being loaded pass straight through.
void TDocumentFiles::BeforeAdd() {
    if (IsLoading()) return;
    if (IsReadOnlyOwner(fOwner)) throw EAbort(QString());
    if (TDataRecord* doc = AsDocument(fOwner)) {
        if (!doc->IsEditing()) doc->Edit();
        doc->SetModified(true);
    }
}

void TDocumentFiles::Put(TDocumentFile* AFile, const char* AName, const TVariant& AValue) {
    // Entries made while loading or in a read-only list are no edits.
    if (IsLoading() || ReadOnly())
        AFile->Quietly(AName, AValue);
    else
        AFile->SetValueByName(QLatin1String(AName), AValue);
}

// The entry is filled without being appended to the list here; the returned reference holds it.
// Its values are set quietly, so neither it nor the document goes into editing.
TRef<TDocumentFile> TDocumentFiles::CachedEntry(const QString& AName, bool AIsFolder) {
    const TRef<TRecord> made = CreateRecord();
    TRef<TDocumentFile> file(static_cast<TDocumentFile*>(made.get()));
    file->Quietly("NAME", AName);
    if (AIsFolder) file->Quietly("FLAG", TVariant(int32_t(TDocumentFileFlags(TDocumentFileFlagBit::ffFolder).toInt())));
    return file;
}

void TDocumentFiles::AfterAdd(TRecord* ARecord) {
    auto* file = static_cast<TDocumentFile*>(ARecord);
    // The entry takes over the list's folder as its parent, on which local paths and contents
    // names depend.
    file->fParent = fParent;
    // Each entry starts with an ID of its own. Reverts and AddLink write the ID of the entry they
    // stand for over it afterwards.
    Put(file, "ID", NewGuid());
    Put(file, "FLAG", TVariant(int32_t(0)));
    // The build counts up with each update: BeginFilesUpdate sends the value plus one, so the
    // first content stored for a new entry is build 1.
    Put(file, "BUILD", TVariant(int32_t(0)));
}

TDocumentFile* TDocumentFiles::GetByNameOrAdd(const QString& AName) {
    Open();
    if (TDocumentFile* file = GetByName(AName, true)) return file;
    return Add(AName, QString());
}

// ----- change state -----

bool TDocumentFiles::IsChanged() {
    // A delete alone makes the list changed, even when every entry left is untouched.
    if (HasDeletedFiles()) return true;
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsChanged()) return true;
    return false;
}

bool TDocumentFiles::IsModified() {
    if (HasDeletedFiles()) return true;
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsModified()) return true;
    return false;
}

// Deleted entries do not count here; only the entries still in the list are asked.
bool TDocumentFiles::IsChangedLocally() {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsChangedLocally()) return true;
    return false;
}

bool TDocumentFiles::IsModifiedLocally() {
    for (int32_t i = 0; i < Count(); ++i)
        if (Get(i)->IsModifiedLocally()) return true;
    return false;
}

// Unlike the tests above, this one goes down into folders, counts new entries, and does not ask
// whether the document is checked out.
bool TDocumentFiles::HasChanges() {
    if (HasDeletedFiles()) return true;
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        if (file->IsNew() || file->IsModifiedLocally()) return true;
        if (file->HasFiles() && file->fFiles->HasChanges()) return true;
    }
    return false;
}

bool TDocumentFiles::IsDocumentNew() const {
    TDataRecord* doc = AsDocument(fOwner);
    return doc && (doc->IsNew() || doc->IsNewDeleted());
}

bool TDocumentFiles::IsDocumentCheckedOutByMe() const {
    TDataRecord* doc = AsDocument(fOwner);
    return doc && doc->IsCheckedOutByMe();
}

// ----- names -----

TDocumentFile* TDocumentFiles::FolderFor(const QString& AFolderName, QHash<QString, TDocumentFile*>& ANames) {
    // Walks the name from the top: for "a/b/c" it looks up "a", "a/b" and "a/b/c", and makes each
    // one that is missing in the list of the folder before it. Returns the last folder, or null
    // for a name without parts.
    TDocumentFiles* list = this;
    TDocumentFile* folder = nullptr;
    QString prefix;
    for (const QString& part : TDocumentFile::PathSplit(AFolderName)) {
        prefix = TDocumentFile::PathCombine(prefix, part);
        folder = ANames.value(prefix);
        if (!folder) {
            // The folder is made as if loaded, without the check-out test, events or an edit of
            // the document.
            list->SetLoading(true);
            const TScopeGuard done([list] { list->SetLoading(false); });
            folder = list->InternalAdd(prefix, QString(), true);
            // A folder that was only implied by a file's name is no change to save.
            folder->SetModified(false);
            // The next file below the same folder finds it here, so that each folder is made once.
            ANames.insert(prefix, folder);
        }
        list = folder->Files();
    }
    return folder;
}

// Turns the flat list of full names into a tree: a row "a/b.txt" moves into the list of folder
// "a", which is the row of that name if there is one and is made otherwise. The entries keep their
// full names.
void TDocumentFiles::BuildFolderStructure() {
    QHash<QString, TDocumentFile*> names;
    // All rows are indexed before any is moved, so a folder is found even when its row comes after
    // its contents.
    for (int32_t i = 0; i < Count(); ++i)
        names.insert(Get(i)->GetName(), Get(i));
    // The loop needs a copy, because moving entries and making folders changes the list under it.
    const std::vector<TDocumentFile*> snapshot = ToArray<TDocumentFile>();
    for (TDocumentFile* file : snapshot) {
        const QString name = file->GetName();
        const QString folderName = TDocumentFile::PathFolder(name);
        if (name.isEmpty() || folderName.isEmpty()) continue;
        TDocumentFile* folder = FolderFor(folderName, names);
        if (!folder || folder == file) continue;
        // Between the two lists nothing else need hold the entry; this reference keeps it alive
        // until Append.
        const TRef<TRecord> kept = file->Detach();
        TDocumentFiles* contents = folder->Files();
        contents->SetLoading(true);
        const TScopeGuard done([contents] { contents->SetLoading(false); });
        contents->Append(file, false, true, true);
        // Marked as open, so that a later Open does not try to fill the folder's list again.
        contents->SetOpened(true);
    }
}

// ----- operations -----

TDocumentFile* TDocumentFiles::InternalAdd(const QString& AName, const QString& ASourcePath, bool AIsFolder) {
    TDataRecord* doc = DocumentOf(fOwner);
    if (!IsLoading()) {
        if (IsReadOnlyOwner(fOwner))
            throw EClientError(ClassName(), QStringLiteral("InternalAdd"), -1, esError,
                               QStringLiteral("Cannot add file. File version object is read-only!"));
        // A new document has nobody else working on it and needs no check-out; a stored one must
        // be held by this user.
        if (doc && !doc->IsNew() && !doc->IsNewDeleted() && !doc->IsCheckedOutByMe())
            throw EClientError(ClassName(), QStringLiteral("InternalAdd"), -1, esError,
                               QStringLiteral("Checkout the document before adding or modifying its files!"));
    }
    if (doc) doc->CheckRight(QStringLiteral("fc"), true);
    // The local path is checked before anything is added: a name that leads out of the cache
    // raises and leaves the list as it was.
    if (!IsReadOnlyOwner(fOwner) && doc && !doc->CacheDir().isEmpty())
        (void)TPathHelper::ResolveUnderRoot(doc->CacheDir(), AdjustForFileSystem(AName));
    auto* file = static_cast<TDocumentFile*>(TRecords::Add());
    // NAME has to be set before Path() is asked below, as the local path comes from it.
    Put(file, "NAME", AName);
    if (TDocumentFile* ownerFile = AsFile(fOwner))
        Put(file, "VER", ownerFile->GetVersionID());
    else if (auto* record = dynamic_cast<TDataRecord*>(fOwner))
        Put(file, "VER", record->VersionID());
    // Comes after TRecords::Add, since AfterAdd resets FLAG to 0.
    if (AIsFolder) Put(file, "FLAG", TVariant(int32_t(TDocumentFileFlags(TDocumentFileFlagBit::ffFolder).toInt())));
    const QString path = file->Path();
    if (!path.isEmpty()) {
        MakePath(QFileInfo(path).absolutePath());
        const QFileInfo source(ASourcePath);
        // A source that is empty or missing is no error: the entry is added without local content,
        // as happens for folders and links.
        if (!ASourcePath.isEmpty() && source.exists()) {
            file->SetValueByName(QStringLiteral("FSIZE"), TVariant(int64_t(source.size())));
            // A file already lying at the entry's own path is taken as it is, not copied onto
            // itself.
            if (!SamePath(ASourcePath, path)) TDocumentFile::PathCopy(ASourcePath, path);
            // The copied file may have been read-only or old. Made writable and stamped with now,
            // it counts as a local change and its content is sent with the next update.
            file->SetPathIsReadOnly(false);
            file->SetPathLastWriteTime(NowUTC());
        }
    }
    // Sent last, so that listeners see the entry with its name, flags and local file in place.
    Send(feAdd, file);
    return file;
}

TDocumentFile* TDocumentFiles::Add(const QString& AName, const QString& ASourcePath) {
    // Inside a folder, any path in AName is replaced by the folder's: adding "x/y.txt" to the
    // folder "docs" gives "docs/y.txt". In the top list the name keeps its path. Either way it is
    // made unique first.
    const QString name = fParent ? TDocumentFile::PathCombine(fParent->ContentsName(),
                                                              GetUniqueFileName(TDocumentFile::PathFileName(AName)))
                                 : GetUniqueFileName(AName);
    return InternalAdd(name, ASourcePath, false);
}

TDocumentFile* TDocumentFiles::Add(TDocumentFile* AFile) {
    if (!AFile) return nullptr;
    // The content must be in the source's cache before it can be copied from Path().
    AFile->Retrieve();
    TDocumentFile* file = Add(AFile->GetShortName(), AFile->GetIsFolder() ? QString() : AFile->Path());
    if (AFile->GetIsFolder()) {
        // The overload above adds a plain file entry, so a folder gets its flag and its place on
        // disk here, before its contents are added to it.
        file->SetIsFolder(true);
        MakePath(file->Path());
    }
    if (AFile->HasFiles()) {
        TDocumentFiles* source = AFile->Files();
        for (int32_t i = 0; i < source->Count(); ++i)
            file->Files()->Add(source->Get(i));
    }
    return file;
}

TDocumentFile* TDocumentFiles::AddLink(TDocumentFile* AFile) {
    if (!AFile) return nullptr;
    TDocumentFile* link = Add(AFile->GetShortName(), QString());
    // The link takes over the values that name the stored content, so no bytes are copied.
    for (const char* name : SContentFields)
        link->SetValueByName(QLatin1String(name), AFile->FieldValue(name));
    link->SetValueByName(QStringLiteral("ID"), AFile->GetID());
    // LINKC and LINKD came along with the other values. If AFile is itself a link they already
    // name the document that holds the content, so a link to a link points there and not to the
    // link between.
    if (link->LinkID().isEmpty()) {
        TDataRecord* doc = AFile->Document();
        if (doc) {
            link->SetValueByName(QStringLiteral("LINKC"), doc->GetDataClass()->GetName());
            link->SetValueByName(QStringLiteral("LINKD"), doc->GetIDText());
        }
    }
    if (AFile->HasFiles()) {
        TDocumentFiles* source = AFile->Files();
        for (int32_t i = 0; i < source->Count(); ++i)
            link->Files()->AddLink(source->Get(i));
    }
    return link;
}

void TDocumentFiles::Move(TDocumentFile* AFile) {
    if (!AFile || AFile->Records() == this) return;
    if (!AFile->IsEditing()) AFile->Edit();
    // The old path is read while the entry still has its old name and place; afterwards it could
    // not be worked out.
    const QString oldPath = AFile->Path();
    const QString unique = GetUniqueFileName(AFile->GetShortName());
    // Keeps the entry alive while it belongs to neither list.
    const TRef<TRecord> kept = AFile->Detach();
    Append(AFile, false, true, true);
    // NAME is set directly instead of through SetName, so the file on disk and the names of the
    // children follow in the next two steps.
    AFile->SetValueByName(QStringLiteral("NAME"),
                          fParent ? TDocumentFile::PathCombine(fParent->ContentsName(), unique) : unique);
    AFile->PathChange(oldPath, AFile->Path());
    AFile->BuildChildrenNames();
}

TRef<IFileTransfer> TDocumentFiles::BeginFilesUpdate() {
    TRef<TFileTransfer> transfer(new TFileTransfer());
    BeginFilesUpdate(transfer.get());
    return TRef<IFileTransfer>(transfer.get());
}

namespace {

void AddDeleted(TDocumentFiles* AFiles, IFileTransfer* ATransfer) {
    for (int32_t i = 0; i < AFiles->DeletedCount(); ++i) {
        TDocumentFile* file = AFiles->GetDeleted(i);
        // A delete needs only the ID, archive and build; it carries no file, dates or hash.
        ATransfer->AddFile(file->GetID(), QString(), QString(), QString(), NoDate, NoDate, file->ArchiveID(), 0,
                           file->VersionBuild(), QStringLiteral("delete"), QString(), {}, QString(), QString());
        // Deleting a folder deleted its contents first, so they wait in the deleted entries of the
        // folder's own list and are collected from there.
        if (file->GetIsFolder() && file->HasFiles()) AddDeleted(file->Files(), ATransfer);
    }
}

} // namespace

void TDocumentFiles::BeginFilesUpdate(IFileTransfer* ATransfer) {
    // Deletes go into the batch ahead of the inserts and updates of the same list.
    AddDeleted(this, ATransfer);
    TDataRecord* doc = DocumentOf(fOwner);
    IDataClass* cls = doc ? doc->GetDataClass() : nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        const bool isNew = file->IsNew();
        // IsModified is false without a check-out, so a new entry needs its own test to be sent.
        if (isNew || file->IsModified()) {
            const bool exists = file->PathExists();
            const TDateTime local = exists ? file->PathLastWriteTime() : NoDate;
            TDocumentFileFlags flags = file->GetFlags();
            TDateTime lwt = file->LastWriteTime();
            QString hash = file->Hash();
            QString signedHash = file->LastSignedHash();
            int64_t size = file->GetSize();
            QString filePath;
            // Content travels only when the local file is newer than LWT or the entry is new.
            // After a mere rename, with both times at 5000 ms, the row goes out with its old hash
            // and size and an empty file path.
            const bool send = exists && (isNew || IsNoDate(lwt) || Millis(lwt) < Millis(local));
            // A folder has no content: only its time is taken, and the hash is all zeros.
            if (send && file->GetIsFolder()) {
                lwt = local;
                hash = SZeroHash;
            } else if (send && !file->IsLink()) {
                QString content = file->Path();
                // A folder on disk under a file entry has to be packed, since one entry stores one
                // file. The flag is set along with it, so that Fetch knows to unpack.
                if (flags.testFlag(TDocumentFileFlagBit::ffCompressed) || file->PathIsFolder() ||
                    (cls && cls->IsFilesCompressed())) {
                    flags |= TDocumentFileFlagBit::ffCompressed;
                    const QString packed = NewTempFile();
                    PackInto(content, packed);
                    content = packed;
                }
                // Packing comes before encrypting, because encrypted bytes hardly compress and
                // because Fetch undoes the steps in the reverse order.
                if (flags.testFlag(TDocumentFileFlagBit::ffEncrypted) || (cls && cls->IsFilesEncrypted())) {
                    flags |= TDocumentFileFlagBit::ffEncrypted;
                    const QString encrypted = NewTempFile();
                    EncryptInto(content, encrypted, fClientSession->GetSystemEncryptionKey());
                    content = encrypted;
                }
                filePath = content;
                // Size and hash describe the stored form, after packing and encrypting;
                // RetrieveRaw compares the hash with the file as it arrives, before either step is
                // undone.
                size = QFileInfo(content).size();
                lwt = local;
                hash = cls && cls->HasFileIntegrity() ? FileHash(content) : SZeroHash;
            }
            // A signature holds only for the content it was made on: signed at 7000 ms and last
            // written at 7000 it stays, written at 7001 the flag is cleared. While it holds, the
            // signed hash follows the current one.
            if (!SameTime(file->SignTime(), lwt))
                flags &= ~TDocumentFileFlags(TDocumentFileFlagBit::ffSigned);
            else
                signedHash = hash;
            // The mark of a failed fetch concerns this machine's copy and is not sent to the
            // server.
            flags &= ~TDocumentFileFlags(TDocumentFileFlagBit::ffNonRetrievable);
            ATransfer->AddFile(file->GetID(), file->GetName(), hash, signedHash, lwt, file->SignTime(),
                               file->ArchiveID(), uint32_t(size), file->VersionBuild() + 1,
                               isNew ? QStringLiteral("insert") : QStringLiteral("update"), filePath, flags,
                               file->LinkClassName(), file->LinkID());
        }
        // Done for unchanged folders too, as a file further down may have changed.
        if (file->GetIsFolder() && file->HasFiles()) file->Files()->BeginFilesUpdate(ATransfer);
    }
}

// Follows BeginFilesUpdate with the same transfer: it takes the batch's results into the entries,
// brings the local files in line and removes the temporary ones. A null transfer skips only the
// taking over of results.
void TDocumentFiles::EndFilesUpdate(IFileTransfer* ATransfer) {
    for (int32_t i = DeletedCount() - 1; i >= 0; --i) {
        TDocumentFile* file = GetDeleted(i);
        QString path;
        try {
            path = file->Path();
            // A copy that still cannot be deleted is handed to the cache's DeleteData, so one
            // locked file does not break the end of the update.
            TDocumentFile::PathDelete(path);
        } catch (const Exception&) {
            if (!path.isEmpty()) Cache().DeleteData(path, true);
        }
    }
    // Otherwise the next batch would send the same deletes again.
    ClearDeleted();
    const QString temp = Environment().fTempDir;
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        TFileTransferItem* item = ATransfer ? ATransfer->GetByFileID(file->GetID()) : nullptr;
        if (item && item->action != QLatin1String("delete")) {
            // What the batch computed becomes the entry's now that the server holds it.
            file->Quietly("LWT", IsNoDate(item->lastWriteTime) ? TVariant::Null() : TVariant::FromDate(item->lastWriteTime));
            file->Quietly("FHASH", item->hash);
            file->Quietly("SHASH", item->signedHash);
            file->Quietly("FSIZE", TVariant(int64_t(item->size)));
            file->Quietly("FLAG", TVariant(int32_t(item->flags.toInt())));
            // Without an archive ID the entry keeps the archive and build it had. With one there
            // is a new version, so the history read before is dropped and Versions() loads it
            // again.
            if (!item->archiveID.isEmpty()) {
                file->Quietly("ARCHID", item->archiveID);
                file->Quietly("BUILD", TVariant(item->build));
                file->fVersions = nullptr;
            }
            // Only a packed or encrypted file made in the temporary folder is removed, never the
            // entry's own local copy.
            if (!item->FilePath.isEmpty() && item->FilePath.startsWith(temp) && item->FilePath != file->Path())
                QFile::remove(item->FilePath);
        }
        if (file->PathExists()) {
            file->SetPathIsReadOnly(false);
            // With the file time equal to LWT the copy no longer counts as newer, so the same
            // content is not sent twice.
            file->SetPathLastWriteTime(file->LastWriteTime());
        }
        // Asks only about the record's values; the file time was settled just above.
        if (file->TRecord::IsChanged()) file->Save();
        if (file->GetIsFolder() && file->HasFiles()) file->Files()->EndFilesUpdate(ATransfer);
    }
}

// ----- export and import -----

void TDocumentFiles::ExportInto(const QString& ATarget, const QString& ACacheRoot, QList<QVariant>& AItems) {
    for (int32_t i = 0; i < Count(); ++i) {
        TDocumentFile* file = Get(i);
        // A link's content belongs to another document and is left out, together with anything
        // below the link.
        if (file->IsLink()) continue;
        const bool folder = file->GetIsFolder();
        QVariantMap item;
        item.insert(QStringLiteral("name"), file->GetName());
        item.insert(QStringLiteral("hash"), file->Hash());
        item.insert(QStringLiteral("size"), qint64(file->GetSize()));
        item.insert(QStringLiteral("folder"), folder);
        item.insert(QStringLiteral("encrypted"), !folder && file->GetIsEncrypted());
        item.insert(QStringLiteral("compressed"), !folder && file->GetIsCompressed());
        // The items form one flat list; each full name carries its folders, which ImportData uses
        // to build the tree again.
        AItems << item;
        const QString path = file->Path();
        // The part after the cache root is the place in the export: with the root "/c/d1/", six
        // characters long, "/c/d1/a/b.txt" goes to "a/b.txt" below the target.
        const QString target = TPathHelper::ResolveUnderRoot(ATarget, path.mid(ACacheRoot.size()));
        if (folder) {
            MakePath(target);
            if (file->HasFiles()) file->Files()->ExportInto(ATarget, ACacheRoot, AItems);
            continue;
        }
        MakePath(QFileInfo(target).absolutePath());
        file->Retrieve();
        // An entry without content is still listed but gets no file; ImportData then skips it.
        if (QFileInfo::exists(path)) {
            TDocumentFile::PathCopy(path, target);
            // The cached copy may be read-only, and the exported one should not inherit that.
            if (QFileInfo(target).isFile()) SetFileOwnerWritable(target, true);
        }
    }
}

void TDocumentFiles::ExportData(const QString& AFolder) {
    const QString files = TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files"));
    MakePath(files);
    QList<QVariant> items;
    QString root = CacheDir();
    // ExportInto cuts the paths by the root's length, so the closing slash has to be counted in.
    if (!root.endsWith(u'/')) root += u'/';
    ExportInto(files, root, items);
    TFileHelper::WriteAllTextEx(TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files.json")),
                                QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(items)).toJson()), false,
                                false);
}

void TDocumentFiles::ImportData(const QString& AFolder) {
    Open();
    TDataRecord* doc = AsDocument(fOwner);
    // Sent before the dispatchers are switched off. A finished import thus shows listeners one
    // clear and one open, not an event for each entry.
    Send(feClear, nullptr);
    TRecordEventDispatcher* own = doc ? doc->EventDispatcher() : nullptr;
    TRecordEventDispatcher* set = doc && doc->Records() ? doc->Records()->EventDispatcher() : nullptr;
    const bool ownEnabled = own && own->Enabled();
    const bool setEnabled = set && set->Enabled();
    // Puts both dispatchers back to the state they had, also on an early return or an exception.
    const TScopeGuard restore([&] {
        if (own) own->SetEnabled(ownEnabled);
        if (set) set->SetEnabled(setEnabled);
    });
    if (own) own->SetEnabled(false);
    if (set) set->SetEnabled(false);
    const QString json = TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files.json"));
    const QString files = TPathHelper::ResolveUnderRoot(AFolder, QStringLiteral("files"));
    if (!QFile::exists(json)) return;
    QJsonParseError error;
    const QJsonDocument parsed =
        QJsonDocument::fromJson(TFileHelper::ReadAllTextEx(json, QStringConverter::Utf8, true).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw EJSONParseException(error.errorString() + QStringLiteral(" in ") + json);
    if (!parsed.isArray()) return;
    // Every entry is checked before the list changes: a refused name leaves it as it was.
    struct TImported {
        QString Name, Source;
        bool Folder, Encrypted, Compressed;
    };
    std::vector<TImported> entries;
    for (const auto& value : parsed.array()) {
        // A value that is no object turns into an empty one and fails on the first member below.
        const QJsonObject object = value.toObject();
        for (const char* member : {"name", "folder", "encrypted", "compressed"})
            if (!object.contains(QLatin1String(member)))
                throw EJSONParseException(QStringLiteral("Missing member \"%1\" in %2").arg(QLatin1String(member), json));
        const QString name = object.value(QStringLiteral("name")).toString();
        // ResolveUnderRoot raises for a name that leads out of the "files" folder, here, while the
        // old entries are still in place.
        entries.push_back({name, TPathHelper::ResolveUnderRoot(files, name), object.value(QStringLiteral("folder")).toBool(),
                           object.value(QStringLiteral("encrypted")).toBool(),
                           object.value(QStringLiteral("compressed")).toBool()});
    }
    DeleteAll();
    const bool wasCheckedOut = doc && doc->IsCheckedOut();
    const bool isNew = !doc || doc->IsNew() || doc->IsNewDeleted();
    for (const TImported& entry : entries) {
        const QFileInfo source(entry.Source);
        // An entry whose file or folder is missing in the export, or is of the other kind, is
        // skipped without an error.
        if (entry.Folder ? !source.isDir() : !source.isFile()) continue;
        // The check-out waits for the first entry that is really there, so an import that finds
        // nothing to add takes none. Later rounds see the document checked out and pass by.
        if (doc && !wasCheckedOut && !isNew && !doc->IsCheckedOut()) doc->CheckOut();
        TDocumentFile* file = Add(entry.Name, entry.Folder ? QString() : entry.Source);
        file->SetIsFolder(entry.Folder);
        if (!entry.Folder) {
            // These are only flags at this point: BeginFilesUpdate packs and encrypts by them when
            // the content is sent.
            file->SetIsEncrypted(entry.Encrypted);
            file->SetIsCompressed(entry.Compressed);
        }
    }
    // Only a check-out made by this import is ended here; one the user already had stays open.
    if (doc && !wasCheckedOut && !isNew && doc->IsCheckedOutByMe()) doc->CheckIn(-1, -1, QString());
    // Add put every entry into the top list under its full name; this moves them into their
    // folders.
    BuildFolderStructure();
    // The dispatchers must be on again before the open event, or nobody would receive it. The
    // guard then sets the same values once more, which changes nothing.
    if (own) own->SetEnabled(ownEnabled);
    if (set) set->SetEnabled(setEnabled);
    Send(feOpen, nullptr);
}
