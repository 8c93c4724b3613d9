// The desktop client's session window: one client object (one login, one script engine, one start
// app) per window, several windows per process. The window's bars (menu bar, main tool bar with
// its close button and information text, status bar of three panels), its three areas (navigation
// left, the view host in the middle, messages at the bottom), the
// per-user window layout under the layout prefix, the drawing lock, the initialisation with the
// generated UI scripts and the texts, the start of the start app, the script pump, the session
// timer with its idle lock, and the session's events (IUISessionEvents, server messages, toasts,
// the engine's reports). It listens for the messages of other instances (Calvenor.AppInstances)
// from its construction and stays invisible until the start app has started or failed. GUI thread
// only.
#pragma once

#include "shell/Calvenor.MainWindow.Messages.h"
#include "shell/Calvenor.MainWindow.Navigation.h"
#include "shell/Calvenor.MainWindow.View.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIManager.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class TAppInstanceListener;
class TIconsImageList;
class TMainWindowNotifications;
class TSettings;
class TYRClient;
struct TErrorData;

// The main tool bar: an optional close button at its right end, an optional information text
// left of it.
class TToolBarEx : public QToolBar {
    Q_OBJECT
public:
    explicit TToolBarEx(QWidget* AParent = nullptr);

    bool ShowCloseButton() const { return fShowCloseButton; }
    void SetShowCloseButton(bool AValue);
    QString InfoText() const { return fInfoText; }
    void SetInfoText(const QString& AValue);
    std::function<void()> fOnCloseClick;
    QRect CloseButtonRect() const { return fCloseButtonDrawRect; }
    bool CloseButtonHot() const { return fCloseButtonHot; }
    QString CloseButtonHint() const { return fCloseButtonHint; }
    void SetCloseButtonHint(const QString& AValue) { fCloseButtonHint = AValue; }

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    void PlaceCloseButton();

    bool fShowCloseButton = false;
    bool fCloseButtonHot = false;
    QRect fCloseButtonDrawRect;
    QString fInfoText;
    QString fCloseButtonHint;
};

// The status bar of three panels: the version, a free text, the session time; panels 0 and 2 as
// wide as their texts followed by "!", panel 1 the rest less 10.
class TStatusBarEx : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBarEx(QWidget* AParent = nullptr);
    QLabel* Panel(int AIndex) const { return fPanels[AIndex]; }
    void SetPanelText(int AIndex, const QString& AText);
    void FitPanels();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    QLabel* fPanels[3];
};

class TMainWindow;

// What a main window reads of the one application UI manager (Calvenor.Application, which
// installs itself in gMainWindowManager while it lives) and what it tells it.
class IMainWindowManager {
public:
    virtual ~IMainWindowManager() = default;
    virtual bool IsIDE() const = 0;
    virtual bool IsLayoutDesigner() const = 0;
    virtual bool IsDebug() const = 0;
    virtual QString App() const = 0;
    virtual QStringList CommandLine() const = 0;
    // The current login's user name and password (the lock screen and the root reminder compare
    // with them); whether "logintoken" was given.
    virtual QString LoginUser() const = 0;
    virtual QString LoginPassword() const = 0;
    virtual bool LoginTokenGiven() const = 0;
    // The windows whose login succeeded.
    virtual size_t MainWindowCount() const = 0;
    virtual void RemoveMainWindow(TMainWindow* AWindow) = 0;
    virtual void OnToastActivated(
        QObject* AOwner,
        std::function<void(const QString& AAppUserModelId, const QString& AArguments)> AHandler) = 0;
    virtual void RemoveToastActivated(QObject* AOwner) = 0;
};

extern IMainWindowManager* gMainWindowManager;

// The message of the hand-over process that brings a main window to the front; it never comes from
// a script, which sends only 1809.
inline constexpr uint32_t SMessageSwitchTo = 1810;

