// The listening end of the console host's plain start: the socket protocol (and HTTP, when its
// port is set) on the configured ports. Its own unit, because the socket layer's headers and the
// server core's cannot share one source yet.
#pragma once

#include <cstdint>
#include <memory>

class TSocketServer;

class TConsoleListener {
public:
    // Listens at once; a port that cannot be bound raises.
    TConsoleListener(uint16_t APort, uint16_t AHttpPort, uint32_t ASessionTimeout);
    ~TConsoleListener();
    TConsoleListener(const TConsoleListener&) = delete;
    TConsoleListener& operator=(const TConsoleListener&) = delete;

    uint16_t Port() const;

private:
    std::unique_ptr<TSocketServer> fServer;
};
