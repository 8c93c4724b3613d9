// Tests of the server's connection records: idle expiry, lookups, the sweep, the index by id, and
// the cap of records per peer.
#include "Communication/Socket.ServerConnection.h"

#include <gtest/gtest.h>

#include <set>

namespace {

int LiveRecords = 0;

class TTestRecord : public TSocketServerConnection {
public:
    explicit TTestRecord(TSocketServerConnections* AConnections) : TSocketServerConnection(AConnections) {
        ++LiveRecords;
    }
    ~TTestRecord() override { --LiveRecords; }
    bool IsAuthenticated() override { return Authenticated; }
    QString AuthenticatedUserName() override { return QString(); }
    QString AuthenticatedPassword() override { return QString(); }
    bool Authenticated = false;
};

constexpr double Second = 1.0 / 86400.0;

class ServerConnections : public ::testing::Test {
protected:
    ServerConnections() : List(nullptr, &SocketServerConnectionOf<TTestRecord>) {
        List.SetClock([this] { return Now; });
    }
    TDateTime Now = EncodeDateTime(2024, 3, 1, 12, 0, 0);
    TSocketServerConnections List;
};

} // namespace

TEST_F(ServerConnections, IdleExpiryAtTheTimeOutLessFiveSeconds) {
    TSocketServerConnection* record = List.Add(QStringLiteral("desktop"));
    EXPECT_EQ(record->ApplicationType(), QStringLiteral("desktop"));
    EXPECT_EQ(record->DataSerializationFormat(), dsfBinary);
    const TDateTime start = Now;
    Now = start + (14 * 60 + 54) * Second;
    EXPECT_TRUE(record->IsValid());
    Now = start + (14 * 60 + 56) * Second;
    EXPECT_FALSE(record->IsValid());
    // Once invalid, a new request does not bring it back: only SetValid does.
    record->ProcessRequest(nullptr, nullptr);
    EXPECT_FALSE(record->IsValid());
    record->SetValid();
    EXPECT_TRUE(record->IsValid());
    record->SetNotValid();
    record->ProcessRequest(nullptr, nullptr);
    EXPECT_FALSE(record->IsValid());

    List.SetIdleConnectionTimeout(1);
    record->SetValid();
    Now += 54 * Second;
    EXPECT_TRUE(record->IsValid());
    Now += 2 * Second;
    EXPECT_FALSE(record->IsValid());
    List.Clear();
}

TEST_F(ServerConnections, LookupFindsOnlyValidRecordsAndKeepsThemAlive) {
    TSocketServerConnection* stale = List.Add(QString());
    TSocketServerConnection* live = List.Add(QString());
    stale->SetNotValid();
    EXPECT_EQ(List.GetByServerConnectionID(stale->GetServerConnectionID()), nullptr);
    EXPECT_EQ(List.GetByServerConnectionID(12345), nullptr);

    Now += 10 * 60 * Second;
    EXPECT_EQ(List.GetByServerConnectionID(live->GetServerConnectionID()), live);
    EXPECT_EQ(live->GetLastRequestAt(), Now);
    // The lookup pushed the expiry forward: ten more minutes are still inside the time-out.
    Now += 10 * 60 * Second;
    EXPECT_TRUE(live->IsValid());

    // Even a record that shares the id of a valid one is never returned while invalid.
    stale->SetServerConnectionID(live->GetServerConnectionID());
    EXPECT_EQ(List.GetByServerConnectionID(live->GetServerConnectionID()), live);
    List.Clear();
}

