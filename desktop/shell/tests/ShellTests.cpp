// The shell without a server: the switches as the manager and the start app read them, the main
// window's bars, areas, layout keys and drawing lock, the messages panel, the session events that
// need no login, the toast queue, the splash, and the messages between instances over real local
// sockets (a peer of another user refused).
#include "desktop/ui/tests/UITestSupport.h"

#include "Common/tests/TestFiles.h"
#include "Common/tests/TestHome.h"

#include "desktop/shell/Calvenor.AppInstances.h"
#include "desktop/shell/Calvenor.Application.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.MainWindow.Navigation.h"
#include "desktop/shell/Calvenor.MainWindow.h"
#include "desktop/shell/UI.Splash.h"
#include "desktop/shell/tests/ShellTestSupport.h"

#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/script/Client.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace UITests;

// The arguments without the program's name, the form in which these tests hand them to a manager.
QStringList Args(std::initializer_list<const char*> AArguments) {
    QStringList list;
    for (const char* argument : AArguments)
        list << QString::fromUtf8(argument);
    return list;
}

// The permission bits of the path itself: lstat does not follow a link. A path that cannot be read
// gives 0, so a missing file fails a comparison with 0600 or 0700.
mode_t Mode(const QString& APath) {
    struct stat info {};
    return lstat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The section of the settings that holds the main window's layout. Tests write to it before a
// window is made and read it after a close.
TSettings* WindowSettings() {
    return Settings()->GetSettings(QStringLiteral("MainWindow"));
}

// The manager reads the switches in its constructor, so each row needs no more than a new manager.
// A switch's name is matched whole and in either case, after a dash or a slash: "/ide" counts,
// "-ide:x" does not. The two switches with a value differ: -host leaves a following switch alone
// and stays empty, while -user takes whatever comes next, so "-user -x" gives the user "-x".
TEST(ShellSwitches, TheManagerReadsTheSwitchesAsTheCommandLineGivesThem) {
    struct TRow {
        const char* Case;
        QStringList Arguments;
        QString Server;
        int Port;
        QString User;
        bool IDE;
    };
    // 8090 is the port that holds when none is given or the one given is no number; "srv:abc"
    // still yields the host "srv".
    const TRow rows[] = {
        {"capitals", Args({"-IDE"}), QString(), 8090, QString(), true},
        {"slash", Args({"/ide"}), QString(), 8090, QString(), true},
        {"appended", Args({"-ide:x"}), QString(), 8090, QString(), false},
        {"bare host", Args({"-host", "srv"}), QStringLiteral("srv"), 8090, QString(), false},
        {"host and port", Args({"-host", "srv:9000"}), QStringLiteral("srv"), 9000, QString(), false},
        {"unreadable port", Args({"-host", "srv:abc"}), QStringLiteral("srv"), 8090, QString(), false},
        {"host before a switch", Args({"-host", "-user", "u"}), QString(), 8090, QStringLiteral("u"), false},
        {"user that looks like a switch", Args({"-user", "-x"}), QString(), 8090, QStringLiteral("-x"),
         false},
    };
    for (const TRow& row : rows) {
        // The expectations below do not stop at a failure; the trace puts the row's name into each
        // message.
        SCOPED_TRACE(row.Case);
        TApplicationUIManager manager(nullptr, row.Arguments);
        EXPECT_EQ(manager._Server, row.Server);
        EXPECT_EQ(manager._Port, row.Port);
        EXPECT_EQ(manager._User, row.User);
        EXPECT_EQ(manager._IsIDE, row.IDE);
    }
    // A last switch is present and empty; every switch reaches the start app as a pair.
    TApplicationUIManager manager(nullptr, Args({"-app", "Sales", "-x", "1", "-debug"}));
    EXPECT_TRUE(manager._Debug);
    EXPECT_EQ(manager._App, QStringLiteral("Sales"));
    // Five arguments give three pairs, their names without the dash. "-x" is kept with its value
    // although none of the manager's fields checked here belongs to it.
    const TCmdLineSwitches pairs = CmdLineSwitches(manager.Arguments());
    EXPECT_EQ(pairs, (TCmdLineSwitches{{QStringLiteral("app"), QStringLiteral("Sales")},
                                       {QStringLiteral("x"), QStringLiteral("1")},
                                       {QStringLiteral("debug"), QString()}}));
}

// A fresh token carries both the name and the password into the manager, without -user being
// given.
TEST(ShellSwitches, ACommandLineTokenOlderThanTwoMinutesIsRefused) {
    const QString fresh = EncodeLoginToken(QStringLiteral("clerk"), QStringLiteral("Pw-1"));
    TApplicationUIManager taken(nullptr, {QStringLiteral("-logintoken"), fresh});
    EXPECT_EQ(taken._User, QStringLiteral("clerk"));
    EXPECT_EQ(taken._Password, QStringLiteral("Pw-1"));
    // A token built by hand to set its time: a new GUID, the user, the password and the UTC time,
    // joined by # and then encrypted. 180 seconds back is one minute beyond the limit.
    const QString stale =
        CryptPassword(NewGuid() + QStringLiteral("#clerk#Pw-1#") +
                      QDateTime::currentDateTimeUtc().addSecs(-180).toString(Qt::ISODateWithMs));
    TApplicationUIManager refused(nullptr, {QStringLiteral("-logintoken"), stale});
    // A refusal does not throw. It shows in the user's name, which becomes the text of the
    // refusal, and in a password left empty, so a caller that looks at neither would not notice
    // it.
    EXPECT_EQ(refused._User, QStringLiteral("clerk has a stale token"));
    EXPECT_TRUE(refused._Password.isEmpty());
}

// One manager and the windows made under it. A test calls Manager() with its switches first and
// Window() afterwards, since the switches decide how a window is built.
class MainWindowTest : public ::testing::Test {
protected:
    // The windows go before the manager, so none outlives the manager it was made under. A window
    // that is already gone has left a null pointer in its QPointer, and deleting null does
    // nothing.
    void TearDown() override {
        for (const QPointer<TMainWindow>& window : fWindows)
            delete window.data();
        fManager.reset();
    }
    // A second call replaces the manager: the new one is constructed first and the old one is
    // destroyed in the assignment, so for a moment both exist. References from an earlier call are
    // invalid afterwards.
    TApplicationUIManager& Manager(const QStringList& AArguments = {}) {
        fManager = std::make_unique<TApplicationUIManager>(nullptr, AArguments);
        return *fManager;
    }
    // A new window, not shown yet. The fixture deletes it in TearDown; the test must not.
    TMainWindow* Window() {
        auto* window = new TYRMainWindow();
        fWindows << window;
        return window;
    }
    std::unique_ptr<TApplicationUIManager> fManager;
    QList<QPointer<TMainWindow>> fWindows;
};

// Without switches the window has its full set of parts: navigation and menu visible, the messages
// panel hidden until something asks for it, and an empty layout prefix.
TEST_F(MainWindowTest, TheBarsAndAreasAreBuiltAsTheFormHasThem) {
    Manager();
    TMainWindow* window = Window();
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvane"));
    EXPECT_EQ(window->StatusBarEx()->Panel(0)->text(),
              QStringLiteral("Quorvane v") + TYRClient::GetVersion());
    EXPECT_EQ(window->StatusBarEx()->Panel(2)->text(), QStringLiteral("Session Time: 00:00     "));
    const QFontMetrics metrics(window->StatusBarEx()->font());
    // Panel 0 is as wide as its text with one more character, measured in the bar's own font;
    // another font or version text changes both sides alike.
    EXPECT_EQ(window->StatusBarEx()->Panel(0)->width(),
              metrics.horizontalAdvance(window->StatusBarEx()->Panel(0)->text() + u'!'));
    // Each menu becomes one string, "title: item|item", with "-" for a separator, so a single
    // comparison covers the texts, their order, the access keys and the separators. Hidden actions
    // are listed too: "D&ebug with VS Code..." is in the expected text although the action is not
    // visible.
    QStringList menus;
    for (QAction* menu : window->MainMenu()->actions()) {
        QStringList items;
        for (QAction* item : menu->menu()->actions())
            items << (item->isSeparator() ? QStringLiteral("-") : item->text());
        menus << menu->text() + QStringLiteral(": ") + items.join(u'|');
    }
    EXPECT_EQ(
        menus,
        QStringList({
            QStringLiteral("&Quorvane: &New Window...|-|&Close App|-|Log &Out"),
            QStringLiteral("&Development: &Start IDE|&Debug with IDE...|Start VS &Code...|D&ebug with VS "
                           "Code...|S&top debugging|-|C&ommunication Monitor...|Se&rver Logs|-|C&all "
                           "Object Counter|Call &Garbage Collector"),
            QStringLiteral("&Help: &Light Theme (Default)|&Dark Theme|&System Theme|-|Sho&w "
                           "ToolBar|-|&Change Language|C&hange Password...|-|D&ocumentation|&About"),
        }));
    EXPECT_EQ(window->Action_App_CloseApp->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F4));
    EXPECT_FALSE(window->Action_Dev_DebugWithVSCode->isVisible());
    EXPECT_TRUE(window->Action_Help_Theme_Light->isChecked());
    EXPECT_TRUE(window->NavigationView()->isVisible());
    EXPECT_FALSE(window->MessagesView()->isVisible());
    EXPECT_TRUE(window->MainMenu()->isVisible());
    EXPECT_EQ(window->LayoutPrefix(), QString());
    // The drawing lock nests, and an unmatched unlock stays at 0.
    window->UIUnlock();
    // Were the counter to fall to -1 here, the two locks below would only bring it to 1, and the
    // first unlock would already free the window.
    EXPECT_EQ(window->UILockCounter(), 0);
    // Two locks make 2; the first unlock leaves 1 and the window still locked, the second reaches
    // 0 and lets the view host paint again.
    window->UILock();
    window->UILock();
    EXPECT_FALSE(window->MainViewHost()->updatesEnabled());
    window->UIUnlock();
    EXPECT_TRUE(window->UILocked());
    window->UIUnlock();
    EXPECT_FALSE(window->UILocked());
    EXPECT_TRUE(window->MainViewHost()->updatesEnabled());
}

