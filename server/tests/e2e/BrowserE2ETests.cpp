// The example web shop in Debian's Chromium, headless, driven over its DevTools protocol (a
// WebSocket) as a user meets it: the shop asked for without its slash, the browser's login dialog
// answered, the page with its style sheet, picture and script, the items from the app, the form
// that adds one, the shop's login page with a wrong and a right password, and a missing page. Each
// step checks what the browser shows (the DOM), what it logged and which answers it got, and what
// the server holds.
#include "server/tests/e2e/WebShopE2ESupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <unistd.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonValue& AValue, std::ostream* AOut) {
    *AOut << QJsonDocument(QJsonArray{AValue}).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

namespace e2e {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;

// One headless browser with a profile of its own, its DevTools connection and one page. Requests
// of the page pass through the protocol's fetch domain, so that the browser's login dialog is
// answered here: with the credentials set, or cancelled without them.
class TBrowser {
public:
    struct TAnswer {
        QString Url;
        int Status = 0;
        QString MimeType;
        QString ContentType;
        QString Location;
    };

    static QString Program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    bool Start(QString& AError) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The sanitizers of this test's build are no part of the browser.
        for (const char* name :
             {"LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
            environment.remove(QLatin1String(name));
        fProcess.setProcessEnvironment(environment);
        fProcess.setProcessChannelMode(QProcess::MergedChannels);
        QStringList arguments{QStringLiteral("--headless=new"),
                              QStringLiteral("--remote-debugging-port=0"),
                              QStringLiteral("--user-data-dir=") + fProfile.path(),
                              QStringLiteral("--no-first-run"),
                              QStringLiteral("--disable-gpu"),
                              QStringLiteral("--disable-quic"),
                              QStringLiteral("--disable-background-networking"),
                              QStringLiteral("--disable-component-update"),
                              QStringLiteral("--disable-sync"),
                              QStringLiteral("about:blank")};
        // As root the browser starts only without its sandbox.
        if (geteuid() == 0) arguments.prepend(QStringLiteral("--no-sandbox"));
        fProcess.start(Program(), arguments);
        if (!fProcess.waitForStarted(10000)) {
            AError = QStringLiteral("chromium did not start");
            return false;
        }
        const QString portFile = fProfile.path() + QStringLiteral("/DevToolsActivePort");
        QStringList lines;
        for (int i = 0; i < 300 && lines.size() < 2; ++i) {
            fProcess.waitForReadyRead(100);
            lines = QString::fromUtf8(ReadFile(portFile)).split(u'\n', Qt::SkipEmptyParts);
        }
        if (lines.size() < 2) {
            AError = QStringLiteral("chromium wrote no DevToolsActivePort: ") +
                     QString::fromUtf8(fProcess.readAll());
            return false;
        }
        asio::ip::tcp::resolver resolver(fIO);
        asio::connect(fSocket.next_layer(), resolver.resolve("127.0.0.1", lines[0].toStdString()));
        // A browser that stops answering fails the step instead of holding the test.
        const timeval limit{30, 0};
        setsockopt(fSocket.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        fSocket.handshake("127.0.0.1:" + lines[0].toStdString(), lines[1].toStdString());
        const QJsonObject target = Call(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}});
        const QJsonObject attached =
            Call(QStringLiteral("Target.attachToTarget"),
                 {{"targetId", target.value(QStringLiteral("targetId"))}, {"flatten", true}});
        fSession = attached.value(QStringLiteral("sessionId")).toString();
        for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"})
            Call(QLatin1String(domain), {}, true);
        Call(QStringLiteral("Fetch.enable"),
             {{"handleAuthRequests", true}, {"patterns", QJsonArray{QJsonObject{{"urlPattern", "*"}}}}},
             true);
        return !fSession.isEmpty();
    }
    ~TBrowser() {
        beast::error_code ignored;
        fSocket.next_layer().close(ignored);
        fProcess.terminate();
        if (!fProcess.waitForFinished(5000)) fProcess.kill();
        fProcess.waitForFinished(5000);
    }

    // What the browser's login dialog is answered with; empty: it is cancelled.
    QString BasicUser;
    QString BasicPassword;
    // The dialogs the browser would have shown, by the address that asked; the answers it got; what
    // the page logged as an error or threw.
    QStringList Dialogs;
    std::vector<TAnswer> Answers;
    QStringList Errors;

