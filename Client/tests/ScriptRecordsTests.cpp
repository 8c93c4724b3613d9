// The record classes of the script API on the session's registration pass and bootstrap, over a
// recording session: the real generators' modules of small classes (a text, a Boolean, an Integer
// and a Date field, a field named "3", a lookup, a detail, a secured and a document class, and one
// of a byte-array field), the change-log class and the built-in grantees.
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/script/Script.Records.h"
#include "Client/v8/v8.Globals.h"
#include "Client/wrappers/v8.wrappers.part1.RecordSide.h"

#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QFile>

namespace {

using ClientDataTests::Table;
using ClientRelationsTests::Definition;
using ClientRelationsTests::RelationFixture;
using ClientRelationsTests::SCustomerID;
using ClientRelationsTests::SOrdersID;
using ScriptEngineTests::ScriptEngineFixture;

// Beside SCustomerID and SOrdersID of the relations support, these ids go one to a class in
// MakeClasses. A further test class needs an id that neither this list nor the modules stored by
// the tests already use.
const QString SItemID = QStringLiteral("c0000000000000000000000000000003");
const QString SLogID = QStringLiteral("c0000000000000000000000000000004");
const QString SSecureID = QStringLiteral("c0000000000000000000000000000005");
const QString SPaperID = QStringLiteral("c0000000000000000000000000000006");
const QString SBlobID = QStringLiteral("c0000000000000000000000000000007");
// The document flag of a data class.
constexpr int32_t SDocumentFlag = 0x200;

// CUSTOMER (a master of ORDERS) and ORDERS (a lookup of CUSTOMER by reference with two fields
// copied), with script names for their fields.
const QString SCustomerFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size></field1>"
    "<field2><name>RANK</name><jsName>rank</jsName><label>Rank</label><type>Int</type></field2>");
// The lookup names its master by the text CUSTOMER and keeps the master's ID as its key, which is
// why the field itself is a text of 32 characters while NAME and CITY are copies. The text alone
// does not join the two classes; MakeClasses binds the class object afterwards.
const QString SOrdersFields = QStringLiteral(
    "<field0><name>CUSTOMER</name><jsName>customer</jsName><label>Customer</label><kind>LookUp</kind>"
    "<type>FixString</type><size>32</size><lookUp><dataClass>CUSTOMER</dataClass><type>list</type><byRef>true</byRef>"
    "<keyField>ID</keyField><fields>"
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>CITY</name><jsName>city</jsName><label>City</label><type>VarString</type><size>64</size></field1>"
    "</fields></lookUp></field0>"
    "<field1><name>AMOUNT</name><jsName>amount</jsName><label>Amount</label><type>Int</type></field1>");
// The fifth field is named "3" but stands at position 4, and position 3 is DUE. So getField('3')
// must give Three and getField(3) must give DUE, which shows whether a text is wrongly read as a
// position. Moving or adding fields before it shifts both expectations. ITEM, SECURE and PAPER
// share this definition.
const QString SItemFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><label>Name</label><type>VarString</type><size>64</size></field0>"
    "<field1><name>ACTIVE</name><jsName>active</jsName><label>Active</label><type>Bool</type></field1>"
    "<field2><name>QTY</name><jsName>qty</jsName><label>Quantity</label><type>Int</type></field2>"
    "<field3><name>DUE</name><jsName>due</jsName><label>Due</label><type>Date</type></field3>"
    "<field4><name>3</name><label>Three</label><type>VarString</type><size>8</size></field4>");
// DATA is the sole field, so it has position 0, the index the byte-array test passes to __isetV.
const QString SBlobFields = QStringLiteral(
    "<field0><name>DATA</name><jsName>data</jsName><label>Data</label><type>Blob</type></field0>");
// These fields carry no script names, so the tests reach them by their database names through
// getField. RATTRS is a Memo because the attributes of a log entry are kept there as one JSON
// text.
const QString SLogFields = QStringLiteral(
    "<field0><name>LABEL</name><type>VarString</type><size>64</size></field0>"
    "<field1><name>ACTION</name><type>VarString</type><size>16</size></field1>"
    "<field2><name>DAT</name><type>DateTime</type></field2>"
    "<field3><name>USR</name><type>VarString</type><size>64</size></field3>"
    "<field4><name>RCLS</name><type>VarString</type><size>64</size></field4>"
    "<field5><name>RID</name><type>VarString</type><size>32</size></field5>"
    "<field6><name>RATTRS</name><type>Memo</type></field6>");

// The grantee requests answer two users and empty lists and are journalled; remarks are journalled;
// the dependency rows make ORDERS a detail of CUSTOMER.
class TRecordsServer : public WrappersTests::TWrappersServer {
public:
    // Rows for DependencyTable, each in the column order SetUp uses. SetUp fills them before it
    // makes the classes, so that the details of CUSTOMER are known whenever a class first asks.
    QList<TVariantArray> DependantRows;
    // The rows are filtered by the class and the relation asked for. Unlike the grantee and remark
    // requests, this one leaves no entry in Calls, so a dependency read does not disturb a test
    // that expects an empty journal.
    TRef<IData> DataClassDependencysRead(ITransaction*, IDataClass* ADataClass,
                                         TDataClassTypes::DependencyRelation ARelation) override {
        return ClientRelationsTests::DependencyTable(DependantRows, ADataClass, ARelation);
    }
    TRef<IData> GranteesRead() override { return Empty(QStringLiteral("GranteesRead")); }
    // The users bob and dora (of a directory).
    TRef<IData> GranteesRead(int16_t AType) override {
        // The journal entry carries the type asked for. For a type other than users the table
        // keeps its columns but has no rows, so the session ends up with the users bob and dora
        // and no groups. The rights test builds on this: an entry for a group is left out there.
        Calls << QStringLiteral("GranteesRead %1").arg(AType);
        QList<TVariantArray> rows;
        if (AType == GranteeTypeUser)
            rows << TVariantArray{QStringLiteral("b0000000000000000000000000000001"), QStringLiteral("bob"),
                                  TVariant(int32_t(GranteeTypeUser)), QStringLiteral("T"), QString()}
                 << TVariantArray{QStringLiteral("b0000000000000000000000000000002"), QStringLiteral("dora"),
                                  TVariant(int32_t(GranteeTypeUser)), QStringLiteral("T"),
                                  QStringLiteral("CN=dora,DC=example")};
        // The column names stand in the order of the values in each row above, so a new column
        // needs a value at the same place in both rows. The last one, DSDN, is empty for bob and
        // filled for dora, and that difference is what lets resetPassword accept the one and
        // refuse the other.
        return TRef<IData>(Table({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("TYP"),
                                  QStringLiteral("ENABLED"), QStringLiteral("DSDN")},
                                 rows)
                               .get());
    }
    // Membership is empty in both directions, so a set of members or groups read from a script
    // starts at length 0 and whatever it then holds was added by the test.
    TRef<IData> GranteeMembersRead(const QString& AID, const QString&) override {
        return Empty(QStringLiteral("GranteeMembersRead ") + AID);
    }
    TRef<IData> GranteeMemberOfRead(const QString& AID, const QString&) override {
        return Empty(QStringLiteral("GranteeMemberOfRead ") + AID);
    }
    // Journals the id and the name alone. GranteeSetsAddButNeverDelete looks for this entry to
    // prove that adding to a set sends nothing by itself.
    void GranteeAdd(const QString& AID, const QString& AName, const QString&, const QString&, bool, int16_t,
                    const QString&, const QString&, const QString&, const QString&, int32_t) override {
        Calls << QStringLiteral("GranteeAdd %1 %2").arg(AID, AName);
    }
    void RightsOnObjectRevoke(IDataClass* AClass, const QString&, const QString& AGranteeID, const QByteArray&) override {
        Calls << QStringLiteral("RightsOnObjectRevoke %1 %2").arg(AClass->GetName(), AGranteeID);
    }
    // The test of password resets compares this entry as a whole, id included, so its wording is
    // part of that test.
    void GranteeResetPassword(const QString& AID, const QString&) override {
        Calls << QStringLiteral("GranteeResetPassword ") + AID;
    }
    // The class name comes first after the call's name, because a new record's id is not known in
    // advance and the notes test searches for the beginning "RemarkAdd ITEM".
    void RemarkAdd(ITransaction*, IDataClass* AClass, const QString& ARecordID, TDateTime,
                   const QString& AText) override {
        Calls << QStringLiteral("RemarkAdd %1 %2 %3").arg(AClass->GetName(), ARecordID, AText);
    }
    TRef<IData> RemarksRead(ITransaction*, IDataClass*, IStorage*, const QString& AID) override {
        return Empty(QStringLiteral("RemarksRead ") + AID);
    }

private:
    // Journals the request first and answers a table without columns or rows, which the callers
    // read as an empty list.
    TRef<IData> Empty(const QString& ACall) {
        Calls << ACall;
        return TRef<IData>(new TData());
    }
};

