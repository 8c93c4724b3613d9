// The font, font style and margins objects of the user interface as scripts see them: plain stored
// values here; a view's own kinds (Client.UIView) ask and tell the view host as well.
#include "Client/model/Client.UIFont.h"

#include "Common/Common.Utils.h"

const QString TUIFont::SDefaultName = QStringLiteral("Segoe UI");

void TUIFontStyle::Assign(TUIFontStyle* ASource) {
    fBold = ASource && ASource->fBold;
    fItalic = ASource && ASource->fItalic;
    fUnderline = ASource && ASource->fUnderline;
    fStrikeout = ASource && ASource->fStrikeout;
}

TUIFont::TUIFont(TSession* ASession) : TUIScriptObject(ASession) {}

TUIFont::~TUIFont() = default;

TRef<TUIFontStyle> TUIFont::NewStyle() {
    return TRef<TUIFontStyle>(new TUIFontStyle(fSession));
}

TUIFontStyle* TUIFont::GetStyle() {
    if (!fStyle) fStyle = NewStyle();
    return fStyle.get();
}

void TUIFont::SetStyle(TUIFontStyle* AStyle) {
    GetStyle()->Assign(AStyle);
}

void TUIFont::Assign(TUIFont* ASource) {
    fName = ASource ? ASource->fName : SDefaultName;
    fSize = ASource ? ASource->fSize : DefaultSize;
    SetStyle(ASource ? ASource->fStyle.get() : nullptr);
}

void TUIMargins::Assign(TUIMargins* ASource) {
    for (size_t i = 0; i < fSides.size(); ++i)
        fSides[i] = ASource ? ASource->fSides[i] : TUISize{};
}

// ---------------------------------------------------------------------------------------------
// The property list of layout code, and fonts and margins from script values

QString TUIFont::JavascriptProperites() {
    QStringList entries;
    if (!fName.isEmpty() && fName.compare(SDefaultName, Qt::CaseInsensitive) != 0)
        entries << QStringLiteral("name: ") + QuotedJsString(fName);
    if (fSize != 0 && fSize != DefaultSize) entries << QStringLiteral("size: ") + QString::number(fSize);
    TUIFontStyle* style = GetStyle();
    QStringList flags;
    if (style->GetBold()) flags << QStringLiteral("bold: true");
    if (style->GetItalic()) flags << QStringLiteral("italic: true");
    if (style->GetUnderline()) flags << QStringLiteral("underline: true");
    if (style->GetStrikeout()) flags << QStringLiteral("strikethrough: true");
    if (!flags.isEmpty()) entries << QStringLiteral("style: { ") + flags.join(QStringLiteral(", ")) + QStringLiteral(" }");
    return entries.join(QStringLiteral(", "));
}

bool TUIFont::IsFontObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIFont>& AFont) {
    AFont = TRef<TUIFont>(dynamic_cast<TUIFont*>(UIScript::ObjectOf(AValue)));
    if (AFont) return true;
    Tv8Object* dictionary = UIScript::PlainObjectOf(AValue);
    if (!dictionary) return false;
    AFont = MakeRef<TUIFont>(static_cast<TSession*>(nullptr));
    AFont->_js_context = ASession ? ASession->_js_context : nullptr;
    // A key that is left out keeps the default, so that a written font reads back equal.
    const TVariant name = ScriptBinding()->Get(dictionary, QStringLiteral("name"));
    if (VarHasValue(name)) AFont->SetName(V2Str(name));
    const TVariant size = ScriptBinding()->Get(dictionary, QStringLiteral("size"));
    if (VarHasValue(size)) AFont->SetSize(V2Int(size, DefaultSize));
    const TVariant styleValue = ScriptBinding()->Get(dictionary, QStringLiteral("style"));
    if (auto* style = dynamic_cast<TUIFontStyle*>(UIScript::ObjectOf(styleValue))) {
        AFont->SetStyle(style);
    } else if (Tv8Object* flags = UIScript::PlainObjectOf(styleValue)) {
        auto flag = [&](const char* AKey) {
            return UIScript::ToBoolean(ScriptBinding()->Get(flags, QString::fromLatin1(AKey)), false);
        };
        TUIFontStyle* own = AFont->GetStyle();
        own->SetBold(flag("bold"));
        own->SetItalic(flag("italic"));
        own->SetUnderline(flag("underline"));
        own->SetStrikeout(flag("strikethrough"));
    }
    return true;
}

bool TUIMargins::IsMarginsObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIMargins>& AMargins) {
    AMargins = TRef<TUIMargins>(dynamic_cast<TUIMargins*>(UIScript::ObjectOf(AValue)));
    if (AMargins) return true;
    Tv8Object* dictionary = UIScript::PlainObjectOf(AValue);
    if (!dictionary) return false;
    const TRef<TUIMargins> margins = MakeRef<TUIMargins>(static_cast<TSession*>(nullptr));
    margins->_js_context = ASession ? ASession->_js_context : nullptr;
    const std::pair<const char*, TUISide> sides[] = {
        {"left", TUISide::Left}, {"top", TUISide::Top}, {"right", TUISide::Right}, {"bottom", TUISide::Bottom}};
    for (const auto& [key, side] : sides) {
        const TVariant value = ScriptBinding()->Get(dictionary, QString::fromLatin1(key));
        if (VarHasValue(value)) margins->SetSide(side, value);
    }
    AMargins = margins;
    return true;
}

TUIMargins* TUIMargins::Empty() {
    static const TRef<TUIMargins> empty = MakeRef<TUIMargins>(static_cast<TSession*>(nullptr));
    return empty.get();
}
