// The server object over a real embedded Firebird system database (a fresh file per test): start
// and stop, the system identity in SYS$META, the log lines of the start, and sessions handed out
// to logins.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerTestSupport.h"

#include "Common/Common.Utils.h"
#include "server/object/Server.Node.h"
#include "server/session/Server.Session.h"
#include "server/services/Server.StorageService.Schema.h"
#include "server/object/Server.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

class ServerObjectTest : public ::testing::Test {
protected:
    TProgramFolders Folders;
    QString fSavedDrivers = Environment().fStorageDriverDir;
    std::unique_ptr<TYRServer> Server;

    void SetUp() override {
        UseFirebirdDriverFolder();
        for (QDirIterator files(QStringLiteral(QUORVANE_SERVER_DATA_DIR), QDir::Files); files.hasNext();) {
            const QString file = files.next();
            QFile::copy(file, Folders.AppDir + QFileInfo(file).fileName());
        }
        WriteConfig();
        // A start only attaches: the empty database is there as the set-up would have made it.
        CreateEmbeddedFirebird(Folders.Path(QStringLiteral("SYSTEM.fdb")));
        Server = std::make_unique<TYRServer>(QString());
    }
    void TearDown() override {
        Server.reset();
        Environment().fStorageDriverDir = fSavedDrivers;
    }

    void WriteConfig(const QString& driver = QStringLiteral("quorvane.firebird"), const QString& nodes = {}) {
        TServerConfig config = TServerConfig::Embedded(Folders.Path(QStringLiteral("SYSTEM.fdb")),
                                                       Folders.Path(QStringLiteral("archive")));
        config.Driver = driver;
        config.Lines = QStringLiteral("LoadBalancing=%1\n").arg(nodes);
        WriteFile(Folders.ConfigDir + QStringLiteral("server.qvc"), config.Text());
    }

    // A start on an empty database fails while reading the identity; the system storage it built
    // serves to create the system tables, as the set-up would.
    void CreateSystemTables(const QStringList& statements = {}) {
        EXPECT_THROW(Server->Start(), Exception);
        EXPECT_FALSE(Server->IsStarted());
        ASSERT_TRUE(Server->GetSystemStorage());
        MakeRef<TStorageService>(Server.get(), Server->GetSession().get())
            ->SystemSchema(Server->GetSystemStorage().get(), SetOf<TSchemaKinds>({sdkTable}))
            ->Write();
        for (const QString& statement : statements)
            Sql(statement);
    }
    void StartWithMetaTable(const QStringList& statements = {}) {
        CreateSystemTables(statements);
        Server->Start();
    }
    TRef<IData> Sql(const QString& sql) {
        return Server->GetSession()->AcquireTransaction()->ExecuteSQL({Server->GetSystemStorage()}, sql,
                                                                      nullptr);
    }
    QStringList MetaRows() {
        const TRef<IData> rows = Sql(QStringLiteral("select NAME, VAL from SYS$META order by NAME"));
        QStringList result;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            result << V2Str(rows->GetValue(r, 0)) + u'=' + V2Str(rows->GetValue(r, 1));
        return result;
    }
};

} // namespace

