// Tests of the smart pointer and the locks of the containers: shared tokens, counted objects,
// detach and attach, nested writers.
#include "Common/Common.Classes.h"

#include <gtest/gtest.h>

#include <iterator>

#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Objects that write their name into a shared log when they are destroyed.
using TFreedLog = QStringList;

// A plain object without a reference count. The destructor writes its name, so the order of the
// log is the order of destruction, and a name that shows up twice would mean a double free.
class TPlain : public TObject {
public:
    TPlain() = default;
    TPlain(QString name, TFreedLog* log) : fName(std::move(name)), fLog(log) {}
    ~TPlain() override {
        if (fLog) fLog->append(fName);
    }
    QString fName;
    // Borrowed: the log has to outlive the object. Null, the default, turns logging off.
    TFreedLog* fLog = nullptr;
};

// The virtual base lets a class that also reaches IUnknown through another virtual path keep a
// single IUnknown part.
class ITestValue : public virtual IUnknown {
public:
    virtual int Value() const = 0;
};

// Logs its value as text, so the entry "2" stands for the object created with 2.
class TCounted : public TInterfacedObject, public virtual ITestValue {
public:
    TCounted(int value, TFreedLog* log) : fValue(value), fLog(log) {}
    ~TCounted() override {
        if (fLog) fLog->append(QString::number(fValue));
    }
    int Value() const override { return fValue; }

private:
    int fValue;
    TFreedLog* fLog;
};

// A type outside the object hierarchy.
struct TRecord {
    // Adds one to the caller's counter on destruction: 0 afterwards means a leak, 2 a double free.
    explicit TRecord(int* deleted) : fDeleted(deleted) {}
    ~TRecord() { ++*fDeleted; }
    int* fDeleted;
};

// ---------------------------------------------------------------------------------------------
// Smart pointer

TEST(ContainersSmartPointer, CopiesOfAPlainObjectShareOneToken) {
    TFreedLog log;
    auto* obj = new TPlain("a", &log);
    TSmartPointer<TPlain> first = obj;
    // The copy shares ownership with the first pointer; a second owner made from obj itself would
    // not know about the first.
    TSmartPointer<TPlain> second = first;
    EXPECT_TRUE(first.Assigned());
    EXPECT_TRUE(first == obj);
    EXPECT_EQ(static_cast<TPlain*>(second), obj);
    EXPECT_EQ(second->fName, "a");
    // Gives up one of two shares. The log stays empty until second lets go as well.
    first.Release();
    EXPECT_FALSE(first.Assigned());
    EXPECT_TRUE(!first);
    EXPECT_TRUE(log.isEmpty());
    second.Release();
    EXPECT_EQ(log, QStringList{"a"});
}

TEST(ContainersSmartPointer, HoldsACountedObjectByItsOwnCount) {
    TFreedLog log;
    auto* obj = new TCounted(1, &log);
    {
        TSmartPointer<TCounted> p = obj;
        EXPECT_EQ(obj->RefCount(), 1);
        TSmartPointer<TCounted> copy = p;
        // The object's own counter moves with the copies, so nothing is counted beside it. Leaving
        // the block takes it from 2 to 0 and logs one entry.
        EXPECT_EQ(obj->RefCount(), 2);
    }
    EXPECT_EQ(log, QStringList{"1"});

    // Typed as a plain base, the object is still recognised as counted.
    log.clear();
    auto* other = new TCounted(2, &log);
    TSmartPointer<TObject> base = AsPtr<TObject>(other);
    EXPECT_EQ(other->RefCount(), 1);
    // Drops the only reference, 1 to 0, through a pointer that knows the object just as a TObject.
    base = nullptr;
    EXPECT_EQ(log, QStringList{"2"});
}

TEST(ContainersSmartPointer, DetachGivesUpOwnership) {
    TFreedLog log;
    TSmartPointer<TPlain> p = new TPlain("plain", &log);
    TSmartPointer<TPlain> copy = p;
    TPlain* plain = p.Detach();
    EXPECT_FALSE(p.Assigned());
    EXPECT_EQ(p.get(), nullptr);
    // The copy shared ownership with p, so Detach has to disarm it too. Its release frees nothing,
    // and the caller must free the object.
    copy.Release();
    EXPECT_TRUE(log.isEmpty());
    plain->Free();
    // Free has just logged "plain"; the second half starts from an empty log.
    log.clear();

    auto* counted = new TCounted(3, &log);
    TSmartPointer<TCounted> q = counted;
    // With a counted object Detach empties q without lowering the count. Lowering it would bring 1
    // to 0 and hand out a destroyed object.
    EXPECT_EQ(q.Detach(), counted);
    EXPECT_EQ(counted->RefCount(), 1); // the reference went to the caller
    ReleaseAndNil(counted);
    EXPECT_EQ(log, QStringList{"3"});
}

