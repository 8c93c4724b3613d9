// The page designer: the design surface that holds the native controls of a page's script views,
// the palettes, the list of designed controls and the property grid.
#include "desktop/ui/ide/UI.js.ide.designer.h"
#include "desktop/ui/ide/UI.js.ide.designer.page.h"

#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.Applications.h"

#include <QApplication>
#include <QChildEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QSplitter>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

// Turns live widgets into designable ones by filtering their events at two levels. An
// application-wide filter sees keys and left-button mouse traffic first and routes them to
// selection, moving, sizing and the clipboard; a TControlInfo filter on each designed control then
// decides what the widget itself may still receive. While the designer is disabled, neither holds
// anything back. AddControl and DeleteControl keep the control registry and the combo's entries in
// step, and Clear empties both, then lets go of the page panel, the page view and its application.
QPointer<QWidget> TPageDesignerControl::_clipboardControl;
// Both clipboard members are static, so all designers share one clipboard. The QPointer turns null
// by itself when the widget is destroyed, and TControlInfo::SetControl clears it when the control
// leaves its entry.
TClipboardOperation TPageDesignerControl::_clipboardOperation = coNone;

namespace {

const QString SDeleteControlQuestion = QStringLiteral("Delete control?");

// The bool exists so that its initializer registers the class during static initialization. The
// registered callback is empty; Build creates the child widgets in code.
const bool SRegistered = [] {
    TVisualControl::RegisterResource(QStringLiteral("TPageDesignerControl"), [](TVisualControl*) {});
    return true;
}();

// The keys a designed control still receives while designing.
bool IsAllowedKey(int AKey) {
    // A key outside this list, a letter for instance, is swallowed by TControlInfo::eventFilter,
    // so typing does not change a designed edit. Ctrl+C, Ctrl+X and Ctrl+V need no entry: in the
    // ready state KeyDownHandler takes them in the application's filter, which runs before a
    // control's own filters.
    switch (AKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Delete:
    case Qt::Key_F4:
    case Qt::Key_F12:
        return true;
    default:
        return false;
    }
}

QListWidget* NewPalette(QWidget* AParent, const QString& AName) {
    auto* palette = new QListWidget(AParent);
    palette->setObjectName(AName);
    palette->setViewMode(QListView::ListMode);
    palette->setIconSize(QSize(24, 24));
    // Without a focus policy, pressing an entry leaves the keyboard focus where it was.
    palette->setFocusPolicy(Qt::NoFocus);
    palette->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return palette;
}

QTimer* NewClickTimer(QObject* AParent) {
    auto* timer = new QTimer(AParent);
    // One start gives at most one timeout; starting the timer again within the 50 ms begins the
    // wait anew.
    timer->setSingleShot(true);
    timer->setInterval(50);
    return timer;
}

// A list's presses and double clicks go to the designer's gesture handler.
class TPalettePressFilter : public QObject {
public:
    // The filter is parented to the palette and dies with it. Its plain pointers rely on the
    // palette living inside the designer.
    TPalettePressFilter(TPageDesignerControl* ADesigner, QListWidget* APalette)
        : QObject(APalette), fDesigner(ADesigner), fPalette(APalette) {
        // A list view receives its mouse events at the viewport, so a filter on the list itself
        // would miss the presses.
        APalette->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() != QEvent::MouseButtonPress && AEvent->type() != QEvent::MouseButtonDblClick) return false;
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (mouse->button() != Qt::LeftButton) return false;
        fDesigner->Palette_OnMouseDown(fPalette, mouse);
        // The list does not see the left press, so its own selection and drag handling do not
        // start from it; what follows is up to Palette_OnMouseDown. Other buttons reach the list
        // as usual.
        return true;
    }

private:
    TPageDesignerControl* fDesigner;
    QListWidget* fPalette;
};

