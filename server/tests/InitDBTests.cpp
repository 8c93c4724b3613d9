// The set-up and upgrade of the system database on a real embedded Firebird database (a fresh file
// per test), from small set-up folders written by the tests and from the program's own "dbinit";
// the password change; and the server program run as a child process for its console lines.
#include "Common/tests/TestProcess.h"
#include "server/tests/DriverTestSupport.h"
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SetUpFolderSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.InitDB.h"
#include "server/object/Server.h"
#include "server/session/Server.Session.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace TDataClassField;

// A data file: the fields, then one row of values per record (an unassigned value is left out).
void WriteDataFile(const QString& APath, const QStringList& AFields,
                   const std::vector<std::vector<TVariant>>& ARows) {
    // Values go in by position: record r, then the index of the field in AFields. A row shorter
    // than AFields leaves its last fields without a value, and an empty ARows gives a file with
    // fields and no records.
    const TRef<TData> data(new TData());
    data->Fields() = AFields;
    for (int32_t r = 0; r < int32_t(ARows.size()); ++r)
        for (int32_t f = 0; f < int32_t(ARows[r].size()); ++f)
            data->SetValue(r, f, ARows[r][f]);
    // A test may write its data file before anything else is in the folder, as for
    // "dbinit/update1.3", so the folders on the way are made first. An existing file of the same
    // name is replaced by fmCreate.
    QDir().mkpath(QFileInfo(APath).absolutePath());
    TFileStream stream(APath, fmCreate);
    data->SaveToStream(stream, dsfXML);
}

// The fixture for a set-up run inside the test process. SetUp leaves a configured server that has
// run nothing yet; the test then fills a set-up folder below Folders.AppDir, calls InitDB with
// that folder's name, and checks the console lines in Lines, the log text and the tables through
// Rows. The database file and the archive lie in Folders, so no test sees another's data.
class InitDBTest : public ::testing::Test {
protected:
    TProgramFolders Folders;
    // Read while the fixture is constructed, so before SetUp calls UseFirebirdDriverFolder.
    // TearDown can therefore put back the folder that was in force before the test.
    QString fSavedDrivers = Environment().fStorageDriverDir;
    std::unique_ptr<TYRServer> Server;
    // The console lines of each server that NewServer makes, in the order they were written.
    // NewServer does not empty the list, so a test that looks at the lines of one run alone clears
    // it first, as InstallVersion does.
    QStringList Lines;

    // The server is made last, when the driver folder, the server's data files and the
    // configuration are in place.
    void SetUp() override {
        UseFirebirdDriverFolder();
        // The empty target puts the files straight into the program folder, since CopyFolder only
        // sets ATo in front of each file name.
        CopyFolder(QStringLiteral(QUORVANE_SERVER_DATA_DIR), QString());
        WriteConfig(QStringLiteral("localhost"));
        NewServer();
    }
    // The server has to go before the members do: Lines is declared after Server and would be
    // destroyed first, while the server's console writer still points at it. The driver folder
    // changes back only when no server is left.
    void TearDown() override {
        Server.reset();
        Environment().fStorageDriverDir = fSavedDrivers;
    }
    // The new server is constructed before the assignment destroys the old one, so both exist for
    // a moment. A test that must have the database closed in between, for instance to delete its
    // file, calls Server.reset() itself first.
    void NewServer() {
        Server = std::make_unique<TYRServer>(QString());
        Server->SetConsoleWriter([this](const QString& line) { Lines << line; });
    }
    // Writes the configuration file and leaves the server object alone. The test with the
    // unreachable database changes the host after SetUp has made the server and makes no new one,
    // so it counts on InitDB working from the file as it stands at that moment.
    void WriteConfig(const QString& AHost, const QString& ADatabase = QStringLiteral("SYSTEM.fdb")) {
        TServerConfig config =
            TServerConfig::Embedded(Folders.Path(ADatabase), Folders.Path(QStringLiteral("archive")));
        config.Host = AHost;
        WriteFile(Folders.ConfigDir + QStringLiteral("server.qvc"), config.Text());
    }
    // A file of a set-up folder in the program folder.
    void Put(const QString& ARelative, const QByteArray& AText) {
        // The two parts are joined without a separator: Folders.AppDir ends with a slash, and
        // ARelative must not start with one.
        WriteFile(Folders.AppDir + ARelative, AText);
    }
    // The files of a folder of the tree into a folder of the test's program folder.
    void CopyFolder(const QString& AFrom, const QString& ATo) {
        // Without the Subdirectories flag the iterator stays at the top level, so files in folders
        // below AFrom are not copied.
        QDirIterator files(AFrom, QDir::Files);
        while (files.hasNext()) {
            const QString file = files.next();
            Put(ATo + QFileInfo(file).fileName(), ReadFile(file));
        }
    }
    // The program's set-up folder as "setup", with one data class more: PROVINCE, attached to the
    // system storage, and its rows.
    void WriteProvinceSetUp();
    // A data class with an ID and a NAME column in the "setup" folder.
    void AddClass(const QString& AID, const QString& AName);
    // The program's own set-up folder.
    void CopyProgramSetUpFolder() {
        CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), Folders.AppDir + QStringLiteral("dbinit/"));
    }

    // On the server's system storage; a server that has run nothing yet gets its session first.
    TRef<IData> Sql(const QString& ASql, const std::vector<TParameterRec>& AParams = {}) {
        // Several tests change the database between InstallVersion and the run they check.
        // InstallVersion leaves a new server behind, which has no session until InitSession gives
        // it one here.
        if (!Server->GetSession()) TSystemDatabaseSetup::InitSession(*Server);
        return Server->GetSession()->AcquireTransaction()->ExecuteSQL({Server->GetSystemStorage()}, ASql,
                                                                      AParams);
    }
    // The rows as "A|B|C" lines.
    QStringList Rows(const QString& ASql) { return RowTexts(Sql(ASql).get()); }

    // Firebird stores unquoted names in capitals, so ATable must be given in capitals: a table
    // made as "T_a" is found as "T_A". The name goes into the SQL text as it is, which suits the
    // plain names used here. RDB$RELATIONS holds views as well as tables.
    bool TableExists(const QString& ATable) {
        return !Rows(QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME = '%1'").arg(ATable))
                    .isEmpty();
    }
    // Leaves a database that looks installed at AVersion. The DDL file sets a terminator and holds
    // no statement, so the tables come from the server itself, SYS$GRANTEE among them, which stays
    // empty. InitDB stores the program's own version, and the update then overwrites it; the other
    // way round AVersion would be lost. The new server and the cleared Lines make the next InitDB
    // start like a fresh program.
    void InstallVersion(const QString& AVersion) {
        Put(QStringLiteral("base/firebird.sql"), "SET TERM ^ ;\n");
        Server->InitDB(QStringLiteral("base"), true);
        Sql(QStringLiteral("update SYS$META set VAL = '%1' where NAME = 'version'").arg(AVersion));
        NewServer();
        Lines.clear();
    }
    // All rows found are joined, so a missing version reads as "" and a doubled one as
    // "1.2,1.3.18". Neither equals a version that a test expects.
    QString Version() {
        return Rows(QStringLiteral("select VAL from SYS$META where NAME = 'version'")).join(u',');
    }
};

} // namespace

