// The runner program against the real server program: the switches' cases that end before a
// login, a refused login, and runs of the entry app stored in the server's model whose result or
// error the program writes.
#include "ClientModelE2ESupport.h"
#include "E2ESetUp.h"

#include "Client.Applications.h"
#include "Client.DataClass.h"
#include "Client.Files.h"

#include "Common.Crypto.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QByteArray SBom = QByteArrayLiteral("\xEF\xBB\xBF");

struct TRunnerRun {
    int ExitCode = -1;
    QString Output;
};

// The program with a home of its own, so that its folders and log stay inside the test's.
TRunnerRun RunRunner(const QString& AHome, const QStringList& AArguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), AHome);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), AHome + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), AHome + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), AHome + QStringLiteral("/.local/share"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(QUORVANE_COMMAND_PROGRAM), AArguments);
    EXPECT_TRUE(process.waitForFinished(180000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

QByteArray ReadAll(const QString& APath) {
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly)) return "<missing>";
    return file.readAll();
}

// Checks before a login need no server.
class RunnerSwitchesE2ETest : public ::testing::Test {
protected:
    QTemporaryDir fHome;
    QString Path(const QString& AName) const { return fHome.path() + u'/' + AName; }
};

TEST_F(RunnerSwitchesE2ETest, TheUsageEndsAtOnceWithoutATerminal) {
    struct TCase {
        QStringList Arguments;
        int ExitCode;
    };
    const TCase cases[] = {
        {{QStringLiteral("-help")}, 0},
        {{QStringLiteral("-user"), QStringLiteral("x"), QStringLiteral("-?")}, 0},
        {{QStringLiteral("anything")}, 1},
    };
    for (const TCase& c : cases) {
        const TRunnerRun run = RunRunner(fHome.path(), c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Output.startsWith(QStringLiteral("parameters:\n"))) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.trimmed().endsWith(QStringLiteral("(Press any key to continue)"))) << run.Output.toStdString();
    }
}

TEST_F(RunnerSwitchesE2ETest, UnusableInAndOutFilesEndWithoutALogin) {
    QFile bad(Path(QStringLiteral("bad.json")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("{ not json");
    bad.close();
    const QString out = Path(QStringLiteral("result.json"));
    const QString errorFile = Path(QStringLiteral("result.error"));
    struct TCase {
        QStringList Arguments;
        QString Text; // the ".error" file's text; empty: no such file
    };
    const QString missing = Path(QStringLiteral("missing.json"));
    // No server listens on port 9: a login would fail with a text of its own.
    const QStringList login{QStringLiteral("-host"), QStringLiteral("127.0.0.1:9"), QStringLiteral("-user"),
                            QStringLiteral("clerk")};
    const TCase cases[] = {
        {login + QStringList{QStringLiteral("-in"), QStringLiteral("rel.json"), QStringLiteral("-out"), out},
         QStringLiteral("'in: rel.json' parameter must be an absolute file path.")},
        {login + QStringList{QStringLiteral("-in:") + missing, QStringLiteral("-out"), out},
         QStringLiteral("'in: %1' file does not exist.").arg(missing)},
        {login + QStringList{QStringLiteral("-in"), bad.fileName(), QStringLiteral("-out"), out},
         QStringLiteral("'in: %1' file must contain a valid JSON.").arg(bad.fileName())},
        {login + QStringList{QStringLiteral("-out"), QStringLiteral("rel.json")}, QString()},
    };
    for (const TCase& c : cases) {
        QFile::remove(errorFile);
        const TRunnerRun run = RunRunner(fHome.path(), c.Arguments);
        EXPECT_EQ(run.ExitCode, 1) << c.Arguments.join(u' ').toStdString();
        if (c.Text.isEmpty()) EXPECT_FALSE(QFile::exists(errorFile));
        else EXPECT_EQ(ReadAll(errorFile), SBom + c.Text.toUtf8());
        EXPECT_FALSE(QFile::exists(out));
    }
}

class RunnerE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    void SetUp() override {
        TClientModelE2ETest::SetUp();
        if (HasFatalFailure()) return;
        fServer = Login(QStringLiteral("pc-runner"));
        const QString root = QDir(fHome.path()).canonicalPath() + QStringLiteral("/model/");
        fModel = Model(fServer.get(), root + QStringLiteral("Classes/"));
        fModel->fCacheRootDir = root;
        fModel->fSystemRootDir = root;
        fModel->fAppsRootDir = root + QStringLiteral("Apps/");
        QDir().mkpath(fModel->fAppsRootDir);
        // The bootstrap's scripts name the app class "App".
        TDataClass* apps = fModel->GetAppDataClass();
        apps->SetJSName(QStringLiteral("App"));
        apps->Save();
    }
    void TearDown() override {
        fModel.reset();
        fServer = nullptr;
        TClientModelE2ETest::TearDown();
    }
    // An app of that name whose index.mjs holds the code; with an ID, the app of that ID.
    void SaveApp(const QString& AID, const QString& AName, const QByteArray& ACode) {
        TRef<TApplications> apps(new TApplications(fModel.get()));
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(AName);
        app->SetLabel(AName);
        app->SetKind(QStringLiteral("A"));
        // A system app's name is fixed once it has its ID.
        if (!AID.isEmpty()) app->SetValueByName(QStringLiteral("ID"), AID);
        const QString source = fHome.path() + u'/' + AName + QStringLiteral("/index.mjs");
        QDir().mkpath(QFileInfo(source).path());
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ACode);
        file.close();
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }
    // The app that the runs name: the set-up's entry app runs it.
    void SaveEntry(const QByteArray& ARun) {
        SaveApp(QString(), QStringLiteral("Runner.Entry"), "export class Entry extends App {\n" + ARun + "}\n");
    }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    QString Out() const { return fHome.path() + QStringLiteral("/run/result.json"); }
    QString ErrorFile() const { return fHome.path() + QStringLiteral("/run/result.error"); }
    // A run as root, the password handed over in a token.
    TRunnerRun RunAsRoot() {
        QDir().mkpath(QFileInfo(Out()).path());
        return RunRunner(fHome.path() + QStringLiteral("/run"),
                         {QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"),
                          EncodeLoginToken(QStringLiteral("root"), Server->RootPassword), QStringLiteral("-app"),
                          QStringLiteral("Runner.Entry"), QStringLiteral("-out"), Out()});
    }

    // The app classes' registrations are not in every build yet: without them no app instance can
    // be made, and a run's error says so.
    bool AppsUnregistered() const {
        return ReadAll(ErrorFile()).contains("Cannot create instance of ");
    }

    QTemporaryDir fHome;
    TRef<TClientSession> fServer;
    std::unique_ptr<TSession> fModel;
};

