// The server transaction: one task's reads and writes across any number of storages.
#include "server/storage/Server.Transaction.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "server/storage/Server.Storage.DataDriver.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Identifiers of all transactions of the process; the first one handed out is 2.
std::atomic<int64_t> gTransactionID{1};

// The threads that run the per-storage tasks of transactions. Its tasks only call drivers, so no
// pool thread ever waits on the pool; the calling thread takes part in its own loop as well, so a
// loop finishes even when every pool thread is busy with other loops.
class TTaskPool {
public:
    // The function-local static is built at the first Post, from whichever thread gets there
    // first, and destroyed at process exit, where the destructor joins the threads.
    static TTaskPool& Instance() {
        static TTaskPool pool;
        return pool;
    }

    void Post(std::function<void()> ATask) {
        {
            std::lock_guard<std::mutex> guard(fLock);
            // A thread is added when none is waiting and fewer than 16 exist. It blocks on fLock
            // until this Post has queued the task, so it finds work at once. At 16 busy threads
            // the task stays in the queue until one of them comes back for it.
            if (fThreads.size() < MaxThreads && fIdle == 0) fThreads.emplace_back([this] { Work(); });
            fTasks.push_back(std::move(ATask));
        }
        fWake.notify_one();
    }

    ~TTaskPool() {
        {
            // The flag is set under the lock so that a thread between testing its wait condition
            // and going to sleep cannot miss the wake-up. Queued tasks are still run: Work returns
            // when the queue is empty, not as soon as fStop is set.
            std::lock_guard<std::mutex> guard(fLock);
            fStop = true;
        }
        fWake.notify_all();
        for (std::thread& thread : fThreads)
            thread.join();
    }

private:
    static constexpr size_t MaxThreads = 16;

    // The lock is held throughout except while a task runs. A task must not let an exception out,
    // since that would end the process; TLoop::Run catches everything for this reason.
    void Work() {
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            ++fIdle;
            fWake.wait(lock, [this] { return fStop || !fTasks.empty(); });
            --fIdle;
            // An empty queue after the wait means that fStop ended it. With tasks left, the thread
            // goes on and takes the next one, even while stopping.
            if (fTasks.empty()) return;
            std::function<void()> task = std::move(fTasks.front());
            fTasks.pop_front();
            // Other threads can post and fetch tasks while this one works, which is what makes the
            // loops parallel.
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::function<void()>> fTasks;
    std::vector<std::thread> fThreads;
    // Threads currently inside the wait in Work; guarded by fLock like the queue and fStop.
    size_t fIdle = 0;
    bool fStop = false;
};

// One parallel loop: indices are claimed one by one, by the caller and by the pool tasks alike.
struct TLoop {
    // Both pointers lead into the frame of the SmartParalelFor that made the loop. They stay valid
    // until Done reaches Count, which that call waits for; a helper that starts later finds no
    // index left and does not follow them.
    const TServerTransaction::TDriverTransactions* Transactions;
    const TServerTransaction::TAction* Action;
    // One entry per index, sized before any helper is posted. Each task writes the entry of its
    // own index, so no lock is needed, and the messages can be joined in storage order afterwards.
    std::vector<QString> Errors;
    // The next index to claim. It runs past Count, as each runner needs one failing claim to stop:
    // three indices with three runners leave it at 6.
    std::atomic<int32_t> Next{0};
    int32_t Count = 0;
    std::mutex Lock;
    std::condition_variable AllDone;
    // Finished indices, failed ones included; guarded by Lock. A claimed index still running is
    // not counted yet, so this, and not Next, tells when the caller may go on.
    int32_t Done = 0;
    std::atomic<bool> HasErrors{false};

