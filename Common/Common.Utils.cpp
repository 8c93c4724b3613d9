// Helpers shared by the whole system.
#include "Common/Common.Utils.h"

#include "Common/Common.Serialization.JSON.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// ---------------------------------------------------------------------------------------------
// Variant type tests and conversions with a fallback

namespace {

// Collects independent helpers: variant conversions and arrays, identifiers and switches, text,
// zlib streams, object serialization, paths, folders and shared text files. The public functions
// are mostly thin and lean on a few workers in the unnamed namespaces, such as V2Integer,
// ByteVector, ScriptLiteral, TZStream and TryOpen. VarIsNullOrClear decides for the variant
// conversions what counts as no value and so when the fallback is returned. Failure is reported in
// different ways: those conversions fall back, folder deletion mostly answers false, and the
// compression and text file helpers raise.
bool IsReference(const TVariant& v) {
    return v.IsInterface() || v.VType() == varObject;
}

// Brings the value to 64 bits first and then tests the range of T, so one routine serves both
// widths. Fractions are cut toward zero: V2Int turns -2.9 into -2, and 3000000000 gives the
// default because it does not fit 32 bits.
template <class T> T V2Integer(const TVariant& v, T defaultValue) {
    if (VarIsNullOrClear(v)) return defaultValue;
    int64_t value;
    // Handled apart from the other integers, because a value above the signed maximum would turn
    // negative in the cast.
    if (v.VType() == varUInt64) {
        if (v.RawUInt64() > uint64_t(std::numeric_limits<int64_t>::max())) return defaultValue;
        value = int64_t(v.RawUInt64());
    } else if (VarTypeIsInteger(v.VType())) {
        value = v.AsInt64();
    } else {
        switch (v.VType()) {
        case varSingle:
        case varDouble: {
            const double whole = std::trunc(v.VType() == varSingle ? v.RawSingle() : v.RawDouble());
            // The upper bound is exclusive because the largest int64 has no exact double and
            // rounds up to this very number. The negated form also catches NaN, for which both
            // comparisons are false; converting such a value would be undefined.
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
    }
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max()) return defaultValue;
    return T(value);
}

} // namespace

// With allowText the four words count in any letter case but must be the whole text, without
// surrounding blanks. Numbers are not Booleans here.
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
        // A date variant that holds the no-date value counts as having no value.
        return IsNoDate(v.RawDouble());
    case varOleStr:
    case varUString:
        return v.RawString().isEmpty();
    case varString:
        return v.RawAnsi().isEmpty();
    default:
        // An interface variant counts as clear when its pointer is null. Zero and False are values
        // and never count as clear.
        return v.IsInterface() && !v.RawInterface();
    }
}

QString V2Str(const TVariant& v) {
    // This form answers empty for interfaces and objects without trying to convert them; the form
    // with a default does try and falls back when the conversion raises.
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

// Takes real Booleans and texts only: a number, even 1, gives the default. The general Boolean
// conversion is tried before the single letters, which are the form Bool2V writes.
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
    // Array bounds are 32 bits wide, so a larger size is refused before the cast can cut it.
    if (size > std::numeric_limits<int32_t>::max())
        throw EVariantError(QStringLiteral("Error creating variant or safe array"));
    TVariant result = VarCreateVector(varByte, int32_t(size));
    if (data && size > 0) std::memcpy(result.ArrayDataForWrite(), data, size_t(size));
    return result;
}

void AppendElementTexts(const TVariant& array, QStringList& list) {
    const int32_t high = array.ArrayHighBound();
    // The texts are added to what the list already holds. An empty array has its high bound below
    // its low one, so the loop does not run.
    list.reserve(list.size() + array.ArrayCount());
    for (int32_t i = array.ArrayLowBound(); i <= high; ++i)
        list.append(V2Str(array.GetElement(i)));
}

// Only count and content matter, not the bounds: elements at 0 to 2 equal the same elements at 1
// to 3. Arrays without directly readable data of one element width are compared element by element
// through IsSame, which also follows nested arrays.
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

// Several ids may lead to one locale, as 0x040A and 0x0C0A both do to es_ES. An id that is not
// listed makes SetLocale use the system locale.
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
    // The bounds are inclusive, so a count of 0 gives the bounds 0 and -1, an array without
    // elements.
    return TVariant::CreateArray(elementType, 0, count - 1);
}

int32_t VarArrayElementCount(const TVariant& v) {
    return v.ArrayCount();
}

