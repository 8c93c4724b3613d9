// A socket-protocol client of a bench's server on loopback, logged in as root: its connection
// opened, then each call sent as a request and its response read back.
#pragma once

#include "bench/ServerBenchHome.h"

#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <utility>

namespace ServerBench {

class TBenchSocketClient {
public:
    // Client AClient of the server at APort, logged in as root with APassword; each answer may take
    // ATimeoutMs.
    TBenchSocketClient(boost::asio::io_context& AIO, uint16_t APort, const QString& APassword = SPassword,
                       int AClient = 0, int ATimeoutMs = 60000)
        : fConnection(TSocketConnection::Connect(AIO, QStringLiteral("127.0.0.1"), APort)), fTimeoutMs(ATimeoutMs) {
        fConnection->SetReadTimeout(ATimeoutMs);
        fInfo.clientConnectionID = 7000 + AClient;
        fInfo.app = QStringLiteral("bench");
        fInfo.computer = QStringLiteral("bench-%1").arg(AClient);
        WriteConnectionOpening(*fConnection, fInfo);
        ReadConnectionInfo(*fConnection, fInfo);
        const auto login = Call(QStringLiteral("/login"), {{"username", QStringLiteral("root")},
                                                          {"password", CryptPassword(APassword)},
                                                          {"COMPUTER_NAME", fInfo.computer},
                                                          {"COMPUTER_UID", QStringLiteral("uid-") + fInfo.computer},
                                                          {"loginNoData", true}});
        if (!V2Bool(login->Result(QStringLiteral("success"), TVariant(false)), false))
            throw std::runtime_error("the administrator's login failed");
    }

    std::unique_ptr<TSocketResponse> Call(const QString& APath,
                                          std::initializer_list<std::pair<const char*, TVariant>> AParams) {
        TSocketRequest request(fConnection.get());
        request.SetRequest(APath);
        request.SetCID(fInfo.clientConnectionID);
        request.SetSID(fInfo.serverConnectionID);
        for (const auto& [name, value] : AParams)
            request.AddParam(QLatin1String(name), value);
        request.Send();
        auto response = std::make_unique<TSocketResponse>(fConnection.get());
        response->Receive(fTimeoutMs);
        return response;
    }

private:
    std::unique_ptr<TSocketConnection> fConnection;
    TConnectionInfo fInfo;
    int fTimeoutMs;
};

} // namespace ServerBench
