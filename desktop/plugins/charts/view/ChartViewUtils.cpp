// The chart library's conversions.
#include "desktop/plugins/charts/view/ChartViewUtils.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLocale>
#include <QPalette>

#include <gif_lib.h>

#include <cmath>
#include <limits>

namespace QuorvaneCharts {

namespace {

// The fixed colours by name; each is the CSS colour of that name but for the first three.
const char* const SFixedNames[] = {
    "Black", "Maroon", "Green", "Olive", "Navy", "Purple", "Teal", "Gray", "Silver", "Red", "Lime", "Yellow",
    "Blue", "Fuchsia", "Aqua", "White", "MoneyGreen", "Cream", "MedGray", "Snow", "FloralWhite", "LavenderBlush",
    "OldLace", "Ivory", "CornSilk", "Beige", "AntiqueWhite", "Wheat", "AliceBlue", "GhostWhite", "Lavender",
    "Seashell", "LightYellow", "PapayaWhip", "NavajoWhite", "Moccasin", "Burlywood", "Azure", "Mintcream",
    "Honeydew", "Linen", "LemonChiffon", "BlanchedAlmond", "Bisque", "PeachPuff", "Tan", "DarkOrange", "DarkRed",
    "IndianRed", "Salmon", "Coral", "Gold", "Tomato", "Crimson", "Brown", "Chocolate", "SandyBrown",
    "LightSalmon", "LightCoral", "Orange", "OrangeRed", "Firebrick", "SaddleBrown", "Sienna", "Peru",
    "DarkSalmon", "RosyBrown", "PaleGoldenrod", "LightGoldenrodYellow", "ForestGreen", "GreenYellow",
    "Chartreuse", "LightGreen", "Aquamarine", "SeaGreen", "GoldenRod", "Khaki", "OliveDrab", "YellowGreen",
    "LawnGreen", "PaleGreen", "MediumAquamarine", "MediumSeaGreen", "DarkGoldenRod", "DarkKhaki",
    "DarkOliveGreen", "Darkgreen", "LimeGreen", "SpringGreen", "MediumSpringGreen", "DarkSeaGreen",
    "LightSeaGreen", "PaleTurquoise", "LightCyan", "LightBlue", "LightSkyBlue", "CornFlowerBlue", "DarkBlue",
    "Indigo", "MediumTurquoise", "Turquoise", "Cyan", "PowderBlue", "SkyBlue", "RoyalBlue", "MediumBlue",
    "MidnightBlue", "DarkTurquoise", "CadetBlue", "DarkCyan", "DeepskyBlue", "DodgerBlue", "DarkViolet",
    "DarkOrchid", "Magenta", "DarkMagenta", "MediumVioletRed", "PaleVioletRed", "BlueViolet", "MediumOrchid",
    "MediumPurple", "DeepPink", "LightPink", "Violet", "Orchid", "Plum", "Thistle", "HotPink", "Pink",
    "LightSteelBlue", "MediumSlateBlue", "LightSlateGray", "Lightgrey", "SteelBlue", "SlateBlue", "SlateGray",
    "WhiteSmoke", "DimGray", "MistyRose", "DarkSlateBlue", "DarkSlategray", "Gainsboro", "DarkGray"};

// The system colours of the desktop by name, and the palette role each takes its colour from.
struct TSystemColor {
    const char* Name;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};
// The order of the rows becomes the order of the colour list, where a search by value stops at the
// first match. A new row also needs its index in SystemColorCode under the same spelling, or its
// code comes out as clDefault.
const TSystemColor SSystemColors[] = {
    {"Window", QPalette::Active, QPalette::Base},
    {"WindowText", QPalette::Active, QPalette::Text},
    {"Background", QPalette::Active, QPalette::Window},
    {"BtnFace", QPalette::Active, QPalette::Button},
    {"BtnHighlight", QPalette::Active, QPalette::Light},
    {"BtnShadow", QPalette::Active, QPalette::Dark},
    {"BtnText", QPalette::Active, QPalette::ButtonText},
    {"CaptionText", QPalette::Active, QPalette::HighlightedText},
    {"Default", QPalette::Active, QPalette::Base},
    {"GrayText", QPalette::Disabled, QPalette::Text},
    {"Highlight", QPalette::Active, QPalette::Highlight},
    {"HighlightText", QPalette::Active, QPalette::HighlightedText},
    {"HotLight", QPalette::Active, QPalette::Link},
    {"InfoBk", QPalette::Active, QPalette::ToolTipBase},
    {"InfoText", QPalette::Active, QPalette::ToolTipText},
    {"Menu", QPalette::Active, QPalette::Window},
    {"MenuBar", QPalette::Active, QPalette::Window},
    {"MenuHighlight", QPalette::Active, QPalette::Highlight},
    {"MenuText", QPalette::Active, QPalette::WindowText},
};

// The system colour codes (0x80000000 + index) of the names above, as the desktop numbers them.
TColor SystemColorCode(const char* AName) {
    static const struct {
        const char* Name;
        int Index;
    } codes[] = {{"Window", 5},        {"WindowText", 8},     {"Background", 1}, {"BtnFace", 15},
                 {"BtnHighlight", 20}, {"BtnShadow", 16},     {"BtnText", 18},   {"CaptionText", 9},
                 {"GrayText", 17},     {"Highlight", 13},     {"HighlightText", 14}, {"HotLight", 26},
                 {"InfoBk", 24},       {"InfoText", 23},      {"Menu", 4},       {"MenuBar", 30},
                 {"MenuHighlight", 29}, {"MenuText", 7}};
    for (const auto& code : codes)
        if (qstrcmp(code.Name, AName) == 0) return 0x80000000u | uint32_t(code.Index);
    // "Default" has no index in the table and ends here, so its palette colour is filed under
    // clDefault itself.
    return clDefault;
}

// rgb() gives 0xAARRGGBB. The mask drops the alpha before the red, green and blue are put into
// TColor's layout, so a translucent palette colour is kept as its opaque one.
TColor FromQColor(const QColor& AColor) {
    return RGBToColor(AColor.rgb() & 0xFFFFFF);
}

// The application's palette exists only with a QGuiApplication. Under a plain QCoreApplication, or
// with no application at all, the cast yields null and a default palette stands in, so the
// conversions still work.
QPalette StylePalette() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::palette() : QPalette();
}

// A snapshot of the colours under one palette: the list keeps the order for listing and for the
// search by value, one hash finds a value by name, and the other resolves system colour codes. The
// constructor fills all three together, and ColorMap replaces the whole object instead of patching
// it.
struct TColorMap {
    QList<TStyleColors::TMapEntry> Entries;
    QHash<QString, TColor> ByName;
    // Also holds clDefault as a key, from the "Default" row.
    QHash<TColor, TColor> StyleValues; // system colour code -> RGB
    TColorMap() {
        const QPalette palette = StylePalette();
        // Fills the list and the name hash in step, so that every name listed can also be found.
        const auto add = [this](const QString& AName, TColor AValue) {
            Entries.append({AValue, AName});
            ByName.insert(AName, AValue);
        };
        add(QStringLiteral("None"), clNone);
        for (const TSystemColor& color : SSystemColors) {
            const TColor value = FromQColor(palette.color(color.Group, color.Role));
            add(QLatin1String(color.Name), value);
            // The name is mapped to the RGB value of the moment, while the code stays the key
            // here. A colour kept as a code can thus be resolved again after a theme switch, but
            // one looked up by name is fixed at that time's RGB.
            StyleValues.insert(SystemColorCode(color.Name), value);
        }
        add(QStringLiteral("Transparent"), clTransparent);
        for (const char* name : SFixedNames) {
            const QLatin1String key(name);
            // These three names are unknown to QColor, which would return an invalid colour for
            // them, so their values are written out.
            if (key == QLatin1String("MoneyGreen"))
                add(key, RGBToColor(0xC0DCC0));
            else if (key == QLatin1String("Cream"))
                add(key, RGBToColor(0xFFFBF0));
            else if (key == QLatin1String("MedGray"))
                add(key, RGBToColor(0xA0A0A4));
            else
                add(key, FromQColor(QColor::fromString(QString(key).toLower())));
        }
    }
};

// Built again when the application's palette changes, so that the style colours follow a theme
// switch of the desktop.
const TColorMap& ColorMap() {
    static TColorMap map;
    static qint64 paletteKey = StylePalette().cacheKey();
    // Comparing cache keys is cheap enough for every lookup. The new map is assigned into the same
    // static object: references to it stay valid, but the entries and iterators behind them do
    // not, so none may be held across a palette change.
    if (const qint64 key = StylePalette().cacheKey(); key != paletteKey) {
        paletteKey = key;
        map = TColorMap();
    }
    return map;
}

} // namespace

