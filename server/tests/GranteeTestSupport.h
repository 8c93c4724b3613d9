// What the tests of logins, grantees and logged users share: a started server object in a server
// home (ServerHome.h) whose system database has the storage "REPLICA", a second copy of it that
// replicates grantees, and the directory storage "DS" on the fake directory driver, whose fixture
// file the test writes.
#pragma once

#include "server/tests/DriverTestSupport.h"
#include "server/tests/ServerHome.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SetUpFolderSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Log.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.GranteeService.h"
#include "server/object/Server.InitDB.h"
#include "server/session/Server.Session.h"
#include "server/services/Server.StorageService.Schema.h"
#include "server/object/Server.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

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
    TServerHome Home{{.Replica = true, .FakeDirectory = true}};
    TProgramFolders& Folders = Home.Folders;
    std::unique_ptr<TYRServer> Server;
    // Further lines of the configuration's section, set by a test before SetUp runs.
    QString ConfigLines;

    void SetUp() override {
        ASSERT_TRUE(Home.Ready());
        WriteDirectory({});
        Home.WriteConfig(ConfigLines);
        Server = std::make_unique<TYRServer>(QString());
        Server->Start();
    }
    void TearDown() override { Server.reset(); }

    // The directory's lines (see FakeDirectoryDriver.cpp), read at every statement.
    void WriteDirectory(const QStringList& ALines) {
        WriteFile(Home.DriversDir() + QStringLiteral("quorvane.fakedirectory.ini"),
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
};
