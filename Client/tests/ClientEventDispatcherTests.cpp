// The subscriber lists: order of delivery, subscriptions during a delivery, locks, the enable flag
// and the events that ignore both.
#include "Client/tests/ClientDataTestSupport.h"

#include <gtest/gtest.h>

using namespace ClientDataTests;

namespace {

// Calls the record event dispatchers directly, with null or dummy records, and compares what the
// subscribers wrote down with the expected text. The journal subscribers of one test write into
// the same string list, so its order shows the order of delivery across them, and an Action set on
// one runs in the middle of a delivery. The owner contributes just its lock answer, which silences
// the dispatcher in the same way as the dispatcher's own lock and its enable flag.
class TOwner : public TInterfacedObject, public virtual IEventDispatcherOwner {
public:
    bool Locked = false;
    bool GetLockEvents() override { return Locked; }
};

// Only the save events.
class TSaveListener : public TInterfacedObject, public virtual IOnRecordAfterSave {
public:
    int32_t Saves = 0;
    void OnRecordAfterSave(TRecord*) override { ++Saves; }
};

// Hears two unrelated events through two interfaces, so one object shows that each event finds its
// own interface.
class TFilesListener : public TInterfacedObject,
                       public virtual IOnFilesAdd,
                       public virtual IOnRecordUserAccessChanged {
public:
    QStringList Seen;
    void OnFilesAdd(TDataRecord* ARecord, TDocumentFiles* AFiles, TDocumentFile* AFile) override {
        // Pointers are written as decimal numbers, so they can be compared without being
        // dereferenced.
        Seen << QStringLiteral("add %1 %2 %3")
                    .arg(quintptr(ARecord))
                    .arg(quintptr(AFiles))
                    .arg(quintptr(AFile));
    }
    void OnRecordUserAccessChanged(TDataRecord*, uint16_t APrev, uint16_t ANew) override {
        Seen << QStringLiteral("access %1 %2").arg(APrev).arg(ANew);
    }
};

struct DispatcherTest : ::testing::Test {
    TRef<TOwner> Owner = MakeRef<TOwner>();
    // Must stay below Owner: members are initialized in declaration order, and this initializer
    // already uses the owner's pointer.
    TRecordEventDispatcher Dispatcher{Owner.get()};
    QStringList Journal;
    TRef<TJournal> Sub(const char* AName) { return MakeRef<TJournal>(Journal, QString::fromLatin1(AName)); }
};

TEST_F(DispatcherTest, NormalSubscribersComeFirstNewestFirstAndDestroyRunsBackwards) {
    const TRef<TJournal> a = Sub("A"), b = Sub("B"), c = Sub("C");
    Dispatcher.Subscribe(a.get(), false);
    Dispatcher.Subscribe(b.get(), true);
    // With false a subscriber goes to the front, with true to the end: A, then A B, then C A B.
    Dispatcher.Subscribe(c.get(), false);
    Dispatcher.DoOnAfterSave(nullptr);
    EXPECT_EQ(Journal, QStringList({"C AfterSave", "A AfterSave", "B AfterSave"}));
    Journal.clear();
    Dispatcher.DoDestroy(static_cast<TRecord*>(nullptr));
    EXPECT_EQ(Journal, QStringList({"B RecordDestroy", "A RecordDestroy", "C RecordDestroy"}));
}

TEST_F(DispatcherTest, ASecondSubscriptionKeepsTheFirstPlace) {
    const TRef<TJournal> a = Sub("A"), b = Sub("B");
    Dispatcher.Subscribe(a.get(), false);
    Dispatcher.Subscribe(b.get(), false);
    Dispatcher.Subscribe(a.get(), true);
    Dispatcher.Subscribe(b.get(), false);
    // The first two calls gave B, A. The two repeats add no entry even though A's flag differs, so
    // each hears Open once.
    EXPECT_EQ(Dispatcher.GetRegisteredCount(), 2);
    Dispatcher.DoOpen(nullptr);
    EXPECT_EQ(Journal, QStringList({"B Open", "A Open"}));
    EXPECT_EQ(Dispatcher.GetSyncs(0), static_cast<IUnknown*>(b.get()));
    // Positions run from 0 to 1 here; one past the end and a negative one both answer null.
    EXPECT_EQ(Dispatcher.GetSyncs(2), nullptr);
    EXPECT_EQ(Dispatcher.GetSyncs(-1), nullptr);
}

TEST_F(DispatcherTest, OneLeavingDuringADeliveryMakesItSkipTheNextAndStaysAliveThroughItsCall) {
    TJournal* a = new TJournal(Journal, QStringLiteral("A"));
    const TRef<TJournal> b = Sub("B"), c = Sub("C");
    // The list holds A's only reference.
    Dispatcher.Subscribe(a, true);
    Dispatcher.Subscribe(b.get(), true);
    Dispatcher.Subscribe(c.get(), true);
    a->ActOn = QStringLiteral("AfterEdit");
    // This drops the last reference while A's own call is still running, so the delivery itself
    // must hold A until the call returns. Afterwards the raw pointer may no longer be used.
    a->Action = [&] { Dispatcher.Unsubscribe(a); };
    Dispatcher.DoAfterEdit(nullptr);
    // A leaves at position 0, the list becomes B, C, and position 1 is now C. B is passed over in
    // this delivery only.
    EXPECT_EQ(Journal, QStringList({"A AfterEdit", "C AfterEdit"}));
    EXPECT_EQ(Dispatcher.GetRegisteredCount(), 2);
    Journal.clear();
    Dispatcher.DoAfterEdit(nullptr);
    EXPECT_EQ(Journal, QStringList({"B AfterEdit", "C AfterEdit"}));
}

TEST_F(DispatcherTest, ASubscriberAddedDuringADeliveryShiftsThePositions) {
    const TRef<TJournal> a = Sub("A"), b = Sub("B"), late = Sub("L");
    Dispatcher.Subscribe(a.get(), true);
    Dispatcher.Subscribe(b.get(), true);
    a->ActOn = QStringLiteral("BeforeEdit");
    a->Action = [&] { Dispatcher.Subscribe(late.get(), false); };
    // Two positions were fixed at the start; the newcomer at the front pushes A into the second.
    Dispatcher.DoBeforeEdit(nullptr);
    // After A's first call the list is L, A, B: position 1 is A again, and B at position 2 is not
    // reached.
    EXPECT_EQ(Journal, QStringList({"A BeforeEdit", "A BeforeEdit"}));
}

TEST_F(DispatcherTest, LocksAndTheEnableFlagSilenceAllButTheRegisteredCountEvents) {
    const TRef<TJournal> a = Sub("A");
    Dispatcher.Subscribe(a.get(), false);
    struct TCase {
        const char* Name;
        std::function<void()> Set, Unset;
    };
    // Each Unset must fully revert its Set, because the cases run one after another on the same
    // dispatcher.
    const TCase cases[] = {
        {"own lock", [&] { Dispatcher.SetLocked(true); }, [&] { Dispatcher.SetLocked(false); }},
        {"owner's lock", [&] { Owner->Locked = true; }, [&] { Owner->Locked = false; }},
        {"disabled", [&] { Dispatcher.SetEnabled(false); }, [&] { Dispatcher.SetEnabled(true); }},
    };
    for (const TCase& c : cases) {
        Journal.clear();
        c.Set();
        EXPECT_EQ(Dispatcher.GetCount(), 0) << c.Name;
        Dispatcher.DoOnBeforeSave(nullptr);
        Dispatcher.DoClose(nullptr, false);
        Dispatcher.DoClear(nullptr, false);
        // Of the six calls, the status change and the Close and Clear with true get through;
        // BeforeSave and the two with false are dropped.
        Dispatcher.DoUpdateStatusChanged(nullptr, usUnmodified, usModified);
        Dispatcher.DoClose(nullptr, true);
        Dispatcher.DoClear(nullptr, true);
        c.Unset();
        EXPECT_EQ(Journal, QStringList({"A Status usUnmodified usModified", "A Close", "A Clear"})) << c.Name;
        // The subscription outlives the silence: the count returns to 1 without a new Subscribe.
        EXPECT_EQ(Dispatcher.GetCount(), 1) << c.Name;
    }
}

TEST_F(DispatcherTest, UnlockingAtZeroFailsAndLeavesTheCounterAlone) {
    try {
        Dispatcher.SetLocked(false);
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("LockEvents is negative"));
    }
    // Had the failed unlock left -1, the next lock would only reach 0 and lock nothing.
    EXPECT_EQ(Dispatcher.LockCount(), 0);
    Dispatcher.SetLocked(true);
    EXPECT_TRUE(Dispatcher.GetLocked());
    Dispatcher.SetLocked(false);
    EXPECT_FALSE(Dispatcher.GetLocked());
}

