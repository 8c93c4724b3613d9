// The view host: the panel in the main window's client area between the script views of apps and
// the native controls that show them. It implements IUIViewEvents: every view an app's scripts make
// asks it for a native control, chosen by the view's script class name in a class table (a registry
// that each kind of native adds its row to), and every later operation of the view arrives here.
// App pages are the pages of the host's page control; other views are controls inside a page or a
// container. Each native control derives from the control it is named after and implements
// IPageDesignerControl; it holds its script view (its tag) and unlinks the view first when it goes.
// GUI thread only; scripts run on it too.
#pragma once

#include "desktop/shell/Calvenor.DialogView.h"

#include "desktop/ui/framework/UI.AlignLayout.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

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
#include <QPointer>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QButtonGroup;
class QAction;
class QMenu;
class QMouseEvent;
class QRadioButton;
class IQueryParameter;
class IQueryParameters;
class IApplication;
class TApplication;
class TDataRecord;
class TDocumentFile;
class TIconsImageList;
class TRecord;
class TUINavigationNode;
class TMessagesView;
class TYRClient;

QV_EXCEPTION(EInvalidParent, Exception)
// A host view's library that is missing or lacks an export; the script making the view gets it.
QV_EXCEPTION(EHostViewLibrary, Exception)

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
    // The window's nestable drawing lock.
    virtual void UILock() = 0;
    virtual void UIUnlock() = 0;
    virtual bool UILocked() const = 0;
    // The app the window was started with; none before it runs.
    virtual IApplication* StartApplication() const = 0;
};

class TMainViewHost;
class QFileDialog;
class TBrowseOptions;

// The scripts' file and folder picker: a save dialog when asked for and no folders are picked,
// otherwise an open dialog; file types from "name|mask" entries.
class TBrowseDialog {
public:
    // The chosen full paths as an array of texts; unassigned when cancelled.
    static TVariant Call(QWidget* AOwner, TBrowseOptions* AOptions);
    // The dialog set up from the options, not yet run.
    static void Prepare(QFileDialog& ADialog, const TBrowseOptions& AOptions);
    // What a run answers of the chosen paths: without the read-only files where they are not to be
    // returned; the files join the user's recent list where asked.
    static QStringList Returned(QStringList APaths, const TBrowseOptions& AOptions);
    // Adds a file to the freedesktop list of recently used files ($XDG_DATA_HOME/recently-used.xbel)
    // that file choosers and desktops read, or moves it to its latest use; false where the list
    // could not be written or does not read as one (it is then left as it was).
    static bool AddToRecentFiles(const QString& APath);
};

// The printers the global calls list, choose and make the default; the system's through Qt's
// printer list and print dialog unless a test installs its own.
class IViewHostPrinters {
public:
    virtual ~IViewHostPrinters() = default;
    virtual QStringList Names() = 0;
    // The empty text without a default printer.
    virtual QString DefaultName() = 0;
    // A failure is not reported.
    virtual void SetDefault(const QString& AName) = 0;
    // The modal print dialog over the parent; the chosen printer, none when cancelled or when no
    // printer is chosen.
    virtual std::optional<QString> Select(QWidget* AParent) = 0;
};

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

