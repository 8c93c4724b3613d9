// The client side of the socket protocol against the socket server with the test connection record, and
// against a raw listener that refuses the opening.
#include "Communication/tests/ServerTestKit.h"
#include "Communication/Socket.ClientConnection.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.ServerMessage.h"

#include <boost/asio/write.hpp>

#include <mutex>
#include <thread>

using namespace ServerTestKit;

namespace {

// Drives real client connections over loopback against the socket server that the fixture holds in
// Server. A test starts the server first, then takes its port from SocketPort() and passes it to
// Client(), which returns a connection that has already been through Connect(). LogIn and Echo
// each send one request through PostRequest and judge the results it fills in, so a test can check
// that a connection still works by echoing a text. The refused opening at the end does without the
// fixture, because it needs a peer that answers with a refusal.
class ClientConnectionTest : public ServerTest {
protected:
    std::unique_ptr<TSocketClientConnection> Client(uint16_t port) {
        auto client = std::make_unique<TSocketClientConnection>();
        client->SetHost(QStringLiteral("127.0.0.1"));
        client->SetPort(port);
        client->SetApplicationType(QStringLiteral("quor.vane.server"));
        client->Connect();
        return client;
    }
    static TRef<TParameters> Params(std::initializer_list<std::pair<const char*, TVariant>> values) {
        TRef<TParameters> params(new TParameters());
        for (const auto& [name, value] : values)
            params->Add(QString::fromLatin1(name), value, false);
        return params;
    }
    // The ASSERT below needs a void function and leaves only this helper: after a failed login the
    // calling test is marked failed but still runs on.
    static void LogIn(TSocketClientConnection& client, const char* user = "alice",
                      const char* password = "secret") {
        const TRef<TParameters> results(new TParameters());
        // The parameters are a temporary that lives until this whole statement ends, so the raw
        // pointer from get() holds for the call. Taking get() in a statement of its own would
        // leave it dangling.
        client.PostRequest(TTestServerConnection::Login,
                           Params({{"username", TVariant(QString::fromLatin1(user))},
                                   {"password", TVariant(QString::fromLatin1(password))}})
                               .get(),
                           results.get(), nullptr, false, 0, true);
        // A missing loginSuccess counts as false, so an answer without it fails like a refused
        // login.
        ASSERT_TRUE(V2Bool(results->Value(QStringLiteral("loginSuccess"), TVariant(false)), false));
    }
    static QString Echo(TSocketClientConnection& client, const QString& text) {
        const TRef<TParameters> results(new TParameters());
        client.PostRequest(TTestServerConnection::Echo, Params({{"text", TVariant(text)}}).get(),
                           results.get(), nullptr, false, 0, true);
        return V2Str(results->Value(QStringLiteral("text")));
    }
    // The text expected when a request meets a dead connection and may not retry. A failed
    // Connect() is reported in other words, without the port.
    static QString NotAvailable(uint16_t port) {
        return QStringLiteral("Server 127.0.0.1:%1 is not available!").arg(port);
    }
};

TEST_F(ClientConnectionTest, OpeningKeepsTheServersIdsAndRequestsAreAnswered) {
    Server->Start();
    auto client = Client(SocketPort());
    EXPECT_NE(client->ServerConnectionID(), 0);
    EXPECT_GT(client->LastConnected(), 0);
    EXPECT_FALSE(client->UsingSSL());
    // Finding the server's record under the client's id shows that both sides hold the same id,
    // not just that the client has some nonzero one.
    ASSERT_NE(RecordOf(client->ServerConnectionID()), nullptr);
    LogIn(*client);
    EXPECT_EQ(Echo(*client, QStringLiteral("hello")), QStringLiteral("hello"));
}

TEST_F(ClientConnectionTest, AFailedRequestRaisesTheServersErrorText) {
    Server->Start();
    auto client = Client(SocketPort());
    const TRef<TParameters> results(new TParameters());
    try {
        client->PostRequest(TTestServerConnection::Echo,
                            Params({{"fail", TVariant(QStringLiteral("refused here"))}}).get(), results.get(),
                            nullptr, false, 0, true);
        FAIL() << "no error";
    } catch (const std::exception& e) {
        // Looks for the text anywhere in the message, so words added around the server's reason do
        // not fail the test.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("refused here"))) << e.what();
    }
    // An error answer ends the request, not the connection.
    EXPECT_TRUE(client->Connected());
}

TEST_F(ClientConnectionTest, ASecondTryOnANewConnectionOnlyWithRetry) {
    Server->Start();
    // Kept in a variable because the server is destroyed in each round and its successor must
    // listen where the client expects it.
    const uint16_t port = SocketPort();
    struct Row {
        const char* name;
        bool retry;
    };
    for (const Row row : {Row{"with retry", true}, Row{"without retry", false}}) {
        SCOPED_TRACE(row.name);
        auto client = Client(port);
        LogIn(*client);
        // The server goes and comes back on the same port: the open connection is dead.
        Server.reset();
        Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TTestServerConnection>);
        Server->SetPort(port);
        Server->Start();
        TSocketRequest request(nullptr);
        TSocketResponse response(nullptr);
        // A login carries its own credentials, so the request does not lean on the login made over
        // the connection that is now dead.
        request.SetRid(TTestServerConnection::Login);
        request.AddParam(QStringLiteral("username"), TVariant(QStringLiteral("alice")));
        request.AddParam(QStringLiteral("password"), TVariant(QStringLiteral("secret")));
        if (row.retry) {
            client->PostRequest(request, response, true, true);
            EXPECT_TRUE(V2Bool(response.Result(QStringLiteral("loginSuccess")), false));
            EXPECT_NE(client->ServerConnectionID(), 0);
        } else {
            try {
                client->PostRequest(request, response, true, false);
                FAIL() << "no error";
            } catch (const EClientError& e) {
                // Only EClientError is caught; an exception of another type leaves the test body
                // and fails the test.
                EXPECT_EQ(e.Description(), NotAvailable(port));
            }
        }
    }
}

