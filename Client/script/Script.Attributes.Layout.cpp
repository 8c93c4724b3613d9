// The layout classes: panels, horizontal splits, sheets, spaces, buttons, images, commands and
// attribute lists, with their dictionary interfaces.
#include "Client/script/Script.Attributes.Design.h"
#include "Client/script/Script.Attributes.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.JS.h"
#include "Common/Common.Utils.h"

using namespace AttributesScript;

namespace {

// The list a value stands for: a list itself or one made from an array; none for anything else.
TRef<TUIAttributes> ListOf(Tv8Context* AContext, const TVariant& AValue) {
    TContextScope scope(AContext);
    TRef<TUIAttributes> list;
    if (!TUIAttributes::IsAttributesObject(&scope, AValue, list)) return {};
    return list;
}

// A layout attribute of class T itself, or one from a dictionary (of the class its kind selects);
// otherwise a new empty one of class T.
template <class T> TRef<TUIAttribute> FromDictionary(Tv8Context* AContext, const TVariant& ADict) {
    TContextScope scope(AContext);
    TRef<TUIAttribute> made;
    if (TUIAttribute::IsAttributeObjectOfKind<T>(&scope, ADict, made)) return made;
    made = MakeRef<T>();
    made->_js_context = AContext;
    return made;
}

// A container from a dictionary and the list given second (which becomes its attributes).
template <class T>
TUIAttribute* NewContainer(Tv8Context* AContext, const TVariant& ADict, const TVariant& AAttributes) {
    TRef<TUIAttribute> made = FromDictionary<T>(AContext, ADict);
    if (const TRef<TUIAttributes> list = ListOf(AContext, AAttributes)) made->SetAttributes(list.get());
    return Give(std::move(made));
}

// The layout classes' label members (caption, text) under the show rule.
template <class T> auto LabelMember(TClassTemplateT<T>* AClass, const char* AName, const char* ADeclaration) {
    return AClass->template Property<TVariant>(
        QLatin1String(AName), [](Tv8Context*, T* A) { return ShownLabel(A); },
        [](Tv8Context*, T* A, const TVariant& V) { SetShownLabel(A, V); }, QLatin1String(ADeclaration));
}

template <class T> auto GridLinesMember(TClassTemplateT<T>* AClass) {
    return AClass->template Property<TVariant>(
        QStringLiteral("gridLines"), [](Tv8Context*, T* A) { return A->GetGridLines(); },
        [](Tv8Context*, T* A, const TVariant& V) { A->SetGridLines(V); }, QStringLiteral("gridLines: boolean"));
}

template <class T>
auto DesignMember(TClassTemplateT<T>* AClass, const char* AScriptName, QString (*ARows)(TUIAttribute*)) {
    const QString scriptName = QLatin1String(AScriptName);
    return AClass->template Function<TVariant>(QStringLiteral("__designProperties"),
                                               [scriptName, ARows](Tv8Context* C, T* A) {
                                                   return AttributeDesignRows(C, scriptName, ARows(A), A);
                                               });
}

const QString SVisibleChoices = Choices("Visible", "Collapsed", false);

QString PanelRows(TUIAttribute* A) {
    return DesignRow("name", "String") + DesignRow("caption", "String") + CommonDesignRows(A, true) +
           DesignRow("header", "Boolean", QStringLiteral("true"), SVisibleChoices) +
           DesignRow("headerBackground", "String", QStringLiteral("\"BtnFace\""), QStringLiteral("__colors")) +
           DesignRow("border", "Boolean", QStringLiteral("true"), SVisibleChoices) +
           DesignRow("borderColor", "String", QStringLiteral("\"BtnShadow\""), QStringLiteral("__colors")) +
           DesignRow("borderRadius", "Integer", QStringLiteral("0")) +
           DesignRow("gridLines", "Boolean", QStringLiteral("true"), Choices("Visible", "Collapsed", true));
}
QString SheetRows(TUIAttribute* A) {
    return DesignRow("name", "String") + CommonDesignRows(A, true) + DesignRow("activePageIndex", "Integer") +
           DesignRow("gridLines", "Boolean", QStringLiteral("true"), Choices("Visible", "Collapsed", true));
}
QString SpaceRows(TUIAttribute* A) {
    return DesignRow("name", "String") + DesignRow("text", "String") + CommonDesignRows(A, true);
}
QString ButtonRows(TUIAttribute*) {
    return DesignRow("name", "String") + DesignRow("caption", "String") + DesignRow("hint", "String") +
           DesignRow("icon", "String") + DesignRow("shortcut", "String") +
           DesignRow("visible", "Boolean", QStringLiteral("true"), SVisibleChoices) +
           DesignRow("enabled", "Boolean", QStringLiteral("true"), Choices("Yes", "No", false)) +
           DesignRow("width", "String") + DesignRow("height", "String") + DesignRow("margins", "Object") +
           DesignRow("font", "Object");
}
QString ImageRows(TUIAttribute*) {
    QString kinds = QStringLiteral("[ ");
    for (const char* kind : {"Binary", "Base64", "File", "Url", "Icon"})
        kinds += QStringLiteral("%2new DesignPropertyValue( ImageKind.%1, \"%1\", undefined, \"ImageKind.%1\" )")
                     .arg(QLatin1String(kind), kinds.size() > 2 ? QStringLiteral(", ") : QString());
    kinds += QStringLiteral(" ]");
    return DesignRow("name", "String") + DesignRow("imageKind", "Integer", QStringLiteral("ImageKind.Icon"), kinds) +
           DesignRow("image", "String") + DesignRow("proportional", "Boolean", QStringLiteral("false")) +
           DesignRow("stretch", "Boolean", QStringLiteral("false")) +
           DesignRow("transparent", "Boolean", QStringLiteral("false")) + DesignRow("hint", "String") +
           DesignRow("visible", "Boolean", QStringLiteral("true"), SVisibleChoices) + DesignRow("width", "String") +
           DesignRow("height", "String") + DesignRow("margins", "Object");
}

// The names the layout interfaces omit from the attribute's.
const QStringList SOmitA = {QStringLiteral("kind"),          QStringLiteral("label"),
                            QStringLiteral("labelWidth"),    QStringLiteral("labelAlignment"),
                            QStringLiteral("labelSuffix"),   QStringLiteral("labelRequiredText"),
                            QStringLiteral("labelOptionalText"), QStringLiteral("labelStyled"),
                            QStringLiteral("value"),         QStringLiteral("getValue"),
                            QStringLiteral("setValue"),      QStringLiteral("oldValue"),
                            QStringLiteral("defaultValue"),  QStringLiteral("values"),
                            QStringLiteral("getValues"),     QStringLiteral("readOnly"),
                            QStringLiteral("getReadOnly"),   QStringLiteral("formatDisplay"),
                            QStringLiteral("formatEdit"),    QStringLiteral("editorUnderlined")};
const QStringList SOmitB = QStringList{QStringLiteral("kind"), QStringLiteral("attributes")} + SOmitA.mid(1);
const QStringList SOmitC =
    QStringList{QStringLiteral("kind"), QStringLiteral("attributes"), QStringLiteral("expanded")} + SOmitA.mid(1);

void DeclareLayoutInterface(TScriptExport& AExport, TClassTemplate* AClass, const QStringList& AExclude,
                            const QStringList& AAdditional, const QStringList& AOmit, bool AReadOnly = false) {
    AExport.DeclareInterface(AClass, AExclude, AAdditional, AOmit, AReadOnly);
}

// An index into the list, or a refusal naming it.
int32_t IndexIn(TUIAttributes* AList, const TVariant& AIndex) {
    const int32_t index = V2Int(AIndex);
    if (index < 0 || index >= AList->Count()) Wrappers::Refuse(SIndexOutOfBounds.arg(index));
    return index;
}

bool IsName(const TVariant& AValue) {
    return AValue.IsString();
}
bool IsIndex(const TVariant& AValue) {
    return AValue.VType() != varBoolean && VarTypeIsNumeric(AValue.VType());
}

TUIAttribute* Get(TUIAttributes* AList, const TVariant& AIndexOrName) {
    if (IsName(AIndexOrName)) return dynamic_cast<TUIAttribute*>(AList->TAttributes::Find(V2Str(AIndexOrName)));
    if (!IsIndex(AIndexOrName)) Wrappers::Refuse(SUnsupportedParameter);
    return AList->Attribute(IndexIn(AList, AIndexOrName));
}

TUIAttribute* AttributeArgument(const TVariant& AValue) {
    auto* attribute = dynamic_cast<TUIAttribute*>(UIScript::ObjectOf(AValue));
    if (!attribute) Wrappers::Refuse(SAttributeExpected);
    return attribute;
}

bool InRange(TUIAttributes* AList, int32_t AIndex) {
    return AIndex >= 0 && AIndex < AList->Count();
}

} // namespace

