// Apps from outside, on a server whose database only "quorvane.server -initdatabase" made: the
// example package installed by the installer, its app run by the runner from the command line
// ("-in", "-out", ".error"), through the server's "/app" (waiting and one-shot runs) and by the
// scheduler; bad input with its texts; killed runners, a restarted and a stopped server; and no
// password or token in any log, output, result or command line. Every program is stopped by pid.
#include "runner/tests/AppsE2ESupport.h"

#include "Common/Common.Crypto.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

using namespace e2e;

namespace {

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

void WriteHangingPackage(const QString& AFolder);

class AppsE2ETest : public TAppsServerTest {
protected:
    void SetUp() override {
        TAppsServerTest::SetUp();
        if (HasFatalFailure()) return;
        fRoot = KeptSession();
    }
    // A root's client that keeps its session with the cookie, as a browser does: its session
    // keeps its runner between runs.
    std::unique_ptr<THttpClient> KeptSession() const {
        std::unique_ptr<THttpClient> client = Http(RootCredentials());
        client->KeepCookies();
        EXPECT_EQ(client->Get("/keepalive").Status, 200);
        return client;
    }
    // The runner's and the installer's home: their logs and caches stay in it.
    TToolOptions ClientOptions(const QByteArray& AInput) const {
        return ClientToolOptions(Path(QStringLiteral("client")), AInput);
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
    // The commands as they stand, in one shell from the repository's folder: only the addresses, the
    // programs' folder, the password file and the result's folder differ. Each block's output follows
    // a line "=== <index>".
    TToolResult RunShellBlocks(const QStringList& ABlocks) {
        // The set-up's password file where the install script looks for it.
        const QString passwordFile = Path(QStringLiteral("client/config/Quorvane/server.root-password"));
        QDir().mkpath(QFileInfo(passwordFile).path());
        WriteFile(passwordFile, Server->RootPassword.toUtf8() + '\n');
        QString script = QStringLiteral("unset LD_PRELOAD\nPW=$(cat '%1')\n").arg(passwordFile);
        for (qsizetype i = 0; i < ABlocks.size(); ++i) {
            QString commands = ABlocks[i];
            commands.replace(QStringLiteral("~/.config/Quorvane/server.root-password"), passwordFile);
            commands.replace(QStringLiteral("scripts/install-app "),
                             QStringLiteral("scripts/install-app -host %1 ").arg(Host()));
            commands.replace(QStringLiteral("build/release/server/quorvane.command"),
                             QStringLiteral(QUORVANE_COMMAND_PROGRAM));
            commands.replace(QStringLiteral("localhost:8090"), Host());
            commands.replace(QStringLiteral("http://localhost:8091"),
                             QStringLiteral("http://127.0.0.1:%1").arg(Server->HttpPort));
            commands.replace(QStringLiteral("/tmp/contacts."), Path(QStringLiteral("contacts.")));
            script += QStringLiteral("echo; echo '=== %1'\n").arg(i) + commands;
        }
        TToolOptions options = ClientOptions({});
        options.WorkingDirectory = QStringLiteral(QUORVANE_SOURCE_DIR);
        // The installer is the build's.
        options.Environment.emplace_back(QStringLiteral("QUORVANE_INSTALL_TOOL"),
                                         QStringLiteral(QUORVANE_INSTALL_PROGRAM));
        TToolResult run = RunTool(QStringLiteral("bash"), {QStringLiteral("-c"), script}, options);
        Remember(run, {});
        return run;
    }
    void Remember(const TToolResult& AResult, const QStringList& AArguments) {
        fOutputs += AResult.Output + '\n' + AArguments.join(u' ').toUtf8() + '\n';
    }

    // The repository's install script with the built installer, the password on standard input.
    TToolResult Install(const QString& AFolder, const QString& AUser = QStringLiteral("root"),
                        const QString& APassword = {}, const QStringList& ASwitches = {}) {
        const QStringList arguments =
            QStringList{QStringLiteral("-host"), Host(), QStringLiteral("-user"), AUser} + ASwitches +
            QStringList{AFolder};
        TToolResult result = InstallPackage(arguments, APassword.isEmpty() ? Server->RootPassword : APassword,
                                            Path(QStringLiteral("client")));
        Remember(result, arguments);
        return result;
    }
    void InstallExample() {
        const TToolResult installed = Install(SExample);
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    }
    // An update whose password comes from standard input even where a password file lies.
    TToolResult Update(const QString& AFolder) {
        return Install(AFolder, QStringLiteral("root"), QString(),
                       {QStringLiteral("-update"), QStringLiteral("-passwordstdin")});
    }
    // A copy of the example package that a test may change.
    QString CopyOfExample(const QString& AName) {
        QString copy = Path(AName);
        EXPECT_TRUE(RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), SExample, copy}).Succeeded());
        return copy;
    }
    // The file with every AFrom replaced by ATo; the test fails when the text does not hold AFrom.
    static void Edit(const QString& APath, const QString& AFrom, const QString& ATo) {
        QString text = ReadText(APath);
        ASSERT_TRUE(text.contains(AFrom)) << APath.toStdString() << " lacks " << AFrom.toStdString();
        text.replace(AFrom, ATo);
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    // A copy of a file at ATo (its folder made), with each pair's first text replaced by its second.
    static void CopyEdited(const QString& AFrom, const QString& ATo,
                           std::initializer_list<std::pair<QString, QString>> AEdits) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(ATo).absolutePath()));
        ASSERT_TRUE(QFile::copy(AFrom, ATo));
        for (const auto& [from, to] : AEdits)
            Edit(ATo, from, to);
    }
    // The contents the server's archive keeps (its counters left out).
    QStringList ArchivedFiles() const {
        QStringList files;
        QDirIterator it(Server->Home.path() + QStringLiteral("/archive"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            if (const QString file = it.next(); !file.endsWith(QLatin1String("/working.data"))) files << file;
        files.sort();
        return files;
    }
    // Nothing of the example package is on the server: neither its app nor its classes.
    void ExpectNoExample(const char* ACase) {
        const QStringList apps = Rows(QStringLiteral("SYS$APP"), {QStringLiteral("NAME")});
        EXPECT_FALSE(apps.contains(QStringLiteral("NAME=FirstApp.Contacts"))) << ACase;
        for (const char* cls : {"FA_CONTACT", "FA_LETTER"})
            EXPECT_EQ(fRoot->Post("/record/read", Form({{"CLS", QString::fromLatin1(cls)}})).Status, 500)
                << ACase << ": class " << cls;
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
    void AddClerk(const QString& AID = QStringLiteral("A0000000000000000000000000000A81")) {
        const THttpAnswer added =
            AddUserOverHttp(*fRoot, AID, QStringLiteral("clerk"), QStringLiteral("Clerk"), SClerkPassword);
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

    // The server started again with these lines added to its configuration.
    void Configure(const QByteArray& ALines) {
        fRoot.reset();
        Server->Stop();
        WriteFile(Server->ConfigFile(), ReadFile(Server->ConfigFile()) + ALines);
        Server->Start();
        fRoot = Http(RootCredentials());
    }
    // The example and the hanging app installed.
    void InstallHanging() {
        InstallExample();
        const QString hanging = Path(QStringLiteral("hanging"));
        WriteHangingPackage(hanging);
        if (::testing::Test::HasFatalFailure()) return;
        const TToolResult installed = Install(hanging);
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    }
    // The one runner that started since the runners seen, then counted among them.
    pid_t NextRunner() {
        pid_t found = 0;
        WaitFor(
            [&] {
                for (const pid_t pid : RunnerPids(Server->SocketPort))
                    if (std::find(fSeen.begin(), fSeen.end(), pid) == fSeen.end()) found = pid;
                return found != 0;
            },
            60);
        if (found != 0) fSeen.push_back(found);
        return found;
    }
    int Count(const QString& ABatch) {
        return int(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON")}, ABatch).size());
    }
    QByteArray fOutputs;
    std::vector<pid_t> fSeen;
};

const QByteArray SDeath = "wroker process is dead and cannot be restarted!";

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
    EXPECT_TRUE(again.Output.contains("install it with -update")) << "the refusal names the switch";
    ExpectNoSecrets();
}

// A field of the package's second class whose name the storages' SQL keeps for itself, in any
// case, refuses the package with its text before its first class is written; a plain name
// installs. An update that brings such a field to a class of the server is refused the same way.
TEST_F(AppsE2ETest, TheInstallerRefusesAReservedFieldNameBeforeWritingAnything) {
    const QString letter = QStringLiteral("/classes/FA_LETTER/class.xml");
    for (const char* name : {"CASE", "ORDER", "USER", "case", "FALSE", "offset", "ROW_COUNT", "CORR"}) {
        const QString package = CopyOfExample(QStringLiteral("reserved-") + QLatin1String(name));
        Edit(package + letter, QStringLiteral("<name>TITLE</name>"),
             QStringLiteral("<name>%1</name>").arg(QLatin1String(name)));
        if (HasFatalFailure()) return;
        const TToolResult run = Install(package);
        EXPECT_EQ(run.ExitCode, 1) << name;
        const QString text = QStringLiteral("The package's class FA_LETTER is refused: Field %1: name this is "
                                            "reserved SQL keyword!; nothing was installed.")
                                 .arg(QLatin1String(name));
        EXPECT_TRUE(run.Output.contains(text.toUtf8())) << name << ": " << run.Output.toStdString();
        ExpectNoExample(name);
    }
    const QString plain = CopyOfExample(QStringLiteral("plain"));
    Edit(plain + letter, QStringLiteral("<name>TITLE</name>"), QStringLiteral("<name>HEADING</name>"));
    if (HasFatalFailure()) return;
    const TToolResult installed = Install(plain);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    EXPECT_EQ(fRoot->Post("/record/read", Form({{"CLS", QStringLiteral("FA_LETTER")}})).Status, 200);

    Edit(plain + QStringLiteral("/classes/FA_CONTACT/class.xml"), QStringLiteral("<name>CITY</name>"),
         QStringLiteral("<name>ORDER</name>"));
    if (HasFatalFailure()) return;
    const TToolResult updated = Update(plain);
    EXPECT_EQ(updated.ExitCode, 1);
    EXPECT_TRUE(updated.Output.contains("The package's class FA_CONTACT is refused: Field ORDER: name this is "
                                        "reserved SQL keyword!; nothing was installed."))
        << updated.Output.toStdString();
    const THttpAnswer contacts = fRoot->Post("/record/read", Form({{"CLS", QStringLiteral("FA_CONTACT")}}));
    EXPECT_EQ(contacts.Status, 200) << "the class keeps its definition and table";
}

// Entries of the package's tree that would bring what is not the package's own, or that no limit
// bounds: each refused by name before anything is written.
TEST_F(AppsE2ETest, TheInstallerRefusesLinksOtherFilesAndTreesPastTheirLimits) {
    const QString secret = Path(QStringLiteral("secret.txt"));
    {
        QFile file(secret);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the administrator's secret\n");
    }
    const QString app = QStringLiteral("/apps/FirstApp.Contacts");
    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Spoil;
        QStringList Switches;
        QString Text;
    };
    const TCase cases[] = {
        {"link to a file outside",
         [&](const QString& AFolder) { QFile::link(secret, AFolder + app + QStringLiteral("/notes.txt")); },
         {},
         QStringLiteral("The package's file apps/FirstApp.Contacts/notes.txt is a symbolic link; nothing was "
                        "installed.")},
        {"link to the password file",
         [&](const QString& AFolder) {
             QFile::link(QStringLiteral("/etc/passwd"), AFolder + app + QStringLiteral("/passwd"));
         },
         {},
         QStringLiteral(
             "The package's file apps/FirstApp.Contacts/passwd is a symbolic link; nothing was installed.")},
        {"folder linked to itself",
         [&](const QString& AFolder) { QFile::link(AFolder + app, AFolder + app + QStringLiteral("/loop")); },
         {},
         QStringLiteral(
             "The package's file apps/FirstApp.Contacts/loop is a symbolic link; nothing was installed.")},
        {"linked class definition",
         [&](const QString& AFolder) {
             const QString definition = AFolder + QStringLiteral("/classes/FA_LETTER/class.xml");
             QFile::rename(definition, AFolder + QStringLiteral("/letter.xml"));
             QFile::link(AFolder + QStringLiteral("/letter.xml"), definition);
         },
         {},
         QStringLiteral(
             "The package's file classes/FA_LETTER/class.xml is a symbolic link; nothing was installed.")},
        {"named pipe",
         [&](const QString& AFolder) {
             ASSERT_EQ(mkfifo((AFolder + app + QStringLiteral("/pipe")).toLocal8Bit().constData(), 0600), 0);
         },
         {},
         QStringLiteral(
             "The package's file apps/FirstApp.Contacts/pipe is not a regular file; nothing was installed.")},
        {"file above the size limit",
         [&](const QString& AFolder) {
             QFile big(AFolder + app + QStringLiteral("/big.bin"));
             ASSERT_TRUE(big.open(QIODevice::WriteOnly));
             ASSERT_TRUE(big.resize(2 * 1024 * 1024 + 1));
         },
         {QStringLiteral("-maxfilesize"), QStringLiteral("2")},
         QStringLiteral("The package's file apps/FirstApp.Contacts/big.bin is larger than the limit of "
                        "2097152 bytes (-maxfilesize); nothing was installed.")},
        {"folders too deep",
         [&](const QString& AFolder) {
             QString deep = AFolder + app;
             for (int level = 0; level < 32; ++level)
                 deep += QStringLiteral("/d");
             ASSERT_TRUE(QDir().mkpath(deep));
         },
         {},
         QStringLiteral("The package's folder apps/FirstApp.Contacts%1 lies deeper than 32 levels; nothing "
                        "was installed.")
             .arg(QStringLiteral("/d").repeated(31))},
        {"too many files",
         [&](const QString& AFolder) {
             for (int i = 0; i < 10000; ++i) {
                 QFile file(AFolder + app + QStringLiteral("/f%1").arg(i));
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             }
         },
         {},
         QStringLiteral("The package holds more than 10000 files and folders; nothing was installed.")},
    };
    int index = 0;
    for (const TCase& c : cases) {
        const QString folder = CopyOfExample(QStringLiteral("bad-%1").arg(index++));
        c.Spoil(folder);
        if (HasFatalFailure()) return;
        const TToolResult run = Install(folder, QStringLiteral("root"), QString(), c.Switches);
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_TRUE(run.Output.contains(c.Text.toUtf8())) << c.Name << ": " << run.Output.toStdString();
        EXPECT_FALSE(run.Output.contains("Installed")) << c.Name;
        ExpectNoExample(c.Name);
    }
    // The same limit bounds an update's files.
    InstallExample();
    const QString big = CopyOfExample(QStringLiteral("big-update"));
    {
        QFile file(big + app + QStringLiteral("/big.bin"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(int64_t{100} * 1024 * 1024 + 1));
    }
    const TToolResult updated = Update(big);
    EXPECT_EQ(updated.ExitCode, 1);
    EXPECT_TRUE(updated.Output.contains("big.bin is larger than the limit of 104857600 bytes"))
        << updated.Output.toStdString();
    const QByteArray everything = fOutputs + AllLogs(*Server);
    EXPECT_FALSE(everything.contains("the administrator's secret")) << "no linked file reached the server";
}

// A package that the server refuses part-way: a class whose table the database cannot make after
// two that it made, then a second app whose record it refuses after the first app and its files.
// Each time nothing stays (no class, table, app or archived file), and the package installs at once
// when it is put right.
TEST_F(AppsE2ETest, AnInstallationThatFailsPartWayLeavesNothingBehind) {
    const QStringList archived = ArchivedFiles();
    const QString badClass = CopyOfExample(QStringLiteral("bad-class"));
    // A row of more than the database's 64 KiB.
    CopyEdited(SExample + QStringLiteral("/classes/FA_CONTACT/class.xml"),
               badClass + QStringLiteral("/classes/FA_HUGE/class.xml"),
               {{QStringLiteral("FA_CONTACT"), QStringLiteral("FA_HUGE")},
                {QStringLiteral("<jsName>Contact</jsName>"), QStringLiteral("<jsName>Huge</jsName>")},
                {QStringLiteral("First app contacts"), QStringLiteral("Huge rows")},
                {QStringLiteral("<size>100</size>"), QStringLiteral("<size>30000</size>")}});
    Edit(badClass + QStringLiteral("/classes.json"), QStringLiteral("FA_LETTER]"),
         QStringLiteral("FA_LETTER,FA_HUGE]"));

    const QString badApp = CopyOfExample(QStringLiteral("bad-app"));
    CopyEdited(SExample + QStringLiteral("/apps/FirstApp.Contacts/index.mjs"),
               badApp + QStringLiteral("/apps/FirstApp.Second/index.mjs"), {});
    CopyEdited(SExample + QStringLiteral("/apps/FirstApp.Contacts.json"),
               badApp + QStringLiteral("/apps/FirstApp.Second.json"),
               {{QStringLiteral("000000000001"), QStringLiteral("000000000002")},
                {QStringLiteral("FirstApp.Contacts"), QStringLiteral("FirstApp.Second")},
                {QStringLiteral("\"Contacts\""), u'"' + QString(300, u'L') + u'"'}});
    Edit(badApp + QStringLiteral("/apps.json"), QStringLiteral("FirstApp.Contacts,"),
         QStringLiteral("FirstApp.Contacts,FirstApp.Second,"));
    if (HasFatalFailure()) return;

    struct TCase {
        const char* Name;
        QString Folder;
        QString Text;
    };
    const TCase cases[] = {
        {"a class the database refuses", badClass,
         QStringLiteral("The installation stopped at class FA_HUGE: ")},
        {"an app the database refuses", badApp, QStringLiteral("The installation stopped at the apps: ")},
    };
    for (const TCase& c : cases) {
        const TToolResult run = Install(c.Folder);
        EXPECT_EQ(run.ExitCode, 1) << c.Name;
        EXPECT_TRUE(run.Output.contains(c.Text.toUtf8())) << c.Name << ": " << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains("; nothing was installed."))
            << c.Name << ": " << run.Output.toStdString();
        ExpectNoExample(c.Name);
        EXPECT_EQ(fRoot->Post("/record/read", Form({{"CLS", QStringLiteral("FA_HUGE")}})).Status, 500)
            << c.Name;
        const QStringList apps = Rows(QStringLiteral("SYS$APP"), {QStringLiteral("NAME")});
        EXPECT_FALSE(apps.contains(QStringLiteral("NAME=FirstApp.Second"))) << c.Name;
        EXPECT_EQ(ArchivedFiles(), archived) << c.Name << ": the archive keeps no file of the package";
    }
    // No class or app of the failed tries blocks the right package.
    InstallExample();
    EXPECT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("after-failures")}}).Status,
              200);
}

