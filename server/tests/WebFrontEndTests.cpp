// The web front end over real loopback HTTP on the server of the dispatch tests: the web root with
// its sibling and static folders, browser files, ACME files, the 404 throttle (on a clock of the
// test's own, so its waits are checked, never slept), the tool-protocol endpoint, and the AI and
// scheduler requests.
#include "server/tests/AppsTestSupport.h"
#include "server/tests/DispatchTestSupport.h"

#include "server/services/Server.Scheduler.h"
#include "server/session/Server.Session.h"
#include "server/frontend/Server.WebAttackHandler.h"

#include "Common/Common.Serialization.JSON.h"

#include <QRegularExpression>

#include <rapidjson/document.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString SBobID = QStringLiteral("B0000000000000000000000000000002");
// Goes to Send as its user argument, in the name:password form of HTTP Basic. It has to match the
// name and password of the user that SetUp adds, and the log test also looks for its base64 form.
const QByteArray SBob = QByteArrayLiteral("bob:bob-pw");

// The throttle's clock: ticks the test sets, waits recorded and skipped.
class TThrottleClock : public TWebAttackHandler::IClock {
public:
    // Both ticks are atomic and the list of sleeps is under a lock, so that the test can set and
    // read them while a request is handled on another thread.
    std::atomic<uint64_t> Now{10000000};
    // The handler derives the length of a wait from this tick, so a fixed value makes each
    // expected wait exact. A test that needs other waits sets it before its request.
    std::atomic<uint32_t> Tick{7};
    uint64_t Tick64() override { return Now.load(); }
    uint32_t Tick32() override { return Tick.load(); }
    void Sleep(int32_t AMilliseconds) override {
        const std::lock_guard guard(fLock);
        fSleeps.push_back(AMilliseconds);
    }
    // Hands over the waits since the last call and empties the list, so that each check sees just
    // the waits of its own request. A test that does not care about a wait still has to take it,
    // or it turns up in the next check.
    std::vector<int32_t> TakeSleeps() {
        const std::lock_guard guard(fLock);
        return std::exchange(fSleeps, {});
    }

private:
    std::mutex fLock;
    std::vector<int32_t> fSleeps;
};

// Tells a decoy by its shape: pieces of 32 hex digits, one keyword, then pieces again. The length
// without the keyword counts the digits, which have to be 64 to 480, that is 2 to 15 pieces. The
// shortest decoy, 32 + 4 + 32 = 68 characters around "auth", gives 68 - 4 = 64.
bool IsDecoy(const QByteArray& ABody) {
    static const QRegularExpression decoy(QStringLiteral(
        "^([0-9A-F]{32})+(auth|Authorization|Authentication|token|Realm |Basic |Bearer |Digest|Negotiate|"
        "Access |Integrity |Privilege|OAuth2)([0-9A-F]{32})+$"));
    const QString text = QString::fromUtf8(ABody);
    const QRegularExpressionMatch match = decoy.match(text);
    const qsizetype hex = text.size() - match.captured(2).size();
    return match.hasMatch() && hex >= 64 && hex <= 480;
}

// Finds the first header line of that name, whatever its case. The colon is part of the
// comparison, so a longer name that begins alike does not match. A header that is absent gives the
// same empty text as one without a value.
QString Header(const THTTPResult& AResult, const QString& AName) {
    for (const QString& line : AResult.Headers.split(QStringLiteral("\r\n")))
        if (line.startsWith(AName + u':', Qt::CaseInsensitive)) return line.mid(AName.size() + 1).trimmed();
    return QString();
}

} // namespace

// Lays out the web root, the config lines and the throttle's clock before the base class sets up,
// and adds bob after it. The tests then send requests through Send and judge them by three things:
// the answer, the waits that Throttle recorded and the part of the default log written since SetUp
// began.
class WebFrontEndTest : public TDispatchServerTest {
protected:
    TThrottleClock Throttle;
    QString Site, Static;
    // The default log may already hold text when a test starts. LogText cuts it off here, so that
    // counts of log lines cover this test alone.
    qsizetype LogStart = 0;

