// The client session against the real server program, started as the end-to-end suite starts it:
// logins, the login again after a broken socket, pushed messages and the end of a session, the
// keep-alive, the server information, the tool protocol over the socket and a certified server.
#include "Client/tests/ClientTestSupport.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.ServerMessage.h"

#include <QJsonDocument>

using namespace e2e;
using namespace ClientTests;

namespace {

// Drives real client sessions over TCP against a server process that the fixture starts for the
// test. Tests shorten the socket intervals before logging in, because these are shared settings
// that TearDown has to put back. Two recorders collect what happens: a sink subscribed to a
// session's event dispatcher keeps the pushed messages, and a monitor set before the login keeps
// the request labels and texts. Both can be called from other threads, so their lists are read
// under their locks, and tests wait on counts instead of on single events. The last fixture swaps
// in a server with a certificate.
const QString SDesktop = QString::fromUtf16(SDesktopApplicationType);
// A login with this application type leaves the keep-alive off and SocketResponseTimeout at 0,
// which the first test checks. Tests that need the keep-alive log in as SDesktop.
const QString SRunner = QStringLiteral("quor.vane.command");

class TSink : public TInterfacedObject, public virtual IOnServerMessage {
public:
    void OnServerMessage(ISession*, IServerMessage* AMsg) override {
        const std::lock_guard guard(Lock);
        Types.push_back(AMsg->Type());
        Texts << AMsg->Message();
        // One delivery off the main thread turns the flag false for good, so a single check at the
        // end covers every message received.
        OnMainThread = OnMainThread && TMainThread::IsMainThread();
    }
    // Takes the lock itself. std::mutex is not recursive, so a caller must not hold Lock when
    // calling this.
    int CountOf(uint32_t AType) {
        const std::lock_guard guard(Lock);
        return int(std::count(Types.begin(), Types.end(), AType));
    }
    std::mutex Lock;
    std::vector<uint32_t> Types;
    QStringList Texts;
    bool OnMainThread = true;
};

class TMonitor : public TInterfacedObject, public virtual ISessionDiagnostics {
public:
    // Sent and OnMainThread grow together, so one index fits both. Texts also takes the received
    // texts, so its positions drift away from those of Sent: after one request and its answer,
    // Sent has one entry and Texts two.
    void OnSend(TStream&, const QString& ALabel, const QString& AText) override {
        const std::lock_guard guard(Lock);
        Sent << ALabel;
        Texts << AText;
        OnMainThread.push_back(TMainThread::IsMainThread());
    }
    void OnReceive(TStream&, const QString&, const QString& AText) override {
        const std::lock_guard guard(Lock);
        Texts << AText;
    }
    int CountOf(const QString& ALabel) {
        const std::lock_guard guard(Lock);
        return int(Sent.count(ALabel));
    }
    std::mutex Lock;
    QStringList Sent;
    QStringList Texts;
    std::vector<bool> OnMainThread;
};

class ClientSessionE2ETest : public TServerTest {
protected:
    void TearDown() override {
        // These values outlive a single test. A test that set a 200 ms interval, or a login that
        // left the response timeout at 0, would otherwise change how the next test behaves.
        SocketResponseTimeout = 300000;
        SocketKeepAliveInterval = 60000;
        SocketServerMessagesInterval = 1000;
        TServerTest::TearDown();
    }
    QString System() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    // Returns the session even when the server refuses the login. The caller tells the two apart
    // by the tables, which are empty after a refusal, or by an ID of 0.
    TRef<TClientSession> LoggedIn(const QString& AUser, const QString& APassword, const QString& AApplication,
                                  TDataArray* ATables = nullptr) {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        const TDataArray tables =
            session->GranteeLogin(System(), AUser, CryptPassword(APassword), QStringLiteral("pc-") + AUser,
                                  QStringLiteral("uid-") + AUser, AApplication);
        if (ATables) *ATables = tables;
        return session;
    }
    // A user made by the administrator over the socket protocol, enabled or not.
    void AddUser(const QString& AName, const QString& APassword, bool AEnabled = true, bool AEdit = false) {
        const auto admin = Server->Client(QStringLiteral("admin-pc"));
        // An ASSERT in this helper returns from the helper only. The calling test goes on, and its
        // own login is then likely to fail as well.
        ASSERT_TRUE(LoginSucceeded(*admin->Login(QStringLiteral("root"), Server->RootPassword)));
        // The ID is fixed, which lets an edit hit the user added earlier in the same test. It also
        // means that two adds in one test would use the same ID.
        TDispatchClient::TParams params{{"ID", QStringLiteral("A0000000000000000000000000000001")},
                                        {"NAME", AName},
                                        {"LABEL", AName},
                                        {"DSDN", QString()},
                                        {"ENABLED", AEnabled},
                                        {"TYP", 1},
                                        {"DESCRIPTION", QString()},
                                        {"OCCUPATION", QString()},
                                        {"TITLE", QString()},
                                        {"EMAIL", QString()},
                                        {"LOCKPER", 0}};
        // An edit sends no password, so APassword is ignored then and callers pass an empty
        // string.
        if (!AEdit) params.emplace_back("PWD", CryptPassword(APassword));
        const TRef<TParameters> results =
            admin->Call(AEdit ? QStringLiteral("/grantee/edit") : QStringLiteral("/grantee/add"), params);
        ASSERT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
    }
};

TEST_F(ClientSessionE2ETest, LoginsOfTheAdministratorAndAWrongPassword) {
    TDataArray tables;
    const TRef<TClientSession> root =
        LoggedIn(QStringLiteral("root"), Server->RootPassword, SRunner, &tables);
    ASSERT_FALSE(tables.empty());
    EXPECT_NE(root->ID(), 0);
    EXPECT_EQ(root->Grantee()->GetName(), QStringLiteral("root"));
    EXPECT_FALSE(root->Grantee()->GetID().isEmpty());
    EXPECT_EQ(SocketResponseTimeout.load(), 0);
    EXPECT_FALSE(root->IsSecureConnection());
    EXPECT_FALSE(root->GetKeepAlive());
    // The login above left the timeout at 0. It is set back to a known value so that the check at
    // the end can show that a refused login leaves it alone.
    SocketResponseTimeout = 300000;

    const TRef<TClientSession> wrong =
        LoggedIn(QStringLiteral("root"), QStringLiteral("not-it"), SDesktop, &tables);
    // The same variable held the tables of the good login, so this also shows that the refused
    // login returned an empty array.
    EXPECT_TRUE(tables.empty());
    EXPECT_EQ(wrong->ID(), 0);
    EXPECT_EQ(wrong->Grantee()->GetName(), QString());
    // A refused login does not cost the connection: the socket stays open while the session has no
    // ID and no user name.
    EXPECT_TRUE(wrong->SocketConnection()->Connected());
    EXPECT_EQ(SocketResponseTimeout.load(), 300000);
}

TEST_F(ClientSessionE2ETest, TheServerInformationWithTheMonitorSeeingNoSecret) {
    const TRef<TMonitor> monitor = MakeRef<TMonitor>();
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    // Set before the login so that the login request, which carries the encrypted password, is
    // among the recorded texts searched below.
    session->SetDiagnostics(monitor.get());
    session->GranteeLogin(System(), QStringLiteral("root"), CryptPassword(Server->RootPassword),
                          QStringLiteral("pc"), QStringLiteral("uid"), SRunner);
    const TRef<INamedProperties> info = session->ServerInfo();
    const auto value = [&](const char* AName) {
        const TRef<INamedProperty> entry = info->Get(QLatin1String(AName));
        // A missing entry and an empty value both come out as an empty string here. That is why
        // aiApiKey is also checked with Exists: it must be present and blank.
        return entry ? V2Str(entry->GetValue()) : QString();
    };
    EXPECT_EQ(value("serverVersion"), QStringLiteral("1.3.18"));
    const QString key = value("EncryptionKey");
    // The search further down needs a real key, because every string contains the empty one.
    EXPECT_FALSE(key.isEmpty());
    EXPECT_TRUE(info->Exists(QStringLiteral("aiApiKey")));
    EXPECT_EQ(value("aiApiKey"), QString());
    const std::lock_guard guard(monitor->Lock);
    const QString seen = monitor->Texts.join(u'\n');
    EXPECT_FALSE(seen.contains(key));
    EXPECT_FALSE(seen.contains(CryptPassword(Server->RootPassword)));
    EXPECT_TRUE(seen.contains(QStringLiteral("****")));
    EXPECT_TRUE(monitor->Sent.contains(QStringLiteral("/server/info")));
}

TEST_F(ClientSessionE2ETest, ABrokenSocketUnderALoginReconnectsAndLogsInAgainInTheSameSession) {
    AddUser(QStringLiteral("clerk"), QStringLiteral("Clerk-Pw-1"));
    const TRef<TMonitor> monitor = MakeRef<TMonitor>();
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    session->SetDiagnostics(monitor.get());
    ASSERT_FALSE(session
                     ->GranteeLogin(System(), QStringLiteral("clerk"),
                                    CryptPassword(QStringLiteral("Clerk-Pw-1")), QStringLiteral("pc"),
                                    QStringLiteral("uid"), SRunner)
                     .empty());
    const int64_t id = session->ID();
    const int64_t record = session->SocketConnection()->ServerConnectionID();
    // Breaks the connection underneath a session that is logged in. The next call has to notice
    // this, connect again and repeat the login, while the session ID and the server's connection
    // ID both stay the same.
    session->SocketConnection()->TCPSocket()->Abort();
    session->CheckForOpenedSessions();
    EXPECT_EQ(session->ID(), id);
    EXPECT_EQ(session->SocketConnection()->ServerConnectionID(), record);
    {
        const std::lock_guard guard(monitor->Lock);
        // One login from GranteeLogin and one from the reconnect.
        EXPECT_EQ(monitor->Sent.count(QStringLiteral("/login")), 2);
        // Looks for the repeated login by its loginReason field. A position in Sent would not
        // help, because Texts also holds the answers. If nothing matches, the index ends at the
        // size, and the assertion below stops the test before it is used.
        qsizetype again = 0;
        while (again < monitor->Texts.size() &&
               !monitor->Texts[again].contains(QStringLiteral("loginReason")))
            ++again;
        ASSERT_LT(again, monitor->Texts.size());
        for (const char* name : {"sid", "username", "password", "NAME", "PWD", "COMPUTER_NAME",
                                 "COMPUTER_UID", "APP_TYP", "loginReason"})
            EXPECT_TRUE(
                monitor->Texts[again].contains(QLatin1Char('"') + QLatin1String(name) + QLatin1Char('"')))
                << name;
        // The answer names the same session.
        ASSERT_GT(monitor->Texts.size(), again + 1);
        EXPECT_TRUE(monitor->Texts[again + 1].contains(QString::number(id)))
            << monitor->Texts[again + 1].toStdString();
    }

    // Meanwhile the administrator switches the user off: the next login after a broken socket fails.
    AddUser(QStringLiteral("clerk"), QString(), false, true);
    session->SocketConnection()->TCPSocket()->Abort();
    try {
        session->CheckForOpenedSessions();
        // Reached only if the login again went through. Any exception other than EClientError
        // leaves the try block and fails the test too.
        FAIL() << "no error";
    } catch (const EClientError& e) {
        // Compared letter for letter, so a change in the message's wording shows up here.
        EXPECT_EQ(e.Description(),
                  QStringLiteral("User 'clerk' does not egsist in the system or is deactivated"));
        // The method name shows that the error arose while reconnecting and not in the check that
        // set it off.
        EXPECT_EQ(e.Method(), QStringLiteral("OnReconnect"));
    }
}

TEST_F(ClientSessionE2ETest, MessagesReachTheOtherSessionWithinAPollAndEndSessionEndsIt) {
    // Set before any login so that the sessions start with the short intervals: 200 ms between
    // message polls and 300 ms between keep-alives.
    SocketServerMessagesInterval = 200;
    SocketKeepAliveInterval = 300;
    AddUser(QStringLiteral("clerk"), QStringLiteral("Clerk-Pw-1"));
    const TRef<TClientSession> admin = LoggedIn(QStringLiteral("root"), Server->RootPassword, SRunner);
    // The administrator's login has just left this shared timeout at 0, so it is set back before
    // the clerk's session starts.
    SocketResponseTimeout = 300000;
    const TRef<TMonitor> monitor = MakeRef<TMonitor>();
    const TRef<TClientSession> clerk = MakeRef<TClientSession>();
    clerk->SetDiagnostics(monitor.get());
    clerk->SetEnableServerMessages(true);
    ASSERT_FALSE(clerk
                     ->GranteeLogin(System(), QStringLiteral("clerk"),
                                    CryptPassword(QStringLiteral("Clerk-Pw-1")), QStringLiteral("pc"),
                                    QStringLiteral("uid"), SDesktop)
                     .empty());
    EXPECT_TRUE(clerk->GetKeepAlive());
    const TRef<TSink> sink = MakeRef<TSink>();
    clerk->GetEventDispatcher()->Subscribe(static_cast<IOnServerMessage*>(sink.get()));

    // The keep-alive goes out on the main thread.
    ASSERT_TRUE(WaitFor([&] { return monitor->CountOf(QStringLiteral("/keepalive")) >= 2; }));

    const TRef<TServerMessage> text =
        MakeRef<TServerMessage>(ServerMessageText, QStringLiteral("tea is ready"));
    admin->PostServerMessage(clerk->ID(), QString(), QString(), text.get(), false);
    ASSERT_TRUE(WaitFor([&] { return sink->CountOf(ServerMessageText) == 1; }, 5000));
    {
        // The inner block gives the lock back before the next CountOf, which takes the same mutex.
        const std::lock_guard guard(sink->Lock);
        EXPECT_EQ(sink->Texts.back(), QStringLiteral("tea is ready"));
    }

    admin->EndSession(clerk->ID());
    ASSERT_TRUE(WaitFor([&] { return sink->CountOf(ServerMessageSessionEnded) == 1; }, 5000));
    EXPECT_FALSE(clerk->GetKeepAlive());
    // The condition is never true, so this is a plain wait of 800 ms. At 200 ms a poll, that
    // leaves room for about four more, and a second end message would show up in the count.
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(sink->CountOf(ServerMessageSessionEnded), 1);
    EXPECT_TRUE(sink->OnMainThread);
    // The same wait again, now for the keep-alive: at 300 ms two more would have gone out if the
    // timer were still running.
    const int keepAlives = monitor->CountOf(QStringLiteral("/keepalive"));
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(monitor->CountOf(QStringLiteral("/keepalive")), keepAlives);
    // Held to the end of the test, so the loop reads the lists directly; CountOf would block on
    // this lock.
    const std::lock_guard guard(monitor->Lock);
    for (qsizetype i = 0; i < monitor->Sent.size(); ++i) {
        if (monitor->Sent[i] == QLatin1String("/keepalive")) {
            EXPECT_TRUE(monitor->OnMainThread[size_t(i)]);
        }
    }
}

TEST_F(ClientSessionE2ETest, TheKeepAliveStopsWithDisconnect) {
    SocketKeepAliveInterval = 200;
    const TRef<TMonitor> monitor = MakeRef<TMonitor>();
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    session->SetDiagnostics(monitor.get());
    session->GranteeLogin(System(), QStringLiteral("root"), CryptPassword(Server->RootPassword),
                          QStringLiteral("pc"), QStringLiteral("uid"), SDesktop);
    ASSERT_TRUE(WaitFor([&] { return monitor->CountOf(QStringLiteral("/keepalive")) >= 2; }));
    session->SocketConnection()->Disconnect();
    // Read after Disconnect so that a keep-alive sent just before it is counted. The 800 ms that
    // follow would fit four more at 200 ms each.
    const int sent = monitor->CountOf(QStringLiteral("/keepalive"));
    WaitFor([] { return false; }, 800);
    EXPECT_EQ(monitor->CountOf(QStringLiteral("/keepalive")), sent);
}

TEST_F(ClientSessionE2ETest, TheToolProtocolOverTheSocketAnswersAsTheHTTPEndpoint) {
    AddUser(QStringLiteral("clerk"), QStringLiteral("Clerk-Pw-1"));
    const TRef<TClientSession> root = LoggedIn(QStringLiteral("root"), Server->RootPassword, SRunner);
    // Sends one tool protocol method over the session's socket and returns the answer's output
    // parameter as text. A refusal by the server arrives as an exception, which the clerk's part
    // below relies on.
    const auto call = [](TClientSession& ASession, const char* AMethod) {
        const TRef<TParameters> params = MakeRef<TParameters>();
        params->Add(QStringLiteral("method"), TVariant(QString::fromLatin1(AMethod)));
        // The method's parameters travel as JSON text, here an empty object, to match the params
        // of the HTTP request below.
        params->Add(QStringLiteral("params"), TVariant(QStringLiteral("{}")));
        const TRef<TParameters> results = MakeRef<TParameters>();
        ASession.SocketConnection()->PostRequest(RequestID::AIMcp, params.get(), results.get(), nullptr,
                                                 false, 0, true);
        return V2Str(results->Value(QStringLiteral("output")));
    };
    const QString tools = call(*root, "tools/list");
    const THttpAnswer http =
        Http(RootCredentials())
            ->Send("POST", "/mcp/", R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})",
                   "application/json");
    ASSERT_EQ(http.Status, 200) << http.Body.toStdString();
    // The socket returns the bare result, while HTTP wraps it in a JSON-RPC envelope, so only its
    // result member is compared. Comparing parsed objects makes spacing and key order irrelevant.
    EXPECT_EQ(QJsonDocument::fromJson(tools.toUtf8()).object(),
              QJsonDocument::fromJson(http.Body).object().value(QStringLiteral("result")).toObject());

    const TRef<TClientSession> clerk =
        LoggedIn(QStringLiteral("clerk"), QStringLiteral("Clerk-Pw-1"), SRunner);
    try {
        call(*clerk, "tools/list");
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Only the start is compared, because the message goes on after these words.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("You do not have 'Execute AI' right granted on")))
            << e.Message().toStdString();
    }
}

