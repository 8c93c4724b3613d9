// The load-balancing nodes of a main node: the worker servers that its configuration lists, each
// with the number of logins sent there since the server started.
#pragma once

#include "Common/Common.Containers.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

class TLoadBalancingNode {
public:
    explicit TLoadBalancingNode(const QString& AHost) : Host(AHost) {}

    // A host name, optionally followed by a colon and the port.
    const QString Host;
    // Logins redirected here; only ever increased.
    std::atomic<int32_t> Load{0};
    // Until when redirects pass this node over (steady clock ticks): the last try to reach it failed.
    std::atomic<int64_t> PassedOverUntil{0};
};

// Owns its nodes.
class TLoadBalancingNodes : public TThreadObjectList<TLoadBalancingNode> {
public:
    // Whether a node's host answers on its socket port.
    using TReachable = std::function<bool(const QString& AHost)>;
    // How long a node that could not be reached is passed over before it is tried again.
    static constexpr std::chrono::seconds SPassOver{5};

    explicit TLoadBalancingNodes(TReachable AReachable = &ReachableByTCP)
        : TThreadObjectList(true), fReachable(std::move(AReachable)) {}

    // One node at load 0 for every piece of the text between ";" (an empty piece is a node without
    // a host; an empty text gives none), the former nodes gone.
    void Init(const QString& ALoadBalancing);
    // The hosts in list order, copied under the read lock.
    QStringList Hosts() const;
    // The host of the first node with the smallest load, whose load goes up by one; empty text with
    // no nodes. Two redirects at the same moment may pick the same node; none is lost from a count.
    // A node whose host does not answer is passed over for a while, so that a machine that has gone
    // does not take every other login; with none that answers the text is empty and the main node
    // serves the login itself. A node without a host is never tried.
    QString Redirect();

    // A TCP connection to the host's port (8090 without one) made within a second and a half.
    static bool ReachableByTCP(const QString& AHost);

private:
    TReachable fReachable;
};
