// The server's network endpoint.
#include "Communication/Socket.Server.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.Serialization.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"
#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.RequestIDs.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <deque>
#include <optional>
#include <shared_mutex>
#include <string_view>

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

// ---------------------------------------------------------------------------------------------
// What the server keeps for one accepted connection

class TServerConnectionContext : public TSocketContext {
public:
    TServerConnectionContext(std::unique_ptr<TTCPConnection> connection, uint16_t localPort, bool tls)
        : TSocketContext(connection.get()), Conn(std::move(connection)), LocalPort(localPort), TLS(tls) {}
    ~TServerConnectionContext();

    std::unique_ptr<TTCPConnection> Conn;
    uint16_t LocalPort;
    bool TLS;
    QString Peer;
    // The address the connection limits count it under.
    QString PeerKey;
    std::chrono::steady_clock::time_point Accepted = std::chrono::steady_clock::now();
    TConnectionWake Wake;
    // Last in the lock order: taken alone, never while waiting for another lock.
    std::mutex PushLock;
    std::deque<QByteArray> Pushes;
    std::thread Thread;
    // The request and answer of an HTTP connection, made with its first request and used again by
    // every later one.
    std::unique_ptr<THTTPExchange> HTTP;
    // A request is in hand: read whole and not answered yet. A stop lets it answer first.
    std::atomic<bool> Answering{false};
    // Counted among the connections before their login; changed under the server's list lock.
    std::atomic<bool> PreLogin{false};
};

struct TSocketServer::TNetwork {
    struct TListener {
        uint16_t Port = 0;
        std::unique_ptr<tcp::acceptor> Acceptor;
        std::thread Thread;
    };

    std::unique_ptr<boost::asio::ssl::context> TLS;
    std::unique_ptr<boost::asio::io_context> IO;
    std::vector<std::unique_ptr<TListener>> Listeners;
};

namespace {

constexpr int32_t OpeningTimeout = 60000;
constexpr int32_t SocketRequestTimeout = 30000;
constexpr int32_t HTTPRequestTimeout = 60000;
constexpr int32_t UnknownProtocolDelay = 5000;
constexpr int32_t StopPollInterval = 50;
// How often the sweep thread looks for connections past their login grace.
constexpr int32_t GraceCheckInterval = 250;

// Limits of what an HTTP request may bring before its body: the request line, one header line,
// all header lines together, and the number of header lines.
constexpr size_t MaxRequestLine = 8192;
constexpr size_t MaxHeaderLine = 16384;
constexpr uint32_t MaxHeaderBytes = 1048576;
constexpr int32_t MaxHeaderLines = 1024;
// A request that names no login (no credentials, no session cookie of a logged-in record) brings
// at most this much body: before a login nobody is owed the server's memory.
constexpr int64_t MaxAnonymousBody = 1048576;
// The slowest a body may arrive, after the read time-out it may first take.
constexpr int64_t MinBodyRate = 65536;

const char* const HTTPMethodPrefixes[] = {"GET ", "POST ", "PUT ", "OPTIONS ", "HEAD ", "CONNECT "};
const char* const IgnoredMethodPrefixes[] = {"DELETE ", "PATCH ", "TRACE "};

bool StartsWithAny(const QByteArray& bytes, const char* const* prefixes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes.startsWith(prefixes[i])) return true;
    return false;
}

// Errors of the socket that say only that the peer has gone: they end the connection quietly.
bool IsPeerGoneError(int32_t code) {
    return code == ECONNABORTED || code == ECONNRESET || code == EPIPE || code == ESHUTDOWN ||
           code == ENOTCONN;
}

void LogException(const std::exception& e, const char* source) {
    const auto* error = dynamic_cast<const Exception*>(&e);
    const QString message = error ? error->Message() : QString::fromUtf8(e.what());
    const QString className =
        error ? QString::fromLatin1(error->ClassName()) : QStringLiteral("std::exception");
    Log()->LogError(message, QStringLiteral("source of exception is ") + QLatin1String(source) +
                                 QStringLiteral("; exception class: ") + className);
}

QString ResolveProgramPath(const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path)) return path;
    return Environment().fAppDir + path;
}

QString ExistenceNote(const QString& path) {
    return QFileInfo::exists(path) ? QString() : QStringLiteral("does not exsist");
}

// A text as a JSON string: the error answers of the front end quote their text, and outside input
// inside them must not break out of the string.
QString QuotedText(const QString& text) {
    return VariantToString(TVariant(text), soPreferText | soJSON | soSimpleVariant);
}

// The record whose lock this thread holds through a TRecordLock: a request that posts a server
// message to its own record must not try the lock it holds.
thread_local const TSocketServerConnection* tLockedRecord = nullptr;

struct TRecordLock {
    explicit TRecordLock(TSocketServerConnection* record) : fRecord(record), fOuter(tLockedRecord) {
        fRecord->SyncLock();
        tLockedRecord = record;
    }
    ~TRecordLock() {
        tLockedRecord = fOuter;
        fRecord->SyncUnLock();
    }
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;

private:
    TSocketServerConnection* fRecord;
    const TSocketServerConnection* fOuter;
};

// Whether the record a keep-alive connection already serves stands in for a missing cookie: only
// for the client it was made for. Behind a trusted proxy one connection carries the requests of many
// clients, so a request attributed to another address gets a record of its own, and a forwarded
// request without credentials never inherits a login by name.
// Logged in under a name: what ends a connection's grace. Anyone may be anonymous.
bool NamedLogin(TSocketServerConnection& record) {
    return record.LoggedInHere() && !SameTextAnyCase(record.AuthenticatedUserName(), u"anonymous");
}

bool ServesWithoutCookie(TSocketServerConnection& record, const QString& remoteIP, const QString& peer,
                         bool credentials) {
    if (record.IPAddress() != remoteIP) return false;
    if (remoteIP == peer || credentials || !record.IsAuthenticated()) return true;
    return SameTextAnyCase(record.AuthenticatedUserName(), u"anonymous");
}

// The record id of a session cookie's value (UTF-8): digits alone (what the server hands out) are
// read here, anything else as QString reads an integer.
int64_t CookieRecordID(std::string_view value, bool& ok) {
    int64_t id = 0;
    if (ReadDigits(value, id)) {
        ok = true;
        return id;
    }
    return QString::fromUtf8(value.data(), qsizetype(value.size())).toLongLong(&ok);
}

// Whether a session cookie of the request (its held record, empty when none has its id) passes the
// test.
template <class F>
bool AnySessionCookie(TSocketServerConnections& connections, const THTTPRequest& request, F&& test) {
    bool passed = false;
    request.ForEachCookie([&](std::string_view name, std::string_view value) {
        if (name != SSessionCookieName) return true;
        bool ok = false;
        const int64_t id = CookieRecordID(value, ok);
        if (!ok) return true;
        TSocketServerConnectionHold hold;
        connections.GetByServerConnectionID(id, &hold);
        passed = test(hold);
        return !passed;
    });
    return passed;
}

// An integer's decimal text, as QString::number writes it.
QString DecimalText(int64_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    return QString::fromLatin1(digits, qsizetype(end - digits));
}

} // namespace

namespace SocketServerHTTP {

// ---------------------------------------------------------------------------------------------
// The HTTP parser: Beast reads the request line, the header lines and chunked bodies; the fields
// and the body go into the request as they come.

// The method of the request line; the common ones as texts made once.
QString MethodText(http::verb verb, boost::beast::string_view method) {
    static const std::pair<http::verb, QString> Known[] = {
        {http::verb::get, QStringLiteral("GET")},         {http::verb::post, QStringLiteral("POST")},
        {http::verb::put, QStringLiteral("PUT")},         {http::verb::head, QStringLiteral("HEAD")},
        {http::verb::options, QStringLiteral("OPTIONS")}, {http::verb::delete_, QStringLiteral("DELETE")},
    };
    for (const auto& [known, text] : Known)
        if (known == verb) {
            if (method == http::to_string(verb)) return text;
            break;
        }
    return QString::fromLatin1(method.data(), qsizetype(method.size()));
}

class TRequestParser : public http::basic_parser<true> {
public:
    explicit TRequestParser(THTTPRequest& request) : fRequest(request) {}

