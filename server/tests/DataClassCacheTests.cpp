// The data-class cache over a real system database: an embedded Firebird database in a fresh
// file, whose class tables the fixture creates through the schema operations (SYS$DATA and
// SYS$CLASS from the shipped definition files) and fills with a few rows. The bootstrap definition
// files are read from the test program's folder, where the build copies them.
#include "server/tests/DriverTestSupport.h"
#include "server/tests/FirebirdStorageSupport.h"
#include "server/tests/ServerTestSupport.h"

#include "Common/Common.Query.Schema.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.DataClass.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.Storage.h"

#include <QFileInfo>

#include <functional>
#include <future>

namespace {

using namespace TDataClassField;

// Identifiers are 32 characters long, the width of the ID columns created below.
const QString SOrdersID = QStringLiteral("0RDERS00000000000000000000000001");
const QString SCustomerID = QStringLiteral("CUSTOMER000000000000000000000001");
const QString SDocsID = QStringLiteral("D0CS0000000000000000000000000001");

// Builds the text of a class definition. AFields goes in as it is, so it must already be
// well-formed markup. Both texts are filled in with one arg call, so a percent sign and digit
// inside the name is not taken for a placeholder.
QString Def(const QString& AName, const QString& AFields) {
    return QStringLiteral("<object version=\"4.0\" className=\"TClassDefinition\"><name>%1</name><fields>%2"
                          "</fields></object>")
        .arg(AName, AFields);
}

// Joins a test server, its storage list, a root session and the class cache over one database
// file. Members are destroyed in reverse order: the storage, the cache and the session go before
// the server, and the temporary folder with the database file goes last.
class FirebirdDataClassTest : public ::testing::Test {
protected:
    QTemporaryDir fDir;
    // The driver folder is a process-wide setting that SetUp changes. The old value is kept here
    // and put back in TearDown, so that other tests do not inherit it.
    QString fSavedDrivers = Environment().fStorageDriverDir;
    TRef<TTestServer> Server{new TTestServer()};
    TRef<TStorages> Storages{new TStorages(Server.get())};
    TRef<TServerRootSession> Root{new TServerRootSession(Server.get())};
    TRef<TDataClasses> Classes{new TDataClasses(Server.get())};
    TRef<IStorage> System;

    // The order counts: the server gets its parts first, then the driver folder is set, then the
    // database storage is added, and after that the tables and rows are written through it. Tests
    // call Init themselves, so they can still change the tables beforehand.
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        Server->Storages = Storages.get();
        Server->Session = Root.get();
        Server->DataClasses = Classes.get();
        UseFirebirdDriverFolder();
        // This is the one storage with a database behind it. The others are mere entries in the
        // storage list that classes can be attached to.
        System = AddStorage(QString::fromUtf16(SSystemStorageID), QString::fromUtf16(SSystemStorageName),
                            u'W', 0, true);
        AddStorage(QStringLiteral("W2"), QStringLiteral("W2"), u'W', 0);
        // The archives are added as 2020, 2024, 2022, in neither rising nor falling order, so that
        // a list that comes out sorted was really sorted.
        AddStorage(QStringLiteral("A20"), QStringLiteral("A20"), u'A', YearStart(2020));
        AddStorage(QStringLiteral("A24"), QStringLiteral("A24"), u'A', YearStart(2024));
        AddStorage(QStringLiteral("A22"), QStringLiteral("A22"), u'A', YearStart(2022));
        CreateTables();
        FillRows();
    }
    void TearDown() override {
        // The session and the cache are destroyed before the server, so the server's references to
        // them are cleared while the objects still exist.
        Server->DataClasses = nullptr;
        Server->Session = nullptr;
        Environment().fStorageDriverDir = fSavedDrivers;
    }

    // Counts days from 30 December 1899, the zero day of TDateTime: 1 January 2020 gives 43831.
    static TDateTime YearStart(int AYear) {
        return QDate(AYear, 1, 1).toJulianDay() - QDate(1899, 12, 30).toJulianDay();
    }

