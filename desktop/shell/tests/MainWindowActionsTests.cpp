// The main window's app commands, its own menu commands, its close and the editor project folder,
// without a server: commands of the test's own over the command interface, programs recorded by
// the launcher's hook, the project files against golden copies.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/Calvenor.AppInstances.h"
#include "desktop/shell/Calvenor.Application.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.MainWindow.h"
#include "desktop/shell/Calvenor.MarkdownView.h"
#include "desktop/shell/tests/ShellTestSupport.h"

#include "desktop/ui/framework/UI.ComunicationMonitorDlg.h"
#include "desktop/ui/framework/UI.Launcher.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.Commands.h"

#include "Common/tests/TestFiles.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>

#include <unistd.h>

namespace {

using namespace UITests;

// A command as the bars read it; a failing part raises.
class TTestCommand : public TInterfacedObject, public virtual ICommand {
public:
    // The strings are taken by value and moved into the fields. An empty shortcut gives the
    // command no key, and an empty icon name leaves its button hidden until the first refresh.
    TTestCommand(QString AGroup, QString ALabel, QString AShortcut = {}, QString AIconName = {})
        : fGroup(std::move(AGroup)), fLabel(std::move(ALabel)), fShortcut(std::move(AShortcut)),
          fIconName(std::move(AIconName)) {}
    QString Group() override { return fGroup; }
    QString Label() override { return fLabel; }
    QString Shortcut() override { return fShortcut; }
    // No icon object is offered, so a button can go by the icon name alone.
    TRef<IIcon> Icon() override { return nullptr; }
    QString IconName() override { return fIconName; }
    // The failure flag is tested before the state, and both are read at each call. A test can
    // therefore let the bars build cleanly and make the next refresh fail, or fail the build
    // itself.
    bool IsVisible() override {
        if (FailVisible) throw Exception(QStringLiteral("visible failed"));
        return Visible;
    }
    bool IsEnabled() override {
        if (FailEnabled) throw Exception(QStringLiteral("enabled failed"));
        return Enabled;
    }
    bool IsChecked() override { return Checked; }
    // An empty list makes a plain command. With entries, the button gets a drop-down and the menu
    // item gets a submenu.
    TCommandArray Commands() override { return Sub; }
    // The run is counted before the callback, which may be empty and is tested first. The error
    // callback stays unused because a test command's run does not fail.
    void Execute(TSuccessCallback<> AOnSuccess, TErrorCallback) override {
        ++Executed;
        if (AOnSuccess) AOnSuccess();
    }

    // The states are public and plain: changing one notifies nobody. The bars show the new value
    // after the next AppToolbarUpdate, while a shortcut asks the command at the moment of the key.
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    bool FailVisible = false;
    bool FailEnabled = false;
    // A count rather than a flag, so that a key which ran the command twice is told from one that
    // ran it once.
    int Executed = 0;
    TCommandArray Sub;

private:
    QString fGroup, fLabel, fShortcut, fIconName;
};

// Makes a command whose button shows at once, since the default icon name is not empty; pass "" as
// the last argument for a button without an icon. The caller keeps the reference so it can change
// the states after the window has taken the command.
TRef<TTestCommand> Command(const char* AGroup, const char* ALabel, const char* AShortcut = "",
                           const char* AIconName = "icon") {
    return MakeRef<TTestCommand>(QString::fromUtf8(AGroup), QString::fromUtf8(ALabel), QString::fromUtf8(AShortcut),
                                 QString::fromUtf8(AIconName));
}

// What the launcher's hook saw.
struct TStarted {
    QString Program;
    QStringList Arguments;
    // Kept apart from Arguments so that a test can check both sides: the arguments name just the
    // descriptor, and the token itself is here.
    QByteArray Secret;
};

// Shows a main window over a manager with a made-up login and records each program start instead
// of running it. The hook goes in before the window exists and comes out after it is gone, so a
// start during a test or during the close ends up in fStarted.
class MainWindowActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The call hands back the handler it replaces, which TearDown puts back. The lambda holds
        // the fixture's address, so it must not stay installed beyond the test.
        fPrevious = UILauncher::SetProgramHandler(
            [this](const QString& AProgram, const QStringList& AArguments, const QByteArray& ASecret) {
                fStarted.push_back({AProgram, AArguments, ASecret});
                // True tells the launcher that the program started, so callers do not take their
                // fallback, such as the guide's own window.
                return true;
            });
        // No arguments are given, so the login is filled in by hand below. Server and port come
        // back as "srv:8090" in the start arguments, user and password inside the token.
        fManager = std::make_unique<TApplicationUIManager>(nullptr, QStringList());
        fManager->_Server = QStringLiteral("srv");
        fManager->_Port = 8090;
        fManager->_User = QStringLiteral("clerk");
        fManager->_Password = QStringLiteral("Pw-1");
        // The path need not exist, because the hook takes the start before anything is run.
        fManager->SetProgram(QStringLiteral("/opt/quorvane/quorvane.calvenor"));
        fWindow = new TYRMainWindow();
        fWindow->show();
    }
    void TearDown() override {
        // Several tests close the window, which deletes it and clears the QPointer; deleting null
        // then does nothing. The window goes before the manager, since its actions use the
        // manager's login.
        delete fWindow.data();
        fManager.reset();
        // Last, because closing the window can itself start a program, as a theme change does.
        UILauncher::SetProgramHandler(std::move(fPrevious));
    }
    // Reads the window's message list, so the window must still exist: call this before a test
    // closes it.
    QStringList Rows() const { return ShellTests::MessageRows(fWindow->Messages()); }
    // The top-level menu of that caption (without "&"), none when missing.
    QMenu* Menu(const QString& ACaption) const {
        // The "&" that marks a menu's access key is removed before comparing, so "&Help" would be
        // found as "Help". The first match wins.
        for (QAction* action : fWindow->MainMenu()->actions())
            if (QString(action->text()).remove(u'&') == ACaption) return action->menu();
        return nullptr;
    }
    // A null menu gives an empty list, so a missing menu shows as a failed comparison and not as a
    // crash. The texts are left as they are, with "&" and trailing spaces.
    static QStringList Items(const QMenu* AMenu) {
        QStringList items;
        if (AMenu)
            for (const QAction* item : AMenu->actions())
                items << item->text();
        return items;
    }
    // Captions come in the order of the menu bar, so comparing the whole list also checks where
    // the command menus were inserted.
    QStringList MenuCaptions() const {
        QStringList captions;
        for (const QAction* action : fWindow->MainMenu()->actions())
            captions << QString(action->text()).remove(u'&');
        return captions;
    }

    UILauncher::TProgramHandler fPrevious;
    std::vector<TStarted> fStarted;
    std::unique_ptr<TApplicationUIManager> fManager;
    // Becomes null by itself when the window is deleted, which is how the tests wait for a close
    // to finish.
    QPointer<TMainWindow> fWindow;
};

