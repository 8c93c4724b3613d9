// One driver instance of one data storage: the driver library loaded and bound by its export names,
// the instance created with the storage's connection settings, the log lines of the statements run
// on it, and the conversions between the server's variants and the tagged values of the driver
// boundary (with the shift to and from local time for storages that do not keep UTC).
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Data.h"
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Query.h"
#include "server/Server.Storage.DataDriver.Interface.h"
#include "server/storage/Server.Storage.DriverText.h"
#include "server/storage/Server.Storage.DataDriver.Open.h"
#include "server/storage/Server.Storage.DataDriver.Statements.h"
#include "server/storage/Server.Storage.AccessStamp.h"

#include <optional>

#include <QHash>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class IDataDriverTransaction;
struct TSQLDialect;
class TVisibleKeys;
class TDriverParams;

// Takes the rows of one select as they arrive, a batch at a time, in place of the table the select
// would return: an answer written while its rows still come. The select then returns its table
// with the fields and no rows.
class TRowSink {
public:
    // The rows a batch holds at most, and the bytes of texts and binary values after which a batch
    // ends however few rows it has.
    static constexpr int32_t BatchRows = 1024;
    static constexpr int64_t BatchBytes = int64_t(512) * 1024;

    virtual ~TRowSink() = default;
    // Once, before any rows: the table with its fields and source and no rows.
    virtual void Begin(IData& ATable) = 0;
    // The rows of a batch of the same table; the batch is emptied afterwards.
    virtual void Rows(IData& ABatch) = 0;
    bool Begun() const noexcept { return fBegun; }
    // The name the table gets once read (its storage's), known before its rows.
    QString Source;

protected:
    bool fBegun = false;
};

// A sink offered to the reads of this thread while the scope lasts. None takes it until it is
// armed for one query object, and then only that query's select, when it runs on one storage alone;
// every other read (a class definition read on first use while the query is built, say) keeps its
// table. The offer is for one select: taken or not, it is not armed again by itself.
class TRowSinkScope {
public:
    explicit TRowSinkScope(TRowSink* ASink);
    ~TRowSinkScope();
    TRowSinkScope(const TRowSinkScope&) = delete;
    TRowSinkScope& operator=(const TRowSinkScope&) = delete;

    // The select of that query is the one, when a sink is offered.
    static void Arm(IQuery* AQuery) noexcept;
    static void Arm(IQueryReader* AQuery) noexcept;
    // The sink armed for that query, disarmed; nullptr when none is armed for it.
    static TRowSink* TakeArmed(IQueryReader* AQuery) noexcept;

    // The statement run while it lasts hands its rows to the sink (nullptr: to its table).
    class TActive {
    public:
        explicit TActive(TRowSink* ASink) noexcept;
        ~TActive();
        TActive(const TActive&) = delete;
        TActive& operator=(const TActive&) = delete;
    };
    // The active sink, taken: the statement that takes it is the only one to use it.
    static TRowSink* TakeActive() noexcept;
};

class IDataDriver : public virtual IUnknown {
public:
    virtual QString Kind() = 0;
    // A new driver transaction on this instance; its statements are logged to ALog.
    virtual TRef<IDataDriverTransaction> AcquireTransaction(ILog* ALog) = 0;
    virtual bool InTransaction() = 0;
    virtual TVariant NextSequenceValue(const QString& AName) = 0;
    virtual bool PoolConnections() = 0;
    virtual bool Valid() = 0;
    virtual QString Error() = 0;
    // The monotonic millisecond tick at which the library was loaded.
    virtual uint64_t LoadedAt() = 0;
};

class TDataDriver : public TInterfacedObject, public virtual IDataDriver {
    Q_GADGET
    QV_OBJECT(TDataDriver)
public:
    using TReleaseTransaction = std::function<void()>;

    using TOpen = TDriverOpen;

    // ALibPath is the library's path without its ".so"; AConfig the path of the driver's ".ini" or
    // empty. Raises EServerError "DataStorage.LoadDriver" when the library or a required export is
    // missing; an instance that could not connect is kept and reports Valid false.
    TDataDriver(const QString& ALibPath, const QString& AStorageName, const QString& AHost,
                const QString& AUser, const QString& APassword, const QString& ACharset, bool AUTC,
                int32_t ALicenseCount, const QString& AConfig, TReleaseTransaction AReleaseTransaction,
                TOpen AOpen = TOpen::Attach);
    ~TDataDriver() override;

