// The records view: a panel that shows record sets of data classes, lists of attribute rows or
// plain value rows in a grid, one table view per view; top-level views are tabs.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Utils.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace TRecordsViewRecordHelper;

// Reads the button state Qt last saw, not one taken from an event, so it can be asked from a
// signal handler that carries no event.
bool MouseButtonDown() {
    return (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != 0;
}

// Counts a state of the view up for the scope (its setter counts).
auto StateScope(TDataRecordsView* AView, void (TDataRecordsView::*ASet)(bool)) {
    (AView->*ASet)(true);
    // The setter is a counter, so scopes of the same state may nest and the state holds until the
    // outermost one ends. The caller has to keep the guard in a named local; a discarded one would
    // end the state at once.
    return TScopeGuard([AView, ASet] { (AView->*ASet)(false); });
}

// Brackets the scope in an update of the view.
auto UpdateScope(TDataRecordsView* AView) {
    AView->BeginUpdate();
    return TScopeGuard([AView] { AView->EndUpdate(); });
}

} // namespace

// The styles are made in the initializer list because changeEvent uses fStyles without a check,
// and setting the colour in the body can already bring a palette change. The four setting trees
// start as empty nodes, so AddLevel can index their sub-node lists without a null test.
TDataRecordsView::TDataRecordsView(QWidget* AParent)
    : TVisualPanel(AParent), fOptions(std::make_unique<TDataRecordsViewOptions>(this)),
      fStyles(std::make_unique<TDataRecordsViewStyles>()), fEvenColor(TStyleColors::Window) {
    SetParentColor(false);
    SetColor(TStyleColors::Window);
    fStyles->ContentStyle().Font = font();
    fViewGrouping = MakeRef<TRecordsViewGrouping>();
    fViewSorting = MakeRef<TRecordsViewSorting>();
    fViewSummary = MakeRef<TRecordsViewSummary>();
    fViewFilter = MakeRef<TRecordsViewFiltering>();
    // Raised while the level tree and the grid come up, so that the tab and focus handlers return
    // before they tell the owner anything.
    SetInitializing(true);
    fRootLevel = std::make_unique<TDataRecordsView_Level>(this);
    CreateGrid();
    SetInitializing(false);
}

// Order matters here. fDestroying goes up first, which keeps the tab handlers and the last step of
// Clear from reporting; the callbacks are dropped before Clear for the same reason. Record targets
// are disconnected after Clear, so they are still registered while the views go.
TDataRecordsView::~TDataRecordsView() {
    fDestroying = true;
    fDropTarget.reset();
    OnLevelSelect = nullptr;
    OnRecordSelect = nullptr;
    OnRecordFocus = nullptr;
    Clear();
    for (auto it = fRecordTargets.rbegin(); it != fRecordTargets.rend(); ++it)
        (*it)->Disconnect();
    fRecordTargets.clear();
    // Reset by hand while the grid still exists: the tab bar, the pages and the menu are Qt
    // children of the panel and are deleted later, by the QWidget base destructor.
    fRootLevel.reset();
}

