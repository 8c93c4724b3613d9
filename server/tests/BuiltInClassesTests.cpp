// The built-in data classes as the set-up makes them: each with its ID, base, flags, table and
// definition, loaded by the class cache without an error; the set-up's icons, viewers, countries
// and currencies; and a system database of an earlier set-up, which lacks some of them, gaining
// them at an upgrade or at its next start and keeping what users made.
#include "server/tests/GranteeTestSupport.h"
#include "server/tests/SetUpFolderSupport.h"

#include "server/object/Server.InitDB.h"
#include "server/storage/Server.DataClass.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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
    {"COUNTRY", "00000000000000000000000000000020", "", 0},
    {"CURRENCY", "00000000000000000000000000000021", "", 0},
    {"HOLIDAY", "00000000000000000000000000000022", "", 0},
    {"DEPART", "00000000000000000000000000000023", "", 0},
    {"PARTNR", "00000000000000000000000000000024", "", 0},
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
    EXPECT_EQ(Rows(QStringLiteral("select NAME from SYS$ICON where ID = 'I1'")), QStringList{"mine"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$DATA where ID = 'T1'")), QStringList{"1"});
    // The apps it lacked came with their files; the user's app of the container's name stays.
    EXPECT_EQ(Rows(QStringLiteral("select ID, NAME from SYS$APP order by ID")),
              (QStringList{"00000000000000000000000000100000|System.Internals.EntryApp",
                           "00000000000000000000000000100002|System.Internals.DataEditorApp",
                           "00000000000000000000000000100003|System.Internals.DataSearchApp",
                           "00000000000000000000000000100004|System.Internals.GranteeSearchApp",
                           "00000000000000000000000000100005|System.Internals.PropertiesApp",
                           "00000000000000000000000000100006|System.Internals.FilePropertiesApp",
                           "00000000000000000000000000100010|System.Dashboard",
                           "00000000000000000000000000100011|System.Management.DataClassManager",
                           "00000000000000000000000000100012|System.Management.LockedRecords",
                           "00000000000000000000000000100015|System.Management.ModuleManager",
                           "00000000000000000000000000100054|System.Internals.SchedulerApp",
                           "00000000000000000000000000101000|System.Management.Converters",
                           "00000000000000000000000000102000|System.Management.Signers",
                           userApp + QStringLiteral("|System.Internals.Container")}));
    EXPECT_TRUE(DefaultLogText().contains(
        QStringLiteral("The built-in app System.Internals.Container is not added")));
    const QStringList files =
        Rows(QStringLiteral("select F.NAME, F.ARCHID from SYS$DATA$F F order by F.NAME"));
    EXPECT_EQ(files.size(), 15) << files.join(u'\n').toStdString();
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

namespace {

// The entries of one list of Debian's ISO code files.
int CodeListSize(const char* AFile, const char* AList) {
    QFile file(TSystemDatabaseSetup::SystemCodeListsDir() + QLatin1String(AFile));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return int(QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(AList)).toArray().size());
}

// A blob's bytes, as the driver hands them.
QByteArray BytesOf(const TVariant& AValue) {
    return AValue.IsArray() ? QByteArray(static_cast<const char*>(AValue.ArrayData()), AValue.ArrayCount())
                            : AValue.AsAnsiString();
}

const QString SRootID = QStringLiteral("00000000000000000000000000000001");
const QString SDevelopersID = QStringLiteral("0000000000000000000000000000000D");

} // namespace

TEST_F(BuiltInClassesTest, TheSetUpShipsIconsViewersCodeListsAndARootWhoIsADeveloper) {
    // Every country and currency of the code lists, under an ID of its numeric code.
    EXPECT_EQ(Rows(QStringLiteral("select ID, CODE, CODE3, NUMCODE, NAME from COUNTRY where CODE = 'DE'")),
              QStringList{QStringLiteral("00000000000000000001000000000276|DE|DEU|276|Germany")});
    EXPECT_EQ(Rows(QStringLiteral("select ID, CODE, NUMCODE, NAME from CURRENCY where CODE = 'EUR'")),
              QStringList{QStringLiteral("00000000000000000002000000000978|EUR|978|Euro")});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from COUNTRY")),
              QStringList{QString::number(CodeListSize("iso_3166-1.json", "3166-1"))});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from CURRENCY")),
              QStringList{QString::number(CodeListSize("iso_4217.json", "4217"))});
    // The other reference classes come with their fields and no rows.
    for (const char* select :
         {"select ID, DAT, NAME, COUNTRY, YEARLY from HOLIDAY",
          "select ID, CODE, NAME, PARENT, MANAGER, EMAIL from DEPART",
          "select ID, CODE, NAME, STREET, ZIP, CITY, COUNTRY, VATID, EMAIL, PHONE from PARTNR"})
        EXPECT_EQ(Rows(QLatin1String(select)), QStringList{}) << select;

    // A viewer of the program's seven for each file type, with a limit for showing it unasked.
    const struct {
        const char* type;
        const char* library;
    } viewers[] = {
        {"png", "quorvane.viewer.image"}, {"jpeg", "quorvane.viewer.image"}, {"pdf", "quorvane.viewer.pdf"},
        {"html", "quorvane.viewer.ie"},   {"htm", "quorvane.viewer.ie"},     {"docx", "quorvane.viewer.oo"},
        {"ods", "quorvane.viewer.oo"},    {"qrp", "quorvane.viewer.fr"},     {"dxf", "quorvane.viewer.cad"},
        {"dwg", "quorvane.viewer.cad"},   {"txt", "quorvane.viewer.doc"},    {"wmf", "quorvane.viewer.image"},
        {"emf", "quorvane.viewer.image"}};
    for (const auto& viewer : viewers) {
        SCOPED_TRACE(viewer.type);
        const QStringList rows = Rows(QStringLiteral("select LIB, FILELIMIT from SYS$VIEWER where TYP = '%1'")
                                          .arg(QLatin1String(viewer.type)));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].section(u'|', 0, 0), QLatin1String(viewer.library));
        EXPECT_GT(rows[0].section(u'|', 1).toLongLong(), 0);
    }
    EXPECT_EQ(
        Rows(QStringLiteral("select distinct LIB from SYS$VIEWER order by LIB")),
        (QStringList{"quorvane.viewer.cad", "quorvane.viewer.doc", "quorvane.viewer.fr", "quorvane.viewer.ie",
                     "quorvane.viewer.image", "quorvane.viewer.oo", "quorvane.viewer.pdf"}));
    EXPECT_EQ(
        Rows(QStringLiteral("select count(*) from SYS$VIEWER where ID not like '0000000000000000000%'")),
        QStringList{"0"});

    // The icons the desktop and the dashboard ask for, each a PNG picture.
    const TRef<IData> icons = Sql(QStringLiteral("select NAME, EXT, DATA from SYS$ICON"));
    QStringList names;
    for (int32_t r = 0; r < icons->GetRecordsCount(); ++r) {
        names << V2Str(icons->GetValue(r, 0)).trimmed();
        EXPECT_EQ(V2Str(icons->GetValue(r, 1)).trimmed(), QStringLiteral("png"))
            << names.last().toStdString();
        EXPECT_TRUE(BytesOf(icons->GetValue(r, 2)).startsWith("\x89PNG\r\n")) << names.last().toStdString();
    }
    for (const char* name :
         {"application", "folder", "web", "module", "class", "file", "warning", "error", "Search",
          "dataclasses", "users", "packages", "locks", "signers", "converters", "ide", "logs"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << name;

    // The en-US texts of the system's own, each once and confirmed: the desktop's text tables and
    // the built-in apps' labels under the start app's class, each built-in class's label and field
    // labels under its name.
    for (const auto& [object, text] :
         {std::pair{"SYS$APP", "Session Time"}, std::pair{"SYS$APP", "&Properties..."},
          std::pair{"SYS$APP", "Javascript Name"}, std::pair{"SYS$APP", "Dashboard"},
          std::pair{"SYS$APP", "Cannot revert to the last version!"}, std::pair{"SYS$APP", "Data Classes"},
          std::pair{"SYS$APP", "Data classes"}, std::pair{"COUNTRY", "Countries"},
          std::pair{"COUNTRY", "Three-letter code"}, std::pair{"SYS$GRANTEE", "Users and groups"}})
        EXPECT_EQ(Rows(QStringLiteral("select TEXT, LANG, VALID from SYS$LOCAL where TEXTOBJ = '%1' and TEXTID = '%2'")
                           .arg(QLatin1String(object), QLatin1String(text))),
                  QStringList{QLatin1String(text) + QStringLiteral("|en-US|T")})
            << object << " " << text;
    // A text whose escapes the desktop turns into line breaks is kept with its escapes.
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$LOCAL where TEXTID starting with 'Record ''%s'' (%s) "
                                  "is changed by %s.\\r\\nPlease'")),
              QStringList{"1"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from (select distinct TEXTOBJ, TEXTID from SYS$LOCAL)")),
              Rows(QStringLiteral("select count(*) from SYS$LOCAL")));
    EXPECT_EQ(Rows(QStringLiteral("select distinct LANG from SYS$LOCAL")), QStringList{"en-US"});

    // Root's login names the developers among its groups: its desktop runs in developer mode.
    const TDataArray login = Login(NewSession(7), QStringLiteral("root"), SRootPassword);
    ASSERT_GE(login.size(), size_t(2));
    QStringList groups;
    for (int32_t r = 0; login[1] && r < login[1]->GetRecordsCount(); ++r)
        groups << V2Str(login[1]->GetValueByName(r, QStringLiteral("ID"))).trimmed();
    EXPECT_TRUE(groups.contains(SDevelopersID)) << groups.join(u',').toStdString();
}

