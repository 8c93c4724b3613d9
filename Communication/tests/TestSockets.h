// Real loopback TCP connections for the tests, and the test program's own home folders.
#pragma once

#include "Socket.Connection.h"
#include "TestHome.h"

#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <utility>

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