// Builds the widgets once, all owned through their Qt parents. The tab bar and the page stack run
// in parallel: tab i belongs to page i, and the methods that add, remove or rename top-level views
// rely on that.
void TDataRecordsView::CreateGrid() {
    fGrid = new QWidget(this);
    fGrid->setObjectName(QStringLiteral("DataRecordsGrid"));
    auto* layout = new QVBoxLayout(fGrid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    fTabs = new QTabBar(fGrid);
    fTabs->setObjectName(QStringLiteral("DataRecordsGridTabs"));
    fTabs->setDrawBase(false);
    fTabs->hide();
    fViews = new QStackedWidget(fGrid);
    layout->addWidget(fTabs);
    layout->addWidget(fViews, 1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(fGrid);
    fGrid->setFont(font());
    // QTabBar also emits this by itself when the first tab is inserted or the current one is
    // removed, not just on a user's click; the handler therefore checks the initializing and
    // destroying states.
    connect(fTabs, &QTabBar::currentChanged, this, [this](int AIndex) { OnGridActiveTabChanged(AIndex); });
    fPopupMenu = new QMenu(this);
    fPopupMenu->setObjectName(QStringLiteral("DataRecordsPopupMenu"));
    connect(fPopupMenu, &QMenu::aboutToShow, this, [this] { InitializePopupMenu(); });
    // Applies the field's current value again now that the tab bar exists; the setter only stores
    // it before that.
    SetContentLikeTabsBackgroundStyle(fContentLikeTabsBackgroundStyle);
}

void TDataRecordsView::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
    fIndicatorImages.clear();
    if (!AIcons) return;
    // The position in this list is what a data view's state image index refers to: "new" is 0,
    // "locked" 3, "finalized" 6. Reordering or inserting a name shifts the images of the rows.
    // Without an image list the vector stays empty.
    for (const char* name : {"new", "modified", "locked-others", "locked", "locked-new", "locked-modified", "finalized"})
        fIndicatorImages.push_back(AIcons->GetIndexByName(QLatin1String(name)));
}

void TDataRecordsView::SetDesignMode(bool AValue) {
    TVisualPanel::SetDesignMode(AValue);
    fGrid->setEnabled(!AValue);
    fGrid->setFocusPolicy(AValue ? Qt::NoFocus : Qt::StrongFocus);
    // With the grid hidden, the panel's own surface is exposed and paintEvent can draw the
    // placeholder text on it.
    fGrid->setVisible(!AValue);
    update();
}

void TDataRecordsView::SetFocus() {
    // The grid is disabled and hidden in design mode and cannot take the focus, so the panel takes
    // it itself. Otherwise the focus goes to the shown table view, or to the bare grid while there
    // are no views.
    if (IsDesignMode()) {
        setFocus();
        return;
    }
    if (TcxGridTableViewEx* view = FocusedGridView())
        view->setFocus();
    else
        fGrid->setFocus();
}

void TDataRecordsView::SetContentLikeTabsBackgroundStyle(bool AValue) {
    fContentLikeTabsBackgroundStyle = AValue;
    if (!fTabs) return;
    // The colours are copied out of the styles at this moment, so the method has to be called
    // again for later style changes to reach the tabs. Turning the option off takes the grid's
    // palette back.
    QPalette palette = fTabs->palette();
    if (AValue) {
        palette.setColor(QPalette::Button, fStyles->TabsStyle().Color);
        palette.setColor(QPalette::ButtonText, fStyles->TabsStyle().TextColor);
        palette.setColor(QPalette::Window, fStyles->TabsBackgroundStyle().Color);
    } else
        palette = fGrid->palette();
    fTabs->setPalette(palette);
}

void TDataRecordsView::paintEvent(QPaintEvent* AEvent) {
    if (!IsDesignMode()) {
        TVisualPanel::paintEvent(AEvent);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), TStyleColors::ToQColor(TStyleColors::Window));
    painter.setPen(TStyleColors::ToQColor(TStyleColors::WindowText));
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Records View"));
}

void TDataRecordsView::changeEvent(QEvent* AEvent) {
    TVisualPanel::changeEvent(AEvent);
    if (AEvent->type() == QEvent::FontChange) {
        fStyles->ContentStyle().Font = font();
        for (const auto& style : fStyles->ContentStyles())
            style->Font = font();
    } else if (AEvent->type() == QEvent::PaletteChange) {
        // The panel's colour may be a system colour code that resolves to another RGB value under
        // the new palette. Both are stored: the resolved one for painting, the code so that it can
        // be resolved again.
        const TColor color = Color();
        const QColor resolved = TStyleColors::ToQColor(color);
        for (TcxStyleEx* style : {&fStyles->BackgroundStyle(), &fStyles->ContentStyle()}) {
            style->Color = resolved;
            style->OriginalColor = color;
        }
        for (const auto& style : fStyles->ContentStyles()) {
            style->Color = resolved;
            style->OriginalColor = color;
        }
    }
}

