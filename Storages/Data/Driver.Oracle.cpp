// The Oracle driver library.
#include "Storages/Data/Driver.Oracle.h"

#include "Storages/Data/Driver.Oracle.Schema.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>

using namespace DriverIntf;
using namespace DriverOracle;
using DriverFrame::FromWide;
using DriverFrame::WideText;

namespace {

constexpr char16_t KindText[] = u"Oracle";
constexpr uint32_t OracleFlags =
    DRIVER_FLAG_POOL_CONNECTIONS | DRIVER_FLAG_READ_SCHEMA | DRIVER_FLAG_SQL_DATABASE;
constexpr long XidFormat = 1000;
// The branch part is the same for all transactions started here; the global part from
// GlobalTransactionId is what tells them apart.
constexpr char BranchQualifier[] = "yrbq";
// In seconds, as dpiConn_tpcBegin takes it: how long a new transaction may stay inactive before
// the database ends it.
constexpr uint32_t TransactionTimeout = 60;

// Shared by all drivers and transactions of the process, so two of them never draw the same number
// while it counts up. Atomic because transactions may be started on several threads at once.
std::atomic<int32_t> TransactionCounter{0};

QByteArray Utf8(PDriverWideStr text) {
    return FromWide(text).toUtf8();
}

// The random part of this process's global transaction ids; a forked child makes its own.
std::string ProcessIdPart() {
    // The lock covers both owner and part: a thread must not see the new owner while the digits
    // are still being written.
    static std::mutex lock;
    static pid_t owner = 0;
    static std::string part;
    std::lock_guard<std::mutex> guard(lock);
    // No process sees 0 as its own id, so the first call makes the digits. After a fork the child
    // has copied part and owner, but getpid differs from owner and the digits are drawn anew;
    // otherwise parent and child, counting on from the same number, would produce equal
    // transaction ids.
    if (owner != getpid()) {
        std::random_device device;
        std::uniform_int_distribution<uint32_t> digits(0, 15);
        part.clear();
        // Sixteen hexadecimal digits of four bits each give 64 random bits.
        for (int i = 0; i < 16; ++i)
            part += "0123456789abcdef"[digits(device)];
        // Set last: if random_device throws, owner still differs from the process id and the next
        // call starts again with a cleared part.
        owner = getpid();
    }
    // The returned copy is made before the guard unlocks.
    return part;
}

// A null handle stays null through the cast, so the exports test the result rather than the
// handle.
TTransaction* Trans(TTransactionHandle handle) {
    return static_cast<TTransaction*>(handle);
}

// A caller of the library learns from a null pointer that there is no error, without looking at a
// text.
PDriverWideStr ErrorOrNil(const QString& text) {
    return text.isEmpty() ? nullptr : WideText(text);
}

// The one place where date-time values are built for delivery; timestamps and both kinds of
// interval pass through it. The fields are narrowed to 16 bits without a range check.
void SetDateTime(TValue& v, int year, int month, int day, int hour, int minute, int second, int ms) {
    v.Type = vtDateTime;
    v.AsDateTime = TDateTimeStamp{uint16_t(year),   uint16_t(month),  uint16_t(day), uint16_t(hour),
                                  uint16_t(minute), uint16_t(second), uint16_t(ms)};
}

// A large-object value into the record buffer of slot; vtNull when it cannot be read.
void ReadLob(TOraQuery& query, size_t slot, dpiLob* lob, TValue& v) {
    const TOdpiCalls& api = query.Driver->Api();
    // Two measures are needed: size is the length in the object's own units, which are characters
    // for character objects and bytes for binary ones, while bufferSize is the number of bytes
    // that many units can take.
    uint64_t size = 0, bufferSize = 0;
    // Set before the first call that can fail, so that the early returns below deliver a null
    // value.
    v.Type = vtNull;
    if (!lob || api.dpiLob_getSize(lob, &size) < 0 || api.dpiLob_getBufferSize(lob, size, &bufferSize) < 0 ||
        bufferSize > UINT32_MAX)
        return;
    // The buffer belongs to the query, not to v. It lives until the same slot is allocated again,
    // the record buffers are cleared or the query is freed. An empty object still gets one byte,
    // so the pointer is a real one.
    char* buffer = query.AllocRecordBuffer(slot, size_t(bufferSize ? bufferSize : 1));
    // Goes in as the capacity in bytes and comes back as the number of bytes read, which may be
    // smaller for character data. The offset 1 in the read is the first position, and the amount
    // is given in the object's units, hence size and not bufferSize.
    uint64_t length = bufferSize;
    if (api.dpiLob_readBytes(lob, 1, size, buffer, &length) < 0 || length > bufferSize) return;
    v.Type = vtBytes;
    v.AsBytes = TBytes{uint32_t(length), reinterpret_cast<const uint8_t*>(buffer)};
}

// One value by its native type; announced decides what a bytes value is delivered as (0 for an
// output parameter, which delivers text). A value that cannot be delivered is vtNull.
void ReadValue(TOraQuery& query, size_t slot, dpiNativeTypeNum native, const dpiData* data,
               uint16_t announced, TValue& out) {
    // Built in a local value and copied to out at the end, so out is written in full on each path,
    // also for a null or an unknown native type.
    TValue v{};
    v.Type = vtNull;
    if (data && !data->isNull) {
        const dpiDataBuffer& b = data->value;
        // The native type decides the delivered type, except for bytes. A column announced as
        // vtDouble can thus arrive as vtInt64 when the client library fetched it as an integer,
        // and a large object arrives as vtBytes whatever was announced; readers must look at the
        // value's own Type.
        switch (native) {
        case DPI_NATIVE_TYPE_INT64:
            v.Type = vtInt64;
            v.AsInt64 = b.asInt64;
            break;
        case DPI_NATIVE_TYPE_UINT64:
            v.Type = vtUInt64;
            v.AsUInt64 = b.asUint64;
            break;
        case DPI_NATIVE_TYPE_FLOAT:
            v.Type = vtFloat;
            v.AsFloat = b.asFloat;
            break;
        case DPI_NATIVE_TYPE_DOUBLE:
            v.Type = vtDouble;
            v.AsDouble = b.asDouble;
            break;
        case DPI_NATIVE_TYPE_BYTES:
            if (announced == vtWideString) {
                v.Type = vtWideString;
                // The length comes in bytes and is delivered in UTF-16 units: 10 bytes are 5
                // units. As with the other bytes values, the pointer refers to the client
                // library's memory and nothing is copied.
                v.AsWideString =
                    TWideString{b.asBytes.length / 2, reinterpret_cast<const char16_t*>(b.asBytes.ptr)};
            } else if (announced == vtBytes) {
                v.Type = vtBytes;
                v.AsBytes = TBytes{b.asBytes.length, reinterpret_cast<const uint8_t*>(b.asBytes.ptr)};
            } else {
                // Text, also for a column announced as another type and fetched as text.
                v.Type = vtAnsiString;
                // Not terminated by a zero that a reader may count on; the size goes along with
                // the pointer.
                v.AsAnsiString = TAnsiString{b.asBytes.length, b.asBytes.ptr};
            }
            break;
        case DPI_NATIVE_TYPE_TIMESTAMP: {
            const dpiTimestamp& t = b.asTimestamp;
            // The fraction is in nanoseconds and is cut to whole milliseconds: 123456789 becomes
            // 123.
            SetDateTime(v, t.year, t.month, t.day, t.hour, t.minute, t.second, int(t.fsecond / 1000000));
            break;
        }
        case DPI_NATIVE_TYPE_INTERVAL_DS: {
            const dpiIntervalDS& i = b.asIntervalDS;
            // An interval is delivered in the fields of a date-time: 3 days and 4 hours give year
            // 0, month 0, day 3, hour 4. It is a duration, not a calendar date, so it must not be
            // checked as one.
            SetDateTime(v, 0, 0, i.days, i.hours, i.minutes, i.seconds, i.fseconds / 1000000);
            break;
        }
        case DPI_NATIVE_TYPE_INTERVAL_YM:
            // In the same way, 2 years and 6 months give year 2, month 6 and zeros elsewhere.
            SetDateTime(v, b.asIntervalYM.years, b.asIntervalYM.months, 0, 0, 0, 0, 0);
            break;
        case DPI_NATIVE_TYPE_LOB:
            // The value holds just a locator, so the content takes further calls to the database
            // and can fail on its own; a failure makes this one value null and leaves the rest of
            // the record intact.
            ReadLob(query, slot, b.asLOB, v);
            break;
        case DPI_NATIVE_TYPE_BOOLEAN:
            v.Type = vtBool;
            v.AsBool = uint16_t(b.asBoolean);
            break;
        default:
            break;
        }
    }
    out = v;
}

// The pair dpiConn_newVar needs: the type the database sees and the type of the memory the value
// is written to. The native type also decides which member of dpiDataBuffer BindParameters may
// fill, so the two switches over the value type have to agree.
struct TBindPlan {
    dpiOracleTypeNum Oracle;
    dpiNativeTypeNum Native;
};

// The variable types of a value type; false for a type that is not bound.
bool BindPlan(uint16_t type, TBindPlan& plan) {
    // Small integers are widened so that a few variable types serve them all.
    switch (type) {
    // A variable must have some type even when it holds no value, so nulls are bound as text.
    case vtNull:
    case vtEmpty:
    case vtAnsiString:
    case vtWideString:
        plan = {DPI_ORACLE_TYPE_VARCHAR, DPI_NATIVE_TYPE_BYTES};
        return true;
    case vtInt8:
    case vtInt16:
    case vtInt32:
    case vtInt64:
    case vtUInt8:
    case vtUInt16:
        plan = {DPI_ORACLE_TYPE_NATIVE_INT, DPI_NATIVE_TYPE_INT64};
        return true;
    // These two go through the unsigned member: a vtUInt64 above 9223372036854775807 would not fit
    // the signed one.
    case vtUInt32:
    case vtUInt64:
        plan = {DPI_ORACLE_TYPE_NATIVE_UINT, DPI_NATIVE_TYPE_UINT64};
        return true;
    // Currency is scaled to a plain double when it is bound.
    case vtCurrency:
    case vtDouble:
        plan = {DPI_ORACLE_TYPE_NATIVE_DOUBLE, DPI_NATIVE_TYPE_DOUBLE};
        return true;
    case vtBool:
        plan = {DPI_ORACLE_TYPE_BOOLEAN, DPI_NATIVE_TYPE_BOOLEAN};
        return true;
    case vtFloat:
        plan = {DPI_ORACLE_TYPE_NATIVE_FLOAT, DPI_NATIVE_TYPE_FLOAT};
        return true;
    case vtDate:
    case vtTime:
    case vtDateTime:
        plan = {DPI_ORACLE_TYPE_TIMESTAMP, DPI_NATIVE_TYPE_TIMESTAMP};
        return true;
    case vtBytes:
        plan = {DPI_ORACLE_TYPE_BLOB, DPI_NATIVE_TYPE_LOB};
        return true;
    default:
        return false;
    }
}

// The reverse of what ReadValue does with a timestamp: milliseconds become nanoseconds, so 123
// turns into 123000000. Fields not given, such as the time zone offsets, stay zero.
dpiTimestamp Timestamp(int year, int month, int day, int hour, int minute, int second, int ms) {
    dpiTimestamp t{};
    t.year = int16_t(year);
    t.month = uint8_t(month);
    t.day = uint8_t(day);
    t.hour = uint8_t(hour);
    t.minute = uint8_t(minute);
    t.second = uint8_t(second);
    t.fsecond = uint32_t(ms) * 1000000u;
    return t;
}

// Binds the server's parameters to the statement of query. Raises EDAError for a date-time that is
// no valid stamp; a variable that cannot be created leaves its parameter unbound.
void BindParameters(TOraQuery& query, dpiConn* conn, const TDriverParameter* parameters, int32_t count) {
    const TOdpiCalls& api = query.Driver->Api();
    // One entry for each server parameter, at the same index, also for those that end up unbound.
    // A negative count gives an empty list, and the loop does not run.
    query.Parameters.resize(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        const TDriverParameter p = parameters[i];
        const TValue value = p.Value;
        TOraQueryParameter& e = query.Parameters[size_t(i)];
        // The name is stored in the entry, not in a local, because WriteOutputs looks the
        // parameter up by it after the call.
        e.Name = Utf8(p.Name).toStdString();
        // The types stay at these neutral values until the variable has been created and filled;
        // an entry that is skipped on the way therefore reads back as null.
        e.OracleType = DPI_ORACLE_TYPE_NONE;
        e.NativeType = DPI_NATIVE_TYPE_NULL;
        TBindPlan plan{};
        // The name is kept but no variable is made. If the statement does use the parameter, the
        // database reports the missing bind when the statement is executed.
        if (!BindPlan(value.Type, plan)) continue;

        QByteArray text;
        // Matters for text, where it is the capacity of the variable in bytes; the types of fixed
        // size pass 0. It is the UTF-8 length that counts: a two-character text with one two-byte
        // letter needs 3.
        uint32_t size = 0;
        int sizeIsBytes = 0;
        if (value.Type == vtAnsiString) {
            size = value.AsAnsiString.Size;
            sizeIsBytes = 1;
        } else if (value.Type == vtWideString) {
            // Wide text crosses as UTF-8, so it is converted before the variable is created, which
            // needs the converted length. The array must live until dpiVar_setFromBytes has copied
            // it.
            text =
                value.AsWideString.Data ? QString::fromUtf16(value.AsWideString.Data).toUtf8() : QByteArray();
            size = uint32_t(text.size());
            sizeIsBytes = 1;
        } else if (value.Type == vtNull || value.Type == vtEmpty || value.Type == vtBytes) {
            sizeIsBytes = 1;
        }
        // A stamp that is no valid date and time is refused before anything is created.
        dpiTimestamp stamp{};
        if (value.Type == vtDate) {
            const TDateStamp d = value.AsDate;
            // A date is sent with the time of day at zero.
            stamp = Timestamp(d.Year, d.Month, d.Day, 0, 0, 0, 0);
        } else if (value.Type == vtTime) {
            const TTimeStamp t = value.AsTime;
            stamp = Timestamp(0, 0, 0, t.Hour, t.Minute, t.Second, t.Milliseconds);
        } else if (value.Type == vtDateTime) {
            // Unlike the two cases above, a full stamp passes through ToDateTime and
            // DecodeDateTime, and it is this conversion that raises the error. Doing it here,
            // ahead of dpiConn_newVar, means that no variable exists yet for this parameter when
            // it does.
            const TDAStamp s = DecodeDateTime(DriverValues::ToDateTime(value.AsDateTime));
            stamp = Timestamp(s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Milliseconds);
        }

        // Room for a single element, since values are not bound as arrays. The reference returned
        // in e.Var is owned by the query and given back by ReleaseVariables; e.Data points into
        // the variable and must not outlive it.
        if (api.dpiConn_newVar(conn, plan.Oracle, plan.Native, 1, size, sizeIsBytes, 0, nullptr, &e.Var,
                               &e.Data) < 0) {
            e.Var = nullptr;
            e.Data = nullptr;
            continue;
        }
        // The number, date and null cases write straight into the variable's memory, whereas text
        // and bytes go through a library call that copies them.
        dpiData& d = *e.Data;
        d.isNull = 0;
        switch (value.Type) {
        case vtNull:
        case vtEmpty:
            d.isNull = 1;
            break;
        case vtInt8:
            d.value.asInt64 = value.AsInt8; // NOLINT(bugprone-signed-char-misuse): a signed byte, sign-extended
            break;
        case vtInt16:
            d.value.asInt64 = value.AsInt16;
            break;
        case vtInt32:
            d.value.asInt64 = value.AsInt32;
            break;
        case vtInt64:
            d.value.asInt64 = value.AsInt64;
            break;
        case vtUInt8:
            d.value.asInt64 = value.AsUInt8;
            break;
        case vtUInt16:
            d.value.asInt64 = value.AsUInt16;
            break;
        case vtUInt32:
            d.value.asUint64 = value.AsUInt32;
            break;
        case vtUInt64:
            d.value.asUint64 = value.AsUInt64;
            break;
        case vtCurrency:
            // Currency is a whole number of ten-thousandths: 125000 is bound as 12.5.
            d.value.asDouble = double(value.AsCurrency) / 10000.0;
            break;
        case vtBool:
            // Any non-zero number counts as true and is normalised to 1.
            d.value.asBoolean = value.AsBool != 0 ? 1 : 0;
            break;
        case vtFloat:
            d.value.asFloat = value.AsFloat;
            break;
        case vtDouble:
            d.value.asDouble = value.AsDouble;
            break;
        case vtDate:
        case vtTime:
        case vtDateTime:
            d.value.asTimestamp = stamp;
            break;
        case vtAnsiString:
            api.dpiVar_setFromBytes(e.Var, 0, value.AsAnsiString.Data, value.AsAnsiString.Size);
            break;
        case vtWideString:
            api.dpiVar_setFromBytes(e.Var, 0, text.constData(), uint32_t(text.size()));
            break;
        case vtBytes:
            // A variable of this type comes with a large object of its own; the bytes are written
            // into that object, and its handle is left as it is.
            api.dpiLob_setFromBytes(d.value.asLOB, reinterpret_cast<const char*>(value.AsBytes.Data),
                                    value.AsBytes.Size);
            break;
        default:
            break;
        }
        // Recorded after the value is in place, for WriteOutputs, which reads the same variable
        // back by its native type.
        e.OracleType = plan.Oracle;
        e.NativeType = plan.Native;
        // Bound by name, so the order of the parameters need not follow their order in the
        // statement. The statement takes its own reference to the variable, which is why
        // ReleaseVariables may drop the query's reference later.
        api.dpiStmt_bindByName(query.Stmt, e.Name.data(), uint32_t(e.Name.size()), e.Var);
    }
}

// A cheap guess made before the statement is prepared. It accepts "SELECT" in any case but not a
// text with a leading space or one that begins with "with"; RunSQL corrects the guess from the
// statement's own information.
bool StartsWithSelect(const QString& sql) {
    return sql.left(6).compare(QLatin1String("select"), Qt::CaseInsensitive) == 0;
}

// Leaves query.Stmt either valid or null, so the destructor of the query can rely on it. On
// failure the reason is in t.Error and the caller has nothing to clean up.
bool Prepare(TTransaction& t, TOraQuery& query, const QByteArray& sql, bool scrollable) {
    if (t.Driver->Api().dpiConn_prepareStmt(t.Connection, scrollable ? 1 : 0, sql.constData(),
                                            uint32_t(sql.size()), nullptr, 0, &query.Stmt) < 0) {
        query.Stmt = nullptr;
        t.GetLastError();
        return false;
    }
    return true;
}

// ExecuteSQL without the export's guard: the result object, or null with the error in t.Error.
std::unique_ptr<TOraQuery> RunSQL(TTransaction& t, const QString& sqlText, const TDriverParameter* parameters,
                                  int32_t count, TDriverResult* info) {
    const TOdpiCalls& api = t.Driver->Api();
    t.Error.clear();
    const QByteArray sql = sqlText.toUtf8();
    // Owns the statement and the variables from here on, so each early return below, and an
    // exception from BindParameters, releases them.
    auto query = std::make_unique<TOraQuery>(t.Driver);
    bool scrollable = StartsWithSelect(sqlText);
    if (!Prepare(t, *query, sql, scrollable)) return nullptr;
    api.dpiStmt_getInfo(query->Stmt, &query->StmtInfo);
    if (query->StmtInfo.isQuery == 1 && !scrollable) {
        // A query not recognised by its first word still needs a cursor that can count its rows.
        api.dpiStmt_release(query->Stmt);
        // Cleared at once: if the second Prepare throws or fails, the destructor must not release
        // the first statement again.
        query->Stmt = nullptr;
        scrollable = true;
        if (!Prepare(t, *query, sql, scrollable)) return nullptr;
        api.dpiStmt_getInfo(query->Stmt, &query->StmtInfo);
    }
    // Must come after the statement has reached its final form, since binds belong to one prepared
    // statement and would be lost with the first one.
    BindParameters(*query, t.Connection, parameters, count);
    // Stays 0 for a statement that returns no rows; the arrays below are then empty and no field
    // is reported.
    uint32_t columns = 0;
    if (api.dpiStmt_execute(query->Stmt, DPI_MODE_EXEC_DEFAULT, &columns) < 0) {
        t.GetLastError();
        return nullptr;
    }
    if (query->StmtInfo.isQuery == 1) {
        // The number of rows is found by moving: at the last row the current position equals the
        // count, so a result of 37 rows gives 37. This works on a scrollable cursor alone, hence
        // the second Prepare above.
        api.dpiStmt_scroll(query->Stmt, DPI_MODE_FETCH_LAST, 0, 0);
        dpiDataBuffer position{};
        uint32_t length = 0;
        api.dpiStmt_getOciAttr(query->Stmt, DPI_OCI_ATTR_CURRENT_POSITION, &position, &length);
        query->RecordsCount = position.asUint32;
        // Back to the first row, so that the first ReadSQLResult delivers it. Without this step
        // reading would start at the end.
        api.dpiStmt_scroll(query->Stmt, DPI_MODE_FETCH_FIRST, 0, 0);
    }
    // All three arrays get their full length before the loop. The field names handed out are taken
    // from Fields, and a later resize could move those strings.
    query->Buffers.resize(columns);
    query->Fields.resize(columns);
    query->FieldPtrs.resize(columns);
    for (uint32_t i = 0; i < columns; ++i) {
        dpiQueryInfo column{};
        uint16_t announced = vtEmpty;
        // Columns are numbered from 1 in the client library and from 0 in the arrays. When a
        // column cannot be described, it keeps an empty name and vtEmpty, and the others keep
        // their places.
        if (api.dpiStmt_getQueryInfo(query->Stmt, i + 1, &column) >= 0) {
            query->Fields[i] = QString::fromUtf8(column.name, qsizetype(column.nameLength));
            announced = AnnouncedType(column.typeInfo.oracleTypeNum);
        }
        query->FieldPtrs[i] = TFieldInfo{WideText(query->Fields[i]), announced};
    }
    info->FieldCount = int32_t(columns);
    // The array belongs to the result object, so the caller may read it until FreeSQLResult.
    info->Fields = columns ? query->FieldPtrs.data() : nullptr;
    info->Fetched = int32_t(query->RecordsCount);
    // The statement has been executed and its input values are no longer needed here. Rows are
    // read from the statement's own column buffers, not from these variables.
    query->ReleaseVariables();
    return query;
}

// Expects t.Error to be set already. The field list is reset as well, so the caller does not find
// an earlier result in info.
void FailResult(TTransaction& t, TDriverResult* info) {
    info->FieldCount = 0;
    info->Fields = nullptr;
    info->Fetched = 0;
    info->Error = WideText(t.Error);
}

// The output values of a procedure call into the server's parameters.
void WriteOutputs(TOraQuery& query, TDriverParameter* parameters, int32_t count) {
    // One buffer slot for each parameter, because ReadValue stores the content of a large object
    // under the index it is given.
    query.Buffers.resize(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) {
        // Input parameters keep the value the server passed in.
        if (parameters[i].Kind == DRIVER_PARAM_IN) continue;
        const std::string name = Utf8(parameters[i].Name).toStdString();
        // Matched by name, with the index k and not i as the buffer slot.
        for (size_t k = 0; k < query.Parameters.size(); ++k) {
            const TOraQueryParameter& e = query.Parameters[k];
            if (e.Name != name) continue;
            TValue v{};
            // An entry without a variable is read as the null type, so the server gets vtNull
            // instead of its old value.
            ReadValue(query, k, e.Data ? e.NativeType : DPI_NATIVE_TYPE_NULL, e.Data, 0, v);
            parameters[i].Value = v;
        }
    }
}

// Keeps exceptions inside the library: callers reach it through a C interface, which has no way to
// pass them on. The value given as failed must have the very type the action returns, as the
// signature uses that type for both. No error text is recorded.
template <typename F> auto Guard(F&& action, decltype(action()) failed) noexcept -> decltype(action()) {
    try {
        return action();
    } catch (...) {
        return failed;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString DriverOracle::ProcedureCall(const QString& user, const QString& procedure,
                                    const TDriverParameter* parameters, int32_t count) {
    // For user U, procedure P and parameters A and B the result is "begin U.P(:A, :B); end;". The
    // placeholders fill the procedure's parameters by position, so the server must list them in
    // the order of the declaration. Names are inserted unquoted and unchecked; checking them is
    // the caller's duty, and ExecuteProcedure does it before the call.
    QString call = QStringLiteral("begin ") + user + u'.' + procedure + u'(';
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) call += QStringLiteral(", ");
        call += u':' + FromWide(parameters[i].Name);
    }
    return call + QStringLiteral("); end;");
}

// Tells the server what to expect of a column before a row is read, and tells ReadValue how to
// deliver bytes. It does not bind the other native types, which keep their own value type.
uint16_t DriverOracle::AnnouncedType(dpiOracleTypeNum type) {
    switch (type) {
    case DPI_ORACLE_TYPE_VARCHAR:
    case DPI_ORACLE_TYPE_NVARCHAR:
    case DPI_ORACLE_TYPE_CHAR:
    case DPI_ORACLE_TYPE_NCHAR:
    case DPI_ORACLE_TYPE_ROWID:
    case DPI_ORACLE_TYPE_RAW:
    case DPI_ORACLE_TYPE_CLOB:
    case DPI_ORACLE_TYPE_LONG_VARCHAR:
    case DPI_ORACLE_TYPE_LONG_RAW:
        return vtAnsiString;
    case DPI_ORACLE_TYPE_NATIVE_FLOAT:
        return vtFloat;
    case DPI_ORACLE_TYPE_NATIVE_DOUBLE:
    // Numbers are announced as floating point whatever their precision and scale.
    case DPI_ORACLE_TYPE_NUMBER:
        return vtDouble;
    case DPI_ORACLE_TYPE_NATIVE_INT:
        return vtInt64;
    case DPI_ORACLE_TYPE_DATE:
        return vtDate;
    case DPI_ORACLE_TYPE_TIMESTAMP:
    case DPI_ORACLE_TYPE_TIMESTAMP_TZ:
    case DPI_ORACLE_TYPE_TIMESTAMP_LTZ:
    case DPI_ORACLE_TYPE_INTERVAL_DS:
    case DPI_ORACLE_TYPE_INTERVAL_YM:
        return vtDateTime;
    case DPI_ORACLE_TYPE_NCLOB:
        return vtWideString;
    case DPI_ORACLE_TYPE_BLOB:
    case DPI_ORACLE_TYPE_BFILE:
        return vtBytes;
    case DPI_ORACLE_TYPE_BOOLEAN:
        return vtBool;
    case DPI_ORACLE_TYPE_NATIVE_UINT:
        return vtUInt64;
    default:
        // A type without a counterpart is still listed as a column; if its value arrives as bytes,
        // it is delivered as text.
        return vtEmpty;
    }
}

// An empty name passes, and the constructor then uses UTF8 itself. The comparison ignores case, so
// "utf8" passes, but "UTF-8" does not.
QString DriverOracle::OracleCharsetError(const QString& charset) {
    if (charset.isEmpty() || charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
        return QString();
    return QStringLiteral("Oracle driver requires UTF8 character set specified.");
}

std::string DriverOracle::GlobalTransactionId(int32_t counter) {
    // For counter 7 this is "yrt-", sixteen digits and "-7", 22 characters in all. With the
    // longest 32-bit number it stays at 32, within the 64 bytes the XA standard allows for a
    // global id.
    return "yrt-" + ProcessIdPart() + '-' + std::to_string(counter);
}

// The parts in ${...} are placeholders for the server to replace, and %d takes a row count.
void DriverOracle::FillOracleSyntax(TDriverSyntax& s) {
    s.SelectOffset = u"";
    // An offset of 20 and a limit of 10 give "offset 20 rows fetch next 10 rows only"; Oracle
    // wants the two clauses in this order.
    s.WhereOffset = u"offset %d rows";
    s.SelectLimit = u"";
    s.WhereLimit = u"fetch next %d rows only";

    s.Table.Grant = u"GRANT ALL ON ${TABLE} TO ${USER}";
    s.Table.Create = u"CREATE TABLE ${TABLE}";
    // PURGE drops the table without keeping it in the recycle bin, so it cannot be brought back
    // from there.
    s.Table.Drop = u"DROP TABLE ${TABLE} PURGE";
    s.Table.AddColumn = u"ALTER TABLE ${TABLE} ADD ${COLUMN}";
    s.Table.DropColumn = u"ALTER TABLE ${TABLE} DROP COLUMN ${COLUMN}";
    s.Table.AddPrimaryKeyConstraint =
        u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} PRIMARY KEY (${COLUMNS})";
    s.Table.AddForeignKeyConstraint =
        u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} FOREIGN KEY (${COLUMNS}) "
        u"REFERENCES ${REFTABLE} (${REFCOLUMNS})";
    s.Table.AddUniqueConstraint = u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} UNIQUE (${COLUMNS})";
    s.Table.DropConstraint = u"ALTER TABLE ${TABLE} DROP CONSTRAINT ${CONSTRAINT}";
    s.Table.CreateUniqueIndex = u"CREATE UNIQUE INDEX ${INDEX} ON ${TABLE} (${COLUMNS})";
    s.Table.CreateIndex = u"CREATE INDEX ${INDEX} ON ${TABLE} (${COLUMNS})";
    s.Table.DropIndex = u"DROP INDEX ${INDEX}";
    s.Table.SetDefault = u"ALTER TABLE ${TABLE} MODIFY ${COLUMN} DEFAULT ${VALUE}";
    s.Table.DropDefault = u"ALTER TABLE ${TABLE} MODIFY ${COLUMN} DEFAULT NULL";
    s.Table.SetNullable = u"ALTER TABLE ${TABLE} MODIFY ${COLUMN} NULL";
    s.Table.DropNullable = u"ALTER TABLE ${TABLE} MODIFY ${COLUMN} NOT NULL";

    s.Types.FixString = u"CHAR(${SIZE})";
    s.Types.VarString = u"VARCHAR(${SIZE})";
    // Ten digits hold any 32-bit integer, such as 2147483647, and the nineteen of the next type
    // hold any signed 64-bit one.
    s.Types.Integer = u"NUMBER(10)";
    s.Types.Largeint = u"NUMBER(19)";
    s.Types.Numeric = u"NUMERIC(${SIZE},${SCALE})";
    // Four decimals match the ten-thousandths in which currency values are counted.
    s.Types.Currency = u"NUMERIC(38,4)";
    s.Types.Float = u"FLOAT";
    s.Types.Double = u"DOUBLE PRECISION";
    // Date, time and date-time share one column type: an Oracle DATE holds a day and a time down
    // to the second, without fractions.
    s.Types.Date = u"DATE";
    s.Types.Time = u"DATE";
    s.Types.DateTime = u"DATE";
    s.Types.Boolean = u"CHAR(1)";
    s.Types.Clob = u"CLOB";
    s.Types.Blob = u"BLOB";

    s.Rules.NoAction = u"NO ACTION";
    s.Rules.Restrict = u"RESTRICT";
    s.Rules.Cascade = u"CASCADE";
    s.Rules.SetNull = u"SET NULL";
    s.Rules.SetDefault = u"SET DEFAULT";

    s.Formats.Date = u"dd-mm-yyyy";
    s.Formats.Time = u"hh:nn";
    s.Formats.DateTime = u"dd-mm-yyyy hh:nn";

    s.Sequence.Create = u"CREATE SEQUENCE ${SEQUENCE}";
    s.Sequence.AlterStart = u"ALTER SEQUENCE ${SEQUENCE} RESTART START WITH ${START}";
    s.Sequence.AlterIncrement = u"ALTER SEQUENCE ${SEQUENCE} INCREMENT BY ${INCREMENT}";
    s.Sequence.Drop = u"DROP SEQUENCE ${SEQUENCE}";
    s.Sequence.Grant = u"GRANT USAGE ON SEQUENCE ${SEQUENCE} TO ${USER}";

    // The wildcards are joined on in the database and the searched text stays a bound parameter.
    // With field NAME and parameter P this becomes NAME like ('%' || :P || '%'), and P = 'ar'
    // finds 'Mary'.
    s.Operators.Containing = u"${FIELD} like ('%' || :${PAR} || '%')";
    s.Operators.ContainingCaseInsensitive = u"lower(${FIELD}) like lower('%' || :${PAR} || '%')";
    s.Operators.StartsWith = u"${FIELD} like (:${PAR} || '%')";
    s.Operators.StartsWithCaseInsensitive = u"lower(${FIELD}) like lower(:${PAR} || '%')";
    s.Operators.EndsWith = u"${FIELD} like ('%' || :${PAR})";
    s.Operators.EndsWithCaseInsensitive = u"lower(${FIELD}) like lower('%' || :${PAR})";

    s.QuotedChar = u'"';
    s.MergeSupport = 0;
}

