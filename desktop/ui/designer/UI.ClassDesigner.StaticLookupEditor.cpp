// The fixed-lookups editor: its grid over a model of our own, the value column's editor of the
// field type, the image choices and the writing back.
#include "desktop/ui/designer/UI.ClassDesigner.StaticLookupEditor.h"

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.IconsImageList.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// A variant without a value gives an empty string, so the grid, the image combo and AcceptChanges
// all treat a missing value and an empty text alike.
QString CellText(const TVariant& AValue) {
    return VarHasValue(AValue) ? AValue.AsString() : QString();
}

// The value column edits with the field type's editor, the image column with a choice of icons.
class TStaticLookupDelegate : public QStyledItemDelegate {
public:
    // The dialog is both the QObject parent, which deletes the delegate, and the source of the
    // rows, icons and image names read while editing.
    TStaticLookupDelegate(TStaticLookupEditorDlg* ADialog) : QStyledItemDelegate(ADialog), fDialog(ADialog) {}
    // Borrowed from the dialog's fValueProperties. While it is null the value column falls through
    // to Qt's plain text editor in all three overrides below.
    const TEditProperties* ValueEditor = nullptr;
    TDataClassField::DataType Type = dtVarString;

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override {
        // createEditor is const but the commitData signal is not, so the lambdas emit it through
        // this non-const pointer.
        auto* self = const_cast<TStaticLookupDelegate*>(this);
        if (AIndex.column() == TStaticLookupItemsModel::colValue && ValueEditor) {
            // The properties only describe the editor; a fresh widget is built for each edit and
            // belongs to the view's viewport passed as the parent.
            QWidget* editor = CreateValueEditor(AParent, *ValueEditor);
            // Without a filled background the cell's own text would show through editors that do
            // not paint all of their area.
            editor->setAutoFillBackground(true);
            if (auto* box = qobject_cast<QCheckBox*>(editor))
                connect(box, &QCheckBox::toggled, editor, [self, editor] { emit self->commitData(editor); });
            return editor;
        }
        if (AIndex.column() == TStaticLookupItemsModel::colImage) {
            auto* combo = new QComboBox(AParent);
            combo->setMaxVisibleItems(20);
            // The blank first entry stands for no image, so icon i sits at combo position i + 1:
            // icon 0 is entry 1. Anything that maps a position back to an icon must allow for
            // this.
            combo->addItem(QString());
            // Image i is the icon of index i.
            const QStringList& names = fDialog->ImageChoices();
            // The names come from the same icon list in the same order, see SetIcons. Without a
            // list there are no names, the loop does not run and Icons() is never dereferenced.
            for (int i = 0; i < names.size(); ++i)
                combo->addItem(QIcon(fDialog->Icons()->Pixmap(i)), names[i], names[i]);
            // A choice is posted at once.
            connect(combo, &QComboBox::activated, combo, [self, combo] { emit self->commitData(combo); });
            return combo;
        }
        return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
    }
    // Values are read straight from the row and not through the model's data(), which would hand
    // over text and lose the variant's type.
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
        auto& row = fDialog->GridLookupItemsTable->Rows()[size_t(AIndex.row())];
        if (AIndex.column() == TStaticLookupItemsModel::colValue && ValueEditor) {
            SetEditorControlValue(AEditor, *ValueEditor, row.Value, Type);
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
            const int at = combo->findText(CellText(row.Image));
            // A stored name that is not among the icons is appended and selected, so opening the
            // cell does not change it. With 3 icons the combo has entries 0 to 3, the unknown name
            // becomes entry 4, and count() - 1 selects it.
            if (at < 0) combo->addItem(CellText(row.Image));
            combo->setCurrentIndex(at < 0 ? combo->count() - 1 : at);
            return;
        }
        QStyledItemDelegate::setEditorData(AEditor, AIndex);
    }
    // Value and image go through SetCell, which keeps the variant as given. Only the label, and
    // the value when it has no editor of its own, take the default path into the model's setData,
    // which stores text.
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
        if (AIndex.column() == TStaticLookupItemsModel::colValue && ValueEditor) {
            TVariant value;
            QString text;
            GetEditorControlValue(AEditor, *ValueEditor, value, text, Type);
            fDialog->GridLookupItemsTable->SetCell(AIndex.row(), AIndex.column(), value);
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
            fDialog->GridLookupItemsTable->SetCell(AIndex.row(), AIndex.column(), TVariant(combo->currentText()));
            return;
        }
        QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
    }

