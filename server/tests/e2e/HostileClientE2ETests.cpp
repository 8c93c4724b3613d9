// The server program against a client that means harm: downloads broken off, paths that climb out of
// their folder, a session id used as a credential, queries that read past the rights, bodies and
// forms too large for a caller nobody knows, guessed passwords and names, the misses of scanners,
// setting names with blanks, and passwords that must not reach a log.
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.Query.h"
#include "Communication/Socket.AsioConnection.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <latch>

#include <poll.h>

namespace e2e {
namespace {

// One plain TCP connection to a port, spoken to byte by byte.
class TRawConnection {
public:
    explicit TRawConnection(uint16_t APort) {
        fHandle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(APort);
        Connected = ::connect(fHandle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~TRawConnection() { Close(); }
    TRawConnection(const TRawConnection&) = delete;
    TRawConnection& operator=(const TRawConnection&) = delete;

    // False once the peer has closed or the bytes could not go.
    bool Send(const QByteArray& ABytes) {
        qsizetype done = 0;
        while (done < ABytes.size()) {
            const ssize_t n =
                ::send(fHandle, ABytes.constData() + done, size_t(ABytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += n;
        }
        return true;
    }
    // What arrives within the time, up to ALimit bytes; stops early when the peer closes.
    QByteArray Receive(int AMilliseconds, qsizetype ALimit = 1 << 20) {
        QByteArray bytes;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
        char buffer[65536];
        while (bytes.size() < ALimit) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            pollfd wait{fHandle, POLLIN, 0};
            if (poll(&wait, 1, int(left.count())) <= 0) break;
            const ssize_t n =
                ::recv(fHandle, buffer, std::min<size_t>(sizeof buffer, size_t(ALimit - bytes.size())), 0);
            if (n <= 0) {
                PeerClosed = true;
                break;
            }
            bytes.append(buffer, qsizetype(n));
        }
        return bytes;
    }
    // Closes with a reset rather than the orderly end.
    void Reset() {
        const linger hard{1, 0};
        setsockopt(fHandle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    void Close() {
        if (fHandle >= 0) ::close(fHandle);
        fHandle = -1;
    }

    bool Connected = false;
    bool PeerClosed = false;

private:
    int fHandle = -1;
};

// The status of a raw answer's first line, 0 when there is none.
int StatusOf(const QByteArray& AAnswer) {
    if (!AAnswer.startsWith("HTTP/1.")) return 0;
    return AAnswer.mid(9, 3).toInt();
}

// One request on a connection of its own, read until the server closes it.
QByteArray RawRequest(uint16_t APort, const QByteArray& ARequest, int AMilliseconds = 20000) {
    TRawConnection connection(APort);
    if (!connection.Connected || !connection.Send(ARequest)) return {};
    return connection.Receive(AMilliseconds, 64 << 20);
}

QByteArray Get(const QByteArray& APath, const QByteArray& AExtra = {}) {
    return "GET " + APath + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + AExtra + "\r\n";
}

QByteArray Basic(const QString& AUser, const QString& APassword) {
    return "Authorization: Basic " + (AUser + u':' + APassword).toUtf8().toBase64() + "\r\n";
}

class HostileClientE2ETest : public ::testing::Test {
protected:
    // A server of the model with the configuration lines added to its [Server] section.
    void StartServer(const QByteArray& AConfiguration = {}, TSetUp ASetUp = TSetUp::Classes) {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        RegisterRequestMappings();
        Server = std::make_unique<TServerProcess>(ASetUp);
        if (HasFatalFailure()) return;
        if (!AConfiguration.isEmpty())
            WriteFile(Server->ConfigFile(), ReadFile(Server->ConfigFile()) + AConfiguration);
        Server->Start();
    }
    void TearDown() override {
        if (Server) Server->Stop();
    }
    // The process still runs and a new client is answered.
    void ExpectServing() const {
        int status = 0;
        ASSERT_EQ(waitpid(Server->Pid, &status, WNOHANG), 0) << "the server ended:\n"
                                                             << Server->Output().toStdString();
        const auto root = Client();
        EXPECT_TRUE(LoginSucceeded(*root->Login(QStringLiteral("root"), Server->RootPassword)));
    }
    std::unique_ptr<TDispatchClient> LoggedIn(const QString& AUser, const QString& APassword,
                                              const QString& AComputer = QStringLiteral("e2e-pc")) const {
        auto client = Client(AComputer);
        EXPECT_TRUE(LoginSucceeded(*client->Login(AUser, APassword))) << AUser.toStdString();
        return client;
    }
    // A socket client that waits long for its answers: a login checks a slow password hash, and
    // slower still on a busy machine.
    std::unique_ptr<TDispatchClient> Client(const QString& AComputer = QStringLiteral("e2e-pc")) const {
        auto client = Server->Client(AComputer);
        client->ResponseTimeoutMs = 180000;
        return client;
    }
    std::unique_ptr<THttpClient> Http(const QString& AUser = {}, const QString& APassword = {}) const {
        return std::make_unique<THttpClient>(
            Server->HttpPort, AUser.isEmpty() ? QByteArray() : (AUser + u':' + APassword).toUtf8());
    }

    std::unique_ptr<TServerProcess> Server;
};

// ---------------------------------------------------------------------------------------------

TEST_F(HostileClientE2ETest, ADownloadBrokenOffInAnyWayLeavesTheServerServing) {
    const QString web = QDir::tempPath() + QStringLiteral("/quorvane-e2e-web-%1").arg(getpid());
    QDir().mkpath(web);
    const TScopeGuard removeWeb([&] { QDir(web).removeRecursively(); });
    WriteFile(web + QStringLiteral("/big.bin"), QByteArray(32 << 20, 'x'));
    WriteFile(web + QStringLiteral("/small.txt"), "small");
    StartServer("WebRoot=" + web.toUtf8() + "\n");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(StatusOf(RawRequest(Server->HttpPort, Get("/small.txt"))), 200);

    const struct {
        const char* name;
        std::function<void(TRawConnection&)> leave;
    } rows[] = {
        {"closed at once", [](TRawConnection& AConnection) { AConnection.Close(); }},
        {"closed after the first bytes",
         [](TRawConnection& AConnection) {
             AConnection.Receive(2000, 4096);
             AConnection.Close();
         }},
        {"reset after the first bytes",
         [](TRawConnection& AConnection) {
             AConnection.Receive(2000, 4096);
             AConnection.Reset();
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (int round = 0; round < 3; ++round) {
            TRawConnection connection(Server->HttpPort);
            ASSERT_TRUE(connection.Send(Get("/big.bin")));
            row.leave(connection);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ExpectServing();
        EXPECT_EQ(StatusOf(RawRequest(Server->HttpPort, Get("/small.txt"))), 200);
    }
}

TEST_F(HostileClientE2ETest, NoPathLeadsOutOfItsFolderToAFileOfTheProgramFolder) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    QStringList files{QStringLiteral("quorvane.server"), QStringLiteral("dbinit/firebird.sql"),
                      QStringLiteral("dbinit/table.list")};
    for (const QString& log :
         QDir(ProgramFolder()).entryList({QStringLiteral("*.log"), QStringLiteral("*.cfg")}, QDir::Files))
        files << log;
    for (const QString& file : files) {
        const QByteArray content = ReadFile(ProgramFolder() + file).left(64);
        for (const char* prefix : {"/favicon/../", "/favicon/..%2f", "/favicon%2f..%2f", "/favicon.ico/../",
                                   "/manifest.json/../", "/apple-touch-icon/..%2F"}) {
            const QByteArray path = prefix + QUrl::toPercentEncoding(file, "/");
            SCOPED_TRACE(path.toStdString());
            const QByteArray answer = RawRequest(Server->HttpPort, Get(path));
            EXPECT_EQ(StatusOf(answer), 404) << answer.left(200).toStdString();
            EXPECT_FALSE(!content.isEmpty() && answer.contains(content));
        }
    }
    ExpectServing();
}

TEST_F(HostileClientE2ETest, ASessionIDIsNoCredentialAndOnlyAnAdministratorSeesThem) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = LoggedIn(QStringLiteral("root"), Server->RootPassword);
    const int64_t rootID = root->Info.serverConnectionID;
    ASSERT_NE(rootID, 0);
    const QByteArray idText = QByteArray::number(rootID);

    // Nobody without a name lists the sessions or sends messages to them.
    const THttpAnswer anonymous = Http()->Get("/stats/loggedusers");
    EXPECT_NE(anonymous.Status, 200);
    EXPECT_FALSE(anonymous.Body.contains(idText));
    const THttpAnswer message = Http()->Post("/message", Form({{"message", QStringLiteral("hello")}}));
    EXPECT_NE(message.Status, 200) << message.Body.toStdString();
    // A user sees who is logged in, not their session ids; an administrator sees them.
    const THttpAnswer clerk = Http(SClerk, SClerkPassword)->Get("/stats/loggedusers");
    EXPECT_EQ(clerk.Status, 200) << clerk.Body.toStdString();
    EXPECT_TRUE(clerk.Body.contains("root")) << clerk.Body.toStdString();
    EXPECT_FALSE(clerk.Body.contains(idText)) << clerk.Body.toStdString();
    const THttpAnswer admin = Http(QStringLiteral("root"), Server->RootPassword)->Get("/stats/loggedusers");
    EXPECT_TRUE(admin.Body.contains(idText)) << admin.Body.toStdString();

    // A reconnect that names root's session is not logged in by that alone.
    TDispatchClient thief(Server->SocketPort, QStringLiteral("thief"), rootID);
    thief.ResponseTimeoutMs = 180000;
    const TRef<TParameters> stolen = thief.Call(QStringLiteral("/stats/loggedusers"));
    EXPECT_FALSE(Succeeded(*stolen));
    EXPECT_TRUE(ErrorOf(*stolen).contains(QStringLiteral("log in first"))) << ErrorOf(*stolen).toStdString();
    EXPECT_FALSE(Succeeded(*thief.Call(QStringLiteral("/logout"))));
    EXPECT_FALSE(LoginSucceeded(*thief.Login(QStringLiteral("root"), QStringLiteral("a guess"))));
    // A failed login ends the record and its connection.
    EXPECT_ANY_THROW(thief.Call(QStringLiteral("/stats/loggedusers")));

    // Root's own client reconnects with its id and its login, and is served again.
    TDispatchClient back(Server->SocketPort, QStringLiteral("e2e-pc"), rootID);
    back.ResponseTimeoutMs = 180000;
    EXPECT_FALSE(Succeeded(*back.Call(QStringLiteral("/stats/loggedusers"))));
    ASSERT_TRUE(LoginSucceeded(*back.Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_TRUE(Succeeded(*back.Call(QStringLiteral("/stats/loggedusers"))));
}

TEST_F(HostileClientE2ETest, SubQueriesNeedTheirClassesRightsAndNoQueryNamesASecretColumn) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = LoggedIn(QStringLiteral("root"), Server->RootPassword);
    ASSERT_TRUE(
        Succeeded(*root->Call(QStringLiteral("/right/grant"), {{"CLASS", QStringLiteral("CONTACT")},
                                                               {"ID", SClassObjectID},
                                                               {"GRANTEE", SClerkID},
                                                               {"ACL", SClerk + QStringLiteral(":Full")}})));
    // "Is there a contact while root's password hash starts with ...?": a yes or no per guess.
    const auto oracle = [](const char* AField, const char* AValue, const char* ATable = "SYS$GRANTEE") {
        const TRef<TQuery> grantees = MakeRef<TQuery>();
        grantees->Froms()->Add(QLatin1String(ATable), QString(), QString());
        grantees->SelectFields()->Add()->SetName(QStringLiteral("ID"));
        grantees->Where(QStringLiteral("NAME"), coEqual, QStringLiteral("root"), {})
            ->And()
            ->Where(QString::fromLatin1(AField), coStartsWith, QString::fromLatin1(AValue), {});
        const TRef<TQuery> contacts = MakeRef<TQuery>();
        contacts->Froms()->Add(QStringLiteral("CONTACT"), QString(), QString());
        contacts->SelectFields()->Add()->SetName(QStringLiteral("ID"));
        contacts->WhereExists(grantees.get());
        return contacts->ToString();
    };
    const auto plain = [](const char* ATable, const char* AField) {
        const TRef<TQuery> query = MakeRef<TQuery>();
        query->Froms()->Add(QLatin1String(ATable), QString(), QString());
        query->SelectFields()->Add()->SetName(QLatin1String(AField));
        return query->ToString();
    };
    const auto clerk = LoggedIn(SClerk, SClerkPassword, QStringLiteral("e2e-clerk"));
    const struct {
        const char* name;
        TDispatchClient* client;
        QString select;
        const char* error;
    } rows[] = {
        {"a sub-query of a class without access", clerk.get(), oracle("NAME", "", "SECRET"),
         "You do not have 'Access' right granted on Secrets"},
        {"the password in a sub-query", clerk.get(), oracle("PWD", "p"), "PWD holds secrets"},
        {"the password in an administrator's sub-query", root.get(), oracle("PWD", "p"), "PWD holds secrets"},
        {"the password selected by an administrator", root.get(), plain("SYS$GRANTEE", "PWD"),
         "PWD holds secrets"},
        {"a storage's password", root.get(), plain("SYS$STORAGE", "DSPWD"), "DSPWD holds secrets"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<TParameters> socket =
            row.client->Call(QStringLiteral("/record/query/select"), {{"select", row.select}});
        EXPECT_FALSE(Succeeded(*socket));
        EXPECT_TRUE(ErrorOf(*socket).contains(QLatin1String(row.error))) << ErrorOf(*socket).toStdString();
    }
    const THttpAnswer http = Http(QStringLiteral("root"), Server->RootPassword)
                                 ->Post("/record/query/select", Form({{"select", oracle("PWD", "p")}}));
    EXPECT_NE(http.Status, 200);
    EXPECT_TRUE(http.Body.contains("PWD holds secrets")) << http.Body.toStdString();
    // A select of every column of the users leaves the password out.
    const TRef<TParameters> all =
        root->Call(QStringLiteral("/record/query/select"), {{"select", plain("SYS$GRANTEE", "*")}});
    ASSERT_TRUE(Succeeded(*all)) << ErrorOf(*all).toStdString();
    ASSERT_FALSE(root->Tables.empty());
    EXPECT_GT(root->Tables.front()->GetRecordsCount(), 0);
    EXPECT_LT(root->Tables.front()->IndexOfField(QStringLiteral("PWD")), 0);
}

TEST_F(HostileClientE2ETest, CallersWithoutALoginBringLittleAndPaceTheirBodies) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const int64_t before = Server->MemoryKiB();
    // Eight bodies of 200 MB at once, announced and sent without credentials.
    std::vector<std::thread> senders;
    std::atomic<int> refused{0};
    for (int i = 0; i < 8; ++i)
        senders.emplace_back([&] {
            TRawConnection connection(Server->HttpPort);
            const QByteArray head = "POST /record/read HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                    "application/x-www-form-urlencoded\r\nContent-Length: 209715200\r\n\r\n";
            connection.Send(head);
            const QByteArray chunk(1 << 20, 'a');
            for (int m = 0; m < 200 && connection.Send(chunk); ++m) {
            }
            if (StatusOf(connection.Receive(5000)) == 413 || connection.PeerClosed) ++refused;
        });
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(refused.load(), 8);
    EXPECT_LT(Server->MemoryKiB(true) - before, 200 * 1024);

    // A form of 100,000 parameters is refused at once, with or without a login.
    QByteArray form;
    for (int i = 0; i < 100000; ++i)
        form += (i ? "&p" : "p") + QByteArray::number(i) + "=1";
    for (const QByteArray& credentials :
         {QByteArray(), Basic(QStringLiteral("root"), Server->RootPassword)}) {
        QElapsedTimer timer;
        timer.start();
        const QByteArray answer = RawRequest(
            Server->HttpPort, "POST /record/read HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                  credentials +
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                  QByteArray::number(form.size()) + "\r\n\r\n" + form);
        EXPECT_EQ(StatusOf(answer), 413) << answer.left(200).toStdString();
        EXPECT_LT(timer.elapsed(), 1000);
    }
    // The logged-in caller still brings more than a stranger may.
    const QByteArray big = "CLS=COUNTRY&pad=" + QByteArray(2 << 20, 'a');
    const QByteArray withLogin = RawRequest(
        Server->HttpPort, "POST /record/read HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                              Basic(QStringLiteral("root"), Server->RootPassword) +
                              "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                              QByteArray::number(big.size()) + "\r\n\r\n" + big);
    EXPECT_EQ(StatusOf(withLogin), 200) << withLogin.left(300).toStdString();
    ExpectServing();
}

TEST_F(HostileClientE2ETest, RequestsWithoutCredentialsDoNotPileUpSessions) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = LoggedIn(QStringLiteral("root"), Server->RootPassword);
    const auto sessions = [&] {
        const TRef<TParameters> users = root->Call(QStringLiteral("/stats/loggedusers"));
        return QString(V2Str(users->Value(QStringLiteral("loggedUsers"), TVariant(QString()))))
            .count(u"anonymous");
    };
    for (int i = 0; i < 200; ++i)
        ASSERT_GT(StatusOf(RawRequest(Server->HttpPort, Get("/stats/logs"))), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(sessions(), 2);
    ExpectServing();
}

TEST_F(HostileClientE2ETest, AWrongPasswordAndAnUnknownNameTakeAlikeAndGuessesAreSlowed) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const auto timed = [&](const QString& AUser) {
        const auto client = Client(QStringLiteral("e2e-") + AUser);
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(LoginSucceeded(*client->Login(AUser, QStringLiteral("Wrong-Pw-1"))));
        return timer.nsecsElapsed();
    };
    // A success forgives the address its failures, so that only root's own count grows here.
    const auto forgive = [&] { LoggedIn(SClerk, SClerkPassword, QStringLiteral("e2e-clerk")); };
    timed(QStringLiteral("nobody"));
    forgive();
    // Tries of each, alternating: root's four reach no throttle (five failures of one name), and
    // the clerk's own success forgives the clerk's. The quickest of each is compared: a busy
    // machine only ever adds time, while a check that skips its work for unknown names is quicker
    // every time.
    qint64 wrong = LLONG_MAX, unknown = LLONG_MAX;
    for (int i = 0; i < 12; ++i) {
        wrong = std::min(wrong, timed(i < 4 ? QStringLiteral("root") : SClerk));
        unknown = std::min(unknown, timed(QStringLiteral("nobody%1").arg(i)));
        forgive();
    }
    const double ratio = double(wrong) / double(unknown);
    EXPECT_LT(ratio, 1.5) << "wrong " << wrong << " ns, unknown " << unknown << " ns";
    EXPECT_GT(ratio, 1 / 1.5) << "wrong " << wrong << " ns, unknown " << unknown << " ns";

    // Root's fifth failure is the last that is answered at once; the sixth waits, with a warning.
    const auto warnings = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return Server->Output().count(QStringLiteral("repeated failed logins of 'root'"));
    };
    timed(QStringLiteral("root"));
    EXPECT_EQ(warnings(), 0);
    EXPECT_GE(timed(QStringLiteral("root")) / 1000000, 1000);
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(Server->Output().contains(QStringLiteral("the next try waits 1000 ms")));
    // A success forgives the failures: root's right password after its wait, then a wrong one is
    // answered without one.
    const auto again = Client(QStringLiteral("e2e-again"));
    ASSERT_TRUE(LoginSucceeded(*again->Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_TRUE(Server->Output().contains(QStringLiteral("the next try waits 2000 ms")));
    const int64_t before = warnings();
    timed(QStringLiteral("root"));
    EXPECT_EQ(warnings(), before);
}

TEST_F(HostileClientE2ETest, SettingNamesWithBlanksOrControlsAreRefusedAndTheKeyStays) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const auto root = LoggedIn(QStringLiteral("root"), Server->RootPassword);
    for (const QString& name : {QStringLiteral("encryption-key "), QStringLiteral(" encryption-key"),
                                QStringLiteral("encryption-key\t"),
                                QStringLiteral("my\nsetting"), QStringLiteral("version ")}) {
        SCOPED_TRACE(name.toStdString());
        const TRef<TParameters> set = root->Call(QStringLiteral("/settings/update"),
                                                 {{"NAME", name}, {"VAL", QStringLiteral("overwritten")}});
        EXPECT_FALSE(Succeeded(*set));
        EXPECT_FALSE(Succeeded(*root->Call(QStringLiteral("/settings/delete"), {{"NAME", name}})));
    }
    const TRef<TParameters> plain =
        root->Call(QStringLiteral("/settings/update"),
                   {{"NAME", QStringLiteral("my-setting")}, {"VAL", QStringLiteral("1")}});
    EXPECT_TRUE(Succeeded(*plain)) << ErrorOf(*plain).toStdString();
    // The key is where it was: the server still reads its encrypted values after a restart.
    Server->Stop();
    Server->Start();
    ExpectServing();
}

// The decoy: random hexadecimal text around an authentication keyword.
bool IsDecoy(const QByteArray& ABody) {
    static const QRegularExpression decoy(QStringLiteral(
        "^(?:[0-9A-F]{32})+(?:auth|Authorization|Authentication|token|Realm |Basic |Bearer |Digest|Negotiate|"
        "Access |Integrity |Privilege|OAuth2)(?:[0-9A-F]{32})+$"));
    return decoy.match(QString::fromLatin1(ABody)).hasMatch();
}

// Five misses of one address, anonymous, on the client's connection: the first four are 404s after
// half a second or more, the fifth a decoy (a success) after a second or more. A path that names
// no page and "/mcp" without the endpoint's slash miss alike.
void ExpectSlowedMissesThenADecoy(THttpClient& AClient) {
    for (int miss = 1; miss <= 5; ++miss) {
        SCOPED_TRACE(miss);
        QElapsedTimer timer;
        timer.start();
        const THttpAnswer answer = AClient.Get(miss % 2 ? "/no-such-page.html" : "/mcp");
        const qint64 took = timer.elapsed();
        if (miss < 5) {
            EXPECT_EQ(answer.Status, 404) << answer.Body.left(200).toStdString();
            EXPECT_GE(took, 450);
        } else {
            EXPECT_EQ(answer.Status, 200);
            EXPECT_TRUE(IsDecoy(answer.Body)) << answer.Body.toStdString();
            EXPECT_GE(took, 950);
        }
    }
}

TEST_F(HostileClientE2ETest, MissesAreSlowedAndDecoyedForTheAddressTheRequestIsAttributedTo) {
    StartServer({}, TSetUp::System);
    ASSERT_FALSE(HasFatalFailure());
    {
        SCOPED_TRACE("direct");
        THttpClient direct(Server->HttpPort);
        ExpectSlowedMissesThenADecoy(direct);
    }
    // Behind a proxy on loopback (a trusted one) one kept connection carries several clients: the
    // administrator's request first, then those of another address without credentials, which are
    // that address's and nobody's login.
    SCOPED_TRACE("forwarded");
    THttpClient proxy(Server->HttpPort, "root:" + Server->RootPassword.toUtf8());
    proxy.SetHeaders({"X-Forwarded-For: 198.51.100.7"});
    const THttpAnswer admin = proxy.Get("/stats/loggedusers");
    EXPECT_EQ(admin.Status, 200);
    EXPECT_TRUE(admin.Body.contains("198.51.100.7")) << admin.Body.toStdString();
    proxy.SetUserPassword({});
    proxy.SetHeaders({"X-Forwarded-For: 203.0.113.7"});
    const THttpAnswer stranger = proxy.Get("/stats/loggedusers");
    EXPECT_NE(stranger.Status, 200);
    EXPECT_FALSE(stranger.Body.contains("sid")) << stranger.Body.toStdString();
    ExpectSlowedMissesThenADecoy(proxy);
}

// One GET on a connection of its own from the local address, as separate runs of a command-line
// client send it; the answer and its time in milliseconds.
std::pair<THttpAnswer, int64_t> TimedGet(uint16_t APort, const QByteArray& AFrom, const QByteArray& APath,
                                         const QByteArrayList& AHeaders = {}, const QByteArray& AUser = {}) {
    THttpClient client(APort, AUser);
    client.SetLocalAddress(AFrom);
    client.SetHeaders(AHeaders);
    QElapsedTimer timer;
    timer.start();
    THttpAnswer answer = client.Get(APath);
    return {std::move(answer), timer.elapsed()};
}

// The misses of a scanner whose every request comes on a new connection count for its address,
// its own or the one a trusted proxy names for it, and for no other; logged in or not, for a scanner
// may hold an account: the user name goes only into the log.
TEST_F(HostileClientE2ETest, MissesOnNewConnectionsAreSlowedAndDecoyedPerAddressAndNoOtherIsSlowed) {
    StartServer({}, TSetUp::System);
    ASSERT_FALSE(HasFatalFailure());
    const QString nobodyPassword = QStringLiteral("E2e-nobody-Pw-7713");
    AddUser(*LoggedIn(QStringLiteral("root"), Server->RootPassword), QStringLiteral("E2E0000000000000000000000000A0F1"),
            QStringLiteral("nobody"), {}, nobodyPassword);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray nobody = "nobody:" + nobodyPassword.toUtf8();
    const struct {
        const char* name;
        QByteArray from;
        QByteArrayList headers;
        const char* path;
        QByteArray user;
    } scanners[] = {
        {"direct from 127.0.0.2", "127.0.0.2", {}, "/web/nope%1.html", {}},
        {"forwarded by a proxy on loopback", "127.0.0.1", {"X-Forwarded-For: 198.51.100.23"}, "/mcp", {}},
        {"a user with no rights, forwarded", "127.0.0.1", {"X-Forwarded-For: 198.51.100.25"},
         "/web/nope%1.html", nobody},
        {"a user with no rights, direct from 127.0.0.4", "127.0.0.4", {}, "/nope%1.html", nobody},
    };
    // All at once: each waits for its own answers only. Once all have had their four 404s, other
    // addresses are served while the decoys are waited for.
    std::latch fourMisses(std::ssize(scanners));
    std::vector<std::thread> threads;
    for (const auto& scanner : scanners)
        threads.emplace_back([&] {
            SCOPED_TRACE(scanner.name);
            for (int miss = 1; miss <= 5; ++miss) {
                SCOPED_TRACE(miss);
                const QByteArray path = QByteArray(scanner.path).replace("%1", QByteArray::number(miss));
                const auto [answer, took] =
                    TimedGet(Server->HttpPort, scanner.from, path, scanner.headers, scanner.user);
                if (miss < 5) {
                    EXPECT_EQ(answer.Status, 404) << answer.Body.left(200).toStdString();
                    // At least the half second a miss waits; the bound above leaves room for a
                    // loaded machine and a sanitizer build, and still tells a 404 from a decoy.
                    EXPECT_GE(took, 500);
                    EXPECT_LT(took, 5000);
                    if (miss == 4) fourMisses.count_down();
                } else {
                    EXPECT_EQ(answer.Status, 200);
                    EXPECT_TRUE(IsDecoy(answer.Body)) << answer.Body.toStdString();
                    EXPECT_GE(took, 1000);
                }
            }
        });
    fourMisses.wait();
    const struct {
        const char* name;
        QByteArray from;
        QByteArrayList headers;
        QByteArray user;
    } others[] = {
        {"another address", "127.0.0.3", {}, {}},
        {"another address behind the proxy", "127.0.0.1", {"X-Forwarded-For: 198.51.100.24"}, {}},
        {"the same user from another address behind the proxy", "127.0.0.1",
         {"X-Forwarded-For: 198.51.100.26"}, nobody},
    };
    for (const auto& other : others) {
        SCOPED_TRACE(other.name);
        const auto [served, servedIn] =
            TimedGet(Server->HttpPort, other.from, "/keepalive", other.headers, other.user);
        EXPECT_EQ(served.Status, 200);
        EXPECT_LT(servedIn, 500);
        // Its first miss is an ordinary one.
        const auto [missed, missedIn] =
            TimedGet(Server->HttpPort, other.from, "/web/nope.html", other.headers, other.user);
        EXPECT_EQ(missed.Status, 404);
        EXPECT_FALSE(IsDecoy(missed.Body));
        EXPECT_LT(missedIn, 5000);
    }
    for (std::thread& thread : threads)
        thread.join();
    const QString output = Server->Output();
    EXPECT_EQ(output.count(QStringLiteral("SUSPECTED ATTACK HTTP 404 ERROR")), 4);
    for (const char* address : {"127.0.0.2", "198.51.100.23", "127.0.0.3", "198.51.100.24"})
        EXPECT_TRUE(output.contains(QStringLiteral("RemoteIP: ") + QLatin1String(address))) << address;
    // The user's misses are logged under its name, at each address it came from.
    for (const char* address : {"198.51.100.25", "127.0.0.4", "198.51.100.26"})
        EXPECT_TRUE(output.contains(QRegularExpression(QStringLiteral("User: nobody[^\n]*\n[^\n]*RemoteIP: ") +
                                                       QRegularExpression::escape(QLatin1String(address)))))
            << address;
}

// A socket-protocol client whose connection starts from the loopback address given.
std::unique_ptr<TDispatchClient> SocketClientFrom(const char* AAddress, uint16_t APort,
                                                  const QString& AComputer) {
    static boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.open(boost::asio::ip::tcp::v4());
    socket.bind({boost::asio::ip::make_address(AAddress), 0});
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), APort});
    auto client =
        std::make_unique<TDispatchClient>(std::make_unique<TSocketConnection>(std::move(socket)), AComputer);
    client->ResponseTimeoutMs = 180000;
    return client;
}

// Root's password guessed from one address in several streams, over HTTP and the socket protocol:
// the guesser's next try waits, root's right password from its own address is looked at at once.
TEST_F(HostileClientE2ETest, GuessesOfRootSlowTheGuessingAddressAndNotRootsLoginFromAnother) {
    StartServer({}, TSetUp::System);
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray rootPair = "root:" + Server->RootPassword.toUtf8();
    const QByteArray guess = "root:Wrong-Pw-1";
    // Root's logins over both protocols at once (a success forgives, so neither goes first); how
    // long each took.
    const auto rootLogins = [&] {
        int64_t socketIn = 0;
        std::thread socket([&] {
            QElapsedTimer timer;
            timer.start();
            EXPECT_TRUE(
                LoginSucceeded(*SocketClientFrom("127.0.0.1", Server->SocketPort, QStringLiteral("e2e-pc"))
                                    ->Login(QStringLiteral("root"), Server->RootPassword)));
            socketIn = timer.elapsed();
        });
        const auto [http, httpIn] = TimedGet(Server->HttpPort, "127.0.0.1", "/login", {}, rootPair);
        EXPECT_EQ(http.Status, 200) << http.Body.toStdString();
        socket.join();
        return std::pair{httpIn, socketIn};
    };
    // The pair is checked once here, so that its later logins cost no password hash.
    rootLogins();
    const auto guessed = [&](bool AHttp) {
        if (AHttp) return TimedGet(Server->HttpPort, "127.0.0.2", "/login", {}, guess).first.Status == 401;
        return !LoginSucceeded(*SocketClientFrom("127.0.0.2", Server->SocketPort, QStringLiteral("e2e-guess"))
                                    ->Login(QStringLiteral("root"), QStringLiteral("Wrong-Pw-1")));
    };
    // Six streams at once, three of each protocol.
    std::vector<std::thread> streams;
    for (int i = 0; i < 6; ++i)
        streams.emplace_back([&, i] { EXPECT_TRUE(guessed(i % 2 == 0)) << i; });
    for (std::thread& stream : streams)
        stream.join();
    // The seventh guess waits two seconds; root logs in meanwhile, over both protocols.
    std::thread seventh([&] {
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(guessed(true));
        EXPECT_GE(timer.elapsed(), 2000);
    });
    const auto [httpIn, socketIn] = rootLogins();
    EXPECT_LT(httpIn, 1000);
    EXPECT_LT(socketIn, 1000);
    seventh.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const QString output = Server->Output();
    EXPECT_TRUE(output.contains(
        QStringLiteral("repeated failed logins of 'root' from 127.0.0.2: the next try waits 2000 ms")));
    EXPECT_FALSE(output.contains(QStringLiteral("from 127.0.0.1: the next try waits")));
    // The name's failures from anywhere are an alert in the log.
    EXPECT_EQ(output.count(QStringLiteral("5 failed logins of 'root' within 15 minutes")), 1);
}

// A body that is no JSON, or JSON nested deeper than any parse goes, gets the endpoint's one answer.
TEST_F(HostileClientE2ETest, TheToolEndpointAnswersABodyThatIsNoJSONWithInvalidJSON) {
    StartServer({}, TSetUp::System);
    ASSERT_FALSE(HasFatalFailure());
    THttpClient root(Server->HttpPort, "root:" + Server->RootPassword.toUtf8());
    for (const QByteArray& body : {QByteArray("x"), QByteArray("{\"jsonrpc\":"), QByteArray(600, '[')}) {
        SCOPED_TRACE(body.left(20).toStdString());
        const THttpAnswer answer = root.Send("POST", "/mcp/", body, "application/json");
        EXPECT_EQ(answer.Status, 400);
        EXPECT_EQ(answer.Body, QByteArray("Invalid JSON"));
    }
    EXPECT_EQ(
        root.Send("POST", "/mcp/", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "application/json").Body,
        QByteArray(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
}

TEST_F(HostileClientE2ETest, APasswordSentToAMissingPageReachesNoLog) {
    StartServer();
    ASSERT_FALSE(HasFatalFailure());
    const QString leaked = QStringLiteral("Leaked-Pw-%1").arg(getpid());
    const QByteArray form = Form({{"username", QStringLiteral("root")}, {"password", leaked}});
    for (const QByteArray& path : {QByteArray("/no/such/page"), QByteArray("/favicon-missing.ico"),
                                   QByteArray("/no/such/page?password=") + leaked.toUtf8()}) {
        const QByteArray answer = RawRequest(
            Server->HttpPort, "POST " + path +
                                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                  QByteArray::number(form.size()) + "\r\n\r\n" + form);
        EXPECT_GT(StatusOf(answer), 0);
    }
    // A failed request with the password in its form.
    Http()->Post("/record/read", Form({{"CLS", QStringLiteral("NOSUCHCLASS")}, {"password", leaked}}));
    Server->Stop();
    for (const QByteArray& form : PasswordForms(QStringLiteral("root"), leaked))
        EXPECT_FALSE(AllLogs(*Server).contains(form)) << form.toStdString();
}

} // namespace
} // namespace e2e