// ---------------------------------------------------------------------------------------------
// Driver and transaction

DriverOracle::TOracleDataDriver::TOracleDataDriver(TDriverCreateParameters* parameters)
    : CreateParameters(parameters) {
    // Each step from here on needs the one before it. A step that fails leaves its reason in Error
    // and returns without throwing, so the object exists without a pool, and a transaction made
    // from it takes over that text.
    Library = TOdpiLibrary::Open(OdpiLibraryPath(), Error);
    if (!Library) return;
    const TOdpiCalls& api = Api();
    dpiErrorInfo details{};
    if (api.dpiContext_createWithParams(DPI_MAJOR_VERSION, DPI_MINOR_VERSION, nullptr, &Context, &details) <
        0) {
        Context = nullptr;
        Error = OdpiErrorText(details);
        if (Error.isEmpty()) Error = QStringLiteral("The Oracle client interface could not be initialised.");
        return;
    }
    // Done before the connection settings are looked at, so the syntax is also filled in when the
    // character set is refused or the pool cannot be created.
    FillOracleSyntax(Syntax);

    const TDriverCreateParameters empty{};
    const TDriverCreateParameters& p = parameters ? *parameters : empty;
    // These arrays must stay alive until dpiPool_create returns, since the library is handed bare
    // pointers into them.
    const QByteArray user = Utf8(p.User);
    const QByteArray password = Utf8(p.Password);
    // Host and database name in the short connect form: host "db1" and name "orcl" give
    // "db1/orcl".
    const QByteArray connect = (FromWide(p.Host) + u'/' + FromWide(p.Name)).toUtf8();
    // Texts cross as UTF-8 only; a driver configured otherwise would garble them.
    const QString charset = FromWide(p.Charset);
    Error = OracleCharsetError(charset);
    if (!Error.isEmpty()) return;
    const QByteArray encoding = charset.isEmpty() ? QByteArray("UTF8") : charset.toUtf8();

    // The library's init functions set the defaults for the linked version; the fields below are
    // changed after that, as an init call would overwrite them.
    dpiCommonCreateParams common{};
    api.dpiContext_initCommonCreateParams(Context, &common);
    // Sessions of the pool are used from several threads, which the client library must be told
    // when the pool is created.
    common.createMode = DPI_MODE_CREATE_THREADED;
    common.encoding = encoding.constData();
    common.nencoding = encoding.constData();
    dpiPoolCreateParams pool{};
    api.dpiContext_initPoolCreateParams(Context, &pool);
    // No session is opened in advance; the pool grows by one at a time as transactions ask for
    // them.
    pool.minSessions = 0;
    // A negative count becomes 0 before the cast, which would otherwise turn it into a huge
    // unsigned number.
    pool.maxSessions = uint32_t(std::max(p.LicenseCount, 0));
    pool.sessionIncrement = 1;
    // All sessions belong to the one user given here, which is why a transaction acquires its
    // session without a name and password.
    pool.homogeneous = 1;
    // With all sessions in use, acquiring one waits until another transaction gives its session
    // back, instead of failing.
    pool.getMode = DPI_MODE_POOL_GET_WAIT;
    if (api.dpiPool_create(Context, user.constData(), uint32_t(user.size()), password.constData(),
                           uint32_t(password.size()), connect.constData(), uint32_t(connect.size()), &common,
                           &pool, &Pool) < 0) {
        Pool = nullptr;
        Error = LastError(false);
        return;
    }
    TTransaction probe(this);
}

