// Three server programs on one system database of a three-node Galera cluster, with one archive
// folder: server N reaches the database through node N. The cluster and the servers are made once
// for the program (scripts/galera-server, the program's own -configure, -import and -initdatabase)
// and the cases run on them in order: every node serves the set-up, a record written through one
// node is read through another at once, concurrent adds on three nodes meet no duplicate key, two
// nodes editing one record at once lose no answered write, and a database node killed under writes
// leaves the others writing and rejoins with the same rows.
#include "server/tests/e2e/E2ESupport.h"
#include "Storages/Data/tests/GaleraCluster.h"

#include <set>

using namespace e2e;

namespace {

// Checks that three server processes on a three-node Galera cluster behave like one system: for
// plain reads and writes, generated numbers, competing edits and the loss of a node. The suite's
// set-up builds cluster and servers once and leaves any obstacle as text in Skip or Failure, which
// SetUp turns into a skip or a failure of each case. The cases share one CONTACT table, so each
// writes IDs with a beginning of its own (R, N, D, K) and counts only those. Requests travel
// through the servers with Root, Add and NameOf, while NodeCount asks a database node directly and
// so shows what that node really holds.
const QString SContact = QStringLiteral("CONTACT");
const QString SDatabase = QStringLiteral("QVCLUSTER");

class ClusterDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The text says what this machine lacks for a cluster; empty means it can run. The cases
        // are then skipped, not failed.
        Skip = TGaleraCluster::Missing();
        if (!Skip.isEmpty()) return;
        RegisterRequestMappings();
        Cluster = new TGaleraCluster(QStringLiteral(QUORVANE_GALERA_SERVER_SCRIPT));
        if (!Cluster->Start()) {
            Failure = QStringLiteral("the cluster did not start: ") + Cluster->Output;
            return;
        }
        Archive = new QTemporaryDir();
        for (int node = 1; node <= TGaleraCluster::Nodes; ++node) {
            auto server = std::make_unique<TServerProcess>(TSetUp::None);
            // Any configuration file already there goes first, so the server's settings come from
            // the -configure run below.
            QFile::remove(server->ConfigFile());
            // The database name, user and archive folder are the same for all three servers; the
            // database host and the two ports differ. The password goes in through standard input,
            // ended by a newline, and so stays out of the process's arguments.
            const TToolResult configured = server->Run(
                {QStringLiteral("-configure"), QStringLiteral("-name"), QStringLiteral("E2E"), QStringLiteral("-dbkind"),
                 QStringLiteral("mysql"), QStringLiteral("-dbhost"), Cluster->Host(node), QStringLiteral("-dbname"),
                 SDatabase, QStringLiteral("-dbuser"), QStringLiteral("qvtest"), QStringLiteral("-passwordstdin"),
                 QStringLiteral("-archive"), Archive->path(), QStringLiteral("-port"),
                 QString::number(server->SocketPort), QStringLiteral("-httpport"), QString::number(server->HttpPort)},
                Cluster->Password.toUtf8() + '\n');
            if (!configured.Succeeded()) {
                Failure = QStringLiteral("-configure failed: ") + QString::fromUtf8(configured.Output);
                return;
            }
            Servers.push_back(std::move(server));
        }
        // The set-up through node 1, then the program's set-up run again through node 2 finds the
        // system there and only brings it up to date.
        Servers[0]->ImportClasses();
        const TToolResult again = Servers[1]->Run({QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")},
                                                  Servers[1]->RootPassword.toUtf8() + '\n');
        // Kept for the first case, which looks in it for the message of an update.
        InitAgain = QString::fromUtf8(again.Output);
        if (!again.Succeeded()) {
            Failure = QStringLiteral("-initdatabase through node 2 failed: ") + InitAgain;
            return;
        }
        // The servers start only now, when the database is set up and brought up to date, so none
        // of them meets a half-made system.
        for (auto& server : Servers) {
            server->Start();
            // A fatal assertion inside Start leaves only Start. It is picked up here and stored,
            // so that every case reports the reason.
            if (::testing::Test::HasFatalFailure()) {
                Failure = QStringLiteral("a server did not start: ") + QString::fromStdString(server->OutputTail());
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        // The servers stop before the cluster is deleted, so none is left running without its
        // database. After an early return from the set-up the list may be short or empty and the
        // pointers null, which the loop and delete both allow.
        for (auto& server : Servers)
            server->Stop();
        Servers.clear();
        delete Cluster;
        Cluster = nullptr;
        delete Archive;
        Archive = nullptr;
    }
    void SetUp() override {
        // A skip or a fatal failure in SetUp keeps GoogleTest from running the test's body, so no
        // case works with missing servers.
        if (!Skip.isEmpty()) GTEST_SKIP() << Skip.toStdString();
        ASSERT_TRUE(Failure.isEmpty()) << Failure.toStdString();
    }
    void TearDown() override {
        // The servers' last 30 lines are printed for failed cases only. All three are shown, since
        // the cause may lie with a server other than the one that answered.
        if (!HasFailure()) return;
        for (auto& server : Servers)
            std::fprintf(stderr, "--- server on port %d:\n%s\n---\n", server->SocketPort, server->OutputTail(30).c_str());
    }

    static std::unique_ptr<TDispatchClient> Root(int ANode, const QString& AComputer = QStringLiteral("e2e-pc")) {
        // Nodes count from 1 and the vector from 0: node 3 is Servers[2]. Values outside 1 to 3
        // are not caught.
        TServerProcess& server = *Servers[size_t(ANode - 1)];
        auto client = server.Client(AComputer);
        // An expectation does not return, so the caller gets the client even after a failed login;
        // its later calls then report errors of their own.
        EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), server.RootPassword)));
        return client;
    }
    // The ID also goes into the contact's fields. The cases rely on a new record's NAME being
    // equal to its ID.
    static TRef<TParameters> Add(TDispatchClient& AClient, const QString& AID, int AAmount) {
        return AClient.Call(QStringLiteral("/record/add"),
                            {{"CLS", SContact}, {"ID", AID}, {"fields", ContactFields(AID, AAmount, 45000, QStringLiteral("SI"))}});
    }
    // The NAME of a record read through the client; empty when it is not there.
    static QString NameOf(TDispatchClient& AClient, const QString& AID) {
        const TRef<TParameters> got = AClient.Call(QStringLiteral("/record/get"), {{"CLS", SContact}, {"ID", AID}});
        if (!Succeeded(*got)) return QString();
        // Column is given the client and not the answer, so it has to follow the get directly,
        // with no other call on this client in between.
        const QStringList names = Column(AClient, "NAME");
        return names.isEmpty() ? QString() : names.front();
    }
    // A count on a database node once it has applied everything the cluster committed.
    static QString NodeCount(int ANode, const QString& AWhere) {
        // With wsrep_sync_wait = 1 the node first applies the changes the cluster has already
        // committed and then reads. The setting holds for one session, so it must travel in the
        // same query as the SELECT.
        const QStringList rows = Cluster->Query(
            ANode, QStringLiteral("SET SESSION wsrep_sync_wait = 1; SELECT COUNT(*) FROM %1.CONTACT WHERE %2").arg(SDatabase, AWhere));
        // Without a row the result is a text that can equal no count, so the comparison fails and
        // prints what the cluster said.
        return rows.isEmpty() ? QStringLiteral("(no answer: %1)").arg(Cluster->Output) : rows.front();
    }

    static inline QString Skip, Failure, InitAgain;
    static inline TGaleraCluster* Cluster = nullptr;
    static inline QTemporaryDir* Archive = nullptr;
    static inline std::vector<std::unique_ptr<TServerProcess>> Servers;
};