TEST(ContainersSmartPointer, AttachMakeAndTypesOutsideTheHierarchy) {
    TFreedLog log;
    TSmartPointer<TPlain> p = TSmartPointer<TPlain>::From(new TPlain("old", &log));
    // Attach frees the object held so far at once: "old" is in the log while p still holds "new".
    p.Attach(new TPlain("new", &log));
    EXPECT_EQ(log, QStringList{"old"});
    p = nullptr;
    EXPECT_EQ(log, (QStringList{"old", "new"}));

    // Owning the held object again must not free it first.
    TSmartPointer<TPlain> same = new TPlain("same", &log);
    // Assigns the raw pointer the variable already holds. If the old hold went first, the count
    // would reach zero and fName would be read from a destroyed object.
    same = same.get();
    same.Attach(same.get());
    EXPECT_EQ(same->fName, "same");
    // The move leaves the source empty instead of sharing, so releasing moved is enough to log
    // "same", and to log it once.
    TSmartPointer<TPlain> moved = std::move(same);
    EXPECT_EQ(same.get(), nullptr);
    moved.Release();
    EXPECT_EQ(log, (QStringList{"old", "new", "same"}));

    // Make without arguments builds the object with the default constructor; its log is null, so
    // its end leaves no entry.
    TSmartPointer<TPlain> made = TSmartPointer<TPlain>::Make();
    EXPECT_TRUE(made.Assigned());
    EXPECT_TRUE(bool(made));

    int deleted = 0;
    {
        // The record is no TObject and has no counter of its own, so the shared token alone
        // decides when it goes. Two owners leave the block and the counter shows one deletion.
        TSmartPointer<TRecord> r = new TRecord(&deleted);
        TSmartPointer<TRecord> copy = r;
    }
    EXPECT_EQ(deleted, 1);

    // A null source gives an empty pointer and no error.
    TSmartPointer<TPlain> empty = AsSmartPointer<TPlain>(static_cast<TObject*>(nullptr));
    EXPECT_FALSE(empty.Assigned());
}

// ---------------------------------------------------------------------------------------------
// Lock

TEST(ContainersLock, WriteSideNestsAndExcludesOtherThreads) {
    TRecursiveLightweightMREW lock;
    // Three levels of writing, then three balanced reads inside them. The thread that holds the
    // write side may read without waiting for itself.
    lock.BeginWrite();
    lock.BeginWrite();
    lock.BeginWrite();
    for (int i = 0; i < 3; ++i)
        lock.BeginRead();
    for (int i = 0; i < 3; ++i)
        lock.EndRead();

    // Atomic because the reader thread sets it while this thread looks at it.
    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        lock.BeginRead();
        readerIn = true;
        lock.EndRead();
    });
    // Two of three levels end here, so one remains and the reader has to keep waiting.
    lock.EndWrite();
    lock.EndWrite();
    // Gives the reader time to get in if the lock wrongly let it. A thread that starts late cannot
    // make the check fail, because the flag is then still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(readerIn.load());
    // The last level ends, 1 to 0, and the reader gets in. Without this call the join below would
    // wait forever.
    lock.EndWrite();
    reader.join();
    EXPECT_TRUE(readerIn.load());
}

