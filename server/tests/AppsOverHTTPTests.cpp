// Apps called by their path over loopback HTTP, run by the channel tests' runner as the console
// runner: what reaches the app as its arguments, how its result becomes the answer (text, JSON,
// HTML, a file, the 403 page), and the 404 handling of an app that does not exist; the AI ask.
#include "server/tests/AppsTestSupport.h"
#include "server/tests/DispatchTestSupport.h"

#include "server/frontend/Server.WebAttackHandler.h"

#include <QRegularExpression>

namespace {

// Sends real HTTP requests to a socket server wrapped around the fixture's server object and
// checks status, headers, body and log. The test runner echoes the app's ID and arguments as "ran
// ID with args", or obeys keys in them such as "sleep", "result" and "meta", so a test steers a
// run through the request body and reads from the answer what reached the app. The web app fixture
// builds on the same set-up, leaves the web root out and stores files under app versions. The
// socket server must start after the server object and go before it.
const QString SReportID = QStringLiteral("A1000000000000000000000000000001");
const QByteArray SRoot = "root:" + SRootPassword.toUtf8();
const QByteArray SJSON = "Content-Type: application/json";

// Stands in for the attack handler's clock: time stays at fixed values and Sleep returns at once,
// so a delay the handler asks of this clock costs the tests no time.
class TNoWaitClock : public TWebAttackHandler::IClock {
public:
    uint64_t Tick64() override { return 1000; }
    uint32_t Tick32() override { return 0; }
    void Sleep(int32_t) override {}
};

// Returns the first header of that name, ignoring case, or an empty string when there is none, so
// an absent header and an empty one look alike. The colon in the prefix keeps a longer name with
// the same beginning from matching. For "Location: /web/shop/" the cut at 9 leaves " /web/shop/",
// which is then trimmed.
QString Header(const THTTPResult& AResult, const QString& AName) {
    for (const QString& line : AResult.Headers.split(QStringLiteral("\r\n")))
        if (line.startsWith(AName + u':', Qt::CaseInsensitive)) return line.mid(AName.size() + 1).trimmed();
    return QString();
}

} // namespace

class AppsOverHTTPTest : public TAppServerTest {
protected:
    // Built on the raw pointer of Server, so it has to be gone before that object is destroyed or
    // replaced.
    std::unique_ptr<TYRSocketServer> Sockets;
    TNoWaitClock NoWait;
    QString Site;
    // Read while SetUp runs, so a derived fixture has to change it in its constructor.
    bool WithWebRoot = true;

    // The base SetUp calls this virtual to write the configuration, which is why Site is set
    // before the base SetUp is called.
    QString ExtraConfig() const override {
        return TAppServerTest::ExtraConfig() +
               (WithWebRoot ? QStringLiteral("WebRoot=%1\n").arg(Site) : QString());
    }
    void SetUp() override {
        Site = Folders.Path(QStringLiteral("site"));
        QDir().mkpath(Site);
        // The handler gets a pointer to a member of the fixture; it is installed before the server
        // starts and withdrawn in TearDown, while NoWait still exists.
        TWebAttackHandler::SetClock(&NoWait);
        TAppServerTest::SetUp();
        // A failed ASSERT in Restart leaves only Restart itself, so without this check the set-up
        // would go on with a server that did not start.
        if (HasFatalFailure()) return;
        AddApp(SReportID, QStringLiteral("Report"));
        WriteFile(Folders.AppDir + QStringLiteral("error.html"), "<html><body>{ERROR}</body></html>");
        Sockets = std::make_unique<TYRSocketServer>(Server.get());
        // The port of the test's own choosing, not the configuration's.
        Sockets->SetPort(0);
        // The qualified name calls TSocketServer's own Start, even where a derived class overrides
        // it.
        Sockets->TSocketServer::Start();
    }
    void TearDown() override {
        // Goes first because it refers to Server, which the base TearDown releases. After a set-up
        // that broke off early it is null and the reset does nothing.
        Sockets.reset();
        TAppServerTest::TearDown();
        TWebAttackHandler::SetClock(nullptr);
    }
    THTTPResult Http(const QByteArray& AMethod, const QByteArray& ATarget, const QByteArray& ABody = {},
                     const QList<QByteArray>& AHeaders = {}, const QByteArray& AUser = SRoot) {
        // With port 0 the system picks a free port, so the number has to be asked for once the
        // server listens.
        return HttpExchange(Sockets->BoundSocketPort(), AMethod, ATarget, ABody, AUser, AHeaders);
    }
    // The answer of a run whose result and meta the runner is told to give.
    THTTPResult Answering(const QString& AResult, const QString& AMeta = {}) {
        // Both texts are put between JSON quotes as they are, so a caller must escape quotes and
        // backslashes itself. That is why the meta argument below is written with \" and reaches
        // the runner as a plain JSON object.
        const QByteArray body =
            R"({"result":")" + AResult.toUtf8() + R"(","meta":")" + AMeta.toUtf8() + "\"}";
        return Http("POST", "/app/Report", body, {SJSON});
    }
};

