// The frame that the SQL drivers over the database-access layer share: the result objects behind
// result handles, statement and procedure execution with the server's parameters, the row
// protocol, the schema arrays and how a failure becomes the error text of an export.
#pragma once

#include "Storages/Data/Driver.Values.h"

#include <QString>

#include <memory>
#include <vector>

namespace DriverFrame {

using namespace DriverIntf;

// The message with every "[FireDAC][Phys]" taken out.
QString CleanErrorText(QString message);

// Runs action; any failure leaves its cleaned message in error and gives false. Nothing escapes.
template <typename F> bool Guarded(QString& error, F&& action) noexcept;

// The address of a text for the server: never nil, zero-terminated, alive as long as text.
inline PDriverWideStr WideText(const QString& text) noexcept {
    return text.isEmpty() ? u"" : reinterpret_cast<PDriverWideStr>(text.utf16());
}

// A text from the server; nil reads as empty.
inline QString FromWide(PDriverWideStr text) {
    return text ? QString::fromUtf16(text) : QString();
}

// A result handle: the command with its rows (or output values), the column list handed to the
// server and the number of rows handed out so far.
class TDriverResultSet {
public:
    TDriverResultSet(void* driver, std::unique_ptr<TDACommand> command)
        : Driver(driver), Command(std::move(command)) {}
    virtual ~TDriverResultSet() = default;

    void* Driver;
    std::unique_ptr<TDACommand> Command;
    std::vector<TFieldInfo> FieldInfos;
    int32_t RecordIndex = 0;
    TDACommandKind Kind = TDACommandKind::skUnknown;
    bool Opened = false;

    // The row of the held ones handed out last, and how many rows earlier windows held.
    int Row = 0;
    int64_t Base = 0;
    // The error text of the transaction that ran the statement, for a read that fails.
    QString* ErrorText = nullptr;
    std::vector<TDACell> Cells;
    DriverValues::TWideBuffer RowText;
    std::vector<DriverValues::TWideBuffer> ParamText;
};

// The result of a statement.
class TQuery : public TDriverResultSet {
public:
    using TDriverResultSet::TDriverResultSet;
};

// The result of a stored procedure: its rows, or the output values it wrote.
class TStoredProc : public TDriverResultSet {
public:
    using TDriverResultSet::TDriverResultSet;
};

void InitParamTypes(TDACommand& command, const TDriverParameter* parameters, int32_t count);
void InitParamValues(TDACommand& command, const TDriverParameter* parameters, int32_t count);

// Types, prepares, binds and runs the command of result: a plain select (or selectable procedure)
// is opened and returned; a procedure of the executable classes writes its output values into
// parameters and is returned; anything else is executed and nil returned. Raises on failure.
TDriverResultSet* Run(std::unique_ptr<TDriverResultSet> result, TDriverParameter* parameters, int32_t count,
                      TDriverResult* info, bool procedure);

// The rows a select holds at a time when the statement runs in a transaction that outlives it.
constexpr int FetchWindowRows = 1024;

// The next row into data; fetched gets the rows known so far: those handed out and held, one more
// while the cursor has rows beyond them.
void ReadSQLResult(TDriverResultSet* result, TValue* data, int32_t* fetched);

// The text cut to capacity - 1 units and zero-terminated, into an inline array of a packed record
// (which need not be aligned).
void CopyText(void* target, size_t capacity, const QString& text);

// The schema object behind a schema handle.
class TSchemaArrays {
public:
    std::vector<TDriverTableField> Fields;
    std::vector<TDriverTableIndex> Indices;
    std::vector<TDriverTableConstraint> Constraints;

