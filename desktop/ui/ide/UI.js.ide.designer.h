// The page designer: the design surface that holds the native controls of a page's script views,
// the palettes, the list of designed controls and the property grid. Designed controls are
// registered with AddControl: an event filter on each of them and all its descendants drops what
// would edit or operate them (characters, most keys, pointer moves, double clicks, presses but on
// page controls) while designing is on, and a filter on the application sees every event first and
// turns presses, moves and releases into selection, moving and sizing and keys into the designer's
// commands. Geometry always goes to the script view, which moves its own native control; the
// designer reads the control's new bounds back. Controls are known by IPageDesignerControl, the
// foundation's page control and tab pages, Qt's bases and their view's script class; the designer
// knows nothing of the view host. GUI thread only.
#pragma once

#include "desktop/ui/ide/UI.js.ide.breakpoints.h"
#include "desktop/ui/ide/UI.js.ide.designer.handles.h"
#include "desktop/ui/ide/UI.js.ide.designer.registries.h"

#include "desktop/ui/framework/UI.VisualControl.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEvents.h"

#include <QEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QSplitter;
class QToolButton;
class TAttributesMask;
class TIconsImageList;
class TPageControlEx;
class TPageDesignerControl;
class TTabSheetEx;
class TYRClient;
class TPagePanel;
class QMimeData;
class QListWidgetItem;
class QMouseEvent;
struct TErrorData;

enum TPageDesignerState : uint8_t { fdsReady, fdsMoving, fdsSizing };
enum TDragMode : uint8_t { dmDeferred, dmImmediate };
enum TClipboardOperation : uint8_t { coNone, coCopy, coCut };
// The view kinds of the standard palette.
enum TViewType : uint8_t {
    vtPanelView, vtScrollableView, vtRecordsView, vtAttributesView, vtFilesView, vtFileView, vtSplitter,
    vtTextView, vtTextEditView, vtMemoView, vtCheckBoxView, vtRadioButtonView, vtRadioGroupView, vtGroupView,
    vtComboBoxView, vtComboBoxExView, vtDateTimeView, vtLinkView, vtButton, vtImageView, vtTabView,
    vtProgressView, vtSliderView, vtNotesView, vtCalendarView, vtToggleSwitchView, vtMarkdownView
};
// The script class of each kind and its initial size (0 by 0: the view's own size stays).
struct TViewTypeInfo {
    const char* ClassName;
    int Width;
    int Height;
};
extern const std::array<TViewTypeInfo, 27> _DesignerViewTypes;
// The MIME type of a palette entry being dragged; the data is the entry's row in its list.
extern const QString SPaletteEntryMimeType;

// One designed control: its filter (installed on the control and every descendant, followed as
// children come), its kept cursors and its view held strongly while registered.
class TControlInfo : public QObject {
    Q_OBJECT
public:
    explicit TControlInfo(TPageDesignerControl* ADesigner);
    // The filters go, the cursors come back, the view is weak again, and the class-level clipboard
    // forgets the control.
    ~TControlInfo() override;

    QWidget* Control() const { return _Control; }
    // The new control's view strong, the previous one's weak again; the filter follows.
    void SetControl(QWidget* AValue);

    // The arrow, the control's own cursor (and its combo edit's) kept; and back.
    void SetDesignCursor();
    void RestoreCursor();

    // What a designed control may still receive while designing.
    static bool IsAllowedMessage(TControlInfo* AInfo, QObject* AReceiver, QEvent* AEvent);

    TPageDesignerControl* Designer;
    // Set while the control shows the design cursor.
    bool CursorSet = false;
    QCursor PrevCursor;
    bool PrevHadCursor = false;
    // A combo box's inner line edit shows the arrow while designing.
    QPointer<QWidget> ComboEdit;
    QCursor PrevEditCursor;
    bool PrevEditHadCursor = false;
    QString Name;

protected:
    // The control's message method while designing.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void Follow(QObject* AObject);
    void Unfollow(QObject* AObject);

