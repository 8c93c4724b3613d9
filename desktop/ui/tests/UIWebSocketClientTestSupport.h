// A WebSocket peer of the tests' own on loopback: raw Asio sockets, plain or TLS, that read the
// client's request and frames byte by byte and answer each case as the test writes it.
#pragma once

#include "desktop/ui/ide/UI.js.v8.web.client.h"

#include <QCryptographicHash>
#include <QTest>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <sys/socket.h>

namespace WebSocketTest {

namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

// One frame as the peer read it, its payload unmasked.
struct TFrame {
    uint8_t first = 0;
    uint8_t second = 0;
    std::string lengthBytes;
    std::string payload;
    bool ok = false;
    bool Masked() const { return (second & 0x80) != 0; }
    uint8_t OpCode() const { return first & 0x0F; }
};

// Reads and writes of one accepted connection.
class TPeerIO {
public:
    TPeerIO(tcp::socket& ASocket, net::ssl::stream<tcp::socket&>* ATLS) : fSocket(ASocket), fTLS(ATLS) {}

    bool Write(const std::string& ABytes) {
        boost::system::error_code error;
        if (fTLS) {
            net::write(*fTLS, net::buffer(ABytes), error);
        } else {
            net::write(fSocket, net::buffer(ABytes), error);
        }
        return !error;
    }
    std::optional<std::string> Read(size_t ACount) {
        std::string bytes(ACount, '\0');
        boost::system::error_code error;
        if (fTLS) {
            net::read(*fTLS, net::buffer(bytes), error);
        } else {
            net::read(fSocket, net::buffer(bytes), error);
        }
        if (error) return std::nullopt;
        return bytes;
    }
    // The request up to its empty line.
    std::string ReadRequest() {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const auto byte = Read(1);
            if (!byte) break;
            request += *byte;
        }
        return request;
    }
    static std::string Header(const std::string& ARequest, const std::string& AName) {
        const QStringList lines = QString::fromStdString(ARequest).split(QStringLiteral("\r\n"));
        for (const QString& line : lines) {
            if (line.startsWith(QString::fromStdString(AName) + u':', Qt::CaseInsensitive)) {
                return line.mid(int(AName.size()) + 1).trimmed().toStdString();
            }
        }
        return {};
    }
    static std::string AcceptKey(const std::string& AKey) {
        return QCryptographicHash::hash(QByteArray::fromStdString(AKey + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"),
                                        QCryptographicHash::Sha1)
            .toBase64()
            .toStdString();
    }
    // Reads the request and answers a 101 with the right key; the request stays in Request.
    bool Upgrade(const std::string& AConnection = "Upgrade") {
        Request = ReadRequest();
        return Write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: " + AConnection +
                     "\r\nSec-WebSocket-Accept: " + AcceptKey(Header(Request, "Sec-WebSocket-Key")) + "\r\n\r\n");
    }
    TFrame ReadFrame() {
        TFrame frame;
        const auto head = Read(2);
        if (!head) return frame;
        frame.first = uint8_t((*head)[0]);
        frame.second = uint8_t((*head)[1]);
        uint64_t size = frame.second & 0x7F;
        if (size >= 126) {
            const auto length = Read(size == 126 ? 2 : 8);
            if (!length) return frame;
            frame.lengthBytes = *length;
            size = 0;
            for (const char byte : *length) size = (size << 8) | uint8_t(byte);
        }
        std::string key(4, '\0');
        if (frame.Masked()) {
            const auto mask = Read(4);
            if (!mask) return frame;
            key = *mask;
        }
        const auto payload = size ? Read(size) : std::optional<std::string>(std::string());
        if (!payload) return frame;
        frame.payload = *payload;
        for (size_t i = 0; i < frame.payload.size(); ++i) frame.payload[i] = char(frame.payload[i] ^ key[i % 4]);
        frame.ok = true;
        return frame;
    }
    // A server frame, unmasked unless asked.
    static std::string Frame(uint8_t AFirst, const std::string& APayload, bool AMasked = false) {
        std::string bytes(1, char(AFirst));
        const uint8_t mask = AMasked ? 0x80 : 0;
        if (APayload.size() <= 125) {
            bytes += char(mask | APayload.size());
        } else if (APayload.size() <= 0xFFFF) {
            bytes += char(mask | 126);
            bytes += char(APayload.size() >> 8);
            bytes += char(APayload.size() & 0xFF);
        } else {
            bytes += char(mask | 127);
            for (int shift = 56; shift >= 0; shift -= 8) bytes += char((uint64_t(APayload.size()) >> shift) & 0xFF);
        }
        if (!AMasked) return bytes + APayload;
        const std::string key = "\x11\x22\x33\x44";
        bytes += key;
        for (size_t i = 0; i < APayload.size(); ++i) bytes += char(APayload[i] ^ key[i % 4]);
        return bytes;
    }
    bool WriteText(const std::string& APayload) { return Write(Frame(0x81, APayload)); }

