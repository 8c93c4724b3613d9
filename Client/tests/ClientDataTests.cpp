// The record: the value model, the state machine, the order of hooks and notifications, the
// single row read from a data table and the errors of missing and mandatory fields.
#include "Client/tests/ClientDataTestSupport.h"

#include "Common/Common.Exception.h"

#include <gtest/gtest.h>

using namespace ClientDataTests;

namespace {

// Positions in NewFields' list; ID is 0, and NOTE is written as a plain 3 where a test needs it.
constexpr int32_t NAME = 1;
constexpr int32_t AGE = 2;

// Two loaded records, A (nA, 0) and B (nB, 1), with one subscriber on record A and one on the set.
// Both write into the same Journal, so a test can compare the order of the record's and the set's
// notices as well as their content.
struct RecordTest : ::testing::Test {
    // Before the set: the set's destruction is noted in it.
    QStringList Journal;
    TRef<TTestRecords> Set = LoadedSet({QStringLiteral("A"), QStringLiteral("B")});
    TRecord* Record = Set->Get(0);
    TRef<TJournal> Own = MakeRef<TJournal>(Journal, QStringLiteral("rec"));
    TRef<TJournal> OfSet = MakeRef<TJournal>(Journal, QStringLiteral("set"));
    void SetUp() override {
        Record->Subscribe(Own.get(), false);
        Set->Subscribe(OfSet.get(), false);
    }
};

// An equal value makes the setter return false before any edit starts, so there is no notice,
// status change or open edit.
TEST_F(RecordTest, TheSameValueIsNotStoredAndTellsNobody) {
    EXPECT_FALSE(Record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("nA")));
    EXPECT_TRUE(Journal.isEmpty());
    EXPECT_EQ(Record->Status(), usUnmodified);
    EXPECT_FALSE(Record->IsEditing());
    // Null and unassigned are different values.
    Record->InternalSetValueByIndex(AGE, TVariant::Null(), false);
    // The field holds Null here, and an unassigned value over it still counts as a change.
    EXPECT_TRUE(Record->SetValueByIndex(AGE, TVariant()));
}

// The first change opens the edit by itself. At each step the record's own subscriber hears before
// the set's, and AfterChange comes last, when edit and status are already in place.
TEST_F(RecordTest, AnEditKeepsThePreEditValueAsOldValueAndCancelBringsItBack) {
    EXPECT_TRUE(Record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("first")));
    EXPECT_EQ(Journal,
              QStringList({"rec BeforeChange 1 NAME", "set BeforeChange 1 NAME", "rec BeforeEdit",
                           "set BeforeEdit", "rec AfterEdit", "set AfterEdit",
                           "rec Status usUnmodified usModified", "set Status usUnmodified usModified",
                           "rec AfterChange 1 NAME", "set AfterChange 1 NAME"}));
    // A second change in the same edit leaves the old value at "nA", not "first", and the edit
    // lock at 1.
    EXPECT_TRUE(Record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("second")));
    EXPECT_EQ(V2Str(Record->GetOldValueByName(QStringLiteral("NAME"))), QStringLiteral("nA"));
    EXPECT_TRUE(Record->GetValueIsChangedByName(QStringLiteral("NAME")));
    EXPECT_FALSE(Record->GetValueIsChangedByName(QStringLiteral("AGE")));
    EXPECT_EQ(Record->EditLock(), 1);
    Journal.clear();
    // Cancel puts "nA" back, empties the old value and closes the edit. The status returns to
    // usUnmodified without a Status notice in the journal.
    Record->Cancel();
    EXPECT_EQ(Journal,
              QStringList({"rec BeforeCancel", "set BeforeCancel", "rec AfterCancel", "set AfterCancel"}));
    EXPECT_EQ(V2Str(Record->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("nA"));
    EXPECT_TRUE(Record->GetOldValueByName(QStringLiteral("NAME")).IsNull());
    EXPECT_FALSE(Record->GetValueIsChangedByName(QStringLiteral("NAME")));
    EXPECT_EQ(Record->Status(), usUnmodified);
    EXPECT_EQ(Record->EditLock(), 0);
}

