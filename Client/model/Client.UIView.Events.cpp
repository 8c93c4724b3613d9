// The view events: the event objects and argument records, and the views' handlers, firing and
// bubbling (a unit of its own above the view).
#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEventsJS.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <array>
#include <map>
#include <memory>

namespace {
const char* const SNoContext = "Cannot create V8Event without JSContext!";
const QString SContextMenuPromise = QStringLiteral("contextMenu handler cannot return a promise.");
const QString STarget = QStringLiteral("target");
const QString SOriginalTarget = QStringLiteral("originalTarget");
const QString SHandled = QStringLiteral("handled");
const QString SCancel = QStringLiteral("cancel");
} // namespace

QString UIViewEvents::TakeError(TErrorData* AError) {
    if (!AError) return QString();
    AError->_handled = true;
    const char16_t* text = AError->_error;
    return text ? QString::fromUtf16(text) : QString();
}

TVariant TSession::NewV8EventObject() {
    Assert(_js_context != nullptr, SNoContext);
    return ScriptBinding()->NewObject(_js_context, {}, {});
}

// ---------------------------------------------------------------------------------------------
// Event objects

Tv8JsViewEvent::Tv8JsViewEvent(const TVariant& AObject) : fValue(AObject), fObject(UIScript::ObjectOf(AObject)) {}

void Tv8JsViewEvent::Set(const QString& AName, const TVariant& AValue) {
    if (fObject) ScriptBinding()->Set(fObject, AName, AValue);
}

TVariant Tv8JsViewEvent::Get(const QString& AName) const {
    return fObject ? ScriptBinding()->Get(fObject, AName) : TVariant();
}

void Tv8JsViewEvent::Target(Tv8Object* AValue) {
    Set(STarget, UIScript::VariantOf(AValue));
    _hasTarget = AValue != nullptr;
}

void Tv8JsViewEvent::OriginalTarget(Tv8Object* AValue) {
    Set(SOriginalTarget, UIScript::VariantOf(AValue));
    _hasOriginalTarget = AValue != nullptr;
}

void Tv8JsViewEvent::Fill(const TScriptObjectShape& AShape, std::span<const TVariant> AValues) {
    if (fObject) ScriptBinding()->FillShapedObject(fObject, AShape, AValues);
    Made(UIScript::ObjectOf(AValues[0]), UIScript::ObjectOf(AValues[1]));
}

namespace {
// An event object made with the properties of a firing at once, from its kind's shape.
template <class T, class A> TRef<T> NewShaped(TSession* ASession, Tv8Object* ATarget, const A& AArg) {
    Assert(ASession != nullptr && ASession->_js_context != nullptr, SNoContext);
    TRef<T> event(
        new T(ScriptBinding()->NewShapedObject(ASession->_js_context, T::Shape(), T::Values(ATarget, AArg))));
    event->Made(ATarget, AArg.origin.get());
    return event;
}
} // namespace

void Tv8JsViewEvent::Clear() {
    if (!fObject) return;
    if (_hasTarget && _hasOriginalTarget) {
        static const TScriptObjectShape targets{{STarget, SOriginalTarget}};
        static const std::array<TVariant, 2> nulls{TVariant::Null(), TVariant::Null()};
        _hasTarget = _hasOriginalTarget = false;
        ScriptBinding()->FillShapedObject(fObject, targets, nulls);
        return;
    }
    if (std::exchange(_hasTarget, false)) Set(STarget, TVariant::Null());
    if (std::exchange(_hasOriginalTarget, false)) Set(SOriginalTarget, TVariant::Null());
}

void Tv8JsViewEvent::__Release() {
    // The holders keep counted references; the script object only loses its links to the views.
    Clear();
}

void Tv8JsViewCloseEvent::Init(Tv8Object* ATarget, const TVariant& ACloseResult) {
    Target(ATarget);
    OriginalTarget(ATarget);
    if (VarHasValue(ACloseResult)) Set(QStringLiteral("result"), ACloseResult);
    if (ACloseResult.IsString()) Set(QStringLiteral("button"), ACloseResult);
    Set(SCancel, TVariant(false));
}

bool Tv8JsViewCloseEvent::Cancel() const {
    return UIScript::ToBoolean(Get(SCancel), false);
}