// A double click on the grid goes to the designer once the grid has handled it.
class TGridDoubleClickFilter : public QObject {
public:
    TGridDoubleClickFilter(TPageDesignerControl* ADesigner, QWidget* AGrid) : QObject(AGrid), fDesigner(ADesigner) {
        AGrid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override {
        // A filter runs before the watched widget, so a direct call here would come ahead of the
        // grid's own handling. The queued call waits until the event has been delivered, and the
        // QPointer covers a designer destroyed in the meantime.
        if (AEvent->type() == QEvent::MouseButtonDblClick)
            QMetaObject::invokeMethod(fDesigner, [designer = QPointer<TPageDesignerControl>(fDesigner)] {
                if (designer) designer->ViewPropertiesMask_OnDblClick();
            }, Qt::QueuedConnection);
        return false;
    }

private:
    TPageDesignerControl* fDesigner;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The application's filter

class TPageDesignerControl::THook : public QObject {
public:
    explicit THook(TPageDesignerControl* ADesigner) : fDesigner(ADesigner) { qApp->installEventFilter(this); }
    ~THook() override {
        // qApp is null once the application object is gone, which matters for a designer destroyed
        // that late.
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        // A result of true ends the delivery: neither the receiver nor the filters installed on it
        // see the event.
        return fDesigner->OnApplicationEventsMessage(AWatched, AEvent);
    }

private:
    TPageDesignerControl* fDesigner;
};

// ---------------------------------------------------------------------------------------------
// TControlInfo

TControlInfo::TControlInfo(TPageDesignerControl* ADesigner) : Designer(ADesigner) {}

// Detaching through SetControl removes the event filters, gives back the cursor and loosens the
// hold on the view, so erasing a registry entry is enough to undo the attachment.
TControlInfo::~TControlInfo() {
    SetControl(nullptr);
}

// Releases the old control completely before taking the new one. Setting the same control again
// does nothing, so filters and the view's reference are not taken twice.
void TControlInfo::SetControl(QWidget* AValue) {
    if (_Control == AValue) return;
    if (_Control) {
        Unfollow(_Control);
        // Must run before ComboEdit and _Control change below, because it uses both to find the
        // widgets whose cursors were replaced.
        RestoreCursor();
        if (TPageDesignerControl::_clipboardControl == _Control) TPageDesignerControl::_clipboardControl = nullptr;
    }
    // Counterpart of the MakeStrong below: the entry holds the view strongly while the control is
    // attached to it.
    if (_View) _View->MakeWeak();
    _View = nullptr;
    ComboEdit = nullptr;
    _Control = AValue;
    if (!AValue) return;
    // A widget that does not implement IPageDesignerControl is still followed and filtered, but
    // has no view.
    if (auto* designed = dynamic_cast<IPageDesignerControl*>(AValue)) _View = designed->View();
    if (_View) _View->MakeStrong();
    // An editable combo holds an inner edit with a cursor of its own, which has to be replaced as
    // well. For a combo that is not editable, lineEdit() is null and ComboEdit stays null.
    if (auto* combo = qobject_cast<QComboBox*>(AValue)) ComboEdit = combo->lineEdit();
    Follow(AValue);
}

namespace {

void Keep(QWidget* AControl, bool& AHad, QCursor& ACursor) {
    // Read before setCursor, which sets this attribute itself; afterwards an own cursor could not
    // be told from an inherited one.
    AHad = AControl->testAttribute(Qt::WA_SetCursor);
    ACursor = AControl->cursor();
    AControl->setCursor(Qt::ArrowCursor);
}

void GiveBack(QWidget* AControl, bool AHad, const QCursor& ACursor) {
    // A widget that had no cursor of its own goes back to inheriting its parent's. Setting the
    // saved cursor instead would pin whatever it happened to inherit at the time.
    if (AHad)
        AControl->setCursor(ACursor);
    else
        AControl->unsetCursor();
}

} // namespace

void TControlInfo::SetDesignCursor() {
    // The CursorSet test protects the saved state: a second run would store the design arrow as
    // the previous cursor, and RestoreCursor could no longer bring back the real one.
    if (!_Control || CursorSet) return;
    Keep(_Control, PrevHadCursor, PrevCursor);
    if (ComboEdit) Keep(ComboEdit, PrevEditHadCursor, PrevEditCursor);
    CursorSet = true;
}

void TControlInfo::RestoreCursor() {
    if (!_Control || !CursorSet) return;
    GiveBack(_Control, PrevHadCursor, PrevCursor);
    if (ComboEdit) GiveBack(ComboEdit, PrevEditHadCursor, PrevEditCursor);
    CursorSet = false;
}

// Covers the inner widgets too, since Qt delivers input to the innermost one, such as a combo's
// edit. A nested designed control is thus watched by its container's entry and by its own. The
// filter installed last runs first, so with the container added before its content, the inner
// control's entry decides first.
void TControlInfo::Follow(QObject* AObject) {
    AObject->installEventFilter(this);
    for (QObject* child : AObject->children())
        if (child->isWidgetType()) Follow(child);
}

// Removes this entry's filter only; filters that other entries have on the same widgets stay in
// place.
void TControlInfo::Unfollow(QObject* AObject) {
    AObject->removeEventFilter(this);
    for (QObject* child : AObject->children())
        if (child->isWidgetType()) Unfollow(child);
}

bool TControlInfo::IsAllowedMessage(TControlInfo*, QObject* AReceiver, QEvent* AEvent) {
    switch (AEvent->type()) {
    case QEvent::KeyPress:
    // ShortcutOverride is also a QKeyEvent and follows the same rule as the key press that may
    // come after it.
    case QEvent::ShortcutOverride:
        return IsAllowedKey(static_cast<QKeyEvent*>(AEvent)->key());
    // Composed text arrives without a usable key press, so it is blocked here separately from the
    // key list.
    case QEvent::InputMethod:
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return false;
    case QEvent::MouseButtonPress:
        // A left press on a button gives false and is swallowed, after the application's filter
        // has already passed it to MouseDownHandler. The exception is a press received by a page
        // control itself; one on an ordinary widget inside it is swallowed like the rest.
        return static_cast<QMouseEvent*>(AEvent)->button() != Qt::LeftButton ||
               qobject_cast<TPageControlEx*>(AReceiver) != nullptr;
    default:
        return true;
    }
}

bool TControlInfo::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Handled ahead of the Enabled test, so that widgets created while the designer is disabled
    // are also filtered once it is enabled. The child may still be under construction here, but
    // isWidgetType() can already be relied on.
    if (AEvent->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(AEvent)->child();
        if (child && child->isWidgetType()) Follow(child);
        return false;
    }
    if (!Designer || !Designer->Enabled()) return false;
    switch (AEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(AEvent);
        if (Designer->PageDesignerControl_OnDragOver(Designer->PaletteOfMime(drag->mimeData())))
            drag->acceptProposedAction();
        else
            drag->ignore();
        // True for an accepted and for a refused drag alike: the widget's own drag handling is
        // bypassed either way.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(AEvent);
        QListWidget* source = Designer->PaletteOfMime(drop->mimeData());
        auto* watched = qobject_cast<QWidget*>(AWatched);
        // The source is checked again at the drop itself, and a refused drop is still consumed so
        // that the widget does not take it.
        if (!watched || !_Control || !Designer->PageDesignerControl_OnDragOver(source)) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The position is relative to the widget under the mouse, which may lie inside the
        // designed control. With an inner widget at (10, 20), a drop at (5, 5) becomes (15, 25).
        // mapTo needs _Control to be an ancestor of the watched widget or the widget itself, which
        // Follow provides.
        const QPoint at = watched->mapTo(_Control, drop->position().toPoint());
        Designer->PageDesignerControl_OnDragDrop(_Control, source, at.x(), at.y());
        return true;
    }
    default:
        break;
    }
    return !IsAllowedMessage(this, AWatched, AEvent);
}

