// The view host: the panel in the main window's client area between the script views of apps and
// the native controls that show them.
#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "desktop/shell/Calvenor.MainWindow.Messages.h"

#include "desktop/ui/framework/UI.Style.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Applications.h"
#include "Client/script/Client.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <map>

using namespace CalvenorView;

namespace CalvenorView {
void RegisterBuiltinNativeClasses();
}

namespace {

// The program's own Exception carries its text as a QString. For any other exception, what() is
// decoded as UTF-8.
QString ExceptionText(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

// Being local to the function, the table is built on first use, so a class can be registered
// before any host exists. Its map nodes do not move, so a row pointer handed out by NativeClass
// stays valid as more classes are added.
std::map<QString, TNativeClass>& NativeClasses() {
    static std::map<QString, TNativeClass> classes;
    return classes;
}

// A page control's pages move with its bookkeeping; a plain control keeps its visibility.
void SetNativeParent(QWidget* AControl, QWidget* AParent) {
    // Both kinds of tab sheet go through their own SetParent and return early, so neither the
    // visibility handling nor the realignment below is applied to them.
    if (auto* sheet = dynamic_cast<TTabSheetEx*>(AControl)) {
        sheet->SetParent(AParent);
        return;
    }
    if (auto* sheet = dynamic_cast<TScrollableTabSheetEx*>(AControl)) {
        sheet->SetParent(AParent);
        return;
    }
    // Qt hides a widget when its parent changes, so the state is read first and restored after.
    // isHidden is the control's own setting: a control under a hidden ancestor still counts as
    // shown here. Without a new parent it stays hidden, since showing it would open a window of
    // its own.
    const bool shown = !AControl->isHidden();
    // Read before setParent, after which parentWidget would name the new parent and the old one
    // would keep a gap.
    QWidget* previous = AControl->parentWidget();
    AControl->setParent(AParent);
    if (shown && AParent) AControl->show();
    // Both parents place their aligned children again.
    TAlignLayout::Realign(previous);
    if (AParent) TAlignLayout::Of(AParent)->Realign();
}

// The common event sets of one control, relayed to the host.
class TViewEventRelay : public QObject {
public:
    // The control owns the relay as a QObject child, so the two are destroyed together and
    // WiredEvents can find the relay among the children. The host is held as a plain pointer and
    // must outlive the control.
    TViewEventRelay(QWidget* AControl, TMainViewHost* AHost, TViewEventSet AEvents)
        : QObject(AControl), fHost(AHost), fEvents(AEvents) {
        setObjectName(QStringLiteral("ViewEventRelay"));
        AControl->installEventFilter(this);
    }
    TViewEventSet Events() const { return fEvents; }

protected:
    // Runs before the control handles the event. False lets the control go on with it; true, for a
    // consumed key or a handled context menu, ends it here. Events outside the wired set pass
    // through untouched.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        const auto on = [this](TViewEventSet ASet) { return (fEvents & ASet) != 0; };
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
            if (on(veMouse)) fHost->OnView_MouseDown(AWatched, *static_cast<QMouseEvent*>(AEvent));
            break;
        case QEvent::MouseButtonRelease:
            if (on(veMouse)) fHost->OnView_MouseUp(AWatched, *static_cast<QMouseEvent*>(AEvent));
            // A click is a release over the control after a press in it.
            if (on(veClick) && static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton &&
                static_cast<QWidget*>(AWatched)->rect().contains(static_cast<QMouseEvent*>(AEvent)->position().toPoint()))
                fHost->OnView_Click(AWatched);
            break;
        // Qt sends press, release, double-click, release for two quick presses, so a control wired
        // for veClick gets a click, a double-click and a second click with the left button.
        case QEvent::MouseButtonDblClick:
            if (on(veClick)) fHost->OnView_DoubleClick(AWatched);
            break;
        case QEvent::MouseMove:
            if (on(veMouse)) fHost->OnView_MouseMove(AWatched, *static_cast<QMouseEvent*>(AEvent));
            break;
        case QEvent::KeyPress:
            if (on(veKey)) {
                // A consumed key is filtered: neither it nor its text reaches the control.
                auto* key = static_cast<QKeyEvent*>(AEvent);
                uint16_t code = QtKeyToVirtualKey(key->key(), key->modifiers());
                // A key without a virtual key code goes straight to the control. This test has to
                // come before the relay, because a code of 0 afterwards means the handler consumed
                // the key.
                if (!code) break;
                fHost->OnView_KeyDown(AWatched, code, key->modifiers());
                if (!code) return true;
            }
            break;
        case QEvent::FocusIn:
            if (on(veFocus)) fHost->OnView_Enter(AWatched);
            break;
        case QEvent::FocusOut:
            if (on(veFocus)) fHost->OnView_Exit(AWatched);
            break;
        case QEvent::Resize:
            if (on(veResize)) fHost->OnView_Resize(AWatched);
            break;
        case QEvent::ContextMenu:
            if (on(veContextPopup)) {
                // Starts as false, so unless the relay sets it the control still receives the
                // event and can show its own menu.
                bool handled = false;
                fHost->OnView_ContextMenu(AWatched, static_cast<QContextMenuEvent*>(AEvent)->pos(), handled);
                if (handled) return true;
            }
            break;
        case QEvent::Show:
        case QEvent::Hide:
            if (on(veVisibleChange)) fHost->OnView_VisibleChange(AWatched);
            break;
        default:
            break;
        }
        return false;
    }

private:
    TMainViewHost* fHost;
    TViewEventSet fEvents;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The host

TMainViewHost::TMainViewHost(QWidget* AParent, IMainViewHostOwner* AOwner)
    : TVisualPanel(AParent), fOwner(AOwner) {
    // The static runs the registration once per process, with the first host; later hosts share
    // the same table.
    static const bool registered = (RegisterBuiltinNativeClasses(), true);
    (void)registered;
    setObjectName(QStringLiteral("MainViewHost"));
    fPageControl = new TMainViewHostPageControl(this);
    fPageControl->setObjectName(QStringLiteral("MainViewHostPageControl"));
    fPageControl->SetTabsTabStop(true);
    fPageControl->SetAutoHideTabs(true);
    fPageControl->SetColor(TStyleUtils::IsThemeLight ? TStyleColors::Window : TStyleColors::BtnFace);
    fPageControl->OnChange = [this](QObject* ASender) { OnPageControl_Change(ASender); };
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(fPageControl);
    fContextMenu = new QMenu(this);
    UpdateKeyPreview();
}

TMainViewHost::~TMainViewHost() {
    // Each field is null before its object's destructor runs, so a call that comes back during the
    // deletion, such as ActivePageView, finds no page control rather than a half-destroyed one.
    delete std::exchange(fContextMenu, nullptr);
    delete std::exchange(fPageControl, nullptr);
}

bool TMainViewHost::DeveloperMode() const {
    return fClient && fClient->GetIsDeveloperMode();
}

TUIView* TMainViewHost::ActivePageView() const {
    IPageDesignerControl* page =
        fPageControl ? DesignerOf(dynamic_cast<TObject*>(fPageControl->ActivePage())) : nullptr;
    return page ? page->View() : nullptr;
}

TApplication* TMainViewHost::ActiveApplication() const {
    TUIView* view = ActivePageView();
    return view ? view->App() : nullptr;
}

void TMainViewHost::RegisterNativeClass(const QString& AClassName, TNativeClass AClass) {
    // A second registration under the same name replaces the row. The empty name is a valid key:
    // CreateNative uses it for its fallback row.
    NativeClasses()[AClassName] = std::move(AClass);
}

const TNativeClass* TMainViewHost::NativeClass(const QString& AClassName) {
    const auto found = NativeClasses().find(AClassName);
    return found == NativeClasses().end() ? nullptr : &found->second;
}

// Gives the event set of the first relay among the direct children, 0 when the control has none.
TViewEventSet TMainViewHost::WiredEvents(const QWidget* AControl) {
    for (QObject* child : AControl->children())
        if (auto* relay = dynamic_cast<TViewEventRelay*>(child)) return relay->Events();
    return 0;
}

void TMainViewHost::WireEvents(QWidget* AControl, TViewEventSet AEvents) {
    // Not a leak: the control owns the relay. Call it once per control, since a second relay would
    // report each shared event twice while WiredEvents still showed only one set.
    if (AEvents) new TViewEventRelay(AControl, this, AEvents);
}

// An error of a view with an application goes to that view; otherwise it goes to the owner's
// messages. With neither, it is dropped.
void TMainViewHost::ReportError(TUIView* AView, const QString& AText) {
    if (AView && AView->App())
        AView->Error(AText, 5);
    else if (fOwner && fOwner->Messages())
        fOwner->Messages()->AddError(AText);
}

// CreateNative assigns AControl before its later steps, so a failure in one of them leaves a
// half-built control here to delete. The exchange also clears the caller's reference, which would
// otherwise dangle.
void TMainViewHost::OnCreate(TUIView* AView, TObject*& AControl, bool& AVisible, bool&, bool& ABorder) {
    try {
        CreateNative(AView, AControl, AVisible, ABorder);
    } catch (const EHostViewLibrary&) {
        // The script that makes the view learns that its library cannot serve it, rather than
        // holding a view whose calls answer nothing.
        delete std::exchange(AControl, nullptr);
        throw;
    } catch (const std::exception& e) {
        // The view keeps no native; the control's destructor unlinks it.
        delete std::exchange(AControl, nullptr);
        ReportError(AView, ExceptionText(e));
    }
}

void TMainViewHost::CreateNative(TUIView* AView, TObject*& AControl, bool& AVisible, bool& ABorder) {
    if (!AView) return;
    const QString& name = AView->ImplementationClass();
    TUIView* parentView = AView->Parent();
    TObject* parentNative = parentView ? parentView->Implementation() : nullptr;
    IPageDesignerControl* parentDesigner = DesignerOf(parentNative);

    // An empty name makes nothing; a host-view library's class not in the table makes a host
    // view, any other name not in the table the fallback row (a container).
    if (name.isEmpty()) return;
    const TNativeClass* row = NativeClass(name);
    if (!row && !AView->ImplementationLibrary().isEmpty()) row = NativeClass(SHostViewRow);
    if (!row) row = NativeClass(QString());
    // A row without a Create function makes no native and raises no error.
    if (!row || !row->Create) return;

    // Checked in developer mode only, and before anything is created. With an application whose
    // TopMostViewCount is 0, a button-like class is refused; with a count of 1 it goes on to the
    // parent test, which wants a compound view. Top-most rows skip both.
    if (!row->TopMost && DeveloperMode()) {
        if (TApplication* app = AView->App(); app && app->TopMostViewCount() == 0)
            throw Exception(QStringLiteral("Cannot create %1 without creating Page/Dialog first.").arg(name));
        if (parentDesigner && !parentDesigner->IsCompoundView())
            throw EInvalidParent(
                QStringLiteral("%1 cannot host a %2.").arg(parentView->ImplementationClass(), name));
    }

    TNativeBuild build{*this, AView, parentNative, fClient, &ABorder};
    QWidget* control = row->Create(build);
    if (!control) return;
    AControl = dynamic_cast<TObject*>(control);
    IPageDesignerControl* designer = DesignerOf(AControl);
    // A control must be a TObject, a designer control and a TNativeControl at once. One that is
    // not is deleted here, and AControl is cleared before the throw so that OnCreate does not
    // delete it again.
    if (!AControl || !designer || !NativeOf(AControl)) {
        delete control;
        AControl = nullptr;
        throw Exception(QStringLiteral("%1 has no view control").arg(name));
    }
    // The tag: the view of the control; alignment with margins of 0 but for pages.
    TNativeControl* native = NativeOf(AControl);
    // Set before SetUp and the wiring, because the relays find the view through the control and
    // ignore a sender that has none.
    native->SetView(AView);
    if (!dynamic_cast<TPageView*>(AControl)) {
        native->AlignWithMargins = true;
        native->Margins = QMargins();
    }
    if (row->SetUp) row->SetUp(build, control);
    // Wired after SetUp, so the event filter does not see what SetUp does to the control, but
    // before parenting, whose resize and show events can be relayed.
    WireEvents(control, row->Events);
    if (!row->TopMost) {
        QWidget* parent = WidgetOf(parentNative);
        if (IsWindowed(parent)) {
            SetNativeParent(control, parent);
            // Visibility is applied once the parent is set; showing a parentless widget would open
            // a separate window. Tab sheets are left out, so AVisible has no effect on them here.
            if (!dynamic_cast<TTabSheetEx*>(control) && !dynamic_cast<TScrollableTabSheetEx*>(control))
                control->setVisible(AVisible);
        }
    }
    // Runs for top-most rows too, and when no windowed parent was found.
    if (row->AfterParent) row->AfterParent(build, control);
    if (parentDesigner && parentDesigner->IsDesignMode()) designer->SetDesignMode(true);
}

void TMainViewHost::OnDestroying(TUIView*, TObject* AControl) {
    // A tab view's pages belong to their own views.
    if (auto* pages = dynamic_cast<TPageControlEx*>(AControl)) pages->DetachTabs();
}

void TMainViewHost::OnDestroy(TUIView* AView, TObject* AControl) {
    if (!AControl) return;
    // Worked out now, because the control may be gone by the time the answer is needed below.
    const bool page = dynamic_cast<TPageView*>(AControl) != nullptr;
    try {
        if (auto* dialog = dynamic_cast<TDialogView*>(AControl)) {
            // The view no longer knows the dialog, which goes with its last reference.
            dialog->SetView(nullptr);
            dialog->hide();
            dialog->_Release();
        } else {
            AControl->Free();
        }
    } catch (const std::exception& e) {
        // The destruction goes on: the control forgets its view and goes all the same.
        if (fOwner && fOwner->Messages()) fOwner->Messages()->AddError(ExceptionText(e));
        if (TNativeControl* native = NativeOf(AControl)) native->SetView(nullptr);
        delete AControl;
    }
    (void)AView;
    fContextMenuCommands.clear();
    if (!fOwner) return;
    // Asked after the control is gone, so the caption follows the page that is active now.
    fOwner->CaptionUpdate(nullptr, ActivePageView());
    if (!page) return;
    // Reached only when a page was destroyed. A window started for an app closes once the active
    // page belongs to no application; in other cases the toolbar is set up again.
    if (fOwner->StartedForApp() && !ActiveApplication())
        fOwner->QueueClose();
    else
        fOwner->QueueAppToolbarInit(100);
}

void TMainViewHost::OnSetParent(TUIView* AView, TUIView* AParent) {
    QWidget* control = WidgetOf(AView->Implementation());
    if (!control) return;
    QWidget* parent = AParent ? WidgetOf(AParent->Implementation()) : nullptr;
    // Without a parent, or with one that has no windowed native, the control is detached and a
    // plain control is left hidden.
    if (!AParent || !IsWindowed(parent)) {
        SetNativeParent(control, nullptr);
        return;
    }
    // Thrown before anything moves, so the control keeps its present parent. Outside developer
    // mode the move goes ahead.
    if (DeveloperMode() && dynamic_cast<TTabView*>(parent))
        throw Exception(QStringLiteral("Cannot set View.parent property to a TabView. You must specify the "
                                       "parent TabView in the constructor."));
    SetNativeParent(control, parent);
    control->updateGeometry();
}
