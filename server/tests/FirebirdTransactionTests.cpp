// Server transactions over two real storages: two embedded Firebird databases, each a fresh file,
// reached through their data storages' pools.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerTestSupport.h"
#include "server/tests/SessionTestSupport.h"

#include "Common/Common.Utils.h"
#include "Common/tests/TestDataClasses.h"
#include "server/storage/Server.Storage.h"

#include <QFileInfo>

namespace {

// Runs SQL and class queries through server transactions over the storages A and B, and checks
// that the two databases commit and roll back together and that their rows are merged. SetUp
// registers both storages with the server and gives each the same table T with row 1. Run and IDs
// each use a new transaction from the session, so IDs shows what was committed and not the inner
// state of the transaction under test. The last test works on A alone, with two tables joined
// through a class and its base class.
class FirebirdTransactionTest : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    // Read while the fixture is constructed, before SetUp changes the folder. The environment
    // outlives the test, so TearDown puts this value back.
    QString fSavedDrivers = Environment().fStorageDriverDir;
    // Declared before the storages and the session, which are built on a plain pointer to it, so
    // it is also destroyed after them.
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TTestSession> Session{new TTestSession(Server.get())};
    TRef<IStorage> A, B;

    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        Server->Storages = Storages.get();
        // Needed before the storages are used: their data storages carry just the driver's file
        // name, and the folder comes from the environment.
        UseFirebirdDriverFolder();
        A = AddStorage(QStringLiteral("A"));
        B = AddStorage(QStringLiteral("B"));
        // Committed by its own transaction, so the table exists in both databases before the
        // insert refers to it.
        Run({A, B}, QStringLiteral("create table T (ID integer not null primary key, NAME varchar(20))"));
        Run({A, B}, QStringLiteral("insert into T (ID, NAME) values (1, 'one')"));
    }
    void TearDown() override { Environment().fStorageDriverDir = fSavedDrivers; }

    TRef<IStorage> AddStorage(const QString& name) {
        // The one name serves as file name, storage ID and storage name, which keeps the two
        // databases in separate files.
        return AddFirebirdStorage(*Storages, fDir.path() + u'/' + name + QStringLiteral(".fdb"), name, name);
    }
    // A statement in a transaction of its own.
    void Run(const TStorageArray& storages, const QString& sql) {
        Session->NewTransaction()->ExecuteSQL(storages, sql, nullptr);
    }
    QString IDs(const TRef<IStorage>& storage) {
        const TRef<IData> rows = Session->NewTransaction()->ExecuteSQL(
            {storage}, QStringLiteral("select ID from T order by ID"), nullptr);
        QStringList ids;
        // A null result gives an empty string, just as an empty table does. Rows 1 and 2 give
        // "1,2".
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            ids.append(V2Str(rows->GetValue(r, 0)));
        return ids.join(u',');
    }
};

} // namespace

TEST_F(FirebirdTransactionTest, AnExplicitTransactionCommitsOrRollsBackBothDatabases) {
    TRef<TServerTransaction> t = Session->NewTransaction();
    t->Start();
    t->ExecuteSQL({A, B}, QStringLiteral("insert into T (ID, NAME) values (:ID, :NAME)"),
                  std::vector<TParameterRec>{{QStringLiteral("ID"), 2},
                                             {QStringLiteral("NAME"), QStringLiteral("two")}});
    // Goes to B alone, so that after the commit the two databases differ, "1,2" against "1,2,3",
    // and a mix-up of storages would show.
    t->ExecuteSQL({B}, QStringLiteral("insert into T (ID, NAME) values (3, 'three')"), nullptr);
    t->Commit();
    EXPECT_EQ(IDs(A), QStringLiteral("1,2"));
    EXPECT_EQ(IDs(B), QStringLiteral("1,2,3"));

    // The same object is started again after its commit. Row 4 must then appear in neither
    // database.
    t->Start();
    t->ExecuteSQL({A, B}, QStringLiteral("insert into T (ID, NAME) values (4, 'four')"), nullptr);
    t->Rollback();
    EXPECT_EQ(IDs(A), QStringLiteral("1,2"));
    EXPECT_EQ(IDs(B), QStringLiteral("1,2,3"));
    // t is still held here, yet the session's list is empty once the transaction has ended.
    EXPECT_EQ(Session->List().Count(), 0);
}

TEST_F(FirebirdTransactionTest, ReadsOfBothDatabasesAreMergedFirstStorageFirst) {
    // A now has row 1 and B has rows 1 and 7.
    Run({B}, QStringLiteral("insert into T (ID, NAME) values (7, 'seven')"));
    TRef<IQuery> query = Session->NewTransaction()->Query({A, B}, QStringLiteral("T"), QString(), false);
    query->PrepareSelect(TStringDynArray{QStringLiteral("ID"), QStringLiteral("NAME")});
    const TRef<IData> rows = query->ReadData();
    ASSERT_TRUE(rows);
    // One row of A and two of B: the ID 1 found in both is kept twice. Index 2 is therefore B's
    // second row, "seven".
    ASSERT_EQ(rows->GetRecordsCount(), 3);
    EXPECT_EQ(V2Str(rows->GetValue(2, 1)), QStringLiteral("seven"));
}