// ---------------------------------------------------------------------------------------------
// Construction

TPageDesignerControl::TPageDesignerControl(QWidget* AOwner, bool AIsOnlyLayoutDesigner)
    : TVisualControl(AOwner), _IsOnlyLayoutDesigner(AIsOnlyLayoutDesigner),
      _ControlsEvents(std::make_unique<TControlsEvents>()),
      _ControlProperties(std::make_unique<TControlProperties>()) {
    setObjectName(QString());
    Build();
    _DragHandles = {std::make_unique<TUpDragHandle>(this),       std::make_unique<TDownDragHandle>(this),
                    std::make_unique<TLeftDragHandle>(this),     std::make_unique<TRightDragHandle>(this),
                    std::make_unique<TUpLeftDragHandle>(this),   std::make_unique<TUpRightDragHandle>(this),
                    std::make_unique<TDownLeftDragHandle>(this), std::make_unique<TDownRightDragHandle>(this)};
    // Installed after Build, so the handlers it calls find the panels, the combo and the grid in
    // place. The destructor takes it away before the design panel for the same reason.
    _ApplicationEvents = std::make_unique<THook>(this);
    // Single-shot: each run of the show timer starts the next while hints are on.
    _HintTimerShow = new QTimer(this);
    _HintTimerShow->setSingleShot(true);
    _HintTimerShow->setInterval(200);
    // The restart follows the handler, so the 200 ms count from the end of a run. Once _ShowHints
    // is off, the next timeout no longer starts another.
    connect(_HintTimerShow, &QTimer::timeout, this, [this] {
        OnHintTimerShow();
        if (_ShowHints) _HintTimerShow->start();
    });
    _HintTimerHide = new QTimer(this);
    _HintTimerHide->setSingleShot(true);
    _HintTimerHide->setInterval(2000);
    connect(_HintTimerHide, &QTimer::timeout, this, [this] { OnHintTimerHide(); });
    // A top-level window without a parent, so the unique_ptr is its owner and no widget deletes
    // it.
    _ToolTip = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    // The hint may appear under the mouse; letting mouse events through keeps it from catching the
    // moves and presses meant for the surface beneath.
    _ToolTip->setAttribute(Qt::WA_TransparentForMouseEvents);
    _ToolTip->setWordWrap(true);
    _ToolTip->setMaximumWidth(500);
    _ToolTip->setMargin(2);
    _ToolTip->setAutoFillBackground(true);
    _ToolTip->setPalette(QToolTip::palette());
}

