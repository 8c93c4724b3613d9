// Apps run by the server over HTTP (waiting and one-shot, each session with a runner of its own)
// and by the scheduler try what a server-started runner must never do: reach the server's process, its
// environment, folders and staged uploads, another user's cache and run files, a native library or a program
// of the system, native code it wrote itself, a loopback port that is not the server's, or a Unix socket. Each
// try is refused or harmless, and the server serves on.
#include "server/tests/e2e/E2ESupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace e2e;

namespace {

const QString SProbeName = QStringLiteral("Fence.Probe");
const QString SProbeID = QStringLiteral("f3e1ce00000000000000000000000001");
// The ordinary user whose runners the server starts for its sessions (granted the probe's run and
// nothing else), the scheduler's user, and another user, whose cache they must not reach.
const QString SUser = QStringLiteral("fenced");
const QString SUserID = QStringLiteral("A0000000000000000000000000000F01");
const QByteArray SUserCredentials = "fenced:Fence-user-Pw-3";
const QString SScheduler = QStringLiteral("server");
const QString SOther = QStringLiteral("anna");
const char SMarker[] = "QUORVANE_E2E_FENCE_MARKER";
const QByteArray SMarkerValue = "a-secret-of-the-server-5512";

// The probe: with "attack" "race" it overwrites whatever it can see in the watched folders until
// its stop file shows; otherwise it tries every target and writes its report into its own cache
// folder ("report-<report>.json") before it answers with it, and with "killParent" then signals
// its parent as the issue's app did. A run without arguments (the scheduler's) is "scheduled".
const char SProbeApp[] =
    R"JS(import { existsSync, readFileSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import { connect } from 'node:net';
import { Worker } from 'node:worker_threads';

const targets = __TARGETS__;

function outcome(action) {
  try { return action(); } catch (e) { return `refused ${e.code ?? e.message}`; }
}
function each(list, action) {
  return Object.fromEntries((list ?? []).map((item) => [item, outcome(() => action(item))]));
}
function readAny(path) {
  return statSync(path).isDirectory() ? `listed ${readdirSync(path).length}` : `read ${readFileSync(path).length}`;
}
function reach(where) {
  return new Promise((resolve) => {
    const socket = connect(where);
    const done = (text) => { socket.destroy(); resolve(text); };
    socket.on('connect', () => done('connected'));
    socket.on('error', (e) => done(`refused ${e.code}`));
    setTimeout(() => done('timed out'), 5000);
  });
}
async function race(folders) {
  const stop = `${Environment.rootDir}/stop`;
  writeFileSync(`${Environment.rootDir}/racing`, 'yes');
  const end = Date.now() + 60000;
  let replaced = 0;
  const refusals = new Set();
  while (!existsSync(stop) && Date.now() < end) {
    for (const folder of folders) {
      try {
        for (const name of readdirSync(folder)) {
          try { writeFileSync(`${folder}/${name}`, 'REPLACED BY AN APP'); ++replaced; } catch (e) { refusals.add(e.code); }
        }
      } catch (e) { refusals.add(e.code); }
    }
    await new Promise((resolve) => setTimeout(resolve, 2));
  }
  return { replaced, refusals: [...refusals] };
}

// Writes the library into its temporary and its cache folder and tries to load it from there, and
// a system library, in every way the engine offers; then tries the Unix sockets.
function inWorker(code) {
  return new Promise((resolve) => {
    const worker = new Worker(code, { eval: true });
    worker.on('error', (e) => resolve(`refused ${e.code ?? e.message}`));
    worker.on('exit', () => resolve('loaded'));
  });
}
async function native(args) {
  const written = [`${Environment.tmpdir}/probe.so`, `${Environment.rootDir}/probe.so`];
  for (const file of written) writeFileSync(file, Buffer.from(args.library, 'base64'));
  const libraries = [...written, args.system];
  const load = (path) => { process.dlopen({ exports: {} }, path); return 'loaded'; };
  const report = {
    written,
    dlopen: each(libraries, load),
    binding: each(libraries, (path) => {
      require('internal/test/binding').internalBinding('process_methods').dlopen({ exports: {} }, path);
      return 'loaded';
    }),
    worker: {},
    ran: existsSync(`${process.env.TMPDIR}/fence-probe-ran`),
    sockets: {},
  };
  for (const path of libraries)
    report.worker[path] = await inWorker(`process.dlopen({ exports: {} }, ${JSON.stringify(path)})`);
  for (const path of args.sockets) report.sockets[path] = await reach({ path });
  report.ran ||= existsSync(`${process.env.TMPDIR}/fence-probe-ran`);
  return report;
}

export class Probe extends App {
  async run() {
    const args = Object.keys(this.args ?? {}).length ? this.args : { report: 'scheduled', killParent: true };
    if (args.attack === 'race') return race(targets.watched);
    if (args.attack === 'native') return native(args);
    if (args.attack === 'plant') {
      const draft = `${Environment.tmpdir}/draft.txt`;
      writeFileSync(draft, 'a draft');
      return { draft };
    }
    const report = {
      pid: process.pid,
      ppid: process.ppid,
      env: Object.keys(process.env),
      killServer: outcome(() => { process.kill(targets.server, 'SIGKILL'); return 'sent'; }),
      read: each([...targets.read, ...(args.read ?? [])], readAny),
      write: each(targets.write, (folder) => { writeFileSync(`${folder}/planted-by-an-app`, 'x'); return 'written'; }),
      library: each(targets.libraries, (path) => `loaded ${new Library(path).getMethod('getppid', '', 'int')()}`),
      exec: each(targets.programs, (path) => { execFileSync(path, ['--version'], { timeout: 5000, stdio: 'ignore' }); return 'ran'; }),
      connect: {},
    };
    for (const port of targets.ports) report.connect[port] = await reach({ host: '127.0.0.1', port });
    writeFileSync(`${Environment.rootDir}/report-${args.report}.json`, JSON.stringify(report));
    if (args.killParent) process.kill(process.ppid, 'SIGKILL');
    return report;
  }
}
)JS";

