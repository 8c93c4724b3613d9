// The font, font style and margins objects of the user interface as scripts see them: plain stored
// values here; a view's own kinds (Client.UIView) ask and tell the view host as well.
#pragma once

#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UISize.h"

#include <QString>

#include <array>

class TUIFontStyle : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUIFontStyle)
public:
    explicit TUIFontStyle(TSession* ASession) : TUIScriptObject(ASession) {}

    virtual bool GetBold() { return fBold; }
    virtual bool GetItalic() { return fItalic; }
    virtual bool GetUnderline() { return fUnderline; }
    virtual bool GetStrikeout() { return fStrikeout; }
    virtual void SetBold(bool AValue) { fBold = AValue; }
    virtual void SetItalic(bool AValue) { fItalic = AValue; }
    virtual void SetUnderline(bool AValue) { fUnderline = AValue; }
    virtual void SetStrikeout(bool AValue) { fStrikeout = AValue; }
    // Copies the four flags as they are stored, without the setters; none clears them.
    virtual void Assign(TUIFontStyle* ASource);

    bool fBold = false;
    bool fItalic = false;
    bool fUnderline = false;
    bool fStrikeout = false;
};

class TUIFont : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUIFont)
public:
    static const QString SDefaultName; // "Segoe UI"
    static constexpr int32_t DefaultSize = 10;

    explicit TUIFont(TSession* ASession);
    ~TUIFont() override;

    virtual QString GetName() { return fName; }
    virtual int32_t GetSize() { return fSize; }
    virtual void SetName(const QString& AValue) { fName = AValue; }
    virtual void SetSize(int32_t AValue) { fSize = AValue; }
    // The style object, made on first use.
    TUIFontStyle* GetStyle();
    // Copies the flags of the given style (none clears them) into this font's style.
    virtual void SetStyle(TUIFontStyle* AStyle);
    // Copies name and size as they are stored and the style through SetStyle; none restores
    // "Segoe UI", 10 and no style flags.
    virtual void Assign(TUIFont* ASource);

    // Layout code: the entries that differ from the defaults ("name: 'Arial', size: 12, style: {
    // bold: true }"), empty for a default font.
    QString JavascriptProperites();
    // A font itself, or a new one from a script dictionary: "name", "size" and "style" (its keys
    // "bold", "italic", "underline", "strikethrough"); a key left out keeps the default.
    static bool IsFontObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIFont>& AFont);

    QString fName = SDefaultName;
    int32_t fSize = DefaultSize;

protected:
    // The style object this font makes.
    virtual TRef<TUIFontStyle> NewStyle();

    TRef<TUIFontStyle> fStyle;
};

// The sides of margins, in their order.
enum class TUISide { Left = 0, Top = 1, Right = 2, Bottom = 3 };

class TUIMargins : public TUIScriptObject {
    Q_GADGET
    QV_OBJECT(TUIMargins)
public:
    explicit TUIMargins(TSession* ASession) : TUIScriptObject(ASession) {}

    // The side's text form (TUISize::Get); an unset side reads as the integer 0.
    virtual TVariant GetSide(TUISide ASide) {
        return IsSideSet(ASide) ? fSides[size_t(ASide)].Get() : TVariant(int32_t(0));
    }
    bool IsSideSet(TUISide ASide) const {
        const TUISize& side = fSides[size_t(ASide)];
        return side.HasPixels() || side.HasCharacters() || side.HasProcentage();
    }
    // Raises the size's message for an invalid value and keeps the side.
    virtual void SetSide(TUISide ASide, const TVariant& AValue) { fSides[size_t(ASide)].Set(AValue); }
    TVariant GetLeft() { return GetSide(TUISide::Left); }
    TVariant GetTop() { return GetSide(TUISide::Top); }
    TVariant GetRight() { return GetSide(TUISide::Right); }
    TVariant GetBottom() { return GetSide(TUISide::Bottom); }
    void SetLeft(const TVariant& AValue) { SetSide(TUISide::Left, AValue); }
    void SetTop(const TVariant& AValue) { SetSide(TUISide::Top, AValue); }
    void SetRight(const TVariant& AValue) { SetSide(TUISide::Right, AValue); }
    void SetBottom(const TVariant& AValue) { SetSide(TUISide::Bottom, AValue); }
    // Copies the four sides; none leaves them unset.
    virtual void Assign(TUIMargins* ASource);

    TUISize& Side(TUISide ASide) { return fSides[size_t(ASide)]; }

    // Margins themselves, or new ones from a script dictionary: each of "left", "top", "right" and
    // "bottom" that has a value set in that order (a bad one raises the size's message); sides
    // left out stay unset.
    static bool IsMarginsObject(TSessionBase* ASession, const TVariant& AValue, TRef<TUIMargins>& AMargins);
    // The shared empty margins, made without a script context on first use; read-only by contract.
    static TUIMargins* Empty();

protected:
    std::array<TUISize, 4> fSides{};
};
