// The MySQL driver on the nodes of a three-node Galera cluster (scripts/galera-server, started once
// for the suite, run as one CTest case): plain transactions instead of XA, a read through one node
// that sees a commit made through another at once, a transaction spanning a second database refused,
// the certification conflict of two nodes reported as the deadlock error, and generator values that
// never meet when all three nodes draw at once.
#include "Storages/Data/Driver.MySQL.h"
#include "Storages/Data/tests/FirebirdTestSupport.h"
#include "Storages/Data/tests/GaleraCluster.h"

#include <set>
#include <thread>

namespace {

// Runs driver transactions on chosen nodes and reads the outcome back, either through a driver on
// another node or as root with Cluster->Query. The tests share one static cluster: SetUpTestSuite
// starts it, SetUp skips or fails a test by what that start left behind, and TearDownTestSuite
// deletes it. Each test opens databases under names of its own, so the tables called T do not
// collide. Root's checks of replicated rows set wsrep_sync_wait first, because each Query runs a
// new client with a new session.
TRef<TDataDriver> LoadNode(const QString& host, const QString& name, const QString& password) {
    return TRef<TDataDriver>(new TDataDriver(QStringLiteral(QUORVANE_MYSQL_DRIVER), name, host,
                                             QStringLiteral("qvtest"), password, QStringLiteral("utf8mb4"), true,
                                             0, QString(), {}));
}

class ClusterMySQLDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // An empty text means the cluster can run here. Otherwise no cluster is made, and SetUp
        // uses the text as the skip message of each test.
        Skip = TGaleraCluster::Missing();
        if (!Skip.isEmpty()) return;
        Cluster = new TGaleraCluster(QStringLiteral(QUORVANE_GALERA_SERVER_SCRIPT));
        // The result is not checked here: it stays in Cluster->Started with the script's text in
        // Output, and SetUp reports both in each test.
        Cluster->Start();
    }
    static void TearDownTestSuite() {
        // The destructor stops the nodes. After a skipped suite the pointer is null, and delete
        // does nothing.
        delete Cluster;
        Cluster = nullptr;
    }
    void SetUp() override {
        // The skip must come first: when Skip is set, Cluster is null and the next line would
        // dereference it.
        if (!Skip.isEmpty()) GTEST_SKIP() << Skip.toStdString();
        ASSERT_TRUE(Cluster->Started) << Cluster->Output.toStdString();
    }

    // A driver on a node's database, created by the first driver that opens it.
    static TRef<TDataDriver> Open(int node, const QString& name) {
        TRef<TDataDriver> driver = LoadNode(Cluster->Host(node), name, Cluster->Password);
        // gtest's ASSERT macros need a function that returns void, so an invalid driver is
        // reported here and still handed to the caller.
        EXPECT_TRUE(driver->Valid()) << driver->Error().toStdString();
        return driver;
    }

    static inline QString Skip;
    static inline TGaleraCluster* Cluster = nullptr;
};

