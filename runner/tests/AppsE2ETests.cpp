// Apps from outside, on a server whose database only "quorvane.server -initdatabase" made: the
// example package installed by the installer, its app run by the runner from the command line
// ("-in", "-out", ".error"), through the server's "/app" (waiting and one-shot runs) and by the
// scheduler; bad input with its texts; killed runners, a restarted and a stopped server; and no
// password or token in any log, output, result or command line. Every program is stopped by pid.
#include "E2ESupport.h"

#include "Common.Crypto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace e2e;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& AText, std::ostream* AOut) {
    *AOut << '"' << AText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QByteArray SBom = QByteArrayLiteral("\xEF\xBB\xBF");
const QString SExample = QStringLiteral(QUORVANE_SOURCE_DIR "/examples/first-app");
const QString SAppName = QStringLiteral("FirstApp.Contacts");
const QString SClerkPassword = QStringLiteral("Apps-clerk-Pw-5119");

QString ReadText(const QString& APath) {
    return QString::fromUtf8(ReadFile(APath));
}

// The JSON object of a file written with a byte-order mark; empty when the file lacks the mark.
QJsonObject BomJson(const QString& APath) {
    const QByteArray bytes = ReadFile(APath);
    if (!bytes.startsWith(SBom)) return {};
    return QJsonDocument::fromJson(bytes.mid(SBom.size())).object();
}

// Waits up to ASeconds for the condition.
template <typename F>
bool WaitFor(F ACondition, int ASeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The pids of the running runner programs whose command line names this server's port.
std::vector<pid_t> Runners(uint16_t APort) {
    std::vector<pid_t> pids;
    const QByteArray host = "127.0.0.1:" + QByteArray::number(APort);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        const QByteArray line = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QList<QByteArray> argv = line.split('\0');
        if (argv.isEmpty() || !argv.front().endsWith("quorvane.command")) continue;
        if (argv.contains(host) && argv.contains("-apprunner")) pids.push_back(pid);
    }
    return pids;
}

