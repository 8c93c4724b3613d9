// The event relays of the view host: every native event of a control that carries a script view
// becomes that view's script event. A relay takes the view from the control, checks the guards of
// its event (the control still there, the view not being destroyed, not in design mode), looks for a
// handler and only then makes the event object, fills it and fires it; the handler runs at once. The
// event object lives until the handler has finished (a promise settles later, from the script pump)
// and is then cleared. Errors take two roads: one the handler raises before it returns comes back
// from the firing as an exception, which the relay writes to the messages panel; the failure
// callback sees every error and writes it only for the events that report failures. Also here: the
// answers the controls wait for (drops, drop-down menus, the record form's last row, a file's
// activation, a dialog's close), page activation and the view services.
#include "desktop/shell/Calvenor.MainWindow.View.Relays.h"

#include "desktop/shell/Calvenor.MainWindow.View.Controls.h"

#include "desktop/shell/Calvenor.MainWindow.Messages.h"
#include "desktop/shell/Calvenor.ViewEvents.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

using namespace CalvenorView;

void TMainViewHost::RelayError(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    AddErrorLine(own ? own->Message() : QString::fromUtf8(AError.what()));
}

// ---------------------------------------------------------------------------------------------
// General control events

void TMainViewHost::OnView_Click(QObject* ASender) {
    TViewRelays::Mouse(*this, ASender, &TUIView::Click, [this, ASender](TUIView* AView) {
        return TViewRelays::CursorArg(*this, AView, qobject_cast<QWidget*>(ASender));
    });
}

void TMainViewHost::OnView_DoubleClick(QObject* ASender) {
    TViewRelays::Mouse(*this, ASender, &TUIView::DblClick, [this, ASender](TUIView* AView) {
        return TViewRelays::CursorArg(*this, AView, qobject_cast<QWidget*>(ASender));
    });
}

void TMainViewHost::OnView_MouseDown(QObject* ASender, const QMouseEvent& AEvent) {
    TViewRelays::Mouse(*this, ASender, &TUIView::MouseDown, [this, &AEvent](TUIView* AView) {
        return TViewRelays::EventArg(*this, AView, AEvent, false);
    });
}

void TMainViewHost::OnView_MouseUp(QObject* ASender, const QMouseEvent& AEvent) {
    TViewRelays::Mouse(*this, ASender, &TUIView::MouseUp, [this, &AEvent](TUIView* AView) {
        return TViewRelays::EventArg(*this, AView, AEvent, false);
    });
}

void TMainViewHost::OnView_MouseMove(QObject* ASender, const QMouseEvent& AEvent) {
    TViewRelays::Mouse(*this, ASender, &TUIView::MouseMove, [this, &AEvent](TUIView* AView) {
        return TViewRelays::EventArg(*this, AView, AEvent, true);
    });
}

void TMainViewHost::OnView_Enter(QObject* ASender) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNotDesign)) return;
    TViewRelays::Guarded(*this, [&] { TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) { view->Focus([](const TVariant&) {}, AFailure); }); });
}

void TMainViewHost::OnView_Exit(QObject* ASender) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNotDesign)) return;
    TViewRelays::Guarded(*this,
                         [&] { TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) { view->FocusLost([](const TVariant&) {}, AFailure); }); });
}

void TMainViewHost::OnView_Resize(QObject* ASender) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view) return;
    // The layout follows the control in every mode; the script event only outside design mode.
    TViewRelays::Guarded(*this, [&] {
        view->Resize();
        if (TViewRelays::Passes(view, gNotDesign)) TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) { view->Resize(view, {}, AFailure); });
    });
}

void TMainViewHost::OnView_Change(QObject* ASender) {
    TViewRelays::Fire<Tv8JsViewEvent>(*this, ASender, "change", gNotDesign);
}

void TMainViewHost::OnView_Select(QObject* ASender) {
    TViewRelays::Fire<Tv8JsViewEvent>(*this, ASender, "select", gNotDesign);
}

void TMainViewHost::OnView_DropDown(QObject* ASender) {
    TViewRelays::Fire<Tv8JsViewEvent>(*this, ASender, "dropDown", gNotDesign);
}

