// The query editor's keys, mouse and focus, the row menu, the field and operator list, adding and
// removing conditions, groups and values, the flags of a condition, the search of a lookup value
// and the in-place value editor: opening, keys, validating and saving.
#include "desktop/ui/records/UI.QueryEditor.h"

#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Resources.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.UIObject.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>

using UIResources::TUIText;
using namespace QueryEditorLayout;

namespace {

// The areas whose hot state draws nothing of their own.
bool IsPlainTextArea(TQueryEditor_HitTest AArea) {
    // RepaintHotChange skips its work while the pointer moves between two of these, so crossing a
    // field name or an operator causes no repaint.
    return AArea == fhtNone || AArea == fhtDataClass || AArea == fhtConditionField || AArea == fhtConditionOperator;
}

// Both areas belong to one value of a condition, which is why Remove treats them alike and acts on
// the value before it thinks of the whole row.
bool IsValueArea(TQueryEditor_HitTest AArea) {
    return AArea == fhtValue || AArea == fhtSearchLookup;
}

// Qt reports the main Return key and the Enter key of the keypad as two different codes.
bool IsEnter(int AKey) {
    return AKey == Qt::Key_Return || AKey == Qt::Key_Enter;
}

// The field and operator list: its close-up reported, its list in the plain style of the font.
class TQueryEditorComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Set by CreateComboBox once the box exists, so it may still be empty and is tested before the
    // call.
    std::function<void()> OnCloseUp;

    void showPopup() override {
        // SelectConditionField and SelectCondition give the box the font of the clicked text
        // before each opening, so the list's own font is set back to plain each time as well.
        QFont plain = view()->font();
        plain.setBold(false);
        plain.setItalic(false);
        plain.setUnderline(false);
        view()->setFont(plain);
        QComboBox::showPopup();
    }
    // Runs whether an entry was chosen or the list was dismissed, so the callback must not assume
    // that a choice was made.
    void hidePopup() override {
        QComboBox::hidePopup();
        if (OnCloseUp) OnCloseUp();
    }
};

// Line edits and spin boxes have a read-only mode in which their text can still be selected and
// copied; other editors have none in common and are disabled instead.
void SetEditorReadOnly(QWidget* AEditor, bool AReadOnly) {
    if (auto* line = qobject_cast<QLineEdit*>(AEditor)) line->setReadOnly(AReadOnly);
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(AEditor)) spin->setReadOnly(AReadOnly);
    else AEditor->setEnabled(!AReadOnly);
}

// An editor keeps its input when what it holds cannot be taken (an incomplete mask or number).
bool EditorDeactivates(QWidget* AEditor) {
    // Empty input passes, so that a value can be cleared even where the validator asks for
    // something. With an integer validator for 10 to 99, "5" is not yet acceptable, and
    // ValueEditorHide(true) then throws EAbort and leaves the editor open.
    if (auto* line = qobject_cast<QLineEdit*>(AEditor))
        return line->text().isEmpty() || !line->validator() || line->hasAcceptableInput();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(AEditor)) return spin->text().isEmpty() || spin->hasAcceptableInput();
    return true;
}

