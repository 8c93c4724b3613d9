// The record form's input: the key map, Enter on the last row, character input, mouse clicks and
// hot tracking with tooltips, the wheel, focus gain and loss, and copying the focused element.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.ButtonView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.ImageView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.UIObject.h"

#include "Common/Common.Utils.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTextEdit>
#include <QWheelEvent>

using TView = TAttributesMask_BaseView;
using TRect = TAttributesMaskRect;

namespace {

// True whenever Alt is held, whatever else is held with it. The cases that compare AShift for
// equality with Qt::AltModifier are stricter and need Alt alone.
bool HasAlt(Qt::KeyboardModifiers AShift) {
    return AShift.testFlag(Qt::AltModifier);
}

// The modifiers that count for the key map: keypad and group switch are not modifiers here.
Qt::KeyboardModifiers Modifiers(Qt::KeyboardModifiers AShift) {
    // The key map tests some keys for equality, so a leftover keypad bit would make AShift ==
    // Qt::NoModifier fail for Insert pressed on the number pad.
    return AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// The first view of the page that takes the focus, the rows before the page's own caption: Enter
// goes on to the page's first field.
TView* FirstFocusableInside(TView* APage) {
    // Each row is asked for its first focusable view, which may be nested deeper. The page itself
    // is only the fallback, and callers must expect null when nothing on it takes the focus.
    for (int32_t i = 0; i < APage->ViewCount(); ++i)
        if (TView* found = APage->GetView(i)->GetFirstFocusableView()) return found;
    return APage->GetFirstFocusableView();
}

// Selects the whole text of an open value editor, so that typing replaces it.
void SelectAllOf(QWidget* AEditor) {
    // An editor of any other class keeps its selection as it is.
    if (auto* line = qobject_cast<QLineEdit*>(AEditor))
        line->selectAll();
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(AEditor))
        spin->selectAll();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(AEditor))
        plain->selectAll();
    else if (auto* rich = qobject_cast<QTextEdit*>(AEditor))
        rich->selectAll();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keys

void TAttributesMask::keyPressEvent(QKeyEvent* AEvent) {
    // Handled already by the value editor's filter: on to the parents as it came.
    if (std::exchange(fKeyLeftByEditor, nullptr) == AEvent && AEvent->timestamp() == fKeyLeftByEditorTime) {
        // The exchange has already cleared the mark, so it serves one event at most. The timestamp
        // is compared as well because a later event can be allocated at the same address.
        AEvent->ignore();
        return;
    }
    // Script key handlers may rebuild the form while the key is on its way.
    const TRef<TView> keep(fRoot.get());
    const Qt::KeyboardModifiers shift = Modifiers(AEvent->modifiers());
    // Qt reports Shift+Tab as Key_Backtab. Folding it into Tab plus Shift leaves the key map with
    // a single Tab case that reads its direction from the modifiers.
    int32_t key = AEvent->key() == Qt::Key_Backtab ? int32_t(Qt::Key_Tab) : AEvent->key();
    const Qt::KeyboardModifiers tabShift =
        AEvent->key() == Qt::Key_Backtab ? shift | Qt::ShiftModifier : shift;
    try {
        fView->ProcessKeyDown(key, tabShift);
        if (KeyDownInternal(key, tabShift)) {
            AEvent->accept();
            return;
        }
    } catch (const Exception& e) {
        ShowException(e);
        AEvent->accept();
        return;
    }
    // A key of 0 matches no case in KeyDownInternal and is used up here, so it neither moves the
    // tab focus nor types a character.
    if (key == 0) {
        AEvent->accept();
        return;
    }
    // The base class is called by name because this class's own focusNextPrevChild answers false
    // while TabNavigation is on, which would leave the focus where it is.
    if (key == Qt::Key_Tab && fOptions->TabNavigation()) {
        // Past the last view in tab order the window's next control takes the focus.
        QAbstractScrollArea::focusNextPrevChild(!tabShift.testFlag(Qt::ShiftModifier));
        AEvent->accept();
        return;
    }
    // Ctrl with a letter normally gives a control character, which is not printable, so such keys
    // go on to the base class instead of being typed into the row.
    const QString text = AEvent->text();
    if (!text.isEmpty() && text.at(0).isPrint()) {
        KeyPress(text.at(0));
        AEvent->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(AEvent);
}

// ActivateEditor may leave the row without an open editor, so the active one is looked up
// afterwards and nothing is selected when there is none.
void TAttributesMask::ActivateEditorSelected() {
    ActivateEditor();
    if (QWidget* editor = ActiveValueEditor()) SelectAllOf(editor);
}

// Qt asks this before it delivers Tab as a key press. Answering false is what lets Tab reach
// keyPressEvent, where the key map walks the form's own tab order; answering true would end the
// key here.
bool TAttributesMask::focusNextPrevChild(bool ANext) {
    if (fOptions->TabNavigation()) return false;
    return QAbstractScrollArea::focusNextPrevChild(ANext);
}

// True means the key is used up. False lets keyPressEvent go on to the tab exit, the typed
// character and the base class. Several cases act and still answer false, so the result does not
// tell whether anything happened.
bool TAttributesMask::KeyDownInternal(int32_t AKey, Qt::KeyboardModifiers AShift) {
    TView* focused = FocusedInfo.View;
    const bool designer = IsDesigner();
    switch (AKey) {
    case Qt::Key_Tab: {
        // While a value editor inside the form holds the focus, hasFocus is false for the form
        // itself and Tab is not taken here.
        if (!fOptions->TabNavigation() || !hasFocus()) return false;
        TView* next = GetNextInTabOrderList(focused, AShift.testFlag(Qt::ShiftModifier));
        // No further view in this direction: the false answer makes keyPressEvent hand the focus
        // to the window's neighbouring control.
        if (!next) return false;
        FocusView(next, next->MinFocusableHitTest(), true);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int32_t hit = FocusedInfo.HitTest;
        if (designer && hit == htFieldLabel && !HasAlt(AShift)) {
            DoSelectField();
            return true;
        }
        // Enter moves on only from a sheet tab, a panel caption, a field value or a space. On
        // other places, such as a button, it is left alone here.
        if (HasAlt(AShift) || !focused ||
            (hit != htSheetTab && hit != htPanelCaption && hit != htFieldValue && hit != htSpace))
            return false;
        // The key still counts as not handled. The text of Enter is a carriage return, which is
        // not printable, so keyPressEvent types nothing and passes the event to the base class.
        EnterOnRow(AShift);
        return false;
    }
    case Qt::Key_PageUp:
        FocusPageUp();
        return false;
    case Qt::Key_PageDown:
        FocusPageDown();
        return false;
    case Qt::Key_Home:
        FocusFirstFocusable();
        return false;
    case Qt::Key_End:
        FocusLastFocusable();
        return false;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Inside an open value editor the arrows belong to its text cursor, so they move between
        // views only while the form itself has the focus.
        if (!hasFocus()) return false;
        if (HasAlt(AShift)) {
            if (AKey == Qt::Key_Left)
                FocusPrevPage(false);
            else
                FocusNextPage(false);
            return false;
        }
        return AKey == Qt::Key_Left ? FocusPrev() : FocusNext();
    case Qt::Key_Up:
        return FocusUp();
    case Qt::Key_Down:
        return FocusDown();
    case Qt::Key_Insert:
        // Both tests are exact: Alt+Insert adds a field in the designer, plain Insert starts a new
        // lookup record outside it, and Shift+Insert does neither. Whether the row is a lookup at
        // all is checked by DoAddLookup.
        if (AShift == Qt::AltModifier && designer) {
            DoButtonPopupMenuClick(amaFieldAdd);
            return true;
        }
        if (AShift == Qt::NoModifier && !IsDesignMode() && !designer && focused) DoAddLookup();
        return false;
    case Qt::Key_Delete:
        if (AShift == Qt::AltModifier && designer) {
            DoButtonPopupMenuClick(amaRemoveView);
            return true;
        }
        ClearFocusedValue();
        return false;
    case Qt::Key_Escape:
        // With no editor open Escape is not taken, so it can still reach a surrounding dialog.
        if (!ActiveValueEditor()) return false;
        ValueEditorHide(false);
        SetSmartFocus();
        return true;
    case Qt::Key_C:
        if (AShift != Qt::ControlModifier) return false;
        CopyToClipboard();
        return true;
    case Qt::Key_A:
        // On a value whose editor is closed: the editor opens with the whole value selected.
        if (AShift != Qt::ControlModifier || IsDesignMode() || designer || FocusedInfo.HitTest != htFieldValue ||
            !FocusedFieldView() || fReadOnly)
            return false;
        ActivateEditorSelected();
        return true;
    case Qt::Key_F2:
        // Ctrl+F2 opens the looked-up record and works only on lookups. F2 without Ctrl and Alt
        // opens the value editor and works only on the other fields. F2 on a lookup therefore does
        // nothing here.
        if (IsDesignMode() || designer || !focused || !focused->IsFieldView()) return false;
        if (AShift == Qt::ControlModifier && focused->IsLookup())
            DoEditLookup();
        else if (!HasAlt(AShift) && !AShift.testFlag(Qt::ControlModifier) && !focused->IsLookup())
            ActivateEditorSelected();
        return false;
    case Qt::Key_F4: {
        if (HasAlt(AShift) || AShift.testFlag(Qt::ControlModifier) || IsDesignMode() || designer ||
            !focused || !focused->IsFieldView())
            return false;
        // Search and master lookups skip the editor and only get the focus set. For other fields
        // the editor must be open first, as the picture is loaded into it and not into the field
        // directly.
        if (!focused->IsSearchLookup() && !focused->IsMasterLookup()) {
            ActivateEditor();
            if (QWidget* editor = ActiveValueEditor()) LoadPictureIntoEditor(editor);
        }
        SetSmartFocus();
        return true;
    }
    default:
        return false;
    }
}

// Turning a sheet page has precedence over every row move. Only when no page was turned do Shift,
// the last row and the option for the next row decide, in that order.
void TAttributesMask::EnterOnRow(Qt::KeyboardModifiers AShift) {
    if (FocusNextSheetPageOnEnter(false)) return;
    // Shift+Enter ends here even when the option is off, so it never reaches the last-row event
    // below.
    if (AShift.testFlag(Qt::ShiftModifier)) {
        if (fOptions->FocusNextRowOnEnter()) FocusUp();
        return;
    }
    if (IsFocusedLastFocusable()) {
        // After the key is handled, and only while the form is still there.
        const QPointer<TAttributesMask> self(this);
        // Called directly, the handler would run inside keyPressEvent, while its callers are still
        // working with the focused view. The queued call waits until control is back in the event
        // loop.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self) self->DoMoveNextOnLastRowEnter();
            },
            Qt::QueuedConnection);
        return;
    }
    if (fOptions->FocusNextRowOnEnter()) FocusDown();
}

