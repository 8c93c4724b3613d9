// The records service on an embedded Firebird system database: an add fills the system columns and
// gives the creator of a record of a class with record-level security full rights on it, reads
// select the class line's fields and filter by access, condition and sorting name only fields of
// the class, changes keep read marks and release locks when asked, and direct SQL needs "sql".
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Sorting.h"
#include "server/services/Server.LockService.h"
#include "server/storage/Server.Storage.DataDriver.h"

#include <algorithm>
#include <atomic>

namespace {

// The time that both the session clock and the lock service read through TestNow. It stands still
// until a test assigns it, and it counts in days, so adding 1.0 / 24 / 60 moves both clocks on by
// one minute.
std::atomic<TDateTime> gNow{0};
TDateTime TestNow() {
    return gNow.load();
}

// These are the IDs of the two classes, not of records. Rights and access lists are stored by ID
// for classes and records alike, so a test grants access to a whole class by passing one of these
// where it would otherwise pass a record's ID. Each is 32 characters, the full width of an ID
// column.
const QString SOrdersID = QStringLiteral("0000000000000000000000000000B001");
const QString SSecuredID = QStringLiteral("0000000000000000000000000000B002");

// Gives each test two classes with opposite flags. ORDERS is monitored and has no record-level
// security, so it serves the tests of system columns, read marks, locks and conditions. SECURED
// has record-level security and is not monitored, so it serves the tests of grants, access lists
// and filtering. Tests that need another shape of class add their own and must call CreateTable
// themselves before storing records in it.
class RecordsServiceTest : public TRecordsTest {
protected:
    TRecordClass* Orders = nullptr;
    TRecordClass* Secured = nullptr;
    // The same object the server is given in SetUp, kept here so that a test can ask IsLocked
    // directly instead of inferring a lock from a refused change.
    TRef<TLockService> Locks;

    // The clock is installed before the base set-up runs, so that whatever asks it for the time
    // there already gets the fixed one. The lock service and the classes come after, as they need
    // the Server that the base creates.
    void SetUp() override {
        gNow = EncodeDateTime(2026, 3, 1, 12);
        SetSessionClock(&TestNow);
        TRecordsTest::SetUp();
        Locks = MakeRef<TLockService>(Server.get(), nullptr, &TestNow);
        Server->LockService = Locks.get();
        Orders = AddRecordClass(SOrdersID, QStringLiteral("ORDERS"));
        Orders->AddField(QStringLiteral("NAME"), dtVarString, 40);
        // A calculated field, there to be left out: the select list test expects no TOTAL even in
        // a class derived from this one.
        Orders->AddField(QStringLiteral("TOTAL"), dtInteger, 0, TDataClassField::Kind::Calculated);
        // Because of this flag an add or an edit also writes a read mark, which the tests look up
        // in the table ORDERS$A.
        Orders->Monitored = true;
        CreateTable(Orders);
        Secured = AddRecordClass(SSecuredID, QStringLiteral("SECURED"));
        Secured->AddField(QStringLiteral("NAME"), dtVarString, 40);
        // With this flag an add also stores the creator's rights, reads are filtered record by
        // record, and the tables read carry an ACL column.
        Secured->Security = true;
        CreateTable(Secured);
    }
    // Undoes SetUp while Server still exists, hence the base's TearDown last. The clock is set
    // through a free function and not through the fixture, so without the reset TestNow would stay
    // installed after the test.
    void TearDown() override {
        SetSessionClock(nullptr);
        Server->LockService = nullptr;
        TRecordsTest::TearDown();
    }

    // Makes a new service bound to the given session. Tests that call it pass their own
    // transaction, whereas calls made on a session itself mostly pass null for it.
    TRef<TDataService> Service(IServerSession* session) {
        return MakeRef<TDataService>(Server.get(), session);
    }
    // Builds a new list on each call, so that nothing an add puts into one list can show up in
    // another. With no values the result is an empty list and not null. The temporary list lives
    // until the end of the full statement, which is why callers can write Attributes(...).get()
    // inside a call.
    TRef<TParameters> Attributes(std::initializer_list<std::pair<const char*, TVariant>> values = {}) {
        TRef<TParameters> list = MakeRef<TParameters>();
        for (const auto& [name, value] : values)
            list->Add(QLatin1String(name), value);
        return list;
    }
    // The IDs of a table's records in its order, joined by ",".
    static QString IDsInOrder(IData& ATable) {
        // Keeps the order of the rows and any duplicates, unlike IDs, which sorts. It is the one
        // to use where the order itself is checked.
        QStringList ids;
        // ID columns have a fixed width and come back padded with blanks, \"S1\" with 30 of them,
        // so the value is trimmed before it is compared.
        for (int32_t r = 0; r < ATable.GetRecordsCount(); ++r)
            ids.append(V2Str(ATable.GetValueByName(r, QStringLiteral("ID"))).trimmed());
        return ids.join(u',');
    }
    // Every record's values by its key, each value with its type.
    static void RecordTexts(IData& ATable, QMap<QString, QString>& ARows) {
        // Adds to the map it is given instead of starting afresh, so that the tables of one read,
        // or the batches a sink receives, can be gathered by calling it repeatedly.
        for (int32_t r = 0; r < ATable.GetRecordsCount(); ++r) {
            QStringList values;
            for (int32_t f = 0; f < ATable.GetFieldsCount(); ++f) {
                const TVariant v = ATable.GetValue(r, f);
                // The type number goes in beside the text so that a null and an empty text do not
                // compare equal. A record without an access list ends in \"ACL=0:\", while one
                // with a list ends in the list's text, such as \":staff:Full\".
                values.append(ATable.GetFields().at(f) + u'=' + QString::number(v.VType()) + u':' + V2Str(v));
            }
            // The map is sorted by key, so two reads compare equal whatever order their rows came
            // in. A key that comes again replaces its entry, so a record returned twice shows up
            // in the text from IDs and not here.
            ARows.insert(V2Str(ATable.GetValueByName(r, QStringLiteral("ID"))).trimmed(), values.join(u'|'));
        }
    }
    // The records the read returns, their IDs joined by ",".
    static QString IDs(const TDataArray& tables) {
        // Sorting makes reads without a sorting comparable. Duplicates stay in, so a record
        // returned twice gives \"S1,S1\" and fails the comparison. A null table counts as one
        // without rows.
        QStringList ids;
        for (const TRef<IData>& t : tables)
            for (int32_t r = 0; t && r < t->GetRecordsCount(); ++r)
                ids.append(V2Str(t->GetValueByName(r, QStringLiteral("ID"))).trimmed());
        ids.sort();
        return ids.join(u',');
    }
};

} // namespace

