// The MySQL side of the database-access layer, over MariaDB Connector/C.
#include "Storages/Data/Data.Access.MySQL.h"

#include <mysql.h>
#include <mysqld_error.h>

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// DataTypeOf compares a column's character set with this to tell raw bytes from text, as blob and
// character columns share their type codes.
constexpr unsigned BinaryCharSet = 63;
// Error numbers of the client library that say the link to the server broke.
constexpr unsigned ServerGone = 2006, ServerLost = 2013, ServerLostExtended = 2055;

// The answer becomes the third argument of EDAError, so a caller can tell a broken link from a
// statement the server refused.
bool IsLost(unsigned code) {
    return code == ServerGone || code == ServerLost || code == ServerLostExtended;
}

// A statement keeps its own error number and message, apart from the connection's;
// TMyConnection::Raise reads the latter.
[[noreturn]] void RaiseStatement(MYSQL_STMT* statement) {
    const unsigned code = mysql_stmt_errno(statement);
    throw EDAError(QString::fromUtf8(mysql_stmt_error(statement)), int64_t(code), IsLost(code));
}

// The library's global state is set up once, before the first connection of any thread, and given
// back when the driver is unloaded: a program that unloads its drivers keeps none of it.
struct TLibrary {
    bool Initialised = mysql_library_init(0, nullptr, nullptr) == 0;
    ~TLibrary() {
        if (Initialised) mysql_library_end();
    }
};

void InitLibrary() {
    // A function-local static is constructed once even when several threads arrive together. A
    // failed set-up is remembered too: each later call raises again without another attempt.
    static const TLibrary library;
    if (!library.Initialised) throw EDAError(QStringLiteral("The MySQL client library could not be initialised"));
}

// The storage type decides everything that follows for a column: the form it is fetched in, its
// width in a kept row and the branch DecodeCell takes.
TDADataType DataTypeOf(const MYSQL_FIELD& f) {
    using D = TDADataType;
    const bool isUnsigned = (f.flags & UNSIGNED_FLAG) != 0;
    const bool binary = f.charsetnr == BinaryCharSet;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        // TINYINT(1) is how the server spells BOOLEAN.
        if (f.length == 1 && !isUnsigned) return D::dtBoolean;
        return isUnsigned ? D::dtByte : D::dtSByte;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? D::dtUInt16 : D::dtInt16;
    case MYSQL_TYPE_YEAR:
        return D::dtInt16;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? D::dtUInt32 : D::dtInt32;
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? D::dtUInt64 : D::dtInt64;
    case MYSQL_TYPE_FLOAT:
        return D::dtSingle;
    case MYSQL_TYPE_DOUBLE:
        return D::dtDouble;
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL: {
        // The display length counts the sign and the decimal point.
        const long precision = long(f.length) - (f.decimals > 0 ? 1 : 0) - (isUnsigned ? 0 : 1);
        // Up to 18 digits with four decimals at most the amount fits the currency form.
        return precision <= 18 && f.decimals <= 4 ? D::dtBCD : D::dtFmtBCD;
    }
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return D::dtDate;
    case MYSQL_TYPE_TIME:
        return D::dtTime;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return D::dtDateTimeStamp;
    case MYSQL_TYPE_BIT:
        return D::dtByteString;
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        // TEXT columns arrive under the same type codes as BLOB ones; just the character set
        // separates them.
        return binary ? D::dtBlob : D::dtWideMemo;
    case MYSQL_TYPE_GEOMETRY:
        return D::dtBlob;
    case MYSQL_TYPE_JSON:
        return D::dtWideMemo;
    default:
        // CHAR, VARCHAR, ENUM, SET, and the type of a bare NULL.
        return binary ? D::dtByteString : D::dtWideString;
    }
}

// How a value of the storage type is bound for fetching and how wide it lies in a kept row.
struct TFetchForm {
    enum_field_types BufferType;
    unsigned Width;
};