// The status bar refits its panels on every resize; the fit must not ask for more room than the
// window has, or the window grows, the bar refits and the window grows again without end.
TEST_F(MainWindowTest, TheStatusBarsPanelsFitTheWindowWhichKeepsItsWidth) {
    Manager();
    TMainWindow* window = Window();
    window->resize(1000, 700);
    window->show();
    // The panels get their real geometry only with the window on the screen, so the measurements
    // wait for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    TStatusBarEx* status = window->StatusBarEx();
    const struct {
        const char* Case;
        QString Text;
    } rows[] = {
        {"as started", QString()},
        {"a short text in panel 1", QStringLiteral("Ready")},
        {"a text wider than the window", QString(400, u'W')},
    };
    // Taken from the shown window instead of the 1000 asked for, since a window manager may grant
    // another size. It is read once before the rows, so growth in an early row also fails the
    // later ones.
    const int width = window->width();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        window->OnStatusShow(true, row.Text);
        // Growth would come step by step through resize events, so the event loop runs for a
        // second before the width is compared.
        QTest::qWait(1000);
        EXPECT_EQ(window->width(), width);
        EXPECT_LE(status->geometry().right(), window->rect().right());
        const QRect first = status->Panel(0)->geometry();
        const QRect free = status->Panel(1)->geometry();
        const QRect last = status->Panel(2)->geometry();
        EXPECT_GT(free.left(), first.right()) << "panel 1 follows panel 0";
        EXPECT_LT(free.right(), last.left()) << "and stops before panel 2";
        // Panel 1 may fall at most 30 pixels short of what the outer panels leave. In a bar of
        // 1000 with outer panels of 150 and 180 it must be at least 640 wide.
        EXPECT_GE(free.width(), status->contentsRect().width() - first.width() - last.width() - 30)
            << "panel 1 takes the rest";
        EXPECT_LE(last.right(), status->contentsRect().right());
        // The panel keeps the whole text even where 400 letters cannot fit; what is cut is the
        // view of it, not the value.
        EXPECT_EQ(status->Panel(1)->text(), row.Text);
    }
}

