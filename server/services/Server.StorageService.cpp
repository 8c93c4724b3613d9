// The storage service: the server's list of storages as SYS$STORAGE keeps it, and the attachments
// of data classes to storages in SYS$CLASS_STORAGE with the classes' schemas there.
#include "server/services/Server.StorageService.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Data.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.Security.h"
#include "Common/Common.Stream.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.GranteeService.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Storage.DataDriver.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {

const QString SServiceClass = QStringLiteral("TStorageService");
const QString SStorageTable = QStringLiteral("SYS$STORAGE");
const QString SClassStorage = QStringLiteral("SYS$CLASS_STORAGE");
const QString SGranteeTable = QStringLiteral("SYS$GRANTEE");
const QString SRelationTable = QStringLiteral("SYS$GRANTEE_RELATION");
const QString SAll = QStringLiteral("*");
constexpr int32_t MaxVerifyLength = 512;

void Append(TStringDynArray* AMessages, const QString& AText) {
    if (AMessages) AMessages->push_back(AText);
}

// Runs the step; an error it raises becomes a message and the caller goes on. False when it raised.
template <class F> bool Caught(TStringDynArray* AMessages, F&& AStep) {
    try {
        AStep();
        return true;
    } catch (const Exception& e) {
        Append(AMessages, e.Message());
        return false;
    }
}

QString Flag(bool AValue) {
    return QString(AValue ? u'T' : u'F');
}

QString Text(IData* AData, int32_t ARow, const QString& AField) {
    const TVariant value = AData->GetValueByName(ARow, AField);
    return value.IsNull() || value.IsEmpty() ? QString() : V2Str(value).trimmed();
}

bool IsArchive(IStorage* AStorage) {
    return AStorage->GetType() == TStorageType(u'A');
}

// The class's list an attachment of that storage belongs to.
TRef<IStorages> ClassList(IDataClass* ADataClass, IStorage* AStorage) {
    return IsArchive(AStorage) ? ADataClass->GetArchiveStorages() : ADataClass->GetWorkingStorages();
}

TRef<IDataClass> RootOf(IDataClass* ADataClass) {
    const TRef<IDataClass> root = ADataClass->GetRootClass();
    return root ? root : TRef<IDataClass>(ADataClass);
}

bool BaseIsDocumentClass(IDataClass* ADataClass) {
    for (TRef<IDataClass> base = ADataClass->GetBaseClass(); base; base = base->GetBaseClass())
        if (base->IsDocumentClass()) return true;
    return false;
}