// The size of the data in bytes, not characters: the Unicode text "abc" gives 6. For an array it
// is -1 when its elements have no fixed size, so callers must test before using it as a length.
int64_t GetVarTypeSize(const TVariant& v) {
    if (v.IsArray()) {
        const int size = VarTypeElementSize(v.ArrayElementType());
        // Widened before multiplying, as the bytes of a large array can exceed 32 bits.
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
    // No bytes give an unassigned variant, whereas StreamToVariant turns an empty stream into an
    // array of no elements.
    if (bytes.isEmpty()) return TVariant();
    return ByteVector(bytes.constData(), bytes.size());
}

// Copies the raw memory of all elements, so elements wider than a byte come out in the byte order
// of the machine.
QByteArray TVarUtils::VariantArrayToBytes(const TVariant& v) {
    const void* data = v.ArrayData();
    const int64_t size = GetVarTypeSize(v);
    if (!data || size <= 0) return QByteArray();
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}

TVariant TVarUtils::FileToVariant(const QString& fileName) {
    // Opened outside the try block of StreamToVariant, so an exception from the open reaches the
    // caller, while one from reading gives an unassigned variant.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    return StreamToVariant(&stream);
}

TVariant TVarUtils::StreamToVariant(TStream* stream) {
    if (!stream) return TVariant();
    try {
        // Reads the whole stream from its start, wherever it stood, and does not restore the
        // position.
        stream->SetPosition(0);
        const int64_t size = stream->Size();
        // Passing null data creates the array with zeros, so that the stream can be read straight
        // into it without a second buffer.
        TVariant result = ByteVector(nullptr, qsizetype(size));
        if (size > 0) stream->ReadBuffer(result.ArrayDataForWrite(), size);
        return result;
    } catch (const Exception&) {
        return TVariant();
    }
}

TVariant TVarUtils::StreamToVariantString(TStream& stream, bool returnNullIfEmpty) {
    const int64_t size = stream.Size();
    // Tells "no content" from "empty text": with the flag an empty stream gives Null, without it
    // an empty string.
    if (size == 0 && returnNullIfEmpty) return TVariant::Null();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    stream.SetPosition(0);
    stream.ReadBuffer(bytes.data(), size);
    // The decoder drops a leading byte-order mark unless told to keep it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return TVariant(QString(decoder(bytes)));
}

TVariant TVarUtils::GuidArrayToVariantArray(const QStringList& texts) {
    return StringArrayToVariantArray(texts);
}

TVariant TVarUtils::StringArrayToVariantArray(const QStringList& texts) {
    TVariant result = VarCreateVector(varVariant, int32_t(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i)
        result.PutElement(int32_t(i), TVariant(texts[i]));
    return result;
}

TVariantArray TVarUtils::VariantToVariantArray(const TVariant& v) {
    TVariantArray result;
    // A single value gives an empty result here, while VariantToStringArray makes it a list of
    // one.
    if (!v.IsArray()) return result;
    const int32_t high = v.ArrayHighBound();
    result.reserve(v.ArrayCount());
    for (int32_t i = v.ArrayLowBound(); i <= high; ++i)
        result.append(v.GetElement(i));
    return result;
}

QStringList TVarUtils::VariantToStringArray(const TVariant& v) {
    QStringList result;
    // No value gives an empty list. VariantToStrings has no such test and returns a list with one
    // empty text in that case.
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
    // The bytes of an array are read as UTF-8. The default is not used for arrays, not even for an
    // empty one.
    if (v.IsArray()) return QString::fromUtf8(VariantArrayToBytes(v));
    return V2Str(v, defaultValue);
}

QByteArray TVarUtils::VariantToAnsiString(const TVariant& v, const QString& defaultValue) {
    if (v.IsArray()) return VariantArrayToBytes(v);
    return V2Str(v, defaultValue).toUtf8();
}

void TVarUtils::VariantToStream(const TVariant& v, TStream& stream, bool rewind) {
    // Returns before the rewind, so a variant without a value leaves the position of the stream
    // alone even when rewind is set.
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

// Gives the bytes behind a text or passes an array through. Values of other types and empty texts
// give an unassigned variant.
TVariant TVarUtils::VariantBlobToArray(const TVariant& v) {
    if (v.IsArray()) return v;
    if (v.VType() == varUString || v.VType() == varOleStr) {
        const QString& text = v.RawString();
        if (text.isEmpty()) return TVariant();
        TVariant result = ByteVector(nullptr, text.size() * 2);
        // Writes two bytes per UTF-16 unit, low byte first on any machine: "AB" becomes 41 00 42
        // 00. The array above is sized for exactly that.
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

// The conversion locale is set on TVariant itself, not on one value, so changing it affects how
// other code converts its variants.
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

// ---------------------------------------------------------------------------------------------
// Identifiers and the command line

namespace {

int HexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// The slash counts as well, so an absolute path given as an argument is also listed as a switch:
// "/tmp/x" has the name "tmp/x".
bool IsSwitchChar(QChar c) {
    return c == u'-' || c == u'/';
}

// The arguments of a process started without a QCoreApplication, program name dropped.
QStringList ProcessArguments() {
    QFile file(QStringLiteral("/proc/self/cmdline"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The arguments are separated by NUL bytes. An empty argument shows as an empty part between
    // two of them and is kept, so positions stay right.
    const QList<QByteArray> parts = file.readAll().split('\0');
    QStringList result;
    // The text ends in a NUL, which leaves one empty part after the last argument.
    for (qsizetype i = 1; i + 1 < parts.size(); ++i)
        result.append(QFile::decodeName(parts[i]));
    return result;
}

} // namespace

TBytes NewCypherKey() {
    TBytes key(32);
    // OpenSSL returns 1 only on success. Any other answer must stop here, because the buffer would
    // not hold random bytes.
    if (RAND_bytes(key.data(), int(key.size())) != 1)
        throw Exception(QStringLiteral("NewCypherKey: RAND_bytes failed"));
    return key;
}

TVariant Bool2V(bool value) {
    return TVariant(value ? QStringLiteral("T") : QStringLiteral("F"));
}

QString& TStringBuilderHelper::NewLine(QString& builder, QStringView text) {
    // The break goes in front of the text and only if the builder does not already end with one.
    // An empty builder therefore starts with a line break.
    if (!builder.endsWith(QLatin1String("\r\n"))) builder += QLatin1String("\r\n");
    builder += text;
    return builder;
}

QString NewGuid() {
    const QUuid guid = QUuid::createUuid();
    // Gives 32 lower-case hexadecimal digits without braces or hyphens (8 + 4 + 4 + 16), the form
    // that IncrementHex expects.
    return Format(QStringLiteral("%.8x%.4x%.4x%.2x%.2x%.2x%.2x%.2x%.2x%.2x%.2x"), guid.data1,
                  unsigned(guid.data2), unsigned(guid.data3), unsigned(guid.data4[0]),
                  unsigned(guid.data4[1]), unsigned(guid.data4[2]), unsigned(guid.data4[3]),
                  unsigned(guid.data4[4]), unsigned(guid.data4[5]), unsigned(guid.data4[6]),
                  unsigned(guid.data4[7]))
        .toLower();
}

QString IncrementHex(const QString& text) {
    constexpr qsizetype Digits = 32;
    if (text.size() != Digits)
        throw EArgumentException(QStringLiteral("Input must be a 32-character hexadecimal string."));
    int values[Digits];
    // All digits are read before anything is changed, so a bad character raises whatever its
    // position. Upper-case input is accepted, but the result is lower case.
    for (qsizetype i = 0; i < Digits; ++i) {
        values[i] = HexDigitValue(text[i]);
        if (values[i] < 0)
            throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"), text));
    }
    // Adds one from the right and carries over each f: an ending 09ff becomes 0a00. If all 32
    // digits are f the loop runs out and the result wraps to zeros.
    for (qsizetype i = Digits - 1; i >= 0; --i) {
        if (values[i] != 15) {
            ++values[i];
            break;
        }
        values[i] = 0;
    }
    QString result(Digits, Qt::Uninitialized);
    for (qsizetype i = 0; i < Digits; ++i)
        result[i] = QLatin1Char("0123456789abcdef"[values[i]]);
    return result;
}

// Lists the switches in the order given, repeated ones included, but takes the value from the
// first occurrence of the name in any letter case. The arguments -a 1 -A 2 give two entries, "a"
// and "A", both with the value 1.
TCmdLineSwitches CmdLineSwitches(const QStringList& arguments) {
    TCmdLineSwitches result;
    for (const QString& argument : arguments) {
        if (argument.isEmpty() || !IsSwitchChar(argument[0])) continue;
        TCmdLineSwitch entry{argument.mid(1), QString()};
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const QString& candidate = arguments[i];
            if (candidate.isEmpty() || !IsSwitchChar(candidate[0]) ||
                QStringView(candidate).mid(1).compare(entry.Name, Qt::CaseInsensitive) != 0)
                continue;
            // The next argument is taken as it is, even when it is a switch itself: for -x -y the
            // value of "x" is "-y". A switch at the end has an empty value.
            if (i + 1 < arguments.size()) entry.Value = arguments[i + 1];
            break;
        }
        result.append(std::move(entry));
    }
    return result;
}

TCmdLineSwitches CmdLineSwitches() {
    // Both sources leave out the program name. The second works before a QCoreApplication exists,
    // since it reads the command line from the system.
    if (QCoreApplication::instance()) return CmdLineSwitches(QCoreApplication::arguments().mid(1));
    return CmdLineSwitches(ProcessArguments());
}

// ---------------------------------------------------------------------------------------------
// Texts

namespace {

QString ChangeFirstChar(const QString& text, bool lowerRest, bool upper) {
    // The whole text is lowered first and the first character set afterwards; the other order
    // would undo the capital.
    QString result = lowerRest ? text.toLower() : text;
    if (!result.isEmpty()) result[0] = upper ? result[0].toUpper() : result[0].toLower();
    return result;
}

bool IsAsciiAlphaNumeric(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Removes any of the given characters from both ends, in whatever order they appear, and leaves
// those inside. The second loop stops at first, so a text made only of them becomes empty.
template <class S, class View> S TrimChars(const S& text, View chars) {
    const auto isTrimmed = [&](auto c) { return std::find(chars.begin(), chars.end(), c) != chars.end(); };
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isTrimmed(text[first]))
        ++first;
    while (last > first && isTrimmed(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// The slash and the backslash are left out on purpose of this set, since AdjustForFileSystem
// treats them as folder separators.
constexpr TSysCharSet FileSystemReserved("\"*:<>?|");

} // namespace

bool AnsiSameText(const QByteArray& a, const QByteArray& b) {
    // Both texts are decoded as UTF-8 first, so letters outside ASCII also match in any case,
    // which a comparison of bytes would miss.
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

QString UpperCaseFirstChar(const QString& text, bool lowerRest) {
    return ChangeFirstChar(text, lowerRest, true);
}

QString LowerCaseFirstChar(const QString& text, bool lowerRest) {
    return ChangeFirstChar(text, lowerRest, false);
}

QString StringReplaceChars(const QString& text, QChar replacement, const TSysCharSet& chars) {
    QString result = text;
    for (QChar& c : result)
        if (chars.Contains(c.unicode())) c = replacement;
    return result;
}

QString AdjustForFileSystem(const QString& text, const TSysCharSet& extra) {
    QString result = text;
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        // Runs before the backslashes are turned, so a caller that lists the backslash in extra
        // gets an underscore and no folder. Without extra, "a:b\c? " becomes "a_b/c_".
        if (u < 32 || FileSystemReserved.Contains(u) || extra.Contains(u)) c = u'_';
    }
    // Names written on other systems use "\" between folders; both stay folder separators here.
    result.replace(u'\\', u'/');
    return TrimEx(result, u" ");
}

// Makes an identifier by replacing, not adding: "1st-name" becomes "_st_name". Different texts can
// end up the same, as "a-b" and "a b" do, and an empty text stays empty.
QString AdjustForJavaScript(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        if (!IsAsciiAlphaNumeric(c.unicode()) && c != u'_') c = u'_';
    if (!result.isEmpty() && result[0].unicode() >= u'0' && result[0].unicode() <= u'9') result[0] = u'_';
    return result;
}

// Cuts at the first separator: "a=b=c" at "=" gives "a" here and "b=c" from SeparateRight. When
// the separator is empty or absent both return the whole text.
QString SeparateLeft(const QString& text, const QString& separator) {
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

QString SeparateRight(const QString& text, const QString& separator) {
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    return at < 0 ? text : text.mid(at + separator.size());
}

QList<QByteArray> SplitString(const QByteArray& text, char separator) {
    // An empty text has no parts, whereas split alone would return one empty part. Empty parts
    // inside a text are kept.
    if (text.isEmpty()) return {};
    return text.split(separator);
}

QStringList SplitString(const QString& text, QChar separator) {
    if (text.isEmpty()) return {};
    return text.split(separator, Qt::KeepEmptyParts);
}

QByteArray TrimEx(const QByteArray& text, QByteArrayView chars) {
    return TrimChars(text, chars);
}

QString TrimEx(const QString& text, QStringView chars) {
    return TrimChars(text, chars);
}

QString DoubleQuotedStr(const QString& text) {
    return u'"' + text + u'"';
}

namespace {

// The escapes of a quoted script literal: the backslash, the quote and every control character
// (CR and LF as \r and \n, the others as \u escapes), so that the literal is one line and reads
// back as the text; a template literal also escapes "${" (no substitution runs) and the single
// quote, so that the layout designer finds its entries by one quoting rule.
QString ScriptLiteral(const QString& text, char16_t quote) {
    // In a template literal the text it's ${x} comes out as it\'s \${x}. A dollar sign without a
    // brace after it stays as it is.
    const bool isTemplate = quote == u'`';
    QString result;
    result.reserve(text.size() + 8);
    result += quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\\' || c == quote || (isTemplate && c == u'\'') ||
            (isTemplate && c == u'$' && i + 1 < text.size() && text[i + 1] == u'{')) {
            result += u'\\';
            result += c;
        } else if (c == u'\r') {
            result += u"\\r";
        } else if (c == u'\n') {
            result += u"\\n";
        } else if (c < 0x20 || c == 0x7F) {
            result += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
        } else {
            result += c;
        }
    }
    result += quote;
    return result;
}

} // namespace

QString QuotedJsString(const QString& text) {
    return ScriptLiteral(text, u'\'');
}

QString QuotedJsLiterals(const QString& text) {
    return ScriptLiteral(text, u'`');
}

namespace {
// The threshold is warnings, so debug output from Trace stays off until logging rules enable the
// category.
Q_LOGGING_CATEGORY(lcTrace, "quorvane.trace", QtWarningMsg)
} // namespace

void Trace(const QString& text) {
    // Leaves before the text is copied and quoted, so a disabled trace costs little.
    if (!lcTrace().isDebugEnabled()) return;
    QString quoted = text;
    quoted.replace(QChar(u'\''), QStringLiteral("''"));
    qCDebug(lcTrace).noquote() << (u'\'' + quoted + u'\'');
}

void SetThreadName(const QString& name) {
    // The kernel keeps 15 bytes and a NUL; a cut inside a UTF-8 sequence would leave a broken one.
    QByteArray utf8 = name.toUtf8();
    if (utf8.size() > 15) {
        qsizetype cut = 15;
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to the byte that
        // starts one. With 14 ASCII letters and a two-byte "é" the cut goes from 15 to 14 and the
        // "é" is dropped whole.
        while (cut > 0 && (uint8_t(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8.truncate(cut);
    }
    pthread_setname_np(pthread_self(), utf8.constData());
}

void CenterRectHorz(const QRect& bounds, QRect& rect) {
    // Moves the rectangle and keeps its size. In bounds that start at 0 and are 100 wide, a width
    // of 40 starts at 30; a wider one of 140 starts at -20 and overhangs evenly.
    rect.moveLeft(bounds.left() + (bounds.width() - rect.width()) / 2);
}

void CenterRectVert(const QRect& bounds, QRect& rect) {
    rect.moveTop(bounds.top() + (bounds.height() - rect.height()) / 2);
}

void CenterRect(const QRect& bounds, QRect& rect) {
    CenterRectHorz(bounds, rect);
    CenterRectVert(bounds, rect);
}

TDateTime FromJSDate(int64_t milliseconds) {
    // The number of days from 30 December 1899, day 0 of a TDateTime, to 1 January 1970.
    constexpr double UnixEpochDay = 25569.0;
    // Zero stands for no date, not for the first moment of 1970. One day, 86400000 milliseconds,
    // gives 25570.0.
    if (milliseconds == 0) return 0.0;
    return double(milliseconds) / double(MSecsPerDay) + UnixEpochDay;
}

// ---------------------------------------------------------------------------------------------
// Streams and serialization

namespace {

// zlib counts its input in 32 bits, so a large source has to be fed in pieces.
constexpr int64_t CompressStep = 1 << 20;
constexpr int64_t DecompressStep = 16384;
constexpr uInt ZOutputSize = 1 << 16;

[[noreturn]] void RaiseZError(bool compressing, int code, const z_stream& z) {
    // zlib does not set its own message for every error, so the general text of the code stands
    // in.
    const QString text = QString::fromLatin1(z.msg ? z.msg : zError(code));
    if (compressing) throw EZCompressionError(text);
    throw EZDecompressionError(text);
}

// Memory streams are read in place instead of through a copy.
const char* InPlaceData(TStream& stream) {
    const auto* memory = dynamic_cast<const TMemoryStream*>(&stream);
    // Null tells the caller to read through a buffer of its own.
    return memory ? memory->Memory() : nullptr;
}

// Owns one zlib state that either compresses or decompresses for its whole life. Callers give it
// input with SetInput and call Step repeatedly; the input memory must stay valid until it has been
// consumed. It is created on the heap because its output buffer alone takes 64 KiB.
class TZStream {
public:
    explicit TZStream(bool compressing) : fCompressing(compressing) {
        const int code = compressing ? deflateInit(&fZ, Z_BEST_SPEED) : inflateInit(&fZ);
        if (code != Z_OK) RaiseZError(compressing, code, fZ);
    }
    ~TZStream() { fCompressing ? deflateEnd(&fZ) : inflateEnd(&fZ); }
    // A copy would share the inner zlib state, which would then be released twice.
    TZStream(const TZStream&) = delete;
    TZStream& operator=(const TZStream&) = delete;

    void SetInput(const char* data, int64_t count) {
        fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        // The cast cuts counts beyond 32 bits, so callers pass at most one step at a time.
        fZ.avail_in = uInt(count);
    }
    uInt PendingInput() const { return fZ.avail_in; }

    // One call of deflate or inflate into the output buffer, its result written to the target.
    int Step(int flush, TStream& target) {
        fZ.next_out = fOutput;
        fZ.avail_out = ZOutputSize;
        int code = fCompressing ? deflate(&fZ, flush) : inflate(&fZ, flush);
        // No preset dictionary is ever supplied, so data that asks for one cannot be read and is
        // reported as damaged.
        if (code == Z_NEED_DICT) code = Z_DATA_ERROR;
        // Z_BUF_ERROR only says that this call could make no progress. It is passed on, because
        // more input or output space may still let the work continue.
        if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) RaiseZError(fCompressing, code, fZ);
        target.WriteBuffer(fOutput, ZOutputSize - fZ.avail_out);
        return code;
    }
    // A full buffer means that zlib may hold more output, so Step has to be called again before
    // new input is given.
    bool OutputFull() const { return fZ.avail_out == 0; }
    [[noreturn]] void RaiseTruncated() const { RaiseZError(fCompressing, Z_BUF_ERROR, fZ); }

private:
    bool fCompressing;
    z_stream fZ{};
    Bytef fOutput[ZOutputSize];
};

} // namespace

void CompressStream(TStream& source, TStream& target) {
    const int64_t size = source.Size();
    // An empty source produces nothing, not even a zlib header. DecompressStream returns early for
    // an empty source too, so the pair agrees.
    if (size <= 0) return;
    source.SetPosition(0);
    const char* inPlace = InPlaceData(source);
    QByteArray buffer;
    if (!inPlace) buffer.resize(qsizetype(std::min(size, CompressStep)));
    auto z = std::make_unique<TZStream>(true);
    for (int64_t done = 0; done < size;) {
        // A source of 2.5 MiB is fed as 1, 1 and 0.5 MiB.
        const int64_t step = std::min(size - done, CompressStep);
        if (inPlace) {
            z->SetInput(inPlace + done, step);
        } else {
            source.ReadBuffer(buffer.data(), step);
            z->SetInput(buffer.constData(), step);
        }
        done += step;
        // Only the last piece may carry Z_FINISH, which makes zlib write its final block and
        // checksum.
        const int flush = done < size ? Z_NO_FLUSH : Z_FINISH;
        int code;
        do {
            code = z->Step(flush, target);
        } while (flush == Z_FINISH ? code != Z_STREAM_END : z->OutputFull() || z->PendingInput() > 0);
    }
    // Reading in place does not move the source, so its position is set to where ordinary reading
    // would have left it. The target is not rewound.
    if (inPlace) source.SetPosition(size);
}

TSmartPointer<TMemoryStream> CompressStream(TStream& source) {
    TSmartPointer<TMemoryStream> result = TSmartPointer<TMemoryStream>::Make();
    CompressStream(source, *result);
    return result;
}

void DecompressStream(TStream& source, TStream& target) {
    if (source.Size() <= 0) return;
    const char* inPlace = InPlaceData(source);
    // Starts at the current position, unlike CompressStream, so the packed data may follow other
    // content in the same stream.
    int64_t position = source.Position();
    const int64_t size = source.Size();
    char buffer[DecompressStep];
    auto z = std::make_unique<TZStream>(false);
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        if (z->PendingInput() == 0) {
            int64_t count = std::min(size - position, DecompressStep);
            // The source ended before zlib saw the end of its data, so the data is cut short.
            if (count <= 0) z->RaiseTruncated();
            if (inPlace) {
                z->SetInput(inPlace + position, count);
            } else {
                // A stream may deliver less than asked; the real count is what goes to zlib and
                // into the position.
                count = source.Read(buffer, count);
                if (count <= 0) z->RaiseTruncated();
                z->SetInput(buffer, count);
            }
            position += count;
        }
        code = z->Step(Z_NO_FLUSH, target);
    }
    // The source stops right after the zlib data, not where the last step happened to end.
    source.SetPosition(position - z->PendingInput());
    // Rewound so that the caller can read the result at once.
    target.SetPosition(0);
}

TSmartPointer<TMemoryStream> DecompressStream(TStream& source) {
    TSmartPointer<TMemoryStream> result = TSmartPointer<TMemoryStream>::Make();
    DecompressStream(source, *result);
    return result;
}

TBytes StreamToBytes(TStream& stream) {
    // Takes the whole stream from its start, whatever its position, and leaves it at the end when
    // it has content.
    stream.SetPosition(0);
    TBytes result(size_t(std::max<int64_t>(stream.Size(), 0)));
    if (!result.empty()) stream.ReadBuffer(result.data(), int64_t(result.size()));
    return result;
}

void ObjectToStream(TObject* object, TStream& stream, TSerializationOptions options) {
    TWriter writer(options);
    writer.WriteObject(object, stream);
}

QString ObjectToString(TObject* object, TSerializationOptions options) {
    TStringStream stream;
    ObjectToStream(object, stream, options);
    return stream.DataString();
}

void StreamToObject(TStream& stream, TObject* object, TSerializationOptions options) {
    TReader reader(options);
    reader.ReadObject(object, stream);
}

void StringToObject(const QString& text, TObject* object, TSerializationOptions options) {
    TStringStream stream(text);
    StreamToObject(stream, object, options);
}

bool IsEmptyListText(QStringView text) {
    QString compact;
    compact.reserve(text.size());
    // Dropping all white space lets spread-out forms such as { "items": [ ] } match the three
    // compact ones.
    for (const QChar c : text)
        if (!c.isSpace()) compact += c;
    return compact == u"[]" || compact == u"{}" || compact == uR"({"items":[]})";
}

void StringToListObject(const QString& text, TObject* target, TObject* scratch, TSerializationOptions options,
                        const char* what, const char* items,
                        const std::function<void(TObject* scratch)>& check) {
    // The text is tried on the scratch object first. A text that does not parse, has the wrong
    // shape or fails the check raises here and the target has not been touched.
    StringToObject(text, scratch, options);
    auto* list = dynamic_cast<IListSerialization*>(scratch);
    // No entries from a text that is not an empty list means the text was something else, for
    // example {"a":1}. Without this test it would pass as an empty list and wipe the target's
    // entries.
    if (list && list->_IsSimpleList() && list->_Count() == 0 && !IsEmptyListText(text))
        throw EJSONParseException(Format("Invalid %s text: an array of %s was expected", what, items));
    if (check) check(scratch);
    // Read a second time, now into the target, after the same text has passed on the scratch
    // object.
    StringToObject(text, target, options);
}

// Objects, and interfaces that lead to one, are written by the object writer; other variants go
// through the JSON context. A reference without a reachable object gives an empty text.
QString VariantToString(const TVariant& v, TSerializationOptions options) {
    TObject* object = nullptr;
    switch (v.VType()) {
    case varObject:
        object = v.RawObject();
        break;
    case varDispatch:
        if (auto* base = dynamic_cast<IBaseInterface*>(v.RawInterface())) object = base->_obj();
        break;
    case varUnknown:
        // An unknown interface is first asked for its object and only then cast directly; the
        // dispatch case has just the first way.
        if (auto* base = dynamic_cast<IBaseInterface*>(v.RawInterface()))
            object = base->_obj();
        else
            object = dynamic_cast<TObject*>(v.RawInterface());
        break;
    default: {
        TJSONSerializationContext context(options);
        QByteArray json = context.VariantToJSON(v);
        if (options & soPrettyJSON) {
            // The variant writer is compact; the document writer indents what it reads back.
            context.ParseText(json.constData(), size_t(json.size()), true);
            json = context.DocumentText();
        }
        return QString::fromUtf8(json);
    }
    }
    return object ? ObjectToString(object, options) : QString();
}

// ---------------------------------------------------------------------------------------------
// Paths and folders

namespace {

[[noreturn]] void RaiseInvalidPathChars() {
    throw EArgumentException(QStringLiteral("Invalid characters in path"));
}

QString WithoutTrailingSlashes(const QString& path) {
    qsizetype end = path.size();
    // Stops at one character, so the root "/" stays itself while "a//" becomes "a".
    while (end > 1 && path[end - 1] == u'/')
        --end;
    return path.left(end);
}

bool IsSymbolicLink(const QString& path) {
    struct stat info;
    // With a slash at the end the system would follow the link and describe the folder behind it,
    // so the slashes are taken off before the call.
    return ::lstat(QFile::encodeName(WithoutTrailingSlashes(path)).constData(), &info) == 0 &&
           S_ISLNK(info.st_mode);
}

// A folder that its owner may not write keeps its entries; the owner takes back the rights first.
void MakeFolderWritable(const QByteArray& path) {
    struct stat info;
    // Adds rights for the owner and keeps the other bits: 0555 becomes 0755.
    if (::stat(path.constData(), &info) == 0 && (info.st_mode & S_IRWXU) != S_IRWXU)
        ::chmod(path.constData(), (info.st_mode & 07777) | S_IRWXU);
}

// Declared ahead because ClearFolder and RemoveFolder call each other.
bool RemoveFolder(const QString& folder, const TForceRemDirectoriesCallback& callback);

// Deletes what the folder holds; true when everything went.
bool ClearFolder(const QString& folder, const TForceRemDirectoriesCallback& callback) {
    // What lies behind a link belongs elsewhere, so the contents are not cleared through it and
    // the answer is false.
    if (IsSymbolicLink(folder)) return false;
    const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
    // Has to happen before the listing, since reading the entries and deleting them both need the
    // owner's rights.
    MakeFolderWritable(QFile::encodeName(prefix));
    const QFileInfoList entries = QDir(prefix).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    bool all = true;
    for (const QFileInfo& entry : entries) {
        // A link to a folder takes the path for files below, so only the link is removed and not
        // the content behind it.
        if (entry.isDir() && !entry.isSymLink()) {
            // The call stands before "&& all" so that it still runs after an earlier failure; the
            // deletion goes as far as it can.
            all = RemoveFolder(entry.filePath(), callback) && all;
            continue;
        }
        // The callback is asked for files and links but not for real folders. An entry it refuses
        // stays, and so do the folders above it.
        if (callback && !callback(prefix, entry)) {
            all = false;
            continue;
        }
        if (::unlink(QFile::encodeName(entry.filePath()).constData()) != 0) all = false;
    }
    return all;
}

bool RemoveFolder(const QString& folder, const TForceRemDirectoriesCallback& callback) {
    const QByteArray path = QFile::encodeName(WithoutTrailingSlashes(folder));
    // The link itself is deleted and its destination left alone.
    if (IsSymbolicLink(folder)) return ::unlink(path.constData()) == 0;
    return ClearFolder(folder, callback) && ::rmdir(path.constData()) == 0;
}

// The relative names of all files under the folder, ordered ignoring case.
QStringList RelativeFileNames(const QString& folder) {
    const QDir base(folder);
    QStringList names;
    // Lists files only, so empty folders do not show up and make no difference to
    // CompareDirectories. Linked folders are not entered.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(base.relativeFilePath(it.next()));
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int order = a.compare(b, Qt::CaseInsensitive);
        // Names that differ only in letter case get a fixed order by the exact comparison;
        // otherwise two equal folders could list them differently.
        return order != 0 ? order < 0 : a < b;
    });
    return names;
}

bool SameFileContents(const QString& a, const QString& b) {
    QFile fileA(a);
    QFile fileB(b);
    if (!fileA.open(QIODevice::ReadOnly) || !fileB.open(QIODevice::ReadOnly)) return false;
    // Compared before any content, so files of different length are settled without reading.
    if (fileA.size() != fileB.size()) return false;
    constexpr qint64 Chunk = 65536;
    QByteArray bufferA(Chunk, Qt::Uninitialized);
    QByteArray bufferB(Chunk, Qt::Uninitialized);
    for (;;) {
        const qint64 countA = fileA.read(bufferA.data(), Chunk);
        const qint64 countB = fileB.read(bufferB.data(), Chunk);
        if (countA != countB || countA < 0) return false;
        // Both files ended together without a difference, which also makes two empty files equal.
        if (countA == 0) return true;
        if (std::memcmp(bufferA.constData(), bufferB.constData(), size_t(countA)) != 0) return false;
    }
}

} // namespace

QString TPathHelper::SmartCombine(const QString& base, const QString& relative) {
    if (base.isEmpty()) return relative;
    if (relative.isEmpty()) return base;
    if (base.contains(QChar(0)) || relative.contains(QChar(0))) RaiseInvalidPathChars();
    QString result = relative;
    result.replace(u'\\', u'/');
    // An absolute second path replaces the base instead of being appended. With the base "a/b" the
    // text "c\d" gives "a/b/c/d". Parts such as ".." stay in the result.
    if (result.startsWith(u'/')) return result;
    return base.endsWith(u'/') ? base + result : base + u'/' + result;
}

QString TPathHelper::ToLongPath(const QString& path) {
    if (path.isEmpty()) return path;
    // Works on the text: "." and ".." are resolved without looking at the disk, so the path need
    // not exist.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// Builds the path part by part under the absolute root. With the root /data the text a\.\b//c
// gives /data/a/b/c, and an empty text gives the root itself.
QString TPathHelper::ResolveUnderRoot(const QString& root, const QString& relative) {
    if (root.isEmpty()) throw EArgumentException(QStringLiteral("The root folder is empty"));
    if (root.contains(QChar(0)) || relative.contains(QChar(0))) RaiseInvalidPathChars();
    const auto outside = [&] {
        return EPathOutsideRoot(
            Format(QStringLiteral("The path \"%s\" lies outside the folder \"%s\""), relative, root));
    };
    QString name = relative;
    // Done before the tests, so a leading backslash or a "..\" is seen in the same way as its
    // slash form.
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/')) throw outside();
    QString result = QDir::cleanPath(QDir::current().absoluteFilePath(root));
    for (const QStringView part : QStringView(name).split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".") continue;
        // Refused even where it would climb back inside: through a symbolic link, ".." is not the
        // folder that the text suggests.
        if (part == u"..") throw outside();
        // The root "/" already ends with a slash; a second one must not be added.
        if (!result.endsWith(u'/')) result += u'/';
        result += part;
    }
    return result;
}

QString SmartUrlToFilePath(const QString& text) {
    static constexpr QStringView Schemes[] = {u"file:", u"http:", u"https:", u"ftp:", u"ftps:"};
    // Checked before QUrl sees the text, because a plain path may hold characters such as "%20"
    // that a URL parser would decode.
    const bool isUrl = std::any_of(std::begin(Schemes), std::end(Schemes), [&](QStringView scheme) {
        return text.startsWith(scheme, Qt::CaseInsensitive);
    });
    if (!isUrl) return text;
    const QUrl url(text);
    // Only file URLs name a local file; web and FTP addresses come back as they were given.
    if (!url.isValid() || !url.isLocalFile()) return text;
    const QString path = url.toLocalFile();
    return path.isEmpty() ? text : path;
}

QString FileNameToUriWideStr(const QString& path) {
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
}

int64_t GetFileSize(const QString& path) {
    struct stat info;
    // Follows links, so the size is that of the destination. Failure gives -1, which differs from
    // the 0 of an empty file.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int64_t(info.st_size);
}

bool ForceRemDirectories(const QString& folder, const TForceRemDirectoriesCallback& callback) {
    // An empty name must stop here: ClearFolder puts a slash behind the folder name and would then
    // work on the root of the file system.
    if (folder.isEmpty()) throw Exception(QStringLiteral("Dir path is empty in ForceRemDirectories"));
    return RemoveFolder(folder, callback);
}

// Empties the folder but keeps it. False means that at least one entry stayed, or that the folder
// is a symbolic link.
bool ForceClearDirectories(const QString& folder, const TForceRemDirectoriesCallback& callback) {
    if (folder.isEmpty()) throw Exception(QStringLiteral("Dir path is empty in ForceClearDirectories"));
    return ClearFolder(folder, callback);
}

bool CompareDirectories(const QString& a, const QString& b) {
    const QStringList namesA = RelativeFileNames(a);
    const QStringList namesB = RelativeFileNames(b);
    if (namesA.size() != namesB.size()) return false;
    // Names are compared without regard to case, and all of them before any file is opened, so a
    // missing file is found cheaply.
    for (qsizetype i = 0; i < namesA.size(); ++i)
        if (namesA[i].compare(namesB[i], Qt::CaseInsensitive) != 0) return false;
    const QDir dirA(a);
    const QDir dirB(b);
    for (qsizetype i = 0; i < namesA.size(); ++i)
        if (!SameFileContents(dirA.filePath(namesA[i]), dirB.filePath(namesB[i]))) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text files shared with other processes

namespace {

constexpr auto RetryPause = std::chrono::milliseconds(10);
// With the pause above, a locked file is tried up to about 200 times before the error is raised.
constexpr auto RetryLimit = std::chrono::milliseconds(2000);

enum class TFileLock { None, Shared, Exclusive };

// Owns one file descriptor and closes it at the end of its life, which also gives up the lock
// taken on it. It can be moved but not copied, as two owners would close the same number twice.
class TFileHandle {
public:
    TFileHandle() = default;
    ~TFileHandle() { Reset(); }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    // The source is left with -1, so its destructor closes nothing.
    TFileHandle(TFileHandle&& other) noexcept : fHandle(std::exchange(other.fHandle, -1)) {}

    int Get() const { return fHandle; }
    void Reset(int handle = -1) {
        if (fHandle >= 0) ::close(fHandle);
        fHandle = handle;
    }

private:
    int fHandle = -1;
};

QString OpenErrorText(int error) {
    // This is the code of a lock request that would have to wait, so it is worded as a file in
    // use.
    if (error == EWOULDBLOCK) return QStringLiteral("The file is in use by another process.");
    return qt_error_string(error);
}

// Opens and locks the file; 0 or the system's error code.
int TryOpen(const QByteArray& path, int flags, TFileLock lock, TFileHandle& handle) {
    int fd;
    do {
        // With O_CLOEXEC a program started from here does not inherit the descriptor; otherwise it
        // could keep the lock alive after this process closed the file. The mode counts only for a
        // file that is created.
        fd = ::open(path.constData(), flags | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    handle.Reset(fd);
    struct stat info;
    // Opening a folder for reading succeeds, so it is turned into an error here and not at the
    // first read.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        handle.Reset();
        return EISDIR;
    }
    if (lock == TFileLock::None) return 0;
    int result;
    do {
        // LOCK_NB makes a taken lock an immediate error, so the caller decides about waiting.
        // These locks are advisory: only programs that ask for them are held back.
        result = ::flock(fd, (lock == TFileLock::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (result < 0 && errno == EINTR);
    if (result == 0) return 0;
    // Kept in a variable first, since closing the file in Reset may overwrite errno.
    const int error = errno;
    handle.Reset();
    return error;
}

TFileHandle OpenForWriting(const QString& fileName, int flags, bool retry, bool share) {
    const QByteArray path = QFile::encodeName(fileName);
    // Sharing still takes a lock, a shared one: several such writers can be in at once, but none
    // beside an exclusive holder.
    const TFileLock lock = share ? TFileLock::Shared : TFileLock::Exclusive;
    // The steady clock is not moved by changes of the system time, so the limit holds.
    const auto deadline = std::chrono::steady_clock::now() + RetryLimit;
    for (;;) {
        TFileHandle handle;
        const int error = TryOpen(path, flags, lock, handle);
        if (error == 0) return handle;
        // With retry every error is tried again, not only a taken lock, so a path in a missing
        // folder raises after about two seconds.
        if (!retry || std::chrono::steady_clock::now() >= deadline)
            throw EFOpenError(
                Format(QStringLiteral("Cannot open file \"%s\". %s"), fileName, OpenErrorText(error)));
        std::this_thread::sleep_for(RetryPause);
    }
}

void WriteAll(const TFileHandle& handle, const QByteArray& bytes, const QString& fileName) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // The system may take only part of the bytes or be interrupted by a signal, so the loop
        // continues with the rest.
        const ssize_t written = ::write(handle.Get(), data, size_t(left));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0)
            throw EWriteError(
                Format(QStringLiteral("Cannot write file \"%s\". %s"), fileName, qt_error_string(errno)));
        data += written;
        left -= written;
    }
}

QByteArray ReadAll(const TFileHandle& handle, const QString& fileName) {
    QByteArray result;
    struct stat info;
    // The size is only a hint for the memory. The loop below reads until the end, so a file that
    // grows or reports no size is still read whole.
    if (::fstat(handle.Get(), &info) == 0 && info.st_size > 0) result.reserve(qsizetype(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(handle.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0)
            throw EInOutError(
                Format(QStringLiteral("Cannot read file \"%s\". %s"), fileName, qt_error_string(errno)));
        if (count == 0) return result;
        result.append(buffer, qsizetype(count));
    }
}

} // namespace

void TFileHelper::AppendAllTextEx(const QString& fileName, const QString& text, bool retry, bool share) {
    // O_CREAT makes a missing file, so even an empty text leaves a file behind.
    const TFileHandle handle = OpenForWriting(fileName, O_RDWR | O_CREAT | O_APPEND, retry, share);
    // One write with O_APPEND: the text of this call lands in one piece, after what others appended.
    WriteAll(handle, text.toUtf8(), fileName);
}

void TFileHelper::WriteAllTextEx(const QString& fileName, const QString& text, bool retry, bool share) {
    // Truncated only once the lock is held, so that a refused open destroys nothing.
    const TFileHandle handle = OpenForWriting(fileName, O_RDWR | O_CREAT, retry, share);
    // The file was opened at its start and not in append mode, so after the cut the new text
    // begins at byte 0.
    if (::ftruncate(handle.Get(), 0) != 0)
        throw EWriteError(
            Format(QStringLiteral("Cannot write file \"%s\". %s"), fileName, qt_error_string(errno)));
    WriteAll(handle, text.toUtf8(), fileName);
}

QString TFileHelper::ReadAllTextEx(const QString& fileName,
                                   std::optional<QStringConverter::Encoding> encoding, bool share) {
    TFileHandle handle;
    const int error =
        TryOpen(QFile::encodeName(fileName), O_RDONLY, share ? TFileLock::None : TFileLock::Shared, handle);
    if (error != 0)
        throw EInOutError(
            Format(QStringLiteral("Cannot open file \"%s\". %s"), fileName, OpenErrorText(error)));
    const QByteArray bytes = ReadAll(handle, fileName);
    // The encoding given by the caller is only the fallback; a byte-order mark at the start of the
    // file overrides it.
    QStringConverter::Encoding chosen = encoding.value_or(QStringConverter::Utf8);
    qsizetype skip = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        chosen = QStringConverter::Utf8;
        skip = 3;
    } else if (bytes.startsWith("\xFF\xFE")) {
        chosen = QStringConverter::Utf16LE;
        skip = 2;
    } else if (bytes.startsWith("\xFE\xFF")) {
        chosen = QStringConverter::Utf16BE;
        skip = 2;
    }
    // The mark is cut off, three bytes for UTF-8 and two for UTF-16, so that it does not become
    // the first character of the text.
    const QByteArrayView content = QByteArrayView(bytes).sliced(skip);
    if (chosen == QStringConverter::Utf8) return QString::fromUtf8(content);
    QStringDecoder decoder(chosen);
    return decoder(content);
}
