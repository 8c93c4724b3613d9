#include "Socket.Server.h"

#include "Common.Crypto.h"
#include "Common.Environment.h"
#include "Common.Log.h"
#include "Common.Serialization.h"
#include "Common.Utils.h"
#include "Socket.AsioConnection.h"
#include "Socket.ConnectionInfo.h"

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

#include <chrono>
#include <deque>
#include <iostream>
#include <shared_mutex>

namespace http = boost::beast::http;
using boost::asio::ip::tcp;

// ---------------------------------------------------------------------------------------------
// What the server keeps for one accepted connection

class TServerConnectionContext : public TSocketContext {
public:
    TServerConnectionContext(std::unique_ptr<TTCPConnection> connection, uint16_t localPort, bool tls)
        : TSocketContext(connection.get()), Conn(std::move(connection)), LocalPort(localPort), TLS(tls) {}

    std::unique_ptr<TTCPConnection> Conn;
    uint16_t LocalPort;
    bool TLS;
    QString Peer;
    TConnectionWake Wake;
    std::mutex PushLock;
    std::deque<QByteArray> Pushes;
    std::thread Thread;
};

struct TSocketServer::TListener {
    uint16_t Port = 0;
    std::unique_ptr<tcp::acceptor> Acceptor;
    std::thread Thread;
};

namespace {

constexpr int32_t OpeningTimeout = 60000;
constexpr int32_t SocketRequestTimeout = 30000;
constexpr int32_t HTTPRequestTimeout = 60000;
constexpr int32_t UnknownProtocolDelay = 5000;
constexpr int32_t StopPollInterval = 50;

// Limits of what an HTTP request may bring before its body: the request line, one header line,
// all header lines together, and the number of header lines.
constexpr size_t MaxRequestLine = 8192;
constexpr size_t MaxHeaderLine = 16384;
constexpr uint32_t MaxHeaderBytes = 1048576;
constexpr int32_t MaxHeaderLines = 1024;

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

struct TRecordLock {
    explicit TRecordLock(TSocketServerConnection* record) : fRecord(record) { fRecord->SyncLock(); }
    ~TRecordLock() { fRecord->SyncUnLock(); }
    TRecordLock(const TRecordLock&) = delete;
    TRecordLock& operator=(const TRecordLock&) = delete;

private:
    TSocketServerConnection* fRecord;
};


// ---------------------------------------------------------------------------------------------
// The HTTP parser: Beast reads the request line, the header lines and chunked bodies; the fields
// and the body go into the request as they come.

class TRequestParser : public http::basic_parser<true> {
public:
    explicit TRequestParser(THTTPRequest& request) : fRequest(request) {}

    bool RequestLineSeen = false;
    bool TargetTooLong = false;
    bool TooManyLines = false;
    QString Method;
    QString Target;
    int Version = 0;

private:
    void on_request_impl(http::verb, boost::beast::string_view method, boost::beast::string_view target,
                         int version, boost::beast::error_code& ec) override {
        RequestLineSeen = true;
        if (target.size() > MaxRequestLine) {
            TargetTooLong = true;
            ec = http::error::header_limit;
            return;
        }
        Method = QString::fromLatin1(method.data(), qsizetype(method.size()));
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
        fRequest.RawHeaders.Add(QString::fromLatin1(name.data(), qsizetype(name.size())),
                                QString::fromUtf8(value.data(), qsizetype(value.size())));
    }
    void on_header_impl(boost::beast::error_code&) override { fHeaderDone = true; }
    // Nothing is reserved from the declared length: the stream grows with what really arrives.
    void on_body_init_impl(const boost::optional<std::uint64_t>&, boost::beast::error_code&) override {
        fRequest.PostStream = std::make_unique<TMemoryStream>();
    }
    size_t on_body_impl(boost::beast::string_view body, boost::beast::error_code&) override {
        fRequest.PostStream->WriteBuffer(body.data(), int64_t(body.size()));
        return body.size();
    }
    void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, boost::beast::error_code&) override {}
    size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view body,
                              boost::beast::error_code&) override {
        fRequest.PostStream->WriteBuffer(body.data(), int64_t(body.size()));
        return body.size();
    }
    void on_finish_impl(boost::beast::error_code&) override {}

    THTTPRequest& fRequest;
    int32_t fLines = 0;
    bool fHeaderDone = false;
};

