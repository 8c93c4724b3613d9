// Detail rows of a records view: an expanded master row shows, in a spanned row beneath it, the
// tabs of the level's detail levels and one table view per detail level made for that row. Their
// records come from the master record itself (its detail relation, or the nested array after a
// value row's own columns) unless the panel's owner takes the request and answers later.
// Collapsing frees the row's detail views; expanding again asks anew.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.Utils.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include <QApplication>
#include <QHeaderView>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

namespace Row = TRecordsViewRecordHelper;

// The detail area of one expanded row: tabs over a page per detail level. Its owner is told
// before the area's table views go, whoever frees it.
class TDataRecordsView_DetailSite : public QWidget {
public:
    explicit TDataRecordsView_DetailSite(QWidget* AParent) : QWidget(AParent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 2, 0, 2);
        layout->setSpacing(0);
        Tabs = new QTabBar(this);
        Tabs->setExpanding(false);
        Pages = new QStackedWidget(this);
        layout->addWidget(Tabs);
        layout->addWidget(Pages, 1);
        connect(Tabs, &QTabBar::currentChanged, Pages, &QStackedWidget::setCurrentIndex);
    }
    ~TDataRecordsView_DetailSite() override {
        if (OnDestroying) OnDestroying();
    }
    TDataRecordsView_DetailSite(const TDataRecordsView_DetailSite&) = delete;
    TDataRecordsView_DetailSite& operator=(const TDataRecordsView_DetailSite&) = delete;
    QSize sizeHint() const override { return {QWidget::sizeHint().width(), (Tabs->isVisible() ? Tabs->sizeHint().height() : 0) + 160}; }

    QTabBar* Tabs;
    QStackedWidget* Pages;
    std::function<void()> OnDestroying;
};

// While set, rows of the view and the panel expand by code.
class TManualExpanding {
public:
    TManualExpanding(TDataRecordsView* APanel, int32_t& ACounter) : fPanel(APanel), fCounter(ACounter) {
        fPanel->SetManualExpanding(true);
        ++fCounter;
    }
    ~TManualExpanding() {
        --fCounter;
        fPanel->SetManualExpanding(false);
    }
    TManualExpanding(const TManualExpanding&) = delete;
    TManualExpanding& operator=(const TManualExpanding&) = delete;

private:
    TDataRecordsView* fPanel;
    int32_t& fCounter;
};

QString IdText(const TVariant& ARecord) {
    return V2Str(Row::Id(ARecord));
}

TDataRecordsView_DetailSite* SiteOf(const QPointer<QWidget>& ASite) {
    return static_cast<TDataRecordsView_DetailSite*>(ASite.data());
}

} // namespace

bool TDataRecordsView_DataView::HasDetails() const {
    TRecordsViewStructure* structure = GetViewStructure();
    return structure && !structure->SubLevels.empty() && fLevel && fLevel->SubLevels().Count() > 0 &&
           fPanel->Options().ShowDetails();
}

TDataRecordsView_DataView::TDetailRow* TDataRecordsView_DataView::DetailRowOf(int32_t ARecordIndex) const {
    for (const auto& row : fDetailViews)
        if (row.second->RecordIndex == ARecordIndex) return row.second.get();
    return nullptr;
}

std::vector<TDataRecordsView_DataView*> TDataRecordsView_DataView::DetailViews(int32_t ARecordIndex) const {
    std::vector<TDataRecordsView_DataView*> views;
    if (TDetailRow* row = DetailRowOf(ARecordIndex))
        for (const auto& view : row->Views)
            views.push_back(view.get());
    return views;
}

bool TDataRecordsView_DataView::IsRowExpanded(int32_t ARecordIndex) const {
    if (!fGridView) return false;
    const QModelIndex row = const_cast<TRecordsViewModel*>(fModel.get())->IndexOfRecord(ARecordIndex);
    return row.isValid() && fGridView->isExpanded(row);
}

void TDataRecordsView_DataView::FreeDetailRow(const QString& AId) {
    const auto found = fDetailViews.find(AId);
    if (found == fDetailViews.end()) return;
    std::unique_ptr<TDetailRow> row = std::move(found->second);
    fDetailViews.erase(found);
    if (fPanel->FocusedGridView() && row->Site && row->Site->isAncestorOf(fPanel->FocusedGridView()))
        fPanel->SetFocusedGridView(nullptr);
    // The views go before the area that holds their table views.
    row->Views.clear();
    if (row->Site && fGridView && fModel) {
        // The table view forgets the area first: it would lay out a deleted widget at the next
        // expansion of the row otherwise.
        const QModelIndex master = fModel->IndexOfRecord(row->RecordIndex);
        const QModelIndex area = master.isValid() ? fModel->index(0, 0, master) : QModelIndex();
        if (area.isValid() && fGridView->indexWidget(area) == row->Site) fGridView->setIndexWidget(area, nullptr);
    }
    if (row->Site) {
        SiteOf(row->Site)->OnDestroying = nullptr;
        row->Site->hide();
        row->Site->deleteLater();
    }
}

