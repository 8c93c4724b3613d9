// Attribute objects and lists from script values: the description keys of a plain script object,
// read all before any is used, and arrays of descriptions, attributes and field objects.
#include "Client/model/Client.Attributes.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

namespace {

// The description keys, in reading order.
enum TKey {
    // The position of a key here is also its index in SKeys and in TValues, so kKeyCount must stay
    // last: it gives both arrays their size and ends the loop in Read.
    kKind, kName, kLabel, kLabelWidth, kLabelAlignment, kLabelStyled, kLabelSuffix, kLabelRequiredText,
    kLabelOptionalText, kCaption, kText, kValue, kGetValue, kSetValue, kEditorUnderlined, kStatus, kUndefinedText,
    kChangeOnTyping, kLookupButtons, kButtonsAlwaysVisible, kType, kWidth, kHeight, kDefaultValue, kValues,
    kAttributes, kSubattributes, kClick, kDoubleClick, kButtonClick, kKeyDown, kChange, kReadOnly, kVisible,
    kEnabled, kExpanded, kHint, kAlignment, kBackground, kForeground, kFont, kMargins, kActivePageIndex, kPages,
    kBorder, kBorderColor, kBorderRadius, kHeader, kHeaderBackground, kCommands, kData, kFormat, kFormatDisplay,
    kFormatEdit, kGridLines, kOptions, kKeyCount
};

// Must list the names in exactly the order of TKey, because Read pairs them by index alone:
// kLabelWidth is 3, so SKeys[3] has to be "labelWidth". A new key needs an entry at the same place
// in both; one missing here would leave a null pointer at the end of the array.
constexpr const char* SKeys[kKeyCount] = {
    "kind", "name", "label", "labelWidth", "labelAlignment", "labelStyled", "labelSuffix", "labelRequiredText",
    "labelOptionalText", "caption", "text", "value", "getValue", "setValue", "editorUnderlined", "status",
    "undefinedText", "changeOnTyping", "lookupButtons", "buttonsAlwaysVisible", "type", "width", "height",
    "defaultValue", "values", "attributes", "subattributes", "click", "doubleClick", "buttonClick", "keyDown",
    "change", "readOnly", "visible", "enabled", "expanded", "hint", "alignment", "background", "foreground", "font",
    "margins", "activePageIndex", "pages", "border", "borderColor", "borderRadius", "header", "headerBackground",
    "commands", "data", "format", "formatDisplay", "formatEdit", "gridLines", "options"};

// The keys that make a script object an attribute description ("kind" does not).
constexpr TKey SRecognised[] = {kName, kCaption, kText, kLabel, kLabelWidth, kLabelAlignment, kHint, kType,
                                kReadOnly, kVisible, kEnabled, kAlignment, kBackground, kForeground, kValue,
                                kValues, kGetValue, kSetValue, kAttributes, kSubattributes, kClick, kDoubleClick,
                                kButtonClick, kKeyDown, kChange, kFont, kMargins, kActivePageIndex, kPages,
                                kBorder, kBorderColor, kBorderRadius, kHeader, kHeaderBackground, kOptions};

// Tests only for the empty variant. Where a key must hold something usable, the steps below ask
// VarHasValue instead.
bool Present(const TVariant& AValue) {
    return !AValue.IsEmpty();
}

// A Boolean, or one of the texts "T", "True" (any case), that reads as true.
bool BooleanLikeTrue(const TVariant& AValue) {
    return VarIsBool(AValue, true) && V2Bool(AValue, false);
}

bool IsNumber(const TVariant& AValue) {
    return IsNumberVariant(AValue);
}

// Null for anything that is not a field object, so it serves as test and conversion in one.
IAttributeField* FieldOf(const TVariant& AValue) {
    return dynamic_cast<IAttributeField*>(UIScript::ObjectOf(AValue));
}

// Turns an empty text into an empty variant, so that a definition without a format does not look
// like a format that was given.
TVariant TextOrEmpty(const QString& AText) {
    return AText.isEmpty() ? TVariant() : TVariant(AText);
}

} // namespace