    TRef<IStorage> AddStorage(const QString& AID, const QString& AName, TStorageType AType, TDateTime AStart,
                              bool ADatabase = false) {
        TRef<IStorage> storage = Storages->Add();
        // The setters belong to the implementing class, so the object behind the interface is
        // fetched. The cast relies on the list creating TStorage objects.
        auto* record = static_cast<TStorage*>(storage->_obj());
        record->SetID(AID);
        record->SetName(AName);
        record->SetType(AType);
        record->SetArchivalPeriodStart(AStart);
        if (ADatabase) {
            record->SetDataStorage(
                AddEmbeddedFirebird(*Storages, fDir.path() + QStringLiteral("/system.fdb")).get());
        }
        return storage;
    }

    using TColumns = std::vector<std::tuple<const char*, DataType, int32_t, bool>>;
    // Adds columns with scale 0 and no default value. The flag at the end of a tuple says whether
    // the column must be filled; size is 0 for types that have no length.
    static void AddColumns(ISchemaTable* ATable, const TColumns& AColumns) {
        for (const auto& [name, type, size, must] : AColumns)
            ATable->AddField(QLatin1String(name), type, size, 0, must, TVariant());
    }
    // The table's own fields of a shipped definition file.
    static void AddFileColumns(ISchemaTable* ATable, const QString& AFile, const QString& ATable2) {
        TClassDefinition definition;
        // The definition comes from the program folder, so the tables get the same columns as the
        // shipped file describes.
        definition.LoadFromFile(Environment().fAppDir + AFile);
        TClassFields* fields = definition.GetFields();
        for (int32_t i = 0; i < fields->Count(); ++i) {
            TClassField* f = fields->Get(i);
            // A field without a source counts as the table's own. One that names another table is
            // skipped, which keeps the SYS$DATA fields in the definition of SYS$CLASS out of the
            // SYS$CLASS table.
            if (!f->GetSource().isEmpty() && f->GetSource().compare(ATable2, Qt::CaseInsensitive) != 0)
                continue;
            ATable->AddField(f->GetName(), f->DataType(), f->GetSize(), f->GetScale(), f->IsMust(),
                             TVariant());
        }
    }
    // Kept apart from the other tables because a test drops this one and needs to create it again
    // on its own.
    void CreateBinaries() {
        TRef<ISchema> schema = Root->AcquireTransaction()->Schema(System.get(), nullptr);
        AddColumns(schema->AddCreateTable(QStringLiteral("SYS$BINARIES")).get(),
                   {{"ID", dtFixString, 32, true}, {"TYP", dtInteger, 0, true}, {"BIN", dtMemo, 0, false}});
        schema->Write();
    }
    void CreateTables() {
        TRef<ISchema> schema = Root->AcquireTransaction()->Schema(System.get(), nullptr);
        AddFileColumns(schema->AddCreateTable(QStringLiteral("SYS$DATA")).get(), QStringLiteral("$data.def"),
                       QStringLiteral("SYS$DATA"));
        TRef<ISchemaTable> classes = schema->AddCreateTable(QStringLiteral("SYS$CLASS"));
        AddFileColumns(classes.get(), QStringLiteral("$class.def"), QStringLiteral("SYS$CLASS"));
        // The key is added by hand, since the step above takes only the table's own fields.
        // Without it a SYS$CLASS row could not be joined to its SYS$DATA row.
        AddColumns(classes.get(), {{"ID", dtFixString, 32, true}});
        AddColumns(schema->AddCreateTable(QStringLiteral("SYS$ACL")).get(),
                   {{"ID", dtFixString, 32, true}, {"ACL", dtVarString, 1024, true}});
        AddColumns(
            schema->AddCreateTable(QStringLiteral("SYS$STORAGE")).get(),
            {{"ID", dtFixString, 32, true}, {"TYP", dtFixString, 1, true}, {"NAME", dtVarString, 50, true}});
        AddColumns(schema->AddCreateTable(QStringLiteral("SYS$CLASS_STORAGE")).get(),
                   {{"CLS", dtFixString, 32, true},
                    {"STORAGE", dtFixString, 32, true},
                    {"ACTV", dtFixString, 1, false}});
        AddColumns(schema->AddCreateTable(QStringLiteral("SYS$DEPENDENCY")).get(),
                   {{"CLASS_NAME", dtVarString, 50, true},
                    {"FIELD_NAME", dtVarString, 50, true},
                    {"REF_CLASS_NAME", dtVarString, 50, true},
                    {"REF_FIELD_NAME", dtVarString, 50, false},
                    {"LABEL", dtVarString, 100, false},
                    {"JS", dtVarString, 50, false},
                    {"REF_TYPE", dtInteger, 0, true},
                    {"POS", dtInteger, 0, true}});
        // The tables above are described on the schema object first, and this call creates them.
        // Rows can be inserted only afterwards.
        schema->Write();
        CreateBinaries();
    }
    // Runs one statement on the system database in a transaction of its own. None is started
    // explicitly, so each statement stands by itself and later reads see its result.
    void Run(const QString& ASQL, const std::vector<TParameterRec>& AParams = {}) {
        Root->AcquireTransaction()->ExecuteSQL({System}, ASQL, AParams);
    }
    // A class is two rows with the same identifier: a SYS$DATA row marked as belonging to the
    // class list, and the SYS$CLASS row with its attributes. The class list is read through an
    // inner join of both, so a class with just one of them would not appear. An empty base is
    // stored as null.
    void AddClassRow(const QString& AID, const QString& AName, const QString& ABase, int32_t AFlags) {
        Run(QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values (:ID, :CLS, 0)"),
            {{QStringLiteral("ID"), AID}, {QStringLiteral("CLS"), QString::fromUtf16(SClassListClassID)}});
        Run(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE, JSNAME, LABEL, FLAGS) "
                           "values (:ID, :NAME, :BASE, :JS, :LABEL, :FLAGS)"),
            {{QStringLiteral("ID"), AID},
             {QStringLiteral("NAME"), AName},
             {QStringLiteral("BASE"), ABase.isEmpty() ? TVariant::Null() : TVariant(ABase)},
             {QStringLiteral("JS"), AName.toLower()},
             {QStringLiteral("LABEL"), AName + QStringLiteral(" label")},
             {QStringLiteral("FLAGS"), AFlags}});
    }
    // The parameter ID is used twice in the statement, so the storage's name equals its
    // identifier.
    void AddStorageRow(const QString& AID, const QString& AType) {
        Run(QStringLiteral("insert into SYS$STORAGE (ID, TYP, NAME) values (:ID, :TYP, :ID)"),
            {{QStringLiteral("ID"), AID}, {QStringLiteral("TYP"), AType}});
    }
    void Attach(const QString& AClass, const QString& AStorage) {
        Run(QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE, ACTV) values (:CLS, :STORAGE, 'T')"),
            {{QStringLiteral("CLS"), AClass}, {QStringLiteral("STORAGE"), AStorage}});
    }
    // Stores that field AField of AClass refers to ARefField of ARefClass. As the tests show, type
    // 0 reads back as a lookup, 1 as master-detail and 3 as a derived class. APos decides the
    // place in the list.
    void AddDependency(const QString& AClass, const QString& AField, const QString& ARefClass,
                       const QString& ARefField, int32_t AType, int32_t APos) {
        Run(QStringLiteral(
                "insert into SYS$DEPENDENCY (CLASS_NAME, FIELD_NAME, REF_CLASS_NAME, REF_FIELD_NAME, "
                "LABEL, JS, REF_TYPE, POS) values (:C, :F, :RC, :RF, 'label', 'js', :T, :P)"),
            {{QStringLiteral("C"), AClass},
             {QStringLiteral("F"), AField},
             {QStringLiteral("RC"), ARefClass},
             {QStringLiteral("RF"), ARefField},
             {QStringLiteral("T"), AType},
             {QStringLiteral("P"), APos}});
    }
    void SetDefinition(const QString& AID, const QString& AText) {
        // Deleting first makes the call a replacement: a test can set a damaged text and then a
        // good one without two rows for the same class. For a class that has no row yet the delete
        // does nothing.
        Run(QStringLiteral("delete from SYS$BINARIES where ID = :ID"), {{QStringLiteral("ID"), AID}});
        Run(QStringLiteral("insert into SYS$BINARIES (ID, TYP, BIN) values (:ID, 0, :BIN)"),
            {{QStringLiteral("ID"), AID}, {QStringLiteral("BIN"), AText}});
    }
    void FillRows() {
        // ORDERS names a base class whose row comes after it.
        AddClassRow(SOrdersID, QStringLiteral("ORDERS"), QStringLiteral("DOCS"), 512);
        AddClassRow(QString::fromUtf16(SClassListClassID), QStringLiteral("SYS$CLASS"),
                    QStringLiteral("SYS$DATA"), 534528);
        AddClassRow(SDocsID, QStringLiteral("DOCS"), QString(), 0);
        AddClassRow(SCustomerID, QStringLiteral("CUSTOMER"), QString(), 0);
        // The first letter of the identifier picks the type, archive for A and working for the
        // rest. GONE gets a row here but is not in the server's storage list, which stands for a
        // storage that is not loaded.
        for (const char* id : {"W2", "A20", "A24", "A22", "GONE"})
            AddStorageRow(QLatin1String(id), id[0] == 'A' ? QStringLiteral("A") : QStringLiteral("W"));
        AddStorageRow(QString::fromUtf16(SSystemStorageID), QStringLiteral("W"));
        AddStorageRow(QStringLiteral("B1"), QStringLiteral("B"));
        // ORDERS is attached to a working storage, three archives, the storage that is not loaded
        // and one of the backup type, so one class covers the sorting and the leaving out.
        Attach(SOrdersID, QString::fromUtf16(SSystemStorageID));
        for (const char* id : {"A20", "A24", "GONE", "A22", "B1"})
            Attach(SOrdersID, QLatin1String(id));
        Attach(SCustomerID, QStringLiteral("W2"));
        Attach(SDocsID, QString::fromUtf16(SSystemStorageID));

        // The two ORDERS rows are inserted with position 2 before position 1, so a list in
        // insertion order would come out wrong.
        AddDependency(QStringLiteral("ORDERS"), QStringLiteral("CUSTOMER"), QStringLiteral("CUSTOMER"),
                      QStringLiteral("ID"), 0, 2);
        AddDependency(QStringLiteral("ORDERS"), QStringLiteral("LINES"), QStringLiteral("DOCS"), QString(), 1,
                      1);
        AddDependency(QStringLiteral("DOCS"), QStringLiteral("ID"), QStringLiteral("ORDERS"),
                      QStringLiteral("ID"), 3, 1);
        // ORDERS alone gets a definition text. CUSTOMER and DOCS have no row in SYS$BINARIES
        // unless a test adds one.
        SetDefinition(SOrdersID,
                      Def(QStringLiteral("ORDERS"),
                          QStringLiteral("<field0><source>ORDERS</source><name>CUSTOMER</name>"
                                         "<kind>LookUp</kind><type>FixString</type><size>32</size>"
                                         "<lookUp><dataClass>CUSTOMER</dataClass><keyField>ID</keyField>"
                                         "</lookUp></field0>")));
    }
    // The class identifiers of the class list as the database returns it to the same statement.
    QStringList RowOrder() {
        // The statement has no order clause, so the database picks the order. That is why the test
        // asks for it and does not write it down. The outer join keeps classes without an access
        // row, and the fixture creates no such rows.
        const TRef<IData> rows = Root->AcquireTransaction()->ExecuteSQL(
            {System},
            QStringLiteral(
                "select SYS$CLASS.ID from SYS$DATA inner join SYS$CLASS on (SYS$CLASS.ID = SYS$DATA.ID) "
                "left outer join SYS$ACL on (SYS$ACL.ID = SYS$CLASS.ID)"),
            nullptr);
        QStringList ids;
        for (int32_t r = 0; rows && r < rows->GetRecordsCount(); ++r)
            ids << V2Str(rows->GetValue(r, 0));
        return ids;
    }
    // Joins the names in list order, so comparing the result checks the sorting as well as the
    // content.
    static QString Names(IStorages* AList) {
        QStringList names;
        for (const TRef<IStorage>& s : AList->ToArray())
            names << s->GetName();
        return names.join(u',');
    }
};

} // namespace

