// One system on three server programs: a main node and two worker nodes, each its own process
// with its own home, all on one MariaDB system database and one archive folder. The clients
// reach them only from outside, as users do.
#include "server/tests/e2e/E2ESupport.h"
#include "server/tests/e2e/E2ESetUp.h"

#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.ServerMessage.h"
#include "Client/session/Session.Socket.h"
#include "Storages/Data/tests/GaleraCluster.h"

#include <QDirIterator>
#include <QSet>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace e2e {
namespace {

const QString SDatabase = QStringLiteral("QVCLUSTER");
const QString SContact = QStringLiteral("CONTACT");

// The three nodes on 127.0.0.11 (the main), .12 and .13, configured as a user does with
// -configure, the database set up once through the main node. The system database is a three-node
// Galera cluster, server N on database node N; where the cluster cannot run here (no galera-4, not
// root) one MariaDB server of the test's own stands in.
class ClusterE2ETest : public ::testing::Test {
protected:
    static constexpr int SNodes = 3;

    void SetUp() override {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        // The runner of the program folder records each start in "runs" and ends.
        const QString runner = ProgramFolder() + QStringLiteral("quorvane.command");
        if (!QFileInfo::exists(runner)) QFile::link(QStringLiteral(QUORVANE_TEST_RUNNER), runner);
        QDir().mkpath(Runs());
        RegisterRequestMappings();
        if (TGaleraCluster::Missing().isEmpty()) {
            Galera = std::make_unique<TGaleraCluster>(QStringLiteral(QUORVANE_GALERA_SERVER_SCRIPT));
            ASSERT_TRUE(Galera->Start()) << Galera->Output.toStdString();
        } else {
            Single = std::make_unique<TMariaDB>();
            ASSERT_TRUE(Single->Ready());
        }
        for (int i = 0; i < SNodes; ++i)
            Nodes.push_back(std::make_unique<TServerProcess>(TSetUp::None));
        for (int i = 0; i < SNodes; ++i)
            Configure(i);
        if (HasFatalFailure()) return;
        if (WorkersServeTls) ServeTlsOnTheWorkers();
        Nodes[0]->InitDatabase();
        if (HasFatalFailure()) return;
        for (auto& node : Nodes) {
            node->Start();
            if (HasFatalFailure()) return;
        }
    }
    void TearDown() override {
        for (size_t i = 0; i < Nodes.size(); ++i) {
            if (!Nodes[i]) continue;
            const bool ended = Nodes[i]->Ended();
            if (ended || HasFailure())
                std::fprintf(stderr, "--- node %zu %s; the end of its output:\n%s\n---\n", i,
                             ended ? "had ended" : "runs", Nodes[i]->OutputTail(40).c_str());
            Nodes[i]->Stop();
        }
    }

    static QString Runs() { return ProgramFolder() + QStringLiteral("runs/"); }
    // The runner starts of the app recorded so far, each as the server address it was given.
    static QStringList StartsOf(const QString& AApp) {
        QStringList servers;
        for (QDirIterator it(Runs(), {QStringLiteral("*.argv")}, QDir::Files); it.hasNext();) {
            const QStringList argv = QString::fromUtf8(ReadFile(it.next())).split(u'\n');
            if (argv.value(argv.indexOf(QStringLiteral("-app")) + 1) != AApp) continue;
            for (const QString& argument : argv)
                if (argument.startsWith(QLatin1String("127.0.0.1:"))) servers << argument;
        }
        return servers;
    }

    // The runners started for the node so far.
    qsizetype RunnersOf(int ANode) const {
        const QString server = QStringLiteral("127.0.0.1:%1").arg(Nodes[size_t(ANode)]->SocketPort);
        qsizetype count = 0;
        for (QDirIterator it(Runs(), {QStringLiteral("*.argv")}, QDir::Files); it.hasNext();)
            if (QString::fromUtf8(ReadFile(it.next())).split(u'\n').contains(server)) ++count;
        return count;
    }

