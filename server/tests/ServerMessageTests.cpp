// Server messages: which sessions a posted message reaches, the end of a session, who may send
// what, the load-balancing nodes, and two servers on loopback ports that pass messages between
// their sessions as main and worker node.
#include "server/tests/NodeTestSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"
#include "Communication/Socket.Server.h"
#include "Communication/Socket.ServerConnection.h"
#include "Common/tests/TestPorts.h"

#include <chrono>
#include <map>
#include <thread>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

TRef<IServerMessage> Message(const QString& text, uint32_t type = ServerMessageText) {
    return TRef<IServerMessage>(MakeRef<TServerMessage>(type, text).get());
}

class ServerMessageTest : public ::testing::Test {
protected:
    TRef<TNodeTestServer> Server{new TNodeTestServer()};
    TRef<TMessageRecorder> Recorder{new TMessageRecorder()};
    TRef<TServerSession> Anna, Bob, Sales, Carl, Dora, Admin, Node;

    void SetUp() override {
        Server->Config.SetLicenseServerUser(QStringLiteral("node"));
        Anna = Add(1, "anna", "PC-A", "10.0.0.1", {QStringLiteral("sales")});
        Bob = Add(2, "bob", "PC-B", "10.0.0.2");
        Sales = Add(3, "Sales", "PC-C", "10.0.0.3");
        Carl = Add(2, "carl", "PC-D", "10.0.0.4");
        Dora = Add(5, "dora", "PC-E", "10.0.0.5", {QStringLiteral("sales")});
    }
    void TearDown() override {
        Anna = Bob = Sales = Carl = Dora = Admin = Node = nullptr;
        Server->Shutdown();
    }
    TRef<TServerSession> Add(int64_t id, const char* name, const char* computer, const char* ip,
                             const QStringList& groups = {}) {
        TRef<TServerSession> session = Server->AddSession(
            id, QString::fromLatin1(name), QString::fromLatin1(computer), QString::fromLatin1(ip), groups);
        session->Subscribe(Recorder.get());
        return session;
    }
    void Post(IServerSession* caller, int64_t id, const QString& user, const QString& host,
              IServerMessage* message, bool propagated = false) {
        Server->ProcessServerMessage(caller, id, user, host, message, propagated);
    }
};

