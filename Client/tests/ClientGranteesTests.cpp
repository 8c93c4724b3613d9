// Users, groups and their membership lists over a recording session, the logged-in user made from
// the login answer, and the icon list's look-ups.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientGranteeSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"
#include "Common/Common.Stream.h"

#include <gtest/gtest.h>

using namespace ClientModelTests;
using ClientDataTests::Table;

namespace {

const QString SAnnID = QStringLiteral("a0000000000000000000000000000001");
const QString SStaffID = QStringLiteral("90000000000000000000000000000001");
// The two built-in groups take their IDs from the product's own constants, since the code under
// test recognises these groups and a made-up ID would not trigger its rules.
const QString SAdminsID = QString::fromLatin1(AdministratorsGroupID);
const QString SEveryoneID = QString::fromLatin1(EveryoneGroupID);

// Row() fills its values in exactly this order; a column added here needs a value there too.
const QStringList SGranteeColumns{QStringLiteral("ID"), QStringLiteral("TYP"), QStringLiteral("NAME"),
                                  QStringLiteral("LABEL"), QStringLiteral("ENABLED")};

TRef<IData> Grantees(const QList<TVariantArray>& ARows) {
    return TRef<IData>(Table(SGranteeColumns, ARows).get());
}
// Builds one row from three values: type 1 and the name "ann" give the label "ann label" and the
// enabled flag "T". Type 1 is a user and type 2 a group.
TVariantArray Row(const QString& AID, int32_t AType, const QString& AName) {
    return {AID, AType, AName, AName + QStringLiteral(" label"), QStringLiteral("T")};
}

// Gives each test a fresh session over a fresh journal. The session gets a raw pointer to the
// server, so the server is declared first and the session is dropped in TearDown. The lists that
// tests create are locals, so they are gone before that.
struct GranteesFixture : ::testing::Test {
    TRef<TGranteeRecordingSession> server{new TGranteeRecordingSession()};
    std::unique_ptr<TSession> session;

