// The example web shop as a browser's requests meet it on the real server program: links that
// resolve (a web app or a folder asked for without its slash is redirected), the types of the
// answers, the login of a page and of the browser's dialog, and refusals that carry no statement.
#include "server/tests/e2e/WebShopE2ESupport.h"

namespace e2e {
namespace {

// Runs the example shop on a real server and checks over HTTP its redirects, content types, miss
// pages, login refusals and grants. SetUp writes the pages and fills fConfiguration before the
// base set-up, because Prepare appends those lines to the server's configuration file ahead of its
// start; the shop is installed afterwards, on the running server. A derived fixture gets a
// differently configured server by overriding ConfigurationLines alone. Get makes a new client for
// each request, so no session passes from one to the next; a test that needs a session keeps its
// own THttpClient, and grants go through fRoot.
class WebAppsE2ETest : public TWebShopTest {
protected:
    void SetUp() override {
        // The "ü" makes the page more than plain ASCII, so a miss page sent with damaged bytes
        // shows up in the test that compares its text.
        WriteFile(fPages.path() + QStringLiteral("/missing.html"),
                  "<!DOCTYPE html><p>Nothing here, Jürgen.</p>");
        QDir().mkpath(fPages.path() + QStringLiteral("/site/docs"));
        WriteFile(fPages.path() + QStringLiteral("/site/docs/index.html"), "<!DOCTYPE html><p>The docs</p>");
        // Called from SetUp and not from a constructor, so the virtual call reaches the derived
        // fixture's override.
        fConfiguration = ConfigurationLines();
        TWebShopTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // InstallShop would go on to use a server that may not be running.
        if (HasFatalFailure()) return;
        InstallShop();
    }
    // The doubled backslash writes a backslash and the letter n into the file, so both headers
    // stay in one configuration line; the plain \n at the end is what closes the line.
    virtual QByteArray ConfigurationLines() const {
        return "Web404=" + fPages.path().toUtf8() + "/missing.html\n" +
               "WebResponseHeaders=X-Shop-Test: one\\n X-Frame-Options: DENY\n";
    }
    TWebAnswer Get(const QByteArray& APath, const QByteArray& AUserPassword = {}) const {
        THttpClient client(Server->HttpPort, AUserPassword);
        return WebAnswerOf(client.Get(APath));
    }

