/*
 * Runs statements, procedures, DDL and sequence changes on one transaction handle of a driver
 * library and turns returned rows into data tables. A level counter nests the work: the outermost
 * start begins the library transaction, and the commit or rollback that brings the level back to
 * zero ends it and gives up the handle, after which the object cannot start again. SQL and
 * procedures pass through RunStarted, which wraps them in a level of their own. DDL needs only a
 * live handle and leaves the level alone; the sequence methods fill the driver's templates and
 * send them through DDL.
 */
#include "Server.Storage.DataDriver.Transaction.h"

#include "Common.Exception.h"

#include <QRegularExpression>

#include <vector>

using namespace DriverIntf;

namespace {

const QString STransactionClass = QStringLiteral("TTransaction");
const QString SExecuteDDLMethod = QStringLiteral("DataStorage.ExecuteDDL");

// The pointer refers to the string's own buffer, so it holds only while that QString lives
// unchanged. The text is zero-terminated, which is why no length goes with it.
const char16_t* Units(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.utf16());
}

// The parameter records of one call. Names and payloads point into the callers' parameters, which
// outlive the call.
class TDriverParams {
public:
    // AParams come first and the additional ones after them, in one array for the library. Either
    // list may be null and then adds nothing. AToLocalTime is set when the driver does not keep
    // its times in UTC.
    TDriverParams(IParameters* AParams, IParameters* AAdditionalParams, bool AProcedure, bool AToLocalTime) {
        fItems.reserve(
            size_t((AParams ? AParams->Count() : 0) + (AAdditionalParams ? AAdditionalParams->Count() : 0)));
        Append(AParams, AProcedure, AToLocalTime);
        Append(AAdditionalParams, AProcedure, AToLocalTime);
    }
    // With no parameters the library gets a null pointer together with a count of 0.
    TDriverParameter* Data() { return fItems.empty() ? nullptr : fItems.data(); }
    int32_t Count() const { return int32_t(fItems.size()); }
    const std::vector<TDriverParameter>& Items() const { return fItems; }

private:
    void Append(IParameters* AParams, bool AProcedure, bool AToLocalTime) {
        if (!AParams) return;
        for (int32_t i = 0, n = AParams->Count(); i < n; ++i) {
            const TRef<IParameter> param = AParams->Get(i);
            TDriverParameter& item = fItems.emplace_back();
            item.Name = Units(param->GetName());
            // Outside procedures the parameter's own kind is ignored and the value is input only.
            item.Kind = AProcedure ? ProcedureKind(param->GetKind()) : uint8_t(DRIVER_PARAM_IN);
            ValueFromVariant(item.Value, param->GetValue(), AToLocalTime);
        }
    }
    // An empty kind means input and "out" means output; other text, "inout" as much as an unknown
    // word, is passed as both input and output.
    static uint8_t ProcedureKind(const QString& kind) {
        if (kind.isEmpty()) return DRIVER_PARAM_IN;
        return kind == QLatin1String("out") ? DRIVER_PARAM_OUT : DRIVER_PARAM_INOUT;
    }

    std::vector<TDriverParameter> fItems;
};

// Frees a result handle when the reading is done or fails.
struct TResultGuard {
    // The driver is borrowed, not counted, so the guard must not outlive the transaction that
    // holds it.
    TDataDriver* Driver;
    TSQLResultHandle Handle;
    ~TResultGuard() {
        if (Handle) Driver->DataDriverFreeSQLResult(Handle);
    }
};