// Nothing but the ID is given, so each value read back was filled in by the service from the
// session, the class or the clock. A second add then shows which of these the caller may set.
TEST_F(RecordsServiceTest, AnEmptyAddFillsTheSystemColumnsAndTheChangeLogListsThem) {
    const TRef<TTestSession> anna = SessionOf(QStringLiteral("anna"), {}, false);
    const TRef<TParameters> attributes = Attributes();
    const TRef<TLogAttributes> log = MakeRef<TLogAttributes>();
    anna->RecordAdd(nullptr, Orders, QStringLiteral("R1"), attributes.get(), log.get());
    // The columns are joined in SQL, so the padding of the fixed-width ones stays visible: \"R1\"
    // is followed by 30 blanks. CLS holds the class's name and not its ID, VER starts as the
    // record's own ID, and VERC is the creator.
    EXPECT_EQ(Column(QStringLiteral(
                  "select ID || '|' || OUSR || '|' || CUSR || '|' || CLS || '|' || STATUS || '|' || "
                  "VER || '|' || VERC || '|' || MAJOR || '|' || MINOR from ORDERS")),
              QStringLiteral("R1                              |U_anna                          |"
                             "U_anna                          |ORDERS                          |0|"
                             "R1                              |U_anna                          |1|1"));
    // The times are compared with each other inside the database, which avoids depending on how a
    // timestamp is written as text.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from ORDERS where CDAT = VERD and CDAT is not null")),
              QStringLiteral("1"));
    // Neither columns the root class lacks nor the edit's own are filled.
    EXPECT_FALSE(attributes->Exists(QStringLiteral("MDAT")));
    // The log must list the columns the service filled in by itself, although the caller passed no
    // attributes at all.
    for (const char* name :
         {"ID", "OUSR", "CUSR", "CDAT", "CLS", "STATUS", "VER", "VERC", "VERD", "MAJOR", "MINOR"})
        EXPECT_TRUE(log->Get(QString::fromLatin1(name))) << name;
    // The class monitors access: the creator's read mark.
    EXPECT_EQ(Column(QStringLiteral("select ACSUSR from ORDERS$A where ID = 'R1'")),
              QStringLiteral("U_anna"));

    // The name is in lower case on purpose: it must still be taken as the column OUSR. A given
    // owner is kept, while CUSR remains the user of the session.
    const TRef<TParameters> own = Attributes({{"ousr", QStringLiteral("U_other")}});
    // The change log is optional, and null is passed for it here.
    anna->RecordAdd(nullptr, Orders, QStringLiteral("R2"), own.get(), nullptr);
    // OUSR keeps its padding because it stands inside the joined text. The blanks after CUSR, at
    // the end, are gone from what Column returns.
    EXPECT_EQ(Column(QStringLiteral("select OUSR || '/' || CUSR from ORDERS where ID = 'R2'")),
              QStringLiteral("U_other                         /U_anna"));
}

// The creator gets a row in SYS$GRANTEE_RIGHTS and an entry in SYS$ACL, while a record added by
// the root administrator gets neither. Other tests rely on the second half: they add their records
// as root so that their own grants are the only ones.
TEST_F(RecordsServiceTest, TheCreatorOfASecuredRecordGetsFullRightsTheRootAdministratorNone) {
    const struct {
        const char* Name;
        QString User;
        QString Rights, Acl;
    } cases[] = {
        {"a user", QStringLiteral("anna"), QStringLiteral("U_anna"), QStringLiteral("anna:Full")},
        {"the root administrator", QStringLiteral("root"), QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared before each case, so that a row left by the case before cannot pass for one of
        // this case.
        Run(QStringLiteral("delete from SYS$GRANTEE_RIGHTS"));
        Run(QStringLiteral("delete from SYS$ACL"));
        // STARTING WITH takes the underscore literally, where LIKE would read it as a wildcard.
        // Grantees whose ID begins otherwise are kept.
        Run(QStringLiteral("delete from SYS$GRANTEE where ID starting with 'U_'"));
        // The built-in administrator is a row of the set-up.
        if (c.User != QLatin1String(RootUserName)) AddGrantee(QStringLiteral("U_") + c.User, c.User);
        // Gives S_anna and S_root, so the two cases never meet on one key in SECURED, which is not
        // cleared between them.
        const QString id = QStringLiteral("S_") + c.User;
        Service(SessionOf(c.User, {}, false).get())->RecordAdd(Tx().get(), Secured, id, Attributes().get());
        EXPECT_EQ(Column(QStringLiteral("select count(*) from SECURED where ID = '%1'").arg(id)),
                  QStringLiteral("1"));
        // The first query finds the grantee's ID, U_anna, and the second the list written with the
        // user's name, anna:Full. For root both find no row, which reads as empty text.
        EXPECT_EQ(Column(QStringLiteral("select GRANTEE from SYS$GRANTEE_RIGHTS where ID = '%1'").arg(id)),
                  c.Rights);
        EXPECT_EQ(Column(QStringLiteral("select ACL from SYS$ACL where ID = '%1'").arg(id)), c.Acl);
    }
}

// The record and the rights of its creator are stored as one unit. If the rights cannot be stored,
// the record must not stay behind, as it would be one its own creator has no access to.
TEST_F(RecordsServiceTest, AFailingGrantTakesTheAddBack) {
    // The access list of so long a name does not fit its column.
    const QString longName = QString(1100, u'n');
    // Held in a variable, unlike the Tx().get() of other tests, because its state is examined
    // after the call has thrown.
    const TRef<ITransaction> transaction = Tx();
    EXPECT_THROW(Service(SessionOf(longName, {}, false).get())
                     ->RecordAdd(transaction.get(), Secured, QStringLiteral("S1"), Attributes().get()),
                 Exception);
    // The service has ended the transaction it was handed, so the counts that follow look at what
    // was really kept and not at pending work.
    EXPECT_FALSE(transaction->InTransaction());
    EXPECT_EQ(Column(QStringLiteral("select count(*) from SECURED")), QStringLiteral("0"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from SYS$GRANTEE_RIGHTS where ID = 'S1'")),
              QStringLiteral("0"));
}

TEST_F(RecordsServiceTest, TheSelectListRunsFromTheBaseClassAndLeavesCalculatedFieldsOut) {
    // A class derived from ORDERS, so its list must hold the root class's columns, then NAME from
    // ORDERS, then its own fields.
    TRecordClass* special =
        AddRecordClass(QStringLiteral("0000000000000000000000000000B003"), QStringLiteral("SPECIAL"), Orders);
    special->AddField(QStringLiteral("EXTRA"), dtVarString, 20);
    special->AddField(QStringLiteral("SUM2"), dtInteger, 0, TDataClassField::Kind::Calculated);
    // A look-up field, marked below as a system one. It must stay in the list, in contrast to the
    // two calculated fields, TOTAL inherited and SUM2 its own.
    TClassField* owner =
        special->AddField(QStringLiteral("OWNER"), dtFixString, 32, TDataClassField::Kind::LookUp);
    owner->SetAttributesFlags(owner->AttributesFlags() | TClassFieldAttributeBit::faSystem);
    TQuerySelects selects;
    TDataService::RecordsRead_ProcessSelect(selects, special);
    QStringList names;
    // A field whose alias differs from its name would get a \"!\". The expected text has none, so
    // the one comparison checks order, content and aliases together.
    for (const TQuerySelect& s : selects)
        names.append(s.FieldName + (s.FieldName == s.FieldAlias ? QString() : QStringLiteral("!")));
    EXPECT_EQ(names.join(u','),
              QStringLiteral("ID,CLS,OUSR,CUSR,MUSR,VER,VERC,CDAT,MDAT,VERD,STATUS,MAJOR,MINOR,"
                             "NAME,EXTRA,OWNER"));

    CreateTable(special);
    // Writes one inherited and one own field and reads both back, which shows that the select list
    // fits the table that was really created.
    Service(RootSession.get())
        ->RecordAdd(Tx().get(), special, QStringLiteral("P1"),
                    Attributes({{"NAME", QStringLiteral("first")}, {"EXTRA", QStringLiteral("x")}}).get());
    const TRef<IData> row =
        Service(RootSession.get())->RecordRead(Tx().get(), special, nullptr, QStringLiteral("P1"));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("EXTRA"))), QStringLiteral("x"));
    EXPECT_EQ(V2Str(row->GetValueByName(0, QStringLiteral("NAME"))), QStringLiteral("first"));
    // ACL is read only for classes with record-level security, which neither this class nor its
    // base has.
    EXPECT_FALSE(row->GetFields().contains(QStringLiteral("ACL")));
}