// Two commands claim Ctrl+S. The clash costs the later one its key but not its button or its menu
// item.
TEST_F(MainWindowActionsTest, ASecondShortcutIsRefusedWithAWarningAndTheFirstRunsOnItsKey) {
    const TRef<TTestCommand> store = Command("", "&Store", "Ctrl+S");
    const TRef<TTestCommand> save = Command("", "Save", "Ctrl+S");
    // The last argument, false, marks these as commands that the next AppToolbarInitCommands
    // replaces. With true, as in the rebuild test, they are kept.
    fWindow->AppToolbarInitCommands({store, save}, nullptr, false);
    EXPECT_TRUE(Rows().contains(QStringLiteral("Toolbar command `Save`: shortcut Ctrl+S is already used!")))
        << Rows().join(u'\n').toStdString();
    // Both show: two buttons, two items in the default menu.
    ASSERT_EQ(fWindow->ToolbarButtons().size(), 2);
    // The tool tip drops the "&" and adds the key: "&Store" with "Ctrl+S" gives "Store (Ctrl+S)".
    EXPECT_EQ(fWindow->ToolbarButtons()[0]->toolTip(), QStringLiteral("Store (Ctrl+S)"));
    EXPECT_TRUE(fWindow->ToolbarButtonAction(1)->isVisible());
    EXPECT_EQ(Items(Menu(QStringLiteral("Commands"))),
              QStringList({QStringLiteral("&Store   "), QStringLiteral("Save   ")}));
    // The key reaches the first command only, and counts as handled.
    QWidget* focus = fWindow->MessagesView();
    // The key is sent to a child widget holding the focus and not to the window, so the test also
    // shows that the window sees keys typed inside its views.
    fWindow->activateWindow();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(store->Executed, 1);
    EXPECT_EQ(save->Executed, 0);
    // A disabled command's key is not handled.
    store->Enabled = false;
    // No refresh runs between the change and the key, so the answer must come from the command's
    // present state and not from what the bars last showed.
    EXPECT_FALSE(fWindow->FormShortCut(QKeySequence(QStringLiteral("Ctrl+S"))));
    EXPECT_EQ(store->Executed, 1);
}