// With automatic editing off, the value is stored and the setter returns true, but no edit opens.
// Nothing is then kept that a cancel could restore.
TEST_F(RecordTest, WithoutAutoEditAChangeLeavesNoOldValueFlagOrStatus) {
    Record->SetAutoEdit(false);
    EXPECT_TRUE(Record->SetValueByIndex(AGE, 41));
    EXPECT_EQ(Record->Value(AGE).AsInteger(), 41);
    // Either form of "no value" will do, since no old value was stored.
    EXPECT_TRUE(Record->GetOldValueByIndex(AGE).IsEmpty() || Record->GetOldValueByIndex(AGE).IsNull());
    EXPECT_FALSE(Record->GetValueIsChangedByIndex(AGE));
    EXPECT_EQ(Record->Status(), usUnmodified);
    EXPECT_FALSE(Journal.contains("rec BeforeEdit"));
}

// Save first moves an unchanged record to usModified, so hooks and subscribers see the same status
// as in a real change. AfterSave comes once the status is usUnmodified again.
TEST_F(RecordTest, SavingAnUnchangedRecordPassesThroughModified) {
    auto* record = static_cast<TTestRecord*>(Record);
    record->Save();
    EXPECT_EQ(record->StatusSeenInBeforeSave, usModified);
    EXPECT_EQ(record->Status(), usUnmodified);
    EXPECT_EQ(Journal,
              QStringList({"rec Status usUnmodified usModified", "set Status usUnmodified usModified",
                           "rec BeforeSave", "set BeforeSave", "rec Status usModified usUnmodified",
                           "set Status usModified usUnmodified", "rec AfterSave", "set AfterSave"}));
}

// A veto in BeforeSave ends the save with the edit still open: status, lock and old value stay, so
// the record can still be cancelled or saved later.
TEST_F(RecordTest, AVetoedSaveLeavesTheEditAsItWas) {
    auto* record = static_cast<TTestRecord*>(Record);
    record->SetValueByIndex(NAME, QStringLiteral("x"));
    record->OnBeforeSave = [](bool& AContinue) { AContinue = false; };
    record->Save();
    EXPECT_EQ(record->Status(), usModified);
    EXPECT_EQ(record->EditLock(), 1);
    EXPECT_EQ(V2Str(record->GetOldValueByIndex(NAME)), QStringLiteral("nA"));
    // An unchanged record goes back to unmodified.
    Set->Get<TTestRecord>(1)->OnBeforeSave = [](bool& AContinue) { AContinue = false; };
    // B was never changed, so the usModified that Save sets for the hook has to be taken back
    // after the veto.
    Set->Get(1)->Save();
    EXPECT_EQ(Set->Get(1)->Status(), usUnmodified);
}

// A record in a set follows the set's event lock. The change, edit and save notices are all absent
// from the journal, and only the two status changes get through.
TEST_F(RecordTest, ALockedSetMutesTheSaveNoticesButNotTheStatusChange) {
    Set->LockEvents_();
    Record->SetValueByIndex(NAME, QStringLiteral("x"));
    Record->Save();
    Set->UnlockEvents();
    EXPECT_EQ(Journal,
              QStringList({"rec Status usUnmodified usModified", "set Status usUnmodified usModified",
                           "rec Status usModified usUnmodified", "set Status usModified usUnmodified"}));
}

TEST_F(RecordTest, CancellingANewRecordDeletesItFromTheSet) {
    TRecord* added = Set->Add();
    // The set lets go of the record during the cancel, so this reference keeps it alive for the
    // checks below.
    const TRef<TRecord> held(added);
    // The "rec" entries in this test come from the new record, since the fixture subscribed Own
    // only to A.
    added->Subscribe(Own.get(), false);
    Journal.clear();
    added->Cancel();
    EXPECT_EQ(Journal,
              QStringList({"rec BeforeCancel", "set BeforeCancel", "rec AfterCancel", "set AfterCancel",
                           "rec BeforeDelete", "set BeforeDelete", "rec AfterDelete", "set AfterDelete"}));
    // The record was new, so there is no earlier state to go back to: the cancel runs on into a
    // delete, and the status becomes usNewDeleted. The deleted list stays empty.
    EXPECT_EQ(added->Status(), usNewDeleted);
    EXPECT_EQ(added->Records(), nullptr);
    EXPECT_EQ(Set->Count(), 2);
    EXPECT_EQ(Set->DeletedCount(), 0);
}

