// The client end of the socket protocol, for the client programs and for one server node talking to
// another.
#include "Communication/Socket.ClientConnection.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.Stream.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.SystemInfo.h"
#include "Common/Common.ThreadTimer.h"
#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.RequestIDs.h"
#include "Communication/Socket.ResponseWait.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

std::atomic<int32_t> SocketResponseTimeout{300000};
std::atomic<uint32_t> SocketKeepAliveInterval{60000};
std::atomic<uint32_t> SocketServerMessagesInterval{1000};

namespace {

const QString SConnectionClass = QString::fromLatin1(TSocketClientConnection::SClassName);
const QString STerminated =
    QStringLiteral("Your connection is forcibly terminated!\r\nPlease, contact your administrator!");
const QString SWaitingForAnswer =
    QStringLiteral("The connection is waiting for the server's answer to another request");
// Server messages are JSON objects written without a frame, so a "{" where a length would begin
// marks one; a frame of that length would exceed every frame limit.
constexpr char ServerMessageStart = '{';
// The TCP client's read time-out while it connects, and the socket's once it is connected.
constexpr int32_t ConnectReadTimeout = 6000;
constexpr int32_t ConnectedReadTimeout = 30000;
// The error code with which the server refuses a request of a connection it has invalidated.
const QString SInvalidatedConnectionCode = QStringLiteral("159");

// The refusal of an invalidated connection. Its code travels only inside an error's data lines;
// the server's frame answers with the message alone, so its text form is matched as well.
bool IsInvalidatedConnection(const Exception& AError) {
    static const QRegularExpression refusal(
        QStringLiteral("^User logged in on a different PC '[^\\r\\n]*' therefore this session is invalid!$"));
    const auto* error = dynamic_cast<const EBaseError*>(&AError);
    if (error && error->ErrorCode() == SInvalidatedConnectionCode) return true;
    return (!error || !error->Data()) && refusal.match(AError.Message().trimmed()).hasMatch();
}

// A random 32-bit number made non-negative, so that a JavaScript number and every signed reader hold
// it.
int64_t NewClientConnectionID() {
    std::random_device device;
    return int64_t(std::uniform_int_distribution<int32_t>(0, 2147483647)(device));
}

// The computer's IPv4 addresses other than loopback, in the order the system lists them.
QStringList LocalIPAddresses() {
    QStringList addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (ntohl(address->sin_addr.s_addr) >> 24 == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) addresses << QString::fromLatin1(text);
    }
    freeifaddrs(list);
    return addresses;
}

QString LastOf(const QStringList& AList) {
    return AList.isEmpty() ? QString() : AList.last();
}

bool IsLoopbackAddress(const QString& AAddress) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(AAddress.toStdString(), ec);
    return !ec && address.is_loopback();
}

