// What the tests of logins, grantees and logged users share: a started server object on a system
// database made by the set-up (once per test program, copied for each test), a second copy of it
// as the storage "REPLICA" that replicates grantees, and the directory storage "DS" on the fake
// directory driver, whose fixture file the test writes. Drivers come from a drivers folder of the
// test's own. The set-up names the system database by its path in its storage row, so every test
// of the program runs on the same path, a fresh copy each time.
#pragma once

#include "DriverTestSupport.h"
#include "ServerTestSupport.h"
#include "SetUpFolderSupport.h"

#include "Common.Crypto.h"
#include "Common.Log.h"
#include "Common.Utils.h"
#include "Server.GranteeService.h"
#include "Server.InitDB.h"
#include "Server.Session.h"
#include "Server.StorageService.Schema.h"
#include "Server.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

inline const QString SRootPassword = QStringLiteral("root-secret-1");

// Operation lines logged, into a folder of the test's own, while the object lives. Named logs
// stay for the whole program, so a test that reads one names it by a computer of its own.
class TOperationLog {
public:
    explicit TOperationLog(const QString& AFolder) {
        QDir().mkpath(AFolder);
        LogSettings().fLogLevel.store(TLogLevels{llError, llOperation});
        Environment().fLogDir = AFolder + u'/';
    }
    ~TOperationLog() {
        LogSettings().fLogLevel.store(fLevels);
        Environment().fLogDir = fDir;
    }
    TOperationLog(const TOperationLog&) = delete;
    TOperationLog& operator=(const TOperationLog&) = delete;

    // Every log file of the folder, the named ones saved first.
    QString Text(const QStringList& ANamedLogs) const {
        for (const QString& name : ANamedLogs)
            Log(name)->Save();
        Log()->Save();
        QString text;
        for (QDirIterator files(Environment().fLogDir, {QStringLiteral("*.log")}, QDir::Files);
             files.hasNext();)
            text += QString::fromUtf8(ReadFile(files.next()));
        return text;
    }

private:
    TLogLevels fLevels = LogSettings().fLogLevel.load();
    QString fDir = Environment().fLogDir;
};

class TGranteeServerTest : public ::testing::Test {
protected:
    TProgramFolders Folders;
    QString fSavedDrivers = Environment().fStorageDriverDir;
    std::unique_ptr<TYRServer> Server;
    // Further lines of the configuration's section, set by a test before SetUp runs.
    QString ConfigLines;

    void SetUp() override {
        UseDriversFolder(Folders.Path(QStringLiteral("drivers")));
        WriteDirectory({});
        CopyFolder(QStringLiteral(QUORVANE_SERVER_DATA_DIR), Folders.AppDir);
        const QString& made = Template();
        ASSERT_FALSE(made.isEmpty());
        Replace(made, SystemPath());
        Replace(made, ReplicaPath());
        WriteConfig(SystemPath());
        Server = std::make_unique<TYRServer>(QString());
        Server->Start();
    }
    void TearDown() override {
        Server.reset();
        Environment().fStorageDriverDir = fSavedDrivers;
    }

    // The directory's lines (see FakeDirectoryDriver.cpp), read at every statement.
    void WriteDirectory(const QStringList& ALines) {
        WriteFile(Environment().fStorageDriverDir + QStringLiteral("quorvane.fakedirectory.ini"),
                  ALines.join(u'\n').toUtf8());
    }

    TRef<IServerSession> NewSession(int64_t AID) { return Server->AcquireSession(AID, {}, {}, {}); }
    TServerSession& Of(const TRef<IServerSession>& ASession) {
        return *static_cast<TServerSession*>(ASession->_obj());
    }
    TDataArray Login(const TRef<IServerSession>& ASession, const QString& AUser, const QString& APassword,
                     const QString& AComputer = QStringLiteral("pc1")) {
        return ASession->GranteeLogin(QStringLiteral("localhost"), AUser, CryptPassword(APassword), AComputer,
                                      QStringLiteral("uid-") + AComputer, QStringLiteral("desktop"));
    }
    static bool Succeeded(const TDataArray& AResult) {
        return !AResult.empty() && AResult.front() && AResult.front()->GetRecordsCount() > 0;
    }
    // A logged-in administrator with the security switch on.
    TRef<IServerSession> RootSession(int64_t AID = 1) {
        TRef<IServerSession> session = NewSession(AID);
        EXPECT_TRUE(Succeeded(Login(session, QStringLiteral("root"), SRootPassword)));
        session->SetEnableSecurity(true);
        return session;
    }