TEST_F(ServerConnections, SweepDeletesInvalidRecordsAtOneClockReading) {
    int clockReads = 0;
    List.SetClock([&] {
        ++clockReads;
        return Now;
    });
    TSocketServerConnection* a = List.Add(QString());
    TSocketServerConnection* b = List.Add(QString());
    TSocketServerConnection* c = List.Add(QString());
    a->SetNotValid();
    c->SetNotValid();
    const int64_t goneID = a->GetServerConnectionID();
    // Adding tests no record's validity (its one clock reading is the new record's start): that
    // is the sweep's work.
    clockReads = 0;
    TSocketServerConnection* d = List.Add(QString());
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(LiveRecords, 4);
    clockReads = 0;
    EXPECT_EQ(List.Sweep(), 2);
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(List.ToArray(), (std::vector<TSocketServerConnection*>{b, d}));
    EXPECT_EQ(LiveRecords, 2);
    EXPECT_FALSE(List.HasServerConnectionID(goneID));
    // Expired by time as well.
    Now += 16 * 60 * Second;
    clockReads = 0;
    EXPECT_EQ(List.Sweep(), 2);
    EXPECT_EQ(clockReads, 1);
    EXPECT_EQ(List.GetCount(), 0);
    EXPECT_EQ(LiveRecords, 0);
}

TEST_F(ServerConnections, IndexByIdFollowsEveryChange) {
    std::vector<TSocketServerConnection*> records;
    for (int i = 0; i < 500; ++i)
        records.push_back(List.Add(QString()));
    for (TSocketServerConnection* record : records)
        ASSERT_EQ(List.GetByServerConnectionID(record->GetServerConnectionID()), record);
    // A new id moves the record in the index; the old one finds nothing.
    const int64_t old = records[7]->GetServerConnectionID();
    records[7]->SetServerConnectionID(old ^ 0x5555);
    EXPECT_EQ(List.GetByServerConnectionID(old), nullptr);
    EXPECT_EQ(List.GetByServerConnectionID(old ^ 0x5555), records[7]);
    EXPECT_TRUE(List.HasServerConnectionID(old ^ 0x5555));
    // Removed and deleted records leave the index and the membership.
    const int64_t removed = records[3]->GetServerConnectionID();
    List.Remove(records[3]);
    EXPECT_EQ(List.GetByServerConnectionID(removed), nullptr);
    EXPECT_FALSE(List.HasServerConnectionID(removed));
    EXPECT_FALSE(List.Contains(records[3]));
    EXPECT_TRUE(List.Contains(records[4]));
    List.Clear();
    EXPECT_FALSE(List.HasServerConnectionID(old ^ 0x5555));
}

TEST_F(ServerConnections, PeerCapLetsTheOldestRecordThatIsNotLoggedInGo) {
    List.SetMaxRecordsPerPeer(3);
    const QString peer = QStringLiteral("10.0.0.9");
    TSocketServerConnection* first = List.Add(QString(), peer);
    TSocketServerConnection* second = List.Add(QString(), peer);
    TSocketServerConnection* other = List.Add(QString(), QStringLiteral("10.0.0.10"));
    TSocketServerConnection* third = List.Add(QString(), peer);
    EXPECT_EQ(List.CountOfPeer(peer), 3);
    // The fourth of the peer takes the first one's place; the other peer keeps its record.
    TSocketServerConnection* fourth = List.Add(QString(), peer);
    EXPECT_EQ(List.CountOfPeer(peer), 3);
    EXPECT_EQ(List.ToArray(), (std::vector<TSocketServerConnection*>{second, other, third, fourth}));
    EXPECT_FALSE(List.Contains(first));
    // Records without a peer address are not capped.
    for (int i = 0; i < 10; ++i)
        List.Add(QString());
    EXPECT_EQ(List.GetCount(), 14);
    List.Clear();
    EXPECT_EQ(List.CountOfPeer(peer), 0);
    EXPECT_EQ(LiveRecords, 0);
}

