// Loopback ports for the servers the tests start (our own, MariaDB, slapd, fake services).
//
// The tests of one CTest run go in parallel, each picks its ports and hands them to a program that
// binds them a moment later. A port the kernel hands out for "port 0" comes from the range it also
// uses for outgoing connections, and nothing stops a second test from picking it in that moment.
// So the ports come from below that range, and each one is claimed by a lock file that the test
// process holds until it ends: no other test process picks it, even while its server restarts.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestPorts {

namespace Detail {

// The lowest port the kernel uses for outgoing connections; picks stay below it.
inline uint16_t EphemeralLow() {
    unsigned low = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%u", &low) != 1) low = 32768;
        std::fclose(range);
    }
    return static_cast<uint16_t>(low < 12000 ? 32768 : low);
}

inline bool Bindable(uint16_t APort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(APort);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// The folder of the claim files, shared by every test process of this user: always under /tmp,
// since each test program points TMPDIR into a home of its own.
inline std::string ClaimFolder() {
    std::string folder = "/tmp/quorvane-test-ports-" + std::to_string(getuid());
    ::mkdir(folder.c_str(), 0700);
    return folder;
}

} // namespace Detail

// A loopback port that nothing is bound to and that no other test process holds; it stays this
// process's own until the process ends (the claim's file stays open on purpose).
inline uint16_t FreeLoopbackPort() {
    static std::mutex lock;
    static std::vector<int> claims;
    static std::atomic<unsigned> step{0};
    const std::lock_guard guard(lock);
    static const std::string folder = Detail::ClaimFolder();
    constexpr unsigned first = 10000;
    const unsigned span = Detail::EphemeralLow() - first;
    const unsigned start = static_cast<unsigned>(getpid()) * 7919u + step.fetch_add(1) * 104729u;
    for (unsigned i = 0; i < span; ++i) {
        const auto port = static_cast<uint16_t>(first + (start + i * 7u) % span);
        const std::string name = folder + "/" + std::to_string(port);
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !Detail::Bindable(port)) {
            close(fd);
            continue;
        }
        claims.push_back(fd);
        return port;
    }
    return 0;
}

// A loopback port that takes connections for as long as this lives: the kernel's backlog answers a
// connect and nothing accepts. It stands for a server node that answers, for a caller that only
// tries to reach it. The port is bound at once, so no other process can take it between.
class TListeningPort {
public:
    TListeningPort() : fSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fSocket >= 0 && ::bind(fSocket, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            ::listen(fSocket, 64) == 0 && ::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            fPort = ntohs(address.sin_port);
    }
    TListeningPort(const TListeningPort&) = delete;
    TListeningPort& operator=(const TListeningPort&) = delete;
    ~TListeningPort() {
        if (fSocket >= 0) close(fSocket);
    }
    // 0 when the port could not be bound.
    uint16_t Port() const { return fPort; }
    // "127.0.0.1:<port>".
    std::string Host() const { return "127.0.0.1:" + std::to_string(fPort); }

private:
    int fSocket;
    uint16_t fPort = 0;
};

} // namespace TestPorts
