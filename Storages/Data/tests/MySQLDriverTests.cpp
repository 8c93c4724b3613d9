// The MySQL driver library loaded through the server's driver binding, against a MariaDB server on a
// loopback port that the suite starts with the project's script and stops by its pid: connection and
// database creation, XA transactions read back from the server's general log and XA RECOVER, the
// dialect, the shared value and row cases, sequences, schema reading and bad input.
#include "Storages/Data/Driver.MySQL.Schema.h"
#include "Storages/Data/Driver.MySQL.h"
#include "Storages/Data/tests/AccessStampCases.h"
#include "Storages/Data/tests/DriverValueCases.h"
#include "Common/tests/TestProcess.h"
#include "Common/Common.ClassFields.h"

#include <mysql.h>

#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <csignal>

namespace {

// Tests run at three levels: helper functions and an unreachable host without a server, the driver
// against a running server, and access stamps through the storage layer. Against the server, the
// driver works through TDriverTransaction while a separate root connection reads tables, XA
// RECOVER and mysql.general_log to see what was really sent. SetUpTestSuite must turn that log on
// first, and ConnectionID ties a driver to its entries in it. Two tests start this program again
// to run MySQLChild alone; it prints its connection id, by which the parent finds the child's XA
// identifiers.
const QString TestUser = QStringLiteral("qvtest");

// The user is a parameter because one test connects as an account with fewer rights than TestUser.
TRef<TDataDriver> LoadMySQL(const QString& host, const QString& name, const QString& password,
                            const QString& user = TestUser) {
    return TRef<TDataDriver>(new TDataDriver(QStringLiteral(QUORVANE_MYSQL_DRIVER), name, host, user,
                                             password, QStringLiteral("utf8mb4"), true, 0, QString(), {}));
}

// The id of the driver's connection on the server.
QString ConnectionID(TDataDriver& driver) {
    // The query runs without Start, and the handle is freed on return, so asking for the id opens
    // no XA branch. A reopened connection has a new id and must be asked again.
    TDriverTransaction t(driver);
    const auto rows = t.Run(QStringLiteral("SELECT CAST(CONNECTION_ID() AS SIGNED)")).Rows;
    // "int64:42" becomes "42"; without a row the result is an empty text.
    return rows.empty() ? QString() : rows[0][0].section(u':', 1);
}

// The field type, size and scale of a schema entry as "type size/scale".
QString FieldText(const TDriverTableField& f) {
    // A column PRICE DECIMAL(10,2) gives "PRICE 4 10/2", the form in which the schema test
    // compares fields.
    return QStringLiteral("%1 %2 %3/%4")
        .arg(Inline(f.Name, MAX_FIELD_LEN))
        .arg(f.Type)
        .arg(int32_t(f.Size))
        .arg(int32_t(f.Scale));
}

} // namespace

TEST(MySQLDriverUnit, HostGivesServerAndPort) {
    // Without a port the result is 3306, and whatever follows a second colon is dropped. An empty
    // host stays empty and still gets the default port.
    const struct {
        const char* Host;
        const char* Server;
        unsigned Port;
    } rows[] = {
        {"db.example", "db.example", 3306},
        {"127.0.0.1:3307", "127.0.0.1", 3307},
        {"db.example:3307:extra", "db.example", 3307},
        {"", "", 3306},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Host);
        QString server;
        // Starting at 0 shows that SplitHost itself writes the default port.
        unsigned port = 0;
        DriverMySQL::SplitHost(QString::fromUtf8(row.Host), server, port);
        EXPECT_EQ(server, QString::fromUtf8(row.Server));
        EXPECT_EQ(port, row.Port);
    }
}

TEST(MySQLDriverUnit, XAIdentifiersShareOneProcessPartAndFitTheLimit) {
    const std::string first = DriverMySQL::XAIdentifier(1);
    const std::string large = DriverMySQL::XAIdentifier(INT64_MAX);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^qv[0-9a-f]{16}\\.1$"))
                    .match(QString::fromStdString(first))
                    .hasMatch())
        << first;
    // 18 characters are "qv" and the 16 hex digits, the part that stays the same for each
    // identifier of one process; the number follows after the dot.
    EXPECT_EQ(first.substr(0, 18), large.substr(0, 18));
    // The largest number has 19 digits, so the text is 18 + 1 + 19 = 38 characters long, within
    // the 64 bytes that XA allows for a global transaction id.
    EXPECT_LE(large.size(), 64u);
}