    TRef<IStorage> Replica() { return Server->GetStorages()->GetByName(QStringLiteral("REPLICA")); }
    TRef<IData> Sql(const QString& ASql, IStorage* AStorage = nullptr) {
        return Server->GetSession()->AcquireTransaction()->ExecuteSQL(
            {AStorage ? TRef<IStorage>(AStorage) : Server->GetSystemStorage()}, ASql, nullptr);
    }
    // The rows as "A|B|C" lines, values trimmed.
    QStringList Rows(const QString& ASql, IStorage* AStorage = nullptr) {
        const TRef<IData> rows = Sql(ASql, AStorage);
        return RowTexts(rows.get());
    }

private:
    // The storage rows name the databases by path: the same paths for every test of the program.
    static QString SystemPath() { return Shared().path() + QStringLiteral("/SYSTEM.fdb"); }
    static QString ReplicaPath() { return Shared().path() + QStringLiteral("/REPLICA.fdb"); }
    static QTemporaryDir& Shared() {
        static QTemporaryDir dir;
        return dir;
    }
    static void Replace(const QString& AFrom, const QString& ATo) {
        QFile::remove(ATo);
        ASSERT_TRUE(QFile::copy(AFrom, ATo)) << ATo.toStdString();
    }
    static void CopyFolder(const QString& AFrom, const QString& ATo) {
        QDir().mkpath(ATo);
        for (QDirIterator files(AFrom, QDir::Files); files.hasNext();) {
            const QString file = files.next();
            QFile::copy(file, ATo + u'/' + QFileInfo(file).fileName());
        }
    }
    static void UseDriversFolder(const QString& AFolder) {
        QDir().mkpath(AFolder);
        for (const QString& library :
             {QStringLiteral(QUORVANE_FIREBIRD_DRIVER ".so"), QStringLiteral(QUORVANE_FAKE_DIRECTORY_DRIVER),
              QStringLiteral(QUORVANE_DIRECTORY_SERVICES_DRIVER)})
            QFile::link(library, AFolder + u'/' + QFileInfo(library).fileName());
        Environment().fStorageDriverDir = AFolder + u'/';
    }
    void WriteConfig(const QString& ASystem) {
        WriteFile(Folders.ConfigDir + QStringLiteral("server.qvc"),
                  QStringLiteral(
                      "[Server]\nName=Test\nDataStorageDriver=quorvane.firebird\nDataStorageHost=localhost\n"
                      "DataStorageName=%1\nDataStorageUserName=SYSDBA\nFileStorageHost=%2\n"
                      "DefaultLanguage=en\n")
                          .arg(ASystem, Folders.Path(QStringLiteral("archive")))
                          .toUtf8() +
                      ConfigLines.toUtf8());
    }

    // The set-up's database with the test's additions: the root password, the directory storage on
    // the fake driver and the replicating storage.
    const QString& Template() {
        static const QString made = [this] {
            const QString file = Shared().path() + QStringLiteral("/template.fdb");
            WriteConfig(SystemPath());
            CopyFolder(QStringLiteral(QUORVANE_DBINIT_DIR), Folders.AppDir + QStringLiteral("dbinit"));
            {
                TYRServer server{QString()};
                if (!server.InitDB(QStringLiteral("dbinit"), false)) return QString();
                const TRef<ITransaction> t = server.GetSession()->AcquireTransaction();
                const TStorageArray system = {server.GetSystemStorage()};
                t->ExecuteSQL(system,
                              QStringLiteral("update SYS$STORAGE set DSNAME = 'directory', DSDRIVER = "
                                             "'quorvane.fakedirectory' where NAME = 'DS'"),
                              nullptr);
                t->ExecuteSQL(
                    system,
                    QStringLiteral("insert into SYS$STORAGE (ID, TYP, NAME, LABEL, REPLG, READONLY, DSNAME, "
                                   "DSHOST, DSUSER, DSCHARSET, DSUTC, DSDRIVER, DSLICENSE_COUNT) values "
                                   "('00000000000000000000000000002000', 'W', 'REPLICA', 'Replica', 'T', "
                                   "'F', :NAME, 'localhost', 'SYSDBA', 'utf8', 'T', 'quorvane.firebird', 2)"),
                    {{QStringLiteral("NAME"), ReplicaPath()}});
                if (server.SetUserPassword(QStringLiteral("root"), SRootPassword, false) !=
                    TYRServer::TPasswordSet::Stored)
                    return QString();
            }
            return QFile::copy(SystemPath(), file) ? file : QString();
        }();
        return made;
    }
};