TEST(ContainersLock, EndWriteOfANonWriterRaises) {
    const QString text = "Cannot call LightweightMREWEx.EndWrite() before BeginWrite()";
    TRecursiveLightweightMREW lock;
    // Caught by hand because the message and the class name are both checked; the name "Exception"
    // rules out a derived class.
    try {
        lock.EndWrite();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), text);
        EXPECT_STREQ(e.ClassName(), "Exception");
    }
    lock.BeginWrite();
    // The write side belongs to a thread, not to the lock as a whole. The error must be caught
    // inside the thread, since an exception that leaves a thread function ends the process.
    std::thread other([&] { EXPECT_THROW(lock.EndWrite(), Exception); });
    other.join();
    // Succeeds only if the failed call of the other thread left this thread's hold alone.
    lock.EndWrite();
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST(ContainersList, PositionsMoveAndExchange) {
    // Each row changes a list of 0, 1, 2, 3. The target of Move is the position after removal:
    // Move(0, 2) takes out 0, leaving 1, 2, 3, and puts it at index 2, giving 1, 2, 0, 3. Insert
    // at 4, the count, appends.
    struct Row {
        std::function<void(TList<int>&)> change;
        std::vector<int> expected;
    } rows[] = {
        {[](TList<int>& l) { l.Move(0, 2); }, {1, 2, 0, 3}},
        {[](TList<int>& l) { l.Move(3, 1); }, {0, 3, 1, 2}},
        {[](TList<int>& l) { l.Exchange(0, 3); }, {3, 1, 2, 0}},
        {[](TList<int>& l) { l.Insert(4, 9); }, {0, 1, 2, 3, 9}},
        {[](TList<int>& l) { l.Delete(1); }, {0, 2, 3}},
    };
    for (const Row& r : rows) {
        // The distance from the start of the array is the row number shown with a failure.
        SCOPED_TRACE(::testing::Message() << "row " << (&r - &*std::begin(rows)));
        TList<int> list;
        for (int i = 0; i < 4; ++i)
            list.Add(i);
        r.change(list);
        EXPECT_EQ(list.List(), r.expected);
    }
    TList<int> list;
    list.Add(1);
    // With one item, index 0 is the only valid one. Insert also accepts the count, 1, as its
    // position, so its first bad value is 2. Each call has to raise and not touch memory outside
    // the list.
    const std::function<void()> bad[] = {
        [&] { list[1]; },        [&] { list.Set(-1, 0); },     [&] { list.Insert(2, 0); },
        [&] { list.Delete(1); }, [&] { list.Exchange(0, 1); }, [&] { list.Move(1, 0); },
    };
    for (const auto& call : bad) {
        SCOPED_TRACE(::testing::Message() << "row " << (&call - &*std::begin(bad)));
        EXPECT_THROW(call(), EArgumentOutOfRangeException);
    }
}

