// What the tests of the system tables, the rights and the change log share: an embedded Firebird
// storage in a fresh file, a session whose user the test names, data classes with an ID, storages
// and a log class, and the server's list of them. The definition files come from the source tree.
#pragma once

#include "server/tests/DriverTestSupport.h"
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SessionTestSupport.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.h"
#include "server/services/Server.StorageService.Schema.h"

#include <QFileInfo>

#include <vector>

class TTestClasses;

// A data class of the server: an ID, a label, the test's storage as primary and working storage,
// record-level security when asked, and a log class found by name in the list it belongs to.
class TTestServerClass : public TTestDataClass {
public:
    TTestServerClass(const QString& id, const QString& name, const QString& label, IStorage* storage,
                     IStorages* working, TTestClasses* list)
        : TTestDataClass(name, label), fID(id), fStorage(storage), fWorking(working), fList(list) {}

    bool Security = false;

    QString GetID() override { return fID; }
    TRef<IStorage> GetPrimaryStorage() override { return fStorage; }
    TRef<IStorages> GetWorkingStorages() override { return fWorking; }
    bool HasSecurity() override { return Security; }
    TRef<IDataClass> GetLogClass() override;

private:
    QString fID;
    TRef<IStorage> fStorage;
    TRef<IStorages> fWorking;
    TTestClasses* fList;
};

// The server's list of data classes of one test class type, found by ID and by name exactly.
template <class TClass> class TDataClassList : public TInterfacedObject, public virtual IDataClasses {
public:
    std::vector<TRef<TClass>> List;

    int32_t Count() override { return int32_t(List.size()); }
    TRef<IDataClass> Get(int32_t AIndex) override { return List.at(size_t(AIndex)); }
    TRef<IDataClass> GetByID(const QString& AID) override {
        for (const auto& c : List)
            if (c->GetID() == AID) return c;
        return nullptr;
    }
    TRef<IDataClass> GetByName(const QString& AName) override {
        for (const auto& c : List)
            if (c->GetName() == AName) return c;
        return nullptr;
    }
    TRef<IDataClass> GetByJSName(const QString& AJSName) override {
        for (const auto& c : List)
            if (!AJSName.isEmpty() && c->GetJSName() == AJSName) return c;
        return nullptr;
    }
};

class TTestClasses : public TDataClassList<TTestServerClass> {};

inline TRef<IDataClass> TTestServerClass::GetLogClass() {
    const QString named = Definition().GetLogClass();
    if (TRef<IDataClass> logClass = named.isEmpty() ? nullptr : fList->GetByName(named)) return logClass;
    return fList->GetByName(QStringLiteral("LOG$DEFAULT"));
}

// A fresh embedded database as the storage "SYSTEM" of a test server, with a session of the test's
// choosing, the server's data classes and the definition files of the tree.
class TSystemStorageTest : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    QString fSavedDrivers = Environment().fStorageDriverDir;
    QString fSavedApp = Environment().fAppDir;
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TTestClasses> Classes{new TTestClasses()};
    TRef<IStorage> Storage;

    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        Server->Storages = Storages.get();
        Server->DataClasses = Classes.get();
        UseFirebirdDriverFolder();
        Environment().fAppDir = QStringLiteral(QUORVANE_SERVER_DATA_DIR) + u'/';
        Storage =
            AddFirebirdStorage(*Storages, fDir.path() + QStringLiteral("/system.fdb"),
                               QString::fromUtf16(SSystemStorageID), QString::fromUtf16(SSystemStorageName));
        static_cast<TStorage*>(Storage->_obj())->SetType(TStorageType(u'W'));
    }
    void TearDown() override {
        Environment().fStorageDriverDir = fSavedDrivers;
        Environment().fAppDir = fSavedApp;
    }

    // A session of that user (with those groups, names and IDs alike) and the switch as given.
    TRef<TTestSession> SessionOf(const QString& name, const QStringList& groups = {}, bool security = true) {
        TRef<TTestSession> session = MakeRef<TTestSession>(Server.get());
        TServerSession::TGranteeFacts facts;
        facts.ID = QStringLiteral("U_") + name;
        facts.Name = name;
        facts.MemberOfNames = groups;
        for (const QString& group : groups)
            facts.MemberOfIDs.append(QStringLiteral("G_") + group);
        session->SetGrantee(facts);
        session->SetEnableSecurity(security);
        return session;
    }
    TRef<TTestSession> Root() { return SessionOf(QStringLiteral("server"), {}, false); }

    // On the test's storage unless another is given.
    TTestServerClass* AddClass(const QString& id, const QString& name, const QString& label,
                               IStorage* storage = nullptr) {
        Classes->List.push_back(MakeRef<TTestServerClass>(id, name, label, storage ? storage : Storage.get(),
                                                          Storages->GetByType(TStorageType(u'W')).get(),
                                                          Classes.get()));
        return Classes->List.back().get();
    }

    TRef<TStorageService> StorageService() { return MakeRef<TStorageService>(Server.get(), Root().get()); }

    // The grantee, access-list and change-log tables the rights tests need.
    void CreateRightsTables() {
        StorageService()->GranteeSchema(Storage.get())->Write();
        Run(QStringLiteral(
            "create table \"LOG$DEFAULT\" (ID char(32) not null, ACTION char(1), DAT timestamp, "
            "USR varchar(100), LABEL varchar(255), RCLS varchar(64), RID char(32), MID char(32), "
            "RATTRS varchar(4000))"));
    }

    TRef<IData> Run(const QString& sql) {
        return Root()->NewTransaction()->ExecuteSQL({Storage}, sql, nullptr);
    }
    // The first column of every row, each as text, joined by ",".
    QString Column(const QString& sql) {
        const TRef<IData> rows = Run(sql);
        QStringList values;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            values.append(V2Str(rows->GetValue(r, 0)).trimmed());
        return values.join(u',');
    }
};

// The message of the error the call raises; fails the test when it raises none.
template <class E = Exception, class F> QString RaisedMessage(F&& call) {
    try {
        call();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing was raised";
    return {};
}
