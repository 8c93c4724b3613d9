// The desktop program against the real server program: each desktop runs under xvfb-run with a
// home of its own, logged in by a launcher token file (readable by its owner only) that names this
// test process as the running editor; the server's model holds the root app the desktop starts,
// which records what reaches it in server settings. Windows are found with xwininfo, instances in
// the registry of the user's runtime folder, which the test shares with the desktops.
#include "desktop/shell/tests/CalvenorE2ESupport.h"
#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/records/UI.QueryEditor.h"
// The host views and the apps view's calls.
#include "desktop/shell/Calvenor.MainWindow.View.Host.h"
#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/shell/tests/hostviews/HostViewTest.h"

#include "Client/session/Session.LoginTokens.h"
#include "Client/session/Session.Socket.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.LoginTokens.h"

#include <QCalendarWidget>
#include <QTableView>

#include <dlfcn.h>

using namespace CalvenorE2E;

namespace {

using namespace e2e;

class CalvenorStartE2ETest : public CalvenorE2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(CalvenorStartE2ETest, TheWindowMapsAfterTheStartAppsRunAndNoSecretShows) {
    const bool failing = GetParam();
    QStringList arguments{QStringLiteral("-x"), QStringLiteral("7")};
    if (failing) arguments << QStringLiteral("-fail");
    StartDesktop(arguments);
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    EXPECT_TRUE(WaitFor([&] { return Mapped(desktop); }, 20000)) << Outputs();
    // The mapped window keeps its width: nothing in it asks for more room than it has.
    const int width = WindowWidth(desktop);
    EXPECT_GT(width, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(WindowWidth(desktop), width);
    const QByteArray sessions = Http(RootCredentials())->Get("/stats/loggedusers").Body;
    EXPECT_TRUE(sessions.contains("quor.vane.cv")) << sessions.toStdString();
    // Every switch reaches the start app as an argument.
    if (failing)
        EXPECT_EQ(Setting("desk.started"), QString());
    else
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.started") == QStringLiteral("x=7"); }, 20000));

    // No password and no token in any argument list, log or settings file of the desktop.
    const QByteArray password = Server->RootPassword.toUtf8();
    EXPECT_FALSE(ProcFile(desktop, "cmdline").contains(password));
    QByteArray files;
    for (const QString& folder : {fDesk, ProgramFolder()}) {
        QDirIterator it(folder, {QStringLiteral("*.log"), QStringLiteral("*.ini"), QStringLiteral("*.conf")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files += ReadFile(it.next());
    }
    for (const QByteArray& form : PasswordForms(QStringLiteral("root"), Server->RootPassword))
        EXPECT_FALSE(files.contains(form));
    EXPECT_EQ(QFileInfo(LauncherFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::Permissions());
}

INSTANTIATE_TEST_SUITE_P(Runs, CalvenorStartE2ETest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& AInfo) {
                             return std::string(AInfo.param ? "Throwing" : "Saving");
                         });

// The compiled code the desktop keeps of its start: after the files a start writes were cut short
// or overwritten with garbage, the next start shows the window and runs the start app as before,
// and writes each of them anew. (The first start in a new home compiles more than later ones do:
// the files are those of a second start, into an emptied folder.)
TEST_F(CalvenorE2ETest, ADamagedCodeCacheStartsTheDesktopAsBeforeAndIsWrittenAnew) {
    const QString cache = fDesk + QStringLiteral("/cache/Quorvane/CodeCache/");
    QList<int64_t> known;
    QStringList names;
    // A start with the argument; then its files, once the folder stays as it is.
    const auto start = [&](const QString& AValue) {
        StartDesktop({QStringLiteral("-x"), AValue});
        const pid_t desktop = WaitForWindow(known);
        known << desktop;
        EXPECT_TRUE(WaitFor([&] { return Mapped(desktop); }, 20000)) << Outputs();
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.started") == QStringLiteral("x=") + AValue; }, 20000))
            << Outputs();
    };
    const auto settled = [&] {
        return WaitFor([&] {
            const QStringList now = QDir(cache).entryList(QDir::Files);
            return !now.isEmpty() && std::exchange(names, now) == now;
        }, 20000);
    };
    start(QStringLiteral("7"));
    ASSERT_TRUE(settled());
    EndDesktops();
    ASSERT_TRUE(QDir(cache).removeRecursively());
    start(QStringLiteral("8"));
    ASSERT_TRUE(settled());
    EndDesktops();

    QMap<QString, QByteArray> damaged;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray bytes = ReadFile(cache + names[i]);
        damaged.insert(names[i], i % 2 ? QByteArray(bytes.size(), '\x5a') : bytes.left(bytes.size() / 2));
        WriteFile(cache + names[i], damaged.value(names[i]));
    }
    start(QStringLiteral("9"));
    // Each file whole again: the cache's header, and the length it names.
    const auto whole = [&](const QString& AName) {
        const QByteArray bytes = ReadFile(cache + AName);
        uint32_t length = 0;
        if (bytes.size() > 48) std::memcpy(&length, bytes.constData() + 8, sizeof length);
        return bytes.startsWith("QVCODE01") && length == uint32_t(bytes.size() - 48);
    };
    EXPECT_TRUE(WaitFor([&] { return std::all_of(names.begin(), names.end(), whole); }, 20000));
    for (const QString& name : names) EXPECT_NE(ReadFile(cache + name), damaged.value(name)) << name.toStdString();
    EXPECT_FALSE(ReadFile(DesktopLog()).contains("Uncaught")) << ReadFile(DesktopLog()).toStdString();
}

// The records of one process in a log: its thread id after the time, the continuation lines
// with their record.
QStringList RecordsOf(const QByteArray& ALog, pid_t APid) {
    const QString thread = QStringLiteral("] [%1] ").arg(APid);
    QStringList records;
    bool own = false;
    for (const QString& line : QString::fromUtf8(ALog).split(QStringLiteral("\r\n"))) {
        if (!line.startsWith(u'\t')) own = line.contains(thread);
        if (!own) continue;
        if (line.startsWith(u'\t') && !records.isEmpty())
            records.last() += line;
        else
            records << line.mid(line.indexOf(thread) + thread.size());
    }
    return records;
}

// The desktop logs beside its program, where run.sh says, at the default level: its start, its
// login without the password or the token, and the script error the user saw, with its app, module
// and line; the records are in the file once the program has ended.
TEST_F(CalvenorE2ETest, TheLogBesideTheProgramHoldsTheStartTheLoginAndAShownScriptError) {
    const QString config = Program() + QStringLiteral(".log.cfg");
    if (QFile::exists(config)) {
        ASSERT_EQ(TIniFile(config).ReadString(QStringLiteral("Log"), QStringLiteral("LogLevel"), QString()),
                  QStringLiteral("[Error]"))
            << "the desktop runs at the default level";
    }
    StartDesktop({QStringLiteral("-fail")});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    const QString log = DesktopLog();
    EXPECT_TRUE(WaitFor(
        [&] { return RecordsOf(ReadFile(log), desktop).join(u'\n').contains(u"start app failed"); }, 30000))
        << RecordsOf(ReadFile(log), desktop).join(u'\n').toStdString() << Outputs();
    EndDesktops();

    const QByteArray text = ReadFile(log);
    const QStringList records = RecordsOf(text, desktop);
    const QString all = records.join(u'\n');
    ASSERT_GE(records.size(), 3) << all.toStdString();
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^quorvane\\.calvenor \\d+\\.\\d+\\.\\d+ started: -fail -logintokenfile ") +
            QRegularExpression::escape(LauncherFile()) + u'$')
            .match(records[0])
            .hasMatch())
        << records[0].toStdString();
    EXPECT_EQ(records[1], QStringLiteral("Logged in to 127.0.0.1:%1 as root.").arg(Server->SocketPort));
    const QRegularExpression error(QStringLiteral(
        "^ERROR: .*the start app failed\t?DESCRIPTION: App: Desk\\.Start, module: /.*/index\\.mjs, line: 5, "
        "column: \\d+\t?$"));
    EXPECT_EQ(records.filter(error).size(), 1) << all.toStdString();
    for (const QByteArray& form : PasswordForms(QStringLiteral("root"), Server->RootPassword))
        EXPECT_FALSE(text.contains(form));
}

// A start app whose timer loops for good: the desktop asks whether to stop it after the limit of
// its interface settings (2 s here), the user presses Stop, and the window goes on.
class CalvenorNotRespondingE2ETest : public CalvenorE2ETest {
protected:
    QByteArray StartAppSource() const override {
        return "export class Start extends App {\n"
               "  run() {\n"
               "    setTimeout(() => { serverStorage.setItem('desk.loop', 'looping'); for (;;) {} }, 1000);\n"
               "    setTimeout(() => { serverStorage.setItem('desk.after', 'ran'); }, 1500);\n"
               "  }\n"
               "}\n";
    }
    void SetUp() override {
        CalvenorE2ETest::SetUp();
        if (HasFatalFailure()) return;
        const QString settings = fDesk + QStringLiteral("/config/Quorvane/quorvane.calvenor.conf");
        QDir().mkpath(QFileInfo(settings).path());
        WriteFile(settings, "[UI]\nScriptNotRespondingSeconds=#N:2\n");
    }
    // A tool run on the desktop's display.
    static TToolResult OnDisplay(pid_t ADesktop, const QString& ATool, const QStringList& AArguments) {
        TToolOptions options;
        options.Environment = {{QStringLiteral("DISPLAY"), EnvironmentOf(ADesktop, "DISPLAY")},
                               {QStringLiteral("XAUTHORITY"), EnvironmentOf(ADesktop, "XAUTHORITY")}};
        return RunTool(ATool, AArguments, options);
    }
    static bool Shown(pid_t ADesktop, const QString& ATitle) {
        const TToolResult info = OnDisplay(ADesktop, QStringLiteral("xwininfo"), {QStringLiteral("-name"), ATitle});
        return info.Succeeded() && info.Output.contains("Map State: IsViewable");
    }
    // The id of the window of that title, as xwininfo tells it ("0x..."); empty when there is none.
    static QString WindowId(pid_t ADesktop, const QString& ATitle) {
        const TToolResult info = OnDisplay(ADesktop, QStringLiteral("xwininfo"), {QStringLiteral("-name"), ATitle});
        const QRegularExpressionMatch id = QRegularExpression(QStringLiteral("Window id: (0x[0-9a-f]+)"))
                                               .match(QString::fromLatin1(info.Output));
        return id.hasMatch() ? id.captured(1) : QString();
    }
    // The user's key into the window of that title, focused first.
    static void PressIn(pid_t ADesktop, const QString& ATitle, const QString& AKey) {
        const QString window = WindowId(ADesktop, ATitle);
        ASSERT_FALSE(window.isEmpty());
        EXPECT_TRUE(OnDisplay(ADesktop, QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).Succeeded());
        EXPECT_TRUE(OnDisplay(ADesktop, QStringLiteral("xdotool"), {QStringLiteral("key"), AKey}).Succeeded());
    }
    // The processor time of the process (user and system) in clock ticks.
    static int64_t Ticks(pid_t APid) {
        const QByteArray stat = ProcFile(APid, "stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }
};

TEST_F(CalvenorNotRespondingE2ETest, StopEndsTheLoopingTimerAndTheWindowGoesOn) {
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.loop") == QStringLiteral("looping"); }, 30000)) << Outputs();
    const QString title = QStringLiteral("App Not Responding");
    ASSERT_TRUE(WaitFor([&] { return Shown(desktop, title); }, 20000)) << Outputs();
    // The later timer waits behind the loop.
    EXPECT_EQ(Setting("desk.after"), QString());

    // Stop is the box's default button: the user's Return presses it.
    PressIn(desktop, title, QStringLiteral("Return"));

    EXPECT_TRUE(WaitFor([&] { return !Shown(desktop, title); }, 10000));
    // The pump goes on: the later timer runs, and the process idles again.
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.after") == QStringLiteral("ran"); }, 20000)) << Outputs();
    const int64_t before = Ticks(desktop);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const int64_t spent = Ticks(desktop) - before;
    EXPECT_LT(spent, sysconf(_SC_CLK_TCK)) << "ticks in 2 s: " << spent;
    EXPECT_TRUE(Mapped(desktop));
    // No second question about the stopped loop.
    EXPECT_FALSE(Shown(desktop, title));

    const QString log = DesktopLog();
    const QRegularExpression stopped(
        QStringLiteral("^ERROR: The script \"/.*/Desk/Start/index\\.mjs\" was stopped: it did not return\t?$"));
    EXPECT_TRUE(WaitFor([&] { return !RecordsOf(ReadFile(log), desktop).filter(stopped).isEmpty(); }, 10000))
        << RecordsOf(ReadFile(log), desktop).join(u'\n').toStdString();
}

// A server stopped (SIGSTOP) under a desktop whose start app writes to it every half second until a
// write fails: the window shows its busy box after a second and idles meanwhile; once the server
// goes on (SIGCONT) the write is answered, the box goes and the writes go on.
class CalvenorServerStoppedE2ETest : public CalvenorNotRespondingE2ETest {
protected:
    QByteArray StartAppSource() const override {
        return "export class Start extends App {\n"
               "  run() {\n"
               "    serverStorage.setItem('desk.started', 'yes');\n"
               "    const tick = setInterval(() => {\n"
               "      try { serverStorage.setItem('desk.tick', String(Date.now())); }\n"
               "      catch (e) { clearInterval(tick); throw e; }\n"
               "    }, 500);\n"
               "  }\n"
               "}\n";
    }
    void TearDown() override {
        if (fStopped) kill(Server->Pid, SIGCONT);
        CalvenorNotRespondingE2ETest::TearDown();
    }
    // A desktop whose start app has run, its server stopped and its busy box shown; its pid.
    pid_t StopUnderDesktop() {
        StartDesktop({});
        const pid_t desktop = WaitForWindow();
        EXPECT_NE(desktop, 0);
        if (desktop == 0) return 0;
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.started") == QStringLiteral("yes"); }, 30000)) << Outputs();
        EXPECT_EQ(kill(Server->Pid, SIGSTOP), 0);
        fStopped = true;
        EXPECT_TRUE(WaitFor([&] { return Shown(desktop, title); }, 20000)) << Outputs();
        return desktop;
    }
    const QString title = QStringLiteral("Waiting for the Server");
    bool fStopped = false;
};

TEST_F(CalvenorServerStoppedE2ETest, TheBusyBoxShowsWhileTheServerIsStoppedAndGoesWithItsAnswer) {
    const pid_t desktop = StopUnderDesktop();
    ASSERT_FALSE(HasFailure());
    // The window's thread waits with its events running: it spends little time meanwhile.
    const int64_t before = Ticks(desktop);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(Ticks(desktop) - before, sysconf(_SC_CLK_TCK));
    EXPECT_TRUE(Shown(desktop, title));

    // The server going on answers the request: the box goes, and the writes go on.
    ASSERT_EQ(kill(Server->Pid, SIGCONT), 0);
    fStopped = false;
    EXPECT_TRUE(WaitFor([&] { return !Shown(desktop, title); }, 10000));
    const QString tick = Setting("desk.tick");
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.tick") != tick; }, 10000));
    EXPECT_TRUE(Mapped(desktop));
}

// Cancel (the user's Escape in the box) gives the request up while the server is still stopped: the
// log holds it, the write fails and ends the writes, and the window goes on.
TEST_F(CalvenorServerStoppedE2ETest, CancelGivesTheRequestUpAndTheWindowGoesOn) {
    const pid_t desktop = StopUnderDesktop();
    ASSERT_FALSE(HasFailure());
    PressIn(desktop, title, QStringLiteral("Escape"));
    EXPECT_TRUE(WaitFor([&] { return !Shown(desktop, title); }, 10000));
    const QString log = DesktopLog();
    EXPECT_TRUE(WaitFor(
        [&] {
            return !RecordsOf(ReadFile(log), desktop)
                        .filter(QRegularExpression(QStringLiteral("^ERROR: A request was given up: the server did not answer for \\d+ s\t?$")))
                        .isEmpty();
        },
        10000))
        << RecordsOf(ReadFile(log), desktop).join(u'\n').toStdString();
    // The failed write ended the writes: nothing waits any more, the window idles.
    const int64_t before = Ticks(desktop);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_LT(Ticks(desktop) - before, sysconf(_SC_CLK_TCK));
    EXPECT_FALSE(Shown(desktop, title));
    EXPECT_TRUE(Mapped(desktop));
    ASSERT_EQ(kill(Server->Pid, SIGCONT), 0);
    fStopped = false;
}

// A start app whose shown page fills the window with a box: its click handler throws on the first click,
// answers the second with a rejected promise, shows an alert on the third and counts every click;
// its timer's callback and a Node.js timer's callback throw once.
class CalvenorScriptErrorsE2ETest : public CalvenorE2ETest {
protected:
    QByteArray StartAppSource() const override {
        return "export class Start extends App {\n"
               "  run() {\n"
               "    const page = new PageView(this);\n"
               "    const box = new ScrollableView(page);\n"
               "    box.align = 5;\n"
               "    box.click(() => {\n"
               "      const n = Number(serverStorage.getItem('crash.clicks', 0)) + 1;\n"
               "      serverStorage.setItem('crash.clicks', String(n));\n"
               "      if (n === 1) throw new Error('the click handler failed');\n"
               "      if (n === 2) return Promise.reject(new Error('the click callback failed'));\n"
               "      if (n === 3) alert('shown by the box');\n"
               "    });\n"
               "    page.show();\n"
               "    const timer = new Timer(100, () => { timer.clear(); throw new Error('the timer failed'); });\n"
               "    timer.start();\n"
               "    setTimeout(() => { throw new Error('the node timer failed'); }, 100);\n"
               "  }\n"
               "}\n";
    }
    // Runs xdotool on the desktop's display.
    static TToolResult XDoTool(pid_t ADesktop, const QStringList& AArguments) {
        TToolOptions options;
        options.Environment = {{QStringLiteral("DISPLAY"), EnvironmentOf(ADesktop, "DISPLAY")},
                               {QStringLiteral("XAUTHORITY"), EnvironmentOf(ADesktop, "XAUTHORITY")}};
        return RunTool(QStringLiteral("xdotool"), AArguments, options);
    }
    // A number xwininfo tells after the label; -1 when it does not.
    static int InfoNumber(const QByteArray& AInfo, const char* ALabel) {
        const qsizetype at = AInfo.indexOf(ALabel);
        if (at < 0) return -1;
        const qsizetype from = at + qsizetype(strlen(ALabel));
        bool number = false;
        const int value = AInfo.mid(from, AInfo.indexOf('\n', from) - from).trimmed().toInt(&number);
        return number ? value : -1;
    }
    // A user's click in the middle of the main window.
    static void ClickWindow(pid_t ADesktop) {
        const QByteArray info = WindowInfo(ADesktop);
        const int x = InfoNumber(info, "Absolute upper-left X:") + InfoNumber(info, "Width:") / 2;
        const int y = InfoNumber(info, "Absolute upper-left Y:") + InfoNumber(info, "Height:") / 2;
        EXPECT_TRUE(XDoTool(ADesktop, {QStringLiteral("mousemove"), QString::number(x), QString::number(y),
                                       QStringLiteral("click"), QStringLiteral("1")})
                        .Succeeded());
    }
};

// Errors of a view's handler, of its returned promise and of a timer's callback are rows and log
// records, and the program answers the next click; the alert box is titled with the app's label.
TEST_F(CalvenorScriptErrorsE2ETest, ScriptErrorsFromHandlersTimersAndCallbacksLeaveTheProgramRunning) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "no xdotool";
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return Mapped(desktop); }, 30000)) << Outputs();
    const QString log = DesktopLog();
    const auto logged = [&](const char* AText) {
        return WaitFor([&] { return RecordsOf(ReadFile(log), desktop).join(u'\n').contains(QLatin1String(AText)); },
                       30000);
    };
    EXPECT_TRUE(logged("the timer failed")) << Outputs();
    EXPECT_TRUE(logged("Uncaught Error: the node timer failed")) << Outputs();

    const auto clicks = [&](const char* ACount) {
        return WaitFor(
            [&] {
                if (Setting("crash.clicks") == QLatin1String(ACount)) return true;
                ClickWindow(desktop);
                return WaitFor([&] { return Setting("crash.clicks") == QLatin1String(ACount); }, 3000);
            },
            30000);
    };
    ASSERT_TRUE(clicks("1")) << Outputs();
    EXPECT_TRUE(logged("the click handler failed")) << Outputs();
    ASSERT_TRUE(clicks("2")) << Outputs();
    EXPECT_TRUE(logged("the click callback failed")) << Outputs();

    // The alert's box carries the start app's label.
    ASSERT_TRUE(clicks("3")) << Outputs();
    TToolOptions options;
    options.Environment = {{QStringLiteral("DISPLAY"), EnvironmentOf(desktop, "DISPLAY")},
                           {QStringLiteral("XAUTHORITY"), EnvironmentOf(desktop, "XAUTHORITY")}};
    EXPECT_TRUE(WaitFor(
        [&] {
            return RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("Desk")}, options)
                .Output.contains("Map State: IsViewable");
        },
        30000))
        << Outputs();
    XDoTool(desktop, {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Desk$"),
                      QStringLiteral("windowfocus"), QStringLiteral("--sync"), QStringLiteral("key"),
                      QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor(
        [&] {
            return !RunTool(QStringLiteral("xwininfo"), {QStringLiteral("-name"), QStringLiteral("Desk")}, options)
                        .Output.contains("Map State: IsViewable");
        },
        30000));

    ASSERT_TRUE(clicks("4")) << Outputs();
    EXPECT_EQ(kill(desktop, 0), 0) << "the program runs";
    EXPECT_FALSE(QByteArray(Outputs().c_str()).contains("Qt has caught an exception"));

    // A crash that still comes leaves its cause and a backtrace in the log.
    kill(desktop, SIGSEGV);
    const QByteArray fatal = QStringLiteral("FATAL: the program ended on signal %1 (Segmentation fault), pid %2; "
                                            "backtrace:\n")
                                 .arg(SIGSEGV)
                                 .arg(desktop)
                                 .toUtf8();
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).contains(fatal); }, 30000)) << ReadFile(log).right(2000).toStdString();
    // The frames follow the line while the handler writes them.
    EXPECT_TRUE(WaitFor(
        [&] {
            const QByteArray text = ReadFile(log);
            return text.mid(text.indexOf(fatal) + fatal.size()).contains("quorvane.calvenor(");
        },
        30000))
        << "a frame of the program: " << ReadFile(log).right(2000).toStdString();
}

