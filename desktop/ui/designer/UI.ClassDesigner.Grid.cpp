// The field property grid: its rows, the model of our own over them, and the editors of its cells
// (text boxes, combo boxes for the kind and the type, check rows toggled in place).
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Types.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>

// Shows the properties of a field as a two-column tree, captions on the left and values on the
// right, and lets the values be edited in place. The row data sits in the grid's fRows; the model
// computes its answers from there and the delegate builds an editor to suit what a row holds. An
// edit travels from the editor through setModelData, mostly by way of the model's setData, to
// PostValue, which stores the value, repaints the row and then calls OnValueChanged. ShowValue
// does the same without that call, so it suits values coming from outside. A TFieldRow names a row
// throughout, and RowIndex and RowOf translate between it and the tree's indexes.
class TFieldPropertyGridModel : public QAbstractItemModel {
public:
    explicit TFieldPropertyGridModel(TFieldPropertyGrid* AGrid) : QAbstractItemModel(AGrid), fGrid(AGrid) {}

    // Both columns are reported, so the view repaints the whole row and an open editor in it is
    // loaded again through setEditorData.
    void RowChanged(TFieldRow ARow) { emit dataChanged(fGrid->RowIndex(ARow, 0), fGrid->RowIndex(ARow, 1)); }
    // The entries change by removing and inserting rows below "Fixed Lookups", so an editor open
    // on another row stays.
    void SetEntries(const QStringList& AEntries) {
        // The list may change only between the begin and end calls, or the view's count of rows
        // falls out of step with rowCount. Going from three entries to two announces the removal
        // of rows 0 to 2, then the insertion of rows 0 to 1.
        const QModelIndex parent = index(int(TFieldRow::StaticLookup), 0);
        // With no entries the last row would come out as -1, a range beginRemoveRows does not
        // accept; the early return below spares beginInsertRows the same.
        if (!fGrid->fStaticLookupEntries.isEmpty()) {
            beginRemoveRows(parent, 0, int(fGrid->fStaticLookupEntries.size()) - 1);
            fGrid->fStaticLookupEntries.clear();
            endRemoveRows();
        }
        if (AEntries.isEmpty()) return;
        beginInsertRows(parent, 0, int(AEntries.size()) - 1);
        fGrid->fStaticLookupEntries = AEntries;
        endInsertRows();
    }
    // The entries under "Fixed Lookups" carry 1 as their internal id, the rows beneath "Lookup" 2,
    // the other rows 0.
    static bool IsEntry(const QModelIndex& AIndex) { return AIndex.isValid() && AIndex.internalId() == 1; }
    // The numbering of TFieldRow decides the tree: ids below FirstLookupRow are top rows at their
    // own number, those from it up to Count lie beneath "Lookup". The "Fixed Lookups" and "Lookup"
    // rows must themselves stay below FirstLookupRow, since they are created as top rows.
    static constexpr int TopRows = int(FirstLookupRow);
    static constexpr int LookupRows = int(TFieldRow::Count) - int(FirstLookupRow);
    QModelIndex index(int ARow, int AColumn, const QModelIndex& AParent = {}) const override {
        if (AColumn < 0 || AColumn > 1) return {};
        if (AParent.isValid()) {
            // A parent with a non-zero id is itself a child row, and nothing hangs below those, so
            // the tree is two levels deep at most.
            if (AParent.internalId() != 0 || ARow < 0) return {};
            if (AParent.row() == int(TFieldRow::CategoryLookup))
                return ARow < LookupRows ? createIndex(ARow, AColumn, quintptr(2)) : QModelIndex();
            if (AParent.row() != int(TFieldRow::StaticLookup) || ARow >= fGrid->fStaticLookupEntries.size())
                return {};
            return createIndex(ARow, AColumn, quintptr(1));
        }
        if (ARow < 0 || ARow >= TopRows) return {};
        return createIndex(ARow, AColumn, quintptr(0));
    }
    QModelIndex parent(const QModelIndex& AChild) const override {
        // The internal id alone tells which of the two parents a child has, so index() must give
        // it the right number. A parent is reported in column 0, the column under which rowCount
        // finds children.
        if (!AChild.isValid() || AChild.internalId() == 0) return {};
        return createIndex(AChild.internalId() == 1 ? int(TFieldRow::StaticLookup) : int(TFieldRow::CategoryLookup), 0,
                           quintptr(0));
    }
    int rowCount(const QModelIndex& AParent = {}) const override {
        if (!AParent.isValid()) return TopRows;
        // Children are counted under column 0 only; the value cell of "Lookup" has none although
        // the caption cell beside it has.
        if (AParent.internalId() != 0 || AParent.column() != 0) return 0;
        if (AParent.row() == int(TFieldRow::CategoryLookup)) return LookupRows;
        if (AParent.row() != int(TFieldRow::StaticLookup)) return 0;
        return int(fGrid->fStaticLookupEntries.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 2; }
    QVariant data(const QModelIndex& AIndex, int ARole) const override {
        if (!AIndex.isValid()) return {};
        // Entries must be dealt with before RowOf: it answers Count for them, one past the end of
        // fRows. The same test stands first in setData and flags.
        if (IsEntry(AIndex))
            return ARole == Qt::DisplayRole && AIndex.column() == 0 ? QVariant(fGrid->fStaticLookupEntries[AIndex.row()])
                                                                    : QVariant();
        const TFieldRow id = TFieldPropertyGrid::RowOf(AIndex);
        const TFieldPropertyGrid::TRow& row = fGrid->fRows[size_t(id)];
        // This affects the colours only. LockedLook greys the value cells here, while flags()
        // decides on editing from AcceptsEditing and the row's ReadOnly state without asking it.
        const bool readOnly = row.State.ReadOnly || !fGrid->AcceptsEditing() || fGrid->LockedLook();
        switch (ARole) {
        case Qt::DisplayRole:
            // The warning row has its caption and nothing else, so its value cell stays blank. A
            // check row gives no text either, as its state is drawn by the check box from
            // CheckStateRole.
            if (AIndex.column() == 0 || id == TFieldRow::UsageWarning) return AIndex.column() == 0 ? row.Caption : QVariant();
            return row.Check ? QVariant() : QVariant(fGrid->DisplayText(id));
        case Qt::EditRole:
            // The edit value goes out as a string even when the row holds a number; for that
            // reason the default editor of a plain row is a text box.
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
    bool setData(const QModelIndex& AIndex, const QVariant& AValue, int ARole) override {
        if (!AIndex.isValid() || IsEntry(AIndex) || AIndex.column() != 1) return false;
        const TFieldRow id = TFieldPropertyGrid::RowOf(AIndex);
        // The role and the type of what comes in choose the type that is stored: a bool for a
        // check, an int32_t for the number of an Items combo box, a string for the rest. The
        // change signal is not emitted here, because PostValue does so through ShowValue.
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
        const TFieldPropertyGrid::TRow& row = fGrid->fRows[size_t(TFieldPropertyGrid::RowOf(AIndex))];
        // A check row is made checkable instead of editable: a click toggles it through setData
        // and no editor opens over the box. Captions in column 0 can be selected but not changed.
        if (AIndex.column() == 1 && fGrid->AcceptsEditing() && !row.State.ReadOnly)
            flags |= row.Check ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
        return flags;
    }

private:
    // The model keeps no values of its own and reads the grid anew on each call, so a change to
    // fRows shows up only after RowChanged.
    TFieldPropertyGrid* fGrid;
};

namespace {

// A text box takes the row's mask (a whole match; a text on its way to one is let through while
// typing) and, for a row in capitals, turns typed letters to upper case.
void ApplyMask(QLineEdit* AEdit, const TFieldPropertyGrid::TRow& ARow) {
    // The anchors make the mask cover the whole text: for "[0-9]+(px|ch)*" the text "20px" is
    // acceptable, "20p" is allowed as a step towards it, and "20x" cannot be typed.
    if (!ARow.Mask.isEmpty())
        AEdit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QRegularExpression::anchoredPattern(ARow.Mask)), AEdit));
    if (!ARow.UpperCase) return;
    // textEdited comes from the user's typing and not from setText, so the setText below does not
    // run this handler again.
    QObject::connect(AEdit, &QLineEdit::textEdited, AEdit, [AEdit](const QString& AText) {
        const QString upper = AText.toUpper();
        if (upper == AText) return;
        // setText puts the cursor at the end, so its place is kept and restored. Typing b between
        // A and C gives "AbC" with the cursor at 2; without this it would jump to 3 once the text
        // is "ABC".
        const int at = AEdit->cursorPosition();
        AEdit->setText(upper);
        AEdit->setCursorPosition(at);
    });
}

// The editor of a row with buttons or a value editor: the text box (or the value editor of the
// field type) and the row's buttons beside it. F4 presses the first button; Finished tells that the
// value is to be posted (Return, leaving the editor, a check or a choice).
class TGridCellEditor : public QWidget {
public:
    TGridCellEditor(QWidget* AParent, QWidget* AInner, const QStringList& AButtons,
                    const QMap<int, QPixmap>& AImages, bool AShowButtons)
        : QWidget(AParent), Inner(AInner) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // Giving a widget a new parent hides it, hence the show() that follows.
        AInner->setParent(this);
        AInner->show();
        layout->addWidget(AInner, 1);
        // The view gives the focus to the editor it was handed, which is this wrapper; the proxy
        // passes it on so typing reaches the inner control.
        setFocusProxy(AInner);
        setAutoFillBackground(true);
        // Keys and focus changes go to the inner control, not to the wrapper, and can be seen here
        // only through a filter.
        AInner->installEventFilter(this);
        for (int i = 0; i < AButtons.size(); ++i) {
            auto* button = new QToolButton(this);
            button->setObjectName(QStringLiteral("button%1").arg(i));
            button->setText(AButtons[i]);
            if (AImages.contains(i)) button->setIcon(QIcon(AImages.value(i)));
            // A button that took the focus would pull it from the inner control when clicked, and
            // the FocusOut would post the value before the button's own action ran.
            button->setFocusPolicy(Qt::NoFocus);
            // Buttons that are not to be shown are still created, so a button's place in the list
            // remains its number. The F4 test therefore asks isVisible as well as whether the list
            // is empty.
            button->setVisible(AShowButtons);
            layout->addWidget(button);
            connect(button, &QToolButton::clicked, this, [this, i] {
                if (OnButtonClicked) OnButtonClicked(i);
            });
            Buttons << button;
        }
        // toggled also fires when code sets the box, which is why setEditorData blocks the signals
        // of Inner while loading it. activated comes from the user's choice alone.
        if (auto* box = qobject_cast<QCheckBox*>(AInner))
            connect(box, &QCheckBox::toggled, this, [this] { Finished(); });
        else if (auto* combo = qobject_cast<QComboBox*>(AInner))
            connect(combo, &QComboBox::activated, this, [this] { Finished(); });
    }
    // Either a plain text box or the value editor of the field type; the delegate finds out which
    // by casting it.
    QWidget* Inner;
    QList<QToolButton*> Buttons;
    // Both callbacks are set by createEditor and cleared by destroyEditor, so they are tested
    // before each call.
    std::function<void()> OnFinished;
    std::function<void(int)> OnButtonClicked;