// What every native control adds to the control it derives from: its script view (the tag), its
// alignment with the outer margins, the colour it keeps, its cursor number, its place in its
// parent's tab order and the design-mode flag of a base without one. It unlinks its view before
// the control goes.
class TNativeControl : public TObject, public IPageDesignerControl, public virtual TAlignedControl {
public:
    TNativeControl();
    ~TNativeControl() override {
        if (fView && fView->Implementation() == static_cast<TObject*>(this)) fView->Implementation(nullptr);
    }
    TUIView* View() override { return fView; }
    void SetView(TUIView* AView) { fView = AView; }
    // The colour; unset until first written (the control's background colour is read then).
    std::optional<TColor> Color;
    // The number of the UI base library's cursor enumeration.
    int32_t Cursor = 0;
    // Orders the windowed natives of a parent for the tab order: the order of creation until a
    // tab order is set.
    int64_t TabKey;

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
// Controls with a window of their own; the graphic controls (labels, splitters) are not, and
// nothing is parented to them.
bool IsWindowed(const QWidget* AControl);

// With auto-size on, a container takes the size of its children's bounds as children come, go and
// lay out.
class TContainerView : public TNative<TVisualPanel, true, true> {
public:
    explicit TContainerView(QWidget* AParent = nullptr);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    bool fAutoSize = false;
};

class TScrollableContainerView : public TNative<TScrollableVisualPanel, true, true> {
public:
    explicit TScrollableContainerView(QWidget* AParent = nullptr);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool AValue);
    // The frame's width around the scrolled area.
    void SetBorderWidth(int AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

private:
    bool fAutoSize = false;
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
class TSplitter : public TNative<TAlignSplitter, false, false> {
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
    bool EndEllipsis() const { return fEndEllipsis; }
    void SetEndEllipsis(bool AValue);
    void SetCaption(const QString& AText);
    void AdjustBounds();

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void AlignChanged() override { AdjustBounds(); }

private:
    bool fAutoSize = false;
    bool fEndEllipsis = false;
    bool fAdjusting = false;
};

// A label whose caption holds link tags; its ideal size is the text without the tags in its font
// plus four one-pixel borders on each measured side.
class TLinkView : public TNative<QLabel, false, false> {
public:
    explicit TLinkView(QWidget* AParent = nullptr);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool AValue);
    void SetCaption(const QString& AText);
    void AdjustBounds();
    // The caption without link tags.
    static QString ParseLinks(const QString& AText);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void AlignChanged() override { AdjustBounds(); }

private:
    bool fAutoSize = false;
    bool fAdjusting = false;
};

// The number of items both combo boxes' open lists show until a script sets another.
inline constexpr int SDropDownCount = 8;

// A combo box over a list of attribute values: label as text, the value's icon as image.
class TComboBoxEx : public TNative<QComboBox, false, false> {
public:
    explicit TComboBoxEx(QWidget* AParent = nullptr);
    ~TComboBoxEx() override;
    void SetImages(TIconsImageList* AValue) { fImages = AValue; }
    void SetValues(const QList<TRef<IUIAttributeValue>>& AValues);
    // The list the values came from (none: no list, no items).
    IUIAttributeValues* ValuesList() const { return fList.get(); }
    void SetValuesList(IUIAttributeValues* AList);
    // None without a list or a selection.
    IUIAttributeValue* GetValue() const;
    void SetValue(IUIAttributeValue* AValue);
    // Whether the items show images.
    bool HasItemImages() const { return fItemImages; }

private:
    TIconsImageList* fImages = nullptr;
    TRef<IUIAttributeValues> fList;
    QList<TRef<IUIAttributeValue>> fValues;
    bool fItemImages = false;
};

// The toggle switch: a checkable button painted as a track with a thumb, its caption the on or the
// off text. Read-only, a click does not switch it.
class TToggleSwitchView : public TNative<QAbstractButton, false, false> {
public:
    explicit TToggleSwitchView(QWidget* AParent = nullptr);
    QSize sizeHint() const override;
    QString OnText() const { return fOnText; }
    void SetOnText(const QString& AValue);
    QString OffText() const { return fOffText; }
    void SetOffText(const QString& AValue);
    bool ReadOnly = false;
    // Unset: the style's colour.
    std::optional<TColor> ThumbColor;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    bool hitButton(const QPoint& APos) const override;
    void nextCheckState() override;

private:
    void ShowState();
    QString fOnText = QStringLiteral("On");
    QString fOffText = QStringLiteral("Off");
};

// A captioned group of radio items laid out in columns; one item or none is selected.
class TRadioGroupView : public TNative<QGroupBox, false, false> {
public:
    explicit TRadioGroupView(QWidget* AParent = nullptr);
    QStringList Items() const;
    void SetItems(const QStringList& AItems);
    // -1: none.
    int ItemIndex() const;
    void SetItemIndex(int AIndex);
    int Columns() const { return fColumns; }
    void SetColumns(int AValue);
    // The items' captions wrap in their room.
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool AValue);

private:
    void LayOutItems();
    bool fWordWrap = false;
    QList<QRadioButton*> fItems;
    QButtonGroup* fGroup;
    int fColumns = 1;
};

