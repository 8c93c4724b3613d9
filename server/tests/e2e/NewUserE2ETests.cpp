// The server as a new user meets it over HTTP (and the socket protocol where a case applies there):
// refusals that are answered as refusals, a second user with its own password, the 401s of a
// missing or wrong login, the database's refusals in the system's words and date texts.
#include "server/tests/e2e/E2ESupport.h"

#include <QElapsedTimer>

#include <boost/asio/ip/tcp.hpp>

using namespace e2e;

namespace {

// The GET addresses and the multipart body further down spell CONTACT out as text, so a change of
// the name here must be made there too.
const QString SContact = QStringLiteral("CONTACT");

// The kind of set-up is chosen in the constructor because GoogleTest builds a new fixture object
// for each test and calls its SetUp only afterwards. A value set in a test's body would come too
// late for that.
class NewUserE2ETest : public TServerTest {
protected:
    NewUserE2ETest() { SetUpKind = TSetUp::Classes; }

    // EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed
    // login is therefore recorded, the client is handed back all the same, and the test goes on to
    // its own checks.
    std::unique_ptr<TDispatchClient> Root() const {
        auto client = Server->Client(QStringLiteral("e2e-root"));
        EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
        return client;
    }
    // A record of CONTACT with these field values (JSON as a request carries them).
    THttpAnswer AddContact(THttpClient& AHttp, const QString& AID, const QString& AFields) const {
        // AFields goes out unchanged as one form field: a JSON array of objects with "name" and
        // "value". The status is left to the caller, since some cases expect 200 and others a
        // refusal.
        return AHttp.Post("/record/add", Form({{"CLS", SContact}, {"ID", AID}, {"fields", AFields}}));
    }
    // The body is decoded but not parsed. Where an answer is a JSON string, its surrounding quotes
    // and its backslashes are still in the text, and expected texts must spell them out.
    static QString Text(const THttpAnswer& AAnswer) { return QString::fromUtf8(AAnswer.Body); }
};

} // namespace

TEST_F(NewUserE2ETest, AFailureIsNeverAnsweredAsSuccess) {
    const auto http = Http(RootCredentials());
    // A record without its values is refused, and none is made.
    const THttpAnswer empty = http->Post("/record/add", Form({{"CLS", SContact}, {"ID", QStringLiteral("E1")}}));
    // The refusal has to name the parameter that is absent; the read of E1 that follows shows that
    // no record with blank values was made on the way.
    EXPECT_EQ(empty.Status, 500) << Text(empty).toStdString();
    EXPECT_TRUE(Text(empty).contains(QStringLiteral("fields"))) << Text(empty).toStdString();
    EXPECT_TRUE(Records(http->Get("/record/get?CLS=CONTACT&ID=E1")).isEmpty());
    const auto socket = Root();
    // The socket request uses an ID of its own, E2, so that its refusal cannot come from something
    // the HTTP request did with E1.
    const TRef<TParameters> overSocket = socket->Call(
        QStringLiteral("/record/add"), {{"CLS", SContact}, {"ID", QStringLiteral("E2")}});
    EXPECT_FALSE(Succeeded(*overSocket));

    // A right the class does not offer is refused with the class's label.
    const THttpAnswer nonsense = http->Post("/right/grant", Form({{"CLASS", SContact},
                                                                  {"ID", SClassObjectID},
                                                                  {"GRANTEE", SClerkID},
                                                                  {"ACL", QStringLiteral("clerk:Nonsense")}}));
    EXPECT_EQ(nonsense.Status, 500);
    // The whole answer is compared, so the quotes of the JSON string belong to the expected text.
    // The class appears by its label, Contacts, and not by its name, CONTACT.
    EXPECT_EQ(Text(nonsense), QStringLiteral("\"Right 'Nonsense' is not defined for Contacts\""));
    const auto clerk = Http((SClerk + u':' + SClerkPassword).toUtf8());
    // The refused grant must not have given the clerk some other right instead. What counts here
    // is that the read does not succeed, so the kind of refusal is left open.
    EXPECT_NE(clerk->Post("/record/read", Form({{"CLS", SContact}})).Status, 200);

    // A class whose table cannot be made is not left attached: a second try fails the same way
    // instead of finding a half-made attachment.
    TParameters attributes;
    // The class's attributes travel as one form field, so they are gathered in a TParameters and
    // written out with ToString. FLAGS is added after the loop because it is a number, while the
    // loop's pairs hold texts.
    for (const auto& [name, value] :
         {std::pair("NAME", QStringLiteral("BROKEN")), std::pair("BASE", QStringLiteral("SYS$DATA")),
          std::pair("LABEL", QStringLiteral("Broken")), std::pair("JSNAME", QStringLiteral("broken")),
          std::pair("DESCRIPTION", QString())})
        attributes.Add(QLatin1String(name), TVariant(value));
    attributes.Add(QStringLiteral("FLAGS"), TVariant(0));
    const THttpAnswer added = http->Post(
        "/dataclass/add",
        Form({{"ID", QStringLiteral("E2E0000000000000000000000000C0FF")},
              {"fields", attributes.ToString()},
              {"definition", ClassDefinition(QStringLiteral("BROKEN"),
                                             Field(0, QStringLiteral("BAD NAME"), "VarString", 10))}}));
    // The definition with the field "BAD NAME" is accepted at this point. The space in the name is
    // refused only when the table is to be made, which is why the test needs the attach step to
    // reach the failure.
    ASSERT_EQ(added.Status, 200) << Text(added).toStdString();
    // Both rounds send the same request and expect the same text. Had the first one left an
    // attachment behind, the second would meet that and answer with something other than "Invalid
    // identifier".
    for (int attempt = 0; attempt < 2; ++attempt) {
        const THttpAnswer attached = http->Post("/classstorage/attach", Form({{"CLS", QStringLiteral("BROKEN")},
                                                                           {"STORAGE", QStringLiteral("SYSTEM")},
                                                                           {"CREATESCH", QStringLiteral("true")},
                                                                           {"ACTV", QStringLiteral("true")}}));
        EXPECT_EQ(attached.Status, 500) << Text(attached).toStdString();
        EXPECT_TRUE(Text(attached).contains(QStringLiteral("Invalid identifier"))) << Text(attached).toStdString();
    }
}