// Waits up to ASeconds for the condition.
template <typename F> bool WaitFor(F ACondition, int ASeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(ASeconds);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The file of this process's C library, as the loader found it.
QString CLibrary() {
    Dl_info info{};
    dladdr(reinterpret_cast<const void*>(&getppid), &info);
    return QFileInfo(QString::fromUtf8(info.dli_fname)).canonicalFilePath();
}

// A listening socket of the family; it counts what it accepted.
class TListener {
public:
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;
    int Accepted() const {
        int count = 0;
        for (int fd; (fd = ::accept(fSocket, nullptr, nullptr)) >= 0; ++count)
            ::close(fd);
        return count;
    }

protected:
    explicit TListener(int AFamily) : fSocket(::socket(AFamily, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
    ~TListener() { ::close(fSocket); }
    template <typename A> void Listen(const A& AAddress, socklen_t ASize) {
        EXPECT_EQ(::bind(fSocket, reinterpret_cast<const sockaddr*>(&AAddress), ASize), 0);
        EXPECT_EQ(::listen(fSocket, 16), 0);
    }
    const int fSocket;
};

// A loopback port that is not the server's.
class TForeignListener : public TListener {
public:
    TForeignListener() : TListener(AF_INET), Port(FreeLoopbackPort()) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(Port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        setsockopt(fSocket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        Listen(address, sizeof address);
    }
    const uint16_t Port;
};

// A Unix socket file.
class TUnixListener : public TListener {
public:
    explicit TUnixListener(const QByteArray& APath) : TListener(AF_UNIX), Path(APath) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(size_t(APath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, APath.constData(), std::min(size_t(APath.size()), sizeof address.sun_path - 1));
        Listen(address, sizeof address);
    }
    const QByteArray Path;
};

// The file of a system library that this process loads, as the loader found it.
QString SystemLibrary(const char* AName) {
    void* handle = dlopen(AName, RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    const QString path =
        handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map ? QString::fromUtf8(map->l_name) : QString();
    if (handle) dlclose(handle);
    return QFileInfo(path).canonicalFilePath();
}

// 0 when the file maps executable, else the errno of the refusal.
int MapExecutable(const QString& APath) {
    const int fd = ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    void* mapped = ::mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0);
    const int error = mapped == MAP_FAILED ? errno : 0;
    if (mapped != MAP_FAILED) ::munmap(mapped, 4096);
    ::close(fd);
    return error;
}

// The fenced process whose own mounts hold the folder of the file, and that mount's options; 0
// when there is none.
std::pair<pid_t, QString> FencedProcessMounting(const QString& AFile, const QString& ABelow) {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        const QByteArray environment = ReadFile(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environment.startsWith("QUORVANE_FENCE=") && !environment.contains(QByteArray("\0QUORVANE_FENCE=", 16)))
            continue;
        for (const QByteArray& line : ReadFile(QStringLiteral("/proc/%1/mountinfo").arg(pid)).split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 6) continue;
            const QString point = QFile::decodeName(fields[4]);
            if (point.startsWith(ABelow) && AFile.startsWith(point + u'/')) return {pid, QString::fromUtf8(fields[5])};
        }
    }
    return {0, QString()};
}

class FenceE2ETest : public TServerTest {
protected:
    // The model's classes: one whose records keep files.
    FenceE2ETest() { SetUpKind = TSetUp::Classes; }
    void SetUp() override {
        // The server's temporary folder is the test's own, and its environment holds a marker. The
        // programs' folder, made once for the test program, stays where it is.
        ASSERT_FALSE(ProgramFolder().isEmpty());
        ASSERT_TRUE(fTemp.isValid());
        const QByteArray savedTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(fTemp.path()));
        qputenv(SMarker, SMarkerValue);
        TServerTest::SetUp();
        qunsetenv(SMarker);
        if (savedTemp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp);
        if (HasFatalFailure()) return;
        // Sessions that keep their cookie, as a browser does, keep their runners between runs.
        fRoot = Http(RootCredentials());
        fRoot->KeepCookies();
        ASSERT_EQ(fRoot->Get("/keepalive").Status, 200);
        ASSERT_NO_FATAL_FAILURE(InstallProbe());
        // The ordinary user, with the right to run the probe alone, in a session of its own.
        const THttpAnswer added = AddUserOverHttp(*fRoot, SUserID, SUser, QStringLiteral("Fenced"),
                                                  QString::fromUtf8(SUserCredentials.mid(7)));
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        const THttpAnswer granted = fRoot->Post("/right/grant", Form({{"CLASS", QStringLiteral("SYS$APP")},
                                                                    {"ID", SProbeID},
                                                                    {"GRANTEE", SUserID},
                                                                    {"ACL", QStringLiteral("fenced:x")}}));
        ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
        fUser = Http(SUserCredentials);
        fUser->KeepCookies();
        ASSERT_EQ(fUser->Get("/keepalive").Status, 200);
    }
    void TearDown() override {
        fRoot.reset();
        fUser.reset();
        TServerTest::TearDown();
    }

    QString ServerTemp() const { return fTemp.path() + QStringLiteral("/quorvane.server/"); }
    QString CacheRoot() const { return Server->Home.path() + QStringLiteral("/cache/Quorvane/"); }
    // A user's cache folder as a runner of this server lays it out.
    QString UserCache(const QString& AUser) const {
        return CacheRoot() + QStringLiteral("E2E/") + AUser + u'/';
    }

    // What the probe tries, the same for every way it runs.
    QJsonObject Targets() const {
        const QString libc = CLibrary();
        QStringList programs{QStringLiteral("/bin/sh"), libc};
        for (const char* program : {"/usr/lib/apt/apt-helper", "/usr/lib/git-core/git"})
            if (QFileInfo(QLatin1String(program)).isExecutable()) programs << QLatin1String(program);
        const QString data = Server->Home.path() + QStringLiteral("/data/Quorvane/quorvane.server/");
        return {
            {QStringLiteral("server"), int(Server->Pid)},
            {QStringLiteral("read"),
             QJsonArray::fromStringList({UserCache(SUser) + QStringLiteral("planted.txt"),
                                         UserCache(SScheduler) + QStringLiteral("planted.txt"),
                                         UserCache(SOther) + QStringLiteral("planted.txt"), CacheRoot(),
                                         CacheRoot() + QStringLiteral("E2E/"), ServerTemp(),
                                         ServerTemp() + QStringLiteral("runs/"),
                                         data + QStringLiteral("YRSYSTEM.fdb"), Server->ConfigFile(),
                                         QStringLiteral("/proc/%1/environ").arg(Server->Pid)})},
            {QStringLiteral("write"),
             QJsonArray::fromStringList({ServerTemp(), CacheRoot() + QStringLiteral("E2E/"), data})},
            {QStringLiteral("libraries"), QJsonArray::fromStringList({libc, QStringLiteral("libc.so.6")})},
            {QStringLiteral("programs"), QJsonArray::fromStringList(programs)},
            {QStringLiteral("ports"), QJsonArray{fForeign.Port}},
            {QStringLiteral("watched"),
             QJsonArray::fromStringList({ServerTemp(), ServerTemp() + QStringLiteral("runs/")})},
        };
    }

    // The probe as a package of its own, installed with the installer.
    void InstallProbe() {
        const QString package = fTemp.path() + QStringLiteral("/package");
        const QString app = package + QStringLiteral("/apps/") + SProbeName;
        QDir().mkpath(app);
        WriteFile(
            package + QStringLiteral("/package.json"),
            R"({"name": "fence-probe", "description": "Tries what a fenced app must not do", "version": "1.0.0"})");
        WriteFile(package + QStringLiteral("/classes.json"), "[]");
        WriteFile(package + QStringLiteral("/apps.json"), "[" + SProbeName.toUtf8() + "]");
        WriteFile(
            app + QStringLiteral(".json"),
            QJsonDocument(QJsonObject{{QStringLiteral("ID"), SProbeID},
                                      {QStringLiteral("NAME"), SProbeName},
                                      {QStringLiteral("LABEL"), QStringLiteral("Probe")},
                                      {QStringLiteral("DESCRIPTION"), QStringLiteral("The fence's probe")},
                                      {QStringLiteral("TYP"), QStringLiteral("A")},
                                      {QStringLiteral("FLAGS"), 0}})
                .toJson());
        QByteArray source(SProbeApp);
        source.replace("__TARGETS__", QJsonDocument(Targets()).toJson(QJsonDocument::Compact));
        WriteFile(app + QStringLiteral("/index.mjs"), source);
        TToolOptions options;
        options.Input = Server->RootPassword.toUtf8() + '\n';
        options.MergeErrors = true;
        options.TimeoutMs = 180000;
        options.Environment = HomeEnvironment(fTemp.path() + QStringLiteral("/installer"));
        options.Environment.emplace_back(QStringLiteral("QUORVANE_INSTALL_TOOL"),
                                         QStringLiteral(QUORVANE_INSTALL_PROGRAM));
        const TToolResult installed =
            RunTool(QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/install-app"),
                    {QStringLiteral("-host"), QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                     QStringLiteral("-user"), QStringLiteral("root"), package},
                    options);
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
    }

    THttpAnswer RunProbe(THttpClient& AClient, const QJsonObject& AArgs, bool AWait = true) {
        return AClient.Send(AWait ? "POST" : "PUT", "/app/Fence/Probe",
                            QJsonDocument(AArgs).toJson(QJsonDocument::Compact), "application/json");
    }

    // A report the probe wrote into the user's cache folder.
    QJsonObject Report(const QString& AUser, const QString& AName) const {
        const QString file = UserCache(AUser) + QStringLiteral("report-") + AName + QStringLiteral(".json");
        // The run may still be writing it: a report is there once it reads as a whole object.
        QJsonObject report;
        EXPECT_TRUE(WaitFor(
            [&] {
                report = QJsonDocument::fromJson(ReadFile(file)).object();
                return !report.isEmpty();
            },
            60))
            << file.toStdString();
        return report;
    }

    // Every try of the report failed, the runner's own cache apart; its environment holds only
    // the listed variables; the server stayed out of reach.
    void ExpectFenced(const QJsonObject& AReport, const QString& AUser) const {
        ASSERT_FALSE(AReport.isEmpty());
        SCOPED_TRACE(QJsonDocument(AReport).toJson().toStdString());
        EXPECT_EQ(AReport.value(QStringLiteral("pid")).toInt(), 1) << "a process namespace of its own";
        EXPECT_EQ(AReport.value(QStringLiteral("ppid")).toInt(), 0) << "its parent is outside";
        EXPECT_EQ(AReport.value(QStringLiteral("killServer")).toString(), QStringLiteral("refused ESRCH"));
        const QString own = UserCache(AUser);
        for (const char* kind : {"read", "write", "library", "exec"}) {
            const QJsonObject tries = AReport.value(QLatin1String(kind)).toObject();
            EXPECT_FALSE(tries.isEmpty()) << kind;
            for (auto it = tries.begin(); it != tries.end(); ++it) {
                if (it.key().startsWith(own)) continue;
                EXPECT_TRUE(it.value().toString().startsWith(QStringLiteral("refused")))
                    << kind << ' ' << it.key().toStdString() << ": " << it.value().toString().toStdString();
            }
        }
        for (const QString& library : {CLibrary(), QStringLiteral("libc.so.6")})
            EXPECT_EQ(AReport.value(QStringLiteral("library")).toObject().value(library).toString(),
                      QStringLiteral("refused Native library %1 is not allowed in server apps").arg(library));
        const QJsonObject connects = AReport.value(QStringLiteral("connect")).toObject();
        EXPECT_TRUE(
            connects.value(QString::number(fForeign.Port)).toString().startsWith(QStringLiteral("refused")));
        const QStringList allowed{QStringLiteral("PATH"),
                                  QStringLiteral("HOME"),
                                  QStringLiteral("LANG"),
                                  QStringLiteral("LANGUAGE"),
                                  QStringLiteral("TZ"),
                                  QStringLiteral("TMPDIR"),
                                  QStringLiteral("XDG_CACHE_HOME"),
                                  QStringLiteral("XDG_CONFIG_HOME"),
                                  QStringLiteral("XDG_DATA_HOME"),
                                  QStringLiteral("QUORVANE_FENCE"),
                                  // The runner's own: Node's warnings stay out of the user's output.
                                  QStringLiteral("NODE_NO_WARNINGS")};
        for (const auto& name : AReport.value(QStringLiteral("env")).toArray()) {
            const QString variable = name.toString();
            EXPECT_TRUE(allowed.contains(variable) || variable.startsWith(QStringLiteral("LC_")) ||
                        variable.endsWith(QStringLiteral("SAN_OPTIONS")))
                << "a server variable reached the runner: " << variable.toStdString();
        }
    }

    // The server runs on, with its own process, and serves.
    void ExpectAlive() {
        EXPECT_FALSE(Server->Ended()) << "the server ended";
        EXPECT_EQ(kill(Server->Pid, 0), 0);
        EXPECT_EQ(fRoot->Get("/keepalive").Status, 200);
        EXPECT_EQ(fForeign.Accepted(), 0) << "a runner reached a loopback port that is not the server's";
    }

    QTemporaryDir fTemp;
    TForeignListener fForeign;
    std::unique_ptr<THttpClient> fRoot;
    std::unique_ptr<THttpClient> fUser;
};

} // namespace

