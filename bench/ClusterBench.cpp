// Records added and read per second by 64 socket clients at once: through 1, 2 and 3 server programs
// on one system database of a three-node Galera cluster (server N on database node N), beside one
// server on a single MariaDB server and one on the embedded Firebird database of the default set-up.
// Every server program is pinned to cores of its own, the database nodes to theirs and the clients
// to the rest. Run by hand (as root, for the cluster): build/release/bench/bench.ClusterBench
// [seconds per phase, default 5].
#include "server/tests/e2e/E2ESupport.h"
#include "Storages/Data/tests/GaleraCluster.h"

#include <QDirIterator>

#include <atomic>
#include <cstdio>
#include <random>

#include <sched.h>

using namespace e2e;

namespace {

// The same load is run against several server and database set-ups, and a line of adds and reads
// per second is printed for each. Main divides the cores first, then starts a database and its
// servers, pins them and passes the running servers to Measure. Measure logs the clients in, runs
// an add phase and then a read phase over the records just added, and returns the rates for
// Report. For the cluster, main starts the servers one by one and measures again after each start.
const QString SContact = QStringLiteral("CONTACT");
constexpr int Clients = 64;
constexpr int CoresPerServer = 3;

// Every thread of the process, and so every thread it starts later, on the cores [AFirst, ALast].
void Pin(pid_t APid, int AFirst, int ALast) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core = AFirst; core <= ALast; ++core)
        CPU_SET(core, &set);
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(APid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext())
        sched_setaffinity(pid_t(tasks.next().section(u'/', -1).toInt()), sizeof set, &set);
}

// Text that is not a number gives 0. As /proc/0/task does not exist, Pin then finds no threads and
// does nothing.
pid_t PidOf(const QString& APidFile) {
    return pid_t(QString::fromUtf8(ReadFile(APidFile)).trimmed().toInt());
}

// A server of the MariaDB system database at AHost, set up through the first one made.
std::unique_ptr<TServerProcess> MariaServer(const QString& AHost, const QString& APassword, const QString& AArchive,
                                            bool ASetUp) {
    auto server = std::make_unique<TServerProcess>(TSetUp::None);
    QFile::remove(server->ConfigFile());
    // The password goes in on standard input, ended by a newline, which keeps it off the command
    // line, where other processes could read it.
    const TToolResult configured = server->Run(
        {QStringLiteral("-configure"), QStringLiteral("-name"), QStringLiteral("Bench"), QStringLiteral("-dbkind"),
         QStringLiteral("mysql"), QStringLiteral("-dbhost"), AHost, QStringLiteral("-dbname"), QStringLiteral("QVBENCH"),
         QStringLiteral("-dbuser"), QStringLiteral("qvtest"), QStringLiteral("-passwordstdin"), QStringLiteral("-archive"),
         AArchive, QStringLiteral("-port"), QString::number(server->SocketPort), QStringLiteral("-httpport"),
         QString::number(server->HttpPort)},
        APassword.toUtf8() + '\n');
    if (!configured.Succeeded()) std::fprintf(stderr, "-configure: %s\n", configured.Output.constData());
    // The classes live in the system database, so among servers sharing one database a single
    // import is enough.
    if (ASetUp) server->ImportClasses();
    return server;
}

struct TFigures {
    double Adds = 0, Reads = 0;
};