// A command whose key names Enter runs on either Enter key with its modifiers, the main keyboard's
// (Return) and the keypad's; Enter alone or with other modifiers runs nothing.
TEST_F(MainWindowActionsTest, EnterInAShortcutIsEitherEnterKey) {
    // The two spellings are mixed on purpose: one shortcut says Enter and the other Return, and
    // each is tried with both key codes below.
    const TRef<TTestCommand> properties = Command("", "Properties", "Alt+Enter");
    const TRef<TTestCommand> close = Command("", "Save and Close", "Ctrl+Return");
    fWindow->AppToolbarInitCommands({properties, close}, nullptr, false);
    QWidget* focus = fWindow->MessagesView();
    fWindow->activateWindow();
    focus->setFocus();
    QTest::keyClick(focus, Qt::Key_Return, Qt::AltModifier);
    // The keypad's key arrives with an additional keypad modifier. It must not count as a modifier
    // of the shortcut, or Alt+Enter would not match here.
    QTest::keyClick(focus, Qt::Key_Enter, Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(properties->Executed, 2);
    QTest::keyClick(focus, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(close->Executed, 2);
    // Neither command has a bare Enter or Shift+Enter, so both calls answer false and leave the
    // key to others. The sum below stays at 2 + 2 = 4.
    EXPECT_FALSE(fWindow->FormShortCut(QKeySequence(Qt::Key_Return)));
    EXPECT_FALSE(fWindow->FormShortCut(QKeySequence(Qt::SHIFT | Qt::Key_Enter)));
    EXPECT_EQ(properties->Executed + close->Executed, 4);
}

// Follows three commands from the build through a refresh to a click: one naming its group, one
// without group and icon, and one with no text at all.
TEST_F(MainWindowActionsTest, AGroupHoldsForTheCommandsAfterItAndAButtonWithoutIconShowsOnRefresh) {
    const TRef<TTestCommand> tools = Command("Tools", "Check");
    const TRef<TTestCommand> plain = Command("", "Plain", "", "");
    // Neither group nor label: this makes a separator, shown as the item "-" in the menu and as a
    // button 8 wide in the tool bar.
    const TRef<TTestCommand> separator = Command("", "");
    fWindow->AppToolbarInitCommands({tools, plain, separator}, nullptr, false);
    // The second and third command name no group and still land in "Tools", since the last group
    // named stays in force within the list.
    EXPECT_EQ(Items(Menu(QStringLiteral("Tools"))),
              QStringList({QStringLiteral("Check   "), QStringLiteral("Plain   "), QStringLiteral("-")}));
    EXPECT_EQ(Menu(QStringLiteral("Commands")), nullptr) << "no command before the group";
    // The command menus stand between the window's first menu and "Development".
    EXPECT_EQ(MenuCaptions(), QStringList({QStringLiteral("Quorvane"), QStringLiteral("Tools"),
                                           QStringLiteral("Development"), QStringLiteral("Help")}));
    // Without an icon name the button is hidden at first, its item shown.
    EXPECT_TRUE(fWindow->ToolbarButtonAction(0)->isVisible());
    // Just the button waits for the refresh; the menu item needs no icon and shows from the build
    // on.
    EXPECT_FALSE(fWindow->ToolbarButtonAction(1)->isVisible());
    EXPECT_TRUE(Menu(QStringLiteral("Tools"))->actions()[1]->isVisible());
    EXPECT_EQ(fWindow->ToolbarButtons()[2]->width(), 8) << "a separator";
    // A refresh follows the commands' states alone.
    tools->Visible = false;
    plain->Checked = true;
    // Reads the states of the commands again. Button 0 goes because Visible is now false; button 1
    // appears because its command says it is visible, whether or not it has an icon.
    fWindow->AppToolbarUpdate();
    EXPECT_FALSE(fWindow->ToolbarButtonAction(0)->isVisible());
    EXPECT_TRUE(fWindow->ToolbarButtonAction(1)->isVisible());
    EXPECT_TRUE(fWindow->ToolbarButtons()[1]->isChecked());
    EXPECT_FALSE(Menu(QStringLiteral("Tools"))->actions()[0]->isVisible());
    EXPECT_TRUE(Menu(QStringLiteral("Tools"))->actions()[1]->isChecked());
    // A click runs the command and queues a refresh in 100 ms.
    QTest::mouseClick(fWindow->ToolbarButtons()[1], Qt::LeftButton);
    EXPECT_EQ(plain->Executed, 1);
    EXPECT_TRUE(fWindow->ToolbarTimerUpdate->isActive());
    EXPECT_EQ(fWindow->ToolbarTimerUpdate->interval(), 100);
    // The shortened wait serves one refresh. When it has run, the timer stands still with its
    // usual 200 ms, so a click does not speed up later idle refreshes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fWindow->ToolbarTimerUpdate->isActive(); }, 2000));
    EXPECT_EQ(fWindow->ToolbarTimerUpdate->interval(), 200) << "the interval comes back";
}

// Builds the bars three times: once with commands to keep, then twice with commands that are
// replaced. The last build must leave the kept ones and its own, and nothing of the second.
TEST_F(MainWindowActionsTest, ARebuildKeepsTheFixedCommandsAndRemovesEveryOtherCommandMenu) {
    const TRef<TTestCommand> fixed = Command("Start", "Home", "F5");
    const TRef<TTestCommand> sub = Command("", "Away", "F7");
    fixed->Sub = {sub};
    // True makes "Home" and its sub-command survive later builds; only AppToolbarUnInit(true)
    // takes them away.
    fWindow->AppToolbarInitCommands({fixed}, nullptr, true);
    // Sub-commands: the button drops down their items, the menu item opens a menu of them.
    ASSERT_NE(fWindow->ToolbarButtons()[0]->menu(), nullptr);
    // The same sub-command is listed twice, in the button's drop-down as "Away" and in the menu as
    // "Away" followed by three spaces.
    EXPECT_EQ(Items(fWindow->ToolbarButtons()[0]->menu()), QStringList({QStringLiteral("Away")}));
    EXPECT_EQ(Items(Menu(QStringLiteral("Start"))->actions()[0]->menu()), QStringList({QStringLiteral("Away   ")}));
    fWindow->AppToolbarInitCommands({Command("Orders", "New Order", "F6")}, nullptr, false);
    EXPECT_EQ(MenuCaptions(), QStringList({QStringLiteral("Quorvane"), QStringLiteral("Start"), QStringLiteral("Orders"),
                                           QStringLiteral("Development"), QStringLiteral("Help")}));
    // "Print" names no group and goes to "Commands", not to "Start" or "Orders": a group does not
    // carry over from the kept commands or from an earlier build.
    fWindow->AppToolbarInitCommands({Command("", "Print")}, nullptr, false);
    // Lets work queued by the rebuild run before the menu bar is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(MenuCaptions(), QStringList({QStringLiteral("Quorvane"), QStringLiteral("Start"), QStringLiteral("Commands"),
                                           QStringLiteral("Development"), QStringLiteral("Help")}));
    ASSERT_EQ(fWindow->ToolbarButtons().size(), 2);
    EXPECT_EQ(fWindow->ToolbarButtons()[0]->text(), QStringLiteral("Home"));
    EXPECT_EQ(fWindow->ToolbarButtons()[1]->text(), QStringLiteral("Print"));
    EXPECT_EQ(Items(Menu(QStringLiteral("Start"))), QStringList({QStringLiteral("Home   ")}));
    // The fixed command's shortcut is registered again; the removed one's is gone.
    EXPECT_TRUE(fWindow->FormShortCut(QKeySequence(Qt::Key_F5)));
    EXPECT_EQ(fixed->Executed, 1);
    // A sub-command's key works without its menu being opened, and it too is registered again
    // after a rebuild.
    EXPECT_TRUE(fWindow->FormShortCut(QKeySequence(Qt::Key_F7)));
    EXPECT_EQ(sub->Executed, 1);
    // False means that no command took the key: the entry for F6 went with "New Order".
    EXPECT_FALSE(fWindow->FormShortCut(QKeySequence(Qt::Key_F6)));
    // Everything goes, the window's own menus stay with their items.
    fWindow->AppToolbarUnInit(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fWindow->ToolbarButtons().isEmpty());
    EXPECT_EQ(MenuCaptions(),
              QStringList({QStringLiteral("Quorvane"), QStringLiteral("Development"), QStringLiteral("Help")}));
    EXPECT_FALSE(Items(Menu(QStringLiteral("Help"))).isEmpty());
}