TEST(MySQLDriverUnit, ColumnTypesOfTheColumnsView) {
    // Kind reads "type size/scale". Precision becomes the size only for decimal: decimal(10,2)
    // gives 4 10/2, while int with precision 10 keeps size 0. Length counts for char and varchar
    // but is dropped for enum and varbinary. A double with a scale has another type (7) than one
    // without (8), and names match in upper case too, as YEAR shows.
    const struct {
        const char* DataType;
        int64_t Precision, Scale, Length;
        const char* Kind;
    } rows[] = {
        {"enum", 0, 0, 5, "13 0/0"},       {"int", 10, 0, 0, "2 0/0"},       {"YEAR", 0, 0, 0, "2 0/0"},
        {"bit", 1, 0, 0, "0 0/0"},         {"bigint", 19, 0, 0, "3 0/0"},    {"float", 12, 3, 0, "6 0/3"},
        {"double", 22, 0, 0, "8 0/0"},     {"double", 10, 2, 0, "7 0/2"},    {"decimal", 10, 2, 0, "4 10/2"},
        {"date", 0, 0, 0, "9 0/0"},        {"timestamp", 0, 0, 0, "11 0/0"}, {"time", 0, 0, 0, "10 0/0"},
        {"char", 0, 0, 8, "12 8/0"},       {"varchar", 0, 0, 50, "13 50/0"}, {"varbinary", 0, 0, 9, "18 0/0"},
        {"mediumtext", 0, 0, 0, "16 0/0"}, {"json", 0, 0, 0, "0 0/0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.DataType);
        const DriverMySQL::TColumnKind kind =
            DriverMySQL::ColumnKindOf(QString::fromUtf8(row.DataType), row.Precision, row.Scale, row.Length);
        EXPECT_EQ(QStringLiteral("%1 %2/%3").arg(kind.Type).arg(kind.Size).arg(kind.Scale),
                  QString::fromUtf8(row.Kind));
    }
}

TEST(MySQLDriverUnit, AnUnreachableServerLeavesAnInvalidDriverWithItsDialect) {
    // Nothing listens on this port, so the connection attempt fails without any server being
    // needed.
    const TRef<TDataDriver> driver = LoadMySQL(QStringLiteral("127.0.0.1:%1").arg(LoopbackPort()),
                                               QStringLiteral("qv"), QStringLiteral("x"));
    EXPECT_FALSE(driver->Valid());
    EXPECT_EQ(driver->Kind(), QStringLiteral("MySQL"));
    const uint32_t flags = driver->Info().Flags;
    EXPECT_EQ(flags, 12u);
    EXPECT_FALSE(driver->Error().isEmpty());
    // The dialect is there without a connection, so callers can read the syntax of a driver that
    // is not valid.
    const TDriverSyntax* syntax = driver->Info().Syntax;
    ASSERT_NE(syntax, nullptr);
    EXPECT_EQ(Text(syntax->WhereLimit), QStringLiteral("limit %d"));
    // No export raises on a driver without a connection.
    TDriverTransaction t(*driver);
    EXPECT_EQ(t.Start(), 0);
    EXPECT_FALSE(t.Error().isEmpty());
    EXPECT_EQ(t.Run(QStringLiteral("SELECT 1")).Handle, nullptr);
    EXPECT_FALSE(t.Rollback());
    TVarData value{};
    driver->DataDriverNextSequenceValue(&value, driver->Handle(), u"S");
    // 10 is the VType of a failed draw; a drawn number comes as 20.
    EXPECT_EQ(value.VType, 10);
}

// ---------------------------------------------------------------------------------------------
// Against the server

class MySQLServerTest : public ::testing::Test {
protected:
    // Starts the server and connects as root through its socket. A failure in either step leaves
    // Server.Started false with the reason in Server.Output, and SetUp then fails each test with
    // that text.
    static void SetUpTestSuite() {
        Server.Start();
        if (!Server.Started) return;
        Root = mysql_init(nullptr);
        // With the host "localhost" and a socket path the client library uses the Unix socket and
        // not the port; root logs in there with an empty password.
        const std::string socket = (Dir->path() + QStringLiteral("/mysqld.sock")).toStdString();
        if (!mysql_real_connect(Root, "localhost", "root", "", nullptr, 0, socket.c_str(), 0)) {
            Server.Started = false;
            Server.Output = QString::fromUtf8(mysql_error(Root));
            return;
        }
        // The target is set before the log is turned on, so its entries go to the table
        // mysql.general_log, which RootRows can query.
        RootQuery("SET GLOBAL log_output = 'TABLE'");
        RootQuery("SET GLOBAL general_log = 1");
    }
    static void TearDownTestSuite() {
        // Root's connection is closed before the server stops. Root is also set when only its
        // connect failed, and mysql_close frees that handle too; it is null when the server did
        // not start.
        if (Root) mysql_close(Root);
        Root = nullptr;
        Server.Stop();
    }
    void SetUp() override { ASSERT_TRUE(Server.Started) << Server.Output.toStdString(); }

    static QString Host() { return QStringLiteral("127.0.0.1:%1").arg(Port); }

    // A fresh database for one test, created by the driver that opens it.
    TRef<TDataDriver> Open(const QString& name) {
        TRef<TDataDriver> driver = LoadMySQL(Host(), name, Password);
        EXPECT_TRUE(driver->Valid()) << driver->Error().toStdString();
        return driver;
    }

    // A fatal failure returns from this function only; the test that called it goes on, marked as
    // failed.
    static void RootQuery(const std::string& sql) {
        ASSERT_EQ(mysql_real_query(Root, sql.data(), sql.size()), 0) << mysql_error(Root);
        // A result has to be taken and freed before the connection accepts its next statement.
        // Statements without rows give null here.
        if (MYSQL_RES* result = mysql_store_result(Root)) mysql_free_result(result);
    }

    // The rows of a query as root, the columns of a row joined by "|".
    static QStringList RootRows(const std::string& sql) {
        QStringList rows;
        if (mysql_real_query(Root, sql.data(), sql.size()) != 0) {
            // The function returns a value, so it cannot use ASSERT; the caller gets an empty list
            // and the test is marked as failed.
            ADD_FAILURE() << mysql_error(Root);
            return rows;
        }
        MYSQL_RES* result = mysql_store_result(Root);
        if (!result) return rows;
        const unsigned columns = mysql_num_fields(result);
        while (MYSQL_ROW row = mysql_fetch_row(result)) {
            // The cells are read by length and not up to a zero byte, so a value with an embedded
            // zero stays whole. A null cell becomes the text NULL.
            const unsigned long* lengths = mysql_fetch_lengths(result);
            QStringList cells;
            for (unsigned i = 0; i < columns; ++i)
                cells << (row[i] ? QString::fromUtf8(row[i], qsizetype(lengths[i])) : QStringLiteral("NULL"));
            rows << cells.join(u'|');
        }
        mysql_free_result(result);
        return rows;
    }

    // The XA statements that the connection of that id sent, in order.
    static QStringList XAStatements(const QString& connection) {
        // The thread id keeps out the XA statements of other connections, among them root's own XA
        // RECOVER and XA COMMIT.
        return RootRows("SELECT argument FROM mysql.general_log WHERE thread_id = " +
                        connection.toStdString() + " AND argument LIKE 'XA %'");
    }

    // The identifier that the last XA START of the connection named.
    static QString LastStartedXid(const QString& connection) {
        const QStringList started = XAStatements(connection).filter(QStringLiteral("XA START"));
        // The piece between the first two quotes: "XA START 'qv00000000000000ab.7'" gives
        // qv00000000000000ab.7. The text is empty when the connection started nothing.
        return started.isEmpty() ? QString() : started.last().section(u'\'', 1, 1);
    }

    // The test program again, running only the child case in the given mode; its standard output.
    static QString RunChild(const QString& mode, bool& killed) {
        // The child learns its task and the server from these variables alone. In an ordinary run
        // the mode is unset, which makes MySQLChild skip itself.
        TToolOptions options;
        options.Environment = {{QStringLiteral("QV_MYSQL_CHILD"), mode},
                               {QStringLiteral("QV_MYSQL_HOST"), Host()},
                               {QStringLiteral("QV_MYSQL_PASSWORD"), Password}};
        const TToolResult run = RunTool(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                                        {QStringLiteral("--gtest_filter=MySQLChild.*")}, options);
        // True when a signal ended the child, which the "prepare" mode does to itself on purpose.
        killed = run.Signal != 0;
        return QString::fromUtf8(run.Output);
    }

    static inline TSuiteServer Server{QStringLiteral(QUORVANE_MARIADB_SERVER_SCRIPT),
                                      QStringLiteral("QV_MARIADB_PASSWORD")};
    // These are references into Server and not copies, so they show the folder, port and password
    // that Start sets later; Dir becomes null again after Stop.
    static inline QTemporaryDir*& Dir = Server.Dir;
    static inline int& Port = Server.Port;
    static inline QString& Password = Server.Password;
    static inline MYSQL* Root = nullptr;
};

TEST_F(MySQLServerTest, AnUnknownDatabaseIsCreatedAndGrantedToTheConnectedAccount) {
    // The second name contains a backtick, which the driver has to double wherever it quotes the
    // name.
    for (const QString& name : {QStringLiteral("qv_new"), QStringLiteral("qv`odd")}) {
        SCOPED_TRACE(name.toStdString());
        const TRef<TDataDriver> driver = Open(name);
        ASSERT_TRUE(driver->Valid());
        const uint64_t version = static_cast<DriverMySQL::TMySQLDataDriver*>(driver->Handle())->ServerVersion;
        // In the client library's numbering a server 10.11.6 is 101106: major times 10000, minor
        // times 100, and the patch number.
        EXPECT_GT(version, 100000u);
        TDriverTransaction t(*driver);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(t.Run(QStringLiteral("SELECT DATABASE(), CURRENT_USER()")).Rows.at(0),
                  (QStringList{QStringLiteral("wide:") + name, QStringLiteral("wide:qvtest@127.0.0.1")}));
        // The log holds the statement as it was sent, so qv`odd has to be looked for as qv``odd.
        QString quoted = name;
        quoted.replace(u'`', QStringLiteral("``"));
        const QStringList grants = RootRows("SELECT argument FROM mysql.general_log WHERE argument LIKE "
                                            "'GRANT ALL PRIVILEGES ON %' AND argument "
                                            "LIKE '%" +
                                            quoted.toStdString() + "%'");
        // Comparing the whole list also checks that the grant was sent exactly once.
        EXPECT_EQ(grants,
                  QStringList{QStringLiteral("GRANT ALL PRIVILEGES ON `%1`.* TO CURRENT_USER").arg(quoted)});
    }
    // A second driver finds the database there and creates nothing.
    const TRef<TDataDriver> again = Open(QStringLiteral("qv_new"));
    EXPECT_TRUE(again->Valid());
}

TEST_F(MySQLServerTest, AWrongPasswordLeavesTheDriverInvalidWithTheServersText) {
    const TRef<TDataDriver> driver = LoadMySQL(Host(), QStringLiteral("qv_pw"), QStringLiteral("wrong"));
    EXPECT_FALSE(driver->Valid());
    EXPECT_TRUE(driver->Error().contains(QLatin1String("Access denied"))) << driver->Error().toStdString();
}

TEST_F(MySQLServerTest, ADatabaseThatCannotBeCreatedLeavesTheDriverInvalid) {
    // The account may create databases but not grant: creation stops after CREATE DATABASE, with a
    // connection to the server alone, which makes no valid driver.
    RootQuery("CREATE USER 'qvlow'@'127.0.0.1' IDENTIFIED BY 'low-pw'");
    // CREATE without the grant option lets the driver make the database but makes its GRANT fail.
    RootQuery("GRANT CREATE ON *.* TO 'qvlow'@'127.0.0.1'");
    const TRef<TDataDriver> driver =
        LoadMySQL(Host(), QStringLiteral("qv_denied"), QStringLiteral("low-pw"), QStringLiteral("qvlow"));
    // The database exists, which shows that the failure came after CREATE DATABASE and not at the
    // connection or the creation.
    EXPECT_EQ(RootRows("SHOW DATABASES LIKE 'qv_denied'"), QStringList{QStringLiteral("qv_denied")});
    EXPECT_FALSE(driver->Valid());
    EXPECT_TRUE(driver->Error().contains(QLatin1String("denied"))) << driver->Error().toStdString();
    TDriverTransaction t(*driver);
    EXPECT_EQ(t.Start(), 0);
}

TEST_F(MySQLServerTest, ALostConnectionIsOpenedAgainAtTheNextStart) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_lost"));
    // ConnectionID has freed its transaction by the time the server drops the connection, so no
    // work is open when it is lost.
    RootQuery("KILL " + ConnectionID(*driver).toStdString());
    TDriverTransaction t(*driver);
    EXPECT_NE(t.Start(), 0) << t.Error().toStdString();
    // The new connection must also have selected the database again, not merely have reached the
    // server.
    EXPECT_EQ(t.Run(QStringLiteral("SELECT DATABASE()")).Rows.at(0),
              QStringList{QStringLiteral("wide:qv_lost")});
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
}

