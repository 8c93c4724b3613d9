// Logins, users and groups, and the list of logged users, on a started server object over the
// set-up's system database, a replicating second database and the fake directory driver (the
// directory cases that slapd covers are in GranteeDirectoryTests.cpp).
#include "server/tests/GranteeTestSupport.h"
#include "server/tests/NodeTestSupport.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.UserStatistics.h"
#include "server/services/Server.GranteeService.h"

#include <functional>

namespace {

const QString SUserID = QStringLiteral("A0000000000000000000000000000001");
const QString SGroupID = QStringLiteral("B0000000000000000000000000000002");

class GranteeLoginTest : public TGranteeServerTest {
protected:
    // A system user "alice" with that password, through the administrator's session.
    void AddAlice(const QString& APassword = QStringLiteral("alice-pw")) {
        const TRef<IServerSession> root = RootSession(90);
        root->GranteeAdd(SUserID, QStringLiteral("Alice"), QStringLiteral("Alice A."), {}, true, 1, {}, {},
                         {}, QStringLiteral("alice@example.org"), 0);
        root->GranteeResetPassword(SUserID, CryptPassword(APassword));
    }
};

class GranteeServiceTest : public GranteeLoginTest {};
class LoggedUsersTest : public GranteeLoginTest {};

} // namespace

TEST_F(GranteeLoginTest, NamesAreCheckedBeforeAnyRead) {
    const struct {
        const char* name;
        QString user;
        const char* error;
    } rows[] = {
        {"empty", QString(),
         "Grantee Login: Authentication with empty grantee name is not allowd. Use `anonymous` instead."},
        {"21 characters", QString(21, u'a'),
         "Grantee Login: Grantee name must not exceed 20 characters in length."},
        {"20 characters", QString(20, u'a'), nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<IServerSession> session = NewSession(7);
        if (!row.error) {
            EXPECT_FALSE(Succeeded(Login(session, row.user, QStringLiteral("x"))));
            continue;
        }
        try {
            Login(session, row.user, QStringLiteral("x"));
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(row.error));
        }
    }
}

TEST_F(GranteeLoginTest, AnonymousNeedsNoPasswordAndReadsNothing) {
    // A row of that name changes nothing: the name always means the built-in user.
    RootSession(2)->GranteeAdd(SUserID, QStringLiteral("anonymous"), QStringLiteral("Row"), {}, true, 1, {},
                               {}, {}, {}, 0);
    const TRef<IServerSession> session = NewSession(3);
    const TDataArray result =
        session->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("anonymous"),
                              QStringLiteral("not a password form"), QStringLiteral("pc"), {}, {});
    ASSERT_EQ(result.size(), 1u);
    IData* user = result[0].get();
    EXPECT_EQ(user->GetFields().join(u','),
              QStringLiteral("ID,NAME,LABEL,DSDN,ENABLED,EMAIL,TITLE,LOCKPER,LANG"));
    EXPECT_EQ(RowTexts(user),
              QStringList{QStringLiteral("0000000000000000000000000000000B|anonymous|Anonymous||True||||")});
    EXPECT_EQ(session->Grantee()->GetID(), QStringLiteral("0000000000000000000000000000000B"));
    EXPECT_TRUE(session->Grantee()->IsAnonymous());
    EXPECT_EQ(Of(session).GetLabel(), QStringLiteral("Anonymous"));
}