TEST_F(ClientConnectionTest, NoServerMeansNotAccessable) {
    const uint16_t port = FreePort();
    TSocketClientConnection client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    try {
        client.Connect();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Server '127.0.0.1' is not accessable!"));
    }
    EXPECT_FALSE(client.Connected());
}

TEST_F(ClientConnectionTest, ServerMessagesBetweenResponsesGoToTheHook) {
    Server->Start();
    auto receiver = Client(SocketPort());
    std::mutex lock;
    QStringList received;
    // Set before the message is queued, so that it cannot arrive without a receiver.
    receiver->SetOnServerMessage([&](TSocketClientConnection*, IServerMessage* AMessage) {
        const std::lock_guard guard(lock);
        received << AMessage->ToString();
    });
    LogIn(*receiver, "bob", "builder");
    // The braces inside the text check that it is not cut at an inner brace. The hook's ToString()
    // is compared with this string exactly, so field order and spacing matter.
    const QString message = QStringLiteral(R"({"_type":100002,"_message":"tea {is} ready"})");
    TTestServerConnection* target = RecordOf(receiver->ServerConnectionID());
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(Server->QueueServerMessage(target, message.toUtf8()));
    // Wait until the message has been written, then the next answer comes after it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The queued message lies ahead of this answer in the stream; the client must hand it to the
    // hook and go on reading until the echo's own response.
    EXPECT_EQ(Echo(*receiver, QStringLiteral("after")), QStringLiteral("after"));
    // Taken only after the echo has returned, since a hook called during it needs the same mutex.
    const std::lock_guard guard(lock);
    // Comparing the whole list also catches a message delivered twice.
    EXPECT_EQ(received, QStringList{message});
}

TEST(ClientConnection, ARefusedOpeningRaisesThePeersReason) {
    boost::asio::io_context io;
    // Port 0 lets the system choose a free port. The acceptor listens from here on, so the client
    // may connect before the thread reaches accept.
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const uint16_t port = acceptor.local_endpoint().port();
    std::thread peer([&] {
        char opening[512];
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket socket(io);
        // The client tries TLS first: that connection is closed, the plain one is answered.
        for (;;) {
            acceptor.accept(socket);
            const size_t got = socket.read_some(boost::asio::buffer(opening), ec);
            // 0x16 is the first byte of a TLS handshake record. A connection closed without
            // sending anything gives got == 0 and is passed over too.
            if (got > 0 && uint8_t(opening[0]) != 0x16) break;
            // The same socket object is used for the next accept, which needs it closed.
            socket.close();
        }
        // Bare JSON with no length in front: the opening ends where its object closes.
        const std::string answer = R"({"refused":true,"refusedReason":"Too many nodes"})";
        boost::asio::write(socket, boost::asio::buffer(answer), ec);
    });
    TSocketClientConnection client;
    client.SetHost(QStringLiteral("127.0.0.1"));
    client.SetPort(port);
    try {
        client.Connect();
        // Not FAIL(), which would return past the join below; destroying a thread that is still
        // joinable terminates the program.
        ADD_FAILURE() << "no error";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Description(), QStringLiteral("Too many nodes"));
        EXPECT_EQ(e.Method(), QStringLiteral("ExchangeConnectionInfo"));
        EXPECT_EQ(e.ErrorCode(), QStringLiteral("-1"));
    }
    // The refusal carries no server id, so the client's stays 0.
    EXPECT_EQ(client.ServerConnectionID(), 0);
    peer.join();
}

} // namespace