TEST_F(FirebirdDataClassTest, InitHoldsExactlyTheClassListWithItsStorages) {
    Classes->Init();
    const QStringList expected = RowOrder();
    // Four rows were filled in. Without this stop, a shorter list would be indexed past its end in
    // the loop below.
    ASSERT_EQ(expected.size(), 4);
    ASSERT_EQ(Classes->Count(), 4);
    for (int32_t i = 0; i < Classes->Count(); ++i) {
        SCOPED_TRACE(i);
        // The position in the cache has to match both the row order and the index that the class
        // itself reports.
        EXPECT_EQ(Classes->Get(i)->GetID(), expected[i]);
        EXPECT_EQ(Classes->Get(i)->GetIndex(), i);
    }
    EXPECT_FALSE(Classes->GetByID(QString::fromUtf16(SDataRootClassID))) << "no row holds SYS$DATA";
    EXPECT_FALSE(Classes->GetByName(QStringLiteral("SYS$DATA")));

    // Names are found regardless of case.
    const TRef<IDataClass> orders = Classes->GetByName(QStringLiteral("orders"));
    ASSERT_TRUE(orders);
    EXPECT_EQ(orders->GetLabel(), QStringLiteral("ORDERS label"));
    EXPECT_EQ(orders->GetDescription(), QString());
    EXPECT_TRUE(orders->IsDocumentClass());
    // The row of DOCS comes after that of ORDERS, so the base cannot be linked while the rows are
    // still being read one by one; it has to wait until the whole list is known.
    ASSERT_TRUE(orders->GetBaseClass());
    EXPECT_EQ(orders->GetBaseClass()->GetName(), QStringLiteral("DOCS"));
    EXPECT_EQ(Names(orders->GetWorkingStorages().get()), QStringLiteral("SYSTEM"));
    // Sorted latest start first; the storage that is not loaded and the backup type are left out.
    EXPECT_EQ(Names(orders->GetArchiveStorages().get()), QStringLiteral("A24,A22,A20"));
    EXPECT_TRUE(DefaultLogText().contains(QStringLiteral("GONE")));

    const TRef<IDataClass> classList = Classes->GetByName(QStringLiteral("SYS$CLASS"));
    ASSERT_TRUE(classList);
    // No row attaches SYS$CLASS to a storage, and yet it works in the system storage.
    EXPECT_EQ(Names(classList->GetWorkingStorages().get()), QStringLiteral("SYSTEM"));
    EXPECT_FALSE(classList->GetBaseClass()) << "SYS$DATA is no class of the list";
    EXPECT_EQ(Names(Classes->GetByName(QStringLiteral("CUSTOMER"))->GetWorkingStorages().get()),
              QStringLiteral("W2"));
}