// The native window of a script dialog: the dialog form with up to five captioned buttons, a
// result, and a window of its own on the task bar when it is an app window (otherwise a tool
// window of the main window). It counts its own references and goes (later, from the event loop)
// when the last one is dropped, so that a modal dialog outlives a close asked for inside its loop.
class TDialogView : public TNative<TDialogViewForm, true, false> {
public:
    TDialogView();
    int32_t _AddRef() { return ++fRefCount; }
    int32_t _Release();
    bool AppWindow() const { return fAppWindow; }
    // Re-creates the window when the flag changes.
    void SetAppWindow(bool AValue);
    // The window the dialog stays above when it is no app window.
    void SetPopupParent(QWidget* AWindow);
    // The result cleared, then the modal loop.
    int ShowModal();
    // Ends the dialog with that result; a close query cannot refuse it.
    void Close(const TVariant& AResult);
    // 0 none, 1 single, 2 sizeable, 3 dialog, 4 tool window, 5 sizeable tool window; the window
    // is made again when it changes.
    int32_t BorderStyle() const { return fBorderStyle; }
    void SetBorderStyle(int32_t AValue);
    const TVariant& Result() const { return fResult; }
    void SetResult(const TVariant& AValue) { fResult = AValue; }
    // A text: the first button with that caption; else an index 0 to 4 (a number, truncated, or a
    // text holding a decimal integer); none otherwise.
    QPushButton* Button(const TVariant& AKey) const;
    int32_t ButtonCount() const { return fButtonCount; }
    // Shows one button per caption, at most five, all of the width of the widest caption (at least
    // 75 units) plus their margins, padding and 10; the panel moves to the bottom, last in the tab
    // order.
    void Buttons(const QStringList& ACaptions);
    int ScaleValue(int32_t AValue) const;

protected:
    void OnButtonClick(QPushButton* ASender) override;
    void moveEvent(QMoveEvent* AEvent) override;

private:
    void ApplyWindowKind();

    std::atomic<int32_t> fRefCount{0};
    int32_t fButtonCount = 0;
    std::array<QPushButton*, 5> fButtons;
    TVariant fResult;
    bool fAppWindow = false;
    int32_t fBorderStyle = 2;
    QPointer<QWidget> fPopupParent;
};