// A session of the recording server logged in as ann, the test classes in its class list and a
// context made as a login makes it, with the test classes' modules imported.
struct ScriptRecords : ScriptEngineFixture {
    // The same object as Server, kept under its own type so that tests reach DependantRows. It is
    // a plain pointer and owns nothing: Server keeps the object alive.
    TRecordsServer* server = nullptr;
    // References the fixture holds beside the session's class list. TearDown drops them by hand
    // between the logout and the base's teardown; a class added here must be added there too.
    TRef<TDataClass> grantee, customer, orders, item, log, secure, paper, blob;
    // One text per report since SetUp installed OnReport, in the order they came.
    QStringList warnings;

    // The server is set in the constructor because googletest runs it before SetUp, so the base's
    // SetUp already finds the recording server instead of having to be told of it later.
    ScriptRecords() {
        server = new TRecordsServer();
        Server = TRef<WrappersTests::TWrappersServer>(server);
    }
    // The order matters. The base makes the session that Login writes to; the dependency rows and
    // the classes must stand before the context starts, because its bootstrap imports the grantee
    // class's module; the test classes can be imported once there is a context; and the journal is
    // emptied last.
    void SetUp() override {
        ScriptEngineFixture::SetUp();
        // The rights checks of the model are not what most of these tests are about.
        Login(true);
        // ORDERS is CUSTOMER's detail.
        server->DependantRows << TVariantArray{QStringLiteral("CUSTOMER"), QStringLiteral("ID"),
                                               QStringLiteral("ORDERS"), QStringLiteral("CUSTOMER"),
                                               QStringLiteral("Orders"), QStringLiteral("Orders"),
                                               int32_t(TDataClassTypes::MasterDetailDependency), int32_t(0)};
        MakeClasses();
        // The globals are added from inside the start, through a callback, because functions have
        // to be registered on the engine while the context is being made. The lambda keeps the
        // fixture's pointer, which outlives the context.
        StartContext([this](Tv8Engine& AEngine) { AddTestGlobals(AEngine); });
        // A fatal failure here leaves SetUp at once, and googletest then skips the test body but
        // still calls TearDown. The collected reports are printed since they hold the reason the
        // bootstrap failed.
        ASSERT_TRUE(Scripts().JSContextCreated()) << Reports.join(u'|').toStdString();
        // After this, scripts can write new Item() and the like without an import of their own.
        // The change-log class is not in the list: scripts make its records through __log.
        ImportClasses({QStringLiteral("Customer"), QStringLiteral("Orders"), QStringLiteral("Item"),
                       QStringLiteral("Secure"), QStringLiteral("Paper"), QStringLiteral("Blob")});
        // Each report becomes one line of kind, text and number of stack frames, for instance "1
        // You should not ... frames=5". It is installed after the imports, so what the start
        // itself reports does not count in a test's warnings.
        Scripts().OnReport = [this](TErrorData* AError) {
            warnings << QStringLiteral("%1 %2 frames=%3")
                            .arg(AError->_kind)
                            .arg(QString::fromUtf16(AError->_error))
                            .arg(AError->_call_stack_size);
        };
        // Starting and importing may have sent requests of their own. Emptying the journal here is
        // what allows a test to claim that its script asked the server for nothing.
        server->Calls.clear();
    }
    void TearDown() override {
        // Logout first, as a program does: it lets go of the lists' script twins while the context
        // that holds them lives.
        if (Session) Session->Logout();
        // The chain assigns from right to left, so every reference is empty before the base takes
        // the session down. The classes were built on a plain pointer to that session and must not
        // be held past it.
        blob = paper = secure = log = item = orders = customer = grantee = nullptr;
        ScriptEngineFixture::TearDown();
    }
    // What the tests reach from scripts besides the script API: the session's users bob and dora,
    // tables and a folder.
    void AddTestGlobals(Tv8Engine& AEngine) {
        // The lookup runs at every call, so a script gets the user from the session's list as it
        // is at that moment. The pointer still belongs to that list.
        AEngine.Function<TGrantee*>(QStringLiteral("__bobOf"), [this](Tv8Context*) -> TGrantee* {
            return Session->GetUsers()->GetByName(QStringLiteral("bob"));
        });
        // Dora differs from bob by her directory name, which makes her the domain user of the
        // password test.
        AEngine.Function<TGrantee*>(QStringLiteral("__doraOf"), [this](Tv8Context*) -> TGrantee* {
            return Session->GetUsers()->GetByName(QStringLiteral("dora"));
        });
        // Three columns; the second row's NAME is Bob.
        AEngine.Function<TData*>(QStringLiteral("testTable"), [](Tv8Context*) {
            // The columns are named before any value is set, because SetValue addresses them by
            // position. No call adds rows: setting a value in row 1 is enough for a script to read
            // t[1]. Cells that are not set, such as the second row's CITY, stay without a value.
            auto* table = ForScript(new TData(), nullptr);
            table->GetFields() = QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("CITY")};
            table->SetValue(0, 0, QStringLiteral("r1"));
            table->SetValue(0, 1, QStringLiteral("Ann"));
            table->SetValue(1, 1, QStringLiteral("Bob"));
            return table;
        });
        // A table with two columns of one name.
        AEngine.Function<TData*>(QStringLiteral("testTwinTable"), [](Tv8Context*) {
            // "A" and "a" differ by case alone, so a name matched in any case finds both. The
            // column "B" lies between them to show that a write by name passes over a column of
            // another name.
            auto* table = ForScript(new TData(), nullptr);
            table->GetFields() = QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("a")};
            table->SetValue(0, 0, QStringLiteral("first"));
            table->SetValue(0, 1, QStringLiteral("b"));
            table->SetValue(0, 2, QStringLiteral("second"));
            return table;
        });
        AEngine.Function<TDocumentFile*>(QStringLiteral("testFolder"), [this](Tv8Context* C) {
            TRef<TDocumentFile> folder = TDocumentFile::Detached(Session.get());
            folder->SetIsFolder(true);
            // The TRef would release the folder when the lambda ends. Detach takes the pointer out
            // without releasing it, and HandOver followed by ForScript then passes the object on
            // to the script side of context C. Leaving out Detach would give the script an object
            // already let go.
            TDocumentFile* made = folder.Detach();
            TInterfacedObject::HandOver(made);
            return ForScript(made, C);
        });
    }
    // Replaces the logged-in user directly, without a request to the server, so a test can change
    // between administrator and ordinary user halfway through. The name ann is the one the log
    // test later finds in USR.
    void Login(bool AAdministrator) {
        Session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, AAdministrator));
    }
    // The class is described before it is appended, so it enters the session's list with its id,
    // name and definition in place. The caller gets a reference of its own besides the list's.
    TRef<TDataClass> Class(const QString& AID, const QString& AName, const QString& AJSName, int32_t AFlags,
                           const QString& AFields) {
        TRef<TDataClass> cls(new TDataClass(Session.get(), Session->GetChickenEggDataClass(), nullptr));
        RelationFixture::Describe(cls.get(), AID, AName, AFlags, Definition(AName, AJSName, AFields));
        Session->GetDataClasses()->Append(cls.get(), false, false, false);
        return cls;
    }
    // CUSTOMER has to be made before ORDERS, whose lookup is bound to the CUSTOMER object below.
    // The order of the other classes is free.
    void MakeClasses() {
        // The grantee class as a login's class list holds it: grantees reach scripts as objects of
        // its generated module, which the bootstrap imports.
        grantee = TRef<TDataClass>(new TDataClass(Session.get(), Session->GetChickenEggDataClass(), nullptr));
        // The definition is the program's own, read from its file rather than written here, so the
        // script names the tests use on grantees (name, id, label) are those of the real class.
        RelationFixture::Describe(grantee.get(), QStringLiteral("00000000000000000000000000000004"),
                                  QStringLiteral("SYS$GRANTEE"), 0, ClientAppsTests::ProgramFile(QStringLiteral("$grantee.def")));
        // The script name is set by hand, and it is the name under which
        // TheLoggedInUserReachesScriptsAsAGrantee tests the user with instanceof.
        grantee->SetJSName(QStringLiteral("sysGrantee"));
        Session->GetDataClasses()->Append(grantee.get(), false, false, false);
        customer = Class(SCustomerID, QStringLiteral("CUSTOMER"), QStringLiteral("Customer"), 0x8000, SCustomerFields);
        orders = Class(SOrdersID, QStringLiteral("ORDERS"), QStringLiteral("Orders"), 0, SOrdersFields);
        // The definition knows the master by name only. The lookup is given the class object here,
        // since these classes are made by hand. IndexOfName must find the field, so renaming
        // CUSTOMER in SOrdersFields means changing it here as well.
        TClassFields* fields = orders->GetNormalizedFields();
        fields->Get(fields->IndexOfName(QStringLiteral("CUSTOMER")))
            ->GetLookUp()
            ->SetDataClassObject(static_cast<IDataClass*>(customer.get()));
        item = Class(SItemID, QStringLiteral("ITEM"), QStringLiteral("Item"), 0, SItemFields);
        log = Class(SLogID, QStringLiteral("LOG$DEFAULT"), QStringLiteral("LogDefault"), 0, SLogFields);
        // Same fields as ITEM, but with the security flag. The pair shows that grants on a record
        // count or are ignored by the class alone: ITEM answers empty arrays, SECURE keeps the
        // codes.
        secure = Class(SSecureID, QStringLiteral("SECURE"), QStringLiteral("Secure"), DataClassFlags::HasSecurity,
                       SItemFields);
        // The document flag is what gives records of this class a files set; on ITEM, files reads
        // undefined.
        paper = Class(SPaperID, QStringLiteral("PAPER"), QStringLiteral("Paper"), SDocumentFlag, SItemFields);
        blob = Class(SBlobID, QStringLiteral("BLOB"), QStringLiteral("Blob"), 0, SBlobFields);
    }
    // Gives the position that __getV and __setV expect. Tests ask for it by name so that they go
    // on working when fields are added to the definition.
    int32_t ItemField(const char* AName) const { return item->GetNormalizedFields()->IndexOfName(QLatin1String(AName)); }

    // A function declared here hides every Eval of the base, its template included. That is why a
    // test that wants no result calls ScriptEngineFixture::Eval<TVoid> by its full name.
    QString Eval(const QString& ACode) { return ScriptEngineFixture::Eval(ACode); }
    // The failure text of a script, empty when it ran.
    QString Failure(const QString& ACode) {
        // Message answers the text "no error" for a script that ran. Turning it into an empty text
        // lets tests compare with QString() for success and with the exact message for a refusal.
        const QString message = Message(ACode);
        return message == QLatin1String("no error") ? QString() : message;
    }
    // Runs the main thread's queue until the script's flag is set.
    void Await(const QString& AFlag) {
        // The flag is a script expression that must yield the text "true", hence String(done) in
        // the callers. Saves and conversions settle through the main thread's queue and the
        // engine's messages, so each round serves both. After 500 rounds it returns without a
        // failure, so a caller must check the outcome itself afterwards.
        for (int i = 0; i < 500 && Eval(AFlag) != QLatin1String("true"); ++i) {
            TMainThread::CheckSynchronize(10);
            QCoreApplication::processEvents();
            Scripts().JSContextProcessMessages(true);
        }
    }
};