    void SetUp() override {
        session = std::make_unique<TSession>(server.get());
        // Grantee writes need the rights of the grantee class, which the bootstrap class grants
        // nobody but administrators.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("boss"), {}, true));
    }
    void TearDown() override { session.reset(); }
    // A users set loaded with the rows.
    TRef<TUsers> Users(const QList<TVariantArray>& ARows) {
        // The answer has to be queued before Open(), which is what reads it. Opening also leaves a
        // line in the journal, so tests that compare the whole journal clear it afterwards.
        server->GranteeAnswers.push_back(Grantees(ARows));
        TRef<TUsers> users(new TUsers(session.get()));
        users->Open();
        return users;
    }
    // Returns the message of the exception raised by the call, or an empty text if it raised none.
    // It tells nothing about the exception's class, so tests that care add an EXPECT_THROW.
    // Exceptions not derived from Exception pass through and fail the test.
    static QString Error(const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }
};

TEST_F(GranteesFixture, ANewUserIsAnEnabledUserCalledGranteeWithNoLockingPeriod) {
    TRef<TUsers> users(new TUsers(session.get()));
    // Add() fills the defaults and sends nothing; the request goes out with the first Save().
    auto* user = static_cast<TUser*>(users->Add());
    EXPECT_EQ(user->GetGranteeType(), GranteeTypeUser);
    EXPECT_TRUE(user->GetEnabled());
    EXPECT_EQ(user->GetName(), QStringLiteral("grantee"));
    EXPECT_EQ(user->GetLabel(), QStringLiteral("new grantee"));
    EXPECT_EQ(user->GetLockingPeriod(), 0);
    TRef<TGroups> groups(new TGroups(session.get()));
    EXPECT_EQ(static_cast<TGrantee*>(groups->Add())->GetGranteeType(), GranteeTypeGroup);

    // A record not stored yet may be renamed freely, unlike a stored one. Its first save becomes
    // an add that carries every value, the untouched defaults included.
    user->SetName(QStringLiteral("dora"));
    user->Save();
    EXPECT_EQ(server->Calls.last(),
              QStringLiteral("GranteeAdd %1 name=dora label=new grantee dsdn= enabled=true typ=1 "
                             "description= occupation= title= email= lockper=0")
                  .arg(user->GetID()));
    // The same record now counts as stored, so its next save turns into an edit under the same ID.
    user->Edit();
    user->SetLabel(QStringLiteral("Dora"));
    user->Save();
    EXPECT_TRUE(server->Calls.last().startsWith(QStringLiteral("GranteeEdit ") + user->GetID() +
                                                QStringLiteral(" name=dora label=Dora")));
    // The ID is copied first so that the check does not have to read a deleted record.
    const QString id = user->GetID();
    user->Delete();
    EXPECT_EQ(server->Calls.last(), QStringLiteral("GranteeDelete ") + id);
}

// The grantee's add and edit carry no language: a user's save sends it with its own request, only
// when it was given or changed; a group never does.
TEST_F(GranteesFixture, AUsersSaveSendsItsLanguageOnlyWhenGivenOrChanged) {
    TRef<TUsers> users(new TUsers(session.get()));
    auto* user = static_cast<TUser*>(users->Add());
    user->SetName(QStringLiteral("dora"));
    user->Save();
    // The add is the last line in the journal, so no language request followed it.
    EXPECT_TRUE(server->Calls.last().startsWith(QStringLiteral("GranteeAdd "))) << "no language, no request";
    const QString id = user->GetID();
    // Clears the journal, saves one language change and returns a copy of the lines that this save
    // alone produced.
    const auto language = [&](const QString& AValue) {
        server->Calls.clear();
        user->Edit();
        user->SetValueByName(QStringLiteral("LANG"), AValue);
        user->Save();
        return server->Calls;
    };
    // The edit goes out even though only the language changed, and its line shows no language. The
    // second request brings it, after the first.
    EXPECT_EQ(language(QStringLiteral("de-DE")),
              (QStringList{QStringLiteral("GranteeEdit ") + id + QStringLiteral(" name=dora label=new grantee dsdn= "
                                                                              "enabled=true typ=1 description= "
                                                                              "occupation= title= email= lockper=0"),
                           QStringLiteral("GranteeChangeLanguage %1 de-DE").arg(id)}));
    // The user has a language by now, but a save that changes only the label must not send it
    // again.
    server->Calls.clear();
    user->Edit();
    user->SetLabel(QStringLiteral("Dora"));
    user->Save();
    EXPECT_EQ(server->Calls.filter(QStringLiteral("GranteeChangeLanguage")), QStringList()) << "the language stays";

    // For a new user the add comes first and the language second, so the grantee is already known
    // to the server when its language arrives.
    auto* added = static_cast<TUser*>(users->Add());
    added->SetName(QStringLiteral("emil"));
    added->SetValueByName(QStringLiteral("LANG"), QStringLiteral("fr-FR"));
    server->Calls.clear();
    added->Save();
    EXPECT_EQ(server->Calls.size(), 2);
    EXPECT_EQ(server->Calls.value(1), QStringLiteral("GranteeChangeLanguage %1 fr-FR").arg(added->GetID()));

    TRef<TGroups> groups(new TGroups(session.get()));
    auto* group = static_cast<TGrantee*>(groups->Add());
    group->SetName(QStringLiteral("staff"));
    server->Calls.clear();
    group->Save();
    // One request only, the add; the journal is printed if there are more.
    EXPECT_EQ(server->Calls.size(), 1) << server->Calls.join(u'|').toStdString();
}

TEST_F(GranteesFixture, AStoredGranteeKeepsItsName) {
    TRef<TUsers> users = Users({Row(SAnnID, 1, QStringLiteral("ann"))});
    TUser* ann = users->GetByName(QStringLiteral("ann"));
    ASSERT_NE(ann, nullptr);
    // Setting the name it already has is no change and passes, even on a stored record.
    EXPECT_NO_THROW(ann->SetName(QStringLiteral("ann")));
    EXPECT_EQ(Error([&] { ann->SetName(QStringLiteral("anna")); }),
              QStringLiteral("You cannot change the name of a grantee that alreay exists in the system."));
    // The refusal is provoked a second time because Error() reports only the text, while this
    // checks the class of the exception. The name is still "ann" after both attempts.
    EXPECT_THROW(ann->SetName(QStringLiteral("anna")), EAccessDenied);
    EXPECT_EQ(ann->GetName(), QStringLiteral("ann"));
    // Append() is refused in favour of Add(), and the message says so.
    EXPECT_EQ(Error([&] { users->Append(ann); }),
              QStringLiteral("Instead of TUsers.Append(grantee) use TUsers.Add(grantee)."));
}

TEST_F(GranteesFixture, RootInAnyCaseIsAdministratorAGroupSoNamedIsNotAndTheFirstAnswerStays) {
    TRef<TUsers> users =
        Users({Row(QStringLiteral("b0000000000000000000000000000001"), 1, QStringLiteral("RooT")),
               Row(SAnnID, 1, QStringLiteral("ann"))});
    // An answer for the member-of read is queued before each of the two questions. One left unread
    // would be taken by groups->Open() further down in place of the row meant for it.
    server->GranteeAnswers.push_back(Grantees({}));
    // The name alone decides here: the member-of answer is empty, and "RooT" still matches in
    // mixed case.
    EXPECT_TRUE(users->GetByName(QStringLiteral("RooT"))->IsAdministrator());
    TUser* ann = users->GetByName(QStringLiteral("ann"));
    server->GranteeAnswers.push_back(Grantees({}));
    EXPECT_FALSE(ann->IsAdministrator());
    // Ann joins the administrators afterwards: this record keeps its answer.
    ann->GetGranteeMemberOf()->Load(Grantees({Row(SAdminsID, 2, QStringLiteral("Administrators"))}).get());
    // The list itself sees the new membership at once, while IsAdministrator() keeps the answer it
    // gave the first time. A change of groups therefore shows only in a record that has not been
    // asked yet.
    EXPECT_TRUE(ann->IsMemberOf(QStringLiteral("Administrators")));
    EXPECT_FALSE(ann->IsAdministrator());

    server->GranteeAnswers.push_back(Grantees({Row(SStaffID, 2, QStringLiteral("root"))}));
    TRef<TGroups> groups(new TGroups(session.get()));
    groups->Open();
    // The name counts for users only; a group of type 2 called "root" gets no special rights from
    // it.
    EXPECT_FALSE(groups->GetByName(QStringLiteral("root"))->IsAdministrator());
    // Ann's member-of list was read once, although she was asked several times.
    EXPECT_EQ(server->Calls.count(QStringLiteral("GranteeMemberOfRead ") + SAnnID), 1);
}

TEST_F(GranteesFixture, AUserJoinsAGroupThroughEitherListAsMemberThenGroup) {
    TRef<TUsers> users = Users({Row(SAnnID, 1, QStringLiteral("ann"))});
    server->GranteeAnswers.push_back(Grantees({Row(SStaffID, 2, QStringLiteral("staff"))}));
    TRef<TGroups> groups(new TGroups(session.get()));
    groups->Open();
    TUser* ann = users->GetByName(QStringLiteral("ann"));
    TGroup* staff = groups->GetByName(QStringLiteral("staff"));

    // Drops the lines of the two opening reads, so the comparison below starts with the first
    // Add().
    server->Calls.clear();
    // Each list is read before the relation is added to it. No answers are queued for these reads,
    // so both start out empty.
    TGrantee* row = ann->GetGranteeMemberOf()->Add(staff);
    TGrantee* member = staff->GetGranteeMembers()->Add(ann);
    // Both ways send the same pair, user first and group second. The member list must therefore
    // swap its view: there the group is the owner of the list and the user is the added row.
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("GranteeMemberOfRead ") + SAnnID,
                                          QStringLiteral("RelationAdd %1 %2").arg(SAnnID, SStaffID),
                                          QStringLiteral("GranteeMembersRead ") + SStaffID,
                                          QStringLiteral("RelationAdd %1 %2").arg(SAnnID, SStaffID)}));
    // A row of such a list stands for a relation, which has nothing to edit. Changing the label is
    // allowed, and only Save() refuses.
    row->Edit();
    row->SetLabel(QStringLiteral("other"));
    EXPECT_EQ(Error([&] { row->Save(); }),
              QStringLiteral("Cannot edit existing grantee relation. Just delete and add new."));
    server->Calls.clear();
    // The refused save leaves the row in edit, so the change is cancelled before the row is
    // deleted.
    row->Cancel();
    row->Delete();
    member->Delete();
    // Deleting from either side names the pair in the same order as adding did.
    EXPECT_EQ(server->Calls, (QStringList{QStringLiteral("RelationDelete %1 %2").arg(SAnnID, SStaffID),
                                          QStringLiteral("RelationDelete %1 %2").arg(SAnnID, SStaffID)}));
}

