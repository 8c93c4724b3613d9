// The class designer's lookup rows (the lookup class, its key, list fields, sorting, condition and
// flags), the "Default Value" row (its editor by data type, storing, clearing, display, the lookup
// search and the rich-text dialog) and the "Fixed Lookups" button.
#include "desktop/ui/designer/UI.ClassDesigner.ClassFieldsDlg.h"
#include "desktop/ui/designer/UI.ClassDesigner.LookupConditionDlg.h"
#include "desktop/ui/designer/UI.ClassDesigner.StaticLookupEditor.h"
#include "desktop/ui/designer/UI.ClassDesigner.Utils.h"
#include "desktop/ui/designer/UI.ClassDesigner.h"
#include "desktop/ui/documents/UI.RichTextEditor.h"
#include "desktop/ui/documents/UI.RichTextEditorDlg.h"
#include "desktop/ui/framework/UI.ClassesDlg.h"
#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.IconsImageList.h"
#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/script/Client.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextBrowser>

namespace {

using R = TFieldRow;

// Builds the text of a key field choice: a field ID labelled Id becomes "ID", two tabs and "(Id)".
QString Described(const TClassField* AField) {
    return AField->GetName() + QStringLiteral("\t\t(") + AField->GetLabel() + u')';
}

// This relies on the order of the enum: the lookup rows must stay together from FirstLookupRow up
// to Count, because a row added in that range is treated as a lookup row here and in
// LookupRowStates.
bool IsLookupRow(TFieldRow ARow) {
    return ARow >= FirstLookupRow && ARow < TFieldRow::Count;
}

} // namespace

// Gives each lookup row a common state first and then overrides single rows, so the order of the
// steps matters. ARows is indexed by row number and must already reach up to TFieldRow::Count.
void LookupRowStates(std::vector<TFieldRowState>& ARows, const TClassField* AField, bool ARO, bool AEditing) {
    const auto row = [&ARows](R ARow) -> TFieldRowState& { return ARows[size_t(ARow)]; };
    const bool lookup = AField && AField->IsLookup();
    const bool child = AField && AField->GetParentField();
    // A field with a parent field is shown read-only here even when the designer is being edited.
    const bool editable = !ARO && !child;
    const bool dropDowns = AEditing && editable;
    const bool value = dropDowns && AField && AField->IsValue();
    for (int each = int(FirstLookupRow); each < int(TFieldRow::Count); ++each)
        row(R(each)) = {lookup, !editable, false};
    // These four buttons need no IsValue test, so a system field lookup under edit still gets
    // them, unlike the three rows below.
    for (R each : {R::LookupType, R::LookupSort, R::LookupSortOrder, R::LookupKeyField})
        row(each).Button = dropDowns;
    // A system field keeps its lookup target, field list and condition.
    for (R each : {R::LookupSource, R::LookupListFields, R::LookupCondition})
        row(each).Button = value;
    row(R::LookupDisplayField).Visible = false;
    const QString type = lookup ? AField->GetLookUp()->GetType() : QString();
    // The type decides which of the two flags is visible: "search" shows LookupCanSearch, "list"
    // shows LookupCanRefresh, and another type, or a field without a lookup, shows neither.
    row(R::LookupCanSearch).Visible = lookup && type == QLatin1String("search");
    row(R::LookupCanRefresh).Visible = lookup && type == QLatin1String("list");
}

// ---------------------------------------------------------------------------------------------
// The grid's hooks

