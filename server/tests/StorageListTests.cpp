// The thread-safe list of counted objects and the storage lists built on it.
#include "server/tests/ServerTestSupport.h"

#include "server/storage/Server.Storage.h"

#include <thread>

namespace {

// A counted object that says when it goes.
class TTracked : public TInterfacedObject {
public:
    TTracked(int value, int* destroyed) : Value(value), fDestroyed(destroyed) {}
    ~TTracked() override { ++*fDestroyed; }
    int Value;

private:
    int* fDestroyed;
};

class ThreadInterfacedObjectListTest : public ::testing::Test {
protected:
    int Destroyed = 0;
    TThreadInterfacedObjectList<TTracked> List;

    TTracked* New(int value) { return new TTracked(value, &Destroyed); }
};

} // namespace

TEST_F(ThreadInterfacedObjectListTest, TheListsReferenceKeepsEntriesAliveUntilTheyLeave) {
    TTracked* a = List.AddSelf(New(1));
    TTracked* b = List.AddSelf(New(2));
    TTracked* c = List.AddSelf(New(3));
    TRef<TTracked> outside(New(9));

    EXPECT_EQ(List.Remove(outside.get()), -1);
    EXPECT_EQ(List.Detach(outside.get()), -1);
    EXPECT_EQ(List.GetCount(), 3);

    // Detach hands the list's reference over: the object lives on until the caller lets it go.
    EXPECT_EQ(List.Detach(b), 1);
    EXPECT_EQ(Destroyed, 0);
    TRef<TTracked> detached = TRef<TTracked>::Adopt(b);
    detached = nullptr;
    EXPECT_EQ(Destroyed, 1);

    {
        TSmartPointer<TTracked> held = List.Get(0);
        List.Delete(0);
        EXPECT_EQ(Destroyed, 1) << "a counted handout keeps the entry alive";
        EXPECT_EQ(held->Value, 1);
    }
    EXPECT_EQ(Destroyed, 2);
    (void)a;
    EXPECT_EQ(List.Remove(c), 0);
    EXPECT_EQ(Destroyed, 3);

    List.Add(New(4));
    List.Add(New(5));
    List.SetObject(0, List.GetObject(0));
    EXPECT_EQ(Destroyed, 3) << "storing the same object again keeps it";
    List.Clear();
    EXPECT_EQ(Destroyed, 5);
    EXPECT_FALSE(List.First());
}

TEST_F(ThreadInterfacedObjectListTest, PredicatesFindFilterAndDelete) {
    for (int i = 1; i <= 6; ++i)
        List.Add(New(i));
    const auto even = [](TTracked* t) { return t->Value % 2 == 0; };
    EXPECT_EQ(List.Find(even)->Value, 2);
    EXPECT_EQ(List.Filter(even).size(), 3u);
    auto intfs = List.FilterAs<IBaseInterface>(
        [](const TRef<IBaseInterface>& i) { return static_cast<TTracked*>(i->_obj())->Value > 4; });
    EXPECT_EQ(intfs.size(), 2u);
    EXPECT_THROW(List.Filter(nullptr), EAssertionFailed);
    EXPECT_THROW(List.FilterAs<IBaseInterface>(nullptr), EAssertionFailed);

    List.Delete(even);
    EXPECT_EQ(Destroyed, 2) << "FilterAs handed out a counted reference to 6";
    intfs.clear();
    EXPECT_EQ(Destroyed, 3);
    std::vector<int> left;
    List.ForEach([&](TTracked* t, int32_t) {
        // Reading the list again from the callback does not block.
        EXPECT_EQ(List.GetCount(), 3);
        left.push_back(t->Value);
    });
    EXPECT_EQ(left, (std::vector<int>{1, 3, 5}));

    List.Sort([](TTracked* const& x, TTracked* const& y) { return y->Value - x->Value; });
    EXPECT_EQ(List.First()->Value, 5);
    EXPECT_EQ(List.Last()->Value, 1);
}

TEST_F(ThreadInterfacedObjectListTest, ReadersAndWritersOnManyThreadsLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                TTracked* added = List.AddSelf(New(t));
                EXPECT_TRUE(List.Exists(added));
                List.Find([](TTracked* x) { return x->Value < 0; });
                if (i % 2) {
                    EXPECT_GE(List.Remove(added), 0);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(List.GetCount(), 400);
    List.Clear();
    EXPECT_EQ(Destroyed, 800);
}

// ---------------------------------------------------------------------------------------------

namespace {

class StoragesTest : public ::testing::Test {
protected:
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};

    TRef<IStorage> Add(const QString& id, const QString& name, TStorageType type = TStorageType(u'W')) {
        TRef<IStorage> storage = Storages->Add();
        static_cast<TStorage*>(storage->_obj())->SetID(id);
        storage->SetName(name);
        storage->SetType(type);
        return storage;
    }
};

} // namespace

