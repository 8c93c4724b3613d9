/*
 * Builds the main window, with its menus, tool bar, status bar and split panels, and runs the
 * start application's script instance inside it. The constructor creates the widgets and the
 * client and restores the layout. Initialize, which needs a logged-in user, then starts the script
 * engine, the listener for messages from other instances and the message pump, and queues
 * StartApplicationRun. That run holds a UI lock until the application reports success or failure,
 * and either report shows the window. Closing saves the layout before the window leaves the
 * manager, and the destructor takes the script side down before the client. Settings keys carry a
 * prefix for the launch mode.
 */
#include "shell/Calvenor.MainWindow.h"

#include "shell/Calvenor.AppInstances.h"

#include "ui/framework/UI.Resources.h"
#include "ui/framework/UI.Style.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include <unistd.h>

// May be null: the window tests it before each use, and without a manager it acts as the first and
// only window, with no settings prefix.
IMainWindowManager* gMainWindowManager = nullptr;

namespace {

using UIResources::TUIText;

const QString SSessionTime = QStringLiteral("Session Time");
constexpr int SNavigationWidth = 250;
constexpr int SMessagesHeight = 150;
constexpr int SSplitterSize = 3;

// Gives an empty string both for no error and for an error without text, so callers can log the
// result without testing first.
QString ErrorText(TErrorData* AError) {
    return AError && AError->_error ? QString::fromUtf16(AError->_error) : QString();
}

void LogStartError(const QString& AText) {
    Log()->LogError(AText);
}

// A plain panel standing for an area whose view comes later.
QWidget* Panel(const char* AName, QWidget* AParent) {
    auto* panel = new QWidget(AParent);
    panel->setObjectName(QLatin1String(AName));
    panel->setAutoFillBackground(true);
    return panel;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TToolBarEx

TToolBarEx::TToolBarEx(QWidget* AParent) : QToolBar(AParent) {
    // Without tracking, Qt sends move events only while a button is held, and the close button
    // would not light up under a passing pointer.
    setMouseTracking(true);
    PlaceCloseButton();
}

// Changes painting and clicks only. The button's rectangle is kept up to date even while it is
// hidden, so nothing has to be placed here.
void TToolBarEx::SetShowCloseButton(bool AValue) {
    if (fShowCloseButton == AValue) return;
    fShowCloseButton = AValue;
    update();
}

void TToolBarEx::SetInfoText(const QString& AValue) {
    if (fInfoText == AValue) return;
    fInfoText = AValue;
    update();
}

void TToolBarEx::PlaceCloseButton() {
    // A square as high as a menu bar less 2, at the right end.
    const int side = std::max(1, fontMetrics().height() + 4 - 2);
    // With a font height of 16 the side is 18. In a bar 400 wide and 32 high the square then
    // starts at x 381 and y 7, which leaves one free pixel at the right edge.
    fCloseButtonDrawRect = QRect(width() - side - 1, (height() - side) / 2, side, side);
}

void TToolBarEx::resizeEvent(QResizeEvent* AEvent) {
    QToolBar::resizeEvent(AEvent);
    PlaceCloseButton();
}

// The info text and the button are painted over the finished tool bar and are not widgets in its
// layout, so the base class must paint first.
void TToolBarEx::paintEvent(QPaintEvent* AEvent) {
    QToolBar::paintEvent(AEvent);
    QPainter painter(this);
    if (!fInfoText.isEmpty()) {
        QFont font = painter.font();
        font.setItalic(true);
        painter.setFont(font);
        painter.setPen(TStyleColors::ToQColor(TStyleColors::GrayText));
        // The text ends two pixels before the button's square, and that room is kept free even
        // when the button is not shown.
        const QRect strip(0, 0, fCloseButtonDrawRect.left() - 2, height());
        painter.drawText(strip, Qt::AlignRight | Qt::AlignVCenter, fInfoText);
    }
    if (fShowCloseButton) {
        QStyleOption option;
        option.initFrom(this);
        option.rect = fCloseButtonDrawRect;
        if (fCloseButtonHot) option.state |= QStyle::State_MouseOver;
        const QIcon icon = style()->standardIcon(QStyle::SP_TitleBarCloseButton, &option, this);
        icon.paint(&painter, fCloseButtonDrawRect, Qt::AlignCenter,
                   fCloseButtonHot ? QIcon::Active : QIcon::Normal);
    }
}

// The event still goes to the base class, so the ordinary tool buttons keep their own mouse
// handling. A repaint is asked for only when the pointer crosses the square's border.
void TToolBarEx::mouseMoveEvent(QMouseEvent* AEvent) {
    const bool hot = fCloseButtonDrawRect.contains(AEvent->position().toPoint());
    if (hot != fCloseButtonHot) {
        fCloseButtonHot = hot;
        update();
    }
    QToolBar::mouseMoveEvent(AEvent);
}

// No move event comes once the pointer is outside the widget, so the highlight has to be cleared
// here or it would stay lit.
void TToolBarEx::leaveEvent(QEvent* AEvent) {
    if (fCloseButtonHot) {
        fCloseButtonHot = false;
        update();
    }
    QToolBar::leaveEvent(AEvent);
}

// A release on the visible button is used up here and does not reach the tool bar. With the button
// hidden or no handler set it is treated like a release anywhere else.
void TToolBarEx::mouseReleaseEvent(QMouseEvent* AEvent) {
    if (fShowCloseButton && fOnCloseClick && fCloseButtonDrawRect.contains(AEvent->position().toPoint())) {
        fOnCloseClick();
        update();
        return;
    }
    QToolBar::mouseReleaseEvent(AEvent);
}

// ---------------------------------------------------------------------------------------------
// TStatusBarEx

TStatusBarEx::TStatusBarEx(QWidget* AParent) : QStatusBar(AParent) {
    setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        fPanels[i] = new QLabel(this);
        fPanels[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
        addWidget(fPanels[i], i == 1 ? 1 : 0);
    }
    fPanels[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// AIndex must be 0, 1 or 2; it is not checked. The widths are worked out again after each change
// because the outer panels follow their text.
void TStatusBarEx::SetPanelText(int AIndex, const QString& AText) {
    fPanels[AIndex]->setText(AText);
    FitPanels();
}

void TStatusBarEx::FitPanels() {
    // The extra character gives each outer text a little slack so that it is not cut. Both outer
    // panels must be sized before the middle one, which takes what they leave: with 1000 pixels
    // inside and outer widths of 120 and 180, less 10 for spacing, it gets 690. The lower limit of
    // 0 covers a bar too narrow for both.
    const QFontMetrics metrics(font());
    for (int i : {0, 2})
        fPanels[i]->setFixedWidth(metrics.horizontalAdvance(fPanels[i]->text() + u'!'));
    fPanels[1]->setFixedWidth(
        std::max(0, contentsRect().width() - fPanels[0]->width() - fPanels[2]->width() - 10));
}

void TStatusBarEx::resizeEvent(QResizeEvent* AEvent) {
    QStatusBar::resizeEvent(AEvent);
    FitPanels();
}

// ---------------------------------------------------------------------------------------------
// TMainWindow

TMainWindow::TMainWindow(QWidget* AParent)
    : QMainWindow(AParent), fSessionID(QRandomGenerator::system()->generate64()) {
    // Started first because the user action time is kept as milliseconds on this clock, both
    // further down and in the event filter.
    fClock.start();
    const IMainWindowManager* manager = gMainWindowManager;
    const bool app = manager && !manager->App().isEmpty();
    const bool layout = manager && manager->IsLayoutDesigner();
    const bool debug = manager && manager->IsDebug();
    setObjectName(QStringLiteral("TYRMainWindow"));
    setWindowTitle(QStringLiteral("Quorvane"));
    // closeEvent schedules the deletion itself, so Qt must not do it as well.
    setAttribute(Qt::WA_DeleteOnClose, false);

    SessionTimer = new QTimer(this);
    SessionTimer->setInterval(60000);
    ToolbarTimerInit = new QTimer(this);
    ToolbarTimerInit->setInterval(200);
    ToolbarTimerUpdate = new QTimer(this);
    ToolbarTimerUpdate->setInterval(200);
    JSProcessMessagesTimer = new QTimer(this);
    JSProcessMessagesTimer->setInterval(10);
    connect(JSProcessMessagesTimer, &QTimer::timeout, this, &TMainWindow::JSProcessMessages);

    // Has to come before the code below that blanks, hides and checks the menu actions it creates.
    BuildMenus();

    fMainToolBar = new TToolBarEx(this);
    fMainToolBar->setWindowTitle(QStringLiteral("MainToolBar"));
    fMainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    fMainToolBar->setIconSize(QSize(24, 24));
    fMainToolBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, fMainToolBar);
    // This key has no launch-mode prefix, so the choice is shared by all modes, unlike the
    // window's place and size.
    fMainToolBar->setVisible(
        V2Bool(WindowSettings()->ValueDefault(QStringLiteral("main-toolbar.visible"), true), true));

    // A window started for one app begins with blank menu titles. StartApplicationRun later fills
    // in the first one with the system's name and leaves the other two blank in this mode.
    if (app)
        for (QAction* menu : {Action_App, Action_Dev, Action_Help})
            menu->setText(QString());

    auto* central = new QWidget(this);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(2, 0, 2, 2);
    fMessagesViewSplitter = new QSplitter(Qt::Vertical, central);
    fMessagesViewSplitter->setObjectName(QStringLiteral("MessagesViewSplitter"));
    fMessagesViewSplitter->setHandleWidth(SSplitterSize);
    fMessagesViewSplitter->setChildrenCollapsible(false);
    fNavigationViewSplitter = new QSplitter(Qt::Horizontal, fMessagesViewSplitter);
    fNavigationViewSplitter->setObjectName(QStringLiteral("NavigationViewSplitter"));
    fNavigationViewSplitter->setHandleWidth(SSplitterSize);
    fNavigationViewSplitter->setChildrenCollapsible(false);
    fNavigationView = Panel("NavigationView", fNavigationViewSplitter);
    fNavigationView->setMinimumWidth(100);
    fMainViewHost = Panel("MainViewHost", fNavigationViewSplitter);
    // Index 1 is the view host: when the window grows, the host takes the extra width and the
    // navigation panel keeps its own. The factor on the outer splitter does the same for height
    // against the messages panel.
    fNavigationViewSplitter->setStretchFactor(1, 1);
    fMessagesView = Panel("MessagesView", fMessagesViewSplitter);
    fMessagesView->setMinimumHeight(50);
    fMessagesView->setFocusPolicy(Qt::NoFocus);
    fMessagesView->hide();
    fMessagesViewSplitter->setStretchFactor(0, 1);
    box->addWidget(fMessagesViewSplitter);
    setCentralWidget(central);

    fStatusBar = new TStatusBarEx(this);
    setStatusBar(fStatusBar);
    fStatusBar->SetPanelText(0, QStringLiteral("Quorvane v") + TYRClient::GetVersion());
    // Gives "Session Time: 00:00" followed by five spaces; the numbers are padded with zeros to
    // two digits.
    fStatusBar->SetPanelText(
        2,
        SSessionTime +
            QStringLiteral(": %1:%2     ").arg(0, 2, 10, QLatin1Char('0')).arg(0, 2, 10, QLatin1Char('0')));

    fClient = std::make_unique<TYRClient>(
        [] {
            const TRef<TClientSession> session = MakeRef<TClientSession>();
            session->SetEnableServerMessages(true);
            return TRef<ISession>(session.get());
        },
        [](TErrorData* AError) {
            // Until the messages panel comes, the engine's reports go to the log.
            if (!AError) return;
            if (AError->_kind == 2)
                LogStartError(ErrorText(AError));
            else
                Log()->LogInfo(ErrorText(AError));
        });
    TYRClient::SetEnableCache(true);
    fClient->SetEnableLocalizationLogging(!app && !debug);
    fLastUserActionTime = uint64_t(fClock.elapsed());

    resize(1008, 791);
    if (app) NavigationViewHide();
    Action_Dev_DebugWithVSCode->setVisible(false);
    Action_Help_Theme_Light->setChecked(!TStyleUtils::IsThemeSystem && TStyleUtils::IsThemeLight);
    Action_Help_Theme_Dark->setChecked(!TStyleUtils::IsThemeSystem && !TStyleUtils::IsThemeLight);
    Action_Help_Theme_System->setChecked(TStyleUtils::IsThemeSystem);
    // isVisibleTo ignores that the window itself is not shown yet. isVisible would be false here
    // whatever the setting says.
    Action_Help_ToolBar->setChecked(fMainToolBar->isVisibleTo(this));
    if (layout) {
        MessagesViewHide();
        MainMenuHide();
    }
    // Installed on the application object so that input to any widget counts as user action, not
    // only events sent to the window itself.
    qApp->installEventFilter(this);
    // Comes last because it sizes the splitters, which need their panels, and replaces the default
    // size set above with stored values.
    UILayoutLoad();
}

TMainWindow::~TMainWindow() {
    // closeEvent makes the same two calls, but a window can also be destroyed without being
    // closed.
    if (gMainWindowManager) {
        gMainWindowManager->RemoveToastActivated(this);
        gMainWindowManager->RemoveMainWindow(this);
    }
    // The entry must be removed while the listener still exists, since its socket path is the key.
    // An exception may not leave a destructor, so a failure is only logged.
    if (fListener) {
        try {
            TAppInstances::Unregister(getpid(), fListener->SocketPath());
        } catch (const std::exception& e) {
            Log()->LogError(QString::fromUtf8(e.what()));
        }
    }
    // From here on no message can arrive for the application that is released next.
    fListener.reset();
    if (fStartApplication) {
        // Undoes the MakeStrong of StartApplicationRun. The reference is dropped before the client
        // goes, because the instance lives in the client's script engine.
        try {
            fStartApplication->MakeWeak();
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the instance goes with the engine
        }
        fStartApplication = nullptr;
    }
    fClient.reset();
}

void TMainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The window owns the actions and the menu only lists them.
    const auto item = [this](QMenu* AMenu, const QString& AText) {
        auto* action = new QAction(AText, this);
        AMenu->addAction(action);
        return action;
    };
    QMenu* appMenu = bar->addMenu(QStringLiteral("&Quorvane"));
    // This is the action that stands for the menu in the bar, so setting its text changes the
    // menu's title.
    Action_App = appMenu->menuAction();
    Action_App_NewWindow = item(appMenu, QStringLiteral("&New Window..."));
    appMenu->addSeparator();
    Action_App_CloseApp = item(appMenu, QStringLiteral("&Close App"));
    Action_App_CloseApp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    appMenu->addSeparator();
    Action_App_LogOut = item(appMenu, QStringLiteral("Log &Out"));

    QMenu* devMenu = bar->addMenu(QStringLiteral("&Development"));
    Action_Dev = devMenu->menuAction();
    Action_Dev_StartIDE = item(devMenu, QStringLiteral("&Start IDE"));
    Action_Dev_DebugWithIDE = item(devMenu, QStringLiteral("&Debug with IDE..."));
    Action_Dev_StartVSCode = item(devMenu, QStringLiteral("Start VS &Code..."));
    Action_Dev_DebugWithVSCode = item(devMenu, QStringLiteral("D&ebug with VS Code..."));
    Action_Dev_DebugStop = item(devMenu, QStringLiteral("S&top debugging"));
    devMenu->addSeparator();
    Action_Dev_ComMonitor = item(devMenu, QStringLiteral("C&ommunication Monitor..."));
    Action_Dev_ServerLogs = item(devMenu, QStringLiteral("Se&rver Logs"));
    devMenu->addSeparator();
    Action_Dev_ObjectCount = item(devMenu, QStringLiteral("C&all Object Counter"));
    Action_Dev_GC = item(devMenu, QStringLiteral("Call &Garbage Collector"));

    QMenu* helpMenu = bar->addMenu(QStringLiteral("&Help"));
    Action_Help = helpMenu->menuAction();
    Action_Help_Theme_Light = item(helpMenu, QStringLiteral("&Light Theme (Default)"));
    Action_Help_Theme_Dark = item(helpMenu, QStringLiteral("&Dark Theme"));
    Action_Help_Theme_System = item(helpMenu, QStringLiteral("&System Theme"));
    for (QAction* theme : {Action_Help_Theme_Light, Action_Help_Theme_Dark, Action_Help_Theme_System})
        theme->setCheckable(true);
    helpMenu->addSeparator();
    Action_Help_ToolBar = item(helpMenu, QStringLiteral("Sho&w ToolBar"));
    Action_Help_ToolBar->setCheckable(true);
    helpMenu->addSeparator();
    Action_Help_Language = item(helpMenu, QStringLiteral("&Change Language"));
    Action_Help_ChangePassword = item(helpMenu, QStringLiteral("C&hange Password..."));
    helpMenu->addSeparator();
    Action_Help_Docs = item(helpMenu, QStringLiteral("D&ocumentation"));
    Action_Help_About = item(helpMenu, QStringLiteral("&About"));

    Action_Commands = new QAction(QStringLiteral("Commands"), this);
    Action_Commands->setVisible(false);
}

QMenuBar* TMainWindow::MainMenu() const {
    return menuBar();
}

TSettings* TMainWindow::LoginSettings() {
    return Settings()->GetSettings(QStringLiteral("Login"));
}

TSettings* TMainWindow::WindowSettings() {
    return Settings()->GetSettings(QStringLiteral("MainWindow"));
}

// The first matching mode wins: layout designer, then IDE, then a single app. For an app named
// "crm" the width is stored under "app:crm.width"; an ordinary window uses plain "width".
QString TMainWindow::LayoutPrefix() const {
    const IMainWindowManager* manager = gMainWindowManager;
    if (!manager) return {};
    if (manager->IsLayoutDesigner()) return QStringLiteral("layout.");
    if (manager->IsIDE()) return QStringLiteral("ide.");
    if (!manager->App().isEmpty()) return QStringLiteral("app:") + manager->App() + u'.';
    return {};
}

void TMainWindow::UILayoutLoad() {
    TSettings* settings = WindowSettings();
    const QString prefix = LayoutPrefix();
    const auto value = [&](const char* AKey, int ADefault) {
        return V2Int(settings->ValueDefault(prefix + QLatin1String(AKey), ADefault), ADefault);
    };
    // The constructor calls this before the window is counted by the manager, so a count of 0
    // means that no other window is open.
    const bool first = !gMainWindowManager || gMainWindowManager->MainWindowCount() == 0;
    // Only the first window takes the stored place; a later one goes where the window manager
    // puts it.
    if (first) {
        const QRect frame = geometry();
        setGeometry(value("left", frame.x()), value("top", frame.y()), value("width", frame.width()),
                    value("height", frame.height()));
        // Set after the geometry, so that leaving the maximized state returns the window to its
        // stored place.
        if (V2Bool(settings->ValueDefault(prefix + QStringLiteral("maximized"), false), false))
            setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(value("width", width()), value("height", height()));
    }
    // Worked out after the window has its size. Without stored values, a window of 1008 by 791
    // gives navigation 202 and the rest 806, and messages 119 and the rest 672. The minimum of 1
    // keeps the other part positive when a stored size exceeds the window.
    const int navigation = value("navigation.width", qRound(width() / 5.0));
    fNavigationViewSplitter->setSizes({navigation, std::max(1, width() - navigation)});
    const int messages = value("messages.height", qRound(height() * 0.15));
    fMessagesViewSplitter->setSizes({std::max(1, height() - messages), messages});
}

void TMainWindow::UILayoutSave() {
    // With several windows open only the last one to close stores its layout. This relies on
    // closeEvent calling here while the window is still counted.
    if (gMainWindowManager && gMainWindowManager->MainWindowCount() > 1) return;
    TSettings* settings = WindowSettings();
    const QString prefix = LayoutPrefix();
    // A maximized or minimized window leaves the stored place alone, so the last normal geometry
    // survives. Only the maximized flag is written in every state.
    if (windowState() == Qt::WindowNoState) {
        settings->SetValue(prefix + QStringLiteral("left"), int32_t(geometry().x()));
        settings->SetValue(prefix + QStringLiteral("top"), int32_t(geometry().y()));
        settings->SetValue(prefix + QStringLiteral("width"), int32_t(width()));
        settings->SetValue(prefix + QStringLiteral("height"), int32_t(height()));
    }
    settings->SetValue(prefix + QStringLiteral("maximized"), isMaximized());
    // A hidden panel keeps its stored size, so an app window without navigation does not overwrite
    // it.
    if (fNavigationView->isVisibleTo(this))
        settings->SetValue(prefix + QStringLiteral("navigation.width"), int32_t(fNavigationView->width()));
    if (fMessagesView->isVisibleTo(this))
        settings->SetValue(prefix + QStringLiteral("messages.height"), int32_t(fMessagesView->height()));
}

void TMainWindow::UILock() {
    // Locks nest: only the first one stops painting, and only the unlock that brings the counter
    // back to 0 starts it again. Each UILock therefore needs its own UIUnlock.
    if (fUILockCounter++ == 0) {
        fMainToolBar->setUpdatesEnabled(false);
        fMainViewHost->setUpdatesEnabled(false);
    }
}

void TMainWindow::UIUnlock() {
    // An unlock without a lock leaves the counter at 0, so it cannot cancel a later lock.
    if (fUILockCounter > 0) --fUILockCounter;
    if (fUILockCounter == 0) {
        fMainViewHost->setUpdatesEnabled(true);
        fMainToolBar->setUpdatesEnabled(true);
    }
}

void TMainWindow::NavigationViewShow() {
    fNavigationView->show();
}

void TMainWindow::NavigationViewHide() {
    fNavigationView->hide();
}

void TMainWindow::MessagesViewShow() {
    if (!fMessagesView->isVisibleTo(this)) fMessagesView->show();
}

void TMainWindow::MessagesViewHide() {
    fMessagesView->hide();
}

void TMainWindow::MainMenuShow() {
    menuBar()->show();
}

void TMainWindow::MainMenuHide() {
    menuBar()->hide();
}

void TMainWindow::ToolbarShow() {
    fMainToolBar->show();
}

void TMainWindow::ToolbarHide() {
    fMainToolBar->hide();
}

void TMainWindow::StatusBarShow() {
    fStatusBar->show();
}

void TMainWindow::StatusBarHide() {
    fStatusBar->hide();
}

void TMainWindow::Listen() {
    // The listener's callback may run after the window is gone; the guarded pointer turns such a
    // call into nothing.
    const QPointer<TMainWindow> self(this);
    fListener =
        std::make_unique<TAppInstanceListener>(fSessionID, [self](uint32_t AID, const QString& AText) {
            if (self) self->OnCopyData(AID, AText);
        });
    // Needs the listener's socket path, so the listener is created first. The visibility given
    // here is that of the moment, and showEvent updates it later.
    TAppInstances::Register({fListener->SocketPath(), getpid(), Environment().fApplicationFileName,
                             gMainWindowManager && gMainWindowManager->IsIDE(), isVisible()});
}

void TMainWindow::Initialize(bool ADebug) {
    // Without a logged-in user nothing is started and nothing is reported, so the login must be
    // complete before this call.
    if (!fClient->GetIsLoggedUser()) return;
    try {
        fClient->JSEngineCreate();
        fClient->JSContextCreate(ADebug);
        Listen();
        JSProcessMessagesTimer->start();
        // Besides the 10 ms timer, the pump also runs when the event loop wakes and just before it
        // sleeps, so script messages need not wait for the next tick.
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TMainWindow::JSProcessMessages);
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                    &TMainWindow::JSProcessMessages);
        }
        // Until this is set the pump returns at once, even though its timer already runs. If a
        // step above throws, it stays false and no application is started.
        fInitialized = true;
        QTimer::singleShot(ADebug ? 250 : 50, this, &TMainWindow::StartApplicationRun);
    } catch (const std::exception& e) {
        LogStartError(QString::fromUtf8(e.what()));
    }
}

