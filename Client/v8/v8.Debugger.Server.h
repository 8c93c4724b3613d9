// The DevTools WebSocket server of the script debugger: the discovery endpoints over plain HTTP,
// the upgrade of one connection to WebSocket and the frames of the protocol messages. One thread
// per connection; it listens on the loopback interface only and serves only peers of its own
// user, whose discovery answers name the target's WebSocket with a secret of this listen.
#pragma once

#include "Common/Common.SysUtils.h"

#include <QString>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// One connection's byte stream, plain or TLS. Reads block on the connection's own thread; writes
// come from other threads too and are whole, one at a time.
class TWebSocketIO {
public:
    TWebSocketIO(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context* tls);
    ~TWebSocketIO();
    TWebSocketIO(const TWebSocketIO&) = delete;
    TWebSocketIO& operator=(const TWebSocketIO&) = delete;

    // The TLS handshake of a TLS connection; true at once for a plain one.
    bool Handshake();
    // Reads a request up to and including its empty line, within the deadline and the size
    // limit; bytes after it stay for the frames.
    bool ReadRequest(std::string& request, int deadline_ms, size_t limit);
    // Reads exactly size bytes, waiting as long as it takes; false when the connection ended.
    bool ReadExactly(uint8_t* data, size_t size);
    bool Write(const void* data, size_t size);
    // Ends the connection from any thread: a blocked read returns.
    void Shutdown();
    int Handle() { return fSocket.native_handle(); }

private:
    // Up to size bytes of whatever has arrived, waiting at most timeout_ms (-1: as long as it
    // takes); 0 on a time-out, -1 when the connection ended.
    long ReadSome(uint8_t* data, size_t size, int timeout_ms);
    bool Pending();

    boost::asio::ip::tcp::socket fSocket;
    std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> fTls;
    // TLS reads and writes share one engine state, so they never run at the same time.
    std::mutex fTlsLock;
    std::mutex fWriteLock;
    std::string fBuffered;
    size_t fBufferedAt = 0;
};

// The frames of a connection (RFC 6455): text frames of the protocol messages; close frames are
// answered, pings get pongs, anything else is skipped whole.
class TWebSocketIOHandlerHelper {
public:
    TWebSocketIOHandlerHelper() = delete;

    enum class TFrame { kText, kSkipped, kClose, kEnd };
    // A frame announcing more is refused before anything is allocated.
    static constexpr uint64_t kMaxPayload = 64ull * 1024 * 1024;
    static constexpr uint8_t kText = 0x1, kClosing = 0x8, kPing = 0x9, kPong = 0xA;

    // Reads one frame; the payload of a text frame is in bytes. Pings are answered here.
    static TFrame ReadBytes(TWebSocketIO& io, std::string& bytes);
    static bool WriteBytes(TWebSocketIO& io, const char* data, size_t size, uint8_t opcode = kText);
    // The next text message as text; empty for anything else, and kEnd says the connection ended.
    static TFrame ReadString(TWebSocketIO& io, QString& text);
    static bool WriteString(TWebSocketIO& io, const QString& text);
    // The frame header of a payload, for the frame writer and its tests.
    static std::string FrameHeader(uint8_t opcode, uint64_t size);
};

// One connection's data, kept from its connect to its disconnect.
struct TIdContextDataBase {
    virtual ~TIdContextDataBase() = default;
    // -1 while the connection speaks HTTP, 1 once upgraded, 0 once an upgraded one has ended;
    // changed under the server's lock.
    int32_t Flag = -1;
    int32_t Id = 0;
    TWebSocketIO* IO = nullptr;
};
template <class T> struct TIdContextData : TIdContextDataBase { T* Client = nullptr; };

class TWebSocketServer {
public:
    static constexpr uint16_t kDefaultPort = 9222;
    // The one debugging target.
    static constexpr const char* kTargetId = "3d7e01a6-5c4f-4e8a-9b21-6f0c2d9e7a13";

    explicit TWebSocketServer(uint16_t port = kDefaultPort);
    virtual ~TWebSocketServer();

