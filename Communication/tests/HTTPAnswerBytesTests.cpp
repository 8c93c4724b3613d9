// Every byte of the front end's answers to a table of requests, good and malformed, each on a
// connection of its own and followed there by one more request: what the first one leaves behind on
// a kept connection shows in the answer to the second.
#include "Communication/tests/ServerTestKit.h"

#include <QRegularExpression>

#include <string>

using namespace ServerTestKit;

namespace {

// Sends raw HTTP requests to a running server and compares the complete answers, byte for byte,
// with texts written out in a table. For each row, Answers opens a new plain connection, writes
// the request and usually the follow-up request in one go, and gathers what comes back until the
// connection ends or falls silent. Dates and session ids change between runs, so they are masked
// before the comparison. Echo builds the expected text of a successful echo answer; other answers
// are spelled out in full. The row's TNext value decides whether the follow-up is sent and whether
// its answer is expected.
class HTTPAnswerBytes : public ServerTest {
protected:
    // Accepts an empty name with an empty password before the server starts, so that rows without
    // an Authorization line get the echo's answer instead of a refused login.
    void SetUp() override {
        ServerTest::SetUp();
        TTestServerConnection::AcceptLogin(QString(), QString());
        Server->Start();
    }

    // Everything the server sends for the bytes, up to its end of the connection (or a pause of
    // its own), the date and the session id masked.
    std::string Answers(const QByteArray& bytes) {
        std::unique_ptr<TTCPConnection> connection = Plain(SocketPort());
        connection->Write(bytes.constData(), bytes.size());
        // Bounds the wait on a connection the server keeps open. In the "expect continue" row the
        // three body bytes are never sent, so reading can end through this one-second limit.
        connection->SetReadTimeout(1000);
        QByteArray got;
        try {
            // Has no exit but an exception: the end of the connection and the time-out both arrive
            // as an ESocketError, and what was gathered until then is the result. Any other
            // exception leaves the method and fails the test.
            for (;;) {
                if (connection->InputSize() == 0) connection->FillInput();
                got.append(connection->InputData(), connection->InputSize());
                // Consumes everything just copied. Without this the input would never be empty,
                // FillInput would not be called again, and the same bytes would be appended
                // forever.
                connection->ConsumeInput(connection->InputSize());
            }
        } catch (const ESocketError&) {
        }
        // Latin-1 maps each byte to one character, so malformed text cannot be dropped or merged
        // before the comparison. ASCII bytes come out of toStdString unchanged.
        QString text = QString::fromLatin1(got);
        // Stops before the carriage return, so the line end is still compared. The replacement
        // covers each Date line in the text, as one connection can bring several answers.
        text.replace(QRegularExpression(QStringLiteral("Date: [^\r]*")), QStringLiteral("Date: *"));
        // Masks the digits alone: "IDHTTPSESSIONID=123; Path=/" becomes "IDHTTPSESSIONID=*;
        // Path=/", and the cookie's attributes remain part of the comparison. An id that is not a
        // number would stay visible and fail the row.
        text.replace(QRegularExpression(QStringLiteral("IDHTTPSESSIONID=[0-9]+")),
                     QStringLiteral("IDHTTPSESSIONID=*"));
        return text.toStdString();
    }
};

// The echo's answer with that body, and with a "Connection" line when it has one.
std::string Echo(const char* connection, const std::string& body) {
    std::string answer = "HTTP/1.1 200 OK\r\n";
    // A null pointer means that the answer must have no "Connection" line at all, which differs
    // from one saying "keep-alive".
    if (connection) answer += "Connection: " + std::string(connection) + "\r\n";
    // The length is worked out from the body, so the two cannot disagree in a row: the empty echo
    // "{\n\n}" gives 4. The order of the header lines matters, as the whole text is compared.
    return answer +
           "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nDate: *\r\nServer: Quorvane\r\nSet-Cookie: IDHTTPSESSIONID=*; Path=/; HttpOnly; "
           "SameSite=Lax\r\n\r\n" +
           body;
}

// The request that follows a case on its connection, and the answer to it.
const QByteArray Next = "GET /echo?n=1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
// The body has 14 bytes. The follow-up request asks for "Connection: close", so once it is
// answered the server ends the connection and Answers need not sit out its time-out.
const std::string NextAnswer = Echo("close", "{\n  \"n\": \"1\"\n}");

// The answer to a request of the echo without fields.
const std::string EmptyEcho = Echo(nullptr, "{\n\n}");

// Whether the next request goes with the case (in the same write), and whether it is answered.
enum class TNext { NotSent, Unanswered, Answered };

} // namespace