    QString Kind() override;
    TRef<IDataDriverTransaction> AcquireTransaction(ILog* ALog) override;
    bool InTransaction() override { return _InTransaction; }
    TVariant NextSequenceValue(const QString& AName) override;
    bool PoolConnections() override { return (_Info.Flags & DriverIntf::DRIVER_FLAG_POOL_CONNECTIONS) != 0; }
    bool Valid() override { return _Info.Valid != 0; }
    QString Error() override;
    uint64_t LoadedAt() override { return _LoadedAt; }

    bool ReadSchema() const { return (_Info.Flags & DriverIntf::DRIVER_FLAG_READ_SCHEMA) != 0; }
    // Raises unless the instance exists and is valid.
    void CheckDriver();
    // The operation log line of a statement about to run, when the levels of statements hold
    // Operation; never raises.
    void DoPerformSQL(const QString& APrefix, const QString& ASQL, IParameters* AParams,
                      IParameters* AAdditionalParams);
    // A server's start logs its progress at a raised level; meanwhile the configured levels decide
    // for the statements, so that the default level shows none. Without a value the log's own.
    static void SetStatementLogLevels(std::optional<TLogLevels> ALevels);

    // The rows the last whole read of the table apart from its access filter passed
    // (TReadStatement), or -1 before one; what decides the form of the next.
    int64_t RowsLastRead(const QString& ATable);
    void NoteRowsRead(const QString& ATable, int64_t ARows);

    const QString& StorageName() const { return _StorageName; }
    // What names the database the instance is connected to (AccessStamp::DatabaseKey).
    const QString& DatabaseKey() const { return fDatabaseKey; }
    bool DateTimeIsUTC() const { return _DateTimeIsUTC; }
    DriverIntf::TDriverHandle Handle() const { return _Handle; }
    const DriverIntf::TDriverInfo& Info() const { return _Info; }
    const DriverIntf::TDriverCreateParameters& CreateParameters() const { return DataDriverCreateParameters; }

    // The exports; ExecuteDDL, NextSequenceValue and the optional ones beside the 17 may be null.
    DriverIntf::TCreateDriverFunc DataDriverCreate = nullptr;
    // Optional; without it a creation is a plain CreateDriver.
    DriverIntf::TCreateDatabaseFunc DataDriverCreateDatabase = nullptr;
    DriverIntf::TFreeDriverFunc DataDriverFree = nullptr;
    DriverIntf::TCreateTransactionFunc DataDriverCreateTransaction = nullptr;
    DriverIntf::TFreeTransactionFunc DataDriverFreeTransaction = nullptr;
    DriverIntf::TStartTransactionFunc DataDriverStartTransaction = nullptr;
    // Optional; without it a read-only start is a plain start.
    DriverIntf::TStartReadOnlyTransactionFunc DataDriverStartReadOnlyTransaction = nullptr;
    DriverIntf::TCommitTransactionPhase1Func DataDriverCommitTransactionPhase1 = nullptr;
    DriverIntf::TCommitTransactionPhase2Func DataDriverCommitTransactionPhase2 = nullptr;
    DriverIntf::TRollbackTransactionFunc DataDriverRollbackTransaction = nullptr;
    DriverIntf::TTransactionErrorFunc DataDriverTransactionError = nullptr;
    DriverIntf::TExecuteSQLFunc DataDriverExecuteSQL = nullptr;
    DriverIntf::TExecuteProcedureFunc DataDriverExecuteProcedure = nullptr;
    DriverIntf::TExecuteDDLFunc DataDriverExecuteDDL = nullptr;
    DriverIntf::TReadSQLResultFunc DataDriverReadSQLResult = nullptr;
    DriverIntf::TFreeSQLResultFunc DataDriverFreeSQLResult = nullptr;
    DriverIntf::TNextSequenceValueFunc DataDriverNextSequenceValue = nullptr;
    DriverIntf::TGetSchemaFunc DataDriverGetSchema = nullptr;
    DriverIntf::TFreeSchemaFunc DataDriverSchemaFree = nullptr;

private:
    friend class TTransaction;
    // Called by a driver transaction when it gives its handle back.
    void TransactionReleased();

    struct TLibrary {
        void* Handle = nullptr;
        ~TLibrary();
    };

    DriverIntf::TDriverHandle _Handle = nullptr;
    // Aligned, so that the inline kind text and the fields read through pointers are aligned too.
    alignas(8) DriverIntf::TDriverInfo _Info{};
    TRef<ILog> _Log;
    QString _StorageName;
    uint64_t _LoadedAt = 0;
    bool _DateTimeIsUTC = true;
    bool _InTransaction = false;
    TReleaseTransaction _ReleaseTransaction;
    // Unloaded last, after the instance is freed; also when the constructor fails.
    TLibrary _Library;
    alignas(8) DriverIntf::TDriverCreateParameters DataDriverCreateParameters{};
    // What the create parameters point at; unchanged for the object's life.
    QString fHost, fUser, fPassword, fCharset, fConfig;
    QString fDatabaseKey;
    std::mutex fRowsReadLock;
    QHash<QString, int64_t> fRowsRead;
};