// The last argument of RecordsRead asks for the access check. For an ordinary user it must make no
// difference, since leaving it off would otherwise return records the user has no right to see.
TEST_F(RecordsServiceTest, ReadsAreFilteredByAccessEvenWhenTheCallerAsksForNoCheck) {
    AddGrantee(QStringLiteral("U_anna"), QStringLiteral("anna"));
    AddGrantee(QStringLiteral("G_staff"), QStringLiteral("staff"), 2);
    AddMember(QStringLiteral("U_anna"), QStringLiteral("G_staff"));
    // Access to the class itself. Without it a read is refused outright, as for carl at the end,
    // before the rights on single records matter.
    GrantAccess(QStringLiteral("G_staff"), SSecuredID);
    const TRef<TDataService> root = Service(RootSession.get());
    // Root's adds store no rights, so the grants below decide alone who sees what. S2 gets none
    // and must stay hidden from anna.
    for (const char* id : {"S1", "S2", "S3"})
        root->RecordAdd(Tx().get(), Secured, QLatin1String(id), Attributes().get());
    GrantAccess(QStringLiteral("G_staff"), QStringLiteral("S1"));
    GrantAccess(QStringLiteral("U_anna"), QStringLiteral("S3"));
    // Both ways at once: the user's own row and the group's give the record once.
    GrantAccess(QStringLiteral("G_staff"), QStringLiteral("S3"));
    // The list is what the ACL column shows; it is not what lets the record through. S3 has grants
    // and no list, and is returned all the same.
    StoreAcl(QStringLiteral("S1"), QStringLiteral("staff:Full"));

    const struct {
        const char* Name;
        TRef<TTestSession> Session;
        bool Check;
        const char* Expected;
    } cases[] = {
        {"a user without the check", SessionOf(QStringLiteral("anna"), {QStringLiteral("staff")}), false,
         "S1,S3"},
        {"a user with the check", SessionOf(QStringLiteral("anna"), {QStringLiteral("staff")}), true,
         "S1,S3"},
        {"an administrator without the check", SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")}),
         false, "S1,S2,S3"},
        // An administrator passes every access check: asking for it hides nothing.
        {"an administrator with the check", SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")}), true,
         "S1,S2,S3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDataArray tables =
            c.Session->RecordsRead(nullptr, Secured, nullptr, false, nullptr, nullptr, 0, c.Check);
        EXPECT_EQ(IDs(tables), QLatin1String(c.Expected));
        // Stops here if there is no table, because the lines below use the first one.
        ASSERT_FALSE(tables.empty());
        EXPECT_TRUE(tables.front()->GetFields().contains(QStringLiteral("ACL")));
        // Find gives the row's position and a negative number if there is none, so the row must
        // exist before its ACL is read.
        const int32_t s1 = tables.front()->Find(QStringLiteral("ID"), QStringLiteral("S1"));
        ASSERT_GE(s1, 0);
        EXPECT_EQ(V2Str(tables.front()->GetValueByName(s1, QStringLiteral("ACL"))),
                  QStringLiteral("staff:Full"));
    }
    // Without access to the class nothing is read.
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] {
                  SessionOf(QStringLiteral("carl"))
                      ->RecordsRead(nullptr, Secured, nullptr, false, nullptr, nullptr, 0, false);
              }),
              QStringLiteral("You do not have 'Access' right granted on secured"));
}

