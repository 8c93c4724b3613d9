// The storage service: the server's list of storages as SYS$STORAGE keeps it (reads, add, edit,
// delete, the grantee copy of a replicating storage, connection tests), the attachments of data
// classes to storages in SYS$CLASS_STORAGE with the classes' schemas there (create, alter, drop,
// rebuild, verify, the extra tables of document classes and of monitored access), and the layouts
// of the system tables (Server.StorageService.Schema). It keeps no state; each request makes one.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Query.Schema.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Service.h"

#include <QString>

class TStorageService : public TBaseService, public TStorageRowArguments<IStorageService> {
    Q_GADGET
    QV_OBJECT(TStorageService)
public:
    using TBaseService::TBaseService;

    // Every column of every row; the passwords only for a caller who may manage storages.
    TRef<IData> StoragesRead() override;
    TRef<IData> StoragesRead(const QString& ADataClassID) override;
    // The row, then the storage list reloaded, then the grantee copy when asked.
    // The row, then the storage list reloaded, then the grantee copy when asked.
    using TStorageRowArguments<IStorageService>::StorageAdd;
    using TStorageRowArguments<IStorageService>::StorageEdit;
    void StorageAdd(const TStorageRow& ARow) override;
    void StorageEdit(const TStorageRow& ARow) override;
    // The row goes first: a refused delete leaves the running list as it was.
    void StorageDelete(const QString& AID) override;
    // Whether the storage's file storage has a driver loaded.
    bool StorageTestFileStorageConnection(const QString& AStorageID) override;
    // A driver transaction started and rolled back; a start that raises reaches the caller.
    bool StorageTestDataStorageConnection(const QString& AStorageID) override;
    bool StorageBackupDataStorage(const QString&, const QString&) override { return false; }
    bool StorageBackupFileStorage(const QString&, const QString&) override { return false; }

    TRef<IData> DataClassStoragesRead() override;
    TRef<ISchemaVerifies> DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                 bool ACreateSchema, bool AActive,
                                                 TStringDynArray* AMessages) override;
    bool DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADleteSchema,
                                TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                 TSchemaKinds ACreateKinds,
                                                 TStringDynArray* AMessages) override;
    QString DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                      TSchemaKinds ACreateKinds) override;
    QString DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                     TSchemaKinds AAlterKinds) override;
    // The attachment row and the class's own entry of the storage.
    void DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) override;
    TRef<ISchemaVerifies> DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                               const TStringDynArray& AFields,
                                               const TStringDynArray& AIndices,
                                               TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                              const TStringDynArray& AFields, const TStringDynArray& AIndices,
                                              TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                 const TStringDynArray& AFields,
                                                 const TStringDynArray& AIndices,
                                                 TStringDynArray* AMessages) override;
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) override;
    // The verification with its messages: the state letter and the text in the attachment row.
    TRef<ISchemaVerifies> DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage,
                                                 TStringDynArray* AMessages);
    // The version tables of a document class whose base classes are none, and the first version of
    // each record that has none yet. The form without messages raises what the other appends.
    void DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) override;
    void DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage, TStringDynArray* AMessages);
    void DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) override;

    // Copies the grantees and memberships the storage lacks from the system storage, in one
    // transaction; rows it has are left as they are.
    void SyncStorageGrantees(IStorage* AStorage);

    // The export folder of the rebuilds: "DataClassExport" under the documents folder.
    static QString ExportFolder();

    // Table layouts (Server.StorageService.Schema.cpp).
    // The four grantee tables with every kind.
    TRef<ISchema> GranteeSchema(IStorage* AStorage) override;
    // The version and file tables of the hierarchy whose base table is ABaseClass, every kind.
    TRef<ISchema> DocumentSchema(IStorage* AStorage, const QString& ABaseClass) override;
    // Its access table, every kind.
    TRef<ISchema> AccessSchema(IStorage* AStorage, const QString& ABaseClass) override;
    // Every system table with the kinds selected.
    TRef<ISchema> SystemSchema(IStorage* AStorage, TSchemaKinds AKind) override;
    TRef<ISchema> LaterSystemSchema(IStorage* AStorage, const QStringList& ATables) override;

    // A table whose columns come from a definition file (".def" a whole class definition, ".fields"
    // a field list, any other ending no columns). A file that is missing, does not read or does not
    // verify raises, naming the file.
    TRef<ISchemaTable> Schema_AddTable(ISchema* ASchema, const QString& ATableName, const QString& AFilePath,
                                       TSchemaKinds AKinds);
    // Nothing with sdkTable when the storage already has SYS$GRANTEE.
    void InternalGranteeSchema(ISchema* ASchema, IStorage* AStorage, TSchemaKinds AKinds);
    void InternalDocumentSchema(ISchema* ASchema, IStorage* AStorage, const QString& ABaseTable,
                                TSchemaKinds AKinds);
    void InternalAccessSchema(ISchema* ASchema, IStorage* AStorage, const QString& ABaseTable,
                              TSchemaKinds AKinds);
    // The tables of LaterSystemTables, those named in AOnly when it is given.
    void InternalLaterSystemSchema(ISchema* ASchema, TSchemaKinds AKinds, const QStringList* AOnly);
    // Whether the storage has the table.
    bool HasTable(IStorage* AStorage, const QString& ATableName);
    // The table's column names in capitals; none when the storage has no such table.
    QStringList TableColumns(ITransaction* ATransaction, IStorage* AStorage, const QString& ATableName);

    // The definition file of that name in the application folder.
    static QString DefinitionFile(const QString& AFileName);

private:
    // An empty description bound to the storage, on a fresh transaction of the session.
    TRef<ISchema> EmptySchema(IStorage* AStorage);
    // The class's schema in the storage on a fresh transaction of the session.
    TRef<ISchema> ClassSchema(IDataClass* ADataClass, IStorage* AStorage);
    // Whether the storage's driver reports schemas.
    bool SchemaSupported(IStorage* AStorage);
    // Whether the session may see the storages' passwords ("s" on the grantee class).
    bool MayManageStorages();
    TRef<IData> WithoutPasswords(TRef<IData> AData);
    // The state letter and the text of a verification into the attachment row.
    void WriteVerification(IDataClass* ADataClass, IStorage* AStorage, ISchemaVerifies* AVerifies,
                           TStringDynArray* AMessages, bool ARaised);
    void UpdateAttachment(IDataClass* ADataClass, IStorage* AStorage,
                          const std::vector<TParameterRec>& AValues);
    // Alter, drop and rebuild need the class to have the storage attached by that name.
    bool HasAttachedStorage(IDataClass* ADataClass, IStorage* AStorage, TStringDynArray* AMessages);
    // The storage row's values in the order of the table.
    // The row's values but its ID, in the order of the table.
    static std::vector<TParameterRec> StorageValues(const TStorageRow& ARow);
    // The grantee tables brought up to date in the storage, then the grantees copied.
    void ReplicateGrantees(IStorage* AStorage);
};