TEST_F(AppsOverHTTPTest, TheArgumentsAreTheBodyOrTheParametersWithTheBodyAsData) {
    const THTTPResult plain = Http("POST", "/app/Report", R"({"a":1})", {SJSON});
    EXPECT_EQ(plain.Status, 200);
    EXPECT_EQ(plain.Body, "ran " + SReportID.toUtf8() + R"( with {"a":1})");
    // A content type with its character set is still JSON.
    EXPECT_EQ(
        Http("POST", "/app/Report", R"({"a":2})", {"Content-Type: application/json; charset=utf-8"}).Body,
        "ran " + SReportID.toUtf8() + R"( with {"a":2})");
    // Either condition alone is enough to wrap the body: the first pair has a JSON body but also a
    // query, the second has no query but a type other than JSON.
    for (const auto& [target, type] :
         {std::pair<QByteArray, QByteArray>("/app/Report?year=2024", SJSON),
          std::pair<QByteArray, QByteArray>("/app/Report", "Content-Type: text/plain")}) {
        SCOPED_TRACE(target.constData());
        const QString body = QString::fromUtf8(Http("POST", target, R"({"a":1})", {type}).Body);
        EXPECT_TRUE(body.startsWith(QStringLiteral("ran ") + SReportID + QStringLiteral(" with ")));
        EXPECT_TRUE(body.contains(QStringLiteral("data"))) << body.toStdString();
        // The body travels as a string inside the arguments' JSON, so its own quotes arrive
        // escaped: {"a":1} shows up as {\"a\":1}.
        EXPECT_TRUE(body.contains(QStringLiteral(R"({\"a\":1})"))) << body.toStdString();
        EXPECT_EQ(body.contains(QStringLiteral("year")), target.contains("year"));
    }
    const QString get = QString::fromUtf8(Http("GET", "/app/Report?x=1").Body);
    EXPECT_TRUE(get.contains(QStringLiteral("\"x\""))) << get.toStdString();
}

TEST_F(AppsOverHTTPTest, APutReturnsBeforeTheAppEnds) {
    // The sleep keeps the run going while the answer and the log are checked; both checks have to
    // happen before it is over. The run left behind is waited for when the fixture releases its
    // runner.
    const THTTPResult put = Http("PUT", "/app/Report", R"({"sleep":1500})", {SJSON});
    EXPECT_EQ(put.Status, 200);
    EXPECT_FALSE(put.Body.contains("ran "));
    EXPECT_FALSE(QString::fromUtf8(ReadFile(RunnerDir + QStringLiteral("runs/apps.log")))
                     .contains(QStringLiteral("end")));
    // With "wait" in the query the same call waits for the result.
    EXPECT_TRUE(Http("PUT", "/app/Report?wait=true", R"({"a":1})", {SJSON}).Body.startsWith("ran "));
}

