// The value texts of the layout code the page designer writes: sizes, plain values and design
// properties as script literals. A text is quoted so that it reads back as it was: backslash,
// single quote, CR, LF and the two script line separators are escaped. Any conversion error gives
// the empty text, but a time or date-time that is no date raises. GUI thread only.
#pragma once

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Variant.h"

#include <QString>

class TViewPropertyUtils {
public:
    // A number as its text, anything else between single quotes as it stands ("'50%'").
    static QString GetSizeText(const TVariant& AValue);
    // Numbers, dates, texts and Booleans of a plain value; the empty text for anything else.
    static QString GetPropertyValueString(const TVariant& AValue);
    // A design property's value: its possible value's script identifier, else by its type.
    static QString GetPropertyValueString(IUIAttribute* AAttribute);
    // The declared default, else the type's own.
    static TVariant GetPropertyDefaultValue(IUIAttribute* AAttribute);

    // The text between single quotes, escaped to read back as itself.
    static QString QuotedScriptString(const QString& AText);
    // Null, unassigned, an empty text, or a date that is 0 or no date.
    static bool IsEmptyValue(const TVariant& AValue);
    // Numeric with an integer part of 0 (or one that does not convert); text never is.
    static bool IsNumericZero(const TVariant& AValue);
    // The variants' equality; a failing comparison counts as different.
    static bool IsSame(const TVariant& A, const TVariant& B);
};