TEST_F(DispatcherTest, ASubscriberHearsOnlyTheEventsOfItsInterfaces) {
    const TRef<TSaveListener> saves = MakeRef<TSaveListener>();
    Dispatcher.Subscribe(saves.get(), false);
    Dispatcher.DoOnBeforeSave(nullptr);
    Dispatcher.DoOnAfterSave(nullptr);
    Dispatcher.DoOpen(nullptr);
    Dispatcher.DoOnAfterSave(nullptr);
    // Two of the four events are after-save; the other two find no matching interface and are
    // skipped without an error.
    EXPECT_EQ(saves->Saves, 2);
}

TEST_F(DispatcherTest, ASubscriberThatRaisesStopsTheDeliveryThere) {
    const TRef<TJournal> a = Sub("A"), b = Sub("B");
    Dispatcher.Subscribe(a.get(), true);
    Dispatcher.Subscribe(b.get(), true);
    a->ActOn = QStringLiteral("BeforeInsert");
    a->Action = [] { throw Exception(QStringLiteral("refused")); };
    EXPECT_THROW(Dispatcher.DoBeforeInsert(nullptr), Exception);
    // A writes its line before its Action raises, and the exception leaves the dispatcher before
    // B's turn.
    EXPECT_EQ(Journal, QStringList({"A BeforeInsert"}));
}

