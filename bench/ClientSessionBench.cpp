// 10,000 keep-alive requests to the started server program through the client session's
// connection, beside the same through the end-to-end suite's bare protocol client: what the
// session's request path (lock, pushes, retry, time keeping) costs over the framing alone.
#include "E2ESupport.h"
#include "Session.Socket.h"

#include "Common.Crypto.h"

#include <benchmark/benchmark.h>

namespace {

struct TBench {
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::System);
        Server->Start();
    }
    ~TBench() { Server->Stop(); }
    std::unique_ptr<e2e::TServerProcess> Server;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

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
    if (session
            ->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(b.Server->SocketPort), QStringLiteral("root"),
                           CryptPassword(b.Server->RootPassword), QStringLiteral("BENCH"),
                           QStringLiteral("uid-bench"), QStringLiteral("quor.vane.command"))
            .empty()) {
        state.SkipWithError("the login failed");
        return;
    }
    TSocketClientConnection* connection = session->SocketConnection();
    for (auto _ : state)
        connection->PostRequest(RequestID::KeepAlive, nullptr, nullptr, nullptr, false, 0, true);
}

} // namespace

BENCHMARK(BareClientKeepAlive)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ClientSessionKeepAlive)->Iterations(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();