TEST_F(NewUserE2ETest, DatabaseRefusalsAndDateTextsNameTheFieldAndTheClass) {
    const auto http = Http(RootCredentials());
    // D1 is the one record that is accepted. It shows that the field names and the ISO date are
    // valid, serves as the existing ID for the duplicate case, and is the record the final read
    // must find.
    ASSERT_EQ(AddContact(*http, QStringLiteral("D1"),
                         QStringLiteral(R"([{"name":"NAME","value":"Anna"},{"name":"AMOUNT","value":42},)"
                                        R"({"name":"BORN","value":"1990-05-01"}])"))
                  .Status,
              200);
    // Each row breaks one rule: 101 letters are one more than the 100 the field takes, and
    // 01/05/1990 could be read as 1 May or as 5 January. The last row reuses D1, so its values are
    // fine and only the ID is refused.
    struct TCase {
        const char* Name;
        QString ID, Fields, Expected;
    } const cases[] = {
        {"a text longer than its field", "D2", QStringLiteral(R"([{"name":"NAME","value":"%1"}])").arg(QString(101, u'x')),
         "Value of NAME in CONTACT is longer than 100 characters"},
        {"a number out of range", "D3", R"([{"name":"AMOUNT","value":"99999999999"}])",
         "Value of AMOUNT in CONTACT is out of range"},
        {"a text for a number", "D4", R"([{"name":"AMOUNT","value":"many"}])",
         "Value of AMOUNT in CONTACT is not a whole number: 'many'"},
        {"a date in a local form", "D5", R"([{"name":"BORN","value":"01/05/1990"}])",
         "Value of BORN in CONTACT is not a date in ISO 8601 form"},
        {"a duplicate id", "D1", R"([{"name":"NAME","value":"Bert"}])",
         "A record with ID D1 already exists in CONTACT"},
    };
    for (const TCase& c : cases) {
        const THttpAnswer refused = AddContact(*http, c.ID, c.Fields);
        // EXPECT lets the loop go on after a failed row, and the row's name in the message tells
        // which one it was.
        EXPECT_EQ(refused.Status, 500) << c.Name;
        EXPECT_TRUE(Text(refused).contains(c.Expected)) << c.Name << ": " << Text(refused).toStdString();
        // The statement stays in the log.
        EXPECT_FALSE(Text(refused).contains(QStringLiteral("INSERT"), Qt::CaseInsensitive)) << c.Name;
    }
    // Nothing of the refused records was kept, and the first one is as it was.
    const QJsonArray records = Records(http->Post("/record/read", Form({{"CLS", SContact}})));
    // One record means that D2 to D5 left nothing and that the second D1 was not added beside the
    // first. The ASSERT stops the test before it looks into an array of another size.
    ASSERT_EQ(records.size(), 1);
    // The refused duplicate carried the name Bert, so Anna shows that it did not overwrite the
    // record either.
    EXPECT_EQ(records.at(0).toObject().value(QStringLiteral("NAME")).toString(), QStringLiteral("Anna"));
}

