// The DevTools WebSocket server on a loopback port of its own, with a recording client in place of
// the debugger: discovery answers, the upgrade and its refusals, the peers of other users, frames
// both ways, and TLS with a certificate the test makes.
#include "Client/v8/v8.Debugger.Server.h"
#include "Client/tests/v8DebuggerTestClient.h"

#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <boost/asio/write.hpp>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <condition_variable>

#include <ifaddrs.h>
#include <vector>

namespace {

// What the server's handlers saw.
struct TRecorder {
    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<std::pair<int32_t, QString>> fMessages;
    std::vector<int32_t> fUpgraded, fDisconnected, fConnected;

    template <class Test> bool WaitFor(Test test) {
        std::unique_lock lock(fLock);
        return fChanged.wait_for(lock, std::chrono::seconds(5), [&] { return test(); });
    }
    void Note(std::vector<int32_t>& list, int32_t id) {
        const std::lock_guard lock(fLock);
        list.push_back(id);
        fChanged.notify_all();
    }
};

using TServer = Tv8DebuggerWebSocketServer<TRecorder>;

class DebuggerServer : public ::testing::Test {
protected:
    void SetUp() override {
        fPort = TestPorts::FreeLoopbackPort();
        fServer = std::make_unique<TServer>(fPort);
        fServer->_v8Version = QStringLiteral("10.2.154.26-node.36");
        fServer->SetHandlers(
            [this](int32_t id) {
                fRecorder.Note(fRecorder.fConnected, id);
                return &fRecorder;
            },
            [this](TRecorder* client, int32_t id) { client->Note(fRecorder.fUpgraded, id); },
            [this](TRecorder* client, int32_t id) { client->Note(fRecorder.fDisconnected, id); },
            [](TRecorder* client, int32_t id, const QString& text) {
                const std::lock_guard lock(client->fLock);
                client->fMessages.emplace_back(id, text);
                client->fChanged.notify_all();
            });
        fServer->Listen();
    }
    void TearDown() override { fServer.reset(); }

    std::string Get(const std::string& path, const std::string& headers = "Host: 127.0.0.1:9222\r\n") {
        TTestFrontEnd client;
        return client.Request(fPort, TTestFrontEnd::Get(path, headers));
    }
    static std::string Body(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }
    // The path of the target's WebSocket, with the secret of this listen.
    std::string Target() const { return fServer->TargetPath().toStdString(); }
    int32_t LastUpgraded() {
        const std::lock_guard lock(fRecorder.fLock);
        return fRecorder.fUpgraded.empty() ? 0 : fRecorder.fUpgraded.back();
    }