class AppsE2ETest : public TServerTest {
protected:
    void SetUp() override {
        SetUpKind = TSetUp::System;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fHome.isValid());
        fRoot = KeptSession();
    }
    void TearDown() override {
        fRoot.reset();
        TServerTest::TearDown();
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    QString Path(const QString& AName) const { return fHome.path() + u'/' + AName; }
    // A root's client that keeps its session with the cookie, as a browser does: its session
    // keeps its runner between runs.
    std::unique_ptr<THttpClient> KeptSession() const {
        std::unique_ptr<THttpClient> client = Http(RootCredentials());
        client->KeepSession();
        EXPECT_EQ(client->Get("/keepalive").Status, 200);
        return client;
    }
    // The runner's and the installer's home: their logs and caches stay in it.
    TToolOptions ClientOptions(const QByteArray& AInput) const {
        TToolOptions options;
        options.Input = AInput;
        options.MergeErrors = true;
        options.TimeoutMs = 180000;
        options.Environment = HomeEnvironment(Path(QStringLiteral("client")));
        return options;
    }
    // The logs of the runner and the installer: beside their programs (a build's folder is no
    // folder of installed programs) and in their home.
    QByteArray ClientLogs() const {
        QByteArray logs;
        for (const char* program : {QUORVANE_COMMAND_PROGRAM, QUORVANE_INSTALL_PROGRAM})
            logs += ReadFile(QString::fromUtf8(program) + QStringLiteral(".log"));
        QDirIterator it(Path(QStringLiteral("client")), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            logs += ReadFile(it.next());
        return logs;
    }
    void Remember(const TToolResult& AResult, const QStringList& AArguments) {
        fOutputs += AResult.Output + '\n' + AArguments.join(u' ').toUtf8() + '\n';
    }

    // The repository's install script with the built installer, the password on standard input.
    TToolResult Install(const QString& AFolder, const QString& AUser = QStringLiteral("root"),
                        const QString& APassword = {}) {
        const QStringList arguments{QStringLiteral("-host"), Host(), QStringLiteral("-user"), AUser, AFolder};
        const QString password = APassword.isEmpty() ? Server->RootPassword : APassword;
        TToolOptions options = ClientOptions(password.toUtf8() + '\n');
        options.Environment.emplace_back(QStringLiteral("QUORVANE_INSTALL_TOOL"), QStringLiteral(QUORVANE_INSTALL_PROGRAM));
        TToolResult result = RunTool(QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/install-app"), arguments, options);
        Remember(result, arguments);
        return result;
    }
    void InstallExample() {
        const TToolResult installed = Install(SExample);
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    }

    // The runner from the command line as the user, its password on standard input.
    TToolResult RunApp(const QStringList& AArguments, const QString& AUser = QStringLiteral("root"),
                       const QString& APassword = {}) {
        const QStringList arguments =
            QStringList{QStringLiteral("-host"), Host(), QStringLiteral("-user"), AUser, QStringLiteral("-passwordstdin")} +
            AArguments;
        const QString password = APassword.isEmpty() ? Server->RootPassword : APassword;
        TToolResult result =
            RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments, ClientOptions(password.toUtf8() + '\n'));
        Remember(result, arguments);
        return result;
    }

    // The app's REST run ("/app/<name with "/" for ".">") with the arguments' JSON as the body:
    // POST waits for the result (the answer's body), PUT starts a one-shot run. On another thread
    // than the test's, through a client of its own (AClient).
    THttpAnswer AppOverHttp(const QString& AName, const QJsonObject& AArgs, bool AWait = true,
                            THttpClient* AClient = nullptr) {
        const QByteArray path = "/app/" + QString(AName).replace(u'.', u'/').toUtf8();
        THttpAnswer answer = (AClient ? AClient : fRoot.get())
                                 ->Send(AWait ? "POST" : "PUT", path, QJsonDocument(AArgs).toJson(QJsonDocument::Compact),
                                        "application/json");
        if (!AClient) fOutputs += answer.Body + '\n';
        return answer;
    }
    // A waiting run on a thread of its own; its answer once joined.
    struct TBackgroundRun {
        std::unique_ptr<THttpClient> Client;
        THttpAnswer Answer;
        std::thread Thread;
    };
    std::unique_ptr<TBackgroundRun> RunInBackground(const QString& AName, const QJsonObject& AArgs) {
        auto run = std::make_unique<TBackgroundRun>();
        run->Client = KeptSession();
        TBackgroundRun* raw = run.get();
        run->Thread = std::thread([this, raw, AName, AArgs] { raw->Answer = AppOverHttp(AName, AArgs, true, raw->Client.get()); });
        return run;
    }
    THttpAnswer Join(TBackgroundRun& ARun) {
        ARun.Thread.join();
        fOutputs += ARun.Answer.Body + '\n';
        return ARun.Answer;
    }

    // The records of a class over HTTP, each as "FIELD=value" pairs of the fields asked for.
    QStringList Rows(const QString& AClass, const QStringList& AFields, const QString& ABatch = {}) {
        const THttpAnswer answer = fRoot->Post("/record/read", Form({{"CLS", AClass}}));
        EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
        QStringList rows;
        for (const auto& value : Records(answer)) {
            const QJsonObject record = value.toObject();
            if (!ABatch.isEmpty() && record.value(QStringLiteral("BATCH")).toString() != ABatch) continue;
            QStringList row;
            for (const QString& field : AFields)
                row << field + u'=' + record.value(field).toVariant().toString();
            rows << row.join(u' ');
        }
        rows.sort();
        return rows;
    }

    // A second user without rights on the app's classes.
    void AddClerk() {
        const THttpAnswer added = fRoot->Post(
            "/grantee/add", Form({{"ID", QStringLiteral("A0000000000000000000000000000A81")},
                                  {"NAME", QStringLiteral("clerk")}, {"LABEL", QStringLiteral("Clerk")},
                                  {"DSDN", QString()}, {"ENABLED", QStringLiteral("true")}, {"TYP", QStringLiteral("1")},
                                  {"DESCRIPTION", QString()}, {"OCCUPATION", QString()}, {"TITLE", QString()},
                                  {"EMAIL", QString()}, {"LOCKPER", QStringLiteral("0")}, {"PWD", SClerkPassword}}));
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    }

    // Nothing the run showed holds a secret: the root's password (in every form), the clerk's, or
    // a login token of either.
    void ExpectNoSecrets() {
        QByteArray everything = AllLogs(*Server) + ClientLogs() + fOutputs;
        QDirIterator it(fHome.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The set-up's password file is the one place the password belongs.
            if (!file.endsWith(QLatin1String("/server.root-password"))) everything += ReadFile(file);
        }
        std::vector<QByteArray> secrets = PasswordForms(QStringLiteral("root"), Server->RootPassword);
        secrets.push_back(SClerkPassword.toUtf8());
        for (const QByteArray& secret : secrets)
            EXPECT_FALSE(everything.contains(secret)) << "a secret shows: " << secret.toStdString();
        EXPECT_FALSE(everything.contains("-password ")) << "no password on a command line";
    }

    QTemporaryDir fHome;
    std::unique_ptr<THttpClient> fRoot;
    QByteArray fOutputs;
};

// ----- the installer -----

TEST_F(AppsE2ETest, TheInstallerBringsTheExamplesClassesAndAppOntoTheServer) {
    const TToolResult installed = Install(SExample);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    EXPECT_TRUE(installed.Output.contains("class FA_CONTACT: saved, attached to SYSTEM")) << installed.Output.toStdString();
    EXPECT_TRUE(installed.Output.contains("class FA_LETTER: saved, attached to SYSTEM"));
    EXPECT_TRUE(installed.Output.contains("app FirstApp.Contacts: saved with 2 files"));

    // The classes have their tables: a record added over HTTP reads back.
    const THttpAnswer added = fRoot->Post(
        "/record/add", Form({{"CLS", QStringLiteral("FA_CONTACT")}, {"ID", QStringLiteral("C81")},
                             {"fields", QStringLiteral(R"([{"name":"PERSON","value":"Ida"},{"name":"AMOUNT","value":3},)"
                                                       R"({"name":"BATCH","value":"by-hand"}])")}}));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("AMOUNT")}),
              QStringList{QStringLiteral("PERSON=Ida AMOUNT=3")});
    EXPECT_EQ(Rows(QStringLiteral("FA_LETTER"), {QStringLiteral("TITLE")}), QStringList());
    // The app with its files.
    QStringList apps = Rows(QStringLiteral("SYS$APP"), {QStringLiteral("NAME"), QStringLiteral("TYP")});
    EXPECT_TRUE(apps.contains(QStringLiteral("NAME=FirstApp.Contacts TYP=A"))) << apps.join(u'|').toStdString();
    ExpectNoSecrets();
}

TEST_F(AppsE2ETest, TheInstallerRefusesBadPackagesAndChangesNothing) {
    // A package whose second class lacks its definition, and the example installed twice.
    const QString broken = Path(QStringLiteral("broken"));
    ASSERT_TRUE(RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), SExample, broken}).Succeeded());
    QFile::remove(broken + QStringLiteral("/classes/FA_LETTER/class.xml"));
    const QString empty = Path(QStringLiteral("empty"));
    QDir().mkpath(empty);
    struct TCase {
        const char* Name;
        QString Folder;
        QString User;
        QString Password;
        QString Text;
    };
    const TCase cases[] = {
        {"missing folder", Path(QStringLiteral("nowhere")), QStringLiteral("root"), QString(),
         QStringLiteral("The package folder %1 does not exist.").arg(Path(QStringLiteral("nowhere")))},
        {"no package", empty, QStringLiteral("root"), QString(),
         QStringLiteral("The folder holds no package (no \"package.json\" with a name).")},
        {"class without definition", broken, QStringLiteral("root"), QString(),
         QStringLiteral("The package's class FA_LETTER has no definition (\"classes/FA_LETTER/class.xml\").")},
        {"refused login", SExample, QStringLiteral("root"), QStringLiteral("Wrong-Pw-81"),
         QStringLiteral("Failed login to %1 with root/****").arg(Host())},
    };
    for (const TCase& c : cases) {
        const TToolResult run = Install(c.Folder, c.User, c.Password);
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_TRUE(run.Output.contains(c.Text.toUtf8())) << c.Name << ": " << run.Output.toStdString();
        EXPECT_FALSE(run.Output.contains("Wrong-Pw-81")) << c.Name;
    }
    const QStringList apps = Rows(QStringLiteral("SYS$APP"), {QStringLiteral("NAME")});
    EXPECT_FALSE(apps.contains(QStringLiteral("NAME=FirstApp.Contacts"))) << "nothing of the broken package";
    EXPECT_EQ(fRoot->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}})).Status, 500)
        << "no class of a refused package";

    InstallExample();
    const TToolResult again = Install(SExample);
    EXPECT_EQ(again.ExitCode, 1);
    EXPECT_TRUE(again.Output.contains("The class FA_CONTACT exists on the server already; nothing was installed."))
        << again.Output.toStdString();
    ExpectNoSecrets();
}