// An app developer's second edit: the package installed, its app run in a kept session, then the
// app's code and a class changed and installed with -update. The same session's next run answers
// with the new code without a reset, so does a run from the command line, and the class has its new
// field. An update that the table cannot take is refused and leaves the app and the class as they
// were; an update without changes keeps everything.
TEST_F(AppsE2ETest, AnUpdateReplacesTheAppsFilesAndAltersAChangedClass) {
    const QString package = CopyOfExample(QStringLiteral("package"));
    const TToolResult installed = Install(package);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    THttpClient session(Server->HttpPort);
    session.KeepCookies();
    const THttpAnswer login = session.Post(
        "/login", Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}}));
    ASSERT_EQ(login.Status, 200) << login.Body.toStdString();
    const auto edition = [&](const QString& ABatch) {
        const THttpAnswer answer = AppOverHttp(SAppName, {{QStringLiteral("batch"), ABatch}}, true, &session);
        fOutputs += answer.Body + '\n';
        EXPECT_EQ(answer.Status, 200) << ABatch.toStdString() << ": " << answer.Body.toStdString();
        return answer.Json().value(QStringLiteral("edition")).toInt();
    };
    EXPECT_EQ(edition(QStringLiteral("first")), 0);
    ASSERT_EQ(RunnerPids(Server->SocketPort).size(), 1u) << "the session's runner waits";
    // A password file that would refuse the login: the updates read standard input instead.
    const QString passwordFile = Path(QStringLiteral("client/config/Quorvane/server.root-password"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(passwordFile).path()));
    WriteFile(passwordFile, "Wrong-Pw-94\n");

    const QString index = package + QStringLiteral("/apps/FirstApp.Contacts/index.mjs");
    const QString definition = package + QStringLiteral("/classes/FA_CONTACT/class.xml");
    Edit(index, QStringLiteral("    return {\n      batch,"),
         QStringLiteral("    return {\n      edition: 2,\n      batch,"));
    Edit(definition, QStringLiteral("    </fields>"),
         QStringLiteral(
             "      <field4>\n        <source>FA_CONTACT</source>\n        <name>PHONE</name>\n"
             "        <jsName>phone</jsName>\n        <type>VarString</type>\n        <size>30</size>\n"
             "        <visibility>[]</visibility>\n      </field4>\n    </fields>"));
    if (HasFatalFailure()) return;
    const TToolResult updated = Update(package);
    ASSERT_EQ(updated.ExitCode, 0) << updated.Output.toStdString();
    EXPECT_TRUE(updated.Output.contains("class FA_CONTACT: changed, saved, fields PHONE altered"))
        << updated.Output.toStdString();
    EXPECT_TRUE(updated.Output.contains("class FA_LETTER: unchanged, kept")) << updated.Output.toStdString();
    EXPECT_TRUE(updated.Output.contains("app FirstApp.Contacts: files replaced as version 1.1"))
        << updated.Output.toStdString();
    EXPECT_TRUE(updated.Output.contains("Updated ")) << updated.Output.toStdString();

    // The kept session's next run loads the new modules; nobody reset its runner.
    EXPECT_EQ(edition(QStringLiteral("second")), 2);
    const QString in = Path(QStringLiteral("in.json"));
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"batch": "console"})");
    }
    const QString out = Path(QStringLiteral("out.json"));
    const TToolResult console =
        RunApp({QStringLiteral("-app"), SAppName, QStringLiteral("-in"), in, QStringLiteral("-out"), out});
    ASSERT_EQ(console.ExitCode, 0) << console.Output.toStdString();
    EXPECT_EQ(BomJson(out).value(QStringLiteral("edition")).toInt(), 2) << ReadText(out).toStdString();
    // The new field has its column.
    const THttpAnswer added = fRoot->Post(
        "/record/add",
        Form({{"CLS", QStringLiteral("FA_CONTACT")},
              {"ID", QStringLiteral("C91")},
              {"fields",
               QStringLiteral(R"([{"name":"PERSON","value":"Ines"},{"name":"PHONE","value":"+43 1 234"},)"
                              R"({"name":"BATCH","value":"phone"}])")}}));
    ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("PHONE")},
                   QStringLiteral("phone")),
              QStringList{QStringLiteral("PERSON=Ines PHONE=+43 1 234")});

    // A text field turned into a number the table cannot take, beside a new field: refused, and
    // the app keeps its edition 2, the class its definition and the table its columns.
    const QString email =
        QStringLiteral("      <field5>\n        <source>FA_CONTACT</source>\n        <name>EMAIL</name>\n"
                       "        <jsName>email</jsName>\n        <type>VarString</type>\n"
                       "        <size>80</size>\n        <visibility>[]</visibility>\n      </field5>\n");
    Edit(definition, QStringLiteral("    </fields>"), email + QStringLiteral("    </fields>"));
    const QStringList before =
        Rows(QStringLiteral("FA_CONTACT"),
             {QStringLiteral("PERSON"), QStringLiteral("PHONE"), QStringLiteral("BATCH")});
    Edit(index, QStringLiteral("edition: 2,"), QStringLiteral("edition: 3,"));
    Edit(definition,
         QStringLiteral("<name>PERSON</name>\n        <jsName>person</jsName>\n        "
                        "<type>VarString</type>\n        <size>100</size>"),
         QStringLiteral("<name>PERSON</name>\n        <jsName>person</jsName>\n        <type>Int</type>"));
    if (HasFatalFailure()) return;
    const TToolResult refused = Update(package);
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output.toStdString();
    EXPECT_TRUE(refused.Output.contains("The installation stopped at class FA_CONTACT: its table in storage "
                                        "SYSTEM cannot take the new definition: "))
        << refused.Output.toStdString();
    EXPECT_TRUE(refused.Output.contains("; nothing was installed.")) << refused.Output.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"),
                   {QStringLiteral("PERSON"), QStringLiteral("PHONE"), QStringLiteral("BATCH")}),
              before)
        << "the records and their columns stay";
    EXPECT_EQ(edition(QStringLiteral("after-refusal")), 2);
    const THttpAnswer text = fRoot->Post(
        "/record/add",
        Form({{"CLS", QStringLiteral("FA_CONTACT")},
              {"ID", QStringLiteral("C92")},
              {"fields",
               QStringLiteral(R"([{"name":"PERSON","value":"still text"},{"name":"PHONE","value":"2"}])")}}));
    EXPECT_EQ(text.Status, 200) << "the class keeps its earlier definition: " << text.Body.toStdString();
    const THttpAnswer verified =
        fRoot->Post("/classstorage/verify",
                    Form({{"CLS", QStringLiteral("FA_CONTACT")}, {"STORAGE", QStringLiteral("SYSTEM")}}));
    EXPECT_EQ(verified.Status, 200) << verified.Body.toStdString();
    EXPECT_FALSE(verified.Body.contains("EMAIL"))
        << "the new column went again: " << verified.Body.toStdString();
    EXPECT_FALSE(verified.Body.contains("PERSON")) << verified.Body.toStdString();

    // Put back to what the server has: an update changes nothing.
    Edit(index, QStringLiteral("edition: 3,"), QStringLiteral("edition: 2,"));
    Edit(definition, email, QString());
    Edit(definition,
         QStringLiteral("<name>PERSON</name>\n        <jsName>person</jsName>\n        <type>Int</type>"),
         QStringLiteral("<name>PERSON</name>\n        <jsName>person</jsName>\n        "
                        "<type>VarString</type>\n        <size>100</size>"));
    if (HasFatalFailure()) return;
    const TToolResult same = Update(package);
    ASSERT_EQ(same.ExitCode, 0) << same.Output.toStdString();
    EXPECT_TRUE(same.Output.contains("class FA_CONTACT: unchanged, kept")) << same.Output.toStdString();
    EXPECT_TRUE(same.Output.contains("app FirstApp.Contacts: unchanged, kept")) << same.Output.toStdString();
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
// marker (a committed add made before the scope) answers at once. Other kinds of "hang" commit a
// contact of the batch first, then wait for ever ("after-commit"), loop without end ("loop") or
// fill the engine's heap ("heap").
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
              "    const hang = this.args.hang;\n"
              "    if (['after-commit', 'loop', 'heap'].includes(hang))\n"
              "      addContacts(batch, [{ person: 'Once', city: 'Graz', amount: 1 }]);\n"
              "    if (hang === 'after-commit') await new Promise(() => {});\n"
              "    if (hang === 'loop') for (;;) {}\n"
              "    if (hang === 'heap') {\n"
              "      const held = [];\n"
              "      for (;;) held.push(new Array(4096).fill(held.length));\n"
              "    }\n"
              "    if (hang !== 'always') {\n"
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
// session is the one that is not among those seen before it, or replaced since. A command that a
// killed runner had taken is answered with the death's error and goes to no other runner.
TEST_F(AppsE2ETest, AKilledRunnerLosesItsOpenScopeAndItsCommandIsAnsweredWithTheDeathsError) {
    InstallHanging();
    if (HasFatalFailure()) return;
    ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("warm")}}).Status, 200);
    fSeen = RunnerPids(Server->SocketPort);
    ASSERT_EQ(fSeen.size(), 1u);

    // Killed inside the open scope: none of its adds is visible, the marker committed before it
    // stays once.
    const std::unique_ptr<TBackgroundRun> waiting =
        RunInBackground(QStringLiteral("FirstApp.Hanging"), {{QStringLiteral("batch"), QStringLiteral("killed")}});
    const pid_t runner = NextRunner();
    ASSERT_GT(runner, 0) << "the background run's session starts its runner";
    EXPECT_TRUE(WaitFor([&] { return Count(QStringLiteral("killed-marker")) == 1; }, 60));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(runner, SIGKILL);
    const THttpAnswer answer = Join(*waiting);
    EXPECT_EQ(answer.Status, 500) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Body.contains(SDeath)) << answer.Body.toStdString();
    EXPECT_EQ(Count(QStringLiteral("killed")), 0);
    EXPECT_EQ(Count(QStringLiteral("killed-marker")), 1);
    EXPECT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("after")}}).Status, 200);
    EXPECT_EQ(Count(QStringLiteral("after")), 3);

    // Every committed record is there after a restart; a stopped server ends its runners.
    const QStringList before =
        Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("BATCH")});
    fRoot.reset();
    Server->Stop();
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30))
        << "the runners end with the server";
    Server->Start();
    fRoot = KeptSession();
    EXPECT_EQ(Rows(QStringLiteral("FA_CONTACT"), {QStringLiteral("PERSON"), QStringLiteral("BATCH")}), before);
    ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("restarted")}}).Status, 200);
    ASSERT_FALSE(RunnerPids(Server->SocketPort).empty());
    Server->Stop();
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30))
        << "the runners end with the server";
    ExpectNoSecrets();
}