// TCP keep-alive probes after 5 s of silence, one a second: a dead peer is noticed while a
// response is awaited without limit.
void SetSocketOptions(int ASocket) {
    const int on = 1;
    const int idle = 5;
    const int interval = 1;
    setsockopt(ASocket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(ASocket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    setsockopt(ASocket, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    setsockopt(ASocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The response's time-out setting: 0 (no limit) is a negative read time-out for the connection.
int32_t ResponseReadTimeout() {
    const int32_t timeout = SocketResponseTimeout.load();
    return timeout > 0 ? timeout : -1;
}

// An attempt fails (and may be made again on a new socket) when the socket broke; a response that
// did not come in time is not sent a second time.
bool IsRetriedSocketError(const std::exception& AError) {
    return dynamic_cast<const ESocketError*>(&AError) && !dynamic_cast<const EReadTimeout*>(&AError);
}

// Notes whether the peer wrote a TLS record: its header names a record type of the protocol and
// version 3.x. A peer that did is a TLS server, whichever version it offers and whatever alert it
// sent; a plain server closes, stays silent or answers bytes of another protocol.
void NoteTLSRecord(int AWritten, int, int AContentType, const void* ABuffer, size_t ALength, SSL*,
                   void* AArg) {
    if (AWritten || AContentType != SSL3_RT_HEADER || ALength < 3) return;
    const auto* header = static_cast<const unsigned char*>(ABuffer);
    if (header[0] >= SSL3_RT_CHANGE_CIPHER_SPEC && header[0] <= SSL3_RT_APPLICATION_DATA && header[1] == 3)
        *static_cast<bool*>(AArg) = true;
}

// The main thread's waits for the server and what it shows meanwhile (Socket.ResponseWait.h).
TResponseWaitHooks& WaitHooks() {
    static TResponseWaitHooks hooks;
    return hooks;
}
std::atomic<bool> gMainThreadWaits{false};
constexpr int kWaitStep = 100;

// One wait of the main thread: the hooks are told of it every step; Done when it was told.
class TShownWait {
public:
    TShownWait() : fStart(std::chrono::steady_clock::now()) { gMainThreadWaits = true; }
    ~TShownWait() {
        gMainThreadWaits = false;
        if (fTold && WaitHooks().Done) WaitHooks().Done();
    }
    TShownWait(const TShownWait&) = delete;
    TShownWait& operator=(const TShownWait&) = delete;
    int64_t Waited() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - fStart).count();
    }
    void Step() {
        fTold = true;
        if (WaitHooks().Waiting) WaitHooks().Waiting(Waited());
    }

private:
    std::chrono::steady_clock::time_point fStart;
    bool fTold = false;
};

bool ShowsWaits() { return (WaitHooks().Waiting || WaitHooks().Done) && TMainThread::IsMainThread(); }

// The descriptor a response comes on and whether bytes of it are here already (decrypted by the TLS
// layer); -1 for a connection of another kind.
int WaitDescriptor(TTCPConnection& AConnection, bool& AHere) {
    AHere = false;
    if (auto* plain = dynamic_cast<TSocketConnection*>(&AConnection)) return plain->Socket().native_handle();
    if (auto* tls = dynamic_cast<TTLSConnection*>(&AConnection)) {
        AHere = SSL_pending(tls->NativeHandle()) > 0;
        return tls->Descriptor();
    }
    return -1;
}

// The main thread's wait for the first bytes of a response, shown through the hooks: until the
// socket has bytes (the read then finds them at once), or the response's time-out has passed.
void ShownResponseWait(TTCPConnection& AConnection, int32_t ATimeout) {
    if (!ShowsWaits() || AConnection.InputSize() > 0) return;
    bool here = false;
    const int descriptor = WaitDescriptor(AConnection, here);
    if (here || descriptor < 0) return;
    TShownWait wait;
    for (;;) {
        const int64_t left = ATimeout > 0 ? ATimeout - wait.Waited() : kWaitStep;
        if (left <= 0) throw EReadTimeout(QString::fromLatin1(SReadTimedOut));
        pollfd events{descriptor, POLLIN, 0};
        if (::poll(&events, 1, int(std::min<int64_t>(kWaitStep, left))) != 0) return;
        try {
            wait.Step();
        } catch (...) {
            // The response would come to a request nobody waits for: the socket goes, and the next
            // request opens a new one.
            AConnection.Disconnect(false);
            throw;
        }
    }
}

} // namespace

void SetResponseWaitHooks(TResponseWaitHooks AHooks) { WaitHooks() = std::move(AHooks); }

bool ResponseWaitActive() { return gMainThreadWaits.load(); }

bool MayConnectUnencrypted(bool APeerSpeaksTLS, bool ALoopbackPeer, bool AAllowUnencrypted,
                           bool ARequireEncryption) {
    if (APeerSpeaksTLS || ARequireEncryption) return false;
    return ALoopbackPeer || AAllowUnencrypted;
}

namespace {

// The system's trusted certificates read into one store, which every TLS context shares from its
// making on, while the reader may still be filling it. The reading starts when asked for ahead, or
// else when the first peer's chain is checked.
struct TTrustedCertificates {
    std::mutex Lock;
    std::thread Reader;
    X509_STORE* Store = nullptr;
    bool Started = false;
    ~TTrustedCertificates() {
        if (Reader.joinable()) Reader.join();
        X509_STORE_free(Store);
    }
    // The store made, still empty, unless there is one; under Lock.
    void Prepare() {
        if (!Store) Store = X509_STORE_new();
    }
};

TTrustedCertificates& TrustedCertificates() {
    static TTrustedCertificates certificates;
    return certificates;
}

// A default path that cannot be read leaves the store as a context's own reading would.
void Fill(X509_STORE* AStore) { X509_STORE_set_default_paths(AStore); }

// Returns once the shared store is whole: at once when it is, after the reader when it reads, after
// reading it here when nobody has begun to (or when there is none).
void WaitForTrustedCertificates() {
    TTrustedCertificates& certificates = TrustedCertificates();
    const std::lock_guard guard(certificates.Lock);
    if (certificates.Reader.joinable()) certificates.Reader.join();
    if (certificates.Store && !certificates.Started) {
        certificates.Started = true;
        Fill(certificates.Store);
    }
}

// The shared store with a reference for the caller, or null when none was prepared: the caller's
// context then reads its own. It may not be whole yet: nothing may read it before
// WaitForTrustedCertificates returned.
X509_STORE* ShareTrustedCertificates() {
    TTrustedCertificates& certificates = TrustedCertificates();
    const std::lock_guard guard(certificates.Lock);
    if (certificates.Store) X509_STORE_up_ref(certificates.Store);
    return certificates.Store;
}

// Checks a peer's chain once the shared certificates are whole: a peer that does not speak TLS (a
// plain server, which a login tries TLS on first) sends no chain and never waits for them.
int VerifyOnceTrustedCertificatesAreRead(X509_STORE_CTX* AChain, void*) {
    WaitForTrustedCertificates();
    return X509_verify_cert(AChain);
}

} // namespace

void TSocketClientConnection::PrepareTrustedCertificates() {
    TTrustedCertificates& certificates = TrustedCertificates();
    const std::lock_guard guard(certificates.Lock);
    certificates.Prepare();
}

void TSocketClientConnection::ReadTrustedCertificatesAhead() {
    TTrustedCertificates& certificates = TrustedCertificates();
    const std::lock_guard guard(certificates.Lock);
    certificates.Prepare();
    if (certificates.Started || !certificates.Store) return;
    certificates.Started = true;
    certificates.Reader = std::thread([store = certificates.Store] { Fill(store); });
}

struct TSocketClientConnection::TIO {
    boost::asio::io_context Context;
    std::unique_ptr<boost::asio::ssl::context> TLS;
};

TSocketClientConnection::TSocketClientConnection()
    : fIO(std::make_unique<TIO>()), fClientConnectionID(NewClientConnectionID()),
      fAlive(std::make_shared<TSocketClientConnection*>(this)) {}

TSocketClientConnection::~TSocketClientConnection() {
    fAlive.reset();
    fKeepAlive = false;
    fEnableServerMessages = false;
    fKeepAliveTimer.reset();
    fServerMessagesTimer.reset();
    Disconnect();
}

// ---------------------------------------------------------------------------------------------
// The socket

bool TSocketClientConnection::Connected() {
    try {
        const std::lock_guard guard(fSocketLock);
        return fTCPConnection && fTCPConnection->Connected();
    } catch (...) {
        return false;
    }
}

TTCPConnection* TSocketClientConnection::TCPSocket() {
    const std::lock_guard guard(fSocketLock);
    return fTCPConnection.get();
}

void TSocketClientConnection::OnDisconnected(TSocketClientConnection*) {
    if (fOnDisConnect) fOnDisConnect(this);
}

void TSocketClientConnection::Disconnect() {
    bool wasConnected = false;
    {
        const std::lock_guard guard(fSocketLock);
        if (fTCPConnection && fTCPConnection->Connected()) {
            wasConnected = true;
            try {
                fTCPConnection->Disconnect(true);
            } catch (...) { // NOLINT(bugprone-empty-catch): a socket that fails to close is closed
            }
        }
    }
    fServerConnectionID = 0;
    if (wasConnected) OnDisconnected(this);
}

std::unique_ptr<TTCPConnection> TSocketClientConnection::OpenTLS(const QString& AAddressOfPeer,
                                                                 bool& ALoopback) {
    if (!fIO->TLS) {
        namespace ssl = boost::asio::ssl;
        auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                             ssl::context::no_sslv3);
        // A server entry's own trusted file goes into a store of the context's own, so that it
        // trusts for that entry alone.
        X509_STORE* ahead = fTrustedCertificateFile.isEmpty() ? ShareTrustedCertificates() : nullptr;
        if (ahead) {
            SSL_CTX_set_cert_store(context->native_handle(), ahead);
            SSL_CTX_set_cert_verify_callback(context->native_handle(), VerifyOnceTrustedCertificatesAreRead, nullptr);
        } else {
            context->set_default_verify_paths();
        }
        if (!fTrustedCertificateFile.isEmpty()) {
            boost::system::error_code ec;
            context->load_verify_file(QFile::encodeName(fTrustedCertificateFile).toStdString(), ec);
            if (ec)
                throw Exception(Format("The trusted certificate file '%s' cannot be read: %s",
                                       fTrustedCertificateFile, QString::fromStdString(ec.message())));
        }
        context->set_verify_mode(ssl::verify_peer);
        fIO->TLS = std::move(context);
    }
    std::unique_ptr<TSocketConnection> plain =
        TSocketConnection::Connect(fIO->Context, AAddressOfPeer, static_cast<uint16_t>(fPort));
    ALoopback = IsLoopbackAddress(plain->PeerAddress());
    SetSocketOptions(plain->Socket().native_handle());
    auto connection = std::make_unique<TTLSConnection>(std::move(plain->Socket()), *fIO->TLS);
    SSL* ssl = connection->NativeHandle();
    const QByteArray name = fHost.toUtf8();
    // The peer must be the host that was asked for: its name, or its address when the host is one.
    boost::system::error_code notAnAddress;
    boost::asio::ip::make_address(fHost.toStdString(), notAnAddress);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (!notAnAddress) {
        X509_VERIFY_PARAM_set1_ip_asc(param, name.constData());
    } else {
        SSL_set_tlsext_host_name(ssl, name.constData());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, name.constData(), size_t(name.size()));
    }
    bool peerSpeaksTLS = false;
    SSL_set_msg_callback(ssl, NoteTLSRecord);
    SSL_set_msg_callback_arg(ssl, &peerSpeaksTLS);
    // The flag lives only as long as the handshake.
    const TScopeGuard stopNoting([ssl] { SSL_set_msg_callback(ssl, nullptr); });
    try {
        connection->Handshake(boost::asio::ssl::stream_base::client, ConnectReadTimeout);
    } catch (const ESocketError& e) {
        const long verified = SSL_get_verify_result(ssl);
        if (verified != X509_V_OK)
            throw ETLSError(Format("The certificate of %s:%d is not trusted: %s", fHost, fPort,
                                   QString::fromLatin1(X509_verify_cert_error_string(verified))),
                            true, true);
        throw ETLSError(Format("TLS handshake with %s:%d failed: %s", fHost, fPort, e.Message()), false,
                        peerSpeaksTLS);
    }
    return connection;
}

