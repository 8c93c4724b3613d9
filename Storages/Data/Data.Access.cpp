// The database-access layer of the SQL drivers, the part that no database system owns.
#include "Storages/Data/Data.Access.h"

#include <cmath>

namespace {

// Names equal without regard to letter case: the case-insensitive comparison folds one code
// unit at a time, so names of other lengths never match and are passed by their length. A
// statement's markers nearly always spell their parameters' names as given, which a plain
// comparison settles.
bool SameParamName(const QString& a, QStringView b) {
    // The exact comparison runs first because it is the cheap one.
    return a.size() == b.size() && (QStringView(a) == b || a.compare(b, Qt::CaseInsensitive) == 0);
}

} // namespace

// The hint is only a shortcut: a wrong or too large one falls back to a scan from the front. The
// pointer leads into fParams, so adding a parameter can invalidate it.
TDAParam* TDACommand::FindParam(QStringView name, size_t hint) {
    if (hint < fParams.size() && SameParamName(fParams[hint].Name, name)) return &fParams[hint];
    for (TDAParam& param : fParams)
        if (SameParamName(param.Name, name)) return &param;
    return nullptr;
}

QString TDACommand::CellText(int row, int column) const {
    TDACell cell;
    ReadCell(row, column, cell);
    // Only cells that carry a data pointer give text; numbers held in the cell itself are not
    // formatted here. The bytes are taken as UTF-8 and copied into the result.
    if (cell.IsNull || !cell.Data) return QString();
    return QString::fromUtf8(static_cast<const char*>(cell.Data), qsizetype(cell.Size));
}

// Null, unsupported types and values that do not fit all give 0, so a caller that must tell null
// from zero asks CellIsNull as well. Text is not parsed as a number.
int64_t TDACommand::CellInt(int row, int column) const {
    TDACell cell;
    ReadCell(row, column, cell);
    if (cell.IsNull) return 0;
    switch (cell.DataType) {
    case TDADataType::dtSByte:
    case TDADataType::dtInt16:
    case TDADataType::dtInt32:
    case TDADataType::dtInt64:
    case TDADataType::dtBCD:
    case TDADataType::dtFmtBCD:
        // A scaled decimal gives 0 rather than a rounded or unscaled number.
        return cell.Scale == 0 ? cell.AsInt : 0;
    case TDADataType::dtByte:
    case TDADataType::dtUInt16:
    case TDADataType::dtUInt32:
    case TDADataType::dtUInt64:
        // Unsigned values above INT64_MAX would turn negative in the cast, so they give 0.
        return cell.AsUInt <= uint64_t(INT64_MAX) ? int64_t(cell.AsUInt) : 0;
    case TDADataType::dtBoolean:
        return cell.AsBool ? 1 : 0;
    default:
        return 0;
    }
}

bool TDACommand::CellIsNull(int row, int column) const {
    TDACell cell;
    ReadCell(row, column, cell);
    return cell.IsNull;
}

// Maps each marker to an index in fParams, adding parameters not seen before. For the names a, b,
// A and an empty fParams the result is 0, 1, 0 with two parameters, as the last name matches the
// first without regard to case. Parameters already present keep their place and value.
std::vector<int> TDACommand::ParamsOfMarkers(const std::vector<QString>& names) {
    std::vector<int> markers;
    markers.reserve(names.size());
    for (const QString& name : names) {
        // Each name new to the list so far goes to its end, the place of the next marker.
        TDAParam* param = FindParam(name, markers.size());
        if (!param) {
            // A new parameter starts as an input of unknown type with a default value until a
            // setter fills it.
            fParams.push_back(TDAParam{name, TDAParamType::ptInput, TDAFieldType::ftUnknown, {}});
            param = &fParams.back();
        }
        // Indices are returned because push_back may move the elements and leave earlier pointers
        // dangling.
        markers.push_back(int(param - fParams.data()));
    }
    return markers;
}