TEST_F(ScriptRecords, ConstructorsThatRefuseNameWhereTheObjectComesFrom) {
    const struct {
        const char* Code;
        const char* Refusal;
    } cases[] = {
        {"new __record()", "Cannot create __record record object because Data Class parameter is missing!"},
        {"new __records()", "Cannot create __records records object because Data Class parameter is missing!"},
        {"new __record_field()", "Cannot create record field in javascript. Fields are read only."},
        {"new __record_row()", "Cannot create DataRow in javascript.."},
        {"new __record_data()", "Cannot create Data object in javascript."},
        {"new Note()", "Cannot create Remark on its own. Use record.remarks.add(\"remark text\") instead."},
        {"new Notes()", "Cannot create Remarks on its own. Use record.remarks instead."},
        {"new __logs()", "Cannot create __logs in javascript! Use record.changes property."},
        {"new __grantee()", "Cannot create Grantee. Use Grantee Management App."},
        {"new __grantees()", "Cannot create Grantees. Use Grantee Management App."},
        {"new __recordRight()", "Cannot create RecordRight on its own. Use record.rights instead."},
    };
    // A constructor that wrongly succeeded would give an empty text here and fail against its
    // refusal, so no separate check for an exception is needed.
    for (const auto& c : cases)
        EXPECT_EQ(Failure(QLatin1String(c.Code)), QLatin1String(c.Refusal)) << c.Code;
}

