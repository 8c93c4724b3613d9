// The request dispatch of the application server over real loopback connections: the frame's
// checks and its answers, login, logout and keep-alive, server messages and the restart.
#include "server/tests/DispatchTestSupport.h"

#include "Common/Common.ServerMessage.h"
#include "server/object/Server.Node.h"
#include "Communication/Socket.ClientConnection.h"

#include <algorithm>
#include <future>
#include <set>

namespace {

// AddUser numbers its root session from the last four hex digits of the ID, 1001 for this user and
// 1002 for the next. A further user needs other last digits.
const QString SAliceID = QStringLiteral("A0000000000000000000000000000001");
const QString SBobID = QStringLiteral("A0000000000000000000000000000002");
const QString SAlicePassword = QStringLiteral("alice-pw");
const QString SBobPassword = QStringLiteral("bob-pw");

// Adds two users to the running server of the base fixture, alice as an administrator and bob as a
// plain user, and clients that are already logged in. Each client is a connection of its own and
// stays logged in as long as the test keeps it.
class DispatchTest : public TDispatchServerTest {
protected:
    // A client of that computer, logged in as the user.
    std::unique_ptr<TDispatchClient> LoggedIn(const char* AComputer, const QString& AUser,
                                              const QString& APassword) {
        std::unique_ptr<TDispatchClient> client = Client(QString::fromLatin1(AComputer));
        // An ASSERT would need a function that returns void, so a failed login is noted here and
        // the client is returned all the same. The default false makes a missing entry count as a
        // failure.
        EXPECT_TRUE(V2Bool(client->Login(AUser, APassword)->Value(QStringLiteral("loginSuccess")), false))
            << AComputer;
        return client;
    }
    // Tests that look at computer names, or want to tell clients apart, pass a name of their own.
    std::unique_ptr<TDispatchClient> Bob(const char* AComputer = "PC-BOB") {
        return LoggedIn(AComputer, QStringLiteral("bob"), SBobPassword);
    }
    std::unique_ptr<TDispatchClient> Alice(const char* AComputer = "PC-ALICE") {
        return LoggedIn(AComputer, QStringLiteral("alice"), SAlicePassword);
    }

    void SetUp() override {
        // The server and its sockets must be up before users can be added; after a fatal failure
        // there the users are skipped.
        TDispatchServerTest::SetUp();
        if (HasFatalFailure()) return;
        AddUser(SAliceID, QStringLiteral("alice"), SAlicePassword, true);
        AddUser(SBobID, QStringLiteral("bob"), SBobPassword);
    }
};

// Compared with the complete list of entries, so an answer that carries anything besides success
// fails too.
const QStringList SSuccessOnly{QStringLiteral("success=True")};

// The names of the process's threads.
QStringList ThreadNames() {
    // Linux keeps one folder per thread under /proc/self/task, and its comm file holds the name
    // with a line break at the end, hence the trimming. The kernel cuts names to 15 characters,
    // which a name compared with this list must respect.
    QStringList names;
    for (QDirIterator tasks(QStringLiteral("/proc/self/task"), QDir::Dirs | QDir::NoDotAndDotDot);
         tasks.hasNext();)
        names << QString::fromUtf8(ReadFile(tasks.next() + QStringLiteral("/comm"))).trimmed();
    return names;
}

} // namespace

