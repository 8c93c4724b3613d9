// Tests of the HTTP front end: unknown paths and methods, bodies, limits, the session cookie,
// forwarded addresses, kept records.
#include "Communication/tests/ServerTestKit.h"

#include "Common/Common.Crypto.h"

#include <QDateTime>
#include <QFileInfo>

using namespace ServerTestKit;

namespace {

class HTTPFrontEnd : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        TTestServerConnection::AcceptLogin(QString(), QString());
        Server->Start();
    }
    std::unique_ptr<TTCPConnection> Open() { return Plain(SocketPort()); }
    THTTPAnswer Ask(const QByteArray& request) {
        std::unique_ptr<TTCPConnection> connection = Open();
        return Exchange(*connection, request);
    }
    static QString SessionCookie(const THTTPAnswer& answer) { return answer.Header("Set-Cookie"); }
    static QByteArray CookieValue(const THTTPAnswer& answer) {
        return SessionCookie(answer).section(u';', 0, 0).section(u'=', 1).toLatin1();
    }
    TSocketServerConnection* HTTPRecord(const QByteArray& cookieValue) {
        for (TSocketServerConnection* record : Server->Connections().ToArray())
            if (record->GetIsHTTP() && record->GetServerConnectionID() == cookieValue.toLongLong())
                return record;
        return nullptr;
    }
};

QByteArray Basic(const char* credentials) {
    return "Authorization: Basic " + QByteArray(credentials).toBase64() + "\r\n";
}

} // namespace

