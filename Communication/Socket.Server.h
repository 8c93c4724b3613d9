// The server's network endpoint: up to three listening ports (the socket protocol, plain HTTP and
// HTTPS), TLS where a certificate is loaded, one thread per accepted connection, the sniffing of the
// first bytes that tells the socket protocol from HTTP, the request loop of the socket protocol and
// the HTTP front end, and the queue through which server messages reach socket clients.
#pragma once

#include "Common/Common.Exception.h"
#include "Communication/Socket.Request.h"
#include "Communication/Socket.ServerConnection.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

enum TDocServerStatus : uint8_t { dssStopped, dssRunning, dssPaused, dssStopping };

// A failed HTTP authorization: an unknown scheme, an expired token or a login that did not succeed.
// Answered with 401.
QV_BASE_ERROR(EHTTPAuthorizationError, EBaseError)

inline constexpr const char* SUnsupportedAuthorizationScheme = "Unsupported authorization scheme.";
inline constexpr const char* SAuthenticationTokenExpired = "Authentication token has expired.";
inline constexpr const char* SWrongCredentials = "You entered the wrong password or user name!";
inline constexpr const char* SSessionCookieName = "IDHTTPSESSIONID";

// Basic credentials: Base64 of "user:password" (no ":" gives the whole text as user name).
void ParseBasicAuthentication(const QString& credentials, QString& user, QString& password);
// A login token: one the server issued gives its user and itself as the password (the login checks
// it); an encrypted one of the older form is valid for that many minutes. False when it is neither
// or stale.
bool ParseBearerAuthentication(const QString& token, int32_t validity, QString& user, QString& password);

class TServerConnectionContext;
class TTCPConnection;
struct THTTPExchange;
class TFrameBudget;

// Lock order, for every lock of the socket layer: a connection record's exclusive lock, then the
// record list's lock, then the server's list of live connections (its contexts), then one
// connection's push queue, and last a connection's link to its record (TSocketContext) and the
// frame budget's list of reserves. A thread that holds a later lock never waits for an earlier one.
class TSocketServer {
public:
    explicit TSocketServer(TSocketServerConnectionClass AConnectionClass);
    virtual ~TSocketServer();
    TSocketServer(const TSocketServer&) = delete;
    TSocketServer& operator=(const TSocketServer&) = delete;

    // Loads TLS, binds the ports and listens. A port that cannot be bound raises ESocketError and
    // leaves the server stopped.
    virtual void Start();
    // Closes the listeners and drops every connection; Resume listens again as before.
    virtual void Pause();
    virtual void Resume();
    // Every record invalid, listeners and connections closed, connection threads ended. Idle
    // connections close at once; those with a request in hand get the stop's answer wait to answer.
    virtual void Stop();
    virtual void Restart();
    // The class name in the errors the server raises.
    virtual QString ClassName() const { return QStringLiteral("TSocketServer"); }

    uint16_t Port() const noexcept { return fPort; }
    // Raises while the server runs.
    void SetPort(uint16_t value);
    uint16_t HttpPort() const noexcept { return fHttpPort; }
    void SetHttpPort(uint16_t value) noexcept { fHttpPort = value; }
    uint16_t HttpsPort() const noexcept { return fHttpsPort; }
    void SetHttpsPort(uint16_t value) noexcept { fHttpsPort = value; }
    // Lines "Name: value" added to every HTTP response.
    const QStringList& WebResponseHeaders() const noexcept { return fWebResponseHeaders; }
    void SetWebResponseHeaders(const QStringList& value);
    // The lines joined by ";", as the configuration holds them.
    void SetWebResponseHeadersText(const QString& text);
    TDocServerStatus Status() const noexcept { return fStatus.load(std::memory_order_acquire); }
    // Minutes without a request after which a record expires (less 5 seconds).
    int64_t IdleConnectionTimeout() const noexcept { return fConnections->IdleConnectionTimeout(); }
    void SetIdleConnectionTimeout(int64_t minutes) noexcept {
        fConnections->SetIdleConnectionTimeout(minutes);
    }
    TSocketServerConnections& Connections() noexcept { return *fConnections; }
    // The most records one peer address may hold (0: no cap); over it, the peer's oldest record
    // that is not logged in goes.
    int32_t MaxRecordsPerPeer() const noexcept { return fConnections->MaxRecordsPerPeer(); }
    void SetMaxRecordsPerPeer(int32_t value) noexcept { fConnections->SetMaxRecordsPerPeer(value); }
    // Milliseconds between two sweeps of the expired records; read when the server starts.
    int32_t RecordSweepInterval() const noexcept { return fRecordSweepInterval; }
    void SetRecordSweepInterval(int32_t value) noexcept { fRecordSweepInterval = std::max(value, 10); }
    // The bytes that the frames of all socket connections may hold in memory while they arrive;
    // a frame past it is refused and its connection closed.
    int64_t MaxFramesInFlight() const noexcept;
    void SetMaxFramesInFlight(int64_t value) noexcept;
    const TFrameBudget& FrameBudget() const noexcept { return *fFrameBudget; }
    const TMimeTable& MimeTable() const noexcept { return fMimeTable; }

