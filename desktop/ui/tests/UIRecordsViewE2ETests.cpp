// The records view on a client of the real server program with the model's classes: a detail
// class of CONTACT (LINES, whose master lookup names its contact) is added and filled, and a
// fresh session's CONTACT records show in a records view with LINES as the detail structure, the
// contact's lines as its detail records, shown beneath the contact's expanded row.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "Client/tests/ClientModelE2ESupport.h"
#include "Client/tests/ClientTestStorages.h"
#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Query.Schema.h"

#include <QTemporaryDir>

namespace {

using namespace e2e;
using namespace RecordsViewTests;

// Runs one scenario through two sessions of the same server login. The first session defines the
// detail class, creates its table and saves one contact with two lines; the second reads the
// classes anew and feeds the contacts to a records view. Of the saved records only the contact's
// ID text is carried over, and it finds the contact's row again. The checks build on one another:
// the view's structure, then the detail records of the focused contact, then the row expanded,
// collapsed and expanded again. The fixture adds nothing to its base.
class RecordsViewE2ETest : public ClientModelTests::TClientModelE2ETest {};

TEST_F(RecordsViewE2ETest, AClassWithADetailClassShows) {
    // Declared ahead of the sessions, so the folder is deleted after them. Each session gets a
    // subfolder of its own, which keeps the second from reading what the first one cached.
    QTemporaryDir cache;
    const TRef<TClientSession> server = Login(QStringLiteral("pc-records-view"));
    // Lives outside the block because the first session and its records are gone at the closing
    // brace.
    QString contactID;
    {
        const std::unique_ptr<TSession> model = Model(server.get(), cache.path() + QStringLiteral("/First/"));
        TDataClasses* classes = model->GetDataClasses();
        TRef<TDataClass> lines(static_cast<TDataClass*>(classes->Add()));
        // The lookup of type master in CONTACT_ID, keyed on ID, is what ties LINES to CONTACT. The
        // values written to CONTACT_ID further down therefore have to be contact IDs.
        lines->GetDefinition()->FromString(ClassDefinition(
            QStringLiteral("LINES"),
            Field(0, QStringLiteral("CONTACT_ID"), "FixString", 32,
                  QStringLiteral("<kind>LookUp</kind><visibility>[result]</visibility><lookUp><dataClass>CONTACT"
                                 "</dataClass><type>master</type><keyField>ID</keyField></lookUp>")) +
                Field(1, QStringLiteral("TEXT"), "VarString", 50, QStringLiteral("<visibility>[result]</visibility>"))));
        lines->SetJSName(QStringLiteral("lines"));
        lines->SetName(QStringLiteral("LINES"));
        lines->SetLabel(QStringLiteral("Lines"));
        lines->SetBase(QStringLiteral("SYS$DATA"));
        lines->Save();
        const TRef<ClientModelTests::TTestStorage> system =
            MakeRef<ClientModelTests::TTestStorage>(QStringLiteral("SYSTEM"));
        TStringDynArray messages;
        server->DataClassStorageAttach(lines.get(), system.get(), true, true, &messages);
        // The storage is attached first, then the table and its indices are created in it, all
        // before the first LINES record is saved.
        server->DataClassStorageCreate(lines.get(), system.get(),
                                       CommonInterfaces::TSchemaKindBit::sdkTable |
                                           CommonInterfaces::TSchemaKindBit::sdkIndices,
                                       nullptr);
        // The master class says it has details, as its designer marks it.
        TDataClass* contact = classes->ClassByName(QStringLiteral("CONTACT"));
        ASSERT_NE(contact, nullptr);
        contact->Edit();
        // The flag is OR-ed into the present value, since the whole field is written and the other
        // flags would be lost otherwise.
        contact->SetValueByName(QStringLiteral("FLAGS"), contact->GetFlags() | DataClassFlags::HasDetails);
        contact->Save();
        TRef<TDataRecords> contacts(new TDataRecords(model.get(), contact));
        TRecord* person = contacts->Add();
        person->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Ann"));
        person->Save();
        // Read after the save, this ID links both lines to the contact and is the search key in
        // the second session.
        contactID = V2Str(person->GetID());
        TRef<TDataRecords> set(new TDataRecords(model.get(), lines.get()));
        for (const char* text : {"first line", "second line"}) {
            TRecord* line = set->Add();
            line->SetValueByName(QStringLiteral("CONTACT_ID"), contactID);
            line->SetValueByName(QStringLiteral("TEXT"), QString::fromLatin1(text));
            line->Save();
        }
    }

    // A session of its own reads the classes with their dependencies.
    const std::unique_ptr<TSession> model = Model(server.get(), cache.path() + QStringLiteral("/Second/"));
    TDataClass* contact = model->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    TRef<TDataRecords> contacts(new TDataRecords(model.get(), contact));
    contacts->Open();
    // At least one and not exactly one: the set has no filter, so the row is looked up by ID below
    // instead of being taken as 0.
    ASSERT_GE(contacts->Count(), 1);
    TRecordingRecordsView view;
    view.resize(600, 300);
    view.show();
    view.SetSource(Of(contacts.get()));
    ASSERT_EQ(view.RootLevel()->SubLevels().Count(), 1);
    TDataRecordsView_Level* level = view.RootLevel()->SubLevels().Get(0);
    TRecordsViewStructure* structure = level->Structure();
    EXPECT_EQ(structure->Name, QStringLiteral("CONTACT"));
    ASSERT_EQ(structure->SubLevels.size(), 1u);
    TRecordsViewStructure* detail = structure->SubLevels[0].get();
    EXPECT_EQ(detail->DetailIndex, 0);
    ASSERT_NE(detail->ColumnsByName(QStringLiteral("TEXT")), nullptr);
    EXPECT_TRUE(detail->ColumnsByName(QStringLiteral("TEXT"))->IsVisible());
    EXPECT_EQ(level->SubLevels().Count(), 1);
    EXPECT_EQ(level->DataView()->GetRecordCount(), contacts->Count());

    // The contact's lines are its detail records.
    const int32_t row = TRecordsViewRecordsHelper::IndexOf(Of(contacts.get()), TVariant(contactID));
    ASSERT_GE(row, 0);
    // The detail records are asked of the focused record, so the contact has to get the focus
    // first.
    view.GetFocusedDataView()->SetFocusedRecordIndex(row);
    const TVariant lines = TRecordsViewRecordHelper::Details(view.GetFocusedRecord(), 0, 0);
    TRecords* records = TRecordsViewRecordsHelper::AsRecords(lines);
    ASSERT_NE(records, nullptr);
    records->Open();
    EXPECT_EQ(records->Count(), 2);

    // Alt+Right shows them beneath the row; a line given alone is focused through its contact.
    TDataRecordsView_DataView* data = view.GetFocusedDataView();
    QTest::keyClick(data->GridView(), Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(data->IsRowExpanded(row));
    ASSERT_EQ(data->DetailViews(row).size(), 1u);
    TDataRecordsView_DataView* shown = data->DetailViews(row)[0];
    ASSERT_EQ(shown->GetRecordCount(), 2);
    // The model column comes from the structure's ColumnIndex, so the check does not depend on
    // where TEXT stands among the columns.
    EXPECT_EQ(shown->Model()->index(0, shown->GetViewStructure()->ColumnsByName(QStringLiteral("TEXT"))->ColumnIndex)
                  .data()
                  .toString(),
              QStringLiteral("first line"));
    // Taken while the detail view is still there, because the row is collapsed next and the record
    // is then handed in alone.
    const TVariant second = TRecordsViewRecordsHelper::Get(shown->Records(), 1);
    QTest::keyClick(data->GridView(), Qt::Key_Left, Qt::AltModifier);
    EXPECT_FALSE(data->IsRowExpanded(row));
    // The row is collapsed at this point, so the view has to find the contact of the line and
    // expand its row by itself.
    view.SetFocusedRecord(second);
    ASSERT_TRUE(data->IsRowExpanded(row));
    // Compares record pointers: the focus must be on the very same record object, not on one with
    // equal values.
    EXPECT_EQ(TRecord::FromVariant(view.GetFocusedRecord()), TRecord::FromVariant(second));
    EXPECT_TRUE(view.Messages.empty()) << view.Texts().join(u'\n').toStdString();
}

} // namespace
