// Views: the host objects behind every page, panel, dialog or control that an app's scripts create.
#include "Client/model/Client.UIView.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Session.h"

const QString TUIView::SCommandsPromise = QStringLiteral("commands handler cannot return a promise.");

// ----- font -----

TUIViewFont::TUIViewFont(TSession* ASession, TUIView* AView) : TUIFont(ASession), _view(AView) {
    GetStyle();
}

TRef<TUIFontStyle> TUIViewFont::NewStyle() {
    return TRef<TUIFontStyle>(new TUIViewFontStyle(fSession, this));
}

void TUIViewFont::Detach() {
    _view = nullptr;
    if (auto* style = dynamic_cast<TUIViewFontStyle*>(fStyle.get())) style->Detach();
}

namespace {
IUIViewEvents* HostOf(TUIView* AView) {
    return AView ? AView->Host() : nullptr;
}
TSession* SessionOf(const TUIView* AView) {
    return AView ? AView->js_session() : nullptr;
}
} // namespace

TSession* TUIViewFont::js_session() const {
    return SessionOf(_view);
}

TSession* TUIViewFontStyle::js_session() const {
    return SessionOf(_view);
}

TSession* TUIViewMargins::js_session() const {
    return SessionOf(_view);
}

QString TUIViewFont::GetName() {
    if (IUIViewEvents* host = HostOf(_view))
        host->OnGetFont(_view, &fName, nullptr, nullptr, nullptr, nullptr, nullptr);
    return fName;
}

int32_t TUIViewFont::GetSize() {
    if (IUIViewEvents* host = HostOf(_view))
        host->OnGetFont(_view, nullptr, &fSize, nullptr, nullptr, nullptr, nullptr);
    return fSize;
}

