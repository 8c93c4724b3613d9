// AttributeValue, DesignPropertyValue, AttributeValues and the prelude of the declarations.
#include "Client/script/Script.Attributes.Design.h"
#include "Client/script/Script.Attributes.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Utils.h"

using namespace AttributesScript;

// Gives scripts the classes for attribute values, design property values and value lists, along
// with the fixed TypeScript text that declares option and event types. A script constructor call
// goes to one of the New helpers, which first asks the model whether the argument can be taken as
// such an object and otherwise builds a new one. The registered members then work straight on the
// model object. The design class is registered after the plain value class because it inherits
// from it. The text is built on the first call and shared afterwards, so callers get a reference
// that stays valid.
const QString& AttributeDeclarationsPrelude() {
    // The compiler joins the adjacent literals into one string, so a line of the result ends only
    // where a piece ends in \r\n. The pieces for AttributeButton and AttributeImage, for example,
    // form a single line. Leaving the ending off a new member would run it into the next one.
    static const QString text = QStringLiteral(
        "declare type AttributeArray = (\r\n"
        "  Attribute | AttributePanel | AttributeHorizontalSplit | AttributeSheet | AttributeSpace | AttributeButton | "
        "AttributeImage |\r\n"
        "  AttributeIntf | AttributePanelIntf | AttributeHorizontalSplitIntf | AttributeSheetIntf | AttributeSpaceIntf | "
        "AttributeButtonIntf | AttributeImageIntf\r\n"
        ")[];\r\n"
        "declare type AttributeValueArray = AttributeValues | AttributeValue[] | AttributeValueIntf[];\r\n"
        "\r\n"
        "declare class ViewOptions {\r\n"
        "  labels?: boolean;\r\n"
        "  labelsWidth?: string | number;\r\n"
        "  labelsSuffix?: string;\r\n"
        "  labelsRequiredText?: string;\r\n"
        "  labelsOptionalText?: string;\r\n"
        "  labelsStyled?: boolean;\r\n"
        "  labelsAlignment?: Alignment;\r\n"
        "  valuesAlignment?: Alignment;\r\n"
        "  editorsUnderlined?: boolean;\r\n"
        "  status?: boolean;\r\n"
        "  readOnly?: boolean;\r\n"
        "  gridLines?: boolean;\r\n"
        "  hints?: boolean;\r\n"
        "  undefinedText?: string;\r\n"
        "  buttonsAlwaysVisible?: boolean;\r\n"
        "  changeOnTyping?: boolean;\r\n"
        "  lookupButtons?: boolean | ((record: any, field: string, button: string)=> boolean);\r\n"
        "}\r\n"
        "\r\n"
        "declare interface FileOptions {\r\n"
        "  flags?: string /* r/r+/w/w+/a/a+ */;\r\n"
        "  position?: 0;\r\n"
        "  overwrite?: boolean |false;\r\n"
        "  encoding?: string | 'utf-8';\r\n"
        "  shareExclusive?: boolean | false;\r\n"
        "  shareRead?: boolean | false;\r\n"
        "  shareWrite?: boolean | false;\r\n"
        "  shareAll?: boolean | true;\r\n"
        "}\r\n"
        "\r\n"
        "declare class AttributeEvent {\r\n"
        "  readonly target: any /*Attribute | __record*/;\r\n"
        "  readonly originalTarget: any /*View*/;\r\n"
        "}\r\n"
        "declare class AttributeKeyEvent extends AttributeEvent {\r\n"
        "  readonly keyCode: number;\r\n"
        "  readonly key: string;\r\n"
        "  readonly shift: boolean;\r\n"
        "  readonly alt: boolean;\r\n"
        "  readonly ctrl: boolean;\r\n"
        "}\r\n"
        "declare class AttributeMouseEvent extends AttributeEvent {\r\n"
        "  readonly x: number;\r\n"
        "  readonly y: number;\r\n"
        "  readonly left: boolean;\r\n"
        "  readonly middle: boolean;\r\n"
        "  readonly right: boolean;\r\n"
        "  readonly shift: boolean;\r\n"
        "  readonly alt: boolean;\r\n"
        "  readonly ctrl: boolean;\r\n"
        "  readonly button?: string;\r\n"
        "}\r\n"
        "declare class ViewEvent {\r\n"
        "  readonly target: View;\r\n"
        "  readonly originalTarget: View;\r\n"
        "}\r\n"
        "declare class ViewCloseEvent extends ViewEvent {\r\n"
        "  cancel: boolean;\r\n"
        "}\r\n"
        "declare class ViewDropEvent extends ViewEvent {\r\n"
        "  readonly files: any[];\r\n"
        "  readonly ctrl: boolean;\r\n"
        "}\r\n"
        "declare class DialogViewCloseEvent extends ViewCloseEvent {\r\n"
        "  readonly result: any;\r\n"
        "  readonly button: string;\r\n"
        "}\r\n"
        "declare class ViewKeyEvent extends ViewEvent {\r\n"
        "  readonly keyCode: number;\r\n"
        "  readonly key: string;\r\n"
        "  readonly shift: boolean;\r\n"
        "  readonly alt: boolean;\r\n"
        "  readonly ctrl: boolean;\r\n"
        "  handled: boolean;\r\n"
        "}\r\n"
        "declare class ViewMouseEvent extends ViewEvent {\r\n"
        "  readonly x: number;\r\n"
        "  readonly y: number;\r\n"
        "  readonly left: boolean;\r\n"
        "  readonly middle: boolean;\r\n"
        "  readonly right: boolean;\r\n"
        "  readonly shift: boolean;\r\n"
        "  readonly alt: boolean;\r\n"
        "  readonly ctrl: boolean;\r\n"
        "  readonly button?: string;\r\n"
        "  handled: boolean;\r\n"
        "}\r\n"
        "declare class AppEvent {\r\n"
        "  readonly target: any /*App*/;\r\n"
        "  readonly originalTarget: any /*App*/;\r\n"
        "}\r\n"
        "declare class AppCloseEvent extends AppEvent {\r\n"
        "  cancel: boolean;\r\n"
        "}\r\n"
        "declare class AppKeyEvent extends AppEvent {\r\n"
        "  readonly keyCode: number;\r\n"
        "  readonly key: string;\r\n"
        "  readonly shift: boolean;\r\n"
        "  readonly alt: boolean;\r\n"
        "  readonly ctrl: boolean;\r\n"
        "  handled: boolean;\r\n"
        "}\r\n"
        "declare class AppMouseEvent extends AppEvent {\r\n"
        "  readonly x: number;\r\n"
        "  readonly y: number;\r\n"
        "  readonly left: boolean;\r\n"
        "  readonly middle: boolean;\r\n"
        "  readonly right: boolean;\r\n"
        "  readonly shift: boolean;\r\n"
        "  readonly alt: boolean;\r\n"
        "  readonly ctrl: boolean;\r\n"
        "  readonly button?: string;\r\n"
        "  handled: boolean;\r\n"
        "}\r\n"
        "\r\n");
    return text;
}

