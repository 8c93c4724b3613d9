// Tests of the named shared objects of one user: the creator's private zeroed name, the
// manual-reset event's signals, waits and wake-ups.
#include "Common/Common.SharedMemory.h"
#include "Common/Common.Utils.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using TClock = std::chrono::steady_clock;

// A fresh GUID in each name keeps tests that run at the same time off each other's objects. An
// object left behind by an aborted run cannot make a later Create fail with EEXIST either.
QString NewName() {
    return QStringLiteral("quorvane-test-") + NewGuid();
}

// Linux shows POSIX shared memory objects as files under /dev/shm, so this check does not depend
// on the classes under test.
bool NameExists(const QString& name) {
    return QFile::exists(QStringLiteral("/dev/shm/") + name);
}

int64_t MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

} // namespace

TEST(SharedMemory, CreatorMakesAPrivateZeroedNameAndRemovesIt) {
    const QString name = NewName();
    int error = -1;
    auto created = TSharedMemory::Create(name, 4096, error);
    ASSERT_TRUE(created) << error;
    struct stat info {};
    ASSERT_EQ(stat(QFile::encodeName(QStringLiteral("/dev/shm/") + name).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const auto* bytes = static_cast<const unsigned char*>(created->View());
    EXPECT_TRUE(std::all_of(bytes, bytes + 4096, [](unsigned char b) { return b == 0; }));

    // Create must not attach to an object that is already there; the second call fails and reports
    // EEXIST.
    EXPECT_FALSE(TSharedMemory::Create(name, 4096, error));
    EXPECT_EQ(error, EEXIST);
    // Touching mapped pages beyond the end of an object raises SIGBUS, so asking for 8192 bytes of
    // a 4096-byte object has to fail at Open.
    EXPECT_FALSE(TSharedMemory::Open(name, 8192, error)) << "larger than the object";
    EXPECT_EQ(error, EINVAL);

    auto opened = TSharedMemory::Open(name, 4096, error);
    ASSERT_TRUE(opened);
    static_cast<char*>(created->View())[100] = 'x';
    EXPECT_EQ(static_cast<const char*>(opened->View())[100], 'x');
    // The opener goes first on purpose: the name must survive it and vanish with the creator. In
    // the other order the first check could not tell the two apart.
    opened.reset();
    EXPECT_TRUE(NameExists(name)) << "an end that opened the name leaves it";
    created.reset();
    EXPECT_FALSE(NameExists(name));
    EXPECT_FALSE(TSharedMemory::Open(name, 4096, error));
    EXPECT_EQ(error, ENOENT);
}

// Two mappings of one name stand for the two processes.
class SharedEventTest : public ::testing::Test {
protected:
    QString fName = NewName();
    std::unique_ptr<TSharedEvent> fEvent;
    std::unique_ptr<TSharedEvent> fOther;

    // A fatal failure here makes gtest skip the test body, so the tests may use both pointers
    // unchecked. TearDown still runs, and resetting an empty pointer does nothing.
    void SetUp() override {
        int error = 0;
        fEvent = TSharedEvent::Create(fName, error);
        ASSERT_TRUE(fEvent) << error;
        fOther = TSharedEvent::Open(fName, error);
        ASSERT_TRUE(fOther) << error;
    }
    void TearDown() override {
        fOther.reset();
        fEvent.reset();
        EXPECT_FALSE(NameExists(fName));
    }
};

TEST_F(SharedEventTest, StaysSignalledUntilResetAndTimesOutOtherwise) {
    EXPECT_FALSE(fOther->IsSignaled());
    auto start = TClock::now();
    EXPECT_EQ(fOther->Wait(150), TSyncWait::TimedOut);
    // The bound is 10 ms below the timeout because MillisecondsSince cuts off fractions and clocks
    // differ slightly: 149.9 ms counts as 149.
    EXPECT_GE(MillisecondsSince(start), 140);

    fEvent->Signal();
    start = TClock::now();
    // A wait must not consume the signal. If it did, the second round would block for its 5000 ms
    // and time out.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fOther->Wait(5000), TSyncWait::Signaled) << "a wait after the signal returns at once";
    EXPECT_EQ(fOther->Wait(0), TSyncWait::Signaled);
    EXPECT_LT(MillisecondsSince(start), 1000);

    fOther->Reset();
    EXPECT_FALSE(fEvent->IsSignaled());
    EXPECT_EQ(fEvent->Wait(0), TSyncWait::TimedOut);
}

TEST_F(SharedEventTest, OneSignalWakesEveryWaiter) {
    constexpr int waiters = 4;
    std::atomic<int> woken{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&] {
            if (fOther->Wait(10000) == TSyncWait::Signaled) ++woken;
        });
    // The pause lets the threads block in Wait before the signal comes. A thread that starts late
    // still passes, because the event stays signalled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(woken, 0);
    fEvent->Signal();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(woken, waiters);
}

// The channel's pattern: the sender resets the answer event, then signals the command; the
// receiver resets the command event, then answers. No round is lost or counted twice. Both
// threads use one mapping of each event, so that ThreadSanitizer sees the order they give; the
// channel tests run the same pattern between processes.
TEST_F(SharedEventTest, ResetThenSignalNeitherLosesNorDoublesAWakeUp) {
    int error = 0;
    const QString answerName = NewName();
    auto answer = TSharedEvent::Create(answerName, error);
    ASSERT_TRUE(answer);
    TSharedEvent* answerOther = answer.get();
    TSharedEvent* command = fEvent.get();
    constexpr int rounds = 2000;
    std::atomic<int> handled{0};
    int request = 0; // ordered by the events
    std::thread receiver([&] {
        for (int i = 0; i < rounds; ++i) {
            if (command->Wait(10000) != TSyncWait::Signaled) return;
            // The reset has to come before the answer. Once answered, the sender may signal the
            // next command at once, and a later reset would wipe that signal out.
            command->Reset();
            EXPECT_EQ(request, i);
            ++handled;
            answerOther->Signal();
        }
    });
    int answered = 0;
    for (int i = 0; i < rounds; ++i) {
        request = i;
        // The answer of round i - 1 is still signalled here. Without this reset the wait below
        // could return at once, with handled still at i instead of i + 1.
        answer->Reset();
        command->Signal();
        if (answer->Wait(10000) != TSyncWait::Signaled) break;
        ++answered;
        EXPECT_EQ(handled, i + 1);
    }
    // The receiver holds a raw pointer to the answer event, so it must end before answer.reset().
    // After a break above, its own 10 s wait ends it.
    receiver.join();
    EXPECT_EQ(answered, rounds);
    EXPECT_EQ(handled, rounds);
    answer.reset();
    EXPECT_FALSE(NameExists(answerName));
}
