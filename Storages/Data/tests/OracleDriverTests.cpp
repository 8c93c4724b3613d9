// The Oracle driver library loaded through the server's driver binding over the recording stand-in
// of its client interface: creation and dialect, global transactions, binding, result rows,
// procedures, sequences and refused names.
#include "Storages/Data/tests/OracleTestSupport.h"

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The packed fields of the information record, read out aligned.
PDriverWideStr InfoError(TDataDriver& driver) {
    // The field sits at whatever offset packing gives it, so its bytes are copied into a local
    // pointer instead of being read through a possibly misaligned one. Only the pointer is copied,
    // not the text it points to.
    PDriverWideStr error;
    std::memcpy(&error, reinterpret_cast<const char*>(&driver.Info()) + offsetof(TDriverInfo, Error),
                sizeof error);
    return error;
}

// Same byte copy as for the error. The result can be null, so a caller checks it before following
// it.
const TDriverSyntax* InfoSyntax(TDataDriver& driver) {
    const TDriverSyntax* syntax;
    std::memcpy(&syntax, reinterpret_cast<const char*>(&driver.Info()) + offsetof(TDriverInfo, Syntax),
                sizeof syntax); // NOLINT(bugprone-sizeof-expression): the pointer itself is copied
    return syntax;
}

QString Kind(TDataDriver& driver) {
    return Inline(driver.Info().Kind, MAX_KIND_LEN);
}

// The argument counts ten-thousandths: 12345678 stands for 1234.5678, which is what the binding
// test expects to see as a double.
TValue Currency(int64_t scaled) {
    TValue v{};
    v.Type = vtCurrency;
    v.AsCurrency = scaled;
    return v;
}

// Sets the type tag alone and leaves the payload zeroed, for types whose content does not matter
// to a test.
TValue Typed(uint16_t type) {
    TValue v{};
    v.Type = type;
    return v;
}

// Takes the fields unchecked, so a stamp that no calendar has, such as month 13, day 40, can be
// handed to the driver.
TValue Stamp(TDateTimeStamp s) {
    TValue v{};
    v.Type = vtDateTime;
    v.AsDateTime = s;
    return v;
}

// The global transaction id of a recorded begin.
std::string Gtrid(const std::string& call) {
    // Skips the six characters of "gtrid=" and reads up to the next comma. The call must contain
    // that key, and the id itself must contain no comma.
    const size_t from = call.find("gtrid=") + 6;
    return call.substr(from, call.find(',', from) - from);
}

} // namespace