void ExportLayoutAttributeClasses(TScriptExport& AExport) {
    auto* attribute = AExport.Class<TUIAttribute>(QStringLiteral("Attribute"));
    const QString attributesOf = QStringLiteral("attributes?: Attributes | AttributeArray");
    const QString options = QStringLiteral("options?: ViewOptions");

    auto* panel = AExport.Class<TUIAttributePanel>(QStringLiteral("AttributePanel"));
    panel
        ->New<TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& D, const TVariant& L) {
                return NewContainer<TUIAttributePanel>(C, D, L);
            },
            QStringLiteral("constructor( dict: AttributePanelIntf, attributes?: Attributes | AttributeArray )"))
        ->Inherits(attribute);
    LabelMember(panel, "caption", "caption: string")
        ->Property<bool>(
            QStringLiteral("header"), [](Tv8Context*, TUIAttributePanel* P) { return P->GetHeader(); },
            [](Tv8Context*, TUIAttributePanel* P, const bool& V) { P->SetHeader(V); }, QStringLiteral("header: boolean"))
        ->Property<TVariant>(
            QStringLiteral("headerBackground"),
            [](Tv8Context*, TUIAttributePanel* P) { return TVariant(P->GetHeaderBackground()); },
            [](Tv8Context*, TUIAttributePanel* P, const TVariant& V) { P->SetHeaderBackground(V2Str(V)); },
            QStringLiteral("headerBackground: string"))
        ->Property<bool>(
            QStringLiteral("border"), [](Tv8Context*, TUIAttributePanel* P) { return P->GetBorder(); },
            [](Tv8Context*, TUIAttributePanel* P, const bool& V) { P->SetBorder(V); }, QStringLiteral("border: boolean"))
        ->Property<TVariant>(
            QStringLiteral("borderColor"), [](Tv8Context*, TUIAttributePanel* P) { return TVariant(P->GetBorderColor()); },
            [](Tv8Context*, TUIAttributePanel* P, const TVariant& V) { P->SetBorderColor(V2Str(V)); },
            QStringLiteral("borderColor: string"))
        ->Property<int32_t>(
            QStringLiteral("borderRadius"), [](Tv8Context*, TUIAttributePanel* P) { return P->GetBorderRadius(); },
            [](Tv8Context*, TUIAttributePanel* P, const int32_t& V) { P->SetBorderRadius(V); },
            QStringLiteral("borderRadius: number"));
    GridLinesMember(panel);
    DesignMember(panel, "__attributePanel.__DesignProperties.js", &PanelRows);
    DeclareLayoutInterface(AExport, panel, {QStringLiteral("get attributes(): Attributes")}, {attributesOf, options}, SOmitA);

    auto* split = AExport.Class<TUIAttributeHorizontalSplit>(QStringLiteral("AttributeHorizontalSplit"));
    split
        ->New<TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& D, const TVariant& L) {
                TContextScope scope(C);
                TRef<TUIAttribute> made;
                if (!TUIAttribute::IsAttributeObjectOfKind<TUIAttributeHorizontalSplit>(&scope, D, made)) {
                    made = MakeRef<TUIAttributeHorizontalSplit>();
                    made->_js_context = C;
                    if (const TRef<TUIAttributes> list = ListOf(C, D)) made->SetAttributes(list.get());
                }
                if (const TRef<TUIAttributes> list = ListOf(C, L)) made->SetAttributes(list.get());
                return Give(std::move(made));
            },
            QStringLiteral("constructor( attributesOrDict: AttributeHorizontalSplitIntf | Attributes | AttributeArray, "
                           "attributes?: Attributes | AttributeArray )"))
        ->Inherits(attribute);
    DeclareLayoutInterface(AExport, split, {QStringLiteral("get attributes(): Attributes")}, {attributesOf, options}, SOmitA);

    auto* sheet = AExport.Class<TUIAttributeSheet>(QStringLiteral("AttributeSheet"));
    sheet
        ->New<TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& D, const TVariant& L) {
                return NewContainer<TUIAttributeSheet>(C, D, L);
            },
            QStringLiteral("constructor( dict: AttributeSheetIntf, sheetPages?: Attributes | AttributeArray )"))
        ->Inherits(attribute)
        ->Property<TVariant>(
            QStringLiteral("pages"),
            [](Tv8Context*, TUIAttributeSheet* S) {
                return UIScript::VariantOf(dynamic_cast<TUIAttributes*>(S->GetAttributes().get()));
            },
            [](Tv8Context*, TUIAttributeSheet* S, const TVariant& V) {
                S->SetAttributes(dynamic_cast<TUIAttributes*>(UIScript::ObjectOf(V)));
            },
            QStringLiteral("get pages(): Attributes"))
        ->TypeDefine(QStringLiteral("set pages(m: Attributes | AttributeArray): void"))
        ->Property<TVariant>(
            QStringLiteral("activePage"),
            [](Tv8Context*, TUIAttributeSheet* S) {
                const TRef<IUIAttributes> pages = S->GetAttributes();
                auto* list = dynamic_cast<TUIAttributes*>(pages.get());
                const int32_t index = S->GetActivePage();
                return UIScript::VariantOf(list && InRange(list, index) ? list->Attribute(index) : nullptr);
            },
            nullptr, QStringLiteral("readonly activePage: Attribute"))
        ->Property<int32_t>(
            QStringLiteral("activePageIndex"), [](Tv8Context*, TUIAttributeSheet* S) { return S->GetActivePage(); },
            [](Tv8Context*, TUIAttributeSheet* S, const int32_t& V) { S->SetActivePage(V); },
            QStringLiteral("activePageIndex: number"));
    GridLinesMember(sheet);
    DesignMember(sheet, "__attributeSheet.__DesignProperties.js", &SheetRows);
    DeclareLayoutInterface(AExport, sheet, {QStringLiteral("get pages(): Attributes")},
                           {QStringLiteral("pages?: Attributes | AttributeArray"), options}, SOmitB);

    auto* space = AExport.Class<TUIAttributeSpace>(QStringLiteral("AttributeSpace"));
    space
        ->New<TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& D) {
                return Give(FromDictionary<TUIAttributeSpace>(C, D));
            },
            QStringLiteral("constructor( dict?: AttributeSpaceIntf )"))
        ->Inherits(attribute);
    LabelMember(space, "text", "text: string");
    DesignMember(space, "__attribute.__DesignProperties.js", &SpaceRows);
    DeclareLayoutInterface(AExport, space, {}, {}, SOmitB);

    auto* button = AExport.Class<TUIAttributeButton>(QStringLiteral("AttributeButton"));
    button
        ->New<TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& D) {
                return Give(FromDictionary<TUIAttributeButton>(C, D));
            },
            QStringLiteral("constructor( dict: AttributeButtonIntf )"))
        ->Inherits(attribute)
        ->Property<TVariant>(
            QStringLiteral("icon"), [](Tv8Context*, TUIAttributeButton* B) { return TVariant(B->GetIcon()); },
            [](Tv8Context*, TUIAttributeButton* B, const TVariant& V) { B->SetIcon(V2Str(V)); },
            QStringLiteral("icon: string"));
    LabelMember(button, "caption", "caption: string");
    DesignMember(button, "__attributeButton.__DesignProperties.js", &ButtonRows);
    DeclareLayoutInterface(AExport, button, {}, {}, SOmitC);

    auto* image = AExport.Class<TUIAttributeImage>(QStringLiteral("AttributeImage"));
    image
        ->New<TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& D) {
                TContextScope scope(C);
                TRef<TUIAttribute> made;
                if (!TUIAttribute::IsAttributeObjectOfKind<TUIAttributeImage>(&scope, D, made))
                    Wrappers::Refuse(SCannotConstructImage);
                return Give(std::move(made));
            },
            QStringLiteral("constructor( dict: AttributeImageIntf )"))
        ->Inherits(attribute)
        ->Property<TVariant>(
            QStringLiteral("image"), [](Tv8Context*, TUIAttributeImage* I) { return I->GetValue(); },
            [](Tv8Context*, TUIAttributeImage* I, const TVariant& V) { I->SetValue(V); }, QStringLiteral("image: any"))
        ->Property<int32_t>(
            QStringLiteral("imageKind"), [](Tv8Context*, TUIAttributeImage* I) { return I->GetImageKind(); },
            [](Tv8Context*, TUIAttributeImage* I, const int32_t& V) { I->SetImageKind(V); },
            QStringLiteral("imageKind: ImageKind"))
        ->Property<bool>(
            QStringLiteral("proportional"), [](Tv8Context*, TUIAttributeImage* I) { return I->GetProportional(); },
            [](Tv8Context*, TUIAttributeImage* I, const bool& V) { I->SetProportional(V); },
            QStringLiteral("proportional: boolean"))
        ->Property<bool>(
            QStringLiteral("stretch"), [](Tv8Context*, TUIAttributeImage* I) { return I->GetStretch(); },
            [](Tv8Context*, TUIAttributeImage* I, const bool& V) { I->SetStretch(V); }, QStringLiteral("stretch: boolean"))
        ->Property<bool>(
            QStringLiteral("transparent"), [](Tv8Context*, TUIAttributeImage* I) { return I->GetTransparent(); },
            [](Tv8Context*, TUIAttributeImage* I, const bool& V) { I->SetTransparent(V); },
            QStringLiteral("transparent: boolean"));
    DesignMember(image, "__attributeImage.__DesignProperties.js", &ImageRows);
    DeclareLayoutInterface(AExport, image, {}, {}, SOmitC);

    auto* command = AExport.Class<TUIAttributeCommand>(QStringLiteral("AttributeCommand"));
    command
        ->New<TVariant, TVariant, TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& ALabelOrDict, const TVariant& AIcon,
               const TVariant& AShortcut, const TVariant& AFunction) {
                TContextScope scope(C);
                if (UIScript::PlainObjectOf(ALabelOrDict))
                    return Give(MakeRef<TUIAttributeCommand>(&scope, nullptr, ALabelOrDict));
                if (!TUIScriptFunction::IsFunction(AFunction)) Wrappers::Refuse(SCannotConstructCommand);
                return Give(MakeRef<TUIAttributeCommand>(&scope, nullptr, V2Str(ALabelOrDict), V2Str(AIcon),
                                                         V2Str(AShortcut), TUIScriptFunction(AFunction)));
            },
            QStringLiteral("constructor( labelOrDict: string | AttributeCommandIntf, icon?: string, shortcut?: string, "
                           "command?: ()=>any )"))
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, TUIAttributeCommand* M) { return M->Name(); }, nullptr,
            QStringLiteral("readonly name: string"))
        ->Property<QString>(
            QStringLiteral("label"), [](Tv8Context*, TUIAttributeCommand* M) { return M->Label(); }, nullptr,
            QStringLiteral("readonly label: string"))
        ->Property<QString>(
            QStringLiteral("icon"), [](Tv8Context*, TUIAttributeCommand* M) { return M->Icon(); }, nullptr,
            QStringLiteral("readonly icon: string"))
        ->Property<QString>(
            QStringLiteral("shortcut"), [](Tv8Context*, TUIAttributeCommand* M) { return M->Shortcut(); }, nullptr,
            QStringLiteral("readonly shortcut: string"))
        ->Property<TVariant>(
            QStringLiteral("command"), [](Tv8Context*, TUIAttributeCommand* M) { return M->Command().AsVariant(); },
            nullptr, QStringLiteral("readonly command: (a: any /*Attribute | __record*/)=> any"));
    DeclareLayoutInterface(AExport, command, {},
                           {QStringLiteral("enabled?: boolean | ((a: any /*Attribute | __record*/)=>boolean)")}, {}, true);

    AExport.Class<TUIAttributes>(QStringLiteral("Attributes"))
        ->New<TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& A) {
                TRef<TUIAttributes> made = ListOf(C, A);
                if (!made) {
                    made = MakeRef<TUIAttributes>();
                    made->_js_context = C;
                }
                return Give(std::move(made));
            },
            QStringLiteral("constructor( attrs: AttributeArray )"))
        ->Function<TUIAttribute*, TVariant>(
            QStringLiteral("append"),
            [](Tv8Context*, TUIAttributes* L, const TVariant& A) {
                TUIAttribute* attribute = AttributeArgument(A);
                L->Add(static_cast<IAttribute*>(attribute));
                return attribute;
            },
            QStringLiteral("append( a: Attribute ): Attribute"))
        ->Function<void, TVariant>(
            QStringLiteral("delete"),
            [](Tv8Context*, TUIAttributes* L, const TVariant& I) {
                if (IsName(I)) return L->TAttributes::Delete(V2Str(I));
                if (!IsIndex(I)) Wrappers::Refuse(SUnsupportedParameter);
                L->TAttributes::Delete(IndexIn(L, I));
            },
            QStringLiteral("delete( index: number ): void"))
        ->Function<TUIAttribute*, TVariant>(
            QStringLiteral("get"), [](Tv8Context*, TUIAttributes* L, const TVariant& I) { return Get(L, I); },
            QStringLiteral("get( indexOrName: number | string ): Attribute"))
        ->Function<TVariant, TVariant>(
            QStringLiteral("value"),
            [](Tv8Context*, TUIAttributes* L, const TVariant& I) {
                TUIAttribute* found = Get(L, I);
                return found ? found->GetValue() : TVariant();
            },
            QStringLiteral("value( indexOrName: number | string ): any"))
        ->Function<void>(
            QStringLiteral("clear"), [](Tv8Context*, TUIAttributes* L) { L->Clear(); }, QStringLiteral("clear(): void"))
        ->IndexedProperty<TUIAttribute*>(
            [](Tv8Context*, TUIAttributes* L, int32_t I) { return InRange(L, I) ? L->Attribute(I) : nullptr; },
            [](Tv8Context*, TUIAttributes* L, int32_t I, TUIAttribute* const& A) {
                if (!A) Wrappers::Refuse(SAttributeExpected);
                if (InRange(L, I)) L->Set(I, A);
            },
            [](Tv8Context*, TUIAttributes* L) { return L->Count(); },
            [](Tv8Context*, TUIAttributes* L, int32_t I) {
                if (InRange(L, I)) L->TAttributes::Delete(I);
            })
        ->TypeDefines(JSGenerate_ClassArrayManipulationMethodsTypeDefines(QStringLiteral("Attribute"), {}));
}