// 64 clients spread over the servers: adds for ASeconds, then reads of the records added.
TFigures Measure(const std::vector<TServerProcess*>& AServers, int ASeconds, const QString& APrefix) {
    // Sized in advance, so that the login threads can each write their own slot without a lock.
    // Client c uses server c modulo the number of servers: with three servers they get 22, 21 and
    // 21 clients.
    std::vector<std::unique_ptr<TDispatchClient>> clients(Clients);
    std::vector<std::thread> logins;
    for (int c = 0; c < Clients; ++c)
        logins.emplace_back([&, c] {
            TServerProcess& server = *AServers[size_t(c) % AServers.size()];
            clients[size_t(c)] = server.Client(QStringLiteral("bench-%1").arg(c));
            // A client that could not log in is set to null, and its thread then leaves each phase
            // at once.
            if (!LoginSucceeded(*clients[size_t(c)]->Login(QStringLiteral("root"), server.RootPassword)))
                clients[size_t(c)].reset();
        });
    for (std::thread& t : logins)
        t.join();
    // Plain ints are enough here. In the add phase a thread writes just its own element, and the
    // read phase starts after those threads have been joined.
    std::vector<int> added(Clients, 0);
    std::atomic<int64_t> adds{0}, reads{0}, failures{0};
    // Runs AStep(c, i) in one thread per client, with i counting up, until the time is over. A
    // step returns false for a failed request.
    const auto phase = [&](const std::function<bool(int, int)>& AStep) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        for (int c = 0; c < Clients; ++c)
            threads.emplace_back([&, c] {
                if (!clients[size_t(c)]) return;
                for (int i = 0; !stop; ++i)
                    if (!AStep(c, i)) ++failures;
            });
        const auto started = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(ASeconds));
        // The flag is looked at between steps, so requests under way are finished first. The time
        // is therefore taken after the joins: if the last answer comes at 5.2 s, the rate is
        // divided by 5.2 and not by 5.
        stop = true;
        for (std::thread& t : threads)
            t.join();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    const double addTime = phase([&](int c, int i) {
        // The ID is built from prefix, client and index, as in E6-1. The prefix keeps runs on the
        // same database apart: the cluster runs use G1-, G2- and G3-, so records left by one do
        // not clash with those of the next.
        const QString id = QStringLiteral("%1%2-%3").arg(APrefix).arg(c).arg(i);
        if (!Succeeded(*clients[size_t(c)]->Call(QStringLiteral("/record/add"),
                                                 {{"CLS", SContact},
                                                  {"ID", id},
                                                  {"fields", ContactFields(id, i, 45000, QStringLiteral("SI"))}})))
            return false;
        // One past the index last added, which the read phase uses as the bound for this client's
        // records.
        added[size_t(c)] = i + 1;
        ++adds;
        return true;
    });
    const double readTime = phase([&](int c, int i) {
        // A record another client added, through this client's server.
        const int owner = (c + 1 + i) % Clients;
        // With nothing to read from that owner, the step counts neither as a read nor as a
        // failure.
        if (added[size_t(owner)] == 0) return true;
        // The index wraps around within what the owner added. For client 0 at i = 5 the owner is
        // 6, and if that one added 4 records, 5 % 4 picks index 1.
        const QString id = QStringLiteral("%1%2-%3").arg(APrefix).arg(owner).arg(i % added[size_t(owner)]);
        if (!Succeeded(*clients[size_t(c)]->Call(QStringLiteral("/record/get"), {{"CLS", SContact}, {"ID", id}})))
            return false;
        ++reads;
        return true;
    });
    if (failures > 0) std::fprintf(stderr, "%s: %lld requests failed\n", qPrintable(APrefix), (long long)failures.load());
    return {double(adds) / addTime, double(reads) / readTime};
}

