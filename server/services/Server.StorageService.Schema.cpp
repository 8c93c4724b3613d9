// The layouts of the system tables as schema descriptions.
#include "server/services/Server.StorageService.Schema.h"

#include "server/services/Server.DocumentService.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"

#include <initializer_list>

using namespace TDataClassField;

namespace {

const QString SServiceClass = QStringLiteral("TStorageService");
const QString SGrantee = QStringLiteral("SYS$GRANTEE");
const QString SData = QStringLiteral("SYS$DATA");
const QString SClass = QStringLiteral("SYS$CLASS");
const QString SStorage = QStringLiteral("SYS$STORAGE");
const QString SApp = QStringLiteral("SYS$APP");
const QString SName = QStringLiteral("NAME");

bool Has(TSchemaKinds AKinds, TSchemaKind AKind) {
    return InSet(AKinds, AKind);
}

struct TColumn {
    const char* Name;
    DataType Type;
    int32_t Size;
    bool Must;
    TVariant Default = TVariant();
};

// The table to create (with sdkTable) or to alter.
TRef<ISchemaTable> AddTable(ISchema* ASchema, const QString& AName, TSchemaKinds AKinds) {
    return Has(AKinds, sdkTable) ? ASchema->AddCreateTable(AName) : ASchema->AddAlterTable(AName);
}

void AddColumns(ISchemaTable* ATable, TSchemaKinds AKinds, std::initializer_list<TColumn> AColumns) {
    if (!Has(AKinds, sdkTable)) return;
    for (const TColumn& c : AColumns)
        ATable->AddField(QLatin1String(c.Name), c.Type, c.Size, 0, c.Must, c.Default);
}

// The 32-character identifier column that the builder adds after a file's columns.
void AddIDColumn(ISchemaTable* ATable, TSchemaKinds AKinds) {
    AddColumns(ATable, AKinds, {{"ID", dtFixString, 32, true}});
}

void AddPrimaryKey(ISchemaTable* ATable, TSchemaKinds AKinds, const QString& AName, const QString& ATableName,
                   const QString& AFields) {
    if (Has(AKinds, sdkPrimaryKeys) || Has(AKinds, sdkConstraints))
        ATable->AddConstraint(AName, ATableName, AFields, true, false, false, QString(), QString(),
                              scrUpdateNoAction, scrDeleteNoAction);
}

void AddUniqueKey(ISchemaTable* ATable, TSchemaKinds AKinds, const QString& AName, const QString& ATableName,
                  const QString& AFields) {
    if (Has(AKinds, sdkUniqueKeys) || Has(AKinds, sdkConstraints))
        ATable->AddConstraint(AName, ATableName, AFields, false, false, true, QString(), QString(),
                              scrUpdateNoAction, scrDeleteNoAction);
}

void AddForeignKey(ISchemaTable* ATable, TSchemaKinds AKinds, const QString& AName, const QString& ATableName,
                   const QString& AField, const QString& ARefTable, const QString& ARefField,
                   TSchemaConstraintDeleteRule ADeleteRule) {
    if (Has(AKinds, sdkForeignKeys) || Has(AKinds, sdkConstraints))
        ATable->AddConstraint(AName, ATableName, AField, false, true, false, ARefTable, ARefField,
                              scrUpdateNoAction, ADeleteRule);
}

// The stem of key and index names: the table name without any "$".
QString Stem(const QString& ATable) {
    return QString(ATable).remove(u'$');
}

// A table with no database behind it, standing for one table name: enough for reading that table
// back from a storage.
class TTableClass : public TInterfacedObject, public virtual IDataClass {
public:
    explicit TTableClass(const QString& AName) : fName(AName) {}

