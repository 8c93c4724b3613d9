// The view host: the panel in the main window's client area between the script views of apps and
// the native controls that show them. It implements IUIViewEvents: every view an app's scripts make
// asks it for a native control, chosen by the view's script class name in a class table (a registry
// that each kind of native adds its row to), and every later operation of the view arrives here.
// App pages are the pages of the host's page control; other views are controls inside a page or a
// container. Each native control derives from the control it is named after and implements
// IPageDesignerControl; it holds its script view (its tag) and unlinks the view first when it goes.
// GUI thread only; scripts run on it too.
#pragma once

#include "ui/framework/UI.PageControl.h"
#include "ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Commands.h"
#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEvents.h"

#include "Common/Common.SysUtils.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMargins>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

class QMenu;
class IQueryParameter;
class IQueryParameters;
class TApplication;
class TIconsImageList;
class TRecord;
class TUINavigationNode;
class TMessagesView;
class TYRClient;

QV_EXCEPTION(EInvalidParent, Exception)

// What the host reads of its main window and asks of it.
class IMainViewHostOwner {
public:
    virtual ~IMainViewHostOwner() = default;
    virtual TMessagesView* Messages() const = 0;
    virtual TIconsImageList* Icons() const = 0;
    virtual TIconsImageList* IconsSmall() const = 0;
    // The window's caption for that app and page view (none: the active one's).
    virtual void CaptionUpdate(TApplication* AApp, TUIView* AView) = 0;
    // The app tool bar rebuilt after that many milliseconds.
    virtual void QueueAppToolbarInit(int32_t ADelay) = 0;
    // The program was started for one app ("-app").
    virtual bool StartedForApp() const = 0;
    // Closes the window after the current event.
    virtual void QueueClose() = 0;
};

class TMainViewHost;

// The event sets a native's row wires to the host's relays.
enum TViewEvent : uint32_t {
    veClick = 1,          // C: click, double click
    veMouse = 2,          // M: mouse down, up, move
    veKey = 4,            // K: key down
    veFocus = 8,          // F: enter, exit
    veResize = 16,        // R
    veContextPopup = 32,  // P
    veVisibleChange = 64, // V
};
using TViewEventSet = uint32_t;