const TScriptObjectShape& Tv8JsViewKeyEvent::Shape() {
    static const TScriptObjectShape shape{{STarget, SOriginalTarget, SHandled, QStringLiteral("keyCode"),
                                           QStringLiteral("key"), QStringLiteral("shift"),
                                           QStringLiteral("alt"), QStringLiteral("ctrl")}};
    return shape;
}

std::array<TVariant, 8> Tv8JsViewKeyEvent::Values(Tv8Object* ATarget, const TKeyEventArg& AArg) {
    return {UIScript::VariantOf(ATarget), UIScript::VariantOf(AArg.origin.get()), TVariant(false),
            TVariant(int32_t(AArg.keyCode)), TVariant(AArg.key), TVariant(AArg.shift), TVariant(AArg.alt),
            TVariant(AArg.ctrl)};
}

TRef<Tv8JsViewKeyEvent> Tv8JsViewKeyEvent::New(TSession* ASession, Tv8Object* ATarget,
                                               const TKeyEventArg& AArg) {
    return NewShaped<Tv8JsViewKeyEvent>(ASession, ATarget, AArg);
}

void Tv8JsViewKeyEvent::Init(Tv8Object* ATarget, const TKeyEventArg& AArg) {
    Fill(Shape(), Values(ATarget, AArg));
}

bool Tv8JsViewKeyEvent::Handled() const {
    return UIScript::ToBoolean(Get(SHandled), false);
}

const TScriptObjectShape& Tv8JsViewMouseEvent::Shape() {
    static const TScriptObjectShape shape{
        {STarget, SOriginalTarget, SHandled, QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("left"),
         QStringLiteral("middle"), QStringLiteral("right"), QStringLiteral("shift"), QStringLiteral("alt"),
         QStringLiteral("ctrl")}};
    return shape;
}

std::array<TVariant, 11> Tv8JsViewMouseEvent::Values(Tv8Object* ATarget, const TMouseEventArg& AArg) {
    return {UIScript::VariantOf(ATarget), UIScript::VariantOf(AArg.origin.get()), TVariant(false), TVariant(AArg.X),
            TVariant(AArg.Y), TVariant(AArg.left), TVariant(AArg.middle), TVariant(AArg.right), TVariant(AArg.shift),
            TVariant(AArg.alt), TVariant(AArg.ctrl)};
}

TRef<Tv8JsViewMouseEvent> Tv8JsViewMouseEvent::New(TSession* ASession, Tv8Object* ATarget,
                                                   const TMouseEventArg& AArg) {
    return NewShaped<Tv8JsViewMouseEvent>(ASession, ATarget, AArg);
}

void Tv8JsViewMouseEvent::Init(Tv8Object* ATarget, const TMouseEventArg& AArg) {
    Fill(Shape(), Values(ATarget, AArg));
}

bool Tv8JsViewMouseEvent::Handled() const {
    return UIScript::ToBoolean(Get(SHandled), false);
}

bool Tv8JsViewDropEvent::Handled() const {
    return UIScript::ToBoolean(Get(SHandled), false);
}

// ---------------------------------------------------------------------------------------------
// The view's registry

namespace {
// The built-in events in the order of their flags.
enum TUIBuiltinEvent : int32_t {
    beDispose,
    beClick,
    beDoubleClick,
    beContextMenu,
    beKeyDown,
    beClose,
    beActivate,
    beMouseDown,
    beMouseUp,
    beMouseMove,
    beFocus,
    beFocusLost,
    beResize,
    beCount
};
} // namespace

struct TUIView::TEventState {
    std::map<QString, TRef<Tv8Object>> Events;
    std::array<bool, beCount> Builtin{};
    TMouseEventArg MouseDownArg;
    TRef<Tv8JsViewMouseEvent> MouseDownJs, MouseUpJs, MouseMoveJs;
};

void TUIView::TEventStateDeleter::operator()(TEventState* AState) const {
    delete AState;
}

bool TUIView::BuiltinEvent(int32_t AIndex) const {
    return _eventState && _eventState->Builtin[size_t(AIndex)];
}