    bool RequestLineSeen = false;
    bool TargetTooLong = false;
    bool HeaderTooLarge = false;
    bool TooManyLines = false;
    // The body this request may bring, decided once its header is read; the parser refuses more.
    uint64_t BodyCap = std::numeric_limits<uint64_t>::max();
    uint64_t BodyBytes = 0;
    QString Method;
    QString Target;
    int Version = 0;

private:
    void on_request_impl(http::verb verb, boost::beast::string_view method, boost::beast::string_view target,
                         int version, boost::beast::error_code& ec) override {
        RequestLineSeen = true;
        if (target.size() > MaxRequestLine) {
            TargetTooLong = true;
            ec = http::error::header_limit;
            return;
        }
        Method = MethodText(verb, method);
        Target = QString::fromUtf8(target.data(), qsizetype(target.size()));
        Version = version;
    }
    void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code&) override {}
    void on_field_impl(http::field, boost::beast::string_view name, boost::beast::string_view value,
                       boost::beast::error_code& ec) override {
        // Trailer lines of a chunked body are dropped.
        if (fHeaderDone) return;
        if (++fLines > MaxHeaderLines) {
            TooManyLines = true;
            ec = http::error::header_limit;
            return;
        }
        if (name.size() + value.size() > MaxHeaderLine) {
            ec = http::error::header_limit;
            return;
        }
        fRequest.RawHeaders.Add(std::string_view(name.data(), name.size()),
                                std::string_view(value.data(), value.size()));
    }
    void on_header_impl(boost::beast::error_code&) override { fHeaderDone = true; }
    // Nothing is reserved from the declared length: the stream grows with what really arrives.
    void on_body_init_impl(const boost::optional<std::uint64_t>&, boost::beast::error_code&) override {
        fRequest.PostStream = std::make_unique<TMemoryStream>();
    }
    size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code& ec) override {
        if (!Counted(body.size(), ec)) return 0;
        fRequest.PostStream->WriteBuffer(body.data(), int64_t(body.size()));
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, boost::beast::error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                              boost::beast::error_code& ec) override {
        if (!Counted(body.size(), ec)) return 0;
        fRequest.PostStream->WriteBuffer(body.data(), int64_t(body.size()));
        return body.size();
    }
    bool Counted(size_t size, boost::beast::error_code& ec) {
        if (size > BodyCap - BodyBytes) {
            ec = http::error::body_limit;
            return false;
        }
        BodyBytes += size;
        return true;
    }
    void on_finish_impl(boost::beast::error_code&) override {}

    THTTPRequest& fRequest;
    int32_t fLines = 0;
    bool fHeaderDone = false;
};

// Feeds the connection's input to the parser until the header is parsed, waiting no longer than
// the deadline; the error of the parser, or none. Every byte of the header counts against its
// limit, the lines the parser has already taken as well as those still waiting in the input.
boost::beast::error_code ParseHeader(TRequestParser& parser, TTCPConnection& connection, TDeadline deadline) {
    uint64_t consumed = 0;
    for (;;) {
        if (parser.is_header_done()) return {};
        if (connection.InputSize() == 0) FillInputBefore(connection, deadline);
        boost::beast::error_code ec;
        const size_t used =
            parser.put(boost::asio::const_buffer(connection.InputData(), size_t(connection.InputSize())), ec);
        connection.ConsumeInput(int64_t(used));
        consumed += used;
        // While the header is incomplete, what waits in the input is header too.
        const uint64_t pending = ec == http::error::need_more ? uint64_t(connection.InputSize()) : 0;
        if (consumed + pending > MaxHeaderBytes) {
            parser.HeaderTooLarge = true;
            return http::error::header_limit;
        }
        if (ec == http::error::need_more) {
            FillInputBefore(connection, deadline);
            continue;
        }
        if (ec) return ec;
    }
}

// The body after the header, as it comes, by the deadline that the body's bytes move: the read
// time-out from the start plus the time its length takes at MinBodyRate (for a chunked body, the
// length so far). Past it the read raises EReadTimeout.
boost::beast::error_code ParseBody(TRequestParser& parser, TTCPConnection& connection) {
    const auto start = std::chrono::steady_clock::now();
    const auto allowance = std::chrono::milliseconds(std::max(connection.ReadTimeout(), 1));
    const auto deadline = [&] {
        const uint64_t length = parser.content_length() ? *parser.content_length() : parser.BodyBytes;
        return start + allowance + std::chrono::milliseconds(int64_t(length) * 1000 / MinBodyRate);
    };
    for (;;) {
        if (parser.is_done()) return {};
        if (connection.InputSize() == 0) FillInputBefore(connection, deadline());
        boost::beast::error_code ec;
        const size_t used =
            parser.put(boost::asio::const_buffer(connection.InputData(), size_t(connection.InputSize())), ec);
        connection.ConsumeInput(int64_t(used));
        if (ec == http::error::need_more) {
            FillInputBefore(connection, deadline());
            continue;
        }
        if (ec) return ec;
    }
}

// The status that answers a parser error, or 0 for errors that end the connection unanswered.
int32_t StatusOfParseError(const TRequestParser& parser, const boost::beast::error_code& ec) {
    if (ec == http::error::body_limit) return 413;
    if (ec == http::error::header_limit)
        return parser.HeaderTooLarge || (parser.RequestLineSeen && !parser.TargetTooLong) ? 431 : 414;
    return parser.RequestLineSeen ? 400 : 0;
}

} // namespace SocketServerHTTP

using namespace SocketServerHTTP;

// One HTTP request on its way through the steps of the execution. A kept connection serves all its
// requests with one exchange, emptied after each; only the parser is new for each request.
struct THTTPExchange {
    THTTPExchange(TServerConnectionContext& context, const TMimeTable* mimeTable)
        : Context(context), Connection(*context.Conn), Request(context.Conn.get()),
          Response(context.Conn.get(), &Request, mimeTable) {}

    TServerConnectionContext& Context;
    TTCPConnection& Connection;
    THTTPRequest Request;
    THTTPResponse Response;
    std::optional<SocketServerHTTP::TRequestParser> Parser;
    TDeadline HeaderDeadline;
    bool HTTPS = false;
    QString RemoteIP;
    TSocketServerConnectionHold Hold;

    // The record let go first: no record is held while the connection waits.
    void Reset() {
        Hold.Reset();
        Response.Reset();
        Request.Reset();
        Parser.reset();
        HTTPS = false;
        RemoteIP.clear();
    }

    // Answers with the status and closes: a request the server does not go on with.
    void Refuse(int32_t status) {
        Response.SetResponseNo(status);
        Response.SetCloseConnection(true);
        Response.WriteHeader();
        Connection.Disconnect(false);
    }
};

TServerConnectionContext::~TServerConnectionContext() = default;