    uint16_t fPort = 0;
    TRecorder fRecorder;
    std::unique_ptr<TServer> fServer;
};

TEST_F(DebuggerServer, DiscoveryAnswersByTheRequestsPrefix) {
    struct TCase {
        const char* fPath;
        const char* fHead;
        const char* fBody;
    } cases[] = {
        {"/json/activate/x",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 16\r\n"
         "Cache-Control: no-cache\r\n\r\n",
         "Target activated"},
        {"/json/close/x",
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 17\r\n"
         "Cache-Control: no-cache\r\n\r\n",
         "Target is closing"},
        {"/json/new?x", "HTTP/1.0 501 Not Implemented\r\nCache-Control: no-cache\r\n\r\n", ""},
        {"/json/protocol", "HTTP/1.0 501 Not Implemented\r\nCache-Control: no-cache\r\n\r\n", ""},
        {"/", "HTTP/1.0 404 Not Found\r\nCache-Control: no-cache\r\n\r\n", ""},
        {"/devtools", "HTTP/1.0 404 Not Found\r\nCache-Control: no-cache\r\n\r\n", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.fPath);
        EXPECT_EQ(Get(c.fPath), std::string(c.fHead) + c.fBody);
    }
    const std::string version = Get("/json/version");
    EXPECT_EQ(version.substr(0, version.find("\r\n")), "HTTP/1.0 200 OK");
    EXPECT_NE(version.find("Content-Type: application/json; charset=UTF-8\r\n"), std::string::npos);
    EXPECT_EQ(Body(version),
              "{\r\n  \"Browser\": \"Quorvane/v10.2.154.26-node.36, V8 10.2.154.26-node.36\",\r\n"
              "  \"Protocol-Version\": \"1.1\"\r\n}\r\n");
}

TEST_F(DebuggerServer, TheListNamesTheLastHostAndPort) {
    const std::string json = Get("/json", "Host: 127.0.0.1:9333\r\n");
    EXPECT_EQ(json, Get("/json/list", "Host: 127.0.0.1:9333\r\n"));
    const QJsonDocument list = QJsonDocument::fromJson(QByteArray::fromStdString(Body(json)));
    ASSERT_TRUE(list.isArray());
    ASSERT_EQ(list.array().size(), 1);
    const QJsonObject target = list.array().at(0).toObject();
    EXPECT_EQ(target.keys().size(), 7);
    EXPECT_EQ(target.value(QLatin1String("id")).toString(), QLatin1String(TWebSocketServer::kTargetId));
    EXPECT_EQ(target.value(QLatin1String("type")).toString(), QLatin1String("node"));
    EXPECT_EQ(target.value(QLatin1String("description")).toString(), QLatin1String("Quorvane runtime"));
    EXPECT_EQ(target.value(QLatin1String("url")).toString(), QLatin1String("file://"));
    // The target's path: its id, then 32 hexadecimal digits of this listen's secret.
    const QString path = fServer->TargetPath();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^/3d7e01a6-5c4f-4e8a-9b21-6f0c2d9e7a13/[0-9a-f]{32}$"))
                    .match(path)
                    .hasMatch())
        << path.toStdString();
    EXPECT_EQ(target.value(QLatin1String("webSocketDebuggerUrl")).toString(),
              QStringLiteral("ws://127.0.0.1:9333") + path);
    EXPECT_EQ(target.value(QLatin1String("devtoolsFrontendUrl")).toString(),
              QStringLiteral(
                  "devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=127.0.0.1:9333") +
                  path);
    // The members in their order, a line each.
    const std::string body = Body(json);
    EXPECT_LT(body.find("\"id\""), body.find("\"type\""));
    EXPECT_LT(body.find("\"devtoolsFrontendUrlCompat\""), body.find("\"webSocketDebuggerUrl\""));
    EXPECT_EQ(body.substr(0, 8), "[\r\n  {\r\n");
    // Without a Host header the last one still holds.
    EXPECT_EQ(Get("/json", ""), json);
    // A Host without a port names the server's own.
    EXPECT_NE(Get("/json", "Host: localhost\r\n").find("ws://localhost:" + std::to_string(fPort) + "/"),
              std::string::npos);
}

TEST_F(DebuggerServer, ARequestNamingAnotherHostIsForbidden) {
    const std::string forbidden = "HTTP/1.0 403 Forbidden\r\nCache-Control: no-cache\r\n\r\n";
    for (const char* host : {"Host: evil.example\r\n", "Host: evil.example:9222\r\n", "Host: [::1]:9222\r\n",
                             "Host: 127.0.0.1:x\r\n", "HOST: 10.0.0.1\r\n"}) {
        SCOPED_TRACE(host);
        EXPECT_EQ(Get("/json/version", host), forbidden);
    }
    // Nor may such a page upgrade: the Host and the Origin of the upgrade are checked too.
    TTestFrontEnd client;
    EXPECT_EQ(client.Upgrade(fPort, "GET " + Target() +
                                        " HTTP/1.1\r\nHost: evil.example\r\nUpgrade: websocket\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"),
              forbidden);
    EXPECT_EQ(
        client.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target(), "Origin: http://evil.example\r\n")),
        forbidden);
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(LastUpgraded(), 0);
    // The front end's own origin is let in.
    EXPECT_NE(
        client.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target(), "Origin: devtools://devtools\r\n"))
            .find("101 Switching Protocols"),
        std::string::npos);
}

TEST_F(DebuggerServer, UpgradeAnswersTheKeyOfTheHandshakeExample) {
    EXPECT_EQ(TServer::AcceptKey(QStringLiteral("dGhlIHNhbXBsZSBub25jZQ==")),
              QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    TTestFrontEnd client;
    const std::string request =
        "GET " + Target() +
        " HTTP/1.1\r\nHost: 127.0.0.1:9222\r\nUpgrade: WebSocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    EXPECT_EQ(client.Upgrade(fPort, request),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
              "Connection: Upgrade\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="
              "\r\n\r\n");
    EXPECT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fUpgraded.size() == 1; }));
    // Without a key it is a discovery request.
    EXPECT_EQ(Get(Target(), "Host: 127.0.0.1\r\nUpgrade: websocket\r\n"),
              "HTTP/1.0 404 Not Found\r\nCache-Control: no-cache\r\n\r\n");
}

