// The debugger's WebSocket client against peers of the test's own on loopback: the request it
// sends, the frames it writes and reads, refused handshakes, pings, closing, the heartbeat, the
// synchronous write and wss with certificates the test makes.
#include "desktop/ui/tests/UIWebSocketClientTestSupport.h"

#include "Common/tests/TestCertificates.h"

#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

using namespace WebSocketTest;

namespace {

// What the client told, from whichever thread it told it.
class TEvents {
public:
    // Called by the client's handlers, which may run on its reading thread while the test reads
    // the list.
    void Add(const QString& AText) {
        std::lock_guard lock(fLock);
        fItems << AText;
    }
    // Returns a copy made under the lock, so the caller can go through it while more events
    // arrive.
    QStringList Items() const {
        std::lock_guard lock(fLock);
        return fItems;
    }
    // Runs the event loop while it waits, and is satisfied by at least ACount events. A test that
    // expects no more than that has to compare the list afterwards.
    bool WaitFor(int ACount, int ATimeout = 5000) const {
        return QTest::qWaitFor([&] { return Items().size() >= ACount; }, ATimeout);
    }

private:
    mutable std::mutex fLock;
    QStringList fItems;
};

// Has to run before Connect, since the peer may send as soon as the handshake is over. Each event
// becomes one text with its kind in front, so a single list shows both what came and in which
// order.
void Record(TClientRef& AClient, TEvents& AEvents) {
    AClient->OnData = [&AEvents](TObject*, const QString& AText) { AEvents.Add(QStringLiteral("data:") + AText); };
    AClient->OnPing = [&AEvents](TObject*, const QString& AText) { AEvents.Add(QStringLiteral("ping:") + AText); };
    AClient->OnDisconnected = [&AEvents](TObject*) { AEvents.Add(QStringLiteral("disconnected")); };
    AClient->OnError = [&AEvents](TObject*, const std::exception&, const QString& AText, bool&) {
        AEvents.Add(QStringLiteral("error:") + AText);
    };
}

// Mixes characters of one, two and three bytes in UTF-8, such as "G", "ü" and "東", so a length
// counted in characters instead of bytes would show.
const QString kUnicode = QStringLiteral(u"Grüße aus Zürich, 東京, ✓ €");

} // namespace

// The request lines, the port and path of an address, and the query left out.
TEST(WebSocketClient, RequestFromTheAddress) {
    struct TCase {
        QString path;
        std::string requestLine;
    };
    const TCase cases[] = {
        {QStringLiteral("/x"), "GET /x HTTP/1.1"},
        {QString(), "GET / HTTP/1.1"},
        {QStringLiteral("/json/3d7e?ignored=1"), "GET /json/3d7e HTTP/1.1"},
    };
    // A peer accepts a single connection, so each case gets a new one.
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.path.toStdString());
        // Declared before the peer, whose thread writes it: the peer is destroyed first and joins
        // its thread.
        std::string request;
        TRawPeer peer([&](TPeerIO& AIO) {
            AIO.Upgrade();
            request = AIO.Request;
            // Waits for the client's close frame. Without it the peer would hang up after the
            // handshake and Connected could already be false below.
            AIO.ReadFrame();
        });
        TClientRef client;
        client->Connect(peer.Url(test.path));
        EXPECT_TRUE(client->Connected());
        EXPECT_TRUE(client->Upgraded());
        EXPECT_EQ(client->Host(), QStringLiteral("localhost"));
        EXPECT_EQ(client->Port(), peer.Port());
        client->Close();
        // Joins the peer's thread; only then may the request it wrote be read here.
        peer.Stop();
        const QStringList lines = QString::fromStdString(request).split(QStringLiteral("\r\n"));
        EXPECT_EQ(lines.value(0).toStdString(), test.requestLine);
        for (const QString& wanted :
             {QStringLiteral("Host: localhost:%1").arg(peer.Port()), QStringLiteral("User-Agent: Quorvane.WebSocket"),
              QStringLiteral("Connection: keep-alive, Upgrade"), QStringLiteral("Upgrade: WebSocket"),
              QStringLiteral("Sec-WebSocket-Version: 13")}) {
            EXPECT_TRUE(lines.contains(wanted)) << wanted.toStdString() << "\n" << request;
        }
        // The key is 16 random bytes in base64, as the WebSocket protocol asks, so the decoded
        // size is checked and not the value.
        EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(TPeerIO::Header(request, "Sec-WebSocket-Key"))).size(), 16);
    }
}

