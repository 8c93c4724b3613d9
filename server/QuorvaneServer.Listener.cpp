#include "QuorvaneServer.Listener.h"

#include "Server.SocketConnection.h"

TConsoleListener::TConsoleListener(IyrServer* AServer, uint16_t APort, uint16_t AHttpPort,
                                   uint32_t ASessionTimeout)
    : fServer(std::make_unique<TYRSocketServer>(AServer)) {
    fServer->SetPort(APort);
    fServer->SetHttpPort(AHttpPort);
    fServer->SetIdleConnectionTimeout(ASessionTimeout);
    fServer->Start();
}

TConsoleListener::~TConsoleListener() {
    fServer->Stop();
}

uint16_t TConsoleListener::Port() const {
    return fServer->BoundSocketPort();
}
