// The query editor's lookups on a client logged in to the real server program with the model's
// classes: CONTACT's lookup of COUNTRY reads a key's record once, and a lookup without a template
// record reads at most 1000 records under the lookup's own condition.
#include "ui/tests/UITestSupport.h"

#include "ui/tests/UIE2EClient.h"

#include "ui/records/UI.QueryEditor.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

namespace {

using namespace UITests;

// Each test gets its own logged-in client, an editor working on that client's data classes, and
// CONTACT looked up in those same classes. fContact is a plain pointer into the session's classes,
// so it is of use only while fClient lives.
class QueryEditorE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        // Chosen before the base set-up runs, so that it is already in place when the server is
        // prepared.
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        // HasFailure also counts non-fatal failures, so a failed EXPECT during the login ends the
        // set-up here, before fClient is dereferenced.
        ASSERT_FALSE(HasFailure()) << "the login";
        fEditor = std::make_unique<TQueryEditor>();
        fEditor->SetClient(fClient.get());
        fEditor->SetDataClasses(fClient->Session()->GetDataClasses());
        fEditor->show();
        fContact = fClient->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        ASSERT_NE(fContact, nullptr);
    }
    void TearDown() override {
        // The editor holds a plain pointer to the client, so it goes first, and the client goes
        // before the base class tears down.
        fEditor.reset();
        fClient.reset();
        TServerTest::TearDown();
    }
    std::unique_ptr<TYRClient> fClient;
    std::unique_ptr<TQueryEditor> fEditor;
    TDataClass* fContact = nullptr;
};

TEST_F(QueryEditorE2ETest, AKeyOfTheLookupClassIsReadOnceFoundOrNot) {
    TClassField* country = fContact->GetNormalizedFields()->ByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    fEditor->SetDataClass(fContact);
    TRef<TCondition> condition = MakeRef<TCondition>();
    condition->Where(country->FullName(), coEqual, TVariant(QStringLiteral("SI")));
    fEditor->SetCondition(condition.get());
    // The single Where gives a single row, which is why GetRow(0) below is the COUNTRY condition.
    ASSERT_EQ(fEditor->Root()->GetRowCount(), 1);
    auto* row = fEditor->Root()->GetRow(0)->AsConditionItemViewInfo();
    TDataRecord* found = row->LookupRecord(TVariant(QStringLiteral("SI")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(V2Str(found->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Slovenia"));
    // Compares pointers, not values: the second lookup of SI must hand back the very same record.
    EXPECT_EQ(row->LookupRecord(TVariant(QStringLiteral("SI"))), found) << "kept in the row's cache";
    EXPECT_EQ(row->LookupRecord(TVariant(QStringLiteral("XX"))), nullptr);
    // The text stays the key SI even though the record found above has the name Slovenia.
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("SI"))), QStringLiteral("SI"));
}

TEST_F(QueryEditorE2ETest, ALookupWithoutTemplateReadsAtMostAThousandRecordsUnderItsCondition) {
    TClassField* country = fContact->GetNormalizedFields()->ByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    TRef<TCondition> own = MakeRef<TCondition>();
    own->Where(QStringLiteral("COUNTRY.NAME"), coEqual, TVariant(QStringLiteral("Slovenia")));
    country->GetLookUp()->SetCondition(own.get());
    TRef<TQueryEditor_FieldInfo> info = MakeRef<TQueryEditor_FieldInfo>(fEditor.get(), nullptr, country, false);
    TDataRecords* records = info->GetLookupRecords();
    ASSERT_NE(records, nullptr);
    // The limit is checked on the options because the condition leaves one record, too few to
    // reach it.
    EXPECT_EQ(records->Options()->MaxRecordCount, 1000);
    EXPECT_EQ(records->Count(), 0) << "not opened here";
    records->Open();
    ASSERT_EQ(records->Count(), 1);
    EXPECT_EQ(V2Str(records->First()->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Slovenia"));
    EXPECT_EQ(info->GetLookupRecords(), records) << "made once";
    country->GetLookUp()->SetCondition(nullptr);
}

} // namespace