// Prepare uses this to lay out the row and FetchAll to bind the buffers, so both must get the same
// answer for a type. Decimals have no case of their own and travel as varying text.
TFetchForm FetchFormOf(TDADataType type) {
    using D = TDADataType;
    switch (type) {
    case D::dtBoolean:
    case D::dtSByte:
    case D::dtByte:
        return {MYSQL_TYPE_TINY, 1};
    case D::dtInt16:
    case D::dtUInt16:
        return {MYSQL_TYPE_SHORT, 2};
    case D::dtInt32:
    case D::dtUInt32:
        return {MYSQL_TYPE_LONG, 4};
    case D::dtInt64:
    case D::dtUInt64:
        return {MYSQL_TYPE_LONGLONG, 8};
    case D::dtSingle:
        return {MYSQL_TYPE_FLOAT, 4};
    case D::dtDouble:
        return {MYSQL_TYPE_DOUBLE, 8};
    case D::dtDate:
    case D::dtTime:
    case D::dtDateTimeStamp:
        // The width is that of TDAStamp, not of the library's MYSQL_TIME: FetchAll receives the
        // latter in a side buffer and converts it before the row is kept.
        return {MYSQL_TYPE_DATETIME, unsigned(sizeof(TDAStamp))};
    default:
        // Varying values: their length and their position in the text store.
        return {MYSQL_TYPE_BLOB, unsigned(sizeof(uint32_t) + sizeof(uint64_t))};
    }
}

// A decimal text as an integer scaled by its decimals; false when it does not fit.
bool ParseDecimal(const char* text, size_t size, int64_t& value) {
    bool negative = false;
    uint64_t result = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '-') {
            negative = true;
        } else if (c >= '0' && c <= '9') {
            // Tested before multiplying, so the product cannot overflow: result * 10 + digit stays
            // within INT64_MAX exactly when result is at most (INT64_MAX - digit) / 10.
            if (result > (uint64_t(INT64_MAX) - uint64_t(c - '0')) / 10) return false;
            result = result * 10 + uint64_t(c - '0');
        }
    }
    value = negative ? -int64_t(result) : int64_t(result);
    return true;
}

TDAStamp StampOf(const MYSQL_TIME& t) {
    TDAStamp s;
    s.Year = int32_t(t.year);
    s.Month = uint16_t(t.month);
    s.Day = uint16_t(t.day);
    s.Hour = uint16_t(t.hour);
    s.Minute = uint16_t(t.minute);
    s.Second = uint16_t(t.second);
    // The library counts microseconds, the stamp milliseconds: 123456 becomes 123 and the rest is
    // dropped.
    s.Milliseconds = uint16_t(t.second_part / 1000);
    return s;
}

// The parts that the kind does not use stay zero from the initialisation: a time carries no date
// and a date no time. Milliseconds go back to microseconds, 250 becoming 250000.
MYSQL_TIME TimeOf(const TDAStamp& s, enum_mysql_timestamp_type kind) {
    MYSQL_TIME t{};
    if (kind != MYSQL_TIMESTAMP_TIME) {
        t.year = unsigned(s.Year);
        t.month = s.Month;
        t.day = s.Day;
    }
    if (kind != MYSQL_TIMESTAMP_DATE) {
        t.hour = s.Hour;
        t.minute = s.Minute;
        t.second = s.Second;
        t.second_part = s.Milliseconds * 1000ul;
    }
    t.time_type = kind;
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection

TMyConnection::~TMyConnection() {
    Close();
}

// Reads the last error of the open handle, so it has to be called before another library call on
// the connection replaces that error.
void TMyConnection::Raise() const {
    const unsigned code = mysql_errno(fHandle);
    throw EDAError(QString::fromUtf8(mysql_error(fHandle)), int64_t(code), IsLost(code));
}

// Any earlier connection is closed and its session statements are forgotten, even when the new
// attempt then fails. The parameters are stored before connecting, so Reconnect can try again
// after a failure.
void TMyConnection::Open(const TMyConnectionParams& params) {
    Close();
    fSessionStatements.clear();
    InitLibrary();
    fParams = params;
    // The handle stays local until the connection stands; fHandle is therefore either null or a
    // connected handle.
    MYSQL* handle = mysql_init(nullptr);
    if (!handle) throw EDAError(QStringLiteral("Out of memory"));
    if (!params.CharacterSet.empty())
        mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, params.CharacterSet.c_str());
    const unsigned timeout = 30;
    mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // An empty database name is passed as null, which connects without a default database.
    // CLIENT_MULTI_RESULTS lets a CALL send back more than one result.
    if (!mysql_real_connect(handle, params.Host.c_str(), params.User.c_str(), params.Password.c_str(),
                            params.Database.empty() ? nullptr : params.Database.c_str(), params.Port, nullptr,
                            CLIENT_MULTI_RESULTS)) {
        // The number and the message live in the handle, so both are copied before mysql_close
        // frees it.
        const unsigned code = mysql_errno(handle);
        const QString message = QString::fromUtf8(mysql_error(handle));
        mysql_close(handle);
        throw EDAError(message, int64_t(code), IsLost(code));
    }
    fHandle = handle;
}

