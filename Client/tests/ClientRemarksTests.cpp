// Remarks of a record, new-file templates and link destinations over the recording session:
// remarks sent once, deleted only by their author with the record's ID and the remark's date, text
// outside ASCII kept; templates read sorted by label without the rights filter, icons looked up
// until found; destinations of one source class, and the one of no source class.
#include "Client/tests/ClientSystemListsSession.h"

#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.FileTemplates.h"
#include "Client/model/Client.FileViewers.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Remarks.h"

using namespace ClientModelTests;

namespace {

// Serves both as the ID of the loaded order and as the record key of the kept remarks; a remark
// put on the server under another ID would not belong to this order.
const QString SOrderID = QStringLiteral("0a0b0c0d0e0f00112233445566778899");

// Gives each test one order, loaded from a table in hand. The order pointer is borrowed from the
// list in orders, so it is usable only while that list holds the record.
struct RemarksFixture : SystemListsFixture {
    TRef<TDataRecords> orders;
    TDataRecord* order = nullptr;

    void SetUp() override {
        // The base has to run first, because the session and the ORDERS class used next come from
        // it.
        SystemListsFixture::SetUp();
        orders = TRef<TDataRecords>(new TDataRecords(session.get(), Class("ORDERS")));
        orders->Load(
            ClientDataTests::Table({"ID", "NAME"}, {TVariantArray{SOrderID, QStringLiteral("First")}}).get());
        order = orders->First<TDataRecord>();
        // A fatal failure in SetUp makes the test framework skip the test's body, so the tests use
        // the order without checking it again.
        ASSERT_NE(order, nullptr);
    }
    // A list of the order's remarks, read from what the server kept.
    TRef<TRemarks> Reread() {
        // A new object is needed for each reading: GetRemarks hands out the same list every time,
        // and a list that is already open does not ask the server again.
        TRef<TRemarks> list(new TRemarks(session.get(), order));
        list->Open();
        return list;
    }
};

TEST_F(RemarksFixture, ANewRemarkHasAnIDTheTimeInUTCAndTheUserAsAuthor) {
    TRemarks* remarks = order->GetRemarks();
    ASSERT_NE(remarks, nullptr);
    EXPECT_EQ(order->GetRemarks(), remarks) << "made once";
    const TDateTime before = NowUTC();
    TRemark* remark = remarks->Add();
    const TDateTime after = NowUTC();
    EXPECT_EQ(remark->GetValueByName(QStringLiteral("ID")).AsString().size(), 32);
    // The date is held between two clock readings taken around Add. As dates count in days, 1.0 /
    // 86400000 is one millisecond, which leaves room for rounding at either end.
    EXPECT_GE(remark->GetRemarkDate(), before - 1.0 / 86400000);
    EXPECT_LE(remark->GetRemarkDate(), after + 1.0 / 86400000);
    // The fixture's session is logged in as ann. The deletion test below rests on this: ann's
    // remarks can go, bob's cannot.
    EXPECT_EQ(remark->GetCreatorID(), QStringLiteral("ann"));
    EXPECT_EQ(remark->GetCreator(), session->GetLoggedUser());
    EXPECT_EQ(remark->GetRemarkAsText(), QString());
    EXPECT_EQ(remark->DataRecord(), order);
    EXPECT_TRUE(Calls("Remark").isEmpty()) << "nothing is sent before the save";
}

TEST_F(RemarksFixture, ANewRemarkSavedTwiceIsSentOnce) {
    TRemark* remark = order->GetRemarks()->Add();
    remark->SetRemarkAsText(QStringLiteral("call back"));
    remark->Save();
    remark->Edit();
    // The text really differs at the second save, yet the log below holds one call with the first
    // text. A remark that has been sent once is not sent again, so a later change of its text
    // stays on the client.
    remark->SetRemarkAsText(QStringLiteral("call back today"));
    remark->Save();
    // The expected date goes through the recording session's own Date function, so the log and the
    // expectation write it in the same form.
    ASSERT_EQ(Calls("RemarkAdd"),
              (QStringList{QStringLiteral("RemarkAdd ORDERS %1 dat=%2 text=call back")
                               .arg(SOrderID, TRemarkRecordingSession::Date(remark->GetRemarkDate()))}));
}

TEST_F(RemarksFixture, TextOutsideASCIISurvivesASaveAndAReload) {
    // The characters differ in length on purpose: in UTF-8 the umlaut takes two bytes, each
    // Japanese character three and the face four. The face is also two units long in a QString, so
    // a conversion that went unit by unit would damage it.
    const QString text = QStringLiteral("Grüße – 日本語 ✓ 🙂");
    TRemark* remark = order->GetRemarks()->Add();
    remark->SetRemarkAsText(text);
    EXPECT_TRUE(remark->GetValueByName(QStringLiteral("NOTE")).IsArray()) << "stored as its UTF-8 bytes";
    EXPECT_EQ(remark->GetRemarkAsText(), text);
    remark->Save();
    TRef<TRemarks> again = Reread();
    ASSERT_EQ(again->Count(), 1);
    EXPECT_EQ(again->Get(0)->GetRemarkAsText(), text);
    // Exactly one read is logged, the one made by Reread. Adding to the order's own list and
    // saving the remark therefore did not load that list first.
    EXPECT_EQ(Calls("RemarksRead"), (QStringList{QStringLiteral("RemarksRead ORDERS ") + SOrderID}));
    again->Open();
    EXPECT_EQ(Calls("RemarksRead").size(), 1) << "an open list is not read again";
}

TEST_F(RemarksFixture, OnlyTheAuthorDeletesAndTheDeleteNamesTheRecordAndTheDate) {
    // The entries go straight into what the server keeps, which is how a remark by bob can exist
    // although the session belongs to ann. They are read back in this order: bob's is number 0 and
    // ann's number 1.
    server->Kept.push_back(
        {SOrderID, EncodeDateTime(2026, 1, 2, 3, 4, 5, 678), QStringLiteral("bob"), QStringLiteral("bob's")});
    server->Kept.push_back(
        {SOrderID, EncodeDateTime(2026, 1, 3, 3, 4, 5, 0), QStringLiteral("ann"), QStringLiteral("ann's")});
    TRef<TRemarks> remarks = Reread();
    ASSERT_EQ(remarks->Count(), 2);
    TRemark* bobs = remarks->Get(0);
    // Deleting can start at the remark or at its list. Both ways must end in the same refusal, or
    // the list would offer a way round the rule.
    EXPECT_EQ(Raised([&] { bobs->Delete(); }), QStringLiteral("You can delete only the notes you created!"));
    EXPECT_EQ(Raised([&] { remarks->Delete(0); }),
              QStringLiteral("You can delete only the notes you created!"));
    EXPECT_EQ(remarks->Count(), 2) << "the remark stays in the list";
    EXPECT_TRUE(Calls("RemarkDelete").isEmpty()) << "refused before any server call";

    TRemark* anns = remarks->Get(1);
    // The date is taken before the deletion, since the list drops the remark and the pointer is
    // not to be used afterwards.
    const QString date = TRemarkRecordingSession::Date(anns->GetRemarkDate());
    anns->Delete();
    EXPECT_EQ(remarks->Count(), 1);
    EXPECT_EQ(Calls("RemarkDelete"),
              (QStringList{QStringLiteral("RemarkDelete ORDERS %1 dat=%2").arg(SOrderID, date)}));
    // Compares with the date as it was put on the server. The check above only shows that the call
    // carries the date the remark had; this one shows that reading left that date unchanged, so
    // the server can find the entry by it.
    EXPECT_EQ(date, TRemarkRecordingSession::Date(EncodeDateTime(2026, 1, 3, 3, 4, 5, 0)));
}

TEST_F(RemarksFixture, TheAuthorIsTheSessionsUserOfCUSRLookedUpOnce) {
    // Only bob has a row here. The second remark below names an author without one, as happens
    // when a remark outlives its user.
    server->Users = {TVariantArray{QStringLiteral("bob"), int32_t(GranteeTypeUser), QStringLiteral("bob"),
                                   QStringLiteral("Bob"), QStringLiteral("T")}};
    server->Kept.push_back(
        {SOrderID, EncodeDateTime(2026, 1, 2, 0, 0, 0, 0), QStringLiteral("bob"), QStringLiteral("a")});
    server->Kept.push_back(
        {SOrderID, EncodeDateTime(2026, 1, 3, 0, 0, 0, 0), QStringLiteral("gone"), QStringLiteral("b")});
    TRef<TRemarks> remarks = Reread();
    ASSERT_EQ(remarks->Count(), 2);
    IGrantee* bob = remarks->Get(0)->GetCreator();
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->GetLabel(), QStringLiteral("Bob"));
    // Asking again has to give the same object, as the grantee belongs to the session and is not
    // made anew for each remark.
    EXPECT_EQ(remarks->Get(0)->GetCreator(), bob);
    EXPECT_EQ(remarks->Get(1)->GetCreator(), nullptr) << "a user the session does not know";
    EXPECT_EQ(remarks->Get(1)->GetCreator(), nullptr);
    // Four calls of GetCreator lie behind this, two of which found nobody. A miss must not set off
    // another reading, or each remark by an unknown user would cost a request whenever its author
    // is asked for.
    EXPECT_EQ(Calls("GranteesRead").size(), 1) << "the session's users are read once";
}

