// The records view's levels and data views, and the item model TRecordsViewModel that reads record
// sets, attribute lists and value arrays in place and hands rows out in pages.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.UISize.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>

namespace {

using namespace TRecordsViewRecordHelper;
namespace Rows = TRecordsViewRecordsHelper;

// The result is a null reference for a value that holds no interface, and callers test it before
// use: CellValue goes on to try the element as a value array when no attribute list comes back.
TRef<IUIAttributes> AttributesOf(const TVariant& AValue) {
    TRef<IUIAttributes> list;
    if (AValue.IsInterface()) TUIAttributes::IsAttributesObjectExplicit(AValue, list);
    return list;
}

// Tells a click from a keyboard move. FocusedRowChanged and SelectionChanged ask it while they
// handle the grid's event, so a row picked with the left or right button held is reported at once
// and the delay is kept for the keys.
bool MouseButtonDown() {
    return (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDataRecordsView_DataView

TDataRecordsView_DataView::TDataRecordsView_DataView(TDataRecordsView* APanel, TDataRecordsView_Level* ALevel)
    : fPanel(APanel), fLevel(ALevel), fModel(std::make_unique<TRecordsViewModel>(this)) {}

// Takes the view apart from the outside in: pending procedures and rows first, then the signal
// connections, then the grid's callbacks and model, and last the subscription and the records. The
// grid view may outlive this object, as it does in the level's destructor, so nothing in it may
// still point here afterwards.
TDataRecordsView_DataView::~TDataRecordsView_DataView() {
    fAlive.reset();
    // The procedures waiting in the panel's delay timers capture this object, so they have to be
    // dropped before it goes.
    ClearData();
    for (const QMetaObject::Connection& c : fConnections)
        QObject::disconnect(c);
    if (fGridView) {
        // These callbacks are plain std::function members of the grid that capture this object.
        // Cutting the Qt connections doesn't touch them, so they are emptied one by one.
        fGridView->OnKeyDown = nullptr;
        fGridView->OnExpandButton = nullptr;
        fGridView->OnFocusIn = nullptr;
        // The model belongs to this object and is destroyed with it, while the grid view holds a
        // bare pointer to it.
        fGridView->setModel(nullptr);
        fGridView->SetDataView(nullptr, nullptr);
    }
    Unsubscribe();
    fRecords.Clear();
}

// Can be called repeatedly: once fSet is null nothing happens. A null fSet also switches Record
// and CellValue to reading from fRecords, so the subscription and the fast path end together.
void TDataRecordsView_DataView::Unsubscribe() {
    if (!fSet) return;
    fSet->Unsubscribe(static_cast<IOnRecordsDestroy*>(this));
    fSet = nullptr;
}

TRecordsViewStructure* TDataRecordsView_DataView::GetViewStructure() const {
    return fLevel ? fLevel->Structure() : nullptr;
}

// Binds the view to records and to a grid without loading a row; LoadData does that afterwards.
// The old rows are cleared and the old set is unsubscribed before fRecords changes, so no event of
// the old set can reach rows of the new one. AMaster is null for a top-level view and names the
// owning view for a detail view.
void TDataRecordsView_DataView::InitDataView(TDataRecordsView_DataView* AMaster, TcxGridTableViewEx* AGridView,
                                             const TVariant& ARecords) {
    ClearData();
    Unsubscribe();
    fRecords = ARecords;
    // A record set is both kept in fRecords and subscribed to, so its inserts, deletes and changes
    // reach the rows. Attribute lists and value arrays leave fSet null: they raise no events here
    // and are read through the records helper.
    if (TRecords* set = Rows::AsRecords(ARecords)) {
        fSet = set;
        set->Subscribe(static_cast<IOnRecordsDestroy*>(this), false);
    }
    // When the same grid is given again, its model, callbacks and connections stay as they are.
    // Connecting once more would report each move of the focus twice.
    if (fGridView != AGridView) {
        for (const QMetaObject::Connection& c : fConnections)
            QObject::disconnect(c);
        fConnections.clear();
        fGridView = AGridView;
        if (fGridView) {
            fGridView->SetDataView(this, this);
            // The model goes in before ConnectView runs, because setModel gives the view a new
            // selection model and ConnectView connects to that object's signals.
            fGridView->setModel(fModel.get());
            ConnectView();
        }
    }
    fMaster = AMaster;
    CalcVisibility();
}

// Wires the grid's events to this view. The lambdas capture this object but have the grid as their
// context, so Qt would cut them only when the grid dies. That is why the connections are kept in
// fConnections, for InitDataView and the destructor to cut earlier.
void TDataRecordsView_DataView::ConnectView() {
    fGridView->OnKeyDown = [this](QKeyEvent* AEvent) { return KeyDown(AEvent); };
    fGridView->OnExpandButton = [this](const QModelIndex& ARow, bool AExpand) {
        ExpandRow(fModel->RecordOf(ARow), AExpand);
    };
    // A detail view that takes the focus is the panel's focused one.
    fGridView->OnFocusIn = [this] {
        // The panel is given a grid only for a detail view. A view without a master passes null,
        // the same convention FocusedRowChanged follows.
        if (fMaster) fPanel->SetFocusedGridView(fGridView);
        else fPanel->SetFocusedGridView(nullptr);
    };
    fGridView->SetHasDetails(HasDetails());
    QItemSelectionModel* selection = fGridView->selectionModel();
    fConnections.push_back(QObject::connect(selection, &QItemSelectionModel::currentRowChanged, fGridView,
                                            [this] { FocusedRowChanged(); }));
    fConnections.push_back(QObject::connect(selection, &QItemSelectionModel::selectionChanged, fGridView,
                                            [this] { SelectionChanged(); }));
    // The focus going from the view (or its cell editor) to another control of its window leaves
    // the edited row too; a dialog or another window taking it does not, nor does a row whose
    // save was refused until it is left for another row.
    fConnections.push_back(QObject::connect(qApp, &QApplication::focusChanged, fGridView,
                                            [this](QWidget* AOld, QWidget* ANow) {
                                                // Qt passes a null widget when the focus leaves the
                                                // application or comes back to it. Neither counts as
                                                // leaving the row, so the edits wait.
                                                if (fEditedRecord.IsEmpty() || !AOld || !ANow) return;
                                                // A cell editor is a descendant of the grid, so a
                                                // move from the grid to its own editor, or back, is
                                                // a move from inside to inside and saves nothing.
                                                const auto inside = [this](QWidget* AWidget) {
                                                    return AWidget == fGridView || fGridView->isAncestorOf(AWidget);
                                                };
                                                if (!inside(AOld) || inside(ANow)) return;
                                                if (ANow->window() != fGridView->window()) return;
                                                TRecord* edited = TRecordsViewRecordHelper::AsRecord(fEditedRecord);
                                                for (const auto& entry : fSaveErrors)
                                                    if (entry.first.get() == edited) return;
                                                QueuePostEditedRecord();
                                            }));
    fConnections.push_back(QObject::connect(fGridView, &QAbstractItemView::doubleClicked, fGridView, [this] {
        if (fGridView->IsUpdateLocked() || fPanel->UpdateLocked()) return;
        // A double click on an expand button neither activates nor marks.
        if (fGridView->IsExpandButtonAt(fGridView->viewport()->mapFromGlobal(QCursor::pos()))) return;
        RecordActivated();
    }));
    // The panel's one menu, rebuilt as it opens.
    fGridView->setContextMenuPolicy(Qt::CustomContextMenu);
    fConnections.push_back(QObject::connect(fGridView, &QWidget::customContextMenuRequested, fGridView,
                                            [this](const QPoint& AAt) {
                                                // The menu opens with popup, which returns at once,
                                                // so the grid's event handling isn't held up while
                                                // it is shown. A panel without a menu shows nothing.
                                                if (QMenu* menu = fPanel->PopupMenu())
                                                    menu->popup(fGridView->viewport()->mapToGlobal(AAt));
                                            }));
}

// Runs after the grid's current row has changed. It first queues the save of an edited row that
// was left, then makes this view the panel's focused one, then reports the new record through the
// panel's focus timer. The save comes ahead of the lock checks below, so a move made while rows
// are loading still queues it.
void TDataRecordsView_DataView::FocusedRowChanged() {
    // Leaving the row whose cells were edited saves them.
    if (!fEditedRecord.IsEmpty() && TRecordsViewRecordHelper::AsRecord(FocusedRecord()) != TRecordsViewRecordHelper::AsRecord(fEditedRecord))
        QueuePostEditedRecord();
    if (TRecordsViewStructure* structure = GetViewStructure())
        for (const auto& column : structure->Columns)
            if (!column->Buttons().empty()) {
                // Button states are remembered for the focused row, so a move makes them stale.
                // The update call merely schedules a repaint, so several columns with buttons
                // still lead to one.
                column->ForgetButtonStates();
                fGridView->viewport()->update();
            }
    // The view whose row moved last is the panel's focused one.
    if (!fGridView->IsUpdateLocked()) fPanel->SetFocusedGridView(fMaster ? fGridView : nullptr);
    // Loading and clearing rows moves the grid's current row as a side effect. LoadData raises
    // both of these marks, so such moves are not reported as the user's.
    if (fDataLock > 0 || fPanel->GetCleaning()) return;
    const TDataRecordsViewOptions& options = fPanel->Options();
    // Decides between reporting now and waiting. With the delay option on, an arrow key held
    // across 20 rows restarts the timer on each row and reports the last one, while a mouse click
    // or a move made by code with fForceSelection set is reported immediately.
    const bool atOnce = !options.SelectionDelay() || !fEnableSelectionDelay || fForceSelection || MouseButtonDown();
    // The pending read mark reads the focused record when it fires, not when it was queued. Left
    // running, it would mark the newly focused record as read before that record had been in focus
    // for the full interval.
    fPanel->AccessDelayTimer.Clear(this);
    // Run drops whatever its timer holds, so focus and selection use separate timers. With a
    // shared one, the selection report that follows a move would discard the focus report.
    fPanel->FocusDelayTimer.Run(this, [this] { fPanel->DoFocusRecord(this); }, atOnce);
    // With the check boxes the selection stays, so the move itself tells the focused record as
    // the selected one; a click or Shift and Ctrl change the selection, which tells it then.
    const bool extending = QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // For a keyboard move with check boxes on: without multi-select, or with persistent
    // multi-select, the report is made here even if Shift is held. With ordinary multi-select it
    // is made here only when neither Shift nor Ctrl is down, since otherwise the selection signal
    // brings it.
    if (options.SelectionWithCheckbox() && !MouseButtonDown() &&
        (!options.MultiSelect() || options.PersistMultiSelect() || !extending))
        SelectionChanged();
}

// Reached from the grid's selection signal, from FocusedRowChanged when check boxes keep the
// selection still, and from GotoRow, which passes AImmediate because a locked view sends no
// signal. Several calls for one move are harmless: each replaces the pending procedure, so a
// delayed report is made once.
void TDataRecordsView_DataView::SelectionChanged(bool AImmediate) {
    if (fDataLock > 0 || fPanel->GetCleaning()) return;
    const bool atOnce = AImmediate || !fPanel->Options().SelectionDelay() || !fEnableSelectionDelay ||
                        fForceSelection || MouseButtonDown();
    fPanel->AccessDelayTimer.Clear(this);
    fPanel->SelectionDelayTimer.Run(
        this,
        [this] {
            // The access timer is started from inside the delayed procedure, so its interval
            // counts from the moment the selection was reported and not from the key press.
            fPanel->DoSelectedRecord(this);
            // A record counts as read once it stayed selected for the access interval.
            if (TRecordsViewStructure* structure = GetViewStructure(); structure && structure->MonitorUserAccess)
                fPanel->AccessDelayTimer.Run(this, [this] { TRecordsViewRecordHelper::MarkAsRead(FocusedRecord()); }, false);
        },
        atOnce);
}

void TDataRecordsView_DataView::CalcVisibility() {
    fVisible = true;
}

int32_t TDataRecordsView_DataView::RecordCount() const {
    return Rows::Count(fRecords);
}

// An index outside the rows gives an empty variant. Callers such as FocusedRecord and
// SelectedRecords pass it on as it is.
TVariant TDataRecordsView_DataView::Record(int32_t AIndex) const {
    // The subscribed set is the one the records hold: read from it without finding it again.
    if (fSet) return AIndex >= 0 && AIndex < fSet->Count() ? UIScript::VariantOf(fSet->Get(AIndex)) : TVariant();
    return Rows::Get(fRecords, AIndex);
}

// The number of rows the model was told of, as opposed to RecordCount, which asks the records
// themselves. The two differ between a change in the set and the model's update: after an insert
// the set may hold 11 records while this still gives 10. The event handlers below rely on that
// difference to choose between one row's update and a reload.
int32_t TDataRecordsView_DataView::GetRecordCount() const {
    return fModel->Total();
}

// Fills the model from the records, once: later calls return until ClearData or ReloadData lowers
// fDataLoaded. Rows are not copied here; the model is given their number and reads the values when
// cells are asked for.
void TDataRecordsView_DataView::LoadData() {
    if (fDataLoaded) return;
    CalcVisibility();
    if (!fVisible || !fGridView) return;
    // Three guards are up while the rows change: fDataLock silences this view's own reports, the
    // panel's cleaning mark does so for views sharing the panel, and BeginUpdate holds back the
    // grid.
    ++fDataLock;
    fPanel->SetCleaning(true);
    BeginUpdate();
    {
        // Undone in the reverse order, and also when something below throws; a lock left raised
        // would silence the view for good.
        const TScopeGuard restore([&] {
            EndUpdate();
            fPanel->SetCleaning(false);
            --fDataLock;
        });
        // ClearData lowers fDataLoaded, so the flag can be raised only after it.
        ClearData();
        fDataLoaded = true;
        const int32_t count = RecordCount();
        // Columns find their fields' positions from the first record, and this has to happen
        // before the reset, since the grid may ask for cells as soon as the model reports rows.
        // With no records there is nothing to match against; CellValue then makes up for it on the
        // first read.
        if (TRecordsViewStructure* structure = GetViewStructure(); structure && count > 0)
            structure->SyncIndexes(Record(0));
        fModel->Reset(count);
    }
    // Stands outside the guarded block because a locked grid only notes the request for later.
    ApplyBestFit();
}

void TDataRecordsView_DataView::ReloadData() {
    // Without this LoadData would return at once.
    fDataLoaded = false;
    LoadData();
}

// Empties the view but keeps its binding to the records and the grid, so LoadData can fill it
// again. It is used before a sort, a refresh, a new binding and the destructor, and has to work
// when nothing is loaded.
void TDataRecordsView_DataView::ClearData() {
    DropDetails();
    fEnableSelectionDelay = false;
    // The timers belong to the panel and serve its other views too. Clearing by caller leaves a
    // procedure that another view has pending in them.
    fPanel->ActivateDelayTimer.Clear(this);
    fPanel->FocusDelayTimer.Clear(this);
    fPanel->SelectionDelayTimer.Clear(this);
    fPanel->AccessDelayTimer.Clear(this);
    // A model that is already empty isn't reset again, which spares the grid a pointless rebuild.
    if (fModel->Total() > 0) fModel->Reset(0);
    fDataLoaded = false;
    fEnableSelectionDelay = true;
}

// Builds a lookup column's value from the fields the record carries for it, named after the column
// and the looked-up field. A column Place with the fields Zip and Town reads Place_Zip and
// Place_Town; with 1010 and Vienna in them the cell gets the text "1010 Vienna".
TVariant TDataRecordsView_DataView::LookupValue(TRecord* ARecord, TRecordsView_Column* AColumn) const {
    TClassFieldLookupDefinition* lookup = AColumn->LookUp();
    TClassFields* fields = lookup ? lookup->NormalizedFields() : nullptr;
    if (!fields || fields->Count() == 0) return TVariant::Null();
    const QString prefix = AColumn->Name() + u'_';
    // A lookup with a single field hands back the raw value, so numbers and dates keep their type
    // for sorting and formatting. The visibility flag and the static labels below apply only to
    // lookups with several fields.
    if (fields->Count() == 1) {
        const int32_t index = ARecord->IndexOfField(prefix + fields->Get(0)->GetName());
        return index >= 0 ? ARecord->GetValueByIndex(index) : TVariant::Null();
    }
    QString text;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        TClassField* field = fields->Get(i);
        // Fields not meant for the result, and fields this record lacks, are left out of the text
        // rather than shown as blanks.
        if (!field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inResult)) continue;
        const int32_t index = ARecord->IndexOfField(prefix + field->GetName());
        if (index < 0) continue;
        const TVariant value = ARecord->GetValueByIndex(index);
        QString part = AColumn->ValueToStr(value);
        // A static lookup shows the label of the item whose value equals the stored one. When no
        // item matches, the part keeps the plain text of the value.
        if (field->IsStaticLookup() && field->GetStaticLookUp()) {
            TClassFieldStaticLookupItems* items = field->GetStaticLookUp()->GetValues();
            for (int32_t j = 0; j < items->Count(); ++j)
                if (RecordsViewValuesEqual(items->Get(j)->GetValue(), value)) {
                    part = items->Get(j)->GetLabel();
                    break;
                }
        }
        // Until some text has been gathered a part is taken without a space before it, so an empty
        // first part leaves no leading blank.
        text = text.isEmpty() ? part : text + u' ' + part;
    }
    return text;
}

// Tries the sources of a value in a fixed order: a lookup's fields, then the script value of a
// calculated or overridden column, then the field by name, then the field by index. The first two
// come first because such a column's shown value isn't the one stored in its field.
TVariant TDataRecordsView_DataView::RecordValue(TRecord* ARecord, TRecordsView_Column* AColumn) const {
    if (AColumn->IsLookup() && AColumn->Field) return LookupValue(ARecord, AColumn);
    if ((AColumn->IsCalculated() || AColumn->IsOverridden()) && !AColumn->jsName().isEmpty())
        return ARecord->GetJSValueByName(AColumn->jsName());
    // Names are used when the panel was given its own field list, whose order needn't match the
    // record's, and for a column that has no field index. Otherwise the index found by SyncIndexes
    // saves a search by name for each cell.
    const bool byName = !VarIsNullOrEmpty(fPanel->Fields()) || AColumn->Index < 0;
    if (byName) {
        // A name the record lacks reads as null: the grid shows no text for it.
        const int32_t index = AColumn->Name().isEmpty() ? -1 : ARecord->IndexOfField(AColumn->Name());
        return index >= 0 ? ARecord->GetValueByIndex(index) : TVariant::Null();
    }
    // The bound matters for records shorter than the structure: index 5 in a record of 5 fields
    // reads as null.
    return AColumn->Index < ARecord->FieldCount() ? ARecord->GetValueByIndex(AColumn->Index) : TVariant::Null();
}

// The model's source for a cell. A subscribed set is read directly through its record pointer,
// which avoids wrapping the record in a variant for plain cells; other sources go through Record
// and are told apart by what the element turns out to be. A row outside the set gives an empty
// variant, while a missing value gives null.
TVariant TDataRecordsView_DataView::CellValue(int32_t ARow, TRecordsView_Column* AColumn) const {
    TRecordsViewStructure* structure = GetViewStructure();
    if (TRecords* set = fSet) {
        if (ARow < 0 || ARow >= set->Count()) return {};
        TRecord* record = set->Get(ARow);
        // Covers rows shown without a sync at load time, for instance a set that was empty then.
        // The flag keeps it to the first cell read.
        if (structure && !structure->IndexesSynced) const_cast<TRecordsViewStructure*>(structure)->SyncIndexes(From(record));
        // A column's own getter comes before everything stored in the record, and this holds for
        // both paths through this method.
        if (AColumn->ValueGetter()) return fModel->GetterValue(ARow, AColumn, From(record));
        return RecordValue(record, AColumn);
    }
    const TVariant element = Record(ARow);
    if (structure && !structure->IndexesSynced) structure->SyncIndexes(element);
    if (AColumn->ValueGetter()) return fModel->GetterValue(ARow, AColumn, element);
    if (TRecord* record = AsRecord(element)) return RecordValue(record, AColumn);
    if (const TRef<IUIAttributes> list = AttributesOf(element)) {
        // With a field list on the panel an attribute is found by the column's name; without one,
        // the column's index is the position in the list.
        if (!VarIsNullOrEmpty(fPanel->Fields())) {
            const TRef<IAttribute> attribute = list->Get(QStringView(AColumn->Name()));
            return attribute ? attribute->GetValue() : TVariant::Null();
        }
        if (AColumn->Index < 0 || AColumn->Index >= list->Count()) return TVariant::Null();
        return list->Get(AColumn->Index)->GetValue();
    }
    // A value array holds one element per column: a column without a field index reads the
    // element at its own position.
    const int32_t index = AColumn->Index >= 0 ? AColumn->Index : AColumn->ColumnIndex;
    // An element that is neither a record, an attribute list nor an array has no columns to read
    // from.
    if (index < 0 || !element.IsArray()) return TVariant::Null();
    return Value(element, index);
}

TVariant TDataRecordsView_DataView::FocusedRecord() const {
    const int32_t index = GetFocusedRecordIndex();
    return index >= 0 && index < GetRecordCount() ? Record(index) : TVariant();
}

// Gives -1 when there is no grid or no model has been set on it yet. A focused group row has no
// record either, so callers must check for a negative index.
int32_t TDataRecordsView_DataView::GetFocusedRecordIndex() const {
    if (!fGridView || !fGridView->selectionModel()) return -1;
    return fModel->RecordOf(fGridView->selectionModel()->currentIndex());
}

// Focus and selection move in two steps: NoUpdate moves the current cell alone, and the
// synchronizing call then selects its row unless check boxes hold the selection. An index outside
// the loaded rows is ignored, so a failed search that returned -1 may be passed straight in.
void TDataRecordsView_DataView::SetFocusedRecordIndex(int32_t AIndex) {
    if (!fGridView || AIndex < 0 || AIndex >= GetRecordCount()) return;
    const QModelIndex index = fModel->IndexOfRecord(AIndex);
    if (!index.isValid()) return;
    fGridView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    SmartSynchronizeSelectionAndFocus();
}

// The row below a record row that holds its detail views.
static bool IsDetailArea(const QModelIndex& AIndex) {
    // A group's rows also have a parent, but a group row answers -1 for its record index. A parent
    // with an index of 0 or more is a record, and what lies beneath a record is its details.
    return AIndex.isValid() && AIndex.parent().isValid() && AIndex.parent().data(RecordIndexRole).toInt() >= 0;
}

// Moves the focus to the first, last, next or previous shown row. With no current row, Next acts
// as First and Prev as Last. Nothing happens when there is no row in that direction.
void TDataRecordsView_DataView::GotoRow(TGotoRow AWhere) {
    if (!fGridView || !fGridView->selectionModel()) return;
    QItemSelectionModel* selection = fGridView->selectionModel();
    const QModelIndex current = selection->currentIndex();
    QModelIndex target;
    if (AWhere == TGotoRow::First || AWhere == TGotoRow::Last || !current.isValid()) {
        // The model hands its rows out in pages, and the last row is known only when all of them
        // are out. If 200 of 1000 rows had been handed out, the last row would otherwise be row
        // 199.
        if (AWhere == TGotoRow::Last || AWhere == TGotoRow::Prev)
            while (fModel->canFetchMore(QModelIndex()))
                fModel->fetchMore(QModelIndex());
        const int rows = fModel->rowCount();
        if (rows == 0) return;
        if (AWhere == TGotoRow::First || AWhere == TGotoRow::Next) {
            target = fModel->index(0, 0);
        } else {
            // The last row shown: the last one of the last expanded group.
            target = fModel->index(rows - 1, 0);
            // Goes down through nested expanded groups: if the last group is open and holds three
            // rows, the target becomes its row 2. It stops at an expanded record, whose child is
            // the detail row and can't take the focus.
            while (fGridView->isExpanded(target) && !IsDetailArea(fModel->index(0, 0, target)) &&
                   fModel->rowCount(target) > 0)
                target = fModel->index(fModel->rowCount(target) - 1, 0, target);
        }
    } else {
        // The row that holds an expanded record's details is no row to focus: the move goes past it.
        const auto step = [&](const QModelIndex& AFrom) {
            // At the last row handed out there is nothing below yet, although more records may
            // follow, so a further page is fetched before looking down. Going up needs no such
            // step, as earlier rows are already there.
            if (AWhere == TGotoRow::Next && fModel->canFetchMore(QModelIndex()) && !fGridView->indexBelow(AFrom).isValid())
                fModel->fetchMore(QModelIndex());
            return AWhere == TGotoRow::Next ? fGridView->indexBelow(AFrom) : fGridView->indexAbove(AFrom);
        };
        target = step(current);
        while (target.isValid() && IsDetailArea(target))
            target = step(target);
    }
    if (!target.isValid()) return;
    // The row search works in the first column, so the target is moved to the column the focus was
    // in.
    if (current.isValid()) target = target.siblingAtColumn(current.column());
    // A move made by code is reported without delay. The rollback restores the old value on
    // leaving, so a call made inside another forced move doesn't switch the force off for the
    // outer one.
    const QScopedValueRollback<bool> force(fForceSelection, true);
    if (target != current) selection->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    // The check boxes keep the selection as the user left it.
    SmartSynchronizeSelectionAndFocus();
    // No grid event follows while the view is locked.
    if (fGridView->IsUpdateLocked()) SelectionChanged(true);
}

void TDataRecordsView_DataView::SmartSynchronizeSelectionAndFocus() {
    // The check boxes hold the selection: the focus moves without it.
    if (!fGridView || !fGridView->selectionModel() || fPanel->Options().SelectionWithCheckbox()) return;
    const QModelIndex current = fGridView->selectionModel()->currentIndex();
    if (current.isValid())
        fGridView->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The array's bounds are inclusive: three selected rows give 0 to 2, and none gives 0 to -1.
TVariant TDataRecordsView_DataView::SelectedRecords() const {
    const std::vector<int32_t> rows = GetSelectedRecordsIndexes();
    TVariant result = TVariant::CreateArray(varVariant, 0, int32_t(rows.size()) - 1);
    for (size_t i = 0; i < rows.size(); ++i)
        result.PutElement(int32_t(i), Record(rows[i]));
    return result;
}

// Follows a path of ids down the levels: the first is looked for here and the rest in the detail
// views of the row found. With the path 5, 12, 3 this view focuses record 5 and asks its details
// for 12, 3. The result tells whether the first id was found here.
bool TDataRecordsView_DataView::TryFocusRecord(const std::vector<TVariant>& APath) {
    if (APath.empty() || !fGridView) return false;
    const int32_t index = Rows::IndexOfRecord(fRecords, APath.front());
    if (index < 0) return false;
    // A move by code: told at once.
    const QScopedValueRollback<bool> force(fForceSelection, true);
    SetFocusedRecordIndex(index);
    if (APath.size() > 1) {
        // The detail views exist for an expanded row, so the row is opened before DetailViews is
        // asked for them.
        Expand(false);
        const std::vector<TVariant> rest(APath.begin() + 1, APath.end());
        for (TDataRecordsView_DataView* detail : DetailViews(index))
            if (detail->TryFocusRecord(rest)) {
                // The first detail view that finds the rest of the path takes the keyboard focus
                // and is named to the panel; the others aren't asked.
                detail->GridView()->setFocus();
                fPanel->SetFocusedGridView(detail->GridView());
                break;
            }
    }
    return true;
}

// Walks a path as TryFocusRecord does but adds the row to the selection instead of replacing it,
// so calling it for several paths builds up a multiple selection. It doesn't move the keyboard
// focus into a detail view.
bool TDataRecordsView_DataView::TrySelectedRecord(const std::vector<TVariant>& APath) {
    if (APath.empty() || !fGridView) return false;
    const int32_t index = Rows::IndexOfRecord(fRecords, APath.front());
    if (index < 0) return false;
    // The record is focused as well as selected: the last of several selected is the focused one.
    const QScopedValueRollback<bool> force(fForceSelection, true);
    const QModelIndex row = fModel->IndexOfRecord(index);
    if (row.isValid()) {
        fGridView->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
        fGridView->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    if (APath.size() > 1) {
        Expand(false);
        const std::vector<TVariant> rest(APath.begin() + 1, APath.end());
        for (TDataRecordsView_DataView* detail : DetailViews(index))
            if (detail->TrySelectedRecord(rest)) break;
    }
    return true;
}

// Counts this view's own locks beside the grid's, which others may lock directly. The own count
// tells EndUpdate when its outermost lock has gone.
void TDataRecordsView_DataView::BeginUpdate() {
    ++fUpdateLock;
    if (fGridView) fGridView->BeginUpdate();
}

void TDataRecordsView_DataView::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so it can't release a lock on the grid
    // that someone else holds.
    if (fUpdateLock == 0) return;
    --fUpdateLock;
    if (fGridView) fGridView->EndUpdate();
    // Carries out a column fit that was asked for during the lock. If the grid or the panel is
    // still locked by another, ApplyBestFit just notes the request again.
    if (fUpdateLock == 0 && fApplyBestFitRequried) ApplyBestFit();
}

// Measuring columns during an update would work on unfinished rows, so a request made under a lock
// is remembered in a flag. Many requests in one update lead to a single fit.
void TDataRecordsView_DataView::ApplyBestFit() {
    if ((fGridView && fGridView->IsUpdateLocked()) || fPanel->UpdateLocked()) {
        fApplyBestFitRequried = true;
        return;
    }
    fApplyBestFitRequried = false;
    if (fLevel) fLevel->ApplyBestFit();
}

// ----- rows and cells -----

int32_t TDataRecordsView_DataView::AppendViewRecord() {
    // Expects the records to hold the new element already; it only adds the row for it. With 10
    // rows the new one gets index 10, and RowInserted must come before LoadRecordData, which
    // refuses an index that isn't below the model's total.
    if (!fGridView) return -1;
    TSmartGridViewUpdateLock lock(fGridView);
    ++fDataLock;
    const int32_t index = fModel->Total();
    fModel->RowInserted(index);
    LoadRecordData(index);
    --fDataLock;
    fModified = true;
    return index;
}

// Reads a whole row again. An index of -1 is refused here, so event handlers can pass the result
// of IndexOfSetRecord without checking it.
void TDataRecordsView_DataView::LoadRecordData(int32_t ARecordIndex) {
    if (!fGridView || ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return;
    if (TRecordsViewStructure* structure = GetViewStructure()) structure->SyncIndexes(Record(ARecordIndex));
    TSmartGridViewUpdateLock lock(fGridView);
    ++fDataLock;
    fModel->RowChanged(ARecordIndex);
    --fDataLock;
    fModified = true;
    // Runs after the data lock is lowered and brings an editor that is open on this row in line
    // with the new value.
    UpdateActiveEditorValue(ARecordIndex);
}

// The narrow form of LoadRecordData: one cell is announced as changed and the rest of the row
// stays as painted. A field that has no column here needs no work.
void TDataRecordsView_DataView::LoadRecordFieldData(int32_t ARecordIndex, const QString& AFieldName) {
    TRecordsViewStructure* structure = GetViewStructure();
    TRecordsView_Column* column = structure ? structure->ColumnsByName(AFieldName) : nullptr;
    if (!column || !fGridView || ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return;
    // A column keeps a negative index until CreateGridViewFields has numbered it; before that the
    // grid has no cell for it.
    if (column->ColumnIndex < 0) return;
    TSmartGridViewUpdateLock lock(fGridView);
    fModel->CellChanged(ARecordIndex, column->ColumnIndex);
    UpdateActiveEditorValue(ARecordIndex, column);
}

void TDataRecordsView_DataView::LoadFieldData(int32_t ARecordIndex, int32_t, const QString& AFieldName) {
    if (ARecordIndex < 0 || ARecordIndex >= GetRecordCount()) return;
    TRecordsViewStructure* structure = GetViewStructure();
    // Without a field name it isn't known which cell changed, so the whole row is read again, as
    // it is for a structure that asks for this on each change.
    if ((structure && structure->ReloadAlways) || AFieldName.isEmpty())
        LoadRecordData(ARecordIndex);
    else
        LoadRecordFieldData(ARecordIndex, AFieldName);
}

// Paints the row again without telling the model of a change. The rectangle starts at the
// viewport's left edge and not at the first cell, because the indicator lies left of that cell and
// shows the record's state.
void TDataRecordsView_DataView::RepaintRecord(int32_t ARecordIndex) {
    if (!fGridView) return;
    const QModelIndex index = fModel->IndexOfRecord(ARecordIndex);
    if (!index.isValid()) return;
    const QRect row = fGridView->visualRect(index);
    fGridView->viewport()->update(QRect(0, row.top(), fGridView->viewport()->width(), row.height()));
}

int32_t TDataRecordsView_DataView::IndexOfSetRecord(TRecord* ARecord) const {
    return fSet && ARecord ? fSet->IndexOf(ARecord) : -1;
}

// Fetches the set again and puts the focus back on the same record. Row numbers may shift during a
// refresh, so the record is remembered by its id and looked up afterwards. Records that aren't a
// data record set have nothing to fetch.
void TDataRecordsView_DataView::RefreshData() {
    TDataRecords* set = Rows::AsDataRecords(fRecords);
    if (!fGridView || !set) return;
    {
        TSmartGridViewUpdateLock lock(fGridView);
        const TVariant id = Id(FocusedRecord());
        // Held across the refresh so that the close and open events the set may raise don't each
        // reload the rows; both handlers check this lock, and a single ReloadData follows below.
        ++fDataLock;
        {
            const TScopeGuard restore([&] { --fDataLock; });
            ClearData();
            set->Refresh(true);
            ReloadData();
        }
        // Done after the data lock is lowered, as a focus change under the lock isn't reported. An
        // empty id means that no record was focused, and then none is looked for.
        if (!IsEmpty(id)) SetFocusedRecordIndex(Rows::IndexOf(fRecords, id));
    }
    // Reported directly even if the same record is focused again, because its values may have
    // changed with the refresh.
    fPanel->DoSelectedRecord(this);
    TRecordsViewStructure* structure = GetViewStructure();
    if (structure && structure->MonitorUserAccess)
        fPanel->AccessDelayTimer.Run(this, [this] { TRecordsViewRecordHelper::MarkAsRead(FocusedRecord()); }, false);
}

// ----- row states and styles -----

QString TDataRecordsView_DataView::FooterText(int AColumn) const {
    return fModel->FooterText(AColumn);
}

Qt::Alignment TDataRecordsView_DataView::ColumnAlignment(int AColumn) const {
    return fModel->ColumnAlignment(AColumn);
}

// Picks the row's state image from two independent states, or -1 for none. A modified record
// checked out by the user has edit state 2 and document state 1, which gives image 5; an unchanged
// one that isn't checked out gives -1.
int32_t TDataRecordsView_DataView::StateImageIndex(int32_t ARecordIndex) const {
    if (!fPanel->Options().ShowStateIndicatorImage()) return -1;
    TDataRecord* record = AsDataRecord(Record(ARecordIndex));
    if (!record) return -1;
    // A new record counts as new even when it also has modified fields.
    const int edit = record->IsNew() ? 1 : (record->IsModified() ? 2 : 0);
    int document = 0;
    if (record->GetDataClass() && record->GetDataClass()->IsDocumentClass()) {
        // The user's own check-out is asked about first, since the general question further down
        // would otherwise show it as another user's.
        if (record->IsCheckedOutByMe())
            document = 1;
        else if (record->IsCheckedOut())
            document = 2;
        else if (record->IsFinalized())
            document = 3;
    }
    // Rows: edit state unchanged, new, modified; columns: document state none, checked out by
    // the user, by another user, finalized.
    static constexpr int32_t SImages[3][4] = {{-1, 3, 2, 6}, {0, 4, 2, 6}, {1, 5, 2, 6}};
    return SImages[edit][document];
}

// Draws one mark at most, in this order: a refused save, the state image, then the focused row's
// triangle. The background is filled first, in the highlight colour when persistent multi-select
// is on and the focused grid's row is the focused one.
void TDataRecordsView_DataView::DrawIndicatorCell(QPainter* APainter, const QRect& ARect, int32_t ARecordIndex) const {
    const bool persist = fPanel->Options().PersistMultiSelect();
    const bool focusedRow = ARecordIndex == GetFocusedRecordIndex();
    const bool highlight = persist && fGridView && fGridView->hasFocus() && focusedRow;
    APainter->fillRect(ARect, TStyleColors::ToQColor(highlight ? TStyleColors::Highlight : fPanel->Color()));
    if (!RowSaveError(ARecordIndex).isEmpty()) {
        // A refused save: a red mark with an exclamation point, whatever else the row's state.
        APainter->save();
        APainter->setRenderHint(QPainter::Antialiasing);
        // Leaves two pixels on each side of the shorter edge: an indicator 18 wide in a row 24
        // high gets a circle of 14.
        const int side = std::min(ARect.width(), ARect.height()) - 4;
        const QRect mark(ARect.center().x() - side / 2, ARect.center().y() - side / 2, side, side);
        APainter->setPen(Qt::NoPen);
        APainter->setBrush(QColor(0xc4, 0x2b, 0x1c));
        APainter->drawEllipse(mark);
        APainter->setPen(Qt::white);
        QFont bold = APainter->font();
        bold.setBold(true);
        APainter->setFont(bold);
        APainter->drawText(mark, Qt::AlignCenter, QStringLiteral("!"));
        APainter->restore();
        return;
    }
    const int32_t image = StateImageIndex(ARecordIndex);
    const std::vector<int>& images = fPanel->IndicatorImages();
    // The state image number is an index into the panel's list, whose entry is in turn an index
    // into the icons. A number beyond the list, or a negative entry, means that there is no icon
    // for this state, and the triangle gets its turn.
    if (image >= 0 && size_t(image) < images.size() && images[size_t(image)] >= 0 && fPanel->Icons()) {
        const QPixmap pixmap = fPanel->Icons()->Pixmap(images[size_t(image)]);
        if (!pixmap.isNull()) {
            const QSize size = fPanel->Icons()->Size();
            APainter->drawPixmap(ARect.left() + (ARect.width() - size.width()) / 2,
                                 ARect.top() + (ARect.height() - size.height()) / 2, size.width(), size.height(),
                                 pixmap);
            return;
        }
    }
    if (!persist || !focusedRow) return;
    // The focused row's mark: a small triangle pointing at the row.
    const QPoint c = ARect.center();
    // Around a centre of (9, 12) the corners are (7, 8), (11, 12) and (7, 16), so the tip points
    // right, towards the cells.
    const QPolygon mark({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
    APainter->save();
    APainter->setPen(Qt::NoPen);
    APainter->setBrush(TStyleColors::ToQColor(highlight ? TStyleColors::HighlightText : TStyleColors::WindowText));
    APainter->drawPolygon(mark);
    APainter->restore();
}

// Works out font, text colour and background together, in that order in the array. An entry left
// empty tells the model that the cell has no style of its own for that role. AVisualIndex is
// passed to the column, which may choose its colours by the row's shown position.
std::array<QVariant, 3> TDataRecordsView_DataView::CellStyles(int32_t ARecordIndex, TRecordsView_Column* AColumn,
                                                              int32_t AVisualIndex) const {
    TDataRecordsViewStyles& styles = fPanel->Styles();
    TcxStyleEx* style = &styles.ContentStyle();
    const TVariant element = Record(ARecordIndex);
    TColor background = AColumn->Background(element, AVisualIndex);
    TColor foreground = AColumn->Foreground(element, AVisualIndex);
    bool own = false;
    // A shared style is looked up only when the column's colours differ from the panel's plain
    // ones, so ordinary cells return empty entries and cost no style.
    if (background != fPanel->Color() || foreground != TStyleColors::WindowText) {
        if (!AColumn->IsEnabled(element)) foreground = TStyleColors::GrayText;
        style = styles.GetContentStyle(style->Font.family(), FontStyleBits(style->Font), style->Charset, foreground,
                                       background);
        own = true;
    }
    TRecordsViewStructure* structure = GetViewStructure();
    // Without access monitoring the status is taken as 1, the value that adds no emphasis.
    // Statuses 0 and 2 make the text bold, and 2 also colours it dark red.
    const int32_t access = structure && structure->MonitorUserAccess ? AccessStatus(element) : 1;
    std::array<QVariant, 3> result;
    if (access == 0 || access == 2 || own) {
        QFont font = style->Font;
        if (access == 0 || access == 2) font.setBold(true);
        result[0] = font;
    }
    // The access colour wins over the column's own text colour, while the column's background
    // still applies.
    if (access == 2)
        result[1] = QVariant::fromValue(QColor(139, 0, 0));
    else if (own)
        result[1] = QVariant::fromValue(style->TextColor);
    if (own) result[2] = QVariant::fromValue(style->Color);
    return result;
}

// Serves one role at a time but works out all three, so a caller that needs more than one is
// better served by CellStyles.
QVariant TDataRecordsView_DataView::CellStyle(int32_t ARecordIndex, TRecordsView_Column* AColumn,
                                              int32_t AVisualIndex, int ARole) const {
    switch (ARole) {
    case Qt::FontRole:
        return CellStyles(ARecordIndex, AColumn, AVisualIndex)[0];
    case Qt::ForegroundRole:
        return CellStyles(ARecordIndex, AColumn, AVisualIndex)[1];
    case Qt::BackgroundRole:
        return CellStyles(ARecordIndex, AColumn, AVisualIndex)[2];
    default:
        return {};
    }
}

// ----- the set's events -----

void TDataRecordsView_DataView::OnRecordsAfterInsert(TRecords*, TRecord* ARecord) {
    // The set already holds the record when this runs, so its position there is the row's future
    // index.
    const int32_t row = IndexOfSetRecord(ARecord);
    if (fDataLoaded && row >= 0) {
        // With 10 rows shown, a record at index 10 is appended. One at index 4 is inserted singly
        // if the set now holds 11; if it holds 13, more than this record is new and the view is
        // reloaded.
        if (row == fModel->Total())
            AppendViewRecord();
        else if (fSet->Count() == fModel->Total() + 1)
            fModel->RowInserted(row);
        else
            ReloadData();
        // The new record gets the focus and is reported at once. The old flags are kept and put
        // back, since this event can arrive within a move that has set them itself.
        const bool delay = fEnableSelectionDelay, force = fForceSelection;
        fEnableSelectionDelay = false;
        fForceSelection = true;
        SetFocusedRecordIndex(row);
        fEnableSelectionDelay = delay;
        fForceSelection = force;
    }
    // The panel hears of the insert even when this view has no rows loaded.
    fPanel->DoRecordsInsert(this, From(ARecord));
}

void TDataRecordsView_DataView::OnRecordBeforeDelete(TRecord* ARecord) {
    // The position has to be taken now, as the set can't tell it once the record is gone. It waits
    // in fDeletingRow for OnRecordAfterDelete.
    const int32_t row = IndexOfSetRecord(ARecord);
    // The view's own deletion takes its rows itself; an update-locked panel reloads afterwards.
    fDeletingRow = row >= 0 && fDataLoaded && !fDeleting && !fPanel->UpdateLocked() ? row : -1;
}

void TDataRecordsView_DataView::OnRecordAfterDelete(TRecord*) {
    const int32_t row = fDeletingRow;
    // Cleared before anything else, so a later delete that noted no row can't remove this one
    // again.
    fDeletingRow = -1;
    if (row < 0 || !fSet) return;
    // One row is taken out only if the set is exactly one shorter than the model: 9 records
    // against 10 rows. Any other difference means that more has changed, and the rows are read
    // afresh.
    if (fSet->Count() != fModel->Total() - 1)
        ReloadData();
    else
        fModel->RowRemoved(row);
}

void TDataRecordsView_DataView::OnRecordAfterChange(TRecord* ARecord, int32_t AFieldIdx, const QString& AFieldName) {
    // Changes that arrive while this view is itself loading or updating rows are covered by that
    // work.
    if (fDataLock > 0) return;
    const int32_t row = IndexOfSetRecord(ARecord);
    if (row < 0 || row >= GetRecordCount()) return;
    LoadFieldData(row, AFieldIdx, AFieldName);
}

void TDataRecordsView_DataView::OnRecordAfterCancel(TRecord* ARecord) {
    // Its edits went: nothing waits for a save, nor was one refused.
    std::erase_if(fSaveErrors, [ARecord](const auto& AEntry) { return AEntry.first.get() == ARecord; });
    if (ARecord && TRecordsViewRecordHelper::AsRecord(fEditedRecord) == ARecord) fEditedRecord = TVariant();
    // A new record whose cancelling deleted it has no values left to show; its row isn't read
    // again here.
    if (fDataLock > 0 || !ARecord || ARecord->IsNewDeleted()) return;
    LoadRecordData(IndexOfSetRecord(ARecord));
}

void TDataRecordsView_DataView::OnRecordAfterSave(TRecord* ARecord) {
    // Saved another way (the form beside the view, the app): the row's refusal is over.
    std::erase_if(fSaveErrors, [ARecord](const auto& AEntry) { return AEntry.first.get() == ARecord; });
    // While the view itself is posting, the edited record is left for the posting code to settle;
    // a save from elsewhere ends the edit here.
    if (!fPosting && ARecord && TRecordsViewRecordHelper::AsRecord(fEditedRecord) == ARecord) fEditedRecord = TVariant();
    RepaintRecord(IndexOfSetRecord(ARecord));
}

void TDataRecordsView_DataView::OnRecordUpdateStatusChanged(TRecord* ARecord, TRecordStatus, TRecordStatus) {
    // The status shows in the indicator alone, so painting the row again is enough and no cell is
    // announced as changed.
    RepaintRecord(IndexOfSetRecord(ARecord));
}

void TDataRecordsView_DataView::OnDocumentAfterCheckOut(TDataRecord* ARecord, uint16_t) {
    if (fDataLock > 0) return;
    const int32_t row = IndexOfSetRecord(ARecord);
    if (row >= 0 && row < GetRecordCount()) LoadRecordData(row);
}

void TDataRecordsView_DataView::OnRecordUserAccessChanged(TDataRecord* ARecord, uint16_t APrevState,
                                                          uint16_t ANewState) {
    fPanel->DoRecordUserAccessChanged(this, From(ARecord), APrevState, ANewState);
}

void TDataRecordsView_DataView::OnRecordsClear(TRecords*) {
    // The panel is told first, while fRecords still names the records that were cleared.
    fPanel->DoClearRecords(this, fRecords);
    // The rows are read from the set: an emptied set leaves none to show.
    if (fDataLoaded) ReloadData();
}

void TDataRecordsView_DataView::OnRecordsClose(TRecords*) {
    // Ignored under the data lock, which RefreshData holds while it fetches the set again and
    // reloads by itself.
    if (fDataLoaded && fDataLock < 1) ReloadData();
}

void TDataRecordsView_DataView::OnRecordsOpen(TRecords*) {
    if (fDataLoaded && fDataLock < 1) ReloadData();
}

void TDataRecordsView_DataView::OnRecordsBeforeSort(TRecords*) {
    // A sort gives records new positions, which would make the loaded rows point at the wrong
    // ones. They are dropped before it and loaded again by OnRecordsAfterSort.
    ClearData();
}

void TDataRecordsView_DataView::OnRecordsAfterSort(TRecords*) {
    LoadData();
}

void TDataRecordsView_DataView::OnRecordsDestroy(TRecords* ARecords) {
    // The event of any set other than the subscribed one is ignored. The subscription ends first,
    // so nothing reads from the dying set through fSet while the rows go; the reference in
    // fRecords is given up last.
    if (ARecords != fSet) return;
    Unsubscribe();
    ClearData();
    fModel->Reset(0);
    fRecords.Clear();
}

// ---------------------------------------------------------------------------------------------
// TDataRecordsView_Levels

TDataRecordsView_Level* TDataRecordsView_Levels::Add(TRecordsViewStructure* AStructure) {
    // The level is built before it joins the list, and its constructor takes the parent's present
    // count as its own index. With two levels there already, the new one gets index 2. The tabs
    // are worked out afterwards, when the new caption counts.
    fItems.push_back(std::make_unique<TDataRecordsView_Level>(fParent->Panel(), fParent, AStructure));
    fParent->CalcTabApperance();
    return fItems.back().get();
}

namespace {

// Columns stay visible only where the template has a column of that name; sub-structures follow
// the template's by position, those without one are hidden entirely.
void ProcessVisibility(TRecordsViewStructure* ATemplate, TRecordsViewStructure* AStructure) {
    // Without a template each column is hidden, which is how sub-structures beyond the template's
    // own end up hidden altogether.
    for (const auto& column : AStructure->Columns)
        column->SetVisible(ATemplate && ATemplate->ColumnsByName(column->Name()) != nullptr);
    for (size_t i = 0; i < AStructure->SubLevels.size(); ++i)
        ProcessVisibility(ATemplate && i < ATemplate->SubLevels.size() ? ATemplate->SubLevels[i].get() : nullptr,
                          AStructure->SubLevels[i].get());
}

} // namespace

// Adds a level for given records and finds its structure in three steps: from the data class of a
// data record set, from the fields of a plain record set, or else from the parent's structure at
// the same position. Where both records and template exist, the records give the columns and the
// template decides which are visible.
TDataRecordsView_Level* TDataRecordsView_Levels::Add(const TVariant& ARecords) {
    TDataRecordsView* panel = fParent->Panel();
    TRecordsViewStructure* parentStructure = fParent->Structure();
    TRecordsViewStructure* templ = parentStructure && size_t(Count()) < parentStructure->SubLevels.size()
                                       ? parentStructure->SubLevels[size_t(Count())].get()
                                       : nullptr;
    TRef<TRecordsViewStructure> structure;
    // A top-level view takes the settings' nodes at its own index.
    const size_t at = size_t(Count());
    // Only levels directly beneath the root take sorting, grouping, summary and filter nodes by
    // position; deeper ones start with null here.
    const bool top = fParent == panel->RootLevel();
    TRecordsViewSorting* sorting = top && at < panel->ViewSorting()->SubSortings.size()
                                       ? panel->ViewSorting()->SubSortings[at].get()
                                       : nullptr;
    TRecordsViewGrouping* grouping = top && at < panel->ViewGrouping()->SubGroupings.size()
                                         ? panel->ViewGrouping()->SubGroupings[at].get()
                                         : nullptr;
    TRecordsViewSummary* summary = top && at < panel->ViewSummary()->SubSummaries.size()
                                       ? panel->ViewSummary()->SubSummaries[at].get()
                                       : nullptr;
    TFiltering* filter = top && at < panel->ViewFilter()->SubFilters.size()
                             ? panel->ViewFilter()->SubFilters[at].get()
                             : nullptr;
    // Asked before the plain record set because a data class describes more than the fields do,
    // and a data record set would otherwise be treated as a list of fields. A data record set
    // without a class falls through to its fields.
    if (TDataRecords* set = Rows::AsDataRecords(ARecords); set && set->GetDataClass())
        structure = TRecordsViewStructure::FromDataClass(panel, parentStructure, sorting, grouping, summary, filter,
                                                         set->GetDataClass(), -1);
    else if (TRecords* records = Rows::AsRecords(ARecords))
        structure = TRecordsViewStructure::FromFields(panel, parentStructure, sorting, grouping, summary, filter,
                                                      records->__Fields());
    // Detail structures take the nodes beneath the view's own.
    if (structure) structure->TakeNodes(grouping, sorting, summary);
    if (structure && templ) ProcessVisibility(templ, structure.get());
    if (!structure) structure = TRef<TRecordsViewStructure>(templ);
    // Thrown before anything is added, so the list of levels is unchanged when this fails. It
    // happens for attribute lists and arrays, which carry no column description, when the parent
    // has no structure at this position.
    if (!structure)
        throw Exception(QStringLiteral("RecordsView initialization is not possible without view structure "
                                       "information.\r\nIf RecordsView.Source property is not a Records object, "
                                       "please specify view structure uisng RecordsView.Fields property."));
    // The records are handed to the constructor, which loads them at once, unlike the overload
    // above that leaves the level without data.
    fItems.push_back(std::make_unique<TDataRecordsView_Level>(panel, fParent, structure.get(), ARecords));
    fParent->CalcTabApperance();
    return fItems.back().get();
}

void TDataRecordsView_Levels::Clear() {
    // Removes the levels one by one from the back, so later ones go before earlier ones; the
    // vector's own clear gives no such promise about order.
    while (!fItems.empty())
        fItems.pop_back();
}

// ---------------------------------------------------------------------------------------------
// TDataRecordsView_Level

TDataRecordsView_Level::TDataRecordsView_Level(TDataRecordsView* APanel) : fPanel(APanel), fSubLevels(this) {}

// Builds the grid, the detail levels and the columns under the panel's update lock, then loads the
// data if any was given, and then applies grouping, summaries and sorting. The grid has to come
// first since the column step writes widths into it.
TDataRecordsView_Level::TDataRecordsView_Level(TDataRecordsView* APanel, TDataRecordsView_Level* AParent,
                                               TRecordsViewStructure* AStructure, const TVariant& ARecords)
    : fPanel(APanel), fParent(AParent), fStructure(AStructure), fSubLevels(this) {
    fPanel->BeginUpdate();
    {
        const TScopeGuard restore([&] { fPanel->EndUpdate(); });
        CreateGridView();
        CreateSubLevelGridViews();
        CreateGridViewFields();
    }
    // Placed after the lock is released, when the columns have been numbered.
    ApplyBestFit();
    if (!VarIsNullOrEmpty(ARecords)) InitView(ARecords);
    PerformGrouping();
    PerformSummary();
    PerformSorting();
}

// The order matters: rows are cleared while the detail levels still exist, then those levels go,
// then the data view, whose destructor still reaches into the grid, and the grid's page last.
TDataRecordsView_Level::~TDataRecordsView_Level() {
    if (fDataView) fDataView->ClearData();
    fSubLevels.Clear();
    fDataView.reset();
    if (fGridView) {
        if (IsTopLevel()) fPanel->RemoveTopLevelView(this);
        // The grid and its footer sit on the page, so deleting the page takes both; the grid isn't
        // deleted by itself.
        delete fGridView->Page();
        fGridView = nullptr;
    }
}

// The root has no parent and so isn't a top-level view itself; the levels directly beneath it are.
bool TDataRecordsView_Level::IsTopLevel() const {
    return fParent && fParent == fPanel->RootLevel();
}

void TDataRecordsView_Level::CreateGridView() {
    fPanel->SetInitializing(true);
    fCaption = fStructure ? fStructure->Caption : QString();
    // Read before this level is in its parent's list, so the count is the index it is about to
    // get.
    fLevelIndex = fParent ? fParent->SubLevels().Count() : 0;
    auto* view = new TcxGridTableViewEx(fPanel->Grid());
    ConfigureGridView(view);
    fGridView = view;
    // A top-level grid becomes one of the panel's views. A detail level's own grid stays hidden:
    // it serves as the pattern for CloneGridView, since the rows of details are shown in grids
    // made per master record.
    if (IsTopLevel())
        fPanel->AddTopLevelView(this);
    else
        view->Page()->hide();
    fPanel->SetInitializing(false);
}

TcxGridTableViewEx* TDataRecordsView_Level::CloneGridView(QWidget* AParent) const {
    auto* view = new TcxGridTableViewEx(AParent);
    ConfigureGridView(view);
    if (fGridView)
        for (int c = 0; c < fGridView->header()->count(); ++c)
            view->setColumnWidth(c, fGridView->columnWidth(c));
    return view;
}

// Sets a grid up from the panel's options and this level's names alone and changes nothing in the
// level, so the level's own grid and the clones for its details come out alike.
void TDataRecordsView_Level::ConfigureGridView(TcxGridTableViewEx* AView) const {
    TcxGridTableViewEx* view = AView;
    const TDataRecordsViewOptions& options = fPanel->Options();
    view->Page()->setObjectName(LevelID() + QStringLiteral("_Level"));
    view->setObjectName(LevelID() + QStringLiteral("_View"));
    // Shown at once, an editor opens on every cell the focus reaches.
    if (options.ReadOnly())
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    else if (options.AlwaysShowEditor())
        view->setEditTriggers(QAbstractItemView::AllEditTriggers);
    else
        view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                              QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    if (!options.ReadOnly()) view->setItemDelegate(new TRecordsView_EditDelegate(view));
    // Typing can serve one purpose only: in an editable grid a typed key opens the cell's editor,
    // so searching by typing is kept for read-only ones.
    view->SetIncrementalSearch(options.ReadOnly());
    view->SetIndicator(options.Indicator());
    view->SetSelectionCheckBoxes(options.SelectionWithCheckbox());
    view->SetCellSelect(options.CellSelect());
    view->setSelectionBehavior(options.CellSelect() ? QAbstractItemView::SelectItems
                                                    : QAbstractItemView::SelectRows);
    if (!options.MultiSelect())
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    else
        view->SetPersistentMultiSelect(options.PersistMultiSelect());
    view->header()->setVisible(options.ShowHeader());
    view->SetGridLines(options.GridLines());
    view->setWordWrap(options.Multiline());
    // With uniform heights the tree view measures one row and takes the others as equal, which is
    // quick for long lists. Wrapped text makes rows differ in height, so it has to be off then.
    view->setUniformRowHeights(!options.Multiline());
    view->header()->setStretchLastSection(true);
    view->header()->setSectionsMovable(false);
    // Keeps the tree view from sorting the model itself when a header is clicked; the level does
    // its sorting through PerformSorting.
    view->setSortingEnabled(false);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, TStyleColors::ToQColor(fPanel->Color()));
    palette.setColor(QPalette::AlternateBase, TStyleColors::ToQColor(fPanel->EvenColor()));
    view->setPalette(palette);
    // Alternate painting is switched on only if the two row colours differ, as it would change
    // nothing otherwise.
    view->setAlternatingRowColors(fPanel->Color() != fPanel->EvenColor());
    view->setFont(fPanel->font());
}

void TDataRecordsView_Level::CreateSubLevelGridViews() {
    // Runs once per level. Each level added here builds its own detail levels in its constructor,
    // so one call sets up the whole tree beneath this one. A level without a structure isn't
    // marked as done.
    if (fSubLevelsCreated || !fStructure) return;
    fSubLevelsCreated = true;
    for (const TRef<TRecordsViewStructure>& sub : fStructure->SubLevels)
        fSubLevels.Add(sub.get());
}

void TDataRecordsView_Level::CreateGridViewFields() {
    if (!fStructure || !fGridView) return;
    fPanel->SetInitializing(true);
    const QFontMetricsF metrics(fPanel->font());
    const double charWidth = fPanel->DescaleValueF(metrics.horizontalAdvance(u'0'));
    const double clientWidth = fPanel->DescaleValueF(fPanel->width());
    int32_t index = 0;
    for (const auto& column : fStructure->Columns) {
        // A column that has its number keeps it, but still counts: with the indexes 0, -1, -1 the
        // two unnumbered columns get 1 and 2. This matters when a structure comes here a second
        // time.
        if (column->ColumnIndex >= 0) {
            ++index;
            continue;
        }
        column->ColumnIndex = index++;
        const TVariant width = column->DisplayWidth();
        const QString text = V2Str(width).trimmed();
        // Blank, "auto" and unreadable widths set nothing here; of these, ApplyBestFit later
        // handles the "auto" ones.
        if (!text.isEmpty() && text.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0 &&
            TUISize::IsValidValue(width)) {
            // Relative widths are resolved against the panel's width and the width of a "0", both
            // taken back to unscaled units, and the result is scaled once at the end. A result of
            // 200 at a scale of 1.5 becomes 300 pixels.
            const double pixels = TUISize::GetF(width, clientWidth, charWidth, 0) * fPanel->ScaleFactor();
            fGridView->setColumnWidth(column->ColumnIndex, int(std::lround(pixels)));
        }
    }
    // The model knows its columns once the data view exists; hidden columns are set after it.
    fPanel->SetInitializing(false);
}

// Binds the level to records, and can be called again with others: the data view is made on the
// first call and reused. The filter is applied after the load and the hidden columns are set last,
// when the grid has its model.
void TDataRecordsView_Level::InitView(const TVariant& ARecords) {
    if (!fDataView) fDataView = std::make_unique<TDataRecordsView_DataView>(fPanel, this);
    fDataView->InitDataView(nullptr, fGridView, ARecords);
    fDataView->LoadData();
    if (fStructure && fStructure->Filter) fDataView->FilterApply();
    if (fStructure)
        for (const auto& column : fStructure->Columns)
            if (column->ColumnIndex >= 0) fGridView->setColumnHidden(column->ColumnIndex, !column->IsVisible());
}

void TDataRecordsView_Level::Activate() {
    if (IsTopLevel()) fPanel->RootLevel()->SetActiveLevelIndex(fLevelIndex);
}

void TDataRecordsView_Level::SetActiveLevelIndex(int32_t AIndex) {
    // An index outside the levels is ignored and the active level stays as it was.
    if (AIndex < 0 || AIndex >= fSubLevels.Count()) return;
    fActiveLevelIndex = AIndex;
    // For the root, the tabs are shown or hidden before one is made active, and that second step
    // is skipped when the panel has no tabs.
    if (this == fPanel->RootLevel()) fPanel->ShowTopLevelTabs(fTabsVisible);
    if (this == fPanel->RootLevel() && fPanel->LevelTabs()) fPanel->SetActiveTopLevel(AIndex);
}

// Tabs need at least one caption and either several levels or the panel's option to show them
// regardless. Two levels without captions get no tabs; a single one with a caption gets them only
// by that option. Deeper levels keep the result without telling the panel.
void TDataRecordsView_Level::CalcTabApperance() {
    bool captions = false;
    for (int32_t i = 0; i < fSubLevels.Count(); ++i)
        captions = captions || !fSubLevels.Get(i)->Caption().isEmpty();
    fTabsVisible = captions && (fSubLevels.Count() > 1 || fPanel->ShowLevelTabsAlways());
    if (this == fPanel->RootLevel()) fPanel->ShowTopLevelTabs(fTabsVisible);
}

void TDataRecordsView_Level::SetCaption(const QString& AValue) {
    fCaption = AValue;
    if (IsTopLevel()) fPanel->SetTopLevelCaption(this);
}

void TDataRecordsView_Level::ApplyBestFit() {
    if (!fGridView || !fStructure) return;
    // Only columns asking for "auto" fit their header and the rows handed out so far; fixed and
    // blank widths are left as they are.
    for (const auto& column : fStructure->Columns) {
        // Columns without a number and hidden ones are passed over: fitting a hidden column would
        // measure cells nobody sees.
        if (column->ColumnIndex < 0 || fGridView->isColumnHidden(column->ColumnIndex)) continue;
        if (V2Str(column->DisplayWidth()).trimmed().compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) continue;
        // A column that shows nothing but lookup images has no text to measure, so it gets the
        // width of one icon.
        if (column->IsStaticLookupOnlyImages() && fPanel->Icons())
            fGridView->setColumnWidth(column->ColumnIndex, fPanel->Icons()->Size().width());
        else
            fGridView->resizeColumnToContents(column->ColumnIndex);
    }
}

int32_t TDataRecordsView_Level::Level() const {
    // Every level counts as level 0: the chain adds nothing per step.
    return 0;
}

// Builds the name from the parent's down to the root, which is "RecordView". The root's second
// level is "RecordView_0_1", and that level's first detail level "RecordView_0_1_0_0". The middle
// number comes from Level and is 0 throughout, so the index at the end tells siblings apart.
QString TDataRecordsView_Level::LevelID() const {
    if (!fParent) return QStringLiteral("RecordView");
    return QStringLiteral("%1_%2_%3").arg(fParent->LevelID()).arg(Level()).arg(fLevelIndex);
}

// Joins the grid's object name and the column's name with nothing between: a column Price in the
// first top-level view is "RecordView_0_0_ViewPrice". An index outside the structure's columns
// gives an empty string.
QString TDataRecordsView_Level::ColumnName(int32_t AColumn) const {
    if (!fGridView || !fStructure || AColumn < 0 || AColumn >= int32_t(fStructure->Columns.size())) return {};
    return fGridView->objectName() + fStructure->Columns[size_t(AColumn)]->Name();
}

TDataRecordsView_Level* TDataRecordsView_Level::GetNearestVisibleSibling(bool ANext) const {
    // The root has no siblings, so it answers with itself, and callers get a level in every case.
    if (!fParent) return const_cast<TDataRecordsView_Level*>(this);
    TDataRecordsView_Levels& siblings = fParent->SubLevels();
    int32_t index = fLevelIndex;
    for (;;) {
        const int32_t next = index + (ANext ? 1 : -1);
        // The search stops at either end of the list and doesn't wrap around to the other.
        if (next < 0 || next >= siblings.Count()) break;
        index = next;
        if (siblings.Get(index)->IsVisible()) break;
    }
    return index >= 0 && index < siblings.Count() ? siblings.Get(index) : const_cast<TDataRecordsView_Level*>(this);
}
