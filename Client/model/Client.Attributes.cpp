// The attribute objects of record forms.
#include "Client/model/Client.Attributes.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

// Holds a form's attributes as a tree: an attribute has lists of child attributes and of possible
// values, and these lists point back to it. Flags, colours and lists can come from a script
// function: a read runs it and stores the answer in the plain field, while setting a plain value
// drops the function. Most setters compare first and report a change code only for a real change.
// Script values enter through the conversion functions, which the list getters also use on
// results. Assign builds new lists, fonts, margins and commands, so two attributes do not share
// them.
const QString TUIAttribute::SValueGetterPromise = QStringLiteral("Value getter cannot return a promise.");
const QString TUIAttribute::SKindInvalid = QStringLiteral("Attribute's 'kind' property type is invalid.");
const QString TUIAttributes::SAttributesGetterPromise = QStringLiteral("Attributes getter cannot return a promise.");
const QString TUIAttributeValues::SReadOnly =
    QStringLiteral("Cannot add new value, AttributeValues list is in ReadOnly state");
const QString TUIAttributeValues::SGetterPromise = QStringLiteral("AttributeValues getter cannot return a promise.");
// CheckValuesType fills the places in this order: label of the value, name of the attribute,
// expected type, type found.
const QString TUIAttributeValues::SInvalidType = QStringLiteral(
    "AttributeValue `%1` type is invalid. Attribute `%2` expects type `%3`, actual AttributeValue type is `%4`.");
const QString TUIAttributeCommand::SCommandNotFunction =
    QStringLiteral("AttributeCommand.command property must be a function!");
const QString TUIAttributeCommand::SNotAnArray =
    QStringLiteral("commans handler must return array of { name?: <text>, label: <text>, icon: <icon>, command: "
                   "<function> } objects.");

