// The query editor's lookups on a client logged in to the real server program with the model's
// classes: CONTACT's lookup of COUNTRY reads a key's record once, a lookup without a template
// record reads at most 1000 records under the lookup's own condition, and Enter on the value of
// COUNTRY as a search lookup searches with the query CONTACT's script class gives.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/tests/UIScriptE2ESupport.h"

#include "desktop/ui/records/UI.QueryEditor.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/script/Script.Engine.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Classes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Utils.h"
#include "server/tests/e2e/E2ESetUp.h"

#include <QTest>

namespace {

using namespace UITests;

// The base fixture gives each test one logged-in client, one shown editor and the CONTACT class.
// fContact is a plain pointer taken from the client's session, so it must not be used once
// TearDown has reset fClient.
class QueryEditorE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        // The kind is set ahead of the base SetUp so that it is in place when that call prepares
        // the server the client logs in to.
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        // LoggedInClient reports a failed login as a test failure, so this check stops the setup
        // before fClient is dereferenced below.
        ASSERT_FALSE(HasFailure()) << "the login";
        fEditor = std::make_unique<TQueryEditor>();
        fEditor->SetClient(fClient.get());
        fEditor->SetDataClasses(fClient->Session()->GetDataClasses());
        fEditor->show();
        fContact = fClient->Session()->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        ASSERT_NE(fContact, nullptr);
    }
    void TearDown() override {
        // The editor holds a raw pointer to the client and the client talks to the server, so they
        // go in the reverse of the order they were made.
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
    // One condition on the lookup field gives the root one row, and that row is asked for records
    // by key.
    condition->Where(country->FullName(), coEqual, TVariant(QStringLiteral("SI")));
    fEditor->SetCondition(condition.get());
    ASSERT_EQ(fEditor->Root()->GetRowCount(), 1);
    auto* row = fEditor->Root()->GetRow(0)->AsConditionItemViewInfo();
    TDataRecord* found = row->LookupRecord(TVariant(QStringLiteral("SI")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(V2Str(found->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Slovenia"));
    // The same pointer, not just an equal record, is what shows that the second call reads nothing
    // new.
    EXPECT_EQ(row->LookupRecord(TVariant(QStringLiteral("SI"))), found) << "kept in the row's cache";
    EXPECT_EQ(row->LookupRecord(TVariant(QStringLiteral("XX"))), nullptr);
    // The text of this value stays the key SI, although the record with the name Slovenia has
    // already been read.
    EXPECT_EQ(row->CalculateValueText(TVariant(QStringLiteral("SI"))), QStringLiteral("SI"));
}

TEST_F(QueryEditorE2ETest, ALookupWithoutTemplateReadsAtMostAThousandRecordsUnderItsCondition) {
    TClassField* country = fContact->GetNormalizedFields()->ByName(QStringLiteral("COUNTRY"));
    ASSERT_NE(country, nullptr);
    TRef<TCondition> own = MakeRef<TCondition>();
    own->Where(QStringLiteral("COUNTRY.NAME"), coEqual, TVariant(QStringLiteral("Slovenia")));
    // The condition is put on the class's own field, which outlives the field info made here, so
    // the last line of the test has to take it off again.
    country->GetLookUp()->SetCondition(own.get());
    TRef<TQueryEditor_FieldInfo> info = MakeRef<TQueryEditor_FieldInfo>(fEditor.get(), nullptr, country, false);
    TDataRecords* records = info->GetLookupRecords();
    ASSERT_NE(records, nullptr);
    // The limit is already in the options before Open, so it applies to the first read. Count
    // stays 0 until the caller opens the records.
    EXPECT_EQ(records->Options()->MaxRecordCount, 1000);
    EXPECT_EQ(records->Count(), 0) << "not opened here";
    records->Open();
    // The one record returned is the country named by the lookup's condition, so the condition
    // went to the server with the read.
    ASSERT_EQ(records->Count(), 1);
    EXPECT_EQ(V2Str(records->First()->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Slovenia"));
    EXPECT_EQ(info->GetLookupRecords(), records) << "made once";
    country->GetLookUp()->SetCondition(nullptr);
}

// CONTACT's COUNTRY as a search lookup showing the country's name, which is searched; COUNTRY's
// module answers "search" through a function the test puts on the script's global object, and
// CONTACT's lookup query is given to its script class at run time.
class QueryEditorSearchE2ETest : public QueryEditorE2ETest {
protected:
    void SetUp() override {
        QueryEditorE2ETest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be tested here before fClient is used.
        if (HasFailure()) return;
        TSession* session = fClient->Session();
        session->GetAppDataClass()->SetJSName(QStringLiteral("App"));
        fCountry = session->GetDataClasses()->ClassByName(QStringLiteral("COUNTRY"));
        ASSERT_TRUE(fCountry);
        // COUNTRY's module only forwards to globalThis.__search and answers null while there is
        // none, so a test can set the answer after the module has been imported.
        RedefineClass(
            fCountry,
            QStringLiteral(
                "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type>"
                "<size>100</size><visibility>[search,attribute]</visibility></field0>"),
            QStringLiteral("  static async search(query) { return globalThis.__search ? "
                           "globalThis.__search(query) : null; }\n"));
        // COUNTRY becomes a search lookup by reference with ID as its key and NAME as its shown
        // field. The stored value is therefore a key such as SI while the text reads Slovenia.
        RedefineClass(
            fContact,
            QStringLiteral(
                "<field0><name>NAME</name><label>Name</label><type>VarString</type><size>100</size></field0>"
                "<field1><name>COUNTRY</name><label>Country</label><kind>LookUp</kind><type>FixString</type>"
                "<size>32</size><lookUp><dataClass>COUNTRY</dataClass><type>search</type><byRef>true</byRef>"
                "<keyField>ID</keyField><fields><field0><name>NAME</name><label>Name</label>"
                "<type>VarString</type><size>100</size><visibility>[search]</visibility></field0></fields>"
                "</lookUp></field1>"),
            QString());
        ASSERT_FALSE(HasFailure());
        // The import returns its error text, so an empty string means that both modules loaded.
        ASSERT_EQ(ImportClassModules(*fClient, {QStringLiteral("country"), QStringLiteral("contact")})
                      .toStdString(),
                  "")
            << "the classes' modules are imported";
        TDataClass* root = session->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
        ASSERT_TRUE(root);
        root->GetDefinition()->SetSearchApp(QStringLiteral("DataSearch"));
    }
    TVariant Eval(const char* ACode) {
        return fClient->JSEval<TVariant>(QString::fromUtf8(ACode), QStringLiteral("search.js"));
    }
    // The search answers asynchronously, so each poll also processes the script context's
    // messages; without that the promise would not settle. After 20 seconds without success the
    // result is false.
    bool Wait(const std::function<bool()>& ADone) {
        return QTest::qWaitFor(
            [&] {
                fClient->JSContextProcessMessages(false);
                return ADone();
            },
            20000);
    }
    TDataClass* fCountry = nullptr;
};

TEST_F(QueryEditorSearchE2ETest, EnterOnASearchLookupValueStoresThePickedCountrysKeyAndShowsItsName) {
    // The server's Slovenia is what the search picks, from the query CONTACT's script gives.
    TRef<TDataRecords> countries(new TDataRecords(fClient->Session(), fCountry));
    countries->Open();
    TDataRecord* slovenia = nullptr;
    // The key may come back padded with blanks, so it is trimmed before the comparison. With no
    // match slovenia stays null and the next assertion ends the test.
    for (int32_t i = 0; i < countries->Count(); ++i)
        if (V2Str(countries->Get(i)->GetValueByName(QStringLiteral("ID"))).trimmed() == QLatin1String("SI"))
            slovenia = dynamic_cast<TDataRecord*>(countries->Get(i));
    ASSERT_TRUE(slovenia);
    // A record cannot be written as script source, so a small script function is made that stores
    // its argument on the global object.
    const TVariant publish = Eval("(o) => { globalThis.__chosen = o; }");
    // The function's own "call" method is used: the first argument, null, is its "this" and the
    // second is the record that becomes __chosen.
    ScriptBinding()->Call(dynamic_cast<Tv8Object*>(publish.RawInterface()), QStringLiteral("call"),
                          {TVariant::Null(), UIScript::VariantOf(slovenia)}, {}, {});
    // Both functions leave what they were given on the global object for the checks below. The
    // closing empty string makes the script's result a plain text instead of the last assigned
    // function.
    Eval("contact.prototype.lookupQuery = function (field) {"
         "  globalThis.__field = field; globalThis.__given = country.dataClass.where('NAME', 1, 'Hidden');"
         "  return globalThis.__given; };"
         "globalThis.__search = async (query) => { globalThis.__asked = query; return globalThis.__chosen; }; ''");

    TClassField* field = fContact->GetNormalizedFields()->ByName(QStringLiteral("COUNTRY"));
    ASSERT_TRUE(field && field->IsSearchLookup());
    fEditor->SetDataClass(fContact);
    TRef<TCondition> condition = MakeRef<TCondition>();
    // The condition starts without a value, so the wait below can take the first value to appear
    // as the search's answer.
    condition->Where(field->FullName(), coEqual, TVariant());
    fEditor->SetCondition(condition.get());
    fEditor->resize(500, 200);
    ASSERT_EQ(fEditor->Root()->GetRowCount(), 1);
    auto* row = fEditor->Root()->GetRow(0)->AsConditionItemViewInfo();
    ASSERT_TRUE(row);
    fEditor->setFocus();
    // Enter acts on the focused area, so the first value of the row has to be focused before the
    // key is sent.
    fEditor->SetFocusedRow(row, fhtValue, 0);
    fEditor->LayoutChanged();
    QTest::keyClick(fEditor.get(), Qt::Key_Return);
    TQueryEditor_ValueViewInfo* value = row->Values()->GetValue(0);
    ASSERT_TRUE(Wait([&] { return VarHasValue(value->Value()); }));
    EXPECT_EQ(V2Str(value->Value()).trimmed(), QStringLiteral("SI"));
    EXPECT_EQ(value->ValueText(), QStringLiteral("Slovenia"));
    EXPECT_EQ(V2Str(Eval("globalThis.__field")), QStringLiteral("COUNTRY"));
    // Identity in script shows that the very query object made by lookupQuery reached the search,
    // not a copy of it.
    EXPECT_TRUE(Eval("globalThis.__asked === globalThis.__given").AsBoolean()) << "the search got the class's query";
    EXPECT_EQ(fEditor->State(), fcsNormal);
    // The condition the editor writes holds the key.
    fEditor->SetModified(true);
    fEditor->AcceptChanges();
    ASSERT_EQ(condition->Count(), 1);
    EXPECT_EQ(V2Str(condition->Item(0)->GetParams()->Value(0)).trimmed(), QStringLiteral("SI"));
}

} // namespace
