// Reads that callers coming together share: a caller never takes a read that started before it
// called, those that came during a read share the next one, and a read that fails leaves the
// callers waiting for it to read for themselves.
#include "server/storage/Server.Storage.JoinedReads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A read that starts, says so and waits until it is let go; its value is its number.
struct TGatedRead {
    std::atomic<int> Reads{0};
    std::promise<void> Started;
    std::shared_future<void> Go;
    bool Fail = false;

    explicit TGatedRead(std::shared_future<void> AGo) : Go(std::move(AGo)) {}
    int operator()() {
        const int number = ++Reads;
        if (number == 1) {
            Started.set_value();
            Go.wait();
            if (Fail) throw std::runtime_error("the read failed");
        }
        return number;
    }
};

// Waits until ACount callers wait for a read (for at most a minute).
bool CallersWait(TJoinedReads<int, int>& AReads, int ACount) {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (AReads.Waiting() < ACount) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(JoinedReads, CallersDuringAReadShareTheNextAndNoneTakesAnOlderRead) {
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "the first read fails" : "the first read answers");
        TJoinedReads<int, int> reads;
        std::promise<void> go;
        TGatedRead read(go.get_future().share());
        read.Fail = fail;
        auto first = std::async(std::launch::async, [&] { return reads.Read(7, [&] { return read(); }); });
        read.Started.get_future().wait();
        // Three callers come while the first read runs: it started before them.
        std::future<int> later[3];
        for (auto& call : later)
            call = std::async(std::launch::async, [&] { return reads.Read(7, [&] { return read(); }); });
        ASSERT_TRUE(CallersWait(reads, 3));
        go.set_value();
        if (fail)
            EXPECT_THROW(first.get(), std::runtime_error);
        else
            EXPECT_EQ(first.get(), 1);
        for (auto& call : later)
            EXPECT_EQ(call.get(), 2);
        EXPECT_EQ(read.Reads.load(), 2);
        // A call after all of that reads anew; another key has reads of its own.
        EXPECT_EQ(reads.Read(7, [&] { return read(); }), 3);
        EXPECT_EQ(reads.Read(8, [] { return 40; }), 40);
    }
}

} // namespace
