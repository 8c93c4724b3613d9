#include "server/services/Server.VerifiedLogins.h"

#include <gtest/gtest.h>

#include <cstdint>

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