TEST(ContainersList, QuickSortOrdersAndSurvivesInconsistentComparisons) {
    // Covers empty, single, repeated, ascending, descending and all-equal input, the shapes where
    // the partition steps of a quick sort tend to go wrong.
    const std::vector<std::vector<int>> inputs = {
        {}, {1}, {2, 1}, {5, 3, 9, 1, 3, 7, 0, 3}, {1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {4, 4, 4, 4},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(::testing::Message() << "row " << (&input - &*std::begin(inputs)));
        TList<int> list;
        for (int v : input)
            list.Add(v);
        // The sign of the result gives the order. Subtraction is fine for these small numbers;
        // values far apart could overflow an int.
        list.Sort([](int a, int b) { return a - b; });
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(list.List(), expected);
    }
    TList<int> list;
    for (int v : {3, 1, 2, 5, 4})
        list.Add(v);
    // These comparisons contradict themselves, claiming both a before b and b before a. The sort
    // still has to end and stay inside the list. No order can be expected, so just the count is
    // checked.
    list.Sort([](int, int) { return -1; });
    list.Sort([](int, int) { return 1; });
    EXPECT_EQ(list.Count(), 5);
}

TEST(ContainersList, ReportsAddedRemovedAndExtracted) {
    TFreedLog freed;
    QStringList events;
    TObjectList<TPlain> list(true);
    list.OnNotify() = [&](TPlain* const& item, TListNotification action) {
        // Indexed by the numeric value of the action, so the names must stand in the order of the
        // enumerators.
        const char* names[] = {"added", "removed", "extracted"};
        // Reads the item's name, so the list has to report a removal before it frees the object.
        events << item->fName + " " + names[int(action)];
    };
    auto* a = list.AddSelf(new TPlain("a", &freed));
    list.Add(new TPlain("b", &freed));
    // Replacing reports the old item as removed before the new one as added, and the owning list
    // frees b.
    list.Set(1, new TPlain("c", &freed));
    // Detach reports "extracted" and frees nothing. The list now holds c alone, so the next line
    // deletes c at index 0.
    list.Detach(a);
    list.Delete(0);
    EXPECT_EQ(events,
              (QStringList{"a added", "b added", "b removed", "c added", "a extracted", "c removed"}));
    EXPECT_EQ(freed, (QStringList{"b", "c"}));
    // After the detach the test owns a and has to delete it.
    delete a;
}

// Each row runs on a list of a, b, c; `owned` is what an owning list frees, a list without
// ownership frees nothing. The list is destroyed at the end of the row.
TEST(ContainersObjectList, OwnershipDecidesWhatIsFreed) {
    // The order in `owned` counts: first what the change frees, then the rest from the last to the
    // first. "set other" frees b, leaving a, x, c, and the end of the list adds c, x, a. "delete
    // matches" also works from the back, so c goes before a.
    struct Row {
        const char* name;
        std::function<void(TObjectList<TPlain>&, TPlain* const* abc, TPlain* extra)> change;
        QStringList owned;
        QStringList remaining;
    } rows[] = {
        {"set same", [](auto& l, auto abc, auto) { l.Set(1, abc[1]); }, {"c", "b", "a"}, {"a", "b", "c"}},
        {"set other", [](auto& l, auto, auto x) { l.Set(1, x); }, {"b", "c", "x", "a"}, {"a", "x", "c"}},
        {"delete", [](auto& l, auto, auto) { l.Delete(0); }, {"a", "c", "b"}, {"b", "c"}},
        {"remove",
         [](auto& l, auto abc, auto) { EXPECT_EQ(l.Remove(abc[2]), 2); },
         {"c", "b", "a"},
         {"a", "b"}},
        {"remove missing",
         [](auto& l, auto, auto x) { EXPECT_EQ(l.Remove(x), -1); },
         {"c", "b", "a"},
         {"a", "b", "c"}},
        {"detach", [](auto& l, auto abc, auto) { EXPECT_EQ(l.Detach(abc[1]), 1); }, {"c", "a"}, {"a", "c"}},
        {"delete matches",
         [](auto& l, auto, auto) { l.Delete([](TPlain* p) { return p->fName != "b"; }); },
         {"c", "a", "b"},
         {"b"}},
        {"clear", [](auto& l, auto, auto) { l.Clear(); }, {"c", "b", "a"}, {}},
        {"insert self",
         [](auto& l, auto, auto x) { EXPECT_EQ(l.InsertSelf(0, x), x); },
         {"c", "b", "a", "x"},
         {"x", "a", "b", "c"}},
    };
    for (const Row& r : rows) {
        // The same change runs with and without ownership. The remaining items must agree; just
        // the freed ones differ.
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, owner %2").arg(r.name).arg(owner).toStdString());
            TFreedLog freed;
            TPlain* abc[] = {new TPlain("a", &freed), new TPlain("b", &freed), new TPlain("c", &freed)};
            auto* extra = new TPlain("x", &freed);
            QStringList remaining;
            {
                // The inner block ends the list before the checks, so the log already holds what
                // the destructor frees.
                TObjectList<TPlain> list(owner);
                for (TPlain* p : abc)
                    list.Add(p);
                r.change(list, abc, extra);
                // Takes the names while the objects exist; an owning list destroys them at the end
                // of the block.
                for (TPlain* p : list)
                    remaining << p->fName;
            }
            EXPECT_EQ(remaining, r.remaining);
            EXPECT_EQ(freed, owner ? r.owned : QStringList());
            // Whatever the list did not free is still ours.
            const std::pair<const char*, TPlain*> all[] = {
                {"a", abc[0]}, {"b", abc[1]}, {"c", abc[2]}, {"x", extra}};
            // The log decides, because a pointer does not show that its object is gone. With
            // "remove missing" x was never in the list, so it is deleted here even after the
            // owning run.
            for (const auto& [name, p] : all)
                if (!freed.contains(name)) delete p;
        }
    }
}

TEST(ContainersObjectList, ReadsAndSearches) {
    TObjectList<TPlain> list(true);
    for (const char* name : {"a", "b", "c"})
        list.Add(new TPlain(name, nullptr));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.First()->fName, "a");
    EXPECT_EQ(list.Last()->fName, "c");
    EXPECT_EQ(list.Find([](TPlain* p) { return p->fName == "b"; }), list[1]);
    // No match gives null, not an error.
    EXPECT_EQ(list.Find([](TPlain* p) { return p->fName == "z"; }), nullptr);
    EXPECT_TRUE(list.Exists(list.Get(2)));
    QStringList seen;
    list.ForEach([&](TPlain* p, int32_t i) { seen << p->fName + QString::number(i); });
    EXPECT_EQ(seen, (QStringList{"a0", "b1", "c2"}));
    // The operands are swapped, b against a, so the order is descending and "c" comes first.
    list.Sort([](TPlain* const& a, TPlain* const& b) { return b->fName.compare(a->fName); });
    EXPECT_EQ(list.ToArray().front()->fName, "c");
}

