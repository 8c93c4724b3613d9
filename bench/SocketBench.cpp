// Round trips of a minimal socket-protocol request (a keep-alive) over loopback with 1, 8 and 64
// connections, each benchmark thread on a connection of its own, beside a bare Asio echo of the
// same byte count in each direction as the floor.
#include "Socket.Connection.h"
#include "Socket.ConnectionInfo.h"
#include "Socket.DispatchStandIn.h"
#include "Socket.Request.h"
#include "Socket.Server.h"

#include "Common.Log.h"
#include "Common.Utils.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <list>
#include <mutex>
#include <thread>

namespace {

using boost::asio::ip::tcp;

struct TBenchServer {
    QTemporaryDir Home;
    std::unique_ptr<TSocketServer> Server;

    TBenchServer() {
        // The bench's log and caches stay out of the user's folders.
        setenv("HOME", Home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (Home.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
        TRequestMappings::InitMappings(TDispatchStandIn::Mappings());
        TDispatchStandIn::AddUser(QStringLiteral("bench"), QStringLiteral("bench"));
        Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TStandInServerConnection>);
        Server->SetPort(0);
        Server->Start();
    }
};

TBenchServer& BenchServer() {
    static TBenchServer server;
    return server;
}

boost::asio::io_context& ClientIO() {
    static boost::asio::io_context io;
    return io;
}

// One client of the socket protocol, logged in.
struct TBenchClient {
    std::unique_ptr<TSocketConnection> Connection;
    TConnectionInfo Info;

    explicit TBenchClient(int64_t clientID) {
        static std::mutex connecting;
        {
            std::lock_guard guard(connecting);
            Connection = TSocketConnection::Connect(ClientIO(), QStringLiteral("127.0.0.1"),
                                                    BenchServer().Server->BoundSocketPort());
        }
        Info.clientConnectionID = clientID;
        Info.app = QStringLiteral("bench");
        WriteConnectionOpening(*Connection, Info);
        ReadConnectionInfo(*Connection, Info);
        TSocketRequest login(Connection.get());
        login.SetRid(TDispatchStandIn::Login);
        login.SetCID(clientID);
        login.AddParam(QStringLiteral("username"), TVariant(QStringLiteral("bench")));
        login.AddParam(QStringLiteral("password"), TVariant(QStringLiteral("bench")));
        login.Send();
        TSocketResponse response(Connection.get());
        response.Receive(10000);
    }

    // One round trip; the bytes sent and received.
    std::pair<int64_t, int64_t> KeepAlive() {
        TSocketRequest request(Connection.get());
        request.SetRid(TDispatchStandIn::KeepAlive);
        request.SetCID(Info.clientConnectionID);
        request.SetSID(Info.serverConnectionID);
        request.Send();
        TSocketResponse response(Connection.get());
        response.Receive(10000);
        if (!V2Bool(response.Result(QStringLiteral("success"), TVariant(false)), false))
            throw Exception(QStringLiteral("keep-alive failed"));
        return {request.GetSize() + 4, response.GetSize() + 4};
    }
};

// The floor: a thread per connection that reads the request's bytes and writes the response's.
struct TEchoServer {
    boost::asio::io_context IO;
    tcp::acceptor Acceptor{IO, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::thread Listener;
    std::list<std::thread> Connections;
    std::mutex Lock;
    size_t RequestBytes;
    size_t ResponseBytes;

    TEchoServer(size_t requestBytes, size_t responseBytes)
        : RequestBytes(requestBytes), ResponseBytes(responseBytes) {
        Listener = std::thread([this] {
            for (;;) {
                tcp::socket socket(IO);
                boost::system::error_code ec;
                Acceptor.accept(socket, ec);
                if (ec) return;
                socket.set_option(tcp::no_delay(true));
                std::lock_guard guard(Lock);
                Connections.emplace_back([this, s = std::move(socket)]() mutable {
                    std::vector<char> buffer(std::max(RequestBytes, ResponseBytes));
                    boost::system::error_code error;
                    for (;;) {
                        boost::asio::read(s, boost::asio::buffer(buffer.data(), RequestBytes), error);
                        if (error) return;
                        boost::asio::write(s, boost::asio::buffer(buffer.data(), ResponseBytes), error);
                        if (error) return;
                    }
                });
            }
        });
    }
    uint16_t Port() const { return Acceptor.local_endpoint().port(); }
};

std::pair<int64_t, int64_t> FrameSizes() {
    static std::pair<int64_t, int64_t> sizes = [] {
        TBenchClient client(1);
        return client.KeepAlive();
    }();
    return sizes;
}

TEchoServer& EchoServer() {
    static TEchoServer server(size_t(FrameSizes().first), size_t(FrameSizes().second));
    return server;
}

void SocketProtocolRoundTrip(benchmark::State& state) {
    BenchServer();
    FrameSizes();
    TBenchClient client(1000 + state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(client.KeepAlive());
    state.SetItemsProcessed(state.iterations());
}

void BareEchoRoundTrip(benchmark::State& state) {
    TEchoServer& echo = EchoServer();
    tcp::socket socket(ClientIO());
    {
        static std::mutex connecting;
        std::lock_guard guard(connecting);
        socket.connect({boost::asio::ip::make_address("127.0.0.1"), echo.Port()});
    }
    socket.set_option(tcp::no_delay(true));
    std::vector<char> request(size_t(FrameSizes().first), 'x');
    std::vector<char> response(size_t(FrameSizes().second));
    for (auto _ : state) {
        boost::asio::write(socket, boost::asio::buffer(request));
        boost::asio::read(socket, boost::asio::buffer(response));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(SocketProtocolRoundTrip)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
BENCHMARK(BareEchoRoundTrip)->Threads(1)->Threads(8)->Threads(64)->UseRealTime();