// The list belongs to the shared map and its contents change with the palette. Copy it to keep it
// for longer than the current use.
const QList<TStyleColors::TMapEntry>& TStyleColors::Entries() {
    return ColorMap().Entries;
}

// The name must match in case too: "Black" is found, "black" is not. AColor stays untouched when
// nothing is found.
bool TStyleColors::Find(const QString& AName, TColor& AColor) {
    const auto found = ColorMap().ByName.constFind(AName);
    if (found == ColorMap().ByName.constEnd()) return false;
    AColor = *found;
    return true;
}

// Several names can share a value, and the first in the list wins: None, then the system colours,
// Transparent and the fixed names in their order. 0x00FFFF is therefore never called "Cyan",
// because "Aqua" stands before it.
bool TStyleColors::NameOf(TColor AColor, QString& AName) {
    for (const TMapEntry& entry : ColorMap().Entries)
        if (entry.Value == AColor) {
            AName = entry.Name;
            return true;
        }
    return false;
}

// Turns clDefault and the known system codes into the RGB of the current palette, so 0x8000000F
// becomes the colour of "BtnFace". Any other value comes back unchanged.
TColor EffectiveStyleColor(TColor AColor) {
    if (AColor == clDefault) return ColorMap().ByName.value(QStringLiteral("Default"), AColor);
    return ColorMap().StyleValues.value(AColor, AColor);
}

