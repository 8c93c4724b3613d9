// The Firebird driver library loaded through the server's driver binding, on embedded databases:
// creation and dialect, transactions, statements and result rows, values, procedures, sequences,
// schema reading and bad input.
#include "Storages/Data/Driver.Firebird.h"
#include "Storages/Data/tests/DriverValueCases.h"

#include <QFileInfo>

#include <firebird/Interface.h>

namespace {

// The sockets the process holds open.
int OpenSockets() {
    // Every entry under /proc/self/fd is a symbolic link, and the link of a socket reads like
    // "socket:[12345]", which is what the loop matches. Sockets are neither folders nor regular
    // files, so QDir::System is needed to get them listed. The descriptor that the listing opens
    // for itself is a folder and is not counted.
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().contains(QLatin1String("socket:"))) ++count;
    return count;
}

// Every text pointer of the dialect record, in field order.
std::vector<PDriverWideStr> DialectTexts(const TDriverSyntax* syntax) {
    // The count is the number of pointer slots before QuotedChar, so it holds only while every
    // field ahead of QuotedChar is a text pointer. A field of another kind placed there would be
    // read as a pointer by the copy below.
    constexpr size_t count = offsetof(TDriverSyntax, QuotedChar) / sizeof(PDriverWideStr);
    std::vector<PDriverWideStr> texts(count);
    std::memcpy(texts.data(), syntax, count * sizeof(PDriverWideStr));
    return texts;
}

} // namespace

TEST(FirebirdDriver, AllExportsBind) {
    QTemporaryDir dir;
    const TRef<TDataDriver> driver =
        LoadFirebird(QStringLiteral("localhost"), dir.filePath(QStringLiteral("a.fdb")));
    // The casts let exports of different signatures share one array. The index in a failure
    // message is the position in this list: "export 9" is DataDriverExecuteSQL.
    // DataDriverCreateDatabase and DataDriverStartReadOnlyTransaction are not listed; the tests
    // that use them check them.
    const void* exports[] = {reinterpret_cast<const void*>(driver->DataDriverCreate),
                             reinterpret_cast<const void*>(driver->DataDriverFree),
                             reinterpret_cast<const void*>(driver->DataDriverCreateTransaction),
                             reinterpret_cast<const void*>(driver->DataDriverFreeTransaction),
                             reinterpret_cast<const void*>(driver->DataDriverStartTransaction),
                             reinterpret_cast<const void*>(driver->DataDriverCommitTransactionPhase1),
                             reinterpret_cast<const void*>(driver->DataDriverCommitTransactionPhase2),
                             reinterpret_cast<const void*>(driver->DataDriverRollbackTransaction),
                             reinterpret_cast<const void*>(driver->DataDriverTransactionError),
                             reinterpret_cast<const void*>(driver->DataDriverExecuteSQL),
                             reinterpret_cast<const void*>(driver->DataDriverExecuteProcedure),
                             reinterpret_cast<const void*>(driver->DataDriverExecuteDDL),
                             reinterpret_cast<const void*>(driver->DataDriverReadSQLResult),
                             reinterpret_cast<const void*>(driver->DataDriverFreeSQLResult),
                             reinterpret_cast<const void*>(driver->DataDriverNextSequenceValue),
                             reinterpret_cast<const void*>(driver->DataDriverGetSchema),
                             reinterpret_cast<const void*>(driver->DataDriverSchemaFree)};
    for (size_t i = 0; i < std::size(exports); ++i)
        EXPECT_NE(exports[i], nullptr) << "export " << i;
    // Nil handles are ignored by every free export.
    driver->DataDriverFree(nullptr);
    driver->DataDriverFreeTransaction(nullptr);
    driver->DataDriverFreeSQLResult(nullptr);
    driver->DataDriverSchemaFree(nullptr);
}

TEST(FirebirdDriver, AnUnreachableServerLeavesAnInvalidDriverWithoutDialect) {
    const TRef<TDataDriver> driver =
        LoadFirebird(QStringLiteral("127.0.0.1:%1").arg(LoopbackPort()), QStringLiteral("/tmp/none.fdb"));
    const TDriverInfo& info = driver->Info();
    // The value is the same 12 that a working driver reports in the creation test, so the flags do
    // not tell whether the attach succeeded; Valid() does.
    const uint32_t flags = info.Flags;
    EXPECT_FALSE(driver->Valid());
    EXPECT_EQ(flags, 12u);
    EXPECT_EQ(driver->Kind(), QStringLiteral("Firebird"));
    EXPECT_FALSE(driver->Error().isEmpty());
    // The dialect record itself exists even without a connection, but all its texts are null. A
    // caller has to test the text it wants, not the record.
    const TDriverSyntax* syntax = info.Syntax;
    ASSERT_NE(syntax, nullptr);
    for (PDriverWideStr text : DialectTexts(syntax))
        EXPECT_EQ(text, nullptr);
    // A transaction object can still be made on the invalid driver. It gets a handle, and its own
    // error stays empty: the driver's connection error is not carried over to it.
    TDriverTransaction t(*driver);
    ASSERT_NE(t.Handle(), nullptr);
    EXPECT_EQ(t.Error(), QString());
}