TEST_F(FirebirdTransactionTest, AnAutomaticWriteFailingOnOneDatabaseRollsBothBack) {
    // Only B holds key 5, so the insert below is valid for A and breaks the primary key in B.
    Run({B}, QStringLiteral("insert into T (ID, NAME) values (5, 'taken')"));
    TRef<TServerTransaction> t = Session->NewTransaction();
    EXPECT_THROW(
        t->ExecuteSQL({A, B}, QStringLiteral("insert into T (ID, NAME) values (5, 'five')"), nullptr),
        Exception);
    // No Start was called, and the failure must not leave the transaction open.
    EXPECT_FALSE(t->InTransaction());
    EXPECT_EQ(IDs(A), QStringLiteral("1"));
    // This 5 is the row put in beforehand. In A the 5 is missing because its insert was rolled
    // back.
    EXPECT_EQ(IDs(B), QStringLiteral("1,5"));
}

// A class on a base class reads both tables, each with its own key column: a condition on the key
// that names no table is the first table's, which the database would otherwise refuse as ambiguous.
TEST_F(FirebirdTransactionTest, AnUnqualifiedKeyConditionOfAClassOnABaseClassReadsTheFirstTablesKey) {
    // Both tables get a column called ID, which is what makes the bare name ambiguous in a join.
    // Both rows here share the MUSR 'u', so that value alone never picks one row.
    Run({A}, QStringLiteral("create table SYS$DATA (ID integer not null primary key, MUSR varchar(20))"));
    Run({A}, QStringLiteral("create table CONTACT (ID integer not null primary key, NAME varchar(20))"));
    for (const char* sql : {"insert into SYS$DATA (ID, MUSR) values (1, 'u')",
                            "insert into SYS$DATA (ID, MUSR) values (2, 'u')",
                            "insert into CONTACT (ID, NAME) values (1, 'Ann')",
                            "insert into CONTACT (ID, NAME) values (2, 'Bob')"})
        Run({A}, QLatin1String(sql));
    const TRef<TTestDataClass> data = MakeRef<TTestDataClass>(QStringLiteral("SYS$DATA"));
    // The third argument makes the first class the base of this one, so a query on CONTACT covers
    // both tables.
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"), QString(), data.get());
    // The tables were made by plain SQL, so the class's own field list has to be given NAME
    // separately.
    contact->Definition().GetFields()->Add(QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"),
                                           TDataClassField::Kind::Data, TDataClassField::dtVarString, TVariant(),
                                           20, 0, false, false);
    const TRef<TServerTransaction> transaction = Session->NewTransaction();
    for (const bool withOther : {false, true}) {
        SCOPED_TRACE(withOther ? "with another condition" : "the key alone");
        TRef<IQuery> query = transaction->Query({A}, contact.get(), QString(), false);
        query->Where(QStringLiteral("ID"), coEqual, TVariant(2));
        // Mixes a condition that names its table with one that does not. Both passes must find the
        // same single row.
        if (withOther) query->And(QStringLiteral("CONTACT.NAME"), coEqual, QStringLiteral("Bob"));
        query->PrepareSelect(TStringDynArray{QStringLiteral("CONTACT.NAME")});
        const TRef<IData> rows = query->ReadData();
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->GetRecordsCount(), 1);
        EXPECT_EQ(V2Str(rows->GetValue(0, 0)), QStringLiteral("Bob"));
    }
    // The key and another condition over both tables go through the select of the keys.
    TRef<IQuery> rename = transaction->Query({A}, contact.get(), QString(), false);
    // The user value matches both rows and the key only the first, so the key has to take effect
    // for the update to stay on one row.
    rename->Where(QStringLiteral("ID"), coEqual, TVariant(1))->And(QStringLiteral("SYS$DATA.MUSR"), coEqual,
                                                                   QStringLiteral("u"));
    rename->Update(std::vector<TParameterRec>{{QStringLiteral("NAME"), QStringLiteral("Anna")}});
    const TRef<IData> names = Session->NewTransaction()->ExecuteSQL(
        {A}, QStringLiteral("select NAME from CONTACT order by ID"), nullptr);
    ASSERT_TRUE(names);
    ASSERT_EQ(names->GetRecordsCount(), 2);
    EXPECT_EQ(V2Str(names->GetValue(0, 0)), QStringLiteral("Anna"));
    // Bob's unchanged name shows that the key condition limited the update.
    EXPECT_EQ(V2Str(names->GetValue(1, 0)), QStringLiteral("Bob"));
}