void TUIViewFont::SetName(const QString& AValue) {
    fName = AValue;
    if (IUIViewEvents* host = HostOf(_view))
        host->OnSetFont(_view, &fName, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void TUIViewFont::SetSize(int32_t AValue) {
    fSize = AValue;
    if (IUIViewEvents* host = HostOf(_view))
        host->OnSetFont(_view, nullptr, &fSize, nullptr, nullptr, nullptr, nullptr);
}

void TUIViewFont::SetStyle(TUIFontStyle* AStyle) {
    TUIFontStyle* style = GetStyle();
    style->Assign(AStyle);
    if (IUIViewEvents* host = HostOf(_view))
        host->OnSetFont(_view, nullptr, nullptr, &style->fBold, &style->fItalic, &style->fUnderline,
                        &style->fStrikeout);
}

void TUIViewFont::Assign(TUIFont* ASource) {
    // The stored values first, without the setters; then the host hears all six at once.
    fName = ASource ? ASource->fName : SDefaultName;
    fSize = ASource ? ASource->fSize : DefaultSize;
    TUIFontStyle* style = GetStyle();
    style->Assign(ASource ? ASource->GetStyle() : nullptr);
    if (IUIViewEvents* host = HostOf(_view))
        host->OnSetFont(_view, &fName, &fSize, &style->fBold, &style->fItalic, &style->fUnderline,
                        &style->fStrikeout);
}

TUIViewFontStyle::TUIViewFontStyle(TSession* ASession, TUIFont* AFont)
    : TUIFontStyle(ASession), _view(nullptr) {
    if (auto* font = dynamic_cast<TUIViewFont*>(AFont)) _view = font->View();
}

bool& TUIViewFontStyle::Field(int32_t AIndex) {
    switch (AIndex) {
    case 0:
        return fBold;
    case 1:
        return fItalic;
    case 2:
        return fUnderline;
    default:
        return fStrikeout;
    }
}

bool TUIViewFontStyle::Ask(int32_t AIndex) {
    bool& field = Field(AIndex);
    if (IUIViewEvents* host = HostOf(_view))
        host->OnGetFont(_view, nullptr, nullptr, AIndex == 0 ? &field : nullptr,
                        AIndex == 1 ? &field : nullptr, AIndex == 2 ? &field : nullptr,
                        AIndex == 3 ? &field : nullptr);
    return field;
}

void TUIViewFontStyle::Tell(int32_t AIndex, bool AValue) {
    bool& field = Field(AIndex);
    field = AValue;
    if (IUIViewEvents* host = HostOf(_view))
        host->OnSetFont(_view, nullptr, nullptr, AIndex == 0 ? &field : nullptr,
                        AIndex == 1 ? &field : nullptr, AIndex == 2 ? &field : nullptr,
                        AIndex == 3 ? &field : nullptr);
}

bool TUIViewFontStyle::GetBold() {
    return Ask(0);
}
bool TUIViewFontStyle::GetItalic() {
    return Ask(1);
}
bool TUIViewFontStyle::GetUnderline() {
    return Ask(2);
}
bool TUIViewFontStyle::GetStrikeout() {
    return Ask(3);
}
void TUIViewFontStyle::SetBold(bool AValue) {
    Tell(0, AValue);
}
void TUIViewFontStyle::SetItalic(bool AValue) {
    Tell(1, AValue);
}
void TUIViewFontStyle::SetUnderline(bool AValue) {
    Tell(2, AValue);
}
void TUIViewFontStyle::SetStrikeout(bool AValue) {
    Tell(3, AValue);
}

// ----- margins -----

namespace {
// The four pointers of a margin call with only that side set.
struct TSidePointers {
    int32_t* Side[4] = {nullptr, nullptr, nullptr, nullptr};
};
} // namespace

int32_t TUIViewMargins::Pixels(IUIViewEvents* AHost, TUISide ASide) {
    const bool horizontal = ASide == TUISide::Left || ASide == TUISide::Right;
    const double reference =
        horizontal ? AHost->OnGetWidth(_view->_parent) : AHost->OnGetHeight(_view->_parent);
    const double character = horizontal ? _view->CharWidth() : _view->CharHeight();
    return Side(ASide).Get(reference, character, 0);
}

TVariant TUIViewMargins::GetSide(TUISide ASide) {
    IUIViewEvents* host = HostOf(_view);
    if (IsSideSet(ASide) || !host) return TUIMargins::GetSide(ASide);
    int32_t value = 0;
    TSidePointers sides;
    sides.Side[size_t(ASide)] = &value;
    host->OnGetMargin(_view, sides.Side[0], sides.Side[1], sides.Side[2], sides.Side[3]);
    return TVariant(value);
}

void TUIViewMargins::SetSide(TUISide ASide, const TVariant& AValue) {
    TUIMargins::SetSide(ASide, AValue);
    IUIViewEvents* host = HostOf(_view);
    if (!host) return;
    int32_t value = Pixels(host, ASide);
    TSidePointers sides;
    sides.Side[size_t(ASide)] = &value;
    host->OnSetMargin(_view, sides.Side[0], sides.Side[1], sides.Side[2], sides.Side[3]);
}

void TUIViewMargins::Assign(TUIMargins* ASource) {
    TUIMargins::Assign(ASource);
    IUIViewEvents* host = HostOf(_view);
    if (!host) return;
    // An unset side stays as the host has it: it has no pixels to send.
    int32_t values[4] = {0, 0, 0, 0};
    TSidePointers sides;
    for (size_t i = 0; i < 4; ++i) {
        const auto side = TUISide(i);
        const TUISize& size = Side(side);
        if (!size.HasPixels() && !size.HasCharacters() && !size.HasProcentage()) continue;
        values[i] = Pixels(host, side);
        sides.Side[i] = &values[i];
    }
    host->OnSetMargin(_view, sides.Side[0], sides.Side[1], sides.Side[2], sides.Side[3]);
}

// ----- the view -----

TUIView::TUIView(TObject* js_context_, void* js_instance_, TUIManager* ui)
    : TUIScriptObject(js_context_, js_instance_, ui ? ui->Session() : nullptr), _UI(ui),
      _children(std::make_unique<TInterfacedObjectList<TUIView>>()) {
    // A child in the list is held on the script side too.
    _children->OnNotify() = [this](TUIView* const& AChild, TListNotification AAction) {
        ChildrenNotify(AChild, AAction);
    };
}

TUIView::TUIView(TObject* js_context_, void* js_instance_, TUIManager* ui,
                 const QString& view_implementation_library, const QString& view_implementation_class,
                 const QString& view_js_class, TApplication* app, TUIView* parent, bool topMost, bool visible)
    : TUIView(js_context_, js_instance_, ui) {
    _parent = parent;
    _topMost = topMost;
    _visible = visible;
    _view_implementation_library = view_implementation_library;
    _view_implementation_class = view_implementation_class;
    _view_js_class = view_js_class;
    _app = app;
    JoinApp();
    if (_parent) _parent->_children->Add(this);
    {
        TScopeGuard undo([&] {
            // The object under construction is not the parent's to release.
            if (_parent) _parent->_children->Detach(this);
            _parent = nullptr;
            LeaveApp();
        });
        if (IUIViewEvents* host = Host())
            host->OnCreate(this, _view_implementation, _visible, _topMost, _border);
        undo.Dismiss();
    }
}

TUIView::~TUIView() {
    _destructing = true;
    DestroyUI();
    if (_font) _font->Detach();
    if (_margins) _margins->Detach();
    _font = nullptr;
    _margins = nullptr;
    _children->Clear();
    _children->OnNotify() = nullptr;
}

void TUIView::ChildrenNotify(TUIView* AChild, TListNotification AAction) {
    if (!AChild) return;
    if (AAction == TListNotification::cnAdded)
        ScriptBinding()->MakeStrong(AChild);
    else
        ScriptBinding()->MakeWeak(AChild);
}

void TUIView::DestroyUI() {
    _destroying = true;
    IUIViewEvents* host = Host();
    if (host && _view_implementation) {
        host->OnSetVisible(this, false);
        host->OnDestroying(this, _view_implementation);
    }
    // The last child first; each leaves this list as its UI goes.
    for (int32_t i = _children->Count() - 1; i >= 0; --i) {
        if (i >= _children->Count()) continue;
        const TRef<TUIView> child(_children->GetObject(i));
        child->DestroyUI();
    }
    LeaveApp();
    if (std::exchange(_heldWhileShown, false) && !_destructing) ScriptBinding()->MakeWeak(this);
    if (host && _view_implementation) {
        FireDispose();
        TObject* control = std::exchange(_view_implementation, nullptr);
        host->OnDestroy(this, control);
    }
    ClearEvents();
    _app = nullptr;
    if (_parent && !_destructing) {
        TUIView* parent = std::exchange(_parent, nullptr);
        // May release the last reference to this view: nothing of it is touched after.
        parent->_children->Remove(this);
    }
}

void TUIView::AddRefUI() {
    _AddRef();
    ++_UIRefCount;
}

void TUIView::ReleaseUI() {
    if (--_UIRefCount == 0 && _freePending) FreeUI();
    _Release();
}

void TUIView::FreeUI() {
    if (_UIRefCount.load() > 0) {
        _freePending = true;
        return;
    }
    _freePending = false;
    const TRef<TUIView> keep(_destructing ? nullptr : this);
    DestroyUI();
    _children->Clear();
    _app = nullptr;
}

void TUIView::CloseInternal(const TVariant& ACloseResult, TViewCloseCallback AOnCloseCallback) {
    bool mayClose = true;
    IUIViewEvents* host = Host();
    // The host calls the close callback once it has closed; without one the view does.
    TViewCloseCallback ownClose;
    if (host)
        host->OnClose(this, ACloseResult, mayClose, std::move(AOnCloseCallback));
    else
        ownClose = std::move(AOnCloseCallback);
    if (!mayClose) return;
    const TRef<TUIView> keep(this);
    if (_UIRefCount.load() > 0) {
        _freePending = true;
    } else {
        DestroyUI();
        _children->Clear();
    }
    if (ownClose) ownClose(ACloseResult);
}

// ----- properties -----

void TUIView::SetParent(TUIView* AValue) {
    if (AValue == _parent) return;
    const TRef<TUIView> keep(this);
    if (AValue) AValue->_children->Add(this);
    if (_parent) _parent->_children->Remove(this);
    _parent = AValue;
    if (!_app && AValue && AValue->_app) {
        _app = AValue->_app;
        _app->AddView(this);
    }
    if (IUIViewEvents* host = Host()) host->OnSetParent(this, AValue);
    if (AValue) AValue->Resize();
}

QString TUIView::GetName() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetName(this) : QString();
}

void TUIView::SetName(const QString& AValue) {
    if (IUIViewEvents* host = Host()) host->OnSetName(this, AValue);
}

void TUIView::SetCaption(const QString& AValue) {
    _caption = AValue;
    if (IUIViewEvents* host = Host()) host->OnSetCaption(this, _caption);
}

int32_t TUIView::GetAlign() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetAlign(this) : alNone;
}

