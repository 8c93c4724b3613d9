// The session classes of the scripts: transaction scopes over a real client transaction (a fake
// server on loopback sees the requests), the priority switch, and the script sessions.
#include "Client/tests/ClientScriptedPeer.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/script/Script.Session.h"

#include "Communication/Socket.RequestIDs.h"

using namespace ScriptEngineTests;

namespace {

// Runs script code in a real engine context against a session whose server is a scripted peer.
// Tests judge a scope by the request ids in Peer->Seen() and by Reports, which gathers lines of
// the form "kind text" from both the session and the context.
struct ScopeFixture : ::testing::Test {
    QTemporaryDir Home;
    std::unique_ptr<ClientTests::TScriptedPeer> Peer;
    std::unique_ptr<TSession> Session;
    QStringList Reports;

    void SetUp() override {
        SocketResponseTimeout = 10000;
        Peer = std::make_unique<ClientTests::TScriptedPeer>([](ClientTests::TFakeLink& ALink, const TSocketRequest& ARequest) {
            // Only the start has to carry data, the transaction's id. The empty answer to the rest
            // is enough for a commit or rollback to count as done.
            if (ARequest.rid() == RequestID::TransactionStart) return ALink.Answer({{"transactionId", TVariant(int64_t(77))}});
            ALink.Answer({});
        });
        // The session works over the peer's raw pointer, so the peer has to outlive it; TearDown
        // resets them in that order.
        Session = std::make_unique<TSession>(Peer->Session.get());
        Session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        Session->fCacheRootDir = Home.path() + QStringLiteral("/Cache/");
        Session->fSystemRootDir = Home.path() + QStringLiteral("/System/");
        Session->fAppsRootDir = Home.path() + QStringLiteral("/System/Apps/");
        QDir().mkpath(Session->fAppsRootDir);
        Session->OnError = [this](int32_t AKind, const QString& AText) {
            Reports << QString::number(AKind) + u' ' + AText;
        };
        TSessionScripts& scripts = TSessionScripts::Of(*Session);
        // The engine must exist before the classes are registered, and both come before the
        // context whose scripts name TransactionScope and Quorvane.
        scripts.JSEngineCreate();
        scripts.JSExportClasses();
        // Writes the same format as OnError above, so a test can look for a report without knowing
        // which way it came. A null error text becomes an empty one.
        Session->_js_context = scripts.Engine()->NewContext(false, [this](TErrorData* AError) {
            const char16_t* text = AError->_error;
            Reports << QString::number(AError->_kind) + u' ' + (text ? QString::fromUtf16(text) : QString());
        });
    }
    void TearDown() override {
        // The context goes while session and peer still live: releasing it can roll back an open
        // scope, which sends a request and files a report.
        if (auto* context = static_cast<Tv8Context*>(Session->_js_context)) context->ReleaseContext();
        Session->_js_context = nullptr;
        Session.reset();
        Peer.reset();
        SocketResponseTimeout = 300000;
    }
    Tv8Context* Context() { return static_cast<Tv8Context*>(Session->_js_context); }
    QString Eval(const QString& ACode) { return Context()->Eval<QString>(QStringLiteral("scope.js"), ACode); }
    // The transaction requests the server saw since the mark.
    std::vector<int32_t> Requests(size_t AFrom = 0) {
        std::vector<int32_t> ids;
        const std::vector<ClientTests::TSeen> seen = Peer->Seen();
        for (size_t i = AFrom; i < seen.size(); ++i) ids.push_back(seen[i].RequestID);
        return ids;
    }
};

} // namespace

TEST_F(ScopeFixture, OneScopeCommits) {
    // Reaching 'done' shows that the second commit and the late rollback raise nothing. The two
    // ids below show that they send nothing either.
    EXPECT_EQ(Eval(QStringLiteral("const s = new TransactionScope(); s.commit(); s.commit(); s.rollback(); 'done'")),
              QStringLiteral("done"));
    EXPECT_EQ(Requests(), (std::vector<int32_t>{RequestID::TransactionStart, RequestID::TransactionCommit}));
    // After the last scope the session holds no scope transaction.
    EXPECT_FALSE(Session->fScopeTransaction);
    EXPECT_EQ(Session->fScopeCount, 0);
}

