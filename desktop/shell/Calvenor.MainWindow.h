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

#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.MainWindow.Navigation.h"
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.UIManager.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QDialog;
class QKeySequence;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolButton;
class TAppInstanceListener;
class TComunicationMonitorDialog;
class TIconsImageList;
class TMainWindowNotifications;
class TSettings;
class TYRClient;
class Tv8Watchdog;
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

    // The height of a bar holding one of its buttons (an icon of its icon size and a caption).
    int ButtonRowHeight() const;

protected:
    bool event(QEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    void PlaceCloseButton();
    // Shown without commands, the bar keeps the height of its buttons: a strip the close button
    // and the information text fit in, not a collapsed line.
    void KeepButtonRowHeight();

    bool fShowCloseButton = false;
    bool fCloseButtonHot = false;
    QRect fCloseButtonDrawRect;
    QString fInfoText;
    QString fCloseButtonHint;
};

// The status bar of three panels: the version, a free text, the session time; panels 0 and 2 as
// wide as their texts followed by "!", panel 1 the rest (less the bar's own gaps, never more).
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
    // Another process of the program logged in as the current user, its token on descriptor 3:
    // with the manager's "-debug" and "-app", or (IDE) with "-ide" and, when asked, "-startdebugger".
    virtual void LaunchNewInstance(bool ADebug) = 0;
    virtual void LaunchIDE(bool AStartDebugger) = 0;
    // The current login's new password.
    virtual void SetPassword(const QString& APassword) = 0;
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
    void MessagesViewShow();
    void MessagesViewHide();
    // Shows the panel, unless the layout designer's mode hid it and nothing asked for it since.
    void MessageAdded() override;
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
    void CaptionUpdate(TApplication* AApp, TUIView* AView) override;
    // The caption up to its first " - ", then " - " and the view's caption when it has one.
    static QString CaptionFor(const QString& ACurrent, const QString& AViewCaption);
    void QueueAppToolbarInit(int32_t ATimeout) override;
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

    // App commands (Calvenor.MainWindow.Toolbar.cpp): the start app's commands (fixed, always first)
    // and the active app's and page view's as tool bar buttons and items of command menus between
    // the app menu and the Development menu. Each button, action and pop-up item carries its
    // command; a refresh polls the commands' states.
    void AppToolbarInit(IApplication* AApp, TUIView* AView, bool AFixed);
    void AppToolbarInitCommands(const TCommandArray& ACommands, TUIView* AView, bool AFixed);
    void AppToolbarUnInit(bool AClearFixed);
    void AppToolbarUpdate();
    void QueueAppToolbarUpdate(int32_t ATimeout);
    void OnToolbarButton_Click(QObject* ASender);
    void OnToolbarButton_Update(QAction* AAction);
    // Runs the action registered for the key; true when it ran.
    bool FormShortCut(const QKeySequence& AKey);
    static TRef<ICommand> CommandOf(const QObject* AObject);
    const QList<QToolButton*>& ToolbarButtons() const { return fToolbarButtons; }
    QAction* ToolbarButtonAction(int AIndex) const { return fToolbarButtonActions.value(AIndex); }
    const TCommandArray& FixedCommands() const { return fMainToolbar_FixedCommands; }
    const TCommandArray& ActiveCommands() const { return fMainToolbar_Commands; }
    TUIView* ToolbarActiveView() const { return fMainToolbar_ActiveView; }
    int32_t ToolbarUpdateInterval() const { return fToolbarTimerUpdateInterval; }

    // Menu actions, closing and the editor project folder (Calvenor.MainWindow.Actions.cpp,
    // Calvenor.MainWindow.Project.cpp).
    void Action_App_CloseAppExecute();
    bool Action_App_CloseAppEnabled() const;
    void Action_App_LogOutExecute();
    void Action_Dev_StartIDEExecute(bool ADebugger);
    void Action_Dev_DebugStopExecute();
    void Action_Dev_ComMonitorExecute();
    void Action_Dev_ServerLogsExecute();
    void Action_Dev_GCExecute();
    void Action_Help_ThemeExecute(const QString& AQuestion, const QString& ATheme);
    void Action_Help_ToolBarExecute();
    void Action_Help_LanguageExecute();
    void Action_Help_ChangePasswordExecute();
    void Action_Help_DocsExecute();
    // The documentation folder for a program folder: a guide installed beside the program
    // ("docs/" or "../share/doc/quorvane/"), else the repository's docs/ above a build's program
    // folder (build/<configuration>/server/); empty when there is none.
    static QString DocumentationFolder(const QString& AProgramFolder);
    // The guide shown by the desktop itself, where no program took it; null when none shows.
    QDialog* GuideWindow() const { return fGuideWindow; }
    void Action_Help_AboutExecute();
    // The languages the list offers: the distinct ones of the localisation records, "en-US" and
    // then the current language put in front when missing.
    static QStringList LanguageList(const QStringList& ALanguages, const QString& ACurrent);
    // QLocale's English language and territory of a code ("en-US": "English (United States)");
    // empty when unknown.
    static QString LanguageName(const QString& ACode);
    // Whether the window may close now; unsaved edits are asked about first (once per close),
    // then a start app is asked and the close comes again when it agrees.
    bool FormCloseQuery();
    // Asks for every open form holding unsaved edits (an app whose script says "modified", a record
    // form with changes) whether to save them: Save saves it as its own save does, Discard drops
    // them, Cancel (or closing the box) stops. True when all were saved or dropped; a failed save
    // is reported and keeps everything open.
    bool QueryUnsavedChanges();
    // Whether the registry lists a session of this user besides the window of that socket: another
    // window of any instance, or an instance still starting (the cache stays then).
    static bool OtherSessions(const QString& AOwnSocket);
    bool RestartRequired() const { return fApplicationRestartRequired; }
    bool ResetRememberMe() const { return fResetRememberMe; }
    TComunicationMonitorDialog* ComMonitor() const { return fComMonitor; }
    void InitVSCodeProject();
    void StartVSCode(bool ADebug);
    // The three project files for a cache root without its trailing "/" and a login host.
    static QString LaunchJson(const QString& ARoot);
    static QString JsConfigJson();
    static QString TasksJson(const QString& ARoot, const QString& AProgramFolder, const QString& AHostAndPort);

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
    void ConnectActions();
    void FormClose();
    void AddToolbarButton(int AIndex, ICommand* ACommand);
    QMenu* FindOrCreateMenu(const QString& AName);
    // A sub-item belongs to its parent item and goes with it.
    void AddMenuItem(QMenu* AParent, ICommand* ACommand, QObject* AOwner = nullptr);
    void AddPopupItem(QMenu* AParent, ICommand* ACommand);
    void ReportCommandError(const char* AWhat, ICommand* ACommand, const std::exception& AError);
    void ToolbarTimerInit_Timer();
    void ToolbarTimerUpdate_Timer();
    void UILayoutLoad();
    void UILayoutSave();
    void StartApplicationRun();
    void StartApplicationCaptions();
    void JSProcessMessages();
    // The watch over the scripts of the window's engine, with the limit of the interface settings.
    void StartScriptWatch();
    void Listen();
    void ShowLockScreen();
    // True when the password logs the current login's user in to its server (a login of its own).
    bool PasswordLogsIn(const QString& APassword) const;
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
    // Goes before the engine of the client.
    std::unique_ptr<Tv8Watchdog> fScriptWatch;
    int64_t fSessionTime = 0;
    int32_t fUILockCounter = 0;
    bool fApplicationRestartRequired = false;
    // The layout designer's mode starts with the panel hidden; a message leaves it so.
    bool fMessagesKeptHidden = false;
    TToolBarEx* fMainToolBar;
    TCommandArray fMainToolbar_FixedCommands;
    TCommandArray fMainToolbar_Commands;
    TUIView* fMainToolbar_ActiveView = nullptr;
    std::map<QString, QPointer<QAction>> fActionShortcuts;
    QList<QToolButton*> fToolbarButtons;
    QList<QAction*> fToolbarButtonActions;
    TComunicationMonitorDialog* fComMonitor = nullptr;
    QPointer<QDialog> fGuideWindow;
    void ShowGuide(const QString& AFile);
    int32_t fToolbarTimerInitInterval = 200;
    int32_t fToolbarTimerUpdateInterval = 200;
    int64_t fLastUserActionTime = 0;
    bool fVerifyingUser = false;
    bool fResetRememberMe = false;
    bool fForceClose = false;
    // The user has answered for the unsaved edits of the close under way.
    bool fUnsavedChangesAnswered = false;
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