TEST(ContainersInterfacedObjectList, HoldsOneReferencePerItem) {
    TFreedLog freed;
    auto* a = new TCounted(1, &freed);
    auto* b = new TCounted(2, &freed);
    auto* c = new TCounted(3, &freed);
    // A reference outside the list, so a outlives it and its count can be read at the end.
    TRef<TCounted> keepA = a;
    {
        TInterfacedObjectList<TCounted> list;
        list.Add(a);
        list.Add(b);
        list.Insert(0, c);
        // One reference from keepA and one from the list; b is held by the list alone.
        EXPECT_EQ(a->RefCount(), 2);
        EXPECT_EQ(b->RefCount(), 1);
        list.SetObject(0, c); // the same object again keeps its one reference
        EXPECT_EQ(c->RefCount(), 1);

        // Detach hands the list's reference over.
        EXPECT_EQ(list.Detach(b), 2);
        EXPECT_EQ(b->RefCount(), 1);
        ReleaseAndNil(b);
        EXPECT_EQ(freed, QStringList{"2"});

        // ExtractAt hands it over too, inside a reference that keeps the object alive.
        TRef<TCounted> extracted = list.ExtractAt(0);
        EXPECT_EQ(extracted.get(), c);
        EXPECT_EQ(c->RefCount(), 1);
        extracted = nullptr;
        EXPECT_EQ(freed, (QStringList{"2", "3"}));

        list.Add(new TCounted(4, &freed));
        list.Add(new TCounted(5, &freed));
        // The list is a, 4, 5 and the search runs from the back, so 5 is freed before 4.
        list.Delete([](TCounted* o) { return o->Value() >= 4; });
        EXPECT_EQ(freed, (QStringList{"2", "3", "5", "4"}));
        list.Add(new TCounted(6, &freed));
        list.Add(new TCounted(7, &freed));
        EXPECT_EQ(list.GetObject(0), a);
    }
    // Destruction releases from the last to the first; a is still held here.
    EXPECT_EQ(freed, (QStringList{"2", "3", "5", "4", "7", "6"}));
    // The list gave back its own reference, 2 to 1, and left the one in keepA alone.
    EXPECT_EQ(a->RefCount(), 1);
}

// The two steps of an all-or-nothing replacement: the room first, while the list stays whole, then
// the new items in and the old ones out from the last to the first, reported as they go.
TEST(ContainersObjectLists, TakeOverReplacesEveryItemOnceTheRoomIsThere) {
    TFreedLog freed;
    TInterfacedObjectList<TCounted> counted;
    auto* kept = new TCounted(1, &freed);
    // Keeps item 1 alive through the replacement, so its count can be read afterwards.
    TRef<TCounted> keep = kept;
    counted.Add(kept);
    counted.Add(new TCounted(2, &freed));
    QStringList reported;
    // Set after the first two items are in, so the events cover the replacement alone.
    counted.OnNotify() = [&](TCounted* const& item, TListNotification action) {
        reported.append(QString::number(item->Value()) + (action == TListNotification::cnAdded ? "+" : "-"));
    };
    TCounted* incoming[] = {new TCounted(3, &freed), new TCounted(4, &freed), new TCounted(5, &freed)};
    // Allocates storage for three items apart from the list, which still counts two. A failure to
    // allocate would happen here, with the list unchanged.
    auto room = counted.Reserve(3);
    EXPECT_EQ(counted.Count(), 2);
    EXPECT_GE(room.capacity(), size_t(3));
    // Calls the function with 0, 1 and 2 for the new items; the list holds one reference to each
    // afterwards.
    counted.TakeOver(room, 3, [&](int32_t i) { return incoming[i]; });
    // The handler refers to reported, which is destroyed before counted, so it must not stay
    // installed.
    counted.OnNotify() = nullptr;
    ASSERT_EQ(counted.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(counted.GetObject(i), incoming[i]);
        EXPECT_EQ(incoming[i]->RefCount(), 1);
    }
    // The old items are reported in list order, then the new ones. Item 1 leaves the list but not
    // the log of the living: keep still holds it, so just 2 is freed.
    EXPECT_EQ(reported, (QStringList{"1-", "2-", "3+", "4+", "5+"}));
    // The old items went, the one still held elsewhere with its own reference only.
    EXPECT_EQ(freed, QStringList{"2"});
    EXPECT_EQ(kept->RefCount(), 1);
    // The room comes back empty and can take the next reservation.
    EXPECT_TRUE(room.empty());

    // None for none empties the list; an owning object list frees what leaves.
    room = counted.Reserve(0);
    // The return type is spelled out because nullptr alone would not give the function the type
    // TCounted*. The emptied list frees 5, 4, 3, from the back.
    counted.TakeOver(room, 0, [](int32_t) -> TCounted* { return nullptr; });
    EXPECT_EQ(counted.Count(), 0);
    EXPECT_EQ(freed, (QStringList{"2", "5", "4", "3"}));

    TObjectList<TPlain> owned(true);
    owned.Add(new TPlain("old", &freed));
    auto* fresh = new TPlain("fresh", &freed);
    auto ownedRoom = owned.Reserve(1);
    owned.TakeOver(ownedRoom, 1, [&](int32_t) { return fresh; });
    EXPECT_EQ(freed.last(), QStringLiteral("old"));
    EXPECT_EQ(owned.Get(0), fresh);
}