    void Finished() {
        if (OnFinished) OnFinished();
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        // Return is not swallowed: the value is posted and the key still goes on to the inner
        // control. In a multi-line editor Return is left to start a new line, and leaving the
        // editor posts the text. Return followed by the loss of focus asks for two posts, but
        // setModelData finds the value unchanged the second time.
        if (AWatched == Inner && AEvent->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            if (key->key() == Qt::Key_F4 && !Buttons.isEmpty() && Buttons[0]->isVisible()) {
                if (OnButtonClicked) OnButtonClicked(0);
                return true;
            }
            const bool multiLine = qobject_cast<QTextEdit*>(Inner) || qobject_cast<QPlainTextEdit*>(Inner);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !multiLine) Finished();
        } else if (AWatched == Inner && AEvent->type() == QEvent::FocusOut) {
            Finished();
        }
        return QWidget::eventFilter(AWatched, AEvent);
    }
};

// Text boxes for the text rows, combo boxes for the rows with items, posted as soon as chosen; the
// rows with buttons or a value editor get a TGridCellEditor.
class TFieldPropertyGridDelegate : public QStyledItemDelegate {
public:
    TFieldPropertyGridDelegate(TFieldPropertyGrid* AGrid) : QStyledItemDelegate(AGrid), fGrid(AGrid) {}

    QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption,
                          const QModelIndex& AIndex) const override {
        const TFieldRow id = TFieldPropertyGrid::RowOf(AIndex);
        const TFieldPropertyGrid::TRow& row = fGrid->Row(id);
        // createEditor is const while commitData is a signal of the non-const delegate, and the
        // handlers below need to emit it.
        auto* self = const_cast<TFieldPropertyGridDelegate*>(this);
        // This case comes first, so a row with buttons gets the combined editor even if it also
        // has items or a mask. Then follow text choices, masked or upper-case text, plain text and
        // numbered choices.
        if (row.Editor || !row.Buttons.isEmpty()) {
            QWidget* inner = nullptr;
            if (row.Editor) {
                inner = CreateValueEditor(AParent, *row.Editor);
            } else {
                auto* text = new QLineEdit(AParent);
                // For a NoCaret row the box shows DisplayText, a description and not the stored
                // value. It can't be typed into, and setModelData never writes it back; such a row
                // changes by its buttons.
                text->setReadOnly(row.NoCaret);
                ApplyMask(text, row);
                inner = text;
            }
            auto* editor = new TGridCellEditor(AParent, inner, row.Buttons, row.ButtonImages, row.State.Button);
            editor->OnFinished = [self, editor] { emit self->commitData(editor); };
            // The row id is captured instead of the index, so the click names the right row even
            // if the tree changes while the editor is open.
            editor->OnButtonClicked = [grid = fGrid, id](int AButton) { grid->ClickButton(id, AButton); };
            return editor;
        }
        if (!row.TextItems.isEmpty()) {
            auto* combo = new QComboBox(AParent);
            // The user sees the text while the value travels as the item's data: choosing "List"
            // posts "list". An item without a text shows its value.
            for (const auto& [value, text] : row.TextItems)
                combo->addItem(text.isEmpty() ? value : text, value);
            connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
            return combo;
        }
        // A text is posted when its edit ends (Return or leaving the row): the name rows derive
        // script names and labels from the first text they get, which must not be a part of it.
        if (row.Items.isEmpty() && (!row.Mask.isEmpty() || row.UpperCase)) {
            auto* text = new QLineEdit(AParent);
            ApplyMask(text, row);
            return text;
        }
        // With no items, mask or capitals, the base class makes the editor; EditRole supplies a
        // string, so it is a text box.
        if (row.Items.isEmpty()) return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
        auto* combo = new QComboBox(AParent);
        for (const auto& [value, text] : row.Items)
            combo->addItem(text, value);
        connect(combo, &QComboBox::activated, self, [self, combo] { emit self->commitData(combo); });
        return combo;
    }
    void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
        const TFieldPropertyGrid::TRow& row = fGrid->Row(TFieldPropertyGrid::RowOf(AIndex));
        if (auto* cell = dynamic_cast<TGridCellEditor*>(AEditor)) {
            if (row.Editor) {
                // Without the blocker, loading a check box would fire toggled and post the value
                // that is just being shown.
                const QSignalBlocker quiet(cell->Inner);
                SetEditorControlValue(cell->Inner, *EditorProperties(cell->Inner), row.Value, row.EditorType);
            } else if (auto* text = qobject_cast<QLineEdit*>(cell->Inner)) {
                text->setText(row.NoCaret ? fGrid->DisplayText(TFieldPropertyGrid::RowOf(AIndex))
                                          : (row.Value.IsEmpty() ? QString() : row.Value.AsString()));
            }
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
            // The lookup goes by the items' data, so it has to use the type they were added with:
            // strings for TextItems, ints for Items. A value that is not among them gives -1,
            // which leaves nothing chosen.
            if (!row.TextItems.isEmpty())
                combo->setCurrentIndex(combo->findData(row.Value.IsEmpty() ? QString() : row.Value.AsString()));
            else
                combo->setCurrentIndex(combo->findData(V2Int(row.Value)));
            return;
        }
        QStyledItemDelegate::setEditorData(AEditor, AIndex);
    }
    void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
        const TFieldRow id = TFieldPropertyGrid::RowOf(AIndex);
        const TFieldPropertyGrid::TRow& row = fGrid->Row(id);
        if (auto* cell = dynamic_cast<TGridCellEditor*>(AEditor)) {
            if (row.Editor) {
                // A value editor's result goes straight to PostValue, because setData would turn
                // it into a string or an int32_t and lose its own type.
                TVariant value;
                QString text;
                GetEditorControlValue(cell->Inner, *EditorProperties(cell->Inner), value, text, row.EditorType);
                // Only a changed value is posted: leaving an untouched editor stores nothing.
                if (!value.SameValue(row.Value)) fGrid->PostValue(id, value);
            } else if (auto* text = qobject_cast<QLineEdit*>(cell->Inner); text && !row.NoCaret) {
                // The empty value is read as an empty text just as setEditorData does, so opening
                // and leaving a blank row compares equal and posts nothing.
                const QString old = row.Value.IsEmpty() ? QString() : row.Value.AsString();
                if (text->text() != old) AModel->setData(AIndex, text->text(), Qt::EditRole);
            }
            return;
        }
        if (auto* combo = qobject_cast<QComboBox*>(AEditor)) {
            // The type handed over matters: a QString is stored as a string, while an int is
            // recognised by setData and stored as a number.
            if (!row.TextItems.isEmpty())
                AModel->setData(AIndex, combo->currentData().toString(), Qt::EditRole);
            else
                AModel->setData(AIndex, combo->currentData().toInt(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
    }
    void updateEditorGeometry(QWidget* AEditor, const QStyleOptionViewItem& AOption,
                              const QModelIndex& AIndex) const override {
        QStyledItemDelegate::updateEditorGeometry(AEditor, AOption, AIndex);
        auto* cell = dynamic_cast<TGridCellEditor*>(AEditor);
        auto* text = cell ? qobject_cast<QAbstractScrollArea*>(cell->Inner) : nullptr;
        // Single-line editors keep the cell's rectangle that the base class has just set.
        if (!text || !(qobject_cast<QPlainTextEdit*>(text) || qobject_cast<QTextEdit*>(text))) return;
        // A memo or a rich text opens over the rows below as a box of five lines (or above them
        // when the grid ends sooner), the width of its cell.
        const int frame = text->frameWidth() * 2 + 2 * 2;
        // The height is taken from the font: with a line spacing of 16 and a frame of 1 it is 5 *
        // 16 + 2 + 4 = 86 pixels. A horizontal scroll bar that is always on gets its height added,
        // so it does not cover the fifth line.
        const int lines = cell->fontMetrics().lineSpacing() * 5 + frame +
                          (text->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOn
                               ? text->horizontalScrollBar()->sizeHint().height()
                               : 0);
        QRect box = AOption.rect;
        box.setHeight(std::max(box.height(), lines));
        const QRect area = fGrid->viewport()->rect();
        // In a viewport with its bottom at 199, a cell at 150 and a box 86 high would end at 235,
        // so the box moves up to span 114 to 199. If the cell itself reaches below the viewport,
        // the box ends with the cell instead.
        if (box.bottom() > area.bottom()) box.moveBottom(std::max(area.bottom(), AOption.rect.bottom()));
        // This comes last, so in a grid lower than the box the top stays in view and the bottom is
        // cut off.
        if (box.top() < area.top()) box.moveTop(area.top());
        AEditor->setGeometry(box);
        // The box now covers neighbouring rows and must lie above other widgets in the viewport.
        AEditor->raise();
    }
    void destroyEditor(QWidget* AEditor, const QModelIndex& AIndex) const override {
        // A closed editor that loses the focus on its way out posts nothing.
        if (auto* cell = dynamic_cast<TGridCellEditor*>(AEditor)) {
            // The base class deletes the editor later, not at once, so events can still reach it
            // after this call.
            cell->OnFinished = nullptr;
            cell->OnButtonClicked = nullptr;
        }
        QStyledItemDelegate::destroyEditor(AEditor, AIndex);
    }

private:
    TFieldPropertyGrid* fGrid;
};

} // namespace