    // Connections from now on speak TLS (1.2 at least) with the certificate and key of the files.
    void InitSSL(const QString& certificate_file, const QString& key_file);
    // Binds 127.0.0.1 at the port and accepts; raises when the port is taken. Each listen makes a
    // new secret for the target's path.
    void Listen();
    // Closes the listener and every connection, and waits for their threads; no handler runs.
    void StopListening();
    bool Listening() const { return fListening; }
    uint16_t Port() const { return fPort; }

    // The reason phrase of a status code.
    static QString SetResponseNo(int32_t code);
    static bool WriteWebResponse(TWebSocketIO& io, int32_t code, const QString& content_type,
                                 const QString& body);

    // The host and port the discovery answers name: those of the last request's Host header.
    QString Host() const;
    int32_t HostPort() const;
    QString _js_module;
    QString _v8Version;
    const QString _targetId = QString::fromLatin1(kTargetId);
    // The path of the target's WebSocket while listening: "/", the target id, "/" and the secret.
    QString TargetPath() const;

protected:
    virtual std::unique_ptr<TIdContextDataBase> NewContextData() = 0;
    virtual void DoConnect(TIdContextDataBase& data);
    // One turn of a connection; false ends it.
    virtual bool DoExecute(TIdContextDataBase& data) = 0;
    virtual void DoDisconnect(TIdContextDataBase& data);

    // Takes host and port from a Host header's value ("host" or "host:port").
    void TakeHost(const QString& host, int32_t port);
    // Whether another connection than data is upgraded; the caller holds fConnectionsLock.
    bool OtherUpgraded(const TIdContextDataBase& data) const;

    struct TConnection {
        std::unique_ptr<TWebSocketIO> fIO;
        std::unique_ptr<TIdContextDataBase> fData;
        std::thread fThread;
        std::atomic<bool> fFinished{false};
    };
    // Guards the list, the connections' flags and every write of SendMessage.
    mutable std::mutex fConnectionsLock;
    std::list<std::unique_ptr<TConnection>> fConnections;

private:
    void AcceptLoop();
    void Run(TConnection* connection);
    // Whether the connection's peer is a process of this program's user; logs a refused one.
    static bool PeerAllowed(TWebSocketIO& io);
    void Reap(bool all);

    const uint16_t fPort;
    std::atomic<bool> fListening{false};
    std::atomic<bool> fStopping{false};
    boost::asio::io_context fContext;
    std::unique_ptr<boost::asio::ip::tcp::acceptor> fAcceptor;
    std::unique_ptr<boost::asio::ssl::context> fTls;
    std::thread fAcceptThread;
    // Set by Listen before the accept thread starts; read by the connections' threads.
    QString fSecret;
    mutable std::mutex fHostLock;
    QString _host = QStringLiteral("localhost");
    int32_t _port;
};

