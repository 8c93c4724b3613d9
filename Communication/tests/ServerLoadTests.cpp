// Tests of the socket server under load: many connections beside slow and half-open clients, a
// short fuzz, the peer cap, concurrent logins.
#include "Communication/tests/ServerTestKit.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace ServerTestKit;

namespace {

class ServerLoad : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        TTestServerConnection::AcceptLogin(QString(), QString());
        // Its clients all come from one address and connect at once, before any has logged in:
        // the caps of connections not yet logged in are not what this load is about.
        Server->SetMaxPreLoginConnectionsPerPeer(256);
        Server->SetMaxPreLoginConnections(512);
        Server->Start();
    }
};

// Whether the record of that id is in the list with no connection open, read under the list's
// lock, which guards the records' connection links.
bool IsIdleRecord(TSocketServerConnections& list, int64_t id) {
    std::shared_lock lock(list);
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.Get(i)->GetServerConnectionID() == id) return list.Get(i)->ScktContext() == nullptr;
    return false;
}

// The records that have a connection open.
int OpenRecords(TSocketServerConnections& list) {
    std::shared_lock lock(list);
    int open = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i)
        if (list.Get(i)->ScktContext()) ++open;
    return open;
}

QByteArray Frame(const QByteArray& payload) {
    const uint32_t n = uint32_t(payload.size());
    const char header[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    return QByteArray(header, 4) + payload;
}

} // namespace

TEST_F(ServerLoad, ManyConnectionsManyRequestsBesideSlowAndHalfOpenClients) {
    // 200 connections at once; 50 requests each keep the run to seconds under the sanitizers on a
    // small machine (LOAD_REQUESTS=1000 runs the full count).
    const int Connections = qEnvironmentVariableIsSet("LOAD_CONNECTIONS")
                                ? qEnvironmentVariableIntValue("LOAD_CONNECTIONS")
                                : 200;
    const int Requests =
        qEnvironmentVariableIsSet("LOAD_REQUESTS") ? qEnvironmentVariableIntValue("LOAD_REQUESTS") : 50;

    // Clients that stop halfway or never speak must not hold the others up.
    std::vector<std::unique_ptr<TTCPConnection>> idle;
    for (int i = 0; i < 5; ++i)
        idle.push_back(Plain(SocketPort()));
    for (int i = 0; i < 5; ++i) {
        idle.push_back(Plain(SocketPort()));
        idle.back()->Write("QUOR", 4);
    }
    for (int i = 0; i < 5; ++i) {
        TSocketClient halfway(Plain(SocketPort()), 9000 + i);
        const QByteArray part = Frame("{\"request\":\"/keepalive\"}").left(10);
        halfway.Connection->Write(part.constData(), part.size());
        idle.push_back(std::move(halfway.Connection));
    }
    for (int i = 0; i < 5; ++i) {
        idle.push_back(Plain(SocketPort()));
        const QByteArray started = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc";
        idle.back()->Write(started.constData(), started.size());
    }

    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::atomic<int> failed{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> clients;
    for (int c = 0; c < Connections; ++c)
        clients.emplace_back([&, c] {
            try {
                // Under the sanitizers and beside other tests a round may wait long for a core; a
                // lost response would still show as a time-out.
                TSocketClient client(Plain(SocketPort()), 1000 + c, 0, 60000);
                if (!client.Login()) {
                    ++failed;
                    return;
                }
                for (int r = 0; r < Requests; ++r) {
                    const TRef<TParameters> results =
                        client.Call(TTestServerConnection::Echo, {{"n", TVariant(r)}});
                    if (V2Int(results->Value(QStringLiteral("n"), TVariant(-1))) != r ||
                        !V2Bool(results->Value(QStringLiteral("success"), TVariant(false)), false))
                        ++wrong;
                    else
                        ++answered;
                }
            } catch (const std::exception& e) {
                if (++failed < 4) std::printf("client %d: %s\n", c, e.what());
            }
        });
    for (std::thread& client : clients)
        client.join();
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answered.load(), Connections * Requests);
    RecordProperty("milliseconds", int(elapsed));
    std::printf("%d round trips in %lld ms\n", Connections * Requests, static_cast<long long>(elapsed));
}