TEST_F(RecordTest, AKeptDeleteJoinsTheDeletedListOnlyWhenTheRecordWasNotNew) {
    const auto keep = [](bool&, bool& AKeep) { AKeep = true; };
    Set->Get<TTestRecord>(0)->OnBeforeDelete = keep;
    TRecord* added = Set->Add();
    static_cast<TTestRecord*>(added)->OnBeforeDelete = keep;
    // With A and B in front, the added record stands at index 2. It goes first, because deleting A
    // would move it to 1. Its hook asks to keep it, but a new record does not enter the deleted
    // list.
    Set->Delete(2);
    EXPECT_EQ(Set->DeletedCount(), 0);
    // A was loaded, so the same request puts it in the list as usDeleted, with its pointer to the
    // set cleared.
    Set->Delete(0);
    EXPECT_EQ(Set->DeletedCount(), 1);
    EXPECT_EQ(Set->GetDeleted(0)->Status(), usDeleted);
    EXPECT_EQ(Set->GetDeleted(0)->Records(), nullptr);
    EXPECT_EQ(IDs(Set.get()), QStringList({"B"}));
    // A vetoed delete leaves the record where it was.
    Set->Get<TTestRecord>(0)->OnBeforeDelete = [](bool& AContinue, bool&) { AContinue = false; };
    // Index 0 is B by now.
    Set->Delete(0);
    EXPECT_EQ(Set->Count(), 1);
    EXPECT_EQ(Set->Get(0)->Records(), Set.get());
}

// The set holds the only reference, so the record has to stay alive inside Delete until
// AfterDelete has been sent. RecordDestroy coming last proves it. Record dangles afterwards, and
// the test does not touch it again.
TEST_F(RecordTest, ARecordOnlyItsSetHoldsLivesThroughItsOwnDelete) {
    Journal.clear();
    Record->Delete();
    // The record went with its delete: its last notice was its destruction.
    EXPECT_EQ(Journal, QStringList({"rec BeforeDelete", "set BeforeDelete", "rec AfterDelete",
                                    "set AfterDelete", "rec RecordDestroy"}));
    EXPECT_EQ(IDs(Set.get()), QStringList({"B"}));
}

// After the copy the old value is "first", the value just before it, and no longer the "nA" from
// before the edit. AGE is 0 in both records and so is not marked as changed.
TEST_F(RecordTest, CopyOverwritesTheOldValueOfAnEarlierChange) {
    Record->SetValueByIndex(NAME, QStringLiteral("first"));
    TRef<TTestRecords> other = LoadedSet({QStringLiteral("A")});
    other->Get(0)->InternalSetValueByIndex(NAME, QStringLiteral("copied"), false);
    Journal.clear();
    Record->Copy(other->Get(0));
    EXPECT_EQ(V2Str(Record->Value(NAME)), QStringLiteral("copied"));
    EXPECT_EQ(V2Str(Record->GetOldValueByIndex(NAME)), QStringLiteral("first"));
    EXPECT_TRUE(Record->GetValueIsChangedByIndex(NAME));
    EXPECT_FALSE(Record->GetValueIsChangedByIndex(AGE));
    // One notice stands for the whole copy, with index -1 and an empty field name, instead of one
    // per field.
    EXPECT_EQ(Journal, QStringList({"rec AfterChange -1 ", "set AfterChange -1 "}));
}

// The target's old value becomes "nA", taken from A, although its own name was "nB". The access
// list stays with the record it was set on.
TEST_F(RecordTest, AssignTakesValuesFlagsOldValuesAndStatusButNotTheAccessList) {
    Record->SetAcl("admins:Full");
    TRecord* target = Set->Get(1);
    Record->SetValueByIndex(NAME, QStringLiteral("x"));
    target->Assign(Record);
    EXPECT_EQ(V2Str(target->Value(NAME)), QStringLiteral("x"));
    EXPECT_EQ(V2Str(target->GetOldValueByIndex(NAME)), QStringLiteral("nA"));
    EXPECT_TRUE(target->GetValueIsChangedByIndex(NAME));
    EXPECT_EQ(target->Status(), usModified);
    EXPECT_TRUE(target->Acl().isEmpty());
}