// The steps of reading a description into a new attribute, in the order FromDescription runs them.
struct TUIAttribute::TDescription {
    using TValues = std::array<TVariant, kKeyCount>;

    // Every key read before any is used; false when none of the recognised keys is present.
    static bool Read(Tv8Object* ADescription, TValues& AKeys);
    // A numeric kind selects the class, anything else leaves the requested one (-1).
    static int32_t Kind(const TValues& AKeys);
    // The field object shortcut fills what the description leaves out; else the type follows the
    // value or the first possible value.
    static void Complete(TValues& AKeys, const TUIScriptFunction& AValueFunction,
                         TUIAttributeValues* AValues);
    // Must run after Complete, which settles name, type, default value and formats in the key
    // table.
    static void ReadValue(TUIAttribute& AAttribute, const TValues& AKeys,
                          const TUIScriptFunction& AValueFunction, const TRef<TUIAttributeValues>& AValues);
    // Takes over child lists and ties them to the attribute; ReadSheetAndPanel may replace the
    // first of them later.
    static void ReadLists(TUIAttribute& AAttribute, TSessionBase* ASession, const TValues& AKeys);
    static void ReadFlags(TUIAttribute& AAttribute, const TValues& AKeys);
    // Depends on the kind of the attribute, because some kinds take their label from another key.
    static void ReadLabel(TUIAttribute& AAttribute, const TValues& AKeys);
    // Colours, events, formats and options.
    static void ReadLook(TUIAttribute& AAttribute, const TValues& AKeys);
    // Does nothing for attributes that are neither a sheet nor a panel.
    static void ReadSheetAndPanel(TUIAttribute& AAttribute, TSessionBase* ASession, const TValues& AKeys);
    static void ReadFontAndMargins(TUIAttribute& AAttribute, TSessionBase* ASession, const TValues& AKeys);
    // The keys only buttons and images read, asked of the description when needed.
    static void ReadButtonAndImage(TUIAttribute& AAttribute, Tv8Object* ADescription);
};

// Fills the whole table even when the result is false. {kind: 1, width: 100} is refused, since
// neither key is in SRecognised; adding name, even with an empty text, makes it a description.
bool TUIAttribute::TDescription::Read(Tv8Object* ADescription, TValues& AKeys) {
    TValues& v = AKeys;
    for (int32_t i = 0; i < kKeyCount; ++i)
        v[size_t(i)] = ScriptBinding()->Get(ADescription, QString::fromLatin1(SKeys[i]));
    // "dblClick" is a second spelling that counts only when "doubleClick" is absent. It is looked
    // up before the test below, so an object with nothing but dblClick is still recognised.
    if (!Present(v[kDoubleClick])) v[kDoubleClick] = ScriptBinding()->Get(ADescription, QStringLiteral("dblClick"));
    return std::any_of(std::begin(SRecognised), std::end(SRecognised), [&](TKey k) { return Present(v[k]); });
}

// The range is checked on the double before it is cast, so a huge number never reaches the
// conversion. Fractions are cut off: 2.9 gives 2. Anything outside the range, such as -1 or 12,
// becomes 7 and raises.
int32_t TUIAttribute::TDescription::Kind(const TValues& AKeys) {
    const TValues& v = AKeys;
    int32_t kind = -1;
    if (IsNumber(v[kKind])) {
        const double number = v[kKind].AsDouble();
        kind = number >= 0 && number < 7 ? int32_t(number) : 7;
        if (kind > 6) throw Exception(TUIAttribute::SKindInvalid);
    }
    return kind;
}

