// The IDE in the real program under Xvfb against the real server program on a fresh set-up,
// walked with xdotool's keys and clicks as a user does: the dashboard's IDE tile starts the desktop
// in the IDE's mode, the app Debug.Walk opened from its navigation shows its module on the IDE page,
// a breakpoint is set on a row from the keyboard, the
// console runner started with "-debug" in the desktop's own home takes the session that F9 starts
// (its copy of the module is cached encrypted: the IDE shows the engine's text), the paused row's
// bar stands on the breakpoint's row on the screen, a watch x["k"] added from the watch tree's menu
// is expanded; F9 resumes and the IDE asks for the window that was in front before the pause; Ctrl+F2
// stops, the runner ends and the watch is kept.
#include "desktop/ui/tests/UIDashboardE2ESupport.h"
#include "desktop/ui/tests/UIXvfbDesktopSupport.h"

#include "Common/Common.Crypto.h"

#include <QDirIterator>
#include <QHostAddress>
#include <QTcpSocket>

#include <atomic>
#include <thread>

#include <xcb/xcb.h>

namespace {

using namespace DashboardTests;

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

// The rows of the picture with a run of pixels of the colour at least AMinRun long.
QList<int> RowsWith(const QImage& AScreen, QRgb AColour, int AMinRun) {
    QList<int> rows;
    for (int y = 0; y < AScreen.height(); ++y) {
        int run = 0;
        for (int x = 0; x < AScreen.width() && run < AMinRun; ++x)
            run = (AScreen.pixel(x, y) & 0xFFFFFF) == (AColour & 0xFFFFFF) ? run + 1 : 0;
        if (run >= AMinRun) rows << y;
    }
    return rows;
}

// How many pixels of the area of the picture differ from the colour.
int Unlike(const QImage& AScreen, const QRect& AArea, QRgb AColour) {
    int count = 0;
    const QRect area = AArea & AScreen.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += (AScreen.pixel(x, y) & 0xFFFFFF) != (AColour & 0xFFFFFF) ? 1 : 0;
    return count;
}

// On the desktop's display, as a window manager would keep them: a window of another program,
// mapped and named the active one on the root window, and the activation requests sent to the
// root (client messages of _NET_ACTIVE_WINDOW) as they come.
class TActivationWatch {
public:
    explicit TActivationWatch(pid_t ADesktop) {
        const QByteArray display = EnvironmentOf(ADesktop, "DISPLAY").toLocal8Bit();
        const QByteArray previous = qgetenv("XAUTHORITY");
        qputenv("XAUTHORITY", EnvironmentOf(ADesktop, "XAUTHORITY").toLocal8Bit());
        fConnection = xcb_connect(display.constData(), nullptr);
        qputenv("XAUTHORITY", previous);
        if (xcb_connection_has_error(fConnection)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(fConnection)).data;
        fOther = xcb_generate_id(fConnection);
        xcb_create_window(fConnection, XCB_COPY_FROM_PARENT, fOther, screen->root, 1100, 900, 80, 60, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(fConnection, fOther);
        fActive = Atom("_NET_ACTIVE_WINDOW");
        xcb_change_property(fConnection, XCB_PROP_MODE_REPLACE, screen->root, fActive, XCB_ATOM_WINDOW, 32, 1, &fOther);
        const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(fConnection, screen->root, XCB_CW_EVENT_MASK, &events);
        fReady = xcb_flush(fConnection) > 0;
    }
    ~TActivationWatch() { xcb_disconnect(fConnection); }
    TActivationWatch(const TActivationWatch&) = delete;
    TActivationWatch& operator=(const TActivationWatch&) = delete;

    bool Ready() const { return fReady; }
    uint32_t Other() const { return fOther; }
    // The next activation request that came; false while none has.
    bool Asked(xcb_client_message_event_t& AEvent) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(fConnection)) {
            const bool asked = (event->response_type & 0x7F) == XCB_CLIENT_MESSAGE &&
                               reinterpret_cast<xcb_client_message_event_t*>(event)->type == fActive;
            if (asked) AEvent = *reinterpret_cast<xcb_client_message_event_t*>(event);
            free(event);
            if (asked) return true;
        }
        return false;
    }

private:
    xcb_atom_t Atom(const char* AName) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(fConnection, xcb_intern_atom(fConnection, 0, uint16_t(strlen(AName)), AName), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    xcb_connection_t* fConnection = nullptr;
    uint32_t fOther = 0;
    xcb_atom_t fActive = XCB_ATOM_NONE;
    bool fReady = false;
};

class IDEWalkE2ETest : public DashboardDesktopE2ETest {
protected:
    void SetUp() override {
        DashboardDesktopE2ETest::SetUp();
        if (HasFatalFailure()) return;
        // Below the dashboard, the root of the navigation.
        SaveAppBelowStart(QStringLiteral("Debug.Walk"), QStringLiteral("Walk"), SModule,
                          QStringLiteral("System.Dashboard"));
        ShotsInto("QUORVANE_IDE_SHOTS");
    }
    void TearDown() override {
        DashboardDesktopE2ETest::TearDown();
        if (fRunner.joinable()) fRunner.join();
    }
    // The rows of the screen under the paused row's dark red bar.
    QList<int> PausedBar() const { return RowsWith(ScreenOf(fScreen), qRgb(128, 0, 0), 200); }
    // The console runner with "-debug" on the app, in the desktop's home; on a thread of its own.
    // An earlier test's runner may still hold the debugger's fixed port for a moment: a runner that
    // cannot listen there runs undebugged, so it starts once the port is free.
    void StartRunner() {
        const auto listened = [] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, 9222);
            return probe.waitForConnected(500);
        };
        EXPECT_TRUE(WaitFor([&] { return !listened(); }, 60000)) << "port 9222 stayed taken";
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
            fRunnerEnded = true;
        });
    }
    std::thread fRunner;
    QByteArray fRunnerOutput;
    std::atomic<bool> fRunnerEnded = false;
};