// The main window shows without the GL driver, which the web engine's shared context would load
// with its software renderer and its threads: with Qt's default GL integration on the X server,
// no GL library is in the desktop once its window shows.
TEST_F(CalvenorE2ETest, TheMainWindowShowsWithoutTheGLDriver) {
    fDesktopUnset << QStringLiteral("QT_XCB_GL_INTEGRATION");
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    const QByteArray maps = ReadFile(QStringLiteral("/proc/%1/maps").arg(desktop));
    ASSERT_FALSE(maps.isEmpty());
    for (const char* library : {"libGLX_mesa", "swrast_dri", "libLLVM"})
        EXPECT_FALSE(maps.contains(library)) << library;
    EndDesktops();
}

TEST_F(CalvenorE2ETest, AnIdeProcessHandsOverOnlyToAnotherIdeProcess) {
    StartDesktop({});
    const pid_t plain = WaitForWindow();
    ASSERT_NE(plain, 0);
    // Beside a session without "ide" nothing is handed over: the new process opens its own.
    StartDesktop({QStringLiteral("-ide")});
    const pid_t ide = WaitForWindow({plain});
    ASSERT_NE(ide, 0);
    // A third "-ide" process hands over to the second and ends at once.
    const pid_t third = StartDesktop({QStringLiteral("-IDE")});
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(third, &status, WNOHANG) == third; }, 60000)) << Outputs();
    fXvfbRuns.removeAll(third);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Outputs();
    // Once per main window of the running instance.
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.debugger") == QStringLiteral("1"); }, 20000));
    EXPECT_EQ(Windows().size(), 2) << "no window of its own";

    // The window's end of the messages: "IDE.START" acts too, 1809 hands its text to the start app.
    QString socket;
    for (const TAppInstance& window : Windows())
        if (window.Pid == ide) socket = window.Socket;
    ASSERT_TRUE(TAppInstances::SendString(socket, SMessageIDEStart, QStringLiteral("IDE.START")));
    EXPECT_EQ(Setting("desk.debugger"), QStringLiteral("2"));
    ASSERT_TRUE(TAppInstances::SendString(socket, SMessageText, QString()));
    EXPECT_EQ(Setting("desk.message"), QStringLiteral("[]"));
    // Another text than "ide.start" under 1808 does nothing; the answer is 1 all the same.
    ASSERT_TRUE(TAppInstances::SendString(socket, SMessageIDEStart, QStringLiteral("ide.stop")));
    EXPECT_EQ(Setting("desk.debugger"), QStringLiteral("2"));
}

// A desktop's X server ends with the desktop: nothing xvfb-run started is left running.
TEST_F(CalvenorE2ETest, EndingTheDesktopsEndsTheirXServersAndLeavesNothingRunning) {
    const pid_t run = StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QList<pid_t> servers;
    for (const TProcessEntry& entry : Processes())
        if (entry.Parent == run && entry.Name == "Xvfb") servers << entry.Pid;
    ASSERT_EQ(servers.size(), 1) << "the X server of xvfb-run " << run;
    const auto running = [](pid_t APid) {
        for (const TProcessEntry& entry : Processes())
            if (entry.Pid == APid) return entry.State != 'Z';
        return false;
    };
    EndDesktops();
    EXPECT_TRUE(WaitFor([&] { return !running(servers.front()); }, 10000)) << "Xvfb " << servers.front();
    EXPECT_FALSE(running(desktop));
    EXPECT_TRUE(RunningInGroup(run).isEmpty());
    // What a run leaves behind would otherwise be found by the next case.
    if (running(servers.front())) kill(servers.front(), SIGKILL);
}

// A new instance gets the login on descriptor 3 and only its name on the command line.
TEST_F(CalvenorE2ETest, ANewInstanceGetsItsTokenOnADescriptorAndLogsIn) {
    TApplicationUIManager manager(nullptr, {});
    manager._Server = QStringLiteral("127.0.0.1");
    manager._Port = Server->SocketPort;
    manager._User = QStringLiteral("root");
    manager._Password = Server->RootPassword;
    manager._App = QStringLiteral("Sales");
    manager.SetProgram(Program());
    manager.LaunchNewInstance(true);
    pid_t launched = 0;
    ASSERT_TRUE(WaitFor([&] {
        return !Windows().isEmpty() && (launched = pid_t(Windows().front().Pid)) != 0;
    })) << "the new instance did not log in";
    QList<QByteArray> argv = ProcFile(launched, "cmdline").split('\0');
    argv.removeFirst();
    if (!argv.isEmpty() && argv.back().isEmpty()) argv.removeLast();
    EXPECT_EQ(argv, (QList<QByteArray>{"-host", Host().toUtf8(), "-logintoken", "fd:3", "-debug", "-app",
                                       "Sales"}));
    EXPECT_FALSE(ProcFile(launched, "cmdline").contains(Server->RootPassword.toUtf8()));
    kill(launched, SIGKILL);
}

// A running desktop whose start app, at each server message, imports the app "Desk.Probe" and
// records the module's version with the message's text.
class CalvenorReloadE2ETest : public CalvenorE2ETest {
protected:
    QByteArray StartAppSource() const override {
        return "export class Start extends App {\n"
               "  run() { serverStorage.setItem('desk.started', 'yes'); }\n"
               "  onServerMessage(text) {\n"
               "    import('quorvane:Desk.Probe').then((m) => serverStorage.setItem('desk.probe', m.version + ':' + text));\n"
               "  }\n"
               "}\n";
    }
    // The probe's main module giving that version, saved as a new app below the start app or into
    // the app's file.
    void SaveProbe(const QString& AVersion) {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        const QString source = fHomes.path() + QStringLiteral("/Desk.Probe/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        WriteFile(source, "export const version = '" + AVersion.toUtf8() + "';\n");
        if (TApplication* probe = apps->GetByName(QStringLiteral("Desk.Probe"))) {
            // As an installed update does it: the files replaced in a new version.
            probe->CheckOut();
            probe->OpenedFiles()->GetByName(QStringLiteral("index.mjs"))->ReplaceFile(source);
            probe->CheckIn(-1, -1, QString());
            if (probe->IsEditing()) probe->Save();
            return;
        }
        auto* probe = static_cast<TApplication*>(apps->Add());
        probe->SetName(QStringLiteral("Desk.Probe"));
        probe->SetKind(QStringLiteral("A"));
        probe->SetParentApp(apps->GetByName(QStringLiteral("Desk.Start")));
        probe->Files()->Add(QStringLiteral("index.mjs"), source);
        probe->Save();
    }
    void Post(const QString& AText) {
        const TRef<TServerMessage> message = MakeRef<TServerMessage>(ServerMessageText, AText);
        fRoot->Session()->PostServerMessage(-1, QString(), QString(), message.get(), false);
    }
};

// An app changed on the server while the desktop runs: its next start runs the new module, and the
// desktop says so; a start before the change takes the cached one.
TEST_F(CalvenorReloadE2ETest, ARunningDesktopLoadsAnAppsNewVersionAtItsNextStartAndSaysSo) {
    SaveProbe(QStringLiteral("v1"));
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return Setting("desk.started") == QStringLiteral("yes"); }, 30000)) << Outputs();
    const QString text = QStringLiteral("The app Desk.Probe changed on the server: its new version is loaded.");
    const QString log = DesktopLog();
    const auto said = [&] { return RecordsOf(ReadFile(log), desktop).filter(text).size(); };
    for (const char* run : {"1", "2"}) {
        Post(QLatin1String(run));
        EXPECT_TRUE(WaitFor([&] { return Setting("desk.probe") == QStringLiteral("v1:") + QLatin1String(run); }, 30000))
            << Setting("desk.probe").toStdString() << Outputs();
    }
    EXPECT_EQ(said(), 0);

    SaveProbe(QStringLiteral("v2"));
    Post(QStringLiteral("3"));
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.probe") == QStringLiteral("v2:3"); }, 30000))
        << Setting("desk.probe").toStdString() << Outputs();
    EXPECT_TRUE(WaitFor([&] { return said() == 1; }, 30000))
        << RecordsOf(ReadFile(log), desktop).join(u'\n').toStdString();
    // Once loaded, the new version stays: the next start says nothing more.
    Post(QStringLiteral("4"));
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.probe") == QStringLiteral("v2:4"); }, 30000));
    EXPECT_EQ(said(), 1);
}

} // namespace

