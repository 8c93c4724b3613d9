// The data storage and its pool of driver instances: waits for a free slot, lazy loading and the
// refresh of old drivers, invalid drivers, drivers that pool connections themselves, sequence
// values, and what a resize or a reload does to transactions already out.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/ServerTestSupport.h"

#include "server/storage/Server.Storage.h"

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

const QString SFake = QStringLiteral("fake");
// The host and the name at the end are those NewStorage sets; the texts must change together.
const QString STimedOut =
    QStringLiteral("No free DataDriver to AcquireTransaction (timed out) in db.host:YR!");

// Storages is built on the pointer of Server, so Server has to be declared before it. Destruction
// runs backwards: Storage, Storages, Server and at last the folder with the library.
class DataStorageTest : public ::testing::Test {
protected:
    TDriverFolder Folder;
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TDataStorage> Storage;

    // Adds one more storage to Storages on each call, after installing the library with the given
    // script. The result is the implementing class rather than the interface, which gives the
    // tests its timeout and tick source.
    TRef<TDataStorage> NewStorage(uint32_t size, const QString& script = QString()) {
        Folder.Install(QUORVANE_FAKE_DRIVER, SFake, script);
        TRef<IServerDataStorage> storage = Storages->DataStorages().Add();
        storage->SetDriver(SFake);
        storage->SetName(QStringLiteral("YR"));
        storage->SetHostName(QStringLiteral("db.host"));
        storage->SetLicenseCount(size);
        return TRef<TDataStorage>(static_cast<TDataStorage*>(storage->_obj()));
    }
    // Taking the journal also empties it, so a count covers the time since the last take: the
    // reload test below sees 2 and then 1, not 3.
    int Created() { return int(Folder.TakeJournal(SFake).filter(QStringLiteral("CreateDriver")).size()); }
    // The number of transactions the pool lets out now, each kept; the last try waits briefly.
    int Admitted(std::vector<TRef<IDataDriverTransaction>>& out) {
        // The short wait stays set on Storage after this returns, for later calls of the test too.
        Storage->SetPermitTimeout(50ms);
        int n = 0;
        // The bound ends the loop if the pool refuses nothing; the result is then 10, which no
        // test expects.
        while (n < 10) {
            try {
                // The caller's vector keeps the slots busy. It has to be cleared before a later
                // count can see them free.
                out.push_back(Storage->AcquireTransaction(nullptr));
                ++n;
            } catch (const EServerError& e) {
                EXPECT_EQ(e.Message(), STimedOut);
                break;
            }
        }
        return n;
    }
};

} // namespace