TEST(FirebirdDriver, LocalhostWithABareNameIsAnEmbeddedFileInTheDataFolder) {
    const QString file = TestHome().Path(QStringLiteral("data/Quorvane/quorvane.storages.tests/T1.fdb"));
    // A file left by an earlier run would make the existence check below pass without the load
    // having made anything.
    QFile::remove(file);
    // The count is taken just before the load, so sockets the process already holds do not matter.
    // An equal count afterwards shows that "localhost" was served inside the process and left no
    // network connection open.
    const int sockets = OpenSockets();
    const TRef<TDataDriver> driver = LoadFirebird(QStringLiteral("localhost"), QStringLiteral("T1"));
    EXPECT_EQ(OpenSockets(), sockets);
    ASSERT_TRUE(driver->Valid()) << driver->Error().toStdString();
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    const PDriverWideStr error = driver->Info().Error;
    EXPECT_EQ(Text(error), QString());

    const TDriverSyntax* syntax = driver->Info().Syntax;
    // Firebird takes both clauses right after SELECT, so a limit of 10 with an offset of 20
    // becomes "select first 10 skip 20 ...". Nothing goes into the WHERE clause, hence the empty
    // WhereLimit.
    EXPECT_EQ(Text(syntax->SelectLimit), QStringLiteral("first %d"));
    EXPECT_EQ(Text(syntax->SelectOffset), QStringLiteral("skip %d"));
    EXPECT_EQ(Text(syntax->WhereLimit), QString());
    // The engine here is version 3.
    EXPECT_EQ(Text(syntax->Types.Currency), QStringLiteral("NUMERIC(18,4)"));
    // The dialect holds a template: ${SEQUENCE} and ${USER} come out unexpanded.
    EXPECT_EQ(Text(syntax->Sequence.Grant), QStringLiteral("GRANT USAGE ON SEQUENCE ${SEQUENCE} TO ${USER}"));
    const char16_t quote = syntax->QuotedChar;
    EXPECT_EQ(quote, u'"');
}

// A start attaches to the system database it was given; only an attach with creation (the
// set-up, a storage add) makes one that is not there, through the library's CreateDatabase. A
// plain attach gets the engine's I/O error and no file appears; once made, both attach alike.
TEST(FirebirdDriver, AMissingDatabaseIsCreatedOnlyByAnAttachWithCreation) {
    QTemporaryDir dir;
    // The folder "gone" does not exist either. Creation therefore has to make the folder as well
    // as the file, and the plain attach must leave both absent, which is why the folder is checked
    // separately.
    const QString file = dir.filePath(QStringLiteral("gone/SYSTEM.fdb"));
    const auto load = [&](TDataDriver::TOpen open) {
        return LoadFirebird(QStringLiteral("localhost"), file, QStringLiteral("utf8"), TestPassword, open);
    };
    {
        const TRef<TDataDriver> driver = load(TDataDriver::TOpen::Attach);
        ASSERT_NE(driver->DataDriverCreateDatabase, nullptr);
        EXPECT_FALSE(driver->Valid());
        EXPECT_TRUE(driver->Error().contains(QStringLiteral("I/O error"))) << driver->Error().toStdString();
        EXPECT_TRUE(driver->Error().contains(file)) << driver->Error().toStdString();
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).path()));
    }
    {
        const TRef<TDataDriver> created = load(TDataDriver::TOpen::Create);
        ASSERT_TRUE(created->Valid()) << created->Error().toStdString();
        EXPECT_EQ(created->Kind(), QStringLiteral("Firebird"));
        EXPECT_EQ(created->Info().Flags, 12u);
        EXPECT_TRUE(QFileInfo::exists(file));
        // The creating instance reconnects to what it made; a file lost meanwhile is not made again.
        ASSERT_TRUE(QFile::remove(file));
        TDriverTransaction t(*created);
        // Start returns 0 when it could not start a transaction. Here the file was removed under a
        // live driver, so 0 together with a path that stays empty shows that the creation mode
        // does not extend to reconnecting.
        EXPECT_EQ(t.Start(), 0);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // The file is gone after the block above, so this load makes a new database, and the attach
    // after it finds that one.
    const TRef<TDataDriver> creating = load(TDataDriver::TOpen::Create);
    ASSERT_TRUE(creating->Valid()) << creating->Error().toStdString();
    const TRef<TDataDriver> attached = load(TDataDriver::TOpen::Attach);
    EXPECT_TRUE(attached->Valid()) << attached->Error().toStdString();
    // An existing database is attached, never replaced: both see the same table.
    {
        TDriverTransaction t(*creating);
        ASSERT_NE(t.Start(), 0) << t.Error().toStdString();
        t.Run(QStringLiteral("CREATE TABLE KEPT (ID INTEGER)"));
        // Other connections see a new table only once the transaction that created it is
        // committed, so the query through the third driver depends on this.
        ASSERT_TRUE(t.Commit()) << t.Error().toStdString();
    }
    const TRef<TDataDriver> again = load(TDataDriver::TOpen::Create);
    TDriverTransaction t(*again);
    ASSERT_NE(t.Start(), 0) << t.Error().toStdString();
    // COUNT(*) gives one row even for an empty table, so the size does not speak about the
    // contents of KEPT. It shows that the table exists: in a database made afresh the statement
    // would fail and give no rows.
    EXPECT_EQ(t.Run(QStringLiteral("SELECT COUNT(*) FROM KEPT")).Rows.size(), 1u) << t.Error().toStdString();
}