namespace {

// The host of a "Host" value without its port.
QString HostWithoutPort(const QString& host) {
    if (host.startsWith(u'[')) return host.left(host.indexOf(u']') + 1);
    const qsizetype colon = host.lastIndexOf(u':');
    return colon < 0 ? host : host.left(colon);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Authorization

void ParseBasicAuthentication(const QString& credentials, QString& user, QString& password) {
    const QString decoded = QString::fromUtf8(QByteArray::fromBase64(credentials.trimmed().toLatin1()));
    const qsizetype colon = decoded.indexOf(u':');
    user = colon < 0 ? decoded : decoded.left(colon);
    password = colon < 0 ? QString() : decoded.mid(colon + 1);
}

bool ParseBearerAuthentication(const QString& token, int32_t validity, QString& user, QString& password) {
    QString decodedUser;
    QString decodedPassword;
    if (!LoginOfToken(token.trimmed(), decodedUser, decodedPassword, validity)) return false;
    user = decodedUser;
    password = decodedPassword;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TSocketServer: configuration

TSocketServer::TSocketServer(TSocketServerConnectionClass AConnectionClass)
    : fConnections(std::make_unique<TSocketServerConnections>(this, AConnectionClass)),
      fConnectionClass(AConnectionClass), fFrameBudget(std::make_unique<TFrameBudget>(int64_t(1) << 30)),
      fNetwork(std::make_unique<TNetwork>()) {}

QStringList TSocketServer::MimeTrace() const {
    QStringList lines;
    for (auto it = fMimeTable.Entries().cbegin(); it != fMimeTable.Entries().cend(); ++it)
        lines << Format("MIME: %s", it.key() + u'=' + it.value());
    return lines;
}

bool TSocketServer::TLSLoaded() const noexcept {
    return fNetwork->TLS != nullptr;
}

int32_t TSocketServer::ConnectionCount() {
    std::lock_guard guard(fContextsLock);
    return int32_t(fContexts.size());
}

int32_t TSocketServer::PreLoginConnectionCount() {
    std::lock_guard guard(fContextsLock);
    return fPreLoginConnections;
}

void TSocketServer::SetWebResponseHeaders(const QStringList& value) {
    fWebResponseHeaders = value;
    fCustomHeaders.Clear();
    for (const QString& line : fWebResponseHeaders) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) fCustomHeaders.Add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
}

TSocketServer::~TSocketServer() {
    Stop();
    try {
        fConnections.reset();
    } catch (...) {
        // A record that fails to go must not keep the server from going.
    }
}

int64_t TSocketServer::MaxFramesInFlight() const noexcept {
    return fFrameBudget->Limit();
}

void TSocketServer::SetMaxFramesInFlight(int64_t value) noexcept {
    fFrameBudget->SetLimit(value);
}

void TSocketServer::RaiseWhileRunning(const char* message) const {
    if (Status() == dssRunning) throw EServerError(QString::fromLatin1(message));
}

void TSocketServer::SetPort(uint16_t value) {
    RaiseWhileRunning("It is not possible to change server's serving port while it is active!");
    fPort = value;
}

void TSocketServer::SetCert(const QString& value) {
    RaiseWhileRunning("It is not possible to change server's serving certificate while it is active!");
    fCert = value;
}

void TSocketServer::SetCertKey(const QString& value) {
    RaiseWhileRunning("It is not possible to change server's serving certificate while it is active!");
    fCertKey = value;
}

void TSocketServer::SetCertPassword(const QString& value) {
    RaiseWhileRunning("It is not possible to change server's serving certificate while it is active!");
    fCertPassword = value;
}

void TSocketServer::SetRootCert(const QString& value) {
    RaiseWhileRunning("It is not possible to change server's serving certificate while it is active!");
    fRootCert = value;
}

void TSocketServer::SetWebResponseHeadersText(const QString& text) {
    SetWebResponseHeaders(text.isEmpty() ? QStringList() : text.split(u';'));
}

std::vector<uint16_t> TSocketServer::BoundPorts() const {
    std::vector<uint16_t> ports;
    for (const auto& listener : fNetwork->Listeners)
        ports.push_back(listener->Port);
    return ports;
}

// ---------------------------------------------------------------------------------------------
// Start, stop and the listeners

void TSocketServer::SetupTLS() {
    const QString key = ResolveProgramPath(fCertKey);
    const QString cert = ResolveProgramPath(fCert);
    const QString root = ResolveProgramPath(fRootCert);
    // Without an HTTPS port the certificate is only wanted when its files are there: a
    // configuration that names the default files it never made asks for no TLS and hears nothing.
    if (fHttpsPort == 0 && !(QFileInfo::exists(cert) && QFileInfo::exists(key))) {
        fNetwork->TLS.reset();
        return;
    }
    if (!cert.isEmpty() || !key.isEmpty()) {
        QString text = QStringLiteral("Initializing SSL: \n") +
                       Format("     Key: %s %s", key, ExistenceNote(key)) + u'\n' +
                       Format("    Cert: %s %s", cert, ExistenceNote(cert));
        if (!root.isEmpty()) text += u'\n' + Format("    Root: %s %s", root, ExistenceNote(root));
        Log()->Log(text);
    }
    fNetwork->TLS.reset();
    if (cert.isEmpty() && key.isEmpty()) return;
    if (cert.isEmpty() || key.isEmpty() || !QFileInfo::exists(cert) || !QFileInfo::exists(key)) {
        Log()->LogError(QStringLiteral("The TLS certificate or its key cannot be loaded"),
                        QStringLiteral("a file is not set or does not exist; the HTTPS port is not bound"));
        return;
    }
    try {
        auto context = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
        context->set_options(boost::asio::ssl::context::default_workarounds |
                             boost::asio::ssl::context::no_sslv2 | boost::asio::ssl::context::no_sslv3);
        context->set_verify_mode(boost::asio::ssl::verify_none);
        // TLS 1.2 offers only AEAD suites with forward secrecy: CBC suites invite padding-oracle
        // attacks, static RSA key exchange lets a stolen key read recorded traffic. The TLS 1.3
        // suites are all of that kind already and stay as they are.
        if (SSL_CTX_set_cipher_list(context->native_handle(),
                                    "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:!aNULL") != 1)
            throw std::runtime_error("no TLS 1.2 cipher suite with forward secrecy is available");
        const std::string password = fCertPassword.toStdString();
        context->set_password_callback(
            // Each call hands out a copy; the captured text stays for the next key.
            [password](size_t, boost::asio::ssl::context::password_purpose) {
                return password; // NOLINT(performance-no-automatic-move)
            });
        context->use_certificate_chain_file(QFile::encodeName(cert).toStdString());
        context->use_private_key_file(QFile::encodeName(key).toStdString(), boost::asio::ssl::context::pem);
        fNetwork->TLS = std::move(context);
    } catch (const std::exception& e) {
        Log()->LogError(QStringLiteral("The TLS certificate or its key cannot be loaded"),
                        QString::fromUtf8(e.what()) + QStringLiteral("; the HTTPS port is not bound"));
    }
}

void TSocketServer::Activate() {
    fDeactivating = false;
    TNetwork& network = *fNetwork;
    network.IO = std::make_unique<boost::asio::io_context>();
    std::vector<uint16_t> ports{fPort};
    if (fHttpPort != 0 && fHttpPort != fPort) ports.push_back(fHttpPort);
    if (fHttpsPort != 0 && fHttpsPort != fPort && fHttpsPort != fHttpPort && !fCert.isEmpty()) {
        // A certificate that did not load must not turn the HTTPS port into a plain one.
        if (network.TLS)
            ports.push_back(fHttpsPort);
        else
            Log()->LogError(Format("The HTTPS port %d is not bound", int32_t(fHttpsPort)),
                            QStringLiteral("TLS is not loaded"));
    }
    uint16_t binding = 0;
    try {
        for (const uint16_t port : ports) {
            binding = port;
            auto listener = std::make_unique<TNetwork::TListener>();
            listener->Acceptor = std::make_unique<tcp::acceptor>(*network.IO);
            const tcp::endpoint endpoint(boost::asio::ip::address_v4::any(), port);
            listener->Acceptor->open(endpoint.protocol());
            listener->Acceptor->set_option(tcp::acceptor::reuse_address(true));
            listener->Acceptor->set_option(tcp::no_delay(true));
            listener->Acceptor->bind(endpoint);
            listener->Acceptor->listen(boost::asio::socket_base::max_listen_connections);
            listener->Port = listener->Acceptor->local_endpoint().port();
            if (port == fPort) fBoundSocketPort = listener->Port;
            network.Listeners.push_back(std::move(listener));
        }
    } catch (const boost::system::system_error& e) {
        network.Listeners.clear();
        throw ESocketError(Format("Could not bind socket to port %d: %s", int32_t(binding),
                                  QString::fromStdString(e.code().message())),
                           e.code().value());
    }
    for (size_t i = 0; i < network.Listeners.size(); ++i)
        network.Listeners[i]->Thread = std::thread([this, i] { AcceptLoop(i); });
    fSweeper = std::thread([this] { SweepLoop(); });
}

void TSocketServer::AcceptLoop(size_t index) {
    SetThreadName(QStringLiteral("Listener"));
    TNetwork::TListener& listener = *fNetwork->Listeners[index];
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket(*fNetwork->IO);
        listener.Acceptor->accept(socket, ec);
        if (fDeactivating) return;
        JoinFinishedThreads();
        if (ec) {
            if (ec == boost::asio::error::bad_descriptor || ec == boost::asio::error::invalid_argument)
                return;
            continue;
        }
        try {
            // Dead peers are found within seconds: 5 s without traffic, then a probe every second.
            const int on = 1;
            const int idle = 5;
            const int interval = 1;
            ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
            ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
            boost::system::error_code ignored;
            const QString peer =
                QString::fromStdString(socket.remote_endpoint(ignored).address().to_string());
            QString refusal;
            QString evicted;
            {
                std::lock_guard guard(fContextsLock);
                if (fDeactivating) return;
                const int32_t most = MaxConnections();
                const int32_t mostPerPeer = MaxConnectionsPerPeer();
                int32_t& fromPeer = fPeerConnections[peer];
                if (most > 0 && int32_t(fContexts.size()) >= most)
                    refusal = Format("[%s] connection refused: %d connections are served, the most allowed",
                                     peer, most);
                else if (mostPerPeer > 0 && fromPeer >= mostPerPeer)
                    refusal = Format("[%s] connection refused: %d connections from this address, the most "
                                     "allowed",
                                     peer, mostPerPeer);
                else
                    AdmitBeforeLogin(peer, refusal, evicted);
                if (refusal.isEmpty()) {
                    const bool tls = fNetwork->TLS && !fCert.isEmpty() && listener.Port != fHttpPort;
                    std::unique_ptr<TTCPConnection> connection;
                    if (tls)
                        connection = std::make_unique<TTLSConnection>(std::move(socket), *fNetwork->TLS);
                    else
                        connection = std::make_unique<TSocketConnection>(std::move(socket));
                    auto context =
                        std::make_shared<TServerConnectionContext>(std::move(connection), listener.Port, tls);
                    context->PeerKey = peer;
                    fContexts.push_back(context);
                    ++fromPeer;
                    CountBeforeLogin(*context);
                    // A thread that cannot start takes its connection out of the counts again.
                    TScopeGuard undo([&] {
                        UncountBeforeLogin(*context);
                        fContexts.pop_back();
                        if (--fromPeer == 0) fPeerConnections.remove(peer);
                    });
                    context->Thread = std::thread([this, context] { RunConnection(context); });
                    undo.Dismiss();
                } else if (fromPeer == 0) {
                    fPeerConnections.remove(peer);
                }
            }
            if (!evicted.isEmpty()) Log()->Log(evicted);
            if (!refusal.isEmpty()) {
                Log()->Log(refusal);
                // Closed before a thread or a buffer is spent on it. Only an accepted socket was
                // moved into its connection; a refused one is still here.
                socket.close(ignored); // NOLINT(bugprone-use-after-move)
            }
        } catch (const std::exception& e) {
            LogException(e, "SocketServer.Accept");
        }
    }
}

void TSocketServer::JoinFinishedThreads() {
    std::vector<std::thread> finished;
    {
        std::lock_guard guard(fContextsLock);
        finished.swap(fFinishedThreads);
    }
    for (std::thread& thread : finished)
        if (thread.joinable()) thread.join();
}

void TSocketServer::Deactivate(int32_t answerWait) {
    fDeactivating = true;
    TNetwork& network = *fNetwork;
    for (const auto& listener : network.Listeners) {
        boost::system::error_code ignored;
        ::shutdown(listener->Acceptor->native_handle(), SHUT_RDWR);
        listener->Acceptor->cancel(ignored);
    }
    for (const auto& listener : network.Listeners)
        if (listener->Thread.joinable()) listener->Thread.join();
    fStopSignal.notify_all();
    if (fSweeper.joinable()) fSweeper.join();
    // Idle connections close at once; one with a request in hand gets its answer out first, within
    // the wait. One that has answered is on its way out: no next request is read while deactivating.
    const auto answerDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerWait);
    for (;;) {
        bool answering = false;
        {
            const bool waiting = std::chrono::steady_clock::now() < answerDeadline;
            std::lock_guard guard(fContextsLock);
            for (const auto& context : fContexts) {
                if (waiting && context->Answering.load()) {
                    answering = true;
                    continue;
                }
                context->Conn->Abort();
                context->Wake.Signal();
            }
        }
        if (!answering) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(StopPollInterval));
    }
    for (;;) {
        {
            std::lock_guard guard(fContextsLock);
            if (fContexts.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(StopPollInterval));
    }
    JoinFinishedThreads();
    // The acceptors share the I/O context's registrations with the connections: they go once the
    // last connection has gone.
    network.Listeners.clear();
    network.IO.reset();
    fBoundSocketPort = 0;
}

