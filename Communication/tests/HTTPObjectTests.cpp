// Tests of the HTTP request and response objects: JSON bodies and query fields as parameters,
// accepted languages, headers, UTF-8 texts.
#include "Communication/Socket.Request.h"
#include "Communication/tests/TestMappings.h"
#include "Communication/tests/TestSockets.h"

#include <QLocale>

namespace {

// Requests are built without a connection, so each test drives the parsing from memory. Post only
// fills the request in. The caller runs ReadData itself and may call DecodeAndSetParams before it.
class HTTPObjects : public TMappedTest {
protected:
    // A POST of the body with the content type to the path.
    std::unique_ptr<THTTPRequest>
    Post(const QString& path, const QByteArray& body,
         const QString& contentType = QStringLiteral("application/json; charset=utf-8")) {
        auto request = std::make_unique<THTTPRequest>(nullptr);
        request->CommandType = hcPOST;
        request->ContentType = contentType;
        request->PostStream = std::make_unique<TMemoryStream>(body);
        request->SetDocument(path);
        return request;
    }
};

} // namespace

TEST_F(HTTPObjects, JSONBodiesBecomeParametersOnlyWhereTheRowAsks) {
    auto plain = Post(QStringLiteral("/record/read"), "{\"transactionId\":12,\"a\":1}");
    plain->ReadData();
    EXPECT_EQ(plain->GetTransactionID(), 12);
    // The body has two fields but only one parameter results: transactionId goes to
    // GetTransactionID, and "a" is left in the list.
    ASSERT_EQ(plain->GetParams()->Count(), 1);
    EXPECT_EQ(V2Int(plain->GetParams()->Value(QStringLiteral("a"))), 1);
    EXPECT_FALSE(plain->InternalFormat());

    auto undecoded = Post(QStringLiteral("/app/x"), "{\"transactionId\":12,\"a\":1}");
    undecoded->ReadData();
    EXPECT_EQ(undecoded->GetParams()->Count(), 0);
    EXPECT_EQ(undecoded->GetTransactionID(), 0);

    // A body with a PARAMS list is taken as the internal format: its ID comes from "tid", and each
    // list entry becomes a parameter by its name and value, here b = "x".
    auto internal =
        Post(QStringLiteral("/record/read"), "{\"tid\":5,\"PARAMS\":[{\"name\":\"b\",\"value\":\"x\"}]}");
    internal->ReadData();
    EXPECT_TRUE(internal->InternalFormat());
    EXPECT_EQ(internal->GetTransactionID(), 5);
    EXPECT_EQ(V2Str(internal->GetParams()->Value(QStringLiteral("b"))), QStringLiteral("x"));

    // A truncated object, an array and a bare string all throw, because the root of the body must
    // be a complete JSON object. The last two are valid JSON and fail only on that rule.
    for (const QByteArray& bad : {QByteArray("{\"a\":"), QByteArray("[1,2]"), QByteArray("\"text\"")})
        EXPECT_THROW(Post(QStringLiteral("/record/read"), bad)->ReadData(), ETransferError)
            << bad.constData();
    // Other media types are left alone.
    auto text = Post(QStringLiteral("/record/read"), "{\"a\":", QStringLiteral("text/plain"));
    // The text is the same truncated JSON that threw above, so the content type alone makes the
    // difference.
    EXPECT_NO_THROW(text->ReadData());
}

TEST_F(HTTPObjects, QueryFieldsAddWhatTheBodyDidNotName) {
    auto request = Post(QStringLiteral("/record/read"), "{\"a\":\"body\"}");
    // The query is handed over before the body is read, yet the body's "a" wins over both query
    // values. In the value of c, %20 and + both decode to a space, which gives "x y z".
    request->DecodeAndSetParams(QStringLiteral("a=1&a=2&b&c=x%20y+z"));
    request->ReadData();
    TParameters* params = request->GetParams();
    EXPECT_EQ(V2Str(params->Value(QStringLiteral("a"))), QStringLiteral("body"));
    EXPECT_EQ(params->Value(QStringLiteral("b")).VType(), varEmpty);
    EXPECT_EQ(V2Str(params->Value(QStringLiteral("c"))), QStringLiteral("x y z"));

    THTTPRequest get(nullptr);
    get.CommandType = hcGET;
    get.DecodeAndSetParams(QStringLiteral("a=1&a=2&b"));
    get.ReadData();
    // Three fields give two parameters: the second "a" is dropped so the first value 1 stays, and
    // "b" counts although it has no value.
    ASSERT_EQ(get.GetParams()->Count(), 2);
    EXPECT_EQ(V2Str(get.GetParams()->Value(QStringLiteral("a"))), QStringLiteral("1"));
}