// Each switch's window: its layout key, captions, navigation and menu bar, and whether a message
// shows the messages panel.
TEST_F(MainWindowTest, TheSwitchesChooseTheLayoutKeysAndTheParts) {
    // What a window started with the Arguments must show. Captions stands for the text of the app
    // menu's action, and MessageShowsPanel for what an added message does to a panel still hidden.
    struct TRow {
        QStringList Arguments;
        QString Prefix;
        bool Captions;
        bool Navigation;
        bool MenuBar;
        bool MessageShowsPanel;
    };
    const TRow rows[] = {
        {Args({"-app", "Sales"}), QStringLiteral("app:Sales."), false, false, true, true},
        {Args({"-layout"}), QStringLiteral("layout."), true, true, false, false},
        {Args({"-ide"}), QStringLiteral("ide."), true, true, true, true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Arguments.join(u' ').toStdString());
        // Replaces the manager of the previous row, whose closed window may remain in fWindows
        // until TearDown; the new window must therefore follow the new switches and not those of
        // the row before.
        Manager(row.Arguments);
        TMainWindow* window = Window();
        window->show();
        EXPECT_EQ(window->LayoutPrefix(), row.Prefix);
        EXPECT_EQ(!window->Action_App->text().isEmpty(), row.Captions);
        // The start app gives an app's window its app menu's caption; Help keeps its own always.
        EXPECT_FALSE(window->Action_Help->text().isEmpty());
        EXPECT_EQ(window->NavigationView()->isVisible(), row.Navigation);
        EXPECT_EQ(window->MainMenu()->isVisible(), row.MenuBar);
        EXPECT_FALSE(window->MessagesView()->isVisible());
        // A message shows the panel, except in the layout designer's mode, which hid it; there
        // the app's own request shows it.
        window->MessagesView()->AddInfo(QStringLiteral("Compiling..."));
        EXPECT_EQ(window->MessagesView()->isVisible(), row.MessageShowsPanel);
        // In the rows where the message has already shown the panel this changes nothing; in the
        // "-layout" row it is what shows it.
        window->OnMessagesShow(true);
        EXPECT_TRUE(window->MessagesView()->isVisible());
        // The saved values are looked for only after the close, under a key such as
        // "app:Sales.width". The prefixes keep the layouts of an app, the designer and the IDE
        // apart in one section.
        window->close();
        // The layout is kept under the prefix.
        EXPECT_TRUE(WindowSettings()->ValueExists(row.Prefix + QStringLiteral("width")));
    }
}

// The manager's list of windows decides both rules: an empty list while a window is constructed
// lets it take the maximised state, and two entries at a close keep the layout from being written.
TEST_F(MainWindowTest, OnlyAFirstWindowIsMaximisedAndOfTwoNeitherSavesItsLayout) {
    TApplicationUIManager& manager = Manager();
    // Both values must be set before the first window is constructed, since its state is checked
    // straight after.
    WindowSettings()->SetValue(QStringLiteral("maximized"), true);
    WindowSettings()->SetValue(QStringLiteral("width"), int32_t(700));
    TMainWindow* first = Window();
    EXPECT_TRUE(first->windowState() & Qt::WindowMaximized);
    // The manager lists a window once its login succeeded; a private hook for the test.
    const_cast<std::vector<TMainWindow*>&>(manager.Forms()).push_back(first);
    TMainWindow* second = Window();
    EXPECT_FALSE(second->windowState() & Qt::WindowMaximized);
    const_cast<std::vector<TMainWindow*>&>(manager.Forms()).push_back(second);
    first->show();
    second->show();
    // 640 differs from the stored 700, so a layout saved by mistake shows in the width.
    second->resize(640, 480);
    // Set back by hand while the first window was opened maximised: a save of that state would
    // turn the value to true again.
    WindowSettings()->SetValue(QStringLiteral("maximized"), false);
    second->close();
    // The defaults, 0 here and true below, are the opposite of what is expected, so a value that
    // was lost fails as well as one that was overwritten.
    EXPECT_EQ(V2Int(WindowSettings()->GetValue(QStringLiteral("width")), 0), 700) << "of two, neither saves";
    EXPECT_FALSE(V2Bool(WindowSettings()->GetValue(QStringLiteral("maximized")), true));
    // Closing one of two leaves the other as the only window; the program goes on.
    EXPECT_EQ(manager.Forms(), std::vector<TMainWindow*>{first});
}

// A toast may be activated before a window has registered. The manager holds that activation and
// hands it over during the next registration, once.
TEST_F(MainWindowTest, AnEarlyToastReachesTheFirstWindowThatRegistersOnce) {
    TApplicationUIManager& manager = Manager();
    manager._OnToastActivated(QStringLiteral("Quorvane"), QStringLiteral("open=1"));
    QStringList first;
    QStringList second;
    // Two bare objects stand for two windows; the manager needs them only to know whose handler is
    // registered or removed.
    QObject a;
    QObject b;
    // The handler runs inside this call, with the activation that was waiting. That empties the
    // queue, so the registration of b below finds nothing.
    manager.OnToastActivated(&a,
                             [&](const QString& AId, const QString& AArgs) { first << AId + u':' + AArgs; });
    manager.OnToastActivated(&b,
                             [&](const QString& AId, const QString& AArgs) { second << AId + u':' + AArgs; });
    EXPECT_EQ(first, QStringList{QStringLiteral("Quorvane:open=1")});
    EXPECT_TRUE(second.isEmpty());
    manager.RemoveToastActivated(&a);
    // With a removed, b is the one told, and at once: no registration follows that could deliver a
    // held activation.
    manager._OnToastActivated(QStringLiteral("Quorvane"), QStringLiteral("open=2"));
    EXPECT_EQ(first.size(), 1);
    EXPECT_EQ(second, QStringList{QStringLiteral("Quorvane:open=2")});
}

// A native control of the window whose handlers raise what the test sets: its own event handler
// (for the test's event) and its timer's slot.
class TThrowingControl : public QWidget {
public:
    // The first event type Qt leaves to programs, so no event of Qt's own sets off Raise.
    static constexpr QEvent::Type RaiseEvent = QEvent::User;
    explicit TThrowingControl(QWidget* AParent) : QWidget(AParent), Timer(this) {
        setObjectName(QStringLiteral("thrower"));
        QObject::connect(&Timer, &QTimer::timeout, this, [this] { Raise(); });
        // The timer runs only to have a timer id for the tick made by hand; a minute is long
        // enough that it does not fire by itself in the middle of a row.
        Timer.start(60000);
    }
    // Must be set before an event of either kind is delivered: calling an empty std::function
    // throws std::bad_function_call, which would look like a case of its own.
    std::function<void()> Raise;
    QTimer Timer;

protected:
    // Raise runs only for the test's own type; painting, resizing and the rest go on to QWidget,
    // so the control otherwise behaves as any child of the window.
    bool event(QEvent* AEvent) override {
        if (AEvent->type() != RaiseEvent) return QWidget::event(AEvent);
        Raise();
        return true;
    }
};