    // Runs indices until none is left; the loop's pointers are used only for a claimed index.
    void Run() {
        // The atomic increment gives an index to exactly one runner. An error is recorded and the
        // loop goes on, so one failing storage does not keep the others from being tried.
        for (int32_t i = Next.fetch_add(1); i < Count; i = Next.fetch_add(1)) {
            try {
                (*Action)(i, (*Transactions)[size_t(i)].get());
            } catch (const Exception& e) {
                Errors[size_t(i)] = e.Message() + QStringLiteral("\r\n");
                HasErrors = true;
            } catch (const std::exception& e) {
                Errors[size_t(i)] = QString::fromUtf8(e.what()) + QStringLiteral("\r\n");
                HasErrors = true;
            } catch (...) {
                Errors[size_t(i)] = QStringLiteral("Unknown error\r\n");
                HasErrors = true;
            }
            // Taking the lock after the result or error has been written makes both visible to the
            // caller, which reads them once it has seen Done equal Count under the same lock.
            std::lock_guard<std::mutex> guard(Lock);
            if (++Done == Count) AllDone.notify_all();
        }
    }
};

// A read runs read-only unless it is a custom class's own select text, which may call anything.
bool ReadsOnly(IQueryReader* AQuery) {
    // Without a query, without SQL texts of its own or with an empty select text among them, the
    // read counts as read-only.
    const TClassDefinitionSQLs* own = AQuery ? AQuery->Sql() : nullptr;
    return !own || own->GetSelect().isEmpty();
}

// Appends the rows of the later tables to the first one present and returns that same object.
// Empty pointers are skipped: none present gives an empty result, a single one comes back
// untouched. The values are moved, so the later tables must not be used for their contents
// afterwards.
TRef<IData> MergeTables(TDataArray& ATables) {
    TRef<IData> result;
    int64_t total = 0;
    int present = 0;
    for (const TRef<IData>& table : ATables) {
        if (!table) continue;
        if (!result) result = table;
        total += table->GetRecordsCount();
        ++present;
    }
    if (present < 2) return result;
    const int32_t fields = result->GetFieldsCount();
    // A first table without columns has nothing to take the other rows into.
    if (fields == 0) return result;
    // The first free row is noted before the table grows, and the value pointer is fetched after
    // it, because it has to cover the added rows. With 2 rows of 3 columns and a later table of 1
    // row and 2 columns, row is 2, cells 6 and 7 are filled and cell 8 stays unassigned.
    int32_t row = result->GetRecordsCount();
    result->SetRecordsCount(int32_t(total));
    TVariant* target = result->GetValues();
    bool first = true;
    for (const TRef<IData>& table : ATables) {
        if (!table) continue;
        if (first) {
            first = false;
            continue;
        }
        const int32_t rows = table->GetRecordsCount(), sourceFields = table->GetFieldsCount();
        TVariant* source = table->GetValues();
        // Columns the later table lacks stay unassigned.
        const int32_t shared = std::min(fields, sourceFields);
        for (int32_t r = 0; r < rows; ++r, ++row)
            for (int32_t c = 0; c < shared; ++c)
                target[size_t(row) * size_t(fields) + size_t(c)] =
                    std::move(source[size_t(r) * size_t(sourceFields) + size_t(c)]);
    }
    return result;
}

// Builds a temporary parameter list from the records. Output values that a driver writes go into
// this list and do not reach the caller's vector; a caller that needs them has to use the
// overloads taking IParameters.
TRef<IParameters> ParametersOf(const std::vector<TParameterRec>& AParams) {
    TRef<TParameters> params = MakeRef<TParameters>();
    for (const TParameterRec& rec : AParams)
        params->Add(rec.Name, rec.Value, false);
    return TRef<IParameters>(params.get());
}

} // namespace

// ---------------------------------------------------------------------------------------------

TRef<ITransaction> TServerTransactions::GetByID(int64_t AID) {
    return fList.Find([AID](const TRef<ITransaction>& transaction) { return transaction->ID() == AID; });
}

// ---------------------------------------------------------------------------------------------

TServerTransaction::TServerTransaction(IyrServer* AServer, IServerSession* ASession, ILog* ALog)
    : fServer(AServer), fSession(ASession), fLog(ALog) {}

// A transaction dropped while still open takes back what its steps registered through OnRollback,
// and its after-commit actions are discarded unrun. The driver transactions are still held here,
// since members are destroyed after this body. The actions must not throw, as an exception leaving
// a destructor ends the process.
TServerTransaction::~TServerTransaction() {
    if (fLevel > 0) RunRollbackActions(fOnRollback);
}