// Random and malformed input of fixed seeds against the HTTP front end and the opening: no crash,
// no hang, and the server keeps answering.
TEST_F(ServerLoad, ShortFuzzOfTheFrontEndAndTheOpening) {
    std::mt19937 random(20240301);
    const QByteArray starts[] = {"GET ",     "POST ",    "PUT ",    "OPTIONS ", "HEAD ",
                                 "CONNECT ", "QUORvANe", "DELETE ", ""};
    const QByteArray pieces[] = {" / HTTP/1.1\r\n",
                                 "\r\n",
                                 "Host: x\r\n",
                                 "Transfer-Encoding: chunked\r\n",
                                 "Content-Length: 5\r\n",
                                 "Content-Length: -1\r\n",
                                 "Content-Length: 99999999999999999999\r\n",
                                 "Expect: 100-continue\r\n",
                                 "ffffffffffffffffff\r\n",
                                 "0\r\n\r\n",
                                 "zz;x\r\n",
                                 "{\"params\":[",
                                 "{\"clientConnectionID\":1}",
                                 "Content-Type: application/json\r\n",
                                 "Cookie: IDHTTPSESSIONID=-5\r\n",
                                 "X: " + QByteArray(20000, 'y') + "\r\n",
                                 "Authorization: Basic !!!\r\n",
                                 "Authorization: Bearer x\r\n",
                                 "\x00\x00\x00\x10"};
    std::vector<std::thread> senders;
    std::atomic<int> done{0};
    for (int worker = 0; worker < 8; ++worker)
        senders.emplace_back([&, seed = random()] {
            std::mt19937 local(seed);
            for (int i = 0; i < 40; ++i) {
                QByteArray input = starts[local() % std::size(starts)];
                const int parts = int(local() % 8);
                for (int p = 0; p < parts; ++p) {
                    if (local() % 3 == 0) {
                        QByteArray noise(int(local() % 64), Qt::Uninitialized);
                        for (char& c : noise)
                            c = char(local() & 0xff);
                        input += noise;
                    } else {
                        input += pieces[local() % std::size(pieces)];
                    }
                }
                try {
                    std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
                    connection->Write(input.constData(), input.size());
                    connection->SetReadTimeout(150);
                    char c;
                    for (int n = 0; n < 100000; ++n)
                        connection->ReadBuffer(&c, 1);
                } catch (const ESocketError&) {
                }
                ++done;
            }
        });
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(done.load(), 8 * 40);
    // The server is still there for proper clients.
    std::unique_ptr<TTCPConnection> http = Plain(SocketPort());
    EXPECT_EQ(Exchange(*http, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
    TSocketClient client(Plain(SocketPort()), 77);
    EXPECT_TRUE(client.Login());
}

namespace {

int64_t ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

QByteArray CookieOf(const THTTPAnswer& answer) {
    return answer.Header("Set-Cookie").section(u';', 0, 0).section(u'=', 1).toLatin1();
}

} // namespace

TEST_F(ServerLoad, CookielessClientKeepsItsRateAndOneRecord) {
    // A client that never sends the cookie back, on one keep-alive connection.
    std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
    const QByteArray request = "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray cookie = CookieOf(Exchange(*connection, request));
    ASSERT_FALSE(cookie.isEmpty());
    const auto round = [&](int count) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i) {
            const THTTPAnswer answer = Exchange(*connection, request);
            if (answer.Status != 200 || CookieOf(answer) != cookie) ADD_FAILURE() << "request " << i;
        }
        return timer.elapsed();
    };
    round(100);
    const int64_t memoryBefore = ResidentBytes();
    // The best of three rounds each: a cost that grows with the requests served shows in all of
    // them, a busy machine's pause in one or two. The sanitizers slow each request several times
    // over and the machine runs other tests beside this one, so their builds get more room.
    const auto best = [&] { return std::min({round(250), round(250), round(250)}) * 2; };
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    constexpr qint64 room = 200;
#else
    constexpr qint64 room = 1000;
#endif
    const qint64 first = best();
    const qint64 last = best();
    EXPECT_EQ(Server->Connections().GetCount(), 1);
    EXPECT_LT(last, first * 2 + room);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers keep freed memory in quarantine, so only a plain build measures it.
    EXPECT_LT(ResidentBytes() - memoryBefore, int64_t(8) << 20);
#else
    (void)memoryBefore;
#endif
}