void TPageDesignerControl::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    // The splitter orders its panes by creation: the design surface becomes pane 0 and RightPanel
    // pane 1. The stretch factors and sizes set further down depend on this order.
    _DesignerPanel = new TDesignerPanel(Splitter1);
    _DesignerPanel->SetDesigner(this);
    _DesignerPanel->OnKeyDown = [this](QObject* ASender, int& AKey, Qt::KeyboardModifiers AShift) {
        DesignerKeyDown(ASender, AKey, AShift);
    };

    RightPanel = new TVisualPanel(Splitter1);
    RightPanel->setObjectName(QStringLiteral("RightPanel"));
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    ToolsPanelSplitter = new QSplitter(Qt::Vertical, RightPanel);
    ToolsPanelSplitter->setObjectName(QStringLiteral("ToolsPanelSplitter"));
    ToolsPanelSplitter->setHandleWidth(3);
    ToolsPanelSplitter->setChildrenCollapsible(false);
    right->addWidget(ToolsPanelSplitter);

    ToolsPanel = new TVisualPanel(ToolsPanelSplitter);
    ToolsPanel->setObjectName(QStringLiteral("ToolsPanel"));
    auto* tools = new QVBoxLayout(ToolsPanel);
    tools->setContentsMargins(0, 0, 0, 0);
    PalettePageControl = new TPageControlEx(ToolsPanel);
    PalettePageControl->setObjectName(QStringLiteral("PalettePageControl"));
    tools->addWidget(PalettePageControl);
    // Takes the palette member by reference and fills it in. The calls must therefore come before
    // wire below, which copies the pointers.
    const auto page = [this](const QString& ACaption, QListWidget*& APalette, const QString& AName) {
        auto* sheet = new TTabSheetEx(PalettePageControl);
        sheet->SetCaption(ACaption);
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
        APalette = NewPalette(sheet, AName);
        sheetLayout->addWidget(APalette);
    };
    page(QStringLiteral("Standard"), PaletteStandard, QStringLiteral("PaletteStandard"));
    page(QStringLiteral("User Controls"), PaletteCompound, QStringLiteral("PaletteCompound"));
    page(QStringLiteral("User Templates"), PaletteTemplate, QStringLiteral("PaletteTemplate"));
    // OnChange is assigned further down, so choosing the first page here does not call the
    // designer while it is still being built.
    PalettePageControl->SetActivePageIndex(0);
    PaletteCompoundRefreshButton = new QToolButton(ToolsPanel);
    PaletteCompoundRefreshButton->setObjectName(QStringLiteral("PaletteCompoundRefreshButton"));
    PaletteCompoundRefreshButton->setFixedSize(18, 18);
    PaletteCompoundRefreshButton->setFocusPolicy(Qt::NoFocus);
    PaletteCompoundRefreshButton->hide();

    auto* lower = new QWidget(ToolsPanelSplitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(0);
    ControlsCombo = new QComboBox(lower);
    ControlsCombo->setObjectName(QStringLiteral("ControlsCombo"));
    lowerLayout->addWidget(ControlsCombo);
    ViewPropertiesMask = new TAttributesMask(lower);
    ViewPropertiesMask->setObjectName(QStringLiteral("ViewPropertiesMask"));
    ViewPropertiesMask->Options().SetLabelMaxWidth(TVariant(QStringLiteral("50%")));
    ViewPropertiesMask->Options().SetGridLines(true);
    ViewPropertiesMask->Options().SetShowLookupButtons(TVariant(true));
    ViewPropertiesMask->Options().SetFocusNextRowOnEnter(false);
    ViewPropertiesMask->Options().fHints = true;
    lowerLayout->addWidget(ViewPropertiesMask, 1);
    ToolsPanelSplitter->setSizes({177, 400});

    // When the designer gets wider, the design surface takes the extra width and the tools on the
    // right keep theirs.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({400, 254});

    PaletteStandardClickTimer = NewClickTimer(this);
    PaletteCompoundClickTimer = NewClickTimer(this);
    PaletteTemplateClickTimer = NewClickTimer(this);
    // The palette is captured by value, so the one timer handler can tell which list was pressed.
    // The filter needs no delete here because the palette owns it.
    const auto wire = [this](QListWidget* APalette, QTimer* ATimer) {
        new TPalettePressFilter(this, APalette);
        connect(ATimer, &QTimer::timeout, this, [this, APalette] { PaletteClickTimer_OnTimer(APalette); });
    };
    wire(PaletteStandard, PaletteStandardClickTimer);
    wire(PaletteCompound, PaletteCompoundClickTimer);
    wire(PaletteTemplate, PaletteTemplateClickTimer);
    PalettePageControl->OnChange = [this](QObject*) { PalettePageControl_OnChange(); };
    connect(PaletteCompoundRefreshButton, &QToolButton::clicked, this, [this] { PaletteCompoundRefreshButton_OnClick(); });
    // activated comes from a user's choice and not from changes made in code, so filling or
    // clearing the combo does not select controls.
    connect(ControlsCombo, &QComboBox::activated, this, [this](int AIndex) { ControlsCombo_OnChange(AIndex); });
    new TGridDoubleClickFilter(this, ViewPropertiesMask);
    ViewPropertiesMask->OnAttributeValueChange = [this](TAttributesMask*, IUIAttributes*, IUIAttribute* AAttribute,
                                                        const TVariant&) {
        ViewPropertiesMask_OnAttributeValueChange(AAttribute);
    };

    _FocusRect = new TFocusRectOverlay(this);
}