    int32_t GetIndex() override { return -1; }
    QString GetBaseClassName() override { return {}; }
    TRef<IDataClass> GetBaseClass() override { return {}; }
    TRef<IDataClass> GetRootClass() override { return TRef<IDataClass>(this); }
    TRef<IDataClass> GetLogClass() override { return {}; }
    QString GetID() override { return {}; }
    QString GetName() override { return fName; }
    QString GetJSName() override { return {}; }
    QString GetLabel() override { return fName; }
    QString GetDescription() override { return {}; }
    int32_t GetFlags() override { return 0; }
    QString GetCategory() override { return {}; }
    QString GetIconName() override { return {}; }
    TRef<IIcon> GetIcon() override { return {}; }
    TClassDefinition* GetDefinition() override { return nullptr; }
    QString GetAttributesLayoutCode() override { return {}; }
    QString GetScript() override { return {}; }
    TClassFields* GetFields() override { return nullptr; }
    TClassFields* GetNormalizedFields() override { return nullptr; }
    TRef<IDataClassDependencies> GetClassesDependOnMe() override { return {}; }
    TRef<IDataClassDependencies> GetIDependOnClasses() override { return {}; }
    TRef<IStorage> GetPrimaryStorage() override { return {}; }
    TRef<IStorages> GetWorkingStorages() override { return {}; }
    TRef<IStorages> GetArchiveStorages() override { return {}; }
    TRef<IStorages> GetStoragesByNames(const TStringDynArray&) override { return {}; }
    TRef<IStorage> GetStorageByName(const QString&) override { return {}; }
    bool HasFiles() override { return false; }
    bool IsDocumentClass() override { return false; }
    bool HasSecurity() override { return false; }
    bool HasRecordIntegrity() override { return false; }
    bool HasFileIntegrity() override { return false; }
    bool IsMemoryClass() override { return false; }
    bool IsCustomClass() override { return false; }
    bool IsLoggingChanges() override { return false; }
    bool IsMonitoredUserAccess() override { return false; }
    bool DontCheckSQL() override { return false; }
    bool HasDetails() override { return false; }
    bool IsFilesCompressed() override { return false; }
    bool IsFilesEncrypted() override { return false; }
    bool IsSystemClass() override { return true; }
    void Save() override {}
    bool CheckRightSilent(const QString&, bool) override { return false; }
    bool CheckRight(const QString&, bool) override { return false; }
    bool CheckAnyRight(const TStringDynArray&, bool) override { return false; }
    TRightInfos* AvailableRights() override { return nullptr; }
    QString EditorApp() override { return {}; }
    QString EffectiveEditorApp() override { return {}; }
    QString SearchApp() override { return {}; }
    QString EffectiveSearchApp() override { return {}; }

private:
    QString fName;
};

} // namespace

TRef<IDataClass> TableDataClass(const QString& ATableName) {
    return MakeRef<TTableClass>(ATableName).get();
}

bool StorageHasTable(ITransaction* ATransaction, IStorage* AStorage, const QString& ATableName) {
    const TRef<IDataClass> table = TableDataClass(ATableName);
    const TRef<ISchema> schema = ATransaction->Schema(AStorage, table.get());
    schema->Read();
    const TRef<ISchemaReader> found(dynamic_cast<ISchemaReader*>(schema.get()));
    return found && found->Tables()->Count() > 0;
}

QStringList TStorageService::TableColumns(ITransaction* ATransaction, IStorage* AStorage, const QString& ATableName) {
    return StorageTableColumns(ATransaction, AStorage, ATableName);
}

bool TStorageService::HasTable(IStorage* AStorage, const QString& ATableName) {
    return StorageHasTable(Session()->AcquireTransaction().get(), AStorage, ATableName);
}

QStringList StorageTableColumns(ITransaction* ATransaction, IStorage* AStorage, const QString& ATableName) {
    const TRef<IDataClass> table = TableDataClass(ATableName);
    const TRef<ISchema> schema = ATransaction->Schema(AStorage, table.get());
    schema->Read();
    const TRef<ISchemaReader> found(dynamic_cast<ISchemaReader*>(schema.get()));
    QStringList columns;
    if (!found || found->Tables()->Count() == 0) return columns;
    const TRef<ISchemaFieldsReader> fields = found->Tables()->ByIndex(0)->Fields();
    for (int32_t i = 0, n = fields ? fields->Count() : 0; i < n; ++i)
        columns.append(fields->ByIndex(i)->Name().toUpper());
    return columns;
}