    // The address of a node as the others name it.
    QString Address(int ANode) const {
        return QStringLiteral("127.0.0.%1:%2").arg(11 + ANode).arg(Nodes[size_t(ANode)]->SocketPort);
    }
    void Configure(int ANode) {
        TServerProcess& node = *Nodes[size_t(ANode)];
        QStringList arguments{QStringLiteral("-configure"), QStringLiteral("-name"), QStringLiteral("CLUSTER"),
                              QStringLiteral("-dbkind"), QStringLiteral("mysql"), QStringLiteral("-dbhost"),
                              Galera ? Galera->Host(ANode + 1) : Single->Host(), QStringLiteral("-dbname"), SDatabase, QStringLiteral("-dbuser"),
                              QStringLiteral("qvtest"), QStringLiteral("-passwordstdin"), QStringLiteral("-archive"),
                              Archive.path(), QStringLiteral("-port"), QString::number(node.SocketPort),
                              QStringLiteral("-httpport"), QString::number(node.HttpPort),
                              QStringLiteral("-mainuser"), QStringLiteral("root")};
        if (ANode == 0)
            arguments << QStringLiteral("-loadbalancing") << Address(1) + u';' + Address(2);
        else
            arguments << QStringLiteral("-mainserver") << Address(0);
        const TToolResult configured =
            node.Run(arguments, ((Galera ? Galera->Password : Single->Password()) + u'\n' + node.RootPassword + u'\n').toUtf8());
        ASSERT_TRUE(configured.Succeeded()) << configured.Output.toStdString();
    }

    // A socket client of the node logged in as the administrator there, not sent on elsewhere.
    std::unique_ptr<TDispatchClient> Root(int ANode, const QString& AComputer) {
        auto client = Nodes[size_t(ANode)]->Client(AComputer);
        const TRef<TParameters> login =
            client->Call(RequestID::Login, {{"username", QStringLiteral("root")},
                                            {"password", CryptPassword(Nodes[0]->RootPassword)},
                                            {"COMPUTER_NAME", AComputer},
                                            {"COMPUTER_UID", QStringLiteral("uid-") + AComputer},
                                            {"loginNoData", true},
                                            {"loginRedirect", false}});
        EXPECT_TRUE(LoginSucceeded(*login)) << ErrorOf(*login).toStdString();
        return client;
    }

    std::unique_ptr<THttpClient> Http(int ANode, const QByteArray& AUserPassword) const {
        return std::make_unique<THttpClient>(Nodes[size_t(ANode)]->HttpPort, AUserPassword);
    }
    QByteArray RootCredentials() const { return "root:" + Nodes[0]->RootPassword.toUtf8(); }

    // The workers' socket ports in TLS, with one certificate for both addresses, which the main
    // node trusts (it logs in there to pass messages on) and a client may trust too.
    void ServeTlsOnTheWorkers() {
        Certificate = Nodes[0]->Home.path() + QStringLiteral("/workers.pem");
        const QString key = Nodes[0]->Home.path() + QStringLiteral("/workers.key");
        const TToolResult made = RunTool(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), Certificate,
             QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=workers"),
             QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.12,IP:127.0.0.13")});
        ASSERT_TRUE(made.Succeeded()) << made.Errors.toStdString();
        for (int node = 1; node < SNodes; ++node) {
            QStringList lines = QString::fromUtf8(ReadFile(Nodes[size_t(node)]->ConfigFile())).split(u'\n');
            for (QString& line : lines) {
                if (line.startsWith(QLatin1String("Cert="))) line = QStringLiteral("Cert=") + Certificate;
                if (line.startsWith(QLatin1String("CertKey="))) line = QStringLiteral("CertKey=") + key;
            }
            WriteFile(Nodes[size_t(node)]->ConfigFile(), lines.join(u'\n').toUtf8());
        }
        Nodes[0]->ExtraEnvironment.emplace_back(QStringLiteral("SSL_CERT_FILE"), Certificate);
    }

    // The class CONTACT (a name and a number) made through the node over HTTP, with its table.
    void MakeClass(int ANode) {
        const auto http = Http(ANode, RootCredentials());
        TParameters attributes;
        for (const auto& [name, value] :
             {std::pair("NAME", SContact), std::pair("BASE", QStringLiteral("SYS$DATA")),
              std::pair("LABEL", QStringLiteral("contact")), std::pair("JSNAME", QStringLiteral("contact")),
              std::pair("DESCRIPTION", QString())})
            attributes.Add(QLatin1String(name), TVariant(value));
        attributes.Add(QStringLiteral("FLAGS"), TVariant(0));
        const QString fields = Field(0, QStringLiteral("NAME"), "VarString", 100) + Field(1, QStringLiteral("AMOUNT"), "Int");
        const THttpAnswer added = http->Post("/dataclass/add", Form({{"ID", SContactID},
                                                                     {"fields", attributes.ToString()},
                                                                     {"definition", ClassDefinition(SContact, fields)}}));
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
        const THttpAnswer attached = http->Post("/classstorage/attach", Form({{"CLS", SContact},
                                                                              {"STORAGE", QStringLiteral("SYSTEM")},
                                                                              {"CREATESCH", QStringLiteral("true")},
                                                                              {"ACTV", QStringLiteral("true")}}));
        ASSERT_EQ(attached.Status, 200) << attached.Body.toStdString();
    }

