// The server transaction: one task's reads and writes across any number of storages. Each storage
// is enlisted the first time an operation touches it, with a driver transaction from its pool;
// transactions nest by a level, and the outermost commit of several storages runs in two phases,
// one pool task per storage. Also the session's list of its explicitly started transactions, and
// the query and schema objects that a transaction executes.
#pragma once

#include "Common/Common.Data.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Query.h"
#include "server/storage/Server.Interfaces.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// ---------------------------------------------------------------------------------------------
// A session's open explicit transactions, in the order they were started.

class TServerTransactions : public TInterfacedObject, public virtual ITransactions {
    Q_GADGET
    QV_OBJECT(TServerTransactions)
public:
    int32_t Count() override { return fList.Count(); }
    TRef<ITransaction> Get(int32_t AIndex) override { return fList.Get(AIndex); }
    // The first one with that identifier; none for 0 or an identifier not registered.
    TRef<ITransaction> GetByID(int64_t AID) override;
    // No check for duplicates.
    void Append(ITransaction* ATransaction) override { fList.Add(TRef<ITransaction>(ATransaction)); }
    // By identity; a transaction not registered changes nothing.
    void Remove(ITransaction* ATransaction) override { fList.Remove(TRef<ITransaction>(ATransaction)); }
    void Clear() { fList.Clear(); }

private:
    TThreadInterfaceList<ITransaction> fList;
};

// ---------------------------------------------------------------------------------------------

class TServerTransactionQuery;
class TServerTransactionSchema;

class TServerTransaction : public TInterfacedObject, public virtual ITransaction {
    Q_GADGET
    QV_OBJECT(TServerTransaction)
public:
    using TDriverTransactions = std::vector<TRef<IDataDriverTransaction>>;
    using TAction = std::function<void(int32_t, IDataDriverTransaction*)>;
    // The query and schema objects it hands out.
    using TQuery = TServerTransactionQuery;
    using TSchema = TServerTransactionSchema;

    // The session is not counted: it outlives the transactions it hands out, and its list holds
    // the registered ones.
    TServerTransaction(IyrServer* AServer, IServerSession* ASession, ILog* ALog);
    ~TServerTransaction() override;

    int64_t ID() override { return fID; }
    QString Name() override { return QString::number(fID); }
    bool InTransaction() override { return fLevel > 0; }
    void Start() override;
    void Commit() override;
    void Rollback() override;

    TRef<IQuery> Query() override;
    TRef<IQuery> Query(const TStorageArray& AStorages, const QString& ATable, const QString& AAlias,
                       bool ACheckSecurity) override;
    TRef<IQuery> Query(const TStorageArray& AStorages, IDataClass* ADataClass, const QString& AAlias,
                       bool ACheckSecurity) override;
    TRef<IData> ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                 IParameters* AParams) override;
    TRef<IData> ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                 const std::vector<TParameterRec>& AParams) override;
    TRef<IData> ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                           IParameters* AParams) override;
    TRef<IData> ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                           const std::vector<TParameterRec>& AParams) override;
    TRef<ISchema> Schema(IStorage* AStorage, IDataClass* ADataClass) override;

    // Opens the transaction when it is not open (marking it automatic) and enlists every storage
    // with a started driver transaction. AReadOnly says the operation only reads: a transaction
    // that it opens itself ends with it, so its driver transactions start read-only.
    void TransactionAutoStart(const TStorageArray& AStorages, bool AReadOnly = false);
    // Commit or Rollback, only when an operation opened the transaction itself.
    void TransactionAutoCommit();
    void TransactionAutoRollback();
    // The enlisted driver transaction of each storage by position; empty for one not enlisted.
    TDriverTransactions GetStorageTransactions(const TStorageArray& AStorages) const;
    // The action once per driver transaction: one runs on the calling thread and its error passes
    // unchanged; several run as pool tasks, every one whatever the others do, and the messages of
    // the failed ones, each followed by CR LF, are raised together in index order.
    void SmartParalelFor(const TAction& AAction) const { SmartParalelFor(fStorageTransactions, AAction); }
    static void SmartParalelFor(const TDriverTransactions& ATransactions, const TAction& AAction);

    // The execution of query objects and direct statements.
    TSQLs ReadSQLs(IStorage* AStorage, IQueryReader* AQuery, bool AShort);
    // The rows of all storages in one table, the first storage's first; none when no storage
    // returned a table.
    TRef<IData> ReadData(const TStorageArray& AStorages, IQueryReader* AQuery);
    // The first storage and the archive storages among the rest, one table each, named after its
    // storage.
    TDataArray ReadManyData(const TStorageArray& AStorages, IQueryReader* AQuery);
    void InsertData(const TStorageArray& AStorages, IQueryReader* AQuery);
    void UpdateData(const TStorageArray& AStorages, IQueryReader* AQuery);
    void DeleteData(const TStorageArray& AStorages, IQueryReader* AQuery);
    // Each on a driver transaction of its own: the server transaction is neither enlisted in nor
    // started.
    void SchemaRead(IStorage* AStorage, ISchema* ASchema);
    void SchemaCreate(IStorage* AStorage, ISchemaReader* ASchema);
    void SchemaAlter(IStorage* AStorage, ISchemaReader* ASchema);
    void SchemaDelete(IStorage* AStorage, ISchemaReader* ASchema);
    void SchemaDrop(IStorage* AStorage, ISchemaReader* ASchema);
    QString SchemaDDL(IStorage* AStorage, ISchemaReader* ASchema);

    // Runs the action once the outermost level has committed; a rollback at any level, or a
    // commit that fails, drops it. Without an open level it runs at once.
    void AfterCommit(std::function<void()> AAction);
    // Runs the action when the outermost level rolls back, when its commit fails or when the
    // transaction goes while a level is open: whatever the levels wrote is gone then, and the action
    // takes back what they did outside the database. A commit of the outermost level drops it; a
    // rollback of an inner level keeps it for the outermost one. Without an open level it is
    // dropped: the statements committed on their own. The action must not raise.
    void OnRollback(std::function<void()> AAction);

    // The identifier most recently handed out in this process; 1 before the first.
    static int64_t LastID();
    int32_t Level() const { return fLevel; }
    bool AutoStarted() const { return fAutoStartTransaction; }
    const TStorageArray& StoragesInTransaction() const { return fStoragesInTransaction; }