QString TStorageService::DefinitionFile(const QString& AFileName) {
    return Environment().fAppDir + AFileName;
}

TRef<ISchema> TStorageService::EmptySchema(IStorage* AStorage) {
    return Session()->AcquireTransaction()->Schema(AStorage, nullptr);
}

TRef<ISchemaTable> TStorageService::Schema_AddTable(ISchema* ASchema, const QString& ATableName,
                                                    const QString& AFilePath, TSchemaKinds AKinds) {
    TRef<ISchemaTable> table = AddTable(ASchema, ATableName, AKinds);
    TClassDefinition definition;
    try {
        if (AFilePath.endsWith(QLatin1String(".def")))
            definition.LoadFromFile(AFilePath);
        else if (AFilePath.endsWith(QLatin1String(".fields")))
            definition.GetFields()->LoadFromFile(AFilePath);
        definition.GetFields()->Verify();
    } catch (const Exception& e) {
        throw EServerError(SServiceClass, QStringLiteral("Schema_AddTable"), 0, esError,
                           Format("The definition file \"%s\" of table %s cannot be used: %s", AFilePath,
                                  ATableName, e.Message()));
    }
    if (Has(AKinds, sdkTable))
        for (TClassField* field : *definition.GetFields()) {
            // Fields joined from other tables have no column here.
            const QString& source = field->Source();
            if (!source.isEmpty() && source.compare(ATableName, Qt::CaseInsensitive) != 0) continue;
            table->AddField(field->GetName(), field->DataType(), field->GetSize(), field->GetScale(),
                            field->IsMust(), field->GetDefaultValue());
        }
    if (Has(AKinds, sdkIndices))
        for (TClassIndex* index : *definition.GetIndices()) {
            const QStringList& fields = index->GetFields();
            table->AddIndex(index->GetName(), index->GetUnique(),
                            TStringDynArray(fields.begin(), fields.end()));
        }
    return table;
}

void TStorageService::InternalGranteeSchema(ISchema* ASchema, IStorage* AStorage, TSchemaKinds AKinds) {
    const TRef<TTableClass> granteeClass = MakeRef<TTableClass>(SGrantee);
    const TRef<ISchema> existing = Session()->AcquireTransaction()->Schema(AStorage, granteeClass.get());
    existing->Read();
    const TRef<ISchemaReader> found = TRef<ISchemaReader>(dynamic_cast<ISchemaReader*>(existing.get()));
    if (found && found->Tables()->Count() > 0 && Has(AKinds, sdkTable)) return;

    const TRef<ISchemaTable> grantee =
        Schema_AddTable(ASchema, SGrantee, DefinitionFile(QStringLiteral("$grantee.def")), AKinds);
    AddColumns(grantee.get(), AKinds, {{"PWD", dtVarString, 65, false}});
    AddPrimaryKey(grantee.get(), AKinds, QStringLiteral("PK_GRANTEE"), SGrantee, SID);
    AddUniqueKey(grantee.get(), AKinds, QStringLiteral("UK_GRANTEE_NAME"), SGrantee, SName);

    const QString relationName = QStringLiteral("SYS$GRANTEE_RELATION");
    const TRef<ISchemaTable> relation = AddTable(ASchema, relationName, AKinds);
    AddColumns(relation.get(), AKinds,
               {{"GRANTEE", dtFixString, 32, true}, {"GRANTEE_PARENT", dtFixString, 32, true}});
    AddPrimaryKey(relation.get(), AKinds, QStringLiteral("PK_GRANTEE_RELATION"), relationName,
                  QStringLiteral("GRANTEE,GRANTEE_PARENT"));
    AddForeignKey(relation.get(), AKinds, QStringLiteral("FK_GRANTEE_RELATION"), relationName,
                  QStringLiteral("GRANTEE"), SGrantee, SID, scrDeleteCascade);
    AddForeignKey(relation.get(), AKinds, QStringLiteral("FK_GRANTEE_RELATION_PARENT"), relationName,
                  QStringLiteral("GRANTEE_PARENT"), SGrantee, SID, scrDeleteCascade);

    const QString rightsName = QStringLiteral("SYS$GRANTEE_RIGHTS");
    const TRef<ISchemaTable> rights = AddTable(ASchema, rightsName, AKinds);
    AddColumns(rights.get(), AKinds, {{"GRANTEE", dtFixString, 32, true}, {"ID", dtFixString, 32, true}});
    AddPrimaryKey(rights.get(), AKinds, QStringLiteral("PK_GRANTEE_RIGHTS"), rightsName,
                  QStringLiteral("GRANTEE,ID"));
    AddForeignKey(rights.get(), AKinds, QStringLiteral("FK_GRANTEE_RIGHTS_TO_GRANTEE"), rightsName,
                  QStringLiteral("GRANTEE"), SGrantee, SID, scrDeleteCascade);

    const QString aclName = QStringLiteral("SYS$ACL");
    const TRef<ISchemaTable> acl = AddTable(ASchema, aclName, AKinds);
    AddColumns(acl.get(), AKinds, {{"ID", dtFixString, 32, true}, {"ACL", dtVarString, 1024, true}});
    AddPrimaryKey(acl.get(), AKinds, QStringLiteral("PK_ACL"), aclName, SID);
}