namespace {

// Goes through the implementing object, since the interface itself need not lead to a script
// object. Null stays null.
Tv8Object* ObjectOfInterface(IBaseInterface* AInterface) {
    return AInterface ? dynamic_cast<Tv8Object*>(AInterface->_obj()) : nullptr;
}

// Null becomes an empty variant, not a variant holding a null interface.
TVariant VariantOfInterface(IBaseInterface* AInterface) {
    return AInterface ? TVariant(static_cast<IUnknown*>(AInterface)) : TVariant();
}

// The script context of a function: the one its results are converted in.
TObject* ContextOf(const TUIScriptFunction& AFunction) {
    // Null when the wrapper is empty; the lists built from the result then have no context either.
    Tv8Object* function = AFunction.Object();
    return function ? function->_js_context : nullptr;
}

// A success callback for a call that must run asynchronously although nobody waits for it.
TSuccessCallback<TVariant> OrIgnore(TSuccessCallback<TVariant> AOnSuccess) {
    if (AOnSuccess) return AOnSuccess;
    return [](const TVariant&) {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TUIScriptFunction

TUIScriptFunction::TUIScriptFunction(const TVariant& AValue) {
    // Anything that cannot be called leaves fCallable empty, and the wrapper then tests as false.
    // Code can therefore wrap any script value first and ask afterwards whether it was a function.
    if (AValue.IsInterface() && AValue.RawInterface()) fCallable = Supports<ICallable>(AValue.RawInterface());
}

bool TUIScriptFunction::IsFunction(const TVariant& AValue) {
    return bool(TUIScriptFunction(AValue));
}

// Null both for an empty wrapper and for a callable that is not a script object; Text, Call and
// CallAsync all rely on this one test.
Tv8Object* TUIScriptFunction::Object() const {
    return fCallable ? ObjectOfInterface(dynamic_cast<IBaseInterface*>(fCallable.get())) : nullptr;
}

TVariant TUIScriptFunction::AsVariant() const {
    return fCallable ? TVariant(static_cast<IUnknown*>(fCallable.get())) : TVariant();
}

QString TUIScriptFunction::Text() const {
    Tv8Object* function = Object();
    if (!function) return {};
    return V2Str(ScriptBinding()->Call(function, QStringLiteral("toString"), {}, {}, {}));
}

// Returns the direct result of the function. Whether that may be a promise is for the caller to
// check, as CallGetter does.
TVariant TUIScriptFunction::Call(Tv8Object* AThis, const TVariantArray& AArguments) const {
    Tv8Object* function = Object();
    if (!function) return {};
    return ScriptBinding()->CallUnawaited(function, AThis, AArguments);
}

// Without a function this does nothing, and neither callback runs.
void TUIScriptFunction::CallAsync(Tv8Object* AThis, const TVariantArray& AArguments,
                                  TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) const {
    if (Tv8Object* function = Object())
        UIScript::CallFunction(function, AThis, AArguments, OrIgnore(std::move(AOnSuccess)), std::move(AOnError));
}

// ---------------------------------------------------------------------------------------------
// TUIAttribute

TUIAttribute::TUIAttribute() = default;

TUIAttribute::TUIAttribute(const QString& AName, const TVariant& AValue, TDataClassField::DataType AType)
    : TAttribute(AName, AValue, AType) {}

// Each link is compared with this before it is cut, because a list may have been handed to another
// attribute in the meantime, and that newer link has to stay.
TUIAttribute::~TUIAttribute() {
    // A list that outlives the attribute has no owner.
    if (fAttributes && fAttributes->Owner() == this) fAttributes->SetParent(nullptr);
    if (fSubAttributes && fSubAttributes->Owner() == this) fSubAttributes->SetParent(nullptr);
    if (fPossibleValues && fPossibleValues->Parent() == this) fPossibleValues->SetParent(nullptr);
}

// Sets only the back link; the caller stores the list. Null is accepted because a getter may have
// produced no list.
void TUIAttribute::Own(TUIAttributes* AList) {
    if (AList) AList->SetParent(this);
}

TVariant TUIAttribute::CallGetter(const TUIScriptFunction& AGetter, IUIAttribute* AAttribute) {
    return CallGetter(AGetter, VariantOfInterface(AAttribute));
}

// The receiver is passed twice, as this and as the first argument, so arrow functions, which have
// no this of their own, can use it too. The value is needed at once, so a promise raises.
TVariant TUIAttribute::CallGetter(const TUIScriptFunction& AGetter, const TVariant& AReceiver) {
    TVariant result = AGetter.Call(UIScript::ObjectOf(AReceiver), {AReceiver});
    if (UIScript::IsPromise(result)) throw Exception(SValueGetterPromise);
    return result;
}

void TUIAttribute::CallSetter(const TUIScriptFunction& ASetter, IUIAttribute* AAttribute, const TVariant& AValue,
                              TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    CallSetter(ASetter, VariantOfInterface(AAttribute), AValue, std::move(AOnSuccess), std::move(AOnError));
}

// Same calling form as the getter, with the new value as second argument, but asynchronous, so a
// setter may return a promise.
void TUIAttribute::CallSetter(const TUIScriptFunction& ASetter, const TVariant& AReceiver, const TVariant& AValue,
                              TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    ASetter.CallAsync(UIScript::ObjectOf(AReceiver), {AReceiver, AValue}, std::move(AOnSuccess), std::move(AOnError));
}

// Here the handler gets the event as its only argument and the attribute as this. The overload
// below passes the receiver as first argument and the event as second, so the two are not
// interchangeable for a script.
void TUIAttribute::CallClick(const TUIScriptFunction& AHandler, IUIAttribute* AAttribute, const TVariant& AEvent,
                             TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    AHandler.CallAsync(ObjectOfInterface(AAttribute), {AEvent}, std::move(AOnSuccess), std::move(AOnError));
}

void TUIAttribute::CallClick(const TUIScriptFunction& AHandler, const TVariant& AReceiver, const TVariant& AEvent,
                             TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    AHandler.CallAsync(UIScript::ObjectOf(AReceiver), {AReceiver, AEvent}, std::move(AOnSuccess), std::move(AOnError));
}

// Key handlers are called exactly like click handlers of an attribute: the attribute as this, the
// event as the only argument.
void TUIAttribute::CallKeyDown(const TUIScriptFunction& AHandler, IUIAttribute* AAttribute, const TVariant& AEvent,
                               TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    CallClick(AHandler, AAttribute, AEvent, std::move(AOnSuccess), std::move(AOnError));
}

// Three sources in falling priority: the script getter, the bound value source, the stored value.
// The source can decline by returning false, and the stored value then shows.
TVariant TUIAttribute::GetValue() {
    if (fValueGetter) return CallGetter(fValueGetter, this);
    // fValueSourceOwner is tested first, since fValueSource may be used only while its owner is
    // there.
    if (TVariant shown; fValueSourceOwner && fValueSource->ReadAttributeValue(this, shown)) return shown;
    return fValue;
}

void TUIAttribute::SetValueAsync(const TVariant& Value, TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    // Compares with what a reader would see, not with fValue, so this can run the script getter.
    if (TVarUtils::IsSame(GetValue(), Value)) return;
    // The bound source is written only when no script function takes part. If it accepts the
    // value, fValue keeps its old content, because GetValue asks the source first; if it declines,
    // the value is stored below.
    if (!fValueGetter && !fValueSetter && fValueSourceOwner && fValueSource->WriteAttributeValue(this, Value)) {
        DoChange(acValueChanged, nullptr);
        if (fChange) fChange.Call(this, {AsVariant(), Value});
        return;
    }
    fValue = Value;
    // An attribute without a fixed type takes the type of the value written; any other type is
    // kept.
    if (fType == dtSpec) fType = TypeFromVariant(fValue);
    if (TAttributes* list = Parent()) list->IsModified(true);
    // The setter runs asynchronously, and the change report below does not wait for its outcome.
    if (fValueSetter) CallSetter(fValueSetter, this, Value, std::move(AOnSuccess), std::move(AOnError));
    DoChange(acValueChanged, nullptr);
    // The change handler comes last, so it already sees the stored value. It gets the attribute
    // and the new value, and its result is ignored.
    if (fChange) fChange.Call(this, {AsVariant(), Value});
}

// Stores the getter's answer in the field, so the field holds the last known state. No change is
// reported from here, even if the answer differs from the previous one.
bool TUIAttribute::ReadFlag(bool& AField, const TUIScriptFunction& AGetter, bool ADefault) {
    if (AGetter) AField = UIScript::ToBoolean(CallGetter(AGetter, this), ADefault);
    return AField;
}

// The getter is dropped before the comparison, because otherwise the next read would overwrite the
// value just set. If the getter last gave false and false is set now, the getter is gone but
// nothing is reported.
void TUIAttribute::SetFlag(bool& AField, TUIScriptFunction& AGetter, bool AValue, int32_t ACode) {
    AGetter = TUIScriptFunction();
    if (AField == AValue) return;
    AField = AValue;
    DoChange(ACode, nullptr);
}

// Shared by the setters of variant properties. A code of 0 stores the value without a report.
void TUIAttribute::SetVariant(TVariant& AField, const TVariant& AValue, int32_t ACode) {
    if (!TVarUtils::IsNotSame(AField, AValue)) return;
    AField = AValue;
    if (ACode) DoChange(ACode, nullptr);
}

// Works like ReadFlag for colours given as text.
QString TUIAttribute::ReadColour(QString& AField, const TUIScriptFunction& AGetter) {
    if (AGetter) AField = V2Str(CallGetter(AGetter, this));
    return AField;
}

bool TUIAttribute::GetReadOnly() {
    return ReadFlag(fReadOnly, fReadOnlyGetter, false);
}
void TUIAttribute::SetReadOnly(bool Value) {
    SetFlag(fReadOnly, fReadOnlyGetter, Value, acReadOnlyChanged);
}
// Visible and enabled fall back to true and read-only to false, the same defaults that reading a
// description uses.
bool TUIAttribute::GetVisible() {
    return ReadFlag(fVisible, fVisibleGetter, true);
}
void TUIAttribute::SetVisible(bool Value) {
    SetFlag(fVisible, fVisibleGetter, Value, acVisibleChanged);
}
bool TUIAttribute::GetEnabled() {
    return ReadFlag(fEnabled, fEnabledGetter, true);
}
void TUIAttribute::SetEnabled(bool Value) {
    SetFlag(fEnabled, fEnabledGetter, Value, acEnabledChanged);
}

void TUIAttribute::SetShowLabel(bool Value) {
    if (fShowLabel == Value) return;
    fShowLabel = Value;
    DoChange(acLabelChanged, nullptr);
}

void TUIAttribute::SetLabelAlignment(int32_t Value) {
    if (fLabelAlignment == Value) return;
    fLabelAlignment = Value;
    DoChange(acLabelChanged, nullptr);
}

void TUIAttribute::SetAlignment(int32_t Value) {
    if (fAlignment == Value) return;
    fAlignment = Value;
    DoChange(acAlignmentChanged, nullptr);
}

void TUIAttribute::SetExpanded(bool Value) {
    if (fExpanded == Value) return;
    fExpanded = Value;
    DoChange(acExpandedChanged, nullptr);
}

// Reported as a change of size, like width and height, and not as a change of the label.
void TUIAttribute::SetLabelWidth(const TVariant& Value) {
    SetVariant(fLabelWidth, Value, acSizeChanged);
}
void TUIAttribute::SetWidth(const TVariant& Value) {
    SetVariant(fWidth, Value, acSizeChanged);
}
void TUIAttribute::SetHeight(const TVariant& Value) {
    SetVariant(fHeight, Value, acSizeChanged);
}
void TUIAttribute::SetLabelSuffix(const TVariant& Value) {
    SetVariant(fLabelSuffix, Value, acLabelChanged);
}
void TUIAttribute::SetLabelRequiredText(const TVariant& Value) {
    SetVariant(fLabelRequiredText, Value, acLabelChanged);
}
void TUIAttribute::SetLabelOptionalText(const TVariant& Value) {
    SetVariant(fLabelOptionalText, Value, acLabelChanged);
}
void TUIAttribute::SetLabelStyled(const TVariant& Value) {
    SetVariant(fLabelStyled, Value, acLabelChanged);
}
// The status shares the change code of the label texts.
void TUIAttribute::SetStatus(const TVariant& Value) {
    SetVariant(fStatus, Value, acLabelChanged);
}
void TUIAttribute::SetEditorUnderlined(const TVariant& Value) {
    SetVariant(fEditorUnderlined, Value, acEditorUnderlinedChanged);
}
void TUIAttribute::SetButtonsAlwaysVisible(const TVariant& Value) {
    SetVariant(fButtonsAlwaysVisible, Value, acEditorButtonsChanged);
}
void TUIAttribute::SetLookupButtons(const TVariant& Value) {
    SetVariant(fLookupButtons, Value, acEditorButtonsChanged);
}
void TUIAttribute::SetUndefinedText(const TVariant& Value) {
    SetVariant(fUndefinedText, Value, acUndefinedTextChanged);
}
void TUIAttribute::SetGridLines(const TVariant& Value) {
    SetVariant(fGridLines, Value, acAppearanceChanged);
}

void TUIAttribute::SetHint(const QString& Value) {
    if (fHint == Value) return;
    fHint = Value;
    DoChange(acHintChanged, nullptr);
}

QString TUIAttribute::GetBackground() {
    return ReadColour(fBackground, fBackgroundGetter);
}
// Drops the getter first for the same reason as SetFlag. Background reports the general appearance
// code, whereas foreground has a code of its own.
void TUIAttribute::SetBackground(const QString& Value) {
    fBackgroundGetter = TUIScriptFunction();
    if (fBackground == Value) return;
    fBackground = Value;
    DoChange(acAppearanceChanged, nullptr);
}
QString TUIAttribute::GetForeground() {
    return ReadColour(fForeground, fForegroundGetter);
}
void TUIAttribute::SetForeground(const QString& Value) {
    fForegroundGetter = TUIScriptFunction();
    if (fForeground == Value) return;
    fForeground = Value;
    DoChange(acForegroundChanged, nullptr);
}

// With a getter, each read calls the function and replaces the stored list, so references from
// earlier reads may point to an older list. A result that is no list gives null.
TRef<IUIAttributeValues> TUIAttribute::GetPossibleValues() {
    if (fPossibleValuesGetter) {
        fPossibleValues = TUIAttributeValues::CallValuesGetter(fPossibleValuesGetter, AsVariant());
        if (fPossibleValues) fPossibleValues->SetParent(this);
    }
    return TRef<IUIAttributeValues>(fPossibleValues.get());
}

// A fixed list replaces the getter for good, even when the same list is set again and nothing is
// reported. An object of another class counts as null.
void TUIAttribute::SetPossibleValues(IUIAttributeValues* Value) {
    fPossibleValuesGetter = TUIScriptFunction();
    auto* list = Value ? dynamic_cast<TUIAttributeValues*>(Value->_obj()) : nullptr;
    if (list == fPossibleValues.get()) return;
    // The old list is released only if it still belongs to this attribute.
    if (fPossibleValues && fPossibleValues->Parent() == this) fPossibleValues->SetParent(nullptr);
    const bool held = bool(fPossibleValues);
    fPossibleValues = list;
    // Values are checked against the type only when there is one; a dtSpec attribute accepts a
    // mixed list.
    if (list) {
        list->SetParent(this);
        // Stored first: a mismatch raises with the list in place and before the report.
        if (fType != dtSpec) list->CheckValuesType(GetName(), fType);
    } else if (!held) {
        return;
    }
    DoChange(acPossibleValuesChanged, nullptr);
}

// Gives the stored list only; unlike subattributes, this one has no script getter.
TRef<IUIAttributes> TUIAttribute::GetAttributes() {
    return TRef<IUIAttributes>(fAttributes.get());
}

// Null, or a list of another class, removes the children. The old list loses its back link before
// the new one is tied, and the report comes last, so listeners find the tree complete.
void TUIAttribute::SetAttributes(IUIAttributes* Value) {
    auto* list = Value ? dynamic_cast<TUIAttributes*>(Value->_obj()) : nullptr;
    if (list == fAttributes.get()) return;
    if (fAttributes && fAttributes->Owner() == this) fAttributes->SetParent(nullptr);
    fAttributes = list;
    Own(list);
    DoChange(acAttributesChanged, nullptr);
}

// Runs the getter on every call and keeps the result as the stored list. Expand, Collapse,
// Invalidate and HasHandlers use that stored list directly and so do not trigger the script.
TRef<IUIAttributes> TUIAttribute::GetSubAttributes() {
    if (fSubAttributesGetter) {
        fSubAttributes = TUIAttributes::CallAttributesGetter(fSubAttributesGetter, this);
        Own(fSubAttributes.get());
    }
    return TRef<IUIAttributes>(fSubAttributes.get());
}

// As with possible values, the getter has to go first, or the next read would replace the list set
// here.
void TUIAttribute::SetSubAttributes(IUIAttributes* Value) {
    fSubAttributesGetter = TUIScriptFunction();
    auto* list = Value ? dynamic_cast<TUIAttributes*>(Value->_obj()) : nullptr;
    if (list == fSubAttributes.get()) return;
    if (fSubAttributes && fSubAttributes->Owner() == this) fSubAttributes->SetParent(nullptr);
    fSubAttributes = list;
    Own(list);
    DoChange(acSubAttributesChanged, nullptr);
}

// Does not return null: a missing font is created on demand without a session and gets the
// attribute's script context, which should therefore be set before the first call.
TUIFont* TUIAttribute::GetFont() {
    if (!fFont) {
        fFont = MakeRef<TUIFont>(static_cast<TSession*>(nullptr));
        fFont->_js_context = _js_context;
    }
    return fFont.get();
}

// Null is allowed and returns to the state without a font; the next GetFont then creates a fresh
// one.
void TUIAttribute::SetFont(TUIFont* Value) {
    if (Value == fFont.get()) return;
    fFont = Value;
    DoChange(acFontChanged, nullptr);
}

// Created on demand in the same way as the font, so code that only wants to know whether margins
// exist has to look at fMargins.
TUIMargins* TUIAttribute::GetMargins() {
    if (!fMargins) {
        fMargins = MakeRef<TUIMargins>(static_cast<TSession*>(nullptr));
        fMargins->_js_context = _js_context;
    }
    return fMargins.get();
}

void TUIAttribute::SetMargins(TUIMargins* Value) {
    if (Value == fMargins.get()) return;
    fMargins = Value;
    DoChange(acMarginsChanged, nullptr);
}

// The way up has two steps, from the attribute to the list that holds it and from the list to its
// owner. Null means that the attribute is in no list or that its list has no owner.
TRef<IUIAttribute> TUIAttribute::GetParentAttribute() {
    TAttributes* list = Parent();
    if (!list) return {};
    const TRef<IAttribute> owner = list->GetParent();
    return owner ? Supports<IUIAttribute>(owner.get()) : TRef<IUIAttribute>();
}

// Counts the owners above: 0 for an attribute of a top-level list, 2 for a field in a panel that
// lies on a sheet. Children and subattributes count alike.
int32_t TUIAttribute::Level() {
    int32_t level = 0;
    for (TRef<IUIAttribute> parent = GetParentAttribute(); parent; parent = parent->GetParentAttribute())
        ++level;
    return level;
}

// Without a list there is nothing to remove it from, and the call has no effect.
void TUIAttribute::Delete() {
    if (TAttributes* list = Parent()) list->Delete(static_cast<IAttribute*>(this));
}

// Opens itself first and then goes down. It follows subattributes only, so the contents of a panel
// or a sheet are left alone, and it uses the list already stored without asking the getter.
void TUIAttribute::Expand(bool ARecursive) {
    SetExpanded(true);
    if (ARecursive && fSubAttributes)
        for (int32_t i = 0; i < fSubAttributes->Count(); ++i)
            fSubAttributes->Attribute(i)->Expand(true);
}

void TUIAttribute::Collapse(bool ARecursive) {
    SetExpanded(false);
    if (ARecursive && fSubAttributes)
        for (int32_t i = 0; i < fSubAttributes->Count(); ++i)
            fSubAttributes->Attribute(i)->Collapse(true);
}

// Reports value, visibility and enabled state as changed without touching them, so listeners read
// them again and any script getters get their turn. With children, both stored lists are walked to
// the bottom.
void TUIAttribute::Invalidate(bool AWithChildren) {
    DoChange(acValueChanged, nullptr);
    DoChange(acVisibleChanged, nullptr);
    DoChange(acEnabledChanged, nullptr);
    if (!AWithChildren) return;
    for (TUIAttributes* list : {fAttributes.get(), fSubAttributes.get()})
        if (list)
            for (int32_t i = 0; i < list->Count(); ++i)
                list->Attribute(i)->Invalidate(true);
}

// True as soon as one script function is found in the attribute or anywhere below it in the stored
// lists. Any entry in the command list counts, even an empty one.
bool TUIAttribute::HasHandlers() {
    for (const TUIScriptFunction* function :
         {&fReadOnlyGetter, &fVisibleGetter, &fEnabledGetter, &fPossibleValuesGetter, &fSubAttributesGetter,
          &fValueGetter, &fValueSetter, &fClick, &fDoubleClick, &fButtonClick, &fKeyDown, &fChange})
        if (*function) return true;
    if (!fCommands.empty() || fBackgroundGetter || fForegroundGetter) return true;
    if (fAttributes && fAttributes->HasHandlers()) return true;
    return fSubAttributes && fSubAttributes->HasHandlers();
}

void TUIAttribute::Assign(IAttribute* ASource) {
    // Without this test, assigning an attribute to itself would drop its own lists, font and
    // commands before they could be copied.
    if (ASource == static_cast<IAttribute*>(this)) return;
    TAttribute::Assign(ASource);
    // A source of another class contributes only what the base class copies.
    auto* source = ASource ? dynamic_cast<TUIAttribute*>(ASource->_obj()) : nullptr;
    if (!source) return;
    fKind = source->fKind;
    fData = source->fData;
    fDataPtr = source->fDataPtr;
    fReadOnly = source->fReadOnly;
    fReadOnlyGetter = source->fReadOnlyGetter;
    fVisible = source->fVisible;
    fVisibleGetter = source->fVisibleGetter;
    fEnabled = source->fEnabled;
    fEnabledGetter = source->fEnabledGetter;
    fShowLabel = source->fShowLabel;
    fLabelWidth = source->fLabelWidth;
    fLabelAlignment = source->fLabelAlignment;
    fLabelStyled = source->fLabelStyled;
    fLabelSuffix = source->fLabelSuffix;
    fLabelRequiredText = source->fLabelRequiredText;
    fLabelOptionalText = source->fLabelOptionalText;
    fExpanded = source->fExpanded;
    fDefaultValue = source->fDefaultValue;
    fFormatDisplay = source->fFormatDisplay;
    fFormatEdit = source->fFormatEdit;
    fOptions = source->fOptions;
    fEditorUnderlined = source->fEditorUnderlined;
    fGridLines = source->fGridLines;
    fStatus = source->fStatus;
    fUndefinedText = source->fUndefinedText;
    fChangeOnTyping = source->fChangeOnTyping;
    fLookupButtons = source->fLookupButtons;
    fButtonsAlwaysVisible = source->fButtonsAlwaysVisible;

    // The old list may live on elsewhere, so its back link is cut before the reference goes. The
    // copy is a new list, because a list has only one parent.
    if (fPossibleValues && fPossibleValues->Parent() == this) fPossibleValues->SetParent(nullptr);
    fPossibleValues = nullptr;
    if (source->fPossibleValues) {
        fPossibleValues = MakeRef<TUIAttributeValues>();
        fPossibleValues->SetParent(this);
        fPossibleValues->Assign(source->fPossibleValues.get());
    }
    fPossibleValuesGetter = source->fPossibleValuesGetter;

    // Both child lists are copied this way: release the old one, then build a new one with context
    // and owner already in place before the attributes are copied into it. A missing source list
    // leaves null.
    auto copyList = [this](TRef<TUIAttributes>& AMine, TUIAttributes* ASource) {
        if (AMine && AMine->Owner() == this) AMine->SetParent(nullptr);
        AMine = nullptr;
        if (!ASource) return;
        AMine = MakeRef<TUIAttributes>();
        AMine->_js_context = _js_context;
        Own(AMine.get());
        AMine->Assign(ASource);
    };
    copyList(fAttributes, source->fAttributes.get());
    copyList(fSubAttributes, source->fSubAttributes.get());
    fSubAttributesGetter = source->fSubAttributesGetter;

    fValueGetter = source->fValueGetter;
    fValueSetter = source->fValueSetter;
    fClick = source->fClick;
    fDoubleClick = source->fDoubleClick;
    fButtonClick = source->fButtonClick;
    fKeyDown = source->fKeyDown;
    fChange = source->fChange;
    fShortcut = source->fShortcut;

    // Resetting first makes GetFont create a new object, so a later change to one attribute's font
    // does not affect the other. If the source has none, none is created. Margins follow the same
    // pattern.
    fFont = nullptr;
    if (source->fFont) GetFont()->Assign(source->fFont.get());
    fMargins = nullptr;
    if (source->fMargins) GetMargins()->Assign(source->fMargins.get());

    fCommands.clear();
    fCommands.reserve(source->fCommands.size());
    for (const TRef<IUIAttributeCommand>& command : source->fCommands) {
        // Empty entries are kept, so the commands stay at the same positions as in the source.
        if (!command) {
            fCommands.emplace_back();
            continue;
        }
        const TRef<TUIAttributeCommand> copy = MakeRef<TUIAttributeCommand>();
        copy->Assign(command.get());
        fCommands.emplace_back(copy.get());
    }

    fBackground = source->fBackground;
    fBackgroundGetter = source->fBackgroundGetter;
    fForeground = source->fForeground;
    fForegroundGetter = source->fForegroundGetter;
    fHint = source->fHint;
    fWidth = source->fWidth;
    fHeight = source->fHeight;
    fAlignment = source->fAlignment;
}

// Each class sets its own kind in its constructor, so kind and class agree. A number outside the
// enumeration passes the switch and gives a null reference, which the caller has to test for.
TRef<TUIAttribute> TUIAttribute::NewOfKind(int32_t AKind) {
    switch (TUIAttributeKind(AKind)) {
    case TUIAttributeKind::Field: return MakeRef<TUIAttribute>();
    case TUIAttributeKind::Panel: return TRef<TUIAttribute>(MakeRef<TUIAttributePanel>().get());
    case TUIAttributeKind::Sheet: return TRef<TUIAttribute>(MakeRef<TUIAttributeSheet>().get());
    case TUIAttributeKind::Space: return TRef<TUIAttribute>(MakeRef<TUIAttributeSpace>().get());
    case TUIAttributeKind::Button: return TRef<TUIAttribute>(MakeRef<TUIAttributeButton>().get());
    case TUIAttributeKind::Image: return TRef<TUIAttribute>(MakeRef<TUIAttributeImage>().get());
    case TUIAttributeKind::HorizontalSplit:
        return TRef<TUIAttribute>(MakeRef<TUIAttributeHorizontalSplit>().get());
    }
    return {};
}

// The template overload does the work on the concrete class; this one only hands the result on as
// an interface.
bool TUIAttribute::IsAttributeObject(TSessionBase* ASession, const TVariant& AValue, TRef<IUIAttribute>& AObject) {
    TRef<TUIAttribute> attribute;
    const bool result = IsAttributeObject<TUIAttribute>(ASession, AValue, attribute);
    AObject = TRef<IUIAttribute>(attribute.get());
    return result;
}

// Accepts finished attribute objects only and does not convert descriptions. AObject is null when
// the result is false.
bool TUIAttribute::IsAttributeObjectExplicit(const TVariant& AValue, TRef<IUIAttribute>& AObject) {
    auto* attribute = dynamic_cast<TUIAttribute*>(UIScript::ObjectOf(AValue));
    AObject = TRef<IUIAttribute>(attribute);
    return attribute != nullptr;
}

// ---------------------------------------------------------------------------------------------
// TUIAttributes

TUIAttributes::TUIAttributes(const std::vector<TRef<IUIAttribute>>& AAttributes) {
    for (const TRef<IUIAttribute>& attribute : AAttributes)
        Add(attribute.get());
}

// Null when the list stands alone or its parent is of another class. The cast is needed only
// because GetParent is not const.
TUIAttribute* TUIAttributes::Owner() const {
    const TRef<IAttribute> owner = const_cast<TUIAttributes*>(this)->GetParent();
    return owner ? dynamic_cast<TUIAttribute*>(owner->_obj()) : nullptr;
}

// Null for an item that is not a TUIAttribute, which is why HasHandlers and Find test the result.
TUIAttribute* TUIAttributes::Attribute(int32_t AIndex) const {
    return dynamic_cast<TUIAttribute*>(Item(AIndex));
}

// Only setting the mark goes upwards: a change to a field in a panel also marks the list that
// holds the panel. Clearing it stays with this list, as the lists above may have changes of their
// own.
void TUIAttributes::IsModified(bool Value) {
    TAttributes::IsModified(Value);
    if (!Value) return;
    if (TUIAttribute* owner = Owner())
        if (TAttributes* list = owner->Parent()) list->IsModified(true);
}

bool TUIAttributes::HasHandlers() {
    for (int32_t i = 0; i < Count(); ++i)
        if (TUIAttribute* attribute = Attribute(i); attribute && attribute->HasHandlers()) return true;
    return false;
}

// Searches depth first: the attribute itself, then its stored children, then its subattributes,
// before the next attribute in the list. The first hit ends the search.
TRef<IUIAttribute> TUIAttributes::Find(const IUIAttributeIs& APredicate) {
    for (int32_t i = 0; i < Count(); ++i) {
        TUIAttribute* attribute = Attribute(i);
        if (!attribute) continue;
        // Held while the predicate and the getters run.
        const TRef<TUIAttribute> keep(attribute);
        if (APredicate(attribute)) return TRef<IUIAttribute>(attribute);
        if (TUIAttributes* children = attribute->StoredAttributes())
            if (TRef<IUIAttribute> hit = children->Find(APredicate)) return hit;
        // This read runs a subattributes getter if there is one, so a search can execute script
        // code. The reference keeps a newly built list alive while it is searched.
        if (const TRef<IUIAttributes> sub = attribute->GetSubAttributes())
            if (TRef<IUIAttribute> hit = sub->Find(APredicate)) return hit;
    }
    return {};
}

bool TUIAttributes::IsAttributesObject(TSessionBase* ASession, const TVariant& AValue, TRef<IUIAttributes>& AList) {
    TRef<TUIAttributes> list;
    const bool result = IsAttributesObject(ASession, AValue, list);
    AList = TRef<IUIAttributes>(list.get());
    return result;
}

// Recognises finished lists only; arrays are left to IsAttributesObject. AList is overwritten in
// either case.
bool TUIAttributes::IsAttributesObjectExplicit(const TVariant& AValue, TRef<TUIAttributes>& AList) {
    AList = TRef<TUIAttributes>(dynamic_cast<TUIAttributes*>(UIScript::ObjectOf(AValue)));
    return bool(AList);
}

bool TUIAttributes::IsAttributesObjectExplicit(const TVariant& AValue, TRef<IUIAttributes>& AList) {
    TRef<TUIAttributes> list;
    const bool result = IsAttributesObjectExplicit(AValue, list);
    AList = TRef<IUIAttributes>(list.get());
    return result;
}

TRef<TUIAttributes> TUIAttributes::CallAttributesGetter(const TUIScriptFunction& AGetter, IUIAttribute* AAttribute) {
    return CallAttributesGetter(AGetter, VariantOfInterface(AAttribute));
}

// Accepts whatever IsAttributesObject does, so the function may return a list or a plain array. A
// result such as undefined gives null, while a promise raises, since the list is needed at once.
TRef<TUIAttributes> TUIAttributes::CallAttributesGetter(const TUIScriptFunction& AGetter, const TVariant& AReceiver) {
    const TVariant result = AGetter.Call(UIScript::ObjectOf(AReceiver), {AReceiver});
    TRef<TUIAttributes> list;
    // A temporary session that only carries the script context of the function, so that objects
    // made from a returned array belong to the same context.
    TSessionBase scope;
    scope._js_context = ContextOf(AGetter);
    if (IsAttributesObject(&scope, result, list)) return list;
    if (UIScript::IsPromise(result)) throw Exception(SAttributesGetterPromise);
    return {};
}

// ---------------------------------------------------------------------------------------------
// TUIAttributeValue

TUIAttributeValue::TUIAttributeValue(const TVariant& AValue, const QString& ALabel, const QString& AIcon) {
    // A plain object describes the whole value, and ALabel and AIcon are then ignored. Anything
    // else is the value itself.
    Tv8Object* dictionary = UIScript::PlainObjectOf(AValue);
    if (!dictionary) {
        fValue = AValue;
        fLabel = ALabel;
        fIcon = AIcon;
        return;
    }
    // This constructor takes the value from the object as text; IsAttributeValueObject keeps its
    // type instead.
    fValue = V2Str(ScriptBinding()->Get(dictionary, QStringLiteral("value")));
    fLabel = V2Str(ScriptBinding()->Get(dictionary, QStringLiteral("label")));
    fIcon = V2Str(ScriptBinding()->Get(dictionary, QStringLiteral("icon")));
}

// A null source or one of another class leaves the value unchanged.
void TUIAttributeValue::Assign(IUIAttributeValue* ASource) {
    auto* source = ASource ? dynamic_cast<TUIAttributeValue*>(ASource->_obj()) : nullptr;
    if (!source) return;
    fValue = source->fValue;
    fLabel = source->fLabel;
    fIcon = source->fIcon;
}

// Three forms are accepted: a finished value, which is returned itself, a plain object with a
// value key, and a bare text. Label and icon are optional. AObject is null whenever the result is
// false.
bool TUIAttributeValue::IsAttributeValueObject(TSessionBase* ASession, const TVariant& AValue,
                                               TRef<TUIAttributeValue>& AObject) {
    AObject = nullptr;
    if (auto* value = dynamic_cast<TUIAttributeValue*>(UIScript::ObjectOf(AValue))) {
        AObject = TRef<TUIAttributeValue>(value);
        return true;
    }
    if (Tv8Object* dictionary = UIScript::PlainObjectOf(AValue)) {
        const TVariant value = ScriptBinding()->Get(dictionary, QStringLiteral("value"));
        if (value.IsEmpty()) return false;
        AObject = MakeRef<TUIAttributeValue>();
        AObject->_js_context = ASession ? ASession->_js_context : nullptr;
        // Written to the field directly to keep the type of the script value: {value: 5} stays a
        // number, which matters when CheckValuesType compares types.
        AObject->fValue = value;
        AObject->fLabel = V2Str(ScriptBinding()->Get(dictionary, QStringLiteral("label")));
        AObject->fIcon = V2Str(ScriptBinding()->Get(dictionary, QStringLiteral("icon")));
        return true;
    }
    if (!AValue.IsString()) return false;
    AObject = MakeRef<TUIAttributeValue>(AValue.AsString(), QString(), QString());
    AObject->_js_context = ASession ? ASession->_js_context : nullptr;
    return true;
}

bool TUIAttributeValue::IsAttributeValueObject(TSessionBase* ASession, const TVariant& AValue,
                                               TRef<IUIAttributeValue>& AObject) {
    TRef<TUIAttributeValue> value;
    const bool result = IsAttributeValueObject(ASession, AValue, value);
    AObject = TRef<IUIAttributeValue>(value.get());
    return result;
}

TUIDesignPropertyValue::TUIDesignPropertyValue(const TVariant& AValue, const QString& ALabel, const QString& AIcon,
                                               const QString& AIdentifier)
    : TUIAttributeValue(AValue, ALabel, AIcon), fJSIdentifier(AIdentifier) {}

// The identifier is taken over only from a value of this class; from a simple attribute value the
// base part alone is copied and the identifier stays.
void TUIDesignPropertyValue::Assign(IUIAttributeValue* ASource) {
    TUIAttributeValue::Assign(ASource);
    if (auto* source = ASource ? dynamic_cast<TUIDesignPropertyValue*>(ASource->_obj()) : nullptr)
        fJSIdentifier = source->fJSIdentifier;
}

// Stricter than the conversion of the base class: a plain object needs both value and label, and a
// bare text is refused.
bool TUIDesignPropertyValue::IsDesignPropertyValueObject(TSessionBase* ASession, const TVariant& AValue,
                                                         TRef<TUIDesignPropertyValue>& AObject) {
    AObject = nullptr;
    if (auto* value = dynamic_cast<TUIDesignPropertyValue*>(UIScript::ObjectOf(AValue))) {
        AObject = TRef<TUIDesignPropertyValue>(value);
        return true;
    }
    Tv8Object* dictionary = UIScript::PlainObjectOf(AValue);
    if (!dictionary) return false;
    auto get = [&](const char* AKey) { return ScriptBinding()->Get(dictionary, QString::fromLatin1(AKey)); };
    const TVariant value = get("value");
    const TVariant label = get("label");
    if (value.IsEmpty() || label.IsEmpty()) return false;
    AObject = MakeRef<TUIDesignPropertyValue>();
    AObject->_js_context = ASession ? ASession->_js_context : nullptr;
    AObject->fValue = value;
    AObject->fLabel = V2Str(label);
    AObject->fIcon = V2Str(get("icon"));
    AObject->fJSIdentifier = V2Str(get("identifier"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// TUIAttributeValues

void TUIAttributeValues::Changed() {
    if (fParent) fParent->Changed(acPossibleValuesChanged);
}

// Valid indexes run from 0 to one below the count, so an empty list refuses every index.
void TUIAttributeValues::CheckIndex(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= int32_t(fList.size())) RaiseListIndexError();
}

// The list holds the object passed in, not a copy, so later changes to it show here too. The
// read-only state is tested before the argument.
TRef<IUIAttributeValue> TUIAttributeValues::Add(IUIAttributeValue* AValue) {
    if (fReadOnly) throw Exception(SReadOnly);
    auto* value = AValue ? dynamic_cast<TUIAttributeValue*>(AValue->_obj()) : nullptr;
    if (!value) throw EArgumentException(QStringLiteral("An attribute value list takes attribute values only"));
    fList.emplace_back(value);
    Changed();
    return TRef<IUIAttributeValue>(value);
}

// Goes through the other overload, so the read-only test and the change report apply here as well.
TRef<IUIAttributeValue> TUIAttributeValues::Add(const TVariant& AValue, const QString& ALabel) {
    const TRef<TUIAttributeValue> value = MakeRef<TUIAttributeValue>(AValue, ALabel, QString());
    value->_js_context = _js_context;
    return Add(value.get());
}

void TUIAttributeValues::Delete(int32_t AIndex) {
    CheckIndex(AIndex);
    // Keeps the value alive until the change has been reported, as the list may have held the last
    // reference.
    const TRef<TUIAttributeValue> keep = fList[size_t(AIndex)];
    fList.erase(fList.begin() + AIndex);
    Changed();
}

// Removes the first equal value only and does nothing if there is none. With the values A, B, A,
// deleting A leaves B, A.
void TUIAttributeValues::Delete(const TVariant& AValue) {
    for (size_t i = 0; i < fList.size(); ++i)
        if (TVarUtils::IsSame(fList[i]->GetValue(), AValue)) return Delete(int32_t(i));
}

void TUIAttributeValues::Clear() {
    // The old values are released only on return, after the list is empty and the report is out.
    // The explicit clear is needed because a vector that was moved from has no guaranteed content.
    const std::vector<TRef<TUIAttributeValue>> keep = std::move(fList);
    fList.clear();
    Changed();
}

TRef<IUIAttributeValue> TUIAttributeValues::Get(int32_t AIndex) {
    CheckIndex(AIndex);
    return TRef<IUIAttributeValue>(fList[size_t(AIndex)].get());
}

TRef<IUIAttribute> TUIAttributeValues::GetParent() {
    // Gives a null reference while the list belongs to no attribute.
    return TRef<IUIAttribute>(fParent);
}

bool TUIAttributeValues::HaveLabels() {
    return std::any_of(fList.begin(), fList.end(), [](const auto& value) { return !value->GetLabel().isEmpty(); });
}

bool TUIAttributeValues::HaveIcons() {
    return std::any_of(fList.begin(), fList.end(), [](const auto& value) { return !value->GetIcon().isEmpty(); });
}

// Fills the list with copies, so changing a value in one list does not affect the other. A null
// source just empties it.
void TUIAttributeValues::Assign(IUIAttributeValues* ASource) {
    Clear();
    auto* source = ASource ? dynamic_cast<TUIAttributeValues*>(ASource->_obj()) : nullptr;
    if (!ASource) return;
    const int32_t count = ASource->Count();
    fList.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        const TRef<TUIAttributeValue> copy = MakeRef<TUIAttributeValue>();
        copy->Assign(ASource->Get(i).get());
        // Appends directly and not through Add, which would refuse a read-only list and report
        // each value separately.
        fList.push_back(copy);
    }
    fReadOnly = source ? source->fReadOnly : ASource->GetReadOnly();
}

// Raises at the first value whose type differs from AType; empty and null values fit any type. The
// list itself is not changed.
void TUIAttributeValues::CheckValuesType(const QString& AName, TDataClassField::DataType AType) {
    for (const TRef<TUIAttributeValue>& value : fList) {
        const TVariant v = value->GetValue();
        if (v.IsEmpty() || v.IsNull()) continue;
        const TDataClassField::DataType type = TypeFromVariant(v);
        if (type != AType)
            throw Exception(SInvalidType.arg(value->GetLabel(), AName, DataTypeToStr(AType), DataTypeToStr(type)));
    }
}

// Any array succeeds, even an empty one, and elements that are no values are skipped: ["A",
// {value: 5, label: "Five"}, 7] gives two values, because a bare number is not accepted. A
// finished list is returned itself.
bool TUIAttributeValues::IsAttributeValuesObject(TSessionBase* ASession, const TVariant& AValue,
                                                 TRef<TUIAttributeValues>& AList) {
    AList = nullptr;
    if (AValue.IsArray()) {
        AList = MakeRef<TUIAttributeValues>();
        AList->_js_context = ASession ? ASession->_js_context : nullptr;
        for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i) {
            TRef<TUIAttributeValue> value;
            if (TUIAttributeValue::IsAttributeValueObject(ASession, AValue.GetElement(i), value))
                AList->Add(value.get());
        }
        return true;
    }
    AList = TRef<TUIAttributeValues>(dynamic_cast<TUIAttributeValues*>(UIScript::ObjectOf(AValue)));
    return bool(AList);
}

bool TUIAttributeValues::IsAttributeValuesObject(TSessionBase* ASession, const TVariant& AValue,
                                                 TRef<IUIAttributeValues>& AList) {
    TRef<TUIAttributeValues> list;
    const bool result = IsAttributeValuesObject(ASession, AValue, list);
    AList = TRef<IUIAttributeValues>(list.get());
    return result;
}

// Works like CallAttributesGetter: the function may return a list or an array, other results give
// null, and a promise raises.
TRef<TUIAttributeValues> TUIAttributeValues::CallValuesGetter(const TUIScriptFunction& AGetter,
                                                             const TVariant& AArgument) {
    const TVariant result = AGetter.Call(UIScript::ObjectOf(AArgument), {AArgument});
    TRef<TUIAttributeValues> list;
    TSessionBase scope;
    scope._js_context = ContextOf(AGetter);
    if (IsAttributeValuesObject(&scope, result, list)) return list;
    if (UIScript::IsPromise(result)) throw Exception(SGetterPromise);
    return {};
}

TRef<TUIAttributeValues> TUIAttributeValues::CallValuesGetter(const TUIScriptFunction& AGetter,
                                                             IBaseInterface* AArgument) {
    return CallValuesGetter(AGetter, VariantOfInterface(AArgument));
}

// ---------------------------------------------------------------------------------------------
// Containers

TUIAttributePanel::TUIAttributePanel(const QString& ACaption) : TUIAttribute(QString(), TVariant(), dtSpec) {
    fKind = int32_t(TUIAttributeKind::Panel);
    SetLabel(ACaption);
}

namespace {

// Stores a value of the family and reports the appearance code when it changed.
template <class V> void SetAppearance(TUIAttribute* AAttribute, V& AField, const V& AValue) {
    // Goes through Changed of the attribute because this helper is not a member. An equal value is
    // neither stored nor reported.
    if (AField == AValue) return;
    AField = AValue;
    AAttribute->Changed(acAppearanceChanged);
}

} // namespace

void TUIAttributePanel::SetBorder(bool Value) {
    SetAppearance(this, fBorder, Value);
}
void TUIAttributePanel::SetBorderColor(const QString& Value) {
    SetAppearance(this, fBorderColor, Value);
}
void TUIAttributePanel::SetBorderRadius(int32_t Value) {
    SetAppearance(this, fBorderRadius, Value);
}
void TUIAttributePanel::SetHeader(bool Value) {
    SetAppearance(this, fHeader, Value);
}
void TUIAttributePanel::SetHeaderBackground(const QString& Value) {
    SetAppearance(this, fHeaderBackground, Value);
}

// The base copies everything common; the panel's own fields follow only if the source is a panel
// too. They are written directly and not through the setters, so they cause no reports.
void TUIAttributePanel::Assign(IAttribute* ASource) {
    TUIAttribute::Assign(ASource);
    if (auto* source = ASource ? dynamic_cast<TUIAttributePanel*>(ASource->_obj()) : nullptr) {
        fHeader = source->fHeader;
        fHeaderBackground = source->fHeaderBackground;
        fBorder = source->fBorder;
        fBorderColor = source->fBorderColor;
        fBorderRadius = source->fBorderRadius;
    }
}

namespace {

// A new empty list in a script context.
TRef<TUIAttributes> NewList(TObject* AContext) {
    TRef<TUIAttributes> list = MakeRef<TUIAttributes>();
    list->_js_context = AContext;
    return list;
}

} // namespace

TUIAttributeSheet::TUIAttributeSheet(IUIAttributes* APages) : TUIAttribute(QString(), TVariant(), dtSpec) {
    fKind = int32_t(TUIAttributeKind::Sheet);
    // SetAttributes ties the list to this sheet, so a list passed in gets a new parent.
    if (APages) SetAttributes(APages);
}

// Collects the pages in a new list that carries the session's script context. The list belongs to
// the sheet before the pages are added and is stored once it is complete.
TUIAttributeSheet::TUIAttributeSheet(TSessionBase* ASession, const std::vector<TRef<IUIAttribute>>& APages)
    : TUIAttributeSheet(static_cast<IUIAttributes*>(nullptr)) {
    _js_context = ASession ? ASession->_js_context : nullptr;
    const TRef<TUIAttributes> pages = NewList(_js_context);
    Own(pages.get());
    for (const TRef<IUIAttribute>& page : APages)
        pages->Add(page.get());
    SetAttributes(pages.get());
}

void TUIAttributeSheet::SetBorderColor(const QString& Value) {
    SetAppearance(this, fBorderColor, Value);
}

void TUIAttributeSheet::Assign(IAttribute* ASource) {
    TUIAttribute::Assign(ASource);
    if (auto* source = ASource ? dynamic_cast<TUIAttributeSheet*>(ASource->_obj()) : nullptr) {
        fBorderColor = source->fBorderColor;
        // The page is copied after the base has copied the page list it refers to.
        fActivePage = source->fActivePage;
    }
}

TUIAttributeHorizontalSplit::TUIAttributeHorizontalSplit(IUIAttributes* AChildren)
    : TUIAttribute(QString(), TVariant(), dtSpec) {
    fKind = int32_t(TUIAttributeKind::HorizontalSplit);
    if (AChildren) SetAttributes(AChildren);
}

// Builds its child list in the same order as the sheet: context, owner, children, then storing it.
TUIAttributeHorizontalSplit::TUIAttributeHorizontalSplit(TSessionBase* ASession,
                                                         const std::vector<TRef<IUIAttribute>>& AChildren)
    : TUIAttributeHorizontalSplit(static_cast<IUIAttributes*>(nullptr)) {
    _js_context = ASession ? ASession->_js_context : nullptr;
    const TRef<TUIAttributes> children = NewList(_js_context);
    Own(children.get());
    for (const TRef<IUIAttribute>& child : AChildren)
        children->Add(child.get());
    SetAttributes(children.get());
}

TUIAttributeSpace::TUIAttributeSpace(const QString& AName) : TUIAttribute(AName, TVariant(), dtSpec) {
    fKind = int32_t(TUIAttributeKind::Space);
}

// ---------------------------------------------------------------------------------------------
// Buttons and images

TUIAttributeButton::TUIAttributeButton(const QString& AIcon) : TUIAttribute(QString(), TVariant(), dtSpec), fIcon(AIcon) {
    fKind = int32_t(TUIAttributeKind::Button);
}

// The icon has a change code of its own, separate from the appearance code.
void TUIAttributeButton::SetIcon(const QString& Value) {
    if (fIcon == Value) return;
    fIcon = Value;
    Changed(acButtonIconChanged);
}

void TUIAttributeButton::Assign(IAttribute* ASource) {
    TUIAttribute::Assign(ASource);
    if (auto* source = ASource ? dynamic_cast<TUIAttributeButton*>(ASource->_obj()) : nullptr) fIcon = source->fIcon;
}

// The picture is the value of the attribute, so GetValue and SetValueAsync apply to it as to any
// other value.
TUIAttributeImage::TUIAttributeImage(const TVariant& AImage) : TUIAttribute(QString(), AImage, dtSpec) {
    fKind = int32_t(TUIAttributeKind::Image);
}

// Reported as a change of the value, whereas the three display flags below report the appearance
// code.
void TUIAttributeImage::SetImageKind(int32_t Value) {
    if (fImageKind == Value) return;
    fImageKind = Value;
    Changed(acValueChanged);
}
void TUIAttributeImage::SetProportional(bool Value) {
    SetAppearance(this, fProportional, Value);
}
void TUIAttributeImage::SetStretch(bool Value) {
    SetAppearance(this, fStretch, Value);
}
void TUIAttributeImage::SetTransparent(bool Value) {
    SetAppearance(this, fTransparent, Value);
}

void TUIAttributeImage::Assign(IAttribute* ASource) {
    TUIAttribute::Assign(ASource);
    if (auto* source = ASource ? dynamic_cast<TUIAttributeImage*>(ASource->_obj()) : nullptr) {
        fImageKind = source->fImageKind;
        fProportional = source->fProportional;
        fStretch = source->fStretch;
        fTransparent = source->fTransparent;
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

TUIAttributeCommand::TUIAttributeCommand(TSessionBase* ASession, Tv8Object* ATarget, const QString& ALabel,
                                         const QString& AIcon, const QString& AShortcut,
                                         const TUIScriptFunction& AFunction)
    : Tv8Object(ASession), _this(ATarget), _label(ALabel), _icon(AIcon), _funcExecute(AFunction), _shortcut(AShortcut) {}

// Builds a command from one entry of a script array. If it is not an object, the command keeps
// only its target, without label or function.
TUIAttributeCommand::TUIAttributeCommand(TSessionBase* ASession, Tv8Object* ATarget, const TVariant& ADictionary)
    : Tv8Object(ASession), _this(ATarget) {
    Tv8Object* dictionary = UIScript::ObjectOf(ADictionary);
    if (!dictionary) return;
    auto get = [&](const char* AKey) { return ScriptBinding()->Get(dictionary, QString::fromLatin1(AKey)); };
    _name = V2Str(get("name"));
    _label = V2Str(get("label"));
    _icon = V2Str(get("icon"));
    _shortcut = V2Str(get("shortcut"));
    _funcExecute = TUIScriptFunction(get("command"));
    // A visible entry has to do something: a label without a function raises. An entry without a
    // label may lack the function.
    if (!_funcExecute && !_label.isEmpty()) throw Exception(SCommandNotFunction);
    const TVariant enabled = get("enabled");
    // With a function the fixed flag must be false, because IsEnabled looks at the flag first and
    // would never ask the function. Otherwise the key is read as a Boolean, and a missing key
    // keeps the member's default.
    if (TUIScriptFunction function(enabled); function) {
        _isEnabled = false;
        _funcIsEnabled = function;
    } else if (!enabled.IsEmpty()) {
        _isEnabled = V2Bool(enabled, false);
    }
}

// The fixed flag wins; only when it is false is the function asked, with the command's target as
// this. With enabled: false there is no function, and the answer stays false.
bool TUIAttributeCommand::IsEnabled(const TVariant& AArgument) {
    if (_isEnabled) return true;
    if (!_funcIsEnabled) return false;
    return UIScript::ToBoolean(_funcIsEnabled.Call(_this, {AArgument}), false);
}

// For callers that do not follow the outcome: the result is dropped, and an error is marked as
// handled so that it goes no further.
void TUIAttributeCommand::Execute(const TVariant& AArgument) {
    Execute(AArgument, [](const TVariant&) {}, [](TErrorData* AError) { AError->_handled = true; });
}

// Does not ask IsEnabled. A command without a function does nothing, and neither callback runs.
void TUIAttributeCommand::Execute(const TVariant& AArgument, TSuccessCallback<TVariant> AOnSuccess,
                                  TErrorCallback AOnError) {
    if (_funcExecute) _funcExecute.CallAsync(_this, {AArgument}, std::move(AOnSuccess), std::move(AOnError));
}

void TUIAttributeCommand::Assign(IUIAttributeCommand* ASource) {
    auto* source = ASource ? dynamic_cast<TUIAttributeCommand*>(ASource->_obj()) : nullptr;
    if (!source) return;
    // The target is copied as well, so the copy runs on the same object as the source until From
    // gives it another.
    _this = source->_this;
    _name = source->_name;
    _label = source->_label;
    _shortcut = source->_shortcut;
    _icon = source->_icon;
    _funcExecute = source->_funcExecute;
    _funcIsEnabled = source->_funcIsEnabled;
    _isEnabled = source->_isEnabled;
}

// Nothing given means no commands, while anything else that is not an array raises. The result has
// exactly one entry for each array element.
TUIAttributeCommands TUIAttributeCommand::From(TSessionBase* ASession, Tv8Object* ATarget, const TVariant& ACommands) {
    if (VarIsNullOrEmptyOrClear(ACommands)) return {};
    if (!ACommands.IsArray()) throw Exception(SNotAnArray);
    TUIAttributeCommands result;
    for (int32_t i = ACommands.ArrayLowBound(); i <= ACommands.ArrayHighBound(); ++i) {
        const TVariant element = ACommands.GetElement(i);
        if (auto* command = dynamic_cast<TUIAttributeCommand*>(UIScript::ObjectOf(element))) {
            // A finished command is reused and redirected to the new target, so one command object
            // serves only the target it was last given to.
            command->_this = ATarget;
            result.emplace_back(command);
        } else if (UIScript::PlainObjectOf(element)) {
            result.emplace_back(MakeRef<TUIAttributeCommand>(ASession, ATarget, element).get());
        } else {
            // An unsuitable element leaves a null reference, which keeps the positions equal to
            // the script's array. Code that walks the list has to test for it, as Assign does.
            result.emplace_back();
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Event objects

TUIAttributeEvent::TUIAttributeEvent(const TVariant& AObject) : fObject(AObject) {}

TUIAttributeEvent::~TUIAttributeEvent() {
    // What a script kept of the event holds no target afterwards.
    Clear();
}

// The script object is the only storage for the event data; without one the value is dropped
// silently.
void TUIAttributeEvent::Set(const QString& AName, const TVariant& AValue) {
    if (Tv8Object* object = UIScript::ObjectOf(fObject)) ScriptBinding()->Set(object, AName, AValue);
}

TVariant TUIAttributeEvent::Get(const QString& AName) {
    Tv8Object* object = UIScript::ObjectOf(fObject);
    return object ? ScriptBinding()->Get(object, AName) : TVariant();
}

// The flag records that this overload set a target, so that Clear knows what to undo. Setting an
// empty value needs no clearing later.
void TUIAttributeEvent::Target(const TVariant& AValue) {
    Set(QStringLiteral("target"), AValue);
    _hasTargetV = !AValue.IsEmpty();
}

// Here a missing target is written as null and not as an empty value, and Clear later resets it in
// the same way.
void TUIAttributeEvent::Target(IBaseInterface* AValue) {
    Set(QStringLiteral("target"), AValue ? TVariant(static_cast<IUnknown*>(AValue)) : TVariant::Null());
    _hasTargetI = AValue != nullptr;
}

void TUIAttributeEvent::OriginalTarget(const TVariant& AValue) {
    Set(QStringLiteral("originalTarget"), AValue);
    _hasOriginalTarget = !AValue.IsEmpty();
}

// Overwrites only the properties that were set and then resets the flags, so a second call, such
// as the one from the destructor, changes nothing.
void TUIAttributeEvent::Clear() {
    if (!UIScript::ObjectOf(fObject)) return;
    if (_hasTargetV) Set(QStringLiteral("target"), TVariant());
    if (_hasTargetI) Set(QStringLiteral("target"), TVariant::Null());
    if (_hasOriginalTarget) Set(QStringLiteral("originalTarget"), TVariant());
    _hasTargetV = _hasTargetI = _hasOriginalTarget = false;
}

void TUIAttributeMouseEvent::Init(int32_t x, int32_t y, bool left, bool middle, bool right, bool ctrl, bool alt,
                                  bool shift) {
    Set(QStringLiteral("x"), x);
    Set(QStringLiteral("y"), y);
    Set(QStringLiteral("left"), left);
    Set(QStringLiteral("middle"), middle);
    Set(QStringLiteral("right"), right);
    Set(QStringLiteral("ctrl"), ctrl);
    Set(QStringLiteral("alt"), alt);
    Set(QStringLiteral("shift"), shift);
}

void TUIAttributeButtonClickEvent::Button(const QString& AName) {
    Set(QStringLiteral("button"), AName);
}

// Read back from the script object, because the handler answers by setting this property. If it
// was never set, the click counts as not handled.
bool TUIAttributeButtonClickEvent::Handled() {
    return V2Bool(Get(QStringLiteral("handled")), false);
}

void TUIAttributeButtonClickEvent::Handled(bool AValue) {
    Set(QStringLiteral("handled"), AValue);
}

void TUIAttributeKeyEvent::Init(int32_t keyCode, const QString& key, bool ctrl, bool alt, bool shift) {
    Set(QStringLiteral("keyCode"), keyCode);
    Set(QStringLiteral("key"), key);
    Set(QStringLiteral("ctrl"), ctrl);
    Set(QStringLiteral("alt"), alt);
    Set(QStringLiteral("shift"), shift);
}

#include "moc_Client.Attributes.cpp"
