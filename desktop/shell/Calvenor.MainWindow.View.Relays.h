// The steps the view host's relays share (Calvenor.MainWindow.View.Relays.cpp, .Keys.cpp): the
// view of a control, the guards, the exception guard, the two roads of errors and the common path
// of an event object.
#pragma once

#include "desktop/shell/Calvenor.MainWindow.View.h"

#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>

#include <memory>

using CalvenorView::DesignerOf;

// The guards a relay applies beyond the native control being there.
enum TGuard : uint32_t {
    gNone = 0,
    gNotDestroying = 1,
    gNotDesign = 2,
};

// The steps the relays share.
struct TViewRelays {
    // The view a control carries; none for a control the host did not make.
    static TUIView* ViewOf(QObject* ASender) {
        IPageDesignerControl* designer = DesignerOf(dynamic_cast<TObject*>(ASender));
        return designer ? designer->View() : nullptr;
    }

    static bool Passes(TUIView* AView, uint32_t AGuards) {
        if ((AGuards & gNotDestroying) && AView->Destroying()) return false;
        if (!AView->Implementation()) return false;
        return !((AGuards & gNotDesign) && AView->IsDesignMode());
    }

    // The work of a relay inside its exception guard: an ordinary exception is an error row and the
    // native event ends normally; others pass on.
    template <class F> static void Guarded(TMainViewHost& AHost, F AWork) {
        try {
            AWork();
        } catch (const Exception& e) {
            AHost.RelayError(e);
        }
    }

    // The failure callback: the error marked as handled; written to the panel when the event
    // reports failures.
    static TErrorCallback Failure(TMainViewHost& AHost, bool AReport, std::function<void()> ARelease = {}) {
        QPointer<TMainViewHost> host(&AHost);
        return [host, AReport, ARelease = std::move(ARelease)](TErrorData* AError) {
            const QString text = UIViewEvents::TakeError(AError);
            if (ARelease) ARelease();
            if (AReport && host) host->AddErrorLine(text);
        };
    }

    // Runs AFire with the failure callback; an error that arrives before AFire returns (the handler
    // threw, or its promise was already rejected) is raised again after it, for the relay's guard.
    template <class F>
    static void AtOnce(TMainViewHost& AHost, bool AReport, const std::function<void()>& ARelease, F AFire) {
        struct TState {
            bool Running = true;
            QString Error;
        };
        auto state = std::make_shared<TState>();
        const TErrorCallback failure = [state, base = Failure(AHost, AReport, ARelease)](TErrorData* AError) {
            if (state->Running && AError && AError->_error) state->Error = QString::fromUtf16(AError->_error);
            base(AError);
        };
        {
            const TScopeGuard end([&running = state->Running] { running = false; });
            AFire(failure);
        }
        if (!state->Error.isEmpty()) throw Exception(state->Error);
    }

    // A new event object of the session's script context.
    template <class TEvent> static TRef<TEvent> NewEvent(TMainViewHost& AHost) {
        TYRClient* client = AHost.Client();
        Assert(client != nullptr, "Cannot create V8Event without JSContext!");
        return client->NewV8Event<TEvent>();
    }

    // The common path: the guards, the handler's presence, the event object with its targets and
    // own properties, the firing. AOnResult sees the event and the handler's result before the
    // event is cleared.
    template <class TEvent>
    static void Fire(TMainViewHost& AHost, QObject* ASender, const char* AName, uint32_t AGuards,
                     const std::function<void(TEvent&)>& ASet = {},
                     std::function<void(TEvent&, const TVariant&)> AOnResult = {}) {
        TUIView* view = ViewOf(ASender);
        if (!view || !Passes(view, AGuards)) return;
        Guarded(AHost, [&] { FireOn<TEvent>(AHost, view, AName, ASet, std::move(AOnResult)); });
    }

