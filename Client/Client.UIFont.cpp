#include "Client.UIFont.h"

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