TEST_F(DataStorageTest, AFullPoolTimesOutAfterFifteenSecondsUnlessASlotComesFree) {
    Storage = NewStorage(2);
    // The pool has two slots and the timeout is left at its default, so the next acquire waits the
    // real fifteen seconds.
    TRef<IDataDriverTransaction> first = Storage->AcquireTransaction(nullptr);
    TRef<IDataDriverTransaction> second = Storage->AcquireTransaction(nullptr);

    const auto started = std::chrono::steady_clock::now();
    const EServerError error = ServerErrorOf([&] { Storage->AcquireTransaction(nullptr); });
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(error.Message(), STimedOut);
    EXPECT_EQ(error.Class_(), QStringLiteral("TDataStorage"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.AcquireTransaction"));
    EXPECT_EQ(error.Severity(), esCritical);
    EXPECT_GE(waited, 15000ms);
    EXPECT_LT(waited, 20000ms);

    std::thread releaser([&] {
        std::this_thread::sleep_for(200ms);
        // Dropping the last reference gives the slot back while the main thread already waits for
        // it in the acquire below.
        first = nullptr;
    });
    TRef<IDataDriverTransaction> third = Storage->AcquireTransaction(nullptr);
    releaser.join();
    EXPECT_TRUE(third);
    // Three transactions needed two drivers, because the third one took over the driver of the
    // first.
    EXPECT_EQ(Created(), 2) << "the freed slot's driver serves again";
}

TEST_F(DataStorageTest, AFreeDriverOlderThanFifteenMinutesIsReplaced) {
    struct TAgeCase {
        int Minutes;
        int NewDrivers;
    };
    for (const TAgeCase row : {TAgeCase{14, 0}, TAgeCase{16, 1}}) {
        SCOPED_TRACE(row.Minutes);
        Storage = NewStorage(2);
        Storage->AcquireTransaction(nullptr); // loads slot 0 and gives it back
        // Besides checking the load, this empties the journal, so the count at the end covers the
        // second acquire alone.
        ASSERT_EQ(Created(), 1);
        // Read after the load, so the driver is at least as old as the row says. The ticks are
        // milliseconds: 14 minutes are 840000 and 16 are 960000, on either side of the limit of
        // 900000.
        const uint64_t loadedAt = MonotonicMilliseconds();
        Storage->SetTickSource([&] { return loadedAt + uint64_t(row.Minutes) * 60000; });
        Storage->AcquireTransaction(nullptr);
        EXPECT_EQ(Created(), row.NewDrivers);
    }
}

TEST_F(DataStorageTest, AnInvalidDriverIsLoggedAndRefusesTransactions) {
    Storage = NewStorage(2, QStringLiteral("Valid=0\nError=connection refused"));
    // The log may already hold text of other tests; its length marks where the lines of this load
    // begin.
    const qsizetype logged = DefaultLogText().size();
    // An invalid driver does not make LoadDrivers raise: the failure goes to the log and Loaded
    // stays false. AcquireTransaction below does raise, with the driver's own text after a blank
    // line.
    Storage->LoadDrivers();
    EXPECT_FALSE(Storage->Loaded());
    const QString lines = DefaultLogText().mid(logged);
    EXPECT_TRUE(lines.contains(QStringLiteral("ERROR: Failed loading driver for YR")));
    EXPECT_TRUE(lines.contains(QStringLiteral("DESCRIPTION: connection refused")));

    const EServerError error = ServerErrorOf([&] { Storage->AcquireTransaction(nullptr); });
    EXPECT_TRUE(
        error.Message().startsWith(QStringLiteral("Storage \"db.host:YR\" failed to load driver \"fake\".")));
    EXPECT_TRUE(error.Message().endsWith(QStringLiteral("\n\nconnection refused")));
    EXPECT_EQ(error.Method(), QStringLiteral("TDataStorage.DataDriver"));
    EXPECT_EQ(error.Severity(), esCritical);
    // The failure gave its permit back: both slots still serve (and fail the same way at once).
    Storage->SetPermitTimeout(50ms);
    // With two permits and the failed acquire above, a failure that kept its permit would let the
    // second round time out. Three rounds with another message show that the permits came back.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(ServerErrorOf([&] { Storage->AcquireTransaction(nullptr); }).Message(), STimedOut);
}

TEST_F(DataStorageTest, ADriverNameCannotLeadOutOfTheDriversFolder) {
    Storage = NewStorage(1);
    // The name is rejected for both ways of loading, at LoadDrivers and at the lazy load of an
    // acquire.
    Storage->SetDriver(QStringLiteral("../drivers/fake"));
    EXPECT_THROW(Storage->LoadDrivers(), EPathOutsideRoot);
    EXPECT_THROW(Storage->AcquireTransaction(nullptr), EPathOutsideRoot);
    Storage->SetDriver(SFake);
    // The pool has one slot. Had the failed acquire kept its permit, this one would time out.
    EXPECT_TRUE(Storage->AcquireTransaction(nullptr)) << "the failures gave their permits back";
}

TEST_F(DataStorageTest, ADriverThatPoolsConnectionsServesEveryTransactionFromSlotZero) {
    // Flags=1 makes the library report that it pools connections itself.
    Storage = NewStorage(2, QStringLiteral("Flags=1\nKind=Pooled"));
    Storage->LoadDrivers();
    EXPECT_TRUE(Storage->Loaded());
    EXPECT_EQ(Storage->Kind(), QStringLiteral("Pooled"));
    std::vector<TRef<IDataDriverTransaction>> out;
    for (int i = 0; i < 5; ++i)
        out.push_back(Storage->AcquireTransaction(nullptr));
    // Five transactions were out together on a pool of size 2, where a driver without its own
    // pooling would have timed out at the third. One CreateDriver entry shows that slot 1 was not
    // loaded.
    out.clear();
    EXPECT_EQ(Created(), 1);
}

TEST_F(DataStorageTest, AFailureToCreateTheTransactionLeavesTheSlotFree) {
    // On a single slot, a first failure that kept the slot or the permit would turn the second
    // message into the timeout.
    Storage = NewStorage(1, QStringLiteral("CreateTransactionError=no more handles"));
    Storage->SetPermitTimeout(50ms);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(ServerErrorOf([&] { Storage->AcquireTransaction(nullptr); }).Message(),
                  QStringLiteral("no more handles"));
}

TEST_F(DataStorageTest, PoolSizeZeroIsOneSlot) {
    Storage = NewStorage(0);
    EXPECT_EQ(Storage->GetLicenseCount(), 1u);
    std::vector<TRef<IDataDriverTransaction>> out;
    EXPECT_EQ(Admitted(out), 1);
}

TEST_F(DataStorageTest, SequenceValuesAreDrawnOnAFreeSlot) {
    Storage = NewStorage(2, QStringLiteral("Sequence=42"));
    TRef<IDataDriverTransaction> out = Storage->AcquireTransaction(nullptr);
    EXPECT_EQ(Storage->NextSequenceValue(QStringLiteral("GEN_X")).AsInt64(), 42);
    const QStringList journal = Folder.TakeJournal(SFake);
    EXPECT_EQ(journal.filter(QStringLiteral("CreateDriver")).size(), 2) << "slot 0 was busy";
    EXPECT_TRUE(journal.contains(QStringLiteral("NextSequenceValue GEN_X")));
    std::vector<TRef<IDataDriverTransaction>> more;
    // One of the two permits is still held by the transaction above, so one is left. A sequence
    // that kept its own would leave none.
    EXPECT_EQ(Admitted(more), 1) << "the sequence gave its slot and permit back";
}

// ---------------------------------------------------------------------------------------------
// Mended: the pool admits exactly its size whatever happened to the transactions out.

TEST_F(DataStorageTest, ASequenceWaitThatTimedOutTakesNoPermitBack) {
    Storage = NewStorage(1);
    TRef<IDataDriverTransaction> out = Storage->AcquireTransaction(nullptr);
    Storage->SetPermitTimeout(50ms);
    // The wait ends without a permit, so nothing may be given back. A release here would raise the
    // count, and the pool of one would admit a second transaction beside the one out.
    EXPECT_EQ(ServerErrorOf([&] { Storage->NextSequenceValue(QStringLiteral("G")); }).Message(), STimedOut);
    std::vector<TRef<IDataDriverTransaction>> more;
    EXPECT_EQ(Admitted(more), 0);
    out = nullptr;
    EXPECT_EQ(Admitted(more), 1);
}

TEST_F(DataStorageTest, AResizeCountsTheTransactionsOutAgainstTheNewSize) {
    struct TResizeCase {
        uint32_t From, To;
        int AdmittedWhileOut;
    };
    // While the old transactions are out, 2 to 3 leaves room for one, 3 to 1 is over by two and
    // admits none, and 2 to 2 stays full.
    for (const TResizeCase row : {TResizeCase{2, 3, 1}, TResizeCase{3, 1, 0}, TResizeCase{2, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << row.From << " -> " << row.To);
        Storage = NewStorage(row.From);
        std::vector<TRef<IDataDriverTransaction>> out, more;
        ASSERT_EQ(Admitted(out), int(row.From));
        Storage->SetLicenseCount(row.To);
        EXPECT_EQ(Admitted(more), row.AdmittedWhileOut);
        out.clear();
        // Both lists must be emptied: in the first row more holds the third slot. After 3 to 1,
        // three returns must still leave one permit, not three.
        more.clear();
        EXPECT_EQ(Admitted(more), int(row.To));
    }
}

TEST_F(DataStorageTest, AReloadWithTransactionsOutNeverFreesTheNewDriversSlot) {
    Storage = NewStorage(2);
    TRef<IDataDriverTransaction> old = Storage->AcquireTransaction(nullptr);
    // Replaces the driver of slot 0 while the old one is still in use by a transaction.
    Storage->LoadDrivers();
    TRef<IDataDriverTransaction> fresh = Storage->AcquireTransaction(nullptr); // slot 0, new driver
    EXPECT_EQ(Created(), 2);
    // This transaction belongs to the replaced driver. If its end marked slot 0 free, the next
    // acquire would reuse the new driver and the count below would be 0 instead of 1.
    old = nullptr;
    // Slot 0 is still busy with the new driver: the next transaction loads slot 1.
    TRef<IDataDriverTransaction> next = Storage->AcquireTransaction(nullptr);
    EXPECT_EQ(Created(), 1);
    std::vector<TRef<IDataDriverTransaction>> more;
    EXPECT_EQ(Admitted(more), 0);
    fresh = nullptr;
    next = nullptr;
    EXPECT_EQ(Admitted(more), 2);
}

TEST_F(DataStorageTest, TransactionsOutliveTheirStorage) {
    Storage = NewStorage(1);
    TRef<IDataDriverTransaction> out = Storage->AcquireTransaction(nullptr);
    // The storage leaves the list and the fixture drops its own reference next, so the transaction
    // has to keep its driver usable by itself.
    Storages->DataStorages().Delete(Storage.get());
    Storage = nullptr;
    out->Start();
    out->Commit(); // releases into a pool that is gone
    out = nullptr;
    // Exactly one FreeDriver entry: the driver was neither leaked nor freed twice.
    EXPECT_EQ(Folder.TakeJournal(SFake).filter(QStringLiteral("FreeDriver")).size(), 1);
}

TEST_F(DataStorageTest, HasOracleStorageAsksTheKindOfActiveStorages) {
    Storage = NewStorage(1, QStringLiteral("Kind=ORACLE"));
    const TRef<IStorage> storage = Storages->Add();
    static_cast<TStorage*>(storage->_obj())->SetDataStorage(Storage.get());
    EXPECT_FALSE(Storages->HasOracleStorage()) << "not loaded: no kind yet";
    // The kind comes from the driver, so it is known after a load; before that the storage does
    // not count as Oracle.
    Storage->LoadDrivers();
    EXPECT_TRUE(Storages->HasOracleStorage());
    storage->SetActive(false);
    EXPECT_FALSE(Storages->HasOracleStorage());
}

TEST_F(DataStorageTest, ManyThreadsNeverHoldMoreThanThePoolSize) {
    Storage = NewStorage(3);
    // out counts the transactions held at the moment, most the highest count seen. Eight threads
    // make 800 acquires on three slots.
    std::atomic<int> out{0}, most{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                TRef<IDataDriverTransaction> transaction = Storage->AcquireTransaction(nullptr);
                const int now = ++out;
                // Raises most to now unless it is already as high. A failed exchange puts the
                // current value into seen: with now 3 and most changed from 1 to 2 meanwhile, the
                // loop compares 3 with 2 and tries again.
                for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                }
                // Counts down before the transaction is released at the end of the round, and up
                // after the acquire. The counter can therefore lag behind the slots in use but not
                // exceed them.
                --out;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(Created(), 3);
    std::vector<TRef<IDataDriverTransaction>> all;
    // After the rush the pool still admits its full size, so no permit was lost or added on the
    // way.
    EXPECT_EQ(Admitted(all), 3);
}
