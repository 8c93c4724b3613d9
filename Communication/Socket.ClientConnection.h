// The client side of the socket protocol as one server node uses it to talk to another: the
// opening exchange, then requests, each answered by one response. Server messages that the peer
// writes between responses are taken off the connection and handed to an optional hook.
#pragma once

#include "Common.Variant.h"
#include "Socket.ConnectionInfo.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TTCPConnection;
class TSocketRequest;
class TSocketResponse;
class TParameters;
class TStream;

class TSocketClientConnection {
public:
    TSocketClientConnection();
    ~TSocketClientConnection();
    TSocketClientConnection(const TSocketClientConnection&) = delete;
    TSocketClientConnection& operator=(const TSocketClientConnection&) = delete;

    void SetHost(const QString& AHost) { fHost = AHost; }
    void SetPort(int32_t APort) { fPort = APort; }
    void SetApplicationType(const QString& AType) { fApplicationType = AType; }
    // Milliseconds a read waits (the opening and every response); 30000 unless set.
    void SetReadTimeout(int32_t ATimeout) { fReadTimeout = ATimeout; }
    // Called with the text of every server message read between responses.
    void SetOnServerMessage(std::function<void(const QString&)> AHook) {
        fOnServerMessage = std::move(AHook);
    }

    // Opens the TCP connection and makes the opening: the magic and the connection info in one
    // write, the peer's info back. A refused opening closes the connection and raises ESocketError
    // with the peer's reason. The ids and the time the peer returns are kept for a reconnection.
    void Connect();
    void Disconnect();
    bool Connected() const;

    // Sends the request and reads its response, under the request lock when ALock is set. A
    // response whose "success" is false raises its "error" text. After a socket error the
    // connection is made anew (only when ARetry is set) and the request sent once more; when the
    // connection cannot be had, ESocketError "Server <host>:<port> is not available!".
    void PostRequest(TSocketRequest& ARequest, TSocketResponse& AResponse, bool ALock, bool ARetry);
    // Builds the request: its id, the parameters (copied), the stream as its one attachment (not
    // owned), the transaction id. The results are copied into AResults when given.
    void PostRequest(int32_t ARequestID, TParameters* AParams, TParameters* AResults, TStream* AStream,
                     int64_t ATransactionID, bool ALock);

    const TConnectionInfo& Info() const { return fInfo; }
    int64_t ServerConnectionID() const { return fInfo.serverConnectionID; }

private:
    void Exchange(TSocketRequest& ARequest, TSocketResponse& AResponse);
    void SkipServerMessages();

    struct TIO;
    std::unique_ptr<TIO> fIO;
    std::unique_ptr<TTCPConnection> fConnection;
    std::mutex fRequestLock;
    QString fHost;
    int32_t fPort = 0;
    QString fApplicationType;
    int32_t fReadTimeout = 30000;
    TConnectionInfo fInfo;
    std::function<void(const QString&)> fOnServerMessage;
};
