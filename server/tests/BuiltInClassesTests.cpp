// The built-in data classes as the set-up makes them: each with its ID, base, flags, table and
// definition, loaded by the class cache without an error; and the upgrade of a system database of an
// earlier set-up, which lacks some of them, adding them and keeping what users made.
#include "server/tests/GranteeTestSupport.h"
#include "server/tests/SetUpFolderSupport.h"

#include "server/storage/Server.DataClass.h"

#include <gtest/gtest.h>

namespace {

struct TBuiltInClass {
    const char* Name;
    const char* ID;
    const char* Base;
    int Flags;
};

// Every class the set-up ships; a class shipped but missing here fails the count below.
const TBuiltInClass SBuiltInClasses[] = {
    {"SYS$DATA", "00000000000000000000000000000002", "", 8704},
    {"SYS$CLASS", "00000000000000000000000000000000", "SYS$DATA", 534528},
    {"SYS$GRANTEE", "00000000000000000000000000000004", "", 0},
    {"SYS$SEARCH", "00000000000000000000000000000005", "SYS$DATA", 0},
    {"SYS$APP", "00000000000000000000000000000012", "SYS$DATA", 512},
    {"SYS$ICON", "00000000000000000000000000000013", "", 0},
    {"SYS$VIEWER", "00000000000000000000000000000014", "", 0},
    {"SYS$LOCAL", "00000000000000000000000000000015", "", 0},
    {"SYS$OCR", "00000000000000000000000000000016", "", 0},
    {"SYS$NOTF", "00000000000000000000000000000017", "", 0},
    {"SYS$SCHEDULER", "00000000000000000000000000000018", "", 0},
    {"SYS$CERT", "00000000000000000000000000000019", "SYS$DATA", 0},
    {"SYS$NEWFILE", "0000000000000000000000000000001A", "SYS$DATA", 512},
    {"SYS$LINKDEST", "0000000000000000000000000000001B", "", 0},
    {"SYS$VERSION", "0000000000000000000000000000001C", "", 0},
    {"SYS$NOTE", "0000000000000000000000000000001D", "", 0},
};

class BuiltInClassesTest : public TGranteeServerTest {
protected:
    // The server object started anew, so that its class cache is loaded while the test watches.
    void Restart() {
        Server.reset();
        Server = std::make_unique<TYRServer>(QString());
        Server->Start();
        ASSERT_TRUE(Server->IsStarted());
    }

    // Each built-in class as the cache has it, its definition read and its rows readable.
    void ExpectBuiltInClasses() {
        const TRef<IDataClasses> classes = Server->GetDataClasses();
        const TRef<ITransaction> transaction = Server->GetSession()->AcquireTransaction();
        for (const TBuiltInClass& c : SBuiltInClasses) {
            SCOPED_TRACE(c.Name);
            const TRef<IDataClass> dataClass = classes->GetByName(QLatin1String(c.Name));
            ASSERT_TRUE(dataClass);
            EXPECT_EQ(dataClass->GetID(), QLatin1String(c.ID));
            EXPECT_EQ(dataClass->GetBaseClassName(), QLatin1String(c.Base));
            EXPECT_EQ(dataClass->GetFlags(), c.Flags);
            EXPECT_FALSE(dataClass->GetJSName().isEmpty());
            ASSERT_TRUE(dataClass->GetPrimaryStorage());
            EXPECT_EQ(dataClass->GetPrimaryStorage()->GetID(), Server->GetSystemStorage()->GetID());
            EXPECT_TRUE(
                StorageHasTable(transaction.get(), Server->GetSystemStorage().get(), QLatin1String(c.Name)));
            ASSERT_NE(dataClass->GetFields(), nullptr);
            EXPECT_GT(dataClass->GetFields()->Count(), 0);
            EXPECT_NO_THROW(
                transaction->Query({Server->GetSystemStorage()}, dataClass.get(), QString(), false)
                    ->Select({QStringLiteral("*")}));
        }
    }
};

} // namespace

TEST_F(BuiltInClassesTest, EachBuiltInClassIsLoadedWithItsIDBaseFlagsTableAndDefinitionWithoutAnError) {
    const TOperationLog log(Folders.Path(QStringLiteral("log")));
    // Errors only: any line written is one.
    LogSettings().fLogLevel.store(TLogLevels{llError});
    Restart();
    ExpectBuiltInClasses();
    EXPECT_EQ(log.Text({}), QString());

    // Nothing built in that the table above does not name.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$CLASS where ID like '0000000000000000000%'")),
              QStringList{QString::number(std::size(SBuiltInClasses))});
    // The record root is the document root: its hierarchy's version and file tables, with the
    // keys and indices of their stem.
    EXPECT_EQ(
        Rows(QStringLiteral("select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$RELATION_NAME in "
                            "('SYS$DATA$V', 'SYS$DATA$F', 'SYS$DATA$A') and RDB$INDEX_NAME not starting "
                            "with 'RDB$' order by 1")),
        (QStringList{"FK_SYSDATAA", "FK_SYSDATAA_USR", "FK_SYSDATAF", "FK_SYSDATAV", "IX_SYSDATAF_LINKD",
                     "IX_SYSDATAF_VER", "PK_SYSDATAA", "PK_SYSDATAF", "PK_SYSDATAV"}));
}