// The runner dies after the app committed its record: the request answers the death's error, and
// no second runner adds the record again.
TEST_F(AppsE2ETest, ARunnerKilledAfterACommitLeavesTheRecordOnce) {
    InstallHanging();
    if (HasFatalFailure()) return;
    const std::unique_ptr<TBackgroundRun> waiting = RunInBackground(
        QStringLiteral("FirstApp.Hanging"),
        {{QStringLiteral("batch"), QStringLiteral("committed")}, {QStringLiteral("hang"), QStringLiteral("after-commit")}});
    const pid_t runner = NextRunner();
    ASSERT_GT(runner, 0);
    ASSERT_TRUE(WaitFor([&] { return Count(QStringLiteral("committed")) == 1; }, 60));
    kill(runner, SIGKILL);
    const THttpAnswer answer = Join(*waiting);
    EXPECT_EQ(answer.Status, 500) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Body.contains(SDeath)) << answer.Body.toStdString();
    // A runner started for the command again would have added it by now.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_EQ(Count(QStringLiteral("committed")), 1);
    EXPECT_TRUE(RunnerPids(Server->SocketPort).empty()) << "no runner was started for the answered command";
    ExpectNoSecrets();
}

// Small limits: an endless loop is ended at the time limit, a run that fills the heap ends at the
// heap's bound and runs once; both answer the limit's text naming its setting, and the user's next
// runs go on. A one-shot run past the time limit is ended too, with its text in the server's log.
// The time limit leaves a fresh runner room to start on a loaded machine under the sanitizers.
TEST_F(AppsE2ETest, ARunPastALimitEndsWithTheLimitsTextAndTheNextRunsGoOn) {
    Configure("CommandTimeLimit=20\nCommandHeapLimit=64\n");
    InstallHanging();
    if (HasFatalFailure()) return;
    ASSERT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("warm")}}).Status, 200);
    struct TCase {
        const char* Hang;
        QByteArray Text;
        int MinSeconds;
    };
    const TCase cases[] = {
        {"loop",
         "The app FirstApp.Hanging was ended: it ran longer than the time limit of 20 seconds (setting "
         "CommandTimeLimit).",
         19},
        {"heap",
         "The app ran out of the script engine's heap of 64 MiB (the server's setting CommandHeapLimit) and "
         "was ended.",
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Hang);
        const QString batch = QStringLiteral("limit-") + QLatin1String(c.Hang);
        const auto started = std::chrono::steady_clock::now();
        const THttpAnswer answer =
            AppOverHttp(QStringLiteral("FirstApp.Hanging"),
                        {{QStringLiteral("batch"), batch}, {QStringLiteral("hang"), QLatin1String(c.Hang)}});
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        EXPECT_EQ(answer.Status, 500) << answer.Body.toStdString();
        EXPECT_TRUE(answer.Body.contains(c.Text)) << answer.Body.toStdString();
        EXPECT_GE(seconds, c.MinSeconds);
        EXPECT_LT(seconds, 60);
        EXPECT_EQ(Count(batch), 1) << "run once";
        const THttpAnswer next = AppOverHttp(SAppName, {{QStringLiteral("batch"), batch + QStringLiteral("-next")}});
        EXPECT_EQ(next.Status, 200) << next.Body.toStdString();
    }
    const QJsonObject loop{{QStringLiteral("batch"), QStringLiteral("one-shot")}, {QStringLiteral("hang"), QStringLiteral("loop")}};
    ASSERT_EQ(AppOverHttp(QStringLiteral("FirstApp.Hanging"), loop, false).Status, 200);
    EXPECT_TRUE(WaitFor([&] { return AllLogs(*Server).contains(cases[0].Text); }, 60)) << "the one-shot run's end is logged";
    ExpectNoSecrets();
}

