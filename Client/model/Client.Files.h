// The files of a document record: a tree of file and folder entries, each a record of the file
// table's layout ("files.fields" in the program folder). The same classes hold the current files
// of a document, the files of one of its versions and the version history of one file. A folder's
// contents are named under the folder's whole name ("a.b" holds "a.b/x.txt"), so that they lie in
// the folder's own local copy; those of an entry that is no folder under its name without its
// extension ("a.zip" holds "a/x.txt").
//
// Local copies live in the client's cache: the document's files folder and the entry's NAME made
// safe for the file system, always resolved under that folder (a rooted or ".." NAME raises
// EPathOutsideRoot and touches nothing). A copy counts as changed when its last-write time is later
// than LWT; both go through the one date-time/file-time conversion of Common.SysUtils.
//
// A save sends the changes as one update batch (BeginFilesUpdate): the items carry the new sizes,
// hashes, times and flags, the entries keep theirs until EndFilesUpdate applies them after the
// server accepted the batch, so a refused save changes nothing and the next try sends it all again.
// Main thread only; nothing locks.
#pragma once

#include "Client/model/Client.Data.h"

#include "Common/Common.FileTransfer.h"
#include "Common/Common.Types.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class ICommand;
class TCertificate;
class TConverter;
class TDataClass;
class TDataRecord;
class TDataRecordVersion;
class TDocumentFiles;
class TIcon;
class TSession;
class TSigner;
class TUser;
class TSigner;
class TCertificate;

// As Client.Commands declares it; the commands stand above the record, which holds this tree.
using TCommandArray = std::vector<TRef<ICommand>>;