TEST_F(RecordTest, AMissingFieldNameRaisesTheRecordsError) {
    // Every access by name shown here must fail in the same way, with the missing name in the
    // text, instead of returning an empty value.
    const std::function<void()> calls[] = {
        [&] { Record->GetValueByName(QStringLiteral("NOPE")); },
        [&] { Record->GetOldValueByName(QStringLiteral("NOPE")); },
        [&] { Record->GetValueIsChangedByName(QStringLiteral("NOPE")); },
        [&] { Record->SetValueByName(QStringLiteral("NOPE"), 1); },
        [&] { Record->IsValueEmpty(QStringLiteral("NOPE")); },
    };
    for (const auto& call : calls) {
        try {
            call();
            // Notes the failure and lets the loop go on, so one call that does not throw does not
            // hide the others.
            ADD_FAILURE() << "no error";
        } catch (const EClientError& e) {
            EXPECT_EQ(e.Description(), QStringLiteral("Field NOPE Does not exist in records."));
            EXPECT_EQ(e.ErrorCode(), QStringLiteral("-1"));
            EXPECT_EQ(e.Severity(), esError);
        }
    }
    try {
        Record->GetValueByName(QStringLiteral("NOPE"));
    } catch (const EClientError& e) {
        // The error names the accessor that was called.
        EXPECT_EQ(e.Method(), QStringLiteral("GetValueByName"));
    }
}

TEST_F(RecordTest, MandatoryFieldsWithoutValueRaiseOneErrorNamingEach) {
    TClassFields* fields = Record->__Fields();
    fields->Get(NAME)->SetMust(true);
    fields->Get(AGE)->SetMust(true);
    // Position 3 is NOTE, which LoadedSet leaves without a value.
    fields->Get(3)->SetMust(true);
    Record->InternalSetValueByIndex(NAME, QString(), false);
    // Zero is a value for a mandatory field, so AGE is missing from the error below, while NAME's
    // empty text counts as none.
    Record->InternalSetValueByIndex(AGE, 0, false);
    try {
        Record->Save();
        FAIL() << "no error";
    } catch (const EClientError& e) {
        EXPECT_EQ(e.Method(), QStringLiteral("CheckMustFields"));
        // One line per field in list order, each closed by a line break, the last one included.
        EXPECT_EQ(e.Description(),
                  QStringLiteral("Field NAME is missing a value\r\nField NOTE is missing a value\r\n"));
    }
    // The check runs before Save moves the record to usModified, so a refused save leaves neither
    // a status change nor a notice.
    EXPECT_EQ(Record->Status(), usUnmodified);
    EXPECT_TRUE(Journal.isEmpty());
}

// Emptiness depends on the type: a date of 0 is empty and the integer 0 is not, and a single blank
// is text.
TEST_F(RecordTest, EmptyValuesByTheNullUnassignedOrEmptyTest) {
    const struct {
        const char* Name;
        TVariant Value;
        bool Empty;
    } cases[] = {
        {"null", TVariant::Null(), true},
        {"unassigned", TVariant(), true},
        {"empty text", QString(), true},
        {"no date", TVariant::FromDate(NoDate), true},
        {"date zero", TVariant::FromDate(0), true},
        {"cleared", TVariant(static_cast<IUnknown*>(nullptr)), true},
        {"zero", 0, false},
        {"text", QStringLiteral(" "), false},
    };
    for (const auto& c : cases) {
        Record->InternalSetValueByIndex(NAME, c.Value, false);
        EXPECT_EQ(Record->IsValueEmpty(NAME), c.Empty) << c.Name;
        // Despite its name, IsValueNull gives the same answer as IsValueEmpty for each case, empty
        // text included.
        EXPECT_EQ(Record->IsValueNull(QStringLiteral("NAME")), c.Empty) << c.Name;
    }
}