// A whole-class read matches its rows against the keys the user may see as they arrive, or, once
// a read has counted the class's rows, joins the rows of a user who may see fewer than half of
// them; a read that a condition or a limit narrows looks each row's access up: all give each
// record the user may see once, through the user's own access row, a group's, or both, and none of
// the others; sorted, in its order, and through a sink as a streamed answer takes them. The
// unsorted reads are compared as sets: a read without a sorting has no order.
TEST_F(RecordsServiceTest, NarrowedAndWholeReadsFilterTheSameRecords) {
    for (const auto& [id, name] : {std::pair("U_anna", "anna"), std::pair("U_bert", "bert"),
                                   std::pair("U_carl", "carl"), std::pair("U_dora", "dora"),
                                   std::pair("U_erik", "erik"), std::pair("U_fred", "fred")})
        AddGrantee(QLatin1String(id), QLatin1String(name));
    AddGrantee(QStringLiteral("G_staff"), QStringLiteral("staff"), 2);
    AddGrantee(QStringLiteral("G_sales"), QStringLiteral("sales"), 2);
    AddGrantee(QStringLiteral("G_readers"), QStringLiteral("readers"), 2);
    for (const auto& [user, group] : {std::pair("U_anna", "G_staff"), std::pair("U_bert", "G_staff"),
                                      std::pair("U_bert", "G_sales"), std::pair("U_dora", "G_sales"),
                                      std::pair("U_fred", "G_readers")})
        AddMember(QLatin1String(user), QLatin1String(group));
    // Access to the class for all six users: anna, bert, dora and fred through their groups, carl
    // and erik directly. erik has the class and no record, so his reads must come back empty
    // instead of being refused.
    for (const char* grantee : {"G_staff", "G_sales", "U_carl", "U_erik", "G_readers"})
        GrantAccess(QLatin1String(grantee), SSecuredID);
    const TRef<TDataService> root = Service(RootSession.get());
    // Each record gets a name, so that the condition \"NAME is not null\" holds for all of them
    // and \"name of S3\" for exactly one.
    for (const char* id : {"S1", "S2", "S3", "S4", "S5", "S6"})
        root->RecordAdd(Tx().get(), Secured, QLatin1String(id),
                        Attributes({{"NAME", QStringLiteral("name of ") + QLatin1String(id)}}).get());
    // S1 by group, S2 directly, S3 both ways, S4 by another group, S5 to carl alone, S6 to nobody.
    for (const auto& [grantee, id] :
         {std::pair("G_staff", "S1"), std::pair("U_anna", "S2"), std::pair("U_anna", "S3"),
          std::pair("G_staff", "S3"), std::pair("G_sales", "S4"), std::pair("U_carl", "S5")})
        GrantAccess(QLatin1String(grantee), QLatin1String(id));
    // Every record to a group.
    for (const char* id : {"S1", "S2", "S3", "S4", "S5", "S6"})
        GrantAccess(QStringLiteral("G_readers"), QLatin1String(id));

    // Leaves out no record, but makes the read one with a condition. Its result must therefore
    // equal that of the read without one, although the rows are filtered in another way.
    const TRef<TCondition> everyName = MakeRef<TCondition>();
    everyName->Where(QStringLiteral("NAME"), coIsNotNull, TVariant());
    const TRef<TCondition> third = MakeRef<TCondition>();
    third->Where(QStringLiteral("NAME"), coEqual, TVariant(QStringLiteral("name of S3")));
    // Visible must list the IDs in ascending order: it is compared with the sorted text of IDs,
    // and reversed below to give the expected descending order. Of six records anna and bert see
    // three, exactly half, carl and dora one, erik none and fred all, so the users fall on both
    // sides of the \"fewer than half\" line.
    const struct {
        const char* Name;
        TRef<TTestSession> Session;
        const char* Visible;
        const char* Third;
    } users[] = {
        {"a member of one group with rows of its own",
         SessionOf(QStringLiteral("anna"), {QStringLiteral("staff")}), "S1,S2,S3", "S3"},
        {"a member of two groups",
         SessionOf(QStringLiteral("bert"), {QStringLiteral("staff"), QStringLiteral("sales")}), "S1,S3,S4",
         "S3"},
        {"a user in no group", SessionOf(QStringLiteral("carl")), "S5", ""},
        {"a member of a group without the third record",
         SessionOf(QStringLiteral("dora"), {QStringLiteral("sales")}), "S4", ""},
        {"a user who may see none", SessionOf(QStringLiteral("erik")), "", ""},
        {"a member of a group that may see all",
         SessionOf(QStringLiteral("fred"), {QStringLiteral("readers")}), "S1,S2,S3,S4,S5,S6", "S3"},
    };
    for (const auto& u : users) {
        SCOPED_TRACE(u.Name);
        // Returns the sorted IDs of one read by this user, with the access check asked for. A
        // limit of 0 means no limit.
        const auto read = [&](ICondition* condition, int32_t limit) {
            return IDs(
                u.Session->RecordsRead(nullptr, Secured, nullptr, false, condition, nullptr, limit, true));
        };
        EXPECT_EQ(read(nullptr, 0), QLatin1String(u.Visible));
        EXPECT_EQ(read(everyName.get(), 0), QLatin1String(u.Visible));
        // The limit is above the six records there are, so it cuts nothing off, yet the read
        // counts as narrowed.
        EXPECT_EQ(read(nullptr, 10), QLatin1String(u.Visible));
        // Condition and access both apply. carl, dora and erik may not see S3, so they get nothing
        // even though a record matches.
        EXPECT_EQ(read(third.get(), 0), QLatin1String(u.Third));

        // Splitting an empty text would give one empty part. Skipping it leaves erik an empty
        // list, which joins back to the empty text expected.
        QStringList visible = QString::fromLatin1(u.Visible).split(u',', Qt::SkipEmptyParts);
        std::reverse(visible.begin(), visible.end());
        const TRef<TSorting> descending = MakeRef<TSorting>();
        descending->Add(QStringLiteral("ID"), QStringLiteral("desc"));
        const TDataArray sorted =
            u.Session->RecordsRead(nullptr, Secured, nullptr, false, nullptr, descending.get(), 0, true);
        ASSERT_EQ(sorted.size(), 1u);
        // Uses the order-keeping helper, since IDs would sort the rows again and hide a wrong
        // order.
        EXPECT_EQ(IDsInOrder(*sorted.front()), visible.join(u','));

        class TCollecting : public TRowSink {
        public:
            void Begin(IData&) override { fBegun = true; }
            // Batches are appended as they arrive, so the comparison below covers the order across
            // batches as well as within each.
            void Rows(IData& ABatch) override { Taken += IDsInOrder(ABatch).split(u',', Qt::SkipEmptyParts); }
            QStringList Taken;
        } sink;
        {
            // RecordsRead has no parameter for a sink; it takes the one in force while this object
            // lives. The block ends the scope right after the read, so that the next user's reads
            // return tables again, and before the sink itself is gone.
            const TRowSinkScope scope(&sink);
            u.Session->RecordsRead(nullptr, Secured, nullptr, false, nullptr, descending.get(), 0, true);
        }
        EXPECT_EQ(sink.Taken.join(u','), visible.join(u','));
    }
}

