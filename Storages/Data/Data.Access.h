// The database-access layer of the SQL drivers, the part that no database system owns: the storage
// and field types of columns and parameters, one cell of a fetched row, a statement parameter with
// its value, the errors of the layer, and the command interface that each database system's
// queries and stored procedures implement. The drivers' common frame works through these alone.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How a value is held in a row or a parameter.
enum class TDADataType : uint8_t {
    dtUnknown,
    dtBoolean,
    dtSByte,
    dtInt16,
    dtInt32,
    dtInt64,
    dtByte,
    dtUInt16,
    dtUInt32,
    dtUInt64,
    dtSingle,
    dtDouble,
    dtExtended,
    dtCurrency,
    dtBCD,
    dtFmtBCD,
    dtDateTime,
    dtDateTimeStamp,
    dtDate,
    dtTime,
    dtAnsiString,
    dtMemo,
    dtHMemo,
    dtWideString,
    dtWideMemo,
    dtXML,
    dtWideHMemo,
    dtByteString,
    dtBlob,
    dtHBlob,
    dtHBFile,
    dtGUID
};

// What a column is announced as and what a parameter is typed as.
enum class TDAFieldType : uint8_t {
    ftUnknown,
    ftString,
    ftFixedChar,
    ftMemo,
    ftFmtMemo,
    ftWideString,
    ftFixedWideChar,
    ftWideMemo,
    ftSmallint,
    ftInteger,
    ftAutoInc,
    ftLargeint,
    ftShortint,
    ftByte,
    ftWord,
    ftLongWord,
    ftBoolean,
    ftFloat,
    ftExtended,
    ftBCD,
    ftFMTBcd,
    ftSingle,
    ftCurrency,
    ftDate,
    ftTime,
    ftDateTime,
    ftTimeStamp,
    ftBytes,
    ftVarBytes,
    ftBlob,
    ftGuid
};

enum class TDAParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput };

// Statement classes; only plain selects (and selectable procedures) are opened as result sets.
enum class TDACommandKind : uint8_t {
    skUnknown,
    skSelect,
    skSelectForUpdate,
    skSelectForLock,
    skStoredProc,
    skStoredProcWithCrs,
    skStoredProcNoCrs,
    skOther
};

// A calendar stamp as a database delivers it; Milliseconds is the fraction of the second.
struct TDAStamp {
    int32_t Year = 0;
    uint16_t Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

// Date-time numbers: days since 30 December 1899, the fraction the time of day.
// The whole stamp of a number, rounded to milliseconds.
TDAStamp DecodeDateTime(double value);
// Days since 30 December 1899 of a calendar date (no check).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
void CivilFromDays(int64_t days, int32_t& year, uint16_t& month, uint16_t& day);

// One value of a fetched row or of an output parameter, by its storage type. Texts are UTF-8 in
// Data/Size for every string type (the frame widens the wide ones); Data points into the data
// set's own storage.
struct TDACell {
    TDADataType DataType = TDADataType::dtUnknown;
    int16_t Scale = 0;
    bool IsNull = true;
    union {
        bool AsBool;
        int64_t AsInt;
        uint64_t AsUInt;
        float AsSingle;
        double AsDouble;
    };
    TDAStamp AsStamp;
    const void* Data = nullptr;
    uint32_t Size = 0;
    TDACell() : AsInt(0) {}
};

// The input value of a parameter. Texts of every kind are held as UTF-8, bytes as they are.
struct TDAVariant {
    enum class TKind : uint8_t { Unassigned, Null, Int, UInt, Currency, Bool, Float, DateTime, Text, Bytes };
    TKind Kind = TKind::Unassigned;
    union {
        int64_t AsInt;
        uint64_t AsUInt;
        double AsDouble; // floats, and date-times as days since 30 December 1899
        bool AsBool;
    };
    std::string Data;
    TDAVariant() : AsInt(0) {}
};

struct TDAParam {
    QString Name;
    TDAParamType ParamType = TDAParamType::ptInput;
    TDAFieldType FieldType = TDAFieldType::ftUnknown;
    TDAVariant Value;
};

// Every failure of the layer; Code is the database's own error number when it has one, and
// ConnectionLost tells that the link to the database server broke.
class EDAError : public std::exception {
public:
    explicit EDAError(QString message, int64_t code = 0, bool connectionLost = false)
        : fMessage(std::move(message)), fCode(code), fConnectionLost(connectionLost) {}
    const QString& Message() const noexcept { return fMessage; }
    int64_t Code() const noexcept { return fCode; }
    bool ConnectionLost() const noexcept { return fConnectionLost; }
    const char* what() const noexcept override { return "database access error"; }

private:
    QString fMessage;
    int64_t fCode;
    bool fConnectionLost;
};

// A statement or stored procedure: parameters found when its text is set, typed and prepared,
// then opened (every row fetched into memory) or executed.
class TDACommand {
public:
    virtual ~TDACommand() = default;

    std::vector<TDAParam>& Params() noexcept { return fParams; }
    // The parameter of that name, letter case ignored; nullptr when the command has none. The one
    // at hint, where the caller expects it, is looked at first.
    TDAParam* FindParam(QStringView name, size_t hint = SIZE_MAX);

    virtual void Prepare() = 0;
    virtual TDACommandKind Kind() const = 0;
    virtual void Open() = 0;
    virtual void Execute() = 0;

    // The opened result set.
    virtual int ColumnCount() const = 0;
    // Zero-terminated UTF-16, alive as long as the command.
    virtual const std::u16string& ColumnName(int column) const = 0;
    virtual TDAFieldType ColumnFieldType(int column) const = 0;
    // The rows held now: every row of the result, or with a fetch window the current window's.
    virtual int RecordCount() const = 0;
    virtual void ReadCell(int row, int column, TDACell& cell) const = 0;

    // A window of at most rows rows held at a time (0, the default, fetches every row at Open); it
    // takes effect at the next Open. A command that cannot keep its cursor open fetches everything.
    void SetFetchWindow(int rows) noexcept { fFetchWindow = rows; }
    // The held rows replaced by the next window of the cursor; false, the held rows kept, when the
    // cursor had none left.
    virtual bool FetchMore() { return false; }
    // The cursor has rows beyond the held ones (known for certain, not guessed).
    virtual bool HasMore() const { return false; }

    // The value of an output parameter after Execute; false when it has none.
    virtual bool ReadParamCell(int param, TDACell& cell) const = 0;

    // Plain readings for catalogue queries: a text (UTF-8 decoded; empty for NULL), an integer (0 for
    // NULL or a non-integer) and the NULL test of one cell.
    QString CellText(int row, int column) const;
    int64_t CellInt(int row, int column) const;
    bool CellIsNull(int row, int column) const;
    // Give the parameter of that name a text or an integer value.
    void SetParamText(const QString& name, const QString& value);
    void SetParamInt(const QString& name, int64_t value);

protected:
    // The parameter of each marker name, added when the name is new: its index per marker.
    std::vector<int> ParamsOfMarkers(const std::vector<QString>& names);

    std::vector<TDAParam> fParams;
    int fFetchWindow = 0;
};

// The SQL text with each ":NAME" parameter marker replaced by "?", and the parameter names in the
// order of the markers (a name used twice is listed twice). Markers inside literals, delimited
// identifiers (in double quotes or backquotes) and comments are left alone.
struct TDAParsedSQL {
    std::string Text;
    std::vector<QString> Markers;
};
TDAParsedSQL ParseParamMarkers(std::string_view sql);

// The field type a parameter or column of a storage type is announced as.
TDAFieldType DataTypeToFieldType(TDADataType type);
