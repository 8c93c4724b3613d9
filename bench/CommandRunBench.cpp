// A trivial app run 20 times by the console runner against the started server program: one-shot,
// each run its own process (login, engine, context, the set-up's entry app starting the trivial
// app, the result file, logout), each round beside the floor, a bare libnode start of its own
// running a trivial module that writes the same result (bench/CommandRunFloor.cpp);
// and 20 waiting runs over one channel to one runner that stays (the runner started before the
// timed rounds). The closing note gives the one-shot run beside its floor and beside the waiting
// run, per run, with their ratios.
#include "bench/BenchShortRun.h"
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.ProcessCommunication.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

const int kRounds = BenchSize(20, 1);
const QString STrivialID = QStringLiteral("BE0000000000000000000000000000B1");

struct TBench {
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::System);
        Server->Start();
        Client = MakeRef<TClientSession>();
        const TDataArray answer = Client->GranteeLogin(
            Host(), QStringLiteral("root"), CryptPassword(Server->RootPassword), QStringLiteral("BENCH"),
            QStringLiteral("uid-bench"), QStringLiteral("quor.vane.command"));
        Model = std::make_unique<TSession>(Client.get());
        Model->SetLoggedUser(answer);
        const QString root = QDir(Home.path()).canonicalPath() + u'/';
        Model->fCacheRootDir = root;
        Model->fSystemRootDir = root;
        Model->fClassRootDir = root + QStringLiteral("Classes/");
        Model->fAppsRootDir = root + QStringLiteral("Apps/");
        QDir().mkpath(Model->fAppsRootDir);
        // The set-up holds the container and the entry app already; only the bench's own app is new.
        SaveApp(STrivialID, QStringLiteral("Bench.Trivial"),
                "export class Trivial extends App {\n  run() { return { n: this.args.n ?? 0 }; }\n}\n");
        // The runner's home is the bench's.
        for (const auto& [name, folder] :
             {std::pair{"HOME", ""}, std::pair{"XDG_CACHE_HOME", "/.cache"}, std::pair{"XDG_CONFIG_HOME", "/.config"},
              std::pair{"XDG_DATA_HOME", "/.local/share"}})
            qputenv(name, (Home.path() + QStringLiteral("/runner") + QLatin1String(folder)).toUtf8());
    }
    ~TBench() {
        Model.reset();
        Server->Stop();
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    QString Program() const { return e2e::ProgramFolder() + QStringLiteral("quorvane.command"); }
    QStringList Login() const {
        return {QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"),
                EncodeLoginToken(QStringLiteral("root"), Server->RootPassword)};
    }
    void SaveApp(const QString& AID, const QString& AName, const QByteArray& ACode) {
        TRef<TApplications> apps(new TApplications(Model.get()));
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(AName);
        app->SetLabel(AName);
        app->SetKind(QStringLiteral("A"));
        if (!AID.isEmpty()) app->SetValueByName(QStringLiteral("ID"), AID);
        const QString source = Home.path() + QStringLiteral("/sources/") + AName + QStringLiteral("/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        QFile file(source);
        file.open(QIODevice::WriteOnly);
        file.write(ACode);
        file.close();
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }

    QTemporaryDir Home;
    std::unique_ptr<e2e::TServerProcess> Server;
    TRef<TClientSession> Client;
    std::unique_ptr<TSession> Model;
};

TBench& Bench() {
    static TBench bench;
    return bench;
}

double OneShotSeconds = 0;
double FloorSeconds = 0;
double WaitingSeconds = 0;

// Seconds from the start of the program to its end, its exit code in ACode.
double TimedRun(const QString& AProgram, const QStringList& AArguments, int& ACode) {
    const auto start = std::chrono::steady_clock::now();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(AProgram, AArguments);
    process.waitForFinished(120000);
    ACode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void OneShotRuns(benchmark::State& state) {
    TBench& bench = Bench();
    const QString out = bench.Home.path() + QStringLiteral("/one-shot.out");
    const QString floorOut = bench.Home.path() + QStringLiteral("/floor.out");
    for (auto _ : state) {
        int code = 0;
        FloorSeconds += TimedRun(QStringLiteral(QUORVANE_COMMAND_FLOOR_PROGRAM), {floorOut}, code);
        if (code != 0) state.SkipWithError("the floor's run failed");
        OneShotSeconds += TimedRun(bench.Program(),
                                   bench.Login() << QStringLiteral("-app") << QStringLiteral("Bench.Trivial")
                                                 << QStringLiteral("-out") << out,
                                   code);
        if (code != 0) state.SkipWithError("the one-shot run failed");
    }
    OneShotSeconds /= double(state.iterations());
    FloorSeconds /= double(state.iterations());
    QFile floorResult(floorOut);
    if (!floorResult.open(QIODevice::ReadOnly) || floorResult.readAll() != "{\"n\":0}")
        state.SkipWithError("the floor wrote another result");
}

void WaitingRuns(benchmark::State& state) {
    TBench& bench = Bench();
    TProcessCommunicator channel(QUuid::createUuid().toString(QUuid::Id128).toUpper());
    QString result;
    // The runner starts with the first command, outside the timed rounds.
    channel.SendCommand(bench.Program(), bench.Login(), STrivialID, QStringLiteral("{\"n\":0}"), true, &result);
    int n = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        channel.SendCommand(bench.Program(), bench.Login(), STrivialID, QStringLiteral("{\"n\":%1}").arg(++n), true,
                            &result);
        WaitingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != QStringLiteral("{\"n\":%1}").arg(n)) state.SkipWithError("a waiting run answered otherwise");
    }
    WaitingSeconds /= double(state.iterations());
}

} // namespace

BENCHMARK(OneShotRuns)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WaitingRuns)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (OneShotSeconds > 0 && FloorSeconds > 0)
        std::printf("a trivial app's one-shot run %.1f ms, a bare libnode start %.1f ms, ratio %.2f\n",
                    OneShotSeconds * 1000, FloorSeconds * 1000, OneShotSeconds / FloorSeconds);
    if (OneShotSeconds > 0 && WaitingSeconds > 0)
        std::printf("a trivial app's run: one-shot %.1f ms, waiting over one channel %.1f ms, ratio %.3f\n",
                    OneShotSeconds * 1000, WaitingSeconds * 1000, WaitingSeconds / OneShotSeconds);
    return 0;
}