// ----- runs from the command line -----

TEST_F(AppsE2ETest, ARunFromTheCommandLineWritesTheResultAndASecondSessionSeesItsRecords) {
    InstallExample();
    const QString in = Path(QStringLiteral("in.json"));
    QJsonObject args = QJsonDocument::fromJson(ReadFile(SExample + QStringLiteral("/args.json"))).object();
    args.insert(QStringLiteral("batch"), QStringLiteral("cli"));
    WriteFile(in, QJsonDocument(args).toJson());
    const QString out = Path(QStringLiteral("run/result.json"));
    QDir().mkpath(Path(QStringLiteral("run")));
    const TToolResult run =
        RunApp({QStringLiteral("-app"), SAppName, QStringLiteral("-in"), in, QStringLiteral("-out"), out});
    EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString() << ReadText(Path(QStringLiteral("run/result.error"))).toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("run/result.error"))));
    ASSERT_TRUE(ReadFile(out).startsWith(SBom)) << "the result is written with a byte-order mark";
    const QJsonObject result = BomJson(out);
    EXPECT_EQ(result.value(QStringLiteral("batch")).toString(), QStringLiteral("cli"));
    EXPECT_EQ(result.value(QStringLiteral("added")).toInt(), 4);
    // The condition (at least 10) and the sort (largest first), with the class script's summary.
    const QJsonArray read = result.value(QStringLiteral("read")).toArray();
    QStringList summaries;
    for (const auto& row : read)
        summaries << row.toObject().value(QStringLiteral("summary")).toString() + u'=' +
                         QString::number(row.toObject().value(QStringLiteral("amount")).toInt());
    EXPECT_EQ(summaries, (QStringList{QStringLiteral("Anna (Graz)=42"), QStringLiteral("Dora (Graz)=25"),
                                      QStringLiteral("Cleo (Wels)=19")}));
    const QJsonObject letter = result.value(QStringLiteral("letter")).toObject();
    EXPECT_EQ(letter.value(QStringLiteral("version")).toString(), QStringLiteral("1.1"));
    const QJsonObject scope = result.value(QStringLiteral("scope")).toObject();
    EXPECT_EQ(scope.value(QStringLiteral("rolledBack")).toInt(), 0);
    EXPECT_EQ(scope.value(QStringLiteral("committed")).toInt(), 2);

    // A second session over HTTP sees exactly that.
    const QStringList fields{QStringLiteral("PERSON"), QStringLiteral("AMOUNT")};
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), fields, QStringLiteral("cli")),
              (QStringList{QStringLiteral("PERSON=Anna AMOUNT=42"), QStringLiteral("PERSON=Bert AMOUNT=7"),
                           QStringLiteral("PERSON=Cleo AMOUNT=19"), QStringLiteral("PERSON=Dora AMOUNT=25")}));
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), fields, QStringLiteral("cli-rolled-back")), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), fields, QStringLiteral("cli-committed")),
              (QStringList{QStringLiteral("PERSON=Carl AMOUNT=4"), QStringLiteral("PERSON=Cora AMOUNT=3")}));
    EXPECT_EQ(Rows(QStringLiteral("FA_LETTER"), {QStringLiteral("TITLE"), QStringLiteral("MAJOR"), QStringLiteral("MINOR")}),
              QStringList{QStringLiteral("TITLE=Welcome letter MAJOR=1 MINOR=1")});
    ExpectNoSecrets();
}

TEST_F(AppsE2ETest, BadRunsFromTheCommandLineEndWithTheirErrorFiles) {
    InstallExample();
    QDir().mkpath(Path(QStringLiteral("run")));
    const QString out = Path(QStringLiteral("run/result.json"));
    const QString error = Path(QStringLiteral("run/result.error"));
    const QString in = Path(QStringLiteral("bad-args.json"));
    // A list argument that is no JSON makes the app throw.
    WriteFile(in, R"({"contacts": "[not json"})");
    struct TCase {
        const char* Name;
        QStringList Arguments;
        QString User;
        QString Password;
        QString ErrorText; // what ".error" begins with
    };
    const TCase cases[] = {
        {"throwing app", {QStringLiteral("-app"), SAppName, QStringLiteral("-in"), in, QStringLiteral("-out"), out},
         QStringLiteral("root"), QString(), QStringLiteral("Uncaught SyntaxError")},
        {"unknown app", {QStringLiteral("-app"), QStringLiteral("FirstApp.Nowhere"), QStringLiteral("-out"), out},
         QStringLiteral("root"), QString(), QString()},
    };
    for (const TCase& c : cases) {
        QFile::remove(error);
        const TToolResult run = RunApp(c.Arguments, c.User, c.Password);
        EXPECT_EQ(run.ExitCode, 1) << c.Name << ": " << run.Output.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.Name;
        const QByteArray text = ReadFile(error);
        EXPECT_TRUE(text.startsWith(SBom + c.ErrorText.toUtf8())) << c.Name << ": " << text.toStdString();
        if (QLatin1String(c.Name) == QLatin1String("unknown app")) {
            EXPECT_TRUE(text.contains("FirstApp.Nowhere"));
        }
        if (QLatin1String(c.Name) == QLatin1String("throwing app")) {
            EXPECT_TRUE(text.contains("\r\n\t>"));
        }
    }
    ExpectNoSecrets();
}

// ----- runs through the server -----

TEST_F(AppsE2ETest, WaitingRunsAnswerTheResultThroughOneRunner) {
    InstallExample();
    const THttpAnswer first = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("wait-1")}});
    ASSERT_EQ(first.Status, 200) << first.Body.toStdString();
    const QJsonObject result = first.Json();
    EXPECT_EQ(result.value(QStringLiteral("batch")).toString(), QStringLiteral("wait-1"));
    EXPECT_EQ(result.value(QStringLiteral("added")).toInt(), 3);
    const std::vector<pid_t> runners = Runners(Server->SocketPort);
    ASSERT_EQ(runners.size(), 1u);
    // The runner's command line holds the token's descriptor, never a secret.
    const QByteArray argv = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(runners.front()));
    EXPECT_TRUE(argv.contains(QByteArray("-logintoken\0fd:3", 16)));
    fOutputs += argv;

    const THttpAnswer second = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("wait-2")}});
    ASSERT_EQ(second.Status, 200) << second.Body.toStdString();
    EXPECT_EQ(Runners(Server->SocketPort), runners) << "the second run reuses the runner";
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON")}, QStringLiteral("wait-2")).size(), 3);
    ExpectNoSecrets();
}

