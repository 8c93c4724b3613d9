// The rights checks of data records over a recording session, as one table of cases, and the
// access lists a record's security writes and sends when rights are granted and revoked.
#include "Client/tests/ClientGranteeSession.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Security.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Security.h"

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

const QString SNoteDefinition = QStringLiteral(
    "<object version=\"4.0\" className=\"TClassDefinition\"><name>NOTE</name><jsName>note</jsName><fields>"
    "<field0><name>NAME</name><type>VarString</type><size>64</size><captionField>True</captionField></field0>"
    "</fields></object>");
const QString SNoteClassID = QStringLiteral("0badc0de0badc0de0badc0de0badc0de");

struct RightsFixture : ::testing::Test {
    TRef<TGranteeRecordingSession> server{new TGranteeRecordingSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> note;
    TRef<TDataRecords> set;

    void SetUp() override { session = std::make_unique<TSession>(server.get()); }
    void TearDown() override {
        set = nullptr;
        note = nullptr;
        session.reset();
    }
    void Login(const QString& AName, bool AAdministrator = false,
               const QStringList& AGroups = {QStringLiteral("staff")}) {
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(AName, AGroups, AAdministrator));
    }
    // A stored class NOTE ("Notes", script name "note") with that access list.
    void MakeClass(int32_t AFlags, const QString& AAcl) {
        TDataClass* meta = session->GetChickenEggDataClass();
        note = TRef<TDataClass>(new TDataClass(session.get(), meta, nullptr));
        note->SetValueQuietly(meta->fidx_ID, SNoteClassID);
        note->SetValueQuietly(meta->fidx_Name, QStringLiteral("NOTE"));
        note->SetValueQuietly(meta->fidx_JSName, QStringLiteral("note"));
        note->SetValueQuietly(meta->fidx_Label, QStringLiteral("Notes"));
        note->SetValueQuietly(meta->fidx_Flags, TVariant(AFlags));
        auto definition = std::make_unique<TClassDefinition>();
        definition->FromString(SNoteDefinition);
        note->SetBootstrapDefinition(std::move(definition));
        note->SetStatus(usUnmodified);
        note->SetAcl(AAcl.toUtf8());
        set = TRef<TDataRecords>(new TDataRecords(session.get(), note.get()));
    }
    // A record of the set, stored (unless ANew) with that caption and access list.
    TDataRecord* Record(const QString& AAcl, const QString& ACaption = QStringLiteral("Memo"),
                        bool ANew = false) {
        auto* record = static_cast<TDataRecord*>(set->Add());
        record->SetValueByName(QStringLiteral("NAME"), ACaption);
        if (!ANew) record->SetStatus(usUnmodified);
        record->SetAcl(AAcl.toUtf8());
        record->ResetSecurity();
        return record;
    }
    static QString Refusal(const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const EAccessDenied& e) {
            return e.Message();
        }
        return QString();
    }
};

struct TRightsCase {
    const char* Name;
    bool Administrator;
    int32_t Flags;
    const char* ClassAcl;
    const char* RecordAcl;
    const char* Right;
    bool IgnoreUnknown;
    // "" when the right passes, else the refusal.
    const char* Refusal;
    const char* Caption = "Memo";
    bool New = false;
    bool RecordSwitchOff = false;
    bool SetSwitchOff = false;
    const char* DenyRights = "";
};

TEST_F(RightsFixture, TheRightsOfARecordAsOneTable) {
    const int32_t security = DataClassFlags::HasSecurity;
    const TRightsCase cases[] = {
        {"the class's list grants a group of the user", false, security, "staff:w", "", "w", false, ""},
        {"the record's list grants the user", false, security, "", "ann:w", "w", false, ""},
        {"a group of the class's list stands for its codes", false, security, "ann:Full", "", "d", false, ""},
        {"nothing granted: label, script name and caption", false, security, "", "", "w", false,
         "You do not have 'Change Notes' right granted on note: Memo"},
        {"an empty caption ends after the script name", false, security, "", "", "d", true,
         "You do not have 'Delete Notes' right granted on note", ""},
        {"the set's deny rights take away what the lists grant", false, security, "staff:w", "ann:w", "w",
         false, "You do not have 'Change Notes' right granted on note: Memo", "Memo", false, false, false,
         "w"},
        {"the administrator", true, security, "", "ann:-w", "w", false, ""},
        {"the administrator on a class without security", true, 0, "", "", "w", false, ""},
        {"the administrator and a right the class does not define", true, security, "", "", "zz", false, ""},
        {"the record's own switch", false, security, "", "", "w", false, "", "Memo", false, true},
        {"the set's switch", false, security, "", "", "w", false, "", "Memo", false, false, true},
        {"an undefined right with ignore", false, security, "", "", "zz", true, ""},
        {"an undefined right without ignore", false, security, "", "", "zz", false,
         "Right 'zz' is not defined for note"},
        {"a new record passes what its list denies", false, security, "", "ann:-w", "w", false, "", "Memo",
         true},
        {"without record security the class's list decides", false, 0, "ann:w", "ann:-w", "w", false, ""},
        {"without record security nothing granted", false, 0, "", "ann:w", "w", false,
         "You do not have 'Change Notes' right granted on note: Memo"},
    };
    for (const TRightsCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Login(QStringLiteral("ann"), c.Administrator);
        MakeClass(c.Flags, QString::fromUtf8(c.ClassAcl));
        set->SetDataDenyRights(TRights(c.DenyRights));
        TDataRecord* record = Record(QString::fromUtf8(c.RecordAcl), QString::fromUtf8(c.Caption), c.New);
        if (c.RecordSwitchOff) record->SetDisableSecurity(true);
        if (c.SetSwitchOff) set->SetDisableSecurity(true);
        const QString right = QString::fromUtf8(c.Right);
        const QString expected = QString::fromUtf8(c.Refusal);
        EXPECT_EQ(record->CheckRightSilent(right, c.IgnoreUnknown), expected.isEmpty());
        EXPECT_EQ(Refusal([&] { record->CheckRight(right, c.IgnoreUnknown); }), expected);
        if (c.RecordSwitchOff) {
            record->SetDisableSecurity(false);
            EXPECT_FALSE(record->CheckRightSilent(right, c.IgnoreUnknown)) << "the switch is a counter";
        }
    }
}

