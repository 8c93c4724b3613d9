// A connection record for the transport's tests, the benchmarks and the fuzz targets: it answers
// the login the HTTP front end and the socket clients send with a yes or no from a list of
// accepted name and password pairs, echoes every other request (parameters and attachments) and
// serves files for the web rows. It gates nothing; what a login allows is the server's dispatch,
// tested in server/tests.
#pragma once

#include "Communication/Socket.RequestIDs.h"
#include "Communication/Socket.Server.h"
#include "Communication/Socket.ServerConnection.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TTestServerConnection : public TSocketServerConnection {
    Q_GADGET
    QV_OBJECT(TTestServerConnection)
public:
    explicit TTestServerConnection(TSocketServerConnections* AConnections);

    static constexpr int32_t Login = RequestID::Login;
    static constexpr int32_t Web = RequestID::WebRoot;
    static constexpr int32_t Acme = RequestID::AcmeChallenge;
    static constexpr int32_t Echo = 90001;

    // The login row, "/echo" and the web rows.
    static std::vector<TRequestMapping> Mappings();
    // A name and password the login answers yes to; an empty name stands for "anonymous" with an
    // empty password, the login of the HTTP front end without credentials.
    static void AcceptLogin(const QString& name, const QString& password);
    static void ClearLogins();
    // The folder the web rows serve files from; empty serves none.
    static void SetWebRoot(const QString& folder);
    // Called with the record at every echo, on the connection's thread under the record's lock.
    static inline std::function<void(TTestServerConnection&)> OnEcho;

    bool IsAuthenticated() override { return fAuthenticated.load(std::memory_order_acquire); }
    QString AuthenticatedUserName() override { return fUserName; }
    QString AuthenticatedPassword() override { return fPassword; }
    void IncBytesSent(int64_t ABytes) override { fBytesSent += ABytes; }
    void IncBytesReceived(int64_t ABytes) override { fBytesReceived += ABytes; }
    void ProcessRequest(IRequest* ARequest, IResponse* AResponse) override;

    int64_t BytesSent() const noexcept { return fBytesSent; }
    int64_t BytesReceived() const noexcept { return fBytesReceived; }

private:
    void AnswerLogin(TParameters& params, TParameters& results);
    void ServeWebFile(IRequest* ARequest, IResponse* AResponse);
    static void EchoRequest(IRequest* ARequest, IResponse* AResponse);

    std::atomic<bool> fAuthenticated{false};
    QString fUserName;
    QString fPassword;
    std::atomic<int64_t> fBytesSent{0};
    std::atomic<int64_t> fBytesReceived{0};
};
