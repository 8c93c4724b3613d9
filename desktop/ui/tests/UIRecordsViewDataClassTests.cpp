// The records view over record sets of client data classes made over the model's recording
// session: CUSTOMER with its detail class ORDERS (the server's dependency rows), ORDERS with a
// lookup of CUSTOMER whose two copied fields show as one text; grouping and sorting given before
// the source reach the detail level.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "Client/tests/ClientRelationsTestSupport.h"

namespace RecordsViewTests {
namespace {

using ClientRelationsTests::RelationFixture;

class RecordsViewDataClassTest : public RelationFixture {
protected:
    void SetUp() override {
        RelationFixture::SetUp();
        ShowInResults(customer.get(), {"NAME", "CITY"});
        ShowInResults(orders.get(), {"CUSTOMER", "AMOUNT", "CUSTOMER_NAME", "CUSTOMER_CITY"});
        for (TClassField* field : *LookupDefinition()->NormalizedFields())
            field->SetVisibilityFlags(TDataClassField::VisibilityBit::inResult);
        fView = std::make_unique<TRecordingRecordsView>();
        fView->resize(600, 300);
        fView->show();
    }
    static void ShowInResults(TDataClass* AClass, std::initializer_list<const char*> ANames) {
        for (const char* name : ANames)
            AClass->GetNormalizedFields()->ByName(QLatin1String(name))->SetVisibilityFlags(
                TDataClassField::VisibilityBit::inResult);
    }
    void TearDown() override {
        fView.reset();
        RelationFixture::TearDown();
    }
    std::unique_ptr<TRecordingRecordsView> fView;
};

QStringList Names(TRecordsViewStructure* AStructure) {
    QStringList names;
    for (const auto& column : AStructure->Columns)
        names << column->Name() + (column->IsVisible() ? QString() : QStringLiteral("(hidden)"));
    return names;
}

TEST_F(RecordsViewDataClassTest, AMasterClassShowsWithItsDetailStructure) {
    TRef<TDataRecords> set = Customers({{QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("Graz")},
                                        {QStringLiteral("c2"), QStringLiteral("Bob"), QStringLiteral("Linz")}});
    fView->SetSource(Of(set.get()));
    TDataRecordsView_Level* level = fView->RootLevel()->SubLevels().Get(0);
    TRecordsViewStructure* structure = level->Structure();
    EXPECT_EQ(structure->Name, QStringLiteral("CUSTOMER"));
    EXPECT_EQ(Names(structure), (QStringList{"NAME", "CITY", "ID(hidden)", "STATUS(hidden)"}));
    // ORDERS is the one detail: a structure and a level of its own below CUSTOMER's.
    ASSERT_EQ(structure->SubLevels.size(), 1u);
    TRecordsViewStructure* detail = structure->SubLevels[0].get();
    EXPECT_EQ(detail->Caption, QStringLiteral("Orders"));
    EXPECT_EQ(detail->DetailIndex, 0);
    EXPECT_EQ(Names(detail), (QStringList{"CUSTOMER", "CUSTOMER_NAME(hidden)", "CUSTOMER_CITY(hidden)", "AMOUNT",
                                          "ID(hidden)", "STATUS(hidden)"}));
    EXPECT_EQ(level->SubLevels().Count(), 1);
    TRecordsViewModel* model = level->DataView()->Model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Bob"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("City"));
    // The hidden columns are hidden in the table view too.
    EXPECT_TRUE(level->GridView()->isColumnHidden(2));
    EXPECT_FALSE(level->GridView()->isColumnHidden(1));
    EXPECT_TRUE(fView->Messages.empty()) << fView->Texts().join(u'\n').toStdString();
}

TEST_F(RecordsViewDataClassTest, SettingsGivenBeforeTheSourceReachTheDetailLevels) {
    // One list per top-level view; nested in it, the detail views' lists.
    fView->SetGrouping(Array({Array({TVariant("CITY"), Array({TVariant("AMOUNT")})})}));
    fView->SetSorting(Array({Array({TVariant("NAME"), Array({TVariant("AMOUNT")})})}));
    TRef<TDataRecords> set = Customers({{QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("Graz")},
                                        {QStringLiteral("c2"), QStringLiteral("Bob"), QStringLiteral("Linz")}});
    fView->SetSource(Of(set.get()));
    TDataRecordsView_Level* level = fView->RootLevel()->SubLevels().Get(0);
    TRecordsViewStructure* detail = level->Structure()->SubLevels[0].get();
    ASSERT_TRUE(detail->Grouping);
    ASSERT_EQ(detail->Grouping->Count(), 1);
    EXPECT_EQ(detail->Grouping->Get(0)->GetFieldName(), QStringLiteral("AMOUNT"));
    ASSERT_TRUE(detail->Sorting);
    EXPECT_EQ(detail->Sorting->Get(0)->GetField(), QStringLiteral("AMOUNT"));
    // The detail level's grid view shows them as well as the top level's.
    EXPECT_EQ(level->SubLevels().Get(0)->GridView()->ColumnSettings(3).GroupIndex, 0);
    EXPECT_EQ(level->GridView()->ColumnSettings(1).GroupIndex, 0);
    EXPECT_EQ(level->DataView()->Model()->index(0, 0).data().toString(), QStringLiteral("City : Graz"));
    EXPECT_TRUE(fView->Messages.empty()) << fView->Texts().join(u'\n').toStdString();
}

TEST_F(RecordsViewDataClassTest, ALookupWithTwoCopiedFieldsShowsThemAsOneText) {
    TRef<TDataRecords> set = Loaded(orders.get(),
                                    {QStringLiteral("ID"), QStringLiteral("CUSTOMER"), QStringLiteral("CUSTOMER_NAME"),
                                     QStringLiteral("CUSTOMER_CITY"), QStringLiteral("AMOUNT")},
                                    {{QStringLiteral("o1"), QStringLiteral("c1"), QStringLiteral("Ann"),
                                      QStringLiteral("Graz"), 5},
                                     {QStringLiteral("o2"), QStringLiteral("c2"), TVariant(), QStringLiteral("Linz"), 7}});
    fView->SetSource(Of(set.get()));
    TDataRecordsView_Level* level = fView->RootLevel()->SubLevels().Get(0);
    TRecordsViewModel* model = level->DataView()->Model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Ann Graz"));
    // A blank first part puts no blank before the next.
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("Linz"));
    EXPECT_EQ(model->index(1, 3).data().toString(), QStringLiteral("7"));
    EXPECT_EQ(TRecordsViewRecordsHelper::IndexOf(Of(set.get()), TVariant("o2")), 1);
}

TEST_F(RecordsViewDataClassTest, ADataSetFindsAnEqualIDCopyOfARecord) {
    const QList<TVariantArray> rows = {{QStringLiteral("c1"), QStringLiteral("Ann"), QStringLiteral("Graz")},
                                       {QStringLiteral("c2"), QStringLiteral("Bob"), QStringLiteral("Linz")}};
    TRef<TDataRecords> set = Customers(rows), copies = Customers(rows);
    EXPECT_EQ(TRecordsViewRecordsHelper::IndexOfRecord(Of(set.get()), Of(set->Get(1))), 1);
    EXPECT_EQ(TRecordsViewRecordsHelper::IndexOfRecord(Of(set.get()), Of(copies->Get(1))), 1);
    EXPECT_EQ(TRecordsViewRecordHelper::Id(Of(copies->Get(0))).AsString(), QStringLiteral("c1"));
    // An array of the set's records finds the very record, then one of the same ID.
    const TVariant array = Array({Of(set->Get(0)), Of(set->Get(1))});
    EXPECT_EQ(TRecordsViewRecordsHelper::IndexOfRecord(array, Of(copies->Get(1))), 1);
    // The view focuses the copy's row.
    fView->SetSource(Of(set.get()));
    fView->SetFocusedRecord(Of(copies->Get(1)));
    EXPECT_EQ(TRecord::FromVariant(fView->GetFocusedRecord()), set->Get(1));
}

} // namespace
} // namespace RecordsViewTests