namespace {

using namespace e2e;
using namespace CalvenorE2E;

// A start app that shows a page it keeps no reference to, a record form of a new contact on it, and
// counts the F9 presses its keyDown sees; after two collections it reports whether the page is
// still there.
class CalvenorUnkeptPageE2ETest : public CalvenorE2ETest {
protected:
    CalvenorUnkeptPageE2ETest() { SetUpKind = TSetUp::Classes; }
    QByteArray StartAppSource() const override {
        return "async function showUnkept(app) {\n"
               "  const { contact } = await import('class:contact');\n"
               "  let presses = 0;\n"
               "  app.keyDown(e => {\n"
               "    if (e.keyCode === 120) serverStorage.setItem('desk.f9', String(++presses));\n"
               "  });\n"
               "  const page = new PageView(app);\n"
               "  page.caption = 'Unkept';\n"
               "  const form = new AttributesView(page);\n"
               "  form.align = Align.Client;\n"
               "  form.source = new contact();\n"
               "  page.show();\n"
               "  const kept = new WeakRef(page), focused = new WeakRef(form);\n"
               "  const report = () => serverStorage.setItem('desk.page', kept.deref() ? 'shown' : 'collected');\n"
               "  // The window shows once the start app has run: the form takes the focus then.\n"
               "  const focus = (tries) => {\n"
               "    gc();\n"
               "    try { focused.deref().focus(); setTimeout(() => { gc(); setTimeout(report, 200); }, 200); }\n"
               "    catch (e) { if (tries > 0) setTimeout(() => focus(tries - 1), 200); else report(); }\n"
               "  };\n"
               "  setTimeout(() => focus(50), 200);\n"
               "}\n"
               "export class Start extends App {\n"
               "  async run() {\n"
               "    try { await showUnkept(this); } catch (e) { serverStorage.setItem('desk.page', 'failed: ' + e.message); }\n"
               "  }\n"
               "}\n";
    }
};

// The page stays shown past the collections and the window with it; F9 pressed in its record form,
// after a letter and Return and after a letter and Ctrl+Delete, reaches the app's keyDown.
TEST_F(CalvenorUnkeptPageE2ETest, AnUnkeptPageStaysShownAndF9AfterReturnOrCtrlDeleteReachesTheApp) {
    StartDesktop({});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    ASSERT_TRUE(WaitFor([&] { return !Setting("desk.page").isEmpty(); }, 30000))
        << Outputs() << ReadFile(DesktopLog()).right(3000).toStdString();
    EXPECT_EQ(Setting("desk.page"), QStringLiteral("shown")) << Setting("desk.page").toStdString();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(kill(desktop, 0), 0) << "the desktop still runs";
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("F9")})) << Outputs();
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.f9") == QStringLiteral("1"); }, 10000)) << Setting("desk.f9").toStdString();
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("x"), QStringLiteral("Return"), QStringLiteral("F9")}));
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.f9") == QStringLiteral("2"); }, 10000)) << Setting("desk.f9").toStdString();
    ASSERT_TRUE(PressKeys(desktop, {QStringLiteral("y"), QStringLiteral("ctrl+Delete"), QStringLiteral("F9")}));
    EXPECT_TRUE(WaitFor([&] { return Setting("desk.f9") == QStringLiteral("3"); }, 10000)) << Setting("desk.f9").toStdString();
}

// The manager's logins in this process (offscreen) against the real server: the dialog a
// command line without a password opens, and a launcher token file the manager may not read.
class CalvenorLoginE2ETest : public CalvenorE2ETest {
protected:
    // The login window's boxes as the manager fills them; the window is then cancelled.
    QStringList DialogOf(TApplicationUIManager& AManager) {
        QStringList boxes;
        TMainWindow* window =
            UITests::WithModal<TMainWindow*>([&] { return AManager.NewMainWindow(false); },
                                             [&](QDialog& ADialog) {
                                                 auto& login = static_cast<TLoginDlg&>(ADialog);
                                                 boxes << login.edtZevDocServer->currentText()
                                                       << login.edtZevDocServerPort->text()
                                                       << login.edtUserName->text();
                                                 login.reject();
                                             });
        EXPECT_EQ(window, nullptr) << "a cancelled login opens no window";
        return boxes;
    }
};

TEST_F(CalvenorLoginE2ETest, WithoutAPasswordOrWithAFileOpenToOthersTheDialogAsks) {
    {
        TApplicationUIManager manager(nullptr, {QStringLiteral("-host"), QStringLiteral("srv"),
                                                QStringLiteral("-user"), QStringLiteral("clerk")});
        EXPECT_EQ(DialogOf(manager),
                  QStringList({QStringLiteral("srv"), QStringLiteral("8090"), QStringLiteral("clerk")}));
    }
    // A remembered token of the older form (the password in it) logs nobody in: the dialog asks.
    Settings()->GetSettings(QStringLiteral("Login"))->SetValue(QStringLiteral("server.rememberme"), true);
    Settings()
        ->GetSettings(QStringLiteral("Login"))
        ->SetValue(QStringLiteral("server.host"), QStringLiteral("127.0.0.1"));
    Settings()
        ->GetSettings(QStringLiteral("Login"))
        ->SetValue(QStringLiteral("server.port"), int32_t(Server->SocketPort));
    Settings()
        ->GetSettings(QStringLiteral("Login"))
        ->SetValue(QStringLiteral("server.logintoken"),
                   EncodeLoginToken(QStringLiteral("root"), Server->RootPassword));
    {
        TApplicationUIManager manager(nullptr, {});
        EXPECT_EQ(DialogOf(manager).size(), 3) << "the dialog asks";
    }
    Settings()->GetSettings(QStringLiteral("Login"))->SetValue(QStringLiteral("server.rememberme"), false);

    // A launcher file that group and others may read is not read; a dialog login writes the login
    // back into it, readable by its owner only.
    const QString file = LauncherFile();
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0644), 0);
    TApplicationUIManager manager(nullptr, {QStringLiteral("-logintokenfile"), file});
    EXPECT_TRUE(manager._User.isEmpty());
    EXPECT_TRUE(manager._Password.isEmpty());
    WriteLauncherTokenData(file, QStringLiteral("User"), QStringLiteral("nobody"));
    TMainWindow* window = UITests::WithModal<TMainWindow*>(
        [&] { return manager.NewMainWindow(false); },
        [&](QDialog& ADialog) {
            auto& login = static_cast<TLoginDlg&>(ADialog);
            login.edtZevDocServer->setEditText(QStringLiteral("127.0.0.1"));
            login.edtZevDocServerPort->setText(QString::number(Server->SocketPort));
            login.edtUserName->setText(QStringLiteral("root"));
            login.edtPassword->setText(Server->RootPassword);
            QTest::mouseClick(login.btnOK, Qt::LeftButton);
        });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("User"), QString()), QStringLiteral("root"));
    // Not the password: a token the server issued to root, which logs in in its place.
    const QString token = ReadLauncherTokenData(file, QStringLiteral("Password"), QString());
    QString tokenUser;
    EXPECT_TRUE(IsIssuedLoginToken(token, &tokenUser)) << token.toStdString();
    EXPECT_EQ(tokenUser, QStringLiteral("root"));
    TYRClient probe([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    EXPECT_TRUE(probe.Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("root"), token,
                            QStringLiteral("quor.vane.cv"), false));
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Port"), QString()),
              QString::number(Server->SocketPort));
    EXPECT_EQ(ReadLauncherTokenData(file, QStringLiteral("Host"), QString()), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(QFileInfo(file).permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(manager.Forms().size(), 1u);
    delete window;
}

} // namespace

namespace {

using namespace e2e;
using namespace CalvenorE2E;

TEST_F(CalvenorWindowE2ETest, ADevelopersWindowWritesTheDeclarationsAndServesTheSessionsEvents) {
    // The reminder's factory password is a setting: here the server's own root password.
    TMainWindow::LoginSettings()->SetValue(QStringLiteral("root.factory-password"), Server->RootPassword);
    // Root is a developer from the set-up on.
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                    QStringLiteral("-password"), Server->RootPassword}),
              nullptr);
    QStringList reminder;
    UITests::WithModal<bool>([&] { return QTest::qWaitFor([&] { return !reminder.isEmpty(); }, 20000); },
                             [&](QDialog& ADialog) {
                                 for (QLabel* label : ADialog.findChildren<QLabel*>())
                                     if (!label->text().isEmpty()) reminder << label->text();
                                 for (QPushButton* button : ADialog.findChildren<QPushButton*>())
                                     reminder << button->text();
                                 ADialog.reject();
                             });
    EXPECT_TRUE(fWindow->isVisible());
    EXPECT_TRUE(reminder.contains(
        QStringLiteral("It is recommended to change the default Root Administrator password.")));
    EXPECT_TRUE(reminder.contains(QStringLiteral("Change Password")));
    EXPECT_TRUE(reminder.contains(QStringLiteral("Cancel")));

    // Developer mode: the colours, the declaration files and the Development menu.
    ASSERT_TRUE(fWindow->yrClient()->GetIsDeveloperMode());
    EXPECT_EQ(Eval(QStringLiteral("__colors.length")).AsInteger(), TStyleColors::Colors.size() + 1);
    const QString types = ::Environment().fCacheRootDir + QStringLiteral("@types/quorvane/");
    EXPECT_TRUE(
        ReadFile(types + QStringLiteral("types.d.ts")).endsWith("var __colors: DesignPropertyValue[];\r\n"));
    EXPECT_TRUE(ReadFile(types + QStringLiteral("ui.d.ts")).contains("RecordsView"));
    EXPECT_TRUE(fWindow->Action_Dev->isVisible());
    EXPECT_TRUE(Eval(QStringLiteral("typeof RecordsView")).AsString() == QStringLiteral("function"));

    // A missing translation is reported once a session (the set-up ships the system's own texts:
    // the start app's label is the user's own); its handler adds the Localization records.
    EXPECT_TRUE(Rows().filter(QStringLiteral("resource string 'Session Time' does not have translation")).isEmpty());
    const auto missing = [&] {
        return Rows().filter(QStringLiteral("resource string 'Desk' does not have translation"));
    };
    ASSERT_EQ(missing().size(), 1) << Rows().join(u'\n').toStdString();
    fWindow->InitResourceStrings();
    EXPECT_EQ(missing().size(), 1);
    // A handler answering true deletes its row, one answering false keeps it.
    QTreeWidget* tree = fWindow->Messages()->Tree();
    for (const bool answer : {false, true}) {
        const QString text = answer ? QStringLiteral("deleted") : QStringLiteral("kept");
        fWindow->yrClient()->Error(
            1, text, Eval(answer ? QStringLiteral("(() => true)") : QStringLiteral("(() => false)")), 0);
        ASSERT_TRUE(Rows().contains(text));
        tree->clearSelection();
        tree->setCurrentItem(tree->topLevelItem(int(Rows().indexOf(text))));
        fWindow->Messages()->Tree_DoubleClick();
        EXPECT_EQ(Rows().contains(text), !answer) << text.toStdString();
    }
    // The session's events reach the start app: a message to its own session, a server message and
    // a toast's launch text.
    fWindow->OnSendMessage(fWindow->MainWindowHWND(), QStringLiteral("hi"));
    EXPECT_EQ(Setting("desk.message"), QStringLiteral("[hi]"));
    Deliver(ServerMessageText, QStringLiteral("from the server"));
    EXPECT_EQ(Setting("desk.server"), QStringLiteral("from the server"));
    fManager->_OnToastActivated(QStringLiteral("Quorvane"), QStringLiteral("open=1"));
    EXPECT_EQ(Setting("desk.notification"), QStringLiteral("open=1"));

    // Root has no lock period: hours without a click never lock.
    fNow += int64_t(125) * 60000;
    fWindow->SessionTimer_Timer();
    EXPECT_EQ(fWindow->StatusBarEx()->Panel(2)->text(),
              QStringLiteral("(No SSL/TLS) root@127.0.0.1: 02:05     "));
    QTest::qWait(20);
    EXPECT_FALSE(fWindow->VerifyingUser());

    // A lost connection: the message, then the window closes unasked.
    QString shown;
    UITests::WithModal<int>(
        [&] {
            Deliver(ServerMessageSessionEnded, QStringLiteral("maintenance"));
            return 0;
        },
        [&](QDialog& ADialog) {
            for (QLabel* label : ADialog.findChildren<QLabel*>())
                shown += label->text();
            ADialog.reject();
        });
    EXPECT_TRUE(
        shown.contains(QStringLiteral("The session has been terminated by an administrator!\n\nmaintenance")))
        << shown.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 5000)) << "closed";
}

// A user who is no administrator and no developer, made over the server's requests.
class CalvenorPlainUserE2ETest : public CalvenorE2ETest {
protected:
    void SetUp() override {
        CalvenorE2ETest::SetUp();
        if (HasFatalFailure()) return;
        const THttpAnswer added =
            AddUserOverHttp(*Http(RootCredentials()), SPlainID, QStringLiteral("plain"), QStringLiteral("Plain"), SPlainPassword);
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    }
    void Grant(const QString& AClass, const QString& AObject, const QString& AAcl) const {
        const THttpAnswer granted = Http(RootCredentials())->Post(
            "/right/grant", Form({{"CLASS", AClass}, {"ID", AObject}, {"GRANTEE", SPlainID}, {"ACL", AAcl}}));
        ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    }
    QString StartAppID() const {
        const TRef<TApplications> apps(new TApplications(fRoot->Session()));
        apps->Open();
        for (int32_t i = 0; i < apps->Count(); ++i)
            if (apps->Get(i)->GetName() == u"Desk.Start") return apps->Get(i)->GetIDText();
        return {};
    }
    // The start app adds a translation of "desk.walk", which the plain user may add once granted.
    QByteArray StartAppSource() const override {
        return "export class Start extends App {\n"
               "  run() {\n"
               "    const entry = new Localization();\n"
               "    Object.assign(entry, { textObject: 'desk.walk', textId: 'plain.started', text: 'ran',\n"
               "                           language: 'en-US' });\n"
               "    entry.save();\n"
               "  }\n"
               "}\n";
    }
    pid_t StartAsPlain() {
        return StartDesktop({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("plain"),
                             QStringLiteral("-password"), SPlainPassword},
                            false, false);
    }
    static inline const QString SPlainID = QStringLiteral("00000000000000000000000000B1A1A0");
    static inline const QString SPlainPassword = QStringLiteral("Plain-pw-4471");
    static inline const QString SObject = QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
};

// The real program as the plain user: with its start app refused the window comes up all the same
// (the refusal in its messages), and with the execute right on the app class and the start app and
// the create right on the translations the start app runs in it and adds its translation.
TEST_F(CalvenorPlainUserE2ETest, ThePlainUsersWindowComesUpRefusedOrRunningItsStartApp) {
    StartAsPlain();
    const pid_t refused = WaitForWindow();
    ASSERT_NE(refused, 0) << Outputs();
    EXPECT_TRUE(WaitFor([&] { return Mapped(refused); }, 30000)) << Outputs();
    EndDesktops();
    EXPECT_TRUE(SavedWalkTexts().isEmpty());

    Grant(QStringLiteral("SYS$APP"), SObject, QStringLiteral("plain:x"));
    Grant(QStringLiteral("SYS$APP"), StartAppID(), QStringLiteral("plain:x"));
    Grant(QStringLiteral("SYS$LOCAL"), SObject, QStringLiteral("plain:c"));
    StartAsPlain();
    const pid_t running = WaitForWindow();
    ASSERT_NE(running, 0) << Outputs();
    EXPECT_TRUE(WaitFor([&] { return Mapped(running); }, 30000)) << Outputs();
    EXPECT_TRUE(WaitFor([&] { return SavedWalkTexts() == QStringList{QStringLiteral("plain.started")}; }, 30000))
        << SavedWalkTexts().join(u',').toStdString() << Outputs();
}

