// The desktop client's session window: one client object (one login, one script engine, one start
// app) per window, several windows per process.
#include "desktop/shell/Calvenor.MainWindow.h"

#include "desktop/shell/Calvenor.AppInstances.h"
#include "desktop/shell/Calvenor.MainWindow.JS.h"
#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.MainWindow.Navigation.h"
#include "desktop/shell/Calvenor.Resources.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.Login.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Events.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Localizations.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"
#include "Client/session/Session.Socket.h"
#include "Client/v8/v8.Watchdog.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Resources.h"
#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"
#include "Communication/Socket.ResponseWait.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRandomGenerator>
#include <QSplitter>
#include <QStyle>
#include <QStyleOption>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

#include <unistd.h>

// Runs one session window from construction to teardown: it builds the menus, bars and splitters,
// hosts the script engine and carries events between the client, the scripts and the views. The
// constructor prepares widgets, client and listener. Initialize, which needs a logged-in client,
// creates the engine and then schedules StartApplicationRun, which runs the start app and shows
// the window. From then on timers and event loop signals pump script messages, while other
// windows, the server and toasts reach the scripts through OnCopyData and CallAppInstances. The
// destructor takes this apart in a fixed order, because views and scripts still need the client
// while they go. gMainWindowManager, shared by the windows, may be null, and the code here tests
// for that.
IMainWindowManager* gMainWindowManager = nullptr;

namespace {

using UIResources::TUIText;

constexpr int SNavigationWidth = 250;
constexpr int SMessagesHeight = 150;
constexpr int SSplitterSize = 3;

// The program's own Exception carries its text as a QString, so it is taken from there; any other
// exception's what() is read as UTF-8.
QString ExceptionText(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

// The names of the screen fonts that developer mode hands the client; made once.
const QStringList* ScreenFonts() {
    // A function-local static lives until the process ends, so the pointer handed to the client in
    // Initialize stays valid however long a window or its client lives.
    static const QStringList fonts = QFontDatabase::families();
    return &fonts;
}

void AppendUtf8(const QString& AFile, const QByteArray& AText, bool AAppend) {
    // The folder is created first because opening a file does not create missing parents.
    QDir().mkpath(QFileInfo(AFile).path());
    QFile file(AFile);
    // Qt's Append mode implies writing, so it needs no WriteOnly beside it; the other branch
    // empties an existing file. Failure to open throws, and in Initialize that ends the start-up
    // with a row in the messages panel.
    if (!file.open(AAppend ? QIODevice::Append : QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot write ") + AFile + QStringLiteral(": ") + file.errorString());
    file.write(AText);
}

// Where a script error arose, for the log: the app whose cached files hold the module (its name
// from the module's folder below the apps root), the module and the line.
QString ScriptErrorPlace(const QString& AModule, int32_t ALine, int32_t AColumn) {
    if (AModule.isEmpty()) return {};
    const QString root = Environment().fAppsRootDir;
    const QUrl url(AModule);
    const QString path = url.isLocalFile() ? url.toLocalFile() : AModule;
    QString place;
    if (path.startsWith(root)) {
        // With the root "/apps/", the path "/apps/acme/crm/main.js" leaves the folder "acme/crm"
        // and gives "App: acme.crm, ". A file directly in the root has the folder ".", which names
        // no app, so the place then starts at the module.
        const QString folder = QFileInfo(path.mid(root.size())).path();
        if (folder != u".")
            place = QStringLiteral("App: ") + QString(folder).replace(u'/', u'.') + QStringLiteral(", ");
    }
    return place + QStringLiteral("module: %1, line: %2, column: %3").arg(path).arg(ALine).arg(AColumn);
}

} // namespace

// The client's notifications, handed to the window while it lives.
class TMainWindowNotifications : public TInterfacedObject,
                                 public IOnClientConnectionTerminated,
                                 public IOnServerMessageNotification {
public:
    explicit TMainWindowNotifications(TMainWindow* AWindow) : fWindow(AWindow) {}
    // Both handlers drop the call once the window is gone, since the notifier may still hold a
    // reference to this object at that point.
    void OnClientConnectionTerminated(TObject*, const QString& ADescription) override {
        if (fWindow) fWindow->OnClientConnectionTerminated(ADescription);
    }
    void OnServerMessageNotification(TObject*, const QString& AMessage, IParameters*) override {
        if (fWindow) fWindow->OnServerMessageNotification(AMessage);
    }

private:
    // A weak pointer that Qt clears when the window is destroyed; a plain pointer would dangle,
    // because this object is reference counted and its lifetime is not tied to the window's.
    QPointer<TMainWindow> fWindow;
};

// ---------------------------------------------------------------------------------------------
// TToolBarEx

TToolBarEx::TToolBarEx(QWidget* AParent) : QToolBar(AParent) {
    // Without tracking, Qt sends move events just while a mouse button is held, and the close
    // button's hover state in mouseMoveEvent would not follow the pointer.
    setMouseTracking(true);
    connect(this, &QToolBar::iconSizeChanged, this, [this] { KeepButtonRowHeight(); });
    KeepButtonRowHeight();
    PlaceCloseButton();
}

int TToolBarEx::ButtonRowHeight() const {
    // The probe is measured and not shown. It gets the bar's font and icon size, a transparent
    // icon and a text with a capital and a descender, so its size hint is that of a real button
    // with icon and text.
    QToolButton probe;
    probe.setFont(font());
    probe.setAutoRaise(true);
    probe.setIconSize(iconSize());
    probe.setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QPixmap icon(iconSize());
    icon.fill(Qt::transparent);
    probe.setIcon(QIcon(icon));
    probe.setText(QStringLiteral("Xg"));
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    // Margin and frame count twice, above and below. A probe 30 high with an item margin of 1, a
    // frame of 1 and no layout margins gives 30 + 2 * 2 = 34.
    const int edge = style()->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, this) +
                     style()->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, this);
    return probe.sizeHint().height() + 2 * edge + margins.top() + margins.bottom();
}

void TToolBarEx::KeepButtonRowHeight() {
    // A minimum height keeps the bar as high as a row of buttons even while it holds none, so the
    // views below do not jump when an app's commands come and go.
    setMinimumHeight(ButtonRowHeight());
}

void TToolBarEx::changeEvent(QEvent* AEvent) {
    QToolBar::changeEvent(AEvent);
    // The base class has handled the event by now, so the probe measures with the new font or
    // style. Icon size changes come through the signal connected in the constructor.
    if (AEvent->type() == QEvent::FontChange || AEvent->type() == QEvent::StyleChange) KeepButtonRowHeight();
}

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
    // With a font height of 16 the side is 18; in a bar 800 wide and 34 high the square starts at
    // x 781 and y 8, which leaves one pixel free at the right. The rectangle serves painting,
    // hover, tooltip and click alike, so all four agree on where the button is.
    fCloseButtonDrawRect = QRect(width() - side - 1, (height() - side) / 2, side, side);
}

bool TToolBarEx::event(QEvent* AEvent) {
    if (AEvent->type() == QEvent::ToolTip && fShowCloseButton && !fCloseButtonHint.isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(AEvent);
        // Only a pointer over the square gets the hint. Elsewhere the event goes on to the base
        // class, which shows the bar's own tooltip, such as the developer hint set in Initialize.
        if (fCloseButtonDrawRect.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), fCloseButtonHint, this, fCloseButtonDrawRect);
            return true;
        }
    }
    return QToolBar::event(AEvent);
}

void TToolBarEx::resizeEvent(QResizeEvent* AEvent) {
    QToolBar::resizeEvent(AEvent);
    PlaceCloseButton();
}

