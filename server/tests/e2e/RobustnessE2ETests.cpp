// What no request and no second program may do to a running server: bodies nested past the
// parser's limit over HTTP and HTTPS, a second program on the same configuration, a system
// database file that goes while the server runs, and restarts among clients logging in and out.
#include "server/tests/e2e/E2ESupport.h"

#include <atomic>
#include <semaphore>

using namespace e2e;

namespace {

const QString SContact = QStringLiteral("CONTACT");

// One POST over HTTP or HTTPS on a connection of its own; status 0 when no answer came.
THttpAnswer Post(const QByteArray& AURL, const QByteArray& ABody, const QByteArray& AUserPassword,
                 const char* AContentType = "application/json") {
    return THttpClient(AURL, AUserPassword).Send("POST", {}, ABody, AContentType);
}

class RobustnessE2ETest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        RegisterRequestMappings();
    }
    void Make(TSetUp ASetUp) {
        Server = std::make_unique<TServerProcess>(ASetUp);
    }
    bool Running() const {
        int status = 0;
        return Server->Pid > 0 && waitpid(Server->Pid, &status, WNOHANG) == 0;
    }
    std::unique_ptr<TDispatchClient> Root() const {
        auto client = Server->Client();
        EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
        return client;
    }
    std::unique_ptr<TServerProcess> Server;
};

} // namespace

TEST_F(RobustnessE2ETest, BodiesNestedPastTheLimitAreRefusedOverHttpAndHttpsAndTheNextClientIsServed) {
    Make(TSetUp::System);
    const uint16_t https = Server->ServeHttps();
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < 200 && !Accepts(https); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(Accepts(https)) << Server->Output().toStdString();

    const struct {
        const char* name;
        QByteArray body;
    } bodies[] = {
        {"20 KB of closed arrays", "{\"a\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}"},
        {"20 KB of open arrays", QByteArray(20000, '[')},
        {"objects one past the limit", QByteArray("{\"a\":").repeated(513) + "1" + QByteArray(513, '}')},
    };
    const QByteArray root = "root:" + Server->RootPassword.toUtf8();
    for (const QByteArray& base : {"http://127.0.0.1:" + QByteArray::number(Server->HttpPort),
                                   "https://127.0.0.1:" + QByteArray::number(https)})
        for (const QByteArray& credentials : {QByteArray(), root})
            for (const auto& body : bodies) {
                SCOPED_TRACE(base.toStdString() + (credentials.isEmpty() ? " before login " : " logged in ") +
                             body.name);
                const THttpAnswer answer = Post(base + "/record/read", body.body, credentials);
                EXPECT_GE(answer.Status, 400) << answer.Body.toStdString();
                EXPECT_LT(answer.Status, 600) << answer.Body.toStdString();
                ASSERT_TRUE(Running()) << Server->Output().toStdString();
            }
    // The next clients are served: the plain port sends them to the TLS one, which logs them in
    // (the socket protocol shares the certificate).
    const QByteArray login = Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}});
    const char* form = "application/x-www-form-urlencoded";
    EXPECT_EQ(Post("http://127.0.0.1:" + QByteArray::number(Server->HttpPort) + "/login", login, root, form).Status,
              302);
    const THttpAnswer answer = Post("https://127.0.0.1:" + QByteArray::number(https) + "/login", login, root, form);
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Json().value(QStringLiteral("loginSuccess")).toBool()) << answer.Body.toStdString();
}

TEST_F(RobustnessE2ETest, ASecondProgramOnTheSameConfigurationEndsNonZeroAndTheFirstServesOn) {
    Make(TSetUp::System);
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    const TToolResult second = Server->Run({QStringLiteral("-debug")});
    EXPECT_NE(second.ExitCode, 0) << second.Output.toStdString();
    EXPECT_TRUE(second.Output.contains("The system database is in use by another server"))
        << second.Output.toStdString();
    ASSERT_TRUE(Running());
    const auto client = Root();
    EXPECT_TRUE(Succeeded(*client->Call(QStringLiteral("/keepalive"))));
}

