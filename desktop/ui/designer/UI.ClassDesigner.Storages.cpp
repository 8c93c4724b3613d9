// The marks of a verification on the Storages tab: each storage row's action ("Create" when a
// table is missing, else "Update") and state (info, warning, error), the errors grid over the
// verification results, and the warning and error texts of the fields concerned.
#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.PageControl.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Query.Schema.h"

#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// These kinds mean that a whole table is absent. They turn a storage's action into "Create" and
// make the errors grid use the storage's name in place of the entry's own.
bool IsStorageKind(TSchemaVerifyError AKind) {
    return AKind == mdvMissingTable || AKind == mdvMissingVersionTable || AKind == mdvMissingAccessTable;
}

// A range test, so it depends on the order of the enum: a kind placed between these two counts as
// a field mismatch and is looked up among the fields.
bool IsFieldKind(TSchemaVerifyError AKind) {
    return AKind >= mdvMissingField && AKind <= mdvMismatchedFieldMust;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TStorageRowsModel

TStorageRowsModel::TStorageRowsModel(TClassDesigner* ADesigner) : QAbstractTableModel(ADesigner), fDesigner(ADesigner) {}

void TStorageRowsModel::SetRows(std::vector<TRow> ARows) {
    // The reset also makes the view drop the buttons set into the action cells; SetStorageAction
    // builds them again when it next marks the rows.
    beginResetModel();
    fRows = std::move(ARows);
    endResetModel();
}

// Names are compared without case and the first match wins. Callers must test for -1 before using
// the result, since SetAction and SetState do not check their row.
int TStorageRowsModel::RowOf(const QString& AName) const {
    for (size_t i = 0; i < fRows.size(); ++i)
        if (fRows[i].Name.compare(AName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void TStorageRowsModel::SetAction(int ARow, const QString& AAction) {
    fRows[size_t(ARow)].Action = AAction;
    emit dataChanged(index(ARow, colAction), index(ARow, colAction));
}

void TStorageRowsModel::SetState(int ARow, int AState) {
    fRows[size_t(ARow)].State = AState;
    // Both the icon and the error cell are drawn from State, so the signal spans from one to the
    // other.
    emit dataChanged(index(ARow, colIcon), index(ARow, colError));
}

int TStorageRowsModel::rowCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : int(fRows.size());
}

int TStorageRowsModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

QVariant TStorageRowsModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    const TRow& row = fRows[size_t(AIndex.row())];
    // The check mark is fixed: no row stores it, and flags() does not let the user change it.
    if (ARole == Qt::CheckStateRole && AIndex.column() == colSel) return Qt::Checked;
    // The edit role gives the stored type code, the display role its caption: "P" for editing,
    // "Primary" on screen.
    if (ARole == Qt::EditRole && AIndex.column() == colType) return row.Type;
    if (ARole == Qt::DisplayRole) {
        switch (AIndex.column()) {
        case colName:
            return row.Name;
        case colLabel:
            return row.Label;
        case colType: {
            static const QMap<QString, QString> types{{QStringLiteral("P"), QStringLiteral("Primary")},
                                                      {QStringLiteral("W"), QStringLiteral("Working")},
                                                      {QStringLiteral("A"), QStringLiteral("Archive")},
                                                      {QStringLiteral("B"), QStringLiteral("Baskup")}};
            // A code without a caption is shown as it is, so "X" appears as "X".
            return types.value(row.Type, row.Type);
        }
        case colError:
            return row.State;
        default:
            return {};
        }
    }
    if (ARole == Qt::DecorationRole && AIndex.column() == colIcon && fDesigner->Icons()) {
        static const char* const icons[] = {"", "warning", "error", "info"};
        // State is used as the position in the icons array, which must therefore follow the order
        // of TStorageState. This check keeps the index inside the array and leaves an unmarked row
        // without a picture.
        if (row.State <= TStorageState::None || row.State > TStorageState::Info) return {};
        const int icon = fDesigner->Icons()->GetIndexByName(QLatin1String(icons[row.State]));
        // A name missing from the icon list gives a negative index, and the cell then stays empty.
        if (icon >= 0) return QIcon(fDesigner->Icons()->Pixmap(icon));
    }
    return {};
}

QVariant TStorageRowsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    if (ASection == colLabel) return QStringLiteral("Storage");
    if (ASection == colType) return QStringLiteral("Type");
    return {};
}

Qt::ItemFlags TStorageRowsModel::flags(const QModelIndex& AIndex) const {
    // Rows can be selected but not edited; what the user can do with a storage runs through the
    // button set into its action cell.
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// TSchemaErrorsModel

TSchemaErrorsModel::TSchemaErrorsModel(TClassDesigner* ADesigner) : QAbstractTableModel(ADesigner), fDesigner(ADesigner) {}

TSchemaErrorsModel::~TSchemaErrorsModel() = default;

// Flattens the results into one list of pairs, each a result and a position in it, with the
// translation errors after them. Results of 2 and 3 entries plus 1 translation error give rows 0
// to 4 and an extra row 5. Null results are skipped.
void TSchemaErrorsModel::Reload() {
    beginResetModel();
    fEntries.clear();
    for (const TRef<ISchemaVerifies>& result : fDesigner->SchemaVerifies())
        for (int32_t i = 0; result && i < result->Count(); ++i)
            fEntries.emplace_back(result, i);
    fExtra = fDesigner->TranslationErrors();
    endResetModel();
}

int TSchemaErrorsModel::rowCount(const QModelIndex& AParent) const {
    // Must count both lists just as CellText splits them, or the rows at the end would be lost or
    // empty.
    return AParent.isValid() ? 0 : int(fEntries.size() + size_t(fExtra.size()));
}

int TSchemaErrorsModel::columnCount(const QModelIndex& AParent) const {
    return AParent.isValid() ? 0 : colCount;
}

// Gives the text of a cell, the hidden name and the kind number included. data() and
// gErrorsView_OnCellDblClick both read rows through it, so the split between the two lists is made
// here only. The row must not be negative.
QString TSchemaErrorsModel::CellText(int ARow, int AColumn) const {
    // The rows after the mismatches: kind 0, the text, no name.
    if (ARow >= int(fEntries.size()))
        return AColumn == colIcon          ? QStringLiteral("0")
               : AColumn == colDescription ? fExtra.value(ARow - int(fEntries.size()))
                                           : QString();
    const auto& [result, at] = fEntries[size_t(ARow)];
    const TRef<ISchemaVerify> entry = result->ByIndex(at);
    const TRef<IStorage> storage = result->Storage();
    const QString storageName = storage ? storage->GetName() : QString();
    switch (AColumn) {
    case colIcon:
        // The kind travels as a number in text form, and both readers turn it back with toInt().
        return QString::number(int(entry->Kind()));
    case colDescription:
        return storageName + QStringLiteral(": ") + entry->Description();
    case colName:
        // For a missing table the name is the storage's. For other kinds it is the entry's own
        // name, by which a double click finds the field or index.
        return IsStorageKind(entry->Kind()) ? storageName : entry->Name();
    default:
        return {};
    }
}

QVariant TSchemaErrorsModel::data(const QModelIndex& AIndex, int ARole) const {
    if (!AIndex.isValid() || AIndex.row() >= rowCount()) return {};
    // The icon column gives no display text, otherwise the kind number would appear beside the
    // picture.
    if (ARole == Qt::DisplayRole && AIndex.column() != colIcon) return CellText(AIndex.row(), AIndex.column());
    if (ARole == Qt::DecorationRole && AIndex.column() == colIcon && fDesigner->Icons()) {
        const int kind = CellText(AIndex.row(), colIcon).toInt();
        // Kinds outside this range have no icon.
        if (kind < int(mdvMissingTable) || kind > int(mdvMismatchedConstraint)) return {};
        // Kinds up to and including mdvMissingField count as errors, as do a mismatched field type
        // and mdvMismatchedFieldMust; the others in the range are warnings. The test relies on the
        // order of the enum.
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
    auto* layout = qobject_cast<QVBoxLayout*>(tsStorages->layout());
    SchemaErrorsModel = new TSchemaErrorsModel(this);
    gErrorsView = TClassDesignerUtils::EmptyTextTableView(QStringLiteral("no warnings/errors"), tsStorages);
    gErrorsView->setObjectName(QStringLiteral("gErrorsView"));
    gErrorsView->setModel(SchemaErrorsModel);
    // Hiding and sizing columns works only once the model is set, because the header has no
    // sections before that. The name column stays in the model for the double click.
    gErrorsView->setColumnHidden(TSchemaErrorsModel::colName, true);
    gErrorsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gErrorsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gErrorsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    gErrorsView->horizontalHeader()->hide();
    gErrorsView->verticalHeader()->hide();
    gErrorsView->horizontalHeader()->setStretchLastSection(true);
    gErrorsView->setColumnWidth(TSchemaErrorsModel::colIcon, 22);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(QStringLiteral("Warnings & Errors:"), tsStorages));
    header->addStretch(1);
    auto* refresh = new QToolButton(tsStorages);
    refresh->setObjectName(QStringLiteral("btnWarningErrorsRefresh"));
    refresh->setText(QStringLiteral("Refresh"));
    refresh->setToolTip(QStringLiteral("Verify definition against storage metadata"));
    header->addWidget(refresh);
    // If the tab's layout is not a vertical box the cast gives null, and the widgets are created
    // but not placed.
    if (layout) {
        layout->addLayout(header);
        layout->addWidget(gErrorsView, 1);
    }
    // Exceptions must not pass through Qt's signal delivery, so each handler runs inside this
    // wrapper, which shows them instead. The connections copy it, as the local is gone by the time
    // they fire.
    const auto guarded = [this](const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
    connect(refresh, &QToolButton::clicked, this, [this, guarded] { guarded([this] { btnWarningErrorsRefresh_OnClick(); }); });
    connect(gErrorsView, &QAbstractItemView::doubleClicked, this, [this, guarded](const QModelIndex& AIndex) {
        // Only the row number is taken along, since a model index is not meant to be kept.
        guarded([this, row = AIndex.row()] { gErrorsView_OnCellDblClick(row); });
    });
}

void TClassDesigner::btnWarningErrorsRefresh_OnClick() {
    // The answer is compared with the position of a button in the list: 0 is "Yes", and any other
    // result leaves the marks as they are.
    if (ShowMessage(QStringLiteral("Verify data class definition against storage Schema?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) == 0)
        CheckSchemaErrors(true);
}

// Leads from a mismatch to what it concerns: the field kinds listed here go to the fields tab,
// kinds from mdvMissingIndex to mdvMismatchedConstraint to the indices tab. Other rows, such as a
// missing table or a translation error, do nothing.
void TClassDesigner::gErrorsView_OnCellDblClick(int ARow) {
    if (ARow < 0 || ARow >= SchemaErrorsModel->rowCount()) return;
    const int kind = SchemaErrorsModel->CellText(ARow, TSchemaErrorsModel::colIcon).toInt();
    const QString name = SchemaErrorsModel->CellText(ARow, TSchemaErrorsModel::colName);
    if (kind == mdvMissingField || kind == mdvCompatibleFieldType || kind == mdvMismatchedFieldType ||
        kind == mdvMismatchedFieldMust) {
        ActivateTab(tsFields);
        tlFields->setFocus();
        // A name without a node in the tree still opens the tab but leaves the focused node alone.
        if (TClassFieldsModel::TNode* node = FindFieldNode(name)) FocusNode(node);
    } else if (kind >= mdvMissingIndex && kind <= mdvMismatchedConstraint) {
        ActivateTab(tsIndices);
        // The first index of that name, compared without case, becomes current; without a match
        // the selection stays where it was.
        for (int i = 0; i < IndicesModel->rowCount(); ++i)
            if (IndicesModel->data(IndicesModel->index(i, TClassIndicesModel::colName), Qt::DisplayRole)
                    .toString()
                    .compare(name, Qt::CaseInsensitive) == 0) {
                gIndicesView->setCurrentIndex(IndicesModel->index(i, TClassIndicesModel::colName));
                break;
            }
    }
}

int TClassDesigner::FocusedStorageRow() const {
    const QModelIndex current = grdStorages->currentIndex();
    // Gives -1 when no row is current, a value FocusStorageRow accepts as "no row".
    return current.isValid() && current.row() < StoragesModel->rowCount() ? current.row() : -1;
}

void TClassDesigner::FocusStorageRow(int ARow) {
    // A row outside the list clears the current cell, so the -1 of RowOf or FocusedStorageRow can
    // be passed on unchecked.
    if (ARow < 0 || ARow >= StoragesModel->rowCount())
        grdStorages->setCurrentIndex({});
    else
        grdStorages->setCurrentIndex(StoragesModel->index(ARow, TStorageRowsModel::colLabel));
}

// Keeps the model's action and the button in its cell in step. The row must exist, as SetAction
// indexes the rows without a check.
void TClassDesigner::SetStorageAction(int ARow, const QString& AAction) {
    StoragesModel->SetAction(ARow, AAction);
    const QModelIndex cell = StoragesModel->index(ARow, TStorageRowsModel::colAction);
    auto* button = qobject_cast<QToolButton*>(grdStorages->indexWidget(cell));
    // The button is made once per cell and reused, so repeated verifications change its caption
    // without piling up widgets or connections.
    if (!button) {
        button = new QToolButton(grdStorages);
        button->setObjectName(QStringLiteral("btnStorageAction"));
        button->setAutoRaise(true);
        // The row's button updates that row's storage; a button without a caption does nothing.
        connect(button, &QToolButton::clicked, this, [this, button] {
            // The slot holds the button and not a row number, and finds the row by looking for the
            // cell that contains it, so it does not rely on the number the row had when the button
            // was made.
            for (int i = 0; i < StoragesModel->rowCount(); ++i) {
                if (grdStorages->indexWidget(StoragesModel->index(i, TStorageRowsModel::colAction)) != button) continue;
                if (StoragesModel->Rows()[size_t(i)].Action.isEmpty()) return;
                // The update handler takes no row, so the clicked row has to become the focused
                // one first.
                FocusStorageRow(i);
                try {
                    StorageUpdateSchema_OnClick();
                } catch (const std::exception& e) {
                    ShowException(e);
                }
                return;
            }
        });
        // From here the view owns the button and deletes it with the cell's widget.
        grdStorages->setIndexWidget(cell, button);
    }
    button->setText(AAction);
    button->setToolTip(AAction == QLatin1String("Create")   ? QStringLiteral("Create database structure required for data class")
                       : AAction == QLatin1String("Update") ? QStringLiteral("Update database structure to match data class")
                                                            : QString());
}

// Rebuilds every mark from fSchemaVerifies in two passes, first clearing tabs, storages, fields
// and index marks, then walking the results. It can be run again at any time, and with no results
// it only clears.
void TClassDesigner::MarkSchemaErrors() {
    // Every mark of an earlier verification goes first.
    for (TTabSheetEx* tab : {tsDataClassGeneral, tsFields, tsIndices, tsStorages})
        tab->SetTabIcon(QString());
    for (int i = 0; i < StoragesModel->rowCount(); ++i) {
        SetStorageAction(i, QString());
        StoragesModel->SetState(i, TStorageState::None);
    }
    // The function calls itself for each level below the node it is given and does not touch that
    // node, so the loop after it clears the roots themselves. NodeChanged is sent only for nodes
    // that carried a mark.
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
    int errorRows = 0;
    for (const TRef<ISchemaVerifies>& result : fSchemaVerifies) {
        if (!result) continue;
        const TRef<IStorage> storage = result->Storage();
        const QString storageName = storage ? storage->GetName() : QString();
        // This is -1 when the result has no storage or its name is not in the grid. The row marks
        // are then skipped, but tabs, fields and indexes are still marked.
        const int row = StoragesModel->RowOf(storageName);
        errorRows += result->Count();
        for (int32_t i = 0; i < result->Count(); ++i) {
            const TRef<ISchemaVerify> entry = result->ByIndex(i);
            const TSchemaVerifyError kind = entry->Kind();
            if (kind == mdvNone) continue;
            // Each field mismatch is an error except a compatible type, which is only a warning.
            // Missing tables and index kinds are not errors by this test.
            const bool error = IsFieldKind(kind) && kind != mdvCompatibleFieldType;
            if (IsStorageKind(kind)) tsStorages->SetTabIcon(QStringLiteral("error"));
            if (kind >= mdvMissingIndex) tsIndices->SetTabIcon(QStringLiteral("warning"));
            if (row >= 0) {
                const int state = StoragesModel->Rows()[size_t(row)].State;
                // The last mismatch of a storage decides between Create and Update; an error
                // state stays, a warning or info only where there was none.
                SetStorageAction(row, IsStorageKind(kind) ? QStringLiteral("Create") : QStringLiteral("Update"));
                // Example for one storage: mdvMissingTable gives "Create" and Info; a following
                // mdvMissingField gives "Update" and Error; a following mdvCompatibleFieldType
                // keeps "Update" and Error. That last kind alone would give "Update" and Warning.
                const int next = error ? TStorageState::Error
                                 : state != TStorageState::None ? state
                                 : IsStorageKind(kind)         ? TStorageState::Info
                                                               : TStorageState::Warning;
                StoragesModel->SetState(row, next);
            }
            const QString text = storageName + QStringLiteral(": ") + entry->Description();
            // The key is the name in upper case, so a lookup must convert its name the same way. A
            // later entry for the same name replaces the earlier one.
            if (kind >= mdvMissingIndex) fIndexMarks[entry->Name().toUpper()] = {text, QString()};
            if (!IsFieldKind(kind)) continue;
            if (TClassFieldsModel::TNode* node = FindFieldNode(entry->Name())) {
                // One of the two texts is always emptied, so a field shows either a warning or an
                // error. When several entries name the same field, the last one sets its text.
                node->Warning = error ? QString() : text;
                node->Error = error ? text : QString();
                FieldsModel->NodeChanged(node);
                // The worst mark of the fields shows on their tab.
                if (error || tsFields->TabIcon() != QLatin1String("error"))
                    tsFields->SetTabIcon(error ? QStringLiteral("error") : QStringLiteral("warning"));
            }
        }
    }
    // This has to wait until all results are read: the warning is set only if no missing table has
    // put the error icon on the tab. Entries of any kind count, so a field mismatch alone also
    // marks the tab.
    if (tsStorages->TabIcon().isEmpty() && errorRows > 0) tsStorages->SetTabIcon(QStringLiteral("warning"));
    // The errors model keeps its own list of entries, so it must be reloaded whenever the results
    // change.
    if (SchemaErrorsModel) SchemaErrorsModel->Reload();
    if (IndicesModel) IndicesModel->RowsChanged();
    RefillDdlAlterSide();
}

// Results and marks change together here; assigning fSchemaVerifies elsewhere without
// MarkSchemaErrors would leave old marks on screen. An empty list removes all marks.
void TClassDesigner::SetSchemaVerifies(std::vector<TRef<ISchemaVerifies>> AResults) {
    fSchemaVerifies = std::move(AResults);
    MarkSchemaErrors();
}

// Searches depth first, each node before its children, and returns the first field of that name
// without regard to case. The pointer belongs to FieldsModel and is valid only while that node
// exists.
TClassFieldsModel::TNode* TClassDesigner::FindFieldNode(const QString& AName) const {
    std::function<TClassFieldsModel::TNode*(const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>&)> find =
        [&](const std::vector<std::unique_ptr<TClassFieldsModel::TNode>>& ANodes) -> TClassFieldsModel::TNode* {
        for (const auto& node : ANodes) {
            // A node without a field is never returned, even if its name matches, but its children
            // are still searched.
            if (node->Field && node->Name.compare(AName, Qt::CaseInsensitive) == 0) return node.get();
            if (TClassFieldsModel::TNode* found = find(node->Children)) return found;
        }
        return nullptr;
    };
    return find(FieldsModel->Roots());
}

QString TClassDesigner::StorageAction(const QString& AStorage) const {
    const int row = StoragesModel->RowOf(AStorage);
    // An unknown storage gives the same empty text as one without an action, so this cannot tell
    // whether the storage exists.
    return row < 0 ? QString() : StoragesModel->Rows()[size_t(row)].Action;
}

int TClassDesigner::StorageState(const QString& AStorage) const {
    const int row = StoragesModel->RowOf(AStorage);
    // An unknown storage likewise counts as having no mark.
    return row < 0 ? TStorageState::None : StoragesModel->Rows()[size_t(row)].State;
}
