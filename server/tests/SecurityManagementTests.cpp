// Rights checks, rights on objects and their change-log entries on an embedded Firebird system
// storage: the access lists of a class and of its records decide a user's rights, the access rows
// decide whether a class or record may be read at all, and grant and revoke replace both.
#include "server/tests/SystemTablesTestSupport.h"

#include "server/services/Server.SecurityManagement.h"

#include <QRegularExpression>

namespace {

// The class ID and the record ID are both used as keys in SYS$ACL and SYS$GRANTEE_RIGHTS. No test
// stores a record under SRecordID; the checks work from the list and access rows that carry the
// ID.
const QString SOrdersID = QStringLiteral("0000000000000000000000000000A001");
const QString SRecordID = QStringLiteral("R000000000000000000000000000A001");
// Passed in place of a record ID when a right is asked on the class itself; the class list, stored
// under SOrdersID, then decides.
const QString SClassObject = QString::fromUtf16(SClassObjectID);

// Two separate mechanisms are set up here. Access lists in SYS$ACL name users and groups by name,
// such as "u1:c;staff:-c", and answer which rights are held. Rows in SYS$GRANTEE_RIGHTS tie a
// grantee's ID to an object's ID and answer whether it may be read. A test stores rows for one or
// both, opens sessions for a user with groups, and asks the session.
class SecurityManagementTest : public TSystemStorageTest {
protected:
    TTestServerClass* Orders = nullptr;

    // The base set-up has to run first, since the tables and classes are placed in the storage it
    // prepares. LOG$DEFAULT is added as a class too, because a grant or revoke writes its entry
    // there.
    void SetUp() override {
        TSystemStorageTest::SetUp();
        CreateRightsTables();
        Orders = AddClass(SOrdersID, QStringLiteral("ORDERS"), QStringLiteral("Order"));
        AddClass(QStringLiteral("0000000000000000000000000000A0FF"), QStringLiteral("LOG$DEFAULT"),
                 QStringLiteral("Log"));
    }

    // A null list writes no row, which is how a case says that the object has no list. An empty
    // string that is not null would be stored as a row with an empty list, a different state.
    void StoreAcl(const QString& id, const QString& acl) {
        if (acl.isNull()) return;
        Run(QStringLiteral("insert into SYS$ACL (ID, ACL) values ('%1', '%2')").arg(id, acl));
    }
    // The ID ties the row to a session: user "u2" matches 'U_u2' and group "staff" matches
    // 'G_staff'. The stored name is just the ID in lower case, 'u_u2', and so is not the session's
    // user name. Each call adds a grantee row, so a second call with the same grantee would add
    // that row again.
    void StoreAccess(const QString& grantee, const QString& id) {
        Run(QStringLiteral("insert into SYS$GRANTEE (ID, NAME) values ('%1', '%2')")
                .arg(grantee, grantee.toLower()));
        Run(QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('%1', '%2')")
                .arg(grantee, id));
    }
};

} // namespace