    QPointer<QWidget> _Control;
    TRef<TUIView> _View;
};

// The design surface: grid dots, the dotted outline, and the handles placed again on resizing.
class TDesignerPanel : public TVisualPanel {
    Q_OBJECT
public:
    explicit TDesignerPanel(QWidget* AParent = nullptr);
    // Detaches itself from its designer first.
    ~TDesignerPanel() override;

    TPageDesignerControl* Designer() const { return _Designer; }
    void SetDesigner(TPageDesignerControl* AValue) { _Designer = AValue; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    // OnKeyDown; a cleared key is consumed.
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    TPageDesignerControl* _Designer = nullptr;
    // One grid cell with its dot, for the gap it was made for.
    QPixmap fGridTile;
    int fGridTileGap = 0;
};

// The rectangle of the deferred drag mode over the design surface, in place of an inverting draw.
class TFocusRectOverlay : public QWidget {
    Q_OBJECT
public:
    explicit TFocusRectOverlay(QWidget* AParent);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

class TPageDesignerControl : public TVisualControl, public IDragHandleDesigner {
    Q_OBJECT
public:
    using TNotifyEvent = std::function<void(QObject* ASender)>;
    using TPageDesignerDeleteEvent = std::function<void(QObject* ASender, bool& handeled)>;
    using TKeyEvent = std::function<void(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift)>;

    // AIsOnlyLayoutDesigner: the program was started with the "layout" switch (the script editor
    // knows it).
    explicit TPageDesignerControl(QWidget* AOwner = nullptr, bool AIsOnlyLayoutDesigner = false);
    ~TPageDesignerControl() override;

    // ----- the registry of designed controls -----
    // Selects nothing, forgets every designed control, the layout code and the page.
    void Clear();
    void AddControl(QWidget* AControl);
    // The control's designed descendants first (the innermost first), then the control; each view
    // goes unless an OnControlDeleted handler takes that over.
    void DeleteControl(QWidget* AControl);
    bool IsOwnedControl(const QWidget* AControl) const;
    TControlInfo* InfoOf(const QWidget* AControl) const;
    const std::vector<std::unique_ptr<TControlInfo>>& ControlInfos() const { return _ControlInfos; }
    static QString GetControlComboLabel(const QString& AName, const QString& AClassName);

    // ----- the live page (UI.js.ide.designer.Init.cpp) -----
    // Builds the page from the layout code in the client's script context; returns before the
    // engine's handlers ran. The same text on a built page keeps it.
    void Init(IJavaScriptEditor* AEditor, const QString& ALayoutCode);
    // The number of the latest build; a handler of an older one only unlocks the drawing.
    int BuildNumber() const { return _BuildNumber; }
    // The name of the design script for the script's URL: "__design.js" in its folder.
    static QString DesignScriptName(const QString& AScriptUrl);

    // ----- palettes (UI.js.ide.designer.Palette.cpp) -----
    void PaletteStandardInit();
    void PaletteCompoundInit();
    void PaletteTemplateInit();
    // Position and size in unscaled pixels; each creates nothing without a parent view.
    void AddStandardPaletteControl(const QString& AClassName, QPoint APosition, QSize ASize, TUIView* AParentView);
    void AddCompoundPaletteControl(TApplication* AApp, QPoint APosition, TUIView* AParentView);
    void AddTemplatePaletteControl(TApplication* AApp, QPoint APosition, TUIView* AParentView);
    void PalettePageControl_OnChange();
    void PaletteCompoundRefreshButton_OnClick();
    // A press on a list: a double click inserts the entry into the selected view's container, a
    // single press starts the list's click timer, whose end starts the drag.
    void Palette_OnMouseDown(QListWidget* APalette, QMouseEvent* AEvent);
    void PaletteClickTimer_OnTimer(QListWidget* APalette);
    void Palette_OnEndDrag(QListWidget* APalette);
    // Accepts exactly the three lists as source.
    bool PageDesignerControl_OnDragOver(QObject* ASource) const;
    // AX and AY in the target's client coordinates.
    void PageDesignerControl_OnDragDrop(QWidget* ATarget, QObject* ASource, int AX, int AY);
    // The list a drag's data came from; none for foreign data.
    QListWidget* PaletteOfMime(const QMimeData* AData) const;
    int DesignerViewCounter() const { return _DesignerViewCounter; }
    const std::vector<TApplication*>& PaletteCompoundControlModules() const { return _PaletteCompoundControlModules; }
    const std::vector<TApplication*>& PaletteTemplateControlModules() const { return _PaletteTemplateControlModules; }
    bool PaletteTemplateInitialized() const { return _PaletteTemplateInitialized; }