TEST_F(MySQLServerTest, XAStatementsOfEachWayToEnd) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_xa"));
    const QString connection = ConnectionID(*driver);
    ASSERT_FALSE(connection.isEmpty());
    // AtTheEnd lists the verbs that the closing call itself sends. After phase 1 the branch has
    // already been ended and prepared, so commit or rollback sends one statement; without phase 1
    // a commit has to send all three.
    const struct {
        bool Phase1;
        bool Commit;
        const char* AtTheEnd;
    } rows[] = {
        {false, true, "END PREPARE COMMIT"},
        {true, true, "COMMIT"},
        {false, false, "END ROLLBACK"},
        {true, false, "ROLLBACK"},
    };
    const QRegularExpression identifier(QStringLiteral("^qv[0-9a-f]{16}\\.(\\d+)$"));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.AtTheEnd);
        TDriverTransaction t(*driver);
        // Counting the log before and after shows that Start sends exactly one XA statement.
        const qsizetype started = XAStatements(connection).size();
        const int32_t id = t.Start();
        ASSERT_NE(id, 0) << t.Error().toStdString();
        EXPECT_EQ(XAStatements(connection).size(), started + 1);
        const QString xid = LastStartedXid(connection);
        const auto match = identifier.match(xid);
        ASSERT_TRUE(match.hasMatch()) << xid.toStdString();
        // The number that Start returns is the same one that follows the dot in the identifier.
        EXPECT_EQ(match.captured(1), QString::number(id));
        if (row.Phase1) {
            ASSERT_TRUE(t.Phase1()) << t.Error().toStdString();
        }
        // Taken after the optional phase 1, so its END and PREPARE are not counted among the
        // statements of the closing call.
        const qsizetype before = XAStatements(connection).size();
        EXPECT_TRUE(row.Commit ? t.Commit() : t.Rollback()) << t.Error().toStdString();
        QStringList expected;
        // "END ROLLBACK" becomes XA END and then XA ROLLBACK, both with the identifier that Start
        // used.
        for (const QString& verb : QString::fromUtf8(row.AtTheEnd).split(u' '))
            expected << QStringLiteral("XA %1 '%2'").arg(verb, xid);
        EXPECT_EQ(XAStatements(connection).mid(before), expected);
    }
    // Phase 1 itself ends and prepares the branch, which then waits in XA RECOVER.
    TDriverTransaction t(*driver);
    ASSERT_NE(t.Start(), 0);
    const QString xid = LastStartedXid(connection);
    const qsizetype before = XAStatements(connection).size();
    ASSERT_TRUE(t.Phase1());
    EXPECT_EQ(
        XAStatements(connection).mid(before),
        (QStringList{QStringLiteral("XA END '%1'").arg(xid), QStringLiteral("XA PREPARE '%1'").arg(xid)}));
    EXPECT_TRUE(RootRows("XA RECOVER").join(u' ').contains(xid));
    // A prepared branch stays on the server until someone ends it, so the test rolls it back and
    // leaves none behind.
    EXPECT_TRUE(t.Rollback());
}

