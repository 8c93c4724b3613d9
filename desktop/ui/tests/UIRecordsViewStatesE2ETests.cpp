// The row-state images of a records view over letters, a document class, on a client of the real
// server program: root's letters unchanged, new, modified, checked out by root, checked out by the
// clerk over a session of his own, and finalized; a refresh of a set of contacts from the server
// that keeps the focus on the same contact; and contacts of a class that follows reading, marked
// read by the clerk's Enter on the server.
#include "desktop/ui/tests/UIRecordsViewTestSupport.h"

#include "Client/tests/ClientE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Session.h"

#include <QTemporaryDir>

namespace {

using namespace ClientTests;
using namespace RecordsViewTests;

class RecordsViewStatesE2ETest : public TClientE2ETest {
protected:
    // The model's class of that name, the model taking the last login's user and its folders in
    // AFolder.
    TDataClass* ClassOfLogin(TSession& AModel, const QTemporaryDir& AFolder, const char* AName) {
        UseLogin(AModel, AFolder);
        TDataClass* found = AModel.GetDataClasses()->ClassByName(QLatin1String(AName));
        EXPECT_NE(found, nullptr) << AName;
        return found;
    }
};

TEST_F(RecordsViewStatesE2ETest, StateImagesFollowEditAndDocumentStates) {
    QTemporaryDir folder;
    const TRef<TClientSession> root = Root();
    TSession model(root.get());
    UseLogin(model, folder);
    TDataClass* letter = model.GetDataClasses()->ClassByName(QStringLiteral("LETTER"));
    ASSERT_NE(letter, nullptr);
    root->RightsOnObjectGrant(letter, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());

    TRef<TDataRecords> letters(new TDataRecords(&model, letter));
    letters->Open();
    QStringList ids;
    for (const char* title : {"unchanged", "mine", "clerks", "final"}) {
        auto* record = static_cast<TDataRecord*>(letters->Add());
        record->SetValueByName(QStringLiteral("TITLE"), QString::fromLatin1(title));
        record->Save();
        ids << record->GetIDText();
    }
    // The clerk checks out the third letter over a session of his own.
    {
        const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
        auto* third = static_cast<TDataRecord*>(letters->Get(letters->Count() - 2));
        clerk->DocumentCheckOut(nullptr, letter, ids[2], third->VersionID(), NewGuid(), QString());
    }
    letters->Refresh(true);
    auto letterAt = [&](int AIndex) {
        return static_cast<TDataRecord*>(
            letters->Get(TRecordsViewRecordsHelper::IndexOf(TRecordsViewRecordsHelper::From(letters.get()), ids[AIndex])));
    };
    letterAt(1)->CheckOut();
    letterAt(3)->Finalize();

    TRecordingRecordsView view;
    view.resize(600, 300);
    view.show();
    view.SetSource(Of(letters.get()));
    TDataRecordsView_DataView* data = view.GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    const auto imageOf = [&](TRecord* ARecord) {
        return data->StateImageIndex(TRecordsViewRecordsHelper::IndexOfRecord(Of(letters.get()), TRecordsViewRecordHelper::From(ARecord)));
    };
    // Unchanged: none; checked out by root: "locked"; by the clerk: "locked-others"; finalized.
    EXPECT_EQ(imageOf(letterAt(0)), -1);
    EXPECT_EQ(imageOf(letterAt(1)), 3);
    EXPECT_EQ(imageOf(letterAt(2)), 2);
    EXPECT_EQ(imageOf(letterAt(3)), 6);
    // Edits on a letter root holds: "locked-modified"; on the clerk's: still "locked-others".
    letterAt(1)->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("mine, edited"));
    EXPECT_EQ(imageOf(letterAt(1)), 5);
    // A new letter and an edited one that nobody holds.
    TRecord* added = letters->Add();
    EXPECT_EQ(imageOf(added), 0);
    letterAt(0)->SetValueByName(QStringLiteral("TITLE"), QStringLiteral("edited"));
    EXPECT_EQ(imageOf(letterAt(0)), 1);
    // Without the option no image shows.
    view.Options().SetShowStateIndicatorImage(false);
    EXPECT_EQ(imageOf(letterAt(1)), -1);
    letters->Get(letters->Count() - 1)->Cancel();
    letterAt(0)->Cancel();
    letterAt(1)->Cancel();
    letterAt(1)->UndoCheckOut();
}

