// The server program from outside: logins over both protocols, bad input answered while the server
// goes on serving, a restart on the same files, and logs that keep no secret.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.Utils.h"
#include "Common/Common.Variant.h"

using namespace e2e;

namespace {

class ServerProgramE2ETest : public TServerTest {};

} // namespace

TEST_F(ServerProgramE2ETest, TheAdministratorLogsInOverBothProtocolsAndAWrongPasswordTellsNothing) {
    const auto http = Http(RootCredentials());
    const THttpAnswer login = http->Post(
        "/login", Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}}));
    EXPECT_EQ(login.Status, 200) << login.Body.toStdString();
    EXPECT_TRUE(login.Json().value(QStringLiteral("loginSuccess")).toBool()) << login.Body.toStdString();

    const auto client = Server->Client();
    EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_EQ(V2Str(client->Call(QStringLiteral("/keepalive"))->Value(QStringLiteral("success"))),
              QStringLiteral("True"));

    // A wrong password and an unknown user get the same answer on each protocol.
    const struct {
        const char* name;
        QString user;
        QString password;
    } refusals[] = {
        {"wrong password", QStringLiteral("root"), QStringLiteral("not-the-password")},
        {"unknown user", QStringLiteral("nobody"), QStringLiteral("not-the-password")},
    };
    QByteArray firstHttp;
    QString firstSocket;
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.name);
        const auto wrong = Http((row.user + u':' + row.password).toUtf8());
        const THttpAnswer answer =
            wrong->Post("/login", Form({{"username", row.user}, {"password", row.password}}));
        EXPECT_EQ(answer.Status, 401);
        const auto socket = Server->Client(QStringLiteral("e2e-wrong"));
        const TRef<TParameters> results = socket->Login(row.user, row.password);
        EXPECT_FALSE(LoginSucceeded(*results));
        const QString text = Entries(*results).join(u';');
        if (firstSocket.isEmpty()) {
            firstSocket = text;
            firstHttp = answer.Body;
        } else {
            EXPECT_EQ(text, firstSocket);
            EXPECT_EQ(answer.Body, firstHttp);
        }
    }
    // The server still serves the administrator.
    EXPECT_EQ(V2Str(client->Call(QStringLiteral("/keepalive"))->Value(QStringLiteral("success"))),
              QStringLiteral("True"));
}

TEST_F(ServerProgramE2ETest, MalformedFramesAndTruncatedBodiesAreAnsweredAndTheServerGoesOn) {
    {
        SCOPED_TRACE("a frame that is no JSON");
        const auto client = Server->Client(QStringLiteral("e2e-frame"));
        const QByteArray garbage = "{\"cid\": 4711, \"request\": ";
        const unsigned char header[4] = {0, 0, 0, uint8_t(garbage.size())};
        client->Connection->Write(header, 4);
        client->Connection->Write(garbage.constData(), garbage.size());
        // Answered with an error or closed; either way the next client is served.
        try {
            TSocketResponse response(client->Connection.get());
            response.Receive(5000);
            EXPECT_FALSE(V2Bool(response.GetResults()->Value(QStringLiteral("success")), true));
        } catch (const std::exception&) {
        }
    }
    {
        SCOPED_TRACE("a frame longer than a peer before its login may send");
        const auto client = Server->Client(QStringLiteral("e2e-large"));
        const unsigned char header[4] = {0x7f, 0xff, 0xff, 0xff};
        client->Connection->Write(header, 4);
        EXPECT_TRUE(client->Closed());
    }
    {
        SCOPED_TRACE("an HTTP body shorter than its length");
        const auto raw = ConnectBlocking(QStringLiteral("127.0.0.1"), Server->HttpPort);
        const QByteArray request =
            "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nContent-Length: 500\r\n\r\nusername=ro";
        raw->Write(request.constData(), request.size());
        raw->Disconnect(false);
    }
    ExpectServing();
}

TEST_F(ServerProgramE2ETest, ARestartOnTheSameFilesServesAgainAndTheLogsKeepNoSecret) {
    {
        const auto client = Server->Client();
        ASSERT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
    }
    EXPECT_EQ(Server->Stop(SIGTERM), 0) << Server->Output().toStdString();
    EXPECT_TRUE(Server->Output().contains(QStringLiteral("Shutting down...")))
        << Server->Output().toStdString();
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    ExpectServing();

    const QByteArray logs = AllLogs(*Server);
    EXPECT_FALSE(logs.isEmpty());
    for (const QByteArray& secret : PasswordForms(QStringLiteral("root"), Server->RootPassword)) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(logs.contains(secret));
    }
}

// The moment the ports take connections the logins are answered rightly: after each of 50 starts
// of one home, the first of them on a home the program's own set-up has just made (as a new
// installation starts), the administrator logs in at the first connection the port takes (tried
// every millisecond while the program starts), over the socket protocol after one start and over
// HTTP after the next, and then over the other protocol.
TEST_F(ServerProgramE2ETest, TheFirstLoginAtTheFirstAcceptedConnectionAfterEachStartIsAccepted) {
#if defined(__SANITIZE_THREAD__)
    // Under the thread checker a start takes several times as long; the race it looks for is the
    // same in a few starts.
    constexpr int starts = 10;
#else
    constexpr int starts = 50;
#endif
    EXPECT_EQ(Server->Stop(SIGTERM), 0);
    Server = std::make_unique<TServerProcess>(TSetUp::None);
    Server->InitDatabase();
    ASSERT_FALSE(HasFatalFailure());
    const auto socketLogin = [&] {
        const TRef<TParameters> login =
            Server->Client(QStringLiteral("e2e-first"))->Login(QStringLiteral("root"), Server->RootPassword);
        return LoginSucceeded(*login) ? QString() : Entries(*login).join(u';');
    };
    const auto httpLogin = [&](long& AStatus) {
        const THttpAnswer answer =
            Http(RootCredentials())
                ->Post("/login",
                       Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}}));
        AStatus = answer.Status;
        return answer.Status == 200 ? QString() : QString::fromUtf8(answer.Body);
    };
    const auto started = std::chrono::steady_clock::now();
    for (int start = 1; start <= starts; ++start) {
        SCOPED_TRACE(start);
        const bool socketFirst = start % 2 == 1;
        // What the first login was refused with; "none" until one was answered.
        QString refusal = QStringLiteral("none");
        std::thread first([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (std::chrono::steady_clock::now() < deadline) {
                if (socketFirst) {
                    try {
                        refusal = socketLogin();
                        return;
                    } catch (const std::exception&) {
                        // Not listening yet.
                    }
                } else {
                    // No status: the port did not take the connection yet.
                    long status = 0;
                    const QString answer = httpLogin(status);
                    if (status != 0) {
                        refusal = answer;
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        Server->Start();
        first.join();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(refusal.isEmpty()) << (socketFirst ? "socket: " : "HTTP: ") << refusal.toStdString();
        long status = 0;
        const QString other = socketFirst ? httpLogin(status) : socketLogin();
        EXPECT_TRUE(other.isEmpty()) << other.toStdString();
        if (HasFailure()) {
            std::fprintf(stderr, "%s\n", AllLogs(*Server).right(6000).constData());
            break;
        }
        EXPECT_EQ(Server->Stop(SIGTERM), 0);
    }
    std::printf("%d starts, each with its first logins, in %.1f s\n", starts,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}