void TMyConnection::Reconnect() {
    // The list is moved out first because Open clears it. KeepInSession then runs each statement
    // on the new session in the old order and lists it again.
    std::vector<std::string> kept = std::move(fSessionStatements);
    // A copy is passed because Open assigns its argument to fParams, which would otherwise be the
    // same object.
    Open(TMyConnectionParams(fParams));
    for (const std::string& sql : kept)
        KeepInSession(sql);
}

void TMyConnection::KeepInSession(const std::string& sql) {
    // Run first and listed after: a statement that fails raises here and is not repeated by
    // Reconnect.
    ExecuteDirect(sql);
    fSessionStatements.push_back(sql);
}

void TMyConnection::Close() noexcept {
    if (!fHandle) return;
    mysql_close(fHandle);
    fHandle = nullptr;
}

// The number is major * 10000 + minor * 100 + patch, as the client library composes it; 0 when the
// connection is closed.
uint64_t TMyConnection::ServerVersion() const {
    return fHandle ? mysql_get_server_version(fHandle) : 0;
}

// Runs a text without preparing it and drops whatever it returns. Every result has to be taken off
// the connection, or the library refuses the next command as out of sequence.
void TMyConnection::ExecuteDirect(const std::string& sql) {
    if (!fHandle) throw EDAError(QStringLiteral("The connection is not open"));
    if (mysql_real_query(fHandle, sql.data(), sql.size()) != 0) Raise();
    for (;;) {
        // A null result has two meanings: with a field count of zero the statement simply returned
        // no rows, otherwise reading its result failed.
        if (MYSQL_RES* result = mysql_store_result(fHandle))
            mysql_free_result(result);
        else if (mysql_field_count(fHandle) != 0)
            Raise();
        // Zero means another result follows, a negative number that there are no more, a positive
        // one that a later statement failed.
        const int next = mysql_next_result(fHandle);
        if (next > 0) Raise();
        if (next < 0) break;
    }
}

uint64_t TMyConnection::LastInsertID() const {
    return fHandle ? mysql_insert_id(fHandle) : 0;
}

// ---------------------------------------------------------------------------------------------
// Commands

TMyCommand::~TMyCommand() {
    Release();
}

// Can be called repeatedly, as the pointer is cleared. Rows already fetched are kept in fRows and
// fTexts and do not depend on the statement.
void TMyCommand::Release() noexcept {
    if (!fStatement) return;
    mysql_stmt_close(fStatement);
    fStatement = nullptr;
}

TDAFieldType TMyCommand::ColumnFieldType(int column) const {
    return DataTypeToFieldType(fColumns[size_t(column)].DataType);
}