// The log's whole text so far, not just what the last step added, so callers must look for texts
// that earlier steps did not write. Save comes first, to bring records not yet written into the
// file. A file that cannot be opened gives an empty text.
QByteArray LogText() {
    Log()->Save();
    QFile file(dynamic_cast<TLog*>(Log())->FileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// No exception leaves an event's delivery: each kind is an error row of the receiver's main window
// and a record of the log naming the event and the receiver, and the event counts as unhandled;
// a silent abort leaves neither. The control answers the next event.
// An error box leads with the message and names the place of the script error below it, only for the
// text of the last script error reported with a place.
TEST(ScriptErrorBox, TheMessageLeadsAndThePlaceOfTheLastScriptErrorFollows) {
    const QString place = QStringLiteral("App: Desk.Start, module: /apps/Desk/Start/index.mjs, line: 5, column: 11");
    struct TCase {
        const char* Case;
        QString Remembered;
        QString Place;
        QString Message;
        QString Box;
    } const cases[] = {
        {"the last script error", QStringLiteral("Uncaught Error: failed"), place, QStringLiteral("Uncaught Error: failed"),
         QStringLiteral("Uncaught Error: failed\n\n") + place},
        {"another error", QStringLiteral("Uncaught Error: failed"), place, QStringLiteral("Access denied"),
         QStringLiteral("Access denied")},
        {"a script error without a place", QStringLiteral("Uncaught Error: failed"), QString(),
         QStringLiteral("Uncaught Error: failed"), QStringLiteral("Uncaught Error: failed")},
    };
    for (const TCase& c : cases) {
        // Emptied first because an equal text without a place keeps the old place, as shown after
        // the loop. Without it the third case would still name the place left by the first.
        RememberScriptError({}, {});
        RememberScriptError(c.Remembered, c.Place);
        EXPECT_EQ(ScriptErrorBoxText(c.Message), c.Box) << c.Case;
    }
    // The same error reported again without a place keeps its place; another text takes it away.
    RememberScriptError(QStringLiteral("Uncaught Error: failed"), place);
    // The second report has the same text and no place, so the place of the report before it is
    // kept.
    RememberScriptError(QStringLiteral("Uncaught Error: failed"), QString());
    EXPECT_EQ(ScriptErrorBoxText(QStringLiteral("Uncaught Error: failed")),
              QStringLiteral("Uncaught Error: failed\n\n") + place);
    // A different text replaces the remembered one. The box asked for next has the older text, no
    // longer matches, and so comes without a place.
    RememberScriptError(QStringLiteral("Uncaught Error: other"), QString());
    EXPECT_EQ(ScriptErrorBoxText(QStringLiteral("Uncaught Error: failed")), QStringLiteral("Uncaught Error: failed"));
    // The remembered error outlives the test, so it is emptied for the tests that run after this
    // one in the same process.
    RememberScriptError({}, {});
}

TEST_F(MainWindowTest, AnExceptionFromAHandlerOrATimersSlotIsReportedAndTheEventLoopGoesOn) {
    Manager();
    TMainWindow* window = Window();
    auto* control = new TThrowingControl(window);
    // Hands the event straight to the guarded delivery and returns its answer: true for handled,
    // false when an exception was caught. Nothing waits for the event loop.
    const auto handler = [control] {
        QEvent event(TThrowingControl::RaiseEvent);
        return NotifyCaught(*qApp, control, &event);
    };
    // A tick made by hand. QTimer emits its timeout only for an event with its own timer id, so
    // the id is read from the running timer.
    const auto tick = [control] {
        QTimerEvent event(control->Timer.timerId());
        return NotifyCaught(*qApp, &control->Timer, &event);
    };
    // Deliver chooses the way in, Raise what is thrown there. Place is how the log names event and
    // receiver: the control appears as "QWidget", the nearest class with Qt meta data since it
    // declares none of its own, with its object name; the timer has no name, so its class stands
    // alone.
    struct TRow {
        const char* Case;
        std::function<bool()> Deliver;
        std::function<void()> Raise;
        // The row's text; none for a silent abort.
        QString Row;
        QString Place;
    } const rows[] = {
        {"the system's exception from an event handler", handler,
         [] { throw Exception(QStringLiteral("handler failed")); }, QStringLiteral("handler failed"),
         QStringLiteral("the event User to QWidget \"thrower\"")},
        {"a standard exception from a timer's slot", tick, [] { throw std::out_of_range("slot failed"); },
         QStringLiteral("slot failed"), QStringLiteral("the event Timer to QTimer")},
        {"a value of no exception class", handler, [] { throw 42; }, QStringLiteral("an exception of unknown type"),
         QStringLiteral("the event User to QWidget \"thrower\"")},
        {"a silent abort", tick, [] { throw EAbort(QStringLiteral("aborted")); }, QString(), QString()},
    };
    for (const TRow& row : rows) {
        // The panel starts empty in each row, so the comparison below sees the rows of one
        // exception only.
        window->Messages()->Clear();
        control->Raise = row.Raise;
        EXPECT_FALSE(row.Deliver()) << row.Case;
        const QStringList panel = ShellTests::MessageRows(window->Messages());
        if (row.Row.isEmpty()) {
            EXPECT_TRUE(panel.isEmpty()) << row.Case;
            // The abort's own text must not reach the log either; no other row throws that word,
            // so searching the whole log is enough.
            EXPECT_FALSE(LogText().contains("aborted")) << row.Case;
            continue;
        }
        EXPECT_EQ(panel, QStringList{row.Row}) << row.Case;
        // The panel has the bare message, while the log puts the place before it, as in "ERROR:
        // Caught an exception in the event Timer to QTimer: slot failed".
        EXPECT_TRUE(LogText().contains(
            QStringLiteral("ERROR: Caught an exception in %1: %2").arg(row.Place, row.Row).toUtf8()))
            << row.Case << "\n"
            << LogText().right(800).toStdString();
    }
    // The next event is answered.
    int answered = 0;
    // After four exceptions the same control and timer still work: one event and one tick make 2.
    control->Raise = [&] { ++answered; };
    EXPECT_TRUE(handler());
    tick();
    EXPECT_EQ(answered, 2);
}

TEST(ShellSplash, TheSplashNamesTheLoginAndSitsOnItsMonitor) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Row {1, 1} needs a second monitor; on a single screen the index below would run past the
    // list.
    ASSERT_GE(screens.size(), 2);
    struct TRow {
        int Monitor;
        int Screen;
    };
    // The setting counts monitors from 0. A number with no monitor behind it, such as 7, falls
    // back to the first.
    for (const TRow row : {TRow{1, 1}, TRow{7, 0}, TRow{0, 0}}) {
        // Set before the splash is constructed, so that it finds the monitor of its row.
        SettingsUI()->SetValue(QStringLiteral("MonitorNum"), int32_t(row.Monitor));
        TSplash splash(true);
        splash.SetServer(QStringLiteral("127.0.0.1"));
        splash.SetUserName(QStringLiteral("clerk"));
        splash.show();
        EXPECT_EQ(splash.lblLoginObject->text(), QStringLiteral("Logging in as clerk@127.0.0.1"));
        EXPECT_EQ(splash.size(), QSize(638, 398));
        const QRect monitor = screens[row.Screen]->geometry();
        // Centred on the monitor and moved by its origin. On one of 1920 by 1080 at 0,0 that is
        // (1920 - 638) / 2 = 641 and (1080 - 398) / 2 = 341; a second monitor to its right adds
        // 1920 to x.
        EXPECT_EQ(splash.pos(), QPoint(monitor.x() + (monitor.width() - 638) / 2,
                                       monitor.y() + (monitor.height() - 398) / 2))
            << row.Monitor;
    }
}

class HandOverTest : public ::testing::Test {};

TEST_F(HandOverTest, FramesReachTheWindowAndAPeerOfAnotherUserIsRefused) {
    QList<std::pair<uint32_t, QString>> received;
    // The callback notes what arrives, in order. It runs while this thread's event loop does, so
    // the list needs no lock.
    TAppInstanceListener listener(0x1234, [&](uint32_t AID, const QString& AText) {
        received.append({AID, AText});
    });
    EXPECT_EQ(Mode(listener.SocketPath()), 0600);
    // The session's number can be read back from the socket's path; that is how a path alone tells
    // which window it belongs to.
    EXPECT_EQ(TAppInstanceListener::SessionOf(listener.SocketPath()), 0x1234u);
    // The sender blocks until the answer: it runs beside the loop that serves the listener.
    const auto send = [&](uint32_t AID, const QString& AText) {
        // -1 until the sender has its answer, then 1 for taken or 0 for refused. Atomic, because
        // the sender's thread writes it while this one polls it.
        std::atomic<int> result{-1};
        std::thread sender(
            [&] { result = TAppInstances::SendString(listener.SocketPath(), AID, AText) ? 1 : 0; });
        // Up to 2000 waits of 5 ms, about ten seconds, in which the loop serves the listener. A
        // plain join here would stop the loop and leave the sender without its answer.
        for (int i = 0; i < 2000 && result < 0; ++i)
            QTest::qWait(5);
        // Joined before the return, because the thread uses the locals of this call by reference.
        sender.join();
        return result == 1;
    };
    // An empty text is a message too: it arrives with its number and is answered like the other.
    // The second one carries a letter outside ASCII, which must come through unchanged.
    EXPECT_TRUE(send(SMessageText, QString()));
    EXPECT_TRUE(send(SMessageIDEStart, QStringLiteral("IDE.START \u00e9")));
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[0], std::make_pair(SMessageText, QString()));
    EXPECT_EQ(received[1], std::make_pair(SMessageIDEStart, QStringLiteral("IDE.START \u00e9")));

    // A child that drops to another user gets no answer, and nothing reaches the window.
    const QByteArray path = QFile::encodeName(listener.SocketPath());
    // The checks above have already run for any user; only the part with a second user is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
    // The folder and the socket are this user's alone: the other user is let in only to show
    // that the peer check refuses it.
    for (const QString& folder :
         {TestHome().Dir.path(), TestHome().Path(QStringLiteral("runtime")), TAppInstances::Folder()})
        chmod(QFile::encodeName(folder).constData(), 0711);
    chmod(path.constData(), 0666);
    const pid_t child = fork();
    if (child == 0) {
        // Plain system calls only, after a fork: one frame of 1809 with "x", then the answer.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address was zeroed, so the path is terminated although its end mark is not copied.
        // The listener is bound to this same path, so it fits.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
        const unsigned char frame[] = {0x11, 0x07, 0, 0, 2, 0, 0, 0, 'x', 0};
        // A write that fails means the listener has already closed the connection, which counts as
        // refused.
        if (write(fd, frame, sizeof frame) != ssize_t(sizeof frame)) _exit(0);
        pollfd entry{fd, POLLIN, 0};
        char answer[8];
        // Only a full answer of 8 bytes gives 1. A closed connection also wakes poll, but read
        // then returns 0; silence ends after five seconds. Both give 0, the result the test wants.
        _exit(poll(&entry, 1, 5000) > 0 && read(fd, answer, sizeof answer) == 8 ? 1 : 0);
    }
    int status = -1;
    // Polled without blocking, because the listener lives in this process: the event loop must run
    // for it to see the child's connection at all.
    while (waitpid(child, &status, WNOHANG) == 0)
        QTest::qWait(10);
    // 0 is a refusal. 1 tells that the peer was answered, 3 and 4 that the child could not change
    // its user or connect, so the peer check was not put to the test.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Still the two messages of this user's own sender.
    EXPECT_EQ(received.size(), 2);
}