namespace {

// Setters go through this lookup, so a misspelt name raises an error instead of quietly creating a
// parameter that no marker uses.
TDAParam& ParamOf(TDACommand& command, const QString& name) {
    TDAParam* param = command.FindParam(name);
    if (!param) throw EDAError(QStringLiteral("Parameter [%1] not found").arg(name));
    return *param;
}

} // namespace

void TDACommand::SetParamText(const QString& name, const QString& value) {
    TDAParam& param = ParamOf(*this, name);
    param.Value.Kind = TDAVariant::TKind::Text;
    // The value is kept as UTF-8 bytes with their length. An empty string still has the kind Text,
    // so it stays distinct from a value that was never set.
    param.Value.Data = value.toUtf8().toStdString();
    param.FieldType = TDAFieldType::ftWideString;
}

void TDACommand::SetParamInt(const QString& name, int64_t value) {
    TDAParam& param = ParamOf(*this, name);
    // Kind and FieldType change together with the value, so a parameter that held text before is
    // now read as an integer.
    param.Value.Kind = TDAVariant::TKind::Int;
    param.Value.AsInt = value;
    param.FieldType = TDAFieldType::ftLargeint;
}

namespace {

// Every byte with the high bit set counts as a name character, which keeps a multi-byte UTF-8
// letter whole without decoding it.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (static_cast<unsigned char>(c) & 0x80);
}

// Digits and "$" may only follow the first character, so the colon in 10:30 starts no marker.
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// The position after the literal or identifier that opens at from with the quote character; a
// doubled quote inside stays inside.
size_t SkipQuoted(std::string_view sql, size_t from, char quote) {
    size_t i = from + 1;
    while (i < sql.size()) {
        if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return sql.size();
}

} // namespace

// Replaces each :name by "?" and lists the names in order, repeats included, so that entry n of
// Markers belongs to the n-th "?" written here. "a = :id OR b = ':x' OR c = :id" becomes "a = ? OR
// b = ':x' OR c = ?" with the markers id and id. Quoted texts and comments are copied unchanged,
// so a colon inside them is no marker.
TDAParsedSQL ParseParamMarkers(std::string_view sql) {
    TDAParsedSQL result;
    result.Text.reserve(sql.size());
    // Only these characters can start a quoted text, a comment or a marker.
    const auto special = [](char c) {
        return c == '\'' || c == '"' || c == '`' || c == '-' || c == '/' || c == ':';
    };
    size_t i = 0;
    while (i < sql.size()) {
        // Ordinary text is copied in whole runs, and the character tests below see only a special
        // character.
        size_t plain = i;
        while (plain < sql.size() && !special(sql[plain]))
            ++plain;
        if (plain > i) {
            result.Text.append(sql, i, plain - i);
            i = plain;
            continue;
        }
        const char c = sql[i];
        // A special character that opens nothing, such as a minus sign or the colon of ":=", is
        // copied alone by this default length of one.
        size_t end = i + 1;
        if (c == '\'' || c == '"' || c == '`') {
            end = SkipQuoted(sql, i, c);
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            // The line break is left out of the comment and copied by the next pass as ordinary
            // text.
            end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            end = sql.find("*/", i + 2);
            end = end == std::string_view::npos ? sql.size() : end + 2;
        } else if (c == ':' && i + 1 < sql.size() && IsNameStart(sql[i + 1])) {
            end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end]))
                ++end;
            // The stored name lacks the colon: for ":id", end - i - 1 is 2.
            result.Markers.push_back(QString::fromUtf8(sql.data() + i + 1, qsizetype(end - i - 1)));
            result.Text += '?';
            i = end;
            continue;
        }
        result.Text.append(sql, i, end - i);
        i = end;
    }
    return result;
}