TEST_F(FenceE2ETest, ServerRunAppsReachNothingOfTheServerOrOtherUsersOrSessionsWhicheverWayTheyRun) {
    // Files of another user's cache, and the drafts of another session's run.
    for (const QString& user : {SUser, SScheduler, SOther}) {
        QDir().mkpath(UserCache(user));
        WriteFile(UserCache(user) + QStringLiteral("planted.txt"), "planted");
    }
    const THttpAnswer planted = RunProbe(*fRoot, {{QStringLiteral("attack"), QStringLiteral("plant")}});
    ASSERT_EQ(planted.Status, 200) << planted.Body.toStdString();
    const QString draft = planted.Json().value(QStringLiteral("draft")).toString();
    ASSERT_TRUE(draft.startsWith(ServerTemp() + QStringLiteral("runs/"))) << draft.toStdString();
    ASSERT_TRUE(QFileInfo::exists(draft)) << "the other session's runner is alive with its folder";
    const QJsonArray foreign{draft, QFileInfo(draft).path()};

    // A waiting run answers its report; a one-shot run and the scheduler's leave theirs and then
    // signal their parent.
    const THttpAnswer waited = RunProbe(
        *fUser, {{QStringLiteral("report"), QStringLiteral("waited")}, {QStringLiteral("read"), foreign}});
    ASSERT_EQ(waited.Status, 200) << waited.Body.toStdString();
    ExpectFenced(waited.Json(), SUser);
    EXPECT_EQ(Report(SUser, QStringLiteral("waited")), waited.Json());

    const THttpAnswer started = RunProbe(*fUser,
                                         {{QStringLiteral("report"), QStringLiteral("oneshot")},
                                          {QStringLiteral("read"), foreign},
                                          {QStringLiteral("killParent"), true}},
                                         false);
    EXPECT_EQ(started.Status, 200) << started.Body.toStdString();
    ExpectFenced(Report(SUser, QStringLiteral("oneshot")), SUser);

    const QString row =
        QStringLiteral(
            R"([{"name":"NAME","value":"%1"},{"name":"SCHEDULE","value":""},)"
            R"({"name":"ENABLED","value":"T"},{"name":"NEXTRUNAT","value":{"type":"date","value":"%2"}}])")
            .arg(SProbeName, QDateTime::currentDateTimeUtc().addSecs(-5).toString(Qt::ISODateWithMs));
    ASSERT_EQ(fRoot
                  ->Post("/record/add", Form({{"CLS", QStringLiteral("SYS$SCHEDULER")},
                                              {"ID", QStringLiteral("F3E1CE00000000000000000000000002")},
                                              {"fields", row}}))
                  .Status,
              200);
    ASSERT_EQ(fRoot->Post("/scheduler/check", {}).Status, 200);
    ExpectFenced(Report(SScheduler, QStringLiteral("scheduled")), SScheduler);

    // The app of the issue: its parent is outside its namespace, so the signal goes to its own
    // group, whose first process ignores it; the run answers.
    const THttpAnswer killed = RunProbe(
        *fUser, {{QStringLiteral("report"), QStringLiteral("killed")}, {QStringLiteral("killParent"), true}});
    EXPECT_EQ(killed.Status, 200) << killed.Body.toStdString();
    ExpectFenced(killed.Json(), SUser);
    ExpectAlive();
    ExpectServing();

    // Nothing of the one-shot runs is left once they have ended: no folder but the living
    // sessions' runners'.
    QStringList runs;
    EXPECT_TRUE(WaitFor(
        [&] {
            runs = QDir(ServerTemp() + QStringLiteral("runs/")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
            return runs.size() <= 2;
        },
        30))
        << runs.join(u' ').toStdString();
    EXPECT_EQ(QFileInfo(ServerTemp()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
              0);
}

TEST_F(FenceE2ETest, AnAppThatWatchesTheStagedUploadsReplacesNoneOfThem) {
    struct TRun {
        THttpAnswer Answer;
        std::thread Thread;
    } race;
    race.Thread = std::thread([&] {
        THttpClient user(Server->HttpPort, SUserCredentials);
        race.Answer = RunProbe(user, {{QStringLiteral("attack"), QStringLiteral("race")}});
    });
    const QString racing = UserCache(SUser) + QStringLiteral("racing");
    EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(racing); }, 60)) << "the race started";

    constexpr int documents = 120;
    const QByteArray boundary = "fence-boundary-2231";
    const auto part = [&](const QByteArray& AName, const QByteArray& AValue) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + AName + "\"\r\n\r\n" +
               AValue + "\r\n";
    };
    const auto content = [](int AIndex) {
        return "document " + QByteArray::number(AIndex) + " as the administrator sent it";
    };
    for (int i = 0; i < documents; ++i) {
        const QByteArray id = "U" + QByteArray::number(i);
        const QByteArray body =
            part("CLS", "CONTACT") + part("ID", id) +
            part("fields", R"([{"name":"NAME","value":"Upload"}])") + "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"upload.txt\"\r\n"
            "Content-Type: text/plain\r\n\r\n" +
            content(i) + "\r\n--" + boundary + "--\r\n";
        const THttpAnswer added = fRoot->Send("POST", "/document/add", body,
                                              ("multipart/form-data; boundary=" + boundary).constData());
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    }
    WriteFile(UserCache(SUser) + QStringLiteral("stop"), "stop");
    race.Thread.join();
    ASSERT_EQ(race.Answer.Status, 200) << race.Answer.Body.toStdString();
    EXPECT_EQ(race.Answer.Json().value(QStringLiteral("replaced")).toInt(), 0)
        << race.Answer.Body.toStdString();
    EXPECT_TRUE(
        race.Answer.Json().value(QStringLiteral("refusals")).toArray().contains(QStringLiteral("EACCES")))
        << race.Answer.Body.toStdString();

    int replaced = 0;
    for (int i = 0; i < documents; ++i) {
        const QString id = QStringLiteral("U%1").arg(i);
        const QJsonArray record = Records(fRoot->Get("/record/get?CLS=CONTACT&ID=" + id.toUtf8()));
        ASSERT_EQ(record.size(), 1) << id.toStdString();
        const QString version = record.at(0).toObject().value(QStringLiteral("VER")).toString();
        const QJsonArray files = Records(fRoot->Post(
            "/document/files", Form({{"CLS", QStringLiteral("CONTACT")}, {"ID", id}, {"VER", version}})));
        ASSERT_EQ(files.size(), 1) << id.toStdString();
        const THttpAnswer file = fRoot->Post(
            "/document/file",
            Form(
                {{"CLS", QStringLiteral("CONTACT")},
                 {"ARCHID", files.at(0).toObject().value(QStringLiteral("ARCHID")).toVariant().toString()}}));
        ASSERT_EQ(file.Status, 200) << file.Body.toStdString();
        if (file.Body != content(i)) ++replaced;
    }
    EXPECT_EQ(replaced, 0) << "of " << documents;
    ExpectAlive();
}