TEST_F(NewUserE2ETest, ASecondUserGetsItsPasswordAndRightsOverHttp) {
    const auto http = Http(RootCredentials());
    const QString id = QStringLiteral("E2E0000000000000000000000000A0B2");
    const QString password = QStringLiteral("Typed-Pw-5517");
    const THttpAnswer added =
        AddUserOverHttp(*http, id, QStringLiteral("bert"), QStringLiteral("Bert"), password);
    ASSERT_EQ(added.Status, 200) << Text(added).toStdString();
    // The credentials are "name:password" with the password exactly as typed, the same text that
    // was given when the user was added.
    const auto bert = Http("bert:" + password.toUtf8());
    EXPECT_EQ(bert->Post("/login").Status, 200);
    // Without a right the user is refused, with it the user reads.
    EXPECT_EQ(bert->Post("/record/read", Form({{"CLS", SContact}})).Status, 500);
    // The right is given at the class as a whole, through SClassObjectID. GRANTEE holds the user's
    // ID, while the ACL text pairs the user's name with the right.
    ASSERT_EQ(http->Post("/right/grant", Form({{"CLASS", SContact},
                                               {"ID", SClassObjectID},
                                               {"GRANTEE", id},
                                               {"ACL", QStringLiteral("bert:Full")}}))
                  .Status,
              200);
    // The same read that was refused before the grant now succeeds, here through a new client that
    // logs in again.
    EXPECT_EQ(Http("bert:" + password.toUtf8())->Post("/record/read", Form({{"CLS", SContact}})).Status, 200);

    // The password changed with the typed texts; the old one no longer logs in, even though it
    // logged in a moment ago.
    const QString next = QStringLiteral("Next-Pw-8830");
    const THttpAnswer changed = http->Post("/grantee/password/change",
                                           Form({{"ID", id}, {"PWD", next}, {"OLD_PWD", password}}));
    EXPECT_EQ(changed.Status, 200) << Text(changed).toStdString();
    // A new client is made for each of these logins, so that the answer depends on the password it
    // sends and not on what an earlier client still holds.
    EXPECT_EQ(Http("bert:" + password.toUtf8())->Post("/login").Status, 401);
    EXPECT_EQ(Http("bert:" + next.toUtf8())->Post("/login").Status, 200);
    // The administrator resets it, also with a typed text.
    EXPECT_EQ(http->Post("/grantee/password/reset", Form({{"ID", id}, {"PWD", password}})).Status, 200);
    // The reset needs no OLD_PWD, unlike the change above. It puts the first password back, which
    // the login just before it no longer accepted.
    EXPECT_EQ(Http("bert:" + password.toUtf8())->Post("/login").Status, 200);

    // The socket protocol keeps the password form.
    const auto socket = Root();
    // Over the socket a typed text is refused, although the same request over HTTP took one a few
    // lines above. A client of this protocol has to send what CryptPassword makes of the text.
    EXPECT_FALSE(Succeeded(*socket->Call(QStringLiteral("/grantee/password/reset"),
                                         {{"ID", id}, {"PWD", QStringLiteral("plain")}})));
    EXPECT_TRUE(Succeeded(*socket->Call(QStringLiteral("/grantee/password/reset"),
                                        {{"ID", id}, {"PWD", CryptPassword(next)}})));
    // The password was set over the socket in its encrypted form and is typed as plain text over
    // HTTP. That the login works shows that both ways lead to the same stored password.
    EXPECT_EQ(Http("bert:" + next.toUtf8())->Post("/login").Status, 200);
}