TEST_F(DebuggerServer, OneFrontEndAtATimeAndOnlyForTheTarget) {
    TTestFrontEnd first, second, other;
    // Another path, the target id without the secret, or with another one, is refused.
    const std::string id = std::string("/") + TWebSocketServer::kTargetId;
    for (const std::string& path :
         {std::string("/another"), id, id + "/", id + "/00000000000000000000000000000000", Target() + "0"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(other.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(path)), "");
        EXPECT_TRUE(other.Closed());
    }
    ASSERT_NE(first.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    ASSERT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fUpgraded.size() == 1; }));
    EXPECT_EQ(second.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    EXPECT_TRUE(second.Closed());
    // The first one keeps its session.
    ASSERT_TRUE(first.SendText("still here"));
    EXPECT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fMessages.size() == 1; }));
    first.Close();
    ASSERT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fDisconnected.size() == 1; }));
    // Once the first one's end is told, the next one is taken at once.
    ASSERT_NE(second.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    ASSERT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fUpgraded.size() == 2; }));
    // Plain HTTP connections and the refused ones never count as disconnected sessions (read
    // under the lock: the front ends' ends at the close of this scope are told on other threads).
    const std::lock_guard lock(fRecorder.fLock);
    EXPECT_EQ(fRecorder.fDisconnected.size(), 1u);
    EXPECT_LT(fRecorder.fUpgraded[0], fRecorder.fUpgraded[1]);
}

TEST_F(DebuggerServer, FramesInBothDirections) {
    TTestFrontEnd client;
    ASSERT_NE(client.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    ASSERT_TRUE(fRecorder.WaitFor([&] { return !fRecorder.fUpgraded.empty(); }));
    const int32_t id = LastUpgraded();
    // 126 bytes take the 16-bit length form; the text arrives whole, as UTF-8.
    const std::string long_text = std::string(124, 'a') + "\xc3\xa9";
    const std::string frame = TTestFrontEnd::Frame(0x81, long_text);
    ASSERT_EQ(uint8_t(frame[1]), 0x80 | 126);
    ASSERT_TRUE(client.Send(frame));
    ASSERT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fMessages.size() == 1; }));
    EXPECT_EQ(fRecorder.fMessages[0].first, id);
    EXPECT_EQ(fRecorder.fMessages[0].second, QString(124, QLatin1Char('a')) + QChar(0xE9));
    // 70,000 bytes go out in the 64-bit form, 200 in the 16-bit one, 5 in the byte itself.
    const std::pair<int, int> sizes[] = {{70000, 127}, {200, 126}, {5, 5}, {0, 0}};
    for (const auto& [size, form] : sizes) {
        SCOPED_TRACE(size);
        fServer->SendMessage(&fRecorder, id, QString(size, QLatin1Char('b')));
        const auto answer = client.ReadFrame();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->fFirst, 0x81);
        EXPECT_EQ(answer->fLengthForm, form);
        EXPECT_EQ(answer->fPayload, std::string(size_t(size), 'b'));
    }
    // A message for a connection that is not there is dropped.
    fServer->SendMessage(&fRecorder, id + 1000, QStringLiteral("nobody"));
}

TEST_F(DebuggerServer, ControlAndOtherFramesAreNotMessages) {
    TTestFrontEnd client;
    ASSERT_NE(client.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    ASSERT_TRUE(fRecorder.WaitFor([&] { return !fRecorder.fUpgraded.empty(); }));
    // A ping gets its pong; binary, fragmented and unmasked frames are skipped whole.
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x89, "ping!")));
    const auto pong = client.ReadFrame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->fFirst, 0x8A);
    EXPECT_EQ(pong->fPayload, "ping!");
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x82, "binary")));
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x01, "part one")));
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x80, "part two")));
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x81, "unmasked", false)));
    ASSERT_TRUE(client.SendText("after them"));
    ASSERT_TRUE(fRecorder.WaitFor([&] { return !fRecorder.fMessages.empty(); }));
    EXPECT_EQ(fRecorder.fMessages.size(), 1u);
    EXPECT_EQ(fRecorder.fMessages[0].second, QLatin1String("after them"));
    // A close is answered with the front end's status and ends the connection.
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x88, std::string("\x03\xe8", 2))));
    const auto close = client.ReadFrame();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->fFirst, 0x88);
    EXPECT_EQ(close->fPayload, std::string("\x03\xe8", 2));
    EXPECT_TRUE(client.Closed());
    EXPECT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fDisconnected.size() == 1; }));
}

