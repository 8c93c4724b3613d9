// The records view's selection, the deleting of the selected rows and the in-place editing through
// its delegate TRecordsView_EditDelegate.
#include "desktop/ui/records/UI.RecordsView.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataRecords.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

namespace Rows = TRecordsViewRecordsHelper;
using TRecordsViewRecordHelper::SetValue;
using UIResources::Text;
using UIResources::TUIText;

// ----- in-place editing -----

TEditProperties* TRecordsView_Column::EditProperties() {
    if (fEditProperties) return fEditProperties.get();
    const auto onError = [this](const QString& AMessage) {
        if (Control) Control->Warning(AMessage, 0);
    };
    if (IsListLookup()) {
        // Filled from the lookup's records when editing starts.
        fEditProperties = CreateListLookupEditorControl(Alignment());
    } else if (IsStaticLookup()) {
        if (Control && Control->Icons()) fIconSource = std::make_unique<TIconsImageListSource>(Control->Icons());
        fEditProperties = CreateStaticLookupEditorControl(DataType(), Size(), Alignment(), FormatEdit(),
                                                          PossibleValues(TVariant()).get(), fIconSource.get(), onError);
    } else {
        fEditProperties = CreateEditorControl(DataType(), Size(), Alignment(), FormatEdit(), onError);
    }
    return fEditProperties.get();
}

bool TDataRecordsView_DataView::OnGridViewEditing(TRecordsView_Column* AColumn) {
    if (!AColumn) return false;
    const TVariant record = FocusedRecord();
    if (AColumn->IsReadOnly(record)) return false;
    TEditProperties* properties = AColumn->EditProperties();
    if (!properties) return false;
    if (AColumn->IsListLookup() && AColumn->Index >= 0) {
        // The list follows the record: read again when a value its rule uses changed.
        if (TDataRecords* records = TRecordsViewRecordHelper::LookupRecords(record, AColumn->Index)) {
            if (TRecordsViewRecordHelper::IsLookupRecordsRuleModified(record, AColumn->Index)) records->Close();
            // Read from the server only when not open.
            if (!records->IsOpened()) records->Open();
            InitListLookupEditorControlData(*properties, AColumn->Field, TDataClassField::VisibilityFlag::inResult,
                                            records);
        }
    } else if (AColumn->IsStaticLookup()) {
        InitStaticLookupEditorControl(*properties, AColumn->PossibleValues(record).get(), properties->Images);
    }
    AColumn->UpdateButtons();
    return true;
}

TRecordsView_Column* TDataRecordsView_DataView::GetFocusedColumn() const {
    TRecordsViewStructure* structure = GetViewStructure();
    if (!fGridView || !structure) return nullptr;
    const int column = fGridView->currentIndex().column();
    for (const auto& candidate : structure->Columns)
        if (candidate->ColumnIndex == column && column >= 0) return candidate.get();
    return nullptr;
}

TVariant TDataRecordsView_DataView::OnGridViewInitEditValue(TRecordsView_Column* AColumn, QWidget* AEditor) {
    if (!AColumn) return {};
    AColumn->EditControl = AEditor;
    AColumn->EditingRecordIndex = GetFocusedRecordIndex();
    return EditValueOf(AColumn, AColumn->EditingRecordIndex);
}

TVariant TDataRecordsView_DataView::EditValueOf(TRecordsView_Column* AColumn, int32_t ARecordIndex) const {
    // A list lookup of a client record edits its key.
    if (AColumn->IsListLookup() && AColumn->Index >= 0)
        if (TRecord* record = TRecordsViewRecordHelper::AsRecord(Record(ARecordIndex)))
            return AColumn->Index < record->FieldCount() ? record->GetValueByIndex(AColumn->Index) : TVariant();
    TVariant value = CellValue(ARecordIndex, AColumn);
    if (AColumn->DataType() != dtDateTime) return value;
    // Date-times are kept in UTC and edited in local time; a blank opens as the no-date value.
    if (VarIsNullOrEmpty(value) || (value.IsString() && V2Str(value).isEmpty())) return TVariant::FromDate(NoDate);
    try {
        const TDateTime time = V2DateTime(value);
        return TVariant::FromDate(IsNoDate(time) ? NoDate : UniversalTimeToLocal(time));
    } catch (const Exception&) {
        return TVariant::FromDate(NoDate);
    }
}