void TSocketClientConnection::OpenSocket(TOpenMode AMode) {
    std::unique_ptr<TTCPConnection> connection;
    const bool tls = AMode == TOpenMode::Connect || fUsingSSL;
    if (tls) {
        bool loopback = false;
        try {
            connection = OpenTLS(fHost, loopback);
            fUsingSSL = true;
        } catch (const ETLSError& e) {
            if (AMode == TOpenMode::Reconnect ||
                !MayConnectUnencrypted(e.PeerSpeaksTLS, loopback, fAllowUnencrypted, fRequireEncryption))
                throw;
            if (!loopback)
                Log()->LogInfo(Format("Connecting to %s:%d without encryption, as its server entry allows",
                                      fHost, fPort));
        }
    }
    if (!connection) {
        auto plain = TSocketConnection::Connect(fIO->Context, fHost, static_cast<uint16_t>(fPort));
        SetSocketOptions(plain->Socket().native_handle());
        connection = std::move(plain);
        fUsingSSL = false;
    }
    connection->SetReadTimeout(ConnectedReadTimeout);
    std::unique_ptr<TTCPConnection> previous;
    {
        const std::lock_guard guard(fSocketLock);
        previous = std::move(fTCPConnection);
        fTCPConnection = std::move(connection);
    }
}

