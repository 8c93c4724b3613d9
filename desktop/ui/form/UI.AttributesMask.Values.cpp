// The field row's value: reading it from the shown record or the attributes and turning it into
// text, clearing it, the read-only rules, the mandatory check, the editor definitions that show
// and edit it, the hooks of the in-place editor, the possible values, the list lookup's records,
// the five lookup buttons and their shortcuts.
#include "desktop/ui/form/UI.AttributesMask.BaseView.h"
#include "desktop/ui/form/UI.AttributesMask.FieldView.h"
#include "desktop/ui/form/UI.AttributesMask.FormView.h"
#include "desktop/ui/form/UI.AttributesMask.h"

#include "desktop/ui/framework/UI.Resources.h"
#include "desktop/ui/framework/UI.Utils.h"

#include "Client/script/Client.h"

#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

const QString SMustField = QStringLiteral("Must field '%1' (%2) is empty");
const QString SError = QStringLiteral("ERROR: ");

// The class field of the record's fields with the name; none when the record has none.
TClassField* RecordField(TRecord* ARecord, const QString& AName) {
    // An empty name is never looked up, which lets callers pass the name of a field that has none.
    return AName.isEmpty() ? nullptr : ARecord->__Fields()->ByName(AName);
}

// A field the record lacks reads as an empty variant, not as an error.
TVariant RecordValue(TRecord* ARecord, const QString& AName) {
    TClassField* field = RecordField(ARecord, AName);
    return field ? ARecord->GetValueByIndex(field->Index()) : TVariant();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading the value

QString TAttributesMask_FieldView::ValueToStr(const TVariant& AValue) const {
    // Only dates need more than the plain text: they are held in universal time and shown in local
    // time, in the field's display format if it has one.
    if (FieldDataType() != dtDateTime) return V2Str(AValue);
    TDateTime local = NoDate;
    try {
        if (VarHasValue(AValue) && !IsNoDate(AValue.AsDateTime())) local = UniversalTimeToLocal(AValue.AsDateTime());
    } catch (const Exception&) {
        // A date that cannot be converted is treated like a missing one and goes on as NoDate, so
        // this method does not throw for it.
        local = NoDate;
    }
    const QString format = FieldFormatDisplay();
    const QDateTime shown = DateTimeToQDateTime(local, Qt::UTC);
    return format.isEmpty() ? shown.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : shown.toString(format);
}

// Joins the texts of the lookup definition's fields with blanks, in their order, so "Smith" and
// "London" give "Smith London". AValueOf supplies each value and returns false to leave a field
// out. A row without a lookup definition gives an empty text.
QString TAttributesMask_FieldView::LookupText(
    const std::function<bool(TClassField* AShown, TVariant& AValue)>& AValueOf) const {
    QString text;
    TClassFieldLookupDefinition* lookup = fField ? fField->LookUp() : nullptr;
    TClassFields* fields = lookup ? lookup->NormalizedFields() : nullptr;
    for (int32_t i = 0; fields && i < fields->Count(); ++i) {
        TClassField* shown = fields->Get(i);
        if (!shown->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inAttribute)) continue;
        TVariant value;
        if (!AValueOf(shown, value)) continue;
        QString part = ValueToStr(value);
        // A sub-field with a static lookup shows the label that belongs to its value; the plain
        // text is handed along with it.
        if (shown->GetKind() == TDataClassField::StaticLookUp && shown->GetStaticLookUp())
            part = shown->GetStaticLookUp()->ValueLabel(value, part);
        text += text.isEmpty() ? part : u' ' + part;
    }
    return text;
}

// A row known only from the layout, with neither a class field nor a getter, does not count as
// showing the record's value.
bool TAttributesMask_FieldView::ShowsRecordValue() const {
    return fControl->Record() && (fField || ValueGetter());
}