    // Certificate files (relative paths are taken from the program folder) and the key's password;
    // the setters raise while the server runs.
    const QString& Cert() const noexcept { return fCert; }
    void SetCert(const QString& value);
    const QString& CertKey() const noexcept { return fCertKey; }
    void SetCertKey(const QString& value);
    const QString& CertPassword() const noexcept { return fCertPassword; }
    void SetCertPassword(const QString& value);
    const QString& RootCert() const noexcept { return fRootCert; }
    void SetRootCert(const QString& value);
    // Minutes a Bearer login token stays valid; at least 1.
    // Milliseconds a stop waits for the requests in hand to answer before it closes their
    // connections; 0 (none) by default.
    void SetStopAnswerWait(int32_t milliseconds) noexcept { fStopAnswerWait = std::max(milliseconds, 0); }
    int32_t AuthTokenTimeout() const noexcept { return fAuthTokenTimeout; }
    void SetAuthTokenTimeout(int32_t value) noexcept { fAuthTokenTimeout = std::max(value, 1); }

    // The peers whose "X-Forwarded-For" names the client: proxies in front of the server. Any
    // other peer could name any address, so its own address counts. Loopback by default.
    const QStringList& TrustedProxies() const noexcept { return fTrustedProxies; }
    void SetTrustedProxies(const QStringList& value) { fTrustedProxies = value; }
    // The largest HTTP request body read into memory; a larger one is refused with 413 before it
    // is read.
    // A request that names no login (neither credentials nor the cookie of a logged-in record)
    // brings at most 1 MiB, or this when it is smaller.
    int64_t MaxRequestBodySize() const noexcept { return fMaxRequestBodySize; }
    void SetMaxRequestBodySize(int64_t value) noexcept { fMaxRequestBodySize = value; }
    // Milliseconds an HTTP request body may take before its bytes must keep up 64 KiB/s; past that
    // the connection is closed.
    int32_t HTTPBodyTimeout() const noexcept { return fHTTPBodyTimeout; }
    void SetHTTPBodyTimeout(int32_t milliseconds) noexcept { fHTTPBodyTimeout = std::max(milliseconds, 1); }

    // Milliseconds from accepting a connection until its opening (TLS handshake, the first bytes and
    // the connection info) must be complete, however slowly the bytes come; the read time-out
    // alone would restart with every byte.
    int32_t OpeningDeadline() const noexcept { return fOpeningDeadline; }
    void SetOpeningDeadline(int32_t milliseconds) noexcept { fOpeningDeadline = std::max(milliseconds, 1); }
    // Milliseconds within which an HTTP request's line and header must be complete, from the
    // connection's start for its first request and from the first byte for a later one.
    int32_t HTTPHeaderDeadline() const noexcept { return fHTTPHeaderDeadline; }
    void SetHTTPHeaderDeadline(int32_t milliseconds) noexcept {
        fHTTPHeaderDeadline = std::max(milliseconds, 1);
    }
    // The most connections served at once, in all and from one peer address; a connection beyond
    // either is closed as it is accepted, with a line in the log. 0 sets no limit.
    int32_t MaxConnections() const noexcept { return fMaxConnections.load(std::memory_order_relaxed); }
    void SetMaxConnections(int32_t value) noexcept {
        fMaxConnections.store(std::max(value, 0), std::memory_order_relaxed);
    }
    int32_t MaxConnectionsPerPeer() const noexcept {
        return fMaxConnectionsPerPeer.load(std::memory_order_relaxed);
    }
    void SetMaxConnectionsPerPeer(int32_t value) noexcept {
        fMaxConnectionsPerPeer.store(std::max(value, 0), std::memory_order_relaxed);
    }
    // Connections that have not logged in under a name (anonymous does not count) are capped on
    // their own, well below the caps above, so that a login always finds a slot: beyond the cap
    // per address a new one is closed as it is accepted; at the cap of all of them the oldest one
    // of the address that holds the most makes room, unless the newcomer's address holds as many.
    // 0 sets no limit.
    int32_t MaxPreLoginConnections() const noexcept {
        return fMaxPreLoginConnections.load(std::memory_order_relaxed);
    }
    void SetMaxPreLoginConnections(int32_t value) noexcept {
        fMaxPreLoginConnections.store(std::max(value, 0), std::memory_order_relaxed);
    }
    int32_t MaxPreLoginConnectionsPerPeer() const noexcept {
        return fMaxPreLoginConnectionsPerPeer.load(std::memory_order_relaxed);
    }
    void SetMaxPreLoginConnectionsPerPeer(int32_t value) noexcept {
        fMaxPreLoginConnectionsPerPeer.store(std::max(value, 0), std::memory_order_relaxed);
    }
    // Milliseconds from accepting a connection until it must have logged in under a name; then it
    // is closed (a request in hand answers first). Requests before the login, keep-alives among
    // them, do not extend it.
    int32_t LoginGrace() const noexcept { return fLoginGrace.load(std::memory_order_relaxed); }
    void SetLoginGrace(int32_t milliseconds) noexcept {
        fLoginGrace.store(std::max(milliseconds, 1), std::memory_order_relaxed);
    }
    // The connections served now, and those of them that have not logged in.
    int32_t ConnectionCount();
    int32_t PreLoginConnectionCount();