TEST_F(IDEWalkE2ETest, TheIDEStopsAtAKeyedBreakpointAndExpandsAWatch) {
    pid_t desktop = 0;
    const QByteArray dashboard = StartOnDashboard(desktop);
    ASSERT_FALSE(dashboard.isEmpty()) << Outputs();
    // The IDE tile, the eighth (Tab from the first, which has the focus), starts the desktop anew in
    // the IDE's mode; its window shows the IDE page beside the dashboard's.
    for (int tile = 1; tile < 8; ++tile)
        Keys(desktop, {QStringLiteral("Tab")});
    Keys(desktop, {QStringLiteral("Return")});
    QByteArray window;
    const bool shown = WaitFor([&] { return !(window = WindowOn(desktop, QStringLiteral("IDE"))).isEmpty(); }, 90000);
    if (!shown) Shot(QStringLiteral("0-failed"));
    ASSERT_TRUE(shown) << Outputs();
    Arrange(desktop, window);
    QTest::qWait(1500);
    Shot(QStringLiteral("0-ide"));
    // The navigation's root, the dashboard, holds the app: a click on the root, Right opens it,
    // Down to the app and Enter open the app's module in a tab of the IDE page, whose text then
    // covers the page's white. Keys a loaded machine's window took before its tree was filled are
    // given again.
    const auto opened = [&] { return Unlike(ScreenOf(fScreen), QRect(280, 115, 560, 150), qRgb(255, 255, 255)) > 5000; };
    const bool shownModule = StepsUntil(
        [&] {
            Click(desktop, window, 98, 78);
            Keys(desktop, {QStringLiteral("Right"), QStringLiteral("Down"), QStringLiteral("Return")});
        },
        opened, 20000);
    Shot(QStringLiteral("0-opened"));
    ASSERT_TRUE(shownModule) << "the module did not open" << Outputs();

    // The caret into the module's text with a click, onto the row with the keys, and F5.
    Click(desktop, window, 800, 300);
    Keys(desktop, {QStringLiteral("ctrl+Home")});
    for (int row = 0; row < SBreakRow; ++row)
        Keys(desktop, {QStringLiteral("Down")});
    Keys(desktop, {QStringLiteral("F5")});
    QList<int> marker;
    ASSERT_TRUE(WaitFor([&] { return !(marker = RowsWith(ScreenOf(fScreen), qRgb(255, 0, 0), 6)).isEmpty(); },
                        30000))
        << "no breakpoint marker on the screen" << Outputs();
    Shot(QStringLiteral("1-breakpoint"));

    // F9 starts the session once the runner listens; a pause elsewhere (the first statement) goes
    // on with F9 until the paused row's dark red bar covers the breakpoint's row.
    StartRunner();
    const auto onBreakpoint = [&] {
        const QList<int> bar = PausedBar();
        return !bar.isEmpty() && bar.contains(marker.value(marker.size() / 2));
    };
    bool stopped = false;
    for (int tries = 0; tries < 12 && !stopped && !fRunnerEnded; ++tries) {
        Keys(desktop, {QStringLiteral("F9")});
        stopped = WaitFor(onBreakpoint, 10000);
    }
    Shot(QStringLiteral("2-paused"));
    ASSERT_TRUE(stopped) << Outputs() << fRunnerOutput.toStdString();

    // The watch from the watch tree's menu (right of the call stack, above the messages), typed
    // into its row, and expanded with Right.
    // A loaded machine shows the menu late: its letter waits for it, and the keys after the watch
    // wait for it to be gone, or they would go to the menu.
    const auto shownWindows = [&] {
        return XDoTool(desktop, {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral(".")})
            .split('\n')
            .size();
    };
    // The mouse leaves the script first: its value tip is a window too.
    XDoTool(desktop, {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(window),
                      QStringLiteral("1000"), QStringLiteral("600")});
    QTest::qWait(1500);
    const qsizetype alone = shownWindows();
    ASSERT_TRUE(StepsUntil([&] { Click(desktop, window, 1000, 600, 3); }, [&] { return shownWindows() > alone; }, 10000))
        << "no watch menu";
    EXPECT_TRUE(StepsUntil([&] { Keys(desktop, {QStringLiteral("a")}); }, [&] { return shownWindows() == alone; }, 5000))
        << "the watch menu stays open";
    Type(desktop, QStringLiteral("x[\"k\"]"));
    Keys(desktop, {QStringLiteral("Return")});
    QTest::qWait(1500);
    Keys(desktop, {QStringLiteral("Right")});
    QTest::qWait(1500);
    Shot(QStringLiteral("3-watch"));
    SaveScreenShot(desktop, window, QStringLiteral("ide-walk"));

    // Another program's window in front, as a window manager names it (the root's active window):
    // the IDE, brought to the front by the next pause, asks for it back when F9 resumes, on behalf
    // of its own window with its user time.
    TActivationWatch watch(desktop);
    ASSERT_TRUE(watch.Ready());
    XDoTool(desktop, {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::fromLatin1(window)});
    Keys(desktop, {QStringLiteral("F9")});
    QTest::qWait(1500);
    Keys(desktop, {QStringLiteral("F9")});
    xcb_client_message_event_t asked{};
    EXPECT_TRUE(WaitFor([&] { return watch.Asked(asked); }, 10000)) << "no activation asked for on resume";
    EXPECT_EQ(asked.window, watch.Other());
    EXPECT_EQ(asked.data.data32[0], 1u) << "as an application";
    EXPECT_NE(asked.data.data32[1], 0u) << "with the user time";
    EXPECT_EQ(asked.data.data32[2], window.toUInt()) << "on behalf of the desktop's window";
    QTest::qWait(1500);

    // Ctrl+F2 at the pause (the breakpoint's again) stops the session: the runner ends and the
    // desktop keeps the watch for the next session.
    Keys(desktop, {QStringLiteral("ctrl+F2")});
    EXPECT_TRUE(WaitFor([&] { return fRunnerEnded.load(); }, 30000)) << "the runner runs on" << Outputs();
    Shot(QStringLiteral("4-stopped"));
    QString watches;
    for (QDirIterator it(fDesk, {QStringLiteral("watches")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        watches += QString::fromUtf8(ReadFile(it.next()));
    EXPECT_TRUE(watches.contains(QStringLiteral("Expression="))) << watches.toStdString();
}

} // namespace
