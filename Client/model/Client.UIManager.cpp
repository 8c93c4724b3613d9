// The session's user-interface object (scripts' class UI) with the main window's parts that scripts
// see and the other desktop sessions on this computer.
#include "Client/model/Client.UIManager.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIViewEvents.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Utils.h"

// ----- bars -----

TSession* TUIBar::js_session() const {
    return _UI ? _UI->Session() : nullptr;
}

IUISessionEvents* TUIBar::Host() const {
    return _UI ? _UI->SessionHost() : nullptr;
}

void TUIBar::Visible(bool AValue) {
    if (AValue == _Visible) return;
    _Visible = AValue;
    if (IUISessionEvents* host = Host()) Show(host, AValue);
}

void TUIStatusBar::Status(const QString& AText) {
    if (IUISessionEvents* host = Host()) host->OnStatusShow(_Visible, AText);
}

void TUIMainView::LockUI() {
    if (IUISessionEvents* host = Host()) host->OnMainViewLock();
}

void TUIMainView::UnlockUI() {
    if (IUISessionEvents* host = Host()) host->OnMainViewUnlock();
}

// ----- other sessions -----

TUISession::TUISession(TUIManager* AUI, uint64_t AID)
    : TUIScriptObject(AUI ? AUI->Session() : nullptr), fUI(AUI), fID(AID) {}

TSession* TUISession::js_session() const {
    return fUI ? fUI->Session() : nullptr;
}

void TUISession::SendMessage(const QString& AText) {
    if (!fUI) return;
    if (IUISessionEvents* host = fUI->SessionHost()) host->OnSendMessage(fID, AText);
}

// ----- the manager -----

TUIManager::TUIManager(TSession* ASession) : TUIScriptObject(ASession) {}

TUIManager::~TUIManager() {
    fNotifications = false;
    // Parts still held by scripts stop reaching the manager.
    for (TUIBar* part : std::initializer_list<TUIBar*>{fMainView.get(), fToolbar.get(), fMainMenu.get(),
                                                       fMessages.get(), fStatusBar.get()})
        if (part) part->Detach();
    fMainView = nullptr;
    fToolbar = nullptr;
    fMainMenu = nullptr;
    fMessages = nullptr;
    fStatusBar = nullptr;
    DetachNavigation();
}

template <class T> T* TUIManager::Part(TRef<T>& APart) {
    if (!APart) APart = TRef<T>(new T(this));
    return APart.get();
}

TUIMainView* TUIManager::MainView() {
    return Part(fMainView);
}

TUIToolbar* TUIManager::Toolbar() {
    return Part(fToolbar);
}

TUIMainMenu* TUIManager::MainMenu() {
    return Part(fMainMenu);
}

TUIMessages* TUIManager::Messages() {
    return Part(fMessages);
}

TUIStatusBar* TUIManager::StatusBar() {
    return Part(fStatusBar);
}

int32_t TUIManager::Cursor() {
    return fViewHost ? fViewHost->OnGetCursor(nullptr) : 0;
}

void TUIManager::Cursor(int32_t AValue) {
    if (fViewHost) fViewHost->OnSetCursor(nullptr, AValue);
}

uint64_t TUIManager::HWND() {
    return fSessionHost ? fSessionHost->MainWindowHWND() : ~uint64_t(0);
}


void TUIManager::LockUI() {
    if (fSessionHost) fSessionHost->OnUILock();
}

void TUIManager::UnlockUI() {
    if (fSessionHost) fSessionHost->OnUIUnlock();
}

TVariant TUIManager::Sessions() {
    if (!fSessionHost) return TVariant();
    const std::vector<uint64_t> ids = fSessionHost->OnEnumSessions();
    TVariant result = VarCreateVector(varVariant, int32_t(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
        result.PutElement(int32_t(i), TRef<TUISession>(new TUISession(this, ids[i]))->AsVariant());
    return result;
}

TVariant TUIManager::HostCall(const QString& AMethod, const TVariantArray& AParams) {
    return fViewHost ? fViewHost->OnCall(nullptr, AMethod, AParams) : TVariant();
}

void TUIManager::Alert(const TVariant& AValue) {
    HostCall(QStringLiteral("alert"), {AValue});
}

bool TUIManager::Confirm(const QString& AText) {
    return UIScript::ToBoolean(HostCall(QStringLiteral("confirm"), {AText}), false);
}

TVariant TUIManager::Prompt(const QString& AText, const TVariant& ADefault) {
    return HostCall(QStringLiteral("prompt"), {AText, ADefault});
}

void TUIManager::Execute(const QString& AName) {
    HostCall(QStringLiteral("execute"), {AName});
}

TVariant TUIManager::Browse(TBrowseOptions* AOptions) {
    return HostCall(QStringLiteral("browse"), {UIScript::VariantOf(AOptions)});
}

TVariant TUIManager::ToastNotify(const TVariant& ACaption, const TVariant& AText, const TVariant& ALaunch,
                                 const TVariant& AImage) {
    return HostCall(QStringLiteral("toastNotify"), {ACaption, AText, ALaunch, AImage});
}

TVariant TUIManager::Printers() {
    return HostCall(QStringLiteral("printers"), {});
}

QString TUIManager::SelectPrinter() {
    return V2Str(HostCall(QStringLiteral("selectPrinter"), {}));
}

QString TUIManager::GetDefaultPrinter() {
    return V2Str(HostCall(QStringLiteral("getDefaultPrinter"), {}));
}

void TUIManager::SetDefaultPrinter(const QString& APrinter) {
    HostCall(QStringLiteral("setDefaultPrinter"), {APrinter});
}

void TUIManager::ShowObjectProperties(TRecord* ARecord) {
    if (!ARecord || !fSession) return;
    static const QString SRecordProperties =
        QStringLiteral("async (obj)=> {  let module = await "
                       "import(\"quorvane:System.Internals.PropertiesApp\");  let app = new "
                       "module.PropertiesApp(obj);  app.run();}");
    static const QString SFileProperties =
        QStringLiteral("async (obj)=> {  let module = await "
                       "import(\"quorvane:System.Internals.FilePropertiesApp\");  let app = new "
                       "module.FilePropertiesApp(obj);  app.run();}");
    const bool file = dynamic_cast<TDocumentFile*>(ARecord) != nullptr;
    const TVariant function = fSession->JSEval(Environment().fAppsRootDir + QStringLiteral("_showProperties.js"),
                                               file ? SFileProperties : SRecordProperties);
    Tv8Object* callable = UIScript::ObjectOf(function);
    if (callable && ScriptBinding()->FunctionExists(callable, QStringLiteral("call")))
        UIScript::CallFunction(callable, nullptr, {UIScript::VariantOf(ARecord)});
}

// ----- the session's UI object -----

TUIManager* TSession::GetUI() {
    if (!fUI) {
        TRef<TUIManager> manager(new TUIManager(this));
        fUIRef = TRef<IBaseInterface>(manager.get());
        fUI = manager.get();
    }
    return fUI;
}

void TSession::ClearUI() {
    if (fUI) fUI->Clear();
}

void TSession::ReleaseUI() {
    if (!fUI) return;
    fUI->Sync(static_cast<IUIViewEvents*>(nullptr));
    fUI->Sync(static_cast<IUISessionEvents*>(nullptr));
    fUI->Sync(static_cast<IUINavigationEvents*>(nullptr));
    fUI->Clear();
    fUI->DetachSession();
    fUI = nullptr;
    fUIRef = nullptr;
}