TEST_F(ClusterDatabaseTest, EveryServerServesTheSystemSetUpOnTheCluster) {
    EXPECT_TRUE(InitAgain.contains(QLatin1String("Updating Database Done."))) << InitAgain.toStdString();
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node) {
        const auto root = Root(node);
        EXPECT_TRUE(Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", SContact}}))) << node;
    }
    // InnoDB tables only: the cluster replicates no other engine's rows.
    EXPECT_EQ(Cluster->Query(1, QStringLiteral("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '%1' "
                                               "AND TABLE_TYPE = 'BASE TABLE' AND ENGINE <> 'InnoDB'")
                                    .arg(SDatabase)),
              QStringList{QStringLiteral("0")});
}

TEST_F(ClusterDatabaseTest, ARecordWrittenThroughOneNodeIsReadThroughAnotherAtOnce) {
    std::vector<std::unique_ptr<TDispatchClient>> clients;
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        clients.push_back(Root(node));
    // The roles move on by one node each round. In round 4 node 2 adds, node 3 reads and edits,
    // and node 1 reads the change. Thirty rounds give each node each role ten times.
    for (int i = 0; i < 30; ++i) {
        TDispatchClient& writer = *clients[size_t(i % 3)];
        TDispatchClient& reader = *clients[size_t((i + 1) % 3)];
        const QString id = QStringLiteral("R%1").arg(i);
        const TRef<TParameters> added = Add(writer, id, i);
        ASSERT_TRUE(Succeeded(*added)) << ErrorOf(*added).toStdString();
        // There is no pause and no second try, so a node that lags behind the commit fails here.
        EXPECT_EQ(NameOf(reader, id), id) << i;
        TParameters fields;
        fields.Add(QStringLiteral("NAME"), TVariant(id + QStringLiteral("-changed")));
        const TRef<TParameters> edited =
            reader.Call(QStringLiteral("/record/edit"), {{"CLS", SContact}, {"ID", id}, {"fields", fields.ToString()}});
        ASSERT_TRUE(Succeeded(*edited)) << ErrorOf(*edited).toStdString();
        EXPECT_EQ(NameOf(*clients[size_t((i + 2) % 3)], id), id + QStringLiteral("-changed")) << i;
    }
}

