// The client end of the socket protocol, for the client programs and for one server node talking to
// another: one TCP connection to a server, encrypted with TLS where the server offers it; the
// opening exchange that binds the socket to a connection record on the server; the request lock
// under which every request, keep-alive and poll runs; one reconnect and one more try after a
// socket error; and two timers, one that keeps the server from invalidating an idle connection and
// one that fetches the messages the server pushes.
#pragma once

#include "Common/Common.Classes.h"
#include "Communication/Socket.ConnectionInfo.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TTCPConnection;
class TSocketRequest;
class TSocketResponse;
class IParameters;
class IServerMessage;
class ISessionDiagnostics;
class TStream;
class TThreadTimer;

// Milliseconds that every response is awaited; 0 waits without limit. The login of the built-in
// root user sets it to 0 for the whole process.
extern std::atomic<int32_t> SocketResponseTimeout;
// The periods of the keep-alive request and of the server-message poll, in milliseconds; a change
// takes effect when a timer starts.
extern std::atomic<uint32_t> SocketKeepAliveInterval;
extern std::atomic<uint32_t> SocketServerMessagesInterval;

// The TLS layer's own failure: the handshake broke off, or the peer's certificate or name was not
// verified. Never a socket error, so that it is reported as it is. PeerSpeaksTLS: the peer wrote a
// TLS record (a handshake message or an alert), so it is a TLS server, whatever else went wrong.
class ETLSError : public Exception {
public:
    ETLSError(const QString& AMessage, bool AVerificationFailed, bool APeerSpeaksTLS)
        : Exception(AMessage), VerificationFailed(AVerificationFailed),
          PeerSpeaksTLS(AVerificationFailed || APeerSpeaksTLS) {}
    const char* ClassName() const override { return "ETLSError"; }
    bool VerificationFailed;
    bool PeerSpeaksTLS;
};

// Whether a connection whose TLS handshake failed may be opened again without TLS: never to a peer
// that answered in TLS (a verification that failed included), never where encryption is required;
// otherwise only to a loopback address or where the server's entry allows it.
bool MayConnectUnencrypted(bool APeerSpeaksTLS, bool ALoopbackPeer, bool AAllowUnencrypted,
                           bool ARequireEncryption);

class TSocketClientConnection : public TObjectImplements {
public:
    using TNotifyEvent = std::function<void(TSocketClientConnection* Sender)>;
    using TOnSocketServerMessageEvent =
        std::function<void(TSocketClientConnection* AConnection, IServerMessage* AMessage)>;

    static constexpr const char* SClassName = "TSocketClientConnection";

    TSocketClientConnection();
    // Starts reading the system's trusted certificates on a thread of their own into a store that
    // the TLS connections then share instead of reading them themselves; only a peer's certificate
    // chain waits for the reading to end. A program that logs in at its start calls it first, so
    // that the reading runs beside its other start work.
    static void ReadTrustedCertificatesAhead();
    // Makes that store without reading it yet: the TLS connections share it from now on, and it is
    // read when ReadTrustedCertificatesAhead is called or else when the first peer's chain is
    // checked. A program whose start reads certificates elsewhere calls it first and asks for the
    // reading once that is over, so that the two never contend.
    static void PrepareTrustedCertificates();
    // Keep-alive and polling off, then Disconnect.
    ~TSocketClientConnection() override;
    TSocketClientConnection(const TSocketClientConnection&) = delete;
    TSocketClientConnection& operator=(const TSocketClientConnection&) = delete;

    // Closes and reopens the socket (with TLS or without, as the last Connect settled) and makes the
    // opening with the held server connection id, so that the server binds the new socket to the
    // same record; then OnReconnect.
    virtual void Reconnect();

    // Connects to Host:Port, makes the opening with a new server connection id and starts the timers
    // that KeepAlive and EnableServerMessages ask for. A socket error raises "Server '<host>' is not
    // accessable!", a refused opening EClientError with the server's reason, a failed TLS
    // handshake ETLSError unless a plain connection is allowed.
    void Connect();
    // Closes the socket when it is open; the server connection id is 0 afterwards in every case.
    void Disconnect();
    bool Connected();

    // Sends one request and reads its response, under the request lock when ALock is set (a caller
    // that holds it already passes false). A socket error is followed by a reconnect when ARetry is
    // set and one more try; "Server <host>:<port> is not available!" when the connection cannot be
    // had or the second try fails too. A response with "success" false raises its "error"; error
    // code 159 (the server invalidated the connection) becomes a message of type 100001 to
    // OnServerMessage and a silent abort (EAbort).
    bool PostRequest(TSocketRequest& ARequest, TSocketResponse& AResponse, bool ALock, bool ARetry);
    // Builds the transfer objects: the id, the parameters (copied by name), the stream as the only
    // attachment (not owned), the transaction id; posts with retry allowed and copies the results
    // into AResults when given.
    bool PostRequest(int32_t ARequestID, IParameters* AParams, IParameters* AResults, TStream* AStream,
                     bool AEncoded, int64_t ATransactionID, bool ALock);

    // Under the request lock, hands on what the server has pushed.
    void ProcessServerMessages();

    // The server's current UTC time as estimated from the last response.
    TDateTime GetServerTime() const;
    TDateTime LastRequestAt() const { return fServerTime.load(std::memory_order_relaxed); }