    // A control that waits for a boolean verdict: the answer started, false without a script
    // handler, else the event's handled as the handler left it (set false before it runs).
    template <class TEvent>
    static void Verdict(TMainViewHost& AHost, TUIView* AView, const char* AName,
                        const TRef<IAsyncHandler<bool>>& AHandler, const std::function<void(TEvent&)>& ASet) {
        Guarded(AHost, [&] {
            if (AHandler) AHandler->Initialize();
            if (!AView->EventExists(QLatin1String(AName))) {
                if (AHandler) AHandler->Process(false);
                return;
            }
            FireOn<TEvent>(
                AHost, AView, AName,
                [&](TEvent& AEvent) {
                    ASet(AEvent);
                    AEvent.Handled(false);
                },
                [AHandler](TEvent& AEvent, const TVariant&) {
                    if (AHandler) AHandler->Process(AEvent.Handled());
                });
        });
    }

    template <class TEvent>
    static void FireOn(TMainViewHost& AHost, TUIView* AView, const char* AName,
                       const std::function<void(TEvent&)>& ASet,
                       std::function<void(TEvent&, const TVariant&)> AOnResult) {
        const QString name = QLatin1String(AName);
        if (!AView->EventExists(name)) return;
        const TRef<TEvent> event = NewEvent<TEvent>(AHost);
        event->Target(AView);
        event->OriginalTarget(AView);
        if (ASet) ASet(*event);
        AtOnce(AHost, false, [event] { event->Clear(); }, [&](const TErrorCallback& AFailure) {
            AView->FireEvent(
                name, {event->AsArgument()},
                [event, AOnResult = std::move(AOnResult)](const TVariant& AResult) {
                    if (AOnResult) AOnResult(*event, AResult);
                    event->Clear();
                },
                AFailure);
        });
    }

    // The mouse argument of an event without coordinates of its own: the cursor over the control,
    // the buttons and keys held now.
    static TMouseEventArg CursorArg(TMainViewHost& AHost, TUIView* AView, QWidget* AOver) {
        const QPoint at = AOver ? AOver->mapFromGlobal(QCursor::pos()) : QPoint();
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
        return TMouseEventArg::Create(AView, AHost.DescaleValue(at.x()), AHost.DescaleValue(at.y()),
                                      buttons & Qt::LeftButton, buttons & Qt::MiddleButton, buttons & Qt::RightButton,
                                      keys & Qt::ShiftModifier, keys & Qt::AltModifier, keys & Qt::ControlModifier);
    }

    static TMouseEventArg EventArg(TMainViewHost& AHost, TUIView* AView, const QMouseEvent& AEvent, bool AMove) {
        const QPoint at = AEvent.position().toPoint();
        const Qt::KeyboardModifiers keys = AEvent.modifiers();
        const Qt::MouseButtons buttons = AMove ? AEvent.buttons() : Qt::MouseButtons(AEvent.button());
        return TMouseEventArg::Create(AView, AHost.DescaleValue(at.x()), AHost.DescaleValue(at.y()),
                                      buttons & Qt::LeftButton, buttons & Qt::MiddleButton, buttons & Qt::RightButton,
                                      keys & Qt::ShiftModifier, keys & Qt::AltModifier, keys & Qt::ControlModifier);
    }

    // A view's own mouse operation: not in design mode, failures reported.
    using TMouseOp = bool (TUIView::*)(const TMouseEventArg&, const TSuccessCallback<>&, const TErrorCallback&);
    static void Mouse(TMainViewHost& AHost, QObject* ASender, TMouseOp AOp,
                      const std::function<TMouseEventArg(TUIView*)>& AArg) {
        TUIView* view = ViewOf(ASender);
        if (!view || !Passes(view, gNotDesign)) return;
        Guarded(AHost, [&] {
            AtOnce(AHost, true, {}, [&](const TErrorCallback& AFailure) { (view->*AOp)(AArg(view), [] {}, AFailure); });
        });
    }
};