TEST(FirebirdDriver, OnlyUtf8KeepsTheDriverValid) {
    // The name is compared without regard to case. Three kinds of refusal have their own texts: a
    // known set other than UTF8, an unknown name, which is quoted as it was given, and an empty
    // name.
    const struct {
        const char* Charset;
        bool Valid;
        const char* Error;
    } rows[] = {
        {"utf8", true, ""},
        {"UTF8", true, ""},
        {"WIN1252", false, "Firebird driver requires UTF8 character set specified."},
        {"KLINGON", false,
         "Firebird driver requires character set specified. 'KLINGON' is unknown character set"},
        {"", false, "Firebird driver requires character set specified."},
    };
    QTemporaryDir dir;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Charset);
        // All rows use the same file. The first one makes it, so the refusals further down come
        // from the character set and not from a missing database.
        const TRef<TDataDriver> driver =
            LoadFirebird(QStringLiteral("localhost"), dir.filePath(QStringLiteral("c.fdb")),
                         QString::fromUtf8(row.Charset));
        EXPECT_EQ(driver->Valid(), row.Valid);
        EXPECT_EQ(driver->Error(), QString::fromUtf8(row.Error));
    }
}

TEST_F(FirebirdEmbeddedTest, TwoPhaseCommitKeepsTheRowAndRollbackDropsIt) {
    TDriverTransaction ddl(*Driver);
    ASSERT_EQ(ddl.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");

    TDriverTransaction first(*Driver);
    EXPECT_NE(first.Start(), 0);
    EXPECT_EQ(first.Run(QStringLiteral("INSERT INTO T VALUES (1)")).Info.Error, nullptr);
    // Phase1 prepares the commit and Commit completes it. The reader below commits without a first
    // phase, so Commit has to work both with and without one.
    EXPECT_TRUE(first.Phase1()) << first.Error().toStdString();
    EXPECT_TRUE(first.Commit()) << first.Error().toStdString();

    TDriverTransaction second(*Driver);
    second.Start();
    second.Run(QStringLiteral("INSERT INTO T VALUES (2)"));
    EXPECT_TRUE(second.Rollback());

    TDriverTransaction reader(*Driver);
    reader.Start();
    // Row 1 was committed and row 2 rolled back. A rollback that did nothing would give two rows
    // here, and a lost commit none.
    const auto rows = reader.Run(QStringLiteral("SELECT A FROM T")).Rows;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], QStringList{QStringLiteral("int32:1")});
    reader.Commit();
}

