/*
 * Implements a single-slot delayed call, a tree view set up as a flat table, and a scoped update
 * lock for it. The delayed call keeps one procedure with the caller that asked for it, and a newer
 * request replaces both. The view counts its update locks and switches repainting only at the
 * outermost pair, which the scoped lock relies on to see whether an update already runs.
 */
#include "ui/records/UI.RecordsView.Grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

// ----- TRecordsView_DelayAction -----

TRecordsView_DelayAction::TRecordsView_DelayAction(int AInterval) {
    fTimer.setSingleShot(true);
    fTimer.setInterval(AInterval);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { Tick(); });
}

TRecordsView_DelayAction::~TRecordsView_DelayAction() {
    fTimer.stop();
    fProc = nullptr;
}

void TRecordsView_DelayAction::Drop() {
    fTimer.stop();
    fProc = nullptr;
    fCaller = nullptr;
}

void TRecordsView_DelayAction::Run(const void* ACaller, TProc AProc, bool ARunAtOnce) {
    // Even an empty procedure or one run at once cancels what was pending.
    Drop();
    if (!AProc) return;
    if (ARunAtOnce) {
        AProc();
        return;
    }
    fCaller = ACaller;
    fProc = std::move(AProc);
    fTimer.start();
}

void TRecordsView_DelayAction::Clear(const void* ACaller) {
    // The pointer is only compared, so one caller cannot cancel another's request.
    if (ACaller == fCaller) Drop();
}

void TRecordsView_DelayAction::Tick() {
    fTimer.stop();
    // The slot is emptied before the call, so the procedure can ask for a new run without having
    // it wiped afterwards.
    TProc proc = std::move(fProc);
    fProc = nullptr;
    fCaller = nullptr;
    if (proc) proc();
}

// ----- TcxGridTableViewEx -----

TcxGridTableViewEx::TcxGridTableViewEx(QWidget* AParent) : QTreeView(AParent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setItemsExpandable(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
}

void TcxGridTableViewEx::BeginUpdate() {
    if (fUpdateLock++ == 0) setUpdatesEnabled(false);
}

void TcxGridTableViewEx::EndUpdate() {
    // An unmatched call is ignored, which keeps the counter from going negative.
    if (fUpdateLock == 0) return;
    if (--fUpdateLock == 0) setUpdatesEnabled(true);
}

void TcxGridTableViewEx::SetPersistentMultiSelect(bool AValue) {
    fPersistentMultiSelect = AValue;
    setSelectionMode(AValue ? MultiSelection : ExtendedSelection);
}

void TcxGridTableViewEx::scrollTo(const QModelIndex& AIndex, ScrollHint AHint) {
    if (fDontScrollToRows) return;
    QTreeView::scrollTo(AIndex, AHint);
}

void TcxGridTableViewEx::keyPressEvent(QKeyEvent* AEvent) {
    // Space is taken here only in persistent multi-select with a valid current row; otherwise
    // QTreeView gets the key.
    if (fPersistentMultiSelect && AEvent->key() == Qt::Key_Space && selectionModel() && currentIndex().isValid()) {
        selectionModel()->select(currentIndex(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        AEvent->accept();
        return;
    }
    QTreeView::keyPressEvent(AEvent);
}

void TcxGridTableViewEx::drawRow(QPainter* APainter, const QStyleOptionViewItem& AOption,
                                 const QModelIndex& AIndex) const {
    QTreeView::drawRow(APainter, AOption, AIndex);
    if (fGridLines) {
        APainter->save();
        APainter->setPen(palette().color(QPalette::Midlight));
        APainter->drawLine(AOption.rect.bottomLeft(), AOption.rect.bottomRight());
        for (int c = 0; c < header()->count(); ++c) {
            if (isColumnHidden(c)) continue;
            // The line lies on the column's last pixel: a column at 100 with width 50 gets it at x
            // = 149.
            const int x = columnViewportPosition(c) + columnWidth(c) - 1;
            APainter->drawLine(x, AOption.rect.top(), x, AOption.rect.bottom());
        }
        APainter->restore();
    }
    // Among selected rows of persistent multi-select the focused row keeps its frame.
    if (!fPersistentMultiSelect || fCellSelect || !currentIndex().isValid() || AIndex.row() != currentIndex().row() ||
        AIndex.parent() != currentIndex().parent())
        return;
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    // The frame shrinks by one pixel at the right and bottom to stay inside the row.
    frame.rect = AOption.rect.adjusted(0, 0, -1, -1);
    frame.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, APainter, this);
}

// ----- TSmartGridViewUpdateLock -----

TSmartGridViewUpdateLock::TSmartGridViewUpdateLock(TcxGridTableViewEx* AGridView) {
    // With an update already running the lock keeps no view, so Unlock leaves the outer update
    // alone.
    if (!AGridView || AGridView->IsUpdateLocked()) return;
    AGridView->BeginUpdate();
    fUpdateLocked = true;
    fGridView = AGridView;
}

void TSmartGridViewUpdateLock::Unlock() {
    if (fUpdateLocked && fGridView) fGridView->EndUpdate();
    fUpdateLocked = false;
    fGridView = nullptr;
}