// The rows of a result straight from the library's buffer into a new table; none without columns.
TRef<IData> ReadRows(TDataDriver& driver, TSQLResultHandle handle, TDriverResult& info) {
    // An empty reference tells the caller there was no result set; a result with columns but no
    // rows still gives a table with its field names.
    if (!handle || info.FieldCount <= 0) return {};
    const int32_t fieldCount = info.FieldCount;
    TRef<TData> data(new TData());
    QStringList& fields = data->Fields();
    fields.reserve(fieldCount);
    for (int32_t f = 0; f < fieldCount; ++f)
        fields.append(info.Fields ? DriverText(info.Fields[f].Name) : QString());
    const int32_t fetched = info.Fetched;
    // A negative count from the library is taken as no rows.
    data->SetRecordsCount(std::max(fetched, 0));
    if (info.Fetched > 0) {
        const bool fromLocalTime = !driver.DateTimeIsUTC();
        // One row buffer serves the whole loop: each read fills it and its values are converted
        // into the table before the next read.
        std::vector<TValue> row(static_cast<size_t>(fieldCount));
        int32_t r = 0;
        // The count is tested again after each read, because that read may change it. If Fetched
        // starts at 2 and the second read raises it to 3, the loop goes round once more, the table
        // grows to 3, and r ends at 3.
        do {
            // The library may raise the count as it learns of more rows; row r exists before the read.
            data->SetRecordsCount(info.Fetched);
            driver.DataDriverReadSQLResult(handle, row.data(), &info.Fetched);
            // The values lie row after row: with 3 fields, row 2 starts at index 6. The pointer is
            // fetched anew in each round because the table has just been resized.
            TVariant* values = data->GetValues() + qsizetype(r) * fieldCount;
            for (int32_t f = 0; f < fieldCount; ++f)
                ValueToVariant(row[size_t(f)], values[f], fromLocalTime);
            ++r;
        } while (r < info.Fetched);
        // Keeps the rows really read, should the library have lowered its count during the loop.
        data->SetRecordsCount(r);
    }
    return TRef<IData>(data.get());
}

// Accepts a letter or underscore followed by letters, digits, underscores or dollar signs: seq_1
// passes, 1seq and my-seq do not.
bool IsPlainIdentifier(const QString& name) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    return identifier.match(name).hasMatch();
}

} // namespace

// The driver reference is taken last. A constructor that throws gets no destructor call, so each
// failure before that point has to clean up for itself, and a handle that came with an error text
// is freed here.
TTransaction::TTransaction(TDataDriver* ADriver) : _Driver(ADriver) {
    _Driver->CheckDriver();
    _Handle = _Driver->DataDriverCreateTransaction(_Driver->Handle());
    if (!_Handle)
        Fail(QStringLiteral("DataStorage.CreateTransaction"),
             QStringLiteral("Failed to create transaction on ") + _Driver->StorageName());
    const QString error = TransactionErrorText();
    if (!error.isEmpty()) {
        _Driver->DataDriverFreeTransaction(std::exchange(_Handle, nullptr));
        Fail(QStringLiteral("DataStorage.CreateTransaction"), error);
    }
    _Driver->_AddRef();
    fHoldsDriver = true;
}

// A transaction still open at this point is freed without commit or rollback calls. The driver is
// released last, since freeing the handle goes through it.
TTransaction::~TTransaction() {
    try {
        ReleaseTransaction();
    } catch (...) {
        // The pool's release callback failed; the transaction is gone all the same.
    }
    if (fHoldsDriver) _Driver->_Release();
}

QString TTransaction::Kind() {
    return _Driver->Kind();
}

void TTransaction::Fail(const QString& AMethod, const QString& ADescription) const {
    throw EServerError(STransactionClass, AMethod, 0, esError, ADescription);
}

// Needs the live handle, so callers read the text before they release the transaction. An empty
// text means no error.
QString TTransaction::TransactionErrorText() {
    return DriverText(_Driver->DataDriverTransactionError(_Handle));
}

// The handle is cleared before the library call is made, so a second call returns at once and the
// driver is told of the release only once.
void TTransaction::ReleaseTransaction() {
    if (!_Handle) return;
    _Driver->DataDriverFreeTransaction(std::exchange(_Handle, nullptr));
    _Driver->TransactionReleased();
}

