// The runner program against the real server program: the switches' cases that end before a
// login, a refused login, and runs of the entry app stored in the server's model whose result or
// error the program writes.
#include "Client/tests/ClientModelE2ESupport.h"
#include "Client/tests/ClientFakeServer.h"
#include "server/tests/e2e/E2ESetUp.h"
#include "Common/tests/TestProcess.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"

#include "Client/session/Session.LoginTokens.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.SharedMemory.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <sys/stat.h>
#include <initializer_list>
#include <utility>
#include <vector>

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

// The runner where the server finds it: in the run's program folder, whose log it writes; its
// operations are logged too.
QString RunnerProgram() {
    static const QString program = [] {
        QFile config(e2e::ProgramFolder() + QStringLiteral("quorvane.command.log.cfg"));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        config.write("[Log]\nLogLevel=[Error, Operation]\n");
        return e2e::ProgramFolder() + QStringLiteral("quorvane.command");
    }();
    return program;
}

// The program with a home of its own, so that its folders stay inside the test's. Started by fork
// and execve (RunTool), never QProcess, whose start ThreadSanitizer cannot follow.
TRunnerRun RunRunner(const QString& AHome, const QStringList& AArguments) {
    TToolOptions options;
    options.Environment = {{QStringLiteral("HOME"), AHome},
                           {QStringLiteral("XDG_CACHE_HOME"), AHome + QStringLiteral("/.cache")},
                           {QStringLiteral("XDG_CONFIG_HOME"), AHome + QStringLiteral("/.config")},
                           {QStringLiteral("XDG_DATA_HOME"), AHome + QStringLiteral("/.local/share")}};
    options.MergeErrors = true;
    options.TimeoutMs = 180000;
    const TToolResult run = RunTool(RunnerProgram(), AArguments, options);
    EXPECT_FALSE(run.TimedOut);
    return {run.ExitCode, QString::fromUtf8(run.Output)};
}