// Leaves the command in one of two states: a prepared statement in fStatement, or fDirect with the
// text in fDirectText for statements the server cannot prepare. Open and Execute call it when
// neither holds. It also fixes the column list and the row layout that FetchAll and DecodeCell
// share.
void TMyCommand::Prepare() {
    Release();
    // This comes before the marker check below because TMyStoredProc fills fMarkers, fParams and
    // fProcedure while it builds the text.
    const std::string text = StatementText();
    MYSQL* handle = fConnection.Handle();
    if (!handle) throw EDAError(QStringLiteral("The connection is not open"));
    fStatement = mysql_stmt_init(handle);
    if (!fStatement) fConnection.Raise();
    fDirect = false;
    if (mysql_stmt_prepare(fStatement, text.data(), text.size()) != 0) {
        // Only the server's answer that this kind of statement cannot be prepared leads to direct
        // execution, and only without markers, since a text sent directly has no way to carry
        // bound values.
        if (mysql_stmt_errno(fStatement) != ER_UNSUPPORTED_PS || !fMarkers.empty())
            RaiseStatement(fStatement);
        Release();
        fDirect = true;
        fDirectText = text;
        fColumns.clear();
        fKind = TDACommandKind::skOther;
        return;
    }
    const unsigned long params = mysql_stmt_param_count(fStatement);
    // Run binds one value per entry of fMarkers, while the library reads as many binds as it
    // counted itself; a mismatch would let it read past the array.
    if (params != fMarkers.size())
        throw EDAError(QStringLiteral("The statement has %1 parameters, its text names %2")
                           .arg(params)
                           .arg(fMarkers.size()));
    fColumns.clear();
    fKind = fProcedure ? TDACommandKind::skStoredProc : TDACommandKind::skOther;
    MYSQL_RES* meta = mysql_stmt_result_metadata(fStatement);
    // No metadata means no result set, so the kind chosen above stands and the column list stays
    // empty.
    if (!meta) return;
    fKind = TDACommandKind::skSelect;
    const unsigned count = mysql_num_fields(meta);
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    fColumns.resize(count);
    // A row starts with one null byte per column, then the values without padding. For an INT and
    // a VARCHAR the null bytes are 0 and 1, the INT lies at 2, the text's length and position at
    // 6, and fRowWidth is 18.
    unsigned at = count;
    for (unsigned i = 0; i < count; ++i) {
        TColumn& c = fColumns[i];
        c.Type = fields[i].type;
        c.Unsigned = (fields[i].flags & UNSIGNED_FLAG) != 0;
        c.Scale = int(fields[i].decimals);
        c.DataType = DataTypeOf(fields[i]);
        c.Name = QString::fromUtf8(fields[i].name, qsizetype(fields[i].name_length)).toStdU16String();
        const TFetchForm form = FetchFormOf(c.DataType);
        c.Varying = form.BufferType == MYSQL_TYPE_BLOB;
        c.Width = form.Width;
        c.Stored = at;
        at += form.Width;
    }
    fRowWidth = at;
    mysql_free_result(meta);
}

