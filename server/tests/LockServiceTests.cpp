// The server's table of record locks on an injected clock: conflicts come back in-band with the
// holder's details, nothing is locked or released when any entry conflicts, entries end 15 minutes
// after they were granted, and the session's calls pass its id, user and connection.
#include "Common/Common.RecordLockInfo.h"
#include "server/services/Server.LockService.h"
#include "server/session/Server.Session.h"
#include "server/tests/ServerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// The clock reaches the service as a plain function pointer, which can carry no state, so the time
// it returns has to live at namespace level. Tests move it by assigning to gNow.
std::atomic<TDateTime> gNow{0};
TDateTime TestNow() {
    return gNow.load();
}

// A TDateTime counts in days, so a millisecond is a fraction of one. A minute below comes to
// 1/1440 of a day, and adding 10 * OneMinute to gNow moves the clock on by ten minutes.
constexpr TDateTime OneMSec = 1.0 / double(MSecsPerDay);
constexpr TDateTime OneMinute = 60000 * OneMSec;

// Fills in only the id and the class. Status, user, computer and address stay blank, so whatever a
// test reads there after a call was written by the service.
TRef<TRecordLockInfos> Request(std::initializer_list<const char*> AIDs) {
    TRef<TRecordLockInfos> list = MakeRef<TRecordLockInfos>();
    for (const char* id : AIDs) {
        IRecordLockInfo* entry = list->Add();
        entry->SetID(QLatin1String(id));
        entry->SetCls(QStringLiteral("CLASS"));
    }
    return list;
}

class LockServiceTest : public ::testing::Test {
protected:
    TRef<TLockService> Locks{new TLockService(nullptr, nullptr, &TestNow)};

    void SetUp() override { gNow = EncodeDateTime(2026, 3, 1, 12); }

    // Granted to session 1 of "anna" on "pc-a".
    void Hold(std::initializer_list<const char*> AIDs, int64_t ASession = 1, const char* AUser = "anna") {
        // ASSERT_TRUE in a helper returns from the helper alone: if the grant is refused the test
        // is marked as failed, but the caller runs on with its next line.
        const TRef<TRecordLockInfos> request = Request(AIDs);
        ASSERT_TRUE(Locks->RecordsLock(ASession, QLatin1String(AUser), QStringLiteral("pc-a"),
                                       QStringLiteral("10.0.0.1"), request.get()));
    }
    // Writes the table as "id@user" pairs in the order the service lists them, so the tests
    // compare order as well as content, and an empty table gives an empty string. It can show an
    // entry that IsLocked no longer counts, as at an age of exactly 15 minutes.
    QString Held() {
        const TRef<IRecordLockInfos> all = Locks->GetLockedRecords();
        QStringList ids;
        for (int32_t i = 0; i < all->Count(); ++i)
            ids.append(all->Get(i)->GetID() + u'@' + all->Get(i)->GetUser());
        return ids.join(u',');
    }
};

} // namespace

TEST_F(LockServiceTest, ALockMeetingOtherHoldersMarksThemAllAndLocksNothing) {
    Hold({"R1"}, 1, "anna");
    Hold({"R3"}, 2, "bert");
    const TRef<TRecordLockInfos> request = Request({"R1", "R2", "R3"});
    EXPECT_FALSE(Locks->RecordsLock(3, QStringLiteral("carl"), QStringLiteral("pc-c"),
                                    QStringLiteral("10.0.0.3"), request.get()));
    ASSERT_EQ(request->Count(), 3);
    EXPECT_EQ(request->Get(0)->GetStatus(), QStringLiteral("locked"));
    EXPECT_EQ(request->Get(0)->GetUser(), QStringLiteral("anna"));
    EXPECT_EQ(request->Get(0)->GetComp(), QStringLiteral("pc-a"));
    EXPECT_EQ(request->Get(0)->GetIPAddress(), QStringLiteral("10.0.0.1"));
    // R2 is free, so its entry stays blank between the two marked ones. It was still not granted:
    // the table at the end holds R1 and R3 only.
    EXPECT_EQ(request->Get(1)->GetStatus(), QString());
    EXPECT_EQ(request->Get(1)->GetUser(), QString());
    EXPECT_EQ(request->Get(2)->GetStatus(), QStringLiteral("locked"));
    EXPECT_EQ(request->Get(2)->GetUser(), QStringLiteral("bert"));
    EXPECT_EQ(Held(), QStringLiteral("R1@anna,R3@bert"));
}

