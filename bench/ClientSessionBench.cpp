// 10,000 keep-alive requests to the started server program through the client session's
// connection, beside the same through the end-to-end suite's bare protocol client: what the
// session's request path (lock, pushes, retry, time keeping) costs over the framing alone. Then
// one record read and a read of 1,000 records, both ways, on the model with classes; the record read
// also through the program's session object over the same client session.
#include "server/tests/e2e/E2ESupport.h"
#include "bench/BenchShortRun.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "Client/session/Session.Socket.h"
#include "Client/model/Client.Session.h"
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.Crypto.h"

#include <benchmark/benchmark.h>

namespace {

// Requests are timed through a bare protocol client and through a TClientSession, first logging in
// and then repeating one call in the loop. Two servers serve them, each a function-level static
// started on first use and stopped at process exit: Bench() for the keep-alives and
// RecordsBench(), with its contact records, for the reads. The record benchmarks on the session
// side get their login from RootSession, and SessionRecordRead puts a TSession on top of it.
struct TBench {
    explicit TBench(e2e::TSetUp ASetUp = e2e::TSetUp::System) {
        Server = std::make_unique<e2e::TServerProcess>(ASetUp);
        Server->Start();
    }
    ~TBench() { Server->Stop(); }
    std::unique_ptr<e2e::TServerProcess> Server;
};

// Uses the default set-up, without the classes that RecordsBench() asks for. Benchmarks that call
// neither function start no server.
TBench& Bench() {
    static TBench bench;
    return bench;
}

// The login comes before the loop and is checked, since keep-alives without one would give a
// figure that means nothing. SkipWithError marks the benchmark as failed, and the return keeps it
// out of the loop.
void BareClientKeepAlive(benchmark::State& state) {
    TBench& b = Bench();
    const auto client = b.Server->Client(QStringLiteral("BENCH"));
    if (!e2e::LoginSucceeded(*client->Login(QStringLiteral("root"), b.Server->RootPassword))) {
        state.SkipWithError("the login failed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(client->Call(QStringLiteral("/keepalive")));
}

void ClientSessionKeepAlive(benchmark::State& state) {
    TBench& b = Bench();
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    // GranteeLogin hands back the login answer as an array, and an empty one is taken as a failed
    // login.
    if (session
            ->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(b.Server->SocketPort), QStringLiteral("root"),
                           CryptPassword(b.Server->RootPassword), QStringLiteral("BENCH"),
                           QStringLiteral("uid-bench"), QStringLiteral("quor.vane.command"))
            .empty()) {
        state.SkipWithError("the login failed");
        return;
    }
    // The raw pointer comes from the session, so the session is held in a local that outlives the
    // loop.
    TSocketClientConnection* connection = session->SocketConnection();
    // Posts straight to the connection, without a request member of the session in between, so the
    // loop measures the connection's request path itself.
    for (auto _ : state)
        connection->PostRequest(RequestID::KeepAlive, nullptr, nullptr, nullptr, false, 0, true);
}

// The server on the model with classes, holding 1,000 CONTACT records R0000 .. R0999.
TBench& RecordsBench() {
    static TBench bench(e2e::TSetUp::Classes);
    // A static initialised by a lambda fills the server once, however many benchmarks call this
    // function. It stands after bench, which has to be running by then, and the lambda can use
    // bench without capturing it because bench is static too.
    static const bool filled = [] {
        const auto client = bench.Server->Client(QStringLiteral("BENCH"));
        if (!e2e::LoginSucceeded(*client->Login(QStringLiteral("root"), bench.Server->RootPassword))) return false;
        for (int i = 0; i < 1000; ++i) {
            // Pads the number to four digits with zeros, so 7 becomes R0007. The record benchmarks
            // rely on this form when they ask for R0001.
            const QString id = QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0'));
            client->Call(QStringLiteral("/record/add"),
                         {{"CLS", QStringLiteral("CONTACT")},
                          {"ID", id},
                          {"fields", e2e::ContactFields(id, i, 45000, QStringLiteral("AT"))}});
        }
        return true;
    }();
    (void)filled;
    return bench;
}

// Opens a new session per call, so the benchmarks using it share the server but not a connection.
TRef<TClientSession> RootSession(TBench& ABench) {
    TRef<TClientSession> session = MakeRef<TClientSession>();
    session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(ABench.Server->SocketPort), QStringLiteral("root"),
                          CryptPassword(ABench.Server->RootPassword), QStringLiteral("BENCH"),
                          QStringLiteral("uid-bench"), QStringLiteral("quor.vane.command"));
    return session;
}

// Asks for the same record in each iteration, the one the two session variants read as well, so
// the three figures differ by the client path and not by the data.
void BareClientRecordGet(benchmark::State& state) {
    TBench& b = RecordsBench();
    const auto client = b.Server->Client(QStringLiteral("BENCH"));
    client->Login(QStringLiteral("root"), b.Server->RootPassword);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            client->Call(QStringLiteral("/record/get"), {{"CLS", QStringLiteral("CONTACT")}, {"ID", QStringLiteral("R0001")}}));
}

// RecordsBench() starts and fills the server on its first call, which happens here before the loop
// and so stays out of the timing. The class object is also made once, ahead of the loop.
void ClientSessionRecordRead(benchmark::State& state) {
    const TRef<TClientSession> session = RootSession(RecordsBench());
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    for (auto _ : state)
        benchmark::DoNotOptimize(session->RecordRead(nullptr, contact.get(), false, QStringLiteral("R0001")));
}

// The same read through the program's session, which forwards it to the client session.
void SessionRecordRead(benchmark::State& state) {
    // The client session is declared first because TSession gets its raw pointer. Locals are
    // destroyed in reverse order, so it outlives the TSession.
    const TRef<TClientSession> server = RootSession(RecordsBench());
    TSession session(server.get());
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    for (auto _ : state)
        benchmark::DoNotOptimize(session.RecordRead(nullptr, contact.get(), false, QStringLiteral("R0001")));
}

// One iteration fetches the whole class without a filter, so the time shown is for 1,000 records
// and not for one.
void BareClientRecordsRead1000(benchmark::State& state) {
    TBench& b = RecordsBench();
    const auto client = b.Server->Client(QStringLiteral("BENCH"));
    client->Login(QStringLiteral("root"), b.Server->RootPassword);
    for (auto _ : state)
        benchmark::DoNotOptimize(client->Call(QStringLiteral("/record/read"),
                                              {{"CLS", QStringLiteral("CONTACT")}, {"security", false}}));
}

// Passes null for the optional arguments, to match the bare request, which names just the class
// and turns security off.
void ClientSessionRecordsRead1000(benchmark::State& state) {
    const TRef<TClientSession> session = RootSession(RecordsBench());
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            session->RecordsRead(nullptr, contact.get(), nullptr, false, nullptr, nullptr, 0, false));
}

} // namespace

// Benchmarks run in the order registered, so the server with records starts first and is still up,
// though idle, while the keep-alives run. The bulk reads get fewer iterations because each carries
// 1,000 records: 100 iterations already move 100,000.
BENCHMARK(BareClientRecordGet)->Iterations(BenchSize(2000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientSessionRecordRead)->Iterations(BenchSize(2000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(SessionRecordRead)->Iterations(BenchSize(2000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareClientRecordsRead1000)->Iterations(BenchSize(100, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientSessionRecordsRead1000)->Iterations(BenchSize(100, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareClientKeepAlive)->Iterations(BenchSize(10000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientSessionKeepAlive)->Iterations(BenchSize(10000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