    // One line "MIME: <extension>=<type>" per entry of the MIME table, for a program that traces it.
    QStringList MimeTrace() const;

    // Whether TLS is loaded (a certificate and its key were read).
    bool TLSLoaded() const noexcept;
    // The port the socket protocol listens on: Port, or the port the system chose for Port 0.
    uint16_t BoundSocketPort() const noexcept { return fBoundSocketPort; }
    // Every port listened on.
    std::vector<uint16_t> BoundPorts() const;

    // The computer names of all records but that one, each once, joined by ", ".
    QString GetAllOtherGranteeSessionLogins(TSocketServerConnection* ARecord);

    // Queues a server message (its UTF-8 JSON text) for the socket connection that serves the
    // record; it is written under the record's lock, between responses. False when the record has
    // no socket connection now. The calling thread never waits for the connection: over plain TCP
    // it writes what the socket takes at once when the record is free, and leaves the rest (and
    // everything while the record is busy, and over TLS) to the connection's own thread.
    bool QueueServerMessage(TSocketServerConnection* ARecord, const QByteArray& text);

    // The record of the connection, held; empty when none is linked.
    TSocketServerConnectionHold HoldRecord(TSocketServerConnection* ARecord);

    // Serves a connection that was made elsewhere (an in-memory connection, one end of a socket
    // pair) on the calling thread until it ends, as one accepted on localPort without TLS.
    void ServeConnection(std::unique_ptr<TTCPConnection> connection, uint16_t localPort);

protected:
    // One connection's life on its thread.
    void RunConnection(const std::shared_ptr<TServerConnectionContext>& context);
    void OnConnect(TServerConnectionContext& context);
    void OnExecute(TServerConnectionContext& context);
    void OnDisconnect(TServerConnectionContext& context);
    void Opening(TServerConnectionContext& context);
    void SocketRequestRound(TServerConnectionContext& context);
    // One HTTP request; firstRequest after the opening, which has left its bytes in the input.
    void OnExecuteHTTP(TServerConnectionContext& context, bool firstRequest);
    // The record an HTTP request is served by: its cookie's, its sid's or a new one, logged in as
    // the request's user when needed; empty when the login fails.
    TSocketServerConnectionHold GetConnectionFromCookie(TServerConnectionContext& context,
                                                        THTTPRequest& request, const QString& remoteIP);
    // Closes the HTTP connections whose record has expired or gone.
    void CleanupInvalidHTMLConnections();
    void FlushServerMessages(TServerConnectionContext& context);
    // The posting thread's part of QueueServerMessage; false when it left messages queued.
    static bool TryWriteServerMessages(TServerConnectionContext& context, TSocketServerConnection& record);

private:
    struct TNetwork;