    void SetUp() override {
        Site = Folders.Path(QStringLiteral("site"));
        Static = Site + QStringLiteral("/static");
        WriteFile(Site + QStringLiteral("/index.html"), "<p>home</p>");
        WriteFile(Site + QStringLiteral("/a.txt"), "in the root");
        WriteFile(Static + QStringLiteral("/s.css"), "p{}");
        WriteFile(Static + QStringLiteral("/favicon.ico"), "icon");
        // A sibling whose path begins with the same text as the web root: ".../site2" starts with
        // ".../site". A check that compared only the beginning of the path text would serve this
        // file.
        WriteFile(Folders.Path(QStringLiteral("site2/a.txt")), "next door");
        WriteFile(Folders.Path(QStringLiteral("404page.html")), "<p>not here</p>");
        ConfigLines = QStringLiteral("WebRoot=%1\nWebStatic=%2\nWeb404=%3\n")
                          .arg(Site, Static, Folders.Path(QStringLiteral("404page.html")));
        LogStart = DefaultLogText().size();
        TWebAttackHandler::SetClock(&Throttle);
        // The misses are counted in the handler itself, not in the fixture, and these tests all
        // come from 127.0.0.1. Without this, misses of an earlier test would bring the fifth one
        // forward.
        TWebAttackHandler::Clear();
        TDispatchServerTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so it has to be
        // asked for here before a user is added.
        if (HasFatalFailure()) return;
        AddUser(SBobID, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    }
    void TearDown() override {
        TDispatchServerTest::TearDown();
        // The handler holds a pointer to a member of this fixture, so it has to let go before the
        // fixture is destroyed, and only after the base TearDown, when requests no longer need the
        // clock.
        TWebAttackHandler::SetClock(nullptr);
    }

    // What the default log received since the test began.
    QString LogText() const { return DefaultLogText().mid(LogStart); }

    // One exchange with header lines of the test's choice.
    THTTPResult Send(const QByteArray& AMethod, const QByteArray& ATarget,
                     const QByteArray& AUserPassword = {}, const QByteArray& ABody = {},
                     const QList<QByteArray>& AHeaders = {}) {
        // Http takes the body before the user; Send turns them round, so that a request with a
        // user and no body needs no filler argument.
        return Http(AMethod, ATarget, ABody, AUserPassword, AHeaders);
    }
    THTTPResult MCP(const QByteArray& ABody, const QByteArray& AUser = SBob) {
        return Send("POST", "/mcp/", AUser, ABody, {"Content-Type: application/json"});
    }
};

TEST_F(WebFrontEndTest, PathsThatLeaveTheWebRootGetTheDecoyAfterASecondOrMore) {
    struct TRow {
        const char* Target;
        const char* Logged;
    };
    // The dots are sent percent-encoded and logged decoded. The last row keeps its "static/../../"
    // in the log: what is logged is the path as it was asked for, not what it resolves to.
    const TRow rows[] = {
        {"/%2e%2e/%2e%2e/etc/passwd", "URL resolves outside configured WebRoot directory: ../../etc/passwd"},
        {"/%2e%2e/site2/a.txt", "URL resolves outside configured WebRoot directory: ../site2/a.txt"},
        {"/static/%2e%2e/%2e%2e/site2/a.txt",
         "URL resolves outside configured WebRoot directory: static/../../site2/a.txt"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Target);
        const THTTPResult answer = Send("GET", row.Target);
        // The status is the same as for a served file, so the refusal shows only in the body, the
        // log and the wait.
        EXPECT_EQ(answer.Status, 200);
        EXPECT_TRUE(IsDecoy(answer.Body)) << answer.Body.constData();
        EXPECT_FALSE(answer.Body.contains("next door"));
        EXPECT_TRUE(
            LogText().contains(QStringLiteral("[anonymous@127.0.0.1] ") + QString::fromUtf8(row.Logged)));
        // (7 mod 10 + 1) seconds.
        EXPECT_EQ(Throttle.TakeSleeps(), std::vector<int32_t>{8000});
    }
}

TEST_F(WebFrontEndTest, WebRootFilesTakeTheirCacheLifetimeFromWhereTheyLie) {
    const THTTPResult css = Send("GET", "/static/s.css");
    EXPECT_EQ(css.Status, 200);
    EXPECT_EQ(css.Body, QByteArray("p{}"));
    // 604800 seconds are 7 days, the lifetime of files in the static folder.
    EXPECT_EQ(Header(css, QStringLiteral("Cache-Control")), QStringLiteral("max-age=604800"));
    // Outside the static folder the answer repeats the lifetime that the request itself named: 5
    // goes in and 5 comes back.
    const THTTPResult text = Send("GET", "/a.txt", {}, {}, {"Cache-Control: max-age=5"});
    EXPECT_EQ(text.Body, QByteArray("in the root"));
    EXPECT_EQ(Header(text, QStringLiteral("Cache-Control")), QStringLiteral("max-age=5"));
    const THTTPResult home = Send("GET", "/");
    EXPECT_EQ(home.Body, QByteArray("<p>home</p>"));
    EXPECT_TRUE(Header(home, QStringLiteral("Content-Type")).startsWith(QStringLiteral("text/html")));
    EXPECT_TRUE(Throttle.TakeSleeps().empty());
}

TEST_F(WebFrontEndTest, BrowserFilesComeFromTheStaticFolderOrAreAPlain404AtOnce) {
    const THTTPResult icon = Send("GET", "/favicon.ico");
    EXPECT_EQ(icon.Status, 200);
    EXPECT_EQ(icon.Body, QByteArray("icon"));
    // The icon lies in the static folder just as s.css does, yet it gets 86400 seconds, one day,
    // and not the week: browser files asked for at the root have a lifetime of their own.
    EXPECT_EQ(Header(icon, QStringLiteral("Cache-Control")), QStringLiteral("max-age=86400"));
    const THTTPResult missing = Send("GET", "/favicon-32.png");
    EXPECT_EQ(missing.Status, 404);
    // The plain text and not the configured 404 page, which an ordinary missing file gets. There
    // is no wait and no log line either, as browsers ask for such files unprompted.
    EXPECT_EQ(missing.Body, QByteArray("404 Not Found"));
    EXPECT_TRUE(Throttle.TakeSleeps().empty());
    EXPECT_FALSE(LogText().contains(QStringLiteral("favicon-32")));
}

TEST_F(WebFrontEndTest, TheFifthMissFromOneAddressIsASuspectedAttackWhoeverSentIt) {
    // Anonymous and logged-in misses of one address alike: a scanner may hold an account.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        // Ticks 1 to 4 make the waits 1000, 1500, 500 and 1000 milliseconds, so a wait that
        // ignored the tick would fail in some round.
        Throttle.Tick = uint32_t(i);
        const THTTPResult answer =
            Send("GET", "/missing.html", i % 2 ? QByteArray() : SBob, {}, {"Cookie: x=secret-cookie"});
        EXPECT_EQ(answer.Status, 404);
        EXPECT_EQ(answer.Body, QByteArray("<p>not here</p>"));
        // (tick mod 3) * 500 + 500.
        EXPECT_EQ(Throttle.TakeSleeps(), std::vector<int32_t>{int32_t(i % 3) * 500 + 500});
    }
    // The fifth miss asks for another path and still reaches the limit: misses are counted by
    // address, not by path. Its status turns from 404 to 200 along with the decoy.
    const THTTPResult png = Send("GET", "/missing.png");
    EXPECT_EQ(png.Status, 200);
    EXPECT_TRUE(IsDecoy(png.Body));
    // Drops the wait of this answer, so that the next check holds only the wait of bob's request.
    Throttle.TakeSleeps();
    // The user's next miss is the decoy as well, after (tick mod 10 + 1) seconds.
    Throttle.Tick = 3;
    const THTTPResult logged = Send("GET", "/missing.html", SBob, {}, {"Cookie: x=secret-cookie"});
    EXPECT_EQ(logged.Status, 200);
    EXPECT_TRUE(IsDecoy(logged.Body));
    EXPECT_EQ(Throttle.TakeSleeps(), std::vector<int32_t>{4000});
    const QString log = LogText();
    // Four plain misses and the suspected one of bob: the suspected line contains this text too,
    // so it is counted here as well as two lines below.
    EXPECT_EQ(log.count(QStringLiteral("HTTP 404 ERROR GET /* /missing.html")), 5);
    EXPECT_TRUE(log.contains(QStringLiteral("SUSPECTED ATTACK HTTP 404 ERROR GET /* /missing.png")));
    EXPECT_EQ(log.count(QStringLiteral("SUSPECTED ATTACK HTTP 404 ERROR GET /* /missing.html ")), 1);
    // Bob sent misses 2, 4 and 6, the anonymous client 1, 3 and 5, so each name stands in the log
    // three times.
    EXPECT_EQ(log.count(QStringLiteral("User: bob")), 3);
    EXPECT_EQ(log.count(QStringLiteral("User: anonymous")), 3);
    EXPECT_TRUE(log.contains(QStringLiteral("Authorization: *****")));
    EXPECT_TRUE(log.contains(QStringLiteral("Cookie: *****")));
    // HTTP Basic sends name and password as base64, so this is the form in which the login would
    // show up if the header were logged as received.
    EXPECT_FALSE(log.contains(QString::fromLatin1(SBob.toBase64())));
    EXPECT_FALSE(log.contains(QStringLiteral("secret-cookie")));
    // Another address counts on its own; after ten quiet minutes this one starts again at 1.
    EXPECT_EQ(TWebAttackHandler::Register(QStringLiteral("10.0.0.9")), 1);
    // Register counts the call itself and returns the new number: six misses were sent above, so
    // this is the seventh.
    EXPECT_EQ(TWebAttackHandler::Register(QStringLiteral("127.0.0.1")), 7);
    Throttle.Now += 601000;
    EXPECT_EQ(TWebAttackHandler::Register(QStringLiteral("127.0.0.1")), 1);
}