TEST_F(AppsE2ETest, AOneShotRunsRecordsAppearAndItsFilesGo) {
    InstallExample();
    const QString temp = Server->Home.path();
    const auto files = [&] {
        QStringList found;
        QDirIterator it(temp, {QStringLiteral("*.in"), QStringLiteral("*.out"), QStringLiteral("*.error")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString file = it.next(); file != Server->OutputFile()) found << file;
        return found;
    };
    const THttpAnswer started = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("once")}}, false);
    ASSERT_EQ(started.Status, 200) << started.Body.toStdString();
    EXPECT_TRUE(WaitFor([&] { return Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON")}, QStringLiteral("once")).size() == 3; }, 60));
    EXPECT_TRUE(WaitFor([&] { return files().isEmpty(); }, 30)) << files().join(u' ').toStdString();
    ExpectNoSecrets();
}

// What is refused before any run: a login the server refuses (the runner's ".error" names the
// user, never the password) and an app the server does not know.
TEST_F(AppsE2ETest, ARefusedLoginAndAnUnknownAppEndBeforeAnyRun) {
    InstallExample();
    AddClerk();
    QDir().mkpath(Path(QStringLiteral("run")));
    const QString out = Path(QStringLiteral("run/result.json"));
    const TToolResult refused =
        RunApp({QStringLiteral("-app"), SAppName, QStringLiteral("-out"), out}, QStringLiteral("clerk"),
               QStringLiteral("Wrong-Pw-81"));
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output.toStdString();
    const QString text = QStringLiteral("Failed login to %1 with clerk/****").arg(Host());
    EXPECT_EQ(ReadFile(Path(QStringLiteral("run/result.error"))), SBom + text.toUtf8());
    EXPECT_TRUE(ClientLogs().contains(text.toUtf8())) << "the runner's log says it too";
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(refused.Output.contains("Wrong-Pw-81"));

    // The socket protocol's "/app" answers the request's own text; the REST path answers not found.
    const auto client = Server->Client();
    ASSERT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
    const TRef<TParameters> unknown = client->Call(QStringLiteral("/app"), {{"ID", QString()}, {"NAME", QStringLiteral("FirstApp.Nowhere")}, {"args", QStringLiteral("{}")}});
    EXPECT_EQ(ErrorOf(*unknown), QStringLiteral("Cannot run app FirstApp.Nowhere because it does not exist."));
    EXPECT_EQ(AppOverHttp(QStringLiteral("FirstApp.Nowhere"), {}).Status, 404);
    EXPECT_TRUE(Runners(Server->SocketPort).empty()) << "no runner for a run that cannot be";
    ExpectNoSecrets();
}

TEST_F(AppsE2ETest, BadServerRunsAnswerTheirTexts) {
    InstallExample();
    const THttpAnswer throwing = AppOverHttp(SAppName, {{QStringLiteral("contacts"), QStringLiteral("[not json")}});
    EXPECT_EQ(throwing.Status, 500);
    EXPECT_TRUE(throwing.Body.contains("SyntaxError")) << throwing.Body.toStdString();
    EXPECT_TRUE(throwing.Body.contains("\r\n\t>") || throwing.Body.contains("\\u000d\\u000a\\u0009>"))
        << "the formatted error with its frames: " << throwing.Body.toStdString();
    ExpectNoSecrets();
}

// An app beside the example's, in a package of its own: it adds a contact inside a scope that it
// never closes and waits for ever. With "hang" other than "always" a run that finds the batch's
// marker (a committed add made before the scope) answers at once.
void WriteHangingPackage(const QString& AFolder) {
    const QString app = AFolder + QStringLiteral("/apps/FirstApp.Hanging");
    QDir().mkpath(app);
    ASSERT_TRUE(QFile::copy(SExample + QStringLiteral("/package.json"), AFolder + QStringLiteral("/package.json")));
    ASSERT_TRUE(QFile::copy(SExample + QStringLiteral("/apps/FirstApp.Contacts/contacts.mjs"), app + QStringLiteral("/contacts.mjs")));
    WriteFile(AFolder + QStringLiteral("/apps.json"), "[FirstApp.Hanging]");
    QByteArray record = ReadFile(SExample + QStringLiteral("/apps/FirstApp.Contacts.json"));
    record.replace("FirstApp.Contacts", "FirstApp.Hanging").replace("f1a57a99c0de4c0a8b5e000000000001", "f1a57a99c0de4c0a8b5e000000000002");
    WriteFile(AFolder + QStringLiteral("/apps/FirstApp.Hanging.json"), record);
    WriteFile(app + QStringLiteral("/index.mjs"),
              "import { addContacts, batchCount } from './contacts.mjs';\n"
              "export class Hanging extends App {\n"
              "  async run() {\n"
              "    const batch = String(this.args.batch);\n"
              "    if (this.args.hang !== 'always') {\n"
              "      if (batchCount(`${batch}-marker`) > 0) return { answered: batch };\n"
              "      addContacts(`${batch}-marker`, [{ person: 'Mark', city: 'Graz', amount: 0 }]);\n"
              "    }\n"
              "    const scope = new TransactionScope();\n"
              "    addContacts(batch, [{ person: 'Kim', city: 'Graz', amount: 1 }]);\n"
              "    await new Promise(() => {});\n"
              "  }\n"
              "}\n");
}

// Each HTTP client is a session of its own with its own runner: the runner of a background run's
// session is the one that is not among those seen before it, or replaced since.
TEST_F(AppsE2ETest, AKilledRunnerLosesItsOpenScopeAndIsReplacedUntilItDiesThreeTimes) {
    InstallExample();
    const QString hanging = Path(QStringLiteral("hanging"));
    WriteHangingPackage(hanging);
    if (HasFatalFailure()) return;
    const TToolResult installed = Install(hanging);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("warm")}}).Status, 200);
    std::vector<pid_t> seen = Runners(Server->SocketPort);
    ASSERT_EQ(seen.size(), 1u);
    // The one runner that started since, remembered as seen.
    const auto nextRunner = [&] {
        pid_t found = 0;
        WaitFor(
            [&] {
                for (const pid_t pid : Runners(Server->SocketPort))
                    if (std::find(seen.begin(), seen.end(), pid) == seen.end()) found = pid;
                return found != 0;
            },
            60);
        if (found != 0) seen.push_back(found);
        return found;
    };
    const QStringList person{QStringLiteral("PERSON")};

    // Killed inside the open scope: none of its adds is visible, and the new runner answers the
    // command once.
    const std::unique_ptr<TBackgroundRun> waiting =
        RunInBackground(QStringLiteral("FirstApp.Hanging"), {{QStringLiteral("batch"), QStringLiteral("killed")}});
    pid_t runner = nextRunner();
    ASSERT_GT(runner, 0) << "the background run's session starts its runner";
    EXPECT_TRUE(WaitFor([&] { return Rows(QStringLiteral("FA_CONTACT"), person, QStringLiteral("killed-marker")).size() == 1; }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(runner, SIGKILL);
    THttpAnswer answer = Join(*waiting);
    EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_EQ(answer.Json().value(QStringLiteral("answered")).toString(), QStringLiteral("killed")) << answer.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), person, QStringLiteral("killed")), QStringList());
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), person, QStringLiteral("killed-marker")).size(), 1);
    EXPECT_GT(nextRunner(), 0) << "a new runner took the command";
    EXPECT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("after")}}).Status, 200);
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), person, QStringLiteral("after")).size(), 3);

    // A runner that dies three times under one command: the server gives up on it.
    const std::unique_ptr<TBackgroundRun> dying = RunInBackground(
        QStringLiteral("FirstApp.Hanging"), {{QStringLiteral("batch"), QStringLiteral("dying")}, {QStringLiteral("hang"), QStringLiteral("always")}});
    for (int round = 0; round < 3; ++round) {
        runner = nextRunner();
        ASSERT_GT(runner, 0) << "round " << round;
        std::this_thread::sleep_for(std::chrono::seconds(3));
        kill(runner, SIGKILL);
    }
    answer = Join(*dying);
    EXPECT_EQ(answer.Status, 500) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Body.contains("wroker process is dead and cannot be restarted!")) << answer.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), person, QStringLiteral("dying")), QStringList());

    // Every committed record is there after a restart; a stopped server ends its runners.
    const QStringList before = Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("BATCH")});
    fRoot.reset();
    Server->Stop();
    EXPECT_TRUE(WaitFor([&] { return Runners(Server->SocketPort).empty(); }, 30)) << "the runners end with the server";
    Server->Start();
    fRoot = KeptSession();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("BATCH")}), before);
    ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("restarted")}}).Status, 200);
    ASSERT_FALSE(Runners(Server->SocketPort).empty());
    Server->Stop();
    EXPECT_TRUE(WaitFor([&] { return Runners(Server->SocketPort).empty(); }, 30)) << "the runners end with the server";
    ExpectNoSecrets();
}