// Works on the key table, not on the attribute, so the later steps need not know where a value
// came from. Keys the description gives itself win over the field definition; the label is the one
// exception, where true also asks for the definition's label.
void TUIAttribute::TDescription::Complete(TValues& AKeys, const TUIScriptFunction& AValueFunction,
                                          TUIAttributeValues* AValues) {
    TValues& v = AKeys;
    if (IAttributeField* field = FieldOf(v[kName])) {
        TClassField* definition = field->AttributeFieldDefinition();
        // Replaces the field object by its plain name, because ReadValue reads this key as text.
        // From here on only the definition is used, and it may be null.
        v[kName] = field->AttributeFieldName();
        if (!Present(v[kLabel]) || BooleanLikeTrue(v[kLabel]))
            v[kLabel] = definition ? definition->GetLabel() : QString();
        // The default value is passed on as text, whatever the type of the field.
        if (!Present(v[kDefaultValue]) && definition) v[kDefaultValue] = V2Str(definition->GetDefaultValue());
        if (!Present(v[kWidth]) && definition && !definition->GetDisplayWidth().isEmpty())
            v[kWidth] = definition->GetDisplayWidth();
        if (!Present(v[kHeight]) && definition && !definition->GetDisplayHeight().isEmpty())
            v[kHeight] = definition->GetDisplayHeight();
        // A field without a definition counts as text.
        if (!Present(v[kType])) v[kType] = int32_t(definition ? definition->DataType() : dtVarString);
        // A general format blocks the one from the definition: ReadLook prefers the display format
        // over the general one, so filling it in here would override what the description asked
        // for. The edit format below follows the same rule.
        if (!VarHasValue(v[kFormatDisplay]) && !VarHasValue(v[kFormat]) && definition)
            v[kFormatDisplay] = TextOrEmpty(definition->GetFormatDisplay());
        if (!VarHasValue(v[kFormatEdit]) && !VarHasValue(v[kFormat]) && definition)
            v[kFormatEdit] = TextOrEmpty(definition->GetFormatEdit());
    } else if (!Present(v[kType])) {
        // With a value function the value is not known yet, so the first possible value decides
        // the type instead. If there is none either, the type stays empty and ReadValue falls back
        // to dtVarString.
        if (AValueFunction || !Present(v[kValue])) {
            if (AValues && AValues->Count() > 0)
                v[kType] = int32_t(TypeFromVariant(AValues->Item(0)->GetValue()));
        } else {
            v[kType] = int32_t(TypeFromVariant(v[kValue]));
        }
    }
}

void TUIAttribute::TDescription::ReadValue(TUIAttribute& AAttribute, const TValues& AKeys,
                                           const TUIScriptFunction& AValueFunction,
                                           const TRef<TUIAttributeValues>& AValues) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    a.fName = V2Str(v[kName]);
    const int32_t type = V2Int(v[kType], dtVarString);
    // Numbers outside the range from dtSpec to dtObject become dtVarString, so a wrong type in a
    // script cannot produce an enumerator that does not exist.
    a.fType = type >= dtSpec && type <= dtObject ? TDataClassField::DataType(type) : dtVarString;
    a.fData = v[kData];
    // When the value comes from a function, that function may be the very content of this key, so
    // it must not be stored as the value.
    if (!AValueFunction) a.fValue = v[kValue];
    // An explicit dtSpec means that the value decides, which is why the value has to be stored
    // first.
    if (a.fType == dtSpec) a.fType = TypeFromVariant(a.fValue);
    a.fValueGetter = AValueFunction;
    a.fValueSetter = TUIScriptFunction(v[kSetValue]);
    a.fDefaultValue = v[kDefaultValue];
    a.fEditorUnderlined = v[kEditorUnderlined];
    a.fStatus = v[kStatus];
    a.fUndefinedText = v[kUndefinedText];
    a.fChangeOnTyping = v[kChangeOnTyping];
    a.fLookupButtons = v[kLookupButtons];
    a.fButtonsAlwaysVisible = v[kButtonsAlwaysVisible];
    a.fGridLines = v[kGridLines];
    a.fPossibleValues = AValues;
    if (AValues) AValues->SetParent(&a);
    // Empty unless the key holds a function; an array or a list object was already turned into
    // AValues by the caller.
    a.fPossibleValuesGetter = TUIScriptFunction(v[kValues]);
}

