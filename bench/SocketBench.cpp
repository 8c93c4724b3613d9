// Round trips of a minimal socket-protocol request (a keep-alive, which the server's dispatch answers
// before any login) over loopback with 1, 8, 64 and 256 connections, each benchmark thread on a
// connection of its own, beside a bare Asio echo of the same byte count in each direction as the
// floor; and the objects' part of the same round trip without the network. Each round trip's row
// also gives the CPU that the server's side used per round trip (server_us, of it in user space
// server_user_us; read from the kernel's accounts of the server's threads). Loopback's delivery
// runs in the sender's thread, or in the kernel's softirq threads once the machine is busy (many
// connections), so server_us is the server's own only at few connections; server_user_us always.
// Wall time on a shared machine is noisy: compare interleaved rounds pinned with taskset, e.g.
//   taskset -c 2-7 build/release/bench/bench.SocketBench --benchmark_filter=RoundTrip
// For instructions per round trip (deterministic), one connection under callgrind, collecting the
// server's round and the client's call:
//   valgrind --tool=callgrind --toggle-collect='TSocketServer::SocketRequestRound*'
//     --toggle-collect='*TBenchClient::KeepAlive*' build/release/bench/bench.SocketBench
//     --benchmark_filter='SocketProtocolRoundTrip/real_time/threads:1$' --benchmark_min_time=0.2
// and divide each function's inclusive count by its calls.
#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"
#include "Communication/Socket.Server.h"

#include "Common/Common.Log.h"
#include "Common/Common.Serialization.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/object/Server.h"
#include "Communication/tests/TransferProbes.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pthread.h>
#include <sys/socket.h>

#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace {

using boost::asio::ip::tcp;

struct TBenchServer {
    QTemporaryDir Home;
    // Never started: a keep-alive needs no session, so the dispatch asks nothing of it.
    std::unique_ptr<TYRServer> Core;
    std::unique_ptr<TYRSocketServer> Server;

