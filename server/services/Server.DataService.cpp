// The records service: reads of a data class's records over its storages through data-class queries
// with the access filter, and the changes of one record.
#include "server/services/Server.DataService.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Query.h"
#include "Common/Common.Security.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"
#include "server/storage/Server.Storage.DataDriver.h"

#include <array>

namespace {

const QString SServiceClass = QStringLiteral("TDataService");
const QString SAclTable = QString::fromLatin1(SQueryAccessList);
const QString SRightsTable = QStringLiteral("SYS$GRANTEE_RIGHTS");

// The method of an error, with the class it worked on.
QString ClassMethod(const char* AMethod, IDataClass* ADataClass) {
    return QLatin1String(AMethod) + u' ' + ADataClass->GetName();
}

TRef<IDataClass> RootOf(IDataClass* ADataClass) {
    const TRef<IDataClass> root = ADataClass->GetRootClass();
    return root ? root : TRef<IDataClass>(ADataClass);
}

bool RootHasField(IDataClass* ARoot, const QString& AName) {
    return ARoot->GetFields()->ByName(AName) != nullptr;
}

// The bookkeeping columns a client's record carries for every class. A class line of the user's own
// (made with no base class) has in its table only the columns its definitions name: what a client
// sends for the others is left out, as the server fills them only where the line has them.
constexpr std::array<const char*, 8> SBookkeepingFields{"CLS", "STATUS", "CUSR", "OUSR", "MUSR", "CDAT", "MDAT", "RHASH"};

void DropMissingBookkeeping(IDataClass* ARoot, IParameters* AAttributes) {
    for (const char* name : SBookkeepingFields)
        if (const QString field = QLatin1String(name); AAttributes->Exists(field) && !RootHasField(ARoot, field))
            AAttributes->Delete(field);
}

// A class that follows reading shows the user's read mark with its records, but the mark lives in
// the access table and only the mark itself writes it: what a client sends for it with a record
// is left out (the class's own table has no such column).
constexpr std::array<const char*, 3> SReadMarkFields{"ACSUSR", "ACSDAT", "ACSSTAT"};

void DropReadMark(IDataClass* ADataClass, IParameters* AAttributes) {
    if (!ADataClass->IsMonitoredUserAccess()) return;
    for (const char* name : SReadMarkFields)
        if (AAttributes->Exists(QLatin1String(name))) AAttributes->Delete(QLatin1String(name));
}

// The reader's read mark: the access table's columns of the row that the class's query joins for
// the session's user (empty where the user has not read the record yet).
void SelectReadMark(TQuerySelects& ASelects, IDataClass* ADataClass) {
    if (!ADataClass->IsMonitoredUserAccess()) return;
    const QString table = RootOf(ADataClass)->GetName() + QStringLiteral("$A");
    TClassFields* normalized = ADataClass->GetNormalizedFields();
    for (const char* name : SReadMarkFields) {
        const QString field = QLatin1String(name);
        ASelects.push_back(Select(normalized ? normalized->ByName(field) : nullptr, table, field, field, QString(),
                                  QString()));
    }
}

// A field name as a condition or sorting may give it: a column of the class line, bare or
// qualified by the name of one of its classes. The key is every class's column.
bool IsClassLineField(IDataClass* ADataClass, const QString& AName) {
    const qsizetype dot = AName.indexOf(u'.');
    const QString table = dot < 0 ? QString() : AName.left(dot);
    const QString field = dot < 0 ? AName : AName.mid(dot + 1);
    for (TRef<IDataClass> c(ADataClass); c; c = c->GetBaseClass()) {
        if (!table.isEmpty() && c->GetName().compare(table, Qt::CaseInsensitive) != 0) continue;
        if (field.compare(SID, Qt::CaseInsensitive) == 0 || c->GetFields()->ByName(field)) return true;
    }
    return false;
}

void CheckReadField(IDataClass* ADataClass, const QString& AName) {
    CheckIdentifier(AName);
    if (AName.isEmpty() || !IsClassLineField(ADataClass, AName))
        RaiseServiceError(SServiceClass, ClassMethod("RecordsRead", ADataClass),
                          Format("Field %s is not a field of data-class %s", AName, ADataClass->GetName()));
}

void CheckConditionFields(IDataClass* ADataClass, ICondition* ACondition) {
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        const TRef<IConditionItem> item = ACondition->Get(i);
        if (item->IsItemList()) {
            if (const TRef<ICondition> sub = item->GetSubCondition())
                CheckConditionFields(ADataClass, sub.get());
            continue;
        }
        CheckReadField(ADataClass, item->GetFieldName());
        // A value that names a field is written into the statement as well.
        if (item->GetReference())
            for (int32_t p = 0, n = item->GetParams()->Count(); p < n; ++p)
                CheckReadField(ADataClass, V2Str(item->GetParams()->Value(p)));
    }
}

