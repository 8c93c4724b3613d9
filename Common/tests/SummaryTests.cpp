// Tests of the summaries of a list of records: defaults of kind and position, assign and the text.
#include "Common/Common.Summary.h"

#include <gtest/gtest.h>

#include <ostream>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

TEST(Summary, EmptyKindAndPositionKeepTheDefaults) {
    TRef<TSummary> summary = MakeRef<TSummary>();
    // Empty arguments leave the values of a new item alone instead of overwriting them with empty
    // texts.
    summary->Add(QStringLiteral("Total"), QString(), QString(), QString());
    ASSERT_EQ(summary->Count(), 1);
    EXPECT_EQ(summary->Get(0)->GetKind(), QStringLiteral("sum"));
    EXPECT_EQ(summary->Get(0)->GetPosition(), QStringLiteral("footer"));
    // The same field name updates the first item, although kind and position differ.
    summary->Add(QStringLiteral("Total"), QStringLiteral("max"), QStringLiteral("group"),
                 QStringLiteral("0.00"));
    // Here case matters: "TOTAL" does not match "Total" and becomes a second item, so the first
    // keeps "max".
    summary->Add(QStringLiteral("TOTAL"), QStringLiteral("min"), QString(), QString());
    ASSERT_EQ(summary->Count(), 2);
    EXPECT_EQ(summary->Get(0)->GetKind(), QStringLiteral("max"));
    EXPECT_EQ(summary->Get(0)->GetFormat(), QStringLiteral("0.00"));
}

TEST(Summary, AssignDropsDataClassesAndTextKeepsDefaults) {
    TRef<TSummary> source = MakeRef<TSummary>();
    source->Add(QStringLiteral("ORDER"), QStringLiteral("Total"), QStringLiteral("avg"), QString(),
                QString());
    TRef<TSummary> copy = MakeRef<TSummary>();
    // The copy loses the data class "ORDER" but keeps the kind.
    copy->Assign(source.get());
    EXPECT_EQ(copy->Get(0)->GetDataClass(), QString());
    EXPECT_EQ(copy->Get(0)->GetKind(), QStringLiteral("avg"));

    TRef<TSummaryItem> item = MakeRef<TSummaryItem>();
    item->SetField(QStringLiteral("X"));
    // Assigning null clears the kind to an empty text, not back to "sum", while the position reads
    // "footer".
    item->Assign(nullptr);
    EXPECT_EQ(item->GetKind(), QString());
    EXPECT_EQ(item->GetPosition(), QStringLiteral("footer"));

    // The position is written even though Add was given none, and the empty format is left out.
    const QString text = source->ToString();
    EXPECT_EQ(text,
              QStringLiteral(R"([{"dataClass":"ORDER","field":"Total","kind":"avg","position":"footer"}])"));
    TRef<TSummary> back = MakeRef<TSummary>();
    int changes = 0;
    back->SetOnChange([&](TObject*) { ++changes; });
    // The calls come from the values present in the text: field and kind of the first item and
    // field of the second, 3 in all. The defaults filled in for missing keys cause none.
    back->FromString(QStringLiteral(R"([{"field":"Count","kind":"count"},{"field":"Total"}])"));
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->Get(1)->GetKind(), QStringLiteral("sum"));
    EXPECT_EQ(back->Get(1)->GetPosition(), QStringLiteral("footer"));
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(back->IsModified());
}
