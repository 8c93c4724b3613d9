// The session's user-interface object (scripts' class UI) with the main window's parts that
// scripts see (toolbar, main menu, main view, messages panel, status bar) and the other desktop
// sessions on this computer. Nothing here touches a window: the desktop installs three host
// interfaces with Sync (the main window, the view host, the apps view); without them every
// operation does nothing and answers a neutral value, as in the console runner.
#pragma once

#include "Client/model/Client.UIObject.h"

#include "Common/Common.Variant.h"

#include <QString>

#include <cstdint>
#include <vector>

class IUIViewEvents;
class IUINavigationEvents;
class TBrowseOptions;
class TRecord;
class TUIManager;
class TUINavigation;

// The main window as the UI manager reaches it. Installed with TUIManager::Sync and held without
// a count: the desktop removes it (Sync with none) before it goes away.
class IUISessionEvents {
public:
    virtual ~IUISessionEvents() = default;
    // The main window's handle.
    virtual uint64_t MainWindowHWND() = 0;
    // The other desktop sessions on this computer.
    virtual std::vector<uint64_t> OnEnumSessions() = 0;
    // Delivers the text to that session.
    virtual void OnSendMessage(uint64_t ASession, const QString& AText) = 0;
    virtual void OnUILock() = 0;
    virtual void OnUIUnlock() = 0;
    virtual void OnNavigationViewLock() = 0;
    virtual void OnNavigationViewUnlock() = 0;
    virtual void OnMainViewLock() = 0;
    virtual void OnMainViewUnlock() = 0;
    virtual void OnNavigationShow(bool AVisible) = 0;
    virtual void OnToolbarShow(bool AVisible) = 0;
    virtual void OnMainMenuShow(bool AVisible) = 0;
    virtual void OnMessagesShow(bool AVisible) = 0;
    // The status bar's visibility and its text.
    virtual void OnStatusShow(bool AVisible, const QString& AText) = 0;
};

// ----- the main window's parts (one of each per UI manager, owned by it) -----

// What the four bars share: a visibility flag (true at first) told to the main window on change.
class TUIBar : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUIBar)
public:
    explicit TUIBar(TUIManager* AUI) : TUIScriptObject(nullptr), _UI(AUI) {}

    bool Visible() const { return _Visible; }
    // Nothing when unchanged; otherwise stored and told to the main window when there is one.
    void Visible(bool AValue);

    // Clears the owner: the manager is going.
    void Detach() { _UI = nullptr; }
    TSession* js_session() const override;

protected:
    IUISessionEvents* Host() const;
    virtual void Show(IUISessionEvents* AHost, bool AValue) = 0;

    TUIManager* _UI;
    bool _Visible = true;
};

class TUIToolbar : public TUIBar {
    Q_GADGET
    QV_OBJECT(TUIToolbar)
public:
    using TUIBar::TUIBar;

protected:
    void Show(IUISessionEvents* AHost, bool AValue) override { AHost->OnToolbarShow(AValue); }
};

class TUIMainMenu : public TUIBar {
    Q_GADGET
    QV_OBJECT(TUIMainMenu)
public:
    using TUIBar::TUIBar;

protected:
    void Show(IUISessionEvents* AHost, bool AValue) override { AHost->OnMainMenuShow(AValue); }
};

class TUIMessages : public TUIBar {
    Q_GADGET
    QV_OBJECT(TUIMessages)
public:
    using TUIBar::TUIBar;

protected:
    void Show(IUISessionEvents* AHost, bool AValue) override { AHost->OnMessagesShow(AValue); }
};

class TUIStatusBar : public TUIBar {
    Q_GADGET
    QV_OBJECT(TUIStatusBar)
public:
    using TUIBar::TUIBar;
    using TUIBar::Visible;

    // Shows the text and keeps the bar's visibility; the text is not stored.
    void Status(const QString& AText);

protected:
    // A change of visibility also empties the text.
    void Show(IUISessionEvents* AHost, bool AValue) override { AHost->OnStatusShow(AValue, QString()); }
};