// Ownership compares session id and user name as a pair. The first case renews the lock for the
// same pair, so R1 is still anna's in session 1 when the next two cases, each differing in one
// half of the pair, are refused.
TEST_F(LockServiceTest, TheHolderIsTheSessionAndTheUserTogether) {
    Hold({"R1"}, 1, "anna");
    const struct {
        const char* Name;
        int64_t Session;
        const char* User;
        bool Granted;
    } cases[] = {
        {"the same session and user renew", 1, "anna", true},
        {"the same user in another session", 2, "anna", false},
        {"another user under the same session id", 1, "bert", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<TRecordLockInfos> request = Request({"R1"});
        EXPECT_EQ(Locks->RecordsLock(c.Session, QLatin1String(c.User), QStringLiteral("pc-b"),
                                     QStringLiteral("10.0.0.2"), request.get()),
                  c.Granted);
        // A granted request comes back empty and a refused one keeps its entries, so what is left
        // in the list is what the caller has to look at.
        EXPECT_EQ(request->Count(), c.Granted ? 0 : 1);
    }
}

TEST_F(LockServiceTest, RelockingRenewsTheDateAndTheConnection) {
    Hold({"R1"});
    gNow = gNow + 10 * OneMinute;
    const TRef<TRecordLockInfos> request = Request({"R1"});
    ASSERT_TRUE(Locks->RecordsLock(1, QStringLiteral("anna"), QStringLiteral("pc-new"),
                                   QStringLiteral("10.9.9.9"), request.get()));
    const TRef<IRecordLockInfos> all = Locks->GetLockedRecords();
    // One entry, not two: the second grant takes the place of the first. The date can be compared
    // for exact equality because the clock has not moved since that grant.
    ASSERT_EQ(all->Count(), 1);
    EXPECT_EQ(all->Get(0)->GetLockDate(), gNow.load());
    EXPECT_EQ(all->Get(0)->GetComp(), QStringLiteral("pc-new"));
    EXPECT_EQ(all->Get(0)->GetIPAddress(), QStringLiteral("10.9.9.9"));
    EXPECT_EQ(all->Get(0)->GetStatus(), QStringLiteral("granted"));
    EXPECT_EQ(all->Get(0)->GetSessionID(), 1);
}

// The two limits differ at the boundary. Clearing removes what is older than 15 minutes, while
// IsLocked wants an age below 15 minutes. With a grant at 12:00, the entry at 12:15:00.000 is
// still in the table but no longer locks; one millisecond later it is cleared too.
TEST_F(LockServiceTest, AnEntryExactlyFifteenMinutesOldIsNeitherExpiredNorLocked) {
    const struct {
        const char* Name;
        TDateTime Age;
        bool Kept, Locked;
    } cases[] = {
        {"just under", 15 * OneMinute - OneMSec, true, true},
        {"exactly 15 minutes", 15 * OneMinute, true, false},
        {"just over", 15 * OneMinute + OneMSec, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The fixture's set-up runs once per test, not per case, so each case puts the clock back
        // and takes a new table itself. Otherwise an entry kept by one case would be met by the
        // next.
        SetUp();
        Locks = MakeRef<TLockService>(nullptr, nullptr, &TestNow);
        Hold({"R1"});
        gNow = gNow + c.Age;
        // Asked before the empty request below does its clearing, so the answer for an entry just
        // over the limit does not depend on that call.
        EXPECT_EQ(Locks->IsLocked(QStringLiteral("R1")), c.Locked);
        // An empty request only clears what has expired.
        const TRef<TRecordLockInfos> none = Request({});
        EXPECT_TRUE(Locks->RecordsLock(9, QStringLiteral("x"), QString(), QString(), none.get()));
        EXPECT_EQ(Held(), c.Kept ? QStringLiteral("R1@anna") : QString());
    }
}

// Unlike a refused lock, a refused unlock stops marking at the first conflict. R3 is carl's own
// and stays blank, R1 is marked with anna, and R2 stays blank although bert holds it. R3 is not
// released either, in spite of coming first and being carl's.
TEST_F(LockServiceTest, AnUnlockMeetingTwoHoldersMarksTheFirstAndReleasesNothing) {
    Hold({"R1"}, 1, "anna");
    Hold({"R2"}, 2, "bert");
    Hold({"R3"}, 3, "carl");
    const TRef<TRecordLockInfos> request = Request({"R3", "R1", "R2"});
    EXPECT_FALSE(Locks->RecordsUnlock(3, QStringLiteral("carl"), false, request.get()));
    EXPECT_EQ(request->Get(0)->GetStatus(), QString());
    EXPECT_EQ(request->Get(1)->GetStatus(), QStringLiteral("locked"));
    EXPECT_EQ(request->Get(1)->GetUser(), QStringLiteral("anna"));
    EXPECT_EQ(request->Get(2)->GetStatus(), QString());
    EXPECT_EQ(Held(), QStringLiteral("R1@anna,R2@bert,R3@carl"));

    // The same list goes in again, still carrying the mark from the refusal. With force set the
    // holders no longer matter: the three locks go and the list is emptied.
    EXPECT_TRUE(Locks->RecordsUnlock(3, QStringLiteral("carl"), true, request.get()));
    EXPECT_EQ(request->Count(), 0);
    EXPECT_EQ(Held(), QString());
}

TEST_F(LockServiceTest, LockAndUnlockMatchIdsExactlyTheOthersIgnoreCase) {
    Hold({"rec-a"}, 1, "anna");
    // Another spelling is another record to the lock calls.
    Hold({"REC-A"}, 2, "bert");
    const TRef<TRecordLockInfos> other = Request({"Rec-A"});
    // "Rec-A" equals neither stored spelling, so no other holder is met and the call succeeds
    // without releasing a thing. True here means no conflict, not that a lock was found.
    EXPECT_TRUE(Locks->RecordsUnlock(5, QStringLiteral("carl"), false, other.get()));
    EXPECT_EQ(Held(), QStringLiteral("rec-a@anna,REC-A@bert"));

    EXPECT_TRUE(Locks->IsLocked(QStringLiteral("Rec-A")));
    // This release ignores case, so one call takes away both spellings, whoever holds them.
    Locks->RecordUnlock(QStringLiteral("Rec-A"));
    EXPECT_EQ(Held(), QString());
    EXPECT_FALSE(Locks->IsLocked(QStringLiteral("rec-a")));
}

TEST_F(LockServiceTest, ReleasesBySessionAndByUser) {
    Hold({"R1", "R2"}, 1, "anna");
    Hold({"R3"}, 2, "Anna");
    Hold({"R4"}, 3, "bert");
    const TRef<IRecordLockInfos> annas = Locks->GetLockedRecords(QStringLiteral("ANNA"));
    // R1 and R2 of "anna" and R3 of "Anna": the user filter ignores case. SessionUnlock(1) below
    // then goes by session id and leaves R3, which belongs to session 2.
    EXPECT_EQ(annas->Count(), 3);
    Locks->SessionUnlock(1);
    EXPECT_EQ(Held(), QStringLiteral("R3@Anna,R4@bert"));
    // The copy handed out earlier stays as it was.
    EXPECT_EQ(annas->Count(), 3);
    // The locks were taken on "pc-a", yet naming another computer does not hold back the release;
    // the user name decides, again without regard to case.
    Locks->GranteeUnlock(QStringLiteral("anna"), QStringLiteral("some-other-pc"));
    EXPECT_EQ(Held(), QStringLiteral("R4@bert"));
}

TEST_F(LockServiceTest, TheSessionPassesItsConnectionAndForcesOnlyForAdministrators) {
    TRef<TTestServer> server{new TTestServer()};
    // The sessions work on the fixture's own table, so Held() shows what they lock and release.
    server->LockService = Locks.get();
    const auto session = [&](int64_t AID, const QString& AName, const QStringList& AGroups) {
        TRef<TServerSession> s = MakeRef<TServerSession>(server.get(), AID);
        TServerSession::TGranteeFacts facts;
        // Id and name differ on purpose, "U_anna" against "anna", so the check on GetUser below
        // shows that the name is what gets stored with the lock.
        facts.ID = QStringLiteral("U_") + AName;
        facts.Name = AName;
        facts.Computer = QStringLiteral("pc-") + AName;
        facts.MemberOfNames = AGroups;
        s->SetGrantee(facts);
        s->SetIPAddress(QStringLiteral("10.1.1.") + QString::number(AID));
        s->SetEnableSecurity(true);
        return s;
    };
    const TRef<TServerSession> anna = session(1, QStringLiteral("anna"), {});
    TRef<IRecordLockInfos> request(Request({"R1"}).get());
    EXPECT_TRUE(anna->RecordsLock(request));
    const TRef<IRecordLockInfos> all = anna->GetLockedRecords();
    ASSERT_EQ(all->Count(), 1);
    EXPECT_EQ(all->Get(0)->GetUser(), QStringLiteral("anna"));
    EXPECT_EQ(all->Get(0)->GetComp(), QStringLiteral("pc-anna"));
    EXPECT_EQ(all->Get(0)->GetIPAddress(), QStringLiteral("10.1.1.1"));

    // The order of the cases counts. Bert has to be refused while R1 is still held; after carl's
    // forced release the record would be free, and an unlock of a free record succeeds for anyone.
    const struct {
        const char* Name;
        TRef<TServerSession> Session;
        bool Released;
    } cases[] = {
        {"a user's force is ignored", session(2, QStringLiteral("bert"), {}), false},
        {"an administrator's force", session(3, QStringLiteral("carl"), {QStringLiteral("admin")}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<IRecordLockInfos> unlock(Request({"R1"}).get());
        // Both sessions ask for force. They differ in membership of the "admin" group, and that
        // decides whether the request gets through.
        EXPECT_EQ(c.Session->RecordsUnlock(true, unlock), c.Released);
    }
    EXPECT_EQ(Held(), QString());
}

// The main node keeps its workers' locks: those a node's session took for its own sessions go when
// that session goes, the others stay, and a session of the node ends its own locks alone.
TEST_F(LockServiceTest, TheLocksANodeTookForItsSessionsGoWithTheNodesSession) {
    constexpr int64_t NodeA = 100, NodeB = 200;
    // Ties session 11 to node session 100. Sessions 11 and 12 belong to one node, 21 to another,
    // and session 5, which takes R4, to none.
    Locks->OwnedByNode(NodeA, 11);
    Hold({"R1"}, 11, "anna");
    Locks->OwnedByNode(NodeA, 12);
    Hold({"R2"}, 12, "bert");
    Locks->OwnedByNode(NodeB, 21);
    Hold({"R3"}, 21, "carl");
    Hold({"R4"}, 5, "dora");

    Locks->SessionUnlock(12);
    EXPECT_EQ(Held(), QStringLiteral("R1@anna,R3@carl,R4@dora"));
    // Session 100 holds no lock under its own id. R1 goes because session 11, which took it, was
    // registered to this node; R3 of the other node and R4 without a node stay.
    Locks->SessionUnlock(NodeA);
    EXPECT_EQ(Held(), QStringLiteral("R3@carl,R4@dora"));
    // A session id the node used before starts afresh: it is no longer the node's.
    Hold({"R5"}, 11, "anna");
    Locks->SessionUnlock(NodeA);
    EXPECT_EQ(Held(), QStringLiteral("R3@carl,R4@dora,R5@anna"));
}