TEST_F(RightsFixture, AnyRightStopsAtTheFirstHeldAndAnEmptyListIsRefusedEvenToTheAdministrator) {
    Login(QStringLiteral("ann"));
    MakeClass(DataClassFlags::HasSecurity, QStringLiteral("ann:d"));
    TDataRecord* record = Record(QString());
    EXPECT_TRUE(record->CheckAnyRight({QStringLiteral("w"), QStringLiteral("d")}, false));
    EXPECT_EQ(
        Refusal([&] {
            record->CheckAnyRight({QStringLiteral("zz"), QStringLiteral("w"), QStringLiteral("c")}, false);
        }),
        QStringLiteral("You do not have 'zz, Change Notes, Create Notes' right granted on note: Memo"));
    EXPECT_EQ(Refusal([&] { record->CheckAnyRight({}, false); }),
              QStringLiteral("You do not have '' right granted on note: Memo"));
    Login(QStringLiteral("root"), true);
    record = Record(QString());
    EXPECT_EQ(Refusal([&] { record->CheckAnyRight({}, true); }),
              QStringLiteral("You do not have '' right granted on note: Memo"));
}

TEST_F(RightsFixture, AChangeWithoutTheRightIsRefusedBeforeAnythingIsSent) {
    Login(QStringLiteral("ann"));
    MakeClass(DataClassFlags::HasSecurity, QStringLiteral("ann:c"));
    TDataRecord* record = Record(QString());
    record->Edit();
    record->SetValueByName(QStringLiteral("NAME"), QStringLiteral("Changed"));
    server->Calls.clear();
    EXPECT_EQ(Refusal([&] { record->Save(); }),
              QStringLiteral("You do not have 'Change Notes' right granted on note: Changed"));
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
}

TEST_F(RightsFixture, TheClassAnswersForItselfByItsOwnList) {
    Login(QStringLiteral("ann"));
    MakeClass(0, QStringLiteral("staff:c"));
    EXPECT_TRUE(note->CheckRightSilent(QStringLiteral("c"), false));
    EXPECT_FALSE(note->CheckRightSilent(QStringLiteral("w"), false));
    EXPECT_TRUE(note->CheckAnyRight(TStringDynArray{QStringLiteral("w"), QStringLiteral("c")}, false));
    EXPECT_EQ(note->AvailableRights()->Get(0)->GetRight(), QStringLiteral("Full"));
    EXPECT_EQ(note->AvailableRights()->GetByRight(QStringLiteral("f"))->GetLabel(),
              QStringLiteral("Finalize Notes"));
}

// ---------------------------------------------------------------------------------------------
// Granting and revoking

struct SecurityFixture : RightsFixture {
    TRef<TTestGrantee> bob{new TTestGrantee(QStringLiteral("bob"))};
    void SetUp() override {
        RightsFixture::SetUp();
        Login(QStringLiteral("ann"));
        MakeClass(DataClassFlags::HasSecurity, QStringLiteral("ann:m"));
    }
    QStringList Journal(TDataRecord* ARecord) const {
        QStringList lines = server->Calls;
        lines.replaceInStrings(ARecord->GetIDText(), QStringLiteral("<id>"));
        return lines;
    }
};