// Only the outermost call reaches the library; inner calls just raise the level. The level goes up
// last, so a failed start leaves it at 0 and needs no rollback.
void TTransaction::Start() {
    if (_Level.load() == 0) {
        const QString method = QStringLiteral("DataStorage.StartTransaction");
        if (!_Handle)
            Fail(method, QStringLiteral("Cannot start a transaction on already commited transaction on ") +
                             _Driver->StorageName());
        const int32_t id = _Driver->DataDriverStartTransaction(_Handle);
        // The library reports a failed start as id 0.
        if (id == 0) Fail(method, TransactionErrorText());
        _ID = id;
    }
    _Level.fetch_add(1);
}

// Runs the first commit phase and leaves the level as it is. It acts only at level 1; inside a
// nested level, or with nothing started, it does nothing.
void TTransaction::TryCommit() {
    if (_Level.load() != 1) return;
    if (!_Driver->DataDriverCommitTransactionPhase1(_Handle))
        Fail(QStringLiteral("DataStorage.CommitTransactionPhase1"), TransactionErrorText());
}

// After two starts the first commit lowers the level from 2 to 1 and returns; the second reaches 0
// and runs the library's second phase. The handle is released whether or not that succeeds, so a
// failed commit cannot be tried again on this object.
void TTransaction::Commit() {
    if (_Level.fetch_sub(1) - 1 != 0) return;
    const bool committed = _Driver->DataDriverCommitTransactionPhase2(_Handle) != 0;
    // Must come before the release, which frees the handle the text is read from.
    const QString error = committed ? QString() : TransactionErrorText();
    ReleaseTransaction();
    if (!committed) Fail(QStringLiteral("DataStorage.CommitTransactionPhase2"), error);
}

void TTransaction::Rollback() {
    // Lets a rollback follow a failed commit harmlessly: that commit has already brought the level
    // to 0.
    if (_Level.load() <= 0) return;
    if (_Level.fetch_sub(1) - 1 != 0) return;
    const bool rolledBack = _Driver->DataDriverRollbackTransaction(_Handle) != 0;
    const QString error = rolledBack ? QString() : TransactionErrorText();
    ReleaseTransaction();
    if (!rolledBack) Fail(QStringLiteral("DataStorage.RollbackTransaction"), error);
}

TRef<IData> TTransaction::ExecuteSQL(const QString& ASQL, IParameters* AParams) {
    return ExecuteSQL(ASQL, AParams, nullptr);
}

// Start stands outside the try block, because a failed start has no level to take back. Called at
// level 0, the statement is committed on its own and the handle is then gone; called inside a
// started transaction, it only raises and lowers the level and the outer owner decides.
template <class F> TRef<IData> TTransaction::RunStarted(F&& statement) {
    Start();
    try {
        TRef<IData> result = statement();
        Commit();
        return result;
    } catch (...) {
        // The statement's own failure is what the caller hears about, not a failing rollback.
        try {
            Rollback();
        } catch (...) {
        }
        throw;
    }
}

TRef<IData> TTransaction::ExecuteSQL(const QString& ASQL, IParameters* AParams,
                                     IParameters* AAdditionalParams) {
    // Built before the transaction starts, so a value that fails to convert leaves the level
    // untouched.
    TDriverParams params(AParams, AAdditionalParams, false, !_Driver->DateTimeIsUTC());
    return RunStarted([&] {
        _Driver->DoPerformSQL(QStringLiteral("SQL"), ASQL, AParams, AAdditionalParams);
        // Aligned, so that the row count the library writes through its pointer is aligned too.
        alignas(8) TDriverResult info{};
        TRef<IData> result;
        {
            // The inner block ends the result handle before an error is raised and before
            // RunStarted commits, which may free the transaction handle.
            TResultGuard guard{_Driver, _Driver->DataDriverExecuteSQL(_Handle, Units(ASQL), params.Data(),
                                                                      params.Count(), &info)};
            result = ReadRows(*_Driver, guard.Handle, info);
        }
        // Read only now: the error text belongs to the transaction and outlives the result.
        const QString error = DriverText(info.Error);
        if (!error.isEmpty())
            Fail(QStringLiteral("DataStorage.ExecuteSQL"),
                 QStringLiteral("Error executing SQL: ") + ASQL + QStringLiteral("\r\n") + error);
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
                                            _Handle, Units(AProcName), params.Data(), params.Count(), &info)};
            // The error is checked first, so after a failed call no rows are read and the caller's
            // parameters keep their values. Outputs are converted while the result handle is still
            // open.
            error = DriverText(info.Error);
            if (error.isEmpty()) {
                result = ReadRows(*_Driver, guard.Handle, info);
                WriteBackOutputs(params.Items(), AParams);
            }
        }
        if (!error.isEmpty())
            Fail(QStringLiteral("DataStorage.ExecuteProcedure"),
                 QStringLiteral("Error executing PROCEDURE: ") + AProcName + QStringLiteral("\r\n") + error);
        return result;
    });
}

