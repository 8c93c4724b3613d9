// Generators on an embedded Firebird system database: the database sequence hands out the values
// and SYS$GENERATOR keeps the row; only administrators and developers change them, only listed
// generators are drawn from by users, and a name that is not one plain word never reaches DDL.
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Data.h"
#include "server/services/Server.GeneratorService.h"

namespace {

// Adds, edits, draws from and deletes generators through user sessions, and checks that the
// database sequences and the rows of SYS$GENERATOR change together or not at all. The Developer
// session, made after the base set-up, does the permitted work, while other sessions are created
// where a refusal or a plain user's access is tested. Sequences reads the database's own catalogue
// and Rows reads the table, so each side is checked on its own. The last test needs no database
// and covers the conversion of stored numbers.
class GeneratorServiceTest : public TRecordsTest {
protected:
    TRef<TTestSession> Developer;

    void SetUp() override {
        TRecordsTest::SetUp();
        Developer = SessionOf(QStringLiteral("dana"), {QStringLiteral("dev")});
    }
    void TearDown() override {
        // Dropped first, so that the session is not held while the base class takes its set-up
        // down.
        Developer = nullptr;
        TRecordsTest::TearDown();
    }

    // Each call uses up a value, so checks made with it move the sequence and their order counts.
    int64_t Next(const QString& name) { return V2Int64(Developer->GeneratorNextValue(name)); }
    QString Sequences() {
        // The flag condition leaves out Firebird's own generators, and trim removes the padding of
        // the catalogue's fixed-width names.
        return Column(QStringLiteral("select trim(rdb$generator_name) from rdb$generators "
                                     "where rdb$system_flag = 0 order by 1"));
    }
    QString Rows() {
        // One null part would make the whole concatenation null, hence the coalesce on CODE. A
        // generator without a code ends in a bare colon, as in "1:G_KEEP:0:1:".
        return Column(
            QStringLiteral("select trim(ID) || ':' || NAME || ':' || STARTWITH || ':' || INCREMENTBY || "
                           "':' || coalesce(CODE, '') from SYS$GENERATOR order by ID"));
    }
};

} // namespace

TEST_F(GeneratorServiceTest, AnAddAltersTheSequenceOnlyForAStartOrAnIncrement) {
    const struct {
        const char* Name;
        const char* Generator;
        int32_t Start, Increment;
        bool Alters;
        int64_t Step;
    } cases[] = {
        {"start 0, increment 1: the database's defaults", "G_PLAIN", 0, 1, false, 1},
        {"increment 2", "G_TWO", 0, 2, true, 2},
        {"start 100", "G_HUNDRED", 100, 1, true, 1},
    };
    TLogSettings& settings = LogSettings();
    // The checks below look for the DDL statements in the log, so the levels are set to record
    // them. exchange hands back the previous levels.
    const TLogLevels saved = settings.fLogLevel.exchange(TLogLevels{llError, llOperation, llInfo});
    // Restores the levels on every way out, including an ASSERT that returns early.
    const TScopeGuard restore([&] { settings.fLogLevel = saved; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString name = QLatin1String(c.Generator);
        // Only the text logged after this point belongs to the case. Otherwise the CREATE SEQUENCE
        // of an earlier case would satisfy the check.
        const qsizetype before = DefaultLogText().size();
        Developer->GeneratorAdd(name, name, QStringLiteral("code"), c.Start, c.Increment);
        const QString lines = DefaultLogText().mid(before);
        EXPECT_TRUE(lines.contains(QStringLiteral("CREATE SEQUENCE"), Qt::CaseInsensitive));
        EXPECT_EQ(lines.contains(QStringLiteral("ALTER SEQUENCE"), Qt::CaseInsensitive), c.Alters);
        const int64_t first = Next(name);
        // The distance between two draws is exact, for example 2 for G_TWO, while the first value
        // is only required not to lie below the start.
        EXPECT_EQ(Next(name) - first, c.Step);
        EXPECT_GE(first, c.Start);
    }
    // Ordered by ID, which equals the name here, and not by the order in which they were added.
    EXPECT_EQ(Rows(),
              QStringLiteral("G_HUNDRED:G_HUNDRED:100:1:code,G_PLAIN:G_PLAIN:0:1:code,G_TWO:G_TWO:0:2:code"));
    // A user given no groups may still read the list.
    const TRef<IData> listed = SessionOf(QStringLiteral("anna"))->GeneratorsRead();
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->GetRecordsCount(), 3);
}

TEST_F(GeneratorServiceTest, AnEditRenamesRestartsOrFailsForAnUnknownID) {
    Developer->GeneratorAdd(QStringLiteral("1"), QStringLiteral("G_OLD"), QString(), 0, 1);
    Next(QStringLiteral("G_OLD"));
    // Two draws bring the sequence to 2, so a continued sequence and a restarted one give
    // different next values.
    Next(QStringLiteral("G_OLD"));

    // No row has the ID 9, so the edit must fail before it touches a sequence. The message carries
    // the requested name, not the ID.
    EXPECT_EQ(RaisedMessage<EServerError>([&] {
                  Developer->GeneratorEdit(QStringLiteral("9"), QStringLiteral("G_NEW"), QString(), 0, 1,
                                           false);
              }),
              QStringLiteral("Cannot change generator G_NEW. It does not exist."));
    EXPECT_EQ(Sequences(), QStringLiteral("G_OLD"));

    // Unchanged start and increment touch only the row.
    Developer->GeneratorEdit(QStringLiteral("1"), QStringLiteral("G_OLD"), QStringLiteral("x"), 0, 1, false);
    // The value after 1 and 2, although the code was changed: the edit did not restart the
    // sequence.
    EXPECT_EQ(Next(QStringLiteral("G_OLD")), 3);
    // Forced, it starts again.
    Developer->GeneratorEdit(QStringLiteral("1"), QStringLiteral("G_OLD"), QStringLiteral("x"), 0, 1, true);
    // Without the restart this would be 4. The check accepts 0 as well as 1 as the first value
    // after it.
    EXPECT_LE(Next(QStringLiteral("G_OLD")), 1);

    Developer->GeneratorEdit(QStringLiteral("1"), QStringLiteral("G_NEW"), QStringLiteral("y"), 0, 1, false);
    // A single name in the list means that the old sequence is gone and not merely joined by a new
    // one.
    EXPECT_EQ(Sequences(), QStringLiteral("G_NEW"));
    EXPECT_EQ(Rows(), QStringLiteral("1:G_NEW:0:1:y"));
}