TEST_F(FirebirdEmbeddedTest, ASchemaStatementRunsInATransactionOfItsOwn) {
    TDriverTransaction t(*Driver);
    // The lambda asks the driver's own transaction object anew at each call. An ID of 0 means that
    // no transaction is running, so the checks below show that DDL leaves none behind, whether it
    // succeeds or fails.
    const auto id = [&] { return static_cast<DriverFirebird::TTransaction*>(t.Handle())->TransactionID(); };
    EXPECT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
    EXPECT_EQ(id(), 0);
    // DDL returns the error text, empty on success. Creating T a second time has to fail, which
    // also shows that the first call was committed without any Commit on this object.
    EXPECT_NE(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
    EXPECT_EQ(id(), 0);
    // The failed statement left no transaction running.
    EXPECT_NE(t.Start(), 0);
    EXPECT_TRUE(t.Commit());
}

TEST_F(FirebirdEmbeddedTest, RowsAreHandedOutInOrderAndStatementsWithoutRowsGiveNil) {
    CheckRowCases(*Driver);
}

TEST_F(FirebirdEmbeddedTest, ValuesTravelBothWays) {
    CheckValueCases(*Driver, TDialect::Firebird);
}

TEST_F(FirebirdEmbeddedTest, SelectableProceduresGiveRowsExecutableOnesTheirOutputs) {
    TDriverTransaction t(*Driver);
    // SUSPEND hands out one row each time it is reached, so N = 3 gives the rows 1, 2 and 3. P_ADD
    // below has no SUSPEND, and its outputs come back through the parameters instead of as rows.
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE PROCEDURE P_ROWS (N INTEGER) RETURNS (I INTEGER) AS BEGIN I = 1; "
                                   "WHILE (I <= N) DO BEGIN SUSPEND; I = I + 1; END END")),
              "");
    ASSERT_EQ(t.DDL(QStringLiteral(
                  "CREATE PROCEDURE P_ADD (A INTEGER, B INTEGER) RETURNS (S INTEGER, T VARCHAR(10)) "
                  "AS BEGIN S = A + B; T = 'sum'; END")),
              "");
    t.Start();
    const auto rows = t.Run(QStringLiteral("P_ROWS"), {Param(u"N", IntValue(3))}, true);
    EXPECT_EQ(rows.Info.Fetched, 3);
    ASSERT_EQ(rows.Rows.size(), 3u);
    EXPECT_EQ(rows.Rows[2], QStringList{QStringLiteral("int32:3")});

    // The output is asked for as "s" although the procedure declares S: the name is matched
    // without regard to case, and the result keeps the caller's spelling, "s=int32:7" for 2 + 5.
    // Output parameters go in as null and are filled by the call.
    const auto sum =
        t.Run(QStringLiteral("P_ADD"),
              {Param(u"A", IntValue(2)), Param(u"B", IntValue(5)), Param(u"s", NullValue(), DRIVER_PARAM_OUT),
               Param(u"T", NullValue(), DRIVER_PARAM_OUT)},
              true);
    EXPECT_NE(sum.Handle, nullptr);
    // An executable procedure has a result handle but no fields. The texts in Columns were added
    // by Run from the output parameters, not from a row description.
    EXPECT_EQ(sum.Info.FieldCount, 0);
    EXPECT_EQ(sum.Columns, (QStringList{QStringLiteral("s=int32:7"), QStringLiteral("T=wide:sum")}));

    // A failed call gives a null handle, and the same text is found both in the result and on the
    // transaction.
    const auto missing = t.Run(QStringLiteral("p_add"), {}, true);
    EXPECT_EQ(missing.Handle, nullptr);
    EXPECT_EQ(Text(missing.Info.Error), t.Error());
    EXPECT_FALSE(t.Error().isEmpty());
    t.Commit();
}

TEST_F(FirebirdEmbeddedTest, SequencesAreMatchedByTheirExactName) {
    TDriverTransaction t(*Driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE SEQUENCE S1")), "");
    // In SQL a quote inside a quoted name is doubled, so this creates the sequence a"b. The export
    // below is given that plain name, without outer quotes or doubling.
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE SEQUENCE \"a\"\"b\"")), "");
    // The result reads as "type:value". The record is zeroed first so that bytes the export does
    // not write read as 0. The call takes the driver's handle, so no transaction of the caller is
    // involved.
    const auto next = [&](const char16_t* name) {
        TVarData value{};
        Driver->DataDriverNextSequenceValue(&value, Driver->Handle(), name);
        return QStringLiteral("%1:%2").arg(value.VType).arg(qint64(value.VInt64));
    };
    EXPECT_EQ(next(u"S1"), QStringLiteral("20:1"));
    EXPECT_EQ(next(u"S1"), QStringLiteral("20:2"));
    EXPECT_EQ(next(u"a\"b"), QStringLiteral("20:1"));
    // An unquoted name is stored in upper case, so "s1" matches nothing. The value reads 1 here
    // just as for a first real number; only the type, 10 instead of 20, tells the two apart.
    EXPECT_EQ(next(u"s1"), QStringLiteral("10:1"));
}