// A formatted error of a throw in the app Runner.<AApp>: the message, the module's path relative to
// the cache root with the position of the throw, then one line per frame below the throw's own,
// each with its function's name.
struct TPlace {
    const char* Position;
    const char* Function;
};
QRegularExpression ErrorPattern(const QString& AMessage, const QString& AApp, const char* AThrow,
                                std::initializer_list<TPlace> AFrames, const QString& ATail = {}) {
    const QString module = QStringLiteral("[^/\r\n][^\r\n]*/Runner/") + AApp + QStringLiteral("/index\\.mjs");
    QString pattern = QStringLiteral("^Uncaught Error: ") + QRegularExpression::escape(AMessage) +
                      QStringLiteral("\r\n\t>") + module + QStringLiteral("\\(") + QLatin1String(AThrow) +
                      QStringLiteral("\\)");
    for (const TPlace& frame : AFrames)
        pattern += QStringLiteral("\r\n\t>") + module + QStringLiteral("\\(") +
                   QLatin1String(frame.Position) + QStringLiteral("\\): ") + QLatin1String(frame.Function);
    return QRegularExpression(pattern + ATail + u'$');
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

TEST_F(RunnerSwitchesE2ETest, TheUsageEndsAtOnceAndAnUnknownSwitchEndsWithIt) {
    struct TCase {
        QStringList Arguments;
        int ExitCode;
        QString Before; // what comes before the usage
    };
    const TCase cases[] = {
        {{QStringLiteral("-help")}, 0, QString()},
        {{QStringLiteral("-user"), QStringLiteral("x"), QStringLiteral("-?")}, 0, QString()},
        {{QStringLiteral("anything")}, 1, QString()},
        {{QStringLiteral("-user"), QStringLiteral("x"), QStringLiteral("-usr"), QStringLiteral("y")},
         1,
         QStringLiteral("Unknown switch -usr\n")},
    };
    for (const TCase& c : cases) {
        const TRunnerRun run = RunRunner(fHome.path(), c.Arguments);
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.Output.startsWith(c.Before + QStringLiteral("parameters:\n")))
            << run.Output.toStdString();
        for (const char* name : {"-passwordstdin ", "-logintokenfile "})
            EXPECT_TRUE(run.Output.contains(QLatin1String(name))) << name;
        EXPECT_FALSE(run.Output.contains(QStringLiteral("Press any key"))) << "nothing waits for a key";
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

TEST_F(RunnerSwitchesE2ETest, AChannelOpenToOthersIsRefusedBeforeALogin) {
    const QString id = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    TProcessCommunicator channel(id);
    ASSERT_EQ(chmod(QFile::encodeName(QStringLiteral("/dev/shm/") + id).constData(), 0644), 0);
    const TRunnerRun run = RunRunner(fHome.path(), {QStringLiteral("-apprunner"), id, QStringLiteral("-host"),
                                                    QStringLiteral("127.0.0.1:9"), QStringLiteral("-user"),
                                                    QStringLiteral("clerk")});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Output.contains(QStringLiteral("Failed to create shared memory at \"%1\". Error: 13").arg(id)))
        << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains(QStringLiteral("Failed login")));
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

// A token the server issued to root, in a token file, logs the runner in in the password's place;
// once revoked it logs nobody in.
TEST_F(RunnerE2ETest, AnIssuedLoginTokenLogsTheRunnerInUntilItIsRevoked) {
    SaveEntry("  run() { return 'by token'; }\n");
    const QString token = IssueLoginToken(fServer.get(), 5, QStringLiteral("launcher"));
    const QString file = fHome.path() + QStringLiteral("/login.token");
    {
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(token.toUtf8());
    }
    ASSERT_EQ(chmod(QFile::encodeName(file).constData(), 0600), 0);
    QDir().mkpath(QFileInfo(Out()).path());
    const QStringList arguments{QStringLiteral("-host"), Host(), QStringLiteral("-logintokenfile"), file,
                                QStringLiteral("-app"), QStringLiteral("Runner.Entry"), QStringLiteral("-out"), Out()};
    const TRunnerRun run = RunRunner(fHome.path() + QStringLiteral("/run"), arguments);
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(ReadAll(Out()), SBom + QByteArray("by token"));

    EXPECT_TRUE(RevokeLoginToken(fServer.get(), token));
    QFile::remove(Out());
    const TRunnerRun refused = RunRunner(fHome.path() + QStringLiteral("/run"), arguments);
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output.toStdString();
    EXPECT_TRUE(ReadAll(ErrorFile()).contains(
        QStringLiteral("Failed login to 127.0.0.1:%1 with root/****").arg(Server->SocketPort).toUtf8()))
        << ReadAll(ErrorFile()).toStdString();
    EXPECT_FALSE(QFile::exists(Out()));
}

// A front on loopback that offers only TLS 1.1 and passes plain clients on to the server: the
// runner's handshake fails, and it neither opens nor logs in in the clear, so nothing runs.
TEST_F(RunnerE2ETest, AServerOfferingOnlyAnOlderTLSGetsNoPlainOpeningOrLogin) {
    SaveEntry("  run() { return 'ran'; }\n");
    ClientTests::TTLSRefusingPeer front(ClientTests::TTLSRefusingPeer::TAnswer::TLS11Only,
                                        Server->SocketPort);
    QDir().mkpath(QFileInfo(Out()).path());
    const TRunnerRun run = RunRunner(
        fHome.path() + QStringLiteral("/run"),
        {QStringLiteral("-host"), QStringLiteral("127.0.0.1:%1").arg(front.Port),
         QStringLiteral("-logintoken"), EncodeLoginToken(QStringLiteral("root"), Server->RootPassword),
         QStringLiteral("-app"), QStringLiteral("Runner.Entry"), QStringLiteral("-out"), Out()});
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_FALSE(QFile::exists(Out())) << ReadAll(Out()).toStdString();
    // The login's refusal, then why the connection failed.
    const QByteArray error = ReadAll(ErrorFile());
    EXPECT_TRUE(error.startsWith(
        SBom + QStringLiteral("Failed login to 127.0.0.1:%1 with root/****").arg(front.Port).toUtf8()))
        << error.toStdString();
    EXPECT_TRUE(
        run.Output.contains(QStringLiteral("TLS handshake with 127.0.0.1:%1 failed: ").arg(front.Port)))
        << run.Output.toStdString();
    EXPECT_GE(front.TLSHellos(), 1);
    EXPECT_EQ(front.PlainOpenings(), 0);
    EXPECT_FALSE(front.PlainBytes().contains("QUORvANe")) << front.PlainBytes().toStdString();
}

struct TResultCase {
    const char* Name;
    QByteArray Run;
    QByteArray Written;
};

// Each case on a server of its own: the entry app's ID is saved once.
class RunnerResultE2ETest : public RunnerE2ETest, public ::testing::WithParamInterface<TResultCase> {};

TEST_P(RunnerResultE2ETest, TheEntryAppsResultIsWrittenWithAByteOrderMark) {
    SaveEntry(GetParam().Run);
    const TRunnerRun run = RunAsRoot();
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(ReadAll(Out()), SBom + GetParam().Written) << run.Output.toStdString();
    EXPECT_FALSE(QFile::exists(ErrorFile())) << ReadAll(ErrorFile()).toStdString();
    EXPECT_FALSE(run.Output.contains(Server->RootPassword));
    // The log names the user and the run's folders in this order; the cache folder is the user's
    // below the system's.
    qsizetype at = 0;
    for (const char* label : {"  User: root\n", "  SystemUser: ", "  ApplicationDataDir: ", "  MyDocuments: ",
                              "  CacheRootDir: ", "  AppsRootDir: ", "  TempDir: ", "  LogDir: "}) {
        const qsizetype found = run.Output.indexOf(QLatin1String(label), at);
        ASSERT_NE(found, -1) << label << " after " << at << ": " << run.Output.toStdString();
        at = found;
    }
    EXPECT_TRUE(run.Output.contains(QStringLiteral("  CacheRootDir: ") + fHome.path() +
                                    QStringLiteral("/run/.cache/Quorvane/E2E/root/\n")))
        << run.Output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Results, RunnerResultE2ETest,
    ::testing::Values(
        TResultCase{"Object", "  run() { return { n: 1, page: typeof PageView, host: HostView === View }; }\n",
                    R"({"n":1,"page":"function","host":true})"},
        TResultCase{"String", "  run() { return 'as it is'; }\n", "as it is"},
        TResultCase{"CommandMode", "  run() { return [env.isCommandMode, UI.hwnd]; }\n", "[true,-1]"},
        TResultCase{"Awaited",
                    "  async run() { await new Promise((r) => setTimeout(r, 5)); return [1, 'two']; }\n",
                    R"([1,"two"])"},
        // A plain array of integers is written as bytes; one with an element that is no byte is
        // refused before its file is made.
        TResultCase{"PlainArrayBytes",
                    "  run() {\n"
                    "    const p = env.tmpdir + '/bytes.bin', q = env.tmpdir + '/refused.bin';\n"
                    "    __file.write(p, [0, 1, 2, 250, 255]);\n"
                    "    let m = '';\n"
                    "    try { __file.write(q, [1, 256]); } catch (e) { m = e.message; }\n"
                    "    return [Array.from(__file.read(p)), m, __file.exists(q)];\n"
                    "  }\n",
                    R"([[0,1,2,250,255],"File.write( path, data, options ): )"
                    R"(element 1 of the byte array is 256, not an integer from 0 to 255.",false])"}),
    [](const ::testing::TestParamInfo<TResultCase>& AInfo) { return std::string(AInfo.param.Name); });