void TMainViewHost::OnView_CloseUp(QObject* ASender) {
    TViewRelays::Fire<Tv8JsViewEvent>(*this, ASender, "closeUp", gNotDesign);
}

void TMainViewHost::OnView_LinkClick(QObject* ASender, const QString& ALink) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNotDesign)) return;
    // The handler gets the link text itself.
    TViewRelays::Guarded(*this, [&] {
        TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) {
            view->FireEvent(QStringLiteral("link"), {TVariant(ALink)}, [](const TVariant&) {}, AFailure);
        });
    });
}

// As a link view's: the handler gets the link text the Markdown view passes.
void TMainViewHost::OnMarkdownView_LinkClick(QObject* ASender, const QString& ALink) {
    OnView_LinkClick(ASender, ALink);
}

void TMainViewHost::OnView_SliderChange(QObject* ASender) {
    auto* slider = dynamic_cast<QAbstractSlider*>(ASender);
    const int32_t position = slider ? slider->value() : 0;
    TViewRelays::Fire<Tv8JsSliderViewChangeEvent>(*this, ASender, "change", gNotDestroying | gNotDesign,
                                                  [position](Tv8JsSliderViewChangeEvent& AEvent) {
                                                      AEvent.Position(position);
                                                  });
}

void TMainViewHost::OnTabView_Changing(QObject* ASender, QWidget* ANext, bool& AAllow) {
    // The switch goes ahead whatever the handler does.
    IPageDesignerControl* next = DesignerOf(dynamic_cast<TObject*>(ANext));
    TUIView* nextView = next ? next->View() : nullptr;
    TViewRelays::Fire<Tv8JsTabViewChangeEvent>(*this, ASender, "changing", gNotDestroying | gNotDesign,
                                               [nextView](Tv8JsTabViewChangeEvent& AEvent) {
                                                   AEvent.Next(nextView);
                                               });
    AAllow = true;
}

void TMainViewHost::OnTabView_Change(QObject* ASender) {
    TViewRelays::Fire<Tv8JsViewEvent>(*this, ASender, "change", gNotDestroying | gNotDesign);
}

void TMainViewHost::OnAppsView_Select(QObject* ASender, TUINavigationNode* ANode) {
    TApplication* app = ANode ? ANode->App() : nullptr;
    TViewRelays::Fire<Tv8JsAppsViewSelectEvent>(*this, ASender, "select", gNone,
                                                [app](Tv8JsAppsViewSelectEvent& AEvent) { AEvent.App(app); });
}

void TMainViewHost::OnAttributesMask_RecordFocusView(QObject* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                                     const QString& AName) {
    TViewRelays::Fire<Tv8JsAttributesViewSelectEvent>(*this, ASender, "select", gNone,
                                                      [&](Tv8JsAttributesViewSelectEvent& AEvent) {
                                                          AEvent.Record(ARecord);
                                                          AEvent.Attribute(AAttribute);
                                                          AEvent.Name(AName);
                                                      });
}

void TMainViewHost::OnAttributesMask_AttributeFocusView(QObject* ASender, IUIAttributes* AAttributes,
                                                        IUIAttribute* AAttribute, const QString& AName) {
    TViewRelays::Fire<Tv8JsAttributesViewSelectEvent>(
        *this, ASender, "select", gNone, [&](Tv8JsAttributesViewSelectEvent& AEvent) {
            // The attribute set stands where a record form shows its record.
            auto* set = AAttributes ? dynamic_cast<Tv8Object*>(AAttributes->_obj()) : nullptr;
            AEvent.Set(QStringLiteral("record"), set ? UIScript::VariantOf(set) : TVariant::Null());
            AEvent._hasRecord = set != nullptr;
            AEvent.Attribute(AAttribute);
            AEvent.Name(AName);
        });
}

