// The scheduler loop over a SYS$SCHEDULER table in a fresh embedded Firebird database, on a clock
// of the test's own: each sleep moves the clock on at once, so minutes of the loop take
// milliseconds and every check time is exact.
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/NodeTestSupport.h"

#include "Common/Common.Utils.h"
#include "server/services/Server.Scheduler.h"
#include "server/storage/Server.Storage.h"

#include <QFileInfo>

#include <cmath>
#include <functional>
#include <thread>

namespace {

const int64_t StartMs = std::llround(EncodeDateTime(2026, 6, 1, 12, 0, 0, 400) * MSecsPerDay);
const int64_t NoonMs = std::llround(EncodeDateTime(2026, 6, 1, 12) * MSecsPerDay);

class TFakeClock final : public Scheduler::IClock {
public:
    int64_t NowMs = StartMs;
    // The loop is told to end once the clock passes this many seconds after noon.
    int64_t StopAfter = 0;
    std::function<void()> OnSleep;

    TDateTime NowUTC() override { return static_cast<double>(NowMs) / MSecsPerDay; }
    void Sleep(int32_t AMilliseconds) override {
        NowMs += AMilliseconds;
        if (OnSleep) OnSleep();
        if (Seconds() >= static_cast<double>(StopAfter)) Scheduler::TerminateCheck();
    }
    uint32_t TickCount() override { return static_cast<uint32_t>(NowMs); }
    // Since noon.
    double Seconds() const { return static_cast<double>(NowMs - NoonMs) / 1000; }
};

// The root session, counting the reads (each on a transaction of its own) and the app starts,
// which it keeps instead of starting a runner: the loop's timing is what these tests look at.
class TCountingRoot : public TServerRootSession {
public:
    TCountingRoot(IyrServer* AServer, TFakeClock* AClock) : TServerRootSession(AServer), fClock(AClock) {}
    TRef<ITransaction> AcquireTransaction() override {
        Reads.push_back(fClock->Seconds());
        return TServerRootSession::AcquireTransaction();
    }
    void AppRun(const QString& AAppID, const QString& AAppName, const QString& AArgs, const QString& ALangs,
                bool AWait, QString* /*AResult*/, QString* /*AMeta*/) override {
        Starts.push_back(fClock->Seconds());
        Runs.push_back({AAppID, AAppName, AArgs, ALangs, AWait});
    }
    struct TRun {
        QString AppID, AppName, Args, Langs;
        bool Wait = false;
    };
    std::vector<double> Reads, Starts;
    std::vector<TRun> Runs;

private:
    TFakeClock* fClock;
};

class SchedulerTest : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    QString fSavedDrivers = Environment().fStorageDriverDir;
    TFakeClock Clock;
    TRef<TNodeTestServer> Server{new TNodeTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TCountingRoot> Root;
    TRef<IStorage> System;

    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        UseFirebirdDriverFolder();
        Server->Storages = Storages.get();
        System =
            AddFirebirdStorage(*Storages, fDir.path() + QStringLiteral("/system.fdb"),
                               QString::fromUtf16(SSystemStorageID), QString::fromUtf16(SSystemStorageName));
        Root = MakeRef<TCountingRoot>(Server.get(), &Clock);
        Server->Session = Root.get();
        Run(QStringLiteral("create table SYS$SCHEDULER (ID integer not null primary key, NAME varchar(60), "
                           "ENABLED char(1), NEXTRUNAT timestamp)"));
        Scheduler::SetClock(&Clock);
    }
    void TearDown() override {
        Scheduler::SetClock(nullptr);
        Server->Session = nullptr;
        Root = nullptr;
        System = nullptr;
        Server->Shutdown();
        Environment().fStorageDriverDir = fSavedDrivers;
    }
    void Run(const QString& sql, const std::vector<TParameterRec>& params = {}) {
        const TRef<TServerTransaction> transaction = MakeRef<TServerTransaction>(
            Server.get(), static_cast<IServerSession*>(Server->Root.get()), nullptr);
        transaction->ExecuteSQL({System}, sql, params);
    }
    // A row due that many seconds after noon; none for no due time.
    void AddRow(int id, const char* enabled, std::optional<int> dueAfterNoon) {
        TVariant due = TVariant::Null();
        if (dueAfterNoon)
            due =
                TVariant::FromDate(static_cast<double>(NoonMs + int64_t{*dueAfterNoon} * 1000) / MSecsPerDay);
        Run(QStringLiteral(
                "insert into SYS$SCHEDULER (ID, NAME, ENABLED, NEXTRUNAT) values (:ID, :NAME, :EN, :DUE)"),
            {{QStringLiteral("ID"), TVariant(id)},
             {QStringLiteral("NAME"), TVariant(QStringLiteral("job %1").arg(id))},
             {QStringLiteral("EN"), TVariant(QString::fromLatin1(enabled))},
             {QStringLiteral("DUE"), due}});
    }
    void RunLoop(int64_t seconds) {
        Clock.StopAfter = seconds;
        Scheduler::Check(Server.get());
    }
};

} // namespace

