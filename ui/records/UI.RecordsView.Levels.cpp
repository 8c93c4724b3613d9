/*
 * Shows a record set or an array of values as rows in grid views, arranged in levels. A level owns
 * its grid, its sub-levels and, once it is given records, a data view, which in turn owns the
 * model. Loading counts the records and resets the model, which hands out rows page by page while
 * cell values are read on demand. Events of the record set become single-row changes where the
 * counts agree and a full reload otherwise. Focus and selection reach the panel through its delay
 * timers and are muted while data is being loaded.
 */
#include "ui/records/UI.RecordsView.h"

#include "ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.UISize.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>

namespace {

using namespace TRecordsViewRecordHelper;
namespace Rows = TRecordsViewRecordsHelper;

// A value that is not an interface gives a null reference, so callers can test the result
// directly.
TRef<IUIAttributes> AttributesOf(const TVariant& AValue) {
    TRef<IUIAttributes> list;
    if (AValue.IsInterface()) TUIAttributes::IsAttributesObjectExplicit(AValue, list);
    return list;
}

bool MouseButtonDown() {
    return (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton)) != 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TRecordsViewModel

TRecordsViewModel::TRecordsViewModel(TDataRecordsView_DataView* ADataView) : fDataView(ADataView) {}

TRecordsView_Column* TRecordsViewModel::Column(int ASection) const {
    TRecordsViewStructure* structure = fDataView->GetViewStructure();
    // Null covers both a missing structure and a section out of range; callers test for it before
    // using the column.
    if (!structure || ASection < 0 || ASection >= int(structure->Columns.size())) return nullptr;
    return structure->Columns[size_t(ASection)].get();
}

int TRecordsViewModel::rowCount(const QModelIndex& AParent) const {
    // The model is flat: a valid parent has no children. Only the rows handed out so far are
    // counted, not the total.
    return AParent.isValid() ? 0 : fFetched;
}

int TRecordsViewModel::columnCount(const QModelIndex& AParent) const {
    TRecordsViewStructure* structure = fDataView->GetViewStructure();
    return AParent.isValid() || !structure ? 0 : int(structure->Columns.size());
}

bool TRecordsViewModel::canFetchMore(const QModelIndex& AParent) const {
    return !AParent.isValid() && fFetched < fTotal;
}

void TRecordsViewModel::fetchMore(const QModelIndex& AParent) {
    if (AParent.isValid() || fFetched >= fTotal) return;
    // The last page may be short: with pages of 100, 250 rows arrive as 100, 100 and 50.
    const int32_t count = std::min(PageSize, fTotal - fFetched);
    beginInsertRows(QModelIndex(), fFetched, fFetched + count - 1);
    fFetched += count;
    endInsertRows();
}

// Hands out rows up to the end of the page that holds AIndex, in one insertion, so that a row far
// down can be focused or selected.
void TRecordsViewModel::FetchTo(int32_t AIndex) {
    if (AIndex < fFetched || fFetched >= fTotal) return;
    // With pages of 100 and 250 rows, index 120 gives last = 199, and index 230 gives 249 because
    // the total caps it.
    const int32_t last = std::min(fTotal - 1, (AIndex / PageSize + 1) * PageSize - 1);
    beginInsertRows(QModelIndex(), fFetched, last);
    fFetched = last + 1;
    endInsertRows();
}

void TRecordsViewModel::Reset(int32_t ACount) {
    beginResetModel();
    // A negative count is treated as empty. Only the first page is handed out at once.
    fTotal = std::max(0, ACount);
    fFetched = std::min(PageSize, fTotal);
    // The cache is emptied before the reset ends, because views read cells again as soon as they
    // are told.
    fGetterValues.clear();
    endResetModel();
}

void TRecordsViewModel::RowChanged(int32_t ARow) {
    // This also ignores the -1 of a record that was not found, and rows the views have not been
    // given yet.
    if (ARow < 0 || ARow >= fFetched) return;
    // Shifting the key right by 16 bits gives back its row, so only this row's cached getter
    // values are dropped.
    for (auto it = fGetterValues.begin(); it != fGetterValues.end();)
        it = (it->first >> 16) == ARow ? fGetterValues.erase(it) : std::next(it);
    emit dataChanged(index(ARow, 0), index(ARow, std::max(0, columnCount() - 1)));
}

void TRecordsViewModel::RowInserted(int32_t ARow) {
    // Cached values are keyed by row number, and an insertion shifts the rows after it, so the
    // whole cache goes.
    fGetterValues.clear();
    // A row beyond those handed out only raises the total; the views get it later with its page. A
    // row equal to fFetched is appended at once.
    if (ARow < 0 || ARow > fFetched) {
        ++fTotal;
        return;
    }
    beginInsertRows(QModelIndex(), ARow, ARow);
    ++fTotal;
    ++fFetched;
    endInsertRows();
}

void TRecordsViewModel::RowRemoved(int32_t ARow) {
    fGetterValues.clear();
    if (ARow < 0 || ARow >= fTotal) return;
    // The views do not know this row yet, so no removal is announced and only the total shrinks.
    if (ARow >= fFetched) {
        --fTotal;
        return;
    }
    // Both counts change between the begin and end calls, as Qt requires of a model that removes
    // rows.
    beginRemoveRows(QModelIndex(), ARow, ARow);
    --fTotal;
    --fFetched;
    endRemoveRows();
}

TVariant TRecordsViewModel::GetterValue(int32_t ARow, TRecordsView_Column* AColumn, const TVariant& AElement) const {
    // Row and column share one key: row 3 and column 2 give 3 * 65536 + 2 = 196610. The mask keeps
    // the column out of the row's bits.
    const int64_t key = (int64_t(ARow) << 16) | int64_t(AColumn->ColumnIndex & 0xFFFF);
    const auto found = fGetterValues.find(key);
    if (found != fGetterValues.end()) return found->second;
    // The getter is called once per cell, and its result serves later reads until the row changes
    // or rows shift.
    TVariant value = TUIAttribute::CallGetter(AColumn->ValueGetter(), AElement);
    fGetterValues.emplace(key, value);
    return value;
}

QString TRecordsViewModel::DisplayText(int32_t ARow, TRecordsView_Column* AColumn) const {
    const TVariant value = fDataView->CellValue(ARow, AColumn);
    if (VarIsNullOrEmptyOrClear(value)) return {};
    // A date value that stands for no date shows as an empty cell.
    if (VarIsDate(value) && IsNoDate(value.RawDouble())) return {};
    if (AColumn->DataType() == dtDateTime) return AColumn->ValueToStr(value);
    // Objects and arrays have no cell text. The date-time case comes first, so such a column
    // formats its value itself.
    if (value.IsInterface() || value.IsArray()) return {};
    return V2Str(value);
}

QVariant TRecordsViewModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= fFetched) return {};
    TRecordsView_Column* column = Column(AIndex.column());
    if (!column) return {};
    switch (ARole) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell text, so a value cut off by a narrow column can still be read.
    case Qt::ToolTipRole:
        return DisplayText(AIndex.row(), column);
    case Qt::TextAlignmentRole:
        // The column decides the horizontal alignment; the vertical one is the same for all cells.
        return QVariant::fromValue(column->Alignment() | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TRecordsViewModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal) return {};
    TRecordsView_Column* column = Column(ASection);
    if (!column) return {};
    if (ARole == Qt::DisplayRole) return column->Label();
    if (ARole == Qt::TextAlignmentRole) return QVariant::fromValue(column->Alignment() | Qt::AlignVCenter);
    return {};
}