void TStorageService::InternalDocumentSchema(ISchema* ASchema, IStorage*, const QString& ABaseTable,
                                             TSchemaKinds AKinds) {
    const QString versions = ABaseTable + QStringLiteral("$V");
    const TRef<ISchemaTable> v = AddTable(ASchema, versions, AKinds);
    AddColumns(v.get(), AKinds,
               {{"ID", dtFixString, 32, true},
                {"VER", dtFixString, 32, true},
                {"MAJOR", dtInteger, 0, true},
                {"MINOR", dtInteger, 0, true},
                {"CMNT", dtVarString, 255, false},
                {"VERC", dtFixString, 32, true},
                {"VERCD", dtDateTime, 0, true},
                {"VERD", dtDateTime, 0, false}});
    const QString vStem = Stem(versions);
    AddPrimaryKey(v.get(), AKinds, QStringLiteral("PK_") + vStem, versions, QStringLiteral("VER"));
    AddForeignKey(v.get(), AKinds, QStringLiteral("FK_") + vStem, versions, SID, ABaseTable, SID,
                  scrDeleteCascade);

    const QString files = ABaseTable + QStringLiteral("$F");
    const TRef<ISchemaTable> f = AddTable(ASchema, files, AKinds);
    AddColumns(f.get(), AKinds,
               {{"ID", dtFixString, 32, true},
                {"VER", dtFixString, 32, true},
                {"LINKC", dtVarString, 20, false},
                {"LINKD", dtFixString, 32, false},
                {"NAME", dtVarString, TDocumentService::FileNameSize, false},
                {"BUILD", dtInteger, 0, true},
                {"ARCHID", dtVarString, 16, false},
                {"FSIZE", dtLargeint, 0, false},
                {"FHASH", dtVarString, 64, false},
                {"SHASH", dtVarString, 64, false},
                {"FLAG", dtInteger, 0, true, TVariant(0)},
                {"SDAT", dtDateTime, 0, false},
                {"LWT", dtDateTime, 0, false}});
    const QString fStem = Stem(files);
    AddPrimaryKey(f.get(), AKinds, QStringLiteral("PK_") + fStem, files, QStringLiteral("ID,VER"));
    AddForeignKey(f.get(), AKinds, QStringLiteral("FK_") + fStem, files, QStringLiteral("VER"), versions,
                  QStringLiteral("VER"), scrDeleteCascade);
    if (Has(AKinds, sdkIndices)) {
        f->AddIndex(QStringLiteral("IX_") + fStem + QStringLiteral("_VER"), false, {QStringLiteral("VER")});
        f->AddIndex(QStringLiteral("IX_") + fStem + QStringLiteral("_LINKD"), false,
                    {QStringLiteral("LINKD")});
    }
}

