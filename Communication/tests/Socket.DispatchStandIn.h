// STAND-IN for the tests, the benchmarks and the fuzz targets: a connection record with a request
// dispatch, reduced to what the socket server and the HTTP front end call. The server's own
// dispatch (server/) is a record class of its own, handed to TSocketServer the same way. This one
// logs in against a small table of users, refuses what the real dispatch refuses before login and
// on invalid records, answers logout, keep-alive, the sessions read and the message request, serves
// files for the web rows, and echoes every other request (parameters and attachments), so that
// every path of the socket layer runs.
#pragma once

#include "Socket.Server.h"
#include "Socket.ServerConnection.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class TStandInServerConnection : public TSocketServerConnection {
    Q_GADGET
    QV_OBJECT(TStandInServerConnection)
public:
    explicit TStandInServerConnection(TSocketServerConnections* AConnections);

    bool IsAuthenticated() override { return fAuthenticated.load(std::memory_order_acquire); }
    QString AuthenticatedUserName() override { return fUserName; }
    QString AuthenticatedPassword() override { return fPassword; }
    void IncBytesSent(int64_t ABytes) override { fBytesSent += ABytes; }
    void IncBytesReceived(int64_t ABytes) override { fBytesReceived += ABytes; }
    void ProcessRequest(IRequest* ARequest, IResponse* AResponse) override;

    // The server-message hook: socket records only; the socket server writes the text between
    // responses on the record's own connection.
    void ServerMessage(const QString& AMessage);

    int64_t BytesSent() const noexcept { return fBytesSent; }
    int64_t BytesReceived() const noexcept { return fBytesReceived; }

private:
    void Login(TParameters& params, TParameters& results);
    void ServeWebFile(IRequest* ARequest, IResponse* AResponse);

    std::atomic<bool> fAuthenticated{false};
    QString fUserName;
    QString fPassword;
    std::atomic<int64_t> fBytesSent{0};
    std::atomic<int64_t> fBytesReceived{0};
};

// The stand-in's request ids and its users, web folder and request table.
struct TDispatchStandIn {
    static constexpr int32_t Login = 201;
    static constexpr int32_t Logout = 202;
    static constexpr int32_t SessionsRead = 219;
    static constexpr int32_t KeepAlive = 220;
    static constexpr int32_t Message = 10000;
    static constexpr int32_t Web = 12001;
    static constexpr int32_t Acme = 12002;
    static constexpr int32_t Echo = 90001;

    // The rows of the table: the requests above with the paths of the server's table, and
    // "/standin/echo".
    static std::vector<TRequestMapping> Mappings();
    // A user who may log in; an empty name stands for "anonymous" with an empty password.
    static void AddUser(const QString& name, const QString& password);
    static void ClearUsers();
    // The folder the web rows serve files from; empty serves none.
    static void SetWebRoot(const QString& folder);
};
