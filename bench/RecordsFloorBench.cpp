// Records added and read back by 64 clients at once, each on a connection of its own, on one
// embedded database: through the Firebird driver's exports (the statements as the server hands
// them over, one driver object per client as its storage pool lends them), and the floor, the same
// inserts and reads through the client library's own interface with the statements prepared once
// per connection, one transaction per insert and a read-only one per read. A third case is the
// floor with every statement prepared anew. Each iteration of a client is one insert and one read
// of the row it inserted; "page_writes" is the database's page writes per iteration.
//
//   bench.RecordsFloorBench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "bench/DriverBenchSupport.h"
#include "bench/FirebirdBenchSupport.h"

#include <firebird/Interface.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

using namespace DriverBench;

namespace {

// Times an insert followed by a read of the same row against one shared Firebird database, either
// through the driver's exported functions or straight through the client library. Bench() builds
// the database, its table and the 64 driver handles on first use. DriverAddRead borrows one of
// those handles per thread, while RawAddRead opens an attachment of its own and serves both raw
// benchmarks, its flag choosing when statements are prepared. All cases draw keys from gNextKey,
// commit the insert before starting the read, and wrap their loop in a TPageWriteCount.
constexpr int Clients = 64;
constexpr const char* InsertUtf8 =
    "INSERT INTO REC (ID, NAME, EMAIL, QTY, CREATED) VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP)";
constexpr const char* SelectUtf8 = "SELECT ID, NAME, EMAIL, QTY, CREATED FROM REC WHERE ID = ?";
constexpr const char16_t* Insert =
    u"INSERT INTO REC (ID, NAME, EMAIL, QTY, CREATED) VALUES (:ID, :NAME, :EMAIL, :QTY, CURRENT_TIMESTAMP)";
constexpr const char16_t* Select = u"SELECT ID, NAME, EMAIL, QTY, CREATED FROM REC WHERE ID = :ID";

// Row keys of all cases, drawn from one counter so that no two inserts meet.
std::atomic<int64_t> gNextKey{1};

// State shared by all benchmark threads. The destructor body frees the driver handles before the
// members are destroyed, so the temporary database and the export table still exist while
// FreeDriver runs.
struct TBench {
    TExports X{QUORVANE_FIREBIRD_DRIVER};
    TStartTransactionFunc StartRead = nullptr;
    TTempDatabase Db{"fbfloor", "floor.fdb"};
    std::array<TDriverHandle, Clients> Drivers{};

    TBench() {
        void* library = dlopen(QUORVANE_FIREBIRD_DRIVER, RTLD_NOW | RTLD_LOCAL);
        // StartRead stays null if the library cannot be loaded or lacks this export; DriverAddRead
        // then starts its reads with the ordinary StartTransaction. The line printed below tells
        // which of the two a run measured.
        StartRead = library
                        ? reinterpret_cast<TStartTransactionFunc>(dlsym(library, "StartReadOnlyTransaction"))
                        : nullptr;
        for (TDriverHandle& driver : Drivers) {
            driver = Db.Open(X);
        }
        // One handle is enough to create the table, as all of them are opened on the same
        // database. ID is exactly as wide as the 32 characters KeyText produces.
        X.DDL(Drivers[0], u"CREATE TABLE REC (ID VARCHAR(32) NOT NULL PRIMARY KEY, NAME VARCHAR(80), "
                          u"EMAIL VARCHAR(80), QTY INTEGER, CREATED TIMESTAMP)");
        std::printf("read-only starts through the driver: %s\n", StartRead ? "yes" : "no");
    }