void TDataRecordsView::Message(TMessageKind AKind, const QString& AText, int32_t ACallStackSize) {
    if (!fUIView) return;
    switch (AKind) {
    case mkInfo:
        fUIView->Info(AText, ACallStackSize);
        break;
    case mkWarning:
        fUIView->Warning(AText, ACallStackSize);
        break;
    case mkError:
        fUIView->Error(AText, ACallStackSize);
        break;
    }
}

// ----- the grid's pages and tabs -----

void TDataRecordsView::AddTopLevelView(TDataRecordsView_Level* ALevel) {
    // Inserting the first tab makes QTabBar emit currentChanged. With the initializing state up,
    // the handler still switches the page and notes the shown view, but raises no events.
    const auto initializing = StateScope(this, &TDataRecordsView::SetInitializing);
    // Clamped because QStackedWidget and QTabBar must end up with the same index: a level with
    // index 3 joining a grid of one page goes to 1 in both. The page goes in before the tab, so
    // the handler finds it when the tab's signal arrives.
    const int index = std::min(ALevel->LevelIndex(), fViews->count());
    fViews->insertWidget(index, ALevel->GridView()->Page());
    fTabs->insertTab(index, ALevel->Caption());
}

void TDataRecordsView::RemoveTopLevelView(TDataRecordsView_Level* ALevel) {
    const auto initializing = StateScope(this, &TDataRecordsView::SetInitializing);
    const int index = fViews->indexOf(ALevel->GridView()->Page());
    // A view that never joined the grid, or has left it already, has no page here and nothing to
    // undo.
    if (index < 0) return;
    // fShownView is a plain pointer and would dangle once the level frees its table view.
    if (fShownView == ALevel->GridView()) fShownView = nullptr;
    // The page leaves before the tab: removing the tab can emit currentChanged with an index that
    // already counts without it. removeWidget does not delete the page, so the table view stays
    // the level's to free.
    fViews->removeWidget(ALevel->GridView()->Page());
    fTabs->removeTab(index);
}

void TDataRecordsView::SetTopLevelCaption(TDataRecordsView_Level* ALevel) {
    const int index = fViews->indexOf(ALevel->GridView()->Page());
    if (index >= 0) fTabs->setTabText(index, ALevel->Caption());
}

void TDataRecordsView::ShowTopLevelTabs(bool AValue) {
    fTabs->setVisible(AValue);
}

void TDataRecordsView::SetActiveTopLevel(int32_t AIndex) {
    if (AIndex < 0 || AIndex >= fViews->count()) return;
    // QTabBar emits currentChanged only when the index really changes. For the tab that is current
    // already the handler is called directly, so that the page, the shown view and the root
    // level's active index still come into line.
    if (fTabs->currentIndex() != AIndex)
        fTabs->setCurrentIndex(AIndex);
    else
        OnGridActiveTabChanged(AIndex);
}

TcxGridTableViewEx* TDataRecordsView::FocusedGridView() const {
    QWidget* page = fViews->currentWidget();
    if (!page) return nullptr;
    // A detail view of the shown page that took the focus last, while it still shows rows.
    if (fFocusedDetailView && fFocusedDetailView->DataView() && page->isAncestorOf(fFocusedDetailView))
        return fFocusedDetailView;
    // Only direct children of the page are searched, as the detail table views sit deeper inside
    // it and must not be taken for the top-level one.
    return page->findChild<TcxGridTableViewEx*>(QString(), Qt::FindDirectChildrenOnly);
}

void TDataRecordsView::OnGridActiveTabChanged(int AIndex) {
    // Done even while initializing or cleaning, so the page never lags behind the tab. An index of
    // -1, sent when the last tab goes, leaves the stack alone.
    if (AIndex >= 0 && AIndex < fViews->count()) fViews->setCurrentIndex(AIndex);
    TcxGridTableViewEx* previous = fShownView;
    fShownView = FocusedGridView();
    if (fDestroying || GetInitializing()) return;
    // The quiet setter just stores the index. The tab has already changed, so there is nothing to
    // activate.
    if (AIndex >= 0 && !GetCleaning()) fRootLevel->SetActiveLevelIndexQuietly(AIndex);
    OnGridFocusedViewChanged(previous, fShownView);
}