// ----- errors that point at the code, runners that end -----

// A package of apps of its own beside the example's: each app's name and its files' texts (the
// first file is its index.mjs).
void WriteAppsPackage(
    const QString& AFolder,
    const std::vector<std::pair<QString, std::vector<std::pair<QString, QByteArray>>>>& AApps) {
    QDir().mkpath(AFolder + QStringLiteral("/apps"));
    ASSERT_TRUE(
        QFile::copy(SExample + QStringLiteral("/package.json"), AFolder + QStringLiteral("/package.json")));
    QStringList names;
    const QByteArray record = ReadFile(SExample + QStringLiteral("/apps/FirstApp.Contacts.json"));
    int number = 0;
    for (const auto& [name, files] : AApps) {
        names << name;
        QByteArray own = record;
        own.replace("FirstApp.Contacts", name.toUtf8())
            .replace("f1a57a99c0de4c0a8b5e000000000001",
                     QByteArray("e7707a99c0de4c0a8b5e0000000000") + QByteArray::number(10 + number++));
        WriteFile(AFolder + QStringLiteral("/apps/") + name + QStringLiteral(".json"), own);
        for (const auto& [file, text] : files)
            WriteFile(AFolder + QStringLiteral("/apps/") + name + u'/' + file, text);
    }
    WriteFile(AFolder + QStringLiteral("/apps.json"),
              ('[' + names.join(QStringLiteral(", ")) + ']').toUtf8());
}

// A JSON text answer's string.
QString JsonText(const QByteArray& ABody) {
    return QJsonDocument::fromJson('[' + ABody + ']').array().at(0).toString();
}