TEST_F(AppsOverHTTPTest, TheResultDecidesTheAnswer) {
    // No meta is given here or for the array below, so the content type follows from the text of
    // the result alone.
    const THTTPResult html = Answering(QStringLiteral("<!DOCTYPE html><p>x</p>"));
    EXPECT_EQ(Header(html, QStringLiteral("Content-Type")), QStringLiteral("text/html; charset=utf-8"));
    EXPECT_EQ(html.Body, QByteArray("<!DOCTYPE html><p>x</p>"));
    EXPECT_EQ(Header(Answering(QStringLiteral("[1,2]")), QStringLiteral("Content-Type")),
              QStringLiteral("application/json; charset=utf-8"));
    // The meta's keys become headers of the answer, and its content type applies though the key is
    // in lower case. Cache-Control is not among them, so the value checked below is the server's
    // own.
    const THTTPResult meta = Answering(
        QStringLiteral("a,b"), QStringLiteral(R"({\"content-type\":\"text/csv\",\"X-Report\":\"7\"})"));
    EXPECT_EQ(meta.Body, QByteArray("a,b"));
    EXPECT_TRUE(Header(meta, QStringLiteral("Content-Type")).startsWith(QStringLiteral("text/csv")));
    EXPECT_EQ(Header(meta, QStringLiteral("X-Report")), QStringLiteral("7"));
    EXPECT_EQ(Header(meta, QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));

    // A result that is the full path of a file in the temporary folder is answered with the file's
    // content, and its extension gives the type.
    const QString inside = Environment().fTempDir + QStringLiteral("result.csv");
    WriteFile(inside, "from the temporary folder");
    const THTTPResult file = Answering(inside);
    EXPECT_EQ(file.Status, 200);
    EXPECT_EQ(file.Body, QByteArray("from the temporary folder"));
    EXPECT_TRUE(Header(file, QStringLiteral("Content-Type")).startsWith(QStringLiteral("text/csv")));
    WriteFile(Site + QStringLiteral("/r.txt"), "from the web root");
    EXPECT_EQ(Answering(Site + QStringLiteral("/r.txt")).Body, QByteArray("from the web root"));

    const QString outside = Folders.Path(QStringLiteral("secret.txt"));
    WriteFile(outside, "never sent");
    // Three ways to miss the web root: a file beside it, the same file reached through "..", and a
    // folder "site2" whose path merely begins with the text of "site". The last would pass a plain
    // prefix comparison.
    for (const QString& path :
         {outside, Site + QStringLiteral("/../secret.txt"), Site + QStringLiteral("2/x")}) {
        SCOPED_TRACE(path.toStdString());
        // The first two paths both lead to the file written above; this one needs a file too, so
        // that the refusal cannot come from a missing file.
        if (path.endsWith(QLatin1String("/x"))) WriteFile(path, "never sent");
        const THTTPResult refused = Answering(path);
        EXPECT_EQ(refused.Status, 403);
        EXPECT_FALSE(refused.Body.contains("never sent"));
        // The refusal must not repeat the path either, since that would tell the client about the
        // server's folders.
        EXPECT_FALSE(refused.Body.contains(path.toUtf8()));
        EXPECT_TRUE(refused.Body.contains(
            "resolves outside configured WebRoot directory. We suggest using "
            "env.tmpfile(\".<required extension>\") to generate your result file path."))
            << refused.Body.constData();
        EXPECT_TRUE(Header(refused, QStringLiteral("Content-Type")).startsWith(QStringLiteral("text/html")));
    }
    // A relative name is a text, not a file.
    EXPECT_EQ(Answering(QStringLiteral("secret.txt")).Body, QByteArray("secret.txt"));
}

TEST_F(AppsOverHTTPTest, AnUnknownAppGetsThe404Handling) {
    const THTTPResult answer = Http("GET", "/app/Nope");
    EXPECT_EQ(answer.Status, 404);
    EXPECT_TRUE(DefaultLogText().contains(QStringLiteral("HTTP 404 ERROR GET /app/* /Nope")));
    // The socket form of the request is for socket clients only.
    EXPECT_EQ(Http("POST", "/app", "ID=&NAME=Report&args=%7B%7D").Status, 500);
}