void TToolBarEx::paintEvent(QPaintEvent* AEvent) {
    // The base class paints first, so the text and the close button lie on top of the bar's
    // background.
    QToolBar::paintEvent(AEvent);
    QPainter painter(this);
    if (!fInfoText.isEmpty()) {
        QFont font = painter.font();
        font.setItalic(true);
        painter.setFont(font);
        painter.setPen(TStyleColors::ToQColor(TStyleColors::GrayText));
        // The strip ends just left of the close button's square. That place is kept free even
        // while the button is not shown, so the text does not move when SetShowCloseButton
        // switches it.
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

void TToolBarEx::mouseMoveEvent(QMouseEvent* AEvent) {
    const bool hot = fCloseButtonDrawRect.contains(AEvent->position().toPoint());
    // A repaint is asked for just when the pointer crosses the square's edge, not on every move.
    // The state is tracked while the button is hidden too; paintEvent and mouseReleaseEvent are
    // the ones that test fShowCloseButton.
    if (hot != fCloseButtonHot) {
        fCloseButtonHot = hot;
        update();
    }
    QToolBar::mouseMoveEvent(AEvent);
}

void TToolBarEx::leaveEvent(QEvent* AEvent) {
    // Leaving the widget brings no further move event, so the highlight has to be cleared here or
    // it would stay on.
    if (fCloseButtonHot) {
        fCloseButtonHot = false;
        update();
    }
    QToolBar::leaveEvent(AEvent);
}

void TToolBarEx::mouseReleaseEvent(QMouseEvent* AEvent) {
    // A release on the visible button is consumed here and does not reach QToolBar. Without a
    // handler in fOnCloseClick the release takes the normal path.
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
        // The stretch of 1 goes to the middle panel alone; panels 0 and 2 keep the fixed widths
        // that FitPanels gives them.
        addWidget(fPanels[i], i == 1 ? 1 : 0);
    }
    // Panel 1 takes what the other two and the bar's gaps leave, and never asks for more: a
    // minimum of its own (its text's, or a width fitted in a resize) would widen the window.
    fPanels[1]->setSizePolicy(QSizePolicy::Ignored, fPanels[1]->sizePolicy().verticalPolicy());
    fPanels[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void TStatusBarEx::SetPanelText(int AIndex, const QString& AText) {
    // AIndex must be 0, 1 or 2, as it indexes the array unchecked. The widths are fitted again at
    // once, because panels 0 and 2 are as wide as their text.
    fPanels[AIndex]->setText(AText);
    FitPanels();
}

void TStatusBarEx::FitPanels() {
    // The extra "!" in the measured text gives a little slack, so the last character is not cut
    // off. Panel 1 is left out because it takes the remaining space.
    const QFontMetrics metrics(font());
    for (int i : {0, 2})
        fPanels[i]->setFixedWidth(metrics.horizontalAdvance(fPanels[i]->text() + u'!'));
}

void TStatusBarEx::resizeEvent(QResizeEvent* AEvent) {
    QStatusBar::resizeEvent(AEvent);
    FitPanels();
}

// ---------------------------------------------------------------------------------------------
// TMainWindow

TMainWindow::TMainWindow(QWidget* AParent)
    : QMainWindow(AParent), fSessionID(QRandomGenerator::system()->generate64()) {
    // The clock must run before Now() is first called further down; the window's session time and
    // idle time are milliseconds on this clock.
    fClock.start();
    // Without a manager the three flags are false and the window behaves as a plain session
    // window.
    const IMainWindowManager* manager = gMainWindowManager;
    const bool app = manager && !manager->App().isEmpty();
    const bool layout = manager && manager->IsLayoutDesigner();
    const bool debug = manager && manager->IsDebug();
    setObjectName(QStringLiteral("TYRMainWindow"));
    setWindowTitle(QStringLiteral("Quorvane"));
    // Closing the window hides it and leaves the object alive; its owner has to delete it, and the
    // session's teardown happens in the destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // The timers are made here but not started. Initialize starts the session and script timers
    // once there is a login and an engine, and the event loop's idle signal starts
    // ToolbarTimerUpdate.
    SessionTimer = new QTimer(this);
    SessionTimer->setInterval(60000);
    ToolbarTimerInit = new QTimer(this);
    ToolbarTimerInit->setInterval(200);
    ToolbarTimerUpdate = new QTimer(this);
    ToolbarTimerUpdate->setInterval(200);
    JSProcessMessagesTimer = new QTimer(this);
    JSProcessMessagesTimer->setInterval(10);
    connect(JSProcessMessagesTimer, &QTimer::timeout, this, &TMainWindow::JSProcessMessages);

    BuildMenus();

    fMainToolBar = new TToolBarEx(this);
    fMainToolBar->setWindowTitle(QStringLiteral("MainToolBar"));
    fMainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    fMainToolBar->setIconSize(QSize(24, 24));
    fMainToolBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, fMainToolBar);
    fMainToolBar->setVisible(
        V2Bool(WindowSettings()->ValueDefault(QStringLiteral("main-toolbar.visible"), true), true));
    ConnectActions();

    // A window for one app takes its app menu's caption from the start app; the Development and
    // Help menus keep theirs, or a visible menu would have no caption to open it by.
    if (app) Action_App->setText(QString());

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
    fIcons = new TIconsImageList(this, QSize(24, 24));
    fIconsSmall = new TIconsImageList(this);
    fNavigationView = new TNavigationView(this, this);
    fNavigationViewSplitter->addWidget(fNavigationView);
    fNavigationView->SetIsIDE(manager && manager->IsIDE());
    fNavigationView->setMinimumWidth(100);
    fMainViewHost = new TMainViewHost(fNavigationViewSplitter, this);
    fNavigationViewSplitter->addWidget(fMainViewHost);
    fNavigationViewSplitter->setStretchFactor(1, 1);
    fMessagesView = new TMessagesView(fMessagesViewSplitter);
    fMessagesViewSplitter->addWidget(fMessagesView);
    fMessagesView->setMinimumHeight(50);
    fMessagesView->setFocusPolicy(Qt::NoFocus);
    // The messages panel starts hidden and opens with the first message through MessageAdded,
    // unless fMessagesKeptHidden is set.
    fMessagesView->hide();
    fMessagesViewSplitter->setStretchFactor(0, 1);
    box->addWidget(fMessagesViewSplitter);
    setCentralWidget(central);

    fStatusBar = new TStatusBarEx(this);
    setStatusBar(fStatusBar);
    fStatusBar->SetPanelText(0, QStringLiteral("Quorvane v") + TYRClient::GetVersion());
    fStatusBar->SetPanelText(
        2,
        CalvenorResources::SSessionTime +
            QStringLiteral(": %1:%2     ").arg(0, 2, 10, QLatin1Char('0')).arg(0, 2, 10, QLatin1Char('0')));

    // The error callback belongs to the client and holds the window weakly, so a late report finds
    // a null pointer and not a destroyed window.
    const QPointer<TMainWindow> self(this);
    fClient = std::make_unique<TYRClient>(
        [] {
            const TRef<TClientSession> session = MakeRef<TClientSession>();
            // The window's own session asks for server messages, which arrive at
            // OnServerMessageNotification; the short-lived client in PasswordLogsIn does not
            // switch them on.
            session->SetEnableServerMessages(true);
            return TRef<ISession>(session.get());
        },
        [self](TErrorData* AError) {
            if (self) self->OnClient_ErrorHandler(AError);
        });
    TYRClient::SetEnableCache(true);
    fClient->SetEnableLocalizationLogging(!app && !debug);
    fLastUserActionTime = Now();
    connect(SessionTimer, &QTimer::timeout, this, &TMainWindow::SessionTimer_Timer);

    resize(1008, 791);
    if (app) NavigationViewHide();
    Action_Dev_DebugWithVSCode->setVisible(false);
    // The system setting outranks the light or dark flag: with IsThemeSystem and IsThemeLight both
    // true, System alone is ticked. Exactly one of the three items ends up checked.
    Action_Help_Theme_Light->setChecked(!TStyleUtils::IsThemeSystem && TStyleUtils::IsThemeLight);
    Action_Help_Theme_Dark->setChecked(!TStyleUtils::IsThemeSystem && !TStyleUtils::IsThemeLight);
    Action_Help_Theme_System->setChecked(TStyleUtils::IsThemeSystem);
    // The window is not shown yet, so isVisible() would be false for every child;
    // isVisibleTo(this) tells whether the bar will appear together with the window.
    Action_Help_ToolBar->setChecked(fMainToolBar->isVisibleTo(this));
    if (layout) {
        MessagesViewHide();
        // Keeps incoming messages from opening the panel in the layout designer. An explicit
        // MessagesViewShow clears the flag again.
        fMessagesKeptHidden = true;
        MainMenuHide();
    }
    qApp->installEventFilter(this);
    UILayoutLoad();
    try {
        // A failure to listen is logged and the window goes on without taking messages from other
        // processes. That is why the code that uses fListener later tests it for null.
        Listen();
    } catch (const std::exception& e) {
        Log()->LogError(ExceptionText(e));
    }
}

TMainWindow::~TMainWindow() {
    // The order of the teardown matters. Whatever could call into the engine stops first, then the
    // app instances and their subscriptions go, then the registry entry, then the views that
    // depend on the client, then the client, and the view host comes last.
    SessionTimer->stop();
    JSProcessMessagesTimer->stop();
    // The watchdog was built on the client's script context and its callback uses this window by
    // plain pointer, so it has to go before both.
    fScriptWatch.reset();
    // The dispatcher signals stay connected until the QObject part is destroyed; with the flag
    // down, JSProcessMessages returns at once if one of them fires during the teardown.
    fInitialized = false;
    // Log Out: the next start asks for the login again.
    if (fResetRememberMe) {
        LoginSettings()->SetValue(QStringLiteral("server.logintoken"), QString());
        LoginSettings()->SetValue(QStringLiteral("server.rememberme"), false);
    }
    UnregisterForNotifications();
    AppToolbarUnInit(true);
    // Read once, so the later steps that need a logged-in client all decide alike.
    const bool logged = fClient->GetIsLoggedUser();
    if (fNotifications) {
        if (TYRClientNotifier* notifier = fClient->GetNotifier())
            notifier->Unsubscribe(static_cast<IOnClientConnectionTerminated*>(fNotifications.get()));
        fNotifications = nullptr;
    }
    if (logged) {
        // Every app instance goes at once, whatever its scripts say.
        for (const TRef<IApplication>& instance : fClient->ApplicationInstances()) {
            // The start app is left out here and closed further down, by Close and not ForceClose,
            // after the other instances have gone. Each instance has its own try block, so one
            // that fails does not keep the rest open.
            if (!instance || instance.get() == fStartApplication.get()) continue;
            try {
                instance->MakeWeak();
                if (auto* app = dynamic_cast<TApplication*>(instance.get())) app->ForceClose();
            } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the instance goes with the engine
            }
        }
    }
    if (TUIManager* ui = logged ? fClient->GetUIManager() : nullptr) {
        // Session and navigation events are cut off before the start app closes, so its last
        // scripts can no longer drive this window's panels. The view events stay connected until
        // the client is gone, because the views still need the host to free their natives.
        ui->Sync(static_cast<IUISessionEvents*>(nullptr));
        ui->Sync(static_cast<IUINavigationEvents*>(nullptr));
    }
    // The member is emptied before the app closes, so an OnCopyData or CallAppInstances that
    // arrives in the meantime finds no start app to call.
    if (const TRef<IApplication> start = std::exchange(fStartApplication, nullptr)) {
        try {
            start->MakeWeak();
            if (auto* app = dynamic_cast<TApplication*>(start.get())) app->Close({}, {});
        } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the instance goes with the engine
        }
    }
    // The colours' design values go before the engine, which frees what scripts no longer hold.
    if (logged) {
        try {
            fClient->JSEval<TVariant>(QStringLiteral("__colors = undefined"),
                                      QStringLiteral("__colors.cleanup.js"));
        } catch (
            const std::exception&) { // NOLINT(bugprone-empty-catch): an engine that never ran has no colours
        }
    }
    fMainToolbar_Commands.clear();
    fMainToolbar_FixedCommands.clear();
    fMessagesView->Clear();
    // Only what this process put on the clipboard goes.
    if (QClipboard* clipboard = QGuiApplication::clipboard(); clipboard && clipboard->ownsClipboard())
        clipboard->clear();
    if (gMainWindowManager) gMainWindowManager->RemoveMainWindow(this);
    // The cache goes with the last session of this user: no other window of any instance, visible
    // or still starting.
    if (logged && !OtherSessions(fListener ? fListener->SocketPath() : QString())) {
        try {
            fClient->ClearCache();
        } catch (const std::exception& e) {
            Log()->LogError(ExceptionText(e));
        }
    }
    if (fListener) {
        try {
            // The entry can still be in the registry while OtherSessions runs above, because that
            // check recognises and skips this window's own entry.
            TAppInstances::Unregister(getpid(), fListener->SocketPath());
        } catch (const std::exception& e) {
            Log()->LogError(QString::fromUtf8(e.what()));
        }
    }
    fListener.reset();
    // The apps view lets go of the client's navigation as it goes: before the client.
    delete std::exchange(fNavigationView, nullptr);
    // Both icon lists let go of the client before the icons kept for it are released, and all
    // three calls need a client that still exists.
    fIcons->InitForClient(nullptr);
    fIconsSmall->InitForClient(nullptr);
    TIconsImageList::UninitForClient(fClient.get());
    // The views go with the client's engine and free their natives through the host; the host after,
    // and a UI manager that outlives the client no longer reaches it. The client's end logs out.
    const TRef<TUIManager> ui(logged ? fClient->GetUIManager() : nullptr);
    fClient.reset();
    if (ui) ui->Sync(static_cast<IUIViewEvents*>(nullptr));
    fMainViewHost->Initialize(nullptr);
    delete std::exchange(fMainViewHost, nullptr);
}