TEST_F(RemarksFixture, RemarksGoIntoTheRecordsCacheFolderAndAssignOnlyFromRemarks) {
    TRemarks* remarks = order->GetRemarks();
    TRemark* remark = remarks->Add();
    const QString id = remark->GetValueByName(QStringLiteral("ID")).AsString();
    // The folder name is joined on without a separator, so the order's CacheDir must itself end in
    // a slash. The remark's folder follows the same rule: Remarks/, then ID with the 32 characters
    // directly after it, then a closing slash.
    EXPECT_EQ(remarks->CacheDir(), order->CacheDir() + QStringLiteral("Remarks/"));
    EXPECT_EQ(remark->CacheDir(), order->CacheDir() + QStringLiteral("Remarks/ID") + id + u'/');

    TRef<TRemarks> copy(new TRemarks(session.get(), order));
    // Assign keeps the ID, so the copied entry stands for the same remark and is not a new one. It
    // also belongs to the record that the receiving list was made for.
    copy->Assign(remarks);
    ASSERT_EQ(copy->Count(), 1);
    EXPECT_EQ(copy->Get(0)->GetValueByName(QStringLiteral("ID")).AsString(), id);
    EXPECT_EQ(copy->Get(0)->DataRecord(), order);
    // Both lists pass the compiler because Assign takes the common base, so a wrong kind is found
    // only at run time. The message names the source class first and then the target.
    EXPECT_EQ(Raised([&] { copy->Assign(orders.get()); }),
              QStringLiteral("TDataRecords cannot be assigned to TRemarks"));

    // A record's copy takes its remarks with it.
    TRef<TRecord> other = orders->CreateRecord();
    other->Assign(order);
    ASSERT_NE(static_cast<TDataRecord*>(other.get())->GetRemarks(), nullptr);
    // The remark was added but never saved, so the server has nothing to give back for it. The
    // count of 1 can only come from Assign having copied the remarks along with the record.
    EXPECT_EQ(static_cast<TDataRecord*>(other.get())->GetRemarks()->Count(), 1);
}

