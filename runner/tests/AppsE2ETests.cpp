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

class AppsE2ETest : public TServerTest {
protected:
    void SetUp() override {
        SetUpKind = TSetUp::System;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fHome.isValid());
        fRoot = Http(RootCredentials());
    }
    void TearDown() override {
        fRoot.reset();
        TServerTest::TearDown();
    }

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    QString Path(const QString& AName) const { return fHome.path() + u'/' + AName; }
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
        run->Client = Http(RootCredentials());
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
        if (QLatin1String(c.Name) == QLatin1String("unknown app")) EXPECT_TRUE(text.contains("FirstApp.Nowhere"));
        if (QLatin1String(c.Name) == QLatin1String("throwing app")) EXPECT_TRUE(text.contains("\r\n\t>"));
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
    const std::vector<pid_t> runners = RunnerPids(Server->SocketPort);
    ASSERT_EQ(runners.size(), 1u);
    // The runner's command line holds the token's descriptor, never a secret.
    const QByteArray argv = ReadFile(QStringLiteral("/proc/%1/cmdline").arg(runners.front()));
    EXPECT_TRUE(argv.contains(QByteArray("-logintoken\0fd:3", 16)));
    fOutputs += argv;

    const THttpAnswer second = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("wait-2")}});
    ASSERT_EQ(second.Status, 200) << second.Body.toStdString();
    EXPECT_EQ(RunnerPids(Server->SocketPort), runners) << "the second run reuses the runner";
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON")}, QStringLiteral("wait-2")).size(),
              3);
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
    EXPECT_TRUE(RunnerPids(Server->SocketPort).empty()) << "no runner for a run that cannot be";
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
    std::vector<pid_t> seen = RunnerPids(Server->SocketPort);
    ASSERT_EQ(seen.size(), 1u);
    // The one runner that started since, remembered as seen.
    const auto nextRunner = [&] {
        pid_t found = 0;
        WaitFor(
            [&] {
                for (const pid_t pid : RunnerPids(Server->SocketPort))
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
    EXPECT_TRUE(answer.Body.contains("wroker process is dead and cannot be restarted!"))
        << answer.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), person, QStringLiteral("dying")), QStringList());

    // Every committed record is there after a restart; a stopped server ends its runners.
    const QStringList before =
        Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("BATCH")});
    fRoot.reset();
    Server->Stop();
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30))
        << "the runners end with the server";
    Server->Start();
    fRoot = Http(RootCredentials());
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("BATCH")}),
              before);
    ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("restarted")}}).Status, 200);
    ASSERT_FALSE(RunnerPids(Server->SocketPort).empty());
    Server->Stop();
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30))
        << "the runners end with the server";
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