TEST_F(HTTPFrontEnd, UnknownPathsAndUnprocessedMethods) {
    // Only a path without the leading "/" misses every row, the "/*" row included.
    const THTTPAnswer unknown = Ask("GET nothing HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(unknown.Status, 404);
    EXPECT_EQ(unknown.Body, QByteArray("\"nothing is unknown request\""));
    EXPECT_EQ(unknown.Header("Connection"), QStringLiteral("close"));
    EXPECT_EQ(unknown.Header("Content-Type"), QStringLiteral("application/json; charset=utf-8"));

    // A DELETE on a connection that is bound already is not processed: "200 OK" and no length,
    // so the connection ends the body.
    std::unique_ptr<TTCPConnection> connection = Open();
    EXPECT_EQ(Exchange(*connection, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
    const THTTPAnswer deleted = Exchange(*connection, "DELETE /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(deleted.Status, 200);
    EXPECT_EQ(deleted.Body, QByteArray("200 OK"));
    EXPECT_EQ(deleted.Header("Content-Type"), QStringLiteral("text/plain; charset=utf-8"));
    EXPECT_FALSE(deleted.Headers.Has(u"Content-Length"));
    EXPECT_TRUE(deleted.Closed);

    const THTTPAnswer options = Ask("OPTIONS /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(options.Status, 200);
    EXPECT_EQ(options.Header("Content-Length"), QStringLiteral("0"));
    EXPECT_EQ(options.Header("Content-Type"), QStringLiteral("text/plain; charset=utf-8"));
}

TEST_F(HTTPFrontEnd, BodiesChunkedContinuedAndRefused) {
    // The chunks 4, 3 and 0 give the seven bytes of {"a":1}; the trailer line is dropped.
    const THTTPAnswer chunked = Ask("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                    "Transfer-Encoding: chunked\r\n\r\n4;ext=1\r\n{\"a\"\r\n3\r\n:1}\r\n0\r\n"
                                    "X-Trailer: dropped\r\n\r\n");
    EXPECT_EQ(chunked.Status, 200);
    EXPECT_TRUE(chunked.Body.contains("\"a\": 1")) << chunked.Body.constData();

    // "Expect: 100-continue" with no body yet: the interim line comes first.
    std::unique_ptr<TTCPConnection> connection = Open();
    const QByteArray head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: 7\r\nExpect: 100-continue\r\n\r\n";
    connection->Write(head.constData(), head.size());
    EXPECT_EQ(ReadAnswer(*connection).StatusLine, QByteArray("HTTP/1.1 100 Continue"));
    const THTTPAnswer continued = Exchange(*connection, "{\"b\":2}");
    EXPECT_EQ(continued.Status, 200);
    EXPECT_TRUE(continued.Body.contains("\"b\": 2"));

    struct TCase {
        const char* Request;
        int Status;
    };
    const TCase refused[] = {
        {"GET /echo HTTP/1.1\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nExpect: something\r\nContent-Length: 1\r\n\r\n", 417},
        {"POST /echo HTTP/1.1\r\nHost: x\r\n\r\nbody without length", 411},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 400},
        {"POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.Request);
        const THTTPAnswer answer = Ask(c.Request);
        EXPECT_EQ(answer.Status, c.Status);
        EXPECT_EQ(answer.Header("Connection"), QStringLiteral("close"));
    }
    // An HTTP/1.0 request needs no Host.
    EXPECT_EQ(Ask("GET /echo HTTP/1.0\r\n\r\n").Status, 200);
}

TEST_F(HTTPFrontEnd, LimitsOfLinesHeadersAndBodies) {
    Server->SetMaxRequestBodySize(100);
    // A body beyond the limit is refused before it is sent, even when the client waits for 100.
    std::unique_ptr<TTCPConnection> connection = Open();
    const QByteArray head = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n"
                            "Expect: 100-continue\r\n\r\n";
    connection->Write(head.constData(), head.size());
    const THTTPAnswer tooLarge = ReadAnswer(*connection, true);
    EXPECT_EQ(tooLarge.Status, 413);
    const THTTPAnswer chunkedTooLarge = Ask("POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                            "\r\n80\r\n" +
                                            QByteArray(128, 'a') + "\r\n0\r\n\r\n");
    EXPECT_EQ(chunkedTooLarge.Status, 413);

    EXPECT_EQ(Ask("GET /" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n").Status, 414);
    EXPECT_EQ(Ask("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n").Status, 431);

    // 1024 header lines pass; one more ends the connection unanswered.
    QByteArray many = "GET /echo HTTP/1.1\r\nHost: x\r\n";
    for (int i = 1; i < 1024; ++i)
        many += "X-" + QByteArray::number(i) + ": v\r\n";
    EXPECT_EQ(Ask(many + "\r\n").Status, 200);
    std::unique_ptr<TTCPConnection> tooMany = Open();
    const QByteArray request = many + "X-last: v\r\n\r\n";
    tooMany->Write(request.constData(), request.size());
    EXPECT_TRUE(ClosedWithoutAnswer(*tooMany));
    // A request line without its version is no request: no answer either.
    std::unique_ptr<TTCPConnection> broken = Open();
    broken->Write("GET /nothing\r\n\r\n", 16);
    EXPECT_TRUE(ClosedWithoutAnswer(*broken));
}

TEST_F(HTTPFrontEnd, SessionCookieLoginAndReuse) {
    TTestServerConnection::ClearLogins();
    TTestServerConnection::AcceptLogin(QStringLiteral("alice"), QStringLiteral("secret"));
    TTestServerConnection::AcceptLogin(QStringLiteral("bob"), QStringLiteral("builder"));
    // Anonymous may not log in here: 401 with the text in double quotes, and the connection closes.
    const THTTPAnswer anonymous = Ask("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(anonymous.Status, 401);
    EXPECT_EQ(anonymous.Body, QByteArray("\"Unsupported authorization scheme.\""));

    // A planted cookie does not choose the record's id; the login issues a cookie of its own.
    const QByteArray planted = "Cookie: IDHTTPSESSIONID=1234567\r\n";
    const THTTPAnswer first =
        Ask("GET /echo HTTP/1.1\r\nHost: x\r\n" + planted + Basic("alice:secret") + "\r\n");
    ASSERT_EQ(first.Status, 200);
    const QString cookie = SessionCookie(first);
    EXPECT_TRUE(cookie.startsWith(QStringLiteral("IDHTTPSESSIONID=")));
    EXPECT_FALSE(cookie.startsWith(QStringLiteral("IDHTTPSESSIONID=1234567;")));
    EXPECT_TRUE(cookie.contains(QStringLiteral("; Path=/")));
    EXPECT_TRUE(cookie.contains(QStringLiteral("; HttpOnly")));
    EXPECT_TRUE(cookie.contains(QStringLiteral("; SameSite=Lax")));
    EXPECT_FALSE(cookie.contains(QStringLiteral("Secure")));
    const QByteArray id = CookieValue(first);
    TSocketServerConnection* record = HTTPRecord(id);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetComputer(), QStringLiteral("Web"));
    EXPECT_EQ(record->ApplicationType(), QStringLiteral("web"));
    EXPECT_EQ(record->DataSerializationFormat(), dsfJson);
    // The client's loopback peer is a trusted proxy, so its forwarded address counts.
    EXPECT_EQ(record->IPAddress(), QStringLiteral("127.0.0.1"));

    // The cookie alone finds the logged-in record again, without a new login.
    const THTTPAnswer again =
        Ask("GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=" + id + "\r\n\r\n");
    EXPECT_EQ(again.Status, 200);
    EXPECT_EQ(CookieValue(again), id);

    // Another user's credentials log in anew on the same record, under a new cookie.
    const THTTPAnswer other = Ask("GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=" + id + "\r\n" +
                                  Basic("bob:builder") + "\r\n");
    EXPECT_EQ(other.Status, 200);
    EXPECT_NE(CookieValue(other), id);
    const QByteArray bobs = CookieValue(other);
    // Wrong credentials on that record: 401, and the record is no longer valid.
    const THTTPAnswer wrong = Ask("GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=" + bobs +
                                  "\r\n" + Basic("bob:wrong") + "\r\n");
    EXPECT_EQ(wrong.Status, 401);
    // The refusal says what was wrong, not that the scheme is unknown, and asks for Basic again.
    EXPECT_EQ(wrong.Body, QByteArray("\"You entered the wrong password or user name!\""));
    EXPECT_EQ(wrong.Header("WWW-Authenticate"), QStringLiteral("Basic realm=\"Quorvane\""));
    EXPECT_EQ(Ask("GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=" + bobs + "\r\n\r\n").Status,
              401);

    // Bearer tokens: a valid one logs in; a stale one is refused.
    const QString token =
        EncodeLoginToken(QStringLiteral("alice"), QStringLiteral("secret")).remove(u'\r').remove(u'\n');
    EXPECT_EQ(
        Ask("GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token.toLatin1() + "\r\n\r\n").Status,
        200);
    const THTTPAnswer stale = Ask("GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer nonsense\r\n\r\n");
    EXPECT_EQ(stale.Status, 401);
    EXPECT_EQ(stale.Body, QByteArray("\"Authentication token has expired.\""));
    const THTTPAnswer scheme = Ask("GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Digest abc\r\n\r\n");
    EXPECT_EQ(scheme.Body, QByteArray("\"Unsupported authorization scheme.\""));
    // A cookie that is no number is an error of the request.
    EXPECT_EQ(Ask("GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=abc\r\n\r\n").Status, 500);
}

TEST_F(HTTPFrontEnd, ForwardedAddressOnlyFromTrustedProxies) {
    // The connection stays open while the record is looked at: a record of a caller without
    // credentials goes with its connection.
    const auto addressOf = [&](const QByteArray& forwarded) {
        const std::unique_ptr<TTCPConnection> connection = Open();
        const THTTPAnswer answer = Exchange(
            *connection, "GET /echo HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: " + forwarded + "\r\n\r\n");
        // Held, so that the server's thread never frees it under the read.
        TSocketServerConnectionHold record;
        Server->Connections().GetByServerConnectionID(CookieValue(answer).toLongLong(), &record);
        return record ? record->IPAddress() : QString();
    };
    // The rightmost address the proxy did not add itself names the client.
    EXPECT_EQ(addressOf("10.1.2.3"), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(addressOf("6.6.6.6, 10.1.2.3"), QStringLiteral("10.1.2.3"));
    Server->SetTrustedProxies({});
    EXPECT_EQ(addressOf("10.1.2.3"), QStringLiteral("127.0.0.1"));
}

// Behind a proxy one kept connection carries the requests of several clients: the record it serves
// stands in for a missing cookie only for the client it was made for, and a forwarded request
// without credentials never takes over its login.
TEST_F(HTTPFrontEnd, AKeptRecordServesOnlyTheClientItWasMadeFor) {
    TTestServerConnection::ClearLogins();
    TTestServerConnection::AcceptLogin(QStringLiteral("alice"), QStringLiteral("secret"));
    const QByteArray first = "X-Forwarded-For: 10.1.2.3\r\n";
    struct TCase {
        const char* Name;
        QByteArray Login; // the forwarded address of the logged-in request
        QByteArray Then;  // what the next request on the connection brings
        int Status;
    };
    const TCase cases[] = {
        {"the client's own connection", {}, {}, 200},
        {"another forwarded client", first, "X-Forwarded-For: 10.9.8.7\r\n", 401},
        {"a forwarded request of the same address", first, first, 401},
        {"that address with its credentials", first, first + Basic("alice:secret"), 200},
        {"the proxy's own request", first, {}, 401},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TTCPConnection> connection = Open();
        ASSERT_EQ(Exchange(*connection,
                           "GET /echo HTTP/1.1\r\nHost: x\r\n" + c.Login + Basic("alice:secret") + "\r\n")
                      .Status,
                  200);
        EXPECT_EQ(Exchange(*connection, "GET /echo HTTP/1.1\r\nHost: x\r\n" + c.Then + "\r\n").Status,
                  c.Status);
    }
}

TEST_F(HTTPFrontEnd, KeepAliveAndMethodOverride) {
    struct TCase {
        const char* Version;
        const char* Connection;
        bool Closes;
    };
    const TCase cases[] = {
        {"HTTP/1.0", nullptr, false}, {"HTTP/1.0", "keep-alive", false}, {"HTTP/1.0", "other", true},
        {"HTTP/1.1", nullptr, false}, {"HTTP/1.1", "Close", true},       {"HTTP/1.1", "keep-alive", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Version) + ' ' + (c.Connection ? c.Connection : ""));
        std::unique_ptr<TTCPConnection> connection = Open();
        QByteArray request = "GET /echo " + QByteArray(c.Version) + "\r\nHost: x\r\n";
        if (c.Connection) request += "Connection: " + QByteArray(c.Connection) + "\r\n";
        EXPECT_EQ(Exchange(*connection, request + "\r\n").Status, 200);
        EXPECT_EQ(ClosedWithoutAnswer(*connection, 300), c.Closes);
    }
    // POST with X-HTTP-Method PUT is processed as PUT: the JSON body is decoded. As DELETE it is
    // not processed at all.
    const QByteArray body = "{\"p\":3}";
    const QByteArray post = "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: 7\r\n";
    EXPECT_TRUE(Ask(post + "X-HTTP-Method: PUT\r\n\r\n" + body).Body.contains("\"p\": 3"));
    EXPECT_EQ(Ask(post + "X-HTTP-Method-Override: delete\r\n\r\n" + body).Body, QByteArray("200 OK"));
    EXPECT_EQ(Ask("GET /echo?q=1 HTTP/1.1\r\nHost: x\r\nX-HTTP-Method: DELETE\r\n\r\n").Status, 200);
}

TEST_F(HTTPFrontEnd, InternalFormatAndErrorsOfTheProcessing) {
    const QByteArray internal = "{\"tid\":5,\"params\":[{\"name\":\"a\",\"value\":1}]}";
    const THTTPAnswer answer = Ask("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                   "Content-Length: " +
                                   QByteArray::number(internal.size()) + "\r\n\r\n" + internal);
    EXPECT_EQ(answer.Status, 200);
    EXPECT_TRUE(answer.Body.startsWith("{\"transactionId\":5,\n\"time\":\"")) << answer.Body.constData();
    EXPECT_TRUE(answer.Body.contains("\"results\":[{\"name\":\"a\",\"value\":1}]"))
        << answer.Body.constData();

    const QByteArray bad = "{\"a\":";
    EXPECT_EQ(Ask("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: "
                  "application/json\r\nContent-Length: 5\r\n\r\n" +
                  bad)
                  .Status,
              500);
    // The error text is quoted as a JSON string: what came from outside cannot leave it.
    const THTTPAnswer failed = Ask("GET /echo?fail=%22%3Cb%3E HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(failed.Status, 500);
    EXPECT_EQ(failed.Body, QByteArray("\"\\\"<b>\""));
    EXPECT_EQ(failed.Header("Content-Type"), QStringLiteral("application/json; charset=utf-8"));
}

TEST_F(HTTPFrontEnd, ServedFilesRedirectAndConditionalGet) {
    QTemporaryDir web;
    QDir(web.path()).mkpath(QStringLiteral(".well-known/acme-challenge"));
    const QString page = web.filePath(QStringLiteral("page.html"));
    const QString token = web.filePath(QStringLiteral(".well-known/acme-challenge/token"));
    for (const QString& file : {page, token}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<p>served</p>");
    }
    TTestServerConnection::SetWebRoot(web.path());

    const THTTPAnswer served = Ask("GET /page.html HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(served.Status, 200);
    EXPECT_EQ(served.Body, QByteArray("<p>served</p>"));
    EXPECT_TRUE(served.Header("Content-Type").startsWith(QStringLiteral("text/html")));
    const TDateTime fileTime = QDateTimeToDateTime(QFileInfo(page).lastModified().toUTC());
    EXPECT_EQ(served.Header("Last-Modified"), DateTimeToHTTPDate(fileTime));
    const auto since = [&](double seconds) {
        return Ask("GET /page.html HTTP/1.1\r\nHost: x\r\nIf-Modified-Since: " +
                   DateTimeToHTTPDate(fileTime + seconds / 86400.0).toLatin1() + "\r\n\r\n");
    };
    EXPECT_EQ(since(1).Status, 304);
    const THTTPAnswer changed = since(5);
    EXPECT_EQ(changed.Status, 200);
    EXPECT_EQ(changed.Body, QByteArray("<p>served</p>"));
    // Names that climb out of the web folder, and files that are not there, are not found; the
    // answer names no place on the server.
    for (const char* target : {"/../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd", "/missing.html"}) {
        SCOPED_TRACE(target);
        const THTTPAnswer missing = Ask("GET " + QByteArray(target) + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(missing.Status, 404);
        EXPECT_EQ(missing.Body, QByteArray());
        EXPECT_EQ(missing.Header("Content-Length"), QStringLiteral("0"));
    }

    // With HTTPS and a certificate, the HTTP port sends its clients over, except for ACME.
    Server->Stop();
    const auto [httpPort, httpsPort] = StartWithHTTPS();
    std::unique_ptr<TTCPConnection> plain = Plain(httpPort);
    const THTTPAnswer redirect =
        Exchange(*plain, "GET /a%20b/page.html?x=1 HTTP/1.1\r\nHost: example.org:8080\r\n\r\n");
    EXPECT_EQ(redirect.Status, 302);
    EXPECT_EQ(redirect.Header("Location"),
              Format("https://example.org:%d/a%%20b/page.html?x=1", int32_t(httpsPort)));
    std::unique_ptr<TTCPConnection> acme = Plain(httpPort);
    const THTTPAnswer challenge =
        Exchange(*acme, "GET /.well-known/acme-challenge/token HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(challenge.Status, 200);
    EXPECT_EQ(challenge.Body, QByteArray("<p>served</p>"));
    // Over HTTPS the session cookie is Secure.
    auto tls = ClientTLS();
    std::unique_ptr<TTCPConnection> secure = Secure(httpsPort, *tls);
    const THTTPAnswer overTLS = Exchange(*secure, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(overTLS.Status, 200);
    EXPECT_TRUE(SessionCookie(overTLS).contains(QStringLiteral("; Secure")));
}