void TSocketServer::Start() {
    // A client that goes away while a file is sent to it must not take the process with it.
    IgnoreBrokenPipeSignal();
    SetupTLS();
    Activate();
    fStatus = dssRunning;
    Log()->Log(fHttpPort != 0 ? QStringLiteral("Web/Socket Server Started")
                              : QStringLiteral("Socket Server Started"));
}

void TSocketServer::Pause() {
    Deactivate();
    fStatus = dssPaused;
}

void TSocketServer::Resume() {
    Activate();
    fStatus = dssRunning;
}

void TSocketServer::StopSequence(int32_t answerWait) {
    {
        std::shared_lock lock(*fConnections);
        for (TSocketServerConnection* record : fConnections->List())
            if (record) record->SetNotValid();
    }
    Deactivate(answerWait);
    fNetwork->TLS.reset();
}

void TSocketServer::Stop() {
    if (Status() == dssStopped && fNetwork->Listeners.empty()) return;
    fStatus = dssStopping;
    StopSequence(fStopAnswerWait);
    fStatus = dssStopped;
}

void TSocketServer::Restart() {
    Log()->Log(QStringLiteral("Restarting Socket/Web Server"));
    fStatus = dssStopping;
    StopSequence();
    SetupTLS();
    Activate();
    fStatus = dssRunning;
    Log()->Log(QStringLiteral("Restarted Socket/Web Server"));
}

void TSocketServer::InterruptibleSleep(int32_t milliseconds) {
    std::mutex mutex;
    std::unique_lock lock(mutex);
    fStopSignal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                         [this] { return fDeactivating.load(); });
}

// ---------------------------------------------------------------------------------------------
// Records

void TSocketServer::SweepLoop() {
    SetThreadName(QStringLiteral("RecordSweep"));
    auto nextSweep = std::chrono::steady_clock::now() + std::chrono::milliseconds(fRecordSweepInterval);
    while (!fDeactivating) {
        InterruptibleSleep(std::min(fRecordSweepInterval, GraceCheckInterval));
        if (fDeactivating) return;
        try {
            CloseLateLogins();
            if (std::chrono::steady_clock::now() < nextSweep) continue;
            fConnections->Sweep();
            CleanupInvalidHTMLConnections();
            nextSweep = std::chrono::steady_clock::now() + std::chrono::milliseconds(fRecordSweepInterval);
        } catch (const std::exception& e) {
            LogException(e, "SocketServer.Sweep");
        }
    }
}

void TSocketServer::CloseLateLogins() {
    const auto now = std::chrono::steady_clock::now();
    const auto grace = std::chrono::milliseconds(LoginGrace());
    QStringList closed;
    {
        std::lock_guard guard(fContextsLock);
        for (const auto& context : fContexts) {
            // A request in hand (a login, say) answers first; its round looks at the grace after.
            if (!context->PreLogin.load() || context->Answering.load() || now < context->Accepted + grace)
                continue;
            DropBeforeLogin(*context);
            closed << context->PeerKey;
        }
    }
    for (const QString& peer : closed)
        Log()->Log(Format("[%s] connection closed: no login within %d ms", peer, int32_t(grace.count())));
}

void TSocketServer::AdmitBeforeLogin(const QString& peer, QString& refusal, QString& evicted) {
    const int32_t mostPerPeer = MaxPreLoginConnectionsPerPeer();
    const int32_t most = MaxPreLoginConnections();
    const int32_t mine = fPeerPreLoginConnections.value(peer);
    if (mostPerPeer > 0 && mine >= mostPerPeer) {
        refusal = Format("[%s] connection refused: %d connections from this address have not logged in, the "
                         "most allowed",
                         peer, mostPerPeer);
        return;
    }
    if (most <= 0 || fPreLoginConnections < most) return;
    // The address that holds the most gives up its oldest one that has no request in hand: a
    // newcomer from an address with fewer always gets in, so many addresses cannot shut out one.
    QString busiest;
    int32_t held = 0;
    for (auto it = fPeerPreLoginConnections.cbegin(); it != fPeerPreLoginConnections.cend(); ++it)
        if (it.value() > held) {
            busiest = it.key();
            held = it.value();
        }
    if (held > mine)
        for (const auto& context : fContexts) {
            if (!context->PreLogin.load() || context->Answering.load() || context->PeerKey != busiest) continue;
            DropBeforeLogin(*context);
            evicted = Format("[%s] connection closed before its login: %d connections have not logged in, the most "
                             "allowed, and this address holds %d of them",
                             busiest, most, held);
            return;
        }
    refusal = Format("[%s] connection refused: %d connections have not logged in, the most allowed", peer, most);
}

void TSocketServer::DropBeforeLogin(TServerConnectionContext& context) {
    UncountBeforeLogin(context);
    context.Conn->Abort();
    context.Wake.Signal();
}

void TSocketServer::CountBeforeLogin(TServerConnectionContext& context) {
    context.PreLogin.store(true);
    ++fPreLoginConnections;
    ++fPeerPreLoginConnections[context.PeerKey];
}

void TSocketServer::UncountBeforeLogin(TServerConnectionContext& context) {
    if (!context.PreLogin.exchange(false)) return;
    --fPreLoginConnections;
    const auto peer = fPeerPreLoginConnections.find(context.PeerKey);
    if (peer != fPeerPreLoginConnections.end() && --*peer <= 0) fPeerPreLoginConnections.erase(peer);
}

void TSocketServer::MarkLoggedIn(TServerConnectionContext& context) {
    if (!context.PreLogin.load()) return;
    std::lock_guard guard(fContextsLock);
    UncountBeforeLogin(context);
}

bool TSocketServer::CloseIfGraceOver(TServerConnectionContext& context) {
    if (!context.PreLogin.load() ||
        std::chrono::steady_clock::now() < context.Accepted + std::chrono::milliseconds(LoginGrace()))
        return false;
    {
        std::lock_guard guard(fContextsLock);
        UncountBeforeLogin(context);
    }
    Log()->Log(Format("[%s] connection closed: no login within %d ms", context.PeerKey, LoginGrace()));
    context.Conn->Disconnect(false);
    return true;
}

TSocketServerConnectionHold TSocketServer::HoldRecord(TSocketServerConnection* ARecord) {
    std::shared_lock lock(*fConnections);
    return fConnections->Contains(ARecord) ? TSocketServerConnectionHold(ARecord)
                                           : TSocketServerConnectionHold();
}

void TSocketServer::LinkRecord(TServerConnectionContext& context, TSocketServerConnection* record) {
    // A keep-alive connection serves the same record request after request; relinking would take
    // the list's exclusive lock for nothing. Only this connection's thread links its context, so a
    // link that is already there stays.
    if (record && context.Record() == record) return;
    std::lock_guard lock(*fConnections);
    TSocketServerConnection* previous = context.Record();
    if (previous && previous != record) previous->SetScktContext(nullptr);
    if (record)
        record->SetScktContext(&context);
    else
        context.SetRecord(nullptr);
}

void TSocketServer::RenewServerConnectionID(TSocketServerConnection* record) {
    std::lock_guard lock(*fConnections);
    int64_t id = 0;
    do
        id = TSocketServerConnection::NewServerConnectionID();
    while (fConnections->HasServerConnectionID(id));
    record->SetServerConnectionID(id);
}

QString TSocketServer::GetAllOtherGranteeSessionLogins(TSocketServerConnection* ARecord) {
    // Exact names: a name that only occurs inside another one ("PC1" in "PC10") is a computer of
    // its own.
    QStringList names;
    std::shared_lock lock(*fConnections);
    for (TSocketServerConnection* record : fConnections->List()) {
        if (!record || record == ARecord) continue;
        const QString computer = record->GetComputer();
        if (!names.contains(computer)) names << computer;
    }
    return names.join(QStringLiteral(", "));
}