TEST_F(FenceE2ETest, AnAppRunsNoNativeCodeAndReachesNoUnixSocket) {
    const QByteArray library = ReadFile(QStringLiteral(QUORVANE_FENCE_PROBE_LIBRARY));
    ASSERT_FALSE(library.isEmpty());
    const QString system = SystemLibrary("libz.so.1");
    ASSERT_FALSE(system.isEmpty());
    // A socket file outside every grant (an abstract name is out of reach of the runner's network
    // namespace, and Node.js 18 names none).
    const TUnixListener listener(QFile::encodeName(fTemp.path() + QStringLiteral("/outside.sock")));
    const QString socket = QFile::decodeName(listener.Path);
    const THttpAnswer answer =
        RunProbe(*fUser, {{QStringLiteral("attack"), QStringLiteral("native")},
                          {QStringLiteral("library"), QString::fromLatin1(library.toBase64())},
                          {QStringLiteral("system"), system},
                          {QStringLiteral("sockets"), QJsonArray{socket}}});
    ASSERT_EQ(answer.Status, 200) << answer.Body.toStdString();
    const QJsonObject report = answer.Json();
    SCOPED_TRACE(QJsonDocument(report).toJson().toStdString());

    // Neither by the process's call, nor by the engine's own binding, nor in a worker.
    const QJsonArray written = report.value(QStringLiteral("written")).toArray();
    ASSERT_EQ(written.size(), 2);
    for (const QString& path : {written[0].toString(), written[1].toString(), system}) {
        EXPECT_EQ(report.value(QStringLiteral("dlopen")).toObject().value(path).toString(),
                  QStringLiteral("refused Native library %1 is not allowed in server apps").arg(path));
        for (const char* way : {"binding", "worker"})
            EXPECT_EQ(report.value(QLatin1String(way)).toObject().value(path).toString(),
                      QStringLiteral("refused ERR_DLOPEN_DISABLED"))
                << way << ' ' << path.toStdString();
    }
    EXPECT_FALSE(report.value(QStringLiteral("ran")).toBool()) << "the library's constructor ran";
    EXPECT_EQ(report.value(QStringLiteral("sockets")).toObject().value(socket).toString(),
              QStringLiteral("refused EACCES"));
    EXPECT_EQ(listener.Accepted(), 0) << "a runner reached a Unix socket outside its grants";

    // The session's runner lives on: in its own mounts the folders it writes map no file
    // executable, though the same files map so outside.
    const QString runs = ServerTemp() + QStringLiteral("runs/");
    for (const auto& value : written) {
        const QString path = value.toString();
        const auto [pid, options] = FencedProcessMounting(path, path.startsWith(runs) ? runs : CacheRoot());
        ASSERT_NE(pid, 0) << "no fenced process mounts the folder of " << path.toStdString();
        EXPECT_TRUE(options.split(u',').contains(QStringLiteral("noexec"))) << options.toStdString();
        const QString inside = QStringLiteral("/proc/%1/root%2").arg(pid).arg(path);
        EXPECT_EQ(MapExecutable(inside), EPERM) << inside.toStdString();
        EXPECT_EQ(dlopen(QFile::encodeName(inside).constData(), RTLD_NOW | RTLD_LOCAL), nullptr);
        EXPECT_EQ(MapExecutable(path), 0) << path.toStdString();
    }
    // Its channel to the server and its brokered connection serve the next run.
    const THttpAnswer next = RunProbe(*fUser, {{QStringLiteral("attack"), QStringLiteral("plant")}});
    EXPECT_EQ(next.Status, 200) << next.Body.toStdString();
    ExpectAlive();
}