    ~TBench() {
        for (TDriverHandle driver : Drivers)
            X.FreeDriver(driver);
    }
};

TBench& Bench() {
    // Initialisation of a local static is thread-safe, so when the 64 threads arrive together one
    // runs the constructor and the others wait for it to finish.
    static TBench bench;
    return bench;
}

// Page writes per iteration of all clients, counted by the first client around its loop (the
// others run beside it for the same time).
class TPageWriteCount {
public:
    // Construct this right before the loop: a client's own attaching and preparing then falls
    // outside its count.
    explicit TPageWriteCount(benchmark::State& state)
        : fState(state), fBefore(state.thread_index() == 0 ? PageWrites(Bench().Db.Path) : 0) {}
    void Done() {
        const double writes =
            fState.thread_index() == 0 ? double(PageWrites(Bench().Db.Path) - fBefore) : 0.0;
        // Counters are summed over the threads and then divided by the iterations of all threads.
        // The other threads therefore report 0; if each reported the difference, the database-wide
        // figure would be counted 64 times.
        fState.counters["page_writes"] = benchmark::Counter(writes, benchmark::Counter::kAvgIterations);
    }

private:
    benchmark::State& fState;
    int64_t fBefore;
};

std::string KeyText(int64_t key) {
    // Room for 32 digits and the terminator. Key 42 becomes thirty zeros followed by 42, and the
    // longest int64_t, 19 digits, still fits.
    char text[33];
    std::snprintf(text, sizeof text, "%032lld", static_cast<long long>(key));
    return text;
}

// The value only points at the characters of the text, so the string must outlive every use of the
// value; a temporary must not be passed. Size counts UTF-16 units, not bytes.
TValue WideValue(const std::u16string& text) {
    TValue v{};
    v.Type = vtWideString;
    v.AsWideString.Size = uint32_t(text.size());
    v.AsWideString.Data = text.data();
    return v;
}

void DriverAddRead(benchmark::State& state) {
    TBench& b = Bench();
    TDriverHandle driver = b.Drivers[size_t(state.thread_index()) % Clients];
    TPageWriteCount pages(state);
    for (auto _ : state) {
        const int64_t key = gNextKey.fetch_add(1);
        // Named locals rather than temporaries, because params keeps pointers into them and is
        // used again for the select.
        const std::u16string id = Wide(KeyText(key)), name = u"Name of record " + Wide(std::to_string(key)),
                             email = u"user" + Wide(std::to_string(key)) + u"@example.org";
        TDriverParameter params[4] = {{u"ID", DRIVER_PARAM_IN, WideValue(id)},
                                      {u"NAME", DRIVER_PARAM_IN, WideValue(name)},
                                      {u"EMAIL", DRIVER_PARAM_IN, WideValue(email)},
                                      {u"QTY", DRIVER_PARAM_IN, {}}};
        // QTY starts out as an empty value and gets its type and number here; key 12345 stores
        // 345.
        params[3].Value.Type = vtInt32;
        params[3].Value.AsInt32 = int32_t(key % 1000);
        TTransactionHandle t = b.X.CreateTransaction(driver);
        b.X.StartTransaction(t);
        TDriverResult info{};
        TSQLResultHandle result = b.X.ExecuteSQL(t, Insert, params, 4, &info);
        b.X.FreeSQLResult(result);
        // Success is a null or an empty error text. The outcome is only acted on after the read,
        // so both transactions are finished and freed before the loop is left.
        const bool inserted = !info.Error || !*info.Error;
        b.X.Commit(t);
        b.X.FreeTransaction(t);

        t = b.X.CreateTransaction(driver);
        (b.StartRead ? b.StartRead : b.X.StartTransaction)(t);
        TDriverResult read{};
        // A count of 1 passes just the first parameter, which is why ID has to stay at the front
        // of params.
        result = b.X.ExecuteSQL(t, Select, params, 1, &read);
        TValue row[5];
        int32_t fetched = 0;
        // Without a result holding exactly one row, fetched stays 0 and the check below reports
        // the failure.
        if (result && read.Fetched == 1) b.X.ReadSQLResult(result, row, &fetched);
        b.X.FreeSQLResult(result);
        b.X.Commit(t);
        b.X.FreeTransaction(t);
        if (!inserted || fetched != 1) {
            state.SkipWithError("an insert or its read failed");
            // SkipWithError does not end a range-based benchmark loop by itself, hence the break;
            // the page count after the loop is still completed.
            break;
        }
    }
    pages.Done();
    state.SetItemsProcessed(state.iterations());
}

// The client library's side: one attachment per client with its two statements.
struct TRawClient {
    Firebird::IAttachment* Attachment = nullptr;
    // Both statements stay null when each iteration prepares its own, and the cleanup at the end
    // relies on that.
    Firebird::IStatement* InsertStatement = nullptr;
    Firebird::IStatement* SelectStatement = nullptr;
};

void RawAddRead(benchmark::State& state, bool prepareEach) {
    using namespace Firebird;
    TBench& b = Bench();
    IMaster* master = fb_get_master_interface();
    // Calls given this wrapper throw an FbException when Firebird reports an error, so the code
    // below has no status test after each call.
    ThrowStatusWrapper status(master->getStatus());
    IProvider* provider = master->getDispatcher();
    IXpbBuilder* dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    TRawClient c;
    c.Attachment = provider->attachDatabase(&status, b.Db.Path.c_str(), dpb->getBufferLength(&status),
                                            dpb->getBuffer(&status));
    dpb->dispose();
    // Read committed with record versions lets a read take the latest committed version of a row
    // instead of waiting for another client's uncommitted one. The two blocks differ only in write
    // against read access.
    static const unsigned char writeTpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                             isc_tpb_rec_version, isc_tpb_wait};
    static const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_wait};
    // Needs an attached database and a live transaction. Length 0 means the SQL text is
    // null-terminated, and the flag fetches the metadata along with the prepare, ahead of
    // getOutputMetadata.
    auto prepare = [&](ITransaction* t, const char* sql) {
        return c.Attachment->prepare(&status, t, 0, sql, SQL_DIALECT_V6,
                                     IStatement::PREPARE_PREFETCH_METADATA);
    };
    // The input message: ID, NAME, EMAIL as counted UTF-8 texts, QTY as an integer.
    IMetadataBuilder* builder = master->getMetadataBuilder(&status, 4);
    for (unsigned i = 0; i < 3; ++i) {
        // The added 1 marks the field as nullable, so the message carries a null indicator for it,
        // which has to be filled in as well.
        builder->setType(&status, i, SQL_VARYING + 1);
        // Lengths are in bytes: 80 characters of up to 4 bytes each make 320, not counting the
        // length prefix.
        builder->setLength(&status, i, 80 * 4);
        builder->setCharSet(&status, i, 4);
    }
    builder->setType(&status, 3, SQL_LONG + 1);
    builder->setLength(&status, 3, 4);
    IMessageMetadata* insertMeta = builder->getMetadata(&status);
    builder->release();
    // The select takes a message of its own with the key as sole field, 32 * 4 = 128 bytes at
    // most.
    IMetadataBuilder* keyBuilder = master->getMetadataBuilder(&status, 1);
    keyBuilder->setType(&status, 0, SQL_VARYING + 1);
    keyBuilder->setLength(&status, 0, 32 * 4);
    keyBuilder->setCharSet(&status, 0, 4);
    IMessageMetadata* keyMeta = keyBuilder->getMetadata(&status);
    keyBuilder->release();
    std::vector<unsigned char> input(insertMeta->getMessageLength(&status)),
        key(keyMeta->getMessageLength(&status));
    // A varying field is a two-byte length followed by the bytes, without a terminator; "Name of
    // record 42" is stored as 17 and then 17 bytes. An indicator of 0 means not null. The text
    // must fit the length declared for the field, as nothing here cuts it.
    auto putText = [&](std::vector<unsigned char>& message, IMessageMetadata* meta, unsigned i,
                       const std::string& text) {
        const uint16_t length = uint16_t(text.size());
        std::memcpy(message.data() + meta->getOffset(&status, i), &length, sizeof length);
        std::memcpy(message.data() + meta->getOffset(&status, i) + sizeof length, text.data(), text.size());
        const short null = 0;
        std::memcpy(message.data() + meta->getNullOffset(&status, i), &null, sizeof null);
    };
    if (!prepareEach) {
        ITransaction* t = c.Attachment->startTransaction(&status, sizeof writeTpb, writeTpb);
        c.InsertStatement = prepare(t, InsertUtf8);
        c.SelectStatement = prepare(t, SelectUtf8);
        // Prepared statements belong to the attachment, so they survive this commit and can run in
        // later transactions.
        t->commit(&status);
    }
    TPageWriteCount pages(state);
    for (auto _ : state) {
        const int64_t k = gNextKey.fetch_add(1);
        const std::string id = KeyText(k);
        putText(input, insertMeta, 0, id);
        putText(input, insertMeta, 1, "Name of record " + std::to_string(k));
        putText(input, insertMeta, 2, "user" + std::to_string(k) + "@example.org");
        const int32_t qty = int32_t(k % 1000);
        std::memcpy(input.data() + insertMeta->getOffset(&status, 3), &qty, sizeof qty);
        const short null = 0;
        std::memcpy(input.data() + insertMeta->getNullOffset(&status, 3), &null, sizeof null);
        ITransaction* t = c.Attachment->startTransaction(&status, sizeof writeTpb, writeTpb);
        // Preparing anew happens inside the timed loop, and the matching free below keeps
        // statements from piling up on the attachment.
        IStatement* insert = prepareEach ? prepare(t, InsertUtf8) : c.InsertStatement;
        insert->execute(&status, t, insertMeta, input.data(), nullptr, nullptr);
        if (prepareEach) insert->free(&status);
        t->commit(&status);

        putText(key, keyMeta, 0, id);
        t = c.Attachment->startTransaction(&status, sizeof readTpb, readTpb);
        IStatement* select = prepareEach ? prepare(t, SelectUtf8) : c.SelectStatement;
        IMessageMetadata* out = select->getOutputMetadata(&status);
        // The row buffer takes its size from the statement's own output metadata, so it follows
        // the select list.
        std::vector<unsigned char> row(out->getMessageLength(&status));
        IResultSet* cursor = select->openCursor(&status, t, keyMeta, key.data(), out, 0);
        int rows = 0;
        // Fetches until the cursor has no more data, so a single row costs two fetches and a
        // second row would be noticed too.
        while (cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK)
            ++rows;
        cursor->close(&status);
        out->release();
        if (prepareEach) select->free(&status);
        t->commit(&status);
        if (rows != 1) {
            state.SkipWithError("a read found no row");
            break;
        }
    }
    pages.Done();
    // Statements go before the attachment they were prepared on is detached.
    if (c.InsertStatement) c.InsertStatement->free(&status);
    if (c.SelectStatement) c.SelectStatement->free(&status);
    insertMeta->release();
    keyMeta->release();
    c.Attachment->detach(&status);
    provider->release();
    status.dispose();
    state.SetItemsProcessed(state.iterations());
}

void RawFloor(benchmark::State& state) {
    RawAddRead(state, false);
}

void RawPreparedAnew(benchmark::State& state) {
    RawAddRead(state, true);
}

} // namespace

// Wall-clock time sets the rate, because a client waiting for the database uses little processor
// time.
BENCHMARK(RawFloor)->Threads(Clients)->UseRealTime()->MinTime(3.0);
BENCHMARK(RawPreparedAnew)->Threads(Clients)->UseRealTime()->MinTime(3.0);
BENCHMARK(DriverAddRead)->Threads(Clients)->UseRealTime()->MinTime(3.0);