TEST_F(RecordsViewStatesE2ETest, ARefreshReadsTheServerAgainAndKeepsTheFocusedRecord) {
    QTemporaryDir folder;
    const TRef<TClientSession> root = Root();
    TSession model(root.get());
    UseLogin(model, folder);
    TDataClass* contact = model.GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    TRef<TDataRecords> contacts(new TDataRecords(&model, contact));
    contacts->Open();
    for (const char* name : {"Ann", "Bob", "Cleo"}) {
        TRecord* record = contacts->Add();
        record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
        record->Save();
    }
    TRecordingRecordsView view;
    view.resize(600, 300);
    view.show();
    view.SetSource(Of(contacts.get()));
    TDataRecordsView_DataView* data = view.GetFocusedDataView();
    const int32_t count = data->GetRecordCount();
    data->SetFocusedRecordIndex(count - 2);
    const TVariant id = TRecordsViewRecordHelper::Id(data->FocusedRecord());
    // Another set of the same session adds a contact the view's set has not read yet.
    {
        TRef<TDataRecords> other(new TDataRecords(&model, contact));
        TRecord* record = other->Add();
        record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Dan"));
        record->Save();
    }
    int selected = 0;
    view.OnRecordSelect = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant&) { ++selected; };
    data->RefreshData();
    EXPECT_EQ(data->GetRecordCount(), count + 1);
    EXPECT_EQ(V2Str(TRecordsViewRecordHelper::Id(data->FocusedRecord())), V2Str(id));
    EXPECT_GE(selected, 1);
}

TEST_F(RecordsViewStatesE2ETest, EnterMarksTheClerksRecordReadOnTheServerAndItsRowTurnsPlain) {
    // CONTACT follows reading; root adds two contacts the clerk has not read.
    QTemporaryDir rootFolder;
    const TRef<TClientSession> root = Root();
    TSession model(root.get());
    TDataClass* rootContact = ClassOfLogin(model, rootFolder, "CONTACT");
    ASSERT_NE(rootContact, nullptr);
    rootContact->Edit();
    rootContact->SetValueByName(QStringLiteral("FLAGS"), rootContact->GetFlags() | DataClassFlags::MonitoredUserAccess);
    rootContact->Save();
    // The clerk reads the list of classes and every class, and may do all on contacts.
    root->RightsOnObjectGrant(model.GetChickenEggDataClass(), SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");
    for (int32_t i = 0; i < model.GetDataClasses()->Count(); ++i)
        root->RightsOnObjectGrant(model.GetDataClasses()->ClassAt(i), SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");
    root->RightsOnObjectGrant(rootContact, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());
    {
        TRef<TDataRecords> added(new TDataRecords(&model, rootContact));
        for (const char* name : {"Ann", "Bob"}) {
            TRecord* record = added->Add();
            record->SetValueByName(QStringLiteral("NAME"), QString::fromLatin1(name));
            record->Save();
        }
    }

    // The clerk's view shows both unread.
    QTemporaryDir clerkFolder;
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    TSession clerkModel(clerk.get());
    TDataClass* contact = ClassOfLogin(clerkModel, clerkFolder, "CONTACT");
    ASSERT_NE(contact, nullptr);
    ASSERT_TRUE(contact->IsMonitoredUserAccess());
    // The read state of the contact of that name as the user's model reads it from the server.
    const auto readBy = [](TSession& AModel, TDataClass* AClass, const char* AName) {
        TRef<TDataRecords> set(new TDataRecords(&AModel, AClass));
        set->Open();
        for (int32_t i = 0; i < set->Count(); ++i)
            if (V2Str(set->Get(i)->GetValueByName(QStringLiteral("NAME"))) == QLatin1String(AName))
                return static_cast<TDataRecord*>(set->Get(i))->AccessStatus();
        return -1;
    };
    const auto readBack = [&](const char* AName) { return readBy(clerkModel, contact, AName); };
    TRef<TDataRecords> contacts(new TDataRecords(&clerkModel, contact));
    contacts->Open();
    TRecordingRecordsView view;
    view.Options().SetEnableUserAccess(true);
    view.resize(600, 300);
    view.show();
    view.SetSource(Of(contacts.get()));
    TDataRecordsView_DataView* data = view.GetFocusedDataView();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->GetViewStructure()->MonitorUserAccess);
    const auto rowOf = [&](const char* AName) {
        for (int32_t r = 0; r < data->GetRecordCount(); ++r)
            if (V2Str(TRecord::FromVariant(data->Record(r))->GetValueByName(QStringLiteral("NAME"))) == QLatin1String(AName))
                return r;
        return -1;
    };
    const int32_t bob = rowOf("Bob");
    ASSERT_GE(bob, 0);
    const auto bold = [&](int32_t ARow) {
        const QVariant font = data->Model()->IndexOfRecord(ARow, 1).data(Qt::FontRole);
        return font.isValid() && font.value<QFont>().bold();
    };
    EXPECT_TRUE(bold(bob)) << "never read";
    EXPECT_EQ(readBack("Bob"), 0);

    // Enter on Bob's row marks it read at once: the server keeps the clerk's mark.
    data->GridView()->setFocus();
    data->SetFocusedRecordIndex(bob);
    QTest::keyClick(data->GridView(), Qt::Key_Return);
    EXPECT_FALSE(bold(bob));
    EXPECT_EQ(readBack("Bob"), 1) << "read back from the server";
    EXPECT_EQ(readBack("Ann"), 0) << "the other contact stays unread";
    // Root's own adds were read by root: the marks are each reader's.
    EXPECT_EQ(readBy(model, rootContact, "Ann"), 1);
}

} // namespace