void TSocketClientConnection::ExchangeConnectionInfo(TConnectionReason AReason) {
    TConnectionInfo info;
    info.clientConnectionID = fClientConnectionID;
    info.serverConnectionID = AReason == crConnect ? 0 : fServerConnectionID.load();
    info.app = fApplicationType;
    info.MACAddress = LastOf(GetMACAddresses());
    info.computer = Environment().fComputer;
    info.IPAddress = LastOf(LocalIPAddresses());
    info.os = QSysInfo::prettyProductName();
    info.reason = AReason;
    info.lastConnected = fLastConnected;
    TTCPConnection& connection = *fTCPConnection;
    WriteConnectionOpening(connection, info);
    ReadConnectionInfo(connection, info, MaxConnectionInfoSize,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectedReadTimeout));
    if (info.refused)
        throw EClientError(SConnectionClass, QStringLiteral("ExchangeConnectionInfo"), -1, esError,
                           info.refusedReason);
    fClientConnectionID = info.clientConnectionID;
    fServerConnectionID = info.serverConnectionID;
    fLastConnected = info.lastConnected;
}

void TSocketClientConnection::Connect() {
    {
        const std::lock_guard lock(fRequestSync);
        fTerminated = false;
        fServerConnectionID = 0;
        try {
            OpenSocket(TOpenMode::Connect);
            ExchangeConnectionInfo(crConnect);
        } catch (const ESocketError&) {
            throw Exception(Format("Server '%s' is not accessable!", fHost));
        }
    }
    OnConnected(this);
    if (fOnConnect) fOnConnect(this);
    ApplyTimers();
}

