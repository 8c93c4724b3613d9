// Helpers shared by the whole system. The variant helpers: tests for whether a variant holds a
// value, conversions that fall back to a default instead of raising, and TVarUtils for variant
// arrays, bytes, texts, streams, comparison and the conversion locale. Then the string, stream,
// path and file helpers, and the generic array and list helpers.
#pragma once

#include "Common/Common.Containers.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Variant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileInfo>
#include <QList>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>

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
    return VarTypeIsInteger(type) || type == varBoolean;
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
    // The stream's bytes from position 0 decoded as UTF-8 (a byte-order mark stays in the text);
    // null for an empty stream when asked.
    static TVariant StreamToVariantString(TStream& stream, bool returnNullIfEmpty);
    // An array of variants 0 to n - 1 holding the texts in order.
    static TVariant GuidArrayToVariantArray(const QStringList& texts);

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

// ---------------------------------------------------------------------------------------------
// String, stream, path and file helpers

// A set of 8-bit characters; a UTF-16 character belongs to it only when it is below 256.
class TSysCharSet {
public:
    constexpr TSysCharSet() = default;
    constexpr TSysCharSet(std::string_view chars) {
        for (const char c : chars)
            Include(static_cast<unsigned char>(c));
    }
    constexpr TSysCharSet(const char* chars) : TSysCharSet(std::string_view(chars)) {}

    constexpr void Include(unsigned char c) { fBits[c >> 6] |= uint64_t(1) << (c & 63); }
    constexpr bool Contains(char16_t c) const { return c < 256 && ((fBits[c >> 6] >> (c & 63)) & 1) != 0; }

private:
    uint64_t fBits[4] = {};
};

// Raised by TPathHelper::ResolveUnderRoot for a name that would lead out of its root folder.
QV_EXCEPTION(EPathOutsideRoot, EArgumentException)

// The errors of the compression streams; damaged or cut-off zlib data raises EZDecompressionError.
QV_EXCEPTION(EZLibError, Exception)
QV_EXCEPTION(EZCompressionError, EZLibError)
QV_EXCEPTION(EZDecompressionError, EZLibError)

// Identifiers and the command line

// A new 256-bit key: 32 bytes from OpenSSL's random source. Raises "NewCypherKey: RAND_bytes failed"
// when the source fails.
TBytes NewCypherKey();
// The flag form of the database tables: "T" or "F".
TVariant Bool2V(bool value);

// Appending lines to a text that is being built.
class TStringBuilderHelper {
public:
    TStringBuilderHelper() = delete;
    // Appends the text on a line of its own: CR LF first unless the builder already ends with one.
    static QString& NewLine(QString& builder, QStringView text);
};

// A new random GUID as 32 lower-case hexadecimal digits, without braces or separators.
QString NewGuid();
inline QString NewUnicodeGuid() {
    return NewGuid();
}
// The 32-digit hexadecimal text as a 128-bit big-endian number plus one (all "f" wraps to all "0"),
// in lower case. Raises EArgumentException for a text of another length and EConvertError for a
// character that is not a hexadecimal digit.
QString IncrementHex(const QString& text);

struct TCmdLineSwitch {
    QString Name;
    QString Value;
    bool operator==(const TCmdLineSwitch&) const = default;
};
using TCmdLineSwitches = QList<TCmdLineSwitch>;

// The switches among the arguments (program name excluded): every argument that begins with "-" or
// "/" gives its name without that character; the value is the argument after the first occurrence
// of the switch (names compared ignoring case), whatever it holds, or empty. Duplicates stay.
TCmdLineSwitches CmdLineSwitches(const QStringList& arguments);
// The same for the arguments of this process.
TCmdLineSwitches CmdLineSwitches();

// Texts

