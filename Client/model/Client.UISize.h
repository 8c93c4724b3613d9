// A size of the user interface: the left, top, width or height of a view, or one side of a
// margin, as a number of pixels, of characters or a percentage of the parent's size. Scripts write
// it as a number or as a text such as 10, 10px, 10ch or 10%; texts are read and written in one
// fixed number format ("." decimal separator), never the user's regional one.
#pragma once

#include "Common/Common.Variant.h"

#include <QString>

#include <cstdint>

// True for a variant of one of the number types (a Boolean is none).
bool IsNumberVariant(const TVariant& AValue);

struct TUISize {
    // What an unset number field holds (minus two to the power 31).
    static constexpr double Unset = -2147483648.0;
    static constexpr int32_t UnsetPixels = INT32_MIN;

    // The pixel value; also the last one computed from a relative size by Get.
    double Pixels = Unset;
    // The pixel value was written as a text with "px" and is read back that way.
    bool PixelsAsString = false;
    double Characters = Unset;
    double Procentage = Unset;

    static bool IsSet(double AValue) { return AValue != Unset; }
    bool HasPixels() const { return IsSet(Pixels); }
    bool HasCharacters() const { return IsSet(Characters); }
    bool HasProcentage() const { return IsSet(Procentage); }

    // A number, or a text whose rest after removing every "%", "ch" and "px" is a number.
    static bool IsValidValue(const TVariant& AValue);
    // The number of a text ending with "%" ("ch"); unset for any other value.
    static double AsProcentualValue(const TVariant& AValue, double ADefault);
    static double AsCharacterValue(const TVariant& AValue, double ADefault);
    // The number of a text ending with "px" or with no unit; a number as it is; unset for a
    // relative text.
    static double AsPixelValue(const TVariant& AValue, double ADefault);

    // Raises "Warning: ViewSize value is invalid! ..." for an invalid value and keeps the size.
    void Set(const TVariant& AValue);
    // Keeps the pixel value alone (the relative parts become unset).
    void SetPixels(double APixels);
    // The pixels against a reference size (AReference), a character size (AChar) and an extra
    // number of pixels (AExtra); a relative size stores the result in Pixels. Halves round to
    // even; -2147483648 with nothing set.
    int32_t Get(double AReference, double AChar, double AExtra);
    // The same as a floating-point number, nothing stored.
    double GetF(double AReference, double AChar, double AExtra) const;
    // The text form for scripts: "12.5%", "3ch", "10px", the Integer 10, or Null when unset.
    TVariant Get() const;

    static int32_t Get(const TVariant& AValue, double AReference, double AChar, double AExtra);
    static double GetF(const TVariant& AValue, double AReference, double AChar, double AExtra);

    // The message of an invalid size.
    static const QString SInvalidValue;
    // A double rounded to the nearest Integer, halves to even, kept in the Integer range.
    static int32_t RoundHalfEven(double AValue);
};