// CheckInstance answers true when this process may go on by itself, and false when a running IDE
// is there to take over; the list then holds where to reach it.
TEST_F(HandOverTest, OnlyAnotherIdeProcessOfTheProgramCountsForTheHandOver) {
    const QString program = Environment().fApplicationFileName;
    // A process of the same program that is not this one: a child that waits.
    const pid_t other = fork();
    // The child must not return into the test program, or the remaining tests would run twice. It
    // waits until it is killed.
    if (other == 0) {
        pause();
        _exit(0);
    }
    // The first entry has the same process and program as the one registered below; the
    // differences are the socket and the flag for an IDE, here false.
    TAppInstances::Register({QStringLiteral("/nowhere/plain"), other, program, false, true});
    QList<TAppInstance> windows;
    EXPECT_TRUE(TAppInstances::CheckInstance(program, windows)) << "a session without ide does not count";
    // Takes this process's own entry out of the registry before the next check.
    TAppInstances::Unregister(getpid(), QString());
    TAppInstances::Register({QStringLiteral("/nowhere/ide"), other, program, true, true});
    EXPECT_FALSE(TAppInstances::CheckInstance(program, windows));
    // One window although two entries name the child: the plain one is left out here as well.
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows[0].Socket, QStringLiteral("/nowhere/ide"));
    kill(other, SIGKILL);
    // Collected before the next check, because an ended child keeps its process id as a zombie
    // until its parent has waited for it.
    waitpid(other, nullptr, 0);
    EXPECT_TRUE(TAppInstances::CheckInstance(program, windows)) << "an ended process is dropped";
    EXPECT_EQ(Mode(TAppInstances::RegistryFile()), 0600);
    EXPECT_EQ(Mode(TAppInstances::Folder()), 0700);
}

} // namespace