// Each record a whole-class read keeps carries its own access list, or none when it has no list
// row, value for value as the narrowed read (which looks each row's list up) gives it: for a user
// who sees none, some through the own rows, a group's or both, and all; for a class whose records
// have no list row; read as a table and through a sink; with the lists read once beside the rows,
// and, once they outnumber the class's rows by more than twice, through the join again.
TEST_F(RecordsServiceTest, AWholeReadGivesEachRecordItsOwnAccessList) {
    // A second class with record-level security whose records never get a list. It shows that a
    // record without one carries none, and not one that belongs to another record.
    TRecordClass* notes = AddRecordClass(QStringLiteral("0000000000000000000000000000B003"), QStringLiteral("NOTES"));
    notes->AddField(QStringLiteral("NAME"), dtVarString, 40);
    notes->Security = true;
    CreateTable(notes);
    for (const auto& [id, name] : {std::pair("U_anna", "anna"), std::pair("U_carl", "carl"),
                                   std::pair("U_erik", "erik"), std::pair("U_fred", "fred")})
        AddGrantee(QLatin1String(id), QLatin1String(name));
    AddGrantee(QStringLiteral("G_staff"), QStringLiteral("staff"), 2);
    AddGrantee(QStringLiteral("G_readers"), QStringLiteral("readers"), 2);
    AddMember(QStringLiteral("U_anna"), QStringLiteral("G_staff"));
    AddMember(QStringLiteral("U_fred"), QStringLiteral("G_readers"));
    const TRef<TDataService> root = Service(RootSession.get());
    for (TRecordClass* c : {Secured, notes}) {
        for (const char* grantee : {"G_staff", "U_carl", "U_erik", "G_readers"})
            GrantAccess(QLatin1String(grantee), c->GetID());
        for (const char* id : {"1", "2", "3", "4"}) {
            // The key is the first letter of the class's name and a digit: S1 to S4 for SECURED,
            // N1 to N4 for NOTES. The keys of both classes stay apart in the tables of rights and
            // lists, which they share.
            const QString key = c->GetName().left(1) + QLatin1String(id);
            root->RecordAdd(Tx().get(), c, key, Attributes({{"NAME", QStringLiteral("name of ") + key}}).get());
            // The group sees each record, which gives fred the case in which nothing is filtered
            // out.
            GrantAccess(QStringLiteral("G_readers"), key);
        }
    }
    // S1 by group, S2 own, S3 both ways, S4 to the readers alone; N2 own, N3 by group.
    for (const auto& [grantee, id] : {std::pair("G_staff", "S1"), std::pair("U_anna", "S2"),
                                      std::pair("U_anna", "S3"), std::pair("G_staff", "S3"),
                                      std::pair("U_anna", "N2"), std::pair("G_staff", "N3"),
                                      std::pair("U_carl", "S4")})
        GrantAccess(QLatin1String(grantee), QLatin1String(id));
    // Lists of the secured records but S4, of the class, and of an object of no class read here.
    const QHash<QString, QString> lists{{QStringLiteral("S1"), QStringLiteral("staff:Full")},
                                        {QStringLiteral("S2"), QStringLiteral("anna:Read")},
                                        {QStringLiteral("S3"), QStringLiteral("anna:Full;staff:Read")}};
    for (auto l = lists.begin(); l != lists.end(); ++l)
        StoreAcl(l.key(), l.value());
    // Rows in the same table of lists that belong to no record of either class. A read that goes
    // through that table on its own meets them and must attach them to nothing.
    StoreAcl(SSecuredID, QStringLiteral("staff:Access"));
    StoreAcl(QStringLiteral("X1"), QStringLiteral("carl:Full"));

    const auto records = [](const TDataArray& tables) {
        QMap<QString, QString> rows;
        for (const TRef<IData>& t : tables)
            if (t) RecordTexts(*t, rows);
        return rows;
    };
    // Holds for each record, so the narrowed read covers the same records as the whole one and can
    // serve as the reference.
    const TRef<TCondition> everyName = MakeRef<TCondition>();
    everyName->Where(QStringLiteral("NAME"), coIsNotNull, TVariant());
    // Expected IDs in ascending order, as the keys of the map come out sorted.
    const struct {
        const char* Name;
        TRef<TTestSession> Session;
        const char* Secured;
        const char* Notes;
    } users[] = {
        {"own rows, a group's and both", SessionOf(QStringLiteral("anna"), {QStringLiteral("staff")}), "S1,S2,S3",
         "N2,N3"},
        {"own rows alone, one without a list", SessionOf(QStringLiteral("carl")), "S4", ""},
        {"none", SessionOf(QStringLiteral("erik")), "", ""},
        {"all through a group", SessionOf(QStringLiteral("fred"), {QStringLiteral("readers")}), "S1,S2,S3,S4",
         "N1,N2,N3,N4"},
    };
    // Runs the same comparisons at each stage, while the number of stored lists changes between
    // the calls. The narrowed read is first checked against the expected IDs and lists, then the
    // whole reads are checked against it.
    const auto check = [&](const char* AStage) {
        for (const auto& u : users) {
            for (TRecordClass* c : {Secured, notes}) {
                SCOPED_TRACE(std::string(AStage) + ", " + u.Name + ", " + c->GetName().toStdString());
                // The reference for this user and class. As it is compared value for value, a list
                // attached to the wrong record shows up even when the set of records is right.
                const QMap<QString, QString> narrowed = records(
                    u.Session->RecordsRead(nullptr, c, nullptr, false, everyName.get(), nullptr, 0, true));
                EXPECT_EQ(QStringList(narrowed.keys()).join(u','), QLatin1String(c == Secured ? u.Secured : u.Notes));
                for (auto r = narrowed.begin(); r != narrowed.end(); ++r) {
                    // Gives empty text for S4 and for all the notes, which have no list. ACL is
                    // the last field, so the record's text must then end in \"|ACL=0:\"; for S3 it
                    // must end in \":anna:Full;staff:Read\".
                    const QString list = lists.value(r.key());
                    EXPECT_TRUE(r.value().endsWith(list.isEmpty() ? QStringLiteral("|ACL=0:") : u':' + list))
                        << r.value().toStdString();
                }
                // Twice: the first read counts the class's rows and the lists.
                for (int round = 0; round < 2; ++round)
                    EXPECT_EQ(records(u.Session->RecordsRead(nullptr, c, nullptr, false, nullptr, nullptr, 0, true)),
                              narrowed);
                class TCollecting : public TRowSink {
                public:
                    void Begin(IData&) override {}
                    void Rows(IData& ABatch) override { RecordTexts(ABatch, Taken); }
                    QMap<QString, QString> Taken;
                } sink;
                {
                    // The same whole read once more, with its rows going to the sink. The scope
                    // ends before the next pass of the loop, whose reads need their tables
                    // returned.
                    const TRowSinkScope scope(&sink);
                    u.Session->RecordsRead(nullptr, c, nullptr, false, nullptr, nullptr, 0, true);
                }
                EXPECT_EQ(sink.Taken, narrowed);
            }
        }
    };
    TLogSettings& settings = LogSettings();
    // Raises the level so that the statements are logged, as this test tells one way of reading
    // from the other by its SQL. exchange returns the old level, and the guard puts it back even
    // when a failed assertion leaves the test early.
    const TLogLevels saved = settings.fLogLevel.exchange(TLogLevels{llError, llOperation, llInfo});
    const TScopeGuard restore([&] { settings.fLogLevel = saved; });
    // The log also holds what was written earlier, so only the text from this length on is
    // searched.
    const qsizetype before = DefaultLogText().size();
    check("the lists read apart");
    const QString listsRead = QStringLiteral("select ID, ACL from SYS$ACL");
    // The results are the same either way, so this statement in the log is the proof that the
    // lists were read on their own during the first stage.
    EXPECT_TRUE(DefaultLogText().mid(before).contains(listsRead));

    // Many more lists than records: the read stops and joins them.
    for (int i = 0; i < 40; ++i)
        StoreAcl(QStringLiteral("Y%1").arg(i), QStringLiteral("nobody:Read"));
    check("more lists than records");
    // Measured after the second stage, whose first reads may still start on the lists before they
    // learn how many there are. In the third stage that is known, so the statement must not appear
    // again.
    const qsizetype after = DefaultLogText().size();
    check("the lists known to be many");
    EXPECT_FALSE(DefaultLogText().mid(after).contains(listsRead));
}