TEST_F(MySQLServerTest, CommitKeepsTheRowsAndRollbackDropsThem) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_commit"));
    TDriverTransaction t(*driver);
    // The table is made before Start, because the server refuses schema statements inside an XA
    // branch.
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
    t.Start();
    t.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    EXPECT_TRUE(t.Phase1());
    EXPECT_TRUE(t.Commit());
    t.Start();
    t.Run(QStringLiteral("INSERT INTO T VALUES (2)"));
    EXPECT_TRUE(t.Rollback());
    // Root reads on a connection of its own and therefore sees committed rows only: 1 from the
    // first transaction, no 2 from the second.
    EXPECT_EQ(RootRows("SELECT A FROM qv_commit.T"), QStringList{QStringLiteral("1")});
}

TEST_F(MySQLServerTest, AFreedTransactionThatWasNotPreparedRollsBackAndFreesTheConnection) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_free"));
    {
        // Neither commit nor rollback is called: the destructor frees the handle at the end of the
        // block while its branch is still open.
        TDriverTransaction t(*driver);
        ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
        ASSERT_NE(t.Start(), 0);
        t.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    }
    TDriverTransaction next(*driver);
    // Both handles share the driver's connection. Had the freed one left its branch open, the
    // server would refuse this XA START.
    EXPECT_NE(next.Start(), 0) << next.Error().toStdString();
    EXPECT_EQ(next.Run(QStringLiteral("SELECT COUNT(*) FROM T")).Rows.at(0),
              QStringList{QStringLiteral("int64:0")});
    EXPECT_TRUE(next.Commit()) << next.Error().toStdString();
}

TEST_F(MySQLServerTest, TransactionNumbersStartAtOneInEveryProcessAndIdentifiersNeverMeet) {
    bool killed = false;
    // Two runs of the program, one after the other, each count their transactions from the
    // beginning.
    const QString first = RunChild(QStringLiteral("numbers"), killed);
    const QString second = RunChild(QStringLiteral("numbers"), killed);
    // Two driver objects: the first start of the process is 1, the next 2.
    const QRegularExpression line(QStringLiteral("numbers 1 2 (\\d+)"));
    const auto a = line.match(first), b = line.match(second);
    ASSERT_TRUE(a.hasMatch()) << first.toStdString();
    ASSERT_TRUE(b.hasMatch()) << second.toStdString();
    // The captured number is the child's connection id; the log keeps its statements after the
    // child has ended.
    const QString firstXid = LastStartedXid(a.captured(1)), secondXid = LastStartedXid(b.captured(1));
    EXPECT_TRUE(firstXid.endsWith(QLatin1String(".1"))) << firstXid.toStdString();
    EXPECT_TRUE(secondXid.endsWith(QLatin1String(".1"))) << secondXid.toStdString();
    // Both end in .1, so the difference has to lie in the process part before the dot.
    EXPECT_NE(firstXid, secondXid);
}

