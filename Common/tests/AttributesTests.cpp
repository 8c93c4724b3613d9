// Tests of the attribute values: change notification to the list and the owner, read-only lists,
// types that follow the variant, the text form.
#include "Common/Common.Attributes.h"

#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

#include <iterator>

#include <ostream>
#include <vector>

// Exercises attribute lists through their interface: the tests change values, names, membership
// and text forms, then compare the resulting state and the callbacks raised on the way. TJournal
// gathers the callbacks of all the objects it watches in one vector, so an expected vector fixes
// both who is told and in which order; tests clear it between steps to drop the callbacks of the
// setup. Errors are compared by their text through ErrorOf. PrintTo makes GoogleTest show a
// QString as quoted text when a comparison fails.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Records the notifications of a list, of attributes and of an owning attribute, in order.
struct TJournal {
    std::vector<QString> Calls;

    // The journal's address serves as the handler key, and the handler keeps that pointer, so a
    // watched list must not raise changes once the journal is gone.
    void Watch(TAttributes* list) {
        list->OnChange(this, [this](IAttributes*) { Calls.push_back(QStringLiteral("list")); });
    }
    // Records "who:code", plus "+name" when a second attribute is involved: "owner:7+Child" is
    // code 7 raised on the owner about the attribute Child.
    void Watch(IAttribute* attribute, const QString& who) {
        attribute->OnChange(this, [this, who](IAttribute*, int32_t code, IAttribute* other) {
            Calls.push_back(who + u':' + QString::number(code) +
                            (other ? u'+' + other->GetName() : QString()));
        });
    }
};

const QString Amount = QStringLiteral("Amount");

} // namespace

TEST(Attributes, ValueChangeRaisesTheListFirst) {
    TRef<TAttributes> list = MakeRef<TAttributes>();
    TRef<IAttribute> amount = list->Add(Amount, TVariant());
    ASSERT_EQ(amount->GetType(), dtSpec);
    TJournal journal;
    journal.Watch(list.get());
    journal.Watch(amount.get(), QStringLiteral("amount"));

    amount->SetValue(5);
    // The type has followed the value from dtSpec to dtInteger, yet the journal shows only code 4;
    // code 3 comes from the explicit SetType further down.
    EXPECT_EQ(amount->GetType(), dtInteger);
    EXPECT_TRUE(list->IsModified());
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("list"), QStringLiteral("amount:4")}));

    journal.Calls.clear();
    list->IsModified(false);
    // None of these three calls notifies: the value is 5 already, "AMOUNT" differs from the name
    // only in case, so the old spelling stays, and an old value has no notification.
    amount->SetValue(5);
    amount->SetName(QStringLiteral("AMOUNT"));
    amount->SetOldValue(4);
    EXPECT_TRUE(journal.Calls.empty());
    EXPECT_FALSE(list->IsModified());
    EXPECT_EQ(amount->GetName(), Amount);

    // Label, type and name raise codes 2, 3 and 1 on the attribute alone; the list's handler stays
    // silent.
    amount->SetLabel(QStringLiteral("Total"));
    amount->SetType(dtCurrency);
    amount->SetName(QStringLiteral("Sum"));
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("amount:2"), QStringLiteral("amount:3"),
                                                   QStringLiteral("amount:1")}));
    EXPECT_FALSE(list->IsModified()) << "only values raise the flag";

    // One handler per key; an empty handler removes it.
    EXPECT_EQ(ErrorOf([&] { amount->OnChange(&journal, [](IAttribute*, int32_t, IAttribute*) {}); }),
              QStringLiteral("Duplicates not allowed"));
    amount->OnChange(&journal, nullptr);
    journal.Calls.clear();
    // Only the attribute's handler was removed. The list's handler is registered separately and
    // still fires.
    amount->SetValue(6);
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("list")}));
}