// Pins down how SplitDDLText cuts the lines of a DDL file into statements. Each line kept gets
// "\r\n" at its end, a statement closes at the terminator named by SET TERM, and the last argument
// reports a file that has text but no SET TERM.
TEST(DDLFileTest, StatementsTerminatorsAndPlaceholders) {
    // The terminator may stand alone on a line or at the end of one: "END ^" gives "END\r\n",
    // without the blank before it. With "SET TERM ;" there is no terminator, so "^" is ordinary
    // text and the whole rest is one statement. Placeholders are replaced only in the exact
    // spelling ${HOST} and ${SCHEMA}; ${host} stays. An empty file is no error, unlike a file with
    // statements and no SET TERM.
    const struct {
        const char* name;
        QStringList lines;
        QStringList statements;
        bool missingTerm;
    } rows[] = {
        {"two statements",
         {"SET TERM ^ ;", "create table A (X integer)", "^", "create table B (Y integer)", "^"},
         {"create table A (X integer)\r\n", "create table B (Y integer)\r\n"},
         false},
        {"terminator line keeps its text",
         {"set term ^;", "CREATE PROCEDURE P AS", "BEGIN", "END ^"},
         {"CREATE PROCEDURE P AS\r\nBEGIN\r\nEND\r\n"},
         false},
        {"placeholders as written",
         {"Set Term !! ;", "grant ${SCHEMA} on ${HOST} ${host} ${schema}", "!!"},
         {"grant SYSDBA on db.example ${host} ${schema}\r\n"},
         false},
        {"text after the last terminator",
         {"SET TERM ^ ;", "a", "^", "b", "c"},
         {"a\r\n", "b\r\nc\r\n"},
         false},
        {"empty terminator: one statement", {"SET TERM ;", "a", "^", "b"}, {"a\r\n^\r\nb\r\n"}, false},
        {"empty statements dropped", {"SET TERM ^ ;", "^", "^", "x ^"}, {"x\r\n"}, false},
        {"no set term", {"create table A (X integer)", "^"}, {}, true},
        {"empty file", {}, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        bool missing = false;
        EXPECT_EQ(SplitDDLText(row.lines, QStringLiteral("db.example"), QStringLiteral("SYSDBA"), missing),
                  row.statements);
        EXPECT_EQ(missing, row.missingTerm);
    }
}

// The set-up file of every driver makes each object that the server calls or reads, with the
// procedures' parameters in the order the server passes them (one driver passes them by position).
TEST(DDLFileTest, EveryDriversSetUpFileMakesTheObjectsTheServerUses) {
    // Each entry is the object's name followed by its parameters or columns in the order required.
    // It is looked up as a piece of a statement, so a statement may go on after it with further
    // parameters, but may not put one in between or swap two.
    const QStringList objects{QStringLiteral("AUTHENTICATE_GRANTEE NAME PWD AUTHENTICATED"),
                              QStringLiteral("V_GRANTEE_MEMBER_OF MEMBER_OF ID NAME"),
                              QStringLiteral("V_GRANTEE_MEMBERS GRANTEE_PARENT ID NAME"),
                              QStringLiteral("V_RIGHTS ID GRANTEE"),
                              QStringLiteral("CHECKOUT ID WVER WVERC WVERD VER"),
                              QStringLiteral("CHECKIN ID VER VERC VERD MAJOR MINOR CMNT"),
                              QStringLiteral("UNDOCHECKOUT ID WVER")};
    for (const char* file : {"firebird.sql", "mysql.sql", "oracle.sql"}) {
        SCOPED_TRACE(file);
        const QString path = QStringLiteral(QUORVANE_DBINIT_DIR "/") + QLatin1String(file);
        const QStringList lines = QString::fromUtf8(ReadFile(path)).split(u'\n');
        // Starts as true, so the check below passes only if SplitDDLText itself sets it to false.
        bool missing = true;
        const QStringList statements = SplitDDLText(lines, QStringLiteral("h"), QStringLiteral("s"), missing);
        ASSERT_FALSE(missing);
        // Each statement with its names alone: types, sizes, modes, brackets and commas dropped.
        static const QRegularExpression noise(
            QStringLiteral("\\b(IN|OUT|INOUT|RETURNS|VARCHAR2|VARCHAR|CHAR|INTEGER|NUMBER|TIMESTAMP|DATE)\\b|"
                           "\\(\\d+\\)|[(),]"),
            QRegularExpression::CaseInsensitiveOption);
        // An example of the reduction: "UNDOCHECKOUT (ID CHAR(32), WVER CHAR(32)" loses CHAR,
        // "(32)", the bracket and the comma and becomes "UNDOCHECKOUT ID WVER". The pattern tries
        // a bracketed size before single brackets; the other way round the 32 would stay behind.
        // simplified() turns line ends and runs of blanks into one space, so a declaration spread
        // over several lines matches too.
        QStringList names;
        for (const QString& statement : statements)
            names << QString(statement).remove(noise).simplified();
        for (const QString& object : objects)
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const QString& n) { return n.contains(object); }))
                << object.toStdString();
    }
}

// The Oracle file is sent a statement at a time, as the client library takes one: a block of
// PL/SQL ends with its own "END;", a plain statement with no semicolon at all.
TEST(DDLFileTest, TheOracleFilesStatementsEndAsItsClientLibraryTakesThem) {
    const QStringList lines =
        QString::fromUtf8(ReadFile(QStringLiteral(QUORVANE_DBINIT_DIR "/oracle.sql"))).split(u'\n');
    bool missing = true;
    const QStringList statements = SplitDDLText(lines, QStringLiteral("h"), QStringLiteral("s"), missing);
    // An empty list would pass the loop below without a single check.
    ASSERT_FALSE(statements.isEmpty());
    for (const QString& statement : statements) {
        // SplitDDLText ends each line with "\r\n", which has to go before endsWith can see the
        // last characters of the statement.
        const QString text = statement.trimmed();
        SCOPED_TRACE(text.left(60).toStdString());
        // The word PROCEDURE in capitals is what marks a PL/SQL block here. Any other statement
        // that holds a semicolon fails, so another kind of block added to the file needs a case of
        // its own.
        if (text.contains(QLatin1String("PROCEDURE")))
            EXPECT_TRUE(text.endsWith(QLatin1String("END;")));
        else
            EXPECT_FALSE(text.contains(u';'));
    }
}

