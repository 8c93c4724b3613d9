// The server program as an outside client meets it: a copy of the built program in a program folder
// of the run's own (so its log files are the run's), a home with its own configuration, archive and
// embedded system database, the program started as a child process on loopback ports and stopped by
// its process id; HTTP through libcurl and the socket protocol through the test client.
#pragma once

#include "server/tests/e2e/E2ESetUp.h"
#include "server/tests/ProtocolClient.h"
#include "server/tests/ServerConfig.h"
#include "Communication/Socket.RequestIDs.h"
#include "Common/tests/TestFiles.h"
#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

using TestFiles::ReadFile;
using TestFiles::WriteFile;

using TestPorts::FreeLoopbackPort;
inline uint16_t FreePort() { return FreeLoopbackPort(); }

// The limit of open files raised to at least AFiles where the hard limit allows; false when it
// cannot be.
inline bool RaiseFileLimit(rlim_t AFiles) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur =
        std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, std::max<rlim_t>(AFiles, 8192)));
    setrlimit(RLIMIT_NOFILE, &files);
    return files.rlim_cur >= AFiles;
}

inline bool Accepts(uint16_t APort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(APort);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

// The program folder of the run: the built server programs with their set-up folder, drivers and
// definition files (and nothing else of the build folder), copied once per test program and removed
// when it ends.
inline const QString& ProgramFolder() {
    static const struct TFolder {
        QString Path;
        TFolder() {
            Path = QDir::tempPath() + QStringLiteral("/quorvane-e2e-%1/").arg(getpid());
            QDir(Path).removeRecursively();
            QDir().mkpath(Path);
            const QDir source(QFileInfo(QStringLiteral(QUORVANE_SERVER_PROGRAM)).absolutePath());
            QStringList entries;
            for (const QString& name : source.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
                if (name == u"dbinit" || name == u"drivers" || name.endsWith(u".def") ||
                    name.endsWith(u".fields") || name == u"quorvane.server" ||
                    name == u"quorvane.server.service")
                    entries << source.filePath(name);
            const TToolResult copy =
                RunTool(QStringLiteral("cp"), QStringList{QStringLiteral("-r")} << entries << Path);
            if (!copy.Succeeded())
                ADD_FAILURE() << "cannot copy the program folder: " << copy.Errors.toStdString();
#ifdef QUORVANE_COMMAND_PROGRAM
            // The console runner where the server looks for it, for the test programs that run it;
            // linked where the file system allows (it is large), else copied. The bridge and libnode
            // it finds through its run path.
            const QStringList runner{QStringLiteral(QUORVANE_COMMAND_PROGRAM), Path};
            if (!RunTool(QStringLiteral("cp"), QStringList{QStringLiteral("-l")} << runner).Succeeded()) {
                const TToolResult copied = RunTool(QStringLiteral("cp"), runner);
                if (!copied.Succeeded())
                    ADD_FAILURE() << "cannot copy the console runner: " << copied.Errors.toStdString();
            }
#endif
#ifdef QUORVANE_CALVENOR_PROGRAM
            // The desktop program beside them, as the runner, with the dark palette file it reads
            // from its folder.
            const QString desktop = QStringLiteral(QUORVANE_CALVENOR_PROGRAM);
            const QString palette = QFileInfo(desktop).absolutePath() + QStringLiteral("/WindowsDark.vsf");
            if (!RunTool(QStringLiteral("cp"), {QStringLiteral("-l"), desktop, Path}).Succeeded() &&
                !RunTool(QStringLiteral("cp"), {desktop, Path}).Succeeded())
                ADD_FAILURE() << "cannot copy the desktop program";
            if (QFileInfo::exists(palette)) RunTool(QStringLiteral("cp"), {palette, Path});
#ifdef QUORVANE_CALVENOR_LAUNCHER_PROGRAM
            // The editor's launcher, which starts the desktop beside it.
            if (!RunTool(QStringLiteral("cp"), {QStringLiteral(QUORVANE_CALVENOR_LAUNCHER_PROGRAM), Path}).Succeeded())
                ADD_FAILURE() << "cannot copy the launcher";
#endif
            // And the viewer libraries its file views load from "viewers/" beside it.
            const QString viewers = QFileInfo(desktop).absolutePath() + QStringLiteral("/viewers");
            if (QFileInfo(viewers).isDir()) RunTool(QStringLiteral("cp"), {QStringLiteral("-r"), viewers, Path});
            // And the host-view libraries its apps' views load from its own folder.
            for (const char* library : {"quorvane.charts.so", "quorvane.reports.so"})
                if (const QString file = QFileInfo(desktop).absolutePath() + u'/' + QLatin1String(library);
                    QFileInfo::exists(file))
                    RunTool(QStringLiteral("cp"), {file, Path});
#endif
        }
        ~TFolder() { QDir(Path).removeRecursively(); }
    } folder;
    return folder.Path;
}

// What a new server's home starts with: nothing, the program's own set-up of the system database,
// or that with the model's data classes and users imported (E2ESetUp.h).
enum class TSetUp { None, System, Classes };

#ifdef QUORVANE_MARIADB_SERVER_SCRIPT
// With QUORVANE_E2E_MARIADB=1 in the environment every server's system database is a database of
// its own on one MariaDB server that the test program starts on a free loopback port (through the
// repository's script) and stops at its end; each home is then configured and set up by the
// program's own -configure and -initdatabase (or -import), as a user would.
class TMariaDB {
public:
    static TMariaDB* Instance() {
        static const bool wanted = qgetenv("QUORVANE_E2E_MARIADB") == "1";
        if (!wanted) return nullptr;
        static TMariaDB server;
        return &server;
    }
    bool Ready() const { return fReady; }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(fPort); }
    const QString& Password() const { return fPassword; }
    QString NewDatabase() { return QStringLiteral("QVE2E%1").arg(++fDatabases); }
    // The client as the server's administrator, over its socket.
    QStringList Client() const {
        return {QStringLiteral("mariadb"), QStringLiteral("--defaults-file=") + fDir.path() + QStringLiteral("/my.cnf"),
                QStringLiteral("-uroot")};
    }
    // The statements run by that client; what they print.
    TToolResult Sql(const QByteArray& AStatements) const {
        TToolOptions options;
        options.Input = AStatements;
        options.MergeErrors = true;
        const QStringList client = Client();
        return RunTool(client.front(), client.mid(1) << QStringLiteral("-N"), options);
    }
    ~TMariaDB() {
        RunTool(QStringLiteral(QUORVANE_MARIADB_SERVER_SCRIPT), {QStringLiteral("stop"), fDir.path()});
    }
    // A server of the caller's own, beside the one of the environment.
    TMariaDB() : fPort(FreeLoopbackPort()), fPassword(QStringLiteral("Qv-e2e-%1").arg(getpid())) {
        TToolOptions options;
        options.MergeErrors = true;
        options.TimeoutMs = 120000;
        options.Environment = {{QStringLiteral("QV_MARIADB_PASSWORD"), fPassword}};
        const TToolResult started = RunTool(QStringLiteral(QUORVANE_MARIADB_SERVER_SCRIPT),
                                            {QStringLiteral("start"), fDir.path(), QString::number(fPort)}, options);
        fReady = started.Succeeded();
        if (!fReady) ADD_FAILURE() << "the MariaDB server did not start: " << started.Output.toStdString();
    }

private:
    QTemporaryDir fDir;
    uint16_t fPort;
    QString fPassword;
    int fDatabases = 0;
    bool fReady = false;
};
#endif

// One server: its home stays across restarts, the process comes and goes.
class TServerProcess {
public:
    // A home of its own with the configuration on free ports; unless ASetUp is None, the system
    // database and archive of a set-up made once per build are copied into it.
    explicit TServerProcess(TSetUp ASetUp = TSetUp::System) {
        SocketPort = FreePort();
        HttpPort = FreePort();
#ifdef QUORVANE_MARIADB_SERVER_SCRIPT
        if (TMariaDB* maria = TMariaDB::Instance()) {
            EXPECT_TRUE(maria->Ready());
            fMariaDatabase = maria->NewDatabase();
        }
#endif
        WriteConfiguration();
        if (!fMariaDatabase.isEmpty()) {
            // No model to copy: the home's own database is set up.
            if (ASetUp == TSetUp::System) InitDatabase();
            if (ASetUp == TSetUp::Classes) ImportClasses();
        } else if (ASetUp != TSetUp::None) {
            const QString& model = Model(ASetUp);
            for (const char* folder : {"/data", "/archive"}) {
                if (!QFileInfo::exists(model + QLatin1String(folder))) continue;
                const TToolResult copy =
                    RunTool(QStringLiteral("cp"), {QStringLiteral("-a"), model + QLatin1String(folder),
                                                   Home.path() + QLatin1String(folder)});
                EXPECT_TRUE(copy.Succeeded()) << copy.Errors.toStdString();
            }
            PointArchiveHere();
        }
    }
    ~TServerProcess() {
        if (Pid > 0) Stop(SIGKILL);
    }

    QString ConfigFile() const { return Home.path() + QStringLiteral("/config/Quorvane/server.qvc"); }
    QString DataFolder() const { return Home.path() + QStringLiteral("/data/Quorvane/quorvane.server/"); }
    QString OutputFile() const { return Home.path() + QStringLiteral("/server.out"); }
    QString Output() const { return QString::fromUtf8(ReadFile(OutputFile())); }

    TToolOptions Options(const QByteArray& AInput = {}) const {
        TToolOptions options;
        options.Input = AInput;
        options.MergeErrors = true;
        options.TimeoutMs = 180000;
        options.Environment = Environment();
        return options;
    }
    // The program's maintenance run with those switches.
    TToolResult Run(const QStringList& AArguments, const QByteArray& AInput = {}) const {
        return RunTool(ProgramFolder() + QStringLiteral("quorvane.server"), AArguments, Options(AInput));
    }
    // The set-up of the system database with the administrator's password from standard input.
    void InitDatabase() {
        const TToolResult init = Run({QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")},
                                     RootPassword.toUtf8() + '\n');
        ASSERT_TRUE(init.Succeeded()) << init.Output.toStdString();
    }
    // The set-up of the system database from the program's set-up folder with the model's
    // classes and users added, through the program's import.
    void ImportClasses() {
        const QString dir = Home.path() + QStringLiteral("/classes-setup/");
        ASSERT_TRUE(WriteClassSetUp(ProgramFolder() + QStringLiteral("dbinit"), dir, RootPassword));
        const TToolResult import = Run({QStringLiteral("-import"), dir});
        // The archive half of an import is not part of every build of the program; where it is
        // missing the program says so last and ends with 1 after a database import that went well.
        const bool archiveMissing =
            import.Output.trimmed().endsWith("Initializing the system archive is not available.");
        ASSERT_TRUE(import.Succeeded() || archiveMissing) << import.Output.toStdString();
        ASSERT_TRUE(import.Output.contains("Initializing Database Done.")) << import.Output.toStdString();
        ASSERT_FALSE(import.Output.contains("with errors")) << import.Output.toStdString();
    }

    // Starts the program serving and waits until both ports take connections.
    void Start() {
        ASSERT_LE(Pid, 0);
        std::vector<std::string> store{(ProgramFolder() + QStringLiteral("quorvane.server")).toStdString(),
                                       "-debug"};
        std::vector<std::string> envStore;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : Environment())
            environment.insert(name, value);
        for (const QString& entry : environment.toStringList())
            envStore.push_back(entry.toStdString());
        std::vector<char*> argv, envp;
        for (std::string& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string out = OutputFile().toStdString();
        Pid = fork();
        if (Pid == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd < 0) _exit(127);
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            dup2(null, STDIN_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        ASSERT_GT(Pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!(Accepts(SocketPort) && Accepts(HttpPort))) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = 0;
                FAIL() << "the server ended at its start (status " << status << "):\n"
                       << Output().toStdString();
            }
            if (std::chrono::steady_clock::now() > deadline) FAIL() << "the server did not start";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // True when the program has ended without being told to; its exit status is then kept in
    // EndStatus.
    bool Ended() {
        if (Pid <= 0) return false;
        int status = 0;
        if (waitpid(Pid, &status, WNOHANG) != Pid) return false;
        Pid = 0;
        EndStatus = status;
        return true;
    }
    // The end of what the program wrote to its standard output and error: from a sanitizer's
    // first report on, or else its last lines.
    std::string OutputTail(int ALines = 80) const {
        const QString output = Output();
        const qsizetype report = output.indexOf(QLatin1String("WARNING: ThreadSanitizer"));
        if (report >= 0) return output.mid(report, 60000).toStdString();
        const QStringList lines = output.split(u'\n');
        return lines.mid(std::max<qsizetype>(0, lines.size() - ALines)).join(u'\n').toStdString();
    }
    int EndStatus = 0;
    // Sends the signal and waits for the end; the exit code, or -1 after a signal.
    int Stop(int ASignal = SIGTERM) {
        if (Pid <= 0) return -1;
        kill(Pid, ASignal);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(Pid, &status, WNOHANG) != Pid) {
            if (std::chrono::steady_clock::now() > deadline) kill(Pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Adds an HTTPS port with a self-signed certificate made in the home to the configuration (before
    // Start) and gives the port.
    // With ABesideConfiguration the files lie beside the configuration, which names them relative.
    uint16_t ServeHttps(bool ABesideConfiguration = false) {
        const QString folder = ABesideConfiguration ? QFileInfo(ConfigFile()).absolutePath() : Home.path();
        const QString cert = folder + QStringLiteral("/cert.pem");
        const QString key = folder + QStringLiteral("/key.pem");
        const TToolResult made = RunTool(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost")});
        EXPECT_TRUE(made.Succeeded()) << made.Errors.toStdString();
        const uint16_t port = FreePort();
        const auto named = [&](const QString& APath) {
            return ABesideConfiguration ? QFileInfo(APath).fileName() : APath;
        };
        WriteFile(ConfigFile(), ReadFile(ConfigFile()) + QStringLiteral("HttpsPort=%1\nCert=%2\nCertKey=%3\n")
                                                             .arg(port)
                                                             .arg(named(cert), named(key))
                                                             .toUtf8());
        return port;
    }
    // The resident memory of the running program in KiB (its peak with APeak).
    int64_t MemoryKiB(bool APeak = false) const {
        const QString status = QString::fromUtf8(ReadFile(QStringLiteral("/proc/%1/status").arg(Pid)));
        const QString key = APeak ? QStringLiteral("VmHWM:") : QStringLiteral("VmRSS:");
        return status.section(key, 1).section(QStringLiteral("kB"), 0, 0).trimmed().toLongLong();
    }

    std::unique_ptr<TDispatchClient> Client(const QString& AComputer = QStringLiteral("e2e-pc")) const {
        return std::make_unique<TDispatchClient>(SocketPort, AComputer);
    }

    QTemporaryDir Home;
    // Variables the program runs with beside those of its home (set before Start).
    std::vector<std::pair<QString, QString>> ExtraEnvironment;
    uint16_t SocketPort = 0;
    uint16_t HttpPort = 0;
    pid_t Pid = 0;
    QString RootPassword = QStringLiteral("E2e-root-Pw-7431");
    // The home's database on the MariaDB server (empty without one) and the account the server
    // reaches it as; a new account rewrites the configuration.
    const QString& MariaDatabase() const { return fMariaDatabase; }
    void SetMariaUser(const QString& AUser) {
        fMariaUser = AUser;
        WriteConfiguration();
    }
    // The system's name in the configuration, which the desktop shows as its first menu; set
    // before Start.
    void SetSystemName(const QString& AName) {
        fSystemName = AName;
        WriteConfiguration();
    }

private:
    QString fSystemName = QStringLiteral("E2E");
    // The home's system database on the MariaDB server, when the run uses one.
    QString fMariaDatabase;
    QString fMariaUser = QStringLiteral("qvtest");
    void WriteConfiguration() {
        QDir().mkpath(Home.path() + QStringLiteral("/config/Quorvane"));
#ifdef QUORVANE_MARIADB_SERVER_SCRIPT
        if (!fMariaDatabase.isEmpty()) {
            TMariaDB* maria = TMariaDB::Instance();
            const TToolResult configured =
                Run({QStringLiteral("-configure"), QStringLiteral("-name"), fSystemName, QStringLiteral("-dbkind"),
                     QStringLiteral("mysql"), QStringLiteral("-dbhost"), maria->Host(), QStringLiteral("-dbname"),
                     fMariaDatabase, QStringLiteral("-dbuser"), fMariaUser, QStringLiteral("-passwordstdin"),
                     QStringLiteral("-archive"), Home.path() + QStringLiteral("/archive"), QStringLiteral("-port"),
                     QString::number(SocketPort), QStringLiteral("-httpport"), QString::number(HttpPort)},
                    maria->Password().toUtf8() + '\n');
            EXPECT_TRUE(configured.Succeeded()) << configured.Output.toStdString();
            return;
        }
#endif
        TServerConfig config = TServerConfig::OnPort(SocketPort, Home.path() + QStringLiteral("/archive"));
        config.Name = fSystemName;
        config.HttpPort = HttpPort;
        config.Lines = QStringLiteral("SessionTimeout=15\n");
        WriteFile(ConfigFile(), config.Text());
    }
    // The system storage's row names the archive of the home that made the set-up; a copy's server
    // must write into its own, never into a folder that another test's server may be filling.
    void PointArchiveHere() const {
        if (!QFileInfo::exists(DataFolder() + QStringLiteral("YRSYSTEM.fdb"))) return;
        const QString archive = Home.path() + QStringLiteral("/archive");
        ExecuteSql("update SYS$STORAGE set FSHOST = '" +
                   QString(archive).replace(u'\'', QStringLiteral("''")).toUtf8() +
                   "' where FSDRIVER = 'builtin';\n");
    }

public:
    // Statements of the script run on the system database of the stopped server, committed.
    void ExecuteSql(const QByteArray& AScript) const {
        TToolOptions options;
        options.Input = AScript + "commit;\n";
        options.MergeErrors = true;
        options.TimeoutMs = 60000;
        const TToolResult update =
            RunTool(QStringLiteral("isql-fb"),
                    {QStringLiteral("-q"), QStringLiteral("-bail"), QStringLiteral("-user"),
                     QStringLiteral("SYSDBA"), DataFolder() + QStringLiteral("YRSYSTEM.fdb")},
                    options);
        EXPECT_TRUE(update.Succeeded() && update.Output.trimmed().isEmpty()) << update.Output.toStdString();
    }

private:
    // The home whose set-up every other one copies: made once per build of the program (the test
    // programs of one CTest run share it, under a file lock) and remade when the program changes.
    static const QString& Model(TSetUp ASetUp) {
        static const QString system = MakeModel(TSetUp::System);
        if (ASetUp == TSetUp::System) return system;
        static const QString classes = MakeModel(TSetUp::Classes);
        return classes;
    }
    static QString MakeModel(TSetUp ASetUp) {
        {
            const QString folder =
                QStringLiteral(QUORVANE_E2E_MODEL_DIR) +
                (ASetUp == TSetUp::System ? QStringLiteral("") : QStringLiteral("-classes"));
            QDir().mkpath(folder);
            const int lock = ::open(QFile::encodeName(folder + QStringLiteral(".lock")).constData(),
                                    O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            flock(lock, LOCK_EX);
            const QString ready = folder + QStringLiteral("/ready");
            // The test program writes the model's set-up folder, so a new one remakes it too.
            const QDateTime built = std::max(
                QFileInfo(QStringLiteral(QUORVANE_SERVER_PROGRAM)).lastModified(),
                QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).lastModified());
            if (!QFileInfo::exists(ready) || QFileInfo(ready).lastModified() < built) {
                QFile::remove(ready);
                TServerProcess server(TSetUp::None);
                if (ASetUp == TSetUp::System)
                    server.InitDatabase();
                else
                    server.ImportClasses();
                QDir(folder + QStringLiteral("/home")).removeRecursively();
                const TToolResult copy =
                    RunTool(QStringLiteral("cp"),
                            {QStringLiteral("-a"), server.Home.path(), folder + QStringLiteral("/home")});
                // A set-up that failed must not become the model of every later run.
                if (copy.Succeeded() && !::testing::Test::HasFailure()) WriteFile(ready, "1");
            }
            flock(lock, LOCK_UN);
            ::close(lock);
            return folder + QStringLiteral("/home");
        }
    }
    std::vector<std::pair<QString, QString>> Environment() const {
        std::vector<std::pair<QString, QString>> environment = HomeEnvironment(Home.path());
        environment.insert(environment.end(), ExtraEnvironment.begin(), ExtraEnvironment.end());
        return environment;
    }
};

// The pids of the running runner programs whose command line names this server's port, as this
// process sees them (a runner sees itself as the first process of its own namespace).
inline std::vector<pid_t> RunnerPids(uint16_t APort) {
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

// Every log file the server wrote, read whole.
inline QByteArray AllLogs(const TServerProcess& AServer) {
    QByteArray logs = ReadFile(AServer.OutputFile());
    for (const QString& folder : {ProgramFolder(), AServer.Home.path()}) {
        QDirIterator it(folder, {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            logs += ReadFile(it.next());
    }
    return logs;
}

// The forms of a user's password that must never show in a log: as typed, as a client sends it
// and inside the HTTP Basic header.
inline std::vector<QByteArray> PasswordForms(const QString& AUser, const QString& APassword) {
    return {APassword.toUtf8(), CryptPassword(APassword).toUtf8(),
            (AUser + u':' + APassword).toUtf8().toBase64()};
}

// One HTTP answer: status, header lines and body.
struct THttpAnswer {
    long Status = 0;
    QByteArray Headers;
    QByteArray Body;
    // The body as a JSON object; empty when it is none.
    QJsonObject Json() const { return QJsonDocument::fromJson(Body).object(); }
};

// An HTTP client on one libcurl handle: the connection is kept alive between requests; with
// KeepCookies it sends the session cookie back, as a browser does.
class THttpClient {
public:
    explicit THttpClient(uint16_t APort, QByteArray AUserPassword = {})
        : THttpClient("http://127.0.0.1:" + QByteArray::number(APort), std::move(AUserPassword)) {}
    // On any base address, http or https (the test's own certificate is taken on trust).
    THttpClient(QByteArray ABase, QByteArray AUserPassword)
        : fBase(std::move(ABase)), fUserPassword(std::move(AUserPassword)), fCurl(curl_easy_init()) {}
    ~THttpClient() { curl_easy_cleanup(fCurl); }
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;
    // What the next requests send: their credentials (none when empty) and header lines of their
    // own; the connection stays.
    void SetUserPassword(QByteArray AUserPassword) { fUserPassword = std::move(AUserPassword); }
    void SetHeaders(QByteArrayList AHeaders) { fHeaders = std::move(AHeaders); }
    // The local address its connections start from (another loopback address, say); the system's
    // choice when empty.
    void SetLocalAddress(QByteArray AAddress) { fLocalAddress = std::move(AAddress); }

    // A request with a form body (or none); the path carries its query.
    THttpAnswer Send(const char* AMethod, const QByteArray& APath, const QByteArray& ABody = {},
                     const char* AContentType = "application/x-www-form-urlencoded") {
        THttpAnswer answer;
        curl_easy_reset(fCurl);
        const QByteArray url = fBase + APath;
        curl_easy_setopt(fCurl, CURLOPT_URL, url.constData());
        curl_easy_setopt(fCurl, CURLOPT_CUSTOMREQUEST, AMethod);
        curl_easy_setopt(fCurl, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(fCurl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(fCurl, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(fCurl, CURLOPT_SSL_VERIFYHOST, 0L);
        if (!fCookie.isEmpty()) curl_easy_setopt(fCurl, CURLOPT_COOKIE, fCookie.constData());
        const QByteArray local = "host!" + fLocalAddress;
        if (!fLocalAddress.isEmpty()) curl_easy_setopt(fCurl, CURLOPT_INTERFACE, local.constData());
        if (!fUserPassword.isEmpty()) {
            curl_easy_setopt(fCurl, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(fCurl, CURLOPT_USERPWD, fUserPassword.constData());
        }
        curl_slist* headers = nullptr;
        const QByteArray type = QByteArray("Content-Type: ") + AContentType;
        if (!ABody.isEmpty() || std::strcmp(AMethod, "POST") == 0) {
            headers = curl_slist_append(headers, type.constData());
            curl_easy_setopt(fCurl, CURLOPT_POSTFIELDS, ABody.constData());
            curl_easy_setopt(fCurl, CURLOPT_POSTFIELDSIZE, long(ABody.size()));
        }
        for (const QByteArray& header : fHeaders)
            headers = curl_slist_append(headers, header.constData());
        curl_easy_setopt(fCurl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(fCurl, CURLOPT_WRITEFUNCTION, &THttpClient::Collect);
        curl_easy_setopt(fCurl, CURLOPT_WRITEDATA, &answer.Body);
        curl_easy_setopt(fCurl, CURLOPT_HEADERFUNCTION, &THttpClient::Collect);
        curl_easy_setopt(fCurl, CURLOPT_HEADERDATA, &answer.Headers);
        const CURLcode code = curl_easy_perform(fCurl);
        if (code == CURLE_OK) curl_easy_getinfo(fCurl, CURLINFO_RESPONSE_CODE, &answer.Status);
        curl_slist_free_all(headers);
        if (fCookies) KeepCookieOf(answer.Headers);
        return answer;
    }
    THttpAnswer Get(const QByteArray& APath) { return Send("GET", APath); }
    // From now on the cookie that an answer sets goes with the next requests, as a browser's would.
    void KeepCookies() { fCookies = true; }
    THttpAnswer Post(const QByteArray& APath, const QByteArray& ABody = {}) {
        return Send("POST", APath, ABody);
    }

private:
    // The name and value of the answer's last "Set-Cookie" header, its attributes left out.
    void KeepCookieOf(const QByteArray& AHeaders) {
        for (const QByteArray& line : AHeaders.split('\n'))
            if (line.toLower().startsWith("set-cookie:")) fCookie = line.mid(11).split(';').first().trimmed();
    }
    static size_t Collect(char* AData, size_t ASize, size_t ACount, void* ATarget) {
        const size_t bytes = ASize * ACount;
        static_cast<QByteArray*>(ATarget)->append(AData, qsizetype(bytes));
        return bytes;
    }
    QByteArray fBase;
    QByteArray fUserPassword;
    QByteArrayList fHeaders;
    QByteArray fLocalAddress;
    CURL* fCurl;
    bool fCookies = false;
    QByteArray fCookie;
};

// A form body from name and value pairs, each part escaped.
// The record values of a request's "fields", in the order given.
inline QString Attributes(std::initializer_list<std::pair<const char*, TVariant>> AValues) {
    TParameters fields;
    for (const auto& [name, value] : AValues)
        fields.Add(QLatin1String(name), value);
    return fields.ToString();
}
inline QByteArray Form(std::initializer_list<std::pair<const char*, QString>> AFields) {
    QByteArray body;
    for (const auto& [name, value] : AFields) {
        if (!body.isEmpty()) body += '&';
        body += QByteArray(name) + '=' + value.toUtf8().toPercentEncoding();
    }
    return body;
}

inline bool LoginSucceeded(const TParameters& AResults) {
    return V2Bool(AResults.Value(QStringLiteral("loginSuccess")), false);
}
inline bool Succeeded(const TParameters& AResults) {
    return V2Bool(AResults.Value(QStringLiteral("success")), false);
}
inline QString ErrorOf(const TParameters& AResults) {
    return AResults.Exists(QStringLiteral("error")) ? V2Str(AResults.Value(QStringLiteral("error")))
                                                    : QString();
}

// The field values of a CONTACT record as a request carries them.
inline QString ContactFields(const QString& AName, int AAmount, TDateTime ABorn, const QString& ACountry) {
    TParameters fields;
    fields.Add(QStringLiteral("NAME"), TVariant(AName));
    fields.Add(QStringLiteral("AMOUNT"), TVariant(AAmount));
    fields.Add(QStringLiteral("BORN"), TVariant::FromDate(ABorn));
    fields.Add(QStringLiteral("COUNTRY"), TVariant(ACountry));
    return fields.ToString();
}
// A change-log entry as a client sends it with a change.
inline QString ChangeLog(const QString& ALabel) {
    TLogAttributes entry;
    entry.SetLogID(NewGuid().toUpper());
    entry.SetLogLabel(ALabel);
    return entry.ToString();
}
// A socket client of the server logged in as the user, from the computer "e2e-" and the user's name.
inline std::unique_ptr<TDispatchClient> LoggedIn(const TServerProcess& AServer, const QString& AUser,
                                                 const QString& APassword) {
    auto client = AServer.Client(QStringLiteral("e2e-") + AUser);
    EXPECT_TRUE(LoginSucceeded(*client->Login(AUser, APassword))) << AUser.toStdString();
    return client;
}
// A new enabled user in no group but "all", with its password set as an administrator resets it.
inline void AddUser(TDispatchClient& ARoot, const QString& AID, const QString& AName, const QString& AEmail,
                    const QString& APassword) {
    const TRef<TParameters> user = ARoot.Call(QStringLiteral("/grantee/add"), {{"ID", AID},
                                                                               {"NAME", AName},
                                                                               {"LABEL", AName},
                                                                               {"DSDN", QString()},
                                                                               {"ENABLED", QStringLiteral("T")},
                                                                               {"TYP", 1},
                                                                               {"DESCRIPTION", QString()},
                                                                               {"OCCUPATION", QString()},
                                                                               {"TITLE", QString()},
                                                                               {"EMAIL", AEmail},
                                                                               {"LOCKPER", 0}});
    ASSERT_TRUE(Succeeded(*user)) << ErrorOf(*user).toStdString();
    ASSERT_TRUE(Succeeded(*ARoot.Call(QStringLiteral("/grantee/password/reset"),
                                      {{"ID", AID}, {"PWD", CryptPassword(APassword)}})));
}
// A new enabled user added over HTTP with its password, as an administrator adds one: in no group
// but "all", with no grant of any kind.
inline THttpAnswer AddUserOverHttp(THttpClient& ARoot, const QString& AID, const QString& AName,
                                   const QString& ALabel, const QString& APassword) {
    return ARoot.Post("/grantee/add", Form({{"ID", AID},
                                            {"NAME", AName},
                                            {"LABEL", ALabel},
                                            {"DSDN", QString()},
                                            {"ENABLED", QStringLiteral("true")},
                                            {"TYP", QStringLiteral("1")},
                                            {"DESCRIPTION", QString()},
                                            {"OCCUPATION", QString()},
                                            {"TITLE", QString()},
                                            {"EMAIL", QString()},
                                            {"LOCKPER", QStringLiteral("0")},
                                            {"PWD", APassword}}));
}
// The values of a field in the first table of the client's last answer, trimmed.
inline QStringList Column(TDispatchClient& AClient, const char* AField) {
    QStringList values;
    TData* table = AClient.Tables.empty() ? nullptr : AClient.Tables.front().get();
    for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
        values << V2Str(table->GetValueByName(r, QLatin1String(AField))).trimmed();
    return values;
}
// The records of the table an HTTP answer carries.
inline QJsonArray Records(const THttpAnswer& AAnswer) {
    return AAnswer.Json().value(QStringLiteral("data")).toObject().value(QStringLiteral("records")).toArray();
}
// The sorted IDs of a class's records read over the socket, in the client transaction ATransaction
// when it is not 0; without ASecurity, an administrator reads past the records' access lists.
inline QStringList ReadIDs(TDispatchClient& AClient, const QString& AClass, int64_t ATransaction = 0,
                           bool ASecurity = true) {
    TDispatchClient::TParams params{{"CLS", AClass}};
    if (!ASecurity) params.emplace_back("security", false);
    const TRef<TParameters> results = AClient.Call(QStringLiteral("/record/read"), params, ATransaction);
    EXPECT_TRUE(Succeeded(*results)) << ErrorOf(*results).toStdString();
    QStringList ids;
    TData* table = AClient.Tables.empty() ? nullptr : AClient.Tables.front().get();
    for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
        ids << V2Str(table->GetValueByName(r, QStringLiteral("ID"))).trimmed();
    ids.sort();
    return ids;
}

// A burst of changes from AClients administrators' connections of their own, the server killed in
// its middle: once AAnswers were answered or ALimit has passed. AChange(client, id, i) makes a
// client's i-th change under the id "<APrefix><client number>-<i>" and says whether it was
// answered. The ids answered before the kill come back.
using TBurstChange = std::function<bool(TDispatchClient&, const QString&, int)>;
inline QStringList AnsweredBeforeAKill(TServerProcess& AServer, int AClients, qsizetype AAnswers,
                                       std::chrono::milliseconds ALimit, const QString& APrefix,
                                       const TBurstChange& AChange) {
    std::mutex lock;
    QStringList answered;
    std::atomic<bool> stop{false};
    std::vector<std::thread> burst;
    burst.reserve(AClients);
    for (int c = 0; c < AClients; ++c)
        burst.emplace_back([&, c] {
            try {
                const auto client = AServer.Client(QStringLiteral("e2e-burst-%1").arg(c));
                if (!LoginSucceeded(*client->Login(QStringLiteral("root"), AServer.RootPassword))) return;
                for (int i = 0; !stop; ++i) {
                    const QString id = APrefix + QStringLiteral("%1-%2").arg(c).arg(i);
                    if (!AChange(*client, id, i)) continue;
                    const std::lock_guard guard(lock);
                    answered << id;
                }
            } catch (const std::exception&) {
                // The server is gone: what was answered before counts.
            }
        });
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    for (;;) {
        {
            const std::lock_guard guard(lock);
            if (answered.size() >= AAnswers) break;
        }
        if (std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    AServer.Stop(SIGKILL);
    stop = true;
    for (std::thread& t : burst)
        t.join();
    return answered;
}

// A fresh server with its set-up database, serving; shared by the tests of one suite when they
// only read, made per test otherwise.
class TServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        RegisterRequestMappings();
        Server = std::make_unique<TServerProcess>(SetUpKind);
        if (HasFatalFailure()) return;
        Prepare(*Server);
        Server->Start();
    }
    // What a suite gives its server before the first start.
    virtual void Prepare(TServerProcess&) {}
    void TearDown() override {
        if (!Server) return;
        // A server that ended on its own (a crash, a sanitizer's report) or a failed test shows the
        // end of what the program wrote: the clients only saw their connections close.
        const bool ended = Server->Ended();
        if (ended || HasFailure())
            std::fprintf(stderr, "--- the server program %s; the end of its output:\n%s\n---\n",
                         ended ? "had ended" : "runs", Server->OutputTail().c_str());
        Server->Stop();
    }
    // The administrator logs in over both protocols.
    void ExpectServing() const {
        const auto client = Server->Client();
        EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
        const auto http = Http(RootCredentials());
        EXPECT_EQ(http->Post("/login",
                             Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}}))
                      .Status,
                  200);
    }
    QByteArray RootCredentials() const { return "root:" + Server->RootPassword.toUtf8(); }
    std::unique_ptr<THttpClient> Http(const QByteArray& AUserPassword) const {
        return std::make_unique<THttpClient>(Server->HttpPort, AUserPassword);
    }

    std::unique_ptr<TServerProcess> Server;
    // What a test's server starts with; a suite that needs the model's classes sets Classes.
    TSetUp SetUpKind = TSetUp::System;
};

} // namespace e2e