TEST_F(HTTPObjects, AcceptLanguagesByWeight) {
    struct TCase {
        const char* Header;
        const char* Languages;
    };
    // A language without a weight ranks as 1, so fr comes before en at 0.9 and de-CH at 0.8. The
    // weight's name may be written q or Q. An unreadable weight does not drop the language: x
    // still ranks ahead of y at 0.5.
    const TCase cases[] = {
        {"de-CH;q=0.8, en;q=0.9, fr", "fr,en,de-CH"},
        {"", ""},
        {"en-US", "en-US"},
        {"da, en-GB;Q=0.8, en;q=0.7", "da,en-GB,en"},
        {"x;q=bad, y;q=0.5", "x,y"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Header);
        THTTPRequest request(nullptr);
        // For the empty case no header is added at all, so that row checks a request that lacks
        // Accept-Language.
        if (*c.Header)
            request.RawHeaders.Add(QStringLiteral("Accept-Language"), QString::fromLatin1(c.Header));
        EXPECT_EQ(request.GetAcceptLanguages(), QString::fromLatin1(c.Languages));
    }
}

TEST_F(HTTPObjects, ResponseHeaderRules) {
    TLoopback loopback;
    TSocketPair pair = loopback.Pair();
    // Sends the response over the loopback pair and returns all that the client received. It
    // disconnects the server side, so it can serve only one response per pair.
    const auto written = [&](THTTPResponse& response) {
        response.WriteHeader();
        response.WriteContent();
        // Closing the server side before reading is what ends the client's loop. The read timeout
        // keeps the test from hanging if the close is not noticed.
        pair.Server->Disconnect(true);
        pair.Client->SetReadTimeout(2000);
        QByteArray bytes;
        try {
            // The loop has no other exit than the ESocketError of a read past the last byte.
            // Reading one byte at a time means no partly filled block is lost when that happens.
            for (;;) {
                char c;
                pair.Client->ReadBuffer(&c, 1);
                bytes += c;
            }
        } catch (const ESocketError&) {
        }
        return bytes;
    };
    THTTPRequest request(nullptr);
    request.CommandType = hcGET;
    TMimeTable mime;
    THTTPResponse response(pair.Server.get(), &request, &mime);
    response.ServerName = QStringLiteral("Quorvane");
    response.CustomHeaders.Add(QStringLiteral("X-Frame-Options"), QStringLiteral("DENY"));
    response.ContentText = QStringLiteral("h\u00e9");
    const QByteArray bytes = written(response);
    EXPECT_TRUE(bytes.startsWith("HTTP/1.1 200 OK\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("Content-Type: text/html; charset=utf-8\r\n"));
    EXPECT_TRUE(bytes.contains("Content-Length: 3\r\n"));
    EXPECT_TRUE(bytes.contains("X-Frame-Options: DENY\r\nServer: Quorvane\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n\r\nh\xc3\xa9"));
    // The header has already gone out through the lambda, and a second WriteHeader on the same
    // response must throw.
    EXPECT_THROW(response.WriteHeader(), ETransferError);

    // No connection is needed here because only the state set by SetResponseNo is checked and
    // nothing is written.
    THTTPResponse notFound(nullptr, &request, &mime);
    notFound.SetResponseNo(404);
    EXPECT_TRUE(notFound.CloseConnection());
    EXPECT_EQ(notFound.ResponseText(), QStringLiteral("Not Found"));
    // A code without a known text replaces the earlier "Not Found" with the fallback, so no stale
    // text stays behind.
    notFound.SetResponseNo(299);
    EXPECT_EQ(notFound.ResponseText(), QStringLiteral("Unknown Response Code"));

    // The extension is matched without regard to case, and a name without one gets the general
    // binary type.
    EXPECT_EQ(mime.GetFileMIMEType(QStringLiteral("a/b.HTML")), QStringLiteral("text/html"));
    EXPECT_EQ(mime.GetFileMIMEType(QStringLiteral("noext")), QStringLiteral("application/octet-stream"));
    const TDateTime when = EncodeDateTime(1994, 11, 6, 8, 49, 37);
    EXPECT_EQ(DateTimeToHTTPDate(when), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    // TDateTime counts in days, so 1e-9 allows for rounding of less than a tenth of a millisecond.
    // Text that is no date gives 0 instead of an exception.
    EXPECT_NEAR(HTTPDateToDateTime(QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT")), when, 1e-9);
    EXPECT_EQ(HTTPDateToDateTime(QStringLiteral("yesterday")), 0);
}

namespace {

// Counts the writes that reach the socket and keeps their bytes.
class TCountingConnection : public TTCPConnection {
public:
    // Counts calls of SendAll, not buffers: a header and a body passed as two buffers in one call
    // still count as one write.
    int Sends = 0;
    QByteArray Bytes;

    bool Connected() const override { return true; }
    void Disconnect(bool) override {}
    void Abort() noexcept override {}
    QString PeerAddress() const override { return QStringLiteral("127.0.0.1"); }
    uint16_t LocalPort() const override { return 0; }

protected:
    // There is never input to receive, so a read behaves as if the peer had closed the connection.
    int64_t ReceiveSome(void*, int64_t, int32_t) override {
        throw EConnectionClosed(QString::fromLatin1(SConnectionClosedGracefully));
    }
    // Appends the buffers in their given order and copies their bytes, so the test can inspect
    // them after the call has returned.
    void SendAll(const TIOBuffer* buffers, int32_t count) override {
        ++Sends;
        for (int32_t i = 0; i < count; ++i)
            Bytes.append(static_cast<const char*>(buffers[i].Data), qsizetype(buffers[i].Size));
    }
};

} // namespace

TEST_F(HTTPObjects, HeaderAndBodyLeaveInOneWrite) {
    THTTPRequest request(nullptr);
    request.CommandType = hcGET;
    struct TCase {
        const char* Name;
        QString Text;
        QByteArray Stream;
    };
    const TCase cases[] = {
        {"content text", QStringLiteral("{\"a\":1}"), QByteArray()},
        {"memory stream", QString(), QByteArray("streamed bytes")},
        {"no content", QString(), QByteArray()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCountingConnection connection;
        THTTPResponse response(&connection, &request, nullptr);
        response.ContentText = c.Text;
        // The stream is never deleted here; passing true hands it over to the response.
        if (!c.Stream.isEmpty()) response.SetContentStream(new TMemoryStream(c.Stream), true);
        // The second may turn while the response is written, so the date is taken on both sides of
        // the call and either one is accepted.
        const QByteArray before = CurrentHTTPDate().Text;
        response.WriteContent();
        const QByteArray after = CurrentHTTPDate().Text;
        EXPECT_EQ(connection.Sends, 1);
        const QByteArray body = c.Stream.isEmpty() ? c.Text.toUtf8() : c.Stream;
        // WriteContent is called without WriteHeader and must send the header itself. With neither
        // text nor stream, the status line's "200 OK" becomes the body.
        EXPECT_TRUE(connection.Bytes.endsWith("\r\n\r\n" + (body.isEmpty() ? QByteArray("200 OK") : body)))
            << connection.Bytes.constData();
        // The date of the answer is the cached text of its second.
        EXPECT_TRUE(connection.Bytes.contains("Date: " + before + "\r\n") ||
                    connection.Bytes.contains("Date: " + after + "\r\n"))
            << connection.Bytes.constData();
    }
}

// Header values and bodies are written as UTF-8 whatever their length and wherever a character
// outside ASCII stands: before, inside and after the steps of sixteen and four characters.
TEST_F(HTTPObjects, TextsOfEveryLengthAreWrittenAsUTF8) {
    THTTPRequest request(nullptr);
    request.CommandType = hcGET;
    // The lengths sit just below, on and just above multiples of four and sixteen, where a
    // conversion that works in blocks passes to its remainder.
    for (int length : {0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 40}) {
        for (int at = -1; at < length; ++at) {
            QString text;
            for (int i = 0; i < length; ++i)
                text += i == at ? QChar(u'\u00e9') : QChar(u'a' + i % 26);
            SCOPED_TRACE(text.toStdString());
            TCountingConnection connection;
            THTTPResponse response(&connection, &request, nullptr);
            response.CustomHeaders.Add(QStringLiteral("X-Text"), text);
            response.ContentText = text;
            response.WriteContent();
            const QByteArray utf8 = text.toUtf8();
            EXPECT_TRUE(connection.Bytes.contains("\r\nX-Text: " + utf8 + "\r\n")) << connection.Bytes.constData();
            EXPECT_TRUE(connection.Bytes.endsWith("\r\n\r\n" + (utf8.isEmpty() ? QByteArray("200 OK") : utf8)));
        }
    }
    // A body past the size that joins the header's bytes leaves in the same one write.
    TCountingConnection connection;
    THTTPResponse response(&connection, &request, nullptr);
    const QString big(20000, u'x');
    response.ContentText = big;
    response.WriteContent();
    EXPECT_EQ(connection.Sends, 1);
    EXPECT_TRUE(connection.Bytes.endsWith("\r\n\r\n" + big.toLatin1()));
    EXPECT_TRUE(connection.Bytes.contains("Content-Length: 20000\r\n"));
}

TEST_F(HTTPObjects, DateTextsWithoutALocale) {
    struct TCase {
        const char* Name;
        TDateTime Value;
    };
    // 2038-01-19 03:14:08 is 2147483648 seconds after 1970, one more than a signed 32-bit count
    // holds. The year 2000 is a leap year although it is divisible by 100, and the 1901 date needs
    // a negative count.
    const TCase cases[] = {
        {"epoch", EncodeDateTime(1970, 1, 1, 0, 0, 0)},
        {"leap day", EncodeDateTime(2000, 2, 29, 23, 59, 59)},
        {"32-bit end", EncodeDateTime(2038, 1, 19, 3, 14, 8)},
        {"far", EncodeDateTime(2999, 12, 31, 12, 30, 5)},
        {"before the epoch", EncodeDateTime(1901, 3, 4, 5, 6, 7)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString expected = QLocale::c().toString(DateTimeToQDateTime(c.Value, Qt::UTC),
                                                       QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        EXPECT_EQ(DateTimeToHTTPDate(c.Value), expected);
    }
    const THTTPDateNow& now = CurrentHTTPDate();
    EXPECT_EQ(DateTimeToHTTPDate(now.Value).toLatin1(), now.Text);
    // The tolerance is two seconds expressed in days, because the cached date may lag behind the
    // clock.
    EXPECT_NEAR(now.Value, NowUTC(), 2.0 / 86400.0);
}

TEST_F(HTTPObjects, PlainHostsAndConnectionTokens) {
    struct THost {
        const char* Host;
        bool Plain;
    };
    // Only a name or address with an optional port passes, and IPv6 needs its brackets closed. A
    // port must have digits and stay within 65535, so 65536 fails, as do empty labels such as
    // "a..b".
    const THost hosts[] = {
        {"example.org", true},
        {"example.org:8080", true},
        {"10.0.0.1:80", true},
        {"[::1]", true},
        {"[fe80::1]:443", true},
        {"localhost", true},
        {"", false},
        {"user@example.org", false},
        {"example.org/path", false},
        {"example.org?", false},
        {"a b", false},
        {"example.org:", false},
        {"example.org:65536", false},
        {"[::1", false},
        {"[nothex]", false},
        {".example.org", false},
        {"a..b", false},
        {"example.org:80:81", false},
    };
    for (const THost& c : hosts) {
        SCOPED_TRACE(c.Host);
        EXPECT_EQ(THTTPRequest::IsPlainHost(QString::fromLatin1(c.Host)), c.Plain);
    }

    struct TConnection {
        int Version;
        const char* Header;
        bool KeepAlive;
    };
    // Version 11 keeps the connection unless told otherwise, version 10 closes it unless asked to
    // keep it. "close" wins over "keep-alive" in either order, and an unrelated token such as
    // Upgrade leaves the version's default in force.
    const TConnection connections[] = {
        {11, "", true}, {11, "close", false},     {11, "keep-alive, close", false}, {11, "Upgrade", true},
        {10, "", true}, {10, "Keep-Alive", true}, {10, "close, keep-alive", false}, {10, "Upgrade", false},
    };
    for (const TConnection& c : connections) {
        SCOPED_TRACE(std::to_string(c.Version) + " " + c.Header);
        THTTPRequest request(nullptr);
        request.SetVersion(c.Version);
        request.Connection = QString::fromLatin1(c.Header);
        EXPECT_EQ(request.KeepAlive(), c.KeepAlive);
    }
}