TEST(WebSocketClient, WssWithoutAPortUses443AndWantsATLSContext) {
    TClientRef client;
    // An address with wss and no TLS context fails with this message instead of going out
    // unencrypted.
    EXPECT_EQ(Failure([&] { client->Connect(QStringLiteral("wss://localhost/x")); }),
              QStringLiteral("Please, inform a TIdSSLIOHandlerSocketOpenSSL descendant"));
    // From here the client makes its own context when it needs one, which the IOHandler check
    // below confirms even though the connection fails.
    client->SetAutoCreateHandler(true);
    // Nothing listens on 443 here: the connection is refused, and the port was the default one.
    EXPECT_FALSE(Failure([&] { client->Connect(QStringLiteral("wss://localhost/x")); }).isEmpty());
    EXPECT_EQ(client->Port(), 443);
    EXPECT_TRUE(client->IOHandler() != nullptr);
    EXPECT_FALSE(client->Connected());
}

// Every frame out is masked and takes the length form its size needs; text outside ASCII goes
// out as UTF-8 and comes back unchanged.
TEST(WebSocketClient, FramesOut) {
    // The second byte of a frame holds the mask bit 0x80 and a length code; lengthBytes is the
    // size of the longer length field that may follow.
    struct TCase {
        size_t size;
        uint8_t second;
        size_t lengthBytes;
    };
    // The sizes on both sides of each limit. 125 still fits the code itself: 0x80 + 125 = 0xFD.
    // 126 needs code 126 and two bytes, 0xFE, which reach up to 65535. 65536 needs code 127 and
    // eight bytes, 0xFF.
    const TCase cases[] = {{125, 0xFD, 0}, {126, 0xFE, 2}, {65535, 0xFE, 2}, {65536, 0xFF, 8}};
    std::vector<TFrame> frames;
    TFrame unicode;
    TRawPeer peer([&](TPeerIO& AIO) {
        AIO.Upgrade();
        for (size_t i = 0; i < std::size(cases); ++i) frames.push_back(AIO.ReadFrame());
        unicode = AIO.ReadFrame();
        // Sends back the very bytes that came, so the text the client reports has passed through
        // its encoder and its decoder.
        AIO.WriteText(unicode.payload);
        AIO.ReadFrame();
    });
    TClientRef client;
    TEvents events;
    Record(client, events);
    client->Connect(peer.Url());
    for (const TCase& test : cases) client->WriteText(QString(qsizetype(test.size), u'a'));
    client->WriteText(kUnicode);
    // The echo is sent after the peer has read every frame, so its arrival also means that none is
    // still under way.
    ASSERT_TRUE(events.WaitFor(1));
    EXPECT_EQ(events.Items().value(0), QStringLiteral("data:") + kUnicode);
    client->Close();
    peer.Stop();
    // The loop below indexes frames by case, so the count has to be right first.
    ASSERT_EQ(frames.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].size);
        ASSERT_TRUE(frames[i].ok);
        EXPECT_EQ(frames[i].first, 0x81);
        EXPECT_EQ(frames[i].second, cases[i].second);
        EXPECT_EQ(frames[i].lengthBytes.size(), cases[i].lengthBytes);
        EXPECT_EQ(frames[i].payload, std::string(cases[i].size, 'a'));
    }
    EXPECT_TRUE(unicode.Masked());
    // Shows that the bytes on the wire were UTF-8; the echo alone would also pass with another
    // encoding used both ways.
    EXPECT_EQ(QString::fromUtf8(unicode.payload), kUnicode);
}