namespace {

// Builds the object behind the script's AttributeValue constructor. With a label or an icon, the
// first argument is the value itself: new AttributeValue(d, "One") stores d even when d is a
// dictionary. With neither, the model may first read the argument as an existing or described
// value.
TUIAttributeValue* NewAttributeValue(Tv8Context* AContext, const TVariant& AValueOrDict, const QString& ALabel,
                                     const QString& AIcon) {
    // Declared before the reference, so it is destroyed after it: if a later step throws, the
    // object is released while the context scope is still in place.
    TContextScope scope(AContext);
    TRef<TUIAttributeValue> made;
    // The order of the tests matters: with a label or icon the check is not run at all and the
    // reference stays empty for the branch below. An empty string counts as not given, so passing
    // "" for both still leads to the check.
    if (ALabel.isEmpty() && AIcon.isEmpty() && TUIAttributeValue::IsAttributeValueObject(&scope, AValueOrDict, made))
        return Give(std::move(made));
    // The value as it stands, also a script object: the constructor of the model would read one.
    made = MakeRef<TUIAttributeValue>();
    // The object is made without arguments and so has been told no context; it is set here by
    // hand, before the value, which may be a script object, is stored.
    made->_js_context = AContext;
    made->SetValue(AValueOrDict);
    made->SetLabel(ALabel);
    made->SetIcon(AIcon);
    return Give(std::move(made));
}

// Works like NewAttributeValue with an identifier added, but the check comes first whatever the
// other arguments are. When the first argument is accepted as a design property value, that object
// is returned as it is; label, icon and identifier are applied only to an object newly made here.
TUIDesignPropertyValue* NewDesignPropertyValue(Tv8Context* AContext, const TVariant& AValueOrDict,
                                               const QString& ALabel, const QString& AIcon,
                                               const QString& AIdentifier) {
    TContextScope scope(AContext);
    TRef<TUIDesignPropertyValue> made;
    // On success the check has filled the reference, and the move hands it on; it must not be used
    // after that.
    if (TUIDesignPropertyValue::IsDesignPropertyValueObject(&scope, AValueOrDict, made)) return Give(std::move(made));
    made = MakeRef<TUIDesignPropertyValue>();
    made->_js_context = AContext;
    made->SetValue(AValueOrDict);
    made->SetLabel(ALabel);
    made->SetIcon(AIcon);
    made->SetJSIdentifier(AIdentifier);
    return Give(std::move(made));
}

// Builds the list behind the AttributeValues constructor. An argument that the model does not
// accept as a list is no error: the script gets a new, empty list that it can fill with append.
TUIAttributeValues* NewAttributeValues(Tv8Context* AContext, const TVariant& AValues) {
    TContextScope scope(AContext);
    TRef<TUIAttributeValues> made;
    // The check fills the reference itself when it succeeds, so the context is set only on the
    // list made in this branch.
    if (!TUIAttributeValues::IsAttributeValuesObject(&scope, AValues, made)) {
        made = MakeRef<TUIAttributeValues>();
        made->_js_context = AContext;
    }
    return Give(std::move(made));
}

// Valid indexes run from 0 to Count() - 1: with three values 2 is in range, 3 and -1 are not, and
// an empty list has none. The indexed reader and the indexed delete both ask here before they
// touch the list.
bool InRange(TUIAttributeValues* AList, int32_t AIndex) {
    return AIndex >= 0 && AIndex < AList->Count();
}

} // namespace

