// The watch over scripts that keep their engine's thread from its event loop.
#include "Client/v8/v8.Watchdog.h"

#include "Client/v8/v8.h"

#include "Common/Common.Log.h"

#include <QTimer>

#include <algorithm>
#include <unordered_set>

namespace {

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The watches alive: an interrupt asked for by one that has gone since finds it missing here.
std::mutex gLiveLock;
std::unordered_set<const Tv8Watchdog*>& LiveWatches() {
    static std::unordered_set<const Tv8Watchdog*> watches;
    return watches;
}

bool IsLive(const Tv8Watchdog* AWatch) {
    const std::lock_guard lock(gLiveLock);
    return LiveWatches().count(AWatch) != 0;
}

} // namespace

Tv8Watchdog::Tv8Watchdog(Tv8Context* AContext, std::chrono::milliseconds ALimit, TAsk AAsk, TStopped AStopped,
                         QObject* AParent)
    : QObject(AParent), fContext(AContext), fIsolate(AContext->Isolate()), fLimit(ALimit), fAsk(std::move(AAsk)),
      fStopped(std::move(AStopped)) {
    if (fLimit.count() <= 0) return;
    {
        const std::lock_guard lock(gLiveLock);
        LiveWatches().insert(this);
    }
    Beat();
    fBeatTimer = new QTimer(this);
    fBeatTimer->setInterval(static_cast<int>(std::clamp<int64_t>(fLimit.count() / 4, 10, 250)));
    connect(fBeatTimer, &QTimer::timeout, this, &Tv8Watchdog::Beat);
    fBeatTimer->start();
    fThread = std::thread([this] { Watch(); });
}

Tv8Watchdog::~Tv8Watchdog() {
    if (!fThread.joinable()) return;
    {
        const std::lock_guard lock(fLock);
        fEnd = true;
    }
    fWake.notify_all();
    fThread.join();
    const std::lock_guard lock(gLiveLock);
    LiveWatches().erase(this);
}

void Tv8Watchdog::Beat() {
    fLastBeat.store(SteadyMilliseconds());
    fBeats.fetch_add(1);
}

void Tv8Watchdog::Watch() {
    const auto tick = std::chrono::milliseconds(std::clamp<int64_t>(fLimit.count() / 10, 5, 100));
    std::unique_lock lock(fLock);
    while (!fWake.wait_for(lock, tick, [this] { return fEnd; })) {
        if (fRequested.load() || SteadyMilliseconds() - fLastBeat.load() < fLimit.count()) continue;
        fRequestBeats.store(fBeats.load());
        fRequested.store(true);
        v8_isolate_request_interrupt(fIsolate, &Tv8Watchdog::OnInterrupt, this);
    }
}

void Tv8Watchdog::OnInterrupt(V8Isolate, void* AData) {
    auto* watch = static_cast<Tv8Watchdog*>(AData);
    if (IsLive(watch)) watch->Interrupted();
}

void Tv8Watchdog::Interrupted() {
    fRequested.store(false);
    // The loop has beaten since the request: the script that stood still then has returned, and
    // this one has only just begun.
    if (fBeats.load() != fRequestBeats.load() || fAsking) return;
    const QString script = fContext->CurrentScriptPath();
    Log()->LogInfo(QStringLiteral("The script \"%1\" has not returned for %2 s").arg(script).arg(fLimit.count() / 1000.0));
    fAsking = true;
    const TAnswer answer = fAsk ? fAsk(script) : TAnswer::Wait;
    if (!IsLive(this)) return;
    fAsking = false;
    if (answer == TAnswer::Wait) {
        Beat();
        return;
    }
    Log()->LogError(QStringLiteral("The script \"%1\" was stopped: it did not return").arg(script));
    v8_isolate_terminate(fIsolate);
    // Once the run is over the thread is back in its loop: nothing of the termination is left for
    // the next script.
    QTimer::singleShot(0, this, [this, script] {
        if (v8_isolate_is_terminating(fIsolate)) v8_isolate_cancel_terminate(fIsolate);
        if (fStopped) fStopped(script);
    });
}