TEST_F(ServerObjectTest, AFirstStartWritesTheIdentityAndASecondReadsItBack) {
    EXPECT_FALSE(Server->GetSession());
    EXPECT_FALSE(Server->GetSessions());
    EXPECT_FALSE(Server->GetSystemStorage());
    StartWithMetaTable();
    ASSERT_TRUE(Server->IsStarted());
    const QString id = Server->GetSystemId();
    const QByteArray key = Server->GetSystemEncryptionKey();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(MetaRows(),
              (QStringList{QStringLiteral("encryption-key=") + QString::fromLatin1(key.toBase64()),
                           QStringLiteral("id=") + id}));
    EXPECT_FALSE(Server->GetDirectoryServicesStorage());
    EXPECT_GE(Server->GetDataClasses()->Count(), 0);
    // The single services every session is handed, bound to the root session.
    const TRef<ISettingsService> settings = Server->GetSettingsService();
    ASSERT_TRUE(settings);
    ASSERT_TRUE(Server->GetLockService());
    EXPECT_EQ(Server->GetSession()->Service()->New()->LockService().get(), Server->GetLockService().get());
    const TRef<IData> read = settings->SettingsRead();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(read->GetValueByName(0, QStringLiteral("NAME"))), QStringLiteral("id"));

    Server->Start();
    EXPECT_EQ(Server->GetSystemId(), id);
    EXPECT_EQ(Server->GetSystemEncryptionKey(), key);
    EXPECT_EQ(MetaRows().size(), 2);

    Server->Stop();
    EXPECT_FALSE(Server->IsStarted());
    EXPECT_FALSE(Server->GetSession());
    EXPECT_FALSE(Server->GetStorages());
}

TEST_F(ServerObjectTest, AnIdRowInCapitalsCountsAndTheVersionIsRead) {
    StartWithMetaTable({QStringLiteral("insert into SYS$META (NAME, VAL) values ('ID', 'abc')"),
                        QStringLiteral("insert into SYS$META (NAME, VAL) values ('version', '1.3.18')")});
    EXPECT_EQ(Server->GetSystemId(), QStringLiteral("abc"));
    EXPECT_EQ(Server->GetSystemVersion(), QStringLiteral("1.3.18"));
    EXPECT_EQ(MetaRows().size(), 3); // the key only was added
}

TEST_F(ServerObjectTest, AtLevelErrorOnlyTheStartLinesStillAppearAndNoLineShowsTheKey) {
    const TLogLevelScope errorsOnly({llError});
    StartWithMetaTable();
    Log()->LogOperation(QStringLiteral("an operation after the start"));
    const QString text = DefaultLogText();
    EXPECT_TRUE(text.contains(QLatin1String("Starting...")));
    EXPECT_TRUE(text.contains(QStringLiteral("Log level: Error (") + Environment().fLogDir))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("an operation after the start")));
    EXPECT_FALSE(text.contains(QString::fromLatin1(Server->GetSystemEncryptionKey().toBase64())));
    EXPECT_EQ(LogSettings().fLogLevel.load(), TLogLevels{llError});
}

TEST_F(ServerObjectTest, AFailingSystemStorageOrCacheEndsTheStartAFailingStorageLoadDoesNot) {
    WriteConfig(QStringLiteral("quorvane.none"));
    EXPECT_THROW(Server->Start(), Exception);
    EXPECT_FALSE(Server->IsStarted());

    // A password that does not decipher stops the storage list where it stands.
    WriteConfig();
    CreateSystemTables({QStringLiteral("insert into SYS$STORAGE (ID, TYP, NAME, DSPWD) values "
                                       "('0123456789ABCDEF0123456789ABCDEF', 'W', 'BROKEN', 'no cipher')")});
    Server->Start();
    EXPECT_TRUE(Server->IsStarted());
    EXPECT_TRUE(DefaultLogText().contains(QLatin1String("QuorvaneServer: Storages.Init")));

    ASSERT_TRUE(QFile::remove(Folders.AppDir + QStringLiteral("$class.def")));
    EXPECT_THROW(Server->Start(), Exception);
    EXPECT_FALSE(Server->IsStarted());
}