// ---------------------------------------------------------------------------------------------
// TDataRecordsView_DataView

TDataRecordsView_DataView::TDataRecordsView_DataView(TDataRecordsView* APanel, TDataRecordsView_Level* ALevel)
    : fPanel(APanel), fLevel(ALevel), fModel(std::make_unique<TRecordsViewModel>(this)) {}

// Pending timer procedures are dropped first because they hold this pointer. The connections are
// then cut and the model is taken from the grid before the members that both refer to are
// destroyed.
TDataRecordsView_DataView::~TDataRecordsView_DataView() {
    ClearData();
    for (const QMetaObject::Connection& c : fConnections)
        QObject::disconnect(c);
    if (fGridView) {
        fGridView->setModel(nullptr);
        fGridView->SetDataView(nullptr);
    }
    Unsubscribe();
    fRecords.Clear();
}

void TDataRecordsView_DataView::Unsubscribe() {
    // A null set means nothing is subscribed, so a repeated call does nothing.
    if (!fSet) return;
    fSet->Unsubscribe(static_cast<IOnRecordsDestroy*>(this));
    fSet = nullptr;
}

TRecordsViewStructure* TDataRecordsView_DataView::GetViewStructure() const {
    return fLevel ? fLevel->Structure() : nullptr;
}

void TDataRecordsView_DataView::InitDataView(TDataRecordsView_DataView* AMaster, TcxGridTableViewEx* AGridView,
                                             const TVariant& ARecords) {
    // The old rows, timers and subscription go before the records are replaced, so nothing still
    // refers to the previous source.
    ClearData();
    Unsubscribe();
    fRecords = ARecords;
    // Only a record set can report changes; other sources are shown without a subscription.
    if (TRecords* set = Rows::AsRecords(ARecords)) {
        fSet = set;
        set->Subscribe(static_cast<IOnRecordsDestroy*>(this), false);
    }
    // When the grid is the same, its model and connections are kept; connecting again would report
    // each event twice.
    if (fGridView != AGridView) {
        for (const QMetaObject::Connection& c : fConnections)
            QObject::disconnect(c);
        fConnections.clear();
        fGridView = AGridView;
        if (fGridView) {
            fGridView->SetDataView(this);
            // Setting a model gives the grid a new selection model, so ConnectView has to come
            // after it.
            fGridView->setModel(fModel.get());
            ConnectView();
        }
    }
    fMaster = AMaster;
    CalcVisibility();
}