void TStorageService::InternalAccessSchema(ISchema* ASchema, IStorage*, const QString& ABaseTable,
                                           TSchemaKinds AKinds) {
    const QString access = ABaseTable + QStringLiteral("$A");
    const TRef<ISchemaTable> a = AddTable(ASchema, access, AKinds);
    AddColumns(a.get(), AKinds,
               {{"ID", dtFixString, 32, true},
                {"ACSUSR", dtFixString, 32, true},
                {"ACSDAT", dtDateTime, 0, false},
                {"ACSSTAT", dtInteger, 0, true, TVariant(0)}});
    const QString stem = Stem(access);
    AddPrimaryKey(a.get(), AKinds, QStringLiteral("PK_") + stem, access, QStringLiteral("ID,ACSUSR"));
    AddForeignKey(a.get(), AKinds, QStringLiteral("FK_") + stem, access, SID, ABaseTable, SID,
                  scrDeleteCascade);
    AddForeignKey(a.get(), AKinds, QStringLiteral("FK_") + stem + QStringLiteral("_USR"), access,
                  QStringLiteral("ACSUSR"), SGrantee, SID, scrDeleteNoAction);
}

TRef<ISchema> TStorageService::GranteeSchema(IStorage* AStorage) {
    TRef<ISchema> schema = EmptySchema(AStorage);
    InternalGranteeSchema(schema.get(), AStorage, AllSchemaKinds);
    return schema;
}

TRef<ISchema> TStorageService::DocumentSchema(IStorage* AStorage, const QString& ABaseClass) {
    TRef<ISchema> schema = EmptySchema(AStorage);
    InternalDocumentSchema(schema.get(), AStorage, ABaseClass, AllSchemaKinds);
    return schema;
}

TRef<ISchema> TStorageService::AccessSchema(IStorage* AStorage, const QString& ABaseClass) {
    TRef<ISchema> schema = EmptySchema(AStorage);
    InternalAccessSchema(schema.get(), AStorage, ABaseClass, AllSchemaKinds);
    return schema;
}