TEST(Attributes, AddAndDeleteTellTheListTheAttributeAndTheOwner) {
    TRef<TAttribute> owner = MakeRef<TAttribute>(QStringLiteral("Owner"), TVariant(), dtSpec);
    TRef<TAttributes> nested = MakeRef<TAttributes>();
    // Makes the owner attribute the one that hears of additions to and deletions from this list,
    // as codes 7 and 8.
    nested->SetParent(owner.get());
    TJournal journal;
    journal.Watch(nested.get());
    journal.Watch(owner.get(), QStringLiteral("owner"));

    TRef<TAttribute> child = MakeRef<TAttribute>(QStringLiteral("Child"), 1, dtSpec);
    journal.Watch(child.get(), QStringLiteral("child"));
    nested->Add(child.get());
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("list"), QStringLiteral("child:5"),
                                                   QStringLiteral("owner:7+Child")}));
    EXPECT_EQ(child->GetParent().get(), static_cast<IAttributes*>(nested.get()));
    EXPECT_EQ(nested->GetParent().get(), static_cast<IAttribute*>(owner.get()));

    journal.Calls.clear();
    // The name is matched without regard to case. The child survives its removal because the test
    // holds a reference of its own, which lets it be added again below.
    nested->Delete(QStringLiteral("CHILD"));
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("list"), QStringLiteral("child:6"),
                                                   QStringLiteral("owner:8+Child")}));
    EXPECT_EQ(nested->Count(), 0);

    // Detach and Set by object tell only the list.
    nested->Add(child.get());
    journal.Calls.clear();
    TRef<IAttribute> taken = nested->Detach(child.get());
    EXPECT_EQ(taken.get(), static_cast<IAttribute*>(child.get()));
    nested->Add(QStringLiteral("Other"), 2);
    journal.Calls.clear();
    // Replacing the entry raises the list's handler twice, while the child and the owner hear
    // nothing.
    nested->Set(0, child.get());
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("list"), QStringLiteral("list")}));
    EXPECT_EQ(nested->Get(0).get(), static_cast<IAttribute*>(child.get()));
    // With one item in the list, index 5 is out of range: the call is ignored, without an error
    // and without growing the list.
    nested->Set(5, child.get());
    EXPECT_EQ(nested->Count(), 1);

    journal.Calls.clear();
    // Unlike Delete, Clear sends no code 6 to the child and no code 8 to the owner; the list is
    // told once.
    nested->Clear();
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("list")}));

    // An attribute that outlives its list forgets it.
    nested->Add(child.get());
    nested->SetParent(nullptr);
    nested = nullptr;
    EXPECT_FALSE(child->GetParent());
    // The list is destroyed by now, so the change must work with no parent to notify.
    child->SetValue(3);
    EXPECT_EQ(child->GetValue().AsInteger(), 3);
}

TEST(Attributes, ReadOnlyBlocksOnlyAdding) {
    TRef<TAttributes> list = MakeRef<TAttributes>();
    list->Add(Amount, 1);
    list->SetReadOnly(true);
    const QString readOnly = QStringLiteral("Cannot add attribute, Attributes list is in ReadOnly state");

    // The lookup ignores case, so this updates Amount in place, with 2 as the value and 1 as the
    // old value. Nothing is added, hence the read-only state does not stop it.
    list->AddOrUpdate(QStringLiteral("amount"), 2, 1);
    EXPECT_EQ(list->Value(Amount).AsInteger(), 2);
    EXPECT_EQ(list->Get(0)->GetOldValue().AsInteger(), 1);
    list->Set(Amount, 3);

    TRef<TAttributes> source = MakeRef<TAttributes>();
    source->Add(QStringLiteral("New"), 1);
    // Each row tries to bring in a new name by another route. Assign and FromString must fail
    // before they touch the contents, since the loop expects the one item, still with value 3,
    // after every attempt.
    const auto attempts = {
        std::function<void()>([&] { list->AddOrUpdate(QStringLiteral("New"), 1, 0); }),
        std::function<void()>([&] { list->Add(QStringLiteral("New"), 1); }),
        std::function<void()>([&] { list->Set(QStringLiteral("New"), 1); }),
        std::function<void()>([&] { list->Assign(source.get()); }),
        std::function<void()>([&] { list->FromString(QStringLiteral(R"([{"name":"New","value":1}])")); }),
    };
    for (const auto& attempt : attempts) {
        // The loop variable is a reference into the array, so its distance from the first element
        // is the row number, 0 to 4.
        SCOPED_TRACE(::testing::Message() << "row " << (&attempt - &*std::begin(attempts)));
        EXPECT_EQ(ErrorOf(attempt), readOnly);
        ASSERT_EQ(list->Count(), 1);
        EXPECT_EQ(list->Value(Amount).AsInteger(), 3);
    }
    list->Delete(0);
    EXPECT_EQ(list->Count(), 0);
}