// Takes the value from the first source that applies, brings it to the field's data type and, when
// AInvalidate is set, passes a visible change on to the form and the open editor. With a record
// the order is getter, lookup, scripted field, stored field, layout; without one it is getter,
// then attribute. The old value and text are kept beforehand for the comparison.
void TAttributesMask_FieldView::RefreshData(bool AInvalidate) {
    const TVariant oldValue = fValue;
    const QString oldText = fValueText;
    try {
        if (TRecord* record = fControl->Record()) {
            // A getter wins over the class field, so a row can show something other than what the
            // record stores.
            if (const TUIScriptFunction getter = ValueGetter()) {
                fValue = TUIAttribute::CallGetter(getter, GetterReceiver());
                fValueText = ValueToStr(fValue);
            } else if (fField && fField->IsLookup()) {
                fValue = RecordValue(record, fField->Name());
                // The looked-up record's fields come with the record as "<field>_<sub-field>".
                fValueText = LookupText([&](TClassField* AShown, TVariant& AValue) {
                    // For a field "Customer" that shows "Name" the text comes from the record's
                    // "Customer_Name". No looked-up record has to be loaded for it; a copy the
                    // record does not carry is left out of the text.
                    TClassField* copy = RecordField(record, fField->Name() + u'_' + AShown->GetName());
                    if (copy) AValue = record->GetValueByIndex(copy->Index());
                    return copy != nullptr;
                });
            } else if (fField) {
                // Calculated and overridden fields get their value from script, so they are read
                // by their script name and not by the stored column.
                if (!fField->JSName().isEmpty() && (fField->IsCalculated() || fField->IsOverridden())) {
                    fValue = record->GetJSValueByName(fField->JSName());
                    fValueText = ValueToStr(fValue);
                } else if (!fField->Name().isEmpty()) {
                    fValue = RecordValue(record, fField->Name());
                    fValueText = ValueToStr(fValue);
                } else {
                    fValue = TVariant();
                }
            } else if (fLayout && fLayout->GetType() != dtObject) {
                fValue = fLayout->GetValue();
            }
        } else {
            const TUIScriptFunction getter = ValueGetter();
            // An attribute of an object type has no value to show by itself; it needs a getter,
            // else the value is empty.
            if (getter && fAttribute)
                fValue = TUIAttribute::CallGetter(getter, fAttribute.get());
            else if (fAttribute && fAttribute->GetType() != dtObject)
                fValue = fAttribute->GetValue();
            else
                fValue = TVariant();
            // The designer shows the field's name in braces, such as {Price}, in place of a value.
            fValueText = fControl->IsDesigner() ? u'{' + FieldName() + u'}' : ValueToStr(fValue);
        }
        const bool boolean = fValue.BaseType() == varBoolean;
        // A value that is already boolean switches the same flag off in both calls, so the
        // converted value and its type class agree.
        TData::EnsureValueType(fValue, FieldDataType(), !boolean);
        fValueTypeClass = FieldDataTypeToValueTypeClass(FieldDataType(), !boolean);
        // A good refresh lets InitEditorFieldData try again to open lookup records that failed
        // before.
        fListLookupDataHasError = false;
    } catch (const Exception& e) {
        // A failing getter or conversion is shown in the row itself as "ERROR: " and the message.
        // The exception stops here, so the repaint and the base class's refresh below still take
        // place.
        fValue = TVariant::Null();
        fValueText = SError + e.Message();
    }
    if (AInvalidate) {
        // The texts are compared without regard to case. The second test catches a value that has
        // become empty while its text stayed the same.
        const bool changed = oldText.compare(fValueText, Qt::CaseInsensitive) != 0 ||
                             (!VarIsNullOrEmptyOrClear(oldValue) && VarIsNullOrEmptyOrClear(fValue));
        if (changed) {
            fControl->View()->InvalidateView(this);
            if (fValueEditor)
                if (TEditProperties* properties = EditorProperties(fValueEditor)) {
                    // The editor of a search or master lookup is a text editor that holds the
                    // shown text, while the value itself is the key, so the text is what it gets.
                    if (fField && (fField->IsSearchLookup() || fField->IsMasterLookup()))
                        SetEditorControlValue(fValueEditor, *properties, fValueText, dtVarString);
                    else
                        SetEditorControlValue(fValueEditor, *properties, fValue, FieldDataType());
                }
        }
    }
    TAttributesMask_BaseView::RefreshData(AInvalidate);
}

// ---------------------------------------------------------------------------------------------
// Clearing, read-only and the mandatory check