// Refused and accepted handshakes: what Connect raises, and the response lines it told.
TEST(WebSocketClient, Handshakes) {
    struct TCase {
        const char* name;
        std::function<void(TPeerIO&)> answer;
        QString failure;
    };
    // Builds a peer that reads the request and sends a fixed response. The last Read keeps the
    // connection open until the client leaves, so that the failure comes from the response and not
    // from a lost connection.
    const auto answer = [](const std::string& AResponse) {
        return [AResponse](TPeerIO& AIO) {
            AIO.ReadRequest();
            AIO.Write(AResponse);
            AIO.Read(1);
        };
    };
    const QString badKey = QStringLiteral("Unexpected return key on Sec-WebSocket-Accept in handshake");
    // Ends without the empty line, so that each row can add its own accept header or none before
    // closing the response.
    const std::string upgrade = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
    const TCase cases[] = {
        {"not found", answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), QStringLiteral("404 Not Found")},
        {"wrong accept", answer(upgrade + "Sec-WebSocket-Accept: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"), badKey},
        {"missing accept", answer(upgrade + "\r\n"), badKey},
        {"closed after the request", [](TPeerIO& AIO) { AIO.ReadRequest(); },
         QStringLiteral("Websocket not connected or timeout ''")},
        {"no answer within the read time-out", [](TPeerIO& AIO) {
             AIO.ReadRequest();
             // Says nothing and stays connected, so only the client's read time-out can end the
             // handshake.
             AIO.Read(1);
         },
         QStringLiteral("Websocket not connected or timeout ''")},
        {"connection list", [](TPeerIO& AIO) {
             // The Connection header may be a list; "Upgrade" has to be found among its items.
             AIO.Upgrade("keep-alive, Upgrade");
             AIO.ReadFrame();
         },
         QString()},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        TRawPeer peer(test.answer);
        TClientRef client;
        QStringList lines;
        client->OnConnectionData = [&](TObject*, const QString& ALine) { lines << ALine; };
        bool upgradeTold = false;
        client->OnConnectionUpgrade = [&](TObject*) { upgradeTold = true; };
        // Shorter than the 3000 ms TClientRef sets, since one row waits for the whole time-out.
        client->SetReadTimeout(1000);
        EXPECT_EQ(Failure([&] { client->Connect(peer.Url()); }), test.failure);
        // An empty failure marks the accepted handshake, and both the connected state and the
        // upgrade event have to agree with it.
        EXPECT_EQ(client->Connected(), test.failure.isEmpty());
        EXPECT_EQ(upgradeTold, test.failure.isEmpty());
        if (test.failure == QStringLiteral("404 Not Found")) {
            EXPECT_EQ(lines.value(0), QStringLiteral("HTTP/1.1 404 Not Found"));
        }
        if (test.failure.isEmpty()) {
            EXPECT_EQ(lines.value(0), QStringLiteral("HTTP/1.1 101 Switching Protocols"));
            // A second Connect on a live connection is refused.
            EXPECT_EQ(Failure([&] { client->Connect(peer.Url()); }), QStringLiteral("Already connected, verify"));
        }
        client->Close();
    }
}

// Pings answered by masked pongs with their payload; empty messages skipped; fragments joined.
TEST(WebSocketClient, FramesIn) {
    TFrame pong;
    TFrame emptyPong;
    TRawPeer peer([&](TPeerIO& AIO) {
        AIO.Upgrade();
        // 0x89 is a final ping frame. Reading a frame right after it makes the client answer this
        // ping before it is sent anything else.
        AIO.Write(TPeerIO::Frame(0x89, "abc"));
        pong = AIO.ReadFrame();
        AIO.Write(TPeerIO::Frame(0x89, ""));
        emptyPong = AIO.ReadFrame();
        // Must leave no event: the list expected below goes from the pings straight to the next
        // text.
        AIO.WriteText("");
        AIO.WriteText("after the empty one");
        // One message in three frames: 0x01 opens a text without ending it, 0x00 continues it, and
        // 0x80 continues and ends it. The client may report it only once, whole.
        AIO.Write(TPeerIO::Frame(0x01, "Hel"));
        AIO.Write(TPeerIO::Frame(0x00, "lo "));
        AIO.Write(TPeerIO::Frame(0x80, QString(QStringLiteral(u"wörld ✓")).toStdString()));
        AIO.ReadFrame();
    });
    TClientRef client;
    TEvents events;
    Record(client, events);
    client->Connect(peer.Url());
    ASSERT_TRUE(events.WaitFor(4));
    EXPECT_EQ(events.Items(), (QStringList{QStringLiteral("ping:abc"), QStringLiteral("ping:"),
                                           QStringLiteral("data:after the empty one"),
                                           QStringLiteral(u"data:Hello wörld ✓")}));
    client->Close();
    peer.Stop();
    EXPECT_TRUE(pong.ok);
    // 0x8A is a final frame with the pong opcode.
    EXPECT_EQ(pong.first, 0x8A);
    EXPECT_TRUE(pong.Masked());
    EXPECT_EQ(pong.payload, "abc");
    EXPECT_TRUE(emptyPong.ok);
    EXPECT_EQ(emptyPong.first, 0x8A);
    EXPECT_EQ(emptyPong.payload, "");
}