// The area in which app pages are shown; each lock and unlock is passed on as it comes.
class TUIMainView : public TUIBar {
    Q_GADGET
    QV_OBJECT(TUIMainView)
public:
    using TUIBar::TUIBar;

    void LockUI();
    void UnlockUI();

protected:
    void Show(IUISessionEvents*, bool) override {}
};

// Another desktop session on this computer.
class TUISession : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUISession)
public:
    TUISession(TUIManager* AUI, uint64_t AID);

    uint64_t ID() const { return fID; }
    TSession* js_session() const override;
    // Nothing without the main window.
    void SendMessage(const QString& AText);

private:
    TRef<TUIManager> fUI;
    uint64_t fID;
};

class TUIManager : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUIManager)
public:
    explicit TUIManager(TSession* ASession);
    ~TUIManager() override;

    TSession* Session() const { return fSession; }
    // The session lets its UI go (logout): objects still held by scripts no longer reach it.
    void DetachSession() { fSession = nullptr; }

    // Installs a host; none removes it. Held without a count.
    void Sync(IUISessionEvents* AHost) { fSessionHost = AHost; }
    void Sync(IUIViewEvents* AHost) { fViewHost = AHost; }
    void Sync(IUINavigationEvents* AHost) { fNavigationHost = AHost; }
    IUISessionEvents* SessionHost() const { return fSessionHost; }
    IUIViewEvents* ViewHost() const { return fViewHost; }
    IUINavigationEvents* NavigationHost() const { return fNavigationHost; }
    // False while the navigation tree rebuilds itself: its notifications are skipped then.
    bool Notifications() const { return fNotifications; }
    void SetNotifications(bool AValue) { fNotifications = AValue; }

    // The desktop's cursor; 0 without the view host.
    int32_t Cursor();
    void Cursor(int32_t AValue);
    // The main window's handle; all bits set (-1) without it.
    uint64_t HWND();

    // Made on the first call, then kept.
    TUIMainView* MainView();
    TUIToolbar* Toolbar();
    TUIMainMenu* MainMenu();
    TUIMessages* Messages();
    TUIStatusBar* StatusBar();

    // Clears the navigation tree when there is one.
    void Clear();
    // The navigation tree: made on the first call, then kept.
    TUINavigation* Navigation();
    void LockUI();
    void UnlockUI();
    // One new TUISession per session the main window reports, in its order; empty without it.
    TVariant Sessions();

    // The dialogs, through the view host's generic call with no view; neutral answers without it.
    void Alert(const TVariant& AValue);
    bool Confirm(const QString& AText);
    TVariant Prompt(const QString& AText, const TVariant& ADefault);
    TVariant Browse(TBrowseOptions* AOptions);
    // One of the desktop's own commands by name ("startIDE", "serverLogs"); the host raises for
    // a name it does not know.
    void Execute(const QString& AName);
    TVariant ToastNotify(const TVariant& ACaption, const TVariant& AText, const TVariant& ALaunch,
                         const TVariant& AImage);
    TVariant Printers();
    QString SelectPrinter();
    QString GetDefaultPrinter();
    void SetDefaultPrinter(const QString& APrinter);
    // Runs the file-properties app for a document file, the record-properties app for any other
    // record; nothing for none.
    void ShowObjectProperties(TRecord* ARecord);

private:
    // The view host's answer, Unassigned without it.
    TVariant HostCall(const QString& AMethod, const TVariantArray& AParams);
    template <class T> T* Part(TRef<T>& APart);

    IUISessionEvents* fSessionHost = nullptr;
    IUIViewEvents* fViewHost = nullptr;
    IUINavigationEvents* fNavigationHost = nullptr;
    bool fNotifications = true;
    TRef<TUIMainView> fMainView;
    TRef<TUIToolbar> fToolbar;
    TRef<TUIMainMenu> fMainMenu;
    TRef<TUIMessages> fMessages;
    TRef<TUIStatusBar> fStatusBar;
    // The navigation tree's own block.
    // The navigation tree (a TUINavigation, held by its base: its unit stands above this one and
    // makes, clears and detaches it: Navigation, Clear, DetachNavigation in Client.UINavigation.cpp).
    TRef<Tv8Object> fNavigation;
    void DetachNavigation();
};