TEST(Attributes, SwapEmptyAndLookups) {
    TRef<TAttributes> list = MakeRef<TAttributes>();
    list->Add(QStringLiteral("A"), 1);
    list->Add(QStringLiteral("B"), QStringLiteral("b"));
    list->Swap(0, 1);
    EXPECT_EQ(list->Item(0)->GetName(), QStringLiteral("B"));
    TRef<TAttribute> stranger = MakeRef<TAttribute>();
    // An attribute that is not in the list fails like index 2 in a list of two, and neither
    // attempt changes the order.
    EXPECT_EQ(ErrorOf([&] { list->Swap(list->Item(0), stranger.get()); }),
              QStringLiteral("Argument out of range"));
    EXPECT_EQ(ErrorOf([&] { list->Swap(0, 2); }), QStringLiteral("Argument out of range"));
    EXPECT_EQ(list->Item(0)->GetName(), QStringLiteral("B"));
    EXPECT_EQ(list->IndexOf(QStringLiteral("a")), 1);
    EXPECT_EQ(list->IndexOf(stranger.get()), -1);
    // An unknown name gives an empty value, not an error.
    EXPECT_TRUE(list->Value(QStringLiteral("none")).IsEmpty());

    list->IsModified(false);
    TJournal journal;
    journal.Watch(list->Item(0), QStringLiteral("b"));
    // Empty reports a changed value (code 4), not a deletion (code 6), and it sets the modified
    // flag that was reset above.
    list->Empty();
    EXPECT_TRUE(list->Value(QStringLiteral("B")).IsEmpty());
    EXPECT_EQ(journal.Calls, (std::vector<QString>{QStringLiteral("b:4")}));
    EXPECT_TRUE(list->IsModified());
}

TEST(Attributes, TypesFollowTheVariant) {
    // The kind of the variant decides, not its content: a null interface pointer is still
    // dtObject, while empty, Null and array variants fall back to dtSpec. uint32_t goes with
    // int64_t, as its values from 2147483648 on do not fit a signed 32-bit integer.
    const std::pair<TVariant, TDataClassField::DataType> rows[] = {
        {TVariant::FromSmallint(1), dtInteger},
        {TVariant(1), dtInteger},
        {TVariant::FromByte(1), dtInteger},
        {TVariant(uint32_t(1)), dtLargeint},
        {TVariant(int64_t(1)), dtLargeint},
        {TVariant(1.5f), dtFloat},
        {TVariant(1.5), dtDouble},
        {TVariant(TCurrency{1}), dtCurrency},
        {TVariant::FromDate(1), dtDateTime},
        {TVariant(QStringLiteral("x")), dtVarString},
        {TVariant::FromAnsi("x"), dtVarString},
        {TVariant(true), dtBoolean},
        {TVariant(), dtSpec},
        {TVariant::Null(), dtSpec},
        {TVariant::CreateArray(varByte, 0, 1), dtSpec},
        {TVariant(static_cast<IUnknown*>(nullptr)), dtObject},
    };
    for (const auto& [value, type] : rows)
        EXPECT_EQ(TypeFromVariant(value), type) << value.VType();
}