// ---------------------------------------------------------------------------------------------
// New-file templates

const QStringList STemplateColumns{"ID", "NAME", "TYP", "ICON"};

TEST_F(SystemListsFixture, TemplatesAreReadSortedByTheirLabelWithoutTheRightsFilter) {
    // The rows are already in label order, so their order in the list proves nothing about
    // sorting. What proves it is the sorting text the server received, checked below.
    Answer(
        STemplateColumns,
        {TVariantArray{QStringLiteral("t1"), QStringLiteral("Sketch"), QStringLiteral("Drawing"), QString()},
         TVariantArray{QStringLiteral("t2"), QStringLiteral("Note"), QStringLiteral("Text"), QString()}});
    TNewFileTemplates* templates = session->GetNewFileTemplates();
    ASSERT_NE(templates, nullptr);
    // The list belongs to the session and is handed out as a borrowed pointer, so a caller must
    // not release it.
    EXPECT_EQ(session->GetNewFileTemplates(), templates) << "one list per login";
    EXPECT_EQ(server->LastSorting, QStringLiteral("[{\"field\":\"TYP\",\"sort\":\"ASC\"}]"));
    ASSERT_EQ(Calls("RecordsRead").size(), 1);
    EXPECT_TRUE(Calls("RecordsRead")[0].contains(QStringLiteral("cls=SYS$NEWFILE")))
        << Calls("RecordsRead")[0].toStdString();
    // The rights filter is the last entry of the logged call, which is why the end of the text is
    // compared.
    EXPECT_TRUE(Calls("RecordsRead")[0].endsWith(QStringLiteral("security=false")));
    EXPECT_TRUE(templates->Options()->ForceAllFieldsUpdate);
    ASSERT_EQ(templates->Count(), 2);
    EXPECT_EQ(templates->Get(0)->GetFileTypeLabel(), QStringLiteral("Drawing"));
    EXPECT_EQ(templates->Get(1)->GetFileTypeLabel(), QStringLiteral("Text"));
    EXPECT_EQ(templates->GetByFileTypeLabel(QStringLiteral("Text"))->GetName(), QStringLiteral("Note"));
    EXPECT_EQ(templates->GetByName(QStringLiteral("Sketch"))->GetFileTypeLabel(), QStringLiteral("Drawing"));
    // A name that is not there gives null and raises nothing, so callers have to check before they
    // use the result.
    EXPECT_EQ(templates->GetByName(QStringLiteral("Sheet")), nullptr);

    // Every reading sorts again.
    server->LastSorting.clear();
    templates->Refresh(false);
    templates->Close();
    templates->Open();
    EXPECT_EQ(server->LastSorting, QStringLiteral("[{\"field\":\"TYP\",\"sort\":\"ASC\"}]"));
}