void TUIAttribute::TDescription::ReadLists(TUIAttribute& AAttribute, TSessionBase* ASession,
                                           const TValues& AKeys) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    TRef<TUIAttributes> list;
    // A list object passed by the script is adopted, not copied, so its parent becomes this
    // attribute. An array gives a new list.
    if (TUIAttributes::IsAttributesObject(ASession, v[kAttributes], list)) {
        a.fAttributes = list;
        a.Own(list.get());
    }
    list = nullptr;
    if (TUIAttributes::IsAttributesObject(ASession, v[kSubattributes], list)) {
        a.fSubAttributes = list;
        a.Own(list.get());
    }
    // With a function no list was found above, and GetSubAttributes asks the function on each
    // read.
    a.fSubAttributesGetter = TUIScriptFunction(v[kSubattributes]);
}

void TUIAttribute::TDescription::ReadFlags(TUIAttribute& AAttribute, const TValues& AKeys) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    // With a function in the key, the field keeps its default and ReadFlag later asks the
    // function. For visible given as a function, fVisible starts as true and fVisibleGetter is
    // set. Without AGetter the key is read as a plain Boolean.
    auto flag = [&](TKey AKey, bool& AField, TUIScriptFunction* AGetter, bool ADefault) {
        AField = ADefault;
        if (AGetter) *AGetter = TUIScriptFunction(v[AKey]);
        if (AGetter && *AGetter) return;
        AField = UIScript::ToBoolean(v[AKey], ADefault);
    };
    flag(kReadOnly, a.fReadOnly, &a.fReadOnlyGetter, false);
    flag(kVisible, a.fVisible, &a.fVisibleGetter, true);
    flag(kEnabled, a.fEnabled, &a.fEnabledGetter, true);
    flag(kExpanded, a.fExpanded, nullptr, false);

    a.fWidth = v[kWidth];
    a.fHeight = v[kHeight];
}

void TUIAttribute::TDescription::ReadLabel(TUIAttribute& AAttribute, const TValues& AKeys) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    TVariant label = v[kLabel];
    // For panels and buttons a caption wins over a label, and for a space the text does. This
    // replaces the label before it is judged below, so a caption also switches the label on.
    if ((a.fKind == int32_t(TUIAttributeKind::Panel) || a.fKind == int32_t(TUIAttributeKind::Button)) &&
        VarHasValue(v[kCaption]))
        label = V2Str(v[kCaption]);
    if (a.fKind == int32_t(TUIAttributeKind::Space) && VarHasValue(v[kText])) label = V2Str(v[kText]);
    // A text or true shows the label; false or a missing key hides it.
    a.fShowLabel = label.IsString() || BooleanLikeTrue(label);
    // A Boolean-like label only controls visibility and must not become the text itself: label:
    // true sets fShowLabel and leaves fLabel as it was.
    if (!VarIsBool(label, true)) a.fLabel = V2Str(label);

    a.fLabelWidth = v[kLabelWidth];
    a.fLabelStyled = v[kLabelStyled];
    a.fLabelSuffix = v[kLabelSuffix];
    a.fLabelRequiredText = v[kLabelRequiredText];
    a.fLabelOptionalText = v[kLabelOptionalText];
    a.fLabelAlignment = V2Int(v[kLabelAlignment], -1);
    a.fHint = V2Str(v[kHint]);
    a.fAlignment = V2Int(v[kAlignment], -1);
}

void TUIAttribute::TDescription::ReadLook(TUIAttribute& AAttribute, const TValues& AKeys) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    a.fBackgroundGetter = TUIScriptFunction(v[kBackground]);
    // A function and a fixed colour exclude each other here; the field is filled by the first read
    // when a function is set.
    if (!a.fBackgroundGetter) a.fBackground = V2Str(v[kBackground]);
    a.fForegroundGetter = TUIScriptFunction(v[kForeground]);
    if (!a.fForegroundGetter) a.fForeground = V2Str(v[kForeground]);

    a.fClick = TUIScriptFunction(v[kClick]);
    a.fDoubleClick = TUIScriptFunction(v[kDoubleClick]);
    a.fButtonClick = TUIScriptFunction(v[kButtonClick]);
    a.fKeyDown = TUIScriptFunction(v[kKeyDown]);
    a.fChange = TUIScriptFunction(v[kChange]);

    // The general format stands in separately for each missing one: with format and formatEdit
    // given, display uses the former and editing the latter.
    a.fFormatDisplay = V2Str(VarHasValue(v[kFormatDisplay]) ? v[kFormatDisplay] : v[kFormat]);
    a.fFormatEdit = V2Str(VarHasValue(v[kFormatEdit]) ? v[kFormatEdit] : v[kFormat]);
    if (VarHasValue(v[kOptions]) && UIScript::PlainObjectOf(v[kOptions])) a.fOptions = v[kOptions];
}