void TDataRecordsView::OnGridFocusedViewChanged(TcxGridTableViewEx* APrevious, TcxGridTableViewEx* AView) {
    if (fDestroying || GetInitializing()) return;
    if (!AView || AView == APrevious || GetCleaning() || !AView->DataView()) return;
    // The level select is delayed so that stepping quickly through tabs does not report each one.
    // The action asks for the focused view when it runs rather than capturing AView, which may be
    // gone or no longer shown by then.
    ViewChangeDelayTimer.Run(
        this,
        [this] {
            TDataRecordsView_DataView* view = GetFocusedDataView();
            if (view && OnLevelSelect)
                OnLevelSelect(this, view->Level(), view, view->Records(), view->FocusedRecord());
        },
        MouseButtonDown());
    // The focused record is told at once, ahead of the delayed level select, and only when the
    // view has a focused row.
    if (AView->DataView()->GetFocusedRecordIndex() >= 0) DoFocusRecord(AView->DataView());
}

// ----- data -----

void TDataRecordsView::SetSource(const TVariant& AValue) {
    // Read before Clear, so that the tab the user was on is active again after the views have been
    // rebuilt.
    const int32_t active = fRootLevel->ActiveLevelIndex();
    // Without fields the columns come from the records themselves, so the views are built anew.
    // With fields the views and their columns stay, and are just given other records below.
    if (VarIsNullOrEmpty(fFields)) Clear();
    fSource = AValue;
    TDataRecordsView_Levels& levels = fRootLevel->SubLevels();
    if (IsArrayOfRecords(AValue)) {
        for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i) {
            // Script arrays may start at any bound, while levels count from 0: with bounds 1 to 3
            // and two existing levels, elements 1 and 2 go into levels 0 and 1 and element 3 adds
            // a level.
            const int32_t index = i - AValue.ArrayLowBound();
            const TVariant element = AValue.GetElement(i);
            if (index < levels.Count())
                levels.Get(index)->InitView(element);
            else
                levels.Add(element);
        }
    } else if (!VarIsNullOrEmpty(AValue)) {
        if (levels.Count() == 0)
            levels.Add(AValue);
        else
            levels.Get(0)->InitView(AValue);
    }
    fRootLevel->SetActiveLevelIndex(active);
}

void TDataRecordsView::SetFields(const TVariant& AValue) {
    // Existing views have been built on their structures, so the columns cannot be exchanged
    // beneath them.
    if (fRootLevel->SubLevels().Count() > 0)
        throw Exception(QStringLiteral("RecordsView.Fields cannot be set after RecordsView.Source. If you need to "
                                       "change RecordsView.Fields property, set RecordsView.Source to undefined "
                                       "first."));
    fFields = AValue;
    // Dropped first, so blank fields leave the root level without a structure.
    fRootLevel->SetStructure(nullptr);
    if (!VarIsNullOrEmpty(AValue)) {
        // The temporary reference lives until the end of the statement, by which time the root
        // level holds its own.
        fRootLevel->SetStructure(
            MakeRef<TRecordsViewStructure>(this, nullptr, nullptr, nullptr, nullptr, nullptr, -1).get());
        if (!AValue.IsArray()) {
            TVariant wrapped = TVariant::CreateArray(varVariant, 0, 0);
            wrapped.PutElement(0, AValue);
            fFields = wrapped;
        }
        const int32_t count = fFields.ArrayCount();
        const int32_t low = fFields.ArrayLowBound();
        // The first element decides. [a, b] is one field list for one view, and so is [a, [b]],
        // whose inner array describes a detail; [[a, b], [c]] gives two views. An empty array
        // still makes one view, from an empty list.
        if (count == 0 || !fFields.GetElement(low).IsArray())
            AddLevel(0, fFields);
        else
            for (int32_t i = 0; i < count; ++i)
                AddLevel(i, fFields.GetElement(low + i));
    }
    if (fRootLevel->SubLevels().Count() > 0) fRootLevel->SubLevels().Get(0)->Activate();
    fRootLevel->CalcTabApperance();
}