TEST_F(FirebirdDataClassTest, ADefinitionIsReadOnFirstUseWithItsLookupsLinked) {
    Classes->Init();
    // An edit with a definition before the first use keeps it unread: it comes from the database.
    TStringStream other(Def(QStringLiteral("ORDERS"), QString()));
    const TRef<IDataClass> orders =
        Classes->Edit(SOrdersID, QStringLiteral("DOCS"), QStringLiteral("ORDERS"), {}, {}, {}, 512, &other);
    ASSERT_TRUE(orders);
    TClassDefinition* definition = orders->GetDefinition();
    // The text given to Edit has no fields and the one in the database has one, so a count of 1
    // tells which of them was read.
    ASSERT_EQ(definition->GetFields()->Count(), 1);
    TClassField* customer = definition->GetFields()->Get(0);
    // Compares pointers: the lookup must refer to the very object in the cache, not to a second
    // one with the same name. The cast brings both sides to the same interface type.
    EXPECT_EQ(customer->GetLookUp()->DataClassObject(),
              static_cast<IBaseInterface*>(Classes->GetByName(QStringLiteral("CUSTOMER")).get()));
    // The second call returns the same object, so pointers into the definition stay usable after
    // it.
    EXPECT_EQ(orders->GetDefinition(), definition);
    // A class without a metadata row ends with an empty definition.
    EXPECT_EQ(Classes->GetByName(QStringLiteral("DOCS"))->GetFields()->Count(), 0);
}