// Each registration pairs a callable with its TypeScript text. The text is a plain string that the
// C++ compiler cannot check against the callable, so a changed parameter or result has to be
// changed in both.
void ExportAttributeValueClasses(TScriptExport& AExport) {
    // The class handle is kept because the design class below names it as its base and the
    // interface declaration needs it too.
    auto* value = AExport.Class<TUIAttributeValue>(QStringLiteral("AttributeValue"));
    value->New<TVariant, QString, QString>(
             [](Tv8Context* AContext, const QString&, V8Persistent, const TVariant& AValueOrDict,
                const QString& ALabel, const QString& AIcon) {
                 return NewAttributeValue(AContext, AValueOrDict, ALabel, AIcon);
             },
             QStringLiteral("constructor( valueOrDict: any | AttributeValueIntf, label?: string, icon?: string )"))
        ->Property<QString>(
            QStringLiteral("label"), [](Tv8Context*, TUIAttributeValue* AValue) { return AValue->GetLabel(); },
            [](Tv8Context*, TUIAttributeValue* AValue, const QString& ALabel) { AValue->SetLabel(ALabel); },
            QStringLiteral("label: string"))
        ->Property<TVariant>(
            QStringLiteral("value"), [](Tv8Context*, TUIAttributeValue* AValue) { return AValue->GetValue(); },
            [](Tv8Context*, TUIAttributeValue* AValue, const TVariant& AData) { AValue->SetValue(AData); },
            QStringLiteral("value: any"))
        ->Property<QString>(
            QStringLiteral("icon"), [](Tv8Context*, TUIAttributeValue* AValue) { return AValue->GetIcon(); },
            [](Tv8Context*, TUIAttributeValue* AValue, const QString& AIcon) { AValue->SetIcon(AIcon); },
            QStringLiteral("icon: string"));
    AExport.DeclareInterface(value);

    // Only the identifier is registered here. Label, value and icon come from the base class
    // through Inherits, so a change to those members above reaches design property values as well.
    auto* design = AExport.Class<TUIDesignPropertyValue>(QStringLiteral("DesignPropertyValue"));
    design
        ->New<TVariant, QString, QString, QString>(
            [](Tv8Context* AContext, const QString&, V8Persistent, const TVariant& AValueOrDict, const QString& ALabel,
               const QString& AIcon, const QString& AIdentifier) {
                return NewDesignPropertyValue(AContext, AValueOrDict, ALabel, AIcon, AIdentifier);
            },
            QStringLiteral("constructor( valueOrDict: any | DesignPropertyValueIntf, label?: string, icon?: string, "
                           "identifier?: string )"))
        ->Inherits(value)
        ->Property<QString>(
            QStringLiteral("identifier"),
            [](Tv8Context*, TUIDesignPropertyValue* AValue) { return AValue->GetJSIdentifier(); },
            [](Tv8Context*, TUIDesignPropertyValue* AValue, const QString& AIdentifier) {
                AValue->SetJSIdentifier(AIdentifier);
            },
            QStringLiteral("identifier: string"));
    AExport.DeclareInterface(design);

    // Values enter the list through the constructor or append; the nullptr in the indexed property
    // takes the place of a writer, so there is no assignment by index.
    AExport.Class<TUIAttributeValues>(QStringLiteral("AttributeValues"))
        ->New<TVariant>([](Tv8Context* AContext, const QString&, V8Persistent,
                           const TVariant& AValues) { return NewAttributeValues(AContext, AValues); },
                        QStringLiteral("constructor( values: AttributeValueArray | any[] )"))
        ->Function<TUIAttributeValue*, TVariant>(
            QStringLiteral("append"),
            [](Tv8Context*, TUIAttributeValues* AList, const TVariant& AValue) {
                // A value that holds no object and an object of another class both end as null
                // after the cast, so the one test below covers them.
                auto* value = dynamic_cast<TUIAttributeValue*>(UIScript::ObjectOf(AValue));
                // The lines below use the pointer without a further test, so they rely on Refuse
                // not returning.
                if (!value) Wrappers::Refuse(SValueExpected);
                // The cast picks the interface the list works with. The same object is then
                // returned, which lets a script go on with it, as in list.append(v).label = "One".
                AList->Add(static_cast<IUIAttributeValue*>(value));
                return value;
            },
            QStringLiteral("append( attributeValue: AttributeValue ): AttributeValue"))
        ->Function<void, TVariant>(
            QStringLiteral("delete"), [](Tv8Context*, TUIAttributeValues* AList, const TVariant& AValue) { AList->Delete(AValue); },
            QStringLiteral("delete( value: any )"))
        ->Function<TUIAttributeValue*, TVariant>(
            QStringLiteral("get"),
            [](Tv8Context*, TUIAttributeValues* AList, const TVariant& AValue) -> TUIAttributeValue* {
                // Searches from the front and compares stored values, not labels. With duplicates
                // the first wins: if items 0 and 3 both hold 1, get(1) returns item 0.
                for (int32_t i = 0; i < AList->Count(); ++i)
                    if (TVarUtils::IsSame(AList->Item(i)->GetValue(), AValue)) return AList->Item(i);
                // No match is an ordinary result and raises no error, so callers have to expect a
                // missing value.
                return nullptr;
            },
            QStringLiteral("get( value: any ): AttributeValue"))
        ->Function<void>(
            QStringLiteral("clear"), [](Tv8Context*, TUIAttributeValues* AList) { AList->Clear(); },
            QStringLiteral("clear(): void"))
        ->IndexedProperty<TUIAttributeValue*>(
            [](Tv8Context*, TUIAttributeValues* AList, int32_t AIndex) {
                // The range test keeps Item from being called with a bad index; reading list[3] on
                // a list of three gives the null pointer instead.
                return InRange(AList, AIndex) ? AList->Item(AIndex) : nullptr;
            },
            nullptr, [](Tv8Context*, TUIAttributeValues* AList) { return AList->Count(); },
            [](Tv8Context*, TUIAttributeValues* AList, int32_t AIndex) {
                // Here the argument is a position, while the delete member above passes on a value
                // from the script. A position outside the list is ignored.
                if (InRange(AList, AIndex)) AList->Delete(AIndex);
            },
            QStringLiteral("[Symbol.iterator](): Iterator<AttributeValue>"))
        ->Iterable()
        ->TypeDefine(QStringLiteral("readonly length: number"));
}