TEST_F(ScriptRecords, FieldsConvertTheirValuesAndKeepThemOnAFailure) {
    const int32_t active = ItemField("ACTIVE"), qty = ItemField("QTY");
    // A Boolean field keeps the text T or F, while the script's accessor gives a Boolean. The
    // three parts, the type "string", the raw "T" and the accessor's true, join to "stringTtrue".
    // The record stays in globalThis.i, since the following steps build on the values left in it.
    EXPECT_EQ(Eval(QStringLiteral("globalThis.i = new Item(); i.active = true; typeof i.__getV(%1) + i.__getV(%1) + i.active")
                       .arg(active)),
              QStringLiteral("stringTtrue"));
    // Only "T" reads true.
    EXPECT_EQ(Eval(QStringLiteral("i.__setV(%1, 'x', 258); String(i.active)").arg(active)), QStringLiteral("false"));
    // A Boolean false is stored as the text F, not as an empty value.
    EXPECT_EQ(Eval(QStringLiteral("i.__setV(%1, false, 258); i.__getV(%1)").arg(active)), QStringLiteral("F"));
    // The text '12' is converted on the way in: the accessor gives a number, so the type and the
    // value join to "number12".
    EXPECT_EQ(Eval(QStringLiteral("i.__setV(%1, '12', 3); typeof i.qty + i.qty").arg(qty)), QStringLiteral("number12"));
    // 'abc' cannot become an integer, so the setter throws. The next check still reads 12, the
    // value set before: conversion comes first and the field is written when it has succeeded.
    EXPECT_FALSE(Failure(QStringLiteral("i.__setV(%1, 'abc', 3)").arg(qty)).isEmpty());
    EXPECT_EQ(Eval(QStringLiteral("String(i.qty)")), QStringLiteral("12"));
    // Null clears the field, and a cleared field reads undefined rather than 0. The '7' written
    // next through __isetV goes through the same conversion and is the 7 that
    // getField('QTY').value shows further down.
    EXPECT_EQ(Eval(QStringLiteral("i.__setV(%1, null, 3); String(i.qty)").arg(qty)), QStringLiteral("undefined"));
    EXPECT_EQ(Eval(QStringLiteral("i.__isetV(%1, '7', 3); String(i.qty)").arg(qty)), QStringLiteral("7"));
    EXPECT_EQ(Failure(QStringLiteral("i.__getV(99)")), QStringLiteral("Invalid field index 99."));

    // A text names a field, a number is its position.
    EXPECT_EQ(Eval(QStringLiteral("[i.getField('3').label, i.getField(3).dbName, String(i.getField(-1)), "
                                  "String(i.getField(%1)), String(i.getField('nope'))].join(',')").arg(item->GetNormalizedFields()->Count())),
              QStringLiteral("Three,DUE,undefined,undefined,undefined"));
    EXPECT_EQ(Eval(QStringLiteral("const f = i.getField('QTY'); [f.name, f.isLookup, f.isOptional, f.value].join(',')")),
              QStringLiteral("qty,false,true,7"));
    EXPECT_EQ(Failure(QStringLiteral("i.getField('NAME').value = new Item()")),
              QStringLiteral("Invalid parameter! Cannot set record object as field value for non-lookup field NAME."));
    // A key text into a lookup is its raw value.
    EXPECT_EQ(Eval(QStringLiteral("const o = new Orders(); o.getField('CUSTOMER').value = 'k1'; o.__getV(%1)")
                       .arg(orders->GetNormalizedFields()->IndexOfName(QStringLiteral("CUSTOMER")))),
              QStringLiteral("k1"));
    EXPECT_EQ(Failure(QStringLiteral("i.revertoToThis()")),
              QStringLiteral("Pethod revertoToThis() exists only on RecordVersion object."));
}

// A byte-array field's setter takes bytes as every member that takes bytes does; a refused array
// names the field and leaves the value as it was.
TEST_F(ScriptRecords, AByteArrayFieldTakesPlainArraysOfIntegersAsBytes) {
    // Stored holds what the field reads afterwards or, for a refused array, the message, a bar and
    // the old value 9. The array [7, 256] is refused although its first element fits, so "|9" also
    // shows that no part of an array is stored.
    const struct {
        const char* Given;
        const char* Stored;
    } cases[] = {
        {"[0, 1, 2, 250, 255]", "0,1,2,250,255"},
        {"Uint8Array.of(0, 1, 2, 250, 255)", "0,1,2,250,255"},
        {"[]", ""},
        {"new Uint8Array(0)", ""},
        {"[7, 256]", "The field DATA: element 1 of the byte array is 256, not an integer from 0 to 255.|9"},
        {"[7, 1.5]", "The field DATA: element 1 of the byte array is 1.5, not an integer from 0 to 255.|9"},
        {"[-1]", "The field DATA: element 0 of the byte array is -1, not an integer from 0 to 255.|9"},
    };
    // The helper falls back to an empty array when the field has no value, so an empty byte array
    // gives the empty text whether it is read back as no bytes or as nothing.
    Eval(QStringLiteral(
        "globalThis.b = new Blob(); globalThis.stored = () => Array.from(new Uint8Array(b.data ?? "
        "[])).join(); 'ok'"));
    // Through the generated setter and through the internal one.
    for (const char* set : {"b.data = %1", "b.__isetV(0, %1, AttributeRawType.ByteArray)"})
        for (const auto& c : cases) {
            const QString statement = QString::fromLatin1(set).arg(QLatin1String(c.Given));
            // Every case begins by storing the single byte 9. Without this a refused array would
            // show what the case before it had left, and the "|9" in the table would depend on the
            // order of the rows.
            EXPECT_EQ(Eval(QStringLiteral("b.data = Uint8Array.of(9); try { %1; stored() } "
                                          "catch (e) { e.message + '|' + stored() }")
                               .arg(statement)),
                      QLatin1String(c.Stored))
                << statement.toStdString();
        }
}

// A fresh record is new but not modified, since nothing has been assigned yet. Reading these
// properties must work on the record alone, which the empty journal at the end of the test proves.
TEST_F(ScriptRecords, ARecordReadsItsClassAndItsOwnState) {
    EXPECT_EQ(Eval(QStringLiteral("const r = new Item(); [r.isNew, r.isModified, r.isDocument, r.hasDetails, "
                                  "r.isFilesChangedLocally, r.logsChanges, String(r.files), r.changes.length, "
                                  "r.checkIntegrity(), String(r.masterRecord)].join(',')")),
              QStringLiteral("true,false,false,false,false,false,undefined,0,true,undefined"));
    // True because of the dependency row that SetUp adds, which makes ORDERS a detail of CUSTOMER.
    // ITEM has no such row and answers false.
    EXPECT_EQ(Eval(QStringLiteral("String(new Customer().hasDetails)")), QStringLiteral("true"));
    // A document's files: a top-level file's container and document are the record; the new file is a
    // local change.
    EXPECT_EQ(Eval(QStringLiteral("const p = new Paper(); const f = p.files.add('a.txt'); "
                                  "[p.isDocument, p.files instanceof DocumentFiles, f.container === p, f.document === p, "
                                  "f.isLatestVersion, p.isFilesChangedLocally].join(',')")),
              QStringLiteral("true,true,true,true,true,true"));
    // Without security: empty arrays and no request.
    EXPECT_EQ(Eval(QStringLiteral("const w = new Item(); w.grantRights(__Grantee.everyone, ['a'], null); "
                                  "w.revokeRights(__Grantee.everyone);"
                                  "[w.rights.length, w.availableRights.length, w.maximumRight.length].join(',')")),
              QStringLiteral("0,0,0"));
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
}

TEST_F(ScriptRecords, GrantedCodesAreTakenOnceAndOldRightObjectsKeepTheirCodes) {
    // In the first row the repeated 'r' is taken once and the empty code is dropped. A plain text
    // is accepted as well as an array, and the number 5 yields no codes, while the denied 'w'
    // given beside it still counts.
    const struct {
        const char* Allow;
        const char* Deny;
        const char* Allowed;
        const char* Denied;
    } cases[] = {
        {"['r', 'r', '']", "null", "r", ""},
        {"'r,w'", "[]", "r,w", ""},
        {"['r']", "['d']", "r", "d"},
        {"5", "'w'", "", "w"},
    };
    for (const auto& c : cases) {
        // The braces around the script matter: successive scripts share one global scope, where a
        // second const w would be a redeclaration error. Inside a block, w and r are new for every
        // row. The right is searched by bob's name, and 'none' would show that there is no entry
        // for him.
        EXPECT_EQ(Eval(QStringLiteral("{ const w = new Secure(); w.grantRights(__bobOf(), %1, %2); const r = w.rights.find(x => "
                                      "x.grantee && x.grantee.getField('NAME').value === 'bob'); "
                                      "r ? [r.allowed.join(','), r.denied.join(',')].join('|') : 'none' }")
                           .arg(QLatin1String(c.Allow), QLatin1String(c.Deny))),
                  QStringLiteral("%1|%2").arg(QLatin1String(c.Allowed), QLatin1String(c.Denied)))
            << c.Allow << " " << c.Deny;
    }
    // An entry of a name that is neither a user nor a group of the session is left out.
    EXPECT_EQ(Eval(QStringLiteral("{ const x = new Secure(); x.grantRights(__Grantee.everyone, 'r', null); "
                                  "x.grantRights(__bobOf(), 'w', null); "
                                  "x.rights.map(r => r.grantee.getField('NAME').value).join(',') }")),
              QStringLiteral("bob"));
    // A right object read before a revoke keeps its codes; reading again shows the revoke.
    EXPECT_EQ(Eval(QStringLiteral("const v = new Secure(); v.grantRights(__bobOf(), 'r', null); const old = v.rights; "
                                  "v.revokeRights(__bobOf()); "
                                  "[old.length, old[0].allowed.join(','), v.rights.filter(x => x.allowed.length).length]"
                                  ".join(',')")),
              QStringLiteral("1,r,0"));
    // A new record has nothing on the server to grant rights on, so the codes stay with the
    // record. No grant request may appear in the journal, as none of these records is saved.
    EXPECT_FALSE(server->Calls.join(u'\n').contains(QStringLiteral("RightsOnObjectGrant")))
        << "a new record's grants wait for its save";
}