TEST_F(GranteesFixture, TheEveryoneGroupCannotBeLeftNorEmptiedAndNothingIsSent) {
    TRef<TUsers> users = Users({Row(SAnnID, 1, QStringLiteral("ann"))});
    TUser* ann = users->GetByName(QStringLiteral("ann"));
    // Queued before the member-of list is fetched, so that the list holds the one group that must
    // not be left.
    server->GranteeAnswers.push_back(Grantees({Row(SEveryoneID, 2, QStringLiteral("Everyone"))}));
    TGranteeMembers* groups = ann->GetGranteeMemberOf();
    server->Calls.clear();
    EXPECT_EQ(Error([&] { groups->Get(0)->Delete(); }),
              QStringLiteral("You cannot delete 'Everyone' group "));
    // The row is still at index 0 after the first refusal, so the same call can be repeated to
    // check the exception class. The count of 1 then shows that neither attempt removed it.
    EXPECT_THROW(groups->Get(0)->Delete(), EClientError);
    EXPECT_EQ(groups->Count(), 1);

    server->GranteeAnswers.push_back(Grantees({Row(SEveryoneID, 2, QStringLiteral("Everyone"))}));
    TRef<TGroups> all(new TGroups(session.get()));
    all->Open();
    // Queued only after the groups are open; pushed together with the other answer it would still
    // come second, as answers are used in order.
    server->GranteeAnswers.push_back(Grantees({Row(SAnnID, 1, QStringLiteral("ann"))}));
    TGranteeMembers* members = all->Get(0)->GetGranteeMembers();
    server->Calls.clear();
    // The rule is checked from the group's side too, with a message of its own, and it applies to
    // an ordinary user such as Ann.
    EXPECT_EQ(Error([&] { members->Get(0)->Delete(); }),
              QStringLiteral("You cannot delete members from 'Everyone' group."));
    EXPECT_TRUE(server->Calls.isEmpty());
}