class TDocumentFile : public TRecord {
    Q_GADGET
    QV_OBJECT(TDocumentFile)
public:
    TDocumentFile(TSession* ASession, TClassFields* AFields, TRecords* ARecords, TRecord* AOwner,
                  TDocumentFile* AParent);
    ~TDocumentFile() override;
    // An entry of no list and no document (a placeholder for views that show files).
    static TRef<TDocumentFile> Detached(TSession* ASession);

    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("FILE"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // Only another entry; else "<class> cannot be assigned to TDocumentFile".
    void Assign(TRecord* ASource) override;
    // Takes the source's values, and its content when its local copy is elsewhere.
    void Copy(TRecord* ASource) override;
    void BeforeEdit() override;
    void BeforeSave(bool& AContinue) override;
    void BeforeDelete(bool& AContinue, bool& AKeepDeleted) override;
    // The contents first, then the local copy, then the entry.
    void Delete() override;

    // ----- fields -----
    QString GetID() const;
    QString GetName() const;
    // Renames the entry, its local copy and its contents.
    void SetName(const QString& AValue);
    QString GetShortName() const;
    void SetShortName(const QString& AValue);
    QString GetNameWithoutExtension() const;
    QString GetShortNameWithoutExtension() const;
    // The name this entry's contents are named under: a folder's whole name, else the name
    // without its extension.
    QString ContentsName() const;
    // The extension in lower case, with its dot; empty without one.
    QString GetExt() const;
    void SetExt(const QString& AExt);
    QString GetVersionID() const;
    // VER without tracking: a check-out moves the entries to the working version.
    void SetVersionID(const QString& AID);
    TDocumentFileFlags GetFlags() const;
    void SetFlags(TDocumentFileFlags AFlags);
    bool GetIsFolder() const { return GetFlags().testFlag(TDocumentFileFlagBit::ffFolder); }
    void SetIsFolder(bool V);
    bool GetIsCompressed() const { return GetFlags().testFlag(TDocumentFileFlagBit::ffCompressed); }
    void SetIsCompressed(bool V);
    bool GetIsEncrypted() const { return GetFlags().testFlag(TDocumentFileFlagBit::ffEncrypted); }
    void SetIsEncrypted(bool V);
    bool IsSigned() const { return GetFlags().testFlag(TDocumentFileFlagBit::ffSigned); }
    bool IsLink() const;
    QString Hash() const;
    QString LastSignedHash() const;
    TDateTime LastWriteTime() const;
    TDateTime SignTime() const;
    int64_t GetSize() const;
    QString ArchiveID() const;
    int32_t VersionBuild() const;
    int32_t VersionMajor() const;
    int32_t VersionMinor() const;
    QString VersionCreatorID() const;
    TUser* VersionCreator() const;
    QString LinkClassName() const;
    TDataClass* LinkClass() const;
    QString LinkID() const;

    // ----- tree -----
    TRecord* Owner() const { return fOwner; }
    TDocumentFile* Parent() const { return fParent; }
    // The contents of the entry as a folder, made on first use.
    TDocumentFiles* Files();
    bool HasFiles() const { return fFiles.get() != nullptr; }
    // The version history; none for version and history entries and without the right "fa".
    TDocumentFiles* Versions();
    bool HasVersions() const { return fVersions.get() != nullptr; }
    TDataClass* DocumentDataClass() const;
    // The document record whose files these are (of a version: the version's document); none for
    // an entry without one.
    TDataRecord* Document() const;
    // Each content entry named under this entry's name without its extension, recursively.
    void BuildChildrenNames();

    // ----- local copy -----
    QString Path() const;
    QString CacheDir() override;
    bool PathExists() const;
    bool PathIsFolder() const;
    bool PathIsReadOnly() const;
    void SetPathIsReadOnly(bool V) const;
    // The copy's last-write time (UTC); the no-date value without a copy.
    TDateTime PathLastWriteTime() const;
    void SetPathLastWriteTime(TDateTime V) const;
    void PathDelete() const;
    static void PathDelete(const QString& APath);
    static void PathCopy(const QString& ASource, const QString& ATarget);
    void PathChange(const QString& AOldPath, const QString& ANewPath) const;
    static QString PathCombine(const QString& A, const QString& B);
    static QString PathFileName(const QString& APath);
    static QString PathFolder(const QString& APath);
    static QStringList PathSplit(const QString& APath);
    static QString PathSeparator() { return QStringLiteral("/"); }

    // ----- change state -----
    bool IsModified() override;
    bool IsModifiedLocally();
    bool IsChanged() override;
    bool IsChangedLocally();
    void SetChanged(bool AValue);
    bool IsDocumentNew() const;
    bool IsDocumentCheckedOut() const;
    bool IsDocumentCheckedOutByMe() const;
    bool IsDocumentCheckedOutNOTByMe() const;
    bool WasCheckedOutByMe() const;
    // The local copy is a file newer than LWT and writable.
    bool IsLocalNewer() const;

    TIcon* GetIcon();

    // ----- the way back to the document -----
    // The commands the document's script offers for files ("fileCommands"), owned by this entry;
    // none without a document.
    TCommandArray Commands();
    // The folder entry holding this one, else the owner.
    TRecord* Container() const { return fParent ? static_cast<TRecord*>(fParent) : fOwner; }
    // The entry belongs to the document's current version; false without a document.
    bool IsLatestVersion() const;

    // ----- signing and converting (Client.Files.Sign.cpp) -----
    // The signer of the entry's extension; none when the system has none.
    TSigner* GetSigner() const;
    // Not for a read-only entry, a link or an extension without signer.
    bool CanSign() const;
    // Fetches the content and hands the local copy to the signer as input and output; on success
    // the entry is flagged signed at the copy's last-write time and marked modified, so that the
    // next save stores the signed file. Raises before any callback for a link, a document that is
    // neither new nor checked out by the user, and an extension without signer.
    void Sign(TCertificate* ACertificate, TSuccessCallback<> AOnSuccess, TErrorCallback AOnError);
    // The converters whose input format is the entry's extension, in list order.
    std::vector<TConverter*> GetConvereters() const;
    bool CanConvert(const QString& AFormat) const;
    // Into the output path: a copy of the content for the entry's own format, else through the
    // first converter offering the format. Raises when none does.
    void Convert(const QString& AFormat, const QString& AOutputPath, TSuccessCallback<> AOnSuccess,
                 TErrorCallback AOnError);

    // ----- content -----
    // Makes the local copy current: reused when not older than LWT, else fetched, decrypted and
    // unpacked, then stamped with LWT (read-only unless the document is checked out by the user).
    // With AEncode the copy is written as AHeader and the AES-GCM text of its content.
    void Retrieve(bool AEncode = false, const QString& AHeader = QString());
    // The stored form, as the server keeps it, into the file.
    // AShownPath: the file's place that a failed check names (the target itself when empty).
    void RetrieveRaw(const QString& ATargetPath, const QString& AShownPath = QString());
    // The entry's content becomes the file's (an own local copy is kept as it is), stamped with
    // the current time so that the next save sends it.
    void ReplaceFile(const QString& AFilePath);
    // On an entry of a version or of a file's history: its content and name become the current
    // file's again (the file comes back when it was deleted, its folders with it), and the
    // document is saved; a document that was not checked out is checked out and in around it.
    void RevertToThisVersion();

private:
    friend class TDocumentFiles;
    // Field positions are the same for every entry of a field list: looked up once per call site.
    int32_t Field(const char* AName) const { return IndexOfField(QLatin1String(AName)); }
    TVariant FieldValue(const char* AName) const;
    QString Text(const char* AName) const;
    void Quietly(const char* AName, const TVariant& AValue);
    [[noreturn]] void Raise(const char* AMethod, const QString& AText) const;
    // Raises when the record or folder that held the entry has been freed (OwnerGone).
    void CheckHeld(const char* AMethod) const;
    bool DocumentHas(bool (TDataRecord::*ATest)() const) const;
    // The current file of the document takes this version entry's values.
    void InternalRevert(TDataRecord* ADocument);
    // Retrieve for any entry with stored content, new ones too.
    void Fetch(bool AEncode, const QString& AHeader);
    // A reverted entry's content fetched and marked changed, for the save to send.
    void Resend();

    TSession* fClientSession = nullptr;
    TRecord* fOwner = nullptr;        // not counted: the owner holds the list that holds the entry
    TDocumentFile* fParent = nullptr; // not counted: the parent holds its contents
    TRef<TDocumentFiles> fFiles;
    TRef<TDocumentFiles> fVersions;
    TIcon* fIcon = nullptr;
    // The owner or the parent was freed while the entry was still held elsewhere (a script).
    bool fOwnerGone = false;
};

class TDocumentFiles : public TRecords {
    Q_GADGET
    QV_OBJECT(TDocumentFiles)
public:
    // The owner is a document record, a version record or (for a version history) an entry; the
    // parent the folder entry whose contents the list holds.
    TDocumentFiles(TSession* ASession, TRecord* AOwner, TDocumentFile* AParent);