// The debugger's server: discovery answers, the upgrade of the target's WebSocket and the relay
// of its messages to the handlers, which run on the connection's thread.
template <class T> class Tv8DebuggerWebSocketServer : public TWebSocketServer {
public:
    using TOnConnect = std::function<T*(int32_t id)>;
    using TOnConnection = std::function<void(T* client, int32_t id)>;
    using TOnMessage = std::function<void(T* client, int32_t id, const QString& text)>;

    using TWebSocketServer::TWebSocketServer;
    ~Tv8DebuggerWebSocketServer() override { StopListening(); }

    // Installs or (with empty functions) clears the handlers; clearing waits for a handler that
    // runs, so that none runs afterwards.
    void SetHandlers(TOnConnect on_connect, TOnConnection on_upgraded, TOnConnection on_disconnect,
                     TOnMessage on_message) {
        const std::lock_guard lock(fHandlersLock);
        _onConnect = std::move(on_connect);
        _onConnectionUpgraded = std::move(on_upgraded);
        _onDisconnect = std::move(on_disconnect);
        _onMessage = std::move(on_message);
    }
    void ClearHandlers() { SetHandlers({}, {}, {}, {}); }

    // Writes the text as one frame to the client's connection of the id; dropped when there is none.
    void SendMessage(T* client, int32_t id, QStringView text) {
        const QByteArray bytes = text.toUtf8();
        const std::lock_guard lock(fConnectionsLock);
        for (const auto& connection : fConnections) {
            auto* data = static_cast<TIdContextData<T>*>(connection->fData.get());
            if (!data || data->Flag != 1 || data->Client != client || data->Id != id) continue;
            TWebSocketIOHandlerHelper::WriteBytes(*connection->fIO, bytes.constData(), size_t(bytes.size()));
            return;
        }
    }

    // How long a new connection may take for its request, and how long the request may be.
    static constexpr int kRequestDeadlineMs = 5000;
    static constexpr size_t kMaxRequest = size_t(64) * 1024;

protected:
    std::unique_ptr<TIdContextDataBase> NewContextData() override {
        return std::make_unique<TIdContextData<T>>();
    }

    void DoConnect(TIdContextDataBase& data) override {
        TWebSocketServer::DoConnect(data);
        const int32_t id = ++_session_id;
        T* client = nullptr;
        {
            const std::lock_guard lock(fHandlersLock);
            if (_onConnect) client = _onConnect(id);
        }
        // SendMessage reads both under the list's lock.
        const std::lock_guard lock(fConnectionsLock);
        data.Id = id;
        static_cast<TIdContextData<T>&>(data).Client = client;
    }

    bool DoExecute(TIdContextDataBase& base) override {
        auto& data = static_cast<TIdContextData<T>&>(base);
        if (data.Flag == -1) return Request(data);
        QString text;
        switch (TWebSocketIOHandlerHelper::ReadString(*data.IO, text)) {
        case TWebSocketIOHandlerHelper::TFrame::kText: {
            const std::lock_guard lock(fHandlersLock);
            if (_onMessage) _onMessage(data.Client, data.Id, text);
            return true;
        }
        case TWebSocketIOHandlerHelper::TFrame::kSkipped:
            return true;
        case TWebSocketIOHandlerHelper::TFrame::kClose:
        case TWebSocketIOHandlerHelper::TFrame::kEnd:
            return false;
        }
        return false;
    }

    void DoDisconnect(TIdContextDataBase& base) override {
        auto& data = static_cast<TIdContextData<T>&>(base);
        bool upgraded = false;
        {
            // The session is over before its handler hears of it: a front end that connects again
            // at that news is not refused as a second one, and no message goes out to this one.
            const std::lock_guard lock(fConnectionsLock);
            upgraded = data.Flag == 1;
            if (upgraded) data.Flag = 0;
        }
        if (upgraded) {
            const std::lock_guard lock(fHandlersLock);
            if (_onDisconnect) _onDisconnect(data.Client, data.Id);
        }
        TWebSocketServer::DoDisconnect(base);
    }

private:
    using THeaders = std::map<QString, QString>;

    // Header lines "name: value", names without regard to case; the request line has no ": ".
    static THeaders __HeadersParse(const QString& request) {
        THeaders headers;
        for (const QString& line : request.split(QStringLiteral("\r\n"))) {
            const qsizetype at = line.indexOf(QStringLiteral(": "));
            if (at < 0) continue;
            headers[line.left(at).trimmed().toLower()] = line.mid(at + 2).trimmed();
        }
        return headers;
    }
    static QString Header(const THeaders& headers, const char* name) {
        const auto found = headers.find(QString::fromLatin1(name));
        return found == headers.end() ? QString() : found->second;
    }
    static bool __IfWebSocketRequest(const THeaders& headers) {
        return Header(headers, "upgrade").compare(QLatin1String("websocket"), Qt::CaseInsensitive) == 0 &&
               headers.count(QStringLiteral("sec-websocket-key"));
    }
    // Host and port of the Host header, which may name this computer only ("localhost" or
    // "127.0.0.1", a decimal port optional): a page of another site that a browser sends here
    // names its own. False for any other.
    static bool __CheckForHostAndPosrt(const THeaders& headers, QString& host, int32_t& port) {
        const auto found = headers.find(QStringLiteral("host"));
        if (found == headers.end()) return true;
        const QStringList parts = found->second.split(QLatin1Char(':'));
        if (parts.size() > 2) return false;
        host = parts[0];
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0 &&
            host != QLatin1String("127.0.0.1"))
            return false;
        if (parts.size() == 1) return true;
        bool ok = false;
        port = parts[1].toInt(&ok, 10);
        return ok && port > 0 && port < 65536 && !parts[1].startsWith(QLatin1Char('+'));
    }

    bool Request(TIdContextData<T>& data) {
        std::string bytes;
        if (!data.IO->ReadRequest(bytes, kRequestDeadlineMs, kMaxRequest)) return false;
        const QString request = QString::fromUtf8(bytes);
        const THeaders headers = __HeadersParse(request);
        QString host;
        int32_t port = Port();
        if (!__CheckForHostAndPosrt(headers, host, port)) return Refuse(data);
        if (__IfWebSocketRequest(headers)) return Upgrade(data, request, headers);
        if (!host.isEmpty()) TakeHost(host, port);
        Answer(*data.IO, request);
        // An HTTP/1.0 answer ends with the connection.
        return false;
    }

    bool Refuse(TIdContextData<T>& data) {
        WriteWebResponse(*data.IO, 403, QString(), QString());
        return false;
    }

    bool Upgrade(TIdContextData<T>& data, const QString& request, const THeaders& headers) {
        const QString origin = Header(headers, "origin");
        if (!origin.isEmpty() && !origin.startsWith(QLatin1String("devtools://"))) return Refuse(data);
        const QString path = request.section(QLatin1Char(' '), 1, 1);
        if (path != TargetPath()) return false;
        const QByteArray accept = AcceptKey(Header(headers, "sec-websocket-key"));
        const QByteArray answer =
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n";
        {
            const std::lock_guard lock(fConnectionsLock);
            if (OtherUpgraded(data)) return false;
            if (!data.IO->Write(answer.constData(), size_t(answer.size()))) return false;
            data.Flag = 1;
        }
        const std::lock_guard lock(fHandlersLock);
        if (_onConnectionUpgraded) _onConnectionUpgraded(data.Client, data.Id);
        return true;
    }

