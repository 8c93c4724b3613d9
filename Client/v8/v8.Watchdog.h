// The watch over scripts that keep their engine's thread from its event loop. A thread of the
// watch's own sees the loop's beat stand still past the limit and interrupts the isolate; the
// interrupt runs on the engine's thread inside the running script, where the question is asked
// (in an event loop of its own, which beats meanwhile). Stop ends that script's run, Wait lets it
// go on for another limit before the next question.
#pragma once

#include "jsbridge/v8dll.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QTimer;
class Tv8Context;

class Tv8Watchdog : public QObject {
public:
    enum class TAnswer { Stop, Wait };
    // The question about the running script (its path or address); it may run an event loop.
    using TAsk = std::function<TAnswer(const QString& AScript)>;
    // Told after a script was stopped, once the thread is back in its loop.
    using TStopped = std::function<void(const QString& AScript)>;

    // On the context's thread, which runs a Qt event loop; a limit of zero watches nothing.
    Tv8Watchdog(Tv8Context* AContext, std::chrono::milliseconds ALimit, TAsk AAsk, TStopped AStopped = {},
                QObject* AParent = nullptr);
    ~Tv8Watchdog() override;
    Tv8Watchdog(const Tv8Watchdog&) = delete;
    Tv8Watchdog& operator=(const Tv8Watchdog&) = delete;

    // True while the question is open: nothing may run scripts of the isolate meanwhile.
    bool Asking() const { return fAsking; }
    std::chrono::milliseconds Limit() const { return fLimit; }

private:
    static void OnInterrupt(V8Isolate AIsolate, void* AData);
    void Beat();
    void Watch();
    void Interrupted();

    Tv8Context* fContext;
    V8Isolate fIsolate;
    std::chrono::milliseconds fLimit;
    TAsk fAsk;
    TStopped fStopped;
    QTimer* fBeatTimer = nullptr;
    bool fAsking = false;
    // The loop's last beat (steady clock, milliseconds) and the count of beats; the count as it was
    // when the interrupt was asked for tells a stale interrupt from one of the current stand-still.
    std::atomic<int64_t> fLastBeat{0};
    std::atomic<uint64_t> fBeats{0};
    std::atomic<uint64_t> fRequestBeats{0};
    std::atomic<bool> fRequested{false};
    std::mutex fLock;
    std::condition_variable fWake;
    bool fEnd = false;
    std::thread fThread;
};