void TSocketClientConnection::Reconnect() {
    if (TTCPConnection* connection = fTCPConnection.get()) {
        try {
            connection->Disconnect(true);
        } catch (...) { // NOLINT(bugprone-empty-catch): the old socket is given up either way
        }
    }
    try {
        OpenSocket(TOpenMode::Reconnect);
        ExchangeConnectionInfo(crReconnect);
    } catch (const ESocketError&) {
        throw EClientError(SConnectionClass, QStringLiteral("Reconnect"), -1, esError,
                           QStringLiteral("Server '%s' is not available!"), fHost);
    }
    if (!fOnReconnect) return;
    fReconnecting = true;
    const TScopeGuard done([this] { fReconnecting = false; });
    fOnReconnect(this);
}

// ---------------------------------------------------------------------------------------------
// Requests

void TSocketClientConnection::RaiseNotAvailable(const char* AMethod) {
    throw EClientError(SConnectionClass, QLatin1String(AMethod), -1, esError,
                       QStringLiteral("Server %s:%d is not available!"), fHost, fPort);
}

void TSocketClientConnection::Exchange(TSocketRequest& ARequest, TSocketResponse& AResponse) {
    TTCPConnection* connection = fTCPConnection.get();
    if (!connection) throw ENotConnected(QString::fromLatin1(SNotConnected));
    ARequest.SetConnection(connection);
    AResponse.SetConnection(connection);
    InternalProcessServerMessages();
    const TDateTime now = NowUTC();
    fServerTimeStart = now;
    AResponse.SetTime(now);
    ARequest.SetCID(fClientConnectionID);
    ARequest.SetSID(fServerConnectionID.load());
    ARequest.Send();
    ShownResponseWait(*connection, ResponseReadTimeout());
    InternalProcessServerMessages(true);
    AResponse.Receive(ResponseReadTimeout());
    fServerTime = AResponse.Time();
    CheckRequestResults(*AResponse.GetResults());
}

bool TSocketClientConnection::PostLocked(TSocketRequest& ARequest, TSocketResponse& AResponse, bool ARetry) {
    const bool retry = ARetry && !fReconnecting;
    for (int attempt = 1;; ++attempt) {
        try {
            Exchange(ARequest, AResponse);
            return true;
        } catch (const std::exception& e) {
            if (!IsRetriedSocketError(e)) throw;
        }
        if (retry) Reconnect();
        // Two attempts that both met a broken socket: the server is not there for this request.
        if (!Connected() || attempt >= 2) RaiseNotAvailable("PostRequest");
    }
}