bool TMainWindow::OtherSessions(const QString& AOwnSocket) {
    try {
        // An entry is this window's own only if socket and process id both match: windows of one
        // process share the id and differ in the socket. Any other entry counts as a live session
        // and keeps the cache.
        for (const TAppInstance& entry : TAppInstances::Read())
            if (entry.Socket != AOwnSocket || entry.Pid != int64_t(getpid())) return true;
    } catch (const std::exception& e) {
        // A registry that cannot be read keeps the cache.
        Log()->LogError(ExceptionText(e));
        return true;
    }
    return false;
}

void TMainWindow::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // The actions are children of the window, not of their menu, and are handed back so that their
    // members can later be renamed, enabled or connected.
    const auto item = [this](QMenu* AMenu, const QString& AText) {
        auto* action = new QAction(AText, this);
        AMenu->addAction(action);
        return action;
    };
    QMenu* appMenu = bar->addMenu(QStringLiteral("&Quorvane"));
    // A menu's own action stands for its caption in the menu bar, so setText on Action_App renames
    // the menu and setVisible on Action_Dev hides the whole menu.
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
    Action_Dev_StartIDE->setObjectName(QStringLiteral("Action_Dev_StartIDE"));
    Action_Dev_DebugWithIDE = item(devMenu, QStringLiteral("&Debug with IDE..."));
    Action_Dev_StartVSCode = item(devMenu, QStringLiteral("Start VS &Code..."));
    Action_Dev_DebugWithVSCode = item(devMenu, QStringLiteral("D&ebug with VS Code..."));
    Action_Dev_DebugStop = item(devMenu, QStringLiteral("S&top debugging"));
    devMenu->addSeparator();
    Action_Dev_ComMonitor = item(devMenu, QStringLiteral("C&ommunication Monitor..."));
    Action_Dev_ServerLogs = item(devMenu, QStringLiteral("Se&rver Logs"));
    Action_Dev_ServerLogs->setObjectName(QStringLiteral("Action_Dev_ServerLogs"));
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

    // This action is in none of the menus and starts hidden.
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