// fRows gets one entry per TFieldRow before anything else runs, so Row() can be used with each id
// below Count. The rows are described first, then the model and the delegate are attached, and the
// states are applied last because that step needs the model's indexes.
TFieldPropertyGrid::TFieldPropertyGrid(QWidget* AParent) : QTreeView(AParent), fRows(size_t(TFieldRow::Count)) {
    using R = TFieldRow;
    // Sets the parts that most rows need; a row marked as a check is toggled in place and never
    // asks for an editor. Masks, items and buttons are added further down.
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
    row(R::LookupType, "Type");
    row(R::LookupSource, "Lookup On Class");
    row(R::LookupByRef, "By Reference",
        "With a 'By Reference' lookup, the database table will contain only the key field. Otherwise, the database "
        "table will contain all the lookup fields.",
        true);
    row(R::LookupListFields, "Fields", "List of fields from lookup data class");
    row(R::LookupKeyField, "Key Field", "Lookup class key field");
    row(R::LookupDisplayField, "Caption Field", "Lookup class field to identify a lookup record.");
    row(R::LookupSort, "Sort Field");
    row(R::LookupSortOrder, "Sort Order");
    row(R::LookupCondition, "Condition",
        "Define condition for 'List Lookup' to calculate lookup records depending on this class record values, or "
        "to define a custom QueryMask in Search App for 'Search Lookup'. ");
    row(R::LookupCanAdd, "Can Add", "Allow lookup to have 'Add' button in UI.", true);
    row(R::LookupCanEdit, "Can Edit", "Allow lookup to have 'Edit' button in UI.", true);
    row(R::LookupCanSearch, "Can Search", "Allow lookup to have 'Search' button in UI.", true);
    row(R::LookupCanRefresh, "Can Refresh", "Allow lookup to have 'Refresh' button in UI.", true);
    // Each pair is the stored value and the text shown for it.
    Row(R::LookupType).TextItems = {{QStringLiteral("list"), QStringLiteral("List")},
                                    {QStringLiteral("search"), QStringLiteral("Search")},
                                    {QStringLiteral("master"), QStringLiteral("Master")}};
    Row(R::LookupSortOrder).TextItems = {{QString(), QString()},
                                         {QStringLiteral("asc"), QStringLiteral("Accending")},
                                         {QStringLiteral("desc"), QStringLiteral("Decending")}};
    const QString ellipsis = QStringLiteral("...");
    Row(R::LookupSource).Buttons = {ellipsis};
    Row(R::LookupListFields).Buttons = {ellipsis};
    Row(R::LookupListFields).NoCaret = true;
    // The order of the buttons is their number in OnButtonClick: 0 for the ellipsis, which F4
    // presses too, and 1 for "Del".
    Row(R::LookupCondition).Buttons = {ellipsis, QStringLiteral("Del")};
    Row(R::LookupCondition).NoCaret = true;
    Row(R::StaticLookup).Buttons = {ellipsis};
    Row(R::StaticLookup).NoCaret = true;
    // The format rows' button opens the mask editor (shown only for the text types).
    Row(R::FormatDisplaying).Buttons = {ellipsis};
    Row(R::FormatEditing).Buttons = {ellipsis};
    // Inside the brackets the commas are characters of the set.
    Row(R::Name).Mask = QStringLiteral("[A-Z,a-z,0-9,_,$]{1,30}");
    // The mask has to accept small letters as well: the validator judges a typed letter before
    // textEdited turns it into a capital, and would otherwise refuse it.
    Row(R::Name).UpperCase = true;
    Row(R::JSName).Mask = QStringLiteral("[a-z,A-Z,0-9,_]{1,30}");
    Row(R::Size).Mask = QStringLiteral("[0-9]+");
    Row(R::Scale).Mask = QStringLiteral("[0-9]+");
    // The unit may be left out: "100" and "100px" both match, "px" without a number does not.
    Row(R::DisplayWidth).Mask = QStringLiteral("[0-9]+(px|ch)*");
    Row(R::DisplayHeight).Mask = QStringLiteral("[0-9]+(px|ch)*");
    // Both loops count through the enum from first to last, so a value added between those ends is
    // offered without a change here.
    for (int kind = TDataClassField::Data; kind <= TDataClassField::Calculated; ++kind)
        Row(R::Kind).Items << qMakePair(kind, FieldKindToStr(TDataClassField::Kind(kind)));
    // The reserved type is not offered.
    for (int type = dtBoolean; type <= dtObject; ++type)
        Row(R::DataType).Items << qMakePair(type, DataTypeToStr(TDataClassField::DataType(type)));
    // setModel also creates the selection model, so the connection to currentChanged must come
    // after it.
    setModel(new TFieldPropertyGridModel(this));
    setItemDelegate(new TFieldPropertyGridDelegate(this));
    // The top rows get no expand arrows, so the code opens the two parent rows itself in SetStates
    // and SetStaticLookupEntries.
    setRootIsDecorated(false);
    setItemsExpandable(true);
    // Every row has the same height, which is why a memo opens as a box over its neighbours
    // instead of making its row taller.
    setUniformRowHeights(true);
    setHeaderHidden(true);
    header()->setStretchLastSection(true);
    header()->resizeSection(0, 156);
    // These triggers include the change of the current cell, so moving to an editable value opens
    // its editor without a further key or click.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(this, &QAbstractItemView::doubleClicked, this, [this] {
        if (OnDoubleClick) OnDoubleClick();
    });
    // The handler receives Count when no row is current or when the current one is an entry of
    // "Fixed Lookups".
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (OnFocusedRowChanged) OnFocusedRowChanged(FocusedRow());
    });
    // Brings the tree in line with the default states, hidden rows included, before the first real
    // ones are set.
    SetStates(std::vector<TFieldRowState>(size_t(R::Count)));
}