bool TSocketClientConnection::PostRequest(TSocketRequest& ARequest, TSocketResponse& AResponse, bool ALock,
                                          bool ARetry) {
    if (fTerminated)
        throw EClientError(SConnectionClass, QStringLiteral("PostRequest"), -1, esWarning, STerminated);
    std::unique_lock lock(fRequestSync, std::defer_lock);
    if (ShowsWaits()) {
        if (ResponseWaitActive())
            throw EClientError(SConnectionClass, QStringLiteral("PostRequest"), -1, esWarning, SWaitingForAnswer);
        // Another thread's request holds the connection: its wait is shown as this one's.
        if (ALock && !lock.try_lock()) {
            TShownWait wait;
            while (!lock.try_lock()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStep));
                wait.Step();
            }
        }
    } else if (ALock) {
        lock.lock();
    }
    try {
        return PostLocked(ARequest, AResponse, ARetry);
    } catch (const Exception& e) {
        if (!IsInvalidatedConnection(e)) throw;
        fTerminated = true;
        if (fOnServerMessage) {
            const auto* error = dynamic_cast<const EBaseError*>(&e);
            const QString text = error && error->Data() ? error->Description() : e.Message().trimmed();
            const TRef<TServerMessage> message = MakeRef<TServerMessage>(ServerMessageSessionEnded, text);
            fOnServerMessage(this, message.get());
        }
        throw EAbort(QStringLiteral("Operation aborted"));
    }
}

bool TSocketClientConnection::PostRequest(int32_t ARequestID, IParameters* AParams, IParameters* AResults,
                                          TStream* AStream, bool AEncoded, int64_t ATransactionID,
                                          bool ALock) {
    const TRef<ISessionDiagnostics> diagnostics = Diagnostics();
    TSocketRequest request(nullptr, diagnostics.get());
    TSocketResponse response(nullptr, diagnostics.get());
    request.SetRid(ARequestID);
    request.SetTID(ATransactionID);
    request.SetCID(fClientConnectionID);
    request.SetSID(fServerConnectionID.load());
    if (AParams)
        for (int32_t i = 0; i < AParams->Count(); ++i) {
            const TRef<IParameter> param = AParams->Get(i);
            request.AddParam(param->GetName(), param->GetValue());
        }
    // The path is settled before anything is sent: an id without a row fails here.
    (void)request.GetRequest();
    if (AStream)
        request.GetData()->Add(AStream, AEncoded, false, QString(), QString(), QString(), false,
                               QStringLiteral("memory"));
    const bool result = PostRequest(request, response, ALock, true);
    if (AResults) {
        TParameters& results = *response.GetResults();
        for (int32_t i = 0; i < results.Count(); ++i)
            AResults->Add(results.Parameter(i)->GetName(), results.Parameter(i)->GetValue());
    }
    return result;
}

TDateTime TSocketClientConnection::GetServerTime() const {
    const double start = fServerTimeStart.load(std::memory_order_relaxed);
    return fServerTime.load(std::memory_order_relaxed) + (NowUTC() - start);
}

TRef<ISessionDiagnostics> TSocketClientConnection::Diagnostics() const {
    const std::lock_guard guard(fDiagnosticsLock);
    return fDiagnostics;
}

void TSocketClientConnection::SetDiagnostics(ISessionDiagnostics* AValue) {
    const std::lock_guard guard(fDiagnosticsLock);
    fDiagnostics = TRef<ISessionDiagnostics>(AValue);
}

// ---------------------------------------------------------------------------------------------
// Server messages

void TSocketClientConnection::HandServerMessage(const QByteArray& AText) {
    const TRef<TServerMessage> message = MakeRef<TServerMessage>();
    message->FromString(QString::fromUtf8(AText));
    if (message->Type() == ServerMessageSessionEnded) {
        fTerminated = true;
        // The request lock is held here, and a timer's handler takes that lock while its timer's
        // own is held: the keep-alive timer goes once the lock is free.
        if (fKeepAlive.exchange(false)) QueueTimersUpdate();
    }
    if (fOnServerMessage) fOnServerMessage(this, message.get());
}