namespace CalvenorView {

// What every native control adds to the control it derives from: its script view (the tag), the
// outer margins the alignment uses, and the design-mode flag of a base without one. It unlinks its
// view before the control goes.
class TNativeControl : public TObject, public IPageDesignerControl {
public:
    ~TNativeControl() override {
        if (fView && fView->Implementation() == static_cast<TObject*>(this)) fView->Implementation(nullptr);
    }
    TUIView* View() override { return fView; }
    void SetView(TUIView* AView) { fView = AView; }
    bool AlignWithMargins = false;
    QMargins Margins{3, 3, 3, 3};

protected:
    TUIView* fView = nullptr;
    bool fDesignMode = false;
};

// A native over TBase. ACompound: the control may host child views; ABaseDesignMode: the base
// control keeps the design mode itself.
template <class TBase, bool ACompound, bool ABaseDesignMode>
class TNative : public TBase, public TNativeControl {
public:
    using TBase::TBase;
    bool IsCompoundView() override { return ACompound; }
    void SetDesignMode(bool AValue) override {
        if constexpr (ABaseDesignMode)
            TBase::SetDesignMode(AValue);
        else
            fDesignMode = AValue;
        if constexpr (std::is_base_of_v<QAbstractScrollArea, TBase>)
            this->viewport()->update();
        else
            this->update();
    }
    bool IsDesignMode() override {
        if constexpr (ABaseDesignMode)
            return TBase::IsDesignMode();
        else
            return fDesignMode;
    }
};

// A native's interface, tag and control, whatever its class.
IPageDesignerControl* DesignerOf(TObject* ANative);
TNativeControl* NativeOf(TObject* ANative);
QWidget* WidgetOf(TObject* ANative);

class TContainerView : public TNative<TVisualPanel, true, true> {
public:
    explicit TContainerView(QWidget* AParent = nullptr);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

class TScrollableContainerView : public TNative<TScrollableVisualPanel, true, true> {
public:
    explicit TScrollableContainerView(QWidget* AParent = nullptr);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

class TTabContainerView : public TNative<TTabSheetEx, true, true> {
public:
    TTabContainerView();
};

class TScrollableTabContainerView : public TNative<TScrollableTabSheetEx, true, true> {
public:
    TScrollableTabContainerView();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

// An app's page: made at the size the page control gives its pages, so that its first layout
// happens at its final size.
class TPageView : public TNative<TTabSheetEx, true, true> {
public:
    explicit TPageView(QSize AInitSize);
    int fInitWidth;
    int fInitHeight;
};

class TTabView : public TNative<TPageControlEx, true, true> {
public:
    using TNative::TNative;
    // The script view on the active page; unassigned without one.
    TVariant GetActiveTab() const;
    // A view: its page; a number: the page at that index (floats truncated, a failing conversion
    // 0); anything else nothing.
    void SetActiveTab(const TVariant& AValue);
};

class TGroupView : public TNative<QGroupBox, true, false> {
public:
    using TNative::TNative;
};

// A bar that its alignment (view geometry) places between two neighbours; in design mode a
// dotted grey outline along its long edges.
class TSplitter : public TNative<QWidget, false, false> {
public:
    explicit TSplitter(QWidget* AParent = nullptr);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

// A label that sizes itself along one edge when aligned to it: aligned top or bottom it takes the
// height of its (wrapped) text, aligned left or right its width, and keeps the other side.
class TLabel : public TNative<QLabel, false, false> {
public:
    explicit TLabel(QWidget* AParent = nullptr);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool AValue);
    TUIAlign Align() const { return fAlign; }
    void SetAlign(TUIAlign AValue);
    bool EndEllipsis() const { return fEndEllipsis; }
    void SetEndEllipsis(bool AValue);
    void SetCaption(const QString& AText);
    void AdjustBounds();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;

private:
    bool fAutoSize = false;
    bool fEndEllipsis = false;
    bool fAdjusting = false;
    TUIAlign fAlign = alNone;
};

// A label whose caption holds link tags; its ideal size is the text without the tags in its font
// plus four one-pixel borders on each measured side.
class TLinkView : public TNative<QLabel, false, false> {
public:
    explicit TLinkView(QWidget* AParent = nullptr);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool AValue);
    TUIAlign Align() const { return fAlign; }
    void SetAlign(TUIAlign AValue);
    void SetCaption(const QString& AText);
    void AdjustBounds();
    // The caption without link tags.
    static QString ParseLinks(const QString& AText);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    bool fAutoSize = false;
    bool fAdjusting = false;
    TUIAlign fAlign = alNone;
};

// A combo box over a list of attribute values: label as text, the value's icon as image.
class TComboBoxEx : public TNative<QComboBox, false, false> {
public:
    explicit TComboBoxEx(QWidget* AParent = nullptr);
    ~TComboBoxEx() override;
    void SetImages(TIconsImageList* AValue) { fImages = AValue; }
    void SetValues(const QList<TRef<IUIAttributeValue>>& AValues);
    // None without a list or a selection.
    IUIAttributeValue* GetValue() const;
    void SetValue(IUIAttributeValue* AValue);
    // Whether the items show images.
    bool HasItemImages() const { return fItemImages; }

private:
    TIconsImageList* fImages = nullptr;
    QList<TRef<IUIAttributeValue>> fValues;
    bool fItemImages = false;
};

// The toggle switch: a checkable button painted as a track with a thumb.
class TToggleSwitchView : public TNative<QAbstractButton, false, false> {
public:
    explicit TToggleSwitchView(QWidget* AParent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool hitButton(const QPoint& APos) const override;
};

} // namespace CalvenorView

class TMainViewHostPageControl : public TPageControlEx {
    Q_OBJECT
public:
    using TPageControlEx::TPageControlEx;
};

// What a row of the class table is given while it makes its control.
struct TNativeBuild {
    TMainViewHost& Host;
    TUIView* View;
    // The parent view's native control, or none.
    TObject* ParentNative;
    // The host's client, or none.
    TYRClient* Client;
    // Set by the row: the view's border flag.
    bool* Border;
};

// One row of the class table.
struct TNativeClass {
    // The control (step 1 of creation); none: the class makes no control.
    std::function<QWidget*(TNativeBuild&)> Create;
    // The class's own set-up and its own events, after the control is linked to the view.
    std::function<void(TNativeBuild&, QWidget*)> SetUp;
    // The common event sets.
    TViewEventSet Events = 0;
    // Runs after the control is parented.
    std::function<void(TNativeBuild&, QWidget*)> AfterParent;
    // Pages and dialogs: no developer-mode checks, no parent native.
    bool TopMost = false;
};

class TMainViewHost : public TVisualPanel, public IUIViewEvents {
    Q_OBJECT
public:
    TMainViewHost(QWidget* AParent, IMainViewHostOwner* AOwner);
    ~TMainViewHost() override;