// A failing command must not stop the others. The first half fails while the bars are built, the
// second half during a refresh of bars that were built without error.
TEST_F(MainWindowActionsTest, FailingCommandsWriteTheirErrorsAndLoseTheirCommand) {
    const TRef<TTestCommand> broken = Command("", "Broken");
    broken->FailEnabled = true;
    // A command that raises, an empty reference and a good one, in that order, so "Good" shows
    // that the build went on after both failures.
    fWindow->AppToolbarInitCommands({broken, TRef<TTestCommand>(), Command("", "Good")}, nullptr, false);
    EXPECT_TRUE(Rows().contains(QStringLiteral("Toolbar command Broken error: enabled failed")));
    // An empty reference has no label, so its message names none, unlike the one for "Broken".
    EXPECT_TRUE(Rows().contains(QStringLiteral("Toolbar command error: no command")));
    EXPECT_TRUE(Items(Menu(QStringLiteral("Commands"))).contains(QStringLiteral("Good   ")));

    const TRef<TTestCommand> flaky = Command("", "Flaky");
    fWindow->AppToolbarInitCommands({flaky}, nullptr, false);
    flaky->FailVisible = true;
    fWindow->AppToolbarUpdate();
    // Button and menu item each ask the command on their own, so one failing command gives two
    // messages.
    EXPECT_TRUE(Rows().contains(QStringLiteral("Toolbar command Flaky error: visible failed")));
    EXPECT_TRUE(Rows().contains(QStringLiteral("Menu command Flaky error: visible failed")));
    // Both lost their command: the next refresh reports nothing more.
    const qsizetype rows = Rows().size();
    fWindow->AppToolbarUpdate();
    EXPECT_EQ(Rows().size(), rows);
    // The button remains in the bar but is detached from its command, which is why the second
    // refresh had nothing to report.
    EXPECT_EQ(TMainWindow::CommandOf(fWindow->ToolbarButtons()[0]), nullptr);
}

// Three ways to start another instance share one login and differ in the arguments added after it.
TEST_F(MainWindowActionsTest, StartIDEAndNewWindowPassTheTokenOnADescriptorOnly) {
    fWindow->Action_Dev_StartIDE->trigger();
    fManager->LaunchIDE(true);
    fWindow->Action_App_NewWindow->trigger();
    ASSERT_EQ(fStarted.size(), 3u);
    // "fd:3" tells the new program on which descriptor to read its token. The token is not in the
    // arguments.
    const QStringList login{QStringLiteral("-host"), QStringLiteral("srv:8090"), QStringLiteral("-logintoken"),
                            QStringLiteral("fd:3")};
    EXPECT_EQ(fStarted[0].Program, QStringLiteral("/opt/quorvane/quorvane.calvenor"));
    EXPECT_EQ(fStarted[0].Arguments, login + QStringList({QStringLiteral("-ide")}));
    EXPECT_EQ(fStarted[1].Arguments, login + QStringList({QStringLiteral("-ide"), QStringLiteral("-startdebugger")}));
    EXPECT_EQ(fStarted[2].Arguments, login);
    for (const TStarted& started : fStarted) {
        QString user;
        QString password;
        EXPECT_TRUE(DecodeLoginToken(QString::fromUtf8(started.Secret), user, password, 2));
        EXPECT_EQ(user, QStringLiteral("clerk"));
        EXPECT_EQ(password, QStringLiteral("Pw-1"));
        // A running program's arguments can be read from outside, for instance under /proc, so the
        // password must not be among them in plain text.
        EXPECT_FALSE(started.Arguments.join(u' ').contains(QStringLiteral("Pw-1")));
    }
}

// The folder of the desktop program of this build (build/<configuration>/server/, beside this test
// program's build/<configuration>/desktop/shell/), above which the repository's docs/ is the guide.
QString BuildProgramFolder() {
    // From ".../build/x/desktop/shell" the path goes up two folders to ".../build/x/server".
    // cleanPath resolves the ".." parts and leaves no slash at the end, so one is added, as
    // fAppDir is expected to end with it.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../server")) + u'/';
}

