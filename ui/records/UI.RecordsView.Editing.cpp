/*
 * Handles selection, deletion and keys of a data view. Deletion collects the selected record
 * indexes, offers the records to the panel and then takes the rows out of both the records and the
 * model. The panel may finish this later through a handler, so the locks taken at the start are
 * released in a separate final step. Keys lead either to these methods, to the panel's delay
 * timers or to a neighbouring level.
 */
#include "ui/records/UI.RecordsView.h"

#include "ui/framework/UI.MessageDlg.h"
#include "ui/framework/UI.Resources.h"
#include "ui/records/UI.RecordsView.Records.h"

#include <QItemSelectionModel>
#include <QKeyEvent>

#include <algorithm>

namespace Rows = TRecordsViewRecordsHelper;
using TRecordsViewRecordHelper::MarkAsRead;
using UIResources::Text;
using UIResources::TUIText;

// Gives record indexes in ascending order; a record can appear twice when both its own row and its
// group are selected.
std::vector<int32_t> TDataRecordsView_DataView::GetSelectedRecordsIndexes() const {
    std::vector<int32_t> rows;
    if (fGridView && fGridView->selectionModel())
        for (const QModelIndex& index : fGridView->selectionModel()->selectedRows()) {
            // A negative record index marks a row without a record of its own, which stands for
            // the records of its group.
            if (const int32_t record = fModel->RecordOf(index); record >= 0)
                rows.push_back(record);
            else
                for (const int32_t grouped : fModel->GroupRecords(index))
                    rows.push_back(grouped);
        }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TDataRecordsView_DataView::SelectAll() {
    if (!fGridView) return;
    BeginUpdate();
    fGridView->selectAll();
    EndUpdate();
}

void TDataRecordsView_DataView::DeleteSelection() {
    const TDataRecordsViewOptions& options = fPanel->Options();
    if (!options.CanDelete() && !options.CanRemove()) return;
    // The data lock mutes the focus and selection events that removing rows raises; finalize
    // reports the selection once instead.
    ++fDataLock;
    fDeleting = true;
    BeginUpdate();
    // A record selected with its group is taken once: a second deletion at its index would hit
    // the record after it.
    std::vector<int32_t> indexes = GetSelectedRecordsIndexes();
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    TVariant records = TVariant::CreateArray(varVariant, 0, int32_t(indexes.size()) - 1);
    for (size_t i = 0; i < indexes.size(); ++i)
        records.PutElement(int32_t(i), Record(indexes[i]));
    // The app may answer after the view is gone: the handler then changes nothing.
    const std::weak_ptr<bool> alive = fAlive;
    // The indexes and records are captured by value because the handler can run after this method
    // has returned.
    const auto process = [this, alive, indexes, records](const bool& AHandled) {
        if (alive.expired()) return;
        const bool canDelete = fPanel->Options().CanDelete();
        // From the highest index down, so that the lower ones stay valid.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            // When the app has handled the deletion, or deleting is not allowed, the record is
            // only removed.
            if (!AHandled && canDelete)
                Rows::Delete(fRecords, *it);
            else
                Rows::Remove(fRecords, *it);
            fModel->RowRemoved(*it);
        }
        fPanel->DoRecordsDeleted(this, records);
    };
    const auto finalize = [this, alive] {
        if (alive.expired()) return;
        fDeleting = false;
        --fDataLock;
        EndUpdate();
        fPanel->DoSelectedRecord(this);
    };
    // A true answer means the handler takes over both steps; otherwise they run here, in the same
    // order.
    if (fPanel->DoRecordsDelete(this, records, TAsyncHandler<bool>::New(process, {}, finalize))) return;
    process(false);
    finalize();
}

bool TDataRecordsView_DataView::KeyDown(QKeyEvent* AEvent) {
    const TDataRecordsViewOptions& options = fPanel->Options();
    // The keypad flag is masked out so that Ctrl with a keypad arrow still equals plain Ctrl.
    const Qt::KeyboardModifiers shift = AEvent->modifiers() & ~Qt::KeypadModifier;
    switch (AEvent->key()) {
    case Qt::Key_Tab:
        if (shift != Qt::ControlModifier) return false;
        ActiveteView(false);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (shift != Qt::ControlModifier) return false;
        ActiveteView(AEvent->key() == Qt::Key_Right);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (shift.testFlag(Qt::AltModifier)) return false;
        // Marking as read runs at once, while activation below waits for its interval.
        if (TRecordsViewStructure* structure = GetViewStructure(); structure && structure->MonitorUserAccess)
            fPanel->AccessDelayTimer.Run(this, [this] { MarkAsRead(FocusedRecord()); }, true);
        fPanel->ActivateDelayTimer.Run(this, [this] { fPanel->DoRecordActivate(this); }, false);
        return false;
    case Qt::Key_A:
        if (shift.testFlag(Qt::ControlModifier)) SelectAll();
        return false;
    default:
        break;
    }
    if (AEvent->key() == Qt::Key_Delete) {
        if (!fPanel->Client() || (!options.CanDelete() && !options.CanRemove())) return false;
        const QString question = Text(options.CanDelete() ? TUIText::Delete : TUIText::Remove);
        // Button 0 is Yes. The key counts as handled even when the user declines.
        if (ShowMessage(question, {Text(TUIText::Yes), Text(TUIText::No)}, IDI_QUESTION, 0, QString()) == 0)
            DeleteSelection();
        return true;
    }
    return false;
}

void TDataRecordsView_DataView::ActiveteView(bool ANext) {
    if (!fLevel) return;
    TDataRecordsView_Level* sibling = fLevel->GetNearestVisibleSibling(ANext);
    if (!sibling || sibling == fLevel) return;
    sibling->Activate();
    if (sibling->GridView()) sibling->GridView()->setFocus();
}
