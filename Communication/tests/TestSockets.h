// Real loopback TCP connections for the tests, and the test program's own home folders.
#pragma once

#include "Common/Common.Environment.h"
#include "Communication/Socket.AsioConnection.h"
#include "Common/tests/TestHome.h"

#include <boost/asio/ip/tcp.hpp>

#include <QDir>

#include <memory>
#include <utility>

// CTest runs the tests of this program side by side as separate processes, and tests read the log
// back: each process logs into its own home, not next to the shared program file.
inline const bool TestLogReady = [] {
    const QString dir = TestHome().Path(QStringLiteral("logs/"));
    QDir().mkpath(dir);
    Environment().fLogDir = dir;
    return true;
}();

// Both ends of one loopback TCP connection.
struct TSocketPair {
    std::unique_ptr<TSocketConnection> Client;
    std::unique_ptr<TSocketConnection> Server;
};

class TLoopback {
public:
    TLoopback() : fAcceptor(fContext, {boost::asio::ip::make_address("127.0.0.1"), 0}) {}

    TSocketPair Pair() {
        boost::asio::ip::tcp::socket client(fContext);
        client.connect(fAcceptor.local_endpoint());
        boost::asio::ip::tcp::socket server = fAcceptor.accept();
        return {std::make_unique<TSocketConnection>(std::move(client)),
                std::make_unique<TSocketConnection>(std::move(server))};
    }
    boost::asio::io_context& Context() { return fContext; }
    uint16_t Port() const { return fAcceptor.local_endpoint().port(); }

private:
    boost::asio::io_context fContext;
    boost::asio::ip::tcp::acceptor fAcceptor;
};
