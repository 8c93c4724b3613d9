// What the tests of records, remarks, settings and generators share: the system tables of a fresh
// embedded Firebird database, the rights view that the access filter joins, and data classes with
// a base chain, record-level security and monitored access whose tables are written through the
// schema operations from their own fields. The system database is built here alone, so that the
// set-up's own database can take its place in one step.
#pragma once

#include "SystemTablesTestSupport.h"

#include "Common.ClassFields.h"
#include "Server.DataService.h"

// A data class with its base, its storages and the flags the records service reads; security and
// monitored access are the root class's.
class TRecordClass : public TTestDataClass {
public:
    TRecordClass(const QString& id, const QString& name, TRecordClass* base, IStorage* primary,
                 IStorages* working)
        : TTestDataClass(name, name.toLower(), base), fID(id), fPrimary(primary), fWorking(working),
          fBase(base) {}

    bool Security = false;
    bool Custom = false;
    TRef<IStorages> Archives;

    QString GetID() override { return fID; }
    TRef<IStorage> GetPrimaryStorage() override { return fPrimary; }
    TRef<IStorages> GetWorkingStorages() override { return fWorking; }
    TRef<IStorages> GetArchiveStorages() override { return Archives; }
    bool HasSecurity() override { return fBase ? fBase->HasSecurity() : Security; }
    bool IsMonitoredUserAccess() override { return fBase ? fBase->IsMonitoredUserAccess() : Monitored; }
    bool IsCustomClass() override { return Custom; }

    TClassField* AddField(const QString& name, TDataClassField::DataType type, int32_t size = 0,
                          TDataClassField::Kind kind = TDataClassField::Kind::Data) {
        return GetFields()->Add(name, name.toLower(), name, kind, type, TVariant(), size, 0, false, false);
    }
    // The system columns a record's root class has.
    void AddSystemFields() {
        for (const char* name : {"ID", "CLS", "OUSR", "CUSR", "MUSR", "VER", "VERC"})
            AddField(QLatin1String(name), dtFixString, 32);
        for (const char* name : {"CDAT", "MDAT", "VERD"})
            AddField(QLatin1String(name), dtDateTime);
        for (const char* name : {"STATUS", "MAJOR", "MINOR"})
            AddField(QLatin1String(name), dtInteger);
    }

private:
    QString fID;
    TRef<IStorage> fPrimary;
    TRef<IStorages> fWorking;
    TRecordClass* fBase;
};

class TRecordClasses : public TDataClassList<TRecordClass> {};

class TRecordsTest : public TSystemStorageTest {
protected:
    TRef<TRecordClasses> RecordClasses{new TRecordClasses()};
    // Transactions keep a plain pointer to their session: this one outlives them all.
    TRef<TTestSession> RootSession;

    void SetUp() override {
        TSystemStorageTest::SetUp();
        RootSession = Root();
        Server->DataClasses = RecordClasses.get();
        CreateSystemDatabase();
    }
    void TearDown() override {
        RootSession = nullptr;
        TSystemStorageTest::TearDown();
    }

    // The system tables with their primary and unique keys, and the rights view: one row for every
    // object and every user who holds an access row of it, directly or through a group.
    void CreateSystemDatabase() {
        for (const TSchemaKinds kinds :
             {SetOf<TSchemaKinds>({sdkTable}), SetOf<TSchemaKinds>({sdkPrimaryKeys, sdkUniqueKeys})})
            StorageService()->SystemSchema(Storage.get(), kinds)->Write();
        Run(QStringLiteral("create view V_RIGHTS (ID, GRANTEE) as "
                           "select R.ID, R.GRANTEE from SYS$GRANTEE_RIGHTS R "
                           "union select R.ID, M.GRANTEE from SYS$GRANTEE_RIGHTS R "
                           "join SYS$GRANTEE_RELATION M on M.GRANTEE_PARENT = R.GRANTEE"));
        Run(QStringLiteral(
            "create table \"LOG$DEFAULT\" (ID char(32) not null, ACTION char(1), DAT timestamp, "
            "USR varchar(100), LABEL varchar(255), RCLS varchar(64), RID char(32), MID char(32), "
            "RATTRS varchar(4000))"));
    }

    TRef<ITransaction> Tx() { return RootSession->AcquireTransaction(); }

    // On the test's storage, with the system columns when it is a root class.
    TRecordClass* AddRecordClass(const QString& id, const QString& name, TRecordClass* base = nullptr) {
        RecordClasses->List.push_back(MakeRef<TRecordClass>(id, name, base, Storage.get(),
                                                            Storages->GetByType(TStorageType(u'W')).get()));
        TRecordClass* added = RecordClasses->List.back().get();
        if (!base) added->AddSystemFields();
        return added;
    }

    // The class's own table from its stored fields with its key, and the read-mark table of a
    // monitored root.
    void CreateTable(TRecordClass* dataClass) {
        const TRef<ISchema> schema = Tx()->Schema(Storage.get(), nullptr);
        const TRef<ISchemaTable> table = schema->AddCreateTable(dataClass->GetName());
        if (dataClass->GetBaseClass())
            table->AddField(QStringLiteral("ID"), dtFixString, 32, 0, true, TVariant());
        for (TClassField* field : *dataClass->GetFields())
            if (!field->IsCalculated())
                table->AddField(field->GetName(), field->DataType(), field->GetSize(), 0,
                                field->GetName() == QLatin1String("ID"), TVariant());
        schema->Write();
        const QString name = dataClass->GetName();
        Run(QStringLiteral("alter table %1 add constraint PK_%1 primary key (ID)").arg(name));
        // Without the keys to the record and the grantee, so that rows need no more than they name.
        if (!dataClass->GetBaseClass() && dataClass->Monitored)
            Run(QStringLiteral(
                    "create table %1$A (ID char(32) not null, ACSUSR char(32) not null, "
                    "ACSDAT timestamp, ACSSTAT integer default 0 not null, primary key (ID, ACSUSR))")
                    .arg(name));
    }

    void AddGrantee(const QString& id, const QString& name, int type = 1) {
        Run(QStringLiteral("insert into SYS$GRANTEE (ID, TYP, NAME) values ('%1', %2, '%3')")
                .arg(id, QString::number(type), name));
    }
    void AddMember(const QString& user, const QString& group) {
        Run(QStringLiteral("insert into SYS$GRANTEE_RELATION (GRANTEE, GRANTEE_PARENT) values ('%1', '%2')")
                .arg(user, group));
    }
    void GrantAccess(const QString& grantee, const QString& object) {
        Run(QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('%1', '%2')")
                .arg(grantee, object));
    }
    void StoreAcl(const QString& id, const QString& acl) {
        Run(QStringLiteral("insert into SYS$ACL (ID, ACL) values ('%1', '%2')").arg(id, acl));
    }
};