void TDataRecordsView_DataView::OnGridViewEditValueChanged(TRecordsView_Column* AColumn, QWidget* AEditor) {
    if (fDataLock > 0 || !AColumn || !AEditor) return;
    const int32_t index = GetFocusedRecordIndex();
    if (index < 0) return;
    TEditProperties* properties = AColumn->EditProperties();
    if (!properties) return;
    TVariant value;
    QString text;
    GetEditorControlValue(AEditor, *properties, value, text, AColumn->DataType());
    const TEditValueType valueType = FieldDataTypeToValueTypeClass(AColumn->DataType(), false);
    ValidateGetEditorControlValue(AEditor, value, &valueType);
    TVariant record = Record(index);
    TData::EnsureValueType(value, AColumn->DataType(), false);
    const QString name = AColumn->Name();
    if (const TUIScriptFunction setter = AColumn->ValueSetter()) {
        // The change is told once the script has taken the value, with what it passes on.
        const std::weak_ptr<bool> alive = fAlive;
        TUIAttribute::CallSetter(
            setter, record, value,
            [this, alive, record, name](const TVariant& AResult) {
                if (!alive.expired()) fPanel->DoRecordsChange(this, record, name, AResult);
            },
            nullptr);
        return;
    }
    WriteCellValue(index, record, AColumn, value);
    if (TRecord* edited = TRecordsViewRecordHelper::AsRecord(record)) {
        // Edited again, a refused row is tried again as the focus leaves it.
        fEditedRecord = record;
        std::erase_if(fSaveErrors, [edited](const auto& AEntry) { return AEntry.first.get() == edited; });
    }
    fPanel->DoRecordsChange(this, record, name, value);
}

// ---------------------------------------------------------------------------------------------
// The write path of cell edits

namespace {

QString ErrorText(const std::exception& AError) {
    const auto* own = dynamic_cast<const Exception*>(&AError);
    return own ? own->Message() : QString::fromUtf8(AError.what());
}

} // namespace

QString TDataRecordsView_DataView::RowSaveError(int32_t ARecordIndex) const {
    if (fSaveErrors.empty() || ARecordIndex < 0) return {};
    TRecord* record = TRecordsViewRecordHelper::AsRecord(Record(ARecordIndex));
    for (const auto& [refused, text] : fSaveErrors)
        if (refused.get() == record) return text;
    return {};
}

void TDataRecordsView_DataView::QueuePostEditedRecord() {
    if (fPostQueued || !fGridView) return;
    fPostQueued = true;
    const std::weak_ptr<bool> alive = fAlive;
    QTimer::singleShot(0, fGridView, [this, alive] {
        if (alive.expired()) return;
        fPostQueued = false;
        PostEditedRecord();
    });
}

bool TDataRecordsView_DataView::PostEditedRecord() {
    if (fPosting || fEditedRecord.IsEmpty()) return true;
    const TVariant edited = fEditedRecord;
    TRecord* record = TRecordsViewRecordHelper::AsRecord(edited);
    const TRef<TRecord> keep(record);
    const auto forget = [&] {
        std::erase_if(fSaveErrors, [record](const auto& AEntry) { return AEntry.first.get() == record; });
    };
    int32_t row = -1;
    for (int32_t i = 0; record && i < RecordCount(); ++i)
        if (TRecordsViewRecordHelper::AsRecord(Record(i)) == record) row = i;
    if (!record || record->IsDeleted() || !record->IsChanged()) {
        fEditedRecord = TVariant();
        forget();
        RepaintRecord(row);
        return true;
    }
    fPosting = true;
    QString refusal;
    try {
        record->Save();
    } catch (const std::exception& e) {
        refusal = ErrorText(e);
    }
    fPosting = false;
    forget();
    if (refusal.isEmpty()) {
        if (fEditedRecord.IsEmpty() || TRecordsViewRecordHelper::AsRecord(fEditedRecord) == record) fEditedRecord = TVariant();
        RepaintRecord(row);
        return true;
    }
    // The edit stays, the row says why, and the focus goes back to it.
    fSaveErrors.emplace_back(keep, refusal);
    if (row >= 0 && GetFocusedRecordIndex() != row) SetFocusedRecordIndex(row);
    RepaintRecord(row);
    fPanel->DoRecordSaveError(this, edited, refusal);
    return false;
}