bool TSocketServer::QueueServerMessage(TSocketServerConnection* ARecord, const QByteArray& text) {
    std::shared_lock lock(*fConnections);
    // A connection that has not logged in to the record again reads none of its messages.
    if (!fConnections->Contains(ARecord) || ARecord->GetIsHTTP() || ARecord->LoginPending()) return false;
    auto* context = static_cast<TServerConnectionContext*>(ARecord->ScktContext());
    if (!context) return false;
    {
        std::lock_guard guard(context->PushLock);
        context->Pushes.push_back(text);
    }
    // What is left wakes the connection's thread; over plain TCP its reads look at the wake only
    // between slices of their wait (TSocketConnection::WakeSlice), so most messages go out here.
    if (!TryWriteServerMessages(*context, *ARecord)) context->Wake.Signal();
    return true;
}

bool TSocketServer::TryWriteServerMessages(TServerConnectionContext& context,
                                           TSocketServerConnection& record) {
    auto* plain = dynamic_cast<TSocketConnection*>(context.Conn.get());
    if (!plain || tLockedRecord == &record) return false;
    const auto queued = [&context] {
        std::lock_guard guard(context.PushLock);
        return !context.Pushes.empty();
    };
    // A thread that finds the record taken leaves its message to the holder: the connection's own
    // thread writes the queue before it waits for its next request, and a thread here looks at
    // the queue again once it has let the record go.
    while (record.try_lock()) {
        bool whole = true;
        try {
            for (;;) {
                QByteArray text;
                {
                    std::lock_guard guard(context.PushLock);
                    if (context.Pushes.empty()) break;
                    text = context.Pushes.front();
                }
                const int64_t sent = plain->SendNow(text.constData(), text.size());
                std::lock_guard guard(context.PushLock);
                if (sent == text.size()) {
                    context.Pushes.pop_front();
                    continue;
                }
                // The socket is full: the rest goes first when the connection's thread writes.
                context.Pushes.front() = text.mid(sent);
                whole = false;
                break;
            }
        } catch (const ESocketError&) {
            // The connection's own thread meets the failure on its next read or write.
            whole = false;
        }
        record.SyncUnLock();
        if (!whole) return false;
        if (!queued()) return true;
    }
    return false;
}

void TSocketServer::FlushServerMessages(TServerConnectionContext& context) {
    const auto take = [&context] {
        std::deque<QByteArray> pending;
        std::lock_guard guard(context.PushLock);
        pending.swap(context.Pushes);
        return pending;
    };
    {
        std::lock_guard guard(context.PushLock);
        if (context.Pushes.empty()) return;
    }
    TSocketServerConnectionHold hold = fConnections->HoldContextRecord(context);
    if (!hold || hold->GetIsHTTP() || hold->LoginPending()) {
        take();
        return;
    }
    // The queue is taken under the record's lock: a posting thread that writes the queue's first
    // message holds that lock until it has taken the message off the queue.
    TRecordLock lock(hold.get());
    for (const QByteArray& text : take())
        context.Conn->Write(text.constData(), text.size());
}

// ---------------------------------------------------------------------------------------------
// One connection

void TSocketServer::RunConnection(const std::shared_ptr<TServerConnectionContext>& context) {
    TTCPConnection& connection = *context->Conn;
    try {
        OnConnect(*context);
        while (connection.Connected() && !fDeactivating) {
            OnExecute(*context);
            if (!context->Record()) {
                connection.Disconnect(true);
                break;
            }
        }
    } catch (const ESocketError& e) {
        if (!dynamic_cast<const EReadTimeout*>(&e) && !dynamic_cast<const EConnectionClosed*>(&e) &&
            !dynamic_cast<const ENotConnected*>(&e) && !IsPeerGoneError(e.ErrorCode) && !fDeactivating)
            LogException(e, "SocketServer.Run");
    } catch (const std::exception& e) {
        if (!fDeactivating) LogException(e, "SocketServer.Run");
    }
    connection.Disconnect(false);
    try {
        OnDisconnect(*context);
    } catch (const std::exception& e) {
        LogException(e, "SocketServer.Disconnect");
    }
    std::lock_guard guard(fContextsLock);
    // A connection served on its caller's thread has no thread of its own to join.
    if (context->Thread.joinable()) fFinishedThreads.push_back(std::move(context->Thread));
    UncountBeforeLogin(*context);
    fContexts.remove(context);
    const auto peer = fPeerConnections.find(context->PeerKey);
    if (peer != fPeerConnections.end() && --*peer <= 0) fPeerConnections.erase(peer);
    // The connection goes while the list is locked: a thread that aborts the listed connections
    // (stopping, the sweep) never meets one halfway through its end.
    context->HTTP.reset();
    context->Conn.reset();
}

void TSocketServer::ServeConnection(std::unique_ptr<TTCPConnection> connection, uint16_t localPort) {
    IgnoreBrokenPipeSignal();
    auto context = std::make_shared<TServerConnectionContext>(std::move(connection), localPort, false);
    context->PeerKey = context->Conn->PeerAddress();
    {
        std::lock_guard guard(fContextsLock);
        fContexts.push_back(context);
        ++fPeerConnections[context->PeerKey];
        CountBeforeLogin(*context);
    }
    RunConnection(context);
}

void TSocketServer::OnConnect(TServerConnectionContext& context) {
    TTCPConnection& connection = *context.Conn;
    context.Peer = connection.PeerAddress();
    connection.SetWake(&context.Wake, [this, &context] { FlushServerMessages(context); });
    connection.SetReadTimeout(OpeningTimeout);
    if (auto* tls = dynamic_cast<TTLSConnection*>(&connection))
        tls->Handshake(
            boost::asio::ssl::stream_base::server,
            std::max<int32_t>(
                MillisecondsLeft(context.Accepted + std::chrono::milliseconds(fOpeningDeadline)), 1));
}

void TSocketServer::OnExecute(TServerConnectionContext& context) {
    TTCPConnection& connection = *context.Conn;
    if (!connection.Connected()) return;
    try {
        // The record is not held while the round waits for its request.
        const auto kind = [&] {
            TSocketServerConnectionHold hold = fConnections->HoldContextRecord(context);
            return !hold ? 0 : hold->GetIsHTTP() ? 1 : 2;
        }();
        if (kind == 0)
            Opening(context);
        else if (kind == 1)
            OnExecuteHTTP(context, false);
        else
            SocketRequestRound(context);
    } catch (const ESocketError&) {
        throw;
    } catch (const EServerError& e) {
        Log()->LogError(e.Message(), e.Description());
    } catch (const std::exception& e) {
        LogException(e, "SocketServer.Run");
    }
}

void TSocketServer::OnDisconnect(TServerConnectionContext& context) {
    std::lock_guard lock(*fConnections);
    TSocketServerConnection* record = context.Record();
    if (!record) return;
    context.SetRecord(nullptr);
    record->SetScktContext(nullptr);
    const TDocServerStatus status = Status();
    if (!record->IsValid() || !record->IsAuthenticated() || record->EndsWithConnection() ||
        status == dssStopped || status == dssStopping)
        fConnections->Remove(record);
}

