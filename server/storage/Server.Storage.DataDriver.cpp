// One driver instance of one data storage.
#include "server/storage/Server.Storage.DataDriver.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.AccessStamp.h"
#include "server/storage/Server.Storage.DataDriver.Schema.h"
#include "server/storage/Server.Storage.DataDriver.Statements.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>

using namespace DriverIntf;

namespace {

const QString SDataDriverClass = QStringLiteral("TDataDriver");
const QString SLoadDriverMethod = QStringLiteral("DataStorage.LoadDriver");
// Counted in UTF-16 units and applied to each parameter value on its own in LoggedValue; the
// statement text itself is logged at full length.
constexpr qsizetype MaxLoggedValueLength = 512;

// The caller's own texts, which no other thread reads meanwhile (the storage's settings).
const char16_t* Units(const QString& text) {
    // The pointer is the string's own buffer, so it holds only while that QString lives and is not
    // changed. TDataDriver passes its member strings here for that reason, and ValueFromVariant
    // passes the text inside the variant.
    return reinterpret_cast<const char16_t*>(text.utf16());
}

[[noreturn]] void RaiseLoadError(const QString& text) {
    throw EServerError(SDataDriverClass, SLoadDriverMethod, 0, esCritical, text);
}

// Looks up one exported function by name and stores its address in the typed slot. A missing
// required function throws; a missing optional one leaves the slot null, and the method that uses
// the slot has to test it first, as NextSequenceValue, StartReadOnly and ExecuteDDL do.
template <class F> void Bind(void* library, const char* name, F& slot, bool required) {
    void* symbol = dlsym(library, name);
    if (!symbol && required)
        RaiseLoadError(QStringLiteral("Data storage driver is missing %1 method!").arg(QLatin1String(name)));
    slot = reinterpret_cast<F>(symbol);
}

QString DateTimeText(TDateTime value) {
    return DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
}

// Gives the "=value" part of a log line and never throws, so one unreadable parameter does not
// cost the line its other parameters. With toLocalTime a date is shown as the storage receives it,
// not as the program holds it.
QString LoggedValue(IParameter& param, bool toLocalTime) {
    try {
        const TVariant& value = param.GetValue();
        if (value.IsArray()) return QStringLiteral("=<value display is not possible>");
        if (value.IsNull() || VarIsNullOrZeroDate(value)) return QStringLiteral("=<null>");
        // The mask has a fixed length, so it does not tell how long the value is. This test must
        // stay ahead of the branches that print a value. Either the parameter's name or its kind
        // is enough to mask it; a null is reported as null before this point.
        if (IsSecretName(param.GetName()) ||
            param.GetKind().compare(QStringView(SSecretParameterKind), Qt::CaseInsensitive) == 0)
            return QStringLiteral("=**********");
        if (value.VType() == varDate) {
            const TDateTime at = value.RawDouble();
            return u'=' + DateTimeText(toLocalTime ? UTCToLocalDateTime(at) : at);
        }
        return u'=' + V2Str(value).left(MaxLoggedValueLength);
    } catch (...) {
        return QStringLiteral("=<can not read value>");
    }
}

// Appends one indented line per parameter. A null list adds nothing, which lets DoPerformSQL call
// this for both of its lists without a test.
void AppendLoggedParams(QString& line, IParameters* params, bool toLocalTime) {
    if (!params) return;
    for (int32_t i = 0, n = params->Count(); i < n; ++i) {
        const TRef<IParameter> param = params->Get(i);
        line += QStringLiteral("\r\n  ");
        line += param->GetName();
        line += LoggedValue(*param, toLocalTime);
    }
}

// Checks the upper bounds only: 23:59:59.999 passes, while 24:00:00.000 and a leap second such as
// 23:59:60 throw.
void CheckTime(int hour, int minute, int second, int msec) {
    if (hour > 23 || minute > 59 || second > 59 || msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
}

} // namespace

// These three functions are handed to the library as its allocator, so memory that passes between
// the two sides belongs to one heap. New blocks are zeroed by calloc; a size of zero or less gives
// null.
void* DriverAllocMem(int64_t size) {
    return size > 0 ? std::calloc(1, size_t(size)) : nullptr;
}
// A negative size counts as zero. Unlike DriverAllocMem, the bytes added when a block grows are
// not zeroed.
void* DriverReallocMem(void* pointer, int64_t size) {
    return std::realloc(pointer, size_t(size > 0 ? size : 0));
}
// Null is accepted, as free ignores it. The result is zero in every case.
int32_t DriverFreeMem(void* pointer) {
    std::free(pointer);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// TDataDriver

TDataDriver::TLibrary::~TLibrary() {
    // The handle has its own small owner so that the library is also closed when the TDataDriver
    // constructor throws, for example at a missing required function: the driver's destructor does
    // not run then, but those of its finished members do.
    if (Handle) dlclose(Handle);
}

TDataDriver::TDataDriver(const QString& ALibPath, const QString& AStorageName, const QString& AHost,
                         const QString& AUser, const QString& APassword, const QString& ACharset, bool AUTC,
                         int32_t ALicenseCount, const QString& AConfig,
                         TReleaseTransaction AReleaseTransaction, TOpen AOpen)
    : _StorageName(AStorageName), _LoadedAt(MonotonicMilliseconds()), _DateTimeIsUTC(AUTC),
      _ReleaseTransaction(std::move(AReleaseTransaction)), fHost(AHost), fUser(AUser), fPassword(APassword),
      fCharset(ACharset), fConfig(AConfig) {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a later call.
    // RTLD_LOCAL keeps the library's symbols to itself, which matters because every driver library
    // exports the same names, such as CreateDriver.
    _Library.Handle =
        dlopen(QFile::encodeName(ALibPath + QStringLiteral(".so")).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!_Library.Handle) RaiseLoadError(QStringLiteral("Failed to load data storage driver: ") + ALibPath);

    void* lib = _Library.Handle;
    // The flag says whether the driver can work without the function. Creating a database,
    // read-only transactions, DDL and sequence values are optional; without any of the others the
    // constructor throws.
    Bind(lib, "CreateDriver", DataDriverCreate, true);
    Bind(lib, "CreateDatabase", DataDriverCreateDatabase, false);
    Bind(lib, "FreeDriver", DataDriverFree, true);
    Bind(lib, "CreateTransaction", DataDriverCreateTransaction, true);
    Bind(lib, "FreeTransaction", DataDriverFreeTransaction, true);
    Bind(lib, "StartTransaction", DataDriverStartTransaction, true);
    Bind(lib, "StartReadOnlyTransaction", DataDriverStartReadOnlyTransaction, false);
    Bind(lib, "CommitTransactionPhase1", DataDriverCommitTransactionPhase1, true);
    Bind(lib, "CommitTransactionPhase2", DataDriverCommitTransactionPhase2, true);
    Bind(lib, "RollbackTransaction", DataDriverRollbackTransaction, true);
    Bind(lib, "TransactionError", DataDriverTransactionError, true);
    Bind(lib, "ExecuteSQL", DataDriverExecuteSQL, true);
    Bind(lib, "ExecuteProcedure", DataDriverExecuteProcedure, true);
    Bind(lib, "ExecuteDDL", DataDriverExecuteDDL, false);
    Bind(lib, "ReadSQLResult", DataDriverReadSQLResult, true);
    Bind(lib, "FreeSQLResult", DataDriverFreeSQLResult, true);
    Bind(lib, "NextSequenceValue", DataDriverNextSequenceValue, false);
    Bind(lib, "GetSchema", DataDriverGetSchema, true);
    Bind(lib, "FreeSchema", DataDriverSchemaFree, true);

    DataDriverCreateParameters.AllocMemory = DriverAllocMem;
    DataDriverCreateParameters.ReallocMemory = DriverReallocMem;
    DataDriverCreateParameters.FreeMemory = DriverFreeMem;
    // The text pointers lead into this object's members, not into the constructor's arguments,
    // which may be gone after the call. SequenceStatement and Dialect read them again later, so
    // these members must not change while the driver lives.
    DataDriverCreateParameters.Name = Units(_StorageName);
    DataDriverCreateParameters.Host = Units(fHost);
    DataDriverCreateParameters.User = Units(fUser);
    DataDriverCreateParameters.Password = Units(fPassword);
    DataDriverCreateParameters.Charset = Units(fCharset);
    DataDriverCreateParameters.LicenseCount = ALicenseCount;
    DataDriverCreateParameters.Config = Units(fConfig);

    // Set before the library is called, so that a create call that fills in nothing leaves the
    // driver invalid and without an error text or a dialect, which CheckDriver and SequenceSyntax
    // test for.
    _Info.Flags = 0;
    _Info.Valid = 0;
    _Info.Error = nullptr;
    _Info.Syntax = nullptr;
    // A request to create the database falls back to the plain create function when the library
    // does not export the other one.
    const DriverIntf::TCreateDriverFunc create =
        AOpen == TOpen::Create && DataDriverCreateDatabase ? DataDriverCreateDatabase : DataDriverCreate;
    // A null handle does not throw here. The object exists all the same, and CheckDriver raises
    // the error, with the library's text, at the first use.
    _Handle = create(Units(_StorageName), &DataDriverCreateParameters, &_Info);
    // Comes after the create call because Kind() reads the text the library puts into _Info. The
    // access stamp and the access cache are looked up by this key.
    fDatabaseKey = AccessStamp::DatabaseKey(Kind(), fHost, _StorageName, fUser);
}

TDataDriver::~TDataDriver() {
    // Runs before the members are destroyed, so the library is still loaded while its own free
    // function is called; _Library closes it afterwards.
    if (_Handle) DataDriverFree(_Handle);
    _Handle = nullptr;
}

QString TDataDriver::Kind() {
    return InlineText(_Info.Kind, MAX_KIND_LEN);
}

QString TDataDriver::Error() {
    return DriverText(_Info.Error);
}

// The driver is usable only when the library returned a handle and also marked its info record as
// valid. The TTransaction constructor and NextSequenceValue call this before they touch the
// handle.
void TDataDriver::CheckDriver() {
    if (!_Handle || !Valid())
        throw EServerError(SDataDriverClass, QStringLiteral("DataDriver.CheckDriver"), 0, esError,
                           QStringLiteral("Driver for storage ") + _StorageName +
                               QStringLiteral(" is invalid. Error: ") + Error() + u')');
}

TRef<IDataDriverTransaction> TDataDriver::AcquireTransaction(ILog* ALog) {
    // The log belongs to the driver and is replaced with each transaction; DoPerformSQL writes the
    // statements of this transaction to it.
    _Log = ALog;
    // The constructor throws when the library gives no usable transaction. The busy flag is set
    // only after it, so a failed attempt does not leave the driver marked as in use.
    TRef<IDataDriverTransaction> transaction(new TTransaction(this));
    _InTransaction = true;
    return transaction;
}

// Gives -1 for a table that was never noted, which ExecuteRead tells apart from a table read with
// zero rows. The lock is the one NoteRowsRead takes.
int64_t TDataDriver::RowsLastRead(const QString& ATable) {
    const std::lock_guard guard(fRowsReadLock);
    return fRowsRead.value(ATable, -1);
}

// Keeps only the latest count of a table. It is an estimate for choosing the next read's plan, so
// a stale number affects speed and not the rows returned.
void TDataDriver::NoteRowsRead(const QString& ATable, int64_t ARows) {
    const std::lock_guard guard(fRowsReadLock);
    fRowsRead.insert(ATable, ARows);
}

void TDataDriver::TransactionReleased() {
    // The flag is cleared before the callback, so whoever is told about the release already finds
    // the driver free. The callback may throw; the TTransaction destructor catches that.
    _InTransaction = false;
    if (_ReleaseTransaction) _ReleaseTransaction();
}

TVariant TDataDriver::NextSequenceValue(const QString& AName) {
    CheckDriver();
    if (!DataDriverNextSequenceValue)
        throw EServerError(SDataDriverClass, QStringLiteral("DataDriver.NextSequenceValue"), 0, esError,
                           QStringLiteral("Storage %s does not support sequence values"), _StorageName);
    TVarData result{};
    DataDriverNextSequenceValue(&result, _Handle, TDriverText(AName));
    return VarDataToVariant(result);
}

namespace {
// Two atomics stand for one optional setting: the flag says whether the override counts, the other
// holds its levels.
std::atomic<bool> gStatementLevelsSet{false};
std::atomic<TLogLevels> gStatementLevels{TLogLevels{}};
} // namespace

void TDataDriver::SetStatementLogLevels(std::optional<TLogLevels> ALevels) {
    // The levels are stored before the flag is raised, so a thread that sees the override switched
    // on does not read levels from before it. Without a value only the flag is lowered, and the
    // general log settings apply again.
    if (ALevels) gStatementLevels.store(*ALevels);
    gStatementLevelsSet.store(ALevels.has_value());
}

void TDataDriver::DoPerformSQL(const QString& APrefix, const QString& ASQL, IParameters* AParams,
                               IParameters* AAdditionalParams) {
    const TLogLevels levels =
        gStatementLevelsSet.load() ? gStatementLevels.load() : LogSettings().fLogLevel.load();
    // Leaves before any text is built, so a statement costs almost nothing here while operations
    // are not logged.
    if (!_Log || !levels.Contains(llOperation)) return;
    try {
        QString line = APrefix + QStringLiteral(": [") + _StorageName + QStringLiteral("] \r\n ") + ASQL;
        AppendLoggedParams(line, AParams, !_DateTimeIsUTC);
        AppendLoggedParams(line, AAdditionalParams, !_DateTimeIsUTC);
        _Log->LogOperation(line);
    } catch (...) {
        // A statement never fails for its log line.
    }
}

// ---------------------------------------------------------------------------------------------
// Texts and values of the boundary

TDateTime ToDateTime(const TDateStamp& AStamp) {
    // A date without a time becomes the midnight that starts the day.
    return EncodeDateTime(AStamp.Year, AStamp.Month, AStamp.Day);
}

TDateTime ToDateTime(const TTimeStamp& AStamp) {
    // The sum below would accept fields out of range and silently give another time, such as 01:00
    // for 0 hours and 60 minutes, so they are checked first.
    CheckTime(AStamp.Hour, AStamp.Minute, AStamp.Second, AStamp.Milliseconds);
    // The time becomes its fraction of a day: 06:00:00.000 is 21,600,000 milliseconds, a quarter
    // of the 86,400,000 in a day, so the result is 0.25.
    return double(((int64_t(AStamp.Hour) * 60 + AStamp.Minute) * 60 + AStamp.Second) * 1000 +
                  AStamp.Milliseconds) /
           double(MSecsPerDay);
}

TDateTime ToDateTime(const TDateTimeStamp& AStamp) {
    // The day numbers before 1899-12-30 count down while their time of day counts up, which the
    // encoding of the whole stamp takes care of.
    return EncodeDateTime(AStamp.Year, AStamp.Month, AStamp.Day, AStamp.Hour, AStamp.Minute, AStamp.Second,
                          AStamp.Milliseconds);
}

void FromDateTime(TDateTime AValue, TDateTimeStamp& AStamp) {
    // Splitting goes through QDateTime and not through the number's fraction, so date and time of
    // day come from the same rounded moment.
    const QDateTime at = DateTimeToQDateTime(AValue);
    const QDate date = at.date();
    const QTime time = at.time();
    AStamp.Year = uint16_t(date.year());
    AStamp.Month = uint16_t(date.month());
    AStamp.Day = uint16_t(date.day());
    AStamp.Hour = uint16_t(time.hour());
    AStamp.Minute = uint16_t(time.minute());
    AStamp.Second = uint16_t(time.second());
    AStamp.Milliseconds = uint16_t(time.msec());
}

// The program holds dates in UTC; a storage whose DateTimeIsUTC is off holds the local time of
// this machine. At two hours ahead of UTC, 12:00 is sent as 14:00 and LocalToUTCDateTime makes it
// 12:00 again when it is read.
TDateTime UTCToLocalDateTime(TDateTime AValue) {
    return QDateTimeToDateTime(DateTimeToQDateTime(AValue, Qt::UTC).toLocalTime());
}

// The inverse of UTCToLocalDateTime, except for the hour that repeats when the clocks go back: two
// UTC moments share one local time there, and only one of them can come out.
TDateTime LocalToUTCDateTime(TDateTime AValue) {
    return QDateTimeToDateTime(DateTimeToQDateTime(AValue, Qt::LocalTime).toUTC());
}

// Fills the driver's record from a variant. Texts and bytes are passed as pointer and size, so
// what they point at has to stay alive until the library call is over. ATexts, when given,
// supplies the pointers for wide texts; without it they lead straight into the variant.
void ValueFromVariant(TValue& AValue, const TVariant& AVariant, bool toLocalTime, TDriverTexts* ATexts) {
    if (AVariant.IsArray()) {
        // The payload points at the array's own elements; only bytes can travel that way.
        const void* data = AVariant.ArrayData();
        // An empty array may have no data pointer and goes through as zero bytes; a missing
        // pointer with a count above zero is refused, as is any element type other than byte.
        if (AVariant.ArrayElementType() != varByte || (!data && AVariant.ArrayCount() > 0))
            throw EConvertError(QStringLiteral("Only byte arrays can be passed to a database driver"));
        AValue.Type = vtBytes;
        AValue.AsBytes.Size = uint32_t(AVariant.ArrayCount());
        AValue.AsBytes.Data = static_cast<const uint8_t*>(data);
        return;
    }
    switch (AVariant.VType()) {
    case varEmpty:
        AValue.Type = vtEmpty;
        break;
    case varNull:
        AValue.Type = vtNull;
        break;
    case varSmallint:
        AValue.Type = vtInt16;
        AValue.AsInt16 = AVariant.RawSmallint();
        break;
    case varInteger:
        AValue.Type = vtInt32;
        AValue.AsInt32 = AVariant.RawInt32();
        break;
    case varSingle:
        AValue.Type = vtFloat;
        AValue.AsFloat = AVariant.RawSingle();
        break;
    case varDouble:
        AValue.Type = vtDouble;
        AValue.AsDouble = AVariant.RawDouble();
        break;
    case varCurrency:
        AValue.Type = vtCurrency;
        // Currency travels as its raw integer value in both directions, without a step through
        // floating point that could round it.
        AValue.AsCurrency = AVariant.RawCurrency().Value;
        break;
    case varDate: {
        const TDateTime at = AVariant.RawDouble();
        // A date that stands for "no date" is sent as a null and not as a day of its own.
        if (IsNoDate(at)) {
            AValue.Type = vtNull;
            break;
        }
        // The shift to local time happens before the split into fields, because it can change the
        // day, the month and even the year.
        FromDateTime(toLocalTime ? UTCToLocalDateTime(at) : at, AValue.AsDateTime);
        AValue.Type = vtDateTime;
        break;
    }
    case varOleStr:
    case varUString:
        AValue.Type = vtWideString;
        // The size counts UTF-16 units and not bytes; SinkRows doubles it when it needs bytes.
        AValue.AsWideString.Size = uint32_t(AVariant.RawString().size());
        AValue.AsWideString.Data = ATexts ? (*ATexts)(AVariant.RawString()) : Units(AVariant.RawString());
        break;
    case varBoolean:
        AValue.Type = vtBool;
        AValue.AsBool = AVariant.RawBool() ? 1 : 0;
        break;
    case varShortInt:
        AValue.Type = vtInt8;
        AValue.AsInt8 = AVariant.RawShortInt();
        break;
    case varByte:
        AValue.Type = vtUInt8;
        AValue.AsUInt8 = AVariant.RawByte();
        break;
    case varWord:
        AValue.Type = vtUInt16;
        AValue.AsUInt16 = AVariant.RawWord();
        break;
    case varUInt32:
        AValue.Type = vtUInt32;
        AValue.AsUInt32 = AVariant.RawUInt32();
        break;
    case varInt64:
        AValue.Type = vtInt64;
        AValue.AsInt64 = AVariant.RawInt64();
        break;
    case varUInt64:
        AValue.Type = vtUInt64;
        AValue.AsUInt64 = AVariant.RawUInt64();
        break;
    case varString:
        AValue.Type = vtAnsiString;
        AValue.AsAnsiString.Size = uint32_t(AVariant.RawAnsi().size());
        AValue.AsAnsiString.Data = AVariant.RawAnsi().constData();
        break;
    default:
        break;
    }
}

// Converts a value from the library into a variant that owns its content, so the row buffer can be
// reused for the next row. Null, empty and unknown types have no case and leave AVariant as it
// was, so callers must pass a fresh variant or one that may keep its value.
void ValueToVariant(const TValue& AValue, TVariant& AVariant, bool fromLocalTime) {
    switch (AValue.Type) {
    case vtInt8:
        AVariant = TVariant::FromShortInt(AValue.AsInt8);
        break;
    case vtInt16:
        AVariant = TVariant::FromSmallint(AValue.AsInt16);
        break;
    case vtInt32:
        AVariant = TVariant(AValue.AsInt32);
        break;
    case vtInt64:
        AVariant = TVariant(AValue.AsInt64);
        break;
    case vtUInt8:
        AVariant = TVariant::FromByte(AValue.AsUInt8);
        break;
    case vtUInt16:
        AVariant = TVariant::FromWord(AValue.AsUInt16);
        break;
    case vtUInt32:
        AVariant = TVariant(AValue.AsUInt32);
        break;
    case vtUInt64:
        AVariant = TVariant(AValue.AsUInt64);
        break;
    case vtCurrency:
        AVariant = TVariant(TCurrency{AValue.AsCurrency});
        break;
    case vtBool:
        // Any number other than zero reads as true, although ValueFromVariant writes only 1 or 0.
        AVariant = TVariant(AValue.AsBool != 0);
        break;
    case vtFloat:
        // Single precision is widened, so a value sent as a single comes back as a double: 0.1
        // then reads as about 0.10000000149.
        AVariant = TVariant(double(AValue.AsFloat));
        break;
    case vtDouble:
        AVariant = TVariant(AValue.AsDouble);
        break;
    case vtDate:
        // A date or a time on its own is not moved between zones. Local midnight taken to UTC two
        // hours behind it would be 22:00 of the day before, and the value would show the wrong
        // date.
        AVariant = TVariant::FromDate(ToDateTime(AValue.AsDate));
        break;
    case vtTime:
        AVariant = TVariant::FromDate(ToDateTime(AValue.AsTime));
        break;
    case vtDateTime: {
        const TDateTime at = ToDateTime(AValue.AsDateTime);
        // Only the full stamp names a moment, so only it is converted, and only for a storage that
        // keeps local times.
        AVariant = TVariant::FromDate(fromLocalTime ? LocalToUTCDateTime(at) : at);
        break;
    }
    case vtAnsiString:
        AVariant =
            AValue.AsAnsiString.Data
                ? TVariant(QString::fromUtf8(AValue.AsAnsiString.Data, qsizetype(AValue.AsAnsiString.Size)))
                : TVariant(QString());
        break;
    case vtWideString:
        AVariant = AValue.AsWideString.Data
                       ? TVariant(QString(reinterpret_cast<const QChar*>(AValue.AsWideString.Data),
                                          qsizetype(AValue.AsWideString.Size)))
                       : TVariant(QString());
        break;
    case vtBytes: {
        // A null pointer counts as no bytes whatever the size says. The result is then an empty
        // byte array, not a null, and the copy is skipped.
        const uint32_t size = AValue.AsBytes.Data ? AValue.AsBytes.Size : 0;
        TVariant bytes = VarCreateVector(varByte, int32_t(size));
        if (size > 0) std::memcpy(bytes.ArrayDataForWrite(), AValue.AsBytes.Data, size);
        AVariant = std::move(bytes);
        break;
    }
    case vtGuid: {
        // Without a pointer there is nothing to read, and the variant stays as it was.
        if (!AValue.AsGuid) break;
        // The in-memory GUID: Data1 to Data3 little-endian, then the eight bytes as they stand.
        const uint8_t* g = AValue.AsGuid;
        uint32_t data1;
        uint16_t data2, data3;
        // Copied byte by byte because the pointer need not be aligned for 32-bit or 16-bit reads.
        // On a little-endian machine the bytes 78 56 34 12 give 0x12345678, so the text starts
        // with "{12345678-".
        std::memcpy(&data1, g, 4);
        std::memcpy(&data2, g + 4, 2);
        std::memcpy(&data3, g + 6, 2);
        const QUuid uuid(data1, data2, data3, g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
        AVariant = TVariant(uuid.toString(QUuid::WithBraces).toUpper());
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// TTransaction

namespace {

const QString STransactionClass = QStringLiteral("TTransaction");
const QString SExecuteDDLMethod = QStringLiteral("DataStorage.ExecuteDDL");

} // namespace

// The parameter records of one call. Names and payloads point into the callers' parameters, which
// outlive the call.
class TDriverParams {
public:
    TDriverParams(IParameters* AParams, IParameters* AAdditionalParams, bool AProcedure, bool AToLocalTime) {
        // Room for both lists is taken at once, so the records are not moved while they are
        // filled.
        fItems.reserve(size_t(AParams ? AParams->Count() : 0) +
                       size_t(AAdditionalParams ? AAdditionalParams->Count() : 0));
        // The additional parameters follow the statement's own, in list order, so a driver that
        // binds by position sees them last.
        Append(AParams, AProcedure, AToLocalTime);
        Append(AAdditionalParams, AProcedure, AToLocalTime);
    }
    // The library reads these records through the pointer and, for procedures, writes output
    // values back into them. They stay valid as long as this object does, which the callers keep
    // until the call and the write-back are over.
    TDriverParameter* Data() { return fItems.empty() ? nullptr : fItems.data(); }
    int32_t Count() const { return int32_t(fItems.size()); }
    const std::vector<TDriverParameter>& Items() const { return fItems; }

private:
    void Append(IParameters* AParams, bool AProcedure, bool AToLocalTime) {
        if (!AParams) return;
        for (int32_t i = 0, n = AParams->Count(); i < n; ++i) {
            const TRef<IParameter> param = AParams->Get(i);
            TDriverParameter& item = fItems.emplace_back();
            item.Name = fTexts(param->GetName());
            // The declared direction counts only for procedures; in a plain statement each
            // parameter is an input.
            item.Kind = AProcedure ? ProcedureKind(param->GetKind()) : uint8_t(DRIVER_PARAM_IN);
            ValueFromVariant(item.Value, param->GetValue(), AToLocalTime, &fTexts);
        }
    }
    // An empty kind is an input and exactly "out" is an output. Any other text counts as both; the
    // comparison is case-sensitive, so "Out" falls into that last group.
    static uint8_t ProcedureKind(const QString& kind) {
        if (kind.isEmpty()) return DRIVER_PARAM_IN;
        return kind == QLatin1String("out") ? DRIVER_PARAM_OUT : DRIVER_PARAM_INOUT;
    }

    std::vector<TDriverParameter> fItems;
    TDriverTexts fTexts;
};

namespace {

// Frees a result handle when the reading is done or fails.
struct TResultGuard {
    // A plain pointer without a reference: the guard is used within one call of a TTransaction,
    // which itself keeps the driver alive. A null handle, as from a statement without a result, is
    // not freed.
    TDataDriver* Driver;
    TSQLResultHandle Handle;
    ~TResultGuard() {
        if (Handle) Driver->DataDriverFreeSQLResult(Handle);
    }
};

} // namespace

// The keys of the objects a grantee may see, read once (or handed out by the access cache), and a
// read's rows matched against them. Texts are compared without their trailing spaces, as the
// database compares them (a fixed-length key pads them); a key of another type by its text; a null
// key matches nothing. Read with their access lists, the keys also hand each kept row its list, in
// the list column.
class TVisibleKeys {
public:
    // Starts an empty set that Read then fills. fKeys is taken from fSet, so fSet must stay
    // declared before fKeys.
    TVisibleKeys(int32_t AKeyColumn, bool AFromLocalTime)
        : fColumn(AKeyColumn), fFromLocalTime(AFromLocalTime), fSet(std::make_shared<TVisibleSet>()),
          fKeys(fSet.get()) {}
    // The keys of a set read before; their lists too when it holds them.
    TVisibleKeys(int32_t AKeyColumn, bool AFromLocalTime, std::shared_ptr<const TVisibleSet> ASet)
        : fColumn(AKeyColumn), fFromLocalTime(AFromLocalTime), fKeys(ASet.get()), fLists(ASet->Lists.get()),
          fShared(std::move(ASet)) {}

    // Every row of the visible-keys result, or none past AMax rows (Complete() tells); false when
    // the library failed the read.
    bool Read(TDataDriver& ADriver, TSQLResultHandle AHandle, TDriverResult& AInfo, int64_t AMax) {
        // Only for an object made without a shared set and before Set() was called: otherwise fSet
        // is null here.
        TVisibleSet& set = *fSet;
        std::vector<TValue> row(size_t(std::max(AInfo.FieldCount, 1)));
        // The place and length of each key in the buffer, noted while the buffer can still move.
        // The keys "A7 " and "B" make the text "A7B" with the spans (0, 2) and (2, 1).
        std::vector<std::pair<size_t, size_t>> spans;
        std::u16string scratch;
        for (int32_t read = 0; read < AInfo.Fetched; ++read) {
            // Exactly AMax rows are still accepted; the row after them marks the set as incomplete
            // and drops the text gathered so far. Nulls and duplicates count as rows too.
            if (read >= AMax) {
                set.Complete = false;
                std::u16string().swap(set.Text);
                return true;
            }
            ADriver.DataDriverReadSQLResult(AHandle, row.data(), &AInfo.Fetched);
            if (AInfo.Fetched < 0) return false;
            if (row[0].Type == vtNull) continue;
            const std::u16string_view key = Text(row[0], scratch);
            spans.emplace_back(set.Text.size(), key.size());
            set.Text.append(key);
        }
        // The views go into the buffer only now that it no longer grows.
        set.Keys.reserve(spans.size());
        // Each key is given its place, the number of keys before it. A duplicate is not inserted
        // and uses up no place, so the places run from 0 to the count less one, and ReadLists can
        // use them as indexes.
        for (const auto& [at, size] : spans)
            set.Keys.emplace(std::u16string_view(set.Text.data() + at, size), int32_t(set.Keys.size()));
        return true;
    }

    // The access lists of the visible keys from a result of (key, list) rows, to go into column
    // AColumn of the rows kept; false when the result has more than AMax rows (nothing kept then,
    // and ListsRead() is AMax + 1) or the library failed the read.
    bool ReadLists(TDataDriver& ADriver, TSQLResultHandle AHandle, TDriverResult& AInfo, int64_t AMax,
                   int32_t AColumn) {
        fListsRead = 0;
        if (AInfo.FieldCount < 2) return false;
        auto lists = std::make_shared<TVisibleSet::TLists>();
        // One entry for each key, by its place: the index of its access list, or -1 for a key
        // without one.
        lists->Of.assign(fKeys->Keys.size(), -1);
        std::vector<TValue> row(size_t(AInfo.FieldCount));
        std::u16string scratch;
        while (fListsRead < AInfo.Fetched) {
            // The count goes one past the limit, which ExecuteRead notes for the list table. With
            // a limit of 200 and 5,000 lists, 201 is noted, and the next read with that limit does
            // not try again.
            if (fListsRead >= AMax) {
                // More than AMax, however many more.
                ++fListsRead;
                return false;
            }
            ADriver.DataDriverReadSQLResult(AHandle, row.data(), &AInfo.Fetched);
            if (AInfo.Fetched < 0) return false;
            ++fListsRead;
            if (row[0].Type == vtNull) continue;
            const auto key = fKeys->Keys.find(Text(row[0], scratch));
            // Lists of keys the grantee cannot see are skipped, so memory grows with the visible
            // keys and not with the whole list table.
            if (key == fKeys->Keys.end()) continue;
            // The index is taken before the list is added, so it is the place the next line fills.
            // If a key has several rows, the last one counts.
            lists->Of[size_t(key->second)] = int32_t(lists->Lists.size());
            ValueToVariant(row[1], lists->Lists.emplace_back(), fFromLocalTime);
        }
        // The lists come into use only when all of them were read; after an early return the
        // object works on as if it had none.
        fLists = lists.get();
        fOwnLists = std::move(lists);
        UseLists(AColumn);
        return true;
    }
    int64_t ListsRead() const { return fListsRead; }
    // Whether the keys came with their lists.
    bool HasLists() const { return fLists != nullptr; }
    // The lists go into column AColumn of the rows kept.
    void UseLists(int32_t AColumn) { fListColumn = fLists ? AColumn : -1; }

    // Whether the row's key is one of them; read with the lists, KeptList() is the row's list from
    // then on, and the row's own list column is a null (the read puts the list in its place).
    bool Keeps(TValue* ARow) {
        // Counts every row looked at, kept or not and with or without a key, because ExecuteRead
        // notes the number as the size of the unfiltered read.
        ++fMatched;
        const TValue& key = ARow[fColumn];
        if (key.Type == vtNull) return false;
        const auto found = fKeys->Keys.find(Text(key, fScratch));
        if (found == fKeys->Keys.end()) return false;
        if (fListColumn >= 0) {
            const int32_t list = fLists->Of[size_t(found->second)];
            // Points into the lists and copies nothing; the row reader copies the value out before
            // the next row moves the pointer. A visible key without a list gets the null.
            fKept = list < 0 ? &fNull : &fLists->Lists[size_t(list)];
            // Blanked before the row is converted, so the reader neither converts nor counts a
            // value that is about to be replaced.
            ARow[fListColumn] = TValue{vtNull, {}};
        }
        return true;
    }
    // The list of the row last kept.
    const TVariant& KeptList() const { return *fKept; }
    int32_t Column() const { return fColumn; }
    int32_t ListColumn() const { return fListColumn; }
    bool Complete() const { return fKeys->Complete; }
    int64_t Count() const { return int64_t(fKeys->Keys.size()); }
    // The rows matched so far.
    int64_t Matched() const { return fMatched; }

    // The keys with the lists read, as the access cache keeps them; the set is not read again.
    std::shared_ptr<const TVisibleSet> Set() {
        // From here on the set is shared and read-only. fKeys still points at the same object,
        // which has only changed its owner.
        if (!fShared) fShared = std::move(fSet);
        if (fOwnLists && fShared->Lists != fOwnLists) {
            // Keys handed out before keep their own lists: a set with the new lists beside them.
            auto set = std::make_shared<TVisibleSet>();
            set->Text = fShared->Text;
            set->Complete = fShared->Complete;
            set->Keys.reserve(fShared->Keys.size());
            // The keys are views into the old set's text, so each is set up again at the same
            // offset in the copied text; a plain copy of the map would point into a set that may
            // be freed. The places are kept, since the lists are found by them.
            for (const auto& [key, place] : fShared->Keys)
                set->Keys.emplace(std::u16string_view(set->Text.data() + (key.data() - fShared->Text.data()),
                                                      key.size()),
                                  place);
            set->Lists = fOwnLists;
            fShared = std::move(set);
            fKeys = fShared.get();
        }
        return fShared;
    }

private:
    // Gives the text a key is compared by: the number 42 becomes "42" and "AB   " becomes "AB".
    // The view leads into the library's row or into AScratch, so it must be used before the next
    // row is read or the scratch text is filled again.
    std::u16string_view Text(const TValue& AValue, std::u16string& AScratch) const {
        std::u16string_view text;
        if (AValue.Type == vtWideString) {
            if (AValue.AsWideString.Data) text = {AValue.AsWideString.Data, AValue.AsWideString.Size};
        } else {
            TVariant value;
            ValueToVariant(AValue, value, fFromLocalTime);
            const QString converted = V2Str(value);
            AScratch.assign(reinterpret_cast<const char16_t*>(converted.utf16()), size_t(converted.size()));
            text = AScratch;
        }
        // Only trailing spaces go; leading ones and other white space stay part of the key. A key
        // of nothing but spaces becomes the empty text.
        while (!text.empty() && text.back() == u' ')
            text.remove_suffix(1);
        return text;
    }

    int32_t fColumn;
    bool fFromLocalTime;
    int64_t fMatched = 0;
    int64_t fListsRead = 0;
    int32_t fListColumn = -1;
    // The set being read, until it is handed out.
    std::shared_ptr<TVisibleSet> fSet;
    // What lookups go through, whichever of fSet and fShared owns the set at the moment.
    const TVisibleSet* fKeys = nullptr;
    const TVisibleSet::TLists* fLists = nullptr;
    std::shared_ptr<const TVisibleSet::TLists> fOwnLists;
    std::shared_ptr<const TVisibleSet> fShared;
    std::u16string fScratch;
    // What a row without a list holds in the list column, as a null from the library reads.
    const TVariant fNull = [] {
        TVariant none;
        ValueToVariant(TValue{vtNull, {}}, none, false);
        return none;
    }();
    const TVariant* fKept = &fNull;
};

namespace {

// The rows of a result handed to the sink a batch at a time; the table keeps its fields and ends
// without rows. A negative count from the library ends the read as failed. With AKeys only the
// rows whose key is visible are kept.
void SinkRows(TDataDriver& driver, TSQLResultHandle handle, TDriverResult& info, TData& data,
              TRowSink& sink, TVisibleKeys* AKeys) {
    const int32_t fieldCount = data.FieldsCount();
    data.SetSource(sink.Source);
    // The sink learns the fields even when no row follows, as the return below comes after it.
    sink.Begin(data);
    if (info.Fetched <= 0) return;
    const bool fromLocalTime = !driver.DateTimeIsUTC();
    std::vector<TValue> row(static_cast<size_t>(fieldCount));
    int64_t read = 0;
    int64_t bytes = 0;
    int32_t r = 0;
    data.SetRecordsCount(TRowSink::BatchRows);
    // The count is read again on each pass because the library may change it during a row read.
    while (read < info.Fetched) {
        // Checked before the next row is read, so the row that crosses the byte limit still
        // belongs to its batch, and a batch can exceed the limit by up to that one row.
        if (r == TRowSink::BatchRows || bytes >= TRowSink::BatchBytes) {
            data.SetRecordsCount(r);
            sink.Rows(data);
            // ValueToVariant writes nothing for a null, so a value left from the last batch would
            // show in the new one. The count therefore goes down to zero before it is raised
            // again.
            data.SetRecordsCount(0);
            data.SetRecordsCount(TRowSink::BatchRows);
            r = 0;
            bytes = 0;
        }
        driver.DataDriverReadSQLResult(handle, row.data(), &info.Fetched);
        if (info.Fetched < 0) break;
        ++read;
        // A rejected row leaves r where it is, so the next row takes its place and its texts do
        // not count towards the batch.
        if (AKeys && !AKeys->Keeps(row.data())) continue;
        TVariant* values = data.GetValues() + qsizetype(r) * fieldCount;
        for (int32_t f = 0; f < fieldCount; ++f) {
            const TValue& value = row[size_t(f)];
            // Texts and binary values: their sizes share the place in the record.
            if (value.Type == vtAnsiString || value.Type == vtWideString || value.Type == vtBytes)
                bytes += int64_t(value.AsBytes.Size) * (value.Type == vtWideString ? 2 : 1);
            ValueToVariant(value, values[f], fromLocalTime);
        }
        // Follows the conversion loop, which would otherwise run over the list put here.
        if (AKeys && AKeys->ListColumn() >= 0) values[AKeys->ListColumn()] = AKeys->KeptList();
        ++r;
    }
    // After a failed read the unfinished batch is dropped. Batches handed over earlier stay with
    // the sink, and RunStatement reports the failure by throwing.
    data.SetRecordsCount(info.Fetched < 0 ? 0 : r);
    if (data.RecordsCount() > 0) sink.Rows(data);
    data.SetRecordsCount(0);
}

// The rows of a result straight from the library's buffer into a new table (or, with a sink, into
// the sink); none without columns. With AKeys only the rows whose key is visible are kept.
TRef<IData> ReadRows(TDataDriver& driver, TSQLResultHandle handle, TDriverResult& info, TRowSink* sink,
                     TVisibleKeys* AKeys = nullptr) {
    // A statement that returns no columns gives an empty reference and not an empty table, and the
    // sink hears nothing of it.
    if (!handle || info.FieldCount <= 0) return {};
    // Keeps indexes the row with this column unchecked, so a column outside the result has to be
    // stopped here.
    if (AKeys && AKeys->Column() >= info.FieldCount)
        throw EServerError(STransactionClass, QStringLiteral("DataStorage.ExecuteSQL"), 0, esError,
                           QStringLiteral("The read's key column is missing from its result"));
    const int32_t fieldCount = info.FieldCount;
    TRef<TData> data(new TData());
    QStringList& fields = data->Fields();
    fields.reserve(fieldCount);
    for (int32_t f = 0; f < fieldCount; ++f)
        fields.append(info.Fields ? DriverText(info.Fields[f].Name) : QString());
    if (sink) {
        SinkRows(driver, handle, info, *data, *sink, AKeys);
        return TRef<IData>(data.get());
    }
    const int32_t fetched = info.Fetched;
    data->SetRecordsCount(std::max(fetched, 0));
    if (info.Fetched > 0) {
        const bool fromLocalTime = !driver.DateTimeIsUTC();
        std::vector<TValue> row(static_cast<size_t>(fieldCount));
        int32_t r = 0, read = 0;
        do {
            // The library may raise the count as it learns of more rows; row r exists before the read.
            data->SetRecordsCount(AKeys ? r + 1 : info.Fetched);
            driver.DataDriverReadSQLResult(handle, row.data(), &info.Fetched);
            if (info.Fetched < 0) break;
            ++read;
            // In this loop "continue" goes on to the condition at the end, so the rejected row has
            // been counted as read and the loop still stops after the last one.
            if (AKeys && !AKeys->Keeps(row.data())) continue;
            TVariant* values = data->GetValues() + qsizetype(r) * fieldCount;
            for (int32_t f = 0; f < fieldCount; ++f)
                ValueToVariant(row[size_t(f)], values[f], fromLocalTime);
            if (AKeys && AKeys->ListColumn() >= 0) values[AKeys->ListColumn()] = AKeys->KeptList();
            ++r;
        } while (read < info.Fetched);
        // Cuts off the spare row left when the last rows were rejected; a failed read leaves no
        // rows at all.
        data->SetRecordsCount(info.Fetched < 0 ? 0 : r);
    }
    return TRef<IData>(data.get());
}

// Carries a sink from the caller to the one statement that should fill it: a scope offers it, Arm
// ties it to a query object, TakeArmed hands it out for that query, TActive marks it for the
// statement about to run and TakeActive collects it there. The slot exists per thread, so these
// steps have to happen on the same thread.
struct TRowSinkSlot {
    TRowSink* Offered = nullptr;
    // The query object the offer is armed for, by the address of the whole object.
    const void* Armed = nullptr;
    TRowSink* Active = nullptr;
};
thread_local TRowSinkSlot RowSinkSlot;

} // namespace

TRowSinkScope::TRowSinkScope(TRowSink* ASink) {
    RowSinkSlot = TRowSinkSlot{ASink, nullptr, nullptr};
}

TRowSinkScope::~TRowSinkScope() {
    // The slot is emptied and not set back to an earlier state, so scopes on one thread are meant
    // to follow each other and not to nest.
    RowSinkSlot = TRowSinkSlot{};
}

void TRowSinkScope::Arm(IQuery* AQuery) noexcept {
    // The cast to a void pointer gives the address of the whole object. The IQuery and
    // IQueryReader parts of one object can have different addresses, and comparing those would
    // miss the match in TakeArmed.
    RowSinkSlot.Armed = RowSinkSlot.Offered && AQuery ? dynamic_cast<const void*>(AQuery) : nullptr;
}

void TRowSinkScope::Arm(IQueryReader* AQuery) noexcept {
    RowSinkSlot.Armed = RowSinkSlot.Offered && AQuery ? dynamic_cast<const void*>(AQuery) : nullptr;
}

TRowSink* TRowSinkScope::TakeArmed(IQueryReader* AQuery) noexcept {
    if (!RowSinkSlot.Armed || !AQuery || dynamic_cast<const void*>(AQuery) != RowSinkSlot.Armed) return nullptr;
    // Disarmed at the first match, so the same query run a second time returns an ordinary table.
    RowSinkSlot.Armed = nullptr;
    return RowSinkSlot.Offered;
}

TRowSinkScope::TActive::TActive(TRowSink* ASink) noexcept {
    RowSinkSlot.Active = ASink;
}

TRowSinkScope::TActive::~TActive() {
    RowSinkSlot.Active = nullptr;
}

TRowSink* TRowSinkScope::TakeActive() noexcept {
    // Takes the sink and clears it in one step, so a later statement under the same TActive cannot
    // write into it as well.
    return std::exchange(RowSinkSlot.Active, nullptr);
}

TTransaction::TTransaction(TDataDriver* ADriver) : _Driver(ADriver) {
    _Driver->CheckDriver();
    _Handle = _Driver->DataDriverCreateTransaction(_Driver->Handle());
    if (!_Handle)
        Fail(QStringLiteral("DataStorage.CreateTransaction"),
             QStringLiteral("Failed to create transaction on ") + _Driver->StorageName());
    const QString error = TransactionErrorText();
    if (!error.isEmpty()) {
        // The destructor does not run for a constructor that throws, so the handle is freed here.
        // The error text was copied before, as it is asked for through this handle.
        _Driver->DataDriverFreeTransaction(std::exchange(_Handle, nullptr));
        Fail(QStringLiteral("DataStorage.CreateTransaction"), error);
    }
    // The reference is taken last, when nothing can throw any more; taken earlier, a failure would
    // leave it without an owner.
    _Driver->_AddRef();
    fHoldsDriver = true;
}

TTransaction::~TTransaction() {
    try {
        ReleaseTransaction();
    } catch (...) {
        // The pool's release callback failed; the transaction is gone all the same.
    }
    // Must come after the transaction is released: this may be the last reference, and with the
    // driver go the library and its functions.
    if (fHoldsDriver) _Driver->_Release();
}

QString TTransaction::Kind() {
    return _Driver->Kind();
}

void TTransaction::Fail(const QString& AMethod, const QString& ADescription) const {
    // Throws in every case, so the code after a call of Fail can rely on the condition that was
    // tested.
    throw EServerError(STransactionClass, AMethod, 0, esError, ADescription);
}

QString TTransaction::TransactionErrorText() {
    return DriverText(_Driver->DataDriverTransactionError(_Handle));
}

void TTransaction::ReleaseTransaction() {
    if (!_Handle) return;
    // The handle is cleared before it is freed and before the release is reported. If the callback
    // throws, a second call finds no handle and neither frees nor reports again.
    _Driver->DataDriverFreeTransaction(std::exchange(_Handle, nullptr));
    _Driver->TransactionReleased();
}

void TTransaction::Start() {
    StartWith(_Driver->DataDriverStartTransaction);
}

void TTransaction::StartReadOnly() {
    // Falls back to an ordinary transaction when the library has no read-only one, so read-only is
    // a wish here and not a promise.
    StartWith(_Driver->DataDriverStartReadOnlyTransaction ? _Driver->DataDriverStartReadOnlyTransaction
                                                          : _Driver->DataDriverStartTransaction);
}

// Only the outermost start reaches the library; inner ones raise the level. Start, Start, Commit,
// Commit takes the level through 1, 2, 1, 0, and only the last step commits. A read-only start
// inside an open transaction therefore joins it as it is.
void TTransaction::StartWith(DriverIntf::TStartTransactionFunc AStart) {
    if (_Level.load() == 0) {
        const QString method = QStringLiteral("DataStorage.StartTransaction");
        // The outermost commit or rollback frees the handle, so the object serves one outermost
        // transaction and cannot be started again after it.
        if (!_Handle)
            Fail(method, QStringLiteral("Cannot start a transaction on already commited transaction on ") +
                             _Driver->StorageName());
        const int32_t id = AStart(_Handle);
        // Zero means the start failed. The level has not been raised yet, so no commit or rollback
        // is owed for it.
        if (id == 0) Fail(method, TransactionErrorText());
        _ID = id;
    }
    _Level.fetch_add(1);
}

void TTransaction::TryCommit() {
    // The first phase runs only when the outermost level is the one left, and it changes neither
    // level nor handle. A caller whose first phase fails can still call Rollback.
    if (_Level.load() != 1) return;
    if (!_Driver->DataDriverCommitTransactionPhase1(_Handle))
        Fail(QStringLiteral("DataStorage.CommitTransactionPhase1"), TransactionErrorText());
}

void TTransaction::Commit() {
    // fetch_sub returns the level from before, so the expression is the new level; anything but
    // zero means an outer start is still open.
    if (_Level.fetch_sub(1) - 1 != 0) return;
    const bool committed = _Driver->DataDriverCommitTransactionPhase2(_Handle) != 0;
    // Asked for before the release, because the text is read through the handle. The release then
    // comes before the throw, so the driver is given back after a failed commit too.
    const QString error = committed ? QString() : TransactionErrorText();
    ReleaseTransaction();
    if (!committed) Fail(QStringLiteral("DataStorage.CommitTransactionPhase2"), error);
}

void TTransaction::Rollback() {
    // Makes a rollback after the end a no-op. RunStarted depends on it: if its Commit throws, the
    // level is already zero when the guard calls Rollback.
    if (_Level.load() <= 0) return;
    // An inner rollback only lowers the level; the library undoes the work when the outermost one
    // is rolled back.
    if (_Level.fetch_sub(1) - 1 != 0) return;
    const bool rolledBack = _Driver->DataDriverRollbackTransaction(_Handle) != 0;
    const QString error = rolledBack ? QString() : TransactionErrorText();
    ReleaseTransaction();
    if (!rolledBack) Fail(QStringLiteral("DataStorage.RollbackTransaction"), error);
}

TRef<IData> TTransaction::ExecuteSQL(const QString& ASQL, IParameters* AParams) {
    return ExecuteSQL(ASQL, AParams, nullptr);
}

template <class F> TRef<IData> TTransaction::RunStarted(F&& statement) {
    // Joins the caller's transaction when one is open. Otherwise the statement gets its own, and
    // the Commit below ends it and frees the handle, so a caller with several statements must call
    // Start before the first. Start stands ahead of the guard because a failed start owes no
    // rollback.
    Start();
    // The statement's own failure is what the caller hears about, not a failing rollback.
    TScopeGuard rollback([this] { Rollback(); });
    TRef<IData> result = statement();
    Commit();
    // Dismissed only after Commit has returned, so a failing statement and a failing commit both
    // pass through the guard.
    rollback.Dismiss();
    return result;
}

template <class F>
void TTransaction::RunStatement(const QString& ASQL, IParameters* AParams, IParameters* AAdditionalParams,
                                TDriverParams& params, F&& AReadResult) {
    _Driver->DoPerformSQL(QStringLiteral("SQL"), ASQL, AParams, AAdditionalParams);
    // Aligned, so that the row count the library writes through its pointer is aligned too.
    alignas(8) TDriverResult info{};
    {
        // The reader runs inside this block while the result is open. The guard frees the result
        // at the end of the block, also when the reader throws.
        TResultGuard guard{_Driver, _Driver->DataDriverExecuteSQL(_Handle, TDriverText(ASQL), params.Data(),
                                                                  params.Count(), &info)};
        AReadResult(guard.Handle, info);
    }
    // Read only now: the error text belongs to the transaction and outlives the result. A read
    // that failed half-way left its error with the transaction.
    const QString error = info.Fetched < 0 ? TransactionErrorText() : DriverText(info.Error);
    if (!error.isEmpty())
        Fail(QStringLiteral("DataStorage.ExecuteSQL"),
             QStringLiteral("Error executing SQL: ") + ASQL + QStringLiteral("\r\n") + error);
}

TRef<IData> TTransaction::ExecuteSQL(const QString& ASQL, IParameters* AParams,
                                     IParameters* AAdditionalParams) {
    // The values are converted before the transaction starts: one that cannot be sent starts none.
    TDriverParams params(AParams, AAdditionalParams, false, !_Driver->DateTimeIsUTC());
    return RunStarted([&] {
        TRef<IData> result;
        RunStatement(ASQL, AParams, AAdditionalParams, params, [&](TSQLResultHandle AHandle, TDriverResult& AInfo) {
            // The rows are copied into the table or the sink here, so nothing depends on the
            // library's result once the statement is over.
            result = ReadRows(*_Driver, AHandle, AInfo, TRowSinkScope::TakeActive());
        });
        return result;
    });
}

namespace {

// What names the grantee of a visible-keys read: its statement with the values it is sent.
QString VisibleKeysIdentity(const TSQL& AVisible) {
    // The values belong to the key because the same statement with another grantee's values sees
    // other objects: a user of 7 and a user of 8 must not share one cache entry.
    QString identity = AVisible.SQL;
    for (IParameters* params : {AVisible.Params.get(), AVisible.AdditionalParams.get()})
        for (int32_t i = 0, n = params ? params->Count() : 0; i < n; ++i) {
            const TRef<IParameter> param = params->Get(i);
            identity += u'\n' + param->GetName() + u'=' + V2Str(param->GetValue());
        }
    return identity;
}

} // namespace

std::optional<TAccessStamp> TTransaction::ReadAccessStamp() {
    const QString& database = _Driver->DatabaseKey();
    // Databases not marked as stamped skip the statement, so they pay nothing for the cache.
    if (!AccessStamp::Stamped(database)) return std::nullopt;
    std::optional<TAccessStamp> stamp;
    TDriverParams none(nullptr, nullptr, false, !_Driver->DateTimeIsUTC());
    try {
        RunStatement(AccessStamp::ReadSQL(), nullptr, nullptr, none, [&](TSQLResultHandle AHandle, TDriverResult& AInfo) {
            // A result without the three columns or without a row leaves the stamp empty. This
            // read then goes without the cache, but the mark stays and the next read tries again.
            if (!AHandle || AInfo.FieldCount < 3 || AInfo.Fetched < 1) return;
            std::vector<TValue> row(size_t(AInfo.FieldCount));
            _Driver->DataDriverReadSQLResult(AHandle, row.data(), &AInfo.Fetched);
            if (AInfo.Fetched < 0) return;
            TVariant values[3];
            for (int i = 0; i < 3; ++i)
                ValueToVariant(row[size_t(i)], values[i], false);
            stamp = TAccessStamp{V2Str(values[0]), V2Str(values[1]), values[2].IsNull() ? 0 : V2Int64(values[2])};
        });
    } catch (const Exception&) {
        // The stamp is gone (the database was made again without it): reads go without the cache.
        AccessStamp::SetStamped(database, false);
        return std::nullopt;
    }
    return stamp;
}

TRef<IData> TTransaction::ExecuteRead(const TReadStatement& ARead) {
    const TSQL& select = ARead.Select;
    // Without a key column there is nothing to match rows against, and the select runs as an
    // ordinary statement.
    if (ARead.KeyColumn < 0) return ExecuteSQL(select.SQL, select.Params.get(), select.AdditionalParams.get());
    const bool toLocalTime = !_Driver->DateTimeIsUTC();
    const TSQL& visible = ARead.Visible;
    // All the parameter sets are converted before the transaction starts, although only some will
    // be used: a value that cannot be sent then fails before anything has run.
    TDriverParams visibleParams(visible.Params.get(), visible.AdditionalParams.get(), false, toLocalTime);
    TDriverParams selectParams(select.Params.get(), select.AdditionalParams.get(), false, toLocalTime);
    TDriverParams joinedParams(ARead.Joined.Params.get(), ARead.Joined.AdditionalParams.get(), false,
                               toLocalTime);
    TDriverParams bareParams(ARead.Bare.Params.get(), ARead.Bare.AdditionalParams.get(), false, toLocalTime);
    return RunStarted([&] {
        // The stamp first, in this transaction: the keys and lists read after it are at least as new
        // as the changes it counts, and a set kept under it serves only reads that see the same.
        const std::optional<TAccessStamp> stamp = ReadAccessStamp();
        const QString grantee = stamp ? VisibleKeysIdentity(visible) : QString();
        std::shared_ptr<const TVisibleSet> kept =
            stamp ? TAccessCache::Instance().Find(_Driver->DatabaseKey(), grantee, *stamp) : nullptr;
        // Noted before the pointer is moved into the key store, which leaves "kept" empty.
        const bool cached = kept != nullptr;
        std::optional<TVisibleKeys> keysStore;
        if (cached)
            keysStore.emplace(ARead.KeyColumn, toLocalTime, std::move(kept));
        else
            keysStore.emplace(ARead.KeyColumn, toLocalTime);
        TVisibleKeys& keys = *keysStore;
        // The statements in this transaction: the keys first, then the rows matched as they come.
        bool keysRead = false;
        if (!cached)
            RunStatement(visible.SQL, visible.Params.get(), visible.AdditionalParams.get(), visibleParams,
                         [&](TSQLResultHandle AHandle, TDriverResult& AInfo) {
                             // Also true when there were too many keys. The incomplete set is kept
                             // in the cache as well, so the next read under the same stamp goes
                             // straight to the joined statement.
                             keysRead = AHandle && AInfo.FieldCount > 0 &&
                                        keys.Read(*_Driver, AHandle, AInfo, ARead.MaxVisibleKeys);
                         });
        // Too many to hold, or few beside the rows the select would read: the select with the
        // filter in it, which reads only the rows of the visible keys. Those rows come in the
        // order of their keys, as a read without a sorting may.
        const int64_t rows = _Driver->RowsLastRead(ARead.Table);
        // Reading everything and matching here pays when at least half of the rows are likely to
        // stay. For a table last read with 1,000 rows, 600 keys match here (1,200 >= 1,000) while
        // 400 use the join (800 < 1,000). An unknown size counts in favour of matching, and no
        // keys at all lead to the join.
        const bool apart = keys.Complete() && keys.Count() > 0 && (rows < 0 || 2 * keys.Count() >= rows);
        // The access lists read once beside the rows (or kept with the keys), unless they are many
        // more than the rows the select reads, which the join looks a list up for each.
        bool listed = false;
        bool listsRead = false;
        if (apart && ARead.ListColumn >= 0) {
            // The cached set already holds the lists, so only the column they go into has to be
            // named.
            if (keys.HasLists()) {
                keys.UseLists(ARead.ListColumn);
                listed = true;
            } else {
                // Up to twice as many lists as rows are accepted: 2,000 for a table of 1,000 rows,
                // or 1,200 for 600 keys while the table's size is unknown. A list table never read
                // before has the size -1 and is tried.
                const int64_t most = 2 * (rows < 0 ? keys.Count() : rows);
                const int64_t lists = _Driver->RowsLastRead(ARead.ListTable);
                if (lists <= most) {
                    TDriverParams none(nullptr, nullptr, false, toLocalTime);
                    RunStatement(ARead.Lists.SQL, nullptr, nullptr, none,
                                 [&](TSQLResultHandle AHandle, TDriverResult& AInfo) {
                                     listed = AHandle && keys.ReadLists(*_Driver, AHandle, AInfo, most,
                                                                        ARead.ListColumn);
                                 });
                    // Noted even when the read gave up. The count is then one above the limit,
                    // which keeps later reads with this limit from trying the same again.
                    _Driver->NoteRowsRead(ARead.ListTable, keys.ListsRead());
                    listsRead = listed;
                }
            }
        }
        // Kept only when this call read something new; a hit that already had what was needed
        // leaves the cache as it is. Without a stamp nothing could tell later whether the set is
        // still current.
        if (stamp && (keysRead || listsRead))
            TAccessCache::Instance().Keep(_Driver->DatabaseKey(), grantee, *stamp, keys.Set());
        // The joined statement filters in the database. Otherwise the rows are matched here, with
        // the bare statement when the lists come from the keys and the full select when it has to
        // fetch them itself.
        const TSQL& run = !apart ? ARead.Joined : listed ? ARead.Bare : select;
        TRef<IData> result;
        bool read = false;
        RunStatement(run.SQL, run.Params.get(), run.AdditionalParams.get(),
                     !apart ? joinedParams : listed ? bareParams : selectParams,
                     [&](TSQLResultHandle AHandle, TDriverResult& AInfo) {
                         // Only this statement collects the sink. The stamp, key and list reads
                         // before it leave the sink alone, so their rows cannot end up in the
                         // caller's output.
                         result = ReadRows(*_Driver, AHandle, AInfo, TRowSinkScope::TakeActive(),
                                           apart ? &keys : nullptr);
                         read = AInfo.Fetched >= 0;
                     });
        // Only a read that was matched here sees the whole unfiltered result. The joined statement
        // returns the visible rows alone, and noting those would make the table look smaller than
        // it is.
        if (apart && read) _Driver->NoteRowsRead(ARead.Table, keys.Matched());
        return result;
    });
}

TRef<IData> TTransaction::ExecuteProcedure(const QString& AProcName, IParameters* AParams) {
    TDriverParams params(AParams, nullptr, true, !_Driver->DateTimeIsUTC());
    return RunStarted([&] {
        _Driver->DoPerformSQL(QStringLiteral("SQL"), QStringLiteral("EXECUTE PROCEDURE ") + AProcName,
                              AParams, nullptr);
        alignas(8) TDriverResult info{};
        TRef<IData> result;
        QString error;
        {
            TResultGuard guard{_Driver, _Driver->DataDriverExecuteProcedure(
                                            _Handle, TDriverText(AProcName), params.Data(), params.Count(), &info)};
            error = DriverText(info.Error);
            // Rows and outputs are read only after the call itself succeeded. A read that fails on
            // the way leaves its error with the transaction, and the outputs are then not written
            // back.
            if (error.isEmpty()) {
                result = ReadRows(*_Driver, guard.Handle, info, nullptr);
                if (info.Fetched < 0) error = TransactionErrorText();
                // Done while the result is still open, because text and binary outputs are
                // pointers into memory this object does not own.
                if (error.isEmpty()) WriteBackOutputs(params.Items(), AParams);
            }
        }
        if (!error.isEmpty())
            Fail(QStringLiteral("DataStorage.ExecuteProcedure"),
                 QStringLiteral("Error executing PROCEDURE: ") + AProcName + QStringLiteral("\r\n") + error);
        return result;
    });
}

// Outputs find their parameter by name and not by position, and a name the list does not know is
// skipped. AParams may be null: the records were made from it, so there are none to go through
// then.
void TTransaction::WriteBackOutputs(const std::vector<TDriverParameter>& AItems, IParameters* AParams) {
    const bool fromLocalTime = !_Driver->DateTimeIsUTC();
    for (const TDriverParameter& item : AItems) {
        if (item.Kind == DRIVER_PARAM_IN) continue;
        const PDriverWideStr name = item.Name;
        const TRef<IParameter> target = AParams->Get(QStringView(name));
        if (!target) continue;
        // A new variant for each output, so that a null from the library does not pick up the
        // value of the one before.
        TVariant value;
        ValueToVariant(item.Value, value, fromLocalTime);
        target->SetValue(value);
    }
}

void TTransaction::ExecuteDDL(const QString& ASQL, IParameters* AParams) {
    if (!_Driver->DataDriverExecuteDDL)
        Fail(SExecuteDDLMethod,
             Format(QStringLiteral("Storage %s does not support DDL"), _Driver->StorageName()));
    // A released transaction has no library handle to run on.
    if (!_Handle)
        Fail(SExecuteDDLMethod, QStringLiteral("Cannot execute DDL on already commited transaction on ") +
                                    _Driver->StorageName());
    TDriverParams params(AParams, nullptr, false, !_Driver->DateTimeIsUTC());
    _Driver->DoPerformSQL(QStringLiteral("DDL"), ASQL, AParams, nullptr);
    // Runs on the open handle without Start or Commit, so the caller decides when the change is
    // committed. Its outcome is read from the transaction's error text afterwards.
    _Driver->DataDriverExecuteDDL(_Handle, TDriverText(ASQL), params.Data(), params.Count());
    const QString error = TransactionErrorText();
    if (!error.isEmpty())
        Fail(SExecuteDDLMethod,
             QStringLiteral("Error executing DDL: ") + ASQL + QStringLiteral("\r\n") + error);
}

// ---------------------------------------------------------------------------------------------
// Sequences

QString TTransaction::QuoteName(const QString& AName) const {
    if (AName.isEmpty()) return AName;
    // Only a plain identifier enters the statement, quoted or not, so it cannot end the quotes early.
    if (!IsIdentifier(AName) || AName.contains(u'.'))
        Fail(SExecuteDDLMethod, QStringLiteral("Invalid identifier: ") + AName);
    const TDriverSyntax* syntax = _Driver->Info().Syntax;
    const QChar quote = syntax ? QChar(syntax->QuotedChar) : QChar();
    // A dialect without a quote character gets the bare name. With a double quote, ORDERS_SEQ
    // becomes "ORDERS_SEQ".
    return quote.isNull() ? AName : quote + AName + quote;
}

// The reference leads into the dialect record of the library, so it is good as long as the driver
// is loaded.
const TDriverSequence& TTransaction::SequenceSyntax(const char* AMethod) const {
    const TDriverSyntax* syntax = _Driver->Info().Syntax;
    if (!syntax)
        Fail(QLatin1String(AMethod),
             QStringLiteral("Storage %1 has no SQL dialect: sequences are not supported")
                 .arg(_Driver->StorageName()));
    return syntax->Sequence;
}

QString TTransaction::SequenceStatement(PDriverWideStr ATemplate, const QString& AName,
                                        QLatin1String ANumberName, int32_t ANumber) const {
    const TDriverCreateParameters& create = _Driver->CreateParameters();
    QString sql = DriverText(ATemplate);
    // The number first, so that nothing from the name is taken for a placeholder.
    if (ANumberName.size() > 0) sql.replace(ANumberName, QString::number(ANumber));
    sql.replace(QLatin1String("${DATABASE}"), DriverText(create.Name));
    sql.replace(QLatin1String("${SEQUENCE}"), QuoteName(AName));
    sql.replace(QLatin1String("${USER}"), DriverText(create.User));
    sql.replace(QLatin1String("${HOST}"), DriverText(create.Host));
    return sql;
}

void TTransaction::SequenceAdd(const QString& AName) {
    const TDriverSequence& sequence = SequenceSyntax("DataStorage.SequenceAdd");
    // The grant names the sequence, so the sequence has to exist first.
    ExecuteDDL(SequenceStatement(sequence.Create, AName), nullptr);
    ExecuteDDL(SequenceStatement(sequence.Grant, AName), nullptr);
}

void TTransaction::SequenceAlter(const QString& AName, int32_t AStart, int32_t AIncrement) {
    const TDriverSequence& sequence = SequenceSyntax("DataStorage.SequenceAlter");
    ExecuteDDL(SequenceStatement(sequence.AlterStart, AName, QLatin1String("${START}"), AStart), nullptr);
    if (AIncrement != 1 && DriverText(sequence.AlterIncrement).isEmpty())
        Fail(QStringLiteral("DataStorage.SequenceAlter"),
             QStringLiteral("Cannot alter sequence increment. Database does not suport it"));
    ExecuteDDL(SequenceStatement(sequence.AlterIncrement, AName, QLatin1String("${INCREMENT}"), AIncrement),
               nullptr);
}

void TTransaction::SequenceDrop(const QString& AName) {
    const TDriverSequence& sequence = SequenceSyntax("DataStorage.SequenceDrop");
    ExecuteDDL(SequenceStatement(sequence.Drop, AName), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Data statements and schema operations

TSQLDialect TTransaction::Dialect() const {
    const TDriverCreateParameters& create = _Driver->CreateParameters();
    TSQLDialect dialect;
    // A pointer into the driver's info and not a copy, so a dialect must not outlive the driver.
    dialect.Syntax = _Driver->Info().Syntax;
    dialect.Database = DriverText(create.Name);
    dialect.User = DriverText(create.User);
    dialect.Host = DriverText(create.Host);
    return dialect;
}

TSQLs TTransaction::ReadSQLs(IQueryReader* AQuery, bool AShort) {
    // The leading colons reach the free function; without them the member of the same name would
    // hide it. The same goes for the other statement and schema calls below.
    return ::ReadSQLs(QueryDialect(Dialect(), AQuery), AQuery, AShort);
}

TReadStatement TTransaction::ReadStatement(IQueryReader* AQuery, bool AShort) {
    // A new counter for each call, so nothing is carried over from one query to the next.
    int32_t counter = 0;
    return ::ReadStatementSQL(QueryDialect(Dialect(), AQuery), AQuery, AShort, counter);
}

TSQL TTransaction::ReadDataSQL(IQueryReader* AQuery, bool AShort) {
    int32_t counter = 0;
    return ::ReadDataSQL(QueryDialect(Dialect(), AQuery), AQuery, AShort, counter);
}

std::vector<TSQL> TTransaction::InsertDataSQL(IQueryReader* AQuery, bool AShort) {
    return ::InsertDataSQL(QueryDialect(Dialect(), AQuery), AQuery, AShort);
}

std::vector<TSQL> TTransaction::UpdateDataSQL(IQueryReader* AQuery, bool AShort) {
    int32_t counter = 0;
    return ::UpdateDataSQL(QueryDialect(Dialect(), AQuery), AQuery, AShort, counter);
}

std::vector<TSQL> TTransaction::DeleteDataSQL(IQueryReader* AQuery, bool AShort) {
    int32_t counter = 0;
    return ::DeleteDataSQL(QueryDialect(Dialect(), AQuery), AQuery, AShort, counter);
}

TSchemaTarget TTransaction::SchemaTarget() {
    TSchemaTarget target;
    target.Dialect = Dialect();
    // DDL from the schema code goes through ExecuteDDL and so gets the same checks, logging and
    // error handling. The function holds a bare pointer to this transaction, so the target must
    // not outlive it.
    target.ExecuteDDL = [this](const QString& ASQL) { ExecuteDDL(ASQL, nullptr); };
    target.ReadSchema = _Driver->ReadSchema();
    target.GetSchema = _Driver->DataDriverGetSchema;
    target.FreeSchema = _Driver->DataDriverSchemaFree;
    // The handle as it is now; after the outermost commit or rollback it is freed, which is why
    // each schema operation builds its own target.
    target.Handle = _Handle;
    return target;
}

void TTransaction::SchemaRead(ISchema* ASchema) {
    ::SchemaRead(SchemaTarget(), ASchema);
}

void TTransaction::SchemaCreate(ISchemaReader* ASchema) {
    ::SchemaCreate(SchemaTarget(), ASchema);
}

void TTransaction::SchemaDelete(ISchemaReader* ASchema) {
    ::SchemaDelete(SchemaTarget(), ASchema);
}

void TTransaction::SchemaAlter(ISchemaReader* ASchema) {
    ::SchemaAlter(SchemaTarget(), ASchema);
}

void TTransaction::SchemaDrop(ISchemaReader* ASchema) {
    ::SchemaDrop(SchemaTarget(), ASchema);
}

QString TTransaction::SchemaDDL(ISchemaReader* ASchema) {
    // Needs the dialect alone and only returns text: no statement runs, so it also works when the
    // transaction has already been released.
    return ::SchemaDDL(Dialect(), ASchema);
}