// An app that has nothing to run (a view app, say) fails with a text that names it.
TEST_F(RunnerE2ETest, AnAppWithoutRunWritesAnErrorNamingIt) {
    SaveEntry("  get title() { return 'no run'; }\n");
    const TRunnerRun run = RunAsRoot();
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_TRUE(ReadAll(ErrorFile()).contains("App Runner.Entry has no run() method to run."))
        << ReadAll(ErrorFile()).toStdString();
    EXPECT_FALSE(QFile::exists(Out()));
}

TEST_F(RunnerE2ETest, AThrowWritesTheFormattedErrorBelowTheCacheRoot) {
    SaveEntry("  run() {\n    return this.fail();\n  }\n  fail() {\n    throw new Error('broken\\r\\nrun');\n  }\n");
    const TRunnerRun run = RunAsRoot();
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    // The message with its line break made a blank, the module's path relative to the cache root
    // with the place of the thrown error in fail(), then the frames below it: run(), and the entry
    // app's function that awaited it.
    const QByteArray bytes = ReadAll(ErrorFile());
    EXPECT_TRUE(bytes.startsWith(SBom));
    const QString text = QString::fromUtf8(bytes.mid(SBom.size()));
    EXPECT_TRUE(
        ErrorPattern(QStringLiteral("broken run"), QStringLiteral("Entry"), "6:10", {{"3:17", "run"}},
                     QStringLiteral(
                         "\r\n\t>[^\r\n]*/System/Internals/EntryApp/index\\.mjs\\([0-9]+:[0-9]+\\): runApp"))
            .match(text)
            .hasMatch())
        << text.toStdString();
    EXPECT_FALSE(QFile::exists(Out()));
}