// Reads an optional run of leading spaces, one sign, then a decimal number or a hexadecimal one
// after $, x or 0x. Trailing spaces, a lone sign or a lone prefix fail the call, and AValue is
// written only on success.
bool TryStrToInt(QStringView AText, int32_t& AValue) {
    QStringView text = AText;
    while (!text.isEmpty() && text.front() == u' ')
        text = text.mid(1);
    bool negative = false;
    // The sign comes before the prefix: "-$10" gives -16, while "$-10" fails at the minus.
    if (!text.isEmpty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u'$') || text.startsWith(u'x') || text.startsWith(u'X')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(u"0x") || text.startsWith(u"0X")) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty()) return false;
    uint64_t value = 0;
    for (const QChar c : text) {
        // isDigit also accepts digits of other scripts. Their distance from '0' is far above
        // either base, so the check below turns them away.
        const int digit = c.isDigit() ? c.unicode() - u'0'
                          : (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f') ? c.toLower().unicode() - u'a' + 10
                                                                                        : -1;
        if (digit < 0 || digit >= base) return false;
        value = value * uint64_t(base) + uint64_t(digit);
        // Testing after each digit keeps the 64-bit value from overflowing, however long the text
        // is.
        if (value > 0xFFFFFFFFull) return false;
    }
    // "$FFFFFFFF" becomes -1 here. With a minus sign the value goes through the range check below
    // instead, as decimals do, so "-$FFFFFFFF" and "4294967295" both fail.
    if (base == 16 && !negative) {
        // Hexadecimal texts fill all 32 bits.
        AValue = int32_t(uint32_t(value));
        return true;
    }
    const int64_t signedValue = negative ? -int64_t(value) : int64_t(value);
    if (signedValue < std::numeric_limits<int32_t>::min() || signedValue > std::numeric_limits<int32_t>::max())
        return false;
    AValue = int32_t(signedValue);
    return true;
}

// Names are tried first, then numbers, which are read as 0xRRGGBB and not in TColor's own layout:
// "#FF0000" and "$FF0000" are both red, and "255" is blue. Empty or unreadable text gives
// ADefault.
TColor StringToColor(const QString& AText, TColor ADefault) {
    TColor named = 0;
    if (TStyleColors::Find(AText, named)) return named;
    QString text = AText;
    if (text.startsWith(u'#')) text.replace(u'#', u'$');
    int32_t value = 0;
    if (!TryStrToInt(text, value)) return ADefault;
    return RGBToColor(uint32_t(value));
}

// Gives a name when the colour has one, else $ and at least six upper-case hexadecimal digits in
// the RRGGBB order that StringToColor reads back.
QString ColorToString(TColor AColor) {
    QString name;
    if (TStyleColors::NameOf(AColor, name)) return name;
    return u'$' + QStringLiteral("%1").arg(ColorToRGB(AColor), 6, 16, QChar(u'0')).toUpper();
}

// An interface variant that holds a null pointer counts as no value, just like empty and null.
bool VarIsNullOrEmptyOrClear(const TVariant& AValue) {
    return AValue.IsEmpty() || AValue.IsNull() ||
           ((AValue.VType() == varUnknown || AValue.VType() == varDispatch) && AValue.RawInterface() == nullptr);
}

// A value that cannot be turned into text reads as an empty string, so callers cannot tell a
// failed conversion from an absent value.
QString V2Text(const TVariant& AValue) {
    if (VarIsNullOrEmptyOrClear(AValue)) return {};
    try {
        return AValue.AsString();
    } catch (...) {
        return {};
    }
}