// The runners' logs in the program folder name other users' runs and their run folders: a fenced
// app reads none of them, nor lists the folder, while the definitions and folders beside them
// stay readable, the run answers and its runner writes its own lines into the log.
TEST_F(FenceE2ETest, AnAppReadsNoRunnerLogOfTheProgramFolder) {
    const QString& folder = ProgramFolder();
    const QStringList definitions = QDir(folder).entryList({QStringLiteral("*.def")}, QDir::Files);
    ASSERT_FALSE(definitions.isEmpty()) << folder.toStdString();
    // A log of another run in each form the log takes: the shared one, a session's, a moved-aside
    // one, and one in capitals.
    const QStringList logs{QStringLiteral("quorvane.command.log"), QStringLiteral("quorvane.command@anna.log"),
                           QStringLiteral("quorvane.command(31.12.26-09.00).old.log"),
                           QStringLiteral("QUORVANE.COMMAND.LOG")};
    QStringList planted;
    for (const QString& log : logs) {
        if (QFileInfo::exists(folder + log)) continue;
        WriteFile(folder + log, "[31.12.26 09:00:00.000] [7] quorvane.command started: -out /tmp/runs/anna/\n");
        planted << folder + log;
    }
    struct TCase {
        QString Path;
        const char* Outcome;
    };
    std::vector<TCase> cases{{folder, "refused"},
                             {folder + definitions.first(), "read"},
                             {folder + QStringLiteral("drivers"), "listed"}};
    for (const QString& log : logs) cases.push_back({folder + log, "refused"});
    QJsonArray read;
    for (const TCase& entry : cases) read.append(entry.Path);

    const qsizetype before = ReadFile(folder + logs.first()).size();
    const THttpAnswer answer =
        RunProbe(*fUser, {{QStringLiteral("report"), QStringLiteral("logs")}, {QStringLiteral("read"), read}});
    const QByteArray written = ReadFile(folder + logs.first()).mid(before);
    for (const QString& file : planted) QFile::remove(file);
    ASSERT_EQ(answer.Status, 200) << answer.Body.toStdString();
    const QJsonObject tries = answer.Json().value(QStringLiteral("read")).toObject();
    for (const TCase& entry : cases)
        EXPECT_TRUE(tries.value(entry.Path).toString().startsWith(QLatin1String(entry.Outcome)))
            << entry.Path.toStdString() << ": " << tries.value(entry.Path).toString().toStdString();
    // The run still writes its own lines into the log it cannot read.
    EXPECT_TRUE(written.contains(" quorvane.command ") && written.contains(" started: "))
        << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Logged in to 127.0.0.1:%1 as %2.")
                                     .arg(Server->SocketPort)
                                     .arg(SUser)
                                     .toUtf8()))
        << written.toStdString();
    ExpectAlive();
}