namespace {

// The main window as the gallery shows it, in both styles.
TEST(ShellGallery, TheMainWindow) {
    for (const bool dark : {false, true}) {
        // The style is chosen before the window is made, so its parts are built in it. Window and
        // manager are locals of the loop and go in reverse order, the window first.
        UseGalleryStyle(dark);
        TApplicationUIManager manager(nullptr, {});
        TYRMainWindow window;
        window.resize(800, 500);
        window.MainToolBar()->SetInfoText(QStringLiteral("double click to refresh toolbar   "));
        window.MainToolBar()->SetShowCloseButton(true);
        window.show();
        // Lets the pending layout and paint events run before the picture is taken.
        QTest::qWait(20);
        SaveGallery(QStringLiteral("main-window"), dark, window);
    }
    // The style holds for the whole program, so the light one is put back for the tests that
    // follow.
    UseGalleryStyle(false);
}

} // namespace

namespace {

using namespace UITests;

// Ends with a separator: the tests append a module's relative path directly, and the editor's test
// cuts the last character off.
QString CacheRoot() {
    return Environment().fCacheRootDir;
}

TStackFrameInfo Frame(const char16_t* AUrl, const char16_t* ALine, int32_t ARow, int32_t AColumn) {
    TStackFrameInfo frame;
    frame._source_url = AUrl;
    frame._source_line = ALine;
    frame._line = ARow;
    frame._column = AColumn;
    return frame;
}

// The direct children only. A message's children are made when its row is expanded, so the row has
// to be expanded first.
QStringList Captions(QTreeWidgetItem* ANode) {
    QStringList captions;
    for (int i = 0; i < ANode->childCount(); ++i)
        captions << ANode->child(i)->text(0);
    return captions;
}

TEST(ShellMessages, RowsShowTheModuleRelativeToTheCacheRootAndExpandIntoTheirLines) {
    TMessagesView view;
    const QString module = CacheRoot() + QStringLiteral("Orders/index.mjs");
    // The line break in the text becomes a space in the row, which must stay on one line, and
    // divides the text again once the row is expanded.
    view.AddWarning(QStringLiteral("first\r\nsecond"), module, QStringLiteral("let x = 1;"), 12, 5);
    // The module given as a file URL must read the same in the row as the plain path above.
    view.AddError(QStringLiteral("text"), QUrl::fromLocalFile(module).toString(), QString(), 12, 5);
    view.AddInfo(QStringLiteral("plain"));
    // Kept in a local, because the frames are made from pointers into it, which must stay valid
    // until AddError has returned.
    const std::u16string url = (CacheRoot() + QStringLiteral("Lib/a.mjs")).toStdU16String();
    const TStackFrameInfo frames[] = {Frame(url.c_str(), u"f()", 3, 1), Frame(url.c_str(), u"g()", 7, 2)};
    view.AddError(QStringLiteral("thrown"), module, QString(), 1, 1, TVariant(), frames, 2);
    QTreeWidget* tree = view.Tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Orders/index.mjs(12:5): first second"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("Orders/index.mjs(12:5): text"));
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("plain"));
    EXPECT_EQ(tree->topLevelItem(2)->childCount(), 0) << "nothing to expand";

    tree->topLevelItem(0)->setExpanded(true);
    EXPECT_EQ(Captions(tree->topLevelItem(0)),
              QStringList({QStringLiteral("Message: first"),
                           QStringLiteral("Call-stack: Orders/index.mjs(12:5): let x = 1;")}));
    // The later lines of a text hang below its first line, indented by nine spaces, the length of
    // "Message: ".
    EXPECT_EQ(Captions(tree->topLevelItem(0)->child(0)), QStringList{QStringLiteral("         second")});
    tree->topLevelItem(3)->setExpanded(true);
    // Given frames, the expanded row lists those instead of the module's own place 1:1. There is
    // no "Message" row, since a text of one line is already whole in the row itself.
    EXPECT_EQ(Captions(tree->topLevelItem(3)),
              QStringList({QStringLiteral("Call-stack: Lib/a.mjs(3:1): f()"),
                           QStringLiteral("Call-stack: Lib/a.mjs(7:2): g()")}));
    // Expanding fills a row once; collapsing keeps its rows.
    tree->topLevelItem(3)->setExpanded(false);
    tree->topLevelItem(3)->setExpanded(true);
    // Filled a second time, the row would have four children.
    EXPECT_EQ(tree->topLevelItem(3)->childCount(), 2);
}

TEST(ShellMessages, TheNewestFollowsUnlessAnOlderIsSelectedAndSixHundredTrimToFiveHundred) {
    TMessagesView view;
    view.show();
    QTreeWidget* tree = view.Tree();
    // Adds the numbers from AFrom to ATo, both included, so a row's text tells when it was added.
    const auto add = [&](int AFrom, int ATo) {
        for (int i = AFrom; i <= ATo; ++i)
            view.AddInfo(QString::number(i));
    };
    const auto selected = [&] {
        QStringList texts;
        for (QTreeWidgetItem* item : tree->selectedItems())
            texts << item->text(0);
        return texts;
    };
    add(1, 1);
    EXPECT_TRUE(selected().isEmpty()) << "not before 250 ms";
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == QStringList{QStringLiteral("1")}; }, 2000));
    // A burst is followed once the timer runs; then the 20th is selected at once.
    add(2, 19);
    // Checked before the event loop runs again: eighteen rows have been added and the selection
    // has not moved yet.
    EXPECT_EQ(selected(), QStringList{QStringLiteral("1")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == QStringList{QStringLiteral("19")}; }, 2000));
    add(20, 20);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("20")});
    add(21, 21);
    EXPECT_TRUE(QTest::qWaitFor([&] { return selected() == QStringList{QStringLiteral("21")}; }, 2000));
    // An older row selected by the user stays selected.
    tree->clearSelection();
    // Rows count from 0, so index 4 is the message "5".
    tree->topLevelItem(4)->setSelected(true);
    add(22, 40);
    // Longer than the 250 ms of the timer, so a selection that was going to move has moved by now.
    QTest::qWait(400);
    EXPECT_EQ(selected(), QStringList{QStringLiteral("5")});

    add(41, 601);
    // Row 601 goes over the limit and the oldest 101 leave together: 102 to 601 remain, which are
    // 500. The view's own count must agree with the tree's.
    EXPECT_EQ(tree->topLevelItemCount(), 500);
    EXPECT_EQ(view.Count(), 500);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("102"));
    EXPECT_EQ(tree->topLevelItem(499)->text(0), QStringLiteral("601"));

    // Clearing while a row waits selects nothing afterwards.
    view.Clear();
    view.AddInfo(QStringLiteral("late"));
    // "late" still waits for the timer here. Clearing must forget it along with the rows, or the
    // timer would later select an item that no longer exists; NodeToSelect below shows that
    // nothing waits.
    view.Clear();
    QTest::qWait(400);
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(view.NodeToSelect(), nullptr);
}

