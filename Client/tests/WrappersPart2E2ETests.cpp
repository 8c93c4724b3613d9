// The server storage, the open sessions and the record locks of scripts through the real server
// program: one script context whose session stack holds root's first or second session, values of
// every kind written in one and read, typed, in the other; the open sessions listed and one ended
// through its entry; a lock listed and released through its entry.
#include "Client/tests/ClientE2ESupport.h"
#include "Client/v8/v8.Globals.h"
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/script/Script.Environment.h"

#include "Client/wrappers/v8.wrappers.part2.Env.h"
#include "Client/wrappers/v8.wrappers.part2.Storages.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.RecordLockInfo.h"

#include <QDir>

using namespace ClientTests;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class WrappersPart2E2ETest : public TClientE2ETest {
protected:
    void SetUp() override {
        TClientE2ETest::SetUp();
        fFirstServer = Root();
        fFirst = Model(fFirstServer.get());
        fSecondServer = Root();
        fSecond = Model(fSecondServer.get());
        fEngine = std::make_unique<Tv8Engine>(nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {},
                                              fFirst.get());
        fProduct.Publish(*fEngine, QDir(fFolder.path()).canonicalPath());
        TScriptExport publish(*fEngine, false);
        ExportEnvironmentClasses(publish);
        fEngine->Function<void, int64_t>(QStringLiteral("endSession"), [](Tv8Context* context, const int64_t& id) {
            Wrappers::ContextSession(context).EndSession(id);
        });
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        Eval("globalThis.env = Environment; ''");
    }
    void TearDown() override {
        if (fEngine) {
            for (const auto& context : fEngine->Contexts()) context->ReleaseContext();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
        fSecond.reset();
        fFirst.reset();
        TClientE2ETest::TearDown();
    }
    std::unique_ptr<TSession> Model(TClientSession* AServer) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(LastLoginAnswer);
        model->fCacheRootDir = fFolder.path() + QStringLiteral("/Cache/");
        model->fClassRootDir = fFolder.path() + QStringLiteral("/Classes/");
        return model;
    }
    template <class T = QString> T Eval(const QString& code) {
        return fContext->Eval<T>(QStringLiteral("road.js"), code);
    }
    // Runs the code with the second session at the top of the context's session stack.
    template <class T = QString> T InSecond(const QString& code) {
        fEngine->SessionStackPush(fSecond.get());
        const TScopeGuard pop([this] { fEngine->SessionStackPop(fSecond.get()); });
        return Eval<T>(code);
    }

    QTemporaryDir fFolder;
    TRef<TClientSession> fFirstServer, fSecondServer;
    std::unique_ptr<TSession> fFirst, fSecond;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
};

TEST_F(WrappersPart2E2ETest, ServerValuesOfEveryKindReadTypedInTheSecondSession) {
    Eval("{ const s = Environment.serverStorage; s.setItem('road.text', 'plain #1'); s.setItem('road.flag', true);"
         "s.setItem('road.count', 42); s.setItem('road.rate', 2.5);"
         "s.setItem('road.day', new Date(2026, 2, 4, 10, 30, 15, 250)); } ''");
    EXPECT_EQ(InSecond("(() => { const s = Environment.serverStorage; return "
                       "[s.getItem('road.text'), typeof s['road.flag'], s['road.flag'], typeof s['road.count'],"
                       " s['road.count'], s['road.rate'], s['road.day'] instanceof Date,"
                       " s['road.day'].getTime() === new Date(2026, 2, 4, 10, 30, 15, 250).getTime(),"
                       " Object.keys(s).filter((k) => k.startsWith('road.')).length].join('|'); })()"),
              QStringLiteral("plain #1|boolean|true|number|42|2.5|true|true|5"));
    Eval("Environment.serverStorage.removeItem('road.count'); ''");
    EXPECT_EQ(Eval("String(Environment.serverStorage.getItem('road.count', 'gone'))"), QStringLiteral("gone"));
}

TEST_F(WrappersPart2E2ETest, RootSeesBothSessionsAndEndsTheSecondThroughItsEntry) {
    const QString first = QString::number(fFirstServer->ID());
    const QString second = QString::number(fSecondServer->ID());
    ASSERT_NE(first, second);
    EXPECT_EQ(Eval("Environment.sessionId"), first);
    EXPECT_EQ(InSecond("Environment.sessionId"), second);
    const QString sids = Eval("Environment.loggedUsers.map((u) => String(u.sid)).sort().join()");
    EXPECT_TRUE(sids.split(u',').contains(first)) << sids.toStdString();
    EXPECT_TRUE(sids.split(u',').contains(second)) << sids.toStdString();
    EXPECT_EQ(Eval(QStringLiteral("Environment.loggedUsers.find((u) => String(u.sid) === '%1').name").arg(second)),
              QStringLiteral("root"));

    Eval(QStringLiteral("Environment.loggedUsers.find((u) => String(u.sid) === '%1').terminate(); ''").arg(second));
    const QString left = Eval("Environment.loggedUsers.map((u) => String(u.sid)).join()");
    EXPECT_TRUE(left.split(u',').contains(first)) << left.toStdString();
    EXPECT_FALSE(left.split(u',').contains(second)) << left.toStdString();
}