TEST_F(MainWindowActionsTest, TheDocsOpenOnTheDesktopAndTheMonitorIsMadeOnceAndForgottenWhenClosed) {
    // The guide is looked up from fAppDir, so the field points at the build's program folder while
    // this scope lasts.
    const TValueScope program(Environment().fAppDir, BuildProgramFolder());
    fWindow->Action_Help_Docs->trigger();
    ASSERT_EQ(fStarted.size(), 1u);
    EXPECT_EQ(fStarted[0].Program, QStringLiteral("xdg-open"));
    // The expected folder is made canonical too, because DocumentationFolder answers with a
    // canonical path; a link in the source path would otherwise make the texts differ.
    EXPECT_EQ(fStarted[0].Arguments,
              QStringList({QFileInfo(QStringLiteral(QUORVANE_SOURCE_DIR "/docs")).canonicalFilePath() + QStringLiteral("/DESKTOP.md")}));
    EXPECT_TRUE(fStarted[0].Secret.isEmpty());
    EXPECT_EQ(fWindow->GuideWindow(), nullptr) << "a program took the guide";

    fWindow->Action_Dev_ComMonitor->trigger();
    QPointer<TComunicationMonitorDialog> monitor = fWindow->ComMonitor();
    ASSERT_FALSE(monitor.isNull());
    EXPECT_TRUE(monitor->isVisible());
    fWindow->Action_Dev_ComMonitor->trigger();
    // The second trigger reuses the open monitor and makes no second one.
    EXPECT_EQ(fWindow->ComMonitor(), monitor.data());
    monitor->close();
    // The dialog is deleted some time after close(), so the test waits for the QPointer to clear.
    // The window must then answer null and not a pointer to the deleted dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.isNull(); }, 2000));
    EXPECT_EQ(fWindow->ComMonitor(), nullptr);
}

// Where no program takes the guide the desktop shows it in its Markdown view, with its pictures
// from the guide's folder, says where the file is, and Escape closes it; Documentation again shows
// the same window.
TEST_F(MainWindowActionsTest, TheGuideShowsInTheDesktopWhereNoProgramTakesIt) {
    // Replaces the fixture's hook with one that still records but answers false, as if nothing had
    // started. TearDown restores fPrevious in either case, so the handler returned here is not
    // kept.
    UILauncher::SetProgramHandler([this](const QString& AProgram, const QStringList& AArguments, const QByteArray&) {
        fStarted.push_back({AProgram, AArguments, {}});
        return false;
    });
    const TValueScope program(Environment().fAppDir, BuildProgramFolder());
    fWindow->Action_Help_Docs->trigger();
    // The outside program is tried first; the desktop's own view is what follows a failed start.
    ASSERT_EQ(fStarted.size(), 1u);
    QPointer<QDialog> guide = fWindow->GuideWindow();
    ASSERT_FALSE(guide.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
    EXPECT_EQ(guide->windowTitle(), QStringLiteral("Documentation - DESKTOP.md"));
    // The path given to the failed start is also the one the window must show to the user.
    const QString file = fStarted[0].Arguments.value(0);
    auto* where = guide->findChild<QLabel*>(QStringLiteral("guideFile"));
    ASSERT_NE(where, nullptr);
    EXPECT_TRUE(where->text().contains(file)) << where->text().toStdString();
    auto* viewer = guide->findChild<TMarkdownViewer*>(QStringLiteral("guide"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("is the program a user works in: it logs in to a Quorvane server")))
        << viewer->toPlainText().left(200).toStdString();
    // The dashboard's picture came from the guide's screenshots/ folder.
    bool picture = false;
    // Walks through the text pieces until an image is found whose resource really loads. An image
    // that is named but has no data does not count, so a wrong picture folder fails the test.
    for (QTextBlock block = viewer->document()->begin(); block.isValid() && !picture; block = block.next())
        for (auto it = block.begin(); !it.atEnd() && !picture; ++it)
            if (it.fragment().charFormat().isImageFormat())
                picture = !viewer->document()->resource(QTextDocument::ImageResource,
                                                        QUrl(it.fragment().charFormat().toImageFormat().name())).isNull();
    EXPECT_TRUE(picture);
    // The message gives the folder of the guide, while the window's label gives the full file.
    EXPECT_TRUE(Rows().contains(QStringLiteral("No program could open the documentation; it is in %1")
                                    .arg(QFileInfo(file).path())))
        << Rows().join(u'|').toStdString();
    fWindow->Action_Help_Docs->trigger();
    EXPECT_EQ(fWindow->GuideWindow(), guide.data());
    // Without an active window no widget has the focus, and the key then goes straight to the
    // dialog.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : guide.data(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return guide.isNull(); }, 2000));
}

// A program the launcher cannot find is told to its caller.
TEST(MainWindowDocumentation, StartingAProgramThatIsNotThereAnswersFalse) {
    // An empty handler lets the launcher start programs for real, which this test needs. The
    // earlier one is put back at the end, since the handler is shared by the whole test program.
    const UILauncher::TProgramHandler previous = UILauncher::SetProgramHandler({});
    EXPECT_FALSE(UILauncher::StartProgram(QStringLiteral("quorvane-no-such-program"), {}));
    EXPECT_FALSE(UILauncher::StartProgram(QStringLiteral("/nonexistent/quorvane-no-such-program"), {}));
    EXPECT_FALSE(UILauncher::StartProgram(QStringLiteral(QUORVANE_SOURCE_DIR "/README.md"), {})) << "not executable";
    // The standard command "true" exits at once and leaves nothing behind. Given by its bare name,
    // it also shows that a program is found on the search path.
    EXPECT_TRUE(UILauncher::StartProgram(QStringLiteral("true"), {}));
    UILauncher::SetProgramHandler(previous);
}

// An installed guide beside the program comes before the repository's docs/ above a build; an
// empty folder is no guide.
TEST(MainWindowDocumentation, TheGuideBesideTheProgramComesFirstAndNoneIsEmpty) {
    // The folders are added from the lowest rank to the highest and the earlier ones stay, so each
    // new answer shows that its folder comes before those already there.
    QTemporaryDir top;
    const QString root = top.path();
    const QString program = root + QStringLiteral("/build/test/server/");
    QDir().mkpath(program);
    // One file is enough to make a folder count as a guide.
    const auto guide = [](const QString& AFolder) {
        QDir().mkpath(AFolder);
        QFile file(AFolder + QStringLiteral("/APPS.md"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(TMainWindow::DocumentationFolder(program), QString()) << "none";
    QDir().mkpath(root + QStringLiteral("/docs"));
    EXPECT_EQ(TMainWindow::DocumentationFolder(program), QString()) << "an empty docs/";
    guide(root + QStringLiteral("/docs"));
    // The repository's folder lies three levels above the program: from "build/test/server/" up to
    // the root, then "docs".
    EXPECT_EQ(TMainWindow::DocumentationFolder(program), QFileInfo(root + QStringLiteral("/docs")).canonicalFilePath());
    // This is "../share/doc/quorvane" as seen from the program folder. It outranks the
    // repository's docs/.
    guide(root + QStringLiteral("/build/test/share/doc/quorvane"));
    EXPECT_EQ(TMainWindow::DocumentationFolder(program),
              QFileInfo(root + QStringLiteral("/build/test/share/doc/quorvane")).canonicalFilePath());
    // The program path already ends with a slash, so this is "docs" inside the program folder, the
    // first place of all.
    guide(program + QStringLiteral("docs"));
    EXPECT_EQ(TMainWindow::DocumentationFolder(program), QFileInfo(program + QStringLiteral("docs")).canonicalFilePath());
}

// Asks twice: button 1 (No) must leave the window and start nothing, button 0 (Yes) must close the
// window and start one new instance.
TEST_F(MainWindowActionsTest, AThemeChangeRestartsOnlyWhenTheWindowHasClosed) {
    // No: nothing changes.
    WithModal<int>(
        [&] {
            fWindow->Action_Help_Theme_Dark->trigger();
            return 0;
        },
        [](QDialog& ADialog) { static_cast<TMessageDialog&>(ADialog).Buttons().value(1)->click(); });
    EXPECT_FALSE(fWindow->RestartRequired());
    EXPECT_TRUE(fStarted.empty());
    EXPECT_TRUE(fWindow->isVisible());
    // Yes: the window closes, then the new instance starts.
    QString question;
    WithModal<int>(
        [&] {
            fWindow->Action_Help_Theme_System->trigger();
            return 0;
        },
        [&](QDialog& ADialog) {
            auto& box = static_cast<TMessageDialog&>(ADialog);
            question = box.MessageLabel()->text();
            box.Buttons().value(0)->click();
        });
    EXPECT_EQ(question, QStringLiteral("Change theme to match the current Windows theme and restart application?"));
    // The new instance belongs to the end of the close, so the starts are counted after the window
    // is gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 5000));
    ASSERT_EQ(fStarted.size(), 1u);
    // The token's descriptor is the last argument, so no "-ide" follows: an ordinary window comes
    // back with the same login.
    EXPECT_EQ(fStarted[0].Arguments.last(), QStringLiteral("fd:3"));
}

// Fills in a remembered login and two session files, then logs out and checks that none of it
// could serve for another login.
TEST_F(MainWindowActionsTest, LogOutForgetsTheRememberedLoginAndTheEditorsSessionFiles) {
    TSettings* login = TMainWindow::LoginSettings();
    login->SetValue(QStringLiteral("server.rememberme"), true);
    login->SetValue(QStringLiteral("server.logintoken"), QStringLiteral("remembered"));
    const QString home = Environment().fAppDataDir;
    QDir().mkpath(home);
    for (const char* name : {"vscode.session", "vscode.token"})
        QFile(home + QLatin1String(name)).open(QIODevice::WriteOnly);
    // The window is locked on purpose: logging out must close it all the same.
    fWindow->UILock();
    fWindow->Action_App_LogOut->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fWindow.isNull(); }, 5000)) << "the lock does not keep it";
    // The default "?" tells two cases apart: an empty result means that an empty token is stored,
    // whereas a missing entry would give "?".
    EXPECT_EQ(V2Str(login->ValueDefault(QStringLiteral("server.logintoken"), QStringLiteral("?"))), QString());
    // The default is true, so a false result can come only from a stored value.
    EXPECT_FALSE(V2Bool(login->ValueDefault(QStringLiteral("server.rememberme"), true), true));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("vscode.session")));
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("vscode.token")));
}