// Stores and repaints without calling OnValueChanged, so a handler of that callback may use it to
// update other rows without setting off another round.
void TFieldPropertyGrid::ShowValue(TFieldRow ARow, const TVariant& AValue) {
    Row(ARow).Value = AValue;
    static_cast<TFieldPropertyGridModel*>(model())->RowChanged(ARow);
}

void TFieldPropertyGrid::PostValue(TFieldRow ARow, const TVariant& AValue) {
    // The value is stored before the handler runs, so the handler already finds it in the row.
    ShowValue(ARow, AValue);
    if (OnValueChanged) OnValueChanged(ARow, AValue);
}

void TFieldPropertyGrid::SetStaticLookupEntries(const QStringList& AEntries) {
    // An unchanged list leaves the tree alone, so the rows are not rebuilt and the parent stays
    // open or closed as it was.
    if (AEntries == fStaticLookupEntries) return;
    static_cast<TFieldPropertyGridModel*>(model())->SetEntries(AEntries);
    expand(model()->index(int(TFieldRow::StaticLookup), 0));
}

void TFieldPropertyGrid::SetStates(const std::vector<TFieldRowState>& AStates) {
    // A shorter list of states leaves the remaining rows as they are, and surplus states are
    // ignored.
    for (size_t i = 0; i < fRows.size() && i < AStates.size(); ++i) {
        fRows[i].State = AStates[i];
        const QModelIndex at = RowIndex(TFieldRow(i), 0);
        // Hiding goes by parent and position, so the rows beneath "Lookup" need their own parent
        // index; their ids are not their positions. RowChanged then refreshes the colours, which
        // depend on ReadOnly.
        setRowHidden(at.row(), at.parent(), !AStates[i].Visible);
        static_cast<TFieldPropertyGridModel*>(model())->RowChanged(TFieldRow(i));
    }
    expand(RowIndex(TFieldRow::CategoryLookup, 0));
}