TEST_F(DispatchTest, TheTableHasEveryRowOnceAndGivesHTTPPathsTheirIDs) {
    const std::vector<TRequestMapping>& rows = RequestMappingRows();
    std::set<int32_t> ids;
    std::set<QString> paths;
    // Counts the rows whose body is not decoded into parameters; their paths must end in a
    // wildcard.
    int32_t raw = 0;
    for (const TRequestMapping& row : rows) {
        ids.insert(row.ID);
        paths.insert(row.Name);
        if (!row.Options.Contains(rmoDecodeBodyToParams)) {
            ++raw;
            EXPECT_TRUE(row.Name.endsWith(QLatin1String("/*"))) << row.Name.toStdString();
        }
    }
    // A new row in the table needs a new number here. The sets drop duplicates, so they reach the
    // same size only if no ID and no path occurs twice.
    EXPECT_EQ(rows.size(), 121u);
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_EQ(paths.size(), rows.size());
    EXPECT_EQ(raw, 6);

    // A wildcard row hands on what follows its prefix: "/app/reports/x" gives "reports/x". A path
    // that matches no other row goes to the web root with all but its leading slash as the query.
    const struct {
        const char* name;
        const char* path;
        int32_t id;
        const char* query;
    } cases[] = {
        {"exact", "/record/read", RequestID::RecordRead, ""},
        {"app wildcard", "/app/reports/x", RequestID::AppOverHTTP, "reports/x"},
        {"web fallback", "/unknown/page", RequestID::WebRoot, "unknown/page"},
        {"acme", "/.well-known/acme-challenge/token", RequestID::AcmeChallenge, "token"},
        {"saved searches", "/search/read", RequestID::SearchRead, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool decode = false;
        QString query;
        EXPECT_EQ(TRequestMappings::HTTPRequestID(QString::fromLatin1(c.path), decode, query), c.id);
        EXPECT_EQ(query.toStdString(), c.query);
    }
    // The socket protocol looks its IDs up through a function of its own, so it is checked apart
    // from the HTTP cases.
    EXPECT_EQ(TRequestMappings::SocketRequestID(QStringLiteral("/search/definition/set")),
              RequestID::SearchDefinitionSet);
}

// Dispatch finds a family by its id range: every row of the request table must fall into exactly
// one range, or its requests would reach no handler (or the wrong one).
TEST(RequestFamilies, EveryRowOfTheTableFallsIntoExactlyOneFamilyRange) {
    // The ranges are static data, so this is a plain TEST that starts no server.
    const auto& families = TYRSocketServerConnection::RequestFamilies;
    // Both ends of a range belong to it. Two neighbours that share a boundary ID would give 2 here
    // and a gap between them 0, and both fail the test.
    const auto rangesHolding = [&](int32_t AID) {
        return std::count_if(families.begin(), families.end(), [AID](const auto& AFamily) {
            return AFamily.First <= AID && AID <= AFamily.Last;
        });
    };
    for (const TRequestPath& row : RequestPaths) {
        SCOPED_TRACE(row.Path);
        EXPECT_EQ(rangesHolding(row.ID), 1);
    }
    // The id of a path the table lacks goes to the records' family.
    EXPECT_EQ(rangesHolding(-1), 1);
}

TEST_F(DispatchTest, WithoutALoginOnlyLoginLogoutAndKeepAlivePass) {
    // Set up before the first request, because the refusals are looked up in the log text at the
    // end.
    TOperationLog log(Folders.Path(QStringLiteral("logs")));
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-FRAME"));
    EXPECT_EQ(Entries(*client->Call(QStringLiteral("/keepalive"))), SSuccessOnly);

    const QStringList refused{QStringLiteral("success=False"),
                              QStringLiteral("error=In order to execute requests you must log in first!")};
    EXPECT_EQ(Entries(*client->Call(QStringLiteral("/mail/check"))), refused);
    // A path the table lacks is refused with the same words as a known one, so the login check
    // comes before the answer for unserved paths.
    EXPECT_EQ(Entries(*client->CallUnknown(QStringLiteral("/no/such/path"))), refused);
    // The client got the bare message; the name of its computer, the severity and the error code
    // are found in the log alone.
    const QString text = DefaultLogText();
    EXPECT_TRUE(text.contains(QStringLiteral("[PC-FRAME] Process Request error"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Severity=esCritical"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ErrorCode=101"))) << text.toStdString();
}

TEST_F(DispatchTest, TheClientSideRaisesTheLoginRefusalAndStaysConnected) {
    // This is the client class of the communication library, not the test client: it turns an
    // answer with success=False into an exception.
    TSocketClientConnection client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(Sockets->BoundSocketPort());
    client.Connect();
    const TRef<TParameters> params(new TParameters());
    const TRef<TParameters> results(new TParameters());
    try {
        client.PostRequest(TRequestMappings::SocketRequestID(QStringLiteral("/mail/check")), params.get(),
                           results.get(), nullptr, false, 0, true);
        // Reached if the refusal was not raised; without it the test would pass silently.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("In order to execute requests you must log in first!")))
            << e.what();
    }
    // The refusal is an answer like any other, so the connection must survive the exception.
    EXPECT_TRUE(client.Connected());
}

// A peer that is not logged in may send small frames only; the login opens the larger share.
TEST_F(DispatchTest, TheFrameShareGrowsWithTheLogin) {
    // 2 * 1048576 characters are 2097152, too many before a login and accepted after it. Both
    // clients send the same padding, so the login makes the difference.
    const TVariant padding(QString(2 * 1048576, u'x'));
    const std::unique_ptr<TDispatchClient> stranger = Client(QStringLiteral("PC-SMALL"));
    bool refused = false;
    try {
        stranger->Call(QStringLiteral("/keepalive"), {{"padding", padding}});
    } catch (const ESocketError&) {
        // The refusal shows as a socket error in the call, not as an answer with success=False.
        refused = true;
    }
    EXPECT_TRUE(refused);

    const std::unique_ptr<TDispatchClient> alice = Alice("PC-LARGE");
    EXPECT_EQ(Entries(*alice->Call(QStringLiteral("/keepalive"), {{"padding", padding}})), SSuccessOnly);
}

TEST_F(DispatchTest, LoggedInEveryUnservedPathAnswersSuccessAlone) {
    const std::unique_ptr<TDispatchClient> client = Bob("PC-UNSERVED");
    // For a user who is logged in, an unknown path is no error: it answers like a request nobody
    // serves.
    EXPECT_EQ(Entries(*client->CallUnknown(QStringLiteral("/no/such/path"))), SSuccessOnly);
    EXPECT_EQ(Entries(*client->Call(QStringLiteral("/keepalive"))), SSuccessOnly);
    // The requests with handlers of their own, and those that would end the login or the server.
    const std::set<int32_t> served{RequestID::Login,
                                   RequestID::Logout,
                                   RequestID::GranteeRelationAdd,
                                   RequestID::GranteeRelationDelete,
                                   RequestID::GranteeRead,
                                   RequestID::GranteeAdd,
                                   RequestID::GranteeEdit,
                                   RequestID::GranteeDelete,
                                   RequestID::GranteeMembers,
                                   RequestID::GranteeMemberOf,
                                   RequestID::GranteePasswordChange,
                                   RequestID::GranteePasswordReset,
                                   RequestID::SessionsRead,
                                   RequestID::GranteeLanguageChange,
                                   RequestID::GranteeLoginTokenIssue,
                                   RequestID::GranteeLoginTokenRevoke,
                                   RequestID::Message,
                                   RequestID::Restart,
                                   RequestID::App,
                                   RequestID::AppOverHTTP,
                                   RequestID::ResetAppRunner,
                                   RequestID::WebRoot,
                                   RequestID::AcmeChallenge,
                                   RequestID::WebApp,
                                   RequestID::Module,
                                   RequestID::MCP,
                                   RequestID::ServerInfo,
                                   RequestID::AIAsk,
                                   RequestID::AIAnswer,
                                   RequestID::AIMcp};
    // The families of records, queries, rights, saved searches, generators, transactions,
    // statistics and settings read parameters of their own.
    const auto family = [](int32_t AID) {
        // Ranges include both ends, and the first has no lower bound. A family that gets handlers
        // reading parameters must be added here, or its rows are called below without any.
        return AID <= 149 || (AID >= 380 && AID <= 749) || (AID >= 1100 && AID <= 1149) ||
               (AID >= 1350 && AID <= 2049) || (AID >= 2201 && AID <= 2249) || (AID >= 12050 && AID <= 13009);
    };
    // What remains are the IDs from 200 to 249, 1150 to 1349, 2050 to 2200, 2250 to 12049 and
    // above 13009, less those in served. A request that gains a handler has to join served or a
    // family, since its answer may then hold more than success.
    for (const TRequestMapping& row : RequestMappingRows()) {
        if (served.count(row.ID) || family(row.ID)) continue;
        // The document, data-class, schema and storage families are shown in ClassRequestTests.cpp.
        if ((row.ID >= 150 && row.ID <= 199) || (row.ID >= 250 && row.ID <= 379) ||
            (row.ID >= 750 && row.ID <= 1099))
            continue;
        SCOPED_TRACE(row.Name.toStdString());
        EXPECT_EQ(Entries(*client->Call(row.Name)), SSuccessOnly);
        // An unserved request must not hand over a table either.
        EXPECT_EQ(client->Attachments, 0);
    }
}

TEST_F(DispatchTest, AfterLogoutEveryRequestIsRefusedAndTheSocketCloses) {
    const std::unique_ptr<TDispatchClient> client = Bob("PC-OUT");
    // Looked up while the client is still connected, as the connection ID is the key to the
    // server's record.
    TYRSocketServerConnection* record = RecordOf(client->Info.serverConnectionID);
    ASSERT_NE(record, nullptr);
    // Keeps the record from being removed while the test goes on using it after the logout.
    TSocketServerConnectionHold hold(Sockets->HoldRecord(record));
    // A reference of the test's own: the logout takes the session from the record, and its count
    // is read afterwards.
    const TRef<IServerSession> session = record->Session();
    ASSERT_TRUE(session);
    EXPECT_EQ(Entries(*client->Call(QStringLiteral("/logout"))), SSuccessOnly);
    EXPECT_TRUE(client->Closed());
    EXPECT_FALSE(record->Session());
    // The connection's one reference is gone from the session.
    EXPECT_EQ(session->GetGranteesReferenceCount(), 0);

    // The record stays until the sweep; a request that still reaches it is refused, a login too.
    for (const char* path : {"/login", "/keepalive", "/logout", "/mail/check"}) {
        SCOPED_TRACE(path);
        // The socket is closed, so the request can no longer come over the wire. It is built by
        // hand, without a connection, and given to the record directly.
        TSocketRequest request(nullptr);
        request.SetRequest(QString::fromLatin1(path));
        TSocketResponse response(nullptr);
        {
            // The record is locked around the processing, and the inner block gives the lock back
            // before the results are read.
            std::lock_guard lock(*record);
            record->ProcessRequest(&request, &response);
        }
        EXPECT_EQ(Entries(*response.GetResults()),
                  (QStringList{QStringLiteral("success=False"),
                               QStringLiteral("error=Server session failed to login or has expred!")}));
    }
}

TEST_F(DispatchTest, SocketLoginsReadTheirParametersAndAnswerByOutcome) {
    // The second row lacks the password and the UID as well, yet the error names username, so that
    // parameter is read first.
    const struct {
        const char* name;
        TDispatchClient::TParams params;
        const char* error;
    } missing[] = {
        {"no COMPUTER_UID",
         {{"username", QStringLiteral("bob")},
          {"password", CryptPassword(SBobPassword)},
          {"COMPUTER_NAME", QStringLiteral("PC")}},
         "Mandatory parameter COMPUTER_UID is missing"},
        {"no name, no password",
         {{"COMPUTER_NAME", QStringLiteral("PC")}},
         "Mandatory parameter username is missing"},
    };
    for (const auto& row : missing) {
        SCOPED_TRACE(row.name);
        const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-PARAMS"));
        const TRef<TParameters> results = client->Call(QStringLiteral("/login"), row.params);
        EXPECT_EQ(Entries(*results), (QStringList{QStringLiteral("success=False"),
                                                  QStringLiteral("error=") + QLatin1String(row.error)}));
        // A login that stops at its parameters leaves no session behind.
        EXPECT_EQ(Server->GetSessions()->Count(), 0);
    }

    {
        SCOPED_TRACE("wrong password");
        const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-WRONG"));
        // A wrong password is an outcome and not an error: the request succeeds, loginSuccess is
        // False, and then the server closes the connection.
        EXPECT_EQ(Entries(*client->Login(QStringLiteral("bob"), QStringLiteral("nope"))),
                  (QStringList{QStringLiteral("success=True"), QStringLiteral("loginSuccess=False")}));
        EXPECT_TRUE(client->Closed());
    }
    // Both forms of a good login must leave the connection usable; they differ in the two tables
    // that come as attachments unless the client asks for no data.
    for (const bool noData : {true, false}) {
        SCOPED_TRACE(noData ? "no data" : "with the login tables");
        const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-OK"));
        const TRef<TParameters> results = client->Login(QStringLiteral("bob"), SBobPassword, noData);
        EXPECT_TRUE(V2Bool(results->Value(QStringLiteral("loginSuccess")), false));
        // The sid of the answer is the connection ID the client already received when it
        // connected.
        EXPECT_EQ(V2Str(results->Value(QStringLiteral("sid"))),
                  QString::number(client->Info.serverConnectionID));
        EXPECT_EQ(client->Attachments, noData ? 0 : 2);
        EXPECT_EQ(Entries(*client->Call(QStringLiteral("/keepalive"))), SSuccessOnly);
    }

    // A login that fails after the session was acquired leaves the connection invalid: it is closed.
    const struct {
        const char* name;
        QString user;
        bool stopped;
        const char* error;
    } failures[] = {
        {"a name of 21 characters", QString(21, u'n'), false,
         "Grantee Login: Grantee name must not exceed 20 characters in length."},
        {"a stopped server object", QStringLiteral("bob"), true,
         "The Quorvane server has failed to initialize.\nPlease, check the server logs for more details."},
    };
    for (const auto& row : failures) {
        SCOPED_TRACE(row.name);
        // The server object stays stopped from here on, so this row has to be the last one.
        if (row.stopped) Server->Stop();
        const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-FAIL"));
        EXPECT_EQ(Entries(*client->Login(row.user, SBobPassword)),
                  (QStringList{QStringLiteral("success=False"),
                               QStringLiteral("error=") + QString::fromUtf8(row.error)}));
        // Only a login that got as far as its session leaves the connection invalid.
        EXPECT_EQ(client->Closed(1000), !row.stopped);
    }
}

TEST_F(DispatchTest, AConnectionHoldsOneReferenceToItsSession) {
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-REF"));
    // A fatal check, because everything below reads the session of this login.
    ASSERT_TRUE(V2Bool(
        client->Login(QStringLiteral("bob"), SBobPassword)->Value(QStringLiteral("loginSuccess")), false));
    TYRSocketServerConnection* record = RecordOf(client->Info.serverConnectionID);
    ASSERT_NE(record, nullptr);
    // The record is used across several logins and must not go away between them.
    TSocketServerConnectionHold hold(Sockets->HoldRecord(record));
    const TRef<IServerSession> first = record->Session();
    // The same user logs in again on the same connection. The session must be the very same
    // object, and its count must stay 1; a second reference would outlast the connection.
    ASSERT_TRUE(V2Bool(
        client->Login(QStringLiteral("bob"), SBobPassword)->Value(QStringLiteral("loginSuccess")), false));
    EXPECT_EQ(record->Session().get(), first.get());
    EXPECT_EQ(first->GetGranteesReferenceCount(), 1);
    // A keep-alive counts its bytes on the session.
    const int64_t received = first->GetBytesReceived();
    EXPECT_EQ(Entries(*client->Call(QStringLiteral("/keepalive"))), SSuccessOnly);
    // The answer alone does not prove that traffic is counted; the comparison asks for growth, not
    // for a number that depends on the frame.
    EXPECT_GT(first->GetBytesReceived(), received);
    EXPECT_EQ(Server->GetSessions()->Count(), 1);

    // Another user on the same connection gets a new session. The connection's reference moves
    // over: the first session drops to 0, the second has 1, and the number of sessions stays 1.
    ASSERT_TRUE(
        V2Bool(client->Login(QStringLiteral("alice"), SAlicePassword)->Value(QStringLiteral("loginSuccess")),
               false));
    const TRef<IServerSession> second = record->Session();
    EXPECT_NE(second.get(), first.get());
    // Can still be read because the test holds first itself.
    EXPECT_EQ(first->GetGranteesReferenceCount(), 0);
    EXPECT_EQ(second->GetGranteesReferenceCount(), 1);
    EXPECT_EQ(Server->GetSessions()->Count(), 1);
    EXPECT_EQ(second->Grantee()->GetName(), QStringLiteral("alice"));
}

TEST_F(DispatchTest, HTTPLoginsTakeTheWebDefaultsAndRedirectOnlyWithinTheServer) {
    // HttpExchange encodes this as the Basic authorization header; the form in the body carries
    // the same name and password.
    const QByteArray bob = "bob:" + SBobPassword.toUtf8();
    {
        SCOPED_TRACE("refused");
        // Header and body both hold the wrong password, so neither of them could let the request
        // in.
        EXPECT_EQ(Http("POST", "/login", "username=bob&password=nope", "bob:nope").Status, 401);
    }
    // The targets are percent-encoded. "//evil.example/" starts with a slash but names a host, and
    // browsers read "/\" the same way, so a check for a leading slash would not do. The last one
    // decodes to "{URL}", the placeholder of the login page left unfilled. These rows still log in
    // but do not redirect.
    const struct {
        const char* name;
        QByteArray redirect;
        int status;
        const char* location;
    } rows[] = {
        {"none", {}, 200, nullptr},
        {"a page of the server", "%2Fhome%2Findex.html", 302, "Location: /home/index.html"},
        {"another host", "%2F%2Fevil.example%2F", 200, nullptr},
        {"another host with a backslash", "%2F%5Cevil.example%2F", 200, nullptr},
        {"the placeholder", "%7BURL%7D", 200, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray body = "username=bob&password=" + SBobPassword.toUtf8();
        // In the first row the parameter is left out altogether, not sent empty.
        if (!row.redirect.isEmpty()) body += "&redirectURL=" + row.redirect;
        const THTTPResult answer = Http("POST", "/login", body, bob);
        EXPECT_EQ(answer.Status, row.status) << answer.Headers.toStdString();
        EXPECT_EQ(answer.Headers.contains(QLatin1String("Location:")), row.location != nullptr);
        if (row.location) {
            EXPECT_TRUE(answer.Headers.contains(QLatin1String(row.location)));
        } else {
            // Without a redirect the answer is the login result itself, as JSON.
            EXPECT_TRUE(answer.Body.contains("\"loginSuccess\": true")) << answer.Body.toStdString();
        }
    }

    // Every HTTP session is the web client's: no computer of its own.
    Server->GetSessions()->Lock(true);
    // Unlocks at the end of the test, also when the ASSERT below leaves the function early;
    // otherwise the session list would stay locked during TearDown.
    const TScopeGuard unlock([&] { Server->GetSessions()->Unlock(true); });
    // With an empty list the index of the last session would be -1.
    ASSERT_GT(Server->GetSessions()->Count(), 0);
    // The last login's session: the refused one's may still wait for the sweep of its record.
    const TRef<ISessionGrantee> grantee =
        Server->GetSessions()->Get(Server->GetSessions()->Count() - 1)->Grantee();
    EXPECT_EQ(grantee->GetGranteeComputer(), QStringLiteral("Web"));
    EXPECT_EQ(grantee->GetGranteeComputerUID(), QStringLiteral("00000000000000000000000000000000"));
    EXPECT_EQ(grantee->GetGranteeApplicationType(), QStringLiteral("web"));
}

TEST_F(DispatchTest, TheLoginPageGetsTheAddressEscaped) {
    // The page starts with a UTF-8 byte order mark, which the expected body below no longer has.
    WriteFile(Folders.AppDir + QStringLiteral("login.html"),
              QByteArray(
                  "\xEF\xBB\xBF<form action=\"/login\"><input name=\"redirectURL\" value=\"{URL}\"></form>"));
    // The address decodes to "><b>, which would end the value attribute and add a tag to the page.
    // Escaped, it stays text inside the attribute.
    const THTTPResult answer =
        Http("GET", "/login?redirectURL=%22%3E%3Cb%3E", {}, "bob:" + SBobPassword.toUtf8());
    EXPECT_EQ(answer.Status, 200);
    EXPECT_EQ(answer.Body.toStdString(),
              "<form action=\"/login\"><input name=\"redirectURL\" value=\"&quot;&gt;&lt;b&gt;\"></form>");
    EXPECT_TRUE(answer.Headers.contains(QLatin1String("Cache-Control: no-cache")))
        << answer.Headers.toStdString();
    EXPECT_TRUE(answer.Headers.contains(QLatin1String("charset=utf-8"))) << answer.Headers.toStdString();
}

TEST_F(DispatchTest, MessagesReachEveryOtherSessionAndEndingOneNeedsAnAdministrator) {
    // Both clients are logged in before anything is posted, because a message goes to the sessions
    // that exist at that moment.
    const std::unique_ptr<TDispatchClient> bob = Bob();
    const std::unique_ptr<TDispatchClient> alice = Alice();

    // Over HTTP a failed request is a 500 with the message alone.
    const THTTPResult missing = Http("POST", "/message", "user=bob", "bob:" + SBobPassword.toUtf8());
    EXPECT_EQ(missing.Status, 500);
    EXPECT_TRUE(missing.Body.contains("Mandatory parameter message is missing"))
        << missing.Body.toStdString();
    // The severity and the other fields of the error must not reach an HTTP client.
    EXPECT_FALSE(missing.Body.contains("Severity")) << missing.Body.toStdString();

    // This post runs in an HTTP session of its own. Bob's socket session is therefore another
    // session and receives the text too, although the user is the same.
    const THTTPResult posted =
        Http("POST", "/message", "message=Hello%20all", "bob:" + SBobPassword.toUtf8());
    EXPECT_EQ(posted.Status, 200) << posted.Body.toStdString();
    for (TDispatchClient* client : {bob.get(), alice.get()}) {
        SCOPED_TRACE(client->Info.computer.toStdString());
        const TRef<TServerMessage> pushed = MakeRef<TServerMessage>();
        // A push is a message in text form; parsing it back gives its type and text.
        pushed->FromString(client->ReadPush());
        EXPECT_EQ(pushed->Type(), 100002u);
        EXPECT_EQ(pushed->Message(), QStringLiteral("Hello all"));
    }

    // Over the socket the message travels whole; the sender's own session gets none.
    const TRef<TServerMessage> note = MakeRef<TServerMessage>(100002, QStringLiteral("from bob"));
    // Here the parameter holds a serialized message, where the HTTP post above gave the bare text.
    EXPECT_EQ(Entries(*bob->Call(QStringLiteral("/message"), {{"message", note->ToString()}})), SSuccessOnly);
    EXPECT_TRUE(alice->ReadPush().contains(QStringLiteral("from bob")));
    // Waits 300 milliseconds for a push that must not come; an empty text means none arrived.
    EXPECT_TRUE(bob->ReadPush(300).isEmpty());

    const TRef<TServerMessage> end = MakeRef<TServerMessage>(100001, QStringLiteral("Terminated"));
    // Bob aims at alice's session by its connection ID. A plain user may post a note but not a
    // message of this type.
    const TRef<TParameters> refused =
        bob->Call(QStringLiteral("/message"),
                  {{"session", alice->Info.serverConnectionID}, {"message", end->ToString()}});
    // The default true makes the test fail if the answer has no success entry at all.
    EXPECT_FALSE(V2Bool(refused->Value(QStringLiteral("success")), true));
    EXPECT_TRUE(alice->ReadPush(300).isEmpty());
    // Taken just before the end of bob's session, since the HTTP requests above may have left
    // sessions of their own in the count.
    const int32_t sessions = Server->GetSessions()->Count();

    EXPECT_EQ(Entries(*alice->Call(QStringLiteral("/message"), {{"session", bob->Info.serverConnectionID},
                                                                {"message", end->ToString()}})),
              SSuccessOnly);
    // The session that is ended still gets the message, and then it is gone from the list.
    EXPECT_TRUE(bob->ReadPush().contains(QStringLiteral("Terminated")));
    EXPECT_EQ(Server->GetSessions()->Count(), sessions - 1);
}

// The server's word that apps changed reaches every session, the one that caused it too; no
// client but an administrator may say it.
TEST_F(DispatchTest, AnAppsChangeReachesEverySessionAndAPlainUserCannotPostOne) {
    const std::unique_ptr<TDispatchClient> bob = Bob();
    const std::unique_ptr<TDispatchClient> alice = Alice();
    // Bob is no administrator and may still cause the change. The loop below expects the push at
    // bob as well, whereas a message he posts himself is not sent back to him.
    EXPECT_EQ(Entries(*bob->Call(QStringLiteral("/resetapprunner"))), SSuccessOnly);
    for (TDispatchClient* client : {bob.get(), alice.get()}) {
        SCOPED_TRACE(client->Info.computer.toStdString());
        const TRef<TServerMessage> pushed = MakeRef<TServerMessage>();
        pushed->FromString(client->ReadPush());
        EXPECT_EQ(pushed->Type(), ServerMessageAppsChanged);
        EXPECT_EQ(pushed->Message(), QString());
    }
    // The type is the one just pushed by the server, but sent as an ordinary post it is refused
    // and goes to nobody.
    const TRef<TServerMessage> forged = MakeRef<TServerMessage>(ServerMessageAppsChanged, QString());
    EXPECT_FALSE(V2Bool(bob->Call(QStringLiteral("/message"), {{"message", forged->ToString()}})
                            ->Value(QStringLiteral("success")),
                        true));
    EXPECT_TRUE(alice->ReadPush(300).isEmpty());
}

TEST_F(DispatchTest, RestartIsForAdministratorsAndWaitsForRunningRequests) {
    // The restarts are counted by their lines in the log, so the log has to be set up first.
    TOperationLog log(Folders.Path(QStringLiteral("logs")));
    const auto stops = [] { return DefaultLogText().count(QStringLiteral("Stopping...")); };
    // Lines that are already in the log are taken off by comparing with this count.
    const qsizetype before = stops();
    const std::unique_ptr<TDispatchClient> bob = Bob();
    const std::unique_ptr<TDispatchClient> alice = Alice();
    EXPECT_EQ(Entries(*bob->Call(QStringLiteral("/restart"))),
              (QStringList{QStringLiteral("success=False"),
                           QStringLiteral("error=Restart request is reserved for administrators!")}));
    // Lets a restart that was started by mistake finish before the count is compared.
    Sockets->WaitForRestart();
    EXPECT_EQ(stops(), before);

    // A request that runs on another connection holds the restart back until it ends.
    Sockets->EnterRequest();
    // The request is answered at once although the restart itself still has to wait.
    EXPECT_EQ(Entries(*alice->Call(QStringLiteral("/restart"))), SSuccessOnly);
    // Gives the restart time to go ahead if it did not wait for the running request.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(stops(), before);
    EXPECT_TRUE(Server->IsStarted());
    // Shows that the restart is pending and not dropped: its thread exists and waits.
    EXPECT_TRUE(ThreadNames().contains(QStringLiteral("Restart")));
    // A request that comes meanwhile waits until the server object has started again; the
    // connections stay.
    auto later =
        std::async(std::launch::async, [&] { return Entries(*bob->Call(QStringLiteral("/keepalive"))); });
    // A timeout of the future means the keep-alive has no answer yet, so it is being held back.
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // This must come before later.get(): the keep-alive waits for the restart, and the restart
    // waits for the request entered above, so the other order would block for good.
    Sockets->LeaveRequest();
    EXPECT_EQ(later.get(), SSuccessOnly);
    // One stop more, so the refused request of bob did not add a restart of its own.
    EXPECT_EQ(stops(), before + 1);
    EXPECT_TRUE(Server->IsStarted());
    // Waits for the restart to be over before the fixture takes the sockets and the server down.
    Sockets->WaitForRestart();
}

TEST_F(DispatchTest, SessionsReadNamesEveryOtherComputerOnce) {
    // The asker is connected from a computer of its own, which is left out of the answer: alone,
    // it gets an empty text.
    const std::unique_ptr<TDispatchClient> asker = Bob("PC-ASK");
    EXPECT_EQ(V2Str(asker->Call(QStringLiteral("/sessions/read"))->Value(QStringLiteral("openedSessions"))),
              QString());
    // Keeps the connections open until the answer is read. These clients are not logged in and are
    // listed all the same.
    std::vector<std::unique_ptr<TDispatchClient>> others;
    for (const char* computer : {"PC10", "PC1", "PC10"})
        others.push_back(Client(QString::fromLatin1(computer)));
    // The names come in the order of their first connection, not sorted, and the second PC10 is
    // dropped. PC1 must not be taken for a repetition just because "PC10" contains it.
    EXPECT_EQ(V2Str(asker->Call(QStringLiteral("/sessions/read"))->Value(QStringLiteral("openedSessions"))),
              QStringLiteral("PC10, PC1"));
}

TEST_F(DispatchTest, GranteeRequestsReadTheirParametersInOrderAndHandTheirTablesOn) {
    // Adding grantees takes an administrator here; bob's part comes at the end.
    const std::unique_ptr<TDispatchClient> alice = Alice();
    const QString carl = QStringLiteral("C0000000000000000000000000000001");
    const QString dora = QStringLiteral("C0000000000000000000000000000002");
    // The eleven fields of a grantee, without the names left out.
    const auto record = [](const QString& id, const char* name, const char* enabled, int32_t type,
                           std::set<std::string> without = {}) {
        const QString user = QString::fromLatin1(name);
        TDispatchClient::TParams params{{"ID", id},
                                        {"NAME", user},
                                        {"LABEL", QString()},
                                        {"DSDN", QString()},
                                        {"ENABLED", QString::fromLatin1(enabled)},
                                        {"TYP", type},
                                        {"DESCRIPTION", QString()},
                                        {"OCCUPATION", QString()},
                                        {"TITLE", QString()},
                                        {"EMAIL", user + QStringLiteral("@example.org")},
                                        {"LOCKPER", 0}};
        // Removes the named fields and keeps the order of the others, so a row can leave out
        // exactly what it tests.
        std::erase_if(params, [&](const auto& p) { return without.count(p.first) > 0; });
        return params;
    };
    // With NAME and EMAIL both missing the error names NAME, which is thus read before EMAIL. The
    // type 65537 is 65536 + 1, so its low 16 bits are 1. The rows that fail use the same ID as the
    // one that succeeds after them, so a grantee stored by mistake would get in its way.
    const struct {
        const char* name;
        TDispatchClient::TParams params;
        const char* error;
    } rows[] = {
        {"no EMAIL", record(carl, "carl", "T", 65537, {"EMAIL"}), "Mandatory parameter EMAIL is missing"},
        {"neither NAME nor EMAIL", record(carl, "carl", "T", 1, {"NAME", "EMAIL"}),
         "Mandatory parameter NAME is missing"},
        {"the low 16 bits of the type, enabled by \"T\"", record(carl, "carl", "T", 65537), nullptr},
        {"a flag that is no flag leaves the grantee disabled", record(dora, "dora", "maybe", 1), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<TParameters> results = alice->Call(QStringLiteral("/grantee/add"), row.params);
        if (row.error) {
            EXPECT_EQ(Entries(*results), (QStringList{QStringLiteral("success=False"),
                                                      QStringLiteral("error=") + QLatin1String(row.error)}));
        } else {
            EXPECT_EQ(Entries(*results), SSuccessOnly);
        }
    }
    // The table itself is asked, as success alone does not show what was stored: the type arrived
    // as 1, "T" enabled carl, and "maybe" became F. Two rows mean the refused requests left
    // nothing.
    EXPECT_EQ(Rows(QStringLiteral(
                       "select NAME, TYP, ENABLED from SYS$GRANTEE where ID in ('%1', '%2') order by NAME")
                       .arg(carl, dora)),
              (QStringList{QStringLiteral("carl|1|T"), QStringLiteral("dora|1|F")}));

    // The reads hand over one table each and the changes none. They rely on carl from the rows
    // above, and alice may change the language because the ID is her own.
    const struct {
        const char* name;
        const char* path;
        std::vector<std::pair<const char*, TVariant>> params;
        int32_t attachments;
    } reads[] = {
        {"all grantees", "/grantee/read", {}, 1},
        {"the users", "/grantee/read", {{"TYP", 1}}, 1},
        {"members", "/grantee/members", {{"ID", SAdminGroupID}, {"DSDN", QString()}}, 1},
        {"member of", "/grantee/memberof", {{"ID", carl}, {"DSDN", QString()}}, 1},
        {"a relation", "/grantee/relation/add", {{"GRANTEE", carl}, {"GRANTEE_PARENT", SAdminGroupID}}, 0},
        {"the own language",
         "/grantee/language/change",
         {{"ID", SAliceID}, {"LANG", QStringLiteral("de")}},
         0},
    };
    for (const auto& read : reads) {
        SCOPED_TRACE(read.name);
        EXPECT_EQ(Entries(*alice->Call(QString::fromLatin1(read.path), read.params)), SSuccessOnly);
        EXPECT_EQ(alice->Attachments, read.attachments);
    }

    // The same kind of requests from a plain user, aimed at alice's ID.
    const std::unique_ptr<TDispatchClient> bob = Bob();
    const struct {
        const char* name;
        const char* path;
        std::vector<std::pair<const char*, TVariant>> params;
    } refused[] = {
        {"another user's language",
         "/grantee/language/change",
         {{"ID", SAliceID}, {"LANG", QStringLiteral("fr")}}},
        {"a password reset",
         "/grantee/password/reset",
         {{"ID", SAliceID}, {"PWD", CryptPassword(QStringLiteral("x"))}}},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        // With true as the default, an answer without a success entry would count as not refused.
        EXPECT_FALSE(V2Bool(
            bob->Call(QString::fromLatin1(row.path), row.params)->Value(QStringLiteral("success")), true));
    }
    // The language is still the one alice set herself, so the refused request wrote nothing.
    EXPECT_EQ(Rows(QStringLiteral("select LANG from SYS$GRANTEE where ID = '%1'").arg(SAliceID)),
              QStringList{QStringLiteral("de")});
    // With his own ID the same request passes, so the refusal above was about whose language it
    // is.
    EXPECT_EQ(Entries(*bob->Call(QStringLiteral("/grantee/language/change"),
                                 {{"ID", SBobID}, {"LANG", QStringLiteral("fr")}})),
              SSuccessOnly);
}

TEST_F(DispatchTest, WithWorkerNodesALoginIsSentToTheLeastLoadedOneUnlessTheClientSaysNo) {
    // The nodes are set through this object below, so without it the test cannot go on.
    ASSERT_NE(Server->GetLoadBalancingNodes(), nullptr);
    // Two workers whose socket ports answer.
    const TestPorts::TListeningPort first, second;
    // The listeners stay in scope to the end of the test, which keeps both ports answering while
    // the nodes are in use.
    const QStringList nodes{QString::fromStdString(first.Host()), QString::fromStdString(second.Host())};
    Server->GetLoadBalancingNodes()->Init(nodes.join(u';'));
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-NODES"));
    // The nodes are expected in their order: the first login is sent to the first node and the
    // next one to the second, so a redirect already weighs on the node chosen. The same connection
    // serves both tries, as a redirect does not close it the way a wrong password does.
    for (const QString& node : nodes) {
        SCOPED_TRACE(node.toStdString());
        EXPECT_EQ(Entries(*client->Login(QStringLiteral("bob"), SBobPassword)),
                  (QStringList{QStringLiteral("success=True"), QStringLiteral("loginSuccess=False"),
                               QStringLiteral("loginRedirect=") + node}));
        // The login belongs to the other node, so no session may be opened here.
        EXPECT_EQ(Server->GetSessions()->Count(), 0);
    }
    // Sent as a plain call in order to add loginRedirect=false to the login's parameters. The
    // nodes are still set, so it is this entry that makes the server take the login itself.
    const TRef<TParameters> local =
        client->Call(QStringLiteral("/login"), {{"loginRedirect", false},
                                                {"username", QStringLiteral("bob")},
                                                {"password", CryptPassword(SBobPassword)},
                                                {"COMPUTER_NAME", QStringLiteral("PC-NODES")},
                                                {"COMPUTER_UID", QStringLiteral("uid-PC-NODES")},
                                                {"loginNoData", true}});
    EXPECT_TRUE(V2Bool(local->Value(QStringLiteral("loginSuccess")), false));
    EXPECT_FALSE(local->Exists(QStringLiteral("loginRedirect")));
}