namespace {

// "change" after a record form's value has changed, "changing" while it is being entered: the
// record (or the attribute set), the field's attribute, its name and the value.
void FireRecordValue(TMainViewHost& AHost, QObject* ASender, const char* AEvent, TRecord* ARecord,
                     IUIAttribute* AAttribute, const QString& AName, const TVariant& AValue) {
    TViewRelays::Fire<Tv8JsAttributesViewChangeEvent>(AHost, ASender, AEvent, gNone,
                                                      [&](Tv8JsAttributesViewChangeEvent& AChange) {
                                                          AChange.Record(ARecord);
                                                          AChange.Attribute(AAttribute);
                                                          AChange.Name(AName);
                                                          AChange.Value(AValue);
                                                      });
}

void FireAttributeValue(TMainViewHost& AHost, QObject* ASender, const char* AEvent, IUIAttributes* AAttributes,
                        IUIAttribute* AAttribute, const TVariant& AValue) {
    TViewRelays::Fire<Tv8JsAttributesViewChangeEvent>(
        AHost, ASender, AEvent, gNone, [&](Tv8JsAttributesViewChangeEvent& AChange) {
            auto* set = AAttributes ? dynamic_cast<Tv8Object*>(AAttributes->_obj()) : nullptr;
            AChange.Set(QStringLiteral("record"), set ? UIScript::VariantOf(set) : TVariant::Null());
            AChange._hasRecord = set != nullptr;
            AChange.Attribute(AAttribute);
            AChange.Name(AAttribute ? AAttribute->GetName() : QString());
            AChange.Value(AValue);
        });
}

} // namespace

void TMainViewHost::OnAttributesMask_RecordValueChange(QObject* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                                      const QString& AName, const TVariant& AValue) {
    FireRecordValue(*this, ASender, "change", ARecord, AAttribute, AName, AValue);
}

void TMainViewHost::OnAttributesMask_RecordValueChanging(QObject* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                                        const QString& AName, const TVariant& AValue) {
    FireRecordValue(*this, ASender, "changing", ARecord, AAttribute, AName, AValue);
}

void TMainViewHost::OnAttributesMask_AttributeValueChange(QObject* ASender, IUIAttributes* AAttributes,
                                                         IUIAttribute* AAttribute, const TVariant& AValue) {
    FireAttributeValue(*this, ASender, "change", AAttributes, AAttribute, AValue);
}

void TMainViewHost::OnAttributesMask_AttributeValueChanging(QObject* ASender, IUIAttributes* AAttributes,
                                                           IUIAttribute* AAttribute, const TVariant& AValue) {
    FireAttributeValue(*this, ASender, "changing", AAttributes, AAttribute, AValue);
}

void TMainViewHost::OnAttributesMask_ValueButtonClick(QObject* ASender, Tv8Object* ARecord, IUIAttribute* AAttribute,
                                                     const QString& AButton) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    TViewRelays::Fire<Tv8JsAttributesViewButtonClickEvent>(
        *this, ASender, "buttonClick", gNone, [&](Tv8JsAttributesViewButtonClickEvent& AEvent) {
            // The cursor over the form, the buttons and keys held now.
            AEvent.Init(view, TViewRelays::CursorArg(*this, view, qobject_cast<QWidget*>(ASender)));
            AEvent.Set(QStringLiteral("record"), ARecord ? UIScript::VariantOf(ARecord) : TVariant::Null());
            AEvent._hasRecord = ARecord != nullptr;
            AEvent.Attribute(AAttribute);
            AEvent.Button(AButton);
        });
}

void TMainViewHost::OnQueryEditor_ValueChanged(QObject* ASender, IQueryParameters* AParameters,
                                               IQueryParameter* AParameter) {
    TViewRelays::Fire<Tv8JsQueryViewEvent>(*this, ASender, "change", gNone, [&](Tv8JsQueryViewEvent& AEvent) {
        AEvent.Parameter(AParameter);
        // Built only now that a handler exists.
        const int32_t count = AParameters ? AParameters->Count() : 0;
        TVariant all = VarCreateVector(varVariant, count);
        for (int32_t i = 0; i < count; ++i) {
            const TRef<IQueryParameter> parameter = AParameters->ByIndex(i);
            auto* object = parameter ? dynamic_cast<Tv8Object*>(parameter->_obj()) : nullptr;
            all.PutElement(i, object ? UIScript::VariantOf(object) : TVariant::Null());
        }
        AEvent.Parameters(all);
    });
}

