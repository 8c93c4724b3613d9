// Attribute: the constructor, its 58 members and its dictionary interface.
#include "Client/script/Script.Attributes.Design.h"
#include "Client/script/Script.Attributes.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Utils.h"

#include <memory>

using namespace AttributesScript;

namespace {

using TGetter = TUIScriptFunction (TUIAttribute::*)();
using TSetter = void (TUIAttribute::*)(const TUIScriptFunction&);

// The stored lists as script values; none reads undefined.
template <class L> auto* Plain(const TRef<L>& AList) {
    // The choice has to be made at compile time: the result type is deduced, and the two branches
    // return different pointer types, which an ordinary if would not allow. An empty reference
    // passes through the cast as null. A list type other than IUIAttributes takes the second
    // branch.
    if constexpr (std::is_same_v<L, IUIAttributes>) return dynamic_cast<TUIAttributes*>(AList.get());
    else return dynamic_cast<TUIAttributeValues*>(AList.get());
}

// A handler member: the handler installed before is returned, the argument installed (anything
// but a function removes the handler).
TVariant Replace(TUIAttribute* AAttribute, TGetter AGet, TSetter ASet, const TVariant& AHandler) {
    // The old handler has to be read before the new one is stored, or it would be lost. With f
    // installed, a.change(g) returns f and leaves g; a.change(undefined) then returns g and leaves
    // no handler. A script can use the result to put the earlier handler back.
    TVariant before = (AAttribute->*AGet)().AsVariant();
    (AAttribute->*ASet)(TUIScriptFunction(AHandler));
    return before;
}

// Fires the handler with a new event whose target is the attribute; the event is released when
// the handler's call has ended either way.
template <class E>
void Fire(Tv8Context* AContext, TUIAttribute* AAttribute, const TUIScriptFunction& AHandler, const QString* AButton) {
    // Without a handler no event object is created, so firing an attribute that nobody listens to
    // does nothing.
    if (!AHandler) return;
    // Both callbacks below need the event, and either may be the one that runs, so they share
    // ownership of the holder. The inner pointer lets the callback that runs destroy the event at
    // that moment, even while copies of the callbacks still exist. The event can thus outlive this
    // function if the handler's call ends later.
    auto event = std::make_shared<std::unique_ptr<E>>(std::make_unique<E>(AContext->NewObject()->AsVariant()));
    (*event)->Target(static_cast<IBaseInterface*>(static_cast<IUIAttribute*>(AAttribute)));
    // Decided at compile time, so the call to Button is not compiled for other event classes. The
    // pointer may be null, which means that no button name was given.
    if constexpr (std::is_same_v<E, TUIAttributeButtonClickEvent>)
        if (AButton) (*event)->Button(*AButton);
    // The handler gets the script object of the event, not the C++ event, which stays with the
    // callbacks.
    const TVariant object = (*event)->Object();
    TUIAttribute::CallClick(
        AHandler, AAttribute, object, [event](const TVariant&) { event->reset(); }, [event](TErrorData*) { event->reset(); });
}

// click, dblClick and doubleClick: a function is installed, anything else fires.
TVariant ClickMember(Tv8Context* AContext, TUIAttribute* AAttribute, TGetter AGet, TSetter ASet,
                     const TVariant& AHandler) {
    // One member both installs and fires: a.click(f) installs f and returns the handler before it,
    // while a.click() runs f. Since anything but a function fires, this route cannot remove a
    // handler, unlike keyDown and change, which go straight to Replace.
    if (TUIScriptFunction::IsFunction(AHandler)) return Replace(AAttribute, AGet, ASet, AHandler);
    // The handler is looked up at the moment of firing, so the latest one installed runs. What it
    // returns is not handed back: the script gets an empty value from the firing form.
    Fire<TUIAttributeMouseEvent>(AContext, AAttribute, (AAttribute->*AGet)(), nullptr);
    return {};
}

// A function member read and written as a function: anything else clears it.
template <TGetter Get, TSetter Set>
auto FunctionMember(TClassTemplateT<TUIAttribute>* AClass, const char* AName, const char* ADeclaration) {
    // The model's getter and setter are template arguments, so the lambdas reach them without
    // capturing anything. The class handle is returned, which lets a caller go on chaining further
    // members after the helper.
    return AClass->Property<TVariant>(
        QLatin1String(AName), [](Tv8Context*, TUIAttribute* AAttribute) { return (AAttribute->*Get)().AsVariant(); },
        [](Tv8Context*, TUIAttribute* AAttribute, const TVariant& AValue) {
            (AAttribute->*Set)(TUIScriptFunction(AValue));
        },
        QLatin1String(ADeclaration));
}

// An open member: any script value stored as it is.
using TOpenGet = TVariant (TUIAttribute::*)();
using TOpenSet = void (TUIAttribute::*)(const TVariant&);
// No conversion takes place in either direction, so a width of 120 stays a number and "50%" stays
// a string. What such a value means is left to the model.
template <TOpenGet Get, TOpenSet Set>
auto OpenMember(TClassTemplateT<TUIAttribute>* AClass, const char* AName, const char* ADeclaration) {
    return AClass->Property<TVariant>(
        QLatin1String(AName), [](Tv8Context*, TUIAttribute* AAttribute) { return (AAttribute->*Get)(); },
        [](Tv8Context*, TUIAttribute* AAttribute, const TVariant& AValue) { (AAttribute->*Set)(AValue); },
        QLatin1String(ADeclaration));
}

// A text member: a script value in its text form.
using TTextGet = QString (TUIAttribute::*)();
using TTextSet = void (TUIAttribute::*)(const QString&);
// The property is typed as an open value so that the conversion to text happens here, through
// V2Str. A hint set to the number 5 therefore reads back as the text "5", which sets these members
// apart from the open ones.
template <TTextGet Get, TTextSet Set>
auto TextMember(TClassTemplateT<TUIAttribute>* AClass, const char* AName, const char* ADeclaration) {
    return AClass->Property<TVariant>(
        QLatin1String(AName), [](Tv8Context*, TUIAttribute* AAttribute) { return TVariant((AAttribute->*Get)()); },
        [](Tv8Context*, TUIAttribute* AAttribute, const TVariant& AValue) { (AAttribute->*Set)(V2Str(AValue)); },
        QLatin1String(ADeclaration));
}

using TFlagGet = bool (TUIAttribute::*)();
using TFlagSet = void (TUIAttribute::*)(bool);
// For members with just two states: the setter receives a finished bool, so undefined cannot be
// told from false. A member that needs this difference belongs with OpenMember.
template <TFlagGet Get, TFlagSet Set>
auto FlagMember(TClassTemplateT<TUIAttribute>* AClass, const char* AName, const char* ADeclaration) {
    return AClass->Property<bool>(
        QLatin1String(AName), [](Tv8Context*, TUIAttribute* AAttribute) { return (AAttribute->*Get)(); },
        [](Tv8Context*, TUIAttribute* AAttribute, const bool& AValue) { (AAttribute->*Set)(AValue); },
        QLatin1String(ADeclaration));
}

// The margins from a script value: a Margins object replaces them, a dictionary sets the sides it
// gives, anything else sets all four sides.
void SetMargins(TUIAttribute* AAttribute, const TVariant& AValue) {
    // The three accepted forms are tested from the most specific to the most general. A Margins
    // object is settled first, before the value is looked at as a dictionary or taken as one size
    // for all sides.
    Tv8Object* object = UIScript::ObjectOf(AValue);
    if (auto* margins = dynamic_cast<TUIMargins*>(object)) return AAttribute->SetMargins(margins);
    // The remaining forms do not replace the margins object; they change the sides of the one the
    // attribute already has.
    TUIMargins* own = AAttribute->GetMargins();
    // Runs in step with the names below: sides[i] is the side that the key names[i] sets. Both
    // arrays and the bound of the loop have to change together.
    const TUISide sides[] = {TUISide::Left, TUISide::Top, TUISide::Right, TUISide::Bottom};
    if (Tv8Object* dictionary = UIScript::PlainObjectOf(AValue)) {
        const char* names[] = {"left", "top", "right", "bottom"};
        for (size_t i = 0; i < 4; ++i) {
            const TVariant side = ScriptBinding()->Get(dictionary, QLatin1String(names[i]));
            // A side that is missing, null or an empty string keeps its present size. So {left: 5,
            // top: ""} changes only the left side, while {left: 0} does set it, as 0 is a value
            // like the others.
            if (side.IsEmpty() || side.IsNull() || (side.IsString() && V2Str(side).isEmpty())) continue;
            own->SetSide(sides[i], side);
        }
    } else {
        // One size for all: a.margins = 8 passes 8 to each of the four sides. Nothing is filtered
        // here, so null or undefined goes to SetSide too, unlike in the dictionary form.
        for (const TUISide side : sides)
            own->SetSide(side, AValue);
    }
}

// The subattributes from a list or an array of attributes; anything else clears them.
void SetSubattributes(Tv8Context* AContext, TUIAttribute* AAttribute, const TVariant& AValue) {
    // Used by the property subattributes and by the second argument of the constructor, so both
    // accept the same forms and clear in the same way.
    TContextScope scope(AContext);
    TRef<TUIAttributes> list;
    // The check puts the accepted or newly built list into the local reference, which keeps it
    // alive through the calls below.
    const bool accepted = TUIAttributes::IsAttributesObject(&scope, AValue, list);
    // The function that supplies subattributes is dropped along with the old list, so that it does
    // not stay beside the fixed one. This happens for a value that is not accepted as well:
    // a.subattributes = undefined leaves neither a list nor a function.
    AAttribute->SetSubAttributesGetter({});
    // Only a bare pointer is passed, and the local reference ends with this function, so the
    // attribute has to hold a reference of its own to keep the list.
    AAttribute->SetSubAttributes(accepted ? list.get() : nullptr);
}

// Built once, by a lambda called on the spot while the program's globals are initialised. The row
// helpers must therefore not depend on globals of other source files that may not be ready yet.
// The text is the same for all attributes; rows that depend on one attribute are added when the
// design properties are asked for.
const QString SAttributeRows = [] {
    QString rows = DesignRow("name", "String") + DesignRow("label", "String") + DesignRow("labelWidth", "String");
    // Shared by the Boolean rows below. The members behind those rows are registered as open
    // members, so they can hold undefined besides true and false.
    const QString threeState = Choices("Yes", "No", true);
    rows += DesignRow("labelStyled", "Boolean", QStringLiteral("false"), threeState);
    rows += DesignRow("labelSuffix", "String") + DesignRow("labelRequiredText", "String") +
            DesignRow("labelOptionalText", "String");
    rows += DesignRow("status", "Boolean", QStringLiteral("false"), threeState);
    rows += DesignRow("undefinedText", "String");
    rows += DesignRow("buttonsAlwaysVisible", "Boolean", QStringLiteral("false"), threeState);
    rows += DesignRow("changeOnTyping", "Boolean", QStringLiteral("false"), threeState);
    // Passes true where the other Boolean rows pass false, so it should not be folded into a
    // common helper without keeping that argument.
    return rows + DesignRow("editorUnderlined", "Boolean", QStringLiteral("true"), threeState);
}();

} // namespace