    // ----- the property grid (UI.js.ide.designer.Grid.cpp) -----
    TRef<IUIAttributes> GetObjectDesignProperties(Tv8Object* AObject);
    TRef<IUIAttributes> GetObjectDesignEvents(TUIView* AView);
    void InitControlViewPropertiesMask(QWidget* AControl);
    void UpdateControlViewPropertiesMask();
    bool IsEvent(IUIAttribute* AAttribute) const;
    void ViewPropertiesMask_OnAttributeValueChange(IUIAttribute* AAttribute);
    void ViewPropertiesMask_OnDblClick();
    void ControlsCombo_OnChange(int AIndex);
    IUIAttributes* ViewProperties() const { return _ViewProperties.get(); }
    IUIAttributes* ViewEvents() const { return _ViewEvents.get(); }
    // The text from its first "(" on; empty without one.
    static QString TrimHandlerName(const QString& AText);

    // ----- the layout code (UI.js.ide.designer.writer.cpp) -----
    // The page and its designed views as layout code, without a final line break; the text the page
    // was built from while the layout is not valid. A time that is no date raises.
    QString GetLayoutCode();
    // One import line, each followed by CR LF, per designed user control.
    QString GetImportsCode();
    // The code of every named descendant of the view, children indented by two blanks a level.
    void WriteControlsLayoutCode(TUIView* AView, QString& ABuilder, const QString& AIndent);
    // The code of one control, each line beginning with the indentation.
    void GetControlLayoutCode(QString& ABuilder, QWidget* AControl, const QString& AIndent);

    // ----- the clipboard (UI.js.ide.designer.Clipboard.cpp) -----
    // Ctrl+C, Ctrl+X and Ctrl+V on the design surface.
    void ClipboardCopy();
    void ClipboardCut();
    void ClipboardPaste();
    // The name when free, else the first free of stem1, stem2, ... from the counter on, the stem
    // being the name without the number it ends in.
    QString GetUniqueViewName(const QString& AName, int ACounter) const;
    // The stem followed by the next running number that no view of the page is named by.
    QString NextViewName(const QString& AStem);
    // The view's custom property code and event handlers as the script editor finds them.
    void AddControlProperties(TUIView* AView, QWidget* AControl);
    void AddControlEvents(TUIView* AView, QWidget* AControl);
    // The private clipboard type of copied views.
    static const QString SLayoutMimeType;

    // ----- the external editor (UI.js.ide.designer.External.cpp) -----
    // Saves the script and opens the handler's first line in the external editor, or offers the
    // editor's download.
    void EventHandlerShowInVSCode(const QString& AHandlerName);
    // Hands the link to the desktop's URL opener as one argument; a start failure raises.
    static void OpenUrlWithCreateProcess(const QString& AUrl);

    // ----- message hook and keys -----
    // The application's filter: true when the keyboard handler consumed the event.
    bool OnApplicationEventsMessage(QObject* AReceiver, QEvent* AEvent);
    void KeyDownHandler(QObject* AReceiver, QKeyEvent* AEvent, bool& AHandled);
    void DesignerKeyDown(QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift);