TEST_F(ClusterDatabaseTest, SixtyFourClientsAddingOnThreeNodesAtOnceMeetNoDuplicateKey) {
    // 64 clients with 8 records each make 512 numbers and 512 records.
    constexpr int Clients = 64, PerClient = 8;
    {
        // The generator is made through node 1 alone, before any thread starts; the clients on all
        // three nodes then draw from it.
        const auto root = Root(1);
        const TRef<TParameters> made = root->Call(QStringLiteral("/generator/add"), {{"ID", NewGuid().toUpper()},
                                                                                      {"NAME", QStringLiteral("G_CLUSTER")},
                                                                                      {"CODE", QStringLiteral("G_CLUSTER")},
                                                                                      {"STARTWITH", 1},
                                                                                      {"INCREMENTBY", 1}});
        ASSERT_TRUE(Succeeded(*made)) << ErrorOf(*made).toStdString();
    }
    std::mutex lock;
    std::vector<int64_t> values;
    QStringList errors;
    std::vector<std::thread> threads;
    for (int c = 0; c < Clients; ++c)
        threads.emplace_back([&, c] {
            // Each thread has its own client, spread over the nodes by number: client 0 goes to
            // node 1, client 1 to node 2, client 5 to node 3.
            const auto client = Root(1 + c % 3, QStringLiteral("e2e-add-%1").arg(c));
            for (int i = 0; i < PerClient; ++i) {
                const TRef<TParameters> next =
                    client->Call(QStringLiteral("/generator/next"), {{"NAME", QStringLiteral("G_CLUSTER")}});
                if (!Succeeded(*next)) {
                    const std::lock_guard guard(lock);
                    errors << ErrorOf(*next);
                    // Without a number there is no record to add. The error is noted and the round
                    // is given up.
                    continue;
                }
                const int64_t value = V2Int64(next->Value(QStringLiteral("VALUE")));
                // The number becomes the record's ID, 17 giving "N17", so a number handed out
                // twice would also collide in the table.
                const TRef<TParameters> added = Add(*client, QStringLiteral("N%1").arg(value), int(value));
                // The lock is taken only after both requests are answered. Held earlier, it would
                // line the clients up and remove the very competition this case needs.
                const std::lock_guard guard(lock);
                values.push_back(value);
                if (!Succeeded(*added)) errors << ErrorOf(*added);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').left(2000).toStdString();
    // The set drops repeated values, so anything below 512 means a number was given twice or not
    // at all.
    EXPECT_EQ(std::set<int64_t>(values.begin(), values.end()).size(), size_t(Clients * PerClient));
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        EXPECT_EQ(NodeCount(node, QStringLiteral("ID LIKE 'N%'")), QString::number(Clients * PerClient)) << node;
}

TEST_F(ClusterDatabaseTest, TwoNodesEditingOneRecordAtOnceLoseNoAnsweredWrite) {
    constexpr int Edits = 50, Writers = 6;
    {
        const auto root = Root(1);
        ASSERT_TRUE(Succeeded(*Add(*root, QStringLiteral("D1"), 0)));
    }
    // Adds up two counters over all nodes: commits that failed certification and transactions
    // aborted in favour of a replicated one. A result row is name, tab, value, hence section 1.
    // The counters run on from earlier work, so only the difference between two calls says
    // anything.
    const auto conflicts = [] {
        int64_t sum = 0;
        for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
            for (const QString& row : Cluster->Query(node, QStringLiteral("SHOW GLOBAL STATUS WHERE Variable_name IN "
                                                                          "('wsrep_local_cert_failures', 'wsrep_local_bf_aborts')")))
                sum += row.section(u'\t', 1).toLongLong();
        return sum;
    };
    const int64_t conflictsBefore = conflicts();
    // Writer 0 through node 1 sets the name and writer 1 through node 2 the amount, edit after
    // edit; the others change the birthday through all three nodes at the same time.
    int lastAnswered[Writers] = {};
    QStringList errors[Writers];
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w)
        writers.emplace_back([&, w] {
            const auto client = Root(1 + w % 3, QStringLiteral("e2e-edit-%1").arg(w));
            for (int i = 1; i <= Edits; ++i) {
                TParameters fields;
                // The first two writers change different fields of the same row. An edit that
                // wrote back the whole row from an old copy would undo the other's value and show
                // in the final comparison.
                if (w == 0)
                    fields.Add(QStringLiteral("NAME"), TVariant(QStringLiteral("name-%1").arg(i)));
                else if (w == 1)
                    fields.Add(QStringLiteral("AMOUNT"), TVariant(i));
                else
                    fields.Add(QStringLiteral("BORN"), TVariant::FromDate(40000 + w * 100 + i));
                const TRef<TParameters> edited = client->Call(
                    QStringLiteral("/record/edit"), {{"CLS", SContact}, {"ID", QStringLiteral("D1")}, {"fields", fields.ToString()}});
                if (Succeeded(*edited))
                    lastAnswered[w] = i;
                else
                    errors[w] << ErrorOf(*edited);
            }
        });
    for (std::thread& writer : writers)
        writer.join();
    // The nodes' commits met: the cluster aborted some of them.
    EXPECT_GT(conflicts(), conflictsBefore);
    for (int w = 0; w < Writers; ++w) {
        // A request that lost its commit is run again; one that still loses after the last run is
        // answered with the database's text.
        EXPECT_LE(errors[w].size(), Edits / 10) << errors[w].join(u'\n').toStdString();
        for (const QString& error : errors[w])
            EXPECT_TRUE(error.contains(QLatin1String("Deadlock found"))) << error.toStdString();
    }
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node) {
        const QStringList row = Cluster->Query(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1; SELECT NAME, AMOUNT FROM "
                                                                    "%1.CONTACT WHERE ID = 'D1'")
                                                         .arg(SDatabase));
        // If writer 1's edit 50 was refused and 49 was its last success, the amount must be 49 on
        // every node. So an answered edit may not vanish, and a refused one may not appear.
        EXPECT_EQ(row, QStringList{QStringLiteral("name-%1\t%2").arg(lastAnswered[0]).arg(lastAnswered[1])}) << node;
    }
}