// Registers the members in one long sequence that is broken into several statements: the member
// helpers are free functions taking the class, so a chain has to end before one and may go on from
// its result. The dictionary interface is declared at the end, from texts that repeat some of the
// members.
void ExportAttributeClass(TScriptExport& AExport) {
    auto* a = AExport.Class<TUIAttribute>(QStringLiteral("Attribute"));
    // The dictionary is turned into an attribute by the model; the optional second argument is
    // applied afterwards and so wins over subattributes given in the dictionary.
    a->New<TVariant, TVariant>(
         [](Tv8Context* AContext, const QString&, V8Persistent, const TVariant& ADict, const TVariant& ASub) {
             TContextScope scope(AContext);
             TRef<TUIAttribute> made;
             // There is no fallback to an empty attribute as there is for value lists: an argument
             // that the model does not accept is refused. The next line uses the reference without
             // a test and relies on Refuse not returning.
             if (!TUIAttribute::IsAttributeObject<TUIAttribute>(&scope, ADict, made)) Wrappers::Refuse(SCannotConstruct);
             // The test is needed because SetSubattributes clears whatever it does not accept.
             // Without it, new Attribute({name: "a", subattributes: [b]}) would lose b just
             // because the second argument was left out.
             if (!ASub.IsEmpty() && !ASub.IsNull()) SetSubattributes(AContext, made.get(), ASub);
             return Give(std::move(made));
         },
         QStringLiteral("constructor( dict: AttributeIntf, subattributes?: Attributes | AttributeArray )"))
        ->Property<int32_t>(
            QStringLiteral("kind"), [](Tv8Context*, TUIAttribute* A) { return A->GetKind(); }, nullptr,
            QStringLiteral("readonly kind: AttributeKind"));
    // The name is converted to text here because the declared type also admits a __field. The
    // label does not use the model's accessors directly but goes through ShownLabel and
    // SetShownLabel, which have to stay a pair.
    a->Property<TVariant>(
         QStringLiteral("name"), [](Tv8Context*, TUIAttribute* A) { return TVariant(A->GetName()); },
         [](Tv8Context*, TUIAttribute* A, const TVariant& V) { A->SetName(V2Str(V)); },
         QStringLiteral("name: string | __field"))
        ->Property<TVariant>(
            QStringLiteral("label"), [](Tv8Context*, TUIAttribute* A) { return ShownLabel(A); },
            [](Tv8Context*, TUIAttribute* A, const TVariant& V) { SetShownLabel(A, V); }, QStringLiteral("label: string"));
    OpenMember<&TUIAttribute::GetLabelWidth, &TUIAttribute::SetLabelWidth>(a, "labelWidth", "labelWidth: number | string")
        ->Property<int32_t>(
            QStringLiteral("labelAlignment"), [](Tv8Context*, TUIAttribute* A) { return A->GetLabelAlignment(); },
            [](Tv8Context*, TUIAttribute* A, const int32_t& V) { A->SetLabelAlignment(V); },
            QStringLiteral("labelAlignment: Alignment"));
    // Declared as a boolean for scripts but registered as an open member, as are status,
    // editorUnderlined, buttonsAlwaysVisible and changeOnTyping. This keeps "not set" apart from
    // false; turning one into a flag member would lose that third state.
    OpenMember<&TUIAttribute::GetLabelStyled, &TUIAttribute::SetLabelStyled>(a, "labelStyled", "labelStyled: boolean");
    OpenMember<&TUIAttribute::GetLabelSuffix, &TUIAttribute::SetLabelSuffix>(a, "labelSuffix", "labelSuffix: string");
    OpenMember<&TUIAttribute::GetLabelRequiredText, &TUIAttribute::SetLabelRequiredText>(
        a, "labelRequiredText", "labelRequiredText: string");
    OpenMember<&TUIAttribute::GetLabelOptionalText, &TUIAttribute::SetLabelOptionalText>(
        a, "labelOptionalText", "labelOptionalText: string");
    OpenMember<&TUIAttribute::GetStatus, &TUIAttribute::SetStatus>(a, "status", "status: boolean");
    OpenMember<&TUIAttribute::GetEditorUnderlined, &TUIAttribute::SetEditorUnderlined>(
        a, "editorUnderlined", "editorUnderlined: boolean");
    OpenMember<&TUIAttribute::GetUndefinedText, &TUIAttribute::SetUndefinedText>(a, "undefinedText",
                                                                                  "undefinedText: string");
    OpenMember<&TUIAttribute::GetButtonsAlwaysVisible, &TUIAttribute::SetButtonsAlwaysVisible>(
        a, "buttonsAlwaysVisible", "buttonsAlwaysVisible: boolean");
    OpenMember<&TUIAttribute::GetChangeOnTyping, &TUIAttribute::SetChangeOnTyping>(a, "changeOnTyping",
                                                                                    "changeOnTyping: boolean");
    // The type chained on here crosses as a number and is cast to and from
    // TDataClassField::DataType. The numbers that scripts see as AttributeValueType therefore have
    // to agree with that enumeration.
    TextMember<&TUIAttribute::GetHint, &TUIAttribute::SetHint>(a, "hint", "hint: string")
        ->Property<int32_t>(
            QStringLiteral("type"), [](Tv8Context*, TUIAttribute* A) { return int32_t(A->GetType()); },
            [](Tv8Context*, TUIAttribute* A, const int32_t& V) { A->SetType(TDataClassField::DataType(V)); },
            QStringLiteral("type: AttributeValueType"));
    OpenMember<&TUIAttribute::GetWidth, &TUIAttribute::SetWidth>(a, "width", "width: number | string");
    // Margins read as one type but can be written as several, so the TypeScript text needs
    // separate get and set forms. The property carries the first and TypeDefine adds the second,
    // which is text only; the conversion is done by SetMargins.
    OpenMember<&TUIAttribute::GetHeight, &TUIAttribute::SetHeight>(a, "height", "height: number | string")
        ->Property<TVariant>(
         QStringLiteral("margins"),
         [](Tv8Context*, TUIAttribute* A) { return UIScript::VariantOf(A->GetMargins()); },
         [](Tv8Context*, TUIAttribute* A, const TVariant& V) { SetMargins(A, V); },
         QStringLiteral("get margins(): Margins"))
        ->TypeDefine(QStringLiteral("set margins(m: Margins | MarginsIntf | number | string): void"))
        ->Property<TVariant>(
            QStringLiteral("value"), [](Tv8Context*, TUIAttribute* A) { return A->GetValue(); },
            [](Tv8Context*, TUIAttribute* A, const TVariant& V) { A->SetValue(V); }, QStringLiteral("value: any"));
    // getValue and setValue are properties that hold functions. Reading a.getValue gives the
    // function back and does not call it, and assigning something that is not a function removes
    // it.
    FunctionMember<&TUIAttribute::GetValueGetter, &TUIAttribute::SetValueGetter>(
        a, "getValue", "getValue: (a: any /*Attribute | __record*/)=>any");
    FunctionMember<&TUIAttribute::GetValueSetter, &TUIAttribute::SetValueSetter>(
        a, "setValue", "setValue: (a: any /*Attribute | __record*/, value: any)=>any")
        ->Property<TVariant>(
            QStringLiteral("oldValue"), [](Tv8Context*, TUIAttribute* A) { return A->GetOldValue(); },
            [](Tv8Context*, TUIAttribute* A, const TVariant& V) { A->SetOldValue(V); }, QStringLiteral("oldValue: any"));
    OpenMember<&TUIAttribute::GetDefaultValue, &TUIAttribute::SetDefaultValue>(a, "defaultValue", "defaultValue: any")
        ->Property<TVariant>(
            QStringLiteral("values"),
            [](Tv8Context*, TUIAttribute* A) { return UIScript::VariantOf(Plain(A->GetPossibleValues())); },
            [](Tv8Context* C, TUIAttribute* A, const TVariant& V) {
                // Stays open for the whole setter, since the check may have to build a list from a
                // script array.
                TContextScope scope(C);
                TRef<TUIAttributeValues> list;
                const bool accepted = TUIAttributeValues::IsAttributeValuesObject(&scope, V, list);
                // Follows the same rule as SetSubattributes: a fixed list replaces the function
                // behind getValues. After a.getValues = f, the assignment a.values = [1, 2] drops
                // f, and a value that is not accepted drops both f and the old list.
                A->SetPossibleValuesGetter({});
                A->SetPossibleValues(accepted ? list.get() : nullptr);
            },
            QStringLiteral("get values(): AttributeValues"))
        ->TypeDefine(QStringLiteral("set values(m: AttributeValueArray | any[] ): void"));
    // To use both forms a script has to assign values first and getValues second, because the
    // setter of values clears this function.
    FunctionMember<&TUIAttribute::GetPossibleValuesGetter, &TUIAttribute::SetPossibleValuesGetter>(
        a, "getValues", "getValues: (a: any /*Attribute | __record*/)=>AttributeValues")
        ->Property<TVariant>(
            QStringLiteral("attributes"),
            [](Tv8Context*, TUIAttribute* A) { return UIScript::VariantOf(Plain(A->GetAttributes())); },
            [](Tv8Context*, TUIAttribute* A, const TVariant& V) {
                A->SetAttributes(dynamic_cast<TUIAttributes*>(UIScript::ObjectOf(V)));
            },
            QStringLiteral("get attributes(): Attributes"))
        ->TypeDefine(QStringLiteral("set attributes(m: Attributes | AttributeArray): void"))
        ->Property<TVariant>(
            QStringLiteral("subattributes"),
            [](Tv8Context*, TUIAttribute* A) { return UIScript::VariantOf(Plain(A->GetSubAttributes())); },
            [](Tv8Context* C, TUIAttribute* A, const TVariant& V) { SetSubattributes(C, A, V); },
            QStringLiteral("get subattributes(): Attributes"))
        ->TypeDefine(QStringLiteral("set subattributes(m: Attributes | AttributeArray): void"));
    // The order counts here too: assigning subattributes removes this function, so it has to be
    // assigned after them if it is to stay.
    FunctionMember<&TUIAttribute::GetSubAttributesGetter, &TUIAttribute::SetSubAttributesGetter>(
        a, "getSubattributes", "getSubattributes: (a: any /*Attribute|__record*/)=>Attributes");
    // The flag and the function of the same purpose are separate members, each with its own
    // accessors; visible and enabled follow the same pattern. In the dictionary they share one
    // key, which takes either a boolean or a function, as the interface at the end declares.
    FlagMember<&TUIAttribute::GetReadOnly, &TUIAttribute::SetReadOnly>(a, "readOnly", "readOnly: boolean");
    FunctionMember<&TUIAttribute::GetReadOnlyGetter, &TUIAttribute::SetReadOnlyGetter>(
        a, "getReadOnly", "getReadOnly: (a: any /*Attribute | __record*/)=>boolean");
    FlagMember<&TUIAttribute::GetVisible, &TUIAttribute::SetVisible>(a, "visible", "visible: boolean");
    FunctionMember<&TUIAttribute::GetVisibleGetter, &TUIAttribute::SetVisibleGetter>(
        a, "getVisible", "getVisible: (a: any /*Attribute | __record*/)=>boolean");
    FlagMember<&TUIAttribute::GetEnabled, &TUIAttribute::SetEnabled>(a, "enabled", "enabled: boolean");
    FunctionMember<&TUIAttribute::GetEnabledGetter, &TUIAttribute::SetEnabledGetter>(
        a, "getEnabled", "getEnabled: (a: any /*Attribute | __record*/)=>boolean");
    FlagMember<&TUIAttribute::GetExpanded, &TUIAttribute::SetExpanded>(a, "expanded", "expanded: boolean");
    // The colours are text members with a function beside them. The plain member takes no
    // function: whatever is assigned is turned into text, so a computed colour has to go through
    // getBackground or getForeground.
    TextMember<&TUIAttribute::GetBackground, &TUIAttribute::SetBackground>(a, "background", "background: string");
    FunctionMember<&TUIAttribute::GetBackgroundGetter, &TUIAttribute::SetBackgroundGetter>(
        a, "getBackground", "getBackground: (a: any /*Attribute | __record*/)=>string");
    TextMember<&TUIAttribute::GetForeground, &TUIAttribute::SetForeground>(a, "foreground", "foreground: string");
    FunctionMember<&TUIAttribute::GetForegroundGetter, &TUIAttribute::SetForegroundGetter>(
        a, "getForeground", "getForeground: (a: any /*Attribute | __record*/)=>string")
        ->Property<int32_t>(
            QStringLiteral("alignment"), [](Tv8Context*, TUIAttribute* A) { return A->GetAlignment(); },
            [](Tv8Context*, TUIAttribute* A, const int32_t& V) { A->SetAlignment(V); },
            QStringLiteral("alignment: Alignment"))
        ->Property<TVariant>(
            QStringLiteral("font"), [](Tv8Context*, TUIAttribute* A) { return UIScript::VariantOf(A->GetFont()); },
            [](Tv8Context*, TUIAttribute* A, const TVariant& V) {
                // Takes only a Font object. Anything else, null and dictionaries included, is
                // ignored and the present font stays, whereas margins do read a dictionary on
                // assignment.
                if (auto* font = dynamic_cast<TUIFont*>(UIScript::ObjectOf(V))) A->SetFont(font);
            },
            QStringLiteral("font: Font"));
    TextMember<&TUIAttribute::GetFormatDisplay, &TUIAttribute::SetFormatDisplay>(a, "formatDisplay",
                                                                                  "formatDisplay: string");
    // In the chain that starts here, children reads the same list as subattributes but has no
    // setter, so a script changes the list through the other name.
    TextMember<&TUIAttribute::GetFormatEdit, &TUIAttribute::SetFormatEdit>(a, "formatEdit", "formatEdit: string")
        ->Function<void>(
            QStringLiteral("delete"), [](Tv8Context*, TUIAttribute* A) { A->Delete(); }, QStringLiteral("delete(): void"))
        ->Property<TVariant>(
            QStringLiteral("parent"),
            [](Tv8Context*, TUIAttribute* A) {
                // The bare pointer is used within the same expression, so a temporary reference
                // from GetParentAttribute would still be alive. An attribute without a parent
                // gives a null pointer, which reads as no value.
                return UIScript::VariantOf(dynamic_cast<TUIAttribute*>(A->GetParentAttribute().get()));
            },
            nullptr, QStringLiteral("readonly parent: Attribute"))
        ->Property<TVariant>(
            QStringLiteral("children"),
            [](Tv8Context*, TUIAttribute* A) { return UIScript::VariantOf(Plain(A->GetSubAttributes())); }, nullptr,
            QStringLiteral("readonly children: Attributes"))
        ->Function<void, bool>(
            QStringLiteral("invalidate"), [](Tv8Context*, TUIAttribute* A, const bool& AWithChildren) {
                A->Invalidate(AWithChildren);
            },
            QStringLiteral("invalidate( withChildren?: boolean ): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("click"),
            [](Tv8Context* C, TUIAttribute* A, const TVariant& H) {
                // A single function serves both declared forms; the TypeDefine after it only adds
                // the text for the call without an argument.
                return ClickMember(C, A, &TUIAttribute::GetClick, &TUIAttribute::SetClick, H);
            },
            QStringLiteral("click( handler: (e: AttributeMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("click(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("dblClick"),
            [](Tv8Context* C, TUIAttribute* A, const TVariant& H) {
                return ClickMember(C, A, &TUIAttribute::GetDoubleClick, &TUIAttribute::SetDoubleClick, H);
            },
            QStringLiteral("dblClick( handler: (e: AttributeMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("dblClick(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("doubleClick"),
            [](Tv8Context* C, TUIAttribute* A, const TVariant& H) {
                // Shares its handler with dblClick: after a.dblClick(f), the call a.doubleClick(g)
                // returns f and leaves g for both names.
                return ClickMember(C, A, &TUIAttribute::GetDoubleClick, &TUIAttribute::SetDoubleClick, H);
            },
            QStringLiteral("doubleClick( handler: (e: AttributeMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("doubleClick(): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("buttonClick"),
            [](Tv8Context* C, TUIAttribute* A, const TVariant& H) -> TVariant {
                // Does not go through ClickMember because an argument that is not a function has a
                // meaning here: it is the name of the button.
                if (TUIScriptFunction::IsFunction(H))
                    return Replace(A, &TUIAttribute::GetButtonClick, &TUIAttribute::SetButtonClick, H);
                const QString button = V2Str(H);
                // a.buttonClick("ok") fires the handler with an event whose button is "ok".
                // Passing the address of a local is fine because Fire reads it before it returns,
                // and its callbacks capture only the event.
                Fire<TUIAttributeButtonClickEvent>(C, A, A->GetButtonClick(), &button);
                return {};
            },
            QStringLiteral("buttonClick( handler: (e: AttributeMouseEvent)=> any ): any"))
        ->TypeDefine(QStringLiteral("buttonClick( button: string ): void"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("keyDown"),
            [](Tv8Context*, TUIAttribute* A, const TVariant& H) {
                // There is no firing form for keyDown, nor for change below. A call without a
                // function therefore removes the handler and returns it, where click would run it.
                return Replace(A, &TUIAttribute::GetKeyDown, &TUIAttribute::SetKeyDown, H);
            },
            QStringLiteral("keyDown( handler: (e: AttributeKeyEvent)=> any): any"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("change"),
            [](Tv8Context*, TUIAttribute* A, const TVariant& H) {
                return Replace(A, &TUIAttribute::GetChange, &TUIAttribute::SetChange, H);
            },
            QStringLiteral("change( handler: (attr: any, value: any)=>any ): any"))
        ->Property<std::vector<TUIAttributeCommand*>>(
            QStringLiteral("commands"),
            [](Tv8Context*, TUIAttribute* A) {
                // A new vector is filled on each read, so a script that alters the array it
                // received does not alter the attribute's commands. Commands that are not a
                // TUIAttributeCommand are passed over, so the array can be shorter than the
                // model's own list.
                std::vector<TUIAttributeCommand*> commands;
                for (const TRef<IUIAttributeCommand>& command : A->GetCommands())
                    if (auto* plain = dynamic_cast<TUIAttributeCommand*>(command.get())) commands.push_back(plain);
                return commands;
            },
            nullptr, QStringLiteral("readonly commands: AttributeCommand[]"))
        ->Property<TVariant>(
            QStringLiteral("data"), [](Tv8Context*, TUIAttribute* A) { return A->GetData(); },
            [](Tv8Context*, TUIAttribute* A, const TVariant& V) { A->SetData(V); }, QStringLiteral("data: any"))
        ->Function<TVariant>(QStringLiteral("__designProperties"), [](Tv8Context* C, TUIAttribute* A) {
            // The fixed rows come first, then those worked out for this attribute on each call.
            // Only the second part can differ between two attributes.
            return AttributeDesignRows(C, QStringLiteral("__attribute.__DesignProperties.js"),
                                       SAttributeRows + CommonDesignRows(A, true), A);
        });

    // The first list repeats, character for character, texts registered above that do not fit a
    // dictionary; the second gives the dictionary's own forms. So "visible: boolean" becomes an
    // optional key taking a boolean or a function, and the method click( handler ) becomes a key
    // holding the handler. When one of those member texts changes above, its copy here has to
    // change with it, down to the spaces.
    AExport.DeclareInterface(
        a,
        {QStringLiteral("get margins(): Margins"), QStringLiteral("value: any"),
         QStringLiteral("get values(): AttributeValues"), QStringLiteral("get attributes(): Attributes"),
         QStringLiteral("get subattributes(): Attributes"), QStringLiteral("visible: boolean"),
         QStringLiteral("enabled: boolean"), QStringLiteral("readOnly: boolean"), QStringLiteral("background: string"),
         QStringLiteral("foreground: string"), QStringLiteral("font: Font"),
         QStringLiteral("readonly commands: AttributeCommand[]"),
         QStringLiteral("click( handler: (e: AttributeMouseEvent)=> any ): any"),
         QStringLiteral("dblClick( handler: (e: AttributeMouseEvent)=> any ): any"),
         QStringLiteral("doubleClick( handler: (e: AttributeMouseEvent)=> any ): any"),
         QStringLiteral("buttonClick( handler: (e: AttributeMouseEvent)=> any ): any"),
         QStringLiteral("keyDown( handler: (e: AttributeKeyEvent)=> any): any"),
         QStringLiteral("change( handler: (attr: any, value: any)=>any ): any")},
        {QStringLiteral("margins?: Margins | MarginsIntf | number | string"),
         QStringLiteral("value?: any | ( (a: any /*Attribute | __record*/) => any )"),
         QStringLiteral("values?: AttributeValueArray | any[] | ( (a: any /*Attribute | __record*/)=> (AttributeValueArray | "
                        "any[]))"),
         QStringLiteral("attributes?: Attributes | AttributeArray"),
         QStringLiteral("subattributes?: Attributes | AttributeArray | ( (a: any /*Attribute | __record*/)=> (Attributes | "
                        "AttributeArray) )"),
         QStringLiteral("visible?: boolean | ( (a: any /*Attribute | __record*/)=> boolean )"),
         QStringLiteral("readOnly?: boolean | ( (a: any /*Attribute | __record*/) => boolean )"),
         QStringLiteral("enabled?: boolean | ( (a: any /*Attribute | __record*/) => boolean )"),
         QStringLiteral("background?: string | ( (a: any /*Attribute | __record*/) => string )"),
         QStringLiteral("foreground?: string | ( (a: any /*Attribute | __record*/) => string )"),
         QStringLiteral("font?: Font | FontIntf"),
         QStringLiteral("lookupButtons?: boolean | ((record: any, field: string, button: string)=> boolean)"),
         QStringLiteral("click?: (e: AttributeMouseEvent)=> any"), QStringLiteral("dblClick?: (e: AttributeMouseEvent)=> any"),
         QStringLiteral("doubleClick?: (e: AttributeMouseEvent)=> any"),
         QStringLiteral("buttonClick?: (e: AttributeMouseEvent)=> any"),
         QStringLiteral("keyDown?: (e: AttributeKeyEvent)=> any"), QStringLiteral("change?: (attr: any, value: any)=>any"),
         QStringLiteral("commands?: (AttributeCommand | AttributeCommandIntf)[]"), QStringLiteral("parent?: Attribute"),
         QStringLiteral("kind?: AttributeKind")});
}