// A syntax error in an app's module or in a module it imports, a module without the class of the
// app's name and a throw in an imported module: each names the module below the cache root with
// line and column in ".error", on standard error and in the HTTP answer, and the server's log names
// the app.
TEST_F(AppsE2ETest, ErrorsOfAppsPointAtTheirModulesEverywhereTheyShow) {
    const QString package = Path(QStringLiteral("errors"));
    WriteAppsPackage(
        package, {{QStringLiteral("Bad.Syntax"),
                   {{QStringLiteral("index.mjs"), "export class Syntax extends App {\n  run() {\n    const a "
                                                  "= [1, 2];\n    return { a: 1,, b: 2 };\n  }\n}\n"}}},
                  {QStringLiteral("Bad.Imports"),
                   {{QStringLiteral("index.mjs"), "import { helper } from './helper.mjs';\nexport class "
                                                  "Imports extends App {\n  run() { return helper(); }\n}\n"},
                    {QStringLiteral("helper.mjs"), "export function helper() {\n  return f(1,, 2);\n}\n"}}},
                  {QStringLiteral("Bad.Named"),
                   {{QStringLiteral("index.mjs"), "// The class is not named after the app.\nexport class "
                                                  "WrongName extends App {\n  run() { return 1; }\n}\n"}}},
                  {QStringLiteral("Bad.Throw"),
                   {{QStringLiteral("index.mjs"), "import { deep } from './deep.mjs';\nexport class Throw "
                                                  "extends App {\n  run() {\n    return deep(2);\n  }\n}\n"},
                    {QStringLiteral("deep.mjs"), "export function deep(n) {\n  if (n > 0) return deep(n - "
                                                 "1);\n  throw new Error('deep failure');\n}\n"}}}});
    if (HasFatalFailure()) return;
    const TToolResult installed = Install(package);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    struct TCase {
        const char* App;
        QString Pattern; // the whole text; the runner from the command line may add the entry app's frame
    };
    const QString entry =
        QStringLiteral("(\r\n\t>Apps/System/Internals/EntryApp/index\\.mjs\\(\\d+:\\d+\\): runApp)?");
    const TCase cases[] = {
        {"Bad.Syntax",
         QStringLiteral(
             "Uncaught SyntaxError: Unexpected token ','\r\n\t>Apps/Bad/Syntax/index\\.mjs\\(4:18\\)"
             "\r\n\treturn \\{ a: 1,, b: 2 \\};")},
        {"Bad.Imports",
         QStringLiteral(
             "Uncaught SyntaxError: Unexpected token ','\r\n\t>Apps/Bad/Imports/helper\\.mjs\\(2:13\\)"
             "\r\n\treturn f\\(1,, 2\\);")},
        {"Bad.Named", QStringLiteral("Uncaught Error: index\\.mjs of Bad\\.Named exports no class Named"
                                     "\r\n\t>Apps/Bad/Named/index\\.mjs\\(2:8\\)")},
        {"Bad.Throw",
         QStringLiteral("Uncaught Error: deep failure\r\n\t>Apps/Bad/Throw/deep\\.mjs\\(3:\\d+\\)"
                        "\r\n\t>Apps/Bad/Throw/deep\\.mjs\\(2:21\\): "
                        "deep\r\n\t>Apps/Bad/Throw/deep\\.mjs\\(2:21\\): deep"
                        "\r\n\t>Apps/Bad/Throw/index\\.mjs\\(4:12\\): run") +
             entry},
    };
    QDir().mkpath(Path(QStringLiteral("run")));
    const QString out = Path(QStringLiteral("run/result.json"));
    const QString error = Path(QStringLiteral("run/result.error"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.App);
        const QRegularExpression pattern(u'^' + c.Pattern + u'$');
        QFile::remove(error);
        const QStringList arguments{QStringLiteral("-host"),
                                    Host(),
                                    QStringLiteral("-user"),
                                    QStringLiteral("root"),
                                    QStringLiteral("-passwordstdin"),
                                    QStringLiteral("-app"),
                                    QLatin1String(c.App),
                                    QStringLiteral("-out"),
                                    out};
        TToolOptions options = ClientOptions(Server->RootPassword.toUtf8() + '\n');
        options.MergeErrors = false;
        const TToolResult run = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments, options);
        Remember(run, arguments);
        fOutputs += run.Errors;
        EXPECT_EQ(run.ExitCode, 1);
        const QByteArray file = ReadFile(error);
        EXPECT_TRUE(file.startsWith(SBom));
        const QString text = QString::fromUtf8(file.mid(SBom.size()));
        EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();
        // Standard error says the same, and nothing of the engine's own.
        EXPECT_EQ(QString::fromUtf8(run.Errors).trimmed(), text) << run.Errors.toStdString();
        EXPECT_FALSE(run.Errors.contains("Warning")) << run.Errors.toStdString();

        const THttpAnswer answer = AppOverHttp(QLatin1String(c.App), {});
        EXPECT_EQ(answer.Status, 500);
        EXPECT_TRUE(pattern.match(JsonText(answer.Body)).hasMatch()) << JsonText(answer.Body).toStdString();
        const QByteArray logged = ReadFile(Server->DataFolder() + QStringLiteral("quorvane.server.log"));
        EXPECT_TRUE(logged.contains(QByteArray("App ") + c.App + " run by root failed: ")) << c.App;
    }
    ExpectNoSecrets();
}

