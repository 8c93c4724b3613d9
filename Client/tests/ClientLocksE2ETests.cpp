// Locks and the change log of a record through the real server program: root adds a CONTACT and
// changes it, its change log reads both back newest first, root takes the record's lock, and the
// clerk, in a session of its own, hears who holds it; once root gives it back the clerk gets it.
#include "Client/tests/ClientE2ESupport.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.LogChanges.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"

#include <QTemporaryDir>

using namespace ClientTests;

namespace {

class ClientLocksE2ETest : public TClientE2ETest {
protected:
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AFolder) {
        auto model = std::make_unique<TSession>(AServer);
        model->SetLoggedUser(LastLoginAnswer);
        model->fClassRootDir = AFolder + QStringLiteral("/Classes/");
        model->fCacheRootDir = AFolder + QStringLiteral("/Cache/");
        return model;
    }
    // The record of that ID as the session reads it.
    static TRef<TDataRecords> ReadByID(TSession* AModel, TDataClass* AClass, const QString& AID) {
        TRef<TDataRecords> set(new TDataRecords(AModel, AClass));
        set->Condition()->Where(AClass->GetName() + QStringLiteral(".ID"), coEqual, AID);
        set->Open();
        return set;
    }
};

TEST_F(ClientLocksE2ETest, TheClerkHearsThatRootHoldsTheRecordWhoseLogListsAddAndEditNewestFirst) {
    QTemporaryDir folder;
    const TRef<TClientSession> root = Root();
    const std::unique_ptr<TSession> rootModel = Model(root.get(), folder.filePath(QStringLiteral("root")));
    TDataClass* contact = rootModel->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(contact, nullptr);
    contact->SetValueQuietly(contact->IndexOfField(QStringLiteral("FLAGS")),
                             TVariant(contact->GetFlags() | DataClassFlags::LoggingChanges));

    TRef<TDataRecords> set(new TDataRecords(rootModel.get(), contact));
    auto* record = static_cast<TDataRecord*>(set->Add());
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Road contact"));
    record->Save();
    const QString added = record->LogChangeID();
    record->Edit();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Road contact 2"));
    record->Save();
    const QString edited = record->LogChangeID();
    const QString id = record->GetIDText();

    TLogChanges* changes = record->GetLogChanges();
    ASSERT_NE(changes, nullptr);
    ASSERT_EQ(changes->Count(), 2);
    EXPECT_EQ(changes->Get(0)->GetIDText(), edited) << "newest first";
    EXPECT_EQ(changes->Get(1)->GetIDText(), added);
    EXPECT_EQ(changes->Get(0)->ChangeAction(), QStringLiteral("M"));
    EXPECT_GE(changes->Get(0)->ChangeTime(), changes->Get(1)->ChangeTime());

    // Root locks the record as read from the server.
    TRef<TDataRecords> rootRead = ReadByID(rootModel.get(), contact, id);
    ASSERT_EQ(rootRead->Count(), 1);
    auto* held = rootRead->First<TDataRecord>();
    EXPECT_TRUE(held->ExclusiveLock(false));
    EXPECT_TRUE(held->IsExclusivelyLocked());

    // The clerk reaches the class list, the users and the contacts.
    TDataClasses* classes = rootModel->GetDataClasses();
    for (TDataClass* cls : {rootModel->GetChickenEggDataClass(), classes->ClassByName(QStringLiteral("SYS$DATA")),
                            classes->ClassByName(QStringLiteral("SYS$GRANTEE"))}) {
        ASSERT_NE(cls, nullptr);
        root->RightsOnObjectGrant(cls, SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");
    }
    root->RightsOnObjectGrant(contact, SClassObjectID, SClerkID, (SClerk + QStringLiteral(":Full")).toUtf8());
    const TRef<TClientSession> clerk = LoggedIn(SClerk, SClerkPassword);
    const std::unique_ptr<TSession> clerkModel = Model(clerk.get(), folder.filePath(QStringLiteral("clerk")));
    TDataClass* clerkContact = clerkModel->GetDataClasses()->ClassByName(QStringLiteral("CONTACT"));
    ASSERT_NE(clerkContact, nullptr);
    TRef<TDataRecords> clerkRead = ReadByID(clerkModel.get(), clerkContact, id);
    ASSERT_EQ(clerkRead->Count(), 1);
    auto* wanted = clerkRead->First<TDataRecord>();
    const int32_t caption = wanted->__Fields()->IndexOfCaptionField();
    const QString name = caption >= 0 ? V2Str(wanted->Value(caption)) : QString();
    try {
        wanted->ExclusiveLock(false);
        ADD_FAILURE() << "the clerk got the lock root holds";
    } catch (const EExclusivelyLockError& e) {
        const QString text = e.Description();
        EXPECT_EQ(e.Method(), QStringLiteral("ExclusivelyLock"));
        // The holder as the clerk's user list names it: "root (<label>)".
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("Record '%1' (%2) is locked by root (").arg(name, clerkContact->GetLabel())))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("in another session"))) << "another user: the plain text";
        EXPECT_TRUE(text.contains(QStringLiteral("\nUse 'System Management"))) << text.toStdString();
    }
    EXPECT_FALSE(wanted->IsExclusivelyLocked());

    held->ExclusiveUnlock();
    EXPECT_FALSE(held->IsExclusivelyLocked());
    EXPECT_TRUE(wanted->ExclusiveLock(false)) << "given back, the lock is the clerk's";
    wanted->ExclusiveUnlock();
}

} // namespace