// Runs the actions in the order of their registration. The list is emptied first, so an action
// that registers another does not change the vector being walked, and a second call does not
// repeat anything.
void TServerTransaction::RunRollbackActions(std::vector<std::function<void()>>& AActions) {
    std::vector<std::function<void()>> actions = std::move(AActions);
    AActions.clear();
    for (const auto& action : actions)
        action();
}

// The identifier handed out last in the whole process, by whichever transaction; 1 as long as none
// was started.
int64_t TServerTransaction::LastID() {
    return gTransactionID.load();
}

// Calls nest by counting. The outermost one draws a new identifier, so an object used again after
// a commit gets another: the counter goes from 1 to 2 and the first transaction is 2.
// TransactionAutoStart has to set its mark before calling this, or the short-lived transaction
// would be entered in the session's list.
void TServerTransaction::Start() {
    if (fLevel == 0) {
        fID = gTransactionID.fetch_add(1) + 1;
        if (!fAutoStartTransaction && fSession) fSession->Transactions()->Append(this);
    }
    ++fLevel;
}

// Releases the driver transactions and leaves the session's list. The two vectors are parallel, a
// storage and its driver transaction sharing one index, and must be emptied together.
void TServerTransaction::Close() {
    fStoragesInTransaction.clear();
    fStorageTransactions.clear();
    if (!fAutoStartTransaction && fSession) fSession->Transactions()->Remove(this);
    // The mark belongs to the transaction that the operation opened: a later Start on the same
    // object is an explicit one again.
    fAutoStartTransaction = false;
}

// Start, Start, Commit, Commit takes the level through 1, 2, 1, 0, and just the last call reaches
// the drivers. Calling it without an open transaction does nothing.
void TServerTransaction::Commit() {
    if (fLevel == 0) return;
    // With several storages each is asked through TryCommit before Commit runs on any of them. A
    // refusal throws while the level is still 1, so the transaction stays open and can be rolled
    // back. A single storage has nobody to agree with and skips this round.
    if (fLevel == 1 && fStorageTransactions.size() > 1)
        SmartParalelFor([](int32_t, IDataDriverTransaction* transaction) { transaction->TryCommit(); });
    if (--fLevel > 0) return;
    // Both lists are taken out before the drivers commit, so that an action which starts this
    // object again registers into fresh lists. If the commit throws, the after-commit actions go
    // away with this local without having run.
    std::vector<std::function<void()>> after = std::move(fAfterCommit);
    fAfterCommit.clear();
    std::vector<std::function<void()>> undo = std::move(fOnRollback);
    fOnRollback.clear();
    {
        // A failed commit closes, then takes back what the steps left outside the database.
        TScopeGuard takeBack([&] { RunRollbackActions(undo); });
        // Guards run in reverse order of declaration, so this one must come after takeBack for the
        // closing to come first. It also runs on success, and the level is already 0: a Rollback
        // called after a failed commit finds nothing to do.
        const TScopeGuard close([this] { Close(); });
        SmartParalelFor([](int32_t, IDataDriverTransaction* transaction) { transaction->Commit(); });
        takeBack.Dismiss();
    }
    // The transaction is closed by now, so an action may start a new one on this object. An action
    // that throws keeps the following ones from running and its error leaves Commit, although the
    // data is already committed.
    for (const auto& action : after)
        action();
}

// Outside a transaction there is nothing to wait for and the action runs at once. Inside, it waits
// for the outermost commit, whatever level registered it.
void TServerTransaction::AfterCommit(std::function<void()> AAction) {
    if (fLevel == 0) {
        AAction();
        return;
    }
    fAfterCommit.push_back(std::move(AAction));
}

// Outside a transaction the action is dropped without being run, as no rollback will come that
// could call for it.
void TServerTransaction::OnRollback(std::function<void()> AAction) {
    if (fLevel > 0) fOnRollback.push_back(std::move(AAction));
}