void TDataRecordsView_DataView::ConnectView() {
    QItemSelectionModel* selection = fGridView->selectionModel();
    // The grid is the context object, so Qt drops the connection with it; the stored handles serve
    // when this data view goes first.
    fConnections.push_back(QObject::connect(selection, &QItemSelectionModel::currentRowChanged, fGridView,
                                            [this] { FocusedRowChanged(); }));
    fConnections.push_back(QObject::connect(selection, &QItemSelectionModel::selectionChanged, fGridView,
                                            [this] { SelectionChanged(); }));
    fConnections.push_back(QObject::connect(fGridView, &QAbstractItemView::doubleClicked, fGridView, [this] {
        // A double click starts the same delayed activation as the Enter key, so a quick repeat
        // activates once.
        fPanel->ActivateDelayTimer.Run(this, [this] { fPanel->DoRecordActivate(this); }, false);
    }));
}

void TDataRecordsView_DataView::FocusedRowChanged() {
    // Changes caused by loading, clearing or deleting rows are not the user's and are not
    // reported.
    if (fDataLock > 0 || fPanel->GetCleaning()) return;
    // The delay spares the panel a call per row while an arrow key is held down. A pressed mouse
    // button means a deliberate choice, which is reported at once.
    const bool atOnce = !fPanel->Options().SelectionDelay() || !fEnableSelectionDelay || MouseButtonDown();
    // A request still pending for the previously focused record must not run for the new one.
    fPanel->AccessDelayTimer.Clear(this);
    fPanel->FocusDelayTimer.Run(this, [this] { fPanel->DoFocusRecord(this); }, atOnce);
}

void TDataRecordsView_DataView::SelectionChanged() {
    if (fDataLock > 0 || fPanel->GetCleaning()) return;
    const bool atOnce = !fPanel->Options().SelectionDelay() || !fEnableSelectionDelay || MouseButtonDown();
    // Focus and selection have separate timers, so one click can report both without either
    // replacing the other.
    fPanel->SelectionDelayTimer.Run(this, [this] { fPanel->DoSelectedRecord(this); }, atOnce);
}

void TDataRecordsView_DataView::CalcVisibility() {
    fVisible = true;
}

int32_t TDataRecordsView_DataView::RecordCount() const {
    // Counts the source itself, whereas GetRecordCount gives the total the model was last told.
    // The two can differ until a reload or a row event.
    return Rows::Count(fRecords);
}

TVariant TDataRecordsView_DataView::Record(int32_t AIndex) const {
    return Rows::Get(fRecords, AIndex);
}

int32_t TDataRecordsView_DataView::GetRecordCount() const {
    return fModel->Total();
}

void TDataRecordsView_DataView::LoadData() {
    if (fDataLoaded) return;
    CalcVisibility();
    // Leaving here keeps the data marked as not loaded, so a later call tries again.
    if (!fVisible || !fGridView) return;
    // The lock, the cleaning flag and the update lock are taken together and released on both ways
    // out, the exception path included.
    ++fDataLock;
    fPanel->SetCleaning(true);
    BeginUpdate();
    try {
        ClearData();
        // Set after ClearData, which resets the flag.
        fDataLoaded = true;
        const int32_t count = RecordCount();
        // The first record stands for all when the columns' field indexes are matched.
        if (TRecordsViewStructure* structure = GetViewStructure(); structure && count > 0)
            structure->SyncIndexes(Record(0));
        fModel->Reset(count);
    } catch (...) {
        EndUpdate();
        fPanel->SetCleaning(false);
        --fDataLock;
        throw;
    }
    EndUpdate();
    fPanel->SetCleaning(false);
    --fDataLock;
    // Called after the locks are released, because a held lock would only postpone the fit.
    ApplyBestFit();
}

void TDataRecordsView_DataView::ReloadData() {
    fDataLoaded = false;
    LoadData();
}