// A grant reaches the plain user's running session at its next check, without a new login or a
// refresh of the classes it read before: the rights granted are those checked, on the class and on
// one app's record.
TEST_F(CalvenorPlainUserE2ETest, AGrantReachesARunningSessionAtItsNextCheck) {
    TYRClient plain([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    ASSERT_TRUE(plain.Login(Host(), QStringLiteral("plain"), SPlainPassword, QStringLiteral("quor.vane.cv"), false));
    TDataClass* texts = plain.Session()->GetDataClasses()->ClassByName(QStringLiteral("SYS$LOCAL"));
    ASSERT_NE(texts, nullptr);
    const TRef<TApplications> apps(new TApplications(plain.Session()));
    apps->Open();
    TApplication* start = nullptr;
    for (int32_t i = 0; i < apps->Count(); ++i)
        if (apps->Get(i)->GetName() == u"Desk.Start") start = apps->Get(i);
    ASSERT_NE(start, nullptr);
    for (const char* right : {"c", "w", "d"})
        EXPECT_FALSE(texts->CheckRightSilent(QLatin1String(right), false)) << right;
    EXPECT_FALSE(start->CheckRightSilent(QStringLiteral("x"), false));
    try {
        texts->CheckRight(QStringLiteral("c"), false);
        ADD_FAILURE() << "refused before the grant";
    } catch (const EAccessDenied& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("You do not have 'Create "))) << e.what();
    }

    Grant(QStringLiteral("SYS$LOCAL"), SObject, QStringLiteral("plain:c,w,d"));
    Grant(QStringLiteral("SYS$APP"), start->GetIDText(), QStringLiteral("plain:x"));
    for (const char* right : {"c", "w", "d"})
        EXPECT_TRUE(texts->CheckRightSilent(QLatin1String(right), false)) << right;
    EXPECT_NO_THROW(texts->CheckRight(QStringLiteral("c"), false));
    EXPECT_FALSE(texts->CheckRightSilent(QStringLiteral("m"), false)) << "only the rights granted";
    EXPECT_TRUE(start->CheckRightSilent(QStringLiteral("x"), false));

    // A revoke is as quick: the server's list decides.
    Grant(QStringLiteral("SYS$LOCAL"), SObject, QStringLiteral("plain:c,-w"));
    EXPECT_TRUE(texts->CheckRightSilent(QStringLiteral("c"), false));
    EXPECT_FALSE(texts->CheckRightSilent(QStringLiteral("w"), false));
}

TEST_F(CalvenorWindowE2ETest, APlainUsersWindowLocksAfterItsIdlePeriodUntilThePasswordIsRight) {
    // A plain user with a lock period of 5 minutes.
    const THttpAnswer added =
        AddUserOverHttp(*Http(RootCredentials()), QStringLiteral("00000000000000000000000000C1E4C0"),
                        QStringLiteral("clerk"), QStringLiteral("Clerk"), QStringLiteral("Clerk-pw-1"));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    fRoot->GetUsers()->Refresh(false);
    TUser* clerk = fRoot->GetUsers()->GetByName(QStringLiteral("clerk"));
    ASSERT_NE(clerk, nullptr);
    clerk->Edit();
    clerk->SetLockingPeriod(5);
    clerk->Save();
    // "-app" with a remembered login logs in without a splash: a token the server issued to the
    // clerk, which logs in in the password's place.
    TYRClient clerkClient([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    ASSERT_TRUE(clerkClient.Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), QStringLiteral("clerk"),
                                  QStringLiteral("Clerk-pw-1"), QStringLiteral("quor.vane.cv"), false));
    const QString remembered = IssueLoginToken(clerkClient.Session()->Server(), 60, QStringLiteral("remember"));
    TSettings* login = TMainWindow::LoginSettings();
    login->SetValue(QStringLiteral("server.rememberme"), true);
    login->SetValue(QStringLiteral("server.host"), QStringLiteral("127.0.0.1"));
    login->SetValue(QStringLiteral("server.port"), int32_t(Server->SocketPort));
    login->SetValue(QStringLiteral("server.logintoken"), remembered);
    ASSERT_NE(Open({QStringLiteral("-app"), QStringLiteral("Desk.Start")}), nullptr);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TSplash*>(widget), nullptr) << "no splash";
    // The user may not execute the start app: an error row, and the window stays hidden.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !Rows().filter(QStringLiteral("You do not have 'Execute' right granted on Apps")).isEmpty();
        },
        20000))
        << Rows().join(u'\n').toStdString();
    // The refusal is shown: the window comes up as after a start app that ran.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible(); }, 5000));

    // No developer mode: no colours, no declaration files, no Development menu.
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify(__colors)")).AsString(), QStringLiteral("[]"));
    EXPECT_FALSE(QFile::exists(::Environment().fCacheRootDir + QStringLiteral("@types/quorvane/types.d.ts")));
    EXPECT_FALSE(fWindow->Action_Dev->isVisible());

    // Five idle minutes are not more than the period; a key press starts them again.
    fNow += int64_t(5) * 60000;
    fWindow->SessionTimer_Timer();
    QTest::qWait(20);
    EXPECT_FALSE(fWindow->VerifyingUser());
    QTest::keyClick(fWindow->StatusBarEx(), Qt::Key_Shift);
    fNow += 125 * 60000 - 5 * 60000;
    // The first tick after the period: the cover and the login window, again until the password
    // is right (the server checks it: the login had the token, not the password).
    int shown = 0;
    bool covered = false;
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<TLoginDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog->property("answered").toBool()) return;
        dialog->setProperty("answered", true);
        ++shown;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("LockScreenCover") && widget->isVisible()) {
                covered = true;
                // The whole window under it: the menu bar, the tool bar and the status bar too.
                EXPECT_EQ(widget->geometry(), QRect(fWindow->mapToGlobal(QPoint(0, 0)), fWindow->size()));
            }
        EXPECT_EQ(dialog->edtUserName->text(), QStringLiteral("clerk"));
        EXPECT_TRUE(dialog->edtPassword->text().isEmpty());
        dialog->edtPassword->setText(shown == 1 ? QStringLiteral("wrong") : QStringLiteral("Clerk-pw-1"));
        QTest::mouseClick(dialog->btnOK, Qt::LeftButton);
    });
    answer.start();
    fWindow->SessionTimer_Timer();
    EXPECT_EQ(fWindow->StatusBarEx()->Panel(2)->text(),
              QStringLiteral("(No SSL/TLS) clerk@127.0.0.1: 02:05     "));
    EXPECT_TRUE(fWindow->VerifyingUser());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fWindow->VerifyingUser(); }, 20000));
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(covered);
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_NE(widget->objectName(), QLatin1String("LockScreenCover")) << "the cover went";
}

// A missing translation's row: its double click adds the text's localization record to every
// language the server holds and "en-US", through the real engine's script API.
TEST_F(CalvenorWindowE2ETest, DoubleClickingAMissingTranslationAddsItsRecordPerLanguage) {
    TDataClass* cls = fRoot->Session()->GetDataClasses()->ClassByName(QStringLiteral("SYS$LOCAL"));
    ASSERT_NE(cls, nullptr);
    // The server's records of the text: language, text and validity of each.
    const auto stored = [&](const QString& AObject, const QString& ATextId) {
        std::set<std::tuple<QString, QString, bool>> found;
        TRef<TLocalizations> set(new TLocalizations(fRoot->Session(), cls));
        set->Open();
        for (int32_t i = 0; i < set->Count(); ++i)
            if (TLocalization* entry = set->Get(i);
                entry->GetTextObject() == AObject && entry->GetTextId() == ATextId)
                found.emplace(entry->GetTextLanguage(), entry->GetText(), entry->GetTextIsValid());
        return found;
    };
    // One language besides the developer's "en-US" is on the server already.
    {
        TRef<TLocalizations> set(new TLocalizations(fRoot->Session(), cls));
        auto* entry = static_cast<TLocalization*>(set->Add());
        entry->SetTextObject(QStringLiteral("Elsewhere"));
        entry->SetTextId(QStringLiteral("Other"));
        entry->SetText(QStringLiteral("Andere"));
        entry->SetTextLanguage(QStringLiteral("de-DE"));
        entry->Save();
    }
    // Root is a developer from the set-up on.
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                    QStringLiteral("-password"), Server->RootPassword}),
              nullptr);
    ASSERT_TRUE(fWindow->yrClient()->GetIsDeveloperMode());

    // The row names the start app's class and no place.
    const QString missing = QStringLiteral("SYS$APP resource string 'Desk' does not have translation.");
    QTreeWidget* tree = fWindow->Messages()->Tree();
    const auto row = [&]() -> QTreeWidgetItem* {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0).startsWith(missing)) return tree->topLevelItem(i);
        return nullptr;
    };
    ASSERT_NE(row(), nullptr) << Rows().join(u'\n').toStdString();
    EXPECT_TRUE(stored(QStringLiteral("SYS$APP"), QStringLiteral("Desk")).empty());
    tree->clearSelection();
    tree->setCurrentItem(row());
    fWindow->Messages()->Tree_DoubleClick();
    // The handler runs in the engine's turn; answering true, it deletes its row.
    EXPECT_TRUE(QTest::qWaitFor([&] { return row() == nullptr; }, 20000));
    const std::set<std::tuple<QString, QString, bool>> added{
        {QStringLiteral("de-DE"), QStringLiteral("Desk"), false},
        {QStringLiteral("en-US"), QStringLiteral("Desk"), false}};
    EXPECT_EQ(stored(QStringLiteral("SYS$APP"), QStringLiteral("Desk")), added);
}

// Activating a navigation node: outside IDE mode it runs, in IDE mode the start app's IDE app gets
// "Source" with the node's app, and an action that fails after locking the window leaves it unlocked
// with one box; the apps view's own error is a row without a place; the messages panel goes into
// the gallery.
TEST_F(CalvenorWindowE2ETest, ActivatingANodeRunsItOrShowsItsSourceAndAFailedActionUnlocksTheWindow) {
    ASSERT_NE(Open({QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                    QStringLiteral("-password"), Server->RootPassword}),
              nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow->isVisible(); }, 20000));
    TNavigationView* navigation = fWindow->NavigationView();
    TUINavigationNode* root = fWindow->yrClient()->GetUIManager()->Navigation()->Root();
    ASSERT_TRUE(root && root->App());
    const auto stored = [&](const char* AKey) {
        return Eval(QStringLiteral("String(serverStorage.getItem('%1'))").arg(QLatin1String(AKey))).AsString();
    };

    // Outside IDE mode the node runs: the start app once more, without arguments.
    Eval(QStringLiteral("serverStorage.removeItem('desk.started')"));
    navigation->ActivateNode(nullptr);
    navigation->ActivateNode(root);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stored("desk.started") == QStringLiteral("x=undefined"); }, 20000));
    EXPECT_EQ(stored("desk.source"), QStringLiteral("undefined"));

    // In IDE mode the start app's IDE app (the start app itself) gets the node's app; nothing runs.
    navigation->SetIsIDE(true);
    Eval(QStringLiteral("serverStorage.removeItem('desk.started')"));
    navigation->ActivateNode(root);
    EXPECT_EQ(stored("desk.source"), QStringLiteral("Desk.Start"));
    QTest::qWait(200);
    EXPECT_EQ(stored("desk.started"), QStringLiteral("undefined"));
    navigation->SetIsIDE(false);

    // The node's action locks the navigation and the window, then fails.
    Eval(QStringLiteral("UI.navigation.root.dblClick(() => { UI.navigation.lock(); UI.lock();"
                        " throw new Error('the launch failed'); })"));
    const int navigationLocks = navigation->UILockCount();
    ASSERT_FALSE(fWindow->UILocked());
    int boxes = 0;
    QString text;
    UITests::WithModal<int>(
        [&] {
            navigation->ActivateNode(root);
            return 0;
        },
        [&](QDialog& ABox) {
            ++boxes;
            auto& box = static_cast<TMessageDialog&>(ABox);
            text = box.MessageLabel()->text();
            EXPECT_EQ(box.Buttons().size(), 1);
            QTest::mouseClick(box.Buttons().value(0), Qt::LeftButton);
        });
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("the launch failed"))) << text.toStdString();
    EXPECT_FALSE(fWindow->UILocked()) << "unlocked once";
    EXPECT_EQ(navigation->UILockCount(), navigationLocks + 2) << "the navigation's locks are the script's to undo";
    Eval(QStringLiteral("UI.unlock(); UI.navigation.unlock()"));
    EXPECT_EQ(navigation->UILockCount(), navigationLocks);

    // An error the apps view reports is an error row without a place.
    struct TReport : TNavigationView {
        static void Add(TNavigationView* AView, const std::exception& AError) { (AView->*(&TReport::AddError))(AError); }
    };
    TReport::Add(navigation, Exception(QStringLiteral("the apps view could not load a node")));
    EXPECT_TRUE(Rows().contains(QStringLiteral("the apps view could not load a node"))) << Rows().join(u'\n').toStdString();
    fWindow->Messages()->AddWarning(QStringLiteral("Orders: the customer has no address"),
                                    QStringLiteral("Orders/index.mjs"), QString(), 12, 5);
    fWindow->Messages()->AddInfo(QStringLiteral("3 orders imported"));
    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        QTest::qWait(20);
        UITests::SaveGallery(QStringLiteral("messages-panel"), dark, *fWindow->Messages());
    }
    UITests::UseGalleryStyle(false);
}

} // namespace

namespace {

using namespace CalvenorView;

// A native whose going is refused once: its message becomes a row and the destruction goes on.
class TRefusingNative : public TNative<QWidget, false, false> {
public:
    void BeforeDestruction() override { throw Exception(QStringLiteral("this control refuses to go")); }
};

// The same loop in a main window of this process: the box names the app, Wait lets the loop go on
// until the next question, Stop leaves a row in the messages.
class ViewHostNotRespondingE2ETest : public ViewHostE2ETest {
protected:
    QByteArray StartAppSource() const override {
        return "export class Start extends App {\n"
               "  run() { setTimeout(() => { globalThis.loops = (globalThis.loops || 0) + 1; for (;;) {} }, 500); }\n"
               "}\n";
    }
    // Answers the boxes as they come with these buttons in turn, noting their titles and texts. The
    // answers are set up before the loop holds this thread: the questions come from inside it.
    void Answer(const QList<int>& AButtons) {
        auto* timer = new QTimer(fWindow ? static_cast<QObject*>(fWindow) : qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [this, timer, AButtons] {
            auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!box || box->property("answered").toBool() || fBoxes.size() >= AButtons.size()) return;
            box->setProperty("answered", true);
            fBoxes << box->windowTitle() + u'|' + box->MessageLabel()->text();
            QTest::mouseClick(box->Buttons()[AButtons[fBoxes.size() - 1]], Qt::LeftButton);
            if (fBoxes.size() == AButtons.size()) timer->deleteLater();
        });
        timer->start();
    }
    QStringList fBoxes;
};

TEST_F(ViewHostNotRespondingE2ETest, TheBoxNamesTheAppWaitAsksAgainAndStopLeavesARow) {
    SettingsUI()->SetValue(QStringLiteral("ScriptNotRespondingSeconds"), TVariant(int32_t(1)));
    const auto start = std::chrono::steady_clock::now();
    Answer({1, 0});
    ASSERT_NE(OpenAs(false), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasRow(QStringLiteral("did not respond")); }, 20000)) << Rows().join(u'\n').toStdString();
    const QString box = QStringLiteral("App Not Responding|The app Desk.Start is not responding. Stop it?");
    EXPECT_EQ(fBoxes, QStringList({box, box}));
    // Two limits at least: the one before Wait and the one after.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(HasRow(QStringLiteral("The app Desk.Start did not respond and was stopped."))) << Rows().join(u'\n').toStdString();
    // The engine and the pump go on; the stopped timer does not run again.
    Eval(QStringLiteral("setTimeout(() => { globalThis.later = 1; }, 10)"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Eval(QStringLiteral("globalThis.later")).AsInteger() == 1; }, 5000));
    EXPECT_EQ(Eval(QStringLiteral("globalThis.loops")).AsInteger(), 1);
}