TEST_F(ScriptRecords, ANewRecordTakesTheOpenScopeTransactionOnly) {
    TRef<ITransaction> scope = server->AcquireTransaction();
    Session->fScopeTransaction = scope;
    // Runs the script and takes the record out of its result as the C++ object. The scripts put
    // the record in a global first, which keeps it referenced while the test looks at it through a
    // plain pointer.
    auto recordOf = [this](const QString& ACode) {
        return dynamic_cast<TDataRecord*>(TRecord::FromVariant(Session->JSEval(QStringLiteral("r.js"), ACode)));
    };
    // The session has a scope transaction here, but it has not been started, so the new record
    // takes none. After Start the next record takes exactly that object.
    EXPECT_EQ(recordOf(QStringLiteral("globalThis.a = new Item(); a"))->GetTransaction(), nullptr);
    scope->Start();
    EXPECT_EQ(recordOf(QStringLiteral("globalThis.b = new Item(); b"))->GetTransaction(), scope.get());
    // The transaction is closed and the session's reference cleared before TearDown, so the logout
    // does not meet an open scope.
    scope->Rollback();
    Session->fScopeTransaction = nullptr;
}

TEST_F(ScriptRecords, SaveAsyncReturnsBeforeTheSaveAndSettlesAfterIt) {
    // On failure done receives the error's text instead of true. Await then runs through all its
    // rounds, and the comparison after it prints that text as the reason.
    EXPECT_EQ(Eval(QStringLiteral("globalThis.done = false; const r = new Item(); r.name = 'x';"
                                  "const p = r.saveAsync(); p.then(() => { done = true; }, (e) => { done = String(e); }); "
                                  "String(p instanceof Promise)")),
              QStringLiteral("true"));
    // The script has returned its promise, but the queue has not been served yet, so the save
    // cannot have reached the server. Once Await has served it, the same entry must be there.
    EXPECT_FALSE(server->Calls.join(u'\n').contains(QStringLiteral("RecordAdd")));
    Await(QStringLiteral("String(done)"));
    EXPECT_EQ(Eval(QStringLiteral("String(done)")), QStringLiteral("true"));
    EXPECT_TRUE(server->Calls.join(u'\n').contains(QStringLiteral("RecordAdd"))) << server->Calls.join(u'\n').toStdString();
}

TEST_F(ScriptRecords, SetsAndArraysReadInsideOnly) {
    // Positions just outside the set, -1 and its length, read undefined and add nothing: the
    // length is still 2 afterwards.
    EXPECT_EQ(Eval(QStringLiteral("const s = new Items(); s.add(); s.add(); "
                                  "[String(s[-1]), String(s[s.length]), s.length].join(',')")),
              QStringLiteral("undefined,undefined,2"));
    // Deleting at the position just past the end leaves the set as it is.
    EXPECT_EQ(Eval(QStringLiteral("const t = new Items(); t.add(); t.delete(t.length); String(t.length)")), QStringLiteral("1"));
    EXPECT_EQ(Eval(QStringLiteral("const u = new Items(); const x = new Item(); String(u.append(x) === x && u[0] === x)")),
              QStringLiteral("true"));
    // The argument 3 makes three places without a record, and append goes behind them: the length
    // becomes 4 and the added record is returned.
    EXPECT_EQ(Eval(QStringLiteral("const a = new __record_array(3); const r1 = new Item(); "
                                  "[a.length, String(a[0]), a.append(r1) === r1, a.length].join(',')")),
              QStringLiteral("3,undefined,true,4"));
    // Three appends give p, q, p. Writing at index 3, the current length, adds a further q, while
    // index -1 adds nothing. Then remove takes out every p and not just the first, which leaves q,
    // q and the length 2.
    EXPECT_EQ(Eval(QStringLiteral("const b = new __record_array(0); const p = new Item(), q = new Item(); "
                                  "b.append(p); b.append(q); b.append(p); b[3] = q; b[-1] = p; b.remove(p); "
                                  "[b.length, b[0] === q, b[1] === q].join(',')")),
              QStringLiteral("2,true,true"));
}

TEST_F(ScriptRecords, RowsReadOneColumnByAnyCaseAndWriteEveryColumnOfTheName) {
    EXPECT_EQ(Eval(QStringLiteral("const t = testTable(); const r = t[1]; [r.NAME, r.name, r.Name, String(r.missing)]"
                                  ".join(',')")),
              QStringLiteral("Bob,Bob,Bob,undefined"));
    // Writing to a name without a column is ignored: the row still has three columns and the name
    // reads undefined. Writing through the lower-case name reaches column 1, NAME.
    EXPECT_EQ(Eval(QStringLiteral("const w = testTable()[0]; w.missing = 1; w.name = 'Zoe'; "
                                  "[w[1], String(w.missing), w.length].join(',')")),
              QStringLiteral("Zoe,undefined,3"));
    // Of the columns A, B and a, reading z.a gives column 0, the first that matches in any case.
    // Writing z.A sets columns 0 and 2, and column 1 keeps "b".
    EXPECT_EQ(Eval(QStringLiteral("const z = testTwinTable()[0]; const first = z.a; z.A = 'both'; "
                                  "[first, z[0], z[2], z[1]].join(',')")),
              QStringLiteral("first,both,both,b"));
}

TEST_F(ScriptRecords, PushOnDetailsInDeveloperModeWarnsAndAppends) {
    Session->fIsDeveloperMode = true;
    // The details set comes from the dependency of ORDERS on CUSTOMER. The functions f5 down to f1
    // and the script's own top level make the stack deeper than five frames at the push, yet the
    // report carries five. The push is carried out despite the warning, so the length is 1.
    EXPECT_EQ(Eval(QStringLiteral("const c = new Customer(); const d = c.__getD(0); const o = new Orders(); "
                                  "const f1 = () => d.push(o), f2 = () => f1(), f3 = () => f2(), f4 = () => f3(), "
                                  "f5 = () => f4(); f5(); String(d.length)")),
              QStringLiteral("1"));
    // An assertion rather than an expectation, because the next check reads the first warning and
    // there must be one.
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], QStringLiteral("1 You should not use append() method on record's details. Use "
                                          "record.detailsName.add(). frames=5"));
    // Outside developer mode, and on a set that holds no details, nothing is reported.
    Session->fIsDeveloperMode = false;
    // The same kind of call outside developer mode still appends but reports nothing, so the count
    // of warnings stays at 1.
    Eval(QStringLiteral("new Customer().__getD(0).append(new Orders()); ''"));
    EXPECT_EQ(warnings.size(), 1);
}