private:
    TRef<IyrServer> fServer;
    IServerSession* fSession;
    int64_t fID = 0;
    int32_t fLevel = 0;
    bool fAutoStartTransaction = false;
    TStorageArray fStoragesInTransaction;
    TDriverTransactions fStorageTransactions;
    ILog* fLog;
    std::vector<std::function<void()>> fAfterCommit;
    std::vector<std::function<void()>> fOnRollback;

    // A driver transaction of the storage's pool, or of the pool of the server's storage of that
    // name when the storage is only a description.
    TRef<IDataDriverTransaction> AcquireDriverTransaction(IStorage* AStorage);
    // Ends the outermost level: the lists emptied, the registration removed, the automatic mark
    // cleared.
    void Close();
    // Runs the actions taken out of the list, in the order they came.
    static void RunRollbackActions(std::vector<std::function<void()>>& AActions);
    // Enlisting, the body, then the automatic commit; a failure of the body rolls an automatic
    // transaction back and passes on.
    template <class F> auto Framed(const TStorageArray& AStorages, F&& ABody, bool AReadOnly = false);
    // Each storage's select, built for all before any runs; one table (or none) per position.
    // A row sink armed for the select takes the rows when there is one storage; it is told ASource.
    static TDataArray SelectEach(const TDriverTransactions& ATransactions, IQueryReader* AQuery,
                                 const QString& ASource = QString());
    // Each storage's statements run in order on its own driver transaction.
    void RunStatements(const TStorageArray& AStorages, IQueryReader* AQuery,
                       std::vector<TSQL> (IDataDriverTransaction::*ABuild)(IQueryReader*, bool));
    // Every storage runs the same statement or procedure; the tables merged, each named after its
    // storage first.
    using TRunText = std::function<TRef<IData>(IDataDriverTransaction*, const QString&, IParameters*)>;
    TRef<IData> ExecuteOnEach(const TStorageArray& AStorages, const QString& AText, IParameters* AParams,
                              const TRunText& ARun);
};

// The query object that a server transaction executes; it keeps the transaction alive.
class TServerTransactionQuery : public TQuery {
    Q_GADGET
    QV_OBJECT(TServerTransactionQuery)
public:
    explicit TServerTransactionQuery(TServerTransaction* ATransaction);
    TServerTransactionQuery(TServerTransaction* ATransaction, ISession* ASession,
                            const TStorageArray& AStorages, const QString& ATable, const QString& AAlias,
                            bool ACheckSecurity);
    TServerTransactionQuery(TServerTransaction* ATransaction, ISession* ASession,
                            const TStorageArray& AStorages, IDataClass* ADataClass, const QString& AAlias,
                            bool ACheckSecurity);

    TSQLs ReadSQLs() override;
    TRef<IData> ReadData() override;
    TDataArray ReadDataMany() override;
    void UpdateData() override;
    void InsertData() override;
    void DeleteData() override;
    // A row in the first storage that the query selects (archive storages are not asked).
    bool Exists() override;

private:
    TRef<TServerTransaction> fTransaction;
};

class TServerTransactionSchema : public TSchema {
    Q_GADGET
    QV_OBJECT(TServerTransactionSchema)
public:
    TServerTransactionSchema(TServerTransaction* ATransaction, ISession* ASession, IStorage* AStorage,
                             IDataClass* ADataClass);

    void Read() override;
    // Drop, delete, create and alter, in this order.
    void Write() override;
    QString DDL() override;

private:
    TRef<TServerTransaction> fTransaction;
};
