// The "Indices" tab: the index list, a view over the working definition's own index list, and
// the operations on it: adding an index named after the class and its field, unique names,
// adding fields to the focused index, renaming within the class's prefix, deleting; a row's mark
// is the error or warning that the last verification gave the index.
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Exception.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// TClassIndicesModel

TClassIndicesModel::TClassIndicesModel(TClassDesigner* ADesigner) : QAbstractTableModel(ADesigner), fDesigner(ADesigner) {}

// The model keeps no copy of the rows, so a bare reset is enough to make the views read the
// definition again. A reset also drops the view's current row, which is why LoadIndices remembers
// that row and sets it again.
void TClassIndicesModel::Reload() {
    beginResetModel();
    endResetModel();
}

// For changes that leave the number of rows alone: the view repaints and its current row survives,
// unlike with Reload. With no rows there is no valid top-left index to announce, so nothing is
// emitted.
void TClassIndicesModel::RowsChanged() {
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1));
}

// Null while the designer holds no definition. rowCount turns that into 0 rows, and the range
// check in data() then returns before the null pointer is used.
TClassIndices* TClassIndicesModel::Indices() const {
    return fDesigner->ClassDefinition() ? fDesigner->ClassDefinition()->GetIndices() : nullptr;
}

// A valid parent means a view is asking for children of a cell, and a flat table answers 0 for
// those.
int TClassIndicesModel::rowCount(const QModelIndex& AParent) const {
    const TClassIndices* indices = Indices();
    return AParent.isValid() || !indices ? 0 : int(indices->Count());
}

int TClassIndicesModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

// An error outranks a warning when the index has both. An empty result means the row has no mark.
// ARow must be in range, which data() checks before it calls this.
QString TClassIndicesModel::MarkIcon(int ARow) const {
    TClassIndex* index = Indices()->Get(ARow);
    const auto [warning, error] = fDesigner->IndexMark(index->GetName());
    if (!error.isEmpty()) return QStringLiteral("error");
    if (!warning.isEmpty()) return QStringLiteral("warning");
    return {};
}

QVariant TClassIndicesModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    TClassIndex* index = Indices()->Get(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
        if (AIndex.column() == colName) return index->GetName();
        if (AIndex.column() == colFields) return index->GetFieldsText();
        return {};
    case Qt::CheckStateRole:
        // The check box only displays the value: flags() doesn't include Qt::ItemIsUserCheckable,
        // so the value is changed through vgIndex_Unique below the list.
        return AIndex.column() == colUnique ? QVariant(index->GetUnique() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DecorationRole:
        if (AIndex.column() == colIcon && fDesigner->Icons()) {
            const QString icon = MarkIcon(AIndex.row());
            // -1 covers both a row without a mark and an icon name that the image list doesn't
            // know. Either way the cell stays blank.
            const int at = icon.isEmpty() ? -1 : fDesigner->Icons()->GetIndexByName(icon);
            if (at >= 0) return QIcon(fDesigner->Icons()->Pixmap(at));
        }
        return {};
    default:
        return {};
    }
}

QVariant TClassIndicesModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    switch (ASection) {
    case colName:
        return QStringLiteral("Name");
    case colFields:
        return QStringLiteral("Fields");
    case colUnique:
        return QStringLiteral("Unique");
    default:
        return {};
    }
}

// Neither editable nor checkable, so the list serves only to pick an index. Its name, flag and
// fields are edited in the controls under it.
Qt::ItemFlags TClassIndicesModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------------------------
// The tab

namespace {

// The index-field column's editor: a drop-down of the class's own must fields that takes only
// listed values and posts the choice at once.
class TIndexFieldDelegate : public QStyledItemDelegate {
public:
    TIndexFieldDelegate(TClassDesigner* ADesigner, QObject* AParent) : QStyledItemDelegate(AParent), fDesigner(ADesigner) {}
    // The choices are read each time an editor opens, so they follow the definition's current
    // fields. The cast is needed because this override is const while emitting commitData and
    // closeEditor requires a non-const delegate.
    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* combo = new QComboBox(AParent);
        combo->setObjectName(QStringLiteral("gIndexFields_Field"));
        combo->addItems(fDesigner->IndexFieldChoices());
        auto* self = const_cast<TIndexFieldDelegate*>(this);
        // QComboBox::activated comes from a user's choice and not from setCurrentIndex, so filling
        // the editor in setEditorData doesn't commit and close it. The commit must come before the
        // close, while the editor still holds the choice.
        connect(combo, &QComboBox::activated, self, [self, combo] {
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }
    // Qt::MatchFixedString ignores case. A name that is not among the choices gives -1, which
    // leaves the box without a selection, and setModelData then writes nothing.
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
        auto* combo = static_cast<QComboBox*>(AEditor);
        combo->setCurrentIndex(combo->findText(AIndex.data().toString(), Qt::MatchFixedString));
    }
    // Choosing the value already in the cell writes nothing, so no itemChanged follows and the
    // definition is not reported as changed.
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
        auto* combo = static_cast<QComboBox*>(AEditor);
        if (combo->currentIndex() >= 0 && combo->currentText() != AIndex.data().toString())
            AModel->setData(AIndex, combo->currentText());
    }

private:
    TClassDesigner* fDesigner;
};