    // Counts and first-element addresses (nil for an empty array) into the six outputs.
    void Publish(TDriverTableField** fields, int32_t* fieldsCount, TDriverTableIndex** indices,
                 int32_t* indicesCount, TDriverTableConstraint** constraints, int32_t* constraintsCount);
};

// The field data types of the data-class model that a schema reader gives a column.
enum TDataClassFieldDataType : uint8_t {
    dtNone = 0,
    dtBoolean = 1,
    dtInteger = 2,
    dtLargeint = 3,
    dtNumeric = 4,
    dtFloat = 6,
    dtDouble = 7,
    dtFMTBcd = 8,
    dtDate = 9,
    dtTime = 10,
    dtDateTime = 11,
    dtFixString = 12,
    dtVarString = 13,
    dtMemo = 16,
    dtBlob = 18
};

// A referential rule of the catalogue as its number: "CASCADE" 1, "SET NULL" 2, "SET DEFAULT" 3,
// "RESTRICT" 4, anything else (no action) 0.
uint8_t ReferentialRule(const QString& rule);

// The message of the exception being handled.
QString CurrentErrorText();

template <typename F> bool Guarded(QString& error, F&& action) noexcept {
    try {
        action();
        return true;
    } catch (...) {
        try {
            error = CleanErrorText(CurrentErrorText());
        } catch (...) {
        }
        return false;
    }
}

} // namespace DriverFrame

// The exports that the SQL drivers built on this frame share word for word: the driver and
// transaction objects, the transaction's steps and error, result rows and the schema's release.
// A driver writes it once inside its extern "C" block, with its own classes and kind text; the
// statement, sequence and schema-reading exports stay its own.
#define QV_DRIVER_FRAME_EXPORTS(TDriverClass, TTransactionClass, TSchemaClass, AKindText)                    \
    QV_DRIVER_EXPORT TDriverHandle CreateDriver(PDriverWideStr, TDriverCreateParameters* parameters,         \
                                                TDriverInfo* info) {                                         \
        return DriverFrame::CreateDriverObject<TDriverClass>(parameters, info, AKindText);                   \
    }                                                                                                        \
    QV_DRIVER_EXPORT void FreeDriver(TDriverHandle driver) {                                                 \
        DriverFrame::FreeObject<TDriverClass>(driver);                                                       \
    }                                                                                                        \
    QV_DRIVER_EXPORT TTransactionHandle CreateTransaction(TDriverHandle driver) {                            \
        return DriverFrame::CreateTransactionObject<TTransactionClass, TDriverClass>(driver);                \
    }                                                                                                        \
    QV_DRIVER_EXPORT void FreeTransaction(TTransactionHandle transaction) {                                  \
        DriverFrame::FreeObject<TTransactionClass>(transaction);                                             \
    }                                                                                                        \
    QV_DRIVER_EXPORT int32_t StartTransaction(TTransactionHandle transaction) {                              \
        return DriverFrame::StartTransactionStep<TTransactionClass>(transaction);                            \
    }                                                                                                        \
    QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase1(TTransactionHandle transaction) {                   \
        return DriverFrame::TransactionStep<TTransactionClass>(transaction,                                  \
                                                               [](TTransactionClass& t) { t.TryCommit(); }); \
    }                                                                                                        \
    QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase2(TTransactionHandle transaction) {                   \
        return DriverFrame::TransactionStep<TTransactionClass>(transaction,                                  \
                                                               [](TTransactionClass& t) { t.Commit(); });    \
    }                                                                                                        \
    QV_DRIVER_EXPORT TDriverBool RollbackTransaction(TTransactionHandle transaction) {                       \
        return DriverFrame::TransactionStep<TTransactionClass>(transaction,                                  \
                                                               [](TTransactionClass& t) { t.Rollback(); });  \
    }                                                                                                        \
    QV_DRIVER_EXPORT PDriverWideStr TransactionError(TTransactionHandle transaction) {                       \
        return DriverFrame::TransactionErrorText<TTransactionClass>(transaction);                            \
    }                                                                                                        \
    QV_DRIVER_EXPORT void ReadSQLResult(TSQLResultHandle sql_result, TValue* data, int32_t* fetched) {       \
        DriverFrame::ReadResultRow(sql_result, data, fetched);                                               \
    }                                                                                                        \
    QV_DRIVER_EXPORT void FreeSQLResult(TSQLResultHandle sql_result) {                                       \
        DriverFrame::FreeObject<DriverFrame::TDriverResultSet>(sql_result);                                  \
    }                                                                                                        \
    QV_DRIVER_EXPORT void FreeSchema(TSchemaHandle schema) {                                                 \
        DriverFrame::FreeObject<TSchemaClass>(schema);                                                       \
    }
