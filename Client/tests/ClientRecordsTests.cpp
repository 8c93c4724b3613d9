// The record set: adding, inserting, appending, deleting and clearing with their notices, loading
// a data table, the dependency sorts, the finds, and sets that copy or share another's records.
#include "Client/tests/ClientDataTestSupport.h"

#include <gtest/gtest.h>

using namespace ClientDataTests;

namespace {

constexpr int32_t NAME = 1;
constexpr int32_t AGE = 2;

struct RecordsTest : ::testing::Test {
    QStringList Journal;
    TRef<TTestRecords> Set = LoadedSet({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TRef<TJournal> OfSet = MakeRef<TJournal>(Journal, QStringLiteral("set"));
    void SetUp() override { Set->Subscribe(OfSet.get(), false); }
    TRecord* ByID(const char* AID) { return Set->GetByID(QString::fromLatin1(AID)); }
};

TEST_F(RecordsTest, ClearTellsOnlyWhenThereWasSomethingAndKeepsTheDeletedList) {
    Set->Get<TTestRecord>(0)->OnBeforeDelete = [](bool&, bool& AKeep) { AKeep = true; };
    TRecord* kept = Set->Get(0);
    Set->Delete(0);
    Journal.clear();
    Set->Clear();
    EXPECT_EQ(Journal, QStringList({"set Clear"}));
    EXPECT_EQ(Set->DeletedCount(), 1);
    EXPECT_EQ(Set->GetDeleted(0), kept);
    Journal.clear();
    Set->Clear();
    EXPECT_TRUE(Journal.isEmpty());
}

TEST_F(RecordsTest, AddGivesANewRecordInItsFirstEdit) {
    Set->DefaultValues = [](TRecord* ARecord) { ARecord->InternalSetValueByIndex(AGE, 7, false); };
    TRecord* record = Set->Add();
    EXPECT_EQ(Journal, QStringList({"set BeforeInsert", "set AfterInsert"}));
    EXPECT_EQ(record->Status(), usNew);
    EXPECT_EQ(record->EditLock(), 1);
    EXPECT_EQ(record->Value(AGE).AsInteger(), 7);
    for (int32_t i = 0; i < record->FieldCount(); ++i)
        EXPECT_TRUE(record->GetValueIsChangedByIndex(i)) << i;
    EXPECT_EQ(record->Records(), Set.get());
    EXPECT_EQ(record->GetRecordIndex(), 3);
    EXPECT_TRUE(Set->IsOpened());
}

TEST_F(RecordsTest, LockedInsertsAndAppendsOfASetTellNothing) {
    TRef<TTestRecords> other = LoadedSet({QStringLiteral("X"), QStringLiteral("Y")});
    const TRef<TRecord> loose = other->Get(0)->Detach();
    Set->Insert(1, loose.get(), false, true);
    Set->Append(other.get(), false, true);
    EXPECT_TRUE(Journal.isEmpty());
    EXPECT_EQ(IDs(Set.get()), QStringList({"A", "X", "B", "C", "Y"}));
    EXPECT_EQ(loose->Records(), Set.get());
    EXPECT_EQ(Set->LockEventsCount(), 0);
    TRecord* copy = Set->Insert(0, ByID("B"), true, false);
    // The copy's values came by Assign, which tells the set of the change.
    EXPECT_EQ(Journal, QStringList({"set BeforeInsert", "set AfterChange -1 ", "set AfterInsert"}));
    EXPECT_EQ(copy->Status(), usNew);
    EXPECT_EQ(copy->EditLock(), 1);
    EXPECT_EQ(V2Str(copy->Value(NAME)), QStringLiteral("nB"));
}

TEST_F(RecordsTest, DeleteOutsideTheListDoesNothing) {
    Set->Delete(-1);
    Set->Delete(Set->Count());
    Set->Remove(7);
    EXPECT_TRUE(Journal.isEmpty());
    EXPECT_EQ(Set->Count(), 3);
}

TEST(RecordsLoad, ColumnsByNameAccessListsAndVetoedRowsStillCounting) {
    TRef<TTestRecords> set = NewSet();
    set->OnLoading = [](const QString&, int32_t AIndex, bool& AAccept) { AAccept = AIndex != 1; };
    const TRef<TData> table = Table({"EXTRA", "name", "ID"},
                                    {{1, QStringLiteral("a"), QStringLiteral("A")},
                                     {2, QStringLiteral("b"), QStringLiteral("B")},
                                     {3, QStringLiteral("c"), QStringLiteral("C")}},
                                    QStringLiteral("STORE1"));
    set->Load(table.get());
    EXPECT_EQ(IDs(set.get()), QStringList({"A", "C"}));
    EXPECT_EQ(set->Loaded, QStringList({"STORE1:0:A", "STORE1:2:C"}));
    for (int32_t i = 0; i < set->Count(); ++i) {
        EXPECT_TRUE(set->Get(i)->Acl().isEmpty());
        EXPECT_EQ(set->Get(i)->Status(), usUnmodified);
        EXPECT_TRUE(set->Get(i)->Value(AGE).IsEmpty());
    }
    EXPECT_TRUE(set->IsOpened());
    // Loading appends.
    set->OnLoading = nullptr;
    set->Load(Table({"ID", "ACL"}, {{QStringLiteral("D"), QStringLiteral("g:r")}}).get());
    EXPECT_EQ(IDs(set.get()), QStringList({"A", "C", "D"}));
    EXPECT_EQ(set->Last()->Acl(), QByteArray("g:r"));
}

// The dependency sort over the set's records, by ID.
struct TSortCase {
    const char* Name;
    QStringList Records;
    QList<QStringList> Edges; // record, then what it depends on in order
    QStringList Sorted;
};

TEST(RecordsSort, TopologicalOrders) {
    const TSortCase cases[] = {
        {"chain", {"A", "B", "C"}, {{"A", "B"}, {"B", "C"}}, {"C", "B", "A"}},
        {"two of one", {"A", "B", "C"}, {{"A", "B", "C"}}, {"C", "B", "A"}},
        {"independent first", {"X", "A", "B"}, {{"A", "B"}}, {"X", "B", "A"}},
        {"self ignored", {"A", "B"}, {{"A", "A"}}, {"A", "B"}},
    };
    for (const TSortCase& c : cases) {
        TRef<TTestRecords> set = LoadedSet(c.Records);
        const auto depends = [&](TRecord* ARecord) {
            std::vector<TRecord*> result;
            for (const QStringList& edge : c.Edges)
                if (edge[0] == V2Str(ARecord->GetID()))
                    for (qsizetype i = 1; i < edge.size(); ++i)
                        result.push_back(set->GetByID(edge[i]));
            return result;
        };
        set->TopologicalSort(depends);
        EXPECT_EQ(IDs(set.get()), c.Sorted) << c.Name;
        set->NamedTopologicalSort([](TRecord* R) { return V2Str(R->GetID()); },
                                  [&](TRecord* R) {
                                      QStringList names;
                                      for (TRecord* d : depends(R))
                                          names << V2Str(d->GetID());
                                      return names;
                                  });
        EXPECT_EQ(IDs(set.get()), c.Sorted) << c.Name << " (by name)";
    }
}

TEST_F(RecordsTest, ACycleRaisesKeepsTheOrderAndStillEndsTheSort) {
    const auto next = [&](TRecord* R) {
        const QString id = V2Str(R->GetID());
        return std::vector<TRecord*>{ByID(id == QStringLiteral("A")   ? "B"
                                          : id == QStringLiteral("B") ? "C"
                                                                      : "A")};
    };
    try {
        Set->TopologicalSort(next);
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral(
                      "Cycle (circular dependency) detected, cannot sort further. Dependencies left:\r\n"));
    }
    EXPECT_EQ(IDs(Set.get()), QStringList({"A", "B", "C"}));
    EXPECT_EQ(Journal, QStringList({"set BeforeSort", "set AfterSort"}));
    Journal.clear();
    EXPECT_THROW(
        Set->NamedTopologicalSort([](TRecord* R) { return V2Str(R->GetID()); },
                                  [&](TRecord* R) { return QStringList{V2Str(next(R)[0]->GetID())}; }),
        Exception);
    EXPECT_EQ(Journal, QStringList({"set BeforeSort", "set AfterSort"}));
}

TEST(RecordsSort, ASetOfOneIsNotSortedByNameAndSharedSetsAreRefused) {
    QStringList journal;
    TRef<TTestRecords> single = LoadedSet({QStringLiteral("A")});
    const TRef<TJournal> sub = MakeRef<TJournal>(journal, QStringLiteral("s"));
    single->Subscribe(sub.get(), false);
    single->NamedTopologicalSort([](TRecord*) { return QStringLiteral("A"); },
                                 [](TRecord*) { return QStringList(); });
    EXPECT_TRUE(journal.isEmpty());

    TRef<TTestRecords> source = LoadedSet({QStringLiteral("A"), QStringLiteral("B")});
    TRef<TTestRecords> sharing = NewSet();
    sharing->SetShareData(true);
    sharing->Assign(source.get());
    EXPECT_EQ(IDs(sharing.get()), QStringList({"A", "B"}));
    try {
        sharing->TopologicalSort([](TRecord*) { return std::vector<TRecord*>(); });
        FAIL() << "no error";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot Topologically Sort shared records!"));
    }
    // Reversing the shared list reverses it for both; the sharing set going leaves the records alone.
    sharing->Reverse();
    EXPECT_EQ(IDs(source.get()), QStringList({"B", "A"}));
    sharing.Reset();
    EXPECT_EQ(IDs(source.get()), QStringList({"B", "A"}));
    EXPECT_EQ(source->Get(0)->Records(), source.get());
}

TEST_F(RecordsTest, SortAndReverseAreBracketedBySortNotices) {
    Set->Sort([](TRecord* A, TRecord* B) { return -V2Str(A->GetID()).compare(V2Str(B->GetID())); }, true);
    EXPECT_EQ(IDs(Set.get()), QStringList({"C", "B", "A"}));
    Set->Reverse();
    EXPECT_EQ(IDs(Set.get()), QStringList({"A", "B", "C"}));
    Set->Sort([](TRecord*, TRecord*) { return 0; }, false);
    EXPECT_EQ(Journal, QStringList({"set BeforeSort", "set AfterSort", "set BeforeSort", "set AfterSort"}));
    EXPECT_EQ(Set->Get(0)->Records(), Set.get());
}

TEST_F(RecordsTest, FindsAsATable) {
    Set->Get(1)->InternalSetValueByIndex(NAME, TVariant::FromOleStr(QStringLiteral("abc")), false);
    Set->Get(2)->InternalSetValueByIndex(AGE, QStringLiteral("7"), false);
    TVariant pair = VarCreateVector(varVariant, 2);
    pair.PutElement(0, QStringLiteral("B"));
    pair.PutElement(1, QStringLiteral("ABC"));
    const struct {
        const char* Name;
        QString Fields;
        TVariant Values;
        bool CaseInsensitive;
        const char* Found; // nullptr: none
    } cases[] = {
        {"text without case", "NAME", QStringLiteral("ABC"), true, "B"},
        {"text with case", "NAME", QStringLiteral("ABC"), false, nullptr},
        {"a number finds its text", "AGE", 7, false, "C"},
        {"a number finds a number", "AGE", 1, false, "B"},
        {"a text finds its number", "AGE", QStringLiteral("1"), false, "B"},
        {"a list of two", "ID, NAME", pair, true, "B"},
        {"a quoted list", "\"ID\",NAME", pair, true, "B"},
        {"no match", "ID", QStringLiteral("Z"), false, nullptr},
    };
    for (const auto& c : cases) {
        TRecord* found = Set->Find(c.Fields, c.Values, c.CaseInsensitive);
        EXPECT_EQ(found ? V2Str(found->GetID()) : QString(), QString::fromLatin1(c.Found)) << c.Name;
    }
    const struct {
        QString Fields;
        TVariant Values;
        const char* Text;
    } refusals[] = {
        {"ID,NOPE", pair, "Field NOPE Does not exits."},
        {"", 1, "Fields value cannot be empty in Locate"},
        {"NOPE", 1, "Field NOPE Does not exist."},
    };
    for (const auto& c : refusals) {
        try {
            Set->Find(c.Fields, c.Values, false);
            ADD_FAILURE() << c.Text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Text));
        }
    }
    EXPECT_EQ(NewSet()->Find(QString(), 1, false), nullptr);
}