// Field names become part of the SQL text and cannot be bound as parameters the way values are.
// Each name must therefore be checked against the class before a statement is built.
TEST_F(RecordsServiceTest, ConditionAndSortingNameOnlyFieldsOfTheClass) {
    const TRef<TDataService> root = Service(RootSession.get());
    root->RecordAdd(Tx().get(), Orders, QStringLiteral("R1"),
                    Attributes({{"NAME", QStringLiteral("a")}}).get());
    // The second case names a field that exists, but in another class, so the prefix must be
    // checked and not just dropped. The third is refused as no identifier, with a message of its
    // own. The last is a pseudo-column that Firebird itself would accept.
    const struct {
        const char* Name;
        QString Field;
        bool Sorting;
        QString Message;
    } cases[] = {
        {"a field of no class", QStringLiteral("NOPE"), false,
         QStringLiteral("Field NOPE is not a field of data-class ORDERS")},
        {"a calculated-looking name of another class", QStringLiteral("SECURED.NAME"), false,
         QStringLiteral("Field SECURED.NAME is not a field of data-class ORDERS")},
        {"text that is no identifier", QStringLiteral("NAME) or (1=1"), false,
         QStringLiteral("Invalid identifier: NAME) or (1=1")},
        {"a sorting field of no class", QStringLiteral("RDB$DB_KEY"), true,
         QStringLiteral("Field RDB$DB_KEY is not a field of data-class ORDERS")},
    };
    // The bad name goes either into the sorting or into the condition, and the other one is passed
    // empty, so the message can come from one place alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<TCondition> condition = MakeRef<TCondition>();
        const TRef<TSorting> sorting = MakeRef<TSorting>();
        if (c.Sorting)
            sorting->Add(c.Field, QStringLiteral("asc"));
        else
            condition->Where(c.Field, coEqual, TVariant(QStringLiteral("a")));
        EXPECT_EQ(RaisedMessage<EServerError>([&] {
                      root->RecordsRead(Tx().get(), Orders, nullptr, false, condition.get(), sorting.get(), 0,
                                        false);
                  }),
                  c.Message);
    }
    const TRef<TCondition> good = MakeRef<TCondition>();
    // The counterpart to the refused \"SECURED.NAME\": a field qualified with the name of the
    // class being read is accepted.
    good->Where(QStringLiteral("ORDERS.NAME"), coEqual, TVariant(QStringLiteral("a")));
    const TRef<TSorting> byName = MakeRef<TSorting>();
    byName->Add(QStringLiteral("NAME"), QStringLiteral("desc"));
    // A limit of -1 must not cut the result off; the one record still comes back.
    EXPECT_EQ(IDs(root->RecordsRead(Tx().get(), Orders, nullptr, false, good.get(), byName.get(), -1, false)),
              QStringLiteral("R1"));
}

TEST_F(RecordsServiceTest, AClassWithoutStoragesRefusesReadsAndChangesBeforeAnyStatement) {
    TRecordClass* nowhere =
        AddRecordClass(QStringLiteral("0000000000000000000000000000B009"), QStringLiteral("NOWHERE"));
    // Built directly and not through AddRecordClass, with null for its remaining arguments, which
    // leaves it without a storage. The list takes over the object in the next statement, and the
    // plain pointer serves the calls below.
    auto* detached = new TRecordClass(QStringLiteral("0000000000000000000000000000B00A"),
                                      QStringLiteral("DETACHED"), nullptr, nullptr, nullptr);
    RecordClasses->List.push_back(TRef<TRecordClass>(detached));
    (void)nowhere;
    const TRef<TDataService> root = Service(RootSession.get());
    // One transaction serves all the cases. It must be inactive after each of them, which shows
    // that the refusal came before any work was started on it.
    const TRef<ITransaction> transaction = Tx();
    const struct {
        const char* Name;
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {"read",
         [&] { root->RecordsRead(transaction.get(), detached, nullptr, false, nullptr, nullptr, 0, false); },
         QStringLiteral(
             "Cannot read records as data-class DETACHED does not have any working storage attached!")},
        {"add",
         [&] { root->RecordAdd(transaction.get(), detached, QStringLiteral("X"), Attributes().get()); },
         QStringLiteral("Record cannot be added as data-class does not have any working storage attached!")},
        {"edit",
         [&] { root->RecordEdit(transaction.get(), detached, QStringLiteral("X"), Attributes().get()); },
         QStringLiteral(
             "Record cannot be changed as data-class does not have any working storage attached!")},
        {"delete", [&] { root->RecordDelete(transaction.get(), detached, QStringLiteral("X")); },
         QStringLiteral(
             "Record cannot be deleted as data-class does not have any working storage attached!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RaisedMessage<EServerError>(c.Call), c.Message);
        EXPECT_FALSE(transaction->InTransaction());
    }
}

// Follows one record through its life. The order matters, as each step builds on the state the one
// before left: the lock, the moved clock, the read mark and the status.
TEST_F(RecordsServiceTest, EditDeleteFinalizeAndReadMarks) {
    const TRef<TTestSession> anna = SessionOf(QStringLiteral("anna"), {}, false);
    anna->RecordAdd(nullptr, Orders, QStringLiteral("R1"), Attributes({{"NAME", QStringLiteral("a")}}).get(),
                    nullptr);
    // The entry carries the ID and no class. The assertion leaves this lambda and not the test,
    // and it needs a lambda that returns nothing.
    const auto lock = [&] {
        TRef<IRecordLockInfos> request(MakeRef<TRecordLockInfos>().get());
        request->Add()->SetID(QStringLiteral("R1"));
        ASSERT_TRUE(anna->RecordsLock(request));
    };

    lock();
    // Moves the time on by a minute. With the clock standing still, the edit's MDAT would equal
    // CDAT, and the check that it is later would fail.
    gNow = gNow + 1.0 / 24 / 60;
    // The false keeps the lock: R1 must still be locked afterwards. The later edit passes true and
    // must release it, even though it has no attributes to change.
    anna->RecordEdit(nullptr, Orders, QStringLiteral("R1"), Attributes({{"NAME", QStringLiteral("b")}}).get(),
                     false, nullptr);
    EXPECT_TRUE(Locks->IsLocked(QStringLiteral("R1")));
    EXPECT_EQ(Column(QStringLiteral("select NAME || '/' || MUSR from ORDERS")), QStringLiteral("b/U_anna"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from ORDERS where MDAT > CDAT")), QStringLiteral("1"));
    // The edit's time is the read mark's: one row of the user, the second time.
    EXPECT_EQ(Column(QStringLiteral(
                  "select count(*) from ORDERS$A A join ORDERS O on O.ID = A.ID and A.ACSDAT = O.MDAT")),
              QStringLiteral("1"));
    anna->RecordEdit(nullptr, Orders, QStringLiteral("R1"), Attributes().get(), true, nullptr);
    EXPECT_FALSE(Locks->IsLocked(QStringLiteral("R1")));

    // Clears MDAT so that a new value can come from the finalize alone, and sets a status that
    // differs from the one an add gives.
    Run(QStringLiteral("update ORDERS set STATUS = 8, MDAT = null"));
    anna->RecordFinalize(nullptr, Orders, QStringLiteral("R1"));
    // The condition is part of the check: the row is found only if the finalize filled MDAT again.
    // The status must come out as it went in.
    EXPECT_EQ(Column(QStringLiteral("select STATUS from ORDERS where MDAT is not null")),
              QStringLiteral("8"));

    // No record R9 exists, and the call must not create one: the table is empty once R1 has been
    // deleted.
    anna->RecordReplace(nullptr, Orders, QStringLiteral("R1"), QStringLiteral("R9"), true);
    // Locked anew because the second edit released the lock, so that the delete has one to
    // release.
    lock();
    anna->RecordDelete(nullptr, Orders, QStringLiteral("R1"), true, nullptr);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from ORDERS")), QStringLiteral("0"));
    EXPECT_FALSE(Locks->IsLocked(QStringLiteral("R1")));
    // Read marks stay with a deleted record.
    EXPECT_EQ(Column(QStringLiteral("select count(*) from ORDERS$A")), QStringLiteral("1"));
}

// Two records are added and one is deleted. S2 is the control: its rows must survive, so a delete
// that cleared too much would fail here as well.
TEST_F(RecordsServiceTest, DeletingASecuredRecordRemovesItsAccessRows) {
    AddGrantee(QStringLiteral("U_anna"), QStringLiteral("anna"));
    const TRef<TDataService> anna = Service(SessionOf(QStringLiteral("anna"), {}, false).get());
    // Added by an ordinary user and not by root, because only then does an add store the rows of
    // rights and lists that the delete has to remove.
    anna->RecordAdd(Tx().get(), Secured, QStringLiteral("S1"), Attributes().get());
    anna->RecordAdd(Tx().get(), Secured, QStringLiteral("S2"), Attributes().get());
    anna->RecordDelete(Tx().get(), Secured, QStringLiteral("S1"));
    EXPECT_EQ(Column(QStringLiteral("select ID from SECURED")), QStringLiteral("S2"));
    // The set-up's own rows (the system apps') aside.
    EXPECT_EQ(Column(QStringLiteral("select ID from SYS$ACL where ID starting with 'S'")),
              QStringLiteral("S2"));
    EXPECT_EQ(Column(QStringLiteral("select ID from SYS$GRANTEE_RIGHTS where ID starting with 'S'")),
              QStringLiteral("S2"));
}

// The caller knows a storage and an ID but no class. The class is looked up through the record's
// row in SYS$DATA, where CLS holds a class's name, and is handed back through the last argument.
TEST_F(RecordsServiceTest, AReadByStorageAndIDFindsTheClassInSysData) {
    const TRef<TDataService> root = Service(RootSession.get());
    root->RecordAdd(Tx().get(), Orders, QStringLiteral("R1"),
                    Attributes({{"NAME", QStringLiteral("a")}}).get());
    Run(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('R1', 'ORDERS')"));
    Run(QStringLiteral("insert into SYS$DATA (ID, CLS) values ('R2', 'UNKNOWN')"));
    const struct {
        const char* Name;
        const char* ID;
        bool Found;
        IDataClass* Class;
    } cases[] = {
        {"a record of a known class", "R1", true, Orders},
        {"a class the server does not know", "R2", false, nullptr},
        {"no row in SYS$DATA", "R3", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Starts with a class that is wrong in each case, so a call that left the argument
        // untouched when it found nothing would be noticed.
        TRef<IDataClass> found(Secured);
        const TRef<ITransaction> transaction = Tx();
        const TRef<IData> row =
            root->RecordRead(transaction.get(), Storage.get(), QLatin1String(c.ID), found);
        // A null result and a table without rows both count as not found.
        EXPECT_EQ(row && row->GetRecordsCount() == 1, c.Found);
        EXPECT_EQ(found.get() == nullptr, c.Class == nullptr);
        // The transaction must be ended on each path, including those on which no record is read.
        EXPECT_FALSE(transaction->InTransaction());
    }
}

TEST_F(RecordsServiceTest, DirectSQLNeedsTheSqlRight) {
    // The right to run SQL is checked on this class, as the refusals below show by naming it, so
    // it has to be known to the server here.
    TRecordClass* grantees =
        AddRecordClass(QStringLiteral("00000000000000000000000000000004"), QStringLiteral("SYS$GRANTEE"));
    (void)grantees;
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] {
                  SessionOf(QStringLiteral("anna"))
                      ->ExecuteSQL(nullptr, {Storage}, QStringLiteral("select 1 from rdb$database"), nullptr);
              }),
              QStringLiteral("You do not have 'Execute SQL/DDL' right granted on sys$grantee"));
    // No procedure of this name was created. The refusal about rights shows that the check comes
    // before the database is asked.
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] {
                  SessionOf(QStringLiteral("anna"))
                      ->ExecuteSQLProcedure(nullptr, {Storage}, QStringLiteral("NOTHING"), nullptr);
              }),
              QStringLiteral("You do not have 'Execute SQL/DDL' right granted on sys$grantee"));
    // The value is bound to :N by its name, and the cast gives the parameter a type: 41 + 1 = 42.
    const TRef<TParameters> params = Attributes({{"N", 41}});
    const TRef<IData> rows =
        SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")})
            ->ExecuteSQL(nullptr, {Storage},
                         QStringLiteral("select cast(:N as integer) + 1 from rdb$database"), params.get());
    ASSERT_TRUE(rows);
    EXPECT_EQ(V2Int(rows->GetValue(0, 0)), 42);
}