// How a connection ends: the peer's close frame, the peer going away, a masked frame from the
// peer, and this side's Close (also from a handler on the reading thread, and inside itself).
TEST(WebSocketClient, Endings) {
    // A non-empty error only says that some error has to be told; its text is not compared.
    struct TCase {
        const char* name;
        std::function<void(TPeerIO&)> peer;
        bool closeFromHandler;
        QString error;
    };
    const TCase cases[] = {
        {"peer's close frame", [](TPeerIO& AIO) {
             AIO.Upgrade();
             AIO.Write(TPeerIO::Frame(0x88, ""));
             AIO.ReadFrame();
         },
         false, QString()},
        {"peer goes away", [](TPeerIO& AIO) { AIO.Upgrade(); }, false, QString()},
        {"peer stays after its close frame", [](TPeerIO& AIO) {
             AIO.Upgrade();
             AIO.Write(TPeerIO::Frame(0x88, ""));
             AIO.ReadFrame();
             // Does not hang up after the client's reply, so the client has to end the connection
             // by itself.
             AIO.Read(1);
         },
         false, QString()},
        {"masked frame from the peer", [](TPeerIO& AIO) {
             AIO.Upgrade();
             // The protocol forbids a server to mask its frames, so the client has to end the
             // connection with an error instead of delivering the text.
             AIO.Write(TPeerIO::Frame(0x81, "hidden", true));
             AIO.Read(1);
         },
         false, QStringLiteral("any")},
        {"Close from OnData", [](TPeerIO& AIO) {
             AIO.Upgrade();
             AIO.WriteText("bye");
             AIO.ReadFrame();
         },
         true, QString()},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        TRawPeer peer(test.peer);
        TClientRef client;
        TEvents events;
        Record(client, events);
        if (test.closeFromHandler) {
            // Replaces the handler Record has just set, so it has to come after it. Close then
            // runs on the thread that is reading, which must not wait for itself.
            client->OnData = [&](TObject*, const QString&) { client->Close(); };
        }
        client->Connect(peer.Url());
        ASSERT_TRUE(QTest::qWaitFor([&] { return events.Items().contains(QStringLiteral("disconnected")); }, 5000));
        EXPECT_FALSE(client->Connected());
        // The connection is already over. This call, and the pause after it, would bring out a
        // second "disconnected" event.
        client->Close();
        QTest::qWait(100);
        EXPECT_EQ(events.Items().count(QStringLiteral("disconnected")), 1) << events.Items().join(u',').toStdString();
        const bool errorTold = !events.Items().filter(QStringLiteral("error:")).isEmpty();
        // An orderly close, a peer that leaves and a Close of one's own are not errors; of these
        // cases only the masked frame is.
        EXPECT_EQ(errorTold, !test.error.isEmpty());
        // The connection's thread has given up its reference.
        EXPECT_TRUE(client.WaitForRefs(1, 5000));
    }
}

TEST(WebSocketClient, CloseUnconnectedAndCloseDuringClose) {
    {
        TClientRef client;
        TEvents events;
        Record(client, events);
        // Close without a connection, even twice, does nothing and tells nothing.
        client->Close();
        client->Close();
        EXPECT_TRUE(events.Items().isEmpty());
    }
    TFrame close;
    TRawPeer peer([&](TPeerIO& AIO) {
        AIO.Upgrade();
        close = AIO.ReadFrame();
        AIO.Write(TPeerIO::Frame(0x88, ""));
    });
    TClientRef client;
    int disconnected = 0;
    client->OnDisconnected = [&](TObject*) {
        ++disconnected;
        // Calls Close from within Close. The count of 1 shows that the inner call neither starts
        // over nor tells the event again.
        client->Close();
    };
    client->Connect(peer.Url());
    client->Close();
    // Read right after Close, so the event has to be told before Close returns.
    EXPECT_EQ(disconnected, 1);
    peer.Stop();
    EXPECT_TRUE(close.ok);
    // 0x88 is a final close frame; like every frame from a client it has to be masked.
    EXPECT_EQ(close.first, 0x88);
    EXPECT_TRUE(close.Masked());
}