TEST_F(MySQLServerTest, ABranchPreparedByAKilledProcessWaitsInRecoveryAndClashesWithNothing) {
    bool killed = false;
    const QString output = RunChild(QStringLiteral("prepare"), killed);
    EXPECT_TRUE(killed);
    const QRegularExpression line(QStringLiteral("prepared (\\d+)"));
    const auto match = line.match(output);
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    const QString xid = LastStartedXid(match.captured(1));
    // The child's branch carries number 1, the same number that any other process gives to its
    // first transaction.
    EXPECT_TRUE(xid.endsWith(QLatin1String(".1"))) << xid.toStdString();
    // A prepared branch outlives its connection, so it is still listed although the process that
    // made it is gone.
    const QStringList recovered = RootRows("XA RECOVER");
    EXPECT_TRUE(recovered.join(u' ').contains(xid)) << recovered.join(u' ').toStdString();

    // This process starts its own first transaction beside the waiting branch.
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_child"));
    TDriverTransaction t(*driver);
    ASSERT_NE(t.Start(), 0) << t.Error().toStdString();
    // The table T was made by the child in the same database, before it prepared its branch.
    t.Run(QStringLiteral("INSERT INTO T VALUES (2)"));
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
    // Any connection with the right to do so can finish a prepared branch by its identifier. This
    // makes the child's row visible and takes the branch off the recovery list.
    RootQuery("XA COMMIT '" + xid.toStdString() + "'");
    EXPECT_EQ(RootRows("SELECT A FROM qv_child.T ORDER BY A"),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
}

TEST_F(MySQLServerTest, TheDialectRecord) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_dialect"));
    const TDriverSyntax* s = driver->Info().Syntax;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Text(s->WhereLimit), QStringLiteral("limit %d"));
    EXPECT_EQ(Text(s->WhereOffset), QStringLiteral("offset %d"));
    // In this dialect limit and offset use the two Where texts, and the Select counterparts stay
    // empty.
    EXPECT_EQ(Text(s->SelectLimit), QString());
    EXPECT_EQ(Text(s->SelectOffset), QString());
    EXPECT_EQ(
        Text(s->Sequence.Create),
        QStringLiteral("CREATE TABLE ${SEQUENCE} (id BIGINT NOT NULL AUTO_INCREMENT, PRIMARY KEY (id))"));
    EXPECT_EQ(Text(s->Sequence.AlterIncrement), QString());
    EXPECT_EQ(Text(s->Types.Currency), QStringLiteral("NUMERIC(38,4)"));
    EXPECT_EQ(Text(s->Table.DropIndex), QStringLiteral("DROP INDEX ${INDEX} ON ${TABLE}"));
    const char16_t quote = s->QuotedChar;
    const TDriverBool merge = s->MergeSupport;
    EXPECT_EQ(quote, u'`');
    EXPECT_EQ(merge, 0);
}

// The grants of a new table or sequence go to the account the driver is connected as, whatever the
// storage's host (here with its port) names.
TEST_F(MySQLServerTest, TheGrantsGoToTheConnectedAccount) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_grant"));
    const TDriverSyntax* s = driver->Info().Syntax;
    TDriverTransaction t(*driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INT)")), "");
    // The template is copied into a text of its own first, so the replacement leaves the driver's
    // dialect record unchanged.
    ASSERT_EQ(t.DDL(Text(s->Sequence.Create).replace(QStringLiteral("${SEQUENCE}"), QStringLiteral("S"))), "");
    EXPECT_EQ(t.DDL(Text(s->Table.Grant).replace(QStringLiteral("${TABLE}"), QStringLiteral("T"))), "");
    EXPECT_EQ(t.DDL(Text(s->Sequence.Grant).replace(QStringLiteral("${SEQUENCE}"), QStringLiteral("S"))), "");
    // The account's host is the bare address, without the port that the storage's host carries; a
    // grant built from the storage's host would name another account.
    const QStringList grants = RootRows("SHOW GRANTS FOR 'qvtest'@'127.0.0.1'");
    EXPECT_TRUE(grants.filter(QStringLiteral("`qv_grant`.`T`")).size() == 1) << grants.join(u'\n').toStdString();
    EXPECT_TRUE(grants.filter(QStringLiteral("`qv_grant`.`S`")).size() == 1) << grants.join(u'\n').toStdString();
}

TEST_F(MySQLServerTest, RowsAreHandedOutInOrderAndStatementsWithoutRowsGiveNil) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_rows"));
    CheckRowCases(*driver);
}

TEST_F(MySQLServerTest, ValuesTravelBothWays) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_values"));
    CheckValueCases(*driver, TDialect::MySQL);
}

TEST_F(MySQLServerTest, ASequenceIsATableWithAnAutoIncrementKey) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_seq"));
    TDriverTransaction t(*driver);
    const TDriverSyntax* s = driver->Info().Syntax;
    // The DDL takes quoted names, so `a``b` makes a table called a`b. The draws below pass the
    // plain name and leave the quoting to the driver.
    for (const QString& name : {QStringLiteral("`S1`"), QStringLiteral("`a``b`")})
        ASSERT_EQ(t.DDL(Text(s->Sequence.Create).replace(QStringLiteral("${SEQUENCE}"), name)), "");
    // Gives "VType:number", so "20:2" is the second value drawn. The record is zeroed before each
    // call, so nothing of an earlier draw can show through.
    const auto next = [&](const char16_t* name) {
        TVarData value{};
        driver->DataDriverNextSequenceValue(&value, driver->Handle(), name);
        return QStringLiteral("%1:%2").arg(value.VType).arg(qint64(value.VInt64));
    };
    EXPECT_EQ(next(u"S1"), QStringLiteral("20:1"));
    EXPECT_EQ(next(u"S1"), QStringLiteral("20:2"));
    EXPECT_EQ(next(u"a`b"), QStringLiteral("20:1"));
    // The whole text is taken as one table name, which does not exist: the draw fails, S1 stays,
    // and its next value is 3.
    EXPECT_EQ(next(u"S1`; DROP TABLE S1; --"), QStringLiteral("10:1"));
    EXPECT_EQ(next(u"S1"), QStringLiteral("20:3"));
    // Each successful draw leaves its row in the table, and the failed one added none.
    EXPECT_EQ(RootRows("SELECT COUNT(*) FROM qv_seq.S1"), QStringList{QStringLiteral("3")});
    // The dialect has no statement for a sequence's step: its empty text runs as nothing.
    EXPECT_EQ(Text(s->Sequence.AlterIncrement), QString());
    EXPECT_EQ(t.DDL(Text(s->Sequence.AlterIncrement)), "");
    // The counterpart of the empty text: a statement that does reach the server and fails there
    // still reports its error.
    EXPECT_NE(t.DDL(QStringLiteral("ALTER TABLE NOSUCH AUTO_INCREMENT = 5")), "");
}