// The order matters: Clear still uses the combo and the panel, then the hook goes so that no event
// reaches handlers without a panel. The panel is deleted by hand while the designer is still
// whole; left to the base class, it would go after the designer's members.
TPageDesignerControl::~TPageDesignerControl() {
    Clear();
    _ApplicationEvents.reset();
    delete _DesignerPanel;
    _HintTimerShow->stop();
    _HintTimerHide->stop();
    _ToolTip.reset();
    _ControlInfos.clear();
    _ControlsEvents.reset();
    _ControlProperties.reset();
}

// ---------------------------------------------------------------------------------------------
// The registry

void TPageDesignerControl::Clear() {
    // The handlers of a build still on its way find a newer number.
    ++_BuildNumber;
    // The selection goes first, while the control it names and its registry entry still exist.
    SetSelectedControl(nullptr);
    _ViewProperties = nullptr;
    _ViewEvents = nullptr;
    _PendingValueChanges.clear();
    // Must come before the page panel is deleted: each entry removes its filters and restores
    // cursors on widgets that have to be alive for that.
    _ControlInfos.clear();
    ControlsCombo->clear();
    _LayoutCode.clear();
    _LayoutIsValid = false;
    // The designer's own page panel goes with its natives; the page view no longer names it.
    if (auto* page = qobject_cast<TPagePanel*>(_PagePanel.data())) {
        if (_PageView && _PageView->Implementation() == static_cast<TObject*>(page)) _PageView->Implementation(nullptr);
        // Cuts the link back to the designer before the delete. A page panel that is not a
        // TPagePanel is merely forgotten below, not deleted.
        page->SetDesigner(nullptr);
        delete page;
    }
    _PagePanel = nullptr;
    UnlockDrawing();
    if (_PageView) {
        // Taken out of the member into a local reference, which keeps the view usable for App()
        // after MakeWeak and until the application has been closed.
        const TRef<TUIView> view = std::move(_PageView);
        view->MakeWeak();
        if (TApplication* app = view->App()) {
            app->MakeWeak();
            app->Close({}, {});
        }
    }
}

// Registers a control and puts it into design mode. A null control is ignored. The entry and the
// combo item are created together, and DeleteControl removes them together.
void TPageDesignerControl::AddControl(QWidget* AControl) {
    if (!AControl) return;
    auto info = std::make_unique<TControlInfo>(this);
    info->SetControl(AControl);
    SetCursor(info.get());
    // Tab sheets are left alone because their page control decides which one is visible; showing
    // each would bring up inactive pages as well.
    if (!qobject_cast<TTabSheetEx*>(AControl) && !qobject_cast<TScrollableTabSheetEx*>(AControl))
        AControl->setVisible(true);
    // Tab is for moving the selection through FocusNextChild, so Qt must not stop at the control.
    // Only the tab bit goes: StrongFocus, 11, becomes 10 and the control still takes focus by
    // click.
    AControl->setFocusPolicy(Qt::FocusPolicy(AControl->focusPolicy() & ~Qt::TabFocus));
    // Palette entries may be dropped on any designed control; its container takes them.
    AControl->setAcceptDrops(true);
    auto* designed = dynamic_cast<IPageDesignerControl*>(AControl);
    if (designed) designed->SetDesignMode(true);
    _ControlInfos.push_back(std::move(info));
    TUIView* view = designed ? designed->View() : nullptr;
    // The item's data is the pointer stored as QObject*. RemoveComboLabel has to use the same
    // cast, or findData would compare different types and find nothing.
    ControlsCombo->addItem(GetControlComboLabel(AControl->objectName(), view ? view->JsClass() : QString()),
                           QVariant::fromValue(static_cast<QObject*>(AControl)));
}