// Ctrl alone with C.
bool IsCopyKey(QEvent* AEvent) {
    if (AEvent->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(AEvent);
    return key->key() == Qt::Key_C && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

} // namespace

void TClassDesigner::BuildIndicesTab() {
    auto* layout = new QVBoxLayout(tsIndices);
    IndicesModel = new TClassIndicesModel(this);
    gIndicesView = new QTableView(tsIndices);
    gIndicesView->setObjectName(QStringLiteral("gIndicesView"));
    // The model has to be set before selectionModel() is connected further down, because setModel
    // gives the view a new selection model.
    gIndicesView->setModel(IndicesModel);
    gIndicesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    gIndicesView->setSelectionMode(QAbstractItemView::SingleSelection);
    gIndicesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gIndicesView->verticalHeader()->hide();
    gIndicesView->setColumnWidth(TClassIndicesModel::colIcon, 22);
    gIndicesView->horizontalHeader()->setStretchLastSection(false);
    gIndicesView->horizontalHeader()->setSectionResizeMode(TClassIndicesModel::colFields, QHeaderView::Stretch);
    gIndicesView->setContextMenuPolicy(Qt::ActionsContextMenu);
    PopupMenuIndices_Add = new QAction(QStringLiteral("Add"), gIndicesView);
    PopupMenuIndices_Delete = new QAction(QStringLiteral("Delete"), gIndicesView);
    gIndicesView->addActions({PopupMenuIndices_Add, PopupMenuIndices_Delete});
    layout->addWidget(gIndicesView, 1);

    auto* lower = new QHBoxLayout;
    auto* vgIndex = new QWidget(tsIndices);
    vgIndex->setObjectName(QStringLiteral("vgIndex"));
    auto* rows = new QFormLayout(vgIndex);
    vgIndex_Name = new QLineEdit(vgIndex);
    vgIndex_Name->setObjectName(QStringLiteral("vgIndex_Name"));
    // Letters, digits, the underscore and the comma, at most 31 characters.
    vgIndex_Name->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[a-z,A-Z,0-9,_]{1,31}"))), vgIndex_Name));
    vgIndex_Unique = new QCheckBox(vgIndex);
    vgIndex_Unique->setObjectName(QStringLiteral("vgIndex_Unique"));
    rows->addRow(QStringLiteral("Name"), vgIndex_Name);
    rows->addRow(QStringLiteral("Unique"), vgIndex_Unique);
    lower->addWidget(vgIndex, 1);
    gIndexFieldsView = new QTableWidget(0, 1, tsIndices);
    gIndexFieldsView->setObjectName(QStringLiteral("gIndexFieldsView"));
    gIndexFieldsView->setHorizontalHeaderLabels({QStringLiteral("Index fields")});
    gIndexFieldsView->horizontalHeader()->setStretchLastSection(true);
    gIndexFieldsView->verticalHeader()->hide();
    gIndexFieldsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    gIndexFieldsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gIndexFieldsView->setItemDelegate(new TIndexFieldDelegate(this, gIndexFieldsView));
    gIndexFieldsView->setContextMenuPolicy(Qt::ActionsContextMenu);
    PopupMenuIndexField_Add = new QAction(QStringLiteral("Add"), gIndexFieldsView);
    PopupMenuIndexField_Insert = new QAction(QStringLiteral("Insert"), gIndexFieldsView);
    PopupMenuIndexField_Delete = new QAction(QStringLiteral("Delete"), gIndexFieldsView);
    gIndexFieldsView->addActions({PopupMenuIndexField_Add, PopupMenuIndexField_Insert, PopupMenuIndexField_Delete});
    lower->addWidget(gIndexFieldsView, 1);
    layout->addLayout(lower);

    // Wraps an operation as a slot. Exceptions must not travel through Qt's signal delivery, so
    // they are shown here, and the enabled states are refreshed whether the call succeeded or
    // failed. ACall is captured by value because the slot outlives this method.
    const auto guarded = [this](const std::function<void()>& ACall) {
        return [this, ACall] {
            try {
                ACall();
            } catch (const std::exception& e) {
                ShowException(e);
            }
            UpdateIndicesUI();
        };
    };
    connect(PopupMenuIndices_Add, &QAction::triggered, this, guarded([this] { AddIndex(); }));
    connect(PopupMenuIndices_Delete, &QAction::triggered, this, guarded([this] { DeleteIndex(); }));
    connect(PopupMenuIndexField_Add, &QAction::triggered, this, guarded([this] { AddIndexField(-1); }));
    // Without a current row, -1 is passed and Insert appends just as Add does.
    connect(PopupMenuIndexField_Insert, &QAction::triggered, this, guarded([this] {
        const QModelIndex current = gIndexFieldsView->currentIndex();
        AddIndexField(current.isValid() ? current.row() : -1);
    }));
    connect(PopupMenuIndexField_Delete, &QAction::triggered, this, guarded([this] { PopupMenuIndexField_Delete_OnClick(); }));
    // Moving to another row refills the editors from that index. A model reset clears the current
    // row without this signal, so LoadIndices calls ShowIndex itself.
    connect(gIndicesView->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        ShowIndex(GetFocusedIndex());
        UpdateIndicesUI();
    });
    // itemChanged is also emitted when code fills the grid, so the handler relies on IsLoading()
    // to tell a user's edit from a refill by ShowIndex.
    connect(gIndexFieldsView, &QTableWidget::itemChanged, this, guarded([this] { gIndexFields_Field_OnChange(); }));
    // editingFinished comes on Enter or on loss of focus, and only while the validator accepts the
    // text, so an empty box doesn't reach the handler.
    connect(vgIndex_Name, &QLineEdit::editingFinished, this, guarded([this] { vgIndex_Name_OnEditValueChanged(); }));
    connect(vgIndex_Unique, &QCheckBox::toggled, this, [this](bool AValue) { vgIndex_Unique_OnEditValueChanged(AValue); });
    UpdateIndicesUI();
}