TEST(WebAttackHandlerTest, TheDecoyTextFollowsTheTick) {
    const QRegularExpression shape(QStringLiteral("^[0-9A-F]{32}auth[0-9A-F]{32}$"));
    // Tick 0 gives the shortest text: one piece, keyword 0 and one piece.
    EXPECT_TRUE(shape.match(TWebAttackHandler::GarbageText(0)).hasMatch());
    // 4 mod 5 + 1 = 5 pieces, keyword 49 mod 13 = 10, 9 + 1 = 10 pieces.
    const QString most = TWebAttackHandler::GarbageText(49);
    // 5 pieces before the keyword and 10 after it are 480 hex digits, the upper bound in IsDecoy.
    // With the 10 characters of the keyword the text has 490.
    EXPECT_EQ(most.size(), 15 * 32 + QStringLiteral("Integrity ").size());
    // Keywords are numbered from 0 in the order in which IsDecoy lists them: "auth" is 0 and
    // "Integrity " is 10. The blank at its end belongs to the keyword.
    EXPECT_EQ(most.mid(5 * 32, 10), QStringLiteral("Integrity "));
}

TEST_F(WebFrontEndTest, AnACMETokenIsServedOnlyFromTheChallengeFolder) {
    WriteFile(Environment().fTempDir + QStringLiteral(".well-known/acme-challenge/tok1"), "proof");
    // This file really exists, so the 404 below comes from where it lies and not from its absence.
    WriteFile(Environment().fTempDir + QStringLiteral("secret.txt"), "no");
    const THTTPResult token = Send("GET", "/.well-known/acme-challenge/tok1");
    EXPECT_EQ(token.Status, 200);
    EXPECT_EQ(token.Body, QByteArray("proof"));
    EXPECT_EQ(Header(token, QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
    // Two steps up from .well-known/acme-challenge is the temporary folder itself, so the target
    // resolves to the secret.txt written above. The client is told only that nothing was found,
    // while the log names the resolved path.
    const THTTPResult escape = Send("GET", "/.well-known/acme-challenge/%2e%2e/%2e%2e/secret.txt");
    EXPECT_EQ(escape.Status, 404);
    EXPECT_EQ(escape.Body, QByteArray("404 Not Found"));
    EXPECT_TRUE(
        LogText().contains(QStringLiteral("ACME challenge failed. File not found: ") +
                           TPathHelper::ToLongPath(Environment().fTempDir + QStringLiteral("secret.txt"))));
    EXPECT_TRUE(Throttle.TakeSleeps().empty());
}

TEST_F(WebFrontEndTest, TheToolEndpointChecksTheCallerAndTheEnvelope) {
    struct TRow {
        const char* Name;
        QByteArray Method;
        QByteArray User;
        QByteArray Body;
        int Status;
        const char* Answer;
    };
    // 4 * 1024 * 1024 + 1 bytes, all blanks. Blanks alone are no JSON either, so the answer 500
    // instead of 400 shows that the size is judged before the text is parsed.
    const QByteArray big(4194305, ' ');
    // The brackets are balanced, so the text is valid JSON and only its depth, one level over the
    // limit, can get it refused.
    const QByteArray deep = QByteArray(JSONMaxDepth() + 1, '[') + QByteArray(JSONMaxDepth() + 1, ']');
    const TRow rows[] = {
        {"anonymous",
         "POST",
         {},
         R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
         401,
         "Model Context Protocol is not available to 'anonymous' user."},
        {"GET", "GET", SBob, {}, 405, ""},
        {"not JSON", "POST", SBob, "{oops", 400, "Invalid JSON"},
        {"no JSON at all", "POST", SBob, "x", 400, "Invalid JSON"},
        {"nested too deep", "POST", SBob, deep, 400, "Invalid JSON"},
        {"too large", "POST", SBob, big, 500, "\"Request body too large\""},
        {"notification", "POST", SBob, R"({"jsonrpc":"2.0","method":"notifications/initialized"})", 202,
         "202 Accepted"},
        {"not an object", "POST", SBob, "[1]", 200,
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {"version", "POST", SBob, R"({"jsonrpc":"1.0","id":"a","method":"ping"})", 200,
         R"({"jsonrpc":"2.0","id":"a","error":{"code":-32600,"message":"Invalid JSON-RPC version"}})"},
        {"no method", "POST", SBob, R"({"jsonrpc":"2.0","id":null})", 200,
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {"ping", "POST", SBob, R"({"jsonrpc":"2.0","id":7,"method":"ping"})", 200,
         R"({"jsonrpc":"2.0","id":7,"result":{}})"},
        {"method case", "POST", SBob, R"({"jsonrpc":"2.0","id":2,"method":"tools/List"})", 200,
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"Method not found: tools/List"}})"},
        {"initialize", "POST", SBob, R"({"jsonrpc":"2.0","id":3,"method":"initialize"})", 200,
         R"({"jsonrpc":"2.0","id":3,"result":{"protocolVersion":"2025-03-26","capabilities":{"tools":{"listChanged":false},"resources":{"subscribe":false,"listChanged":false}},"serverInfo":{"name":"Quorvane MCP Server","version":"1.3.18 "}}})"},
        {"escapes", "POST", SBob,
         "{\"jsonrpc\":\"2.0\",\"id\":4,\"method\":\"initialize\",\"params\":{\"protocolVersion\":"
         "\"\xc3\xab\"}}",
         200, R"({"jsonrpc":"2.0","id":4,"result":{"protocolVersion":"\u00eb",)"},
        {"unknown tool", "POST", SBob,
         R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"drop_everything"}})", 200,
         R"({"jsonrpc":"2.0","id":5,"error":{"code":-32602,"message":"Tool not found: drop_everything"}})"},
        {"missing name", "POST", SBob, R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{}})", 200,
         R"({"jsonrpc":"2.0","id":6,"error":{"code":-32603,"message":"Missing tool name"}})"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const THTTPResult answer =
            Send(row.Method, "/mcp/", row.User, row.Body, {"Content-Type: application/json"});
        EXPECT_EQ(answer.Status, row.Status);
        EXPECT_TRUE(answer.Body.startsWith(row.Answer)) << answer.Body.left(300).constData();
        // A text that is no JSON gets the one answer, without the parser's offset or reason.
        if (row.Status == 400) {
            // The comparison by beginning above would let text after "Invalid JSON" pass, so here
            // the whole body has to match.
            EXPECT_EQ(answer.Body, QByteArray(row.Answer));
        }
        if (row.Status == 405) {
            // HTTP requires a 405 answer to name the methods that are allowed.
            EXPECT_EQ(Header(answer, QStringLiteral("Allow")), QStringLiteral("POST"));
        }
        if (row.Status == 200 && answer.Body.startsWith("{\"jsonrpc\"")) {
            EXPECT_TRUE(Header(answer, QStringLiteral("Content-Type"))
                            .startsWith(QStringLiteral("application/json")));
        }
    }
}