bool IsDropDownEditor(QWidget* AEditor) {
    return qobject_cast<QComboBox*>(AEditor) != nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys

void TQueryEditor::KeyDown(int& AKey, Qt::KeyboardModifiers AShift) {
    switch (AKey) {
    case Qt::Key_Escape:
        // False drops what was typed; the value of the condition stays as it was before the editor
        // opened.
        ValueEditorHide(false);
        setFocus();
        AKey = 0;
        break;
    case Qt::Key_Space:
    case Qt::Key_F2:
        // On an operator that may be changed, Space is left to KeyPress, which opens the operator
        // list. A value editor opened here would make keyPressEvent return before it gets there.
        if (!(fOptions->AllowConditionChange() && fFocusedInfo.HitTest == fhtConditionOperator))
            SelectValue(aveEnter, QChar());
        break;
    case Qt::Key_Left: FocusPrev(); break;
    case Qt::Key_Up: FocusUp(); break;
    case Qt::Key_Right: FocusNext(); break;
    case Qt::Key_Down: FocusDown(); break;
    case Qt::Key_Insert:
        // The keypad flag is masked out, so Insert on the numeric keypad counts as a key without
        // modifiers. The new condition goes into the group of the focused row.
        if ((AShift & ~Qt::KeypadModifier) == Qt::NoModifier && fOptions->ShowDesigner())
            AddCondition(fFocusedInfo.Row);
        break;
    case Qt::Key_Delete: Remove(); break;
    default: break;
    }
}

// Takes characters rather than key codes: Enter arrives as a carriage return, whatever key
// produced it. Enter and Space act on the focused area, while another printable character opens
// the value editor and becomes its first input.
void TQueryEditor::KeyPress(QChar AKey) {
    const bool enter = AKey == u'\r';
    if (enter && !isVisible()) return;
    const TQueryEditor_HitTest area = fFocusedInfo.HitTest;
    if (enter || AKey == u' ') {
        ProcessHitTest(area, false);
    } else if (AKey != QChar(0x1B) && AKey.isPrint() &&
               (area == fhtValue || area == fhtSearchLookup || area == fhtAdditionalPropValue)) {
        SelectValue(aveKey, AKey);
    }
    if (!(enter || AKey == u' ')) return;
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    TQueryEditor_FieldInfo* field = item ? item->FieldInfo() : nullptr;
    // The focused area is read anew here, since ProcessHitTest may have moved it: Enter on the
    // add-value area focuses the new value, and for a lookup field the search then opens for it at
    // once. An editor that opened on the way is put away by DoSearchLookup.
    if (field && (field->IsSearchLookup() || field->IsMasterLookup()) && !item->GetIsReference() &&
        fFocusedInfo.HitTest == fhtValue)
        DoSearchLookup();
}

void TQueryEditor::keyPressEvent(QKeyEvent* AEvent) {
    // Accepted at the start, so no key travels on to the parent widgets, whether or not it is used
    // here.
    AEvent->accept();
    const int pressed = AEvent->key();
    const Qt::KeyboardModifiers shift = AEvent->modifiers();
    try {
        int key = pressed;
        KeyDown(key, shift);
        // A fresh copy: KeyDown may have set its own copy to 0, but the handler still gets the key
        // that was pressed and can set this one to 0 to take it.
        int asPressed = pressed;
        if (OnKeyDown) OnKeyDown(this, asPressed, shift);
        // A key the handler took, or one the opened value editor now owns, goes no further.
        if (asPressed == 0 || fValueEditor) return;
        QString text = AEvent->text();
        if (IsEnter(pressed)) text = QStringLiteral("\r");
        // Keys such as the arrows and the function keys carry no text and end here.
        if (!text.isEmpty()) KeyPress(text.at(0));
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

// Returning false tells Qt that the focus did not move, so Tab is delivered to keyPressEvent like
// any other key instead of leaving the control.
bool TQueryEditor::focusNextPrevChild(bool ANext) {
    if (fWantTabs && hasFocus()) return false;
    return QAbstractScrollArea::focusNextPrevChild(ANext);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TQueryEditor::ComputeHotTrack(const QPoint& APoint, Qt::KeyboardModifiers AShift) {
    fViewInfo->GetHitTestInfo(AShift, APoint, fHotTrack);
}

void TQueryEditor::mousePressEvent(QMouseEvent* AEvent) {
    QAbstractScrollArea::mousePressEvent(AEvent);
    // Set when leaving the value editor failed because its value was invalid. The click that took
    // the focus away is then ignored, so the focused row remains the one the editor belongs to;
    // the next ValueEditorHide clears the flag.
    if (fWasError) return;
    try {
        ComputeHotTrack(AEvent->position().toPoint(), AEvent->modifiers());
        // While a menu, a list, an editor or a lookup search is active, a click refreshes the hot
        // area but moves no focus and starts no action.
        if (fState != fcsNormal) return;
        // The focus has to follow the pointer before anything is processed, because ProcessHitTest
        // and the methods behind it work on fFocusedInfo and not on fHotTrack.
        fFocusedInfo.Row = fHotTrack.Row;
        fFocusedInfo.HitTest = fHotTrack.HitTest;
        fFocusedInfo.ValueIndex = fHotTrack.ValueIndex;
        EnsureRowVisible();
        // The left button acts on the area under the pointer, while the right one opens the row
        // menu from any area but the one that adds a condition.
        if (AEvent->button() == Qt::LeftButton)
            ProcessHitTest(fHotTrack.HitTest, true);
        else if (AEvent->button() == Qt::RightButton && fHotTrack.HitTest != fhtAddCondition)
            SelectAction(true);
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

// Repaints as little as the change allows: nothing between two plain areas or within the same
// value, one row when the pointer stayed in it, and otherwise just those of the two rows whose
// area has a hot look.
void TQueryEditor::RepaintHotChange(const TQueryEditor_HitTestInfo& AOld) {
    const TQueryEditor_HitTestInfo& now = fHotTrack;
    if (IsPlainTextArea(AOld.HitTest) && IsPlainTextArea(now.HitTest)) return;
    if (AOld.Row == now.Row && AOld.HitTest == now.HitTest && AOld.ValueIndex == now.ValueIndex) return;
    if (AOld.Row == now.Row) {
        fViewInfo->InvalidateRow(now.Row);
    } else {
        if (!IsPlainTextArea(AOld.HitTest)) fViewInfo->InvalidateRow(AOld.Row);
        if (!IsPlainTextArea(now.HitTest)) fViewInfo->InvalidateRow(now.Row);
    }
    fViewInfo->Update();
}

void TQueryEditor::mouseMoveEvent(QMouseEvent* AEvent) {
    QAbstractScrollArea::mouseMoveEvent(AEvent);
    // Copied before ComputeHotTrack overwrites the member; the comparisons below need both states.
    const TQueryEditor_HitTestInfo old = fHotTrack;
    ComputeHotTrack(AEvent->position().toPoint(), AEvent->modifiers());
    viewport()->setCursor(HasHotTrack() && fHotTrack.HitTest != fhtNone ? Qt::PointingHandCursor : Qt::ArrowCursor);
    bool administrator = false;
    if (fClient)
        if (IGrantee* user = fClient->GetLoggedUser()) administrator = user->IsAdministrator();
    const bool moved =
        old.Row != fHotTrack.Row || old.HitTest != fHotTrack.HitTest || old.ValueIndex != fHotTrack.ValueIndex;
    // Hints are meant for design mode and administrators. The tip is replaced just when the area
    // changes, and the one still showing is taken down because it belongs to the former area.
    if ((fOptions->ShowDesigner() || administrator) && moved) {
        setToolTip(fHotTrack.Hint);
        QToolTip::hideText();
    }
    RepaintHotChange(old);
}

void TQueryEditor::enterEvent(QEnterEvent* AEvent) {
    QAbstractScrollArea::enterEvent(AEvent);
}

void TQueryEditor::leaveEvent(QEvent* AEvent) {
    QAbstractScrollArea::leaveEvent(AEvent);
    // Only the area is reset; the row and the value index keep their last values, so code reading
    // fHotTrack must look at HitTest first.
    fHotTrack.HitTest = fhtNone;
    LayoutChanged();
}

void TQueryEditor::focusInEvent(QFocusEvent* AEvent) {
    QAbstractScrollArea::focusInEvent(AEvent);
    // A focus event carries no position, so the hot area is taken from where the cursor is now,
    // with no modifiers assumed.
    ComputeHotTrack(viewport()->mapFromGlobal(QCursor::pos()), Qt::NoModifier);
    LayoutChanged();
}

void TQueryEditor::focusOutEvent(QFocusEvent* AEvent) {
    QAbstractScrollArea::focusOutEvent(AEvent);
    ComputeHotTrack(viewport()->mapFromGlobal(QCursor::pos()), Qt::NoModifier);
    LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// Areas and focus movement

void TQueryEditor::ProcessHitTest(TQueryEditor_HitTest AArea, bool AByMouse) {
    const bool designer = fOptions->ShowDesigner();
    switch (AArea) {
    case fhtButton:
        if (designer) SelectAction(AByMouse);
        break;
    case fhtDataClass:
        if (designer) SelectDataClass();
        break;
    case fhtConditionField:
        if (designer) SelectConditionField();
        break;
    // Not bound to design mode here: SelectCondition checks the rights itself, because
    // AllowConditionChange permits a new operator outside design mode too.
    case fhtConditionOperator: SelectCondition(); break;
    case fhtValue:
    case fhtAdditionalPropValue: SelectValue(AByMouse ? aveMouse : aveEnter, QChar()); break;
    case fhtAddValue: AddValue(); break;
    case fhtChkVisible: ChangeVisible(); break;
    case fhtChkReadOnly: ChangeReadOnly(); break;
    case fhtSearchLookup: DoSearchLookup(); break;
    case fhtGroupCaption:
        if (fFocusedInfo.Row && fFocusedInfo.Row->GetExpandable())
            fFocusedInfo.Row->SetExpanded(!fFocusedInfo.Row->GetExpanded());
        break;
    case fhtAddCondition:
        // A null row stands for the root group, so a condition added through this area goes to the
        // top level wherever the focus was.
        if (designer) AddCondition(nullptr);
        break;
    default: break;
    }
}

void TQueryEditor::RowNavigate(TQueryEditor_HitTest AArea, int32_t AValueIndex) {
    fFocusedInfo.HitTest = AArea;
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    // An index outside the condition's values, or a row that is no condition, leaves the former
    // index in place. The area is changed in either case.
    if (item && AValueIndex >= 0 && AValueIndex < item->Values()->GetCount()) fFocusedInfo.ValueIndex = AValueIndex;
    LayoutChanged();
    EnsureRowVisible();
}

// Moves the focus to another row and keeps it, as far as possible, in the area it was in, so that
// going up and down stays in one column. A different row starts at its first value again.
void TQueryEditor::SetFocusedRow(TQueryEditor_CustomRowViewInfo* ARow) {
    if (!ARow) return;
    if (ARow != fFocusedInfo.Row) fFocusedInfo.ValueIndex = 0;
    fFocusedInfo.Row = ARow;
    // The row first translates the area into one of its own, and the clamp then forces the result
    // into its range: in a row whose areas ran from 3 to 5, a 7 would become 5. The remainder
    // leaves the last two digits, so 205 is passed on as 5.
    int32_t area = ARow->GetNormalizedHitTest(fFocusedInfo.HitTest % 100);
    area = std::clamp<int32_t>(area, ARow->GetMinHitTest(), ARow->GetMaxHitTest());
    RowNavigate(TQueryEditor_HitTest(area));
}

void TQueryEditor::FocusDown() {
    const int32_t index = FocusedRowIndex();
    // With three rows, index 2 fails the test 2 < 2, and Down then goes to the add-condition area
    // in design mode. Just the area changes there; the last row stays the focused row.
    if (fFocusedInfo.Row && index < GetRowCount() - 1)
        SetFocusedRow(fAllRows[size_t(index) + 1]);
    else if (fOptions->ShowDesigner())
        RowNavigate(fhtAddCondition);
}

void TQueryEditor::FocusUp() {
    const int32_t index = FocusedRowIndex();
    // Nothing lies above the first row, but the add-condition area may be focused without any row,
    // so it is let through and leads to the last row.
    if (index < 1 && fFocusedInfo.HitTest != fhtAddCondition) return;
    if (fFocusedInfo.HitTest == fhtAddCondition) {
        if (GetRowCount() > 0) SetFocusedRow(fAllRows.back());
        return;
    }
    // A row without a parent does not move to the row listed above it but straight to the root,
    // and stays where it is when the root is hidden or already focused.
    if (fFocusedInfo.Row && !fFocusedInfo.Row->Parent()) {
        if (fOptions->ShowRoot() && fFocusedInfo.Row != fRoot.get()) SetFocusedRow(fRoot.get());
        return;
    }
    // The index is at least 1 here, because smaller ones have returned above.
    SetFocusedRow(fAllRows[size_t(index - 1)]);
}

// Walks a row from left to right: button, then data class or field, operator, each value in turn,
// and for coIn the add-value area at the end.
void TQueryEditor::FocusNext() {
    TQueryEditor_CustomRowViewInfo* row = fFocusedInfo.Row;
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(row);
    switch (fFocusedInfo.HitTest) {
    // Without a focused area the walk begins at the first area of the focused row, or of the first
    // row when none is focused.
    case fhtNone:
        if (row) {
            RowNavigate(row->GetMinHitTest());
        } else if (GetRowCount() > 0) {
            fFocusedInfo.Row = fAllRows.front();
            RowNavigate(fAllRows.front()->GetMinHitTest());
        }
        break;
    case fhtButton:
        if (row && row->IsRoot() && row == fRoot.get())
            RowNavigate(fhtDataClass);
        else if (item)
            RowNavigate(fhtConditionField);
        break;
    case fhtConditionField: RowNavigate(fhtConditionOperator); break;
    case fhtConditionOperator:
        if (item && item->HasDisplayValues()) RowNavigate(fhtValue, 0);
        break;
    case fhtValue:
    case fhtSearchLookup:
        if (!item) break;
        // With three values, index 1 leads to value 2; from index 2 the test 3 < 3 fails, and the
        // add-value area follows if the operator is coIn. For other operators the focus stays on
        // the last value.
        if (fFocusedInfo.ValueIndex + 1 < item->Values()->GetCount())
            RowNavigate(fhtValue, fFocusedInfo.ValueIndex + 1);
        else if (item->ConditionOperator() == coIn)
            RowNavigate(fhtAddValue);
        break;
    case fhtAdditionalProp: RowNavigate(fhtAdditionalPropValue); break;
    default: break;
    }
}

// The way back of FocusNext. From value 0 it goes to the operator, from a later value to the one
// before it, and the button is reached in design mode only.
void TQueryEditor::FocusPrev() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    switch (fFocusedInfo.HitTest) {
    case fhtDataClass:
    case fhtConditionField:
        if (fOptions->ShowDesigner()) RowNavigate(fhtButton);
        break;
    case fhtConditionOperator: RowNavigate(fhtConditionField); break;
    case fhtValue:
    case fhtSearchLookup:
        if (fFocusedInfo.ValueIndex > 0)
            RowNavigate(fhtValue, fFocusedInfo.ValueIndex - 1);
        else
            RowNavigate(fhtConditionOperator);
        break;
    case fhtAddValue:
        // Goes back to the value whose index the focus still holds.
        if (item) RowNavigate(fhtValue, fFocusedInfo.ValueIndex);
        break;
    case fhtAdditionalPropValue: RowNavigate(fhtAdditionalProp); break;
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The row menu

void TQueryEditor::SelectAction(bool AByMouse) {
    if (!fButtonMenu) return;
    QPoint at;
    if (AByMouse)
        at = viewport()->mapToGlobal(fHotTrack.Mouse + QPoint(2, 1));
    else if (fFocusedInfo.Row)
        at = viewport()->mapToGlobal(fFocusedInfo.Row->ButtonRect().bottomLeft() + QPoint(0, 1));
    fState = fcsSelectingAction;
    // exec runs its own event loop until the menu closes, and mousePressEvent ignores clicks while
    // the state is not normal. The guard restores the state on each way out, an exception
    // included; otherwise the control would stop answering clicks.
    const TScopeGuard normal([this] { fState = fcsNormal; });
    fButtonMenu->exec(at);
}

void TQueryEditor::OnButtonMenuPopup() {
    // Rebuilds the menu for the row that is focused now. actions() returns a copy of the list, so
    // entries can be removed during the loop; the dummy entry stays, and the others are deleted
    // later rather than on the spot.
    for (QAction* action : fButtonMenu->actions())
        if (action != fButtonMenuDummy) {
            fButtonMenu->removeAction(action);
            action->deleteLater();
        }
    if (fFocusedInfo.Row) fFocusedInfo.Row->InitButtonPopupMenu();
}

void TQueryEditor::DoButtonPopupMenuClick(QAction* ASender) {
    // Each entry carries its action code as data. Removing the row is the one action carried out
    // here; after any other entry the layout is just refreshed.
    if (ASender && ASender->data().toInt() == amaRemoveRow) RemoveRow();
    LayoutChanged();
}

// ---------------------------------------------------------------------------------------------
// The field and operator list

void TQueryEditor::CreateComboBox() {
    // The box is made once and reused for fields and operators alike. It is a child of the
    // viewport, so the rectangles of the rows fit it without conversion.
    if (fComboBox) return;
    auto* combo = new TQueryEditorComboBox(viewport());
    combo->hide();
    combo->setEditable(false);
    combo->setFocusPolicy(Qt::StrongFocus);
    combo->OnCloseUp = [this] { OnComboBoxCloseUp(); };
    combo->installEventFilter(this);
    // The list view is watched as well as the box, because it receives the keys while the list is
    // open; eventFilter needs them to let Space choose an entry.
    combo->view()->installEventFilter(this);
    fComboBox.reset(combo);
}

void TQueryEditor::SelectConditionField() {
    if (!fComboBox || !fFocusedInfo.Row) return;
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    fComboBox->setFont(GetFont(fcfConditionField));
    fState = fcsSelectingConditionField;
    fComboItems.clear();
    fFocusedInfo.Row->FillFieldCombobox(fComboItems);
    // The stable sort keeps the order in which the row delivered entries whose names differ in
    // case alone.
    if (fSortItems)
        std::stable_sort(fComboItems.begin(), fComboItems.end(),
                         [](const TQueryEditor_ComboItem& A, const TQueryEditor_ComboItem& B) {
                             return A.Description.compare(B.Description, Qt::CaseInsensitive) < 0;
                         });
    // A condition gets the list over its field name with the current field preselected; any other
    // row gets it over its whole width with nothing selected.
    DoComboDropDown(item ? item->ConditionFieldRect() : fFocusedInfo.Row->RowRect(),
                    item ? TVariant(item->FieldName()) : TVariant());
}

void TQueryEditor::SelectCondition() {
    if (!fComboBox || !(fOptions->ShowDesigner() || fOptions->AllowConditionChange())) return;
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    // A read-only or disabled condition keeps its operator even in design mode.
    if (!item || item->GetReadOnly() || !item->Enabled()) return;
    fState = fcsSelectingCondition;
    fComboBox->setFont(GetFont(fcfCondition));
    fComboItems.clear();
    FillConditionCombobox(fComboItems);
    DoComboDropDown(item->ConditionOperatorRect(), TVariant(int32_t(item->ConditionOperator())));
}

// Shared by the field list and the operator list. fState and fComboItems must be set before the
// call, because they decide what a choice will later mean.
void TQueryEditor::DoComboDropDown(const QRect& ARect, const TVariant& AValue) {
    setFocus();
    QComboBox* combo = fComboBox.get();
    // Each opening connects a new lambda. Without this, the third opening would run
    // OnComboBoxChange three times for one choice.
    disconnect(combo, &QComboBox::activated, this, nullptr);
    combo->clear();
    int current = -1;
    for (size_t i = 0; i < fComboItems.size(); ++i) {
        // The position in fComboItems travels with the entry as its data, and OnComboBoxChange
        // uses it to find the full item again. If several entries hold the current value, the
        // first is selected.
        combo->addItem(fComboItems[i].Description, int(i));
        if (current < 0 && TVarUtils::IsSame(fComboItems[i].Value, AValue)) current = int(i);
    }
    // Stays -1, which selects nothing, when the current value is not in the list.
    combo->setCurrentIndex(current);
    combo->setGeometry(ARect);
    combo->show();
    // Keeps the visible height between 1 and 16 entries: an empty list gives 1, forty entries give
    // 16 and a scroll bar.
    combo->setMaxVisibleItems(std::clamp(int(fComboItems.size()), 1, 16));
    connect(combo, &QComboBox::activated, this, [this](int AIndex) { OnComboBoxChange(AIndex); });
    // The purpose is kept apart from fState, because the close-up sets fState to normal and can
    // run before the activated signal delivers the choice.
    fComboState = fState;
    combo->showPopup();
    combo->setFocus();
}

void TQueryEditor::OnComboBoxChange(int AIndex) {
    const QVariant data = fComboBox->itemData(AIndex);
    if (!data.isValid() || data.toInt() < 0 || size_t(data.toInt()) >= fComboItems.size()) return;
    const TQueryEditor_ComboItem& chosen = fComboItems[size_t(data.toInt())];
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!item) return;
    try {
        if (fComboState == fcsSelectingConditionField) {
            // After a field is chosen the focus moves on to the operator, the next thing to fill
            // in.
            item->SetField(chosen.Tag);
            fFocusedInfo.HitTest = fhtConditionOperator;
            SetModified(true);
        } else if (fComboState == fcsSelectingCondition && !fComboItems.empty() && !item->GetReadOnly() &&
                   item->Enabled()) {
            item->SetConditionOperator(TConditionOperator(V2Int(chosen.Value)));
            item->InitValues(false);
            // An operator without displayed values leaves the focus where it was; with values, it
            // jumps to the first one.
            if (item->HasDisplayValues()) {
                fFocusedInfo.HitTest = fhtValue;
                fFocusedInfo.ValueIndex = 0;
            }
            SetModified(true);
        }
        fComboState = fcsNormal;
        LayoutChanged();
        EnsureRowVisible();
    } catch (const std::exception& error) {
        ReportError(error);
    }
}

// Runs for a choice and for a dismissed list alike. It leaves fComboState alone, since
// OnComboBoxChange may still need it afterwards.
void TQueryEditor::OnComboBoxCloseUp() {
    fComboBox->hide();
    fState = fcsNormal;
    LayoutChanged();
    EnsureRowVisible();
    setFocus();
}

// ---------------------------------------------------------------------------------------------
// Adding and removing

void TQueryEditor::AddCondition(TQueryEditor_CustomRowViewInfo* ARow) {
    // Climbs from the given row to the nearest group, so a condition added on another condition
    // becomes its sibling. A null row means the root.
    TQueryEditor_CustomRowViewInfo* group = ARow ? ARow : fRoot.get();
    while (group && !group->IsGroup())
        group = group->Parent();
    // The additional properties hold no conditions: a condition asked for there goes to the root.
    for (TQueryEditor_CustomRowViewInfo* up = group; up; up = up->Parent())
        if (up == fAdditionalPropsRoot.get()) group = nullptr;
    if (!group) group = fRoot.get();
    auto* row = new TQueryEditor_ConditionItemViewInfo(this, group, nullptr, nullptr);
    // A null condition item: the new row starts without a stored condition to read from.
    row->Initialize(static_cast<IConditionItem*>(nullptr));
    // The list of rows must include the new one before the focus is set on it, because the arrow
    // keys find their way by its index there.
    RecalcRows();
    SetFocusedRow(row, fhtButton);
    LayoutChanged();
    EnsureRowVisible();
    SetModified(true);
}

// Finds the enclosing group as AddCondition does, puts a new group into it and gives that a first
// condition at once, so no empty group is left standing. AddCondition also sets the focus and the
// modified mark.
void TQueryEditor::AddConditionGroup() {
    TQueryEditor_CustomRowViewInfo* group = fFocusedInfo.Row ? fFocusedInfo.Row : fRoot.get();
    while (group && !group->IsGroup())
        group = group->Parent();
    for (TQueryEditor_CustomRowViewInfo* up = group; up; up = up->Parent())
        if (up == fAdditionalPropsRoot.get()) group = nullptr;
    if (!group) group = fRoot.get();
    auto* created = new TQueryEditor_ConditionGroupViewInfo(this, group, nullptr);
    RecalcRows();
    AddCondition(created);
}

void TQueryEditor::AddValue() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!item || item->GetReadOnly() || !item->Enabled()) return;
    item->Values()->AddValue();
    fFocusedInfo.HitTest = fhtValue;
    fFocusedInfo.ValueIndex = item->Values()->GetCount() - 1;
    LayoutChanged();
    // The first layout measures the row with its new value, this scrolls it into view, and the
    // second layout applies the offset. If the widest row took 500 pixels, the margin 2 and the
    // right edge lay at 400, the offset would be 102; a row that fits gives 0.
    SetLeftOffset(std::max(fViewInfo->MaxRowWidth() + Scaled(2) - RightOf(GetInnerClientBounds()), 0));
    LayoutChanged();
    SetModified(true);
    // Key mode with a null character opens the editor with its text selected, but types nothing
    // and drops no list down.
    SelectValue(aveKey, QChar());
}

// Takes away the smallest thing the focus points at. A value of a coIn list with more than one is
// removed, a lone value is just cleared, and elsewhere the whole row goes, in design mode and
// after a question.
void TQueryEditor::Remove() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    const bool onValue = item && IsValueArea(fFocusedInfo.HitTest);
    if (onValue && item->ConditionOperator() == coIn && item->Values()->GetCount() > 1) {
        RemoveValue();
        return;
    }
    if (onValue && item->HasDisplayValues()) {
        ClearValue();
        return;
    }
    if (!fOptions->ShowDesigner() || !fFocusedInfo.Row) return;
    // The answer is the position of the button in the list: 0 is Yes, and anything else keeps the
    // row.
    if (ShowMessage(UIResources::Text(TUIText::ConfirmDeleteQuestion),
                    {UIResources::Text(TUIText::Yes), UIResources::Text(TUIText::No)}, IDI_QUESTION, 0, QString()) != 0)
        return;
    // The root itself cannot be deleted, so it is emptied instead.
    if (fFocusedInfo.Row == fRoot.get())
        ClearRows();
    else
        RemoveRow();
    SetModified(true);
}

void TQueryEditor::RemoveRow() {
    TQueryEditor_CustomRowViewInfo* row = fFocusedInfo.Row;
    // A row without a parent stays. The loop below climbs as long as the row is the only one in
    // its group, but stops under the topmost group: for root, outer group, inner group and one
    // condition, it ends at the outer group and the whole branch goes.
    if (!row || !row->Parent()) return;
    // A group left empty goes with its last condition.
    while (dynamic_cast<TQueryEditor_ConditionGroupViewInfo*>(row->Parent()) && row->Parent()->GetRowCount() == 1 &&
           row->Parent()->Parent())
        row = row->Parent();
    const auto at = std::find(fAllRows.begin(), fAllRows.end(), row);
    // The neighbour for the new focus is looked up now, while the list still matches the rows.
    TQueryEditor_CustomRowViewInfo* before = at != fAllRows.end() && at != fAllRows.begin() ? *(at - 1) : nullptr;
    // Both structures hold plain row pointers that may point at the row about to be deleted or
    // into its branch, so they are emptied first.
    fFocusedInfo = TQueryEditor_HitTestInfo();
    fHotTrack = TQueryEditor_HitTestInfo();
    delete row;
    // fAllRows still holds the deleted row at this point and must be rebuilt before anything walks
    // through it.
    RecalcRows();
    if (!before && !fAllRows.empty()) before = fAllRows.front();
    if (before) FocusFirstArea(before);
    LayoutChanged();
    EnsureRowVisible();
    SetModified(true);
}

void TQueryEditor::RemoveValue() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    // In design mode values can be taken out of a read-only condition too; ClearValue, by
    // contrast, refuses a read-only condition in any mode.
    if (!item || (!fOptions->ShowDesigner() && item->GetReadOnly())) return;
    item->Values()->RemoveValue(fFocusedInfo.ValueIndex);
    LayoutChanged();
    EnsureRowVisible();
    SetModified(true);
}

void TQueryEditor::ClearValue() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!item || !(fOptions->ShowDesigner() || fOptions->AllowConditionChange()) || item->GetReadOnly()) return;
    item->Values()->ClearValue(fFocusedInfo.ValueIndex);
    // The rows keep their places when a value is cleared, so recalculating and repainting this one
    // is enough and no full layout follows.
    item->Values()->Calc();
    item->SaveValues();
    viewport()->update(item->ExtendedRowRect());
    SetModified(true);
}

void TQueryEditor::ClearFocusedValues() {
    if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row))
        item->ClearAllValues(fOptions->AllowConditionChange());
}

