// A timer without a window or a message queue of its own.
#include "Common/Common.ThreadTimer.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

struct TTimerThreadState {
    // Guards Owner. Taken on the main thread while an expiry is delivered, and again, by the same
    // thread, when the callback stops or frees its own timer.
    std::recursive_mutex OwnerSync;
    TThreadTimer* Owner = nullptr;

    std::atomic<uint32_t> Interval{0};
    std::atomic<uint32_t> IntervalElapsed{0};
    std::atomic<int32_t> CheckInterval{100};
    std::atomic<bool> Terminated{false};
    // The worker ended on its own, after a callback failed.
    std::atomic<bool> Finished{false};
    TThreadPriority Priority = TThreadPriority::tpIdle;

    void Detach() {
        const std::lock_guard lock(OwnerSync);
        Owner = nullptr;
        Terminated = true;
    }

    // On the main thread.
    void Deliver() {
        const std::lock_guard lock(OwnerSync);
        if (Owner) Owner->Timer();
    }
};

namespace {

// Thread priorities as nice values of the worker alone; raising one above normal needs a right
// the program may not have, and then the worker keeps the normal one.
void ApplyPriority(TThreadPriority priority) {
    static constexpr int niceness[] = {19, 15, 10, 0, -5, -10, -20};
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), niceness[int(priority)]);
}

void RunTimerThread(const std::shared_ptr<TTimerThreadState>& state) {
    SetThreadName(QStringLiteral("Timer"));
    ApplyPriority(state->Priority);
    while (!state->Terminated) {
        state->IntervalElapsed = 0;
        const uint32_t interval = state->Interval;
        const int32_t step = std::max<int32_t>(1, state->CheckInterval);
        // The count lives in the shared state, so that a count set from outside is heard at the
        // next step.
        while (state->IntervalElapsed < interval) {
            std::this_thread::sleep_for(std::chrono::milliseconds(step));
            if (state->Terminated) return;
            state->IntervalElapsed += uint32_t(step);
        }
        if (state->Terminated) return;
        try {
            TMainThread::Synchronize([state] { state->Deliver(); });
        } catch (...) {
            state->Finished = true;
            return;
        }
    }
}

} // namespace

TThreadTimer::TThreadTimer() = default;

TThreadTimer::~TThreadTimer() {
    _onTimer = nullptr;
    SetEnabled(false);
    StopWorker();
}

uint32_t TThreadTimer::Interval() const {
    return _interval;
}

int32_t TThreadTimer::CheckInterval() const {
    return _checkInterval;
}

uint32_t TThreadTimer::IntervalElapsed() const {
    return _timerThread ? _timerThread->IntervalElapsed.load() : 0;
}

void TThreadTimer::SetIntervalElapsed(uint32_t value) {
    if (_timerThread) _timerThread->IntervalElapsed = value;
}

void TThreadTimer::SetEnabled(bool value) {
    if (value == _enabled) return;
    _enabled = value;
    UpdateTimer();
}

void TThreadTimer::SetInterval(uint32_t value) {
    if (value == _interval) return;
    _interval = value;
    if (_timerThread) _timerThread->Interval = value;
    UpdateTimer();
}

void TThreadTimer::SetCheckInterval(int32_t value) {
    if (value == _checkInterval) return;
    _checkInterval = value;
    if (_timerThread) _timerThread->CheckInterval = value;
}

void TThreadTimer::SetThreadPriority(TThreadPriority value) {
    if (value == _threadPriority) return;
    _threadPriority = value;
    UpdateTimer();
}

void TThreadTimer::UpdateTimer() {
    if (_interval == 0 || !_enabled) {
        StopWorker();
        return;
    }
    // A worker that ended after a failed callback is not used again.
    if (_timerThread && !_timerThread->Finished) return;
    StopWorker();
    auto state = std::make_shared<TTimerThreadState>();
    state->Owner = this;
    state->Interval = _interval;
    state->CheckInterval = _checkInterval;
    state->Priority = _threadPriority;
    std::thread([state] { RunTimerThread(state); }).detach();
    _timerThread = std::move(state);
}

void TThreadTimer::StopWorker() {
    if (!_timerThread) return;
    _timerThread->Detach();
    _timerThread.reset();
}

void TThreadTimer::Timer() {
    if (!_enabled || !_onTimer) return;
    // A copy: the callback may replace it or free the timer while it runs.
    const TThreadTimerCallback callback = _onTimer;
    callback(this);
}