void TSocketClientConnection::FillWaitingInput() {
    TTCPConnection& connection = *fTCPConnection;
    const int32_t timeout = connection.ReadTimeout();
    connection.SetReadTimeout(1);
    const TScopeGuard restore([&] { connection.SetReadTimeout(timeout); });
    try {
        connection.FillInput();
    } catch (const EReadTimeout&) { // NOLINT(bugprone-empty-catch): nothing waits
    }
}

void TSocketClientConnection::InternalProcessServerMessages(bool AAwaitResponse) {
    TTCPConnection* connection = fTCPConnection.get();
    if (!connection) return;
    if (!AAwaitResponse && fTerminated) return;
    for (;;) {
        if (AAwaitResponse && connection->InputSize() == 0) {
            connection->SetReadTimeout(ResponseReadTimeout());
            connection->FillInput();
        }
        if (connection->InputSize() == 0 || connection->InputData()[0] != ServerMessageStart) return;
        // Each text is one message, however many one read brought.
        connection->SetReadTimeout(ConnectedReadTimeout);
        HandServerMessage(ReadJSONText(*connection, connection->FrameLimits().MaxMemoryFrame));
        if (!AAwaitResponse && fTerminated) return;
    }
}

void TSocketClientConnection::ProcessServerMessages() {
    // Reached from the events that a shown wait runs: the waiting request holds the connection, and
    // the messages come with its answer.
    if (ShowsWaits() && ResponseWaitActive()) return;
    const std::lock_guard lock(fRequestSync);
    try {
        if (!Connected()) return;
        FillWaitingInput();
        InternalProcessServerMessages();
    } catch (const ESocketError&) { // NOLINT(bugprone-empty-catch): the next request reconnects
    }
}

// ---------------------------------------------------------------------------------------------
// Timers

void TSocketClientConnection::SetKeepAlive(bool AValue) {
    if (fKeepAlive.exchange(AValue) != AValue && Connected()) ApplyTimers();
}

void TSocketClientConnection::SetEnableServerMessages(bool AValue) {
    if (fEnableServerMessages.exchange(AValue) != AValue && Connected()) ApplyTimers();
}

void TSocketClientConnection::ApplyTimers() {
    if (TMainThread::IsMainThread()) {
        UpdateTimers();
        return;
    }
    // A thread that holds the request lock must not wait for the main thread, which may be waiting
    // for that lock in a timer's handler: the timers change there, later.
    QueueTimersUpdate();
}

void TSocketClientConnection::QueueTimersUpdate() {
    TMainThread::Queue([alive = std::weak_ptr<TSocketClientConnection*>(fAlive)] {
        if (const auto self = alive.lock()) (*self)->UpdateTimers();
    });
}

void TSocketClientConnection::UpdateTimers() {
    const auto update = [](std::unique_ptr<TThreadTimer>& ATimer, bool AWanted, uint32_t AInterval,
                           std::function<void()> AHandler) {
        if (!AWanted) {
            ATimer.reset();
            return;
        }
        if (ATimer) return;
        ATimer = std::make_unique<TThreadTimer>();
        ATimer->SetInterval(AInterval);
        ATimer->SetCheckInterval(int32_t(std::min<uint32_t>(AInterval, 100)));
        ATimer->SetOnTimer([handler = std::move(AHandler)](TThreadTimer*) { handler(); });
        ATimer->SetEnabled(true);
    };
    update(fKeepAliveTimer, fKeepAlive, SocketKeepAliveInterval.load(), [this] { OnKeepAliveTimer(); });
    update(fServerMessagesTimer, fEnableServerMessages, SocketServerMessagesInterval.load(),
           [this] { OnServerMessagesTimer(); });
}

void TSocketClientConnection::OnKeepAliveTimer() {
    if (fServerConnectionID.load() == 0 || !fKeepAlive) return;
    try {
        PostRequest(RequestID::KeepAlive, nullptr, nullptr, nullptr, false, 0, true);
    } catch (...) { // NOLINT(bugprone-empty-catch): the next period tries again
    }
}

void TSocketClientConnection::OnServerMessagesTimer() {
    try {
        ProcessServerMessages();
    } catch (...) { // NOLINT(bugprone-empty-catch): the next period polls again
    }
}
