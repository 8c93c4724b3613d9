// The scheduler: the loop, on the server's "Scheduler" thread, that decides when to read the
// enabled rows of SYS$SCHEDULER and when to start the scheduler app, which does the scheduled work.
// It reads at the earliest due time of the rows (at once when one has no due time), a minute after
// a read that found no row, and half a minute after it started the app; a forced check reads at
// once. The loop itself never writes the table.
#pragma once

#include "Common/Common.SysUtils.h"
#include "server/storage/Server.Interfaces.h"

#include <cstdint>

namespace Scheduler {

inline constexpr char16_t SSchedulerAppID[] = u"00000000000000000000000000100054";
inline constexpr char16_t SSchedulerAppName[] = u"System.Internals.SchedulerApp";
// The step in which the loop sleeps, and so the longest a forced check or a stop waits.
inline constexpr int32_t SleepStep = 250;

// What the loop reads of the outside world; tests put in their own (the system's when nullptr).
class IClock {
public:
    virtual ~IClock() = default;
    // The current UTC time.
    virtual TDateTime NowUTC() = 0;
    virtual void Sleep(int32_t AMilliseconds) = 0;
    // The 32-bit millisecond tick counter.
    virtual uint32_t TickCount() = 0;
};
void SetClock(IClock* AClock);

// NAME and NEXTRUNAT of every enabled row, through a new transaction of the root session.
TRef<IData> ReadEnabledRows(IyrServer* AServer);

// Runs the loop on the calling thread until TerminateCheck (also one called before the loop
// began); an error of one check is logged and the loop goes on.
void Check(IyrServer* AServer);
// The loop checks at its next step, whatever its next check time.
void ForceCheck();
void TerminateCheck();

} // namespace Scheduler