// Returns true once some sheet has turned its page. AContinue is set only by the recursive call,
// after an inner sheet ran out of pages, and skips the tests of where the focus stands. Example:
// an inner sheet shows its last page inside page 0 of an outer one. Enter on the last field leaves
// the inner index unchanged, the outer sheet gets the focus, and its index going from 0 to 1 gives
// true.
bool TAttributesMask::FocusNextSheetPageOnEnter(bool AContinue) {
    TView* focused = FocusedInfo.View;
    if (!focused) return false;
    TAttributesMask_SheetView* sheet;
    int32_t before;
    if (focused->IsSheetView()) {
        sheet = focused->AsSheetView();
        TAttributesMask_PanelView* page = sheet->ActivePage();
        // On the tab of a page that has something to focus, Enter should go into the page, so the
        // page is not turned and EnterOnRow continues with its row move.
        if (!AContinue && page && page->GetLastFocusableView()) return false;
        before = sheet->ActivePageIndex();
        FocusNextPage(false);
    } else {
        sheet = focused->ParentSheet();
        if (!sheet) return false;
        TAttributesMask_PanelView* page = sheet->ActivePage();
        // From inside a page only its last focusable view turns the page; on every earlier row
        // EnterOnRow goes on as usual.
        if (!AContinue && (!page || page->GetLastFocusableView() != focused)) return false;
        before = sheet->ActivePageIndex();
        FocusNextPage(false);
        // Whether the page turned is read from the index, taken before the call. With an unchanged
        // index the focus stays put, as the first view would be on the page just finished.
        if (sheet->ActivePageIndex() != before)
            if (TAttributesMask_PanelView* next = sheet->ActivePage())
                if (TView* first = FirstFocusableInside(next)) {
                    FocusView(first, 0, true);
                    viewport()->update();
                }
    }
    if (sheet->ActivePageIndex() != before) return true;
    if (!AContinue && !IsFocusedLastFocusable()) return false;
    TAttributesMask_SheetView* outer = sheet->ParentSheet();
    if (!outer) return false;
    // The next round starts from FocusedInfo, so the outer sheet must have the focus before the
    // call. Each round works one sheet further out and ends at a sheet without a parent sheet.
    FocusView(outer, 0, true);
    return FocusNextSheetPageOnEnter(true);
}

