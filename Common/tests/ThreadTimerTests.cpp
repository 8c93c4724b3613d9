// Tests of the thread timer: callbacks on the main thread at the rounded interval, stopping from
// its own callback, no callback after freeing.
#include "Common/Common.MainThread.h"
#include "Common/Common.ThreadTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// Runs the main thread's queue for the given time, as a console program's main loop does.
void Pump(int ms, const std::function<void()>& each = {}) {
    const auto end = TClock::now() + std::chrono::milliseconds(ms);
    while (TClock::now() < end) {
        TMainThread::CheckSynchronize(10);
        if (each) each();
    }
}

// Runs the queue until the condition holds or a generous deadline passes (a loaded machine may
// start threads late); true when it held.
bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = TClock::now() + std::chrono::milliseconds(ms);
    while (!done() && TClock::now() < end)
        TMainThread::CheckSynchronize(10);
    return done();
}

} // namespace

TEST(MainThread, SynchronizeRunsOnTheMainThreadAndRaisesThere) {
    ASSERT_TRUE(TMainThread::IsMainThread());
    bool ranOnMain = false;
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        TMainThread::Synchronize([&] { ranOnMain = TMainThread::IsMainThread(); });
        try {
            TMainThread::Synchronize([] { throw std::runtime_error("from the callback"); });
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    PumpUntil([&] { return finished.load(); });
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
}

TEST(ThreadTimer, FiresOnTheMainThreadRoughlyEveryRoundedInterval) {
    TThreadTimer timer;
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_EQ(timer.CheckInterval(), 100);
    std::vector<TClock::time_point> fired;
    bool onMain = true;
    timer.SetOnTimer([&](TThreadTimer* t) {
        EXPECT_EQ(t, &timer);
        onMain = onMain && TMainThread::IsMainThread();
        fired.push_back(TClock::now());
    });
    timer.SetInterval(250);
    timer.SetEnabled(true);
    // 250 ms rounded up to three steps of 100 ms: five expiries take about 1.5 s; a loaded machine
    // may hold the main thread back, so the wait is long and the count decides when it ends.
    ASSERT_TRUE(PumpUntil([&] { return fired.size() >= 5; }, 10000));
    timer.SetEnabled(false);
    EXPECT_TRUE(onMain);
    // No period is shorter than the rounded interval. A late one says nothing about the timer, so
    // the upper bound is on the lower median of the four: a timer that skips whole periods has
    // every period at twice the interval or more.
    std::vector<int64_t> periods;
    for (size_t i = 1; i < 5; ++i) {
        periods.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(fired[i] - fired[i - 1]).count());
        EXPECT_GE(periods.back(), 290) << i;
    }
    std::sort(periods.begin(), periods.end());
    EXPECT_LT(periods[1], 600);
}

TEST(ThreadTimer, DisablingOrFreeingFromItsOwnCallbackStopsIt) {
    int calls = 0;
    TThreadTimer timer;
    timer.SetInterval(50);
    timer.SetCheckInterval(10);
    timer.SetOnTimer([&](TThreadTimer* t) {
        ++calls;
        t->SetEnabled(false);
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return calls >= 1; }));
    Pump(200);
    EXPECT_EQ(calls, 1);

    int freedCalls = 0;
    auto owned = std::make_unique<TThreadTimer>();
    owned->SetInterval(50);
    owned->SetCheckInterval(10);
    owned->SetOnTimer([&](TThreadTimer*) {
        ++freedCalls;
        owned.reset();
    });
    owned->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return freedCalls >= 1; }));
    Pump(200);
    EXPECT_EQ(freedCalls, 1);
    EXPECT_EQ(owned, nullptr);
}

TEST(ThreadTimer, NoCallbackAfterFreeingZeroIntervalOrResetCount) {
    int calls = 0;
    {
        TThreadTimer timer;
        timer.SetInterval(100);
        timer.SetCheckInterval(10);
        timer.SetOnTimer([&](TThreadTimer*) { ++calls; });
        timer.SetEnabled(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    Pump(300);
    EXPECT_EQ(calls, 0);

    TThreadTimer timer;
    timer.SetInterval(100);
    timer.SetCheckInterval(10);
    timer.SetOnTimer([&](TThreadTimer*) { ++calls; });
    timer.SetEnabled(true);
    timer.SetInterval(0);
    Pump(300);
    EXPECT_EQ(calls, 0);
    timer.SetInterval(100);
    EXPECT_TRUE(PumpUntil([&] { return calls >= 1; }));

    // A count restarted more often than the interval never lets it expire. The restarts come
    // every 100 ms and the interval is 2 s, so a loaded machine may hold this thread back for most
    // of two seconds without an expiry; the run is longer than one interval.
    calls = 0;
    timer.SetInterval(2000);
    timer.SetCheckInterval(100);
    Pump(200); // the period that was running under the old interval may still end once
    calls = 0;
    auto lastReset = TClock::now();
    Pump(3000, [&] {
        if (TClock::now() - lastReset >= std::chrono::milliseconds(100)) {
            timer.SetIntervalElapsed(0);
            lastReset = TClock::now();
        }
    });
    EXPECT_EQ(calls, 0);
}

TEST(ThreadTimer, AFailingCallbackEndsTheWorkerAndTheTimerStaysUsable) {
    int calls = 0;
    TThreadTimer timer;
    timer.SetInterval(50);
    timer.SetCheckInterval(10);
    timer.SetOnTimer([&](TThreadTimer*) {
        ++calls;
        throw std::runtime_error("callback failed");
    });
    timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return calls >= 1; }));
    Pump(300);
    EXPECT_EQ(calls, 1);
    // A later change starts a new worker instead of touching the ended one.
    timer.SetOnTimer([&](TThreadTimer*) { ++calls; });
    timer.SetInterval(60);
    EXPECT_TRUE(PumpUntil([&] { return calls >= 2; }));
}
