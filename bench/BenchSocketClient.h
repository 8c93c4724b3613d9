// A socket-protocol client of a bench's server on loopback, logged in as root: its connection
// opened, then each call sent as a request and its response read back.
#pragma once

#include "bench/ServerBenchHome.h"

#include "Communication/Socket.AsioConnection.h"
#include "Communication/Socket.ConnectionInfo.h"
#include "Communication/Socket.Request.h"

#include <initializer_list>
#include <memory>
#include <utility>

namespace ServerBench {

class TBenchSocketClient {
public:
    explicit TBenchSocketClient(uint16_t APort)
        : fConnection(TSocketConnection::Connect(fIO, QStringLiteral("127.0.0.1"), APort)) {
        fConnection->SetReadTimeout(60000);
        fInfo.clientConnectionID = 77;
        fInfo.app = QStringLiteral("bench");
        fInfo.computer = QStringLiteral("BENCH");
        WriteConnectionOpening(*fConnection, fInfo);
        ReadConnectionInfo(*fConnection, fInfo);
        Call(QStringLiteral("/login"), {{"username", QStringLiteral("root")},
                                        {"password", CryptPassword(SPassword)},
                                        {"COMPUTER_NAME", QStringLiteral("BENCH")},
                                        {"COMPUTER_UID", QStringLiteral("uid-bench")},
                                        {"loginNoData", true}});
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
        response->Receive(60000);
        return response;
    }

private:
    boost::asio::io_context fIO;
    std::unique_ptr<TSocketConnection> fConnection;
    TConnectionInfo fInfo;
};

} // namespace ServerBench