TEST_F(MainWindowActionsTest, TheToolBarItemTogglesAndRemembersTheToolBar) {
    ASSERT_TRUE(fWindow->MainToolBar()->isVisible());
    fWindow->Action_Help_ToolBar->trigger();
    EXPECT_FALSE(fWindow->MainToolBar()->isVisible());
    EXPECT_FALSE(fWindow->Action_Help_ToolBar->isChecked());
    // Again the default is the opposite of what is expected, so this shows that the hidden state
    // was saved.
    EXPECT_FALSE(V2Bool(TMainWindow::WindowSettings()->ValueDefault(QStringLiteral("main-toolbar.visible"), true), true));
    // Shows the tool bar again, which also leaves the saved setting as it was for tests that
    // follow.
    fWindow->Action_Help_ToolBar->trigger();
    EXPECT_TRUE(fWindow->Action_Help_ToolBar->isChecked());
}

TEST(MainWindowSessions, TheCacheStaysWhileAnotherSessionIsOpenOrStarting) {
    EXPECT_FALSE(TMainWindow::OtherSessions(QString())) << "none registered";
    // Another window of this process, then an instance still starting.
    const auto program = [](pid_t APid) {
        // The entries carry the real program file behind a process id, read from its link under
        // /proc, so they describe processes that do run.
        return QFileInfo(QStringLiteral("/proc/%1/exe").arg(APid)).symLinkTarget();
    };
    TAppInstances::Register({QStringLiteral("/run/other.sock"), getpid(), program(getpid()), false, true});
    EXPECT_TRUE(TMainWindow::OtherSessions(QString()));
    // A window passes its own socket and is left out of the count; otherwise its own entry would
    // keep the cache for ever.
    EXPECT_FALSE(TMainWindow::OtherSessions(QStringLiteral("/run/other.sock"))) << "its own window";
    TAppInstances::Unregister(getpid(), QStringLiteral("/run/other.sock"));
    // The parent process serves as a second running process. Its entry has no socket yet and must
    // still count as a session.
    TAppInstances::Register({QString(), getppid(), program(getppid()), false, false});
    EXPECT_TRUE(TMainWindow::OtherSessions(QString()));
    // Removed with the same process and socket it was registered with, so the registry is empty
    // again for other tests.
    TAppInstances::Unregister(getppid(), QString());
    EXPECT_FALSE(TMainWindow::OtherSessions(QString()));
}