TVariant TUIView::Event(const QString& event_name, Tv8Object* handler) {
    if (!_eventState) _eventState.reset(new TEventState());
    auto& events = _eventState->Events;
    TVariant previous;
    const auto found = events.find(event_name);
    if (found != events.end()) {
        const TRef<Tv8Object> old = found->second;
        events.erase(found);
        previous = UIScript::VariantOf(old.get());
        ScriptBinding()->MakeWeak(old.get());
    }
    if (handler) {
        events.emplace(event_name, TRef<Tv8Object>(handler));
        ScriptBinding()->MakeStrong(handler);
    }
    if (IUIViewEvents* host = Host()) host->OnEvent(this, event_name, handler);
    return previous;
}

Tv8Object* TUIView::Event(const QString& event_name) {
    if (!_eventState) return nullptr;
    const auto found = _eventState->Events.find(event_name);
    return found == _eventState->Events.end() ? nullptr : found->second.get();
}

bool TUIView::EventExists(const QString& event_name) {
    return Event(event_name) != nullptr;
}

void TUIView::ClearEvents() {
    if (!_eventState) return;
    std::map<QString, TRef<Tv8Object>> events;
    events.swap(_eventState->Events);
    for (auto& [name, handler] : events)
        ScriptBinding()->MakeWeak(handler.get());
    _eventState->Builtin.fill(false);
    _eventState->MouseDownJs = nullptr;
    _eventState->MouseUpJs = nullptr;
    _eventState->MouseMoveJs = nullptr;
}

TVariant TUIView::FireEvent(const QString& event_name, const TVariantArray& params,
                            const TSuccessCallback<TVariant>& on_success_, TErrorCallback on_error_) {
    Tv8Object* handler = Event(event_name);
    if (!handler) return TVariant();
    const TRef<Tv8Object> function(handler);
    if (!on_success_) return UIScript::CallFunction(function.get(), this, params, {}, std::move(on_error_));
    // A UI reference holds the view until the handler has finished: a free or close meanwhile
    // waits for it. It is let go once, whichever path ends the call.
    AddRefUI();
    auto held = std::make_shared<bool>(true);
    const auto release = [this, held] {
        if (std::exchange(*held, false)) ReleaseUI();
    };
    {
        TScopeGuard undo([&] { release(); });
        UIScript::CallFunction(
            function.get(), this, params,
            [release, on_success_](const TVariant& AResult) {
                {
                    const TScopeGuard restore([&] { release(); });
                    on_success_(AResult);
                }
            },
            [release, on_error_ = std::move(on_error_)](TErrorData* AError) {
                {
                    const TScopeGuard restore([&] { release(); });
                    if (on_error_) on_error_(AError);
                }
            });
        undo.Dismiss();
    }
    return TVariant();
}

TVariant TUIView::Register(int32_t AIndex, const QString& event_name, Tv8Object* handler) {
    if (!_eventState) _eventState.reset(new TEventState());
    _eventState->Builtin[size_t(AIndex)] = handler != nullptr;
    return Event(event_name, handler);
}

TVariant TUIView::Dispose(const TVariant& handler) {
    // Only a function counts; anything else removes the registration.
    Tv8Object* function = UIScript::ObjectOf(handler);
    if (function && !ScriptBinding()->FunctionExists(function, QStringLiteral("call"))) function = nullptr;
    return Register(beDispose, QStringLiteral("dispose"), function);
}

#define QV_VIEW_REGISTRATION(NAME, EVENT, TEXT)                                                              \
    TVariant TUIView::NAME(Tv8Object* handler) {                                                             \
        return Register(EVENT, QStringLiteral(TEXT), handler);                                                \
    }
QV_VIEW_REGISTRATION(Close, beClose, "close")
QV_VIEW_REGISTRATION(KeyDown, beKeyDown, "keyDown")
QV_VIEW_REGISTRATION(MouseDown, beMouseDown, "mouseDown")
QV_VIEW_REGISTRATION(MouseUp, beMouseUp, "mouseUp")
QV_VIEW_REGISTRATION(MouseMove, beMouseMove, "mouseMove")
QV_VIEW_REGISTRATION(Click, beClick, "click")
QV_VIEW_REGISTRATION(DblClick, beDoubleClick, "doubleClick")
QV_VIEW_REGISTRATION(ContextMenu, beContextMenu, "contextMenu")
QV_VIEW_REGISTRATION(Activate, beActivate, "activate")
QV_VIEW_REGISTRATION(Resize, beResize, "resize")
QV_VIEW_REGISTRATION(Focus, beFocus, "focus")
QV_VIEW_REGISTRATION(FocusLost, beFocusLost, "focusLost")
#undef QV_VIEW_REGISTRATION

