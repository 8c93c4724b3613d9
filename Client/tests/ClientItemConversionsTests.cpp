// The item conversions without a script engine: a host item is taken as it is, and values that are
// no plain script object (numbers, texts, other host objects, nothing) describe no item. The plain
// objects are read on the real engine (ClientItemConversionsV8Tests.cpp).
#include "Client/model/Client.ItemConversions.h"

#include "Common/Common.Attributes.h"

#include <gtest/gtest.h>

namespace {

TEST(ItemConversions, AHostItemIsTheItemItselfAndOtherValuesAreNone) {
    const TRef<TSortingItem> sorting(new TSortingItem());
    const TRef<TGroupingItem> grouping(new TGroupingItem());
    const TRef<TSummaryItem> summary(new TSummaryItem());
    TRef<TSortingItem> sortingOut(new TSortingItem());
    TRef<TGroupingItem> groupingOut;
    TRef<TSummaryItem> summaryOut;
    EXPECT_TRUE(TSortingItemHelper::IsSortingItem(TVariant(static_cast<ISortingItem*>(sorting.get())), sortingOut));
    EXPECT_EQ(sortingOut.get(), sorting.get()) << "no copy";
    EXPECT_TRUE(TGroupingItemHelper::IsGroupingItem(TVariant(static_cast<IGroupingItem*>(grouping.get())), groupingOut));
    EXPECT_EQ(groupingOut.get(), grouping.get());
    EXPECT_TRUE(TSummaryItemHelper::IsSummaryItem(TVariant(static_cast<ISummaryItem*>(summary.get())), summaryOut));
    EXPECT_EQ(summaryOut.get(), summary.get());

    // An item of another kind, a host object that is no plain script object, and plain values.
    const TRef<TAttributes> other = MakeRef<TAttributes>();
    const TVariant values[] = {TVariant(static_cast<ISummaryItem*>(summary.get())),
                               TVariant(static_cast<IAttributes*>(other.get())),
                               TVariant(int32_t(5)),
                               TVariant(QStringLiteral("x")),
                               TVariant::Null(),
                               TVariant(),
                               TVariant(static_cast<IUnknown*>(nullptr))};
    for (const TVariant& value : values) {
        EXPECT_FALSE(TSortingItemHelper::IsSortingItem(value, sortingOut)) << value.VType();
        EXPECT_EQ(sortingOut.get(), nullptr) << "the out item starts empty";
    }
    EXPECT_FALSE(TGroupingItemHelper::IsGroupingItem(TVariant(static_cast<ISortingItem*>(sorting.get())), groupingOut));
    EXPECT_EQ(groupingOut.get(), nullptr);
    EXPECT_FALSE(TSummaryItemHelper::IsSummaryItem(TVariant(static_cast<IGroupingItem*>(grouping.get())), summaryOut));
    EXPECT_EQ(summaryOut.get(), nullptr);
}

} // namespace