void TDataRecordsView_DataView::WriteCellValue(int32_t AIndex, TVariant& ARecord, TRecordsView_Column* AColumn,
                                               const TVariant& AValue) {
    if (TRecordsViewRecordHelper::AsRecord(ARecord)) {
        // The record tells its change itself, and the row is shown again from that. A lookup
        // takes the lookup record of that key.
        if (AColumn->Index < 0) return;
        if (AColumn->IsLookup())
            TRecordsViewRecordHelper::SetLookup(
                ARecord, AColumn->Index, AColumn->jsName(),
                TRecordsViewRecordHelper::LookupRecord(ARecord, AColumn->Index, AColumn->LookupKeyField(), AValue));
        else
            SetValue(ARecord, AColumn->Index, AColumn->jsName(), AValue);
        return;
    }
    // Other rows are written where their cells are read from.
    TRef<IUIAttributes> list;
    if (ARecord.IsInterface() && TUIAttributes::IsAttributesObjectExplicit(ARecord, list) &&
        !VarIsNullOrEmpty(fPanel->Fields())) {
        if (const TRef<IAttribute> attribute = list->Get(QStringView(AColumn->Name()))) attribute->SetValue(AValue);
    } else if (ARecord.IsArray()) {
        const int32_t element = AColumn->Index >= 0 ? AColumn->Index : AColumn->ColumnIndex;
        SetValue(ARecord, element, QString(), AValue);
        // The list holds its rows by value.
        if (fRecords.IsArray()) fRecords.PutElement(AIndex, ARecord);
    } else if (AColumn->Index >= 0) {
        SetValue(ARecord, AColumn->Index, QString(), AValue);
    }
    fModel->RowChanged(AIndex);
}

void TDataRecordsView_DataView::SetEditorValue(TRecordsView_Column* AColumn, QWidget* AEditor, const TVariant& AValue) {
    TEditProperties* properties = AColumn->EditProperties();
    if (!properties) return;
    {
        // Given, not typed: the editor's own change signals would write it back.
        const QSignalBlocker quiet(AEditor);
        // A date-time comes already in local time.
        auto* editor = dynamic_cast<TValueEditor*>(AEditor);
        if (AColumn->DataType() == dtDateTime && editor)
            editor->SetEditValue(AValue);
        else
            SetEditorControlValue(AEditor, *properties, AValue, AColumn->DataType());
    }
    if (auto* line = qobject_cast<QLineEdit*>(AEditor)) line->setModified(false);
    if (auto* valueEditor = dynamic_cast<TValueEditor*>(AEditor)) valueEditor->SetModified(false);
    AColumn->EditInitValue = AValue;
    AColumn->EditStartValue = TVariant();
    AColumn->EditStartText.clear();
    GetEditorControlValue(AEditor, *properties, AColumn->EditStartValue, AColumn->EditStartText, AColumn->DataType());
}

bool TDataRecordsView_DataView::IsEditorChanged(TRecordsView_Column* AColumn, QWidget* AEditor) const {
    TEditProperties* properties = AColumn ? AColumn->EditProperties() : nullptr;
    if (!properties || AColumn->EditControl != AEditor) return true;
    TVariant value;
    QString text;
    GetEditorControlValue(AEditor, *properties, value, text, AColumn->DataType());
    return text != AColumn->EditStartText || !RecordsViewValuesEqual(value, AColumn->EditStartValue);
}

void TDataRecordsView_DataView::UpdateActiveEditorValue(int32_t ARecordIndex, TRecordsView_Column* AColumn) {
    TRecordsViewStructure* structure = GetViewStructure();
    if (!structure || ARecordIndex < 0) return;
    for (const auto& column : structure->Columns) {
        if ((AColumn && column.get() != AColumn) || !column->EditControl || column->EditingRecordIndex != ARecordIndex)
            continue;
        // What the user typed stays unless the cell itself changed.
        const TVariant value = EditValueOf(column.get(), ARecordIndex);
        if (!RecordsViewValuesEqual(value, column->EditInitValue)) SetEditorValue(column.get(), column->EditControl, value);
    }
}

void TDataRecordsView_DataView::OnGridViewEditorExit(QWidget* AEditor) {
    TRecordsViewStructure* structure = GetViewStructure();
    if (!structure) return;
    for (const auto& column : structure->Columns)
        if (column->EditControl == AEditor) {
            column->EditControl = nullptr;
            column->EditingRecordIndex = -1;
        }
}

