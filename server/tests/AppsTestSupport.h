// What the tests of AI requests, app runs, web files and the server facts share: a started server
// object over the set-up's system database (GranteeTestSupport.h), whose app class SYS$APP is a
// document class below SYS$DATA, with the fake AI driver in its drivers folder and the channel
// tests' runner as the console runner "quorvane.command" of a program folder of the test's own,
// which records every start in its "runs" folder.
#pragma once

#include "server/tests/GranteeTestSupport.h"
#include "server/tests/SystemTablesTestSupport.h"

#include "server/services/Server.AIService.h"
#include "server/session/Server.Session.h"

#include "Common/Common.ZipProtected.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <memory>

// True once the condition holds, false when it did not within the time.
inline bool Eventually(const std::function<bool()>& ACondition, int AMilliseconds = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!ACondition()) {
        if (timer.elapsed() > AMilliseconds) return false;
        QThread::msleep(10);
    }
    return true;
}

// The channel tests' runner as the console runner "quorvane.command" of the folder, which records
// every start in the folder's "runs"; the runner path is put back, once the runs have ended, at the
// end.
class TRecordingRunner {
public:
    explicit TRecordingRunner(const QString& ADir) : Dir(ADir) {
        QDir().mkpath(Dir + QStringLiteral("runs"));
        QFile::link(QStringLiteral(QUORVANE_TEST_RUNNER), Dir + QStringLiteral("quorvane.command"));
        Environment().fCommandPath = Dir + QStringLiteral("quorvane.command");
    }
    ~TRecordingRunner() {
        TServerSession::WaitForAppRunners();
        Environment().fCommandPath = fSavedCommand;
    }
    TRecordingRunner(const TRecordingRunner&) = delete;
    TRecordingRunner& operator=(const TRecordingRunner&) = delete;

    // The runs recorded so far: file names of the "runs" folder ending in the suffix, oldest first.
    QStringList Runs(const QString& ASuffix) const {
        return QDir(Dir + QStringLiteral("runs"))
            .entryList({u'*' + ASuffix}, QDir::Files, QDir::Time | QDir::Reversed);
    }
    QString Recorded(const QString& AFile) const {
        return QString::fromUtf8(ReadFile(Dir + QStringLiteral("runs/") + AFile));
    }

    const QString Dir;

private:
    QString fSavedCommand = Environment().fCommandPath;
};

class TAppServerTest : public TGranteeServerTest {
protected:
    QString RunnerDir;
    std::unique_ptr<TRecordingRunner> fRunner;

    // The configuration the tests read, on top of the base one.
    virtual QString ExtraConfig() const {
        return QStringLiteral(
            "Port=8123\nAIDriver=quorvane.fakeai\nAIApiKey=sk-test-key\nAuthTokenTimeout=5\n"
            "CommandReadAccess=/srv/share dir/*; C:\\data\\in\\*\nCommandWriteAccess=/srv/out\\*\n");
    }

    void SetUp() override {
        TGranteeServerTest::SetUp();
        const QString drivers = Environment().fStorageDriverDir;
        QFile::link(QStringLiteral(QUORVANE_FAKE_AI_DRIVER), drivers + QStringLiteral("quorvane.fakeai.so"));
        QFile::link(QStringLiteral(QUORVANE_FAKE_AI_DRIVER_NOASK),
                    drivers + QStringLiteral("quorvane.fakeai.noask.so"));
        fRunner = std::make_unique<TRecordingRunner>(Folders.Path(QStringLiteral("runner/")));
        RunnerDir = fRunner->Dir;
        Restart(ExtraConfig());
    }
    void TearDown() override {
        fRunner.reset();
        TAIService::WaitForWorkers();
        TGranteeServerTest::TearDown();
    }

    // The server object started again with these lines added to the base configuration.
    void Restart(const QString& AExtraConfig) {
        Server.reset();
        Home.WriteConfig(ConfigLines + AExtraConfig);
        Server = std::make_unique<TYRServer>(QString());
        Server->Start();
        ASSERT_TRUE(Server->IsStarted());
    }

    // An app: its record and its SYS$APP row.
    void AddApp(const QString& AID, const QString& AName) {
        Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', '%2', 0)")
                .arg(AID, QString::fromUtf16(SAppClassID)));
        Sql(QStringLiteral("insert into SYS$APP (ID, NAME, FLAGS) values ('%1', '%2', 0)").arg(AID, AName));
    }
    // A system user with that password.
    void AddUser(const QString& AID, const QString& AName, const QString& APassword) {
        const TRef<IServerSession> root = RootSession(90);
        root->GranteeAdd(AID, AName, AName, {}, true, 1, {}, {}, {}, {}, 0);
        root->GranteeResetPassword(AID, CryptPassword(APassword));
    }
    // A logged-in session of that user with the security switch on.
    TRef<IServerSession> UserSession(int64_t ASessionID, const QString& AName, const QString& APassword) {
        TRef<IServerSession> session = NewSession(ASessionID);
        EXPECT_TRUE(Succeeded(Login(session, AName, APassword)));
        session->SetEnableSecurity(true);
        return session;
    }
    // A file of the version, its content archived; a bundle is a ZIP archive of the entries.
    void AddFile(const QString& AVersion, const QString& AName, const QByteArray& AContent, int AFlag = 0) {
        const QString local = Folders.Path(QStringLiteral("content%1").arg(++fFiles));
        WriteFile(local, AContent);
        QString archiveID;
        Server->GetSystemStorage()->GetFileStorage()->FileArchive(local, archiveID);
        Server->GetSession()->AcquireTransaction()->ExecuteSQL(
            {Server->GetSystemStorage()},
            QStringLiteral(
                "insert into SYS$DATA$F (ID, VER, NAME, BUILD, ARCHID, FLAG) values (:ID, :VER, :NAME, "
                "1, :ARCHID, :FLAG)"),
            {{QStringLiteral("ID"), QStringLiteral("F%1").arg(fFiles, 31, 10, QChar(u'0'))},
             {QStringLiteral("VER"), AVersion},
             {QStringLiteral("NAME"), AName},
             {QStringLiteral("ARCHID"), archiveID},
             {QStringLiteral("FLAG"), AFlag}});
    }
    QByteArray Bundle(std::initializer_list<std::pair<const char*, const char*>> AEntries) {
        const QString file = Folders.Path(QStringLiteral("bundle%1.zip").arg(++fFiles));
        TZipFile zip;
        zip.Open(file, TZipMode::zmWrite);
        for (const auto& [name, content] : AEntries)
            zip.Add(QByteArray(content), QLatin1String(name));
        zip.Close();
        return ReadFile(file);
    }

    // The set-up lets every user read SYS$APP; a system whose administrators took that away
    // answers only those they let in.
    void WithdrawEveryonesAppAccess() {
        Sql(QStringLiteral("delete from SYS$GRANTEE_RIGHTS where GRANTEE = "
                           "'0000000000000000000000000000000E' and ID = '%1'")
                .arg(QString::fromUtf16(SAppClassID)));
    }
    void StoreAcl(const QString& AID, const QString& AAcl) {
        Sql(QStringLiteral("insert into SYS$ACL (ID, ACL) values ('%1', '%2')").arg(AID, AAcl));
    }

    QStringList Runs(const QString& ASuffix) const { return fRunner->Runs(ASuffix); }
    QString Recorded(const QString& AFile) const { return fRunner->Recorded(AFile); }

private:
    int fFiles = 0;
};
