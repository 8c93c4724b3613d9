// The document service: documents are records with versions and files. The record part goes
// through the records service; the versions and files live in the version and file tables of the
// hierarchy's topmost document class, the files' contents in the file storage of the class's
// primary storage. A content stays in the archive while any file row names it, since a check-out
// makes the working version's rows share the contents of the version it came from.
#pragma once

#include "server/services/Server.DataService.h"

class TFileTransferItem;

class TDocumentService : public TDataService, public virtual IDocumentService {
public:
    using TDataService::TDataService;

    void DocumentAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                     IParameters* AAttributes, IFileTransfer* AFileTransfer, bool ACheckIn) override;
    void DocumentEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QString& AVersionID, IParameters* AAttributes, IFileTransfer* AFileTransfer,
                      bool ACheckIn) override;
    void DocumentDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) override;
    void DocumentCheckIn(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                         const QString& AVersionID, int32_t AVersionMajor, int32_t AVersionMinor,
                         const QString& AVersionComment) override;
    TRef<IData> DocumentCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                 const QString& AVersionID, const QString& AWorkingVersionID,
                                 const QString& ADisplayLabel) override;
    void DocumentUndoCheckOut(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              const QString& AWorkingVersionID) override;
    void DocumentFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                          const QStringList& AVersionIDs) override;
    void DocumentPack(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                      const QStringList& AVersionIDs) override;
    TDataArray DocumentVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                    const QString& AID) override;
    TRef<IData> FilesRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                          const QString& AVersionID) override;
    TRef<IData> FileVersionsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                 const QString& AFileID) override;
    void FileRetrieve(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                      const QString& AArchiveID, QString& AFilePath, bool ARetrieveFileExt, QString& AFileExt,
                      bool ARetrieveFileFlags, TDocumentFileFlags& AFileFlags) override;
    QStringList FileDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                              const QString& AArchiveID) override;
    QStringList FileIDDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                const QString& AFileID) override;
    QStringList VersionDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                 const QString& AVersionID) override;

    // The name the hierarchy's version ("$V") and file ("$F") tables are named after: the topmost
    // document class of the class line (the root when it is one), else the root.
    static QString DocumentTableBase(IDataClass* ADataClass);
    // The size of the file tables' NAME column, in characters: the longest file name a document keeps.
    static constexpr int32_t FileNameSize = 255;
    // Refuses a transfer with a file name longer than the column holds, naming the limit.
    static void CheckFileNames(IFileTransfer* AFileTransfer);
    // An item's inline Base64 content into a new temporary file, with its hash and size; bad
    // Base64 raises and leaves the item as it was.
    static void TakeInlineContent(TFileTransferItem& AItem);

private:
    // The storage the file reads and the retrieve use: the one given, else the primary one; a
    // storage described by the request is replaced by the server's storage of that name.
    TRef<IStorage> FileReadStorage(IDataClass* ADataClass, IStorage* AStorage, bool AServerOwn);
    // The documents whose file rows hold AValue in the column AColumn of the file table.
    QStringList FileRowDocuments(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                 const QString& AColumn, const QString& AValue);
    // Removes the archived contents that no file row of the class names any more.
    static void DeleteUnnamedContents(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QStringList& AArchiveIDs, const char* AMethod);
};