void TDataRecordsView_DataView::ActivateEditor() {
    if (!fGridView || fPanel->Options().ReadOnly()) return;
    const QModelIndex current = fGridView->currentIndex();
    if (current.isValid()) fGridView->edit(current);
}

TRecordsView_EditDelegate::TRecordsView_EditDelegate(TcxGridTableViewEx* AView)
    : TcxGridCellDelegate(AView), fView(AView) {}

TRecordsView_Column* TRecordsView_EditDelegate::Column(const QModelIndex& AIndex) const {
    TDataRecordsView_DataView* data = fView->DataView();
    TRecordsViewStructure* structure = data ? data->GetViewStructure() : nullptr;
    if (!structure || AIndex.column() < 0 || AIndex.column() >= int(structure->Columns.size())) return nullptr;
    return structure->Columns[size_t(AIndex.column())].get();
}

QWidget* TRecordsView_EditDelegate::createEditor(QWidget* AParent, const QStyleOptionViewItem&,
                                                 const QModelIndex& AIndex) const {
    TDataRecordsView_DataView* data = fView->DataView();
    TRecordsView_Column* column = Column(AIndex);
    if (!data || data->GetDataLock() || data->Model()->RecordOf(AIndex) < 0) return nullptr;
    // The editor edits the focused record.
    if (fView->currentIndex() != AIndex) fView->setCurrentIndex(AIndex);
    if (!data->OnGridViewEditing(column)) return nullptr;
    QWidget* editor = CreateValueEditor(AParent, *column->EditProperties());
    editor->setAutoFillBackground(true);
    column->CreateButtons(editor);
    // A button's key clicks it before the editor sees the key.
    editor->installEventFilter(const_cast<TRecordsView_EditDelegate*>(this));
    // A choice is written at once; typed text when the editor is left or Enter is pressed, so
    // that a half-typed value is never checked.
    auto* self = const_cast<TRecordsView_EditDelegate*>(this);
    const auto changed = [self, editor] { emit self->commitData(editor); };
    if (auto* box = qobject_cast<QCheckBox*>(editor))
        connect(box, &QCheckBox::stateChanged, editor, changed);
    else if (auto* combo = qobject_cast<QComboBox*>(editor))
        connect(combo, &QComboBox::activated, editor, changed);
    return editor;
}

bool TRecordsView_EditDelegate::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AEvent->type() == QEvent::KeyPress || AEvent->type() == QEvent::ShortcutOverride) {
        TDataRecordsView_DataView* data = fView->DataView();
        TRecordsView_Column* column = data ? data->GetFocusedColumn() : nullptr;
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        if (column && column->EditControl == AWatched && !data->GetDataLock()) {
            const int combined = key->keyCombination().toCombined() & ~int(Qt::KeypadModifier);
            if (AEvent->type() == QEvent::ShortcutOverride) {
                for (const auto& button : column->Buttons())
                    if (button->ShortCut == combined) AEvent->accept();
                return false;
            }
            try {
                if (column->CheckButtonShortcut(combined)) return true;
            } catch (const Exception& e) {
                ShowException(e);
                return true;
            }
        }
    }
    return QStyledItemDelegate::eventFilter(AWatched, AEvent);
}

void TRecordsView_EditDelegate::setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const {
    TDataRecordsView_DataView* data = fView->DataView();
    TRecordsView_Column* column = Column(AIndex);
    if (!data || !column || column->EditControl == AEditor) return;
    data->SetEditorValue(column, AEditor, data->OnGridViewInitEditValue(column, AEditor));
}

void TRecordsView_EditDelegate::setModelData(QWidget* AEditor, QAbstractItemModel*, const QModelIndex& AIndex) const {
    TDataRecordsView_DataView* data = fView->DataView();
    TRecordsView_Column* column = Column(AIndex);
    // An editor left as it was given writes nothing: a lookup put into the record meanwhile stays.
    if (!data || !data->IsEditorChanged(column, AEditor)) return;
    try {
        data->OnGridViewEditValueChanged(column, AEditor);
    } catch (const Exception& e) {
        ShowException(e);
        return;
    }
    // What was written is the editor's new unchanged state.
    if (column && column->EditControl == AEditor) {
        TVariant value;
        QString text;
        GetEditorControlValue(AEditor, *column->EditProperties(), value, text, column->DataType());
        column->EditStartValue = value;
        column->EditStartText = text;
    }
}