class ClientSessionTLSE2ETest : public ClientSessionE2ETest {
protected:
    // Does not call the base SetUp and builds the server itself, because the certificate lines
    // must be in the configuration file before the server starts.
    void SetUp() override {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        Server = std::make_unique<TServerProcess>(SetUpKind);
        // A constructor cannot stop the test, so a fatal failure recorded while the server was
        // being prepared is checked here before its files are touched.
        if (HasFatalFailure()) return;
        const TTestCertificates& certificates = TTestCertificates::Get();
        QByteArray config = ReadFile(Server->ConfigFile());
        config += "Cert=" + certificates.Leaf.toUtf8() + "\nCertKey=" + certificates.LeafKey.toUtf8() + '\n';
        WriteFile(Server->ConfigFile(), config);
        Server->Start();
    }
};

TEST_F(ClientSessionTLSE2ETest, ACertifiedServerGivesASecureConnection) {
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    // Must come before the login, since the certificate is checked while the connection is being
    // made.
    session->SetTrustedCertificateFile(TTestCertificates::Get().CA);
    const TDataArray tables = session->GranteeLogin(
        QStringLiteral("localhost:%1").arg(Server->SocketPort), QStringLiteral("root"),
        CryptPassword(Server->RootPassword), QStringLiteral("pc"), QStringLiteral("uid"), SRunner);
    EXPECT_FALSE(tables.empty());
    EXPECT_TRUE(session->IsSecureConnection());
    // On a healthy secure connection the check for a lost session has to pass quietly.
    EXPECT_NO_THROW(session->CheckForOpenedSessions());

    // Without the CA the same server is not trusted, and nothing goes in the clear instead.
    const TRef<TClientSession> stranger = MakeRef<TClientSession>();
    // The type matters: a fallback to an unencrypted connection would log in without an error, and
    // the missing ETLSError would fail the test.
    EXPECT_THROW(stranger->GranteeLogin(QStringLiteral("localhost:%1").arg(Server->SocketPort),
                                        QStringLiteral("root"), CryptPassword(Server->RootPassword),
                                        QStringLiteral("pc"), QStringLiteral("uid"), SRunner),
                 ETLSError);
}

} // namespace