void TMainViewHost::OnFilesMask_OnSelect(QObject* ASender, TDataRecord*, TDocumentFile* AFile) {
    TViewRelays::Fire<Tv8JsFilesViewSelectEvent>(*this, ASender, "select", gNone,
                                                 [AFile](Tv8JsFilesViewSelectEvent& AEvent) { AEvent.File(AFile); });
}

void TMainViewHost::OnCodeView_CaretChange(QObject* ASender, int32_t AX, int32_t AY) {
    TViewRelays::Fire<Tv8JsViewMouseEvent>(*this, ASender, "changeCaret", gNone, [&](Tv8JsViewMouseEvent& AEvent) {
        // The caret's column and line as the code view gives them, not descaled.
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
        AEvent.Set(QStringLiteral("handled"), TVariant(false));
        AEvent.Set(QStringLiteral("x"), TVariant(AX));
        AEvent.Set(QStringLiteral("y"), TVariant(AY));
        AEvent.Set(QStringLiteral("left"), TVariant(bool(buttons & Qt::LeftButton)));
        AEvent.Set(QStringLiteral("middle"), TVariant(bool(buttons & Qt::MiddleButton)));
        AEvent.Set(QStringLiteral("right"), TVariant(bool(buttons & Qt::RightButton)));
        AEvent.Set(QStringLiteral("shift"), TVariant(bool(keys & Qt::ShiftModifier)));
        AEvent.Set(QStringLiteral("alt"), TVariant(bool(keys & Qt::AltModifier)));
        AEvent.Set(QStringLiteral("ctrl"), TVariant(bool(keys & Qt::ControlModifier)));
    });
}

void TMainViewHost::OnView_Save(QObject* ASender) {
    TViewRelays::Fire<Tv8JsViewEvent>(*this, ASender, "save", gNone);
}

void TMainViewHost::OnRichText_Save(QObject* ASender, bool&) {
    // The editor's own flag is left as it is.
    OnView_Save(ASender);
}

namespace {
// A debugger's state change: the event without arguments, waited for (a promise it returns
// included) before the debugger goes on.
void DebuggerEvent(TMainViewHost& AHost, QObject* ASender, const char* AName) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNone)) return;
    TViewRelays::Guarded(AHost, [&] { view->FireEvent(QLatin1String(AName), {}); });
}
} // namespace

void TMainViewHost::OnDebugger_Resumed(QObject* ASender) {
    DebuggerEvent(*this, ASender, "resumed");
}

void TMainViewHost::OnDebugger_Paused(QObject* ASender) {
    DebuggerEvent(*this, ASender, "paused");
}

void TMainViewHost::OnDebugger_Stopped(QObject* ASender) {
    DebuggerEvent(*this, ASender, "stopped");
}

// ---------------------------------------------------------------------------------------------
// Relays that answer the control

void TMainViewHost::OnView_OnDrop(QObject* ASender, const TVariant& AFiles, bool ACtrl,
                                  const TRef<IAsyncHandler<bool>>& AHandler) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    // In design mode the answer is never started.
    if (!view || !TViewRelays::Passes(view, gNotDesign)) return;
    TViewRelays::Verdict<Tv8JsViewDropEvent>(*this, view, "drop", AHandler, [&](Tv8JsViewDropEvent& AEvent) {
        AEvent.Files(AFiles);
        AEvent.Ctrl(ACtrl);
    });
}

void TMainViewHost::OnButtonView_DropDown(QObject* ASender, const TRef<IAsyncHandler<TCommandArray>>& AHandler) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNone)) return;
    TViewRelays::Guarded(*this, [&] {
        if (AHandler) AHandler->Initialize();
        if (!view->EventExists(QStringLiteral("dropDownMenu"))) {
            if (AHandler) AHandler->Process({});
            return;
        }
        QPointer<TMainViewHost> host(this);
        TViewRelays::FireOn<Tv8JsViewEvent>(
            *this, view, "dropDownMenu", {}, [host, AHandler](Tv8JsViewEvent&, const TVariant& AResult) {
                if (!host || !host->Client()) return;
                // A result that is no array of commands gives no answer: its error is a row.
                TCommandArray commands;
                try {
                    commands = host->Client()->AsCommandArray(AResult);
                } catch (const Exception& e) {
                    host->RelayError(e);
                    return;
                }
                if (AHandler) AHandler->Process(commands);
            });
    });
}

