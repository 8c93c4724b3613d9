// One server message to 1,000 listed sessions, routed as the server does (select under the shared
// list lock, release, deliver to each), beside the floor: the same 1,000 queue appends in a plain
// loop.
#include "server/session/Server.Session.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>
#include <vector>

namespace {

constexpr int SessionCount = 1000;

// A connection's outgoing queue, emptied now and then as its writer would.
struct TQueue {
    std::mutex Lock;
    std::deque<TRef<IServerMessage>> Items;
    void Append(IServerMessage* AMessage) {
        const std::lock_guard guard(Lock);
        Items.emplace_back(AMessage);
        if (Items.size() > 64) Items.clear();
    }
};

class TQueueingSubscriber : public TInterfacedObject, public virtual IOnServerMessage {
public:
    TQueue Queue;
    void OnServerMessage(ISession*, IServerMessage* AMessage) override { Queue.Append(AMessage); }
};

void BM_MessageToListedSessions(benchmark::State& state) {
    TServerSessions sessions(nullptr);
    std::vector<TRef<TQueueingSubscriber>> subscribers;
    {
        // The list changes only under its exclusive lock, as the server's logins change it.
        const TServerSessionsLock changing(sessions, TServerSessionsLock::Exclusive);
        for (int i = 0; i < SessionCount; ++i) {
            const TRef<IServerSession> session = sessions.Add(i + 1);
            subscribers.push_back(MakeRef<TQueueingSubscriber>());
            session->Subscribe(subscribers.back().get());
        }
    }
    const TRef<TServerMessage> message(new TServerMessage(ServerMessageText, QStringLiteral("hello")));
    std::vector<TRef<IServerSession>> targets;
    targets.reserve(SessionCount);
    for (auto _ : state) {
        targets.clear();
        {
            const TServerSessionsLock walking(sessions, TServerSessionsLock::Shared);
            for (int32_t i = 0, n = sessions.Count(); i < n; ++i)
                targets.push_back(sessions.Get(i));
        }
        for (const TRef<IServerSession>& target : targets)
            target->DispatchServerMessage(message.get());
    }
    state.SetItemsProcessed(state.iterations() * SessionCount);
}
BENCHMARK(BM_MessageToListedSessions);

void BM_FloorQueueAppends(benchmark::State& state) {
    std::vector<TQueue> queues(SessionCount);
    const TRef<TServerMessage> message(new TServerMessage(ServerMessageText, QStringLiteral("hello")));
    for (auto _ : state)
        for (TQueue& queue : queues)
            queue.Append(message.get());
    state.SetItemsProcessed(state.iterations() * SessionCount);
}
BENCHMARK(BM_FloorQueueAppends);

} // namespace