// The key columns decide whether a row of a data file is already in its table. The lists are
// compared in order, and the table name may be in small letters. SYS$DATA$F needs ID and VER
// together because a checkout copies a file's row under the same ID to the working version;
// SYS$DATA$V is found by VER alone.
TEST(DDLFileTest, SystemTableKeys) {
    const struct {
        const char* table;
        QStringList keys;
    } rows[] = {
        {"SYS$GRANTEE_RIGHTS", {"GRANTEE", "ID"}},
        {"sys$class_storage", {"CLS", "STORAGE"}},
        {"SYS$DATA$V", {"VER"}},
        {"SYS$DATA$F", {"ID", "VER"}},
        {"SYS$BINARIES", {"ID", "TYP"}},
        {"SYS$ACL", {"ID"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.table);
        EXPECT_EQ(TSystemDatabaseSetup::SysTableKeys(QLatin1String(row.table)), row.keys);
    }
}

// One run on an empty database with the program's own folder, followed from the console lines
// through the stored version, key, storages and accounts to the procedures and views that the DDL
// file makes. The later steps build on the rows of the earlier ones, so their order matters.
TEST_F(InitDBTest, AFreshSetUpFromTheProgramsFolderWritesVersionStoragesAndBuiltInAccounts) {
    CopyProgramSetUpFolder();
    EXPECT_TRUE(Server->InitDB(QStringLiteral("dbinit"), false)) << Lines.join(u'\n').toStdString();
    // first() and last() below need at least one line.
    ASSERT_FALSE(Lines.isEmpty());
    EXPECT_EQ(Lines.first(),
              QStringLiteral("Preparing database from ") + Folders.AppDir + QStringLiteral("dbinit/..."));
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Database Done."));
    EXPECT_TRUE(Lines.contains(QStringLiteral("Initializing SYS$GRANTEE...")));

    const QStringList meta = Rows(QStringLiteral("select NAME, VAL from SYS$META order by NAME"));
    ASSERT_EQ(meta.size(), 2) << meta.join(u'\n').toStdString();
    // Base64 text has no "|", so everything after the first one is the whole key, and it must
    // decode to 32 bytes. "encryption-key" sorts before "version", which makes it row 0.
    EXPECT_EQ(QByteArray::fromBase64(meta[0].section(u'|', 1).toLatin1()).size(), 32);
    EXPECT_TRUE(meta[0].startsWith(QLatin1String("encryption-key|")));
    EXPECT_EQ(meta[1], QStringLiteral("version|1.3.18"));
    // The key never reaches a statement line of the log.
    EXPECT_FALSE(DefaultLogText().contains(meta[0].section(u'|', 1)));

    // The host of the SYSTEM row is the one WriteConfig put into the configuration. Both sides are
    // joined to one text, so a failure shows the rows as lines that can be compared.
    EXPECT_EQ(Rows(QStringLiteral("select ID, TYP, NAME, READONLY, OPT, DSHOST, DSCHARSET, DSUTC, DSDRIVER, "
                                  "DSLICENSE_COUNT, FSLICENSE_COUNT from SYS$STORAGE order by ID"))
                  .join(u'\n')
                  .toStdString(),
              (QStringList{QStringLiteral("00000000000000000000000000000000|W|SYSTEM|F||localhost|utf8|T|"
                                          "quorvane.firebird|10|0"),
                           QStringLiteral("00000000000000000000000000001000|W|DS|T|readonly,|ldap:|utf8|T|"
                                          "quorvane.directoryservices|1|0")})
                  .join(u'\n')
                  .toStdString());
    // The administrator comes without a password; the program's host gives it one. The user
    // "server" never gets one: only a runner token logs it in.
    EXPECT_EQ(Rows(QStringLiteral("select NAME, TYP, PWD from SYS$GRANTEE order by NAME")),
              (QStringList{QStringLiteral("admin|2|"), QStringLiteral("all|2|"), QStringLiteral("dev|2|"),
                           QStringLiteral("root|1|"), QStringLiteral("server|1|")}));

    // The procedures and views of the set-up compiled and answer.
    Sql(QStringLiteral(
        "insert into SYS$DATA (ID, CLS, STATUS, VER, MAJOR, MINOR) values ('D1', 'C', 0, 'V1', 1, 0)"));
    // Document D1 now stands at version V1, numbered 1.0. With the file row F1 below, it has one
    // row of each kind that a checkout must copy.
    Sql(QStringLiteral("insert into SYS$DATA$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values ('D1', 'V1', 1, "
                       "0, 'U1', current_timestamp)"));
    Sql(QStringLiteral("insert into SYS$DATA$F (ID, VER, NAME, BUILD) values ('F1', 'V1', 'a.txt', 1)"));
    // The STATUS a document procedure answers.
    const auto status = [&](const char* procedure, const std::vector<TParameterRec>& params) {
        // STATUS is added after the input parameters, so it stands behind them for a driver that
        // goes by position. The fallback -99 is none of the answers expected below (-1, 0, 1, 2
        // and 4), so a STATUS without a value cannot pass for one of them.
        const TRef<IParameters> list = ParametersFromArray(params);
        list->Add(QStringLiteral("STATUS"), 0, "out");
        Server->GetSession()->AcquireTransaction()->ExecuteProcedure({Server->GetSystemStorage()},
                                                                     QLatin1String(procedure), list.get());
        return V2Int(list->Value(QStringLiteral("STATUS")), -99);
    };
    const TVariant now = TVariant::FromDate(NowUTC());
    const auto text = [](const char* value) { return TVariant(QString::fromLatin1(value)); };
    // The parameters keep the order ID, WVER, WVERC, WVERD that the test of the drivers' set-up
    // files demands of CHECKOUT.
    const auto checkOut = [&](const char* id, const char* working, const char* user) {
        return status("CHECKOUT", {{QStringLiteral("ID"), text(id)},
                                   {QStringLiteral("WVER"), text(working)},
                                   {QStringLiteral("WVERC"), text(user)},
                                   {QStringLiteral("WVERD"), now}});
    };
    const auto undo = [&](const char* id, const char* working) {
        return status("UNDOCHECKOUT",
                      {{QStringLiteral("ID"), text(id)}, {QStringLiteral("WVER"), text(working)}});
    };
    // Each call finds what the one before it left. An unknown document answers -1. The first
    // checkout of D1 as W1 answers 0 and holds the document; U2 asking with W2 then gets 2, and U1
    // repeating W1 gets 1. Undoing with W9, which is not the working version held, answers 4 and
    // leaves W1 in place for the check-in.
    EXPECT_EQ(checkOut("NONE", "W1", "U1"), -1);
    EXPECT_EQ(checkOut("D1", "W1", "U1"), 0);
    // The checkout copied the file's row from V1 to W1; the row of V1 stays.
    EXPECT_EQ(Rows(QStringLiteral("select VER, NAME from SYS$DATA$F where ID = 'F1' order by VER")),
              (QStringList{QStringLiteral("V1|a.txt"), QStringLiteral("W1|a.txt")}));
    // The working version takes the next minor number: 1.0 checked out gives 1.1.
    EXPECT_EQ(Rows(QStringLiteral("select VER, MAJOR, MINOR from SYS$DATA$V where ID = 'D1' order by VER")),
              (QStringList{QStringLiteral("V1|1|0"), QStringLiteral("W1|1|1")}));
    EXPECT_EQ(checkOut("D1", "W2", "U2"), 2);
    EXPECT_EQ(checkOut("D1", "W1", "U1"), 1);
    EXPECT_EQ(undo("D1", "W9"), 4);
    // The check-in names the number itself, so the working version W1 becomes 2.0 instead of the
    // 1.1 it had. The document's row then points at W1 with STATUS 0, as the next query shows.
    EXPECT_EQ(status("CHECKIN", {{QStringLiteral("ID"), text("D1")},
                                 {QStringLiteral("VER"), text("W1")},
                                 {QStringLiteral("VERC"), text("U1")},
                                 {QStringLiteral("VERD"), now},
                                 {QStringLiteral("MAJOR"), TVariant(2)},
                                 {QStringLiteral("MINOR"), TVariant(0)},
                                 {QStringLiteral("CMNT"), text("c")}}),
              0);
    EXPECT_EQ(Rows(QStringLiteral("select STATUS, VER, MAJOR, MINOR from SYS$DATA where ID = 'D1'")),
              QStringList{"0|W1|2|0"});
    // The same call on a document that is no longer checked out: it answers 1, where the wrong
    // working version answered 4 before.
    EXPECT_EQ(undo("D1", "W1"), 1);
    // Root and "server" are administrators and, as every user, members of "all"; root is a
    // developer too.
    EXPECT_EQ(
        Rows(QStringLiteral("select MEMBER_OF, NAME from V_GRANTEE_MEMBER_OF order by NAME, MEMBER_OF")),
        (QStringList{"00000000000000000000000000000001|admin", "0000000000000000000000000000000F|admin",
                     "00000000000000000000000000000001|all", "0000000000000000000000000000000F|all",
                     "00000000000000000000000000000001|dev"}));
    // The same memberships seen from the group. GRANTEE_PARENT is the group's ID here (ending in A
    // for admin, D for dev, E for all) and NAME is the member, while in the view above MEMBER_OF
    // holds the member's ID and NAME the group. Root's ID ends in 1 and that of "server" in F.
    EXPECT_EQ(Rows(QStringLiteral(
                  "select GRANTEE_PARENT, NAME from V_GRANTEE_MEMBERS order by GRANTEE_PARENT, NAME")),
              (QStringList{"0000000000000000000000000000000A|root", "0000000000000000000000000000000A|server",
                           "0000000000000000000000000000000D|root", "0000000000000000000000000000000E|root",
                           "0000000000000000000000000000000E|server"}));
    // O1 goes to the group admin and, with the next statement, to root directly. Root then holds
    // the right in two ways and "server" in one, through admin. The view must answer three rows:
    // root once, the group itself and "server".
    Sql(QStringLiteral(
        "insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('0000000000000000000000000000000A', 'O1')"));
    Sql(QStringLiteral(
        "insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('00000000000000000000000000000001', 'O1')"));
    // Once per object and user, directly or through a group.
    EXPECT_EQ(Rows(QStringLiteral("select ID, GRANTEE from V_RIGHTS where ID = 'O1' order by GRANTEE")),
              (QStringList{"O1|00000000000000000000000000000001", "O1|0000000000000000000000000000000A",
                           "O1|0000000000000000000000000000000F"}));
}

// Starts from version 1.2 and adds update folders to the program's own. Each folder makes a table
// named after its version, so the tables that exist afterwards tell which folders ran.
TEST_F(InitDBTest, AnUpgradeRunsTheNewerUpdateFoldersInVersionOrder) {
    InstallVersion(QStringLiteral("1.2"));
    CopyProgramSetUpFolder();
    // The table name is the folder's name without "update" and the dots: "update1.10" makes T_110,
    // and plain "update" would make T_. Version 1.10 is newer than 1.2 only when the parts are
    // compared as numbers; compared as text it would be older and T_110 would be missing. The
    // folder for 1.2 is not newer than the installed version and must be left out.
    for (const char* folder : {"update1.3", "update1.10", "update1.2", "update", "Update1.5"})
        Put(QStringLiteral("dbinit/%1/firebird.sql").arg(QLatin1String(folder)),
            QStringLiteral("SET TERM ^ ;\ncreate table T_%1 (X integer)\n^\n")
                .arg(QString::fromLatin1(folder).remove(QStringLiteral("update")).remove(u'.').toUpper())
                .toUtf8());
    EXPECT_TRUE(Server->InitDB(QStringLiteral("dbinit"), false)) << Lines.join(u'\n').toStdString();
    // value(1) gives an empty string when there is no second line, so a run that stops early fails
    // this check and does not break off the test program.
    EXPECT_EQ(Lines.value(1), QStringLiteral("Updating System Version from 1.2 to 1.3.18..."));
    EXPECT_EQ(Lines.last(), QStringLiteral("Updating Database Done."));
    EXPECT_TRUE(TableExists(QStringLiteral("T_13")));
    EXPECT_TRUE(TableExists(QStringLiteral("T_110")));
    EXPECT_FALSE(TableExists(QStringLiteral("T_12")));
    EXPECT_FALSE(TableExists(QStringLiteral("T_")));
    EXPECT_FALSE(TableExists(QStringLiteral("UPDATET_15")));
    EXPECT_FALSE(TableExists(QStringLiteral("T_15")));
    // The version stored at the end is the program's own, not that of the highest update folder,
    // 1.10.
    EXPECT_EQ(Version(), QStringLiteral("1.3.18"));
}

TEST_F(InitDBTest, AnUpdateFolderWithoutAVersionEndsTheRunAndKeepsTheVersion) {
    InstallVersion(QStringLiteral("1.2"));
    CopyProgramSetUpFolder();
    // The file in the folder has no statement that could fail, so the errors can come only from
    // the name: "X" cannot be read as a version.
    Put(QStringLiteral("dbinit/updateX/firebird.sql"), "SET TERM ^ ;\n");
    EXPECT_FALSE(Server->InitDB(QStringLiteral("dbinit"), false));
    EXPECT_EQ(Lines.last(), QStringLiteral("Updating Database Done (with errors)."));
    // With 1.2 still stored, a later run counts from the same version again.
    EXPECT_EQ(Version(), QStringLiteral("1.2"));
}

// Three statements, with the wrong one ("tabel") in the middle. T_A shows that the work before the
// error stays, T_C that the run went on after it.
TEST_F(InitDBTest, AFailingStatementIsLoggedAndTheOthersStillRun) {
    Put(QStringLiteral("setup/firebird.sql"),
        "SET TERM ^ ;\ncreate table T_A (X integer)\n^\n"
        "create tabel T_B (X integer)\n^\ncreate table T_C (X integer)\n^\n");
    EXPECT_FALSE(Server->InitDB(QStringLiteral("setup"), true));
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Database Done (with errors)."));
    EXPECT_TRUE(TableExists(QStringLiteral("T_A")));
    EXPECT_TRUE(TableExists(QStringLiteral("T_C")));
    EXPECT_TRUE(DefaultLogText().contains(QLatin1String("Error executing DDL: create tabel T_B")));
    // A failed DDL statement does not hold back the version: InitDB answers false, yet the version
    // is stored. An update folder without a version, in the test above, leaves the old one.
    EXPECT_EQ(Version(), QStringLiteral("1.3.18"));
}

TEST_F(InitDBTest, ADDLFileWithoutSetTermRunsNothingAndEndsWithErrors) {
    // The statement itself is valid, so the missing table shows that it was not sent. SplitDDLText
    // gives no statements for such a file and reports the missing SET TERM.
    Put(QStringLiteral("setup/firebird.sql"), "create table T_A (X integer)\n^\n");
    EXPECT_FALSE(Server->InitDB(QStringLiteral("setup"), true));
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Database Done (with errors)."));
    EXPECT_FALSE(TableExists(QStringLiteral("T_A")));
}

TEST_F(InitDBTest, AnUnreachableDatabaseEndsRightAfterTheFirstLine) {
    // Port 1 of the local machine stands for a database host that does not answer. The server
    // object from SetUp is kept and must work from this new configuration.
    WriteConfig(QStringLiteral("127.0.0.1:1"));
    CopyProgramSetUpFolder();
    // The run's own entry: the storage layer logs the failed driver load beside it.
    const auto errors = [] {
        return DefaultLogText().count(QLatin1String("] ERROR: Storage \"127.0.0.1:1:"));
    };
    // The log may already hold entries from before this run, so the entries are counted before and
    // after and the difference is checked.
    const qsizetype before = errors();
    EXPECT_FALSE(Server->InitDB(QStringLiteral("dbinit"), false));
    EXPECT_EQ(errors() - before, 1);
    // The whole list is compared: between the first line and the last there must be no step that
    // works on tables.
    EXPECT_EQ(Lines, (QStringList{QStringLiteral("Preparing database from ") + Folders.AppDir +
                                      QStringLiteral("dbinit/..."),
                                  QStringLiteral("Initializing Database Done (with errors).")}));
}

// The built-in apps of the program's set-up folder, each with its files in the system storage's
// archive (the same bytes as the set-up's copy), the access lists that let everyone read them and
// run the entry app, and everyone's access to the built-in classes a session starts on; and a set-up folder
// that lacks one app's file: the run says which file and ends with errors, every other file is archived.
TEST_F(InitDBTest, TheSetUpShipsTheBuiltInAppsWithTheirFilesAndAccessLists) {
    // Used twice, for the file that the second pass deletes and for the path that the log has to
    // name.
    const QString container = QStringLiteral("apps/System.Internals.Container/index.mjs");
    // The complete pass has to come first. The log is not emptied between the passes, so after the
    // pass with the missing file its line could still be there when the complete pass checks that
    // it is absent.
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "a file missing");
        if (!complete) {
            // The server must let go of the database before its file is deleted. The archive goes
            // too; otherwise files archived by the first pass could hide that the second one
            // archived nothing.
            Server.reset();
            QFile::remove(Folders.Path(QStringLiteral("SYSTEM.fdb")));
            QDir(Folders.Path(QStringLiteral("archive"))).removeRecursively();
            NewServer();
            Lines.clear();
        }
        // Copied again in the second pass, so that pass starts from the full folder and lacks just
        // the one file removed below.
        CopyProgramSetUpFolder();
        if (!complete) {
            // If the file were not there to remove, the second pass would test a complete folder,
            // so the test stops here.
            ASSERT_TRUE(QFile::remove(Folders.AppDir + QStringLiteral("dbinit/") + container));
        }
        EXPECT_EQ(Server->InitDB(QStringLiteral("dbinit"), false), complete)
            << Lines.join(u'\n').toStdString();

        // Checked in both passes: an app whose file is missing still gets its own records. VER is
        // the same as the app's ID, which the query for the files below relies on.
        EXPECT_EQ(Rows(QStringLiteral("select A.ID, A.NAME, D.CLS, D.VER from SYS$APP A join SYS$DATA D on "
                                      "D.ID = A.ID order by A.ID")),
                  ([] {
                      // Each app's row: its id, its name, the app class, and its version's record.
                      QStringList rows;
                      for (const auto& [id, name] :
                           {std::pair{"100000", "System.Internals.EntryApp"}, std::pair{"100001", "System.Internals.Container"},
                            std::pair{"100002", "System.Internals.DataEditorApp"},
                            std::pair{"100003", "System.Internals.DataSearchApp"},
                            std::pair{"100004", "System.Internals.GranteeSearchApp"},
                            std::pair{"100005", "System.Internals.PropertiesApp"},
                            std::pair{"100006", "System.Internals.FilePropertiesApp"},
                            std::pair{"100010", "System.Dashboard"},
                            std::pair{"100011", "System.Management.DataClassManager"},
                            std::pair{"100012", "System.Management.LockedRecords"},
                            std::pair{"100015", "System.Management.ModuleManager"},
                            std::pair{"100054", "System.Internals.SchedulerApp"},
                            std::pair{"101000", "System.Management.Converters"},
                            std::pair{"102000", "System.Management.Signers"}}) {
                          // The table gives the last six digits of each ID and the zeros fill it
                          // up in front. "100010" with "System.Dashboard" becomes a row that
                          // starts and ends with that full ID and has the class ending in 12
                          // between them.
                          const QString full = QStringLiteral("00000000000000000000000000") + QLatin1String(id);
                          rows << full + u'|' + QLatin1String(name) + QStringLiteral("|00000000000000000000000000000012|") + full;
                      }
                      return rows;
                  }()));
        // The pattern takes the IDs from 100000 to 100054. Those ending in 101000 and 102000 do
        // not match, since no "00100" occurs in them.
        EXPECT_EQ(Rows(QStringLiteral(
                      "select ID, MAJOR, MINOR from SYS$DATA$V where ID like '%00100%' order by ID")),
                  (QStringList{"00000000000000000000000000100000|1|0", "00000000000000000000000000100001|1|0",
                               "00000000000000000000000000100002|1|0", "00000000000000000000000000100003|1|0",
                               "00000000000000000000000000100004|1|0", "00000000000000000000000000100005|1|0",
                               "00000000000000000000000000100006|1|0",
                               "00000000000000000000000000100010|1|0", "00000000000000000000000000100011|1|0",
                               "00000000000000000000000000100012|1|0", "00000000000000000000000000100015|1|0",
                               "00000000000000000000000000100054|1|0"}));
        // A file row belongs to a version, not directly to an app. The join works because each
        // built-in app's version has the app's own ID.
        const TRef<IData> files =
            Sql(QStringLiteral("select A.NAME, F.NAME, F.ARCHID, F.FSIZE from SYS$DATA$F F join SYS$APP A on "
                               "A.ID = F.VER order by A.NAME, F.NAME"));
        QStringList named;
        for (int32_t r = 0; r < files->GetRecordsCount(); ++r) {
            // Trimmed because a fixed-length column gives its value filled up with blanks, which
            // would end up in the path below.
            const QString app = V2Str(files->GetValue(r, 0)).trimmed();
            const QString name = V2Str(files->GetValue(r, 1)).trimmed();
            named << app + u'/' + name;
            // Read from the program's source folder and not from the test's copy, so a run that
            // changed the copy would be noticed.
            const QByteArray shipped =
                ReadFile(QStringLiteral(QUORVANE_DBINIT_DIR) + QStringLiteral("/apps/") + app + u'/' + name);
            EXPECT_EQ(V2Int64(files->GetValue(r, 3)), shipped.size()) << named.last().toStdString();
            QString archived;
            // The archive is asked through ARCHID, the key stored in the file's row, and answers
            // the path of the archived file in its second argument. Comparing the bytes there
            // shows that row and archive belong together.
            Server->GetSystemStorage()->GetFileStorage()->FileRetrieve(V2Str(files->GetValue(r, 2)).trimmed(),
                                                                       archived);
            EXPECT_EQ(ReadFile(archived), shipped) << named.last().toStdString();
        }
        QStringList expected{QStringLiteral("System.Dashboard/index.mjs"),
                             QStringLiteral("System.Internals.DataEditorApp/index.mjs"),
                             QStringLiteral("System.Internals.DataSearchApp/index.mjs"),
                             QStringLiteral("System.Internals.EntryApp/index.mjs"),
                             QStringLiteral("System.Internals.FilePropertiesApp/index.mjs"),
                             QStringLiteral("System.Internals.GranteeSearchApp/index.mjs"),
                             QStringLiteral("System.Internals.PropertiesApp/index.mjs"),
                             QStringLiteral("System.Internals.PropertiesApp/kit.mjs"),
                             QStringLiteral("System.Internals.SchedulerApp/index.mjs"),
                             QStringLiteral("System.Internals.SchedulerApp/schedule.mjs"),
                             QStringLiteral("System.Management.Converters/index.mjs"),
                             QStringLiteral("System.Management.DataClassManager/index.mjs"),
                             QStringLiteral("System.Management.LockedRecords/index.mjs"),
                             QStringLiteral("System.Management.ModuleManager/index.mjs"),
                             QStringLiteral("System.Management.Signers/index.mjs")};
        // The list above is that of the pass with the missing file. Index 1 is the place of the
        // container's file in the query's order, between System.Dashboard and
        // System.Internals.DataEditorApp. In the pass without the file, it has no row in
        // SYS$DATA$F at all.
        if (complete) expected.insert(1, QStringLiteral("System.Internals.Container/index.mjs"));
        EXPECT_EQ(named, expected);
        const QString missingLine = QStringLiteral("The set-up file ") + Folders.AppDir +
                                    QStringLiteral("dbinit/") + container +
                                    QStringLiteral(" of SYS$DATA$F is missing");
        EXPECT_EQ(DefaultLogText().contains(missingLine), !complete);
        // The set-up's copies stay where they are.
        EXPECT_TRUE(QFileInfo::exists(Folders.AppDir +
                                      QStringLiteral("dbinit/apps/System.Internals.EntryApp/index.mjs")));

        EXPECT_EQ(Rows(QStringLiteral("select ID, ACL from SYS$ACL where ID like '%00100%'")),
                  (QStringList{"00000000000000000000000000100000|all:x", "00000000000000000000000000100002|all:x",
                               "00000000000000000000000000100003|all:x", "00000000000000000000000000100005|all:x",
                               "00000000000000000000000000100006|all:x",
                               "00000000000000000000000000100010|all:x"}));
        // The ID ending in E is the group "all". The rights on classes are in the same table; they
        // are filtered out here and checked by the next query, so that together the two cover
        // every right of the group. All fourteen apps are listed, also those without an entry in
        // SYS$ACL, such as 100001.
        EXPECT_EQ(
            Rows(QStringLiteral("select ID from SYS$GRANTEE_RIGHTS where GRANTEE = "
                                "'0000000000000000000000000000000E' and ID not in (select ID from SYS$CLASS) "
                                "order by ID")),
            (QStringList{"00000000000000000000000000100000", "00000000000000000000000000100001",
                         "00000000000000000000000000100002", "00000000000000000000000000100003",
                         "00000000000000000000000000100004", "00000000000000000000000000100005",
                         "00000000000000000000000000100006",
                         "00000000000000000000000000100010", "00000000000000000000000000100011",
                         "00000000000000000000000000100012", "00000000000000000000000000100015",
                         "00000000000000000000000000100054", "00000000000000000000000000101000",
                         "00000000000000000000000000102000"}));
        // Every user reads the records of the built-in classes a session starts on, and the
        // reference classes that records name; those that hold other users' records (the data
        // root, notifications, remarks, versions, searches, certificates, jobs, text-recognition
        // templates, file templates) stay the administrator's.
        EXPECT_EQ(
            Rows(QStringLiteral("select NAME from SYS$CLASS where ID in (select ID from SYS$GRANTEE_RIGHTS "
                                "where GRANTEE = '0000000000000000000000000000000E') order by NAME")),
            (QStringList{"COUNTRY", "CURRENCY", "DEPART", "HOLIDAY", "PARTNR", "SYS$APP", "SYS$CLASS",
                         "SYS$GRANTEE", "SYS$ICON", "SYS$LINKDEST", "SYS$LOCAL", "SYS$VIEWER"}));
    }
}