// Copies the values of output and in-out items back to the caller's parameters, found by name; a
// name that is not found is skipped. With null AParams there are no items, so the list is never
// touched.
void TTransaction::WriteBackOutputs(const std::vector<TDriverParameter>& AItems, IParameters* AParams) {
    const bool fromLocalTime = !_Driver->DateTimeIsUTC();
    for (const TDriverParameter& item : AItems) {
        if (item.Kind == DRIVER_PARAM_IN) continue;
        const PDriverWideStr name = item.Name;
        const TRef<IParameter> target = AParams->Get(QStringView(name));
        if (!target) continue;
        TVariant value;
        ValueToVariant(item.Value, value, fromLocalTime);
        target->SetValue(value);
    }
}

// Starts and commits nothing, so it may run at any level while the handle lives. The entry point
// is optional in a driver and is tested before use.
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
    _Driver->DataDriverExecuteDDL(_Handle, Units(ASQL), params.Data(), params.Count());
    // The DDL call's own return is not used; failure shows only in the transaction's error text.
    const QString error = TransactionErrorText();
    if (!error.isEmpty())
        Fail(SExecuteDDLMethod,
             QStringLiteral("Error executing DDL: ") + ASQL + QStringLiteral("\r\n") + error);
}

// ---------------------------------------------------------------------------------------------
// Sequences

QString TTransaction::QuoteName(const QString& AName) const {
    // With a double quote as the quote character, a"b becomes "a""b". An empty name is returned
    // unquoted.
    if (AName.isEmpty()) return AName;
    const TDriverSyntax* syntax = _Driver->Info().Syntax;
    const QChar quote = syntax ? QChar(syntax->QuotedChar) : QChar();
    if (quote.isNull()) {
        // Without a quote character only a plain identifier may enter the statement.
        if (!IsPlainIdentifier(AName))
            Fail(SExecuteDDLMethod, QStringLiteral("Invalid identifier: ") + AName);
        return AName;
    }
    // An inner quote is doubled so that the name cannot end the identifier early.
    QString quoted = AName;
    quoted.replace(quote, QString(2, quote));
    return quote + quoted + quote;
}

// AMethod is the calling method's name for the error text. The returned reference points into the
// driver's own syntax data.
const TDriverSequence& TTransaction::SequenceSyntax(const char* AMethod) const {
    const TDriverSyntax* syntax = _Driver->Info().Syntax;
    if (!syntax)
        Fail(QLatin1String(AMethod),
             QStringLiteral("Storage %1 has no SQL dialect: sequences are not supported")
                 .arg(_Driver->StorageName()));
    return syntax->Sequence;
}

// An empty ANumberName means that the template takes no number. Only the sequence name is quoted;
// database, user and host go in as the driver's creation parameters give them.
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
    // Creation goes first, as the grant names the sequence. A failure raises an exception, so the
    // grant is not tried after a failed creation.
    ExecuteDDL(SequenceStatement(sequence.Create, AName), nullptr);
    ExecuteDDL(SequenceStatement(sequence.Grant, AName), nullptr);
}

void TTransaction::SequenceAlter(const QString& AName, int32_t AStart, int32_t AIncrement) {
    const TDriverSequence& sequence = SequenceSyntax("DataStorage.SequenceAlter");
    // With AStart 100, each ${START} in the template becomes 100.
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