TEST_F(ScriptRecords, NotesLogsAndTheBuiltInGrantees) {
    // A note is sent to the server as soon as it is added, even though the item itself was never
    // saved. The set then returns the very object that add gave.
    EXPECT_EQ(Eval(QStringLiteral("const c = new Item(); const n = c.notes.add('hello'); "
                                  "[n.text, c.notes.length, c.notes[0] === n].join(',')")),
              QStringLiteral("hello,1,true"));
    EXPECT_TRUE(server->Calls.join(u'\n').contains(QStringLiteral("RemarkAdd ITEM"))) << server->Calls.join(u'\n').toStdString();
    server->Calls.clear();
    // Making a __log saves it at once: isNew is already false and a RecordAdd is in the journal.
    // Without attributes the array is empty and RATTRS has no value, and USR is filled with the
    // logged-in user's name.
    EXPECT_EQ(Eval(QStringLiteral("const l = new __log('edit', 'Edited', 'ITEM', 'r1', null); "
                                  "[l instanceof __record, l.attributes.length, String(l.__getV(l.getField('RATTRS').index)), "
                                  "l.getField('USR').value, l.isNew].join(',')")),
              QStringLiteral("true,0,undefined,ann,false"));
    EXPECT_TRUE(server->Calls.join(u'\n').contains(QStringLiteral("RecordAdd"))) << server->Calls.join(u'\n').toStdString();
    // Given attributes are written into RATTRS as the JSON text of the array, so a reader gets
    // them back by parsing the field.
    EXPECT_EQ(Eval(QStringLiteral("const m = new __log('edit', 'Edited', 'ITEM', 'r1', [{name: 'A', value: 1}]); "
                                  "m.getField('RATTRS').value")),
              QStringLiteral("[{\"name\":\"A\",\"value\":1}]"));
    server->Calls.clear();
    // The built-in grantees are made from fixed values without asking the server, as the empty
    // journal below confirms. They count as new records, since they were never read from a table.
    // Asking twice for everyone gives the same object.
    EXPECT_EQ(Eval(QStringLiteral("const e = __Grantee.everyone; [e === __Grantee.everyone, e.getField('NAME').value, "
                                  "e.getField('ID').value, __Grantee.admin.getField('NAME').value, "
                                  "__Grantee.dev.getField('ID').value.slice(-1), e.isNew, e.isGroup].join(',')")),
              QStringLiteral("true,all,0000000000000000000000000000000E,admin,D,true,false"));
    // The same values through the script names of the grantee class's fields.
    EXPECT_EQ(Eval(QStringLiteral("const g = __Grantee.everyone; [g.name, g.id, g.label].join(',')")),
              QStringLiteral("all,0000000000000000000000000000000E,Everyone"));
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
    // The session's users reach scripts as grantee objects.
    EXPECT_EQ(Eval(QStringLiteral("{ const o = new Item(); o.owner = __bobOf(); "
                                  "[o.owner instanceof __grantee, o.owner.getField('NAME').value].join(',') }")),
              QStringLiteral("true,bob"));
    EXPECT_EQ(Failure(QStringLiteral("__Grantee.everyone.isMemberOf(42)")),
              QStringLiteral("When calling method isMemberOf(group), group parameter can be only a group name or "
                             "Grantee object."));
    // Logout drops them.
    Session->fScriptGrantees[0] = nullptr;
    // The constant e is still visible from an earlier script because the scripts share one global
    // scope. The session keeps the object in fScriptGrantees; with that place emptied, the next
    // request makes another one, so the comparison fails.
    EXPECT_EQ(Eval(QStringLiteral("String(__Grantee.everyone === e)")), QStringLiteral("false"));
}

// The logged-in user is a grantee of a bootstrap class of its own, made at the login before the
// class list: its record reaches scripts as a grantee of the session's grantee class, with the
// names of that class's fields and the groups of the login answer.
TEST_F(ScriptRecords, TheLoggedInUserReachesScriptsAsAGrantee) {
    // Builds a table of one grantee in the shape of a login answer, whose columns are found by
    // name.
    const auto table = [](const QString& AID, const char* AName, const char* ALabel, const char* AType) {
        TRef<TData> data(new TData());
        data->GetFields() = QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("LABEL"),
                                        QStringLiteral("TYP")};
        data->SetValue(0, 0, AID);
        data->SetValue(0, 1, QString::fromLatin1(AName));
        data->SetValue(0, 2, QString::fromLatin1(ALabel));
        data->SetValue(0, 3, QString::fromLatin1(AType));
        return TRef<IData>(data.get());
    };
    // The first table is the user, the ones after it are the groups the user belongs to. With the
    // group "all" alone in the answer, isMemberOf is true for 'all', given by name or as an
    // object, and false for 'admin'.
    Session->SetLoggedUser({table(QStringLiteral("A0000000000000000000000000000C01"), "carl", "Carl", "1"),
                            table(QString::fromLatin1(EveryoneGroupID), "all", "Everyone", "2")});
    ASSERT_NE(Session->LoggedUser(), nullptr);
    EXPECT_NE(Session->LoggedUser()->DataClass(), grantee.get()) << "the login's own bootstrap class";
    // The last element reads env.user a second time: the script must get the same object, or
    // comparing users with === would fail.
    EXPECT_EQ(Eval(QStringLiteral(
                  "(() => { const u = env.user; return [u instanceof sysGrantee, u.name, u.label, u.id, "
                  "u.isMemberOf('all'), u.isMemberOf(__Grantee.everyone), u.isMemberOf('admin'), "
                  "u === env.user].join(','); })()")),
              QStringLiteral("true,carl,Carl,A0000000000000000000000000000C01,true,true,false,true"));
    EXPECT_TRUE(server->Calls.isEmpty()) << server->Calls.join(u'\n').toStdString();
    // The fixture's own user again, as its other tests log in: the login's user and the script's
    // objects of it go with the test.
    Login(false);
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