// The prefix keeps a separate layout for each kind of window. The tests go from the layout
// designer to the IDE to a single app, and the first match wins; for the app "acme.crm" the left
// edge is stored under "app:acme.crm.left". A plain window uses the bare keys.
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
    // This runs in the constructor, so a count of 0 means that no earlier window exists. The
    // manager must therefore count a window only after it has been constructed, or no window would
    // take the stored place.
    const bool first = !gMainWindowManager || gMainWindowManager->MainWindowCount() == 0;
    // Only the first window takes the stored place; a later one goes where the window manager
    // puts it.
    if (first) {
        const QRect frame = geometry();
        // The normal geometry is set before the maximised state, so the window has a size to
        // return to when the user restores it.
        setGeometry(value("left", frame.x()), value("top", frame.y()), value("width", frame.width()),
                    value("height", frame.height()));
        if (V2Bool(settings->ValueDefault(prefix + QStringLiteral("maximized"), false), false))
            setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        resize(value("width", width()), value("height", height()));
    }
    // Without stored values, a window of 1008 by 791 gives the navigation 202 (1008 / 5, rounded)
    // and leaves 806, and gives the messages 119 (15 percent) and leaves 672. The lower bound of 1
    // covers a stored panel size larger than the window.
    const int navigation = value("navigation.width", qRound(width() / 5.0));
    fNavigationViewSplitter->setSizes({navigation, std::max(1, width() - navigation)});
    const int messages = value("messages.height", qRound(height() * 0.15));
    fMessagesViewSplitter->setSizes({std::max(1, height() - messages), messages});
}

void TMainWindow::UILayoutSave() {
    // While several windows are open none of them stores its layout, so they do not overwrite one
    // another; the one that remains does.
    if (gMainWindowManager && gMainWindowManager->MainWindowCount() > 1) return;
    TSettings* settings = WindowSettings();
    const QString prefix = LayoutPrefix();
    // The frame of a maximised, minimised or full-screen window is not its normal one, so the last
    // normal place stays in the settings. The maximised flag is stored separately below.
    if (windowState() == Qt::WindowNoState) {
        settings->SetValue(prefix + QStringLiteral("left"), int32_t(geometry().x()));
        settings->SetValue(prefix + QStringLiteral("top"), int32_t(geometry().y()));
        settings->SetValue(prefix + QStringLiteral("width"), int32_t(width()));
        settings->SetValue(prefix + QStringLiteral("height"), int32_t(height()));
    }
    settings->SetValue(prefix + QStringLiteral("maximized"), isMaximized());
    // A hidden panel has no meaningful width, so the stored one is left alone. The messages panel
    // is treated the same way.
    if (fNavigationView->isVisibleTo(this))
        settings->SetValue(prefix + QStringLiteral("navigation.width"), int32_t(fNavigationView->width()));
    // Shared by every mode.
    settings->SetValue(QStringLiteral("navigation.searchBox"), fNavigationView->ShowSearchBox());
    if (fMessagesView->isVisibleTo(this))
        settings->SetValue(prefix + QStringLiteral("messages.height"), int32_t(fMessagesView->height()));
}

void TMainWindow::UILock() {
    // Locks nest, and painting stops at the first one. StartApplicationRun raises the counter to 1
    // and a script's lock through OnUILock to 2; painting resumes when both have been released.
    if (fUILockCounter++ == 0) {
        fMainToolBar->setUpdatesEnabled(false);
        fMainViewHost->setUpdatesEnabled(false);
    }
}

void TMainWindow::UIUnlock() {
    // The counter stops at 0, so a surplus unlock cannot push it below and make a later lock
    // ineffective.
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
    // Asking for the panel ends the kept-hidden state, so later messages may open it as well.
    fMessagesKeptHidden = false;
    if (!fMessagesView->isVisibleTo(this)) fMessagesView->show();
}