TControlInfo* TPageDesignerControl::InfoOf(const QWidget* AControl) const {
    // Searches from the newest entry back, so if a control has two entries the one added last is
    // returned.
    for (auto it = _ControlInfos.rbegin(); it != _ControlInfos.rend(); ++it)
        if ((*it)->Control() == AControl) return it->get();
    return nullptr;
}

// Deletes a control depth first: the designed controls inside it, then its entry and combo item,
// then its view's UI. Null is ignored.
void TPageDesignerControl::DeleteControl(QWidget* AControl) {
    if (!AControl) return;
    // The designed controls inside it first. Their nearest designed ancestor is the control, also
    // when a container holds its children in an inner widget.
    for (auto i = qsizetype(_ControlInfos.size()) - 1; i >= 0; --i) {
        // The recursive call may erase several entries. If the call at i = 4 removes three of
        // five, two remain, and i = 3 and 2 are skipped before i = 1 goes on. Erasing below i
        // merely shifts entries down, so none is missed.
        if (i >= qsizetype(_ControlInfos.size())) continue;
        QWidget* control = _ControlInfos[size_t(i)]->Control();
        if (!control || control == AControl) continue;
        QWidget* owner = control->parentWidget();
        // The climb ends at the nearest designed ancestor. A control nested deeper ends at its own
        // container and is deleted by the recursion for that container, not from here.
        while (owner && owner != AControl && !IsOwnedControl(owner))
            owner = owner->parentWidget();
        if (owner == AControl) DeleteControl(control);
    }
    auto it = std::find_if(_ControlInfos.rbegin(), _ControlInfos.rend(),
                           [AControl](const auto& AInfo) { return AInfo->Control() == AControl; });
    // A control without an entry ends here, though the designed controls inside it are already
    // gone.
    if (it == _ControlInfos.rend()) return;
    auto* designed = dynamic_cast<IPageDesignerControl*>(AControl);
    // Holds the view through the erase below, where the entry's destructor loosens its own hold;
    // FreeUI at the end still needs the view.
    const TRef<TUIView> view(designed ? designed->View() : nullptr);
    // A reverse iterator's base() points one element past it, so stepping on by one first yields
    // the forward iterator to the found entry itself.
    _ControlInfos.erase(std::next(it).base());
    RemoveComboLabel(AControl);
    bool handeled = false;
    ControlDeleted(AControl, handeled);
    // ControlDeleted can set the flag to take over the disposal; otherwise the view frees its UI
    // here.
    if (!handeled && view) view->FreeUI();
}

void TPageDesignerControl::RemoveComboLabel(QWidget* AControl) {
    const int index = ControlsCombo->findData(QVariant::fromValue(static_cast<QObject*>(AControl)));
    if (index >= 0) ControlsCombo->removeItem(index);
}

bool TPageDesignerControl::IsOwnedControl(const QWidget* AControl) const {
    if (!AControl) return false;
    // The page panel counts as owned even without an entry, which lets a climb through the parents
    // stop at the page.
    if (_PagePanel && _PagePanel == AControl) return true;
    return InfoOf(AControl) != nullptr;
}

QString TPageDesignerControl::GetControlComboLabel(const QString& AName, const QString& AClassName) {
    // With the name Edit1 and the class TEdit this gives "Edit1: TEdit". A control without a view
    // passes an empty class name, so the label ends after the colon and space.
    return AName + QStringLiteral(": ") + AClassName;
}

// ---------------------------------------------------------------------------------------------
// Message hook and keys

bool TPageDesignerControl::IsInDesignSurface(const QObject* AObject) const {
    return _DesignerPanel && IsMessageForWindow(AObject, _DesignerPanel);
}

bool TPageDesignerControl::DesignSurfaceHasFocus() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && IsInDesignSurface(focus);
}

bool TPageDesignerControl::SeenBefore(QObject* AReceiver, QEvent* AEvent) {
    // Qt hands an input event a widget leaves alone to its parents, and the application's filter
    // sees it again at each: the hook acts at the first receiver only.
    auto* input = static_cast<QInputEvent*>(AEvent);
    int code = 0;
    QPointF global;
    if (AEvent->type() == QEvent::KeyPress) {
        // Qt keeps modifiers in bits above the key codes, so the two do not collide: Ctrl+C is
        // 0x43 with 0x04000000, giving 0x04000043.
        code = static_cast<QKeyEvent*>(AEvent)->key() | int(static_cast<QKeyEvent*>(AEvent)->modifiers());
    } else {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        // The button that caused the event is in the low bits, the buttons held down start at bit
        // 8. A left press alone gives 1 + 256 = 257, a move with the left button held gives 256.
        code = int(mouse->button()) | int(mouse->buttons()) << 8;
        global = mouse->globalPosition();
    }
    // Seen means the same event at a parent of the first receiver. If a label leaves a press to
    // its panel, the panel's turn matches in time, code and position and is skipped. The same data
    // at the same receiver counts as a new event.
    const bool seen = fSeen.Type == AEvent->type() && fSeen.Timestamp == input->timestamp() && fSeen.Code == code &&
                      fSeen.Global == global && fSeen.Receiver && AReceiver != fSeen.Receiver &&
                      IsMessageForWindow(fSeen.Receiver, AReceiver);
    // A repeat leaves the record untouched, so parents further up are still compared with the
    // first receiver.
    if (!seen) fSeen = {AEvent->type(), input->timestamp(), code, global, AReceiver};
    return seen;
}

