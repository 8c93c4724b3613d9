// The field property grid: its rows, the model of our own over them, and the editors of its cells
// (text boxes, combo boxes for the kind and the type, check rows toggled in place).
#include "ui/designer/UI.ClassDesigner.h"

#include "ui/framework/UI.Style.h"

#include "Common/Common.Types.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>

// Presents a grid of field properties as a two-column tree, caption and value, and carries edits
// back to the grid. The model stores nothing itself: it reads the rows, their states and the
// lookup entries straight from the grid, so the grid must report each change through RowChanged or
// SetEntries. An edit runs from the delegate's editor to setData and on to PostValue, which stores
// the value, repaints the row and then calls OnValueChanged. Values coming from outside enter
// through ShowValue, which skips that callback. The row numbers are the TFieldRow values
// throughout, so the order of that enumeration is the order on screen.
class TFieldPropertyGridModel : public QAbstractItemModel {
public:
    explicit TFieldPropertyGridModel(TFieldPropertyGrid* AGrid) : QAbstractItemModel(AGrid), fGrid(AGrid) {}

    // Covers both columns, because a changed state alters the colours and flags as well as the
    // value. Without this signal the view would go on showing what it last read.
    void RowChanged(TFieldRow ARow) {
        emit dataChanged(index(int(ARow), 0), index(int(ARow), 1));
    }
    // The entries change by removing and inserting rows below "Fixed Lookups", so an editor open
    // on another row stays.
    void SetEntries(const QStringList& AEntries) {
        const QModelIndex parent = index(int(TFieldRow::StaticLookup), 0);
        // The range must not be empty: with no entries the last row would be -1. The list is
        // cleared between the begin and end calls, as the view asks for the row count again right
        // after the end. Three old entries are announced as the rows 0 to 2.
        if (!fGrid->fStaticLookupEntries.isEmpty()) {
            beginRemoveRows(parent, 0, int(fGrid->fStaticLookupEntries.size()) - 1);
            fGrid->fStaticLookupEntries.clear();
            endRemoveRows();
        }
        // Same rule for inserting: an empty list has no valid range to announce.
        if (AEntries.isEmpty()) return;
        beginInsertRows(parent, 0, int(AEntries.size()) - 1);
        fGrid->fStaticLookupEntries = AEntries;
        endInsertRows();
    }
    // The entries under "Fixed Lookups" carry 1 as their internal id, the rows 0.
    static bool IsEntry(const QModelIndex& AIndex) { return AIndex.isValid() && AIndex.internalId() == 1; }
    // Gives out two levels at most. A parent is accepted only if it is the "Fixed Lookups" row
    // itself, so the entries have no children. Anything out of range yields an invalid index.
    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
        if (AColumn < 0 || AColumn > 1) return {};
        if (AParent.isValid()) {
            if (IsEntry(AParent) || AParent.row() != int(TFieldRow::StaticLookup) || ARow < 0 ||
                ARow >= fGrid->fStaticLookupEntries.size())
                return {};
            return createIndex(ARow, AColumn, quintptr(1));
        }
        if (ARow < 0 || ARow >= int(TFieldRow::Count)) return {};
        return createIndex(ARow, AColumn, quintptr(0));
    }
    // An entry names column 0 of its row as the parent, in keeping with rowCount, which reports
    // children for that column only.
    QModelIndex parent(const QModelIndex& AChild) const override {
        return IsEntry(AChild) ? createIndex(int(TFieldRow::StaticLookup), 0, quintptr(0)) : QModelIndex();
    }
    int rowCount(const QModelIndex& AParent = {}) const override {
        if (!AParent.isValid()) return int(TFieldRow::Count);
        if (IsEntry(AParent) || AParent.column() != 0 || AParent.row() != int(TFieldRow::StaticLookup)) return 0;
        return int(fGrid->fStaticLookupEntries.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& AIndex, int ARole) const override {
        if (!AIndex.isValid()) return {};
        // An entry is plain text in the first column, with no value, hint or colour of its own. It
        // must be handled before the lines below, since its row number counts entries and would
        // pick an unrelated property row.
        if (IsEntry(AIndex))
            return ARole == Qt::DisplayRole && AIndex.column() == 0 ? QVariant(fGrid->fStaticLookupEntries[AIndex.row()])
                                                                    : QVariant();
        const TFieldRow id = TFieldRow(AIndex.row());
        const TFieldPropertyGrid::TRow& row = fGrid->fRows[size_t(AIndex.row())];
        // Decides the grey look only. LockedLook is asked here but not in flags, so it can dim a
        // row without blocking its edits.
        const bool readOnly = row.State.ReadOnly || !fGrid->AcceptsEditing() || fGrid->LockedLook();
        switch (ARole) {
        case Qt::DisplayRole:
            // The warning row consists of its caption alone, drawn in red below, and its second
            // column stays empty.
            if (AIndex.column() == 0 || id == TFieldRow::UsageWarning) return AIndex.column() == 0 ? row.Caption : QVariant();
            // A check row returns no text, because its box already shows the state.
            return row.Check ? QVariant() : QVariant(fGrid->DisplayText(id));
        case Qt::EditRole:
            // The editor gets the raw value as text, not the display text: a row with items shows
            // the item's text but gives its number here.
            return AIndex.column() == 1 ? QVariant(row.Value.AsString()) : QVariant();
        case Qt::CheckStateRole:
            if (AIndex.column() != 1 || !row.Check) return {};
            return V2Bool(row.Value, false) ? Qt::Checked : Qt::Unchecked;
        case Qt::ToolTipRole:
            return row.Hint.isEmpty() ? QVariant() : QVariant(row.Hint);
        case Qt::ForegroundRole:
            if (id == TFieldRow::UsageWarning) return QColor(Qt::red);
            return AIndex.column() == 1 && readOnly ? TStyleColors::ToQColor(TStyleColors::GrayText) : QVariant();
        case Qt::BackgroundRole:
            return AIndex.column() == 1 && readOnly ? TStyleColors::ToQColor(TStyleColors::BtnFace) : QVariant();
        default:
            return {};
        }
    }
    // Stores nothing directly. PostValue writes the value into the grid and emits dataChanged
    // through RowChanged, so returning true is enough here.
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override {
        if (!AIndex.isValid() || IsEntry(AIndex) || AIndex.column() != 1) return false;
        const TFieldRow id = TFieldRow(AIndex.row());
        if (ARole == Qt::CheckStateRole)
            fGrid->PostValue(id, TVariant(AValue.toInt() == Qt::Checked));
        else if (ARole == Qt::EditRole)
            fGrid->PostValue(id, AValue.typeId() == QMetaType::Int ? TVariant(int32_t(AValue.toInt()))
                                                                   : TVariant(AValue.toString()));
        else
            return false;
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& AIndex) const override {
        if (!AIndex.isValid()) return Qt::NoItemFlags;
        if (IsEntry(AIndex)) return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const TFieldPropertyGrid::TRow& row = fGrid->fRows[size_t(AIndex.row())];
        // A value cell is either checkable or editable, never both: a check row toggles with a
        // click and opens no editor. Captions and entries get neither flag.
        if (AIndex.column() == 1 && fGrid->AcceptsEditing() && !row.State.ReadOnly)
            flags |= row.Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        return flags;
    }

private:
    TFieldPropertyGrid* fGrid;
};