    void Navigate(const QString& AUrl) { Call(QStringLiteral("Page.navigate"), {{"url", AUrl}}, true); }

    // The value of the expression once the condition holds in the page (both JavaScript), or null
    // after the time; a page that is replaced while it is waited for is asked again.
    QJsonValue WaitFor(const QString& ACondition, const QString& AValue, int AMilliseconds = 15000) {
        const QString script =
            QStringLiteral(
                "new Promise((resolve) => { const end = Date.now() + %1; const tick = () => { "
                "let ok = false; try { ok = document.readyState === 'complete' && (%2); } catch (e) {} "
                "if (ok) resolve(%3); else if (Date.now() > end) resolve(null); else setTimeout(tick, 50); "
                "}; tick(); })")
                .arg(AMilliseconds)
                .arg(ACondition, AValue);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
        for (;;) {
            const QJsonObject result =
                Call(QStringLiteral("Runtime.evaluate"),
                     {{"expression", script}, {"awaitPromise", true}, {"returnByValue", true}}, true);
            if (!result.contains(QStringLiteral("exceptionDetails")) &&
                result.contains(QStringLiteral("result")))
                return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
            if (std::chrono::steady_clock::now() > deadline) return QJsonValue::Null;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    QJsonValue Evaluate(const QString& AExpression) { return WaitFor(QStringLiteral("true"), AExpression); }

    // The last answer the page got for a URL that ends with the text.
    const TAnswer* AnswerFor(const QString& AEnd) const {
        for (auto it = Answers.rbegin(); it != Answers.rend(); ++it)
            if (it->Url.endsWith(AEnd)) return &*it;
        return nullptr;
    }

private:
    // A command, answered while the events before its answer are taken in; its result (an error
    // answer gives an object with "exceptionDetails").
    QJsonObject Call(const QString& AMethod, const QJsonObject& AParams, bool AInPage = false) {
        const int id = ++fLastID;
        QJsonObject message{{"id", id}, {"method", AMethod}, {"params", AParams}};
        if (AInPage) message.insert(QStringLiteral("sessionId"), fSession);
        Send(message);
        for (;;) {
            beast::flat_buffer buffer;
            fSocket.read(buffer);
            const QJsonObject in =
                QJsonDocument::fromJson(
                    QByteArray(static_cast<const char*>(buffer.data().data()), qsizetype(buffer.size())))
                    .object();
            if (in.value(QStringLiteral("id")).toInt() == id) {
                if (in.contains(QStringLiteral("error")))
                    return {{"exceptionDetails", in.value(QStringLiteral("error"))}};
                return in.value(QStringLiteral("result")).toObject();
            }
            Take(in);
        }
    }
    void Send(const QJsonObject& AMessage) {
        const QByteArray text = QJsonDocument(AMessage).toJson(QJsonDocument::Compact);
        fSocket.write(asio::buffer(text.constData(), size_t(text.size())));
    }
    void Take(const QJsonObject& AEvent) {
        const QString method = AEvent.value(QStringLiteral("method")).toString();
        const QJsonObject params = AEvent.value(QStringLiteral("params")).toObject();
        const QString request = params.value(QStringLiteral("requestId")).toString();
        if (method == QLatin1String("Fetch.requestPaused")) {
            SendInPage(QStringLiteral("Fetch.continueRequest"), {{"requestId", request}});
        } else if (method == QLatin1String("Fetch.authRequired")) {
            Dialogs
                << params.value(QStringLiteral("request")).toObject().value(QStringLiteral("url")).toString();
            QJsonObject answer{{"response", BasicUser.isEmpty() ? "CancelAuth" : "ProvideCredentials"}};
            if (!BasicUser.isEmpty()) {
                answer.insert(QStringLiteral("username"), BasicUser);
                answer.insert(QStringLiteral("password"), BasicPassword);
            }
            SendInPage(QStringLiteral("Fetch.continueWithAuth"),
                       {{"requestId", request}, {"authChallengeResponse", answer}});
        } else if (method == QLatin1String("Network.responseReceived")) {
            Keep(params.value(QStringLiteral("response")).toObject());
        } else if (method == QLatin1String("Network.requestWillBeSent") &&
                   params.contains(QStringLiteral("redirectResponse"))) {
            // A redirect's answer comes with the request it leads to.
            Keep(params.value(QStringLiteral("redirectResponse")).toObject());
        } else if (method == QLatin1String("Log.entryAdded")) {
            const QJsonObject entry = params.value(QStringLiteral("entry")).toObject();
            if (entry.value(QStringLiteral("level")).toString() == QLatin1String("error"))
                Errors << entry.value(QStringLiteral("text")).toString() + u' ' +
                              entry.value(QStringLiteral("url")).toString();
        } else if (method == QLatin1String("Runtime.exceptionThrown")) {
            Errors << params.value(QStringLiteral("exceptionDetails"))
                          .toObject()
                          .value(QStringLiteral("text"))
                          .toString();
        } else if (method == QLatin1String("Runtime.consoleAPICalled") &&
                   params.value(QStringLiteral("type")).toString() == QLatin1String("error")) {
            Errors << QJsonDocument(params.value(QStringLiteral("args")).toArray())
                          .toJson(QJsonDocument::Compact);
        }
    }
    void Keep(const QJsonObject& AResponse) {
        const QJsonObject headers = AResponse.value(QStringLiteral("headers")).toObject();
        TAnswer answer{AResponse.value(QStringLiteral("url")).toString(),
                       AResponse.value(QStringLiteral("status")).toInt(),
                       AResponse.value(QStringLiteral("mimeType")).toString(), QString(), QString()};
        for (auto it = headers.begin(); it != headers.end(); ++it) {
            if (it.key().compare(u"Content-Type", Qt::CaseInsensitive) == 0)
                answer.ContentType = it.value().toString();
            if (it.key().compare(u"Location", Qt::CaseInsensitive) == 0)
                answer.Location = it.value().toString();
        }
        Answers.push_back(answer);
    }
    // A command whose answer is not waited for (the answer is read, and skipped, later).
    void SendInPage(const QString& AMethod, const QJsonObject& AParams) {
        Send({{"id", ++fLastID}, {"method", AMethod}, {"params", AParams}, {"sessionId", fSession}});
    }

    QTemporaryDir fProfile;
    QProcess fProcess;
    asio::io_context fIO;
    beast::websocket::stream<asio::ip::tcp::socket> fSocket{fIO};
    QString fSession;
    int fLastID = 0;
};

class BrowserE2ETest : public TWebShopTest {
protected:
    void SetUp() override {
        if (TBrowser::Program().isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs Debian's chromium)";
        WriteFile(fPages.path() + QStringLiteral("/missing.html"),
                  "<!DOCTYPE html><title>Missing</title><p id=\"missing\">Nothing here, Jürgen.</p>");
        fConfiguration = "Web404=" + fPages.path().toUtf8() + "/missing.html\n";
        TWebShopTest::SetUp();
        if (HasFatalFailure()) return;
        InstallShop();
        AddKasse();
    }
    QString Url(const QString& APath) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Server->HttpPort).arg(APath);
    }

    QTemporaryDir fPages;
};

TEST_F(BrowserE2ETest, TheShopWorksInTheBrowserFromItsLinksToItsLoginPage) {
    ASSERT_FALSE(HasFatalFailure());
    // One item the administrator added, with text beyond ASCII.
    ASSERT_EQ(fRoot
                  ->Send("POST", "/app/Shop/Items", R"({"title":"Kaffee für Zwölf","price":12})",
                         "application/json")
                  .Status,
              200);
    TBrowser browser;
    QString error;
    ASSERT_TRUE(browser.Start(error)) << error.toStdString();
    const QString rows =
        QStringLiteral("[...document.querySelectorAll('#items tbody tr')].map(r => r.innerText)");

    // The shop without its slash: the dialog asks for the login, the answer sends the browser to
    // the folder, and every relative link of the page resolves.
    browser.BasicUser = QStringLiteral("kasse");
    browser.BasicPassword = SKassePassword;
    browser.Navigate(Url(QStringLiteral("/Shop?from=start")));
    EXPECT_EQ(browser.WaitFor(QStringLiteral("document.querySelectorAll('#items tbody tr').length === 1"),
                              QStringLiteral("location.pathname + location.search")),
              QStringLiteral("/Shop/?from=start"));
    EXPECT_EQ(browser.Dialogs.size(), 1) << browser.Dialogs.join(u' ').toStdString();
    EXPECT_EQ(browser.Evaluate(QStringLiteral("getComputedStyle(document.querySelector('h1')).color")),
              QStringLiteral("rgb(0, 102, 153)"));
    EXPECT_EQ(browser.Evaluate(QStringLiteral("document.getElementById('logo').naturalWidth")), 48);
    const struct {
        const char* End;
        int Status;
        const char* Type;
    } answers[] = {
        {"/Shop?from=start", 301, "text/plain; charset=utf-8"}, // Location: /Shop/?from=start
        {"/Shop/?from=start", 200, "text/html; charset=utf-8"},
        {"/Shop/style.css", 200, "text/css; charset=utf-8"},
        {"/Shop/shop.js", 200, "text/javascript; charset=utf-8"},
        {"/Shop/logo.png", 200, "image/png"},
        {"/app/Shop/Items", 200, "application/json; charset=utf-8"},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.End);
        const TBrowser::TAnswer* answer = browser.AnswerFor(QLatin1String(a.End));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer->Status, a.Status);
        EXPECT_EQ(answer->ContentType, QLatin1String(a.Type));
    }
    EXPECT_EQ(browser.Evaluate(rows).toArray(), QJsonArray{QStringLiteral("Kaffee für Zwölf\t12")});
    EXPECT_TRUE(browser.Errors.isEmpty()) << browser.Errors.join(u'\n').toStdString();

