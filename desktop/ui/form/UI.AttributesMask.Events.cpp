// The record form's script events and menus: a view's click, double click and key down raised to
// its attributes' handlers, the small buttons' and the button view's clicks with the form's button
// events, and the context menu with the layout designer's items.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>

using TView = TAttributesMask_BaseView;

namespace {

// No attribute gives script null, while ScriptView below gives an empty variant for no view. The
// dynamic_cast crosses from the attribute interface to the script object side of the same object.
TVariant ScriptValue(IUIAttribute* AAttribute) {
    return AAttribute ? UIScript::VariantOf(dynamic_cast<Tv8Object*>(AAttribute)) : TVariant::Null();
}

// A new script event object of the form's client; none without a client or its script context.
template <class T> std::shared_ptr<T> NewEvent(TAttributesMask* AControl) {
    // Every caller has to test for null. A view's click then counts as not raised, a key down
    // still goes on to the child views, and a small button does nothing at all.
    TYRClient* client = AControl->Client();
    TSession* session = client ? client->Session() : nullptr;
    if (!session) return nullptr;
    return std::make_shared<T>(session->NewV8EventObject());
}

// Pointer, buttons and modifiers are read at the moment of the call, not from the Qt event that
// led here, so it has to run while the event is being raised. The point is in viewport
// coordinates. A click made by a shortcut key also passes through here and reports wherever the
// pointer happens to be.
void InitMouse(TUIAttributeMouseEvent& AEvent, TAttributesMask* AControl) {
    const QPoint point = AControl->viewport()->mapFromGlobal(QCursor::pos());
    const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
    const Qt::KeyboardModifiers shift = QGuiApplication::keyboardModifiers();
    AEvent.Init(point.x(), point.y(), buttons.testFlag(Qt::LeftButton), buttons.testFlag(Qt::MiddleButton),
                buttons.testFlag(Qt::RightButton), shift.testFlag(Qt::ControlModifier),
                shift.testFlag(Qt::AltModifier), shift.testFlag(Qt::ShiftModifier));
}

TVariant ScriptView(TAttributesMask* AControl) {
    return AControl->UIView() ? UIScript::VariantOf(AControl->UIView()) : TVariant();
}

// Calls the handler with the target (the record, else the attribute) as receiver and the event as
// its one argument, as its declaration gives it.
void CallWithEvent(const TUIScriptFunction& AHandler, const TVariant& ATarget, const TVariant& AEvent,
                   TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    AHandler.CallAsync(UIScript::ObjectOf(ATarget), {AEvent}, std::move(AOnSuccess), std::move(AOnError));
}

// Whatever the handler's outcome, the event goes with it. A handler that fails at once fails like
// one that rejects: nothing is reported.
void CallHandler(const TUIScriptFunction& AHandler, const TVariant& ATarget,
                 std::shared_ptr<TUIAttributeEvent> AEvent) {
    // The script object is taken before the call, and each callback below holds its own copy of
    // the shared event. The event therefore lives until the callbacks have run or been dropped,
    // even though this function returns while the handler may still be working.
    const TVariant object = AEvent->Object();
    auto release = [AEvent]() mutable { AEvent.reset(); };
    // Covers only what CallAsync throws before it returns; a later rejection arrives in the error
    // callback.
    try {
        CallWithEvent(
            AHandler, ATarget, object, [release](const TVariant&) mutable { release(); },
            [release](TErrorData*) mutable { release(); });
    } catch (const Exception&) {
        // The handler's failure is its own.
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// A view's script events

TVariant TView::EventTarget() {
    // A bound record wins over the view's attribute. With neither, handlers get script null as
    // target and receiver.
    if (TRecord* record = fControl->Record()) return UIScript::VariantOf(record);
    return ScriptValue(fAttribute.get());
}

// True means only that a handler was started; its outcome is not known yet and its failure is not
// reported. False means the form is being destroyed, there is no handler, the view is disabled, or
// there is no session to make an event from.
bool TView::RaiseMouseEvent(const TUIScriptFunction& AHandler) {
    if (fControl->IsDestroying() || !AHandler || !GetEnabled()) return false;
    std::shared_ptr<TUIAttributeMouseEvent> event = NewEvent<TUIAttributeMouseEvent>(fControl);
    if (!event) return false;
    // The tree outlives a handler that is still running.
    event->KeepReference(fControl->Root());
    event->OriginalTarget(ScriptView(fControl));
    InitMouse(*event, fControl);
    // Taken once, so that the event's target and the handler's receiver are the same object. The
    // original target is the form's whole script view instead.
    const TVariant target = EventTarget();
    event->Target(target);
    CallHandler(AHandler, target, std::move(event));
    return true;
}

// The result is dropped here, while DoDoubleClick hands it on so that its caller can tell whether
// a handler was started.
void TView::DoClick() {
    RaiseMouseEvent(GetClick());
}

bool TView::DoDoubleClick() {
    return RaiseMouseEvent(GetDoubleClick());
}

// Walks the whole view tree, but raises the script event only at the focused view. The full walk
// is what lets a button's shortcut work while another view has the focus. AKey is a reference: a
// button view that uses the key sets it to 0, and button views reached later then ignore it.
void TView::ProcessKeyDown(QObject* ASender, int32_t& AKey, Qt::KeyboardModifiers AShift) {
    if (fControl->IsDestroying()) return;
    const TUIScriptFunction handler = GetKeyDown();
    if (handler && GetEnabled() && fControl->GetFocusedView() == this)
        if (std::shared_ptr<TUIAttributeKeyEvent> event = NewEvent<TUIAttributeKeyEvent>(fControl)) {
            event->KeepReference(fControl->Root());
            event->OriginalTarget(ScriptView(fControl));
            // The handler gets a virtual key code, not Qt's own key value. The key name is looked
            // up from that code together with the shift state, so the code has to be converted
            // first.
            const uint16_t code = QtKeyToVirtualKey(AKey);
            const bool shift = AShift.testFlag(Qt::ShiftModifier);
            event->Init(code, KeyCodeToJSKeyName(code, shift), AShift.testFlag(Qt::ControlModifier),
                        AShift.testFlag(Qt::AltModifier), shift);
            const TVariant target = EventTarget();
            event->Target(target);
            CallHandler(handler, target, std::move(event));
        }
    // Children are visited even when this view has raised its own event. Count is read again at
    // each step, so the loop ends at the list's current end if a handler has changed it.
    for (auto* list : {fViews.get(), fSubViews.get()})
        for (int32_t i = 0; i < list->Count(); ++i)
            list->GetObject(i)->ProcessKeyDown(ASender, AKey, AShift);
}

// ---------------------------------------------------------------------------------------------
// Buttons

void TAttributesMask_ButtonInfo::DoClick() {
    // Runs the script handler first and the button's own action after it, unless the handler marks
    // the event as handled. Without a handler the action runs at once.
    if (!Enabled()) return;
    TUIScriptFunction handler =
        fView->Attribute() ? fView->Attribute()->GetButtonClick() : TUIScriptFunction();
    // The layout's handler is only a fallback: an attribute that has its own handler hides it.
    if (!handler && fView->Layout()) handler = fView->Layout()->GetButtonClick();
    if (!handler) {
        DoClickInternal();
        return;
    }
    std::shared_ptr<TUIAttributeButtonClickEvent> event = NewEvent<TUIAttributeButtonClickEvent>(fControl);
    // Without a session neither the handler nor the button's own action runs.
    if (!event) return;
    event->KeepReference(fControl->Root());
    const TVariant view = ScriptView(fControl);
    // Here the script view is both target and original target, unlike a view's click, whose target
    // is the record or attribute. The record or attribute is still the receiver of the handler.
    event->Target(view);
    event->OriginalTarget(view);
    // One handler serves all buttons of an attribute, so the name is how it tells them apart.
    event->Button(fName);
    InitMouse(*event, fControl);
    const TVariant receiver =
        fControl->Record() ? UIScript::VariantOf(fControl->Record()) : ScriptValue(fView->Attribute());
    // The view may go while the handler runs: the alive flag says whether the action still may.
    const std::weak_ptr<bool> alive = fView->AliveFlag();
    TAttributesMask_ButtonInfo* self = this;
    const TVariant object = event->Object();
    try {
        CallWithEvent(
            handler, receiver, object,
            [event, alive, self](const TVariant&) mutable {
                // The flag is read before the event is released. A handler that sets it replaces
                // the button's own action; otherwise the action starts only now, after the handler
                // has finished, however long that took.
                const bool handled = event->Handled();
                event.reset();
                if (handled || alive.expired()) return;
                try {
                    // Reached only while the view's flag is alive, because self is a plain pointer
                    // that does not keep the button. An error in the action is shown here and does
                    // not travel back into the script call.
                    self->DoClickInternal();
                } catch (const Exception& e) {
                    ShowException(e);
                }
            },
            [event](TErrorData*) mutable { event.reset(); });
    } catch (const Exception&) {
        // A handler that fails at once only releases its event, as one that rejects.
    }
}

// The click function, the command and the form's event can each rebuild the form and drop this
// button. Everything needed later is therefore copied or held by reference first, and fClick is
// the last member read. New steps after that line should use the locals too.
void TAttributesMask_ButtonInfo::DoClickInternal() {
    TAttributesMask* control = fControl;
    const TRef<TView> root(control->Root());
    const TRef<IUIAttribute> attribute(fView->Attribute());
    const TRef<IUIAttribute> layout(fView->Layout());
    const TRef<TRecord> record(control->Record());
    const QString name = fName;
    const TRef<IUIAttributeCommand> command = fCommand;
    if (fClick) fClick();
    // A command runs in addition to fClick, not instead of it. Its argument is the record, else
    // the attribute, else an empty variant.
    if (command) {
        if (record)
            command->Execute(UIScript::VariantOf(record.get()));
        else if (attribute)
            command->Execute(ScriptValue(attribute.get()));
        else
            command->Execute(TVariant());
    }
    // Comes last, so the form's event sees the state left by the click function and the command.
    control->DoButtonClick(record.get(), attribute ? attribute.get() : layout.get(), attribute.get(), name);
}

// A record decides the path: with one, only the record event can be raised, even if nobody listens
// to it. Without one, the attribute event needs both the form's attributes and a data attribute,
// so a button that has only a layout raises nothing there.
void TAttributesMask::DoButtonClick(TRecord* ARecord, IUIAttribute* AAttributeOrLayout,
                                    IUIAttribute* AAttribute, const QString& AName) {
    if (ARecord) {
        if (OnRecordValueButtonClick) OnRecordValueButtonClick(this, ARecord, AAttributeOrLayout, AName);
        return;
    }
    if (fAttributes && AAttribute && OnAttributeValueButtonClick)
        OnAttributeValueButtonClick(this, fAttributes.get(), AAttribute, AName);
}

// An empty attribute name does not hide the layout's: layout "save" with attribute "" gives
// "save", and with attribute "store" gives "store".
QString TAttributesMask_ButtonView::Name() {
    QString name = fLayout ? fLayout->GetName() : QString();
    if (fAttribute && !fAttribute->GetName().isEmpty()) name = fAttribute->GetName();
    return name;
}

// Works by the show-label flags, not by emptiness. An attribute that shows its label wins even
// with an empty one, while an attribute that hides its label leaves the layout's text in place.
QString TAttributesMask_ButtonView::Text() {
    QString text;
    if (fLayout && fLayout->GetShowLabel()) text = fLayout->GetLabel();
    if (fAttribute && fAttribute->GetShowLabel()) text = fAttribute->GetLabel();
    return text;
}

// The references and the name are taken before the script handler starts, since it may replace the
// record or rebuild the tree. The form's event follows at once, without waiting for the handler's
// outcome and whether or not there was a handler.
void TAttributesMask_ButtonView::DoClick() {
    if (fControl->IsDestroying()) return;
    TAttributesMask* control = fControl;
    const TRef<TView> root(control->Root());
    const TRef<IUIAttribute> attribute(fAttribute);
    const TRef<IUIAttribute> layout(fLayout);
    const TRef<IUIAttributes> attributes(control->Attributes());
    const TRef<TRecord> record(control->Record());
    const QString name = Name();
    TView::DoClick();
    control->DoButtonClick(record.get(), attribute ? attribute.get() : layout.get(), attribute.get(), name);
}

// A hidden button leaves AInfo as it was and does not ask the base class either. A hit reports the
// button's full bounds as the hit area, not just the part that was touched.
void TAttributesMask_ButtonView::GetHitTestInfo(const TAttributesMaskRect& ARect, bool AByMouse,
                                                TAttributesMaskHitTestInfo& AInfo) {
    if (!GetVisible()) return;
    if (ARect.Intersects(fBounds)) {
        AInfo.View = this;
        AInfo.HitTest = htButtonView;
        AInfo.HitArea = fBounds;
        AInfo.CanFocus = true;
        return;
    }
    TView::GetHitTestInfo(ARect, AByMouse, AInfo);
}

// In the designer even a hidden or disabled button can take the focus, which its menu items depend
// on. Elsewhere it must be visible, and a disabled one qualifies only if it can be expanded.
bool TAttributesMask_ButtonView::CanFocus() {
    if (fControl->IsDesigner()) return true;
    return GetVisible() && (GetEnabled() || Expandable());
}

bool TAttributesMask_ButtonView::CanBeHot() {
    return GetEnabled() && !fControl->IsDesigner() && fControl->EnableHotTrack() &&
           fControl->HotTrack.HitTest == htButtonView;
}

void TAttributesMask_ButtonView::ProcessKeyDown(QObject* ASender, int32_t& AKey,
                                                Qt::KeyboardModifiers AShift) {
    // The shortcut text is turned into a key code and compared with key and modifiers merged into
    // one number, so the modifiers have to match exactly: Ctrl+S does not answer to Ctrl+Shift+S.
    const QString shortcut = GetShortcut();
    if (!shortcut.isEmpty() && AKey != 0 &&
        TAttributesMask::TextToShortCut(shortcut) == QKeyCombination(AShift, Qt::Key(AKey)).toCombined()) {
        // The click may remove this view from the tree; the reference keeps it until the function
        // is done. Setting AKey to 0 then marks the key as used and stops the base walk below.
        const TRef<TView> keep(this);
        DoClick();
        AKey = 0;
    }
    if (AKey != 0) TView::ProcessKeyDown(ASender, AKey, AShift);
}

// ---------------------------------------------------------------------------------------------
// The context menu

QAction* TView::NewButtonPopupMenuItem(QMenu* AParent, int32_t AAction, const QString& ACaption,
                                       const char* AIcon, bool AVisible, const QString& AShortCut) {
    // No parent means the form's own context menu.
    QMenu* menu = AParent ? AParent : fControl->ButtonMenu();
    QAction* item = menu->addAction(ACaption);
    // A missing image list or an unknown icon name only leaves the item without a picture.
    if (AIcon && fControl->Icons())
        if (const int32_t index = fControl->IconIndex(QLatin1String(AIcon)); index >= 0)
            item->setIcon(QIcon(fControl->Icons()->Pixmap(index)));
    item->setData(AAction);
    if (!AShortCut.isEmpty()) item->setShortcut(QKeySequence(AShortCut));
    item->setVisible(AVisible);
    // The lambda holds the form, not this view, since the view may be gone by the time the item is
    // chosen. The form is also the connection's context, so the connection ends with it.
    TAttributesMask* control = fControl;
    // Only the sub-element menu is given as a parent: its adding items add under the view.
    const bool sub = AParent != nullptr;
    QObject::connect(item, &QAction::triggered, control,
                     [control, AAction, sub] { control->DoButtonPopupMenuClick(AAction, sub); });
    return item;
}

void TView::InitButtonPopupMenu() {
    if (fControl->IsDesigner()) InitButtonPopupMenuElements(nullptr);
    QMenu* menu = fControl->ButtonMenu();
    // The menu may already hold items added by the form's OnContextMenu as well as the designer's.
    // The test avoids a separator at the top of an empty menu.
    if (!menu->actions().isEmpty()) menu->addSeparator();
    NewButtonPopupMenuItem(nullptr, amaCopyLayoutCode, QStringLiteral("Copy Layout Code (Developer Mode)"),
                           "copy", true, QString());
}

// Fills the menu in two passes. The first, with no parent, adds all items and then calls itself
// once with the new submenu. That second pass takes only the items flagged for it, skips
// separators and returns before it would open a submenu of its own.
void TView::InitButtonPopupMenuElements(QMenu* AParent) {
    const bool editable = !fControl->GetReadOnly();
    TView* focused = fControl->GetFocusedView();
    const bool sub = AParent != nullptr;
    QMenu* menu = AParent ? AParent : fControl->ButtonMenu();
    const auto separator = [&] {
        if (!sub) menu->addSeparator();
    };
    // An item that does not apply is still added, but hidden, so the order of the menu is the same
    // for every view.
    const auto item = [&](bool AInSub, int32_t AAction, const char* ACaption, const char* AIcon,
                          bool AVisible, const QString& AShortCut = QString()) {
        if (sub && !AInSub) return;
        NewButtonPopupMenuItem(AParent, AAction, QString::fromLatin1(ACaption), AIcon, AVisible, AShortCut);
    };
    const bool focusedSheet = focused && focused->IsSheetView();
    // The page items need the sheet itself to be focused and to have a parent. Adding a page is
    // looser: it is also offered for a focused view somewhere inside a sheet.
    const bool pageItems = editable && focusedSheet && focused->Parent();
    // The root panel is left out, so its header, border, name and caption cannot be changed from
    // here.
    const bool panelItems = editable && ParentPanel() && !ParentPanel()->IsRoot();
    item(true, amaSheetAdd, "Add Sheet", "sheet-add", editable);
    item(false, amaPageAdd, "Add Sheet Page", "page-add",
         editable && focused && (focusedSheet || ParentSheet()));
    item(false, amaPageChangeName, "Change Page Name...", "page-name", pageItems);
    item(false, amaPageChangeCaption, "Change Page Caption...", "page-caption", pageItems);
    item(false, amaPageRemove, "Delete Sheet Page", "delete", pageItems);
    separator();
    item(true, amaPanelAdd, "Add Panel", "panel-add", editable);
    item(false, amaPanelTogleHeader, "Show/Hide Panel Header", "panel-header", panelItems);
    item(false, amaPanelTogleBorder, "Show/Hide Panel Border", "panel-border", panelItems);
    item(false, amaPanelChangeName, "Change Panel Name...", "panel-name", panelItems);
    item(false, amaPanelChangeCaption, "Change Panel Caption...", "panel-caption", panelItems);
    separator();
    item(true, amaSplitAdd, "Add Split", "split-add", editable);
    item(false, amaSplitChangeChildSize, "Set Size in Split", "split-size", editable && ParentSplit());
    separator();
    item(true, amaFieldAdd, "Add Field", "field-add", editable, QStringLiteral("Alt+Insert"));
    item(false, amaTogleFiledName, "Show/Hide Field Name", "field-name", editable);
    item(false, amaResetFieldLabel, "Reset Field Label", "reset", editable);
    separator();
    item(true, amaSpaceAdd, "Add Space", "space-add", editable);
    item(false, amaSpaceInsert, "Add Space Before", "space-insert", editable);
    separator();
    item(true, amaButtonAdd, "Add Button", "button-add", editable);
    separator();
    item(true, amaImageAdd, "Add Image", "image-add", editable);
    if (sub) return;
    separator();
    QMenu* addSub = menu->addMenu(QStringLiteral("Add Sub-element..."));
    // The submenu's own entry carries an action number but is not connected to
    // DoButtonPopupMenuClick; only the items inside it are.
    addSub->menuAction()->setData(int32_t(amaSubViewAdd));
    // Offered only with a focused view other than the root.
    addSub->menuAction()->setVisible(editable && focused && !focused->IsRoot());
    fControl->fButtonMenu_AddSubView = addSub;
    // Must come after the submenu exists and with it as parent: that parent is what makes the
    // items add under the view.
    InitButtonPopupMenuElements(addSub);
    separator();
    item(false, amaChangeColor, "Change Background...", "pick-color", editable);
    item(false, amaChangeFont, "Change Font...", "pick-font", editable);
    item(false, amaChangeHint, "Change Hint...", "hint", editable);
    separator();
    item(false, amaRemoveView, "Delete", "delete", editable, QStringLiteral("Alt+Delete"));
}

// Created on first use as a child of the form, then emptied and refilled for each popup.
QMenu* TAttributesMask::ButtonMenu() {
    if (!fButtonMenu) fButtonMenu = new QMenu(this);
    return fButtonMenu;
}

void TAttributesMask::OnButtonMenuPopup() {
    QMenu* menu = ButtonMenu();
    // The old items go first, then the submenu pointer, which is set again only in the designer.
    // Items from OnContextMenu therefore stand above the form's own. Without a focused view the
    // root fills the menu.
    menu->clear();
    fButtonMenu_AddSubView = nullptr;
    if (OnContextMenu) OnContextMenu(this, menu);
    TView* focused = GetFocusedView() ? GetFocusedView() : fRoot.get();
    focused->InitButtonPopupMenu();
}

void TAttributesMask::DoPopupMenu(bool AAtMouse) {
    // The place is worked out before the menu is filled, as OnContextMenu may change the form.
    // From the keyboard it lies just below the focused view: left 20 and bottom 60 give (25, 65).
    // With no focused view it stays at (0, 0), the viewport's corner.
    QPoint at;
    if (AAtMouse)
        at = HotTrack.Mouse + QPoint(2, 1);
    else if (TView* focused = GetFocusedView())
        at = QPoint(focused->Bounds().Left + 5, focused->Bounds().Bottom + 5);
    OnButtonMenuPopup();
    fState = TAttributesMaskControlState::fcsSelectingAction;
    // exec blocks until the menu closes, and the guard resets the state on every way out, an
    // exception included. It sets the normal state, not the one found on entry.
    const TScopeGuard restore([this] { fState = TAttributesMaskControlState::fcsNormal; });
    ButtonMenu()->exec(viewport()->mapToGlobal(at));
}

// AsSubView matters only to the actions that add a view; the others ignore it. A number without a
// case does nothing.
void TAttributesMask::DoButtonPopupMenuClick(int32_t AAction, bool AsSubView) {
    switch (AAction) {
    case amaCopyLayoutCode: return DoCopyLayoutCode();
    case amaFieldAdd: return DoFieldAdd(AsSubView, nullptr, false, false);
    case amaSheetAdd: return DoDesignAdd(vkSheet, AsSubView, false);
    case amaPanelAdd: return DoDesignAdd(vkPanel, AsSubView, false);
    case amaSplitAdd: return DoDesignAdd(vkHorizontalSplit, AsSubView, false);
    case amaSpaceAdd: return DoDesignAdd(vkSpace, AsSubView, false);
    // Differs from the plain add only in the last argument, which asks for a place before the
    // focused view.
    case amaSpaceInsert: return DoDesignAdd(vkSpace, AsSubView, true);
    case amaButtonAdd: return DoDesignAdd(vkButton, AsSubView, false);
    case amaImageAdd: return DoDesignAdd(vkImage, AsSubView, false);
    case amaPageAdd: return DoPageAdd();
    case amaRemoveView: return DoRemoveFocusedView();
    case amaPageRemove: return DoPageRemove();
    case amaPageChangeName: return DoPageChangeName();
    case amaPageChangeCaption: return DoPageChangeCaption();
    case amaPanelChangeName: return DoPanelChangeName();
    case amaPanelChangeCaption: return DoPanelChangeCaption();
    case amaPanelTogleHeader: return DoToglePanelHeader();
    case amaPanelTogleBorder: return DoToglePanelBorder();
    case amaTogleFiledName: return DoTogleFiledName();
    case amaResetFieldLabel: return DoResetFieldLabel();
    case amaChangeColor: return DoChangeColor();
    case amaChangeHint: return DoChangeHint();
    case amaChangeFont: return DoChangeFont();
    case amaSplitChangeChildSize: return DoSplitChangeChildSize();
    case amaToggleInfoPanel: return DoToggleInfoPanel();
    default: return;
    }
}