// A hanging app neither holds a restart, nor the requests behind it, nor a stop: its runner is
// ended after the grace period and its request answered with the stop's text, also when SIGTERM
// stops the program: its connection is not cut at the signal.
TEST_F(AppsE2ETest, ARestartOrAStopEndsAHangingAppAfterTheGracePeriod) {
    Configure("CommandStopGrace=2\n");
    InstallHanging();
    if (HasFatalFailure()) return;
    const QJsonObject hang{{QStringLiteral("batch"), QStringLiteral("grace")}, {QStringLiteral("hang"), QStringLiteral("always")}};
    const QByteArray stopping = "The server is stopping: the app's run was ended after the grace period of 2 seconds "
                                "(setting CommandStopGrace).";
    const auto secondsSince = [](std::chrono::steady_clock::time_point AStart) {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - AStart).count();
    };
    std::unique_ptr<TBackgroundRun> waiting = RunInBackground(QStringLiteral("FirstApp.Hanging"), hang);
    ASSERT_GT(NextRunner(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(fRoot->Post("/restart", {}).Status, 200);
    const THttpAnswer alive = Http({})->Send("GET", "/keepalive");
    EXPECT_EQ(alive.Status, 200) << alive.Body.toStdString();
    const THttpAnswer answer = Join(*waiting);
    EXPECT_LT(secondsSince(started), 30) << "the restart and the requests behind it wait for the grace period only";
    EXPECT_EQ(answer.Status, 500) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Body.contains(stopping)) << answer.Body.toStdString();
    fRoot = Http(RootCredentials());
    EXPECT_EQ(AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("after-restart")}}).Status, 200)
        << "runs go on after the restart";

    waiting = RunInBackground(QStringLiteral("FirstApp.Hanging"), hang);
    ASSERT_GT(NextRunner(), 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    fRoot.reset();
    started = std::chrono::steady_clock::now();
    EXPECT_EQ(Server->Stop(), 0);
    EXPECT_LT(secondsSince(started), 30) << "the stop waits for the grace period, not for the app";
    const THttpAnswer stopped = Join(*waiting);
    EXPECT_EQ(stopped.Status, 500) << stopped.Body.toStdString();
    EXPECT_TRUE(stopped.Body.contains(stopping)) << stopped.Body.toStdString();
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30));
    ExpectNoSecrets();
}