TEST_F(BuiltInClassesTest, ADatabaseSetUpBeforeGainsWhatItLacksAtItsNextStartAndKeepsWhatUsersChanged) {
    // What an earlier set-up left: no Germany, no icons "users" and "class", no viewer for "png",
    // no class PARTNR, root no developer; and what users changed since.
    const QString partner = QStringLiteral("00000000000000000000000000000024");
    for (const QString& sql :
         {QStringLiteral("delete from COUNTRY where CODE = 'DE'"),
          QStringLiteral("delete from SYS$ICON where NAME in ('users', 'class')"),
          QStringLiteral("delete from SYS$VIEWER where TYP = 'png'"),
          QStringLiteral("delete from SYS$GRANTEE_RELATION where GRANTEE = '%1' and GRANTEE_PARENT = '%2'")
              .arg(SRootID, SDevelopersID),
          QStringLiteral("drop table PARTNR"),
          QStringLiteral("delete from SYS$GRANTEE_RIGHTS where ID = '%1'").arg(partner),
          QStringLiteral("delete from SYS$CLASS_STORAGE where CLS = '%1'").arg(partner),
          QStringLiteral("delete from SYS$BINARIES where ID = '%1'").arg(partner),
          QStringLiteral("delete from SYS$CLASS where ID = '%1'").arg(partner),
          QStringLiteral("delete from SYS$DATA where ID = '%1'").arg(partner),
          QStringLiteral("delete from SYS$LOCAL where TEXTOBJ = 'SYS$APP' and TEXTID = 'Session Time'"),
          // A text a user added by hand before the set-up shipped it, and one a user translated.
          QStringLiteral("delete from SYS$LOCAL where TEXTOBJ = 'SYS$APP' and TEXTID = 'Delete?'"),
          QStringLiteral("insert into SYS$LOCAL (ID, TEXTOBJ, TEXTID, LANG, TEXT, VALID) values "
                         "('A1000000000000000000000000000001', 'SYS$APP', 'Delete?', 'en-US', 'Delete?', 'F')"),
          QStringLiteral("update SYS$LOCAL set TEXT = 'Take away?' where TEXTOBJ = 'SYS$APP' and TEXTID = 'Remove?'"),
          QStringLiteral("update COUNTRY set NAME = 'Republic of Austria' where CODE = 'AT'"),
          QStringLiteral("update SYS$VIEWER set FILELIMIT = 7 where TYP = 'pdf'"),
          QStringLiteral("update SYS$ICON set EXT = 'bmp' where NAME = 'folder'")})
        Sql(sql);
    CopySetUpFiles(QStringLiteral(QUORVANE_DBINIT_DIR), Folders.AppDir + QStringLiteral("dbinit"));
    // What the default log gains from here on.
    const qsizetype from = DefaultLogText().size();
    const auto logged = [&] { return DefaultLogText().mid(from); };
    Restart();

    EXPECT_EQ(Rows(QStringLiteral("select ID, NAME from COUNTRY where CODE = 'DE'")),
              QStringList{QStringLiteral("00000000000000000001000000000276|Germany")});
    EXPECT_EQ(
        Rows(QStringLiteral("select NAME from SYS$ICON where NAME in ('users', 'class') order by NAME")),
        (QStringList{"class", "users"}));
    EXPECT_EQ(Rows(QStringLiteral("select LIB from SYS$VIEWER where TYP = 'png'")),
              QStringList{"quorvane.viewer.image"});
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$GRANTEE_RELATION where GRANTEE = '%1' and "
                                  "GRANTEE_PARENT = '%2'")
                       .arg(SRootID, SDevelopersID)),
              QStringList{"1"});
    {
        // Classes hold their server: none may outlive it.
        const TRef<IDataClass> partners = Server->GetDataClasses()->GetByName(QStringLiteral("PARTNR"));
        ASSERT_TRUE(partners);
        EXPECT_EQ(partners->GetID(), partner);
    }
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from PARTNR")), QStringList{"0"});
    // A row a user changed stays changed.
    EXPECT_EQ(Rows(QStringLiteral("select NAME from COUNTRY where CODE = 'AT'")),
              QStringList{"Republic of Austria"});
    EXPECT_EQ(Rows(QStringLiteral("select FILELIMIT from SYS$VIEWER where TYP = 'pdf'")), QStringList{"7"});
    EXPECT_EQ(Rows(QStringLiteral("select EXT from SYS$ICON where NAME = 'folder'")), QStringList{"bmp"});
    const auto localized = [&](const char* ATextId) {
        return Rows(QStringLiteral("select ID, TEXT, VALID from SYS$LOCAL where TEXTOBJ = 'SYS$APP' and TEXTID = '%1'")
                        .arg(QLatin1String(ATextId)));
    };
    const QStringList sessionTime = localized("Session Time");
    ASSERT_EQ(sessionTime.size(), 1);
    EXPECT_TRUE(sessionTime[0].endsWith(QStringLiteral("|Session Time|T"))) << sessionTime[0].toStdString();
    EXPECT_EQ(localized("Delete?"), QStringList{QStringLiteral("A1000000000000000000000000000001|Delete?|F")});
    ASSERT_EQ(localized("Remove?").size(), 1);
    EXPECT_TRUE(localized("Remove?")[0].endsWith(QStringLiteral("|Take away?|T")));

    // Each addition is logged, and only the additions.
    const QString text = logged();
    const QString usersIcon = Rows(QStringLiteral("select ID from SYS$ICON where NAME = 'users'")).join(u',');
    for (const QString& line :
         {QStringLiteral("Built-in row added to COUNTRY: 00000000000000000001000000000276"),
          QStringLiteral("Built-in row added to SYS$ICON: ") + usersIcon,
          QStringLiteral("Built-in row added to SYS$GRANTEE_RELATION: %1,%2").arg(SRootID, SDevelopersID),
          QStringLiteral("Built-in row added to SYS$CLASS: ") + partner,
          QStringLiteral("Built-in data class table added: PARTNR"),
          QStringLiteral("Built-in row added to SYS$LOCAL: ") + sessionTime[0].section(u'|', 0, 0)})
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Built-in row added to SYS$LOCAL")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Built-in row added to COUNTRY")), 1);
    EXPECT_EQ(text.count(QStringLiteral("Built-in row added to SYS$ICON")), 2);

    // The next start finds nothing to add.
    const qsizetype added = text.count(QStringLiteral("Built-in row added"));
    Restart();
    EXPECT_EQ(logged().count(QStringLiteral("Built-in row added")), added);
}

