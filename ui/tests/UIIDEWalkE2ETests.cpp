// The IDE in the real program under Xvfb against the real server program, walked with xdotool's
// keys and clicks as a user does: "-ide -app Debug.Walk" opens the app's module in the IDE page of
// the test's start app, a breakpoint is set on a row from the keyboard, the console runner started
// with "-debug" in the desktop's own home takes the session that F9 starts, the paused row's bar
// stands on the breakpoint's row on the screen, a watch x["k"] added from the watch tree's menu is
// expanded, and once resumed and stopped the watches file holds the escaped expression expanded.
#include "ui/tests/UIXvfbDesktopSupport.h"

#include "Common/Common.Crypto.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>

#include <thread>

namespace {

using namespace CalvenorE2E;

// The start app's IDE page: an "IDEView" filling it, the app the desktop opens handed to it, its
// debugger commands on the keys, its apps in the navigation, and its state in the server setting "desk.ide" twice a second.
const QByteArray SIDEStartApp =
    "export class Start extends App {\n"
    "  get ide() { return this; }\n"
    "  run() {\n"
    "    UI.navigation.source = this.children;\n"
    "    const page = new PageView(this);\n"
    "    page.caption = 'IDE';\n"
    "    this.view = new IDEView(page);\n"
    "    this.view.align = Align.Client;\n"
    "    page.show();\n"
    "    const report = () => serverStorage.setItem('desk.ide', JSON.stringify({\n"
    "      active: this.view.active, paused: this.view.isPaused,\n"
    "      app: this.view.activeApp ? this.view.activeApp.name : '' }));\n"
    "    this.timer = new Timer(500, report);\n"
    "    this.timer.start();\n"
    "  }\n"
    "  Source(item) { this.view.source = item; }\n"
    "  startDebugger() { this.view.start(); }\n"
    "  get commands() {\n"
    "    return [\n"
    "      { group: 'Debug', label: 'Toggle Breakpoint', shortcut: 'F5', command: () => this.view.toggleBreakpoint() },\n"
    "      { group: 'Debug', label: 'Run', shortcut: 'F9', command: () => this.view.resume() },\n"
    "      { group: 'Debug', label: 'Stop', shortcut: 'Ctrl+F2', command: () => this.view.stop() }];\n"
    "  }\n"
    "}\n";

// The debugged module: the breakpoint goes on "count = count + x.k.a;" (row 3 counted from 0),
// where x is in scope.
const QByteArray SModule = "let count = 0;\n"
                           "function tick(step) {\n"
                           "  const x = { k: { a: step, b: 'two' } };\n"
                           "  count = count + x.k.a;\n"
                           "  return count;\n"
                           "}\n"
                           "export class Walk extends App {\n"
                           "  async run() { await new Promise(() => setInterval(() => tick(1), 50)); }\n"
                           "}\n";
constexpr int SBreakRow = 3;

// The rows of the picture with a run of pixels of the colour at least AMinRun long right of AFromX.
QList<int> RowsWith(const QImage& AScreen, QRgb AColour, int AFromX, int AMinRun) {
    QList<int> rows;
    for (int y = 0; y < AScreen.height(); ++y) {
        int run = 0;
        for (int x = std::max(0, AFromX); x < AScreen.width() && run < AMinRun; ++x)
            run = (AScreen.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF) ? run + 1 : 0;
        if (run >= AMinRun) rows << y;
    }
    return rows;
}

class IDEWalkE2ETest : public TXvfbDesktop<CalvenorE2ETest> {
protected:
    QByteArray StartAppSource() const override { return SIDEStartApp; }
    void SetUp() override {
        TXvfbDesktop<CalvenorE2ETest>::SetUp();
        if (HasFatalFailure()) return;
        SaveAppBelowStart(QStringLiteral("Debug.Walk"), QStringLiteral("Walk"), SModule);
        ShotsInto("QUORVANE_IDE_SHOTS");
    }
    void TearDown() override {
        TXvfbDesktop<CalvenorE2ETest>::TearDown();
        if (fRunner.joinable()) fRunner.join();
    }
    QJsonObject IDEState() const { return QJsonDocument::fromJson(Setting("desk.ide").toUtf8()).object(); }
    bool Paused() const { return IDEState().value(QStringLiteral("paused")).toBool(); }
    // The console runner with "-debug" on the app, in the desktop's home, so that the module's URL
    // is the file the IDE shows; on a thread of its own.
    void StartRunner() {
        QList<std::pair<QString, QString>> environment{
            {QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=" QUORVANE_SOURCE_DIR "/jsbridge/tests/lsan.supp")}};
        for (const auto& [name, value] : HomeEnvironment(fDesk))
            environment << std::pair(name, value);
        const QStringList arguments{QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"),
                                    EncodeLoginToken(QStringLiteral("root"), Server->RootPassword),
                                    QStringLiteral("-app"), QStringLiteral("Debug.Walk"), QStringLiteral("-debug")};
        fRunner = std::thread([this, arguments, environment] {
            TToolOptions options;
            options.MergeErrors = true;
            options.TimeoutMs = 240000;
            options.Environment = {environment.begin(), environment.end()};
            const TToolResult run = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments, options);
            fRunnerOutput = run.Output;
        });
    }
    // The file the IDE wrote its watches into, below the desktop's home; empty when none.
    QString WatchesFile() const {
        QDirIterator found(fDesk, {QStringLiteral("watches")}, QDir::Files, QDirIterator::Subdirectories);
        return found.hasNext() ? found.next() : QString();
    }

    std::thread fRunner;
    QByteArray fRunnerOutput;
};

TEST_F(IDEWalkE2ETest, TheIDEStopsAtAKeyedBreakpointExpandsAWatchAndSavesItEscaped) {
    StartDesktop({QStringLiteral("-ide"), QStringLiteral("-app"), QStringLiteral("Debug.Walk")});
    const pid_t desktop = WaitForWindow();
    ASSERT_NE(desktop, 0);
    QByteArray window;
    const auto titles = [&] {
        QStringList names;
        for (const QByteArray& id : Dialogs(desktop, {}))
            names << QString::fromUtf8(XDoTool(desktop, {QStringLiteral("getwindowname"), QString::fromLatin1(id)}));
        return names.join(u'|').toStdString();
    };
    const bool shown = WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("Desk"))).isEmpty(); }, 60000);
    if (!shown) Shot(QStringLiteral("0-failed"));
    ASSERT_TRUE(shown) << titles() << Outputs();
    XDoTool(desktop, {QStringLiteral("windowsize"), QString::fromLatin1(window), QStringLiteral("1200"),
                      QStringLiteral("800")});
    XDoTool(desktop, {QStringLiteral("windowmove"), QString::fromLatin1(window), QStringLiteral("0"),
                      QStringLiteral("0")});
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    // The desktop handed the app to the IDE page, which opened its module.
    ASSERT_TRUE(WaitFor([&] { return IDEState().value(QStringLiteral("app")).toString() == u"Debug.Walk"; }, 30000))
        << Setting("desk.ide").toStdString() << Outputs();
    Shot(QStringLiteral("0-opened"));

    // The caret into the module's text with a click, onto the row with the keys, and F5.
    Click(desktop, window, 800, 300);
    Keys(desktop, {QStringLiteral("ctrl+Home")});
    for (int row = 0; row < SBreakRow; ++row)
        Keys(desktop, {QStringLiteral("Down")});
    Keys(desktop, {QStringLiteral("F5")});
    QList<int> marker;
    ASSERT_TRUE(WaitFor([&] { return !(marker = RowsWith(ScreenOf(fScreen), qRgb(255, 0, 0), 0, 6)).isEmpty(); },
                        10000))
        << "no breakpoint marker on the screen";
    Shot(QStringLiteral("1-breakpoint"));

    // F9 starts the session once the runner listens; a pause elsewhere (the first statement) goes
    // on with F9 until the paused row's dark red bar covers the breakpoint's row.
    StartRunner();
    ASSERT_TRUE(WaitFor(
        [&] {
            Keys(desktop, {QStringLiteral("F9")});
            return WaitFor([&] { return IDEState().value(QStringLiteral("active")).toBool(); }, 3000);
        },
        120000))
        << Setting("desk.ide").toStdString() << Outputs() << fRunnerOutput.toStdString();
    const auto onBreakpoint = [&] {
        const QList<int> bar = RowsWith(ScreenOf(fScreen), qRgb(128, 0, 0), 0, 200);
        return !bar.isEmpty() && bar.contains(marker.value(marker.size() / 2));
    };
    bool stopped = false;
    for (int tries = 0; tries < 6 && !stopped; ++tries) {
        if (!WaitFor([&] { return Paused(); }, 60000)) break;
        stopped = WaitFor(onBreakpoint, 3000);
        if (!stopped) {
            Keys(desktop, {QStringLiteral("F9")});
            std::ignore = WaitFor([&] { return !Paused(); }, 5000);
        }
    }
    Shot(QStringLiteral("2-paused"));
    ASSERT_TRUE(stopped) << Setting("desk.ide").toStdString() << Outputs();

    // The watch from the watch tree's menu (right of the call stack, at the window's foot), typed
    // into its row, and expanded with Right.
    Click(desktop, window, 1000, 700, 3);
    Keys(desktop, {QStringLiteral("a")});
    Type(desktop, QStringLiteral("x[\"k\"]"));
    Keys(desktop, {QStringLiteral("Return")});
    QTest::qWait(1500);
    Keys(desktop, {QStringLiteral("Right")});
    QTest::qWait(1500);
    Shot(QStringLiteral("3-watch"));
    SaveScreenShot(desktop, window, QStringLiteral("ide-walk"));

    // Resumed and stopped: the session's end writes the watches.
    Keys(desktop, {QStringLiteral("F9")});
    ASSERT_TRUE(WaitFor([&] { return !Paused(); }, 10000));
    Keys(desktop, {QStringLiteral("ctrl+F2")});
    ASSERT_TRUE(WaitFor([&] { return !IDEState().value(QStringLiteral("active")).toBool(); }, 30000));
    QString watches;
    ASSERT_TRUE(WaitFor([&] { return !(watches = WatchesFile()).isEmpty(); }, 10000));
    const QByteArray text = ReadFile(watches);
    EXPECT_TRUE(text.contains("Expression=\"x[\\\"k\\\"]\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("Expand=1") || text.contains("Expand=true")) << text.toStdString();
}

} // namespace