DriverOracle::TOracleDataDriver::~TOracleDataDriver() {
    // Without the library there are no calls to make, and nothing was created. The pool goes
    // before the context it was made in.
    if (!Library) return;
    if (Pool) Api().dpiPool_release(Pool);
    if (Context) Api().dpiContext_destroy(Context);
}

QString DriverOracle::TOracleDataDriver::LastError(bool checkCode) const {
    return Library ? LastOdpiError(Api(), Context, checkCode) : QString();
}

QString DriverOracle::TOracleDataDriver::User() const {
    // Read from the caller's structure at the time of the call, not from a copy, so the create
    // parameters must outlive the driver.
    return CreateParameters ? FromWide(CreateParameters->User) : QString();
}

DriverOracle::TTransaction::TTransaction(TOracleDataDriver* ADataDriver) : Driver(ADataDriver) {
    // A transaction object is made even when the driver has no pool; it carries the reason in
    // Error and has no connection.
    if (!Driver->Pool) {
        Error = Driver->Error.isEmpty() ? QStringLiteral("The Oracle driver has no session pool.")
                                        : Driver->Error;
        return;
    }
    if (Driver->Api().dpiPool_acquireConnection(Driver->Pool, nullptr, 0, nullptr, 0, nullptr, &Connection) <
        0) {
        Connection = nullptr;
        GetLastError();
    }
}