void TAttributesMask::DoMoveNextOnLastRowEnter() {
    // CheckMustField stands first, so the check runs on Enter in the last row even when no handler
    // is set, and a failed check keeps the handler from being called.
    if (!CheckMustField() || !OnLastRowEnter) return;
    bool focusFirst = false;
    // The handler can set focusFirst to send the user back to the top, for instance to fill in the
    // next record.
    OnLastRowEnter(this, focusFirst);
    if (focusFirst) FocusFirstFocusable();
}

void TAttributesMask::KeyPress(QChar AChar) {
    if (fWasError || !HasItems() || !FocusedInfo.View) return;
    if (AChar == QLatin1Char(' ')) {
        // Space is a command on a value and is not typed: lookups open their search, other fields
        // their editor, without a leading blank.
        if (!IsDesignMode() && !fIsDesigner && FocusedInfo.HitTest == htFieldValue && FocusedFieldView()) {
            TAttributesMask_FieldView* field = FocusedFieldView();
            if (field->IsSearchLookup() || field->IsMasterLookup())
                DoSearchLookup();
            else
                ActivateEditor();
        }
        // This is the routine a left click runs in MouseDown, so Space works the focused place
        // from the keyboard.
        ProcessHitTest(FocusedInfo, false);
        return;
    }
    if (AChar == QLatin1Char('+') || AChar == QLatin1Char('-')) {
        // The first view upwards that can be expanded takes the wish; the value editor stays closed.
        const bool expand = AChar == QLatin1Char('+');
        for (TView* view = FocusedInfo.View; view; view = view->Parent()) {
            if (!view->Expandable()) continue;
            // A view already in the wished state stops the search, and the sign counts as typing.
            // Example: "+" on a value whose nearest expandable view is open falls through to the
            // editor, so "+5" can be entered.
            if (view->GetExpanded() == expand) break;
            view->SetExpanded(expand);
            return;
        }
    }
    // Typing on a value starts editing with that character.
    if (FocusedInfo.HitTest == htFieldValue) ValueEditorShow(TAttributesMaskActivateEditKind::aveKey, AChar);
}

