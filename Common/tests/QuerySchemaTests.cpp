// Tests of the relational schema of a data class: the lists, the table of a system class and of a
// derived one, and the verify comparison.
#include "Common/Common.Query.Schema.h"

#include "Common/tests/TestDataClasses.h"
#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

// Checks how a relational schema is derived from a data class and compared with actual tables,
// without a database. Data classes are built in memory with fields, lookups, indices and master
// dependencies, and Schema_Create or Alter turns them into expected tables. The verification tests
// fill an actual table from the same class, change it and compare the list that Verify returns.
// The difference tests feed such a list back and check which repair tables receive which objects,
// and the last tests send schemas and lists through text. Tables, fields, indices and constraints
// are reference counted and shared between lists, so a change made through one list shows in the
// others.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using TDataClassField::Kind;

// A dependency of a class on another, with the three facts the schema model reads.
class TTestDependency : public TInterfacedObject, public virtual IDataClassDependency {
public:
    TTestDependency(TDataClassTypes::DependencyType type, const QString& refClass, const QString& refField)
        : fType(type), fRefClass(refClass), fRefField(refField) {}
    // The members that return an empty value or do nothing are here to complete the interface. A
    // schema rule that starts to read one of them gets an empty string, 0 or a null reference, so
    // a test of such a rule has to store a real value first.
    QString GetJSName() override { return {}; }
    void SetJSName(const QString&) override {}
    QString GetName() override { return {}; }
    QString GetLabel() override { return {}; }
    void SetLabel(const QString&) override {}
    void SetPosition(int32_t) override {}
    int32_t GetPosition() override { return 0; }
    QString GetSrcDataClass() override { return {}; }
    QString GetSrcField() override { return {}; }
    void SetSrcField(const QString&) override {}
    TRef<IDataClass> GetRefDataClassObject() override { return {}; }
    QString GetRefDataClass() override { return fRefClass; }
    void SetRefDataClass(const QString& v) override { fRefClass = v; }
    QString GetRefField() override { return fRefField; }
    void SetRefField(const QString& v) override { fRefField = v; }
    TDataClassTypes::DependencyType GetType() override { return fType; }
    void SetType(TDataClassTypes::DependencyType v) override { fType = v; }
    void Save() override {}

private:
    TDataClassTypes::DependencyType fType;
    QString fRefClass;
    QString fRefField;
};

class TTestDependencies : public TInterfacedObject, public virtual IDataClassDependencies {
public:
    // Public so that MasterOf can append directly. The vector holds a counted reference to each
    // dependency.
    std::vector<TRef<IDataClassDependency>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    // The index has to be between 0 and Count() - 1. Unlike the schema's own lists, which raise an
    // exception past the end, this one does no check.
    TRef<IDataClassDependency> Get(int32_t i) override { return Items[size_t(i)]; }
    // Finds nothing whatever the name, so code under test has to walk this list by index.
    TRef<IDataClassDependency> GetByName(const QString&) override { return {}; }
};

// A test data class that also reports the classes it depends on.
class TClass : public TTestDataClass {
public:
    using TTestDataClass::TTestDataClass;
    // One list per class object, created with it. GetIDependOnClasses hands out this same list and
    // not a copy, so a dependency added by MasterOf counts in every schema built afterwards.
    TRef<TTestDependencies> Dependencies = MakeRef<TTestDependencies>();
    TRef<IDataClassDependencies> GetIDependOnClasses() override { return Dependencies; }

    // Adds a stored data field, nullable and without a unique key unless told otherwise. The new
    // field is returned so that a test can chain a further setting, as SetSource does for
    // CUSTOMER's CODE.
    TClassField* Field(const QString& name, TDataClassField::DataType type, int size = 0, int scale = 0,
                       bool must = false, bool unique = false, const TVariant& def = TVariant()) {
        return Definition().GetFields()->Add(name, name.toLower(), name, Kind::Data, type, def, size, scale,
                                             must, unique);
    }
    // The column is fixed text of 32, the same type and size as the ID column it normally points
    // to. The target is given by name alone, which is enough for a key field "ID"; another key
    // field also needs SetDataClassObject. With byRef false the column stays but gets no foreign
    // key.
    TClassField* Lookup(const QString& name, const QString& refClass, const QString& keyField,
                        bool byRef = true) {
        TClassField* f = Definition().GetFields()->Add(name, name.toLower(), name, Kind::LookUp, dtFixString,
                                                       TVariant(), 32, 0, false, false);
        f->GetLookUp()->SetDataClass(refClass);
        f->GetLookUp()->SetKeyField(keyField);
        f->GetLookUp()->SetByReference(byRef);
        return f;
    }
    // Adds no column and no key of its own. It changes the foreign key of a lookup with the same
    // class and key field: its delete rule becomes cascade instead of no action, as for HEAD with
    // ORDER$HEAD and ID.
    void MasterOf(const QString& refClass, const QString& refField) {
        Dependencies->Items.push_back(
            MakeRef<TTestDependency>(TDataClassTypes::MasterDetailDependency, refClass, refField));
    }
    void Index(const QString& name, const QStringList& fields, bool unique) {
        TClassIndex* index = Definition().GetIndices()->Add();
        index->SetName(name);
        index->SetFields(fields);
        index->SetUnique(unique);
    }
};

// A transaction's schema: Read hands back prepared tables (or reports an unsupported storage).
class TTestSchema : public TSchema {
public:
    using TSchema::TSchema;
    std::function<void(TTestSchema*)> OnRead;
    // Tells whether Verify asked for the actual tables. It stays 0 when the test has put a table
    // in the list beforehand and becomes 1 when Verify starts with an empty list.
    int Reads = 0;
    void Read() override {
        ++Reads;
        // Without a callback the table list stays as it is, and the call still counts.
        if (OnRead) OnRead(this);
    }
};