TEST_F(AppsOverHTTPTest, AnAskAnswersARequestId) {
    TDispatchClient client(Sockets->BoundSocketPort(), QStringLiteral("PC-ASK"));
    ASSERT_TRUE(V2Bool(
        client.Login(QStringLiteral("root"), SRootPassword)->Value(QStringLiteral("loginSuccess")), false));
    const TRef<TParameters> asked =
        client.Call(QStringLiteral("/ai/ask"), {{"input", QStringLiteral("answer:hi")}});
    const QString id = V2Str(asked->Value(QStringLiteral("reqid")));
    // The request ID is 32 upper-case hexadecimal digits; it also names the answer's file in the
    // temporary folder, which the wait below looks for.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(id).hasMatch())
        << id.toStdString();
    // The answer is there, but only for the session that asked.
    ASSERT_TRUE(Eventually(
        [&] { return QFile::exists(Environment().fTempDir + id + QStringLiteral(".ai.full.json")); }));
    // The same user logs in from another machine name, so what differs is the session and not the
    // user. As the answer's file exists by now, "not answered" cannot just mean that the question
    // came too early.
    TDispatchClient other(Sockets->BoundSocketPort(), QStringLiteral("PC-OTHER"));
    ASSERT_TRUE(V2Bool(
        other.Login(QStringLiteral("root"), SRootPassword)->Value(QStringLiteral("loginSuccess")), false));
    // The default of true makes a reply without the value "answered" fail the check instead of
    // passing as a refusal.
    EXPECT_FALSE(V2Bool(other.Call(QStringLiteral("/ai/answer"), {{"reqid", id}, {"full", false}})
                            ->Value(QStringLiteral("answered")),
                        true));
    EXPECT_TRUE(Eventually([&] {
        const TRef<TParameters> answer =
            client.Call(QStringLiteral("/ai/answer"), {{"reqid", id}, {"full", false}});
        return V2Bool(answer->Value(QStringLiteral("answered")), false);
    }));
    // The socket form finds the app by its ID with an empty name, and with "result" set the reply
    // carries the run's output.
    const TRef<TParameters> run = client.Call(
        QStringLiteral("/app"),
        {{"ID", SReportID}, {"NAME", QString()}, {"args", QStringLiteral("{}")}, {"result", true}});
    EXPECT_EQ(V2Str(run->Value(QStringLiteral("result"))),
              QStringLiteral("ran ") + SReportID + QStringLiteral(" with {}"));
    EXPECT_EQ(V2Str(client.Call(QStringLiteral("/app/*"))->Value(QStringLiteral("error"))),
              QStringLiteral("Request /app/AppName?param1=val1 is for REST API only"));
}

// Web apps and script modules stored as apps, on a server without a web root.
class WebAppsTest : public AppsOverHTTPTest {
protected:
    // Runs before SetUp, so the configuration is written without the WebRoot line.
    WebAppsTest() { WithWebRoot = false; }

    // An app with a current version whose files the test adds.
    QString AddWebApp(const QString& AID, const QString& AName) {
        // Keeps the ID at 32 characters: 28 from the start, "C1", and the last two. An app ID
        // ending in 0001 gives a version ending in C101. Apps that share their first 28 characters
        // need different last two.
        QString version = AID.left(28) + QStringLiteral("C1") + AID.right(2);
        AddApp(AID, AName);
        // Needs the record AddApp has just inserted; it makes the new version the current one. The
        // returned version is what AddFile takes.
        Sql(QStringLiteral("update SYS$DATA set VER = '%1' where ID = '%2'").arg(version, AID));
        Sql(QStringLiteral(
                "insert into SYS$DATA$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values ('%1', '%2', 1, 0, "
                "'%1', current_timestamp)")
                .arg(AID, version));
        return version;
    }
    // Counts the files in the runner's folder, for comparing before and after a request. It hides
    // the base fixture's Runs, which takes a suffix.
    int Runs() const { return int(QDir(RunnerDir + QStringLiteral("runs")).entryList(QDir::Files).size()); }
};

