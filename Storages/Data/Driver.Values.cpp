// Value and parameter conversion of the SQL drivers, shared by every driver over the database
// access layer.
#include "Storages/Data/Driver.Values.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace DriverIntf;

namespace DriverValues {

namespace {

// 24 * 60 * 60 * 1000; EncodeTime divides by it to turn a time of day into a fraction of a day.
constexpr int64_t MillisecondsPerDay = 86400000;

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// month must be 1 to 12, as it indexes the table unchecked; EncodeDate tests the month before it
// calls this.
unsigned DaysInMonth(int64_t year, unsigned month) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

double EncodeDate(int64_t year, unsigned month, unsigned day) {
    // The order matters: the month range is tested before DaysInMonth uses it as an index. 29
    // February 1900 is refused, since 1900 divides by 100 but not by 400, while 29 February 2000
    // passes.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw EDAError(QStringLiteral("Invalid argument to date encode"));
    return double(DaysFromCivil(year, month, day));
}

double EncodeTime(unsigned hour, unsigned minute, unsigned second, unsigned milliseconds) {
    // The largest time accepted is 23:59:59.999, so the result stays below 1 and never spills into
    // the next day; a leap second of 60 is refused.
    if (hour > 23 || minute > 59 || second > 59 || milliseconds > 999)
        throw EDAError(QStringLiteral("Invalid argument to time encode"));
    // 06:00:00.000 is 21,600,000 milliseconds, which divided by 86,400,000 gives 0.25.
    return double(((hour * 60 + minute) * 60 + second) * 1000 + milliseconds) / double(MillisecondsPerDay);
}

// The amount of a scaled integer times 10,000; false when it does not fit.
bool ScaledToCurrency(int64_t value, int scale, int64_t& currency) {
    // Up to four decimals the amount is scaled up exactly: 12.34 arrives as 1234 with scale 2, the
    // factor becomes 100 and the currency 123400.
    if (scale <= 4) {
        int64_t factor = 1;
        for (int i = scale; i < 4; ++i)
            factor *= 10;
        // The builtin returns true on overflow, hence the negation; the caller must not use
        // currency after false.
        return !__builtin_mul_overflow(value, factor, &currency);
    }
    // More than four decimals are scaled down by a power of ten. The loop bound keeps the divisor
    // at 10^18 or less, so neither it nor twice the rest below can overflow.
    int64_t divisor = 1;
    for (int i = 4; i < scale && divisor <= INT64_MAX / 10; ++i)
        divisor *= 10;
    const int64_t quotient = value / divisor, rest = value % divisor;
    // Rounds half away from zero. 1.234567 is 1234567 with scale 6: divisor 100, quotient 12345,
    // rest 67, and 134 >= 100 makes it 12346. Division truncates toward zero, so the negative
    // amount has rest -67 and gives -12346.
    currency = quotient + (2 * (rest < 0 ? -rest : rest) >= divisor ? (value < 0 ? -1 : 1) : 0);
    return true;
}

// The result is the nearest floating-point number, so long amounts can lose digits: 12345 with
// scale 2 becomes about 123.45.
double ScaledToDouble(int64_t value, int scale) {
    return double(value) / std::pow(10.0, scale);
}

void SetStamp(const TDAStamp& s, TDateTimeStamp& out) {
    out.Year = uint16_t(s.Year);
    out.Month = s.Month;
    out.Day = s.Day;
    out.Hour = s.Hour;
    out.Minute = s.Minute;
    out.Second = s.Second;
    out.Milliseconds = s.Milliseconds;
}

// The value of a cell; wide texts are written at cursor, which moves past them.
void CellToValue(const TDACell& cell, TValue& value, char16_t*& cursor, bool isParam) {
    using D = TDADataType;
    // Set first so that the branches which deliver nothing, an unknown type and a GUID parameter,
    // leave a defined empty value.
    value.Type = vtEmpty;
    if (cell.IsNull) {
        value.Type = vtNull;
        return;
    }
    switch (cell.DataType) {
    case D::dtBoolean:
        value.Type = vtBool;
        value.AsBool = cell.AsBool ? 1 : 0;
        break;
    case D::dtSByte:
        value.Type = vtInt8;
        value.AsInt8 = int8_t(cell.AsInt);
        break;
    case D::dtInt16:
        value.Type = vtInt16;
        value.AsInt16 = int16_t(cell.AsInt);
        break;
    case D::dtInt32:
        value.Type = vtInt32;
        value.AsInt32 = int32_t(cell.AsInt);
        break;
    case D::dtInt64:
        value.Type = vtInt64;
        value.AsInt64 = cell.AsInt;
        break;
    case D::dtByte:
        value.Type = vtUInt8;
        value.AsUInt8 = uint8_t(cell.AsUInt);
        break;
    case D::dtUInt16:
        value.Type = vtUInt16;
        value.AsUInt16 = uint16_t(cell.AsUInt);
        break;
    case D::dtUInt32:
        value.Type = vtUInt32;
        value.AsUInt32 = uint32_t(cell.AsUInt);
        break;
    case D::dtUInt64:
        value.Type = vtUInt64;
        value.AsUInt64 = cell.AsUInt;
        break;
    case D::dtSingle:
        value.Type = vtFloat;
        value.AsFloat = cell.AsSingle;
        break;
    case D::dtDouble:
    case D::dtExtended:
        value.Type = vtDouble;
        value.AsDouble = cell.AsDouble;
        break;
    // AsInt is copied unscaled, so the cell must already hold ten-thousandths, the unit
    // ScaledToCurrency produces.
    case D::dtCurrency:
        value.Type = vtCurrency;
        value.AsCurrency = cell.AsInt;
        break;
    case D::dtBCD:
        // The scale of the cell picks the value type: whole numbers stay exact 64-bit integers,
        // and only amounts with decimals go on to currency. 19.99, as 1999 with scale 2, becomes
        // 199900.
        if (cell.Scale == 0) {
            value.Type = vtInt64;
            value.AsInt64 = cell.AsInt;
            break;
        }
        {
            int64_t currency = 0;
            // Fails only for scales below 4 with large amounts: 10^17 with scale 1 would need a
            // factor of 1000, which exceeds 64 bits, so 10^16 is delivered as a double.
            if (ScaledToCurrency(cell.AsInt, cell.Scale, currency)) {
                value.Type = vtCurrency;
                value.AsCurrency = currency;
            } else {
                // Beyond the currency range the amount still arrives, as a floating-point number.
                value.Type = vtDouble;
                value.AsDouble = ScaledToDouble(cell.AsInt, cell.Scale);
            }
        }
        break;
    // Unlike dtBCD, a fraction here goes straight to a double and never through currency.
    case D::dtFmtBCD:
        if (cell.Scale == 0) {
            value.Type = vtInt64;
            value.AsInt64 = cell.AsInt;
        } else {
            value.Type = vtDouble;
            value.AsDouble = ScaledToDouble(cell.AsInt, cell.Scale);
        }
        break;
    case D::dtDateTime: {
        TDateTimeStamp stamp{};
        FromDateTime(cell.AsDouble, stamp);
        value.Type = vtDateTime;
        value.AsDateTime = stamp;
        break;
    }
    // The stamp fields are copied one by one, without the detour over a day number that dtDateTime
    // takes.
    case D::dtDateTimeStamp: {
        TDateTimeStamp stamp{};
        SetStamp(cell.AsStamp, stamp);
        value.Type = vtDateTime;
        value.AsDateTime = stamp;
        break;
    }
    case D::dtDate: {
        const TDateStamp stamp{uint16_t(cell.AsStamp.Year), cell.AsStamp.Month, cell.AsStamp.Day};
        value.Type = vtDate;
        value.AsDate = stamp;
        break;
    }
    case D::dtTime: {
        const TTimeStamp stamp{cell.AsStamp.Hour, cell.AsStamp.Minute, cell.AsStamp.Second,
                               cell.AsStamp.Milliseconds};
        value.Type = vtTime;
        value.AsTime = stamp;
        break;
    }
    case D::dtAnsiString:
    case D::dtMemo:
    case D::dtHMemo: {
        // Only the address is passed on, no bytes are copied, so the value is good only while the
        // cell's memory is. The byte types below work the same way.
        const TAnsiString text{cell.Size, static_cast<const char*>(cell.Data)};
        value.Type = vtAnsiString;
        value.AsAnsiString = text;
        break;
    }
    case D::dtWideString:
    case D::dtWideMemo:
    case D::dtXML:
    case D::dtWideHMemo: {
        // Data is UTF-8 here and Size counts its bytes. The room at cursor is not checked: the
        // caller must have provided at least Size units.
        const size_t units = Utf8ToUtf16(static_cast<const char*>(cell.Data), cell.Size, cursor);
        // The text starts at the old cursor, so it has to be built before the cursor moves on. No
        // terminator is written; the unit count alone marks the end.
        const TWideString text{uint32_t(units), cursor};
        cursor += units;
        value.Type = vtWideString;
        value.AsWideString = text;
        break;
    }
    case D::dtByteString:
    case D::dtBlob:
    case D::dtHBlob:
    case D::dtHBFile: {
        const TBytes bytes{cell.Size, static_cast<const uint8_t*>(cell.Data)};
        value.Type = vtBytes;
        value.AsBytes = bytes;
        break;
    }
    case D::dtGUID:
        // A GUID output parameter has no defined form and stays empty.
        if (!isParam) {
            value.Type = vtGuid;
            value.AsGuid = static_cast<const uint8_t*>(cell.Data);
        }
        break;
    case D::dtUnknown:
        break;
    }
}

// Must list the same types as the wide branch of CellToValue. Buffers are sized by this test, so a
// type added only there would be written past the end of the buffer.
bool IsWide(TDADataType type) {
    return type == TDADataType::dtWideString || type == TDADataType::dtWideMemo ||
           type == TDADataType::dtXML || type == TDADataType::dtWideHMemo;
}

std::string GuidText(const uint8_t* g) {
    // 32 hex digits, four hyphens, two braces and the terminator make 39.
    char text[39];
    uint32_t d1;
    uint16_t d2, d3;
    // The first three fields are read as numbers in the machine's byte order, the last eight bytes
    // one by one. On a little-endian machine the bytes 78 56 34 12 print as 12345678. Copying
    // avoids unaligned reads.
    std::memcpy(&d1, g, 4);
    std::memcpy(&d2, g + 4, 2);
    std::memcpy(&d3, g + 6, 2);
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", d1, d2, d3, g[8],
                  g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

} // namespace

double ToDateTime(const TDateStamp& stamp) {
    return EncodeDate(stamp.Year, stamp.Month, stamp.Day);
}

double ToDateTime(const TTimeStamp& stamp) {
    return EncodeTime(stamp.Hour, stamp.Minute, stamp.Second, stamp.Milliseconds);
}

double ToDateTime(const TDateTimeStamp& stamp) {
    const double date = EncodeDate(stamp.Year, stamp.Month, stamp.Day);
    const double time = EncodeTime(stamp.Hour, stamp.Minute, stamp.Second, stamp.Milliseconds);
    // Before 30 December 1899 the day number is negative, yet the fraction still counts forward
    // from midnight, so it is subtracted: 29 December 1899 06:00 is -1 - 0.25 = -1.25, not -0.75.
    return date >= 0 ? date + time : date - time;
}

// The time of day is decoded too but dropped; the overload for times drops the date instead.
void FromDateTime(double value, TDateStamp& stamp) {
    const TDAStamp s = DecodeDateTime(value);
    stamp = TDateStamp{uint16_t(s.Year), s.Month, s.Day};
}

void FromDateTime(double value, TTimeStamp& stamp) {
    const TDAStamp s = DecodeDateTime(value);
    stamp = TTimeStamp{s.Hour, s.Minute, s.Second, s.Milliseconds};
}

void FromDateTime(double value, TDateTimeStamp& stamp) {
    SetStamp(DecodeDateTime(value), stamp);
}

// defaultType answers for every tag not listed, among them vtNull and vtEmpty, which carry no type
// of their own.
TDAFieldType ValueTypeToDataType(uint16_t type, TDAFieldType defaultType) {
    using F = TDAFieldType;
    switch (type) {
    case vtInt8:
        return F::ftShortint;
    case vtInt16:
        return F::ftSmallint;
    case vtInt32:
        return F::ftInteger;
    case vtInt64:
    // Signed and unsigned share one field type, and DataTypeToValueType turns that back into
    // vtInt64, so the unsigned tag does not survive a round trip.
    case vtUInt64:
        return F::ftLargeint;
    case vtCurrency:
        return F::ftCurrency;
    case vtBool:
        return F::ftBoolean;
    case vtUInt8:
        return F::ftByte;
    case vtUInt16:
        return F::ftWord;
    case vtUInt32:
        return F::ftLongWord;
    case vtFloat:
        return F::ftSingle;
    case vtDouble:
        return F::ftFloat;
    case vtDate:
        return F::ftDate;
    case vtTime:
        return F::ftTime;
    case vtDateTime:
        return F::ftDateTime;
    case vtAnsiString:
    // A GUID is typed as a string because ValueToVariant turns it into its braced text; the two
    // have to change together.
    case vtGuid:
        return F::ftString;
    case vtWideString:
        return F::ftWideString;
    case vtBytes:
        return F::ftBlob;
    default:
        return defaultType;
    }
}

TDAParamType ParamTypeToDBParamType(uint8_t kind) {
    switch (kind) {
    case DRIVER_PARAM_IN:
        return TDAParamType::ptInput;
    case DRIVER_PARAM_OUT:
        return TDAParamType::ptOutput;
    case DRIVER_PARAM_INOUT:
        return TDAParamType::ptInputOutput;
    default:
        return TDAParamType::ptUnknown;
    }
}

// Works from the field type alone, whereas CellToValue also looks at the scale of each cell: a BCD
// field is vtDouble here, while its cells can arrive as integers or currency.
uint16_t DataTypeToValueType(TDAFieldType type) {
    using F = TDAFieldType;
    switch (type) {
    case F::ftString:
    case F::ftFixedChar:
    case F::ftMemo:
    case F::ftFmtMemo:
        return vtAnsiString;
    case F::ftWideString:
    case F::ftFixedWideChar:
    case F::ftWideMemo:
        return vtWideString;
    case F::ftSmallint:
        return vtInt16;
    case F::ftInteger:
    case F::ftAutoInc:
        return vtInt32;
    case F::ftLargeint:
        return vtInt64;
    case F::ftShortint:
        return vtInt8;
    case F::ftByte:
        return vtUInt8;
    case F::ftWord:
        return vtUInt16;
    case F::ftLongWord:
        return vtUInt32;
    case F::ftBoolean:
        return vtBool;
    case F::ftFloat:
    case F::ftExtended:
    case F::ftBCD:
    case F::ftFMTBcd:
        return vtDouble;
    case F::ftSingle:
        return vtFloat;
    case F::ftCurrency:
        return vtCurrency;
    case F::ftDate:
        return vtDate;
    case F::ftTime:
        return vtTime;
    case F::ftDateTime:
    case F::ftTimeStamp:
        return vtDateTime;
    case F::ftBytes:
    case F::ftVarBytes:
    case F::ftBlob:
        return vtBytes;
    case F::ftGuid:
        return vtGuid;
    case F::ftUnknown:
        break;
    }
    // Reached for ftUnknown and for a number outside the enumeration; the switch has no default,
    // so a compiler that checks enumerations can report a new field type left out.
    return vtEmpty;
}

// Kind tells which member counts; the others may keep what an earlier use left in them, except
// Data, which is emptied up front so that no old text or bytes remain.
void ValueToVariant(const TValue& value, TDAVariant& result) {
    using K = TDAVariant::TKind;
    result.Data.clear();
    switch (value.Type) {
    case vtNull:
        result.Kind = K::Null;
        break;
    case vtInt8:
        result.Kind = K::Int;
        result.AsInt = value.AsInt8; // NOLINT(bugprone-signed-char-misuse): a signed byte, sign-extended
        break;
    case vtInt16:
        result.Kind = K::Int;
        result.AsInt = value.AsInt16;
        break;
    case vtInt32:
        result.Kind = K::Int;
        result.AsInt = value.AsInt32;
        break;
    case vtInt64:
        result.Kind = K::Int;
        result.AsInt = value.AsInt64;
        break;
    case vtUInt8:
        result.Kind = K::UInt;
        result.AsUInt = value.AsUInt8;
        break;
    case vtUInt16:
        result.Kind = K::UInt;
        result.AsUInt = value.AsUInt16;
        break;
    case vtUInt32:
        result.Kind = K::UInt;
        result.AsUInt = value.AsUInt32;
        break;
    case vtUInt64:
        result.Kind = K::UInt;
        result.AsUInt = value.AsUInt64;
        break;
    case vtCurrency:
        result.Kind = K::Currency;
        // Still ten-thousandths: Kind is what sets this AsInt apart from a plain integer.
        result.AsInt = value.AsCurrency;
        break;
    case vtBool:
        result.Kind = K::Bool;
        result.AsBool = value.AsBool != 0;
        break;
    case vtFloat:
        result.Kind = K::Float;
        result.AsDouble = value.AsFloat;
        break;
    case vtDouble:
        result.Kind = K::Float;
        result.AsDouble = value.AsDouble;
        break;
    case vtDate: {
        const TDateStamp stamp = value.AsDate;
        // ToDateTime raises EDAError for an impossible date, such as an all-zero stamp. Kind is
        // set only afterwards, so on failure it keeps its former value.
        result.AsDouble = ToDateTime(stamp);
        result.Kind = K::DateTime;
        break;
    }
    case vtTime: {
        const TTimeStamp stamp = value.AsTime;
        // A time alone becomes a DateTime below 1, that is, a time on day zero.
        result.AsDouble = ToDateTime(stamp);
        result.Kind = K::DateTime;
        break;
    }
    case vtDateTime: {
        const TDateTimeStamp stamp = value.AsDateTime;
        result.AsDouble = ToDateTime(stamp);
        result.Kind = K::DateTime;
        break;
    }
    case vtAnsiString: {
        const TAnsiString text = value.AsAnsiString;
        result.Kind = K::Text;
        // An empty text stays Text with empty Data and does not turn into Null; its address is not
        // looked at, so it may be null when the size is 0.
        if (text.Size > 0) result.Data.assign(text.Data, text.Size);
        break;
    }
    case vtWideString: {
        const TWideString text = value.AsWideString;
        result.Kind = K::Text;
        if (text.Size > 0)
            result.Data = QString::fromUtf16(text.Data, qsizetype(text.Size)).toUtf8().toStdString();
        break;
    }
    case vtBytes: {
        const TBytes bytes = value.AsBytes;
        result.Kind = K::Bytes;
        if (bytes.Size > 0) result.Data.assign(reinterpret_cast<const char*>(bytes.Data), bytes.Size);
        break;
    }
    case vtGuid: {
        const uint8_t* guid = value.AsGuid;
        // The address is tested before the 16 bytes behind it are read; a null one counts as a
        // database null.
        result.Kind = guid ? K::Text : K::Null;
        if (guid) result.Data = GuidText(guid);
        break;
    }
    default:
        // vtEmpty and unknown tags end here, kept apart from vtNull: no value was given, as
        // opposed to a given null.
        result.Kind = K::Unassigned;
        break;
    }
}

// Works in two passes: the first reads all cells and adds up the room their wide texts need, the
// second converts them. data must have room for one value per column. The delivered values point
// into buffer and into the memory of the cells, so the next call with the same buffer overwrites
// the texts of this row.
void ReadRecord(const TDACommand& command, int row, TValue* data, std::vector<TDACell>& cells,
                TWideBuffer& buffer) {
    const int count = command.ColumnCount();
    cells.resize(size_t(count));
    size_t wide = 0;
    for (int i = 0; i < count; ++i) {
        command.ReadCell(row, i, cells[size_t(i)]);
        // Null cells are left out, since CellToValue returns for them before it writes any text.
        if (!cells[size_t(i)].IsNull && IsWide(cells[size_t(i)].DataType)) wide += cells[size_t(i)].Size;
    }
    // A UTF-8 text never needs more UTF-16 units than it has bytes.
    if (buffer.size() < wide) buffer.resize(wide);
    // Taken only after the resize, which may move the storage. The buffer must not grow during the
    // second pass, or the texts already delivered would point to freed memory.
    char16_t* cursor = buffer.data();
    for (int i = 0; i < count; ++i)
        CellToValue(cells[size_t(i)], data[i], cursor, false);
}

void ValueFromDBParam(const TDACell& cell, TValue& value, TWideBuffer& buffer) {
    // Sized for one text, so each parameter whose value is still in use needs its own buffer.
    // Seven UTF-8 bytes with two two-byte letters reserve seven units and fill five.
    buffer.resize(!cell.IsNull && IsWide(cell.DataType) ? cell.Size : 0);
    char16_t* cursor = buffer.data();
    CellToValue(cell, value, cursor, true);
}

// Decodes one sequence per round and checks it fully before accepting it. Each round writes at
// most as many units as it consumes bytes, which is why size units of room suffice.
size_t Utf8ToUtf16(const char* data, size_t size, char16_t* out) {
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = s + size;
    char16_t* o = out;
    while (s < end) {
        // Runs of ASCII, the common case, go through without decoding.
        if (*s < 0x80) {
            *o++ = char16_t(*s++);
            continue;
        }
        // need stays 0 for a byte that cannot start a sequence, a stray continuation byte or one
        // from 0xF8 up, and that alone makes the check below fail.
        uint32_t cp = 0xFFFD;
        size_t need = 0;
        if ((*s & 0xE0) == 0xC0) {
            cp = *s & 0x1F;
            need = 1;
        } else if ((*s & 0xF0) == 0xE0) {
            cp = *s & 0x0F;
            need = 2;
        } else if ((*s & 0xF8) == 0xF0) {
            cp = *s & 0x07;
            need = 3;
        }
        const unsigned char* p = s + 1;
        // The remaining length is compared first, so a sequence cut off at the end of the input is
        // refused without reading past it.
        bool ok = need > 0 && size_t(end - p) >= need;
        for (size_t k = 0; ok && k < need; ++k, ++p) {
            ok = (*p & 0xC0) == 0x80;
            // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and then
            // 0x20AC, the euro sign.
            cp = (cp << 6) | (*p & 0x3F);
        }
        // The smallest code point that needs that many continuation bytes. It refuses overlong
        // forms: C0 80 decodes to 0, which is below 0x80.
        static constexpr uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Also refuses values past the end of Unicode and encoded surrogates, which would
        // otherwise be written as lone halves of a pair.
        ok = ok && cp >= minimum[need] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!ok) {
            *o++ = 0xFFFD;
            // Only the first byte is skipped and the next is tried afresh, so a valid character
            // after a broken one is kept: C3 41 gives U+FFFD and then the letter A.
            ++s;
            continue;
        }
        s = p;
        if (cp >= 0x10000) {
            // Splits the code point into a surrogate pair of ten bits each: U+1F600 leaves 0xF600,
            // which gives D83D and DE00. Four bytes became two units.
            cp -= 0x10000;
            *o++ = char16_t(0xD800 + (cp >> 10));
            *o++ = char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            *o++ = char16_t(cp);
        }
    }
    // Counts UTF-16 units, not characters: a surrogate pair counts as two.
    return size_t(o - out);
}

} // namespace DriverValues