// An inner call counts the level down and leaves the driver transactions open for the outermost
// call. The pending after-commit actions are discarded at whatever level this happens.
void TServerTransaction::Rollback() {
    if (fLevel == 0) return;
    fAfterCommit.clear();
    if (--fLevel > 0) return;
    // Closed first, then what the steps left outside the database is taken back, failed or not.
    const TScopeGuard takeBack([this] { RunRollbackActions(fOnRollback); });
    const TScopeGuard close([this] { Close(); });
    SmartParalelFor([](int32_t, IDataDriverTransaction* transaction) { transaction->Rollback(); });
}

// Accepts storage objects that are not the server's own: when the given one offers no server data
// storage, the server's storage of the same name is used. Each call takes another driver
// transaction from the pool and may wait for a free slot. The caller decides whether it joins this
// transaction or is released straight away.
TRef<IDataDriverTransaction> TServerTransaction::AcquireDriverTransaction(IStorage* AStorage) {
    TRef<IServerDataStorage> dataStorage(dynamic_cast<IServerDataStorage*>(AStorage->GetDataStorage().get()));
    if (!dataStorage) {
        TRef<IServerStorages> storages = fServer ? fServer->GetStorages() : nullptr;
        TRef<IStorage> own = storages ? storages->GetByName(AStorage->GetName()) : nullptr;
        if (own) dataStorage = dynamic_cast<IServerDataStorage*>(own->GetDataStorage().get());
    }
    if (!dataStorage)
        throw EServerError(QStringLiteral("TServerTransaction"),
                           QStringLiteral("Transaction.AcquireTransaction"), 0, esError,
                           QStringLiteral("No data storage for storage ") + AStorage->GetName());
    return dataStorage->AcquireTransaction(fLog);
}

// Storages join when an operation first touches them, so an explicit transaction holds driver
// transactions just for those it has used.
void TServerTransaction::TransactionAutoStart(const TStorageArray& AStorages, bool AReadOnly) {
    bool readOnly = false;
    if (!InTransaction()) {
        fAutoStartTransaction = true;
        Start();
        // The wish for read-only counts only when this call opened the transaction. In one that
        // was already open, a later operation may write through the same driver transaction, so it
        // is started for writing even if a read comes first.
        readOnly = AReadOnly;
    }
    for (const TRef<IStorage>& storage : AStorages) {
        const auto found = std::find(fStoragesInTransaction.begin(), fStoragesInTransaction.end(), storage);
        IDataDriverTransaction* transaction;
        if (found != fStoragesInTransaction.end()) {
            transaction = fStorageTransactions[size_t(found - fStoragesInTransaction.begin())].get();
        } else {
            TRef<IDataDriverTransaction> acquired = AcquireDriverTransaction(storage.get());
            fStoragesInTransaction.push_back(storage);
            fStorageTransactions.push_back(acquired);
            transaction = acquired.get();
        }
        // A storage that joined in an earlier operation goes on in the driver transaction it
        // already has, which lets a read see the writes made before it.
        if (transaction->InTransaction()) continue;
        if (readOnly)
            transaction->StartReadOnly();
        else
            transaction->Start();
    }
}

// Ends just what an operation opened for itself. In an explicit transaction the mark is not set
// and the decision stays with whoever called Start; the same holds for the automatic rollback.
void TServerTransaction::TransactionAutoCommit() {
    if (fAutoStartTransaction) Commit();
}

void TServerTransaction::TransactionAutoRollback() {
    if (fAutoStartTransaction) Rollback();
}

TServerTransaction::TDriverTransactions
TServerTransaction::GetStorageTransactions(const TStorageArray& AStorages) const {
    // The result follows the order of AStorages, not that of joining: with A and B joined, asking
    // for B alone gives one entry, taken from index 1. A storage that has not joined leaves an
    // empty entry, so TransactionAutoStart has to come first.
    TDriverTransactions result(AStorages.size());
    for (size_t k = 0; k < AStorages.size(); ++k) {
        const auto found =
            std::find(fStoragesInTransaction.begin(), fStoragesInTransaction.end(), AStorages[k]);
        if (found != fStoragesInTransaction.end())
            result[k] = fStorageTransactions[size_t(found - fStoragesInTransaction.begin())];
    }
    return result;
}

