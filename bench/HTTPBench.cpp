// Keep-alive round trips of one small HTTP request against the system's HTTP front end beside a
// minimal Boost.Beast server that answers the same request with the same bytes, with 1, 8, 64 and
// 256 connections, each benchmark thread on a connection of its own.
//
//   bench.HTTPBench                    the benchmarks
//   bench.HTTPBench --cookieless=30    one client that never sends its cookie back, for 30 seconds:
//                                      its rate in each 5-second window and the process's memory
//   bench.HTTPBench --rounds=20000     that many round trips on one connection to the front end, then
//                                      as many to the floor: for counting instructions per request,
//                                      valgrind --tool=callgrind --separate-threads=yes, each serving
//                                      thread's total over the rounds
#include "Communication/Socket.Request.h"
#include "Communication/Socket.Server.h"
#include "Communication/tests/Socket.TestConnection.h"

#include "Common/Common.Log.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace {

using boost::asio::ip::tcp;
namespace http = boost::beast::http;

const std::string RequestPath = "/echo";

struct TBenchServer {
    QTemporaryDir Home;
    std::unique_ptr<TSocketServer> Server;

    TBenchServer() {
        // The bench's log and caches stay out of the user's folders.
        setenv("HOME", Home.path().toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (Home.path() + QStringLiteral("/data")).toLocal8Bit().constData(), 1);
        TRequestMappings::InitMappings(TTestServerConnection::Mappings());
        TTestServerConnection::AcceptLogin(QString(), QString());
        Server = std::make_unique<TSocketServer>(&SocketServerConnectionOf<TTestServerConnection>);
        Server->SetPort(0);
        // Every client comes from one address, and each run of a benchmark leaves its logged-in
        // records behind for reconnection: the per-peer cap would let newcomers push each other out.
        Server->SetMaxRecordsPerPeer(0);
        // Nor may the connections of one run that are still ending count against the next run's
        // 256 newcomers from the same address.
        Server->SetMaxConnectionsPerPeer(0);
        Server->Start();
    }
    uint16_t Port() const { return Server->BoundSocketPort(); }
};

TBenchServer& BenchServer() {
    static TBenchServer server;
    return server;
}

boost::asio::io_context& ClientIO() {
    static boost::asio::io_context io;
    return io;
}

// A keep-alive HTTP/1.1 client that reads each answer by its Content-Length.
class THTTPClient {
public:
    THTTPClient(uint16_t port, bool sendCookie) : fSocket(ClientIO()), fSendCookie(sendCookie) {
        static std::mutex connecting;
        std::lock_guard guard(connecting);
        fSocket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
        fSocket.set_option(tcp::no_delay(true));
    }

    // One round trip; the whole answer as it came.
    std::string Ask() {
        std::string request = "GET " + RequestPath + " HTTP/1.1\r\nHost: bench\r\n";
        if (fSendCookie && !fCookie.empty()) request += "Cookie: " + fCookie + "\r\n";
        request += "\r\n";
        boost::asio::write(fSocket, boost::asio::buffer(request));
        size_t headerEnd;
        while ((headerEnd = fInput.find("\r\n\r\n")) == std::string::npos)
            Fill();
        headerEnd += 4;
        const std::string header = fInput.substr(0, headerEnd);
        const size_t length = size_t(std::stoul(Field(header, "Content-Length: ")));
        while (fInput.size() < headerEnd + length)
            Fill();
        const std::string cookie = Field(header, "Set-Cookie: ");
        if (!cookie.empty()) fCookie = cookie.substr(0, cookie.find(';'));
        std::string answer = fInput.substr(0, headerEnd + length);
        fInput.erase(0, headerEnd + length);
        if (answer.compare(0, 12, "HTTP/1.1 200") != 0) throw std::runtime_error("answer: " + answer);
        return answer;
    }

private:
    void Fill() {
        char chunk[16384];
        const size_t got = fSocket.read_some(boost::asio::buffer(chunk));
        fInput.append(chunk, got);
    }
    static std::string Field(const std::string& header, const char* name) {
        const size_t at = header.find(name);
        if (at == std::string::npos) return {};
        const size_t start = at + std::strlen(name);
        return header.substr(start, header.find("\r\n", start) - start);
    }

    tcp::socket fSocket;
    bool fSendCookie;
    std::string fCookie;
    std::string fInput;
};