TEST_F(GeneratorServiceTest, ADeleteWhoseSequenceIsGoneIsLoggedAndTheRowGoes) {
    Developer->GeneratorAdd(QStringLiteral("1"), QStringLiteral("G_GONE"), QString(), 0, 1);
    // Removes the sequence directly in the database, so the row in SYS$GENERATOR is left without
    // one.
    Run(QStringLiteral("drop sequence G_GONE"));
    // Must not throw: the failed drop ends up in the log, and the row is deleted all the same.
    Developer->GeneratorDelete(QStringLiteral("1"), QStringLiteral("G_GONE"));
    EXPECT_EQ(Rows(), QString());
    EXPECT_TRUE(
        DefaultLogText().contains(QStringLiteral("Error deleting generator/sequence G_GONE ignored")));
}

TEST_F(GeneratorServiceTest, RefusedCallersAndBadNamesChangeNothing) {
    Developer->GeneratorAdd(QStringLiteral("1"), QStringLiteral("G_KEEP"), QString(), 0, 1);
    // Exists as a sequence but has no row in SYS$GENERATOR, so a user's draw must be refused
    // although the database could serve it.
    Run(QStringLiteral("create sequence G_UNLISTED"));
    const TRef<TTestSession> user = SessionOf(QStringLiteral("anna"));
    const TRef<TTestSession> anonymous = SessionOf(QStringLiteral("anonymous"));
    // The calls are stored, not run, and capture the sessions by reference. Comparing the whole
    // message shows which check refused the call.
    const struct {
        const char* Name;
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {"a user adds",
         [&] { user->GeneratorAdd(QStringLiteral("2"), QStringLiteral("G_X"), QString(), 0, 1); },
         QStringLiteral("You must be Administrator or Developer to change generators.")},
        {"a user edits",
         [&] { user->GeneratorEdit(QStringLiteral("1"), QStringLiteral("G_X"), QString(), 5, 1, true); },
         QStringLiteral("You must be Administrator or Developer to change generators.")},
        {"a user deletes", [&] { user->GeneratorDelete(QStringLiteral("1"), QStringLiteral("G_KEEP")); },
         QStringLiteral("You must be Administrator or Developer to change generators.")},
        {"the anonymous user draws", [&] { anonymous->GeneratorNextValue(QStringLiteral("G_KEEP")); },
         QStringLiteral("Anonymous users cannot draw generator values.")},
        {"a sequence that is no generator", [&] { user->GeneratorNextValue(QStringLiteral("G_UNLISTED")); },
         QStringLiteral("There is no generator G_UNLISTED")},
        {"a name with a statement in it",
         [&] {
             // Passed by a developer, so the refusal comes from the name check and not from the
             // missing right.
             Developer->GeneratorAdd(QStringLiteral("3"), QStringLiteral("G; drop table SYS$META"), QString(),
                                     0, 1);
         },
         QStringLiteral("Invalid identifier: G; drop table SYS$META")},
        {"a qualified name",
         [&] {
             Developer->GeneratorEdit(QStringLiteral("1"), QStringLiteral("A.B"), QString(), 0, 1, false);
         },
         QStringLiteral("Invalid identifier: A.B")},
        {"a quoted name",
         [&] { Developer->GeneratorDelete(QStringLiteral("1"), QStringLiteral("\"G_KEEP\"")); },
         QStringLiteral("Invalid identifier: \"G_KEEP\"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RaisedMessage<Exception>(c.Call), c.Message);
    }
    // Checked once after all cases, so a single refused call that had an effect would show here.
    EXPECT_EQ(Rows(), QStringLiteral("1:G_KEEP:0:1:"));
    EXPECT_EQ(Sequences(), QStringLiteral("G_KEEP,G_UNLISTED"));
    // A plain user may draw from a listed generator. The value 1 also shows that neither the
    // refused draw nor the refused restart at 5 moved the sequence.
    EXPECT_EQ(V2Int64(user->GeneratorNextValue(QStringLiteral("G_KEEP"))), 1);
    // The server's own work may draw from any sequence.
    EXPECT_EQ(V2Int64(MakeRef<TGeneratorService>(Server.get(), RootSession.get())
                          ->GeneratorNextValue(QStringLiteral("G_UNLISTED"))),
              1);
}

// StoredNumber is called on the class itself, without a service or a database. It does not throw
// on unusable values: "twelve" and null both give 0, and 12.9 loses its fraction and gives 12.
TEST(GeneratorStoredNumberTest, StoredStartsAndIncrementsReadAsIntegers) {
    const struct {
        const char* Name;
        TVariant Value;
        int32_t Expected;
    } cases[] = {
        {"an integer", TVariant(12), 12},
        {"a text of a number", TVariant(QStringLiteral("12")), 12},
        {"a text that is no number", TVariant(QStringLiteral("twelve")), 0},
        {"a float is truncated", TVariant(12.9), 12},
        {"null", TVariant::Null(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TGeneratorService::StoredNumber(c.Value), c.Expected);
    }
}
