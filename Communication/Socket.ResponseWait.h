// How the main thread of a program with a window waits for its server: never without showing it.
// While a request made on the main thread waits for its response (or for the connection's request
// lock, held by another thread's request), Waiting is called there about every 100 ms with the
// milliseconds waited so far; it may run the program's events and may raise to give the request
// up, which then fails with that error (the connection is opened anew for the next request). Done
// follows the last Waiting of a wait. Without the hooks (the server, the console runner) the waits
// stay as they are.
#pragma once

#include "Common/Common.Exception.h"

#include <cstdint>
#include <functional>

struct TResponseWaitHooks {
    std::function<void(int64_t AWaitedMilliseconds)> Waiting;
    std::function<void()> Done;
};

// Set once, before the first connection is opened.
void SetResponseWaitHooks(TResponseWaitHooks AHooks);
// True while a request of the main thread waits: a request the hooks' events would make then
// fails at once (the connection is busy with the waiting one).
bool ResponseWaitActive();