TRef<ISchema> TStorageService::SystemSchema(IStorage* AStorage, TSchemaKinds AKind) {
    TRef<ISchema> schema = EmptySchema(AStorage);
    ISchema* s = schema.get();
    const TSchemaKinds k = AKind;
    // A table with only an identifier key, its columns from a file, the builder's ID column after
    // them when asked.
    const auto fileTable = [&](const char* ATable, const char* AFile, bool AAddID) {
        const QString name = QLatin1String(ATable);
        TRef<ISchemaTable> table = Schema_AddTable(s, name, DefinitionFile(QLatin1String(AFile)), k);
        if (AAddID) AddIDColumn(table.get(), k);
        AddPrimaryKey(table.get(), k, QStringLiteral("PK_") + name.mid(4), name, SID);
        return table;
    };

    const QString metaName = QStringLiteral("SYS$META");
    const TRef<ISchemaTable> meta = AddTable(s, metaName, k);
    AddColumns(meta.get(), k, {{"NAME", dtVarString, 50, true}, {"VAL", dtVarString, 255, true}});
    AddPrimaryKey(meta.get(), k, QStringLiteral("PK_META"), metaName, SName);

    InternalGranteeSchema(s, AStorage, k);

    fileTable("SYS$STORAGE", "storages.fields", false);

    const TRef<ISchemaTable> data = fileTable("SYS$DATA", "$data.def", false);
    for (const char* column : {"CUSR", "MUSR", "OUSR"})
        AddForeignKey(data.get(), k, QStringLiteral("FK_DATA_") + QLatin1String(column), SData,
                      QLatin1String(column), SGrantee, SID, scrDeleteNoAction);

    InternalDocumentSchema(s, AStorage, SData, k);
    InternalAccessSchema(s, AStorage, SData, k);

    const QString binariesName = QStringLiteral("SYS$BINARIES");
    const TRef<ISchemaTable> binaries = AddTable(s, binariesName, k);
    AddColumns(binaries.get(), k,
               {{"ID", dtFixString, 32, true}, {"TYP", dtInteger, 0, true}, {"BIN", dtMemo, 0, false}});
    AddPrimaryKey(binaries.get(), k, QStringLiteral("PK_BINARIES"), binariesName, QStringLiteral("ID,TYP"));
    AddForeignKey(binaries.get(), k, QStringLiteral("FK_BINARIES"), binariesName, SID, SData, SID,
                  scrDeleteCascade);

    const QString noteName = QStringLiteral("SYS$NOTE");
    const TRef<ISchemaTable> note =
        Schema_AddTable(s, noteName, DefinitionFile(QStringLiteral("$note.def")), k);
    AddPrimaryKey(note.get(), k, QStringLiteral("PK_NOTE"), noteName, QStringLiteral("ID,DAT"));

    const TRef<ISchemaTable> dataClass =
        Schema_AddTable(s, SClass, DefinitionFile(QStringLiteral("$class.def")), k);
    AddIDColumn(dataClass.get(), k);
    AddPrimaryKey(dataClass.get(), k, QStringLiteral("PK_CLASS"), SClass, SID);
    AddForeignKey(dataClass.get(), k, QStringLiteral("FK_CLASS"), SClass, SID, SData, SID, scrDeleteCascade);
    AddForeignKey(dataClass.get(), k, QStringLiteral("FK_CLASS_BASE"), SClass, QStringLiteral("BASE"), SClass,
                  SName, scrDeleteNoAction);
    AddUniqueKey(dataClass.get(), k, QStringLiteral("UK_CLASS_NAME"), SClass, SName);

    const QString dependencyName = QStringLiteral("SYS$DEPENDENCY");
    const TRef<ISchemaTable> dependency =
        Schema_AddTable(s, dependencyName, DefinitionFile(QStringLiteral("dependencys.fields")), k);
    AddPrimaryKey(dependency.get(), k, QStringLiteral("PK_DEPENDENCY"), dependencyName,
                  QStringLiteral("CLASS_NAME, FIELD_NAME"));
    AddForeignKey(dependency.get(), k, QStringLiteral("FK_DEPENDENCY_CLASS"), dependencyName,
                  QStringLiteral("CLASS_NAME"), SClass, SName, scrDeleteCascade);
    AddForeignKey(dependency.get(), k, QStringLiteral("FK_DEPENDENCY_REF_CLASS"), dependencyName,
                  QStringLiteral("REF_CLASS_NAME"), SClass, SName, scrDeleteNoAction);

    const QString classStorageName = QStringLiteral("SYS$CLASS_STORAGE");
    const TRef<ISchemaTable> classStorage = AddTable(s, classStorageName, k);
    AddColumns(classStorage.get(), k,
               {{"CLS", dtFixString, 32, true},
                {"STORAGE", dtFixString, 32, true},
                {"ACTV", dtFixString, 1, true, TVariant(QStringLiteral("T"))},
                {"STATE", dtFixString, 1, false},
                {"VERIFY", dtVarString, 512, false}});
    AddPrimaryKey(classStorage.get(), k, QStringLiteral("PK_CLASS_STORAGE"), classStorageName,
                  QStringLiteral("CLS, STORAGE"));
    AddForeignKey(classStorage.get(), k, QStringLiteral("FK_CLASS_STORAGE_CLASS"), classStorageName,
                  QStringLiteral("CLS"), SClass, SID, scrDeleteCascade);
    AddForeignKey(classStorage.get(), k, QStringLiteral("FK_CLASS_STORAGE_STORAGE"), classStorageName,
                  QStringLiteral("STORAGE"), SStorage, SID, scrDeleteNoAction);

    const TRef<ISchemaTable> generator = fileTable("SYS$GENERATOR", "generators.fields", false);
    AddUniqueKey(generator.get(), k, QStringLiteral("UK_GENERATOR_NAME"), QStringLiteral("SYS$GENERATOR"),
                 SName);

    fileTable("SYS$LOCAL", "$local.def", false);
    fileTable("SYS$VIEWER", "$viewer.def", true);

    const TRef<ISchemaTable> app = fileTable("SYS$APP", "$app.def", true);
    AddUniqueKey(app.get(), k, QStringLiteral("UK_APP_NAME"), SApp, SName);
    AddForeignKey(app.get(), k, QStringLiteral("FK_APP"), SApp, SID, SData, SID, scrDeleteCascade);
    AddForeignKey(app.get(), k, QStringLiteral("FK_APP_BASE"), SApp, QStringLiteral("BASE"), SApp, SName,
                  scrDeleteNoAction);
    AddForeignKey(app.get(), k, QStringLiteral("FK_APP_PARENT"), SApp, QStringLiteral("PARENT"), SApp, SID,
                  scrDeleteNoAction);

    const TRef<ISchemaTable> icon = fileTable("SYS$ICON", "$icon.def", false);
    AddUniqueKey(icon.get(), k, QStringLiteral("UK_ICON_NAME"), QStringLiteral("SYS$ICON"), SName);

    fileTable("SYS$CERT", "$cert.def", true);
    fileTable("SYS$OCR", "$ocr.def", true);
    fileTable("SYS$SCHEDULER", "$scheduler.def", true);
    fileTable("SYS$NOTF", "$notf.def", true);
    InternalLaterSystemSchema(s, k, nullptr);
    return schema;
}