namespace {

// Text boxes for the text rows, combo boxes for the rows with items, posted as soon as chosen.
class TFieldPropertyGridDelegate : public QStyledItemDelegate {
public:
    TFieldPropertyGridDelegate(TFieldPropertyGrid* AGrid) : QStyledItemDelegate(AGrid), fGrid(AGrid) {}

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override {
        const TFieldPropertyGrid::TRow& row = fGrid->Row(TFieldRow(AIndex.row()));
        // createEditor is const, but emitting commitData needs a non-const object, hence the cast.
        auto* self = const_cast<TFieldPropertyGridDelegate*>(this);
        // A text is posted when its edit ends (Return or leaving the row): the name rows derive
        // script names and labels from the first text they get, which must not be a part of it.
        if (row.Items.isEmpty()) return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
        auto* combo = new QComboBox(AParent);
        // The number travels as the item's data beside its text, and setEditorData and
        // setModelData work with that number alone.
        for (const auto& [value, text] : row.Items)
            combo->addItem(text, value);
        // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
        // filling the editor posts nothing. Without this connection a choice would wait until the
        // editor closed.
        connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
        return combo;
    }
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
        const TFieldPropertyGrid::TRow& row = fGrid->Row(TFieldRow(AIndex.row()));
        if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
            // A value that is not among the items gives -1, which leaves the box without a
            // selection.
            combo->setCurrentIndex(combo->findData(V2Int(row.Value)));
            return;
        }
        QStyledItemDelegate::setEditorData(AEditor, AIndex);
    }
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
        if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
            AModel->setData(AIndex, combo->currentData().toInt(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
    }

private:
    TFieldPropertyGrid* fGrid;
};

} // namespace