// ---------------------------------------------------------------------------------------------
// Dispatch

namespace {
template <class T> TRef<T> NewEvent(TUIView* AView) {
    TSession* session = AView->js_session();
    Assert(session != nullptr, SNoContext);
    return session->NewV8Event<T>();
}
template <class T, class A> TRef<T> NewEvent(TUIView* AView, Tv8Object* ATarget, const A& AArg) {
    return T::New(AView->js_session(), ATarget, AArg);
}
} // namespace

// The steps shared by the dispatches, with access to the view's state.
struct TViewDispatch {
    // The argument with the point in the parent's coordinates.
    static TMouseEventArg ToParent(TUIView* AView, const TMouseEventArg& AArg) {
        TMouseEventArg result = AArg;
        const TPoint point = AView->ClientToParent(TPoint{AArg.X, AArg.Y});
        result.X = point.X;
        result.Y = point.Y;
        return result;
    }

    using TMouseOp = bool (TUIView::*)(const TMouseEventArg&, const TSuccessCallback<>&,
                                       const TErrorCallback&);
    using TAppMouseOp = bool (TApplication::*)(const TMouseEventArg&, const TSuccessCallback<>&,
                                               const TErrorCallback&);

    // Up the chain: the parent with the converted point, else the app (when given), else success.
    static bool Continue(TUIView* AView, TMouseOp AOp, TAppMouseOp AAppOp, const TMouseEventArg& AArg,
                         const TSuccessCallback<>& AOnSuccess, const TErrorCallback& AOnError) {
        if (TUIView* parent = AView->Parent()) return (parent->*AOp)(ToParent(AView, AArg), AOnSuccess, AOnError);
        if (AAppOp && AView->App()) return (AView->App()->*AAppOp)(AArg, AOnSuccess, AOnError);
        if (AOnSuccess) AOnSuccess();
        return false;
    }

    // One firing from the handler's call to its end: the view (held by a UI reference while the
    // handler runs) and what its kind needs to go on up the chain. The records come from a small
    // pool of the thread's per kind, so that a firing allocates nothing while a record is free; a
    // firing beyond them (handlers still awaiting promises) takes one of its own.
    template <class R> struct TFiring {
        TRef<TUIView> View;
        // The caller's share and the callbacks' share; the record goes back when both are done.
        int32_t Shares = 0;
        bool HoldsUI = false;
        bool Settled = false;
        bool Pooled = false;
        // "handled" as the success callback read it.
        std::optional<bool> HandledAtEnd;
        R* NextFree = nullptr;

        void LetGoOfUI() {
            if (std::exchange(HoldsUI, false)) View->ReleaseUI();
        }
    };
    // A mouse firing: the event object (a view's reusable one, or none for a new object each time)
    // and the way up the chain.
    struct TMouseFiring : TFiring<TMouseFiring> {
        TRef<Tv8JsViewMouseEvent> Event;
        TMouseOp Op = nullptr;
        TAppMouseOp AppOp = nullptr;
        TMouseEventArg Arg;
        TSuccessCallback<> OnSuccess;
        TErrorCallback OnError;

        void Empty() {
            Event = nullptr;
            OnSuccess = nullptr;
            OnError = nullptr;
            Arg.origin = nullptr;
        }
    };
    // A key firing: the key for the parent when no handler takes it.
    struct TKeyFiring : TFiring<TKeyFiring> {
        TKeyEventArg Arg;
        TSuccessCallback<bool> OnSuccess;
        TErrorCallback OnError;