// Feeds the connection's input to the parser until the header (or the whole message) is parsed;
// the error of the parser, or none.
boost::beast::error_code Parse(TRequestParser& parser, TTCPConnection& connection, bool headerOnly) {
    for (;;) {
        if (headerOnly ? parser.is_header_done() : parser.is_done()) return {};
        if (connection.InputSize() == 0) connection.FillInput();
        boost::beast::error_code ec;
        const size_t used =
            parser.put(boost::asio::const_buffer(connection.InputData(), size_t(connection.InputSize())), ec);
        connection.ConsumeInput(int64_t(used));
        if (ec == http::error::need_more) {
            connection.FillInput();
            continue;
        }
        if (ec) return ec;
    }
}

// The status that answers a parser error, or 0 for errors that end the connection unanswered.
int32_t StatusOfParseError(const TRequestParser& parser, const boost::beast::error_code& ec) {
    if (ec == http::error::body_limit) return 413;
    if (ec == http::error::header_limit) return parser.RequestLineSeen && !parser.TargetTooLong ? 431 : 414;
    return parser.RequestLineSeen ? 400 : 0;
}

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
    if (!DecodeLoginToken(token.trimmed(), decodedUser, decodedPassword, validity)) return false;
    user = decodedUser;
    password = decodedPassword;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TSocketServer: configuration

TSocketServer::TSocketServer(TSocketServerConnectionClass AConnectionClass)
    : fConnections(std::make_unique<TSocketServerConnections>(this, AConnectionClass)),
      fConnectionClass(AConnectionClass), fFrameBudget(std::make_unique<TFrameBudget>(int64_t(1) << 30)) {
    if (LogSettings().fConsole)
        for (const TCmdLineSwitch& option : CmdLineSwitches())
            if (option.Name.compare(QLatin1String("mime-trace"), Qt::CaseInsensitive) == 0) {
                for (auto it = fMimeTable.Entries().cbegin(); it != fMimeTable.Entries().cend(); ++it)
                    std::cout << Format("MIME: %s", it.key() + u'=' + it.value()).toStdString() << '\n';
                break;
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
    fWebResponseHeaders = text.isEmpty() ? QStringList() : text.split(u';');
}

std::vector<uint16_t> TSocketServer::BoundPorts() const {
    std::vector<uint16_t> ports;
    for (const auto& listener : fListeners)
        ports.push_back(listener->Port);
    return ports;
}

// ---------------------------------------------------------------------------------------------
// Start, stop and the listeners

void TSocketServer::SetupTLS() {
    const QString key = ResolveProgramPath(fCertKey);
    const QString cert = ResolveProgramPath(fCert);
    const QString root = ResolveProgramPath(fRootCert);
    if (!cert.isEmpty() || !key.isEmpty()) {
        QString text = QStringLiteral("Initializing SSL: \n") +
                       Format("     Key: %s %s", key, ExistenceNote(key)) + u'\n' +
                       Format("    Cert: %s %s", cert, ExistenceNote(cert));
        if (!root.isEmpty()) text += u'\n' + Format("    Root: %s %s", root, ExistenceNote(root));
        Log()->Log(text);
    }
    fTLS.reset();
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
        const std::string password = fCertPassword.toStdString();
        context->set_password_callback(
            [password](size_t, boost::asio::ssl::context::password_purpose) { return password; });
        context->use_certificate_chain_file(QFile::encodeName(cert).toStdString());
        context->use_private_key_file(QFile::encodeName(key).toStdString(), boost::asio::ssl::context::pem);
        fTLS = std::move(context);
    } catch (const std::exception& e) {
        Log()->LogError(QStringLiteral("The TLS certificate or its key cannot be loaded"),
                        QString::fromUtf8(e.what()) + QStringLiteral("; the HTTPS port is not bound"));
    }
}