TEST(Attributes, TextFormAndAssign) {
    TRef<TAttributes> list = MakeRef<TAttributes>();
    // The name is not in the list yet, so this adds it; the third argument becomes the old value.
    // Count gets none, and its text therefore has no "oldValue" key.
    list->AddOrUpdate(QStringLiteral("Name"), QStringLiteral("x"), QStringLiteral("w"));
    list->Add(QStringLiteral("Count"), 3)->SetLabel(QStringLiteral("not written"));
    const QString text = list->ToString();
    EXPECT_EQ(text,
              QStringLiteral(R"([{"name":"Name","value":"x","oldValue":"w"},{"name":"Count","value":3}])"));

    TRef<TAttributes> back = MakeRef<TAttributes>();
    int changes = 0;
    // Any address can be the key of a handler; here it is that of the counter.
    back->OnChange(&changes, [&](IAttributes*) { ++changes; });
    back->FromString(text);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Item(0)->GetType(), dtVarString);
    EXPECT_EQ(back->Item(1)->GetType(), dtLargeint) << "JSON numbers read as 64-bit integers";
    EXPECT_EQ(back->Item(0)->GetOldValue().AsString(), QStringLiteral("w"));
    EXPECT_TRUE(back->IsModified());
    EXPECT_EQ(changes, 4) << "two additions and two values";
    // The broken text raises an error and leaves the two attributes from the previous read in
    // place.
    EXPECT_TRUE(ErrorOf([&] {
                    back->FromString(QStringLiteral("[{"));
                }).startsWith(QStringLiteral("Invalid JSON text")));
    EXPECT_EQ(back->Count(), 2);

    list->SetReadOnly(true);
    TRef<TAttributes> copy = MakeRef<TAttributes>();
    // Assign also carries the label and the read-only flag, which the text form lacks. The
    // attributes are copies: the last check compares pointers, so the two lists share no object.
    copy->Assign(list.get());
    EXPECT_EQ(copy->ToString(), text);
    EXPECT_TRUE(copy->GetReadOnly());
    EXPECT_EQ(copy->Item(1)->GetLabel(), QStringLiteral("not written"));
    EXPECT_NE(copy->Item(0), list->Item(0));
}

TEST(Attributes, LogListsWriteTheirIdentifiersUnlessOnlyAttributes) {
    TRef<TLogAttributes> log = MakeRef<TLogAttributes>();
    log->SetLogID(QStringLiteral("L1"));
    log->SetMasterLogID(QStringLiteral("M1"));
    log->Add(Amount, 5);
    EXPECT_EQ(log->ToString(),
              QStringLiteral(R"({"items":[{"name":"Amount","value":5}],"masterLogID":"M1","logID":"L1"})"));
    // With true the identifiers are left out and the result is a bare array instead of an object
    // with "items".
    const QString only = log->ToString(true);
    EXPECT_EQ(only, QStringLiteral(R"([{"name":"Amount","value":5}])"));
    EXPECT_FALSE(log->_IsSimpleList()) << "the flag is back after the call";

    TRef<TLogAttributes> back = MakeRef<TLogAttributes>();
    back->SetLogID(QStringLiteral("stale"));
    // The bare array has no identifiers, and reading it clears those held before: "stale" must not
    // survive.
    back->FromString(only, false);
    ASSERT_EQ(back->Count(), 1);
    EXPECT_EQ(back->GetLogID(), QString());
    EXPECT_EQ(back->GetMasterLogID(), QString());
    back->FromString(log->ToString());
    EXPECT_EQ(back->GetLogID(), QStringLiteral("L1"));
    EXPECT_FALSE(back->_IsSimpleList());
    EXPECT_TRUE(ErrorOf([&] {
                    // The failed read keeps the identifier of the last good one, L1, and restores
                    // the simple-list flag.
                    back->FromString(QStringLiteral("{"), true);
                }).startsWith(QStringLiteral("Invalid JSON")));
    EXPECT_FALSE(back->_IsSimpleList()) << "also after a failure";
    EXPECT_EQ(back->GetLogID(), QStringLiteral("L1"));
}