TEST_F(WebAppsTest, TheServerRootWebPathsAndModulesServeAppFilesOrRunTheApp) {
    AddFile(AddWebApp(QStringLiteral("E1000000000000000000000000000001"), QStringLiteral("WEB")),
            QStringLiteral("index.html"), "<p>web home</p>");
    const QString shop = QStringLiteral("E1000000000000000000000000000002");
    AddFile(AddWebApp(shop, QStringLiteral("WEB.shop")), QStringLiteral("index.html"), "<p>shop</p>");
    AddFile(AddWebApp(QStringLiteral("E1000000000000000000000000000003"), QStringLiteral("lib")),
            QStringLiteral("util.mjs"), "export const x = 1;");

    const THTTPResult home = Http("GET", "/");
    EXPECT_EQ(home.Body, QByteArray("<p>web home</p>"));
    EXPECT_EQ(Header(home, QStringLiteral("Cache-Control")), QStringLiteral("no-cache"));
    // Without its slash the app's start page is a redirect, so that its relative links resolve.
    const THTTPResult bare = Http("GET", "/web/shop");
    EXPECT_EQ(bare.Status, 301);
    EXPECT_EQ(Header(bare, QStringLiteral("Location")), QStringLiteral("/web/shop/"));
    EXPECT_EQ(Http("GET", "/web/shop/").Body, QByteArray("<p>shop</p>"));
    // The app has no file index.mjs, so this path runs the app instead of sending a file.
    const THTTPResult run = Http("GET", "/web/shop/index.mjs");
    EXPECT_TRUE(run.Body.startsWith("ran " + shop.toUtf8())) << run.Body.constData();

    // Taken after the run above, so that the comparison covers the module request alone.
    const int before = Runs();
    const THTTPResult module = Http("GET", "/module/lib/util.mjs");
    EXPECT_EQ(module.Body, QByteArray("export const x = 1;"));
    // 2592000 seconds are 30 days: a module may be kept by the client, unlike the start page
    // above.
    EXPECT_EQ(Header(module, QStringLiteral("Cache-Control")), QStringLiteral("max-age=2592000"));
    EXPECT_TRUE(Header(module, QStringLiteral("Content-Type")).contains(QStringLiteral("javascript")));
    EXPECT_EQ(Runs(), before);
}

TEST_F(WebAppsTest, WebAppsAndModulesNeedTheAccessRightOnTheApp) {
    WithdrawEveryonesAppAccess();
    AddFile(AddWebApp(QStringLiteral("E2000000000000000000000000000002"), QStringLiteral("WEB.shop")),
            QStringLiteral("x"), "shop file");
    AddUser(QStringLiteral("B0000000000000000000000000000091"), QStringLiteral("bob"),
            QStringLiteral("bob-pw"));
    // Three addresses of one app: its file as a module, its file as a web path, and the app's
    // short name at the root. Each has to check the right on the app.
    for (const QByteArray target : {"/module/WEB.shop/x", "/web/shop/x", "/shop"}) {
        SCOPED_TRACE(target.constData());
        const THTTPResult refused = Http("GET", target, {}, {}, "bob:bob-pw");
        EXPECT_EQ(refused.Status, 500);
        EXPECT_FALSE(refused.Body.contains("shop file"));
        EXPECT_TRUE(refused.Body.contains("right")) << refused.Body.constData();
    }
    // Root gets the file under an address refused to bob, which shows that the right made the
    // difference and not a wrong path.
    EXPECT_EQ(Http("GET", "/module/WEB.shop/x").Body, QByteArray("shop file"));
}

TEST_F(WebAppsTest, APathOutOfAPackedAppGetsThe404Handling) {
    // The whole app is one stored file without a name, a ZIP archive passed with flag 2; the path
    // after /web/packed/ is looked up among its entries.
    AddFile(AddWebApp(QStringLiteral("E3000000000000000000000000000003"), QStringLiteral("WEB.packed")),
            QString(), Bundle({{"index.html", "packed home"}, {"css/a.css", "a{}"}}), 2);
    EXPECT_EQ(Http("GET", "/web/packed/css/a.css").Body, QByteArray("a{}"));
    // The ".." parts climb above the app's own root. The log line checked below still has them, so
    // the path reaches the handling as it was sent.
    const THTTPResult escape = Http("GET", "/web/packed/../../x");
    EXPECT_EQ(escape.Status, 404);
    EXPECT_TRUE(DefaultLogText().contains(QStringLiteral("HTTP 404 ERROR GET /web/* /packed/../../x")));
}