void TDataRecordsView_DataView::ClearData() {
    // With the delay off, an event raised by the reset below is not queued on timers that were
    // just cleared.
    fEnableSelectionDelay = false;
    // Each timer drops its procedure only if this view asked for it; requests of other views on
    // the panel stay.
    fPanel->ActivateDelayTimer.Clear(this);
    fPanel->FocusDelayTimer.Clear(this);
    fPanel->SelectionDelayTimer.Clear(this);
    fPanel->AccessDelayTimer.Clear(this);
    // An already empty model is not reset, which spares the grid a needless refresh.
    if (fModel->Total() > 0) fModel->Reset(0);
    fDataLoaded = false;
    fEnableSelectionDelay = true;
}

TVariant TDataRecordsView_DataView::LookupValue(TRecord* ARecord, TRecordsView_Column* AColumn) const {
    TClassFieldLookupDefinition* lookup = AColumn->LookUp();
    TClassFields* fields = lookup ? lookup->NormalizedFields() : nullptr;
    if (!fields || fields->Count() == 0) return TVariant::Null();
    // Lookup results sit in the record under the column's name, an underscore and the field's
    // name: column Customer with field City reads Customer_City.
    const QString prefix = AColumn->Name() + u'_';
    if (fields->Count() == 1) {
        // A single field returns its raw value and so keeps its type, while several fields are
        // joined into one text.
        const int32_t index = ARecord->IndexOfField(prefix + fields->Get(0)->GetName());
        return index >= 0 ? ARecord->GetValueByIndex(index) : TVariant::Null();
    }
    QString text;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        TClassField* field = fields->Get(i);
        // Fields not flagged for the result are left out of the text, as are those the record does
        // not have.
        if (!field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inResult)) continue;
        const int32_t index = ARecord->IndexOfField(prefix + field->GetName());
        if (index < 0) continue;
        const TVariant value = ARecord->GetValueByIndex(index);
        QString part = AColumn->ValueToStr(value);
        // A static lookup shows the label of the item that equals the stored value; without a
        // match the formatted value stays.
        if (field->IsStaticLookup() && field->GetStaticLookUp()) {
            TClassFieldStaticLookupItems* items = field->GetStaticLookUp()->GetValues();
            for (int32_t j = 0; j < items->Count(); ++j)
                if (RecordsViewValuesEqual(items->Get(j)->GetValue(), value)) {
                    part = items->Get(j)->GetLabel();
                    break;
                }
        }
        // Parts are joined with a space: 12 and Oslo become "12 Oslo". An empty start adds no
        // leading space.
        text = text.isEmpty() ? part : text + u' ' + part;
    }
    return text;
}

TVariant TDataRecordsView_DataView::RecordValue(TRecord* ARecord, TRecordsView_Column* AColumn) const {
    // The order decides the source: lookup first, then the record's script value for calculated or
    // overridden columns, and then the stored field.
    if (AColumn->IsLookup() && AColumn->Field) return LookupValue(ARecord, AColumn);
    if ((AColumn->IsCalculated() || AColumn->IsOverridden()) && !AColumn->jsName().isEmpty())
        return ARecord->GetJSValueByName(AColumn->jsName());
    // Once the panel has its own field list, columns are matched by name, since their positions
    // need not follow the record's fields.
    const bool byName = !VarIsNullOrEmpty(fPanel->Fields()) || AColumn->Index < 0;
    if (byName) {
        // A name the record lacks reads as null: the grid shows no text for it.
        const int32_t index = AColumn->Name().isEmpty() ? -1 : ARecord->IndexOfField(AColumn->Name());
        return index >= 0 ? ARecord->GetValueByIndex(index) : TVariant::Null();
    }
    // An index past the record's last field reads as null.
    return AColumn->Index < ARecord->FieldCount() ? ARecord->GetValueByIndex(AColumn->Index) : TVariant::Null();
}