// ---------------------------------------------------------------------------------------------
// Flags of a condition

void TQueryEditor::MustWarning(const QString& AText) const {
    ShowMessage(AText, {UIResources::Text(TUIText::OK)}, IDI_WARNING, 0, QString());
}

// Flips the flag first and warns afterwards about a required condition that has no value and that
// the user could not fill, being read-only or hidden. The warning only informs, and at most one
// appears.
void TQueryEditor::ChangeMust() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!item) return;
    item->SetIsMust(!item->IsMust());
    if (!item->IsMust() || item->GetHasValue()) return;
    if (item->GetReadOnly())
        MustWarning(UIResources::Text(TUIText::AMustConditionFieldWithoutA));
    else if (!item->Visible())
        MustWarning(UIResources::Text(TUIText::AMustConditionFieldWithoutA2));
}

void TQueryEditor::ChangeReadOnly() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!item) return;
    const bool becomes = !item->GetReadOnly();
    // The warning comes just when the flag is being switched on, and the change is made all the
    // same.
    if (becomes && item->IsMust() && !item->GetHasValue())
        MustWarning(UIResources::Text(TUIText::AMustConditionFieldWithoutA));
    item->SetReadOnly(becomes);
    fViewInfo->InvalidateRow(item);
    SetModified(true);
}