    // ----- pointer (moving and resizing) -----
    void MouseDownHandler(QWidget* AReceiver, QMouseEvent* AEvent);
    void MouseMoveHandler(QWidget* AReceiver, QMouseEvent* AEvent);
    void MouseUpHandler(QWidget* AReceiver, QMouseEvent* AEvent, bool AApply);
    bool StartSizing(TDragHandle* AHandle, QPoint APoint);
    bool StartMoving(QWidget* AControl, int AX, int AY);
    bool CanMoveControl(const QWidget* AControl) const;
    bool CanResizeControl(const QWidget* AControl) const;
    void DrawFocusRect(bool AEraseOnly);
    int AlignToGrid(int AValue, int AOffset) const;
    // Ends a move or a resize without applying it.
    void CancelSizeMove();
    void HideHint();

    // ----- selection and geometry -----
    QWidget* GetOwnedControl(QWidget* AControl) const;
    QWidget* GetOwnedParent(QWidget* AControl) const;
    QWidget* SelectedControl() const { return _SelectedControl; }
    void SetSelectedControl(QWidget* AControl);
    TUIView* GetSelectedView() const;
    TUIView* SelectedView() const { return GetSelectedView(); }
    bool UpdateCurrentViewBounds();
    void UpdateChildPos(QWidget* AControl, int AX, int AY);
    void UpdateDragRect(const TDesignRect& ARect, TDragHandleEdges AEdges) override;
    void MoveChild(int ADX, int ADY);
    void ResizeChild(int ADW, int ADH);
    bool FocusNextChild(bool AForward);
    void OnHintTimerShow();
    void OnHintTimerHide();
    TDesignRect GetChildRect() const override;
    TDesignRect GetDragRect() const override { return _DragRect; }
    bool IsCutControl(const QWidget* AControl) const override;
    void UpdateDragHandlesPosition();
    void InvalidateDragHandles();

    // ----- notifications -----
    void ControlModified();
    void ControlSelected();
    void ControlAdded();
    void ControlDeleted(QWidget* AControl, bool& AHandled);

    // ----- properties -----
    bool DragHandlesVisible() const { return _DragHandlesVisible; }
    void SetDragHandlesVisible(bool AValue);
    const std::array<std::unique_ptr<TDragHandle>, 8>& DragHandles() const { return _DragHandles; }
    template <class T> T* DragHandle() const {
        for (const auto& handle : _DragHandles)
            if (auto* typed = dynamic_cast<T*>(handle.get())) return typed;
        return nullptr;
    }
    TPageDesignerState State() const { return _State; }
    TDesignerPanel* DesignerPanel() const { return _DesignerPanel; }
    // Detaches the handles and lets the page view go for none.
    void SetDesignerPanel(TDesignerPanel* AValue);
    QWidget* PagePanel() const { return _PagePanel; }
    // The native control of the page's root view and that view (held while designing).
    void SetPagePanel(QWidget* APanel, TUIView* APageView);
    TUIView* PageView() const { return _PageView.get(); }
    QWidget* Parent() const { return _Parent; }
    bool IsModified() const { return _IsModified; }
    void SetIsModified(bool AValue) { _IsModified = AValue; }
    bool LayoutIsValid() const { return _LayoutIsValid; }
    bool ReadOnly() const { return _ReadOnly; }
    void SetReadOnly(bool AValue);
    bool Enabled() const { return _Enabled; }
    void SetEnabled(bool AValue);
    TYRClient* Client() const { return _Client; }
    void SetClient(TYRClient* AValue);
    TIconsImageList* Icons() const { return _Icons; }
    void SetIcons(TIconsImageList* AValue);
    int DragHandleSize() const override { return _DragHandleSize; }
    void SetDragHandleSize(int AValue);
    bool SnapToGrid() const { return _SnapToGrid; }
    void SetSnapToGrid(bool AValue) { _SnapToGrid = AValue; }
    bool DrawGrid() const { return _DrawGrid; }
    void SetDrawGrid(bool AValue);
    int GridGap() const { return _GridGap; }
    void SetGridGap(int AValue);
    bool ShowHints() const { return _ShowHints; }
    void SetShowHints(bool AValue);
    TDragMode DragMode() const { return _DragMode; }
    void SetDragMode(TDragMode AValue) { _DragMode = AValue; }
    bool IsOnlyLayoutDesigner() const { return _IsOnlyLayoutDesigner; }
    IJavaScriptEditor* JsEditor() const { return _jsEditor; }
    void SetJsEditor(IJavaScriptEditor* AValue) { _jsEditor = AValue; }
    TControlsEvents& ControlsEvents() const { return *_ControlsEvents; }
    TControlProperties& ControlProperties() const { return *_ControlProperties; }
    const QString& LayoutCode() const { return _LayoutCode; }
    const TRectModifiers& RectModifiers() const { return _RectModifiers; }
    QLabel* ToolTip() const { return _ToolTip.get(); }
    QWidget* LastHintedControl() const { return _LastHintedControl; }
    QTimer* HintTimerShow() const { return _HintTimerShow; }
    QTimer* HintTimerHide() const { return _HintTimerHide; }
    TFocusRectOverlay* FocusRect() const { return _FocusRect; }