TEST_F(ClusterDatabaseTest, ADatabaseNodeKilledUnderWritesLeavesTheOthersWritingAndRejoinsWithTheSameRows) {
    constexpr int Clients = 12;
    std::mutex lock;
    QStringList answered;
    // The writers read these flags without the lock while this thread changes them, hence the
    // atomics.
    std::atomic<bool> killed{false}, stop{false};
    std::atomic<int> answeredAfterKill{0};
    std::vector<std::thread> writers;
    // The writers use servers 1 and 3; node 2 goes.
    for (int c = 0; c < Clients; ++c)
        writers.emplace_back([&, c] {
            // Even numbers write through server 1 and odd ones through server 3, six writers each.
            const auto client = Root(c % 2 == 0 ? 1 : 3, QStringLiteral("e2e-kill-%1").arg(c));
            for (int i = 0; !stop; ++i) {
                const QString id = QStringLiteral("K%1-%2").arg(c).arg(i);
                // A refused add is not recorded and its ID is not tried again, as i moves on. Only
                // answered IDs count towards the total.
                if (!Succeeded(*Add(*client, id, i))) continue;
                const std::lock_guard guard(lock);
                answered << id;
                if (killed) ++answeredAfterKill;
            }
        });
    // Lets the writers get going, so that the kill falls among running writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(Cluster->Kill(2)) << Cluster->Output.toStdString();
    // Set only once Kill has returned, so the counter takes in answers recorded after the node was
    // gone.
    killed = true;
    // Node 2 is evicted after a couple of seconds; the writes go on through the others.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (answeredAfterKill < 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // An expectation and not an assertion: the test has to go on to stop and join its threads even
    // when too few writes came through.
    EXPECT_GE(answeredAfterKill.load(), 100);
    ASSERT_TRUE(Cluster->Restart(2)) << Cluster->Output.toStdString();
    // The writers are still running during the restart and for this half second, so the node
    // rejoins a cluster that is changing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    stop = true;
    for (std::thread& writer : writers)
        writer.join();
    const QString total = QString::number(answered.size());
    // Node 2 is counted like the others. The wait inside NodeCount gives it time to apply what it
    // missed while it was down.
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        EXPECT_EQ(NodeCount(node, QStringLiteral("ID LIKE 'K%'")), total) << node;
    // Server 2 lost its connection with its node, and opens it again at its next request.
    const auto root = Root(2);
    const QString someID = answered.isEmpty() ? QString() : answered.back();
    QString name;
    // Up to ten reads with 200 ms between them give the server time to reconnect. The name read is
    // compared with the ID, since Add stores the two alike.
    for (int attempt = 0; attempt < 10 && name != someID; ++attempt) {
        name = NameOf(*root, someID);
        if (name != someID) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(name, someID);
}

} // namespace