void TMainWindow::JSProcessMessages() {
    // A pump reached from inside a running one (a script that waits, a dialog it opens) returns.
    if (!fInitialized || fPumping || !fClient->GetIsLoggedUser()) return;
    fPumping = true;
    try {
        fClient->JSContextProcessMessages(false);
    } catch (const std::exception& e) {
        LogStartError(QString::fromUtf8(e.what()));
    }
    // Reached after a caught exception too; otherwise one failing script message would stop the
    // pump for good.
    fPumping = false;
}

void TMainWindow::StartApplicationRun() {
    // Painting of the tool bar and the view host stays off while the application builds its views.
    // The lock outlives this method: the callbacks given to Run release it.
    UILock();
    TRef<IApplication> instance;
    try {
        TUINavigationNode* root = fClient->GetUIManager()->Navigation()->Root();
        TApplication* app = root ? root->App() : nullptr;
        if (!app) {
            UIUnlock();
            return;
        }
        // The program's own command line switches are handed to the application as name and value
        // pairs.
        QList<QPair<QString, QString>> arguments;
        const QStringList commandLine =
            gMainWindowManager ? gMainWindowManager->CommandLine() : QStringList();
        for (const TCmdLineSwitch& entry : CmdLineSwitches(commandLine))
            arguments.append({entry.Name, entry.Value});
        const TRef<TApplicationArguments> args = fClient->NewApplicationArguments(arguments);
        instance = app->NewAppInstance(args.get());
    } catch (const std::exception& e) {
        LogStartError(QString::fromUtf8(e.what()));
        UIUnlock();
        return;
    }
    // Kept before Run is called, so messages from other instances can reach the application while
    // it is still starting.
    fStartApplication = instance;
    if (!instance) {
        UIUnlock();
        return;
    }
    try {
        // Holds the script object for as long as the window uses it; the destructor makes it weak
        // again.
        instance->MakeStrong();
        Action_App->setText(fClient->GetSystemName());
        if (!gMainWindowManager || gMainWindowManager->App().isEmpty()) {
            Action_Dev->setText(QStringLiteral("&Development"));
            Action_Help->setText(QStringLiteral("&Help"));
        }
        Action_App_CloseApp->setText(UIResources::Text(TUIText::CloseApp) + QStringLiteral("   "));
        // Run may finish after the window has been deleted, so both callbacks test this pointer
        // before they touch the window.
        const QPointer<TMainWindow> self(this);
        instance->Run(
            [self](const TVariant&) {
                if (!self) return;
                self->UIUnlock();
                self->show();
                // The toast handler is registered once the window runs, so early activations reach it.
                QTimer::singleShot(0, self, [self] {
                    if (!self || !gMainWindowManager) return;
                    gMainWindowManager->OnToastActivated(
                        self, [self](const QString& AId, const QString& AArguments) {
                            if (self) emit self->ToastActivated(AId, AArguments);
                        });
                });
            },
            [self](TErrorData* AError) {
                // Marked before the window is tested, so the error counts as handled even when the
                // window is already gone. A failed start still unlocks and shows the window.
                if (AError) AError->_handled = true;
                if (!self) return;
                LogStartError(ErrorText(AError));
                self->UIUnlock();
                self->show();
            });
    } catch (const std::exception& e) {
        LogStartError(QString::fromUtf8(e.what()));
    }
}

