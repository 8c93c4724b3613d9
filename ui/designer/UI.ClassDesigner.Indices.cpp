// The "Indices" tab: the index list, a view over the working definition's own index list, and
// the operations on it: adding an index named after the class and its field, unique names,
// adding fields to the focused index, renaming within the class's prefix, deleting; a row's mark
// is the error or warning that the last verification gave the index.
#include "ui/designer/UI.ClassDesigner.h"
#include "ui/framework/UI.IconsImageList.h"
#include "ui/framework/UI.MessageDlg.h"
#include "ui/framework/UI.PageControl.h"

#include "Common/Common.ClassIndices.h"
#include "Common/Common.Exception.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------
// TClassIndicesModel

TClassIndicesModel::TClassIndicesModel(TClassDesigner* ADesigner) : QAbstractTableModel(ADesigner), fDesigner(ADesigner) {}

// The model keeps no copy of the list, so a bare reset is enough to make the view read it anew.
// The reset also drops the view's current row, which LoadIndices puts back.
void TClassIndicesModel::Reload() {
    beginResetModel();
    endResetModel();
}

// Looked up on each call, so a replaced working definition is picked up without telling the model;
// null while there is none.
TClassIndices* TClassIndicesModel::Indices() const {
    return fDesigner->ClassDefinition() ? fDesigner->ClassDefinition()->GetIndices() : nullptr;
}

int TClassIndicesModel::rowCount(const QModelIndex& AParent) const {
    const TClassIndices* indices = Indices();
    return AParent.isValid() || !indices ? 0 : int(indices->Count());
}

int TClassIndicesModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

// An error outranks a warning when the index has both.
QString TClassIndicesModel::MarkIcon(int ARow) const {
    TClassIndex* index = Indices()->Get(ARow);
    const auto [warning, error] = fDesigner->IndexMark(index->GetName());
    if (!error.isEmpty()) return QStringLiteral("error");
    if (!warning.isEmpty()) return QStringLiteral("warning");
    return {};
}