void TQueryEditor::ChangeVisible() {
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    if (!item) return;
    // Concerns hiding only: showing a condition again gives the user the chance to fill it.
    if (item->Visible() && item->IsMust() && !item->GetHasValue())
        MustWarning(UIResources::Text(TUIText::AMustConditionFieldWithoutA2));
    item->SetVisible(!item->Visible());
    fViewInfo->InvalidateRow(item);
    SetModified(true);
}

// ---------------------------------------------------------------------------------------------
// The search of a lookup value

void TQueryEditor::DoSearchLookup() {
    ValueEditorHide(false);
    auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row);
    TQueryEditor_FieldInfo* field = item ? item->FieldInfo() : nullptr;
    if (!field || !(field->IsSearchLookup() || field->IsMasterLookup())) return;
    const int32_t index = fFocusedInfo.ValueIndex;
    TDataRecordLookupRelation* relation = field->LookupInfo();
    const TRef<IQuery> query = relation ? relation->LookupQuery() : TRef<IQuery>();
    auto* lookupClass = dynamic_cast<TDataClass*>(field->LookupClass());
    if (!query || !lookupClass) return;
    // Keeps mouse clicks from starting another action during the search; both callbacks set the
    // state back.
    fState = fcsSelectingValue;
    // The control may be destroyed before the search ends. The QPointer then becomes null, and the
    // callbacks do nothing.
    const QPointer<TQueryEditor> self(this);
    // The counted reference keeps the field description alive for the callback, whatever happens
    // to the row meanwhile.
    const TRef<TQueryEditor_FieldInfo> held(field);
    // The row is a plain pointer and may have been deleted, so it is only compared with the rows
    // of the control and not dereferenced until it is found there.
    const auto rowAlive = [self, item] {
        return self && std::find(self->fAllRows.begin(), self->fAllRows.end(), item) != self->fAllRows.end();
    };
    lookupClass->ShowSearchMask(
        UIScript::VariantOf(dynamic_cast<Tv8Object*>(query->_obj())),
        [self, item, index, held, rowAlive](TDataRecord* ARecord) {
            if (!self) return;
            // Comes before the checks, so that a search without a result also gives the control
            // back to the user.
            self->fState = fcsNormal;
            if (!ARecord || !rowAlive() || index < 0 || index >= item->Values()->GetCount()) return;
            TQueryEditor_ValueViewInfo* value = item->Values()->GetValue(index);
            // The condition stores the key of the chosen record; the text the user sees is put
            // together from other fields below.
            value->SetValue(ARecord->GetValueByName(held->KeyField));
            QStringList texts;
            // The description uses just the lookup fields marked visible in searches; inSearch is
            // a bit position, and the shift turns it into the mask. A field the record does not
            // have is passed over.
            for (TClassField* lookupField : *held->LookUp()->NormalizedFields()) {
                if (!lookupField->VisibilityFlags().testFlag(TDataClassField::VisibilityBit(1 << TDataClassField::inSearch)))
                    continue;
                // The chosen record is one of the lookup's class: its fields bear the lookup
                // fields' own names.
                const int32_t at = ARecord->IndexOfField(lookupField->GetName());
                if (at < 0) continue;
                QString text = ValueToStr(held.get(), ARecord->Value(at));
                // A field with a static lookup shows the label of its value instead of the bare
                // value.
                if (lookupField->IsStaticLookup())
                    text = lookupField->GetStaticLookUp()->ValueLabel(ARecord->Value(at), text);
                texts << text;
            }
            value->SetValueText(JoinLookupDescription(texts));
            item->SaveValues();
            item->Values()->Calc();
            self->setFocus();
            self->viewport()->update();
        },
        [self](TErrorData*) {
            if (self) self->fState = fcsNormal;
        });
}