TRef<ICondition> KeyCondition(const QString& AField, const QString& AID) {
    const TRef<TCondition> condition = MakeRef<TCondition>();
    condition->Where(AField, coEqual, TVariant(AID));
    return TRef<ICondition>(condition.get());
}

TRef<IData> FirstOf(const TDataArray& ATables) {
    return ATables.empty() ? TRef<IData>() : ATables.front();
}

} // namespace

TStorageArray TDataService::WorkingStorages(IDataClass* ADataClass, const char* AMethod,
                                            const char* AMessage) {
    const TRef<IStorages> working = ADataClass->GetWorkingStorages();
    if (!working || working->Count() == 0)
        RaiseServiceError(SServiceClass, ClassMethod(AMethod, ADataClass), QLatin1String(AMessage));
    return working->ToArray();
}

void TDataService::CheckReadFields(IDataClass* ADataClass, ICondition* ACondition, ISorting* ASorting) {
    if (ACondition) CheckConditionFields(ADataClass, ACondition);
    for (int32_t i = 0; ASorting && i < ASorting->Count(); ++i)
        CheckReadField(ADataClass, ASorting->Get(i)->GetField());
}

void TDataService::RecordsRead_ProcessSelect(TQuerySelects& ASelects, IDataClass* ADataClass) {
    if (const TRef<IDataClass> base = ADataClass->GetBaseClass())
        RecordsRead_ProcessSelect(ASelects, base.get());
    // The key column is in every class table; a root class that defines no field for it (a
    // system table) still reads it, so that its records can be changed and deleted by their key.
    else if (!ADataClass->GetFields()->ByName(SID))
        ASelects.push_back(Select(nullptr, ADataClass->GetName(), SID, SID, QString(), QString()));
    for (TClassField* field : *ADataClass->GetFields()) {
        if (field->IsCalculated()) continue;
        const QString source = field->GetSource();
        const QString name = field->GetName();
        ASelects.push_back(Select(field, source, name, name, QString(), QString()));
        if (field->IsLookup() && !field->IsSystem()) {
            const TQuerySelects shown = SelectLookup(field, source, name, name);
            ASelects.insert(ASelects.end(), shown.begin(), shown.end());
        }
    }
}

TDataArray TDataService::RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                     bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                                     int32_t AMaxRecordCount, bool ACheckSecurity) {
    TStorageArray storages;
    const TRef<IStorage> primary = ADataClass->GetPrimaryStorage();
    if (ASearchArchive) {
        if (primary) storages.push_back(primary);
        if (const TRef<IStorages> archives = ADataClass->GetArchiveStorages())
            for (const TRef<IStorage>& archive : archives->ToArray())
                storages.push_back(archive);
    } else if (AStorage) {
        storages.push_back(TRef<IStorage>(AStorage));
    } else if (primary) {
        storages.push_back(primary);
    }
    if (storages.empty())
        RaiseServiceError(
            SServiceClass, ClassMethod("RecordsRead", ADataClass),
            Format("Cannot read records as data-class %s does not have any working storage attached!",
                   ADataClass->GetName()));
    CheckReadFields(ADataClass, ACondition, ASorting);

    const TRef<IQuery> query = ATransaction->Query(storages, ADataClass, QString(), ACheckSecurity);
    query->Where(ACondition);
    query->OrderBy(ASorting);
    if (AMaxRecordCount > 0) query->Limit(AMaxRecordCount);
    TQuerySelects selects;
    const bool custom = ADataClass->IsCustomClass();
    if (!custom) {
        RecordsRead_ProcessSelect(selects, ADataClass);
        SelectReadMark(selects, ADataClass);
    }
    if (ADataClass->HasSecurity()) {
        // The access filter's view answers only who may see a record; the list itself comes from
        // SYS$ACL, which the query joins by itself only when it does not filter.
        QString source;
        if (!custom) {
            const TRef<IDataClass> root = RootOf(ADataClass);
            // Unfiltered, the query of a class with security has joined the list already.
            if (ACheckSecurity)
                query->Join(SAclTable, QString(), QString::fromLatin1(SQueryLeftOuterJoin))
                    ->On(SAclTable + QStringLiteral(".ID"), root->GetName() + QStringLiteral(".ID"));
            source = SAclTable;
        }
        selects.push_back(
            Select(nullptr, source, QStringLiteral("ACL"), QStringLiteral("ACL"), QString(), QString()));
    }
    // The rights were checked: a sink that the caller offered may take the rows of this select.
    TRowSinkScope::Arm(query.get());
    return query->Select(selects);
}