void TMainWindow::MessageAdded() {
    if (!fMessagesKeptHidden) MessagesViewShow();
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

// Other processes reach the window through this listener: a switch request brings it to the front,
// and every other message goes to OnCopyData.
void TMainWindow::Listen() {
    const QPointer<TMainWindow> self(this);
    fListener =
        std::make_unique<TAppInstanceListener>(fSessionID, [self](uint32_t AID, const QString& AText) {
            if (!self) return;
            if (AID == SMessageSwitchTo)
                self->SwitchTo();
            else
                self->OnCopyData(AID, AText);
        });
    // Registration needs the socket path and therefore follows the listener's creation. In the
    // constructor isVisible() is still false; showEvent sets the registry's flag later.
    TAppInstances::Register({fListener->SocketPath(), getpid(), Environment().fApplicationFileName,
                             gMainWindowManager && gMainWindowManager->IsIDE(), isVisible()});
}

// For a single colour named Red, developer mode yields var __colors = [new DesignPropertyValue(
// "Red", "Red" ),new DesignPropertyValue()], where the empty value at the end follows the last
// comma. Otherwise the array is empty. The script needs DesignPropertyValue defined in the context
// only in developer mode.
QString TMainWindow::ColorsScript(bool ADeveloperMode) {
    QString colors = QStringLiteral("var __colors = [");
    if (ADeveloperMode) {
        for (const TStyleColors::TMapEntry& color : TStyleColors::Colors)
            colors += QStringLiteral("new DesignPropertyValue( \"%1\", \"%1\" ),").arg(color.Name);
        colors += QStringLiteral("new DesignPropertyValue()");
    }
    return colors + u']';
}

// Milliseconds since the window was constructed, not the time of day, so a change of the system
// clock does not affect the idle lock or the session time. When fClockHook is set, it supplies the
// time in place of the clock.
int64_t TMainWindow::Now() const {
    return fClockHook ? fClockHook() : fClock.elapsed();
}

bool TMainWindow::StartedForApp() const {
    return gMainWindowManager && !gMainWindowManager->App().isEmpty();
}

void TMainWindow::QueueClose() {
    // The close runs later from the main thread's queue, when the window may already be destroyed;
    // the weak pointer turns the call into nothing then.
    const QPointer<TMainWindow> self(this);
    TMainThread::Queue([self] {
        if (self) self->close();
    });
}

void TMainWindow::SwitchTo() {
    // raise() does not bring back a minimised window, so it is restored first.
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
}

// Does nothing without a login. An exception anywhere in the body becomes a row in the messages
// panel and skips the rest; fInitialized then stays false, so no script messages are pumped and
// the start app is not run.
void TMainWindow::Initialize(bool ADebug) {
    if (!fClient->GetIsLoggedUser()) return;
    try {
        const IMainWindowManager* manager = gMainWindowManager;
        const bool ide = manager && manager->IsIDE();
        const bool app = manager && !manager->App().isEmpty();
        // Set before the first SessionTimer_Timer call, so that the status bar starts at 00:00.
        fSessionTime = Now();
        SessionTimer_Timer();

        fIcons->InitForClient(fClient.get());
        fIconsSmall->InitForClient(fClient.get());
        fNavigationView->SetIcons(fIconsSmall);
        fMessagesView->SetIcons(fIconsSmall);

        TUIManager* ui = fClient->GetUIManager();
        // The UI manager gets its receivers in steps: this window for session events and the host
        // for views now, and the navigation view further down, after it has been initialised with
        // the client.
        ui->Sync(static_cast<IUISessionEvents*>(this));
        ui->Sync(static_cast<IUIViewEvents*>(fMainViewHost));
        fMainViewHost->Initialize(fClient.get());
        // The member keeps the object so that the destructor can unsubscribe the same one.
        fNotifications = MakeRef<TMainWindowNotifications>(this);
        fClient->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(fNotifications.get()));

        if (ADebug) {
            // In debug mode the commands refresh every 30 seconds instead of every 200 ms. The
            // test for 30000 further down shows the double-click hint in that mode, where the user
            // may not want to wait for the next refresh.
            fToolbarTimerUpdateInterval = 30000;
            ToolbarTimerUpdate->setInterval(fToolbarTimerUpdateInterval);
        }

        // The engine comes before its context and the context before any JSEval; the scripts that
        // follow rely on this order.
        fClient->JSEngineCreate();
        fClient->JSContextCreate(ADebug);
        // An error no script frame catches (a Node.js timer's callback) is a row of the messages
        // panel and a record of the log, as the engine's own reports are.
        fClient->JSEval<TVariant>(
            QStringLiteral("process.on('uncaughtException', (error) => ui.messages.addError('Uncaught ' + String(error)));"),
            Environment().fAppsRootDir + QStringLiteral("$uncaught.js"));
        // A question closed without an answer is null to the script; the engine's bridge hands a
        // host's null over as undefined.
        fClient->JSEval<TVariant>(
            QStringLiteral("{ const ask = UI.prompt; Object.defineProperty(UI, 'prompt', { value: function prompt(...args) {"
                           " const answer = ask.apply(this, args); return answer === undefined ? null : answer; },"
                           " writable: true, configurable: true }); }"),
            Environment().fAppsRootDir + QStringLiteral("$prompt.js"));

        const bool developer = fClient->GetIsDeveloperMode();
        Action_Dev->setEnabled(developer && !ide);
        Action_Dev_ObjectCount->setVisible(false);
        Action_Dev_ObjectCount->setEnabled(false);
        if (developer) fClient->SetAvailableFonts(ScreenFonts());

        const QString types = Environment().fCacheRootDir + QStringLiteral("@types/quorvane/");
        // Evaluated in both modes, so __colors exists even when it is empty. The matching type
        // declaration is appended to types.d.ts in developer mode alone.
        fClient->JSEval<TVariant>(ColorsScript(developer), QStringLiteral("__colors.js"));
        if (developer)
            AppendUtf8(types + QStringLiteral("types.d.ts"), "var __colors: DesignPropertyValue[];\r\n",
                       true);

        QString library;
        QString declarations;
        GenerateUIBaseJS(library, declarations, developer);
        // Unlike types.d.ts above, this file is replaced as a whole, because the declarations are
        // generated anew at each start.
        if (developer) AppendUtf8(types + QStringLiteral("ui.d.ts"), declarations.toUtf8(), false);
        fClient->JSEval<TVariant>(library, Environment().fAppsRootDir + QStringLiteral("$uitypes.js"));

        fNavigationView->Initialize(fClient.get());
        ui->Sync(static_cast<IUINavigationEvents*>(fNavigationView));
        fNavigationView->ShowSearchBox(
            V2Bool(WindowSettings()->ValueDefault(QStringLiteral("navigation.searchBox"), false), false));

        // Has to come before the captions below, because Text() returns the translated strings
        // that this call loads.
        InitResourceStrings();

        using UIResources::Text;
        // A window for one app keeps its caption empty until StartApplicationCaptions sets it.
        if (!app) Action_App->setText(fClient->GetSystemName());
        Action_Dev->setText(QStringLiteral("&Development"));
        Action_Help->setText(Text(TUIText::Help));
        fMainToolBar->SetCloseButtonHint(Text(TUIText::CloseApp) + QStringLiteral(" (Ctrl+F4)"));
        Action_App_CloseApp->setText(Text(TUIText::CloseApp) + QStringLiteral("   "));
        Action_App_NewWindow->setText(Text(TUIText::NewWindow));
        Action_App_LogOut->setText(Text(TUIText::LogOut));
        Action_Help_Theme_Light->setText(Text(TUIText::LightThemeDefault));
        Action_Help_Theme_Dark->setText(Text(TUIText::DarkTheme));
        Action_Help_Theme_System->setText(Text(TUIText::SystemTheme));
        Action_Help_About->setText(Text(TUIText::About));
        Action_Help_ToolBar->setText(Text(TUIText::ShowToolbar));
        Action_Help_Language->setText(
            QString(Text(TUIText::ChangeLanguage0)).replace(QStringLiteral("{0}"), fClient->GetLanguage()));
        Action_Help_Language->setEnabled(true);
        Action_Help_ChangePassword->setText(Text(TUIText::ChangePassword));
        Action_Help_ChangePassword->setEnabled(true);
        Action_Dev->setVisible(developer && !ide);

        if (developer && !ide && !app && fToolbarTimerUpdateInterval == 30000) {
            fMainToolBar->setToolTip(CalvenorResources::SDeveloperToolbarHint);
            fMainToolBar->SetInfoText(CalvenorResources::SDoubleClickToRefreshToolbar +
                                      QStringLiteral("   "));
        }

        if (developer) InitVSCodeProject();

        JSProcessMessagesTimer->start();
        StartScriptWatch();
        if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
            // Idle restarts the stopped refresh of the commands.
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
                if (fInitialized && !ToolbarTimerUpdate->isActive()) ToolbarTimerUpdate->start();
            });
            // The pump runs when the event loop wakes and before it sleeps, besides the 10 ms
            // timer, so script work does not have to wait for the next tick. With this window as
            // the receiver, Qt drops the connections when the window is destroyed.
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, &TMainWindow::JSProcessMessages);
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                    &TMainWindow::JSProcessMessages);
        }
        fInitialized = true;
        SessionTimer->start();
        // The short delay lets control return to the event loop before the start app runs, so what
        // this method has queued is handled first.
        QTimer::singleShot(ADebug ? 250 : 50, this, &TMainWindow::StartApplicationRun);
    } catch (const std::exception& e) {
        fMessagesView->AddError(ExceptionText(e));
    }
}

void TMainWindow::InitResourceStrings() {
    fMessagesView->UILock();
    TObjectLocalization* localization = nullptr;
    TRef<TInterfacedObject> keep;
    // The translations come from the data class of the root app. If the root, its app or a data
    // class of the expected type is missing, localization stays null and translate returns each
    // text unchanged.
    if (TUINavigationNode* root = fClient->GetUIManager()->Navigation()->Root())
        if (TApplication* app = root->App())
            if (auto* dataClass = dynamic_cast<TDataClass*>(app->GetDataClass())) {
                localization = dataClass->Localization();
                // Holds a reference while the Init calls below use the plain pointer that
                // translate captured.
                keep = TRef<TInterfacedObject>(localization);
            }
    const auto translate = [localization](const QString& AText) {
        return localization ? localization->Get(AText) : AText;
    };
    {
        // Releases the messages panel's lock when the block ends, also when one of the Init calls
        // throws.
        const TScopeGuard restore([&] { fMessagesView->UIUnlock(true); });
        CommonResources::Init(translate);
        ClientResources::Init(translate);
        UIResources::Init(translate);
        CalvenorResources::Init(translate);
    }
}

