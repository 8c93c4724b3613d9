// The driver transaction against the fake library: nesting, the two commit phases, rollback, the
// library's failures, statements with their parameters and rows, procedures with output values, DDL
// and the sequence statements. The fake's journal shows what reached the library.
#include "server/tests/DriverTestSupport.h"

#include "Common/Common.Utils.h"

namespace {

// Install, Load and TakeJournal must all be given this same name, or the journal read back would
// not be that of the loaded driver.
const QString SFake = QStringLiteral("fake");

// Members are destroyed in reverse order, so the log and the driver are dropped before the folder
// the library was loaded from.
class TransactionTest : public ::testing::Test {
protected:
    // A transaction on a fake scripted with the text; the journal holds what came after it.
    TRef<IDataDriverTransaction> Open(const QString& script = QString(), bool utc = true,
                                      const char* library = QUORVANE_FAKE_DRIVER) {
        // Can be called again within a test. It then installs the new script and replaces Driver,
        // while an earlier transaction goes on with the driver it holds itself. Taking the journal
        // at the end throws away the lines of loading and creation, so a test sees its own calls
        // from index 0.
        Folder.Install(library, SFake, script);
        Driver = Folder.Load(SFake, utc);
        TRef<IDataDriverTransaction> transaction = Driver->AcquireTransaction(Log.get());
        Folder.TakeJournal(SFake);
        return transaction;
    }
    // Reading empties the journal, so a second call shows just what came in between. Tests that
    // look at the lines twice keep them in a variable.
    QStringList Journal() { return Folder.TakeJournal(SFake); }

    TDriverFolder Folder;
    TRef<TDataDriver> Driver;
    TRef<TCapturingLog> Log{new TCapturingLog()};
};

QString MessageOf(const std::function<void()>& run) {
    return ServerErrorOf(run).Message();
}

} // namespace