TEST_F(BuiltInClassesTest, AnUpgradeAddsTheClassesAnEarlierSetUpLacksAndKeepsUserClassesAndRows) {
    // A user's class on SYS$DATA with a record, and a user's row in a built-in class.
    const QString userClass = QStringLiteral("5EC0000000000000000000000000C001");
    Sql(QStringLiteral(
            "insert into SYS$DATA (ID, CLS, STATUS) values ('%1', '00000000000000000000000000000000', 0)")
            .arg(userClass));
    Sql(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) values ('%1', 'TICKET', "
                       "'SYS$DATA', 'ticket', 'Tickets', 0)")
            .arg(userClass));
    Sql(QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values ('%1', '%2', 'T')")
            .arg(userClass, QString::fromUtf16(SSystemStorageID)));
    Sql(QStringLiteral("create table TICKET (ID char(32) not null primary key, TITLE varchar(40))"));
    Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('T1', 'TICKET', 0)"));
    Sql(QStringLiteral("insert into TICKET (ID, TITLE) values ('T1', 'kept')"));
    Sql(QStringLiteral("insert into SYS$ICON (ID, NAME) values ('I1', 'mine')"));

    // The database as the earlier set-up left it: the later classes' rows and tables gone, the
    // record root no document root.
    // It shipped SYS$DATA, SYS$CLASS and SYS$GRANTEE alone.
    Sql(QStringLiteral("delete from SYS$DATA where ID like '0000000000000000000%' and ID not in "
                       "('00000000000000000000000000000000', '00000000000000000000000000000002', "
                       "'00000000000000000000000000000004')"));
    for (const QString& table : LaterSystemTables())
        Sql(QStringLiteral("drop table %1").arg(table));
    Sql(QStringLiteral("update SYS$CLASS set FLAGS = 8192 where ID = '00000000000000000000000000000002'"));
    // Nor did it ship the apps (their records went with SYS$DATA's rows) or the user "server"; a
    // user made an app of a built-in app's name.
    Sql(QStringLiteral(
        "delete from SYS$GRANTEE_RELATION where GRANTEE = '0000000000000000000000000000000F'"));
    Sql(QStringLiteral("delete from SYS$GRANTEE where ID = '0000000000000000000000000000000F'"));
    const QString userApp = QStringLiteral("A9900000000000000000000000000C01");
    Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', '%2', 0)")
            .arg(userApp, QString::fromUtf16(SAppClassID)));
    Sql(QStringLiteral("insert into SYS$APP (ID, NAME, FLAGS) values ('%1', 'System.Internals.Container', 0)")
            .arg(userApp));
    ASSERT_EQ(Rows(QStringLiteral("select count(*) from SYS$APP")), QStringList{"1"});
    Server.reset();

    CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), Folders.AppDir + QStringLiteral("dbinit"));
    QStringList lines;
    {
        TYRServer setup{QString()};
        setup.SetConsoleWriter([&](const QString& ALine) { lines << ALine; });
        EXPECT_TRUE(setup.InitDB(QStringLiteral("dbinit"), false)) << lines.join(u'\n').toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Updating Database Done."))) << lines.join(u'\n').toStdString();

    Restart();
    ExpectBuiltInClasses();
    {
        // Classes hold their server: none may outlive it.
        const TRef<IDataClass> ticket = Server->GetDataClasses()->GetByName(QStringLiteral("TICKET"));
        ASSERT_TRUE(ticket);
        EXPECT_EQ(ticket->GetID(), userClass);
    }
    EXPECT_EQ(Rows(QStringLiteral("select TITLE from TICKET")), QStringList{"kept"});
    EXPECT_EQ(Rows(QStringLiteral("select NAME from SYS$ICON")), QStringList{"mine"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$DATA where ID = 'T1'")), QStringList{"1"});
    // The apps it lacked came with their files; the user's app of the container's name stays.
    EXPECT_EQ(Rows(QStringLiteral("select ID, NAME from SYS$APP order by ID")),
              (QStringList{"00000000000000000000000000100000|System.Internals.EntryApp",
                           "00000000000000000000000000100010|System.Dashboard",
                           "00000000000000000000000000100011|System.Management.DataClassManager",
                           "00000000000000000000000000100054|System.Internals.SchedulerApp",
                           userApp + QStringLiteral("|System.Internals.Container")}));
    EXPECT_TRUE(DefaultLogText().contains(
        QStringLiteral("The built-in app System.Internals.Container is not added")));
    const QStringList files =
        Rows(QStringLiteral("select F.NAME, F.ARCHID from SYS$DATA$F F order by F.NAME"));
    EXPECT_EQ(files.size(), 5) << files.join(u'\n').toStdString();
    for (const QString& file : files) {
        QString archived;
        Server->GetSystemStorage()->GetFileStorage()->FileRetrieve(file.section(u'|', 1), archived);
        EXPECT_TRUE(QFileInfo(archived).isFile()) << file.toStdString();
    }
    EXPECT_EQ(Rows(QStringLiteral("select GRANTEE_PARENT from SYS$GRANTEE_RELATION where GRANTEE = "
                                  "'0000000000000000000000000000000F' order by GRANTEE_PARENT")),
              (QStringList{"0000000000000000000000000000000A", "0000000000000000000000000000000E"}));

    // A second run finds nothing to add and changes nothing.
    const QStringList before = Rows(QStringLiteral("select ID, FLAGS from SYS$CLASS order by ID")) +
                               Rows(QStringLiteral("select ID, VER, ARCHID from SYS$DATA$F order by ID"));
    Server.reset();
    {
        TYRServer setup{QString()};
        setup.SetConsoleWriter([](const QString&) {});
        EXPECT_TRUE(setup.InitDB(QStringLiteral("dbinit"), false));
    }
    Restart();
    EXPECT_EQ(Rows(QStringLiteral("select ID, FLAGS from SYS$CLASS order by ID")) +
                  Rows(QStringLiteral("select ID, VER, ARCHID from SYS$DATA$F order by ID")),
              before);
}