TEST_F(FirebirdDataClassTest, AFailedDefinitionReadIsRepeatedByTheNextCall) {
    Classes->Init();
    const TRef<IDataClass> orders = Classes->GetByName(QStringLiteral("ORDERS"));
    // Pairs a way to make the read fail with the way to undo it. The first case takes the whole
    // table away, the second stores a text that breaks off in the middle.
    struct TCase {
        const char* Row;
        std::function<void()> Break, Mend;
    } cases[] = {
        {"metadata read fails", [&] { Run(QStringLiteral("drop table SYS$BINARIES")); },
         [&] {
             // Dropping the table also removed the rows, so the definition has to be stored again
             // after the table is back.
             CreateBinaries();
             SetDefinition(SOrdersID, Def(QStringLiteral("ORDERS"),
                                          QStringLiteral("<field0><name>A</name><type>Int</type></field0>")));
         }},
        {"damaged definition text",
         [&] { SetDefinition(SCustomerID, QStringLiteral("<object className=\"TClassDefinition\"><name>")); },
         [&] {
             SetDefinition(SCustomerID,
                           Def(QStringLiteral("CUSTOMER"),
                               QStringLiteral("<field0><name>A</name><type>Int</type></field0>")));
         }},
    };
    const TRef<IDataClass> customer = Classes->GetByName(QStringLiteral("CUSTOMER"));
    // The order must match the cases above. Neither definition has been read up to here; one that
    // had been read would be kept, and breaking the database would no longer show.
    const TRef<IDataClass> targets[] = {orders, customer};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Row);
        cases[i].Break();
        EXPECT_THROW(targets[i]->GetDefinition(), Exception);
        cases[i].Mend();
        // The same object is asked again without another Init. A failure remembered as an empty
        // definition would give 0 fields here.
        ASSERT_EQ(targets[i]->GetFields()->Count(), 1);
        EXPECT_EQ(targets[i]->GetFields()->Get(0)->GetName(), QStringLiteral("A"));
    }
}