void TAttributesMask_FieldView::ClearValue() {
    // Noted before anything is written: clearing a row that was already empty must not be
    // announced as a change.
    const bool wasSet = !VarIsNullOrEmptyOrClear(fValue);
    TRecord* record = fControl->Record();
    TDataRecord* dataRecord = fControl->DataRecord();
    if (fField && fField->IsLookup()) {
        // A lookup can be cleared only through a data record. With a plain record this branch is
        // still taken, so the code for ordinary fields below is never used for a lookup.
        if (dataRecord) {
            if (!FieldJSName().isEmpty())
                dataRecord->SetJSValueByName(FieldJSName(), TVariant());
            else
                dataRecord->SetLookupValue(fField->Index(), nullptr);
        }
    } else if (record) {
        if (fField && !fField->JSName().isEmpty())
            record->SetJSValueByName(fField->JSName(), TVariant::Null());
        else if (fField)
            record->SetValueByIndex(fField->Index(), TVariant::Null());
        else
            record->SetValueByName(FieldName(), TVariant::Null());
    }
    if (fAttribute) fAttribute->SetValue(TVariant());
    // Announced after the record and the attribute are cleared, so whoever listens reads the new
    // state there. The row's own fValue and fValueText follow only afterwards.
    if (wasSet) fControl->DoAttributeValueChange(TVariant::Null());
    fValue = TVariant::Null();
    fValueText.clear();
    fValueBounds = TAttributesMaskRect();
}

// The designer goes by the plain flag and runs no script. Elsewhere a read-only getter replaces
// the flag altogether, whichever way the flag is set.
bool TAttributesMask_FieldView::AttributeReadOnly(IUIAttribute* AAttribute) {
    if (fControl->IsDesigner()) return AAttribute->GetReadOnly();
    // A value computed by a getter has nowhere to be written without a setter.
    if (AAttribute->GetValueGetter() && !AAttribute->GetValueSetter()) return true;
    const TUIScriptFunction getter = AAttribute->GetReadOnlyGetter();
    if (!getter) return AAttribute->GetReadOnly();
    const TVariant receiver = fControl->Record() ? GetterReceiver() : UIScript::VariantOf(dynamic_cast<Tv8Object*>(fAttribute.get()));
    return UIScript::ToBoolean(TUIAttribute::CallGetter(getter, receiver), false);
}

// True when the lookup points to the class of the record's master: within a detail record that
// link is given by the master. Classes are compared by name. The caller must make sure that fField
// is set.
bool TAttributesMask_FieldView::IsMasterDependentLookup() {
    TDataRecord* record = fControl->DataRecord();
    TDataRecord* master = record ? record->GetMasterRecord() : nullptr;
    TClassFieldLookupDefinition* lookup = fField->LookUp();
    return master && lookup && master->DataClass() && lookup->GetDataClass() == master->DataClass()->GetName();
}

// Walks from the record up through its masters to the nearest one of the looked-up class, and only
// that one decides. It counts as circular when it is another record with the same ID as the shown
// one. If the record itself is of that class, the walk ends at once with false.
bool TAttributesMask_FieldView::IsCircularLookup() {
    TDataRecord* record = fControl->DataRecord();
    TDataRecordLookupRelation* relation = fField->LookupInfo();
    if (!record || !relation || !relation->DataClass()) return false;
    const QString name = relation->DataClass()->GetName();
    for (TDataRecord* walk = record; walk; walk = walk->GetMasterRecord())
        if (walk->DataClass() && walk->DataClass()->GetName() == name)
            return walk != record && TVarUtils::IsSame(walk->GetID(), record->GetID());
    return false;
}

// One reason is enough to lock the row. The layout and the attribute are asked before the class
// field, because a row without a field ends with their answer; the lookup tests at the end rely on
// fField being set.
bool TAttributesMask_FieldView::ReadOnly() {
    if (TAttributesMask_BaseView::ReadOnly()) return true;
    if (fLayout && AttributeReadOnly(fLayout.get())) return true;
    if (fAttribute && AttributeReadOnly(fAttribute.get())) return true;
    if (!fField) return false;
    if (fField->IsReadOnly()) return true;
    return fField->IsLookup() && (IsMasterDependentLookup() || IsCircularLookup());
}

// Reads the record or the attributes directly instead of fValue, which holds only what the last
// refresh found. A row with neither source passes, as there is nothing to fill in.
bool TAttributesMask_FieldView::CheckMustFieldInternal() {
    if (!IsMust()) return true;
    if (TRecord* record = fControl->Record()) return !VarIsNullOrEmptyOrClear(RecordValue(record, FieldName()));
    if (IUIAttributes* attributes = fControl->Attributes())
        return !VarIsNullOrEmptyOrClear(attributes->Value(FieldName()));
    return true;
}