void Report(const char* AName, const TFigures& AFigures) {
    std::printf("%-34s %10.0f adds/s %10.0f reads/s\n", AName, AFigures.Adds, AFigures.Reads);
    // Flushed so that a line shows as soon as its run ends, even when the output goes to a file or
    // a pipe.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest has already taken its own flags out of argv, so the first argument left is
    // the number of seconds. Text that is no number gives 0 from atoi and is raised to 1.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    RegisterRequestMappings();
    const int cores = int(std::thread::hardware_concurrency());
    // The servers need 3 times 3 cores, the database nodes 3 and the clients at least 1, which
    // makes 13.
    if (cores < 3 * CoresPerServer + 4) {
        std::fprintf(stderr, "needs %d cores at least\n", 3 * CoresPerServer + 4);
        return 2;
    }
    // Cores 0 to 8 belong to the servers and 9 to 11 to the database nodes, so the clients start
    // at 12. This process is pinned before it makes client threads, which inherit the mask. Child
    // processes inherit it as well, so servers and databases have to be moved to their own cores
    // once started.
    const int dbFirst = 3 * CoresPerServer;
    // The clients run on what the servers and the database nodes leave.
    Pin(getpid(), dbFirst + 3, cores - 1);

    {
        TServerProcess embedded(TSetUp::Classes);
        embedded.Start();
        Pin(embedded.Pid, 0, CoresPerServer - 1);
        Report("1 server, embedded Firebird", Measure({&embedded}, seconds, QStringLiteral("E")));
        embedded.Stop();
    }
    {
        QTemporaryDir dir, archive;
        const QString password = QStringLiteral("Bench-%1").arg(getpid());
        const uint16_t port = FreeLoopbackPort();
        TToolOptions options;
        options.MergeErrors = true;
        // Two minutes are allowed for the script that starts the database.
        options.TimeoutMs = 120000;
        options.Environment = {{QStringLiteral("QV_MARIADB_PASSWORD"), password}};
        const TToolResult started = RunTool(QStringLiteral(QUORVANE_MARIADB_BENCH_SCRIPT),
                                            {QStringLiteral("start"), dir.path(), QString::number(port)}, options);
        if (!started.Succeeded()) {
            std::fprintf(stderr, "MariaDB: %s\n", started.Output.constData());
            return 1;
        }
        // The single MariaDB server gets one core, the same share as a cluster node below.
        Pin(PidOf(dir.path() + QStringLiteral("/server.pid")), dbFirst, dbFirst);
        auto server = MariaServer(QStringLiteral("127.0.0.1:%1").arg(port), password, archive.path(), true);
        server->Start();
        Pin(server->Pid, 0, CoresPerServer - 1);
        Report("1 server, one MariaDB server", Measure({server.get()}, seconds, QStringLiteral("M")));
        // The server is stopped before the database it works on.
        server->Stop();
        RunTool(QStringLiteral(QUORVANE_MARIADB_BENCH_SCRIPT), {QStringLiteral("stop"), dir.path()});
    }
    const QString missing = TGaleraCluster::Missing();
    // A machine that cannot run the cluster still ends with 0, since the first two set-ups have
    // been reported. A cluster that is present but does not start ends with 1.
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "no cluster: %s\n", qPrintable(missing));
        return 0;
    }
    TGaleraCluster cluster(QStringLiteral(QUORVANE_GALERA_SERVER_SCRIPT));
    if (!cluster.Start()) {
        std::fprintf(stderr, "cluster: %s\n", qPrintable(cluster.Output));
        return 1;
    }
    for (const QString& line : cluster.Status()) {
        const QStringList words = line.split(u' ');
        // The second word of a status line is used as the node number and the sixth as the process
        // ID. Node 1 goes to core 9, node 2 to 10 and node 3 to 11; shorter lines are passed over.
        if (words.size() >= 6) Pin(pid_t(words[5].toInt()), dbFirst + words[1].toInt() - 1, dbFirst + words[1].toInt() - 1);
    }
    QTemporaryDir archive;
    std::vector<std::unique_ptr<TServerProcess>> servers;
    // The servers are configured before any is started. The one on node 1 imports the classes, and
    // the others find them in the shared database.
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        servers.push_back(MariaServer(cluster.Host(node), cluster.Password, archive.path(), node == 1));
    std::vector<TServerProcess*> running;
    // The servers started earlier keep running, so round n spreads the same 64 clients over n
    // servers. Server 2, for example, is pinned to cores 3 to 5.
    for (int n = 1; n <= TGaleraCluster::Nodes; ++n) {
        TServerProcess& server = *servers[size_t(n - 1)];
        server.Start();
        Pin(server.Pid, (n - 1) * CoresPerServer, n * CoresPerServer - 1);
        running.push_back(&server);
        // The byte array is kept in a local because Report gets a bare pointer into it.
        const QByteArray name = QStringLiteral("%1 server%2, Galera cluster").arg(n).arg(n > 1 ? "s" : "").toUtf8();
        Report(name.constData(), Measure(running, seconds, QStringLiteral("G%1-").arg(n)));
    }
    // The cluster object was declared before the servers, so the database is still there while
    // they stop.
    for (auto& server : servers)
        server->Stop();
    return 0;
}
