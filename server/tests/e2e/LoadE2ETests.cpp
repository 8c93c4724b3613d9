// 64 clients at once adding and reading back records through the running program, over the socket
// protocol and then over HTTP keep-alive: nothing lost, no error, the server's memory after the run
// within a small margin of before. QUORVANE_E2E_RECORDS sets the records per client (a few by
// default, so the suite stays fast under the sanitizers; 1000 for the full run); the figures are
// printed.
#include "server/tests/e2e/E2ESupport.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace e2e;

namespace {

constexpr int Clients = 64;

int RecordsPerClient() {
    const char* value = std::getenv("QUORVANE_E2E_RECORDS");
    const int records = value ? std::atoi(value) : 0;
    return records > 0 ? records : 3;
}

// What the clients of one round saw: the adds and reads answered, and everything else.
struct TRound {
    std::atomic<int64_t> Added{0};
    std::atomic<int64_t> ReadBack{0};
    std::atomic<int64_t> Failures{0};
    std::mutex Lock;
    QStringList Errors;
    double Seconds = 0;

    void Fail(const QString& AWhat) {
        ++Failures;
        const std::lock_guard guard(Lock);
        if (Errors.size() < 5) Errors << AWhat;
    }
};

class LoadE2ETest : public TServerTest {
protected:
    LoadE2ETest() { SetUpKind = TSetUp::Classes; }

    // Every client adds its records and then reads each one back by its id, all clients at once.
    template <class TClientRun> static void RunRound(TRound& ARound, const TClientRun& ARun) {
        std::vector<std::thread> clients;
        const auto start = std::chrono::steady_clock::now();
        for (int c = 0; c < Clients; ++c)
            clients.emplace_back([&, c] {
                try {
                    ARun(c);
                } catch (const std::exception& e) {
                    ARound.Fail(QString::fromUtf8(e.what()));
                }
            });
        for (std::thread& client : clients)
            client.join();
        ARound.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // The clients log in once, all at once: a login checks a slow password hash, so a login per
    // round would measure the hash rather than the records.
    void LogInAll() {
        for (int c = 0; c < Clients; ++c) {
            Sockets.push_back(Server->Client(QStringLiteral("e2e-load-%1").arg(c)));
            Sockets.back()->ResponseTimeoutMs = 300000;
            Https.push_back(Http(RootCredentials()));
        }
        TRound logins;
        RunRound(logins, [&](int AClient) {
            if (!LoginSucceeded(*Sockets[AClient]->Login(QStringLiteral("root"), Server->RootPassword)))
                logins.Fail(QStringLiteral("socket login"));
            if (Https[AClient]->Post("/keepalive").Status != 200) logins.Fail(QStringLiteral("HTTP login"));
        });
        EXPECT_EQ(logins.Failures.load(), 0) << logins.Errors.join(u'\n').toStdString();
        std::printf("%d logins on each protocol in %.2f s\n", Clients, logins.Seconds);
    }

    void SocketRound(TRound& ARound, const QString& APrefix, int ARecords) const {
        RunRound(ARound, [&](int AClient) {
            TDispatchClient* client = Sockets[AClient].get();
            const auto id = [&](int i) { return QStringLiteral("%1%2-%3").arg(APrefix).arg(AClient).arg(i); };
            for (int i = 0; i < ARecords; ++i) {
                const TRef<TParameters> added =
                    client->Call(QStringLiteral("/record/add"),
                                 {{"CLS", QStringLiteral("CONTACT")},
                                  {"ID", id(i)},
                                  {"fields", ContactFields(id(i), i, 45000 + i, QStringLiteral("AT"))}});
                if (!Succeeded(*added)) return ARound.Fail(ErrorOf(*added));
                ++ARound.Added;
            }
            for (int i = 0; i < ARecords; ++i) {
                const TRef<TParameters> got = client->Call(
                    QStringLiteral("/record/get"), {{"CLS", QStringLiteral("CONTACT")}, {"ID", id(i)}});
                if (!Succeeded(*got)) return ARound.Fail(ErrorOf(*got));
                TData* table = client->Tables.empty() ? nullptr : client->Tables.front().get();
                if (!table || table->GetRecordsCount() != 1 ||
                    V2Str(table->GetValueByName(0, QStringLiteral("NAME"))) != id(i))
                    return ARound.Fail(QStringLiteral("not read back: ") + id(i));
                ++ARound.ReadBack;
            }
        });
    }

    void HttpRound(TRound& ARound, const QString& APrefix, int ARecords) const {
        RunRound(ARound, [&](int AClient) {
            THttpClient* http = Https[AClient].get();
            const auto id = [&](int i) { return QStringLiteral("%1%2-%3").arg(APrefix).arg(AClient).arg(i); };
            for (int i = 0; i < ARecords; ++i) {
                const THttpAnswer added =
                    http->Post("/record/add",
                               Form({{"CLS", QStringLiteral("CONTACT")},
                                     {"ID", id(i)},
                                     {"fields", ContactFields(id(i), i, 45000 + i, QStringLiteral("AT"))}}));
                if (added.Status != 200) return ARound.Fail(QString::fromUtf8(added.Body));
                ++ARound.Added;
            }
            for (int i = 0; i < ARecords; ++i) {
                const THttpAnswer got =
                    http->Post("/record/get", Form({{"CLS", QStringLiteral("CONTACT")}, {"ID", id(i)}}));
                const QJsonArray records = Records(got);
                if (got.Status != 200 || records.size() != 1 ||
                    records[0].toObject().value(QStringLiteral("NAME")).toString() != id(i))
                    return ARound.Fail(QStringLiteral("not read back: ") + id(i));
                ++ARound.ReadBack;
            }
        });
    }

    static void Expect(const char* AName, const TRound& ARound, int ARecords) {
        SCOPED_TRACE(AName);
        EXPECT_EQ(ARound.Failures.load(), 0) << ARound.Errors.join(u'\n').toStdString();
        EXPECT_EQ(ARound.Added.load(), int64_t(Clients) * ARecords);
        EXPECT_EQ(ARound.ReadBack.load(), ARound.Added.load());
    }
    static void Print(const char* AName, const TRound& ARound) {
        std::printf("%s: %lld records added and read back by %d clients in %.2f s: %.0f records/s, %.0f "
                    "requests/s\n",
                    AName, static_cast<long long>(ARound.Added.load()), Clients, ARound.Seconds,
                    double(ARound.Added.load()) / ARound.Seconds,
                    double(ARound.Added.load() + ARound.ReadBack.load()) / ARound.Seconds);
    }

    std::vector<std::unique_ptr<TDispatchClient>> Sockets;
    std::vector<std::unique_ptr<THttpClient>> Https;
};

} // namespace

TEST_F(LoadE2ETest, SixtyFourClientsAddAndReadBackOverBothProtocolsAndTheServerGivesBackItsMemory) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int records = RecordsPerClient();
    LogInAll();
    ASSERT_FALSE(HasFailure());
    // A first small round on each protocol brings the server's pools and caches to their size.
    {
        TRound socketWarm, httpWarm;
        SocketRound(socketWarm, QStringLiteral("WS"), 2);
        HttpRound(httpWarm, QStringLiteral("WH"), 2);
        Expect("warm-up", socketWarm, 2);

        Expect("warm-up", httpWarm, 2);
    }
    const int64_t before = Server->MemoryKiB();

