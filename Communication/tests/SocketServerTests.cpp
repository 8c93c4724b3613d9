// Tests of the socket server: its bindings with and without TLS, the sniffing of each path, refused
// logins, reconnects of live and expired logins.
#include "Communication/tests/ServerTestKit.h"

#include <QElapsedTimer>

using namespace ServerTestKit;

namespace {

class SocketServer : public ServerTest {};

int64_t CountOf(const QString& text, const QString& part) {
    return text.count(part);
}

} // namespace

TEST_F(SocketServer, ThreeBindingsWithTLSOnTheSocketAndHTTPSPorts) {
    const uint16_t httpPort = FreePort();
    const uint16_t httpsPort = FreePort();
    WithCertificate();
    Server->SetHttpPort(httpPort);
    Server->SetHttpsPort(httpsPort);
    const int64_t startsBefore = CountOf(LogText(), QStringLiteral("Web/Socket Server Started"));
    Server->Start();
    ASSERT_TRUE(Server->TLSLoaded());
    EXPECT_EQ(Server->BoundPorts().size(), 3u);
    const QString log = LogText();
    EXPECT_EQ(CountOf(log, QStringLiteral("Web/Socket Server Started")), startsBefore + 1);
    EXPECT_TRUE(log.contains(QStringLiteral("Initializing SSL: ")));

    // The socket port speaks TLS: the whole opening and a request run over it.
    auto tls = ClientTLS();
    TSocketClient secureClient(Secure(SocketPort(), *tls));
    EXPECT_NE(secureClient.Info.serverConnectionID, 0);
    EXPECT_TRUE(secureClient.Login());
    EXPECT_EQ(V2Str(secureClient.Call(TTestServerConnection::Echo, {{"x", TVariant(QStringLiteral("y"))}})
                        ->Value(QStringLiteral("x"))),
              QStringLiteral("y"));

    // HTTPS answers over TLS; the HTTP port speaks plain text (and sends the client over to HTTPS).
    TTestServerConnection::AcceptLogin(QString(), QString());
    std::unique_ptr<TTCPConnection> https = Secure(httpsPort, *tls);
    const THTTPAnswer secure = Exchange(*https, "GET /echo?a=1 HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(secure.Status, 200);
    EXPECT_TRUE(secure.Body.contains("\"a\": \"1\"")) << secure.Body.constData();
    std::unique_ptr<TTCPConnection> plain = Plain(httpPort);
    const THTTPAnswer redirect = Exchange(*plain, "GET /x HTTP/1.1\r\nHost: localhost\r\n\r\n");
    EXPECT_EQ(redirect.Status, 302);

    // A plain client on a TLS port is never answered in plain HTTP.
    for (const uint16_t port : {SocketPort(), httpsPort}) {
        std::unique_ptr<TTCPConnection> wrong = Plain(port);
        const QByteArray get = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
        wrong->Write(get.constData(), get.size());
        wrong->SetReadTimeout(5000);
        QByteArray got;
        try {
            for (;;) {
                char c;
                wrong->ReadBuffer(&c, 1);
                got += c;
            }
        } catch (const ESocketError&) {
        }
        EXPECT_FALSE(got.startsWith("HTTP/")) << port;
    }

    // Port and certificate stay as they are while the server runs.
    const uint16_t port = Server->Port();
    try {
        Server->SetPort(1234);
        FAIL() << "no error";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("It is not possible to change server's serving port while it is active!"));
    }
    EXPECT_EQ(Server->Port(), port);
    EXPECT_THROW(Server->SetCert(QStringLiteral("other.pem")), EServerError);
    Server->Stop();
    EXPECT_EQ(Server->Status(), dssStopped);
    Server->SetPort(0);
}

TEST_F(SocketServer, BindingsWithoutAUsableCertificate) {
    // The HTTP port equal to the socket port is one binding; HTTPS without a certificate none.
    const uint16_t shared = FreePort();
    Server->SetPort(shared);
    Server->SetHttpPort(shared);
    Server->SetHttpsPort(FreePort());
    Server->Start();
    EXPECT_EQ(Server->BoundPorts(), std::vector<uint16_t>{shared});
    Server->Stop();

    // A certificate whose file is missing leaves the HTTPS port unbound, and says so.
    Server->SetPort(0);
    Server->SetHttpPort(0);
    const uint16_t httpsPort = FreePort();
    Server->SetHttpsPort(httpsPort);
    Server->SetCert(QStringLiteral("/nonexistent/cert.pem"));
    Server->SetCertKey(Certificate().Key);
    Server->Start();
    EXPECT_FALSE(Server->TLSLoaded());
    EXPECT_EQ(Server->BoundPorts().size(), 1u);
    const QString log = LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("/nonexistent/cert.pem does not exsist")));
    EXPECT_TRUE(log.contains(Format("The HTTPS port %d is not bound", int32_t(httpsPort))));
    EXPECT_THROW(Plain(httpsPort), ESocketError);
}