TEST_F(ScopeFixture, NestedRollbackTurnsTheOuterCommitIntoARollback) {
    EXPECT_EQ(Eval(QStringLiteral("const a = new TransactionScope(); const b = new TransactionScope();"
                                  "const shared = 'n'; b.rollback();"
                                  "(() => { try { a.commit(); return 'committed'; } catch (e) { return e.message; } })()"))
                  .trimmed(),
              QStringLiteral("The transaction was rolled back by a nested Rollback"));
    // Two scopes but one TransactionStart: b joined the transaction that a began. The outer commit
    // raised, and no TransactionCommit went out.
    EXPECT_EQ(Requests(), (std::vector<int32_t>{RequestID::TransactionStart, RequestID::TransactionRollback}));
    EXPECT_FALSE(Session->fScopeTransaction);
}

TEST_F(ScopeFixture, ScopeLeftOpenRollsBackWithItsContext) {
    // The global keeps the scope reachable, so it is the release of the context that ends it here
    // and not a garbage collection.
    Eval(QStringLiteral("globalThis.open = new TransactionScope(); ''"));
    EXPECT_TRUE(Session->fScopeTransaction);
    Context()->ReleaseContext();
    EXPECT_EQ(Requests(), (std::vector<int32_t>{RequestID::TransactionStart, RequestID::TransactionRollback}));
    EXPECT_TRUE(Reports.contains(QStringLiteral("1 ") + TTransactionScopeJS::SReleasedOpen))
        << Reports.join(u'|').toStdString();
    EXPECT_FALSE(Session->fScopeTransaction);
}

TEST_F(ScopeFixture, CollectedOpenScopeRollsBack) {
    // Nothing refers to the scope once the arrow function returns, so the collector may take it
    // while the context lives on.
    Eval(QStringLiteral("(() => { new TransactionScope(); })(); ''"));
    // The rollback does not have to follow the first gc() at once, so each round collects, then
    // runs the engine's messages and the main thread's queue. The loop ends at the second request,
    // or after 50 rounds so that a failure cannot hang the test.
    for (int i = 0; i < 50 && Requests().size() < 2; ++i) {
        Context()->Eval<TVoid>(QStringLiteral("gc.js"), QStringLiteral("gc()"));
        Context()->ProcessMessages(false);
        TMainThread::CheckSynchronize(10);
    }
    EXPECT_EQ(Requests(), (std::vector<int32_t>{RequestID::TransactionStart, RequestID::TransactionRollback}));
    EXPECT_TRUE(Reports.contains(QStringLiteral("1 ") + TTransactionScopeJS::SReleasedOpen))
        << Reports.join(u'|').toStdString();
}

TEST_F(ScopeFixture, PrioritySwitchCountsAndSafeModeIsShared) {
    // The cases share one context and run in this order. The first reads the switch untouched; the
    // second raises it twice and lowers it once, 2 - 1 = 1, so it still reads true.
    struct {
        const char* Script;
        const char* Expected;
    } const cases[] = {
        {"String(Quorvane.jsHighPriority)", "false"},
        {"Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = false;"
         "String(Quorvane.jsHighPriority)",
         "true"},
        {"Quorvane.safeMode = true; String(Quorvane.safeMode)", "true"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(QLatin1String(c.Script)), QLatin1String(c.Expected)) << c.Script;
    // The flag is the process's, not the context's.
    EXPECT_TRUE(TQuorvaneJS::sSafeMode);
    // The flag is static and outlives this fixture's session, so it is set back for the tests that
    // run later in the process.
    Eval(QStringLiteral("Quorvane.safeMode = false; ''"));
    EXPECT_FALSE(TQuorvaneJS::sSafeMode);
}