TEST_F(FirebirdEmbeddedTest, TheSchemaOfATableFromTheCatalogue) {
    TDriverTransaction t(*Driver);
    // The UNIQUE pair looks redundant beside the primary key, but Firebird lets a foreign key
    // refer only to columns that form a primary or unique key, and CHILD refers to (ID, K2).
    ASSERT_EQ(
        t.DDL(QStringLiteral("CREATE TABLE PARENT (ID INTEGER NOT NULL PRIMARY KEY, K2 INTEGER NOT NULL, "
                             "CONSTRAINT PARENT_UQ UNIQUE (ID, K2))")),
        "");
    // UQ_CD is declared before UQ_AB on purpose for the check on constraint order below.
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE CHILD (ID INTEGER NOT NULL, NAME VARCHAR(100), PRICE "
                                   "NUMERIC(15,2), MEMO BLOB SUB_TYPE 1, "
                                   "A INTEGER, B INTEGER, C INTEGER, D INTEGER, PID INTEGER, PK2 INTEGER, "
                                   "CONSTRAINT CHILD_PK PRIMARY KEY (ID), CONSTRAINT UQ_CD UNIQUE (C, D), "
                                   "CONSTRAINT UQ_AB UNIQUE (A, B), "
                                   "CONSTRAINT FK_PARENT FOREIGN KEY (PID, PK2) REFERENCES PARENT (ID, K2) "
                                   "ON UPDATE CASCADE ON DELETE SET NULL)")),
              "");

    TDriverTableField* fields = nullptr;
    TDriverTableIndex* indices = nullptr;
    TDriverTableConstraint* constraints = nullptr;
    // The counts start at -1, so an export that left one of them unwritten would not pass for one
    // that reported an empty list.
    int32_t fieldCount = -1, indexCount = -1, constraintCount = -1;
    const TSchemaHandle schema = Driver->DataDriverGetSchema(
        t.Handle(), u"CHILD", &fields, &fieldCount, &indices, &indexCount, &constraints, &constraintCount);
    ASSERT_NE(schema, nullptr) << t.Error().toStdString();
    ASSERT_EQ(fieldCount, 10);
    // The text is "name type size/scale nullability". For NUMERIC(15,2) the size is the precision
    // and gives "15/2"; for VARCHAR(100) it is the declared length and gives "100/0"; types
    // without a length give "0/0".
    const auto field = [&](int i) {
        const TDriverTableField& f = fields[i];
        return QStringLiteral("%1 %2 %3/%4 %5")
            .arg(Inline(f.Name, MAX_FIELD_LEN))
            .arg(f.Type)
            .arg(int32_t(f.Size))
            .arg(int32_t(f.Scale))
            .arg(f.Nullable ? QStringLiteral("null") : QStringLiteral("not null"));
    };
    EXPECT_EQ(field(0), QStringLiteral("ID 2 0/0 not null"));
    EXPECT_EQ(field(1), QStringLiteral("NAME 13 100/0 null"));
    EXPECT_EQ(field(2), QStringLiteral("PRICE 4 15/2 null"));
    EXPECT_EQ(field(3), QStringLiteral("MEMO 16 0/0 null"));

    const QStringList keys = ConstraintTexts(constraints, constraintCount);
    // The order is the primary key, the unique keys, then the foreign key, with UQ_AB ahead of
    // UQ_CD although it was declared later. The last pair is the update and delete rule: CASCADE
    // shows as 1, SET NULL as 2, and 0/0 stands on keys that refer to no table.
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("P CHILD_PK (ID)  () 0/0"), QStringLiteral("U UQ_AB (A,B)  () 0/0"),
                           QStringLiteral("U UQ_CD (C,D)  () 0/0"),
                           QStringLiteral("F FK_PARENT (PID,PK2) PARENT (ID,K2) 1/2")}));
    EXPECT_EQ(Inline(constraints[0].TableName, MAX_TABLE_LEN), QStringLiteral("CHILD"));
    // No CREATE INDEX was run: Firebird makes an index for each of these constraints itself. The
    // "!" marks a unique one, so the key on (A, B) has it and the foreign key on (PID, PK2) does
    // not. Only membership is checked, not the order of the indices.
    QStringList indexTexts;
    for (int i = 0; i < indexCount; ++i)
        indexTexts << Inline(indices[i].Fields, MAX_INDEX_FIELDS_LEN) + (indices[i].IsUnique ? "!" : "");
    EXPECT_TRUE(indexTexts.contains(QStringLiteral("A,B!"))) << indexTexts.join(u' ').toStdString();
    EXPECT_TRUE(indexTexts.contains(QStringLiteral("PID,PK2"))) << indexTexts.join(u' ').toStdString();
    // The three arrays were handed out with this schema handle, so every read of them comes before
    // the free.
    Driver->DataDriverSchemaFree(schema);

    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE BARE (X BLOB SUB_TYPE 0)")), "");
    // The variables still hold the pointers and counts of CHILD. The checks below therefore show
    // that the export overwrites them: an empty list is a null pointer with a count of 0.
    const TSchemaHandle bare = Driver->DataDriverGetSchema(
        t.Handle(), u"BARE", &fields, &fieldCount, &indices, &indexCount, &constraints, &constraintCount);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(fieldCount, 1);
    EXPECT_EQ(fields[0].Type, 18);
    EXPECT_EQ(indexCount, 0);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(constraintCount, 0);
    EXPECT_EQ(constraints, nullptr);
    Driver->DataDriverSchemaFree(bare);

    // The table is stored as CHILD, so the lower-case name finds nothing. That is not an error:
    // the handle is null, all outputs are reset and the transaction's error stays empty. A caller
    // tells a missing table from a failure by that error text.
    const TSchemaHandle missing = Driver->DataDriverGetSchema(
        t.Handle(), u"child", &fields, &fieldCount, &indices, &indexCount, &constraints, &constraintCount);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(fieldCount + indexCount + constraintCount, 0);
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(indices, nullptr);
    EXPECT_EQ(constraints, nullptr);
    EXPECT_EQ(t.Error(), QString());
}

