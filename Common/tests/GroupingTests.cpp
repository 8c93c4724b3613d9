// Tests of the grouping of a list of records: adding, assigning and its text in streams.
#include "Common/Common.Grouping.h"

#include "Common/Common.Stream.h"

#include <gtest/gtest.h>

#include <ostream>

// Follows a grouping through adding, assigning and streaming. Adding a name that is already there
// keeps the one item but still runs the change handler, and names that differ in case are
// different items. Assigning carries over field names and the modified flag, but not data classes.
// PrintTo makes gtest show a QString as quoted text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

TEST(Grouping, AddAlwaysCallsTheHandlerAndNamesAreExact) {
    TRef<TGrouping> grouping = MakeRef<TGrouping>();
    int changes = 0;
    grouping->SetOnChange([&](TObject*) { ++changes; });
    grouping->Add(QStringLiteral("Kind"));
    // The count is taken here instead of being assumed to be 1, so the check below depends only on
    // what the second Add does.
    const int afterFirst = changes;
    grouping->Add(QStringLiteral("Kind"));
    EXPECT_EQ(grouping->Count(), 1);
    EXPECT_EQ(changes, afterFirst + 1) << "nothing changed, and the handler still ran";
    grouping->Add(QStringLiteral("KIND"));
    EXPECT_EQ(grouping->Count(), 2);
    EXPECT_FALSE(grouping->Exists(QStringLiteral("kind")));
}

TEST(Grouping, AssignTakesFieldNamesAndTheFlag) {
    TRef<TGrouping> source = MakeRef<TGrouping>();
    source->Add(QStringLiteral("Kind"))->SetDataClass(QStringLiteral("ORDER"));
    // Clears the flag that building the source may have set; the copy must then end up unmodified
    // too, although assigning has just filled it.
    source->IsModified(false);
    TRef<TGrouping> copy = MakeRef<TGrouping>();
    int changes = 0;
    copy->SetOnChange([&](TObject*) { ++changes; });
    copy->Assign(source.get());
    EXPECT_FALSE(copy->IsModified());
    // The source's item has "ORDER", yet the new item in the copy has an empty data class.
    EXPECT_EQ(copy->Get(0)->GetDataClass(), QString());

    // An item assigned from another keeps its own data class.
    TRef<TGroupingItem> item = MakeRef<TGroupingItem>();
    item->SetDataClass(QStringLiteral("MINE"));
    item->Assign(source->Get(0).get());
    EXPECT_EQ(item->GetFieldName(), QStringLiteral("Kind"));
    EXPECT_EQ(item->GetDataClass(), QStringLiteral("MINE"));
}

TEST(Grouping, StreamsCarryTheText) {
    TRef<TGrouping> grouping = MakeRef<TGrouping>();
    grouping->Add(QStringLiteral("Kind"));
    grouping->Add(QStringLiteral("Owner"));
    TStringStream stream;
    grouping->SaveToStream(stream);
    EXPECT_EQ(stream.DataString(), QStringLiteral(R"([{"field":"Kind"},{"field":"Owner"}])"));
    // Back to the start, so that loading sees the whole text wherever saving left the position.
    stream.SetPosition(0);
    TRef<TGrouping> back = MakeRef<TGrouping>();
    back->LoadFromStream(stream);
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Get(1)->GetFieldName(), QStringLiteral("Owner"));
}
