// The fake servers of the client's tests: one that accepts on a loopback port and hands each link
// to the test (in plain TCP or TLS), and a peer that refuses TLS the ways old or broken servers do.
#pragma once

#include "Client/tests/ClientTestSupport.h"
#include "Communication/Socket.AsioConnection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>

namespace ClientTests {

// A server side TLS context with that certificate and key.
inline std::unique_ptr<boost::asio::ssl::context> ServerTLSContext(const QString& ACert,
                                                                   const QString& AKey) {
    auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
    context->use_certificate_chain_file(ACert.toStdString());
    context->use_private_key_file(AKey.toStdString(), boost::asio::ssl::context::pem);
    return context;
}

// Ends the accept that a loopback server's thread waits in, by a connection to itself, and joins it.
inline void StopAccepting(boost::asio::io_context& AIO, uint16_t APort, std::thread& AThread) {
    boost::system::error_code ignored;
    boost::asio::ip::tcp::socket wake(AIO);
    wake.connect({boost::asio::ip::make_address("127.0.0.1"), APort}, ignored);
    AThread.join();
}

// A server on a loopback port, with TLS when given a certificate; each connection is handed to the
// handler on the server's own thread, one after the other.
class TFakeServer {
public:
    using THandler = std::function<void(TFakeLink& ALink, int AIndex)>;

    explicit TFakeServer(THandler AHandler, const QString& ACert = QString(), const QString& AKey = QString())
        : Port(TestPorts::FreeLoopbackPort()), fHandler(std::move(AHandler)),
          fAcceptor(fIO, {boost::asio::ip::make_address("127.0.0.1"), Port}) {
        if (!ACert.isEmpty()) fTLS = ServerTLSContext(ACert, AKey);
        fThread = std::thread([this] { Run(); });
    }
    ~TFakeServer() {
        fStopping = true;
        StopAccepting(fIO, Port, fThread);
    }
    int Accepted() const { return fAccepted.load(); }
    int TLSHellos() const { return fTLSHellos.load(); }

    const uint16_t Port;

private:
    void Run() {
        for (int index = 0;;) {
            boost::asio::ip::tcp::socket socket(fIO);
            boost::system::error_code ec;
            fAcceptor.accept(socket, ec);
            if (fStopping || ec) return;
            ++fAccepted;
            try {
                std::unique_ptr<TTCPConnection> connection;
                if (fTLS) {
                    auto tls = std::make_unique<TTLSConnection>(std::move(socket), *fTLS);
                    tls->Handshake(boost::asio::ssl::stream_base::server, 5000);
                    connection = std::move(tls);
                } else {
                    connection = std::make_unique<TSocketConnection>(std::move(socket));
                    connection->SetReadTimeout(10000);
                    // As the server does: a TLS hello on a plain port is closed at once.
                    if (connection->FillInput() > 0 && uint8_t(connection->InputData()[0]) == 0x16) {
                        ++fTLSHellos;
                        connection->Disconnect(true);
                        continue;
                    }
                }
                TFakeLink link(std::move(connection));
                fHandler(link, index++);
            } catch (const std::exception&) {
                // A link the client broke off ends here; the next one is accepted.
            }
        }
    }

    THandler fHandler;
    boost::asio::io_context fIO;
    boost::asio::ip::tcp::acceptor fAcceptor;
    std::unique_ptr<boost::asio::ssl::context> fTLS;
    std::atomic<bool> fStopping{false};
    std::atomic<int> fAccepted{0};
    std::atomic<int> fTLSHellos{0};
    std::thread fThread;
};

// A peer on a loopback port that speaks TLS and refuses the client's: a real TLS server that offers
// only TLS 1.1 (with the test leaf), or one that answers the hello with a fatal alert record and
// closes. It notes how each connection began, so a test sees whether plain bytes (an opening, a
// login) ever reached it; a plain connection is relayed to ARelayPort when one is given, as a front
// that passes plain clients on to a server would, else read and closed.
class TTLSRefusingPeer {
public:
    enum class TAnswer { TLS11Only, Alert };

