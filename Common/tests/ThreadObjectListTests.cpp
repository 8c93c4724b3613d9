// Tests of the thread-safe object list: owning and not owning its items, sorting and finding under
// its lock, readers and writers on many threads.
#include "Common/Common.Containers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Counts how often objects of the test are freed, so a double free or a missed one shows.
struct TTracked : TObject {
    explicit TTracked(int value, std::vector<int>* freed = nullptr) : Value(value), Freed(freed) {}
    ~TTracked() override {
        if (Freed) Freed->push_back(Value);
    }
    int Value;
    std::vector<int>* Freed;
};

} // namespace

TEST(ThreadObjectList, OwnerFreesWhatLeavesOnlyOnce) {
    std::vector<int> freed;
    {
        TThreadObjectList<TTracked> list(true);
        auto* a = list.AddSelf(new TTracked(1, &freed));
        list.Add(new TTracked(2, &freed));
        list.Add(new TTracked(3, &freed));

        // Storing the object already there neither frees nor replaces it.
        list.Set(0, a);
        EXPECT_TRUE(freed.empty());
        EXPECT_EQ(list.Get(0), a);

        TTracked stranger(9);
        EXPECT_EQ(list.Remove(&stranger), -1);
        EXPECT_TRUE(freed.empty());

        list.Set(1, new TTracked(4, &freed));
        EXPECT_EQ(freed, std::vector<int>({2}));

        EXPECT_EQ(list.Remove(a), 0);
        EXPECT_EQ(freed, std::vector<int>({2, 1}));

        list.InsertSelf(0, new TTracked(5, &freed));
        // Every element is accepted: the list empties from the last to the first.
        list.Delete([](TTracked*) { return true; });
        EXPECT_EQ(freed, std::vector<int>({2, 1, 3, 4, 5}));
        EXPECT_EQ(list.GetCount(), 0);

        list.Add(new TTracked(6, &freed));
        list.Add(new TTracked(7, &freed));
    }
    // Destruction clears from the last to the first.
    EXPECT_EQ(freed, std::vector<int>({2, 1, 3, 4, 5, 7, 6}));
}

TEST(ThreadObjectList, NonOwnerNeverFrees) {
    std::vector<int> freed;
    TTracked a(1, &freed), b(2, &freed);
    {
        TThreadObjectList<TTracked> list(false);
        list.Add(&a);
        list.Add(&b);
        list.Set(0, &b);
        list.Delete(1);
        list.Add(&a);
        list.Clear();
        list.Add(&a);
    }
    EXPECT_TRUE(freed.empty());
}

TEST(ThreadObjectList, SortFindAndBadPositionsReleaseTheLock) {
    TThreadObjectList<TTracked> list(true);
    const auto byValue = [&](TTracked* const& x, TTracked* const& y) {
        // The comparison reads the list again under the held write side.
        EXPECT_GT(list.GetCount(), 0);
        return x->Value - y->Value;
    };
    list.Sort(byValue); // empty: nothing to do
    list.Add(new TTracked(1));
    list.Sort(byValue);
    EXPECT_EQ(list.First()->Value, 1);

    for (int v : {5, 3, 9, 3, 7})
        list.Add(new TTracked(v));
    list.Sort(byValue);
    std::vector<int> sorted;
    list.ForEach([&](TTracked* item, int32_t index) {
        EXPECT_EQ(int32_t(sorted.size()), index);
        sorted.push_back(item->Value);
    });
    EXPECT_EQ(sorted, std::vector<int>({1, 3, 3, 5, 7, 9}));
    EXPECT_EQ(list.Find([](TTracked* t) { return t->Value > 4; })->Value, 5);
    EXPECT_EQ(list.Find([](TTracked* t) { return t->Value > 100; }), nullptr);
    EXPECT_EQ(list.Last()->Value, 9);
    EXPECT_TRUE(list.Exists(list.Get(2)));

    // A position outside the list raises, and the lock is free again afterwards.
    EXPECT_THROW(list.Get(6), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Delete(-1), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Insert(8, nullptr), EArgumentOutOfRangeException);
    EXPECT_THROW(list.Exchange(0, 6), EArgumentOutOfRangeException);
    std::thread other([&] { list.Add(new TTracked(11)); });
    other.join();
    EXPECT_EQ(list.GetCount(), 7);
}

TEST(ThreadObjectList, ReadersAndWritersOnManyThreads) {
    TThreadObjectList<TTracked> list(true);
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto* item = list.AddSelf(new TTracked(t * 1000 + i));
                if (!list.Exists(item)) bad = true;
                if (i % 2) list.Remove(item);
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                list.Lock(true);
                for (TTracked* item : *list.PList())
                    if (!item) bad = true;
                list.Unlock(true);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(list.GetCount(), 4 * 250);
}