// The sessions of one user share its cache folder: runs from the command line at the same time,
// each a session of its own that finds the cache empty, all succeed. In waves, the cache removed
// before each, so that every run is a first run without fifty engines alive at once.
TEST_F(AppsE2ETest, ConcurrentFirstRunsOfOneUserAllSucceed) {
    InstallExample();
    const QString cache = Path(QStringLiteral("client/cache"));
    QDir().mkpath(Path(QStringLiteral("runs")));
    const QJsonObject example = QJsonDocument::fromJson(ReadFile(SExample + QStringLiteral("/args.json"))).object();
    // Fewer at once under ThreadSanitizer, whose runners are several times larger.
#ifdef __SANITIZE_THREAD__
    constexpr int Waves = 10;
    constexpr int PerWave = 5;
#else
    constexpr int Waves = 5;
    constexpr int PerWave = 10;
#endif
    int succeeded = 0;
    QStringList failures;
    for (int wave = 0; wave < Waves; ++wave) {
        QDir(cache).removeRecursively();
        std::vector<TToolResult> results(PerWave);
        std::vector<std::thread> runs;
        for (int i = 0; i < PerWave; ++i) {
            const QString name = Path(QStringLiteral("runs/%1-%2").arg(wave).arg(i));
            QJsonObject args = example;
            args.insert(QStringLiteral("batch"), QStringLiteral("first-%1-%2").arg(wave).arg(i));
            WriteFile(name + QStringLiteral(".in.json"), QJsonDocument(args).toJson());
            const QStringList arguments{QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                                        QStringLiteral("-passwordstdin"), QStringLiteral("-app"), SAppName,
                                        QStringLiteral("-in"), name + QStringLiteral(".in.json"),
                                        QStringLiteral("-out"), name + QStringLiteral(".json")};
            const TToolOptions options = ClientOptions(Server->RootPassword.toUtf8() + '\n');
            runs.emplace_back([&results, i, arguments, options] {
                results[size_t(i)] = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments, options);
            });
        }
        for (std::thread& run : runs)
            run.join();
        for (int i = 0; i < PerWave; ++i) {
            const QString name = Path(QStringLiteral("runs/%1-%2").arg(wave).arg(i));
            if (results[size_t(i)].ExitCode == 0 && BomJson(name + QStringLiteral(".json")).value(QStringLiteral("added")).toInt() == 4)
                ++succeeded;
            else
                failures << ReadText(name + QStringLiteral(".error")) + QString::fromUtf8(results[size_t(i)].Output.right(400));
        }
    }
    EXPECT_EQ(succeeded, Waves * PerWave) << failures.join(QStringLiteral("\n----\n")).toStdString();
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