    TBenchServer() {
        // The bench's log and caches stay out of the user's folders.
        setenv("HOME", Home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (Home.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
        Core = std::make_unique<TYRServer>(QString());
        Server = std::make_unique<TYRSocketServer>(Core.get());
        Server->SetPort(0);
        // Every client comes from one address: the per-peer cap would let the records of 256
        // connections push each other out.
        Server->SetMaxRecordsPerPeer(0);
        // Nor may the connections of one run that are still ending count against the next run's
        // 256 newcomers from the same address.
        Server->SetMaxConnectionsPerPeer(0);
        // The bench's clients never log in: the caps before a login would close the 256 of one
        // address, and its grace each of them after 30 seconds.
        Server->SetMaxPreLoginConnections(0);
        Server->SetMaxPreLoginConnectionsPerPeer(0);
        Server->SetLoginGrace(std::numeric_limits<int32_t>::max());
        // Port 0 as set here, not the configuration's.
        Server->TSocketServer::Start();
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

// The CPU the server's threads of one kind (those whose name starts with the prefix) have used,
// by thread: nanoseconds on the CPU (schedstat) and the user part of the clock ticks (stat).
struct TThreadCPU {
    int64_t Nanoseconds = 0;
    int64_t UserTicks = 0;
    int64_t SystemTicks = 0;
};

std::map<int64_t, TThreadCPU> ServerThreadsCPU(std::string_view APrefix) {
    std::map<int64_t, TThreadCPU> threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* AFile) {
            QFile f(tasks.filePath(tid) + u'/' + QLatin1String(AFile));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        if (!read("comm").startsWith(QByteArray(APrefix.data(), qsizetype(APrefix.size())))) continue;
        TThreadCPU cpu;
        cpu.Nanoseconds = read("schedstat").split(' ').value(0).toLongLong();
        // After the name in parentheses: the state is field 3, utime 14 and stime 15.
        const QByteArray stat = read("stat");
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        cpu.UserTicks = fields.value(11).toLongLong();
        cpu.SystemTicks = fields.value(12).toLongLong();
        threads[tid.toLongLong()] = cpu;
    }
    return threads;
}

// Reports the server side's CPU per round trip of a run: read before the timed loop of thread 0
// (the others wait at its start) and after it (all of them have ended their loops). Threads that
// began after the first reading count whole; threads that ended before the second (a former run's)
// not at all.
struct TServerCPU {
    std::string_view Prefix;
    std::map<int64_t, TThreadCPU> Before;

    TServerCPU(benchmark::State& AState, std::string_view APrefix) : Prefix(APrefix) {
        if (AState.thread_index() == 0) Before = ServerThreadsCPU(APrefix);
    }
    void Report(benchmark::State& AState) const {
        if (AState.thread_index() != 0) return;
        TThreadCPU used;
        for (const auto& [tid, after] : ServerThreadsCPU(Prefix)) {
            const auto before = Before.find(tid);
            const TThreadCPU start = before == Before.end() ? TThreadCPU{} : before->second;
            used.Nanoseconds += after.Nanoseconds - start.Nanoseconds;
            used.UserTicks += after.UserTicks - start.UserTicks;
            used.SystemTicks += after.SystemTicks - start.SystemTicks;
        }
        const double trips = double(AState.iterations()) * AState.threads();
        AState.counters["server_us"] = double(used.Nanoseconds) / 1000.0 / trips;
        const int64_t ticks = used.UserTicks + used.SystemTicks;
        AState.counters["server_user_us"] =
            ticks > 0 ? double(used.Nanoseconds) * double(used.UserTicks) / double(ticks) / 1000.0 / trips
                      : 0.0;
    }
};

// One client of the socket protocol.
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
    }

    // One round trip; the bytes sent and received.
    std::pair<int64_t, int64_t> KeepAlive() {
        TSocketRequest request(Connection.get());
        request.SetRid(RequestID::KeepAlive);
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
// It lives in a static, so it ends its threads itself when the program exits.
struct TEchoServer {
    boost::asio::io_context IO;
    tcp::acceptor Acceptor{IO, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::thread Listener;
    std::list<std::thread> Connections;
    // Owned here rather than by their threads, so that the shutdown below never meets a reused
    // descriptor.
    std::list<tcp::socket> Sockets;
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
                tcp::socket& s = Sockets.emplace_back(std::move(socket));
                Connections.emplace_back([this, &s] {
                    pthread_setname_np(pthread_self(), "echo");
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
    ~TEchoServer() {
        ::shutdown(Acceptor.native_handle(), SHUT_RDWR);
        boost::system::error_code ignored;
        Acceptor.cancel(ignored);
        if (Listener.joinable()) Listener.join();
        std::lock_guard guard(Lock);
        // A shutdown ends a read that waits.
        for (tcp::socket& socket : Sockets)
            ::shutdown(socket.native_handle(), SHUT_RDWR);
        for (std::thread& connection : Connections)
            connection.join();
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
    // The server names the thread of a socket connection "A" and its peer's address.
    const TServerCPU cpu(state, "A127.");
    for (auto _ : state)
        benchmark::DoNotOptimize(client.KeepAlive());
    cpu.Report(state);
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
    const TServerCPU cpu(state, "echo");
    for (auto _ : state) {
        boost::asio::write(socket, boost::asio::buffer(request));
        boost::asio::read(socket, boost::asio::buffer(response));
    }
    cpu.Report(state);
    state.SetItemsProcessed(state.iterations());
}

// The objects' part of a keep-alive's round trip without the network: the client's request
// written, read as the server reads it, the server's answer written and read as the client reads
// it; once through the property driver, once through the straight path that Send and Receive take.

template <class T> void WriteText(T& object, bool straight, QByteArray& text) {
    if (straight) {
        TWireText& out = ThreadWireText();
        if (!object.WriteWireText(out)) throw Exception(QStringLiteral("not written straight"));
        text = QByteArray(out.Data(), qsizetype(out.Size()));
        return;
    }
    TMemoryStream out;
    ObjectToStream(&object, out, SerializeWriteOptions);
    text = QByteArray(out.Memory(), qsizetype(out.Size()));
}

template <class T> void ReadText(T& object, bool straight, const QByteArray& text) {
    if (straight) {
        if (!object.ReadWireText(text.constData(), size_t(text.size())))
            throw Exception(QStringLiteral("not read straight"));
        return;
    }
    TMemoryStream in;
    in.WriteBuffer(text.constData(), text.size());
    in.SetPosition(0);
    StreamToObject(in, &object, SerializeReadOptions);
}

void KeepAliveObjects(benchmark::State& state, bool straight) {
    FrameSizes();
    QByteArray wire;
    QByteArray answer;
    for (auto _ : state) {
        {
            TRequestProbe request;
            request.SetRid(RequestID::KeepAlive);
            request.SetCID(1);
            request.SetSID(7024855129893831);
            WriteText(request, straight, wire);
        }
        TRequestProbe received;
        ReadText(received, straight, wire);
        TResponseProbe response;
        response.AddResult(QStringLiteral("success"), TVariant(true));
        response.SetTime(46376.9764052546);
        response.SetTID(received.TID());
        response.SetCID(received.CID());
        response.SetSID(received.SID());
        WriteText(response, straight, answer);
        TResponseProbe read;
        ReadText(read, straight, answer);
        benchmark::DoNotOptimize(read.Result(QStringLiteral("success")));
    }
    state.SetItemsProcessed(state.iterations());
}
void KeepAliveObjectsDriver(benchmark::State& state) { KeepAliveObjects(state, false); }
void KeepAliveObjectsStraight(benchmark::State& state) { KeepAliveObjects(state, true); }

} // namespace

BENCHMARK(KeepAliveObjectsDriver)->Threads(1)->Threads(64)->UseRealTime();
BENCHMARK(KeepAliveObjectsStraight)->Threads(1)->Threads(64)->UseRealTime();
// Each count of connections right beside the floor at the same count, so that the two meet the same
// load of the machine.
[[maybe_unused]] const bool RoundTripsRegistered = [] {
    for (const int threads : {1, 8, 64, 256}) {
        benchmark::RegisterBenchmark("SocketProtocolRoundTrip", SocketProtocolRoundTrip)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BareEchoRoundTrip", BareEchoRoundTrip)->Threads(threads)->UseRealTime();
    }
    return true;
}();
