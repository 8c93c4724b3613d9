// Tests of the run-time library layer: exception messages, freeing, day numbers, milliseconds and
// ISO 8601 texts.
#include "Common/Common.SysUtils.h"

#include <gtest/gtest.h>

#include <iterator>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

TEST(SysUtilsException, WhatIsTheUtf8MessageAndFollowsChanges) {
    Exception e(QStringLiteral("Größe %1").arg(3));
    EXPECT_STREQ(e.what(), "Größe 3");
    e.SetMessage(QStringLiteral("other"));
    EXPECT_STREQ(e.what(), "other");
    EXPECT_STREQ(EConvertError("x").ClassName(), "EConvertError");
}

class TRefusing : public TObject {
public:
    explicit TRefusing(bool& destroyed) : fDestroyed(destroyed) {}
    ~TRefusing() override { fDestroyed = true; }
    void BeforeDestruction() override {
        if (fRefuse) throw EInvalidPointer(QString::fromLatin1(SInvalidPointer));
    }
    bool fRefuse = true;

private:
    bool& fDestroyed;
};

TEST(SysUtilsObject, FreeAsksBeforeDestruction) {
    bool destroyed = false;
    auto* obj = new TRefusing(destroyed);
    EXPECT_THROW(obj->Free(), EInvalidPointer);
    EXPECT_FALSE(destroyed);
    obj->fRefuse = false;
    FreeAndNil(obj);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(obj, nullptr);
}

TEST(SysUtilsDateTime, DayNumbers) {
    struct Row {
        int year, month, day, hour, minute, second, msec;
        TDateTime expected;
    } rows[] = {
        {1899, 12, 30, 0, 0, 0, 0, 0.0},      {1899, 12, 29, 6, 0, 0, 0, -1.25},
        {1899, 12, 29, 0, 0, 0, 0, -1.0},     {1899, 12, 28, 18, 0, 0, 0, -2.75},
        {1900, 1, 1, 0, 0, 0, 0, 2.0},        {2024, 1, 31, 12, 0, 0, 0, 45322.5},
        {2000, 2, 29, 18, 0, 0, 0, 36585.75}, {1, 1, 1, 0, 0, 0, 0, -693593.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        const TDateTime value = EncodeDateTime(r.year, r.month, r.day, r.hour, r.minute, r.second, r.msec);
        EXPECT_DOUBLE_EQ(value, r.expected);
        const QDateTime dt = DateTimeToQDateTime(value);
        EXPECT_EQ(
            dt, QDateTime(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute, r.second, r.msec), Qt::UTC));
        EXPECT_DOUBLE_EQ(QDateTimeToDateTime(dt), r.expected);
    }
    EXPECT_THROW(EncodeDateTime(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDateTime(2024, 1, 1, 24), EConvertError);
}

TEST(SysUtilsDateTime, RoundsToMillisecondsAndKeepsTheClockReading) {
    EXPECT_EQ(DateToISO8601(1.0 - 1e-11), "1899-12-31T00:00:00.000Z");
    EXPECT_EQ(DateToISO8601(-1.0 - (0.5 + 0.4 / MSecsPerDay)), "1899-12-29T12:00:00.000Z");
    EXPECT_EQ(DateToISO8601(std::nan("")), "1899-12-30T00:00:00.000Z");
    EXPECT_FALSE(DateToISO8601(1e300).isEmpty());
    // The integer part of -0.5 is the day 0, like that of 0.5.
    EXPECT_EQ(DateToISO8601(-0.5), "1899-12-30T12:00:00.000Z");
    // Another zone's clock reading is taken as it stands, not converted.
    const QDateTime offset(QDate(2024, 1, 31), QTime(12, 0), Qt::OffsetFromUTC, 7200);
    EXPECT_DOUBLE_EQ(QDateTimeToDateTime(offset), 45322.5);
    const double now = NowUTC();
    EXPECT_NEAR(now, QDateTimeToDateTime(QDateTime::currentDateTimeUtc()), 1.0 / 86400);
}

TEST(SysUtilsDateTime, ISO8601Text) {
    EXPECT_EQ(DateToISO8601(EncodeDateTime(2024, 1, 31, 12)), "2024-01-31T12:00:00.000Z");
    EXPECT_EQ(DateToISO8601(EncodeDateTime(987, 3, 4, 5, 6, 7, 89)), "0987-03-04T05:06:07.089Z");
    EXPECT_EQ(DateToISO8601(-1.25), "1899-12-29T06:00:00.000Z");
    // Years outside four digits keep the sign and the widths of the others.
    EXPECT_EQ(DateToISO8601(-700000.0), "-017-06-18T00:00:00.000Z");
    EXPECT_EQ(DateToISO8601(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999) + 1.0), "10000-01-01T23:59:59.999Z");
}