// Columns are matched to fields by name without regard to case, so "id" fills ID. ACL goes to the
// access list, and EXTRA, which no field has, is passed over.
TEST(RecordLoad, ARowOfATableWithAndWithoutAccessList) {
    TRef<TTestRecords> set = NewSet();
    const TRef<TRecord> record = set->CreateRecord();
    EXPECT_EQ(record->Status(), usNew);
    const TRef<TData> withAcl =
        Table({"id", "NAME", "ACL", "EXTRA"},
              {{QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("g:rw"), 1}});
    record->Load(withAcl.get(), 0);
    EXPECT_EQ(V2Str(record->GetID()), QStringLiteral("A"));
    EXPECT_EQ(record->Acl(), QByteArray("g:rw"));
    // Loading a row turns the new record into an unmodified one.
    EXPECT_EQ(record->Status(), usUnmodified);
    EXPECT_TRUE(record->Value(AGE).IsEmpty());
    const TRef<TData> without = Table({"ID"}, {{QStringLiteral("B")}});
    // This table has no ACL column, and the list "g:rw" from the first load must not survive into
    // the second row.
    record->Load(without.get(), 0);
    EXPECT_TRUE(record->Acl().isEmpty());

    // The table has one row, so index 1 is the first past the end. A missing table and a bad index
    // have different messages.
    const struct {
        IData* Data;
        int32_t Index;
        const char* Text;
    } refusals[] = {
        {nullptr, 0, "TRecord.Load called with invalid IData"},
        {without.get(), 1, "TRecord.Load called with invalid IData record index"},
        {without.get(), -1, "TRecord.Load called with invalid IData record index"},
    };
    for (const auto& c : refusals) {
        try {
            record->Load(c.Data, c.Index);
            ADD_FAILURE() << c.Text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Text));
        }
    }
}

// Without a set to ask, the record answers from its own flags: automatic edit on, read-only off,
// events not locked. Its index is -1.
TEST(RecordLoad, ARecordWithoutSetFollowsItsOwnFlagsAndHasNoCacheFolder) {
    TRef<TTestRecords> set = NewSet();
    const TRef<TRecord> record(new TTestRecord(nullptr, set->__Fields(), nullptr));
    EXPECT_TRUE(record->AutoEdit());
    EXPECT_FALSE(record->ReadOnly());
    EXPECT_FALSE(record->GetLockEvents());
    EXPECT_EQ(record->GetRecordIndex(), -1);
    EXPECT_TRUE(record->CacheDir().isEmpty());
    record->SetReadOnly(true);
    // A read-only record refuses the change by returning false, not by throwing.
    EXPECT_FALSE(record->SetValueByIndex(NAME, QStringLiteral("x")));
    // The key of a record in a set names its folder under the set's, and cannot lead out of it.
    set->Folder = QStringLiteral("/tmp/cache/tests");
    TRecord* added = set->Add();
    added->SetID(QStringLiteral("K1"));
    // The folder's name is "ID" followed by the key, so K1 gives IDK1 below the set's folder,
    // closed by a slash.
    EXPECT_EQ(added->CacheDir(), QStringLiteral("/tmp/cache/tests/IDK1/"));
    // Joined as it stands, this key would give /tmp/cache/tests/ID/../../etc, which resolves to
    // /tmp/cache/etc, outside the set's folder.
    added->SetID(QStringLiteral("/../../etc"));
    EXPECT_THROW(added->CacheDir(), EPathOutsideRoot);
}

TEST_F(RecordTest, CalculationsDoNotRecurseAndTheirCounterComesBackAfterAFailure) {
    auto* record = static_cast<TTestRecord*>(Record);
    int32_t runs = 0;
    // Runs inside the setter of the changed field. The counter behind CalculatingFields is already
    // raised, and that stops the inner store of AGE from starting a second calculation.
    record->OnCalcFields = [&](TRecord* R) {
        ++runs;
        EXPECT_TRUE(R->CalculatingFields());
        // A calculated value set from inside the calculation does not start another one.
        R->SetValueByIndex(AGE, runs * 10);
    };
    record->SetValueByIndex(NAME, QStringLiteral("x"));
    EXPECT_EQ(runs, 1);
    // A single run stores 1 * 10; a nested one would have raised runs and left another value.
    EXPECT_EQ(record->Value(AGE).AsInteger(), 10);
    record->OnCalcFields = [](TRecord*) { throw Exception(QStringLiteral("calc")); };
    // The exception must reach the caller, and the counter must still come down on the way out. If
    // it stayed raised, the record would count as calculating for good.
    EXPECT_THROW(record->CalcFieldsSafe(), Exception);
    EXPECT_FALSE(record->CalculatingFields());
}