        void Empty() {
            OnSuccess = nullptr;
            OnError = nullptr;
            Arg.origin = nullptr;
            Arg.key.clear();
        }
    };
    template <class R> struct TFirings {
        static constexpr size_t kRecords = 16;
        std::array<R, kRecords> Records;
        R* Free = nullptr;
        TFirings() {
            for (R& record : Records) {
                record.Pooled = true;
                record.NextFree = std::exchange(Free, &record);
            }
        }
    };
    // Never destroyed: a firing still awaiting when the thread ends keeps its record.
    template <class R> static TFirings<R>& Firings() {
        thread_local TFirings<R>* firings = new TFirings<R>();
        return *firings;
    }
    template <class R> static R* Acquire() {
        TFirings<R>& pool = Firings<R>();
        R* record = pool.Free;
        if (!record) return new R();
        pool.Free = std::exchange(record->NextFree, nullptr);
        return record;
    }
    template <class R> static void Drop(R* ARecord) {
        if (--ARecord->Shares > 0) return;
        ARecord->LetGoOfUI();
        if (!ARecord->Pooled) {
            delete ARecord;
            return;
        }
        ARecord->View = nullptr;
        ARecord->Empty();
        ARecord->Settled = false;
        ARecord->HandledAtEnd.reset();
        TFirings<R>& pool = Firings<R>();
        ARecord->NextFree = std::exchange(pool.Free, ARecord);
    }
    // One share's end that also lets go of the UI reference (last, so that whatever the release
    // raises leaves the record given back).
    template <class R> static void Finish(R* ARecord) {
        const TRef<TUIView> view = std::exchange(ARecord->HoldsUI, false) ? ARecord->View : TRef<TUIView>();
        Drop(ARecord);
        if (view) view->ReleaseUI();
    }
    // A callback's end: the UI reference is let go after the continuation, whatever it raises.
    template <class R, class F> static void Settle(R* ARecord, F&& AContinue) {
        ARecord->Settled = true;
        const TScopeGuard finish([ARecord] { Finish(ARecord); });
        AContinue();
    }
    // The record of a firing about to start: the caller's share and the callbacks', the view held.
    template <class R> static R* Start(TUIView* AView) {
        R* firing = Acquire<R>();
        firing->View = AView;
        firing->Shares = 2;
        AView->AddRefUI();
        firing->HoldsUI = true;
        return firing;
    }
    // The firing through the binding in one step, then the caller's share given back: "handled" as
    // the handler left it when it has ended, else as the call returned. A call that fails ends the
    // caller's share and the UI reference; one that failed before either callback ran will not run
    // one.
    template <class R, class S, class E>
    static bool Fire(R* AFiring, TObject* AContext, const TScriptObjectShape& AShape, std::span<const TVariant> AValues,
                     const TVariant& AEvent, Tv8Object* AFunction, S&& AOnEnd, E&& AOnError) {
        TVariant now;
        {
            TScopeGuard failed([AFiring] {
                if (!AFiring->Settled) Drop(AFiring);
                Finish(AFiring);
            });
            now = ScriptBinding()->FireEvent(AContext, AShape, AValues, AEvent, AFunction, AFiring->View.get(),
                                             std::forward<S>(AOnEnd), std::forward<E>(AOnError));
            failed.Dismiss();
        }
        const std::optional<bool> atEnd = AFiring->HandledAtEnd;
        Drop(AFiring);
        return atEnd ? *atEnd : UIScript::ToBoolean(now, false);
    }