TEST_F(ServerObjectTest, SessionsAreSharedByConnectionUserAndComputer) {
    StartWithMetaTable();
    const auto login = [&](int64_t id, const QString& user, const QString& uid) {
        TRef<IServerSession> session = Server->AcquireSession(id, user, QStringLiteral("pc"), uid);
        // A login fills in the user of a new session.
        if (session->GetGranteesReferenceCount() == 1) {
            TServerSession::TGranteeFacts facts;
            facts.Name = user;
            facts.ComputerUID = uid;
            static_cast<TServerSession*>(session->_obj())->SetGrantee(facts);
        }
        return session;
    };
    const TRef<IServerSession> first = login(7, QStringLiteral("alice"), QStringLiteral("UID-1"));
    const TRef<IServerSession> again = login(7, QStringLiteral("ALICE"), QStringLiteral("uid-1"));
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(first->GetGranteesReferenceCount(), 2);
    const TRef<IServerSession> other = login(7, QStringLiteral("alice"), QStringLiteral("UID-2"));
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(other->ID(), 7);
    EXPECT_EQ(Server->GetSessions()->Count(), 2);

    Server->ReleaseSession(first.get());
    EXPECT_EQ(first->GetGranteesReferenceCount(), 1);
    EXPECT_EQ(Server->GetSessions()->Count(), 2);
    Server->ReleaseSession(again.get());
    EXPECT_EQ(Server->GetSessions()->Count(), 1);
    Server->ReleaseSession(nullptr);

    // An expired session goes before the lookup: its id gets a new one.
    other->SetLastRequestAt(SessionNowUTC() - 1.0 / 24);
    const TRef<IServerSession> fresh = login(7, QStringLiteral("alice"), QStringLiteral("UID-2"));
    EXPECT_NE(fresh.get(), other.get());
    EXPECT_EQ(Server->GetSessions()->Count(), 1);

    Server->Start();
    EXPECT_EQ(Server->GetSessions()->Count(), 0);
}

TEST_F(ServerObjectTest, StoragesByNamesAndTheEmbeddedInstance) {
    // The set-up writes the system storage's own row; without it the list would let it go.
    StartWithMetaTable(
        {QStringLiteral("insert into SYS$STORAGE (ID, TYP, NAME, DSNAME, DSHOST, DSUSER, DSCHARSET, "
                        "DSDRIVER, FSNAME, FSHOST, FSDRIVER) values ('%1', 'W', '%2', '%3', "
                        "'localhost', 'SYSDBA', 'utf8', 'quorvane.firebird', 'SYSTEM', '%4', 'builtin')")
             .arg(QString::fromUtf16(SSystemStorageID), QString::fromUtf16(SSystemStorageName),
                  Folders.Path(QStringLiteral("SYSTEM.fdb")), Folders.Path(QStringLiteral("archive")))});
    const QString system = Server->GetSystemStorage()->GetName();
    const TRef<IStorages> found = Server->GetStoragesByNames({QStringLiteral("nothing"), system.toLower()});
    ASSERT_EQ(found->Count(), 1);
    EXPECT_EQ(found->Get(0).get(), Server->GetSystemStorage().get());
    EXPECT_EQ(Server->GetStoragesByNames({})->Count(), 0);

    EXPECT_TRUE(TYRServer(QStringLiteral("Embedded")).IsEmbedded());
    EXPECT_FALSE(TYRServer(QStringLiteral("embeddedx")).IsEmbedded());
}

TEST_F(ServerObjectTest, TheNodesOfTheLoadBalancingSettingTakeLoginsInTurn) {
    StartWithMetaTable();
    EXPECT_TRUE(Server->GetLoadBalancingNodes()->Hosts().isEmpty());
    EXPECT_EQ(Server->LoadBalancingRedirect(), QString());

    // Two workers whose socket ports answer.
    const TestPorts::TListeningPort firstPort, secondPort;
    const QString first = QString::fromStdString(firstPort.Host());
    const QString second = QString::fromStdString(secondPort.Host());
    WriteConfig(QStringLiteral("quorvane.firebird"), first + u';' + second);
    Server->Start();
    EXPECT_EQ(Server->GetLoadBalancingNodes()->Hosts(), (QStringList{first, second}));
    EXPECT_EQ(Server->LoadBalancingRedirect(), first);
    EXPECT_EQ(Server->LoadBalancingRedirect(), second);
    EXPECT_EQ(Server->LoadBalancingRedirect(), first);
}