void TUIView::SetAlign(int32_t AValue) {
    IUIViewEvents* host = Host();
    if (!host) return;
    const int32_t current = host->OnGetAlign(this);
    host->OnSetAlign(this, AValue);
    if (AValue != current) UpdateBounds();
}

TVariant TUIView::SizeValue(const TUISize& ASize, THostGet AGet) {
    TVariant stored = ASize.Get();
    IUIViewEvents* host = Host();
    if (!stored.IsNull() || !host) return stored;
    return TVariant((host->*AGet)(this));
}

void TUIView::SetSize(TUISize& ASize, const TVariant& AValue, bool AHorizontal, double AExtra,
                      THostSet ASet) {
    ASize.Set(AValue);
    IUIViewEvents* host = Host();
    if (!host) return;
    const double reference = AHorizontal ? host->OnGetWidth(_parent) : host->OnGetHeight(_parent);
    const double character = AHorizontal ? CharWidth() : CharHeight();
    (host->*ASet)(this, ASize.Get(reference, character, AExtra));
}

void TUIView::SetLeft(const TVariant& AValue) {
    SetSize(_left, AValue, true, 0, &IUIViewEvents::OnSetLeft);
}

void TUIView::SetTop(const TVariant& AValue) {
    SetSize(_top, AValue, false, 0, &IUIViewEvents::OnSetTop);
}