void TMainWindow::SessionTimer_Timer() {
    if (!fClient->GetIsLoggedUser()) return;
    // Whole minutes, rounded down: 3,725,000 ms are 62 minutes and show as 01:02. The two digits
    // are a minimum, so a session of 100 hours shows as 100:00.
    const int64_t minutes = (Now() - fSessionTime) / 60000;
    IGrantee* user = fClient->GetLoggedUser();
    // Keeps the part before the first colon, so the port is not shown: "server:8080" becomes
    // "server".
    const QString host = fClient->LoginHost().section(u':', 0, 0);
    fStatusBar->SetPanelText(
        2,
        (fClient->GetIsSecureConnection() ? QStringLiteral("(SSL/TLS) ") : QStringLiteral("(No SSL/TLS) ")) +
            (user ? user->GetName() : QString()) + u'@' + host + QStringLiteral(": ") +
            QStringLiteral("%1:%2     ")
                .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                .arg(minutes % 60, 2, 10, QLatin1Char('0')));
    auto* grantee = dynamic_cast<TGrantee*>(user);
    // The idle check rides on this one-minute timer, so the lock can come up to a minute after the
    // period has passed. A period of 0 turns locking off.
    if (grantee && grantee->GetLockingPeriod() > 0) CheckCurrentUserLockPeriod();
}

void TMainWindow::CheckCurrentUserLockPeriod() {
    auto* grantee = dynamic_cast<TGrantee*>(fClient->GetLoggedUser());
    // The timer keeps ticking while the lock screen's dialog runs its own event loop; the flag
    // stops those ticks from opening a second one.
    if (!grantee || fVerifyingUser) return;
    // The period is in minutes. With 5 minutes, 300,000 ms of idle time are not enough and 300,001
    // ms are.
    if (Now() - fLastUserActionTime <= int64_t(grantee->GetLockingPeriod()) * 60000) return;
    fVerifyingUser = true;
    // The flag is set before the call is queued, and the queued call lets the timer's handler
    // return before the modal dialog starts.
    QTimer::singleShot(0, this, &TMainWindow::ShowLockScreen);
}

void TMainWindow::ShowLockScreen() {
    // A frameless cover at half opacity over the client area, then the login window in
    // re-authentication mode until the password is the current login's.
    QWidget cover(nullptr, Qt::Window | Qt::FramelessWindowHint);
    cover.setObjectName(QStringLiteral("LockScreenCover"));
    cover.setWindowOpacity(0.5);
    // The whole client area: the menu bar, the tool bar and the status bar under the cover too.
    cover.setGeometry(QRect(mapToGlobal(QPoint(0, 0)), size()));
    cover.show();
    const QString password = gMainWindowManager ? gMainWindowManager->LoginPassword() : QString();
    // Cancelling the dialog or entering a wrong password opens a new one; a match is the only way
    // out of the loop.
    for (;;) {
        TLoginDlg dialog(fClient.get(), false);
        dialog.SetReauthenticateMode(true);
        dialog.SetUserName(gMainWindowManager ? gMainWindowManager->LoginUser()
                                              : fClient->GetLoggedUser()->GetName());
        dialog.SetPassword(QString());
        const bool accepted = dialog.exec() == QDialog::Accepted;
        QString entered = dialog.Password();
        // A login with a token the server issued has no password here to compare: the server
        // checks the one entered.
        const bool issued = IsIssuedLoginToken(password);
        // The entered text is looked at only after the dialog was accepted. For an issued token it
        // is tried against the server, otherwise it is compared with the login's password in
        // memory.
        const bool same = accepted && (issued ? PasswordLogsIn(entered) : entered == password);
        // The password the server accepted replaces the token in the manager, so the next lock can
        // compare in memory.
        if (same && issued && gMainWindowManager) gMainWindowManager->SetPassword(entered);
        entered.fill(u'\0');
        if (same) break;
    }
    // Restarts the idle time before the flag is cleared; with the old time the next timer tick
    // would lock the window again.
    fLastUserActionTime = Now();
    fVerifyingUser = false;
}