private:
    TStaticLookupEditorDlg* fDialog;
};

// Delete clears the image cell; Enter moves to the next cell.
class TStaticLookupGrid : public QTreeView {
public:
    using QTreeView::QTreeView;
    // Set by the dialog right after construction; the Delete key writes through it, so it must be
    // the same model the view shows.
    TStaticLookupItemsModel* Items = nullptr;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override {
        const QModelIndex current = currentIndex();
        // The editing check leaves Delete to an open editor, where it removes characters instead
        // of the whole cell.
        if (AEvent->key() == Qt::Key_Delete && current.isValid() &&
            current.column() == TStaticLookupItemsModel::colImage && state() != EditingState) {
            Items->SetCell(current.row(), current.column(), TVariant());
            return;
        }
        if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) && state() != EditingState &&
            current.isValid()) {
            // Moves right through the columns, then to the first cell of the next row: from (2,
            // colImage) to (3, 0). After the last row sibling() gives an invalid index, which
            // leaves no current cell.
            const int next = current.column() + 1;
            setCurrentIndex(next < TStaticLookupItemsModel::colCount ? current.siblingAtColumn(next)
                                                                    : current.sibling(current.row() + 1, 0));
            return;
        }
        QTreeView::keyPressEvent(AEvent);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The model

void TStaticLookupItemsModel::SetRows(std::vector<TRow> ARows) {
    // The whole list is exchanged inside a model reset, so the view drops its indexes and any open
    // editor along with the old rows.
    beginResetModel();
    fRows = std::move(ARows);
    endResetModel();
}

void TStaticLookupItemsModel::InsertRow(int APosition) {
    // A position outside the list means append. With 3 rows, -1 and 7 both become 3, while 1 stays
    // and pushes the old row 1 down to 2. The clamped number must also be the one given to
    // beginInsertRows.
    const int at = APosition < 0 || APosition > int(fRows.size()) ? int(fRows.size()) : APosition;
    beginInsertRows({}, at, at);
    fRows.insert(fRows.begin() + at, TRow{});
    endInsertRows();
}

// The pointer is not owned and no change is signalled; the dialog calls SetRows afterwards, whose
// reset makes the view ask for the texts again.
void TStaticLookupItemsModel::SetValueEditor(const TEditProperties* AProperties, TDataClassField::DataType AType) {
    fValueEditor = AProperties;
    fType = AType;
}

void TStaticLookupItemsModel::SetCell(int ARow, int AColumn, const TVariant& AValue) {
    // A row outside the list is ignored. The column is not checked: whatever is neither value nor
    // label lands in the image.
    if (ARow < 0 || ARow >= int(fRows.size())) return;
    TRow& row = fRows[size_t(ARow)];
    (AColumn == colValue ? row.Value : AColumn == colLabel ? row.Label : row.Image) = AValue;
    emit dataChanged(index(ARow, AColumn), index(ARow, AColumn));
}

int TStaticLookupItemsModel::rowCount(const QModelIndex& AParent) const {
    // The grid is a tree view, which asks each row for children; answering with the full count
    // under a valid parent would nest the rows without end.
    return AParent.isValid() ? 0 : int(fRows.size());
}

int TStaticLookupItemsModel::columnCount(const QModelIndex&) const {
    return colCount;
}