// Returns true when the key was handled here and false to let the watched control process it.
// Delete counts as handled even if the user answers No or the deletion throws.
bool TClassDesigner::IndicesCopyKey(QObject* AWatched, QEvent* AEvent) {
    // Delete alone on the index list deletes the focused index (after its question).
    if (AWatched == gIndicesView && AEvent->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(AEvent);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            try {
                DeleteIndex();
            } catch (const std::exception& e) {
                ShowException(e);
            }
            return true;
        }
    }
    // Ctrl+C on either grid copies the text of the current cell alone. Columns without display
    // text, such as the icon and the unique flag, give an empty string.
    if (!IsCopyKey(AEvent)) return false;
    QString text;
    if (AWatched == gIndicesView || AWatched == gIndexFieldsView) {
        const QModelIndex current = static_cast<QAbstractItemView*>(AWatched)->currentIndex();
        if (current.isValid()) text = current.data().toString();
    } else if (AWatched == vgIndex_Name) {
        // A selection in the box copies as a text box does.
        if (vgIndex_Name->hasSelectedText()) return false;
        text = vgIndex_Name->text();
    } else {
        return false;
    }
    QApplication::clipboard()->setText(text);
    return true;
}

// Only fields for which IsMust() holds are offered. The list is empty while there is no class or
// definition, so the drop-down simply has no entries.
QStringList TClassDesigner::IndexFieldChoices() const {
    QStringList names;
    if (!fDataClass || !fClassDefinition) return names;
    for (TClassField* field : *fClassDefinition->GetFields())
        if (field->IsMust()) names << field->GetName();
    return names;
}