// The peer: Beast's parser reads each request; the answer is the front end's, byte for byte.
struct TBeastServer {
    boost::asio::io_context IO;
    tcp::acceptor Acceptor{IO, {boost::asio::ip::make_address("127.0.0.1"), 0}};
    std::thread Listener;
    std::list<tcp::socket> Sockets;
    std::list<std::thread> Connections;
    std::mutex Lock;
    std::string Answer;

    explicit TBeastServer(std::string answer) : Answer(std::move(answer)) {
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
                    boost::beast::flat_buffer buffer;
                    boost::system::error_code error;
                    for (;;) {
                        http::request<http::string_body> request;
                        http::read(s, buffer, request, error);
                        if (error) return;
                        boost::asio::write(s, boost::asio::buffer(Answer), error);
                        if (error) return;
                    }
                });
            }
        });
    }
    ~TBeastServer() {
        ::shutdown(Acceptor.native_handle(), SHUT_RDWR);
        boost::system::error_code ignored;
        Acceptor.cancel(ignored);
        if (Listener.joinable()) Listener.join();
        std::lock_guard guard(Lock);
        for (tcp::socket& socket : Sockets)
            ::shutdown(socket.native_handle(), SHUT_RDWR);
        for (std::thread& connection : Connections)
            connection.join();
    }
    uint16_t Port() const { return Acceptor.local_endpoint().port(); }
};

TBeastServer& BeastServer() {
    static TBeastServer server([] {
        THTTPClient client(BenchServer().Port(), true);
        client.Ask();
        return client.Ask();
    }());
    return server;
}

void FrontEndRoundTrip(benchmark::State& state) {
    THTTPClient client(BenchServer().Port(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(client.Ask());
    state.SetItemsProcessed(state.iterations());
}

void BeastRoundTrip(benchmark::State& state) {
    THTTPClient client(BeastServer().Port(), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(client.Ask());
    state.SetItemsProcessed(state.iterations());
}

int64_t ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

int RunCookieless(int seconds) {
    TBenchServer& server = BenchServer();
    THTTPClient client(server.Port(), false);
    using TClock = std::chrono::steady_clock;
    const auto start = TClock::now();
    auto windowStart = start;
    int64_t window = 0;
    int64_t total = 0;
    std::printf("cookie-less client for %d s; RSS at start %lld KiB\n", seconds,
                static_cast<long long>(ResidentKiB()));
    while (TClock::now() - start < std::chrono::seconds(seconds)) {
        client.Ask();
        ++window;
        ++total;
        const auto now = TClock::now();
        if (now - windowStart >= std::chrono::seconds(5)) {
            const double elapsed = std::chrono::duration<double>(now - windowStart).count();
            std::printf("  %5.1f s: %8.0f requests/s, RSS %lld KiB, records %d\n",
                        std::chrono::duration<double>(now - start).count(), double(window) / elapsed,
                        static_cast<long long>(ResidentKiB()), server.Server->Connections().GetCount());
            windowStart = now;
            window = 0;
        }
    }
    std::printf("%lld requests; RSS at end %lld KiB\n", static_cast<long long>(total),
                static_cast<long long>(ResidentKiB()));
    return 0;
}

// The floor's answer is taken first: the server's first record (and its random source) is made
// before the counted rounds begin.
int RunRounds(int rounds) {
    const uint16_t floorPort = BeastServer().Port();
    THTTPClient frontEnd(BenchServer().Port(), true);
    THTTPClient floor(floorPort, true);
    for (int i = 0; i < rounds; ++i)
        frontEnd.Ask();
    for (int i = 0; i < rounds; ++i)
        floor.Ask();
    std::printf("%d round trips to the front end, then %d to the floor\n", rounds, rounds);
    return 0;
}

} // namespace

// Each count of connections right beside the floor at the same count, so that the two meet the same
// load of the machine.
[[maybe_unused]] const bool RoundTripsRegistered = [] {
    for (const int threads : {1, 8, 64, 256}) {
        benchmark::RegisterBenchmark("FrontEndRoundTrip", FrontEndRoundTrip)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("BeastRoundTrip", BeastRoundTrip)->Threads(threads)->UseRealTime();
    }
    return true;
}();

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--cookieless=", 13) == 0) return RunCookieless(std::atoi(argv[i] + 13));
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) return RunRounds(std::atoi(argv[i] + 9));
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
