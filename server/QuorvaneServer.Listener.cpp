/*
 * Runs a socket server for as long as its owning object lives: the constructor configures and
 * starts it, the destructor stops it, and its connections refuse requests.
 */
#include "QuorvaneServer.Listener.h"

#include "Common.Exception.h"
#include "Socket.Server.h"

namespace {

// Nobody can log in through the console host yet, so every request is refused.
class TConsoleConnection : public TSocketServerConnection {
public:
    using TSocketServerConnection::TSocketServerConnection;
    bool IsAuthenticated() override { return false; }
    QString AuthenticatedUserName() override { return {}; }
    QString AuthenticatedPassword() override { return {}; }
    void ProcessRequest(IRequest* ARequest, IResponse* AResponse) override {
        TSocketServerConnection::ProcessRequest(ARequest, AResponse);
        // Thrown unconditionally, so no request returns normally from here, even when the base
        // call succeeds.
        throw EServerError(QStringLiteral("TYRSocketServerConnection"), QStringLiteral("ProcessRequest"), 0,
                           esError, QStringLiteral("In order to execute requests you must log in first!"));
    }
};

} // namespace

TConsoleListener::TConsoleListener(uint16_t APort, uint16_t AHttpPort, uint32_t ASessionTimeout)
    : fServer(std::make_unique<TSocketServer>(&SocketServerConnectionOf<TConsoleConnection>)) {
    fServer->SetPort(APort);
    fServer->SetHttpPort(AHttpPort);
    fServer->SetIdleConnectionTimeout(ASessionTimeout);
    // If this raises, the destructor never runs and Stop is not called; only the unique_ptr
    // releases the server.
    fServer->Start();
}

TConsoleListener::~TConsoleListener() {
    fServer->Stop();
}

uint16_t TConsoleListener::Port() const {
    // Asks the running server, since APort is not kept.
    return fServer->BoundSocketPort();
}
