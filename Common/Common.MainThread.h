// "The main thread" of every program: the thread that runs its event loop. Other threads hand it
// work through one queue. In a program with a Qt event loop, every queued call wakes that loop,
// which then runs the queue; a program without one (the server's console host, the console runner)
// runs the queue itself by calling CheckSynchronize from its main loop.
#pragma once

#include <functional>

class TMainThread {
public:
    TMainThread() = delete;

    // The thread that started the program, unless SetMainThread chose another.
    static bool IsMainThread();
    // Makes the calling thread the main thread (a program whose loop runs elsewhere calls it once,
    // before any other thread queues work).
    static void SetMainThread();

    // Runs the procedure on the main thread and waits until it has run; what it raises is raised
    // again here. On the main thread itself it runs at once.
    static void Synchronize(std::function<void()> procedure);
    // Runs the procedure on the main thread later, without waiting; what it raises is dropped.
    static void Queue(std::function<void()> procedure);

    // On the main thread: runs everything queued, waiting up to timeoutMs for the first call when
    // nothing is queued. True when something ran.
    static bool CheckSynchronize(int timeoutMs = 0);
};