TEST_F(WrappersPart2E2ETest, ALockIsListedWithItsHolderAndReleasedByItsEntry) {
    TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
    IRecordLockInfo* wanted = locks->Add();
    wanted->SetCls(QStringLiteral("CONTACT"));
    wanted->SetID(QStringLiteral("road-lock-1"));
    ASSERT_TRUE(fSecondServer->RecordsLock(locks));

    Eval("globalThis.held = Environment.lockedRecords.filter((l) => l.id === 'road-lock-1'); ''");
    ASSERT_EQ(Eval<int32_t>("held.length"), 1);
    EXPECT_EQ(Eval("held[0].dataclass + ' ' + held[0].lockUser.split(' ')[0] + ' ' + held[0].lockComputer"),
              QStringLiteral("CONTACT root pc-root"));
    EXPECT_FALSE(Eval("held[0].lockTime").isEmpty());
    Eval("held[0].unlock(); globalThis.held = undefined; ''");
    EXPECT_EQ(Eval<int32_t>("Environment.lockedRecords.filter((l) => l.id === 'road-lock-1').length"), 0)
        << "the first session released the second's lock by force";
}

// The clerk beside root: what a user who is not an administrator meets through the same classes.
TEST_F(WrappersPart2E2ETest, TheClerkGetsNoSecretCannotForceAnUnlockAndRootEndsItsSession) {
    TRef<TClientSession> clerkServer = LoggedIn(SClerk, SClerkPassword);
    std::unique_ptr<TSession> clerk = Model(clerkServer.get());
    const auto inClerk = [&](const QString& code) {
        fEngine->SessionStackPush(clerk.get());
        QString result = Eval(code);
        fEngine->SessionStackPop(clerk.get());
        return result;
    };

    // The server's own values.
    EXPECT_EQ(Eval("Environment.host"), QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort));
    EXPECT_EQ(Eval("Environment.sessionId"), QString::number(fFirstServer->ID()));
    EXPECT_EQ(inClerk("Environment.sessionId"), QString::number(clerkServer->ID()));
    const TRef<INamedProperty> systemName = fFirstServer->ServerInfo()->Get(QStringLiteral("systemName"));
    ASSERT_TRUE(systemName);
    EXPECT_EQ(Eval("Environment.systemName"), V2Str(systemName->GetValue()));

    // A secret setting reaches administrators only; the AI credential, as the server keeps it, no one.
    Eval("{ const s = Environment.serverStorage; s.setItem('openai-auth', 'sk-road-1'); s.setItem('road-password', 'pw-1');"
         " s.setItem('road-colour', 'blue'); } ''");
    EXPECT_EQ(Eval("[Environment.serverStorage.getItem('road-password'), Environment.serverStorage.getItem('road-colour'),"
                   " String(Environment.serverStorage.getItem('openai-auth'))].join()"),
              QStringLiteral("pw-1,blue,undefined"));
    EXPECT_EQ(inClerk("[String(Environment.serverStorage.getItem('road-password')), Environment.serverStorage.getItem('road-colour'),"
                      " String(Environment.serverStorage.getItem('openai-auth')),"
                      " Object.keys(Environment.serverStorage).some((k) => /password|auth/i.test(k))].join()"),
              QStringLiteral("undefined,blue,undefined,false"));
    Eval("for (const k of ['openai-auth', 'road-password', 'road-colour']) Environment.serverStorage.removeItem(k); ''");

    // Root's lock names its holder; the clerk cannot take it away.
    TRef<IRecordLockInfos> locks(MakeRef<TRecordLockInfos>().get());
    IRecordLockInfo* wanted = locks->Add();
    wanted->SetCls(QStringLiteral("CONTACT"));
    wanted->SetID(QStringLiteral("road-lock-2"));
    ASSERT_TRUE(fFirstServer->RecordsLock(locks));
    EXPECT_EQ(Eval("Environment.lockedRecords.find((l) => l.id === 'road-lock-2').lockUser"),
              QStringLiteral("root (Administrator)"));
    EXPECT_EQ(inClerk("(() => { try { Environment.unlockRecord('road-lock-2'); return 'unlocked'; } "
                      "catch (e) { return e.message; } })()"),
              QStringLiteral("Forced unlocking of records is reserved for administrators only!"));
    EXPECT_EQ(Eval<int32_t>("Environment.lockedRecords.filter((l) => l.id === 'road-lock-2').length"), 1);
    Eval("Environment.lockedRecords.find((l) => l.id === 'road-lock-2').unlock(); ''");
    EXPECT_EQ(Eval<int32_t>("Environment.lockedRecords.filter((l) => l.id === 'road-lock-2').length"), 0);

    // Root lists both users and ends the clerk's session through its entry.
    const QString clerkSid = QString::number(clerkServer->ID());
    EXPECT_EQ(Eval(QStringLiteral("Environment.loggedUsers.find((u) => String(u.sid) === '%1').name").arg(clerkSid)),
              SClerk);
    Eval(QStringLiteral("Environment.loggedUsers.find((u) => String(u.sid) === '%1').terminate(); ''").arg(clerkSid));
    EXPECT_FALSE(Eval("Environment.loggedUsers.map((u) => String(u.sid)).join()").split(u',').contains(clerkSid));
}

} // namespace
