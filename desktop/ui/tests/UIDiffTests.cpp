// The line diff: records, positions and counts for texts and lists as one table, both sequences
// rebuilt from the records of random inputs, the line hashes, a second comparison while one runs,
// and cancelling a long one.
#include "desktop/ui/documents/UI.Diff.h"

#include "Common/Common.SysUtils.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Checks TDiff by running Execute on two texts or two lists of hashes and reading back its records
// and counts. Both are turned into short strings, so whole results compare against a table in one
// step; Show prints a dot for the null character on the empty side of an added or deleted element.
// Random texts are checked by rebuilding them from the records and by a separately computed
// longest common subsequence. The last tests use a zero timer queued before Execute, which can run
// during the call only if the search handles events.
QString Show(QChar AChar) {
    return AChar.isNull() ? QStringLiteral(".") : QString(AChar);
}

// "+.b 0,1": the kind (= none, + add, - delete, ~ change), both elements ("." for none), both positions.
QStringList Records(const TDiff& ADiff, bool AInts) {
    // Indexed by the numeric value of Kind, so the string must keep the order of the enumeration:
    // none, add, delete, modify.
    static const char kinds[] = "=+-~";
    QStringList out;
    for (const TCompareRec& rec : ADiff.CompareList()) {
        const QString elements = AInts ? QStringLiteral("%1/%2").arg(rec.int1).arg(rec.int2)
                                       : Show(QChar(rec.chr1)) + Show(QChar(rec.chr2));
        // Each arg() fills the lowest marker left, so the calls must stay in this order. Adding b
        // as the second character to an empty text gives "+.b 0,2".
        out << QStringLiteral("%1%2 %3,%4").arg(QLatin1Char(kinds[rec.Kind])).arg(elements).arg(rec.oldIndex1).arg(rec.oldIndex2);
    }
    return out;
}

QString Stats(const TDiff& ADiff) {
    const TDiffStats s = ADiff.DiffStats();
    return QStringLiteral("%1 %2 %3 %4").arg(s.matches).arg(s.adds).arg(s.deletes).arg(s.modifies);
}

struct TTextCase {
    const char* Name;
    const char* First;
    const char* Second;
    QStringList Expected;
    // matches, adds, deletes, changes
    const char* Stats;
};

// Text positions count from one. The side without an element carries a number too, but it is not
// simply the count of elements passed: ab against ba deletes b at 2,2, while abc against de
// deletes c at 3,1.
TEST(Diff, TextsGiveTheirRecordsPositionsAndCounts) {
    const TTextCase cases[] = {
        {"two empty texts", "", "", {}, "0 0 0 0"},
        {"empty against abc", "", "abc", {"+.a 0,1", "+.b 0,2", "+.c 0,3"}, "0 3 0 0"},
        {"abc against empty", "abc", "", {"-a. 1,0", "-b. 2,0", "-c. 3,0"}, "0 0 3 0"},
        {"equal texts", "abc", "abc", {"=aa 1,1", "=bb 2,2", "=cc 3,3"}, "3 0 0 0"},
        {"ab against ba", "ab", "ba", {"+.b 0,1", "=aa 1,2", "-b. 2,2"}, "1 1 1 0"},
        {"abc against de", "abc", "de", {"~ad 1,1", "~be 2,2", "-c. 3,1"}, "0 0 1 2"},
        {"one character differs", "abcd", "abxd", {"=aa 1,1", "=bb 2,2", "~cx 3,3", "=dd 4,4"}, "3 0 0 1"},
        {"kitten against sitting",
         "kitten",
         "sitting",
         {"~ks 1,1", "=ii 2,2", "=tt 3,3", "=tt 4,4", "~ei 5,5", "=nn 6,6", "+.g 6,7"},
         "4 1 0 2"},
        {"an insertion in the middle", "ac", "abc", {"=aa 1,1", "+.b 1,2", "=cc 2,3"}, "2 1 0 0"},
    };
    for (const TTextCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDiff diff;
        // Each case has its own TDiff, so nothing from an earlier comparison can show up in its
        // records.
        ASSERT_TRUE(diff.Execute(QString::fromUtf8(c.First), QString::fromUtf8(c.Second)));
        EXPECT_EQ(Records(diff, false), c.Expected);
        EXPECT_EQ(Stats(diff).toStdString(), c.Stats);
        EXPECT_FALSE(diff.Cancelled());
    }
}