// An empty mandatory row gets the focus and, on a visible and enabled form, the highlight and a
// beep. Then the form's MustFieldRaises decides between an exception and a mere false.
bool TAttributesMask_FieldView::CheckMustField() {
    if (CheckMustFieldInternal()) return true;
    fControl->FocusView(this, htFieldValue, true);
    // A hidden or disabled form cannot show the user the row, so it is neither highlighted nor
    // sounded.
    if (fControl->isVisible() && fControl->isEnabled()) {
        fControl->SetHighlightedView(this);
        if (fControl->focusPolicy() != Qt::NoFocus) {
            fControl->SetSmartFocus();
            QApplication::beep();
        }
    }
    // Raised last, because the throw leaves the method and the user should by then already be at
    // the empty field.
    if (fControl->MustFieldRaises())
        throw EClientError(QStringLiteral("TAttributesMask_FieldView"), QStringLiteral("CheckMustField"), -1,
                           esWarning, SMustField.arg(FieldLabel(), FieldName()));
    return false;
}

// ---------------------------------------------------------------------------------------------
// Editor definitions

Qt::Alignment TAttributesMask_FieldView::EditorAlignment() {
    switch (Alignment()) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

// The definition may report an error after this row is gone. The callback therefore holds a weak
// pointer to fAlive and tests it before touching the row; a strong one would keep the flag alive
// and defeat the test.
TEditorErrorProc TAttributesMask_FieldView::ErrorProc() {
    const std::weak_ptr<bool> alive = fAlive;
    return [this, alive](const QString& AMessage) {
        if (!alive.expired()) OnCreateEditorControlError(AMessage);
    };
}

void TAttributesMask_FieldView::OnCreateEditorControlError(const QString& AMessage) {
    // Without a UI view there is nowhere to show the message, and it is dropped.
    if (TUIView* view = fControl->UIView()) view->Error(AMessage, 5);
}

// Makes the definition for editing or for drawing on first need and keeps it until Uninitialize. A
// read-only row gets the drawing one even when editing is asked for, so fEditingProperties may
// still be null afterwards.
void TAttributesMask_FieldView::Initialize(bool AEditing) {
    fUseDisplayValue = false;
    if (AEditing && !ReadOnly()) {
        if (!fEditingProperties) {
            fEditingProperties = CreateEditorEditField();
            // A data-link lookup does get an editor, but a locked one; CreateValueEditor applies
            // this flag.
            fEditingReadOnly = ReadOnly() || (fField && fField->IsDataLinkLookup());
        }
    } else if (!fDisplayingProperties) {
        // Only ever drawn, never edited.
        fDisplayingProperties = CreateEditorDisplayField();
    }
    fUseDisplayValue = fField && fField->IsLookup();
}

// The order matters: the editor was made from the editing definition, and the view info keeps a
// bare pointer to a definition, so both go before the definitions do.
void TAttributesMask_FieldView::Uninitialize() {
    DestroyValueEditor();
    fValueViewInfo.reset();
    fEditingProperties.reset();
    fDisplayingProperties.reset();
}

// The size is passed as 0 because a definition that is only drawn needs no limit on typed text.
// The reference to the values is held here for the length of the call.
std::unique_ptr<TEditProperties> TAttributesMask_FieldView::CreateEditorDisplayField() {
    if (PossibleValuesExist()) {
        const TRef<IUIAttributeValues> values = PossibleValues();
        return CreateStaticLookupEditorControl(FieldDataType(), 0, EditorAlignment(), FieldFormatDisplay(),
                                               values.get(), fControl->IconSource(), ErrorProc());
    }
    return CreateEditorControl(FieldDataType(), 0, EditorAlignment(), FieldFormatDisplay(), ErrorProc());
}

// A list of possible values comes first, even for a lookup field; then the kinds of lookup, then
// the plain editor of the data type. Null means that the row cannot be edited in place.
std::unique_ptr<TEditProperties> TAttributesMask_FieldView::CreateEditorEditField() {
    if (PossibleValuesExist()) {
        const TRef<IUIAttributeValues> values = PossibleValues();
        return CreateStaticLookupEditorControl(FieldDataType(), FieldSize(), EditorAlignment(), FieldFormatEdit(),
                                               values.get(), fControl->IconSource(), ErrorProc());
    }
    if (fField && fField->IsLookup()) {
        // These editors show the looked-up text, not the key, so the key's size is not used as a
        // limit.
        if (fField->IsSearchLookup() || fField->IsMasterLookup())
            return CreateEditorControl(FieldDataType(), 0, EditorAlignment(), FieldFormatEdit(), ErrorProc());
        if (!fField->IsListLookup()) return nullptr;
        std::unique_ptr<TEditProperties> properties = CreateListLookupEditorControl(EditorAlignment());
        // Typing is allowed only where the shown text is the key itself.
        bool editList = false;
        // With the key field "Code" and "Code" as the only shown field, a typed text is a key and
        // can be accepted. With "Code" and "Name" shown, or for a reference lookup, only the
        // list's items can be chosen.
        if (!fField->IsReferenceLookup())
            if (TClassFieldLookupDefinition* lookup = fField->LookUp())
                if (TClassFields* fields = lookup->NormalizedFields(); fields && fields->Count() == 1)
                    editList = fField->LookupKeyField().compare(fields->Get(0)->GetName(), Qt::CaseInsensitive) == 0;
        properties->FixedList = !editList;
        properties->Editable = editList;
        return properties;
    }
    return CreateEditorControl(FieldDataType(), FieldSize(), EditorAlignment(), FieldFormatEdit(), ErrorProc());
}

void TAttributesMask_FieldView::OnLookupCloseCombo(QObject* ASender) {
    (void)ASender;
    // The row is laid out again in its old bounds for the newly chosen value before the form
    // leaves the editing state and takes back the focus.
    Calc(fExtBounds);
    fControl->SetState(TAttributesMaskControlState::fcsSelectingValue);
    fControl->SetSmartFocus();
}

// ---------------------------------------------------------------------------------------------
// The in-place editor

QWidget* TAttributesMask_FieldView::CreateValueEditor() {
    DestroyValueEditor();
    // Initialize(true) has to run first, since it makes this definition; a row that cannot be
    // edited has none and gets no editor.
    if (!fEditingProperties) return nullptr;
    fValueEditor = ::CreateValueEditor(fControl, *fEditingProperties);
    // A value list's or a list lookup's combo reports its changes and the closing of its list.
    if (auto* combo = qobject_cast<QComboBox*>(fValueEditor); combo && (PossibleValuesExist() || (fField && fField->IsListLookup()))) {
        // The combo is the context of both connections, so they end with it. The weak flag covers
        // the other case, a combo that outlives the row.
        const std::weak_ptr<bool> alive = fAlive;
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this, alive, combo] {
            if (!alive.expired()) OnLookupChange(combo);
        });
        // An item chosen from the open list closes the editor; one stepped to by keys on the closed
        // combo keeps it, so that the next quick Down steps on rather than leaving the row.
        QObject::connect(combo, &QComboBox::activated, combo, [this, alive, combo] {
            const auto* own = qobject_cast<TComboBoxEx*>(combo);
            if (!alive.expired() && !(own && own->Stepping())) OnLookupCloseCombo(combo);
        });
    }
    // Read-only text and spin editors still let the user select and copy. Other editors have no
    // such mode here and are disabled.
    if (fEditingReadOnly) {
        if (auto* line = qobject_cast<QLineEdit*>(fValueEditor))
            line->setReadOnly(true);
        else if (auto* spin = qobject_cast<QAbstractSpinBox*>(fValueEditor))
            spin->setReadOnly(true);
        else
            fValueEditor->setEnabled(false);
    }
    return fValueEditor;
}