// ---------------------------------------------------------------------------------------------
// The in-place value editor

void TQueryEditor::SelectValue(TQueryEditor_ActivateEditKind AKind, QChar AChar) {
    TQueryEditor_CustomRowViewInfo* row = fFocusedInfo.Row;
    if (!row || row->GetValueEditorIsReadOnly()) return;
    EnsureRowVisible();
    ValueEditorInit();
    QWidget* editor = fValueEditor.data();
    // ValueEditorInit opens nothing for a row without editor properties or for an index out of
    // range.
    if (!editor) return;
    editor->setFocus();
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) spin->selectAll();
    switch (AKind) {
    case aveKey:
        if (line) line->selectAll();
        if (!AChar.isNull()) {
            // The typed character is handed on as text, not as a second key press: the window's
            // key handlers have seen the key once already.
            QInputMethodEvent typed;
            typed.setCommitString(QString(AChar));
            QCoreApplication::sendEvent(editor, &typed);
        }
        break;
    case aveMouse:
        if (IsDropDownEditor(editor)) static_cast<QComboBox*>(editor)->showPopup();
        break;
    case aveEnter:
        if (line) line->selectAll();
        if (IsDropDownEditor(editor)) static_cast<QComboBox*>(editor)->showPopup();
        break;
    }
}