TEST_F(SocketServer, WithoutHTTPSTheDefaultCertificateThatWasNeverMadeIsNoError) {
    Server->SetHttpPort(FreePort());
    Server->SetCert(QStringLiteral("/nonexistent/cert.pem"));
    Server->SetCertKey(QStringLiteral("/nonexistent/key.pem"));
    const int64_t errorsBefore = CountOf(LogText(), QStringLiteral("cannot be loaded"));
    const int64_t tlsBefore = CountOf(LogText(), QStringLiteral("Initializing SSL"));
    Server->Start();
    EXPECT_FALSE(Server->TLSLoaded());
    EXPECT_EQ(Server->BoundPorts().size(), 2u);
    EXPECT_EQ(CountOf(LogText(), QStringLiteral("cannot be loaded")), errorsBefore);
    EXPECT_EQ(CountOf(LogText(), QStringLiteral("Initializing SSL")), tlsBefore);
    // The socket port speaks plain TCP.
    TSocketClient client(Plain(SocketPort()));
    EXPECT_NE(client.Info.serverConnectionID, 0);
}

TEST_F(SocketServer, SniffingTakesEachPathWithItsLogLineAndTiming) {
    Server->Start();
    // The socket protocol's opening returns the info with the server's id and time.
    const double before = NowUTC();
    TSocketClient client(Plain(SocketPort()));
    EXPECT_NE(client.Info.serverConnectionID, 0);
    EXPECT_GE(client.Info.lastConnected, before - 1.0 / 86400);
    EXPECT_TRUE(LogText().contains(QStringLiteral("[127.0.0.1] HANDSHAKE SOCKET")));

    // An HTTP request line: the first eight bytes and the rest of the line make the request.
    TTestServerConnection::AcceptLogin(QString(), QString());
    std::unique_ptr<TTCPConnection> http = Plain(SocketPort());
    EXPECT_EQ(Exchange(*http, "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n").Status, 200);
    EXPECT_TRUE(LogText().contains(QStringLiteral("[127.0.0.1] HANDSHAKE HTTP: GET /ech")));

    // DELETE, PATCH and TRACE as first request: no answer at all, closed at once.
    for (const char* first :
         {"DELETE /x HTTP/1.1\r\n\r\n", "PATCH /x HTTP/1.1\r\n\r\n", "TRACE / HTTP/1.1\r\n\r\n"}) {
        std::unique_ptr<TTCPConnection> ignored = Plain(SocketPort());
        ignored->Write(first, qsizetype(strlen(first)));
        QElapsedTimer timer;
        timer.start();
        EXPECT_TRUE(ClosedWithoutAnswer(*ignored, 3000)) << first;
        EXPECT_LT(timer.elapsed(), 2000) << first;
    }
    EXPECT_TRUE(LogText().contains(QStringLiteral("[127.0.0.1] HANDSHAKE IGNORE")));

    // A TLS hello on the plain port: closed at once, so that a client that tries TLS first goes on.
    std::unique_ptr<TTCPConnection> hello = Plain(SocketPort());
    hello->Write("\x16\x03\x01garbage!", 11);
    QElapsedTimer helloTimer;
    helloTimer.start();
    EXPECT_TRUE(ClosedWithoutAnswer(*hello, 3000));
    EXPECT_LT(helloTimer.elapsed(), 2000);
    EXPECT_TRUE(LogText().contains(QStringLiteral("[127.0.0.1] HANDSHAKE TLS ON A PLAIN PORT")));

    // Anything else: logged, then the connection is closed after 5000 ms.
    std::unique_ptr<TTCPConnection> unknown = Plain(SocketPort());
    unknown->Write("\x01\x02\x03garbage!", 11);
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ClosedWithoutAnswer(*unknown, 10000));
    EXPECT_GE(timer.elapsed(), 4900);
    EXPECT_TRUE(LogText().contains(QStringLiteral("[127.0.0.1] HANDSHAKE UNKNOWN PROTOCOL")));
}