TRef<IData> TDataService::RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                     const QString& AID) {
    const TRef<ICondition> condition =
        KeyCondition(RootOf(ADataClass)->GetName() + QStringLiteral(".ID"), AID);
    return FirstOf(RecordsRead(ATransaction, ADataClass, AStorage, false, condition.get(), nullptr, 1, true));
}

TRef<IData> TDataService::RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, bool ASearchArchive,
                                     const QString& AID) {
    const TRef<ICondition> condition =
        KeyCondition(RootOf(ADataClass)->GetName() + QStringLiteral(".ID"), AID);
    return FirstOf(
        RecordsRead(ATransaction, ADataClass, nullptr, ASearchArchive, condition.get(), nullptr, 1, true));
}

TRef<IData> TDataService::RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID,
                                     TRef<IDataClass>& ADataClass) {
    ADataClass = nullptr;
    TRef<IData> result;
    InTransaction(ATransaction, [&] {
        const TRef<IQuery> query = ATransaction->Query(TStorageArray{TRef<IStorage>(AStorage)},
                                                       QStringLiteral("SYS$DATA"), QString(), true);
        query->Where(SID, coEqual, AID)->Limit(1);
        const TRef<IData> rows = FirstOf(query->Select(TStringDynArray{QStringLiteral("CLS")}));
        if (!rows || rows->GetRecordsCount() == 0) return;
        const QString className = V2Str(rows->GetValue(0, 0)).trimmed();
        const TRef<IDataClasses> classes = Server() ? Server()->GetDataClasses() : nullptr;
        ADataClass = classes ? classes->GetByName(className) : nullptr;
        // A row that names a class this server does not know has nothing to be read as.
        if (!ADataClass) return;
        result = RecordRead(ATransaction, ADataClass.get(), AStorage, AID);
    });
    return result;
}

void TDataService::RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                             IParameters* AAttributes) {
    const TStorageArray storages =
        WorkingStorages(ADataClass, "RecordAdd",
                        "Record cannot be added as data-class does not have any working storage attached!");
    InTransaction(ATransaction, [&] {
        IServerSession* session = Session();
        const QString user = session->Grantee()->GetID();
        const TVariant now = TVariant::FromDate(session->ServerTime());
        const TRef<IDataClass> root = RootOf(ADataClass);
        const auto fill = [&](const char* AName, const TVariant& AValue, bool AAlways = false) {
            const QString name = QLatin1String(AName);
            if (AAttributes->Exists(name)) return;
            if (AAlways || RootHasField(root.get(), name)) AAttributes->Add(name, AValue);
        };
        DropReadMark(ADataClass, AAttributes);
        DropMissingBookkeeping(root.get(), AAttributes);
        fill("ID", AID, true);
        fill("OUSR", user);
        fill("CUSR", user);
        fill("CDAT", now);
        fill("CLS", ADataClass->GetName());
        fill("STATUS", 0);
        fill("VER", AID);
        fill("VERC", user);
        fill("VERD", now);
        fill("MAJOR", 1);
        fill("MINOR", 1);
        ATransaction->Query(storages, ADataClass, QString(), true)->Insert(AAttributes);
        if (ADataClass->IsMonitoredUserAccess())
            RecordMarkAsRead(ATransaction, ADataClass, AID,
                             V2DateTime(AAttributes->Value(QStringLiteral("MDAT"),
                                                           TVariant::FromDate(session->ServerTime()))));
        const TRef<ISessionGrantee> grantee = session->Grantee();
        if (ADataClass->HasSecurity() && grantee->GetName() != QLatin1String(RootUserName)) {
            const TRef<ISecurityManagementService> rights =
                session->Service()->New()->SecurityManagementService();
            rights->RightsOnObjectGrant(ATransaction, ADataClass, AID, grantee->GetID(),
                                        (grantee->GetName() + QStringLiteral(":Full")).toUtf8());
        }
    });
}