// Start and Commit count levels. Two starts bring the level to 2, the first commit takes it to 1
// without a call to the library, and the second takes it to 0, which commits and frees the handle.
TEST_F(TransactionTest, OnlyTheOutermostStartAndCommitReachTheLibrary) {
    const TRef<IDataDriverTransaction> t = Open();
    EXPECT_TRUE(Driver->InTransaction());
    EXPECT_EQ(t->Kind(), QStringLiteral("Fake"));
    t->Start();
    t->Start();
    EXPECT_TRUE(t->InTransaction());
    EXPECT_EQ(t->ID(), 7);
    t->Commit();
    EXPECT_TRUE(t->InTransaction());
    // The driver must not get its transaction back while an outer level is still open.
    EXPECT_EQ(Folder.Released, 0);
    t->Commit();
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(Journal(),
              QStringList({QStringLiteral("StartTransaction"), QStringLiteral("CommitTransactionPhase2"),
                           QStringLiteral("FreeTransaction")}));
    EXPECT_EQ(Folder.Released, 1);
    EXPECT_FALSE(Driver->InTransaction());

    // One object stands for one library transaction. After the last commit the handle is gone, so
    // a new start is refused rather than opening a second transaction; whoever needs one acquires
    // it from the driver.
    const EServerError error = ServerErrorOf([&] { t->Start(); });
    EXPECT_EQ(error.Message(),
              QStringLiteral("Cannot start a transaction on already commited transaction on S1"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.StartTransaction"));
    EXPECT_EQ(error.Class_(), QStringLiteral("TTransaction"));
    EXPECT_FALSE(t->InTransaction());
    // A released transaction has nothing left to roll back.
    t->Rollback();
    EXPECT_TRUE(Journal().isEmpty());
}

// At level 2 the first TryCommit does nothing. Commit lowers the level to 1, and there the second
// TryCommit reaches the library. Phase 1 leaves the level as it is, so the transaction still waits
// for its Commit or Rollback.
TEST_F(TransactionTest, TheFirstPhaseRunsOnlyAtTheOutermostLevel) {
    const TRef<IDataDriverTransaction> t = Open();
    t->Rollback(); // level 0: nothing
    t->Start();
    t->Start();
    t->TryCommit();
    t->Commit();
    t->TryCommit();
    EXPECT_TRUE(t->InTransaction());
    EXPECT_EQ(Journal(),
              QStringList({QStringLiteral("StartTransaction"), QStringLiteral("CommitTransactionPhase1")}));
}

// Each script serves twice: it tells the fake which call fails, and the text after its first
// equals sign is the message expected back.
TEST_F(TransactionTest, LibraryFailuresRaiseTheLibraryText) {
    const struct {
        const char* Script;
        const char* Method;
        std::function<void(IDataDriverTransaction&)> Run;
        // Tells whether the failure ends the transaction. A failed start or prepare leaves the
        // handle with its owner, while a failed final commit or rollback frees it at once, so that
        // a broken transaction cannot keep the driver occupied.
        bool Released;
    } rows[] = {
        {"StartError=no start", "DataStorage.StartTransaction", [](IDataDriverTransaction& t) { t.Start(); },
         false},
        {"Phase1Error=no prepare", "DataStorage.CommitTransactionPhase1",
         [](IDataDriverTransaction& t) {
             t.Start();
             t.TryCommit();
         },
         false},
        {"Phase2Error=no commit", "DataStorage.CommitTransactionPhase2",
         [](IDataDriverTransaction& t) {
             t.Start();
             t.Commit();
         },
         true},
        {"RollbackError=no rollback", "DataStorage.RollbackTransaction",
         [](IDataDriverTransaction& t) {
             t.Start();
             t.Rollback();
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Script);
        // Needed in each round: where the failure did not free the handle, dropping the
        // transaction at the end of the round does, and that release would be counted for the next
        // row.
        Folder.Released = 0;
        const QString script = QString::fromUtf8(row.Script);
        const TRef<IDataDriverTransaction> t = Open(script);
        const EServerError error = ServerErrorOf([&] { row.Run(*t); });
        EXPECT_EQ(error.Message(), script.section(u'=', 1));
        EXPECT_EQ(error.Method(), QString::fromUtf8(row.Method));
        EXPECT_EQ(error.Severity(), esError);
        // A failed outermost commit or rollback has already given the driver back.
        EXPECT_EQ(Folder.Released, row.Released ? 1 : 0);
        EXPECT_EQ(Journal().contains(QStringLiteral("FreeTransaction")), row.Released);
    }
}

// Prepare and commit are separate calls, so after a failed prepare the caller still owes a
// Rollback. If TryCommit lowered the level itself, that Rollback would find nothing open and the
// library's transaction would not be undone.
TEST_F(TransactionTest, AFailedPrepareLeavesTheLevelForTheCallersRollback) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("Phase1Error=no prepare"));
    t->Start();
    EXPECT_THROW(t->TryCommit(), EServerError);
    EXPECT_TRUE(t->InTransaction());
    t->Rollback();
    EXPECT_FALSE(t->InTransaction());
}

TEST_F(TransactionTest, CreationFailuresKeepNothing) {
    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QStringLiteral("NullTransaction=1"));
    Driver = Folder.Load(SFake);
    // The number of references on a newly loaded driver. A failed AcquireTransaction must come
    // back to it, because a reference left behind would keep the library loaded. The second half
    // loads another driver and holds it to the same number.
    const int32_t references = Driver->RefCount();
    // The library returns no handle and no error text here, so the driver supplies a message of
    // its own.
    EServerError error = ServerErrorOf([&] { Driver->AcquireTransaction(nullptr); });
    EXPECT_EQ(error.Message(), QStringLiteral("Failed to create transaction on S1"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.CreateTransaction"));

    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QStringLiteral("CreateTransactionError=too many"));
    Driver = Folder.Load(SFake);
    Folder.TakeJournal(SFake);
    error = ServerErrorOf([&] { Driver->AcquireTransaction(nullptr); });
    EXPECT_EQ(error.Message(), QStringLiteral("too many"));
    // This time the library reports an error and has still created a handle. The handle has to be
    // freed on the way out, even though the caller never receives a transaction.
    EXPECT_EQ(Journal(),
              QStringList({QStringLiteral("CreateTransaction"), QStringLiteral("FreeTransaction")}));
    EXPECT_FALSE(Driver->InTransaction());
    EXPECT_EQ(Driver->RefCount(), references);
    EXPECT_EQ(Folder.Released, 0);
}

TEST_F(TransactionTest, ATransactionKeepsItsDriverAndGivesItsHandleBackWhenDropped) {
    // Not const, unlike in the other tests, because letting go of the last reference is the step
    // under test.
    TRef<IDataDriverTransaction> t = Open();
    t->Start();
    Driver = nullptr; // the transaction's own reference keeps the library loaded
    t->Start();
    // Dropped at level 2, with nothing committed or rolled back. The journal then shows no
    // rollback call, just the handle being freed, and the driver after it. That order is required,
    // since the handle belongs to the library the driver unloads.
    t = nullptr;
    EXPECT_EQ(Journal(), QStringList({QStringLiteral("StartTransaction"), QStringLiteral("FreeTransaction"),
                                      QStringLiteral("FreeDriver")}));
    EXPECT_EQ(Folder.Released, 1);
}

// With no transaction started, ExecuteSQL opens one for itself and ends it again, which uses up
// the object. The result is freed before the commit. A caller who wants several statements on one
// transaction has to call Start first.
TEST_F(TransactionTest, AStatementOnAFreshTransactionCommitsAndReleases) {
    const TRef<IDataDriverTransaction> t = Open();
    EXPECT_FALSE(t->ExecuteSQL(QStringLiteral("update T set A = 1"), nullptr));
    EXPECT_EQ(Journal(),
              QStringList({QStringLiteral("StartTransaction"),
                           QStringLiteral("ExecuteSQL update T set A = 1 count=0 params=none"),
                           QStringLiteral("FreeSQLResult"), QStringLiteral("CommitTransactionPhase2"),
                           QStringLiteral("FreeTransaction")}));
    EXPECT_EQ(Folder.Released, 1);
}

TEST_F(TransactionTest, ParametersOfBothListsGoInOrder) {
    const TRef<IDataDriverTransaction> t = Open();
    TRef<IParameters> params(new TParameters()), additional(new TParameters());
    params->Add(QStringLiteral("P0"), TVariant(int32_t(5)));
    params->Add(QStringLiteral("P1"), TVariant(QStringLiteral("ab")), QStringLiteral("out"));
    additional->Add(QStringLiteral("P2"), TVariant::FromDate(NoDate));
    // Holds a level open, so the statement does not commit by itself. It also makes
    // StartTransaction the first journal line, which puts the statement at index 1.
    t->Start();
    t->ExecuteSQL(QStringLiteral("select :P0, :P1, :P2"), params.get(), additional.get());
    // A parameter appears as name, slash, kind, equals sign and value. A plain statement sends
    // kind 0 even for P1, which was added as an output; the other kinds are used for procedures.
    // NoDate goes out as null and not as a date.
    EXPECT_EQ(Journal().value(1),
              QStringLiteral("ExecuteSQL select :P0, :P1, :P2 count=3 P0/0=i32:5 P1/0=s:ab P2/0=null"));
}

TEST_F(TransactionTest, RowsAreReadAsTheLibraryCountsThem) {
    // The fake first reports one row and raises that to three after the first read, as a library
    // that fetches in portions may do. A loop that asked for the count once would stop after the
    // first row.
    const TRef<IDataDriverTransaction> t =
        Open(QStringLiteral("Columns=ID,NAME,DATA\nFetched=1\nFetchedAfterFirstRead=3\n"
                            "Row=i32:1|s:one|x:0102\nRow=i64:2|null|null\nRow=i32:3|a:three|x:\n"));
    const TRef<IData> data = t->ExecuteSQL(QStringLiteral("select * from T"), nullptr);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetFields(), QStringList({"ID", "NAME", "DATA"}));
    ASSERT_EQ(data->GetRecordsCount(), 3);
    EXPECT_EQ(data->GetValue(0, 1).AsString(), QStringLiteral("one"));
    // The length is given because the bytes are compared as raw data and not as text ending at a
    // zero.
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(data->GetValue(0, 2)), QByteArray("\x01\x02", 2));
    EXPECT_EQ(data->GetValue(1, 0).VType(), varInt64);
    EXPECT_TRUE(data->GetValue(1, 1).IsEmpty());
    EXPECT_EQ(data->GetValue(2, 1).AsString(), QStringLiteral("three"));
    const QStringList journal = Journal();
    // One read for each of the three rows, with no extra call to find the end, and the result
    // freed a single time.
    EXPECT_EQ(journal.filter(QStringLiteral("ReadSQLResult")).size(), 3);
    EXPECT_EQ(journal.filter(QStringLiteral("FreeSQLResult")).size(), 1);
}