// Results that are no JSON text: the logged user (a record of the host) gives its fields' data, a
// set its records' and another object of the host its own, while a BigInt, a function and an object
// that holds itself are refused at once with a text naming the value's type and where it lies. Over HTTP (the session's runner) and from
// the command line (standard output, standard error) alike, each well before the time limit.
TEST_F(AppsE2ETest, AResultThatIsNoJSONAnswersAtOnceWithItsDataOrAnErrorNamingItsType) {
    Configure("CommandTimeLimit=120\n");
    const QString package = Path(QStringLiteral("results"));
    WriteAppsPackage(package,
                     {{QStringLiteral("Result.Kinds"),
                       {{QStringLiteral("index.mjs"),
                         "export class Kinds extends App {\n"
                         "  run() {\n"
                         "    switch (this.args.kind) {\n"
                         "      case 'user': return { u: Environment.user };\n"
                         "      case 'set': return { groups: Environment.user.memberOf };\n"
                         "      case 'field': return { field: Environment.user.getField('name') };\n"
                         "      case 'bigint': return { n: 10n };\n"
                         "      case 'function': return { list: [1, () => 2] };\n"
                         "      case 'cycle': { const o = { name: 'o', inner: {} }; o.inner.back = o; return o; }\n"
                         "    }\n"
                         "  }\n"
                         "}\n"}}}});
    if (HasFatalFailure()) return;
    const TToolResult installed = Install(package);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    const auto secondsSince = [](std::chrono::steady_clock::time_point AStart) {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - AStart).count();
    };
    const QString refused = QStringLiteral("The app's result cannot be turned into JSON: ");
    struct TCase {
        const char* Kind;
        QString Error;          // empty: the run succeeds
        QStringList Path;       // then the value at this path of the answer's JSON
        QString Value;
    };
    const TCase cases[] = {
        {"user", {}, {QStringLiteral("u"), QStringLiteral("name")}, QStringLiteral("root")},
        // A set gives its records' data.
        {"set", {}, {QStringLiteral("groups"), QStringLiteral("0"), QStringLiteral("name")}, QStringLiteral("admin")},
        // Another object of the host gives its own data, a record in it its fields'.
        {"field", {}, {QStringLiteral("field"), QStringLiteral("value")}, QStringLiteral("root")},
        {"bigint", refused + QStringLiteral("the value at \"n\" is a BigInt."), {}, {}},
        {"function", refused + QStringLiteral("the value at \"list[1]\" is a function."), {}, {}},
        {"cycle", refused + QStringLiteral("the value at \"inner.back\" is an Object that holds itself."), {}, {}},
    };
    const auto valueAt = [](const QByteArray& AText, const QStringList& APath) {
        QJsonValue value = QJsonDocument::fromJson(AText.trimmed()).object();
        for (const QString& key : APath)
            value = value.toObject().value(key);
        return value.toString();
    };
    // The text of a run: the JSON with the value expected, or the error that ends with the case's.
    const auto expect = [&valueAt](const TCase& ACase, const QByteArray& AText) {
        if (ACase.Error.isEmpty())
            EXPECT_EQ(valueAt(AText, ACase.Path), ACase.Value) << AText.toStdString();
        else
            EXPECT_TRUE(QString::fromUtf8(AText).trimmed().endsWith(ACase.Error)) << AText.toStdString();
    };
    QDir().mkpath(Path(QStringLiteral("run")));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Kind);
        const QJsonObject args{{QStringLiteral("kind"), QLatin1String(c.Kind)}};
        auto started = std::chrono::steady_clock::now();
        const THttpAnswer answer = AppOverHttp(QStringLiteral("Result.Kinds"), args);
        EXPECT_LT(secondsSince(started), 60);
        EXPECT_EQ(answer.Status, c.Error.isEmpty() ? 200 : 500) << answer.Body.toStdString();
        expect(c, answer.Status == 200 ? answer.Body : JsonText(answer.Body).toUtf8());

        const QString in = Path(QStringLiteral("run/%1.json").arg(QLatin1String(c.Kind)));
        WriteFile(in, QJsonDocument(args).toJson());
        TToolOptions options = ClientOptions(Server->RootPassword.toUtf8() + '\n');
        options.MergeErrors = false;
        options.TimeoutMs = 100000;
        const QStringList arguments{QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"),
                                    QStringLiteral("-passwordstdin"), QStringLiteral("-app"),
                                    QStringLiteral("Result.Kinds"), QStringLiteral("-in"), in};
        started = std::chrono::steady_clock::now();
        const TToolResult run = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments, options);
        Remember(run, arguments);
        fOutputs += run.Errors;
        EXPECT_FALSE(run.TimedOut);
        EXPECT_LT(secondsSince(started), 60);
        EXPECT_EQ(run.ExitCode, c.Error.isEmpty() ? 0 : 1) << run.Errors.toStdString();
        expect(c, run.ExitCode == 0 ? run.Output : run.Errors);
    }
    ExpectNoSecrets();
}