TEST_F(DebuggerServer, AFrameAnnouncingMoreThan64MiBEndsTheConnection) {
    TTestFrontEnd client;
    ASSERT_NE(client.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    ASSERT_TRUE(client.Send(TTestFrontEnd::Frame(0x81, "", true, 64ull * 1024 * 1024 + 1)));
    EXPECT_TRUE(client.Closed());
    EXPECT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fDisconnected.size() == 1; }));
    EXPECT_TRUE(fRecorder.fMessages.empty());
}

TEST_F(DebuggerServer, ARequestMayArriveLateAndInPieces) {
    TTestFrontEnd client;
    ASSERT_TRUE(client.Connect(fPort));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string request = TTestFrontEnd::Get("/json/version");
    ASSERT_TRUE(client.Send(request.substr(0, 5)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(client.Send(request.substr(5)));
    EXPECT_EQ(client.ReadAll().substr(0, 17), "HTTP/1.0 200 OK\r\n");
    // A frame's bytes sent right behind the upgrade request are not lost.
    ASSERT_TRUE(client.Connect(fPort));
    ASSERT_TRUE(client.Send(TTestFrontEnd::UpgradeRequest(Target()) + TTestFrontEnd::Frame(0x81, "early")));
    EXPECT_TRUE(fRecorder.WaitFor([&] { return fRecorder.fMessages.size() == 1; }));
    EXPECT_EQ(fRecorder.fMessages[0].second, QLatin1String("early"));
    // One that never completes is dropped after its deadline, and no frame is read before it.
    TTestFrontEnd idle;
    ASSERT_TRUE(idle.Connect(fPort));
    ASSERT_TRUE(idle.Send(TTestFrontEnd::Frame(0x81, "not a request")));
    EXPECT_TRUE(idle.Closed(TServer::kRequestDeadlineMs + 2000));
    EXPECT_EQ(fRecorder.fMessages.size(), 1u);
}

TEST_F(DebuggerServer, StopClosesTheListenerAndEveryConnection) {
    TTestFrontEnd client;
    ASSERT_NE(client.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())), "");
    ASSERT_TRUE(fRecorder.WaitFor([&] { return !fRecorder.fUpgraded.empty(); }));
    fServer->ClearHandlers();
    fServer->StopListening();
    EXPECT_TRUE(client.Closed());
    // No handler ran for the closed connection.
    EXPECT_TRUE(fRecorder.fDisconnected.empty());
    TTestFrontEnd late;
    EXPECT_FALSE(late.Connect(fPort));
    // It listens again on the same port, with a new secret: the path of the last listen is refused.
    const std::string before = Target();
    fServer->Listen();
    EXPECT_EQ(Get("/json/close/").substr(0, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_NE(Target(), before);
    EXPECT_EQ(late.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(before)), "");
    EXPECT_EQ(late.TargetPath(fPort), Target());
    EXPECT_NE(late.Upgrade(fPort, TTestFrontEnd::UpgradeRequest(Target())).find("101"), std::string::npos);
}

// A process of another user on this computer gets nothing: neither the list, which names the
// secret, nor the upgrade at the secret path, over IPv4 or IPv6; the log names its uid. A process
// of the server's own user is served either way.
TEST_F(DebuggerServer, OnlyProcessesOfItsOwnUserAreServed) {
    if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
    const uid_t other = 65534;
    const TLogMark logged;
    for (const bool ipv6 : {false, true}) {
        SCOPED_TRACE(ipv6 ? "IPv6" : "IPv4");
        for (const std::string& request :
             {TTestFrontEnd::Get("/json/list"), TTestFrontEnd::UpgradeRequest(Target())}) {
            const TOtherUserAnswer refused = RequestAsUser(other, ipv6, fPort, request);
            EXPECT_EQ(refused.fExit, 0) << "the connection is closed";
            EXPECT_EQ(refused.fBytes, "");
        }
        const TOtherUserAnswer own = RequestAsUser(geteuid(), ipv6, fPort, TTestFrontEnd::Get("/json/list"));
        EXPECT_EQ(own.fExit, 0);
        EXPECT_NE(own.fBytes.find(Target()), std::string::npos) << own.fBytes;
    }
    {
        const std::lock_guard lock(fRecorder.fLock);
        EXPECT_EQ(fRecorder.fConnected.size(), 2u) << "no handler heard of the refused ones";
        EXPECT_TRUE(fRecorder.fUpgraded.empty());
    }
    const QString log = logged.Since();
    EXPECT_EQ(log.count(QStringLiteral(
                  "The script debugger refused a connection of uid 65534: only uid 0 may attach")),
              4)
        << log.toStdString();
}

TEST_F(DebuggerServer, ListensOnTheLoopbackInterfaceOnly) {
    ifaddrs* interfaces = nullptr;
    ASSERT_EQ(getifaddrs(&interfaces), 0);
    in_addr other{};
    for (ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const in_addr address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) != 127) other = address;
    }
    freeifaddrs(interfaces);
    if (!other.s_addr) GTEST_SKIP() << "this computer has no other IPv4 address";
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(fPort);
    address.sin_addr = other;
    EXPECT_NE(::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(probe);
}