// Takes the editor out of use step by step and hands it to the form instead of deleting it, since
// this may run from within one of the editor's own events. Calling it without an editor does
// nothing.
void TAttributesMask_FieldView::DestroyValueEditor() {
    if (!fValueEditor) return;
    std::unique_ptr<QObject> editor(fValueEditor);
    // Cleared before the steps below, so that anything they call back finds the row without an
    // editor.
    fValueEditor = nullptr;
    auto* widget = static_cast<QWidget*>(editor.get());
    TValueEditor* value = dynamic_cast<TValueEditor*>(widget);
    // The flag is dropped while the editor still has the focus, before hide() takes it away, so
    // that the loss of focus finds nothing modified.
    if (value && widget->hasFocus() && fControl->GetFocusedView() == this) value->SetModified(false);
    // Its events may still be on their way: nothing of it reaches the form any more.
    widget->disconnect();
    widget->removeEventFilter(fControl);
    // Emptied only after the signals and the event filter are off, so the empty value is not taken
    // for the user's input.
    if (value) value->SetEditValue(TVariant());
    widget->hide();
    fControl->Garbage(std::move(editor), 100);
}

// The key or click that opened the editor is sent on to it, so the first typed character is not
// lost and the click also places the cursor. The editor is shown and focused before it gets the
// event.
void TAttributesMask_FieldView::ActivateEditor(TAttributesMaskActivateEditKind AKind, int32_t AKey,
                                               Qt::KeyboardModifiers AShift, int32_t AX, int32_t AY) {
    if (!fValueEditor) return;
    fValueEditor->show();
    fValueEditor->setFocus();
    if (AKind == TAttributesMaskActivateEditKind::aveKey) {
        // Only codes from 32 up to 0xFFFF carry a text: key 53 sends "5", while F4, which Qt
        // numbers above 0x10000, sends none.
        QKeyEvent press(QEvent::KeyPress, AKey, AShift, AKey >= 32 && AKey < 0x10000 ? QString(QChar(AKey)) : QString());
        QApplication::sendEvent(fValueEditor, &press);
    } else if (AKind == TAttributesMaskActivateEditKind::aveMouse) {
        // The coordinates are the form's and are mapped into the editor, which starts at the
        // value's place.
        const QPointF at = fValueEditor->mapFrom(fControl, QPoint(AX, AY));
        QMouseEvent press(QEvent::MouseButtonPress, at, fValueEditor->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          AShift);
        QApplication::sendEvent(fValueEditor, &press);
    }
}

