// Views: the host objects behind every page, panel, dialog or control that an app's scripts
// create. A view keeps what scripts see of it (caption, geometry, visibility, font, margins,
// parent and children) and hands everything that concerns the native control to the view host
// (IUIViewEvents), which it reaches through the session's UI manager at every call; without a host
// (the console runner, or before the desktop installs it) it works on its stored values alone.
#pragma once

#include "Client/model/Client.Commands.h"
#include "Client/model/Client.UIFont.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UISize.h"
#include "Client/model/Client.UIViewEvents.h"
#include "Client/model/Client.UIViewEventsJS.h"

#include "Common/Common.Containers.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class TApplication;

// The font of a view: getters ask the host for the current value first and keep it, setters keep
// the value and tell the host; without a view or host the stored values alone.
class TUIViewFont : public TUIFont {
    Q_GADGET
    QV_OBJECT(TUIViewFont)
public:
    TUIViewFont(TSession* ASession, TUIView* AView);

    QString GetName() override;
    int32_t GetSize() override;
    void SetName(const QString& AValue) override;
    void SetSize(int32_t AValue) override;
    // Both tell the host once, with every value they change.
    void SetStyle(TUIFontStyle* AStyle) override;
    void Assign(TUIFont* ASource) override;

    TUIView* View() const { return _view; }
    // The view is going.
    void Detach();
    TSession* js_session() const override;

protected:
    TRef<TUIFontStyle> NewStyle() override;

private:
    TUIView* _view;
};

class TUIViewFontStyle : public TUIFontStyle {
    Q_GADGET
    QV_OBJECT(TUIViewFontStyle)
public:
    TUIViewFontStyle(TSession* ASession, TUIFont* AFont);

    bool GetBold() override;
    bool GetItalic() override;
    bool GetUnderline() override;
    bool GetStrikeout() override;
    void SetBold(bool AValue) override;
    void SetItalic(bool AValue) override;
    void SetUnderline(bool AValue) override;
    void SetStrikeout(bool AValue) override;

    TUIView* View() const { return _view; }
    void Detach() { _view = nullptr; }
    TSession* js_session() const override;

private:
    // One flag from the host, kept; Index 0 bold, 1 italic, 2 underline, 3 strikeout.
    bool Ask(int32_t AIndex);
    void Tell(int32_t AIndex, bool AValue);
    bool& Field(int32_t AIndex);

    TUIView* _view;
};

// The margins of a view: a side's setter tells the host that side in pixels, a whole assignment
// all four at once; an unset side reads the host's current margin.
class TUIViewMargins : public TUIMargins {
    Q_GADGET
    QV_OBJECT(TUIViewMargins)
public:
    TUIViewMargins(TSession* ASession, TUIView* AView) : TUIMargins(ASession), _view(AView) {}

    TVariant GetSide(TUISide ASide) override;
    void SetSide(TUISide ASide, const TVariant& AValue) override;
    void Assign(TUIMargins* ASource) override;

    TUIView* View() const { return _view; }
    void Detach() { _view = nullptr; }
    TSession* js_session() const override;

private:
    // The side in pixels against the parent's width (left, right) or height (top, bottom).
    int32_t Pixels(IUIViewEvents* AHost, TUISide ASide);

    TUIView* _view;
};

