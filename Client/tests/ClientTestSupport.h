// What the client's tests share: test certificates made by the openssl tool, a fake server on a
// loopback port that answers the socket protocol byte for byte as a test scripts it, and a wait that
// runs the main thread's queue.
#pragma once

#include "Common/tests/TestCertificates.h"
#include "Common/tests/TestPorts.h"
#include "Common/tests/TestProcess.h"
#include "Client/tests/ClientTestStorages.h"

#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"
#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ClientTests {

// Runs the main thread's queue and Qt's events until the condition holds or the time is up.
inline bool WaitFor(const std::function<bool()>& ACondition, int AMilliseconds = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMilliseconds);
    while (!ACondition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents();
        TMainThread::CheckSynchronize(10);
    }
    return true;
}

using TestCertificates::TTestCertificates;

// What an opening said.
struct TOpening {
    int64_t ClientConnectionID = 0;
    int64_t ServerConnectionID = 0;
    QString App;
    TConnectionReason Reason = crConnect;
};

// One accepted connection of the fake server.
class TFakeLink {
public:
    explicit TFakeLink(std::unique_ptr<TTCPConnection> AConnection) : Connection(std::move(AConnection)) {
        Connection->SetReadTimeout(10000);
    }

    // The client's opening as it came (magic and JSON), and the info it holds.
    QByteArray ReadOpening(TConnectionInfo& AInfo) {
        while (Connection->InputSize() < SocketProtocolMagicSize)
            Connection->FillInput();
        QByteArray bytes(Connection->InputData(), SocketProtocolMagicSize);
        Connection->ConsumeInput(SocketProtocolMagicSize);
        const QByteArray json = ReadJSONText(*Connection, MaxConnectionInfoSize);
        AInfo.FromString(QString::fromUtf8(json));
        return bytes + json;
    }
    // Reads the opening and answers it with that server connection id (or the refusal).
    TOpening Open(int64_t AServerConnectionID = 4242, const QString& ARefusal = QString()) {
        TConnectionInfo info;
        Openings.push_back(ReadOpening(info));
        TConnectionInfo answer;
        answer.clientConnectionID = info.clientConnectionID;
        answer.app = info.app;
        answer.computer = info.computer;
        answer.reason = info.reason;
        answer.serverConnectionID = AServerConnectionID;
        answer.lastConnected = 46000.5;
        answer.refused = !ARefusal.isEmpty();
        answer.refusedReason = ARefusal;
        WriteConnectionInfo(*Connection, answer);
        return TOpening{info.clientConnectionID, info.serverConnectionID, info.app, info.reason};
    }
    // The next request; false when the client closed or nothing came in the time.
    bool Read(TSocketRequest& ARequest, int AMilliseconds = 10000) {
        try {
            ARequest.SetConnection(Connection.get());
            ARequest.Receive(AMilliseconds);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Answers with the results in order ("success" is not added).
    void Answer(const std::vector<std::pair<const char*, TVariant>>& AResults,
                TLargeDataList* AData = nullptr) {
        TSocketResponse response(Connection.get());
        for (const auto& [name, value] : AResults)
            response.AddResult(QString::fromLatin1(name), value);
        if (AData)
            for (TLargeData* entry : *AData)
                response.GetData()->Add(entry->GetStream(), entry->GetEncoded(), false, QString(), QString(),
                                        QString(), false, QStringLiteral("memory"));
        response.Send();
    }
    void Write(const QByteArray& ABytes) { Connection->Write(ABytes.constData(), ABytes.size()); }
    void Close() { Connection->Disconnect(true); }

    std::unique_ptr<TTCPConnection> Connection;
    std::vector<QByteArray> Openings;
};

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

// A login's answer: success, the session id and the grantee's table.
inline void AnswerLogin(TFakeLink& ALink, const QString& AName, int64_t ASessionID) {
    TData table;
    table.GetFields() = QStringList{"ID", "NAME", "DSDN", "LABEL", "DESCRIPTION", "EMAIL"};
    const QString values[] = {QStringLiteral("A1"),   AName,
                              QStringLiteral("cn=x"), QStringLiteral("The Label"),
                              QStringLiteral("desc"), QStringLiteral("a@b.c")};
    for (int32_t f = 0; f < 6; ++f)
        table.SetValue(0, f, TVariant(values[f]));
    TMemoryStream stream;
    table.SaveToStream(stream, dsfBinary);
    stream.SetPosition(0);
    TLargeDataList data(false);
    data.Add(&stream, true, false, QString(), QString(), QString(), false, QStringLiteral("memory"));
    ALink.Answer({{"loginSuccess", TVariant(true)}, {"sid", TVariant(ASessionID)}}, &data);
}

// A storage known by its name only.
using TNamedStorage = ClientModelTests::TTestStorage;

} // namespace ClientTests