TEST_F(ViewHostE2ETest, ADevelopersViewsAreCheckedMadeByTheirTableAndUnlinkedAsTheyGo) {
    TMainViewHost* host = OpenAs(true);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->parentWidget(), fWindow->findChild<QSplitter*>(QStringLiteral("NavigationViewSplitter")));

    // Before any page a control is refused through its app, and its view has no native.
    Eval(QStringLiteral("globalThis.early = new TextView(deskApp)"));
    EXPECT_EQ(Native(QStringLiteral("early")), nullptr);
    EXPECT_TRUE(HasRow(QStringLiteral("Cannot create TextView without creating Page/Dialog first.")))
        << Rows().join(u'\n').toStdString();

    // A page is the active page of the host's page control, with the view's caption as its text.
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp)"));
    auto* page = dynamic_cast<TPageView*>(Native(QStringLiteral("page")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(host->PageControl()->ActivePage(), page);
    EXPECT_EQ(host->ActivePageView(), View(QStringLiteral("page")));
    EXPECT_EQ(host->ActiveApplication(), View(QStringLiteral("page"))->App());
    EXPECT_EQ(page->Text(), View(QStringLiteral("page"))->GetCaption());
    EXPECT_TRUE(page->IsCompoundView());
    EXPECT_FALSE(page->AlignWithMargins) << "a page keeps its margins";

    // A control that hosts no views refuses a child.
    Eval(QStringLiteral("globalThis.box = new CheckBoxView(page); globalThis.inBox = new TextView(box)"));
    ASSERT_NE(Native(QStringLiteral("box")), nullptr);
    EXPECT_EQ(Native(QStringLiteral("inBox")), nullptr);
    EXPECT_TRUE(HasRow(QStringLiteral("CheckBoxView cannot host a TextView.")));

    // The table: every class its native, linked both ways, parented to the page and compound
    // exactly for the containers.
    const struct {
        const char* Class;
        bool Compound;
        TViewEventSet Events;
    } classes[] = {
        {"ScrollableView", true, veResize | veClick | veContextPopup | veVisibleChange | veKey | veMouse | veFocus},
        {"Anything", true, veKey | veMouse | veClick | veFocus | veContextPopup | veResize},
        {"TabView", true, veResize | veVisibleChange | veKey | veMouse | veFocus},
        {"GroupView", true, veClick | veResize | veKey | veMouse | veFocus},
        {"TextView", false, veClick | veResize | veContextPopup | veMouse},
        {"LinkView", false, veClick | veResize | veContextPopup | veMouse | veFocus},
        {"Button", false, veClick | veResize | veMouse | veFocus},
        {"Splitter", false, 0},
        {"TextEditView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"MemoView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"CheckBoxView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"RadioButtonView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"RadioGroupView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"ComboBoxView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"ComboBoxExView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"DateTimeView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"CalendarView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"ToggleSwitchView", false, veClick | veResize | veKey | veMouse | veFocus},
        {"ProgressView", false, veClick | veResize | veContextPopup | veFocus},
        {"SliderView", false, veClick | veResize | veContextPopup | veFocus},
        {"AppsView", false, veClick | veResize | veKey | veMouse | veFocus | veContextPopup},
        {"AttributesView", false, veKey | veMouse | veClick | veResize | veVisibleChange | veFocus},
        {"QueryParametersView", false,
         veResize | veClick | veContextPopup | veKey | veMouse | veVisibleChange | veFocus},
        {"FilesView", false, veClick | veResize | veKey | veMouse | veVisibleChange | veFocus},
        {"FileView", false, veResize | veClick | veContextPopup | veKey | veMouse | veVisibleChange | veFocus},
        {"NotesView", false, veResize | veClick | veContextPopup | veKey | veMouse | veVisibleChange | veFocus},
        {"CodeView", false, veResize | veVisibleChange | veFocus},
        {"RichTextView", false, veResize | veFocus},
        {"MarkdownView", false, veClick | veResize | veKey | veMouse | veFocus},
    };
    for (const auto& row : classes) {
        const QString name = QString::fromLatin1(row.Class);
        const QString view = QStringLiteral("globalThis.v_%1").arg(name);
        Eval(QStringLiteral("%1 = new View(undefined, '%2', page)").arg(view, name));
        TObject* native = Native(view);
        ASSERT_NE(native, nullptr) << row.Class;
        EXPECT_EQ(DesignerOf(native)->View(), View(view)) << row.Class;
        EXPECT_EQ(DesignerOf(native)->IsCompoundView(), row.Compound) << row.Class;
        EXPECT_EQ(WidgetOf(native)->parentWidget(), page) << row.Class;
        EXPECT_TRUE(NativeOf(native)->AlignWithMargins && NativeOf(native)->Margins.isNull()) << row.Class;
        EXPECT_EQ(TMainViewHost::WiredEvents(WidgetOf(native)), row.Events) << row.Class;
    }
    EXPECT_NE(dynamic_cast<TScrollableContainerView*>(Native(QStringLiteral("v_ScrollableView"))), nullptr);
    EXPECT_NE(dynamic_cast<TContainerView*>(Native(QStringLiteral("v_Anything"))), nullptr);
    EXPECT_NE(dynamic_cast<TLabel*>(Native(QStringLiteral("v_TextView"))), nullptr);
    EXPECT_EQ(static_cast<QGroupBox*>(Widget(QStringLiteral("v_RadioGroupView")))->title(), QStringLiteral("caption"));
    EXPECT_FALSE(View(QStringLiteral("v_TabView"))->GetBorder()) << "a tab view's border flag is cleared";
    EXPECT_EQ(static_cast<TAttributesMask*>(Widget(QStringLiteral("v_AttributesView")))->UIView(),
              View(QStringLiteral("v_AttributesView")));
    for (const char* name : {"v_FilesView", "v_FileView"}) {
        auto* control = static_cast<TVisualControl*>(Widget(QLatin1String(name)));
        EXPECT_TRUE(control->ShowBorder()) << name;
    }
    auto* files = static_cast<TFilesView*>(Widget(QStringLiteral("v_FilesView")));
    EXPECT_EQ(files->Client(), fWindow->yrClient());
    EXPECT_EQ(files->Icons(), fWindow->IconsSmall());
    EXPECT_TRUE(files->OnSelect && files->OnActivate && files->OnContext);
    EXPECT_EQ(static_cast<TFileView*>(Widget(QStringLiteral("v_FileView")))->Client(), fWindow->yrClient());
    EXPECT_EQ(static_cast<TRichTextEditor*>(Widget(QStringLiteral("v_RichTextView")))->Tag(),
              View(QStringLiteral("v_RichTextView")));

    // Inside a tab view containers are its tabs; a host-view library that is not there makes no
    // native and says so; the page designer's class and an empty name make none.
    Eval(QStringLiteral("globalThis.tabs = v_TabView;"
                        "globalThis.tab1 = new ScrollableView(tabs); globalThis.tab2 = new View(undefined, 'Other', tabs);"
                        "globalThis.plugin = (() => { try { return new View('plugin.so', 'PluginView', page); }"
                        " catch (e) { return e.message; } })();"
                        "globalThis.designed = new View(undefined, 'PageDesignView', page);"
                        "globalThis.nameless = new View(undefined, '', page)"));
    auto* tabs = dynamic_cast<TTabView*>(Native(QStringLiteral("tabs")));
    ASSERT_NE(tabs, nullptr);
    auto* tab1 = dynamic_cast<TScrollableTabContainerView*>(Native(QStringLiteral("tab1")));
    auto* tab2 = dynamic_cast<TTabContainerView*>(Native(QStringLiteral("tab2")));
    ASSERT_NE(tab1, nullptr);
    ASSERT_NE(tab2, nullptr);
    EXPECT_EQ(tabs->PageCount(), 2);
    EXPECT_TRUE(tab1->IsCompoundView() && tab2->IsCompoundView());
    // A library that is not there: the script that makes the view is told.
    EXPECT_EQ(Eval(QStringLiteral("plugin")).AsString(),
              QStringLiteral("Library plugin.so.so or plugin.so.x64.so) does not exists!"));
    EXPECT_EQ(Native(QStringLiteral("designed")), nullptr);
    EXPECT_EQ(Native(QStringLiteral("nameless")), nullptr);

    // The active tab by view and back.
    tabs->SetActiveTab(UIScript::VariantOf(View(QStringLiteral("tab2"))));
    EXPECT_EQ(tabs->ActivePage(), tab2);
    EXPECT_EQ(TUIView::VariantAsObject<TUIView>(tabs->GetActiveTab()), View(QStringLiteral("tab2")));

    // Children of a container in design mode start in design mode, of another not.
    DesignerOf(Native(QStringLiteral("v_Anything")))->SetDesignMode(true);
    Eval(QStringLiteral("globalThis.designChild = new TextView(v_Anything);"
                        "globalThis.plainChild = new TextView(v_ScrollableView)"));
    EXPECT_TRUE(DesignerOf(Native(QStringLiteral("designChild")))->IsDesignMode());
    EXPECT_FALSE(DesignerOf(Native(QStringLiteral("plainChild")))->IsDesignMode());

    // Parents: a tab view is refused in developer mode; under a label a control has no parent.
    EXPECT_EQ(Eval(QStringLiteral("try { v_CheckBoxView.parent = tabs; 'set' } catch (e) { e.message }")).AsString(),
              QStringLiteral("Cannot set View.parent property to a TabView. You must specify the parent TabView in "
                             "the constructor."));
    Eval(QStringLiteral("v_CheckBoxView.parent = v_TextView"));
    EXPECT_EQ(Widget(QStringLiteral("v_CheckBoxView"))->parentWidget(), nullptr);
    Eval(QStringLiteral("v_CheckBoxView.parent = v_Anything"));
    EXPECT_EQ(Widget(QStringLiteral("v_CheckBoxView"))->parentWidget(), Widget(QStringLiteral("v_Anything")));

    // A destroyed tab view: its page control detaches its pages, which go with their own views.
    const QPointer<QWidget> page1(tab1), page2(tab2), control(tabs);
    EXPECT_TRUE(Disposed(QStringLiteral("tabs")));
    EXPECT_TRUE(control.isNull() && page1.isNull() && page2.isNull());
    EXPECT_EQ(Native(QStringLiteral("tab1")), nullptr);
    EXPECT_EQ(View(QStringLiteral("tab2"))->ImplementationClass(), QStringLiteral("Other")) << "the views stay";

    // A native that refuses to go: an error row, and the destruction goes on.
    TNativeClass refusing;
    refusing.Create = [](TNativeBuild&) -> QWidget* { return new TRefusingNative(); };
    TMainViewHost::RegisterNativeClass(QStringLiteral("RefusingView"), refusing);
    Eval(QStringLiteral("globalThis.refusing = new View(undefined, 'RefusingView', page)"));
    const QPointer<QWidget> refused(Widget(QStringLiteral("refusing")));
    ASSERT_FALSE(refused.isNull());
    EXPECT_TRUE(Disposed(QStringLiteral("refusing")));
    EXPECT_TRUE(refused.isNull());
    EXPECT_TRUE(HasRow(QStringLiteral("this control refuses to go")));

    // The page goes with its controls; without "-app" the window stays.
    const QPointer<QWidget> pageControl(page), child(Widget(QStringLiteral("v_MemoView")));
    EXPECT_TRUE(Disposed(QStringLiteral("page")));
    EXPECT_TRUE(pageControl.isNull() && child.isNull());
    EXPECT_EQ(Native(QStringLiteral("v_MemoView")), nullptr);
    EXPECT_EQ(host->ActivePageView(), nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(fWindow.isNull());
}

TEST_F(ViewHostE2ETest, OutsideDeveloperModeViewsAreNotCheckedAndTheLastPageOfTheAppClosesTheWindow) {
    TMainViewHost* host = OpenAs(false, {QStringLiteral("-app"), QStringLiteral("Desk.Start")});
    ASSERT_NE(host, nullptr);
    Eval(QStringLiteral("globalThis.early = new TextView(deskApp)"));
    EXPECT_NE(Native(QStringLiteral("early")), nullptr) << "made without a page";
    EXPECT_EQ(Widget(QStringLiteral("early"))->parentWidget(), nullptr);

    Eval(QStringLiteral("globalThis.page = new PageView(deskApp); globalThis.tabs = new TabView(page);"
                        "globalThis.text = new TextView(page); text.parent = tabs"));
    EXPECT_EQ(Widget(QStringLiteral("text"))->parentWidget(), Widget(QStringLiteral("tabs")))
        << "a tab view is a parent like any other";

    // Another page of the app stays active: the window stays. The last page closes it after the
    // event.
    Eval(QStringLiteral("globalThis.second = new PageView(deskApp)"));
    EXPECT_EQ(host->PageControl()->PageCount(), 2);
    EXPECT_TRUE(Disposed(QStringLiteral("second")));
    EXPECT_EQ(host->ActivePageView(), View(QStringLiteral("page")));
    QTest::qWait(50);
    ASSERT_FALSE(fWindow.isNull());
    Eval(QStringLiteral("page.dispose()"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 5000)) << "closed";
}

TEST_F(ViewHostE2ETest, EventObjectsWriteTheirPropertiesAndClearWhatTheyHold) {
    ASSERT_NE(OpenAs(false), nullptr);
    TYRClient* client = fWindow->yrClient();
    const auto run = [&](const QString& AFunction, Tv8JsViewEvent& AEvent) {
        return UIScript::CallFunction(UIScript::ObjectOf(Eval(AFunction)), nullptr, {AEvent.AsArgument()});
    };

    const TRef<Tv8JsRecordsViewDeleteEvent> deleted = client->NewV8Event<Tv8JsRecordsViewDeleteEvent>();
    deleted->Handled(false);
    EXPECT_FALSE(deleted->Handled());
    run(QStringLiteral("(e => { e.handled = true; })"), *deleted);
    EXPECT_TRUE(deleted->Handled());

    const TRef<Tv8JsRecordsViewChangeEvent> change = client->NewV8Event<Tv8JsRecordsViewChangeEvent>();
    change->Name(QStringLiteral("Amount"));
    change->Value(TVariant(42));
    change->Record(TVariant(QStringLiteral("a record")));
    EXPECT_EQ(run(QStringLiteral("(e => e.name + '=' + e.value)"), *change).AsString(), QStringLiteral("Amount=42"));
    change->Clear();
    EXPECT_EQ(run(QStringLiteral("(e => [typeof e.value, typeof e.record, e.name].join())"), *change).AsString(),
              QStringLiteral("undefined,undefined,Amount"));
    EXPECT_FALSE(change->_hasValue || change->_hasRecord);

    // The apps view's app is written as none at every clear, the tab view's next only when set.
    const TRef<Tv8JsAppsViewSelectEvent> select = client->NewV8Event<Tv8JsAppsViewSelectEvent>();
    select->Set(QStringLiteral("app"), TVariant(QStringLiteral("left over")));
    select->Clear();
    EXPECT_TRUE(run(QStringLiteral("(e => e.app == null && 'app' in e)"), *select).AsBoolean());
    const TRef<Tv8JsTabViewChangeEvent> next = client->NewV8Event<Tv8JsTabViewChangeEvent>();
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp)"));
    next->Next(View(QStringLiteral("page")));
    EXPECT_TRUE(run(QStringLiteral("(e => e.next === page)"), *next).AsBoolean());
    next->Clear();
    EXPECT_TRUE(run(QStringLiteral("(e => e.next == null)"), *next).AsBoolean());

    // Without a script twin only the base part clears.
    Tv8JsRecordsViewChangeEvent alone{TVariant()};
    alone.Value(TVariant(1));
    alone.Clear();
    EXPECT_TRUE(alone._hasValue);
}

// Moves of a control as they happen.
class TMoveRecorder : public QObject {
public:
    explicit TMoveRecorder(QWidget* AControl) { AControl->installEventFilter(this); }
    QList<QPoint> Moves;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Move) Moves << static_cast<QMoveEvent*>(AEvent)->pos();
        return false;
    }
};