TEST_F(ClusterMySQLDriverTest, ANodeRunsPlainTransactionsAndEveryNodeReadsACommitAtOnce) {
    const TRef<TDataDriver> first = Open(1, QStringLiteral("qv_plain"));
    const TRef<TDataDriver> third = Open(3, QStringLiteral("qv_plain"));
    EXPECT_TRUE(static_cast<DriverMySQL::TMySQLDataDriver*>(first->Handle())->Galera);
    TDriverTransaction writer(*first);
    ASSERT_EQ(writer.DDL(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)")), "");
    TDriverTransaction reader(*third);
    // At 1 a read waits until its node has applied what the cluster committed before. The loop
    // below relies on this to see on node 3 a row just committed on node 1.
    EXPECT_EQ(reader.Run(QStringLiteral("SELECT CAST(@@wsrep_sync_wait AS SIGNED)")).Rows.at(0),
              QStringList{QStringLiteral("int64:1")});
    for (int round = 1; round <= 40; ++round) {
        ASSERT_NE(writer.Start(), 0) << writer.Error().toStdString();
        writer.Run(QStringLiteral("INSERT INTO T VALUES (%1, %1)").arg(round));
        ASSERT_TRUE(writer.Commit()) << writer.Error().toStdString();
        ASSERT_NE(reader.Start(), 0) << reader.Error().toStdString();
        // In round 7 the count must be 7; a node that had not yet applied the latest commit would
        // answer 6.
        EXPECT_EQ(reader.Run(QStringLiteral("SELECT COUNT(*) FROM T")).Rows.at(0),
                  QStringList{QStringLiteral("int64:%1").arg(round)});
        ASSERT_TRUE(reader.Commit()) << reader.Error().toStdString();
    }
    // A rolled-back row reaches no node.
    ASSERT_NE(writer.Start(), 0);
    writer.Run(QStringLiteral("INSERT INTO T VALUES (100, 100)"));
    EXPECT_TRUE(writer.Rollback()) << writer.Error().toStdString();
    // The client separates columns with a tab: 40 rows, highest ID 40. Had the rolled-back row
    // reached a node, that node would say 41 and 100.
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        EXPECT_EQ(Cluster->Query(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1; "
                                                      "SELECT COUNT(*), MAX(ID) FROM qv_plain.T")),
                  QStringList{QStringLiteral("40\t40")})
            << node;
    // A branch left prepared by an XA transaction would appear here as a row.
    EXPECT_TRUE(Cluster->Query(1, QStringLiteral("XA RECOVER")).isEmpty());
}

TEST_F(ClusterMySQLDriverTest, AReopenedConnectionStillWaitsForTheClustersCommits) {
    const TRef<TDataDriver> driver = Open(2, QStringLiteral("qv_reopen"));
    TDriverTransaction t(*driver);
    // The value text has the form "int64:57"; the part after the colon is the bare id that KILL
    // needs.
    const QString id = t.Run(QStringLiteral("SELECT CAST(CONNECTION_ID() AS SIGNED)")).Rows.at(0).at(0).section(u':', 1);
    Cluster->Query(2, QStringLiteral("KILL ") + id);
    ASSERT_NE(t.Start(), 0) << t.Error().toStdString();
    // The variable belongs to the session and was lost with the killed connection, so a 1 here
    // shows that the new connection has it set as well.
    EXPECT_EQ(t.Run(QStringLiteral("SELECT CAST(@@wsrep_sync_wait AS SIGNED)")).Rows.at(0), QStringList{QStringLiteral("int64:1")});
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
}