TEST(DataRecordDispatcher, TheDataRecordEventsReachTheirInterfacesWithTheirArguments) {
    const TRef<TOwner> owner = MakeRef<TOwner>();
    TDataRecordEventDispatcher dispatcher(owner.get());
    const TRef<TFilesListener> files = MakeRef<TFilesListener>();
    dispatcher.Subscribe(files.get(), false);
    // Made-up addresses that must never be dereferenced; 0x10, 0x20 and 0x30 come back as 16, 32
    // and 48.
    auto* record = reinterpret_cast<TDataRecord*>(0x10);
    auto* list = reinterpret_cast<TDocumentFiles*>(0x20);
    auto* file = reinterpret_cast<TDocumentFile*>(0x30);
    dispatcher.DoOnFilesAdd(record, list, file);
    // The listener lacks the interface for this event and for the after-save below, so neither
    // leaves an entry.
    dispatcher.DoOnFilesClear(record, list);
    dispatcher.OnUserAccessChanged(record, 1, 2);
    dispatcher.DoOnAfterSave(nullptr);
    EXPECT_EQ(files->Seen, QStringList({"add 16 32 48", "access 1 2"}));
    // Pins the interface ids as text, so an accidental change to either fails here.
    EXPECT_STREQ(IOnFilesAdd::IID, "{ED000000-D0C1-0000-F11E-000000000010}");
    EXPECT_STREQ(IEventDispatcherOwner::IID, "{8F742990-5A6A-4070-9475-358D928CC504}");
}

} // namespace