// A plain copy of one verification entry, so that a whole list can be compared in one expectation.
// The defaulted comparison covers the kind, the name and the full message, so a changed word, line
// break or order of entries fails a test.
struct TEntry {
    TSchemaVerifyError Kind;
    QString Name;
    QString Description;
    bool operator==(const TEntry&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as TEntry. Without it a failed comparison would print the bytes of the entries instead of their
// messages.
void PrintTo(const TEntry& e, std::ostream* out) {
    *out << "{" << int(e.Kind) << ", " << e.Name.toStdString() << ", \"" << e.Description.toStdString()
         << "\"}";
}

std::vector<TEntry> Entries(ISchemaVerifies* list) {
    std::vector<TEntry> entries;
    for (int32_t i = 0; i < list->Count(); ++i) {
        const TRef<ISchemaVerify> e = list->ByIndex(i);
        entries.push_back({e->Kind(), e->Name(), e->Description()});
    }
    return entries;
}

QStringList FieldNames(TSchemaTable* t) {
    QStringList names;
    for (TSchemaField* f : *t->FieldList())
        names << f->Name();
    return names;
}

QStringList ConstraintNames(TSchemaTable* t) {
    QStringList names;
    for (TSchemaConstraint* c : *t->ConstraintList())
        names << c->Name();
    return names;
}

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// The system class of grantees.
TRef<TClass> GranteeClass() {
    auto c = MakeRef<TClass>(Q("SYS$GRANTEE"));
    c->Field(Q("NAME"), dtVarString, 100, 0, true, true);
    c->Field(Q("ENABLED"), dtBoolean, 0, 0, true, false, TVariant(true));
    // The class refers to itself, so its foreign key names the table it belongs to.
    c->Lookup(Q("PARENT"), Q("SYS$GRANTEE"), Q("ID"));
    // A calculated field has no storage: DISPLAY must not turn up among the expected columns.
    c->Definition().GetFields()->Add(Q("DISPLAY"), Q("display"), Q("DISPLAY"), Kind::Calculated, dtVarString,
                                     TVariant(), 200, 0, false, false);
    // Covers the same column as NAME's unique key. The index and the key are separate items of the
    // table, so both are expected.
    c->Index(Q("IX_GRANTEE_NAME"), {Q("NAME")}, true);
    return c;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The model itself

TEST(QuerySchema, ListsFindByNameIgnoringCaseAndKeepItemsTheyShare) {
    // The lists need no data class; a null one is refused later, by Schema_Create.
    const auto schema = MakeRef<TSchema>(static_cast<IDataClass*>(nullptr));
    TRef<ISchemaTable> t = schema->AddTable(Q("Orders"));
    // The name differs in case alone, so the existing table comes back and no second one is added.
    EXPECT_EQ(schema->AddTable(Q("ORDERS")).get(), t.get());
    // Tables added without a name are not merged with each other, so the count becomes 1 + 2 = 3.
    schema->TablesList()->AddTable();
    schema->TablesList()->AddTable();
    EXPECT_EQ(schema->Tables()->Count(), 3);

    auto* table = static_cast<TSchemaTable*>(schema->TablesList()->Item(0));
    TSchemaField* qty = table->FieldList()->Add(Q("Qty"), dtInteger, 0, 0, true, TVariant());
    // The name is taken, ignoring case, so the existing field is returned and the new type, size,
    // scale and default are dropped. Qty stays a whole number of size 0 that must have a value.
    TSchemaField* again = table->FieldList()->Add(Q("QTY"), dtVarString, 50, 2, false, TVariant(5));
    EXPECT_EQ(again, qty);
    EXPECT_EQ(qty->DataType(), dtInteger);
    EXPECT_EQ(qty->Size(), 0);
    EXPECT_TRUE(qty->IsMust());

    // Indices, unlike fields, are not merged by name: two called IX stay two entries, each with
    // its own columns.
    table->AddIndex(Q("IX"), false, {Q("A")});
    table->AddIndex(Q("IX"), true, {Q("B")});
    ASSERT_EQ(table->Indices()->Count(), 2);
    EXPECT_EQ(table->Indices()->ByIndex(1)->Fields(), TStringDynArray{Q("B")});
    // The valid positions are 0 and 1; a position equal to the count already raises.
    EXPECT_THROW(table->Indices()->ByIndex(2), EArgumentOutOfRangeException);

    // One field object in two tables lives while either holds it, also once the schema is gone.
    const auto other = MakeRef<TSchemaTable>(Q("OTHER"));
    other->AppendField(qty);
    // Releases the test's own reference, and the Clear that follows releases the schema's. After
    // that the raw pointer table must not be used; qty stays valid because the other table still
    // holds it.
    t.Reset();
    schema->TablesList()->Clear();
    ASSERT_EQ(other->Fields()->Count(), 1);
    EXPECT_EQ(other->Fields()->ByIndex(0)->Name(), Q("Qty"));
    // The link from a field to its list is cleared when that list goes away. Appending the field
    // to a second table keeps it alive but does not make that table its owner.
    EXPECT_EQ(qty->SchemaFields(), nullptr);
}

TEST(QuerySchema, BaseClassRefusesToTouchADatabase) {
    const auto schema = MakeRef<TSchema>(static_cast<IDataClass*>(nullptr));
    EXPECT_EQ(ErrorOf([&] { schema->Read(); }),
              Q("Schema.Read is not implemented use TransactionSchema.Read"));
    EXPECT_EQ(ErrorOf([&] { schema->Write(); }),
              Q("Schema.Write is not implemented use TransactionSchema.Write"));
    EXPECT_EQ(ErrorOf([&] { schema->DDL(); }),
              Q("Schema.DDL is not implemented use TransactionSchema.CreateDDL"));
    // Verification of an empty schema asks Read first; its error passes through.
    EXPECT_EQ(ErrorOf([&] { schema->Verify(); }),
              Q("Schema.Read is not implemented use TransactionSchema.Read"));
    // The constructor accepts a null class, so the error comes at the first step that has to read
    // one.
    EXPECT_EQ(ErrorOf([&] { schema->Schema_Create(AllSchemaKinds); }),
              Q("Cannot initialize Schema form Data Class without data class!"));
    EXPECT_THROW(schema->Delete(), EAssertionFailed);
}

// ---------------------------------------------------------------------------------------------
// Expected tables

TEST(QuerySchema, CreateBuildsTheSystemClassTable) {
    const auto grantee = GranteeClass();
    const auto schema = MakeRef<TSchema>(grantee.get());
    schema->Schema_Create(AllSchemaKinds);
    // The repeated call is deliberate: the list must still hold one table and not gather a second.
    // Delete behaves differently, as the end of this test shows.
    schema->Schema_Create(AllSchemaKinds);
    ASSERT_EQ(schema->TablesCreate()->Count(), 1);
    TSchemaTable* t = schema->TablesCreateList()->Item(0);

    EXPECT_EQ(t->TableName(), Q("SYS$GRANTEE"));
    // ID comes first although GranteeClass defines no such field: the schema adds the key column
    // itself. The other columns follow in the order of definition, without the calculated DISPLAY.
    EXPECT_EQ(FieldNames(t), (QStringList{"ID", "NAME", "ENABLED", "PARENT"}));
    TSchemaField* id = t->FieldList()->Item(0);
    EXPECT_EQ(id->DataType(), dtFixString);
    EXPECT_EQ(id->Size(), 32);
    EXPECT_TRUE(id->IsMust());
    EXPECT_TRUE(id->Default().IsEmpty());
    EXPECT_TRUE(t->FieldList()->Item(2)->Default().Equals(TVariant(true)));

    // Per field in field order, so NAME's unique key comes before PARENT's foreign key.
    EXPECT_EQ(ConstraintNames(t), (QStringList{"PK_GRANTEE", "UK_GRANTEE_NAME", "FK_GRANTEE_PARENT"}));
    TSchemaConstraint* pk = t->ConstraintList()->Item(0);
    EXPECT_TRUE(pk->IsPrimaryKey());
    EXPECT_EQ(pk->TableName(), Q("SYS$GRANTEE"));
    EXPECT_EQ(pk->FieldName(), Q("ID"));
    EXPECT_TRUE(t->ConstraintList()->Item(1)->IsUniqueKey());
    TSchemaConstraint* fk = t->ConstraintList()->Item(2);
    EXPECT_TRUE(fk->IsForeignKey());
    EXPECT_EQ(fk->FieldName(), Q("PARENT"));
    EXPECT_EQ(fk->RefTableName(), Q("SYS$GRANTEE"));
    EXPECT_EQ(fk->RefFieldName(), Q("ID"));
    // GranteeClass has no master dependency, so its lookup gets no cascade.
    EXPECT_EQ(fk->DeleteRule(), scrDeleteNoAction);

    ASSERT_EQ(t->Indices()->Count(), 1);
    EXPECT_EQ(t->IndexList()->Item(0)->Name(), Q("IX_GRANTEE_NAME"));
    EXPECT_TRUE(t->IndexList()->Item(0)->IsUnique());

    // Each call adds an entry to the delete list, even for the same class, so two calls leave two.
    schema->Delete();
    schema->Delete();
    EXPECT_EQ(schema->TablesDelete()->Count(), 2);
}

TEST(QuerySchema, CreateBuildsADerivedClassTableWithoutBaseColumns) {
    const auto base = MakeRef<TClass>(Q("BASE$DOC"));
    base->Field(Q("TITLE"), dtVarString, 80);
    const auto customer = MakeRef<TClass>(Q("CUSTOMER"));
    // The source moves the target of a foreign key: a lookup to CUSTOMER by CODE has to refer to
    // table PARTY, where the field is stored, and not to CUSTOMER.
    customer->Field(Q("CODE"), dtFixString, 10)->SetSource(Q("PARTY"));

    const auto order = MakeRef<TClass>(Q("CLIENT$ORDER"), QString(), base.get());
    order->Lookup(Q("HEAD"), Q("ORDER$HEAD"), Q("ID"));
    order->MasterOf(Q("ORDER$HEAD"), Q("ID"));
    // The key field is CODE and not ID, so the schema needs the class object to find that field
    // and its source. Without the object Schema_Create raises, as the OWNER lookup shows at the
    // end of this test.
    order->Lookup(Q("CUSTOMER"), Q("CUSTOMER"), Q("CODE"))->GetLookUp()->SetDataClassObject(customer.get());
    // Not by reference: SEARCHED becomes a column and has no entry among the constraints.
    order->Lookup(Q("SEARCHED"), Q("CUSTOMER"), Q("ID"), false);
    // "ID" as a field of the definition adds no second column; only the exact name makes no key.
    order->Field(Q("ID"), dtVarString, 10, 0, false, true);
    order->Field(Q("id"), dtVarString, 10, 0, false, true);

    const auto schema = MakeRef<TSchema>(order.get());
    schema->Schema_Create(AllSchemaKinds);
    TSchemaTable* t = schema->TablesCreateList()->Item(0);
    EXPECT_EQ(FieldNames(t), (QStringList{"ID", "HEAD", "CUSTOMER", "SEARCHED"}));
    EXPECT_EQ(t->FieldList()->Item(0)->DataType(), dtFixString);
    // A "$" inside a name becomes "_" in a key name: CLIENT$ORDER gives PK_CLIENT_ORDER. The order
    // is the primary key, the key to the base class, then the fields' keys in order of definition.
    // The field "ID" gives no unique key although it is marked unique, while "id" gives
    // UK_CLIENT_ORDER_id.
    EXPECT_EQ(ConstraintNames(t), (QStringList{"PK_CLIENT_ORDER", "FK_CLIENT_ORDER", "FK_CLIENT_ORDER_HEAD",
                                               "FK_CLIENT_ORDER_CUSTOMER", "UK_CLIENT_ORDER_id"}));
    TSchemaConstraint* baseKey = t->ConstraintList()->Item(1);
    EXPECT_EQ(baseKey->FieldName(), Q("ID"));
    EXPECT_EQ(baseKey->RefTableName(), Q("BASE$DOC"));
    EXPECT_EQ(baseKey->RefFieldName(), Q("ID"));
    // A derived row shares its ID with a row in the base table, so deleting the base row takes the
    // derived one with it.
    EXPECT_EQ(baseKey->DeleteRule(), scrDeleteCascade);
    EXPECT_EQ(baseKey->UpdateRule(), scrUpdateNoAction);
    // Cascade comes from MasterOf, which names the same class and key field as the HEAD lookup.
    // CUSTOMER has no such dependency and keeps no action.
    EXPECT_EQ(t->ConstraintList()->Item(2)->DeleteRule(), scrDeleteCascade);
    TSchemaConstraint* customerKey = t->ConstraintList()->Item(3);
    EXPECT_EQ(customerKey->RefTableName(), Q("PARTY"));
    EXPECT_EQ(customerKey->RefFieldName(), Q("CODE"));
    EXPECT_EQ(customerKey->DeleteRule(), scrDeleteNoAction);

    // Constraints only: no name, no column, no index.
    schema->Schema_Create(SetOf<TSchemaKinds>({sdkConstraints}));
    // The table has to be fetched again, because a new Schema_Create call replaces the content of
    // the create list.
    t = schema->TablesCreateList()->Item(0);
    EXPECT_EQ(t->TableName(), QString());
    EXPECT_EQ(t->Fields()->Count(), 0);
    EXPECT_EQ(t->Constraints()->Count(), 5);

    // The partial table names its keys after the table, "$" and all, and builds no primary key.
    schema->Alter(TStringDynArray{Q("customer"), Q("id")}, {});
    t = schema->TablesAlterList()->Item(0);
    EXPECT_EQ(FieldNames(t), (QStringList{"CUSTOMER", "ID"}));
    EXPECT_EQ(ConstraintNames(t), (QStringList{"FK_CLIENT$ORDER_CUSTOMER"}));
    // TITLE is found in the base class, so the message names the class to edit instead. A name
    // found in neither class, such as NOPE below, gets the shorter message, and Drop uses the same
    // wording as Alter.
    EXPECT_EQ(ErrorOf([&] { schema->Alter(TStringDynArray{Q("TITLE")}, {}); }),
              Q("Schema alter is not possible. The field TITLE does not exist in data class CLIENT$ORDER. It "
                "belongs "
                "to base data class. To change it, please edit BASE$DOC"));
    EXPECT_EQ(ErrorOf([&] { schema->Drop(TStringDynArray{Q("NOPE")}, {}); }),
              Q("Schema alter is not possible. The field NOPE does not exist in data class CLIENT$ORDER"));
    EXPECT_EQ(ErrorOf([&] { schema->Drop({}, TStringDynArray{Q("IX_NOPE")}); }),
              Q("Schema alter is not possible. The index IX_NOPE does not exist in data class CLIENT$ORDER"));

    // A key field that is not "ID" needs the looked-up class and its field.
    order->Lookup(Q("OWNER"), Q("CUSTOMER"), Q("CODE"));
    EXPECT_EQ(ErrorOf([&] { schema->Schema_Create(AllSchemaKinds); }),
              Q("LookUp.DataClass object not initialized. Expecting class CUSTOMER"));
    // The object given is BASE$DOC, which has TITLE and no CODE. The message still says CUSTOMER,
    // because it takes the class name from the lookup and not from the object.
    order->Definition().GetFields()->ByName(Q("OWNER"))->GetLookUp()->SetDataClassObject(base.get());
    EXPECT_EQ(ErrorOf([&] { schema->Schema_Create(AllSchemaKinds); }),
              Q("Key field CODE for lookup OWNER does not exist in lookup class CUSTOMER"));
}

// ---------------------------------------------------------------------------------------------
// Verification

namespace {

// A class with one field per comparison rule, two lookups to the same target and a master.
TRef<TClass> OrdersClass() {
    auto c = MakeRef<TClass>(Q("ORDERS"));
    // The one data field that must have a value. This lets a case turn it nullable, while FLAG
    // covers the opposite change.
    c->Field(Q("QTY"), dtInteger, 0, 0, true);
    c->Field(Q("PRICE"), dtCurrency, 18, 4);
    c->Field(Q("AMOUNT"), dtNumeric, 15, 2);
    c->Field(Q("NOTE"), dtVarString, 50);
    c->Field(Q("FLAG"), dtBoolean);
    c->Field(Q("CODE"), dtFixString, 10, 0, false, true);
    c->Lookup(Q("CUSTOMER"), Q("CUSTOMER"), Q("ID"));
    // Same target and key field as the lookup before it. A case removes FK_ORDERS_CUSTOMER2 from
    // the actual table and expects no entry, since FK_ORDERS_CUSTOMER still covers that target.
    c->Lookup(Q("CUSTOMER2"), Q("CUSTOMER"), Q("ID"));
    c->Lookup(Q("HEAD"), Q("ORDER$HEAD"), Q("ID"));
    c->MasterOf(Q("ORDER$HEAD"), Q("ID"));
    c->Index(Q("IX_ORDERS_NOTE"), {Q("NOTE"), Q("QTY")}, false);
    return c;
}

// The schema with an actual table that is the class's own expected table, changed by `change`.
TRef<TTestSchema> ActualSchema(IDataClass* dataClass, const std::function<void(TSchemaTable*)>& change) {
    // Expected and actual table come from the same class through the same rules, so without a
    // change Verify has nothing to report and every entry stems from the change. The change has to
    // run after the table is filled, as it looks items up by name.
    auto schema = MakeRef<TTestSchema>(dataClass);
    // With a table already in the list, Verify compares at once and does not call Read.
    TSchemaTable* actual = schema->TablesList()->AddTable();
    schema->SchemaFromDataClass(actual, AllSchemaKinds);
    if (change) change(actual);
    return schema;
}

// The callers use the result without a test, so the name has to be one of the table's fields.
TSchemaField* FieldOf(TSchemaTable* t, const char* name) {
    return t->FieldList()->Find(Q(name));
}

// Compares names exactly, including case, and returns null when none matches.
TSchemaConstraint* ConstraintOf(TSchemaTable* t, const char* name) {
    for (TSchemaConstraint* c : *t->ConstraintList())
        if (c->Name() == Q(name)) return c;
    return nullptr;
}

// A copy of the table's items without the one of that name.
void Without(TSchemaTable* t, const char* name) {
    // The copy has to be filled before the lists are cleared: it holds the references that keep
    // the items alive in between. One name is tried against fields, indices and constraints alike,
    // and exactly, so "NOTE" removes the field and leaves index IX_ORDERS_NOTE with its column
    // list intact.
    const auto copy = MakeRef<TSchemaTable>(t->TableName());
    for (TSchemaField* f : *t->FieldList())
        copy->AppendField(f);
    for (TSchemaIndex* i : *t->IndexList())
        copy->AppendIndex(i);
    for (TSchemaConstraint* c : *t->ConstraintList())
        copy->AppendConstraint(c);
    t->FieldList()->Clear();
    t->IndexList()->Clear();
    t->ConstraintList()->Clear();
    for (TSchemaField* f : *copy->FieldList())
        if (f->Name() != Q(name)) t->AppendField(f);
    for (TSchemaIndex* i : *copy->IndexList())
        if (i->Name() != Q(name)) t->AppendIndex(i);
    for (TSchemaConstraint* c : *copy->ConstraintList())
        if (c->Name() != Q(name)) t->AppendConstraint(c);
}

} // namespace

TEST(QuerySchema, VerifyComparesFieldsIndicesAndConstraints) {
    // Shared by all cases. They change their own actual tables and leave this class alone.
    const auto orders = OrdersClass();
    const QString fkExpected = Q("CONSTRAINT FK_ORDERS_HEAD FOREIGN KEY (HEAD) REFERENCES ORDER$HEAD (ID) ON "
                                 "DELETE CASCADE");
    // One change and the exact entries it must produce. The flag operational turns false for a
    // missing field and for a mismatched type or nullability; compatible types, redundant items
    // and differences in indices or constraints leave it true.
    struct TCase {
        const char* what;
        std::function<void(TSchemaTable*)> change;
        std::vector<TEntry> expected;
        bool operational;
    } cases[] = {
        {"no difference", nullptr, {}, true},
        // Pass 1: expected fields.
        {"integer stored as decimal(10)",
         [](TSchemaTable* t) {
             // Size 10 is the lower bound for a decimal that can stand in for a whole number: it
             // gives a compatible type, which is reported but leaves the table operational. The
             // next case uses 9 and gets a mismatch.
             FieldOf(t, "QTY")->SetDataType(dtNumeric);
             FieldOf(t, "QTY")->SetSize(10);
         },
         {{mdvCompatibleFieldType, Q("QTY"),
           Q("Table ORDERS expected field QTY type is Whole number, \r\nbut the actual type is Decimal "
             "number "
             "(actual type is compatible, but might cause problems)")}},
         true},
        {"integer stored as decimal(9), nullable",
         [](TSchemaTable* t) {
             FieldOf(t, "QTY")->SetDataType(dtNumeric);
             FieldOf(t, "QTY")->SetSize(9);
             // Two differences on one field give two entries, nullability before type.
             FieldOf(t, "QTY")->SetIsMust(false);
         },
         {{mdvMismatchedFieldMust, Q("QTY"),
           Q("Table ORDERS expected field QTY is not nullable (must have a value), \r\nbut the actual field "
             "is "
             "nullable (can be without a value)!")},
          {mdvMismatchedFieldType, Q("QTY"),
           Q("Table ORDERS expected field QTY type is Whole number, \r\nbut the actual type is Decimal "
             "number")}},
         false},
        {"yes/no stored as text(1)",
         [](TSchemaTable* t) {
             // Fixed text of size 1 counts as a full match for yes/no and is not even reported as
             // compatible. Size 2, in the next case, is a mismatch.
             FieldOf(t, "FLAG")->SetDataType(dtFixString);
             FieldOf(t, "FLAG")->SetSize(1);
         },
         {},
         true},
        {"yes/no stored as text(2), must",
         [](TSchemaTable* t) {
             FieldOf(t, "FLAG")->SetDataType(dtFixString);
             FieldOf(t, "FLAG")->SetSize(2);
             FieldOf(t, "FLAG")->SetIsMust(true);
         },
         {{mdvMismatchedFieldMust, Q("FLAG"),
           Q("Table ORDERS expected field FLAG is nullable (can be without a value), \r\nbut the actual "
             "field is not "
             "nullable (must have a value)!")},
          {mdvMismatchedFieldType, Q("FLAG"),
           Q("Table ORDERS expected field FLAG type is Yes/No (0), \r\nbut the actual type is Fixed length "
             "text "
             "(2)")}},
         false},
        {"decimal with a smaller scale",
         [](TSchemaTable* t) { FieldOf(t, "AMOUNT")->SetScale(1); },
         {{mdvMismatchedFieldType, Q("AMOUNT"),
           Q("Table ORDERS expected field AMOUNT type is Decimal number (scale 2), but the actual type is "
             "Decimal "
             "number (scale 1)")}},
         false},
        {"currency stored as decimal of scale 4",
         [](TSchemaTable* t) {
             // Currency equals a decimal of scale 4, so this gives no entry at all. With scale 2,
             // in the next case, it is a type mismatch.
             FieldOf(t, "PRICE")->SetDataType(dtNumeric);
             FieldOf(t, "PRICE")->SetScale(4);
         },
         {},
         true},
        {"currency stored as decimal of scale 2",
         [](TSchemaTable* t) {
             FieldOf(t, "PRICE")->SetDataType(dtNumeric);
             FieldOf(t, "PRICE")->SetScale(2);
         },
         {{mdvMismatchedFieldType, Q("PRICE"),
           Q("Table ORDERS expected field PRICE type is Currency (scale 4), \r\nbut the actual type is "
             "Decimal number "
             "(scale 2)")}},
         false},
        {"masked text of the same size, then of another",
         [](TSchemaTable* t) {
             // NOTE keeps its size of 50, and masked text counts as the same type as plain text,
             // so it gives no entry. CODE goes from 10 to 12 and is the one reported.
             FieldOf(t, "NOTE")->SetDataType(dtPassword);
             FieldOf(t, "CODE")->SetSize(12);
         },
         {{mdvMismatchedFieldType, Q("CODE"),
           Q("Table ORDERS expected field CODE type is Fixed length text (10), \r\nbut the actual type is "
             "Fixed "
             "length text (12)")}},
         false},
        {"missing field",
         [](TSchemaTable* t) { Without(t, "NOTE"); },
         {{mdvMissingField, Q("NOTE"),
           Q("Table ORDERS expected field Variable length text (50) is missing")}},
         false},
        // Pass 2: actual fields.
        {"redundant field",
         [](TSchemaTable* t) { t->AddField(Q("EXTRA"), dtInteger, 0, 0, false, TVariant()); },
         {{mdvRedundantField, Q("EXTRA"), Q("Table ORDERS has redundant field EXTRA")}},
         true},
        // Pass 3: indices.
        {"index of another name over the same columns",
         [](TSchemaTable* t) { t->IndexList()->Item(0)->SetName(Q("IX_OTHER")); },
         {},
         true},
        {"index that is unique",
         [](TSchemaTable* t) { t->IndexList()->Item(0)->SetIsUnique(true); },
         {{mdvMismatchedIndex, Q("IX_ORDERS_NOTE"),
           Q("Table's ORDERS index IX_ORDERS_NOTE on field(s) NOTE,QTY is mismatched. Expected not-unique "
             "index, "
             "while actual index is unique")}},
         true},
        {"missing index",
         [](TSchemaTable* t) { Without(t, "IX_ORDERS_NOTE"); },
         {{mdvMissingIndex, Q("IX_ORDERS_NOTE"),
           Q("Table ORDERS is missing index IX_ORDERS_NOTE on field(s) NOTE,QTY")}},
         true},
        {"redundant index; indices of constraints and ignored names pass",
         [](TSchemaTable* t) {
             // The first index has no counterpart in the class and is reported. UK_ORDERS_CODE
             // passes through the unique key on CODE although its column is in lower case, and
             // PK_ORDERS passes although it is not marked unique. QTY has no key at all, so
             // fk_class passes by its name, whatever its case.
             t->AddIndex(Q("IX_EXTRA"), false, {Q("FLAG")});
             t->AddIndex(Q("UK_ORDERS_CODE"), true, {Q("code")});
             t->AddIndex(Q("PK_ORDERS"), false, {Q("ID")});
             t->AddIndex(Q("fk_class"), false, {Q("QTY")});
         },
         {{mdvRedundantIndex, Q("IX_EXTRA"),
           Q("Table ORDERS has redundant index IX_EXTRA on field(s) FLAG")}},
         true},
        // Pass 4: constraints.
        {"missing primary key",
         [](TSchemaTable* t) { Without(t, "PK_ORDERS"); },
         {{mdvMissingConstraint, Q("PK_ORDERS"),
           Q("Table ORDERS is missing expected CONSTRAINT PK_ORDERS PRIMARY KEY (ID).")}},
         true},
        {"cascade against no action passes",
         [](TSchemaTable* t) { ConstraintOf(t, "FK_ORDERS_HEAD")->SetDeleteRule(scrDeleteNoAction); },
         {},
         true},
        {"cascade against set null",
         [](TSchemaTable* t) {
             // No action is accepted in place of cascade, as the case before shows, but set null
             // is not. The message prints both rules of the actual key; for the expected one it
             // prints the delete rule alone, because a rule of no action is left out of the text.
             ConstraintOf(t, "FK_ORDERS_HEAD")->SetDeleteRule(scrDeleteSetNull);
             ConstraintOf(t, "FK_ORDERS_HEAD")->SetUpdateRule(scrUpdateRestrict);
         },
         {{mdvMismatchedConstraint, Q("FK_ORDERS_HEAD"),
           Q("Table ORDERS constraint FK_ORDERS_HEAD is mismatched.\r\nExpected constraint is ") +
               fkExpected +
               Q("\r\nActual constraint is   CONSTRAINT FK_ORDERS_HEAD FOREIGN KEY (HEAD) REFERENCES "
                 "ORDER$HEAD "
                 "(ID) ON UPDATE RESTRICT ON DELETE SET NULL")}},
         true},
        {"second foreign key to the same target is not missed",
         [](TSchemaTable* t) { Without(t, "FK_ORDERS_CUSTOMER2"); },
         {},
         true},
        {"redundant unique key; ignored names pass",
         [](TSchemaTable* t) {
             // The entry keeps the stored name UK_SYS$EXTRA, while the constraint text drops
             // "SYS$" and says UK_EXTRA. The update rule is printed and the delete rule of no
             // action is not.
             t->AddConstraint(Q("UK_SYS$EXTRA"), Q("ORDERS"), Q("NOTE"), false, false, true, {}, {},
                              scrUpdateCascade, scrDeleteNoAction);
             // The class has no lookup on QTY and none to APP, so this key would be redundant; it
             // passes because its name is on the ignored ones.
             t->AddConstraint(Q("FK_APP"), Q("ORDERS"), Q("QTY"), false, true, false, Q("APP"), Q("ID"),
                              scrUpdateNoAction, scrDeleteNoAction);
         },
         {{mdvRedundantConstraint, Q("UK_SYS$EXTRA"),
           Q("Table ORDERS has redundant CONSTRAINT UK_EXTRA UNIQUE KEY (NOTE) ON UPDATE CASCADE.")}},
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new schema for each case, so that one change does not carry over into the next.
        const auto schema = ActualSchema(orders.get(), c.change);
        const TRef<ISchemaVerifies> list = schema->Verify();
        // A null list means that the storage cannot report its schema, which the lines below could
        // not work with.
        ASSERT_TRUE(list);
        EXPECT_EQ(schema->Reads, 0);
        EXPECT_EQ(Entries(list.get()), c.expected);
        EXPECT_EQ(list->IsOperational(), c.operational);
        // Valid means no entries at all, which is stricter than operational: a redundant field
        // makes the list invalid and leaves it operational.
        EXPECT_EQ(list->IsValid(), c.expected.empty());
    }
}

TEST(QuerySchema, VerifyStopsOnWhatItCannotCompare) {
    const auto orders = OrdersClass();
    const auto badConstraint = ActualSchema(orders.get(), [](TSchemaTable* t) {
        // All three kind flags are false, so the constraint is neither primary, foreign nor
        // unique. Verify raises an error and returns no partial list.
        t->AddConstraint(Q("CK_ODD"), Q("ORDERS"), Q("QTY"), false, false, false, {}, {}, scrUpdateNoAction,
                         scrDeleteNoAction);
    });
    EXPECT_EQ(ErrorOf([&] { badConstraint->Verify(); }), Q("Constraint CK_ODD is of unsupported type"));

    // Added after the first check, because both use the same class and this field would make that
    // Verify fail for a different reason. Building the table accepts the type; comparing it
    // raises, even though both sides are equal.
    orders->Field(Q("BLOB"), dtFMTBcd);
    const auto badType = ActualSchema(orders.get(), nullptr);
    EXPECT_EQ(ErrorOf([&] { badType->Verify(); }), Q("DB driver. Field BLOB data type is not supported."));
}

TEST(QuerySchema, VerifyLooksForTheTablesOfTheClass) {
    const auto base = MakeRef<TClass>(Q("SYS$DOC"));
    base->Document = true;
    const auto doc = MakeRef<TClass>(Q("CONTRACT"));
    doc->Document = true;
    // As a monitored document class CONTRACT is expected to have three tables beside its own:
    // CONTRACT$V, CONTRACT$F and CONTRACT$A.
    doc->Monitored = true;
    const auto derived = MakeRef<TClass>(Q("SUB$CONTRACT"), QString(), base.get());
    derived->Document = true;
    derived->Monitored = true;

    // No data table: one entry, nothing else looked for.
    auto schema = MakeRef<TTestSchema>(doc.get());
    schema->OnRead = [](TTestSchema* s) { s->AddTable(Q("OTHER")); };
    TRef<ISchemaVerifies> list = schema->Verify();
    // The table list was empty, so Verify had to read first.
    EXPECT_EQ(schema->Reads, 1);
    EXPECT_EQ(Entries(list.get()), (std::vector<TEntry>{{mdvMissingTable, Q("CONTRACT"),
                                                         Q("Expected table CONTRACT is missing")}}));
    EXPECT_FALSE(list->IsOperational());

    // The version table is there, the file and access tables are not.
    schema = ActualSchema(doc.get(), nullptr);
    // Lower case on purpose: the table is found as CONTRACT$V, so no entry appears for it. A
    // missing $F table has the kind of a missing version table, so the name tells the two apart.
    schema->AddTable(Q("contract$v"));
    list = schema->Verify();
    EXPECT_EQ(Entries(list.get()),
              (std::vector<TEntry>{
                  {mdvMissingVersionTable, Q("CONTRACT$F"), Q("Expected table CONTRACT$F is missing")},
                  {mdvMissingAccessTable, Q("CONTRACT$A"), Q("Expected table CONTRACT$A is missing")}}));
    EXPECT_FALSE(list->IsOperational());
    // Each message is followed by a line break, the last one too. A list without entries gives an
    // empty text.
    EXPECT_EQ(list->Description(),
              Q("Expected table CONTRACT$F is missing\r\nExpected table CONTRACT$A is missing\r\n"));

    // A derived document class keeps its base class's version tables; access goes by the root.
    schema = ActualSchema(derived.get(), nullptr);
    list = schema->Verify();
    EXPECT_EQ(Entries(list.get()), (std::vector<TEntry>{{mdvMissingAccessTable, Q("SYS$DOC$A"),
                                                         Q("Expected table SYS$DOC$A is missing")}}));

    // The grantees' password column is theirs alone.
    const auto grantee = GranteeClass();
    // In another class a column that the definition lacks is reported as redundant, like EXTRA in
    // ORDERS.
    schema = ActualSchema(grantee.get(),
                          [](TSchemaTable* t) { t->AddField(Q("PWD"), dtVarString, 64, 0, false, {}); });
    list = schema->Verify();
    EXPECT_TRUE(list->IsValid());
    EXPECT_EQ(list->Description(), QString());

    // A storage that cannot report its schema gives no list at all.
    schema = MakeRef<TTestSchema>(grantee.get());
    schema->OnRead = [](TTestSchema* s) { s->SetSupported(false); };
    // The result is a null reference and not an empty list, so a caller has to test it before
    // asking whether the schema is valid.
    EXPECT_FALSE(schema->Verify());
}

// ---------------------------------------------------------------------------------------------
// Difference

TEST(QuerySchema, DifferencePutsEachRepairIntoItsList) {
    const auto orders = OrdersClass();
    const auto schema = ActualSchema(orders.get(), [](TSchemaTable* t) {
        FieldOf(t, "AMOUNT")->SetScale(1);         // mismatched type
        FieldOf(t, "FLAG")->SetIsMust(true);       // nullability
        FieldOf(t, "QTY")->SetDataType(dtNumeric); // compatible type
        FieldOf(t, "QTY")->SetSize(12);
        Without(t, "NOTE"); // missing field
        t->AddField(Q("EXTRA"), dtInteger, 0, 0, false, TVariant());
        t->IndexList()->Item(0)->SetIsUnique(true); // mismatched index
        t->AddConstraint(Q("UK_EXTRA"), Q("ORDERS"), Q("EXTRA"), false, false, true, {}, {},
                         scrUpdateNoAction, scrDeleteNoAction);
    });
    const TRef<ISchemaVerifies> list = schema->Verify();
    // One entry per change: the type of AMOUNT, the nullability of FLAG, the type of QTY, the
    // missing NOTE, the redundant EXTRA, the index and UK_EXTRA. Setting the size of QTY to 12
    // belongs to its type change.
    ASSERT_EQ(list->Count(), 7);

    // Nothing to repair leaves every list alone.
    EXPECT_EQ(
        schema->Difference(MakeRef<TSchemaVerifies>(nullptr, nullptr, nullptr).get(), AllSchemaKinds, false)
            .get(),
        static_cast<ISchema*>(schema.get()));
    // Not even an empty table is added when there is nothing to put in it.
    EXPECT_EQ(schema->TablesAlter()->Count() + schema->TablesDrop()->Count(), 0);

    // Foreign keys only: the redundant unique key stays.
    list->Difference(schema.get(), SetOf<TSchemaKinds>({sdkForeignKeys}), false);
    EXPECT_EQ(schema->TablesAlter()->Count() + schema->TablesDrop()->Count(), 0);

    list->Difference(schema.get(), AllSchemaKinds, false);
    ASSERT_EQ(schema->TablesAlter()->Count(), 1);
    ASSERT_EQ(schema->TablesDrop()->Count(), 1);
    TSchemaTable* alter = schema->TablesAlterList()->Item(0);
    TSchemaTable* drop = schema->TablesDropList()->Item(0);
    EXPECT_EQ(alter->TableName(), Q("ORDERS"));
    // A changed type goes into both lists, to be dropped and added again: QTY and AMOUNT. Changed
    // nullability (FLAG) and a missing field (NOTE) go into the alter table alone, and a redundant
    // field (EXTRA) into the drop table alone.
    EXPECT_EQ(FieldNames(alter), (QStringList{"QTY", "AMOUNT", "NOTE", "FLAG"}));
    EXPECT_EQ(FieldNames(drop), (QStringList{"QTY", "AMOUNT", "EXTRA"}));
    // A mismatched field is one object in both lists: the expected definition.
    EXPECT_EQ(FieldOf(alter, "AMOUNT"), FieldOf(drop, "AMOUNT"));
    // The actual field has scale 1; the class says 2, and that is what a repair has to create.
    EXPECT_EQ(FieldOf(alter, "AMOUNT")->Scale(), 2);
    // A mismatched index is handled like a mismatched field: one object in both lists, with the
    // class's own setting of not unique.
    EXPECT_EQ(alter->IndexList()->Item(0), drop->IndexList()->Item(0));
    EXPECT_FALSE(alter->IndexList()->Item(0)->IsUnique());
    EXPECT_EQ(ConstraintNames(drop), (QStringList{"UK_EXTRA"}));
    EXPECT_EQ(alter->Constraints()->Count(), 0);

    // A second call gathers in the same tables; compatible types may be left as they are.
    const auto again = ActualSchema(orders.get(), [](TSchemaTable* t) {
        FieldOf(t, "QTY")->SetDataType(dtNumeric);
        FieldOf(t, "QTY")->SetSize(12);
        Without(t, "PRICE");
    });
    // The last argument leaves compatible types alone. PRICE is added at the end of the table from
    // the first call, so the pointers alter and drop stay usable, and QTY, there since that call,
    // is still listed once.
    schema->Difference(again->Verify().get(), AllSchemaKinds, true);
    EXPECT_EQ(schema->TablesAlter()->Count(), 1);
    EXPECT_EQ(FieldNames(alter), (QStringList{"QTY", "AMOUNT", "NOTE", "FLAG", "PRICE"}));
    EXPECT_EQ(FieldNames(drop), (QStringList{"QTY", "AMOUNT", "EXTRA"}));

    // The lists keep the objects alive after the verification and its schema are gone.
    const auto kept = MakeRef<TSchema>(orders.get());
    kept->Difference(ActualSchema(orders.get(), [](TSchemaTable* t) { Without(t, "CODE"); })->Verify().get(),
                     AllSchemaKinds, false);
    EXPECT_EQ(FieldNames(kept->TablesAlterList()->Item(0)), (QStringList{"CODE"}));
}

TEST(QuerySchema, DifferenceOfAMissingTableAndOfATextList) {
    const auto grantee = GranteeClass();
    const auto schema = MakeRef<TTestSchema>(grantee.get());
    schema->OnRead = [](TTestSchema* s) { s->AddTable(Q("OTHER")); };
    const TRef<ISchemaVerifies> missing = schema->Verify();
    // A missing table is built into the create list from the chosen kinds and nothing else. The
    // result has no name and no columns, and of the three constraints of GRANTEE just the primary
    // key, beside the one index.
    schema->Difference(missing.get(), SetOf<TSchemaKinds>({sdkPrimaryKeys, sdkIndices}), false);
    ASSERT_EQ(schema->TablesCreate()->Count(), 1);
    TSchemaTable* created = schema->TablesCreateList()->Item(0);
    EXPECT_EQ(created->TableName(), QString());
    EXPECT_EQ(created->Fields()->Count(), 0);
    EXPECT_EQ(ConstraintNames(created), (QStringList{"PK_GRANTEE"}));
    EXPECT_EQ(created->Indices()->Count(), 1);

    // A list read from text has lost its objects: it says so instead of doing nothing.
    const auto changed = ActualSchema(grantee.get(), [](TSchemaTable* t) { Without(t, "NAME"); });
    const auto text = MakeRef<TSchemaVerifies>(nullptr, nullptr, nullptr);
    // The text holds names, kinds and messages. The field object that a repair would need does not
    // travel with it.
    text->LoadFromString(changed->Verify()->SaveToString());
    EXPECT_EQ(ErrorOf([&] { schema->Difference(text.get(), AllSchemaKinds, false); }),
              Q("Schema difference is not possible. The difference NAME carries no schema object; verify the "
                "schema again to get one"));
    // The error comes before anything is added to the repair lists.
    EXPECT_EQ(schema->TablesAlter()->Count(), 0);
}

// ---------------------------------------------------------------------------------------------
// Texts

TEST(QuerySchema, SchemaTextRoundTrips) {
    const auto grantee = GranteeClass();
    const auto schema = MakeRef<TSchema>(grantee.get());
    schema->Schema_Create(AllSchemaKinds);
    const TRef<ISchemaTable> actual = schema->AddTable(Q("SYS$GRANTEE"));
    actual->AddField(Q("NOTE"), dtVarString, 40, 0, false, TVariant(Q("none")));
    // The reference made here ends with the statement; the field lives on because the list takes
    // its own.
    schema->TablesList()->Item(0)->AppendField(
        MakeRef<TSchemaField>(dtNumeric, Q("RATE"), 12, 3, true, TVariant(7), Q("a description stays home"))
            .get());
    // The opposite of what a new schema has, so the check on the schema read back shows that the
    // flag came from the text.
    schema->SetSupported(false);

    const QString text = schema->SaveToString();
    EXPECT_FALSE(text.contains(u"__"));
    EXPECT_FALSE(text.contains(u"supported"));
    // The alter list is empty and is left out of the text.
    EXPECT_FALSE(text.contains(u"\"alter\""));
    EXPECT_FALSE(text.contains(u"description"));
    EXPECT_TRUE(text.contains(
        uR"("tables":[{"table":"SYS$GRANTEE","fields":[{"dataType":"dtVarString","name":"NOTE")"))
        << text.toStdString();
    EXPECT_TRUE(text.contains(
        uR"("name":"IX_GRANTEE_NAME","fields":{"kind":"array","type":"string","value":["NAME"]},"isUnique":true)"))
        << text.toStdString();

    const auto back = MakeRef<TSchema>(static_cast<IDataClass*>(nullptr));
    back->LoadFromString(text);
    // Saving again must give the same text, which covers the order of tables, fields and members
    // as well as their values.
    EXPECT_EQ(back->SaveToString(), text);
    EXPECT_FALSE(back->IsSupported());
    TSchemaField* rate = back->TablesList()->Item(0)->FieldList()->Find(Q("RATE"));
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->DataType(), dtNumeric);
    EXPECT_EQ(rate->Size(), 12);
    EXPECT_EQ(rate->Scale(), 3);
    EXPECT_TRUE(rate->IsMust());
    EXPECT_TRUE(rate->Default().Equals(TVariant(7)));
    EXPECT_EQ(rate->Description(), QString());
    // The same position as in the table that was saved: the order of constraints survives the
    // text.
    TSchemaConstraint* fk = back->TablesCreateList()->Item(0)->ConstraintList()->Item(2);
    EXPECT_TRUE(fk->IsForeignKey());
    EXPECT_EQ(fk->RefTableName(), Q("SYS$GRANTEE"));
    EXPECT_EQ(back->TablesCreateList()->Item(0)->FieldList()->Item(2)->Default().Equals(TVariant(true)),
              true);

    // A damaged text changes nothing, nor does a member of a kind its property cannot hold.
    for (const char* bad : {R"({"tables":[{"table":"X","fields":[{"size":1}]}],"create":[{"table")",
                            R"({"tables":5})", R"({"tables":[{"table":"X","fields":{"size":1}}]})"}) {
        SCOPED_TRACE(bad);
        // The first text breaks off after a complete "tables" part, so a reader that applied each
        // part as it came would already have replaced the tables. The other two are well formed
        // but have a number or an object where a list belongs.
        EXPECT_ANY_THROW(back->LoadFromString(Q(bad)));
        EXPECT_EQ(back->SaveToString(), text);
    }
}

TEST(QuerySchema, VerificationTextKeepsKindsAndMessages) {
    const auto orders = OrdersClass();
    const auto schema = ActualSchema(orders.get(), [](TSchemaTable* t) {
        Without(t, "NOTE");
        t->AddField(Q("EXTRA"), dtInteger, 0, 0, false, TVariant());
    });
    const TRef<ISchemaVerifies> list = schema->Verify();
    const QString text = list->SaveToString();
    // The kind is written by its name and not as a number.
    EXPECT_TRUE(text.contains(uR"({"name":"NOTE","kind":"mdvMissingField","description":"Table ORDERS)"))
        << text.toStdString();

    const auto back = MakeRef<TSchemaVerifies>(nullptr, nullptr, nullptr);
    back->LoadFromString(text);
    EXPECT_EQ(Entries(back.get()), Entries(list.get()));
    // The flag follows from the kinds of the entries, so it holds for a list read from text: the
    // missing NOTE makes both lists not operational.
    EXPECT_EQ(back->IsOperational(), list->IsOperational());
    EXPECT_EQ(back->Description(), list->Description());
    // A list from Verify carries the field behind its entry, which Difference needs; one read from
    // text has a null reference there.
    EXPECT_TRUE(list->ByIndex(0)->Field());
    EXPECT_FALSE(back->ByIndex(0)->Field());

    EXPECT_ANY_THROW(back->LoadFromString(Q(R"({"items":{"name":1}})")));
    // The failed load leaves the two earlier entries, NOTE and EXTRA, in place.
    EXPECT_EQ(back->Count(), 2);
}
