// The load-balancing nodes of a main node: the worker servers that its configuration lists, each
// with the number of logins sent there since the server started.
#include "server/object/Server.Node.h"

#include "Common/Common.Utils.h"
#include "server/services/Server.NodeConnection.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <shared_mutex>

void TLoadBalancingNodes::Init(const QString& ALoadBalancing) {
    // The exclusive lock spans clearing and refilling, so Redirect, which holds the lock shared,
    // never meets a half-filled list or a freed node.
    const std::lock_guard guard(*this);
    Clear();
    for (const QString& host : SplitString(ALoadBalancing, u';'))
        Add(new TLoadBalancingNode(host));
}

QStringList TLoadBalancingNodes::Hosts() const {
    QStringList hosts;
    ForEach([&hosts](TLoadBalancingNode* node, int32_t) { hosts << node->Host; });
    return hosts;
}

namespace {
// Raw ticks of the steady clock, so that setting the system time neither shortens nor prolongs a
// pause.
int64_t Ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }
} // namespace

QString TLoadBalancingNodes::Redirect() {
    // Held through the probe too, because the list owns the node behind the chosen pointer; an
    // Init meanwhile waits.
    const std::shared_lock guard(*this);
    // Each node is tried once at most: with every one passed over the main node serves the login.
    for (int32_t tries = Count(); tries > 0; --tries) {
        TLoadBalancingNode* chosen = nullptr;
        const int64_t now = Ticks();
        ForEach([&chosen, now](TLoadBalancingNode* node, int32_t) {
            if (node->PassedOverUntil.load() > now) return;
            // The strict comparison keeps the earlier node on a tie: loads 2, 1, 1 choose the
            // second.
            if (!chosen || node->Load.load() < chosen->Load.load()) chosen = node;
        });
        if (!chosen) break;
        if (chosen->Host.isEmpty() || fReachable(chosen->Host)) {
            chosen->Load.fetch_add(1);
            return chosen->Host;
        }
        const auto passOver = std::chrono::duration_cast<std::chrono::steady_clock::duration>(SPassOver);
        // The clock is read again because the probe itself takes time: counted from the earlier
        // reading, a probe of 1.5 seconds would leave only 3.5 of the 5.
        chosen->PassedOverUntil.store(Ticks() + passOver.count());
    }
    return {};
}

bool TLoadBalancingNodes::ReachableByTCP(const QString& AHost) {
    QString host;
    bool isNumber = false;
    const int32_t port = NodeConnection::SplitHost(AHost, host, isNumber);
    if (!isNumber || port <= 0 || port > 65535) return false;
    boost::asio::io_context io;
    boost::asio::ip::tcp::resolver resolver(io);
    boost::asio::ip::tcp::socket socket(io);
    bool connected = false;
    // The handlers run only inside run_for below, on this thread, so they may hold references to
    // the locals.
    resolver.async_resolve(host.toStdString(), std::to_string(port),
                           [&](const boost::system::error_code& AError,
                               const boost::asio::ip::tcp::resolver::results_type& AEndpoints) {
                               if (AError) return;
                               boost::asio::async_connect(
                                   socket, AEndpoints,
                                   [&connected](const boost::system::error_code& AConnectError,
                                                const boost::asio::ip::tcp::endpoint&) { connected = !AConnectError; });
                           });
    // Returns early once the connection is made or has failed; when the time runs out first, the
    // flag is still false.
    io.run_for(std::chrono::milliseconds(1500));
    return connected;
}