// The lock counts open edits: two Edit calls give 2, the change inside them adds none, and Save
// takes off one. The record is then unmodified but still being edited.
TEST_F(RecordTest, EditsNestAndASaveClosesOne) {
    Record->Edit();
    Record->Edit();
    EXPECT_EQ(Record->EditLock(), 2);
    Record->SetValueByIndex(NAME, QStringLiteral("x"));
    Record->Save();
    EXPECT_EQ(Record->EditLock(), 1);
    EXPECT_TRUE(Record->IsEditing());
    // A cancel of an unmodified record only closes the edit.
    Journal.clear();
    // With nothing to restore, the last edit is closed without BeforeCancel or AfterCancel.
    Record->Cancel();
    EXPECT_EQ(Record->EditLock(), 0);
    EXPECT_TRUE(Journal.isEmpty());
}

// The last argument of the internal store decides only whether AfterChange is sent. Even with
// true, there is no BeforeChange, no edit and no new status.
TEST_F(RecordTest, AQuietStoreNotifiesOnlyWhenAskedAndClearKeepsStatusAndAccessList) {
    Record->InternalSetValueByIndex(NAME, QStringLiteral("q"), false);
    EXPECT_TRUE(Journal.isEmpty());
    Record->InternalSetValueByIndex(NAME, QStringLiteral("r"), true);
    EXPECT_EQ(Journal, QStringList({"rec AfterChange 1 NAME", "set AfterChange 1 NAME"}));
    EXPECT_EQ(Record->Status(), usUnmodified);
    Record->SetValueByIndex(AGE, 5);
    Record->SetAcl("g:r");
    // Clear wipes values, old values and change flags. The edit opened by the change of AGE stays
    // open, with usModified and a lock of 1.
    Record->Clear();
    EXPECT_TRUE(Record->Value(NAME).IsNull());
    EXPECT_TRUE(Record->GetOldValueByIndex(AGE).IsNull());
    EXPECT_FALSE(Record->GetValueIsChangedByIndex(AGE));
    EXPECT_EQ(Record->Status(), usModified);
    EXPECT_EQ(Record->EditLock(), 1);
    EXPECT_EQ(Record->Acl(), QByteArray("g:r"));
    // The hash follows the value, not the record or field: A's cleared NAME hashes like B's NOTE,
    // which never got a value, while the IDs "A" and "B" differ.
    EXPECT_EQ(Record->GetValueHash(NAME), Set->Get(1)->GetValueHash(3));
    EXPECT_NE(Set->Get(0)->GetValueHash(0), Set->Get(1)->GetValueHash(0));
}

TEST(RecordOwner, ARecordDeletedFromItsSetKeepsNoPointerToIt) {
    TRef<TTestRecords> set = LoadedSet({QStringLiteral("A"), QStringLiteral("B")});
    // A second reference, so the record outlives both its delete and the set.
    const TRef<TRecord> kept(set->Get(0));
    set->Get<TTestRecord>(0)->OnBeforeDelete = [](bool&, bool& AKeep) { AKeep = true; };
    set->Delete(0);
    EXPECT_EQ(kept->Records(), nullptr);
    // The set goes away here. The calls below would reach into freed memory if the record still
    // pointed to it; with the pointer cleared, it answers as a record without a set and keeps its
    // usDeleted status.
    set.Reset();
    EXPECT_FALSE(kept->GetLockEvents());
    EXPECT_EQ(kept->GetRecordIndex(), -1);
    EXPECT_EQ(kept->Status(), usDeleted);
}

} // namespace