// Whether a statement gives data is decided by its columns and not by its rows. The script has a
// row but no columns, so nothing is read and the caller gets null. The result handle still has to
// be freed.
TEST_F(TransactionTest, AResultWithoutColumnsGivesNoData) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("Row=i32:1"));
    EXPECT_FALSE(t->ExecuteSQL(QStringLiteral("delete from T"), nullptr));
    const QStringList journal = Journal();
    EXPECT_TRUE(journal.filter(QStringLiteral("ReadSQLResult")).isEmpty());
    EXPECT_EQ(journal.filter(QStringLiteral("FreeSQLResult")).size(), 1);
}

// The statement opened the transaction itself, so its failure must undo it, and exactly once. The
// message puts the statement on the first line and the library's text on the second, separated by
// a carriage return and line feed.
TEST_F(TransactionTest, AFailedStatementRollsBackOnceAndNamesTheStatement) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("SQLError=table T is unknown"));
    const EServerError error =
        ServerErrorOf([&] { t->ExecuteSQL(QStringLiteral("select * from T"), nullptr); });
    EXPECT_EQ(error.Message(), QStringLiteral("Error executing SQL: select * from T\r\ntable T is unknown"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.ExecuteSQL"));
    const QStringList journal = Journal();
    EXPECT_EQ(journal.filter(QStringLiteral("RollbackTransaction")).size(), 1);
    EXPECT_TRUE(journal.filter(QStringLiteral("CommitTransactionPhase2")).isEmpty());
    EXPECT_EQ(Folder.Released, 1);
}

// The statement runs at level 2 and its failure goes back to level 1. The library is not told to
// roll back, because the earlier work belongs to the caller, who decides what happens to it.
TEST_F(TransactionTest, InsideAStartedTransactionAFailedStatementClosesOnlyItsLevel) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("SQLError=bad"));
    t->Start();
    EXPECT_THROW(t->ExecuteSQL(QStringLiteral("select 1"), nullptr), EServerError);
    EXPECT_TRUE(t->InTransaction());
    EXPECT_TRUE(Journal().filter(QStringLiteral("RollbackTransaction")).isEmpty());
}