// ---------------------------------------------------------------------------------------------
// The clipboard

void TAttributesMask::CopyToClipboard() {
    TView* focused = FocusedInfo.View;
    if (!focused) return;
    QString text;
    switch (focused->Kind()) {
    case vkField:
        text = focused->AsFieldView()->ValueViewInfo() ? focused->AsFieldView()->ValueViewInfo()->Text()
                                                       : focused->AsFieldView()->ValueText();
        break;
    case vkPanel:
        text = focused->AsPanelView()->Caption();
        break;
    case vkSheet: {
        TAttributesMask_PanelView* page = focused->AsSheetView()->ActivePage();
        if (!page) return;
        text = page->Caption();
        break;
    }
    case vkSpace:
        text = focused->AsSpaceView()->Text();
        break;
    case vkButton:
        text = focused->AsButtonView()->Text();
        break;
    case vkImage: {
        // QImage detects the format from the bytes. Missing or undecodable data returns without
        // touching the clipboard, so its earlier content stays.
        const QByteArray bytes = TVarUtils::VariantArrayToBytes(focused->AsImageView()->ImageData());
        if (bytes.isEmpty()) return;
        const QImage image = QImage::fromData(bytes);
        if (!image.isNull()) QApplication::clipboard()->setImage(image);
        return;
    }
    default:
        return;
    }
    // An empty text is set as well and replaces what was on the clipboard, unlike the early
    // returns above.
    QApplication::clipboard()->setText(text);
}

// ---------------------------------------------------------------------------------------------
// The mouse

void TAttributesMask::mousePressEvent(QMouseEvent* AEvent) {
    MouseDown(AEvent, false);
}

// Qt sends this event in place of the second press, so the whole press handling has to run here
// too.
void TAttributesMask::mouseDoubleClickEvent(QMouseEvent* AEvent) {
    MouseDown(AEvent, true);
}