TEST_F(SchedulerTest, WhenTheLoopReadsAndStartsTheApp) {
    struct Row {
        const char* name;
        std::vector<std::tuple<const char*, std::optional<int>>> rows;
        int64_t runFor;
        std::vector<double> reads, starts;
    };
    const Row rows[] = {
        {"no enabled row", {{"F", -3600}, {"t", -60}}, 130, {1, 61, 121}, {}},
        {"no due time", {{"T", std::nullopt}}, 100, {1, 31, 61, 91}, {1, 31, 61, 91}},
        {"due in 10 minutes and 2 hours", {{"T", 7200}, {"T", 600}}, 640, {1, 600, 630}, {600, 630}},
        {"due now", {{"T", 1}}, 40, {1, 31}, {1, 31}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Run(QStringLiteral("delete from SYS$SCHEDULER"));
        int id = 0;
        for (const auto& [enabled, due] : row.rows)
            AddRow(++id, enabled, due);
        Clock.NowMs = StartMs;
        Root->Reads.clear();
        Root->Starts.clear();
        RunLoop(row.runFor);
        // Reads happen on whole seconds plus the 400 ms of the start: the loop cuts milliseconds
        // from its check times, not from the clock.
        std::vector<double> reads;
        for (double at : Root->Reads)
            reads.push_back(std::floor(at));
        std::vector<double> starts;
        for (double at : Root->Starts)
            starts.push_back(std::floor(at));
        EXPECT_EQ(reads, row.reads);
        EXPECT_EQ(starts, row.starts);
    }
    const auto& runs = Root->Runs;
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().AppID, QStringLiteral("00000000000000000000000000100054"));
    EXPECT_EQ(runs.back().AppName, QStringLiteral("System.Internals.SchedulerApp"));
    EXPECT_TRUE(runs.back().Args.isEmpty());
    EXPECT_FALSE(runs.back().Wait);
}

TEST_F(SchedulerTest, AForcedCheckWhileAsleepReadsWithinOneStep) {
    double forcedAt = -1;
    Clock.OnSleep = [&] {
        if (forcedAt < 0 && Clock.Seconds() >= 10) {
            forcedAt = Clock.Seconds();
            Scheduler::ForceCheck();
        }
    };
    RunLoop(80);
    ASSERT_EQ(Root->Reads.size(), 3u);
    EXPECT_GE(Root->Reads[1], forcedAt);
    EXPECT_LE(Root->Reads[1] - forcedAt, 0.25);
    // The forced read sets the next regular one a minute later.
    EXPECT_EQ(std::floor(Root->Reads[2]), std::floor(Root->Reads[1]) + 60);
}

TEST_F(SchedulerTest, AFailingCheckIsLoggedAndTheLoopGoesOn) {
    Run(QStringLiteral("drop table SYS$SCHEDULER"));
    RunLoop(130);
    EXPECT_EQ(Root->Reads.size(), 3u);
    EXPECT_TRUE(Root->Starts.empty());
    EXPECT_TRUE(DefaultLogText().contains(QStringLiteral("Scheduler check failed")));
}

TEST_F(SchedulerTest, OnTheSystemClockTerminateEndsTheLoopWithinAStep) {
    Scheduler::SetClock(nullptr);
    std::thread loop([this] { Scheduler::Check(Server.get()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const auto stopped = std::chrono::steady_clock::now();
    Scheduler::TerminateCheck();
    loop.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(600));
    EXPECT_EQ(Root->Reads.size(), 1u);
}