QString TFieldPropertyGrid::DisplayText(TFieldRow ARow) const {
    // The handler has the first say: if it returns true its text is used, even for a check row or
    // a choice.
    if (QString text; OnGetDisplayText && OnGetDisplayText(ARow, text)) return text;
    const TRow& row = fRows[size_t(ARow)];
    // data() shows no text for a check row; this wording is what copying the row yields.
    if (row.Check) return V2Bool(row.Value, false) ? QStringLiteral("True") : QStringLiteral("False");
    for (const auto& [value, text] : row.Items)
        if (!row.Value.IsEmpty() && value == V2Int(row.Value)) return text;
    // A choice of texts shows its description up to the name's tabs.
    QString value = row.Value.IsEmpty() || row.Value.IsNull() ? QString() : row.Value.AsString();
    // A text of "Name", a tab and more shows as "Name". A value that matches no item falls through
    // and is shown as it is.
    for (const auto& [item, text] : row.TextItems)
        if (item == value) return text.isEmpty() ? item : text.section(u'\t', 0, 0);
    return value;
}

QModelIndex TFieldPropertyGrid::RowIndex(TFieldRow ARow, int AColumn) const {
    // The third row of the lookup group, FirstLookupRow + 2, becomes row 2 beneath "Lookup". Count
    // is left to the line below, where index() answers with an invalid index.
    if (ARow >= FirstLookupRow && ARow < TFieldRow::Count)
        return model()->index(int(ARow) - int(FirstLookupRow), AColumn, model()->index(int(TFieldRow::CategoryLookup), 0));
    return model()->index(int(ARow), AColumn);
}