TEST_F(NewUserE2ETest, AMissingOrWrongLoginAnswers401AndIsLogged) {
    // The text is unusual on purpose: the search through the logs at the end would mean little
    // with a word that could stand there for another reason.
    const QString wrongPassword = QStringLiteral("Wrong-Pw-0042");
    const THttpAnswer wrong = Http("root:" + wrongPassword.toUtf8())->Post("/record/read", Form({{"CLS", SContact}}));
    EXPECT_EQ(wrong.Status, 401);
    EXPECT_EQ(Text(wrong), QStringLiteral("\"You entered the wrong password or user name!\""));
    // This header is what makes a browser or another HTTP client ask for a name and password, so a
    // 401 without it would leave them with no way to log in.
    EXPECT_TRUE(wrong.Headers.contains("WWW-Authenticate: Basic")) << wrong.Headers.toStdString();

    const THttpAnswer none = Http({})->Post("/login");
    EXPECT_EQ(none.Status, 401);
    // The message contains quotes and is itself sent as a JSON string, so they arrive with a
    // backslash before them. The literal therefore spells a backslash and a quote for each one.
    EXPECT_TRUE(Text(none).contains(QStringLiteral("\\\"username\\\" and \\\"password\\\" are missing")))
        << Text(none).toStdString();
    // With the name given, the message must speak of the password alone, not of both as in the
    // case before.
    const THttpAnswer noPassword = Http({})->Post("/login", Form({{"username", QStringLiteral("root")}}));
    EXPECT_EQ(noPassword.Status, 401);
    EXPECT_TRUE(Text(noPassword).contains(QStringLiteral("\\\"password\\\" is missing")))
        << Text(noPassword).toStdString();

    // A request that needs a login and has none.
    const THttpAnswer anonymous = Http({})->Post("/record/read", Form({{"CLS", SContact}}));
    // No credentials at all gives 401, just as wrong ones do. The clerk's request below gets 500,
    // because its login is good and only the right is absent.
    EXPECT_EQ(anonymous.Status, 401) << Text(anonymous).toStdString();
    // A logged-in user without the right is refused, not asked to log in.
    EXPECT_EQ(Http((SClerk + u':' + SClerkPassword).toUtf8())
                  ->Post("/record/read", Form({{"CLS", SContact}}))
                  .Status,
              500);

    // The refused login is in the log with the user and the peer, never with the password.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The logs are read once, after a pause of half a second that gives the server time to write
    // the refusal out. The checks below all search this one copy.
    const QByteArray logs = AllLogs(*Server);
    EXPECT_TRUE(logs.contains("Login refused")) << logs.right(2000).toStdString();
    EXPECT_TRUE(logs.contains("user 'root' from 127.0.0.1"));
    // The password could show up in more than one spelling, so each form that PasswordForms
    // returns for this user is looked for, not just the typed text.
    for (const QByteArray& form : PasswordForms(QStringLiteral("root"), wrongPassword))
        EXPECT_FALSE(logs.contains(form)) << form.toStdString();
}

TEST_F(NewUserE2ETest, ARepeatedBasicLoginIsNotHashedAgain) {
    // Each request on a new connection without a cookie logs in anew; only the first one pays for
    // the password hash.
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(Http(RootCredentials())->Post("/keepalive").Status, 200);
    // restart returns the time so far and sets the timer to zero in one step, so the first login's
    // cost does not count towards the repeats.
    const qint64 first = timer.restart();
    constexpr int repeats = 5;
    // The status is checked in the loop because quick refusals would otherwise pass for quick
    // logins.
    for (int i = 0; i < repeats; ++i)
        ASSERT_EQ(Http(RootCredentials())->Post("/record/read", Form({{"CLS", SContact}})).Status, 200);
    const qint64 repeated = timer.elapsed();
    // The repeats together must stay below two and a half times the first request. If that took
    // 200 ms, the limit is 200 * 5 / 2 = 500 ms, or 100 ms for each repeat on average. The
    // multiplication comes first on purpose: 5 / 2 alone would be cut to 2.
    EXPECT_LT(repeated, first * repeats / 2) << "first " << first << " ms, " << repeats << " more " << repeated
                                             << " ms";
}