TEST_F(WebFrontEndTest, TheToolListHasTheFiveDocumentToolsInOrder) {
    const THTTPResult answer = MCP(R"({"jsonrpc":"2.0","id":"t","method":"tools/list"})");
    ASSERT_EQ(answer.Status, 200);
    rapidjson::Document document;
    document.Parse(answer.Body.constData(), size_t(answer.Body.size()));
    // A text that fails to parse leaves the document null, and rapidjson's lookup by name needs an
    // object, so the test has to stop here.
    ASSERT_TRUE(document.IsObject()) << answer.Body.constData();
    QStringList names;
    for (const auto& tool : document["result"]["tools"].GetArray())
        names << QString::fromUtf8(tool["name"].GetString());
    EXPECT_EQ(names, (QStringList{"search_documents", "list_document_classes", "get_document_class_schema",
                                  "get_document_metadata", "get_document_content"}));
    EXPECT_STREQ(document["id"].GetString(), "t");
}

TEST_F(WebFrontEndTest, AnAnswerIsFetchedOnlyByARequestIdOfTheService) {
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-AI"));
    ASSERT_TRUE(V2Bool(
        client->Login(QStringLiteral("bob"), QStringLiteral("bob-pw"))->Value(QStringLiteral("loginSuccess")),
        false));
    // The second id is 32 hex digits in lower case, the third has 31 upper-case digits and a slash
    // in the last place. Neither the right length nor a good beginning is enough: every character
    // counts.
    for (const char* id : {"../x", "0123456789abcdef0123456789abcdef", "0123456789ABCDEF0123456789ABCDE/"}) {
        SCOPED_TRACE(id);
        const TRef<TParameters> results =
            client->Call(QStringLiteral("/ai/answer"), {{"reqid", QString::fromLatin1(id)}, {"full", false}});
        EXPECT_FALSE(V2Bool(results->Value(QStringLiteral("success")), true));
        EXPECT_EQ(V2Str(results->Value(QStringLiteral("error"))), QStringLiteral("Invalid AI request id"));
    }
    // The id is invalid here too, yet the error names the missing parameter: mandatory parameters
    // are checked before the id is looked at.
    const TRef<TParameters> missing =
        client->Call(QStringLiteral("/ai/answer"), {{"reqid", QStringLiteral("x")}});
    EXPECT_EQ(V2Str(missing->Value(QStringLiteral("error"))),
              QStringLiteral("Mandatory parameter full is missing"));
}