void TDataService::RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                              IParameters* AAttributes) {
    const TStorageArray storages =
        WorkingStorages(ADataClass, "RecordEdit",
                        "Record cannot be changed as data-class does not have any working storage attached!");
    InTransaction(ATransaction, [&] {
        IServerSession* session = Session();
        const TRef<IDataClass> root = RootOf(ADataClass);
        const TDateTime now = session->ServerTime();
        DropReadMark(ADataClass, AAttributes);
        DropMissingBookkeeping(root.get(), AAttributes);
        if (!AAttributes->Exists(QStringLiteral("MUSR")) && RootHasField(root.get(), QStringLiteral("MUSR")))
            AAttributes->Add(QStringLiteral("MUSR"), session->Grantee()->GetID());
        if (!AAttributes->Exists(QStringLiteral("MDAT")) && RootHasField(root.get(), QStringLiteral("MDAT")))
            AAttributes->Add(QStringLiteral("MDAT"), TVariant::FromDate(now));
        ATransaction->Query(storages, ADataClass, QString(), true)
            ->Where(SID, coEqual, AID)
            ->Update(AAttributes);
        if (ADataClass->IsMonitoredUserAccess())
            RecordMarkAsRead(ATransaction, ADataClass, AID,
                             V2DateTime(AAttributes->Value(QStringLiteral("MDAT"), TVariant::FromDate(now))));
    });
}

void TDataService::RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) {
    const TStorageArray storages =
        WorkingStorages(ADataClass, "RecordDelete",
                        "Record cannot be deleted as data-class does not have any working storage attached!");
    InTransaction(ATransaction, [&] {
        if (ADataClass->HasSecurity()) {
            ATransaction->Query(storages, SAclTable, QString(), true)->Where(SID, coEqual, AID)->Delete();
            ATransaction->Query(storages, SRightsTable, QString(), true)->Where(SID, coEqual, AID)->Delete();
        }
        // Table by table along the class line, the class's own first: a data-class query would
        // also delete from the tables its access joins bring in (the rights view, the read marks).
        for (TRef<IDataClass> c(ADataClass); c; c = c->GetBaseClass())
            ATransaction->Query(storages, c->GetName(), QString(), true)->Where(SID, coEqual, AID)->Delete();
    });
}

void TDataService::RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) {
    const TRef<IStorages> working = ADataClass->GetWorkingStorages();
    const QString root = RootOf(ADataClass)->GetName();
    ATransaction->Query(working ? working->ToArray() : TStorageArray(), root, QString(), true)
        ->Where(root + QStringLiteral(".ID"), coEqual, AID)
        ->Update(std::vector<TParameterRec>{
            {QStringLiteral("STATUS"), 8},
            {QStringLiteral("MDAT"), TVariant::FromDate(Session()->ServerTime())}});
}

void TDataService::RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                    TDateTime AccessDate) {
    const TRef<IStorages> working = ADataClass->GetWorkingStorages();
    const TStorageArray storages = working ? working->ToArray() : TStorageArray();
    const QString table = RootOf(ADataClass)->GetName() + QStringLiteral("$A");
    const QString user = Session()->Grantee()->GetID();
    InTransaction(ATransaction, [&] {
        ATransaction->Query(storages, table, QString(), true)
            ->Where(SID, coEqual, AID)
            ->And(QStringLiteral("ACSUSR"), coEqual, user)
            ->Delete();
        ATransaction->Query(storages, table, QString(), true)
            ->Insert(std::vector<TParameterRec>{{SID, AID},
                                                {QStringLiteral("ACSUSR"), user},
                                                {QStringLiteral("ACSDAT"), TVariant::FromDate(AccessDate)}});
    });
}