TEST_F(ViewHostE2ETest, GeometryScalesAlignsAndWarnsAndAppearanceFollowsTheScripts) {
    UITests::UseGalleryStyle(false);
    TMainViewHost* host = OpenAs(true);
    ASSERT_NE(host, nullptr);
    host->SetScaleFactor(1.5f);
    EXPECT_EQ(host->ScaleValueF(3), 4) << "ties to even";
    EXPECT_EQ(host->ScaleValue(3), 5) << "halves away from zero";

    Eval(QStringLiteral("globalThis.page = new PageView(deskApp); globalThis.holder = new View(undefined, 'Box', page);"
                        "holder.bounds = { left: 0, top: 0, width: 400, height: 300 }; holder.width = 100"));
    QWidget* holder = Widget(QStringLiteral("holder"));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->width(), 150);
    holder->resize(151, holder->height());
    EXPECT_EQ(host->OnGetWidth(View(QStringLiteral("holder"))), 101);
    EXPECT_NEAR(Eval(QStringLiteral("holder.boundsF.width")).AsDouble(), 100.6667, 1e-3);
    holder->resize(600, 450);

    // A top-aligned view starts below the others (ending at 40, 75 and 60) and its top margin.
    Eval(QStringLiteral("globalThis.a = new View(undefined, 'Box', holder); globalThis.b = new View(undefined, 'Box', holder);"
                        "globalThis.c = new View(undefined, 'Box', holder); globalThis.d = new View(undefined, 'Box', holder)"));
    Widget(QStringLiteral("a"))->setGeometry(0, 0, 50, 40);
    Widget(QStringLiteral("b"))->setGeometry(60, 50, 50, 25);
    Widget(QStringLiteral("c"))->setGeometry(120, 30, 50, 30);
    QWidget* d = Widget(QStringLiteral("d"));
    d->resize(80, 20);
    NativeOf(Native(QStringLiteral("d")))->Margins = QMargins(0, 5, 0, 0);
    TMoveRecorder moves(d);
    Eval(QStringLiteral("d.align = 1"));
    EXPECT_TRUE(moves.Moves.contains(QPoint(0, 80))) << "53 units, 80 pixels";
    const QRect client = holder->contentsRect();
    EXPECT_EQ(d->geometry(), QRect(client.x(), client.y() + 5, client.width(), 20)) << "then aligned in its margins";
    // Back to none it sits a tenth into its parent.
    Eval(QStringLiteral("d.align = 0"));
    EXPECT_EQ(host->OnGetLeft(View(QStringLiteral("d"))), int(std::nearbyint(client.width() / 1.5 / 10)));
    EXPECT_EQ(host->OnGetTop(View(QStringLiteral("d"))), int(std::nearbyint(client.height() / 1.5 / 10)));
    // A splitter aligns left, 3 units wide and as high as the client area.
    Eval(QStringLiteral("globalThis.sp = new Splitter(holder)"));
    EXPECT_EQ(host->OnGetWidth(View(QStringLiteral("sp"))), 3);
    EXPECT_EQ(Widget(QStringLiteral("sp"))->height(), holder->contentsRect().height());

    // A tab view's child warns about its alignment; with the IDE on, a percentage view before a
    // splitter warns once there is a child after the splitter.
    const QString tabWarning = QStringLiteral("Cannot change align property on a TabView child control!");
    Eval(QStringLiteral("globalThis.tabs = new TabView(page); globalThis.tab = new View(undefined, 'Box', tabs); tab.align = 5"));
    EXPECT_TRUE(HasRow(tabWarning)) << Rows().join(u'\n').toStdString();
    fWindow->yrClient()->SetIsIDEMode(true);
    const QString mixed = QStringLiteral("Combining views with procentual sizes and splitters might cause undesired behaviour!");
    Eval(QStringLiteral("globalThis.strip = new View(undefined, 'Box', page); globalThis.p1 = new View(undefined, 'Box', strip);"
                        "p1.align = 3; p1.width = '30%'; globalThis.sp2 = new Splitter(strip)"));
    EXPECT_FALSE(HasRow(mixed)) << "the splitter is the last child";
    Eval(QStringLiteral("globalThis.q = new View(undefined, 'Box', strip); q.align = 5"));
    EXPECT_EQ(Rows().filter(mixed).size(), 1);

    // Colours: a transparent label shows its parent, keeps the window colour and reads it back;
    // a container that shows its parent reads back "Transparent".
    Eval(QStringLiteral("globalThis.lab = new TextView(holder); lab.background = 'Transparent'"));
    auto* label = static_cast<QLabel*>(Widget(QStringLiteral("lab")));
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(NativeOf(Native(QStringLiteral("lab")))->Color, TStyleColors::Window);
    EXPECT_EQ(label->palette().color(label->backgroundRole()), holder->palette().color(holder->backgroundRole()));
    EXPECT_EQ(Eval(QStringLiteral("lab.background")).AsString(), ColorToString(TStyleColors::Window));
    Eval(QStringLiteral("a.background = 'Highlight'"));
    EXPECT_EQ(Eval(QStringLiteral("a.background")).AsString(), ColorToString(TStyleColors::Highlight));
    Eval(QStringLiteral("a.background = 'Transparent'"));
    EXPECT_EQ(Eval(QStringLiteral("a.background")).AsString(), QStringLiteral("Transparent"));
    EXPECT_EQ(Eval(QStringLiteral("globalThis.check = new CheckBoxView(holder);"
                                  "try { check.background = 'Window'; 'set' } catch (e) { e.message }"))
                  .AsString(),
              QStringLiteral("Background property is not supported for CheckBoxView"));
    const QString foreground = Eval(QStringLiteral("lab.foreground")).AsString();
    Eval(QStringLiteral("lab.foreground = 'Transparent'"));
    EXPECT_TRUE(HasRow(QStringLiteral("View.foreground property cannot be Transparent")));
    EXPECT_EQ(Eval(QStringLiteral("lab.foreground")).AsString(), foreground);
    EXPECT_EQ(host->OnGetCharHeight(View(QStringLiteral("lab"))),
              host->DescaleValue(label->fontMetrics().size(Qt::TextSingleLine, QStringLiteral("Üq")).height()));
    EXPECT_EQ(Eval(QStringLiteral("try { lab.border = true; 'set' } catch (e) { e.message }")).AsString(),
              QStringLiteral("Border property is not available!"));
    EXPECT_EQ(Eval(QStringLiteral("lab.hwnd")).AsInteger(), -1);

    // A page view renamed in design mode with an empty caption shows the name on its tab.
    Eval(QStringLiteral("globalThis.p2 = new PageView(deskApp); p2.caption = ''"));
    auto* p2 = dynamic_cast<TPageView*>(Native(QStringLiteral("p2")));
    ASSERT_NE(p2, nullptr);
    EXPECT_FALSE(p2->TabVisible());
    p2->SetDesignMode(true);
    Eval(QStringLiteral("p2.name = 'Orders'"));
    EXPECT_EQ(p2->Text(), QStringLiteral("Orders"));
    EXPECT_TRUE(p2->TabVisible());
    Eval(QStringLiteral("p2.name = '1 bad'"));
    EXPECT_TRUE(HasRow(QStringLiteral("'1 bad' is not a valid component name")));
    // A control in design mode stays visible; a page's visible is refused.
    DesignerOf(Native(QStringLiteral("b")))->SetDesignMode(true);
    Eval(QStringLiteral("b.visible = false; c.visible = false"));
    EXPECT_FALSE(Widget(QStringLiteral("b"))->isHidden());
    EXPECT_TRUE(Widget(QStringLiteral("c"))->isHidden());
    EXPECT_EQ(Eval(QStringLiteral("try { page.visible = true; 'set' } catch (e) { e.message }")).AsString(),
              QStringLiteral("Use PageView.show/hide() instead of PageView.visible = true/false!"));

    // A control of 300 x 200 pixels is captured as a bitmap of that size.
    Widget(QStringLiteral("a"))->setGeometry(0, 0, 300, 200);
    const QByteArray shot = TVarUtils::VariantArrayToBytes(Eval(QStringLiteral("a.screenshot()")));
    EXPECT_TRUE(shot.startsWith("BM"));
    EXPECT_EQ(QImage::fromData(shot, "bmp").size(), QSize(300, 200));
}

// A shown page and a shown dialog the script keeps no reference to stay through collections, held
// by what shows them; a closed one is collected, and a page never shown is the script's alone.
TEST_F(ViewHostE2ETest, AShownViewTheScriptDoesNotKeepStaysUntilItClosesThenGoes) {
    TMainViewHost* host = OpenAs(false);
    ASSERT_NE(host, nullptr);
    Eval(QStringLiteral("globalThis.refs = (() => { const shown = new PageView(deskApp); shown.caption = 'Unkept';"
                        " new TextEditView(shown); shown.show(); const dialog = new DialogView(deskApp); dialog.show();"
                        " return [new WeakRef(shown), new WeakRef(dialog), new WeakRef(new PageView(deskApp))]; })(); 0"));
    const auto alive = [&] {
        return Eval(QStringLiteral("(async () => { for (let i = 0; i < 3; ++i) { gc(); await new Promise(r => setTimeout(r, 20)); }"
                                   " return refs.map(r => r.deref() ? 1 : 0).join(''); })()"))
            .AsString();
    };
    EXPECT_EQ(alive(), QStringLiteral("110"));
    ASSERT_GE(host->PageControl()->PageCount(), 1);
    EXPECT_EQ(Eval(QStringLiteral("refs[0].deref().caption")).AsString(), QStringLiteral("Unkept"));
    QTest::qWait(2500);
    EXPECT_EQ(alive(), QStringLiteral("110"));
    Eval(QStringLiteral("refs[0].deref().close(); refs[1].deref().close(); 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive() == QStringLiteral("000"); }, 5000)) << alive().toStdString();
}

TEST_F(ViewHostE2ETest, PagesAndDialogsShowAndCloseModalDialogsEndTheirLoopBehindTheCurrentEvent) {
    TMainViewHost* host = OpenAs(false);
    ASSERT_NE(host, nullptr);
    Eval(QStringLiteral("globalThis.page = new PageView(deskApp); globalThis.called = false;"
                        "page.showModal().then(() => { called = true; }); 0"));
    const QString pageWarning =
        QStringLiteral("Use PageView.show() instead of showModal(). Method showModal() is reserved for DialogView.");
    EXPECT_TRUE(QTest::qWaitFor([&] { return HasRow(pageWarning); }, 5000));
    QTest::qWait(100);
    EXPECT_FALSE(Eval(QStringLiteral("called")).AsBoolean()) << "never called back";
    EXPECT_EQ(host->PageControl()->ActivePage(), Widget(QStringLiteral("page")));

    // A modal dialog: hide is refused inside its loop; a close there keeps the view, queues the
    // close, which calls back and ends the loop; the script's promise gets the same result.
    Eval(QStringLiteral("globalThis.dlg = new DialogView(deskApp); globalThis.res = undefined"));
    auto* dialog = dynamic_cast<TDialogView*>(Native(QStringLiteral("dlg")));
    ASSERT_NE(dialog, nullptr);
    const QPointer<TDialogView> alive(dialog);
    QString hidden;
    bool destroy = true;
    QList<TVariant> closed;
    QTimer inside;
    inside.setInterval(10);
    QObject::connect(&inside, &QTimer::timeout, [&] {
        if (!dialog->Modal() || !hidden.isEmpty()) return;
        hidden = Eval(QStringLiteral("try { dlg.hide(); 'hidden' } catch (e) { e.message }")).AsString();
        EXPECT_EQ(dialog->ButtonCount(), 2);
        host->OnClose(View(QStringLiteral("dlg")), TVariant(QStringLiteral("done")), destroy,
                      [&](const TVariant& AResult) { closed << AResult; });
        EXPECT_FALSE(destroy);
        EXPECT_TRUE(dialog->Modal() && closed.isEmpty()) << "behind the current event";
    });
    inside.start();
    Eval(QStringLiteral("dlg.showModal('Yes', 'No').then(r => { res = r; }); 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Eval(QStringLiteral("res === undefined")).AsBoolean(); }, 20000));
    inside.stop();
    EXPECT_EQ(hidden, QStringLiteral("Cannot use DialogView.hide() method on a modal DialogView. Use "
                                     "DialogView.close() instead!"));
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0].AsString(), QStringLiteral("done"));
    EXPECT_EQ(Eval(QStringLiteral("res")).AsString(), QStringLiteral("done"));
    EXPECT_FALSE(dialog->Modal());

    // A click in the modal dialog is its result.
    QTimer click;
    click.setInterval(10);
    QObject::connect(&click, &QTimer::timeout, [&] {
        if (dialog->Modal() && dialog->Button2->isVisible()) QTest::mouseClick(dialog->Button2, Qt::LeftButton);
    });
    click.start();
    Eval(QStringLiteral("res = undefined; dlg.showModal('Yes', 'No').then(r => { res = r; }); 0"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Eval(QStringLiteral("res")).AsString() == QStringLiteral("No"); }, 20000));
    click.stop();

    // Not modal: the close calls back at once and the dialog goes with its last reference.
    Eval(QStringLiteral("dlg.show('Ok')"));
    EXPECT_TRUE(dialog->isVisible() && !dialog->Modal());
    destroy = true;
    closed.clear();
    host->OnClose(View(QStringLiteral("dlg")), TVariant(7), destroy, [&](const TVariant& AResult) { closed << AResult; });
    EXPECT_TRUE(destroy);
    ASSERT_EQ(closed.size(), 1);
    EXPECT_EQ(closed[0].AsInteger(), 7);
    EXPECT_TRUE(Disposed(QStringLiteral("dlg")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 5000));
}

} // namespace