TEST_F(RobustnessE2ETest, TheDatabaseFileRemovedFailsTheNextAddAndARestartCreatesNothing) {
    Make(TSetUp::Classes);
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    const QString database = Server->DataFolder() + QStringLiteral("YRSYSTEM.fdb");
    ASSERT_TRUE(QFileInfo::exists(database));
    const auto add = [&](TDispatchClient& AClient, const QString& AID) {
        return AClient.Call(QStringLiteral("/record/add"),
                            {{"CLS", SContact},
                             {"ID", AID},
                             {"fields", ContactFields(AID, 1, 45000, QStringLiteral("AT"))}});
    };
    {
        const auto client = Root();
        ASSERT_TRUE(Succeeded(*add(*client, QStringLiteral("R1"))));
        ASSERT_TRUE(QFile::remove(database));
        const TRef<TParameters> refused = add(*client, QStringLiteral("R2"));
        EXPECT_FALSE(Succeeded(*refused));
        EXPECT_TRUE(ErrorOf(*refused).contains(database)) << ErrorOf(*refused).toStdString();
    }
    EXPECT_TRUE(Running());
    Server->Stop(SIGTERM);

    // The start names the file and ends; no empty database takes its place.
    const TToolResult start = Server->Run({QStringLiteral("-debug")});
    EXPECT_EQ(start.ExitCode, 1) << start.Output.toStdString();
    EXPECT_TRUE(QString::fromUtf8(start.Output).contains(database)) << start.Output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(database));
}

// Restarts (8, or QUORVANE_E2E_RESTARTS) while 64 clients log in and out: every request is
// answered or refused cleanly, and the server serves after the last one (the ThreadSanitizer run
// watches the races).
TEST_F(RobustnessE2ETest, RestartsAmongClientsLoggingInAndOutEndCleanly) {
    Make(TSetUp::System);
    Server->Start();
    ASSERT_FALSE(HasFatalFailure());
    constexpr int Clients = 64;
    const int Restarts = qEnvironmentVariableIntValue("QUORVANE_E2E_RESTARTS") > 0
                             ? qEnvironmentVariableIntValue("QUORVANE_E2E_RESTARTS")
                             : 8;
    // A login checks a slow password hash, and a restart waits for the requests that run: a few
    // hashes at a time keep each restart's wait short while all 64 clients come and go.
    constexpr int32_t Patience = 300000;
    std::counting_semaphore<Clients> hashing(4);
    std::atomic<bool> stop{false};
    std::atomic<int> logins{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < Clients; ++c)
        clients.emplace_back([&, c] {
            while (!stop) {
                try {
                    const auto client = Server->Client(QStringLiteral("e2e-restart-%1").arg(c));
                    client->ResponseTimeoutMs = Patience;
                    bool in = false;
                    {
                        hashing.acquire();
                        const TScopeGuard release([&] { hashing.release(); });
                        in = LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword));
                    }
                    if (in) ++logins;
                    client->Call(QStringLiteral("/keepalive"));
                    client->Call(QStringLiteral("/logout"));
                } catch (const std::exception&) {
                    // Answered or refused cleanly means no hang: a connection that ends is a refusal.
                    ++failures;
                }
            }
        });
    int restarts = 0;
    {
        auto admin = Server->Client(QStringLiteral("e2e-admin"));
        admin->ResponseTimeoutMs = Patience;
        ASSERT_TRUE(LoginSucceeded(*admin->Login(QStringLiteral("root"), Server->RootPassword)));
        for (int r = 0; r < Restarts && Running(); ++r) {
            try {
                if (Succeeded(*admin->Call(QStringLiteral("/restart")))) ++restarts;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "restart " << r << ": " << e.what();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    stop = true;
    for (std::thread& t : clients)
        t.join();
    ASSERT_TRUE(Running()) << Server->Output().toStdString();
    EXPECT_EQ(restarts, Restarts);
    EXPECT_GT(logins.load(), 0);
    std::printf("%d restarts, %d logins, %d connections ended early\n", restarts, logins.load(), failures.load());
    const auto client = Root();
    EXPECT_TRUE(Succeeded(*client->Call(QStringLiteral("/keepalive"))));
    EXPECT_FALSE(Server->Output().contains("ThreadSanitizer")) << Server->Output().toStdString();
}