TEST_F(MySQLServerTest, TheSchemaOfATableFromTheInformationViews) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_schema"));
    TDriverTransaction t(*driver);
    // The key names the columns in the opposite order to the table, so an answer sorted by column
    // position would be noticed.
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE PARENT (ID INTEGER NOT NULL, K2 INTEGER NOT NULL, "
                                   "PRIMARY KEY (K2, ID))")),
              "");
    ASSERT_EQ(t.DDL(QStringLiteral(
                  "CREATE TABLE CHILD (ID INTEGER NOT NULL COMMENT 'the key', PRICE DECIMAL(10,2), NAME "
                  "VARCHAR(50) NOT NULL, RATE DOUBLE, KIND ENUM('a','b'), A INTEGER, B INTEGER, C INTEGER, "
                  "PID INTEGER, PK2 INTEGER, PRIMARY KEY (ID), CONSTRAINT UQ_C UNIQUE (C), CONSTRAINT UQ_AB "
                  "UNIQUE (A, B), CONSTRAINT FK_PARENT FOREIGN KEY (PK2, PID) REFERENCES PARENT (K2, ID) ON "
                  "UPDATE CASCADE ON DELETE SET NULL)")),
              "");

    TDriverTableField* fields = nullptr;
    TDriverTableIndex* indices = nullptr;
    TDriverTableConstraint* constraints = nullptr;
    // The counts start at -1, a value that no reading gives, so a count that the call did not
    // write cannot pass for 0.
    int32_t fieldCount = -1, indexCount = -1, constraintCount = -1;
    // Each call overwrites the same pointers and counts, so a schema has to be checked and freed
    // before the next table is read.
    const auto read = [&](const char16_t* table) {
        return driver->DataDriverGetSchema(t.Handle(), table, &fields, &fieldCount, &indices, &indexCount,
                                           &constraints, &constraintCount);
    };
    const TSchemaHandle schema = read(u"CHILD");
    ASSERT_NE(schema, nullptr) << t.Error().toStdString();
    ASSERT_EQ(fieldCount, 10);
    EXPECT_EQ(FieldText(fields[0]), QStringLiteral("ID 2 0/0"));
    EXPECT_EQ(Inline(fields[0].Description, MAX_DESCRIPTION_LEN), QStringLiteral("the key"));
    EXPECT_FALSE(fields[0].Nullable);
    EXPECT_EQ(FieldText(fields[1]), QStringLiteral("PRICE 4 10/2"));
    EXPECT_TRUE(fields[1].Nullable);
    EXPECT_EQ(FieldText(fields[2]), QStringLiteral("NAME 13 50/0"));
    EXPECT_EQ(FieldText(fields[3]), QStringLiteral("RATE 8 0/0"));
    // The column view's length of an ENUM is not passed on: the field has a string type with size
    // 0.
    EXPECT_EQ(FieldText(fields[4]), QStringLiteral("KIND 13 0/0"));

    const QStringList keys = ConstraintTexts(constraints, constraintCount);
    // The server names no primary key, so the driver makes the name from PK_ and the table. The
    // final pair gives the update and delete rules: 1 for CASCADE, 2 for SET NULL, 0 for a
    // constraint without rules.
    EXPECT_EQ(keys,
              (QStringList{QStringLiteral("P PK_CHILD (ID)  () 0/0"),
                           QStringLiteral("F FK_PARENT (PK2,PID) PARENT (K2,ID) 1/2"),
                           QStringLiteral("U UQ_AB (A,B)  () 0/0"), QStringLiteral("U UQ_C (C)  () 0/0")}));
    QStringList indexTexts;
    for (int i = 0; i < indexCount; ++i)
        indexTexts << Inline(indices[i].Name, MAX_INDEX_LEN) + u' ' +
                          Inline(indices[i].Fields, MAX_INDEX_FIELDS_LEN) + (indices[i].IsUnique ? "!" : "");
    // FK_PARENT is here because the server makes an index for a foreign key by itself. The primary
    // key's index is left out, and "!" marks a unique one.
    EXPECT_EQ(indexTexts, (QStringList{QStringLiteral("FK_PARENT PK2,PID"), QStringLiteral("UQ_AB A,B!"),
                                       QStringLiteral("UQ_C C!")}));
    // The entries were turned into texts before this call; the pointers are not used again until
    // the next read sets them.
    driver->DataDriverSchemaFree(schema);

    // A two-column key in key order, not column order; a table with a key only has no index entries.
    const TSchemaHandle parent = read(u"PARENT");
    ASSERT_NE(parent, nullptr) << t.Error().toStdString();
    ASSERT_EQ(constraintCount, 1);
    EXPECT_EQ(Inline(constraints[0].Name, MAX_CONSTRAINT_LEN), QStringLiteral("PK_PARENT"));
    EXPECT_EQ(Inline(constraints[0].FieldName, MAX_CONSTRAINT_FIELDS_LEN), QStringLiteral("K2,ID"));
    EXPECT_EQ(indexCount, 0);
    EXPECT_EQ(indices, nullptr);
    driver->DataDriverSchemaFree(parent);

    // A missing table is not an error: the handle is null, the outputs are reset from the last
    // table's values, and the error text stays empty.
    EXPECT_EQ(read(u"NO_SUCH_TABLE"), nullptr);
    EXPECT_EQ(fieldCount + indexCount + constraintCount, 0);
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(t.Error(), QString());
}