TEST_F(GranteeLoginTest, ASystemUserLogsInWithTheRightPasswordOnly) {
    AddAlice();
    Sql(QStringLiteral("update SYS$GRANTEE set ENABLED = 'F' where NAME = 'root'"));
    const struct {
        const char* name;
        QString user, password;
        bool succeeds;
    } rows[] = {
        {"right password", QStringLiteral("alice"), QStringLiteral("alice-pw"), true},
        {"upper-case letters are looked up in lower case", QStringLiteral("ALICE"),
         QStringLiteral("alice-pw"), true},
        {"wrong password", QStringLiteral("alice"), QStringLiteral("alice-PW"), false},
        {"unknown user without a directory user", QStringLiteral("bob"), QStringLiteral("alice-pw"), false},
        {"disabled user with the right password", QStringLiteral("root"), SRootPassword, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<IServerSession> session = NewSession(10);
        const TDataArray result = Login(session, row.user, row.password);
        EXPECT_EQ(Succeeded(result), row.succeeds);
        if (!row.succeeds) {
            EXPECT_TRUE(result.empty());
            continue;
        }
        ASSERT_EQ(result.size(), 2u);
        EXPECT_EQ(V2Str(result[0]->GetValueByName(0, QStringLiteral("PWD"))), QStringLiteral("******"));
        // An empty language reads as the configured default; the row keeps its empty one.
        EXPECT_EQ(V2Str(result[0]->GetValueByName(0, QStringLiteral("LANG"))), QStringLiteral("en"));
        EXPECT_EQ(RowTexts(result[1].get()).join(u',').toStdString(),
                  "A0000000000000000000000000000001|alice||Alice A.|T|1||||0,"
                  "0000000000000000000000000000000E|all||Everyone|T|2|Every user is a member|||0");
        EXPECT_EQ(session->Grantee()->GetName(), QStringLiteral("alice"));
        EXPECT_EQ(session->Grantee()->GetEmail(), QStringLiteral("alice@example.org"));
        EXPECT_EQ(session->Grantee()->GetGranteeComputer(), QStringLiteral("pc1"));
        EXPECT_EQ(Of(session).GetLog(), TRef<ILog>(Log(QStringLiteral("alice@pc1"))));
    }
    EXPECT_EQ(Rows(QStringLiteral("select LANG from SYS$GRANTEE where NAME = 'alice'")),
              QStringList{QString()});
}

TEST_F(GranteeLoginTest, ARepeatedLoginUsesTheCacheUntilAGranteeChanges) {
    AddAlice();
    const TOperationLog log(Folders.Path(QStringLiteral("logs")));
    const QString computer = QStringLiteral("pc-") + NewGuid();
    const QString line = QStringLiteral("Grantee Login: alice/localhost");
    const TRef<IServerSession> session = NewSession(11);
    const TDataArray first = Login(session, QStringLiteral("alice"), QStringLiteral("alice-pw"), computer);
    ASSERT_TRUE(Succeeded(first));
    const auto lines = [&] { return log.Text({QStringLiteral("alice@") + computer}).count(line); };
    // Under the cache a password changed in the table goes unnoticed, and nothing is logged.
    Sql(QStringLiteral("update SYS$GRANTEE set PWD = 'gone' where NAME = 'alice'"));
    const TDataArray again = Login(session, QStringLiteral("alice"), QStringLiteral("alice-pw"), computer);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].get(), first[0].get());
    EXPECT_EQ(lines(), 0);

    // A grantee edited anywhere makes the cache stale: the same login reads, logs and fails.
    RootSession(12)->GranteeEdit(QStringLiteral("0000000000000000000000000000000D"), QStringLiteral("dev"),
                                 QStringLiteral("Developers"), {}, true, 2, {}, {}, {}, {}, 0);
    EXPECT_FALSE(Succeeded(Login(session, QStringLiteral("alice"), QStringLiteral("alice-pw"), computer)));
    EXPECT_EQ(lines(), 1);
    // The failed login emptied the cache but kept the user.
    EXPECT_EQ(session->Grantee()->GetName(), QStringLiteral("alice"));
}