// The pids of this server's runners at most seen while the function runs, sampled every 20 ms.
template <typename F> size_t MostRunnersDuring(uint16_t APort, F AWork) {
    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    std::thread sampler([&] {
        while (!done) {
            const size_t now = Runners(APort).size();
            if (now > most) most = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    AWork();
    done = true;
    sampler.join();
    return most;
}

// Basic authorization without the session's cookie: each run's runner ends with its request, so
// runs of curl -u leave none behind and the server's memory does not grow with them.
TEST_F(AppsE2ETest, RunnersOfRequestsWithoutASessionEndWithTheirRequests) {
    const QString package = Path(QStringLiteral("quick"));
    WriteAppsPackage(
        package, {{QStringLiteral("Quick.Answer"),
                   {{QStringLiteral("index.mjs"),
                     "export class Answer extends App {\n  run() { return { n: this.args.n }; }\n}\n"}}}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(Install(package).ExitCode, 0);
    // 50 runs; fewer where each run's runner starts slowly (QUORVANE_E2E_APP_RUNS).
    const int runs = qEnvironmentVariableIsSet("QUORVANE_E2E_APP_RUNS")
                         ? qEnvironmentVariableIntValue("QUORVANE_E2E_APP_RUNS")
                         : 50;
    const int64_t before = Server->MemoryKiB();
    const size_t most = MostRunnersDuring(Server->SocketPort, [&] {
        for (int i = 0; i < runs; ++i) {
            const std::unique_ptr<THttpClient> once = Http(RootCredentials());
            const THttpAnswer answer =
                AppOverHttp(QStringLiteral("Quick.Answer"), {{QStringLiteral("n"), i}}, true, once.get());
            ASSERT_EQ(answer.Status, 200) << answer.Body.toStdString();
            EXPECT_EQ(answer.Json().value(QStringLiteral("n")).toInt(), i);
        }
    });
    // One run at a time: the runner of the last request may still be going while the next starts.
    EXPECT_LE(most, 2u);
    EXPECT_TRUE(WaitFor([&] { return Runners(Server->SocketPort).empty(); }, 30))
        << "no runner outlives its request";
    const int64_t after = Server->MemoryKiB();
    std::printf("%d runs: at most %zu runners alive; server %lld KiB before, %lld KiB after\n", runs, most,
                static_cast<long long>(before), static_cast<long long>(after));
    EXPECT_LT(after - before, 200 * 1024) << "the server's memory stays";
    ExpectNoSecrets();
}

// The bound on live runners (MaxAppRunners 2 here): a new run ends the runner of the session that
// is idle longest; when both runners are busy the run is refused after its wait.
TEST_F(AppsE2ETest, LiveRunnersStayWithinTheirBound) {
    InstallExample();
    const QString hanging = Path(QStringLiteral("hanging"));
    WriteHangingPackage(hanging);
    if (HasFatalFailure()) return;
    ASSERT_EQ(Install(hanging).ExitCode, 0);
    fRoot.reset();
    Server->Stop();
    WriteFile(Server->ConfigFile(), ReadFile(Server->ConfigFile()) + "MaxAppRunners=2\n");
    Server->Start();
    fRoot = KeptSession();
    const QJsonObject hang{{QStringLiteral("batch"), QStringLiteral("bound")},
                           {QStringLiteral("hang"), QStringLiteral("always")}};
    std::unique_ptr<TBackgroundRun> first, second;
    std::unique_ptr<THttpClient> third;
    THttpAnswer refused;
    const size_t most = MostRunnersDuring(Server->SocketPort, [&] {
        // An idle runner (the root client's), then a busy one: two alive.
        ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("idle")}}).Status, 200);
        first = RunInBackground(QStringLiteral("FirstApp.Hanging"), hang);
        ASSERT_TRUE(WaitFor([&] { return Runners(Server->SocketPort).size() == 2; }, 60));
        // A third session's run ends the idle runner and answers.
        third = KeptSession();
        ASSERT_EQ(
            AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("third")}}, true, third.get())
                .Status,
            200);
        // Its runner is idle now and goes for a second hanging run; then none is free.
        second = RunInBackground(QStringLiteral("FirstApp.Hanging"), hang);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        refused = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("refused")}});
    });
    EXPECT_LE(most, 2u);
    EXPECT_EQ(refused.Status, 500);
    EXPECT_EQ(JsonText(refused.Body),
              QStringLiteral("All 2 app runners of the server are busy; run the app again later."))
        << refused.Body.toStdString();
    EXPECT_TRUE(
        ReadFile(Server->DataFolder() + QStringLiteral("quorvane.server.log"))
            .contains("App FirstApp.Contacts run by root failed: All 2 app runners of the server are busy"));
    // The hanging runs end with the server.
    fRoot.reset();
    third.reset();
    Server->Stop();
    if (first) Join(*first);
    if (second) Join(*second);
    EXPECT_TRUE(WaitFor([&] { return Runners(Server->SocketPort).empty(); }, 30));
    Server->Start();
    fRoot = KeptSession();
    ExpectNoSecrets();
}

// env.tmpfile() names files in a folder of the runner's own, readable by its user alone, that goes
// with the run: from the command line when the program ends, over HTTP when the request's runner
// ends, and in a kept session at its next run.
TEST_F(AppsE2ETest, TemporaryFilesOfRunsArePrivateAndGoWithTheRun) {
    const QString package = Path(QStringLiteral("temp"));
    WriteAppsPackage(package, {{QStringLiteral("Temp.Files"),
                                {{QStringLiteral("index.mjs"),
                                  "import { statSync, writeFileSync } from 'node:fs';\n"
                                  "import { dirname } from 'node:path';\n"
                                  "export class Files extends App {\n"
                                  "  run() {\n"
                                  "    const path = env.tmpfile('.txt');\n"
                                  "    writeFileSync(path, 'private');\n"
                                  "    return { path, folder: statSync(dirname(path)).mode & 0o777 };\n"
                                  "  }\n"
                                  "}\n"}}}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(Install(package).ExitCode, 0);
    const auto check = [](const QJsonObject& AResult) {
        const QString path = AResult.value(QStringLiteral("path")).toString();
        EXPECT_TRUE(path.startsWith(QDir::tempPath() + u'/')) << path.toStdString();
        EXPECT_EQ(AResult.value(QStringLiteral("folder")).toInt(), 0700) << path.toStdString();
        return path;
    };
    // From the command line.
    const QString out = Path(QStringLiteral("temp.json"));
    const TToolResult run =
        RunApp({QStringLiteral("-app"), QStringLiteral("Temp.Files"), QStringLiteral("-out"), out});
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    const QString fromCommandLine = check(BomJson(out));
    EXPECT_FALSE(QFileInfo::exists(fromCommandLine));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(fromCommandLine).path())) << "the folder goes too";
    // A request without a session: its runner ends with it.
    const std::unique_ptr<THttpClient> once = Http(RootCredentials());
    const QString fromRequest = check(AppOverHttp(QStringLiteral("Temp.Files"), {}, true, once.get()).Json());
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(QFileInfo(fromRequest).path()); }, 30))
        << fromRequest.toStdString();
    // A kept session: the first run's files go at the second.
    const QString first = check(AppOverHttp(QStringLiteral("Temp.Files"), {}).Json());
    EXPECT_TRUE(QFileInfo::exists(first)) << "the answer's files stay until the next run";
    const QString second = check(AppOverHttp(QStringLiteral("Temp.Files"), {}).Json());
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_TRUE(QFileInfo::exists(second));
    ExpectNoSecrets();
}