void TQueryEditor::PlaceValueEditor(QWidget* AEditor, const QRect& ARect) {
    QPalette colours = AEditor->palette();
    colours.setColor(QPalette::Base, TStyleColors::ToQColor(TStyleColors::Window));
    colours.setColor(QPalette::Window, TStyleColors::ToQColor(TStyleColors::Window));
    colours.setColor(QPalette::Text, TStyleColors::ToQColor(TStyleColors::WindowText));
    AEditor->setPalette(colours);
    AEditor->setFont(GetFont(fcfValue));
    AEditor->setGeometry(ARect);
    AEditor->installEventFilter(this);
    // A compound editor, such as a spin box with its inner line edit, has keys and focus in its
    // children, so these are watched too. Installing the filter again on a reused editor does not
    // double it.
    for (QWidget* child : AEditor->findChildren<QWidget*>())
        child->installEventFilter(this);
    AEditor->raise();
    AEditor->show();
}

// Puts the editor of the focused row in place and points fValueEditor at it. The widget is kept by
// the row and used again at the next opening; it gets its value before it is shown, so no former
// content appears.
void TQueryEditor::ValueEditorInit() {
    TQueryEditor_CustomRowViewInfo* row = fFocusedInfo.Row;
    if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(row)) {
        const int32_t index = fFocusedInfo.ValueIndex;
        if (index < 0 || index >= item->Values()->GetCount() || !item->EditorProperties()) return;
        item->InitEditorFieldData();
        fState = fcsSelectingValue;
        // A list's entries are read again before each opening, so its editor is made afresh.
        if (item->FieldInfo() && item->FieldInfo()->IsListLookup()) item->SetValueEditor(nullptr);
        if (!item->ValueEditor()) item->SetValueEditor(CreateValueEditor(viewport(), *item->EditorProperties()));
        fValueEditor = item->ValueEditor();
        SetEditorReadOnly(fValueEditor, item->GetValueEditorIsReadOnly());
        TQueryEditor_ValueViewInfo* value = item->Values()->GetValue(index);
        SetEditorValue(fValueEditor, *item->EditorProperties(), value->Value(),
                       item->FieldInfo() ? item->FieldInfo()->DataType() : dtSpec);
        PlaceValueEditor(fValueEditor, value->ValueRect());
        return;
    }
    if (auto* prop = dynamic_cast<TQueryEditor_AdditionalPropViewInfo*>(row)) {
        if (!prop->EditorProperties()) return;
        fState = fcsSelectingAdditionalProp;
        if (!prop->ValueEditor()) prop->SetValueEditor(CreateValueEditor(viewport(), *prop->EditorProperties()));
        fValueEditor = prop->ValueEditor();
        // The values of additional properties are edited as text, whatever they hold.
        SetEditorValue(fValueEditor, *prop->EditorProperties(), prop->Value(), dtVarString);
        PlaceValueEditor(fValueEditor, prop->ValueRect());
    }
}