// Search and master lookups answer false even when writable, although CreateEditorEditField would
// make a text editor for them.
bool TAttributesMask_FieldView::GetHasEditingEditor() {
    if (ReadOnly()) return false;
    return !(fField && (fField->IsSearchLookup() || fField->IsMasterLookup()));
}

// ---------------------------------------------------------------------------------------------
// Possible values

bool TAttributesMask_FieldView::PossibleValuesExist() {
    // The mere presence of a source counts. A getter makes this true even if it then returns no
    // values, so PossibleValues may be empty or null all the same.
    if (fField && fField->IsStaticLookup()) return true;
    for (IUIAttribute* attribute : {fLayout.get(), fAttribute.get()})
        if (attribute && (attribute->GetPossibleValues() || attribute->GetPossibleValuesGetter())) return true;
    return false;
}

// A getter decides first; without one the attribute's own list goes before the layout's. If none
// of these gives a list, it is built from the field's static lookup. A row with no source and no
// class field gives null.
TRef<IUIAttributeValues> TAttributesMask_FieldView::PossibleValues() {
    TRef<IUIAttributeValues> values;
    // The getter runs on the shown record, or on the attribute when the form shows none, so the
    // list may depend on the other values.
    if (const TUIScriptFunction getter = PossibleValuesGetter()) {
        if (TRecord* record = fControl->Record())
            values = TRef<IUIAttributeValues>(
                TUIAttributeValues::CallValuesGetter(getter, static_cast<IBaseInterface*>(static_cast<IzevRecord*>(record))).get());
        else if (fAttribute)
            values = TRef<IUIAttributeValues>(TUIAttributeValues::CallValuesGetter(getter, fAttribute.get()).get());
    } else {
        if (fLayout) values = fLayout->GetPossibleValues();
        if (fAttribute)
            if (TRef<IUIAttributeValues> own = fAttribute->GetPossibleValues()) values = own;
    }
    if (values || !fField) return values;
    TRef<TUIAttributeValues> list =
        fControl->Client() ? fControl->Client()->NewV8Object<TUIAttributeValues>() : MakeRef<TUIAttributeValues>();
    if (TClassFieldStaticLookupDefinition* lookup = fField->StaticLookUp())
        for (TClassFieldStaticLookupItem* item : *lookup->GetValues()) {
            const TRef<IUIAttributeValue> value = list->Add(item->GetValue(), QString());
            // Items of a lookup that is not fixed keep the empty label from Add and get no icon.
            if (!lookup->GetFixed()) continue;
            value->SetLabel(item->GetLabel());
            value->SetIcon(item->GetImage());
        }
    return TRef<IUIAttributeValues>(list.get());
}