    // The steps of one HTTP request; each false (or a raised error) ends the request.
    bool ReadHTTPHeader(THTTPExchange& exchange);
    bool CheckBeforeBody(THTTPExchange& exchange);
    bool ReadHTTPBody(THTTPExchange& exchange);
    // Whether the header brings credentials or the cookie of a record logged in by name.
    bool NamesLogin(THTTPExchange& exchange);
    // Whether a refusal of the request carries the Basic challenge.
    bool AsksForBasicLogin(THTTPRequest& request);
    void AuthorizeHTTP(THTTPExchange& exchange);
    void RouteHTTP(THTTPExchange& exchange);
    void AnswerHTTP(THTTPExchange& exchange);

    void SetupTLS();
    void Activate();
    // Closes the listeners and the connections; a connection with a request in hand gets up to
    // answerWait milliseconds to answer it first.
    void Deactivate(int32_t answerWait = 0);
    void StopSequence(int32_t answerWait = 0);
    void AcceptLoop(size_t listener);
    void JoinFinishedThreads();
    void RaiseWhileRunning(const char* message) const;
    // Waits up to the time unless the server deactivates first.
    void InterruptibleSleep(int32_t milliseconds);
    // The timer that expires records and closes the connections past their login grace.
    void SweepLoop();
    void CloseLateLogins();
    // Under fContextsLock: whether a new connection from the peer may be served before its login,
    // making room when the cap of all is reached; the refusal's log line otherwise (empty when it
    // may). What the room cost goes to evicted, for the log.
    void AdmitBeforeLogin(const QString& peer, QString& refusal, QString& evicted);
    void CountBeforeLogin(TServerConnectionContext& context);
    // Under fContextsLock: the connection no longer counts as one before its login.
    void UncountBeforeLogin(TServerConnectionContext& context);
    // Under fContextsLock: a connection of another thread, before its login, leaves the counts and
    // is closed; its thread wakes to end it.
    void DropBeforeLogin(TServerConnectionContext& context);
    // The connection has logged in under a name: it leaves the counts before the login.
    void MarkLoggedIn(TServerConnectionContext& context);
    // A connection that is still before its login after its grace is closed; true when it was.
    bool CloseIfGraceOver(TServerConnectionContext& context);
    void LinkRecord(TServerConnectionContext& context, TSocketServerConnection* record);
    QString RemoteAddress(const THTTPRequest& request, const QString& peer) const;
    void RenewServerConnectionID(TSocketServerConnection* record);

    uint16_t fPort = 8090;
    uint16_t fHttpPort = 0;
    uint16_t fHttpsPort = 0;
    QStringList fWebResponseHeaders;
    std::atomic<TDocServerStatus> fStatus{dssStopped};
    TMimeTable fMimeTable;
    std::unique_ptr<TSocketServerConnections> fConnections;
    TSocketServerConnectionClass fConnectionClass;
    QString fRootCert;
    QString fCertKey;
    QString fCert;
    QString fCertPassword;
    int32_t fAuthTokenTimeout = 60;
    int32_t fStopAnswerWait = 0;
    int32_t fRecordSweepInterval = 10000;
    std::thread fSweeper;
    std::unique_ptr<TFrameBudget> fFrameBudget;
    QStringList fTrustedProxies{QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    int64_t fMaxRequestBodySize = 268435456;
    int32_t fHTTPBodyTimeout = 60000;

    int32_t fOpeningDeadline = 10000;
    int32_t fHTTPHeaderDeadline = 20000;
    std::atomic<int32_t> fMaxConnections{1024};
    std::atomic<int32_t> fMaxConnectionsPerPeer{256};
    std::atomic<int32_t> fMaxPreLoginConnections{512};
    std::atomic<int32_t> fMaxPreLoginConnectionsPerPeer{128};
    std::atomic<int32_t> fLoginGrace{30000};
    // The response headers of WebResponseHeaders, split once.
    THTTPHeaders fCustomHeaders;

    // The listeners, the I/O context and TLS: the network library stays out of this header.
    std::unique_ptr<TNetwork> fNetwork;
    uint16_t fBoundSocketPort = 0;

    // The live connections and how many come from each peer address (third in the lock order).
    std::mutex fContextsLock;
    std::list<std::shared_ptr<TServerConnectionContext>> fContexts;
    QHash<QString, int32_t> fPeerConnections;
    // The connections before their login, in all and per peer address.
    int32_t fPreLoginConnections = 0;
    QHash<QString, int32_t> fPeerPreLoginConnections;
    std::vector<std::thread> fFinishedThreads;
    std::atomic<bool> fDeactivating{false};
    std::condition_variable fStopSignal;
};