    // The form adds an item: the page shows it, and the server holds it with kasse as its creator.
    browser.Evaluate(
        QStringLiteral("(() => { const f = document.getElementById('add'); f.title.value = 'Tee – grün'; "
                       "f.price.value = '4'; f.requestSubmit(); return true; })()"));
    EXPECT_EQ(
        browser.WaitFor(QStringLiteral("document.getElementById('message').textContent.startsWith('Added')"),
                        QStringLiteral("document.getElementById('message').textContent")),
        QStringLiteral("Added Tee – grün"));
    EXPECT_EQ(browser.Evaluate(rows).toArray(),
              (QJsonArray{QStringLiteral("Kaffee für Zwölf\t12"), QStringLiteral("Tee – grün\t4")}));
    const QMap<QString, QString> stored = StoredItems();
    EXPECT_EQ(stored.value(QStringLiteral("Tee – grün")), SKasseID);
    EXPECT_EQ(stored.value(QStringLiteral("Kaffee für Zwölf")),
              QStringLiteral("00000000000000000000000000000001"));

    // The shop's login page: a wrong password shows the server's text on the page, with no dialog
    // over it; the right one opens the shop in the new session.
    browser.BasicUser.clear();
    browser.Navigate(Url(QStringLiteral("/Shop/login.html")));
    const QString logIn = QStringLiteral("(() => { const f = document.getElementById('login'); "
                                         "f.username.value = 'kasse'; f.password.value = '%1'; "
                                         "f.requestSubmit(); return true; })()");
    ASSERT_EQ(browser.WaitFor(QStringLiteral("!!document.getElementById('login')"), QStringLiteral("true")),
              true);
    browser.Evaluate(logIn.arg(QStringLiteral("wrong")));
    EXPECT_EQ(browser.WaitFor(QStringLiteral("document.getElementById('message').textContent !== ''"),
                              QStringLiteral("document.getElementById('message').textContent")),
              QStringLiteral("You entered the wrong password or user name!"));
    EXPECT_EQ(browser.Dialogs.size(), 1) << browser.Dialogs.join(u' ').toStdString();
    const TBrowser::TAnswer* refused = browser.AnswerFor(QStringLiteral("/login"));
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(refused->Status, 401);
    browser.Evaluate(logIn.arg(SKassePassword));
    EXPECT_EQ(browser.WaitFor(QStringLiteral("location.pathname === '/Shop/' && "
                                             "document.querySelectorAll('#items tbody tr').length === 2"),
                              QStringLiteral("document.title")),
              QStringLiteral("Shop"));
    EXPECT_EQ(browser.Dialogs.size(), 1) << browser.Dialogs.join(u' ').toStdString();

    // A missing page: the configured page, with its status.
    browser.Navigate(Url(QStringLiteral("/Shop/gone.html")));
    EXPECT_EQ(browser.WaitFor(QStringLiteral("!!document.getElementById('missing')"),
                              QStringLiteral("document.getElementById('missing').textContent")),
              QStringLiteral("Nothing here, Jürgen."));
    const TBrowser::TAnswer* missing = browser.AnswerFor(QStringLiteral("/Shop/gone.html"));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Status, 404);
    EXPECT_EQ(missing->ContentType, QStringLiteral("text/html; charset=utf-8"));
}

} // namespace
} // namespace e2e