// Real booleans are answered directly. Everything else is judged by its text, with a single T or F
// in either case accepted last, and text that is none of these gives ADefault.
bool V2Bool(const TVariant& AValue, bool ADefault) {
    if (AValue.VType() == varBoolean) return AValue.RawBool();
    if (VarIsNullOrEmptyOrClear(AValue)) return ADefault;
    const QString text = V2Text(AValue);
    bool value = false;
    if (TryVarStrToBool(text, value)) return value;
    if (text.compare(u"T", Qt::CaseInsensitive) == 0) return true;
    if (text.compare(u"F", Qt::CaseInsensitive) == 0) return false;
    return ADefault;
}

double V2Float(const TVariant& AValue, double ADefault) {
    try {
        switch (AValue.VType()) {
        case varOleStr:
        case varUString:
        case varString: {
            QLocale locale;
            // Texts follow the default locale. With a decimal comma "1,5" is 1.5, and a grouped
            // "1.234" is refused instead of being taken as 1234.
            locale.setNumberOptions(QLocale::RejectGroupSeparator);
            bool ok = false;
            const double value = locale.toDouble(AValue.AsString().trimmed(), &ok);
            return ok ? value : ADefault;
        }
        case varSmallint:
        case varInteger:
        case varSingle:
        case varDouble:
        case varCurrency:
        case varDate:
        case varShortInt:
        case varByte:
        case varWord:
        case varUInt32:
        case varInt64:
        case varUInt64:
            return AValue.AsDouble();
        case varBoolean:
            // True counts as -1, the number automation variants use for it.
            return AValue.RawBool() ? -1.0 : 0.0;
        default:
            return ADefault;
        }
    } catch (...) {
        return ADefault;
    }
}

// Values that do not fit into 32 bits give ADefault and are never wrapped. So do types without a
// case here, among them booleans, currency, dates and varUInt64. Unlike V2Float it catches no
// exceptions.
int32_t V2Int(const TVariant& AValue, int32_t ADefault) {
    const auto fits = [](auto AValue) {
        return AValue >= std::numeric_limits<int32_t>::min() && AValue <= std::numeric_limits<int32_t>::max();
    };
    switch (AValue.VType()) {
    case varShortInt:
        return AValue.RawShortInt();
    case varByte:
        return AValue.RawByte();
    case varSmallint:
        return AValue.RawSmallint();
    case varWord:
        return AValue.RawWord();
    case varInteger:
        return AValue.RawInt32();
    case varUInt32:
        // The shared check would fail here: comparing a uint32_t with the negative minimum turns
        // that minimum into 0x80000000, and a small value such as 5 would count as too low.
        return AValue.RawUInt32() <= uint32_t(std::numeric_limits<int32_t>::max()) ? int32_t(AValue.RawUInt32())
                                                                                   : ADefault;
    case varInt64:
        return fits(AValue.RawInt64()) ? int32_t(AValue.RawInt64()) : ADefault;
    case varSingle:
    case varDouble: {
        // The fraction is cut towards zero before the range is tested: 2.9 gives 2, -2.9 gives -2,
        // and 2147483647.5 still fits. NaN and the infinities give ADefault.
        const double value = std::trunc(AValue.VType() == varSingle ? double(AValue.RawSingle()) : AValue.RawDouble());
        return std::isfinite(value) && fits(value) ? int32_t(value) : ADefault;
    }
    case varOleStr:
    case varUString:
    case varString: {
        int32_t value = 0;
        return TryStrToInt(AValue.AsString(), value) ? value : ADefault;
    }
    default:
        return ADefault;
    }
}

// Goes through the text for every type of variant, so a number too is read by StringToColor's
// rules, as RGB.
TColor V2Color(const TVariant& AValue, TColor ADefault) {
    return StringToColor(V2Text(AValue), ADefault);
}

namespace {
// Four visible characters, a backslash before r and another before n, not a carriage return and
// line feed. Real line breaks inside a line are left alone by the join and the split.
const QString SLineSeparator = QStringLiteral("\\r\\n");
}

QString StringsToJSMultiline(const QStringList& ALines) {
    return ALines.join(SLineSeparator);
}

// Empty text yields one empty line, not an empty list, so a list without lines does not survive
// the way there and back.
void StringsFromJSMultiline(QStringList& ALines, const QString& AText) {
    ALines = AText.split(SLineSeparator);
}