    // Fires a mouse event object and continues up the chain unless a handler handled it. The
    // binding makes the object (or refills the reusable one), calls the handler as FireEvent
    // calls it with callbacks, reads "handled" and puts the targets back in one step, with the
    // firing's record in place of captured state.
    static bool Mouse(TUIView* AView, TUIBuiltinEvent AEvent, const char* AName, TMouseOp AOp, TAppMouseOp AAppOp,
                      const TMouseEventArg& AArg, const TSuccessCallback<>& AOnSuccess, const TErrorCallback& AOnError,
                      TRef<Tv8JsViewMouseEvent>* AReusable) {
        if (!AView->BuiltinEvent(AEvent)) return Continue(AView, AOp, AAppOp, AArg, AOnSuccess, AOnError);
        if (AReusable && !*AReusable) *AReusable = NewEvent<Tv8JsViewMouseEvent>(AView);
        Tv8Object* handler = AView->Event(QLatin1String(AName));
        if (!handler) {
            // The object as a firing makes it, without a handler to see it.
            TRef<Tv8JsViewMouseEvent> event =
                AReusable ? *AReusable : NewEvent<Tv8JsViewMouseEvent>(AView, AView, AArg);
            if (AReusable) event->Init(AView, AArg);
            return event->Handled();
        }
        TSession* session = AView->js_session();
        TObject* context = session ? session->_js_context : nullptr;
        // A new object needs the session's context; a reusable one was made in it.
        if (!AReusable) Assert(context != nullptr, SNoContext);
        const TRef<Tv8Object> function(handler);
        const auto values = Tv8JsViewMouseEvent::Values(AView, AArg);
        TMouseFiring* firing = Start<TMouseFiring>(AView);
        if (AReusable) {
            firing->Event = *AReusable;
            firing->Event->Made(AView, AArg.origin.get());
        }
        firing->Op = AOp;
        firing->AppOp = AAppOp;
        firing->Arg = AArg;
        firing->OnSuccess = AOnSuccess;
        firing->OnError = AOnError;
        return Fire(
            firing, context, Tv8JsViewMouseEvent::Shape(), values,
            firing->Event ? firing->Event->AsArgument() : TVariant(), function.get(),
            [firing](const TVariant& AHandled) {
                Settle(firing, [firing, &AHandled] {
                    const bool handled = UIScript::ToBoolean(AHandled, false);
                    firing->HandledAtEnd = handled;
                    if (firing->Event) firing->Event->Cleared(handled);
                    if (handled) {
                        if (firing->OnSuccess) firing->OnSuccess();
                        return;
                    }
                    Continue(firing->View.get(), firing->Op, firing->AppOp, firing->Arg, firing->OnSuccess,
                             firing->OnError);
                });
            },
            [firing](TErrorData* AError) {
                Settle(firing, [firing, AError] {
                    if (firing->Event) firing->Event->Cleared(std::nullopt);
                    if (firing->OnError) firing->OnError(AError);
                });
            });
    }

    // Fires a key event object, a new one each time, and hands the key to the parent unless a
    // handler handled it; the same one step through the binding as a mouse firing.
    static bool Key(TUIView* AView, const TKeyEventArg& AArg, const TSuccessCallback<bool>& AOnSuccess,
                    const TErrorCallback& AOnError) {
        static const QString name = QStringLiteral("keyDown");
        Tv8Object* handler = AView->Event(name);
        // The object as a firing makes it, without a handler to see it; nothing goes on.
        if (!handler) return NewEvent<Tv8JsViewKeyEvent>(AView, AView, AArg)->Handled();
        TSession* session = AView->js_session();
        TObject* context = session ? session->_js_context : nullptr;
        Assert(context != nullptr, SNoContext);
        const TRef<Tv8Object> function(handler);
        const auto values = Tv8JsViewKeyEvent::Values(AView, AArg);
        TKeyFiring* firing = Start<TKeyFiring>(AView);
        firing->Arg = AArg;
        firing->OnSuccess = AOnSuccess;
        firing->OnError = AOnError;
        return Fire(
            firing, context, Tv8JsViewKeyEvent::Shape(), values, TVariant(), function.get(),
            [firing](const TVariant& AHandled) {
                Settle(firing, [firing, &AHandled] {
                    const bool handled = UIScript::ToBoolean(AHandled, false);
                    firing->HandledAtEnd = handled;
                    if (handled) {
                        if (firing->OnSuccess) firing->OnSuccess(true);
                    } else if (TUIView* parent = firing->View->Parent()) {
                        parent->KeyDown(firing->Arg, firing->OnSuccess, firing->OnError);
                    } else if (firing->OnSuccess) {
                        firing->OnSuccess(false);
                    }
                });
            },
            [firing](TErrorData* AError) {
                Settle(firing, [firing, AError] {
                    if (firing->OnError) firing->OnError(AError);
                });
            });
    }

    // A plain event with "target" the view and "originalTarget" the origin, then AThen.
    static void Plain(TUIView* AView, const char* AName, TUIView* AOrigin, const std::function<void()>& AThen,
                      const TErrorCallback& AOnError) {
        const TRef<Tv8JsViewEvent> event = NewEvent<Tv8JsViewEvent>(AView);
        event->Target(AView);
        event->OriginalTarget(AOrigin);
        AView->FireEvent(
            QLatin1String(AName), {event->AsArgument()},
            [event, AThen](const TVariant&) {
                event->__Release();
                if (AThen) AThen();
            },
            [event, AOnError](TErrorData* AError) {
                event->__Release();
                if (AOnError) AOnError(AError);
            });
    }

};