TFieldRow TFieldPropertyGrid::RowOf(const QModelIndex& AIndex) {
    // Count stands for "no row" here, so callers must test for it before they use the result with
    // Row().
    if (!AIndex.isValid() || AIndex.internalId() == 1) return TFieldRow::Count;
    return AIndex.internalId() == 2 ? TFieldRow(int(FirstLookupRow) + AIndex.row()) : TFieldRow(AIndex.row());
}

bool TFieldPropertyGrid::IsRowHidden(TFieldRow ARow) const {
    const QModelIndex at = RowIndex(ARow, 0);
    // The tree's own flag covers just the row itself, so a lookup row also counts as hidden when
    // its parent is. "Lookup" is below FirstLookupRow, which ends the recursion after one step.
    return isRowHidden(at.row(), at.parent()) || (ARow >= FirstLookupRow && IsRowHidden(TFieldRow::CategoryLookup));
}

void TFieldPropertyGrid::ClickButton(TFieldRow ARow, int AButton) {
    const TRow& row = Row(ARow);
    // Clicks and both F4 paths meet here, so the conditions are tested once for all of them.
    // ReadOnly is not among them: a row whose value can't be edited may still have a working
    // button.
    if (AButton < 0 || AButton >= row.Buttons.size() || !row.State.Button || !fAcceptsEditing) return;
    if (OnButtonClick) OnButtonClick(ARow, AButton);
}