bool TPageDesignerControl::OnApplicationEventsMessage(QObject* AReceiver, QEvent* AEvent) {
    // Receivers that are not widgets are passed over: Qt delivers input to the native window
    // object first and then again to the widget.
    if (!_Enabled || !AReceiver->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(AReceiver);
    switch (AEvent->type()) {
    case QEvent::KeyRelease:
        // A key's propagation ends before its release.
        fSeen = {};
        return false;
    case QEvent::KeyPress: {
        if (SeenBefore(AReceiver, AEvent)) return false;
        bool handled = false;
        KeyDownHandler(AReceiver, static_cast<QKeyEvent*>(AEvent), handled);
        return handled;
    }
    case QEvent::MouseMove:
        if (!SeenBefore(AReceiver, AEvent)) MouseMoveHandler(widget, static_cast<QMouseEvent*>(AEvent));
        // Mouse events are observed here but not stopped; whether the widget gets them is decided
        // by the TControlInfo filter.
        return false;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton && !SeenBefore(AReceiver, AEvent))
            MouseDownHandler(widget, static_cast<QMouseEvent*>(AEvent));
        return false;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton && !SeenBefore(AReceiver, AEvent))
            MouseUpHandler(widget, static_cast<QMouseEvent*>(AEvent), true);
        return false;
    default:
        return false;
    }
}

void TPageDesignerControl::KeyDownHandler(QObject* AReceiver, QKeyEvent* AEvent, bool& AHandled) {
    // Each designer has its own application-wide hook, so keys received outside this designer must
    // be left alone.
    if (!_Enabled || !IsMessageForWindow(AReceiver, this)) return;
    const int key = AEvent->key();
    const Qt::KeyboardModifiers shift = AEvent->modifiers();
    if (IsInDesignSurface(AReceiver)) {
        if (_State == fdsReady) {
            switch (key) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // Qt reports Shift+Tab as Key_Backtab, so Tab without Shift goes forward and the
                // rest backward.
                AHandled = FocusNextChild(key == Qt::Key_Tab && !(shift & Qt::ShiftModifier));
                break;
            case Qt::Key_Escape:
                // Climbs one designed level per press and stops at the page panel. The key is
                // consumed even when the selection cannot go higher.
                if (_SelectedControl && _SelectedControl->parentWidget() && _SelectedControl != _PagePanel)
                    SetSelectedControl(GetOwnedParent(_SelectedControl));
                AHandled = true;
                break;
            case Qt::Key_Left:
            case Qt::Key_Up:
            case Qt::Key_Right:
            case Qt::Key_Down: {
                // Each arrow becomes a step of one along one axis: Left gives (-1, 0), Down gives
                // (0, 1). With Shift the same step changes the size instead of the position.
                const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
                const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
                if (shift & Qt::ShiftModifier)
                    ResizeChild(dx, dy);
                else
                    MoveChild(dx, dy);
                AHandled = true;
                break;
            }
            case Qt::Key_Delete:
                // Set before the checks, so a Delete that is refused or answered with No does not
                // reach the control either.
                AHandled = true;
                if (_ReadOnly || !_Enabled || !_SelectedControl || !_SelectedControl->parentWidget() ||
                    _SelectedControl == _PagePanel)
                    break;
                // Anything but 0, the index of the first caption, Yes, leaves the control in
                // place.
                if (ShowMessage(SDeleteControlQuestion,
                                {UIResources::Text(UIResources::TUIText::Yes), UIResources::Text(UIResources::TUIText::No)},
                                IDI_QUESTION, 0, QString()) != 0)
                    break;
                // Tested again because the selection may have changed while the question was open.
                if (_SelectedControl) {
                    // The page's window lets go of a focus inside the control.
                    QWidget* focus = _PagePanel ? _PagePanel->window()->focusWidget() : nullptr;
                    if (focus && IsMessageForWindow(focus, _SelectedControl)) focus->clearFocus();
                    DeleteControl(_SelectedControl);
                }
                // Selects the first registered control, or the page panel when no control is left.
                SetSelectedControl(!_ControlInfos.empty() ? _ControlInfos.front()->Control() : _PagePanel.data());
                if (_PagePanel) _PagePanel->setFocus();
                break;
            case Qt::Key_C:
            case Qt::Key_X:
            case Qt::Key_V:
                // Ctrl must be the sole modifier apart from the keypad flag, so Ctrl+Shift+C is
                // not a copy.
                if ((shift & ~Qt::KeypadModifier) != Qt::ControlModifier) break;
                // In a read-only designer copying still works, while cut and paste are consumed
                // without effect.
                AHandled = true;
                if (key == Qt::Key_C)
                    ClipboardCopy();
                else if (_ReadOnly)
                    break;
                else if (key == Qt::Key_X)
                    ClipboardCut();
                else
                    ClipboardPaste();
                break;
            default:
                break;
            }
        } else if (key == Qt::Key_Escape) {
            CancelSizeMove();
            AHandled = true;
        }
    }
    if (AHandled) return;
    if (key == Qt::Key_Escape && IsMessageForWindow(AReceiver, ViewPropertiesMask)) {
        if (_PagePanel) _PagePanel->setFocus();
        AHandled = true;
    } else if (key == Qt::Key_F12) {
        // The callback gets a copy of the key and sets it to 0 to report it as handled. Otherwise
        // F12 goes on to the receiver.
        int own = key;
        if (OnKeyDown) OnKeyDown(this, own, shift);
        AHandled = own == 0;
    }
}