class TMainWindow : public QMainWindow,
                    public IUISessionEvents,
                    public IMessagesViewOwner,
                    public INavigationViewOwner,
                    public IMainViewHostOwner {
    Q_OBJECT
public:
    // The password a root administrator is reminded to change, unless the setting says another.
    static inline const QString RootFactoryPassword = QStringLiteral("vemk");

    explicit TMainWindow(QWidget* AParent = nullptr);
    ~TMainWindow() override;

    // After a successful login: icons, the session's hosts, the script engine and its context, the
    // generated UI scripts, the texts, the captions, the pump, and the start of the start app
    // queued (250 ms with debug, else 50 ms). Nothing without a login; a failure is an error row.
    void Initialize(bool ADebug);
    void InitResourceStrings();
    void SessionTimer_Timer();
    void CheckCurrentUserLockPeriod();
    void CheckRootPassword();
    bool VerifyingUser() const { return fVerifyingUser; }
    // The milliseconds every main window's session timer and idle lock count with (a test's clock;
    // none: each window's own monotonic clock).
    static void SetClock(std::function<int64_t()> AClock) { fClockHook = std::move(AClock); }
    // "__colors.js": the style's colour names as design values in developer mode, else none.
    static QString ColorsScript(bool ADeveloperMode);
    int64_t Now() const;
    // Brings the window to the front: restored when minimised, raised and activated.
    void SwitchTo();

    void UILock() override;
    void UIUnlock() override;
    bool UILocked() const override { return fUILockCounter > 0; }
    int32_t UILockCounter() const { return fUILockCounter; }

    void NavigationViewShow();
    void NavigationViewHide();
    void MessagesViewShow() override;
    void MessagesViewHide();
    void MainMenuShow();
    void MainMenuHide();
    void ToolbarShow();
    void ToolbarHide();
    void StatusBarShow();
    void StatusBarHide();

    TYRClient* yrClient() const { return fClient.get(); }
    QString LayoutPrefix() const;
    static TSettings* LoginSettings();
    static TSettings* WindowSettings();
    IApplication* StartApplication() const override { return fStartApplication.get(); }

    // The message of another instance's window (1808 "ide.start", 1809 a text for the start app).
    void OnCopyData(uint32_t AID, const QString& AText);

    // IUISessionEvents. MainWindowHWND is the session id that other instances address the window
    // by. Sessions are the visible main windows of this user's desktop processes,
    // this one left out; a send to a window of this process is a direct call.
    uint64_t MainWindowHWND() override { return fSessionID; }
    std::vector<uint64_t> OnEnumSessions() override;
    void OnSendMessage(uint64_t ASession, const QString& AText) override;
    void OnUILock() override;
    void OnUIUnlock() override;
    void OnNavigationViewLock() override;
    void OnNavigationViewUnlock() override;
    void OnMainViewLock() override { UILock(); }
    void OnMainViewUnlock() override { UIUnlock(); }
    void OnNavigationShow(bool AVisible) override;
    void OnToolbarShow(bool AVisible) override;
    void OnMainMenuShow(bool AVisible) override;
    void OnMessagesShow(bool AVisible) override;
    void OnStatusShow(bool AVisible, const QString& AText) override;

    // The client's notifications, on the main thread.
    void OnServerMessageNotification(const QString& AMessage);
    void OnClientConnectionTerminated(const QString& AMessage);
    void NotificationCenter_OnToastActivated(const QString& AAppUserModelId, const QString& AArguments);
    void RegisterForNotifications();
    void UnregisterForNotifications();
    // The engine's report: kinds 0 to 2 become information, warning and error rows.
    void OnClient_ErrorHandler(TErrorData* AErrorData);

    TToolBarEx* MainToolBar() const { return fMainToolBar; }
    TStatusBarEx* StatusBarEx() const { return fStatusBar; }
    TNavigationView* NavigationView() const { return fNavigationView; }
    TMainViewHost* MainViewHost() const { return fMainViewHost; }
    TMessagesView* MessagesView() const { return fMessagesView; }
    TMessagesView* Messages() const override { return fMessagesView; }
    QMenuBar* MainMenu() const;
    TIconsImageList* Icons() const override { return fIcons; }
    TIconsImageList* IconsSmall() const override { return fIconsSmall; }
    // IMainViewHostOwner. The caption and the app tool bar follow the pages with the app commands.
    void CaptionUpdate(TApplication*, TUIView*) override {}
    void QueueAppToolbarInit(int32_t) override {}
    bool StartedForApp() const override;
    void QueueClose() override;
    bool ForceClose() const { return fForceClose; }

    QAction* Action_App;
    QAction* Action_App_NewWindow;
    QAction* Action_App_CloseApp;
    QAction* Action_App_LogOut;
    QAction* Action_Dev;
    QAction* Action_Dev_StartIDE;
    QAction* Action_Dev_DebugWithIDE;
    QAction* Action_Dev_StartVSCode;
    QAction* Action_Dev_DebugWithVSCode;
    QAction* Action_Dev_DebugStop;
    QAction* Action_Dev_ComMonitor;
    QAction* Action_Dev_ServerLogs;
    QAction* Action_Dev_ObjectCount;
    QAction* Action_Dev_GC;
    QAction* Action_Help;
    QAction* Action_Help_Theme_Light;
    QAction* Action_Help_Theme_Dark;
    QAction* Action_Help_Theme_System;
    QAction* Action_Help_ToolBar;
    QAction* Action_Help_Language;
    QAction* Action_Help_ChangePassword;
    QAction* Action_Help_Docs;
    QAction* Action_Help_About;
    QAction* Action_Commands;

    QTimer* SessionTimer;
    QTimer* ToolbarTimerInit;
    QTimer* ToolbarTimerUpdate;
    QTimer* JSProcessMessagesTimer;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildMenus();
    void UILayoutLoad();
    void UILayoutSave();
    void StartApplicationRun();
    void StartApplicationCaptions();
    void JSProcessMessages();
    void Listen();
    void ShowLockScreen();
    // Calls the script method on the start app, then on every other app instance of the client;
    // what a call raises is swallowed.
    void CallAppInstances(const QString& AMethod, const TVariant& AArgument);

    TRef<IApplication> fStartApplication;
    TNavigationView* fNavigationView;
    TMainViewHost* fMainViewHost;
    TMessagesView* fMessagesView;
    TIconsImageList* fIcons;
    TIconsImageList* fIconsSmall;
    TRef<TMainWindowNotifications> fNotifications;
    QSplitter* fNavigationViewSplitter;
    QSplitter* fMessagesViewSplitter;
    TStatusBarEx* fStatusBar;
    std::unique_ptr<TYRClient> fClient;
    int64_t fSessionTime = 0;
    int32_t fUILockCounter = 0;
    bool fApplicationRestartRequired = false;
    TToolBarEx* fMainToolBar;
    int32_t fToolbarTimerInitInterval = 200;
    int32_t fToolbarTimerUpdateInterval = 200;
    int64_t fLastUserActionTime = 0;
    bool fVerifyingUser = false;
    bool fResetRememberMe = false;
    bool fForceClose = false;
    bool fInitialized = false;
    bool fPumping = false;
    uint64_t fSessionID;
    std::unique_ptr<TAppInstanceListener> fListener;
    QElapsedTimer fClock;
    static inline std::function<int64_t()> fClockHook;
};

// The class that is created; every main window is one.
class TYRMainWindow : public TMainWindow {
    Q_OBJECT
public:
    using TMainWindow::TMainWindow;
};