void TFieldPropertyGrid::CloseEditor() {
    // indexWidget also finds an editor the view has opened. The current cell may be the caption,
    // so the value cell beside it is asked; with no editor there, nothing happens.
    if (QWidget* editor = indexWidget(currentIndex().siblingAtColumn(1))) closeEditor(editor, QAbstractItemDelegate::NoHint);
}

TFieldRow TFieldPropertyGrid::FocusedRow() const {
    return RowOf(currentIndex());
}

void TFieldPropertyGrid::FocusRow(TFieldRow ARow) {
    // Column 1 is chosen because it holds the value, and an editable one opens its editor as soon
    // as it becomes current.
    setCurrentIndex(RowIndex(ARow, 1));
}

void TFieldPropertyGrid::keyPressEvent(QKeyEvent* AEvent) {
    // The owner's handler sees the key first and can keep it from the shortcuts below and from the
    // tree.
    if (OnKeyDown && OnKeyDown(AEvent)) {
        AEvent->accept();
        return;
    }
    // F4 presses the focused row's first button.
    if (AEvent->key() == Qt::Key_F4 && AEvent->modifiers() == Qt::NoModifier && FocusedRow() != TFieldRow::Count &&
        !Row(FocusedRow()).Buttons.isEmpty()) {
        // This serves a row without an open editor; inside one, TGridCellEditor catches F4. The
        // key is used up even if ClickButton declines.
        ClickButton(FocusedRow(), 0);
        AEvent->accept();
        return;
    }
    // Ctrl alone with C copies the focused row's text.
    if (AEvent->key() == Qt::Key_C && (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        // DisplayText gives the words seen in the grid, not the stored value: "List" and not
        // "list". With no row focused the clipboard is left as it is.
        if (FocusedRow() != TFieldRow::Count) QApplication::clipboard()->setText(DisplayText(FocusedRow()));
        AEvent->accept();
        return;
    }
    QTreeView::keyPressEvent(AEvent);
}
