// The temporary classes' registry as asynchronous selects use it: pool threads register, flag and
// free entries while the script thread does the same. Runs without the engine, so that
// ThreadSanitizer sees every access.
#include "Client/wrappers/v8.wrappers.part1.TemporaryRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// Adds nothing to the registry's own entry type, so the tests can make entries with no script
// object behind them.
struct TEntry : TTemporaryClassRegistry::TEntry {};

TEST(TemporaryRegistry, FreedKeysAreTakenFirstAndUnusedEntriesAreHandedOver) {
    TTemporaryClassRegistry registry;
    TEntry a, b, c;
    EXPECT_EQ(registry.Register(&a, {}), TTemporaryClassRegistry::kFirstKey);
    EXPECT_EQ(registry.Register(&b, {}), TTemporaryClassRegistry::kFirstKey + 1);
    // Frees the first key, which is why c gets kFirstKey below and not kFirstKey + 2.
    registry.Unregister(&a);
    registry.FlagUnused(&b);
    std::vector<TTemporaryClassRegistry::TEntry*> unused;
    // Registering c is also the moment when entries flagged earlier are passed to the callback,
    // here just b.
    EXPECT_EQ(registry.Register(&c, [&](TTemporaryClassRegistry::TEntry* AEntry) { unused.push_back(AEntry); }),
              TTemporaryClassRegistry::kFirstKey);
    EXPECT_EQ(unused, std::vector<TTemporaryClassRegistry::TEntry*>{&b});
    // The counter counts registrations, so it stays at 3 after a has gone. Count gives those still
    // registered: b and c, as handing b over does not unregister it.
    EXPECT_EQ(registry.CreationCounter(), 3);
    EXPECT_EQ(registry.Count(), 2);
    registry.SetJSName(&c, QStringLiteral("c"));
    EXPECT_TRUE(registry.Find(QStringLiteral("c"), [&](TTemporaryClassRegistry::TEntry* AEntry) { EXPECT_EQ(AEntry, &c); }));
    EXPECT_FALSE(registry.Find(QStringLiteral("C"), [](TTemporaryClassRegistry::TEntry*) {}));
    registry.Unregister(&b);
    registry.Unregister(&c);
}

TEST(TemporaryRegistry, PoolThreadsAndTheScriptThreadRegisterAtOnce) {
    TTemporaryClassRegistry registry;
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    // Atomic because callbacks on several threads add to it. They leave the entry itself alone,
    // since its owner thread may be deleting it.
    std::atomic<int> handedOver{0};
    const auto work = [&](int AThread) {
        std::vector<std::unique_ptr<TEntry>> live;
        for (int i = 0; i < kRounds; ++i) {
            auto entry = std::make_unique<TEntry>();
            registry.Register(entry.get(), [&](TTemporaryClassRegistry::TEntry*) { ++handedOver; });
            registry.SetJSName(entry.get(), QStringLiteral("t%1_%2").arg(AThread).arg(i));
            if (i % 3 == 0) registry.FlagUnused(entry.get());
            live.push_back(std::move(entry));
            // Every second round frees the oldest entry, so each thread ends its 300 rounds with
            // 150 live ones. Unregister comes before erase, because erase destroys the entry.
            if (i % 2 == 1) {
                registry.Unregister(live.front().get());
                live.erase(live.begin());
            }
            registry.ForEach(true, [](TTemporaryClassRegistry::TEntry*) {});
        }
        for (const auto& entry : live)
            registry.Unregister(entry.get());
    };
    std::vector<std::thread> pool;
    pool.reserve(kThreads);
    // Starts at 1 because the calling thread does the share of thread 0 itself: five pool threads
    // and this one make six.
    for (int t = 1; t < kThreads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& thread : pool)
        thread.join();
    // Exact only after the joins: 6 threads with 300 rounds give 1800 registrations.
    EXPECT_EQ(registry.CreationCounter(), kThreads * kRounds);
    EXPECT_EQ(registry.Count(), 0);
    EXPECT_GT(handedOver.load(), 0);
    // Keys were reused: far fewer than one per creation were ever handed out.
    EXPECT_LT(registry.NextKey() - TTemporaryClassRegistry::kFirstKey, kThreads * kRounds);
}

TEST(TemporaryRegistry, LiveEntriesNeverShareAKey) {
    TTemporaryClassRegistry registry;
    constexpr int kThreads = 4;
    // Sized before the threads start, so the outer vector never moves and each thread appends to
    // its own list alone.
    std::vector<std::vector<std::unique_ptr<TEntry>>> made(kThreads);
    std::vector<std::thread> pool;
    pool.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                made[size_t(t)].push_back(std::make_unique<TEntry>());
                registry.Register(made[size_t(t)].back().get(), {});
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    std::set<int32_t> keys;
    // insert reports false for a key already in the set, so a key shared by two live entries fails
    // here.
    for (const auto& list : made)
        for (const auto& entry : list)
            EXPECT_TRUE(keys.insert(registry.Key(entry.get())).second);
    EXPECT_EQ(keys.size(), size_t(kThreads * 200));
    for (const auto& list : made)
        for (const auto& entry : list)
            registry.Unregister(entry.get());
}

} // namespace