TEST_F(MySQLServerTest, ProceduresWriteTheirOutputsBack) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_proc"));
    TDriverTransaction t(*driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE PROCEDURE P_ADD (IN A INTEGER, IN B INTEGER, OUT S INTEGER, "
                                   "OUT T VARCHAR(10)) BEGIN SET S = A + B; SET T = 'sum'; END")),
              "");
    t.Start();
    // With the last argument true the text is the bare name of the procedure. The output parameter
    // is passed as "s" although it is declared as S, so the case of a name does not matter.
    const auto sum =
        t.Run(QStringLiteral("P_ADD"),
              {Param(u"A", IntValue(2)), Param(u"B", IntValue(5)), Param(u"s", NullValue(), DRIVER_PARAM_OUT),
               Param(u"T", NullValue(), DRIVER_PARAM_OUT)},
              true);
    EXPECT_NE(sum.Handle, nullptr) << t.Error().toStdString();
    // The procedure selects nothing, so there are no fields; its outputs come back through the
    // parameters, which Run writes into Columns.
    EXPECT_EQ(sum.Info.FieldCount, 0);
    ASSERT_EQ(sum.Columns.size(), 2);
    // Only the beginning and the end are compared, which leaves the width of the integer type
    // open. The value is 2 + 5 = 7 under the caller's spelling of the name.
    EXPECT_TRUE(sum.Columns[0].startsWith(QLatin1String("s=int"))) << sum.Columns[0].toStdString();
    EXPECT_TRUE(sum.Columns[0].endsWith(QLatin1String(":7"))) << sum.Columns[0].toStdString();
    EXPECT_EQ(sum.Columns[1], QStringLiteral("T=wide:sum"));

    const auto missing = t.Run(QStringLiteral("P_NONE"), {}, true);
    EXPECT_EQ(missing.Handle, nullptr);
    // The result record and the transaction report the same text, so a caller may read either one.
    EXPECT_EQ(Text(missing.Info.Error), t.Error());
    EXPECT_FALSE(t.Error().isEmpty());
    // The failed call did not end the transaction, which can still be committed.
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
}

TEST_F(MySQLServerTest, AFailingStatementReportsItsTextAndLosesNothing) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_bad"));
    CheckFailingStatements(*driver, TDialect::MySQL);
    TDriverTransaction t(*driver);
    EXPECT_NE(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");

    // A failing XA statement: false and the server's text, on every step.
    TDriverTransaction idle(*driver);
    // Commit without a Start still sends its XA statement, and the server's refusal comes back as
    // the error.
    EXPECT_FALSE(idle.Commit());
    EXPECT_TRUE(idle.Error().contains(QLatin1String("XAER"))) << idle.Error().toStdString();
    EXPECT_FALSE(idle.Rollback());
    EXPECT_FALSE(idle.Error().isEmpty());
    TDriverTransaction busy(*driver);
    ASSERT_NE(busy.Start(), 0);
    TDriverTransaction second(*driver);
    // A driver has one connection, and a connection can have one XA branch open at a time, so a
    // second handle cannot start beside the first.
    EXPECT_EQ(second.Start(), 0);
    EXPECT_TRUE(second.Error().contains(QLatin1String("XAER"))) << second.Error().toStdString();
    // The refused start did not touch the first handle's branch, which still ends normally.
    EXPECT_TRUE(busy.Rollback()) << busy.Error().toStdString();
}

TEST_F(MySQLServerTest, ATransactionWhoseStartFailedRunsNoStatement) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_unstarted"));
    TDriverTransaction t(*driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER)")), "");
    // Locked tables make the server refuse XA START, and leave the connection in autocommit.
    ASSERT_EQ(t.DDL(QStringLiteral("LOCK TABLES T WRITE")), "");
    EXPECT_EQ(t.Start(), 0);
    EXPECT_TRUE(t.Error().contains(QLatin1String("XAER_OUTSIDE"))) << t.Error().toStdString();
    t.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    // The driver itself refuses the statement. Sent to a connection in autocommit mode, the insert
    // would have been kept at once, outside any transaction.
    EXPECT_TRUE(t.Error().contains(QLatin1String("did not start"))) << t.Error().toStdString();
    EXPECT_EQ(t.Run(QStringLiteral("SELECT A FROM T")).Rows.size(), 0u);
    EXPECT_FALSE(t.Error().isEmpty());
    // The write lock has to go before root counts the rows, or root's SELECT would wait for it;
    // the next XA START needs it gone too.
    ASSERT_EQ(t.DDL(QStringLiteral("UNLOCK TABLES")), "");
    EXPECT_EQ(RootRows("SELECT COUNT(*) FROM qv_unstarted.T"), QStringList{QStringLiteral("0")});
    // A start that succeeds makes the transaction usable again.
    ASSERT_NE(t.Start(), 0) << t.Error().toStdString();
    t.Run(QStringLiteral("INSERT INTO T VALUES (2)"));
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
    EXPECT_EQ(RootRows("SELECT A FROM qv_unstarted.T"), QStringList{QStringLiteral("2")});
    // A single server is not taken for a cluster node, which is why the XA statements above apply
    // to it.
    const auto* mysql = static_cast<DriverMySQL::TMySQLDataDriver*>(driver->Handle());
    EXPECT_FALSE(mysql->Galera);
}

// ---------------------------------------------------------------------------------------------
// The child process of the tests above; does nothing unless they start it.

TEST(MySQLChild, Run) {
    const QString mode = qEnvironmentVariable("QV_MYSQL_CHILD");
    if (mode.isEmpty()) GTEST_SKIP() << "run by the server tests only";
    const QString host = qEnvironmentVariable("QV_MYSQL_HOST");
    const QString password = qEnvironmentVariable("QV_MYSQL_PASSWORD");
    const TRef<TDataDriver> a = LoadMySQL(host, QStringLiteral("qv_child"), password);
    ASSERT_TRUE(a->Valid()) << a->Error().toStdString();
    TDriverTransaction t(*a);
    if (mode == QLatin1String("numbers")) {
        // A second driver object has its own connection, so both transactions can be open at once,
        // and the numbers show that the count runs across all drivers of the process.
        const TRef<TDataDriver> b = LoadMySQL(host, QStringLiteral("qv_child"), password);
        TDriverTransaction u(*b);
        // Asked before Start, so the query runs outside any branch. The id belongs to a, whose
        // transaction is the one that gets number 1.
        const QString connection = ConnectionID(*a);
        // Declarators are evaluated from left to right, so t starts before u and the expected line
        // begins "numbers 1 2".
        const int32_t first = t.Start(), second = u.Start();
        std::printf("numbers %d %d %s\n", first, second, connection.toUtf8().constData());
        t.Rollback();
        u.Rollback();
        return;
    }
    // The database is shared by both modes and by the parent's test, so the table may already be
    // there.
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE IF NOT EXISTS T (A INTEGER)")), "");
    const QString connection = ConnectionID(*a);
    // Nothing in this process has started a transaction before, so the number is known in advance.
    ASSERT_EQ(t.Start(), 1);
    t.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    ASSERT_TRUE(t.Phase1()) << t.Error().toStdString();
    std::printf("prepared %s\n", connection.toUtf8().constData());
    // SIGKILL ends the process without flushing, and the line would be lost in the buffer of a
    // redirected output.
    std::fflush(stdout);
    // No destructor runs after this, so nothing rolls the branch back, and it stays prepared on
    // the server.
    std::raise(SIGKILL);
}