// Runs the action once per transaction and returns when all runs have ended. A single transaction
// is handled directly on the calling thread, and its exception passes through with its type. With
// several, the failures are collected and raised as one Exception whose text joins the messages in
// index order.
void TServerTransaction::SmartParalelFor(const TDriverTransactions& ATransactions, const TAction& AAction) {
    if (ATransactions.empty()) return;
    if (ATransactions.size() == 1) {
        AAction(0, ATransactions[0].get());
        return;
    }
    auto loop = std::make_shared<TLoop>();
    loop->Transactions = &ATransactions;
    loop->Action = &AAction;
    loop->Count = int32_t(ATransactions.size());
    loop->Errors.resize(ATransactions.size());
    // The caller runs indices too, so one helper fewer than indices.
    for (int32_t i = 1; i < loop->Count; ++i)
        TTaskPool::Instance().Post([loop] { loop->Run(); });
    // When this returns every index is claimed, but some may still be running on pool threads. The
    // wait below covers them; helpers still in the queue do not hold it up.
    loop->Run();
    {
        std::unique_lock<std::mutex> lock(loop->Lock);
        loop->AllDone.wait(lock, [&] { return loop->Done == loop->Count; });
    }
    if (!loop->HasErrors) return;
    QString message;
    for (const QString& error : loop->Errors)
        message += error;
    throw Exception(message);
}

// ---------------------------------------------------------------------------------------------
// Execution

template <class F> auto TServerTransaction::Framed(const TStorageArray& AStorages, F&& ABody, bool AReadOnly) {
    // The frame of the operations: join the storages, run the body, commit if the transaction is
    // the operation's own. The body has to return a value, even a dummy one, because it is kept
    // across the commit.
    TransactionAutoStart(AStorages, AReadOnly);
    // The operation's own error is what the caller hears about, not a failing rollback.
    TScopeGuard rollback([this] { TransactionAutoRollback(); });
    auto result = ABody(GetStorageTransactions(AStorages));
    // The guard stays armed during the commit. If a storage refuses in TryCommit, the transaction
    // is still open and gets rolled back; if Commit itself fails, Close has already reset the mark
    // and the guard does nothing. In an explicit transaction an error leaves the transaction open
    // for its owner.
    TransactionAutoCommit();
    rollback.Dismiss();
    return result;
}

// The statement texts are built by the storage's own driver, so even this needs a driver
// transaction.
TSQLs TServerTransaction::ReadSQLs(IStorage* AStorage, IQueryReader* AQuery, bool AShort) {
    return Framed({TRef<IStorage>(AStorage)}, [&](const TDriverTransactions& transactions) {
        return transactions[0]->ReadSQLs(AQuery, AShort);
    });
}

TDataArray TServerTransaction::SelectEach(const TDriverTransactions& ATransactions, IQueryReader* AQuery,
                                          const QString& ASource) {
    // Every statement is built before any storage runs one.
    std::vector<TReadStatement> statements;
    statements.reserve(ATransactions.size());
    for (const TRef<IDataDriverTransaction>& transaction : ATransactions)
        statements.push_back(transaction->ReadStatement(AQuery, true));
    // A sink armed for this select takes the rows of a single storage; rows of several storages
    // are merged or listed whole.
    TRowSink* sink = TRowSinkScope::TakeArmed(AQuery);
    // The sink has been taken from the query by now, whether it is used or not.
    if (ATransactions.size() != 1) sink = nullptr;
    if (sink) sink->Source = ASource;
    TDataArray tables(ATransactions.size());
    SmartParalelFor(ATransactions, [&](int32_t i, IDataDriverTransaction* transaction) {
        // Activated inside the action, so that it is set on the thread that executes the read and
        // ends with it.
        const TRowSinkScope::TActive active(sink);
        tables[size_t(i)] = transaction->ExecuteRead(statements[size_t(i)]);
    });
    return tables;
}