namespace {

using namespace CalvenorView;

// Calls by name on the views of a developer's page; each row's script runs on a fresh view v.
class ViewCallsE2ETest : public DeveloperPageE2ETest {
protected:
    // The script's value as JSON.
    QString Run(const QString& AClass, const QString& AScript) {
        return Eval(QStringLiteral("globalThis.v = new %1(page); JSON.stringify((() => { %2 })())")
                        .arg(AClass, AScript))
            .AsString();
    }
};

TEST_F(ViewCallsE2ETest, EveryControlGroupAnswersItsNamesAndIgnoresOthers) {
    const QString sharp = ColorToString(RGBToColor(0x102030));
    const struct {
        const char* Class;
        const char* Script;
        QString Expected;
    } rows[] = {
        // Exact names only; a global name or another group's name on a view does nothing.
        {"CheckBoxView", "v.call('setText', 'Pay'); return [v.call('getText'), v.call('gettext'), v.call('alert', 'x'),"
                         "v.call('getLineCount')]",
         QStringLiteral("[\"Pay\",null,null,null]")},
        {"CheckBoxView", "v.call('setCheckAlignment', 1); v.call('setCheckAlignment', 5); v.call('setChecked', 'T');"
                         "return [v.call('getCheckAlignment'), v.call('getChecked')]",
         QStringLiteral("[1,true]")},
        {"RadioButtonView", "v.call('setRadioAlignment', 1); return [v.call('getRadioAlignment'), v.call('getCheckAlignment')]",
         QStringLiteral("[1,null]")},
        {"TextView", "v.call('setTextAlignment', 2); v.call('setTextVerticalAlignment', 2);"
                     "return [v.call('getTextAlignment'), v.call('getTextVerticalAlignment')]",
         QStringLiteral("[2,2]")},
        {"LinkView", "v.call('setTextAlignment', 1); v.call('setTextAlignment', 2); return v.call('getTextAlignment')",
         QStringLiteral("1")},
        {"TextEditView", "v.call('setPasswordChar', '*x'); const hidden = v.call('getPasswordChar');"
                         "v.call('setPasswordChar', ''); return [hidden, v.call('getPasswordChar')]",
         QStringLiteral("[\"*\",\"\"]")},
        {"MemoView", "v.call('setText', 'a\\nb'); v.call('setLine', 5, 'x');"
                     "return [v.call('getLineCount'), v.call('getLine', 2), v.call('getLine', 5), v.call('getLine', 1)]",
         QStringLiteral("[7,\"\",\"x\",\"b\"]")},
        {"MemoView", "v.call('setText', 'a'); try { v.call('deleteLine', 3); return 'deleted' } catch (e) { return e.message }",
         QStringLiteral("\"List index out of bounds (3)\"")},
        {"MemoView", "v.call('setHorizontalScroll', true); v.call('setVerticalScroll', true);"
                     "const both = [v.call('getVerticalScroll'), v.call('getHorizontalScroll')];"
                     "v.call('setVerticalScroll', false); v.call('setVerticalScroll', false);"
                     "return both.concat([v.call('getVerticalScroll'), v.call('getHorizontalScroll')])",
         QStringLiteral("[true,true,false,true]")},
        {"RadioGroupView", "v.call('setTexts', ['One', 'Two']); v.call('setText', 'two'); const chosen = v.call('getText');"
                           "v.call('setText', ''); return [chosen, v.call('getText'), v.call('getTexts')]",
         QStringLiteral("[\"Two\",null,[\"One\",\"Two\"]]")},
        {"ComboBoxView", "v.call('setTexts', 'Alpha\\nBeta'); v.call('setText', 'BETA');"
                         "const shown = [v.call('getIndex'), v.call('getText')]; v.call('setText', 'Gamma');"
                         "return shown.concat([v.call('getIndex'), v.call('getText')])",
         QStringLiteral("[1,\"BETA\",-1,\"Gamma\"]")},
        {"ComboBoxExView", "v.call('setValues', ['a', 'b']); v.call('setValue', 'b'); const found = [v.call('getIndex'),"
                           "v.call('getValue')]; v.call('setValue', 'zz'); return found.concat([v.call('getIndex'),"
                           "v.call('getValue'), v.call('getValues').length])",
         QStringLiteral("[1,\"b\",-1,null,2]")},
        {"ComboBoxExView", "v.call('setValue', 'a'); v.call('setIndex', 3); return [v.call('getIndex'), v.call('getValues')]",
         QStringLiteral("[-1,null]")},
        {"ProgressView", "v.call('setMax', 10); v.call('setStep', 4); v.call('stepIt'); v.call('stepIt');"
                         "return [v.call('getPos'), v.call('getStep')]",
         QStringLiteral("[8,4]")},
        {"ToggleSwitchView", "v.call('setOnText', 'Paid'); v.call('setReadOnly', true); v.call('setOn', true);"
                             "return [v.call('getOn'), v.call('getOnText'), v.call('getOffText'), v.call('getReadOnly')]",
         QStringLiteral("[true,\"Paid\",\"Off\",true]")},
        {"PanelView", "v.call('setBorderColor', '#102030'); const set = v.call('getBorderColor');"
                      "v.call('setBorderColor', 'no colour'); return [set, v.call('getBorderColor')]",
         QStringLiteral("[\"%1\",\"%1\"]").arg(sharp)},
        {"ScrollableView", "v.call('setBorderColor', '#102030'); v.call('setBorderWidth', 3); v.call('setWantArrows', true);"
                           "return [v.call('getBorderColor'), v.call('getBorderWidth'), v.call('getWantArrows')]",
         QStringLiteral("[\"%1\",3,true]").arg(sharp)},
        {"TabView", "new PanelView(v); new ScrollableView(v); v.call('setActiveTabIndex', 1); v.call('setActiveTabIndex', 2);"
                    "v.call('setActiveTabIndex', 9); return v.call('getActiveTabIndex')",
         QStringLiteral("1")},
        {"TabView", "const tab = new ScrollableView(v); return [tab.call('getAutoSize'), tab.call('setAutoSize', true)]",
         QStringLiteral("[false,null]")},
        // The files view over its own control: flags, one built-in menu at a time, nothing focused.
        {"FilesView", "v.call('setVersions', true); v.call('setReadOnly', true); v.call('setBuiltinContextMenu', true);"
                      "v.call('setBuiltinContextMenuWithJustCommands', true); return [v.call('getVersions'),"
                      "v.call('getReadOnly'), v.call('getBuiltinContextMenu'), v.call('getBuiltinContextMenuWithJustCommands'),"
                      "v.call('getSelected'), v.call('getFocused') === undefined]",
         QStringLiteral("[true,true,false,true,[],true]")},
        // The records view: options as given ("3" and "x" as numbers), an index beyond the views
        // ignored, nothing selected or set yet.
        {"RecordsView", "v.call('setMaxDetailsDepth', '3'); const three = v.call('getMaxDetailsDepth');"
                        "v.call('setMaxDetailsDepth', 'x'); v.call('setSingleExpand', true); v.call('setLookupButtons', 'False');"
                        "v.call('setImmediateEdit', false); v.call('setActiveViewIndex', 4); v.call('expand');"
                        "return [three, v.call('getMaxDetailsDepth'), v.call('getSingleExpand'), v.call('getLookupButtons'),"
                        "v.call('getImmediateEdit'), v.call('getViewCount'), v.call('getActiveViewIndex'),"
                        "v.call('getSelected'), v.call('getSource') === undefined]",
         QStringLiteral("[3,0,true,\"False\",false,0,0,[],true]")},
        // Parameters: none without a list, the list's objects in order, an empty list empty.
        {"QueryParametersView", "const none = v.call('getParameters'); v.call('setSource', [new QueryParameter('A', 1),"
                                "new QueryParameter('B', 'x')]); const p = v.call('getParameters'); let refused;"
                                "try { v.call('setSource', 5) } catch (e) { refused = e.message }"
                                "v.call('setSource', []); return [none === undefined, p.length, p[0].name, p[1].value,"
                                "v.call('getSource').length, v.call('getParameters'), refused]",
         QStringLiteral("[true,2,\"A\",\"x\",0,[],\"QueryParametersView.Source accepts only Query object or "
                        "QueryParameter array!\"]")},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Run(QLatin1String(row.Class), QLatin1String(row.Script)), row.Expected) << row.Script;

    // The warnings of the rows: the link's centre, the tab page's auto-size (developer mode).
    EXPECT_TRUE(HasRow(QStringLiteral("LinkView.textAlignment property does not support `Alignment.Center`. Only "
                                      "`Alignment.Left` and `Alignment.Right` are supported.")));
    EXPECT_TRUE(HasRow(QStringLiteral("Cannot change autoSize property on a TabView child control!")))
        << Rows().join(u'\n').toStdString();

    // A radio group: a missing text clears and warns, a text before the items warns.
    EXPECT_EQ(Run(QStringLiteral("RadioGroupView"),
                  QStringLiteral("v.call('setTexts', ['One']); v.call('setText', 'One'); v.call('setText', 'Three');"
                                 "return [v.call('getText')]")),
              QStringLiteral("[null]"));
    EXPECT_TRUE(HasRow(QStringLiteral("Specified text \"Three\" does not exist in RadioGroupView.texts")));
    EXPECT_EQ(Run(QStringLiteral("RadioGroupView"), QStringLiteral("v.call('setText', 'One'); return [v.call('getText')]")),
              QStringLiteral("[null]"));
    EXPECT_TRUE(HasRow(
        QStringLiteral("Specifying RadioGroupView.text property before initializing RadioGroupView.texts has no effect!")));

    // The toggle switch's thumb colour warns in the dark style only, and is set in both.
    const QString darkWarning = QStringLiteral("Changing ToggleSwitch color has no effect in Dark mode!");
    EXPECT_EQ(Run(QStringLiteral("ToggleSwitchView"), QStringLiteral("v.call('setThumbColor', '#102030'); return v.call('getThumbColor')")),
              QStringLiteral("\"%1\"").arg(sharp));
    EXPECT_FALSE(HasRow(darkWarning));
    TStyleUtils::IsThemeLight = false;
    EXPECT_EQ(Run(QStringLiteral("ToggleSwitchView"), QStringLiteral("v.call('setThumbColor', '#102030'); return v.call('getThumbColor')")),
              QStringLiteral("\"%1\"").arg(sharp));
    TStyleUtils::IsThemeLight = true;
    EXPECT_TRUE(HasRow(darkWarning));

    // Dates: a time without value is the no-date value.
    Eval(QStringLiteral("globalThis.when = new DateTimeView(page)"));
    TUIView* when = View(QStringLiteral("when"));
    fHost->OnCall(when, QStringLiteral("setTime"), {TVariant()});
    EXPECT_DOUBLE_EQ(fHost->OnCall(when, QStringLiteral("getTime"), {}).AsDateTime(), -700000.0);
    fHost->OnCall(when, QStringLiteral("setTime"), {TVariant::FromDate(45000.75)});
    EXPECT_DOUBLE_EQ(fHost->OnCall(when, QStringLiteral("getDate"), {}).AsDateTime(), 45000.0);
    EXPECT_NEAR(fHost->OnCall(when, QStringLiteral("getTime"), {}).AsDateTime(), 45000.75, 1e-6);

    // The slider's thumb in 96-DPI units: 20 at 144 DPI is 30 pixels.
    fHost->SetScaleFactor(1.5);
    EXPECT_EQ(Run(QStringLiteral("SliderView"), QStringLiteral("v.call('setThumbSize', 20); return v.call('getThumbSize')")),
              QStringLiteral("20"));
    fHost->SetScaleFactor(1);
    EXPECT_EQ(Eval(QStringLiteral("v.call('getThumbSize')")).AsInteger(), 30) << "30 device pixels";
    fHost->SetScaleFactor(0);

    // The calendar draws the week rows the script asks for, the selected day's among them; a
    // number outside 1 to 6 keeps them.
    EXPECT_EQ(Run(QStringLiteral("CalendarView"),
                  QStringLiteral(
                      "v.firstDayOfWeek = CalendarViewDays.Sunday; v.date = new Date(2027, 0, 27);"
                      "v.numberOfWeeksShown = 2; v.numberOfWeeksShown = 9; return v.numberOfWeeksShown")),
              QStringLiteral("2"));
    auto* calendar = qobject_cast<QCalendarWidget*>(Widget(QStringLiteral("v")));
    ASSERT_NE(calendar, nullptr);
    auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(days, nullptr);
    // Below the day names' row.
    QString weeks;
    for (int32_t week = 1; week <= 6; ++week)
        weeks += days->isRowHidden(week) ? u'-' : u'x';
    EXPECT_EQ(weeks, QStringLiteral("---xx-")) << "the 27th in the fifth week";
}

TEST_F(ViewCallsE2ETest, TheGeneratedClassesPassOnlyNamesTheirGroupKnows) {
    for (const char* name : {"TextView", "LinkView", "TextEditView", "MemoView", "CheckBoxView", "RadioButtonView",
                             "RadioGroupView", "ComboBoxView", "ComboBoxExView", "DateTimeView", "CalendarView", "ToggleSwitchView",
                             "ProgressView", "SliderView", "PanelView", "ScrollableView", "TabView", "ImageView",
                             "QueryParametersView"}) {
        // Every property of the class's own prototypes is read and written back through a
        // recording call.
        const QString names =
            Eval(QStringLiteral("(() => { globalThis.v = new %1(page); const names = []; const own = v.call;"
                                "v.call = function (name, ...args) { names.push(name); return own.call(this, name, ...args); };"
                                "for (let p = Object.getPrototypeOf(v); p && p !== View.prototype; p = Object.getPrototypeOf(p))"
                                "  for (const [key, d] of Object.entries(Object.getOwnPropertyDescriptors(p)))"
                                "    if (d.get) { const x = v[key]; if (d.set) v[key] = x; }"
                                "return JSON.stringify(names); })()")
                     .arg(QLatin1String(name)))
                .AsString();
        const QJsonArray called = QJsonDocument::fromJson(names.toUtf8()).array();
        EXPECT_FALSE(called.isEmpty()) << name;
        const QStringList known = TMainViewHost::CallNames(Native(QStringLiteral("v")));
        for (const auto& call : called)
            EXPECT_TRUE(known.contains(call.toString())) << name << " " << call.toString().toStdString();
    }
}

TEST_F(ViewCallsE2ETest, ClosedViewsRaiseAndClosesWaitForTheScriptStep) {
    // A view whose control is gone raises; a host view without control and a global name do not.
    Eval(QStringLiteral("globalThis.gone = new TextView(page); globalThis.plugin = new View('plugin.so', '', page)"));
    ASSERT_TRUE(Disposed(QStringLiteral("gone")));
    EXPECT_EQ(Eval(QStringLiteral("try { gone.call('getText'); 'called' } catch (e) { e.message }")).AsString(),
              QStringLiteral("Cannot call getText on closed TextView"));
    EXPECT_EQ(Eval(QStringLiteral("String(plugin.call('getText'))")).AsString(), QStringLiteral("undefined"));

    // A dialog's close stores its result at once, closes behind the step; the second close's
    // result is the one kept.
    Eval(QStringLiteral("globalThis.dlg = new DialogView(deskApp);"
                        "dlg.call('close', 1); dlg.call('close', 2); globalThis.kept = dlg.call('getResult')"));
    EXPECT_EQ(Eval(QStringLiteral("kept")).AsInteger(), 2);
    TUIView* dialog = View(QStringLiteral("dlg"));
    EXPECT_NE(dialog->Implementation(), nullptr) << "not closed inside the step";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->Implementation() == nullptr; }, 5000));

    // A page's close likewise.
    Eval(QStringLiteral("globalThis.other = new PageView(deskApp); other.call('close')"));
    TUIView* other = View(QStringLiteral("other"));
    EXPECT_NE(other->Implementation(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return other->Implementation() == nullptr; }, 5000));

    // The dialog's buttons by caption or index; a button that is none answers false or "".
    Eval(QStringLiteral("globalThis.box = new DialogView(deskApp); box.show('Yes', 'No')"));
    EXPECT_EQ(Eval(QStringLiteral("box.call('setButtonText', 'No', 'Never'); box.call('setButtonEnabled', 0, false);"
                                  "JSON.stringify([box.call('getButtonsCount'), box.call('getButtonText', 1),"
                                  "box.call('getButtonEnabled', 'Yes'), box.call('getButtonText', 'Maybe'),"
                                  "box.call('getButtonVisible', 7)])"))
                  .AsString(),
              QStringLiteral("[2,\"Never\",false,\"\",false]"));
}

// A dialog shown without waiting for it is the active window, and Escape closes it as its close
// button does: the script's view goes with it.
TEST_F(ViewCallsE2ETest, AShownDialogTakesTheKeysAndEscapeClosesIt) {
    Eval(QStringLiteral("globalThis.shown = new DialogView(deskApp); shown.caption = 'Shown'; shown.show('Close')"));
    TUIView* dialog = View(QStringLiteral("shown"));
    ASSERT_NE(dialog, nullptr);
    QWidget* window = Widget(QStringLiteral("shown"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000))
        << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->Implementation() == nullptr; }, 5000)) << "closed";
}