TEST_F(SocketServer, ARefusedLoginClosesAndRequestsKeepTheirOwnClientID) {
    Server->Start();
    TSocketClient client(Plain(SocketPort()), 11);
    EXPECT_FALSE(client.Login(QStringLiteral("alice"), QStringLiteral("wrong")));
    // A failed login invalidates the record: the connection is closed after the answer.
    EXPECT_TRUE(ClosedWithoutAnswer(*client.Connection));

    TSocketClient good(Plain(SocketPort()), 12);
    ASSERT_TRUE(good.Login());
    const TRef<TParameters> echoed =
        good.Call(TTestServerConnection::Echo, {{"a", TVariant(1)}}, QByteArray("attached bytes"));
    EXPECT_TRUE(V2Bool(echoed->Value(QStringLiteral("success")), false));
    EXPECT_EQ(V2Int(echoed->Value(QStringLiteral("a"))), 1);
    EXPECT_EQ(good.LastAttachment, QByteArray("attached bytes"));
    TTestServerConnection* record = RecordOf(good.Info.serverConnectionID);
    ASSERT_NE(record, nullptr);
    EXPECT_GT(record->BytesReceived(), 0);
    EXPECT_GT(record->BytesSent(), 0);
    EXPECT_EQ(record->IPAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(record->GetComputer(), QStringLiteral("PC-12"));

    // A request with another client id is not answered; the connection goes and the error is logged.
    good.Info.clientConnectionID = 99;
    EXPECT_THROW(good.Call(TTestServerConnection::Echo), ESocketError);
    EXPECT_TRUE(WaitFor([] {
        return LogText().contains(QStringLiteral(
            "Invalid request! Login IDs missmatch. Incomming ClientConnectionID 99 is not expexted!"));
    }));
}

TEST_F(SocketServer, ReconnectContinuesALiveLoginAndOnlyTheIdOfAnExpiredOne) {
    Server->Start();
    int64_t id = 0;
    {
        TSocketClient first(Plain(SocketPort()), 21);
        ASSERT_TRUE(first.Login());
        id = first.Info.serverConnectionID;
    }
    // The logged-in record outlives its connection and takes the client back.
    ASSERT_TRUE(WaitFor([&] {
        // The link changes under the list's lock.
        Server->Connections().Lock(true);
        TScopeGuard unlock([&] { Server->Connections().Unlock(true); });
        TTestServerConnection* record = RecordOf(id);
        return record && !record->ScktContext();
    }));
    TSocketClient again(Plain(SocketPort()), 21, id);
    EXPECT_EQ(again.Info.serverConnectionID, id);
    TTestServerConnection* record = RecordOf(id);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->IsAuthenticated());
    EXPECT_TRUE(V2Bool(again.Call(TTestServerConnection::Echo)->Value(QStringLiteral("success")), false));
    EXPECT_EQ(Server->GetAllOtherGranteeSessionLogins(record), QString());

    // An id the server does not know (any more) is taken over by a record that is not logged in.
    const int64_t unknown = 123456789;
    TSocketClient stranger(Plain(SocketPort()), 22, unknown);
    EXPECT_EQ(stranger.Info.serverConnectionID, unknown);
    TTestServerConnection* taken = RecordOf(unknown);
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(taken->IsAuthenticated());
    EXPECT_EQ(Server->GetAllOtherGranteeSessionLogins(record), QStringLiteral("PC-22"));
}

TEST_F(SocketServer, ServerMessagesAreQueuedForTheTargetsOwnThread) {
    Server->Start();
    TSocketClient receiver(Plain(SocketPort()), 32);
    TSocketClient stalled(Plain(SocketPort()), 33);
    ASSERT_TRUE(receiver.Login());
    ASSERT_TRUE(stalled.Login());
    TTestServerConnection* toReceiver = RecordOf(receiver.Info.serverConnectionID);
    TTestServerConnection* toStalled = RecordOf(stalled.Info.serverConnectionID);
    ASSERT_NE(toReceiver, nullptr);
    ASSERT_NE(toStalled, nullptr);
    // The stalled client never reads: enough messages fill its socket, yet queueing goes on.
    const QString big =
        QStringLiteral("{\"Type\":100002,\"Message\":\"") + QString(60000, u'x') + QStringLiteral("\"}");
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 60; ++i) {
        const QByteArray message =
            (i % 2 ? big : Format("{\"Type\":100002,\"Message\":\"m%d\"}", i)).toUtf8();
        Server->QueueServerMessage(toStalled, message);
        Server->QueueServerMessage(toReceiver, message);
    }
    EXPECT_LT(timer.elapsed(), 5000);
    // The receiver gets them in order, each a whole JSON text between responses.
    for (int i = 0; i < 60; ++i) {
        const QByteArray text = ReadJSONText(*receiver.Connection, 1 << 20);
        if (i % 2)
            EXPECT_EQ(text.size(), big.size()) << i;
        else
            EXPECT_EQ(text, Format("{\"Type\":100002,\"Message\":\"m%d\"}", i).toUtf8());
    }
    EXPECT_TRUE(V2Bool(receiver.Call(TTestServerConnection::Echo)->Value(QStringLiteral("success")), false));
}