void TUIView::SetWidth(const TVariant& AValue) {
    SetSize(_width, AValue, true, 0, &IUIViewEvents::OnSetWidth);
}

void TUIView::SetHeight(const TVariant& AValue) {
    // A height in characters leaves room for two pixels of the control's own.
    SetSize(_height, AValue, false, 2, &IUIViewEvents::OnSetHeight);
}

QString TUIView::GetBackground() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetBackground(this) : QString();
}

void TUIView::SetBackground(const QString& AValue) {
    if (IUIViewEvents* host = Host()) host->OnSetBackground(this, AValue);
}

QString TUIView::GetForeground() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetForeground(this) : QString();
}

void TUIView::SetForeground(const QString& AValue) {
    if (IUIViewEvents* host = Host()) host->OnSetForeground(this, AValue);
}

TUIViewFont* TUIView::GetFont() {
    if (!_font) _font = TRef<TUIViewFont>(new TUIViewFont(js_session(), this));
    return _font.get();
}

void TUIView::SetFont(TUIFont* AValue) {
    GetFont()->Assign(AValue);
}

TUIViewMargins* TUIView::GetMargins() {
    if (!_margins) _margins = TRef<TUIViewMargins>(new TUIViewMargins(js_session(), this));
    return _margins.get();
}

void TUIView::SetMargins(TUIMargins* AValue) {
    GetMargins()->Assign(AValue);
}

void TUIView::SetVisible(bool AValue) {
    _visible = AValue;
    if (IUIViewEvents* host = Host()) host->OnSetVisible(this, _visible);
}

void TUIView::SetEnabled(bool AValue) {
    _enabled = AValue;
    if (IUIViewEvents* host = Host()) host->OnSetEnabled(this, _enabled);
}

void TUIView::SetBorder(bool AValue) {
    _border = AValue;
    if (IUIViewEvents* host = Host()) host->OnSetBorder(this, _border);
}

void TUIView::SetTabStop(bool AValue) {
    _tabstop = AValue;
    if (IUIViewEvents* host = Host()) host->OnSetTabStop(this, _tabstop);
}

int32_t TUIView::GetCursor() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetCursor(this) : 0;
}

void TUIView::SetCursor(int32_t AValue) {
    _cursor = AValue;
    if (IUIViewEvents* host = Host()) host->OnSetCursor(this, _cursor);
}

