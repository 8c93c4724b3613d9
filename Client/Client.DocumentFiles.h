// The file list of a document record, as far as the record model needs it until the documents
// model is built: a list of named files under a cache folder, each with a changed mark (a folder
// entry holds a list of its own, and an entry can be marked as stored compressed), and the
// file transfer that a save brackets around its server request. Each BeginFilesUpdate and
// EndFilesUpdate is written into Calls, so that a caller can see the order of a save.
#pragma once

#include "Common.Classes.h"
#include "Common.FileTransfer.h"
#include "Common.SysUtils.h"
#include "Common.Utils.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TDocumentFiles;
class TRecord;
class TSession;

class TDocumentFile {
public:
    explicit TDocumentFile(const QString& AName) : fName(AName) {}
    // A copy takes the source's contents as copies of their own.
    TDocumentFile(const TDocumentFile& ASource);
    TDocumentFile& operator=(const TDocumentFile&) = delete;
    ~TDocumentFile();
    const QString& GetName() const { return fName; }
    bool IsChanged() const { return fChanged; }
    void SetChanged(bool V) { fChanged = V; }

    // ----- what check-in and check-out read and write -----
    // The file's own identifier (new lower-case hexadecimal) and whether the server holds it.
    const QString& GetID() const { return fID; }
    bool IsStored() const { return fStored; }
    void SetStored(bool V) { fStored = V; }
    // The version the file belongs to ("VER").
    const QString& GetVersionID() const { return fVersionID; }
    void SetVersionID(const QString& AID) { fVersionID = AID; }
    // The last-write time the list records for the file (UTC); no-date when it has none.
    TDateTime LastWriteTime() const { return fLastWriteTime; }
    void SetLastWriteTime(TDateTime AValue) { fLastWriteTime = AValue; }
    // Its local copy: the list's cache folder and the name; empty without a folder.
    QString Path() const { return fPath; }
    void SetPath(const QString& APath) { fPath = APath; }

    // ----- folders and the stored form -----
    bool GetIsFolder() const { return fIsFolder; }
    void SetIsFolder(bool V) { fIsFolder = V; }
    bool GetIsCompressed() const { return fIsCompressed; }
    void SetIsCompressed(bool V) { fIsCompressed = V; }
    // The contents of the entry as a folder, made on first use; their local copies lie in the
    // folder of the entry's own local path.
    TDocumentFiles* Files();
    bool HasFiles() const { return fFiles != nullptr; }

private:
    QString fName;
    bool fIsFolder = false;
    bool fIsCompressed = false;
    std::unique_ptr<TDocumentFiles> fFiles;
    bool fChanged = false;
    QString fID = NewGuid();
    bool fStored = false;
    QString fVersionID;
    TDateTime fLastWriteTime = NoDate;
    QString fPath;
};

class TDocumentFiles {
public:
    // ACacheDir is the list's local folder; empty for a record without one.
    TDocumentFiles(TSession* ASession, TRecord* AOwner, const QString& ACacheDir);

    TRecord* Owner() const { return fOwner; }
    const QString& CacheDir() const { return fCacheDir; }
    void Open() { fOpened = true; }
    bool IsOpened() const { return fOpened; }
    int32_t Count() const { return int32_t(fFiles.size()); }
    TDocumentFile* Get(int32_t AIndex) const { return fFiles[size_t(AIndex)].get(); }
    TDocumentFile* GetByName(const QString& AName) const;
    TDocumentFile* GetByNameOrAdd(const QString& AName);
    bool HasChanges() const;
    // The transfer of the changed files, or none when no file changed.
    TRef<IFileTransfer> BeginFilesUpdate();
    // Finishes the transfer after the server request: the changed marks are cleared.
    void EndFilesUpdate(IFileTransfer* AFileTransfer);
    void Clear() { fFiles.clear(); }
    void Assign(const TDocumentFiles& ASource);
    // Adds the source's files this list lacks and takes over the changed marks of those it has.
    void Copy(const TDocumentFiles& ASource);

    // A new changed file of that name whose local copy is taken from the source file (none: no
    // content); its recorded last-write time is the copy's. Raises EInOutError when the copy
    // cannot be made.
    TDocumentFile* Add(const QString& AName, const QString& ASourcePath);
    // Makes this list's files those of a version's list: files the version lacks go, the others
    // are marked changed for the next save ("RevertToThisVersion <names>" goes into Calls).
    void RevertToThisVersion(const TDocumentFiles& AVersion);
    // "Refresh <flag>" and "ClearCache <flag>" go into Calls; the list keeps its files.
    void Refresh(bool AClearCache);
    void ClearCache(bool AForce);
    // Copies each file's local copy into the folder under its name (files without one are left
    // out); a name that leads out of the folder raises EPathOutsideRoot, a failed copy EInOutError.
    void ExportData(const QString& AFolder);
    // Replaces the list by the folder's files other than "attributes.json", each a changed file whose
    // local copy is taken from the folder; the list counts as opened.
    void ImportData(const QString& AFolder);

    // "BeginFilesUpdate" and "EndFilesUpdate", in the order they were called.
    QStringList Calls;

private:
    TSession* fSession = nullptr;
    TRecord* fOwner = nullptr;
    QString fCacheDir;
    std::vector<std::unique_ptr<TDocumentFile>> fFiles;
    bool fOpened = false;
};