TEST_F(InitDBTest, LoadingTwiceWithoutOverwritingAddsOnlyNewKeys) {
    // With 1.2 installed, the folders update1.3 and update1.4 are both newer, so one run loads the
    // same tables twice, from two different files.
    InstallVersion(QStringLiteral("1.2"));
    CopyProgramSetUpFolder();
    const QStringList grantee{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("LABEL")};
    // The second record has no ID. It cannot be matched to a row by its key, so it has to be
    // refused and logged, while G1 beside it is loaded.
    WriteDataFile(Folders.AppDir + QStringLiteral("dbinit/update1.3/SYS$GRANTEE.xml"), grantee,
                  {{QStringLiteral("G1"), QStringLiteral("anna"), QStringLiteral("First")},
                   {TVariant(), QStringLiteral("nobody"), QStringLiteral("Without ID")}});
    // G1 comes again with another label and must stay as the first file left it, "First". G2 is
    // new and must be added.
    WriteDataFile(Folders.AppDir + QStringLiteral("dbinit/update1.4/SYS$GRANTEE.xml"), grantee,
                  {{QStringLiteral("G1"), QStringLiteral("anna"), QStringLiteral("Changed")},
                   {QStringLiteral("G2"), QStringLiteral("bert"), QStringLiteral("Second")}});
    // The system storage's row of a data file is the configuration's, never the file's.
    WriteDataFile(Folders.AppDir + QStringLiteral("dbinit/update1.4/SYS$STORAGE.xml"),
                  {QStringLiteral("ID"), QStringLiteral("NAME")},
                  {{QString::fromUtf16(SSystemStorageID), QStringLiteral("FROM FILE")},
                   {QStringLiteral("S1"), QStringLiteral("EXTRA")}});
    // A data file is loaded through its name in table.list. COUNTRY is listed as well although the
    // test writes no data file for it, and the run must still succeed.
    for (const char* folder : {"update1.3", "update1.4"})
        Put(QStringLiteral("dbinit/%1/table.list").arg(QLatin1String(folder)),
            "SYS$GRANTEE\nSYS$STORAGE\nCOUNTRY\n");
    // The record without a key does not make the run fail: it shows up in the log alone.
    EXPECT_TRUE(Server->InitDB(QStringLiteral("dbinit"), false)) << Lines.join(u'\n').toStdString();
    // The IDs of the built-in accounts start with a zero, so the prefix G picks out the two that
    // the test adds.
    EXPECT_EQ(Rows(QStringLiteral(
                  "select ID, NAME, LABEL from SYS$GRANTEE where ID starting with 'G' order by ID")),
              (QStringList{QStringLiteral("G1|anna|First"), QStringLiteral("G2|bert|Second")}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$GRANTEE where NAME = 'nobody'")),
              QStringList{"0"});
    EXPECT_TRUE(DefaultLogText().contains(
        QLatin1String("The row has no value for the key column ID of SYS$GRANTEE.")));
    // The name of the system storage is still SYSTEM and not FROM FILE, while S1 from the same
    // file was added. One record was passed over, not the whole file.
    EXPECT_EQ(
        Rows(QStringLiteral("select ID, NAME from SYS$STORAGE order by ID")),
        (QStringList{QStringLiteral("00000000000000000000000000000000|SYSTEM"),
                     QStringLiteral("00000000000000000000000000001000|DS"), QStringLiteral("S1|EXTRA")}));
}

TEST_F(InitDBTest, ThePasswordChangeChecksTheCurrentPassword) {
    CopyProgramSetUpFolder();
    ASSERT_TRUE(Server->InitDB(QStringLiteral("dbinit"), false));
    // The last argument asks to fill an empty password only. Root has none after a fresh set-up,
    // so the first call stores "first"; the second finds a password and leaves it.
    ASSERT_EQ(Server->SetUserPassword(QStringLiteral("root"), QStringLiteral("first"), true),
              TYRServer::TPasswordSet::Stored);
    // A grantee with a password keeps it when asked only to fill an empty one.
    EXPECT_EQ(Server->SetUserPassword(QStringLiteral("root"), QStringLiteral("other"), true),
              TYRServer::TPasswordSet::Kept);
    // Reads the database again at each call, so a change made after "before" was taken can be
    // seen.
    const auto stored = [&] {
        return Rows(QStringLiteral("select PWD from SYS$GRANTEE where NAME = 'root'")).join(u',');
    };
    const QString before = stored();
    EXPECT_TRUE(VerifyPasswordHash(QStringLiteral("first"), before));

    // The row that succeeds must stay last: it replaces the password "first", and the other rows
    // are compared with the state before it. The name with quotes has to be taken as one plain,
    // unknown name. "ROOT" finds root, so capitals make no difference.
    const struct {
        const char* name;
        QString user, current;
        bool changed;
        QString line;
    } rows[] = {
        {"wrong password", QStringLiteral("root"), QStringLiteral("wrong"), false,
         QStringLiteral("User password change failed: Current password for user root is incorrect.")},
        {"unknown user", QStringLiteral("nobody"), QStringLiteral("first"), false,
         QStringLiteral("User password change failed: User nobody does not exist.")},
        {"quote in the name", QStringLiteral("root' or '1'='1"), QStringLiteral("first"), false,
         QStringLiteral("User password change failed: User root' or '1'='1 does not exist.")},
        {"name in capitals", QStringLiteral("ROOT"), QStringLiteral("first"), true, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Lines.clear();
        EXPECT_EQ(Server->ChangeUserPassword(row.user, row.current, QStringLiteral("second")), row.changed);
        // A change that succeeds writes no line at all; the row's empty text stands for an empty
        // list.
        EXPECT_EQ(Lines, row.line.isEmpty() ? QStringList() : QStringList{row.line});
        // Checked from two sides: the new password verifies exactly when the change is reported,
        // and the stored text is untouched exactly when it is not.
        EXPECT_EQ(VerifyPasswordHash(QStringLiteral("second"), stored()), row.changed);
        EXPECT_EQ(stored() == before, !row.changed);
    }
}

// ---------------------------------------------------------------------------------------------
// The program

namespace {

// The fixture for tests that start the real server program. The configuration, the database and
// the archive lie in a temporary home folder, which HomeEnvironment hands to the child process,
// and each Run is a new process. What one run leaves to the next is therefore what it wrote to
// disk.
class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir Home;

    // The configuration has to be there before the first Run. A failed ASSERT in SetUp makes the
    // framework leave out the test body, so no program starts without a valid home folder.
    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        WriteFile(ConfigDir() + QStringLiteral("server.qvc"),
                  TServerConfig::OnPort(FreePort(), Home.path() + QStringLiteral("/archive")).Text());
    }
    QString ConfigDir() const { return Home.path() + QStringLiteral("/config/Quorvane/"); }
    // A port the system hands out now; nobody else asks for one between this and the start.
    static int FreePort() { return FreeLoopbackPort(); }
    // Error output is merged into Output, so the tests look for a message in one text, whichever
    // stream it came from. A child that hangs is given up after 120 seconds.
    TToolOptions Options(const QByteArray& AInput = {}) const {
        TToolOptions options;
        options.Input = AInput;
        options.MergeErrors = true;
        options.TimeoutMs = 120000;
        options.Environment = HomeEnvironment(Home.path());
        return options;
    }
    TToolResult Run(const QStringList& AArguments, const QByteArray& AInput = {}) const {
        return RunTool(QStringLiteral(QUORVANE_SERVER_PROGRAM), AArguments, Options(AInput));
    }
};

} // namespace