// Two forms of reading a single record treat one that is hidden differently. The form with a
// storage filters, so the record looks missing; the form with a flag checks first and raises.
TEST_F(RecordsServiceTest, SingleReadsCheckTheRecordAndLocksTheChangeRightOfTheClass) {
    AddGrantee(QStringLiteral("U_anna"), QStringLiteral("anna"));
    GrantAccess(QStringLiteral("U_anna"), SSecuredID);
    const TRef<TDataService> root = Service(RootSession.get());
    for (const char* id : {"S1", "S2"})
        root->RecordAdd(Tx().get(), Secured, QLatin1String(id), Attributes().get());
    GrantAccess(QStringLiteral("U_anna"), QStringLiteral("S1"));
    const TRef<TTestSession> anna = SessionOf(QStringLiteral("anna"));
    // Gives -1 for a null result, so that it cannot be mistaken for a table with no rows.
    const auto count = [](const TRef<IData>& rows) { return rows ? rows->GetRecordsCount() : -1; };
    EXPECT_EQ(count(anna->RecordRead(nullptr, Secured, Storage.get(), QStringLiteral("S1"))), 1);
    // The filter hides a record the user may not see, as if it were missing; no refusal then.
    EXPECT_EQ(count(anna->RecordRead(nullptr, Secured, Storage.get(), QStringLiteral("S2"))), 0);
    // An ID that was never added gives the same answer as the hidden S2 above, so the reply does
    // not tell the two apart.
    EXPECT_EQ(count(anna->RecordRead(nullptr, Secured, Storage.get(), QStringLiteral("S9"))), 0);
    EXPECT_EQ(count(anna->RecordRead(nullptr, Secured, false, QStringLiteral("S1"))), 1);
    // This form checks before it reads.
    EXPECT_EQ(RaisedMessage<EAccessDenied>(
                  [&] { anna->RecordRead(nullptr, Secured, false, QStringLiteral("S2")); }),
              QStringLiteral("You do not have 'Access' right granted on secured"));

    // Names the class in the entry, by ID or by name as the caller gives it, and returns the
    // answer of the lock call so that a success can be checked too.
    const auto lock = [&](const QString& cls) {
        TRef<IRecordLockInfos> request(MakeRef<TRecordLockInfos>().get());
        IRecordLockInfo* entry = request->Add();
        entry->SetID(QStringLiteral("S1"));
        entry->SetCls(cls);
        return anna->RecordsLock(request);
    };
    // anna may read both the class and S1. Reading is not enough for a lock, which needs the right
    // to change.
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] { lock(SSecuredID); }),
              QStringLiteral("You do not have 'Change secured' right granted on secured"));
    EXPECT_FALSE(Locks->IsLocked(QStringLiteral("S1")));
    // The locks are kept by record id: an entry that names its class by name is checked alike, and
    // one whose class is not known takes no lock (it would hold the record against its editors).
    EXPECT_EQ(RaisedMessage<EAccessDenied>([&] { lock(Secured->GetName()); }),
              QStringLiteral("You do not have 'Change secured' right granted on secured"));
    EXPECT_EQ(RaisedMessage<EServerError>([&] { lock(QStringLiteral("NO-SUCH-CLASS")); }),
              QStringLiteral("Data class NO-SUCH-CLASS does not exist!"));
    EXPECT_FALSE(Locks->IsLocked(QStringLiteral("S1")));
    // Adds the right to change on the class. The same session gets the lock straight afterwards,
    // so its earlier refusals do not stick.
    StoreAcl(SSecuredID, QStringLiteral("anna:w"));
    EXPECT_TRUE(lock(SSecuredID));
}

