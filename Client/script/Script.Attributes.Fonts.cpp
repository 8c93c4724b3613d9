// Margins, Font and FontStyle, with their declarations and design-property rows.
#include "Client/script/Script.Attributes.Design.h"
#include "Client/script/Script.Attributes.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

#include <map>

using namespace AttributesScript;

namespace {

// A side left out, undefined, null or an empty text is the integer 0.
TVariant SideOf(const TVariant& AValue) {
    if (AValue.IsEmpty() || AValue.IsNull() || (AValue.IsString() && V2Str(AValue).isEmpty())) return int32_t(0);
    return AValue;
}

// The font-name choices of a context: made on the first call in it, kept while it lives.
struct TFontNames {
    TRef<Tv8LiveFlag> fLive;
    TRef<TUIAttributeValues> fList;
};

TUIAttributeValues* FontNames(Tv8Context* AContext) {
    static std::map<Tv8Context*, TFontNames> lists;
    for (auto it = lists.begin(); it != lists.end();)
        it = it->second.fLive->fLive ? std::next(it) : lists.erase(it);
    TFontNames& entry = lists[AContext];
    if (entry.fList && entry.fLive == AContext->LiveFlag()) return entry.fList.get();
    entry.fLive = AContext->LiveFlag();
    entry.fList = MakeRef<TUIAttributeValues>();
    entry.fList->_js_context = AContext;
    auto add = [&](const QString& AValue, const QString& ALabel) {
        const TRef<TUIDesignPropertyValue> value = MakeRef<TUIDesignPropertyValue>();
        value->_js_context = AContext;
        value->SetValue(AValue);
        value->SetLabel(ALabel);
        entry.fList->Add(static_cast<IUIAttributeValue*>(value.get()));
    };
    add(QString(), SDefaultParentFont);
    if (const QStringList* fonts = Wrappers::ContextSession(AContext).fAvailableFonts)
        for (QString name : *fonts) {
            while (name.startsWith(QLatin1Char('@'))) name.remove(0, 1);
            add(name, name);
        }
    return entry.fList.get();
}

const QString SMarginRows = DesignRow("left", "String", QStringLiteral("0")) +
                            DesignRow("top", "String", QStringLiteral("0")) +
                            DesignRow("right", "String", QStringLiteral("0")) +
                            DesignRow("bottom", "String", QStringLiteral("0"));
const QString SFontRows = DesignRow("name", "String", QStringLiteral("\"Segoe UI\"")) +
                          DesignRow("size", "Integer", QStringLiteral("10")) + DesignRow("style", "Object");
const QString SFontStyleRows =
    DesignRow("bold", "Boolean", QStringLiteral("false")) + DesignRow("italic", "Boolean", QStringLiteral("false")) +
    DesignRow("underline", "Boolean", QStringLiteral("false")) +
    DesignRow("strikethrough", "Boolean", QStringLiteral("false"));

using TSideGet = TVariant (TUIMargins::*)();
using TSideSet = void (TUIMargins::*)(const TVariant&);
template <TSideGet Get, TSideSet Set>
auto SideMember(TClassTemplateT<TUIMargins>* AClass, const char* AName, const char* ADeclaration) {
    return AClass->Property<TVariant>(
        QLatin1String(AName), [](Tv8Context*, TUIMargins* M) { return (M->*Get)(); },
        [](Tv8Context*, TUIMargins* M, const TVariant& V) { (M->*Set)(V); }, QLatin1String(ADeclaration));
}

using TFlagGet = bool (TUIFontStyle::*)();
using TFlagSet = void (TUIFontStyle::*)(bool);
template <TFlagGet Get, TFlagSet Set>
auto StyleMember(TClassTemplateT<TUIFontStyle>* AClass, const char* AName, const char* ADeclaration) {
    return AClass->Property<bool>(
        QLatin1String(AName), [](Tv8Context*, TUIFontStyle* S) { return (S->*Get)(); },
        [](Tv8Context*, TUIFontStyle* S, const bool& V) { (S->*Set)(V); }, QLatin1String(ADeclaration));
}

} // namespace

