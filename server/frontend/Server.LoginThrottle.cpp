// The brake on guessed passwords.
#include "server/frontend/Server.LoginThrottle.h"

#include "Common/Common.Log.h"
#include "Common/Common.SysUtils.h"

#include <algorithm>
#include <thread>

namespace {

// Enough failures to reach the ceiling: more say nothing new.
constexpr size_t KeptFailures = 32;
// Keys are dropped at the latest when this many have gathered and their failures are old.
constexpr qsizetype PurgeAbove = 4096;

// Trimming and lower-casing let " Bob " and "bob" share one count, so spelling variants of a name
// gain no free tries.
QString UserName(const QString& AUser) {
    return AUser.trimmed().toLower();
}
QString UserKey(const QString& AUser) {
    return QStringLiteral("u:") + UserName(AUser);
}
// An address holds no blank: the first one ends it, and no two pairs share a key.
QString UserAtAddressKey(const QString& AUser, const QString& AAddress) {
    return QStringLiteral("p:") + AAddress + u' ' + UserName(AUser);
}
QString AddressKey(const QString& AAddress) {
    return QStringLiteral("a:") + AAddress;
}

} // namespace

// Counts the key's failures in the window and forgets the older ones on the way, so it changes
// fFailures even when called from Delay. The caller must hold fLock.
int32_t TLoginThrottle::Recent(const QString& AKey, TTime ANow) {
    const auto found = fFailures.find(AKey);
    if (found == fFailures.end()) return 0;
    TFailures& failures = found.value();
    // Times are stored oldest first, so the loop can stop at the first one still in the window. A
    // failure exactly 15 minutes old still counts.
    while (!failures.empty() && ANow - failures.front() > Window)
        failures.pop_front();
    if (failures.empty()) {
        // The erase ends the life of the deque that failures refers to, so nothing may touch it
        // afterwards.
        fFailures.erase(found);
        return 0;
    }
    return int32_t(failures.size());
}

void TLoginThrottle::Purge(TTime ANow) {
    // The scan walks the whole table, so it runs only past the limit; below it, Recent drops old
    // keys as they are asked for.
    if (fFailures.size() <= PurgeAbove) return;
    for (auto it = fFailures.begin(); it != fFailures.end();)
        if (it.value().empty() || ANow - it.value().back() > Window)
            it = fFailures.erase(it);
        else
            ++it;
}

std::chrono::milliseconds TLoginThrottle::Delay(const QString& AUser, const QString& AAddress) {
    std::lock_guard lock(fLock);
    const TTime now = Now();
    const int32_t failures =
        std::max(Recent(UserAtAddressKey(AUser, AAddress), now), Recent(AddressKey(AAddress), now));
    if (failures < FreeFailures) return std::chrono::milliseconds(0);
    // With 5 failures there are 0 doublings and a wait of 1000 ms, with 7 it is 4000 ms, and with
    // 11 the 64000 ms are cut to 60000. The bound of 16 keeps the shift small.
    const int32_t doublings = std::min(failures - FreeFailures, 16);
    return std::min(FirstDelay * (int64_t(1) << doublings), MaxDelay);
}

void TLoginThrottle::Wait(const QString& AUser, const QString& AAddress) {
    const std::chrono::milliseconds delay = Delay(AUser, AAddress);
    if (delay.count() == 0) return;
    Log()->LogError(Format("Warning: repeated failed logins of '%s' from %s: the next try waits %d ms", AUser,
                           AAddress, int64_t(delay.count())));
    TSleep sleep;
    {
        // The function is copied under the lock and called after its release; a wait inside the
        // lock would hold up every other login.
        std::lock_guard lock(fLock);
        sleep = fSleep;
    }
    if (sleep)
        sleep(delay);
    else
        std::this_thread::sleep_for(delay);
}

void TLoginThrottle::Failed(const QString& AUser, const QString& AAddress) {
    bool alert = false;
    {
        std::lock_guard lock(fLock);
        const TTime now = Now();
        Purge(now);
        // The key's count in the window with this failure.
        const auto add = [&](const QString& AKey) {
            // Old failures go first, so the size returned below covers the window alone. Recent
            // may erase the key, and fFailures[AKey] then makes it anew.
            Recent(AKey, now);
            TFailures& failures = fFailures[AKey];
            failures.push_back(now);
            while (failures.size() > KeptFailures)
                failures.pop_front();
            return failures.size();
        };
        add(UserAtAddressKey(AUser, AAddress));
        add(AddressKey(AAddress));
        // Equality logs the alert at the fifth failure and not again at the sixth. It can come
        // again once the count has fallen below five and climbed back.
        alert = add(UserKey(AUser)) == size_t(FreeFailures);
    }
    if (alert)
        Log()->LogError(Format("Warning: %d failed logins of '%s' within %d minutes, the last from %s",
                               int64_t(FreeFailures), AUser, int64_t(Window.count()), AAddress));
}

void TLoginThrottle::Succeeded(const QString& AUser, const QString& AAddress) {
    std::lock_guard lock(fLock);
    fFailures.remove(UserAtAddressKey(AUser, AAddress));
    fFailures.remove(AddressKey(AAddress));
}

void TLoginThrottle::Clear() {
    std::lock_guard lock(fLock);
    fFailures.clear();
}

void TLoginThrottle::SetClock(TClock AClock) {
    std::lock_guard lock(fLock);
    fClock = std::move(AClock);
}

void TLoginThrottle::SetSleep(TSleep ASleep) {
    std::lock_guard lock(fLock);
    fSleep = std::move(ASleep);
}

TLoginThrottle& LoginThrottle() {
    // The language builds a local static once, on the first call, even when several threads arrive
    // together.
    static TLoginThrottle throttle;
    return throttle;
}
