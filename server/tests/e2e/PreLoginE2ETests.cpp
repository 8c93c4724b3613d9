// Connections that finish the opening and never log in, 1,024 of them from five loopback
// addresses: the caps before the login leave root's logins a slot over the socket protocol and
// HTTP, and the grace closes the idle ones.
#include "server/tests/e2e/E2ESupport.h"

#include "Communication/Socket.ConnectionInfo.h"

#include <cerrno>
#include <cstring>

#include <poll.h>

using namespace e2e;

namespace {

constexpr int Idle = 1024;
#if defined(__SANITIZE_THREAD__)
// Under the thread checker the server accepts and closes a thousand connections several times
// slower: the grace and the time to close what is over the caps grow with it.
constexpr int GraceSeconds = 20;
constexpr int SlackSeconds = 12;
#else
constexpr int GraceSeconds = 5;
constexpr int SlackSeconds = 3;
#endif
const char* const Addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};

// A socket from the local address that has sent the opening of the socket protocol and then stays
// silent; -1 when the connection could not be made.
int IdleOpening(const char* ALocal, uint16_t APort) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, ALocal, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(APort);
    const QByteArray opening = QByteArray(SocketProtocolMagic, SocketProtocolMagicSize) + "{\"app\":\"idle\"}";
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        send(fd, opening.constData(), size_t(opening.size()), MSG_NOSIGNAL) != opening.size()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed the connection: what it sent is read without waiting.
bool ClosedByServer(int AFd) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = recv(AFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) continue;
        return got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
}

int OpenCount(const std::vector<int>& AFds) {
    int open = 0;
    for (const int fd : AFds)
        if (!ClosedByServer(fd)) ++open;
    return open;
}

class PreLoginE2ETest : public TServerTest {
protected:
    void SetUp() override {
        // The server (a child of this process) and this process each hold a file per connection.
        ASSERT_TRUE(RaiseFileLimit(Idle + 512)) << "the file limit cannot be raised (ulimit -n)";
        TServerTest::SetUp();
    }
    void Prepare(TServerProcess& AServer) override {
        WriteFile(AServer.ConfigFile(), ReadFile(AServer.ConfigFile()) +
                                            QByteArray("LoginGrace=") + QByteArray::number(GraceSeconds) + '\n');
    }
    void TearDown() override {
        for (const int fd : Sockets)
            close(fd);
        TServerTest::TearDown();
    }
    std::vector<int> Sockets;
};

TEST_F(PreLoginE2ETest, IdleConnectionsFromFiveAddressesLeaveRootASlotAndCloseAfterTheGrace) {
    // Root's password is checked once beforehand (its slow hash is then known): the timed logins
    // below measure finding a slot, not the hash.
    EXPECT_TRUE(LoginSucceeded(*Server->Client()->Login(QStringLiteral("root"), Server->RootPassword)));
    const auto opened = std::chrono::steady_clock::now();
    for (int i = 0; i < Idle; ++i) {
        const int fd = IdleOpening(Addresses[i % 5], Server->SocketPort);
        ASSERT_GE(fd, 0) << "connection " << i << ": " << strerror(errno);
        Sockets.push_back(fd);
    }
    // The caps before the login hold them to 512 in all (128 from one address): the rest are
    // closed as they come or make room for a newer one.
    int held = OpenCount(Sockets);
    for (int i = 0; i < SlackSeconds * 10 && held > 512; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        held = OpenCount(Sockets);
    }
    EXPECT_LE(held, 512);
    EXPECT_GT(held, 0);

    // Meanwhile root logs in over both protocols, each in under a second.
    auto started = std::chrono::steady_clock::now();
    const auto client = Server->Client();
    EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    started = std::chrono::steady_clock::now();
    const auto http = Http(RootCredentials());
    EXPECT_EQ(http->Post("/login", Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}}))
                  .Status,
              200);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(GraceSeconds))
        << "the logins came too late to show the caps";
    // The idle ones held stay until their grace is over.
    EXPECT_GT(OpenCount(Sockets), 0);

    // After the grace every idle one is closed, the logged-in ones are not.
    const auto deadline = opened + std::chrono::seconds(GraceSeconds + SlackSeconds);
    while (OpenCount(Sockets) > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(OpenCount(Sockets), 0);
    // Closed by the grace, not before it.
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::seconds(GraceSeconds - 1));
    EXPECT_TRUE(LoginSucceeded(*client->Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_EQ(http->Post("/login", Form({{"username", QStringLiteral("root")}, {"password", Server->RootPassword}}))
                  .Status,
              200);
}

} // namespace