TEST_F(NewUserE2ETest, AMultipartDocumentAddKeepsItsFile) {
    const auto http = Http(RootCredentials());
    const QByteArray boundary = "e2e-boundary-7731";
    const QByteArray fields = R"([{"name":"NAME","value":"With a file"}])";
    // Each part is a line of "--" and the boundary, its headers, an empty line and the value. The
    // line break before the next boundary belongs to the boundary and not to the value, so the
    // file ends with "text". The two dashes after the last boundary close the body.
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"CLS\"\r\n\r\nCONTACT\r\n--" +
                            boundary + "\r\nContent-Disposition: form-data; name=\"ID\"\r\n\r\nM1\r\n--" + boundary +
                            "\r\nContent-Disposition: form-data; name=\"fields\"\r\n\r\n" + fields + "\r\n--" +
                            boundary +
                            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"report.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nthe report's text\r\n--" +
                            boundary + "--\r\n";
    // The content type repeats the boundary used in the body; with a different one the parts could
    // not be found. The joined text is a temporary that lives until Send has returned, so the
    // pointer to it holds for the whole call.
    const THttpAnswer added =
        http->Send("POST", "/document/add", body, ("multipart/form-data; boundary=" + boundary).constData());
    ASSERT_EQ(added.Status, 200) << Text(added).toStdString();
    const QJsonArray record = Records(http->Get("/record/get?CLS=CONTACT&ID=M1"));
    ASSERT_EQ(record.size(), 1);
    // The request for the files needs the record's version as well as its ID, so it is read from
    // the record that was just made.
    const QString version = record.at(0).toObject().value(QStringLiteral("VER")).toString();
    const THttpAnswer files = http->Post(
        "/document/files", Form({{"CLS", SContact}, {"ID", QStringLiteral("M1")}, {"VER", version}}));
    EXPECT_EQ(files.Status, 200) << Text(files).toStdString();
    EXPECT_TRUE(Text(files).contains(QStringLiteral("report.txt"))) << Text(files).toStdString();
    // A body that is not multipart is refused, and nothing is made of it.
    const THttpAnswer broken = http->Send("POST", "/document/add", "--e2e-boundary-7731\r\nno header end",
                                          "multipart/form-data; boundary=e2e-boundary-7731");
    // This body opens with the right boundary, but its part has no empty line after the headers
    // and no closing boundary follows. The header of the request is in order, so the refusal comes
    // from the body.
    EXPECT_EQ(broken.Status, 500);
    EXPECT_TRUE(Text(broken).contains(QStringLiteral("not well formed"))) << Text(broken).toStdString();
}

TEST_F(NewUserE2ETest, SecretSettingsAreReadOnlyByAdministratorsAndTheAICredentialByNoOne) {
    const auto socket = Root();
    // Color is the setting that is no secret. Its value has to appear in the reads below, which
    // shows that a secret is absent because it was held back and not because the answer was empty.
    for (const auto& [name, value] : {std::pair("openai-auth", "sk-e2e-secret-1"), std::pair("smtp-password", "pw-e2e-2"),
                                      std::pair("ApiKey", "key-e2e-3"), std::pair("color", "blue")})
        ASSERT_TRUE(Succeeded(*socket->Call(QStringLiteral("/settings/update"),
                                            {{"NAME", QString::fromLatin1(name)}, {"VAL", QString::fromLatin1(value)}})));
    const QByteArray root = Http(RootCredentials())->Post("/settings/read").Body;
    // The administrator sees the value of smtp-password, but neither the value nor even the name
    // of openai-auth.
    EXPECT_TRUE(root.contains("pw-e2e-2")) << root.toStdString();
    EXPECT_FALSE(root.contains("sk-e2e-secret-1")) << root.toStdString();
    EXPECT_FALSE(root.contains("openai-auth")) << root.toStdString();
    // The empty credentials stand for a reader who has not logged in. That read is answered with
    // 200 like the clerk's, so the secrets are kept out by leaving their rows out and not by
    // refusing the request.
    for (const QByteArray& reader : {(SClerk + u':' + SClerkPassword).toUtf8(), QByteArray()}) {
        const THttpAnswer read = Http(reader)->Post("/settings/read");
        EXPECT_EQ(read.Status, 200) << read.Body.toStdString();
        EXPECT_TRUE(read.Body.contains("blue")) << read.Body.toStdString();
        for (const char* secret : {"sk-e2e-secret-1", "pw-e2e-2", "key-e2e-3", "openai-auth", "smtp-password"})
            EXPECT_FALSE(read.Body.contains(secret)) << secret;
    }
}