void TAttributesMask::MouseDown(QMouseEvent* AEvent, bool ADouble) {
    {
        // setFocus can run focusInEvent at once, which would open the editor of the row focused so
        // far before the click has picked its own view. The old value is put back, not false, so
        // an outer caller's setting survives.
        const bool previous = fDisableActivateOnFocus;
        fDisableActivateOnFocus = true;
        if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
        fDisableActivateOnFocus = previous;
    }
    AEvent->accept();
    if (fWasError) return;
    // Click handlers may replace the form's views; this reference keeps the present root alive
    // until the method is done.
    const TRef<TView> keep(fRoot.get());
    const Qt::MouseButton button = AEvent->button();
    const QPoint point = AEvent->position().toPoint();
    TAttributesMaskHitTestInfo hit;
    try {
        fView->GetHitTestInfo(Modifiers(AEvent->modifiers()), TRect::At(point.x(), point.y()), true, hit);
        hit.DoubleClick = ADouble;
        bool handled = false;
        if (hit.View) {
            HotTrack = hit;
            FocusedInfo.CopyDetails(hit);
            FocusView(hit.View, hit.HitTest, false);
            if (hit.HitTest != 0) {
                if (button == Qt::LeftButton) handled = ProcessHitTest(hit, true);
                // ProcessHitTest can rebuild the form. A view no longer under the root is dropped
                // from the hit, so the steps below do not work on a view that has left the form.
                if (!fRoot->Exists(hit.View)) hit.Clear();
                ProcessValueClick(button, hit);
                if (button == Qt::LeftButton && ADouble) ProcessValueDblClick(button, hit);
            }
        }
        if (button == Qt::LeftButton && !handled) {
            // Innermost first, every view under the point hears the click; a handler that rebuilt
            // the form ends the walk.
            for (TView* view = FocusedInfo.View; view; view = view->Parent()) {
                // The walk starts at the focused view, which need not be under the mouse when the
                // click hit nothing, hence the test of the bounds for each view.
                const TRect ext = view->ExtBounds();
                if (!ext.ToQRect().contains(point)) continue;
                if (ADouble)
                    view->DoDoubleClick();
                else
                    view->DoClick();
                // This must come before the loop reads the view's parent, since a removed view no
                // longer leads up through the current form.
                if (view != fRoot.get() && !fRoot->Exists(view)) break;
            }
        }
        HotTrack = hit;
        if (button == Qt::RightButton && Modifiers(AEvent->modifiers()) == Qt::NoModifier) DoPopupMenu(true);
        if (fIsDesigner) DesignMouseDown(button, Modifiers(AEvent->modifiers()), point, hit);
    } catch (const Exception& e) {
        ShowException(e);
    }
    // The modifiers belong to this click alone. Clearing them after the catch keeps a held Ctrl
    // from lingering when a handler failed.
    FocusedInfo.Shift = {};
}

void TAttributesMask::mouseMoveEvent(QMouseEvent* AEvent) {
    if (GetLoading() || Locked()) return;
    const QPoint point = AEvent->position().toPoint();
    if (DesignMouseMove(point)) return;
    // The copy is needed because HotTrack is cleared and refilled below, while the tooltip and the
    // repaint depend on whether the place changed.
    const TAttributesMaskHitTestInfo previous = HotTrack;
    HotTrack.Clear();
    try {
        fView->GetHitTestInfo(Modifiers(AEvent->modifiers()), TRect::At(point.x(), point.y()), true,
                              HotTrack);
        TView* hot = HotTrack.View;
        Qt::CursorShape cursor = Qt::ArrowCursor;
        if (hot && HotTrack.HitTest == htSplitSizing)
            cursor = Qt::SplitHCursor;
        else if (hot && hot->CanBeHot() && hot->GetIsHotPlace(HotTrack.HitTest))
            cursor = Qt::PointingHandCursor;
        viewport()->setCursor(cursor);
        // The hint is worked out only when the view or the place in it changes, not on every pixel
        // of movement, as getting it can run script.
        if (hot != previous.View || HotTrack.HitTest != previous.HitTest)
            viewport()->setToolTip(hot && hot->Option_Hints() ? HintText(HotTrack) : QString());
    } catch (const Exception&) {
        // A script getter that fails while hovering shows no tooltip.
        viewport()->setToolTip(QString());
    }
    // It stands after the catch, so a failed hover that changed the hot place still gets its
    // repaint.
    if (previous.View != HotTrack.View || previous.HitTest != HotTrack.HitTest) viewport()->update();
}

void TAttributesMask::mouseReleaseEvent(QMouseEvent* AEvent) {
    AEvent->accept();
    try {
        DesignMouseUp(AEvent->position().toPoint());
    } catch (const Exception& e) {
        ShowException(e);
    }
}

