// The record form's in-place value editor: opening the editor widget of the focused field row over
// its value, writing what it holds (to the record, through a script setter, to the data attribute,
// or as a lookup), closing it with or without saving, its keys, clicks, focus loss and changes,
// clearing a value and loading a picture. The editor refusing its input or the value type refusing
// the value keep the editor open; nothing raised here passes through Qt's event loop.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.Containers.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/documents/UI.RichTextEditorDlg.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStyleOptionButton>
#include <QTextEdit>

using TView = TAttributesMask_BaseView;
using TRect = TAttributesMaskRect;

namespace {

// Keeps only the four real modifiers. Qt also sets a keypad flag for keys of the numeric block,
// and with it a plain arrow would fail the comparisons with Qt::NoModifier.
Qt::KeyboardModifiers KeyModifiers(Qt::KeyboardModifiers AShift) {
    return AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

// An editor keeps its input while what it holds cannot be taken (an incomplete mask or number).
bool EditorDeactivates(QWidget* AEditor) {
    // An empty text passes even where the validator would refuse it, so a value can be emptied; a
    // line without a validator passes whatever it holds.
    if (auto* line = qobject_cast<QLineEdit*>(AEditor))
        return line->text().isEmpty() || !line->validator() || line->hasAcceptableInput();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(AEditor)) return spin->text().isEmpty() || spin->hasAcceptableInput();
    return true;
}

// True when a plain arrow has nowhere left to go in the line: with "abc" and the cursor at 3,
// Right leaves, at 2 it does not. A selection keeps the arrow, since the line first collapses it.
// eventFilter then withholds the key from the widget, so it stays ignored and
// ValueEditorAfterKeyDown moves the focus.
bool LeavesArrow(QWidget* AWatched, const QKeyEvent* AEvent) {
    auto* line = qobject_cast<QLineEdit*>(AWatched);
    if (!line || KeyModifiers(AEvent->modifiers()) != Qt::NoModifier || line->hasSelectedText()) return false;
    if (AEvent->key() == Qt::Key_Left) return line->cursorPosition() == 0;
    if (AEvent->key() == Qt::Key_Right) return line->cursorPosition() == line->text().length();
    return false;
}

// Whether the editor's own text has a selection, which its own copy takes.
bool HasSelectedText(QWidget* AEditor) {
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(AEditor)) {
        // The spin box keeps its line edit behind a protected accessor, so it is looked up as a
        // child.
        const auto* line = spin->findChild<QLineEdit*>();
        return line && line->hasSelectedText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(AEditor)) return combo->lineEdit() && combo->lineEdit()->hasSelectedText();
    if (auto* line = qobject_cast<QLineEdit*>(AEditor)) return line->hasSelectedText();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(AEditor)) return plain->textCursor().hasSelection();
    if (auto* rich = qobject_cast<QTextEdit*>(AEditor)) return rich->textCursor().hasSelection();
    return false;
}

// The text typed into a line editor so far; empty for other editors.
QString EditorText(QWidget* AEditor) {
    if (auto* line = qobject_cast<QLineEdit*>(AEditor)) return line->text();
    // A spin box or an editable combo box keeps its text in an inner line edit; a null editor
    // gives an empty string.
    const auto* inner = AEditor ? AEditor->findChild<QLineEdit*>() : nullptr;
    return inner ? inner->text() : QString();
}

bool IsCheckBox(QWidget* AEditor) {
    return qobject_cast<QCheckBox*>(AEditor) != nullptr;
}

// Goes by the kind in the editor's properties, not by the widget's class; a null editor or one
// without properties is no image editor.
bool IsImageEditor(QWidget* AEditor) {
    const TEditProperties* properties = AEditor ? EditorProperties(AEditor) : nullptr;
    return properties && properties->Kind == TEditorKind::Image;
}

