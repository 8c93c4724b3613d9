// Script timers: `Timer` calls a script function at a fixed interval through a thread timer whose
// ticks run on the main thread. Class switches let the session silence every timer while it tears a
// context down and count the timers scripts never cleared, for the developer's warning. Everything
// here, the switches and the count included, is touched on the main thread only.
#pragma once

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Common/Common.ThreadTimer.h"

#include <memory>

class TTimerJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TTimerJS)
public:
    // A stopped timer holding the callback strongly; the pending count goes up by one.
    TTimerJS(Tv8Context* context, uint32_t interval, const TRef<Tv8Function>& func);
    // Shows the warning about timers never cleared (when switched on, in developer mode), then clears.
    ~TTimerJS() override;

    void start();
    void stop();
    // Ends the timer for good: a pending tick is dropped and nothing waits on the main thread.
    void clear();

    static void EnableAll() { sEnabled = true; }
    static void DisableAll() { sEnabled = false; }
    static void ShowPendingTimersWarning(bool value) { sWarning = value; }
    static int32_t PendingCount() { return sPending; }

    std::unique_ptr<TThreadTimer> _timer;
    TRef<Tv8Function> _func;

private:
    void OnTimer();
    // The count the timer went into; a warning starts a new count, which a timer of an older one
    // leaves alone when it is cleared.
    uint32_t fCount = 0;
    static inline bool sEnabled = true;
    static inline int32_t sPending = 0;
    static inline uint32_t sCount = 0;
    static inline bool sWarning = false;
};