// ---------------------------------------------------------------------------------------------
// The access stamp and the cache of visible keys: the server's storage reads through the driver,
// root writes beside it on a connection of its own.

namespace {

// Adds a storage to the server fixture: root creates and fills the tables, then the storage opens
// the same database. The static set-up is inherited, so gtest starts and stops a server for this
// suite as well. Root's later changes go through Beside, past the server's storage layer, which is
// what the stamp has to notice.
class MySQLAccessStampTest : public MySQLServerTest {
protected:
    void SetUp() override {
        MySQLServerTest::SetUp();
        // The test's name gives each test its own database. Cut to 30 characters after a prefix of
        // 9, it has at most 39, below the server's limit of 64; the first 30 characters must
        // therefore differ between tests.
        const QString name = QStringLiteral("qv_stamp_") +
                             QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .left(30)
                                 .toLower();
        // The driver that opens the database first makes it.
        ASSERT_TRUE(Open(name)->Valid());
        Database = name;
        // The tables come before their rows, and both before the storage is added and loads them.
        Beside(AccessStampCases::Fixture(), {});
        Beside(AccessStampCases::Rows(), {});
        Data = AccessStampCases::AddStorage(*Storages, QStringLiteral(QUORVANE_MYSQL_DRIVER), name, Host(), TestUser,
                                            Password, QStringLiteral("utf8mb4"));
        ASSERT_TRUE(Data->Loaded());
    }
    void TearDown() override {
        // The storage is let go before the TStorages object that it was added to.
        Data = nullptr;
        Storages = nullptr;
    }

    // The statements as root in one transaction of root's connection, committed.
    void Beside(const QStringList& AStatements, const std::function<void()>& AWhileOpen) {
        RootQuery("USE `" + Database.toStdString() + "`");
        RootQuery("START TRANSACTION");
        for (const QString& statement : AStatements)
            RootQuery(statement.toStdString());
        // Runs between the last statement and COMMIT, while the changes are made but not yet
        // visible to other connections. An empty function is allowed and skipped.
        if (AWhileOpen) AWhileOpen();
        RootQuery("COMMIT");
    }
    AccessStampCases::TBeside Writer() {
        // The function captures the fixture itself, so it may be used only while the test is
        // running.
        return [this](const QStringList& AStatements, const std::function<void()>& AWhileOpen) {
            Beside(AStatements, AWhileOpen);
        };
    }

    QString Database;
    TRef<TStorages> Storages{new TStorages(nullptr)};
    TRef<IServerDataStorage> Data;
};

} // namespace

TEST_F(MySQLAccessStampTest, AGrantARevokeAndAGroupChangeBesideTheServerReachTheNextRead) {
    AccessStampCases::ChangesBesideTheServerReachTheNextRead(Data.get(), Writer());
    // The triggers are there, one for each change of each table.
    EXPECT_EQ(RootRows("SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = '" +
                       Database.toStdString() + "' AND TRIGGER_NAME LIKE 'SYS$%_STAMP_%'"),
              QStringList{QStringLiteral("9")});
}

TEST_F(MySQLAccessStampTest, TheStampMovesWithEveryChangeAndKeepsItsSumsWhenMerged) {
    // The stamp is installed before the cases run, since they watch it move with each change.
    ASSERT_TRUE(AccessStamp::Install(Data.get(), nullptr));
    AccessStampCases::StampMovesWithEveryChange(Data.get(), Writer());
}

// Every word that the server lists as its keyword and refuses as a bare column name (in the table,
// or when a row is written, changed or read through it) is on the list that class definitions are
// checked against; a plain name is not refused, so the refusals are the engine's own.
TEST_F(MySQLServerTest, EveryKeywordTheEngineRefusesAsAColumnNameIsReserved) {
    const TRef<TDataDriver> driver = Open(QStringLiteral("qv_words"));
    ASSERT_TRUE(driver->Valid());
    // The symbols among them ("<=", "&&") are no names.
    static const QRegularExpression name(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
    // PLACE is the control: an ordinary word that has to pass, so that a fault which refuses every
    // name would be noticed.
    QStringList words{QStringLiteral("PLACE")};
    for (const QString& word : RootRows("SELECT UPPER(WORD) FROM information_schema.KEYWORDS ORDER BY 1"))
        if (name.match(word).hasMatch()) words << word;
    // A short or empty list from the server would let the comparison below succeed without having
    // tested anything.
    ASSERT_GT(words.size(), 500);
    const QStringList refused = RefusedColumnNames(*driver, words);
    EXPECT_FALSE(refused.contains(QStringLiteral("PLACE")));
    // Words known to be reserved have to be among the refused ones, which shows that the probe
    // really detects a refusal.
    for (const char* word : {"ORDER", "RLIKE", "ACCESSIBLE", "INTERVAL"})
        EXPECT_TRUE(refused.contains(QLatin1String(word))) << word;
    QStringList missing;
    for (const QString& word : refused)
        if (!IsReservedSQLName(word)) missing << word;
    // The list is compared as a whole and not by its size, so a failure names each word that is
    // refused but not reserved.
    EXPECT_EQ(missing, QStringList()) << "refused: " << refused.join(u' ').toStdString();
}