TEST(Diff, ListsCountFromZero) {
    const struct {
        const char* Name;
        QList<uint32_t> First, Second;
        QStringList Expected;
        const char* Stats;
    } cases[] = {
        {"[7] against [8]", {7}, {8}, {"~7/8 0,0"}, "0 0 0 1"},
        {"two empty lists", {}, {}, {}, "0 0 0 0"},
        {"an added line", {1, 3}, {1, 2, 3}, {"=1/1 0,0", "+0/2 0,1", "=3/3 1,2"}, "2 1 0 0"},
        {"hashes above 2^31", {0xAD957AB0u, 5}, {0xAD957AB0u}, {"=2912254640/2912254640 0,0", "-5/0 1,0"},
         "1 0 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDiff diff;
        ASSERT_TRUE(diff.Execute(c.First, c.Second));
        // Lists fill int1 and int2 instead of the characters, and a missing element prints as 0:
        // deleting 5 gives "-5/0 1,0". The large hash must print as 2912254640; read as a signed
        // 32-bit number it would be negative.
        EXPECT_EQ(Records(diff, true), c.Expected);
        EXPECT_EQ(Stats(diff).toStdString(), c.Stats);
    }
}

// Computes the length of the longest common subsequence with a single row: entry j + 1 holds the
// best length for the part of A read so far and the first j + 1 characters of B. For "ab" and "ba"
// the row goes from 0 0 0 to 0 0 1 and then 0 1 1, so the answer is 1.
int LongestCommon(const QString& A, const QString& B) {
    // The extra first entry stays 0 and stands for an empty B, so back() is valid and 0 when B is
    // empty.
    std::vector<int> row(size_t(B.size()) + 1, 0);
    for (qsizetype i = 0; i < A.size(); ++i) {
        int diagonal = 0;
        for (qsizetype j = 0; j < B.size(); ++j) {
            // Kept before it is overwritten, because it is the diagonal value of the next column.
            const int above = row[size_t(j) + 1];
            row[size_t(j) + 1] = A[i] == B[j] ? diagonal + 1 : std::max(above, row[size_t(j)]);
            diagonal = above;
        }
    }
    return row.back();
}

TEST(Diff, TheRecordsRebuildBothTexts) {
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    QRandomGenerator random(119);
    const auto text = [&random] {
        QString s;
        // The upper bounds are exclusive: 0 to 39 characters from a to d. Empty texts occur, and
        // so few letters make many repeated matches.
        for (int n = int(random.bounded(0, 40)); n > 0; --n)
            s += QChar(u'a' + random.bounded(0, 4));
        return s;
    };
    // One object serves all rounds, so each Execute must also clear the records of the one before.
    TDiff diff;
    for (int round = 0; round < 300; ++round) {
        const QString a = text(), b = text();
        SCOPED_TRACE((a + u'|' + b).toStdString());
        ASSERT_TRUE(diff.Execute(a, b));
        QString first, second;
        int matches = 0;
        for (const TCompareRec& rec : diff.CompareList()) {
            // A modified element belongs to both texts, an added one only to the second and a
            // deleted one only to the first.
            if (rec.Kind != ckAdd) first += QChar(rec.chr1);
            if (rec.Kind != ckDelete) second += QChar(rec.chr2);
            if (rec.Kind != ckAdd) {
                EXPECT_EQ(QChar(rec.chr1), a[rec.oldIndex1 - 1]);
            }
            if (rec.Kind != ckDelete) {
                EXPECT_EQ(QChar(rec.chr2), b[rec.oldIndex2 - 1]);
            }
            matches += rec.Kind == ckNone;
        }
        ASSERT_EQ(first, a);
        ASSERT_EQ(second, b);
        const TDiffStats stats = diff.DiffStats();
        EXPECT_EQ(stats.matches, matches);
        // Each character of the first text is matched, modified or deleted exactly once. For
        // kitten against sitting that is 4 + 2 + 0 = 6, and with the one addition 7 for the second
        // text.
        EXPECT_EQ(stats.matches + stats.modifies + stats.deletes, a.size());
        EXPECT_EQ(stats.matches + stats.modifies + stats.adds, b.size());
        // Both fronts test for their meeting on every diagonal, so a split may miss the shortest
        // script by a little: the records stay a valid script, near the most matches.
        const int most = LongestCommon(a, b);
        // The slack uses whole-number division: of 10 possible matches at least 10 - 2 - 1 = 7 are
        // wanted, of 3 at least 2. With none possible the bound is -1 and holds trivially.
        EXPECT_GE(matches, most - most / 4 - 1) << Records(diff, false).join(u' ').toStdString();
    }
}

TEST(Diff, LinesCompareByTheirHashes) {
    QStringList first, second;
    for (int i = 0; i < 20000; ++i)
        first << QStringLiteral("line %1 of a long script").arg(i);
    second = first;
    second[12345] = QStringLiteral("  LINE 12345 OF A LONG SCRIPT, changed");
    // Inserted after the change was made, so the changed line moves to 12346 in the second list
    // and its record has that index too, while its position in the first list stays 12345.
    second.insert(100, QStringLiteral("inserted"));
    QList<uint32_t> a, b;
    for (const QString& line : first)
        a << TDiff::HashLine(line, false, false);
    for (const QString& line : second)
        b << TDiff::HashLine(line, false, false);
    TDiff diff;
    ASSERT_TRUE(diff.Execute(a, b));
    const TDiffStats stats = diff.DiffStats();
    EXPECT_EQ(stats.matches, 19999);
    EXPECT_EQ(stats.adds, 1);
    EXPECT_EQ(stats.modifies, 1);
    EXPECT_EQ(stats.deletes, 0);
    const TCompareRec added = diff.GetCompare(100);
    EXPECT_EQ(added.Kind, ckAdd);
    EXPECT_EQ(added.oldIndex2, 100);
    EXPECT_EQ(diff.GetCompare(12346).Kind, ckModify);
    EXPECT_EQ(diff.GetCompare(12346).oldIndex1, 12345);
    // Valid indexes run from 0 to Count() - 1; the first one past the end raises as well as a
    // negative one.
    EXPECT_THROW(diff.GetCompare(diff.Count()), EListError);
    EXPECT_THROW(diff.GetCompare(-1), EListError);
}

// Ignoring case folds to upper case, since "abc" then has the hash of "ABC". Ignoring blanks
// removes them before hashing, so a line of blanks alone gets 0 like the empty line.
TEST(Diff, HashLineIsTheCrcOfTheUtf16Bytes) {
    const struct {
        const char* Line;
        bool IgnoreCase, IgnoreBlanks;
        uint32_t Hash;
    } cases[] = {
        {"abc", false, false, 0xAD957AB0u}, {"ABC", false, false, 0x9F8FF41Au},
        {"abc", true, false, 0x9F8FF41Au},  {"a b\tc", false, true, 0xAD957AB0u},
        {"a B c", true, true, 0x9F8FF41Au}, {"", false, false, 0u},
        {" \t", false, true, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(TDiff::HashLine(QString::fromUtf8(c.Line), c.IgnoreCase, c.IgnoreBlanks), c.Hash);
    }
    EXPECT_EQ(TDiff::HashLine(QStringLiteral("abc"), false, false), 2912254640u);
    EXPECT_NE(TDiff::HashLine(QStringLiteral("a b c"), false, false), 0xAD957AB0u) << "blanks count";
    EXPECT_NE(TDiff::HashLine(QStringLiteral("abc"), false, true), 0x9F8FF41Au) << "case counts";
    // A no-break space is white space too.
    EXPECT_EQ(TDiff::HashLine(QStringLiteral("a\u00A0bc"), false, true), 0xAD957AB0u);
}

// Two texts without a common character need more than 1,024 passes of one search.
QString Repeated(char16_t AChar, int ALength) {
    return QString(ALength, QChar(AChar));
}

TEST(Diff, ASecondComparisonWhileOneRunsAnswersFalse) {
    TDiff diff;
    // Starts as true, so the expected false can only come from the nested call.
    bool inner = true;
    int calls = 0;
    // Runs on the same thread from inside the outer Execute, so the second call meets the same
    // object in the middle of its search.
    QTimer::singleShot(0, [&] {
        ++calls;
        inner = diff.Execute(QStringLiteral("a"), QStringLiteral("b"));
    });
    ASSERT_TRUE(diff.Execute(Repeated(u'a', 3000), Repeated(u'b', 3000)));
    EXPECT_EQ(calls, 1) << "the long search let the timer run";
    EXPECT_FALSE(inner);
    EXPECT_FALSE(diff.Cancelled());
    // Both texts are equally long and share nothing, so the 3000 characters pair up as changes
    // without additions or deletions.
    EXPECT_EQ(diff.DiffStats().modifies, 3000) << "the running comparison was left alone";
}

TEST(Diff, ACancelledComparisonLeavesNoRecords) {
    TDiff diff;
    // Leaves one record behind, which the cancelled comparison must not keep.
    ASSERT_TRUE(diff.Execute(QStringLiteral("x"), QStringLiteral("y")));
    QTimer::singleShot(0, [&] { diff.Cancel(); });
    // A cancelled comparison still answers true: false is the answer to a call made while another
    // one runs, so callers have to ask Cancelled() as well.
    EXPECT_TRUE(diff.Execute(Repeated(u'a', 3000), Repeated(u'b', 3000)));
    EXPECT_TRUE(diff.Cancelled());
    EXPECT_EQ(diff.Count(), 0);
    EXPECT_EQ(Stats(diff).toStdString(), "0 0 0 0");
    // A short one afterwards runs as usual.
    EXPECT_TRUE(diff.Execute(QStringLiteral("ab"), QStringLiteral("ba")));
    EXPECT_FALSE(diff.Cancelled());
    EXPECT_EQ(diff.Count(), 3);
}

TEST(Diff, ASearchOfFewerThan1024PassesIsNotInterrupted) {
    TDiff diff;
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    ASSERT_TRUE(diff.Execute(Repeated(u'a', 500), Repeated(u'b', 500)));
    EXPECT_FALSE(ran);
    // Shows that the timer was due all along, so it was held back only because Execute handled no
    // events. It also uses up the timer while the variable it refers to still exists.
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}

} // namespace