void TRecordsView_EditDelegate::destroyEditor(QWidget* AEditor, const QModelIndex& AIndex) const {
    if (TDataRecordsView_DataView* data = fView->DataView()) data->OnGridViewEditorExit(AEditor);
    QStyledItemDelegate::destroyEditor(AEditor, AIndex);
}

// ----- selection and deletion -----

std::vector<int32_t> TDataRecordsView_DataView::GetSelectedRecordsIndexes() const {
    std::vector<int32_t> rows;
    if (fGridView && fGridView->selectionModel())
        for (const QModelIndex& index : fGridView->selectionModel()->selectedRows()) {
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
    const auto process = [this, alive, indexes, records](const bool& AHandled) {
        if (alive.expired()) return;
        const bool canDelete = fPanel->Options().CanDelete();
        // From the highest index down, so that the lower ones stay valid.
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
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
        SmartSynchronizeSelectionAndFocus();
        fPanel->DoSelectedRecord(this);
    };
    if (fPanel->DoRecordsDelete(this, records, TAsyncHandler<bool>::New(process, {}, finalize))) return;
    process(false);
    finalize();
}

bool TDataRecordsView_DataView::KeyDown(QKeyEvent* AEvent) {
    // While an update runs the rows may not match the records: the view's keys wait.
    if (!fGridView || fGridView->IsUpdateLocked() || fPanel->UpdateLocked()) return false;
    const TDataRecordsViewOptions& options = fPanel->Options();
    const Qt::KeyboardModifiers shift = AEvent->modifiers() & ~Qt::KeypadModifier;
    TRecordsView_Column* column = GetFocusedColumn();
    // A button of the focused cell with that key clicks first.
    if (column && column->CheckButtonShortcut(AEvent->key() | int(shift))) return true;
    switch (AEvent->key()) {
    case Qt::Key_Tab:
        if (shift != Qt::ControlModifier) return false;
        ActiveteView(false);
        return true;
    case Qt::Key_Backtab:
        // Ctrl+Shift+Tab goes the other way.
        if (shift != (Qt::ControlModifier | Qt::ShiftModifier)) return false;
        ActiveteView(true);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (shift == Qt::AltModifier) {
            // The focused row collapses or expands where it stands.
            const bool keep = fGridView->DontScrollToRows();
            fGridView->SetDontScrollToRows(true);
            ExpandCurrent(AEvent->key() == Qt::Key_Right);
            fGridView->SetDontScrollToRows(keep);
            return true;
        }
        if (shift != Qt::ControlModifier) return false;
        ActiveteView(AEvent->key() == Qt::Key_Right);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Alt+Enter: the focused record's properties, no activation.
        if (shift.testFlag(Qt::AltModifier)) {
            fPanel->ShowProperties();
            return false;
        }
        RecordActivated();
        return false;
    case Qt::Key_A:
        if (shift.testFlag(Qt::ControlModifier)) SelectAll();
        return false;
    case Qt::Key_Space:
    case Qt::Key_F2:
    case Qt::Key_F4:
        if (shift != Qt::NoModifier || options.ReadOnly()) return false;
        fPanel->ActivateEditor();
        return true;
    case Qt::Key_Insert:
        if (shift != Qt::NoModifier || options.ReadOnly() || !column || !column->IsLookup()) return false;
        fPanel->DoAddLookup();
        return true;
    default:
        break;
    }
    if (AEvent->key() == Qt::Key_Delete) {
        if (!fPanel->Client() || (!options.CanDelete() && !options.CanRemove())) return false;
        const QString question = Text(options.CanDelete() ? TUIText::Delete : TUIText::Remove);
        if (ShowMessage(question, {Text(TUIText::Yes), Text(TUIText::No)}, IDI_QUESTION, 0, QString()) == 0)
            DeleteSelection();
        return true;
    }
    return false;
}

void TDataRecordsView_DataView::RecordActivated() {
    if (TRecordsViewStructure* structure = GetViewStructure(); structure && structure->MonitorUserAccess)
        fPanel->AccessDelayTimer.Run(this, [this] { TRecordsViewRecordHelper::MarkAsRead(FocusedRecord()); }, true);
    fPanel->ActivateDelayTimer.Run(this, [this] { fPanel->DoRecordActivate(this); }, false);
}