    // The form's components.
    QSplitter* Splitter1 = nullptr;
    TVisualPanel* RightPanel = nullptr;
    QSplitter* ToolsPanelSplitter = nullptr;
    TVisualPanel* ToolsPanel = nullptr;
    TPageControlEx* PalettePageControl = nullptr;
    QListWidget* PaletteStandard = nullptr;
    QListWidget* PaletteCompound = nullptr;
    QListWidget* PaletteTemplate = nullptr;
    QToolButton* PaletteCompoundRefreshButton = nullptr;
    QComboBox* ControlsCombo = nullptr;
    TAttributesMask* ViewPropertiesMask = nullptr;
    QTimer* PaletteStandardClickTimer = nullptr;
    QTimer* PaletteCompoundClickTimer = nullptr;
    QTimer* PaletteTemplateClickTimer = nullptr;

    TNotifyEvent OnControlAdded, OnControlSelected, OnControlModified;
    TPageDesignerDeleteEvent OnControlDeleted;
    TKeyEvent OnKeyDown;

    // Shared by every designer of the process; the control is forgotten when it goes or leaves
    // the registry.
    static QPointer<QWidget> _clipboardControl;
    static TClipboardOperation _clipboardOperation;

    // The property grid's colour when designing is active and when it is not.
    static TColor ActiveGridColor();
    static TColor ReadOnlyGridColor();
    // The alpha of the design surface when designing is not active.
    static constexpr int SInactiveAlpha = 160;

private:
    class THook;
    bool IsViewNameTaken(const QString& AName) const;
    void Build();
    void BuildSucceeded(int ABuild, const TVariant& AFunction);
    void BuildFailed(int ABuild);
    void RegisterPageViews(int ABuild, const TVariant& ANames);
    void LayoutError(int ABuild, TErrorData* AError);
    void UnlockDrawing();
    void LockDrawing();
    void InsertPaletteEntry(QListWidget* APalette, QListWidgetItem* AItem, QPoint APosition, TUIView* AParentView);
    void ClearPaletteSelection(QListWidget* APalette);
    QTimer* ClickTimerOf(QListWidget* APalette) const;
    void FillUserPalette(QListWidget* APalette, TRef<TApplications>& AList, std::vector<TApplication*>& AModules,
                         const QString& AKind, const QString& APrefix);
    // The view a palette call made, registered, selected and announced.
    void FinishAddedView(TUIView* AView);
    void RunValueChange(IUIAttribute* AAttribute);
    void ShowHandler(const QString& AName);
    void ApplyActiveLook();
    void SetCursor(TControlInfo* AInfo);
    void RestoreCursor(TControlInfo* AInfo);
    // The focus widget lies in the design surface.
    bool DesignSurfaceHasFocus() const;
    bool IsInDesignSurface(const QObject* AObject) const;
    // The event is the propagation to a parent of one the hook saw already.
    bool SeenBefore(QObject* AReceiver, QEvent* AEvent);
    // A pointer position in the coordinates of _Parent, kept inside its client rectangle while
    // moving or sizing.
    QPoint ToParent(QPointF AGlobal) const;
    void RemoveComboLabel(QWidget* AControl);