TEST_F(FirebirdEmbeddedTest, AFailingStatementReportsItsTextAndLosesNothing) {
    CheckFailingStatements(*Driver, TDialect::Firebird);
}

TEST_F(FirebirdEmbeddedTest, StatementsAreKeptPerConnectionAndPreparedAnewAfterASchemaChange) {
    // This refers to the live cache of the driver's connection, so Hits and Count give the current
    // state at each call. The checks compare against a saved hit count, since earlier statements
    // may have added to it.
    const TFBStatementCache& cache =
        static_cast<DriverFirebird::TFibDataDriver*>(Driver->Handle())->Database->Statements();
    ASSERT_EQ(TDriverTransaction(*Driver).DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
    // Each call runs in a transaction of its own and returns the number of columns described for
    // the text. A statement without a result, such as ALTER TABLE, gives 0.
    const auto columns = [&](const QString& sql) {
        TDriverTransaction t(*Driver);
        t.Start();
        const TDriverTransaction::TResult result = t.Run(sql);
        EXPECT_EQ(result.Info.Error, nullptr) << Text(result.Info.Error).toStdString();
        EXPECT_TRUE(t.Commit());
        return result.Columns.size();
    };
    {
        TDriverTransaction t(*Driver);
        t.Start();
        EXPECT_EQ(t.Run(QStringLiteral("INSERT INTO T (A) VALUES (:A)"), {Param(u"A", IntValue(1))}).Info.Error,
                  nullptr);
        EXPECT_TRUE(t.Commit());
    }
    const uint64_t hits = cache.Hits();
    EXPECT_EQ(columns(QStringLiteral("SELECT * FROM T")), 1u);
    EXPECT_EQ(columns(QStringLiteral("SELECT * FROM T")), 1u);
    // The second run, in a transaction of its own, took the statement the first one prepared.
    EXPECT_EQ(cache.Hits(), hits + 1);
    // The two are the INSERT above and the SELECT, which is kept once although it ran twice.
    EXPECT_EQ(cache.Count(), 2u);
    // A statement comes back with its description: the same columns and values as when it was
    // prepared.
    const auto run = [&](const QString& sql) {
        TDriverTransaction t(*Driver);
        t.Start();
        const TDriverTransaction::TResult result = t.Run(sql);
        EXPECT_TRUE(t.Commit());
        return std::pair(result.Columns, result.Rows);
    };
    // The three columns differ in type and each has a name, so a description that was lost or
    // mixed up when the statement was reused would change a name, a type code or a value in the
    // comparison.
    const QString typed = QStringLiteral("SELECT A, CAST(A AS VARCHAR(10)) AS T, A * 1.5 AS F FROM T");
    const uint64_t described = cache.Hits();
    const auto first = run(typed);
    EXPECT_EQ(first.second.size(), 1u);
    EXPECT_EQ(run(typed), first);
    // Only the second run adds a hit; the first had to prepare the text.
    EXPECT_EQ(cache.Hits(), described + 1);

    // A schema change through the DDL export, and one through a plain statement, each drop what
    // is kept: a statement kept from before would still name one column.
    ASSERT_EQ(TDriverTransaction(*Driver).DDL(QStringLiteral("ALTER TABLE T ADD B INTEGER")), "");
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(columns(QStringLiteral("SELECT * FROM T")), 2u);
    EXPECT_EQ(columns(QStringLiteral("ALTER TABLE T ADD C INTEGER")), 0u);
    // The ALTER dropped the SELECT that had just been prepared, and the ALTER itself was not kept
    // either.
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(columns(QStringLiteral("SELECT * FROM T")), 3u);

    // A failing run keeps nothing of itself, and the next run of the text works.
    {
        TDriverTransaction t(*Driver);
        t.Start();
        const QString insert = QStringLiteral("INSERT INTO T (A, B) VALUES (:A, :B)");
        // The text cannot be converted to INTEGER, so this run fails. The next one uses the same
        // text in the same transaction, which shows that the failure neither ended the transaction
        // nor left a damaged statement behind.
        EXPECT_NE(t.Run(insert, {Param(u"A", IntValue(2)), Param(u"B", WideValue(u"not a number"))}).Info.Error,
                  nullptr);
        EXPECT_EQ(t.Run(insert, {Param(u"A", IntValue(3)), Param(u"B", IntValue(4))}).Info.Error, nullptr);
        EXPECT_TRUE(t.Commit());
    }
    TDriverTransaction reader(*Driver);
    reader.Start();
    // The row with A = 1 was inserted before column B existed and reads as null there. The row
    // with A = 2 belongs to the failed run and must be missing.
    EXPECT_EQ(reader.Run(QStringLiteral("SELECT A, B FROM T ORDER BY A")).Rows,
              (std::vector<QStringList>{{QStringLiteral("int32:1"), QStringLiteral("null")},
                                        {QStringLiteral("int32:3"), QStringLiteral("int32:4")}}));
    reader.Commit();
}

TEST_F(FirebirdEmbeddedTest, TheStatementCacheIsBoundedAndDropsTheLeastRecentlyUsed) {
    using namespace Firebird;
    // The cache is tried on its own here, with real statements from a second connection to the
    // fixture's database, so nothing the driver keeps can affect the counts.
    TFBConnection connection;
    TFBConnectionParams params;
    params.Database = DatabasePath.toStdString();
    params.User = "SYSDBA";
    params.CharacterSet = "UTF8";
    connection.Open(params);
    TFBTransaction transaction(connection);
    transaction.StartTransaction(true);
    // With this wrapper the Firebird interface calls throw on an error, so a failed prepare ends
    // the test instead of putting a null statement into the cache.
    ThrowStatusWrapper status(fb_get_master_interface()->getStatus());
    const auto prepare = [&](const char* sql) {
        return connection.Attachment()->prepare(&status, transaction.Handle(), 0, sql, SQL_DIALECT_V6, 0);
    };
    {
        // With room for two, a and b fill the cache. Taking a and giving it back makes it the most
        // recently used, so c pushes out b and leaves a and c. The statements belong to the
        // attachment, so the block ends the cache before the connection goes.
        TFBStatementCache cache(2);
        cache.Give("a", TFBPrepared(prepare("SELECT 1 FROM RDB$DATABASE")));
        cache.Give("b", TFBPrepared(prepare("SELECT 2 FROM RDB$DATABASE")));
        TFBPrepared a = cache.Take("a");
        ASSERT_NE(a.Statement, nullptr);
        EXPECT_EQ(cache.Take("a").Statement, nullptr); // taken out while in use
        cache.Give("a", std::move(a));
        cache.Give("c", TFBPrepared(prepare("SELECT 3 FROM RDB$DATABASE")));
        EXPECT_EQ(cache.Count(), 2u);
        EXPECT_EQ(cache.Take("b").Statement, nullptr);
        // A second statement of a text already kept is freed, not kept beside it.
        cache.Give("c", TFBPrepared(prepare("SELECT 3 FROM RDB$DATABASE")));
        EXPECT_EQ(cache.Count(), 2u);
        // The generation rises when the cache is cleared, so a clear can be noticed even by code
        // that finds the count unchanged.
        const uint64_t generation = cache.Generation();
        cache.Clear();
        EXPECT_EQ(cache.Count(), 0u);
        EXPECT_GT(cache.Generation(), generation);
    }
    transaction.Commit();
    // The status is released by hand, after the last prepare that reports through it.
    status.dispose();
}

// A select in a transaction the caller started hands its rows out a window at a time: every row in
// order, the count growing as windows come; a window that fails (a computed column divides by zero
// at row 2500) ends the rows with a negative count and the error as the transaction's. A select in
// a transaction started for it alone fetches all its rows at once.
TEST_F(FirebirdEmbeddedTest, ASelectInARunningTransactionHandsItsRowsOutAWindowAtATime) {
    // BAD is worked out when it is read, not when a row is stored, so the row with A = 2500 can be
    // inserted and fails only in a select that asks for BAD.
    ASSERT_EQ(TDriverTransaction(*Driver).DDL(QStringLiteral(
                  "CREATE TABLE W (A INTEGER, T VARCHAR(2000), BAD COMPUTED BY (1 / (A - 2500)))")),
              "");
    {
        TDriverTransaction writer(*Driver);
        writer.Start();
        // The block writes A from 0 to 2999 in one statement. The padding to 1000 characters makes
        // the rows large, so they do not all come in the first window.
        writer.Run(
            QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 3000) DO BEGIN "
                           "INSERT INTO W (A, T) VALUES (:I, RPAD('', 1000, 'x')); I = I + 1; END END"));
        EXPECT_TRUE(writer.Commit());
    }
    TDriverTransaction reader(*Driver);
    ASSERT_NE(reader.Start(), 0);
    const auto rows = reader.Run(QStringLiteral("SELECT A, T FROM W ORDER BY A"));
    // Info.Fetched is what the execute reported, the first window only, while Rows holds
    // everything Run read by following the growing count.
    EXPECT_LT(rows.Info.Fetched, 3000);
    EXPECT_FALSE(rows.ReadFailed);
    ASSERT_EQ(rows.Rows.size(), 3000u);
    // The samples are rows 0, 499, 998 and so on to 2994; the last row, 2999, is checked
    // separately.
    for (int32_t i = 0; i < 3000; i += 499)
        EXPECT_EQ(rows.Rows[size_t(i)].first(), QStringLiteral("int32:%1").arg(i));
    EXPECT_EQ(rows.Rows.back().first(), QStringLiteral("int32:2999"));

    const auto failing = reader.Run(QStringLiteral("SELECT A, BAD FROM W"));
    // The execute itself succeeds because its first window ends before the failing row. The error
    // appears only while rows are being read.
    EXPECT_EQ(failing.Info.Error, nullptr);
    EXPECT_TRUE(failing.ReadFailed);
    EXPECT_GE(failing.Rows.size(), 1024u);
    // 2500 good rows, A from 0 to 2499, come before the failing one. Fewer arrive because the good
    // rows fetched in the failing window are not handed out.
    EXPECT_LT(failing.Rows.size(), 2500u);
    EXPECT_TRUE(reader.Error().contains(QLatin1String("divide by zero"), Qt::CaseInsensitive))
        << reader.Error().toStdString();
    EXPECT_TRUE(reader.Rollback());

    // Start is not called, so the select runs in a transaction made for it alone, and Fetched is
    // already the full count.
    TDriverTransaction alone(*Driver);
    const auto all = alone.Run(QStringLiteral("SELECT A FROM W"));
    EXPECT_EQ(all.Info.Fetched, 3000);
    EXPECT_EQ(all.Rows.size(), 3000u);
}