namespace {

// The scheduler's clock: the system's, except that while the gate is closed a sleep of the loop
// waits for it to open, so that requests can come while the loop stands still.
class TGatedClock : public Scheduler::IClock {
public:
    TDateTime NowUTC() override { return ::NowUTC(); }
    uint32_t TickCount() override { return uint32_t(MonotonicMilliseconds()); }
    void Sleep(int32_t AMilliseconds) override {
        {
            // The inner block ends the lock before the real sleep, so that Close, Open and
            // WaitBlocked are not held up while the loop sleeps.
            std::unique_lock lock(fLock);
            if (fClosed) {
                fBlocked = true;
                fChanged.notify_all();
                fChanged.wait(lock, [this] { return !fClosed; });
                fBlocked = false;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
    }
    // Takes effect at the loop's next Sleep; a sleep already under way runs to its end. Call
    // WaitBlocked afterwards to be sure that the loop stands still.
    void Close() {
        const std::lock_guard guard(fLock);
        fClosed = true;
    }
    // Waits until the loop stands at the closed gate.
    void WaitBlocked() {
        // Returns only once the loop calls Sleep with the gate closed; there is no time limit.
        std::unique_lock lock(fLock);
        fChanged.wait(lock, [this] { return fBlocked; });
    }
    void Open() {
        {
            const std::lock_guard guard(fLock);
            fClosed = false;
        }
        fChanged.notify_all();
    }

private:
    std::mutex fLock;
    // Carries news both ways: the loop tells WaitBlocked that it has stopped, and Open tells the
    // loop to go on. Hence notify_all and a condition in each wait.
    std::condition_variable fChanged;
    bool fClosed = false;
    bool fBlocked = false;
};

} // namespace

// A scheduler row that is always due makes every check of the loop start the scheduler app, on a
// runner that records its starts: the starts count the checks.
class SchedulerRequestTest : public TDispatchServerTest {
protected:
    TGatedClock Clock;
    std::unique_ptr<TRecordingRunner> Runner;