TEST_F(StoragesTest, LookupsByIdentifierNameAndType) {
    const TRef<IStorage> system = Add(QString::fromUtf16(SSystemStorageID), QStringLiteral("SYSTEM"));
    const TRef<IStorages> none = Storages->GetByType(TStorageType(u'A'));
    ASSERT_TRUE(none) << "a list without archive storages gives an empty list";
    EXPECT_EQ(none->Count(), 0);
    const TRef<IStorage> archive = Add(QStringLiteral("abc"), QStringLiteral("Ärchiv"), TStorageType(u'A'));
    EXPECT_EQ(Storages->GetByID(QStringLiteral("abc")), archive);
    EXPECT_FALSE(Storages->GetByID(QStringLiteral("ABC"))) << "identifiers keep their case";
    EXPECT_EQ(Storages->GetByName(QStringLiteral("system")), system);
    EXPECT_EQ(Storages->GetByName(QStringLiteral("Ärchiv")), archive);
    EXPECT_FALSE(Storages->GetByName(QStringLiteral("äRCHIV"))) << "only A to Z fold";

    const TRef<IStorages> archives = Storages->GetByType(TStorageType(u'A'));
    ASSERT_EQ(archives->Count(), 1);
    EXPECT_EQ(archives->Get(0), archive) << "the subset shares the entries";
    EXPECT_EQ(
        Storages->Filter([](const TRef<IStorage>& s) { return s->GetType() == TStorageType(u'W'); })->Count(),
        1);
    EXPECT_EQ(Storages->ToArray().size(), 2u);
}

TEST_F(StoragesTest, TheSystemStorageIsNeverReadonlyAndAlwaysReplicates) {
    const TRef<IStorage> system = Add(QString::fromUtf16(SSystemStorageID), QStringLiteral("SYSTEM"));
    const TRef<IStorage> other = Add(QStringLiteral("x"), QStringLiteral("X"));
    for (IStorage* s : {system.get(), other.get()}) {
        s->SetReadonly(true);
        s->SetReplicateGrantees(false);
    }
    EXPECT_TRUE(system->GetIsSystem());
    EXPECT_FALSE(system->GetReadonly());
    EXPECT_TRUE(system->GetReplicateGrantees());
    EXPECT_TRUE(other->GetReadonly());
    EXPECT_FALSE(other->GetReplicateGrantees());
    EXPECT_TRUE(other->GetIsOperational());
    other->SetType(TStorageType(QStringLiteral("Archive")));
    EXPECT_EQ(other->GetType(), TStorageType(u'A'));
}

TEST_F(StoragesTest, DeleteRemovesOnlyThatStorageAndMarksItInvalid) {
    const TRef<IStorage> a = Add(QStringLiteral("id-a"), QStringLiteral("A"));
    const TRef<IStorage> b = Add(QStringLiteral("id-b"), QStringLiteral("B"));
    TRef<TStorages> elsewhere(new TStorages(Server.get()));
    const TRef<IStorage> stranger = elsewhere->Add();
    static_cast<TStorage*>(stranger->_obj())->SetID(QStringLiteral("id-z"));

    Storages->Delete(nullptr);
    Storages->Delete(stranger.get());
    EXPECT_EQ(Storages->Count(), 2);
    EXPECT_TRUE(stranger->GetIsValid());

    Storages->Delete(a.get());
    EXPECT_EQ(Storages->Count(), 1);
    EXPECT_EQ(Storages->Get(0), b);
    EXPECT_FALSE(a->GetIsValid());
    EXPECT_TRUE(b->GetIsValid());
    EXPECT_EQ(a->GetName(), QStringLiteral("A")) << "holders keep a usable object";
}

TEST_F(StoragesTest, HasOracleStorageNeedsAnActiveStorageWithThatKind) {
    const TRef<IStorage> storage = Add(QStringLiteral("o"), QStringLiteral("O"));
    EXPECT_FALSE(Storages->HasOracleStorage()) << "no data storage";
    // The kind is what the loaded driver reports; a storage that never loaded has none.
    TStorage* object = static_cast<TStorage*>(storage->_obj());
    object->SetDataStorage(Storages->DataStorages().Add().get());
    EXPECT_FALSE(Storages->HasOracleStorage());
}

TEST_F(StoragesTest, DataAndFileStoragesAreSharedByName) {
    TDataStorages& data = Storages->DataStorages();
    const TRef<IServerDataStorage> db = data.Add();
    db->SetName(QStringLiteral("YRSYSTEM"));
    EXPECT_EQ(data.GetByName(QStringLiteral("yrsystem")), db);
    data.Delete(db.get());
    EXPECT_EQ(data.Count(), 0);

    TFileStorages& files = Storages->FileStorages();
    const TRef<IServerFileStorage> archive = files.Add();
    archive->SetName(QStringLiteral("Docs"));
    EXPECT_EQ(files.Append(archive.get()), archive);
    EXPECT_EQ(files.Count(), 2);
    EXPECT_EQ(files.GetByName(QStringLiteral("DOCS")), archive);
    files.Delete(archive.get());
    EXPECT_EQ(files.Count(), 0) << "every entry of that name goes";
}