TEST_F(ServerMessageTest, AMessageReachesTheSessionsItNamesButTheCallers) {
    struct Row {
        const char* name;
        int64_t id;
        const char* user;
        const char* host;
        QStringList expected;
    };
    const Row rows[] = {
        {"any session", -1, "", "", {"Sales:m", "bob:m", "carl:m", "dora:m"}},
        {"one id, two users", 2, "", "", {"bob:m", "carl:m"}},
        {"user in capitals", -1, "BOB", "", {"bob:m"}},
        {"group and the grantee of its name", -1, "sales", "", {"Sales:m", "dora:m"}},
        {"computer name", -1, "", "pc-b", {"bob:m"}},
        {"address", -1, "", "10.0.0.5", {"dora:m"}},
        {"id and user together", 2, "carl", "", {"carl:m"}},
        {"the caller's own id", 1, "", "", {}},
        {"nobody", 9, "", "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<TMessageRecorder> recorder(new TMessageRecorder());
        for (const auto& session : {Anna, Bob, Sales, Carl, Dora}) {
            session->Unsubscribe(Recorder.get());
            session->Subscribe(recorder.get());
        }
        Post(Anna.get(), row.id, QString::fromLatin1(row.user), QString::fromLatin1(row.host),
             Message(QStringLiteral("m")).get());
        EXPECT_EQ(recorder->Received(), row.expected);
        Recorder = recorder;
    }
    EXPECT_EQ(Server->SessionCount(), 5);
}

TEST_F(ServerMessageTest, EndOfSessionIsDeliveredThenTheSessionsGo) {
    Admin = Add(7, "root", "PC-R", "10.0.0.9");
    Post(Admin.get(), 2, QString(), QString(),
         Message(QStringLiteral("bye"), ServerMessageSessionEnded).get());
    EXPECT_EQ(Recorder->Received(), (QStringList{"bob:bye", "carl:bye"}));
    EXPECT_EQ(Server->SessionCount(), 4);

    // For the caller's own id nothing is delivered and nothing deleted.
    Post(Admin.get(), 7, QString(), QString(),
         Message(QStringLiteral("self"), ServerMessageSessionEnded).get());
    EXPECT_EQ(Recorder->Received().size(), 2);
    EXPECT_EQ(Server->SessionCount(), 4);
}

TEST_F(ServerMessageTest, OnlyTheServerAnAdministratorOrANodeEndsSessionsOrPassesMessagesOn) {
    Admin = Add(7, "ada", "PC-R", "10.0.0.9", {QStringLiteral("admin")});
    Node = Add(8, "NODE", "PC-N", "10.0.0.8");
    struct Row {
        const char* name;
        IServerSession* caller;
        uint32_t type;
        bool propagated;
        bool allowed;
    };
    const Row rows[] = {
        {"plain user ends a session", Anna.get(), ServerMessageSessionEnded, false, false},
        {"plain user claims another node", Anna.get(), ServerMessageText, true, false},
        {"plain user's text", Anna.get(), ServerMessageText, false, true},
        {"administrator", Admin.get(), ServerMessageSessionEnded, false, true},
        {"node account in capitals", Node.get(), ServerMessageText, true, true},
        {"root session", Server->Root.get(), ServerMessageText, true, true},
        {"the server's own work", nullptr, ServerMessageSessionEnded, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = Recorder->Received().size();
        // A session id no session has, so that an allowed end of session deletes nothing.
        const auto post = [&] {
            Post(row.caller, -1, QStringLiteral("bob"), QString(),
                 Message(QStringLiteral("x"), row.type).get(), row.propagated);
        };
        if (row.allowed) {
            post();
            EXPECT_EQ(Recorder->Received().size(), before + 1);
        } else {
            EXPECT_THROW(post(), EServerError);
            EXPECT_EQ(Recorder->Received().size(), before);
        }
    }
    EXPECT_THROW(Post(Anna.get(), 2, QString(), QString(),
                      Message(QStringLiteral("bye"), ServerMessageSessionEnded).get()),
                 EServerError);
    EXPECT_THROW(Post(Admin.get(), -1, QString(), QString(), nullptr), EServerError);
    EXPECT_EQ(Server->SessionCount(), 7);
}

TEST(LoadBalancingNodes, NodesFromTheSettingAndRedirectsToTheLeastLoaded) {
    struct Row {
        const char* name;
        const char* setting;
        QStringList hosts;
        QStringList redirects;
    };
    const Row rows[] = {
        {"no setting", "", {}, {"", ""}},
        {"two nodes", "a:8091;b", {"a:8091", "b"}, {"a:8091", "b", "a:8091", "b"}},
        {"trailing separator", "a;", {"a", ""}, {"a", "", "a"}},
    };
    // Every host answers here.
    TLoadBalancingNodes nodes([](const QString&) { return true; });
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        nodes.Init(QString::fromLatin1(row.setting));
        EXPECT_EQ(nodes.Hosts(), row.hosts);
        QStringList redirects;
        for (qsizetype i = 0; i < row.redirects.size(); ++i)
            redirects << nodes.Redirect();
        EXPECT_EQ(redirects, row.redirects);
    }
    // The empty host still counted its redirect.
    EXPECT_EQ(nodes.Get(1)->Load.load(), 1);
}

TEST(LoadBalancingNodes, ConcurrentRedirectsLoseNoCount) {
    TLoadBalancingNodes nodes([](const QString&) { return true; });
    nodes.Init(QStringLiteral("a;b;c"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&nodes] {
            for (int i = 0; i < 300; ++i)
                nodes.Redirect();
        });
    for (auto& thread : threads)
        thread.join();
    int32_t total = 0;
    for (int32_t i = 0; i < nodes.Count(); ++i)
        total += nodes.Get(i)->Load.load();
    EXPECT_EQ(total, 1200);
}

// A worker that has gone takes no logins: it is passed over, and with none left the main node
// serves the login itself.
TEST(LoadBalancingNodes, ANodeThatDoesNotAnswerIsPassedOverAndWithNoneLeftTheMainServes) {
    QStringList down{QStringLiteral("b")};
    QStringList tried;
    TLoadBalancingNodes nodes([&](const QString& AHost) {
        tried << AHost;
        return !down.contains(AHost);
    });
    nodes.Init(QStringLiteral("a;b;c"));
    QStringList redirects;
    for (int i = 0; i < 4; ++i)
        redirects << nodes.Redirect();
    EXPECT_EQ(redirects, (QStringList{"a", "c", "a", "c"}));
    // Passed over, it is not asked again at once; its count stays as it was.
    EXPECT_EQ(tried.count(QStringLiteral("b")), 1);
    EXPECT_EQ(nodes.Get(1)->Load.load(), 0);
    down << QStringLiteral("a") << QStringLiteral("c");
    EXPECT_EQ(nodes.Redirect(), QString());
}

// A port of loopback that nothing listens on.
uint16_t ClosedPort() {
    return TestPorts::TListeningPort().Port();
}

TEST(LoadBalancingNodes, AHostIsReachableWhenItsPortTakesAConnection) {
    const TestPorts::TListeningPort listening;
    EXPECT_TRUE(TLoadBalancingNodes::ReachableByTCP(QString::fromStdString(listening.Host())));
    for (const QString& host : {QStringLiteral("127.0.0.1:%1").arg(ClosedPort()), QStringLiteral("127.0.0.1:x8"),
                                QStringLiteral("127.0.0.1:70000")})
        EXPECT_FALSE(TLoadBalancingNodes::ReachableByTCP(host)) << host.toStdString();
}

// ---------------------------------------------------------------------------------------------
// Two nodes on loopback ports

// The servers behind the socket servers of the test.
std::mutex gNodesLock;
std::map<TSocketServer*, TNodeTestServer*> gNodes;

TNodeTestServer* NodeOf(TSocketServer* socketServer) {
    const std::lock_guard guard(gNodesLock);
    const auto found = gNodes.find(socketServer);
    return found == gNodes.end() ? nullptr : found->second;
}

// The least dispatch a node needs: the login of the shared account gets a session of that server,
// a message request goes to the session's PostServerMessage.
class TNodeTestConnection : public TSocketServerConnection {
public:
    explicit TNodeTestConnection(TSocketServerConnections* AConnections)
        : TSocketServerConnection(AConnections) {}

    bool IsAuthenticated() override { return fAuthenticated.load(); }
    QString AuthenticatedUserName() override { return {}; }
    QString AuthenticatedPassword() override { return {}; }
    void ProcessRequest(IRequest* ARequest, IResponse* AResponse) override {
        TSocketServerConnection::ProcessRequest(ARequest, AResponse);
        TParameters& params = *ARequest->GetParams();
        TParameters& results = *AResponse->GetResults();
        try {
            TNodeTestServer* server = NodeOf(GetSocketServer());
            if (!server) throw EServerError(QStringLiteral("No server"));
            const auto text = [&params](const char* name) {
                return V2Str(params.Value(QString::fromLatin1(name)));
            };
            if (ARequest->GetRequestID() == RequestID::Login) {
                SetLoginParams(text("username") + u';' + text("APP_TYP") + u';' +
                               (V2Bool(params.Value(QStringLiteral("loginRedirect")), true)
                                    ? QStringLiteral("redirect")
                                    : QStringLiteral("stay")));
                const bool known = text("username") == server->Config.LicenseServerUser() &&
                                   text("password") == CryptPassword(server->Config.LicenseServerPassword());
                if (known) {
                    fSession = server->AcquireSession(GetServerConnectionID(), text("username"),
                                                      text("COMPUTER_NAME"), text("COMPUTER_UID"));
                    fAuthenticated = true;
                }
                results.Add(QStringLiteral("loginSuccess"), TVariant(known), false);
            } else if (ARequest->GetRequestID() == RequestID::Message) {
                if (!fSession)
                    throw EServerError(QStringLiteral("In order to execute requests you must log in first!"));
                const TRef<TServerMessage> message(new TServerMessage());
                message->FromString(text("message"));
                fSession->PostServerMessage(V2Int64(params.Value(QStringLiteral("session"))), text("user"),
                                            text("host"), message.get(),
                                            V2Bool(params.Value(QStringLiteral("propagated")), false));
            }
            results.Add(QStringLiteral("success"), TVariant(true), false);
        } catch (const std::exception& e) {
            SetRequestError(results, e);
        }
    }

    // User, application type and redirect choice of the last login.
    static QString LoginParams() {
        const std::lock_guard guard(fLoginLock);
        return fLoginParams;
    }

private:
    static void SetLoginParams(const QString& AText) {
        const std::lock_guard guard(fLoginLock);
        fLoginParams = AText;
    }
    static inline std::mutex fLoginLock;
    static inline QString fLoginParams;
    std::atomic<bool> fAuthenticated{false};
    TRef<IServerSession> fSession;
};

class NodeLoopbackTest : public ::testing::Test {
protected:
    struct TNode {
        TRef<TNodeTestServer> Server{new TNodeTestServer()};
        std::unique_ptr<TSocketServer> Socket;
        uint16_t Port = 0;
        QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Port); }
    };
    TNode Main, Worker;
    TRef<TMessageRecorder> Recorder{new TMessageRecorder()};

    void SetUp() override {
        LogSettings().fLogLevel = {llError, llOperation, llInfo};
        TRequestMappings::InitMappings(
            {{RequestID::Login, QStringLiteral("/login"), {rmoDecodeBodyToParams}},
             {RequestID::Message, QStringLiteral("/message"), {rmoDecodeBodyToParams}}});
        for (TNode* node : {&Main, &Worker}) {
            node->Server->Config.SetLicenseServerUser(QStringLiteral("node"));
            node->Server->Config.SetLicenseServerPassword(QStringLiteral("node-pw"));
            node->Socket = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TNodeTestConnection>);
            node->Socket->SetPort(0);
            node->Socket->Start();
            node->Port = node->Socket->BoundSocketPort();
            const std::lock_guard guard(gNodesLock);
            gNodes[node->Socket.get()] = node->Server.get();
        }
        Worker.Server->Config.SetLicenseServer(Main.Address());
    }
    void TearDown() override {
        TServerMessagePropagator::WaitForForwarding();
        for (TNode* node : {&Main, &Worker}) {
            {
                const std::lock_guard guard(gNodesLock);
                gNodes.erase(node->Socket.get());
            }
            node->Socket.reset();
            node->Server->Shutdown();
        }
        TRequestMappings::ClearMappings();
    }
    TRef<TServerSession> Add(TNode& node, int64_t id, const char* name) {
        TRef<TServerSession> session = node.Server->AddSession(id, QString::fromLatin1(name));
        session->Subscribe(Recorder.get());
        return session;
    }
    bool Received(const QStringList& expected) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Recorder->Received() != expected && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TServerMessagePropagator::WaitForForwarding();
        return Recorder->Received() == expected;
    }
};