TEST_F(FirebirdDataClassTest, DependencyListsAreReadInBothDirectionsOrderedByPosition) {
    Classes->Init();
    const TRef<IDataClass> orders = Classes->GetByName(QStringLiteral("ORDERS"));
    const TRef<IDataClassDependencies> mine = orders->GetIDependOnClasses();
    ASSERT_EQ(mine->Count(), 2);
    // A dependency is named after the class and field it refers to. The LINES row has no target
    // field, so nothing follows the dash. It comes first because its position is 1.
    EXPECT_EQ(mine->Get(0)->GetName(), QStringLiteral("DOCS-"));
    EXPECT_EQ(mine->Get(0)->GetType(), TDataClassTypes::MasterDetailDependency);
    EXPECT_EQ(mine->Get(1)->GetName(), QStringLiteral("CUSTOMER-ID"));
    EXPECT_EQ(mine->Get(1)->GetSrcField(), QStringLiteral("CUSTOMER"));
    EXPECT_TRUE(mine->GetByName(QStringLiteral("customer-id")));
    // The list is built once and handed out again, which is why the pointers are equal.
    EXPECT_EQ(orders->GetIDependOnClasses().get(), mine.get());

    // Seen from CUSTOMER: ORDERS refers to it through its CUSTOMER field.
    const TRef<IDataClassDependencies> onCustomer =
        Classes->GetByName(QStringLiteral("CUSTOMER"))->GetClassesDependOnMe();
    ASSERT_EQ(onCustomer->Count(), 1);
    // In this direction the sides are swapped: the source is CUSTOMER with its field ID, and the
    // name is made from the class and field that refer to it.
    EXPECT_EQ(onCustomer->Get(0)->GetSrcDataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(onCustomer->Get(0)->GetSrcField(), QStringLiteral("ID"));
    EXPECT_EQ(onCustomer->Get(0)->GetName(), QStringLiteral("ORDERS-CUSTOMER"));
    EXPECT_EQ(onCustomer->Get(0)->GetType(), TDataClassTypes::LookupDependency);

    const TRef<IDataClassDependencies> onOrders = orders->GetClassesDependOnMe();
    // The DOCS row is the one that names ORDERS as its target, and its type 3 reads back as a
    // derived class.
    ASSERT_EQ(onOrders->Count(), 1);
    EXPECT_EQ(onOrders->Get(0)->GetType(), TDataClassTypes::DerivedClassDependency);
}

TEST_F(FirebirdDataClassTest, AFailedClassListReadReachesTheCallerAndKeepsTheBootstrapClasses) {
    // The class list statement joins SYS$ACL, so without that table the read fails inside the
    // database.
    Run(QStringLiteral("drop table SYS$ACL"));
    EXPECT_THROW(Classes->Init(), Exception);
    // Count is called from another thread so that a lock left held by the failed Init shows up as
    // a hang. On the same thread a recursive lock would let the call through. The two classes are
    // those the cache has before the list is read.
    ASSERT_EQ(std::async(std::launch::async, [&] { return Classes->Count(); }).get(), 2);
    EXPECT_EQ(Classes->Get(1)->GetName(), QStringLiteral("SYS$CLASS"));
}