QStringList LaterSystemTables() {
    return {QStringLiteral("SYS$SEARCH"), QStringLiteral("SYS$NEWFILE"), QStringLiteral("SYS$LINKDEST"),
            QStringLiteral("SYS$VERSION")};
}

void TStorageService::InternalLaterSystemSchema(ISchema* ASchema, TSchemaKinds AKinds,
                                                const QStringList* AOnly) {
    const auto wanted = [&](const QString& ATable) {
        return !AOnly || AOnly->contains(ATable, Qt::CaseInsensitive);
    };
    // A table of a class on SYS$DATA: its rows go with their record.
    const auto recordTable = [&](const QString& AName, const char* AFile) {
        if (!wanted(AName)) return;
        const TRef<ISchemaTable> table =
            Schema_AddTable(ASchema, AName, DefinitionFile(QLatin1String(AFile)), AKinds);
        AddIDColumn(table.get(), AKinds);
        AddPrimaryKey(table.get(), AKinds, QStringLiteral("PK_") + AName.mid(4), AName, SID);
        AddForeignKey(table.get(), AKinds, QStringLiteral("FK_") + AName.mid(4), AName, SID, SData, SID,
                      scrDeleteCascade);
    };
    recordTable(QStringLiteral("SYS$SEARCH"), "$search.def");
    recordTable(QStringLiteral("SYS$NEWFILE"), "$newfile.def");

    const QString linkName = QStringLiteral("SYS$LINKDEST");
    if (wanted(linkName)) {
        const TRef<ISchemaTable> link =
            Schema_AddTable(ASchema, linkName, DefinitionFile(QStringLiteral("$linkdest.def")), AKinds);
        AddIDColumn(link.get(), AKinds);
        AddPrimaryKey(link.get(), AKinds, QStringLiteral("PK_LINKDEST"), linkName, SID);
    }
    // One row per version, as the version table of a document hierarchy has them.
    const QString versionName = QStringLiteral("SYS$VERSION");
    if (wanted(versionName)) {
        const TRef<ISchemaTable> version =
            Schema_AddTable(ASchema, versionName, DefinitionFile(QStringLiteral("$version.def")), AKinds);
        AddPrimaryKey(version.get(), AKinds, QStringLiteral("PK_VERSION"), versionName,
                      QStringLiteral("VER"));
    }
}

TRef<ISchema> TStorageService::LaterSystemSchema(IStorage* AStorage, const QStringList& ATables) {
    TRef<ISchema> schema = EmptySchema(AStorage);
    InternalLaterSystemSchema(schema.get(), AllSchemaKinds, &ATables);
    return schema;
}

#include "moc_Server.StorageService.Schema.cpp"
