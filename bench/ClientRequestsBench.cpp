// A generator's next value and the server settings read through the client session's request
// members, beside the same requests through the end-to-end suite's bare protocol client, against
// the started server program: what a member costs over the framing and the table loading alone.
#include "server/tests/e2e/E2ESupport.h"
#include "bench/BenchShortRun.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"

#include <benchmark/benchmark.h>

namespace {

// Two kinds of request, taking a generator's next value and reading the settings, are each timed
// twice: by path through a bare protocol client and by member function through a TClientSession.
// One TBench, built at the first Bench() call, starts the server and adds the generator and
// settings that the loops read. Each benchmark opens its own login before its loop, so neither the
// set-up nor the login is timed.
const QString SGenerator = QStringLiteral("BENCHNO");

// The server, with a generator and a few settings to read.
struct TBench {
    // The generator must exist before a benchmark asks for its next value. It is added under the
    // name SGenerator, starting at 1 with steps of 1, and ten settings follow, bench.0 to bench.9.
    // The client used for this is dropped when the constructor ends.
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::System);
        Server->Start();
        const auto client = Bare();
        client->Call(QStringLiteral("/generator/add"),
                     {{"ID", QStringLiteral("B0000000000000000000000000000001")},
                      {"NAME", SGenerator},
                      {"CODE", SGenerator},
                      {"STARTWITH", 1},
                      {"INCREMENTBY", 1}});
        for (int i = 0; i < 10; ++i)
            client->Call(QStringLiteral("/settings/update"), {{"NAME", QStringLiteral("bench.%1").arg(i)},
                                                              {"VAL", QStringLiteral("value %1").arg(i)}});
    }
    ~TBench() { Server->Stop(); }
    // Makes a new logged-in client per call, owned by the caller. The password goes in as it is,
    // while Session() passes it through CryptPassword first.
    std::unique_ptr<TDispatchClient> Bare() const {
        auto client = Server->Client(QStringLiteral("BENCH"));
        client->Login(QStringLiteral("root"), Server->RootPassword);
        return client;
    }
    // The session side of the comparison: the same server and user as Bare(), but over a
    // connection of its own to the socket port.
    TRef<TClientSession> Session() const {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
                              CryptPassword(Server->RootPassword), QStringLiteral("BENCH"),
                              QStringLiteral("uid-bench"), QStringLiteral("quor.vane.command"));
        return session;
    }
    std::unique_ptr<e2e::TServerProcess> Server;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

// Both generator benchmarks draw on the same generator, so the one that runs second carries on
// from the value the first one reached. DoNotOptimize keeps the compiler from dropping an unused
// result.
void BareClientGeneratorNext(benchmark::State& state) {
    const auto client = Bench().Bare();
    for (auto _ : state)
        benchmark::DoNotOptimize(client->Call(QStringLiteral("/generator/next"), {{"NAME", SGenerator}}));
}

void ClientSessionGeneratorNextValue(benchmark::State& state) {
    const TRef<TClientSession> session = Bench().Session();
    for (auto _ : state)
        benchmark::DoNotOptimize(session->GeneratorNextValue(SGenerator));
}

void BareClientSettingsRead(benchmark::State& state) {
    const auto client = Bench().Bare();
    for (auto _ : state)
        benchmark::DoNotOptimize(client->Call(QStringLiteral("/settings/read")));
}

void ClientSessionSettingsRead(benchmark::State& state) {
    const TRef<TClientSession> session = Bench().Session();
    for (auto _ : state)
        benchmark::DoNotOptimize(session->SettingsRead());
}

} // namespace

// Real time is reported because the server works in another process, whose CPU time this one's
// would not include.
BENCHMARK(BareClientGeneratorNext)->Iterations(BenchSize(3000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientSessionGeneratorNextValue)->Iterations(BenchSize(3000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BareClientSettingsRead)->Iterations(BenchSize(3000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientSessionSettingsRead)->Iterations(BenchSize(3000, 1))->Unit(benchmark::kMicrosecond)->UseRealTime();