class TUIView : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUIView)
public:
    // Bound to its script instance; no app, parent or native control yet.
    TUIView(TObject* js_context_, void* js_instance_, TUIManager* ui);
    // Then joins the parent and has the host create the native control.
    TUIView(TObject* js_context_, void* js_instance_, TUIManager* ui,
            const QString& view_implementation_library, const QString& view_implementation_class,
            const QString& view_js_class, TApplication* app, TUIView* parent, bool topMost, bool visible);
    ~TUIView() override;

    TUIManager* UI() const { return _UI.get(); }
    // The manager's session: none once the session let its UI go.
    TSession* js_session() const override { return _UI ? _UI->Session() : nullptr; }
    TApplication* App() const { return _app; }
    // Its app went first.
    void AppGone() {
        _app = nullptr;
        _app_cache_register = false;
    }
    const QString& ImplementationLibrary() const { return _view_implementation_library; }
    const QString& ImplementationClass() const { return _view_implementation_class; }
    TObject* Implementation() const { return _view_implementation; }
    void Implementation(TObject* AValue) { _view_implementation = AValue; }
    const QString& JsClass() const { return _view_js_class; }
    bool TopMost() const { return _topMost; }
    bool Destroying() const { return _destroying; }
    TUIView* Parent() const { return _parent; }
    void SetParent(TUIView* AValue);
    TInterfacedObjectList<TUIView>& Children() { return *_children; }

    // ----- properties -----
    QString GetName();
    void SetName(const QString& AValue);
    QString GetCaption() const { return _caption; }
    void SetCaption(const QString& AValue);
    int32_t GetAlign();
    void SetAlign(int32_t AValue);
    // The stored size's text form; when unset the host's current value, Null without a host.
    TVariant GetLeft() { return SizeValue(_left, &IUIViewEvents::OnGetLeft); }
    TVariant GetTop() { return SizeValue(_top, &IUIViewEvents::OnGetTop); }
    TVariant GetWidth() { return SizeValue(_width, &IUIViewEvents::OnGetWidth); }
    TVariant GetHeight() { return SizeValue(_height, &IUIViewEvents::OnGetHeight); }
    // Raises the size's message for an invalid value and changes nothing then.
    void SetLeft(const TVariant& AValue);
    void SetTop(const TVariant& AValue);
    void SetWidth(const TVariant& AValue);
    void SetHeight(const TVariant& AValue);
    QString GetBackground();
    void SetBackground(const QString& AValue);
    QString GetForeground();
    void SetForeground(const QString& AValue);
    // Made on the first read.
    TUIViewFont* GetFont();
    // Copies the font's name, size and style and tells the host all six values at once.
    void SetFont(TUIFont* AValue);
    TUIViewMargins* GetMargins();
    void SetMargins(TUIMargins* AValue);
    bool GetVisible() const { return _visible; }
    void SetVisible(bool AValue);
    bool GetEnabled() const { return _enabled; }
    void SetEnabled(bool AValue);
    bool GetBorder() const { return _border; }
    void SetBorder(bool AValue);
    bool GetTabStop() const { return _tabstop; }
    void SetTabStop(bool AValue);
    int32_t GetCursor();
    void SetCursor(int32_t AValue);
    int32_t GetTabOrder();
    void SetTabOrder(int32_t AValue);
    QString GetHint();
    void SetHint(const QString& AValue);

    // ----- operations -----
    // The native window's handle; all bits set without a host or control.
    uint64_t HWND();
    void UpdateBounds();
    bool IsDesignMode();
    TVariant Show(const QStringList& AButtons = {}, TViewCloseCallback AOnCloseCallback = {});
    void Hide();
    // A UI reference (the view host's, while it shows a view or runs a call on it): a free or a
    // close asked for meanwhile waits for the last ReleaseUI.
    void AddRefUI();
    void ReleaseUI();
    void FreeUI();
    int32_t UIRefCount() const { return _UIRefCount.load(); }
    // Asks the host to close; the UI goes when the host allows it and no UI reference is open.
    void CloseInternal(const TVariant& ACloseResult, TViewCloseCallback AOnCloseCallback);
    // The layout pass.
    void Resize();
    void Focus();
    void Invalidate();
    void LockUI();
    void UnlockUI();
    // A property of the view's script object (a getter runs).
    TVariant Get(const QString& AName) override;
    // A method of the native control; Unassigned without a host.
    TVariant CallNative(const QString& AMethod, const TVariantArray& AParams);
    // From this view's coordinates into those of AParent (none: the view's parent).
    TPoint ClientToParent(TPoint APoint, TUIView* AParent = nullptr);
    TVariant Screenshot();
    TSize GetTextExtent(const QString& AText, TUIFont* AFont);
    // Asked from the host once and kept; -1 while no host has answered.
    int32_t CharWidth();
    int32_t CharHeight();
    TRectF GetBounds();
    void SetBounds(float left_, float top_, float width_, float height_);
    // The script object's "commands" as commands owned by this view.
    TCommandArray Commands();

    static const QString SCommandsPromise;

    // ----- what scripts hand over -----
    static TVariant InterfaceAsVariant(IUnknown* AInterface) { return TVariant(AInterface); }
    template <class T> static T* VariantAsObject(const TVariant& AValue) {
        if (!AValue.IsInterface() || !AValue.RawInterface()) return nullptr;
        auto* base = dynamic_cast<IBaseInterface*>(AValue.RawInterface());
        return base ? dynamic_cast<T*>(base->_obj()) : nullptr;
    }
    template <class T> static bool VariantIsObject(const TVariant& AValue, T*& AObject) {
        AObject = VariantAsObject<T>(AValue);
        return AObject != nullptr;
    }
    template <class T> static bool VariantIsInterface(const TVariant& AValue, T*& AInterface) {
        AInterface = AValue.IsInterface() ? dynamic_cast<T*>(AValue.RawInterface()) : nullptr;
        return AInterface != nullptr;
    }

    IUIViewEvents* Host() const { return _UI ? _UI->ViewHost() : nullptr; }

    // ----- events and the app (Client.UIView.Events.cpp) -----
    // The handler registered so far (Unassigned without one); a none handler removes it. The host
    // hears of every change.
    TVariant Event(const QString& event_name, Tv8Object* handler);
    Tv8Object* Event(const QString& event_name);
    bool EventExists(const QString& event_name);
    // Without a handler Unassigned and no callback. With a success callback the handler runs with
    // this view as this while a UI reference holds the view, and the callbacks hear the result;
    // without one the call waits and its value is the result.
    TVariant FireEvent(const QString& event_name, const TVariantArray& params,
                       const TSuccessCallback<TVariant>& on_success_ = {}, TErrorCallback on_error_ = {});
    // The registrations of the built-in events: each sets its flag, then calls Event.
    TVariant Dispose(const TVariant& handler);
    TVariant Close(Tv8Object* handler);
    TVariant KeyDown(Tv8Object* handler);
    TVariant MouseDown(Tv8Object* handler);
    TVariant MouseUp(Tv8Object* handler);
    TVariant MouseMove(Tv8Object* handler);
    TVariant Click(Tv8Object* handler);
    TVariant DblClick(Tv8Object* handler);
    TVariant ContextMenu(Tv8Object* handler);
    TVariant Activate(Tv8Object* handler);
    TVariant Resize(Tv8Object* handler);
    TVariant Focus(Tv8Object* handler);
    TVariant FocusLost(Tv8Object* handler);
    // The dispatches of the view host: the handler first, then up the parents (and the app).
    bool KeyDown(const TKeyEventArg& arg, const TSuccessCallback<bool>& on_success_,
                 const TErrorCallback& on_error_);
    bool MouseDown(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                   const TErrorCallback& on_error_);
    bool MouseUp(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                 const TErrorCallback& on_error_);
    bool MouseMove(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                   const TErrorCallback& on_error_);
    bool Click(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
               const TErrorCallback& on_error_);
    bool DblClick(const TMouseEventArg& arg, const TSuccessCallback<>& on_success_,
                  const TErrorCallback& on_error_);
    // This view's commands, then the parent's, then the app's once.
    TCommandArray ContextMenu(const TMouseEventArg& arg);
    bool Activate(TUIView* origin, const TSuccessCallback<>& on_success_, const TErrorCallback& on_error_);
    bool Resize(TUIView* origin, const TSuccessCallback<>& on_success_, const TErrorCallback& on_error_);
    bool Focus(const TSuccessCallback<TVariant>& on_success_, const TErrorCallback& on_error_);
    bool FocusLost(const TSuccessCallback<TVariant>& on_success_, const TErrorCallback& on_error_);
    // The close handler may cancel; without one the view closes at once. A handler that fails
    // leaves the view open and hands its error to on_error_ (when given).
    bool Close(const TVariant& closeResult, TViewCloseCallback onCloseCallback,
               const TViewDontCloseCallback& onDontCloseCallback, const TErrorCallback& on_error_ = {});
    // Passed on to the app; nothing without one.
    void Info(const QString& i, int32_t callStackSize);
    void Error(const QString& e, int32_t callStackSize);
    void Warning(const QString& w, int32_t callStackSize);