void TMainWindow::OnCopyData(uint32_t AID, const QString& AText) {
    // The listener starts before the application does; messages that come in between are dropped.
    if (!fStartApplication) return;
    try {
        // The command is matched without regard to case, so "IDE.Start" works too. An application
        // that gives no IDE object ignores it.
        if (AID == SMessageIDEStart && AText.compare(QLatin1String("ide.start"), Qt::CaseInsensitive) == 0) {
            if (const TRef<IApplication> ide = fStartApplication->IDE())
                ide->Call(QStringLiteral("startDebugger"), {});
        } else if (AID == SMessageText) {
            fStartApplication->Call(QStringLiteral("onMessage"), {TVariant(AText)});
        }
    } catch (const std::exception& e) { // the sender hears 1 all the same
        Log()->LogInfo(QString::fromUtf8(e.what()));
    }
}

void TMainWindow::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    // Before Listen there is no entry to update; Listen then registers the current visibility
    // itself.
    if (!fListener) return;
    try {
        TAppInstances::SetVisible(fListener->SocketPath(), true);
    } catch (const std::exception& e) {
        Log()->LogError(QString::fromUtf8(e.what()));
    }
}

void TMainWindow::closeEvent(QCloseEvent* AEvent) {
    // Must come before RemoveMainWindow. With two windows open the count here is 2 and nothing is
    // stored; after the removal it would be 1, and this window would store its layout although
    // another is still open.
    UILayoutSave();
    AEvent->accept();
    if (gMainWindowManager) {
        gMainWindowManager->RemoveToastActivated(this);
        gMainWindowManager->RemoveMainWindow(this);
    }
    // The window is still inside its own event handler, so deletion has to wait for the event
    // loop.
    deleteLater();
}

bool TMainWindow::eventFilter(QObject* AWatched, QEvent* AEvent) {
    const QEvent::Type type = AEvent->type();
    // Only left button presses and key presses count; pointer moves and the wheel do not. The
    // event is just observed and goes on to its receiver.
    if ((type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) ||
        type == QEvent::KeyPress)
        fLastUserActionTime = uint64_t(fClock.elapsed());
    return QMainWindow::eventFilter(AWatched, AEvent);
}