// ----- the scheduler -----

// Two due rows added from outside, one without schedule and one every hour: the scheduler's app
// runs the named app as "server", disables the first and moves the second an hour on.
TEST_F(AppsE2ETest, TheSchedulerRunsDueRowsAndMovesThemOn) {
    InstallExample();
    const QDateTime due = QDateTime::currentDateTimeUtc().addSecs(-5);
    struct TRow {
        const char* ID;
        QString Schedule;
    };
    const TRow rows[] = {{"5C4ED000000000000000000000000001", QString()},
                         {"5C4ED000000000000000000000000002", QStringLiteral("every 1 hours")}};
    for (const TRow& row : rows) {
        const QString fields =
            QStringLiteral(R"([{"name":"NAME","value":"%1"},{"name":"SCHEDULE","value":"%2"},)"
                           R"({"name":"ENABLED","value":"T"},{"name":"NEXTRUNAT","value":{"type":"date","value":"%3"}}])")
                .arg(SAppName, row.Schedule, due.toString(Qt::ISODateWithMs));
        const THttpAnswer added = fRoot->Post(
            "/record/add", Form({{"CLS", QStringLiteral("SYS$SCHEDULER")}, {"ID", QLatin1String(row.ID)}, {"fields", fields}}));
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    }
    // The scheduler looks at once, not at its next round.
    ASSERT_EQ(fRoot->Post("/scheduler/check", {}).Status, 200);
    const QStringList fields{QStringLiteral("ID"), QStringLiteral("ENABLED"), QStringLiteral("LASTRUNAT"),
                             QStringLiteral("NEXTRUNAT")};
    ASSERT_TRUE(WaitFor(
        [&] {
            const QStringList seen = Rows(QStringLiteral("SYS$SCHEDULER"), fields);
            return seen.size() == 2 && !seen[0].contains(QStringLiteral("LASTRUNAT= ")) &&
                   !seen[1].contains(QStringLiteral("LASTRUNAT= "));
        },
        35))
        << Rows(QStringLiteral("SYS$SCHEDULER"), fields).join(u'\n').toStdString();
    const QStringList seen = Rows(QStringLiteral("SYS$SCHEDULER"), fields);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("ENABLED=F"))) << "the once-row is disabled: " << seen[0].toStdString();
    const QString next = seen[1].section(QStringLiteral("NEXTRUNAT="), 1).trimmed();
    EXPECT_GT(QDateTime::fromString(next, Qt::ISODate), QDateTime::currentDateTimeUtc().addSecs(3000))
        << "the every-row moved an hour on: " << seen[1].toStdString();
    EXPECT_FALSE(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON")}).isEmpty()) << "the app ran";
    ExpectNoSecrets();
}

// ----- the README -----

// The shell blocks of the README's part on apps, in their order.
QStringList AppShellBlocks() {
    const QString readme = ReadText(QStringLiteral(QUORVANE_SOURCE_DIR "/README.md"));
    const QString part = readme.section(QStringLiteral("\n## Apps\n"), 1).section(QStringLiteral("\n## "), 0, 0);
    QStringList blocks;
    static const QRegularExpression block(QStringLiteral("```sh\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(part); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

// The README's commands as they stand, in one shell from the repository's folder: only the
// addresses, the programs' folder, the password file and the result's folder differ.
TEST_F(AppsE2ETest, TheReadmesAppCommandsInstallAndRunTheExample) {
    const QStringList blocks = AppShellBlocks();
    ASSERT_EQ(blocks.size(), 3) << blocks.join(QStringLiteral("\n----\n")).toStdString();
    // The set-up's password file where the install script looks for it.
    const QString passwordFile = Path(QStringLiteral("client/config/Quorvane/server.root-password"));
    QDir().mkpath(QFileInfo(passwordFile).path());
    WriteFile(passwordFile, Server->RootPassword.toUtf8() + '\n');
    QString script = QStringLiteral("unset LD_PRELOAD\nPW=$(cat '%1')\n").arg(passwordFile);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        QString commands = blocks[i];
        commands.replace(QStringLiteral("~/.config/Quorvane/server.root-password"), passwordFile);
        commands.replace(QStringLiteral("scripts/install-app "), QStringLiteral("scripts/install-app -host %1 ").arg(Host()));
        commands.replace(QStringLiteral("build/release/server/quorvane.command"), QStringLiteral(QUORVANE_COMMAND_PROGRAM));
        commands.replace(QStringLiteral("localhost:8090"), Host());
        commands.replace(QStringLiteral("http://localhost:8091"), QStringLiteral("http://127.0.0.1:%1").arg(Server->HttpPort));
        commands.replace(QStringLiteral("/tmp/contacts."), Path(QStringLiteral("contacts.")));
        script += QStringLiteral("echo; echo '=== %1'\n").arg(i) + commands;
    }
    TToolOptions options = ClientOptions({});
    options.WorkingDirectory = QStringLiteral(QUORVANE_SOURCE_DIR);
    // The installer is the build's.
    options.Environment.emplace_back(QStringLiteral("QUORVANE_INSTALL_TOOL"), QStringLiteral(QUORVANE_INSTALL_PROGRAM));
    const TToolResult run = RunTool(QStringLiteral("bash"), {QStringLiteral("-c"), script}, options);
    Remember(run, {});
    ASSERT_TRUE(run.Succeeded()) << run.Output.toStdString();
    const QStringList out = QString::fromUtf8(run.Output).split(QRegularExpression(QStringLiteral("\n=== \\d+\n")));
    ASSERT_EQ(out.size(), 4) << run.Output.toStdString();
    EXPECT_TRUE(out[1].contains(QStringLiteral("Installed examples/first-app"))) << out[1].toStdString();
    EXPECT_TRUE(out[2].contains(QStringLiteral("\"version\":\"1.1\""))) << out[2].toStdString();
    EXPECT_TRUE(out[3].contains(QStringLiteral("Eva (Graz)"))) << out[3].toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("contacts.error"))));
    ExpectNoSecrets();
}

} // namespace