TEST_F(NodeLoopbackTest, AMessagePostedAtAWorkerReachesBothNodesThroughTheMain) {
    Main.Server->Config.SetLoadBalancing(Worker.Address());
    Main.Server->NodeList.Init(Main.Server->Config.LoadBalancing());
    Add(Main, 11, "anna");
    const TRef<TServerSession> carl = Add(Worker, 22, "carl");
    Add(Worker, 21, "bob");
    carl->PostServerMessage(-1, QString(), QString(), Message(QStringLiteral("hello")).get(), false);
    // The poster's own session gets its message back from the main node.
    EXPECT_TRUE(Received({"anna:hello", "bob:hello", "carl:hello"}))
        << Recorder->Received().join(u',').toStdString();
    // The main node logged in at the worker with its own account, never to be sent on.
    EXPECT_EQ(TNodeTestConnection::LoginParams(), QStringLiteral("node;quor.vane.server;stay"));
}

TEST_F(NodeLoopbackTest, AnUnreachableWorkerIsLoggedAndTheOthersStillGetTheMessage) {
    Main.Server->Config.SetLoadBalancing(QStringLiteral("127.0.0.1:%1;127.0.0.1:x8;").arg(ClosedPort()) +
                                         Worker.Address());
    Main.Server->NodeList.Init(Main.Server->Config.LoadBalancing());
    const TRef<TServerSession> anna = Add(Main, 11, "anna");
    Add(Main, 12, "ben");
    Add(Worker, 21, "bob");
    anna->PostServerMessage(-1, QString(), QString(), Message(QStringLiteral("tea")).get(), false);
    EXPECT_TRUE(Received({"ben:tea", "bob:tea"})) << Recorder->Received().join(u',').toStdString();
    const QString log = DefaultLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("Error propagating server message to worker nodes.")));
    EXPECT_TRUE(log.contains(QStringLiteral("'x8' is not a valid integer value")));
}

TEST_F(NodeLoopbackTest, AWorkerWithoutItsMainNodeLogsAndDeliversNothing) {
    Worker.Server->Config.SetLicenseServer(QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
    const TRef<TServerSession> bob = Add(Worker, 21, "bob");
    Add(Worker, 22, "carl");
    bob->PostServerMessage(-1, QString(), QString(), Message(QStringLiteral("lost")).get(), false);
    EXPECT_EQ(Recorder->Received(), QStringList());
    EXPECT_TRUE(
        DefaultLogText().contains(QStringLiteral("Error propagating server message to the main server.")));
}

TEST_F(NodeLoopbackTest, AMainNodeRefusesAPlainUsersClaimToBeANode) {
    Worker.Server->Config.SetLicenseServerPassword(QStringLiteral("wrong"));
    Add(Main, 11, "anna");
    const TRef<TServerSession> bob = Add(Worker, 21, "bob");
    bob->PostServerMessage(-1, QString(), QString(), Message(QStringLiteral("sneak")).get(), false);
    EXPECT_EQ(Recorder->Received(), QStringList());
    EXPECT_TRUE(DefaultLogText().contains(QStringLiteral("you must log in first")));
}

} // namespace