void TMainViewHost::OnAttributesMask_LastRowEnter(QObject* ASender, bool& AFocusFirst) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNotDesign)) return;
    TViewRelays::Guarded(*this, [&] {
        const TRef<Tv8JsAttributesViewLastRowEnterEvent> event =
            TViewRelays::NewEvent<Tv8JsAttributesViewLastRowEnterEvent>(*this);
        event->Target(view);
        event->OriginalTarget(view);
        event->FocusFirst(false);
        // Waits for the handler, a promise it returns included.
        const TScopeGuard release([&held = *event] { held.Clear(); });
        view->FireEvent(QStringLiteral("lastRowEnter"), {event->AsArgument()});
        AFocusFirst = event->FocusFirst();
    });
}

void TMainViewHost::OnFilesMask_OnActivate(QObject* ASender, TDataRecord*, TDocumentFile*, bool& AHandeled) {
    TUIView* view = TViewRelays::ViewOf(ASender);
    if (!view || !TViewRelays::Passes(view, gNone)) return;
    TViewRelays::Guarded(*this, [&] {
        const TMouseEventArg arg = TViewRelays::CursorArg(*this, view, qobject_cast<QWidget*>(ASender));
        TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) {
            AHandeled = view->DblClick(arg, [] {}, AFailure);
        });
    });
}

void TMainViewHost::OnDialogView_CloseQuery(QObject* ASender, bool& ACanClose) {
    auto* dialog = dynamic_cast<TDialogView*>(ASender);
    TUIView* view = dialog ? dialog->View() : nullptr;
    if (!view) return;
    // The window never closes by itself: the script view closes it, or its handler keeps it.
    ACanClose = false;
    dialog->_AddRef();
    dialog->_AddRef();
    const TScopeGuard after([dialog] {
        dialog->SetResult(TVariant());
        dialog->_Release();
    });
    TViewRelays::Guarded(*this, [&] {
        // The close callback may never come (a cancel); its reference goes with the callback.
        auto held = std::shared_ptr<TDialogView>(dialog, [](TDialogView* ADialog) { ADialog->_Release(); });
        view->Close(
            dialog->Result(), [held](const TVariant& AResult) { held->SetResult(AResult); }, {},
            TViewRelays::Failure(*this, true));
    });
}

// ---------------------------------------------------------------------------------------------
// Page activation and view services

void TMainViewHost::OnActivate(TUIView* AView) {
    if (!AView || !AView->Implementation() || AView->Destroying()) return;
    // Pages of an app that is going activate one another as they go: no script runs then.
    if (TApplication* app = AView->App(); app && app->IsBeingDestroyed()) return;
    if (AView->RefCount() == 0) {
        // A page becomes active while its view is still being made, which no reference holds yet:
        // its activation follows the current event.
        QPointer<QWidget> native(WidgetOf(AView->Implementation()));
        QMetaObject::invokeMethod(
            this,
            [this, native] {
                IPageDesignerControl* designer = native ? DesignerOf(dynamic_cast<TObject*>(native.data())) : nullptr;
                TUIView* view = designer ? designer->View() : nullptr;
                if (view && view->RefCount() > 0) OnActivate(view);
            },
            Qt::QueuedConnection);
        return;
    }
    TViewRelays::Guarded(*this, [&] { TViewRelays::AtOnce(*this, true, {}, [&](const TErrorCallback& AFailure) { AView->Activate(AView, [] {}, AFailure); }); });
}

void TMainViewHost::OnPageControl_Change(QObject*) {
    TPageControlEx* pages = fPageControl;
    if (!pages) return;
    if (pages->VisiblePageCount() == 0 && pages->PageCount() > 0 && pages->ActivePageIndex() == -1) {
        // That change raises this event again.
        pages->SetActivePageIndex(0);
        return;
    }
    TUIView* view = ActivePageView();
    TApplication* app = ActiveApplication();
    if (app && app->IsBeingDestroyed()) app = nullptr;
    OnActivate(view);
    if (!fOwner) return;
    fOwner->CaptionUpdate(app, view);
    fOwner->QueueAppToolbarInit(100);
}