// A server that cannot start says why and ends with a non-zero exit code; one that starts names
// its ports, configuration and log, and keeps its log in its own home.
class StartUpE2ETest : public ::testing::Test {
protected:
    // This fixture starts no server. It registers the request mappings itself, and each test makes
    // its own TServerProcess so that it can prepare the home, the ports or the configuration
    // before the program runs.
    void SetUp() override { RegisterRequestMappings(); }
    // Runs the program to its end and returns its output and exit code, which suits a start that
    // should fail. A server that does start would keep running, so after 120 seconds the limit
    // ends the wait and the result says TimedOut.
    static TToolResult Debug(TServerProcess& AServer) {
        TToolOptions options = AServer.Options();
        options.TimeoutMs = 120000;
        return RunTool(ProgramFolder() + QStringLiteral("quorvane.server"), {QStringLiteral("-debug")}, options);
    }
};

TEST_F(StartUpE2ETest, APortInUseOrAConfigurationThatDoesNotLoadEndsTheProgram) {
    {
        TServerProcess server;
        boost::asio::io_context io;
        // The acceptor binds and listens as it is constructed, and holds the HTTP port until the
        // block ends, after the server's run. It is declared after the io_context it uses, so it
        // is also destroyed before it.
        const boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::make_address("0.0.0.0"), server.HttpPort});
        const TToolResult run = Debug(server);
        EXPECT_FALSE(run.TimedOut);
        EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
        // Only the HTTP port is taken, yet the message begins with the socket port and must name
        // the HTTP port too, so that a user learns both numbers the server wanted.
        EXPECT_TRUE(run.Output.contains(QByteArray("Cannot serve on port ") + QByteArray::number(server.SocketPort)))
            << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(QByteArray::number(server.HttpPort) + " (HTTP)")) << run.Output.toStdString();
    }
    {
        TServerProcess server;
        // The line is added to the configuration already there, so everything else in it stays as
        // the set-up wrote it and the password that cannot be deciphered is the one new thing.
        WriteFile(server.ConfigFile(), ReadFile(server.ConfigFile()) + "DataStoragePassword=not-enciphered\n");
        const TToolResult run = Debug(server);
        EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(server.ConfigFile().toUtf8())) << run.Output.toStdString();
        // The program must not have opened its port with a configuration it could only read in
        // part.
        EXPECT_FALSE(Accepts(server.SocketPort));
    }
}

TEST_F(StartUpE2ETest, TheLastStartUpLinesNameThePortsTheConfigurationAndTheLogKeptInTheHome) {
    // Two servers run at the same time, because a name they shared, for the state block or the
    // log, would only cause trouble while both are up.
    TServerProcess first;
    TServerProcess second;
    first.Start();
    second.Start();
    // A fatal failure inside a helper such as Start ends only that helper. Without this check the
    // test would go on with a server that is not running.
    ASSERT_FALSE(HasFatalFailure());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const QString output = first.Output();
    EXPECT_TRUE(output.contains(QStringLiteral("Configuration: ") + first.ConfigFile())) << output.toStdString();
    // The folder and the file name are joined without a slash, so the comparison relies on
    // DataFolder ending with one.
    EXPECT_TRUE(output.contains(QStringLiteral("Log: ") + first.DataFolder() + QStringLiteral("quorvane.server.log")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("started on port %1 (socket protocol), %2 (HTTP)")
                                    .arg(first.SocketPort)
                                    .arg(first.HttpPort)))
        << output.toStdString();
    // Neither a misleading line nor a shared name: each home has its state block and its log.
    for (const char* misleading : {"File exists", "cannot be loaded", "Initializing SSL"})
        EXPECT_FALSE(output.contains(QLatin1String(misleading))) << misleading;
    first.Stop();
    second.Stop();
    EXPECT_TRUE(QFileInfo::exists(first.DataFolder() + QStringLiteral("quorvane.server.log")));
    EXPECT_TRUE(QFileInfo::exists(second.DataFolder() + QStringLiteral("quorvane.server.log")));
    // A log beside the program would be one file for both servers, whichever home they were
    // started with.
    EXPECT_FALSE(QFileInfo::exists(ProgramFolder() + QStringLiteral("quorvane.server.log")));
}