public:
    // The Sec-WebSocket-Accept value of a key.
    static QByteArray AcceptKey(const QString& key);

private:
    void Answer(TWebSocketIO& io, const QString& request);

    std::mutex fHandlersLock;
    TOnConnect _onConnect;
    TOnConnection _onConnectionUpgraded;
    TOnConnection _onDisconnect;
    TOnMessage _onMessage;
    static inline std::atomic<int32_t> _session_id{0};
};

namespace v8_websocket {
QByteArray AcceptKey(const QString& key);
// The discovery answer of a request: status, content type and body.
struct TAnswer {
    int32_t fCode;
    QString fContentType;
    QString fBody;
};
// The list names the target's WebSocket at target_path.
TAnswer DiscoveryAnswer(const QString& request, const QString& host, int32_t port, const QString& target_id,
                        const QString& target_path, const QString& js_module, const QString& v8_version);
// The user of the process at the other end of a loopback TCP connection, from the kernel's
// socket tables (/proc/net/tcp and tcp6): the row whose local and remote ends are the
// connection's remote and local ones. None when no open socket there has those ends, or when two
// of different users have.
std::optional<uint32_t> LoopbackPeerUid(int socket);
} // namespace v8_websocket

template <class T> QByteArray Tv8DebuggerWebSocketServer<T>::AcceptKey(const QString& key) {
    return v8_websocket::AcceptKey(key);
}

template <class T> void Tv8DebuggerWebSocketServer<T>::Answer(TWebSocketIO& io, const QString& request) {
    const v8_websocket::TAnswer answer = v8_websocket::DiscoveryAnswer(request, Host(), HostPort(), _targetId,
                                                                       TargetPath(), _js_module, _v8Version);
    WriteWebResponse(io, answer.fCode, answer.fContentType, answer.fBody);
}