TEST_F(SystemListsFixture, AnUnknownIconIsLookedUpUntilItExists) {
    // The template names the icon pencil, while the icon table answered next holds only page. The
    // answers stand in the order of the readings: the templates first, the icons after them.
    Answer(STemplateColumns, {TVariantArray{QStringLiteral("t1"), QStringLiteral("Sketch"),
                                            QStringLiteral("Drawing"), QStringLiteral("pencil")}});
    Answer({"ID", "NAME", "EXT"},
           {TVariantArray{QStringLiteral("i1"), QStringLiteral("page"), QStringLiteral("png")}});
    TNewFileTemplate* sketch = session->GetNewFileTemplates()->Get(0);
    EXPECT_EQ(sketch->GetIcon(), nullptr);
    // A miss must not be remembered. If it were, the template would go on without an icon after
    // the right one is added below.
    EXPECT_EQ(sketch->GetIcon(), nullptr) << "not found again";
    auto* pencil = static_cast<TIcon*>(session->GetIcons()->Add());
    // The icon is only added to the session's list and not saved, which is enough: the lookup goes
    // through that list in memory. Pencil is found for the stored name pencil because case does
    // not count.
    pencil->SetName(QStringLiteral("Pencil"));
    EXPECT_EQ(sketch->GetIcon(), static_cast<IIcon*>(pencil)) << "found once it exists (by name in any case)";

    TIcon* page = session->GetIcons()->GetByName(QStringLiteral("page"));
    sketch->SetIcon(page);
    // The field refers to the icon by name and not by ID: the icon with ID i1 is stored as page.
    // Renaming an icon would therefore break the link from its templates.
    EXPECT_EQ(sketch->GetValueByName(QStringLiteral("ICON")).AsString(), QStringLiteral("page"));
    EXPECT_EQ(sketch->GetIcon(), static_cast<IIcon*>(page));
    // Null is the way to take the icon off: it empties the field, and GetIcon then returns null
    // without raising.
    sketch->SetIcon(nullptr);
    EXPECT_TRUE(sketch->GetValueByName(QStringLiteral("ICON")).IsEmpty());
    EXPECT_EQ(sketch->GetIcon(), nullptr) << "the empty name finds no icon";
    // The repeated lookups, the misses among them, all went to the list already read; a third
    // reading would mean that a miss asks the server again.
    EXPECT_EQ(Calls("RecordsRead").size(), 2) << "the templates and the icons, each once";
}

// ---------------------------------------------------------------------------------------------
// Link destinations

const QStringList SDestinationColumns{"ID", "NAME", "SCLS", "TCLS", "TDCLS", "TFIELD", "TSRC"};