TEST_F(ServerConnections, PeerCapLetsIdleRecordsGoInTurnAndRefusesWhenAllAreInUse) {
    List.SetMaxRecordsPerPeer(3);
    const QString peer = QStringLiteral("10.0.0.9");
    const auto add = [&](bool authenticated) {
        auto* record = static_cast<TTestRecord*>(List.Add(QString(), peer));
        if (record) record->Authenticated = authenticated;
        return record;
    };
    TTestRecord* leftLoggedIn = add(true);
    TTestRecord* invalid = add(false);
    invalid->SetNotValid();
    TTestRecord* plain = add(false);
    // Records no longer valid go first, then those not logged in, then logged-in ones left idle.
    TTestRecord* d = add(true);
    EXPECT_EQ(List.ToArray(), (std::vector<TSocketServerConnection*>{leftLoggedIn, plain, d}));
    TTestRecord* e = add(true);
    EXPECT_EQ(List.ToArray(), (std::vector<TSocketServerConnection*>{leftLoggedIn, d, e}));
    TTestRecord* f = add(false);
    EXPECT_EQ(List.ToArray(), (std::vector<TSocketServerConnection*>{d, e, f}));

    // Records held by the threads that serve them are in use: the newcomer is refused instead.
    std::vector<TSocketServerConnectionHold> holds(3);
    for (size_t i = 0; i < holds.size(); ++i)
        List.GetByServerConnectionID(List.Get(int32_t(i))->GetServerConnectionID(), &holds[i]);
    EXPECT_EQ(add(false), nullptr);
    EXPECT_EQ(List.ToArray(), (std::vector<TSocketServerConnection*>{d, e, f}));
    holds.clear();
    EXPECT_NE(add(false), nullptr);
    EXPECT_EQ(List.CountOfPeer(peer), 3);
    List.Clear();
    EXPECT_EQ(LiveRecords, 0);
}

TEST_F(ServerConnections, IdsAreRandomPositiveDistinctAndExactInAJavaScriptNumber) {
    std::set<int64_t> ids;
    int64_t highest = 0;
    for (int i = 0; i < 2000; ++i) {
        const int64_t id = TSocketServerConnection::NewServerConnectionID();
        EXPECT_GT(id, 0);
        EXPECT_LT(id, int64_t(1) << 53);
        highest = std::max(highest, id);
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 2000u);
    // All 53 bits are used, not fewer.
    EXPECT_GT(highest, int64_t(1) << 51);
    TSocketServerConnection* first = List.Add(QString());
    TSocketServerConnection* second = List.Add(QString());
    EXPECT_NE(first->GetServerConnectionID(), second->GetServerConnectionID());
    List.Clear();
}

TEST_F(ServerConnections, HeldRecordOutlivesItsPurgeButNotItsConnection) {
    TSocketContext context;
    TSocketServerConnection* record = List.Add(QString());
    record->SetScktContext(&context);
    EXPECT_EQ(context.Record(), record);

    TSocketServerConnectionHold hold = List.HoldContextRecord(context);
    ASSERT_EQ(hold.get(), record);
    record->SetNotValid();
    List.Add(QString());
    List.Sweep(); // purges the held record
    EXPECT_EQ(List.GetCount(), 1);
    EXPECT_EQ(context.Record(), nullptr); // detached at once
    EXPECT_EQ(LiveRecords, 2);            // still there for its user
    record->SyncLock();
    EXPECT_TRUE(record->SyncLocked());
    record->SyncUnLock();
    hold.Reset();
    EXPECT_EQ(LiveRecords, 1);

    // Lookup with a hold; the list's end waits for it too.
    TSocketServerConnection* other = List.First();
    TSocketServerConnectionHold found;
    EXPECT_EQ(List.GetByServerConnectionID(other->GetServerConnectionID(), &found), other);
    List.Clear();
    EXPECT_EQ(LiveRecords, 1);
    found.Reset();
    EXPECT_EQ(LiveRecords, 0);
    EXPECT_TRUE(List.HoldContextRecord(context).get() == nullptr);
}

TEST_F(ServerConnections, HTTPRecordsUseJSON) {
    TSocketServerConnection* record = List.Add(QStringLiteral("web"));
    record->SetIsHTTP(true);
    EXPECT_EQ(record->DataSerializationFormat(), dsfJson);
    record->SetIsHTTP(false);
    EXPECT_EQ(record->DataSerializationFormat(), dsfBinary);
    List.Clear();
}
