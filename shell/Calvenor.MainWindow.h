// The desktop client's session window: one client object (one login, one script engine, one start
// app) per window, several windows per process. The window's bars (menu bar, main tool bar with
// its close button and information text, status bar of three panels), its three areas (navigation
// left, view host in the middle, messages at the bottom; plain panels until their views come), the
// per-user window layout under the layout prefix, the drawing lock, the start of the start app and
// the script pump. It listens for the messages of other instances (Calvenor.AppInstances) and
// stays invisible until the start app has started or failed. GUI thread only.
#pragma once

#include "Client/model/Client.Applications.h"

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
class TSettings;
class TYRClient;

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

protected:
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
    // The windows whose login succeeded.
    virtual size_t MainWindowCount() const = 0;
    virtual void RemoveMainWindow(TMainWindow* AWindow) = 0;
    virtual void OnToastActivated(
        QObject* AOwner,
        std::function<void(const QString& AAppUserModelId, const QString& AArguments)> AHandler) = 0;
    virtual void RemoveToastActivated(QObject* AOwner) = 0;
};

extern IMainWindowManager* gMainWindowManager;

class TMainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainWindow(QWidget* AParent = nullptr);
    ~TMainWindow() override;

    // After a successful login: the script engine and its context, the pump, and the start of the
    // start app queued (250 ms with debug, else 50 ms). Nothing without a login.
    void Initialize(bool ADebug);

    void UILock();
    void UIUnlock();
    bool UILocked() const { return fUILockCounter > 0; }
    int32_t UILockCounter() const { return fUILockCounter; }

    void NavigationViewShow();
    void NavigationViewHide();
    void MessagesViewShow();
    void MessagesViewHide();
    void MainMenuShow();
    void MainMenuHide();
    void ToolbarShow();
    void ToolbarHide();
    void StatusBarShow();
    void StatusBarHide();

    TYRClient* yrClient() const { return fClient.get(); }
    // The window's session id, as other instances address it.
    uint64_t MainWindowHWND() const { return fSessionID; }
    QString LayoutPrefix() const;
    static TSettings* LoginSettings();
    static TSettings* WindowSettings();
    IApplication* StartApplication() const { return fStartApplication.get(); }

    // The message of another instance's window (1808 "ide.start", 1809 a text for the start app).
    void OnCopyData(uint32_t AID, const QString& AText);

    TToolBarEx* MainToolBar() const { return fMainToolBar; }
    TStatusBarEx* StatusBarEx() const { return fStatusBar; }
    QWidget* NavigationView() const { return fNavigationView; }
    QWidget* MainViewHost() const { return fMainViewHost; }
    QWidget* MessagesView() const { return fMessagesView; }
    QMenuBar* MainMenu() const;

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

signals:
    // A toast activation that reached this window.
    void ToastActivated(const QString& AAppUserModelId, const QString& AArguments);

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildMenus();
    void UILayoutLoad();
    void UILayoutSave();
    void StartApplicationRun();
    void JSProcessMessages();
    void Listen();

    TRef<IApplication> fStartApplication;
    QWidget* fNavigationView;
    QWidget* fMainViewHost;
    QWidget* fMessagesView;
    QSplitter* fNavigationViewSplitter;
    QSplitter* fMessagesViewSplitter;
    TStatusBarEx* fStatusBar;
    std::unique_ptr<TYRClient> fClient;
    QDateTime fSessionTime;
    int32_t fUILockCounter = 0;
    bool fApplicationRestartRequired = false;
    TToolBarEx* fMainToolBar;
    int32_t fToolbarTimerInitInterval = 200;
    int32_t fToolbarTimerUpdateInterval = 200;
    uint64_t fLastUserActionTime = 0;
    bool fVerifyingUser = false;
    bool fResetRememberMe = false;
    bool fForceClose = false;
    bool fInitialized = false;
    bool fPumping = false;
    uint64_t fSessionID;
    std::unique_ptr<TAppInstanceListener> fListener;
    QElapsedTimer fClock;
};

// The class that is created; every main window is one.
class TYRMainWindow : public TMainWindow {
    Q_OBJECT
public:
    using TMainWindow::TMainWindow;
};