DriverOracle::TTransaction::~TTransaction() {
    // Gives the session back to the pool, where another transaction may be waiting for it.
    if (Connection) Driver->Api().dpiConn_release(Connection);
}

void DriverOracle::TTransaction::GetLastError() {
    Error = Driver->LastError(true);
}

bool DriverOracle::TTransaction::StartTransaction() {
    // Both flags are reset because one object can run several transactions in turn, and Commit
    // decides by them.
    NeedsCommit = 0;
    TwoPhase = false;
    // Counting starts at 1, which leaves 0 free to mean failure in the exported StartTransaction
    // and no running transaction in Commit and Rollback.
    ID = TransactionCounter.fetch_add(1) + 1;
    IDString = GlobalTransactionId(ID);
    Xid.formatId = XidFormat;
    // Xid points into IDString and does not copy it. The string must stay unchanged until the
    // transaction is committed or rolled back, as the later calls pass the same Xid.
    Xid.globalTransactionId = IDString.data();
    Xid.globalTransactionIdLength = uint32_t(IDString.size());
    Xid.branchQualifier = BranchQualifier;
    // Without the terminating zero: 5 bytes of array, 4 of text.
    Xid.branchQualifierLength = uint32_t(sizeof BranchQualifier - 1);
    if (Driver->Api().dpiConn_tpcBegin(Connection, &Xid, TransactionTimeout, DPI_TPC_BEGIN_NEW) < 0) {
        GetLastError();
        return false;
    }
    Error.clear();
    return true;
}