bool TUIView::KeyDown(const TKeyEventArg& arg, const TSuccessCallback<bool>& on_success_,
                      const TErrorCallback& on_error_) {
    if (!BuiltinEvent(beKeyDown)) {
        if (_parent) return _parent->KeyDown(arg, on_success_, on_error_);
        if (on_success_) on_success_(false);
        return false;
    }
    return TViewDispatch::Key(this, arg, on_success_, on_error_);
}

bool TUIView::MouseDown(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                        const TErrorCallback& on_error_) {
    if (!_eventState) _eventState.reset(new TEventState());
    // The point and buttons are kept; not the origin, which may be this view itself.
    _eventState->MouseDownArg = arg;
    _eventState->MouseDownArg.origin = nullptr;
    return TViewDispatch::Mouse(this, beMouseDown, "mouseDown", &TUIView::MouseDown, nullptr, arg,
                                on_success_, on_error_, &_eventState->MouseDownJs);
}

bool TUIView::MouseUp(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                      const TErrorCallback& on_error_) {
    if (!_eventState) _eventState.reset(new TEventState());
    return TViewDispatch::Mouse(this, beMouseUp, "mouseUp", &TUIView::MouseUp, nullptr, arg, on_success_,
                                on_error_, &_eventState->MouseUpJs);
}

bool TUIView::MouseMove(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                        const TErrorCallback& on_error_) {
    if (!_eventState) _eventState.reset(new TEventState());
    return TViewDispatch::Mouse(this, beMouseMove, "mouseMove", &TUIView::MouseMove, nullptr, arg,
                                on_success_, on_error_, &_eventState->MouseMoveJs);
}

bool TUIView::Click(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                    const TErrorCallback& on_error_) {
    return TViewDispatch::Mouse(this, beClick, "click", &TUIView::Click, &TApplication::Click, arg,
                                on_success_, on_error_, nullptr);
}

bool TUIView::DblClick(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                       const TErrorCallback& on_error_) {
    return TViewDispatch::Mouse(this, beDoubleClick, "doubleClick", &TUIView::DblClick,
                                &TApplication::DblClick, arg, on_success_, on_error_, nullptr);
}

TCommandArray TUIView::ContextMenu(const TMouseEventArg& arg) {
    TCommandArray result;
    if (BuiltinEvent(beContextMenu)) {
        const TRef<Tv8JsViewMouseEvent> event = NewEvent<Tv8JsViewMouseEvent>(this, this, arg);
        TVariant commands;
        {
            const TScopeGuard restore([&] { event->__Release(); });
            // Unawaited: a handler's promise must be seen as one to be refused.
            if (const TRef<Tv8Object> handler(Event(QStringLiteral("contextMenu"))); handler)
                commands = ScriptBinding()->CallUnawaited(handler.get(), this, {event->AsArgument()});
        }
        if (UIScript::IsPromise(commands)) throw Exception(SContextMenuPromise);
        result = TCommand::FromArray(js_session(), this, commands);
    }
    TCommandArray more;
    if (_parent)
        more = _parent->ContextMenu(TViewDispatch::ToParent(this, arg));
    else if (_app)
        more = _app->ContextMenu(arg);
    result.insert(result.end(), more.begin(), more.end());
    return result;
}

bool TUIView::Activate(TUIView* origin, const TSuccessCallback<>& on_success_,
                       const TErrorCallback& on_error_) {
    const TRef<TUIView> view(this);
    auto next = [view, origin, on_success_, on_error_]() -> bool {
        if (TUIView* parent = view->Parent()) return parent->Activate(origin, on_success_, on_error_);
        if (TApplication* app = view->App()) return app->Activate(origin, on_success_, on_error_);
        if (on_success_) on_success_();
        return false;
    };
    if (!BuiltinEvent(beActivate)) return next();
    TViewDispatch::Plain(
        this, "activate", origin, [next] { next(); }, on_error_);
    return false;
}