// A misspelt field set by an app's module: the run fails with the text that names the record's class
// and the field, at the module's line, from the command line and over HTTP alike, and the letter
// whose field it was is not saved.
TEST_F(AppsE2ETest, AMisspeltFieldNamesItsClassAndFieldWhereverTheRunFails) {
    const QString package = CopyOfExample(QStringLiteral("misspelt"));
    Edit(package + QStringLiteral("/apps/FirstApp.Contacts/index.mjs"),
         QStringLiteral("letter.title = title;"), QStringLiteral("letter.titel = title;"));
    if (HasFatalFailure()) return;
    const TToolResult installed = Install(package);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    const QRegularExpression pattern(
        QStringLiteral("^Uncaught TypeError: Letter has no field "
                       "'titel'\\.\r\n\t>Apps/FirstApp/Contacts/index\\.mjs\\(\\d+:\\d+\\)"));

    QDir().mkpath(Path(QStringLiteral("run")));
    const QString out = Path(QStringLiteral("run/result.json"));
    const TToolResult run = RunApp({QStringLiteral("-app"), SAppName, QStringLiteral("-out"), out});
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_FALSE(QFile::exists(out));
    const QByteArray file = ReadFile(Path(QStringLiteral("run/result.error")));
    EXPECT_TRUE(file.startsWith(SBom));
    const QString text = QString::fromUtf8(file.mid(SBom.size()));
    EXPECT_TRUE(pattern.match(text).hasMatch()) << text.toStdString();

    const THttpAnswer answer = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("misspelt")}});
    EXPECT_EQ(answer.Status, 500);
    EXPECT_TRUE(pattern.match(JsonText(answer.Body)).hasMatch()) << answer.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("FA_LETTER"), {QStringLiteral("TITLE")}), QStringList());
    ExpectNoSecrets();
}

// The pids of this server's runners at most seen while the function runs, sampled every 20 ms.
template <typename F> size_t MostRunnersDuring(uint16_t APort, F AWork) {
    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    std::thread sampler([&] {
        while (!done) {
            const size_t now = RunnerPids(APort).size();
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
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30))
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
        ASSERT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).size() == 2; }, 60));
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
    EXPECT_TRUE(WaitFor([&] { return RunnerPids(Server->SocketPort).empty(); }, 30));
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
        QString path = AResult.value(QStringLiteral("path")).toString();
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

// The shell blocks of a part of a page (all of it without APart), in their order.
QStringList ShellBlocks(const QString& APage, const QString& APart = {}) {
    const QString text = ReadText(QStringLiteral(QUORVANE_SOURCE_DIR "/") + APage);
    const QString part =
        APart.isEmpty() ? text : text.section(APart, 1).section(QStringLiteral("\n## "), 0, 0);
    QStringList blocks;
    static const QRegularExpression block(QStringLiteral("```sh\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption);
    for (auto it = block.globalMatch(part); it.hasNext();)
        blocks << it.next().captured(1);
    return blocks;
}

// The shell blocks of the README's part on apps.
QStringList AppShellBlocks() {
    return ShellBlocks(QStringLiteral("README.md"), QStringLiteral("\n## Apps\n"));
}

TEST_F(AppsE2ETest, TheReadmesAppCommandsInstallAndRunTheExample) {
    const QStringList blocks = AppShellBlocks();
    ASSERT_EQ(blocks.size(), 4) << blocks.join(QStringLiteral("\n----\n")).toStdString();
    const TToolResult run = RunShellBlocks(blocks);
    ASSERT_TRUE(run.Succeeded()) << run.Output.toStdString();
    const QStringList out = QString::fromUtf8(run.Output).split(QRegularExpression(QStringLiteral("\n=== \\d+\n")));
    ASSERT_EQ(out.size(), 5) << run.Output.toStdString();
    EXPECT_TRUE(out[1].contains(QStringLiteral("Installed examples/first-app"))) << out[1].toStdString();
    // The update of the package as it is changes nothing.
    EXPECT_TRUE(out[2].contains(QStringLiteral("class FA_CONTACT: unchanged, kept"))) << out[2].toStdString();
    EXPECT_TRUE(out[2].contains(QStringLiteral("app FirstApp.Contacts: unchanged, kept")))
        << out[2].toStdString();
    EXPECT_TRUE(out[2].contains(QStringLiteral("Updated examples/first-app"))) << out[2].toStdString();
    EXPECT_TRUE(out[3].contains(QStringLiteral("\"version\":\"1.1\""))) << out[3].toStdString();
    EXPECT_TRUE(out[4].contains(QStringLiteral("Eva (Graz)"))) << out[4].toStdString();
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("contacts.error"))));
    ExpectNoSecrets();
}