// fRows gets one element for each TFieldRow value before anything else, so a row can be reached by
// its number at any time. Captions and items are filled in next, then the model is attached, and
// the states come last.
TFieldPropertyGrid::TFieldPropertyGrid(QWidget* AParent) : QTreeView(AParent), fRows(size_t(TFieldRow::Count)) {
    using R = TFieldRow;
    const auto row = [this](R AId, const char* ACaption, const char* AHint = "", bool ACheck = false) {
        TRow& entry = Row(AId);
        entry.Caption = QLatin1String(ACaption);
        entry.Hint = QLatin1String(AHint);
        entry.Check = ACheck;
    };
    row(R::UsageWarning, "");
    row(R::FullName, "Full Name");
    row(R::Name, "Name", "Name matching database table column.");
    row(R::JSName, "JavaScript Name", "Javascript property name for this field (to access its value in javascript)");
    row(R::Label, "Label", "User friendly name for AttributesView, RecordsView and QueryView.");
    row(R::CaptionField, "Caption Field",
        "Use this field to identify the entire record in simple lists in UI (when you can't display multiple "
        "columns). Usually fields like Name, Label, Description, etc.",
        true);
    row(R::Kind, "Kind");
    row(R::DataType, "Type");
    row(R::Size, "Size");
    row(R::Scale, "Scale", "Number of decimal places");
    row(R::Must, "Must Field", "Value must exist before saving the record to the database.", true);
    row(R::Unique, "Unique Field", "Value can not be repeated in multiple records.", true);
    row(R::Overridden, "Overidden in Script", "This field is overridden in class script.", true);
    row(R::DefaultValue, "Default Value", "Initial field value in a new record of this data class.");
    row(R::VisibilitySearch, "Visible in Search",
        "Makes field visible by default in QueryView. You can always override this with a custom UI configuration.",
        true);
    row(R::VisibilityResult, "Visible in Results",
        "Makes field visible by default in RecordsView. You can always override this with a custom UI "
        "configuration.",
        true);
    row(R::VisibilityAttribute, "Visible in Attributes",
        "Makes field visible by default in AttributesView. You can always override this with a custom UI configurati",
        true);
    row(R::DisplayWidth, "Display Default Width", "Default field width in RecordsView (for example: 100px or 20ch).");
    row(R::DisplayHeight, "Display Default Height",
        "Default field height in AttributesView (for example: 20px or 2ch).");
    row(R::FormatDisplaying, "Format Displaying");
    row(R::FormatEditing, "Format Editing");
    row(R::Generator, "Generator", "Generator name for initializing Auto Generated field value automatically");
    row(R::Description, "Description");
    row(R::Hint, "Hint", "Hint text to display while editing this field (when value is empty)");
    row(R::StaticLookup, "Fixed Lookups",
        "Set of predefined values for this field. If only values are specified without labels, this field value can "
        "be manually entered in UI, even the value is not present in this list.");
    row(R::CategoryLookup, "Lookup");
    // Both this loop and the one for the types run over the numeric enumeration values with the
    // upper end included, so the values between the ends have to be consecutive.
    for (int kind = TDataClassField::Data; kind <= TDataClassField::Calculated; ++kind)
        Row(R::Kind).Items << qMakePair(kind, FieldKindToStr(TDataClassField::Kind(kind)));
    // The reserved type is not offered.
    for (int type = dtBoolean; type <= dtObject; ++type)
        Row(R::DataType).Items << qMakePair(type, DataTypeToStr(TDataClassField::DataType(type)));
    setModel(new TFieldPropertyGridModel(this));
    setItemDelegate(new TFieldPropertyGridDelegate(this));
    setRootIsDecorated(false);
    setItemsExpandable(true);
    setUniformRowHeights(true);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 156);
    // Includes the trigger for a changed current cell, so moving to an editable value opens its
    // editor without a double click.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (OnDoubleClick) OnDoubleClick();
    });
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the wrong object.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (OnFocusedRowChanged) OnFocusedRowChanged(FocusedRow());
    });
    // Needs the model in place, because SetStates reports every row through it.
    SetStates(std::vector<TFieldRowState>(size_t(R::Count)));
}