void TDataRecordsView::AddLevel(int32_t AIndex, const TVariant& AFieldList) {
    // SetFields has to give the root level its structure before it calls this. It also calls with
    // ascending indexes, so that sub-structure i, level i and setting node i belong together.
    TRecordsViewStructure* root = fRootLevel->Structure();
    const size_t at = size_t(AIndex);
    // The setting trees may have fewer nodes than there are views; a view without its node gets
    // null for that setting.
    TRef<TRecordsViewStructure> structure = TRecordsViewStructure::FromFieldList(
        this, root, at < fViewSorting->SubSortings.size() ? fViewSorting->SubSortings[at].get() : nullptr,
        at < fViewGrouping->SubGroupings.size() ? fViewGrouping->SubGroupings[at].get() : nullptr,
        at < fViewSummary->SubSummaries.size() ? fViewSummary->SubSummaries[at].get() : nullptr,
        at < fViewFilter->SubFilters.size() ? fViewFilter->SubFilters[at].get() : nullptr, AFieldList, -1);
    root->SubLevels.push_back(structure);
    fRootLevel->SubLevels().Add(structure.get());
}

void TDataRecordsView::SetCaptions(const TVariant& AValue) {
    if (fRootLevel->SubLevels().Count() == 0)
        throw Exception(QStringLiteral("RecordsView.Captions cannot be set before setting RecordsView.Fields."));
    fCaptions = AValue;
    if (AValue.IsArray()) {
        // A caption given on purpose should be seen even when there is a single view, whose tab
        // would otherwise be hidden.
        fShowLevelTabsAlways = true;
        ApplyCaptions(fRootLevel.get(), AValue);
    } else if (!VarIsNullOrEmpty(AValue)) {
        fShowLevelTabsAlways = true;
        fRootLevel->SubLevels().Get(0)->SetCaption(V2Str(AValue));
        fRootLevel->CalcTabApperance();
    }
}

void TDataRecordsView::ApplyCaptions(TDataRecordsView_Level* ALevel, const TVariant& ACaptions) {
    // Texts and arrays are counted apart: i is the next level to name, j the next level whose
    // details are named. For ["Orders", ["Lines"], "Customers"], "Orders" names level 0, ["Lines"]
    // goes to the details of level 0 and "Customers" names level 1.
    int32_t i = 0;
    int32_t j = 0;
    TDataRecordsView_Levels& levels = ALevel->SubLevels();
    for (int32_t k = ACaptions.ArrayLowBound(); k <= ACaptions.ArrayHighBound(); ++k) {
        const TVariant element = ACaptions.GetElement(k);
        if (element.IsString()) {
            if (i >= levels.Count())
                throw Exception(QStringLiteral("Caption \"%1\" in RecordsView.Captions property does not have "
                                               "acoresponding records view. Property RecordsView.Captions must "
                                               "match RecordsView.Fields.")
                                    .arg(element.AsString()));
            levels.Get(i++)->SetCaption(element.AsString());
            continue;
        }
        if (!element.IsArray())
            throw Exception(QStringLiteral("RecordsView.Captions property value is invalid. Property "
                                           "RecordsView.Captions must match RecordsView.Fields."));
        if (j >= levels.Count())
            throw Exception(QStringLiteral("RecordsView.Captions cannot be set sub-caption because coresponding "
                                           "records view is missing. Property RecordsView.Captions must match "
                                           "RecordsView.Fields."));
        ApplyCaptions(levels.Get(j++), element);
    }
    // Runs after the names are set, because whether the tabs show depends on the captions. Each
    // recursion does it for its own level.
    ALevel->CalcTabApperance();
}

// The inner block ends the three states before the selection is reported. If cleaning were still
// up, DoSelectedRecord would pass a blank record whatever the grid showed.
void TDataRecordsView::Clear() {
    {
        const auto update = UpdateScope(this);
        const auto cleaning = StateScope(this, &TDataRecordsView::SetCleaning);
        const auto initializing = StateScope(this, &TDataRecordsView::SetInitializing);
        // The structures the fields made stay: views added later take their columns' visibility.
        fRootLevel->SubLevels().Clear();
        fContextMenuCommands.clear();
        // The table view it points to has gone with its level.
        fShownView = nullptr;
        fRootLevel->CalcTabApperance();
    }
    if (!fDestroying) DoSelectedRecord(GetFocusedDataView());
}