void ExportMarginFontClasses(TScriptExport& AExport) {
    auto* margins = AExport.Class<TUIMargins>(QStringLiteral("Margins"));
    margins
        ->New<TVariant, TVariant, TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& L, const TVariant& T, const TVariant& R,
               const TVariant& B) {
                TRef<TUIMargins> made = MakeRef<TUIMargins>(static_cast<TSession*>(nullptr));
                made->_js_context = C;
                made->SetLeft(SideOf(L));
                made->SetTop(SideOf(T));
                made->SetRight(SideOf(R));
                made->SetBottom(SideOf(B));
                return Give(std::move(made));
            },
            QStringLiteral("constructor( left: number | string, top: number | string, right: number | string, bottom: "
                           "number | string ) "))
        ->Function<TVariant>(QStringLiteral("__designProperties"), [](Tv8Context* C, TUIMargins* M) {
            return EvalDesignRows(C, QStringLiteral("__view.margins.__DesignProperties.js"), SMarginRows, M);
        });
    SideMember<&TUIMargins::GetBottom, &TUIMargins::SetBottom>(margins, "bottom", "bottom: number | string");
    SideMember<&TUIMargins::GetRight, &TUIMargins::SetRight>(margins, "right", "right: number | string");
    SideMember<&TUIMargins::GetTop, &TUIMargins::SetTop>(margins, "top", "top: number | string");
    SideMember<&TUIMargins::GetLeft, &TUIMargins::SetLeft>(margins, "left", "left: number | string");
    AExport.Declare(QStringLiteral("declare interface MarginsIntf {\r\n"
                                   "  left?: number | string | 0;\r\n"
                                   "  top?: number | string | 0;\r\n"
                                   "  right?: number | string | 0;\r\n"
                                   "  bottom?: number | string | 0;\r\n"
                                   "}\r\n"
                                   "\r\n"));

    auto* font = AExport.Class<TUIFont>(QStringLiteral("Font"));
    font->New<TVariant, TVariant, TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& AName, const TVariant& ASize,
               const TVariant&, const TVariant& AStyle) {
                TRef<TUIFont> made = MakeRef<TUIFont>(static_cast<TSession*>(nullptr));
                made->_js_context = C;
                made->SetName(V2Str(AName));
                made->SetSize(V2Int(ASize, 0));
                made->SetStyle(dynamic_cast<TUIFontStyle*>(UIScript::ObjectOf(AStyle)));
                return Give(std::move(made));
            },
            QStringLiteral("constructor( name: string, size: number, color: string, style: FontStyle )"))
        ->Function<TVariant>(QStringLiteral("__designProperties"),
                             [](Tv8Context* C, TUIFont* F) {
                                 TVariant rows =
                                     EvalDesignRows(C, QStringLiteral("__view.font.__DesignProperties.js"), SFontRows, F);
                                 const TVariant first = rows.IsArray() ? rows.GetElement(rows.ArrayLowBound()) : TVariant();
                                 if (auto* name = dynamic_cast<TUIAttribute*>(UIScript::ObjectOf(first)))
                                     name->SetPossibleValues(FontNames(C));
                                 return rows;
                             })
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, TUIFont* F) { return F->GetName(); },
            [](Tv8Context*, TUIFont* F, const QString& V) { F->SetName(V); }, QStringLiteral("name: string"))
        ->Property<int32_t>(
            QStringLiteral("size"), [](Tv8Context*, TUIFont* F) { return F->GetSize(); },
            [](Tv8Context*, TUIFont* F, const int32_t& V) { F->SetSize(V); }, QStringLiteral("size: number"))
        ->Property<TVariant>(
            QStringLiteral("style"), [](Tv8Context*, TUIFont* F) { return UIScript::VariantOf(F->GetStyle()); },
            [](Tv8Context*, TUIFont* F, const TVariant& V) {
                F->SetStyle(dynamic_cast<TUIFontStyle*>(UIScript::ObjectOf(V)));
            },
            QStringLiteral("style: FontStyle "));
    AExport.Declare(QStringLiteral("declare interface FontIntf {\r\n"
                                   "  name?: string;\r\n"
                                   "  size?: number;\r\n"
                                   "  style?: FontStyle | FontStyleIntf;\r\n"
                                   "}\r\n"
                                   "\r\n"));

    auto* style = AExport.Class<TUIFontStyle>(QStringLiteral("FontStyle"));
    style
        ->New<TVariant, TVariant, TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& ABold, const TVariant& AItalic,
               const TVariant& AUnderline, const TVariant& AStrikeout) {
                TRef<TUIFontStyle> made = MakeRef<TUIFontStyle>(static_cast<TSession*>(nullptr));
                made->_js_context = C;
                made->SetBold(UIScript::ToBoolean(ABold, false));
                made->SetItalic(UIScript::ToBoolean(AItalic, false));
                made->SetUnderline(UIScript::ToBoolean(AUnderline, false));
                made->SetStrikeout(UIScript::ToBoolean(AStrikeout, false));
                return Give(std::move(made));
            },
            QStringLiteral("constructor( bold: boolean, italic: boolean, underline: boolean, strikethrough: boolean )"))
        ->Function<TVariant>(QStringLiteral("__designProperties"), [](Tv8Context* C, TUIFontStyle* S) {
            return EvalDesignRows(C, QStringLiteral("__view.font.style.__DesignProperties.js"), SFontStyleRows, S);
        });
    StyleMember<&TUIFontStyle::GetStrikeout, &TUIFontStyle::SetStrikeout>(style, "strikethrough", "strikethrough: boolean");
    StyleMember<&TUIFontStyle::GetUnderline, &TUIFontStyle::SetUnderline>(style, "underline", "underline: boolean");
    StyleMember<&TUIFontStyle::GetItalic, &TUIFontStyle::SetItalic>(style, "italic", "italic: boolean");
    StyleMember<&TUIFontStyle::GetBold, &TUIFontStyle::SetBold>(style, "bold", "bold: boolean");
    AExport.DeclareInterface(style);
}