TEST_F(GranteesFixture, AListOfNoContextOpensEmptyWithoutAsking) {
    TRef<TUsers> users = Users({Row(SAnnID, 1, QStringLiteral("ann"))});
    server->Calls.clear();
    // With mctxDefault the list is neither the members nor the groups of its grantee, so there is
    // no request it could send. Opening it must still succeed and leave it empty.
    TRef<TGranteeMembers> list(new TGranteeMembers(session.get(), users->Get(0), mctxDefault));
    list->Open();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_TRUE(server->Calls.isEmpty());
}

TEST_F(GranteesFixture, TheLoggedUserComesFromTheLoginAnswerAndLeavesTheClassListAlone) {
    // The login answer has two more columns than an ordinary grantee read: the language and the
    // access list of the user's own record.
    const QStringList columns = SGranteeColumns + QStringList{QStringLiteral("LANG"), QStringLiteral("ACL")};
    const TRef<TData> user =
        Table(columns, {{SAnnID, 1, QStringLiteral("ann"), QStringLiteral("Ann"), QStringLiteral("T"),
                         QStringLiteral("de-AT"), QStringLiteral("ann:Full")}});
    server->Calls.clear();
    // Only the user's table is given here, with no groups. The session must take that as belonging
    // to none and must not ask the server for them.
    session->SetLoggedUser({TRef<IData>(user.get())});
    TUser* ann = session->LoggedUser();
    ASSERT_NE(ann, nullptr);
    EXPECT_EQ(session->LoggedUserID(), SAnnID);
    EXPECT_EQ(ann->GetLanguage(), QStringLiteral("de-AT"));
    // The access list from the answer belongs to this one record; the class it is an instance of
    // must not pick it up.
    EXPECT_EQ(ann->Acl(), QByteArray("ann:Full"));
    EXPECT_EQ(ann->DataClass()->Acl(), QByteArray()) << "the grantee class keeps its own list";
    EXPECT_FALSE(ann->IsAdministrator());
    EXPECT_FALSE(ann->IsMemberOf(QStringLiteral("Administrators")));
    EXPECT_TRUE(server->Calls.isEmpty())
        << "the member-of list is never read: " << server->Calls.join(u' ').toStdString();

    // A second table in the answer is taken as the user's groups. Holding the administrators' ID
    // there makes the user an administrator, again without any request.
    session->SetLoggedUser(
        {TRef<IData>(user.get()), Grantees({Row(SAdminsID, 2, QStringLiteral("Administrators"))})});
    EXPECT_TRUE(session->LoggedUser()->IsAdministrator());
    EXPECT_TRUE(session->LoggedUser()->IsMemberOf(QStringLiteral("Administrators")));
    EXPECT_TRUE(server->Calls.isEmpty());
    // An empty answer means that nobody is logged in, and the session then returns null.
    session->SetLoggedUser({});
    EXPECT_EQ(session->GetLoggedUser(), nullptr);
}