void TQueryEditor::SetEditorValue(QWidget* AEditor, const TEditProperties& AProperties, const TVariant& AValue,
                                  TDataClassField::DataType AType) {
    try {
        SetEditorControlValue(AEditor, AProperties, AValue, AType);
    } catch (const std::exception&) {
        // An editor that cannot show the value starts empty.
    }
}

void TQueryEditor::GetEditorValue(QWidget* AEditor, const TEditProperties& AProperties, TVariant& AValue,
                                  QString& AText, TDataClassField::DataType AType) {
    GetEditorControlValue(AEditor, AProperties, AValue, AText, AType);
    // The caption of a combo box is no value text when nothing was chosen or the value is an
    // object, so it is dropped.
    if (AProperties.Kind == TEditorKind::ComboBox && (IsQueryEditorValueEmpty(AValue) || HoldsObject(AValue)))
        AText.clear();
}

// Checks the value against the type of the condition and throws if it does not fit; a condition
// without a type takes anything. It may also change the value, so the caller must store what comes
// back.
void TQueryEditor::ValidateConditionValue(QWidget* AEditor, TVariant& AValue, TConditionOperator AOperator,
                                          const std::optional<TEditValueType>& AValueType) {
    if (!AValueType) return;
    // Emptied input means no value rather than a wrong one: an empty string in a number field
    // becomes an empty variant. For the text type the empty string is kept.
    if (AValue.IsString() && AValue.AsString().isEmpty() && *AValueType != TEditValueType::Text) AValue = TVariant();
    // The operand of a text operator is text to compare with and need not fit the field's type.
    if (IsQueryEditorValueEmpty(AValue) || IsTextOperator(AOperator)) return;
    bool valid = false;
    try {
        valid = IsValueValid(*AValueType, AValue);
    } catch (const std::exception&) {
        // A check that throws counts as failed, so the user gets the same message in both cases.
        valid = false;
    }
    if (valid) return;
    if (AEditor) {
        if (auto* line = qobject_cast<QLineEdit*>(AEditor)) line->setModified(true);
        if (AEditor->isVisible() && AEditor->isEnabled()) AEditor->setFocus();
    }
    throw EClientError(QStringLiteral("TQueryEditor"), QStringLiteral("ValidateConditionValue"), -1, esWarning,
                       UIResources::Text(TUIText::InvalidValue));
}

// Reads the open editor into the focused row. Nothing is stored until the value has passed the
// check, so a rejected input leaves the old value in place.
void TQueryEditor::SaveCurrentEditorValue() {
    QWidget* editor = fValueEditor.data();
    TEditProperties* properties = editor ? EditorProperties(editor) : nullptr;
    if (!properties) return;
    bool changed = false;
    TVariant value;
    QString text;
    if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row)) {
        const int32_t index = fFocusedInfo.ValueIndex;
        if (index < 0 || index >= item->Values()->GetCount()) return;
        TQueryEditor_FieldInfo* field = item->FieldInfo();
        GetEditorValue(editor, *properties, value, text, field ? field->DataType() : dtSpec);
        {
            // Should the check throw, the guard sets fWasError, which makes mousePressEvent ignore
            // the click that caused the leaving. A value that passes dismisses it.
            TScopeGuard undo([&] { fWasError = true; });
            ValidateConditionValue(editor, value, item->ConditionOperator(), item->ValueType());
            undo.Dismiss();
        }
        TQueryEditor_ValueViewInfo* target = item->Values()->GetValue(index);
        // Has to be compared before SetValue overwrites the old value.
        changed = !TVarUtils::IsSame(value, target->Value());
        target->SetValue(value);
        target->SetValueText(text);
        // The field's template record is kept in step with the condition if it has a field of that
        // name.
        if (TDataRecord* record = field ? field->RecordTemplate() : nullptr)
            if (record->IndexOfField(item->FieldName()) >= 0) record->SetValueByName(item->FieldName(), value);
        item->SaveValues();
        // Called after SaveValues, and only for a real change, so that leaving an untouched editor
        // raises no event.
        if (changed && OnValueChanged) OnValueChanged(this, fQueryParameters.get(), item->QueryParameter());
    } else if (auto* prop = dynamic_cast<TQueryEditor_AdditionalPropViewInfo*>(fFocusedInfo.Row)) {
        GetEditorValue(editor, *properties, value, text, dtVarString);
        // Compared as text without regard to case; the value and its text are stored either way.
        changed = !SameTextAnyCase(PlainValueText(prop->Value()), text);
        prop->SetValue(value);
        prop->SetValueText(text);
    }
    if (changed) SetModified(true);
}

void TQueryEditor::DetachValueEditor() {
    QWidget* editor = fValueEditor.data();
    if (!editor) return;
    editor->removeEventFilter(this);
    for (QWidget* child : editor->findChildren<QWidget*>())
        child->removeEventFilter(this);
}