TEST_F(FirebirdEmbeddedTest, AReadOnlyTransactionReadsAndRefusesWrites) {
    ASSERT_NE(Driver->DataDriverStartReadOnlyTransaction, nullptr);
    ASSERT_EQ(TDriverTransaction(*Driver).DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
    {
        TDriverTransaction writer(*Driver);
        writer.Start();
        writer.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
        EXPECT_TRUE(writer.Commit());
    }
    TDriverTransaction reader(*Driver);
    // The export is called directly on the wrapper's handle in place of Start. Run and Commit then
    // work on it as on any other transaction.
    EXPECT_NE(Driver->DataDriverStartReadOnlyTransaction(reader.Handle()), 0) << reader.Error().toStdString();
    EXPECT_EQ(reader.Run(QStringLiteral("SELECT A FROM T")).Rows.size(), 1u);
    const QString error = Text(reader.Run(QStringLiteral("INSERT INTO T VALUES (2)")).Info.Error);
    EXPECT_TRUE(error.contains(QLatin1String("read-only"))) << error.toStdString();
    // The refused write did not end the transaction: it can still be committed, and the separate
    // reader below finds the one row unchanged.
    EXPECT_TRUE(reader.Commit());

    TDriverTransaction check(*Driver);
    check.Start();
    EXPECT_EQ(check.Run(QStringLiteral("SELECT A FROM T")).Rows.size(), 1u);
    check.Commit();
}
