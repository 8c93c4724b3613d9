// What one peer may cost the server: deadlines for the opening and the HTTP header, the connection
// limits, the size of a header, and the answers built from what a client names (its host, "*",
// its "Connection" tokens).
#include "Communication/tests/ServerTestKit.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

using namespace ServerTestKit;

namespace {

// A connection to the server from a chosen loopback address (all of 127.0.0.0/8 is this host),
// so that the tests can play several peers.
std::unique_ptr<TTCPConnection> PlainFrom(const char* address, uint16_t port) {
    static boost::asio::io_context io;
    boost::asio::ip::tcp::socket socket(io);
    socket.open(boost::asio::ip::tcp::v4());
    socket.bind({boost::asio::ip::make_address(address), 0});
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    return std::make_unique<TSocketConnection>(std::move(socket));
}

int ProcessThreads() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
    return -1;
}

class ServerLimits : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        TTestServerConnection::AcceptLogin(QString(), QString());
    }
    // Sends one byte of the text every 200 ms until the server closes the connection; the
    // milliseconds that took, or -1 when it stayed open for the whole text.
    static int64_t MillisecondsUntilClosed(TTCPConnection& connection, const QByteArray& text) {
        QElapsedTimer timer;
        timer.start();
        for (const char c : text) {
            try {
                connection.Write(&c, 1);
            } catch (const ESocketError&) {
                return timer.elapsed();
            }
            if (ClosedWithoutAnswer(connection, 200)) return timer.elapsed();
        }
        return -1;
    }
};

} // namespace

TEST_F(ServerLimits, ATricklingOpeningOrHeaderIsClosedAtItsDeadline) {
    Server->SetOpeningDeadline(800);
    Server->SetHTTPHeaderDeadline(800);
    Server->Start();
    struct TCase {
        const char* Name;
        QByteArray Text;
    };
    const TCase cases[] = {
        {"socket opening", QByteArray(SocketProtocolMagic) + "{\"app\":\"" + QByteArray(40, 'a') + "\"}"},
        {"HTTP header", "GET /echo HTTP/1.1\r\nHost: x\r\nX-Slow: " + QByteArray(40, 'a') + "\r\n\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
        const int64_t elapsed = MillisecondsUntilClosed(*connection, c.Text);
        // Every byte would restart a read time-out; the deadline counts from the start.
        EXPECT_GE(elapsed, 600);
        EXPECT_LT(elapsed, 3000);
    }
    // A later request on a kept connection gets its own deadline from its first byte.
    std::unique_ptr<TTCPConnection> kept = Plain(SocketPort());
    EXPECT_EQ(Exchange(*kept, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(Exchange(*kept, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
    const int64_t elapsed =
        MillisecondsUntilClosed(*kept, "GET /echo HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaa");
    EXPECT_GE(elapsed, 600);
    EXPECT_LT(elapsed, 3000);
}

TEST_F(ServerLimits, ConnectionsBeyondTheLimitsAreRefusedWithALogLine) {
    Server->SetMaxConnections(4);
    Server->SetMaxConnectionsPerPeer(2);
    Server->Start();
    std::vector<std::unique_ptr<TTCPConnection>> held;
    held.push_back(PlainFrom("127.0.0.1", SocketPort()));
    held.push_back(PlainFrom("127.0.0.1", SocketPort()));
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 2; }));
    std::unique_ptr<TTCPConnection> thirdFromOne = PlainFrom("127.0.0.1", SocketPort());
    EXPECT_TRUE(ClosedWithoutAnswer(*thirdFromOne, 2000));
    EXPECT_TRUE(WaitFor([] {
        return LogText().contains(
            QStringLiteral("[127.0.0.1] connection refused: 2 connections from this address"));
    }));

    held.push_back(PlainFrom("127.0.0.2", SocketPort()));
    held.push_back(PlainFrom("127.0.0.3", SocketPort()));
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 4; }));
    std::unique_ptr<TTCPConnection> fifth = PlainFrom("127.0.0.4", SocketPort());
    EXPECT_TRUE(ClosedWithoutAnswer(*fifth, 2000));
    EXPECT_TRUE(WaitFor([] {
        return LogText().contains(QStringLiteral("[127.0.0.4] connection refused: 4 connections are served"));
    }));

    // A place that frees up is open again, to the peer whose own limit it was too.
    held.erase(held.begin());
    ASSERT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 3; }));
    std::unique_ptr<TTCPConnection> again = PlainFrom("127.0.0.1", SocketPort());
    EXPECT_EQ(Exchange(*again, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
}

TEST_F(ServerLimits, IdleOpeningsCostBoundedThreadsAndEndAtTheirDeadline) {
    constexpr int Limit = 16;
    constexpr int Peers = 60;
    constexpr int Rounds = 5;
    Server->SetMaxConnections(Limit);
    Server->SetMaxConnectionsPerPeer(Limit);
    Server->SetOpeningDeadline(500);
    Server->Start();
    const int baseline = ProcessThreads();
    int mostThreads = 0;
    int mostConnections = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<TTCPConnection>> idle;
        for (int i = 0; i < Peers; ++i) {
            idle.push_back(Plain(SocketPort()));
            mostThreads = std::max(mostThreads, ProcessThreads());
            mostConnections = std::max(mostConnections, Server->ConnectionCount());
        }
        // Every idle opening is closed at its deadline, whether or not its peer goes.
        EXPECT_TRUE(WaitFor([&] { return Server->ConnectionCount() == 0; }, 5000));
        for (const auto& connection : idle)
            EXPECT_TRUE(ClosedWithoutAnswer(*connection, 2000));
    }
    EXPECT_LE(mostConnections, Limit);
    // The connection threads and the listener; nothing grows with the peers that came.
    EXPECT_LE(mostThreads - baseline, Limit + 2);
    EXPECT_TRUE(WaitFor([&] { return ProcessThreads() <= baseline + 1; }, 5000));
}

