// The DevTools WebSocket server of the script debugger: the discovery endpoints over plain HTTP,
// the upgrade of one connection to WebSocket and the frames of the protocol messages.
#include "Client/v8/v8.Debugger.Server.h"

#include "Common/Common.Log.h"

#include <QCryptographicHash>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace asio = boost::asio;
using asio::ip::tcp;

// ---------------------------------------------------------------------------------------------
// TWebSocketIO

TWebSocketIO::TWebSocketIO(tcp::socket socket, asio::ssl::context* tls) : fSocket(std::move(socket)) {
    // The TLS stream only refers to fSocket, so polling, shutdown and closing work on the same
    // socket with or without TLS.
    if (tls) fTls = std::make_unique<asio::ssl::stream<tcp::socket&>>(fSocket, *tls);
}

TWebSocketIO::~TWebSocketIO() {
    // The error code overload keeps a failing close from throwing out of the destructor.
    boost::system::error_code ignored;
    fSocket.close(ignored);
}

// Blocks until the TLS handshake ends and has to come before the first read; a plain connection
// has nothing to negotiate and succeeds at once.
bool TWebSocketIO::Handshake() {
    if (!fTls) return true;
    boost::system::error_code error;
    fTls->handshake(asio::ssl::stream_base::server, error);
    return !error;
}

// True when a read can be tried without waiting for the socket, be it for bytes put back by
// ReadRequest or for bytes the TLS library already holds.
bool TWebSocketIO::Pending() {
    if (fBufferedAt < fBuffered.size()) return true;
    if (!fTls) return false;
    // The SSL object is shared with Write, which other threads may be calling.
    const std::lock_guard lock(fTlsLock);
    // Bytes the handshake read along with its last records (a client's first request right
    // behind its Finished) lie in the library's buffers, not in the socket: a poll would wait for
    // bytes that already came.
    SSL* ssl = fTls->native_handle();
    // Asks for decrypted bytes, for records taken in but not yet processed, and for raw bytes
    // still in the read BIO.
    return SSL_pending(ssl) > 0 || SSL_has_pending(ssl) == 1 || BIO_ctrl_pending(SSL_get_rbio(ssl)) > 0;
}

// Returns the number of bytes read, 0 when nothing came in time or a signal interrupted, and -1 at
// the end of the stream or on an error. A negative timeout waits without limit.
long TWebSocketIO::ReadSome(uint8_t* data, size_t size, int timeout_ms) {
    // Bytes that ReadRequest read past its request come first, or the stream would be out of
    // order.
    if (fBufferedAt < fBuffered.size()) {
        const size_t n = std::min(size, fBuffered.size() - fBufferedAt);
        std::memcpy(data, fBuffered.data() + fBufferedAt, n);
        fBufferedAt += n;
        if (fBufferedAt == fBuffered.size()) {
            fBuffered.clear();
            fBufferedAt = 0;
        }
        return long(n);
    }
    // The wait happens in poll, outside fTlsLock; waiting inside the TLS read would hold the lock
    // and block writers for as long as the peer is silent.
    if (!Pending()) {
        pollfd events{fSocket.native_handle(), POLLIN, 0};
        const int ready = poll(&events, 1, timeout_ms);
        if (ready == 0) return 0;
        // An interrupted wait counts as nothing yet, so callers simply try again.
        if (ready < 0) return errno == EINTR ? 0 : -1;
    }
    if (fTls) {
        const std::lock_guard lock(fTlsLock);
        boost::system::error_code error;
        const size_t n = fTls->read_some(asio::buffer(data, size), error);
        // The peer's orderly end also arrives as an error here, and so becomes -1.
        return error ? -1 : long(n);
    }
    const ssize_t n = ::recv(fSocket.native_handle(), data, size, 0);
    if (n < 0 && errno == EINTR) return 0;
    // recv gives 0 when the peer has closed; that must become -1, because 0 tells the callers to
    // keep trying.
    return n > 0 ? long(n) : -1;
}