TEST(ShellMessages, CopyTakesTheMessagesTextsAndADoubleClickOpensTheSourceInTheEditor) {
    // A fake editor on PATH that records its arguments.
    const QString bin = TestHome().Path(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString record = TestHome().Path(QStringLiteral("code.argv"));
    QFile script(bin + QStringLiteral("/code"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes its arguments one to a line, so an argument split or joined on the way
    // shows in the number of lines.
    script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n")
                     .arg(record)
                     .toUtf8());
    script.close();
    // Without the right to execute, the search along PATH would pass over the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Put in front, so that this script is found before an editor installed on the machine.
    qputenv("PATH", QFile::encodeName(bin) + ':' + qgetenv("PATH"));

    TMessagesView view;
    view.show();
    const QString module = CacheRoot() + QStringLiteral("Orders/index.mjs");
    QDir().mkpath(QFileInfo(module).path());
    // An empty file at the module's path, so the place to be opened exists.
    QFile(module).open(QIODevice::WriteOnly);
    view.AddError(QStringLiteral("one"), module, QString(), 12, 5);
    view.AddInfo(QStringLiteral("two\r\nlines"));
    view.AddError(QStringLiteral("nowhere"));
    QTreeWidget* tree = view.Tree();
    tree->clearSelection();
    tree->topLevelItem(0)->setSelected(true);
    tree->topLevelItem(1)->setSelected(true);
    view.Tree_OnContext_CopyClick();
    // Whole messages are copied as their texts, without the module's place. "\r\n" stands between
    // two messages, while a break within one becomes "\n", so the two can be told apart.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("one\r\ntwo\nlines"));
    tree->topLevelItem(1)->setExpanded(true);
    tree->clearSelection();
    tree->topLevelItem(1)->child(0)->setSelected(true);
    // Ctrl+C takes the same way as the menu's command. A selected detail row is copied as its
    // caption, with a tab in front for its level.
    QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\tMessage: two"));

    // No handler and no module: nothing happens.
    tree->clearSelection();
    tree->setCurrentItem(tree->topLevelItem(2));
    view.Tree_DoubleClick();
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    // Time for an editor started by mistake to leave its record; without the wait the check would
    // pass too early.
    QTest::qWait(300);
    EXPECT_FALSE(QFile::exists(record));
    // With a module: the editor gets the cache root, "-g" and the place, as three arguments.
    tree->setCurrentItem(tree->topLevelItem(0));
    const QRect row = tree->visualItemRect(tree->topLevelItem(0));
    // A real double click, sent to the viewport because the row's rectangle is in the viewport's
    // coordinates.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    // The size is tested and not just the file's presence, since the shell creates the record
    // empty before it prints the first argument.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 5000));
    QString root = CacheRoot();
    // The editor is given the folder without the separator at its end.
    root.chop(1);
    EXPECT_EQ(QString::fromUtf8(TestFiles::ReadFile(record)).split(u'\n', Qt::SkipEmptyParts),
              QStringList({root, QStringLiteral("-g"), module + QStringLiteral(":12:5")}));
}

class SessionEventsTest : public MainWindowTest {};

TEST_F(SessionEventsTest, TheOperationsDriveTheWindowsParts) {
    Manager();
    TMainWindow* window = Window();
    window->show();
    TStatusBarEx* status = window->StatusBarEx();
    // Call performs the operation and Effect looks at the window afterwards. Where the operation
    // is itself a question, Call is empty and Effect asks it.
    struct TRow {
        const char* Operation;
        std::function<void()> Call;
        std::function<bool()> Effect;
    };
    // The rows share one window and build on each other: an unlock undoes the lock before it, and
    // "OnStatusShow again" needs the bar hidden by its predecessor. They cannot be reordered
    // freely.
    const TRow rows[] = {
        {"MainWindowHWND", [] {}, [&] { return window->MainWindowHWND() != 0; }},
        {"OnUILock", [&] { window->OnUILock(); },
         [&] {
             // The general lock reaches three parts: the window, its messages and its navigation.
             // The narrower operations further down lock the navigation or the window alone.
             return window->UILocked() && window->Messages()->UILocked() &&
                    window->NavigationView()->UILocked();
         }},
        {"OnUIUnlock", [&] { window->OnUIUnlock(); },
         [&] {
             return !window->UILocked() && !window->Messages()->UILocked() &&
                    !window->NavigationView()->UILocked();
         }},
        {"OnNavigationViewLock", [&] { window->OnNavigationViewLock(); },
         [&] { return window->NavigationView()->UILocked() && !window->UILocked(); }},
        {"OnNavigationViewUnlock", [&] { window->OnNavigationViewUnlock(); },
         [&] { return !window->NavigationView()->UILocked(); }},
        {"OnMainViewLock", [&] { window->OnMainViewLock(); },
         [&] { return window->UILocked() && !window->Messages()->UILocked(); }},
        {"OnMainViewUnlock", [&] { window->OnMainViewUnlock(); }, [&] { return !window->UILocked(); }},
        {"OnNavigationShow", [&] { window->OnNavigationShow(false); },
         [&] { return !window->NavigationView()->isVisible(); }},
        {"OnToolbarShow", [&] { window->OnToolbarShow(false); },
         [&] { return !window->MainToolBar()->isVisible(); }},
        {"OnMainMenuShow", [&] { window->OnMainMenuShow(false); },
         [&] { return !window->MainMenu()->isVisible(); }},
        {"OnMessagesShow", [&] { window->OnMessagesShow(true); },
         [&] { return window->Messages()->isVisible(); }},
        {"OnStatusShow", [&] { window->OnStatusShow(false, QStringLiteral("x")); },
         [&] { return status->Panel(1)->text() == QStringLiteral("x") && !status->isVisible(); }},
        {"OnStatusShow again", [&] { window->OnStatusShow(true, QString()); },
         [&] { return status->Panel(1)->text().isEmpty() && status->isVisible(); }},
        {"OnEnumSessions", [] {}, [&] { return window->OnEnumSessions().empty(); }},
    };
    for (const TRow& row : rows) {
        row.Call();
        EXPECT_TRUE(row.Effect()) << row.Operation;
    }
    // Every row of the engine's report kinds 0 to 2; other kinds none.
    window->OnMessagesShow(false);
    // Four reports, of which kind 3 leaves no row, so the panel ends with three. It was hidden
    // just before, so its being visible afterwards comes from the messages.
    for (const int32_t kind : {0, 1, 2, 3}) {
        TErrorData data;
        data._kind = kind;
        data._error = u"reported";
        window->OnClient_ErrorHandler(&data);
    }
    EXPECT_EQ(window->Messages()->Count(), 3);
    EXPECT_TRUE(window->Messages()->isVisible()) << "a message shows the panel";
}

TEST_F(SessionEventsTest, SessionsAreTheOtherVisibleMainWindowsOfThisUsersProcesses) {
    Manager();
    TMainWindow* first = Window();
    TMainWindow* second = Window();
    TMainWindow* hidden = Window();
    first->show();
    second->show();
    // A minimised window still counts as visible to Qt, unlike the third one, which is hidden.
    second->showMinimized();
    hidden->show();
    hidden->hide();
    // A main window of another process: a child of this program that waits.
    const pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    const uint64_t otherSession = 0x0123456789abcdefULL;
    // The other window is known only by its entry in the registry: its number is carried in the
    // name of its socket.
    TAppInstances::Register({TAppInstanceListener::SocketOf(otherSession), other,
                             Environment().fApplicationFileName, false, true});
    std::vector<uint64_t> sessions = first->OnEnumSessions();
    // Both lists are sorted because the order of the sessions is no part of what is checked.
    std::sort(sessions.begin(), sessions.end());
    std::vector<uint64_t> expected{second->MainWindowHWND(), otherSession};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sessions, expected) << "minimised counts, hidden does not, itself neither";
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
    // With its process ended and collected, the entry no longer gives a session.
    EXPECT_EQ(first->OnEnumSessions(), std::vector<uint64_t>{second->MainWindowHWND()});
}

TEST_F(SessionEventsTest, TheHandOversLastFrameBringsTheWindowToTheFront) {
    Manager();
    TMainWindow* first = Window();
    TMainWindow* second = Window();
    first->show();
    second->show();
    second->activateWindow();
    // The second window must really be active first, or the first becoming active at the end would
    // prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(second));
    first->showMinimized();
    std::atomic<int> result{-1};
    // The sender waits for an answer that the first window's listener gives in this thread, so it
    // needs a thread of its own while the loop below runs.
    std::thread sender([&] {
        result = TAppInstances::SendString(TAppInstanceListener::SocketOf(first->MainWindowHWND()),
                                           SMessageSwitchTo, QString())
                     ? 1
                     : 0;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, 6000));
    sender.join();
    EXPECT_EQ(result, 1);
    // Restored by the time the sender has its answer. Becoming active depends on the window system
    // and is waited for separately.
    EXPECT_FALSE(first->isMinimized());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == first; }, 2000));
}