TEST_F(SystemListsFixture, ADestinationListOfOneClassAsksForThatClassOnlySortedByName) {
    Answer(SDestinationColumns,
           {TVariantArray{QStringLiteral("d1"), QStringLiteral("Invoice"), QStringLiteral("ORDERS"),
                          QStringLiteral("INVOICES"), QStringLiteral("LINES"), QStringLiteral("ORDER"),
                          QStringLiteral("by order")}});
    // The class given to the constructor becomes part of the condition sent to the server, so the
    // choice is made there and not by sifting a full list on the client.
    TRef<TLinkDestinations> destinations(new TLinkDestinations(session.get(), Class("ORDERS")));
    destinations->Open();
    // Only the column and the class name are looked for, which leaves the exact wording of the
    // condition open.
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("SCLS")))
        << server->LastCondition.toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("ORDERS")))
        << server->LastCondition.toStdString();
    EXPECT_EQ(server->LastSorting, QStringLiteral("[{\"field\":\"NAME\",\"sort\":\"ASC\"}]"));
    ASSERT_EQ(destinations->Count(), 1);
    TLinkDestination* invoice = destinations->Get(0);
    EXPECT_EQ(invoice->GetName(), QStringLiteral("Invoice"));
    // Every column has a value of its own, so a getter that reads the wrong one shows up: TCLS
    // gives INVOICES, TDCLS gives LINES, TFIELD gives ORDER and TSRC gives the search text. ORDER
    // and ORDERS differ by one letter only.
    EXPECT_EQ(invoice->GetSourceClassName(), QStringLiteral("ORDERS"));
    EXPECT_EQ(invoice->GetDestinationClassName(), QStringLiteral("INVOICES"));
    EXPECT_EQ(invoice->GetDestinationDetailClassName(), QStringLiteral("LINES"));
    EXPECT_EQ(invoice->GetDestinationFieldName(), QStringLiteral("ORDER"));
    EXPECT_EQ(invoice->GetDestinationSearch(), QStringLiteral("by order"));
    EXPECT_EQ(destinations->GetByName(QStringLiteral("Invoice")), invoice);

    // A made copy keeps the class, and its reading the condition.
    TRef<TRecords> again = destinations->CreateRecords();
    // CreateRecords returns the common list type, hence the cast. A copy that lost its class would
    // read the destinations of all classes, as the session's own list does.
    EXPECT_EQ(static_cast<TLinkDestinations*>(again.get())->SourceClass(),
              static_cast<IDataClass*>(Class("ORDERS")));
}

TEST_F(SystemListsFixture, TheSessionsDestinationsAreOfAllClassesAndAnEmptyNameFindsANullSource) {
    Answer(SDestinationColumns,
           {TVariantArray{QStringLiteral("d1"), QStringLiteral("Any"), TVariant::Null(),
                          QStringLiteral("NOTES"), TVariant::Null(), TVariant::Null(), TVariant::Null()},
            TVariantArray{QStringLiteral("d2"), QStringLiteral("Invoice"), QStringLiteral("ORDERS"),
                          QStringLiteral("INVOICES"), TVariant::Null(), TVariant::Null(), TVariant::Null()}});
    TLinkDestinations* destinations = session->GetLinkDestinations();
    ASSERT_NE(destinations, nullptr);
    EXPECT_EQ(session->GetLinkDestinations(), destinations);
    // The session's list is made for no particular class, so its condition must not mention the
    // column at all; even a comparison with an empty value would narrow the result.
    EXPECT_FALSE(server->LastCondition.contains(QStringLiteral("SCLS")))
        << server->LastCondition.toStdString();
    // The first row has a null SCLS. Null reads as the empty string, so an empty name matches it
    // and finds the destination called Any.
    ASSERT_NE(destinations->GetBySourceClassName(QString()), nullptr);
    EXPECT_EQ(destinations->GetBySourceClassName(QString())->GetName(), QStringLiteral("Any"));
    EXPECT_EQ(destinations->GetBySourceClassName(QStringLiteral("ORDERS"))->GetName(),
              QStringLiteral("Invoice"));
    // There is no falling back: a class without a destination of its own gives null and not Any. A
    // caller who also wants the general one has to ask for it with the empty name.
    EXPECT_EQ(destinations->GetBySourceClassName(QStringLiteral("CONTACTS")), nullptr);
    EXPECT_EQ(destinations->Get(0)->GetDestinationFieldName(), QString()) << "null reads as empty";
}

TEST_F(SystemListsFixture, TheSessionsViewerListIsReadOnceAndSendsEveryField) {
    Answer({"ID", "TYP", "LIB", "FILELIMIT"},
           {TVariantArray{QStringLiteral("v1"), QStringLiteral("pdf"), QStringLiteral("pdfview"), 0}});
    TFileViewers* viewers = session->GetFileViewers();
    ASSERT_NE(viewers, nullptr);
    EXPECT_EQ(session->GetFileViewers(), viewers);
    EXPECT_EQ(Calls("RecordsRead").size(), 1);
    // Only the option is checked here; no viewer is saved in this test.
    EXPECT_TRUE(viewers->Options()->ForceAllFieldsUpdate);
    // File types are matched without regard to case: PDF finds the row stored as pdf.
    EXPECT_EQ(viewers->GetByFileType(QStringLiteral("PDF"))->GetLibrary_(), QStringLiteral("pdfview"));
    session->Clear();
    // The log is read after Clear, but the viewers pointer is not used again, since the session
    // has let go of its lists by then.
    EXPECT_TRUE(Calls("RecordsRead").size() == 1) << "cleared at logout, not read again";
}

} // namespace