void TPageDesignerControl::DesignerKeyDown(QObject*, int& AKey, Qt::KeyboardModifiers AShift) {
    // Acts on Alt+Enter, from the main keys or the keypad, and moves the focus into the property
    // grid. A field that is already focused there is kept; otherwise the name field gets the
    // focus.
    if ((AKey != Qt::Key_Return && AKey != Qt::Key_Enter) || !(AShift & Qt::AltModifier)) return;
    ViewPropertiesMask->setFocus();
    TAttributesMask_BaseView* focused = ViewPropertiesMask->GetFocusedView();
    if (!focused || !focused->IsFieldView()) ViewPropertiesMask->FocusField(QStringLiteral("name"));
    // Qt keeps no system character behind the key to remove.
    AKey = 0;
}

// ---------------------------------------------------------------------------------------------
// Unit functions

QWidget* GetCompoundViewControl(QWidget* AControl) {
    // Starts with the control itself, so a compound control returns itself. A plain widget between
    // a control and its compound ends the search with null, since only an unbroken chain of
    // designed controls is followed.
    for (QWidget* control = AControl; control; control = control->parentWidget()) {
        auto* designed = dynamic_cast<IPageDesignerControl*>(control);
        if (!designed) return nullptr;
        if (designed->IsCompoundView()) return control;
    }
    return nullptr;
}

TUIView* GetCompoundView(TUIView* AView) {
    if (!AView) return nullptr;
    // An implementation that is missing or not a widget gives null, which passes through both
    // calls below and comes out as a null view.
    QWidget* control = GetCompoundViewControl(dynamic_cast<QWidget*>(AView->Implementation()));
    auto* designed = dynamic_cast<IPageDesignerControl*>(control);
    return designed ? designed->View() : nullptr;
}

QWidget* GetControlFromHandle(QWidget* AWindow) {
    return AWindow;
}

bool IsMessageForWindow(const QObject* AMsgWindow, const QObject* AWindow) {
    // The window counts as inside itself. The walk uses object parents and does not stop at window
    // borders, so a dialog parented to the designer belongs to it too. Null on either side gives
    // false.
    for (const QObject* window = AMsgWindow; window; window = window->parent())
        if (window == AWindow) return true;
    return false;
}

void EnumChildren(QWidget* AWinControl, const std::function<bool(QWidget*)>& AFunc) {
    if (!AWinControl) return;
    // Loops over the live child list, so AFunc must not add, remove or delete children of the
    // widget being listed.
    for (QObject* object : AWinControl->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child) continue;
        // False from AFunc skips what is inside that child; its siblings are still visited.
        if (AFunc(child) && !child->children().isEmpty()) EnumChildren(child, AFunc);
    }
}

QRect ClientToScreen(const QRect& ARect, const QWidget* AControl) {
    // Only the corner is mapped, as the size does not change: for a control at (100, 50) on the
    // screen, a 30 by 20 rectangle at (10, 10) lands at (110, 60).
    return {AControl->mapToGlobal(ARect.topLeft()), ARect.size()};
}
