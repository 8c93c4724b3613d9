// Starts of the desktop program to its visible main window (login, script engine and context, the
// root app's run), plain and with "-ide", on an X server of the bench's own, interleaved round by
// round with starts of the floor: a plain Qt Widgets program whose window holds a 1,000-row table.
// Beside each start, the process's resident size when its window showed, and the time to its first
// picture with content: the first screen read back from the X server after the window showed with
// as many colours as a painted window has (an unpainted one is a plain area). Then one one-shot run of
// the same app by the console runner (login, engine, context, the entry app starting it, logout).
// All against the started server program; the closing note gives the medians and their ratios.
#include "Common/tests/TestHome.h"
#include "Common/tests/TestProcess.h"
#include "bench/BenchShortRun.h"
#include "server/tests/e2e/E2ESupport.h"

#include "desktop/shell/Calvenor.AppInstances.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Crypto.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <unordered_set>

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

// The resident size of the process in MiB, 0 when it cannot be read.
double ResidentMiB(pid_t APid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void End(pid_t APid) {
    kill(APid, SIGKILL);
    waitpid(APid, nullptr, 0);
}

// One start's time to its window and its resident size then, and its time to its first picture
// with content; a time of 0 when it did not show.
struct TStart {
    double Seconds = 0;
    double MiB = 0;
    double PictureSeconds = 0;
};

// The bench's X server, read back: whether the screen holds a picture with content, sampled on a
// grid (a painted window's text, icons and frames give many colours; the empty screen and a window
// not painted yet give one or two).
class TScreen {
public:
    explicit TScreen(const QString& ADisplay) {
        fConnection = xcb_connect(ADisplay.toLocal8Bit().constData(), nullptr);
        if (xcb_connection_has_error(fConnection)) return;
        fScreen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
    }
    ~TScreen() { xcb_disconnect(fConnection); }
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;
    bool HasContent() {
        if (!fScreen) return false;
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            fConnection,
            xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, fScreen->root, 0, 0, fScreen->width_in_pixels,
                          fScreen->height_in_pixels, ~0u),
            nullptr);
        if (!image) return false;
        const auto* pixels = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
        const int count = xcb_get_image_data_length(image) / 4;
        std::unordered_set<uint32_t> colours;
        for (int i = 0; i < count && colours.size() < kColours; i += 7)
            colours.insert(pixels[i] & 0xffffff);
        std::free(image);
        return colours.size() >= kColours;
    }
    // Waits for a picture with content; the time since AStart when it came, 0 when it did not.
    double WaitForContent(std::chrono::steady_clock::time_point AStart) {
        while (std::chrono::steady_clock::now() - AStart < std::chrono::seconds(60)) {
            if (HasContent()) return std::chrono::duration<double>(std::chrono::steady_clock::now() - AStart).count();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return 0;
    }

private:
    static constexpr size_t kColours = 24;
    xcb_connection_t* fConnection = nullptr;
    xcb_screen_t* fScreen = nullptr;
};

// The desktop program, shown once the instances file marks its window visible.
TStart StartDesktop(TBench& ABench, bool AIDE) {
    const QString program =
        QFileInfo(e2e::ProgramFolder() + QStringLiteral("quorvane.calvenor")).canonicalFilePath();
    QStringList arguments = ABench.Login();
    if (AIDE) arguments << QStringLiteral("-ide");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(program, arguments, ABench.Environment(AIDE ? "/ide" : "/desktop"));
    TStart result;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
        bool visible = false;
        for (const TAppInstance& entry : TAppInstances::Read())
            visible = visible || (entry.Pid == pid && entry.Visible);
        if (visible) {
            result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            result.MiB = ResidentMiB(pid);
            result.PictureSeconds = TScreen(ABench.Display).WaitForContent(start);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    End(pid);
    return result;
}

// The floor, shown once it writes its byte.
TStart StartFloor(TBench& ABench) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(QStringLiteral(QUORVANE_START_FLOOR_PROGRAM), {}, ABench.Environment("/floor"), pipe[1]);
    ::close(pipe[1]);
    TStart result;
    pollfd wait{pipe[0], POLLIN, 0};
    char shown = 0;
    if (::poll(&wait, 1, 120000) == 1 && ::read(pipe[0], &shown, 1) == 1) {
        result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.MiB = ResidentMiB(pid);
        result.PictureSeconds = TScreen(ABench.Display).WaitForContent(start);
    }
    ::close(pipe[0]);
    End(pid);
    return result;
}