TEST_F(GranteesFixture, PasswordResetsAreForAdministratorsOnly) {
    // Replaces the administrator from SetUp() with a grantee created without that flag, so the
    // reset is refused on the client.
    session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann")));
    EXPECT_EQ(Error([&] { session->GranteeResetPassword(SAnnID, QStringLiteral("x")); }),
              QStringLiteral("Only administrators can resset user passwords!"));
}

// ---------------------------------------------------------------------------------------------
// Icons

const QString SIconDefinition =
    QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>SYS$ICON</name><fields>"
                   "<field0><name>NAME</name><type>VarString</type><size>64</size></field0>"
                   "<field1><name>EXT</name><type>VarString</type><size>8</size></field1>"
                   "<field2><name>DATA</name><type>Blob</type></field2>"
                   "</fields></object>");

TEST_F(GranteesFixture, IconsAreFoundByNameInAnyCaseAndByAnIndexNeverSet) {
    // The icon class is built by hand: it is an instance of this class of classes, so its name is
    // written as an ordinary field value, and quietly, so as not to count as an edit.
    TDataClass* meta = session->GetChickenEggDataClass();
    TRef<TDataClass> iconClass(new TDataClass(session.get(), meta, nullptr));
    iconClass->SetValueQuietly(meta->fidx_Name, QStringLiteral("SYS$ICON"));
    auto definition = std::make_unique<TClassDefinition>();
    definition->FromString(SIconDefinition);
    // The definition's ownership moves into the class; the local pointer is null from here on.
    iconClass->SetBootstrapDefinition(std::move(definition));
    // The rows have no DATA column although the definition names that field; the look-ups below
    // need only the ID, the name and the extension.
    server->RecordsAnswers.push_back(
        {TRef<IData>(Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("EXT")},
                           {{QStringLiteral("i1"), QStringLiteral("Alpha"), QStringLiteral("png")},
                            {QStringLiteral("i2"), QStringLiteral("beta"), QStringLiteral("svg")}})
                         .get())});
    TRef<TIcons> icons(new TIcons(session.get(), iconClass.get()));
    // Nothing opened the list before this: the first look-up does it. The stored name is "Alpha",
    // so a match for "ALPHA" shows that case is ignored.
    TIcon* alpha = icons->GetByName(QStringLiteral("ALPHA"));
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetIDText(), QStringLiteral("i1"));
    EXPECT_EQ(icons->GetByName(QStringLiteral("Beta"))->GetIDText(), QStringLiteral("i2"));
    EXPECT_EQ(icons->GetByName(QStringLiteral("gamma")), nullptr);
    // An icon whose index was never set has -1. Both icons do at this point, and the first in the
    // list is returned.
    EXPECT_EQ(icons->GetByIconIndex(-1), alpha);
    alpha->SetIconIndex(3);
    // With alpha moved to index 3, the search for -1 goes on to the second icon, "i2". An index
    // that no icon has, such as 7, gives null.
    EXPECT_EQ(icons->GetByIconIndex(-1)->GetIDText(), QStringLiteral("i2"));
    EXPECT_EQ(icons->GetByIconIndex(3), alpha);
    EXPECT_EQ(icons->GetByIconIndex(7), nullptr);
    EXPECT_EQ(icons->GetByIconID(QStringLiteral("i2"))->Format(), QStringLiteral("svg"));
    // All look-ups by name, index and ID share the one read.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 1) << "opened once";

    // The length is given explicitly, so exactly four bytes are taken: the escape for the first
    // one ends before the "P", which is not a hex digit.
    TMemoryStream in(QByteArray("\x89PNG", 4));
    alpha->LoadFromStream(in);
    EXPECT_TRUE(alpha->IsChanged()) << "the image is a tracked change";
    TMemoryStream out;
    alpha->SaveToStream(out);
    EXPECT_EQ(out.Size(), 4);
    // The stream is back at its start after the save, so a caller can read the image straight
    // away.
    EXPECT_EQ(out.Position(), 0);
    // Drops the image change. Otherwise IsChanged() would still be true at the end and would say
    // nothing about the format.
    alpha->Cancel();

    // Set without an Edit() before it. The new value can be read at once, but a save would not see
    // it as a change to the record.
    alpha->SetFormat(QStringLiteral("ico"));
    EXPECT_EQ(alpha->Format(), QStringLiteral("ico"));
    EXPECT_FALSE(alpha->IsChanged()) << "the format is stored untracked";
}

} // namespace