    TYRClient* _Client = nullptr;
    bool _LayoutIsValid = false;
    TDesignerPanel* _DesignerPanel = nullptr;
    QPointer<QWidget> _PagePanel;
    TRef<TUIView> _PageView;
    QPointer<QWidget> _Parent;
    QPointer<QWidget> _SelectedControl;
    std::vector<std::unique_ptr<TControlInfo>> _ControlInfos;
    TDesignRect _DragRect;
    bool _DragHandlesVisible = false;
    int32_t _DragHandleSize = 8;
    std::array<std::unique_ptr<TDragHandle>, 8> _DragHandles;
    TDragHandle* _CurrentDragHandle = nullptr;
    TPageDesignerState _State = fdsReady;
    std::unique_ptr<THook> _ApplicationEvents;
    bool _ShowHints = false;
    bool _DrawGrid = false;
    int32_t _GridGap = 8;
    bool _SnapToGrid = true;
    std::unique_ptr<QLabel> _ToolTip;
    TDragMode _DragMode = dmDeferred;
    // Milliseconds of a monotonic clock; 0 before the first step.
    int64_t _LastMouseMove = 0;
    QTimer* _HintTimerShow = nullptr;
    QTimer* _HintTimerHide = nullptr;
    QPointer<QWidget> _LastHintedControl;
    TDesignRect _OldRect;
    QPoint _ClickOrigin;
    QPoint _ButtonDownOrigin;
    TRectModifiers _RectModifiers;
    TFocusRectOverlay* _FocusRect = nullptr;
    bool _Enabled = true;
    bool _IsModified = false;
    bool _ReadOnly = false;
    QString _LayoutCode;
    IJavaScriptEditor* _jsEditor = nullptr;
    TIconsImageList* _Icons = nullptr;
    bool _IsOnlyLayoutDesigner;
    std::unique_ptr<TControlsEvents> _ControlsEvents;
    std::unique_ptr<TControlProperties> _ControlProperties;
    int _BuildNumber = 0;
    bool _DrawingLocked = false;
    int32_t _DesignerViewCounter = 0;
    bool _PaletteTemplateInitialized = false;
    // The session's apps as read for each list, and the apps of the list's kind among them.
    TRef<TApplications> _PaletteCompoundApps;
    TRef<TApplications> _PaletteTemplateApps;
    std::vector<TApplication*> _PaletteCompoundControlModules;
    std::vector<TApplication*> _PaletteTemplateControlModules;
    TRef<IUIAttributes> _ViewProperties;
    TRef<IUIAttributes> _ViewEvents;
    // Value changes wait behind the grid's event, one at a time.
    std::vector<TRef<IUIAttribute>> _PendingValueChanges;
    bool _RunningValueChange = false;
    // The input event the hook saw last, to know its propagation to the receiver's parents.
    struct TSeenEvent {
        QEvent::Type Type = QEvent::None;
        uint64_t Timestamp = 0;
        int Code = 0;
        QPointF Global;
        QPointer<QObject> Receiver;
    } fSeen;
};

// The first control at or above the control that may hold child views; none for a control that is
// no designed native.
QWidget* GetCompoundViewControl(QWidget* AControl);
TUIView* GetCompoundView(TUIView* AView);
// The control of a window, else of its nearest ancestor; a widget is its own control here.
QWidget* GetControlFromHandle(QWidget* AWindow);
bool IsMessageForWindow(const QObject* AMsgWindow, const QObject* AWindow);
// Every child in child order; into a child's children while the function answers true.
void EnumChildren(QWidget* AWinControl, const std::function<bool(QWidget*)>& AFunc);
// A rectangle in a control's client coordinates mapped to the screen.
QRect ClientToScreen(const QRect& ARect, const QWidget* AControl);
