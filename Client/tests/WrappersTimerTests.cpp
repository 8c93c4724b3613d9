// Script timers on the real thread timer: ticks on the main thread at the rounded interval, the
// class switches, the warning about timers never cleared, and clearing with a tick pending.
#include "Client/tests/ClientUITestHosts.h"
#include "Client/tests/WrappersHostSupport.h"

#include <chrono>
#include <thread>

namespace {

using WrappersTests::PumpUntil;

class TimerTest : public WrappersTests::WrappersTest {
protected:
    void TearDown() override {
        WrappersTest::TearDown();
        TTimerJS::EnableAll();
        TTimerJS::ShowPendingTimersWarning(false);
    }
    int32_t Ticks(const char* name = "ticks") {
        return Eval<int32_t>(QStringLiteral("globalThis.%1 || 0").arg(QLatin1String(name)));
    }
    // Runs the main thread's queue and the engine for the time.
    void Pump(int ms) {
        PumpUntil(
            [this] {
                fContext->ProcessMessages(false);
                return false;
            },
            ms);
    }
};

TEST_F(TimerTest, TicksComeAtTheRoundedIntervalOnceStarted) {
    Start();
    Eval("globalThis.ticks = 0; globalThis.t = new Timer(250, () => { ++ticks; }); 'ok'");
    Pump(400);
    EXPECT_EQ(Ticks(), 0) << "a new timer waits for start";
    const auto started = std::chrono::steady_clock::now();
    Eval("t.start(); 'ok'");
    ASSERT_TRUE(PumpUntil([this] { return Ticks() >= 3; }, 5000));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // Three periods of 300 ms (250 rounded up to the 100 ms steps), plus the load of a shared machine.
    EXPECT_GE(elapsed.count(), 850);
    Eval("t.stop(); 'ok'");
    const int32_t stopped = Ticks();
    Pump(700);
    EXPECT_EQ(Ticks(), stopped) << "stopped";
    Eval("t.start(); 'ok'");
    EXPECT_TRUE(PumpUntil([&] { return Ticks() > stopped; }, 5000)) << "started again";
    Eval("t.clear(); t.clear(); 'ok'");
    EXPECT_EQ(Thrown("t.start()"), QStringLiteral("Timer is already cleared, therefeore cannot be started."));
}

TEST_F(TimerTest, DisableAllSilencesEveryTimerUntilEnableAll) {
    Start();
    Eval("globalThis.ticks = 0; globalThis.t = new Timer(100, () => { ++ticks; }); t.start(); 'ok'");
    ASSERT_TRUE(PumpUntil([this] { return Ticks() >= 1; }));
    TTimerJS::DisableAll();
    Pump(100);
    const int32_t silenced = Ticks();
    Pump(500);
    EXPECT_EQ(Ticks(), silenced);
    TTimerJS::EnableAll();
    EXPECT_TRUE(PumpUntil([&] { return Ticks() > silenced; }));
    Eval("t.clear(); 'ok'");
}

TEST_F(TimerTest, ClearingWithATickPendingDropsItWithoutWaiting) {
    Start();
    Eval("globalThis.ticks = 0; globalThis.t = new Timer(100, () => { ++ticks; }); t.start(); 'ok'");
    // The worker's expiry waits for the main thread, which is busy here.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    Eval("t.clear(); 'ok'");
    Pump(300);
    EXPECT_EQ(Ticks(), 0);
}

TEST_F(TimerTest, AFailingCallbackIsReportedAndTheTimerGoesOn) {
    Start();
    Eval("globalThis.ticks = 0; globalThis.t = new Timer(100, () => { ++ticks; throw new Error('tick "
         "failed'); }); "
         "t.start(); 'ok'");
    ASSERT_TRUE(PumpUntil([this] { return Ticks() >= 2; }));
    Eval("t.clear(); 'ok'");
    ASSERT_FALSE(Errors.isEmpty());
    EXPECT_TRUE(Errors.first().contains(QStringLiteral("tick failed"))) << Errors.first().toStdString();
}

class TimerWarningTest : public TimerTest {
protected:
    // Destroys the context as the session does for one that is not a clone.
    QStringList AlertsWhenTheContextEnds(bool developer_mode) {
        session->fIsDeveloperMode = developer_mode;
        ClientUITests::TRecordingViewHost host;
        QStringList alerts;
        host.OnCallAnswer = [&](const QString& method, const TVariantArray& params) {
            if (method == QStringLiteral("alert")) alerts << params.value(0).AsString();
            return TVariant();
        };
        session->GetUI()->Sync(&host);
        Start(developer_mode);
        const int32_t before = TTimerJS::PendingCount();
        Eval("globalThis.a = new Timer(1000, () => {}); globalThis.b = new Timer(1000, () => {}); "
             "globalThis.c = new Timer(1000, () => {}); c.clear(); 'ok'");
        EXPECT_EQ(TTimerJS::PendingCount(), before + 2);
        TTimerJS::ShowPendingTimersWarning(true);
        TTimerJS::DisableAll();
        fContext->ReleaseContext();
        TLibraryJS::UnloadAll();
        fPendingAfter = TTimerJS::PendingCount() - (developer_mode ? 0 : before);
        session->GetUI()->Sync(static_cast<IUIViewEvents*>(nullptr));
        return alerts;
    }
    int32_t fPendingAfter = 0;
};

TEST_F(TimerWarningTest, DeveloperModeWarnsOnceOfTheTimersNeverCleared) {
    const QStringList alerts = AlertsWhenTheContextEnds(true);
    ASSERT_EQ(alerts.size(), 1) << alerts.join(u'|').toStdString();
    const QStringList lines = alerts.first().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("There are 2 Timer(s) that are not cleared!"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("Suggestion: Call timer.Clear()")));
    // Set to 0 by the warning; the two destroyed timers belong to the count before it.
    EXPECT_EQ(fPendingAfter, 0);
}

TEST_F(TimerWarningTest, NoWarningOutsideDeveloperMode) {
    EXPECT_TRUE(AlertsWhenTheContextEnds(false).isEmpty());
    EXPECT_EQ(fPendingAfter, 0);
}

} // namespace
