// Directory users' logins on a started server object whose "DS" storage is the directory services
// driver on a slapd of the test's own: the copy of the user, its groups following the directory,
// and no password in the logs.
#include "Storages/Data/tests/DirectoryTestSupport.h"
#include "server/tests/GranteeTestSupport.h"

#include "Common/Common.Exception.h"
#include "server/services/Server.GranteeService.h"

namespace {

// Logs users in on a server whose "DS" storage points at a test directory, and checks what a login
// leaves in the system tables, the session and the logs. SetUp needs the directory running, then
// the base server, then the changed storage row, and only after that initialises the storages
// again. The tests add users and groups through a root session, log in with new sessions and read
// the tables back with SQL. These names tie the groups in the database to the entries in the
// directory.
const QString SAliceDN = QStringLiteral("cn=alice,ou=people,dc=example,dc=test");
const QString SSalesDN = QStringLiteral("cn=sales,ou=groups,dc=example,dc=test");
const QString SStaffDN = QStringLiteral("cn=staff,ou=groups,dc=example,dc=test");

class GranteeDirectoryTest : public TGranteeServerTest {
protected:
    void SetUp() override {
        // Checked before the server is set up, with the directory's own output as the explanation
        // if it did not start.
        ASSERT_TRUE(MainDirectory().Started) << MainDirectory().Output.toStdString();
        TGranteeServerTest::SetUp();
        // A failed ASSERT in the base set-up only returns from that function, so without this
        // check the code below would go on with a half-built server.
        if (HasFatalFailure()) return;
        // The "DS" row is updated, not inserted, so it has to be there after the base set-up. The
        // service password is stored in its CryptPassword form.
        Server->GetSession()->AcquireTransaction()->ExecuteSQL(
            {Server->GetSystemStorage()},
            QStringLiteral("update SYS$STORAGE set DSDRIVER = 'quorvane.directoryservices', DSHOST = :HOST, "
                           "DSNAME = :NAME, DSUSER = :USR, DSPWD = :SECRET where NAME = 'DS'"),
            {{QStringLiteral("HOST"), QStringLiteral("LDAP:127.0.0.1:%1").arg(MainDirectory().Port)},
             {QStringLiteral("NAME"), QString::fromStdString(SMainSuffix)},
             {QStringLiteral("USR"), QString::fromStdString(SMainService)},
             {QStringLiteral("SECRET"), CryptPassword(QString::fromStdString(SServicePassword))}});
        // Has to follow the update, so that the storages are initialised with the directory's
        // settings.
        Server->GetStorages()->Init();
    }
    void AddSystemUser(const QString& AID, const QString& AName, const QString& APassword) {
        const TRef<IServerSession> root = RootSession(90);
        // The fourth argument stays empty where the directory's groups are given their
        // distinguished name, so this user belongs to the database alone. The password is set by a
        // second call.
        root->GranteeAdd(AID, AName, AName, {}, true, 1, {}, {}, {}, {}, 0);
        root->GranteeResetPassword(AID, CryptPassword(APassword));
    }
    QString IDOf(const QString& AName) {
        const QStringList ids =
            Rows(QStringLiteral("select ID from SYS$GRANTEE where NAME = '%1'").arg(AName));
        // An empty string stands for "no such user", which the test of the wrong password checks
        // for.
        return ids.isEmpty() ? QString() : ids.front();
    }
    bool ChangeStaff(const char* AChange) {
        // AChange is the LDIF operation itself: "delete" takes alice out of the staff group and
        // "add" puts her back. The result tells whether the directory accepted the change.
        return MainDirectory().Modify(
            QStringLiteral("dn: %1\nchangetype: modify\n%2: uniqueMember\nuniqueMember: %3\n")
                .arg(SStaffDN, QLatin1String(AChange), SAliceDN),
            SMainSuffix);
    }
};

} // namespace

TEST_F(GranteeDirectoryTest, ALoginSetsTheLastRequestTimeAndWritesNoPassword) {
    AddSystemUser(QStringLiteral("A0000000000000000000000000000001"), QStringLiteral("carla"),
                  QStringLiteral("very-secret-9"));
    const TOperationLog log(Folders.Path(QStringLiteral("logs")));
    // A new name for each run, so the log text picked out by "user@computer" can only come from
    // these logins.
    const QString computer = QStringLiteral("pc-") + NewGuid();
    const TRef<IServerSession> session = NewSession(30);
    // Set to zero so that a positive value afterwards proves that the login set the time.
    session->SetLastRequestAt(0);
    ASSERT_TRUE(
        Succeeded(Login(session, QStringLiteral("carla"), QStringLiteral("very-secret-9"), computer)));
    EXPECT_GT(session->GetLastRequestAt(), 0);
    EXPECT_FALSE(session->Expired());
    // Each later login writes into the named log of the one before, in the test's folder.
    ASSERT_TRUE(Succeeded(Login(session, QStringLiteral("bob"), QStringLiteral("bob-pw"), computer)));
    ASSERT_TRUE(
        Succeeded(Login(session, QStringLiteral("carla"), QStringLiteral("very-secret-9"), computer)));

    // The copy of the directory user grants the session's earlier user nothing.
    const QString bob = IDOf(QStringLiteral("bob"));
    // Also guards the next check: with an empty ID the query would find no rows whatever the login
    // had done.
    ASSERT_EQ(bob.size(), 32);
    EXPECT_TRUE(Rows(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(bob)).isEmpty());

    const QString text = log.Text({QStringLiteral("carla@") + computer, QStringLiteral("bob@") + computer});
    // The statements are logged, their passwords are not.
    EXPECT_TRUE(text.contains(QStringLiteral("Grantee Login: bob/localhost")));
    EXPECT_TRUE(text.contains(QStringLiteral("Grantee Login: carla/localhost")));
    // Three logins but two such calls: carla's password is checked in the database both times,
    // bob's by the directory.
    EXPECT_EQ(text.count(QStringLiteral("AUTHENTICATE_GRANTEE")), 2);
    EXPECT_GE(text.count(QStringLiteral("PWD=**********")), 2);
    // The service password is included because the storage uses it to reach the directory,
    // although no user types it.
    for (const QString& secret : {QStringLiteral("very-secret-9"), QStringLiteral("bob-pw"),
                                  QString::fromStdString(SServicePassword)}) {
        SCOPED_TRACE(secret.toStdString());
        EXPECT_FALSE(text.contains(secret));
        // The CryptPassword form must be absent too, since that is the form in which passwords are
        // handed over and stored.
        EXPECT_FALSE(text.contains(CryptPassword(secret)));
    }
}