// For values that come from outside the grid. OnValueChanged stays silent, so a handler can call
// this without setting off itself again.
void TFieldPropertyGrid::ShowValue(TFieldRow ARow, const TVariant& AValue) {
    Row(ARow).Value = AValue;
    static_cast<TFieldPropertyGridModel*>(model())->RowChanged(ARow);
}

// The value is stored and shown before the callback runs, so a handler may correct it with
// ShowValue and its correction stays.
void TFieldPropertyGrid::PostValue(TFieldRow ARow, const TVariant& AValue) {
    ShowValue(ARow, AValue);
    if (OnValueChanged) OnValueChanged(ARow, AValue);
}

void TFieldPropertyGrid::SetStaticLookupEntries(const QStringList& AEntries) {
    // An unchanged list keeps its rows, and no needless removal and insertion reaches the view.
    if (AEntries == fStaticLookupEntries) return;
    static_cast<TFieldPropertyGridModel*>(model())->SetEntries(AEntries);
    // Top-level rows draw no expand arrow here, so the entries are opened by code.
    expand(model()->index(int(TFieldRow::StaticLookup), 0));
}

// Stops at the shorter of the two lists: rows without a matching state keep the one they had.
void TFieldPropertyGrid::SetStates(const std::vector<TFieldRowState>& AStates) {
    for (size_t i = 0; i < fRows.size() && i < AStates.size(); ++i) {
        fRows[i].State = AStates[i];
        setRowHidden(int(i), QModelIndex(), !AStates[i].Visible);
        static_cast<TFieldPropertyGridModel*>(model())->RowChanged(TFieldRow(i));
    }
}

// Check rows get a word here although the model shows none for them, because the clipboard copy
// needs a text. A number among the row's items becomes the item's text, and any other value is
// shown as it is. An empty value matches no item and gives an empty string.
QString TFieldPropertyGrid::DisplayText(TFieldRow ARow) const {
    const TRow& row = fRows[size_t(ARow)];
    if (row.Check) return V2Bool(row.Value, false) ? QStringLiteral("True") : QStringLiteral("False");
    for (const auto& [value, text] : row.Items)
        if (!row.Value.IsEmpty() && value == V2Int(row.Value)) return text;
    return row.Value.IsEmpty() ? QString() : row.Value.AsString();
}

// TFieldRow::Count stands for "no row", so callers have to test for it before they use the result
// as a row number.
TFieldRow TFieldPropertyGrid::FocusedRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? TFieldRow(current.row()) : TFieldRow::Count;
}

// Goes to the value column, where an editable row then opens its editor at once.
void TFieldPropertyGrid::FocusRow(TFieldRow ARow) {
    setCurrentIndex(model()->index(int(ARow), 1));
}

void TFieldPropertyGrid::keyPressEvent(QKeyEvent* AEvent) {
    // Ctrl alone with C copies the focused row's text.
    if (AEvent->key() == Qt::Key_C && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        // Copies the grid's text instead of the current cell's, so the result is the value even
        // when the caption column is current.
        if (FocusedRow() != TFieldRow::Count) QApplication::clipboard()->setText(DisplayText(FocusedRow()));
        AEvent->accept();
        return;
    }
    QTreeView::keyPressEvent(AEvent);
}