TEST_F(SecurityManagementTest, TheClassAndRecordListsDecideTheUsersRights) {
    // In a list, ";" separates entries, "," separates codes and a leading "-" denies. A denial
    // wins over a grant wherever the two come from: with "u1:c,w,-w" the user holds c but not w,
    // and with "u1:c;staff:-c" a u1 in staff does not hold c. Without a denial, grants from the
    // class list and the record list add up.
    struct TCase {
        const char* Name;
        QString ClassAcl, RecordAcl;
        QStringList Groups;
        const char* Right;
        bool Held;
    };
    const TCase cases[] = {
        {"own entry grants c", QStringLiteral("u1:c,w,-w"), QString(), {}, "c", true},
        {"own entry denies w it also grants", QStringLiteral("u1:c,w,-w"), QString(), {}, "w", false},
        {"a group's denial beats the user's grant",
         QStringLiteral("u1:c;staff:-c"),
         QString(),
         {"staff"},
         "c",
         false},
        {"a group's grant", QStringLiteral("staff:d"), QString(), {"staff"}, "d", true},
        {"group names are compared exactly", QStringLiteral("Staff:d"), QString(), {"staff"}, "d", false},
        {"an entry of a group the user is not in",
         QStringLiteral("staff:d"),
         QString(),
         {"other"},
         "d",
         false},
        {"a record list without the user keeps the class list",
         QStringLiteral("u1:d"),
         QStringLiteral("u2:c"),
         {},
         "d",
         true},
        {"a record list's denial removes the class list's grant",
         QStringLiteral("u1:d"),
         QStringLiteral("u1:-d"),
         {},
         "d",
         false},
        {"a record list adds to the class list",
         QStringLiteral("u1:c"),
         QStringLiteral("u1:d"),
         {},
         "d",
         true},
        {"a group's rights group stands for its codes",
         QStringLiteral("staff:Full"),
         QString(),
         {"staff"},
         "o",
         true},
        {"no stored list grants nothing", QString(), QString(), {}, "c", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one table and the same two IDs, so lists from the previous case must go
        // first or they would take part in this one.
        Run(QStringLiteral("delete from SYS$ACL"));
        StoreAcl(SOrdersID, c.ClassAcl);
        StoreAcl(SRecordID, c.RecordAcl);
        // The groups belong to the session, so each case needs its own. No grantee row is stored
        // for u1 or the groups; the lists match on names alone.
        const TRef<TTestSession> session = SessionOf(QStringLiteral("u1"), c.Groups);
        // The silent form returns the answer instead of raising. The class list is stored under
        // the class's ID and the record list under the record's ID, and a check on the record
        // takes both into account.
        EXPECT_EQ(session->CheckRightSilent(nullptr, Orders, SRecordID, QLatin1String(c.Right), false),
                  c.Held);
    }
}

TEST_F(SecurityManagementTest, AnEntryForAdminMeansFullWhateverItLists) {
    StoreAcl(SOrdersID, QStringLiteral("admin:c"));
    // The user named "admin" is in no group "admin", so no administrator: the entry decides.
    const TRef<TTestSession> session = SessionOf(QStringLiteral("admin"));
    EXPECT_FALSE(session->IsAdministrator());
    // The entry lists c alone, yet all five codes are held.
    for (const char* right : {"c", "w", "d", "m", "o"})
        EXPECT_TRUE(session->CheckRightSilent(nullptr, Orders, SClassObject, QLatin1String(right), false))
            << right;
    // The widening applies to the user the entry names: u1 has no entry in this list and gets
    // nothing, not even the c it lists.
    EXPECT_FALSE(SessionOf(QStringLiteral("u1"))
                     ->CheckRightSilent(nullptr, Orders, SClassObject, QStringLiteral("c"), false));
}

TEST_F(SecurityManagementTest, SwitchedOffOrAnAdministratorPassesWithoutAQuery) {
    // A class whose storage has no database behind it: any query on it would fail.
    const TRef<TStorage> nowhere = MakeRef<TStorage>(Storages.get());
    // The class is bound to the storage without a database, so a check that comes back without an
    // exception cannot have read a list from it.
    TTestServerClass* unreachable =
        AddClass(QStringLiteral("0000000000000000000000000000A002"), QStringLiteral("ELSEWHERE"),
                 QStringLiteral("Elsewhere"), nowhere.get());
    // The three ways past the checks are kept apart: the first session has the switch off and no
    // groups, the second has the switch on and the group "admin", and the third has the user name
    // alone.
    const struct {
        const char* Name;
        TRef<TTestSession> Session;
    } cases[] = {
        {"switch off", SessionOf(QStringLiteral("u1"), {}, false)},
        {"administrator by group", SessionOf(QStringLiteral("u1"), {QStringLiteral("admin")})},
        {"the root user", SessionOf(QStringLiteral("ROOT"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Even the undefined code "zz" passes, so the shortcut is taken before the code is looked
        // up.
        EXPECT_TRUE(
            c.Session->CheckRightSilent(nullptr, unreachable, SRecordID, QStringLiteral("zz"), false));
        EXPECT_NO_THROW(c.Session->CheckRight(nullptr, unreachable, SRecordID, QStringLiteral("c"), false));
        // An empty list of rights passes here, whereas for an ordinary user it is a refusal.
        EXPECT_NO_THROW(c.Session->CheckAnyRight(nullptr, unreachable, SRecordID, {}, false));
        EXPECT_NO_THROW(c.Session->CheckAccessRight(nullptr, unreachable, SRecordID));
        // The class is given by a name that does not exist; passing means that it was not looked
        // up either.
        EXPECT_NO_THROW(
            c.Session->CheckRight(nullptr, QStringLiteral("UNKNOWN"), SRecordID, QStringLiteral("c"), false));
    }
    // This is the counter-check: an ordinary user with the switch on does run into the storage and
    // fails. Without it, the passes above would not show that a query was avoided.
    EXPECT_THROW(SessionOf(QStringLiteral("u1"))
                     ->CheckRightSilent(nullptr, unreachable, SRecordID, QStringLiteral("c"), false),
                 Exception);
}

TEST_F(SecurityManagementTest, RefusalsSayWhatIsMissing) {
    // With w alone, "c" is a defined right that is not held and "zz" is no right at all, which
    // gives two different messages.
    StoreAcl(SOrdersID, QStringLiteral("u1:w"));
    const TRef<TTestSession> session = SessionOf(QStringLiteral("u1"));
    // The calls capture session by reference and run in the loop below, so the session must be
    // declared before the table and outlive it.
    const struct {
        const char* Name;
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {"a known right",
         [&] { session->CheckRight(nullptr, Orders, SRecordID, QStringLiteral("c"), false); },
         QStringLiteral("You do not have 'Create Order' right granted on Order")},
        {"an unknown right",
         [&] { session->CheckRight(nullptr, Orders, SRecordID, QStringLiteral("zz"), false); },
         QStringLiteral("Right 'zz' is not defined for Order")},
        {"several rights",
         [&] {
             // A defined code is shown by its caption and an undefined one as it stands, so c and
             // zz become "Create Order, zz".
             session->CheckAnyRight(nullptr, Orders, SRecordID, {QStringLiteral("c"), QStringLiteral("zz")},
                                    false);
         },
         QStringLiteral("You do not have 'Create Order, zz' right granted on Order")},
        {"an empty list of rights", [&] { session->CheckAnyRight(nullptr, Orders, SRecordID, {}, false); },
         QStringLiteral("You do not have '' right granted on Order")},
        {"access", [&] { session->CheckAccessRight(nullptr, Orders, SRecordID); },
         QStringLiteral("You do not have 'Access' right granted on Order")},
        {"an unknown class ID",
         [&] {
             // The last argument is true here, so unknown rights are ignored, and the call is
             // still refused: that leniency does not extend to an unknown class.
             session->CheckRight(nullptr, QStringLiteral("0000000000000000000000000000BEEF"), SRecordID,
                                 QStringLiteral("c"), true);
         },
         QStringLiteral("There is no data class with ID '0000000000000000000000000000BEEF'")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RaisedMessage<EAccessDenied>(c.Call), c.Message);
    }
    // An unknown right passes when unknown rights are ignored; a known one still decides.
    EXPECT_NO_THROW(session->CheckRight(nullptr, Orders, SRecordID, QStringLiteral("zz"), true));
    // This overload finds the class by its ID instead of taking the object.
    EXPECT_NO_THROW(session->CheckRight(nullptr, SOrdersID, SRecordID, QStringLiteral("w"), false));
    // One held right is enough: c is missing, w is held, and the call passes.
    EXPECT_NO_THROW(session->CheckAnyRight(nullptr, Orders, SRecordID,
                                           {QStringLiteral("c"), QStringLiteral("w")}, false));
}

TEST_F(SecurityManagementTest, AccessRowsOfTheUserOrAGroupOpenTheClassOrTheRecord) {
    // The staff group gets a row on the class and u2 gets one on the record. No one has both, so
    // each case shows which of the two objects was looked up.
    StoreAccess(QStringLiteral("G_staff"), SOrdersID);
    StoreAccess(QStringLiteral("U_u2"), SRecordID);
    const struct {
        const char* Name;
        QString User;
        QStringList Groups;
        bool RecordSecurity;
        bool Passes;
    } cases[] = {
        {"a group's row on the class", QStringLiteral("u1"), {QStringLiteral("staff")}, false, true},
        {"no row", QStringLiteral("u1"), {}, false, false},
        {"the class is checked when records have no lists", QStringLiteral("u2"), {}, false, false},
        {"the user's own row on the record", QStringLiteral("u2"), {}, true, true},
        {"a class row does not open a record", QStringLiteral("u1"), {QStringLiteral("staff")}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // This flag picks the object whose row counts: the class when false, the record when true.
        // For u2, whose row is on the record, the check fails with false and passes with true; for
        // staff it is the other way round. Orders is shared by the cases, so each one sets the
        // flag anew.
        Orders->Security = c.RecordSecurity;
        const TRef<TTestSession> session = SessionOf(c.User, c.Groups);
        if (c.Passes)
            EXPECT_NO_THROW(session->CheckAccessRight(nullptr, Orders, SRecordID));
        else
            EXPECT_THROW(session->CheckAccessRight(nullptr, Orders, SRecordID), EAccessDenied);
    }
}

TEST_F(SecurityManagementTest, GrantingTwiceLeavesOneRowOfEachAndLogsTheGrant) {
    // The code m is what lets u1 grant and revoke; it comes from the class list and covers the
    // record as well.
    StoreAcl(SOrdersID, QStringLiteral("u1:m"));
    Run(QStringLiteral("insert into SYS$GRANTEE (ID, NAME) values ('U_u1', 'u1')"));
    const TRef<TTestSession> session = SessionOf(QStringLiteral("u1"));
    for (int i = 0; i < 2; ++i)
        session->RightsOnObjectGrant(Orders, SRecordID, QStringLiteral("U_u1"), "u1:c,w;u2:c");
    // Column would return "U_u1,U_u1" if the second grant had added another access row.
    EXPECT_EQ(Column(QStringLiteral("select GRANTEE from SYS$GRANTEE_RIGHTS where ID = '%1'").arg(SRecordID)),
              QStringLiteral("U_u1"));
    EXPECT_EQ(Column(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SRecordID)),
              QStringLiteral("u1:c,w;u2:c"));
    // The answer is the user's own combined rights, not the stored text: m from the class list,
    // then c and w from u1's entry on the record. The entry for u2 has no part in it.
    EXPECT_EQ(session->RightsOnObjectRead(Orders, SRecordID), QStringLiteral("m,c,w"));

    // No order is asked for. The two grants are identical, so the checks on row 0 hold whichever
    // entry comes first.
    const TRef<IData> log =
        Run(QStringLiteral("select ID, ACTION, RCLS, RID, LABEL, RATTRS, USR from LOG$DEFAULT"));
    // An assertion that ends the test is needed here, because the lines below read rows 0 and 1.
    ASSERT_EQ(log->GetRecordsCount(), 2);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(V2Str(log->GetValue(0, 0))).hasMatch())
        << V2Str(log->GetValue(0, 0)).toStdString();
    // Identical grants still get log entries with IDs of their own.
    EXPECT_NE(V2Str(log->GetValue(0, 0)), V2Str(log->GetValue(1, 0)));
    EXPECT_EQ(V2Str(log->GetValue(0, 1)), QStringLiteral("G"));
    EXPECT_EQ(V2Str(log->GetValue(0, 2)), QStringLiteral("ORDERS"));
    EXPECT_EQ(V2Str(log->GetValue(0, 3)), SRecordID);
    EXPECT_EQ(V2Str(log->GetValue(0, 4)), QStringLiteral("Order"));
    EXPECT_TRUE(V2Str(log->GetValue(0, 5)).contains(QStringLiteral("Securty")));
    EXPECT_TRUE(V2Str(log->GetValue(0, 5)).contains(QStringLiteral("u1:c,w;u2:c")));
    EXPECT_EQ(V2Str(log->GetValue(0, 6)), QStringLiteral("u1"));

    // The list passed to a revoke is the complete new list, not the part to take away: u1's entry
    // disappears because "u2:c" does not contain it.
    session->RightsOnObjectRevoke(Orders, SRecordID, QStringLiteral("U_u1"), "u2:c");
    EXPECT_EQ(
        Column(QStringLiteral("select count(*) from SYS$GRANTEE_RIGHTS where ID = '%1'").arg(SRecordID)),
        QStringLiteral("0"));
    EXPECT_EQ(Column(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SRecordID)),
              QStringLiteral("u2:c"));
    // Entries may share the same time; sorting by ACTION next puts G before R, so the result is
    // "G,G,R" in that case too.
    EXPECT_EQ(Column(QStringLiteral("select ACTION from LOG$DEFAULT order by DAT, ACTION")),
              QStringLiteral("G,G,R"));
}

TEST_F(SecurityManagementTest, WithoutManageRightsNothingIsWritten) {
    // The list holds everything u1 needs for working with orders except m, so the refusal can come
    // from that one code.
    StoreAcl(SOrdersID, QStringLiteral("u1:c,w,d"));
    const TRef<TTestSession> session = SessionOf(QStringLiteral("u1"));
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] {
                  session->RightsOnObjectGrant(Orders, SRecordID, QStringLiteral("U_u1"), "u1:Full");
              }),
              QStringLiteral("You do not have 'Manage rights' right granted on Order"));
    // The object here is the class itself, so the demand for m holds for the class list as well as
    // for a record's list.
    EXPECT_THROW(session->RightsOnObjectRevoke(Orders, SOrdersID, QStringLiteral("U_u1"), "u1:Full"),
                 EAccessDenied);
    // All three tables a grant writes to are checked. The one list left is the class list stored
    // at the start, so no row for the record was added.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from SYS$GRANTEE_RIGHTS")), QStringLiteral("0"));
    EXPECT_EQ(Column(QStringLiteral("select ACL from SYS$ACL")), QStringLiteral("u1:c,w,d"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from LOG$DEFAULT")), QStringLiteral("0"));
}

TEST_F(SecurityManagementTest, ReadingRightsWithoutAnyListGivesNothingEvenToAnAdministrator) {
    const TRef<TTestSession> administrator = SessionOf(QStringLiteral("u9"), {QStringLiteral("admin")});
    // Being an administrator does not help while neither the class nor the record has a stored
    // list: the result is empty, not the maximum rights.
    EXPECT_EQ(administrator->RightsOnObjectRead(Orders, SRecordID), QString());
    StoreAcl(SOrdersID, QStringLiteral("u1:c"));
    // One stored list is enough to change the answer, although it names u1 and not u9: the
    // administrator now gets the class's maximum rights.
    EXPECT_EQ(administrator->RightsOnObjectRead(Orders, SRecordID),
              Orders->AvailableRights()->MaximumRights().ToString());
    // An ordinary user who is not named in the list gets an empty string, not an exception.
    EXPECT_EQ(SessionOf(QStringLiteral("u2"))->RightsOnObjectRead(Orders, SRecordID), QString());
}

TEST_F(SecurityManagementTest, AGrantReplacesTheListAndAFailedOneLeavesEverythingAsItWas) {
    StoreAcl(SOrdersID, QStringLiteral("u1:m"));
    Run(QStringLiteral("insert into SYS$GRANTEE (ID, NAME) values ('U_u1', 'u1')"));
    Run(QStringLiteral("insert into SYS$GRANTEE (ID, NAME) values ('U_u2', 'u2')"));
    const TRef<TTestSession> session = SessionOf(QStringLiteral("u1"));
    // This session is opened before any grant and used throughout. It must see each change at
    // once, so a check that kept an earlier list would fail the steps below.
    const TRef<TTestSession> u2 = SessionOf(QStringLiteral("u2"));

    // The class's own ID as object sets the class list, which a record's check sees as its parent.
    session->RightsOnObjectGrant(Orders, SOrdersID, QStringLiteral("U_u2"), "u1:m;u2:c");
    // The new class list repeats "u1:m" because it replaces the old one entirely; without that
    // entry u1 could not make the grants that follow.
    EXPECT_TRUE(u2->CheckRightSilent(nullptr, Orders, SRecordID, QStringLiteral("c"), false));
    // An empty record list builds no evaluator: the class list decides.
    session->RightsOnObjectGrant(Orders, SRecordID, QStringLiteral("U_u2"), "");
    // An empty list is stored as a row of its own; it does not remove the row.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from SYS$ACL where ID = '%1'").arg(SRecordID)),
              QStringLiteral("1"));
    EXPECT_TRUE(u2->CheckRightSilent(nullptr, Orders, SRecordID, QStringLiteral("c"), false));
    // A revoke for a grantee without an access row still replaces the list.
    session->RightsOnObjectRevoke(Orders, SRecordID, QStringLiteral("U_u1"), "u2:-c");
    // The class list still grants c to u2, but the record's "-c" now wins.
    EXPECT_FALSE(u2->CheckRightSilent(nullptr, Orders, SRecordID, QStringLiteral("c"), false));
    // The revoke named U_u1, so the access row that the earlier grant gave to U_u2 stays.
    EXPECT_EQ(Column(QStringLiteral("select GRANTEE from SYS$GRANTEE_RIGHTS where ID = '%1'").arg(SRecordID)),
              QStringLiteral("U_u2"));

    // A list the table cannot hold: every statement of the grant is rolled back, nothing is logged.
    const QString logged = Column(QStringLiteral("select count(*) from LOG$DEFAULT"));
    EXPECT_THROW(
        session->RightsOnObjectGrant(Orders, SRecordID, QStringLiteral("U_u1"), QByteArray(2000, 'c')),
        Exception);
    EXPECT_EQ(Column(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(SRecordID)),
              QStringLiteral("u2:-c"));
    // The failing grant was for U_u1. If its access row had survived the rollback, Column would
    // return a second grantee next to U_u2.
    EXPECT_EQ(Column(QStringLiteral("select GRANTEE from SYS$GRANTEE_RIGHTS where ID = '%1'").arg(SRecordID)),
              QStringLiteral("U_u2"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from LOG$DEFAULT")), logged);
}
