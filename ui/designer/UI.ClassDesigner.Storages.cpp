// The marks of a verification on the Storages tab: each storage row's action ("Create" when a
// table is missing, else "Update") and state (info, warning, error), the errors grid over the
// verification results, and the warning and error texts of the fields concerned.
#include "ui/designer/UI.ClassDesigner.h"
#include "ui/framework/UI.IconsImageList.h"
#include "ui/framework/UI.PageControl.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Query.Schema.h"

#include <QHeaderView>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The columns of the storage rows that a verification fills.
constexpr int SActionColumn = 4;
// The cell carries no text: its state number sits under Qt::UserRole, where MarkSchemaErrors and
// StorageState read it back, and its icon shows that number.
constexpr int SStateColumn = 5;

// These kinds concern a whole table that is missing, so they turn a row's action to "Create" and
// are named after the storage instead of the entry.
bool IsStorageKind(TSchemaVerifyError AKind) {
    return AKind == mdvMissingTable || AKind == mdvMissingVersionTable || AKind == mdvMissingAccessTable;
}

// A range test that rests on the declaration order of TSchemaVerifyError: a kind inserted between
// these two bounds becomes a field kind and gets marked on a field node.
bool IsFieldKind(TSchemaVerifyError AKind) {
    return AKind >= mdvMissingField && AKind <= mdvMismatchedFieldMust;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSchemaErrorsModel

TSchemaErrorsModel::TSchemaErrorsModel(TClassDesigner* ADesigner) : QAbstractTableModel(ADesigner), fDesigner(ADesigner) {}

TSchemaErrorsModel::~TSchemaErrorsModel() = default;

// Flattens the designer's results into one row per entry, each kept as a result and an index into
// it. Results with 2 and 3 entries give rows 0 to 4 in that order; a null result adds none.
void TSchemaErrorsModel::Reload() {
    beginResetModel();
    fEntries.clear();
    for (const TRef<ISchemaVerifies>& result : fDesigner->SchemaVerifies())
        for (int32_t i = 0; result && i < result->Count(); ++i)
            fEntries.emplace_back(result, i);
    endResetModel();
}

// A table has no child rows, so a valid parent must answer 0, as Qt's model rules ask.
int TSchemaErrorsModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : int(fEntries.size());
}

int TSchemaErrorsModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

// ARow must already be a valid row, which data() checks before calling. The icon column answers
// with the kind's number as text, which data() turns back into an int to pick the icon.
QString TSchemaErrorsModel::CellText(int ARow, int AColumn) const {
    const auto& [result, at] = fEntries[size_t(ARow)];
    const TRef<ISchemaVerify> entry = result->ByIndex(at);
    const TRef<IStorage> storage = result->Storage();
    const QString storageName = storage ? storage->GetName() : QString();
    switch (AColumn) {
    case colIcon:
        return QString::number(int(entry->Kind()));
    case colDescription:
        return storageName + QStringLiteral(": ") + entry->Description();
    case colName:
        return IsStorageKind(entry->Kind()) ? storageName : entry->Name();
    default:
        return {};
    }
}

QVariant TSchemaErrorsModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= int(fEntries.size())) return {};
    // The icon column is kept out of the display role, otherwise the bare kind number would be
    // drawn in the cell.
    if (ARole == Qt::DisplayRole && AIndex.column() != colIcon) return CellText(AIndex.row(), AIndex.column());
    if (ARole == Qt::DecorationRole && AIndex.column() == colIcon && fDesigner->Icons()) {
        const int kind = CellText(AIndex.row(), colIcon).toInt();
        if (kind < int(mdvMissingTable) || kind > int(mdvMismatchedConstraint)) return {};
        // Severity follows the enum order: everything up to mdvMissingField is an error, then just
        // the type and must mismatches; the rest are warnings. A missing table is thus an error in
        // this grid, while on its storage row it counts as info.
        const bool error = kind <= int(mdvMissingField) || kind == int(mdvMismatchedFieldType) ||
                           kind == int(mdvMismatchedFieldMust);
        const int icon = fDesigner->Icons()->GetIndexByName(error ? QStringLiteral("error") : QStringLiteral("warning"));
        if (icon >= 0) return QIcon(fDesigner->Icons()->Pixmap(icon));
    }
    return {};
}