    void SetUp() override {
        // The gate is closed before the server gets the clock, so the loop stands at its first
        // sleep until the test has written its rows and the runner is in place.
        Clock.Close();
        Scheduler::SetClock(&Clock);
        TDispatchServerTest::SetUp();
        Runner = std::make_unique<TRecordingRunner>(Folders.Path(QStringLiteral("runner/")));
    }
    void TearDown() override {
        // Has to come first: a loop still standing at the closed gate could not end, and a
        // TearDown that waits for it would hang.
        Clock.Open();
        Runner.reset();
        TDispatchServerTest::TearDown();
        Scheduler::SetClock(nullptr);
    }
    size_t Checks() const { return size_t(Runner->Runs(QStringLiteral(".argv")).size()); }
    // Polls for up to 500 * 20 milliseconds, 10 seconds, and then asks for the exact number: one
    // check too many fails just as one too few does.
    bool ChecksReach(size_t ACount) const {
        for (int i = 0; i < 500 && Checks() < ACount; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return Checks() == ACount;
    }
};

TEST_F(SchedulerRequestTest, TwoChecksInARowMakeOneEarlyCheck) {
    Sql(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('5C000000000000000000000000000001', "
                       "'00000000000000000000000000000000', 0)"));
    Sql(QStringLiteral("insert into SYS$SCHEDULER (ID, NAME, ENABLED, NEXTRUNAT) values "
                       "('5C000000000000000000000000000001', 'nightly', 'T', '2000-01-01 00:00:00')"));
    AddUser(SBobID, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    const std::unique_ptr<TDispatchClient> client = Client(QStringLiteral("PC-SCHED"));
    ASSERT_TRUE(V2Bool(
        client->Login(QStringLiteral("bob"), QStringLiteral("bob-pw"))->Value(QStringLiteral("loginSuccess")),
        false));
    // The loop's first check starts the app and then waits half a minute.
    Clock.Open();
    ASSERT_TRUE(ChecksReach(1));
    Clock.Close();
    // From here the loop cannot take up the first request before the second has come, which is the
    // case under test.
    Clock.WaitBlocked();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(V2Bool(client->Call(QStringLiteral("/scheduler/check"))->Value(QStringLiteral("success")),
                           false));
    Clock.Open();
    // The 10 seconds that ChecksReach allows are well short of the loop's half minute, so a second
    // check within them is the early one that was asked for.
    EXPECT_TRUE(ChecksReach(2));
    // Gives a third check time to show itself; without this pause the count below would be read
    // too soon to catch it.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(Checks(), 2u);
}