bool DriverOracle::TTransaction::TryCommit() {
    // Marks that the prepare step was taken; Commit then finishes the second phase instead of
    // committing in one.
    TwoPhase = true;
    // NeedsCommit comes back as 0 when the transaction changed nothing. The database has then
    // already finished it, and there is nothing left to commit.
    if (Driver->Api().dpiConn_tpcPrepare(Connection, &Xid, &NeedsCommit) < 0) {
        GetLastError();
        return false;
    }
    return true;
}

bool DriverOracle::TTransaction::Commit() {
    bool ok = true;
    // Three cases: without TryCommit the transaction is committed in one phase, with 1 as the last
    // argument; prepared with changes it is committed with 0; prepared without changes the call is
    // left out, since the database no longer knows the transaction, and the result is true.
    if (!TwoPhase || NeedsCommit != 0)
        ok = Driver->Api().dpiConn_tpcCommit(Connection, &Xid, TwoPhase ? 0 : 1) >= 0;
    if (!ok) GetLastError();
    ID = 0;
    return ok;
}

bool DriverOracle::TTransaction::Rollback() {
    const bool ok = Driver->Api().dpiConn_tpcRollback(Connection, &Xid) >= 0;
    if (!ok) GetLastError();
    ID = 0;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Result objects

DriverOracle::TOraQuery::~TOraQuery() {
    // Releasing needs the driver's calls, so a result has to be freed before its driver. The
    // variables go first, then the statement they are bound to.
    if (!Driver->Library) return;
    ReleaseVariables();
    if (Stmt) Driver->Api().dpiStmt_release(Stmt);
}

char* DriverOracle::TOraQuery::AllocRecordBuffer(size_t slot, size_t size) {
    // Grows on demand, so a caller need not size the list. Growing moves the owning pointers but
    // not the buffers, and addresses handed out earlier remain good.
    if (slot >= Buffers.size()) Buffers.resize(slot + 1);
    // Frees what the slot held before; a value still pointing there loses its data.
    Buffers[slot].reset(new char[size]);
    return Buffers[slot].get();
}

void DriverOracle::TOraQuery::ClearRecordBuffers() {
    // Frees the contents and keeps the slots, ready for the next record.
    for (auto& buffer : Buffers)
        buffer.reset();
}

void DriverOracle::TOraQuery::ReleaseVariables() {
    for (TOraQueryParameter& p : Parameters) {
        if (p.Var) Driver->Api().dpiVar_release(p.Var);
        // Cleared so that a second call, such as the one from the destructor, finds nothing to
        // release. Names and types stay in the entries.
        p.Var = nullptr;
        p.Data = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Exports

extern "C" {

QV_DRIVER_EXPORT TDriverHandle CreateDriver(PDriverWideStr, TDriverCreateParameters* parameters,
                                            TDriverInfo* info) {
    if (info) {
        // The zeros also end the text: the copy below leaves out the terminator of KindText.
        std::memset(info->Kind, 0, sizeof info->Kind);
        std::memcpy(info->Kind, KindText, sizeof KindText - sizeof(char16_t));
        info->Flags = OracleFlags;
        // Set to a failure in advance, so the caller finds a defined state if the constructor
        // throws.
        info->Valid = 0;
        info->Error = nullptr;
        info->Syntax = nullptr;
    }
    try {
        auto driver = std::make_unique<TOracleDataDriver>(parameters);
        if (info) {
            info->Valid = driver->Valid() ? 1 : 0;
            info->Error = ErrorOrNil(driver->Error);
            info->Syntax = &driver->Syntax;
        }
        // The driver is returned even when it is not valid, because the error and the syntax in
        // info belong to it. The caller checks Valid and must pass the handle to FreeDriver in
        // both cases.
        return driver.release();
    } catch (...) {
        return nullptr;
    }
}

QV_DRIVER_EXPORT void FreeDriver(TDriverHandle driver) {
    try {
        delete static_cast<TOracleDataDriver*>(driver);
    } catch (...) {
    }
}

QV_DRIVER_EXPORT TTransactionHandle CreateTransaction(TDriverHandle driver) {
    if (!driver) return nullptr;
    // A handle does not mean that there is a session: if none could be acquired, TransactionError
    // tells why.
    return Guard(
        [&]() -> TTransactionHandle { return new TTransaction(static_cast<TOracleDataDriver*>(driver)); },
        nullptr);
}

QV_DRIVER_EXPORT void FreeTransaction(TTransactionHandle transaction) {
    try {
        delete Trans(transaction);
    } catch (...) {
    }
}

QV_DRIVER_EXPORT int32_t StartTransaction(TTransactionHandle transaction) {
    TTransaction* t = Trans(transaction);
    if (!t) return 0;
    // The number of the new transaction, or 0 if it could not be started.
    return Guard([&] { return t->StartTransaction() ? t->ID : 0; }, 0);
}

QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase1(TTransactionHandle transaction) {
    TTransaction* t = Trans(transaction);
    return t && Guard([&] { return t->TryCommit(); }, false) ? 1 : 0;
}

QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase2(TTransactionHandle transaction) {
    TTransaction* t = Trans(transaction);
    // May be called without phase 1, and then commits in a single phase.
    return t && Guard([&] { return t->Commit(); }, false) ? 1 : 0;
}

QV_DRIVER_EXPORT TDriverBool RollbackTransaction(TTransactionHandle transaction) {
    TTransaction* t = Trans(transaction);
    return t && Guard([&] { return t->Rollback(); }, false) ? 1 : 0;
}

QV_DRIVER_EXPORT PDriverWideStr TransactionError(TTransactionHandle transaction) {
    TTransaction* t = Trans(transaction);
    return t ? ErrorOrNil(t->Error) : nullptr;
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    TTransaction* t = Trans(transaction);
    if (!t || !info) return nullptr;
    try {
        std::unique_ptr<TOraQuery> query = RunSQL(*t, FromWide(sql), parameters, parameters_count, info);
        // Ownership passes to the caller, who gives it back through FreeSQLResult.
        if (query) return query.release();
    } catch (...) {
        t->Error = DriverFrame::CurrentErrorText();
    }
    // Reached both when RunSQL returned null and after an exception; in either case t->Error has
    // been set.
    FailResult(*t, info);
    return nullptr;
}

QV_DRIVER_EXPORT void ExecuteDDL(TTransactionHandle transaction, PDriverWideStr sql,
                                 TDriverParameter* parameters, int32_t parameters_count) {
    TTransaction* t = Trans(transaction);
    if (!t) return;
    try {
        t->Error.clear();
        // A local object, as there is no result to hand out; the statement and variables are
        // released on leaving. The caller learns of a failure through TransactionError.
        TOraQuery query(t->Driver);
        if (!Prepare(*t, query, FromWide(sql).toUtf8(), false)) return;
        BindParameters(query, t->Connection, parameters, parameters_count);
        if (t->Driver->Api().dpiStmt_execute(query.Stmt, DPI_MODE_EXEC_COMMIT_ON_SUCCESS, nullptr) < 0)
            t->GetLastError();
    } catch (...) {
        t->Error = DriverFrame::CurrentErrorText();
    }
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    TTransaction* t = Trans(transaction);
    if (!t || !info) return nullptr;
    try {
        t->Error.clear();
        const QString name = FromWide(proc);
        // The names become part of the call's text: only plain names may.
        if (!IsPlainIdentifier(name, true)) t->Error = QStringLiteral("Invalid procedure name: %1").arg(name);
        // Stops at the first error, so the text names the first bad parameter and a bad procedure
        // name is not overwritten.
        for (int32_t i = 0; t->Error.isEmpty() && i < parameters_count; ++i)
            if (!IsPlainIdentifier(FromWide(parameters[i].Name), false))
                t->Error = QStringLiteral("Invalid parameter name: %1").arg(FromWide(parameters[i].Name));
        if (t->Error.isEmpty()) {
            auto query = std::make_unique<TOraQuery>(t->Driver);
            const QString call = ProcedureCall(t->Driver->User(), name, parameters, parameters_count);
            if (Prepare(*t, *query, call.toUtf8(), false)) {
                const TOdpiCalls& api = t->Driver->Api();
                api.dpiStmt_getInfo(query->Stmt, &query->StmtInfo);
                BindParameters(*query, t->Connection, parameters, parameters_count);
                uint32_t columns = 0;
                if (api.dpiStmt_execute(query->Stmt, DPI_MODE_EXEC_DEFAULT, &columns) >= 0) {
                    // Reads the variables, so it must come before ReleaseVariables, which clears
                    // the pointers to them.
                    WriteOutputs(*query, parameters, parameters_count);
                    // Drops the query's own references. The bound statement still holds the
                    // variables, so output texts that point into them last as long as the returned
                    // result.
                    query->ReleaseVariables();
                    return query.release();
                }
                t->GetLastError();
            }
        }
    } catch (...) {
        t->Error = DriverFrame::CurrentErrorText();
    }
    FailResult(*t, info);
    return nullptr;
}

// Delivers one row for each call; data must have room for as many values as there are fields.
// Texts and large objects in it are borrowed and hold until the next call on this result or until
// it is freed.
QV_DRIVER_EXPORT void ReadSQLResult(TSQLResultHandle sql_result, TValue* data, int32_t* fetched) {
    auto* query = static_cast<TOraQuery*>(sql_result);
    if (!query) return;
    try {
        if (query->StmtInfo.statementType == DPI_STMT_TYPE_SELECT) {
            const TOdpiCalls& api = query->Driver->Api();
            int found = 0;
            uint32_t index = 0;
            // Moves to the next row even when data is null, which skips that row. Past the last
            // row found is 0 and data is left as it was.
            if (api.dpiStmt_fetch(query->Stmt, &found, &index) >= 0 && found && data) {
                // The large objects of the previous row are let go here, after the new row has
                // been found.
                query->ClearRecordBuffers();
                for (size_t i = 0; i < query->FieldPtrs.size(); ++i) {
                    dpiNativeTypeNum native = DPI_NATIVE_TYPE_NULL;
                    dpiData* value = nullptr;
                    // A column that cannot be read becomes vtNull, and the rest of the row is
                    // still delivered.
                    if (api.dpiStmt_getQueryValue(query->Stmt, uint32_t(i + 1), &native, &value) < 0)
                        value = nullptr;
                    ReadValue(*query, i, native, value, query->FieldPtrs[i].Type, data[i]);
                }
            }
        }
    } catch (...) {
    }
    // The number of rows in the whole result, the same after each call, and not a count of rows
    // read so far.
    if (fetched) *fetched = int32_t(query->RecordsCount);
}

QV_DRIVER_EXPORT void FreeSQLResult(TSQLResultHandle sql_result) {
    try {
        delete static_cast<TOraQuery*>(sql_result);
    } catch (...) {
    }
}

QV_DRIVER_EXPORT TVarData* NextSequenceValue(TVarData* result, TDriverHandle driver, PDriverWideStr name) {
    if (!result) return result;
    bool ok = false;
    try {
        auto* d = static_cast<TOracleDataDriver*>(driver);
        const QString sequence = FromWide(name);
        // The name becomes part of the statement's text, as a sequence cannot be a bound
        // parameter.
        if (d && d->Valid() && IsPlainIdentifier(sequence, true)) {
            // A session of its own, without a started transaction: a sequence's next value is not
            // undone by a rollback, so it needs none. Declared before query, so that the statement
            // is released ahead of the session.
            TTransaction own(d);
            TDriverResult info{};
            std::unique_ptr<TOraQuery> query;
            if (own.Connection)
                query = RunSQL(own, QStringLiteral("select %1.nextval as next_val from dual").arg(sequence),
                               nullptr, 0, &info);
            if (query && query->RecordsCount > 0 && !query->FieldPtrs.empty()) {
                std::vector<TValue> row(query->FieldPtrs.size());
                int32_t fetched = 0;
                ReadSQLResult(query.get(), row.data(), &fetched);
                // The value may point into the query's memory and has to be converted before the
                // query goes out of scope.
                const TValue v = row[0];
                std::memset(static_cast<void*>(result), 0, sizeof *result);
                if (v.Type == vtInt64 || v.Type == vtUInt64) {
                    result->VType = 20; // 64-bit integer
                    result->VInt64 = v.AsInt64;
                    ok = true;
                } else if (v.Type == vtDouble) {
                    result->VType = 5; // double
                    result->VDouble = v.AsDouble;
                    ok = true;
                } else if (v.Type == vtAnsiString) {
                    // A number fetched as text: its integer value.
                    bool isNumber = false;
                    // "42" gives 42; a text with a fraction or beyond 64 bits fails to convert,
                    // and the result becomes the error value.
                    const qlonglong number =
                        QByteArray(v.AsAnsiString.Data, qsizetype(v.AsAnsiString.Size)).toLongLong(&isNumber);
                    result->VType = 20;
                    result->VInt64 = number;
                    ok = isNumber;
                }
            }
        }
    } catch (...) {
        ok = false;
    }
    // All failures end here, also an unknown type of value, so the caller gets either a number or
    // this error value.
    if (!ok) {
        std::memset(static_cast<void*>(result), 0, sizeof *result);
        result->VType = 10; // error, code 1
        result->VInt64 = 1;
    }
    return result;
}

QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle transaction, PDriverWideStr table,
                                         TDriverTableField** fields, int32_t* fields_count,
                                         TDriverTableIndex** indices, int32_t* indices_count,
                                         TDriverTableConstraint** constraints, int32_t* constraints_count) {
    // Emptied before anything can fail, so the caller sees empty lists, not old pointers, when
    // null is returned. Each of the outputs may be left out by passing null.
    if (fields) *fields = nullptr;
    if (indices) *indices = nullptr;
    if (constraints) *constraints = nullptr;
    if (fields_count) *fields_count = 0;
    if (indices_count) *indices_count = 0;
    if (constraints_count) *constraints_count = 0;
    TTransaction* t = Trans(transaction);
    if (!t) return nullptr;
    try {
        auto schema = std::make_unique<TSchema>();
        // Holds a reference to t->Error, so the schema reader writes its error text straight into
        // the transaction, where TransactionError finds it.
        const TCatalogueSession session{t->Driver->Api(), t->Driver->Context, t->Connection, t->Error};
        if (!schema->ReadTableSchema(session, FromWide(table))) return nullptr;
        schema->Publish(fields, fields_count, indices, indices_count, constraints, constraints_count);
        // The handle is the schema object itself and stays with the caller until FreeSchema.
        return schema.release();
    } catch (...) {
        // Building the error text may itself throw, for instance for lack of memory, and that must
        // not leave the function either.
        try {
            t->Error = DriverFrame::CurrentErrorText();
        } catch (...) {
        }
        return nullptr;
    }
}

QV_DRIVER_EXPORT void FreeSchema(TSchemaHandle schema) {
    try {
        delete static_cast<TSchema*>(schema);
    } catch (...) {
    }
}

} // extern "C"
