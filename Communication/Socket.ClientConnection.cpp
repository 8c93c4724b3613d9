#include "Socket.ClientConnection.h"

#include "Common.Exception.h"
#include "Common.Parameters.h"
#include "Common.Stream.h"
#include "Socket.AsioConnection.h"
#include "Socket.Request.h"

#include <QSysInfo>

#include <random>

namespace {

// Server messages are JSON objects written without a frame, so a "{" where a length would begin
// marks one; a frame of that length would exceed every frame limit.
constexpr char ServerMessageStart = '{';

int64_t NewClientConnectionID() {
    std::random_device device;
    std::mt19937_64 generator((uint64_t(device()) << 32) ^ device());
    return static_cast<int64_t>(generator() >> 1);
}

} // namespace

struct TSocketClientConnection::TIO {
    boost::asio::io_context Context;
};

TSocketClientConnection::TSocketClientConnection() : fIO(std::make_unique<TIO>()) {
    fInfo.clientConnectionID = NewClientConnectionID();
    fInfo.computer = QSysInfo::machineHostName();
    fInfo.os = QSysInfo::prettyProductName();
}

TSocketClientConnection::~TSocketClientConnection() {
    Disconnect();
}

bool TSocketClientConnection::Connected() const {
    return fConnection && fConnection->Connected();
}

void TSocketClientConnection::Connect() {
    Disconnect();
    auto connection = TSocketConnection::Connect(fIO->Context, fHost, static_cast<uint16_t>(fPort));
    connection->SetReadTimeout(fReadTimeout);
    fInfo.app = fApplicationType;
    fInfo.reason = fInfo.serverConnectionID != 0 ? crReconnect : crConnect;
    fInfo.refused = false;
    fInfo.refusedReason.clear();
    TConnectionInfo answer;
    WriteConnectionOpening(*connection, fInfo);
    ReadConnectionInfo(*connection, answer, MaxConnectionInfoSize,
                       std::chrono::steady_clock::now() + std::chrono::milliseconds(fReadTimeout));
    if (answer.refused) {
        connection->Disconnect(true);
        throw ESocketError(answer.refusedReason);
    }
    fInfo.serverConnectionID = answer.serverConnectionID;
    if (answer.lastConnected != 0) fInfo.lastConnected = answer.lastConnected;
    fConnection = std::move(connection);
}

void TSocketClientConnection::Disconnect() {
    if (!fConnection) return;
    fConnection->Disconnect(true);
    fConnection.reset();
}

void TSocketClientConnection::SkipServerMessages() {
    TTCPConnection& connection = *fConnection;
    for (;;) {
        if (connection.InputSize() == 0) FillInputBefore(connection, {});
        if (connection.InputSize() == 0 || connection.InputData()[0] != ServerMessageStart) return;
        const QByteArray text = ReadJSONText(connection, connection.FrameLimits().MaxMemoryFrame);
        if (fOnServerMessage) fOnServerMessage(QString::fromUtf8(text));
    }
}

void TSocketClientConnection::Exchange(TSocketRequest& ARequest, TSocketResponse& AResponse) {
    ARequest.SetConnection(fConnection.get());
    AResponse.SetConnection(fConnection.get());
    ARequest.SetCID(fInfo.clientConnectionID);
    ARequest.SetSID(fInfo.serverConnectionID);
    ARequest.Send();
    SkipServerMessages();
    AResponse.Receive(fReadTimeout);
}

void TSocketClientConnection::PostRequest(TSocketRequest& ARequest, TSocketResponse& AResponse, bool ALock,
                                          bool ARetry) {
    std::unique_lock guard(fRequestLock, std::defer_lock);
    if (ALock) guard.lock();
    for (int attempt = 1;; ++attempt) {
        try {
            if (!Connected()) Connect();
            Exchange(ARequest, AResponse);
            break;
        } catch (const ESocketError&) {
            Disconnect();
            if (!ARetry || attempt >= 2)
                throw ESocketError(Format("Server %s:%d is not available!", fHost, fPort));
        }
    }
    CheckRequestResults(*AResponse.GetResults());
}

void TSocketClientConnection::PostRequest(int32_t ARequestID, TParameters* AParams, TParameters* AResults,
                                          TStream* AStream, int64_t ATransactionID, bool ALock) {
    TSocketRequest request(nullptr);
    TSocketResponse response(nullptr);
    request.SetRid(ARequestID);
    request.SetTID(ATransactionID);
    if (AParams) request.GetParams()->Assign(AParams);
    if (AStream)
        request.GetData()->Add(AStream, false, false, QString(), QString(), QString(), false,
                               QStringLiteral("memory"));
    PostRequest(request, response, ALock, true);
    if (AResults) AResults->Assign(response.GetResults());
}