void TClassDesigner::ConnectLookupRows() {
    // Routes a button click to the handler of its row. Exceptions are turned into a message here
    // so that they do not unwind into the grid's event code. AButton is passed on only where a row
    // tells its buttons apart, as the condition and default value rows do.
    vgFields->OnButtonClick = [this](TFieldRow ARow, int AButton) {
        try {
            switch (ARow) {
            case R::LookupSource:
                vgFieldsLookupSource_OnEditPropertiesButtonClick();
                break;
            case R::LookupListFields:
                vgFieldsLookUpListFields_OnEditPropertiesButtonClick();
                break;
            case R::LookupCondition:
                vgFieldsLookUpCondition_OnButtonClick(AButton);
                break;
            case R::StaticLookup:
                vgFieldsStaticLookup_OnEditClick();
                break;
            case R::FormatDisplaying:
            case R::FormatEditing:
                vgFieldsFormat_OnEditPropertiesButtonClick(ARow);
                break;
            case R::DefaultValue:
                OnDefaultValueLookup_OnClick(AButton);
                break;
            default:
                break;
            }
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
    // A true result means AText has been filled in. LookupSource is answered for every value,
    // DefaultValue only when its own method has a text, and for the remaining rows false is
    // returned with AText untouched.
    vgFields->OnGetDisplayText = [this](TFieldRow ARow, QString& AText) {
        if (ARow == R::LookupSource) {
            const TVariant& value = vgFields->Row(R::LookupSource).Value;
            AText = LookupSourceDisplayText(value.IsEmpty() || value.IsNull() ? QString() : value.AsString());
            return true;
        }
        return ARow == R::DefaultValue && vgFieldsDefaultValue_OnPropertiesGetDisplayText(AText);
    };
    // Takes the key only for a plain Delete on the focused default value row while editing;
    // Shift+Delete, for example, is passed on. The key counts as handled even if ClearDefaultValue
    // then declines because the field is read-only.
    vgFields->OnKeyDown = [this](QKeyEvent* AEvent) {
        if (AEvent->key() != Qt::Key_Delete || AEvent->modifiers() != Qt::NoModifier || !IsEditing() ||
            vgFields->FocusedRow() != R::DefaultValue)
            return false;
        ClearDefaultValue();
        return true;
    };
    // The end of a size or scale edit rebuilds the default value's editor.
    vgFields->OnValueChanged = [this, posted = vgFields->OnValueChanged](TFieldRow ARow, const TVariant& AValue) {
        // The earlier handler goes first because ValidateDefaultValueMask reads the size from the
        // field and not from AValue.
        posted(ARow, AValue);
        if (ARow == R::Size || ARow == R::Scale) ValidateDefaultValueMask();
    };
}

// The result tells the caller whether the row belongs to this group, not whether something
// changed: it is true even when the handler called here ignores the value, for instance while
// loading.
bool TClassDesigner::vgFieldsLookupRows_OnValueChanged(TFieldRow ARow, const TVariant& AValue) {
    if (!IsLookupRow(ARow) && ARow != R::DefaultValue) return false;
    // Empty and null both become an empty string for the text rows. The default value gets the
    // untouched variant instead, so its type is kept, and the flags are converted with false as
    // the fallback.
    const QString text = AValue.IsEmpty() || AValue.IsNull() ? QString() : V2Str(AValue);
    switch (ARow) {
    case R::DefaultValue:
        OnFieldsDefaultValueEditPropertiesEditValueChanged(AValue);
        break;
    case R::LookupType:
        vgFieldsLookUpType_OnEditValueChanged(text);
        break;
    case R::LookupSource:
        vgFieldsLookupSource_OnEditPropertiesChanged(text);
        break;
    case R::LookupKeyField:
        vgFieldsLookUpKeyField_OnEditValueChanged(text);
        break;
    case R::LookupSort:
        vgFieldsLookUpSort_OnEditValueChanged(text);
        break;
    case R::LookupSortOrder:
        vgFieldsSortOrder_OnEditValueChanged(text);
        break;
    case R::LookupByRef:
    case R::LookupCanAdd:
    case R::LookupCanEdit:
    case R::LookupCanSearch:
    case R::LookupCanRefresh:
        vgFieldsLookUpFlag_OnEditValueChanged(ARow, V2Bool(AValue, false));
        break;
    // The list fields and condition rows end up here without a change, since their rows only show
    // a summary and the dialogs behind their buttons edit the definition.
    default:
        break;
    }
    return true;
}

bool TClassDesigner::vgFieldsLookupRows_OnDblClick() {
    TClassField* field = GetFocusedField();
    if (!field) return false;
    const TFieldRow row = vgFields->FocusedRow();
    // Opening the lookup class needs no edit mode, but it does need a callback in
    // LookupSourceDblClick and a class name to hand to it. The rich-text case below changes the
    // field and therefore asks for IsEditing.
    if (row == R::LookupSource && LookupSourceDblClick && field->IsLookup() &&
        !field->GetLookUp()->GetDataClass().isEmpty()) {
        LookupSourceDblClick(field->GetLookUp()->GetDataClass());
        return true;
    }
    if (row == R::DefaultValue && IsEditing() && field->DataType() == dtRichText) {
        EditRichTextDefaultValue();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Showing the lookup rows

TDataClasses* TClassDesigner::ClientDataClasses() const {
    // The designer's own collection wins over the session of the designed class. With neither
    // present the result is null, which callers have to test for.
    return fDataClasses ? fDataClasses : (fDataClass ? fDataClass->ClientSession()->GetDataClasses() : nullptr);
}

// Collects the classes a lookup may point to, the client's first and then those in
// fLookupDataClasses. The vector holds references, so the classes stay alive while a dialog works
// with the list.
std::vector<TRef<TDataClass>> TClassDesigner::LookupTargetClasses() const {
    std::vector<TRef<TDataClass>> classes;
    if (TDataClasses* client = ClientDataClasses())
        for (int32_t i = 0; i < client->Count(); ++i)
            if (TDataClass* cls = client->ClassAt(i)) classes.emplace_back(cls);
    for (const TRef<TDataClass>& cls : fLookupDataClasses)
        classes.push_back(cls);
    return classes;
}

bool TClassDesigner::IsUnsavedLookupClass(const QString& AName) const {
    TDataClasses* client = ClientDataClasses();
    // A name the client already knows counts as saved, even if fLookupDataClasses has it too.
    // False is also the answer for a name found in neither list, so it does not prove that the
    // class exists.
    if (client && client->ClassByName(AName)) return false;
    for (const TRef<TDataClass>& cls : fLookupDataClasses)
        if (cls->GetName() == AName) return true;
    return false;
}

void TClassDesigner::ShowLookUp(TClassField* AField) {
    // While this counter is above zero the row handlers return early, so the values shown below
    // are not written back into the field as if the user had typed them. A counter rather than a
    // flag lets loading steps nest.
    ++fLoading;
    try {
        const auto show = [this](R ARow, const TVariant& AValue) { vgFields->ShowValue(ARow, AValue); };
        TTextItems keys, sorts;
        if (AField && AField->IsLookup()) {
            TClassFieldLookupDefinition* lookup = AField->GetLookUp();
            FillLookupIdCombo(AField, keys, true);
            // The sort choices are the shown field's list fields.
            TClassField* shown = fShownField;
            // FillLookupListFieldsCombo takes no field argument; it reads fShownField and falls
            // back to the focused field. AField is put there for the one call and the former value
            // restored, so the choices match AField even when another node has the focus.
            fShownField = AField;
            FillLookupListFieldsCombo(sorts, true, true);
            fShownField = shown;
            vgFields->Row(R::LookupKeyField).TextItems = keys;
            vgFields->Row(R::LookupSort).TextItems = sorts;
            show(R::LookupType, lookup->GetType());
            show(R::LookupSource, lookup->GetDataClass());
            show(R::LookupKeyField, lookup->GetKeyField().toUpper());
            show(R::LookupSort, lookup->GetSortField());
            show(R::LookupSortOrder, lookup->GetSortOrder());
            show(R::LookupByRef, lookup->GetByReference());
            show(R::LookupCanAdd, lookup->GetCanAdd());
            show(R::LookupCanEdit, lookup->GetCanEdit());
            show(R::LookupCanSearch, lookup->GetCanSearch());
            show(R::LookupCanRefresh, lookup->GetCanRefresh());
            // The row shows a joined summary, such as "NAME, CITY", or a placeholder when no list
            // field is chosen. Neither text is stored in the definition.
            QStringList names;
            if (TClassFields* fields = lookup->GetFields())
                for (TClassField* each : *fields)
                    names << each->GetName();
            show(R::LookupListFields, names.isEmpty() ? QStringLiteral("<Select Lookup Fields>")
                                                      : names.join(QStringLiteral(", ")));
            show(R::LookupCondition, lookup->GetCondition()->Count() == 0 ? QStringLiteral("<No Condition>")
                                                                          : QStringLiteral("Condition is set"));
        } else {
            // Without a lookup the choices of the previous field are dropped and neutral values
            // shown: empty texts, by-reference off, the four permissions on. These are display
            // values; no field is changed.
            vgFields->Row(R::LookupKeyField).TextItems.clear();
            vgFields->Row(R::LookupSort).TextItems.clear();
            for (R each : {R::LookupType, R::LookupSource, R::LookupKeyField, R::LookupSort, R::LookupSortOrder})
                show(each, QString());
            show(R::LookupByRef, false);
            for (R each : {R::LookupCanAdd, R::LookupCanEdit, R::LookupCanSearch, R::LookupCanRefresh})
                show(each, true);
            show(R::LookupListFields, QStringLiteral("<Select Lookup Fields>"));
            show(R::LookupCondition, QStringLiteral("<No Condition>"));
        }
    } catch (const std::exception& e) {
        ShowException(e);
    }
    --fLoading;
}

// Fills AItems with pairs of stored value and displayed text for the key field row. The list stays
// empty without a target class name, because there is nothing to choose a key from yet.
void TClassDesigner::FillLookupIdCombo(TClassField* AField, TTextItems& AItems, bool AAddEmpty) {
    AItems.clear();
    if (!AField || !AField->IsLookup() || AField->GetLookUp()->GetDataClass().isEmpty()) return;
    const QString name = AField->GetLookUp()->GetDataClass();
    // A lookup onto the designed class lists the fields as saved in its record.
    TDataClass* cls = name.compare(edClassName->text(), Qt::CaseInsensitive) == 0 && fDataClass
                          ? fDataClass.get()
                          : GetLookupDataClass(name);
    if (!cls) {
        // When the class cannot be found, ID is offered alone, and the empty choice is left out
        // even if AAddEmpty is set.
        AItems.append({QStringLiteral("ID"), QStringLiteral("Id")});
        return;
    }
    // Walks to the base class first and then adds the class's own fields, so inherited fields are
    // offered as keys as well. The stable sort below keeps that base-first order for equal names.
    const std::function<void(IDataClass*)> process = [&](IDataClass* AClass) {
        if (TRef<IDataClass> base = AClass->GetBaseClass()) process(base.get());
        if (TClassFields* fields = AClass->GetFields())
            for (TClassField* each : *fields)
                AItems.append({each->GetName(), Described(each)});
    };
    process(cls);
    // The empty choice lets the user remove the key. It is appended before the sort, which moves
    // it to the top: NAME, ID and the empty value become the empty value, ID, NAME.
    if (AAddEmpty) AItems.append({QString(), QString()});
    // By value, in ordinal order.
    std::stable_sort(AItems.begin(), AItems.end(),
                     [](const auto& A, const auto& B) { return A.first.compare(B.first, Qt::CaseSensitive) < 0; });
}

// Flattens the list fields of the lookup, including nested lookups, into pairs of value and text.
// The field is fShownField if set, otherwise the focused one.
void TClassDesigner::FillLookupListFieldsCombo(TTextItems& AItems, bool AAddPlaceholder,
                                               bool AIncludeLookupListFields) {
    AItems.clear();
    TClassField* field = fShownField ? fShownField : GetFocusedField();
    if (field && field->IsLookup()) {
        const std::function<void(TClassFields*, const QString&)> add = [&](TClassFields* AFields,
                                                                          const QString& APrefix) {
            if (!AFields) return;
            for (TClassField* each : *AFields) {
                // Skipping a nested lookup also skips everything beneath it, since the recursion
                // starts from that same entry further down.
                if (each->IsLookup() && !AIncludeLookupListFields) continue;
                // The path is joined with underscores, and the outer field's own name is not part
                // of it. A list field CITY that is itself a lookup with a list field NAME yields
                // CITY and then CITY_NAME.
                const QString value = APrefix.isEmpty() ? each->GetName() : APrefix + u'_' + each->GetName();
                AItems.append({value, value + QStringLiteral("\t\t(") + each->GetLabel() + u')'});
                if (each->IsLookup()) add(each->GetLookUp()->GetFields(), value);
            }
        };
        add(field->GetLookUp()->GetFields(), QString());
    }
    // The hint carries an empty value, so picking it stores an empty sort field and not the hint's
    // text.
    if (AItems.isEmpty() && AAddPlaceholder) AItems.append({QString(), QStringLiteral("Select Lookup Fields First...")});
}

QString TClassDesigner::LookupSourceDisplayText(const QString& AValue) const {
    // An empty name skips the search, and a name that cannot be resolved gets the notice below in
    // place of a label.
    if (TDataClass* cls = AValue.isEmpty() ? nullptr : GetLookupDataClass(AValue))
        return AValue + QStringLiteral(" (") + cls->GetLabel() + u')';
    return AValue + QStringLiteral(" (Class is missing or not accessible!)");
}

// Makes the lookup field match the key it refers to by copying the key's type, size and scale. For
// a key of size 20, the field's size becomes 20 whatever it was before. If the class or the key
// cannot be found, the field keeps its present definition.
void TClassDesigner::InitLookupDataType() {
    TClassField* field = GetFocusedField();
    if (!field || !field->IsLookup()) return;
    TDataClass* cls = GetLookupDataClass(field->GetLookUp()->GetDataClass());
    TClassField* key = cls ? FindField(cls, field->GetLookUp()->GetKeyField()) : nullptr;
    if (!key) return;
    field->SetDataType(key->DataType());
    field->SetSize(key->GetSize());
    field->SetScale(key->GetScale());
    // The tree node and the rows were drawn with the old type, so both are refreshed before the
    // change is announced.
    RefillFocusedNode();
    ShowField(field);
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// The lookup rows' handlers

namespace {

// The focused field when the lookup rows may change it.
TClassField* LookupField(const TClassDesigner* ADesigner) {
    TClassField* field = ADesigner->GetFocusedField();
    // The loading test keeps values set by ShowLookUp from coming back as edits. Handlers that get
    // null simply return.
    if (ADesigner->IsLoading() || !ADesigner->IsEditing() || !field || !field->IsLookup()) return nullptr;
    return field;
}

// A lookup without a key field takes the looked-up class's own key, its ID.
void DefaultKeyField(TClassField* AField, IDataClass* ALookupClass) {
    TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    // A key that is already set survives a change of the lookup class; only an empty one is filled
    // in. Without a resolved class, or without an ID field in it, the key stays empty.
    if (!lookup->GetKeyField().isEmpty() || !ALookupClass) return;
    if (TClassField* key = FindField(ALookupClass, QStringLiteral("ID"))) lookup->SetKeyField(key->GetName());
}

} // namespace

void TClassDesigner::vgFieldsLookUpType_OnEditValueChanged(const QString& AValue) {
    TClassField* field = LookupField(this);
    if (!field) return;
    // The type also governs which flag rows are visible, so the whole field is shown again instead
    // of this row alone.
    field->GetLookUp()->SetType(AValue);
    ShowField(field);
    DoOnDefinitionChanged();
}

// Picks the lookup class in a dialog and stores both its name and its object. Cancelling changes
// nothing.
void TClassDesigner::vgFieldsLookupSource_OnEditPropertiesButtonClick() {
    TClassField* field = LookupField(this);
    if (!field) return;
    TRef<TDataClass> chosen = TDataClassesDialog::Select(ClientDataClasses(), cndoShowDataClasses | cndoShowDocumentClasses,
                                                         field->GetLookUp()->GetDataClass());
    if (!chosen) return;
    // The dialog runs its own event loop, so the focus may have moved meanwhile. The field is
    // fetched again and must still be a lookup.
    field = GetFocusedField();
    if (!field || !field->IsLookup()) return;
    vgFields->ShowValue(R::LookupSource, chosen->GetName());
    field->GetLookUp()->SetDataClass(chosen->GetName());
    field->GetLookUp()->SetDataClassObject(static_cast<IDataClass*>(chosen.get()));
    // The default key has to be in place before InitLookupDataType at the end, which looks up the
    // key to copy its type.
    DefaultKeyField(field, chosen.get());
    RefillFocusedNode();
    ShowField(field);
    DoOnDefinitionChanged();
    InitLookupDataType();
}

// Handles a class name entered in the row itself. The name is put in capitals before it is stored
// and searched for, so "orders" is kept as "ORDERS".
void TClassDesigner::vgFieldsLookupSource_OnEditPropertiesChanged(const QString& AValue) {
    TClassField* field = LookupField(this);
    if (!field) return;
    vgFields->CloseEditor();
    const QString name = AValue.toUpper();
    field->GetLookUp()->SetDataClass(name);
    TDataClasses* client = ClientDataClasses();
    TDataClass* cls = client ? client->ClassByName(name) : nullptr;
    // A name the client's collection does not contain is still stored, but with a null object.
    // DefaultKeyField then leaves the key alone.
    field->GetLookUp()->SetDataClassObject(cls ? static_cast<IDataClass*>(cls) : nullptr);
    DefaultKeyField(field, cls);
    RefillFocusedNode();
    ShowField(field);
    DoOnDefinitionChanged();
    InitLookupDataType();
}

void TClassDesigner::vgFieldsLookUpFlag_OnEditValueChanged(TFieldRow ARow, bool AValue) {
    TClassField* field = LookupField(this);
    if (!field) return;
    using TSetter = void (TClassFieldLookupDefinition::*)(bool);
    // Maps each flag row to its setter, so a new flag needs an entry here as well as a case in
    // vgFieldsLookupRows_OnValueChanged; a row missing from the table returns before anything is
    // changed or announced.
    static const std::pair<TFieldRow, TSetter> setters[] = {
        {R::LookupByRef, &TClassFieldLookupDefinition::SetByReference},
        {R::LookupCanAdd, &TClassFieldLookupDefinition::SetCanAdd},
        {R::LookupCanEdit, &TClassFieldLookupDefinition::SetCanEdit},
        {R::LookupCanSearch, &TClassFieldLookupDefinition::SetCanSearch},
        {R::LookupCanRefresh, &TClassFieldLookupDefinition::SetCanRefresh},
    };
    const auto* setter = std::find_if(std::begin(setters), std::end(setters),
                                      [ARow](const auto& AEntry) { return AEntry.first == ARow; });
    if (setter == std::end(setters)) return;
    (field->GetLookUp()->*setter->second)(AValue);
    DoOnDefinitionChanged();
    InitLookupDataType();
}

void TClassDesigner::vgFieldsLookUpKeyField_OnEditValueChanged(const QString& AValue) {
    TClassField* field = LookupField(this);
    if (!field) return;
    field->GetLookUp()->SetKeyField(AValue);
    DoOnDefinitionChanged();
    // The field takes its type from the key, so a new key may change type, size and scale. The key
    // must be stored first because InitLookupDataType reads it from the definition.
    InitLookupDataType();
}

void TClassDesigner::vgFieldsLookUpSort_OnEditValueChanged(const QString& AValue) {
    TClassField* field = LookupField(this);
    if (!field) return;
    // Sorting has no influence on the field's data type, so neither this handler nor the sort
    // order one calls InitLookupDataType.
    field->GetLookUp()->SetSortField(AValue);
    DoOnDefinitionChanged();
}

void TClassDesigner::vgFieldsSortOrder_OnEditValueChanged(const QString& AValue) {
    TClassField* field = LookupField(this);
    if (!field) return;
    field->GetLookUp()->SetSortOrder(AValue);
    DoOnDefinitionChanged();
}

void TClassDesigner::vgFieldsLookUpListFields_OnEditPropertiesButtonClick() {
    TClassField* field = LookupField(this);
    if (!field) return;
    // The dialog edits the field directly and is also offered the classes not yet saved. A false
    // result skips the refresh and the change notice.
    if (!TDataClassListFieldDialog::Execute(this, field, LookupTargetClasses())) return;
    vgFields->CloseEditor();
    RefillFocusedNode();
    ShowField(field);
    DoOnDefinitionChanged();
}

void TClassDesigner::vgFieldsLookUpCondition_OnButtonClick(int AButton) {
    TClassField* field = LookupField(this);
    if (!field) return;
    TClassFieldLookupDefinition* lookup = field->GetLookUp();
    // Button 1 deletes the condition and any other button opens the editor. Deleting comes before
    // the check for an unsaved class, so a condition can be removed even where it cannot be
    // configured.
    if (AButton == 1) {
        // The result is the index of the pressed button: 0 is Yes, and anything else leaves the
        // condition as it is.
        if (ShowMessage(QStringLiteral("Delete lookup condition?"), {QStringLiteral("Yes"), QStringLiteral("No")},
                        IDI_QUESTION, 0, QString()) != 0)
            return;
        lookup->SetCondition(nullptr);
        // ShowLookUp calls Count() on GetCondition() without a null test, so the getter must
        // return an object even after null has been set.
        ShowLookUp(field);
        vgFields->CloseEditor();
        DoOnDefinitionChanged();
        return;
    }
    if (IsUnsavedLookupClass(lookup->GetDataClass())) {
        ShowMessage(QStringLiteral("Cannot configure lookup condition because class %1 is not yet saved and does not "
                                   "officially exist in the system.")
                        .arg(lookup->GetDataClass()),
                    {QStringLiteral("OK")}, IDI_INFORMATION, 0, QString());
        return;
    }
    TDataClass* base = nullptr;
    // The cast yields null when the base class is not a TDataClass, and the dialog is then run
    // without a base class.
    if (fBaseClass) base = dynamic_cast<TDataClass*>(fBaseClass.get());
    // The dialog gets the name as typed and the fields of fClassDefinition, so it works with the
    // class as it stands in the designer.
    if (!TLookupConditionDialog::Execute(this, fClient, ClientDataClasses(), edClassName->text(), base,
                                         fClassDefinition->GetFields(), lookup, fIcons))
        return;
    ShowLookUp(field);
    vgFields->CloseEditor();
    DoOnDefinitionChanged();
}

void TClassDesigner::vgFieldsStaticLookup_OnEditClick() {
    TClassField* field = GetFocusedField();
    // Static lookups are told apart by IsStaticLookup and not IsLookup, so LookupField cannot be
    // used here and its other tests are repeated.
    if (IsLoading() || !IsEditing() || !field || !field->IsStaticLookup()) return;
    if (!TStaticLookupEditorDlg::Execute(this, fDataClass.get(), field, fClient, fIcons)) return;
    ShowStaticLookUp(field);
    vgFields->CloseEditor();
    DoOnDefinitionChanged();
}

// ---------------------------------------------------------------------------------------------
// The default value

void TClassDesigner::ValidateDefaultValueMask() {
    TClassField* field = GetFocusedField();
    TFieldPropertyGrid::TRow& row = vgFields->Row(R::DefaultValue);
    if (!field) return;
    const TDataClassField::DataType type = field->DataType();
    std::shared_ptr<TEditProperties> properties(
        CreateEditorControl(type, field->GetSize(), Qt::AlignLeft, field->GetFormatEdit(), [this](const QString& AError) {
            if (InfoPane) InfoPane->setPlainText(QStringLiteral("Error: ") + AError);
        }).release());
    // The types without an editor keep the one the row had.
    if (!properties) return;
    // An open editor of the row goes with its definition; another row's editor stays.
    if (vgFields->FocusedRow() == R::DefaultValue) vgFields->CloseEditor();
    properties->DeleteClears = true;
    properties->HorzAlignment = Qt::AlignLeft;
    row.Buttons.clear();
    row.ButtonImages.clear();
    // -1 stands for no search button. OnDefaultValueLookup_OnClick compares the clicked button
    // with this index, so it must always agree with row.Buttons.
    fDefaultValueLookupButtonIndex = -1;
    if (field->IsLookup()) {
        row.Buttons << QStringLiteral("Search");
        fDefaultValueLookupButtonIndex = 0;
        // The server's "lookup-search" icon when it has one.
        if (const int image = fIcons ? fIcons->GetIndexByName(QStringLiteral("lookup-search")) : -1; image >= 0)
            if (const QPixmap picture = fIcons->Pixmap(image); !picture.isNull()) row.ButtonImages.insert(0, picture);
    }
    // The row holds a plain pointer while fDefaultValueProperties keeps the object alive.
    // Replacing the owner can free the old editor, so row.Editor has to be set right after it.
    fDefaultValueProperties = std::move(properties);
    row.Editor = fDefaultValueProperties.get();
    row.EditorType = type;
    // The search button needs both a lookup field and a writable row, so row.State.ReadOnly must
    // be up to date before this method runs.
    row.State.Button = fDefaultValueLookupButtonIndex >= 0 && !row.State.ReadOnly;
}

void TClassDesigner::OnFieldsDefaultValueEditPropertiesEditValueChanged(const TVariant& AValue) {
    TClassField* field = GetFocusedField();
    if (IsLoading() || !IsEditing() || !field) return;
    // A value that counts as missing is stored as an empty variant, so the field never receives a
    // null from this row.
    field->SetDefaultValue(VarHasValue(AValue) ? AValue : TVariant());
    DoOnDefinitionChanged();
}

bool TClassDesigner::vgFieldsDefaultValue_OnPropertiesGetDisplayText(QString& AText) {
    TClassField* field = GetFocusedField();
    const TVariant& value = vgFields->Row(R::DefaultValue).Value;
    const TVariant& type = vgFields->Row(R::DataType).Value;
    // The stored default "NOW" stands for the current moment and is tested before the row's value.
    // A date shows "Today", a time or date-time shows "Now", and a field of another type holding
    // the same text falls through to the normal display.
    if (field && field->GetDefaultValue().IsString() && field->GetDefaultValue().AsString() == QLatin1String("NOW")) {
        if (V2Int(type) == dtDate) {
            AText = QStringLiteral("Today");
            return true;
        }
        if (V2Int(type) == dtTime || V2Int(type) == dtDateTime) {
            AText = QStringLiteral("Now");
            return true;
        }
    }
    if (value.IsNull() || value.IsEmpty()) {
        AText = QStringLiteral("<No value>");
        return true;
    }
    if (fDefaultValueProperties) {
        AText = fDefaultValueProperties->DisplayText(value);
        return true;
    }
    // Without editor properties there is nothing to format the value with, so false is returned
    // and the text is not set.
    return false;
}

void TClassDesigner::ClearDefaultValue() {
    TClassField* field = GetFocusedField();
    // A base class's field belongs to that class's cached definition.
    if (!IsEditing() || !field || GetFocusedFieldReadOnly()) return;
    // Remembered before clearing, so that pressing Delete on a field without a default refreshes
    // the row but does not report a change.
    const bool had = VarHasValue(field->GetDefaultValue());
    field->SetDefaultValue(TVariant());
    vgFields->ShowValue(R::DefaultValue, TVariant::Null());
    if (had) DoOnDefinitionChanged();
}

void TClassDesigner::EditRichTextDefaultValue() {
    TClassField* field = GetFocusedField();
    if (!IsEditing() || !field || field->DataType() != dtRichText) return;
    auto dialog = std::make_unique<TRichTextEditorDlg>(nullptr);
    vgFields->CloseEditor();
    dialog->setWindowTitle(field->GetLabel());
    const TVariant& value = vgFields->Row(R::DefaultValue).Value;
    dialog->SetText(VarHasValue(value) ? value.AsString() : QString());
    // Setting the initial text must not count as an edit by the user, so the modified mark is
    // reset after it.
    dialog->SetModified(false);
    if (dialog->exec() != QDialog::Accepted) return;
    // A document without any text is an emptied one.
    const bool emptied = dialog->RichTextEditor->Editor->toPlainText().trimmed().isEmpty();
    // Rich text carries markup even when nothing is written, so emptiness is judged by the plain
    // text. A document of blanks alone thus becomes an empty string, shown as null and stored as
    // an empty variant below.
    const QString text = emptied ? QString() : dialog->Text().trimmed();
    vgFields->CloseEditor();
    vgFields->ShowValue(R::DefaultValue, text.isEmpty() ? TVariant::Null() : TVariant(text));
    field->SetDefaultValue(text.isEmpty() ? TVariant() : TVariant(text));
    DoOnDefinitionChanged();
}

// Lets the user pick a record of the lookup class and takes its key as the default value. It runs
// in stages: a script builds the query, the search conditions are added, the search mask is shown,
// and the chosen record comes back through a callback.
void TClassDesigner::OnDefaultValueLookup_OnClick(int AButton) {
    TClassField* field = GetFocusedField();
    if (AButton != fDefaultValueLookupButtonIndex || !field || !field->IsLookup() || !fClient) return;
    // The reference is captured by the callback below, which keeps the class alive until the
    // script has answered.
    TRef<TDataClass> cls(GetLookupDataClass(field->GetLookUp()->GetDataClass()));
    if (!cls || cls->GetJSName().isEmpty()) return;
    QString text = QStringLiteral("(async ()=> { const {{JSCLASS}} = await import(\"class:{JSCLASS}\"); return "
                                  "{JSCLASS}.query(); })()");
    // Only the inner braces belong to the placeholder. With the name Order, the doubled braces
    // become {Order}, a JavaScript destructuring import, and the later places become class:Order
    // and Order.query().
    text.replace(QStringLiteral("{JSCLASS}"), cls->GetJSName());
    // The search ends later: the key goes to the field focused now, and the grid shows it only while
    // that field is still focused.
    QPointer<TClassDesigner> self(this);
    TClassField* remembered = field;
    // Read now, so a key field changed during the search does not alter which value is taken from
    // the record.
    const QString keyField = field->GetLookUp()->GetKeyField();
    const auto chosen = [self, remembered, keyField](TDataRecord* ARecord) {
        if (!self) return;
        try {
            if (ARecord) {
                const TVariant key = ARecord->GetValueByName(keyField);
                remembered->SetDefaultValue(VarHasValue(key) ? key : TVariant());
                if (self->GetFocusedField() == remembered) {
                    self->vgFields->CloseEditor();
                    self->vgFields->ShowValue(R::DefaultValue, VarHasValue(key) ? key : TVariant::Null());
                }
            } else if (TClassField* focused = self->GetFocusedField()) {
                focused->SetDefaultValue(TVariant());
                self->vgFields->CloseEditor();
                self->vgFields->ShowValue(R::DefaultValue, TVariant::Null());
            }
            self->DoOnDefinitionChanged();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
    // Both the error object and its text may be missing; an exception with an empty message is
    // shown then.
    const TErrorCallback failed = [](TErrorData* AError) {
        ShowException(Exception(AError && AError->_error ? QString::fromUtf16(AError->_error) : QString()));
    };
    const TSuccessCallback<TVariant> evaluated = [cls, chosen, failed](const TVariant& AResult) {
        // Nothing raised here may pass into the script engine's pump.
        auto* query = AResult.IsInterface() ? dynamic_cast<TQuery*>(AResult.RawInterface()) : nullptr;
        if (!query) {
            ShowException(Exception(QStringLiteral("The query of %1 is not a query").arg(cls->GetName())));
            return;
        }
        TRef<TCondition> condition = MakeRef<TCondition>();
        // Adds one equality test for each searchable field, base class fields first. Every test
        // gets its own parameter without a value, labelled with the field's label.
        const std::function<void(IDataClass*)> process = [&](IDataClass* AClass) {
            if (TRef<IDataClass> base = AClass->GetBaseClass()) process(base.get());
            if (TClassFields* fields = AClass->GetFields())
                for (TClassField* each : *fields) {
                    if (!each->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch)) continue;
                    TRef<TQueryParameter> parameter =
                        MakeRef<TQueryParameter>(each->GetLabel(), coEqual, TVariant(), AClass, each);
                    // Joins from the second test onwards, so none stands before the first:
                    // searchable fields NAME and CODE give NAME = parameter or CODE = parameter.
                    if (condition->Count() > 0) condition->Or();
                    condition->Where(each->FullName(), coEqual, TVariant(parameter));
                }
        };
        try {
            process(cls.get());
            // The query is the object inside AResult, so the condition has to be set before
            // AResult goes to ShowSearchMask.
            query->Where(condition.get());
            cls->ShowSearchMask(AResult, chosen, failed);
        } catch (const std::exception& e) {
            ShowException(e);
        }
    };
    // The answer arrives through the two callbacks, which is why they capture what they need by
    // value and hold no reference to locals of this method.
    fClient->JSEval<TVariant>(text, cls->ClientSession()->fAppsRootDir + QStringLiteral("_designerLookupQuery.js"),
                              evaluated, failed);
}