namespace {

// One request over HTTPS to the server's HTTPS port, the test certificate taken on trust.
THttpAnswer Https(uint16_t APort, const QByteArray& APath, const QByteArray& AUserPassword,
                  const QByteArray& ABody) {
    // Each call makes a new client, so a request carries just the credentials passed to it and
    // nothing from an earlier login. Empty credentials make a request without a login.
    return THttpClient("https://127.0.0.1:" + QByteArray::number(APort), AUserPassword).Post(APath, ABody);
}

} // namespace

TEST_F(StartUpE2ETest, TheAnswersAndRefusalsAreTheSameOverHttps) {
    TServerProcess server(TSetUp::Classes);
    // The HTTPS port is arranged before Start, so that the server finds it in its configuration
    // when it comes up.
    const uint16_t httpsPort = server.ServeHttps();
    server.Start();
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray root = "root:" + server.RootPassword.toUtf8();
    EXPECT_EQ(Https(httpsPort, "/login", root, {}).Status, 200);
    const THttpAnswer wrong = Https(httpsPort, "/record/read", "root:Wrong-Pw-1", "CLS=CONTACT");
    EXPECT_EQ(wrong.Status, 401);
    // These are the same status and text that the plain HTTP test expects for a wrong password,
    // quotes included.
    EXPECT_EQ(wrong.Body, QByteArray("\"You entered the wrong password or user name!\""));
    EXPECT_EQ(Https(httpsPort, "/record/read", {}, "CLS=CONTACT").Status, 401);
    const THttpAnswer refused = Https(httpsPort, "/record/add", root, "CLS=CONTACT&ID=H1");
    EXPECT_EQ(refused.Status, 500);
    // The record without its values is refused for the same reason as over plain HTTP, here with a
    // valid login.
    EXPECT_TRUE(refused.Body.contains("fields")) << refused.Body.toStdString();
}

TEST_F(StartUpE2ETest, RelativeCertificateNamesLieBesideTheConfigurationAndOnlyBoundPortsAreNamed) {
    TServerProcess server(TSetUp::System);
    const uint16_t httpsPort = server.ServeHttps(true);
    server.Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Https(httpsPort, "/login", "root:" + server.RootPassword.toUtf8(), {}).Status, 200);
    // The server is started twice in this test, so the last matching line is taken: it belongs to
    // the newest start. If there is none, the text is empty and the checks that expect something
    // in it fail.
    const auto banner = [&] {
        const QStringList lines = server.Output().split(u'\n').filter(QStringLiteral("Quorvane Server started on"));
        return lines.isEmpty() ? QString() : lines.last();
    };
    EXPECT_TRUE(banner().contains(QStringLiteral("%1 (HTTPS)").arg(httpsPort))) << banner().toStdString();
    server.Stop();
    // Without its files the port is not bound, and the banner says so instead of naming it.
    const QString folder = QFileInfo(server.ConfigFile()).absolutePath();
    // The server is stopped while the certificate is removed, and a failed removal ends the test,
    // since the next start would then find the file and bind the port after all.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/cert.pem")));
    server.Start();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(banner().contains(QStringLiteral("(HTTPS)"))) << banner().toStdString();
    // An empty banner would also satisfy the check before this one. Asking for the sentence with
    // the port's number proves that the server did start and did report the port it left out.
    EXPECT_TRUE(banner().contains(QStringLiteral("the HTTPS port %1 is not bound").arg(httpsPort)))
        << banner().toStdString();
}