TEST_F(ClusterMySQLDriverTest, ATransactionSpanningASecondDatabaseIsRefusedAndWritesNothing) {
    const TRef<TDataDriver> a = Open(1, QStringLiteral("qv_span_a"));
    const TRef<TDataDriver> b = Open(2, QStringLiteral("qv_span_b"));
    TDriverTransaction ta(*a), tb(*b);
    // The tables are made before either Start, since a schema statement in MySQL commits the open
    // transaction implicitly.
    ASSERT_EQ(ta.DDL(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)")), "");
    ASSERT_EQ(tb.DDL(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)")), "");
    // The server commits a transaction over two databases in two phases; the first one is refused.
    ASSERT_NE(ta.Start(), 0);
    ASSERT_NE(tb.Start(), 0);
    ta.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    tb.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    EXPECT_FALSE(ta.Phase1());
    EXPECT_TRUE(ta.Error().contains(QLatin1String("cannot span another database"))) << ta.Error().toStdString();
    // A refused phase 1 leaves the transaction to be ended by the caller, so both sides are rolled
    // back explicitly.
    EXPECT_TRUE(ta.Rollback()) << ta.Error().toStdString();
    EXPECT_TRUE(tb.Rollback()) << tb.Error().toStdString();
    // The two counts are added on a third node: a sum of 1 would mean that one half of the pair
    // was kept.
    EXPECT_EQ(Cluster->Query(3, QStringLiteral("SET SESSION wsrep_sync_wait = 1; SELECT (SELECT COUNT(*) FROM "
                                               "qv_span_a.T) + (SELECT COUNT(*) FROM qv_span_b.T)")),
              QStringList{QStringLiteral("0")});
}

TEST_F(ClusterMySQLDriverTest, TheLoserOfAConflictBetweenTwoNodesGetsTheDeadlockErrorAndTheWinnerStays) {
    const TRef<TDataDriver> one = Open(1, QStringLiteral("qv_conflict"));
    const TRef<TDataDriver> two = Open(2, QStringLiteral("qv_conflict"));
    TDriverTransaction t1(*one), t2(*two);
    ASSERT_EQ(t1.DDL(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, V INTEGER)")), "");
    ASSERT_NE(t1.Start(), 0);
    t1.Run(QStringLiteral("INSERT INTO T VALUES (1, 0)"));
    ASSERT_TRUE(t1.Commit());
    ASSERT_NE(t1.Start(), 0);
    t1.Run(QStringLiteral("UPDATE T SET V = 1 WHERE ID = 1"));
    // Row locks are not shared between nodes, so this update does not wait for t1's. The conflict
    // shows up only when a commit is certified, and the first to commit wins.
    ASSERT_NE(t2.Start(), 0);
    t2.Run(QStringLiteral("UPDATE T SET V = 2 WHERE ID = 1"));
    ASSERT_TRUE(t2.Commit()) << t2.Error().toStdString();
    // Node 2's commit aborts node 1's open transaction: its commit fails as a deadlock does.
    EXPECT_FALSE(t1.Commit());
    EXPECT_TRUE(t1.Error().contains(QLatin1String("Deadlock found"))) << t1.Error().toStdString();
    EXPECT_TRUE(t1.Rollback()) << t1.Error().toStdString();
    // 2 is the winner's value; 1 would be the loser's, and 0 would mean that neither update was
    // kept.
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        EXPECT_EQ(Cluster->Query(node, QStringLiteral("SET SESSION wsrep_sync_wait = 1; SELECT V FROM qv_conflict.T")),
                  QStringList{QStringLiteral("2")})
            << node;
    // The connection goes on: the next transaction of the loser commits.
    ASSERT_NE(t1.Start(), 0) << t1.Error().toStdString();
    t1.Run(QStringLiteral("UPDATE T SET V = 3 WHERE ID = 1"));
    EXPECT_TRUE(t1.Commit()) << t1.Error().toStdString();
}

TEST_F(ClusterMySQLDriverTest, GeneratorValuesDrawnOnThreeNodesAtOnceNeverMeet) {
    constexpr int PerNode = 60;
    std::vector<TRef<TDataDriver>> drivers;
    for (int node = 1; node <= TGaleraCluster::Nodes; ++node)
        drivers.push_back(Open(node, QStringLiteral("qv_gen")));
    const TDriverSyntax* syntax = drivers[0]->Info().Syntax;
    ASSERT_NE(syntax, nullptr);
    // The sequence is made with the dialect's own statement, whose placeholder takes the name that
    // the threads later draw from.
    QString create = QString::fromUtf16(syntax->Sequence.Create);
    create.replace(QStringLiteral("${SEQUENCE}"), QStringLiteral("G_KEYS"));
    TDriverTransaction ddl(*drivers[0]);
    ASSERT_EQ(ddl.DDL(create), "");
    std::vector<std::vector<int64_t>> drawn(drivers.size());
    std::vector<std::thread> threads;
    // Each thread has its own driver and its own element of drawn, and the outer vector keeps its
    // size meanwhile, so no lock is needed. k is captured by value because the loop goes on
    // changing it.
    for (size_t k = 0; k < drivers.size(); ++k)
        threads.emplace_back([&, k] {
            for (int i = 0; i < PerNode; ++i) {
                TVarData value{};
                drivers[k]->DataDriverNextSequenceValue(&value, drivers[k]->Handle(), u"G_KEYS");
                // VType 20 marks a 64-bit number. A failed draw is stored as -1, which the check
                // for values above 0 reports after the join.
                drawn[k].push_back(value.VType == 20 ? value.VInt64 : -1);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::set<int64_t> distinct;
    for (const auto& values : drawn)
        for (int64_t value : values) {
            EXPECT_GT(value, 0);
            distinct.insert(value);
        }
    // 60 draws on 3 nodes make 180 values. The set drops duplicates, so one shared value would
    // leave 179; gaps and order do not matter.
    EXPECT_EQ(distinct.size(), size_t(PerNode) * drivers.size());
}

} // namespace