    // The client after login; none at logout.
    void Initialize(TYRClient* AClient) { fClient = AClient; }
    TYRClient* Client() const { return fClient; }
    TMainViewHostPageControl* PageControl() const { return fPageControl; }
    IMainViewHostOwner* Owner() const { return fOwner; }
    // The script view on the active page, or none.
    TUIView* ActivePageView() const;
    // That view's app, or none.
    TApplication* ActiveApplication() const;
    bool DeveloperMode() const;

    // The class table, keyed by the exact script class name; a later row replaces an earlier one.
    static void RegisterNativeClass(const QString& AClassName, TNativeClass AClass);
    static const TNativeClass* NativeClass(const QString& AClassName);
    // The common event sets a control was wired with.
    static TViewEventSet WiredEvents(const QWidget* AControl);

    // IUIViewEvents
    void OnCreate(TUIView* AView, TObject*& AControl, bool& AVisible, bool& ATopMost, bool& ABorder) override;
    void OnDestroying(TUIView* AView, TObject* AControl) override;
    void OnDestroy(TUIView* AView, TObject* AControl) override;
    void OnSetParent(TUIView* AView, TUIView* AParent) override;
    void OnEvent(TUIView* AView, const QString& AEvent, Tv8Object* AHandler) override;
    // The operations of view geometry, appearance, showing and calls come with those parts of the
    // host; until then they keep the view's own values (names, captions and the rest do nothing).
    QString OnGetName(TUIView*) override { return {}; }
    void OnSetName(TUIView*, const QString&) override {}
    void OnSetCaption(TUIView*, const QString&) override {}
    int32_t OnGetAlign(TUIView*) override { return alNone; }
    void OnSetAlign(TUIView*, int32_t) override {}
    int32_t OnGetCursor(TUIView*) override { return 0; }
    void OnSetCursor(TUIView*, int32_t) override {}
    void OnSetTabStop(TUIView*, bool) override {}
    int32_t OnGetTabOrder(TUIView*) override { return 0; }
    void OnSetTabOrder(TUIView*, int32_t) override {}
    void OnSetBounds(TUIView*, float, float, float, float) override {}
    TRectF OnGetBounds(TUIView*) override { return {}; }
    int32_t OnGetLeft(TUIView*) override { return 0; }
    void OnSetLeft(TUIView*, int32_t) override {}
    int32_t OnGetWidth(TUIView*) override { return 0; }
    void OnSetWidth(TUIView*, int32_t) override {}
    int32_t OnGetHeight(TUIView*) override { return 0; }
    void OnSetHeight(TUIView*, int32_t) override {}
    int32_t OnGetTop(TUIView*) override { return 0; }
    void OnSetTop(TUIView*, int32_t) override {}
    void OnGetMargin(TUIView*, int32_t*, int32_t*, int32_t*, int32_t*) override {}
    void OnSetMargin(TUIView*, int32_t*, int32_t*, int32_t*, int32_t*) override {}
    void OnGetFont(TUIView*, QString*, int32_t*, bool*, bool*, bool*, bool*) override {}
    void OnSetFont(TUIView*, QString*, int32_t*, bool*, bool*, bool*, bool*) override {}
    QString OnGetForeground(TUIView*) override { return {}; }
    void OnSetForeground(TUIView*, const QString&) override {}
    QString OnGetBackground(TUIView*) override { return {}; }
    void OnSetBackground(TUIView*, const QString&) override {}
    void OnSetVisible(TUIView*, bool) override {}
    void OnSetBorder(TUIView*, bool) override {}
    void OnSetEnabled(TUIView*, bool) override {}
    QString OnGetHint(TUIView*) override { return {}; }
    void OnSetHint(TUIView*, const QString&) override {}
    int32_t OnGetCharWidth(TUIView*) override { return -1; }
    int32_t OnGetCharHeight(TUIView*) override { return -1; }
    TSize OnGetTextExtent(TUIView*, const QString&, TUIFont*) override { return {}; }
    void OnInvalidate(TUIView*) override {}
    void OnUILock(TUIView*) override {}
    void OnUIUnLock(TUIView*) override {}
    TVariant OnShow(TUIView*, const QStringList&, TViewCloseCallback) override { return {}; }
    void OnHide(TUIView*) override {}
    void OnClose(TUIView*, const TVariant&, bool&, TViewCloseCallback) override {}
    void OnFocus(TUIView*) override {}
    TVariant OnCall(TUIView*, const QString&, const TVariantArray&) override { return {}; }
    uint64_t OnGetHWND(TUIView*) override { return ~uint64_t(0); }
    TPoint OnClientToParent(TUIView*, TUIView*, TPoint APoint) override { return APoint; }
    TVariant OnScreenshot(TUIView*) override { return {}; }

