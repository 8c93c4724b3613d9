// Users, groups and rights of the record model through the real server program: the clerk is
// refused a change of a secret the administrator shared with him for deleting only, the user set
// lists both users, and the clerk joins and leaves a group while his own session watches.
#include "server/tests/e2e/E2ESupport.h"
#include "Client/session/Session.Socket.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Security.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Security.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

class ClientRightsE2ETest : public TServerTest {
protected:
    void SetUp() override {
        SetUpKind = TSetUp::Classes;
        TServerTest::SetUp();
    }
    // A logged-in connection and its model session, the logged-in user made from the login answer.
    struct TLogin {
        TRef<TClientSession> Server;
        std::unique_ptr<TSession> Model;
    };
    TLogin Login(const QString& AUser, const QString& APassword, const QString& ACacheDir) {
        TLogin login{MakeRef<TClientSession>(), nullptr};
        const TDataArray answer = login.Server->GranteeLogin(
            QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort), AUser, CryptPassword(APassword),
            QStringLiteral("pc-") + AUser, QStringLiteral("pc-uid-") + AUser,
            QStringLiteral("quor.vane.command"));
        EXPECT_FALSE(answer.empty()) << AUser.toStdString();
        login.Model = std::make_unique<TSession>(login.Server.get());
        login.Model->SetLoggedUser(answer);
        login.Model->fClassRootDir = ACacheDir + u'/' + AUser + QStringLiteral("/Classes/");
        return login;
    }
    // The names of the groups the grantee belongs to, as a session reads them.
    static QStringList GroupsOf(TClientSession* ASession, const QString& AGranteeID) {
        QStringList names;
        const TRef<IData> table = ASession->GranteeMemberOfRead(AGranteeID, QString());
        for (int32_t r = 0; table && r < table->GetRecordsCount(); ++r)
            names << V2Str(table->GetValueByName(r, QStringLiteral("NAME"))).trimmed();
        return names;
    }
};

TEST_F(ClientRightsE2ETest, TheClerkIsRefusedAChangeOfASecretListsWithRootAndJoinsAndLeavesAGroup) {
    QTemporaryDir cache;
    TLogin root = Login(QStringLiteral("root"), Server->RootPassword, cache.path());
    ASSERT_NE(root.Model->LoggedUser(), nullptr);
    EXPECT_TRUE(root.Model->LoggedUser()->IsAdministrator());

    // The administrator adds a secret and lets the clerk delete it, nothing more.
    TDataClass* secret = root.Model->GetDataClasses()->ClassByName(QStringLiteral("SECRET"));
    ASSERT_NE(secret, nullptr);
    TRef<TDataRecords> secrets(new TDataRecords(root.Model.get(), secret));
    secrets->Open();
    auto* vault = static_cast<TDataRecord*>(secrets->Add());
    vault->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Vault"));
    vault->Save();
    TUsers* users = root.Model->GetUsers();
    QStringList names;
    for (int32_t i = 0; i < users->Count(); ++i)
        names << users->Get(i)->GetName().trimmed();
    EXPECT_TRUE(names.contains(QStringLiteral("root"))) << names.join(u',').toStdString();
    EXPECT_TRUE(names.contains(SClerk)) << names.join(u',').toStdString();
    TUser* clerk = users->GetByName(SClerk);
    ASSERT_NE(clerk, nullptr);
    ASSERT_NE(vault->Security(), nullptr);
    vault->Security()->GrantRights(clerk, TRights(RightDelete), TRights());
    EXPECT_EQ(vault->Acl(), SClerk.toUtf8() + ":d");
    // The clerk reaches the class list, the grantees and the secrets' class at all.
    TDataClass* data = root.Model->GetDataClasses()->ClassByName(QStringLiteral("SYS$DATA"));
    TDataClass* grantees = root.Model->GetDataClasses()->ClassByName(QStringLiteral("SYS$GRANTEE"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(grantees, nullptr);
    for (TDataClass* cls : {root.Model->GetChickenEggDataClass(), data, grantees, secret})
        root.Server->RightsOnObjectGrant(cls, SClassObjectID, SClerkID, SClerk.toUtf8() + ":d");

    TLogin clerkLogin = Login(SClerk, SClerkPassword, cache.path());
    ASSERT_NE(clerkLogin.Model->LoggedUser(), nullptr);
    EXPECT_FALSE(clerkLogin.Model->LoggedUser()->IsAdministrator());
    TDataClass* clerkSecret = clerkLogin.Model->GetDataClasses()->ClassByName(QStringLiteral("SECRET"));
    ASSERT_NE(clerkSecret, nullptr);
    EXPECT_NE(clerkLogin.Model->LoggedUser()->GetDataClasses()->ClassByName(QStringLiteral("SECRET")),
              nullptr)
        << "the clerk's own class list holds the class shared with him";
    TRef<TDataRecords> seen(new TDataRecords(clerkLogin.Model.get(), clerkSecret));
    seen->Open();
    auto* record = seen->GetByID<TDataRecord>(vault->GetIDText());
    ASSERT_NE(record, nullptr) << "the clerk reads the secret shared with him";
    EXPECT_FALSE(record->CheckRightSilent(QString::fromLatin1(RightChange), false));
    record->Edit();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Opened"));
    try {
        record->Save();
        ADD_FAILURE() << "the change was not refused";
    } catch (const EAccessDenied& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("You do not have 'Change Secrets' right granted on secret"));
    }
    record->Cancel();
    seen->Refresh(false);
    ASSERT_EQ(seen->Count(), 1);
    EXPECT_EQ(V2Str(seen->First()->GetValueByName(QStringLiteral("NAME"))).trimmed(), QStringLiteral("Vault"))
        << "nothing reached the server";

    // The clerk joins a new group and leaves it; his own session sees both steps.
    TGrantee* team = root.Model->GetGroups()->Add(QStringLiteral("e2e-team"), QStringLiteral("Team"));
    team->Save();
    TGrantee* membership = clerk->GetGranteeMemberOf()->Add(team);
    EXPECT_TRUE(GroupsOf(clerkLogin.Server.get(), SClerkID).contains(QStringLiteral("e2e-team")));
    membership->Delete();
    EXPECT_FALSE(GroupsOf(clerkLogin.Server.get(), SClerkID).contains(QStringLiteral("e2e-team")));
}

} // namespace