// Month 13 is found while the row is being converted, after the library has already run the
// statement. The error is therefore a conversion error and not a server error, yet the result must
// be freed and the transaction rolled back just as for a failure in the library.
TEST_F(TransactionTest, AnImpossibleDateInARowFailsTheStatement) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("Columns=AT\nRow=dt:2020-13-01 00:00:00.000"));
    EXPECT_THROW(t->ExecuteSQL(QStringLiteral("select AT from T"), nullptr), EConvertError);
    const QStringList journal = Journal();
    EXPECT_EQ(journal.filter(QStringLiteral("FreeSQLResult")).size(), 1);
    EXPECT_EQ(journal.filter(QStringLiteral("RollbackTransaction")).size(), 1);
}

TEST_F(TransactionTest, DateTimesOfALocalTimeStorageShiftBothWays) {
    // On this day Berlin moved its clocks from 02:00 to 03:00, at 01:00 UTC. The two parameters
    // lie on either side of that: 00:30 UTC is sent as 01:30 with one hour added, and 01:30 UTC as
    // 03:30 with two. A fixed offset would get one of them wrong.
    const TTimeZoneScope berlin("Europe/Berlin");
    const TRef<IDataDriverTransaction> t = Open(
        QStringLiteral("Columns=AT,D,T\nRow=dt:2020-03-29 03:30:00.000|d:2020-03-29|t:03:30:00.000"), false);
    TRef<IParameters> params(new TParameters());
    params->Add(QStringLiteral("P0"), TVariant::FromDate(EncodeDateTime(2020, 3, 29, 0, 30)));
    params->Add(QStringLiteral("P1"), TVariant::FromDate(EncodeDateTime(2020, 3, 29, 1, 30)));
    // A date value of 0.0 is treated as no date and goes out as null.
    params->Add(QStringLiteral("P2"), TVariant::FromDate(0.0));
    const TRef<IData> data = t->ExecuteSQL(QStringLiteral("select AT from T"), params.get());
    EXPECT_EQ(Journal().value(1),
              QStringLiteral("ExecuteSQL select AT from T count=3 "
                             "P0/0=dt:2020-03-29 01:30:00.000 P1/0=dt:2020-03-29 03:30:00.000 "
                             "P2/0=null"));
    ASSERT_TRUE(data);
    // The way back: 03:30 local time is 01:30 UTC. The two values after it are not shifted,
    // because a date or a time by itself does not say which offset applies. The time is placed on
    // 30 December 1899, day zero of this date type.
    EXPECT_DOUBLE_EQ(data->GetValue(0, 0).RawDouble(), EncodeDateTime(2020, 3, 29, 1, 30));
    EXPECT_DOUBLE_EQ(data->GetValue(0, 1).RawDouble(), EncodeDateTime(2020, 3, 29));
    EXPECT_DOUBLE_EQ(data->GetValue(0, 2).RawDouble(), EncodeDateTime(1899, 12, 30, 3, 30));
}

// The kind follows from the direction and the value. A is an output that already has a value and
// goes as 2, B is an output without one and goes as 1, and C has no direction and goes as 0. The
// direction is accepted in capitals or small letters.
TEST_F(TransactionTest, ProcedureKindsAndOutputValues) {
    const TRef<IDataDriverTransaction> t =
        Open(QStringLiteral("Out.A=i32:11\nOut.B=s:bee\nOut.C=i32:99\nColumns=R\nRow=i32:1"));
    TRef<IParameters> params(new TParameters());
    params->Add(QStringLiteral("A"), TVariant(int32_t(1)), QStringLiteral("OUT"));
    params->Add(QStringLiteral("B"), TVariant(), QStringLiteral("out"));
    params->Add(QStringLiteral("C"), TVariant(int32_t(3)));
    const TRef<IData> data = t->ExecuteProcedure(QStringLiteral("P_CALC"), params.get());
    EXPECT_EQ(Journal().value(1),
              QStringLiteral("ExecuteProcedure P_CALC count=3 A/2=i32:1 B/1=empty C/0=i32:3"));
    EXPECT_EQ(params->Value(QStringLiteral("A")).AsInteger(), 11);
    EXPECT_EQ(params->Value(QStringLiteral("B")).AsString(), QStringLiteral("bee"));
    // The fake offers 99 for C as well, but C was not declared as an output, so the caller's 3
    // must stay untouched.
    EXPECT_EQ(params->Value(QStringLiteral("C")).AsInteger(), 3);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->GetRecordsCount(), 1);
}