// Search and master lookups compare their texts without regard to case; arrays by their bytes;
// anything else as variants, where a comparison that fails counts as a difference.
bool SameEditorValue(const TVariant& ANew, const TVariant& AOld, bool ATexts) {
    // An empty editor on an empty value (a date without value, an empty text, null) is no change.
    if (VarIsNullOrEmptyOrClear(ANew) && VarIsNullOrEmptyOrClear(AOld)) return true;
    // Texts that differ in case alone are no change: "Smith" typed over "smith" neither writes nor
    // searches.
    if (ATexts) return V2Str(ANew).compare(V2Str(AOld), Qt::CaseInsensitive) == 0;
    try {
        return TVarUtils::IsSame(ANew, AOld);
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the focus widget is the editor, one of its widgets, or in a window of its own such as a
// combo box's open list (isAncestorOf stops at a window's edge).
bool HoldsFocusOf(const QWidget* AEditor, const QWidget* AFocus) {
    // parentWidget continues past a window's edge, so a focus widget in an open list still leads
    // back to its combo box. A null focus gives false.
    for (const QWidget* walk = AFocus; walk; walk = walk->parentWidget())
        if (walk == AEditor) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opening

TAttributesMask_FieldView* TAttributesMask::FocusedFieldView() const {
    // Null when nothing is focused or when the focused view is not a field row; callers must
    // expect both.
    TView* view = FocusedInfo.View;
    return view && view->IsFieldView() ? view->AsFieldView() : nullptr;
}

// Looked up anew on each call rather than remembered. Callers compare the result with the pointer
// they held before running handlers, to learn whether that editor is still the open one.
QWidget* TAttributesMask::ActiveValueEditor() const {
    TAttributesMask_FieldView* view = FocusedFieldView();
    return view ? view->ValueEditor() : nullptr;
}

void TAttributesMask::PlaceValueEditor() {
    TAttributesMask_FieldView* view = FocusedFieldView();
    if (QWidget* editor = view ? view->ValueEditor() : nullptr) editor->setGeometry(ValueEditorRect(view));
}

QRect TAttributesMask::ValueEditorRect(TAttributesMask_FieldView* AView) const {
    const TRect bounds = AView->ValueBounds();
    // The value bounds are in viewport coordinates while the editor is laid out in the form's own,
    // so the corner is mapped over: with the viewport at (1, 1), bounds starting at (100, 40) put
    // the editor at (101, 41). A width or height of zero or less becomes 1.
    return {viewport()->mapTo(this, QPoint(bounds.Left, bounds.Top)),
            QSize(std::max(1, bounds.Width()), std::max(1, bounds.Height()))};
}

bool TAttributesMask::HasFocus() const {
    if (hasFocus()) return true;
    const QWidget* editor = ActiveValueEditor();
    QWidget* focus = QApplication::focusWidget();
    // A hidden editor does not count, and isAncestorOf stops at a window's edge, so focus in a
    // separate popup window is not the form's here. HoldsFocusOf answers the wider question.
    return editor && editor->isVisible() && focus && (focus == editor || editor->isAncestorOf(focus));
}

// Opens the editor in a fixed order: switch the row to editing, create the widget, fill its list,
// style and place it, set the value, activate it, and only then attach the events. A row whose
// editor is already open keeps it, so repeated calls create no second widget.
void TAttributesMask::ValueEditorShow(TAttributesMaskActivateEditKind AKind, QChar AKey) {
    if (fIsDestroying) return;
    EnsureRowVisible();
    TAttributesMask_FieldView* view = FocusedFieldView();
    // A search or master lookup takes typed text (resolved when the editor closes); otherwise the
    // record is chosen through its commands.
    const bool typedLookup = AKind == TAttributesMaskActivateEditKind::aveKey && view && view->Field() &&
                             (view->Field()->IsSearchLookup() || view->Field()->IsMasterLookup()) && !view->ReadOnly();
    // Before the window shows there are no value bounds to lay the editor on.
    if (HandleAllocated() && isVisible() && HasItems() && view && view->GetEnabled() && (view->GetHasEditingEditor() || typedLookup) &&
        !view->ValueEditor()) {
        // The row is laid out again in its editing state before its properties are taken and the
        // editor is placed by its bounds. ValueEditorHide turns this back with Initialize(false).
        view->Initialize(true);
        view->Calc(view->ExtBounds());
        TEditProperties* properties = view->EditingProperties();
        if (properties) {
            view->InitEditorFieldData();
            fState = TAttributesMaskControlState::fcsEditingValue;
            view->RefreshData(true);
            if (QWidget* editor = view->CreateValueEditor()) {
                // These are the properties of the widget just created; the list entries and the
                // value below go through them, not through the view's.
                TEditProperties* own = EditorProperties(editor);
                if (view->PossibleValuesExist()) view->InitStaticLookupData(true);
                if (own && view->Field() && view->Field()->IsListLookup())
                    InitListLookupEditorControlData(*own, view->Field()->Field(),
                                                    TDataClassField::VisibilityFlag::inAttribute, view->LookupRecords());
                // The list is applied before the value is set further down, so the value meets a
                // combo box that already has its entries.
                if (own && (view->PossibleValuesExist() || (view->Field() && view->Field()->IsListLookup())))
                    if (auto* combo = qobject_cast<TComboBoxEx*>(editor)) combo->Apply();
                // The style: the form's font, then the view's own; its colours.
                QFont font = this->font();
                TFontHelper::Init(font, view->EffectiveFont());
                editor->setFont(font);
                QPalette palette = editor->palette();
                const QColor text = TStyleColors::ToQColor(view->EffectiveFgColor());
                const QColor back = TStyleColors::ToQColor(view->EffectiveBgColor());
                if (text.isValid()) palette.setColor(QPalette::Text, text);
                // Only a fully opaque background is taken. A colour with alpha 128, for example,
                // leaves the palette's own base in place, as the widget would not blend it with
                // the row beneath.
                if (back.isValid() && back.alpha() == 255) palette.setColor(QPalette::Base, back);
                editor->setPalette(palette);
                editor->setGeometry(ValueEditorRect(view));
                if (own) {
                    // A typed lookup edits the text shown in the row, not the key or record behind
                    // it; the save compares the typed text with that same ValueText.
                    if (typedLookup)
                        SetEditorControlValue(editor, *own, view->ValueText(), dtVarString);
                    else
                        SetEditorControlValue(editor, *own, view->Value(), view->FieldDataType());
                }
                // Setting the starting value is no edit by the user, so the modified mark is
                // cleared after it.
                if (auto* value = dynamic_cast<TValueEditor*>(editor)) value->SetModified(false);
                view->ActivateEditor(AKind, AKey.unicode(), FocusedInfo.Shift, FocusedInfo.Mouse.x(),
                                     FocusedInfo.Mouse.y());
                // Attached last, so that filling and activating the editor does not come back
                // through ValueEditorPropertiesChange as a change by the user.
                AttachValueEditor(editor);
            }
        }
    }
    // Outside the condition above: a mouse activation reports its field even when no editor was
    // opened, as on a row that cannot be edited.
    if (OnSelectValue && view && AKind == TAttributesMaskActivateEditKind::aveMouse) OnSelectValue(this, view->FieldName());
}

// Routes the editor's events to eventFilter and its changes to ValueEditorPropertiesChange. The
// inner widgets get the filter too, because keys, presses and focus changes may arrive at them
// rather than at the editor itself; children created after this call are not covered.
void TAttributesMask::AttachValueEditor(QWidget* AEditor) {
    AEditor->installEventFilter(this);
    for (QWidget* child : AEditor->findChildren<QWidget*>()) child->installEventFilter(this);
    const QPointer<QWidget> editor(AEditor);
    // Holds the editor weakly and is connected with the editor as context, so the connection ends
    // with the widget.
    const auto changed = [this, editor] {
        if (editor) ValueEditorPropertiesChange(editor);
    };
    // The order of the tests matters: a combo box is caught before the search for an inner line
    // edit, so an editable one reports its index and not each typed letter. Line edits use
    // textEdited, which Qt raises for user input but not for setText; the other signals also come
    // for changes made in code.
    if (auto* box = qobject_cast<QCheckBox*>(AEditor))
        connect(box, &QCheckBox::stateChanged, AEditor, changed);
    else if (auto* combo = qobject_cast<QComboBox*>(AEditor))
        connect(combo, &QComboBox::currentIndexChanged, AEditor, changed);
    else if (auto* line = qobject_cast<QLineEdit*>(AEditor))
        connect(line, &QLineEdit::textEdited, AEditor, changed);
    else if (auto* inner = AEditor->findChild<QLineEdit*>())
        connect(inner, &QLineEdit::textEdited, AEditor, changed);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(AEditor))
        connect(plain, &QPlainTextEdit::textChanged, AEditor, changed);
    else if (auto* rich = qobject_cast<QTextEdit*>(AEditor))
        connect(rich, &QTextEdit::textChanged, AEditor, changed);
}

void TAttributesMask::OpenEditorOnFocus() {
    ValueEditorShow(TAttributesMaskActivateEditKind::aveNone, QChar());
    // A check box never stays open. Opened by the focus alone it holds nothing the user gave, so it
    // closes without writing: a row without a value keeps none rather than changing to No.
    if (QWidget* editor = ActiveValueEditor(); editor && IsCheckBox(editor)) {
        try {
            // Closing without saving still raises the changing event, whose handler may throw, so
            // the exception is shown here instead of passing on to the caller.
            ValueEditorHide(false);
        } catch (const Exception& e) {
            ShowException(e);
        }
        SetSmartFocus();
    }
}

// Opens the editor and gives it the keyboard at once. A combo box drops its list down instead and
// returns; for a row where no editor opens, nothing further happens.
void TAttributesMask::ActivateEditor() {
    ValueEditorShow(TAttributesMaskActivateEditKind::aveNone, QChar());
    TAttributesMask_FieldView* view = FocusedFieldView();
    QWidget* editor = view ? view->ValueEditor() : nullptr;
    if (!editor) return;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        view->ActivateEditor(TAttributesMaskActivateEditKind::aveNone, 0, {}, 0, 0);
        combo->showPopup();
        return;
    }
    ValueEditorShow(TAttributesMaskActivateEditKind::aveEnter, QChar());
    editor->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Writing the value

void TAttributesMask::ValueEditorSaveValue(bool AInvalidate) {
    // Reads the open editor, validates, compares with the current value and writes by one of
    // several routes, leaving the editor open. ValueEditorHide calls it on closing,
    // ValueEditorPropertiesChange while the user is still editing. A refused value leaves as an
    // exception.
    TAttributesMask_FieldView* view = FocusedFieldView();
    QWidget* editor = view ? view->ValueEditor() : nullptr;
    TEditProperties* properties = editor ? EditorProperties(editor) : nullptr;
    if (!properties || !HasItems()) return;
    // Validation, searches, setters and change handlers may rebuild the form; these references
    // keep the root and the row alive until this method is done with them.
    const TRef<TView> keep(fRoot.get());
    const TRef<TView> keepView(view);
    TAttributesMask_Field* field = view->Field();
    const bool searchLookup = field && (field->IsSearchLookup() || field->IsMasterLookup());
    TVariant value;
    QString text;
    GetEditorControlValue(editor, *properties, value, text, searchLookup ? dtVarString : view->FieldDataType());
    // Null and empty values skip the validation, so a field can be emptied. Lookup text skips it
    // as well, being what the user typed and not a value of the field's type.
    if (!value.IsNull() && !value.IsEmpty() && !searchLookup) {
        const TEditValueType type = view->ValueTypeClass();
        {
            // The guard fires only when the validation throws: fWasError is set and the exception
            // goes on to the caller. ValueEditorAfterKeyDown reads the flag to put the focus back
            // into the editor.
            TScopeGuard undo([&] { fWasError = true; });
            ValidateGetEditorControlValue(editor, value, &type);
            undo.Dismiss();
        }
    }
    // The typed text is not a value that can be written here. If it differs from the shown text, a
    // search is started to resolve it; if not, there is nothing to do. Either way the ordinary
    // write below is skipped.
    if (searchLookup && field->IsReferenceLookup() && !field->IsDataLinkLookup()) {
        if (text.compare(view->ValueText(), Qt::CaseInsensitive) != 0) DoSearchLookupAutoQuery(false);
        return;
    }
    // Closing an untouched editor ends here, with no write, no setter call and no change event.
    if (SameEditorValue(value, searchLookup ? TVariant(view->ValueText()) : view->Value(), searchLookup)) return;

    const QPointer<TAttributesMask> self(this);
    const bool invalidate = AInvalidate;
    // Run when a script setter settles, which may be after the form is gone, hence the weak
    // pointer and the destroying check. Routes that hand this over return at once, so that the
    // refresh and the change event are not also raised at the end of this method.
    const auto completed = [self, invalidate](const TVariant& ASettled) {
        if (!self || self->fIsDestroying) return;
        self->RefreshData(invalidate);
        self->DoAttributeValueChange(ASettled);
    };
    if (fRecord) {
        // A script setter takes precedence over the field: with one present, WriteFieldValue is
        // not called and the record is left to the script.
        if (const TUIScriptFunction setter = view->ValueSetter()) {
            TUIAttribute::CallSetter(setter, view->GetterReceiver(), value, completed, {});
            return;
        }
        if (!WriteFieldValue(view, value)) return;
    } else if (fAttributes) {
        // With data attributes the presence of a getter decides. Without one the value goes to the
        // attribute itself and the method runs on to its end; with one, only a matching setter can
        // take the value.
        IUIAttribute* attribute = view->Attribute();
        if (!attribute) return;
        const TUIScriptFunction getter = view->ValueGetter();
        if (!getter) {
            // Written now; an attribute's own setter settles later with nothing more to report.
            attribute->SetValueAsync(value, {}, {});
        } else if (const TUIScriptFunction setter = view->ValueSetter()) {
            TUIAttribute::CallSetter(setter, attribute, value, completed, {});
            return;
        } else {
            // A getter without a setter: nothing takes the value.
            return;
        }
    } else {
        return;
    }
    // Reached by the direct writes alone. The flag is false for a save while typing and true for
    // one on closing.
    RefreshData(AInvalidate);
    // A Yes/No field changes to a Boolean, whatever text its check box writes back.
    if (view->FieldDataType() == dtBoolean && value.IsString()) value = TVariant(V2Bool(value));
    // Raised last, when the value has been handed over and the form refreshed, so a handler does
    // not see the old display.
    DoAttributeValueChange(value);
}

// Writes straight into the record and returns false only when there is no record or no field. A
// script name, where the row has one, goes before the field name, for lookups and plain fields
// alike.
bool TAttributesMask::WriteFieldValue(TAttributesMask_FieldView* AView, const TVariant& AValue) {
    TRecord* record = fRecord;
    TAttributesMask_Field* field = AView->Field();
    if (!record || !field) return false;
    TDataRecord* dataRecord = fDataRecord;
    if (field->IsLookup() && dataRecord) {
        TDataRecords* records = AView->LookupRecords();
        // For a lookup the value is a key, and the record it stands for is what gets stored. Key 7
        // is searched among the lookup records by the key field; when no record matches, or there
        // is no key field, the lookup is set to nothing.
        TRecord* found = records && !field->LookupKeyField().isEmpty()
                             ? records->Find(field->LookupKeyField(), AValue, false)
                             : nullptr;
        auto* lookup = dynamic_cast<TDataRecord*>(found);
        if (!AView->FieldJSName().isEmpty())
            dataRecord->SetJSValueByName(AView->FieldJSName(), lookup ? UIScript::VariantOf(lookup) : TVariant());
        else
            dataRecord->SetLookupValue(AView->FieldName(), lookup);
    } else if (!AView->FieldJSName().isEmpty()) {
        record->SetJSValueByName(AView->FieldJSName(), AValue);
    } else if (TClassField* own = record->__Fields()->ByName(AView->FieldName())) {
        record->SetValueByIndex(own->Index(), AValue);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Closing

bool TAttributesMask::ValueEditorHide(bool ASave) {
    // Returns false when the editor refuses its input and stays open, and true when it is closed
    // or none was open. A value refused by the validation throws instead, also with the editor
    // still open, so callers need to handle both. The error flag is reset first and so speaks of
    // this attempt only.
    fWasError = false;
    TAttributesMask_FieldView* view = FocusedFieldView();
    QWidget* editor = view ? view->ValueEditor() : nullptr;
    if (editor && editor->isVisible()) {
        const TRef<TView> keep(fRoot.get());
        const TRef<TView> keepView(view);
        if (ASave) {
            // Asked only when saving: an incomplete input can still be abandoned with Escape.
            if (!EditorDeactivates(editor)) {
                editor->setFocus(Qt::OtherFocusReason);
                return false;
            }
            ValueEditorSaveValue(true);
            // A handler of the save may have closed it or rebuilt the form.
            if (!fRoot->Exists(view) || view->ValueEditor() != editor) {
                // The widget and the row must not be touched any more after such a handler; only
                // the state is put back, and the close counts as done.
                fState = TAttributesMaskControlState::fcsNormal;
                return true;
            }
        } else if (TEditProperties* properties = EditorProperties(editor)) {
            TVariant posted;
            QString text;
            GetEditorControlValue(editor, *properties, posted, text, view->FieldDataType());
            // Nothing is written on this path, but the value the editor held is still announced
            // through the changing event.
            DoAttributeValueChanging(posted);
        }
        {
            // Moving the focus away raises FocusOut on the editor, which eventFilter would take
            // for the user leaving and answer with another save and close. The flag holds that
            // back, and restoring the former value keeps nested closes right.
            const bool previous = fClosingEditor;
            fClosingEditor = true;
            // Done before the widget is destroyed, because Qt would otherwise pass the focus on to
            // a widget of its own choosing.
            if (editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget())) SetSmartFocus();
            fClosingEditor = previous;
        }
        view->DestroyValueEditor();
        view->Initialize(false);
        UpdateDisplay();
        // Both stored hit areas were measured against the layout with the editor open, so they are
        // adjusted after UpdateDisplay and not before.
        FocusedInfo.AdjustHitArea();
        HotTrack.AdjustHitArea();
        viewport()->update();
    }
    fState = TAttributesMaskControlState::fcsNormal;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Unsaved changes

bool TAttributesMask::ValueEditorHoldsChange() const {
    // Answers by the same comparison as ValueEditorSaveValue, but without validating, writing or
    // raising events, so it can be asked at any time.
    TAttributesMask_FieldView* view = FocusedFieldView();
    QWidget* editor = view ? view->ValueEditor() : nullptr;
    TEditProperties* properties = editor && editor->isVisible() ? EditorProperties(editor) : nullptr;
    if (!properties) return false;
    const TAttributesMask_Field* field = view->Field();
    const bool searchLookup = field && (field->IsSearchLookup() || field->IsMasterLookup());
    TVariant value;
    QString text;
    try {
        GetEditorControlValue(editor, *properties, value, text, searchLookup ? dtVarString : view->FieldDataType());
    } catch (const std::exception&) {
        return true; // what is typed cannot be read as a value yet: it is still the user's input
    }
    // A typed lookup is compared by its text, without regard to case; other values are compared as
    // variants with the row's current value.
    return !SameEditorValue(searchLookup ? TVariant(text) : value,
                            searchLookup ? TVariant(view->ValueText()) : view->Value(), searchLookup);
}

bool TAttributesMask::HasUnsavedChanges() const {
    // The editor is asked before the record, since what is still being typed has not reached the
    // record yet. A form that is being designed or is read-only reports no changes.
    if (fDesignMode || fIsDesigner || fReadOnly) return false;
    if (ValueEditorHoldsChange()) return true;
    if (!fRecord) return false;
    if (fRecord->IsModified()) return true;
    // Being new is no change in itself: an untouched new record can be dropped without a question,
    // and only a field marked as changed makes it count.
    if (!fRecord->IsNew()) return false;
    for (int32_t i = 0; i < fRecord->FieldCount(); ++i)
        if (fRecord->GetValueIsChangedByIndex(i)) return true;
    return false;
}

bool TAttributesMask::SaveChanges() {
    // The open editor is closed first so that its input is part of what is saved. False means that
    // the editor refused; a refused value or a failing save comes out as an exception.
    if (!ValueEditorHide(true)) return false;
    if (fRecord && fRecord->IsChanged()) {
        // Handlers of the save may give the form another record; the reference keeps this one
        // alive until the call returns.
        const TRef<TRecord> keep(fRecord);
        keep->Save();
    }
    return true;
}

void TAttributesMask::DiscardChanges() {
    // The editor goes first and without saving, so its input cannot reach the record; then the
    // record takes back its own changes.
    ValueEditorHide(false);
    if (fRecord && fRecord->IsChanged()) {
        const TRef<TRecord> keep(fRecord);
        keep->Cancel();
    }
}

// ---------------------------------------------------------------------------------------------
// Value events while editing

void TAttributesMask::DoAttributeValueChanging(const TVariant& AValue) {
    // Announces a value before it is written. With a record and its handler set, only that handler
    // is told, even if the row has no field; the attributes' handler is reached otherwise. A row
    // without an attribute passes its layout in its place.
    if (fIsDestroying) return;
    TAttributesMask_FieldView* field = FocusedFieldView();
    if (fRecord && OnRecordValueChanging) {
        if (field && field->Field())
            OnRecordValueChanging(this, fRecord, field->Attribute() ? field->Attribute() : field->Layout(),
                                  field->FieldName(), AValue);
        return;
    }
    if (fAttributes && OnAttributeValueChanging && field && field->Attribute())
        OnAttributeValueChanging(this, fAttributes.get(), field->Attribute(), AValue);
}

// ---------------------------------------------------------------------------------------------
// Clearing and loading

void TAttributesMask::ClearFocusedValue() {
    // Clears through the row and not through an editor. The Delete key therefore closes the editor
    // without saving first, so that its old content is not written back over the cleared value.
    TAttributesMask_FieldView* view = FocusedFieldView();
    if (!view || view->ReadOnly()) return;
    view->ClearValue();
    fView->InvalidateView(view);
}

bool TAttributesMask::LoadPictureIntoEditor(QWidget* AEditor) {
    // True means that a picture was read and put into the editor, whether or not the close that
    // follows succeeded. Any other editor, a cancelled choice or a file that cannot be opened
    // gives false and leaves the value as it was.
    if (!IsImageEditor(AEditor)) return false;
    const QString file = OnOpenPicture ? OnOpenPicture(this)
                                       : QFileDialog::getOpenFileName(this, QString(), QString(),
                                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.gif *.svg);;All files (*)"));
    if (file.isEmpty()) return false;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) return false;
    auto* value = dynamic_cast<TValueEditor*>(AEditor);
    if (!value) return false;
    value->SetEditValue(TVarUtils::BytesToVariantArray(input.readAll()));
    // The picture was set by code, so the editor has to be marked as modified by hand.
    value->SetModified(true);
    // A loaded picture is written at once.
    if (!ValueEditorHide(true)) return true;
    return true;
}

void TAttributesMask::DoLoadImage() {
    TAttributesMask_FieldView* view = FocusedFieldView();
    // Only a writable image row goes on; its editor is opened first, because the loading works
    // through the editor even when the row was closed.
    if (!view || view->ReadOnly() || view->FieldDataType() != dtImage) return;
    try {
        ActivateEditor();
        if (QWidget* editor = ActiveValueEditor(); editor && IsImageEditor(editor)) LoadPictureIntoEditor(editor);
    } catch (const Exception& e) {
        ShowException(e);
    }
    SetSmartFocus();
}

// ---------------------------------------------------------------------------------------------
// The editor's events

bool TAttributesMask::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Handles events of the open editor and its inner widgets only; anything else goes to the base
    // class. True means the event is dealt with and the widget must not get it again.
    QWidget* editor = ActiveValueEditor();
    auto* watched = qobject_cast<QWidget*>(AWatched);
    if (!editor || !watched || (watched != editor && !editor->isAncestorOf(watched)))
        return QAbstractScrollArea::eventFilter(AWatched, AEvent);
    const TRef<TView> keep(fRoot.get());
    try {
        switch (AEvent->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(AEvent);
            // A key an inner widget of the editor left comes by again at the editor.
            if (key == fKeyLeftByEditor && key->timestamp() == fKeyLeftByEditorTime) {
                // The address alone would not do, since a later event may be created at the same
                // place; the timestamp tells them apart. The key stays ignored, so Qt offers it to
                // the next parent without the form acting on it twice.
                key->ignore();
                return true;
            }
            fKeyLeftByEditor = nullptr;
            // The form's own keys come first, then the space handling, then the editor. Either
            // step may close or replace the editor, so it is checked again before the key is
            // passed on.
            if (ValueEditorKeyDown(editor, key)) return true;
            if (!ActiveValueEditor()) return true;
            if (ValueEditorKeyPress(editor, key)) return true;
            if (ActiveValueEditor() != editor) return true;
            // The editor takes the key first; what it leaves moves the focus. A text edit leaves
            // Left at its start and Right at its end.
            key->ignore();
            // Calling event directly bypasses the event filters; sending the key in the usual way
            // would bring it straight back into this method.
            if (!LeavesArrow(watched, key)) static_cast<QObject*>(watched)->event(key);
            if (!key->isAccepted() && ActiveValueEditor() == editor) ValueEditorAfterKeyDown(key);
            if (!key->isAccepted()) {
                fKeyLeftByEditor = key;
                fKeyLeftByEditorTime = key->timestamp();
            }
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return ValueEditorMouseDown(editor, watched, static_cast<QMouseEvent*>(AEvent));
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(AEvent)->reason();
            // The window or a popup took the focus for a while: the editor is not being left.
            if (fClosingEditor || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
            // The focus only moved within the editor, for example into its open list.
            if (HoldsFocusOf(editor, QApplication::focusWidget())) break;
            ValueEditorExit(editor);
            break;
        }
        case QEvent::FocusIn:
            if (TAttributesMask_FieldView* view = FocusedFieldView()) fView->InvalidateView(view);
            break;
        default:
            break;
        }
    } catch (const Exception& e) {
        ShowException(e);
        // After an error the key counts as used, otherwise the editor would receive it on top of
        // the message.
        if (AEvent->type() == QEvent::KeyPress) return true;
    }
    return QAbstractScrollArea::eventFilter(AWatched, AEvent);
}

bool TAttributesMask::ValueEditorKeyDown(QWidget* AEditor, QKeyEvent* AEvent) {
    const Qt::KeyboardModifiers shift = KeyModifiers(AEvent->modifiers());
    // Qt reports Shift+Tab as a key of its own, Backtab. It is turned into Tab with Shift, so the
    // views and the switch below deal with one key and read the direction from the modifier.
    int32_t key = AEvent->key() == Qt::Key_Backtab ? int32_t(Qt::Key_Tab) : AEvent->key();
    const Qt::KeyboardModifiers tabShift = AEvent->key() == Qt::Key_Backtab ? shift | Qt::ShiftModifier : shift;
    fView->ProcessKeyDown(key, tabShift);
    // A zero key after ProcessKeyDown means that a view has taken it.
    if (key == 0) return true;
    TAttributesMask_FieldView* view = FocusedFieldView();
    const bool design = IsDesignMode() || fIsDesigner;
    const bool alt = tabShift.testFlag(Qt::AltModifier);
    const bool ctrl = tabShift.testFlag(Qt::ControlModifier);
    bool swallowed = false;
    switch (key) {
    case Qt::Key_Tab: {
        const bool backwards = tabShift.testFlag(Qt::ShiftModifier);
        if (!fOptions->TabNavigation()) {
            // The window's next control, as Tab goes without the form's navigation.
            if (!ValueEditorHide(true)) return true;
            SetSmartFocus();
            QAbstractScrollArea::focusNextPrevChild(!backwards);
            return true;
        }
        // The neighbour is picked while the row being left is still the focused one, since closing
        // the editor can move the focus. If the close is refused, the focus stays where it was.
        TView* next = GetNextInTabOrderList(FocusedInfo.View, backwards);
        if (!ValueEditorHide(true)) return true;
        SetSmartFocus();
        if (next)
            FocusView(next, next->MinFocusableHitTest(), true);
        else
            QAbstractScrollArea::focusNextPrevChild(!backwards);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Alt+Enter is not the form's and goes on to the editor.
        if (alt) return false;
        if (!ValueEditorHide(true)) return true;
        SetSmartFocus();
        // Once closed, the row gets the Enter as if it had been pressed without an editor.
        KeyDownInternal(key, tabShift);
        return true;
    case Qt::Key_Escape:
        ValueEditorHide(false);
        SetSmartFocus();
        return true;
    case Qt::Key_Insert:
        if (tabShift == Qt::AltModifier && fIsDesigner) {
            DoButtonPopupMenuClick(amaFieldAdd);
            swallowed = true;
        } else if (tabShift == Qt::NoModifier && !design && view && view->Field() && view->Field()->IsLookup()) {
            DoAddLookup();
            swallowed = true;
        }
        break;
    case Qt::Key_Delete:
        // Delete alone clears the value only where there is no text to edit: list lookups, rows
        // with possible values and pictures. In a text editor it remains an editing key, and
        // Ctrl+Delete clears the whole value.
        if (ctrl || (view && ((view->Field() && view->Field()->IsListLookup()) || view->PossibleValuesExist() ||
                              IsImageEditor(AEditor)))) {
            ValueEditorHide(false);
            ClearFocusedValue();
            SetSmartFocus();
            swallowed = true;
        }
        break;
    case Qt::Key_C:
        // Without a selection in the editor the row's value is copied, as on a closed row.
        if (tabShift == Qt::ControlModifier && !HasSelectedText(AEditor)) {
            CopyToClipboard();
            swallowed = true;
        }
        break;
    case Qt::Key_F2:
        if (design || !view) break;
        // Ctrl+F2 edits the record of a lookup, and plain F2 reactivates the editor of other rows.
        // The remaining combinations do nothing but are still kept from the editor.
        if (tabShift == Qt::ControlModifier && view->IsLookup())
            DoEditLookup();
        else if (!ctrl && !alt && !view->IsLookup())
            ActivateEditorSelected();
        swallowed = true;
        break;
    case Qt::Key_F4:
        if (ctrl || alt || design || !view || (view->Field() && (view->Field()->IsSearchLookup() || view->Field()->IsMasterLookup())))
            break;
        ActivateEditor();
        if (QWidget* editor = ActiveValueEditor(); editor && IsImageEditor(editor)) LoadPictureIntoEditor(editor);
        SetSmartFocus();
        swallowed = true;
        break;
    default:
        break;
    }
    fHighlightedView = nullptr;
    return swallowed;
}

// Gets only the keys the editor left ignored. The key is accepted when the focus really moved; at
// the first or last row it stays ignored and goes on to the parents.
void TAttributesMask::ValueEditorAfterKeyDown(QKeyEvent* AEvent) {
    bool moved = false;
    switch (AEvent->key()) {
    case Qt::Key_Left:
        moved = FocusPrev();
        break;
    case Qt::Key_Up:
        moved = FocusUp();
        break;
    case Qt::Key_Right:
        moved = FocusNext();
        break;
    case Qt::Key_Down:
        moved = FocusDown();
        break;
    default:
        break;
    }
    if (moved) AEvent->accept();
    // A refused close keeps the input in the editor.
    if (fWasError)
        if (QWidget* editor = ActiveValueEditor()) editor->setFocus(Qt::OtherFocusReason);
}

// Looks at a lone space only and acts by the kind of editor: it searches, toggles or loads a
// picture. Everything else, and every space while designing, goes on to the editor as typed text.
bool TAttributesMask::ValueEditorKeyPress(QWidget* AEditor, QKeyEvent* AEvent) {
    const QString text = AEvent->text();
    if (text != QLatin1String(" ") || IsDesignMode() || fIsDesigner) return false;
    TAttributesMask_FieldView* view = FocusedFieldView();
    if (!view || FocusedInfo.HitTest != htFieldValue) return false;
    // A space between typed words is typed; on an empty search lookup it opens the search.
    if (view->Field() && (view->Field()->IsSearchLookup() || view->Field()->IsMasterLookup())) {
        if (!EditorText(AEditor).isEmpty()) return false;
        DoSearchLookup();
        return true;
    }
    if (IsCheckBox(AEditor)) {
        ToggleCheckBox(AEditor);
        // Toggling can raise stateChanged, and ValueEditorPropertiesChange then saves and closes
        // the editor itself. Only an editor that is still open has to be closed here.
        if (ActiveValueEditor() == AEditor) ValueEditorHide(true);
        SetSmartFocus();
        return true;
    }
    if (IsImageEditor(AEditor)) {
        LoadPictureIntoEditor(AEditor);
        SetSmartFocus();
        return true;
    }
    return false;
}

bool TAttributesMask::InCheckBoxMark(QWidget* AEditor, const QPoint& APoint) const {
    auto* box = qobject_cast<QCheckBox*>(AEditor);
    if (!box) return false;
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    QRect mark = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const int32_t widen = S(2);
    // The mark is widened on all sides so that a near miss still counts: if S(2) is 2, a 16 by 16
    // mark at (3, 4) becomes 20 by 20 at (1, 2).
    mark.adjust(-widen, -widen, widen, widen);
    const QRect screen(box->mapToGlobal(mark.topLeft()), mark.size());
    // The mark is measured in the check box and the point in the viewport, so both are compared in
    // screen coordinates.
    return screen.contains(viewport()->mapToGlobal(APoint));
}

bool TAttributesMask::ValueEditorMouseDown(QWidget* AEditor, QWidget* AWatched, QMouseEvent* AEvent) {
    // Other buttons go on to the widget in the usual way. A left press ends with true, because the
    // widget has been given it below or, being a check box, is not meant to get it.
    if (AEvent->button() != Qt::LeftButton) return false;
    const bool isDouble = AEvent->type() == QEvent::MouseButtonDblClick;
    // The editor is no child of the viewport: the way goes over the screen.
    const QPoint point = viewport()->mapFromGlobal(AWatched->mapToGlobal(AEvent->position().toPoint()));
    // The widget under the press takes it first (a check box's press is the form's alone).
    if (!IsCheckBox(AEditor)) static_cast<QObject*>(AWatched)->event(AEvent);
    HotTrack.Clear();
    fView->GetHitTestInfo(KeyModifiers(AEvent->modifiers()), TRect::At(point.x(), point.y()), true, HotTrack);
    // Click handlers may change HotTrack, so the walk below goes by this copy, which is put back
    // afterwards.
    const TAttributesMaskHitTestInfo copy = HotTrack;
    TAttributesMask_FieldView* view = FocusedFieldView();
    if (isDouble && view && !view->ReadOnly() && ActiveValueEditor() == AEditor)
        if (const TEditProperties* properties = EditorProperties(AEditor); properties && properties->Kind == TEditorKind::RichEdit) {
            auto* editor = dynamic_cast<TValueEditor*>(AEditor);
            TRichTextEditorDlg dialog(window());
            dialog.setWindowTitle(view->FieldLabel());
            if (editor && editor->EditValue().IsString()) dialog.SetText(editor->EditValue().AsString());
            // An accepted text is trimmed and set into the editor, marked as modified; a cancelled
            // dialog leaves the editor as it was.
            if (dialog.exec() == QDialog::Accepted && editor) {
                editor->SetEditValue(dialog.Text().trimmed());
                editor->SetModified(true);
            }
        }
    // Offers the click to the view under the pointer and then to each parent up to the root,
    // passing over views whose bounds do not contain the point.
    for (TView* walk = copy.View; walk; walk = walk->Parent()) {
        if (!walk->ExtBounds().ToQRect().contains(point)) continue;
        if (isDouble)
            walk->DoDoubleClick();
        else
            walk->DoClick();
        // A handler may have removed the view, and its parent must not be asked for then.
        if (walk != fRoot.get() && !fRoot->Exists(walk)) break;
    }
    HotTrack = copy;
    if (!IsDesignMode() && !fIsDesigner && FocusedInfo.HitTest == htFieldValue && ActiveValueEditor() == AEditor &&
        IsCheckBox(AEditor)) {
        // A press on the mark changes the value, one elsewhere in the row does not; both close the
        // editor. The toggle may already have closed it through the change signal, hence the check
        // that follows.
        if (InCheckBoxMark(AEditor, point)) ToggleCheckBox(AEditor);
        if (ActiveValueEditor() == AEditor) ValueEditorHide(true);
        SetSmartFocus();
    }
    return true;
}

void TAttributesMask::ValueEditorExit(QWidget* AEditor) {
    // A late focus event of an editor that was already closed or replaced must not save and close
    // the current one.
    if (ActiveValueEditor() != AEditor) return;
    if (!ValueEditorHide(true))
        if (QWidget* editor = ActiveValueEditor()) editor->setFocus(Qt::OtherFocusReason);
}

void TAttributesMask::ValueEditorPropertiesChange(QWidget* AEditor) {
    if (ActiveValueEditor() != AEditor) return;
    const TRef<TView> keep(fRoot.get());
    TAttributesMask_FieldView* view = FocusedFieldView();
    // The new value is announced before any save, so the changing event precedes the changed one.
    if (auto* value = dynamic_cast<TValueEditor*>(AEditor)) DoAttributeValueChanging(value->EditValue());
    try {
        // Text is written during typing only where the row's option asks for it; a check box is
        // written on each change.
        if (view && (view->Option_ChangeOnTyping() || IsCheckBox(AEditor))) ValueEditorSaveValue(false);
        if (IsCheckBox(AEditor) && ActiveValueEditor() == AEditor) {
            // The close saves again, but a value that has already arrived equals the editor's, so
            // it is not written twice.
            ValueEditorHide(true);
            SetSmartFocus();
        }
    } catch (const Exception& e) {
        ShowException(e);
    }
}