// The runner's log beside it holds the run's start (the token hidden), its login and the error it
// reported, all under the runner's thread.
TEST_F(RunnerE2ETest, ARunsErrorLandsInTheLogAfterItsStartAndLogin) {
    const QString mark = QUuid::createUuid().toString(QUuid::Id128);
    SaveEntry("  run() { throw new Error('" + mark.toUtf8() + "'); }\n");
    const TRunnerRun run = RunAsRoot();
    if (AppsUnregistered()) GTEST_SKIP() << "no app classes registered";
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    const QString log =
        QString::fromUtf8(ReadAll(e2e::ProgramFolder() + QStringLiteral("quorvane.command.log")));
    const QRegularExpressionMatch error =
        QRegularExpression(QStringLiteral("\\] \\[([0-9]+)\\] ERROR: Uncaught Error: ") + mark).match(log);
    ASSERT_TRUE(error.hasMatch()) << log.right(4000).toStdString();
    const QString thread = QStringLiteral("] [") + error.captured(1) + QStringLiteral("] ");
    const qsizetype start =
        log.lastIndexOf(thread + QStringLiteral("quorvane.command "), error.capturedStart());
    ASSERT_GE(start, 0) << log.right(4000).toStdString();
    const QString started = log.mid(start, log.indexOf(u'\r', start) - start);
    EXPECT_TRUE(started.contains(
        QStringLiteral(" started: -host %1 -logintoken **** -app Runner.Entry -out ").arg(Host())))
        << started.toStdString();
    const QString login = thread + QStringLiteral("Logged in to %1 as root.").arg(Host());
    const qsizetype loggedIn = log.indexOf(login, start);
    EXPECT_TRUE(loggedIn > start && loggedIn < error.capturedStart()) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains(Server->RootPassword));
}

// The channel's server end in the test, the real runner at the other: the one app answers as its
// arguments' "kind" asks.
const QString SAnswerID = QStringLiteral("AA0000000000000000000000000000A1");
const QByteArray SAnswerApp = "export class Answer extends App {\n"
                              "  run() {\n"
                              "    const a = this.args;\n"
                              "    switch (a.kind) {\n"
                              "      case 'text': return 'x'.repeat(a.n);\n"
                              "      case 'http': return new HTTPResponse({ 'X-Long': 'h'.repeat(a.h) }, a.data);\n"
                              "      case 'throw': throw new Error('e'.repeat(a.n));\n"
                              "      case 'pid': return { pid: process.pid };\n"
                              "      default: return { kind: a.kind ?? null, size: (a.pad ?? '').length };\n"
                              "    }\n"
                              "  }\n"
                              "}\n";