// A message for a connection that waits for its next request reaches its client without one, also
// when there is more than its socket takes at once (the rest follows from the connection's own
// thread), each whole and in order.
TEST_F(SocketServer, ServerMessagesReachAnIdleClientWholeAndInOrder) {
    Server->Start();
    TSocketClient receiver(Plain(SocketPort()), 34);
    ASSERT_TRUE(receiver.Login());
    TTestServerConnection* target = RecordOf(receiver.Info.serverConnectionID);
    ASSERT_NE(target, nullptr);
    const QByteArray small = QByteArrayLiteral(R"({"Type":100002,"Message":"first"})");
    ASSERT_TRUE(Server->QueueServerMessage(target, small));
    EXPECT_EQ(ReadJSONText(*receiver.Connection, 1 << 20), small);

    // Some 12 MB, queued before the client reads any of it: far more than a socket holds.
    const auto message = [](int i) {
        return Format("{\"Type\":100002,\"Message\":\"%d %s\"}", i, QString(100000, QChar(u'a' + i % 26)))
            .toUtf8();
    };
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(Server->QueueServerMessage(target, message(i)));
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(ReadJSONText(*receiver.Connection, 1 << 20), message(i)) << i;
    EXPECT_TRUE(V2Bool(receiver.Call(TTestServerConnection::Echo)->Value(QStringLiteral("success")), false));
}

// A request that posts a message to its own record: the message follows the response.
TEST_F(SocketServer, AMessageARequestPostsToItsOwnRecordFollowsTheResponse) {
    Server->Start();
    TSocketClient client(Plain(SocketPort()), 35);
    ASSERT_TRUE(client.Login());
    const QByteArray text = QByteArrayLiteral(R"({"Type":100002,"Message":"to myself"})");
    std::atomic<bool> queued{false};
    TTestServerConnection::OnEcho = [&](TTestServerConnection& record) {
        queued = Server->QueueServerMessage(&record, text);
    };
    TScopeGuard reset([] { TTestServerConnection::OnEcho = nullptr; });
    EXPECT_TRUE(V2Bool(client.Call(TTestServerConnection::Echo)->Value(QStringLiteral("success")), false));
    EXPECT_TRUE(queued);
    EXPECT_EQ(ReadJSONText(*client.Connection, 1 << 20), text);
}

// A TLS 1.2 client is served only with an AEAD suite with forward secrecy; CBC and static RSA key
// exchange find no common suite.
TEST_F(SocketServer, TLS12OffersOnlyAEADSuitesWithForwardSecrecy) {
    const uint16_t httpsPort = FreePort();
    WithCertificate();
    Server->SetHttpsPort(httpsPort);
    Server->Start();
    ASSERT_TRUE(Server->TLSLoaded());
    TTestServerConnection::AcceptLogin(QString(), QString());
    const struct {
        const char* offer;
        bool served;
    } cases[] = {
        {"ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-CHACHA20-POLY1305:ECDHE-ECDSA-CHACHA20-POLY1305", true},
        {"ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES256-SHA384:ECDHE-ECDSA-AES256-SHA384", false},
        {"AES128-GCM-SHA256:AES256-GCM-SHA384", false},
        {"AES128-SHA:AES256-SHA256", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offer);
        auto tls = ClientTLS();
        SSL_CTX_set_max_proto_version(tls->native_handle(), TLS1_2_VERSION);
        ASSERT_EQ(SSL_CTX_set_cipher_list(tls->native_handle(), c.offer), 1);
        bool served = false;
        try {
            std::unique_ptr<TTCPConnection> https = Secure(httpsPort, *tls);
            served = Exchange(*https, "GET /echo?a=1 HTTP/1.1\r\nHost: localhost\r\n\r\n").Status == 200;
        } catch (const std::exception&) {
        }
        EXPECT_EQ(served, c.served);
    }
    Server->Stop();
}