// The rebuild names only what the class defines: anything else would reach the DDL as it came.
void CheckRebuildNames(IDataClass* ADataClass, const TStringDynArray& AFields,
                       const TStringDynArray& AIndices) {
    TClassDefinition* definition = ADataClass->GetDefinition();
    for (const QString& field : AFields)
        if (field.compare(SID, Qt::CaseInsensitive) == 0 || !definition ||
            !definition->GetFields()->ByName(field))
            RaiseServiceError(
                SServiceClass, "DataClassSchemaRebuild",
                Format("Field %s is not a field of data class %s", field, ADataClass->GetName()));
    for (const QString& index : AIndices)
        if (!definition || !definition->GetIndices()->GetByName(index))
            RaiseServiceError(
                SServiceClass, "DataClassSchemaRebuild",
                Format("Index %s is not an index of data class %s", index, ADataClass->GetName()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Storage rows

bool TStorageService::MayManageStorages() {
    IServerSession* session = Session();
    if (!session->GetEnableSecurity()) return true;
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    const TRef<IDataClass> grantees =
        classes ? classes->GetByID(QString::fromUtf16(SGranteeClassID)) : nullptr;
    if (!grantees) return session->Grantee()->IsAdministrator();
    return session->CheckRightSilent(nullptr, grantees.get(), QString::fromUtf16(SClassObjectID),
                                     QLatin1String(RightManageStorages), true);
}

TRef<IData> TStorageService::WithoutPasswords(TRef<IData> AData) {
    if (!AData || MayManageStorages()) return AData;
    for (const QString& column : {QStringLiteral("DSPWD"), QStringLiteral("FSPWD")}) {
        if (!AData->GetFields().contains(column, Qt::CaseInsensitive)) continue;
        for (int32_t r = 0; r < AData->GetRecordsCount(); ++r)
            AData->SetValueByName(r, column, TVariant(QString()));
    }
    return AData;
}

TRef<IData> TStorageService::StoragesRead() {
    const TRef<IQuery> query = Session()->AcquireTransaction()->Query({Server()->GetSystemStorage()},
                                                                      SStorageTable, QString(), false);
    return WithoutPasswords(IDataArrayHelper::First(query->Select(TStringDynArray{SAll})));
}

TRef<IData> TStorageService::StoragesRead(const QString& ADataClassID) {
    const TRef<IQuery> query = Session()->AcquireTransaction()->Query({Server()->GetSystemStorage()},
                                                                      SStorageTable, QString(), false);
    query->Join(SClassStorage, QString(), QLatin1String(SQueryInnerJoin))
        ->On(SStorageTable + QStringLiteral(".ID"), SClassStorage + QStringLiteral(".STORAGE"));
    if (!ADataClassID.isEmpty()) query->Where(SClassStorage + QStringLiteral(".CLS"), coEqual, ADataClassID);
    return WithoutPasswords(IDataArrayHelper::First(query->Select(TStringDynArray{SAll})));
}

TRef<IData> TStorageService::DataClassStoragesRead() {
    return StoragesRead(QString());
}

std::vector<TParameterRec> TStorageService::StorageValues(const TStorageRow& ARow) {
    return {{QStringLiteral("TYP"), ARow.Type.ToString()},
            {QStringLiteral("NAME"), ARow.Name},
            {QStringLiteral("LABEL"), ARow.Label},
            {QStringLiteral("DESCRIPTION"), ARow.Description},
            {QStringLiteral("REPLG"), Flag(ARow.ReplicateGrantees)},
            {QStringLiteral("READONLY"), Flag(ARow.Readonly)},
            {QStringLiteral("OPT"), ARow.Options},
            {QStringLiteral("DSNAME"), ARow.DSName},
            {QStringLiteral("DSHOST"), ARow.DSHost},
            {QStringLiteral("DSUSER"), ARow.DSUser},
            {QStringLiteral("DSPWD"), ARow.DSPassword},
            {QStringLiteral("DSCHARSET"), ARow.DSCharset},
            {QStringLiteral("DSUTC"), Flag(ARow.DSUTC)},
            {QStringLiteral("DSDRIVER"), ARow.DSDriver},
            {QStringLiteral("DSLICENSE_COUNT"), TVariant(ARow.DSLicenseCount)},
            {QStringLiteral("FSNAME"), ARow.FSName},
            {QStringLiteral("FSHOST"), ARow.FSHost},
            {QStringLiteral("FSUSER"), ARow.FSUser},
            {QStringLiteral("FSPWD"), ARow.FSPassword},
            {QStringLiteral("FSDRIVER"), ARow.FSDriver},
            {QStringLiteral("FSLICENSE_COUNT"), TVariant(ARow.FSLicenseCount)}};
}

void TStorageService::ReplicateGrantees(IStorage* AStorage) {
    GranteeSchema(AStorage)->Write();
    SyncStorageGrantees(AStorage);
}

void TStorageService::StorageAdd(const TStorageRow& ARow) {
    std::vector<TParameterRec> values = StorageValues(ARow);
    values.insert(values.begin(), {SID, ARow.ID});
    Session()
        ->AcquireTransaction()
        ->Query({Server()->GetSystemStorage()}, SStorageTable, QString(), false)
        ->Insert(values);
    const TRef<IServerStorages> storages = Server()->GetStorages();
    // The add is the new storage's attach with creation: its database is made when it is not there
    // yet. Every other storage only attaches, as at every later reload.
    if (auto* own = dynamic_cast<TStorages*>(storages.get()))
        own->Init([&](const QString& AName) { return AName == ARow.DSName; });
    else
        storages->Init();
    if (!ARow.ReplicateGrantees) return;
    if (const TRef<IStorage> added = storages->GetByID(ARow.ID)) ReplicateGrantees(added.get());
}

void TStorageService::StorageEdit(const TStorageRow& ARow) {
    const TRef<IServerStorages> storages = Server()->GetStorages();
    const TRef<IStorage> storage = storages->GetByID(ARow.ID);
    if (!storage) return;
    Session()
        ->AcquireTransaction()
        ->Query({Server()->GetSystemStorage()}, SStorageTable, QString(), false)
        ->Where(SID, coEqual, ARow.ID)
        ->Update(StorageValues(ARow));
    storages->Init();
    if (ARow.ReplicateGrantees) ReplicateGrantees(storage.get());
}

void TStorageService::StorageDelete(const QString& AID) {
    // The row first: while attachments keep it, the storage must stay in the running list too.
    Session()
        ->AcquireTransaction()
        ->Query({Server()->GetSystemStorage()}, SStorageTable, QString(), false)
        ->Where(SID, coEqual, AID)
        ->Delete();
    const TRef<IServerStorages> storages = Server()->GetStorages();
    if (const TRef<IStorage> storage = storages->GetByID(AID)) storages->Delete(storage.get());
}

void TStorageService::SyncStorageGrantees(IStorage* AStorage) {
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TStorageArray source = {Server()->GetSystemStorage()};
    const TStorageArray copy = {TRef<IStorage>(AStorage)};
    static const TStringDynArray granteeColumns = {
        QStringLiteral("ID"),      QStringLiteral("TYP"),         QStringLiteral("NAME"),
        QStringLiteral("LABEL"),   QStringLiteral("DSDN"),        QStringLiteral("PWD"),
        QStringLiteral("ENABLED"), QStringLiteral("DESCRIPTION"), QStringLiteral("OCCUPATION"),
        QStringLiteral("TITLE"),   QStringLiteral("EMAIL"),       QStringLiteral("LOCKPER")};
    static const TStringDynArray relationColumns = {QStringLiteral("GRANTEE"),
                                                    QStringLiteral("GRANTEE_PARENT")};
    const auto rows = [&](const TStorageArray& AStorages, const QString& ATable,
                          const TStringDynArray& AColumns) {
        return IDataArrayHelper::First(
            transaction->Query(AStorages, ATable, QString(), false)->Select(AColumns));
    };
    // Copies each source row that no copy row matches on the key columns.
    const auto copyMissing = [&](const QString& ATable, const TStringDynArray& AColumns, size_t AKeyCount) {
        const TRef<IData> from = rows(source, ATable, AColumns);
        const TRef<IData> present = rows(copy, ATable, AColumns);
        for (int32_t r = 0; from && r < from->GetRecordsCount(); ++r) {
            bool found = false;
            for (int32_t c = 0; !found && present && c < present->GetRecordsCount(); ++c) {
                found = true;
                for (size_t k = 0; found && k < AKeyCount; ++k)
                    found = Text(from.get(), r, AColumns[k]) == Text(present.get(), c, AColumns[k]);
            }
            if (found) continue;
            std::vector<TParameterRec> values;
            for (const QString& column : AColumns)
                values.push_back({column, from->GetValueByName(r, column)});
            transaction->Query(copy, ATable, QString(), false)->Insert(values);
        }
    };
    InTransaction(transaction.get(), [&] {
        copyMissing(SGranteeTable, granteeColumns, 1);
        copyMissing(SRelationTable, relationColumns, 2);
    });
}

bool TStorageService::StorageTestFileStorageConnection(const QString& AStorageID) {
    const TRef<IStorage> storage = Server()->GetStorages()->GetByID(AStorageID);
    if (!storage) return false;
    const TRef<IFileStorage> files = storage->GetFileStorage();
    auto* pool = dynamic_cast<IServerFileStorage*>(files.get());
    return pool && pool->Loaded();
}

bool TStorageService::StorageTestDataStorageConnection(const QString& AStorageID) {
    const TRef<IStorage> storage = Server()->GetStorages()->GetByID(AStorageID);
    if (!storage) return false;
    const TRef<IDataStorage> data = storage->GetDataStorage();
    auto* pool = dynamic_cast<IServerDataStorage*>(data.get());
    if (!pool) return false;
    const TRef<IDataDriverTransaction> transaction = pool->AcquireTransaction(nullptr);
    if (!transaction) return false;
    {
        const TScopeGuard rollback([&] { transaction->Rollback(); });
        transaction->Start();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Attachments and schemas

TRef<ISchema> TStorageService::ClassSchema(IDataClass* ADataClass, IStorage* AStorage) {
    return Session()->AcquireTransaction()->Schema(AStorage, ADataClass);
}

bool TStorageService::SchemaSupported(IStorage* AStorage) {
    const TRef<ISchema> probe = Session()->AcquireTransaction()->Schema(AStorage, nullptr);
    probe->Read();
    return probe->IsSupported();
}

void TStorageService::UpdateAttachment(IDataClass* ADataClass, IStorage* AStorage,
                                       const std::vector<TParameterRec>& AValues) {
    Session()
        ->AcquireTransaction()
        ->Query({Server()->GetSystemStorage()}, SClassStorage, QString(), false)
        ->Where(QStringLiteral("CLS"), coEqual, ADataClass->GetID())
        ->And(QStringLiteral("STORAGE"), coEqual, AStorage->GetID())
        ->Update(AValues);
}

void TStorageService::WriteVerification(IDataClass* ADataClass, IStorage* AStorage,
                                        ISchemaVerifies* AVerifies, TStringDynArray* AMessages,
                                        bool ARaised) {
    // A verification that could not run proves nothing about the storage: it counts as invalid.
    const QChar state = ARaised                      ? u'I'
                        : AVerifies->IsValid()       ? u'V'
                        : AVerifies->IsOperational() ? u'O'
                                                     : u'I';
    UpdateAttachment(ADataClass, AStorage,
                     {{QStringLiteral("STATE"), QString(state)},
                      {QStringLiteral("VERIFY"), AVerifies->Description().left(MaxVerifyLength)}});
    for (int32_t i = 0; i < AVerifies->Count(); ++i) {
        const QString description = AVerifies->ByIndex(i)->Description();
        if (!description.isEmpty()) Append(AMessages, description);
    }
}

TRef<ISchemaVerifies> TStorageService::DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage,
                                                              TStringDynArray* AMessages) {
    TRef<ISchemaVerifies> result;
    bool raised = false;
    try {
        result = ClassSchema(ADataClass, AStorage)->Verify();
    } catch (const Exception& e) {
        raised = true;
        result = MakeRef<TSchemaVerifies>(Session(), AStorage, ADataClass);
        result->Add(ADataClass->GetName(), mdvNone, e.Message(), nullptr);
    }
    if (!result) return nullptr;
    WriteVerification(ADataClass, AStorage, result.get(), AMessages, raised);
    return result;
}

TRef<ISchemaVerifies> TStorageService::DataClassStorageVerify(IDataClass* ADataClass, IStorage* AStorage) {
    return DataClassStorageVerify(ADataClass, AStorage, nullptr);
}

TRef<ISchemaVerifies> TStorageService::DataClassStorageAttach(IDataClass* ADataClass, IStorage* AStorage,
                                                              bool ACreateSchema, bool AActive,
                                                              TStringDynArray* AMessages) {
    Session()
        ->AcquireTransaction()
        ->Query({Server()->GetSystemStorage()}, SClassStorage, QString(), false)
        ->Insert(std::vector<TParameterRec>{{QStringLiteral("CLS"), ADataClass->GetID()},
                                            {QStringLiteral("STORAGE"), AStorage->GetID()},
                                            {QStringLiteral("ACTV"), Flag(AActive)},
                                            {QStringLiteral("STATE"), QStringLiteral("-")},
                                            {QStringLiteral("VERIFY"), QString()}});
    // An inactive attachment serves no records until it is switched on.
    if (AActive) ClassList(ADataClass, AStorage)->Append(AStorage);
    if (!ACreateSchema) return nullptr;

    const bool supported = SchemaSupported(AStorage);
    TRef<ISchema> schema;
    TStringDynArray createErrors;
    const bool created = Caught(&createErrors, [&] {
        schema = ClassSchema(ADataClass, AStorage);
        if (!supported) {
            // Nothing was created, so the attachment stays unverified.
            Append(AMessages, Format("Storage %s does not support schema creation.", AStorage->GetName()));
            return;
        }
        schema->Schema_Create(AllSchemaKinds);
        schema->Write();
        UpdateAttachment(
            ADataClass, AStorage,
            {{QStringLiteral("STATE"), QStringLiteral("V")}, {QStringLiteral("VERIFY"), QString()}});
    });
    if (!created) {
        // The caller asked for a class it can keep records in; an attachment without its tables
        // would only fail later, at the first record. It goes again, and the caller learns why.
        Caught(nullptr, [&] { DataClassStorageDetach(ADataClass, AStorage, false, nullptr); });
        throw EServerError(Format("The tables of %s could not be created in storage %s: %s",
                                  ADataClass->GetName(), AStorage->GetName(),
                                  QStringList(createErrors.begin(), createErrors.end()).join(u"; ")));
    }
    TRef<ISchemaVerifies> result;
    Caught(AMessages, [&] { result = schema->Verify(); });
    if (result) WriteVerification(ADataClass, AStorage, result.get(), AMessages, false);
    DataClassDocumentSchema(ADataClass, AStorage, AMessages);
    DataClassAccessSchema(ADataClass, AStorage);
    return result;
}

bool TStorageService::DataClassStorageDetach(IDataClass* ADataClass, IStorage* AStorage, bool ADleteSchema,
                                             TStringDynArray* AMessages) {
    bool result = true;
    if (ADleteSchema)
        result = Caught(AMessages, [&] {
            if (!SchemaSupported(AStorage)) {
                Append(AMessages,
                       Format("Storage %s does not support schema deletition.", AStorage->GetName()));
                return;
            }
            const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
            schema->Delete();
            schema->Write();
        });
    Session()
        ->AcquireTransaction()
        ->Query({Server()->GetSystemStorage()}, SClassStorage, QString(), false)
        ->Where(QStringLiteral("CLS"), coEqual, ADataClass->GetID())
        ->And(QStringLiteral("STORAGE"), coEqual, AStorage->GetID())
        ->Delete();
    ClassList(ADataClass, AStorage)->Delete(AStorage);
    return result;
}

TRef<ISchemaVerifies> TStorageService::DataClassStorageCreate(IDataClass* ADataClass, IStorage* AStorage,
                                                              TSchemaKinds ACreateKinds,
                                                              TStringDynArray* AMessages) {
    Caught(AMessages, [&] {
        if (!SchemaSupported(AStorage)) {
            Append(AMessages, Format("Storage %s does not support schema creation.", AStorage->GetName()));
            return;
        }
        const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
        schema->Schema_Create(ACreateKinds);
        schema->Write();
    });
    return DataClassStorageVerify(ADataClass, AStorage, AMessages);
}

QString TStorageService::DataClassStorageCreateDDL(IDataClass* ADataClass, IStorage* AStorage,
                                                   TSchemaKinds ACreateKinds) {
    const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
    schema->Schema_Create(ACreateKinds);
    return schema->DDL();
}

QString TStorageService::DataClassStorageAlterDDL(IDataClass* ADataClass, IStorage* AStorage,
                                                  TSchemaKinds AAlterKinds) {
    const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
    schema->Alter(AAlterKinds);
    return schema->DDL();
}

void TStorageService::DataClassStorageUpdate(IDataClass* ADataClass, IStorage* AStorage, bool AActive) {
    UpdateAttachment(ADataClass, AStorage, {{QStringLiteral("ACTV"), Flag(AActive)}});
    // The switch belongs to this attachment: the storage object is shared by every class.
    const TRef<IStorages> list = ClassList(ADataClass, AStorage);
    const bool listed = bool(list->GetByID(AStorage->GetID()));
    if (AActive && !listed) list->Append(AStorage);
    if (!AActive && listed) list->Delete(list->GetByID(AStorage->GetID()).get());
}

bool TStorageService::HasAttachedStorage(IDataClass* ADataClass, IStorage* AStorage,
                                         TStringDynArray* AMessages) {
    if (ADataClass->GetStorageByName(AStorage->GetName())) return true;
    Append(AMessages, Format("Data class %s does not have a storage %s attached!", ADataClass->GetName(),
                             AStorage->GetName()));
    return false;
}

TRef<ISchemaVerifies> TStorageService::DataClassSchemaAlter(IDataClass* ADataClass, IStorage* AStorage,
                                                            const TStringDynArray& AFields,
                                                            const TStringDynArray& AIndices,
                                                            TStringDynArray* AMessages) {
    if (!HasAttachedStorage(ADataClass, AStorage, AMessages)) return nullptr;
    if (AFields.empty() && AIndices.empty()) return nullptr;
    Caught(AMessages, [&] {
        if (!SchemaSupported(AStorage)) {
            Append(AMessages,
                   Format("Storage %s does not support schema modification.", AStorage->GetName()));
            return;
        }
        const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
        schema->Alter(AFields, AIndices);
        schema->Write();
    });
    return DataClassStorageVerify(ADataClass, AStorage, AMessages);
}

TRef<ISchemaVerifies> TStorageService::DataClassSchemaDrop(IDataClass* ADataClass, IStorage* AStorage,
                                                           const TStringDynArray& AFields,
                                                           const TStringDynArray& AIndices,
                                                           TStringDynArray* AMessages) {
    if (!HasAttachedStorage(ADataClass, AStorage, AMessages)) return nullptr;
    if (AFields.empty() && AIndices.empty()) return nullptr;
    Caught(AMessages, [&] {
        if (!SchemaSupported(AStorage)) {
            Append(AMessages, Format("Storage %s does not support schema deletition.", AStorage->GetName()));
            return;
        }
        const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
        schema->Drop(AFields, AIndices);
        schema->Write();
    });
    return DataClassStorageVerify(ADataClass, AStorage, AMessages);
}

QString TStorageService::ExportFolder() {
    const TYREnvironment& environment = Environment();
    const QString documents =
        environment.fMyDocuments.isEmpty() ? environment.fAppDataDir : environment.fMyDocuments;
    return QDir::cleanPath(documents) + QStringLiteral("/DataClassExport/");
}

TRef<ISchemaVerifies> TStorageService::DataClassSchemaRebuild(IDataClass* ADataClass, IStorage* AStorage,
                                                              const TStringDynArray& AFields,
                                                              const TStringDynArray& AIndices,
                                                              TStringDynArray* AMessages) {
    if (!HasAttachedStorage(ADataClass, AStorage, AMessages)) return nullptr;
    CheckRebuildNames(ADataClass, AFields, AIndices);
    const QString table = ADataClass->GetName();
    const QString folder = ExportFolder();
    // Files of an earlier rebuild in the same minute stay: this one takes the next free name.
    const QString stamp = table + QDateTime::currentDateTimeUtc().toString(QStringLiteral("_dd.MM.yy-hh.mm"));
    QString exportName = stamp;
    const auto taken = [&](const QString& AName) {
        const QDir dir(folder);
        return !dir.entryList({AName + QStringLiteral(".xml"), AName + QStringLiteral("-*.xml")}, QDir::Files)
                    .isEmpty();
    };
    for (int counter = 2; taken(exportName); ++counter)
        exportName = stamp + u'_' + QString::number(counter);

    QStringList written;
    if (!AFields.empty()) {
        if (!QDir().mkpath(folder))
            RaiseServiceError(SServiceClass, "DataClassSchemaRebuild",
                              Format("Cannot create the export folder %s", folder));
        TStringDynArray columns = {SID};
        columns.insert(columns.end(), AFields.begin(), AFields.end());
        const TDataArray sets = Session()
                                    ->AcquireTransaction()
                                    ->Query({TRef<IStorage>(AStorage)}, table, QString(), false)
                                    ->Select(columns);
        for (size_t i = 0; i < sets.size(); ++i) {
            const QString path = folder + exportName + (i == 0 ? QString() : u'-' + QString::number(i)) +
                                 QStringLiteral(".xml");
            TBufferedFileStream file(path, fmCreate, 32768);
            sets[i]->SaveToStream(file, dsfJson);
            written.append(path);
        }
    }
    const auto recreate = [&](const TStringDynArray& AAddFields, const TStringDynArray& AAddIndices) {
        const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
        if (!SchemaSupported(AStorage)) {
            Append(AMessages, QStringLiteral("Storage does not support schema re-creation."));
            return;
        }
        schema->Alter(AAddFields, AAddIndices);
        schema->Write();
    };
    if (!AFields.empty() || !AIndices.empty())
        Caught(AMessages, [&] {
            if (!SchemaSupported(AStorage)) {
                Append(AMessages, QStringLiteral("Storage does not support schema re-creation."));
                return;
            }
            const TRef<ISchema> schema = ClassSchema(ADataClass, AStorage);
            schema->Drop(AFields, AIndices);
            schema->Write();
        });
    if (!AFields.empty()) {
        recreate(AFields, {});
        const TRef<ITransaction> transaction = Session()->AcquireTransaction();
        for (const QString& path : written) {
            const TRef<TData> rows(new TData());
            {
                TBufferedFileStream file(path, fmOpenRead | fmShareDenyWrite, 32768);
                rows->LoadFromStream(file, dsfJson);
            }
            for (int32_t r = 0; r < rows->GetRecordsCount(); ++r)
                Caught(AMessages, [&] {
                    std::vector<TParameterRec> values;
                    for (const QString& column : rows->GetFields())
                        if (column.compare(SID, Qt::CaseInsensitive) != 0)
                            values.push_back({column, rows->GetValueByName(r, column)});
                    transaction->Query({TRef<IStorage>(AStorage)}, table, QString(), false)
                        ->Where(SID, coEqual, rows->GetValueByName(r, SID))
                        ->Update(values);
                });
        }
    }
    if (!AIndices.empty()) recreate({}, AIndices);
    return DataClassStorageVerify(ADataClass, AStorage, AMessages);
}

void TStorageService::DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage,
                                              TStringDynArray* AMessages) {
    if (!ADataClass->IsDocumentClass() || BaseIsDocumentClass(ADataClass)) return;
    // The class is its line's topmost document class, after which the document operations name
    // the version and file tables.
    const QString table = ADataClass->GetName();
    CheckIdentifier(table);
    DocumentSchema(AStorage, table)->Write();
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TStorageArray storages = {TRef<IStorage>(AStorage)};
    // A root class of its own need not have the record columns of SYS$DATA: the first version is
    // then the session user's, made now, and every row of the table is the class line's.
    const QStringList columns = TableColumns(transaction.get(), AStorage, table);
    std::vector<TParameterRec> params;
    const bool known = columns.isEmpty();
    QString creator = QStringLiteral("CUSR"), created = QStringLiteral("CDAT");
    if (!known && !columns.contains(creator)) {
        // Typed by a cast: a parameter in a select list has no column to take its type from.
        creator = QStringLiteral("cast(:VERC as char(32))");
        params.push_back({QStringLiteral("VERC"), Session()->Grantee()->GetID()});
    }
    if (!known && !columns.contains(created)) created = QStringLiteral("current_timestamp");
    QString where = QStringLiteral("VER is null");
    if (known || columns.contains(QLatin1String("CLS"))) {
        where += QStringLiteral(" and CLS = :CLS");
        params.push_back({QStringLiteral("CLS"), ADataClass->GetName()});
    }
    try {
        // Version rows only for the records about to get their first version, then the records.
        InTransaction(transaction.get(), [&] {
            transaction->ExecuteSQL(storages,
                                    QStringLiteral("insert into %1$V (ID, VER, VERC, VERCD, VERD, MAJOR, MINOR) "
                                                   "select ID, ID, %2, %3, %3, 1, 0 from %1 where %4")
                                        .arg(table, creator, created, where),
                                    params);
            transaction->ExecuteSQL(storages,
                                    QStringLiteral("update %1 set VER = ID, VERC = %2, VERD = %3, MAJOR = 1, "
                                                   "MINOR = 0 where %4")
                                        .arg(table, creator, created, where),
                                    params);
        });
    } catch (const Exception& e) {
        if (!AMessages) throw;
        Append(AMessages, e.Message());
    }
}

void TStorageService::DataClassDocumentSchema(IDataClass* ADataClass, IStorage* AStorage) {
    DataClassDocumentSchema(ADataClass, AStorage, nullptr);
}

void TStorageService::DataClassAccessSchema(IDataClass* ADataClass, IStorage* AStorage) {
    if (!ADataClass->IsMonitoredUserAccess()) return;
    // The root's access table is shared by its whole line; the system storage has the one of
    // SYS$DATA from the start, and a second class of a line finds it made by the first.
    const QString root = RootOf(ADataClass)->GetName();
    if (HasTable(AStorage, root + QStringLiteral("$A"))) return;
    AccessSchema(AStorage, root)->Write();
}