void TMainViewHost::CloseActive() {
    if (!fOwner || fOwner->UILocked()) return;
    TApplication* app = ActiveApplication();
    if (!app) return;
    fOwner->UILock();
    // The lock is released once on every road: closed, refused, a failing handler and an
    // exception while the close starts.
    auto locked = std::make_shared<bool>(true);
    const auto release = [locked, owner = QPointer<QObject>(dynamic_cast<QObject*>(fOwner)), raw = fOwner] {
        if (std::exchange(*locked, false) && owner) raw->UIUnlock();
    };
    QPointer<TMainViewHost> host(this);
    const TRef<TApplication> held(app);
    {
        TScopeGuard undo([&] { release(); });
        held->Close(release, release, [release, host](TErrorData* AError) {
            const QString text = UIViewEvents::TakeError(AError);
            release();
            if (host) host->AddErrorLine(text);
        });
        undo.Dismiss();
    }
}

namespace {

bool TakesFocus(const QWidget* AWidget) {
    return AWidget->isVisible() && AWidget->isEnabled() && AWidget->focusPolicy() != Qt::NoFocus;
}

// What takes the focus for a visible, enabled control: its focus proxy; the control itself when it
// takes the focus; for a compound control that takes none itself (a document list, a code editor,
// a records view) the part that had it last, else its first part in tab order that takes it; the
// control itself when no part does (a records view with no records yet).
QWidget* FocusTarget(QWidget* AControl) {
    QWidget* control = AControl;
    while (QWidget* proxy = control->focusProxy())
        control = proxy;
    if (TakesFocus(control)) return control;
    if (QWidget* last = control->focusWidget(); last && last != control && control->isAncestorOf(last) && TakesFocus(last))
        return last;
    for (QWidget* part = control->nextInFocusChain(); part && part != control; part = part->nextInFocusChain())
        if (control->isAncestorOf(part) && TakesFocus(part) && (part->focusPolicy() & Qt::TabFocus)) return part;
    return control;
}

} // namespace

void TMainViewHost::OnFocus(TUIView* AView) {
    QWidget* control = AView ? WidgetOf(AView->Implementation()) : nullptr;
    if (!control || !IsWindowed(control)) return;
    if (!control->isVisible() || !control->isEnabled())
        throw Exception(QStringLiteral("Cannot focus a disabled or invisible window"));
    FocusTarget(control)->setFocus(Qt::OtherFocusReason);
}

void TMainViewHost::OnInvalidate(TUIView* AView) {
    QWidget* control = AView ? WidgetOf(AView->Implementation()) : nullptr;
    if (!control) return;
    if (auto* form = dynamic_cast<::TAttributesMask*>(control)) {
        form->UpdateDisplay();
        return;
    }
    control->update();
    control->repaint();
}

// The count of a control's drawing locks goes with the control.
namespace {
const char* const SDrawingLocks = "quorvaneDrawingLocks";
}

void TMainViewHost::OnUILock(TUIView* AView) {
    QWidget* control = AView ? WidgetOf(AView->Implementation()) : nullptr;
    if (!control || !IsWindowed(control)) return;
    const int locks = control->property(SDrawingLocks).toInt();
    control->setProperty(SDrawingLocks, locks + 1);
    if (locks == 0) control->setUpdatesEnabled(false);
}

void TMainViewHost::OnUIUnLock(TUIView* AView) {
    QWidget* control = AView ? WidgetOf(AView->Implementation()) : nullptr;
    if (!control || !IsWindowed(control)) return;
    const int locks = control->property(SDrawingLocks).toInt();
    if (locks <= 0) return;
    control->setProperty(SDrawingLocks, locks - 1);
    if (locks > 1) return;
    // The last unlock repaints.
    control->setUpdatesEnabled(true);
    control->update();
}
