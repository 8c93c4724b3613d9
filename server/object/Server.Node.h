// The load-balancing nodes of a main node: the worker servers that its configuration lists, each
// with the number of logins sent there since the server started.
#pragma once

#include "Common/Common.Containers.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>

class TLoadBalancingNode {
public:
    explicit TLoadBalancingNode(const QString& AHost) : Host(AHost) {}

    // A host name, optionally followed by a colon and the port.
    const QString Host;
    // Logins redirected here; only ever increased.
    std::atomic<int32_t> Load{0};
};

// Owns its nodes.
class TLoadBalancingNodes : public TThreadObjectList<TLoadBalancingNode> {
public:
    TLoadBalancingNodes() : TThreadObjectList(true) {}

    // One node at load 0 for every piece of the text between ";" (an empty piece is a node without
    // a host; an empty text gives none), the former nodes gone.
    void Init(const QString& ALoadBalancing);
    // The hosts in list order, copied under the read lock.
    QStringList Hosts() const;
    // The host of the first node with the smallest load, whose load goes up by one; empty text with
    // no nodes. Two redirects at the same moment may pick the same node; none is lost from a count.
    QString Redirect();
};