TEST_F(ServerLimits, TheWholeHeaderCountsAgainstItsLimit) {
    Server->Start();
    // Lines of 16,000 bytes, each within the line limit, in one write: 64 of them are below the
    // header limit of 1 MiB, 66 above it.
    const auto header = [](int lines) {
        QByteArray request = "GET /echo HTTP/1.1\r\nHost: x\r\n";
        for (int i = 0; i < lines; ++i)
            request += "X-" + QByteArray::number(i) + ": " + QByteArray(16000, 'a') + "\r\n";
        return request + "\r\n";
    };
    for (const auto& [lines, status] : {std::pair{64, 200}, std::pair{66, 431}}) {
        SCOPED_TRACE(lines);
        std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
        EXPECT_EQ(Exchange(*connection, header(lines)).Status, status);
    }
    // A large body in the same write is no part of the header (one of a logged-in caller: others
    // bring less).
    const QByteArray body(1500000, 'a');
    std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
    EXPECT_EQ(Exchange(*connection, "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                                    "Authorization: Basic " +
                                        QByteArray("alice:secret").toBase64() +
                                        "\r\nContent-Length: " +
                                        QByteArray::number(body.size()) + "\r\n\r\n" + body)
                  .Status,
              200);
}

TEST_F(ServerLimits, TheRedirectTakesOnlyAPlainHost) {
    const auto [httpPort, httpsPort] = StartWithHTTPS();
    const QString https = QString::number(httpsPort);
    struct TCase {
        const char* Name;
        QByteArray Request;
        int Status;
        QString Location;
    };
    const TCase cases[] = {
        {"name and port", "GET /x HTTP/1.1\r\nHost: example.org:8080\r\n\r\n", 302,
         QStringLiteral("https://example.org:") + https + QStringLiteral("/x")},
        {"IPv4", "GET /x HTTP/1.1\r\nHost: 10.0.0.1\r\n\r\n", 302,
         QStringLiteral("https://10.0.0.1:") + https + QStringLiteral("/x")},
        {"IPv6", "GET /x HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 302,
         QStringLiteral("https://[::1]:") + https + QStringLiteral("/x")},
        {"user name", "GET /x HTTP/1.1\r\nHost: user@evil.example\r\n\r\n", 400, QString()},
        {"path and query", "GET /x HTTP/1.1\r\nHost: evil.example/path?\r\n\r\n", 400, QString()},
        {"space", "GET /x HTTP/1.1\r\nHost: evil.example x\r\n\r\n", 400, QString()},
        {"port not a number", "GET /x HTTP/1.1\r\nHost: example.org:80a\r\n\r\n", 400, QString()},
        {"unclosed bracket", "GET /x HTTP/1.1\r\nHost: [::1\r\n\r\n", 400, QString()},
        {"HTTP/1.0 without host", "GET /x HTTP/1.0\r\n\r\n", 400, QString()},
        {"absolute target with a user", "GET http://user:pw@evil.example:81/x HTTP/1.0\r\n\r\n", 302,
         QStringLiteral("https://evil.example:") + https + QStringLiteral("/x")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TTCPConnection> connection = Plain(httpPort);
        const THTTPAnswer answer = Exchange(*connection, c.Request);
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(answer.Header("Location"), c.Location);
    }
    // The host is checked on every port, not only where it is copied into a location.
    auto tls = ClientTLS();
    std::unique_ptr<TTCPConnection> secure = Secure(SocketPort(), *tls);
    EXPECT_EQ(Exchange(*secure, "GET /echo HTTP/1.1\r\nHost: user@x\r\n\r\n").Status, 400);
}

TEST_F(ServerLimits, OptionsForTheWholeServer) {
    // No path lookup, no record and no login: even where anonymous may not log in.
    TTestServerConnection::ClearLogins();
    Server->Start();
    std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
    const THTTPAnswer answer = Exchange(*connection, "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body, QByteArray());
    EXPECT_EQ(answer.Header("Content-Length"), QStringLiteral("0"));
    EXPECT_EQ(answer.Header("Content-Type"), QStringLiteral("text/plain; charset=utf-8"));
    EXPECT_FALSE(answer.Headers.Has(u"Set-Cookie"));
    EXPECT_EQ(answer.Header("Connection"), QStringLiteral("close"));
    EXPECT_TRUE(Server->Connections().ToArray().empty());
    // "*" is no path for other methods either.
    std::unique_ptr<TTCPConnection> other = Plain(SocketPort());
    EXPECT_EQ(Exchange(*other, "GET * HTTP/1.1\r\nHost: x\r\n\r\n").Status, 404);
}

TEST_F(ServerLimits, ConnectionHeaderTokens) {
    Server->Start();
    struct TCase {
        const char* Version;
        const char* Connection;
        bool Closes;
        const char* Answer;
    };
    const TCase cases[] = {
        {"HTTP/1.1", "keep-alive, close", true, "close"},
        {"HTTP/1.1", "Upgrade ,CLOSE", true, "close"},
        {"HTTP/1.1", "Upgrade", false, ""},
        {"HTTP/1.1", nullptr, false, ""},
        {"HTTP/1.0", "keep-alive", false, "keep-alive"},
        {"HTTP/1.0", "Upgrade, Keep-Alive", false, "keep-alive"},
        {"HTTP/1.0", "keep-alive, close", true, "close"},
        {"HTTP/1.0", nullptr, false, "keep-alive"},
        {"HTTP/1.0", "Upgrade", true, "close"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Version) + " Connection: " + (c.Connection ? c.Connection : "(none)"));
        std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
        QByteArray request = "GET /echo " + QByteArray(c.Version) + "\r\nHost: x\r\n";
        if (c.Connection) request += "Connection: " + QByteArray(c.Connection) + "\r\n";
        const THTTPAnswer answer = Exchange(*connection, request + "\r\n");
        EXPECT_EQ(answer.Status, 200);
        EXPECT_EQ(answer.Header("Connection"), QString::fromLatin1(c.Answer));
        EXPECT_EQ(ClosedWithoutAnswer(*connection, 300), c.Closes);
    }
}

TEST_F(ServerLimits, ACallerWithoutALoginBringsLittleAndEveryBodyKeepsPace) {
    const std::unique_ptr<boost::asio::ssl::context> tls = ClientTLS();
    const QByteArray alice = "Authorization: Basic " + QByteArray("alice:secret").toBase64() + "\r\n";
    const QByteArray post =
        "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    const auto body = [](const QByteArray& ABody) {
        return "Content-Length: " + QByteArray::number(ABody.size()) + "\r\n\r\n" + ABody;
    };
    QByteArray tooMany;
    for (int i = 0; i <= THTTPRequest::MaxParameters; ++i)
        tooMany += (i ? "&p" : "p") + QByteArray::number(i) + "=1";
    const QByteArray enough = tooMany.left(tooMany.lastIndexOf('&'));
    const QByteArray twoMiB(2 << 20, 'a');
    const struct {
        const char* name;
        QByteArray request;
        int status;
    } rows[] = {
        {"a large body without a login", post + "Content-Length: 2097152\r\n\r\n", 413},
        {"a large body with credentials", post + alice + body("a=" + twoMiB), 200},
        {"a large chunked body without a login",
         post + "Transfer-Encoding: chunked\r\n\r\n200000\r\n" + twoMiB + "\r\n0\r\n\r\n", 413},
        {"one parameter too many", post + alice + body(tooMany), 413},
        {"the most parameters", post + alice + body(enough), 200},
    };
    // Plain HTTP on the socket port of a server without TLS, then HTTPS on a server of its own.
    uint16_t httpsPort = 0;
    for (const bool secure : {false, true}) {
        if (secure) {
            Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TTestServerConnection>);
            Server->SetPort(0);
        }
        Server->SetHTTPBodyTimeout(800);
        if (secure)
            httpsPort = StartWithHTTPS().second;
        else
            Server->Start();
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (secure ? " over TLS" : ""));
            std::unique_ptr<TTCPConnection> connection =
                secure ? Secure(httpsPort, *tls) : Plain(SocketPort());
            // The refusal may come while the body is still on its way.
            try {
                connection->Write(row.request.constData(), row.request.size());
            } catch (const ESocketError&) {
            }
            // A body cut off while it still comes may leave the answer lost in the reset.
            int status = -1;
            try {
                status = ReadAnswer(*connection).Status;
            } catch (const ESocketError&) {
            }
            if (row.status == 413 && status == -1 && row.request.contains("chunked")) continue;
            EXPECT_EQ(status, row.status);
        }
        // A body that trickles in is cut at its deadline: the read time-out and its pace.
        std::unique_ptr<TTCPConnection> slow = secure ? Secure(httpsPort, *tls) : Plain(SocketPort());
        const QByteArray head = post + "Content-Length: 40\r\n\r\n";
        slow->Write(head.constData(), head.size());
        const int64_t elapsed = MillisecondsUntilClosed(*slow, QByteArray(40, 'a'));
        EXPECT_GE(elapsed, 600);
        EXPECT_LT(elapsed, 3000);
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("the request body did not arrive in time")));
}