// Waits without a time limit and joins partial reads, so a two-byte header may come as one byte
// and one more. After false, part of the data may already be consumed, and the stream can't be
// resumed.
bool TWebSocketIO::ReadExactly(uint8_t* data, size_t size) {
    while (size > 0) {
        const long n = ReadSome(data, size, -1);
        if (n < 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool TWebSocketIO::ReadRequest(std::string& request, int deadline_ms, size_t limit) {
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole request: a client that sends a byte now and then doesn't get a
    // new allowance with each read.
    const auto deadline = Clock::now() + std::chrono::milliseconds(deadline_ms);
    request.clear();
    uint8_t chunk[4096];
    for (;;) {
        // Searches the whole text each time, because the empty line may be split between two
        // chunks. As the search comes before the limit and the deadline, a request that is already
        // complete is still accepted.
        const size_t end = request.find("\r\n\r\n");
        if (end != std::string::npos) {
            // What follows the empty line belongs to the frames.
            fBuffered.insert(0, request.substr(end + 4));
            // The request keeps its closing empty line; what came after it is left for ReadSome to
            // hand out.
            request.resize(end + 4);
            return true;
        }
        // Checked between chunks, so the text can pass the limit by up to one chunk of 4096 bytes
        // before it is refused.
        if (request.size() > limit) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Also keeps negative values from poll, which would take them as a wait without end. Less
        // than a millisecond left rounds down to 0 and ends the wait too.
        if (left <= 0) return false;
        const long n = ReadSome(chunk, sizeof chunk, int(left));
        if (n < 0) return false;
        request.append(reinterpret_cast<const char*>(chunk), size_t(n));
    }
}

bool TWebSocketIO::Write(const void* data, size_t size) {
    // Held for the whole buffer, since a large one may need several sends and another thread's
    // frame must not land in between.
    const std::lock_guard lock(fWriteLock);
    boost::system::error_code error;
    if (fTls) {
        // Taken after fWriteLock; the reading side takes only fTlsLock, so the two cannot block
        // each other for good.
        const std::lock_guard tlsLock(fTlsLock);
        asio::write(*fTls, asio::buffer(data, size), error);
        return !error;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL makes a vanished peer an error result here rather than a SIGPIPE that would
        // end the process. A partial send just moves the loop on.
        const ssize_t n = ::send(fSocket.native_handle(), bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Wakes a thread that is waiting in poll or recv on this socket. The descriptor stays open until
// the destructor, so its number can't be reused while that thread still works with it.
void TWebSocketIO::Shutdown() {
    ::shutdown(fSocket.native_handle(), SHUT_RDWR);
}

// ---------------------------------------------------------------------------------------------
// Frames

std::string TWebSocketIOHandlerHelper::FrameHeader(uint8_t opcode, uint64_t size) {
    // The high bit marks the frame as final, since messages are never split here. The mask bit of
    // the second byte stays clear, as WebSocket requires of a server.
    std::string header(1, char(0x80 | opcode));
    if (size <= 125) {
        header += char(size);
    } else if (size <= 0xFFFF) {
        // Opcode 1 with 300 bytes gives 0x81, 126, 0x01, 0x2C: the marker 126, then the length in
        // two bytes, high byte first.
        header += char(126);
        header += char(size >> 8);
        header += char(size & 0xFF);
    } else {
        header += char(127);
        // Eight length bytes, again the highest first.
        for (int shift = 56; shift >= 0; shift -= 8)
            header += char((size >> shift) & 0xFF);
    }
    return header;
}

// Header and payload go out in a single Write, so that its lock covers both; two calls would let
// another thread's frame slip between them.
bool TWebSocketIOHandlerHelper::WriteBytes(TWebSocketIO& io, const char* data, size_t size, uint8_t opcode) {
    std::string frame = FrameHeader(opcode, size);
    frame.append(data, size);
    return io.Write(frame.data(), frame.size());
}

// Reads one whole frame. kEnd means the connection can't go on, kClose that the peer asked to
// close, kSkipped that there is nothing for the caller, and kText that bytes holds a message.
TWebSocketIOHandlerHelper::TFrame TWebSocketIOHandlerHelper::ReadBytes(TWebSocketIO& io, std::string& bytes) {
    bytes.clear();
    uint8_t head[2];
    if (!io.ReadExactly(head, 2)) return TFrame::kEnd;
    const bool final = head[0] & 0x80;
    const uint8_t opcode = head[0] & 0x0F;
    const bool masked = head[1] & 0x80;
    // The bytes 0x81 0x85 read as final, opcode 1, masked, 5 bytes of payload.
    uint64_t size = head[1] & 0x7F;
    if (size >= 126) {
        uint8_t extended[8];
        // 126 announces a length of 2 bytes and 127 one of 8. The marker itself isn't part of the
        // length, so size starts again from 0: 0x01 0x2C gives 1 * 256 + 44 = 300.
        const size_t count = size == 126 ? 2 : 8;
        if (!io.ReadExactly(extended, count)) return TFrame::kEnd;
        size = 0;
        for (size_t i = 0; i < count; ++i)
            size = (size << 8) | extended[i];
    }
    // Tested before the resize, so that a length that is merely claimed never causes the
    // allocation.
    if (size > kMaxPayload) return TFrame::kEnd;
    uint8_t mask[4] = {0, 0, 0, 0};
    if (masked && !io.ReadExactly(mask, 4)) return TFrame::kEnd;
    bytes.resize(size);
    if (size && !io.ReadExactly(reinterpret_cast<uint8_t*>(bytes.data()), size)) return TFrame::kEnd;
    if (masked)
        for (size_t i = 0; i < size; ++i)
            bytes[i] = char(uint8_t(bytes[i]) ^ mask[i % 4]);
    switch (opcode) {
    case kClosing:
        // The answer carries the status code the front end sent.
        WriteBytes(io, bytes.data(), std::min<size_t>(bytes.size(), 2), kClosing);
        return TFrame::kClose;
    case kPing:
        // A pong repeats the ping's payload, cut to the 125 bytes that WebSocket allows a control
        // frame.
        WriteBytes(io, bytes.data(), std::min<size_t>(bytes.size(), 125), kPong);
        break;
    case kText:
        // A front end masks every frame it sends; whole unfragmented text is all the protocol uses.
        if (final && masked) return TFrame::kText;
        break;
    default:
        break;
    }
    // Reached by pings, unmasked or fragmented text and the remaining opcodes. Their payload has
    // been read in full, so the next call starts at a frame header.
    bytes.clear();
    return TFrame::kSkipped;
}

TWebSocketIOHandlerHelper::TFrame TWebSocketIOHandlerHelper::ReadString(TWebSocketIO& io, QString& text) {
    std::string bytes;
    const TFrame frame = ReadBytes(io, bytes);
    // Text is emptied for every other kind of frame, so nothing from an earlier message stays
    // behind.
    text = frame == TFrame::kText ? QString::fromUtf8(bytes) : QString();
    return frame;
}

bool TWebSocketIOHandlerHelper::WriteString(TWebSocketIO& io, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return WriteBytes(io, bytes.constData(), size_t(bytes.size()));
}

// ---------------------------------------------------------------------------------------------
// TWebSocketServer

TWebSocketServer::TWebSocketServer(uint16_t port) : fPort(port), _port(port) {}

// The accept and connection threads use this object's members and have to end before those go.
TWebSocketServer::~TWebSocketServer() {
    StopListening();
}

void TWebSocketServer::InitSSL(const QString& certificate_file, const QString& key_file) {
    const bool wasListening = Listening();
    // Ends the open connections as well, whose TLS streams were made from the context that is
    // replaced below.
    StopListening();
    // Built aside and moved into fTls only when both files loaded. After a failure the earlier
    // context stays in place, but the server remains stopped.
    auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    SSL_CTX_set_min_proto_version(tls->native_handle(), TLS1_2_VERSION);
    boost::system::error_code error;
    tls->use_certificate_chain_file(certificate_file.toStdString(), error);
    // Skipped after a certificate error, so the message reports the first failure.
    if (!error) tls->use_private_key_file(key_file.toStdString(), asio::ssl::context::pem, error);
    if (error)
        throw Exception(QStringLiteral("The debugger's certificate \"%1\" or key \"%2\" cannot be used: %3")
                            .arg(certificate_file, key_file, QString::fromStdString(error.message())));
    fTls = std::move(tls);
    if (wasListening) Listen();
}

void TWebSocketServer::Listen() {
    // A second call leaves the running listener and its secret alone.
    if (fListening) return;
    auto acceptor = std::make_unique<tcp::acceptor>(fContext);
    boost::system::error_code error;
    // Bound to the loopback address only, so connections from other machines don't reach it.
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), fPort);
    acceptor->open(endpoint.protocol(), error);
    // Lets a restart bind the port while old connections still linger in TIME_WAIT. Each step runs
    // only if the ones before it succeeded, so error keeps the first failure.
    if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    // A client may be gone between poll and accept; a blocking accept would then hang the loop and
    // with it StopListening.
    if (!error) acceptor->non_blocking(true, error);
    if (error)
        throw Exception(QStringLiteral("The debugger cannot listen on 127.0.0.1:%1: %2")
                            .arg(fPort)
                            .arg(QString::fromStdString(error.message())));
    unsigned char secret[16];
    if (RAND_bytes(secret, sizeof secret) != 1)
        throw Exception(
            QStringLiteral("The debugger cannot make the secret of its target: RAND_bytes failed"));
    // 16 random bytes become 32 hex digits. Each start makes new ones, so a target path from an
    // earlier run no longer matches.
    fSecret = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(secret), sizeof secret).toHex());
    fAcceptor = std::move(acceptor);
    // Cleared before the thread starts, or AcceptLoop would leave at its first test.
    fStopping = false;
    fListening = true;
    fAcceptThread = std::thread([this] { AcceptLoop(); });
}

// Must not be called on a connection's own thread, because Reap(true) joins every one of them.
void TWebSocketServer::StopListening() {
    if (!fListening) return;
    fStopping = true;
    // Takes up to about 100 ms, the poll interval of AcceptLoop. Afterwards no connection can be
    // added, and each listed one has its thread set.
    if (fAcceptThread.joinable()) fAcceptThread.join();
    boost::system::error_code ignored;
    fAcceptor->close(ignored);
    fAcceptor.reset();
    {
        // The lock covers just the shutdowns that wake blocked readers. It is released before
        // Reap, which takes it again.
        const std::lock_guard lock(fConnectionsLock);
        for (const auto& connection : fConnections)
            connection->fIO->Shutdown();
    }
    Reap(true);
    fListening = false;
}

void TWebSocketServer::AcceptLoop() {
    while (!fStopping) {
        // Finished connections are cleared on every pass, so roughly every 100 ms even when nobody
        // connects.
        Reap(false);
        pollfd events{fAcceptor->native_handle(), POLLIN, 0};
        // The timeout bounds how long a stop goes unnoticed; a timeout and a failed poll both just
        // start the next pass.
        if (poll(&events, 1, 100) <= 0) continue;
        boost::system::error_code error;
        tcp::socket socket(fContext);
        fAcceptor->accept(socket, error);
        if (error) continue;
        // TWebSocketIO relies on a blocking socket: its send loop would take a "would block"
        // result for a failure.
        socket.non_blocking(false, error);
        auto connection = std::make_unique<TConnection>();
        connection->fIO = std::make_unique<TWebSocketIO>(std::move(socket), fTls.get());
        connection->fData = NewContextData();
        // The context data borrows the IO object; both belong to the connection and are in place
        // before its thread starts.
        connection->fData->IO = connection->fIO.get();
        // Kept because the unique_ptr is moved into the list next; the connection itself doesn't
        // move.
        TConnection* running = connection.get();
        {
            const std::lock_guard lock(fConnectionsLock);
            fConnections.push_back(std::move(connection));
        }
        running->fThread = std::thread([this, running] { Run(running); });
    }
}

void TWebSocketServer::Run(TConnection* connection) {
    TIdContextDataBase& data = *connection->fData;
    // The user is checked before the TLS handshake, so a refused peer gets no answer at all.
    if (PeerAllowed(*connection->fIO) && connection->fIO->Handshake()) {
        DoConnect(data);
        while (!fStopping && DoExecute(data)) {
        }
    }
    // The peer reads what was written, then the end.
    connection->fIO->Shutdown();
    // Also runs when the peer was refused or the handshake failed, so it can't assume that
    // DoConnect ran before it.
    DoDisconnect(data);
    // The last step: once it is set, the accept thread may join this thread and destroy the
    // connection.
    connection->fFinished = true;
}

// With all set, takes the unfinished connections too and waits for them, so their sockets must
// have been shut down first.
void TWebSocketServer::Reap(bool all) {
    std::list<std::unique_ptr<TConnection>> ended;
    {
        const std::lock_guard lock(fConnectionsLock);
        for (auto it = fConnections.begin(); it != fConnections.end();) {
            // A connection's thread is set just after it is listed: only the accept thread reaps
            // before the stop, so the thread is there by then.
            if (all || (*it)->fFinished) {
                ended.push_back(std::move(*it));
                it = fConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Joined outside the lock, as a connection's thread that still needs the lock could otherwise
    // never end. The connections are destroyed on return, after their threads are done.
    for (const auto& connection : ended)
        if (connection->fThread.joinable()) connection->fThread.join();
}

bool TWebSocketServer::PeerAllowed(TWebSocketIO& io) {
    const uint32_t own = geteuid();
    const std::optional<uint32_t> peer = v8_websocket::LoopbackPeerUid(io.Handle());
    // An empty peer equals no uid, so a connection whose user can't be determined is refused as
    // well.
    if (peer == own) return true;
    Log()->LogError(QStringLiteral("The script debugger refused a connection of %1: only uid %2 may attach")
                        .arg(peer ? QStringLiteral("uid %1").arg(*peer) : QStringLiteral("an unknown user"))
                        .arg(own));
    return false;
}

// With the target id t1 this gives /t1/ followed by the 32 hex digits; it changes whenever Listen
// makes a new secret.
QString TWebSocketServer::TargetPath() const {
    return QLatin1Char('/') + _targetId + QLatin1Char('/') + fSecret;
}

void TWebSocketServer::DoConnect(TIdContextDataBase&) {}

void TWebSocketServer::DoDisconnect(TIdContextDataBase&) {}

// Takes no lock itself: the caller has to hold fConnectionsLock, because the accept thread adds to
// and removes from the list.
bool TWebSocketServer::OtherUpgraded(const TIdContextDataBase& data) const {
    for (const auto& connection : fConnections)
        if (connection->fData.get() != &data && connection->fData->Flag == 1) return true;
    return false;
}

// Changes only the address that is reported; the listener stays on fPort. Host and port are
// replaced under one lock.
void TWebSocketServer::TakeHost(const QString& host, int32_t port) {
    const std::lock_guard lock(fHostLock);
    _host = host;
    _port = port;
}

QString TWebSocketServer::Host() const {
    const std::lock_guard lock(fHostLock);
    return _host;
}

int32_t TWebSocketServer::HostPort() const {
    const std::lock_guard lock(fHostLock);
    return _port;
}

// Sets nothing: it only looks up the reason phrase, and a code outside the table, such as 299,
// gives "Unknown Response Code".
QString TWebSocketServer::SetResponseNo(int32_t code) {
    static const std::map<int32_t, const char*> phrases = {{100, "Continue"},
                                                           {101, "Switching Protocols"},
                                                           {200, "OK"},
                                                           {201, "Created"},
                                                           {202, "Accepted"},
                                                           {203, "Non-Authoritative Information"},
                                                           {204, "No Content"},
                                                           {205, "Reset Content"},
                                                           {206, "Partial Content"},
                                                           {300, "Multiple Choices"},
                                                           {301, "Moved Permanently"},
                                                           {302, "Found"},
                                                           {303, "See Other"},
                                                           {304, "Not Modified"},
                                                           {305, "Use Proxy"},
                                                           {307, "Temporary Redirect"},
                                                           {308, "Permanent Redirect"},
                                                           {400, "Bad Request"},
                                                           {401, "Unauthorized"},
                                                           {402, "Payment Required"},
                                                           {403, "Forbidden"},
                                                           {404, "Not Found"},
                                                           {405, "Method Not Allowed"},
                                                           {406, "Not Acceptable"},
                                                           {407, "Proxy Authentication Required"},
                                                           {408, "Request Timeout"},
                                                           {409, "Conflict"},
                                                           {410, "Gone"},
                                                           {411, "Length Required"},
                                                           {412, "Precondition Failed"},
                                                           {413, "Content Too Large"},
                                                           {414, "URI Too Long"},
                                                           {415, "Unsupported Media Type"},
                                                           {416, "Range Not Satisfiable"},
                                                           {417, "Expectation Failed"},
                                                           {421, "Misdirected Request"},
                                                           {422, "Unprocessable Content"},
                                                           {426, "Upgrade Required"},
                                                           {500, "Internal Server Error"},
                                                           {501, "Not Implemented"},
                                                           {502, "Bad Gateway"},
                                                           {503, "Service Unavailable"},
                                                           {504, "Gateway Timeout"},
                                                           {505, "HTTP Version Not Supported"}};
    const auto found = phrases.find(code);
    return QString::fromLatin1(found == phrases.end() ? "Unknown Response Code" : found->second);
}

bool TWebSocketServer::WriteWebResponse(TWebSocketIO& io, int32_t code, const QString& content_type,
                                        const QString& body) {
    // Converted first because Content-Length counts bytes, not characters: an é is one character
    // but two bytes in UTF-8.
    const QByteArray bytes = body.toUtf8();
    QByteArray answer =
        "HTTP/1.0 " + QByteArray::number(code) + ' ' + SetResponseNo(code).toLatin1() + "\r\n";
    // An empty type or body drops its header, so a bare 404 is the status line, Cache-Control and
    // the empty line.
    if (!content_type.isEmpty()) answer += "Content-Type: " + content_type.toUtf8() + "\r\n";
    if (!bytes.isEmpty()) answer += "Content-Length: " + QByteArray::number(bytes.size()) + "\r\n";
    answer += "Cache-Control: no-cache\r\n\r\n";
    answer += bytes;
    return io.Write(answer.constData(), size_t(answer.size()));
}

// ---------------------------------------------------------------------------------------------
// The discovery answers

namespace v8_websocket {

// The answer to a client's Sec-WebSocket-Key: the key with WebSocket's fixed GUID appended, hashed
// with SHA-1 and written in Base64. The 20-byte digest gives 28 characters.
QByteArray AcceptKey(const QString& key) {
    const QByteArray text = key.toUtf8() + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(text.constData(), size_t(text.size()), digest, &size, EVP_sha1(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(size)).toBase64();
}

namespace {

QString Quote(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
        if (c.unicode() < 0x20) {
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// A JSON object of text members, one a line, indented by indent spaces.
QString Object(const std::vector<std::pair<const char*, QString>>& members, int indent) {
    const QString outer(indent, QLatin1Char(' '));
    const QString inner(indent + 2, QLatin1Char(' '));
    QString text = outer + QStringLiteral("{\r\n");
    for (size_t i = 0; i < members.size(); ++i) {
        text += inner + Quote(QString::fromLatin1(members[i].first)) + QStringLiteral(": ") +
                Quote(members[i].second);
        // The last member gets no comma, which JSON would reject.
        text += i + 1 < members.size() ? QStringLiteral(",\r\n") : QStringLiteral("\r\n");
    }
    return text + outer + QLatin1Char('}');
}

const QString kJson = QStringLiteral("application/json; charset=UTF-8");
const QString kPlain = QStringLiteral("text/plain; charset=UTF-8");

} // namespace

// Matches the start of the request text, and the order of the tests counts: "GET /json" is a
// prefix of all the other paths and must come last. An unlisted path such as /json/other therefore
// also gets the target list.
TAnswer DiscoveryAnswer(const QString& request, const QString& host, int32_t port, const QString& target_id,
                        const QString& target_path, const QString& js_module, const QString& v8_version) {
    const auto starts = [&](const char* prefix) { return request.startsWith(QLatin1String(prefix)); };
    if (starts("GET /json/version")) {
        return {200, kJson,
                Object({{"Browser",
                         QStringLiteral("Quorvane/v") + v8_version + QStringLiteral(", V8 ") + v8_version},
                        {"Protocol-Version", QStringLiteral("1.1")}},
                       0) +
                    QStringLiteral("\r\n")};
    }
    if (starts("GET /json/activate/")) return {200, kPlain, QStringLiteral("Target activated")};
    if (starts("GET /json/close/")) return {200, kPlain, QStringLiteral("Target is closing")};
    if (starts("GET /json/new?") || starts("GET /json/protocol")) return {501, QString(), QString()};
    if (starts("GET /json/list") || starts("GET /json")) {
        // Carries the target path with its secret, so this list is where a front end learns the
        // full address to connect to.
        const QString address = host + QLatin1Char(':') + QString::number(port) + target_path;
        const QString target = Object(
            {{"id", target_id},
             {"type", QStringLiteral("node")},
             {"description", QStringLiteral("Quorvane runtime")},
             {"url", QStringLiteral("file://") + js_module},
             {"devtoolsFrontendUrl",
              QStringLiteral("devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=") +
                  address},
             {"devtoolsFrontendUrlCompat",
              QStringLiteral("devtools://devtools/bundled/inspector.html?experiments=true&v8only=true&ws=") +
                  address},
             {"webSocketDebuggerUrl", QStringLiteral("ws://") + address}},
            2);
        return {200, kJson, QStringLiteral("[\r\n") + target + QStringLiteral("\r\n]\r\n")};
    }
    return {404, QString(), QString()};
}

// ---------------------------------------------------------------------------------------------
// The peer's user

namespace {

// One end of a TCP socket: the address's 16 bytes in network order (an IPv4 one mapped into
// IPv6) and the port.
struct TEnd {
    std::array<uint8_t, 16> fAddress{};
    uint16_t fPort = 0;
    // Compares address and port together; LoopbackPeerUid uses it to match table rows.
    bool operator==(const TEnd&) const = default;
};

void MapIPv4(TEnd& end, const void* address) {
    end.fAddress[10] = end.fAddress[11] = 0xFF;
    std::memcpy(end.fAddress.data() + 12, address, 4);
}

std::optional<TEnd> EndOf(const sockaddr_storage& address) {
    TEnd end;
    if (address.ss_family == AF_INET) {
        const auto& ipv4 = reinterpret_cast<const sockaddr_in&>(address);
        MapIPv4(end, &ipv4.sin_addr);
        // In the machine's order, to match the plain number that ParseEnd reads.
        end.fPort = ntohs(ipv4.sin_port);
        return end;
    }
    if (address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::memcpy(end.fAddress.data(), &ipv6.sin6_addr, 16);
        end.fPort = ntohs(ipv6.sin6_port);
        return end;
    }
    return std::nullopt;
}

// The whole text as a number of that base.
template <class N> bool Number(std::string_view text, N& value, int base) {
    // Trailing characters, empty text and values too large for N all fail, so a port above FFFF is
    // refused rather than cut.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// An end as the tables write it: "0100007F:1F90" in tcp, 32 digits before the colon in tcp6;
// each 8 digits are a 32-bit word of the address in the machine's byte order.
std::optional<TEnd> ParseEnd(std::string_view text) {
    const size_t colon = text.find(':');
    // 8 digits are one address word and 32 are four; a colon anywhere else, or none, is no valid
    // end.
    if (colon != 8 && colon != 32) return std::nullopt;
    std::array<uint32_t, 4> words{};
    for (size_t i = 0; i < colon / 8; ++i)
        if (!Number(text.substr(i * 8, 8), words[i], 16)) return std::nullopt;
    TEnd end;
    if (colon == 8)
        MapIPv4(end, words.data());
    else
        std::memcpy(end.fAddress.data(), words.data(), 16);
    if (!Number(text.substr(colon + 1), end.fPort, 16)) return std::nullopt;
    return end;
}

// The whitespace-separated fields of a line.
std::vector<std::string_view> Fields(std::string_view line) {
    // The fields are views into the line and are valid only until it changes. Runs of spaces give
    // no empty fields.
    std::vector<std::string_view> fields;
    size_t at = 0;
    while ((at = line.find_first_not_of(' ', at)) != std::string_view::npos) {
        // For the last field find returns npos, which min turns into the line's length.
        const size_t end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

} // namespace

// Finds the user of the other end through the kernel's socket tables, which works only because
// both ends are on this machine. Any failure or doubt gives an empty result.
std::optional<uint32_t> LoopbackPeerUid(int socket) {
    sockaddr_storage local{}, remote{};
    socklen_t localSize = sizeof local, remoteSize = sizeof remote;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0)
        return std::nullopt;
    const std::optional<TEnd> ours = EndOf(local), theirs = EndOf(remote);
    if (!ours || !theirs) return std::nullopt;
    // Columns: slot, local end, remote end, state, queues, timer, retransmits, uid, time-out, inode.
    std::optional<uint32_t> found;
    // Both tables are read, as the client may have used an IPv6 socket to reach the IPv4 address.
    // One that can't be opened yields no rows.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        // Skips the column headings.
        std::getline(file, line);
        while (std::getline(file, line)) {
            const std::vector<std::string_view> fields = Fields(line);
            // A socket in TIME_WAIT, or one its process has closed (no inode), has no user.
            if (fields.size() < 10 || fields[3] == "06" || fields[9] == "0") continue;
            // The peer's row has the ends swapped: if this side is port 9229 and the client port
            // 50000, its local end is 50000 and its remote end 9229. Our own row doesn't match. An
            // end that can't be parsed is empty and never equals a real one.
            if (ParseEnd(fields[1]) != theirs || ParseEnd(fields[2]) != ours) continue;
            uint32_t uid = 0;
            if (!Number(fields[7], uid, 10)) return std::nullopt;
            // Two sockets with these ends and different users: no answer.
            if (found && *found != uid) return std::nullopt;
            found = uid;
        }
    }
    // Still empty when no row matched, and PeerAllowed then refuses the connection.
    return found;
}

} // namespace v8_websocket