QVariant TSchemaErrorsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole && ASection == colDescription)
        return QStringLiteral("Description");
    return {};
}

// ---------------------------------------------------------------------------------------------
// The marks

void TClassDesigner::BuildSchemaErrorsView() {
    // Null when the tab's layout is not a vertical box; the grid is then still created as a child
    // of the tab but added to no layout.
    auto* layout = qobject_cast<QVBoxLayout*>(tsStorages->layout());
    // Gives columns 0 to 5, so that the action and state cells are shown.
    grdStorages->setColumnCount(SStateColumn + 1);
    SchemaErrorsModel = new TSchemaErrorsModel(this);
    gErrorsView = new QTableView(tsStorages);
    gErrorsView->setObjectName(QStringLiteral("gErrorsView"));
    // Must come before the column calls below: without a model the header has no sections to hide
    // or size. The view does not own the model; the designer does, as its parent.
    gErrorsView->setModel(SchemaErrorsModel);
    gErrorsView->setColumnHidden(TSchemaErrorsModel::colName, true);
    gErrorsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gErrorsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gErrorsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    gErrorsView->horizontalHeader()->hide();
    gErrorsView->verticalHeader()->hide();
    gErrorsView->horizontalHeader()->setStretchLastSection(true);
    gErrorsView->setColumnWidth(TSchemaErrorsModel::colIcon, 22);
    if (layout) layout->addWidget(gErrorsView, 1);
}

// Rebuilds every mark from fSchemaVerifies alone, so it can be run repeatedly, and with no results
// it only clears. Old marks are wiped first, then each entry marks its storage row, index and
// field, and finally the dependent views are refreshed.
void TClassDesigner::MarkSchemaErrors() {
    // Every mark of an earlier verification goes first.
    for (int i = 0; i < grdStorages->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = grdStorages->topLevelItem(i);
        row->setText(SActionColumn, QString());
        // The state must return to 0 here because the loop below reads it back to see whether an
        // earlier entry has already marked the row.
        row->setData(SStateColumn, Qt::UserRole, 0);
        row->setIcon(SStateColumn, QIcon());
    }
    // Clears the descendants of a node but not the node itself, which is why the roots are handled
    // in their own loop. Only nodes that had a text are reported as changed, which spares needless
    // repaints.
    std::function<void(TClassFieldsModel::TNode*)> clear = [&](TClassFieldsModel::TNode* ANode) {
        for (const auto& child : ANode->Children) {
            if (!child->Warning.isEmpty() || !child->Error.isEmpty()) {
                child->Warning.clear();
                child->Error.clear();
                FieldsModel->NodeChanged(child.get());
            }
            clear(child.get());
        }
    };
    for (const auto& root : FieldsModel->Roots()) {
        if (!root->Warning.isEmpty() || !root->Error.isEmpty()) {
            root->Warning.clear();
            root->Error.clear();
            FieldsModel->NodeChanged(root.get());
        }
        clear(root.get());
    }

    fIndexMarks.clear();
    for (const TRef<ISchemaVerifies>& result : fSchemaVerifies) {
        if (!result) continue;
        const TRef<IStorage> storage = result->Storage();
        const QString storageName = storage ? storage->GetName() : QString();
        // Column 1 holds the storage name and the first match in any case is taken. A storage
        // without a row stays null here, yet its fields and indexes are still marked.
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < grdStorages->topLevelItemCount() && !row; ++i)
            if (grdStorages->topLevelItem(i)->text(1).compare(storageName, Qt::CaseInsensitive) == 0)
                row = grdStorages->topLevelItem(i);
        for (int32_t i = 0; i < result->Count(); ++i) {
            const TRef<ISchemaVerify> entry = result->ByIndex(i);
            const TSchemaVerifyError kind = entry->Kind();
            if (kind == mdvNone) continue;
            // Every field mismatch is an error except a compatible type, which is only a warning.
            const bool error = IsFieldKind(kind) && kind != mdvCompatibleFieldType;
            if (row) {
                const int state = row->data(SStateColumn, Qt::UserRole).toInt();
                // The last mismatch of a storage decides between Create and Update; an error
                // state stays, a warning or info only where there was none.
                row->setText(SActionColumn, IsStorageKind(kind) ? QStringLiteral("Create") : QStringLiteral("Update"));
                // A missing table sets Info, a missing index after it leaves Info, a mismatched
                // field type turns it into Error, and nothing later lowers it.
                const int next = error ? TStorageState::Error
                                 : state != TStorageState::None ? state
                                 : IsStorageKind(kind)         ? TStorageState::Info
                                                               : TStorageState::Warning;
                row->setData(SStateColumn, Qt::UserRole, next);
                // Indexed by the state number, so the order of these names must follow the values
                // of TStorageState.
                static const char* const icons[] = {"", "warning", "error", "info"};
                const int icon = fIcons ? fIcons->GetIndexByName(QLatin1String(icons[next])) : -1;
                row->setIcon(SStateColumn, icon >= 0 ? QIcon(fIcons->Pixmap(icon)) : QIcon());
            }
            const QString text = storageName + QStringLiteral(": ") + entry->Description();
            // Names are upper-cased as keys, so "Ix_A" and "IX_A" share one mark and the later
            // entry's text replaces the earlier one.
            if (kind >= mdvMissingIndex) fIndexMarks[entry->Name().toUpper()] = {text, QString()};
            if (!IsFieldKind(kind)) continue;
            // No node is found for a field that the tree does not hold; such an entry then appears
            // only on the row and in the errors grid.
            if (TClassFieldsModel::TNode* node = FindFieldNode(entry->Name())) {
                // One of the two texts is always emptied, so a node shows either a warning or an
                // error. With several entries for one field the last one stands.
                node->Warning = error ? QString() : text;
                node->Error = error ? text : QString();
                FieldsModel->NodeChanged(node);
            }
        }
    }
    // The reloads come last because they show what was gathered above. The errors model is null
    // until BuildSchemaErrorsView has run.
    if (SchemaErrorsModel) SchemaErrorsModel->Reload();
    if (IndicesModel) IndicesModel->Reload();
    RefillDdlAlterSide();
}