// The server's heap, lent to driver libraries for the blocks they hand over (zero-filled).
void* DriverAllocMem(int64_t size);
void* DriverReallocMem(void* pointer, int64_t size);
int32_t DriverFreeMem(void* pointer);

// Value conversions of the boundary. A string or byte payload set by ValueFromVariant points into
// the variant's own storage, so the variant must outlive the driver call; with ATexts a literal
// text is read from a copy kept there instead (a variant that other threads read is never written
// to). Impossible stamp parts (month 13, hour 25) raise EConvertError.
void ValueToVariant(const DriverIntf::TValue& AValue, TVariant& AVariant, bool fromLocalTime);
void ValueFromVariant(DriverIntf::TValue& AValue, const TVariant& AVariant, bool toLocalTime,
                      TDriverTexts* ATexts = nullptr);
TDateTime ToDateTime(const DriverIntf::TDateStamp& AStamp);
TDateTime ToDateTime(const DriverIntf::TTimeStamp& AStamp);
TDateTime ToDateTime(const DriverIntf::TDateTimeStamp& AStamp);
void FromDateTime(TDateTime AValue, DriverIntf::TDateTimeStamp& AStamp);
// The local clock reading of a UTC date-time, and back.
TDateTime UTCToLocalDateTime(TDateTime AValue);
TDateTime LocalToUTCDateTime(TDateTime AValue);

// ---------------------------------------------------------------------------------------------
// The server's handle on one transaction of a loaded driver library: a nesting count so that the
// library's start and commit run only at the outermost level, the library's error texts raised as
// server errors, and statements, procedures, DDL and sequence statements run through the exports.
// A driver transaction is used once: after its outermost Commit or Rollback it has given its
// library transaction back and cannot be started again.

class IDataDriverTransaction : public virtual IUnknown {
public:
    virtual QString Kind() = 0;
    virtual int32_t ID() = 0;
    virtual bool InTransaction() = 0;
    virtual void Start() = 0;
    // Start for a transaction in which only reads follow: at the outermost level the library
    // starts it read-only where it can.
    virtual void StartReadOnly() = 0;
    virtual void Commit() = 0;
    // The first phase of a two-phase commit, at the outermost level only.
    virtual void TryCommit() = 0;
    virtual void Rollback() = 0;
    // The data statements of a query in the storage's dialect; nothing runs. AShort shortens the
    // table aliases of the update and delete statements.
    virtual TSQLs ReadSQLs(IQueryReader* AQuery, bool AShort) = 0;
    virtual TSQL ReadDataSQL(IQueryReader* AQuery, bool AShort) = 0;
    // The read as ExecuteRead runs it; nothing runs.
    virtual TReadStatement ReadStatement(IQueryReader* AQuery, bool AShort) = 0;
    virtual std::vector<TSQL> InsertDataSQL(IQueryReader* AQuery, bool AShort) = 0;
    virtual std::vector<TSQL> UpdateDataSQL(IQueryReader* AQuery, bool AShort) = 0;
    virtual std::vector<TSQL> DeleteDataSQL(IQueryReader* AQuery, bool AShort) = 0;
    // The tables of the schema's data class as the database has them.
    virtual void SchemaRead(ISchema* ASchema) = 0;
    // Each runs its list of the schema through ExecuteDDL and raises one ESchemaError for all
    // the statements that failed.
    virtual void SchemaCreate(ISchemaReader* ASchema) = 0;
    virtual void SchemaDelete(ISchemaReader* ASchema) = 0;
    virtual void SchemaAlter(ISchemaReader* ASchema) = 0;
    virtual void SchemaDrop(ISchemaReader* ASchema) = 0;
    // The text of the drop, create and alter lists; nothing runs.
    virtual QString SchemaDDL(ISchemaReader* ASchema) = 0;
    virtual void SequenceAdd(const QString& AName) = 0;
    virtual void SequenceAlter(const QString& AName, int32_t AStart, int32_t AIncrement) = 0;
    virtual void SequenceDrop(const QString& AName) = 0;
    // Parameters with the kind "out" are output, any other non-empty kind input and output; both
    // are written back by name.
    virtual TRef<IData> ExecuteProcedure(const QString& AProcName, IParameters* AParams) = 0;
    virtual TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams) = 0;
    virtual TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams,
                                   IParameters* AAdditionalParams) = 0;
    // The rows of a read, its access filter applied where it runs apart.
    virtual TRef<IData> ExecuteRead(const TReadStatement& ARead) = 0;
    // Runs in the transaction as it stands: neither starts nor commits.
    virtual void ExecuteDDL(const QString& ASQL, IParameters* AParams) = 0;
};