// Binds the parameters by marker position and executes; the result is left for the caller to read.
// Returns whether the statement has result columns.
bool TMyCommand::Run() {
    using K = TDAVariant::TKind;
    if (!fStatement) Prepare();
    const size_t count = fMarkers.size();
    // The binds hold addresses inside these vectors and inside fParams, so none of them may grow
    // or move before mysql_stmt_execute. The binds start zeroed: without a length pointer the
    // library takes buffer_length as the size of the data.
    std::vector<MYSQL_BIND> binds(count);
    std::vector<MYSQL_TIME> times(count);
    std::vector<std::string> texts(count);
    // Bytes rather than vector<bool>, whose elements have no address to bind.
    std::vector<unsigned char> flags(count);
    std::vector<float> singles(count);
    for (size_t i = 0; i < count; ++i) {
        // When one parameter stands at several markers, each of those binds points at the same
        // value.
        TDAParam& param = fParams[size_t(fMarkers[i])];
        TDAVariant& v = param.Value;
        MYSQL_BIND& b = binds[i];
        switch (v.Kind) {
        case K::Unassigned:
        case K::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case K::Int:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &v.AsInt;
            break;
        case K::UInt:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &v.AsUInt;
            b.is_unsigned = 1;
            break;
        case K::Currency: {
            // The amount as a decimal text, so that no digit goes through a floating-point number.
            char text[32];
            const int64_t amount = v.AsInt;
            // Negated as an unsigned number, so that the lowest int64_t does not overflow. An
            // amount of -125000 has the magnitude 125000 and is written as "-12.5000".
            const uint64_t magnitude = amount < 0 ? 0 - uint64_t(amount) : uint64_t(amount);
            const int length = std::snprintf(text, sizeof text, "%s%llu.%04llu", amount < 0 ? "-" : "",
                                             static_cast<unsigned long long>(magnitude / 10000),
                                             static_cast<unsigned long long>(magnitude % 10000));
            texts[i].assign(text, size_t(length));
            b.buffer_type = MYSQL_TYPE_NEWDECIMAL;
            b.buffer = texts[i].data();
            b.buffer_length = texts[i].size();
            break;
        }
        case K::Bool:
            flags[i] = v.AsBool ? 1 : 0;
            b.buffer_type = MYSQL_TYPE_TINY;
            b.buffer = &flags[i];
            break;
        case K::Float:
            if (param.FieldType == TDAFieldType::ftSingle) {
                singles[i] = float(v.AsDouble);
                b.buffer_type = MYSQL_TYPE_FLOAT;
                b.buffer = &singles[i];
            } else {
                b.buffer_type = MYSQL_TYPE_DOUBLE;
                b.buffer = &v.AsDouble;
            }
            break;
        case K::DateTime: {
            const TDAStamp stamp = DecodeDateTime(v.AsDouble);
            // The variant holds date and time in one number; the parameter's declared type decides
            // which part is sent, and any type other than date or time sends both.
            if (param.FieldType == TDAFieldType::ftDate) {
                times[i] = TimeOf(stamp, MYSQL_TIMESTAMP_DATE);
                b.buffer_type = MYSQL_TYPE_DATE;
            } else if (param.FieldType == TDAFieldType::ftTime) {
                times[i] = TimeOf(stamp, MYSQL_TIMESTAMP_TIME);
                b.buffer_type = MYSQL_TYPE_TIME;
            } else {
                times[i] = TimeOf(stamp, MYSQL_TIMESTAMP_DATETIME);
                b.buffer_type = MYSQL_TYPE_DATETIME;
            }
            b.buffer = &times[i];
            break;
        }
        case K::Text:
        case K::Bytes:
            b.buffer_type = v.Kind == K::Bytes ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            b.buffer = v.Data.data();
            b.buffer_length = v.Data.size();
            break;
        }
    }
    if (count > 0 && mysql_stmt_bind_param(fStatement, binds.data()) != 0) RaiseStatement(fStatement);
    if (mysql_stmt_execute(fStatement) != 0) RaiseStatement(fStatement);
    return mysql_stmt_field_count(fStatement) > 0;
}

