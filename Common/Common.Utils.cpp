#include "Common.Utils.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Variant type tests and conversions with a fallback

namespace {

bool IsReference(const TVariant& v) {
    return v.IsInterface() || v.VType() == varObject;
}

template <class T> T V2Integer(const TVariant& v, T defaultValue) {
    if (VarIsNullOrClear(v)) return defaultValue;
    int64_t value;
    switch (v.VType()) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varUInt32:
    case varInt64:
        value = v.AsInt64();
        break;
    case varUInt64:
        if (v.RawUInt64() > uint64_t(std::numeric_limits<int64_t>::max())) return defaultValue;
        value = int64_t(v.RawUInt64());
        break;
    case varSingle:
    case varDouble: {
        const double whole = std::trunc(v.VType() == varSingle ? v.RawSingle() : v.RawDouble());
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return defaultValue;
        value = int64_t(whole);
        break;
    }
    case varOleStr:
    case varUString:
    case varString:
        if (!TryVarStrToInt64(v.AsString(), value)) return defaultValue;
        break;
    default:
        return defaultValue;
    }
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return defaultValue;
    return T(value);
}

} // namespace

bool VarIsBool(const TVariant& v, bool allowText) {
    if (v.VType() == varBoolean) return true;
    if (!allowText || !v.IsString()) return false;
    const QString text = v.AsString();
    for (const char16_t* word : {u"T", u"F", u"True", u"False"})
        if (text.compare(QStringView(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool VarIsNullOrClear(const TVariant& v) {
    switch (v.VType()) {
    case varEmpty:
    case varNull:
        return true;
    case varDate:
        return IsNoDate(v.RawDouble());
    case varOleStr:
    case varUString:
        return v.RawString().isEmpty();
    case varString:
        return v.RawAnsi().isEmpty();
    default:
        return v.IsInterface() && !v.RawInterface();
    }
}

QString V2Str(const TVariant& v) {
    if (VarIsNullOrClear(v) || IsReference(v)) return QString();
    return V2Str(v, QString());
}

QString V2Str(const TVariant& v, const QString& defaultValue) {
    if (VarIsNullOrClear(v)) return defaultValue;
    try {
        return v.AsString();
    } catch (const Exception&) {
        return defaultValue;
    }
}

QString V2Guid(const TVariant& v) {
    return V2Str(v, QString());
}

TDateTime V2DateTime(const TVariant& v) {
    if (VarIsNullOrClear(v)) return NoDate;
    try {
        return v.AsDateTime();
    } catch (const Exception&) {
        return NoDate;
    }
}

double V2Float(const TVariant& v, double defaultValue) {
    if (VarIsNullOrClear(v)) return defaultValue;
    if (v.IsString()) {
        double value;
        return TryVarStrToFloat(v.AsString(), value) ? value : defaultValue;
    }
    // Numbers, currency, dates and Booleans always convert.
    if (VarTypeIsNumeric(v.VType()) || v.VType() == varDate) return v.AsDouble();
    return defaultValue;
}

int32_t V2Int(const TVariant& v, int32_t defaultValue) {
    return V2Integer(v, defaultValue);
}

int64_t V2Int64(const TVariant& v, int64_t defaultValue) {
    return V2Integer(v, defaultValue);
}

bool V2Bool(const TVariant& v, bool defaultValue) {
    if (v.VType() == varBoolean) return v.RawBool();
    if (!v.IsString()) return defaultValue;
    const QString text = V2Str(v);
    if (text.isEmpty()) return defaultValue;
    bool value;
    if (TryVarStrToBool(text, value)) return value;
    if (text.compare(u"T", Qt::CaseInsensitive) == 0) return true;
    if (text.compare(u"F", Qt::CaseInsensitive) == 0) return false;
    return defaultValue;
}

// ---------------------------------------------------------------------------------------------
// Variant arrays

namespace {

// A byte array 0 to size - 1 holding a copy of the bytes (or zeros when data is null).
TVariant ByteVector(const void* data, qsizetype size) {
    if (size > std::numeric_limits<int32_t>::max())
        throw EVariantError(QStringLiteral("Error creating variant or safe array"));
    TVariant result = VarCreateVector(varByte, int32_t(size));
    if (data && size > 0) std::memcpy(result.ArrayDataForWrite(), data, size_t(size));
    return result;
}

void AppendElementTexts(const TVariant& array, QStringList& list) {
    const int32_t high = array.ArrayHighBound();
    list.reserve(list.size() + array.ArrayCount());
    for (int32_t i = array.ArrayLowBound(); i <= high; ++i)
        list.append(V2Str(array.GetElement(i)));
}

bool SameArrays(const TVariant& a, const TVariant& b) {
    const int32_t count = a.ArrayCount();
    if (count != b.ArrayCount()) return false;
    const void* dataA = a.ArrayData();
    const void* dataB = b.ArrayData();
    // All the element bytes count, not only the first `count` of them: arrays of wider elements
    // that differ beyond those bytes are not the same.
    if (dataA && dataB &&
        VarTypeElementSize(a.ArrayElementType()) == VarTypeElementSize(b.ArrayElementType()))
        return std::memcmp(dataA, dataB, size_t(GetVarTypeSize(a))) == 0;
    for (int32_t i = 0; i < count; ++i)
        if (!TVarUtils::IsSame(a.GetElement(a.ArrayLowBound() + i), b.GetElement(b.ArrayLowBound() + i)))
            return false;
    return true;
}

// Windows language ids of the locales the system is commonly run in.
struct TLocaleId {
    int32_t Id;
    const char* Name;
};

constexpr TLocaleId LocaleIds[] = {
    {0x0401, "ar_SA"}, {0x0402, "bg_BG"}, {0x0403, "ca_ES"}, {0x0404, "zh_TW"}, {0x0405, "cs_CZ"},
    {0x0406, "da_DK"}, {0x0407, "de_DE"}, {0x0408, "el_GR"}, {0x0409, "en_US"}, {0x040A, "es_ES"},
    {0x040B, "fi_FI"}, {0x040C, "fr_FR"}, {0x040D, "he_IL"}, {0x040E, "hu_HU"}, {0x0410, "it_IT"},
    {0x0411, "ja_JP"}, {0x0412, "ko_KR"}, {0x0413, "nl_NL"}, {0x0414, "nb_NO"}, {0x0415, "pl_PL"},
    {0x0416, "pt_BR"}, {0x0418, "ro_RO"}, {0x0419, "ru_RU"}, {0x041A, "hr_HR"}, {0x041B, "sk_SK"},
    {0x041D, "sv_SE"}, {0x041F, "tr_TR"}, {0x0422, "uk_UA"}, {0x0424, "sl_SI"}, {0x0425, "et_EE"},
    {0x0426, "lv_LV"}, {0x0427, "lt_LT"}, {0x0804, "zh_CN"}, {0x0807, "de_CH"}, {0x0809, "en_GB"},
    {0x080A, "es_MX"}, {0x080C, "fr_BE"}, {0x0813, "nl_BE"}, {0x0816, "pt_PT"}, {0x0C07, "de_AT"},
    {0x0C09, "en_AU"}, {0x0C0A, "es_ES"}, {0x0C0C, "fr_CA"}, {0x1009, "en_CA"}, {0x100C, "fr_CH"},
};

} // namespace

TVariant VarCreateVector(TVarType elementType, int32_t count) {
    return TVariant::CreateArray(elementType, 0, count - 1);
}

int32_t VarArrayElementCount(const TVariant& v) {
    return v.ArrayCount();
}

int64_t GetVarTypeSize(const TVariant& v) {
    if (v.IsArray()) {
        const int size = VarTypeElementSize(v.ArrayElementType());
        return size < 0 ? -1 : int64_t(size) * v.ArrayCount();
    }
    switch (v.VType()) {
    case varOleStr:
    case varUString:
        return 2 * int64_t(v.RawString().size());
    case varString:
        return v.RawAnsi().size();
    default:
        return VarTypeElementSize(v.VType());
    }
}

// ---------------------------------------------------------------------------------------------
// TVarUtils

TVariant TVarUtils::BytesToVariantArray(const QByteArray& bytes) {
    if (bytes.isEmpty()) return TVariant();
    return ByteVector(bytes.constData(), bytes.size());
}

QByteArray TVarUtils::VariantArrayToBytes(const TVariant& v) {
    const void* data = v.ArrayData();
    const int64_t size = GetVarTypeSize(v);
    if (!data || size <= 0) return QByteArray();
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

TVariant TVarUtils::FileToVariant(const QString& fileName) {
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    return StreamToVariant(&stream);
}

TVariant TVarUtils::StreamToVariant(TStream* stream) {
    if (!stream) return TVariant();
    try {
        stream->SetPosition(0);
        const int64_t size = stream->Size();
        TVariant result = ByteVector(nullptr, qsizetype(size));
        if (size > 0) stream->ReadBuffer(result.ArrayDataForWrite(), size);
        return result;
    } catch (const Exception&) {
        return TVariant();
    }
}

TVariant TVarUtils::StringArrayToVariantArray(const QStringList& texts) {
    TVariant result = VarCreateVector(varVariant, int32_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.PutElement(int32_t(i), TVariant(texts[i]));
    return result;
}

TVariantArray TVarUtils::VariantToVariantArray(const TVariant& v) {
    TVariantArray result;
    if (!v.IsArray()) return result;
    const int32_t high = v.ArrayHighBound();
    result.reserve(v.ArrayCount());
    for (int32_t i = v.ArrayLowBound(); i <= high; ++i)
        result.append(v.GetElement(i));
    return result;
}

QStringList TVarUtils::VariantToStringArray(const TVariant& v) {
    QStringList result;
    if (VarIsNullOrEmpty(v)) return result;
    if (v.IsArray())
        AppendElementTexts(v, result);
    else
        result.append(V2Str(v));
    return result;
}

void TVarUtils::VariantToStrings(const TVariant& v, QStringList& list) {
    list.clear();
    if (v.IsArray())
        AppendElementTexts(v, list);
    else
        list.append(V2Str(v));
}

QString TVarUtils::VariantToString(const TVariant& v, const QString& defaultValue) {
    if (v.IsArray()) return QString::fromUtf8(VariantArrayToBytes(v));
    return V2Str(v, defaultValue);
}

QByteArray TVarUtils::VariantToAnsiString(const TVariant& v, const QString& defaultValue) {
    if (v.IsArray()) return VariantArrayToBytes(v);
    return V2Str(v, defaultValue).toUtf8();
}

void TVarUtils::VariantToStream(const TVariant& v, TStream& stream, bool rewind) {
    if (VarIsNullOrEmpty(v)) return;
    if (v.IsArray()) {
        // Upper bound + 1 bytes is the whole of a byte array that starts at 0; with another lower
        // bound it would run past the data, so the data's size caps it.
        const void* data = v.ArrayData();
        const int64_t count = std::min(int64_t(v.ArrayHighBound()) + 1, GetVarTypeSize(v));
        if (data && count > 0) stream.WriteBuffer(data, count);
    } else if (v.VType() == varUString || v.VType() == varOleStr) {
        stream.WriteBuffer(v.RawString().toUtf8());
    } else if (v.VType() == varString) {
        stream.WriteBuffer(v.RawAnsi());
    }
    if (rewind) stream.SetPosition(0);
}

TSmartPointer<TMemoryStream> TVarUtils::VariantToStream(const TVariant& v, bool rewind) {
    TSmartPointer<TMemoryStream> stream = TSmartPointer<TMemoryStream>::Make();
    VariantToStream(v, *stream, rewind);
    return stream;
}

TVariant TVarUtils::VariantBlobToArray(const TVariant& v) {
    if (v.IsArray()) return v;
    if (v.VType() == varUString || v.VType() == varOleStr) {
        const QString& text = v.RawString();
        if (text.isEmpty()) return TVariant();
        TVariant result = ByteVector(nullptr, text.size() * 2);
        qToLittleEndian<char16_t>(text.constData(), text.size(), result.ArrayDataForWrite());
        return result;
    }
    if (v.VType() == varString && !v.RawAnsi().isEmpty())
        return ByteVector(v.RawAnsi().constData(), v.RawAnsi().size());
    return TVariant();
}

bool TVarUtils::IsSame(const TVariant& a, const TVariant& b) {
    if (a.IsArray() && b.IsArray()) return SameArrays(a, b);
    return a.SameValue(b);
}

void TVarUtils::Init() {
    TVariant::SetConversionLocale(QLocale::system());
}

void TVarUtils::SetLocale(const QLocale& locale) {
    TVariant::SetConversionLocale(locale);
}

void TVarUtils::SetLocale(int32_t localeId) {
    const auto* entry = std::find_if(std::begin(LocaleIds), std::end(LocaleIds),
                                     [&](const TLocaleId& e) { return e.Id == localeId; });
    SetLocale(entry == std::end(LocaleIds) ? QLocale::system() : QLocale(QLatin1String(entry->Name)));
}