// ----- focus, selection, navigation -----

TDataRecordsView_DataView* TDataRecordsView::GetFocusedDataView() const {
    TcxGridTableViewEx* view = FocusedGridView();
    return view ? view->DataView() : nullptr;
}

TDataRecordsView_Level* TDataRecordsView::GetFocusedLevel() const {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    return view ? view->Level() : nullptr;
}

TVariant TDataRecordsView::GetFocusedRecord() const {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    return view ? view->FocusedRecord() : TVariant();
}

TVariant TDataRecordsView::FocusedRecords() const {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    return view ? view->Records() : TVariant();
}

TVariant TDataRecordsView::GetSelectedRecords() const {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    // An empty array (bounds 0 to -1) rather than a blank, so callers can loop over the result
    // without a special case.
    return view ? view->SelectedRecords() : TVariant::CreateArray(varVariant, 0, -1);
}

// Looks for the record in the top-level views first and, when none has it, puts its master in
// front and tries again: [line], then [order, line], then [customer, order, line]. A data view
// given a longer path expands its master rows to reach the last record. The path must not be
// empty.
bool TDataRecordsView::TryFocus(std::vector<TVariant> APath, bool ASelect) {
    for (;;) {
        bool found = false;
        for (int32_t i = 0; i < fRootLevel->SubLevels().Count(); ++i)
            if (TDataRecordsView_DataView* view = fRootLevel->SubLevels().Get(i)->DataView())
                found = (ASelect ? view->TrySelectedRecord(APath) : view->TryFocusRecord(APath)) || found;
        if (found) return true;
        TDataRecord* record = AsDataRecord(APath.front());
        TDataRecord* master = record ? record->GetMasterRecord() : nullptr;
        // The search ends at a record without a master, or at a row that is no data record.
        if (!master) return false;
        APath.insert(APath.begin(), From(master));
    }
}

void TDataRecordsView::SetFocusedRecord(const TVariant& ARecord) {
    TryFocus({ARecord}, false);
}

void TDataRecordsView::SetSelectedRecords(const TVariant& ARecords) {
    // Each record found below adds to the selection, so the old one has to go first. Records that
    // no view can reach are passed over.
    ClearSelection();
    for (int32_t i = 0; i < TRecordsViewRecordsHelper::Count(ARecords); ++i)
        TryFocus({TRecordsViewRecordsHelper::Get(ARecords, i)}, true);
}

void TDataRecordsView::GotoFirst() {
    if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->GotoRow(TDataRecordsView_DataView::TGotoRow::First);
}

void TDataRecordsView::GotoLast() {
    if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->GotoRow(TDataRecordsView_DataView::TGotoRow::Last);
}

void TDataRecordsView::GotoNext() {
    if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->GotoRow(TDataRecordsView_DataView::TGotoRow::Next);
}

void TDataRecordsView::GotoPrev() {
    if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->GotoRow(TDataRecordsView_DataView::TGotoRow::Prev);
}

void TDataRecordsView::ClearSelection() {
    const auto update = UpdateScope(this);
    for (int32_t i = 0; i < fRootLevel->SubLevels().Count(); ++i)
        if (TDataRecordsView_DataView* view = fRootLevel->SubLevels().Get(i)->DataView()) view->ClearSelection();
}

void TDataRecordsView::Expand() {
    const auto update = UpdateScope(this);
    for (int32_t i = 0; i < fRootLevel->SubLevels().Count(); ++i)
        if (TDataRecordsView_DataView* view = fRootLevel->SubLevels().Get(i)->DataView()) view->Expand(false);
}

void TDataRecordsView::RefreshFocusedData() {
    TDataRecordsView_DataView* view = GetFocusedDataView();
    if (!view) return;
    // Only a record set can be fetched again; for plain rows this step is skipped and the reload
    // just reads them anew. ReloadFocusedData does that second half alone.
    if (TRecords* records = TRecordsViewRecordsHelper::AsRecords(view->Records())) records->Refresh(false);
    view->ReloadData();
}