    // The relays of native events; the event relays fill them.
    void OnView_Click(QObject*) {}
    void OnView_DoubleClick(QObject*) {}
    void OnView_MouseDown(QObject*) {}
    void OnView_MouseUp(QObject*) {}
    void OnView_MouseMove(QObject*) {}
    void OnView_KeyDown(QObject*) {}
    void OnView_Enter(QObject*) {}
    void OnView_Exit(QObject*) {}
    void OnView_Resize(QObject*) {}
    void OnView_ContextMenu(QObject*) {}
    void OnView_VisibleChange(QObject*) {}
    void OnView_Change(QObject*) {}
    void OnView_Select(QObject*) {}
    void OnView_DropDown(QObject*) {}
    void OnView_CloseUp(QObject*) {}
    void OnView_LinkClick(QObject*, const QString&) {}
    void OnView_SliderChange(QObject*) {}
    void OnTabView_Changing(QObject*, QWidget*, bool&) {}
    void OnTabView_Change(QObject*) {}
    void OnAppsView_Select(QObject*, TUINavigationNode*) {}
    void OnAttributesMask_RecordFocusView(QObject*, TRecord*, IUIAttribute*, const QString&) {}
    void OnAttributesMask_AttributeFocusView(QObject*, IUIAttributes*, IUIAttribute*, const QString&) {}
    void OnQueryEditor_ValueChanged(QObject*, IQueryParameters*, IQueryParameter*) {}
    void OnCodeView_CaretChange(QObject*, int32_t, int32_t) {}
    void OnRichText_Save(QObject*, bool&) {}
    void OnPageControl_Change(QObject*) {}

private:
    void CreateNative(TUIView* AView, TObject*& AControl, bool& AVisible, bool& ABorder);
    void ReportError(TUIView* AView, const QString& AText);
    void WireEvents(QWidget* AControl, TViewEventSet AEvents);

    IMainViewHostOwner* fOwner;
    TYRClient* fClient = nullptr;
    TMainViewHostPageControl* fPageControl;
    QMenu* fContextMenu;
    TCommandArray fContextMenuCommands;
    QImage fCalcHelperBmp;
    uint16_t fProccessingKeyDown = 0;
};