TEST(MainWindowCaption, TheCaptionIsTheBaseAndTheViewsCaption) {
    struct TRow {
        const char* Current;
        const char* View;
        const char* Caption;
    };
    // The base is what stands before the first " - ", so "Quorvane - a - b" with view "c" gives
    // "Quorvane - c". An empty view caption leaves the base without the dash.
    const TRow rows[] = {{"Quorvane - Inbox", "Orders", "Quorvane - Orders"},
                         {"Quorvane - Inbox", "", "Quorvane"},
                         {"Quorvane", "Orders", "Quorvane - Orders"},
                         {"Quorvane - a - b", "c", "Quorvane - c"}};
    for (const TRow& row : rows)
        EXPECT_EQ(TMainWindow::CaptionFor(QString::fromUtf8(row.Current), QString::fromUtf8(row.View)),
                  QString::fromUtf8(row.Caption))
            << row.Current << " / " << row.View;
}

TEST(MainWindowLanguages, EnglishAndTheCurrentLanguageLeadAndNamesComeFromTheLocale) {
    // The current language comes first even when it is not among those offered, and "en-US" is
    // added in second place.
    EXPECT_EQ(TMainWindow::LanguageList({QStringLiteral("de-DE")}, QStringLiteral("fr-FR")),
              QStringList({QStringLiteral("fr-FR"), QStringLiteral("en-US"), QStringLiteral("de-DE")}));
    // A language that is both offered and current, or offered and "en-US", is listed once.
    EXPECT_EQ(TMainWindow::LanguageList({QStringLiteral("de-DE"), QStringLiteral("en-US")}, QStringLiteral("de-DE")),
              QStringList({QStringLiteral("de-DE"), QStringLiteral("en-US")}));
    // The country is named when the code has one; "de" alone gives just "German".
    EXPECT_EQ(TMainWindow::LanguageName(QStringLiteral("en-US")), QStringLiteral("English (United States)"));
    EXPECT_EQ(TMainWindow::LanguageName(QStringLiteral("de")), QStringLiteral("German"));
    // An unknown code gives no name at all, and not the name of some default language.
    EXPECT_EQ(TMainWindow::LanguageName(QStringLiteral("xx-YY")), QString());
    EXPECT_EQ(TMainWindow::LanguageName(QString()), QString());
}

QByteArray Golden(const char* AName) {
    // The path starts from the source folder set at build time, so it does not depend on where the
    // test is run from.
    return TestFiles::ReadFile(QStringLiteral(QUORVANE_SOURCE_DIR "/desktop/shell/tests/golden/") +
                               QLatin1String(AName));
}

// Compares whole files byte for byte, so a change in spacing or line ends also fails and needs new
// golden copies.
TEST(MainWindowProject, TheProjectFilesAreTheGoldenCopies) {
    const QString root = QStringLiteral("/home/dev/cache");
    EXPECT_EQ(TMainWindow::LaunchJson(root).toUtf8(), Golden("launch.json"));
    EXPECT_EQ(TMainWindow::JsConfigJson().toUtf8(), Golden("jsconfig.json"));
    EXPECT_EQ(TMainWindow::TasksJson(root, QStringLiteral("/opt/quorvane/"), QStringLiteral("srv:8090")).toUtf8(),
              Golden("tasks.json"));
    // A root is a JSON string whatever it holds; a value that reads like a placeholder stays.
    EXPECT_TRUE(TMainWindow::LaunchJson(QStringLiteral("/a\"b\\c")).contains(QStringLiteral("\"cwd\": \"/a\\\"b\\\\c\",")));
    // The program folder given here is "/p", yet the root keeps its own "${APPDIR}": text put in
    // for one placeholder is not searched for another.
    EXPECT_TRUE(TMainWindow::TasksJson(QStringLiteral("/r/${APPDIR}"), QStringLiteral("/p"), QString())
                    .contains(QStringLiteral("\"cwd\": \"/r/${APPDIR}\"")));
}

// Adds a program folder of the test's own beside the cache root, from which InitVSCodeProject
// copies the shipped folders. It starts out without them, and each test writes what it needs.
class MainWindowProjectTest : public MainWindowActionsTest {
protected:
    void SetUp() override {
        MainWindowActionsTest::SetUp();
        fAppDir = Environment().fAppDir;
        // The cache root ends with a slash, so "../program/" names a folder next to it.
        fProgram = Environment().fCacheRootDir + QStringLiteral("../program/");
        Environment().fAppDir = fProgram;
        fRoot = Environment().fCacheRootDir;
        // Drops the slash at the end, because the project paths below are joined with one of their
        // own.
        fRoot.chop(1);
    }
    void TearDown() override {
        // The environment is shared by the whole test program, so the real folder must come back
        // after each test.
        Environment().fAppDir = fAppDir;
        MainWindowActionsTest::TearDown();
    }
    QString fAppDir;
    QString fProgram;
    QString fRoot;
};