    std::string Request;

private:
    tcp::socket& fSocket;
    net::ssl::stream<tcp::socket&>* fTLS;
};

// Accepts one connection on a loopback port of its own and runs the test's answer on a thread.
// With a certificate and key it speaks TLS.
class TRawPeer {
public:
    explicit TRawPeer(std::function<void(TPeerIO&)> AServe, const QString& ACertificate = {}, const QString& AKey = {})
        : fAcceptor(fIO, tcp::endpoint(net::ip::address_v4::loopback(), 0)), fSocket(fIO),
          fContext(net::ssl::context::tls_server) {
        if (!ACertificate.isEmpty()) {
            fContext.use_certificate_chain_file(ACertificate.toStdString());
            fContext.use_private_key_file(AKey.toStdString(), net::ssl::context::pem);
            fSecure = true;
        }
        fThread = std::thread([this, serve = std::move(AServe)] {
            boost::system::error_code error;
            fAcceptor.accept(fSocket, error);
            if (error) return;
            if (!fSecure) {
                TPeerIO io(fSocket, nullptr);
                serve(io);
            } else {
                net::ssl::stream<tcp::socket&> tls(fSocket, fContext);
                tls.handshake(net::ssl::stream_base::server, error);
                if (!error) {
                    TPeerIO io(fSocket, &tls);
                    serve(io);
                }
            }
            // The peer's answer is over: it goes away.
            ::shutdown(fSocket.native_handle(), SHUT_RDWR);
        });
    }
    ~TRawPeer() { Stop(); }
    TRawPeer(const TRawPeer&) = delete;
    TRawPeer& operator=(const TRawPeer&) = delete;

    uint16_t Port() const { return fAcceptor.local_endpoint().port(); }
    QString Url(const QString& APath = QStringLiteral("/"), const QString& AScheme = QStringLiteral("ws")) const {
        return QStringLiteral("%1://localhost:%2%3").arg(AScheme).arg(Port()).arg(APath);
    }
    // Wakes a peer still waiting for the client and waits for its thread.
    void Stop() {
        if (!fThread.joinable()) return;
        ::shutdown(fAcceptor.native_handle(), SHUT_RDWR);
        if (fSocket.is_open()) ::shutdown(fSocket.native_handle(), SHUT_RDWR);
        fThread.join();
    }

private:
    net::io_context fIO;
    tcp::acceptor fAcceptor;
    tcp::socket fSocket;
    net::ssl::context fContext;
    bool fSecure = false;
    std::thread fThread;
};

// A counted client for one test: the test's reference, given up when the connection's thread and
// the heartbeat have given up theirs.
class TClientRef {
public:
    TClientRef() : Client(new TWebSocketClient) {
        Client->_AddRef();
        Client->SetReadTimeout(3000);
    }
    ~TClientRef() {
        Client->OnDisconnected = nullptr;
        Client->Close();
        WaitForRefs(1, 5000);
        Client->OnData = nullptr;
        Client->OnPing = nullptr;
        Client->OnError = nullptr;
        Client->OnHeartBeatTimer = nullptr;
        Client->_Release();
    }
    TClientRef(const TClientRef&) = delete;
    TClientRef& operator=(const TClientRef&) = delete;

    bool WaitForRefs(int32_t ACount, int ATimeout) const {
        return QTest::qWaitFor([&] { return Client->RefCount() == ACount; }, ATimeout);
    }
    TWebSocketClient* operator->() const { return Client; }

    TWebSocketClient* Client;
};

// The message a call raised, or empty.
inline QString Failure(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const Exception& error) {
        return error.Message();
    }
    return {};
}

} // namespace WebSocketTest
