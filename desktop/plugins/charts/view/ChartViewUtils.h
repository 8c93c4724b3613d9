// The chart library's conversions: the colour names and their texts, the lenient readers of call
// arguments (flags, numbers, whole numbers, texts, colours), the multi-line text form of scripts and
// the picture formats a chart is saved in. The library's own copies, apart from the desktop's UI
// library, which the chart library does not link.
#pragma once

#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class QImage;

namespace QuorvaneCharts {

// 0x00BBGGRR: red in the low byte.
using TColor = uint32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clTransparent = 0x7FFFFFFF;
inline constexpr TColor clBlack = 0x000000;
// The style's window and text colours, taken from the palette when drawn.
inline constexpr TColor clWindow = 0x80000005;
inline constexpr TColor clWindowText = 0x80000008;

inline constexpr TColor RGBToColor(uint32_t ARGB) {
    return ((ARGB & 0xFF) << 16) | (ARGB & 0xFF00) | ((ARGB >> 16) & 0xFF) | (ARGB & 0xFF000000);
}
inline constexpr uint32_t ColorToRGB(TColor AColor) {
    return RGBToColor(AColor);
}

// The colour names, case-sensitive, built from the application's palette of the time (the names
// of the desktop's system colours) and the fixed colours.
class TStyleColors {
public:
    struct TMapEntry {
        TColor Value;
        QString Name;
    };
    static const QList<TMapEntry>& Entries();
    // False for a name that is no key.
    static bool Find(const QString& AName, TColor& AColor);
    // The first name of the colour; false when none has it.
    static bool NameOf(TColor AColor, QString& AName);
};

// The style's RGB value of a colour: the palette's colour for the system colours and the default
// colour, the colour itself otherwise.
TColor EffectiveStyleColor(TColor AColor);

// A colour name (exact case), "#RRGGBB", "$RRGGBB" or a decimal 0xRRGGBB; the default otherwise.
TColor StringToColor(const QString& AText, TColor ADefault);
// The colour's name, else "$" and at least six upper-case hexadecimal digits of RRGGBB.
QString ColorToString(TColor AColor);

bool VarIsNullOrEmptyOrClear(const TVariant& AValue);
inline bool VarHasValue(const TVariant& AValue) {
    return !VarIsNullOrEmptyOrClear(AValue);
}
// A boolean; "True"/"False" in any case, numbers (0 false), "T"/"F"; the default for anything else.
bool V2Bool(const TVariant& AValue, bool ADefault);
// A number; texts in the process locale's number format; the default for anything else.
double V2Float(const TVariant& AValue, double ADefault);
// A 32-bit whole number: integers as they are, floats truncated toward zero, texts as the integer
// parser reads them ("$" or "0x" hexadecimal); the default for every other value and out of range.
int32_t V2Int(const TVariant& AValue, int32_t ADefault = 0);
// The value's text; empty for null and empty values and when it has none.
QString V2Text(const TVariant& AValue);
// The value's text read as a colour.
TColor V2Color(const TVariant& AValue, TColor ADefault = clBlack);
// The integer parser's reading of a text: optional sign, decimal digits or "$"/"0x" hexadecimal.
bool TryStrToInt(QStringView AText, int32_t& AValue);

// Lines joined by the four characters \r\n (backslash, r, backslash, n), and split at them.
QString StringsToJSMultiline(const QStringList& ALines);
void StringsFromJSMultiline(QStringList& ALines, const QString& AText);

// The picture formats by extension (without the dot, any case).
enum class TImageGraphicClass { JPEG, PNG, GIF, Bitmap, TIFF, Icon };
// Raises "<extension> is unsupported image format." for any other extension.
TImageGraphicClass GetImageGraphicClass(const QString& AExtension);
// Writes the picture under the path in the format of its extension; raises on an unsupported one
// (writing nothing) and when the file cannot be written.
void SaveImage(const QImage& AImage, const QString& APath);
// Writes the bitmap file's picture under the target path in the format of the target's extension;
// the bitmap file goes afterwards, also when that fails.
void ConvertImage(const QString& ABitmapPath, const QString& ATargetPath);

} // namespace QuorvaneCharts
