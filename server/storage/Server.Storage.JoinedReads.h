// Reads of one value that callers coming together share: a caller gets the value of a read that
// started after it called (its own or one a caller after it started), never an older one, so a
// change made before a call is seen by that call. While a read runs, the callers that come meanwhile
// wait for the next one, which the first of them starts once the running read is over.
#pragma once

#include "Common/Common.SysUtils.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

template <class TKey, class TValue> class TJoinedReads {
public:
    // The value of AKey from AReadNow (run on this thread or on another caller's), or what a read
    // that started after this call gave. AReadNow's error goes to its own caller; those waiting on
    // that read then start one of their own.
    template <class F> TValue Read(const TKey& AKey, F&& AReadNow) {
        std::unique_lock lock(fLock);
        TFlight& flight = fFlights[AKey];
        const uint64_t needed = flight.Started + 1;
        for (;;) {
            if (flight.Done >= needed) return flight.Value;
            if (!flight.Running) break;
            ++fWaiting;
            fChanged.wait(lock);
            --fWaiting;
        }
        flight.Running = true;
        const uint64_t mine = ++flight.Started;
        lock.unlock();
        // However the read ends, those waiting for it go on: with its value, or (when it failed) to
        // start the next one.
        const TScopeGuard over([&] {
            if (!lock.owns_lock()) lock.lock();
            flight.Running = false;
            fChanged.notify_all();
        });
        TValue value = AReadNow();
        lock.lock();
        // Swapped in, not assigned: what the read before held leaves with a copy of this scope, so
        // every reference it shares with the callers that took it is let go by copies alike.
        TValue kept(value);
        std::swap(flight.Value, kept);
        flight.Done = mine;
        return value;
    }

    // The callers waiting for another's read now.
    int Waiting() {
        const std::lock_guard lock(fLock);
        return fWaiting;
    }

private:
    struct TFlight {
        // Reads started and the last one done, numbered in the order they started.
        uint64_t Started = 0;
        uint64_t Done = 0;
        bool Running = false;
        TValue Value{};
    };

    std::mutex fLock;
    std::condition_variable fChanged;
    std::map<TKey, TFlight> fFlights;
    int fWaiting = 0;
};
