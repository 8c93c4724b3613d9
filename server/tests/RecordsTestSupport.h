// What the tests of records, remarks, settings and generators share: a copy of the system database
// that the set-up makes (with the rights view that the access filter joins), and data classes with
// a base chain, record-level security and monitored access whose tables are written through the
// schema operations from their own fields.
#pragma once

#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerHome.h"
#include "server/tests/SystemTablesTestSupport.h"

#include "Common/Common.ClassFields.h"
#include "server/services/Server.DataService.h"
#include "server/object/Server.h"

#include <QDirIterator>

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
        const QString& made = SystemDatabaseTemplate();
        ASSERT_FALSE(made.isEmpty());
        ASSERT_TRUE(QFile::copy(made, fDir.path() + QStringLiteral("/system.fdb")));
        QFile::setPermissions(fDir.path() + QStringLiteral("/system.fdb"),
                              QFile::ReadOwner | QFile::WriteOwner);
        TSystemStorageTest::SetUp();
        // The built-in administrator: no access list for what it adds.
        RootSession = SessionOf(QString::fromLatin1(RootUserName), {}, false);
        Server->DataClasses = RecordClasses.get();
        Run(QStringLiteral(
            "create table \"LOG$DEFAULT\" (ID char(32) not null, ACTION char(1), DAT timestamp, "
            "USR varchar(100), LABEL varchar(255), RCLS varchar(64), RID char(32), MID char(32), "
            "RATTRS varchar(4000))"));
    }
    void TearDown() override {
        RootSession = nullptr;
        TSystemStorageTest::TearDown();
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
