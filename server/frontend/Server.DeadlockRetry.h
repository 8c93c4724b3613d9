// A request whose transaction lost a deadlock (on one MariaDB server, or on a Galera node whose
// commit lost the cluster's certification to another node's) is run again, whole, a few times,
// while nothing of it has been answered; after the last attempt its error is answered as any other.
#pragma once

#include <exception>

namespace DeadlockRetry {

// Runs in all, the first one included.
constexpr int Attempts = 5;

// The database gave up the transaction for a deadlock, and running it again may succeed.
bool IsDeadlock(const std::exception& AError);

// A moment longer after each attempt, and not the same for two losers that would meet again.
void Pause(int AAttempt);

// ARun, again after a deadlock while ARedoable() says nothing was answered or kept; AReset() puts
// back what the failed attempt left in the answer.
template <class FRun, class FRedoable, class FReset>
void Run(FRun&& ARun, FRedoable&& ARedoable, FReset&& AReset) {
    for (int attempt = 1;; ++attempt) {
        try {
            ARun();
            return;
        } catch (const std::exception& e) {
            if (attempt >= Attempts || !IsDeadlock(e) || !ARedoable()) throw;
        }
        AReset();
        Pause(attempt);
    }
}

} // namespace DeadlockRetry