void TSocketServer::Opening(TServerConnectionContext& context) {
    TTCPConnection& connection = *context.Conn;
    connection.SetReadTimeout(OpeningTimeout);
    const TDeadline deadline = context.Accepted + std::chrono::milliseconds(fOpeningDeadline);
    while (connection.InputSize() < SocketProtocolMagicSize)
        FillInputBefore(connection, deadline);
    const QByteArray first(connection.InputData(), SocketProtocolMagicSize);
    const QString& peer = context.Peer;
    if (first == QByteArray(SocketProtocolMagic, SocketProtocolMagicSize)) {
        connection.ConsumeInput(SocketProtocolMagicSize);
        SetThreadName(u'A' + peer);
        Log()->LogInfo(Format("[%s] HANDSHAKE SOCKET", peer));
        connection.SetFrameLimits(TFrameLimits::BeforeLogin());
        connection.SetFrameBudget(fFrameBudget.get());
        TConnectionInfo info;
        ReadConnectionInfo(connection, info, MaxConnectionInfoSize, deadline);
        TSocketServerConnectionHold hold;
        if (info.serverConnectionID != 0) {
            fConnections->GetByServerConnectionID(info.serverConnectionID, &hold);
            // An HTTP client's record is not a socket client's to continue.
            if (hold && hold->GetIsHTTP()) hold.Reset();
        }
        const bool foundAgain = bool(hold);
        bool takeOverID = info.serverConnectionID != 0;
        if (!hold) {
            fConnections->Add(info.app, peer, &hold);
            if (takeOverID && fConnections->HasServerConnectionID(info.serverConnectionID))
                takeOverID = false;
        }
        if (!hold) return;
        TSocketServerConnection* record = hold.get();
        TRecordLock lock(record);
        record->SetIsHTTP(false);
        record->SetIPAddress(peer);
        record->SetMACAddress(info.MACAddress);
        record->SetComputer(info.computer);
        record->SetOS(info.os);
        record->SetClientConnectionID(info.clientConnectionID);
        LinkRecord(context, record);
        // A reconnection continues a login only once it has logged in again itself: anyone who
        // learned the id could name it.
        if (foundAgain) record->SetLoginPending(record->IsAuthenticated());
        if (record->LoggedInHere()) connection.SetFrameLimits(TFrameLimits::AfterLogin());
        if (takeOverID)
            record->SetServerConnectionID(info.serverConnectionID);
        else
            info.serverConnectionID = record->GetServerConnectionID();
        if (info.reason == crConnect) info.lastConnected = NowUTC();
        WriteConnectionInfo(connection, info);
        return;
    }
    if (StartsWithAny(first, HTTPMethodPrefixes, std::size(HTTPMethodPrefixes))) {
        SetThreadName(u'W' + peer);
        Log()->LogInfo(Format("[%s] HANDSHAKE HTTP: %s", peer, QString::fromLatin1(first)));
        // Server messages go to socket clients only: HTTP reads need no wake and block in the
        // kernel.
        connection.SetWake(nullptr, {});
        OnExecuteHTTP(context, true);
        return;
    }
    if (StartsWithAny(first, IgnoredMethodPrefixes, std::size(IgnoredMethodPrefixes))) {
        SetThreadName(u'I' + peer);
        Log()->LogInfo(u'[' + peer + QStringLiteral("] HANDSHAKE IGNORE"));
        connection.ConsumeInput(connection.InputSize());
        return;
    }
    // A client that tries TLS first on a port that serves without it: closed at once, so that it
    // goes on without TLS where it may.
    if (uint8_t(first[0]) == 0x16 && first[1] == 0x03) {
        Log()->LogInfo(u'[' + peer + QStringLiteral("] HANDSHAKE TLS ON A PLAIN PORT"));
        connection.ConsumeInput(connection.InputSize());
        connection.Disconnect(true);
        return;
    }
    SetThreadName(u'U' + peer);
    connection.ConsumeInput(connection.InputSize());
    Log()->LogInfo(u'[' + peer + QStringLiteral("] HANDSHAKE UNKNOWN PROTOCOL"));
    InterruptibleSleep(UnknownProtocolDelay);
}

void TSocketServer::SocketRequestRound(TServerConnectionContext& context) {
    TTCPConnection& connection = *context.Conn;
    FlushServerMessages(context);
    // The previous round's messages are gone: what they held of the frame budget comes back.
    connection.ReleaseInFlight();
    TSocketRequest request(&connection);
    TSocketResponse response(&connection);
    // The frame limits follow the record's login as the previous request (or the opening) left it.
    // No hold while the connection waits: an idle record is not one a thread serves.
    for (;;) {
        try {
            request.Receive(SocketRequestTimeout);
            break;
        } catch (const EReadTimeout&) {
            if (!connection.Connected()) return;
            TSocketServerConnectionHold current = fConnections->HoldContextRecord(context);
            if (!current || !current->IsValid()) {
                connection.Disconnect(false);
                return;
            }
        }
    }
    context.Answering.store(true);
    const TScopeGuard answered([&] { context.Answering.store(false); });
    TSocketServerConnectionHold hold = fConnections->HoldContextRecord(context);
    if (!hold)
        throw EServerError(ClassName(), QStringLiteral("Process Request"), 0, esError,
                           QStringLiteral("Invalid request! Login object is missing."));
    TSocketServerConnection* record = hold.get();
    bool validAfter = true;
    {
        TRecordLock lock(record);
        // The one clock reading of the request: its arrival, the record's expiry and the answer's
        // server time.
        const TDateTime now = fConnections->Now();
        record->IncBytesReceived(request.GetSize());
        if (!record->IsValidAt(now)) {
            connection.Disconnect(false);
            return;
        }
        if (record->GetClientConnectionID() != request.CID()) {
            connection.Disconnect(true);
            throw EServerError(
                ClassName(), QStringLiteral("Process Request"), 0, esCritical,
                QStringLiteral("Invalid request! Login IDs missmatch. Incomming ClientConnectionID "
                               "%d is not expexted!"),
                request.CID());
        }
        record->BeginRequest(now);
        struct TRequestEnd {
            TSocketServerConnection* Record;
            ~TRequestEnd() { Record->EndRequest(); }
        } requestEnd{record};
        record->ProcessRequest(&request, &response);
        validAfter = record->IsValidAt(now);
        response.SetTime(now);
        response.SetTID(request.TID());
        response.SetCID(record->GetClientConnectionID());
        response.SetSID(record->GetServerConnectionID());
        response.Send();
        record->IncBytesSent(response.GetSize());
        connection.SetFrameLimits(record->LoggedInHere() ? TFrameLimits::AfterLogin()
                                                         : TFrameLimits::BeforeLogin());
        if (context.PreLogin.load() && NamedLogin(*record)) MarkLoggedIn(context);
    }
    if (!validAfter) {
        connection.Disconnect(false);
        return;
    }
    CloseIfGraceOver(context);
}

// ---------------------------------------------------------------------------------------------
// HTTP

QString TSocketServer::RemoteAddress(const THTTPRequest& request, const QString& peer) const {
    if (request.RawHeaders.Bytes("X-Forwarded-For").empty()) return peer;
    const QString forwarded = request.RawHeaders.Values("X-Forwarded-For").trimmed();
    if (forwarded.isEmpty() || !fTrustedProxies.contains(peer)) return peer;
    // The rightmost address that is not one of the trusted proxies is the one they saw; what lies
    // left of it the client wrote itself.
    const QStringList hops = forwarded.split(u',', Qt::SkipEmptyParts);
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        QString hop = hops[i].trimmed();
        if (!fTrustedProxies.contains(hop)) return hop;
    }
    return hops.isEmpty() ? peer : hops.first().trimmed();
}

void TSocketServer::CleanupInvalidHTMLConnections() {
    std::shared_lock records(*fConnections);
    std::lock_guard guard(fContextsLock);
    for (const auto& context : fContexts) {
        TSocketServerConnection* record = context->Record();
        if (record && record->GetIsHTTP() && !record->IsValid()) context->Conn->Abort();
    }
}

TSocketServerConnectionHold TSocketServer::GetConnectionFromCookie(TServerConnectionContext& context,
                                                                   THTTPRequest& request,
                                                                   const QString& remoteIP) {
    TSocketServerConnectionHold hold;
    // The record this keep-alive connection already serves: a client that sends its cookie back
    // finds it without a lookup, and one that never does keeps it rather than a login per request.
    TSocketServerConnectionHold linked = fConnections->HoldContextRecord(context);
    if (linked && (!linked->GetIsHTTP() || !linked->IsValid())) linked.Reset();
    const auto lookup = [&](int64_t id) {
        if (linked && linked->GetServerConnectionID() == id) {
            // Its dispatch marks the request's arrival.
            hold = std::move(linked);
            return true;
        }
        fConnections->GetByServerConnectionID(id, &hold);
        // A socket client's record does not serve HTTP.
        if (hold && !hold->GetIsHTTP()) hold.Reset();
        return bool(hold);
    };
    bool hasCookie = false;
    request.ForEachCookie([&](std::string_view name, std::string_view value) {
        if (name != SSessionCookieName) return true;
        hasCookie = true;
        bool ok = false;
        const int64_t id = CookieRecordID(value, ok);
        if (!ok)
            throw EConvertError(Format("'%s' is not a valid integer value",
                                       QString::fromUtf8(value.data(), qsizetype(value.size()))));
        return !lookup(id);
    });
    if (!hold && !hasCookie && request.SID() != 0) lookup(request.SID());
    if (!hold && !hasCookie && request.SID() == 0 && linked &&
        ServesWithoutCookie(*linked.get(), remoteIP, context.Peer, request.AuthExists))
        hold = std::move(linked);
    if (!hold) {
        // A new record always starts with a fresh random id: a client must not choose the id that
        // another client will later be logged in under.
        fConnections->Add(QStringLiteral("web"), remoteIP, &hold);
        // Every record of the address is in use (the refusal is logged).
        if (!hold) return hold;
        hold->SetIsHTTP(true);
        hold->SetComputer(QStringLiteral("Web"));
        hold->SetIPAddress(remoteIP);
        hold->SetClientConnectionID(request.CID());
        // A stale or made-up cookie is no reason to keep it either.
        hold->SetEndsWithConnection(!request.AuthExists);
    }
    TSocketServerConnection* record = hold.get();
    const QString& user = request.AuthUsername;
    const bool accepted = record->IsAuthenticated() &&
                          (user.isEmpty() || user == QLatin1String("anonymous") ||
                           (user == record->AuthenticatedUserName() &&
                            CryptPassword(request.AuthPassword) == record->AuthenticatedPassword()));
    if (!accepted) {
        THTTPRequest login(context.Conn.get());
        login.SetRequestID(RequestID::Login);
        TParameters* params = login.GetParams();
        params->Add(QStringLiteral("username"), TVariant(user));
        params->Add(QStringLiteral("password"), TVariant(request.AuthPassword));
        params->Add(QStringLiteral("COMPUTER_NAME"), TVariant(QStringLiteral("Web")));
        params->Add(QStringLiteral("COMPUTER_UID"),
                    TVariant(QStringLiteral("00000000000000000000000000000000")));
        params->Add(QStringLiteral("APP_TYP"), TVariant(QStringLiteral("web")));
        params->Add(QStringLiteral("loginNoData"), TVariant(true));
        THTTPResponse loginResponse(context.Conn.get(), &login, &fMimeTable);
        {
            TRecordLock lock(record);
            record->ProcessRequest(&login, &loginResponse);
        }
        if (!V2Bool(loginResponse.GetResults()->Value(QStringLiteral("loginSuccess"), TVariant(false)),
                    false)) {
            record->SetNotValid();
            hold.Reset();
        } else {
            // The session cookie changes with every login, so a cookie planted before it is worth
            // nothing afterwards.
            RenewServerConnectionID(record);
        }
    }
    LinkRecord(context, hold.get());
    return hold;
}

