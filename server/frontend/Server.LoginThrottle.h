// The brake on guessed passwords: failed logins counted per user name at one client address and per
// client address over a window; past a few of either, every further try of that name from that
// address (or of any name from that address) waits before its password is looked at, the wait
// doubling with each failure up to a ceiling. A name's failures over all addresses only raise an
// alert in the log: guesses from one address never hold up the right password from another. Only
// the thread of a try waits, holding no lock of the list, so the other logins go on.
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

    // Failures of one name at one address, or of one address, within the window that cost nothing
    // yet; as many failures of one name from anywhere are logged as an alert.
    static constexpr int32_t FreeFailures = 5;
    static constexpr std::chrono::minutes Window{15};
    static constexpr std::chrono::milliseconds FirstDelay{1000};
    static constexpr std::chrono::milliseconds MaxDelay{60000};

    // The wait that a try of the name from the address owes now: none while the name at the address
    // and the address have fewer than FreeFailures failures in the window, then FirstDelay doubled
    // per further failure of the one with more, at most MaxDelay. The name's failures from other
    // addresses cost nothing here.
    std::chrono::milliseconds Delay(const QString& AUser, const QString& AAddress);
    // Waits what Delay says, with a line in the log when it waits at all.
    void Wait(const QString& AUser, const QString& AAddress);
    // Counts the failure; logs the alert when it makes the name's FreeFailures-th in the window.
    void Failed(const QString& AUser, const QString& AAddress);
    // The failures of the name at the address and of the address are forgiven; those of the name
    // from other addresses stay.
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