QVariant TClassIndicesModel::data(const QModelIndex& AIndex, int ARole) const {
    // The row check covers stale indexes and also a missing definition: rowCount is 0 then, so
    // Indices() is not null on the next line.
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    TClassIndex* index = Indices()->Get(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
        if (AIndex.column() == colName) return index->GetName();
        if (AIndex.column() == colFields) return index->GetFieldsText();
        return {};
    case Qt::CheckStateRole:
        return AIndex.column() == colUnique ? QVariant(index->GetUnique() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case Qt::DecorationRole:
        if (AIndex.column() == colIcon && fDesigner->Icons()) {
            const QString icon = MarkIcon(AIndex.row());
            // An icon name the list does not know gives a negative position, and the cell then
            // stays without a picture.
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

// No cell is editable or checkable, so the box in the "Unique" column only displays the setting.
Qt::ItemFlags TClassIndicesModel::flags(const QModelIndex& AIndex) const {
    if (!AIndex.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---------------------------------------------------------------------------------------------
// The tab

void TClassDesigner::BuildIndicesTab() {
    auto* layout = new QVBoxLayout(tsIndices);
    IndicesModel = new TClassIndicesModel(this);
    gIndicesView = new QTableView(tsIndices);
    gIndicesView->setObjectName(QStringLiteral("gIndicesView"));
    gIndicesView->setModel(IndicesModel);
    gIndicesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    gIndicesView->setSelectionMode(QAbstractItemView::SingleSelection);
    gIndicesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gIndicesView->verticalHeader()->hide();
    gIndicesView->setColumnWidth(TClassIndicesModel::colIcon, 22);
    // The last column would otherwise take the spare width, which is meant for the field names.
    gIndicesView->horizontalHeader()->setStretchLastSection(false);
    gIndicesView->horizontalHeader()->setSectionResizeMode(TClassIndicesModel::colFields, QHeaderView::Stretch);
    layout->addWidget(gIndicesView, 1);
}

// Turns the class name into the middle part of its index names: "SYS$Order$Line" loses "SYS$", the
// remaining "$" becomes "_", and the result is "ORDER_LINE".
QString TClassDesigner::IndexNameStem() const {
    return edClassName->text().remove(QStringLiteral("SYS$")).replace(u'$', u'_').toUpper();
}

// Null when no row is current or the row lies beyond the list; the callers that change an index
// rely on that.
TClassIndex* TClassDesigner::GetFocusedIndex() const {
    const QModelIndex current = gIndicesView->currentIndex();
    TClassIndices* indices = fClassDefinition->GetIndices();
    if (!current.isValid() || current.row() >= int(indices->Count())) return nullptr;
    return indices->Get(current.row());
}

void TClassDesigner::LoadIndices() {
    if (!fDataClass) return;
    ++fLoading;
    // Read before the reset, which clears it; without a current row this is -1. The row is
    // restored by number, so after the last row was deleted nothing is current. fLoading is a
    // counter, so loads may be nested.
    const int row = gIndicesView->currentIndex().row();
    IndicesModel->Reload();
    if (row >= 0 && row < IndicesModel->rowCount())
        gIndicesView->setCurrentIndex(IndicesModel->index(row, TClassIndicesModel::colName));
    --fLoading;
}

// With a counter of 0 the plain name is tried first, then numbers are appended: if IX_ORDER_NAME
// is taken, the next tries are IX_ORDER_NAME1 and IX_ORDER_NAME2. Case is ignored. The loop ends
// because the list is finite.
QString TClassDesigner::CheckUniqueIndexName(const QString& AName, int ACounter) const {
    for (int counter = ACounter;; ++counter) {
        QString candidate = counter == 0 ? AName : AName + QString::number(counter);
        bool taken = false;
        for (TClassIndex* index : *fClassDefinition->GetIndices())
            taken = taken || index->GetName().compare(candidate, Qt::CaseInsensitive) == 0;
        if (!taken) return candidate;
    }
}

// Returns the first must field that appears in no index at all, or null when each of them is
// already used somewhere.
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

TClassIndex* TClassDesigner::AddIndex() {
    if (!IsEditing() || fClassDefinition->GetFields()->Count() == 0) return nullptr;
    ActivateTab(tsIndices);
    TClassField* field = FindFieldUnusedInIndices();
    // With no unused must field left, the first field of the class serves, whatever its kind; the
    // count check above guarantees that there is one.
    if (!field) field = fClassDefinition->GetFields()->Get(0);
    // The name is settled before Add, so the search sees only the indices that were there already.
    const QString name =
        CheckUniqueIndexName(QStringLiteral("IX_") + IndexNameStem() + u'_' + field->GetName(), 0);
    TClassIndex* index = fClassDefinition->GetIndices()->Add();
    index->SetName(name);
    index->SetFields({field->GetName()});
    index->SetUnique(false);
    IndicesModel->Reload();
    // Puts the focus on the new index, taking the last row to be the one just added. LoadIndices
    // would return to the old row instead.
    gIndicesView->setCurrentIndex(IndicesModel->index(IndicesModel->rowCount() - 1, TClassIndicesModel::colName));
    UpdateUI();
    DoOnDefinitionChanged();
    return index;
}

// Adds the first must field that the focused index does not contain yet. A negative position
// appends. With three fields and position 5 the place becomes min(5, 2) = 2, so the new field goes
// before the third.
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
    LoadIndices();
    DoOnDefinitionChanged();
    return true;
}

void TClassDesigner::SetIndexName(const QString& AName) {
    if (!fDataClass) return;
    const QString prefix = QStringLiteral("IX_") + IndexNameStem() + u'_';
    // Checked before the focus and the editing state, so a wrong prefix raises the exception even
    // when nothing would be renamed. For the class "Order" the name must begin with IX_ORDER_, in
    // upper or lower case.
    if (!AName.startsWith(prefix, Qt::CaseInsensitive))
        throw Exception(QStringLiteral("Index must start with ") + prefix);
    TClassIndex* index = GetFocusedIndex();
    // While the designer is loading, a name arriving here is ignored and changes nothing in the
    // definition.
    if (!index || IsLoading() || !IsEditing()) return;
    index->SetName(CheckUniqueIndexName(AName, 0));
    LoadIndices();
    DoOnDefinitionChanged();
}

void TClassDesigner::DeleteIndex() {
    TClassIndex* index = GetFocusedIndex();
    if (!index || !IsEditing()) return;
    // The answer is the position of the button pressed: 0 is "Yes", and any other result leaves
    // the index alone.
    if (ShowMessage(QStringLiteral("Delete index %1?").arg(index->GetName()), {QStringLiteral("Yes"), QStringLiteral("No")},
                    IDI_QUESTION, 0, QString()) != 0)
        return;
    fClassDefinition->GetIndices()->Delete(index->GetName());
    LoadIndices();
    DoOnDefinitionChanged();
}

// The marks are kept under upper-case names, so the lookup ignores case. An index without a mark
// gives two empty strings.
std::pair<QString, QString> TClassDesigner::IndexMark(const QString& AName) const {
    const auto found = fIndexMarks.find(AName.toUpper());
    return found == fIndexMarks.end() ? std::pair<QString, QString>() : found->second;
}

// Two empty texts remove the mark, so the map holds only indices with something to report. The map
// is updated even while there is no model; otherwise the reset makes the icons appear.
void TClassDesigner::SetIndexMark(const QString& AName, const QString& AWarning, const QString& AError) {
    if (AWarning.isEmpty() && AError.isEmpty())
        fIndexMarks.erase(AName.toUpper());
    else
        fIndexMarks[AName.toUpper()] = {AWarning, AError};
    if (IndicesModel) IndicesModel->Reload();
}