TVariant TDataRecordsView_DataView::CellValue(int32_t ARow, TRecordsView_Column* AColumn) const {
    TRecordsViewStructure* structure = GetViewStructure();
    // A record set is read through its records directly; other sources go through the generic
    // element access below.
    if (TRecords* set = Rows::AsRecords(fRecords)) {
        if (ARow < 0 || ARow >= set->Count()) return {};
        TRecord* record = set->Get(ARow);
        // The indexes are matched here if loading has not done it, as the reads below depend on
        // them.
        if (structure && !structure->IndexesSynced) const_cast<TRecordsViewStructure*>(structure)->SyncIndexes(From(record));
        // A value getter wins over the stored value, and its result comes from the model's cache
        // when present.
        if (AColumn->ValueGetter()) return fModel->GetterValue(ARow, AColumn, From(record));
        return RecordValue(record, AColumn);
    }
    const TVariant element = Record(ARow);
    if (structure && !structure->IndexesSynced) structure->SyncIndexes(element);
    if (AColumn->ValueGetter()) return fModel->GetterValue(ARow, AColumn, element);
    if (TRecord* record = AsRecord(element)) return RecordValue(record, AColumn);
    if (const TRef<IUIAttributes> list = AttributesOf(element)) {
        // Attribute lists follow the same rule as records: by name when the panel has fields,
        // otherwise by position.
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
    // With Index -1 and ColumnIndex 2, element 2 is read. An element that is no array has no
    // columns and gives null.
    if (index < 0 || !element.IsArray()) return TVariant::Null();
    return Value(element, index);
}

TVariant TDataRecordsView_DataView::FocusedRecord() const {
    const int32_t index = GetFocusedRecordIndex();
    // The grid's current row is checked against the model's total, so a missing or outdated row
    // gives an empty value.
    return index >= 0 && index < GetRecordCount() ? Record(index) : TVariant();
}

int32_t TDataRecordsView_DataView::GetFocusedRecordIndex() const {
    // Returns -1 without a grid, without a selection model or without a current row.
    if (!fGridView || !fGridView->selectionModel()) return -1;
    const QModelIndex current = fGridView->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TDataRecordsView_DataView::SetFocusedRecordIndex(int32_t AIndex) {
    if (!fGridView || AIndex < 0 || AIndex >= GetRecordCount()) return;
    // The model gives a valid index only for rows already handed out, so the page has to be
    // fetched first.
    fModel->FetchTo(AIndex);
    // Focusing replaces the whole selection, unlike TrySelectedRecord, which adds to it.
    fGridView->selectionModel()->setCurrentIndex(fModel->index(AIndex, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TVariant TDataRecordsView_DataView::SelectedRecords() const {
    std::vector<int32_t> rows;
    if (fGridView && fGridView->selectionModel())
        for (const QModelIndex& index : fGridView->selectionModel()->selectedRows())
            rows.push_back(index.row());
    // Qt promises no order for the selected rows; sorting returns the records in the order shown.
    std::sort(rows.begin(), rows.end());
    // With nothing selected the bounds are 0 and -1, which describe an empty array.
    TVariant result = TVariant::CreateArray(varVariant, 0, int32_t(rows.size()) - 1);
    for (size_t i = 0; i < rows.size(); ++i)
        result.PutElement(int32_t(i), Record(rows[i]));
    return result;
}

void TDataRecordsView_DataView::ClearSelection() {
    if (fGridView && fGridView->selectionModel()) fGridView->selectionModel()->clearSelection();
}

bool TDataRecordsView_DataView::TryFocusRecord(const std::vector<TVariant>& APath) {
    // Rows have no nesting here, so only a path of exactly one record can be found.
    if (APath.size() != 1) return false;
    const int32_t index = Rows::IndexOfRecord(fRecords, APath.back());
    if (index < 0) return false;
    SetFocusedRecordIndex(index);
    return true;
}

bool TDataRecordsView_DataView::TrySelectedRecord(const std::vector<TVariant>& APath) {
    if (APath.size() != 1 || !fGridView) return false;
    const int32_t index = Rows::IndexOfRecord(fRecords, APath.back());
    if (index < 0) return false;
    // Fetched for the same reason as in SetFocusedRecordIndex; the focus itself stays where it is.
    fModel->FetchTo(index);
    fGridView->selectionModel()->select(fModel->index(index, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    return true;
}

void TDataRecordsView_DataView::BeginUpdate() {
    // This counter nests on its own and the grid keeps another one, so each call has to be paired
    // with an EndUpdate.
    ++fUpdateLock;
    if (fGridView) fGridView->BeginUpdate();
}

void TDataRecordsView_DataView::EndUpdate() {
    if (fUpdateLock == 0) return;
    --fUpdateLock;
    if (fGridView) fGridView->EndUpdate();
    // A best fit asked for during the update was only noted; it runs once, after the outermost
    // end.
    if (fUpdateLock == 0 && fApplyBestFitRequried) ApplyBestFit();
}

void TDataRecordsView_DataView::ApplyBestFit() {
    // Measuring columns during an update would work on unfinished rows, so the request is
    // remembered instead.
    if ((fGridView && fGridView->IsUpdateLocked()) || fPanel->UpdateLocked()) {
        fApplyBestFitRequried = true;
        return;
    }
    fApplyBestFitRequried = false;
    if (fLevel) fLevel->ApplyBestFit();
}

// ----- the set's events -----

void TDataRecordsView_DataView::OnRecordsAfterInsert(TRecords*, TRecord* ARecord) {
    // Before the first load there are no rows to adjust; loading will count the new record anyway.
    if (!fDataLoaded || !fSet) return;
    const int32_t row = fSet->IndexOf(ARecord);
    // A single insertion is valid only if the set is exactly one record ahead of the model: 11
    // against 10 inserts a row, 13 against 10 reloads.
    if (row < 0 || fSet->Count() != fModel->Total() + 1)
        ReloadData();
    else
        fModel->RowInserted(row);
}

void TDataRecordsView_DataView::OnRecordBeforeDelete(TRecord* ARecord) {
    // The position has to be noted now, because after the deletion the set can no longer find the
    // record.
    fDeletingRow = fSet ? fSet->IndexOf(ARecord) : -1;
}

void TDataRecordsView_DataView::OnRecordAfterDelete(TRecord*) {
    const int32_t row = fDeletingRow;
    // Cleared at once, so that a later event cannot reuse an old position.
    fDeletingRow = -1;
    if (!fDataLoaded || !fSet) return;
    // The counterpart of the insertion check: the set must be exactly one record behind the model,
    // otherwise all rows are read again.
    if (row < 0 || fSet->Count() != fModel->Total() - 1)
        ReloadData();
    else
        fModel->RowRemoved(row);
}

void TDataRecordsView_DataView::OnRecordAfterChange(TRecord* ARecord, int32_t, const QString&) {
    if (!fDataLoaded || !fSet) return;
    fModel->RowChanged(fSet->IndexOf(ARecord));
}

void TDataRecordsView_DataView::OnRecordsClear(TRecords*) {
    // The panel hears of the clearing before the rows are reloaded.
    fPanel->DoClearRecords(this, fRecords);
    if (fDataLoaded) ReloadData();
}

void TDataRecordsView_DataView::OnRecordsClose(TRecords*) {
    if (fDataLoaded) ReloadData();
}

void TDataRecordsView_DataView::OnRecordsAfterSort(TRecords*) {
    // Sorting can move any row, so neither the rows nor the getter cache can be kept.
    if (fDataLoaded) ReloadData();
}

void TDataRecordsView_DataView::OnRecordsDestroy(TRecords* ARecords) {
    if (ARecords != fSet) return;
    // The pointer is dropped without unsubscribing because the set is being destroyed; Unsubscribe
    // then finds nothing to do.
    fSet = nullptr;
    fModel->Reset(0);
    fRecords.Clear();
}

// ---------------------------------------------------------------------------------------------
// TDataRecordsView_Levels

TDataRecordsView_Level* TDataRecordsView_Levels::Add(TRecordsViewStructure* AStructure) {
    // The level is built before it joins the list, so the Count it reads as its own index is its
    // future position: the first gets 0.
    fItems.push_back(std::make_unique<TDataRecordsView_Level>(fParent->Panel(), fParent, AStructure));
    fParent->CalcTabApperance();
    return fItems.back().get();
}

namespace {

// Columns stay visible only where the template has a column of that name; sub-structures follow
// the template's by position, those without one are hidden entirely.
void ProcessVisibility(TRecordsViewStructure* ATemplate, TRecordsViewStructure* AStructure) {
    for (const auto& column : AStructure->Columns)
        column->SetVisible(ATemplate && ATemplate->ColumnsByName(column->Name()) != nullptr);
    for (size_t i = 0; i < AStructure->SubLevels.size(); ++i)
        ProcessVisibility(ATemplate && i < ATemplate->SubLevels.size() ? ATemplate->SubLevels[i].get() : nullptr,
                          AStructure->SubLevels[i].get());
}

} // namespace

TDataRecordsView_Level* TDataRecordsView_Levels::Add(const TVariant& ARecords) {
    TDataRecordsView* panel = fParent->Panel();
    TRecordsViewStructure* parentStructure = fParent->Structure();
    // The template is found by position: with two levels present, the new one uses the parent
    // structure's sub-structure 2, if it exists.
    TRecordsViewStructure* templ = parentStructure && size_t(Count()) < parentStructure->SubLevels.size()
                                       ? parentStructure->SubLevels[size_t(Count())].get()
                                       : nullptr;
    TRef<TRecordsViewStructure> structure;
    // A data class is preferred as the source of columns; a set without one falls back to its own
    // fields.
    if (TDataRecords* set = Rows::AsDataRecords(ARecords); set && set->GetDataClass())
        structure = TRecordsViewStructure::FromDataClass(panel, parentStructure, nullptr, nullptr, nullptr, nullptr,
                                                         set->GetDataClass(), -1);
    else if (TRecords* records = Rows::AsRecords(ARecords))
        structure = TRecordsViewStructure::FromFields(panel, parentStructure, nullptr, nullptr, nullptr, nullptr,
                                                      records->__Fields());
    if (structure && templ) ProcessVisibility(templ, structure.get());
    // For records that describe no columns, the template itself becomes the structure. Without
    // either, the level cannot be built.
    if (!structure) structure = TRef<TRecordsViewStructure>(templ);
    if (!structure)
        throw Exception(QStringLiteral("RecordsView initialization is not possible without view structure "
                                       "information.\r\nIf RecordsView.Source property is not a Records object, "
                                       "please specify view structure uisng RecordsView.Fields property."));
    fItems.push_back(std::make_unique<TDataRecordsView_Level>(panel, fParent, structure.get(), ARecords));
    fParent->CalcTabApperance();
    return fItems.back().get();
}

void TDataRecordsView_Levels::Clear() {
    // Levels are destroyed one by one from the last, each together with its own sub-levels.
    while (!fItems.empty())
        fItems.pop_back();
}

// ---------------------------------------------------------------------------------------------
// TDataRecordsView_Level

TDataRecordsView_Level::TDataRecordsView_Level(TDataRecordsView* APanel) : fPanel(APanel), fSubLevels(this) {}

TDataRecordsView_Level::TDataRecordsView_Level(TDataRecordsView* APanel, TDataRecordsView_Level* AParent,
                                               TRecordsViewStructure* AStructure, const TVariant& ARecords)
    : fPanel(APanel), fParent(AParent), fStructure(AStructure), fSubLevels(this) {
    // The panel stays locked while the grids are built; the catch block releases it too, so a
    // failure does not leave it frozen.
    fPanel->BeginUpdate();
    try {
        CreateGridView();
        CreateSubLevelGridViews();
        CreateGridViewFields();
    } catch (...) {
        fPanel->EndUpdate();
        throw;
    }
    fPanel->EndUpdate();
    // Comes after EndUpdate, so that no update begun here is still running when the columns are
    // measured.
    ApplyBestFit();
    // A level without records has a grid but no data view until InitView is called.
    if (!VarIsNullOrEmpty(ARecords)) InitView(ARecords);
}

TDataRecordsView_Level::~TDataRecordsView_Level() {
    // Pending procedures go first, then the sub-levels. The data view is destroyed before the grid
    // because its destructor still detaches the model from it.
    if (fDataView) fDataView->ClearData();
    fSubLevels.Clear();
    fDataView.reset();
    if (fGridView) {
        // The panel has to let go of the view before it is deleted.
        if (IsTopLevel()) fPanel->RemoveTopLevelView(this);
        delete fGridView;
        fGridView = nullptr;
    }
}

bool TDataRecordsView_Level::IsTopLevel() const {
    // Top levels are the direct children of the root; the root itself has no parent and is not
    // one.
    return fParent && fParent == fPanel->RootLevel();
}

void TDataRecordsView_Level::CreateGridView() {
    fPanel->SetInitializing(true);
    const TDataRecordsViewOptions& options = fPanel->Options();
    fCaption = fStructure ? fStructure->Caption : QString();
    // Read before this level is in its parent's list, so the count is the index it will get.
    fLevelIndex = fParent ? fParent->SubLevels().Count() : 0;
    auto* view = new TcxGridTableViewEx(fPanel->Grid());
    view->setObjectName(QStringLiteral("DataRecordsGridView%1").arg(fLevelIndex));
    view->setEditTriggers(options.ReadOnly() ? QAbstractItemView::NoEditTriggers
                                             : QAbstractItemView::AllEditTriggers);
    view->SetCellSelect(options.CellSelect());
    view->setSelectionBehavior(options.CellSelect() ? QAbstractItemView::SelectItems
                                                    : QAbstractItemView::SelectRows);
    // Persistent multi-select matters only when several rows may be selected;
    // SetPersistentMultiSelect then picks the matching selection mode.
    if (!options.MultiSelect())
        view->setSelectionMode(QAbstractItemView::SingleSelection);
    else
        view->SetPersistentMultiSelect(options.PersistMultiSelect());
    view->header()->setVisible(options.ShowHeader());
    view->SetGridLines(options.GridLines());
    view->setWordWrap(options.Multiline());
    // Wrapped text makes rows differ in height, so the faster uniform height is used only without
    // it.
    view->setUniformRowHeights(!options.Multiline());
    view->header()->setStretchLastSection(true);
    view->header()->setSectionsMovable(false);
    view->setSortingEnabled(false);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, TStyleColors::ToQColor(fPanel->Color()));
    palette.setColor(QPalette::AlternateBase, TStyleColors::ToQColor(fPanel->EvenColor()));
    view->setPalette(palette);
    // Alternating colours are switched on only when the two colours differ.
    view->setAlternatingRowColors(fPanel->Color() != fPanel->EvenColor());
    view->setFont(fPanel->font());
    fGridView = view;
    // Only top-level grids are handed to the panel; the grid of a deeper level is created hidden.
    if (IsTopLevel())
        fPanel->AddTopLevelView(this);
    else
        view->hide();
    fPanel->SetInitializing(false);
}

void TDataRecordsView_Level::CreateSubLevelGridViews() {
    if (fSubLevelsCreated || !fStructure) return;
    // The flag keeps a second call from adding the same levels again. Each added level creates its
    // own sub-levels, so the whole tree is built here.
    fSubLevelsCreated = true;
    for (const TRef<TRecordsViewStructure>& sub : fStructure->SubLevels)
        fSubLevels.Add(sub.get());
}

void TDataRecordsView_Level::CreateGridViewFields() {
    if (!fStructure || !fGridView) return;
    fPanel->SetInitializing(true);
    const QFontMetricsF metrics(fPanel->font());
    // The width of the digit 0 serves as the character unit. It and the panel width are taken
    // without scaling, which is applied once to the result.
    const double charWidth = fPanel->DescaleValueF(metrics.horizontalAdvance(u'0'));
    const double clientWidth = fPanel->DescaleValueF(fPanel->width());
    int32_t index = 0;
    for (const auto& column : fStructure->Columns) {
        // A column that already has a position keeps it and still counts, so the next new column
        // follows it.
        if (column->ColumnIndex >= 0) {
            ++index;
            continue;
        }
        column->ColumnIndex = index++;
        const TVariant width = column->DisplayWidth();
        const QString text = V2Str(width).trimmed();
        // An empty, "auto" or invalid width sets nothing here; ApplyBestFit later fits the first
        // two to their content.
        if (!text.isEmpty() && text.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0 &&
            TUISize::IsValidValue(width)) {
            // The size comes back unscaled: 80 at a scale factor of 1.5 becomes 120 pixels.
            const double pixels = TUISize::GetF(width, clientWidth, charWidth, 0) * fPanel->ScaleFactor();
            fGridView->setColumnWidth(column->ColumnIndex, int(std::lround(pixels)));
        }
    }
    // The model knows its columns once the data view exists; hidden columns are set after it.
    fPanel->SetInitializing(false);
}

void TDataRecordsView_Level::InitView(const TVariant& ARecords) {
    // The data view is created once and given new records on later calls.
    if (!fDataView) fDataView = std::make_unique<TDataRecordsView_DataView>(fPanel, this);
    fDataView->InitDataView(nullptr, fGridView, ARecords);
    fDataView->LoadData();
    // Columns are hidden only after loading, when the grid has the model and knows its columns.
    if (fStructure)
        for (const auto& column : fStructure->Columns)
            if (column->ColumnIndex >= 0) fGridView->setColumnHidden(column->ColumnIndex, !column->IsVisible());
}

void TDataRecordsView_Level::Activate() {
    // Has no effect for deeper levels, as only the children of the root can be switched to.
    if (IsTopLevel()) fPanel->RootLevel()->SetActiveLevelIndex(fLevelIndex);
}

void TDataRecordsView_Level::SetActiveLevelIndex(int32_t AIndex) {
    // An index out of range keeps the current level active.
    if (AIndex < 0 || AIndex >= fSubLevels.Count()) return;
    fActiveLevelIndex = AIndex;
    // The tabs are refreshed before the switch, which is passed on only if the panel has them.
    if (this == fPanel->RootLevel()) fPanel->ShowTopLevelTabs(fTabsVisible);
    if (this == fPanel->RootLevel() && fPanel->LevelTabs()) fPanel->SetActiveTopLevel(AIndex);
}

void TDataRecordsView_Level::CalcTabApperance() {
    bool captions = false;
    for (int32_t i = 0; i < fSubLevels.Count(); ++i)
        captions = captions || !fSubLevels.Get(i)->Caption().isEmpty();
    // Tabs need a caption: two levels with one caption show them, a single captioned level only if
    // the panel always shows tabs, and levels without captions do not.
    fTabsVisible = captions && (fSubLevels.Count() > 1 || fPanel->ShowLevelTabsAlways());
    if (this == fPanel->RootLevel()) fPanel->ShowTopLevelTabs(fTabsVisible);
}

void TDataRecordsView_Level::SetCaption(const QString& AValue) {
    fCaption = AValue;
    // A top level's caption is also its tab text, so the panel has to be told.
    if (IsTopLevel()) fPanel->SetTopLevelCaption(this);
}

void TDataRecordsView_Level::ApplyBestFit() {
    if (!fGridView || !fStructure) return;
    // Columns without a width of their own fit their header and the rows handed out so far.
    for (const auto& column : fStructure->Columns) {
        // Columns without a position yet, or hidden ones, have nothing to measure.
        if (column->ColumnIndex < 0 || fGridView->isColumnHidden(column->ColumnIndex)) continue;
        const QString width = V2Str(column->DisplayWidth()).trimmed();
        if (!width.isEmpty() && width.compare(QLatin1String("auto"), Qt::CaseInsensitive) != 0) continue;
        fGridView->resizeColumnToContents(column->ColumnIndex);
    }
}
