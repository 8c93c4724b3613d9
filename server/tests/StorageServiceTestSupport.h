// What the tests of the storage, class-storage, data-class and saved-search services share: the
// started server of the grantee tests (system database copied per test, the replicating storage
// "REPLICA"), a logged-in user without rights, storages added through the storage service on a
// further embedded database or on the fake driver (no schema support), and data classes of the
// server's list with their SYS$DATA and SYS$CLASS rows.
#pragma once

#include "server/tests/GranteeTestSupport.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Stream.h"
#include "server/services/Server.StorageService.h"

#include <QTemporaryDir>

class TStorageServerTest : public TGranteeServerTest {
protected:
    QTemporaryDir fDatabases;

    TRef<IServerSession> ServerSession() { return Server->GetSession(); }
    TRef<TStorageService> Service(IServerSession* ASession = nullptr) {
        return MakeRef<TStorageService>(Server.get(), ASession ? ASession : ServerSession().get());
    }

    // A session of that user with the security switch on, filled as a login fills it (without the
    // password check, which is the grantee tests' concern); "root" is the built-in administrator.
    TRef<IServerSession> UserSession(const QString& AName, int64_t AID = 91) {
        TRef<IServerSession> session = NewSession(AID);
        TServerSession::TGranteeFacts facts;
        facts.ID = AName == u"root" ? QStringLiteral("00000000000000000000000000000001") : SAliceID;
        facts.Name = AName;
        facts.Computer = QStringLiteral("pc-") + AName;
        Of(session).SetGrantee(facts);
        session->SetEnableSecurity(true);
        return session;
    }
    TRef<IServerSession> Alice() { return UserSession(QStringLiteral("alice")); }

    // A storage of that type on a new embedded database of the test's own, added by the server.
    TRef<IStorage> AddDatabaseStorage(const QString& AID, const QString& AName, QChar AType = u'W',
                                      bool AReplicate = false) {
        ServerSession()->StorageAdd(AID, TStorageType(AType.unicode()), AName, AName, {}, AReplicate, false,
                                    {}, fDatabases.path() + u'/' + AName + QStringLiteral(".fdb"),
                                    QStringLiteral("localhost"), QStringLiteral("SYSDBA"),
                                    CryptPassword(QStringLiteral("db-secret")), QStringLiteral("utf8"), true,
                                    QStringLiteral("quorvane.firebird"), 2, {}, {}, {}, {}, {}, 1);
        return Server->GetStorages()->GetByID(AID);
    }
    // A working storage on the fake driver, whose driver reports no schemas unless its script
    // (FakeDriver.cpp) says otherwise.
    TRef<IStorage> AddFakeStorage(const QString& AID, const QString& AName, const QString& AScript = {}) {
        QFile::link(QStringLiteral(QUORVANE_FAKE_DRIVER),
                    Environment().fStorageDriverDir + QStringLiteral("quorvane.fake.so"));
        WriteFile(Environment().fStorageDriverDir + QStringLiteral("quorvane.fake.ini"), AScript.toUtf8());
        ServerSession()->StorageAdd(AID, TStorageType(u'W'), AName, AName, {}, false, false, {},
                                    QStringLiteral("fake"), {}, {}, {}, {}, true,
                                    QStringLiteral("quorvane.fake"), 1, {}, {}, {}, {}, {}, 1);
        return Server->GetStorages()->GetByID(AID);
    }

    // A root class of the server's list with a name and an amount, an index on the name, its rows
    // in SYS$DATA and SYS$CLASS; no storage yet.
    TRef<IDataClass> AddServerClass(const QString& AID, const QString& AName, int32_t AFlags = 0) {
        TClassDefinition definition;
        definition.GetFields()->Add(QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"),
                                    TDataClassField::Kind::Data, dtVarString, TVariant(), 40, 0, false,
                                    false);
        definition.GetFields()->Add(QStringLiteral("AMOUNT"), QStringLiteral("amount"),
                                    QStringLiteral("Amount"), TDataClassField::Kind::Data, dtInteger,
                                    TVariant(), 0, 0, false, false);
        TClassIndex* index = definition.GetIndices()->Add();
        index->SetName(QStringLiteral("IX_") + AName + QStringLiteral("_NAME"));
        index->SetFields({QStringLiteral("NAME")});
        TStringStream text(definition.ToString());
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('%1', 'SYS$CLASS')").arg(AID));
        Sql(QStringLiteral(
                "insert into SYS$CLASS (ID, NAME, JSNAME, LABEL, FLAGS) values ('%1', '%2', '%3', '%2', %4)")
                .arg(AID, AName, AName.toLower(), QString::number(AFlags)));
        auto* classes = dynamic_cast<IServerDataClasses*>(Server->GetDataClasses().get());
        return classes->Add(AID, {}, AName, AName.toLower(), AName, {}, AFlags, &text);
    }

    inline static const QString SAliceID = QStringLiteral("A0000000000000000000000000000A11");
};