class TTransaction : public TInterfacedObject, public virtual IDataDriverTransaction {
    Q_GADGET
    QV_OBJECT(TTransaction)
public:
    // Raises when the driver is invalid or the library gives no transaction.
    explicit TTransaction(TDataDriver* ADriver);
    ~TTransaction() override;

    QString Kind() override;
    int32_t ID() override { return _ID; }
    bool InTransaction() override { return _Level.load() > 0; }
    void Start() override;
    void StartReadOnly() override;
    void Commit() override;
    void TryCommit() override;
    void Rollback() override;
    TSQLs ReadSQLs(IQueryReader* AQuery, bool AShort) override;
    TSQL ReadDataSQL(IQueryReader* AQuery, bool AShort) override;
    TReadStatement ReadStatement(IQueryReader* AQuery, bool AShort) override;
    std::vector<TSQL> InsertDataSQL(IQueryReader* AQuery, bool AShort) override;
    std::vector<TSQL> UpdateDataSQL(IQueryReader* AQuery, bool AShort) override;
    std::vector<TSQL> DeleteDataSQL(IQueryReader* AQuery, bool AShort) override;
    void SchemaRead(ISchema* ASchema) override;
    void SchemaCreate(ISchemaReader* ASchema) override;
    void SchemaDelete(ISchemaReader* ASchema) override;
    void SchemaAlter(ISchemaReader* ASchema) override;
    void SchemaDrop(ISchemaReader* ASchema) override;
    QString SchemaDDL(ISchemaReader* ASchema) override;
    void SequenceAdd(const QString& AName) override;
    void SequenceAlter(const QString& AName, int32_t AStart, int32_t AIncrement) override;
    void SequenceDrop(const QString& AName) override;
    TRef<IData> ExecuteProcedure(const QString& AProcName, IParameters* AParams) override;
    TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams) override;
    TRef<IData> ExecuteSQL(const QString& ASQL, IParameters* AParams,
                           IParameters* AAdditionalParams) override;
    TRef<IData> ExecuteRead(const TReadStatement& ARead) override;
    void ExecuteDDL(const QString& ASQL, IParameters* AParams) override;

    // The access stamp of the database as this transaction sees it (started by the caller); none
    // when the database carries none.
    std::optional<TAccessStamp> ReadAccessStamp();

    // The name between the dialect's quote characters; an empty name stays empty. The name must be
    // a plain identifier, so it cannot hold the quote character.
    QString QuoteName(const QString& AName) const;
    // The storage's dialect as the statement and DDL generators read it.
    TSQLDialect Dialect() const;

private:
    // Gives the library transaction back and the driver to its pool.
    void ReleaseTransaction();
    void StartWith(DriverIntf::TStartTransactionFunc AStart);
    QString TransactionErrorText();
    // Runs the statement between a Start and a Commit; any failure rolls back once and is raised again.
    template <class F> TRef<IData> RunStarted(F&& statement);
    // Runs one statement in the started transaction and hands its result to AReadResult; the
    // library's error raised after.
    template <class F>
    void RunStatement(const QString& ASQL, IParameters* AParams, IParameters* AAdditionalParams,
                      TDriverParams& AValues, F&& AReadResult);
    // The library's output values into the callers' parameters of the same names.
    void WriteBackOutputs(const std::vector<DriverIntf::TDriverParameter>& AItems, IParameters* AParams);
    // The schema operations' view of this transaction.
    struct TSchemaTarget SchemaTarget();
    [[noreturn]] void Fail(const QString& AMethod, const QString& ADescription) const;
    // The dialect's sequence templates; raises for a driver without a dialect.
    const DriverIntf::TDriverSequence& SequenceSyntax(const char* AMethod) const;
    // The template with its placeholders filled; ANumberName names the one number placeholder, if any.
    QString SequenceStatement(DriverIntf::PDriverWideStr ATemplate, const QString& AName,
                              QLatin1String ANumberName = QLatin1String(), int32_t ANumber = 0) const;

    TDataDriver* _Driver;
    DriverIntf::TTransactionHandle _Handle = nullptr;
    int32_t _ID = 0;
    std::atomic<int32_t> _Level{0};
    bool fHoldsDriver = false;
};
