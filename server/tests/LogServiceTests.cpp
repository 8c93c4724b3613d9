// The change log on an embedded Firebird storage: where an entry goes and what it holds, that it
// stays when the caller rolls back, and when the clean-up of old entries is tested and started
// (tick count and clock put in by the test).
#include "server/tests/SystemTablesTestSupport.h"

#include "Common/Common.Attributes.h"
#include "server/services/Server.LogService.h"
#include "server/object/Server.h"

namespace {

const QString SOrdersID = QStringLiteral("0000000000000000000000000000A001");
const QString SRecordID = QStringLiteral("R000000000000000000000000000A001");

// Stands in for the tick count in milliseconds. It is atomic because clean-ups can still be
// running, see WaitForCleaners, while a test sets it.
std::atomic<uint64_t> gTick{0};
uint64_t TestTick() {
    return gTick.load();
}
// Noon of a day, so that whole days before it are exact.
constexpr TDateTime SNow = 46000.5;
TDateTime TestNow() {
    return SNow;
}

class LogServiceTest : public TSystemStorageTest {
protected:
    // The server is given a pointer to this member, so a test can change a setting after set-up
    // and the next entry logged goes by it.
    TYRServer::TConfiguration Configuration;
    TTestServerClass* Orders = nullptr;

    void SetUp() override {
        TSystemStorageTest::SetUp();
        Server->Configuration = &Configuration;
        CreateRightsTables();
        Orders = AddClass(SOrdersID, QStringLiteral("ORDERS"), QStringLiteral("Order"));
        AddClass(QStringLiteral("0000000000000000000000000000A0FF"), QStringLiteral("LOG$DEFAULT"),
                 QStringLiteral("Log"));
        // The counter and the time of the last clean-up are static and outlive a test, so they are
        // put back to zero both here and in TearDown. Otherwise the number of entries logged by
        // one test would shift the point at which another one tests for a clean-up.
        TLogService::_logCount = 0;
        TLogService::_logDeleteTime = 0;
        SetLogTickCount(TestTick);
        SetSessionClock(TestNow);
    }
    void TearDown() override {
        // Has to come first: a clean-up still running would otherwise go on while the clocks, the
        // counters and the storage are taken away from under it.
        TLogService::WaitForCleaners();
        SetLogTickCount(nullptr);
        SetSessionClock(nullptr);
        TLogService::_logCount = 0;
        TLogService::_logDeleteTime = 0;
        TSystemStorageTest::TearDown();
    }

    void Log(IDataClass* dataClass, const QString& masterID = QString()) {
        const TRef<TLogAttributes> entry = MakeRef<TLogAttributes>();
        entry->SetLogID(NewGuid().toUpper());
        entry->SetLogLabel(QStringLiteral("label"));
        entry->SetMasterLogID(masterID);
        entry->AddOrUpdate(QStringLiteral("QTY"), 2, 1);
        // A new service for each entry. Counting across entries works only because the count is
        // kept in the class and not in the object.
        MakeRef<TLogService>(Server.get(), SessionOf(QStringLiteral("u1")).get())
            ->LogChanges(dataClass, SRecordID, QStringLiteral("M"), entry.get());
    }
    // An entry of that age in days, written directly.
    void StoreEntry(const QString& id, double ageInDays) {
        // Goes around LogChanges, so the row gets the date the test wants and the entry counter
        // does not move.
        Root()->NewTransaction()->ExecuteSQL(
            {Storage}, QStringLiteral("insert into LOG$DEFAULT (ID, DAT) values (:ID, :DAT)"),
            std::vector<TParameterRec>{{QStringLiteral("ID"), id},
                                       {QStringLiteral("DAT"), TVariant::FromDate(SNow - ageInDays)}});
    }
    QString EntryIDs() { return Column(QStringLiteral("select ID from LOG$DEFAULT order by ID")); }
};

} // namespace