TEST_F(GranteeLoginTest, ANameDifferingInCaseIsNoRepeatedLogin) {
    AddAlice();
    const TRef<IServerSession> session = NewSession(13);
    ASSERT_TRUE(Succeeded(Login(session, QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    Sql(QStringLiteral("update SYS$GRANTEE set ENABLED = 'F' where NAME = 'alice'"));
    EXPECT_FALSE(Succeeded(Login(session, QStringLiteral("Alice"), QStringLiteral("alice-pw"))));
}

TEST_F(GranteeLoginTest, AnOldReversiblePasswordLogsInOnceThenIsAHash) {
    AddAlice();
    Sql(QStringLiteral("update SYS$GRANTEE set PWD = '%1' where NAME = 'alice'")
            .arg(CryptPassword(QStringLiteral("old-pw"))));
    EXPECT_TRUE(Succeeded(Login(NewSession(20), QStringLiteral("alice"), QStringLiteral("old-pw"))));
    const QString stored = Rows(QStringLiteral("select PWD from SYS$GRANTEE where NAME = 'alice'")).value(0);
    EXPECT_TRUE(VerifyPasswordHash(QStringLiteral("old-pw"), stored)) << stored.toStdString();
    EXPECT_TRUE(Succeeded(Login(NewSession(21), QStringLiteral("alice"), QStringLiteral("old-pw"))));
    // The hash itself is no password.
    const TRef<IServerSession> session = NewSession(22);
    EXPECT_FALSE(Succeeded(
        session->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("alice"), stored, {}, {}, {})));
}

TEST_F(GranteeLoginTest, ADirectoryIdThatIsNoGranteeIdIsRefused) {
    WriteDirectory({QStringLiteral("user=../../x|eve|eve-pw|Eve||T|1|")});
    EXPECT_THROW(Login(NewSession(84), QStringLiteral("eve"), QStringLiteral("eve-pw")), EServerError);
    EXPECT_TRUE(Rows(QStringLiteral("select ID from SYS$GRANTEE where NAME = 'eve'")).isEmpty());
}

TEST_F(GranteeServiceTest, AddEditAndDeleteReachTheReplicaAndHidePasswords) {
    const TRef<IServerSession> root = RootSession();
    root->GranteeAdd(SUserID, QStringLiteral("Carl_Ä"), QStringLiteral("Carl"), {}, true, 1,
                     QStringLiteral("d"), QStringLiteral("o"), QStringLiteral("t"), QStringLiteral("c@x"), 5);
    root->GranteeAdd(SGroupID, QStringLiteral("Team"), QStringLiteral("Team"), {}, false, 2, {}, {}, {}, {},
                     0);
    for (IStorage* storage : {Server->GetSystemStorage().get(), Replica().get()}) {
        SCOPED_TRACE(storage->GetName().toStdString());
        EXPECT_EQ(
            Rows(QStringLiteral(
                     "select NAME, ENABLED, LOCKPER from SYS$GRANTEE where ID in ('%1', '%2') order by ID")
                     .arg(SUserID, SGroupID),
                 storage)
                .join(u',')
                .toStdString(),
            QStringLiteral("carl_Ä|T|5,team|F|0").toStdString());
        EXPECT_EQ(
            Rows(QStringLiteral("select GRANTEE, GRANTEE_PARENT from SYS$GRANTEE_RELATION where GRANTEE in "
                                "('%1', '%2') order by GRANTEE, GRANTEE_PARENT")
                     .arg(SUserID, SGroupID),
                 storage)
                .join(u',')
                .toStdString(),
            QStringLiteral("%1|0000000000000000000000000000000E,%1|%1,%2|%2")
                .arg(SUserID, SGroupID)
                .toStdString());
    }
    // The new user's password is a hash nobody knows, and the creator holds full rights on it.
    EXPECT_TRUE(Rows(QStringLiteral("select PWD from SYS$GRANTEE where ID = '%1'").arg(SUserID))
                    .value(0)
                    .startsWith(u"P1$"));
    EXPECT_EQ(
        Rows(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SUserID)).join(u',').toStdString(),
        "root:Full");

    const TRef<IData> all = root->GranteesRead();
    for (int32_t r = 0; r < all->GetRecordsCount(); ++r)
        EXPECT_EQ(V2Str(all->GetValueByName(r, QStringLiteral("PWD"))), QStringLiteral("******"));
    const TRef<IData> groups = root->GranteesRead(int16_t(2));
    QStringList names;
    for (int32_t r = 0; r < groups->GetRecordsCount(); ++r)
        names << V2Str(groups->GetValueByName(r, QStringLiteral("NAME"))).trimmed();
    EXPECT_EQ(names.join(u',').toStdString(), "admin,all,dev,team");
    EXPECT_EQ(RowTexts(root->GranteeMembersRead(QStringLiteral("0000000000000000000000000000000E"), {}).get())
                  .join(u',')
                  .toStdString(),
              QStringLiteral(
                  "A0000000000000000000000000000001|carl_Ä||Carl|T|1|d|o|t|5,"
                  "00000000000000000000000000000001|root||Administrator|T|1|The built-in administrator|||0,"
                  "0000000000000000000000000000000F|server||Server|T|1|The server itself: the scheduler's "
                  "runs log in as it, with a login token alone|||0")
                  .toStdString());

    root->GranteeEdit(SUserID, QStringLiteral("CARL"), QStringLiteral("Carl 2"), {}, false, 1, {}, {}, {}, {},
                      7);
    root->GranteeDelete(SGroupID);
    for (IStorage* storage : {Server->GetSystemStorage().get(), Replica().get()}) {
        SCOPED_TRACE(storage->GetName().toStdString());
        EXPECT_EQ(Rows(QStringLiteral(
                           "select NAME, LABEL, ENABLED, LOCKPER from SYS$GRANTEE where ID in ('%1', '%2')")
                           .arg(SUserID, SGroupID),
                       storage)
                      .join(u',')
                      .toStdString(),
                  "carl|Carl 2|F|7");
    }
    // The user goes with its own access list and access rows and its relations both ways.
    root->GranteeRelationAdd(QStringLiteral("0000000000000000000000000000000D"), SUserID);
    Sql(QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('%1', '%2')")
            .arg(SUserID, SGroupID));
    root->GranteeDelete(SUserID);
    EXPECT_EQ(Rows(QStringLiteral(
                       "select (select count(*) from SYS$GRANTEE where ID = '%1'), (select count(*) from "
                       "SYS$ACL where ID = '%1'), (select count(*) from SYS$GRANTEE_RELATION where "
                       "GRANTEE = '%1' or GRANTEE_PARENT = '%1'), (select count(*) from "
                       "SYS$GRANTEE_RIGHTS where GRANTEE = '%1' or ID = '%1') from RDB$DATABASE")
                       .arg(SUserID)),
              QStringList{QStringLiteral("0|0|0|0")});
}

TEST_F(GranteeServiceTest, BadInputIsRefusedAndChangesNothing) {
    const TRef<IServerSession> root = RootSession();
    const struct {
        const char* name;
        QString id, userName;
        const char* error;
    } rows[] = {
        {"21 characters", SUserID, QString(21, u'n'),
         "Grantee name length must not exceed 20 characters: nnnnnnnnnnnnnnnnnnnnn"},
        {"id not hexadecimal", QStringLiteral("X000000000000000000000000000000Z"), QStringLiteral("x"),
         "Grantee id must be 32 hexadecimal characters: X000000000000000000000000000000Z"},
        {"id too short", QStringLiteral("A1"), QStringLiteral("x"),
         "Grantee id must be 32 hexadecimal characters: A1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            root->GranteeAdd(row.id, row.userName, {}, {}, true, 1, {}, {}, {}, {}, 0);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().toStdString(), row.error);
        }
    }
    root->GranteeAdd(SUserID, QString(20, u'n'), {}, {}, true, 1, {}, {}, {}, {}, 0);
    // A duplicate name rolls back on every storage.
    EXPECT_THROW(root->GranteeAdd(SGroupID, QString(20, u'n'), {}, {}, true, 1, {}, {}, {}, {}, 0),
                 Exception);
    for (IStorage* storage : {Server->GetSystemStorage().get(), Replica().get()})
        EXPECT_EQ(Rows(QStringLiteral("select count(*) from SYS$GRANTEE where ID in ('%1', '%2')")
                           .arg(SUserID, SGroupID),
                       storage),
                  QStringList{QStringLiteral("1")});
}

TEST_F(GranteeServiceTest, PasswordsResetAndChangeAsHashes) {
    AddAlice(QStringLiteral("first-pw"));
    const TRef<IServerSession> alice = NewSession(40);
    ASSERT_TRUE(Succeeded(Login(alice, QStringLiteral("alice"), QStringLiteral("first-pw"))));
    alice->SetEnableSecurity(true);
    try {
        alice->GranteeResetPassword(SUserID, CryptPassword(QStringLiteral("x")));
        ADD_FAILURE() << "no error";
    } catch (const EAccessDenied& e) {
        EXPECT_EQ(e.Message().toStdString(), "Only members of Administrators group can reset password!");
    }
    const TRef<IServerSession> root = RootSession(41);
    const QString pwd = QStringLiteral("select PWD from SYS$GRANTEE where ID = '%1'").arg(SUserID);
    const QString before = Rows(pwd).value(0);
    try {
        root->GranteeChangePassword(SUserID, CryptPassword(QStringLiteral("second-pw")),
                                    CryptPassword(QStringLiteral("nope")));
        ADD_FAILURE() << "no error";
    } catch (const EServerError& e) {
        EXPECT_EQ(e.Message().toStdString(), "You can not change the pasword! Old password does not match!");
    }
    EXPECT_EQ(Rows(pwd).value(0), before);
    root->GranteeChangePassword(SUserID, CryptPassword(QStringLiteral("second-pw")),
                                CryptPassword(QStringLiteral("first-pw")));
    EXPECT_TRUE(VerifyPasswordHash(QStringLiteral("second-pw"), Rows(pwd).value(0)));
    EXPECT_TRUE(Succeeded(Login(NewSession(42), QStringLiteral("alice"), QStringLiteral("second-pw"))));
    EXPECT_THROW(root->GranteeResetPassword(QStringLiteral("F0000000000000000000000000000009"),
                                            CryptPassword(QStringLiteral("x"))),
                 EServerError);
}

TEST_F(GranteeServiceTest, TheOwnLanguageIsFreeAnotherNeedsTheChangeRight) {
    AddAlice();
    const TRef<IServerSession> alice = NewSession(50);
    ASSERT_TRUE(Succeeded(Login(alice, QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    alice->SetEnableSecurity(true);
    const TDateTime stamp = TServerSession::fGranteesChangedAt.load();
    alice->GranteeChangeLanguage(SUserID, QStringLiteral("de"));
    EXPECT_EQ(Rows(QStringLiteral("select LANG from SYS$GRANTEE where ID = '%1'").arg(SUserID)),
              QStringList{QStringLiteral("de")});
    EXPECT_EQ(TServerSession::fGranteesChangedAt.load(), stamp);
    EXPECT_THROW(alice->GranteeChangeLanguage(QStringLiteral("00000000000000000000000000000001"),
                                              QStringLiteral("de")),
                 EAccessDenied);
    EXPECT_EQ(Rows(QStringLiteral("select LANG from SYS$GRANTEE where NAME = 'root'")),
              QStringList{QString()});
    // An unknown id changes nothing and raises nothing.
    RootSession(51)->GranteeChangeLanguage(QStringLiteral("F0000000000000000000000000000009"),
                                           QStringLiteral("fr"));
}

TEST_F(LoggedUsersTest, OnlyLiveLoggedInSessionsAreListedWithTheirCounts) {
    AddAlice();
    const TRef<IServerSession> alice = NewSession(60);
    ASSERT_TRUE(Succeeded(Login(alice, QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    alice->SetIPAddress(QStringLiteral("10.0.0.7"));
    alice->IncBytesReceived((int64_t{1} << 32) + 5);
    alice->IncBytesSent(7);
    const TRef<IServerSession> idle = NewSession(61);
    ASSERT_TRUE(Succeeded(Login(idle, QStringLiteral("root"), SRootPassword)));
    idle->SetLastRequestAt(SessionNowUTC() - 1.0);
    const TRef<IServerSession> accepted = NewSession(62);

    const TRef<ILoggedUsers> users = alice->GetLoggedUsers();
    QStringList listed;
    for (int32_t i = 0; i < users->Count(); ++i)
        listed << QString::number(users->Get(i)->GetSID()) + u'|' + users->Get(i)->GetUserName();
    // The administrator's session that added alice (90) is listed too.
    EXPECT_EQ(listed.join(u',').toStdString(), "90|root,60|alice");
    ILoggedUserStatistics* entry = users->Get(1);
    EXPECT_EQ(entry->GetBytesReceived(), 5u);
    EXPECT_EQ(entry->GetBytesSent(), 7u);
    EXPECT_EQ(entry->GetIPAddress(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(entry->GetComputer(), QStringLiteral("pc1"));
    EXPECT_EQ(entry->GetApplicationType(), QStringLiteral("desktop"));
    EXPECT_EQ(entry->GetID(), SUserID);
    EXPECT_GT(entry->GetLastLoginAt(), 0);
}

TEST_F(LoggedUsersTest, AMessageToEveryoneSkipsTheSenderAndSessionEndsNeedAnAdministrator) {
    AddAlice();
    const TRef<IServerSession> alice = NewSession(70);
    ASSERT_TRUE(Succeeded(Login(alice, QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    alice->SetEnableSecurity(true);
    const TRef<IServerSession> root = RootSession(71);
    const TRef<TMessageRecorder> recorder = MakeRef<TMessageRecorder>();
    alice->Subscribe(recorder.get());
    root->Subscribe(recorder.get());
    const auto message = [](uint32_t AType) {
        return MakeRef<TServerMessage>(AType, QStringLiteral("m%1").arg(AType));
    };

    alice->PostServerMessage(-1, {}, {}, message(7).get(), false);
    EXPECT_EQ(recorder->Received().join(u',').toStdString(), "root:m7");
    EXPECT_THROW(alice->PostServerMessage(-1, {}, {}, message(ServerMessageSessionEnded).get(), false),
                 EServerError);
    EXPECT_THROW(alice->PostServerMessage(-1, {}, {}, message(8).get(), true), EServerError);
    root->PostServerMessage(-1, {}, {}, message(ServerMessageSessionEnded).get(), false);
    EXPECT_EQ(recorder->Received().join(u',').toStdString(), "alice:m100001,root:m7");
}

TEST_F(GranteeServiceTest, AUserWithoutRightsIsRefusedAndNothingChanges) {
    AddAlice();
    const TRef<IServerSession> alice = NewSession(55);
    ASSERT_TRUE(Succeeded(Login(alice, QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    alice->SetEnableSecurity(true);
    const TDateTime stamp = TServerSession::fGranteesChangedAt.load();
    // Reading is every user's: the set-up lets the group of all users read the built-in classes.
    EXPECT_NO_THROW(alice->GranteesRead());
    EXPECT_NO_THROW(alice->GranteeMembersRead(QStringLiteral("0000000000000000000000000000000A"), {}));
    const struct {
        const char* name;
        std::function<void()> call;
    } rows[] = {
        {"add",
         [&] { alice->GranteeAdd(SGroupID, QStringLiteral("g"), {}, {}, true, 2, {}, {}, {}, {}, 0); }},
        {"edit",
         [&] { alice->GranteeEdit(SUserID, QStringLiteral("x"), {}, {}, true, 1, {}, {}, {}, {}, 0); }},
        {"delete", [&] { alice->GranteeDelete(SUserID); }},
        {"join the administrators",
         [&] { alice->GranteeRelationAdd(SUserID, QStringLiteral("0000000000000000000000000000000A")); }},
        {"another's password",
         [&] {
             alice->GranteeChangePassword(QStringLiteral("00000000000000000000000000000001"),
                                          CryptPassword(QStringLiteral("a")), CryptPassword(SRootPassword));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(row.call(), EAccessDenied);
    }
    EXPECT_EQ(TServerSession::fGranteesChangedAt.load(), stamp);
    EXPECT_EQ(
        Rows(QStringLiteral("select NAME from SYS$GRANTEE where ID in ('%1', '%2')").arg(SUserID, SGroupID)),
        QStringList{QStringLiteral("alice")});
    EXPECT_EQ(
        Rows(QStringLiteral("select count(*) from SYS$GRANTEE_RELATION where GRANTEE = '%1'").arg(SUserID)),
        QStringList{QStringLiteral("2")});
}

TEST_F(GranteeServiceTest, RelationsAreAddedAndDeletedOnEveryReplicatingStorage) {
    AddAlice();
    const TRef<IServerSession> root = RootSession();
    const QString admins = QStringLiteral("0000000000000000000000000000000A");
    const QString count =
        QStringLiteral(
            "select count(*) from SYS$GRANTEE_RELATION where GRANTEE = '%1' and GRANTEE_PARENT = '%2'")
            .arg(SUserID, admins);
    root->GranteeRelationAdd(SUserID, admins);
    EXPECT_EQ(Rows(count), QStringList{QStringLiteral("1")});
    EXPECT_EQ(Rows(count, Replica().get()), QStringList{QStringLiteral("1")});
    EXPECT_EQ(RowTexts(root->GranteeMemberOfRead(SUserID, {}).get()).size(), 3);
    root->GranteeRelationDelete(SUserID, admins);
    EXPECT_EQ(Rows(count), QStringList{QStringLiteral("0")});
    EXPECT_EQ(Rows(count, Replica().get()), QStringList{QStringLiteral("0")});
}
