// The scheduler: the loop, on the server's "Scheduler" thread, that decides when to read the
// enabled rows of SYS$SCHEDULER and when to start the scheduler app, which does the scheduled work.
#include "server/services/Server.Scheduler.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace Scheduler {
namespace {

std::atomic<bool> gForce{false};
std::atomic<bool> gTerminate{false};

class TSystemClock final : public IClock {
public:
    TDateTime NowUTC() override { return ::NowUTC(); }
    void Sleep(int32_t AMilliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
    }
    uint32_t TickCount() override {
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now().time_since_epoch())
                                         .count());
    }
};

TSystemClock gSystemClock;
std::atomic<IClock*> gClock{&gSystemClock};

// 31 December 9999, 23:59:59.999.
const TDateTime MaxDateTime = EncodeDateTime(9999, 12, 31, 23, 59, 59, 999);

int64_t Milliseconds(TDateTime ATime) {
    return static_cast<int64_t>(std::llround(ATime * MSecsPerDay));
}

TDateTime CutMilliseconds(TDateTime ATime) {
    const int64_t ms = Milliseconds(ATime);
    return static_cast<double>(ms - (((ms % 1000) + 1000) % 1000)) / MSecsPerDay;
}

TDateTime AddSeconds(TDateTime ATime, int32_t ASeconds) {
    return ATime + static_cast<double>(ASeconds) * 1000 / MSecsPerDay;
}

// The due time of a row; a value that is empty or no date counts as due long ago.
TDateTime DueTime(const TVariant& AValue) {
    if (AValue.IsNull() || AValue.IsEmpty()) return NoDate;
    try {
        const TDateTime due = V2DateTime(AValue);
        return IsNoDate(due) ? NoDate : due;
    } catch (const std::exception&) {
        return NoDate;
    }
}

// One check: reads the rows, starts the app when one is due; the time of the next check.
TDateTime RunCheck(IyrServer* AServer, IClock& AClock, TDateTime ANow) {
    TDateTime next = AddSeconds(ANow, 60);
    TDateTime earliest = MaxDateTime;
    bool start = false;
    const TRef<IData> rows = ReadEnabledRows(AServer);
    const int32_t count = rows ? rows->GetRecordsCount() : 0;
    const int32_t field = rows ? rows->GetFields().indexOf(QStringLiteral("NEXTRUNAT")) : -1;
    for (int32_t r = 0; r < count && !start; ++r) {
        const TDateTime due = field < 0 ? NoDate : DueTime(rows->GetValue(r, field));
        earliest = std::min(earliest, due);
        start = Milliseconds(ANow) >= Milliseconds(due);
    }
    if (start) {
        AServer->GetSession()->AppRun(QString::fromUtf16(SSchedulerAppID),
                                      QString::fromUtf16(SSchedulerAppName), QString(), QString(), false,
                                      nullptr, nullptr);
        next = AddSeconds(CutMilliseconds(AClock.NowUTC()), 30);
    } else if (count > 0 && earliest != MaxDateTime) {
        next = CutMilliseconds(earliest);
    }
    return next;
}

} // namespace

void SetClock(IClock* AClock) {
    gClock.store(AClock ? AClock : &gSystemClock);
}

TRef<IData> ReadEnabledRows(IyrServer* AServer) {
    const TRef<IServerSession> root = AServer->GetSession();
    const TRef<IStorage> system = AServer->GetSystemStorage();
    if (!root || !system) throw Exception(QStringLiteral("The server has no root session or system storage"));
    const TRef<ITransaction> transaction = root->AcquireTransaction();
    const TRef<IQuery> query = transaction->Query({system}, QStringLiteral("SYS$SCHEDULER"), QString(), true);
    query->Where(QStringLiteral("ENABLED"), coEqual, TVariant(QStringLiteral("T")));
    const TDataArray tables =
        query->Select(TStringDynArray{QStringLiteral("NAME"), QStringLiteral("NEXTRUNAT")});
    return tables.empty() ? nullptr : tables[0];
}

void Check(IyrServer* AServer) {
    IClock& clock = *gClock.load();
    // A TerminateCheck that comes before the loop runs ends it at once; the loop that sees it
    // clears it for the next start.
    const TScopeGuard clear([] { gTerminate.store(false); });
    clock.Sleep(1000);
    TDateTime next = CutMilliseconds(clock.NowUTC());
    while (!gTerminate.load()) {
        const TDateTime now = CutMilliseconds(clock.NowUTC());
        if (gForce.load() || Milliseconds(now) >= Milliseconds(next)) {
            gForce.store(false);
            next = AddSeconds(now, 60);
            try {
                next = RunCheck(AServer, clock, now);
            } catch (const std::exception& e) {
                // The next check comes a minute later as if no row had been found.
                Log()->LogError(RequestErrorText(e), QStringLiteral("Scheduler check failed"));
            }
        }
        const int64_t wait = Milliseconds(next) - Milliseconds(clock.NowUTC());
        if (wait <= 0) {
            clock.Sleep(1);
            continue;
        }
        const uint32_t started = clock.TickCount();
        for (;;) {
            if (gForce.load() || gTerminate.load()) break;
            const int64_t elapsed = static_cast<uint32_t>(clock.TickCount() - started);
            if (elapsed >= wait) break;
            clock.Sleep(static_cast<int32_t>(std::min<int64_t>(SleepStep, wait - elapsed)));
        }
    }
}

void ForceCheck() {
    gForce.store(true);
}

void TerminateCheck() {
    gTerminate.store(true);
}

} // namespace Scheduler
