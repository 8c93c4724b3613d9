// The brake on guessed passwords, on a clock and a wait of the test's own.
#include "server/frontend/Server.LoginThrottle.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

class LoginThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Throttle.SetClock([this] { return Now; });
        Throttle.SetSleep([this](milliseconds AWait) { Waits.push_back(AWait.count()); });
    }
    // Failures of the name from the address, one per second.
    void Fail(const char* AUser, const char* AAddress, int ACount) {
        for (int i = 0; i < ACount; ++i) {
            Throttle.Failed(QLatin1String(AUser), QLatin1String(AAddress));
            Now += std::chrono::seconds(1);
        }
    }
    int64_t Delay(const char* AUser, const char* AAddress) {
        return Throttle.Delay(QLatin1String(AUser), QLatin1String(AAddress)).count();
    }

    TLoginThrottle Throttle;
    std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now();
    std::vector<int64_t> Waits;
};

TEST_F(LoginThrottleTest, TheWaitStartsAfterFiveFailuresAndDoublesUpToAMinute) {
    const struct {
        int failures;
        int64_t delay;
    } rows[] = {{0, 0}, {4, 0}, {5, 1000}, {6, 2000}, {7, 4000}, {10, 32000}, {11, 60000}, {40, 60000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failures);
        Throttle.Clear();
        Fail("root", "10.0.0.1", row.failures);
        EXPECT_EQ(Delay("root", "10.0.0.1"), row.delay);
        EXPECT_EQ(Delay("Root ", "10.0.0.1"), row.delay);
        // The address counts on its own.
        EXPECT_EQ(Delay("clerk", "10.0.0.1"), row.delay);
        // The same name from another address never waits for them, nor does another name.
        EXPECT_EQ(Delay("root", "10.0.0.2"), 0);
        EXPECT_EQ(Delay("clerk", "10.0.0.2"), 0);
    }
}

TEST_F(LoginThrottleTest, FailuresAgeOutAndASuccessForgivesThem) {
    Fail("root", "10.0.0.1", 6);
    Throttle.Wait(QStringLiteral("root"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Waits, std::vector<int64_t>{2000});
    // Five of the six fall out of the window: one is left.
    Now += minutes(15) - std::chrono::seconds(1);
    EXPECT_EQ(Delay("root", "10.0.0.1"), 0);
    // Three more, and the last of the old ones falls out too.
    Fail("root", "10.0.0.1", 3);
    EXPECT_EQ(Delay("root", "10.0.0.1"), 0);
    Fail("root", "10.0.0.1", 2);
    EXPECT_EQ(Delay("root", "10.0.0.1"), 1000);
    Throttle.Succeeded(QStringLiteral("root"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Delay("root", "10.0.0.1"), 0);
    Throttle.Wait(QStringLiteral("root"), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(Waits.size(), 1u);
}

TEST_F(LoginThrottleTest, ANameGuessedFromManyAddressesDelaysNoneOfThemAndTheirGuessesStay) {
    // Four guesses of root from each of ten addresses: forty for the name, none past the free ones
    // of an address, and root's right password from yet another address is looked at at once.
    for (int i = 0; i < 10; ++i)
        Fail("root", QStringLiteral("10.0.1.%1").arg(i).toLatin1().constData(), 4);
    EXPECT_EQ(Delay("root", "10.0.1.0"), 0);
    EXPECT_EQ(Delay("root", "10.0.2.1"), 0);
    // A guesser that logs in as a user of its own has its address forgiven, not its guesses of root.
    Fail("root", "10.0.1.0", 2);
    EXPECT_EQ(Delay("root", "10.0.1.0"), 2000);
    Throttle.Succeeded(QStringLiteral("clerk"), QStringLiteral("10.0.1.0"));
    EXPECT_EQ(Delay("clerk", "10.0.1.0"), 0);
    EXPECT_EQ(Delay("root", "10.0.1.0"), 2000);
    // Root's own success there forgives them.
    Throttle.Succeeded(QStringLiteral("root"), QStringLiteral("10.0.1.0"));
    EXPECT_EQ(Delay("root", "10.0.1.0"), 0);
}

} // namespace
