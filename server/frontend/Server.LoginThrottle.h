// The brake on guessed passwords: failed logins counted per user name and per client address over
// a window; past a few of either, every further try for it waits before its password is looked at,
// the wait doubling with each failure up to a ceiling. Only the thread of that try waits, holding
// no lock of the list, so the logins of other users and other addresses go on.
#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

class TLoginThrottle {
public:
    using TClock = std::function<std::chrono::steady_clock::time_point()>;
    using TSleep = std::function<void(std::chrono::milliseconds)>;

    // Failures of one name or one address within the window that cost nothing yet.
    static constexpr int32_t FreeFailures = 5;
    static constexpr std::chrono::minutes Window{15};
    static constexpr std::chrono::milliseconds FirstDelay{1000};
    static constexpr std::chrono::milliseconds MaxDelay{60000};

    // The wait that a try of the name from the address owes now: none while both have fewer than
    // FreeFailures failures in the window, then FirstDelay doubled per further failure of the one
    // with more, at most MaxDelay.
    std::chrono::milliseconds Delay(const QString& AUser, const QString& AAddress);
    // Waits what Delay says, with a line in the log when it waits at all.
    void Wait(const QString& AUser, const QString& AAddress);
    void Failed(const QString& AUser, const QString& AAddress);
    // The name's and the address's failures are forgiven.
    void Succeeded(const QString& AUser, const QString& AAddress);
    void Clear();

    // For tests: the monotonic clock and the wait.
    void SetClock(TClock AClock);
    void SetSleep(TSleep ASleep);

private:
    using TTime = std::chrono::steady_clock::time_point;
    // The latest failures of one key, oldest first; no more are kept than the ceiling needs.
    using TFailures = std::deque<TTime>;

    TTime Now() const { return fClock ? fClock() : std::chrono::steady_clock::now(); }
    int32_t Recent(const QString& AKey, TTime ANow);
    void Purge(TTime ANow);

    mutable std::mutex fLock;
    QHash<QString, TFailures> fFailures;
    TClock fClock;
    TSleep fSleep;
};

// The one throttle of the process.
TLoginThrottle& LoginThrottle();