TEST_F(SecurityFixture, AGrantWritesAllowedThenDeniedCodesAndSendsTheWholeList) {
    TDataRecord* record = Record(QStringLiteral("carl:x"));
    record->Security()->GrantRights(bob.get(), TRights("w,c"), TRights("d"));
    EXPECT_EQ(record->Acl(), QByteArray("carl:x;bob:w,c,-d"));
    EXPECT_EQ(Journal(record),
              QStringList{QStringLiteral("Grant NOTE <id> grantee=bob acl=carl:x;bob:w,c,-d")});
    EXPECT_EQ(record->Security()->ACE(QStringLiteral("bob")).Deny.ToString(), QStringLiteral("d"))
        << "the list is read again";

    record->Security()->GrantRights(bob.get(), TRights(), TRights("d"));
    EXPECT_EQ(record->Acl(), QByteArray("carl:x;bob:-d")) << "a denied code first has no comma before it";
    record->Security()->GrantRights(bob.get(), TRights(), TRights());
    EXPECT_EQ(record->Acl(), QByteArray("carl:x;bob:"));
}

TEST_F(SecurityFixture, RevokingTheOnlyEntryLeavesAnEmptyList) {
    TDataRecord* record = Record(QStringLiteral("bob:w"));
    record->Security()->RevokeRights(bob.get());
    EXPECT_EQ(record->Acl(), QByteArray());
    EXPECT_EQ(Journal(record), QStringList{QStringLiteral("Revoke NOTE <id> grantee=bob acl=")});
}

TEST_F(SecurityFixture, ANewRecordSendsTheRevokeButNotTheGrant) {
    TDataRecord* record = Record(QString(), QStringLiteral("Memo"), true);
    server->Calls.clear();
    record->Security()->GrantRights(bob.get(), TRights("w"), TRights());
    EXPECT_EQ(record->Acl(), QByteArray("bob:w"));
    EXPECT_TRUE(server->Calls.isEmpty());
    record->Security()->RevokeRights(bob.get());
    EXPECT_EQ(Journal(record), QStringList{QStringLiteral("Revoke NOTE <id> grantee=bob acl=")});
}

TEST_F(SecurityFixture, WithoutManageRightsNothingChangesAndNothingIsSent) {
    MakeClass(DataClassFlags::HasSecurity, QStringLiteral("ann:w"));
    TDataRecord* record = Record(QStringLiteral("bob:w"));
    ClientSecurity::TSecurity* security = record->Security();
    security->GrantRights(bob.get(), TRights("d"), TRights());
    security->RevokeRights(bob.get());
    security->Save();
    EXPECT_EQ(record->Acl(), QByteArray("bob:w"));
    EXPECT_TRUE(server->Calls.isEmpty());
    EXPECT_THROW(security->GrantRights(nullptr, TRights(), TRights()), Exception);
    EXPECT_THROW(security->RevokeRights(nullptr), Exception);
}

TEST_F(SecurityFixture, ARefusedGrantOrRevokeLeavesTheListAndItsTextAsTheyWere) {
    TDataRecord* record = Record(QStringLiteral("bob:w"));
    ClientSecurity::TSecurity* security = record->Security();
    server->WriteRefusal = QStringLiteral("refused");
    EXPECT_THROW(security->GrantRights(bob.get(), TRights("d"), TRights("w")), Exception);
    EXPECT_EQ(record->Acl(), QByteArray("bob:w"));
    EXPECT_EQ(security->ACE(QStringLiteral("bob")).Allow.ToString(), QStringLiteral("w"));
    EXPECT_TRUE(security->ACE(QStringLiteral("bob")).Deny.IsClear());
    EXPECT_THROW(security->RevokeRights(bob.get()), Exception);
    EXPECT_EQ(record->Acl(), QByteArray("bob:w"));
    EXPECT_EQ(security->GranteesInACL(), QStringList{QStringLiteral("bob")});
    EXPECT_EQ(server->Calls.size(), 2) << "both were asked";
}

TEST_F(SecurityFixture, AGrantToAUserTheSessionLacksCreatesTheUserFirst) {
    Login(QStringLiteral("root"), true);
    TDataRecord* record = Record(QString());
    TRef<TUser> carl(new TUser(session.get()));
    carl->SetValueByName(QStringLiteral("ID"), QStringLiteral("ca000000000000000000000000000001"));
    carl->SetValueByName(QStringLiteral("NAME"), QStringLiteral("carl"));
    carl->SetGranteeType(GranteeTypeUser);
    carl->SetEnabled(true);
    record->Security()->GrantRights(carl.get(), TRights("w"), TRights());
    EXPECT_EQ(
        Journal(record),
        (QStringList{QStringLiteral("GranteesRead typ=1"),
                     QStringLiteral("GranteeAdd ca000000000000000000000000000001 name=carl label= dsdn= "
                                    "enabled=true typ=1 description= occupation= title= email= lockper=0"),
                     QStringLiteral("Grant NOTE <id> grantee=ca000000000000000000000000000001 acl=carl:w")}));
    ASSERT_NE(session->GetUsers()->GetByName(QStringLiteral("carl")), nullptr);
    server->Calls.clear();
    record->Security()->GrantRights(carl.get(), TRights("c"), TRights());
    EXPECT_EQ(Journal(record), QStringList{QStringLiteral(
                                   "Grant NOTE <id> grantee=ca000000000000000000000000000001 acl=carl:c")})
        << "a known user is not added again";
}

} // namespace