TEST(SysUtilsDateTime, ParsesISO8601) {
    struct Row {
        const char* text;
        TDateTime expected;
    } rows[] = {
        {"2024-01-31", EncodeDateTime(2024, 1, 31)},
        {"2024-01-31T12:00", EncodeDateTime(2024, 1, 31, 12)},
        {"2024-01-31T12:00:00", EncodeDateTime(2024, 1, 31, 12)},
        {"2024-01-31T12:00:00Z", EncodeDateTime(2024, 1, 31, 12)},
        {"2024-01-31T12:00:00.5Z", EncodeDateTime(2024, 1, 31, 12, 0, 0, 500)},
        {"2024-01-31T12:00:00,25Z", EncodeDateTime(2024, 1, 31, 12, 0, 0, 250)},
        {"2024-01-31T12:00:00.123456789Z", EncodeDateTime(2024, 1, 31, 12, 0, 0, 123)},
        {"2024-01-31T23:59:59.9996Z", EncodeDateTime(2024, 2, 1)},
        {"2024-01-31T12:00:00+02:00", EncodeDateTime(2024, 1, 31, 10)},
        {"2024-01-31T01:00:00+0200", EncodeDateTime(2024, 1, 30, 23)},
        {"2024-01-31T12:00:00-05:30", EncodeDateTime(2024, 1, 31, 17, 30)},
        {"1899-12-29T06:00:00Z", -1.25},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TDateTime value = 0;
        EXPECT_TRUE(TryISO8601ToDate(QString::fromLatin1(r.text), value));
        EXPECT_DOUBLE_EQ(value, r.expected);
    }
    const char* invalid[] = {
        "",
        "2024-1-31",
        "2024-02-30",
        "2024-13-01",
        "20240131",
        "2024-01-31T",
        "2024-01-31 12:00:00",
        "2024-01-31T25:00:00Z",
        "2024-01-31T12:60",
        "2024-01-31T12:00:61",
        "2024-01-31T12:00:00.Z",
        "2024-01-31T12:00:00X",
        "2024-01-31T12:00:00Z ",
        "2024-01-31T12:00:00+2",
        "2024-01-31T12:00:00+02:",
        "2024-01-31Z",
        "abcd-01-01",
    };
    for (const char* text : invalid) {
        SCOPED_TRACE(text);
        TDateTime value = 42.0;
        EXPECT_FALSE(TryISO8601ToDate(QString::fromLatin1(text), value));
        EXPECT_EQ(value, 42.0);
    }
}

TEST(SysUtilsFormat, Directives) {
    const QString text = QStringLiteral("abc");
    int marker = 0;
    const void* pointer = &marker;
    struct Row {
        QString actual;
        QString expected;
    } rows[] = {
        {Format("%s", text), "abc"},
        {Format("<%5s|%-5s>", "ab", "cd"), "<   ab|cd   >"},
        {Format("%.2s", text), "ab"},
        {Format("%d %d", -42, 7LL), "-42 7"},
        {Format("%u", 42u), "42"},
        {Format("%d", 18446744073709551615ULL), "18446744073709551615"},
        {Format("%x %.4x %X", 255, 255, 3054), "FF 00FF BEE"},
        {Format("%.4d|%.4d|%.1d", 7, -7, 12345), "0007|-0007|12345"},
        {Format("%3d|%-4d|", 12345, 1), "12345|1   |"},
        {Format("%8.2f", 3.14159), "    3.14"},
        {Format("%f|%.0f|%.3f", 2.0, 1234.5, -0.0005), "2.00|1235|-0.001"},
        // Halves round away from zero.
        {Format("%.0f %.0f %.2f %.1f", 2.5, -0.5, 0.125, -0.25), "3 -1 0.13 -0.3"},
        {Format("%.2f", 9.996), "10.00"},
        {Format("%e", 1234.5), "1.23450000000000E+003"},
        {Format("%.3e|%.2e", 0.000123456, -9.999), "1.23E-004|-1.0E+001"},
        {Format("%g|%g|%g|%g", 1234.5, 0.5, 1e20, 0.0), "1234.5|0.5|1E20|0"},
        {Format("%g|%g|%.3g", 0.00001, 1.5e-7, 1234.5), "0.00001|1.5E-7|1.23E3"},
        {Format("%n|%.0n|%n", 1234567.891, -1234.5, 12.0), "1,234,567.89|-1,235|12.00"},
        {Format("%m|%m", 1234.5, -2.0), "\u00A41,234.50|(\u00A42.00)"},
        {Format("%f|%g", std::nan(""), -HUGE_VAL), "NAN|-INF"},
        {Format("%1:s %0:s %s", "a", "b"), "b a b"},
        {Format("%*d|%-*d|%.*f", 4, 7, 3, 8, 1, 2.25), "   7|8  |2.3"},
        {Format("100%% %s", "done"), "100% done"},
        {Format("%p", pointer),
         QStringLiteral("%1").arg(quintptr(pointer), int(sizeof(void*) * 2), 16, QChar(u'0')).toUpper()},
        {Format("no directives"), "no directives"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "row " << (&r - &*std::begin(rows)));
        EXPECT_EQ(r.actual, r.expected);
    }
}

