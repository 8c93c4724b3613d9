// A size of the user interface: the left, top, width or height of a view, or one side of a margin,
// as a number of pixels, of characters or a percentage of the parent's size.
#include "Client/model/Client.UISize.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QLocale>

#include <cmath>

// Reads a size into one of three units and turns it into pixels on demand. Set checks the value
// and then offers it to three readers; those whose unit it does not have answer Unset, so a new
// value also wipes the unit held before. Both Get with a reference and GetF prefer the percentage,
// then the characters, then the plain pixels. That order matters because Get stores its result in
// Pixels beside the relative part, which stays the source for the next call.
const QString TUISize::SInvalidValue =
    QStringLiteral("Warning: ViewSize value is invalid! Value must be like: 10 or 10px ot 10ch or 10%.");

namespace {

// The unit's own number format: "." as the decimal separator whatever the program's locale.
const QLocale& SizeFormat() {
    static const QLocale format = [] {
        QLocale c = QLocale::c();
        // Rejecting group separators makes "1,000" unreadable instead of 1000; omitting them keeps
        // written numbers readable by the same format.
        c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return c;
    }();
    return format;
}


QString WithoutUnits(QString AText) {
    // Units are removed wherever they stand, and letter case counts: "10px" leaves 10, while
    // "10PX" keeps its letters and is no number.
    return AText.remove(u'%').remove(QStringLiteral("ch")).remove(QStringLiteral("px"));
}

// The number of a text without its unit signs; ok false when it is none.
double TextNumber(const QString& AText, bool* AOk) {
    return SizeFormat().toDouble(WithoutUnits(AText).trimmed(), AOk);
}

double TextNumberOr(const QString& AText, double ADefault) {
    bool ok = false;
    const double value = TextNumber(AText, &ok);
    return ok ? value : ADefault;
}

QString NumberText(double AValue) {
    return SizeFormat().toString(AValue, 'g', 15);
}

} // namespace

bool IsNumberVariant(const TVariant& AValue) {
    switch (AValue.VType()) {
    case varSmallint:
    case varInteger:
    case varSingle:
    case varDouble:
    case varCurrency:
    case varShortInt:
    case varByte:
    case varWord:
    case varUInt32:
    case varInt64:
    case varUInt64:
        return true;
    default:
        return false;
    }
}

bool TUISize::IsValidValue(const TVariant& AValue) {
    if (IsNumberVariant(AValue)) return true;
    if (!AValue.IsString()) return false;
    bool ok = false;
    TextNumber(AValue.AsString(), &ok);
    return ok;
}

double TUISize::AsProcentualValue(const TVariant& AValue, double ADefault) {
    if (!AValue.IsString()) return Unset;
    const QString text = AValue.AsString();
    return text.endsWith(u'%') ? TextNumberOr(text, ADefault) : Unset;
}

double TUISize::AsCharacterValue(const TVariant& AValue, double ADefault) {
    if (!AValue.IsString()) return Unset;
    const QString text = AValue.AsString();
    return text.endsWith(QStringLiteral("ch")) ? TextNumberOr(text, ADefault) : Unset;
}

double TUISize::AsPixelValue(const TVariant& AValue, double ADefault) {
    if (AValue.IsString()) {
        const QString text = AValue.AsString();
        if (text.endsWith(QStringLiteral("ch")) || text.endsWith(u'%')) return Unset;
        return TextNumberOr(text, ADefault);
    }
    return V2Float(AValue, Unset);
}

void TUISize::Set(const TVariant& AValue) {
    // Checked before the first assignment, so a raised exception leaves every field as it was.
    // Past this point a text is known to parse, and the old values passed as defaults below are
    // not used.
    if (!IsValidValue(AValue)) throw Exception(SInvalidValue);
    Procentage = AsProcentualValue(AValue, Procentage);
    Characters = AsCharacterValue(AValue, Characters);
    Pixels = AsPixelValue(AValue, Pixels);
    // Depends on the Pixels just stored: true for "10px", false for "10", the number 10 and
    // relative texts.
    PixelsAsString = HasPixels() && AValue.IsString() && AValue.AsString().endsWith(QStringLiteral("px"));
}

void TUISize::SetPixels(double APixels) {
    Procentage = Unset;
    Characters = Unset;
    // PixelsAsString is left alone, so a size set from "10px" reads back as "12px" after
    // SetPixels(12).
    Pixels = APixels;
}

int32_t TUISize::RoundHalfEven(double AValue) {
    // NaN fails every comparison below and would reach the integer cast, which is undefined for
    // it; the range checks that follow guard the cast in the same way.
    if (std::isnan(AValue)) return UnsetPixels;
    if (AValue <= double(INT32_MIN)) return INT32_MIN;
    if (AValue >= double(INT32_MAX)) return INT32_MAX;
    const double floor = std::floor(AValue);
    const double fraction = AValue - floor;
    double rounded = floor;
    // 2.5 has the even floor 2 and stays 2; 3.5 goes to 4; -2.5 has the floor -3, which is odd,
    // and goes to -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
    return int32_t(rounded);
}

int32_t TUISize::Get(double AReference, double AChar, double AExtra) {
    if (HasProcentage())
        Pixels = std::trunc(AReference * Procentage / 100.0);
    else if (HasCharacters())
        Pixels = Characters * AChar + AExtra;
    return RoundHalfEven(Pixels);
}

double TUISize::GetF(double AReference, double AChar, double AExtra) const {
    if (HasProcentage()) return AReference * Procentage / 100.0;
    if (HasCharacters()) return Characters * AChar + AExtra;
    return Pixels;
}

TVariant TUISize::Get() const {
    // The relative parts come first because Pixels may hold a computed result: "50%" measured
    // against 300 still reads back as "50%", not 150.
    if (HasProcentage()) return NumberText(Procentage) + u'%';
    if (HasCharacters()) return NumberText(Characters) + QStringLiteral("ch");
    if (HasPixels() && PixelsAsString) return NumberText(Pixels) + QStringLiteral("px");
    // Only this form rounds: the number 10.5 reads back as 10, the text "10.5px" unchanged.
    if (HasPixels()) return TVariant(RoundHalfEven(Pixels));
    return TVariant::Null();
}

int32_t TUISize::Get(const TVariant& AValue, double AReference, double AChar, double AExtra) {
    TUISize size;
    // The pixels that Get stores go away with this temporary; an invalid value raises from Set.
    size.Set(AValue);
    return size.Get(AReference, AChar, AExtra);
}

double TUISize::GetF(const TVariant& AValue, double AReference, double AChar, double AExtra) {
    TUISize size;
    size.Set(AValue);
    return size.GetF(AReference, AChar, AExtra);
}