void TUIAttribute::TDescription::ReadSheetAndPanel(TUIAttribute& AAttribute, TSessionBase* ASession,
                                                   const TValues& AKeys) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    // Pages are stored in the same member as ordinary child attributes, so on a sheet they replace
    // what ReadLists took from the attributes key.
    if (auto* sheet = dynamic_cast<TUIAttributeSheet*>(&a)) {
        TRef<TUIAttributes> list;
        if (TUIAttributes::IsAttributesObject(ASession, v[kPages], list)) {
            a.fAttributes = list;
            a.Own(list.get());
        }
        // The active page may be given as an index or as one of the page objects. Looking up an
        // object needs the list, so the pages have to be read first; an object that is not in the
        // list selects page 0.
        if (IsNumber(v[kActivePageIndex])) {
            sheet->SetActivePage(V2Int(v[kActivePageIndex], 0));
        } else if (a.fAttributes) {
            TRef<IUIAttribute> page;
            if (TUIAttribute::IsAttributeObjectExplicit(v[kActivePageIndex], page))
                sheet->SetActivePage(std::max(a.fAttributes->IndexOf(static_cast<IAttribute*>(page.get())), 0));
        }
        sheet->SetBorderColor(V2Str(v[kBorderColor]));
    }
    if (auto* panel = dynamic_cast<TUIAttributePanel*>(&a)) {
        panel->SetBorder(UIScript::ToBoolean(v[kBorder], true));
        panel->SetBorderColor(V2Str(v[kBorderColor]));
        panel->SetBorderRadius(V2Int(v[kBorderRadius], 0));
        panel->SetHeader(UIScript::ToBoolean(v[kHeader], true));
        panel->SetHeaderBackground(V2Str(v[kHeaderBackground]));
    }
}

void TUIAttribute::TDescription::ReadFontAndMargins(TUIAttribute& AAttribute, TSessionBase* ASession,
                                                    const TValues& AKeys) {
    TUIAttribute& a = AAttribute;
    const TValues& v = AKeys;
    TRef<TUIFont> font;
    if (TUIFont::IsFontObject(ASession, v[kFont], font)) a.fFont = font;
    TRef<TUIMargins> margins;
    if (TUIMargins::IsMarginsObject(ASession, v[kMargins], margins)) {
        a.fMargins = margins;
    } else if (IsNumber(v[kMargins])) {
        const int32_t side = V2Int(v[kMargins], 0);
        for (const TUISide each : {TUISide::Left, TUISide::Top, TUISide::Right, TUISide::Bottom})
            a.GetMargins()->SetSide(each, side);
    }
}

void TUIAttribute::TDescription::ReadButtonAndImage(TUIAttribute& AAttribute, Tv8Object* ADescription) {
    TUIAttribute& a = AAttribute;
    // These keys are not in TKey, so they are read straight from the script object.
    auto read = [&](const char* AKey) { return ScriptBinding()->Get(ADescription, QString::fromLatin1(AKey)); };
    if (auto* button = dynamic_cast<TUIAttributeButton*>(&a)) {
        a.fShortcut = V2Str(read("shortcut"));
        button->SetIcon(V2Str(read("icon")));
    }
    if (auto* image = dynamic_cast<TUIAttributeImage*>(&a)) {
        image->SetImageKind(V2Int(read("imageKind"), int32_t(TUIImageKind::Icon)));
        image->SetProportional(UIScript::ToBoolean(read("proportional"), false));
        image->SetStretch(UIScript::ToBoolean(read("stretch"), false));
        image->SetTransparent(UIScript::ToBoolean(read("transparent"), false));
        // Fills in for a missing value only, and so relies on ReadValue having run.
        if (!VarHasValue(a.fValue)) a.fValue = read("image");
    }
}