bool TUIView::Resize(TUIView* origin, const TSuccessCallback<>& on_success_,
                     const TErrorCallback& on_error_) {
    if (!BuiltinEvent(beResize)) return false;
    (void)origin;
    TViewDispatch::Plain(
        this, "resize", this,
        [on_success_] {
            if (on_success_) on_success_();
        },
        on_error_);
    return false;
}

bool TUIView::Focus(const TSuccessCallback<TVariant>& on_success_, const TErrorCallback& on_error_) {
    if (!BuiltinEvent(beFocus)) return false;
    TViewDispatch::Plain(
        this, "focus", this,
        [on_success_] {
            if (on_success_) on_success_(TVariant(false));
        },
        on_error_);
    return false;
}

bool TUIView::FocusLost(const TSuccessCallback<TVariant>& on_success_, const TErrorCallback& on_error_) {
    if (!BuiltinEvent(beFocusLost)) return false;
    TViewDispatch::Plain(
        this, "focusLost", this,
        [on_success_] {
            if (on_success_) on_success_(TVariant(false));
        },
        on_error_);
    return false;
}

bool TUIView::Close(const TVariant& closeResult, TViewCloseCallback onCloseCallback,
                    const TViewDontCloseCallback& onDontCloseCallback, const TErrorCallback& on_error_) {
    if (!BuiltinEvent(beClose)) {
        CloseInternal(closeResult, std::move(onCloseCallback));
        return false;
    }
    const TRef<Tv8JsViewCloseEvent> event = NewEvent<Tv8JsViewCloseEvent>(this);
    event->Init(this, closeResult);
    const TRef<TUIView> view(this);
    FireEvent(
        QStringLiteral("close"), {event->AsArgument()},
        [view, event, closeResult, onCloseCallback = std::move(onCloseCallback),
         onDontCloseCallback](const TVariant&) {
            const bool cancel = event->Cancel();
            event->__Release();
            if (cancel) {
                if (onDontCloseCallback) onDontCloseCallback();
                return;
            }
            view->CloseInternal(closeResult, onCloseCallback);
        },
        [event, on_error_](TErrorData* AError) {
            event->__Release();
            if (on_error_) on_error_(AError);
        });
    return event->Cancel();
}

// ---------------------------------------------------------------------------------------------
// The view and its app

void TUIView::Info(const QString& i, int32_t callStackSize) {
    if (_app) _app->Info_(i, callStackSize);
}

void TUIView::Error(const QString& e, int32_t callStackSize) {
    if (_app) _app->Error(e, callStackSize);
}

void TUIView::Warning(const QString& w, int32_t callStackSize) {
    if (_app) _app->Warning(w, callStackSize);
}

void TUIView::JoinApp() {
    _app_cache_register = _topMost;
    if (_app) _app->AddView(this);
    if (!_topMost || !_app) return;
    _app->AddTopMostView(this);
    const QString name = _app->GetName();
    TSession* session = js_session();
    TApplicationCacheEntry* entry = session && !name.isEmpty() ? session->ApplicationCache(name) : nullptr;
    if (entry) entry->Instances.Add(_app);
    _caption = _app->GetLabel();
    if (_caption.isEmpty() && entry && entry->Application) _caption = entry->Application->GetLabel();
}

void TUIView::LeaveApp() {
    if (!_app) return;
    _app->RemoveView(this);
    if (!_parent) _app->RemoveTopMostView(this);
    if (!std::exchange(_app_cache_register, false)) return;
    const QString name = _app->GetName();
    TSession* session = js_session();
    if (!session || name.isEmpty()) return;
    TApplicationInstances& instances = session->ApplicationCache(name)->Instances;
    if (instances.Contains(_app)) instances.Remove(_app);
}

void TUIView::FireDispose() {
    // No event object without a handler: a view may go while the collector runs, when no script
    // may run.
    if (!BuiltinEvent(beDispose) || !Event(QStringLiteral("dispose"))) return;
    const TRef<Tv8JsViewDisposeEvent> event = NewEvent<Tv8JsViewDisposeEvent>(this);
    event->Target(this);
    event->OriginalTarget(this);
    {
        const TScopeGuard restore([&] { event->__Release(); });
        FireEvent(QStringLiteral("dispose"), {event->AsArgument()});
    }
}