void TAttributesMask::leaveEvent(QEvent* AEvent) {
    QAbstractScrollArea::leaveEvent(AEvent);
    // Without this the view last under the mouse would stay marked as hot after the mouse has
    // left.
    HotTrack.Clear();
    viewport()->update();
}

void TAttributesMask::wheelEvent(QWheelEvent* AEvent) {
    // A usual wheel notch gives an angle delta of 120, so one notch upwards asks for position 180
    // when the form is at 300. The event is accepted even without a scroll bar, so an area around
    // the form does not scroll instead.
    if (VScrollBarVisible()) SetScrollPosY(fScrollPosY - AEvent->angleDelta().y());
    AEvent->accept();
}

QString TAttributesMask::HintText(const TAttributesMaskHitTestInfo& AInfo) {
    TView* view = AInfo.View;
    if (!view) return QString();
    QString hint = view->GetHint();
    if (IsButtonHitTest(AInfo.HitTest)) {
        const std::vector<TAttributesMask_ButtonInfo*> buttons = view->VisibleButtons();
        // The cast turns a negative index into a very large one, so the single comparison below
        // covers both ends of the list.
        const size_t index = size_t(ButtonIndexFromHitTest(AInfo.HitTest));
        if (index >= buttons.size()) return hint;
        const TAttributesMask_ButtonInfo* button = buttons[index];
        if (button->ShortCut() == 0) return button->Label();
        return button->Label() + QStringLiteral(" (") +
               QKeySequence(button->ShortCut()).toString(QKeySequence::PortableText) + QLatin1Char(')');
    }
    if (!view->IsFieldView()) return hint;
    TAttributesMask_FieldView* field = view->AsFieldView();
    if (AInfo.HitTest == htFieldLabel && (fShowFieldNameInHint || fIsDesigner)) {
        QString prefix = field->FieldName();
        if (const QString js = field->FieldJSName(); !js.isEmpty())
            prefix += QStringLiteral(" (") + js + QLatin1Char(')');
        // With field name "Price", script name "price" and hint "Net amount", the result is "Price
        // (price) - Net amount". Without a hint the dash is left out too.
        hint = hint.isEmpty() ? prefix : prefix + QStringLiteral(" - ") + hint;
        if (fIsDesigner) hint += QStringLiteral(" (Double-click to select different Field)");
        return hint;
    }
    if (AInfo.HitTest != htFieldValue) return hint;
    // The link's shown text replaces its hint. A link without a hint falls through to the end and
    // gets no tooltip.
    if (field->FieldDataType() == dtHyperLink && !hint.isEmpty()) {
        const QString shown = field->ValueViewInfo() ? field->ValueViewInfo()->Text() : field->ValueText();
        return shown + QStringLiteral(" (Ctrl+Click)");
    }
    // The mask has a fixed length, so it does not tell how long the password is.
    if (field->FieldDataType() == dtPassword) return QStringLiteral("*******");
    return hint;
}

// ---------------------------------------------------------------------------------------------
// Focus gain and loss

void TAttributesMask::focusInEvent(QFocusEvent* AEvent) {
    QAbstractScrollArea::focusInEvent(AEvent);
    if (fIsDestroying) return;
    // MouseDown sets the flag so that a click does not first jump to an end of the form. Entering
    // by Shift+Tab starts at the last view, so that going backwards continues in order.
    if (fOptions->TabNavigation() && !fDisableActivateOnFocus) {
        if (AEvent->reason() == Qt::BacktabFocusReason)
            FocusLastFocusable();
        else if (AEvent->reason() == Qt::TabFocusReason)
            FocusFirstFocusable();
    }
    fView->CalcFocusRect();
    viewport()->update();
    // hasFocus is asked again because the moves above may already have passed the focus on to an
    // editor.
    if (fReadOnly || fDisableActivateOnFocus || FocusedInfo.HitTest != htFieldValue || !hasFocus()) return;
    TAttributesMask_FieldView* field = FocusedFieldView();
    if (!field || (field->ValueEditor() && field->ValueEditor()->isVisible())) return;
    try {
        OpenEditorOnFocus();
    } catch (const Exception& e) {
        ShowException(e);
    }
}

void TAttributesMask::focusOutEvent(QFocusEvent* AEvent) {
    QAbstractScrollArea::focusOutEvent(AEvent);
    viewport()->update();
}