// The server's refusal of a right that a script meets shows in a box with the server's text as well
// as in the messages panel; a line of an error raised outside any module names no module.
TEST_F(ViewCallsE2ETest, ARefusalShowsTheServersTextInABoxAndALineNamesNoUndefinedModule) {
    const QString refusal = QStringLiteral("You do not have 'Access' right granted on Holidays");
    QString shown;
    OnMessageBox(shown);
    Eval(QStringLiteral("setTimeout(() => { throw new Error(\"%1\"); }, 0)").arg(refusal));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000)) << Rows().join(u'|').toStdString();
    EXPECT_EQ(shown, refusal);
    EXPECT_FALSE(Rows().filter(refusal).isEmpty()) << Rows().join(u'|').toStdString();

    fWindow->Messages()->AddMessage(2, QStringLiteral("the lookup failed"), QStringLiteral("undefined"), QString(), -1, -1,
                                    TVariant(), nullptr, 0);
    EXPECT_TRUE(Rows().contains(QStringLiteral("the lookup failed"))) << Rows().join(u'|').toStdString();
    EXPECT_TRUE(Rows().filter(QStringLiteral("undefined")).isEmpty()) << Rows().join(u'|').toStdString();
}

TEST_F(ViewCallsE2ETest, TheGlobalCallsAskModallyAndToastsAreNamedApart) {
    // "confirm" closed is false, Yes true.
    OnModal([](QWidget* AModal) { AModal->close(); });
    EXPECT_FALSE(Eval(QStringLiteral("UI.confirm('Sure?')")).AsBoolean());
    OnModal([](QWidget* AModal) {
        QTest::mouseClick(static_cast<TMessageDialog*>(AModal)->Buttons()[0], Qt::LeftButton);
    });
    EXPECT_TRUE(Eval(QStringLiteral("UI.confirm('Sure?')")).AsBoolean());

    // "prompt": cancelled null, an empty line "", its title the active page's caption.
    Eval(QStringLiteral("page.caption = 'Orders'"));
    QString title;
    OnModal([&](QWidget* AModal) {
        title = AModal->windowTitle();
        static_cast<QInputDialog*>(AModal)->reject();
    });
    EXPECT_TRUE(fHost->OnCall(nullptr, QStringLiteral("prompt"), {TVariant(QStringLiteral("Name"))}).IsNull());
    EXPECT_EQ(title, QStringLiteral("Orders"));
    OnModal([](QWidget* AModal) {
        auto* dialog = static_cast<QInputDialog*>(AModal);
        dialog->setTextValue(QString());
        dialog->accept();
    });
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify(UI.prompt('Name', 'ann'))")).AsString(), QStringLiteral("\"\""));

    // The printer calls through the printer layer.
    struct TPrinters : IViewHostPrinters {
        QStringList Names() override { return {QStringLiteral("Front"), QStringLiteral("Back")}; }
        QString DefaultName() override { return Default; }
        void SetDefault(const QString& AName) override { Default = AName; }
        std::optional<QString> Select(QWidget* AParent) override {
            EXPECT_EQ(AParent, Parent);
            return Choice;
        }
        QString Default;
        std::optional<QString> Choice;
        QWidget* Parent = nullptr;
    } printers;
    printers.Parent = fWindow;
    TMainViewHost::SetPrinters(&printers);
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify([OS.printers, OS.defaultPrinter, OS.selectPrinter()])")).AsString(),
              QStringLiteral("[[\"Front\",\"Back\"],\"\",\"\"]"));
    EXPECT_TRUE(fHost->OnCall(nullptr, QStringLiteral("selectPrinter"), {}).IsEmpty()) << "cancelled: unassigned";
    printers.Choice = QStringLiteral("Back");
    EXPECT_EQ(Eval(QStringLiteral("OS.defaultPrinter = 'Front'; OS.selectPrinter() + '/' + OS.defaultPrinter"))
                  .AsString(),
              QStringLiteral("Back/Front"));
    TMainViewHost::SetPrinters(nullptr);

    // Two names of one tick differ.
    const QString first = TMainViewHost::NextNotificationName(), second = TMainViewHost::NextNotificationName();
    EXPECT_TRUE(first.startsWith(QStringLiteral("QuorvaneNotification")));
    EXPECT_NE(first, second);
}

TEST_F(ViewCallsE2ETest, AnImageViewLoadsByItsKindFromTheScriptsAndARelativeFileFromItsAppsCache) {
    Eval(QStringLiteral("globalThis.img = new ImageView(page)"));
    TUIView* view = View(QStringLiteral("img"));
    ASSERT_NE(view->App(), nullptr);
    const QString cache = view->App()->FilesCacheDir();
    ASSERT_TRUE(QDir().mkpath(cache));
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QDir(cache).filePath(QStringLiteral("logo.png"))));

    // A file by default, relative to the app's cache; the kind applies from the next source on.
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify([img.pictureWidth, img.imageKind])")).AsString(), QStringLiteral("[0,2]"));
    EXPECT_EQ(Eval(QStringLiteral("img.source = 'logo.png'; img.imageKind = ImageKind.Icon;"
                                  "JSON.stringify([img.pictureWidth, img.pictureHeight, img.source])"))
                  .AsString(),
              QStringLiteral("[6,4,\"logo.png\"]"));
    EXPECT_TRUE(Eval(QStringLiteral("try { img.source = 7; 'set' } catch (e) { e.message }"))
                    .AsString()
                    .startsWith(QStringLiteral("Image.Source property with Kind = Icon accepts either icon name")));
    EXPECT_EQ(Eval(QStringLiteral("img.pictureWidth")).AsInteger(), 6) << "a failed load keeps the picture";
    // An icon name of the main window's icons; an unknown one keeps the picture.
    const QString icon = Eval(QStringLiteral("img.source = 'file.png'; const w = img.pictureWidth;"
                                             "img.source = 'no such icon'; JSON.stringify([w > 6, img.pictureWidth === w])"))
                             .AsString();
    EXPECT_EQ(icon, QStringLiteral("[true,true]"));
    EXPECT_EQ(Eval(QStringLiteral("img.stretch = true; img.proportional = true;"
                                  "JSON.stringify([img.stretch, img.proportional, img.transparent])"))
                  .AsString(),
              QStringLiteral("[true,true,false]"));
}

TEST_F(ViewCallsE2ETest, AQueryParametersValuesFunctionIsAskedWithItsParameterAtEveryRebuild) {
    Eval(QStringLiteral("globalThis.asked = [];"
                        "globalThis.q = new QueryParametersView(page);"
                        "q.source = [new QueryParameter('KIND', 'b', (p) => { asked.push(p.name);"
                        "  return new AttributeValues([new AttributeValue('a', 'Alpha'), new AttributeValue('b', 'Beta')]); })]"));
    auto* editor = dynamic_cast<::TQueryEditor*>(Native(QStringLiteral("q")));
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->Root()->GetRowCount(), 1);
    TQueryEditor_ConditionItemViewInfo* row = editor->Root()->GetRow(0)->AsConditionItemViewInfo();
    ASSERT_NE(row, nullptr);
    const int before = Eval(QStringLiteral("asked.length")).AsInteger();
    for (int i = 0; i < 2; ++i) {
        const TRef<IUIAttributeValues> values = row->QueryParameterPossibleValues();
        ASSERT_TRUE(values);
        ASSERT_EQ(values->Count(), 2);
        EXPECT_EQ(values->Get(1)->GetLabel(), QStringLiteral("Beta"));
    }
    EXPECT_EQ(Eval(QStringLiteral("asked.length")).AsInteger(), before + 2) << "asked again at every rebuild";
    EXPECT_EQ(Eval(QStringLiteral("asked[asked.length - 1]")).AsString(), QStringLiteral("KIND"));

    // A getter that answers a promise is refused with its text; one that answers nothing gives no list.
    Eval(QStringLiteral("q.source = [new QueryParameter('KIND', 'b', () => Promise.resolve([]))]"));
    row = editor->Root()->GetRow(0)->AsConditionItemViewInfo();
    EXPECT_THROW(row->QueryParameterPossibleValues(), Exception);
    Eval(QStringLiteral("q.source = [new QueryParameter('KIND', 'b', () => 5)]"));
    row = editor->Root()->GetRow(0)->AsConditionItemViewInfo();
    EXPECT_FALSE(row->QueryParameterPossibleValues());
}

} // namespace

namespace {

// The record of the recording host-view library of the tests, loaded from the program folder.
THostViewTestRecord& HostViewRecord() {
    const QByteArray path = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/hostview.recorder.so"));
    void* handle = ::dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    auto record = reinterpret_cast<THostViewTestRecordFunction>(::dlsym(handle, "HostViewTestRecord"));
    ::dlclose(handle);
    return *record();
}

TEST_F(ViewCallsE2ETest, AHostViewForwardsItsCallsAndFiresItsLibrarysEventsOnTheScriptView) {
    Eval(QStringLiteral("globalThis.chart = new View('hostview.recorder', 'TestView', page);"
                        "chart.event('select', (a, b) => 'picked ' + a + b)"));
    auto* host = dynamic_cast<THostView*>(Native(QStringLiteral("chart")));
    ASSERT_NE(host, nullptr);
    THostViewTestRecord& record = HostViewRecord();
    EXPECT_EQ(record.CreateParent, host) << "made with the script view";
    EXPECT_EQ(record.Events, QStringList{QStringLiteral("select")});
    EXPECT_EQ(TMainViewHost::WiredEvents(host), veResize | veClick | veVisibleChange | veFocus | veContextPopup);

    // The handler runs on the script view and its result goes back to the library.
    EXPECT_EQ(Eval(QStringLiteral("chart.call('raise', 'select', 1, 'x')")).AsString(), QStringLiteral("picked 1x"));

    // A script function as an interface value, two texts as an array of two.
    Eval(QStringLiteral("chart.call('take', function () {}, ['a', 'b'])"));
    EXPECT_EQ(record.Method, QStringLiteral("take"));
    ASSERT_EQ(record.Count, 2);
    EXPECT_EQ(record.Arguments[0].VType(), varUnknown);
    ASSERT_TRUE(record.Arguments[1].IsArray());
    EXPECT_EQ(record.Arguments[1].ArrayCount(), 2);
    EXPECT_EQ(record.Arguments[1].GetElement(record.Arguments[1].ArrayLowBound()).VType(), varOleStr);
    record.Arguments.clear();

    // A refusal reaches the script with its text; the answer comes back unchanged.
    record.Refusal = QStringLiteral("Unknown method: chart.take");
    EXPECT_EQ(Eval(QStringLiteral("try { chart.call('take'); 'taken' } catch (e) { e.message }")).AsString(),
              QStringLiteral("Unknown method: chart.take"));
    record.Refusal.clear();
    record.Answer = TVariant(int32_t(7));
    EXPECT_EQ(Eval(QStringLiteral("chart.call('getCount')")).AsInteger(), 7);

    // The screenshot asks the library first.
    record.Answer = TVariant::FromAnsi("shot");
    EXPECT_EQ(fHost->OnScreenshot(View(QStringLiteral("chart"))).AsAnsiString(), QByteArray("shot"));

    // A library without the view name: a host view whose calls answer nothing.
    Eval(QStringLiteral("globalThis.other = new View('hostview.recorder', 'ReportView', page)"));
    EXPECT_EQ(Eval(QStringLiteral("String(other.call('getCount'))")).AsString(), QStringLiteral("undefined"));
    EXPECT_TRUE(Disposed(QStringLiteral("chart")));
}

TEST_F(ViewCallsE2ETest, TheAppsViewFocusesAppsByNameAndFiltersThemThroughAScriptFunction) {
    // The navigation's root is the start app; shown as in the IDE, the tree holds it.
    Eval(QStringLiteral("globalThis.apps = new View(undefined, 'AppsView', page)"));
    auto* view = dynamic_cast<::TAppsView*>(Native(QStringLiteral("apps")));
    ASSERT_NE(view, nullptr);
    view->SetIsIDE(true);
    view->Initialize(fWindow->yrClient());
    ASSERT_GT(view->Tree()->Model()->rowCount(), 0);
    const int shown = view->Tree()->Model()->rowCount();

    Eval(QStringLiteral("apps.call('setFocused', 'Desk.Start')"));
    ASSERT_NE(view->FocusedApplication(), nullptr);
    EXPECT_EQ(view->FocusedApplication()->GetName(), QStringLiteral("Desk.Start"));
    EXPECT_TRUE(Eval(QStringLiteral("apps.call('getSelected') !== undefined")).AsBoolean());
    Eval(QStringLiteral("apps.call('setFocused', 'No.Such.App')"));
    ASSERT_NE(view->FocusedApplication(), nullptr) << "an unknown app keeps the focus";
    EXPECT_EQ(view->FocusedApplication()->GetName(), QStringLiteral("Desk.Start"));

    // A function false for all empties the tree; this is the view; null restores it.
    Eval(QStringLiteral("globalThis.asked = []; apps.call('setFilter', function (app) {"
                        " asked.push(this === apps); return false; })"));
    EXPECT_EQ(view->Tree()->Model()->rowCount(), 0);
    EXPECT_TRUE(Eval(QStringLiteral("asked.length > 0 && asked.every(x => x)")).AsBoolean());
    Eval(QStringLiteral("apps.call('setFilter', 'not a function')"));
    EXPECT_EQ(view->Tree()->Model()->rowCount(), 0) << "anything else changes nothing";
    Eval(QStringLiteral("apps.call('setFilter', null)"));
    EXPECT_EQ(view->Tree()->Model()->rowCount(), shown);
    EXPECT_TRUE(Disposed(QStringLiteral("page")));
}

TEST_F(ViewCallsE2ETest, TheRecordFormDocumentAndMarkdownViewsAnswerTheirTablesOnTheirRealControls) {
    const struct {
        const char* Class;
        const char* Script;
        const char* Expected;
    } rows[] = {
        {"AttributesView", "const auto = v.call('getLabelsWidth'); v.call('setLabelsWidth', 120);"
                           "return [auto, v.call('getLabelsWidth')]",
         "[\"Auto\",120]"},
        {"AttributesView", "v.call('setEditorsUnderlined', true); v.call('setGridLines', true);"
                           "return [v.call('getGridLines'), v.call('getEditorsUnderlined')]",
         "[true,false]"},
        {"AttributesView", "v.call('setStatus', true); v.call('setStatus', 'maybe');"
                           "try { v.call('setLabels', 'maybe'); return 'set' } catch (e) { return [e.message, v.call('getStatus')] }",
         "[\"Could not convert variant of type (String) into type (Boolean)\",false]"},
        {"AttributesView", "v.call('setFields', ['NAME']); return String(v.call('getLayout'))", "\"undefined\""},
        {"CodeView", "v.call('setCode', 'one\\ntwo'); return [v.call('getLines', 1), v.call('getLines', -1), v.call('getLines', 2),"
                     "v.call('getModified')]",
         "[\"two\",\"\",\"\",false]"},
        {"FileView", "v.call('setZoomMode', 'fit-to-height'); v.call('setZoomMode', 'fit-to-page');"
                     "return [v.call('getZoomMode'), String(v.call('print'))]",
         "[\"fit-to-height\",\"undefined\"]"},
        {"NotesView", "return v.call('getSelected')", "[]"},
        {"RichTextView", "v.call('setText', 'plain words'); v.call('setModified', true);"
                         "return [v.call('getModified'), v.call('getText').includes('plain words')]",
         "[true,true]"},
        {"MarkdownView", "v.text = '# Title\\n\\nAlpha beta'; return [v.find('ALPHA'), v.find('gamma'), v.call('getText')]",
         "[true,false,\"# Title\\n\\nAlpha beta\"]"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Run(QLatin1String(row.Class), QLatin1String(row.Script)), QLatin1String(row.Expected)) << row.Script;
}

} // namespace