// Renews the list inside the existing definitions. With ADynamicOnly it touches only lists
// computed by a getter, which may change with the record. A definition not made yet is passed
// over, as it gets the current values when it is created.
void TAttributesMask_FieldView::InitStaticLookupData(bool ADynamicOnly) {
    if (!PossibleValuesExist() || (ADynamicOnly && !PossibleValuesGetter())) return;
    const TRef<IUIAttributeValues> values = PossibleValues();
    for (TEditProperties* properties : {fEditingProperties.get(), fDisplayingProperties.get()})
        if (properties) InitStaticLookupEditorControl(*properties, values.get(), fControl->IconSource());
}

// ---------------------------------------------------------------------------------------------
// The list lookup's records

bool TAttributesMask_FieldView::IsLookupRecordsRuleModified() {
    TDataRecordLookupRelation* relation = fField && fField->IsListLookup() ? fField->LookupInfo() : nullptr;
    return relation && relation->IsRuleModified();
}

TDataRecords* TAttributesMask_FieldView::LookupRecords() {
    TDataRecordLookupRelation* relation = fField && fField->IsListLookup() ? fField->LookupInfo() : nullptr;
    return relation ? relation->LookupRecords() : nullptr;
}

// Opens the records a list lookup chooses from. A failure is remembered rather than thrown, so a
// broken lookup is not queried again at each call until RefreshData resets the flag.
void TAttributesMask_FieldView::InitEditorFieldData() {
    if (!fField || !fField->IsListLookup() || fListLookupDataHasError) return;
    const TWaitCursor wait;
    try {
        TDataRecords* records = LookupRecords();
        // Caught just below, so missing records are treated like records that fail to open.
        if (!records) throw Exception(QStringLiteral("No lookup records"));
        // Records read under the old rule no longer fit, so they are closed first and Open reads
        // them anew.
        if (IsLookupRecordsRuleModified()) records->Close();
        records->Open();
    } catch (...) {
        // The next try waits for the next refresh.
        fListLookupDataHasError = true;
    }
}

// ---------------------------------------------------------------------------------------------
// The lookup buttons and their keys

namespace {

// Null for a row without a field, for a field that is no lookup, and for a lookup without a
// relation, so the callers need only one test.
IDataClass* LookupClass(TAttributesMask_Field* AField) {
    if (!AField || !AField->IsLookup()) return nullptr;
    TDataRecordLookupRelation* relation = AField->LookupInfo();
    return relation ? relation->DataClass() : nullptr;
}

// Accepts only the record's own value fields of the lookup kind; a field at a deeper level comes
// from a looked-up record and is not changed from here.
bool IsLevel0ValueLookup(TAttributesMask_Field* AField) {
    TClassField* field = AField ? AField->Field() : nullptr;
    return field && field->GetLevel() == 0 && field->GetKind() == TDataClassField::LookUp && field->IsValue();
}

} // namespace

bool TAttributesMask_FieldView::CanSearchLookupRecord() {
    IDataClass* cls = LookupClass(fField);
    return cls && !cls->EffectiveSearchApp().isEmpty();
}

// These three tests enable the lookup buttons and concern only the looked-up class: it must have
// the app needed and, for adding, grant the right "c", for editing "w". Whether the row itself may
// be written is not asked here.
bool TAttributesMask_FieldView::CanAddLookupRecord() {
    IDataClass* cls = LookupClass(fField);
    return cls && !cls->EffectiveEditorApp().isEmpty() && cls->CheckRightSilent(QStringLiteral("c"), false);
}

bool TAttributesMask_FieldView::CanEditLookupRecord() {
    IDataClass* cls = LookupClass(fField);
    return cls && !cls->EffectiveEditorApp().isEmpty() && cls->CheckRightSilent(QStringLiteral("w"), false);
}