    TRef<TRecords> CreateRecords() override;
    TRef<TRecord> CreateRecord() override;
    QString ObjectType() override { return QStringLiteral("FILE"); }
    QString KeyField() override { return QStringLiteral("ID"); }
    // Reads the owner's files once and arranges them into folders.
    void Open() override;
    void Clear() override;
    // Only another file list; else "<class> cannot be assigned to TDocumentFiles".
    void Assign(TRecords* ASource) override;
    // Every record appended takes this list's parent.
    TRecord* Append(TRecord* ARecord, bool AMakeCopy, bool ALockEvents, bool Attach) override;
    void BeforeAdd() override;
    void AfterAdd(TRecord* ARecord) override;
    QString CacheDir() override;

    TSession* ClientSession() const { return fClientSession; }
    TRecord* Owner() const { return fOwner; }
    TDocumentFile* Parent() const { return fParent; }
    TDocumentFile* Get(int32_t AIndex) const { return TRecords::Get<TDocumentFile>(AIndex); }
    TDocumentFile* GetDeleted(int32_t AIndex) const { return TRecords::GetDeleted<TDocumentFile>(AIndex); }

    // ----- lookups -----
    TDocumentFile* Find(const QString& AName, bool ARecursive, bool AExactCase) const;
    TDocumentFile* Find(const std::function<bool(TDocumentFile*)>& APredicate, bool ARecursive) const;
    TDocumentFile* GetByID(const QString& AID, bool ARecursive) const;
    TDocumentFile* GetByName(const QString& AName, bool ARecursive = true) const;
    TDocumentFile* GetByShortName(const QString& AName, bool ARecursive) const;
    // Opens the list, then the entry of that name or a new one without content.
    TDocumentFile* GetByNameOrAdd(const QString& AName);
    // This list's entries, then each folder's, depth first.
    std::vector<TDocumentFile*> AllFiles() const;