// The common way out of the value editor. With ASave, an input that cannot be taken throws before
// anything is put away: the editor stays open, still watched, and the caller decides about the
// focus.
void TQueryEditor::ValueEditorHide(bool ASave) {
    // Both resets come before the test for an editor, so a call with none open still returns the
    // control to its normal state.
    fWasError = false;
    fState = fcsNormal;
    QWidget* editor = fValueEditor.data();
    if (!editor) return;
    if (ASave) {
        if (!EditorDeactivates(editor)) throw EAbort(QString());
        SaveCurrentEditorValue();
    }
    try {
        // The filters must go first: hiding the editor makes it lose the focus, and a filter still
        // in place would see that and start saving a second time.
        DetachValueEditor();
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->clear();
        // Asked before hide(), since a hidden widget has lost the focus already.
        const bool hadFocus = editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget());
        // The focus stays with the control rather than wandering to the next widget of the window.
        if (hadFocus) setFocus();
        editor->hide();
    } catch (const std::exception&) {
        // What the editor does while it is put away does not matter to the value.
    }
    // Only the pointer is dropped; the row keeps the widget for the next opening.
    fValueEditor = nullptr;
    if (auto* item = dynamic_cast<TQueryEditor_ConditionItemViewInfo*>(fFocusedInfo.Row)) item->Values()->Calc();
    EnsureRowVisible();
}

void TQueryEditor::FreeValueEditor() {
    try {
        ValueEditorHide(false);
    } catch (const std::exception&) {
        // Freeing never fails.
    }
}

// Drops the editor without touching the focused row, its values or the focus, unlike
// ValueEditorHide. The state is reset only if it belonged to an editor, so an open menu or list
// keeps its own.
void TQueryEditor::ForgetValueEditor() {
    DetachValueEditor();
    if (fValueEditor) fValueEditor->hide();
    fValueEditor = nullptr;
    if (fState == fcsSelectingValue || fState == fcsSelectingAdditionalProp) fState = fcsNormal;
}

void TQueryEditor::ValueEditorKeyDown(QKeyEvent* AEvent, bool& AHandled) {
    const int pressed = AEvent->key();
    const Qt::KeyboardModifiers shift = AEvent->modifiers();
    // Without fWantTabs, Tab is not handled here and keeps its usual meaning in Qt.
    if ((pressed == Qt::Key_Tab || pressed == Qt::Key_Backtab) && fWantTabs) {
        // If saving throws here, the lines below do not run: the focus stays on the same value,
        // and eventFilter reports the error and swallows the key.
        ValueEditorHide(true);
        setFocus();
        // Shift+Tab usually arrives as Backtab, but a Tab with the shift flag is taken the same
        // way.
        if (pressed == Qt::Key_Backtab || (shift & Qt::ShiftModifier))
            FocusPrev();
        else
            FocusNext();
        AHandled = true;
    } else if (IsEnter(pressed)) {
        ValueEditorHide(true);
        setFocus();
        AHandled = true;
    } else if (pressed == Qt::Key_Escape && fValueEditor) {
        ValueEditorHide(false);
        setFocus();
        AHandled = true;
    } else if (pressed == Qt::Key_Delete && (shift & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        // The editor is put away, without its input, before Remove, which may delete the row it
        // belongs to.
        ValueEditorHide(false);
        setFocus();
        Remove();
        AHandled = true;
    } else if (pressed == Qt::Key_Up || pressed == Qt::Key_Down) {
        QPointer<QWidget> editor = fValueEditor;
        {
            // Up and Down save and then change the row. If saving fails, the guard gives the focus
            // back to the editor, held by a QPointer because it may be gone by then.
            TScopeGuard undo([&] {
                if (editor) editor->setFocus();
            });
            ValueEditorHide(true);
            setFocus();
            int moved = pressed;
            KeyDown(moved, shift);
            undo.Dismiss();
        }
        AHandled = true;
    }
    int asPressed = pressed;
    // The handler hears of each key that got this far, even one already handled, and takes it by
    // setting it to 0.
    if (OnKeyDown) OnKeyDown(this, asPressed, shift);
    if (asPressed == 0) AHandled = true;
}

void TQueryEditor::ValueEditorExit() {
    // Kept separately, because a successful ValueEditorHide sets fValueEditor to null.
    QPointer<QWidget> editor = fValueEditor;
    try {
        ValueEditorHide(true);
    } catch (const std::exception& error) {
        // An input that cannot be saved holds the user in the editor, so the focus returns there
        // before the message appears.
        if (editor && editor->isVisible()) editor->setFocus();
        ReportError(error);
    }
}

bool TQueryEditor::eventFilter(QObject* AWatched, QEvent* AEvent) {
    QWidget* editor = fValueEditor.data();
    // An object that is no widget casts to null, which has no ancestor, and so counts as outside
    // the editor.
    const bool inEditor = editor && (AWatched == editor || editor->isAncestorOf(qobject_cast<QWidget*>(AWatched)));
    if (inEditor) {
        if (AEvent->type() == QEvent::KeyPress) {
            bool handled = false;
            try {
                ValueEditorKeyDown(static_cast<QKeyEvent*>(AEvent), handled);
            } catch (const std::exception& error) {
                // A key that led to an error goes no further, otherwise the editor would also act
                // on it.
                handled = true;
                ReportError(error);
            }
            return handled;
        }
        if (AEvent->type() == QEvent::FocusOut) {
            const auto* focus = static_cast<QFocusEvent*>(AEvent);
            QWidget* next = QApplication::focusWidget();
            const bool staysInside = next && (next == editor || editor->isAncestorOf(next));
            // Opening a popup such as the editor's own list takes the focus only for a while, and
            // moving between the editor's children does not leave it. Any other loss of focus
            // saves and closes the editor.
            if (focus->reason() != Qt::PopupFocusReason && !staysInside) ValueEditorExit();
        }
        // Other events, and FocusOut itself, still reach the editor, which has its own work to do
        // with them.
        return false;
    }
    if (fComboBox && (AWatched == fComboBox.get() || AWatched == fComboBox->view())) {
        if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->key() == Qt::Key_Space) {
            // Space chooses the highlighted entry as Return does. The substitute event passes
            // through this filter again, but as Return it does not match the test above, so there
            // is no loop.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QCoreApplication::sendEvent(AWatched, &enter);
            return true;
        }
        // While its list is open the box loses the focus to it, which is no reason to hide; once
        // the list is closed, losing the focus puts the box away.
        if (AWatched == fComboBox.get() && AEvent->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(AEvent)->reason() != Qt::PopupFocusReason && !fComboBox->view()->isVisible()) {
            fComboBox->hide();
            fState = fcsNormal;
        }
    }
    return QAbstractScrollArea::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------------------------
// Errors of event handlers

void TQueryEditor::ReportError(const std::exception& AError) {
    // The event handlers catch their exceptions and bring them here, since an exception must not
    // travel through Qt's event loop.
    ShowException(AError);
}