// The heartbeat: off at 0 (its task gives up its reference at once), told every period else.
TEST(WebSocketClient, HeartBeat) {
    const auto serve = [](TPeerIO& AIO) {
        AIO.Upgrade();
        // Keeps the connection open until the client closes it, so that the heartbeat has time to
        // run.
        AIO.ReadFrame();
    };
    {
        TRawPeer peer(serve);
        TClientRef client;
        client->SetHeartBeatInterval(0);
        // Atomic because the handler may run on another thread than the one that reads the count.
        std::atomic<int> beats{0};
        client->OnHeartBeatTimer = [&](TObject*) { ++beats; };
        client->Connect(peer.Url());
        // The test's and the connection thread's.
        EXPECT_TRUE(client.WaitForRefs(2, 300));
        // Longer than the 600 ms period used in the second half, so a heartbeat that ignored the 0
        // would have time to show.
        QTest::qWait(700);
        EXPECT_EQ(beats.load(), 0);
    }
    TRawPeer peer(serve);
    TClientRef client;
    client->SetHeartBeatInterval(600);
    std::atomic<int> beats{0};
    client->OnHeartBeatTimer = [&](TObject*) { ++beats; };
    client->Connect(peer.Url());
    // The references of the test, the connection's thread and the heartbeat.
    EXPECT_EQ(client->RefCount(), 3);
    // Two beats take about 1200 ms; asking for the second shows that the timer repeats.
    EXPECT_TRUE(QTest::qWaitFor([&] { return beats.load() >= 2; }, 4000));
    client->Close();
    // Close has to end the heartbeat too: only the test's reference may remain.
    EXPECT_TRUE(client.WaitForRefs(1, 2000));
}

// A synchronous write answers whether a message satisfied its trigger within the read time-out.
TEST(WebSocketClient, WriteTextSync) {
    TRawPeer peer([&](TPeerIO& AIO) {
        AIO.Upgrade();
        for (;;) {
            const TFrame frame = AIO.ReadFrame();
            // Ends the peer when the connection breaks or the client sends its close frame.
            if (!frame.ok || frame.OpCode() == 0x8) return;
            // Comes ahead of each answer, so a synchronous write that took the first message for
            // its own would fail.
            AIO.WriteText("noise");
            AIO.WriteText("answer to " + frame.payload);
        }
    });
    TClientRef client;
    TEvents events;
    Record(client, events);
    client->Connect(peer.Url());
    // Set after Connect, so the handshake keeps the longer time-out and only the writes below use
    // 500 ms.
    client->SetReadTimeout(500);
    EXPECT_TRUE(client->WriteTextSync(QStringLiteral("{\"id\":1}"),
                                      [](const QString& AText) { return AText == QStringLiteral("answer to {\"id\":1}"); }));
    // No message satisfies this trigger, so the call has to give up after the time-out and answer
    // false, although two messages arrived.
    EXPECT_FALSE(client->WriteTextSync(QStringLiteral("{\"id\":2}"), [](const QString&) { return false; }));
    // A message that arrives during a synchronous write still reaches OnData.
    EXPECT_TRUE(events.Items().contains(QStringLiteral("data:noise")));
    client->Close();
    EXPECT_EQ(Failure([&] { client->WriteText(QStringLiteral("late")); }),
              QStringLiteral("Websocket not connected or timeout ''"));
}

// wss: a certificate of the test's CA for the host is accepted, a self-signed one or one for
// another name refused.
TEST(WebSocketClient, SecureConnections) {
    const auto& certificates = TestCertificates::TTestCertificates::Get();
    struct TCase {
        const char* name;
        QString certificate;
        QString key;
        bool trustTestCA;
        bool accepted;
    };
    // The last row uses the same certificate as the first and differs only in the authority not
    // being loaded, so its refusal can come from nothing but missing trust. "Another name" is the
    // reverse: the authority is loaded, but the certificate is not for the host.
    const TCase cases[] = {
        {"test CA", certificates.Leaf, certificates.LeafKey, true, true},
        {"self-signed", certificates.SelfSigned, certificates.SelfSignedKey, true, false},
        {"another name", certificates.WrongName, certificates.WrongNameKey, true, false},
        {"test CA unknown to the system", certificates.Leaf, certificates.LeafKey, false, false},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.name);
        TRawPeer peer(
            [](TPeerIO& AIO) {
                AIO.Upgrade();
                AIO.WriteText("secret");
                AIO.ReadFrame();
            },
            test.certificate, test.key);
        TClientRef client;
        TEvents events;
        Record(client, events);
        // The context has to be complete, authority included, before it is handed over and Connect
        // starts the handshake.
        auto context = TWebSocketClient::NewTLSContext();
        if (test.trustTestCA) context->load_verify_file(certificates.CA.toStdString());
        client->SetIOHandler(context);
        const QString failure = Failure([&] { client->Connect(peer.Url(QStringLiteral("/"), QStringLiteral("wss"))); });
        EXPECT_EQ(failure.isEmpty(), test.accepted) << failure.toStdString();
        if (test.accepted) {
            // A text sent through TLS has to arrive like one sent without it.
            ASSERT_TRUE(events.WaitFor(1));
            EXPECT_EQ(events.Items().value(0), QStringLiteral("data:secret"));
        }
        client->Close();
        peer.Stop();
    }
}
