// The listening end of the console host's plain start: the socket protocol (and HTTP, when its
// port is set) on the configured ports, each request dispatched to the server object.
#pragma once

#include <cstdint>
#include <memory>

class IyrServer;
class TYRSocketServer;

class TConsoleListener {
public:
    // Listens at once; a port that cannot be bound raises.
    TConsoleListener(IyrServer* AServer, uint16_t APort, uint16_t AHttpPort, uint32_t ASessionTimeout);
    ~TConsoleListener();
    TConsoleListener(const TConsoleListener&) = delete;
    TConsoleListener& operator=(const TConsoleListener&) = delete;

    uint16_t Port() const;

private:
    std::unique_ptr<TYRSocketServer> fServer;
};