TEST(ShellInitialisation, TheColoursScriptListsTheStyleColoursOnlyInDeveloperMode) {
    UseGalleryStyle(false);
    // With no colours the count at the end would hold for an empty list as well.
    ASSERT_FALSE(TStyleColors::Colors.isEmpty());
    EXPECT_EQ(TMainWindow::ColorsScript(false), QStringLiteral("var __colors = []"));
    const QString developer = TMainWindow::ColorsScript(true);
    EXPECT_TRUE(developer.startsWith(
        QStringLiteral("var __colors = [new DesignPropertyValue( \"AliceBlue\", \"AliceBlue\" ),")));
    EXPECT_TRUE(developer.endsWith(QStringLiteral("),new DesignPropertyValue()]")));
    // One entry for each colour and the empty one that closes the list: three colours would give
    // 4.
    EXPECT_EQ(developer.count(QStringLiteral("new DesignPropertyValue(")), TStyleColors::Colors.size() + 1);
}

// The splash stays on its monitor's top left corner when the monitor is smaller than the splash:
// this program again, on a screen of 600 × 300.
TEST(ShellSplash, OnASmallerMonitorTheSplashIsClampedAtZero) {
    // The test has two roles. Started normally it runs the program again with this variable set;
    // with the variable it checks the splash and returns. Without the return the child would start
    // a child of its own, and so on.
    if (qEnvironmentVariableIsSet("QUORVANE_SMALL_SCREEN")) {
        // Confirms that the configured screen is in use; on a larger one the splash would simply
        // be centred.
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 600, 300));
        TSplash splash(true);
        splash.show();
        // Centring alone would give (600 - 638) / 2 = -19 and (300 - 398) / 2 = -49, both off the
        // screen; each is raised to 0.
        EXPECT_EQ(splash.pos(), QPoint(0, 0));
        return;
    }
    const QString config = TestHome().Path(QStringLiteral("small-screen.json"));
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"synchronousWindowSystemEvents": true, "windowFrameMargins": false, "screens": [
        {"name": "small", "x": 0, "y": 0, "width": 600, "height": 300, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    // Closed before the child starts, so the whole configuration is on the disk when the child
    // reads it.
    file.close();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUORVANE_SMALL_SCREEN"), QStringLiteral("1"));
    // The offscreen platform takes its screens from the file. The platform is fixed when a program
    // starts, which is why the check needs a process of its own.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The running program's own file, with the link resolved, and a filter that leaves this one
    // test.
    child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                {QStringLiteral("--gtest_filter=ShellSplash.OnASmallerMonitorTheSplashIsClampedAtZero")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone is not enough, since a run whose filter matches no test can also end
    // with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

} // namespace