TEST_F(RecordsServiceTest, StatementLinesHideValuesOfPasswordFieldsAndSecretNames) {
    TRecordClass* accounts =
        AddRecordClass(QStringLiteral("0000000000000000000000000000B00B"), QStringLiteral("ACCOUNTS"));
    // Two reasons to hide a value: this field has the password type, while APIKEY is plain text
    // and is recognised by its name. NAME fits neither and must stay readable.
    accounts->AddField(QStringLiteral("SECRETWORD"), dtPassword, 40);
    accounts->AddField(QStringLiteral("APIKEY"), dtVarString, 40);
    accounts->AddField(QStringLiteral("NAME"), dtVarString, 40);
    CreateTable(accounts);
    TLogSettings& settings = LogSettings();
    const TLogLevels saved = settings.fLogLevel.exchange(TLogLevels{llError, llOperation, llInfo});
    const TScopeGuard restore([&] { settings.fLogLevel = saved; });
    const qsizetype before = DefaultLogText().size();
    Service(RootSession.get())
        ->RecordAdd(Tx().get(), accounts, QStringLiteral("A1"),
                    Attributes({{"SECRETWORD", QStringLiteral("hunter2")},
                                {"APIKEY", QStringLiteral("k-123")},
                                {"NAME", QStringLiteral("visible-name")}})
                        .get());
    const QString lines = DefaultLogText().mid(before);
    // Shows first that the statement was logged with its values. Without this, the two checks
    // below would also pass on an empty log.
    EXPECT_TRUE(lines.contains(QStringLiteral("visible-name")));
    EXPECT_FALSE(lines.contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(lines.contains(QStringLiteral("k-123")));
    // Hiding concerns the log line alone; the stored value is the one that was given.
    EXPECT_EQ(Column(QStringLiteral("select SECRETWORD from ACCOUNTS")), QStringLiteral("hunter2"));
}

TEST_F(RecordsServiceTest, ARefusedChangeRaisesBeforeAnythingIsWritten) {
    Service(RootSession.get())
        ->RecordAdd(Tx().get(), Orders, QStringLiteral("R1"),
                    Attributes({{"NAME", QStringLiteral("a")}}).get());
    // A list on the class that takes four rights away from anna. As the messages below show, they
    // are those to create, change, delete and finalize, and a replace needs the right to change.
    StoreAcl(SOrdersID, QStringLiteral("anna:-c,-w,-d,-f"));
    const TRef<TTestSession> anna = SessionOf(QStringLiteral("anna"));
    // Each call would alter something visible if it went through: a second row, a new name, or no
    // row at all. One query at the end can therefore cover them together.
    const struct {
        const char* Name;
        std::function<void()> Call;
        QString Message;
    } cases[] = {
        {"add", [&] { anna->RecordAdd(nullptr, Orders, QStringLiteral("R2"), Attributes().get(), nullptr); },
         QStringLiteral("You do not have 'Create orders' right granted on orders")},
        {"edit",
         [&] {
             anna->RecordEdit(nullptr, Orders, QStringLiteral("R1"),
                              Attributes({{"NAME", QStringLiteral("b")}}).get(), true, nullptr);
         },
         QStringLiteral("You do not have 'Change orders' right granted on orders")},
        {"replace",
         [&] { anna->RecordReplace(nullptr, Orders, QStringLiteral("R1"), QStringLiteral("R3"), false); },
         QStringLiteral("You do not have 'Change orders' right granted on orders")},
        {"delete", [&] { anna->RecordDelete(nullptr, Orders, QStringLiteral("R1"), true, nullptr); },
         QStringLiteral("You do not have 'Delete orders' right granted on orders")},
        {"finalize", [&] { anna->RecordFinalize(nullptr, Orders, QStringLiteral("R1")); },
         QStringLiteral("You do not have 'Finalize orders' right granted on orders")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RaisedMessage<EAccessDenied>(c.Call), c.Message);
    }
    // One row tells it all: R1 is there, its name is still \"a\", its status is still 0, and the
    // windowed count says it is the only row.
    EXPECT_EQ(Column(QStringLiteral(
                  "select trim(ID) || ':' || NAME || ':' || STATUS || ':' || count(*) over () from ORDERS")),
              QStringLiteral("R1:a:0:1"));
}

// The read mark that an add or an edit of a record of a class that follows reading writes is read
// back with the record, the reader's own.
TEST_F(RecordsServiceTest, TheReadMarkOfAnAddOrAnEditIsReadBackWithTheRecord) {
    const TRef<TTestSession> anna = SessionOf(QStringLiteral("anna"), {}, false);
    anna->RecordAdd(nullptr, Orders, QStringLiteral("R1"), Attributes({{"NAME", QStringLiteral("one")}}).get(),
                    nullptr);
    const auto mark = [&](TTestSession* ASession) {
        const TDataArray rows = ASession->RecordsRead(nullptr, Orders, nullptr, false, nullptr, nullptr, 0, false);
        EXPECT_EQ(rows.size(), 1u);
        if (rows.empty() || !rows.front() || rows.front()->GetRecordsCount() != 1) return QStringLiteral("<none>");
        return V2Str(rows.front()->GetValueByName(0, QStringLiteral("ACSUSR"))).trimmed();
    };
    EXPECT_EQ(mark(anna.get()), QStringLiteral("U_anna"));
    const TRef<TTestSession> bob = SessionOf(QStringLiteral("bob"), {}, false);
    // The record already carries anna's mark. bob must get the record all the same, and without a
    // mark, since a reader sees no mark but his own.
    EXPECT_EQ(mark(bob.get()), QString()) << "no mark of bob's yet";
    TRef<IRecordLockInfos> request(MakeRef<TRecordLockInfos>().get());
    request->Add()->SetID(QStringLiteral("R1"));
    ASSERT_TRUE(bob->RecordsLock(request));
    bob->RecordEdit(nullptr, Orders, QStringLiteral("R1"), Attributes({{"NAME", QStringLiteral("two")}}).get(), true,
                    nullptr);
    EXPECT_EQ(mark(bob.get()), QStringLiteral("U_bob"));
    // bob's edit added a mark of his own beside anna's and did not replace hers.
    EXPECT_EQ(mark(anna.get()), QStringLiteral("U_anna"));
}