int32_t TUIView::GetTabOrder() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetTabOrder(this) : -1;
}

void TUIView::SetTabOrder(int32_t AValue) {
    if (IUIViewEvents* host = Host()) host->OnSetTabOrder(this, AValue);
}

QString TUIView::GetHint() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetHint(this) : QString();
}

void TUIView::SetHint(const QString& AValue) {
    if (IUIViewEvents* host = Host()) host->OnSetHint(this, AValue);
}

// ----- operations -----

uint64_t TUIView::HWND() {
    IUIViewEvents* host = Host();
    return host && _view_implementation ? host->OnGetHWND(this) : ~uint64_t(0);
}

void TUIView::UpdateBounds() {
    IUIViewEvents* host = Host();
    if (!host) return;
    const int32_t align = host->OnGetAlign(this);
    if (align != alNone) {
        _left.SetPixels(host->OnGetLeft(this));
        _top.SetPixels(host->OnGetTop(this));
    }
    const bool fullWidth = align == alTop || align == alBottom || align == alClient;
    const bool fullHeight = align == alLeft || align == alRight || align == alClient;
    if (fullWidth || (!_width.HasProcentage() && !_width.HasCharacters()))
        _width.SetPixels(host->OnGetWidth(this));
    if (fullHeight || (!_height.HasProcentage() && !_height.HasCharacters()))
        _height.SetPixels(host->OnGetHeight(this));
}

bool TUIView::IsDesignMode() {
    auto* control = dynamic_cast<IPageDesignerControl*>(_view_implementation);
    return control && control->IsDesignMode();
}

TVariant TUIView::Show(const QStringList& AButtons, TViewCloseCallback AOnCloseCallback) {
    IUIViewEvents* host = Host();
    if (!_parent && host) {
        _visible = true;
        if (!std::exchange(_heldWhileShown, true)) ScriptBinding()->MakeStrong(this);
        return host->OnShow(this, AButtons, std::move(AOnCloseCallback));
    }
    SetVisible(true);
    return TVariant(true);
}

void TUIView::Hide() {
    IUIViewEvents* host = Host();
    if (!_parent && host) {
        _visible = false;
        host->OnHide(this);
        return;
    }
    SetVisible(false);
}

void TUIView::LayOut(IUIViewEvents* AHost, TUIView* AChild, bool& AChanged) {
    // Sends a new value and notes whether it differs from the host's value read just before.
    auto apply = [&](THostGet AGet, THostSet ASet, double AReference, double APercent) {
        const int32_t value = int32_t(std::trunc(AReference * APercent / 100.0));
        const int32_t before = (AHost->*AGet)(AChild);
        (AHost->*ASet)(AChild, value);
        if (value != before) AChanged = true;
    };
    const double width = AHost->OnGetWidth(this);
    const double height = AHost->OnGetHeight(this);
    const int32_t align = AHost->OnGetAlign(AChild);
    if (align == alNone && AChild->_left.HasProcentage())
        apply(&IUIViewEvents::OnGetLeft, &IUIViewEvents::OnSetLeft, width, AChild->_left.Procentage);
    if (align == alNone && AChild->_top.HasProcentage())
        apply(&IUIViewEvents::OnGetTop, &IUIViewEvents::OnSetTop, height, AChild->_top.Procentage);
    if ((align == alNone || align == alLeft || align == alRight) && AChild->_width.HasProcentage())
        apply(&IUIViewEvents::OnGetWidth, &IUIViewEvents::OnSetWidth, width, AChild->_width.Procentage);
    if ((align == alNone || align == alTop || align == alBottom) && AChild->_height.HasProcentage())
        apply(&IUIViewEvents::OnGetHeight, &IUIViewEvents::OnSetHeight, height, AChild->_height.Procentage);
    if (align != alNone && AChild->_margins)
        for (size_t i = 0; i < 4; ++i) {
            const auto side = TUISide(i);
            const TUISize& size = AChild->_margins->Side(side);
            if (!size.HasProcentage()) continue;
            const bool horizontal = side == TUISide::Left || side == TUISide::Right;
            int32_t before = 0;
            TSidePointers sides;
            sides.Side[i] = &before;
            AHost->OnGetMargin(AChild, sides.Side[0], sides.Side[1], sides.Side[2], sides.Side[3]);
            int32_t value = int32_t(std::trunc((horizontal ? width : height) * size.Procentage / 100.0));
            sides.Side[i] = &value;
            AHost->OnSetMargin(AChild, sides.Side[0], sides.Side[1], sides.Side[2], sides.Side[3]);
            if (value != before) AChanged = true;
        }
    AChild->UpdateBounds();
}