TEST_F(LogServiceTest, AnEntryGoesToTheLogClassNamedOrTheDefaultOne) {
    Log(Orders);
    const TRef<IData> row =
        Run(QStringLiteral("select ACTION, DAT, USR, LABEL, RCLS, RID, MID, RATTRS from LOG$DEFAULT"));
    ASSERT_EQ(row->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("ACTION"))), QStringLiteral("M"));
    EXPECT_DOUBLE_EQ(V2DateTime(row->GetValueByName(0, QStringLiteral("DAT"))), SNow);
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("USR"))), QStringLiteral("u1"));
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("RCLS"))), QStringLiteral("ORDERS"));
    // RID is a fixed-width char column that comes back padded with blanks, hence the trimming. An
    // empty master id likewise reads as blanks only.
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("RID"))).trimmed(), SRecordID);
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("MID"))).trimmed(), QString());
    EXPECT_TRUE(V2Str(row->GetValueByName(0, QStringLiteral("RATTRS"))).contains(QStringLiteral("QTY")));

    Run(QStringLiteral("create table \"LOG$ORDERS\" (ID char(32) not null, ACTION char(1), DAT timestamp, "
                       "USR varchar(100), LABEL varchar(255), RCLS varchar(64), RID char(32), MID char(32), "
                       "RATTRS varchar(4000))"));
    AddClass(QStringLiteral("0000000000000000000000000000A0FE"), QStringLiteral("LOG$ORDERS"),
             QStringLiteral("L"));
    // From here on the entries of Orders go to the class named. The default log keeps its one row,
    // which shows that an entry is written to one place and not to both.
    Orders->Definition().SetLogClass(QStringLiteral("LOG$ORDERS"));
    Log(Orders, QStringLiteral("M1"));
    EXPECT_EQ(Column(QStringLiteral("select MID from LOG$ORDERS")), QStringLiteral("M1"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from LOG$DEFAULT")), QStringLiteral("1"));

    // No class, or no log class: nothing, and no error.
    Log(nullptr);
    // Orders is a bare pointer, and clearing the list drops the list's reference. This one keeps
    // the object alive for the Log call that follows.
    const TRef<TTestServerClass> keep(Orders);
    Classes->List.clear();
    // Orders still names LOG$ORDERS, but with the list empty neither that class nor the default
    // one can be found, so the entry is dropped quietly.
    Log(Orders);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from LOG$DEFAULT")), QStringLiteral("1"));
}

TEST_F(LogServiceTest, AnEntryStaysWhenTheCallersTransactionRollsBack) {
    Run(QStringLiteral("create table T (ID integer)"));
    const TRef<TTestSession> session = SessionOf(QStringLiteral("u1"));
    const TRef<ITransaction> caller = session->AcquireTransaction();
    caller->Start();
    caller->ExecuteSQL({Storage}, QStringLiteral("insert into T (ID) values (1)"), nullptr);
    // Logged while the caller's transaction is open and has already written a row. The rollback
    // takes that row back and leaves the entry, so the entry must have been committed apart from
    // the caller.
    Log(Orders);
    caller->Rollback();
    EXPECT_EQ(Column(QStringLiteral("select count(*) from T")), QStringLiteral("0"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from LOG$DEFAULT")), QStringLiteral("1"));
}

TEST_F(LogServiceTest, WithoutAnAgeLimitNothingIsCountedOrDeleted) {
    StoreEntry(QStringLiteral("OLD"), 400);
    // Ten hours on the tick count and an entry 400 days old: the age limit left unset is what
    // keeps the clean-up away. The counter also stays at 0 after three entries, so counting itself
    // depends on the limit.
    gTick = 10 * 3600000;
    for (int i = 0; i < 3; ++i)
        Log(Orders);
    EXPECT_EQ(TLogService::_logCount.load(), 0);
    TLogService::WaitForCleaners();
    EXPECT_TRUE(EntryIDs().contains(QStringLiteral("OLD")));
}

TEST_F(LogServiceTest, TheCleanUpIsTestedEvery1001EntriesAndStartedAtMostHourly) {
    Configuration.SetMaxLogAgeInDays(2);
    // With the clock at 46000.5 and a limit of 2 days the cut-off is 45998.5. The three entries
    // lie at 45998.0, 45998.5 and 45999.5, and only the first is below it.
    StoreEntry(QStringLiteral("A_OLDER"), 2.5);
    StoreEntry(QStringLiteral("B_CUTOFF"), 2);
    StoreEntry(QStringLiteral("C_NEWER"), 1);
    // The steps build on each other, as the time of the last clean-up carries over. The first has
    // 2.5 hours on the clock, but its count only reaches 1000, so no test is made. The second
    // tests and sets the count back to 0 although no clean-up starts. The third starts one at
    // 3600001; at 7200001 exactly 3600000 ms have passed, which is not enough, and at 7200002 it
    // is.
    const struct {
        const char* Name;
        int32_t CountBefore;
        uint64_t Tick;
        int32_t CountAfter;
        uint64_t DeleteTimeAfter;
    } steps[] = {
        {"the 1000th entry makes no test", 999, 9000000, 1000, 0},
        {"the 1001st tests; an hour since start exactly is not more", 1000, 3600000, 0, 0},
        {"over an hour since start starts one", 1000, 3600001, 0, 3600001},
        {"an hour since the last exactly is not more", 1000, 7200001, 0, 3600001},
        {"over an hour since the last starts another", 1000, 7200002, 0, 7200002},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        // Setting the counter directly saves writing a thousand entries per step; the one Log call
        // below adds the entry that matters.
        TLogService::_logCount = step.CountBefore;
        gTick = step.Tick;
        Log(Orders);
        TLogService::WaitForCleaners();
        EXPECT_EQ(TLogService::_logCount.load(), step.CountAfter);
        EXPECT_EQ(TLogService::_logDeleteTime.load(), step.DeleteTimeAfter);
    }
    // Only what is older than the limit went; an entry at the cut-off exactly stays.
    const QString ids = EntryIDs();
    // Looks for single ids and does not compare the whole list, because the entries logged by the
    // steps are in the table too, under generated ids.
    EXPECT_FALSE(ids.contains(QStringLiteral("A_OLDER"))) << ids.toStdString();
    EXPECT_TRUE(ids.contains(QStringLiteral("B_CUTOFF"))) << ids.toStdString();
    EXPECT_TRUE(ids.contains(QStringLiteral("C_NEWER"))) << ids.toStdString();
}