    bool WorkersServeTls = false;
    QString Certificate;
    // The test's own database servers: the cluster, or the single server instead.
    std::unique_ptr<TGaleraCluster> Galera;
    std::unique_ptr<TMariaDB> Single;
    QTemporaryDir Archive;
    std::vector<std::unique_ptr<TServerProcess>> Nodes;
};

// A lock request's list of one record.
QString LockOf(const QString& AID) {
    TRef<TRecordLockInfos> list = MakeRef<TRecordLockInfos>();
    IRecordLockInfo* entry = list->Add();
    entry->SetCls(QStringLiteral("CLUSTERTEST"));
    entry->SetID(AID);
    return list->ToString();
}
// "True" when the lock was granted, "False" when another holds it; the holder's user and
// computer then follow.
QString Lock(TDispatchClient& AClient, const QString& AID, QString* AHolder = nullptr) {
    const TRef<TParameters> answer = AClient.Call(QStringLiteral("/record/lock"), {{"locks", LockOf(AID)}});
    EXPECT_TRUE(Succeeded(*answer)) << ErrorOf(*answer).toStdString();
    if (AHolder) {
        TRecordLockInfos held;
        held.FromString(V2Str(answer->Value(QStringLiteral("locks"), TVariant(QString()))));
        IRecordLockInfo* entry = held.Get(AID);
        *AHolder = entry ? entry->GetUser() + u'@' + entry->GetComp() : QString();
    }
    return V2Str(answer->Value(QStringLiteral("locked"), TVariant(QString())));
}

TEST_F(ClusterE2ETest, ARecordLockTakenOnOneNodeHoldsOnEveryNodeAndGoesWithItsNode) {
    const auto first = Root(1, QStringLiteral("pc-first"));
    const auto second = Root(2, QStringLiteral("pc-second"));
    const auto main = Root(0, QStringLiteral("pc-main"));
    ASSERT_EQ(Lock(*first, QStringLiteral("R1")), QStringLiteral("True"));
    // Held by the first worker's session, on the other worker and on the main node alike.
    QString holder;
    EXPECT_EQ(Lock(*second, QStringLiteral("R1"), &holder), QStringLiteral("False"));
    EXPECT_EQ(holder, QStringLiteral("root@pc-first"));
    EXPECT_EQ(Lock(*main, QStringLiteral("R1"), &holder), QStringLiteral("False"));
    EXPECT_EQ(holder, QStringLiteral("root@pc-first"));
    // The holder takes it again; the main node's own session holds another record for the workers.
    EXPECT_EQ(Lock(*first, QStringLiteral("R1")), QStringLiteral("True"));
    ASSERT_EQ(Lock(*main, QStringLiteral("R2")), QStringLiteral("True"));
    EXPECT_EQ(Lock(*second, QStringLiteral("R2"), &holder), QStringLiteral("False"));
    EXPECT_EQ(holder, QStringLiteral("root@pc-main"));

    // An unlock goes to the main node too.
    const TRef<TParameters> unlocked =
        main->Call(QStringLiteral("/record/unlock"), {{"locks", LockOf(QStringLiteral("R2"))}});
    EXPECT_EQ(V2Str(unlocked->Value(QStringLiteral("unlocked"))), QStringLiteral("True"));
    EXPECT_EQ(Lock(*second, QStringLiteral("R2")), QStringLiteral("True"));

    // The first worker ends without a word: its sessions' locks go with it.
    ASSERT_EQ(Lock(*first, QStringLiteral("R3")), QStringLiteral("True"));
    Nodes[1]->Stop(SIGKILL);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Lock(*second, QStringLiteral("R1")) != u"True" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Lock(*second, QStringLiteral("R1")), QStringLiteral("True"));
    EXPECT_EQ(Lock(*main, QStringLiteral("R3")), QStringLiteral("True"));
    // The second worker's lock still holds.
    EXPECT_EQ(Lock(*main, QStringLiteral("R2")), QStringLiteral("False"));
}