void TUIView::Resize() {
    IUIViewEvents* host = Host();
    if (!host) return;
    int32_t margins[4] = {0, 0, 0, 0};
    host->OnGetMargin(this, &margins[0], &margins[1], &margins[2], &margins[3]);
    TUIViewMargins* own = GetMargins();
    for (size_t i = 0; i < 4; ++i)
        own->Side(TUISide(i)).Pixels = margins[i];
    _left.Pixels = host->OnGetLeft(this);
    _top.Pixels = host->OnGetTop(this);
    _width.Pixels = host->OnGetWidth(this);
    _height.Pixels = host->OnGetHeight(this);
    if (_resizeDisable) return;

    std::vector<TRef<TUIView>> children;
    children.reserve(size_t(_children->Count()));
    for (TUIView* child : *_children)
        children.emplace_back(child);
    for (const TRef<TUIView>& child : children) {
        child->_resizeDisable = true;
        bool changed = false;
        {
            const TScopeGuard restore([&] {
                // What changed before the failure is still laid out.
                child->_resizeDisable = false;
                if (changed) child->Resize();
            });
            LayOut(host, child.get(), changed);
        }
    }
}

void TUIView::Focus() {
    if (IUIViewEvents* host = Host()) host->OnFocus(this);
}

void TUIView::Invalidate() {
    if (IUIViewEvents* host = Host()) host->OnInvalidate(this);
}

void TUIView::LockUI() {
    if (IUIViewEvents* host = Host()) host->OnUILock(this);
}

void TUIView::UnlockUI() {
    if (IUIViewEvents* host = Host()) host->OnUIUnLock(this);
}

TVariant TUIView::Get(const QString& AName) {
    return ScriptBinding()->Get(this, AName);
}

TVariant TUIView::CallNative(const QString& AMethod, const TVariantArray& AParams) {
    IUIViewEvents* host = Host();
    return host ? host->OnCall(this, AMethod, AParams) : TVariant();
}

TPoint TUIView::ClientToParent(TPoint APoint, TUIView* AParent) {
    TUIView* parent = AParent ? AParent : _parent;
    IUIViewEvents* host = Host();
    return parent && host ? host->OnClientToParent(this, parent, APoint) : APoint;
}

TVariant TUIView::Screenshot() {
    IUIViewEvents* host = Host();
    return host ? host->OnScreenshot(this) : TVariant();
}

TSize TUIView::GetTextExtent(const QString& AText, TUIFont* AFont) {
    IUIViewEvents* host = Host();
    return host ? host->OnGetTextExtent(this, AText, AFont) : TSize{-1, -1};
}

int32_t TUIView::CharWidth() {
    if (_charWidth == -1)
        if (IUIViewEvents* host = Host()) _charWidth = host->OnGetCharWidth(this);
    return _charWidth;
}

int32_t TUIView::CharHeight() {
    if (_charHeight == -1)
        if (IUIViewEvents* host = Host()) _charHeight = host->OnGetCharHeight(this);
    return _charHeight;
}

TRectF TUIView::GetBounds() {
    IUIViewEvents* host = Host();
    return host ? host->OnGetBounds(this) : TRectF{};
}

void TUIView::SetBounds(float left_, float top_, float width_, float height_) {
    _left.SetPixels(left_);
    _top.SetPixels(top_);
    _width.SetPixels(width_);
    _height.SetPixels(height_);
    if (IUIViewEvents* host = Host()) host->OnSetBounds(this, left_, top_, width_, height_);
}

TCommandArray TUIView::Commands() {
    const TVariant commands = Get(QStringLiteral("commands"));
    if (UIScript::IsPromise(commands)) throw Exception(SCommandsPromise);
    return TCommand::FromArray(js_session(), this, commands);
}