QVariant TStaticLookupItemsModel::data(const QModelIndex& AIndex, int ARole) const {
    // Display and edit are the only roles answered, so fonts, colours and alignment stay the
    // view's defaults.
    if (!AIndex.isValid() || (ARole != Qt::DisplayRole && ARole != Qt::EditRole)) return {};
    const TRow& row = fRows[size_t(AIndex.row())];
    switch (AIndex.column()) {
    case colValue:
        // Only the display text is formatted by the value editor. The edit role returns the
        // unformatted text, so a text editor does not write formatting back into the value.
        if (fValueEditor && ARole == Qt::DisplayRole && VarHasValue(row.Value))
            return fValueEditor->DisplayText(row.Value);
        return CellText(row.Value);
    case colLabel:
        return CellText(row.Label);
    default:
        return CellText(row.Image);
    }
}

bool TStaticLookupItemsModel::setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) {
    if (!AIndex.isValid() || ARole != Qt::EditRole) return false;
    // The default delegate ends here, so whatever it edited is stored as a string variant,
    // whatever the field type is.
    SetCell(AIndex.row(), AIndex.column(), TVariant(AValue.toString()));
    return true;
}

QVariant TStaticLookupItemsModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole) return {};
    // Indexed by column number, so the order must follow TColumn, and a new column needs a caption
    // here.
    static const char* const captions[] = {"Value", "Label", "Image"};
    return ASection >= 0 && ASection < colCount ? QVariant(QLatin1String(captions[ASection])) : QVariant();
}

Qt::ItemFlags TStaticLookupItemsModel::flags(const QModelIndex& AIndex) const {
    // The editable flag is what lets the edit triggers open an editor; it holds for all three
    // columns.
    return AIndex.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------
// The dialog

TStaticLookupEditorDlg::TStaticLookupEditorDlg(QWidget* AOwner) : TYRForm(AOwner) {
    setWindowTitle(QStringLiteral("Static Lookup Editor"));
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(531, 381);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new TStaticLookupGrid(this);
    GridLookupItems = grid;
    GridLookupItems->setObjectName(QStringLiteral("GridLookupItems"));
    GridLookupItemsTable = new TStaticLookupItemsModel(this);
    grid->Items = GridLookupItemsTable;
    GridLookupItems->setModel(GridLookupItemsTable);
    // SetStaticLookUpDef casts the view's delegate back to this class without a check, so no other
    // delegate may be installed here.
    GridLookupItems->setItemDelegate(new TStaticLookupDelegate(this));
    GridLookupItems->setRootIsDecorated(false);
    // The order on screen is the order AcceptChanges writes, so the view must not sort the rows.
    GridLookupItems->setSortingEnabled(false);
    GridLookupItems->setSelectionBehavior(QAbstractItemView::SelectItems);
    GridLookupItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed);
    GridLookupItems->setTabKeyNavigation(true);
    GridLookupItems->header()->setSectionsMovable(false);
    GridLookupItems->header()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(GridLookupItems, 1);
    auto* bottom = new QHBoxLayout();
    btnAdd = new QPushButton(QStringLiteral("&Add"), this);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bottom->addWidget(btnAdd);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);
    btnOK->setAutoDefault(false);
    btnAdd->setAutoDefault(false);
    connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] {
        // An open cell editor gives its value first.
        GridLookupItems->setFocus();
        // The order matters: moving the focus commits the open editor into the model,
        // AcceptChanges then copies the model into the field, and accept() ends the dialog last.
        AcceptChanges();
        accept();
    });
    // Edits live only in the model's copies until OK, so cancelling needs no undo.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TStaticLookupEditorDlg::~TStaticLookupEditorDlg() = default;