    const QString& Host() const { return fHost; }
    void SetHost(const QString& AHost) { fHost = AHost; }
    int32_t Port() const { return fPort; }
    void SetPort(int32_t APort) { fPort = APort; }
    const QString& ApplicationType() const { return fApplicationType; }
    void SetApplicationType(const QString& AType) { fApplicationType = AType; }
    bool KeepAlive() const { return fKeepAlive.load(); }
    void SetKeepAlive(bool AValue);
    bool EnableServerMessages() const { return fEnableServerMessages.load(); }
    void SetEnableServerMessages(bool AValue);
    TRef<ISessionDiagnostics> Diagnostics() const;
    void SetDiagnostics(ISessionDiagnostics* AValue);

    // A plain connection where the TLS layer fails on a peer that does not speak TLS; off unless the
    // server's entry says so (a loopback peer needs no permission).
    bool AllowUnencrypted() const { return fAllowUnencrypted; }
    void SetAllowUnencrypted(bool AValue) { fAllowUnencrypted = AValue; }
    // No plain connection at all, loopback or not.
    bool RequireEncryption() const { return fRequireEncryption; }
    void SetRequireEncryption(bool AValue) { fRequireEncryption = AValue; }
    // A PEM file of certificates trusted besides the system's store (a server's own CA).
    const QString& TrustedCertificateFile() const { return fTrustedCertificateFile; }
    void SetTrustedCertificateFile(const QString& AFile) { fTrustedCertificateFile = AFile; }

    void SetOnConnect(TNotifyEvent AEvent) { fOnConnect = std::move(AEvent); }
    void SetOnDisconnect(TNotifyEvent AEvent) { fOnDisConnect = std::move(AEvent); }
    void SetOnReconnect(TNotifyEvent AEvent) { fOnReconnect = std::move(AEvent); }
    void SetOnServerMessage(TOnSocketServerMessageEvent AEvent) { fOnServerMessage = std::move(AEvent); }

    bool UsingSSL() const { return fUsingSSL.load(); }
    // The socket; valid while the connection is not reopened. For the transfer objects of a caller
    // that holds the request lock, and for tests.
    TTCPConnection* TCPSocket();
    int64_t ClientConnectionID() const { return fClientConnectionID; }
    int64_t ServerConnectionID() const { return fServerConnectionID.load(); }
    TDateTime LastConnected() const { return fLastConnected; }
    // Set by a message of type 100001 (pushed, or from error code 159); every request then fails
    // until the next Connect.
    bool Terminated() const { return fTerminated.load(); }

protected:
    virtual void OnConnected(TSocketClientConnection* Sender) {}
    virtual void OnDisconnected(TSocketClientConnection* Sender);

private:
    struct TIO;
    enum class TOpenMode { Connect, Reconnect };

    // Opens the TCP connection (and TLS) as the mode says and makes it the connection's socket.
    void OpenSocket(TOpenMode AMode);
    std::unique_ptr<TTCPConnection> OpenTLS(const QString& AAddressOfPeer, bool& ALoopback);
    void ExchangeConnectionInfo(TConnectionReason AReason);
    // Bytes that wait on the socket, without blocking.
    void FillWaitingInput();
    // Reads every server message at the front of the input; with AAwaitResponse it first waits for
    // the response's first bytes, so that messages written just before the response are taken too.
    void InternalProcessServerMessages(bool AAwaitResponse = false);
    void HandServerMessage(const QByteArray& AText);
    void Exchange(TSocketRequest& ARequest, TSocketResponse& AResponse);
    bool PostLocked(TSocketRequest& ARequest, TSocketResponse& AResponse, bool ARetry);
    // Starts or stops the timers as the flags say; on the main thread, where the timers live.
    void ApplyTimers();
    // The timers change on the main thread when it next runs its queue.
    void QueueTimersUpdate();
    void UpdateTimers();
    void OnKeepAliveTimer();
    void OnServerMessagesTimer();
    [[noreturn]] void RaiseNotAvailable(const char* AMethod);

    std::atomic<double> fServerTime{0};
    std::atomic<double> fServerTimeStart{0};
    TDateTime fLastConnected = 0;
    QString fHost;
    int32_t fPort = 0;
    std::atomic<bool> fUsingSSL{true};
    std::unique_ptr<TIO> fIO;
    // Guards the socket object itself: it is replaced only under it, and Connected asks under it.
    std::mutex fSocketLock;
    std::unique_ptr<TTCPConnection> fTCPConnection;
    // The request lock: exclusive, not re-entrant.
    std::mutex fRequestSync;
    TNotifyEvent fOnReconnect;
    TNotifyEvent fOnConnect;
    TNotifyEvent fOnDisConnect;
    TOnSocketServerMessageEvent fOnServerMessage;
    std::atomic<int64_t> fServerConnectionID{0};
    int64_t fClientConnectionID = 0;
    QString fApplicationType;
    std::atomic<bool> fKeepAlive{false};
    std::unique_ptr<TThreadTimer> fKeepAliveTimer;
    std::atomic<bool> fEnableServerMessages{false};
    std::unique_ptr<TThreadTimer> fServerMessagesTimer;
    mutable std::mutex fDiagnosticsLock;
    TRef<ISessionDiagnostics> fDiagnostics;
    bool fAllowUnencrypted = false;
    bool fRequireEncryption = false;
    QString fTrustedCertificateFile;
    std::atomic<bool> fTerminated{false};
    // Set while OnReconnect runs inside a failed request: what it posts is not retried again.
    bool fReconnecting = false;
    // Queued timer updates run only while the connection lives.
    std::shared_ptr<TSocketClientConnection*> fAlive;
};
