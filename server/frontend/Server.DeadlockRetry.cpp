// A request whose transaction lost a deadlock (on one MariaDB server, or a Galera node's lost
// certification) is run again, whole, a few times, while nothing of it has been answered.
#include "server/frontend/Server.DeadlockRetry.h"

#include "Common/Common.Exception.h"

#include <chrono>
#include <random>
#include <thread>

namespace DeadlockRetry {

bool IsDeadlock(const std::exception& AError) {
    // The server's text of error 1213; the number itself does not travel with the error.
    return RequestErrorText(AError).contains(QLatin1String("Deadlock found when trying to get lock"));
}

void Pause(int AAttempt) {
    thread_local std::minstd_rand random{std::random_device{}()};
    const int millis = 5 * AAttempt + int(random() % 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(millis));
}

} // namespace DeadlockRetry