    TRound socket;
    SocketRound(socket, QStringLiteral("S"), records);
    Expect("socket protocol", socket, records);
    TRound http;
    HttpRound(http, QStringLiteral("H"), records);
    Expect("HTTP keep-alive", http, records);

    // The connections end; what they held goes back within a moment.
    Sockets.clear();
    Https.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int64_t after = Server->MemoryKiB();
    const int64_t peak = Server->MemoryKiB(true);
    Print("socket protocol", socket);
    Print("HTTP keep-alive", http);
    std::printf("server memory: %lld KiB before, %lld KiB after, %lld KiB at the peak\n",
                static_cast<long long>(before), static_cast<long long>(after), static_cast<long long>(peak));
    EXPECT_LE(after, before + before / 4 + 32 * 1024);

    // Nothing lost: all of them are in the class, and the server still serves.
    const auto root = Server->Client();
    ASSERT_TRUE(LoginSucceeded(*root->Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_EQ(ReadIDs(*root, QStringLiteral("CONTACT")).size(), qsizetype(Clients) * (2 * records + 4));
    curl_global_cleanup();
}

namespace {

// Waves of HTTP Basic logins of the administrator, each wave all at once, each login on a
// connection of its own that it leaves with its record and session behind, from five loopback
// addresses (100 each, within the caps of connections that have not logged in yet), while the
// waves before are let go and swept. SessionTimeout at its least, 2 minutes.
class LoginWavesE2ETest : public TServerTest {
protected:
    static constexpr int Waves = 3;
    static constexpr int Logins = 500;
    static constexpr int Addresses = 5;

    void SetUp() override {
        // The server (a child of this process) and this process each hold a file per connection.
        ASSERT_TRUE(RaiseFileLimit(2 * Logins + 512)) << "the file limit cannot be raised (ulimit -n)";
        TServerTest::SetUp();
    }
    void Prepare(TServerProcess& AServer) override {
        WriteFile(AServer.ConfigFile(),
                  ReadFile(AServer.ConfigFile()).replace("SessionTimeout=15", "SessionTimeout=2"));
    }
};

} // namespace

TEST_F(LoginWavesE2ETest, ThreeWavesOfFiveHundredLoginsAtOnceAreAllAnswered) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atomic<int> cut{0};
    std::atomic<int> refused{0};
    const auto started = std::chrono::steady_clock::now();
    for (int wave = 0; wave < Waves; ++wave) {
        std::vector<std::thread> clients;
        for (int c = 0; c < Logins; ++c)
            clients.emplace_back([&, c] {
                const auto http = Http(RootCredentials());
                http->SetLocalAddress("127.0.0." + QByteArray::number(2 + c % Addresses));
                const long status = http->Post("/keepalive").Status;
                // No status: the connection ended without an answer.
                if (status == 0)
                    ++cut;
                else if (status != 200)
                    ++refused;
            });
        for (std::thread& client : clients)
            client.join();
    }
    std::printf("%d logins in %.1f s: %d cut, %d refused\n", Waves * Logins,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), cut.load(),
                refused.load());
    EXPECT_EQ(cut.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    curl_global_cleanup();
}