bool TStaticLookupEditorDlg::Execute(QWidget* AOwner, TDataClass* ADataClass, TClassField* AField, TYRClient* AClient,
                                     TIconsImageList* AIcons) {
    // The dialog lives only for this modal call. The field and the icon list are borrowed and must
    // stay alive until exec() returns.
    auto dialog = std::make_unique<TStaticLookupEditorDlg>(AOwner);
    dialog->fDataClass = ADataClass;
    dialog->fClient = AClient;
    dialog->SetIcons(AIcons);
    dialog->SetFieldDef(AField);
    return dialog->exec() == QDialog::Accepted;
}

void TStaticLookupEditorDlg::SetIcons(TIconsImageList* AIcons) {
    fIcons = AIcons;
    fImageChoices.clear();
    // A null list gives no choices, leaving the image combo with its blank entry and, if needed,
    // the stored name.
    for (int i = 0; AIcons && i < AIcons->Count(); ++i)
        fImageChoices << AIcons->Name(i);
}

void TStaticLookupEditorDlg::SetFieldDef(TClassField* AField) {
    // The field must be stored before the definition is loaded, because SetStaticLookUpDef takes
    // the value editor's type, size and format from it.
    fField = AField;
    if (AField) SetStaticLookUpDef(AField->GetStaticLookUp());
}

void TStaticLookupEditorDlg::SetStaticLookUpDef(TClassFieldStaticLookupDefinition* ADefinition) {
    auto* delegate = static_cast<TStaticLookupDelegate*>(GridLookupItems->itemDelegate());
    if (fField) {
        // An editor that cannot be built leaves the value column a text column.
        fValueProperties =
            CreateEditorControl(fField->DataType(), fField->GetSize(), Qt::AlignLeft, fField->GetFormatEdit(),
                                [](const QString&) {});
        // Assigning fValueProperties has just freed the earlier description, so the delegate and
        // the model must both be pointed at the new one before either is used again.
        delegate->ValueEditor = fValueProperties.get();
        delegate->Type = fField->DataType();
        GridLookupItemsTable->SetValueEditor(fValueProperties.get(), fField->DataType());
    }
    // The rows hold copies of the items. AcceptChanges clears the item list before refilling it,
    // so the grid must not depend on the items themselves. A null definition shows an empty grid.
    std::vector<TStaticLookupItemsModel::TRow> rows;
    if (ADefinition)
        for (TClassFieldStaticLookupItem* item : *ADefinition->GetValues())
            rows.push_back({item->GetValue(), TVariant(item->GetLabel()), TVariant(item->GetImage())});
    GridLookupItemsTable->SetRows(std::move(rows));
}

TClassFieldStaticLookupDefinition* TStaticLookupEditorDlg::GetStaticLookUpDef() const {
    return fField ? fField->GetStaticLookUp() : nullptr;
}

void TStaticLookupEditorDlg::btnAddClick() {
    const QModelIndex current = GridLookupItems->currentIndex();
    // The new row goes above the current one, or to the end when no cell is current: with 4 rows
    // and the current cell in row 1 it becomes row 1, otherwise row 4.
    const int at = current.isValid() ? current.row() : GridLookupItemsTable->rowCount();
    GridLookupItemsTable->InsertRow(at);
    GridLookupItems->setCurrentIndex(GridLookupItemsTable->index(at, 0));
}

void TStaticLookupEditorDlg::AcceptChanges() {
    TClassFieldStaticLookupDefinition* definition = GetStaticLookUpDef();
    if (!definition) return;
    // Every row as it stands: nothing is skipped or checked.
    TClassFieldStaticLookupItems* values = definition->GetValues();
    // The list is rebuilt instead of matched item by item, so pointers to the old items must not
    // be kept across this call.
    values->Clear();
    for (const TStaticLookupItemsModel::TRow& row : GridLookupItemsTable->Rows()) {
        TClassFieldStaticLookupItem* item = values->Add();
        // The value keeps its variant type, while label and image are stored as text, empty when
        // the cell has no value.
        item->SetValue(row.Value);
        item->SetLabel(CellText(row.Label));
        item->SetImage(CellText(row.Image));
    }
}
