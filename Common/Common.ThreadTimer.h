// A timer without a window or a message queue of its own: while enabled, a worker thread counts
// the interval in short sleeps and, at each expiry, has the main thread run the callback and waits
// until it has run. Periods never overlap; an expiry that falls while the main thread is busy
// waits for it.
#pragma once

#include "Common/Common.SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>

class TThreadTimer;

using TThreadTimerCallback = std::function<void(TThreadTimer* timer)>;

enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

struct TTimerThreadState;

// Used by one thread, the main thread, like every timer; only the worker runs elsewhere.
class TThreadTimer : public TObject {
public:
    TThreadTimer();
    // Drops the callback, then stops the worker; a callback that is waiting to run does not run.
    ~TThreadTimer() override;

    bool Enabled() const { return _enabled; }
    void SetEnabled(bool value);
    // Milliseconds between expiries; 0 stops the worker. A change takes effect at the next period.
    uint32_t Interval() const;
    void SetInterval(uint32_t value);
    // Milliseconds of the current period already waited; setting it to 0 restarts the period.
    uint32_t IntervalElapsed() const;
    void SetIntervalElapsed(uint32_t value);
    // Milliseconds of one sleep step; the period is the interval rounded up to whole steps.
    int32_t CheckInterval() const;
    void SetCheckInterval(int32_t value);
    // Takes effect when the next worker starts.
    TThreadPriority Priority() const { return _threadPriority; }
    void SetThreadPriority(TThreadPriority value);

    const TThreadTimerCallback& OnTimer() const { return _onTimer; }
    void SetOnTimer(TThreadTimerCallback value) { _onTimer = std::move(value); }

private:
    friend struct TTimerThreadState;

    bool _enabled = false;
    TThreadTimerCallback _onTimer;
    TThreadPriority _threadPriority = TThreadPriority::tpIdle;
    // What the worker reads: the interval, the check interval and the count of the period. The
    // worker shares it, so that a worker that ends after its timer still reads valid memory.
    std::shared_ptr<TTimerThreadState> _timerThread;
    uint32_t _interval = 1000;
    int32_t _checkInterval = 100;

    void UpdateTimer();
    void StopWorker();
    // Runs on the main thread at each expiry.
    void Timer();
};
