// Helpers shared by the whole system. The variant helpers: tests for whether a variant holds a
// value, conversions that fall back to a default instead of raising, and TVarUtils for variant
// arrays, bytes, texts, streams, comparison and the conversion locale.
#pragma once

#include "Common.Containers.h"
#include "Common.Stream.h"
#include "Common.Variant.h"

#include <QByteArray>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

// ---------------------------------------------------------------------------------------------
// Variant type tests

// A Boolean; with allowText also a string that is "T", "F", "True" or "False" in any case.
bool VarIsBool(const TVariant& v, bool allowText = false);
inline bool VarIsDate(const TVariant& v) {
    return v.VType() == varDate;
}
// A date holding the no-date value or 0.0.
inline bool VarIsNullOrZeroDate(const TVariant& v) {
    return v.VType() == varDate && IsNoDate(v.RawDouble());
}
inline bool VarIsNullOrEmpty(const TVariant& v) {
    return v.IsNull() || v.IsEmpty();
}
// No value: null, empty, a date without value, an empty text, or an interface holding nothing.
bool VarIsNullOrClear(const TVariant& v);
inline bool VarIsNullOrEmptyOrClear(const TVariant& v) {
    return VarIsNullOrClear(v);
}
inline bool VarHasValue(const TVariant& v) {
    return !VarIsNullOrClear(v);
}

constexpr bool VarTypeIsByRef(TVarType type) {
    return (type & varByRef) != 0;
}
constexpr bool VarTypeIsArray(TVarType type) {
    return (type & varArray) != 0;
}
constexpr bool VarTypeIs(TVarType type, TVarType expected) {
    return (type & varTypeMask) == expected;
}
constexpr bool VarTypeIsFloat(TVarType type) {
    return type == varSingle || type == varDouble || type == varCurrency;
}
constexpr bool VarTypeIsOrdinal(TVarType type) {
    switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varUInt32:
    case varInt64:
    case varUInt64:
    case varBoolean:
        return true;
    default:
        return false;
    }
}
constexpr bool VarTypeIsNumeric(TVarType type) {
    return VarTypeIsOrdinal(type) || VarTypeIsFloat(type);
}
constexpr bool VarTypeIsStr(TVarType type) {
    return type == varOleStr || type == varString || type == varUString;
}

// ---------------------------------------------------------------------------------------------
// Variant conversions with a fallback; none of them raises

// The empty text for no value and for interfaces, object references and script values.
QString V2Str(const TVariant& v);
QString V2Str(const TVariant& v, const QString& defaultValue);
QString V2Guid(const TVariant& v);
// The no-date value for no value; texts are read with the conversion locale, numbers are days.
TDateTime V2DateTime(const TVariant& v);
// As V2DateTime, the time of day included.
inline TDateTime V2Date(const TVariant& v) {
    return V2DateTime(v);
}
// Texts, numbers, currency, dates and Booleans (-1 for true, as the variant converts it).
double V2Float(const TVariant& v, double defaultValue = 0);
// Integers that fit, floats truncated toward zero, decimal texts; any other type gives the default.
int32_t V2Int(const TVariant& v, int32_t defaultValue = 0);
int64_t V2Int64(const TVariant& v, int64_t defaultValue = 0);
// A Boolean, or a text that reads as "True"/"False", a number, "T" or "F" (any case).
bool V2Bool(const TVariant& v, bool defaultValue = false);

// ---------------------------------------------------------------------------------------------
// Variant arrays

// A one-dimensional array with bounds 0 to count - 1.
TVariant VarCreateVector(TVarType elementType, int32_t count);
// The element count of an array; raises for any other variant.
int32_t VarArrayElementCount(const TVariant& v);
// The value bytes of a variant (2 per character of a UTF-16 text, 1 per byte of an 8-bit text);
// for an array the element size times the count; negative for types without a size.
int64_t GetVarTypeSize(const TVariant& v);

class TVarUtils {
public:
    TVarUtils() = delete;

    // Unassigned for no bytes, else a byte array 0 to n - 1.
    static TVariant BytesToVariantArray(const QByteArray& bytes);
    // The value bytes of an array (GetVarTypeSize); empty for other variants and for arrays of
    // variants, texts or interfaces.
    static QByteArray VariantArrayToBytes(const TVariant& v);
    static QByteArray VariantArrayToAnsiString(const TVariant& v) { return VariantArrayToBytes(v); }
    // The whole file as a byte array; raises when it cannot be opened.
    static TVariant FileToVariant(const QString& fileName);
    // The whole stream from its beginning as a byte array (0 to size - 1); unassigned for no stream
    // and when reading fails.
    static TVariant StreamToVariant(TStream* stream);

    // Arrays of variants 0 to n - 1.
    static TVariant StringArrayToVariantArray(const QStringList& texts);
    static TVariant StringsToVariantArray(const QStringList& list) { return StringArrayToVariantArray(list); }
    // An absent object stays unassigned; any other becomes an interface variant referencing it.
    template <class T> static TVariant ObjectsToVariantArray(const QList<T*>& objects);

    // The elements of an array in index order; an empty list for any other variant.
    static TVariantArray VariantToVariantArray(const TVariant& v);
    // No element for null and empty; V2Str of every element of an array; else V2Str of the value.
    static QStringList VariantToStringArray(const TVariant& v);
    // As VariantToStringArray into `list`, but null and empty give one empty line.
    static void VariantToStrings(const TVariant& v, QStringList& list);
    // An array's bytes decoded as UTF-8; otherwise V2Str with the default.
    static QString VariantToString(const TVariant& v, const QString& defaultValue = QString());
    // An array's bytes; otherwise V2Str with the default, as UTF-8.
    static QByteArray VariantToAnsiString(const TVariant& v, const QString& defaultValue = QString());

    // Writes the bytes of an array (up to its upper bound + 1), the UTF-8 of a UTF-16 text or the
    // bytes of an 8-bit text; nothing for other types. Null and empty write nothing and leave the
    // position alone; anything else rewinds when asked.
    static void VariantToStream(const TVariant& v, TStream& stream, bool rewind);
    static TSmartPointer<TMemoryStream> VariantToStream(const TVariant& v, bool rewind);

    // A copy of an array; a byte array of a text (UTF-16 code units low byte first, or the bytes of
    // an 8-bit text); unassigned for an empty text and any other type.
    static TVariant VariantBlobToArray(const TVariant& v);
    static bool VarCanBeBlob(const TVariant& v) { return v.IsString() || v.IsArray(); }

    // Arrays: the same count and the same elements (bytes for fixed-size elements); other values:
    // TVariant::SameValue. Never raises.
    static bool IsSame(const TVariant& a, const TVariant& b);
    static bool IsNotSame(const TVariant& a, const TVariant& b) { return !IsSame(a, b); }

    // Makes the user's locale the conversion locale; runs when the program starts.
    static void Init();
    static void SetLocale(const QLocale& locale);
    // A Windows locale id: 1024 (the user's default) and 2048 (the system's) are the system
    // locale; common language ids map to their locale; ids not in the table fall back to the
    // system locale.
    static void SetLocale(int32_t localeId);
};

template <class T> TVariant TVarUtils::ObjectsToVariantArray(const QList<T*>& objects) {
    TVariant result = VarCreateVector(varVariant, int32_t(objects.size()));
    for (qsizetype i = 0; i < objects.size(); ++i)
        if (objects[i]) result.PutElement(int32_t(i), TVariant(static_cast<IUnknown*>(objects[i])));
    return result;
}