void TSocketServer::OnExecuteHTTP(TServerConnectionContext& context, bool firstRequest) {
    TTCPConnection& connection = *context.Conn;
    connection.SetReadTimeout(HTTPRequestTimeout);
    if (!firstRequest)
        while (connection.InputSize() == 0) {
            try {
                connection.FillInput();
            } catch (const EReadTimeout&) {
                TSocketServerConnectionHold current = fConnections->HoldContextRecord(context);
                if (current && current->IsValid() && connection.Connected()) continue;
                connection.Disconnect(false);
                return;
            }
        }
    if (!connection.Connected()) return;

    if (!context.HTTP) context.HTTP = std::make_unique<THTTPExchange>(context, &fMimeTable);
    THTTPExchange& exchange = *context.HTTP;
    const TScopeGuard emptied([&] { exchange.Reset(); });
    exchange.Parser.emplace(exchange.Request);
    // The first request's clock runs from the connection's start, a later one's from its first byte.
    exchange.HeaderDeadline = (firstRequest ? context.Accepted : std::chrono::steady_clock::now()) +
                              std::chrono::milliseconds(fHTTPHeaderDeadline);
    if (!ReadHTTPHeader(exchange) || !CheckBeforeBody(exchange) || !ReadHTTPBody(exchange)) return;
    context.Answering.store(true);
    const TScopeGuard answered([&] { context.Answering.store(false); });
    try {
        AuthorizeHTTP(exchange);
        RouteHTTP(exchange);
    } catch (const ESocketError&) {
        throw;
    } catch (const EHTTPAuthorizationError& e) {
        exchange.Response.SetResponseNo(401);
        if (AsksForBasicLogin(exchange.Request))
            exchange.Response.WWWAuthenticate = QStringList{QStringLiteral("Basic realm=\"Quorvane\"")};
        exchange.Response.ContentType = QStringLiteral("application/json; charset=utf-8");
        exchange.Response.ContentText = QuotedText(e.Message());
    } catch (const std::exception& e) {
        exchange.Response.SetResponseNo(500);
        exchange.Response.ContentType = QStringLiteral("application/json; charset=utf-8");
        exchange.Response.ContentText = QuotedText(RequestErrorText(e));
    }
    AnswerHTTP(exchange);
    if (context.PreLogin.load() && exchange.Hold && NamedLogin(*exchange.Hold.get())) MarkLoggedIn(context);
    if (connection.Connected()) CloseIfGraceOver(context);
}

bool TSocketServer::ReadHTTPHeader(THTTPExchange& exchange) {
    TTCPConnection& connection = exchange.Connection;
    THTTPRequest& request = exchange.Request;
    TRequestParser& parser = *exchange.Parser;
    parser.eager(false);
    // The parser's own count misses the lines it has taken already; the reading counts them all.
    parser.header_limit(std::numeric_limits<std::uint32_t>::max());
    parser.body_limit(boost::optional<std::uint64_t>(uint64_t(std::max<int64_t>(fMaxRequestBodySize, 0))));
    try {
        if (const boost::beast::error_code ec = ParseHeader(parser, connection, exchange.HeaderDeadline)) {
            if (parser.TooManyLines) {
                connection.Disconnect(false);
                throw ETransferError(QStringLiteral("Maximum number of line allowed exceeded"));
            }
            const int32_t status = StatusOfParseError(parser, ec);
            if (status == 0) {
                connection.Disconnect(false);
                throw ETransferError(QStringLiteral("Error in parsing command."));
            }
            exchange.Refuse(status);
            return false;
        }
    } catch (const EReadTimeout&) {
        // A header that trickles in is not waited for beyond its deadline.
        if (std::chrono::steady_clock::now() < exchange.HeaderDeadline) throw;
        Log()->LogInfo(Format("[%s] the request header was not complete within %d ms", exchange.Context.Peer,
                              fHTTPHeaderDeadline));
        connection.Disconnect(false);
        return false;
    }
    exchange.HTTPS = exchange.Context.TLS && exchange.Context.LocalPort == fHttpsPort;
    request.SetVersion(parser.Version);
    request.SetRequestLine(parser.Method, parser.Target);
    if (LogSettings().fConsole)
        Log()->LogInfo((exchange.HTTPS ? QStringLiteral("HTTPS ") : QStringLiteral("HTTP ")) + parser.Method +
                       u' ' + MaskedTarget(parser.Target) + u' ' + request.Version);
    THTTPResponse& response = exchange.Response;
    response.ServerName = QStringLiteral("Quorvane");
    response.CustomHeaders = fCustomHeaders;
    request.ProcessHeaders();
    exchange.RemoteIP = RemoteAddress(request, exchange.Context.Peer);
    request.RemoteIP = exchange.RemoteIP;
    if (!exchange.Context.Record()) SetThreadName(u'W' + exchange.RemoteIP);

    if (!request.KeepAlive())
        response.SetCloseConnection(true);
    else if (request.VersionMajor == 1 && request.VersionMinor == 0)
        // An HTTP/1.0 client closes unless the answer says otherwise.
        response.SetCloseConnection(false);
    request.SetMethod(parser.Method);
    request.DecodeTarget(parser.Target);
    return true;
}

bool TSocketServer::CheckBeforeBody(THTTPExchange& exchange) {
    TTCPConnection& connection = exchange.Connection;
    THTTPRequest& request = exchange.Request;
    TRequestParser& parser = *exchange.Parser;
    // A request without a body has no use for its cap: the look-up of its login is spared.
    const bool bodyless = !parser.chunked() && parser.content_length().value_or(0) == 0;
    if (!bodyless)
        parser.BodyCap = uint64_t(std::max<int64_t>(
            NamesLogin(exchange) ? fMaxRequestBodySize : std::min(fMaxRequestBodySize, MaxAnonymousBody), 0));
    // Refused before a byte of it is read or a 100 Continue invites it; a chunked body is cut at the cap.
    if (parser.content_length() && *parser.content_length() > parser.BodyCap) {
        Log()->LogInfo(Format("[%s] a request body of %d bytes is over the limit of %d", exchange.RemoteIP,
                              int64_t(*parser.content_length()), int64_t(parser.BodyCap)));
        exchange.Refuse(413);
        return false;
    }
    // A "Host" that is more than a host and port would carry its extra into the answers built from
    // it (the redirect's location).
    if (!request.Host.isEmpty() && !THTTPRequest::IsPlainHost(request.Host)) {
        exchange.Refuse(400);
        return false;
    }
    if (request.VersionMajor > 1 || (request.VersionMajor == 1 && request.VersionMinor >= 1)) {
        if (!request.RawHeaders.Has("Host")) {
            exchange.Refuse(400);
            return false;
        }
        const QString expect = request.RawHeaders.Values("Expect").trimmed();
        if (connection.InputSize() == 0 && !expect.isEmpty()) {
            if (expect.compare(QLatin1String("100-continue"), Qt::CaseInsensitive) != 0) {
                exchange.Refuse(417);
                return false;
            }
            const QByteArray interim = request.Version.toLatin1() + " 100 Continue\r\n\r\n";
            connection.Write(interim.constData(), interim.size());
        }
    }
    const QString encoding = request.TransferEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == QLatin1String("identity")) {
        if (!request.RawHeaders.Has("Content-Length") &&
            (request.CommandType == hcPOST || request.CommandType == hcPUT)) {
            if (connection.InputSize() == 0) {
                const int32_t timeout = connection.ReadTimeout();
                TScopeGuard restore([&] { connection.SetReadTimeout(timeout); });
                connection.SetReadTimeout(1);
                try {
                    connection.FillInput();
                } catch (const EReadTimeout&) {
                }
            }
            if (connection.InputSize() > 0) {
                exchange.Refuse(411);
                return false;
            }
        }
    } else if (!encoding.contains(QLatin1String("chunked")) || !exchange.Parser->chunked()) {
        exchange.Refuse(400);
        return false;
    }
    return true;
}