// The guide's commands as they stand: the example installed, run from the command line, over
// HTTP and by a scheduler row, and the rights it grants are taken. The update's block is the
// installer's to test.
TEST_F(AppsE2ETest, TheGuidesCommandsRunTheExampleThreeWaysAndItsGrantsLetAUserRunIt) {
    QStringList blocks;
    for (const QString& block : ShellBlocks(QStringLiteral("docs/APPS.md")))
        if (!block.contains(QStringLiteral(" -update "))) blocks << block;
    ASSERT_EQ(blocks.size(), 6) << blocks.join(QStringLiteral("\n----\n")).toStdString();
    // The README's second user, whom the guide's grants name.
    AddClerk(QStringLiteral("A0000000000000000000000000000001"));
    if (HasFatalFailure()) return;
    const TToolResult run = RunShellBlocks(blocks);
    ASSERT_TRUE(run.Succeeded()) << run.Output.toStdString();
    const QStringList out =
        QString::fromUtf8(run.Output).split(QRegularExpression(QStringLiteral("\n=== \\d+\n")));
    ASSERT_EQ(out.size(), 7) << run.Output.toStdString();
    EXPECT_TRUE(out[1].contains(QStringLiteral("Installed examples/first-app"))) << out[1].toStdString();
    EXPECT_TRUE(
        ReadText(Path(QStringLiteral("contacts.json"))).contains(QStringLiteral("\"version\":\"1.1\"")));
    EXPECT_TRUE(out[3].contains(QStringLiteral("\"committed\":2"))) << out[3].toStdString();
    for (int i : {4, 5, 6})
        EXPECT_FALSE(out[i].contains(QStringLiteral("\"error\"")) || out[i].contains(QStringLiteral("not ")))
            << out[i].toStdString();
    EXPECT_EQ(Rows(QStringLiteral("SYS$SCHEDULER"), {QStringLiteral("NAME"), QStringLiteral("SCHEDULE")}),
              QStringList{QStringLiteral("NAME=FirstApp.Contacts SCHEDULE=every 5 minutes")});
    // The grants are those the app's own records need.
    const auto asClerk = Http("clerk:" + SClerkPassword.toUtf8());
    EXPECT_EQ(
        asClerk->Post("/right/read", Form({{"CLASS", QStringLiteral("FA_LETTER")}, {"ID", SClassObjectID}}))
            .Json()
            .value(QStringLiteral("RIGHS"))
            .toString(),
        QStringLiteral("c,w,fw,fa,fc"));
    // With those grants alone the user runs the app (the second user's grant named it too).
    const THttpAnswer clerkRun = AppOverHttp(SAppName, {{QStringLiteral("batch"), QStringLiteral("clerk")}}, true,
                                        asClerk.get());
    EXPECT_EQ(clerkRun.Status, 200) << clerkRun.Body.toStdString();
    EXPECT_EQ(clerkRun.Json().value(QStringLiteral("batch")).toString(), QStringLiteral("clerk"))
        << clerkRun.Body.toStdString();
    ExpectNoSecrets();
}

// The guide's own class and app, as a new user copies them into a package of their own: installed
// and run, the record it saves is there.
TEST_F(AppsE2ETest, TheGuidesClassAndAppInstallAndRun) {
    const QString guide = ReadText(QStringLiteral(QUORVANE_SOURCE_DIR "/docs/APPS.md"));
    const auto block = [&guide](const char* AKind, const char* AHolding) {
        static const QRegularExpression blocks(QStringLiteral("```(\\w+)\n(.*?)```"),
                                               QRegularExpression::DotMatchesEverythingOption);
        for (auto it = blocks.globalMatch(guide); it.hasNext();) {
            const QRegularExpressionMatch next = it.next();
            if (next.captured(1) == QLatin1String(AKind) && next.captured(2).contains(QLatin1String(AHolding)))
                return next.captured(2);
        }
        ADD_FAILURE() << "the guide has no " << AKind << " block with " << AHolding;
        return QString();
    };
    const QString package = Path(QStringLiteral("my-app"));
    QDir().mkpath(package + QStringLiteral("/classes/MY_TASK"));
    QDir().mkpath(package + QStringLiteral("/apps/MyApp.Tasks"));
    WriteFile(package + QStringLiteral("/package.json"),
              R"({"name": "my-app", "description": "The guide's tasks", "version": "1.0.0"})");
    WriteFile(package + QStringLiteral("/classes.json"), "[MY_TASK]");
    WriteFile(package + QStringLiteral("/apps.json"), "[MyApp.Tasks]");
    WriteFile(package + QStringLiteral("/classes/MY_TASK/class.xml"), block("xml", "<name>MY_TASK</name>").toUtf8());
    QString record = block("json", "\"TYP\": \"A\"");
    record.replace(QStringLiteral("f1a57a99c0de4c0a8b5e000000000001"), QStringLiteral("a1a57a99c0de4c0a8b5e0000000000a1"));
    record.replace(QStringLiteral("FirstApp.Contacts"), QStringLiteral("MyApp.Tasks"));
    WriteFile(package + QStringLiteral("/apps/MyApp.Tasks.json"), record.toUtf8());
    WriteFile(package + QStringLiteral("/apps/MyApp.Tasks/index.mjs"), block("js", "export class Tasks").toUtf8());
    const TToolResult installed = Install(package);
    ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    const THttpAnswer ran = AppOverHttp(QStringLiteral("MyApp.Tasks"), {{QStringLiteral("title"), QStringLiteral("Write the guide")}});
    EXPECT_EQ(ran.Status, 200) << ran.Body.toStdString();
    EXPECT_TRUE(ran.Body.contains("\"title\":\"Write the guide\"")) << ran.Body.toStdString();
    EXPECT_EQ(Rows(QStringLiteral("MY_TASK"), {QStringLiteral("TITLE")}), QStringList{QStringLiteral("TITLE=Write the guide")});
}

} // namespace