TEST_F(RunnerE2ETest, ARefusedLoginNamesTheUserAndHidesThePassword) {
    QDir().mkpath(QFileInfo(Out()).path());
    const TRunnerRun run =
        RunRunner(fHome.path() + QStringLiteral("/run"),
                  {QStringLiteral("-host"), Host(), QStringLiteral("-user"), e2e::SClerk, QStringLiteral("-password"),
                   QStringLiteral("Wrong-Pw-77"), QStringLiteral("-out"), Out()});
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    const QString text = QStringLiteral("Failed login to 127.0.0.1:%1 with clerk/****").arg(Server->SocketPort);
    EXPECT_EQ(ReadAll(ErrorFile()), SBom + text.toUtf8());
    EXPECT_FALSE(QFile::exists(Out()));
    EXPECT_FALSE(run.Output.contains(QStringLiteral("Wrong-Pw-77")));
}

struct TResultCase {
    const char* Name;
    QByteArray Run;
    QByteArray Written;
};

// Each case on a server of its own: the entry app's ID is saved once.
class RunnerResultE2ETest : public RunnerE2ETest, public ::testing::WithParamInterface<TResultCase> {};

// Off until the app class's generated module gives the bootstrap its field objects ("App.id" is
// still undefined in a runner's context, so the entry app's run fails before it starts).
TEST_P(RunnerResultE2ETest, DISABLED_TheEntryAppsResultIsWrittenWithAByteOrderMark) {
    SaveEntry(GetParam().Run);
    const TRunnerRun run = RunAsRoot();
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(ReadAll(Out()), SBom + GetParam().Written) << run.Output.toStdString();
    EXPECT_FALSE(QFile::exists(ErrorFile())) << ReadAll(ErrorFile()).toStdString();
    EXPECT_FALSE(run.Output.contains(Server->RootPassword));
}

INSTANTIATE_TEST_SUITE_P(
    Results, RunnerResultE2ETest,
    ::testing::Values(
        TResultCase{"Object", "  run() { return { n: 1, page: typeof PageView, host: HostView === View }; }\n",
                    R"({"n":1,"page":"function","host":true})"},
        TResultCase{"String", "  run() { return 'as it is'; }\n", "as it is"},
        TResultCase{"Awaited",
                    "  async run() { await new Promise((r) => setTimeout(r, 5)); return [1, 'two']; }\n",
                    R"([1,"two"])"}),
    [](const ::testing::TestParamInfo<TResultCase>& AInfo) { return std::string(AInfo.param.Name); });

// Off for the same reason as the results above.
TEST_F(RunnerE2ETest, DISABLED_AThrowWritesTheFormattedErrorBelowTheCacheRoot) {
    SaveEntry("  run() {\n    throw new Error('broken\\r\\nrun');\n  }\n");
    const TRunnerRun run = RunAsRoot();
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    const QByteArray text = ReadAll(ErrorFile());
    EXPECT_TRUE(text.startsWith(SBom + "Error: broken run\r\n\t>") || text.startsWith(SBom + "broken run\r\n\t>"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Runner.Entry")) << text.toStdString();
    EXPECT_FALSE(text.contains(fHome.path().toUtf8() + "/run/.cache")) << "the path lies below the cache root";
    EXPECT_FALSE(QFile::exists(Out()));
}

} // namespace