// Follows the same path as a failed statement, with PROCEDURE and the procedure's name in the
// message. Passing null for the parameters is allowed.
TEST_F(TransactionTest, AFailedProcedureNamesIt) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("SQLError=no such procedure"));
    const EServerError error = ServerErrorOf([&] { t->ExecuteProcedure(QStringLiteral("P_X"), nullptr); });
    EXPECT_EQ(error.Message(), QStringLiteral("Error executing PROCEDURE: P_X\r\nno such procedure"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.ExecuteProcedure"));
    EXPECT_EQ(Journal().filter(QStringLiteral("RollbackTransaction")).size(), 1);
}

TEST_F(TransactionTest, StatementsAreLoggedWithTheirPrefix) {
    // Statements are logged at the operation level, so it has to be switched on before they run.
    const TLogLevelScope levels({llError, llOperation});
    const TRef<IDataDriverTransaction> t = Open();
    t->Start();
    t->ExecuteSQL(QStringLiteral("select 1"), nullptr);
    t->ExecuteProcedure(QStringLiteral("P_X"), nullptr);
    t->ExecuteDDL(QStringLiteral("create table X (A int)"), nullptr);
    // The lines hold the storage name and the statement's text. A procedure is written as EXECUTE
    // PROCEDURE although the library receives the bare name, and DDL has a prefix of its own.
    EXPECT_EQ(Log->Lines, QStringList({QStringLiteral("SQL: [S1] \r\n select 1"),
                                       QStringLiteral("SQL: [S1] \r\n EXECUTE PROCEDURE P_X"),
                                       QStringLiteral("DDL: [S1] \r\n create table X (A int)")}));
}

// In contrast to ExecuteSQL, DDL neither opens a level nor commits. The journal shows a single
// call with no start before it and no commit or release after it, so ending the transaction stays
// with the caller.
TEST_F(TransactionTest, DDLRunsInTheTransactionAsItStands) {
    const TRef<IDataDriverTransaction> t = Open();
    t->ExecuteDDL(QStringLiteral("create table X (A int)"), nullptr);
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(Journal(),
              QStringList({QStringLiteral("ExecuteDDL create table X (A int) count=0 params=none")}));

    const TRef<IDataDriverTransaction> failing = Open(QStringLiteral("DDLError=exists"));
    const EServerError error =
        ServerErrorOf([&] { failing->ExecuteDDL(QStringLiteral("create table X"), nullptr); });
    EXPECT_EQ(error.Message(), QStringLiteral("Error executing DDL: create table X\r\nexists"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.ExecuteDDL"));
}

TEST_F(TransactionTest, DDLWithoutTheExportIsRefusedBeforeAnythingRuns) {
    // Logging is switched on so that the empty log at the end proves something: the refusal comes
    // before the statement is written to the log and before the library is called.
    const TLogLevelScope levels({llError, llOperation});
    const TRef<IDataDriverTransaction> t = Open(QString(), true, QUORVANE_FAKE_DRIVER_NODDL);
    const EServerError error =
        ServerErrorOf([&] { t->ExecuteDDL(QStringLiteral("create table X"), nullptr); });
    EXPECT_EQ(error.Message(), QStringLiteral("Storage S1 does not support DDL"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.ExecuteDDL"));
    EXPECT_TRUE(Log->Lines.isEmpty());
    EXPECT_TRUE(Journal().isEmpty());
}

TEST_F(TransactionTest, DDLOnAReleasedTransactionIsRefused) {
    const TRef<IDataDriverTransaction> t = Open();
    t->Start();
    t->Commit();
    // Clears the lines of the start and the commit, so that the last check sees just what the
    // refused DDL did.
    Journal();
    EXPECT_EQ(MessageOf([&] { t->ExecuteDDL(QStringLiteral("create table X"), nullptr); }),
              QStringLiteral("Cannot execute DDL on already commited transaction on S1"));
    EXPECT_TRUE(Journal().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Sequences

namespace {

// Has no template for changing the increment, which one test adds and another does without. The
// closing line break is needed because the tests append further settings to this text.
const QString SSequenceDialect =
    QStringLiteral("Syntax=1\nSequenceCreate=create sequence ${SEQUENCE} in ${DATABASE}\n"
                   "SequenceGrant=grant usage on ${SEQUENCE} to ${USER}@${HOST}\n"
                   "SequenceAlterStart=alter sequence ${SEQUENCE} restart with ${START}\n"
                   "SequenceDrop=drop sequence ${SEQUENCE}\n");

} // namespace

TEST_F(TransactionTest, SequenceStatementsFillTheirTemplates) {
    const TRef<IDataDriverTransaction> t =
        Open(SSequenceDialect +
             QStringLiteral("SequenceAlterIncrement=alter sequence ${SEQUENCE} increment by ${INCREMENT}"));
    // One call, two statements: the sequence is created and then its use is granted to the
    // storage's user.
    t->SequenceAdd(QStringLiteral("GEN_A"));
    // Changing the start and changing the increment are separate templates, so this gives two
    // statements as well, with 100 going into the first and 5 into the second.
    t->SequenceAlter(QStringLiteral("GEN_A"), 100, 5);
    // A quote inside the name would end the quoted identifier early.
    EXPECT_EQ(MessageOf([&] { t->SequenceDrop(QStringLiteral("odd\"name")); }),
              QStringLiteral("Invalid identifier: odd\"name"));
    // Four statements and no drop: the invalid name was refused before anything reached the
    // library.
    EXPECT_EQ(
        Journal(),
        QStringList({
            QStringLiteral("ExecuteDDL create sequence \"GEN_A\" in S1 count=0 params=none"),
            QStringLiteral("ExecuteDDL grant usage on \"GEN_A\" to sysdba@db.host:3050 count=0 params=none"),
            QStringLiteral("ExecuteDDL alter sequence \"GEN_A\" restart with 100 count=0 params=none"),
            QStringLiteral("ExecuteDDL alter sequence \"GEN_A\" increment by 5 count=0 params=none"),
        }));
}

// The two changes run one after the other, and the increment's template is looked for when its
// turn comes. By then the restart with 10 has been sent, so a caller who gets this error cannot
// assume that the sequence is unchanged.
TEST_F(TransactionTest, AnIncrementTheDialectCannotAlterFailsAfterTheRestart) {
    const TRef<IDataDriverTransaction> t = Open(SSequenceDialect);
    const EServerError error = ServerErrorOf([&] { t->SequenceAlter(QStringLiteral("GEN_A"), 10, 5); });
    EXPECT_EQ(error.Message(),
              QStringLiteral("Cannot alter sequence increment. Database does not suport it"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.SequenceAlter"));
    EXPECT_EQ(Journal(), QStringList({QStringLiteral(
                             "ExecuteDDL alter sequence \"GEN_A\" restart with 10 count=0 params=none")}));
}

TEST_F(TransactionTest, SequenceNamesWithoutAQuoteCharacterMustBePlainIdentifiers) {
    // An empty Quote setting means that names go into the statement bare. A name holding a blank
    // or a semicolon would then read as further SQL, so it is refused, while GEN_A passes and
    // appears without quotes.
    const TRef<IDataDriverTransaction> t = Open(SSequenceDialect + QStringLiteral("Quote="));
    t->SequenceDrop(QStringLiteral("GEN_A"));
    EXPECT_EQ(MessageOf([&] { t->SequenceDrop(QStringLiteral("GEN_A; drop table T")); }),
              QStringLiteral("Invalid identifier: GEN_A; drop table T"));
    EXPECT_EQ(Journal(), QStringList({QStringLiteral("ExecuteDDL drop sequence GEN_A count=0 params=none")}));
}

// The fake without a script describes no dialect, so there is no template to fill. The error comes
// from the transaction and the library is not called.
TEST_F(TransactionTest, SequencesNeedADialect) {
    const TRef<IDataDriverTransaction> t = Open();
    const EServerError error = ServerErrorOf([&] { t->SequenceAdd(QStringLiteral("GEN_A")); });
    EXPECT_EQ(error.Message(), QStringLiteral("Storage S1 has no SQL dialect: sequences are not supported"));
    EXPECT_EQ(error.Method(), QStringLiteral("DataStorage.SequenceAdd"));
    EXPECT_EQ(error.Severity(), esError);
    EXPECT_TRUE(Journal().isEmpty());
}

// A read with its access filter apart: the visible keys first, then the select's rows kept when
// their key column holds one of them (texts without trailing spaces, a null key nowhere). A grantee
// with more visible keys than the read may hold gets the select with the filter in it instead.
// The joined select, driven by the grantee's access rows, also serves a grantee who may see no
// object, or fewer than half as many as the table had rows at its last read apart; the first read
// of a table, or a grantee who may see more, reads apart and counts the rows it passes.
TEST_F(TransactionTest, AReadWithFewVisibleKeysBesideTheTablesRowsRunsTheJoinedSelect) {
    TReadStatement read;
    read.Select.SQL = QStringLiteral("select apart");
    read.Visible.SQL = QStringLiteral("select visible");
    read.Joined.SQL = QStringLiteral("select joined");
    read.Table = QStringLiteral("T");
    // Counted from zero, so the rows are matched by NAME. The fake answers every statement with
    // the same rows: the statement for the visible keys uses column K, and the select uses NAME
    // from those very rows.
    read.KeyColumn = 1;
    // Each statement gets these rows: one key beside five rows.
    const QString oneKey = QStringLiteral(
        "Columns=K,NAME\nRow=s:K1|s:K1\nRow=null|s:K2\nRow=null|s:K3\nRow=null|s:K4\nRow=null|s:K5\n");
    // Takes the read by reference, so a later change of its table applies to the next run. From
    // the journal it keeps the two words after ExecuteSQL, such as "select visible", which name
    // the statement that ran. A missing result would count as -1 rows.
    const auto run = [&](const TRef<IDataDriverTransaction>& t) {
        const TRef<IData> rows = t->ExecuteRead(read);
        QStringList ran;
        for (const QString& line : Journal())
            if (line.startsWith(QLatin1String("ExecuteSQL "))) ran.append(line.section(u' ', 1, 2));
        return std::pair(rows ? rows->GetRecordsCount() : -1, ran.join(u','));
    };
    const TRef<IDataDriverTransaction> first = Open(oneKey);
    // T has no count yet, so the read goes apart and keeps the one row whose NAME is K1.
    EXPECT_EQ(run(first), std::pair(1, QStringLiteral("select visible,select apart")));
    // All five rows passed are counted, not just the one kept. A table that has not been read this
    // way answers -1, which differs from a table found empty.
    EXPECT_EQ(Driver->RowsLastRead(QStringLiteral("T")), 5);
    EXPECT_EQ(Driver->RowsLastRead(QStringLiteral("U")), -1);
    // The count is kept in the driver, so a new transaction finds it. One key doubled is 2, less
    // than 5, and the joined select runs. Its rows are handed on without a second filter, which is
    // why all five of the fake's rows come back.
    EXPECT_EQ(run(Driver->AcquireTransaction(Log.get())),
              std::pair(5, QStringLiteral("select visible,select joined")));
    // Another table's count is its own.
    read.Table = QStringLiteral("U");
    EXPECT_EQ(run(Driver->AcquireTransaction(Log.get())),
              std::pair(1, QStringLiteral("select visible,select apart")));

    // Three keys beside five rows: apart again.
    read.Table = QStringLiteral("T");
    // Open loads a new driver, whose counts start from nothing, so the first of the two runs has
    // to go apart again.
    const TRef<IDataDriverTransaction> many = Open(QStringLiteral(
        "Columns=K,NAME\nRow=s:K1|s:K1\nRow=s:K2|s:K2\nRow=s:K3|s:K3\nRow=null|s:K4\nRow=null|s:K5\n"));
    EXPECT_EQ(run(many), std::pair(3, QStringLiteral("select visible,select apart")));
    // Now the count of 5 is known, but three keys doubled are 6, not less than 5, so the read
    // stays apart.
    EXPECT_EQ(run(Driver->AcquireTransaction(Log.get())),
              std::pair(3, QStringLiteral("select visible,select apart")));

    // No key at all: joined from the first read on, and nothing counted.
    const TRef<IDataDriverTransaction> none =
        Open(QStringLiteral("Columns=K,NAME\nRow=null|s:K1\nRow=null|s:K2\n"));
    EXPECT_EQ(run(none), std::pair(2, QStringLiteral("select visible,select joined")));
    // The joined select leaves out rows the grantee may not see, so its length says nothing about
    // the size of the table and must not be noted as such.
    EXPECT_EQ(Driver->RowsLastRead(QStringLiteral("T")), -1);
}

// Read apart with their access lists, the kept rows get the list of their key in the list column
// (none for a key without a list row, whatever the select held there), from one read of the
// lists between the keys and the rows; lists more than twice the rows the select reads stop that
// read, which the rows' select with the join then stands for, and are counted so that the next
// read skips them.
TEST_F(TransactionTest, AReadApartWithItsListsGivesEachKeptRowTheListOfItsKey) {
    TReadStatement read;
    read.Select.SQL = QStringLiteral("select apart");
    read.Visible.SQL = QStringLiteral("select visible");
    read.Joined.SQL = QStringLiteral("select joined");
    read.Bare.SQL = QStringLiteral("select bare");
    read.Lists.SQL = QStringLiteral("select lists");
    read.Table = QStringLiteral("T");
    read.ListTable = QStringLiteral("L");
    // The rows are matched by the third column, NAME, and the list goes into the second, ACL. The
    // lists statement gets the fake's same rows, but there K is the key and ACL the list that
    // belongs to it.
    read.KeyColumn = 2;
    read.ListColumn = 1;
    // Every statement gets these rows: keys K1, K2, K3 with the lists L1, none and L4; the rows by
    // their third column.
    const auto run = [&](const TRef<IDataDriverTransaction>& t) {
        const TRef<IData> rows = t->ExecuteRead(read);
        QStringList kept, ran;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r) {
            const TVariant list = rows->GetValueByName(r, QStringLiteral("ACL"));
            kept.append(V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed() + u'=' +
                        (list.IsEmpty() || list.IsNull() ? QStringLiteral("null") : V2Str(list)));
        }
        for (const QString& line : Journal())
            if (line.startsWith(QLatin1String("ExecuteSQL "))) ran.append(line.section(u' ', 1, 2));
        return std::pair(kept.join(u','), ran.join(u','));
    };
    // The third row has no key in K, so its L3 belongs to nobody. The fourth has K3 with trailing
    // blanks, which must still match the plain K3 in NAME. K9 is a key nobody may see, and its row
    // is dropped.
    const QString script = QStringLiteral(
        "Columns=K,ACL,NAME\nRow=s:K1|s:L1|s:K2\nRow=s:K2|null|s:K1\nRow=null|s:L3|s:K3\nRow=s:K3  |s:L4|s:K9\n");
    // The first row held L1 beside K2, but K2 has no list of its own, so the list column is
    // emptied. K1 takes L1 and K3 takes L4, both from other rows than their own.
    EXPECT_EQ(run(Open(script)), std::pair(QStringLiteral("K2=null,K1=L1,K3=L4"),
                                    QStringLiteral("select visible,select lists,select bare")));
    EXPECT_EQ(Driver->RowsLastRead(QStringLiteral("L")), 4);
    EXPECT_EQ(Driver->RowsLastRead(QStringLiteral("T")), 4);

    // One row counted: the read of four lists stops past two and the select's own lists stand.
    const TRef<IDataDriverTransaction> stopped = Open(script);
    // A count of 1 allows two lists. The third one read breaks the bound, and the 3 noted for L
    // tells the next read that the lists are more than two.
    Driver->NoteRowsRead(QStringLiteral("T"), 1);
    // The same rows as before, but with the lists that stood in them, since the select with the
    // join fills that column itself.
    const QString own = QStringLiteral("K2=L1,K1=null,K3=L3");
    EXPECT_EQ(run(stopped), std::pair(own, QStringLiteral("select visible,select lists,select apart")));
    EXPECT_EQ(Driver->RowsLastRead(QStringLiteral("L")), 3);
    // Known to be too many, they are not read again; with more rows they are.
    Driver->NoteRowsRead(QStringLiteral("T"), 1);
    // The noted 3 is more than twice 1, so the lists are not tried. The count of T had to be set
    // back to 1 first, as the read before this one had noted the four rows it passed.
    EXPECT_EQ(run(Driver->AcquireTransaction(Log.get())), std::pair(own, QStringLiteral("select visible,select apart")));
    Driver->NoteRowsRead(QStringLiteral("T"), 2);
    // Two rows allow four lists. The noted 3 lies within that, so they are read again, and all
    // four fit.
    EXPECT_EQ(run(Driver->AcquireTransaction(Log.get())),
              std::pair(QStringLiteral("K2=null,K1=L1,K3=L4"),
                        QStringLiteral("select visible,select lists,select bare")));
    // Without a list column the read runs as before.
    read.ListColumn = -1;
    EXPECT_EQ(run(Driver->AcquireTransaction(Log.get())), std::pair(own, QStringLiteral("select visible,select apart")));
}

TEST_F(TransactionTest, AReadApartFromItsFilterKeepsTheRowsOfVisibleKeysOrRunsTheJoinedSelect) {
    // The visible keys are K1, once its trailing blanks are cut, and K2; the null is no key. Of
    // the NAME values K2 is kept, K9 is dropped, and K1 is kept in spite of the blanks behind it.
    const QString script =
        QStringLiteral("Columns=K,NAME\nRow=s:K1  |s:K2\nRow=s:K2|s:K9\nRow=null|s:K1  \n");
    TReadStatement read;
    read.Select.SQL = QStringLiteral("select apart");
    read.Visible.SQL = QStringLiteral("select visible");
    read.Joined.SQL = QStringLiteral("select joined");
    read.KeyColumn = 1;
    const auto names = [](const TRef<IData>& rows) {
        QStringList kept;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            kept.append(V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed());
        return kept.join(u',');
    };
    // Leaves the start, commit and release lines out of the comparison, so that the test looks
    // only at which statements ran and in what order.
    const auto statements = [](const QStringList& journal) {
        QStringList run;
        for (const QString& line : journal)
            if (line.startsWith(QLatin1String("ExecuteSQL "))) run.append(line.section(u' ', 1, 2));
        return run;
    };
    {
        // The read names no table, so there is no count to compare with and it goes apart.
        const TRef<IDataDriverTransaction> t = Open(script);
        EXPECT_EQ(names(t->ExecuteRead(read)), QStringLiteral("K2,K1"));
        EXPECT_EQ(statements(Journal()),
                  QStringList({QStringLiteral("select visible"), QStringLiteral("select apart")}));
    }
    // With the bound at 2 the visible keys of this script are too many to hold. They have been
    // asked for by then, so the joined select comes second, and K9 appears in its result because
    // the fake does no filtering and the rows are passed on as they are.
    read.MaxVisibleKeys = 2;
    {
        const TRef<IDataDriverTransaction> t = Open(script);
        EXPECT_EQ(names(t->ExecuteRead(read)), QStringLiteral("K2,K9,K1"));
        EXPECT_EQ(statements(Journal()),
                  QStringList({QStringLiteral("select visible"), QStringLiteral("select joined")}));
    }
}
