// "The main thread" of every program: the thread that runs its event loop.
#include "Common/Common.MainThread.h"

#include "Common/Common.SysUtils.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct TCall {
    std::function<void()> Procedure;
    // Set for Synchronize: the caller waits on it.
    std::shared_ptr<std::promise<void>> Done;
};

struct TQueue {
    std::mutex Sync;
    std::condition_variable Ready;
    std::deque<TCall> Calls;
    std::atomic<std::thread::id> MainThread{std::this_thread::get_id()};
};

// Never destroyed: worker threads may still queue while the program ends.
TQueue& TheQueue() {
    static TQueue* queue = new TQueue;
    return *queue;
}

// The queue exists, with the starting thread as its main thread, before main runs.
[[maybe_unused]] const bool QueueCreated = (TheQueue(), true);

// An event loop of the main thread hears of new work through a queued call of its own.
void WakeMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        // A wake-up still queued when the application object goes is deleted unprocessed by the
        // main thread; taking the queue's lock there first orders that after every post (each
        // made under the lock), which the race detector cannot see through Qt's own lock.
        static std::once_flag registered;
        std::call_once(registered, [] {
            qAddPostRoutine([] { const std::lock_guard lock(TheQueue().Sync); });
        });
        QMetaObject::invokeMethod(
            app, [] { TMainThread::CheckSynchronize(); }, Qt::QueuedConnection);
    }
}

void Post(TCall call) {
    TQueue& queue = TheQueue();
    {
        // The wake-up is posted under the queue's lock, so that the main thread, which takes the
        // call under the same lock, is ordered after the wake-up's event too: Qt's own lock on
        // its event queue is one the race detector cannot see, and the event may be deleted
        // unprocessed when the application object goes.
        const std::lock_guard lock(queue.Sync);
        queue.Calls.push_back(std::move(call));
        WakeMainThread();
    }
    queue.Ready.notify_all();
}

} // namespace

bool TMainThread::IsMainThread() {
    return TheQueue().MainThread.load() == std::this_thread::get_id();
}

void TMainThread::SetMainThread() {
    TheQueue().MainThread.store(std::this_thread::get_id());
}

void TMainThread::Synchronize(std::function<void()> procedure) {
    if (IsMainThread()) {
        procedure();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    Post(TCall{std::move(procedure), std::move(done)});
    finished.get();
}

void TMainThread::Queue(std::function<void()> procedure) {
    Post(TCall{std::move(procedure), nullptr});
}

bool TMainThread::CheckSynchronize(int timeoutMs) {
    if (!IsMainThread()) return false;
    TQueue& queue = TheQueue();
    std::deque<TCall> calls;
    {
        std::unique_lock lock(queue.Sync);
        if (queue.Calls.empty() && timeoutMs > 0)
            queue.Ready.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&] { return !queue.Calls.empty(); });
        calls.swap(queue.Calls);
    }
    for (TCall& call : calls) {
        try {
            call.Procedure();
            if (call.Done) call.Done->set_value();
        } catch (...) {
            if (call.Done) call.Done->set_exception(std::current_exception());
        }
    }
    return !calls.empty();
}