TEST_F(GranteeDirectoryTest, ADirectoryUserIsCopiedInAndFollowsTheDirectoryGroups) {
    const TRef<IServerSession> root = RootSession(80);
    // The distinguished names link these two groups to those of the directory, and they must exist
    // before alice logs in for the relations to be made.
    root->GranteeAdd(QStringLiteral("C0000000000000000000000000000003"), QStringLiteral("sales"),
                     QStringLiteral("Sales"), SSalesDN, true, 2, {}, {}, {}, {}, 0);
    root->GranteeAdd(QStringLiteral("C0000000000000000000000000000004"), QStringLiteral("staff"),
                     QStringLiteral("Staff"), SStaffDN, true, 2, {}, {}, {}, {}, 0);
    EXPECT_FALSE(Succeeded(Login(NewSession(81), QStringLiteral("Alice"), QStringLiteral("wrong"))));
    // A refused login must not leave a copy of the user behind.
    EXPECT_TRUE(IDOf(QStringLiteral("alice")).isEmpty());

    const TRef<IServerSession> first = NewSession(82);
    // Logs in with a capital letter, while the copy is stored and looked up as "alice".
    const TDataArray result = Login(first, QStringLiteral("Alice"), QStringLiteral("alice-pw"));
    ASSERT_TRUE(Succeeded(result));
    EXPECT_EQ(result[0]->GetFields().join(u',').toStdString(),
              "ID,NAME,LABEL,DSDN,ENABLED,TYP,DESCRIPTION,OCCUPATION,EMAIL,TITLE,LOCKPER");
    EXPECT_TRUE(first->Grantee()->GetDistinguishedName() == SAliceDN);
    // The label differs from the login name, so it has to come from the directory. Its non-ASCII
    // letter must arrive undamaged.
    EXPECT_TRUE(Of(first).GetLabel() == QStringLiteral("Alice \u00c4rlig"));
    const QString alice = IDOf(QStringLiteral("alice"));
    ASSERT_EQ(alice.size(), 32);
    EXPECT_EQ(Rows(QStringLiteral("select NAME, DSDN from SYS$GRANTEE where ID = '%1'").arg(alice)),
              QStringList{QStringLiteral("alice|") + SAliceDN});
    // The user's relation to itself is left out, so that only the groups remain.
    const QString relations =
        QStringLiteral("select GRANTEE_PARENT from SYS$GRANTEE_RELATION where GRANTEE = "
                       "'%1' and GRANTEE_PARENT <> '%1' order by GRANTEE_PARENT")
            .arg(alice);
    // The two groups added above and one more parent that this test did not add, which also stays
    // when staff is removed.
    EXPECT_EQ(
        Rows(relations).join(u',').toStdString(),
        "0000000000000000000000000000000E,C0000000000000000000000000000003,C0000000000000000000000000000004");
    EXPECT_TRUE(Of(first).IsMemberOf(QStringLiteral("staff")));
    // With a distinguished name the membership read asks the directory: staff, sales and all.
    EXPECT_EQ(RowTexts(root->GranteeMemberOfRead(QStringLiteral("ignored"), SAliceDN).get()).size(), 3);

    // Taken out of "staff" in the directory: the relation goes at the next login.
    ASSERT_TRUE(ChangeStaff("delete"));
    const TRef<IServerSession> next = NewSession(83);
    // Kept in a variable and asserted later, because an ASSERT here could leave the test before
    // alice is back in the staff group of the directory.
    const bool loggedIn = Succeeded(Login(next, QStringLiteral("alice"), QStringLiteral("alice-pw")));
    ASSERT_TRUE(ChangeStaff("add"));
    ASSERT_TRUE(loggedIn);
    EXPECT_EQ(Rows(relations).join(u',').toStdString(),
              "0000000000000000000000000000000E,C0000000000000000000000000000003");
    // The session agrees with the table: the membership is gone there as well, although the group
    // itself still exists.
    EXPECT_FALSE(Of(next).IsMemberOf(QStringLiteral("staff")));
    // Its password belongs to the directory.
    const QString pwd = CryptPassword(QStringLiteral("n"));
    EXPECT_THROW(root->GranteeResetPassword(alice, pwd), EServerError);
    // Refused even though the call carries the password that alice logs in with.
    EXPECT_THROW(root->GranteeChangePassword(alice, pwd, CryptPassword(QStringLiteral("alice-pw"))),
                 EServerError);
}
