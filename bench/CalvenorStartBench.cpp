// One start of the desktop program to its visible main window (login, script engine and context,
// the root app's run) on an X server of the bench's own, beside one one-shot run of the same app by
// the console runner (login, engine, context, the entry app starting it, logout), both against the
// started server program. The closing note gives both and their ratio.
#include "Common/tests/TestHome.h"
#include "Common/tests/TestProcess.h"
#include "bench/BenchShortRun.h"
#include "server/tests/e2e/E2ESupport.h"

#include "shell/Calvenor.AppInstances.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray SApp = "export class Start extends App {\n"
                        "  run() { serverStorage.setItem('bench.started', 'yes'); return 'started'; }\n"
                        "}\n";

// A process of the program with the arguments and the environment's additions; its pid.
pid_t Spawn(const QString& AProgram, const QStringList& AArguments,
            const std::vector<std::pair<QString, QString>>& AEnvironment, int AKeepDescriptor = -1) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : AEnvironment)
        environment.insert(name, value);
    const TExecImage image(AProgram, AArguments, environment);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        if (AKeepDescriptor >= 0) dup2(AKeepDescriptor, 3);
        execve(image.Argv[0], image.Argv.data(), image.Envp.data());
        _exit(127);
    }
    return pid;
}

struct TBench {
    TBench() {
        Server = std::make_unique<e2e::TServerProcess>(e2e::TSetUp::System);
        Server->Start();
        Root = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                           TErrorCallback());
        Root->Login(Host(), QStringLiteral("root"), Server->RootPassword, QStringLiteral("quor.vane.cv"),
                    false);
        // The bench's app is the navigation's root app; the runner starts it by name.
        const TRef<TApplications> apps(new TApplications(Root->Session()));
        apps->Open();
        QList<TApplication*> roots;
        for (int32_t i = 0; i < apps->Count(); ++i)
            if (!apps->Get(i)->GetParentApp()) roots << apps->Get(i);
        auto* start = static_cast<TApplication*>(apps->Add());
        start->SetName(QStringLiteral("Bench.Start"));
        start->SetLabel(QStringLiteral("Bench"));
        start->SetKind(QStringLiteral("A"));
        const QString source = Home.path() + QStringLiteral("/Bench.Start/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        e2e::WriteFile(source, SApp);
        start->Files()->Add(QStringLiteral("index.mjs"), source);
        start->Save();
        for (TApplication* app : roots) {
            app->SetParentApp(start);
            app->Save();
        }
        StartX();
    }
    ~TBench() {
        if (XServer > 0) {
            kill(XServer, SIGTERM);
            waitpid(XServer, nullptr, 0);
        }
        Root.reset();
        Server->Stop();
    }
    // An X server on the first free display it finds.
    void StartX() {
        int pipe[2];
        if (::pipe(pipe) != 0) return;
        XServer = Spawn(QStringLiteral("/usr/bin/Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp")},
                        {}, pipe[1]);
        ::close(pipe[1]);
        char number[16] = {};
        const ssize_t n = ::read(pipe[0], number, sizeof number - 1);
        ::close(pipe[0]);
        if (n > 0) Display = u':' + QString::fromLatin1(number, int(n)).trimmed();
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    std::vector<std::pair<QString, QString>> Environment(const char* AName) const {
        auto environment = HomeEnvironment(Home.path() + QLatin1String(AName));
        environment.emplace_back(QStringLiteral("DISPLAY"), Display);
        environment.emplace_back(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.emplace_back(QStringLiteral("NODE_NO_WARNINGS"), QStringLiteral("1"));
        return environment;
    }
    QStringList Login() const {
        return {QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"),
                EncodeLoginToken(QStringLiteral("root"), Server->RootPassword)};
    }

    QTemporaryDir Home;
    std::unique_ptr<e2e::TServerProcess> Server;
    std::unique_ptr<TYRClient> Root;
    pid_t XServer = 0;
    QString Display;
};

// Made on first use; gone before the application object.
std::unique_ptr<TBench> gBench;
TBench& Bench() {
    if (!gBench) gBench = std::make_unique<TBench>();
    return *gBench;
}

double DesktopSeconds = 0;
double CommandSeconds = 0;

void DesktopStart(benchmark::State& state) {
    TBench& bench = Bench();
    const QString program =
        QFileInfo(e2e::ProgramFolder() + QStringLiteral("quorvane.calvenor")).canonicalFilePath();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = Spawn(program, bench.Login(), bench.Environment("/desktop"));
        bool visible = false;
        while (!visible && std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
            for (const TAppInstance& entry : TAppInstances::Read())
                visible = visible || (entry.Pid == pid && entry.Visible);
            if (!visible) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        DesktopSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!visible) state.SkipWithError("the main window did not show");
    }
    DesktopSeconds /= double(state.iterations());
}

void CommandRun(benchmark::State& state) {
    TBench& bench = Bench();
    const QString program = e2e::ProgramFolder() + QStringLiteral("quorvane.command");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid =
            Spawn(program, bench.Login() << QStringLiteral("-app") << QStringLiteral("Bench.Start"),
                  bench.Environment("/runner"));
        int status = -1;
        waitpid(pid, &status, 0);
        CommandSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the runner's run failed");
    }
    CommandSeconds /= double(state.iterations());
}

} // namespace

BENCHMARK(DesktopStart)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommandRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gBench.reset();
    if (DesktopSeconds > 0 && CommandSeconds > 0)
        std::printf(
            "the start app: desktop start to a visible main window %.0f ms, one-shot runner run %.0f ms, "
            "ratio %.2f\n",
            DesktopSeconds * 1000, CommandSeconds * 1000, DesktopSeconds / CommandSeconds);
    return 0;
}