// Replaces all earlier results, never adds to them; an empty list removes the marks.
void TClassDesigner::SetSchemaVerifies(std::vector<TRef<ISchemaVerifies>> AResults) {
    fSchemaVerifies = std::move(AResults);
    MarkSchemaErrors();
}

// Searches depth first, a node before its children, ignoring case. A node without a class field
// cannot match, but its children are still searched. With equal names at several levels the first
// one met wins, and null means none.
TClassFieldsModel::TNode* TClassDesigner::FindFieldNode(const QString& AName) const {
    std::function<TClassFieldsModel::TNode*(const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>&)> find =
        [&](const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>& ANodes) -> TClassFieldsModel::TNode* {
        for (const auto& node : ANodes) {
            if (node->Field && node->Name.compare(AName, Qt::CaseInsensitive) == 0) return node.get();
            if (TClassFieldsModel::TNode* found = find(node->Children)) return found;
        }
        return nullptr;
    };
    return find(FieldsModel->Roots());
}

// Reads the action back from the row's cell, so it is current only after MarkSchemaErrors. An
// unknown storage and one without mismatches both give an empty text.
QString TClassDesigner::StorageAction(const QString& AStorage) const {
    for (int i = 0; i < grdStorages->topLevelItemCount(); ++i)
        if (grdStorages->topLevelItem(i)->text(1).compare(AStorage, Qt::CaseInsensitive) == 0)
            return grdStorages->topLevelItem(i)->text(SActionColumn);
    return {};
}

// Reads the number that MarkSchemaErrors stored, not the icon, so a state whose icon is missing
// from the list is still reported.
int TClassDesigner::StorageState(const QString& AStorage) const {
    for (int i = 0; i < grdStorages->topLevelItemCount(); ++i)
        if (grdStorages->topLevelItem(i)->text(1).compare(AStorage, Qt::CaseInsensitive) == 0)
            return grdStorages->topLevelItem(i)->data(SStateColumn, Qt::UserRole).toInt();
    return TStorageState::None;
}