TEST_F(ProgramTest, InitDatabaseNamesThePasswordFileAndChangePasswordReadsStandardInput) {
    // The one run that creates the database and the administrator's password; the runs below all
    // work on what it leaves.
    const TToolResult init = Run({QStringLiteral("-initdatabase")});
    const QString output = QString::fromUtf8(init.Output);
    if (output.contains(QLatin1String("The layouts of the system tables are not available.")))
        GTEST_SKIP() << "the program has no system table layouts yet";
    EXPECT_TRUE(init.Succeeded()) << output.toStdString();
    const QString file = ConfigDir() + QStringLiteral("server.root-password");
    // The line breaks on both sides make sure that this is a whole line and not part of a longer
    // one, such as the one that ends "with errors".
    EXPECT_TRUE(output.contains(QStringLiteral("\nInitializing Database Done.\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The password of the administrator root is in ") + file))
        << output.toStdString();
    // Qt reports the owner's rights a second time as the current user's when the file belongs to
    // that user. Equality with these four flags leaves no right for the group or for others.
    EXPECT_EQ(QFileInfo(file).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    const QByteArray password = ReadFile(file).trimmed();
    // Stops the test if the file was empty: an empty password would be "found" in any output, and
    // the rows below send this password to the program.
    ASSERT_EQ(password.size(), 24);
    // The password never shows on the console or in the log.
    EXPECT_FALSE(init.Output.contains(password));

    // Each row is a run of its own. On standard input the first line is the current password and
    // the second the new one. The rows that fail leave the password alone, so the one that
    // succeeds comes last. "Root" reaches the password check although the account is "root", and
    // the message repeats the name as it was typed.
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString line;
    } rows[] = {
        {"on the command line",
         {"-changepassword", "-user", "root", "-password", "x", "-newpassword", "y"},
         {},
         1,
         QStringLiteral("Passwords are not taken from the command line")},
        {"no user",
         {"-changepassword", "-passwordstdin"},
         password + "\nnew\n",
         1,
         QStringLiteral("Incorrect parameters.")},
        {"wrong password",
         {"-changepassword", "-user", "Root", "-passwordstdin"},
         "wrong\nnew\n",
         1,
         QStringLiteral("User password change failed: Current password for user Root is incorrect.")},
        {"unknown user",
         {"-changepassword", "-user", "nobody", "-passwordstdin"},
         password + "\nnew\n",
         1,
         QStringLiteral("User password change failed: User nobody does not exist.")},
        {"right password, from a file",
         {"-changepassword", "-user", "root", "-passwordfile", "PASSWORDS"},
         {},
         0,
         QStringLiteral("The password file %1 holds the new password.").arg(file)},
    };
    // The lines end with "\r\n" and the new password has a blank inside. The file checked after
    // the loop must hold "new one\n", so the carriage return goes and the blank stays.
    WriteFile(Home.path() + QStringLiteral("/passwords"), password + "\r\nnew one\r\n");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList arguments = row.arguments;
        // The path is known only at run time, so the rows carry PASSWORDS in its place. The
        // replacement heeds capitals and does not touch the option "-passwordfile".
        arguments.replaceInStrings(QStringLiteral("PASSWORDS"), Home.path() + QStringLiteral("/passwords"));
        const TToolResult run = Run(arguments, row.input);
        EXPECT_EQ(run.ExitCode, row.exitCode);
        EXPECT_TRUE(QString::fromUtf8(run.Output).contains(row.line)) << run.Output.toStdString();
    }
    // The set-up's file follows the administrator's password, still for its owner only, and the
    // new password logs in where the old one did.
    EXPECT_EQ(ReadFile(file), QByteArray("new one\n"));
    EXPECT_EQ(QFileInfo(file).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ReadUser | QFileDevice::WriteUser);
    // No file with the added ending ".new" may be left beside the password file once the change is
    // done.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".new")));
    // "new one" is now given as the current password, which proves that the change above took
    // effect. The file follows once more although the user is written in capitals.
    WriteFile(Home.path() + QStringLiteral("/passwords"), "new one\nthird one\n");
    EXPECT_EQ(Run({QStringLiteral("-changepassword"), QStringLiteral("-user"), QStringLiteral("ROOT"),
                   QStringLiteral("-passwordfile"), Home.path() + QStringLiteral("/passwords")})
                  .ExitCode,
              0);
    EXPECT_EQ(ReadFile(file), QByteArray("third one\n"));

    // A second run finds the installed version, keeps the administrator's password and makes no
    // file.
    // Started as run.sh starts it: by a relative path, with -debug.
    QFile::remove(file);
    const QFileInfo program(QStringLiteral(QUORVANE_SERVER_PROGRAM));
    // The relative path "./" counts from the working directory of the child process, so that has
    // to be the program's own folder. The rest of the options stay as in the other runs.
    TToolOptions relative = Options();
    relative.WorkingDirectory = program.absolutePath();
    const TToolResult again = RunTool(QStringLiteral("./") + program.fileName(),
                                      {QStringLiteral("-initdatabase"), QStringLiteral("-debug")}, relative);
    EXPECT_TRUE(again.Output.contains("Updating System Version from 1.3 to 1.3.18..."))
        << again.Output.toStdString();
    EXPECT_TRUE(again.Output.contains("The administrator root keeps the password it has."));
    EXPECT_FALSE(QFileInfo::exists(file));
}