    // GoogleTest makes a new fixture object for each test, so each one has its own folder, which
    // is removed along with the object.
    QTemporaryDir fPages;
};

class WebRootE2ETest : public WebAppsE2ETest {
protected:
    // Replaces the base's lines instead of adding to them: this server has neither the configured
    // miss page nor the extra response headers.
    QByteArray ConfigurationLines() const override { return "WebRoot=" + fPages.path().toUtf8() + "/site\n"; }
};

TEST_F(WebAppsE2ETest, AWebAppWithoutItsSlashIsRedirectedAndItsFilesComeWithTheirTypesByteForByte) {
    const QByteArray root = RootCredentials();
    // The slash belongs before the query: "/Shop?tab=1" becomes "/Shop/?tab=1", and the escaped
    // "%C3%84" must come back exactly as sent, not decoded. The third row keeps its /web prefix.
    const struct {
        const char* Path;
        const char* Location;
    } redirects[] = {
        {"/Shop", "/Shop/"},
        {"/Shop?tab=1&q=%C3%84pfel", "/Shop/?tab=1&q=%C3%84pfel"},
        {"/web/Shop", "/web/Shop/"},
    };
    for (const auto& r : redirects) {
        SCOPED_TRACE(r.Path);
        // The check relies on the client handing back the 301 itself; had it followed the
        // Location, the status would be that of the target page.
        const TWebAnswer moved = Get(r.Path, root);
        EXPECT_EQ(moved.Status, 301);
        EXPECT_EQ(moved.Header("Location"), QByteArray(r.Location));
        EXPECT_EQ(moved.Header("Content-Type"), "text/plain; charset=utf-8");
    }
    // A file, a path of no app and an app without a start file are not pages to redirect.
    EXPECT_EQ(Get("/Shop/style.css", root).Status, 200);
    // Only the absence of a redirect is checked here; the status is left open.
    EXPECT_FALSE(Get("/NoSuchShop", root).Has("Location"));

    const struct {
        const char* Name;
        const char* Type;
    } files[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"style.css", "text/css; charset=utf-8"},
        {"shop.js", "text/javascript; charset=utf-8"},
        {"logo.png", "image/png"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.Name);
        const TWebAnswer file = Get("/Shop/" + QByteArray(f.Name), root);
        EXPECT_EQ(file.Status, 200);
        EXPECT_EQ(file.Header("Content-Type"), QByteArray(f.Type));
        // The comparison is with the file in the repository, so a byte changed by either the
        // installation or the delivery fails the test.
        EXPECT_EQ(file.Body, ShopFile(QLatin1String(f.Name)));
        // The configured headers go with every answer, the second without its leading blank.
        EXPECT_EQ(file.Header("X-Shop-Test"), "one");
        EXPECT_EQ(file.Header("X-Frame-Options"), "DENY");
    }
    EXPECT_EQ(Get("/Shop/", root).Body, ShopFile(QStringLiteral("index.html")));
}

TEST_F(WebAppsE2ETest, AMissPageIsTheConfiguredOneAndAMissingFileIsPlainText) {
    const QByteArray root = RootCredentials();
    // Both addresses name files the shop does not have and differ only in their ending: .html
    // brings the configured page, .png the short text. The status stays 404 in both cases.
    const TWebAnswer page = Get("/Shop/gone.html", root);
    EXPECT_EQ(page.Status, 404);
    EXPECT_EQ(page.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(QString::fromUtf8(page.Body), QStringLiteral("<!DOCTYPE html><p>Nothing here, Jürgen.</p>"));
    const TWebAnswer picture = Get("/Shop/gone.png", root);
    EXPECT_EQ(picture.Status, 404);
    EXPECT_EQ(picture.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(picture.Body, "404 Not Found");
}

TEST_F(WebRootE2ETest, AFolderOfTheWebRootWithoutItsSlashIsRedirectedAndTheAppsStayUnderWeb) {
    const QByteArray root = RootCredentials();
    const TWebAnswer moved = Get("/docs?v=2", root);
    EXPECT_EQ(moved.Status, 301);
    EXPECT_EQ(moved.Header("Location"), "/docs/?v=2");
    // The target of the redirect answers with the folder's index.html, which SetUp wrote below
    // /site.
    const TWebAnswer folder = Get("/docs/", root);
    EXPECT_EQ(folder.Status, 200);
    EXPECT_EQ(folder.Body, "<!DOCTYPE html><p>The docs</p>");
    // The web root serves "/" alone; the web apps answer below /web/, the apps below /app/.
    EXPECT_EQ(Get("/web/Shop", root).Header("Location"), "/web/Shop/");
    EXPECT_EQ(Get("/web/Shop/logo.png", root).Body, ShopFile(QStringLiteral("logo.png")));
    const TWebAnswer items = Get("/app/Shop/Items", root);
    EXPECT_EQ(items.Status, 200);
    EXPECT_EQ(items.Header("Content-Type"), "application/json; charset=utf-8");
}

TEST_F(WebAppsE2ETest, AFormLoginsRefusalAndASessionsRequestsAskForNoBasicLogin) {
    AddKasse();
    // The assertions inside AddKasse leave only AddKasse, so the test has to stop itself here when
    // the user or a grant is missing.
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray wrongForm =
        Form({{"username", QStringLiteral("kasse")}, {"password", QStringLiteral("wrong")}});
    THttpClient page(Server->HttpPort);
    // The session lives in the cookie. Without keeping it, the call for the items after the login
    // would arrive as a stranger's.
    page.KeepCookies();
    const TWebAnswer refused = WebAnswerOf(page.Post("/login", wrongForm));
    EXPECT_EQ(refused.Status, 401);
    EXPECT_FALSE(refused.Has("WWW-Authenticate"));
    // The body is a JSON string, so the quotation marks are part of the expected bytes.
    EXPECT_EQ(refused.Body, "\"You entered the wrong password or user name!\"");

    // The page logs in, then its login fails: its session's next call is refused without the dialog.
    const QByteArray rightForm = Form({{"username", QStringLiteral("kasse")}, {"password", SKassePassword}});
    ASSERT_EQ(page.Post("/login", rightForm).Status, 200);
    EXPECT_EQ(page.Get("/app/Shop/Items").Status, 200);
    // The same client had just read the items with 200. The 401 that follows shows that a failed
    // login also ends the session already open.
    EXPECT_EQ(WebAnswerOf(page.Post("/login", wrongForm)).Status, 401);
    const TWebAnswer after = WebAnswerOf(page.Get("/app/Shop/Items"));
    EXPECT_EQ(after.Status, 401);
    EXPECT_FALSE(after.Has("WWW-Authenticate"));

    // A browser without a session, and one whose Basic login is wrong, get the challenge.
    for (const QByteArray& credentials : {QByteArray(), QByteArray("kasse:wrong")}) {
        SCOPED_TRACE(credentials.toStdString());
        const TWebAnswer asked = Get("/Shop/", credentials);
        EXPECT_EQ(asked.Status, 401);
        EXPECT_EQ(asked.Header("WWW-Authenticate"), "Basic realm=\"Quorvane\"");
    }
    // The same address with the right password answers 200, so the two refusals above came from
    // the credentials and not from the path.
    EXPECT_EQ(Get("/Shop/", "kasse:" + SKassePassword.toUtf8()).Status, 200);
}

TEST_F(WebAppsE2ETest, AGrantToAnonymousIsRefusedWithATextAndNoAnswerCarriesAStatement) {
    AddKasse();
    ASSERT_FALSE(HasFatalFailure());
    // The first row names anonymous as the grantee, the second only within the list of an existing
    // grantee, so both ways in are covered. The third gets past that check and fails in the
    // database, where just the beginning of the text is fixed.
    const struct {
        const char* Name;
        QString Grantee;
        QString ACL;
        QString Text;
    } rows[] = {
        {"the anonymous user's id", QStringLiteral("0000000000000000000000000000000B"),
         QStringLiteral("anonymous:x"),
         QStringLiteral(
             "The built-in user anonymous cannot be granted rights: a visitor without a login is asked "
             "to log in wherever a right is needed. Grant the right to a user or a group.")},
        {"anonymous in the list", SKasseID, QStringLiteral("kasse:x;anonymous:x"),
         QStringLiteral(
             "The built-in user anonymous cannot be granted rights: a visitor without a login is asked "
             "to log in wherever a right is needed. Grant the right to a user or a group.")},
        {"a grantee that does not exist", QStringLiteral("A00000000000000000000000000000FF"),
         QStringLiteral("kasse:x"), QStringLiteral("The database refused the request: ")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const THttpAnswer answer = fRoot->Post("/right/grant", Form({{"CLASS", QStringLiteral("SYS$APP")},
                                                                     {"ID", SShopItemsAppID},
                                                                     {"GRANTEE", row.Grantee},
                                                                     {"ACL", row.ACL}}));
        EXPECT_EQ(answer.Status, 500);
        // The database's reason follows the refusal; its statement never does.
        EXPECT_TRUE(QJsonDocument::fromJson("[" + answer.Body + "]").array().at(0).toString().startsWith(row.Text))
            << answer.Body.toStdString();
        for (const char* statement : {"insert", "values (", "Error executing"})
            EXPECT_FALSE(answer.Body.toLower().contains(QByteArray(statement).toLower()))
                << answer.Body.toStdString();
    }
    // Over the socket protocol alike.
    const auto socket = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const TRef<TParameters> refused = socket->Call(
        QStringLiteral("/right/grant"), {{"CLASS", QStringLiteral("SYS$APP")},
                                         {"ID", SShopItemsAppID},
                                         {"GRANTEE", QStringLiteral("A00000000000000000000000000000FF")},
                                         {"ACL", QStringLiteral("kasse:x")}});
    EXPECT_FALSE(Succeeded(*refused));
    EXPECT_TRUE(ErrorOf(*refused).startsWith(rows[2].Text)) << ErrorOf(*refused).toStdString();
    EXPECT_FALSE(ErrorOf(*refused).contains(QLatin1String("insert"), Qt::CaseInsensitive));
    // The refusals lost nothing: kasse still runs the app.
    EXPECT_EQ(THttpClient(Server->HttpPort, "kasse:" + SKassePassword.toUtf8()).Get("/app/Shop/Items").Status,
              200);
    // The statement is in the log.
    EXPECT_TRUE(AllLogs(*Server).contains("insert into SYS$GRANTEE_RIGHTS"));
}

TEST_F(WebAppsE2ETest, AGrantReplacesTheWholeListSoTwoUsersAreGrantedWithBothNamed) {
    AddKasse();
    ASSERT_FALSE(HasFatalFailure());
    const QString gastID = QStringLiteral("A00000000000000000000000000000C2");
    ASSERT_EQ(AddUserOverHttp(*fRoot, gastID, QStringLiteral("gast"), QStringLiteral("Gast"),
                              QStringLiteral("Gast-Pw-1"))
                  .Status,
              200);
    // The class right is a list that is replaced too, so kasse is named again beside gast.
    ASSERT_EQ(Grant(QStringLiteral("WS_ITEM"), SClassObject, gastID, QStringLiteral("kasse:c,w;gast:c,w")),
              200);
    // Yields the status of running the app as the given user. A user who logs in correctly but
    // lacks the right gets 500 here, not the 401 of a failed login.
    const auto runs = [&](const QByteArray& AUserPassword) {
        return THttpClient(Server->HttpPort, AUserPassword).Get("/app/Shop/Items").Status;
    };
    // "gast:x" alone would have left kasse without the right to run the app.
    ASSERT_EQ(Grant(QStringLiteral("SYS$APP"), SShopItemsAppID, gastID, QStringLiteral("gast:x")), 200);
    EXPECT_EQ(runs("gast:Gast-Pw-1"), 200);
    EXPECT_EQ(runs("kasse:" + SKassePassword.toUtf8()), 500);
    // Named both, each grantee's grant keeps the other's entry.
    ASSERT_EQ(Grant(QStringLiteral("SYS$APP"), SShopItemsAppID, SKasseID, QStringLiteral("kasse:x;gast:x")),
              200);
    EXPECT_EQ(runs("gast:Gast-Pw-1"), 200);
    EXPECT_EQ(runs("kasse:" + SKassePassword.toUtf8()), 200);
}

} // namespace
} // namespace e2e
