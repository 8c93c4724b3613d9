// Tests of the sort order of a list of records: field names matched without regard to case, the
// text and assign.
#include "Common/Common.Sorting.h"

#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

#include <ostream>

// gtest finds this overload through the namespace of QString, so it has to stay outside any other
// namespace. Failed comparisons then show the text itself.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

TEST(Sorting, AddMatchesFieldNamesWithoutRegardToCase) {
    TRef<TSorting> sorting = MakeRef<TSorting>();
    int changes = 0;
    // The handler captures the reference variable by reference, not by copy, so the list does not
    // hold a counted reference to itself through its own handler.
    sorting->SetOnChange([&](TObject* sender) {
        EXPECT_EQ(sender, static_cast<TObject*>(sorting.get()));
        ++changes;
    });
    sorting->Add(QStringLiteral("Name"), QStringLiteral("asc"));
    EXPECT_EQ(changes, 2) << "field and direction changed";
    // "NAME" finds the item added as "Name" and updates it in place. Field text and direction both
    // differ, so the count of changes goes from 2 to 4 while the list keeps one item.
    sorting->Add(QStringLiteral("NAME"), QStringLiteral("desc"));
    ASSERT_EQ(sorting->Count(), 1);
    EXPECT_EQ(sorting->Get(0)->GetField(), QStringLiteral("NAME"));
    EXPECT_EQ(sorting->Get(0)->GetSort(), QStringLiteral("desc"));
    EXPECT_TRUE(sorting->Exists(QStringLiteral("name")));
    EXPECT_EQ(changes, 4);

    // An item with nothing in it is appended without a call.
    sorting->Add(QString(), QString(), QString());
    EXPECT_EQ(sorting->Count(), 2);
    EXPECT_EQ(changes, 4);

    sorting->IsModified(false);
    EXPECT_EQ(changes, 4) << "lowering the flag calls nothing";
    sorting->IsModified(true);
    EXPECT_EQ(changes, 5);
}

TEST(Sorting, TextAndAssign) {
    TRef<TSorting> sorting = MakeRef<TSorting>();
    sorting->Add(QStringLiteral("CUSTOMER"), QStringLiteral("Name"), QStringLiteral("asc"));
    sorting->Add(QStringLiteral("Created"), QStringLiteral("desc"));
    // The second item has no data class, and the text leaves that key out instead of writing an
    // empty value.
    const QString text = sorting->ToString();
    EXPECT_EQ(text, QStringLiteral(R"([{"dataClass":"CUSTOMER","field":"Name","sort":"asc"},)"
                                   R"({"field":"Created","sort":"desc"}])"));

    TRef<TSorting> back = MakeRef<TSorting>();
    back->Add(QStringLiteral("Old"), QStringLiteral("asc"));
    int changes = 0;
    back->SetOnChange([&](TObject*) { ++changes; });
    // The old item is replaced, not added to. Three values of the first item and two of the second
    // make the 5 calls; dropping "Old" adds none.
    back->FromString(text);
    EXPECT_EQ(back->ToString(), text);
    EXPECT_EQ(changes, 5) << "one call for every value that differs from a new item's";
    // An object where an array is expected raises an error, and the list keeps its former items.
    EXPECT_TRUE(ErrorOf([&] {
                    back->FromString(QStringLiteral("{\"x\":1}"));
                }).startsWith(QStringLiteral("Invalid sorting text")));
    EXPECT_EQ(back->ToString(), text);

    TRef<TSorting> copy = MakeRef<TSorting>();
    copy->Assign(back.get());
    EXPECT_EQ(copy->ToString(), text);
    EXPECT_TRUE(copy->IsModified()) << "the copy's own Add raised its flag";
    // Both flags are lowered first, so a raised flag on the copy can only come from Assign itself.
    back->IsModified(false);
    copy->IsModified(false);
    copy->Assign(back.get());
    EXPECT_TRUE(copy->IsModified()) << "the flag is not copied";

    // Append takes an object as it is.
    TRef<TSortingItem> loose = MakeRef<TSortingItem>();
    loose->SetField(QStringLiteral("Loose"));
    copy->IsModified(false);
    // Unlike Add, Append neither raises the flag nor ties the item to the list, so the later
    // SetSort goes unnoticed by it.
    copy->Append(loose.get());
    EXPECT_EQ(copy->Count(), 3);
    EXPECT_FALSE(copy->IsModified());
    loose->SetSort(QStringLiteral("asc"));
    EXPECT_FALSE(copy->IsModified()) << "its parent was not set";
}