// The whole life of a server process: set up, started, reached over its port, seen through its
// state block, interrupted and ended with exit code 0.
TEST_F(ProgramTest, APlainStartServesUntilSigint) {
    const TToolResult init = Run({QStringLiteral("-initdatabase")});
    if (init.Output.contains("The layouts of the system tables are not available."))
        GTEST_SKIP() << "the program has no system table layouts yet";
    ASSERT_TRUE(init.Succeeded()) << init.Output.toStdString();
    // Takes the text after "Port=" up to the end of that line, which gives the free port that
    // SetUp chose.
    const QString port = QString::fromUtf8(ReadFile(ConfigDir() + QStringLiteral("server.qvc")))
                             .section(QStringLiteral("Port="), 1)
                             .section(u'\n', 0, 0);
    // The shell connects once the program says it has started, then interrupts it.
    const QString script =
        QStringLiteral("\"$0\" -debug > \"$1/out\" 2>&1 & pid=$!\n"
                       "for i in $(seq 200); do grep -q 'Press Ctrl-C' \"$1/out\" && break; sleep 0.1; done\n"
                       "(exec 3<>/dev/tcp/127.0.0.1/%1) && echo CONNECTED\n"
                       "\"$2\" 0; kill -INT $pid; wait $pid; echo EXIT=$?; cat \"$1/out\"\n")
            .arg(port);
    // The state block as the control panel reads it, in a second process.
    TToolOptions options = Options();
    // The process ID in the name keeps two test programs running at the same time from using the
    // same state block.
    options.Environment.emplace_back(QStringLiteral("QUORVANE_STATE_BLOCK"),
                                     QStringLiteral("QuorvanePlainStart%1").arg(getpid()));
    // The arguments after the script become $0, $1 and $2: the server program, the home folder and
    // the state reader. It must be bash, as /dev/tcp belongs to that shell. The script waits up to
    // 200 times 0.1 seconds, so about 20 seconds, for the start line. The connection is tried in a
    // subshell, so a refusal ends that alone. The reader runs before the interrupt, while the
    // server is still up, and wait hands on the server's exit code.
    const TToolResult run = RunTool(QStringLiteral("bash"),
                                    {QStringLiteral("-c"), script, QStringLiteral(QUORVANE_SERVER_PROGRAM),
                                     Home.path(), QStringLiteral(QUORVANE_STATE_READER)},
                                    options);
    const QString output = QString::fromUtf8(run.Output);
    EXPECT_TRUE(output.contains(QStringLiteral("CONNECTED\n"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\n[START:Quorvane Server started!]\n")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("EXIT=0\n"))) << output.toStdString();
    // This line and the one about shutting down come from the server's own output, which the
    // script collects in a file and prints after the server has ended.
    EXPECT_TRUE(output.contains(QStringLiteral("Quorvane Server started on port ") + port))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Shutting down..."))) << output.toStdString();
}

namespace {

const QString SProvinceID = QStringLiteral("PR0V1NCE000000000000000000000001");

} // namespace

// Works on the "setup" folder alone, so a test that adds a class has to pass "setup" to InitDB and
// not "dbinit".
void InitDBTest::AddClass(const QString& AID, const QString& AName) {
    AddSetUpClass(Folders.AppDir + QStringLiteral("setup/"), AID, AName);
}

void InitDBTest::WriteProvinceSetUp() {
    // The program's files come first, because the class, its rows and the longer table.list are
    // all added to them.
    CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), Folders.AppDir + QStringLiteral("setup/"));
    AddClass(SProvinceID, QStringLiteral("PROVINCE"));
    AppendRows(Folders.AppDir + QStringLiteral("setup/PROVINCE.xml"),
               {QStringLiteral("ID"), QStringLiteral("NAME")},
               {{QStringLiteral("AT"), QStringLiteral("Austria")},
                {QStringLiteral("SI"), QStringLiteral("Slovenia")}});
    // The old list is read, extended and written back whole. The new names are put right behind
    // the old text, so that text must end with a line break; the added part ends with one too,
    // which lets a test append again.
    Put(QStringLiteral("setup/table.list"),
        ReadFile(Folders.AppDir + QStringLiteral("setup/table.list")) + "PROVINCE\nSYS$ACL\n");
}

TEST_F(InitDBTest, DataClassesGetTheirTablesKeysAndRowsAfterTheSystemTables) {
    WriteProvinceSetUp();
    EXPECT_TRUE(Server->InitDB(QStringLiteral("setup"), true)) << Lines.join(u'\n').toStdString();
    const QStringList expected{QStringLiteral("Initializing SYS$CLASS_STORAGE..."),
                               QStringLiteral("Initializing PROVINCE(with no constraints)..."),
                               QStringLiteral("Initializing PROVINCE Data..."),
                               QStringLiteral("Initializing PROVINCE Keys/Indices..."),
                               QStringLiteral("Initializing PROVINCE Constraints...")};
    // Checks the order and not just the presence: each line is looked for from the place where the
    // one before it was found. A missing line gives -1, which fails the check, and max() keeps the
    // old place so that the search for the next line still starts sensibly.
    qsizetype at = 0;
    for (const QString& line : expected) {
        SCOPED_TRACE(line.toStdString());
        const qsizetype found = Lines.indexOf(line, at);
        EXPECT_GE(found, at) << Lines.join(u'\n').toStdString();
        at = std::max(found, at);
    }
    // PROVINCE is a data class: its rows come through the class, not as a system table.
    EXPECT_FALSE(Lines.contains(QStringLiteral("Initializing PROVINCE...")));
    EXPECT_EQ(Rows(QStringLiteral("select ID, NAME from PROVINCE order by ID")),
              (QStringList{QStringLiteral("AT|Austria"), QStringLiteral("SI|Slovenia")}));
}

TEST_F(InitDBTest, ClassesThatDependOnEachOtherEndTheRunBeforeAnyClassTable) {
    WriteProvinceSetUp();
    // PROVINCE is already in the folder; REGION is the second class needed for a circle.
    AddClass(QStringLiteral("REGI0N00000000000000000000000001"), QStringLiteral("REGION"));
    const QStringList fields{QStringLiteral("CLASS_NAME"),     QStringLiteral("FIELD_NAME"),
                             QStringLiteral("REF_CLASS_NAME"), QStringLiteral("REF_FIELD_NAME"),
                             QStringLiteral("REF_TYPE"),       QStringLiteral("POS")};
    // The first record makes PROVINCE.NAME refer to REGION.ID, the second makes REGION.NAME refer
    // to PROVINCE.ID. Each class would have to come before the other, so no order exists.
    WriteDataFile(Folders.AppDir + QStringLiteral("setup/SYS$DEPENDENCY.xml"), fields,
                  {{QStringLiteral("PROVINCE"), QStringLiteral("NAME"), QStringLiteral("REGION"),
                    QStringLiteral("ID"), 0, 1},
                   {QStringLiteral("REGION"), QStringLiteral("NAME"), QStringLiteral("PROVINCE"),
                    QStringLiteral("ID"), 0, 1}});
    // Without its name in the list, the dependency file would not be loaded and the run would find
    // no circle.
    Put(QStringLiteral("setup/table.list"),
        ReadFile(Folders.AppDir + QStringLiteral("setup/table.list")) + "SYS$DEPENDENCY\n");
    EXPECT_FALSE(Server->InitDB(QStringLiteral("setup"), true));
    EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Database Done (with errors)."));
    // PROVINCE is part of the circle, and its table must not be made, neither with nor without
    // constraints.
    EXPECT_FALSE(TableExists(QStringLiteral("PROVINCE")));
    EXPECT_TRUE(DefaultLogText().contains(
        QLatin1String("Cycle (circular dependency) detected, cannot sort further!")));
}

TEST_F(InitDBTest, OnlyAMissingMetaTableMeansANewDatabase) {
    // Two ways to have SYS$META without a usable version. In the first row the value can be read
    // but is no version; in the second the table exists, but the query for VAL fails since the
    // column is gone. Neither may be taken for an empty database.
    const struct {
        const char* name;
        const char* sql;
    } rows[] = {
        {"version that is no version", "update SYS$META set VAL = 'one.two' where NAME = 'version'"},
        {"table that cannot be read", "alter table SYS$META drop VAL"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a database file of its own, named after the first word of its name:
        // version.fdb and table.fdb. The damage done by the first row therefore does not reach the
        // second.
        WriteConfig(QStringLiteral("localhost"),
                    QString::fromLatin1(row.name).section(u' ', 0, 0) + QStringLiteral(".fdb"));
        NewServer();
        InstallVersion(QStringLiteral("1.2"));
        // Runs on the new server that InstallVersion made, before that server's InitDB has read
        // the version.
        Sql(QLatin1String(row.sql));
        CopyProgramSetUpFolder();
        Put(QStringLiteral("dbinit/update1.3/firebird.sql"),
            "SET TERM ^ ;\ncreate table T_13 (X integer)\n^\n");
        EXPECT_FALSE(Server->InitDB(QStringLiteral("dbinit"), false));
        EXPECT_EQ(Lines.last(), QStringLiteral("Initializing Database Done (with errors)."));
        // Nothing was set up anew over what the database holds.
        EXPECT_FALSE(TableExists(QStringLiteral("T_13")));
        EXPECT_FALSE(Lines.contains(QStringLiteral("Initializing System Tables (with no constaraints)...")));
        // InstallVersion left the table empty, so a count of 0 shows that the built-in accounts
        // were not loaded either.
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$GRANTEE")), QStringList{"0"});
    }
}