TEST_F(BuiltInClassesTest, TheCodeListsAddOnlyTheCodesATableLacksAndSayWhatTheyCannotRead) {
    const QString lists = Folders.Path(QStringLiteral("codes")) + u'/';
    QDir().mkpath(lists);
    const auto load = [&] {
        TSystemDatabaseSetup setup(*Server, QStringLiteral("dbinit"));
        setup.SetQuiet(true);
        setup._LoadCodeLists(lists);
        return !setup.WithErrors();
    };
    const struct {
        const char* name;
        QByteArray countries;
        bool loads;
        const char* logged;
    } cases[] = {
        {"no list file", {}, false, "The code list %1iso_3166-1.json cannot be read"},
        {"no list in the file", R"({"3166-2": []})", false, "The code list %1iso_3166-1.json holds no list"},
        {"not JSON", "<xml/>", false, "The code list %1iso_3166-1.json holds no list"},
        // A code without a number has no built-in ID; one the table has keeps the table's row.
        {"a new code, one without a number, one the table has",
         R"({"3166-1": [{"alpha_2": "QQ", "alpha_3": "QQQ", "numeric": "999", "name": "Testland"},
                        {"alpha_2": "QZ", "name": "Numberless"},
                        {"alpha_2": "DE", "alpha_3": "DEU", "numeric": "276", "name": "Changed"}]})",
         true, nullptr},
    };
    // The currencies' list stays as the system has it.
    QFile::copy(TSystemDatabaseSetup::SystemCodeListsDir() + QStringLiteral("iso_4217.json"),
                lists + QStringLiteral("iso_4217.json"));
    const int before = Rows(QStringLiteral("select count(*) from COUNTRY")).join(QString()).toInt();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(lists + QStringLiteral("iso_3166-1.json"));
        if (!c.countries.isEmpty()) WriteFile(lists + QStringLiteral("iso_3166-1.json"), c.countries);
        EXPECT_EQ(load(), c.loads);
        if (c.logged) {
            EXPECT_TRUE(DefaultLogText().contains(QString::fromLatin1(c.logged).arg(lists))) << c.logged;
        }
    }
    EXPECT_EQ(
        Rows(QStringLiteral(
            "select ID, CODE, CODE3, NAME from COUNTRY where CODE in ('QQ', 'QZ', 'DE') order by CODE")),
        (QStringList{"00000000000000000001000000000276|DE|DEU|Germany",
                     "00000000000000000001000000000999|QQ|QQQ|Testland"}));
    EXPECT_EQ(Rows(QStringLiteral("select count(*) from COUNTRY")), QStringList{QString::number(before + 1)});
}