// Several data types share a field type, so the mapping cannot be reversed: signed and unsigned
// 64-bit integers both become ftLargeint, for example.
TDAFieldType DataTypeToFieldType(TDADataType type) {
    using D = TDADataType;
    using F = TDAFieldType;
    switch (type) {
    case D::dtBoolean:
        return F::ftBoolean;
    case D::dtSByte:
        return F::ftShortint;
    case D::dtInt16:
        return F::ftSmallint;
    case D::dtInt32:
        return F::ftInteger;
    case D::dtInt64:
    case D::dtUInt64:
        return F::ftLargeint;
    case D::dtByte:
        return F::ftByte;
    case D::dtUInt16:
        return F::ftWord;
    case D::dtUInt32:
        return F::ftLongWord;
    case D::dtSingle:
        return F::ftSingle;
    case D::dtDouble:
        return F::ftFloat;
    case D::dtExtended:
        return F::ftExtended;
    case D::dtCurrency:
        return F::ftCurrency;
    case D::dtBCD:
        return F::ftBCD;
    case D::dtFmtBCD:
        return F::ftFMTBcd;
    case D::dtDateTime:
        return F::ftDateTime;
    case D::dtDateTimeStamp:
        return F::ftTimeStamp;
    case D::dtDate:
        return F::ftDate;
    case D::dtTime:
        return F::ftTime;
    case D::dtAnsiString:
        return F::ftString;
    case D::dtMemo:
    case D::dtHMemo:
        return F::ftMemo;
    case D::dtWideString:
        return F::ftWideString;
    case D::dtWideMemo:
    case D::dtXML:
    case D::dtWideHMemo:
        return F::ftWideMemo;
    case D::dtByteString:
        return F::ftVarBytes;
    case D::dtBlob:
    case D::dtHBlob:
    case D::dtHBFile:
        return F::ftBlob;
    case D::dtGUID:
        return F::ftGuid;
    // There is no default label, so a compiler that checks switches over enums can point out a
    // data type missing here.
    case D::dtUnknown:
        break;
    }
    return F::ftUnknown;
}

// ---------------------------------------------------------------------------------------------
// Calendar stamps

namespace {

constexpr int64_t MillisecondsPerDay = 86400000;

} // namespace

// Counts days from 1899-12-30, which is day 0. Years are taken to begin in March, which puts the
// leap day last and lets one formula give the day of the year. 1970-01-01 counts as year 1969 with
// era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 is 719468, so the result is 25569.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    year -= month <= 2;
    // Division truncates towards zero, so negative years are shifted first to get the floor; yoe
    // then stays within 0 to 399.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yoe = unsigned(year - era * 400);
    const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 days lie between 0000-03-01 and 1970-01-01, 25569 between 1899-12-30 and 1970-01-01.
    return era * 146097 + int64_t(doe) - 719468 + 25569;
}

// The inverse of DaysFromCivil, by the same 400-year eras of 146097 days. Day 25569 gives era 4,
// doe 135080, yoe 369, doy 306 and mp 10, hence 1970-01-01.
void CivilFromDays(int64_t days, int32_t& year, uint16_t& month, uint16_t& day) {
    const int64_t z = days - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = uint16_t(doy - (153 * mp + 2) / 5 + 1);
    month = uint16_t(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    year = int32_t(int64_t(yoe) + era * 400 + (month <= 2));
}

TDAStamp DecodeDateTime(double value) {
    // The date is the whole part towards zero; the time is the fraction's size, on either side.
    double whole = std::trunc(value);
    int64_t ms = std::llround(std::fabs(value - whole) * double(MillisecondsPerDay));
    // Rounding to milliseconds can reach a full day, as with 1.9999999999; the date then moves one
    // day further from zero and the time becomes 00:00. For negative values that step is -1, as
    // the whole part counts downwards.
    if (ms >= MillisecondsPerDay) {
        ms -= MillisecondsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    TDAStamp s;
    // With -1.25 the whole part is -1 and the time 0.25 of a day, so the stamp is 1899-12-29
    // 06:00, not 18:00 of the day before.
    CivilFromDays(int64_t(whole), s.Year, s.Month, s.Day);
    s.Hour = uint16_t(ms / 3600000);
    s.Minute = uint16_t(ms / 60000 % 60);
    s.Second = uint16_t(ms / 1000 % 60);
    s.Milliseconds = uint16_t(ms % 1000);
    return s;
}