// Because both requests go out in one write, the second may already lie in the server's input
// while the first is handled. A body read too far or too short, or state left over from the first
// request, would change or suppress the second answer.
TEST_F(HTTPAnswerBytes, GoodAndMalformedRequestsAndTheRequestAfterThem) {
    struct TCase {
        const char* Name;
        QByteArray Request;
        // NotSent is for rows where the follow-up would be mistaken for something else: with
        // "Content-Length: 3" and no body, its first bytes "GET" would be read as the body.
        // Unanswered rows do send it and require silence, which shows that the server gave up the
        // connection.
        TNext Next;
        // The answers before the one to the next request.
        std::string Answers;
    };
    // Also opens two longer rows. Followed by garbage, it must be answered and the garbage met
    // with silence; followed by a BREW request, it gives two answers back to back, the second
    // without a length.
    const QByteArray get = "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n";
    // Whether the follow-up is answered cannot be told from the status or the "Connection" line:
    // the 500 for an unknown path keeps the connection, the 500 for a JSON array does not, and
    // neither says so. Some early refusals, such as the bad content length, also lack the "Server"
    // line. Query example: "a=1&b=%41+c&&d" gives a "1", b "A c" and d null, the empty part being
    // skipped. Chunk example: 3 bytes and 4 bytes join to {"p":4}, and the trailer leaves no
    // trace. An empty expected text means the connection ends without an answer.
    const TCase cases[] = {
        {"plain", get, TNext::Answered, EmptyEcho},
        {"query and escapes", "GET /%65cho?a=1&b=%41+c&&d HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"a\": \"1\",\n"
                       "  \"b\": \"A c\",\n"
                       "  \"d\": null\n"
                       "}")},
        {"lower-case names, repeated host", "GET /echo HTTP/1.1\r\nhost: a\r\nHOST: b\r\naccept: */*\r\n\r\n",
         TNext::Answered, EmptyEcho},
        {"head", "HEAD /echo HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Answered,
         "HTTP/1.1 200 OK\r\n"
         "Content-Length: 0\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"unknown path", "GET /missing.html HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Answered,
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 25\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "\"No web files are served\""},
        {"options of the server", "OPTIONS * HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 200 OK\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Length: 0\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"options of a path", "OPTIONS /echo HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Answered,
         "HTTP/1.1 200 OK\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Content-Length: 0\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"json body",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: "
         "7\r\n\r\n{\"p\":3}",
         TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"p\": 3\n"
                       "}")},
        {"json body not an object",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 3\r\n\r\n[1]",
         TNext::Unanswered,
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 40\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "\"The JSON request body is not an object\""},
        {"form body",
         "POST /echo?q=2 HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded; "
         "charset=utf-8\r\n"
         "Content-Length: 7\r\n\r\na=1&b=2",
         TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"a\": \"1\",\n"
                       "  \"b\": \"2\",\n"
                       "  \"q\": \"2\"\n"
                       "}")},
        {"chunked body with a trailer",
         "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nTransfer-Encoding: "
         "chunked\r\n\r\n"
         "3\r\n{\"p\r\n4\r\n\":4}\r\n0\r\nX-T: 1\r\n\r\n",
         TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"p\": 4\n"
                       "}")},
        {"bad chunk", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         TNext::Unanswered,
         "HTTP/1.1 400 Bad Request\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"post without a length", "POST /echo HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 411 Length Required\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"unknown transfer encoding", "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 400 Bad Request\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"bad content length", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 400 Bad Request\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "\r\n"},
        {"body over the anonymous cap", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 2000000\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 413 Request Entity Too Long\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"expect continue",
         "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\n",
         TNext::NotSent,
         "HTTP/1.1 100 Continue\r\n"
         "\r\n"},
        {"expect unknown", "POST /echo HTTP/1.1\r\nHost: x\r\nExpect: other\r\nContent-Length: 3\r\n\r\n",
         TNext::NotSent,
         "HTTP/1.1 417 Expectation Failed\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"no host", "GET /echo HTTP/1.1\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 400 Bad Request\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"host with a path", "GET /echo HTTP/1.1\r\nHost: a/b\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 400 Bad Request\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"},
        {"absolute target", "GET http://example.org:81/echo?z=1 HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"z\": \"1\"\n"
                       "}")},
        {"http/1.0 kept", "GET /echo HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", TNext::Answered,
         Echo("keep-alive", "{\n"
                            "\n"
                            "}")},
        {"http/1.0 closed", "GET /echo HTTP/1.0\r\n\r\n", TNext::Answered,
         Echo("keep-alive", "{\n"
                            "\n"
                            "}")},
        {"connection close", "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: keep-alive, CLOSE\r\n\r\n",
         TNext::Unanswered,
         Echo("close", "{\n"
                       "\n"
                       "}")},
        {"version 2", "GET /echo HTTP/2.0\r\nHost: x\r\n\r\n", TNext::Unanswered, ""},
        {"garbage after a request", get + "GARBAGE\r\n\r\n", TNext::NotSent, EmptyEcho},
        {"bad header line", "GET /echo HTTP/1.1\r\nHost: x\r\nBad Header\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 400 Bad Request\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "\r\n"},
        {"folded header line", "GET /echo HTTP/1.1\r\nHost: x\r\nX-A: 1\r\n 2\r\n\r\n", TNext::Answered,
         EmptyEcho},
        {"target too long", "GET /echo?" + QByteArray(9000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 414 Request-URI Too Long. 256 Chars max\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "\r\n"},
        {"header line too long",
         "GET /echo HTTP/1.1\r\nHost: x\r\nX-L: " + QByteArray(17000, 'l') + "\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 431 Request Header Fields Too Large\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "\r\n"},
        {"too many lines",
         "GET /echo HTTP/1.1\r\nHost: x\r\n" + QByteArray("X-M: 1\r\n").repeated(1100) + "\r\n",
         TNext::Unanswered, ""},
        {"text outside ASCII",
         "GET /echo?t=%C3%A9 HTTP/1.1\r\nHost: x\r\nX-Name: \xc3\xa9\r\nAccept-Language: de;q=0.5, "
         "fr\r\n\r\n",
         TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"t\": \"\\u00e9\"\n"
                       "}")},
        {"cookie not a number", "GET /echo HTTP/1.1\r\nHost: x\r\nCookie: a=1; IDHTTPSESSIONID=abc\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 36\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "\"'abc' is not a valid integer value\""},
        {"cookie of no record", "GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=12\r\n\r\n",
         TNext::Answered, EmptyEcho},
        {"cookies odd",
         "GET /echo HTTP/1.1\r\nHost: x\r\nCookie: =x; ;b; IDHTTPSESSIONID\r\ncookie: c=\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 33\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "\"'' is not a valid integer value\""},
        {"cookie spaced outside ASCII",
         "GET /echo HTTP/1.1\r\nHost: x\r\nCookie: IDHTTPSESSIONID=\xc2\xa0x\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 34\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "\"'x' is not a valid integer value\""},
        {"wrong password",
         "GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + QByteArray("alice:no").toBase64() +
             "\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 401 Unauthorized\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 46\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "WWW-Authenticate: Basic realm=\"Quorvane\"\r\n"
         "\r\n"
         "\"You entered the wrong password or user name!\""},
        {"right password",
         "GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Basic " + QByteArray("alice:secret").toBase64() +
             "\r\n\r\n",
         TNext::Answered, EmptyEcho},
        {"bad token", "GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer xyz\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 401 Unauthorized\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 35\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "WWW-Authenticate: Basic realm=\"Quorvane\"\r\n"
         "\r\n"
         "\"Authentication token has expired.\""},
        {"unknown scheme", "GET /echo HTTP/1.1\r\nHost: x\r\nAuthorization: Digest a\r\n\r\n",
         TNext::Unanswered,
         "HTTP/1.1 401 Unauthorized\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 35\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "WWW-Authenticate: Basic realm=\"Quorvane\"\r\n"
         "\r\n"
         "\"Unsupported authorization scheme.\""},
        {"method override",
         "POST /echo HTTP/1.1\r\nHost: x\r\nX-HTTP-Method-Override: put\r\nContent-Type: application/json\r\n"
         "Content-Length: 7\r\n\r\n{\"p\":5}",
         TNext::Answered,
         Echo(nullptr, "{\n"
                       "  \"p\": 5\n"
                       "}")},
        {"forwarded", "GET /echo HTTP/1.1\r\nHost: x\r\nX-Forwarded-For: 10.0.0.9, 127.0.0.1\r\n\r\n",
         TNext::Answered, EmptyEcho},
        {"processing error", "GET /echo?fail=%22%3Cb%3E HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Answered,
         "HTTP/1.1 500 Internal Server Error\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 7\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "\"\\\"<b>\""},
        {"unknown method", get + "BREW /echo HTTP/1.1\r\nHost: x\r\n\r\n", TNext::Unanswered,
         "HTTP/1.1 200 OK\r\n"
         "Content-Type: application/json; charset=utf-8\r\n"
         "Content-Length: 4\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "Set-Cookie: IDHTTPSESSIONID=*; Path=/; HttpOnly; SameSite=Lax\r\n"
         "\r\n"
         "{\n"
         "\n"
         "}HTTP/1.1 200 OK\r\n"
         "Connection: close\r\n"
         "Content-Type: text/plain; charset=utf-8\r\n"
         "Date: *\r\n"
         "Server: Quorvane\r\n"
         "\r\n"
         "200 OK"},
    };
    for (const TCase& c : cases) {
        // Adds the row's name to a failure message; a failed comparison does not stop the rows
        // after it.
        SCOPED_TRACE(c.Name);
        // Only an Answered row has NextAnswer appended: "plain" expects the 4-byte echo followed
        // directly by the 14-byte one. For the other two values the row's own answers must be all
        // that arrives, so a single extra byte fails the row.
        EXPECT_EQ(Answers(c.Next == TNext::NotSent ? c.Request : c.Request + Next),
                  c.Answers + (c.Next == TNext::Answered ? NextAnswer : std::string()));
    }
}
