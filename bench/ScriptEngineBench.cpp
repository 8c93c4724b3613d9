// A real login's script side, 20 rounds: the session's engine made, the registration pass run, a
// context created and bootstrapped over the generated modules of the system classes, then the
// context and the engine destroyed. Beside it the floor: the same classes registered on a bare
// engine and a bare context evaluating the same seven bootstrap texts (importing the same
// modules), then released, without the session's own steps. The closing note gives both per round
// and their ratio.
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Client/script/Script.Bootstrap.h"
#include "Client/script/Script.Engine.h"
#include "Client/script/Script.Export.Pass.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.JS.h"

#include "bench/BenchShortRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

namespace {

// Times two ways of bringing up and tearing down a script engine over one logged-in session. Both
// benchmarks share a single TBench, which starts a server process, logs in and points the session
// at temporary directories. Each benchmark adds its rounds into its own global and turns the sum
// into a mean after the loop, and main prints both. The rounds reuse the same model, so each one
// has to take down the engine and context it made.
const int kRounds = BenchSize(20, 1);

struct TBench {
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::Classes);
        Server->Start();
        Client = MakeRef<TClientSession>();
        const TDataArray answer = Client->GranteeLogin(
            QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"),
            CryptPassword(Server->RootPassword), QStringLiteral("BENCH"), QStringLiteral("uid-bench"),
            QStringLiteral("quor.vane.command"));
        Model = std::make_unique<TSession>(Client.get());
        Model->SetLoggedUser(answer);
        // The paths below are joined by plain concatenation, so the roots need their trailing
        // slash.
        const QString root = QDir(Home.path()).canonicalPath() + u'/';
        Model->fCacheRootDir = root;
        Model->fSystemRootDir = root;
        Model->fClassRootDir = root + QStringLiteral("Classes/");
        Model->fAppsRootDir = root + QStringLiteral("Apps/");
        QDir().mkpath(Model->fAppsRootDir);
        Model->GetAppDataClass()->SetJSName(QStringLiteral("App"));
    }
    // The model goes first because it was given a raw pointer to the client; the client itself is
    // released after the server has stopped, when the members are destroyed.
    ~TBench() {
        Model.reset();
        Server->Stop();
    }
    // Classes without a script name are left out; the rest go, in class order, into the two init
    // texts of BareContext.
    QStringList SystemClasses() {
        QStringList names;
        TDataClasses* classes = Model->GetDataClasses();
        for (int32_t i = 0; i < classes->Count(); ++i) {
            TDataClass* cls = classes->ClassAt(i);
            if (!cls->GetJSName().isEmpty() && cls->IsSystemClass()) names << cls->GetJSName();
        }
        return names;
    }

    QTemporaryDir Home;
    std::unique_ptr<e2e::TServerProcess> Server;
    TRef<TClientSession> Client;
    std::unique_ptr<TSession> Model;
};

// Built on the first call, which both benchmarks make ahead of their loops, so the server start
// and the login fall in no round's time.
TBench& Bench() {
    static TBench bench;
    return bench;
}

double SessionSeconds = 0;
double BareSeconds = 0;

// The iteration count is fixed at registration, so the library makes no trial runs and the sum
// covers exactly state.iterations() rounds: 20 rounds adding up to 3 s leave 0.15, printed as
// 150.0 ms.
void SessionScriptSide(benchmark::State& state) {
    TSession& model = *Bench().Model;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TSessionScripts& scripts = TSessionScripts::Of(model);
        scripts.JSEngineCreate();
        scripts.JSExportClasses();
        scripts.JSContextCreate(false);
        scripts.JSEngineDestroy();
        SessionSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    SessionSeconds /= double(state.iterations());
}

void BareContext(benchmark::State& state) {
    TSession& model = *Bench().Model;
    const QStringList system = Bench().SystemClasses();
    const QString apps = model.fAppsRootDir;
    // The order of this list is the order of evaluation in each round. The texts are made once
    // here, so their generation stays outside the bare time.
    const std::vector<std::pair<QString, QString>> scripts{
        {apps + QStringLiteral("$classesBase.mjs"), ScriptBootstrap::ClassesBase(false)},
        {apps + QStringLiteral("__builtinModules.js"), ScriptBootstrap::BuiltinModulePolyfill()},
        {apps + QStringLiteral("$classesBase2.js"), ScriptBootstrap::ClassesBase2(false)},
        {model.fClassRootDir + QStringLiteral("$classesInit.js"), ScriptBootstrap::ClassesInit(system, false)},
        {apps + QStringLiteral("__classesBase3.js"), ScriptBootstrap::ClassesBase3()},
        {apps + QStringLiteral("classesBase4.js"), ScriptBootstrap::ClassesBase4()},
        {model.fCacheRootDir + QStringLiteral("__classesPostInit.js"), ScriptBootstrap::ClassesPostInit(system, false)},
        {apps + QStringLiteral("$generators.js"), JSGenerate_Generators(model.GetGenerators())},
    };
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            Tv8Engine engine(nullptr, nullptr, &model);
            TScriptExport exporter(engine, false);
            ScriptExportPass::Run(exporter);
            engine.ExportClasses();
            Tv8Context* context = engine.NewContext(false, {});
            model._js_context = context;
            for (const auto& [name, text] : scripts) context->Eval<TVoid>(name, text);
            context->ReleaseContext();
            // Clears the pointer to the context just released, so that the model does not carry it
            // into the next round.
            model._js_context = nullptr;
            engine.Destroy();
        }
        BareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    BareSeconds /= double(state.iterations());
}

} // namespace

BENCHMARK(SessionScriptSide)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareContext)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The bench object is a function static that outlives main, so the session's scripts are
    // dropped here, before exit-time destruction reaches the model.
    Bench().Model->fScripts.reset();
    // When a filter runs only one of the benchmarks, the other mean stays 0 and there is no ratio
    // to print.
    if (SessionSeconds > 0 && BareSeconds > 0)
        std::printf("engine, pass, context and destruction per round: session %.1f ms, bare context %.1f ms, ratio "
                    "%.2f\n",
                    SessionSeconds * 1000, BareSeconds * 1000, SessionSeconds / BareSeconds);
    return 0;
}