// Rows come in the order of the storages, all in the table of the first storage that returned one.
// Without storages the result is empty and no transaction is opened.
TRef<IData> TServerTransaction::ReadData(const TStorageArray& AStorages, IQueryReader* AQuery) {
    if (AStorages.empty()) return nullptr;
    return Framed(
        AStorages,
        [&](const TDriverTransactions& transactions) {
            TDataArray tables = SelectEach(transactions, AQuery);
            return MergeTables(tables);
        },
        ReadsOnly(AQuery));
}

TDataArray TServerTransaction::ReadManyData(const TStorageArray& AStorages, IQueryReader* AQuery) {
    if (AStorages.empty()) return {};
    // The first storage is read whatever its type; of the others, those of type A join it. The
    // body works with this shortened list, so its indices must not be used on AStorages.
    TStorageArray storages{AStorages[0]};
    for (size_t i = 1; i < AStorages.size(); ++i)
        if (AStorages[i]->GetType() == TStorageType(u'A')) storages.push_back(AStorages[i]);
    return Framed(
        storages,
        [&](const TDriverTransactions& transactions) {
            TDataArray tables = SelectEach(transactions, AQuery, storages[0]->GetName());
            TDataArray result;
            for (size_t i = 0; i < tables.size(); ++i) {
                if (!tables[i]) continue;
                // Storages without a table are left out, so positions in the result need not match
                // those of the storages; the source name tells where a table came from.
                tables[i]->SetSource(storages[i]->GetName());
                result.push_back(tables[i]);
            }
            return result;
        },
        ReadsOnly(AQuery));
}

// The member pointer selects the insert, update or delete builder; the rest is common to the
// three. Statements of one storage run one after another in the order built, while the storages
// run side by side. The first failing statement ends the work on its storage.
void TServerTransaction::RunStatements(const TStorageArray& AStorages, IQueryReader* AQuery,
                                       std::vector<TSQL> (IDataDriverTransaction::*ABuild)(IQueryReader*,
                                                                                           bool)) {
    if (AStorages.empty()) return;
    Framed(AStorages, [&](const TDriverTransactions& transactions) {
        // All storages' statements are built before any is executed, so an error in building
        // leaves the databases as they were.
        std::vector<std::vector<TSQL>> statements;
        statements.reserve(transactions.size());
        for (const TRef<IDataDriverTransaction>& transaction : transactions)
            statements.push_back((transaction.get()->*ABuild)(AQuery, true));
        SmartParalelFor(transactions, [&](int32_t i, IDataDriverTransaction* transaction) {
            for (const TSQL& sql : statements[size_t(i)])
                transaction->ExecuteSQL(sql.SQL, sql.Params.get(), sql.AdditionalParams.get());
        });
        // Framed stores the body's result, so a value is needed though nobody reads it.
        return 0;
    });
}

void TServerTransaction::InsertData(const TStorageArray& AStorages, IQueryReader* AQuery) {
    RunStatements(AStorages, AQuery, &IDataDriverTransaction::InsertDataSQL);
}

void TServerTransaction::UpdateData(const TStorageArray& AStorages, IQueryReader* AQuery) {
    RunStatements(AStorages, AQuery, &IDataDriverTransaction::UpdateDataSQL);
}

void TServerTransaction::DeleteData(const TStorageArray& AStorages, IQueryReader* AQuery) {
    RunStatements(AStorages, AQuery, &IDataDriverTransaction::DeleteDataSQL);
}