TEST(SysUtilsFormat, InvalidDirectivesRaise) {
    const std::function<QString()> cases[] = {
        [] { return Format("%d", "abc"); },   [] { return Format("%s", 1); },
        [] { return Format("%f", 1); },       [] { return Format("%d", 1.5); },
        [] { return Format("%d %d", 1); },    [] { return Format("%"); },
        [] { return Format("%q", 1); },       [] { return Format("%2:s", "a", "b"); },
        [] { return Format("%*d", "a", 1); }, [] { return Format("%p", 1); },
    };
    for (const auto& run : cases) {
        try {
            run();
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().startsWith("Format '%")) << e.what();
            EXPECT_TRUE(e.Message().endsWith("' invalid or incompatible with argument")) << e.what();
        }
    }
}

// The undo of a failed step runs, and when it fails as well the step's own error is the one that
// leaves; an undo that fails on a normal exit is not swallowed, and a dismissed one does not run.
TEST(SysUtilsScopeGuard, UndoesOnErrorAndKeepsTheFirstError) {
    int undone = 0;
    try {
        const TScopeGuard undo([&] {
            ++undone;
            throw EConvertError(QStringLiteral("the undo failed"));
        });
        throw EConvertError(QStringLiteral("the step failed"));
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("the step failed"));
    }
    EXPECT_EQ(undone, 1);

    bool raised = false;
    try {
        const TScopeGuard undo([] { throw EConvertError(QStringLiteral("the undo failed")); });
    } catch (const EConvertError& e) {
        raised = true;
        EXPECT_EQ(e.Message(), QStringLiteral("the undo failed"));
    }
    EXPECT_TRUE(raised);

    {
        TScopeGuard undo([&] { ++undone; });
        undo.Dismiss();
    }
    EXPECT_EQ(undone, 1);
}

// How a scope ends: normally, by an error, or by an error from within a nested scope of the same
// kind. Each runs the step inside one scope and reports what the scope left behind.
struct TScopeExit {
    const char* Name;
    bool Fails;
    bool Nested;
};
constexpr TScopeExit ScopeExits[] = {
    {"normal exit", false, false},
    {"exit by an error", true, false},
    {"nested, normal exit", false, true},
    {"nested, exit by an error", true, true},
};

// Runs the step in one scope or in two nested ones; a failing step throws from the innermost scope.
// Tells whether the step's error came out.
template <class Enter>
bool RunInScopes(const TScopeExit& exit, Enter enter, const std::function<void()>& inner) {
    const std::function<void()> step = [&] {
        inner();
        if (exit.Fails) throw EConvertError(QStringLiteral("the step failed"));
    };
    try {
        if (exit.Nested)
            enter([&] { enter(step); });
        else
            enter(step);
    } catch (const EConvertError&) {
        return true;
    }
    return false;
}

// The counter is raised for the scope (once more for each nested one) and back where it was after
// it, however the scope ended.
TEST(SysUtilsCounterScope, RaisesTheCounterForTheScopeAndLowersItOnEachExit) {
    for (const auto& exit : ScopeExits) {
        int32_t counter = 5;
        int32_t deepest = 0;
        const auto enter = [&](const std::function<void()>& step) {
            const TCounterScope scope(counter);
            step();
        };
        const bool raised = RunInScopes(exit, enter, [&] { deepest = std::max(deepest, counter); });
        EXPECT_EQ(raised, exit.Fails) << exit.Name;
        EXPECT_EQ(deepest, exit.Nested ? 7 : 6) << exit.Name;
        EXPECT_EQ(counter, 5) << exit.Name;
    }
}

// The variable holds the scope's value inside it and its former value after it; a nested scope
// puts back the outer scope's value, not the first one.
TEST(SysUtilsValueScope, SetsTheValueForTheScopeAndPutsTheFormerOneBack) {
    for (const auto& exit : ScopeExits) {
        QString state = QStringLiteral("normal");
        int depth = 0;
        QStringList seen;
        const auto enter = [&](const std::function<void()>& step) {
            const TValueScope scope(state, QStringLiteral("busy %1").arg(++depth));
            step();
            seen << state;
        };
        const bool raised = RunInScopes(exit, enter, [&] { seen << state; });
        EXPECT_EQ(raised, exit.Fails) << exit.Name;
        EXPECT_EQ(state, QStringLiteral("normal")) << exit.Name;
        // A failing step leaves before any scope records its value on the way out.
        const QStringList expected = exit.Fails    ? QStringList{exit.Nested ? "busy 2" : "busy 1"}
                                     : exit.Nested ? QStringList{"busy 2", "busy 2", "busy 1"}
                                                   : QStringList{"busy 1", "busy 1"};
        EXPECT_EQ(seen, expected) << exit.Name;
    }
}

} // namespace