protected:
    // The UI destruction: the native control and the children's UIs go, the view leaves its parent.
    void DestroyUI();

private:
    using THostGet = int32_t (IUIViewEvents::*)(TUIView*);
    using THostSet = void (IUIViewEvents::*)(TUIView*, int32_t);
    TVariant SizeValue(const TUISize& ASize, THostGet AGet);
    // Parses the value into the size and tells the host its pixels against the parent's width or
    // height.
    void SetSize(TUISize& ASize, const TVariant& AValue, bool AHorizontal, double AExtra, THostSet ASet);
    // Lays one child out against this view's size; AChanged is set when a value changed, also
    // before a host call that raises.
    void LayOut(IUIViewEvents* AHost, TUIView* AChild, bool& AChanged);
    void ChildrenNotify(TUIView* AChild, TListNotification AAction);

    TRef<TUIManager> _UI;
    TApplication* _app = nullptr;
    TUIView* _parent = nullptr;
    bool _topMost = false;
    QString _caption;
    QString _view_implementation_library;
    TObject* _view_implementation = nullptr;
    QString _view_implementation_class;
    QString _view_js_class;
    // Owned; a pointer, as the list's type needs the complete view.
    std::unique_ptr<TInterfacedObjectList<TUIView>> _children;
    TUISize _left, _top, _width, _height;
    TRef<TUIViewFont> _font;
    TRef<TUIViewMargins> _margins;
    bool _visible = true;
    bool _tabstop = true;
    bool _enabled = true;
    bool _border = true;
    int32_t _cursor = 0;
    bool _resizeDisable = false;
    int32_t _charWidth = -1;
    int32_t _charHeight = -1;
    bool _destroying = false;
    bool _destructing = false;
    // A free or close waits for the last UI reference.
    bool _freePending = false;
    // A top-level view shown by its host keeps its script twin until its UI goes: a page the
    // script no longer references stays open.
    bool _heldWhileShown = false;
    std::atomic<int32_t> _UIRefCount{0};

    // ----- events and the app (Client.UIView.Events.cpp) -----
    // The app's views; top-most: its list and the application cache, the caption from its label.
    void JoinApp();
    // The UI destruction's part: the app's list and cache, the dispose event, the handlers.
    void LeaveApp();
    void FireDispose();
    void ClearEvents();
    // The flag of a built-in event (in the order of TUIBuiltinEvent).
    bool BuiltinEvent(int32_t AIndex) const;
    TVariant Register(int32_t AIndex, const QString& event_name, Tv8Object* handler);
    struct TEventState;
    struct TEventStateDeleter {
        void operator()(TEventState* AState) const;
    };
    std::unique_ptr<TEventState, TEventStateDeleter> _eventState;
    bool _app_cache_register = false;
    friend struct TViewDispatch;

    friend class TUIViewMargins;
};

// An app's top-level window view.
class TUITopmostView : public TUIView {
    Q_GADGET
    QV_OBJECT(TUITopmostView)
public:
    using TUIView::TUIView;
};