    explicit TTLSRefusingPeer(TAnswer AAnswer, uint16_t ARelayPort = 0)
        : Port(TestPorts::FreeLoopbackPort()), fRelayPort(ARelayPort),
          fAcceptor(fIO, {boost::asio::ip::make_address("127.0.0.1"), Port}) {
        if (AAnswer == TAnswer::TLS11Only) {
            const TTestCertificates& certificates = TTestCertificates::Get();
            fTLS = ServerTLSContext(certificates.Leaf, certificates.LeafKey);
            // OpenSSL's default security level forbids TLS 1.1 even where it is the version asked for.
            SSL_CTX_set_security_level(fTLS->native_handle(), 0);
            SSL_CTX_set_min_proto_version(fTLS->native_handle(), TLS1_1_VERSION);
            SSL_CTX_set_max_proto_version(fTLS->native_handle(), TLS1_1_VERSION);
        }
        fThread = std::thread([this] { Run(); });
    }
    ~TTLSRefusingPeer() {
        fStopping = true;
        StopAccepting(fIO, Port, fThread);
        for (const int handle : fRelayHandles)
            ::shutdown(handle, SHUT_RDWR);
        for (std::thread& relay : fRelays)
            relay.join();
        for (const int handle : fRelayHandles)
            ::close(handle);
    }
    TTLSRefusingPeer(const TTLSRefusingPeer&) = delete;
    TTLSRefusingPeer& operator=(const TTLSRefusingPeer&) = delete;

    // Connections that began with a TLS handshake record, and those that began otherwise.
    int TLSHellos() const { return fTLSHellos.load(); }
    int PlainOpenings() const { return fPlainOpenings.load(); }
    // What the plain connections brought, in the order it came.
    QByteArray PlainBytes() const {
        const std::lock_guard guard(fLock);
        return fPlainBytes;
    }

    const uint16_t Port;

private:
    void Run() {
        for (;;) {
            boost::asio::ip::tcp::socket socket(fIO);
            boost::system::error_code ec;
            fAcceptor.accept(socket, ec);
            if (fStopping || ec) return;
            uint8_t first = 0;
            socket.receive(boost::asio::buffer(&first, 1), boost::asio::socket_base::message_peek, ec);
            if (ec) continue;
            if (first != 0x16) {
                ++fPlainOpenings;
                Relay(socket.release());
                continue;
            }
            ++fTLSHellos;
            try {
                if (fTLS) {
                    TTLSConnection tls(std::move(socket), *fTLS);
                    tls.Handshake(boost::asio::ssl::stream_base::server, 5000);
                } else {
                    char hello[4096];
                    socket.read_some(boost::asio::buffer(hello), ec);
                    // A fatal handshake_failure alert in a TLS 1.2 record.
                    static constexpr uint8_t alert[] = {0x15, 0x03, 0x03, 0x00, 0x02, 0x02, 0x28};
                    boost::asio::write(socket, boost::asio::buffer(alert), ec);
                }
            } catch (const std::exception&) {
                // The refusal: the handshake fails on both sides.
            }
        }
    }
    // Passes a plain client's bytes on to the relay port and back, keeping what the client sent.
    void Relay(int AClient) {
        fRelayHandles.push_back(AClient);
        const int backend = fRelayPort ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (backend >= 0) {
            fRelayHandles.push_back(backend);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(fRelayPort);
            if (::connect(backend, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        }
        const auto pump = [this](int AFrom, int ATo, bool AKeep) {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::recv(AFrom, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                if (AKeep) {
                    const std::lock_guard guard(fLock);
                    fPlainBytes.append(buffer, qsizetype(n));
                }
                if (ATo >= 0 && ::send(ATo, buffer, size_t(n), MSG_NOSIGNAL) != n) break;
            }
            if (ATo >= 0) ::shutdown(ATo, SHUT_WR);
        };
        fRelays.emplace_back(pump, AClient, backend, true);
        if (backend >= 0) fRelays.emplace_back(pump, backend, AClient, false);
    }

    uint16_t fRelayPort;
    boost::asio::io_context fIO;
    boost::asio::ip::tcp::acceptor fAcceptor;
    std::unique_ptr<boost::asio::ssl::context> fTLS;
    std::atomic<bool> fStopping{false};
    std::atomic<int> fTLSHellos{0};
    std::atomic<int> fPlainOpenings{0};
    mutable std::mutex fLock;
    QByteArray fPlainBytes;
    // Touched by the accepting thread only until it is joined.
    std::vector<int> fRelayHandles;
    std::vector<std::thread> fRelays;
    std::thread fThread;
};

} // namespace ClientTests