// Unlike CanAddLookupRecord, this asks whether the row may take a new record: it must be writable
// and a value lookup of the record itself. An editor app is not required.
bool TAttributesMask_FieldView::CanAddLookup() {
    if (ReadOnly() || !IsLevel0ValueLookup(fField)) return false;
    TClassFieldLookupDefinition* lookup = fField->LookUp();
    if (lookup && lookup->GetDataClass() == QLatin1String("SYS$DATA")) return false;
    IDataClass* cls = LookupClass(fField);
    return cls && cls->CheckRightSilent(QStringLiteral("c"), false);
}

bool TAttributesMask_FieldView::CanChangeLookup() {
    if (ReadOnly() || !IsLevel0ValueLookup(fField)) return false;
    IDataClass* cls = LookupClass(fField);
    return cls && cls->CheckRightSilent(QStringLiteral("w"), false);
}

// Rebuilds all buttons in the order they are shown. Whether one is visible or enabled is a
// function asked anew each time, so a changed record needs no rebuild. These functions hold the
// row itself, which is sound because the row owns the buttons.
void TAttributesMask_FieldView::InitBuiltinButtons() {
    fButtons.clear();
    TAttributesMask* control = fControl;
    const auto add = [&](const char* AName, const QString& ALabel, const char* AIcon, std::function<void()> AClick,
                         int32_t AShortCut, std::function<bool()> AEnabled, std::function<bool()> AVisible) {
        fButtons.push_back(std::make_unique<TAttributesMask_ButtonInfo>(
            control, this, QString::fromLatin1(AName), ALabel, TAttributesMaskRect(), std::move(AEnabled),
            control->IconIndex(QString::fromLatin1(AIcon)), TRef<IUIAttributeCommand>(), std::move(AClick), AShortCut,
            std::move(AVisible)));
    };
    // The key after the click action is the shortcut that ProcessKeyDown compares; 0 stands for
    // none.
    add("search", QStringLiteral("Search..."), "lookup-search", [control] { control->DoSearchLookup(); }, Qt::Key_F4,
        [this] { return CanSearchLookupRecord(); },
        [this] { return fField && (fField->IsSearchLookup() || fField->IsMasterLookup()) && fField->CanLookupSearch(); });
    add("add", QStringLiteral("Add..."), "lookup-add", [control] { control->DoAddLookup(); }, Qt::Key_Insert,
        [this] { return CanAddLookupRecord(); },
        [this] { return fField && fField->IsLookup() && !fField->IsDataLinkLookup() && fField->CanLookupAdd(); });
    add("edit", QStringLiteral("Edit..."), "lookup-edit", [control] { control->DoEditLookup(); }, 0,
        [this] { return CanEditLookupRecord(); }, [this] { return fField && fField->IsLookup() && fField->CanLookupEdit(); });
    // Refreshing makes sense for records read from the server and for value lists computed by a
    // getter; a constant list has nothing to refresh.
    add("refresh", QStringLiteral("Refresh"), "lookup-refresh", [control] { control->DoRefreshLookup(); }, 0,
        [] { return true; },
        [this] {
            return (fField && fField->IsListLookup() && fField->CanLookupRefresh()) ||
                   (PossibleValuesExist() && PossibleValuesGetter());
        });
    add("image", UIResources::Text(UIResources::TUIText::LoadImageF4OrSpace), "open", [control] { control->DoLoadImage(); }, 0, [] { return true; },
        [this] { return FieldDataType() == dtImage; });
    // The row's own commands come last, so a built-in button that is visible and enabled wins a
    // shortcut they share.
    AppendButtons(Commands());
}

void TAttributesMask_FieldView::ProcessKeyDown(QObject* ASender, int32_t& AKey, Qt::KeyboardModifiers AShift) {
    if (!fButtons.empty() && fControl->GetFocusedView() == this) {
        // Modifiers and key form one number that must match entirely: Ctrl+F4 is 0x05000033 and so
        // does not press the search button, whose F4 is 0x01000033.
        const int32_t shortCut = QKeyCombination(AShift, Qt::Key(AKey)).toCombined();
        for (const auto& button : fButtons)
            if (button->Visible() && button->Enabled() && button->ShortCut() != 0 && button->ShortCut() == shortCut) {
                button->DoClick();
                // Zero tells the caller and the test below that the key is used up. The loop then
                // ends without another look at fButtons, which the click may have led to be
                // rebuilt.
                AKey = 0;
                break;
            }
    }
    if (AKey != 0) TAttributesMask_BaseView::ProcessKeyDown(ASender, AKey, AShift);
}