void TSocketServer::Activate() {
    fDeactivating = false;
    fIO = std::make_unique<boost::asio::io_context>();
    std::vector<uint16_t> ports{fPort};
    if (fHttpPort != 0 && fHttpPort != fPort) ports.push_back(fHttpPort);
    if (fHttpsPort != 0 && fHttpsPort != fPort && fHttpsPort != fHttpPort && !fCert.isEmpty()) {
        // A certificate that did not load must not turn the HTTPS port into a plain one.
        if (fTLS)
            ports.push_back(fHttpsPort);
        else
            Log()->LogError(Format("The HTTPS port %d is not bound", int32_t(fHttpsPort)),
                            QStringLiteral("TLS is not loaded"));
    }
    try {
        for (const uint16_t port : ports) {
            auto listener = std::make_unique<TListener>();
            listener->Acceptor = std::make_unique<tcp::acceptor>(*fIO);
            const tcp::endpoint endpoint(boost::asio::ip::address_v4::any(), port);
            listener->Acceptor->open(endpoint.protocol());
            listener->Acceptor->set_option(tcp::acceptor::reuse_address(true));
            listener->Acceptor->set_option(tcp::no_delay(true));
            listener->Acceptor->bind(endpoint);
            listener->Acceptor->listen(boost::asio::socket_base::max_listen_connections);
            listener->Port = listener->Acceptor->local_endpoint().port();
            if (port == fPort) fBoundSocketPort = listener->Port;
            fListeners.push_back(std::move(listener));
        }
    } catch (const boost::system::system_error& e) {
        fListeners.clear();
        throw ESocketError(Format("Could not bind socket: %s", QString::fromStdString(e.code().message())),
                           e.code().value());
    }
    for (const auto& listener : fListeners)
        listener->Thread = std::thread([this, l = listener.get()] { AcceptLoop(l); });
    fSweeper = std::thread([this] { SweepLoop(); });
}