void TDataRecordsView::ReloadFocusedData() {
    if (TDataRecordsView_DataView* view = GetFocusedDataView()) view->ReloadData();
}

void TDataRecordsView::BeginUpdate() {
    // Updates nest: only the outermost pair switches painting off and on, which spares a repaint
    // for each step in between.
    if (fUpdateLock++ == 0) fGrid->setUpdatesEnabled(false);
}

void TDataRecordsView::EndUpdate() {
    // An EndUpdate without its BeginUpdate is ignored. A negative count would keep the next
    // BeginUpdate from switching painting off.
    if (fUpdateLock == 0) return;
    if (--fUpdateLock == 0) fGrid->setUpdatesEnabled(true);
}

// ----- events -----

void TDataRecordsView::DoFocusRecord(TDataRecordsView_DataView* ADataView) {
    // While the views are being cleared, the targets and the handler get a blank record, so none
    // of them is handed a record that is about to go.
    const TVariant record = !GetCleaning() && ADataView ? ADataView->FocusedRecord() : TVariant();
    if (OnRecordFocus) OnRecordFocus(this, ADataView, record);
    // A copy is walked because a target may register or unregister targets from within SetRecord,
    // which would invalidate iterators into the member.
    for (IRecordTarget* target : std::vector<IRecordTarget*>(fRecordTargets))
        target->SetRecord(record);
}

void TDataRecordsView::DoUnFocusRecord(TDataRecordsView_DataView* ADataView) {
    if (OnRecordFocus) OnRecordFocus(this, ADataView, TVariant());
    for (IRecordTarget* target : std::vector<IRecordTarget*>(fRecordTargets))
        target->SetRecord(TVariant());
}

void TDataRecordsView::DoSelectedRecord(TDataRecordsView_DataView* ADataView) {
    if (!OnRecordSelect) return;
    OnRecordSelect(this, ADataView, !GetCleaning() && ADataView ? ADataView->FocusedRecord() : TVariant());
}

void TDataRecordsView::DoUnSelectedRecord(TDataRecordsView_DataView* ADataView) {
    if (OnRecordSelect) OnRecordSelect(this, ADataView, TVariant());
}

void TDataRecordsView::DoSelectedRecordSafe(TDataRecordsView_DataView*) {
    // The data view may be gone by the time the loop runs this: the focused one then is asked.
    QPointer<TDataRecordsView> self(this);
    // Queued, so it runs once the current event has been handled. The guarded pointer covers a
    // panel destroyed in the meantime.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->DoSelectedRecord(self->GetFocusedDataView());
        },
        Qt::QueuedConnection);
}

void TDataRecordsView::DoClearRecords(TDataRecordsView_DataView* ADataView, const TVariant& ARecords) {
    if (!GetCleaning() && OnRecordsClear) OnRecordsClear(this, ADataView, ARecords);
}

void TDataRecordsView::DoRecordActivate(TDataRecordsView_DataView* ADataView) {
    if (UpdateLocked()) return;
    // Opening a record supersedes a level select that is still waiting; it would otherwise arrive
    // after the activation.
    ViewChangeDelayTimer.Clear(this);
    if (!ADataView || !OnRecordActivate) return;
    const TVariant record = ADataView->FocusedRecord();
    // Without a focused record there is nothing to activate, and the handler is not called.
    if (!IsEmpty(record)) OnRecordActivate(this, ADataView, record);
}

void TDataRecordsView::DoRecordsInsert(TDataRecordsView_DataView* ADataView, const TVariant& ARecord) {
    if (OnRecordInsert) OnRecordInsert(this, ADataView, ARecord);
}

bool TDataRecordsView::DoRecordsDelete(TDataRecordsView_DataView* ADataView, const TVariant& ARecords,
                                       const TRef<IAsyncHandler<bool>>& AHandler) {
    // False tells the data view that nobody took the request and it has to delete by itself. True
    // means only that the request was handed over; the decision comes through AHandler, possibly
    // later.
    if (!OnRecordsDelete) return false;
    OnRecordsDelete(this, ADataView, ARecords, AHandler);
    return true;
}

