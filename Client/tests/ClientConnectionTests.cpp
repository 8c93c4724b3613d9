// The client connection and the client session against a fake server on loopback that scripts the
// exact bytes: the opening, refusals, responses with and without "success", pushes, error code 159,
// dead sockets, login redirects and certificates the client must not accept.
#include "Client/tests/ClientFakeServer.h"
#include "Client/session/Session.Socket.h"

#include "Common/Common.Data.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.Stream.h"

#include <QFile>
#include <QRegularExpression>

#include <chrono>
#include <set>
#include <thread>

using namespace ClientTests;

namespace {

using TResults = std::vector<std::pair<const char*, TVariant>>;

// A literal address, so a test that needs the name "localhost" for its certificate check has to
// pass that host itself.
const QString SLoopback = QStringLiteral("127.0.0.1");

// Returns a connection that is set up but not opened. Callers add what they need (trusted file,
// encryption rules, diagnostics, keep-alive) and then call Connect themselves.
std::unique_ptr<TSocketClientConnection> ConnectionTo(uint16_t APort, const QString& AHost = SLoopback) {
    auto connection = std::make_unique<TSocketClientConnection>();
    connection->SetHost(AHost);
    connection->SetPort(APort);
    connection->SetApplicationType(QStringLiteral("quor.vane.test"));
    return connection;
}

// The top-level member names of a flat JSON object, in the order they stand.
QStringList MemberNames(const QByteArray& AJson) {
    QStringList names;
    // Takes a quoted run of word characters directly followed by a colon, so {"app":"x","os":"y"}
    // gives app, os. It knows nothing of nesting: members of an inner object would be listed as if
    // they stood at the top.
    static const QRegularExpression member(QStringLiteral(R"re("(\w+)":)re"));
    for (auto it = member.globalMatch(QString::fromUtf8(AJson)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// A sink that records the messages it is handed, with the thread.
class TMessageSink : public TInterfacedObject, public virtual IOnServerMessage {
public:
    void OnServerMessage(ISession*, IServerMessage* AMsg) override {
        // Deliveries may come from a pool thread while the test thread calls Count, so both go
        // through the lock.
        const std::lock_guard guard(Lock);
        Types.push_back(AMsg->Type());
        Texts << AMsg->Message();
    }
    int Count() {
        const std::lock_guard guard(Lock);
        return int(Types.size());
    }
    std::mutex Lock;
    std::vector<uint32_t> Types;
    QStringList Texts;
};

// A subscriber that takes no messages.
class TDeafSubscriber : public TInterfacedObject {};

// A monitor that keeps the labels and texts it sees, and the threads they were sent on.
class TMonitor : public TInterfacedObject, public virtual ISessionDiagnostics {
public:
    // Keeps the text and the raw stream apart, so a test can search what the monitor is told as
    // well as the bytes it could read for itself.
    void OnSend(TStream& AStream, const QString& ALabel, const QString& AText) override {
        const std::lock_guard guard(Lock);
        Sent << ALabel;
        Texts << AText;
        Bytes << StreamText(AStream);
        // Recorded for sends only; the keep-alive test uses it to prove which thread the requests
        // went out on.
        OnMainThread.push_back(TMainThread::IsMainThread());
    }
    // The label is dropped here, which keeps Sent, and with it CountOf, a count of requests
    // without their responses.
    void OnReceive(TStream& AStream, const QString&, const QString& AText) override {
        const std::lock_guard guard(Lock);
        Texts << AText;
        Bytes << StreamText(AStream);
    }
    // Takes Lock itself, and std::mutex is not recursive: a test must call this before it locks
    // the monitor to read the lists directly.
    int CountOf(const QString& ALabel) {
        const std::lock_guard guard(Lock);
        return int(Sent.count(ALabel));
    }
    // Rewinds first, so the whole content is read wherever the stream stood when the monitor was
    // called. The old position is not put back.
    static QString StreamText(TStream& AStream) {
        QByteArray bytes(qsizetype(AStream.Size()), '\0');
        AStream.SetPosition(0);
        AStream.Read(bytes.data(), bytes.size());
        return QString::fromUtf8(bytes);
    }
    std::mutex Lock;
    QStringList Sent;
    QStringList Texts;
    QStringList Bytes;
    std::vector<bool> OnMainThread;
};

// The socket intervals and the response timeout are globals shared by all connections of the
// process, and a login can change them too (root sets the timeout to 0). The fixture gives a test
// a known timeout and puts the three values back afterwards, so that no test inherits another's
// settings.
class ClientConnectionTest : public ::testing::Test {
protected:
    // A thirtieth of the 300000 that TearDown puts back, so a request that gets no answer fails
    // its test much sooner.
    void SetUp() override { SocketResponseTimeout = 10000; }
    void TearDown() override {
        SocketResponseTimeout = 300000;
        SocketKeepAliveInterval = 60000;
        SocketServerMessagesInterval = 1000;
    }
    // An empty parameter list for PostRequest to fill with the values of the response.
    static TRef<TParameters> Results() { return MakeRef<TParameters>(); }
};

// ---------------------------------------------------------------------------------------------
// The request table

// Every row the client sends or registers, as the client's operations name them, and the rows the
// client sends beyond them (saved searches, the server information, the tool protocol).
TEST(ClientRequestTable, EveryRowResolvesToItsPathInTheOneTableOfClientAndServer) {
    // One expected mapping: the id, its path, and whether the row carries rmoDecodeBodyToParams.
    struct Row {
        int32_t id;
        const char* path;
        bool decodeBody;
    };
    // The rows with false are the five whose path ends in a wildcard: their bodies are not to be
    // decoded into parameters.
    const Row rows[] = {
        {100, "/record/add", true},
        {101, "/record/edit", true},
        {109, "/record/read", true},
        {110, "/record/delete", true},
        {111, "/record/remark/add", true},
        {112, "/record/remark/delete", true},
        {113, "/record/remark/read", true},
        {115, "/record/replace", true},
        {116, "/record/markread", true},
        {117, "/record/lock", true},
        {118, "/record/unlock", true},
        {119, "/record/finalize", true},
        {121, "/record/get", true},
        {131, "/record/query/select", true},
        {132, "/record/query/insert", true},
        {133, "/record/query/update", true},
        {134, "/record/query/delete", true},
        {135, "/record/query/exists", true},
        {136, "/record/query/runsql", true},
        {137, "/record/query/runproc", true},
        {138, "/record/query/sqls", true},
        {151, "/document/add", true},
        {152, "/document/edit", true},
        {153, "/document/delete", true},
        {154, "/document/file", true},
        {155, "/document/files", true},
        {156, "/document/versions", true},
        {157, "/document/file/versions", true},
        {160, "/document/checkout", true},
        {161, "/document/checkin", true},
        {162, "/document/undocheckout", true},
        {163, "/document/finalize", true},
        {164, "/document/pack", true},
        {201, "/login", true},
        {202, "/logout", true},
        {207, "/grantee/relation/add", true},
        {209, "/grantee/relation/delete", true},
        {210, "/grantee/read", true},
        {211, "/grantee/add", true},
        {212, "/grantee/edit", true},
        {213, "/grantee/delete", true},
        {214, "/grantee/members", true},
        {215, "/grantee/memberof", true},
        {216, "/grantee/password/change", true},
        {217, "/grantee/password/reset", true},
        {219, "/sessions/read", true},
        {220, "/keepalive", true},
        {221, "/grantee/language/change", true},
        {222, "/grantee/logintoken/issue", true},
        {223, "/grantee/logintoken/revoke", true},
        {302, "/dataclass/add", true},
        {303, "/dataclass/edit", true},
        {304, "/dataclass/delete", true},
        {305, "/dataclass/metadata", true},
        {306, "/dataclass/metadata/set", true},
        {330, "/dataclass/dependency/edit", true},
        {331, "/dataclass/dependency/read", true},
        {332, "/dataclass/script", true},
        {360, "/dataclass/schema/read", true},
        {361, "/dataclass/schema/write", true},
        {362, "/dataclass/schema/ddl", true},
        {701, "/right/grant", true},
        {702, "/right/revoke", true},
        {703, "/right/read", true},
        {1001, "/storage/add", true},
        {1002, "/storage/edit", true},
        {1003, "/storage/delete", true},
        {1004, "/storage/read", true},
        {1006, "/storage/backup/db", true},
        {1007, "/storage/backup/file", true},
        {1009, "/storage/test/db", true},
        {1010, "/storage/test/file", true},
        {1011, "/classstorage/attach", true},
        {1012, "/classstorage/create", true},
        {1013, "/classstorage/createddl", true},
        {1014, "/classstorage/alterddl", true},
        {1015, "/classstorage/update", true},
        {1016, "/classstorage/detach", true},
        {1018, "/classstorage/alter", true},
        {1020, "/classstorage/drop", true},
        {1022, "/classstorage/rebuild", true},
        {1023, "/classstorage/verify", true},
        {1024, "/classstorage/documentschema", true},
        {1025, "/classstorage/accessschema", true},
        {1701, "/generator/add", true},
        {1702, "/generator/edit", true},
        {1703, "/generator/delete", true},
        {1704, "/generator/read", true},
        {1705, "/generator/next", true},
        {2001, "/transaction/start", true},
        {2002, "/transaction/commit", true},
        {2003, "/transaction/rollback", true},
        {2101, "/mail/check", true},
        {2102, "/mail/send", true},
        {2201, "/stats/lockedrecords", true},
        {2202, "/stats/loggedusers", true},
        {2203, "/stats/logs", true},
        {10000, "/message", true},
        {10051, "/app", true},
        {10052, "/app/*", false},
        {10053, "/resetapprunner", true},
        {11000, "/restart", true},
        {12001, "/*", false},
        {12003, "/web/*", false},
        {12005, "/module/*", false},
        {12020, "/mcp/*", false},
        {13001, "/settings/update", true},
        {13002, "/settings/delete", true},
        {13003, "/settings/read", true},
        {14001, "/scheduler/check", true},
        {15001, "/ai/ask", true},
        {15002, "/ai/answer", true},
        // Beyond the client's own rows:
        {1101, "/search/add", true},
        {1102, "/search/edit", true},
        {1103, "/search/delete", true},
        {1104, "/search/read", true},
        {1105, "/search/definition", true},
        {1106, "/search/definition/set", true},
        {1303, "/server/info", true},
        {15010, "/ai/mcp", true},
    };
    // Written out so that a row dropped from the list by mistake is noticed. Adding a row here
    // means raising this number too.
    EXPECT_EQ(std::size(rows), 120u);
    std::set<int32_t> ids;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ids.insert(row.id);
        QString path;
        // The lookup is checked there and back: 220 must give "/keepalive", and "/keepalive" must
        // give 220. The way back would fail for one of two ids that shared a path. ASSERT ends the
        // test here because the checks below need the path.
        ASSERT_TRUE(TRequestMappings::TrySocketRequestPath(row.id, path));
        EXPECT_EQ(path, QLatin1String(row.path));
        EXPECT_EQ(TRequestMappings::SocketRequestID(path), row.id);
        // The same id is looked up on the HTTP side, so both transports are held to one table. The
        // pointer is null for an unknown id, hence the ASSERT before it is used.
        const TRequestMapping* mapping = TRequestMappings::HTTPRequestRow(row.id);
        ASSERT_NE(mapping, nullptr);
        EXPECT_EQ(mapping->Options.Contains(rmoDecodeBodyToParams), row.decodeBody);
    }
    // The set swallows duplicates, so equal sizes prove that no id stands twice in the list.
    EXPECT_EQ(ids.size(), std::size(rows));
    // What the server registers is this same table.
    for (const TRequestMapping& mapping : RequestMappingRows())
        if (ids.count(mapping.ID) == 0) {
            // The check in the other direction: a registered row that is not listed above may only
            // be the AcmeChallenge one. A new mapping therefore fails this test until it is added
            // to the list.
            EXPECT_EQ(mapping.ID, RequestID::AcmeChallenge) << mapping.Name.toStdString();
        }
}

TEST_F(ClientConnectionTest, AnIdWithoutARowFailsBeforeAByteIsSent) {
    // Written by the server's thread and read by the test's, hence atomic.
    std::atomic<bool> more{false};
    TFakeServer server([&](TFakeLink& ALink, int) {
        ALink.Open();
        TSocketRequest request(nullptr);
        // Becomes true only if a request arrives after the opening, within the 1500 that Read
        // waits.
        more = ALink.Read(request, 1500);
    });
    auto connection = ConnectionTo(server.Port);
    connection->Connect();
    try {
        // 99999 has no row in the table, so the client has no path to send and must fail while it
        // builds the request.
        connection->PostRequest(99999, nullptr, nullptr, nullptr, false, 0, true);
        FAIL() << "no error";
    } catch (const ETransferError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unrecoginzed TSocketRequest.Request"));
    }
    EXPECT_TRUE(WaitFor([&] { return server.Accepted() >= 1; }));
    // Longer than the 1500 the server waits for a request. Checked earlier, a false in more could
    // just mean that the server was still waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(1800));
    EXPECT_FALSE(more.load());
}

// ---------------------------------------------------------------------------------------------
// The opening

TEST_F(ClientConnectionTest, TheOpeningIsTheMagicAndElevenPropertiesInOrder) {
    std::mutex lock;
    std::vector<QByteArray> openings;
    TFakeServer server([&](TFakeLink& ALink, int AIndex) {
        // The two links hand out different ids, so the second opening shows which one the client
        // held: it must name 777, the id of the connection it replaces, and not 778.
        ALink.Open(AIndex == 0 ? 777 : 778);
        const std::lock_guard guard(lock);
        openings.push_back(ALink.Openings.front());
    });
    auto connection = ConnectionTo(server.Port);
    connection->Connect();
    EXPECT_EQ(connection->ServerConnectionID(), 777);
    EXPECT_DOUBLE_EQ(connection->LastConnected(), 46000.5);
    connection->Reconnect();
    // The server's thread stores an opening after answering it, so Reconnect can return before the
    // second one is in the list.
    ASSERT_TRUE(WaitFor([&] {
        const std::lock_guard guard(lock);
        return openings.size() == 2;
    }));
    const QStringList order{"clientConnectionID",
                            "serverConnectionID",
                            "app",
                            "MACAddress",
                            "computer",
                            "IPAddress",
                            "os",
                            "reason",
                            "lastConnected",
                            "refused",
                            "refusedReason"};
    // What differs between the two openings: the first names no server connection (0) and the
    // reason crConnect, the second names 777 and crReconnect.
    struct Row {
        const char* name;
        int index;
        qint64 serverConnectionID;
        TConnectionReason reason;
    };
    for (const Row& row : {Row{"connect", 0, 0, crConnect}, Row{"reconnect", 1, 777, crReconnect}}) {
        SCOPED_TRACE(row.name);
        const QByteArray& bytes = openings[size_t(row.index)];
        // The eight bytes of the magic are followed by the JSON with nothing in between, neither
        // length nor separator. That is why the text is cut at 8 below.
        EXPECT_TRUE(bytes.startsWith("QUORvANe{")) << bytes.toStdString();
        // The wire form leaves default values out; what is there stands in the record's order.
        QStringList expected = order;
        const QStringList names = MemberNames(bytes.mid(8));
        // Reduces the full order to the names that were sent. If clientConnectionID, app and os
        // arrive, those three remain and must match in that sequence. A name outside the list
        // stays in names alone, so it fails the comparison as well.
        expected.removeIf([&](const QString& AName) { return !names.contains(AName); });
        EXPECT_EQ(names, expected) << bytes.toStdString();
        // Without these two the order check would also pass for an object with no members at all.
        EXPECT_TRUE(names.contains(QStringLiteral("clientConnectionID")));
        EXPECT_TRUE(names.contains(QStringLiteral("os")));
        TConnectionInfo info;
        // The same bytes are read back through the record's own parser, which gives left-out
        // members their defaults: an absent serverConnectionID reads as 0.
        info.FromString(QString::fromUtf8(bytes.mid(8)));
        EXPECT_EQ(info.serverConnectionID, row.serverConnectionID);
        EXPECT_EQ(info.reason, row.reason);
        // Compared for both openings, so the client's own id has to stay the same across a
        // reconnect.
        EXPECT_EQ(info.clientConnectionID, connection->ClientConnectionID());
        EXPECT_EQ(info.app, QStringLiteral("quor.vane.test"));
        EXPECT_FALSE(info.refused);
    }
    EXPECT_GE(connection->ClientConnectionID(), 0);
    // The largest signed 32-bit value: the id must be neither negative nor wider than that.
    EXPECT_LE(connection->ClientConnectionID(), 2147483647);
}

TEST_F(ClientConnectionTest, ARefusedOpeningRaisesTheReasonAndKeepsNoId) {
    // The refusal carries an id as well as a reason. The check at the end of the test needs that
    // 999 to show that the client does not keep it.
    TFakeServer server([&](TFakeLink& ALink, int) { ALink.Open(999, QStringLiteral("Too many nodes")); });
    auto connection = ConnectionTo(server.Port);
    try {
        connection->Connect();
        FAIL() << "no error";
    } catch (const EClientError& e) {
        // The error's fields are checked one by one, since they say where it was raised; the
        // server's reason must arrive unchanged as the description.
        EXPECT_EQ(e.Class_(), QStringLiteral("TSocketClientConnection"));
        EXPECT_EQ(e.Method(), QStringLiteral("ExchangeConnectionInfo"));
        EXPECT_EQ(e.ErrorCode(), QStringLiteral("-1"));
        EXPECT_EQ(e.Severity(), esError);
        EXPECT_EQ(e.Description(), QStringLiteral("Too many nodes"));
    }
    EXPECT_EQ(connection->ServerConnectionID(), 0);
}

TEST_F(ClientConnectionTest, AClosedPortIsNotAccessableAndDisconnectClearsTheId) {
    // A port with no listener, so the connect itself fails and no opening is exchanged.
    auto connection = ConnectionTo(TestPorts::FreeLoopbackPort());
    try {
        connection->Connect();
        FAIL() << "no error";
    } catch (const Exception& e) {
        // Compared letter for letter, spelling included. The text names the host without the port.
        EXPECT_EQ(e.Message(), QStringLiteral("Server '127.0.0.1' is not accessable!"));
    }
    // Disconnect on a connection that never opened must pass without an error and leave the id at
    // 0.
    connection->Disconnect();
    EXPECT_EQ(connection->ServerConnectionID(), 0);
    EXPECT_FALSE(connection->Connected());
}

// ---------------------------------------------------------------------------------------------
// Responses, socket errors and retries

TEST_F(ClientConnectionTest, HowAResponseIsJudged) {
    struct Row {
        const char* name;
        TResults answer;
        QString error; // empty: the call succeeds
    };
    // A response counts as failed only when it carries "success" with false; then "error" is
    // mandatory, and its text is raised with a line break added. A bare "159" is only text and not
    // the error code. Nor is the opening part of the session-ended sentence enough: that sentence
    // ends the session only in its full form, which the test of error code 159 sends.
    const std::vector<Row> rows{
        {"no success", {{"value", TVariant(7)}}, {}},
        {"success true", {{"success", TVariant(true)}, {"value", TVariant(7)}}, {}},
        {"success false without error",
         {{"success", TVariant(false)}},
         QStringLiteral("Mandatory parameter error is missing")},
        {"success false with a plain text",
         {{"success", TVariant(false)}, {"error", TVariant(QStringLiteral("159"))}},
         QStringLiteral("159\r\n")},
        {"success false with a text like the invalidation's",
         {{"success", TVariant(false)}, {"error", TVariant(QStringLiteral("User logged in on a different PC"))}},
         QStringLiteral("User logged in on a different PC\r\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeServer server([&](TFakeLink& ALink, int) {
            ALink.Open();
            TSocketRequest request(nullptr);
            if (ALink.Read(request)) ALink.Answer(row.answer);
        });
        auto connection = ConnectionTo(server.Port);
        connection->Connect();
        const TRef<TParameters> results = Results();
        try {
            // A call that returns must belong to a row without an expected error. One that throws
            // for such a row fails in the handler, because its message is compared with an empty
            // string.
            EXPECT_TRUE(connection->PostRequest(RequestID::KeepAlive, nullptr, results.get(), nullptr, false,
                                                0, true));
            EXPECT_TRUE(row.error.isEmpty());
            EXPECT_EQ(V2Int(results->Value(QStringLiteral("value"))), 7);
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), row.error);
            // EAbort is kept for a session the server has ended. These failures must reach the
            // caller as ordinary errors.
            EXPECT_FALSE(dynamic_cast<const EAbort*>(&e));
        }
    }
}

TEST_F(ClientConnectionTest, ASocketErrorReconnectsOnceWithTheHeldIdWhenRetryIsAllowed) {
    // A dead socket is made by closing the link after the request was read, so the client has sent
    // its bytes and then finds no answer.
    struct Row {
        const char* name;
        bool retry;
        int answeringLink; // the link that answers; -1: none does
        QString error;
        // Counts the first Connect too. With retry and no answer that makes 3: the connect, the
        // reconnect after the first try, and another after the second. Without retry it stays at
        // 1.
        size_t openings; // every failed try with retry reconnects
    };
    // The %1 stands for the server's port, which is known only once a server runs for the row; it
    // is filled in where the error is compared.
    const std::vector<Row> rows{
        {"retry, the second try answers", true, 1, {}, 2},
        {"no retry: a dead socket", false, -1, QStringLiteral("Server 127.0.0.1:%1 is not available!"), 1},
        {"retry, both tries meet a dead socket", true, -1,
         QStringLiteral("Server 127.0.0.1:%1 is not available!"), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::mutex lock;
        std::vector<TOpening> openings;
        TFakeServer server([&](TFakeLink& ALink, int AIndex) {
            // Link 0 hands out 5000, link 1 hands out 5001 and so on, so a reconnect that names
            // 5000 is known to continue the first link.
            const TOpening opening = ALink.Open(5000 + AIndex);
            {
                // The lock is held for the push alone. The Read below can block for 3000, and the
                // test thread needs the lock meanwhile to count the openings.
                const std::lock_guard guard(lock);
                openings.push_back(opening);
            }
            TSocketRequest request(nullptr);
            // The last link of the third row ends here: the client reconnected after its second
            // failure but sends nothing more.
            if (!ALink.Read(request, 3000)) return;
            if (AIndex == row.answeringLink)
                ALink.Answer({{"value", TVariant(AIndex)}});
            else
                ALink.Close();
        });
        auto connection = ConnectionTo(server.Port);
        connection->Connect();
        TSocketRequest request(nullptr);
        TSocketResponse response(nullptr);
        request.SetRid(RequestID::KeepAlive);
        try {
            // This overload takes the request and response objects, and its last argument says
            // whether a socket error may be retried.
            EXPECT_TRUE(connection->PostRequest(request, response, true, row.retry));
            EXPECT_TRUE(row.error.isEmpty());
            EXPECT_EQ(V2Int(response.Result(QStringLiteral("value"))), row.answeringLink);
        } catch (const EClientError& e) {
            // The description names host and port, unlike the error of a failed Connect, which
            // names the host alone.
            EXPECT_EQ(e.Description(), row.error.arg(server.Port));
            EXPECT_EQ(e.Method(), QStringLiteral("PostRequest"));
        }
        // The server's thread notes an opening after its handshake, which the client may have
        // finished first.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        const auto noted = [&] {
            const std::lock_guard guard(lock);
            return openings.size() >= row.openings;
        };
        while (!noted() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::lock_guard guard(lock);
        // The wait above ends at the expected number or at the deadline, and the comparison here
        // is exact. It must hold before openings[1] is read below.
        ASSERT_EQ(openings.size(), row.openings);
        if (row.retry) {
            EXPECT_EQ(openings[1].ServerConnectionID, 5000);
            EXPECT_EQ(openings[1].Reason, crReconnect);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// A connection the server terminated

TEST_F(ClientConnectionTest, ErrorCode159IsOneMessageASilentAbortAndThenTheTerminatedError) {
    // Built as the server's own error type, so that DataText gives the real data lines with the
    // code 159 in them.
    const EServerError refusal(QStringLiteral("TYRSocketServerConnection"), QStringLiteral("ProcessRequest"),
                               159, esCritical, QStringLiteral("User logged in on a different PC"));
    // The error's data lines carry the code; the server's own frame answers with the message alone.
    const struct {
        const char* name;
        QString error;
        QString shown;
    } rows[] = {
        {"data lines with code 159", refusal.DataText(), QStringLiteral("User logged in on a different PC")},
        {"the frame's message", QStringLiteral("User logged in on a different PC 'ws-7' therefore this session is invalid!"),
         QStringLiteral("User logged in on a different PC 'ws-7' therefore this session is invalid!")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeServer server([&](TFakeLink& ALink, int) {
            ALink.Open();
            TSocketRequest request(nullptr);
            if (ALink.Read(request)) ALink.Answer({{"success", TVariant(false)}, {"error", TVariant(row.error)}});
            // Holds the link open a while after the answer, so the client ends its session because
            // of the response and not because of a closed socket.
            ALink.Read(request, 1000);
        });
        auto connection = ConnectionTo(server.Port);
        std::vector<std::pair<uint32_t, QString>> messages;
        connection->SetOnServerMessage([&](TSocketClientConnection*, IServerMessage* AMessage) {
            messages.emplace_back(AMessage->Type(), AMessage->Message());
        });
        connection->Connect();
        // EAbort stops the caller without a second report: the user has already been told by the
        // one message counted below.
        EXPECT_THROW(connection->PostRequest(RequestID::KeepAlive, nullptr, nullptr, nullptr, false, 0, true),
                     EAbort);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].first, ServerMessageSessionEnded);
        EXPECT_EQ(messages[0].second, row.shown);
        EXPECT_TRUE(connection->Terminated());
        // From here on the connection refuses requests by itself. The error is only a warning, and
        // the message count must stay at 1, so the user is not told again.
        try {
            connection->PostRequest(RequestID::KeepAlive, nullptr, nullptr, nullptr, false, 0, true);
            ADD_FAILURE() << "no error";
        } catch (const EClientError& e) {
            EXPECT_EQ(
                e.Description(),
                QStringLiteral("Your connection is forcibly terminated!\r\nPlease, contact your administrator!"));
            EXPECT_EQ(e.Severity(), esWarning);
        }
        EXPECT_EQ(messages.size(), 1u);
    }
}

// ---------------------------------------------------------------------------------------------
// Pushed messages

TEST_F(ClientConnectionTest, EveryPushedTextIsOneMessageHoweverTheyArrive) {
    // Braces and escaped quotes inside the string: a reader that splits the stream by counting
    // braces without minding strings could cut this push in the wrong place.
    const QByteArray first = R"({"_type":100002,"_message":"tea {is} \"ready\""})";
    const QByteArray second = R"({"_type":100002,"_message":"second"})";
    const QByteArray ended = R"({"_type":100001,"_message":""})";
    // Keeps the two threads in step: 1 means the second pair has been written, 2 means the test
    // has checked that pair and the end may be sent.
    std::atomic<int> stage{0};
    TFakeServer server([&](TFakeLink& ALink, int) {
        ALink.Open();
        // Two pushes in one write before the response, then two more the poll fetches, then the end.
        TSocketRequest request(nullptr);
        if (!ALink.Read(request)) return;
        // Two JSON texts back to back with nothing between them, and ahead of the response the
        // client is waiting for. It has to separate all three.
        ALink.Write(first + second);
        ALink.Answer({{"value", TVariant(1)}});
        ALink.Write(first + second);
        stage = 1;
        while (stage != 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ALink.Write(ended);
        // Leaves the link open while the client fetches the last push, so that the push and not a
        // closed socket ends the session.
        ALink.Read(request, 1000);
    });
    auto connection = ConnectionTo(server.Port);
    QStringList texts;
    std::vector<uint32_t> types;
    connection->SetOnServerMessage([&](TSocketClientConnection*, IServerMessage* AMessage) {
        types.push_back(AMessage->Type());
        texts << AMessage->Message();
    });
    connection->Connect();
    // Switched on so that the test can see the end of the session switch it off.
    connection->SetKeepAlive(true);
    EXPECT_TRUE(connection->PostRequest(RequestID::KeepAlive, nullptr, nullptr, nullptr, false, 0, true));
    // Both pushes were handed over before PostRequest returned, in the order they were written and
    // without a call of ProcessServerMessages.
    EXPECT_EQ(texts, (QStringList{"tea {is} \"ready\"", "second"}));
    ASSERT_TRUE(WaitFor([&] { return stage == 1; }));
    // No request is under way now, so the pushes come in only through the poll. It is repeated
    // because one call may find none or just part of them.
    ASSERT_TRUE(WaitFor([&] {
        connection->ProcessServerMessages();
        return texts.size() == 4;
    }));
    EXPECT_EQ(texts.mid(2), (QStringList{"tea {is} \"ready\"", "second"}));
    stage = 2;
    ASSERT_TRUE(WaitFor([&] {
        connection->ProcessServerMessages();
        return texts.size() == 5;
    }));
    // The end that arrives as a push leaves the same state as an error 159 in a response,
    // Terminated, and stops the keep-alive too.
    EXPECT_EQ(types.back(), ServerMessageSessionEnded);
    EXPECT_FALSE(connection->KeepAlive());
    EXPECT_TRUE(connection->Terminated());
}

// ---------------------------------------------------------------------------------------------
// Keep-alive

TEST_F(ClientConnectionTest, TheKeepAliveGoesOnTheMainThreadWhileTheServerConnectionIdIsNotZero) {
    // Short enough for several rounds within the waits below; TearDown puts back 60000.
    SocketKeepAliveInterval = 100;
    std::atomic<int> keepAlives{0};
    TFakeServer server([&](TFakeLink& ALink, int) {
        ALink.Open();
        TSocketRequest request(nullptr);
        // Ends when no request arrives within 3000 or the link is gone. Each request is answered,
        // since the client waits for a response to a keep-alive as well.
        while (ALink.Read(request, 3000)) {
            if (request.GetRequestID() == RequestID::KeepAlive) ++keepAlives;
            ALink.Answer({});
        }
    });
    // Declared before the connection and so destroyed after it: the connection is handed the bare
    // pointer.
    const TRef<TMonitor> monitor = MakeRef<TMonitor>();
    auto connection = ConnectionTo(server.Port);
    connection->SetDiagnostics(monitor.get());
    // Asked for while disconnected: nothing runs until Connect.
    connection->SetKeepAlive(true);
    // A condition that is never true turns WaitFor into a plain wait, here four intervals long.
    WaitFor([] { return false; }, 400);
    EXPECT_EQ(keepAlives.load(), 0);
    connection->Connect();
    // The keep-alives must be sent on the main thread, which is the thread waiting here, so
    // WaitFor has to let the main thread's queued work run. A plain sleep in its place would hold
    // them back.
    ASSERT_TRUE(WaitFor([&] { return keepAlives >= 2; }));
    connection->Disconnect();
    // Taken after Disconnect, so this is the final number. Five more intervals must not raise it.
    const int sent = monitor->CountOf(QStringLiteral("/keepalive"));
    WaitFor([] { return false; }, 500);
    EXPECT_EQ(monitor->CountOf(QStringLiteral("/keepalive")), sent);
    // Only after the last CountOf, which takes the same lock.
    const std::lock_guard guard(monitor->Lock);
    EXPECT_GE(sent, 2);
    for (const bool main : monitor->OnMainThread)
        EXPECT_TRUE(main);
}

// ---------------------------------------------------------------------------------------------
// TLS

TEST(ClientTLSPolicy, WhenAPlainConnectionMayFollowAFailedHandshake) {
    struct Row {
        const char* name;
        bool peerSpeaksTLS, loopback, allowUnencrypted, requireEncryption;
        bool plain;
    };
    // A plain connection may follow only when the peer did not speak TLS, encryption is not
    // required, and either the peer is on loopback or the entry allows it. The requirement
    // outweighs both permissions, and a peer that speaks TLS rules plain out everywhere.
    const Row rows[] = {
        {"no TLS on loopback", false, true, false, false, true},
        {"no TLS elsewhere", false, false, false, false, false},
        {"no TLS elsewhere, allowed by the entry", false, false, true, false, true},
        {"TLS peer (unverified, an older version, an alert) on loopback", true, true, false, false, false},
        {"TLS peer, allowed by the entry", true, false, true, false, false},
        {"encryption required on loopback", false, true, false, true, false},
        {"encryption required, allowed by the entry", false, false, true, true, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MayConnectUnencrypted(row.peerSpeaksTLS, row.loopback, row.allowUnencrypted,
                                        row.requireEncryption),
                  row.plain)
            << row.name;
    // A failed verification is the peer's TLS too.
    EXPECT_TRUE(ETLSError(QStringLiteral("x"), true, false).PeerSpeaksTLS);
}

// A peer that answered the hello in TLS, with an older version only or with an alert, is a TLS server:
// the handshake's error comes back and not one plain byte follows, whatever the entry allows; the
// session's login, which tries a second connection object, sends none either.
TEST_F(ClientConnectionTest, APeerThatAnswersInTLSGetsTheHandshakesErrorAndNoPlainBytes) {
    struct Row {
        const char* name;
        TTLSRefusingPeer::TAnswer answer;
        bool allowUnencrypted;
        const char* reason; // what the handshake's error names
    };
    // Each kind of answer is tried with plain connections forbidden and allowed, and the expected
    // outcome is the same, because a peer that speaks TLS leaves the permission without effect.
    const Row rows[] = {
        {"TLS 1.1 only", TTLSRefusingPeer::TAnswer::TLS11Only, false, "alert protocol version"},
        {"TLS 1.1 only, plain allowed by the entry", TTLSRefusingPeer::TAnswer::TLS11Only, true,
         "alert protocol version"},
        {"an alert", TTLSRefusingPeer::TAnswer::Alert, false, "alert handshake failure"},
        {"an alert, plain allowed by the entry", TTLSRefusingPeer::TAnswer::Alert, true,
         "alert handshake failure"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new peer for each row, so the counts of hellos and plain openings start at zero.
        TTLSRefusingPeer peer(row.answer);
        const QString handshake = QStringLiteral("TLS handshake with 127.0.0.1:%1 failed: ").arg(peer.Port);
        // Runs one way of connecting and checks its error, so that the bare connection and the
        // session's login are held to the same result.
        const auto expectHandshakeError = [&](const std::function<void()>& AConnect) {
            try {
                AConnect();
                ADD_FAILURE() << "connected";
            } catch (const ETLSError& e) {
                EXPECT_TRUE(e.Message().startsWith(handshake)) << e.Message().toStdString();
                EXPECT_TRUE(e.Message().contains(QLatin1String(row.reason))) << e.Message().toStdString();
                EXPECT_TRUE(e.PeerSpeaksTLS);
                // The handshake broke off before a certificate was judged, so this must not be
                // reported as a verification failure.
                EXPECT_FALSE(e.VerificationFailed);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "not the handshake's error: " << e.what();
            }
        };
        auto connection = ConnectionTo(peer.Port);
        connection->SetAllowUnencrypted(row.allowUnencrypted);
        expectHandshakeError([&] { connection->Connect(); });
        EXPECT_FALSE(connection->Connected());
        const TRef<TClientSession> session = MakeRef<TClientSession>();
        expectHandshakeError([&] {
            session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(peer.Port), QStringLiteral("clerk"),
                                  QStringLiteral("crypted"), QStringLiteral("PC1"), QStringLiteral("UID1"),
                                  QStringLiteral("quor.vane.command"));
        });
        EXPECT_EQ(peer.PlainOpenings(), 0) << peer.PlainBytes().toStdString();
        EXPECT_TRUE(peer.PlainBytes().isEmpty());
        // One hello from the bare connection and two from the session, whose login tries a second
        // connection object: 1 + 2 = 3. A smaller number would mean that one of the attempts never
        // reached TLS.
        EXPECT_EQ(peer.TLSHellos(), 3);
    }
}

TEST_F(ClientConnectionTest, WhatEachPeerGetsFromTheTLSLayer) {
    const TTestCertificates& certificates = TTestCertificates::Get();
    struct Row {
        const char* name;
        QString cert, key; // empty: a plain peer
        QString host;
        bool trustCA;
        bool requireEncryption;
        bool connects, secure;
        int connections; // that the peer sees
    };
    // A plain server on loopback sees two connections, the failed TLS attempt and the plain one
    // after it. The other rows allow a single one, either because TLS succeeded or because nothing
    // may follow its failure. The same certificate is accepted for the name and for the address,
    // so it has to cover both.
    const std::vector<Row> rows{
        {"certified server", certificates.Leaf, certificates.LeafKey, QStringLiteral("localhost"), true,
         false, true, true, 1},
        {"certified server by address", certificates.Leaf, certificates.LeafKey, SLoopback, true, false, true,
         true, 1},
        {"CA not trusted", certificates.Leaf, certificates.LeafKey, QStringLiteral("localhost"), false, false,
         false, false, 1},
        {"wrong name", certificates.WrongName, certificates.WrongNameKey, QStringLiteral("localhost"), true,
         false, false, false, 1},
        {"self-signed", certificates.SelfSigned, certificates.SelfSignedKey, QStringLiteral("localhost"),
         true, false, false, false, 1},
        {"plain server on loopback", {}, {}, SLoopback, true, false, true, false, 2},
        {"plain server, encryption required", {}, {}, SLoopback, true, true, false, false, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeServer server([&](TFakeLink& ALink, int) { ALink.Open(); }, row.cert, row.key);
        auto connection = ConnectionTo(server.Port, row.host);
        // The row without this call meets the same server and certificate, and fails only because
        // the issuer is unknown.
        if (row.trustCA) connection->SetTrustedCertificateFile(certificates.CA);
        connection->SetRequireEncryption(row.requireEncryption);
        try {
            connection->Connect();
            EXPECT_TRUE(row.connects);
            EXPECT_EQ(connection->UsingSSL(), row.secure);
            EXPECT_NE(connection->ServerConnectionID(), 0);
        } catch (const ETLSError& e) {
            EXPECT_FALSE(row.connects) << e.Message().toStdString();
            // Distinguishes the two kinds of failure: a peer with a certificate failed the check
            // of it, while the plain peer of the last row never offered one.
            EXPECT_EQ(e.VerificationFailed, !row.cert.isEmpty()) << e.Message().toStdString();
        }
        // What the peer saw: one connection where the client may not go on without TLS.
        WaitFor([] { return false; }, 200);
        EXPECT_EQ(server.Accepted(), row.connections);
    }
}

// The trusted certificates read ahead stand for the system's: a connection that takes them
// verifies a certified server and refuses a self-signed one, as one that reads its own does.
TEST_F(ClientConnectionTest, TheTrustedCertificatesReadAheadAreTheSystemsTrust) {
    const TTestCertificates& certificates = TTestCertificates::Get();
    // Kept so the variable can be put back. qgetenv gives a null array when it is unset, which is
    // different from set but empty.
    const QByteArray before = qgetenv("SSL_CERT_FILE");
    // OpenSSL's variable for the default certificate file: with it the test CA takes the place of
    // the system's trust. It has to be set before the first row prepares the store. It applies to
    // the whole process, so it is restored at the end.
    qputenv("SSL_CERT_FILE", QFile::encodeName(certificates.CA));
    // What a row does to the shared store before it connects. None leaves the store as the rows
    // before it left it.
    enum TAhead { None, Prepared, ReadAhead };
    struct Row {
        const char* name;
        QString cert, key;
        TAhead ahead;
        QString entryFile; // the server entry's own trusted certificate file
        bool connects;
    };
    // The store prepared is read by the first chain checked, before any reading ahead; it is shared
    // by every connection after it; an entry's own file trusts for that entry alone, not for the
    // connections that share the store after it.
    const std::vector<Row> rows{
        {"certified server, prepared", certificates.Leaf, certificates.LeafKey, Prepared, {}, true},
        {"self-signed, prepared", certificates.SelfSigned, certificates.SelfSignedKey, Prepared, {}, false},
        {"certified server, read ahead", certificates.Leaf, certificates.LeafKey, ReadAhead, {}, true},
        {"self-signed, read ahead", certificates.SelfSigned, certificates.SelfSignedKey, ReadAhead, {}, false},
        {"certified server, the shared store again", certificates.Leaf, certificates.LeafKey, None, {}, true},
        {"self-signed, trusted by its entry", certificates.SelfSigned, certificates.SelfSignedKey, None,
         certificates.SelfSigned, true},
        {"self-signed, the next entry", certificates.SelfSigned, certificates.SelfSignedKey, None, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.ahead == Prepared) TSocketClientConnection::PrepareTrustedCertificates();
        if (row.ahead == ReadAhead) TSocketClientConnection::ReadTrustedCertificatesAhead();
        TFakeServer server([&](TFakeLink& ALink, int) { ALink.Open(); }, row.cert, row.key);
        auto connection = ConnectionTo(server.Port, QStringLiteral("localhost"));
        if (!row.entryFile.isEmpty()) connection->SetTrustedCertificateFile(row.entryFile);
        try {
            connection->Connect();
            EXPECT_TRUE(row.connects);
            EXPECT_TRUE(connection->UsingSSL());
        } catch (const ETLSError& e) {
            EXPECT_FALSE(row.connects) << e.Message().toStdString();
            // The peers of these rows all have a certificate, so a failure here can only be a
            // rejected certificate and not a missing TLS.
            EXPECT_TRUE(e.VerificationFailed) << e.Message().toStdString();
        }
    }
    // An unset variable is removed again, since an empty value would not be the same as none.
    if (before.isNull())
        qunsetenv("SSL_CERT_FILE");
    else
        qputenv("SSL_CERT_FILE", before);
}

// ---------------------------------------------------------------------------------------------
// The session: addresses, login and its redirects

TEST(ClientSessionAddress, HostAndPortOfAServerAddress) {
    struct Row {
        const char* system;
        const char* host;
        int32_t port;
        bool converts;
    };
    // Without a colon the port is 8090. Once there is a colon a number must follow: "h:" does not
    // fall back to 8090 but fails like "h:x1". The host and port of those two rows are not
    // compared.
    for (const Row& row : {Row{"h", "h", 8090, true}, Row{"h:9000", "h", 9000, true},
                           Row{"h:", "h", 0, false}, Row{"h:x1", "h", 0, false}}) {
        SCOPED_TRACE(row.system);
        QString host;
        int32_t port = 0;
        if (!row.converts) {
            EXPECT_THROW(ParseServerAddress(QString::fromLatin1(row.system), host, port), EConvertError);
            continue;
        }
        ParseServerAddress(QString::fromLatin1(row.system), host, port);
        EXPECT_EQ(host, QLatin1String(row.host));
        EXPECT_EQ(port, row.port);
    }
}

// Adds nothing of its own; it groups the session's tests and takes over the handling of the
// timeouts.
class ClientSessionTest : public ClientConnectionTest {};

TEST_F(ClientSessionTest, TheLoginSendsItsParametersInOrderAndKeepsTheGrantee) {
    struct Row {
        const char* name;
        QString user;
        QString application;
        bool keepAlive;
        int32_t timeout;
    };
    // Keep-alive is expected for the desktop application only, not for the runner. The timeout
    // depends on the user: root, in whatever case it is written, ends up with 0 and other users
    // keep the 10000.
    const std::vector<Row> rows{
        {"desktop user", QStringLiteral("clerk"), QStringLiteral("quor.vane.cv"), true, 10000},
        {"runner user", QStringLiteral("clerk"), QStringLiteral("quor.vane.command"), false, 10000},
        {"root", QStringLiteral("root"), QStringLiteral("quor.vane.command"), false, 0},
        {"ROOT", QStringLiteral("ROOT"), QStringLiteral("quor.vane.command"), false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // SetUp runs once per test and not per row, and a root login leaves the timeout at 0, so
        // it is set again for each row.
        SocketResponseTimeout = 10000;
        std::mutex lock;
        QStringList names;
        TFakeServer server([&](TFakeLink& ALink, int) {
            ALink.Open();
            TSocketRequest request(nullptr);
            if (!ALink.Read(request)) return;
            {
                // Released before the login is answered, so the test thread can take the lock as
                // soon as GranteeLogin returns.
                const std::lock_guard guard(lock);
                for (int32_t i = 0; i < request.GetParams()->Count(); ++i)
                    names << request.GetParams()->Parameter(i)->GetName();
            }
            AnswerLogin(ALink, row.user, 31337);
            // Goes on answering whatever the session sends after its login, such as keep-alives in
            // the desktop row, until nothing arrives for 1000.
            while (ALink.Read(request, 1000))
                ALink.Answer({});
        });
        const TRef<TClientSession> session = MakeRef<TClientSession>();
        const TDataArray tables = session->GranteeLogin(
            QStringLiteral("127.0.0.1:%1").arg(server.Port), row.user, QStringLiteral("crypted"),
            QStringLiteral("PC1"), QStringLiteral("UID1"), row.application);
        // Held to the end of the row. The server's thread is finished with names by then, so it
        // does not wait for this lock.
        const std::unique_lock guard(lock);
        // Compares the number and the order of the parameters as well as their names, so a
        // parameter added to the login must be added here.
        EXPECT_EQ(names, (QStringList{"serverHost", "username", "password", "NAME", "PWD", "COMPUTER_NAME",
                                      "COMPUTER_UID", "APP_TYP"}));
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(session->ID(), 31337);
        const TRef<ISessionGrantee> grantee = session->Grantee();
        // The id, the label, the description and the mail address appear nowhere in the call, so
        // they have to come from the server's answer. The computer, its UID and the application
        // are the values this test passed in.
        EXPECT_EQ(grantee->GetID(), QStringLiteral("A1"));
        EXPECT_EQ(grantee->GetName(), row.user);
        EXPECT_EQ(grantee->GetDistinguishedName(), QStringLiteral("cn=x"));
        EXPECT_EQ(grantee->GetLabel(), QStringLiteral("The Label"));
        EXPECT_EQ(grantee->GetDescription(), QStringLiteral("desc"));
        EXPECT_EQ(grantee->GetEmail(), QStringLiteral("a@b.c"));
        EXPECT_EQ(grantee->GetGranteeComputer(), QStringLiteral("PC1"));
        EXPECT_EQ(grantee->GetGranteeComputerUID(), QStringLiteral("UID1"));
        EXPECT_EQ(grantee->GetGranteeApplicationType(), row.application);
        EXPECT_GT(grantee->GetGranteeLastLoginAt(), 0);
        EXPECT_EQ(session->GetKeepAlive(), row.keepAlive);
        EXPECT_EQ(SocketResponseTimeout.load(), row.timeout);
        EXPECT_EQ(session->System(), QStringLiteral("127.0.0.1:%1").arg(server.Port));
        // Closes the link explicitly, which also stops the keep-alive that the desktop row
        // switched on.
        session->SocketConnection()->Disconnect();
    }
}

TEST_F(ClientSessionTest, OpenedSessionsAreTheServersTextOrNone) {
    struct Row {
        const char* name;
        TResults answer;
        QString text;
    };
    // An answer without the result must give no text and no error. Qt compares a null string as
    // equal to an empty one, so the first row accepts either.
    const std::vector<Row> rows{
        {"no such result", {}, QString()},
        {"a text", {{"openedSessions", TVariant(QStringLiteral("clerk@PC2"))}}, "clerk@PC2"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TFakeServer server([&](TFakeLink& ALink, int) {
            ALink.Open();
            TSocketRequest request(nullptr);
            if (!ALink.Read(request)) return;
            AnswerLogin(ALink, QStringLiteral("clerk"), 8);
            // The first request is the login; the second is the question for the opened sessions
            // and gets the row's answer.
            if (ALink.Read(request)) ALink.Answer(row.answer);
        });
        const TRef<TClientSession> session = MakeRef<TClientSession>();
        session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(server.Port), QStringLiteral("clerk"),
                              QStringLiteral("crypted"), QStringLiteral("PC1"), QStringLiteral("UID1"),
                              QStringLiteral("quor.vane.command"));
        EXPECT_EQ(session->CheckForOpenedSessions(), row.text);
    }
}

TEST_F(ClientSessionTest, TheGranteeViewAnswersForTheLoggedUserOnly) {
    // The session has not logged in, so the view has no user behind it and the getters show their
    // defaults.
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    const TRef<ISessionGrantee> grantee = session->Grantee();
    // The setters take their values without an error and drop them: the texts stay empty, enabled
    // stays true after false was set, and the type stays 1 after 2 was set.
    grantee->SetName(QStringLiteral("x"));
    grantee->SetLabel(QStringLiteral("x"));
    grantee->SetDistinguishedName(QStringLiteral("x"));
    grantee->SetEnabled(false);
    grantee->SetDescription(QStringLiteral("x"));
    grantee->SetGranteeType(2);
    grantee->SetEmail(QStringLiteral("x"));
    EXPECT_EQ(grantee->GetName(), QString());
    EXPECT_EQ(grantee->GetLabel(), QString());
    EXPECT_EQ(grantee->GetEmail(), QString());
    EXPECT_TRUE(grantee->GetEnabled());
    EXPECT_EQ(grantee->GetGranteeType(), 1);
    // The calls that need knowledge the client's view does not have. They must raise an error that
    // names the replacement, not return a made-up false.
    struct Row {
        std::function<void()> call;
        const char* text;
    };
    const Row rows[] = {
        {[&] { grantee->IsMemberOf(QStringLiteral("g")); },
         "ISessionGrantee.IsMemberOf() is not available on the client side. Use LoggedUser.IsMemberOf()."},
        {[&] { grantee->IsAdministrator(); }, "ISessionGrantee.IsAdministrator is not available on the "
                                              "client side. Use LoggedUser.IsAdministrator."},
        {[&] { grantee->IsDeveloper(); },
         "ISessionGrantee.IsDeveloper is not available on the client side. Use LoggedUser.IsDeveloper."},
        {[&] { grantee->IsAnonymous(); },
         "ISessionGrantee.IsAnonymous is not available on the client side. Use LoggedUser.IsAnonymous."},
    };
    for (const Row& row : rows) {
        try {
            row.call();
            ADD_FAILURE() << "no error: " << row.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(row.text));
            // The handler would also take a derived class, so the class name is compared to show
            // that plain Exception was thrown.
            EXPECT_STREQ(e.ClassName(), "Exception");
        }
    }
    // The time of the last request cannot be set from outside on the client: the call is accepted
    // and the value stays.
    const double before = session->GetLastRequestAt();
    session->SetLastRequestAt(12345.0);
    EXPECT_EQ(session->GetLastRequestAt(), before);
    // No storages in, an empty array out, without an error.
    EXPECT_EQ(GetStorageNames({}).ArrayCount(), 0);
}

TEST_F(ClientSessionTest, ALoginRedirectIsFollowedOverVerifiedTLSAtMostFiveTimes) {
    const TTestCertificates& certificates = TTestCertificates::Get();
    // The end of a good redirect: it logs the user in with the session id 99, which tells its
    // answer apart from the first server's.
    TFakeServer target(
        [&](TFakeLink& ALink, int) {
            ALink.Open();
            TSocketRequest request(nullptr);
            if (ALink.Read(request)) AnswerLogin(ALink, QStringLiteral("clerk"), 99);
        },
        certificates.Leaf, certificates.LeafKey);
    // On loopback the client would normally go on without TLS here. After a redirect it must not,
    // and that is what this server is for.
    TFakeServer plain([&](TFakeLink& ALink, int) { ALink.Open(); });
    // The first server sends the login on to whatever the test asks for.
    QString next;
    // Guards next, which the test thread sets for each row and the first server's thread reads for
    // its answer.
    std::mutex lock;
    TFakeServer first(
        [&](TFakeLink& ALink, int) {
            ALink.Open();
            TSocketRequest request(nullptr);
            if (!ALink.Read(request)) return;
            const std::lock_guard guard(lock);
            // No login took place; the client is told where to try instead.
            ALink.Answer({{"loginSuccess", TVariant(false)}, {"loginRedirect", TVariant(next)}});
        },
        certificates.Leaf, certificates.LeafKey);
    struct Row {
        const char* name;
        QString redirect;
        QString error;
    };
    // Only the first row ends in a login. The second sends the client back to the same server
    // until the limit stops it, and the third fails because the target offers no TLS.
    const std::vector<Row> rows{
        {"to a certified server", QStringLiteral("localhost:%1").arg(target.Port), {}},
        {"to itself", QStringLiteral("localhost:%1").arg(first.Port),
         QStringLiteral("Login redirected more than 5 times")},
        {"to a plain server", QStringLiteral("127.0.0.1:%1").arg(plain.Port),
         QStringLiteral("Login redirect to '127.0.0.1:%1' needs an encrypted connection").arg(plain.Port)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            // The scope ends before the login starts. The server takes the same lock to answer, so
            // holding it across GranteeLogin would leave both sides waiting.
            const std::lock_guard guard(lock);
            next = row.redirect;
        }
        // One server serves all the rows and its count only grows, so a row is measured by the
        // difference.
        const int before = first.Accepted();
        const TRef<TClientSession> session = MakeRef<TClientSession>();
        // Set once on the session and in force for the redirect target too, which shows a
        // certificate from the same CA.
        session->SetTrustedCertificateFile(certificates.CA);
        try {
            const TDataArray tables =
                session->GranteeLogin(QStringLiteral("localhost:%1").arg(first.Port), QStringLiteral("clerk"),
                                      QStringLiteral("crypted"), QStringLiteral("PC1"),
                                      QStringLiteral("UID1"), QStringLiteral("quor.vane.command"));
            EXPECT_TRUE(row.error.isEmpty());
            EXPECT_EQ(tables.size(), 1u);
            EXPECT_EQ(session->ID(), 99);
            EXPECT_TRUE(session->IsSecureConnection());
        } catch (const EClientError& e) {
            EXPECT_EQ(e.Description(), row.error);
        }
        if (row.redirect.endsWith(QString::number(first.Port))) {
            // The first login and the five redirects that are allowed make 6 connections; the
            // sixth redirect is refused without another one.
            EXPECT_EQ(first.Accepted() - before, 6);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Subscribers

TEST_F(ClientSessionTest, SubscribersHearEachMessageOnceAndOnlyWhenTheyListen) {
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    const TRef<TMessageSink> sink = MakeRef<TMessageSink>();
    const TRef<TDeafSubscriber> deaf = MakeRef<TDeafSubscriber>();
    const TRef<ISessionEventDispatcher> dispatcher = session->GetEventDispatcher();
    // Subscribed twice on purpose: the sink must still hear a message once, and the single
    // Unsubscribe below must remove it completely.
    dispatcher->Subscribe(static_cast<IOnServerMessage*>(sink.get()));
    dispatcher->Subscribe(static_cast<IOnServerMessage*>(sink.get()));
    // Subscribing an object that does not implement IOnServerMessage is allowed; the delivery has
    // to pass it over.
    dispatcher->Subscribe(deaf.get());
    const TRef<TServerMessage> message = MakeRef<TServerMessage>(ServerMessageText, QStringLiteral("hi"));
    // Called directly, in place of the connection, so the test needs no server and controls the
    // number of messages exactly.
    session->OnServerMessage(session->SocketConnection(), message.get());
    EXPECT_EQ(sink->Count(), 1);
    dispatcher->Unsubscribe(static_cast<IOnServerMessage*>(sink.get()));
    session->OnServerMessage(session->SocketConnection(), message.get());
    EXPECT_EQ(sink->Count(), 1);

    // A pool thread delivers while the main thread subscribes and unsubscribes others.
    dispatcher->Subscribe(static_cast<IOnServerMessage*>(sink.get()));
    std::atomic<bool> done{false};
    std::thread pool([&] {
        for (int i = 0; i < 200; ++i)
            session->OnServerMessage(session->SocketConnection(), message.get());
        done = true;
    });
    // Changes the list of subscribers for as long as deliveries are running. Each turn makes a new
    // sink and gives up its own reference at the end, so the dispatcher has to cope with
    // subscribers that come and go during a delivery.
    while (!done) {
        const TRef<TMessageSink> other = MakeRef<TMessageSink>();
        dispatcher->Subscribe(static_cast<IOnServerMessage*>(other.get()));
        dispatcher->Unsubscribe(static_cast<IOnServerMessage*>(other.get()));
    }
    // A thread must be joined before its object is destroyed, or the program terminates.
    pool.join();
    // The 1 from before and the 200 from the pool thread: no message was lost or doubled while the
    // list changed.
    EXPECT_EQ(sink->Count(), 201);
}

// ---------------------------------------------------------------------------------------------
// The monitor

TEST_F(ClientSessionTest, TheMonitorNeverSeesPasswordsOrTheServerInformation) {
    TFakeServer server([&](TFakeLink& ALink, int) {
        ALink.Open();
        TSocketRequest request(nullptr);
        if (!ALink.Read(request)) return;
        AnswerLogin(ALink, QStringLiteral("clerk"), 5);
        if (!ALink.Read(request)) return;
        // The answer to the second request, the one for the server information. It contains a
        // value that must not turn up in anything the monitor records.
        ALink.Answer(
            {{"systemInfo", TVariant(QStringLiteral(R"([{"name":"EncryptionKey","value":"S3CR3T"}])"))}});
    });
    const TRef<TMonitor> monitor = MakeRef<TMonitor>();
    const TRef<TClientSession> session = MakeRef<TClientSession>();
    // Set before the login, so that the request with the password passes the monitor as well.
    session->SetDiagnostics(monitor.get());
    session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(server.Port), QStringLiteral("clerk"),
                          QStringLiteral("Pa55-form"), QStringLiteral("PC1"), QStringLiteral("UID1"),
                          QStringLiteral("quor.vane.command"));
    // The request and its answer have gone past the monitor by the time the result is interpreted,
    // so an error from that step does not spoil the check.
    try {
        session->ServerInfo();
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): the answer's form is not the point
    }
    const std::lock_guard guard(monitor->Lock);
    // Makes sure there is something to search: with empty lists the loops below would pass without
    // checking anything.
    ASSERT_GE(monitor->Texts.size(), 3);
    // Searches the readable text and the raw bytes, since a value masked in one could still stand
    // in the other.
    for (const QStringList* seen : {&monitor->Texts, &monitor->Bytes})
        for (const QString& text : *seen) {
            EXPECT_FALSE(text.contains(QStringLiteral("Pa55-form"))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("S3CR3T"))) << text.toStdString();
        }
    // Shows that a masked form was passed on, so the values are missing because they were replaced
    // and not because the monitor was left out.
    EXPECT_TRUE(monitor->Texts.join(u'\n').contains(QStringLiteral("****")));
}

} // namespace