TEST_F(ServerLoad, PeerCapRefusesNewcomersWhileEveryRecordIsInUse) {
    Server->SetMaxRecordsPerPeer(8);
    TSocketClient loggedIn(Plain(SocketPort()), 500);
    ASSERT_TRUE(loggedIn.Login());
    // Openings that have not logged in yet, from the same address, each on its open connection.
    std::vector<std::unique_ptr<TSocketClient>> openings;
    for (int i = 0; i < 7; ++i)
        openings.push_back(std::make_unique<TSocketClient>(Plain(SocketPort()), 501 + i));
    EXPECT_EQ(Server->Connections().CountOfPeer(QStringLiteral("127.0.0.1")), 8);
    // A ninth finds every record in use: it is refused, and none of the others is let go.
    EXPECT_ANY_THROW(TSocketClient(Plain(SocketPort()), 600, 0, 3000));
    EXPECT_TRUE(WaitFor([] { return LogText().contains(QStringLiteral(
                                 "[127.0.0.1] connection refused: the peer holds 8 records in use")); },
                        3000));
    EXPECT_EQ(Server->Connections().CountOfPeer(QStringLiteral("127.0.0.1")), 8);
    for (const auto& opening : openings)
        EXPECT_NE(RecordOf(opening->Info.serverConnectionID), nullptr);
    // Mid-login records were kept: each logs in.
    for (const auto& opening : openings)
        EXPECT_TRUE(opening->Login());
    EXPECT_TRUE(loggedIn.Login());

    // A client that leaves without logging out leaves an idle record, which a newcomer may take.
    const int64_t left = openings.front()->Info.serverConnectionID;
    openings.front().reset();
    EXPECT_TRUE(WaitFor([&] { return IsIdleRecord(Server->Connections(), left); }, 3000));
    TSocketClient newcomer(Plain(SocketPort()), 700);
    EXPECT_TRUE(newcomer.Login());
    EXPECT_EQ(RecordOf(left), nullptr);
    EXPECT_TRUE(LogText().contains(QStringLiteral("[127.0.0.1] The peer holds 8 records")));
}

TEST_F(ServerLoad, SixtyFourConcurrentLoginsFromOneAddressAfter256EarlierOnesAllSucceed) {
    Server->SetMaxRecordsPerPeer(256);
    Server->SetMaxConnectionsPerPeer(0);
    // 256 clients log in and leave without logging out: their records stay, idle.
    for (int i = 0; i < 256; ++i) {
        TSocketClient earlier(Plain(SocketPort()), 2000 + i);
        ASSERT_TRUE(earlier.Login()) << i;
    }
    ASSERT_TRUE(WaitFor([&] { return OpenRecords(Server->Connections()) == 0; }, 10000));
    // 64 newcomers open at once, and only then log in, all at once: none may push another out
    // while it waits for its login.
    std::vector<std::unique_ptr<TSocketClient>> clients(64);
    std::vector<std::thread> threads;
    std::atomic<int> opened{0};
    for (int c = 0; c < 64; ++c)
        threads.emplace_back([&, c] {
            try {
                clients[size_t(c)] = std::make_unique<TSocketClient>(Plain(SocketPort()), 3000 + c, 0, 60000);
                ++opened;
            } catch (...) {
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    ASSERT_EQ(opened.load(), 64);
    std::atomic<int> loggedIn{0};
    for (int c = 0; c < 64; ++c)
        threads.emplace_back([&, c] {
            try {
                if (clients[size_t(c)]->Login()) ++loggedIn;
            } catch (...) {
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(loggedIn.load(), 64);
    EXPECT_EQ(Server->Connections().CountOfPeer(QStringLiteral("127.0.0.1")), 256);
}

TEST_F(ServerLoad, ExpiredRecordsGoOnTheSweepTimer) {
    Server->Stop();
    Server->SetRecordSweepInterval(50);
    Server->Start();
    TSocketClient client(Plain(SocketPort()), 77);
    ASSERT_TRUE(client.Login());
    ASSERT_EQ(Server->Connections().GetCount(), 1);
    Server->Connections().First()->SetNotValid();
    EXPECT_TRUE(WaitFor([&] { return Server->Connections().GetCount() == 0; }, 3000));
}

TEST_F(ServerLoad, FramesPastTheServersBudgetAreRefused) {
    Server->SetMaxFramesInFlight(65536);
    TSocketClient client(Plain(SocketPort()), 78);
    const QByteArray frame = Frame("{\"request\":\"/keepalive\"," + QByteArray(100000, ' ') + "\"tid\":1}");
    try {
        client.Connection->Write(frame.constData(), frame.size());
    } catch (const ESocketError&) {
        // The server may close before every byte is taken.
    }
    EXPECT_TRUE(ClosedWithoutAnswer(*client.Connection, 5000));
    EXPECT_TRUE(WaitFor([&] { return LogText().contains(QStringLiteral("A frame is refused")); }));
    EXPECT_TRUE(WaitFor([&] { return Server->FrameBudget().InUse() == 0; }));
}

TEST_F(ServerLoad, OneClockReadingPerSocketRequest) {
    std::atomic<int> readings{0};
    // The clock is replaced while no server thread runs.
    Server->Stop();
    Server->Connections().SetClock([&] {
        ++readings;
        return NowUTC();
    });
    Server->Start();
    TSocketClient client(Plain(SocketPort()), 79);
    ASSERT_TRUE(client.Login());
    const int before = readings.load();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(V2Bool(client.Call(TTestServerConnection::Echo, {{"n", TVariant(i)}})
                               ->Value(QStringLiteral("success"), TVariant(false)),
                           false));
    EXPECT_EQ(readings.load() - before, 50);
}