void TDataRecordsView::DoRecordsDeleted(TDataRecordsView_DataView* ADataView, const TVariant& ARecords) {
    if (OnRecordsDeleted) OnRecordsDeleted(this, ADataView, ARecords);
}

// ----- the rows' cell edits that wait for their save -----

namespace {

// The data views whose rows a user edits: the top-level ones and the focused one (a detail view).
std::vector<TDataRecordsView_DataView*> EditingViews(const TDataRecordsView& APanel) {
    std::vector<TDataRecordsView_DataView*> views;
    if (TDataRecordsView_Level* root = APanel.RootLevel())
        for (int32_t i = 0; i < root->SubLevels().Count(); ++i)
            if (TDataRecordsView_DataView* view = root->SubLevels().Get(i)->DataView()) views.push_back(view);
    // The focused view is usually one of the top-level ones and is then in the list already;
    // adding it again would save or cancel its row twice.
    if (TDataRecordsView_DataView* focused = APanel.GetFocusedDataView();
        focused && std::find(views.begin(), views.end(), focused) == views.end())
        views.push_back(focused);
    return views;
}

TRecord* PendingRecord(const TDataRecordsView_DataView* AView) {
    TRecord* record = TRecordsViewRecordHelper::AsRecord(AView->EditedRecord());
    // A record deleted since its edit, or whose values are unchanged, has nothing left to save or
    // undo and counts as none.
    return record && !record->IsDeleted() && record->IsChanged() ? record : nullptr;
}

} // namespace

bool TDataRecordsView::HasUnsavedRowEdits() const {
    const std::vector<TDataRecordsView_DataView*> views = EditingViews(*this);
    return std::any_of(views.begin(), views.end(), [](const auto* AView) { return PendingRecord(AView) != nullptr; });
}

bool TDataRecordsView::SaveRowEdits() {
    // Stops at the first refusal: rows saved before it stay saved, and the views after it are not
    // tried.
    for (TDataRecordsView_DataView* view : EditingViews(*this))
        if (!view->PostEditedRecord()) return false;
    return true;
}

void TDataRecordsView::DiscardRowEdits() {
    for (TDataRecordsView_DataView* view : EditingViews(*this))
        if (TRecord* record = PendingRecord(view)) {
            // Cancel raises record events that the data view listens to, and the view may let go
            // of its edited record there. This reference keeps the record alive until Cancel
            // returns.
            const TRef<TRecord> keep(record);
            keep->Cancel();
        }
}

void TDataRecordsView::DoRecordSaveError(TDataRecordsView_DataView* ADataView, const TVariant& ARecord,
                                         const QString& AError) {
    if (OnRecordSaveError) OnRecordSaveError(this, ADataView, ARecord, AError);
}

void TDataRecordsView::DoRecordsChange(TDataRecordsView_DataView* ADataView, const TVariant& ARecord,
                                       const QString& AFieldName, const TVariant& AValue) {
    if (OnRecordsChange) OnRecordsChange(this, ADataView, ARecord, AFieldName, AValue);
}

void TDataRecordsView::DoRecordUserAccessChanged(TDataRecordsView_DataView* ADataView, const TVariant& ARecord,
                                                 int32_t APrevStatus, int32_t ANewStatus) {
    if (OnRecordUserAccessChanged) OnRecordUserAccessChanged(this, ADataView, ARecord, APrevStatus, ANewStatus);
}

void TDataRecordsView::RegisterTarget(IRecordTarget* ATarget) {
    // Targets are kept as plain pointers and not owned, so one must unregister before it is
    // destroyed. A target registered twice is told twice, and each unregistering takes out one
    // entry.
    if (ATarget) fRecordTargets.push_back(ATarget);
}

void TDataRecordsView::UnregisterTarget(IRecordTarget* ATarget) {
    const auto found = std::find(fRecordTargets.begin(), fRecordTargets.end(), ATarget);
    if (found != fRecordTargets.end()) fRecordTargets.erase(found);
}
