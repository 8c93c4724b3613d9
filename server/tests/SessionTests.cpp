// Server sessions on a server object of the test tree: expiry on an injected clock, the grantee
// view, subscribers, services, the session list and what a session's end releases.
#include "Common/Common.Exception.h"
#include "server/services/Server.DataService.h"
#include "server/services/Server.LockService.h"
#include "server/session/Server.Session.h"
#include "server/object/Server.h"
#include "server/tests/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<TDateTime> gNow{0};
TDateTime TestNow() {
    return gNow.load();
}

constexpr TDateTime OneSecond = 1.0 / 86400.0;

// Records the sessions whose locks it was asked to release; fails on request.
class TRecordingLockService : public TLockService {
public:
    TRecordingLockService() : TLockService(nullptr, nullptr) {}
    std::vector<int64_t> Unlocked;
    bool Fail = false;
    void SessionUnlock(int64_t ASessionID) override {
        if (Fail) throw EServerError(QStringLiteral("Session unlock failed"));
        Unlocked.push_back(ASessionID);
    }
};

class TReceiver : public TInterfacedObject, public virtual IOnServerMessage {
public:
    std::atomic<int> Received{0};
    ISession* From = nullptr;
    void OnServerMessage(ISession* ASession, IServerMessage*) override {
        From = ASession;
        ++Received;
    }
};

class TDeaf : public TInterfacedObject {};

class SessionTest : public ::testing::Test {
protected:
    TYRServer::TConfiguration Configuration;
    TRef<TRecordingLockService> Locks{new TRecordingLockService()};
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TServerRootSession> Root;
    TServerSessions Sessions{Server.get()};

    void SetUp() override {
        gNow = EncodeDateTime(2026, 3, 1, 12);
        SetSessionClock(&TestNow);
        Configuration.SetSessionTimeout(15);
        Server->Configuration = &Configuration;
        Server->LockService = Locks.get();
        Server->Sessions = &Sessions;
        Root = MakeRef<TServerRootSession>(Server.get());
        Server->Session = Root.get();
    }
    void TearDown() override { SetSessionClock(nullptr); }

    TRef<TServerSession> NewSession(int64_t AID = 7) { return MakeRef<TServerSession>(Server.get(), AID); }
};

} // namespace

TEST_F(SessionTest, ExpiryAndTheSweepFollowOneRule) {
    const TRef<TServerSession> fresh = NewSession();
    EXPECT_EQ(fresh->GetTimeout(), 15);
    EXPECT_TRUE(fresh->Expired()); // no request yet

    struct TRow {
        const char* Name;
        TDateTime Ago;
        bool Expired;
    } rows[] = {{"15:00 ago", 15 * 60 * OneSecond, false},
                {"15:01 ago", (15 * 60 + 1) * OneSecond, true},
                {"just now", 0, false}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const TRef<TServerSession> s = NewSession();
        s->SetLastRequestAt(gNow - row.Ago);
        EXPECT_EQ(s->Expired(), row.Expired);
    }

    // The sweep removes by the same rule; the never-used entry's clean-up fails and is swallowed.
    Locks->Fail = true;
    Sessions.Lock(false);
    Sessions.DeleteExpired(); // empty list
    Sessions.Add(1)->SetLastRequestAt(gNow - 15 * 60 * OneSecond);
    Sessions.Add(2)->SetLastRequestAt(gNow - (15 * 60 + 1) * OneSecond);
    Sessions.Add(3);
    Sessions.DeleteExpired();
    ASSERT_EQ(Sessions.Count(), 1);
    EXPECT_EQ(Sessions.Get(0)->ID(), 1);
    Sessions.Unlock(false);
}

TEST_F(SessionTest, RootSession) {
    EXPECT_EQ(Root->ID(), 0);
    EXPECT_EQ(Root->GetID(), QStringLiteral("0000000000000000000000000000000F"));
    EXPECT_EQ(Root->GetName(), QStringLiteral("server"));
    EXPECT_EQ(Root->GetGranteeLastLoginAt(), gNow.load());
    EXPECT_FALSE(Root->IsAdministrator());
    EXPECT_FALSE(Root->GetEnableSecurity());
    EXPECT_EQ(Sessions.Count(), 0);
    EXPECT_EQ(Root->System(), QStringLiteral("localhost"));
    EXPECT_EQ(Root->ServerTime(), gNow.load());
}