void TSocketServer::AcceptLoop(TListener* listener) {
    SetThreadName(QStringLiteral("Listener"));
    for (;;) {
        boost::system::error_code ec;
        tcp::socket socket(*fIO);
        listener->Acceptor->accept(socket, ec);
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
            const bool tls = fTLS && !fCert.isEmpty() && listener->Port != fHttpPort;
            std::unique_ptr<TTCPConnection> connection;
            if (tls)
                connection = std::make_unique<TTLSConnection>(std::move(socket), *fTLS);
            else
                connection = std::make_unique<TSocketConnection>(std::move(socket));
            auto context =
                std::make_shared<TServerConnectionContext>(std::move(connection), listener->Port, tls);
            std::lock_guard guard(fContextsLock);
            if (fDeactivating) return;
            fContexts.push_back(context);
            context->Thread = std::thread([this, context] { RunConnection(context); });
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

void TSocketServer::Deactivate() {
    fDeactivating = true;
    for (const auto& listener : fListeners) {
        boost::system::error_code ignored;
        ::shutdown(listener->Acceptor->native_handle(), SHUT_RDWR);
        listener->Acceptor->cancel(ignored);
    }
    for (const auto& listener : fListeners)
        if (listener->Thread.joinable()) listener->Thread.join();
    fListeners.clear();
    {
        std::lock_guard guard(fContextsLock);
        for (const auto& context : fContexts) {
            context->Conn->Abort();
            context->Wake.Signal();
        }
    }
    fStopSignal.notify_all();
    if (fSweeper.joinable()) fSweeper.join();
    for (;;) {
        {
            std::lock_guard guard(fContextsLock);
            if (fContexts.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(StopPollInterval));
    }
    JoinFinishedThreads();
    fIO.reset();
    fBoundSocketPort = 0;
}

void TSocketServer::Start() {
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

void TSocketServer::StopSequence() {
    {
        std::shared_lock lock(*fConnections);
        for (TSocketServerConnection* record : fConnections->List())
            if (record) record->SetNotValid();
    }
    Deactivate();
    fTLS.reset();
}

void TSocketServer::Stop() {
    if (Status() == dssStopped && fListeners.empty()) return;
    fStatus = dssStopping;
    StopSequence();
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
    while (!fDeactivating) {
        InterruptibleSleep(fRecordSweepInterval);
        if (fDeactivating) return;
        try {
            fConnections->Sweep();
            CleanupInvalidHTMLConnections();
        } catch (const std::exception& e) {
            LogException(e, "SocketServer.Sweep");
        }
    }
}

TSocketServerConnectionHold TSocketServer::HoldRecord(TSocketServerConnection* ARecord) {
    std::shared_lock lock(*fConnections);
    return fConnections->Contains(ARecord) ? TSocketServerConnectionHold(ARecord)
                                           : TSocketServerConnectionHold();
}

void TSocketServer::LinkRecord(TServerConnectionContext& context, TSocketServerConnection* record) {
    // Only this connection's thread links its context, so a link that is already there stays.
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
    QString text;
    std::shared_lock lock(*fConnections);
    for (TSocketServerConnection* record : fConnections->List()) {
        if (!record || record == ARecord) continue;
        const QString computer = record->GetComputer();
        if (text.contains(computer)) continue;
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += computer;
    }
    return text;
}

bool TSocketServer::QueueServerMessage(TSocketServerConnection* ARecord, const QByteArray& text) {
    std::shared_lock lock(*fConnections);
    if (!fConnections->Contains(ARecord) || ARecord->GetIsHTTP()) return false;
    auto* context = static_cast<TServerConnectionContext*>(ARecord->ScktContext());
    if (!context) return false;
    {
        std::lock_guard guard(context->PushLock);
        context->Pushes.push_back(text);
    }
    context->Wake.Signal();
    return true;
}

void TSocketServer::FlushServerMessages(TServerConnectionContext& context) {
    std::deque<QByteArray> pending;
    {
        std::lock_guard guard(context.PushLock);
        pending.swap(context.Pushes);
    }
    if (pending.empty()) return;
    TSocketServerConnectionHold hold = fConnections->HoldContextRecord(context);
    if (!hold || hold->GetIsHTTP()) return;
    TRecordLock lock(hold.get());
    for (const QByteArray& text : pending)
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
    fFinishedThreads.push_back(std::move(context->Thread));
    fContexts.remove(context);
}

void TSocketServer::OnConnect(TServerConnectionContext& context) {
    TTCPConnection& connection = *context.Conn;
    context.Peer = connection.PeerAddress();
    connection.SetWake(&context.Wake, [this, &context] { FlushServerMessages(context); });
    connection.SetReadTimeout(OpeningTimeout);
    if (auto* tls = dynamic_cast<TTLSConnection*>(&connection))
        tls->Handshake(boost::asio::ssl::stream_base::server, OpeningTimeout);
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
    if (!record->IsValid() || !record->IsAuthenticated() || status == dssStopped || status == dssStopping)
        fConnections->Remove(record);
}

void TSocketServer::Opening(TServerConnectionContext& context) {
    TTCPConnection& connection = *context.Conn;
    connection.SetReadTimeout(OpeningTimeout);
    while (connection.InputSize() < SocketProtocolMagicSize)
        connection.FillInput();
    const QByteArray first(connection.InputData(), SocketProtocolMagicSize);
    const QString& peer = context.Peer;
    if (first == QByteArray(SocketProtocolMagic, SocketProtocolMagicSize)) {
        connection.ConsumeInput(SocketProtocolMagicSize);
        SetThreadName(u'A' + peer);
        Log()->LogInfo(Format("[%s] HANDSHAKE SOCKET", peer));
        connection.SetFrameLimits(TFrameLimits::BeforeLogin());
        connection.SetFrameBudget(fFrameBudget.get());
        TConnectionInfo info;
        ReadConnectionInfo(connection, info);
        TSocketServerConnectionHold hold;
        if (info.serverConnectionID != 0) {
            fConnections->GetByServerConnectionID(info.serverConnectionID, &hold);
            // An HTTP client's record is not a socket client's to continue.
            if (hold && hold->GetIsHTTP()) hold.Reset();
        }
        bool takeOverID = info.serverConnectionID != 0;
        if (!hold) {
            fConnections->Add(info.app, peer, &hold);
            if (takeOverID && fConnections->HasServerConnectionID(info.serverConnectionID)) takeOverID = false;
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
        // A reconnection may continue a login.
        if (record->IsAuthenticated()) connection.SetFrameLimits(TFrameLimits::AfterLogin());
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
        connection.SetFrameLimits(record->IsAuthenticated() ? TFrameLimits::AfterLogin()
                                                            : TFrameLimits::BeforeLogin());
    }
    if (!validAfter) connection.Disconnect(false);
}

// ---------------------------------------------------------------------------------------------
// HTTP

QString TSocketServer::RemoteAddress(const THTTPRequest& request, const QString& peer) const {
    const QString forwarded = request.RawHeaders.Values(u"X-Forwarded-For").trimmed();
    if (forwarded.isEmpty() || !fTrustedProxies.contains(peer)) return peer;
    // The rightmost address that is not one of the trusted proxies is the one they saw; what lies
    // left of it the client wrote itself.
    const QStringList hops = forwarded.split(u',', Qt::SkipEmptyParts);
    for (qsizetype i = hops.size() - 1; i >= 0; --i) {
        const QString hop = hops[i].trimmed();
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
    for (const THTTPCookie& cookie : request.Cookies) {
        if (cookie.Name != QLatin1String(SSessionCookieName)) continue;
        hasCookie = true;
        bool ok = false;
        const int64_t id = cookie.Value.toLongLong(&ok);
        if (!ok) throw EConvertError(Format("'%s' is not a valid integer value", cookie.Value));
        if (lookup(id)) break;
    }
    if (!hold && !hasCookie && request.SID() != 0) lookup(request.SID());
    if (!hold && !hasCookie && request.SID() == 0 && linked) hold = std::move(linked);
    if (!hold) {
        // A new record always starts with a fresh random id: a client must not choose the id that
        // another client will later be logged in under.
        fConnections->Add(QStringLiteral("web"), remoteIP, &hold);
        hold->SetIsHTTP(true);
        hold->SetComputer(QStringLiteral("Web"));
        hold->SetIPAddress(remoteIP);
        hold->SetClientConnectionID(request.CID());
    }
    TSocketServerConnection* record = hold.get();
    const QString& user = request.AuthUsername;
    const bool accepted = record->IsAuthenticated() &&
                          (user.isEmpty() || user == QLatin1String("anonymous") ||
                           (user == record->AuthenticatedUserName() &&
                            CryptPassword(request.AuthPassword) == record->AuthenticatedPassword()));
    if (!accepted) {
        THTTPRequest login(context.Conn.get());
        login.SetRequestID(LoginRequestID);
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

    THTTPRequest request(&connection);
    THTTPResponse response(&connection, &request, &fMimeTable);
    TRequestParser parser(request);
    parser.eager(false);
    parser.header_limit(MaxHeaderBytes);
    parser.body_limit(boost::optional<std::uint64_t>(uint64_t(std::max<int64_t>(fMaxRequestBodySize, 0))));
    const auto refuse = [&](int32_t status) {
        response.SetResponseNo(status);
        response.SetCloseConnection(true);
        response.WriteHeader();
        connection.Disconnect(false);
    };
    if (const boost::beast::error_code ec = Parse(parser, connection, true)) {
        if (parser.TooManyLines) {
            connection.Disconnect(false);
            throw ETransferError(QStringLiteral("Maximum number of line allowed exceeded"));
        }
        const int32_t status = StatusOfParseError(parser, ec);
        if (status == 0) {
            connection.Disconnect(false);
            throw ETransferError(QStringLiteral("Error in parsing command."));
        }
        refuse(status);
        return;
    }
    const bool https = context.TLS && context.LocalPort == fHttpsPort;
    request.RawHTTPCommand = parser.Method + u' ' + parser.Target + QStringLiteral(" HTTP/") +
                             QString::number(parser.Version / 10) + u'.' +
                             QString::number(parser.Version % 10);
    if (LogSettings().fConsole)
        Log()->LogInfo((https ? QStringLiteral("HTTPS ") : QStringLiteral("HTTP ")) + request.RawHTTPCommand);
    request.Version = QStringLiteral("HTTP/") + QString::number(parser.Version / 10) + u'.' +
                      QString::number(parser.Version % 10);
    request.VersionMajor = parser.Version / 10;
    request.VersionMinor = parser.Version % 10;
    response.ServerName = QStringLiteral("Quorvane");
    for (const QString& line : fWebResponseHeaders) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0) response.CustomHeaders.Add(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    request.ProcessHeaders();
    const QString remoteIP = RemoteAddress(request, context.Peer);
    request.RemoteIP = remoteIP;
    if (!context.Record()) SetThreadName(u'W' + remoteIP);

    if (!request.Connection.isEmpty()) {
        const bool http11 =
            request.VersionMajor > 1 || (request.VersionMajor == 1 && request.VersionMinor >= 1);
        if (http11 ? request.Connection.compare(QLatin1String("close"), Qt::CaseInsensitive) == 0
                   : request.Connection.compare(QLatin1String("keep-alive"), Qt::CaseInsensitive) != 0)
            response.SetCloseConnection(true);
    }

    QString method = parser.Method.toUpper();
    if (method == QLatin1String("POST")) {
        for (const char16_t* header : {u"X-HTTP-Method-Override", u"X-HTTP-Method", u"X-METHOD-OVERRIDE"}) {
            const QString overridden = request.RawHeaders.Values(QStringView(header)).trimmed();
            if (!overridden.isEmpty()) {
                method = overridden.toUpper();
                break;
            }
        }
    }
    request.Command = method;
    static const char* const commands[] = {"UNKNOWN", "HEAD",  "GET",     "POST", "DELETE",
                                           "PUT",     "TRACE", "OPTIONS", "PATCH"};
    request.CommandType = hcUnknown;
    for (size_t i = 0; i < std::size(commands); ++i)
        if (method.compare(QLatin1String(commands[i]), Qt::CaseInsensitive) == 0)
            request.CommandType = THTTPCommandType(i);

    const QString& target = parser.Target;
    const qsizetype question = target.indexOf(u'?');
    request.QueryParams = question < 0 ? QString() : target.mid(question + 1);
    request.URI = question < 0 ? target : target.left(question);
    if (target == QLatin1String("*")) {
        request.SetDocument(QStringLiteral("*"));
    } else {
        QString path = request.URI;
        if (path.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            path.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            const QUrl url(path);
            if (request.Host.isEmpty()) request.Host = url.authority();
            path = url.path(QUrl::FullyEncoded);
        }
        request.SetDocument(QUrl::fromPercentEncoding(path.toUtf8()));
    }

    // The header is complete: the checks before a body is read.
    if (request.VersionMajor > 1 || (request.VersionMajor == 1 && request.VersionMinor >= 1)) {
        if (!request.RawHeaders.Has(u"Host")) {
            refuse(400);
            return;
        }
        const QString expect = request.RawHeaders.Values(u"Expect").trimmed();
        if (connection.InputSize() == 0 && !expect.isEmpty()) {
            if (expect.compare(QLatin1String("100-continue"), Qt::CaseInsensitive) != 0) {
                refuse(417);
                return;
            }
            const QByteArray interim = request.Version.toLatin1() + " 100 Continue\r\n\r\n";
            connection.Write(interim.constData(), interim.size());
        }
    }
    const QString encoding = request.TransferEncoding.trimmed().toLower();
    if (encoding.isEmpty() || encoding == QLatin1String("identity")) {
        if (!request.RawHeaders.Has(u"Content-Length") &&
            (request.CommandType == hcPOST || request.CommandType == hcPUT)) {
            if (connection.InputSize() == 0) {
                const int32_t timeout = connection.ReadTimeout();
                connection.SetReadTimeout(1);
                try {
                    connection.FillInput();
                } catch (const EReadTimeout&) {
                }
                connection.SetReadTimeout(timeout);
            }
            if (connection.InputSize() > 0) {
                refuse(411);
                return;
            }
        }
    } else if (!encoding.contains(QLatin1String("chunked")) || !parser.chunked()) {
        refuse(400);
        return;
    }
    if (const boost::beast::error_code ec = Parse(parser, connection, false)) {
        refuse(ec == http::error::body_limit ? 413 : 400);
        return;
    }
    if (request.PostStream) request.PostStream->SetPosition(0);

    const QString mediaType = request.ContentType.section(u';', 0, 0).trimmed();
    const bool form =
        mediaType.compare(QLatin1String("application/x-www-form-urlencoded"), Qt::CaseInsensitive) == 0;
    if (form && request.PostStream) {
        request.FormParams = QString::fromLatin1(static_cast<const char*>(request.PostStream->Memory()),
                                                 qsizetype(request.PostStream->Size()));
        request.PostStream.reset();
    }
    if (!request.FormParams.isEmpty())
        request.UnparsedParams = request.QueryParams.isEmpty()
                                     ? request.FormParams
                                     : request.FormParams + u'&' + request.QueryParams;
    else
        request.UnparsedParams = request.QueryParams;
    request.DecodeAndSetParams(form ? request.UnparsedParams : request.QueryParams);
    for (const QString& header : request.RawHeaders.AllValues(u"Cookie"))
        for (const QString& piece : header.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype equals = piece.indexOf(u'=');
            THTTPCookie cookie;
            cookie.Name = (equals < 0 ? piece : piece.left(equals)).trimmed();
            cookie.Value = equals < 0 ? QString() : piece.mid(equals + 1).trimmed();
            if (!cookie.Name.isEmpty()) request.Cookies << cookie;
        }

    TSocketServerConnectionHold hold;
    try {
        const QString authorization = request.RawHeaders.Values(u"Authorization").trimmed();
        if (request.RawHeaders.Has(u"Authorization")) {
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
        } else {
            request.AuthUsername = QStringLiteral("anonymous");
        }
        request.ReadData();

        if (fHttpsPort != 0 && !fCert.isEmpty() && context.LocalPort == fHttpPort && !context.TLS &&
            request.rid() != AcmeChallengeRequestID) {
            QString location = QStringLiteral("https://") + HostWithoutPort(request.Host) + u':' +
                               QString::number(fHttpsPort) +
                               QString::fromLatin1(QUrl::toPercentEncoding(request.Document(), "/"));
            if (!request.QueryParams.isEmpty()) location += u'?' + request.QueryParams;
            response.Redirect(location);
        } else if (request.rid() == -1) {
            response.SetResponseNo(404);
            response.ContentType = QStringLiteral("application/json; charset=utf-8");
            response.ContentText = QuotedText(request.Document() + QStringLiteral(" is unknown request"));
        } else {
            hold = GetConnectionFromCookie(context, request, remoteIP);
            if (!hold) throw EHTTPAuthorizationError(QString::fromLatin1(SUnsupportedAuthorizationScheme));
            TSocketServerConnection* record = hold.get();
            TRecordLock lock(record);
            record->SetClientConnectionID(request.CID());
            record->IncBytesReceived(request.GetSize());
            switch (request.CommandType) {
            case hcGET:
            case hcPOST:
            case hcPUT:
                record->ProcessRequest(&request, &response);
                if (response.ResponseNo() == 200) {
                    response.TID = request.TID();
                    response.CID = record->GetClientConnectionID();
                    response.SID = record->GetServerConnectionID();
                    response.SetServerTime();
                    THTTPCookie cookie;
                    cookie.Name = QString::fromLatin1(SSessionCookieName);
                    cookie.Value = QString::number(record->GetServerConnectionID());
                    cookie.Path = QStringLiteral("/");
                    cookie.SameSite = QStringLiteral("Lax");
                    cookie.HttpOnly = true;
                    cookie.Secure = https;
                    response.Cookies() << cookie;
                    response.WriteData();
                }
                break;
            case hcOPTION:
                response.SetResponseNo(200);
                response.ContentText.clear();
                response.ContentType = QStringLiteral("text/plain; charset=utf-8");
                response.ContentLength = 0;
                break;
            default:
                break;
            }
        }
    } catch (const ESocketError&) {
        throw;
    } catch (const EHTTPAuthorizationError& e) {
        response.SetResponseNo(401);
        response.ContentType = QStringLiteral("application/json; charset=utf-8");
        response.ContentText = QuotedText(e.Message());
    } catch (const std::exception& e) {
        response.SetResponseNo(500);
        response.ContentType = QStringLiteral("application/json; charset=utf-8");
        response.ContentText = QuotedText(RequestErrorText(e));
    }
    if (!response.HeaderHasBeenWritten()) response.WriteHeader();
    if (!response.ContentText.isEmpty() || response.ContentStream()) response.WriteContent();
    if (hold) hold->IncBytesSent(response.GetSize());
    request.PostStream.reset();
    if (response.CloseConnection()) connection.Disconnect(false);
}
