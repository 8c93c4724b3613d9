// The load-balancing nodes of a main node: the worker servers that its configuration lists, each
// with the number of logins sent there since the server started.
#include "server/object/Server.Node.h"

#include "Common/Common.Utils.h"

#include <shared_mutex>

void TLoadBalancingNodes::Init(const QString& ALoadBalancing) {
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

QString TLoadBalancingNodes::Redirect() {
    TLoadBalancingNode* chosen = nullptr;
    const std::shared_lock guard(*this);
    ForEach([&chosen](TLoadBalancingNode* node, int32_t) {
        if (!chosen || node->Load.load() < chosen->Load.load()) chosen = node;
    });
    if (!chosen) return {};
    chosen->Load.fetch_add(1);
    return chosen->Host;
}
