// The layouts of the system tables as schema descriptions: the settings, grantee, storage, root
// record, binaries, class, generator and other tables of the system storage, the grantee tables a
// storage keeps a copy of, and the version, file and access tables of a class hierarchy. Building a
// description touches no database (apart from asking whether the grantee table exists); the caller
// writes it or shows its statements. Most tables take their columns from the definition files in
// the application folder, read anew on every build.
#pragma once

#include "Common.Interfaces.h"
#include "Common.Query.Schema.h"
#include "Server.Interfaces.h"
#include "Server.Service.h"

#include <QString>

// The storage service as far as the table layouts go.
class TStorageService : public TBaseService, public virtual IStorageService {
    Q_GADGET
    QV_OBJECT(TStorageService)
public:
    using TBaseService::TBaseService;

    // The four grantee tables with every kind.
    TRef<ISchema> GranteeSchema(IStorage* AStorage) override;
    // The version and file tables of the hierarchy whose base table is ABaseClass, every kind.
    TRef<ISchema> DocumentSchema(IStorage* AStorage, const QString& ABaseClass) override;
    // Its access table, every kind.
    TRef<ISchema> AccessSchema(IStorage* AStorage, const QString& ABaseClass) override;
    // Every system table with the kinds selected.
    TRef<ISchema> SystemSchema(IStorage* AStorage, TSchemaKinds AKind) override;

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

    // The definition file of that name in the application folder.
    static QString DefinitionFile(const QString& AFileName);

private:
    // An empty description bound to the storage, on a fresh transaction of the session.
    TRef<ISchema> EmptySchema(IStorage* AStorage);
};

// A data class standing for one table name alone, for reading that table's description back from
// a storage (whether the table exists).
TRef<IDataClass> TableDataClass(const QString& ATableName);