// Does nothing until the actions exist. Adding an index needs only edit mode, while everything
// that works on an index also needs a focused one. The && order matters: GetFocusedIndex reads the
// definition, so it is asked only once a class is being edited.
void TClassDesigner::UpdateIndicesUI() {
    if (!PopupMenuIndices_Add) return;
    const bool editing = fDataClass && IsEditing();
    const bool focused = editing && GetFocusedIndex();
    PopupMenuIndices_Add->setEnabled(editing);
    for (QAction* action : {PopupMenuIndices_Delete, PopupMenuIndexField_Add, PopupMenuIndexField_Insert,
                            PopupMenuIndexField_Delete})
        action->setEnabled(focused);
    vgIndex_Name->setReadOnly(!focused);
    vgIndex_Unique->setEnabled(focused);
    gIndexFieldsView->setEditTriggers(focused ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
}

// Fills the editors from AIndex, or clears them when it is null. Setting the check box and the
// cells emits the same signals as a user's edit, so fLoading is raised to keep the handlers from
// writing half-filled rows back. It is a counter, so the call can nest inside LoadIndices.
void TClassDesigner::ShowIndex(TClassIndex* AIndex) {
    ++fLoading;
    vgIndex_Name->setText(AIndex ? AIndex->GetName() : QString());
    vgIndex_Unique->setChecked(AIndex && AIndex->GetUnique());
    gIndexFieldsView->setRowCount(0);
    if (AIndex) {
        gIndexFieldsView->setRowCount(int(AIndex->GetFields().size()));
        for (int i = 0; i < AIndex->GetFields().size(); ++i)
            gIndexFieldsView->setItem(i, 0, new QTableWidgetItem(AIndex->GetFields()[i]));
    }
    --fLoading;
}

// A cell without an item yields an empty string, so the result has one entry for each grid row and
// positions match. The caller filters out the blanks.
QStringList TClassDesigner::IndexFieldRows() const {
    QStringList rows;
    for (int i = 0; i < gIndexFieldsView->rowCount(); ++i)
        rows << (gIndexFieldsView->item(i, 0) ? gIndexFieldsView->item(i, 0)->text() : QString());
    return rows;
}

// Rebuilds the whole field list from the grid after any cell edit, so the order of the rows
// becomes the order of the fields in the index.
void TClassDesigner::gIndexFields_Field_OnChange() {
    TClassIndex* index = GetFocusedIndex();
    if (IsLoading() || !IsEditing() || !index) return;
    // The rows in order; empty rows and names of no own field are dropped.
    QStringList fields;
    for (const QString& value : IndexFieldRows())
        if (!value.isEmpty() && fClassDefinition->GetFields()->ByName(value)) fields << value;
    index->SetFields(fields);
    // An index of one field is named after it.
    if (fields.size() == 1) {
        index->SetName(CheckUniqueIndexName(QStringLiteral("IX_") + IndexNameStem() + u'_' + fields[0], 0));
        ++fLoading;
        vgIndex_Name->setText(index->GetName());
        --fLoading;
    }
    // The number of indices is unchanged, so a repaint is enough, and the focused row stays where
    // it is.
    IndicesModel->RowsChanged();
    DoOnDefinitionChanged();
}

void TClassDesigner::PopupMenuIndexField_Delete_OnClick() {
    QList<int> selected;
    for (const QModelIndex& row : gIndexFieldsView->selectionModel()->selectedRows())
        selected << row.row();
    if (selected.isEmpty()) return;
    // ShowMessage's result is compared with 0, the position of "Yes" in the button list. Any other
    // result cancels.
    if (ShowMessage(QStringLiteral("Delete Index Field?"), {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0,
                    QString()) != 0)
        return;
    // Rows go from the bottom up so that a removal doesn't shift those still to come. With rows 0
    // and 2 selected, 2 goes first and 0 still names the same row. In ascending order, row 2 would
    // have become row 1.
    std::sort(selected.begin(), selected.end(), std::greater<>());
    for (const int row : selected) {
        const QString value = gIndexFieldsView->item(row, 0) ? gIndexFieldsView->item(row, 0)->text() : QString();
        TClassIndex* index = GetFocusedIndex();
        if (index && !IsLoading() && IsEditing()) {
            QStringList fields = index->GetFields();
            // The field is looked up by name and not by row number, because a grid row may be
            // blank or hold a name that gIndexFields_Field_OnChange dropped from the index. Such a
            // row is removed from the grid alone.
            const auto at = std::find_if(fields.begin(), fields.end(), [&value](const QString& AName) {
                return AName.compare(value, Qt::CaseInsensitive) == 0;
            });
            if (at != fields.end()) {
                fields.erase(at);
                index->SetFields(fields);
                DoOnDefinitionChanged();
            }
        }
        ++fLoading;
        gIndexFieldsView->removeRow(row);
        --fLoading;
    }
    IndicesModel->RowsChanged();
}

// editingFinished also comes when the box loses focus without an edit, so an unchanged name
// returns early and doesn't mark the definition as changed.
void TClassDesigner::vgIndex_Name_OnEditValueChanged() {
    TClassIndex* index = GetFocusedIndex();
    if (!index || IsLoading() || !IsEditing() || vgIndex_Name->text() == index->GetName()) return;
    {
        // SetIndexName throws when the prefix is wrong. The guard then puts the stored name back
        // in the box, and the exception goes on to the guarded slot that shows it. After a
        // success, Dismiss keeps the guard from running.
        TScopeGuard undo([&] {
            // A refused name leaves the old one.
            ShowIndex(GetFocusedIndex());
        });
        SetIndexName(vgIndex_Name->text());
        undo.Dismiss();
    }
}

void TClassDesigner::vgIndex_Unique_OnEditValueChanged(bool AValue) {
    TClassIndex* index = GetFocusedIndex();
    if (!index || IsLoading() || !IsEditing()) return;
    index->SetUnique(AValue);
    IndicesModel->RowsChanged();
    DoOnDefinitionChanged();
}

// The class's part of an index name: "SYS$Order$Item" becomes "ORDER_ITEM". The removal must come
// before the replacement, which would turn "SYS$" into "SYS_" and leave nothing to match. It is
// case-sensitive, so "sys$" is not removed.
QString TClassDesigner::IndexNameStem() const {
    return edClassName->text().remove(QStringLiteral("SYS$")).replace(u'$', u'_').toUpper();
}

// Model rows and the definition's indices share positions, so the current row is the list
// position. Null means no current row, or a row past the end of the list, as can happen between a
// deletion and the model's reset. fClassDefinition must be set.
TClassIndex* TClassDesigner::GetFocusedIndex() const {
    const QModelIndex current = gIndicesView->currentIndex();
    TClassIndices* indices = fClassDefinition->GetIndices();
    if (!current.isValid() || current.row() >= int(indices->Count())) return nullptr;
    return indices->Get(current.row());
}

void TClassDesigner::LoadIndices() {
    if (!fDataClass) return;
    ++fLoading;
    // Read before the reset, which would lose it. The same position is focused again afterwards:
    // with 3 indices, deleting row 1 moves focus to the one that followed, while deleting row 2
    // leaves no valid row, so nothing is focused and ShowIndex clears the editors.
    const int row = gIndicesView->currentIndex().row();
    IndicesModel->Reload();
    if (row >= 0 && row < IndicesModel->rowCount())
        gIndicesView->setCurrentIndex(IndicesModel->index(row, TClassIndicesModel::colName));
    ShowIndex(GetFocusedIndex());
    --fLoading;
    UpdateIndicesUI();
}

// Counter 0 tries the name as given and later rounds append the number: if IX_ORDER_ID and
// IX_ORDER_ID1 are taken, the result is IX_ORDER_ID2. Case is ignored. The loop ends because the
// index list is finite.
QString TClassDesigner::CheckUniqueIndexName(const QString& AName, int ACounter) const {
    for (int counter = ACounter;; ++counter) {
        QString candidate = counter == 0 ? AName : AName + QString::number(counter);
        bool taken = false;
        for (TClassIndex* index : *fClassDefinition->GetIndices())
            taken = taken || index->GetName().compare(candidate, Qt::CaseInsensitive) == 0;
        if (!taken) return candidate;
    }
}

// Returns the first must field, in definition order, that no index contains, or null when each is
// already in one.
TClassField* TClassDesigner::FindFieldUnusedInIndices() const {
    for (TClassField* field : *fClassDefinition->GetFields()) {
        if (!field->IsMust()) continue;
        bool used = false;
        for (TClassIndex* index : *fClassDefinition->GetIndices())
            for (const QString& name : index->GetFields())
                used = used || name.compare(field->GetName(), Qt::CaseInsensitive) == 0;
        if (!used) return field;
    }
    return nullptr;
}

// Returns null, changing nothing, when not editing or when the class has no fields. That check
// also makes Get(0) below valid.
TClassIndex* TClassDesigner::AddIndex() {
    if (!IsEditing() || fClassDefinition->GetFields()->Count() == 0) return nullptr;
    ActivateTab(tsIndices);
    TClassField* field = FindFieldUnusedInIndices();
    // When no unused must field is left, the class's first field is taken, whether or not it is a
    // must field.
    if (!field) field = fClassDefinition->GetFields()->Get(0);
    // For class "Order" and field "Id" this gives "IX_ORDER_Id": the class part is upper-cased and
    // the field name is kept as written. The name is settled before Add, so the new entry is not
    // among those compared.
    const QString name =
        CheckUniqueIndexName(QStringLiteral("IX_") + IndexNameStem() + u'_' + field->GetName(), 0);
    TClassIndex* index = fClassDefinition->GetIndices()->Add();
    index->SetName(name);
    index->SetFields({field->GetName()});
    index->SetUnique(false);
    IndicesModel->Reload();
    // Focuses the last row, which relies on Add() having appended the index. The focus also fills
    // the editors, through currentChanged.
    gIndicesView->setCurrentIndex(IndicesModel->index(IndicesModel->rowCount() - 1, TClassIndicesModel::colName));
    UpdateUI();
    vgIndex_Name->setFocus();
    DoOnDefinitionChanged();
    return index;
}

// Adds the first must field that the focused index lacks. A negative APosition appends. Returns
// true only if a field was added; when none is left, the user is told and the index stays as it
// was.
bool TClassDesigner::AddIndexField(int APosition) {
    TClassIndex* index = GetFocusedIndex();
    if (!IsEditing() || fClassDefinition->GetFields()->Count() == 0 || !index) return false;
    QStringList fields = index->GetFields();
    TClassField* found = nullptr;
    for (TClassField* field : *fClassDefinition->GetFields()) {
        if (!field->IsMust()) continue;
        if (!fields.contains(field->GetName(), Qt::CaseInsensitive)) {
            found = field;
            break;
        }
    }
    if (!found) {
        ShowMessage(QStringLiteral("No more `must` fields available for this index!"), {QStringLiteral("OK")},
                    IDI_QUESTION, 0, QString());
        return false;
    }
    // "Insert" on the last row goes before the last field, never after it.
    if (APosition < 0 || fields.isEmpty())
        fields << found->GetName();
    else
        fields.insert(std::min<qsizetype>(APosition, fields.size() - 1), found->GetName());
    index->SetFields(fields);
    // Rebuilds the grid from the index, so it must run before the new row is focused below; until
    // then that row doesn't exist.
    LoadIndices();
    // The new field's row is focused.
    const qsizetype at = fields.indexOf(found->GetName());
    if (at >= 0) gIndexFieldsView->setCurrentCell(int(at), 0);
    DoOnDefinitionChanged();
    return true;
}

// The prefix is checked first, so a wrong name throws before anything changes. For class "Order"
// the prefix is "IX_ORDER_": "ix_order_date" passes and keeps its case, while "IX_DATE" is
// refused.
void TClassDesigner::SetIndexName(const QString& AName) {
    if (!fDataClass) return;
    const QString prefix = QStringLiteral("IX_") + IndexNameStem() + u'_';
    if (!AName.startsWith(prefix, Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Index must start with ") + prefix);
    TClassIndex* index = GetFocusedIndex();
    if (!index || IsLoading() || !IsEditing()) return;
    index->SetName(CheckUniqueIndexName(AName, 0));
    LoadIndices();
    DoOnDefinitionChanged();
}

// The deletion goes by name, and LoadIndices follows at once so that the view's rows match the
// shortened list before anything asks for the focused index again.
void TClassDesigner::DeleteIndex() {
    TClassIndex* index = GetFocusedIndex();
    if (!index || !IsEditing()) return;
    if (ShowMessage(QStringLiteral("Delete index %1?").arg(index->GetName()), {QStringLiteral("Yes"), QStringLiteral("No")},
                    IDI_QUESTION, 0, QString()) != 0)
        return;
    fClassDefinition->GetIndices()->Delete(index->GetName());
    LoadIndices();
    DoOnDefinitionChanged();
}

// Gives the warning first and the error second, the order in which MarkIcon unpacks them. An index
// without a mark gives two empty strings.
std::pair<QString, QString> TClassDesigner::IndexMark(const QString& AName) const {
    const auto found = fIndexMarks.find(AName.toUpper());
    return found == fIndexMarks.end() ? std::pair<QString, QString>() : found->second;
}

// Marks are stored under the upper-cased name, so case doesn't matter, but a renamed index no
// longer finds its old mark. Two empty texts remove the entry instead of storing a blank one.
void TClassDesigner::SetIndexMark(const QString& AName, const QString& AWarning, const QString& AError) {
    if (AWarning.isEmpty() && AError.isEmpty())
        fIndexMarks.erase(AName.toUpper());
    else
        fIndexMarks[AName.toUpper()] = {AWarning, AError};
    // Marks may be set before the tab is built, when there is no model to notify yet.
    if (IndicesModel) IndicesModel->RowsChanged();
}