// Equal ignoring case; the 8-bit texts are UTF-8.
bool AnsiSameText(const QByteArray& a, const QByteArray& b);
QString UpperCaseFirstChar(const QString& text, bool lowerRest);
QString LowerCaseFirstChar(const QString& text, bool lowerRest);
QString StringReplaceChars(const QString& text, QChar replacement, const TSysCharSet& chars);
// A name that the file system accepts: control codes, the double quote, "*", ":", "<", ">", "?",
// "|" and the extra characters become "_", "\" becomes "/", then leading and trailing blanks go.
// "\" and "/" thus both stay folder separators, and ".." passes: a name from outside input is put
// under its folder by TPathHelper::ResolveUnderRoot, not by this.
QString AdjustForFileSystem(const QString& text, const TSysCharSet& extra = {});
// A script identifier: anything but ASCII letters, digits and "_" becomes "_", and so does a
// leading digit.
QString AdjustForJavaScript(const QString& text);
// The part before (after) the first occurrence of the separator; the whole text without one.
QString SeparateLeft(const QString& text, const QString& separator);
QString SeparateRight(const QString& text, const QString& separator);
// The parts between the occurrences of the character, empty parts included; none for an empty text.
QList<QByteArray> SplitString(const QByteArray& text, char separator);
QStringList SplitString(const QString& text, QChar separator);
// The text without the leading and trailing characters that are in `chars`.
QByteArray TrimEx(const QByteArray& text, QByteArrayView chars);
QString TrimEx(const QString& text, QStringView chars);
QString DoubleQuotedStr(const QString& text);
// Script literals whose value is the text: a single-quoted string and a template literal. Both
// escape the backslash, their quote and the control characters (line breaks as \r and \n); the
// template literal also escapes "${" and the single quote.
QString QuotedJsString(const QString& text);
QString QuotedJsLiterals(const QString& text);

inline int32_t iff(bool condition, int32_t a, int32_t b) {
    return condition ? a : b;
}
inline QString iff(bool condition, const QString& a, const QString& b) {
    return condition ? a : b;
}
inline void* iff(bool condition, void* a, void* b) {
    return condition ? a : b;
}

class TUtils {
public:
    TUtils() = delete;
    template <class T> static T iff(bool condition, const T& a, const T& b) { return condition ? a : b; }
};

// The text in single quotes (inner ones doubled) on the debug output: the "quorvane.trace" logging
// category, silent unless its debug messages are switched on (QT_LOGGING_RULES).
void Trace(const QString& text);
// Names the calling thread for debuggers (the first 15 bytes of its UTF-8 form).
void SetThreadName(const QString& name);
// The class library is always linked into the program here.
inline bool UsesRuntimePackages() {
    return false;
}
// Move rect so that it is centred in bounds horizontally, vertically or both.
void CenterRectHorz(const QRect& bounds, QRect& rect);
void CenterRectVert(const QRect& bounds, QRect& rect);
void CenterRect(const QRect& bounds, QRect& rect);
// A script time (milliseconds since 1970-01-01) as a date-time; 0 gives 0.0.
TDateTime FromJSDate(int64_t milliseconds);

// Streams and serialization

// When the source holds bytes: all of it, from its beginning, as zlib data (fastest level).
void CompressStream(TStream& source, TStream& target);
// Into a new memory stream left at its end.
TSmartPointer<TMemoryStream> CompressStream(TStream& source);
// When the source holds bytes: inflates the zlib data from the source's position into the target
// and rewinds the target. The source is left just after the zlib data.
void DecompressStream(TStream& source, TStream& target);
TSmartPointer<TMemoryStream> DecompressStream(TStream& source);
// The whole stream from its beginning.
TBytes StreamToBytes(TStream& stream);

void ObjectToStream(TObject* object, TStream& stream, TSerializationOptions options);
QString ObjectToString(TObject* object, TSerializationOptions options);
void StreamToObject(TStream& stream, TObject* object, TSerializationOptions options);
void StringToObject(const QString& text, TObject* object, TSerializationOptions options);
// True for the texts that read as an empty list and say so: an empty array, an empty object (the
// writer's form of an empty list) or an object whose "items" is an empty array. Any other object
// (members of another kind, "items" that is no array) reads as no items too, but is not a list.
bool IsEmptyListText(QStringView text);
// Reads the text of an object that serializes as a list (IListSerialization) into `scratch`, a new
// object of the target's class, and only then into the target, so that a text that does not read
// leaves the target as it was while the target's own reading rules still apply. For a simple list,
// a text that is no list raises EJSONParseException "Invalid <what> text: an array of <items> was
// expected". `check`, when given, sees the scratch object before the target is touched and may
// refuse by raising.
void StringToListObject(const QString& text, TObject* target, TObject* scratch, TSerializationOptions options,
                        const char* what, const char* items,
                        const std::function<void(TObject* scratch)>& check = nullptr);
// The object behind an interface or object-reference variant through ObjectToString (empty text
// for a dispatch variant without IBaseInterface and for no object); any other variant as its JSON
// value, indented when the options hold soPrettyJSON.
QString VariantToString(const TVariant& v, TSerializationOptions options);

// Paths and folders

class TPathHelper {
public:
    TPathHelper() = delete;