TEST_F(ClusterE2ETest, ADueJobStartsOnceInTheWholeSystemOnTheMainNode) {
    const auto main = Root(0, QStringLiteral("pc-main"));
    // A row due an hour ago (the scheduler's app writes the table; here SQL does).
    for (const QString& sql :
         {QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('5C000000000000000000000000000078', "
                         "'00000000000000000000000000000018', 0)"),
          QStringLiteral("insert into SYS$SCHEDULER (ID, NAME, ENABLED, NEXTRUNAT) values "
                         "('5C000000000000000000000000000078', 'nightly', 'T', "
                         "date_sub(utc_timestamp(), interval 1 hour))")}) {
        const TRef<TParameters> row = main->Call(QStringLiteral("/record/query/runsql"), {{"sql", sql}});
        ASSERT_TRUE(Succeeded(*row)) << ErrorOf(*row).toStdString();
    }
    const QString app = QStringLiteral("System.Internals.SchedulerApp");
    const qsizetype before = StartsOf(app).size();
    // Every node is asked to check at once; only the main node runs the schedule.
    for (int node = SNodes - 1; node >= 0; --node)
        EXPECT_TRUE(Succeeded(*Root(node, QStringLiteral("pc-check"))->Call(QStringLiteral("/scheduler/check"))));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (StartsOf(app).size() == before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A start by another node would come within the same moments.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const QStringList starts = StartsOf(app).mid(before);
    EXPECT_EQ(starts, QStringList{QStringLiteral("127.0.0.1:%1").arg(Nodes[0]->SocketPort)});
}

// Logged in at the node as the administrator, from its own computer, with a redirect followed
// by hand: the answer's "loginRedirect" (empty when there was none).
QString RedirectOf(uint16_t APort, const QString& AComputer, const QString& APassword) {
    TDispatchClient client(APort, AComputer);
    const TRef<TParameters> login = client.Login(QStringLiteral("root"), APassword);
    return V2Str(login->Value(QStringLiteral("loginRedirect"), TVariant(QString())));
}

TEST_F(ClusterE2ETest, LoginsToTheMainNodeGoToTheWorkersInTurnAndHttpIsServedByEveryNode) {
    const QString& password = Nodes[0]->RootPassword;
    // In turn, each worker once before either gets a second.
    EXPECT_EQ(RedirectOf(Nodes[0]->SocketPort, QStringLiteral("pc-1"), password), Address(1));
    EXPECT_EQ(RedirectOf(Nodes[0]->SocketPort, QStringLiteral("pc-2"), password), Address(2));
    EXPECT_EQ(RedirectOf(Nodes[0]->SocketPort, QStringLiteral("pc-3"), password), Address(1));
    // A worker serves the login it was sent.
    const QString sent = RedirectOf(Nodes[0]->SocketPort, QStringLiteral("pc-4"), password);
    ASSERT_EQ(sent, Address(2));
    TDispatchClient worker(Nodes[2]->SocketPort, QStringLiteral("pc-4"));
    EXPECT_TRUE(LoginSucceeded(*worker.Login(QStringLiteral("root"), password)));
    EXPECT_EQ(RedirectOf(Nodes[1]->SocketPort, QStringLiteral("pc-5"), password), QString());
    // Over HTTP every node answers itself, the main node too.
    for (int node = 0; node < SNodes; ++node) {
        const THttpAnswer read = Http(node, RootCredentials())->Post("/settings/read");
        EXPECT_EQ(read.Status, 200) << node << ": " << read.Body.toStdString();
    }
}

TEST_F(ClusterE2ETest, AMessagePostedOnAnyNodeReachesTheSessionsItNamesOnEveryNodeOnce) {
    std::vector<std::unique_ptr<TDispatchClient>> sessions;
    for (int node = 0; node < SNodes; ++node)
        sessions.push_back(Root(node, QStringLiteral("pc-%1").arg(node)));
    // The texts pushed to the client: the AExpected awaited, then any more that come at once.
    const auto pushes = [](TDispatchClient& AClient, int AExpected) {
        QStringList texts;
        for (QString text; !(text = AClient.ReadPush(texts.size() < AExpected ? 5000 : 300)).isEmpty();) {
            const TRef<TServerMessage> message = MakeRef<TServerMessage>();
            message->FromString(text);
            texts << message->Message();
        }
        return texts;
    };
    for (int from = 0; from < SNodes; ++from) {
        SCOPED_TRACE(from);
        const QString text = QStringLiteral("to all from node %1").arg(from);
        const TRef<TServerMessage> note = MakeRef<TServerMessage>(100002, text);
        ASSERT_TRUE(Succeeded(*sessions[size_t(from)]->Call(QStringLiteral("/message"), {{"message", note->ToString()}})));
        for (int to = 0; to < SNodes; ++to) {
            // The main node delivers a worker's message, so that worker's poster hears it back.
            const bool hears = to != from || from != 0;
            EXPECT_EQ(pushes(*sessions[size_t(to)], hears ? 1 : 0), hears ? QStringList{text} : QStringList{})
                << "to " << to;
        }
    }
    // Named by its computer, one session on another worker alone.
    const TRef<TServerMessage> note = MakeRef<TServerMessage>(100002, QStringLiteral("to pc-2"));
    ASSERT_TRUE(Succeeded(*sessions[1]->Call(QStringLiteral("/message"),
                                              {{"host", QStringLiteral("pc-2")}, {"message", note->ToString()}})));
    EXPECT_EQ(pushes(*sessions[2], 1), QStringList{QStringLiteral("to pc-2")});
    EXPECT_EQ(pushes(*sessions[0], 0), QStringList{});
    EXPECT_EQ(pushes(*sessions[1], 0), QStringList{});
}

// A client of the system as a user's program is one: logged in at the main node, sent on to a
// worker and logged in there. A user whose login fails tries again: for up to two minutes here,
// where the database may be slow to answer on a loaded machine, or until AStop. AWhy says what the
// last try met.
std::unique_ptr<TDispatchClient> ThroughTheMain(uint16_t AMainPort, const QString& AComputer, const QString& APassword,
                                                const std::atomic<bool>& AStop, QString& AWhy) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    do {
        try {
            TDispatchClient main(AMainPort, AComputer);
            const TRef<TParameters> sent = main.Login(QStringLiteral("root"), APassword);
            const QString node = V2Str(sent->Value(QStringLiteral("loginRedirect"), TVariant(QString())));
            if (node.isEmpty()) {
                AWhy = QStringLiteral("the main node sent the login nowhere: ") + ErrorOf(*sent);
            } else {
                auto client = std::make_unique<TDispatchClient>(
                    ConnectBlocking(node.section(u':', 0, 0), uint16_t(node.section(u':', 1).toUInt())), AComputer);
                const TRef<TParameters> login = client->Login(QStringLiteral("root"), APassword);
                if (LoginSucceeded(*login)) return client;
                AWhy = node + QStringLiteral(" refused the login: ") + ErrorOf(*login);
            }
        } catch (const std::exception& e) {
            AWhy = QString::fromUtf8(e.what());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (!AStop && std::chrono::steady_clock::now() < deadline);
    return nullptr;
}

TEST_F(ClusterE2ETest, AKilledWorkersClientsGoOnThroughAnotherNodeAndEveryAnsweredWriteIsKept) {
    ASSERT_TRUE(RaiseFileLimit(4096));
    MakeClass(0);
    ASSERT_FALSE(HasFatalFailure());
    constexpr int SClients = 64;
    const QString password = Nodes[0]->RootPassword;
    const uint16_t mainPort = Nodes[0]->SocketPort;
    std::mutex lock;
    QStringList answered;
    std::atomic<bool> killed{false}, stop{false};
    std::atomic<int> reconnected{0};
    QStringList lost;
    std::vector<int> writesBeforeKill(SClients, 0), writesAfterKill(SClients, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < SClients; ++c)
        clients.emplace_back([&, c] {
            std::unique_ptr<TDispatchClient> client;
            for (int i = 0; !stop; ++i) {
                if (!client) {
                    QString why;
                    client = ThroughTheMain(mainPort, QStringLiteral("pc-load-%1").arg(c), password, stop, why);
                    if (!client) {
                        const std::lock_guard guard(lock);
                        if (!stop) lost << QStringLiteral("%1 (%2)").arg(c).arg(why);
                        return;
                    }
                }
                const QString id = QStringLiteral("L%1-%2").arg(c).arg(i);
                try {
                    const bool after = killed;
                    const TRef<TParameters> add = client->Call(
                        QStringLiteral("/record/add"),
                        {{"CLS", SContact}, {"ID", id}, {"fields", Attributes({{"NAME", TVariant(id)}, {"AMOUNT", TVariant(i)}})}});
                    if (!Succeeded(*add)) continue;
                    const std::lock_guard guard(lock);
                    answered << id;
                    ++(after ? writesAfterKill : writesBeforeKill)[size_t(c)];
                } catch (const std::exception&) {
                    client.reset();
                    ++reconnected;
                }
            }
        });
    const auto waitFor = [&](const std::function<bool()>& ADone, std::chrono::seconds ALimit) {
        const auto deadline = std::chrono::steady_clock::now() + ALimit;
        while (!ADone() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    // Every client writes before the kill: on a loaded machine the password checks of one worker can
    // lag behind the other's, whose clients alone would then have written.
    const auto allWrote = [&] {
        const std::lock_guard guard(lock);
        return std::all_of(writesBeforeKill.begin(), writesBeforeKill.end(), [](int n) { return n > 0; });
    };
    waitFor(allWrote, std::chrono::seconds(100));
    if (!allWrote()) {
        stop = true;
        for (std::thread& t : clients)
            t.join();
        FAIL() << "not every client wrote within 100 s";
    }
    Nodes[1]->Stop(SIGKILL);
    killed = true;
    // Every client writes again after the kill, those of the killed worker through the other one.
    const auto allWroteAgain = [&] {
        const std::lock_guard guard(lock);
        return std::all_of(writesAfterKill.begin(), writesAfterKill.end(), [](int n) { return n >= 3; });
    };
    // The killed worker's clients log in again, each a slow password check by design: on a loaded
    // machine under a sanitizer that takes a while.
    waitFor(allWroteAgain, std::chrono::seconds(150));
    stop = true;
    for (std::thread& t : clients)
        t.join();
    QStringList behind;
    for (int c = 0; c < SClients; ++c)
        if (writesAfterKill[size_t(c)] < 3) behind << QStringLiteral("%1: %2").arg(c).arg(writesAfterKill[size_t(c)]);
    EXPECT_EQ(behind, QStringList()) << "clients with fewer than 3 writes since the kill";
    EXPECT_EQ(lost, QStringList()) << "clients that could not log in again";
    EXPECT_GE(reconnected.load(), SClients / 4) << "the killed worker had its share of the clients";

    // Every answered write is in the database, read through the main node.
    const auto root = Root(0, QStringLiteral("pc-check"));
    const QStringList stored = ReadIDs(*root, SContact);
    const QSet<QString> have(stored.begin(), stored.end());
    QStringList missing;
    for (const QString& id : answered)
        if (!have.contains(id)) missing << id;
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " of " << answered.size() << " answered writes are missing, e.g. "
                                   << missing.mid(0, 5).join(u' ').toStdString();
}

TEST_F(ClusterE2ETest, WithTheMainKilledTheWorkersServeTheirSessionsAndLogThatMessagesCannotReachIt) {
    MakeClass(0);
    ASSERT_FALSE(HasFatalFailure());
    const auto worker = Root(1, QStringLiteral("pc-worker"));
    Nodes[0]->Stop(SIGKILL);
    // Records are read and written as before.
    const TRef<TParameters> add = worker->Call(
        QStringLiteral("/record/add"),
        {{"CLS", SContact}, {"ID", QStringLiteral("W1")}, {"fields", Attributes({{"NAME", TVariant(QStringLiteral("W1"))}})}});
    EXPECT_TRUE(Succeeded(*add)) << ErrorOf(*add).toStdString();
    EXPECT_EQ(ReadIDs(*worker, SContact), QStringList{QStringLiteral("W1")});
    // A message is taken; that it cannot go on is the log's to say.
    const TRef<TServerMessage> note = MakeRef<TServerMessage>(100002, QStringLiteral("anyone there?"));
    EXPECT_TRUE(Succeeded(*worker->Call(QStringLiteral("/message"), {{"message", note->ToString()}})));
    // A lock cannot be had while the node that keeps them is gone, and the answer says why.
    const TRef<TParameters> lock = worker->Call(QStringLiteral("/record/lock"), {{"locks", LockOf(QStringLiteral("W1"))}});
    EXPECT_FALSE(Succeeded(*lock));
    EXPECT_TRUE(ErrorOf(*lock).contains(QStringLiteral("which cannot be reached"))) << ErrorOf(*lock).toStdString();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!AllLogs(*Nodes[1]).contains("Error propagating server message to the main server.") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(AllLogs(*Nodes[1]).contains("Error propagating server message to the main server."));
    EXPECT_TRUE(AllLogs(*Nodes[1]).contains("Record locks cannot reach the main server."));
}

// The workers serve their socket ports in TLS, as a redirected client needs.
class ClusterTlsE2ETest : public ClusterE2ETest {
protected:
    ClusterTlsE2ETest() { WorkersServeTls = true; }
};

TEST_F(ClusterTlsE2ETest, TheClientLibraryFollowsTheMainNodesRedirectToAWorker) {
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    session->SetTrustedCertificateFile(Certificate);
    const TDataArray tables =
        session->GranteeLogin(Address(0).replace(QStringLiteral("127.0.0.11"), QStringLiteral("127.0.0.1")),
                              QStringLiteral("root"), CryptPassword(Nodes[0]->RootPassword), QStringLiteral("pc-lib"),
                              QStringLiteral("uid-lib"), QStringLiteral("quor.vane.command"));
    ASSERT_FALSE(tables.empty());
    EXPECT_GT(tables.front()->GetRecordsCount(), 0);
    // It went to the first worker: the next login goes to the second.
    EXPECT_EQ(RedirectOf(Nodes[0]->SocketPort, QStringLiteral("pc-next"), Nodes[0]->RootPassword), Address(2));
    // And works there: its lock holds for a session of the main node.
    TRef<IRecordLockInfos> locks = MakeRef<TRecordLockInfos>();
    locks->FromString(LockOf(QStringLiteral("T1")));
    EXPECT_TRUE(session->RecordsLock(locks));
    QString holder;
    EXPECT_EQ(Lock(*Root(0, QStringLiteral("pc-main")), QStringLiteral("T1"), &holder), QStringLiteral("False"));
    EXPECT_EQ(holder, QStringLiteral("root@pc-lib"));
}

// The value of the setting as the client's node reads it; empty when there is none.
QString Setting(TDispatchClient& AClient, const QString& AName) {
    const TRef<TParameters> read = AClient.Call(QStringLiteral("/settings/read"));
    EXPECT_TRUE(Succeeded(*read)) << ErrorOf(*read).toStdString();
    TData* rows = AClient.Tables.empty() ? nullptr : AClient.Tables.front().get();
    for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
        if (V2Str(rows->GetValueByName(r, QStringLiteral("NAME"))).trimmed() == AName)
            return V2Str(rows->GetValueByName(r, QStringLiteral("VAL")));
    return {};
}

TEST_F(ClusterE2ETest, AClassAnAppASettingAndARightChangedThroughOneNodeHoldAtTheNextRequestOnEveryOther) {
    std::vector<std::unique_ptr<TDispatchClient>> roots;
    for (int node = 0; node < SNodes; ++node)
        roots.push_back(Root(node, QStringLiteral("pc-%1").arg(node)));
    // Every node has read its settings (and so cached them) before the change.
    for (const auto& root : roots)
        EXPECT_EQ(Setting(*root, QStringLiteral("cluster-colour")), QString());
    ASSERT_TRUE(Succeeded(*roots[1]->Call(QStringLiteral("/settings/update"),
                                          {{"NAME", QStringLiteral("cluster-colour")}, {"VAL", QStringLiteral("red")}})));
    for (const auto& root : roots)
        EXPECT_EQ(Setting(*root, QStringLiteral("cluster-colour")), QStringLiteral("red"));
    ASSERT_TRUE(Succeeded(*roots[2]->Call(QStringLiteral("/settings/update"),
                                          {{"NAME", QStringLiteral("cluster-colour")}, {"VAL", QStringLiteral("blue")}})));
    for (const auto& root : roots)
        EXPECT_EQ(Setting(*root, QStringLiteral("cluster-colour")), QStringLiteral("blue"));
    ASSERT_TRUE(Succeeded(*roots[0]->Call(QStringLiteral("/settings/delete"), {{"NAME", QStringLiteral("cluster-colour")}})));
    for (const auto& root : roots)
        EXPECT_EQ(Setting(*root, QStringLiteral("cluster-colour")), QString());

    // A class made through the first worker takes records through the second and the main node.
    MakeClass(1);
    ASSERT_FALSE(HasFatalFailure());
    const auto http = Http(1, RootCredentials());
    for (int node = 0; node < SNodes; ++node) {
        const QString id = QStringLiteral("C%1").arg(node);
        const TRef<TParameters> record =
            roots[size_t(node)]->Call(QStringLiteral("/record/add"),
                                      {{"CLS", SContact},
                                       {"ID", id},
                                       {"fields", Attributes({{"NAME", TVariant(id)}, {"AMOUNT", TVariant(node)}})}});
        EXPECT_TRUE(Succeeded(*record)) << node << ": " << ErrorOf(*record).toStdString();
    }
    for (const auto& root : roots)
        EXPECT_EQ(ReadIDs(*root, SContact), (QStringList{QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("C2")}));

    // An app changed through the first worker: the second starts its runner afresh for the next
    // run, so that the run loads the app as it is now.
    const QString entryApp = QStringLiteral("00000000000000000000000000100000");
    const auto run = [&] {
        const TRef<TParameters> ran = roots[2]->Call(
            QStringLiteral("/app"), {{"ID", entryApp}, {"NAME", QString()}, {"args", QStringLiteral("{}")}, {"result", true}});
        EXPECT_TRUE(Succeeded(*ran)) << ErrorOf(*ran).toStdString();
    };
    run();
    const qsizetype runners = RunnersOf(2);
    run();
    EXPECT_EQ(RunnersOf(2), runners);
    const TRef<TParameters> changed =
        roots[1]->Call(QStringLiteral("/document/edit"), {{"CLS", QStringLiteral("SYS$APP")},
                                                          {"ID", entryApp},
                                                          {"fields", Attributes({{"LABEL", TVariant(QStringLiteral("Changed"))}})}});
    ASSERT_TRUE(Succeeded(*changed)) << ErrorOf(*changed).toStdString();
    // Every node's clients hear of it, once, with the app's id.
    for (int node = 0; node < SNodes; ++node) {
        const TRef<TServerMessage> told = MakeRef<TServerMessage>();
        told->FromString(roots[size_t(node)]->ReadPush());
        EXPECT_EQ(told->Type(), ServerMessageAppsChanged) << node;
        EXPECT_EQ(told->Message(), entryApp) << node;
        EXPECT_TRUE(roots[size_t(node)]->ReadPush(300).isEmpty()) << node;
    }
    run();
    EXPECT_EQ(RunnersOf(2), runners + 1);

    // A user of no group: refused on the second worker until a grant through the first, and again
    // after its revoke through the main node.
    AddUser(*roots[0], QStringLiteral("E2E0000000000000000000000000A901"), QStringLiteral("clerk"),
            QStringLiteral("clerk@example.org"), QStringLiteral("Clerk-pw-4471"));
    auto clerk = Nodes[2]->Client(QStringLiteral("pc-clerk"));
    ASSERT_TRUE(LoginSucceeded(*clerk->Call(RequestID::Login, {{"username", QStringLiteral("clerk")},
                                                                {"password", CryptPassword(QStringLiteral("Clerk-pw-4471"))},
                                                                {"COMPUTER_NAME", QStringLiteral("pc-clerk")},
                                                                {"COMPUTER_UID", QStringLiteral("uid-clerk")},
                                                                {"loginNoData", true},
                                                                {"loginRedirect", false}})));
    const auto clerkReads = [&] {
        return Succeeded(*clerk->Call(QStringLiteral("/record/read"), {{"CLS", SContact}}));
    };
    EXPECT_FALSE(clerkReads());
    const THttpAnswer granted = http->Post("/right/grant", Form({{"CLASS", SContact},
                                                                 {"ID", SClassObjectID},
                                                                 {"GRANTEE", QStringLiteral("E2E0000000000000000000000000A901")},
                                                                 {"ACL", QStringLiteral("clerk:Full")}}));
    ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    EXPECT_TRUE(clerkReads());
    const THttpAnswer revoked =
        Http(0, RootCredentials())
            ->Post("/right/revoke", Form({{"CLASS", SContact},
                                          {"ID", SClassObjectID},
                                          {"GRANTEE", QStringLiteral("E2E0000000000000000000000000A901")},
                                          {"ACL", QStringLiteral("clerk:Full")}}));
    ASSERT_EQ(revoked.Status, 200) << revoked.Body.toStdString();
    EXPECT_FALSE(clerkReads());
}

} // namespace
} // namespace e2e