// Runs the same text or procedure on each storage and merges the tables. With one storage the
// driver works on the caller's parameters directly; with several, the caller's parameters are
// overwritten from the first storage's copy, and not at all when any storage failed.
TRef<IData> TServerTransaction::ExecuteOnEach(const TStorageArray& AStorages, const QString& AText,
                                              IParameters* AParams, const TRunText& ARun) {
    if (AStorages.empty()) return nullptr;
    return Framed(AStorages, [&](const TDriverTransactions& transactions) {
        // Drivers read the text and the values in place, which may detach them: with several
        // storages every task gets copies of its own, made here.
        const size_t count = transactions.size();
        std::vector<QString> texts(count > 1 ? count : 0, AText);
        std::vector<TRef<IParameters>> params(count > 1 && AParams ? count : 0);
        for (TRef<IParameters>& copy : params) {
            copy = MakeRef<TParameters>().get();
            copy->Assign(AParams);
        }
        TDataArray tables(count);
        SmartParalelFor(transactions, [&](int32_t i, IDataDriverTransaction* transaction) {
            const size_t k = size_t(i);
            tables[k] = ARun(transaction, texts.empty() ? AText : texts[k],
                             params.empty() ? AParams : params[k].get());
            // Merging keeps the first table present, so a merged result carries that storage's
            // name for all its rows.
            if (tables[k]) tables[k]->SetSource(AStorages[k]->GetName());
        });
        // Output values come back from the first storage.
        if (!params.empty()) AParams->Assign(params[0].get());
        return MergeTables(tables);
    });
}

TRef<IData> TServerTransaction::ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                                           IParameters* AParams) {
    return ExecuteOnEach(AStorages, ASQL, AParams,
                         [](IDataDriverTransaction* transaction, const QString& text, IParameters* params) {
                             return transaction->ExecuteSQL(text, params);
                         });
}

TRef<IData> TServerTransaction::ExecuteSQL(const TStorageArray& AStorages, const QString& ASQL,
                                           const std::vector<TParameterRec>& AParams) {
    // The temporary list lives until the inner call has returned, which is as long as the drivers
    // need it.
    return ExecuteSQL(AStorages, ASQL, ParametersOf(AParams).get());
}

TRef<IData> TServerTransaction::ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                                 IParameters* AParams) {
    return ExecuteOnEach(AStorages, AProcedure, AParams,
                         [](IDataDriverTransaction* transaction, const QString& name, IParameters* params) {
                             return transaction->ExecuteProcedure(name, params);
                         });
}

TRef<IData> TServerTransaction::ExecuteProcedure(const TStorageArray& AStorages, const QString& AProcedure,
                                                 const std::vector<TParameterRec>& AParams) {
    return ExecuteProcedure(AStorages, AProcedure, ParametersOf(AParams).get());
}

// This and the schema methods below work on a driver transaction of their own that is released
// when the call ends. It does not join the storages of this transaction, so Commit and Rollback
// here do not cover it, and it counts against the pool beside one already held for the storage.
void TServerTransaction::SchemaRead(IStorage* AStorage, ISchema* ASchema) {
    AcquireDriverTransaction(AStorage)->SchemaRead(ASchema);
}

void TServerTransaction::SchemaCreate(IStorage* AStorage, ISchemaReader* ASchema) {
    AcquireDriverTransaction(AStorage)->SchemaCreate(ASchema);
}

void TServerTransaction::SchemaAlter(IStorage* AStorage, ISchemaReader* ASchema) {
    AcquireDriverTransaction(AStorage)->SchemaAlter(ASchema);
}

void TServerTransaction::SchemaDelete(IStorage* AStorage, ISchemaReader* ASchema) {
    AcquireDriverTransaction(AStorage)->SchemaDelete(ASchema);
}

void TServerTransaction::SchemaDrop(IStorage* AStorage, ISchemaReader* ASchema) {
    AcquireDriverTransaction(AStorage)->SchemaDrop(ASchema);
}

QString TServerTransaction::SchemaDDL(IStorage* AStorage, ISchemaReader* ASchema) {
    return AcquireDriverTransaction(AStorage)->SchemaDDL(ASchema);
}

// ---------------------------------------------------------------------------------------------
// Query and schema objects

TRef<IQuery> TServerTransaction::Query() {
    // A query without session or storages; those have to be set before ReadSQLs can build
    // anything.
    return TRef<IQuery>(new TServerTransactionQuery(this));
}

TRef<IQuery> TServerTransaction::Query(const TStorageArray& AStorages, const QString& ATable,
                                       const QString& AAlias, bool ACheckSecurity) {
    return TRef<IQuery>(new TServerTransactionQuery(this, dynamic_cast<ISession*>(fSession), AStorages,
                                                    ATable, AAlias, ACheckSecurity));
}