bool TMainWindow::PasswordLogsIn(const QString& APassword) const {
    if (APassword.isEmpty()) return false;
    // A second client does the trial login, so the window's own session is left as it is. It has
    // no error callback, which keeps a wrong password out of the messages panel.
    TYRClient probe([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    try {
        const bool loggedIn = probe.Login(fClient->LoginHost(), fClient->GetLoggedUser()->GetName(), APassword,
                                          TLoginDlg::ApplicationType, false);
        // The login served the check alone, so the session it opened is ended at once.
        if (loggedIn) probe.Logout();
        return loggedIn;
    } catch (const std::exception& e) {
        // A server that cannot be reached ends here too: the error is logged and the answer is
        // false, so the lock stays.
        Log()->LogError(ExceptionText(e));
        return false;
    }
}

void TMainWindow::CheckRootPassword() {
    const IMainWindowManager* manager = gMainWindowManager;
    // A login by token has no typed password to compare, so the question is left out.
    if (!manager || !fClient->GetIsLoggedUser() || manager->LoginTokenGiven()) return;
    if (manager->LoginUser() != QLatin1String(RootUserName)) return;
    const QString factory =
        V2Str(LoginSettings()->ValueDefault(QStringLiteral("root.factory-password"), RootFactoryPassword));
    if (manager->LoginPassword() != factory) return;
    // The result is the index of the pressed button, so 0 stands for Change Password. The menu
    // action is triggered so that the change takes the same path as from the menu.
    if (ShowMessage(QStringLiteral("It is recommended to change the default Root Administrator password."),
                    {QStringLiteral("Change Password"), QStringLiteral("Cancel")}, IDI_WARNING, 0,
                    QStringLiteral("Change the default Root Administrator password question")) == 0)
        Action_Help_ChangePassword->trigger();
}

namespace {

// The app a running script belongs to: the folder of the script below the apps' root, dotted as app
// names are; else the script's own name.
QString AppOfScript(const QString& AScript, const QString& AAppsRoot) {
    const QString path = SmartUrlToFilePath(AScript);
    // With the root "/apps/", the script "/apps/acme/crm/main.js" gives "acme.crm". A script
    // outside the root, or directly in it, gives its file name, such as "main.js".
    if (!AAppsRoot.isEmpty() && path.startsWith(AAppsRoot)) {
        const QString folder = QFileInfo(path.mid(AAppsRoot.size())).path();
        if (!folder.isEmpty() && folder != u".") return QString(folder).replace(u'/', u'.');
    }
    return QFileInfo(path).fileName();
}

} // namespace

void TMainWindow::StartScriptWatch() {
    Tv8Context* context = fClient->JSContext();
    // Without a script context there is nothing to watch, and fScriptWatch stays null;
    // JSProcessMessages tests for that.
    if (!context) return;
    // Whole seconds; 0 leaves the scripts unwatched.
    const int32_t seconds = V2Int(SettingsUI()->ValueDefault(QStringLiteral("ScriptNotRespondingSeconds"), 10), 10);
    const QString appsRoot = fClient->Session()->fAppsRootDir;
    // A negative setting is raised to 0. The first callback asks what to do about a script that
    // stands still; the second reports one that was stopped. The second uses this window by plain
    // pointer, which is why the destructor resets the watchdog early.
    fScriptWatch = std::make_unique<Tv8Watchdog>(
        context, std::chrono::seconds(std::max(seconds, 0)),
        [appsRoot](const QString& AScript) {
            // The window itself stands still in the script: the box is the one thing that answers.
            TMessageDialog box(QApplication::activeWindow());
            box.Prepare(QStringLiteral("The app %1 is not responding. Stop it?").arg(AppOfScript(AScript, appsRoot)),
                        {QStringLiteral("Stop"), QStringLiteral("Wait")}, IDI_WARNING, 0, QString());
            box.setWindowTitle(QStringLiteral("App Not Responding"));
            box.raise();
            // Stop needs an accepted box with button 0. Closing the box in any other way counts as
            // Wait, so no app is stopped by accident.
            const bool stop = box.exec() == QDialog::Accepted && box.Result() == 0;
            return stop ? Tv8Watchdog::TAnswer::Stop : Tv8Watchdog::TAnswer::Wait;
        },
        [this, appsRoot](const QString& AScript) {
            fMessagesView->AddError(
                QStringLiteral("The app %1 did not respond and was stopped.").arg(AppOfScript(AScript, appsRoot)),
                AScript);
        });
}

void TMainWindow::JSProcessMessages() {
    // A pump reached from inside a running one (a script that waits, a dialog it opens) returns,
    // as does one while a script that stands still is asked about or a request waits for the server.
    if (!fInitialized || fPumping || !fClient->GetIsLoggedUser()) return;
    if ((fScriptWatch && fScriptWatch->Asking()) || ResponseWaitActive()) return;
    // Set before the scripts run, because a script that opens a dialog starts a nested event loop
    // whose timer and signals call this method again.
    fPumping = true;
    try {
        fClient->JSContextProcessMessages(false);
    } catch (const std::exception& e) {
        // An error from a script ends this round and becomes a row in the panel; the flag is
        // cleared below, so the next round can run.
        fMessagesView->AddError(ExceptionText(e));
    }
    fPumping = false;
}

void TMainWindow::StartApplicationCaptions() {
    using UIResources::Text;
    // Fills in the app menu's caption that the constructor blanked and Initialize left empty for a
    // window started for one app. For other windows it sets the same texts again.
    Action_App->setText(fClient->GetSystemName());
    Action_Dev->setText(QStringLiteral("&Development"));
    Action_Help->setText(Text(TUIText::Help));
    Action_App_CloseApp->setText(Text(TUIText::CloseApp) + QStringLiteral("   "));
    fMainToolBar->SetCloseButtonHint(Text(TUIText::CloseApp) + QStringLiteral(" (Ctrl+F4)"));
}

void TMainWindow::StartApplicationRun() {
    // The lock is undone by failed or by the success callback of Run, and both also show the
    // window; a new way out of this method has to do the same.
    UILock();
    // Whatever the start app's end, the window comes up: a failure's text is in the messages panel,
    // where a hidden window would leave the program running unseen.
    const QPointer<TMainWindow> self(this);
    // An empty text means there is nothing to add to the panel, either because no error exists or
    // because it has been reported already.
    const auto failed = [self](const QString& AText) {
        if (!self) return;
        if (!AText.isEmpty()) self->fMessagesView->AddError(AText);
        self->UIUnlock();
        self->show();
    };
    TRef<IApplication> instance;
    try {
        TUINavigationNode* root = fClient->GetUIManager()->Navigation()->Root();
        TApplication* app = root ? root->App() : nullptr;
        if (!app) {
            failed(QString());
            return;
        }
        QList<QPair<QString, QString>> arguments;
        const QStringList commandLine =
            gMainWindowManager ? gMainWindowManager->CommandLine() : QStringList();
        // The command line's switches become the start app's arguments as pairs of name and value,
        // in their original order.
        for (const TCmdLineSwitch& entry : CmdLineSwitches(commandLine))
            arguments.append({entry.Name, entry.Value});
        const TRef<TApplicationArguments> args = fClient->NewApplicationArguments(arguments);
        instance = app->NewAppInstance(args.get());
    } catch (const std::exception& e) {
        failed(ExceptionText(e));
        return;
    }
    fStartApplication = instance;
    if (!instance) {
        failed(QString());
        return;
    }
    try {
        // Counterpart of the MakeWeak call in the destructor, which undoes it before the app is
        // closed.
        instance->MakeStrong();
        StartApplicationCaptions();
        // The tool bar is tied to the instance before it runs, so commands that its scripts
        // register from the start have a place to go.
        AppToolbarInit(instance.get(), nullptr, true);
        instance->Run(
            [self](const TVariant&) {
                if (!self) return;
                self->UIUnlock();
                self->show();
                const IMainWindowManager* manager = gMainWindowManager;
                // An IDE window opened for an app selects that app in the navigation, or the file
                // named by the "file" switch if it is found there. Each step falls back to the
                // previous node: an unknown file leaves the app selected and an unknown app leaves
                // the root.
                if (manager && manager->IsIDE() && !manager->App().isEmpty()) {
                    TUINavigationNode* node = self->fClient->GetUIManager()->Navigation()->Root();
                    if (TUINavigationNode* app = node ? node->FindApp(manager->App()) : nullptr) node = app;
                    QString file;
                    // The loop does not stop at a match, so the last "file" switch wins; upper and
                    // lower case do not matter.
                    for (const TCmdLineSwitch& entry : CmdLineSwitches(manager->CommandLine()))
                        if (entry.Name.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
                            file = entry.Value;
                    if (node && !file.isEmpty() && node->App())
                        if (TUINavigationNode* found = node->FindFile(file)) node = found;
                    self->fNavigationView->ActivateNode(node);
                }
                // Both calls wait for the event loop, so Run's callback returns first and the
                // modal password question appears over a window that is already shown.
                QTimer::singleShot(0, self, [self] {
                    if (self) self->RegisterForNotifications();
                });
                QTimer::singleShot(0, self, [self] {
                    if (self) self->CheckRootPassword();
                });
            },
            // The engine has reported the error to the messages panel already.
            [failed](TErrorData*) { failed(QString()); });
    } catch (const std::exception& e) {
        failed(ExceptionText(e));
    }
}

void TMainWindow::OnCopyData(uint32_t AID, const QString& AText) {
    // Messages that arrive before the start app exists, or after the destructor has taken it, are
    // dropped.
    if (!fStartApplication) return;
    try {
        // The IDE start message acts just when its text is "ide.start", in any case; with another
        // text it is ignored. Plain text goes to the start app's onMessage.
        if (AID == SMessageIDEStart && AText.compare(QLatin1String("ide.start"), Qt::CaseInsensitive) == 0) {
            if (const TRef<IApplication> ide = fStartApplication->IDE())
                ide->Call(QStringLiteral("startDebugger"), {});
        } else if (AID == SMessageText) {
            fStartApplication->Call(QStringLiteral("onMessage"), {TVariant(AText)});
        }
    } catch (const std::exception& e) { // the sender hears 1 all the same
        Log()->LogInfo(ExceptionText(e));
    }
}

// ---------------------------------------------------------------------------------------------
// Session events

std::vector<uint64_t> TMainWindow::OnEnumSessions() {
    std::vector<uint64_t> sessions;
    for (const TAppInstance& entry : TAppInstances::Read()) {
        // Hidden windows and entries without a socket cannot be addressed as sessions. Other
        // windows of this process are listed too; just this window's own id and the value 0 are
        // left out.
        if (entry.Socket.isEmpty() || !entry.Visible) continue;
        const uint64_t id = TAppInstanceListener::SessionOf(entry.Socket);
        if (id != 0 && id != fSessionID) sessions.push_back(id);
    }
    return sessions;
}

void TMainWindow::OnSendMessage(uint64_t ASession, const QString& AText) {
    // A window of this process is called at once: its listener runs on this very thread.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<TMainWindow*>(widget); window && window->fSessionID == ASession) {
            window->OnCopyData(SMessageText, AText);
            return;
        }
    // The registry is searched after this process's own windows, and the first entry with that
    // session gets the text. An id that matches nothing is ignored without an error.
    for (const TAppInstance& entry : TAppInstances::Read())
        if (!entry.Socket.isEmpty() && TAppInstanceListener::SessionOf(entry.Socket) == ASession) {
            TAppInstances::SendString(entry.Socket, SMessageText, AText);
            return;
        }
}

void TMainWindow::OnUILock() {
    // OnUIUnlock releases in the reverse order, so the panels are unlocked after the main area.
    fNavigationView->UILock();
    fMessagesView->UILock();
    UILock();
}

void TMainWindow::OnUIUnlock() {
    UIUnlock();
    fMessagesView->UIUnlock(true);
    fNavigationView->UIUnlock();
}

void TMainWindow::OnNavigationViewLock() {
    fNavigationView->UILock();
}

void TMainWindow::OnNavigationViewUnlock() {
    fNavigationView->UIUnlock();
}

void TMainWindow::OnNavigationShow(bool AVisible) {
    if (AVisible)
        NavigationViewShow();
    else
        NavigationViewHide();
}

void TMainWindow::OnToolbarShow(bool AVisible) {
    if (AVisible)
        ToolbarShow();
    else
        ToolbarHide();
}

void TMainWindow::OnMainMenuShow(bool AVisible) {
    if (AVisible)
        MainMenuShow();
    else
        MainMenuHide();
}

void TMainWindow::OnMessagesShow(bool AVisible) {
    if (AVisible)
        MessagesViewShow();
    else
        MessagesViewHide();
}

void TMainWindow::OnStatusShow(bool AVisible, const QString& AText) {
    // The text is set even when the bar is being hidden, so it is up to date when the bar appears
    // again.
    fStatusBar->SetPanelText(1, AText);
    if (AVisible)
        StatusBarShow();
    else
        StatusBarHide();
}

void TMainWindow::CallAppInstances(const QString& AMethod, const TVariant& AArgument) {
    // The local reference keeps the start app alive during the calls, even if one of its scripts
    // leads to fStartApplication being cleared.
    const TRef<IApplication> start = fStartApplication;
    const auto call = [&](IApplication* AInstance) {
        // Each call has its own try block, so an app that throws, for instance because its method
        // fails, does not keep the others from hearing the message.
        try {
            AInstance->Call(AMethod, {AArgument});
        } catch (const std::exception& e) {
            Log()->LogInfo(ExceptionText(e));
        }
    };
    if (start) call(start.get());
    // The start app is among the client's instances too; it hears the call once.
    for (const TRef<IApplication>& instance : fClient->ApplicationInstances())
        if (instance && instance.get() != start.get()) call(instance.get());
}

void TMainWindow::OnServerMessageNotification(const QString& AMessage) {
    CallAppInstances(QStringLiteral("onServerMessage"), TVariant(AMessage));
}

void TMainWindow::OnClientConnectionTerminated(const QString& AMessage) {
    // The window comes to the front first, so the user sees which session has ended before the box
    // asks for an answer.
    SwitchTo();
    ShowMessage(CalvenorResources::SSessionTerminated + QStringLiteral("\n\n") + AMessage,
                {UIResources::Text(TUIText::OK)}, IDI_INFORMATION, 0, QString());
    // The session is over at this point, so the flag is raised before close() runs.
    fForceClose = true;
    close();
}

void TMainWindow::RegisterForNotifications() {
    if (!gMainWindowManager) return;
    const QPointer<TMainWindow> self(this);
    // The handler is registered under this window's pointer, and the destructor removes it by the
    // same pointer.
    gMainWindowManager->OnToastActivated(this, [self](const QString& AId, const QString& AArguments) {
        if (self) self->NotificationCenter_OnToastActivated(AId, AArguments);
    });
}

void TMainWindow::UnregisterForNotifications() {
    if (gMainWindowManager) gMainWindowManager->RemoveToastActivated(this);
}

void TMainWindow::NotificationCenter_OnToastActivated(const QString&, const QString& AArguments) {
    SwitchTo();
    // The toast's id is not used, and the arguments go to every app instance of the window. Each
    // script has to tell from them whether the toast was its own.
    CallAppInstances(QStringLiteral("onNotification"), TVariant(AArguments));
}

void TMainWindow::OnClient_ErrorHandler(TErrorData* AErrorData) {
    // Kinds 0 to 2 are handled and anything else is dropped. Of these, 0 goes to the panel alone,
    // 1 and 2 are also logged, and 2 can raise a box as well.
    if (!AErrorData || AErrorData->_kind < 0 || AErrorData->_kind > 2) return;
    // The client's texts are UTF-16 pointers that may be null; a null becomes an empty string.
    const auto text = [](const char16_t* AText) { return AText ? QString::fromUtf16(AText) : QString(); };
    // Warnings and errors, not the scripts' plain messages.
    if (AErrorData->_kind != 0) {
        const QString place =
            ScriptErrorPlace(text(AErrorData->_source_url), AErrorData->_line, AErrorData->_column);
        Log()->LogError(text(AErrorData->_error), place);
        // A box that shows the error later names the place below its message.
        RememberScriptError(text(AErrorData->_error), place);
    }
    fMessagesView->AddMessage(AErrorData->_kind, text(AErrorData->_error), text(AErrorData->_source_url),
                              text(AErrorData->_source_line), AErrorData->_line, AErrorData->_column,
                              VarDataToVariant(AErrorData->_action_handler), AErrorData->_call_stack,
                              AErrorData->_call_stack_size);
    // The server's refusal of a right is the user's to read, not only a line of the panel: it shows
    // in a box with the server's text, once the script that met it has returned.
    if (AErrorData->_kind == 2) {
        const QString refusal = TMessagesView::ScriptMessage(text(AErrorData->_error)).trimmed();
        // The server's two forms of a refused right.
        static const QRegularExpression refused(
            QStringLiteral("^(You do not have '[^\\r\\n]*' right granted on |Right '[^\\r\\n]*' is not defined for )"));
        if (refused.match(refusal).hasMatch())
            QTimer::singleShot(0, this, [refusal] { ShowMessage(refusal, {QStringLiteral("OK")}, IDI_WARNING, 0, QString()); });
    }
}

// ---------------------------------------------------------------------------------------------

void TMainWindow::showEvent(QShowEvent* AEvent) {
    QMainWindow::showEvent(AEvent);
    if (!fListener) return;
    try {
        // OnEnumSessions lists visible windows only, so this flag is what makes the window
        // available to other sessions.
        TAppInstances::SetVisible(fListener->SocketPath(), true);
    } catch (const std::exception& e) {
        Log()->LogError(ExceptionText(e));
    }
}

void TMainWindow::hideEvent(QHideEvent* AEvent) {
    QMainWindow::hideEvent(AEvent);
    // A minimised window stays visible; only a hidden one leaves the sessions.
    if (!fListener || isVisible()) return;
    try {
        TAppInstances::SetVisible(fListener->SocketPath(), false);
    } catch (const std::exception& e) {
        Log()->LogError(ExceptionText(e));
    }
}

bool TMainWindow::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // The application's filter: a click or a key anywhere in the process is activity for every
    // main window.
    const QEvent::Type type = AEvent->type();
    // Mouse moves, the wheel and the other buttons do not count as activity; a left click or a key
    // puts off the idle lock checked in CheckCurrentUserLockPeriod.
    if ((type == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton) ||
        type == QEvent::KeyPress)
        fLastUserActionTime = Now();
    // The form sees this window's keys first: a registered command shortcut runs and is handled.
    if (type == QEvent::KeyPress && AWatched->isWidgetType() &&
        static_cast<QWidget*>(AWatched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // A held key repeats its press event, and without this test one long press would run the
        // command many times. Returning true keeps a handled key from the focused widget.
        if (!key->isAutoRepeat() && FormShortCut(QKeySequence(key->keyCombination()))) return true;
    }
    // Refreshes the commands at once, which matters most in debug mode with its 30 second
    // interval. The event is not consumed and still reaches the tool bar.
    if (type == QEvent::MouseButtonDblClick && AWatched == fMainToolBar) AppToolbarUpdate();
    return QMainWindow::eventFilter(AWatched, AEvent);
}