// The JSON members of a record of a plain class, from notes to changes, as the accessors were
// written when they were each instance's own properties (creator, owner and modifier are
// undefined until set, so left out).
QString RecordMembers(bool ANew, bool AEditing) {
    // ANew drives both isNew and isChanged, as a new record counts as changed, and AEditing drives
    // isEditing. The members stand in the order in which they are written, because the texts are
    // compared byte for byte. An accessor added to the record class needs its place here.
    const auto flag = [](bool A) { return A ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral(
               R"("notes":{"length":0},"notAccessed":false,"isAccessed":true,"isAccessedButModified":false,)"
               R"("isNew":%1,"isModified":false,"isChanged":%1,"isDeleted":false,"isEditing":%2,)")
               .arg(flag(ANew), flag(AEditing)) +
           QStringLiteral(
               R"("isFilesChangedLocally":false,"isLocked":false,"isFinalized":false,"isDocument":false,)"
               R"("isCustomClass":false,"isMemoryClass":false,"hasSecurity":false,"hasDetails":false,)"
               R"("hasRecordIntegrity":false,"hasFileIntegrity":false,"logsChanges":false,"rights":[],)"
               R"("availableRights":[],"maximumRight":[],"canFinalize":true,"isCheckedOut":false,)"
               R"("isCheckedOutByMe":false,"isCheckedOutNOTByMe":false,"canCheckOut":true,"canCheckUndoOut":false,)"
               R"("canCheckIn":false,"versionDate":"1970-01-01T00:00:00.000Z","versionMajor":1,"versionMinor":0,)"
               R"("changes":[])");
}
// A grantee's groups and members are other grantees and stay out of its JSON.
const QString SGranteeMembers =
    QStringLiteral(R"("isGroup":false,"isRoot":false,"isAdministrator":false,"isDeveloper":false)");

// A record's JSON text (a runner's result of "return rec;") names the host class's accessors, its
// bases' first, then what the script added to the object (integer keys first, as for any object),
// with their values, byte for byte as when the accessors were the instances' own; a prototype has
// nothing to read and writes as an empty object.
TEST_F(ScriptRecords, ARecordsJSONTextNamesItsAccessorsAndWhatTheScriptAdded) {
    // Assigning a field or an owner starts editing, so those cases expect the second text. A
    // record that was just made, or was only given extra properties, expects the first.
    const QString fresh = RecordMembers(true, false), edited = RecordMembers(true, true);
    // In the second row the integer key 3 comes before the accessors and the class field extra
    // after them. In the third row the owner stands first and is written with its own accessors;
    // it is neither new nor being edited, since it came from the server's table. The log entry is
    // not new either, having been saved when it was made.
    const struct {
        const char* Script;
        QString Written;
    } cases[] = {
        {"const r = new Item(); r.name = 'n1'; JSON.stringify(r)", u'{' + edited + u'}'},
        {"class Extra extends Item { extra = [1, 'two']; } const r = new Extra(); r[3] = 'three'; "
         "JSON.stringify(r)",
         QStringLiteral(R"({"3":"three",)") + fresh + QStringLiteral(R"(,"extra":[1,"two"]})")},
        {"const r = new Item(); r.owner = __bobOf(); JSON.stringify(r)",
         QStringLiteral(R"({"owner":{)") + RecordMembers(false, false) + u',' + SGranteeMembers +
             QStringLiteral("},") + edited + u'}'},
        {"JSON.stringify(__Grantee.everyone)", u'{' + fresh + u',' + SGranteeMembers + u'}'},
        {"JSON.stringify(new __log('edit', 'Edited', 'ITEM', 'r1', null))",
         u'{' + RecordMembers(false, false) + QStringLiteral(R"(,"attributes":[],"details":[]})")},
        {"JSON.stringify([new Item(), {n: new Item()}])",
         QStringLiteral("[{") + fresh + QStringLiteral(R"(},{"n":{)") + fresh + QStringLiteral("}}]")},
        {"JSON.stringify(Item.prototype) + JSON.stringify(__record.prototype)", QStringLiteral("{}{}")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QStringLiteral("{ %1 }").arg(QLatin1String(c.Script))), c.Written) << c.Script;
}

// An assignment to a name that is neither a field of the record's class nor a member of the record
// classes is refused with a TypeError naming the class (its script name) and the name, in sloppy
// scripts and strict modules alike, and nothing is added (a definition of such a data property
// too); reads of such names, fields, members, symbols, indices and the class fields of a subclass
// are left as they were.
TEST_F(ScriptRecords, AMisspeltFieldIsRefusedNamingTheClassAndTheField) {
    // The subclass has what must stay allowed, a class field and an accessor pair, beside rename,
    // which assigns a misspelt name from inside a strict module. It must be stored before the
    // import below asks for it by its name.
    StoreApp(QStringLiteral("c0000000000000000000000000000091"), QStringLiteral("Test.Special"),
             QStringLiteral("import { Item } from 'class:Item';\n"
                            "export class Special extends Item {\n"
                            "  note = 'none';\n"
                            "  get shout() { return this.name.toUpperCase(); }\n"
                            "  set shout(v) { this.name = v.toLowerCase(); }\n"
                            "  rename(v) { this.nmae = v; }\n"
                            "}\n"));
    ScriptEngineFixture::Eval<TVoid>(QStringLiteral(
        "(async () => { globalThis.Special = (await import('quorvane:Test.Special')).Special; })()"));
    // Each script is the body of a function; a failure answers its error's name and message.
    const struct {
        const char* Script;
        const char* Answer;
    } cases[] = {
        {"const r = new Item(); r.titel = 'x'; return r.titel;", "TypeError: Item has no field 'titel'."},
        {"const r = new Item(); try { r.titel = 'x'; } catch {} return 'titel' in r;", "false"},
        {"const r = new Orders(); r.amout = 3; return r.amout;", "TypeError: Orders has no field 'amout'."},
        {"const r = new Item(); Object.assign(r, {name: 'n', qtty: 2}); return r.qtty;",
         "TypeError: Item has no field 'qtty'."},
        {"const r = new Special(); r.titel = 'x'; return r.titel;", "TypeError: Item has no field 'titel'."},
        {"new Special().rename('x');", "TypeError: Item has no field 'nmae'."},
        {"const r = new Special(); r.note = 'n'; r.shout = 'ABC'; return [r.note, r.name, r.shout].join();",
         "n,abc,ABC"},
        {"const r = new Item(); r.name = 'n'; r.qty = 2; r.active = true; "
         "return [r.name, r.qty, r.active].join();",
         "n,2,true"},
        {"const r = new Item(); r.owner = __bobOf(); r.isModified = false; r.toString = () => 'mine'; "
         "return [r.isModified, r.owner.getField('NAME').value, String(r)].join();",
         "false,bob,mine"},
        {"const r = new Item(); return [String(r.titel), 'titel' in r].join();", "undefined,false"},
        {"const r = new Item(); const k = Symbol('k'); r[k] = 3; r[4] = 'four'; return [r[k], r[4]].join();",
         "3,four"},
        {"Object.defineProperty(new Item(), 'extra', {value: 1});", "TypeError: Item has no field 'extra'."},
    };
    // String() makes every answer a text, so false and undefined can be compared too. A refusal
    // names Item even for a record of Special, because the name given is that of the data class
    // and not of the script's subclass.
    for (const auto& c : cases)
        EXPECT_EQ(Eval(QStringLiteral(
                           "String((() => { try { %1 } catch (e) { return e.name + ': ' + e.message; } })())")
                           .arg(QLatin1String(c.Script))),
                  QLatin1String(c.Answer))
            << c.Script;
}

TEST_F(ScriptRecords, ResettingAPasswordAsksForAnAdministratorFirst) {
    // As an ordinary user, even the call on a group is refused, although an administrator's call
    // on it does nothing. This shows that the user's right is checked before the kind of grantee.
    Login(false);
    EXPECT_EQ(Failure(QStringLiteral("__Grantee.everyone.resetPassword('x')")),
              QStringLiteral("User password reset is reserved for administrators only!"));
    EXPECT_EQ(Failure(QStringLiteral("__bobOf().resetPassword('x')")),
              QStringLiteral("User password reset is reserved for administrators only!"));
    Login(true);
    server->Calls.clear();
    // A group: nothing; a domain user: refused; a user of the server: the request.
    EXPECT_EQ(Failure(QStringLiteral("__Grantee.everyone.resetPassword('x')")), QString());
    EXPECT_TRUE(server->Calls.isEmpty());
    // The refusal comes before any request: the journal checked at the end holds the reset for bob
    // and none for dora.
    EXPECT_EQ(Failure(QStringLiteral("__doraOf().resetPassword('x')")),
              QStringLiteral("Cannot reset pasword of a domain user!"));
    EXPECT_EQ(Failure(QStringLiteral("__bobOf().resetPassword('x')")), QString());
    // The journal is filtered because finding bob and dora may have read the users from the
    // server, and such entries are not what the test counts.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("ResetPassword")),
              QStringList{QStringLiteral("GranteeResetPassword b0000000000000000000000000000001")});
}