double Median(std::vector<double> AValues) {
    if (AValues.empty()) return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// The medians of the starts, by program.
struct TStarts {
    std::vector<double> Seconds, MiB, PictureSeconds;
    void Add(const TStart& AStart) {
        Seconds.push_back(AStart.Seconds);
        MiB.push_back(AStart.MiB);
        PictureSeconds.push_back(AStart.PictureSeconds);
    }
};
TStarts SFloor, SDesktop, SIDE;
double CommandSeconds = 0;

// Interleaved rounds: the floor, the desktop, the desktop with "-ide".
void DesktopStart(benchmark::State& state) {
    TBench& bench = Bench();
    for (auto _ : state) {
        const TStart floor = StartFloor(bench);
        const TStart desktop = StartDesktop(bench, false);
        const TStart ide = StartDesktop(bench, true);
        if (floor.Seconds <= 0) state.SkipWithError("the floor's window did not show");
        if (desktop.Seconds <= 0 || ide.Seconds <= 0) state.SkipWithError("the main window did not show");
        if (floor.PictureSeconds <= 0 || desktop.PictureSeconds <= 0 || ide.PictureSeconds <= 0)
            state.SkipWithError("a window showed no picture with content");
        SFloor.Add(floor);
        SDesktop.Add(desktop);
        SIDE.Add(ide);
    }
    state.counters["floor_ms"] = Median(SFloor.Seconds) * 1000;
    state.counters["desktop_ms"] = Median(SDesktop.Seconds) * 1000;
    state.counters["ide_ms"] = Median(SIDE.Seconds) * 1000;
    state.counters["floor_picture_ms"] = Median(SFloor.PictureSeconds) * 1000;
    state.counters["desktop_picture_ms"] = Median(SDesktop.PictureSeconds) * 1000;
    state.counters["floor_MiB"] = Median(SFloor.MiB);
    state.counters["desktop_MiB"] = Median(SDesktop.MiB);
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

BENCHMARK(DesktopStart)->Iterations(BenchSize(7, 1))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CommandRun)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gBench.reset();
    const double floor = Median(SFloor.Seconds), desktop = Median(SDesktop.Seconds), ide = Median(SIDE.Seconds);
    const double floorMiB = Median(SFloor.MiB), desktopMiB = Median(SDesktop.MiB), ideMiB = Median(SIDE.MiB);
    if (floor > 0 && desktop > 0 && ide > 0)
        std::printf("start to a visible window (medians of %zu interleaved rounds): floor %.0f ms, desktop %.0f ms "
                    "(ratio %.2f), desktop -ide %.0f ms (ratio %.2f)\n",
                    SFloor.Seconds.size(), floor * 1000, desktop * 1000, desktop / floor, ide * 1000, ide / floor);
    const double floorPicture = Median(SFloor.PictureSeconds), desktopPicture = Median(SDesktop.PictureSeconds),
                 idePicture = Median(SIDE.PictureSeconds);
    if (floorPicture > 0 && desktopPicture > 0 && idePicture > 0)
        std::printf("start to the first picture with content: floor %.0f ms, desktop %.0f ms (ratio %.2f), desktop -ide "
                    "%.0f ms (ratio %.2f)\n",
                    floorPicture * 1000, desktopPicture * 1000, desktopPicture / floorPicture, idePicture * 1000,
                    idePicture / floorPicture);
    if (floorMiB > 0 && desktopMiB > 0 && ideMiB > 0)
        std::printf("resident when the window showed: floor %.1f MiB, desktop %.1f MiB (ratio %.2f), desktop -ide "
                    "%.1f MiB (ratio %.2f)\n",
                    floorMiB, desktopMiB, desktopMiB / floorMiB, ideMiB, ideMiB / floorMiB);
    if (desktop > 0 && CommandSeconds > 0)
        std::printf("the start app: desktop start %.0f ms, one-shot runner run %.0f ms, ratio %.2f\n", desktop * 1000,
                    CommandSeconds * 1000, desktop / CommandSeconds);
    return 0;
}