TEST_F(MainWindowProjectTest, AnUnchangedProjectIsNotRewrittenAndTheShippedFoldersAreCopiedAgain) {
    // Without the shipped folders the files are written all the same.
    fWindow->InitVSCodeProject();
    const QStringList files{fRoot + QStringLiteral("/.vscode/launch.json"), fRoot + QStringLiteral("/jsconfig.json"),
                            fRoot + QStringLiteral("/.vscode/tasks.json")};
    for (const QString& file : files)
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(TestFiles::ReadFile(files[0]), TMainWindow::LaunchJson(fRoot).toUtf8());
    // Missing shipped folders are passed over without a message.
    EXPECT_TRUE(Rows().isEmpty()) << Rows().join(u'\n').toStdString();
    // One hour back: a rewritten file would carry the present time, which cannot be mistaken for
    // this one.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    for (const QString& file : files) {
        QFile handle(file);
        ASSERT_TRUE(handle.open(QIODevice::ReadWrite));
        handle.setFileTime(old, QFileDevice::FileModificationTime);
    }
    TestFiles::WriteFile(fProgram + QStringLiteral("@types/quorvane/globals.d.ts"), "declare var x: number;\n");
    TestFiles::WriteFile(fProgram + QStringLiteral("quorvane.vs.code.extension/package.json"), "{}");
    fWindow->InitVSCodeProject();
    // Compared in whole seconds, since a file system may store times less finely than they were
    // set.
    for (const QString& file : files)
        EXPECT_EQ(QFileInfo(file).lastModified().toSecsSinceEpoch(), old.toSecsSinceEpoch()) << file.toStdString();
    EXPECT_EQ(TestFiles::ReadFile(fRoot + QStringLiteral("/@types/quorvane/globals.d.ts")), "declare var x: number;\n");
    EXPECT_TRUE(QFileInfo::exists(fRoot + QStringLiteral("/.vscode/extensions/quorvane.vs.code.extension/package.json")));
    // The copies run again: a changed shipped file replaces the copy.
    TestFiles::WriteFile(fProgram + QStringLiteral("@types/quorvane/globals.d.ts"), "declare var y: number;\n");
    fWindow->InitVSCodeProject();
    EXPECT_EQ(TestFiles::ReadFile(fRoot + QStringLiteral("/@types/quorvane/globals.d.ts")), "declare var y: number;\n");
}

TEST_F(MainWindowProjectTest, AFileThatCannotBeWrittenIsReportedAndTheOthersAreWritten) {
    // A folder under the file's own name cannot be opened for writing, whatever the user's rights,
    // so this fails for root as well. Removing write permission would not.
    QDir().mkpath(fRoot + QStringLiteral("/.vscode/launch.json"));
    QDir().mkpath(fRoot + QStringLiteral("/jsconfig.json"));
    fWindow->InitVSCodeProject();
    const QStringList rows = Rows();
    // One message for each of the two blocked files; the third file, tasks.json, must be written
    // in spite of them.
    ASSERT_EQ(rows.size(), 2) << rows.join(u'\n').toStdString();
    for (const QString& row : rows)
        EXPECT_TRUE(row.startsWith(QStringLiteral("Init VS Code Project: "))) << row.toStdString();
    EXPECT_TRUE(QFileInfo(fRoot + QStringLiteral("/.vscode/tasks.json")).isFile());
}

TEST_F(MainWindowProjectTest, WithoutAnEditorTheDownloadIsOfferedAndWithOneTheRootOpens) {
    // The lookup is made before the field is saved and cleared, so that what is put back at the
    // end is the editor found on this machine.
    Environment().GetVSCodePath();
    const QString editor = Environment().fVSCodePath;
    Environment().fVSCodePath.clear();
    QStringList shown;
    WithModal<int>(
        [&] {
            fWindow->Action_Dev_StartVSCode->trigger();
            return 0;
        },
        [&](QDialog& ADialog) {
            auto& box = static_cast<TMessageDialog&>(ADialog);
            shown << box.MessageLabel()->text();
            // The captions are collected in order, which also settles that button 0, clicked next,
            // is "Download".
            for (QPushButton* button : box.Buttons())
                shown << button->text();
            box.Buttons().value(0)->click();
        });
    EXPECT_EQ(shown, QStringList({QStringLiteral("Microsoft VS Code is not installed on this PC!"),
                                  QStringLiteral("Download"), QStringLiteral("Cancel")}));
    ASSERT_EQ(fStarted.size(), 1u);
    EXPECT_EQ(fStarted[0].Program, QStringLiteral("xdg-open"));
    // Just the scheme is checked, so the download page can change without touching this test.
    EXPECT_TRUE(fStarted[0].Arguments.value(0).startsWith(QStringLiteral("https://")));
    // With an editor and no app: the root alone, not maximised, no shell.
    Environment().fVSCodePath = QStringLiteral("/bin/true");
    fWindow->StartVSCode(false);
    ASSERT_EQ(fStarted.size(), 2u);
    EXPECT_EQ(fStarted[1].Program, QStringLiteral("/bin/true"));
    // The folder is passed as one argument without quoting, since no shell will split it.
    EXPECT_EQ(fStarted[1].Arguments, QStringList({fRoot}));
    // Puts back the editor found at the start, because later tests in this program read the same
    // environment.
    Environment().fVSCodePath = editor;
}

} // namespace