    // The relative part appended to the base with one "/" between; "\" in the relative part counts
    // as a separator and becomes "/". An empty part gives the other, a rooted relative part is the
    // result by itself. Raises EArgumentException "Invalid characters in path" for a NUL. It keeps
    // ".." and rooted names, so a relative part from outside input goes through ResolveUnderRoot.
    static QString SmartCombine(const QString& base, const QString& relative);
    // The absolute path with "." and ".." resolved; no prefix is needed for long paths here.
    static QString ToLongPath(const QString& path);
    // The absolute path of `relative` inside `root`. Names from outside input go through here:
    // a rooted name or any ".." part raises EPathOutsideRoot ("\" counts as a separator, as in
    // SmartCombine). Symbolic links are not looked at.
    static QString ResolveUnderRoot(const QString& root, const QString& relative);
};

// The local path of a "file:" URL; other texts, and URLs of other schemes, unchanged.
QString SmartUrlToFilePath(const QString& text);
QString FileNameToUriWideStr(const QString& path);
// The size in bytes; -1 when the file cannot be looked at.
int64_t GetFileSize(const QString& path);

// Decides whether a file may be deleted: its folder (with trailing "/") and its entry.
using TForceRemDirectoriesCallback = std::function<bool(const QString& folder, const QFileInfo& entry)>;
// Deletes the folder with everything in it; a symbolic link is removed, never followed. Files
// that the callback refuses stay, and so do their folders. True when everything was deleted.
bool ForceRemDirectories(const QString& folder, const TForceRemDirectoriesCallback& callback = {});
// The same, but the folder itself stays.
bool ForceClearDirectories(const QString& folder, const TForceRemDirectoriesCallback& callback = {});
// Both folders hold the same files: the same relative names (ignoring case), the same bytes.
bool CompareDirectories(const QString& a, const QString& b);

// Text files that other processes use at the same time. Linux has no mandatory sharing; the
// sharing modes are advisory locks (flock) that the system's own processes honour: an exclusive
// writer excludes every other writer and the non-shared readers, shared writers exclude only the
// exclusive ones. With retry, an open that fails is tried again every 10 ms for about 2 s, then
// EFOpenError is raised; without retry it is raised at once.
class TFileHelper {
public:
    TFileHelper() = delete;

    // Appends the text as UTF-8 (no byte-order mark) in one write, creating the file when missing.
    static void AppendAllTextEx(const QString& fileName, const QString& text, bool retry, bool share);
    // Creates or truncates the file and writes the text as UTF-8 (no byte-order mark).
    static void WriteAllTextEx(const QString& fileName, const QString& text, bool retry, bool share);
    // The whole file; a byte-order mark selects the encoding, else `encoding`, else UTF-8. An open
    // that fails raises EInOutError naming the file.
    static QString ReadAllTextEx(const QString& fileName, std::optional<QStringConverter::Encoding> encoding,
                                 bool share);
};

// Generic array and list helpers

template <class T> using TArrayFilter = std::function<bool(int32_t index, const T& element)>;
template <class T> using TListJoin = std::function<QString(const T& element)>;

class TArrayUtils {
public:
    TArrayUtils() = delete;

    template <class C, class T> static int32_t IndexOf(const C& values, const T& item) {
        int32_t index = 0;
        for (const auto& value : values) {
            if (value == item) return index;
            ++index;
        }
        return -1;
    }
    template <class C, class T> static bool Contains(const C& values, const T& item) {
        return IndexOf(values, item) >= 0;
    }
    template <class C> static C Filter(const C& values, const TArrayFilter<typename C::value_type>& filter) {
        C result;
        int32_t index = 0;
        for (const auto& value : values)
            if (filter(index++, value)) result.push_back(value);
        return result;
    }
};

class TListHelper {
public:
    TListHelper() = delete;

    // The function's texts for the elements, empty ones skipped, joined by the separator.
    template <class L, class F>
    static QString Join(const L& list, const F& function, const QString& separator) {
        return JoinRange(list.begin(), list.end(), function, separator);
    }
    // The same in reverse list order.
    template <class L, class F>
    static QString JoinR(const L& list, const F& function, const QString& separator) {
        return JoinRange(std::make_reverse_iterator(list.end()), std::make_reverse_iterator(list.begin()),
                         function, separator);
    }

private:
    template <class I, class F>
    static QString JoinRange(I first, I last, const F& function, const QString& separator) {
        QString result;
        for (; first != last; ++first) {
            const QString text = function(*first);
            if (text.isEmpty()) continue;
            if (!result.isEmpty()) result += separator;
            result += text;
        }
        return result;
    }
};
