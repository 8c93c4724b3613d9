// The light or dark look of the desktop client, decided once per process from the setting "Style"
// and the desktop portal's colour scheme, the effective colours every own control paints with, and
// the map from colour names to colours that layouts, views and scripts use.
//
// Colours keep the 32-bit encoding of layouts and scripts: red in the lowest byte, a system colour
// as 0xFF000000 plus its index; system colours resolve through the active palette. GUI thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPalette>
#include <QString>

#include <cstdint>

using TColor = uint32_t;

inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clTransparent = 0x7FFFFFFF;
inline constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor SystemColor(uint8_t AIndex) {
    return clSystemColor | AIndex;
}
constexpr bool IsSystemColor(TColor AColor) {
    return (AColor & 0xFF000000) == clSystemColor;
}
// 0xRRGGBB as written in CSS and colour pickers, in the colour encoding (0x00BBGGRR).
constexpr TColor RGBToColor(uint32_t ARGB) {
    return ((ARGB >> 16) & 0xFF) | (ARGB & 0xFF00) | ((ARGB & 0xFF) << 16);
}

class TStyleUtils {
public:
    // The desktop portal reports the dark colour scheme.
    static inline bool IsSystemDarkModeEnabled = false;
    // "Style" is "Auto".
    static inline bool IsThemeSystem = false;
    // The light style is in force.
    static inline bool IsThemeLight = true;
    static bool IsThemeDark() { return !IsThemeLight; }

    // Asks the portal's Settings for "org.freedesktop.appearance" "color-scheme" on the session
    // bus: 1 is dark; any other answer, an error or no portal is light.
    static void InitIsSystemDarkModeEnabled();
    // Reads "Style" of SettingsUI (exact comparisons): "Dark" dark, "Auto" the portal's choice,
    // anything else light.
    static void InitTheme();
    // Writes "Style" for the next start ("Dark", "" or "Auto").
    static void SetTheme(const QString& AName);
};

class TStyleColors {
public:
    struct TMapEntry {
        TColor Value;
        QString Name;
    };

    static inline TColor ControlBorderColor = SystemColor(16);
    static inline TColor Default = clDefault;
    static inline TColor Highlight = SystemColor(13);
    static inline TColor HighlightText = SystemColor(14);
    static inline TColor HotLight = SystemColor(26);
    static inline TColor BtnHighlight = SystemColor(20);
    static inline TColor BtnFace = SystemColor(15);
    static inline TColor BtnText = SystemColor(18);
    static inline TColor BtnShadow = SystemColor(16);
    static inline TColor Window = SystemColor(5);
    static inline TColor WindowText = SystemColor(8);
    static inline TColor InfoBk = SystemColor(24);
    static inline TColor InfoText = SystemColor(23);
    static inline TColor GrayText = SystemColor(17);
    static inline TColor Background = SystemColor(1);
    static inline TColor CaptionText = SystemColor(9);
    static inline TColor Menu = SystemColor(4);
    static inline TColor MenuBar = SystemColor(30);
    static inline TColor MenuHighlight = SystemColor(29);
    static inline TColor MenuText = SystemColor(7);
    static inline TColor WindowFrame = SystemColor(6);
    static inline TColor Transparent = clTransparent;

    // Sorted by Name (ordinal, case-sensitive) after InitColors; the maps hold the same entries.
    static inline QList<TMapEntry> Colors;
    static inline QMap<QString, TColor> ColorDict;
    static inline QMap<QString, TColor> ColorDictLowerCase;

    // A system colour resolved through the application's palette; any other colour, and a system
    // colour without a palette role, as it is.
    static TColor EffectiveStyleColor(TColor AColor);
    // The colour to paint with (resolved first; the no-colour and default values give an invalid
    // QColor).
    static QColor ToQColor(TColor AColor);
    static TColor FromQColor(const QColor& AColor);
    // The members as unresolved constants, the maps empty: the state before SetUpStyle.
    static void InitDesignTimeColors();
    // The members resolved through the active palette, and the colour maps filled.
    static void InitColors();
};

// Fusion with the light palette, or with the dark palette of "WindowsDark.vsf" in the program
// folder, which raises EFOpenError when missing or unreadable and EReadError when a line is not a
// palette entry; then InitColors. Called once after the application object exists and before any
// window.
void SetUpStyle();
// The same with the light style whatever the setting says.
void SetUpStyleDefault();
// The dark palette read from a style file (the rules of SetUpStyle).
QPalette LoadStylePalette(const QString& AFileName);
// The light palette of the "Windows" style.
QPalette LightStylePalette();