// The result holds the one reference to a new object. Passed to Add as a temporary, it leaves the
// list as the sole holder.
TRef<ITestValue> Value(int v, TFreedLog* log = nullptr) {
    return TRef<ITestValue>(new TCounted(v, log));
}

TEST(ContainersInterfaceList, DeleteByPredicateTakesTheFirstMatchOnly) {
    TFreedLog freed;
    const auto even = [](const TRef<ITestValue>& v) { return v->Value() % 2 == 0; };
    TInterfaceList<ITestValue> list;
    TThreadInterfaceList<ITestValue> threadList;
    for (int v : {1, 2, 3, 4}) {
        list.Add(Value(v, &freed));
        threadList.Add(Value(v * 10));
    }
    // Both 2 and 4 are even, but just 2 goes. In the same way the next call removes 20 and leaves
    // 30 and 40, which match too.
    list.Delete(even);
    threadList.Delete([](const TRef<ITestValue>& v) { return v->Value() >= 20; });
    EXPECT_EQ(freed, QStringList{"2"});
    std::vector<int> values, threadValues;
    list.ForEach([&](const TRef<ITestValue>& v) { values.push_back(v->Value()); });
    threadList.ForEach([&](const TRef<ITestValue>& v) { threadValues.push_back(v->Value()); });
    EXPECT_EQ(values, (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(threadValues, (std::vector<int>{10, 30, 40}));
    // With 2 gone the first even item is 4.
    EXPECT_EQ(list.Find(even)->Value(), 4);
    // Remove returns the position the item had, 0. That leaves 3 and 4, so the last item is at 1.
    EXPECT_EQ(list.Remove(list.First()), 0);
    EXPECT_EQ(list.IndexOf(list.Last()), 1);
}

TEST(ContainersThreadInterfaceList, ChecksDeletePositionsAndFilters) {
    TFreedLog freed;
    TThreadInterfaceList<ITestValue> list;
    for (int v : {1, 2, 3})
        list.Add(Value(v, &freed));
    QStringList events;
    list.OnNotify() = [&](const TRef<ITestValue>& item, TListNotification action) {
        // The item may be an empty reference, as the deletion below shows, so it is checked before
        // its value is read.
        events << (item ? QString::number(item->Value()) : QStringLiteral("nil")) +
                      (action == TListNotification::cnAdded ? "+" : "-");
    };
    // Positions outside the list are ignored here, where the plain TList raises an error.
    list.Delete(-1);
    list.Delete(3);
    EXPECT_EQ(list.Count(), 3);
    list.Delete(1);
    // One deletion gives three events: the item leaves its slot, an empty reference takes it, and
    // the empty slot goes. A handler must be ready for the empty item.
    EXPECT_EQ(events, (QStringList{"2-", "nil+", "nil-"}));
    EXPECT_EQ(freed, QStringList{"2"});
    list.OnNotify() = nullptr;

    const auto filtered = list.Filter([](const TRef<ITestValue>& v) { return v->Value() > 0; });
    ASSERT_EQ(filtered.size(), 2u);
    EXPECT_EQ(filtered[1]->Value(), 3);
    // A missing predicate is an error, not a filter that lets everything through.
    EXPECT_THROW(list.Filter(nullptr), EAssertionFailed);
    EXPECT_EQ(list.Remove(list.Last()), 1);
    EXPECT_EQ(list.Remove(Value(9)), -1);
}

TEST(ContainersThreadInterfaceList, CallbacksMayReadAndTheSortMayReadItsItems) {
    TThreadInterfaceList<ITestValue> list;
    for (int v : {3, 1, 2})
        list.Add(Value(v));
    // The comparison asks the list for its count while the sort runs, so the same thread takes the
    // lock a second time and must not block itself.
    list.Sort([&](const TRef<ITestValue>& a, const TRef<ITestValue>& b) {
        EXPECT_EQ(list.Count(), 3);
        return a->Value() - b->Value();
    });
    std::vector<int> values;
    for (const auto& v : list.ToArray())
        values.push_back(v->Value());
    EXPECT_EQ(values, (std::vector<int>{1, 2, 3}));
    int seen = 0;
    // Counts the items whose position can be looked up from inside the loop over the list.
    list.ForEach([&](const TRef<ITestValue>& v) { seen += list.IndexOf(v) >= 0; });
    EXPECT_EQ(seen, 3);

    // A holder of the write side may change the list from a callback.
    list.Lock(false);
    list.ForEach([&](const TRef<ITestValue>& v) {
        // Adds for the value 1 alone. The new item is 4 and adds nothing further, so the count
        // ends at 3 + 1 = 4.
        if (v->Value() == 1) list.Add(Value(4));
    });
    list.Unlock(false);
    EXPECT_EQ(list.Count(), 4);
}

TEST(ContainersThreadInterfaceList, ThreadsAddAndReadTogether) {
    TThreadInterfaceList<ITestValue> list;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                // The numbers do not overlap: thread 2 adds 2000 to 2499. Four threads with 500
                // items give 2000, and a lost addition would show as a smaller count.
                list.Add(Value(t * 1000 + i));
                // No value is negative, so the search walks the whole list while other threads add
                // to it.
                if (i % 50 == 0) list.Find([](const TRef<ITestValue>& v) { return v->Value() < 0; });
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(list.Count(), 2000);
}

// ---------------------------------------------------------------------------------------------
// Dictionaries

TEST(ContainersObjectDictionary, FreesValuesThatLeaveWhenOwner) {
    // Each row starts with k1 = a and k2 = b. In the row "detach" k2 is first set to a, which
    // frees b; then a leaves both keys without being freed, so the log holds b alone.
    struct Row {
        const char* name;
        std::function<void(TObjectDictionary<QString, TPlain>&, TPlain* a, TPlain* x)> change;
        QStringList owned;
    } rows[] = {
        {"remove", [](auto& d, auto, auto) { d.Remove("k1"); }, {"a", "b"}},
        {"replace", [](auto& d, auto, auto x) { d.AddOrSetValue("k1", x); }, {"a", "b", "x"}},
        {"replace with itself", [](auto& d, auto a, auto) { d.AddOrSetValue("k1", a); }, {"a", "b"}},
        {"extract", [](auto& d, auto, auto) { EXPECT_EQ(d.ExtractPair("k1").second->fName, "a"); }, {"b"}},
        {"detach", [](auto& d, auto a, auto) { d.AddOrSetValue("k2", a), d.Detach(a); }, {"b"}},
        {"clear", [](auto& d, auto, auto) { d.Clear(); }, {"a", "b"}},
    };
    for (const Row& r : rows) {
        for (const bool owner : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, owner %2").arg(r.name).arg(owner).toStdString());
            TFreedLog freed;
            auto* a = new TPlain("a", &freed);
            auto* b = new TPlain("b", &freed);
            auto* x = new TPlain("x", &freed);
            {
                TObjectDictionary<QString, TPlain> dict(owner);
                dict.Add("k1", a);
                dict.Add("k2", b);
                r.change(dict, a, x);
            }
            // Sorted because the order in which a dictionary frees its values is not part of what
            // is tested.
            freed.sort();
            EXPECT_EQ(freed, owner ? r.owned : QStringList());
            const std::pair<const char*, TPlain*> all[] = {{"a", a}, {"b", b}, {"x", x}};
            // Deletes what the dictionary left alive, such as x in the rows that never store it;
            // the log tells which objects are gone.
            for (const auto& [name, p] : all)
                if (!freed.contains(name)) delete p;
        }
    }
}

TEST(ContainersObjectDictionary, DetachRemovesEveryKeyOfTheValue) {
    TFreedLog freed;
    auto* shared = new TPlain("shared", &freed);
    TObjectDictionary<int, TPlain> dict(true);
    dict.Add(1, shared);
    // One object under two keys. If Detach left either key behind, the owning dictionary would
    // later free an object that the test deletes itself.
    dict.Add(2, shared);
    dict.Add(3, new TPlain("other", &freed));
    dict.Detach(shared);
    EXPECT_EQ(dict.Count(), 1);
    EXPECT_FALSE(dict.ContainsKey(1));
    EXPECT_FALSE(dict.ContainsKey(2));
    EXPECT_TRUE(freed.isEmpty());
    dict.Remove(3); // ownership is back after the detach
    EXPECT_EQ(freed, QStringList{"other"});
    delete shared;

    EXPECT_THROW(dict.Items(3), EListError);
    dict.Add(4, nullptr);
    // The key decides, not the value: key 4 exists although it holds null, so adding it again
    // raises an error.
    EXPECT_THROW(dict.Add(4, nullptr), EListError);
}

TEST(ContainersInterfacedObjectDictionary, CountsItsValues) {
    TFreedLog freed;
    auto* a = new TCounted(1, &freed);
    auto* b = new TCounted(2, &freed);
    TInterfacedObjectDictionary<QString, TCounted> dict;
    dict.Add("a", a);
    dict.Add("b", b);
    dict.Add("nil", nullptr);
    EXPECT_EQ(a->RefCount(), 1);
    // Storing the same object under its key again keeps the count at 1; a release before the new
    // reference would destroy it.
    dict.AddOrSetValue("a", a);
    EXPECT_EQ(a->RefCount(), 1);
    // Key b drops object 2, its sole reference, and takes a second one on object 1.
    dict.AddOrSetValue("b", a);
    EXPECT_EQ(freed, QStringList{"2"});
    EXPECT_EQ(a->RefCount(), 2);

    TCounted* extracted = dict.ExtractPair("a").second;
    EXPECT_EQ(extracted->RefCount(), 2); // the dictionary's reference went with it
    // Releases the extracted reference, 2 to 1; removing key b then takes the count to 0 and logs
    // "1".
    ReleaseAndNil(extracted);
    dict.Remove("b");
    EXPECT_EQ(freed, (QStringList{"2", "1"}));
    TCounted* value = nullptr;
    // True with a null value means the key exists and holds nothing, which the value alone could
    // not tell from a missing key.
    EXPECT_TRUE(dict.TryGetValue("nil", value));
    EXPECT_EQ(value, nullptr);
}

} // namespace

// A stream owned "when the flag says so": freed only while owned, handed over by release.
TEST(ContainersMaybeOwned, FreesOnlyWhatItOwns) {
    int deleted = 0;
    // Local to the test, it hides the counted class above. It has no reference count and just
    // counts its destructions.
    struct TCounted {
        int* Deleted;
        ~TCounted() { ++*Deleted; }
    };
    {
        TMaybeOwned<TCounted> p;
        p.reset(new TCounted{&deleted}, true);
        EXPECT_TRUE(p.owns());
        // Deleting the old object before storing the new pointer would leave p with a destroyed
        // one.
        p.reset(p.get(), true); // the same object again: kept
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1);

    // Lives on the stack, so a delete through p would be invalid. Its own destructor adds to the
    // counter at the end of the test, after the last check.
    TCounted borrowed{&deleted};
    {
        TMaybeOwned<TCounted> p;
        p.reset(&borrowed, false);
        EXPECT_FALSE(p.owns());
    }
    EXPECT_EQ(deleted, 1);

    TMaybeOwned<TCounted> p;
    p.reset(new TCounted{&deleted}, true);
    // Release empties p and passes the duty to delete to the unique_ptr, whose reset brings the
    // counter to 2.
    std::unique_ptr<TCounted> taken(p.release());
    EXPECT_EQ(p.get(), nullptr);
    taken.reset();
    EXPECT_EQ(deleted, 2);

    p.reset(new TCounted{&deleted}, false);
    // Ownership can be turned on after the pointer is stored; the reset then deletes the object, 2
    // to 3.
    p.set_owns(true);
    p.reset();
    EXPECT_EQ(deleted, 3);
}
