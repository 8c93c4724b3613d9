// Tests of the kept password checks: a repeated pair skips the slow check for its lifetime, grantee
// changes drop the kept pairs, bursts check once.
#include "server/services/Server.VerifiedLogins.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

class VerifiedLoginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VerifiedLogins::SetClock([this] { return Now; });
        VerifiedLogins::SetLifetime(2);
        VerifiedLogins::Forget();
    }
    void TearDown() override {
        VerifiedLogins::Forget();
        VerifiedLogins::SetClock({});
        VerifiedLogins::SetLifetime(60);
    }
    // Runs the kept check and says whether the slow one ran.
    bool SlowCheckRan(const QString& AName, const QString& APassword, const QString& AStored,
                      bool AResult = true, bool* AVerified = nullptr) {
        bool ran = false;
        const bool verified = VerifiedLogins::Verify(AName, APassword, AStored, [&] {
            ran = true;
            return AResult;
        });
        if (AVerified) *AVerified = verified;
        return ran;
    }
    int64_t Now = 1000;
};

TEST_F(VerifiedLoginsTest, ARepeatedPairSkipsTheSlowCheckUntilItsLifetimeEnds) {
    EXPECT_TRUE(SlowCheckRan("root", "pw", "P1$a$b"));
    bool verified = false;
    EXPECT_FALSE(SlowCheckRan("root", "pw", "P1$a$b", false, &verified));
    EXPECT_TRUE(verified);
    // The name is compared as logins compare it.
    EXPECT_FALSE(SlowCheckRan("ROOT", "pw", "P1$a$b"));
    Now += 2 * 60000 - 1;
    EXPECT_FALSE(SlowCheckRan("root", "pw", "P1$a$b"));
    Now += 1;
    EXPECT_TRUE(SlowCheckRan("root", "pw", "P1$a$b"));
}

TEST_F(VerifiedLoginsTest, OnlyTheSamePairAgainstTheSameStoredFormCounts) {
    ASSERT_TRUE(SlowCheckRan("root", "pw", "P1$a$b"));
    struct TCase {
        const char* Name;
        QString User, Password, Stored;
    } const cases[] = {
        {"another password", "root", "pw2", "P1$a$b"},
        {"another user", "clerk", "pw", "P1$a$b"},
        {"a changed stored form", "root", "pw", "P1$c$d"},
        {"parts shifted between the texts", "root", "", "pw\0P1$a$b"},
    };
    for (const TCase& c : cases) {
        bool verified = true;
        EXPECT_TRUE(SlowCheckRan(c.User, c.Password, c.Stored, false, &verified)) << c.Name;
        EXPECT_FALSE(verified) << c.Name;
    }
    // A refused pair is never kept.
    EXPECT_EQ(VerifiedLogins::Count(), 1);
}

TEST_F(VerifiedLoginsTest, AGranteeChangeDropsEveryKeptPair) {
    ASSERT_TRUE(SlowCheckRan("root", "pw", "P1$a$b"));
    ASSERT_TRUE(SlowCheckRan("clerk", "pw", "P1$e$f"));
    VerifiedLogins::Forget();
    EXPECT_EQ(VerifiedLogins::Count(), 0);
    EXPECT_TRUE(SlowCheckRan("root", "pw", "P1$a$b"));
}

} // namespace

// A burst of logins of one pair (HTTP Basic clients all starting at once) runs the slow check once:
// the others wait for its outcome, refused ones too; another pair is checked meanwhile; a check
// that fails with an error leaves the next login to check again.
TEST_F(VerifiedLoginsTest, ABurstOfOnePairRunsTheSlowCheckOnceAndTakesItsOutcome) {
    for (const bool right : {true, false}) {
        SCOPED_TRACE(right ? "the right password" : "a wrong password");
        VerifiedLogins::Forget();
        std::atomic<int> slow{0};
        std::atomic<int> passed{0};
        std::atomic<int> arrived{0};
        std::vector<std::thread> logins;
        for (int i = 0; i < 16; ++i)
            logins.emplace_back([&] {
                ++arrived;
                if (VerifiedLogins::Verify("root", "pw", "P1$a$b", [&] {
                        ++slow;
                        // Until every login of the burst has come to wait.
                        while (arrived.load() < 16)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        std::this_thread::sleep_for(std::chrono::milliseconds(200));
                        return right;
                    }))
                    ++passed;
            });
        // Another pair is not held up by the one being checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto other = std::chrono::steady_clock::now();
        EXPECT_TRUE(VerifiedLogins::Verify("clerk", "pw", "P1$e$f", [] { return true; }));
        EXPECT_LT(std::chrono::steady_clock::now() - other, std::chrono::milliseconds(150));
        for (std::thread& login : logins)
            login.join();
        EXPECT_EQ(slow.load(), 1);
        EXPECT_EQ(passed.load(), right ? 16 : 0);
    }
    EXPECT_THROW(
        VerifiedLogins::Verify("clerk", "pw2", "P1$e$f", []() -> bool { throw std::runtime_error("x"); }),
        std::runtime_error);
    EXPECT_TRUE(SlowCheckRan("clerk", "pw2", "P1$e$f"));
}

// A grantee change while a check runs: its success is not kept, the next login checks again.
TEST_F(VerifiedLoginsTest, ACheckThatAGranteeChangeOvertakesIsNotKept) {
    EXPECT_TRUE(VerifiedLogins::Verify("root", "pw", "P1$a$b", [] {
        VerifiedLogins::Forget();
        return true;
    }));
    EXPECT_TRUE(SlowCheckRan("root", "pw", "P1$a$b"));
}