TEST_F(ScriptRecords, GranteeSetsAddButNeverDelete) {
    // The set starts empty, as the server answers no groups, so the new grantee makes the length
    // 1. It exists in the script alone: it is new, and no GranteeAdd has been sent.
    EXPECT_EQ(Eval(QStringLiteral("globalThis.g = __Grantee.everyone.memberOf; const n = g.add('newbie', 'New'); "
                                  "[n.getField('NAME').value, n.isNew, n instanceof __record, g.length].join(',')")),
              QStringLiteral("newbie,true,true,1"));
    EXPECT_FALSE(server->Calls.join(u'\n').contains(QStringLiteral("GranteeAdd")));
    // The method and the delete operator are two ways into the set and must both refuse with the
    // same text. The length afterwards shows that neither took the entry out.
    EXPECT_EQ(Failure(QStringLiteral("g.delete(0)")), QStringLiteral("Cannot delete Grantee. Use Grantee Management App."));
    EXPECT_EQ(Failure(QStringLiteral("delete g[0]")), QStringLiteral("Cannot delete Grantee. Use Grantee Management App."));
    EXPECT_EQ(Eval(QStringLiteral("String(g.length)")), QStringLiteral("1"));
    EXPECT_EQ(Failure(QStringLiteral("g.add(5)")), QStringLiteral("Cannot call Grantees.add() with these arguments. "
                                                                   "Can be called as add( name, label ) or add( grantee )"));
}

TEST_F(ScriptRecords, DocumentFilesOfNoDocument) {
    // The file is closed before the scripts run so that its content is on the disk when the
    // conversion at the end copies it.
    QFile existing(Home.path() + QStringLiteral("/real.txt"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("content");
    existing.close();
    // The path given to the constructor does not become the name, which reads as an empty text
    // until it is set. From 'A.PDF' both the extension and the icon are derived in lower case:
    // .pdf and file.pdf.
    EXPECT_EQ(Eval(QStringLiteral("const f = new DocumentFile('x'); const n1 = f.name; f.name = 'A.PDF'; "
                                  "[JSON.stringify(n1), f.icon, f.ext, testFolder().icon, DocumentFile.folderSeparator]"
                                  ".join(',')")),
              QStringLiteral("\"\",file.pdf,.pdf,folder,/"));
    EXPECT_EQ(Failure(QStringLiteral("new DocumentFiles().add(5)")),
              QStringLiteral("Invalid parameter! DocumentFiles.Add(fileOrFilePath) method accepts only file path or "
                             "other file object as parameter."));
    // In a set without a document the names stay as given, be they relative or absolute, and the
    // files need not exist.
    EXPECT_EQ(Eval(QStringLiteral("const l = new DocumentFiles(); const a = l.add('rel/x.txt'); const b = l.add('%1'); "
                                  "[a.name, b.name, l.length].join(',')")
                       .arg(Home.path() + QStringLiteral("/missing.txt"))),
              QStringLiteral("rel/x.txt,%1,2").arg(Home.path() + QStringLiteral("/missing.txt")));
    EXPECT_EQ(Eval(QStringLiteral("const folder = testFolder(); folder.isCompressed = false; String(folder.isCompressed)")),
              QStringLiteral("false"));
    // A folder accepts false, the state it already has, but refuses to be marked as compressed.
    EXPECT_FALSE(Failure(QStringLiteral("testFolder().isCompressed = true")).isEmpty());
    // The call returns a promise even though the conversion cannot start, so a script handles the
    // failure in one place. The variable begins empty, so that any outcome, good or bad, ends the
    // wait.
    EXPECT_EQ(Eval(QStringLiteral("globalThis.rejected = ''; const c = new DocumentFile(''); c.name = 'a.txt'; "
                                  "const p = c.convertAsync('pdf', '/tmp/out.pdf'); "
                                  "p.then(() => { rejected = 'resolved'; }, (e) => { rejected = String(e.message ?? e); }); "
                                  "String(p instanceof Promise)")),
              QStringLiteral("true"));
    Await(QStringLiteral("String(rejected !== '')"));
    // The session of these tests has no converters at all: the start fails at once, as a rejection.
    EXPECT_EQ(Eval(QStringLiteral("rejected")), QStringLiteral("No matching converter found to convert txt to pdf."));
    // A file already in the format asked for is copied to the output path.
    const QString out = Home.path() + QStringLiteral("/copy.txt");
    // The format '.TXT' equals the file's own txt in spite of the dot and the case, so no
    // converter is needed and the file is copied. Added to a document, a file given by its
    // absolute path is named real.txt, unlike in the set without a document above.
    EXPECT_EQ(Eval(QStringLiteral("globalThis.copied = ''; const doc = new Paper(); const real = doc.files.add('%1'); "
                                  "real.convertAsync('.TXT', '%2').then(() => { copied = 'resolved'; }, "
                                  "(e) => { copied = String(e.message ?? e); }); real.name")
                       .arg(existing.fileName(), out)),
              QStringLiteral("real.txt"));
    Await(QStringLiteral("String(copied !== '')"));
    EXPECT_EQ(Eval(QStringLiteral("copied")), QStringLiteral("resolved"));
    QFile copy(out);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("content"));
}

// The registration pass of a developer-mode session, without a context: the declaration file.
struct ScriptRecordsDeclarations : ScriptEngineFixture {
    // Set in the constructor, before googletest calls SetUp, so that the base finds the mode
    // already chosen when it prepares the session.
    ScriptRecordsDeclarations() { DeveloperMode = true; }
    // The block of the file that declares the class, up to its closing line.
    QString Block(const QString& AText, const QString& AHead) {
        // The block ends at the first closing brace that stands alone on its line after the head;
        // the 5 is the length of that line end, brace and line end. A head at 100 with its closing
        // at 180 gives 85 characters. A missing head yields a text that names it, which then fails
        // the check for the head.
        const qsizetype at = AText.indexOf(AHead);
        if (at < 0) return QStringLiteral("<no %1>").arg(AHead);
        return AText.mid(at, AText.indexOf(QStringLiteral("\r\n}\r\n"), at) + 5 - at);
    }
};

TEST_F(ScriptRecordsDeclarations, DeclarationsStandAsTheyAreGiven) {
    StartEngine();
    const QString text = QString::fromUtf8(ReadBytes(DeclarationFile()));
    // Each head includes the brace and the line end, so "__record {" cannot match __records or a
    // class that extends it. The lines are compared with their exact spaces and line ends,
    // including the single carriage return between a description and its member.
    const struct {
        const char* Head;
        std::vector<const char*> Present, Absent;
    } cases[] = {
        {"declare class __grantee extends __record {\r\n", {}, {"  add(): __grantee;"}},
        {"declare class __record {\r\n",
         {"  /*isChanged => isNew or isModified*/\r  readonly isChanged: boolean;\r\n", "  saveAsync(): Promise;\r\n",
          "  readonly changes: LogChange[];\r\n",
          "  checkIn( comment?: string, versionMajor?: number | -1, versionMinor?: number | -1 ): void;\r\n"},
         {"__getV", "constructor"}},
        {"declare class __records {\r\n", {"  push( r: __record | __record[] | __records ): number;\r\n"},
         {"findRecursive"}},
        {"declare class __grantees extends __records {\r\n", {"add( nameOrGrantee: string | Grantee, label?: string ): Grantee;\r\n"},
         {"  add(): __grantee;"}},
        {"declare class DocumentFile {\r\n",
         {"  constructor( filePath: string );\r\n", "  static readonly folderSeparator: string;\r\n"}, {}},
    };
    for (const auto& c : cases) {
        const QString block = Block(text, QLatin1String(c.Head));
        // This check carries the others: with a missing head, the search for absent lines would
        // succeed on the substitute text, and the __grantee row has no present lines that could
        // fail.
        EXPECT_TRUE(block.startsWith(QLatin1String(c.Head))) << block.toStdString();
        for (const char* line : c.Present)
            EXPECT_TRUE(block.contains(QLatin1String(line))) << c.Head << line << "\n" << block.toStdString();
        for (const char* line : c.Absent)
            EXPECT_FALSE(block.contains(QLatin1String(line))) << c.Head << line << "\n" << block.toStdString();
    }
}

} // namespace