// Returns a null reference when the object is no description. The kind is worked out first because
// AMake needs it to choose the class; AMake must not return null, as its result is used at once.
TRef<TUIAttribute> TUIAttribute::FromDescription(TSessionBase* ASession, Tv8Object* ADescription,
                                                 const std::function<TRef<TUIAttribute>(int32_t)>& AMake) {
    using D = TDescription;
    // Script objects of the model, such as a finished attribute, are not plain objects and are
    // turned away.
    if (!ADescription || ADescription != UIScript::PlainObjectOf(ADescription->AsVariant())) return {};
    D::TValues v;
    if (!D::Read(ADescription, v)) return {};

    TRef<TUIAttribute> attribute = AMake(D::Kind(v));
    TUIAttribute& a = *attribute;
    // Set before the steps below, since GetMargins copies it into the object it creates.
    a._js_context = ASession ? ASession->_js_context : nullptr;

    const TUIScriptFunction getValue(v[kGetValue]);
    // getValue goes first; a function in the value key is the short form of the same thing.
    const TUIScriptFunction valueFunction = getValue ? getValue : TUIScriptFunction(v[kValue]);

    TRef<TUIAttributeValues> values;
    // The result is not needed: values stays null when the key is absent or holds a function, and
    // the steps below test for that.
    TUIAttributeValues::IsAttributeValuesObject(ASession, v[kValues], values);

    D::Complete(v, valueFunction, values.get());
    D::ReadValue(a, v, valueFunction, values);
    D::ReadLists(a, ASession, v);
    D::ReadFlags(a, v);
    D::ReadLabel(a, v);
    D::ReadLook(a, v);
    D::ReadSheetAndPanel(a, ASession, v);
    D::ReadFontAndMargins(a, ASession, v);
    D::ReadButtonAndImage(a, ADescription);

    a.fCommands = TUIAttributeCommand::From(ASession, &a, v[kCommands]);
    return attribute;
}

// True for a list object, which is returned itself, and for any array, even an empty one. Elements
// that are neither attributes, descriptions nor field objects are skipped, so the list can be
// shorter than the array.
bool TUIAttributes::IsAttributesObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIAttributes>& AList) {
    if (IsAttributesObjectExplicit(AValue, AList)) return true;
    if (!AValue.IsArray()) return false;
    AList = MakeRef<TUIAttributes>();
    AList->_js_context = ASession ? ASession->_js_context : nullptr;
    for (int32_t i = AValue.ArrayLowBound(); i <= AValue.ArrayHighBound(); ++i) {
        const TVariant element = AValue.GetElement(i);
        TRef<TUIAttribute> attribute;
        if (TUIAttribute::IsAttributeObject<TUIAttribute>(ASession, element, attribute)) {
            AList->Add(static_cast<IAttribute*>(attribute.get()));
        } else if (IAttributeField* field = FieldOf(element)) {
            TClassField* definition = field->AttributeFieldDefinition();
            // The attribute starts with an empty value and takes its type from the field
            // definition, or text without one.
            const TRef<TUIAttribute> made = MakeRef<TUIAttribute>(
                field->AttributeFieldName(), TVariant(), definition ? definition->DataType() : dtVarString);
            made->_js_context = AList->_js_context;
            if (definition) {
                made->SetLabel(definition->GetLabel());
                made->SetDefaultValue(V2Str(definition->GetDefaultValue()));
                // A size of 0 or less sets no width.
                if (definition->GetSize() > 0) made->SetWidth(definition->GetSize());
            }
            AList->Add(static_cast<IAttribute*>(made.get()));
        }
    }
    return true;
}