TEST(DebuggerServerText, ReasonPhrases) {
    EXPECT_EQ(TWebSocketServer::SetResponseNo(200), QLatin1String("OK"));
    EXPECT_EQ(TWebSocketServer::SetResponseNo(404), QLatin1String("Not Found"));
    EXPECT_EQ(TWebSocketServer::SetResponseNo(501), QLatin1String("Not Implemented"));
    EXPECT_EQ(TWebSocketServer::SetResponseNo(299), QLatin1String("Unknown Response Code"));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TLS

namespace {

class DebuggerServerTls : public DebuggerServer {
protected:
    void SetUp() override {
        DebuggerServer::SetUp();
        ASSERT_TRUE(fFolder.isValid());
        fCertificate = fFolder.filePath(QStringLiteral("debugger.crt"));
        fKey = fFolder.filePath(QStringLiteral("debugger.key"));
        const TToolResult made =
            RunTool(QStringLiteral("openssl"),
                    {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                     QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                     QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                     QStringLiteral("-keyout"), fKey, QStringLiteral("-out"), fCertificate});
        ASSERT_TRUE(made.Succeeded()) << made.Errors.toStdString();
    }
    // A TLS client limited to one protocol version; the server's answer to the request, or the
    // handshake's error.
    std::string Exchange(int version, const std::string& request) {
        namespace asio = boost::asio;
        asio::io_context io;
        asio::ssl::context tls(asio::ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(tls.native_handle(), version);
        SSL_CTX_set_max_proto_version(tls.native_handle(), version);
        // Old protocol versions are refused by the client's own default level, not only the server's.
        SSL_CTX_set_security_level(tls.native_handle(), 0);
        SSL_CTX_set_cipher_list(tls.native_handle(), "DEFAULT:@SECLEVEL=0");
        asio::ssl::stream<asio::ip::tcp::socket> stream(io, tls);
        boost::system::error_code error;
        stream.next_layer().connect({asio::ip::address_v4::loopback(), fPort}, error);
        if (!error) stream.handshake(asio::ssl::stream_base::client, error);
        if (error) return "handshake failed";
        asio::write(stream, asio::buffer(request), error);
        std::string answer;
        char chunk[4096];
        for (;;) {
            const size_t n = stream.read_some(asio::buffer(chunk), error);
            answer.append(chunk, n);
            if (error) break;
        }
        return answer;
    }

    QTemporaryDir fFolder;
    QString fCertificate, fKey;
};

TEST_F(DebuggerServerTls, ServesOverTls12AtLeast) {
    fServer->InitSSL(fCertificate, fKey);
    ASSERT_TRUE(fServer->Listening());
    EXPECT_EQ(Exchange(TLS1_2_VERSION, TTestFrontEnd::Get("/json/close/")).substr(0, 17),
              "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(Exchange(TLS1_3_VERSION, TTestFrontEnd::Get("/json/close/")).substr(0, 17),
              "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(Exchange(TLS1_1_VERSION, TTestFrontEnd::Get("/json/close/")), "handshake failed");
    // A plain client gets nothing it could read as an answer.
    EXPECT_EQ(Get("/json/close/").find("HTTP/1.0"), std::string::npos);
    EXPECT_THROW(fServer->InitSSL(fFolder.filePath(QStringLiteral("missing.crt")), fKey), Exception);
}

} // namespace