void TDataRecordsView_DataView::DropDetails() {
    while (!fDetailViews.empty()) {
        const QString id = fDetailViews.begin()->first;
        const int32_t record = fDetailViews.begin()->second->RecordIndex;
        FreeDetailRow(id);
        if (fGridView && fModel) {
            const QModelIndex row = fModel->IndexOfRecord(record);
            if (row.isValid() && fGridView->isExpanded(row)) fGridView->setExpanded(row, false);
        }
    }
    fLastExpandedRecord = -1;
}

bool TDataRecordsView_DataView::OnGridViewDetailExpanding(int32_t ARecordIndex) {
    if (!fGridView || ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return false;
    const bool byCode = fManualExpanding > 0 || fPanel->ManualExpanding();
    if (!byCode && (fGridView->IsUpdateLocked() || fPanel->UpdateLocked())) return false;
    if (fPanel->Options().SingleExpand() && fLastExpandedRecord >= 0 && ARecordIndex != fLastExpandedRecord)
        ExpandRow(fLastExpandedRecord, false);
    const TVariant element = Record(ARecordIndex);
    const QString id = IdText(element);
    FreeDetailRow(id);
    auto detail = std::make_unique<TDetailRow>();
    detail->RecordIndex = ARecordIndex;
    auto* site = new TDataRecordsView_DetailSite(nullptr);
    detail->Site = site;
    TDetailRow* held = detail.get();
    site->OnDestroying = [this, held] {
        // Freed with the view around it: its detail views go first.
        held->Views.clear();
        for (auto it = fDetailViews.begin(); it != fDetailViews.end(); ++it)
            if (it->second.get() == held) {
                const std::unique_ptr<TDetailRow> gone = std::move(it->second);
                fDetailViews.erase(it);
                break;
            }
    };
    fDetailViews[id] = std::move(detail);
    BeginUpdate();
    const int32_t masterColumns = GetViewStructure() ? int32_t(GetViewStructure()->Columns.size()) : 0;
    for (int32_t i = 0; i < fLevel->SubLevels().Count(); ++i) {
        TDataRecordsView_Level* sub = fLevel->SubLevels().Get(i);
        // The tree grows one step each time a deeper row first expands.
        sub->CreateSubLevelGridViews();
        TcxGridTableViewEx* grid = sub->CloneGridView(site->Pages);
        site->Pages->addWidget(grid->Page());
        site->Tabs->addTab(sub->Caption());
        auto view = std::make_unique<TDataRecordsView_DataView>(fPanel, sub);
        TDataRecordsView_DataView* bound = view.get();
        held->Views.push_back(std::move(view));
        const int32_t detailIndex = sub->Structure() ? sub->Structure()->DetailIndex : -1;
        bool handled = false;
        if (fPanel->OnGetDetailRecords) {
            const std::weak_ptr<bool> alive = bound->Alive();
            const std::weak_ptr<bool> masterAlive = fAlive;
            const auto process = [alive, bound, grid, this](const TVariant& ARecords) {
                if (alive.expired() || !bound->Visible()) return;
                bound->InitDataView(this, grid, ARecords);
                bound->LoadData();
            };
            const auto wait = std::make_shared<std::optional<TWaitCursor>>();
            const auto initialize = [masterAlive, this, wait] {
                if (masterAlive.expired()) return;
                wait->emplace();
                BeginUpdate();
            };
            const auto finalize = [masterAlive, this, wait] {
                wait->reset();
                if (!masterAlive.expired()) EndUpdate();
            };
            fPanel->OnGetDetailRecords(fPanel, element, detailIndex,
                                       TAsyncHandler<TVariant>::New(process, initialize, finalize), handled);
            if (!fDetailViews.count(id) || fDetailViews[id].get() != held) break;
        }
        if (!handled) bound->InitDataView(this, grid, Row::Details(element, masterColumns, detailIndex));
    }
    // The tabs show when the level would show its sub-levels' tabs.
    site->Tabs->setVisible(fLevel->TabsVisible());
    EndUpdate();
    // Data views are visible from creation on: a row with detail levels may always expand.
    return fLevel->SubLevels().Count() > 0;
}

void TDataRecordsView_DataView::OnGridViewDetailExpanded(int32_t ARecordIndex) {
    fLastExpandedRecord = ARecordIndex;
    TDetailRow* row = DetailRowOf(ARecordIndex);
    if (!row) return;
    for (size_t i = 0; i < row->Views.size(); ++i) {
        TDataRecordsView_DataView* view = row->Views[i].get();
        if (!view->Visible()) continue;
        const TVariant& records = view->Records();
        const bool blank = VarIsNullOrEmpty(records) || (records.IsString() && records.AsString().isEmpty());
        if (!blank && !view->DataLoaded()) {
            const TWaitCursor wait;
            view->LoadData();
        }
        if (int32_t(i) == fLevel->ActiveLevelIndex() && row->Site) SiteOf(row->Site)->Tabs->setCurrentIndex(int(i));
    }
}

void TDataRecordsView_DataView::OnGridViewDetailCollapsed(int32_t ARecordIndex) {
    TSmartGridViewUpdateLock lock(fGridView);
    for (const auto& row : fDetailViews)
        if (row.second->RecordIndex == ARecordIndex) {
            FreeDetailRow(row.first);
            break;
        }
}

bool TDataRecordsView_DataView::ExpandRow(int32_t ARecordIndex, bool AExpand) {
    if (!fGridView || !HasDetails()) return false;
    const QModelIndex row = fModel->IndexOfRecord(ARecordIndex);
    if (!row.isValid()) return false;
    if (!AExpand) {
        if (!fGridView->isExpanded(row)) return false;
        OnGridViewDetailCollapsed(ARecordIndex);
        fGridView->setExpanded(row, false);
        if (fLastExpandedRecord == ARecordIndex) fLastExpandedRecord = -1;
        return false;
    }
    if (fGridView->isExpanded(row) && DetailRowOf(ARecordIndex)) return true;
    if (!OnGridViewDetailExpanding(ARecordIndex)) {
        OnGridViewDetailCollapsed(ARecordIndex);
        return false;
    }
    TDetailRow* detail = DetailRowOf(ARecordIndex);
    if (!detail || !detail->Site) return false;
    fGridView->setExpanded(row, true);
    fGridView->setFirstColumnSpanned(0, row, true);
    fGridView->setIndexWidget(fModel->index(0, 0, row), detail->Site);
    OnGridViewDetailExpanded(ARecordIndex);
    return true;
}

void TDataRecordsView_DataView::Expand(bool ARecursive) {
    if (!fGridView || !HasDetails()) return;
    const TManualExpanding manual(fPanel, fManualExpanding);
    for (const int32_t record : fModel->VisibleRecords()) {
        if (!ExpandRow(record, true) || !ARecursive) continue;
        for (TDataRecordsView_DataView* detail : DetailViews(record))
            detail->Expand(true);
    }
}

void TDataRecordsView_DataView::ExpandCurrent(bool AExpand) {
    const int32_t record = GetFocusedRecordIndex();
    if (record < 0) return;
    const TManualExpanding manual(fPanel, fManualExpanding);
    ExpandRow(record, AExpand);
}

void TDataRecordsView_DataView::ShowDetailTab(int32_t ARecordIndex, int32_t AIndex) {
    TDetailRow* row = DetailRowOf(ARecordIndex);
    if (!row || !row->Site || AIndex < 0 || AIndex >= int32_t(row->Views.size())) return;
    SiteOf(row->Site)->Tabs->setCurrentIndex(AIndex);
}

int32_t TDataRecordsView_DataView::DetailTab(int32_t ARecordIndex) const {
    TDetailRow* row = DetailRowOf(ARecordIndex);
    return row && row->Site ? SiteOf(row->Site)->Tabs->currentIndex() : -1;
}

void TDataRecordsView_DataView::ClearSelection() {
    BeginUpdate();
    if (fGridView && fGridView->selectionModel()) fGridView->selectionModel()->clearSelection();
    for (const auto& row : fDetailViews)
        for (const auto& view : row.second->Views)
            view->ClearSelection();
    EndUpdate();
}

void TDataRecordsView_DataView::ActiveteView(bool ANext) {
    if (!fLevel) return;
    TDataRecordsView_Level* sibling = fLevel->GetNearestVisibleSibling(ANext);
    if (!sibling) return;
    if (fMaster) {
        // A detail view's siblings are the other tabs of its row's detail area.
        for (const auto& row : fMaster->fDetailViews)
            for (const auto& view : row.second->Views)
                if (view.get() == this) {
                    const int32_t at = sibling->LevelIndex();
                    fMaster->ShowDetailTab(row.second->RecordIndex, at);
                    if (at >= 0 && at < int32_t(row.second->Views.size()) && row.second->Views[size_t(at)]->GridView()) {
                        TcxGridTableViewEx* grid = row.second->Views[size_t(at)]->GridView();
                        grid->setFocus();
                        fPanel->SetFocusedGridView(grid);
                    }
                    if (sibling->Parent()) sibling->Parent()->SetActiveLevelIndexQuietly(at);
                    fPanel->DoSelectedRecordSafe(this);
                    return;
                }
        return;
    }
    if (sibling != fLevel) {
        sibling->Activate();
        if (sibling->GridView()) sibling->GridView()->setFocus();
    }
    fPanel->DoSelectedRecordSafe(this);
}