TEST_F(RecordsTest, CopyMergesByKeyAndAddsWhatIsMissing) {
    TRef<TTestRecords> source = LoadedSet({QStringLiteral("B"), QStringLiteral("D")});
    source->Get(0)->InternalSetValueByIndex(NAME, QStringLiteral("changed"), false);
    Set->Copy(source.get());
    EXPECT_EQ(IDs(Set.get()), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(ByID("B")->Status(), usModified);
    EXPECT_EQ(V2Str(ByID("B")->Value(NAME)), QStringLiteral("changed"));
    EXPECT_EQ(V2Str(ByID("B")->GetOldValueByIndex(NAME)), QStringLiteral("nB"));
    EXPECT_EQ(ByID("D")->Status(), usNew);
    EXPECT_EQ(ByID("A")->Status(), usUnmodified);
    // The set's events were locked; a status change goes to every subscriber all the same.
    EXPECT_EQ(Journal, QStringList({"set Status usUnmodified usModified"}));
}

TEST_F(RecordsTest, AssignCopiesTheRecordsAndOpens) {
    QStringList journal;
    TRef<TTestRecords> copy = NewSet();
    const TRef<TJournal> sub = MakeRef<TJournal>(journal, QStringLiteral("copy"));
    copy->Subscribe(sub.get(), false);
    copy->Assign(Set.get());
    EXPECT_EQ(IDs(copy.get()), QStringList({"A", "B", "C"}));
    EXPECT_NE(copy->Get(0), Set->Get(0));
    EXPECT_EQ(copy->Get(0)->Records(), copy.get());
    EXPECT_EQ(journal, QStringList({"copy Open"}));
}

TEST_F(RecordsTest, DetachAndTheTypedAccess) {
    EXPECT_EQ(Set->First(), ByID("A"));
    EXPECT_EQ(Set->Last<TTestRecord>(), ByID("C"));
    EXPECT_EQ(
        Set->IndexOf<TTestRecord>([](TTestRecord* R) { return V2Str(R->GetID()) == QStringLiteral("B"); }),
        1);
    const TSmartPointer<TInterfacedObjectList<TRecord>> list = Set->ToList();
    EXPECT_EQ(list->Count(), 3);
    EXPECT_EQ(Set->ToArray().size(), size_t(3));
    const TRef<TRecord> detached = ByID("B")->Detach();
    EXPECT_EQ(detached->Records(), nullptr);
    EXPECT_EQ(IDs(Set.get()), QStringList({"A", "C"}));
    TTestRecords* typed = nullptr;
    EXPECT_TRUE(TRecords::IsRecordsObject(Set->AsVariant(), typed));
    EXPECT_EQ(typed, Set.get());
    EXPECT_EQ(TRecord::FromVariant(detached->AsVariant()), detached.get());
    EXPECT_EQ(TRecord::FromVariant(Set->AsVariant()), nullptr);
}

TEST_F(RecordsTest, CloseAndRefresh) {
    Set->SetOpened(true);
    Set->Close();
    EXPECT_EQ(Journal, QStringList({"set Clear", "set Close"}));
    EXPECT_FALSE(Set->IsOpened());
    Journal.clear();
    Set->Close();
    Set->Refresh(false);
    EXPECT_EQ(Journal, QStringList({"set Open"}));
    EXPECT_TRUE(Set->IsOpened());
}

TEST_F(RecordsTest, ARecordWhoseNameAnotherTookStaysInTheSet) {
    Set->NamedTopologicalSort(
        [](TRecord* R) { return V2Str(R->GetID()) == "C" ? QStringLiteral("A") : V2Str(R->GetID()); },
        [](TRecord* R) {
            return V2Str(R->GetID()) == "B" ? QStringList{QStringLiteral("A")} : QStringList();
        });
    EXPECT_EQ(Set->Count(), 3);
    EXPECT_EQ(IDs(Set.get()).mid(0, 2), QStringList({"C", "B"}));
    EXPECT_EQ(IDs(Set.get()).last(), QStringLiteral("A"));
}

TEST(RecordsShare, ASourceGoingBeforeTheSetThatSharesItLeavesNoPointerToIt) {
    TRef<TTestRecords> source = LoadedSet({QStringLiteral("A"), QStringLiteral("B")});
    TRef<TTestRecords> sharing = NewSet();
    sharing->SetShareData(true);
    sharing->Assign(source.get());
    source.Reset();
    ASSERT_EQ(IDs(sharing.get()), QStringList({"A", "B"}));
    EXPECT_EQ(sharing->Get(0)->Records(), nullptr);
    EXPECT_FALSE(sharing->Get(0)->GetLockEvents());
    sharing->Remove(0);
    EXPECT_EQ(IDs(sharing.get()), QStringList({"B"}));
}

} // namespace