TEST_F(SessionTest, GranteeView) {
    struct TRow {
        const char* Name;
        QStringList Groups;
        bool Administrator, Developer, Anonymous;
    } rows[] = {
        {"ROOT", {}, true, false, false},
        {"alice", {QStringLiteral("Admin")}, false, false, false},
        {"bob", {QStringLiteral("admin")}, true, false, false},
        {"carol", {QStringLiteral("dev")}, false, true, false},
        {"Anonymous", {}, false, false, false},
        {"anonymous", {}, false, false, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const TRef<TServerSession> s = NewSession();
        TServerSession::TGranteeFacts facts;
        facts.Name = QString::fromLatin1(row.Name);
        facts.MemberOfNames = row.Groups;
        s->SetGrantee(facts);
        EXPECT_EQ(s->IsAdministrator(), row.Administrator);
        EXPECT_EQ(s->IsDeveloper(), row.Developer);
        EXPECT_EQ(s->IsAnonymous(), row.Anonymous);
        EXPECT_TRUE(s->GetEnabled());
        EXPECT_EQ(s->GetGranteeType(), 1);
        EXPECT_EQ(s->GetDescription(), QString());
        s->SetName(QStringLiteral("other"));
        s->SetEnabled(false);
        s->SetGranteeType(2);
        s->SetDescription(QStringLiteral("x"));
        EXPECT_EQ(s->GetName(), facts.Name);
        EXPECT_TRUE(s->GetEnabled());
        EXPECT_EQ(s->GetGranteeType(), 1);
        EXPECT_EQ(s->GetDescription(), QString());
    }
    EXPECT_TRUE(Root->GetEnabled());
    EXPECT_EQ(Root->GetGranteeType(), 1);

    // A repeated login with other groups: the administrator answer stays, membership follows.
    const TRef<TServerSession> s = NewSession();
    TServerSession::TGranteeFacts facts;
    facts.Name = QStringLiteral("dave");
    s->SetGrantee(facts);
    EXPECT_FALSE(s->IsAdministrator());
    facts.MemberOfNames = {QStringLiteral("admin")};
    s->SetGrantee(facts);
    EXPECT_FALSE(s->IsAdministrator());
    EXPECT_TRUE(s->IsMemberOf(QStringLiteral("admin")));
    EXPECT_FALSE(s->IsMemberOf(QStringLiteral("Admin")));
}

TEST_F(SessionTest, Subscribers) {
    const TRef<TServerSession> s = NewSession();
    const TRef<TReceiver> receiver(new TReceiver());
    const TRef<TDeaf> deaf(new TDeaf());
    const TRef<TServerMessage> message(new TServerMessage(ServerMessageText, QStringLiteral("hi")));

    s->DispatchServerMessage(message.get()); // nobody listening
    s->Unsubscribe(receiver.get());          // not listed
    s->Subscribe(receiver.get());
    s->Subscribe(receiver.get());
    s->Subscribe(deaf.get());
    s->DispatchServerMessage(message.get());
    EXPECT_EQ(receiver->Received, 1);
    EXPECT_EQ(receiver->From, static_cast<ISession*>(static_cast<IServerSession*>(s.get())));
    EXPECT_EQ(dynamic_cast<TSessionEventDispatcher*>(s->GetEventDispatcher().get())->Count(), 2);

    // A login holds the session exclusively: delivery waits for it.
    std::atomic<bool> started{false};
    s->Lock(false);
    std::thread sender([&] {
        started = true;
        s->DispatchServerMessage(message.get());
    });
    while (!started)
        std::this_thread::yield();
    EXPECT_EQ(receiver->Received, 1);
    s->Unlock(false);
    sender.join();
    EXPECT_EQ(receiver->Received, 2);

    s->Unsubscribe(receiver.get());
    s->DispatchServerMessage(message.get());
    EXPECT_EQ(receiver->Received, 2);
}

TEST_F(SessionTest, Services) {
    const TRef<TServerSession> a = NewSession(1);
    const TRef<TServerSession> b = NewSession(2);
    const TRef<IServiceCreatorNew> services = a->Service()->New();
    EXPECT_EQ(a->Service()->New().get(), services.get());
    EXPECT_EQ(services->LockService().get(), static_cast<ILockService*>(Locks.get()));
    EXPECT_EQ(b->Service()->New()->LockService().get(), services->LockService().get());
    EXPECT_NE(services->DataService().get(), services->DataService().get());
    EXPECT_FALSE(services->TrackChangeService());

    const TRef<IDataService> data = services->DataService();
    EXPECT_EQ(dynamic_cast<TBaseService*>(data.get())->Session(), static_cast<IServerSession*>(a.get()));
    const TRef<TDataService> serverOwn = MakeRef<TDataService>(Server.get(), nullptr);
    EXPECT_EQ(serverOwn->Session()->Grantee()->GetName(), QStringLiteral("server"));
}

TEST_F(SessionTest, ListAddDeleteGet) {
    Sessions.Lock(false);
    const TRef<IServerSession> first = Sessions.Add(5);
    const TRef<IServerSession> second = Sessions.Add(5);
    Sessions.Add(6);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(Sessions.Count(), 3);
    Sessions.Delete(99);
    EXPECT_EQ(Sessions.Count(), 3);
    Sessions.Delete(5);
    ASSERT_EQ(Sessions.Count(), 1);
    EXPECT_EQ(Sessions.Get(0)->ID(), 6);
    // The held ones live on after removal.
    EXPECT_EQ(first->ID(), 5);
    EXPECT_THROW(Sessions.Get(1), EServerError);
    EXPECT_THROW(Sessions.Get(-1), EServerError);
    Sessions.Unlock(false);
}

TEST_F(SessionTest, DestructionReleasesRecordLocksOnlyWhenNoLoginHoldsTheSession) {
    NewSession(11);
    NewSession(12)->SetGranteesReferenceCount(1);
    EXPECT_EQ(Locks->Unlocked, std::vector<int64_t>{11});
    Locks->Fail = true;
    EXPECT_NO_THROW(NewSession(13));
}

TEST_F(SessionTest, AcquiredTransactionsAreListedOnlyOnceStarted) {
    const TRef<TServerSession> s = NewSession();
    const TRef<ITransaction> first = s->AcquireTransaction();
    const TRef<ITransaction> second = s->AcquireTransaction();
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(s->Transactions()->Count(), 0);
    first->Start();
    EXPECT_EQ(s->Transactions()->Count(), 1);
    EXPECT_EQ(s->Transactions()->GetByID(first->ID()).get(), first.get());
    first->Commit();
    EXPECT_EQ(s->Transactions()->Count(), 0);
}

TEST_F(SessionTest, Counters) {
    const TRef<TServerSession> s = NewSession();
    s->IncBytesReceived(10);
    s->IncBytesReceived(5);
    s->IncBytesSent(7);
    s->SetIPAddress(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(s->GetBytesReceived(), 15);
    EXPECT_EQ(s->GetBytesSent(), 7);
    EXPECT_EQ(s->GetIPAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(s->GetDiagnostics());
    EXPECT_EQ(s->CheckForOpenedSessions(), QString());
}