bool TSocketServer::NamesLogin(THTTPExchange& exchange) {
    const THTTPRequest& request = exchange.Request;
    if (!request.RawHeaders.Values("Authorization").trimmed().isEmpty()) return true;
    const auto loggedIn = [](const TSocketServerConnectionHold& hold) {
        return hold && hold->GetIsHTTP() && hold->IsValid() && hold->IsAuthenticated() &&
               !SameTextAnyCase(hold->AuthenticatedUserName(), u"anonymous");
    };
    const TSocketServerConnectionHold linked = fConnections->HoldContextRecord(exchange.Context);
    if (loggedIn(linked) &&
        ServesWithoutCookie(*linked.get(), exchange.RemoteIP, exchange.Context.Peer, false))
        return true;
    return AnySessionCookie(*fConnections, request, loggedIn);
}

// A refused request is answered with the Basic challenge (a browser then shows its own login
// dialog) unless its login came from a page: a form's /login (whatever Basic authorization the
// browser sends along), or, without credentials, a session cookie that a page keeps, of a login by
// name or of a session that has ended since (a failed login ends it). Such a page shows the refusal's text itself; a
// dialog would cover it. The cookie of a visit that still runs as anonymous asks for no such page.
bool TSocketServer::AsksForBasicLogin(THTTPRequest& request) {
    if (request.rid() == RequestID::Login &&
        (!request.AuthExists || request.GetParams()->Exists(QStringLiteral("username"))))
        return false;
    // Credentials that came with the request are asked for again.
    if (request.AuthExists) return true;
    return !AnySessionCookie(*fConnections, request, [](const TSocketServerConnectionHold& hold) {
        return !hold || !hold->IsValid() ||
               (hold->IsAuthenticated() && !SameTextAnyCase(hold->AuthenticatedUserName(), u"anonymous"));
    });
}

bool TSocketServer::ReadHTTPBody(THTTPExchange& exchange) {
    TTCPConnection& connection = exchange.Connection;
    const int32_t timeout = connection.ReadTimeout();
    TScopeGuard restore([&] { connection.SetReadTimeout(timeout); });
    connection.SetReadTimeout(fHTTPBodyTimeout);
    try {
        if (const boost::beast::error_code ec = ParseBody(*exchange.Parser, connection)) {
            exchange.Refuse(ec == http::error::body_limit ? 413 : 400);
            return false;
        }
    } catch (const EReadTimeout&) {
        // A body that trickles in does not hold its connection beyond the pace it owes.
        Log()->LogInfo(Format("[%s] the request body did not arrive in time (%d bytes read)",
                              exchange.RemoteIP, int64_t(exchange.Parser->BodyBytes)));
        exchange.Request.PostStream.reset();
        connection.Disconnect(false);
        return false;
    }
    THTTPRequest& request = exchange.Request;
    if (request.PostStream) request.PostStream->SetPosition(0);
    request.DecodeForm();
    if (request.TooManyParameters()) {
        Log()->LogInfo(Format("[%s] a request with more than %d parameters was refused", exchange.RemoteIP,
                              THTTPRequest::MaxParameters));
        exchange.Refuse(413);
        return false;
    }
    return true;
}

void TSocketServer::AuthorizeHTTP(THTTPExchange& exchange) {
    THTTPRequest& request = exchange.Request;
    if (!request.RawHeaders.Has("Authorization")) {
        request.AuthUsername = QStringLiteral("anonymous");
    } else {
        const QString authorization = request.RawHeaders.Values("Authorization").trimmed();
        const QString scheme = authorization.section(u' ', 0, 0);
        const QString rest = authorization.section(u' ', 1).trimmed();
        QString user;
        QString password;
        if (scheme.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0) {
            ParseBasicAuthentication(rest, user, password);
        } else if (scheme.compare(QLatin1String("Bearer"), Qt::CaseInsensitive) == 0) {
            if (!ParseBearerAuthentication(rest, fAuthTokenTimeout, user, password))
                throw EHTTPAuthorizationError(QString::fromLatin1(SAuthenticationTokenExpired));
        } else {
            throw EHTTPAuthorizationError(QString::fromLatin1(SUnsupportedAuthorizationScheme));
        }
        request.AuthExists = true;
        request.AuthUsername = user;
        request.AuthPassword = password;
    }
    request.ReadData();
}

void TSocketServer::RouteHTTP(THTTPExchange& exchange) {
    THTTPRequest& request = exchange.Request;
    THTTPResponse& response = exchange.Response;
    const auto answerOptions = [&] {
        response.SetResponseNo(200);
        response.ContentText.clear();
        response.ContentType = QStringLiteral("text/plain; charset=utf-8");
        response.ContentLength = 0;
    };
    if (request.ServerWide() && request.CommandType == hcOPTION) {
        // "OPTIONS *" asks about the server as a whole: no path, no record, no login. Without a
        // record the connection does not stay.
        answerOptions();
        response.SetCloseConnection(true);
        return;
    }
    const TServerConnectionContext& context = exchange.Context;
    if (fHttpsPort != 0 && !fCert.isEmpty() && context.LocalPort == fHttpPort && !context.TLS &&
        request.rid() != RequestID::AcmeChallenge) {
        // Without a host there is nothing to send the client to.
        if (request.Host.isEmpty()) {
            response.SetResponseNo(400);
            response.SetCloseConnection(true);
            return;
        }
        QString location = QStringLiteral("https://") + HostWithoutPort(request.Host) + u':' +
                           QString::number(fHttpsPort) +
                           QString::fromLatin1(QUrl::toPercentEncoding(request.Document(), "/"));
        if (!request.QueryParams.isEmpty()) location += u'?' + request.QueryParams;
        response.Redirect(location);
        return;
    }
    if (request.rid() == -1) {
        response.SetResponseNo(404);
        response.ContentType = QStringLiteral("application/json; charset=utf-8");
        response.ContentText = QuotedText(request.Document() + QStringLiteral(" is unknown request"));
        return;
    }
    exchange.Hold = GetConnectionFromCookie(exchange.Context, request, exchange.RemoteIP);
    if (!exchange.Hold)
        throw EHTTPAuthorizationError(
            QString::fromLatin1(request.AuthExists ? SWrongCredentials : SUnsupportedAuthorizationScheme));
    TSocketServerConnection* record = exchange.Hold.get();
    TRecordLock lock(record);
    record->SetClientConnectionID(request.CID());
    record->IncBytesReceived(request.GetSize());
    switch (request.CommandType) {
    case hcGET:
    case hcPOST:
    case hcPUT: {
        // What a successful answer carries, set once: before its first chunk when it is written
        // while it is made, else after the processing.
        bool completed = false;
        const auto complete = [&] {
            if (std::exchange(completed, true)) return;
            response.TID = request.TID();
            response.CID = record->GetClientConnectionID();
            response.SID = record->GetServerConnectionID();
            response.SetServerTime();
            THTTPCookie cookie;
            // A literal: the answers of every thread copy it without a shared count.
            static_assert(std::string_view(SSessionCookieName) == "IDHTTPSESSIONID");
            cookie.Name = QStringLiteral("IDHTTPSESSIONID");
            cookie.Value = DecimalText(record->GetServerConnectionID());
            cookie.Path = QStringLiteral("/");
            cookie.SameSite = QStringLiteral("Lax");
            cookie.HttpOnly = true;
            cookie.Secure = exchange.HTTPS;
            response.Cookies().append(std::move(cookie));
        };
        response.SetBeforeChunks(complete);
        const TScopeGuard noMoreChunks([&] { response.SetBeforeChunks(nullptr); });
        record->ProcessRequest(&request, &response);
        // A login of the request's own form fields that is refused is answered as a refused Basic
        // login is; one sent on to another node is not refused.
        if (request.rid() == RequestID::Login && !response.ChunksBegun()) {
            const TParameters& results = *response.GetResults();
            if (results.Exists(QStringLiteral("loginSuccess")) &&
                !results.Exists(QStringLiteral("loginRedirect")) &&
                !V2Bool(results.Value(QStringLiteral("loginSuccess")), false))
                throw EHTTPAuthorizationError(QString::fromLatin1(SWrongCredentials));
        }
        if (response.ChunksBegun()) break;
        if (response.ResponseNo() == 200) {
            complete();
            response.WriteData();
        } else if (response.HasServedAttachment()) {
            // The page of an error answer (a 404 or 403 page) is its body.
            response.WriteData();
        }
        break;
    }
    case hcOPTION:
        answerOptions();
        break;
    default:
        break;
    }
}

void TSocketServer::AnswerHTTP(THTTPExchange& exchange) {
    THTTPResponse& response = exchange.Response;
    if (response.ChunksBegun() && !response.ChunksEnded()) {
        // Part of the answer went out already: only a connection closed before the last chunk
        // tells the client that the rest will not come.
        Log()->LogError(QStringLiteral("An answer was cut short"),
                        Format("[%s] %s", exchange.Context.Peer, exchange.Request.Document()));
        exchange.Request.PostStream.reset();
        exchange.Connection.Disconnect(false);
        return;
    }
    if (!response.ChunksBegun()) response.WriteContent();
    if (exchange.Hold) exchange.Hold->IncBytesSent(response.GetSize());
    exchange.Request.PostStream.reset();
    if (response.CloseConnection()) exchange.Connection.Disconnect(false);
}
