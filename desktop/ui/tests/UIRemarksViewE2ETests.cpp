// The notes view on the real server program with two users: root writes a note through the view,
// the clerk reads it in a view of its own, may not delete it ("You can delete only the notes you
// created!", the row stays) but deletes its own; once the clerk's right is revoked, the server's
// refusal of the read shows "Access denied!".
#include "desktop/ui/tests/UIRemarksTestSupport.h"

#include "Client/tests/ClientModelE2ESupport.h"
#include "server/tests/e2e/E2ESetUp.h"

#include "desktop/ui/documents/UI.RemarkViewDlg.h"
#include "desktop/ui/documents/UI.RemarksView.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Remarks.h"

#include "Common/Common.Crypto.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

namespace {

using namespace UITests;
using namespace e2e;

// Puts two client models against one server: root's session and model come from the base fixture,
// the clerk's from the helpers here. A test saves a contact as root, grants the clerk rights, logs
// the clerk in and loads the same contact by ID into the clerk's own model, so that what one user
// writes reaches the other only through the server. The helpers hand back raw record pointers next
// to the record set they came from, and the tests keep that set for as long as they use the
// record.
class RemarksViewE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    // Keeps the login answer in fClerkAnswer, which ClerkModel passes to SetLoggedUser, so this
    // has to run before ClerkModel.
    TRef<TClientSession> Clerk() {
        TRef<TClientSession> session = MakeRef<TClientSession>();
        fClerkAnswer = session->GranteeLogin(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), SClerk,
                                             CryptPassword(SClerkPassword), QStringLiteral("pc-clerk"),
                                             QStringLiteral("uid-clerk"), QStringLiteral("quor.vane.cv"));
        EXPECT_FALSE(fClerkAnswer.empty());
        return session;
    }
    // The model gets a bare session pointer. The tests declare the session's TRef before the
    // model, so on leaving the test the model is destroyed first.
    std::unique_ptr<TSession> ClerkModel(TClientSession* AServer) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(fClerkAnswer);
        // Both paths lie in the clerk's own subfolder of the temporary directory, which goes away
        // with the fixture.
        model->fClassRootDir = fHome.path() + QStringLiteral("/clerk/Classes/");
        model->fCacheRootDir = fHome.path() + QStringLiteral("/clerk/");
        return model;
    }
    // Returns null when GetByID finds no such record, so callers assert on the result before
    // giving it to a view.
    static TDataRecord* Contact(TSession* AModel, TRef<TDataRecords>& AHolder, const QString& AID) {
        AHolder = TRef<TDataRecords>(
            new TDataRecords(AModel, AModel->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"))));
        AHolder->Open();
        return AHolder->GetByID<TDataRecord>(AID);
    }
    // Delete of the focused note, answering "Delete?" with Yes; the error box's text, if any.
    static QString DeleteFocused(TRemarksView& AView) {
        QString error;
        QTimer poll;
        poll.setInterval(5);
        // Delete runs its message boxes modally and does not return until they are closed, so the
        // timer answers them from inside their event loop. A tick that finds no visible message
        // box does nothing.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* message = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            if (!message || !message->isVisible()) return;
            // Text other than "Delete?" counts as the error. An empty result therefore means that
            // no box but the question was seen.
            if (message->MessageLabel()->text() != QLatin1String("Delete?")) error = message->MessageLabel()->text();
            // The first button answers either box: Yes on the question, and the closing button on
            // an error.
            message->Buttons()[0]->click();
        });
        poll.start();
        AView.Delete();
        return error;
    }

    // A contact of that name saved by root.
    static TDataRecord* SavedContact(TSession* AModel, TRef<TDataRecords>& AHolder, const QString& AName) {
        TDataClass* contacts = AModel->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
        // GoogleTest's fatal assertions need a function returning void, so this one records the
        // failure and carries on.
        EXPECT_NE(contacts, nullptr);
        AHolder = TRef<TDataRecords>(new TDataRecords(AModel, contacts));
        AHolder->Open();
        TRecord* contact = AHolder->Add();
        contact->SetValueByName(QStringLiteral("NAME"), AName);
        contact->Save();
        return static_cast<TDataRecord*>(contact);
    }
    // The clerk may read the class list, its root class and contacts.
    static void GrantTheClerk(TClientSession* ARoot, TSession* AModel) {
        // The casts give the list one element type, without which the loop could not deduce it.
        for (IDataClass* granted :
             {static_cast<IDataClass*>(AModel->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"))),
              static_cast<IDataClass*>(AModel->GetDataClasses()->GetDataClass()),
              static_cast<IDataClass*>(AModel->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA")))})
            ARoot->RightsOnObjectGrant(granted, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());
    }

    QTemporaryDir fHome;
    TDataArray fClerkAnswer;
};

TEST_F(RemarksViewE2ETest, RootAndTheClerkAddReadAndDeleteNotes) {
    const TRef<TClientSession> root = Login(QStringLiteral("pc-root"));
    const std::unique_ptr<TSession> rootModel = CachedModel(root.get(), QStringLiteral("root"));
    TRef<TDataRecords> rootContacts;
    TDataRecord* contact = SavedContact(rootModel.get(), rootContacts, QStringLiteral("Noted"));
    // The clerk's model loads its own copy of the contact, so the ID is what the two sides share,
    // not the record pointer.
    const QString id = contact->GetIDText();

    TRemarksView rootView;
    rootView.SetRecord(contact);
    EXPECT_TRUE(RemarkRows(rootView).isEmpty());
    WriteRemark(rootView, QStringLiteral("root's note: Grüße"));
    EXPECT_EQ(RemarkRows(rootView), QStringList{QStringLiteral("root's note: Grüße")});

    GrantTheClerk(root.get(), rootModel.get());
    const TRef<TClientSession> clerk = Clerk();
    const std::unique_ptr<TSession> clerkModel = ClerkModel(clerk.get());
    TRef<TDataRecords> clerkContacts;
    TDataRecord* seen = Contact(clerkModel.get(), clerkContacts, id);
    ASSERT_NE(seen, nullptr);
    TRemarksView clerkView;
    clerkView.SetRecord(seen);
    ASSERT_EQ(RemarkRows(clerkView), QStringList{QStringLiteral("root's note: Grüße")});
    EXPECT_EQ(clerkView.Model->index(0, TRemarksModel::colUser).data().toString(), QString())
        << "the clerk may not list the users";

    // Delete acts on the focused note, and selectRow also makes the row current.
    clerkView.RemarksGrid->selectRow(0);
    EXPECT_EQ(DeleteFocused(clerkView), QStringLiteral("You can delete only the notes you created!"));
    EXPECT_EQ(RemarkRows(clerkView).size(), 1) << "the row stays";

    WriteRemark(clerkView, QStringLiteral("the clerk's"));
    // The new note comes first, so row 0 is now the clerk's own and the next deletion hits that
    // one, not root's.
    EXPECT_EQ(RemarkRows(clerkView), (QStringList{QStringLiteral("the clerk's"), QStringLiteral("root's note: Grüße")}));
    clerkView.RemarksGrid->selectRow(0);
    EXPECT_EQ(DeleteFocused(clerkView), QString());
    EXPECT_EQ(RemarkRows(clerkView), QStringList{QStringLiteral("root's note: Grüße")});

    // What the server keeps, read by root again.
    TRef<TRemarks> stored(new TRemarks(rootModel.get(), contact));
    // A new list opened through root's model, independent of both views: two notes written and one
    // deleted leave one.
    stored->Open();
    ASSERT_EQ(stored->Count(), 1);
    EXPECT_EQ(stored->Get(0)->GetRemarkAsText(), QStringLiteral("root's note: Grüße"));
}

TEST_F(RemarksViewE2ETest, TheServersRefusalOfTheReadShowsAccessDenied) {
    const TRef<TClientSession> root = Login(QStringLiteral("pc-root"));
    const std::unique_ptr<TSession> rootModel = CachedModel(root.get(), QStringLiteral("root"));
    TRef<TDataRecords> rootContacts;
    const QString id = SavedContact(rootModel.get(), rootContacts, QStringLiteral("Withdrawn"))->GetIDText();
    GrantTheClerk(root.get(), rootModel.get());
    const TRef<TClientSession> clerk = Clerk();
    const std::unique_ptr<TSession> clerkModel = ClerkModel(clerk.get());
    TRef<TDataRecords> clerkContacts;
    // Has to be loaded before the right is revoked, since the view needs a record to ask notes
    // for.
    TDataRecord* seen = Contact(clerkModel.get(), clerkContacts, id);
    ASSERT_NE(seen, nullptr);

    // The clerk's copy still holds the record; the server no longer lets the clerk read it.
    root->RightsOnObjectRevoke(rootModel->GetDataClasses()->ClassByName(QStringLiteral("CONTACT")), SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());
    // Reads without the view first, to check the exception itself. Reaching ADD_FAILURE means Open
    // did not throw, and an exception of another type leaves the test and fails it too.
    try {
        TRef<TRemarks> direct(new TRemarks(clerkModel.get(), seen));
        direct->Open();
        ADD_FAILURE() << "the server read the notes";
    } catch (const EAccessDenied& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("You do not have 'Access' right granted on Contacts")))
            << e.Message().toStdString();
    }
    TRemarksView clerkView;
    // The same refusal must not escape from SetRecord: the view turns it into its access-denied
    // state, with the text in place of rows.
    clerkView.SetRecord(seen);
    EXPECT_TRUE(clerkView.AccessDenied());
    EXPECT_EQ(clerkView.EmptyText(), QStringLiteral("Access denied!"));
    EXPECT_TRUE(RemarkRows(clerkView).isEmpty());
}

} // namespace