// The host's integer scaling: AValue × round(AScale × 100) ÷ 100, the quotient rounded half away
// from zero.
int32_t ScaleInteger(int32_t AValue, float AScale);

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
    // The row of a view that names a host-view library and a class the table does not have.
    static inline const QString SHostViewRow = QStringLiteral("<host view>");
    // The common event sets a control was wired with.
    static TViewEventSet WiredEvents(const QWidget* AControl);

    // IUIViewEvents
    void OnCreate(TUIView* AView, TObject*& AControl, bool& AVisible, bool& ATopMost, bool& ABorder) override;
    void OnDestroying(TUIView* AView, TObject* AControl) override;
    void OnDestroy(TUIView* AView, TObject* AControl) override;
    void OnSetParent(TUIView* AView, TUIView* AParent) override;
    void OnEvent(TUIView* AView, const QString& AEvent, Tv8Object* AHandler) override;
    QString OnGetName(TUIView* AView) override;
    void OnSetName(TUIView* AView, const QString& AName) override;
    void OnSetCaption(TUIView* AView, const QString& ACaption) override;
    int32_t OnGetAlign(TUIView* AView) override;
    void OnSetAlign(TUIView* AView, int32_t AAlign) override;
    int32_t OnGetCursor(TUIView* AView) override;
    void OnSetCursor(TUIView* AView, int32_t ACursor) override;
    void OnSetTabStop(TUIView* AView, bool AValue) override;
    int32_t OnGetTabOrder(TUIView* AView) override;
    void OnSetTabOrder(TUIView* AView, int32_t AValue) override;
    void OnSetBounds(TUIView* AView, float ALeft, float ATop, float AWidth, float AHeight) override;
    TRectF OnGetBounds(TUIView* AView) override;
    int32_t OnGetLeft(TUIView* AView) override;
    void OnSetLeft(TUIView* AView, int32_t AValue) override;
    int32_t OnGetWidth(TUIView* AView) override;
    void OnSetWidth(TUIView* AView, int32_t AValue) override;
    int32_t OnGetHeight(TUIView* AView) override;
    void OnSetHeight(TUIView* AView, int32_t AValue) override;
    int32_t OnGetTop(TUIView* AView) override;
    void OnSetTop(TUIView* AView, int32_t AValue) override;
    void OnGetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight, int32_t* ABottom) override;
    void OnSetMargin(TUIView* AView, int32_t* ALeft, int32_t* ATop, int32_t* ARight, int32_t* ABottom) override;
    void OnGetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic, bool* AUnderline,
                   bool* AStrikeout) override;
    void OnSetFont(TUIView* AView, QString* AName, int32_t* ASize, bool* ABold, bool* AItalic, bool* AUnderline,
                   bool* AStrikeout) override;
    QString OnGetForeground(TUIView* AView) override;
    void OnSetForeground(TUIView* AView, const QString& AValue) override;
    QString OnGetBackground(TUIView* AView) override;
    void OnSetBackground(TUIView* AView, const QString& AValue) override;
    void OnSetVisible(TUIView* AView, bool AValue) override;
    void OnSetBorder(TUIView* AView, bool AValue) override;
    void OnSetEnabled(TUIView* AView, bool AValue) override;
    QString OnGetHint(TUIView* AView) override;
    void OnSetHint(TUIView* AView, const QString& AValue) override;
    int32_t OnGetCharWidth(TUIView* AView) override;
    int32_t OnGetCharHeight(TUIView* AView) override;
    TSize OnGetTextExtent(TUIView* AView, const QString& AText, TUIFont* AFont) override;
    // A record form rebuilds its display; another control repaints at once.
    void OnInvalidate(TUIView* AView) override;
    // The control's nestable drawing lock.
    void OnUILock(TUIView* AView) override;
    void OnUIUnLock(TUIView* AView) override;
    TVariant OnShow(TUIView* AView, const QStringList& AButtons, TViewCloseCallback ACallback) override;
    void OnHide(TUIView* AView) override;
    void OnClose(TUIView* AView, const TVariant& AResult, bool& ADestroy, TViewCloseCallback ACallback) override;
    void OnFocus(TUIView* AView) override;
    // A view's call goes to the group of its native control, a call without a view to the global
    // calls; a view whose control is gone raises "Cannot call %s on closed %s".
    TVariant OnCall(TUIView* AView, const QString& AMethod, const TVariantArray& AArgs) override;
    // The names of the control's call group; none without a group.
    static QStringList CallNames(TObject* ANative);
    // A new name for a notification of "toastNotify".
    static QString NextNotificationName();
    // The printers of the printer calls; none: the system's again.
    static void SetPrinters(IViewHostPrinters* APrinters);
    static IViewHostPrinters& Printers();
    uint64_t OnGetHWND(TUIView* AView) override;
    TPoint OnClientToParent(TUIView* AView, TUIView* AParent, TPoint APoint) override;
    TVariant OnScreenshot(TUIView* AView) override;

    // Scripts' logical units and device pixels (Qt's logical pixels of the widgets): the panel's
    // logical DPI / 96, or the factor a test set (0: the panel's own again).
    float ScaleFactor() const;
    void SetScaleFactor(float AValue) { fScaleFactor = AValue; }
    // round(x × scale factor), ties to even.
    int32_t ScaleValueF(float AValue) const;
    // round(i ÷ scale factor), ties to even.
    int32_t DescaleValue(int32_t AValue) const;
    float DescaleValueF(int32_t AValue) const;
    // The integer scaling (ScaleInteger) with the host's factor.
    int32_t ScaleValue(int32_t AValue) const;
    // Over the parent's child controls but the native: the largest bottom (right) edge with its
    // margin, plus the native's own top (left) margin.
    static int32_t _nextTop(QWidget* AParent, QWidget* ANative);
    static int32_t _nextLeft(QWidget* AParent, QWidget* ANative);
    // Warns once when a view with a percentage size sits beside a splitter that is followed.
    void CheckForSplittersAndProcentualSize(TUIView* AView);
    // A window's pixels as the bytes of a 32-bit bitmap file.
    static TVariant _CaptureWindow(QWidget* AWindow);

    // ----- the relays of native events (Calvenor.MainWindow.View.Relays.cpp, .Menus.cpp, .Keys.cpp) -----
    // Each takes the view from the sender's tag and does nothing for a sender without one. The
    // handlers run at once; an ordinary exception becomes an error row of the messages panel.
    void OnView_Click(QObject* ASender);
    void OnView_DoubleClick(QObject* ASender);
    // The position and button the native event carries.
    void OnView_MouseDown(QObject* ASender, const QMouseEvent& AEvent);
    void OnView_MouseUp(QObject* ASender, const QMouseEvent& AEvent);
    void OnView_MouseMove(QObject* ASender, const QMouseEvent& AEvent);
    // AKey is a virtual-key code; 0 after it: the key was consumed.
    void OnView_KeyDown(QObject* ASender, uint16_t& AKey, Qt::KeyboardModifiers AShift);
    void OnView_Enter(QObject* ASender);
    void OnView_Exit(QObject* ASender);
    void OnView_Resize(QObject* ASender);
    // A control's own request at that point (its client coordinates); AHandled set: the host's menu
    // shows the commands and the control shows none of its own.
    void OnView_ContextMenu(QObject* ASender, QPoint AMousePos, bool& AHandled);
    // The view's commands appended to a menu the control built and shows itself.
    void OnView_ContextMenu(TUIView* AView, QMenu* AMenu);
    void OnView_ContextMenuClick(QAction* ASender);
    void OnView_VisibleChange(QObject*) {}
    void OnView_Change(QObject* ASender);
    // The view's content was saved (a rich text, a data class): its "save" event.
    void OnView_Save(QObject* ASender);
    void OnView_Select(QObject* ASender);
    void OnView_DropDown(QObject* ASender);
    void OnView_CloseUp(QObject* ASender);
    void OnView_LinkClick(QObject* ASender, const QString& ALink);
    void OnView_SliderChange(QObject* ASender);
    // Files as an array of full paths; the answer: whether the script handled the drop.
    void OnView_OnDrop(QObject* ASender, const TVariant& AFiles, bool ACtrl, const TRef<IAsyncHandler<bool>>& AHandler);
    void OnTabView_Changing(QObject* ASender, QWidget* ANext, bool& AAllow);
    void OnTabView_Change(QObject* ASender);
    void OnAppsView_Select(QObject* ASender, TUINavigationNode* ANode);
    void OnAttributesMask_RecordFocusView(QObject* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                          const QString& AName);
    void OnAttributesMask_AttributeFocusView(QObject* ASender, IUIAttributes* AAttributes, IUIAttribute* AAttribute,
                                             const QString& AName);
    void OnAttributesMask_RecordValueChange(QObject* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                            const QString& AName, const TVariant& AValue);
    void OnAttributesMask_AttributeValueChange(QObject* ASender, IUIAttributes* AAttributes, IUIAttribute* AAttribute,
                                               const TVariant& AValue);
    void OnAttributesMask_RecordValueChanging(QObject* ASender, TRecord* ARecord, IUIAttribute* AAttribute,
                                              const QString& AName, const TVariant& AValue);
    void OnAttributesMask_AttributeValueChanging(QObject* ASender, IUIAttributes* AAttributes, IUIAttribute* AAttribute,
                                                 const TVariant& AValue);
    // An editor button of a field (ARecord the record) or of an attribute (the attribute set).
    void OnAttributesMask_ValueButtonClick(QObject* ASender, Tv8Object* ARecord, IUIAttribute* AAttribute,
                                           const QString& AButton);
    void OnAttributesMask_LastRowEnter(QObject* ASender, bool& AFocusFirst);
    void OnAttributesMask_ContextMenu(QObject* ASender, QMenu* AMenu);
    void OnQueryEditor_ValueChanged(QObject* ASender, IQueryParameters* AParameters, IQueryParameter* AParameter);
    void OnFilesMask_OnActivate(QObject* ASender, TDataRecord* ADocument, TDocumentFile* AFile, bool& AHandeled);
    void OnFilesMask_ContextMenu(QObject* ASender, QMenu* AMenu);
    // The records view's events (Calvenor.MainWindow.View.Records.cpp). ADetail: the level's index
    // among its siblings.
    void OnRecordsView_LevelSelect(QObject* ASender, int32_t ADetail, const TVariant& ARecords,
                                   const TVariant& ARecord);
    // AHaveHandlers at once (untouched for a sender without view or control); the handler's
    // detail records through AHandler, started only when there is a handler.
    void OnRecordsView_GetDetailRecords(QObject* ASender, const TVariant& ARecord, int32_t ADetail,
                                        const TRef<IAsyncHandler<TVariant>>& AHandler, bool& AHaveHandlers);
    void OnRecordsView_RecordActivate(QObject* ASender);
    void OnRecordsView_RecordInsert(QObject* ASender, const TVariant& ARecord);
    // A row's refused save: the server's text as an error row of the messages panel.
    void OnRecordsView_SaveError(const QString& AError) { AddErrorLine(AError); }
    void OnRecordsView_RecordChange(QObject* ASender, const TVariant& ARecord, const QString& AName,
                                    const TVariant& AValue);
    // The answer: whether the script handled the deletion.
    void OnRecordsView_RecordDelete(QObject* ASender, const TVariant& ARecords, const TRef<IAsyncHandler<bool>>& AHandler);
    void OnRecordsView_RecordFocus(QObject* ASender, const TVariant& ARecord);
    void OnRecordsView_RecordSelect(QObject* ASender, const TVariant& ARecord);
    void OnRecordsView_ContextMenu(QObject* ASender, QMenu* AMenu);
    void OnFilesMask_OnSelect(QObject* ASender, TDataRecord* ADocument, TDocumentFile* AFile);
    void OnCodeView_CaretChange(QObject* ASender, int32_t AX, int32_t AY);
    void OnRichText_Save(QObject* ASender, bool& ACanClose);
    // The script debugger of an IDE view resumed, paused or stopped: the event, waited for.
    void OnDebugger_Resumed(QObject* ASender);
    void OnDebugger_Paused(QObject* ASender);
    void OnDebugger_Stopped(QObject* ASender);
    void OnButtonView_DropDown(QObject* ASender, const TRef<IAsyncHandler<TCommandArray>>& AHandler);
    // The window never closes by itself: the script view closes it.
    void OnDialogView_CloseQuery(QObject* ASender, bool& ACanClose);
    void OnPageControl_Change(QObject* ASender);
    // Keys of the main window while a start app runs: the start app's, then the active app's
    // "keyDown"; Ctrl+Tab and Ctrl+Shift+Tab switch pages. AKey 0 after it: consumed.
    void ProccessAppKeyDown(QObject* ASender, uint16_t& AKey, Qt::KeyboardModifiers AShift);
    // "activate" for the view, passed on to its parents and app.
    void OnActivate(TUIView* AView);
    // Closes the active app with the window's drawing locked until it has closed or refused.
    void CloseActive();
    // The host's own menu and the commands of its last build.
    QMenu* ContextMenu() const { return fContextMenu; }
    const TCommandArray& ContextMenuCommands() const { return fContextMenuCommands; }
    // A menu item for the command under AParent (a separator for none); AClick on enabled items
    // without sub-commands.
    static QAction* AddCommandMenuItem(QMenu* APopup, QMenu* AParent, ICommand* ACommand, TIconsImageList* AIcons,
                                       const std::function<void(QAction*)>& AClick);
    // The command an item was made from while the list still holds it; none otherwise.
    static ICommand* CommandOf(const QAction* AItem, const TCommandArray& AHeld);
    void OnMarkdownView_LinkClick(QObject* ASender, const QString& ALink);

private:
    void CreateNative(TUIView* AView, TObject*& AControl, bool& AVisible, bool& ABorder);
    void ReportError(TUIView* AView, const QString& AText);
    // An error line of the messages panel.
    void AddErrorLine(const QString& AText);
    void AddWarningLine(const QString& AText);
    void WireEvents(QWidget* AControl, TViewEventSet AEvents);
    // The relays' shared steps (Calvenor.MainWindow.View.Relays.cpp).
    friend struct TViewRelays;
    // An ordinary exception of a relay: its message as an error row.
    void RelayError(const std::exception& AError);
    // Installs the key preview of the main window (it previews only while a start app runs).
    void UpdateKeyPreview();
    QObject* fKeyPreview = nullptr;

    IMainViewHostOwner* fOwner;
    TYRClient* fClient = nullptr;
    TMainViewHostPageControl* fPageControl;
    QMenu* fContextMenu;
    TCommandArray fContextMenuCommands;
    // The measuring canvas's font: the last control's that was measured.
    QFont fCalcHelperFont;
    float fScaleFactor = 0;
    // The screen's cursor number; 0 with no cursor of ours over the whole program.
    int32_t fScreenCursor = 0;
    uint16_t fProccessingKeyDown = 0;
};