// The extension comes without its dot and in any case. Only these six spellings pass: "jpeg",
// "tiff" and an empty extension throw.
TImageGraphicClass GetImageGraphicClass(const QString& AExtension) {
    const QString extension = AExtension.toLower();
    if (extension == u"jpg") return TImageGraphicClass::JPEG;
    if (extension == u"png") return TImageGraphicClass::PNG;
    if (extension == u"gif") return TImageGraphicClass::GIF;
    if (extension == u"bmp") return TImageGraphicClass::Bitmap;
    if (extension == u"tif") return TImageGraphicClass::TIFF;
    if (extension == u"ico") return TImageGraphicClass::Icon;
    throw Exception(AExtension + QStringLiteral(" is unsupported image format."));
}

namespace {

// The picture as an 8-bit indexed GIF (giflib; Qt writes no GIF).
void SaveGif(const QImage& AImage, const QString& APath) {
    // The flags ask for the nearest colour in place of dithering where possible, which keeps a
    // chart's flat areas free of speckles.
    const QImage image = AImage.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = image.colorTable();
    // The image may use fewer colours, but the loop and the colour map below take exactly 256, a
    // power of two as giflib requires. Black fills the rest, which no pixel refers to.
    table.resize(256, qRgb(0, 0, 0));
    std::vector<GifColorType> colors(256);
    for (int i = 0; i < 256; ++i)
        colors[size_t(i)] = {uint8_t(qRed(table[i])), uint8_t(qGreen(table[i])), uint8_t(qBlue(table[i]))};
    const QString failure = QStringLiteral("Cannot write %1").arg(APath);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(QFile::encodeName(APath).constData(), false, &error);
    if (!gif) throw Exception(failure);
    ColorMapObject* map = GifMakeMapObject(256, colors.data());
    // The steps stop at the first failure, and ok carries it to the end so that the clean-up runs
    // in either case. The null map of the image descriptor makes the picture use the screen's map.
    bool ok = map && EGifPutScreenDesc(gif, image.width(), image.height(), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width(), image.height(), false, nullptr) == GIF_OK;
    // Rows are passed singly because QImage pads each to a multiple of four bytes: a row 10 pixels
    // wide takes 12.
    for (int y = 0; ok && y < image.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(image.constScanLine(y)), image.width()) == GIF_OK;
    // giflib took its own copy of the map with the screen descriptor, so this one is still ours to
    // free.
    GifFreeMapObject(map);
    // Closing also writes the end of the file, so its failure counts as a failed save. It runs
    // after earlier failures too, to release the handle.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    if (!ok) {
        QFile::remove(APath);
        throw Exception(failure);
    }
}

} // namespace

// The extension alone picks the format, and an unsupported one throws before a file is touched.
// JPEG and bitmap pictures lose their alpha channel, while PNG, TIFF and icons are handed over
// with it.
void SaveImage(const QImage& AImage, const QString& APath) {
    const TImageGraphicClass kind = GetImageGraphicClass(QFileInfo(APath).suffix());
    if (kind == TImageGraphicClass::GIF) return SaveGif(AImage, APath);
    QImage image = AImage.convertToFormat(QImage::Format_ARGB32);
    const char* format = "bmp";
    switch (kind) {
    case TImageGraphicClass::JPEG:
        format = "jpg";
        image = image.convertToFormat(QImage::Format_RGB32);
        break;
    case TImageGraphicClass::PNG:
        format = "png";
        break;
    case TImageGraphicClass::TIFF:
        format = "tif";
        break;
    case TImageGraphicClass::Icon:
        // An icon holds at most 256 × 256 pixels.
        format = "ico";
        // Shrinks in proportion, so 800 × 400 becomes 256 × 128. Smaller pictures keep their size.
        if (image.width() > 256 || image.height() > 256)
            image = image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        break;
    default:
        image = image.convertToFormat(QImage::Format_RGB32);
        break;
    }
    QImageWriter writer(APath, format);
    // A format whose Qt image plug-in is not installed also ends up here as a failed write.
    if (!writer.write(image))
        throw Exception(QStringLiteral("Cannot write %1: %2").arg(APath, writer.errorString()));
}

// Consumes its source: the bitmap is deleted on every way out, also when the conversion throws.
// The target must therefore be another path, or the result would be deleted with it.
void ConvertImage(const QString& ABitmapPath, const QString& ATargetPath) {
    const TScopeGuard remove([path = ABitmapPath] { QFile::remove(path); });
    QString extension = QFileInfo(ATargetPath).suffix();
    // Called only for its exception, so that an unsupported target fails before the bitmap is
    // loaded.
    GetImageGraphicClass(extension);
    const QImage bitmap(ABitmapPath);
    if (bitmap.isNull()) throw Exception(QStringLiteral("Cannot read %1").arg(ABitmapPath));
    SaveImage(bitmap.convertToFormat(QImage::Format_ARGB32), ATargetPath);
}

} // namespace QuorvaneCharts