    // ----- change state -----
    bool IsChanged();
    bool IsModified();
    bool IsChangedLocally();
    bool IsModifiedLocally();
    // Deleted entries, or an entry of the tree that is new or changed locally.
    bool HasChanges();
    bool HasDeletedFiles() const { return DeletedCount() > 0; }
    bool IsDocumentNew() const;
    bool IsDocumentCheckedOutByMe() const;
    bool IsLoading() const { return fLoading > 0; }
    void SetLoading(bool V) { fLoading += V ? 1 : -1; }

    // ----- names -----
    // Moves every entry whose NAME has a folder part into that folder, making missing folders.
    void BuildFolderStructure();
    // The name, else "<name> (n)<ext>" with the first n from ACounter that no entry of the tree has.
    QString GetUniqueFileName(const QString& AName, int32_t ACounter = 0) const;

    // ----- operations -----
    // A new entry whose content is copied from the file or folder (none: no content).
    TDocumentFile* Add(const QString& AName, const QString& ASourcePath);
    // A copy of another entry (of any document or version), with its contents.
    TDocumentFile* Add(TDocumentFile* AFile);
    // A link to another document's file, with links to its contents.
    TDocumentFile* AddLink(TDocumentFile* AFile);
    TDocumentFile* InternalAdd(const QString& AName, const QString& ASourcePath, bool AIsFolder);
    // An entry for what the local cache folder holds beyond the list, named and marked as read
    // there: it stays outside the list, and neither the list nor its document is edited.
    TRef<TDocumentFile> CachedEntry(const QString& AName, bool AIsFolder);
    // Takes the entry (and its local copy) out of its list into this one.
    void Move(TDocumentFile* AFile);
    // The update batch of the tree's changes; nothing on the entries changes.
    TRef<IFileTransfer> BeginFilesUpdate();
    void BeginFilesUpdate(IFileTransfer* ATransfer);
    // After the server took the batch: the items' values go into the entries, the deleted entries'
    // copies go, and every local copy is stamped with its LWT.
    void EndFilesUpdate(IFileTransfer* ATransfer);
    // "files.json" and the contents under "files" of the folder.
    void ExportData(const QString& AFolder);
    // The list becomes the export in the folder; entries whose content is missing are skipped.
    void ImportData(const QString& AFolder);
    // This (current) list takes the entries of a version's list.
    void RevertToThisVersion(TDocumentFiles* AVersion);

    // The owner (or the folder entry, AParent) is being freed: the entries, their folders' too,
    // stop naming it, and what needs it raises from then on.
    void OwnerGone(TRecord* AOwner, TDocumentFile* AParent);

private:
    friend class TDocumentFile;
    void Send(int AEvent, TDocumentFile* AFile);
    void Put(TDocumentFile* AFile, const char* AName, const TVariant& AValue);
    TDocumentFile* FolderFor(const QString& AFolderName, QHash<QString, TDocumentFile*>& ANames);
    TDocumentFile* NewEntryFor(TDocumentFile* ASource);
    void ExportInto(const QString& ATarget, const QString& ACacheRoot, QList<QVariant>& AItems);
    void Revert(TDocumentFiles* AVersion);

    TSession* fClientSession = nullptr;
    TRecord* fOwner = nullptr;
    TDocumentFile* fParent = nullptr;
    int32_t fLoading = 0;
};

// The entries of a list, for range loops; the count is read anew at every step.
class TDocumentFilesEnumerator {
public:
    explicit TDocumentFilesEnumerator(TDocumentFiles* AFiles) : fFiles(AFiles) {}
    bool MoveNext() {
        if (fIndex >= fFiles->Count() - 1) return false;
        ++fIndex;
        return true;
    }
    TDocumentFile* GetCurrent() const { return fFiles->Get(fIndex); }

private:
    TDocumentFiles* fFiles;
    int32_t fIndex = -1;
};