// Reads the whole result into fRows, replacing the rows of an earlier run. Fixed values lie in the
// row itself; varying ones go to fTexts, with their length and position in the row.
void TMyCommand::FetchAll() {
    fRows.clear();
    fTexts.clear();
    fRowCount = 0;
    const my_bool updateMax = 1;
    // This must be set before the result is stored: the library works out max_length while
    // storing, and the buffers below are sized from it.
    mysql_stmt_attr_set(fStatement, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
    if (mysql_stmt_store_result(fStatement) != 0) RaiseStatement(fStatement);
    // Asked for after storing, since only then does the metadata carry the longest lengths. It is
    // freed once the loop below has read them.
    MYSQL_RES* meta = mysql_stmt_result_metadata(fStatement);
    if (!meta) throw EDAError(QStringLiteral("The statement returns no result set"));
    const MYSQL_FIELD* fields = mysql_fetch_fields(meta);
    const size_t columns = fColumns.size();
    // Fixed values are fetched straight into a row that is then kept; varying ones into buffers
    // large enough for the longest value of the result.
    std::vector<unsigned char> row(fRowWidth);
    std::vector<MYSQL_BIND> binds(columns);
    std::vector<my_bool> nulls(columns);
    std::vector<unsigned long> lengths(columns);
    std::vector<std::vector<char>> varying(columns);
    std::vector<MYSQL_TIME> times(columns);
    for (size_t i = 0; i < columns; ++i) {
        const TColumn& c = fColumns[i];
        MYSQL_BIND& b = binds[i];
        b.is_null = &nulls[i];
        b.length = &lengths[i];
        b.is_unsigned = c.Unsigned;
        const TFetchForm form = FetchFormOf(c.DataType);
        b.buffer_type = form.BufferType;
        if (c.Varying) {
            // At least one byte, so that a column holding only nulls or empty values still has a
            // buffer to bind.
            varying[i].resize(std::max<unsigned long>(fields[i].max_length, 1));
            b.buffer = varying[i].data();
            b.buffer_length = varying[i].size();
        } else if (form.BufferType == MYSQL_TYPE_DATETIME) {
            b.buffer = &times[i];
            b.buffer_length = sizeof(MYSQL_TIME);
        } else {
            b.buffer = row.data() + c.Stored;
            b.buffer_length = c.Width;
        }
    }
    mysql_free_result(meta);
    if (mysql_stmt_bind_result(fStatement, binds.data()) != 0) RaiseStatement(fStatement);
    const uint64_t total = mysql_stmt_num_rows(fStatement);
    fRows.reserve(size_t(total) * fRowWidth);
    for (;;) {
        const int status = mysql_stmt_fetch(fStatement);
        if (status == MYSQL_NO_DATA) break;
        // Any other status keeps the row, a report of truncated data included; the length is
        // limited to the buffer further down.
        if (status == 1) RaiseStatement(fStatement);
        for (size_t i = 0; i < columns; ++i) {
            const TColumn& c = fColumns[i];
            row[i] = nulls[i] ? 1 : 0;
            // The bytes of the previous row stay in place behind a null; DecodeCell looks at the
            // null byte first and does not read them.
            if (nulls[i]) continue;
            if (c.Varying) {
                const uint32_t length = uint32_t(std::min<unsigned long>(lengths[i], varying[i].size()));
                // An offset rather than a pointer, because fTexts may move as it grows. After "ab"
                // and "cde" it holds "abcde", with the positions 0 and 2.
                const uint64_t position = fTexts.size();
                fTexts.append(varying[i].data(), length);
                std::memcpy(row.data() + c.Stored, &length, sizeof length);
                std::memcpy(row.data() + c.Stored + sizeof length, &position, sizeof position);
            } else if (binds[i].buffer == &times[i]) {
                const TDAStamp stamp = StampOf(times[i]);
                std::memcpy(row.data() + c.Stored, &stamp, sizeof stamp);
            }
        }
        fRows.insert(fRows.end(), row.begin(), row.end());
        ++fRowCount;
    }
    mysql_stmt_free_result(fStatement);
}

// The statement stays prepared afterwards, so opening again runs it with the current parameter
// values and replaces the rows. A direct statement has the kind skOther and is refused here.
void TMyCommand::Open() {
    if (!fStatement && !fDirect) Prepare();
    if (fKind != TDACommandKind::skSelect)
        throw EDAError(QStringLiteral("The statement returns no result set"));
    Run();
    FetchAll();
}

void TMyCommand::Execute() {
    if (!fStatement && !fDirect) Prepare();
    if (fDirect) {
        fConnection.ExecuteDirect(fDirectText);
        return;
    }
    Run();
    // Any result of the statement is read and dropped, so that the connection is free again.
    do {
        // A CALL may send several result sets and ends with a status that has no columns, so each
        // step checks for columns before storing.
        if (mysql_stmt_field_count(fStatement) > 0) {
            if (mysql_stmt_store_result(fStatement) != 0) RaiseStatement(fStatement);
            mysql_stmt_free_result(fStatement);
        }
    } while (mysql_stmt_next_result(fStatement) == 0);
    // The loop ends both when nothing is left and when fetching the next result failed; the error
    // number tells the two apart.
    if (mysql_stmt_errno(fStatement) != 0) RaiseStatement(fStatement);
}

void TMyCommand::DecodeCell(const unsigned char* row, const TColumn& c, TDACell& cell) const {
    using D = TDADataType;
    cell.DataType = c.DataType;
    cell.Scale = int16_t(c.Scale);
    cell.Data = nullptr;
    cell.Size = 0;
    // The column's index is worked out from its address, so c must refer to an element of
    // fColumns, never to a copy.
    cell.IsNull = row[&c - fColumns.data()] != 0;
    if (cell.IsNull) return;
    const unsigned char* at = row + c.Stored;
    switch (c.DataType) {
    case D::dtBoolean:
        cell.AsBool = *at != 0;
        break;
    case D::dtSByte:
        cell.AsInt = int8_t(*at); // NOLINT(bugprone-signed-char-misuse): a signed byte, sign-extended
        break;
    case D::dtByte:
        cell.AsUInt = *at;
        break;
    case D::dtInt16: {
        int16_t v;
        // Values in a row are packed without alignment, hence memcpy here and below instead of a
        // typed pointer.
        std::memcpy(&v, at, sizeof v);
        cell.AsInt = v;
        break;
    }
    case D::dtUInt16: {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        cell.AsUInt = v;
        break;
    }
    case D::dtInt32: {
        int32_t v;
        std::memcpy(&v, at, sizeof v);
        cell.AsInt = v;
        break;
    }
    case D::dtUInt32: {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        cell.AsUInt = v;
        break;
    }
    case D::dtInt64:
    case D::dtUInt64:
        std::memcpy(&cell.AsInt, at, sizeof cell.AsInt);
        break;
    case D::dtSingle:
        std::memcpy(&cell.AsSingle, at, sizeof cell.AsSingle);
        break;
    case D::dtDouble:
        std::memcpy(&cell.AsDouble, at, sizeof cell.AsDouble);
        break;
    case D::dtDate:
    case D::dtTime:
    case D::dtDateTimeStamp:
        std::memcpy(&cell.AsStamp, at, sizeof cell.AsStamp);
        break;
    default: {
        uint32_t length;
        uint64_t position;
        std::memcpy(&length, at, sizeof length);
        std::memcpy(&position, at + sizeof length, sizeof position);
        // Points into fTexts without copying, so the cell is valid only until the command fetches
        // again or is destroyed.
        cell.Data = fTexts.data() + position;
        cell.Size = length;
        if (c.DataType == D::dtBCD || c.DataType == D::dtFmtBCD) {
            // Decimals arrive as text; beyond 18 digits the amount goes on as a floating-point number.
            const char* text = static_cast<const char*>(cell.Data);
            if (!ParseDecimal(text, length, cell.AsInt)) {
                // The cell's type now differs from the column's, so a reader has to go by the type
                // in the cell.
                cell.DataType = D::dtDouble;
                cell.AsDouble = std::strtod(std::string(text, length).c_str(), nullptr);
            }
        }
        break;
    }
    }
}

// Neither index is checked: row must lie below fRowCount and column below the number of columns.
void TMyCommand::ReadCell(int row, int column, TDACell& cell) const {
    DecodeCell(fRows.data() + size_t(row) * fRowWidth, fColumns[size_t(column)], cell);
}

// A plain statement has no output parameters; TMyStoredProc overrides this.
bool TMyCommand::ReadParamCell(int, TDACell&) const {
    return false;
}

TMyQuery::TMyQuery(TMyConnection& connection, const QString& sql) : TMyCommand(connection) {
    // The parser receives a view of these bytes, so they are held in a named object that outlives
    // the call.
    const QByteArray utf8 = sql.toUtf8();
    TDAParsedSQL parsed = ParseParamMarkers(std::string_view(utf8.constData(), size_t(utf8.size())));
    fText = std::move(parsed.Text);
    fMarkers = ParamsOfMarkers(parsed.Markers);
}

// ---------------------------------------------------------------------------------------------
// Stored procedures

namespace {

// Named after the parameter's index, so StatementText and Execute arrive at the same variable.
// User variables belong to the session, so every procedure run on this connection shares these
// names.
QString OutputVariable(size_t index) {
    return QStringLiteral("@qv_out%1").arg(index);
}

} // namespace

// Rebuilds the parameter list from the catalogue while writing the CALL. For an input, an output
// and an input-output parameter the text is CALL `P`(?, @qv_out1, @qv_out2), with fMarkers {0} and
// fOutputs {1, 2}.
std::string TMyStoredProc::StatementText() {
    TMyQuery params(fConnection,
                    QStringLiteral("SELECT PARAMETER_NAME, PARAMETER_MODE FROM INFORMATION_SCHEMA.PARAMETERS "
                                   "WHERE SPECIFIC_SCHEMA = DATABASE() AND SPECIFIC_NAME = :NAME "
                                   "AND ROUTINE_TYPE = 'PROCEDURE' ORDER BY ORDINAL_POSITION"));
    params.SetParamText(QStringLiteral("NAME"), fName);
    params.Open();
    // A procedure without parameters gives no rows above, just like a missing one; this second
    // query tells them apart. Both results can be held at once because FetchAll has read them
    // completely.
    TMyQuery exists(fConnection, QStringLiteral("SELECT 1 FROM INFORMATION_SCHEMA.ROUTINES WHERE "
                                                "ROUTINE_SCHEMA = DATABASE() AND ROUTINE_NAME = :NAME "
                                                "AND ROUTINE_TYPE = 'PROCEDURE'"));
    exists.SetParamText(QStringLiteral("NAME"), fName);
    exists.Open();
    if (exists.RecordCount() == 0)
        throw EDAError(QStringLiteral("Stored procedure %1 is not found").arg(MyQuotedName(fName)));
    // Types given before the procedure was known are kept for the parameters that carry them.
    std::vector<TDAParam> given = std::move(fParams);
    fParams.clear();
    fMarkers.clear();
    fOutputs.clear();
    QStringList arguments;
    for (int row = 0; row < params.RecordCount(); ++row) {
        TDAParam param;
        param.Name = params.CellText(row, 0);
        const QString mode = params.CellText(row, 1);
        param.ParamType = mode == QLatin1String("OUT")     ? TDAParamType::ptOutput
                          : mode == QLatin1String("INOUT") ? TDAParamType::ptInputOutput
                                                           : TDAParamType::ptInput;
        for (const TDAParam& g : given)
            if (g.Name.compare(param.Name, Qt::CaseInsensitive) == 0) param.FieldType = g.FieldType;
        // Only pure inputs become markers. Input-output parameters pass through a session
        // variable, which Execute sets beforehand.
        if (param.ParamType == TDAParamType::ptInput) {
            fMarkers.push_back(int(fParams.size()));
            arguments << QStringLiteral("?");
        } else {
            arguments << OutputVariable(fParams.size());
            fOutputs.push_back(int(fParams.size()));
        }
        fParams.push_back(std::move(param));
    }
    fProcedure = true;
    return QStringLiteral("CALL %1(%2)")
        .arg(MyQuotedName(fName), arguments.join(QStringLiteral(", ")))
        .toUtf8()
        .toStdString();
}

void TMyStoredProc::Execute() {
    // Needed before anything else, as preparing is what fills fOutputs and fParams.
    if (!fStatement && !fDirect) Prepare();
    // The values of an earlier run go first, so that ReadParamCell finds none if this call fails.
    fOutputValues.reset();
    // Input-output values go into their variables first.
    for (int index : fOutputs) {
        if (fParams[size_t(index)].ParamType != TDAParamType::ptInputOutput) continue;
        TMyQuery set(fConnection, QStringLiteral("SET %1 = :V").arg(OutputVariable(size_t(index))));
        set.Params()[0].Value = fParams[size_t(index)].Value;
        set.Execute();
    }
    TMyCommand::Execute();
    if (fOutputs.empty()) return;
    QStringList variables;
    for (int index : fOutputs)
        variables << OutputVariable(size_t(index));
    // The variables are selected in the order of fOutputs, so column n of this one row belongs to
    // parameter fOutputs[n]. They are read right after the call, before another procedure on the
    // session can overwrite them.
    fOutputValues = std::make_unique<TMyQuery>(fConnection, QStringLiteral("SELECT ") + variables.join(u','));
    fOutputValues->Open();
}

// False before a run and for pure inputs. With fOutputs {1, 2}, parameter 2 is found at place 1
// and read from column 1.
bool TMyStoredProc::ReadParamCell(int param, TDACell& cell) const {
    if (!fOutputValues || fOutputValues->RecordCount() == 0) return false;
    const auto found = std::find(fOutputs.begin(), fOutputs.end(), param);
    if (found == fOutputs.end()) return false;
    fOutputValues->ReadCell(0, int(found - fOutputs.begin()), cell);
    return true;
}

// A backtick inside the name is doubled so that it does not end the identifier: a`b becomes
// `a``b`.
QString MyQuotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}
