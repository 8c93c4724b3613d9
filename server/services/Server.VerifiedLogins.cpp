// The password checks a login has passed lately.
#include "server/services/Server.VerifiedLogins.h"

#include "Common/Common.SysUtils.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct TState {
    std::mutex Lock;
    QByteArray Key;
    int64_t LifetimeMs = int64_t(60) * 60000;
    std::function<int64_t()> Clock;
    // The HMAC of a checked pair and the time (of the clock) until which it counts.
    std::map<QByteArray, int64_t> Kept;
    int64_t NextPurge = 0;
    // The pairs whose slow check runs now, each with its waiters' signal: a burst of logins of one
    // pair checks it once, not once per login.
    struct TCheck {
        bool Done = false;
        bool Passed = false;
    };
    std::map<QByteArray, std::shared_ptr<TCheck>> Running;
    std::condition_variable CheckDone;
    // Counts the Forget calls: a check that began before one is not kept.
    uint64_t Generation = 0;

    TState() {
        Key.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(Key.data()), Key.size() / 4);
    }
    int64_t Now() const {
        if (Clock) return Clock();
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

TState& State() {
    static TState state;
    return state;
}

// The three texts with a separator no user name holds, so that no two pairs give one input.
QByteArray PairMac(const QByteArray& AKey, const QString& AName, const QString& APassword,
                   const QString& AStored) {
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, AKey);
    mac.addData(AName.toLower().toUtf8());
    mac.addData("\0", 1);
    mac.addData(AStored.toUtf8());
    mac.addData("\0", 1);
    mac.addData(APassword.toUtf8());
    return mac.result();
}

} // namespace

namespace VerifiedLogins {

void SetLifetime(int32_t AMinutes) {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.LifetimeMs = int64_t(std::max(AMinutes, 1)) * 60000;
}

bool Verify(const QString& AName, const QString& APassword, const QString& AStored,
            const std::function<bool()>& AVerify) {
    TState& state = State();
    const QByteArray mac = PairMac(state.Key, AName, APassword, AStored);
    std::shared_ptr<TState::TCheck> check;
    uint64_t generation = 0;
    {
        std::unique_lock lock(state.Lock);
        for (;;) {
            const auto it = state.Kept.find(mac);
            if (it != state.Kept.end()) {
                if (it->second > state.Now()) return true;
                state.Kept.erase(it);
            }
            const auto running = state.Running.find(mac);
            if (running == state.Running.end()) break;
            // The same pair is being checked: its outcome is this one's.
            const std::shared_ptr<TState::TCheck> other = running->second;
            state.CheckDone.wait(lock, [&] { return other->Done; });
            if (!other->Passed) return false;
        }
        check = std::make_shared<TState::TCheck>();
        state.Running.emplace(mac, check);
        generation = state.Generation;
    }
    bool passed = false;
    // However the check ends, its waiters hear its outcome (a check that throws passes nothing).
    const TScopeGuard finish([&] {
        {
            const std::lock_guard lock(state.Lock);
            check->Done = true;
            check->Passed = passed;
            state.Running.erase(mac);
            if (passed && generation == state.Generation) {
                const int64_t now = state.Now();
                if (now >= state.NextPurge) {
                    for (auto it = state.Kept.begin(); it != state.Kept.end();)
                        it = it->second <= now ? state.Kept.erase(it) : std::next(it);
                    state.NextPurge = now + 60000;
                }
                state.Kept[mac] = now + state.LifetimeMs;
            }
        }
        state.CheckDone.notify_all();
    });
    // The slow check runs outside the lock, so other logins go on meanwhile.
    passed = AVerify();
    return passed;
}

void Forget() {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Kept.clear();
    ++state.Generation;
}

int32_t Count() {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    return int32_t(state.Kept.size());
}

void SetClock(std::function<int64_t()> AClock) {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Clock = std::move(AClock);
    state.NextPurge = 0;
}

} // namespace VerifiedLogins