TRef<IQuery> TServerTransaction::Query(const TStorageArray& AStorages, IDataClass* ADataClass,
                                       const QString& AAlias, bool ACheckSecurity) {
    return TRef<IQuery>(new TServerTransactionQuery(this, dynamic_cast<ISession*>(fSession), AStorages,
                                                    ADataClass, AAlias, ACheckSecurity));
}

TRef<ISchema> TServerTransaction::Schema(IStorage* AStorage, IDataClass* ADataClass) {
    return TRef<ISchema>(
        new TServerTransactionSchema(this, dynamic_cast<ISession*>(fSession), AStorage, ADataClass));
}

TServerTransactionQuery::TServerTransactionQuery(TServerTransaction* ATransaction)
    : fTransaction(ATransaction) {}

TServerTransactionQuery::TServerTransactionQuery(TServerTransaction* ATransaction, ISession* ASession,
                                                 const TStorageArray& AStorages, const QString& ATable,
                                                 const QString& AAlias, bool ACheckSecurity)
    : TQuery(ASession, AStorages, ATable, AAlias, ACheckSecurity), fTransaction(ATransaction) {}

TServerTransactionQuery::TServerTransactionQuery(TServerTransaction* ATransaction, ISession* ASession,
                                                 const TStorageArray& AStorages, IDataClass* ADataClass,
                                                 const QString& AAlias, bool ACheckSecurity)
    : TQuery(ASession, AStorages, ADataClass, AAlias, ACheckSecurity), fTransaction(ATransaction) {}

TSQLs TServerTransactionQuery::ReadSQLs() {
    const TStorageArray storages = Storages();
    // Statements are built for the first storage alone, so there has to be one. The reading and
    // writing methods accept an empty list and simply do nothing.
    if (storages.empty())
        throw Exception(QStringLiteral("The query has no storage to build its statements for"));
    return fTransaction->ReadSQLs(storages[0].get(), this, true);
}

// This and the following methods hand the query itself to the transaction as the reader, so what
// the drivers see is its state at the time of the call.
TRef<IData> TServerTransactionQuery::ReadData() {
    return fTransaction->ReadData(Storages(), this);
}

TDataArray TServerTransactionQuery::ReadDataMany() {
    return fTransaction->ReadManyData(Storages(), this);
}

void TServerTransactionQuery::UpdateData() {
    fTransaction->UpdateData(Storages(), this);
}

void TServerTransactionQuery::InsertData() {
    fTransaction->InsertData(Storages(), this);
}

void TServerTransactionQuery::DeleteData() {
    fTransaction->DeleteData(Storages(), this);
}

bool TServerTransactionQuery::Exists() {
    // One row is enough for the answer. The limit is set on this query itself and stays in force
    // for later reads with it.
    Limit(1);
    // A query that names its columns already (a class table read over the protocol gets the class's
    // fields) is asked for those: a statement cannot take "*" beside them.
    const TDataArray tables =
        Select(SelectFields()->Count() > 0 ? TStringDynArray{} : TStringDynArray{QStringLiteral("*")});
    return !tables.empty() && tables[0]->GetRecordsCount() > 0;
}

TServerTransactionSchema::TServerTransactionSchema(TServerTransaction* ATransaction, ISession* ASession,
                                                   IStorage* AStorage, IDataClass* ADataClass)
    : TSchema(ASession, AStorage, ADataClass), fTransaction(ATransaction) {}

void TServerTransactionSchema::Read() {
    fTransaction->SchemaRead(Storage().get(), this);
}

void TServerTransactionSchema::Write() {
    // The reference keeps the storage alive over all four steps. They run in this fixed order,
    // each on a driver transaction of its own; one that throws ends the sequence with the earlier
    // steps already carried out.
    const TRef<IStorage> storage = Storage();
    fTransaction->SchemaDrop(storage.get(), this);
    fTransaction->SchemaDelete(storage.get(), this);
    fTransaction->SchemaCreate(storage.get(), this);
    fTransaction->SchemaAlter(storage.get(), this);
}

QString TServerTransactionSchema::DDL() {
    return fTransaction->SchemaDDL(Storage().get(), this);
}