class RunnerChannelE2ETest : public RunnerE2ETest {
protected:
    void SetUp() override {
        RunnerE2ETest::SetUp();
        if (HasFatalFailure()) return;
        SaveEntry("  run() { return 'ready'; }\n");
        SaveApp(SAnswerID, QStringLiteral("Runner.Answer"), SAnswerApp);
        // The runner inherits the test's environment: its home is the test's.
        for (const auto& [name, folder] : {std::pair{"HOME", ""}, std::pair{"XDG_CACHE_HOME", "/.cache"},
                                           std::pair{"XDG_CONFIG_HOME", "/.config"},
                                           std::pair{"XDG_DATA_HOME", "/.local/share"}}) {
            fSavedEnvironment.emplace_back(name, qgetenv(name));
            qputenv(name, (fHome.path() + QStringLiteral("/runner") + QLatin1String(folder)).toUtf8());
        }
        fID = QUuid::createUuid().toString(QUuid::Id128).toUpper();
        fChannel = std::make_unique<TProcessCommunicator>(fID);
        int error = 0;
        fBlock = TSharedMemory::Open(fID, sizeof(TSharedData), error);
        ASSERT_TRUE(fBlock) << error;
    }
    void TearDown() override {
        fChannel.reset();
        fBlock.reset();
        for (const auto& [name, value] : fSavedEnvironment) qputenv(name, value);
        RunnerE2ETest::TearDown();
    }
    const TSharedData& Block() const { return *static_cast<const TSharedData*>(fBlock->View()); }
    static QString Area(const char16_t* AArea) { return QString::fromUtf16(AArea); }
    // The command to the runner, logged in as root with the token it reads from its descriptor.
    void Send(const QString& ACommand, const QString& AArgs, QString* AResult, QString* AMeta, QString* AError) {
        fTokens << EncodeLoginToken(QStringLiteral("root"), Server->RootPassword);
        fChannel->SendCommand(e2e::ProgramFolder() + QStringLiteral("quorvane.command"),
                              {QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"), fTokens.last()},
                              ACommand, AArgs, true, AResult, AMeta, AError);
    }

    QString fID;
    std::unique_ptr<TProcessCommunicator> fChannel;
    std::unique_ptr<TSharedMemory> fBlock;
    std::vector<std::pair<const char*, QByteArray>> fSavedEnvironment;
    QStringList fTokens; // every token handed to the runner
};

TEST_F(RunnerChannelE2ETest, EachAnswerComesWithItsStatusInsideItsArea) {
    const QString longArgs = QStringLiteral("{\"pad\":\"%1\"}").arg(QString(131072, u'p'));
    struct TCase {
        const char* Name;
        QString Args;
        bool Meta; // content and metadata asked; else the content alone
        int Status;
        QString Result; // empty: only its length is checked
        qsizetype ResultSize;
        QString MetaText;
    };
    const TCase cases[] = {
        {"an object as JSON", QStringLiteral("{\"kind\":\"plain\"}"), false, TSharedData::ResultInMemory,
         QStringLiteral("{\"kind\":\"plain\",\"size\":0}"), 0, QString()},
        {"the area's length inline", QStringLiteral("{\"kind\":\"text\",\"n\":131072}"), false,
         TSharedData::ResultInMemory, QString(), 131072, QString()},
        {"one more through a file", QStringLiteral("{\"kind\":\"text\",\"n\":131073}"), false,
         TSharedData::ResultInFile, QString(), 131073, QString()},
        {"a response's data and headers apart", QStringLiteral("{\"kind\":\"http\",\"h\":2,\"data\":\"body\"}"), true,
         TSharedData::ResultInMemory, QStringLiteral("body"), 0, QStringLiteral("{\"X-Long\":\"hh\"}")},
        {"a response whole without metadata", QStringLiteral("{\"kind\":\"http\",\"h\":1,\"data\":\"body\"}"), false,
         TSharedData::ResultInMemory, QStringLiteral("{\"headers\":{\"X-Long\":\"h\"},\"data\":\"body\"}"), 0,
         QString()},
        {"metadata cut at its area", QStringLiteral("{\"kind\":\"http\",\"h\":9000,\"data\":\"d\"}"), true,
         TSharedData::ResultInMemory, QStringLiteral("d"), 0, QStringLiteral("{\"X-Long\":\"") + QString(8181, u'h')},
        {"arguments through a file", longArgs, false, TSharedData::ResultInMemory,
         QStringLiteral("{\"kind\":null,\"size\":131072}"), 0, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QString result, meta, error;
        Send(SAnswerID, c.Args, &result, c.Meta ? &meta : nullptr, &error);
        EXPECT_EQ(error, QString());
        EXPECT_EQ(int(Block().Status), c.Status);
        if (c.Result.isEmpty()) EXPECT_EQ(result.size(), c.ResultSize);
        else EXPECT_EQ(result, c.Result);
        EXPECT_EQ(meta, c.MetaText);
        if (c.Status == TSharedData::ResultInFile) {
            EXPECT_FALSE(QFile::exists(Area(Block().Result)));
        }
        if (Block().Flags & TSharedData::ArgsInFile) {
            EXPECT_TRUE(Area(Block().Args).startsWith(QDir::tempPath())) << Area(Block().Args).toStdString();
            EXPECT_FALSE(QFile::exists(Area(Block().Args))) << "the runner deletes the file it has read";
        }
    }
}

TEST_F(RunnerChannelE2ETest, ARefusedLoginIsTheCommandsErrorAndHidesThePassword) {
    QString result, error;
    fTokens << EncodeLoginToken(e2e::SClerk, QStringLiteral("Wrong-Pw-77"));
    fChannel->SendCommand(e2e::ProgramFolder() + QStringLiteral("quorvane.command"),
                          {QStringLiteral("-host"), Host(), QStringLiteral("-logintoken"), fTokens.last()}, SAnswerID,
                          QStringLiteral("{}"), true, &result, nullptr, &error);
    EXPECT_EQ(error, QStringLiteral("Failed login to 127.0.0.1:%1 with clerk/****").arg(Server->SocketPort));
    EXPECT_EQ(result, QString());
    EXPECT_FALSE(e2e::AllLogs(*Server).contains("Wrong-Pw-77"));
}

TEST_F(RunnerChannelE2ETest, AFailedRunAnswersItsFormattedErrorCutAtTheAreaAndQuitEndsTheRunner) {
    QString result, error;
    Send(SAnswerID, QStringLiteral("{\"kind\":\"throw\",\"n\":3}"), &result, nullptr, &error);
    EXPECT_EQ(int(Block().Status), TSharedData::ErrorInMemory);
    // The throw is the place; the host called run() itself, so no frame lies below it.
    EXPECT_TRUE(
        ErrorPattern(QStringLiteral("eee"), QStringLiteral("Answer"), "7:20", {}).match(error).hasMatch())
        << error.toStdString();
    EXPECT_EQ(result, QString());
    Send(SAnswerID, QStringLiteral("{\"kind\":\"throw\",\"n\":140000}"), &result, nullptr, &error);
    EXPECT_EQ(int(Block().Status), TSharedData::ErrorInMemory);
    EXPECT_EQ(error.size(), TSharedData::InMemoryLimit);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Uncaught Error: eee")));

    const pid_t pid = pid_t(Block().Pid);
    ASSERT_NE(pid, 0);
    Send(QStringLiteral("QUIT"), QString(), nullptr, nullptr, nullptr);
    EXPECT_EQ(int(Block().Status), TSharedData::Terminate);
    // The runner logs out and leaves the channel: no runner attached, status 5.
    for (int i = 0; i < 600 && kill(pid, 0) == 0; ++i) QThread::msleep(50);
    EXPECT_NE(kill(pid, 0), 0) << "the runner has ended";
    EXPECT_EQ(Block().Pid, 0u);
    EXPECT_EQ(int(Block().Status), TSharedData::Terminate);
    // The password reached the runner in a token on its descriptor; no log shows either.
    const QByteArray logs = e2e::AllLogs(*Server);
    for (const QByteArray& form : e2e::PasswordForms(QStringLiteral("root"), Server->RootPassword))
        EXPECT_FALSE(logs.contains(form)) << "a password form in the logs";
    for (const QString& token : fTokens) EXPECT_FALSE(logs.contains(token.toUtf8())) << "a token in the logs";
}

TEST_F(RunnerE2ETest, TheServersRunsGoThroughTheRealRunnerWhoseCommandLineHoldsNoSecret) {
    // A one-shot run of the failing app goes through the set-up's entry app, which runs it.
    SaveApp(SAnswerID, QStringLiteral("Runner.Answer"), SAnswerApp);
    SaveApp(QString(), QStringLiteral("Runner.Fail"),
            "export class Fail extends App {\n  run() { throw new Error('the named app failed'); }\n}\n");

    QString result, meta;
    const auto runnerPid = [&] {
        fServer->AppRun(SAnswerID, QStringLiteral("Runner.Answer"), QStringLiteral("{\"kind\":\"pid\"}"), QString(), true,
                        &result, &meta);
        return QJsonDocument::fromJson(result.toUtf8()).object().value(QStringLiteral("pid")).toInt();
    };
    // The runner is the first process of a namespace of its own; outside it has another pid.
    EXPECT_EQ(runnerPid(), 1) << result.toStdString();
    const std::vector<pid_t> runners = e2e::RunnerPids(Server->SocketPort);
    ASSERT_EQ(runners.size(), 1u);
    const pid_t pid = runners.front();
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    const QList<QByteArray> argv = cmdline.readAll().split('\0');
    const qsizetype token = argv.indexOf("-logintoken");
    ASSERT_NE(token, -1);
    EXPECT_EQ(argv.value(token + 1), QByteArray("fd:3"));
    EXPECT_TRUE(argv.contains("-apprunner"));
    for (const QByteArray& form : e2e::PasswordForms(QStringLiteral("root"), Server->RootPassword))
        for (const QByteArray& argument : argv)
            EXPECT_FALSE(argument.contains(form)) << argument.toStdString();

    // The next waiting run is answered by the same runner, the metadata apart.
    fServer->AppRun(SAnswerID, QStringLiteral("Runner.Answer"),
                    QStringLiteral("{\"kind\":\"http\",\"h\":1,\"data\":\"d\"}"), QString(), true, &result,
                    &meta);
    EXPECT_EQ(result, QStringLiteral("d"));
    EXPECT_EQ(meta, QStringLiteral("{\"X-Long\":\"h\"}"));
    EXPECT_EQ(e2e::RunnerPids(Server->SocketPort), runners);

    // A one-shot run that fails leaves its error line, naming the app, in the server's log.
    fServer->AppRun(QString(), QStringLiteral("Runner.Fail"), QStringLiteral("{}"), QString(), false, nullptr,
                    nullptr);
    QByteArray logs;
    for (int i = 0; i < 1200 && !logs.contains("App Runner.Fail failed: "); ++i) {
        QThread::msleep(50);
        logs = e2e::AllLogs(*Server);
    }
    EXPECT_TRUE(logs.contains("App Runner.Fail failed: Uncaught Error: the named app failed"))
        << logs.right(3000).toStdString();
    for (const QByteArray& form : e2e::PasswordForms(QStringLiteral("root"), Server->RootPassword))
        EXPECT_FALSE(logs.contains(form)) << "a password form in the logs";
}

} // namespace