// Plain TEST instead of the OracleTest fixture: each case picks the library path and loads a
// driver of its own. An unusable driver must still give its kind and flags, so these are checked
// the same way in all cases.
TEST(OracleDriver, KindAndFlagsAlsoWhenInvalid) {
    struct TCase {
        const char* Name;
        const char* Library; // nullptr: the setting is unset
        QString Charset;
        bool Valid;
        QString Error;
    };
    const QString missing = QStringLiteral("/nonexistent/libodpic.so");
    const TCase cases[] = {
        {"utf8", QUORVANE_FAKE_ODPI, QStringLiteral("utf8"), true, QString()},
        {"empty charset", QUORVANE_FAKE_ODPI, QString(), true, QString()},
        {"WIN1252", QUORVANE_FAKE_ODPI, QStringLiteral("WIN1252"), false,
         QStringLiteral("Oracle driver requires UTF8 character set specified.")},
        {"missing library", "/nonexistent/libodpic.so", QStringLiteral("UTF8"), false, missing},
        {"standard name", nullptr, QStringLiteral("UTF8"), false, QStringLiteral("libodpic.so")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The variable has to be in place before LoadOracle, because the driver and its client
        // library are loaded there.
        if (c.Library)
            setenv("QUORVANE_ODPIC_LIBRARY", c.Library, 1);
        else
            unsetenv("QUORVANE_ODPIC_LIBRARY");
        // Empties the recording, so that the search for dpiPool_create below sees this case's
        // calls only.
        Fake().Reset();
        const TRef<TDataDriver> driver = LoadOracle(c.Charset);
        EXPECT_EQ(Kind(*driver), QStringLiteral("Oracle"));
        EXPECT_EQ(driver->Info().Flags, 13u);
        EXPECT_EQ(driver->Valid(), c.Valid);
        // A valid driver reports no error by a null pointer, not by an empty string.
        if (c.Error.isEmpty()) {
            EXPECT_EQ(InfoError(*driver), nullptr) << driver->Error().toStdString();
        } else {
            // Only a part of the message is compared: for a library that does not load it is
            // enough that the path or name tried is in the text.
            EXPECT_TRUE(driver->Error().contains(c.Error)) << driver->Error().toStdString();
        }
        // A driver that refused its character set opened no pool.
        if (c.Charset == QLatin1String("WIN1252")) {
            // rfind with position 0 can match only at the start, so this asks whether a call
            // begins with the name. The same idiom is used for prefixes further down.
            EXPECT_TRUE(std::none_of(Fake().Calls.begin(), Fake().Calls.end(), [](const std::string& call) {
                return call.rfind("dpiPool_create", 0) == 0;
            }));
        }
    }
    // The environment belongs to the whole process, so no case's path may stay behind for the
    // tests that follow.
    unsetenv("QUORVANE_ODPIC_LIBRARY");
}

TEST_F(OracleTest, CreationOpensOneThreadedPoolWithTheStorageSettings) {
    // Drops whatever the fixture's own driver recorded, since the list below is compared as a
    // whole and one extra call would fail it.
    Fake().Reset();
    TRef<TDataDriver> driver = LoadOracle(QStringLiteral("utf8"), 7);
    ASSERT_TRUE(driver->Valid());
    // The order counts as well as the content. The 7 given to LoadOracle arrives as max, and the
    // character set is passed for both encodings. With min=0 creating the pool need not open a
    // session, so the acquire and release at the end are what try the connection settings.
    const std::vector<std::string> expected = {
        "dpiContext_createWithParams(5.1, default)",
        "dpiContext_initCommonCreateParams",
        "dpiContext_initPoolCreateParams",
        // One entry written over two lines. NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
        "dpiPool_create(user=SCOTT, password=tiger, connect=db.example:1521/ORCL, mode=1, encoding=utf8, "
        "nencoding=utf8, min=0, max=7, increment=1, homogeneous=1, getMode=0)",
        "dpiPool_acquireConnection(nil, nil, nil)",
        "dpiConn_release"};
    EXPECT_EQ(Fake().Calls, expected);

    // The dialect is a set of templates: a limit of 10 turns the first one into "fetch next 10
    // rows only", which goes at the end of a query. The counterpart for the select list is
    // therefore empty.
    const TDriverSyntax* syntax = InfoSyntax(*driver);
    ASSERT_NE(syntax, nullptr);
    EXPECT_EQ(Text(syntax->WhereLimit), QStringLiteral("fetch next %d rows only"));
    EXPECT_EQ(Text(syntax->SelectLimit), QString());
    EXPECT_EQ(Text(syntax->Table.Drop), QStringLiteral("DROP TABLE ${TABLE} PURGE"));
    EXPECT_EQ(Text(syntax->Types.Currency), QStringLiteral("NUMERIC(38,4)"));
    EXPECT_EQ(Text(syntax->Sequence.AlterStart),
              QStringLiteral("ALTER SEQUENCE ${SEQUENCE} RESTART START WITH ${START}"));
    EXPECT_EQ(syntax->QuotedChar, u'"');
    EXPECT_EQ(syntax->MergeSupport, 0);

    // From here on only the teardown is recorded. The pool must go before the context it was
    // created from, and no connection is left to release because the one used at creation went
    // back at once.
    Fake().Calls.clear();
    driver.Reset();
    EXPECT_EQ(Fake().Calls, (std::vector<std::string>{"dpiPool_release", "dpiContext_destroy"}));
}

TEST_F(OracleTest, FailedContextOrPoolLeavesAnInvalidDriverWithTheDetails) {
    Fake().Reset();
    Fake().Failures["dpiPool_create"] = "ORA-12154: could not resolve the connect identifier";
    TRef<TDataDriver> driver = LoadOracle();
    EXPECT_FALSE(driver->Valid());
    EXPECT_EQ(driver->Error(),
              QStringLiteral("Oracle Error: Function: dpiPool_create, Action: fake action, "
                             "Message: ORA-12154: could not resolve the connect identifier"));
    // The context was created and only the pool failed, so the dialect is already filled in and
    // stays readable on the invalid driver.
    ASSERT_NE(InfoSyntax(*driver), nullptr);
    EXPECT_EQ(Text(InfoSyntax(*driver)->Types.Integer), QStringLiteral("NUMBER(10)"));
    {
        // A transaction of a driver without a pool tells why.
        TDriverTransaction t(*driver);
        EXPECT_TRUE(t.Error().contains(QLatin1String("ORA-12154"))) << t.Error().toStdString();
        // Zero is the failure result of Start; a started transaction has a positive id.
        EXPECT_EQ(t.Start(), 0);
    }

    // The transaction above ended with its block, so replacing the driver below leaves no
    // transaction that still refers to the old one.
    Fake().Reset();
    Fake().Failures["dpiContext_createWithParams"] = "DPI-1047: Cannot locate a 64-bit Oracle Client library";
    driver = LoadOracle();
    EXPECT_FALSE(driver->Valid());
    EXPECT_TRUE(driver->Error().endsWith(
        QLatin1String("Message: DPI-1047: Cannot locate a 64-bit Oracle Client library")));
    // Without a context the dialect record exists but its texts are unset. This is the difference
    // from the pool failure above, where the integer type was known.
    EXPECT_EQ(InfoSyntax(*driver)->Types.Integer, nullptr);
}

TEST_F(OracleTest, TransactionErrorIsNilUntilSomethingFails) {
    // A null handle is a permitted argument and gives null, just like a transaction that has had
    // no failure.
    EXPECT_EQ(Driver->DataDriverTransactionError(nullptr), nullptr);
    TDriverTransaction t(*Driver);
    EXPECT_EQ(Driver->DataDriverTransactionError(t.Handle()), nullptr);
    ASSERT_GT(t.Start(), 0);
    EXPECT_TRUE(t.Commit());
    EXPECT_EQ(Driver->DataDriverTransactionError(t.Handle()), nullptr);

    // Planned only after one complete Start and Commit, so the same object is seen going from no
    // error to an error.
    Fake().Failures["dpiConn_tpcBegin"] = "ORA-24757: duplicate transaction identifier";
    EXPECT_EQ(t.Start(), 0);
    EXPECT_EQ(t.Error(), QStringLiteral("Oracle Error: Function: dpiConn_tpcBegin, Action: fake action, "
                                        "Message: ORA-24757: duplicate transaction identifier"));
}

TEST_F(OracleTest, GlobalIdsCountUpAndDifferBetweenProcesses) {
    TDriverTransaction first(*Driver);
    TDriverTransaction second(*Driver);
    const int32_t a = first.Start();
    const int32_t b = second.Start();
    // Two separate objects get consecutive numbers, so the counter is not kept per transaction.
    EXPECT_EQ(b, a + 1);
    const std::vector<std::string> begins = Calls("dpiConn_tpcBegin");
    ASSERT_EQ(begins.size(), 2u);
    // An id is "yrt-", a part common to the process, a dash and the number Start returned. Cutting
    // at the last dash separates the number from the rest, whatever the middle part contains.
    const std::string idA = Gtrid(begins[0]), idB = Gtrid(begins[1]);
    EXPECT_EQ(idA.rfind("yrt-", 0), 0u) << idA;
    EXPECT_EQ(idA.substr(idA.rfind('-') + 1), std::to_string(a));
    EXPECT_EQ(idB.substr(idB.rfind('-') + 1), std::to_string(b));
    EXPECT_EQ(idA.substr(0, idA.rfind('-')), idB.substr(0, idB.rfind('-')));
    // The comma belongs to the pattern: without it a longer number beginning with 1000 would match
    // too.
    EXPECT_NE(begins[0].find("format=1000,"), std::string::npos) << begins[0];
    EXPECT_NE(begins[0].find("bqual=yrbq, timeout=60, flags=1)"), std::string::npos) << begins[0];

    // A second process with the same counter value still names another transaction.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The child starts with a copy of the parent's memory, the driver and its counter included. An
    // id part worked out once and kept from before the fork would be the same in both processes,
    // and the ids could collide.
    const pid_t child = fork();
    if (child == 0) {
        TDriverTransaction other(*Driver);
        other.Start();
        // The copied recording still holds the parent's two begins, so the child's own is the last
        // one.
        const std::string id = Gtrid(Calls("dpiConn_tpcBegin").back());
        (void)!write(pipeFds[1], id.data(), id.size());
        // Leaves without running exit handlers or static destructors and without returning into
        // the test runner, which would otherwise carry on with the tests in a second process.
        _exit(0);
    }
    // While the parent holds a write end the pipe never reports its end, so a child that died
    // without writing would leave the read below waiting forever.
    close(pipeFds[1]);
    char buffer[128] = {};
    // One read is enough for an id sent in a single short write. It takes at most 127 bytes.
    const ssize_t length = read(pipeFds[0], buffer, sizeof buffer - 1);
    close(pipeFds[0]);
    int status = 0;
    // Collects the child so that it does not remain as a zombie. The verdict comes from the pipe:
    // if nothing was written, the length is not positive and the test stops.
    waitpid(child, &status, 0);
    ASSERT_GT(length, 0);
    const std::string idChild(buffer, size_t(length));
    EXPECT_EQ(idChild.rfind("yrt-", 0), 0u) << idChild;
    // Only the part before the counter is compared; differing counters alone would prove nothing.
    EXPECT_NE(idChild.substr(0, idChild.rfind('-')), idA.substr(0, idA.rfind('-')));
}

TEST_F(OracleTest, CommitProtocol) {
    TDriverTransaction t(*Driver);

    // Prepared with nothing to commit: the second phase succeeds without a commit.
    Fake().CommitNeeded = 0;
    ASSERT_GT(t.Start(), 0);
    EXPECT_TRUE(t.Phase1());
    EXPECT_TRUE(t.Commit());
    EXPECT_TRUE(Calls("dpiConn_tpcCommit").empty());

    // The recording is not cleared in this test, so the commits add up: the round before left
    // none, this one is entry 0 and the next is entry 1.
    Fake().CommitNeeded = 1;
    ASSERT_GT(t.Start(), 0);
    EXPECT_TRUE(t.Phase1());
    EXPECT_TRUE(t.Commit());
    ASSERT_EQ(Calls("dpiConn_tpcCommit").size(), 1u);
    EXPECT_NE(Calls("dpiConn_tpcCommit")[0].find("onePhase=0"), std::string::npos);

    // Without the first phase the commit is one-phase.
    ASSERT_GT(t.Start(), 0);
    // The object went through a first phase in the round before. If Start did not clear that, this
    // commit would be sent with onePhase=0.
    EXPECT_TRUE(t.Commit());
    ASSERT_EQ(Calls("dpiConn_tpcCommit").size(), 2u);
    EXPECT_NE(Calls("dpiConn_tpcCommit")[1].find("onePhase=1"), std::string::npos);

    ASSERT_GT(t.Start(), 0);
    Fake().Failures["dpiConn_tpcRollback"] = "ORA-24756: transaction does not exist";
    EXPECT_FALSE(t.Rollback());
    EXPECT_EQ(t.Error(), QStringLiteral("Oracle Error: Function: dpiConn_tpcRollback, Action: fake action, "
                                        "Message: ORA-24756: transaction does not exist"));
}

TEST_F(OracleTest, ParametersAreBoundByType) {
    // The values built from these arrays refer to them by pointer, so the arrays have to outlive
    // every run below.
    static const char16_t wide[] = u"Grüße";
    static const uint8_t bytes[] = {'a', 'b', 'c'};
    TValue ansi{};
    ansi.Type = vtAnsiString;
    ansi.AsAnsiString = TAnsiString{4, "text"};
    TValue blob{};
    blob.Type = vtBytes;
    blob.AsBytes = DriverIntf::TBytes{3, bytes};
    TValue date{};
    date.Type = vtDate;
    date.AsDate = TDateStamp{2024, 2, 29};
    TValue time{};
    time.Type = vtTime;
    // The last field is milliseconds: 250 becomes .250000000 in the bound stamp, whose date part
    // stays zero.
    time.AsTime = TTimeStamp{13, 45, 30, 250};
    TValue boolean{};
    boolean.Type = vtBool;
    // True with all these bits set has to arrive as 1, not as the raw number.
    boolean.AsBool = 0xFFFF;
    TValue unsignedValue{};
    unsignedValue.Type = vtUInt32;
    // Above the signed 32-bit maximum of 2147483647: bound as signed it would turn into
    // -294967296.
    unsignedValue.AsUInt32 = 4000000000u;

    struct TCase {
        const char* Name;
        TValue Value;
        std::string NewVar; // empty: not bound
        std::string Bound;
    };
    // The first two numbers of newVar are the Oracle and the native type, and they return as the
    // pair in the bind. Text sizes are UTF-8 bytes: "Grüße" has five characters but size 7, as ü
    // and ß take two each. Bytes go through a LOB and need no size; a null is bound as text of
    // size 0.
    const TCase cases[] = {
        {"currency", Currency(12345678),
         "dpiConn_newVar(2008, 3003, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2008/3003, double:1234.5678)"},
        {"wide text", WideValue(wide),
         "dpiConn_newVar(2001, 3004, array=1, size=7, sizeIsBytes=1, isArray=0)",
         "dpiStmt_bindByName(P, 2001/3004, bytes:Grüße)"},
        {"ansi text", ansi, "dpiConn_newVar(2001, 3004, array=1, size=4, sizeIsBytes=1, isArray=0)",
         "dpiStmt_bindByName(P, 2001/3004, bytes:text)"},
        {"bytes", blob, "dpiConn_newVar(2019, 3008, array=1, size=0, sizeIsBytes=1, isArray=0)",
         "dpiStmt_bindByName(P, 2019/3008, lob:abc)"},
        {"null", NullValue(), "dpiConn_newVar(2001, 3004, array=1, size=0, sizeIsBytes=1, isArray=0)",
         "dpiStmt_bindByName(P, 2001/3004, null)"},
        {"int32", IntValue(-5), "dpiConn_newVar(2009, 3000, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2009/3000, int:-5)"},
        {"uint32", unsignedValue, "dpiConn_newVar(2026, 3001, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2026/3001, uint:4000000000)"},
        {"bool", boolean, "dpiConn_newVar(2022, 3011, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2022/3011, bool:1)"},
        {"date", date, "dpiConn_newVar(2012, 3005, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2012/3005, ts:2024-02-29 00:00:00.000000000)"},
        {"time", time, "dpiConn_newVar(2012, 3005, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2012/3005, ts:0000-00-00 13:45:30.250000000)"},
        {"date-time", Stamp({2024, 2, 29, 23, 59, 59, 999}),
         "dpiConn_newVar(2012, 3005, array=1, size=0, sizeIsBytes=0, isArray=0)",
         "dpiStmt_bindByName(P, 2012/3005, ts:2024-02-29 23:59:59.999000000)"},
        {"guid", Typed(vtGuid), "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fake().Calls.clear();
        TDriverTransaction t(*Driver);
        const auto result = t.Run(QStringLiteral("update T set A = :P"), {Param(u"P", c.Value)});
        EXPECT_NE(result.Handle, nullptr) << Text(result.Info.Error).toStdString();
        const std::vector<std::string> created = Calls("dpiConn_newVar");
        const std::vector<std::string> bound = Calls("dpiStmt_bindByName");
        if (c.NewVar.empty()) {
            EXPECT_TRUE(created.empty());
            EXPECT_TRUE(bound.empty());
            continue;
        }
        ASSERT_EQ(created.size(), 1u);
        EXPECT_EQ(created[0], c.NewVar);
        ASSERT_EQ(bound.size(), 1u);
        EXPECT_EQ(bound[0], c.Bound);
        // The driver gives its own reference back once the statement ran.
        EXPECT_LT(Find("dpiStmt_execute"), Find("dpiVar_release"));
    }
}

TEST_F(OracleTest, AnUnboundParameterAndAnImpossibleStampFailTheStatement) {
    TFakeScript script;
    script.Match = "where G = :G";
    // Plays the database's part: the driver skips the GUID silently, so the complaint about the
    // missing variable comes from the execution.
    script.FailExecute = true;
    Fake().Scripts.push_back(script);
    TDriverTransaction t(*Driver);
    auto result = t.Run(QStringLiteral("update T set A = 1 where G = :G"), {Param(u"G", Typed(vtGuid))});
    EXPECT_EQ(result.Handle, nullptr);
    EXPECT_EQ(Text(result.Info.Error),
              QStringLiteral(
                  "Oracle Error: Function: dpiStmt_execute, Action: fake action, Message: ORA-01008: not "
                  "all variables bound"));
    EXPECT_EQ(result.Info.FieldCount, 0);
    // The result and the transaction must tell the same message, whichever of them a caller asks.
    EXPECT_EQ(t.Error(), Text(result.Info.Error));

    Fake().Calls.clear();
    result = t.Run(QStringLiteral("update T set D = :D"), {Param(u"D", Stamp({2024, 13, 40, 0, 0, 0, 0}))});
    EXPECT_EQ(result.Handle, nullptr);
    EXPECT_FALSE(Text(result.Info.Error).isEmpty());
    // The stamp is refused before a variable is created, so nothing reaches the database.
    EXPECT_TRUE(Calls("dpiStmt_execute").empty());
    EXPECT_TRUE(Calls("dpiConn_newVar").empty());
}

TEST_F(OracleTest, QueriesCountTheirRowsBeforeTheFirstFetch) {
    const char* texts[] = {"select A from T", " select A from T",
                           "with X as (select A from T) select A from X"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Find looks through the whole recording, so positions left by the previous text would
        // spoil the order checks below.
        Fake().Reset();
        TFakeScript script;
        script.Match = "from T";
        script.Columns = {TFakeColumn{"A", DPI_ORACLE_TYPE_NATIVE_INT}};
        script.Rows = {{Int(1)}, {Int(2)}, {Int(3)}};
        Fake().Scripts.push_back(script);
        TDriverTransaction t(*Driver);
        const auto result = t.Run(QString::fromUtf8(text));
        ASSERT_NE(result.Handle, nullptr) << Text(result.Info.Error).toStdString();
        // The count is known from the execution itself, not from reading the rows one by one.
        EXPECT_EQ(result.Info.Fetched, 3);
        ASSERT_EQ(result.Rows.size(), 3u);
        EXPECT_EQ(result.Rows[2], QStringList{QStringLiteral("int64:3")});
        // The statement that runs is scrollable: a text not starting with "select" is prepared again.
        const std::vector<std::string> prepares = Calls("dpiConn_prepareStmt");
        ASSERT_FALSE(prepares.empty());
        EXPECT_EQ(prepares.back().rfind("dpiConn_prepareStmt(scrollable=1", 0), 0u) << prepares.back();
        // The leading blank is enough to miss the "select" test, so the second text is prepared
        // twice, like the one beginning with "with".
        EXPECT_EQ(prepares.size(), text[0] == 's' ? 1u : 2u);
        // The count comes from a detour: scroll to the last row, read the position there, which is
        // 3 for three rows, then scroll back to the first. Without the way back the fetches would
        // start at the end and lose rows 1 and 2.
        const size_t last = Find("dpiStmt_scroll(mode=8");
        const size_t position = Find("dpiStmt_getOciAttr(164)");
        const size_t first = Find("dpiStmt_scroll(mode=4");
        // A call that is not found gives npos, the largest size_t, which would pass the first
        // comparison below.
        ASSERT_NE(last, std::string::npos);
        EXPECT_LT(Find("dpiStmt_execute"), last);
        EXPECT_LT(last, position);
        EXPECT_LT(position, first);
        EXPECT_LT(first, Find("dpiStmt_fetch"));
    }
}

TEST_F(OracleTest, RowValuesByNativeType) {
    TFakeCell clob;
    clob.Native = DPI_NATIVE_TYPE_LOB;
    clob.Bytes = "long text";
    TFakeCell date;
    date.Native = DPI_NATIVE_TYPE_TIMESTAMP;
    date.Stamp = dpiTimestamp{2023, 12, 31, 8, 30, 15, 0, 0, 0};
    TFakeCell stamp = date;
    // Nanoseconds: the driver's stamps hold milliseconds, so 123456789 comes out as .123.
    stamp.Stamp.fsecond = 123456789;
    TFakeCell number;
    number.Native = DPI_NATIVE_TYPE_DOUBLE;
    number.Double = 2.5;
    // The cell has content although reading it fails, so any text in the result would show that
    // the failure was ignored.
    TFakeCell unreadable = Bytes("row 2");
    unreadable.ReadFails = true;
    TFakeCell null = Bytes("");
    null.Null = true;

    TFakeScript script;
    script.Match = "from V";
    script.Columns = {TFakeColumn{"Größe", DPI_ORACLE_TYPE_CLOB}, TFakeColumn{"D", DPI_ORACLE_TYPE_DATE},
                      TFakeColumn{"TS", DPI_ORACLE_TYPE_TIMESTAMP}, TFakeColumn{"N", DPI_ORACLE_TYPE_NUMBER},
                      TFakeColumn{"S", DPI_ORACLE_TYPE_VARCHAR}};
    // The second row has nulls and the unreadable cell just where the first has values, so a value
    // left over from the first row would be seen.
    script.Rows = {{clob, date, stamp, number, Bytes("row 1")}, {clob, null, null, null, unreadable}};
    Fake().Scripts.push_back(script);

    TDriverTransaction t(*Driver);
    const auto result = t.Run(QStringLiteral("select * from V"));
    ASSERT_NE(result.Handle, nullptr) << Text(result.Info.Error).toStdString();
    // Each entry is the column name and the field type number. CLOB and VARCHAR share a type here,
    // although their values arrive differently below, as bytes and as text.
    EXPECT_EQ(result.Columns,
              (QStringList{QStringLiteral("Größe:256"), QStringLiteral("D:34"), QStringLiteral("TS:36"),
                           QStringLiteral("N:33"), QStringLiteral("S:256")}));
    ASSERT_EQ(result.Rows.size(), 2u);
    // The hex digits spell "long text": the CLOB's content is delivered, not its locator.
    EXPECT_EQ(result.Rows[0], (QStringList{QStringLiteral("bytes:6c6f6e672074657874"),
                                           QStringLiteral("datetime:2023-12-31 08:30:15.000"),
                                           QStringLiteral("datetime:2023-12-31 08:30:15.123"),
                                           QStringLiteral("double:2.5"), QStringLiteral("ansi:row 1")}));
    // Nulls and a value that cannot be read: never the previous row's value.
    EXPECT_EQ(result.Rows[1],
              (QStringList{QStringLiteral("bytes:6c6f6e672074657874"), QStringLiteral("null"),
                           QStringLiteral("null"), QStringLiteral("null"), QStringLiteral("null")}));
}

TEST_F(OracleTest, ReadingPastTheLastRowLeavesTheRowAndReportsTheCount) {
    TFakeScript script;
    script.Match = "from T";
    script.Columns = {TFakeColumn{"A", DPI_ORACLE_TYPE_NATIVE_INT}};
    script.Rows = {{Int(1)}};
    Fake().Scripts.push_back(script);
    TDriverTransaction t(*Driver);
    TDriverResult info{};
    // Calls the driver interface directly, as Run returns the rows already read. The handle is
    // then this test's to free.
    const TSQLResultHandle handle =
        Driver->DataDriverExecuteSQL(t.Handle(), W(QStringLiteral("select A from T")), nullptr, 0, &info);
    ASSERT_NE(handle, nullptr);
    TValue row[1] = {};
    int32_t fetched = -1;
    Driver->DataDriverReadSQLResult(handle, row, &fetched);
    EXPECT_EQ(ValueText(row[0]), QStringLiteral("int64:1"));
    // A marker the driver would not write, since it delivers this column as int64. If it is still
    // there after the second read, the row was left alone.
    row[0] = IntValue(77);
    // Set to -1 so that a call which did not write the count would be noticed.
    fetched = -1;
    Driver->DataDriverReadSQLResult(handle, row, &fetched);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(ValueText(row[0]), QStringLiteral("int32:77"));
    Driver->DataDriverFreeSQLResult(handle);

    // A statement without a result set: no columns, no rows, no scrolling.
    Fake().Calls.clear();
    const auto update = t.Run(QStringLiteral("update T set A = 2"));
    EXPECT_NE(update.Handle, nullptr);
    EXPECT_EQ(update.Info.FieldCount, 0);
    EXPECT_EQ(update.Info.Fields, nullptr);
    EXPECT_EQ(update.Info.Fetched, 0);
    EXPECT_TRUE(Calls("dpiStmt_scroll").empty());

    // A text with non-ASCII characters goes whole, its length in UTF-8 bytes.
    Fake().Calls.clear();
    // The text has 24 characters, and ü and ß add a byte each, giving 26. A length of 24 would cut
    // off the last two bytes, the closing quote among them.
    EXPECT_NE(t.Run(QStringLiteral("update T set A = 'Grüße'")).Handle, nullptr);
    EXPECT_EQ(Calls("dpiConn_prepareStmt"),
              std::vector<std::string>{
                  "dpiConn_prepareStmt(scrollable=0, sql=update T set A = 'Grüße', length=26)"});
}

TEST_F(OracleTest, ProceduresCallTheUsersBlockAndWriteOutputsBack) {
    TDriverTransaction t(*Driver);
    // With true as the last argument the text is a procedure name, not SQL. The driver builds the
    // block around it, puts the storage's user in front and keeps the parentheses even without
    // parameters.
    auto result = t.Run(QStringLiteral("P_TOUCH"), {}, true);
    EXPECT_NE(result.Handle, nullptr) << Text(result.Info.Error).toStdString();
    EXPECT_EQ(Calls("dpiConn_prepareStmt"),
              std::vector<std::string>{
                  "dpiConn_prepareStmt(scrollable=0, sql=begin SCOTT.P_TOUCH(); end;, length=27)"});

    TFakeScript script;
    script.Match = "P_CALC";
    // Outputs are keyed by parameter name. 42 differs from the 41 passed in, so an input handed
    // back unchanged would not pass.
    script.Outputs["N"] = Int(42);
    script.Outputs["R"] = Bytes("done");
    Fake().Scripts.push_back(script);
    Fake().Calls.clear();
    result = t.Run(QStringLiteral("P_CALC"),
                   {Param(u"A", IntValue(1)), Param(u"N", IntValue(41), DRIVER_PARAM_INOUT),
                    Param(u"R", NullValue(), DRIVER_PARAM_OUT)},
                   true);
    ASSERT_NE(result.Handle, nullptr) << Text(result.Info.Error).toStdString();
    EXPECT_EQ(Calls("dpiConn_prepareStmt"),
              std::vector<std::string>{
                  "dpiConn_prepareStmt(scrollable=0, sql=begin SCOTT.P_CALC(:A, :N, :R); end;, length=36)"});
    // Variables are created in parameter order, so index 2 is R. Its value is null and carries no
    // type, so it becomes text of size 0.
    EXPECT_EQ(Calls("dpiConn_newVar")[2],
              "dpiConn_newVar(2001, 3004, array=1, size=0, sizeIsBytes=1, isArray=0)");
    // The in-out 32-bit integer comes back as a 64-bit one.
    EXPECT_EQ(result.Columns, (QStringList{QStringLiteral("N=int64:42"), QStringLiteral("R=ansi:done")}));
    // Output parameters are not result columns: the field and row counts stay 0, and A, being
    // input only, is not handed back.
    EXPECT_EQ(result.Info.FieldCount, 0);
    EXPECT_EQ(result.Info.Fetched, 0);
}

TEST_F(OracleTest, NamesThatAreNoPlainIdentifiersReachNoDatabase) {
    // Each name breaks the pattern in its own way: a blank, a quote, brackets, a semicolon, a
    // leading digit, nothing at all, and three parts. Two parts are allowed, as APP.SEQ_A in the
    // next test shows.
    const char16_t* names[] = {u"P X", u"P'X", u"P(X", u"P;X", u"P)", u"1P", u"", u"A.B.C"};
    TDriverTransaction t(*Driver);
    for (const char16_t* name : names) {
        const QString text = QString::fromUtf16(name);
        SCOPED_TRACE(text.toStdString());
        Fake().Calls.clear();
        const auto procedure = t.Run(text, {}, true);
        EXPECT_EQ(procedure.Handle, nullptr);
        EXPECT_TRUE(Text(procedure.Info.Error).startsWith(QLatin1String("Invalid procedure name")));
        TVarData value{};
        Driver->DataDriverNextSequenceValue(&value, Driver->Handle(), name);
        // The record starts zeroed, so both numbers were written by the driver. A refused sequence
        // name is told by type 10, where a good value has type 20.
        EXPECT_EQ(value.VType, 10);
        EXPECT_EQ(value.VInt64, 1);
        // The streamed text is evaluated only when the check fails, and then the list has a first
        // entry.
        EXPECT_TRUE(Fake().Calls.empty()) << Fake().Calls.front();
    }
    // A parameter name goes into the call block too.
    Fake().Calls.clear();
    // Pasted in as it is, this name would give "begin SCOTT.P_OK(:A); drop table T; --); end;", so
    // parameter names are checked before the block is built.
    const auto result = t.Run(QStringLiteral("P_OK"), {Param(u"A); drop table T; --", IntValue(1))}, true);
    EXPECT_EQ(result.Handle, nullptr);
    EXPECT_TRUE(Text(result.Info.Error).startsWith(QLatin1String("Invalid parameter name")));
    EXPECT_TRUE(Fake().Calls.empty());
}

TEST_F(OracleTest, NextSequenceValueRunsOnAConnectionOfItsOwn) {
    TFakeScript script;
    script.Match = "nextval";
    script.Columns = {TFakeColumn{"NEXT_VAL", DPI_ORACLE_TYPE_NUMBER}};
    script.Rows = {{Int(7)}};
    Fake().Scripts.push_back(script);
    TVarData value{};
    // No transaction handle is passed, only the driver's. The name already has its schema, so no
    // user is put in front.
    Driver->DataDriverNextSequenceValue(&value, Driver->Handle(), u"APP.SEQ_A");
    EXPECT_EQ(value.VType, 20);
    EXPECT_EQ(value.VInt64, 7);
    // The text begins with "select", so it is prepared once and scrollable, like other queries.
    EXPECT_EQ(Calls("dpiConn_prepareStmt"),
              std::vector<std::string>{"dpiConn_prepareStmt(scrollable=1, sql=select APP.SEQ_A.nextval as "
                                       "next_val from dual, length=46)"});
    EXPECT_TRUE(Calls("dpiConn_tpcBegin").empty());
    // The borrowed connection must go back exactly once; if it were kept, each call would take one
    // more out of the limited pool.
    EXPECT_EQ(Calls("dpiConn_release").size(), 1u);
}
