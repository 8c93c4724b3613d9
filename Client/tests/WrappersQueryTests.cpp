// The data-class, field and record wrappers, the query builder and the query globals on the real
// engine: names a query writes, what a select returns for each shape of result, the temporary
// classes' keys and sweeps, the refusals, and selectAsync beside selects of the script thread.
#include "Client/tests/WrappersQueryTestSupport.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // Making b from a and w from b uses both the strong and the weak copy. Two owners are alive at
    // the return, so the count is 2, and nothing reads it.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace WrappersTests;

// A field object of a description made the way the generated classes make them.
TRef<TClassFieldJS> FieldOf(TDataClassJS* AClass, const QString& AName, const QString& AJSName,
                            TClassFieldJS* AParent = nullptr) {
    // The description is looked up by AName in the class's own normalized fields. The index goes
    // to Get() without a check, so AName must be a field of that class.
    TClassFields* fields = AClass->DataClass()->GetNormalizedFields();
    const int32_t index = fields->IndexOfName(AName);
    TRef<TClassFieldJS> field(new TClassFieldJS(fields->Get(index), index));
    field->SetDataClassJS(AClass);
    field->SetName(AName);
    field->SetNameJS(AJSName);
    // Null means that the field sits directly on its class; otherwise the parent is the lookup
    // through which it is reached, and it becomes part of the paths.
    field->SetParent(AParent);
    return field;
}

using Wrappers = WrapperFixture;

TEST_F(Wrappers, FieldNamesThroughALookupFollowTheDescriptionAndThePath) {
    // The alias "o" is given so that it can be seen in the source name below.
    TRef<TDataClassJS> o(new TDataClassJS(orders.get(), nullptr, QStringLiteral("ORDERS"), QStringLiteral("Orders"),
                                          QStringLiteral("o")));
    TRef<TClassFieldJS> p = FieldOf(o.get(), QStringLiteral("CUSTOMER"), QStringLiteral("customer"));
    // FieldOf set the name to CUSTOMER. Changing it to lower case shows that the SQL path is built
    // from the field object's name and not from the description: the path below is
    // "customer_NAME".
    p->SetName(QStringLiteral("customer"));
    // A field of the looked-up class, reached through P.
    TRef<TDataClassJS> c(new TDataClassJS(customer.get(), nullptr, QStringLiteral("CUSTOMER"),
                                          QStringLiteral("Customer"), QString()));
    TRef<TClassFieldJS> f = FieldOf(c.get(), QStringLiteral("NAME"), QStringLiteral("name"), p.get());
    // The description of f still comes from CUSTOMER, but its owner is now ORDERS. That is why the
    // source starts at ORDERS and RootDataClass() gives orders.
    f->SetDataClassJS(o.get());
    EXPECT_EQ(f->FullNameJS(), QStringLiteral("customer.name"));
    EXPECT_EQ(f->sql_FieldPath(), QStringLiteral("customer_NAME"));
    // The parts are the alias "o", the table ORDERS, the path "customer" and the class CUSTOMER
    // that is looked up, joined by underscores.
    EXPECT_EQ(f->sql_Source(false), QStringLiteral("o_ORDERS_customer_CUSTOMER"));
    EXPECT_EQ(f->RootDataClass(), orders.get());

    // With an empty alias the plain prefix is empty, while the other form falls back on the class
    // name.
    EXPECT_EQ(c->sql_AliasPrefix(), QString());
    EXPECT_EQ(c->sql_AliasOrNamePrefix(), QStringLiteral("CUSTOMER_"));
    TRef<TClassFieldJS> name = FieldOf(c.get(), QStringLiteral("NAME"), QStringLiteral("name"));
    // With true the prefix is put before the table name, so "CUSTOMER_" and "CUSTOMER" give
    // "CUSTOMER_CUSTOMER"; with false the table name stands alone.
    EXPECT_EQ(name->sql_SourceRoot(true), QStringLiteral("CUSTOMER_CUSTOMER"));
    EXPECT_EQ(name->sql_SourceRoot(false), QStringLiteral("CUSTOMER"));
    // The copy carries the aggregate beside the name, so the path of the field stays the same as
    // that of the original.
    TRef<TClassFieldJS> counted(name->Copy(QStringLiteral("COUNT")));
    EXPECT_EQ(counted->sql_Aggregate(), QStringLiteral("COUNT"));
    EXPECT_EQ(counted->FullNameJS(), name->FullNameJS());
}

TEST_F(Wrappers, ScriptFieldsRecordFieldsAndRights) {
    // The aggregate form Customer.name.COUNT still reports the field name "name", and a field
    // reached through a lookup reports the whole path.
    EXPECT_EQ(Eval(QStringLiteral("Customer.name.fieldName + ' ' + Customer.name.fieldDatabaseName + ' ' + "
                                  "Customer.name.COUNT.fieldName + ' ' + Orders.customer.name.fieldFullName")),
              QStringLiteral("name NAME name customer.name"));
    // getField takes a position or a database name. An unknown name gives undefined and no
    // exception, while the unknown names and positions given to the constructors further down do
    // throw.
    EXPECT_EQ(Eval(QStringLiteral("const r = new Customer(); r.name = 'Ann';"
                                  "[String(r.getField('nonexistent')), r.getField(0).dbName, r.getField('NAME').value]"
                                  ".join(',')")),
              QStringLiteral("undefined,NAME,Ann"));
    // A record is accepted as a field value only where the field is a lookup. The test below for
    // ORDERS.CUSTOMER shows the accepted case.
    EXPECT_EQ(Failure(QStringLiteral("new Customer().getField('NAME').value = new Customer()")),
              QStringLiteral("Invalid parameter! Cannot set record object as field value for non-lookup field NAME."));
    EXPECT_EQ(Failure(QStringLiteral("new __record_field()")),
              QStringLiteral("Cannot create record field in javascript. Fields are read only."));
    EXPECT_EQ(Failure(QStringLiteral("new __recordRight()")),
              QStringLiteral("Cannot create RecordRight on its own. Use record.rights instead."));
    // The text is the name "Read", the code "r" and the joined codes "r" and "fa", which makes
    // "Readrrfa".
    EXPECT_EQ(Eval(QStringLiteral("const x = new Right('Read', 'r', ['r', 'fa']); x.name + x.code + x.effectiveCodes.join('')")),
              QStringLiteral("Readrrfa"));
    // A record of a class without security: empty results, and grants change nothing.
    EXPECT_EQ(Eval(QStringLiteral("const w = new Customer(); w.grantRights(null, 'r', []); w.revokeRights(null);"
                                  "[w.rights.length, w.availableRights.length, w.maximumRight.length].join(',')")),
              QStringLiteral("0,0,0"));
    // Rights given as numbers are no rights; a text names them.
    EXPECT_TRUE(TDataRecordJS::RightsOf(TVariant(int32_t(5))).IsClear());
    EXPECT_EQ(TDataRecordJS::RightsOf(TVariant(QStringLiteral("r,w"))).ToString(), QStringLiteral("r,w"));
    // The first 32 characters are exactly the compared text, so whatever follows it in the message
    // is left open.
    EXPECT_EQ(Failure(QStringLiteral("new __class('NOPE', 'Nope', '')")).left(32),
              QStringLiteral("Cannot create NOPE record object"));
    // CUSTOMER has three fields of its own, so position 99 lies outside its description.
    EXPECT_TRUE(Failure(QStringLiteral("new __field(Customer.dataClass, 99, 'CUSTOMER', 'X', 'x')"))
                    .startsWith(QStringLiteral("Cannot find data class field at position 99 in the data class Customer.")));
}

TEST_F(Wrappers, ARecordWrittenToALookupFieldSetsTheLookupAndNullItsPlainValue) {
    // The order is put on globalThis as well, so the later scripts of this test can reach the same
    // object that C++ inspects.
    fKeep = Value(QStringLiteral("globalThis.o = new Orders(); const c = new Customer(); c.id = 'c9'; c.name = 'Ann';"
                                 "o.getField('CUSTOMER').value = c; o"));
    auto* order = dynamic_cast<TDataRecord*>(TRecord::FromVariant(fKeep));
    ASSERT_NE(order, nullptr);
    // The lookup column holds the key of the record written to it, here the id 'c9', and not the
    // record itself.
    EXPECT_EQ(V2Str(order->GetValueByName(QStringLiteral("CUSTOMER"))), QStringLiteral("c9"));
    Eval(QStringLiteral("o.getField('CUSTOMER').value = null; ''"));
    EXPECT_TRUE(order->IsValueEmpty(QStringLiteral("CUSTOMER")));
    // The arguments are the field's position, the value and the type to store it as. The text '7'
    // goes in with type 3, and the value read back has that type and is no longer a text.
    Eval(QStringLiteral("o.__isetV(%1, '7', 3); ''").arg(order->IndexOfField(QStringLiteral("AMOUNT"))));
    EXPECT_EQ(order->GetValueByName(QStringLiteral("AMOUNT")).VType(), TVarType(3)) << "converted to the type given";
}

TEST_F(Wrappers, SelectWithoutFieldsGivesTheClassesOwnRecordsAndAnAliasATemporaryClass) {
    // One canned table serves all the selects of this test, so the differences below come from the
    // query and not from the answer.
    Answer({QStringLiteral("ID"), QStringLiteral("NAME")}, {{QStringLiteral("c1"), QStringLiteral("Ann")}});
    TDataRecords* own = Records(QStringLiteral("Customer.dataClass.select()"));
    ASSERT_NE(own, nullptr);
    // One class, no alias and no field list: the rows become records of the class itself.
    EXPECT_EQ(own->DataClass(), customer.get());
    EXPECT_EQ(own->Count(), 1);
    EXPECT_EQ(Eval(QStringLiteral("const s = Customer.dataClass.select(); s.constructor.name + ' ' + s.get(0).name")),
              QStringLiteral("Customers Ann"));

    // The alias alone is enough to change the result type, although the class and the columns are
    // the same. The temporary class takes the alias as its name and as its script name.
    TDataRecords* aliased = Records(QStringLiteral("Customer.dataClass.as('c').select()"));
    ASSERT_NE(aliased, nullptr);
    auto* temporary = dynamic_cast<TTemporaryDataClass*>(aliased->DataClass());
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetName(), QStringLiteral("c"));
    EXPECT_EQ(temporary->GetJSName(), QStringLiteral("c"));
    // A result from one class stays editable even when it is aliased; the joined result in a later
    // test is read only.
    EXPECT_FALSE(aliased->ReadOnly());
    EXPECT_EQ(Eval(QStringLiteral("typeof c + ' ' + typeof cs")), QStringLiteral("undefined undefined"))
        << "the module's classes stay in their block";
    // The alias is put before the table name in the source, giving "c_CUSTOMER". The check needs
    // the select to be the latest entry of the journal.
    EXPECT_TRUE(server->Journal.Texts.last().contains(QLatin1String("c_CUSTOMER"))) << server->Journal.Texts.last().toStdString();
}

TEST_F(Wrappers, AnAliasedFieldNamesATemporaryClassAfterTheClass) {
    Answer({QStringLiteral("ID"), QStringLiteral("N")}, {{QStringLiteral("c1"), QStringLiteral("Ann")}});
    // From here on the test calls the C++ functions behind the script methods directly, so it can
    // give a field an alias and clear it again on the same object.
    TRef<TDataClassJS> c(TDataClassJSHelper::_new(context, QStringLiteral("CUSTOMER"), QStringLiteral("Customer"),
                                                  QString(), nullptr));
    TRef<TClassFieldJS> name = FieldOf(c.get(), QStringLiteral("NAME"), QStringLiteral("name"));
    name->SetAlias(QStringLiteral("N"));
    TRef<TQuery> query = TQueryJS::Start(context, c.get());
    TOpenArray<TVariant> fields;
    fields.fItems.push_back(name->AsVariant());
    TRef<TDataRecords> set(TQueryJS::_select(context, query.get(), fields));
    auto* temporary = dynamic_cast<TTemporaryDataClass*>(set->DataClass());
    ASSERT_NE(temporary, nullptr);
    // The generated names end in the key of the class, so the expected names can only be formed
    // once the class is there.
    const QString key = QString::number(temporary->Index());
    EXPECT_EQ(temporary->GetName(), QStringLiteral("CUSTOMER_aliased_") + key);
    EXPECT_EQ(temporary->GetJSName(), QStringLiteral("Customer_aliased_") + key);
    // The field of the temporary class is called by the alias "N", the name under which the server
    // answers the column.
    EXPECT_NE(temporary->GetNormalizedFields()->ByName(QStringLiteral("N")), nullptr);
    EXPECT_EQ(set->Get<TDataRecord>(0)->GetValueByName(QStringLiteral("N")).AsString(), QStringLiteral("Ann"));

    // The same field without its alias: the class's own records.
    name->SetAlias(QString());
    // The select needs a query of its own, but the argument list is used again: it refers to the
    // same field object and so sees the cleared alias.
    TRef<TQuery> plain = TQueryJS::Start(context, c.get());
    TRef<TDataRecords> own(TQueryJS::_select(context, plain.get(), fields));
    EXPECT_EQ(own->DataClass(), customer.get());
}

TEST_F(Wrappers, TwoClassesWithoutRowsGiveAReadOnlyEmptySetOfAClassWithoutFields) {
    // Answer() was not called, so the server gives no table and there are no columns to build
    // fields from.
    TDataRecords* set = Records(QStringLiteral(
        "Customer.dataClass.__join(Orders.dataClass).on(Customer.id, Orders.customer).select(Customer.name, Orders.amount)"));
    ASSERT_NE(set, nullptr);
    auto* temporary = dynamic_cast<TTemporaryDataClass*>(set->DataClass());
    ASSERT_NE(temporary, nullptr);
    // A set over two classes is read only, unlike the aliased set of one class above.
    EXPECT_TRUE(set->ReadOnly());
    EXPECT_EQ(set->Count(), 0);
    EXPECT_EQ(temporary->GetDefinition()->GetFields()->Count(), 0);
    // Without an alias the name is made from the first class of the query, the word "anonymous"
    // and a key.
    EXPECT_TRUE(temporary->GetName().startsWith(QLatin1String("CUSTOMER_anonymous_")));
}

// Columns of one name from two classes: the second is named after its class, so the temporary
// class has one field per name and both columns stay readable; a server answering two columns of
// one name still gives one field of that name.
TEST_F(Wrappers, TwoClassesColumnsOfOneNameGiveOneFieldPerName) {
    const QString select = QStringLiteral(
        "Customer.dataClass.__join(Orders.dataClass).on(Customer.id, Orders.customer).select(Customer.id, Orders.id)");
    // The answer uses the name that the query is expected to ask for: the second ID is called
    // ORDERS_ID because the first one has already taken the plain name.
    Answer({QStringLiteral("ID"), QStringLiteral("ORDERS_ID")}, {{QStringLiteral("c1"), QStringLiteral("o1")}});
    // Database names without a script name of their own get one by lowering the first letter: ID
    // is read as iD and ORDERS_ID as oRDERS_ID.
    EXPECT_EQ(Eval(QStringLiteral("const s = %1; [s.count(), s.get(0).iD, s.get(0).oRDERS_ID].join(' ')").arg(select)),
              QStringLiteral("1 c1 o1"));
    EXPECT_TRUE(server->Journal.Texts.last().contains(QLatin1String("ORDERS_ID"))) << server->Journal.Texts.last().toStdString();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();

    // Here the server ignores the distinct names and answers ID twice. The class must still end up
    // with one field, and the value is that of the first column, 'c1'.
    Answer({QStringLiteral("ID"), QStringLiteral("ID")}, {{QStringLiteral("c1"), QStringLiteral("o1")}});
    TDataRecords* set = Records(select);
    ASSERT_NE(set, nullptr);
    TClassFields* fields = set->DataClass()->GetDefinition()->GetFields();
    ASSERT_EQ(fields->Count(), 1);
    EXPECT_EQ(fields->Get(0)->GetName(), QStringLiteral("ID"));
    EXPECT_EQ(set->Get<TDataRecord>(0)->GetValueByName(QStringLiteral("ID")).AsString(), QStringLiteral("c1"));

    // An SQL result of two columns of one name: one field, the first column's.
    server->SQLRows = TRef<IData>(Table({QStringLiteral("NAME"), QStringLiteral("NAME")},
                                        {{QStringLiteral("Ann"), QStringLiteral("Bob")}}).get());
    // Results of SQL calls follow the same rule: of the two NAME columns the first one, 'Ann', is
    // kept.
    EXPECT_EQ(Eval(QStringLiteral("const q = executeSQL({}, 'select 1'); q.get(0).nAME")), QStringLiteral("Ann"));
    server->SQLRows = nullptr;
}

TEST_F(Wrappers, JoinsOnAndOrderThroughALookup) {
    // Joining a class with itself needs an alias, because both sides would otherwise have the same
    // source name. The next check is the same join with the alias 'B', and it passes.
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.__join(Customer.dataClass)")),
              QStringLiteral("Invalid join parameter! When joining the same data class multiple times you must use "
                             "alias!\r\nFor example: MyClass.join( MyClass.as('MyAlias') ).on( MyClass.field1, "
                             "MyClass.as('MyAlias').field2 )"));
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.__join(Customer.dataClass.as('B'))")), QString());

    // One side of the condition is given as plain text and the other as a field object, to show
    // the two ways in which a side is written.
    fKeep = Value(QStringLiteral("Customer.dataClass.__joinLeft(Orders.dataClass).on('ID', Orders.customer)"));
    auto* query = TTypeHelper::VariantAsObject<TQuery>(fKeep);
    ASSERT_NE(query, nullptr);
    // The joined table is the last of the sources, after the one the query started from.
    TQueryFrom* joined = query->Froms()->Get(query->Froms()->Count() - 1);
    ASSERT_EQ(joined->JoinOnList()->Count(), 1);
    EXPECT_EQ(joined->JoinOnList()->Item(0)->Left(), QStringLiteral(".ID")) << "a text side has an empty source";
    EXPECT_EQ(joined->JoinOnList()->Item(0)->Right(), QStringLiteral("ORDERS_ORDERS.CUSTOMER"));
    EXPECT_EQ(joined->JoinType(), QStringLiteral("left outer join"));

    // Two calls of orderBy add up, in the order in which they are made.
    fKeep = Value(QStringLiteral("Orders.dataClass.orderBy(Orders.customer.name, 'desc').orderBy(Orders.amount)"));
    query = TTypeHelper::VariantAsObject<TQuery>(fKeep);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->OrderByList()->Count(), 2);
    // A field reached through the lookup is sorted by the column CUSTOMER_NAME, lookup and field
    // joined by an underscore, while an own field below is written with its table in front as
    // ORDERS.AMOUNT.
    EXPECT_EQ(query->OrderByList()->ByIndex(0)->Field(), QStringLiteral("CUSTOMER_NAME"));
    EXPECT_EQ(query->OrderByList()->ByIndex(0)->Sort(), QStringLiteral("desc"));
    EXPECT_EQ(query->OrderByList()->ByIndex(1)->Field(), QStringLiteral("ORDERS.AMOUNT"));
    EXPECT_EQ(Failure(QStringLiteral("new __query()")),
              QStringLiteral("Cannot create Query object on its own. Use SomeClass.query() or SomeClass.select() method "
                             "instead."));
}

TEST_F(Wrappers, WhereTakesRecordsOnlyForLookupsAndValuesCountTheUpdatedFields) {
    // NAME is no lookup, so there is no key that a record could stand for.
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.where(Customer.name, WhereOperator.Equal, new Customer())")),
              QStringLiteral("Data record is valid as Value parameter only for lookup field! Query.where( field, operator, "
                             "value, caseInsensitive = false ) can be called with value parameter as text or record!"));
    fKeep = Value(QStringLiteral("const c = new Customer(); c.id = 'c7';"
                                 "Orders.dataClass.where(Orders.customer, WhereOperator.Equal, c)"));
    auto* query = TTypeHelper::VariantAsObject<TQuery>(fKeep);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->WhereRoot()->Count(), 1);
    // The condition holds the id of the record, 'c7', as an ordinary value.
    EXPECT_EQ(query->WhereRoot()->Item(0)->Value().AsString(), QStringLiteral("c7"));

    // Fields may be given as objects or as texts and both count: two fields against three values
    // is refused.
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.query().update(Customer.name, 'CITY').values('a', 'b', 'c')")),
              QStringLiteral(
                  "Number of passed parameters in Values(...) must correspond to the number of fields passed in Update(...)"));
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.query().update('NAME').values(new Customer())")),
              QStringLiteral("Record can be used as parameter in Values(...) only for lookup fields!"));
    // The number in "field0" is the position of the argument that was refused, counted from zero.
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.query().update(5)")),
              QStringLiteral("Invalid field0 parameter! Update( <table or data class>, ...field1 ) can be called with "
                             "...fields as open list of strings/data class field objects!"));
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.where(Customer.name, WhereOperator.Equal, 'x')"
                                     ".update(Customer.name).values('y')")),
              QString());
    // Exactly one entry shows two things: the valid update was run by values(), and none of the
    // refused ones before it reached the server.
    ASSERT_EQ(server->Journal.Updates.size(), 1);
    EXPECT_TRUE(server->Journal.Updates.front().contains(QLatin1String("\"y\""))) << server->Journal.Updates.front().toStdString();
}

TEST_F(Wrappers, SortsReturnTheSetAndSelectsRefuseWhatIsNoField) {
    // The ranks 1, 3, 2 are in neither rising nor falling order, so a sort that did nothing would
    // be noticed.
    Answer({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("RANK")},
           {{QStringLiteral("c1"), QStringLiteral("Ann"), 1}, {QStringLiteral("c2"), QStringLiteral("Bob"), 3},
            {QStringLiteral("c3"), QStringLiteral("Cid"), 2}});
    // By falling rank the order is Bob 3, Cid 2, Ann 1. Comparing t with s shows that the sort
    // works in place and returns the same object, not a copy.
    EXPECT_EQ(Eval(QStringLiteral("const s = Customer.dataClass.select(); const t = s.sort((a, b) => b.rank - a.rank);"
                                  "(t === s) + ' ' + [0, 1, 2].map(i => s.get(i).name).join('')")),
              QStringLiteral("true BobCidAnn"));
    // Ann depends on Cid (an empty entry is ignored): Cid comes first; the set itself comes back.
    EXPECT_EQ(Eval(QStringLiteral("const u = Customer.dataClass.select();"
                                  "const v = u.topologicalSort(r => r.name === 'Ann' ? [u.get(2), undefined] : []);"
                                  "const n = [0, 1, 2].map(i => u.get(i).name);"
                                  "(v === u) + ' ' + (n.indexOf('Cid') < n.indexOf('Ann')) + ' ' + n.length")),
              QStringLiteral("true true 3"));
    // Unlike update(), select() takes no field names as text, only field objects.
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.select('NAME')")),
              QStringLiteral("Invalid ...fields parameter! Select( ...fields ) can be called with ...fields as open list "
                             "of data class field objects!"));
    EXPECT_EQ(Failure(QStringLiteral("Customer.dataClass.whereExists(5)")),
              QStringLiteral("Invalid WhereExists() parameter! Select.WhereExists( sub-query ) must be called with "
                             "another query as parameter. NOTE: sub-query does not have Select, Delete or update "
                             "clause!"));
    TRef<TQuery> bare(new TQuery());
    // A query without any source has no class to give records of, so the select stops at an
    // assertion.
    EXPECT_THROW(TQueryJS::_select(context, bare.get(), {}), EAssertionFailed);
    fKeep = Value(QStringLiteral("Customer.dataClass.having(Customer.rank.SUM, WhereOperator.GreaterThan, 2, true)"));
    auto* query = TTypeHelper::VariantAsObject<TQuery>(fKeep);
    ASSERT_NE(query, nullptr);
    ASSERT_EQ(query->HavingRoot()->Count(), 1);
    // The condition keeps the bare column name; the SUM is not part of Field(). The fourth
    // argument, true, is the case-insensitive flag checked next.
    EXPECT_EQ(query->HavingRoot()->Item(0)->Field(), QStringLiteral("RANK"));
    EXPECT_TRUE(query->HavingRoot()->Item(0)->IsValueCaseInsensitive());
}

TEST_F(Wrappers, TemporaryKeysAreReusedAndEveryFiftiethCreationSweepsBetweenTwoCollections) {
    // The sweep check is called by hand before the constructor, so the test controls when a sweep
    // can happen.
    const auto make = [this] {
        TTemporaryDataClass::CleanupCheck(context);
        return TRef<TTemporaryDataClass>(
            new TTemporaryDataClass(context, session.get(), session->GetDataClasses()->DataClass(), nullptr));
    };
    // Generated keys start at kFirstKey and do not go below it.
    EXPECT_GE(TTemporaryDataClass::NextKey(), TTemporaryClassRegistry::kFirstKey);
    TRef<TTemporaryDataClass> first = make();
    const int32_t key = first->Index();
    EXPECT_GE(key, TTemporaryClassRegistry::kFirstKey);
    // While the first class is alive its key is taken, so the second must get a different one.
    TRef<TTemporaryDataClass> second = make();
    EXPECT_NE(second->Index(), key);
    // Dropping the last reference frees the key while the second class still holds its own.
    first = nullptr;
    TRef<TTemporaryDataClass> third = make();
    EXPECT_EQ(third->Index(), key) << "a freed key is taken by the next class";

    // Sixty rounds are more than one interval of fifty, so at least one round falls on a multiple
    // of it, whatever the counter was when the test began.
    for (int i = 0; i < 60; ++i) {
        // Read before make(), because this is the value the sweep check goes by.
        const int32_t counter = TTemporaryDataClass::CreationCounter();
        const int32_t before = Eval(QStringLiteral("String(gcCount)")).toInt();
        // The class made here is dropped at once, so the rounds do not pile up live classes.
        make();
        const int32_t collected = Eval(QStringLiteral("String(gcCount)")).toInt() - before;
        // gcCount is raised by the gc() wrapper of the bootstrap. With an interval of fifty, a
        // counter of 100 must show two collections and a counter of 101 none.
        EXPECT_EQ(collected, counter % TTemporaryDataClass::kCleanupInterval == 0 ? 2 : 0) << counter;
    }
}

TEST_F(Wrappers, AnUnusedClassLeavesTheContextWhenTheNextOneIsMade) {
    Answer({QStringLiteral("ID")}, {{QStringLiteral("c1")}});
    // Only the name is returned, so no script variable keeps the set and its class becomes free to
    // collect.
    EXPECT_EQ(Eval(QStringLiteral("Customer.dataClass.as('gone').select().constructor.name")), QStringLiteral("gones"));
    ASSERT_NE(engine->GetClass(QStringLiteral("gone")), nullptr);
    Eval(QStringLiteral("gc(); gc(); ''"));
    // After the collections the class is still registered under its name and is merely marked as
    // unused. Collecting garbage does not remove it.
    TTemporaryDataClass* gone = TTemporaryDataClass::GetByJSName(QStringLiteral("gone"));
    ASSERT_NE(gone, nullptr);
    ASSERT_TRUE(gone->IsUnused());
    // CleanupCheck() is not called here, so it is the constructor of the next class that removes
    // the unused one.
    TRef<TTemporaryDataClass> next(
        new TTemporaryDataClass(context, session.get(), session->GetDataClasses()->DataClass(), nullptr));
    EXPECT_EQ(engine->GetClass(QStringLiteral("gone")), nullptr);
    // Both templates must go, the one for records and the one for sets.
    EXPECT_EQ(engine->GetClass(QStringLiteral("gones")), nullptr);
}

TEST_F(Wrappers, SelectAsyncBesideSelectsOfTheScriptThread) {
    // Set before the selects start, because pool threads read the rows from then on.
    Answer({QStringLiteral("ID"), QStringLiteral("NAME")}, {{QStringLiteral("c1"), QStringLiteral("Ann")}});
    // Each round starts one asynchronous select and runs one on the script thread, so the two
    // kinds overlap. The aliases a0 to a7 and m0 to m7 are all different, which makes every select
    // create a temporary class of its own. The value pushed to done does not matter, only how many
    // there are.
    Eval(QStringLiteral("globalThis.done = []; globalThis.failed = [];"
                        "for (let i = 0; i < 8; ++i) {"
                        "  Customer.dataClass.as('a' + i).selectAsync()"
                        "    .then(s => done.push(s.get(0).ID ?? s.count()), e => failed.push(String(e)));"
                        "  Customer.dataClass.as('m' + i).select();"
                        "} ''"));
    QElapsedTimer timer;
    timer.start();
    // The promises settle only while this thread keeps working, so both the Qt events and the
    // calls queued for the main thread are handled. The limit of 20 seconds keeps a lost answer
    // from hanging the run; the count below then fails.
    while (Eval(QStringLiteral("String(done.length + failed.length)")).toInt() < 8 && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        TMainThread::CheckSynchronize(10);
    }
    // Checked before the count, so that the reasons of rejected selects appear in the output.
    EXPECT_EQ(Eval(QStringLiteral("failed.join('|')")), QString());
    EXPECT_EQ(Eval(QStringLiteral("String(done.length)")), QStringLiteral("8"));
}

TEST_F(Wrappers, GlobalsSendTheirRequests) {
    server->SQLRows = TRef<IData>(Table({QStringLiteral("ID"), QStringLiteral("NAME")},
                                        {{QStringLiteral("x1"), QStringLiteral("Ann")}})
                                      .get());
    // An SQL result has no class to be named after, so its temporary class starts with
    // "__anonymous_". The field NAME is read as nAME, with its first letter lowered.
    EXPECT_EQ(Eval(QStringLiteral("const s = executeSQL({}, 'select 1'); s.constructor.name.startsWith('__anonymous_') + "
                                  "' ' + s.count() + ' ' + s.get(0).nAME")),
              QStringLiteral("true 1 Ann"));
    EXPECT_EQ(server->Calls.filter(QStringLiteral("ExecuteSQL")).last(),
              QStringLiteral("ExecuteSQL select 1 storages=0 params=0"))
        << "a single storage object is no list";
    // The list contains a number, which is no storage, so the count stays 0. The two parameters
    // after the SQL text arrive as one list of two.
    Eval(QStringLiteral("executeSQL([5], 'select 2', new Parameter('a', 1), new Parameter('b', 2)); ''"));
    EXPECT_EQ(server->Calls.filter(QStringLiteral("ExecuteSQL")).last(),
              QStringLiteral("ExecuteSQL select 2 storages=0 params=2"));
    server->SQLRows = nullptr;
    // Without a rows object the call gives undefined and not an empty set.
    EXPECT_EQ(Eval(QStringLiteral("String(executeSQL([], 'delete'))")), QStringLiteral("undefined"));

    Eval(QStringLiteral("sendMessage('m'); sendMessage('n', 'clerks', 'pc1'); ''"));
    // The grantee and the computer are optional and arrive as empty texts when left out. Both
    // messages carry the session id -1 and are not propagated, hence the space at the end of each
    // line.
    EXPECT_EQ(server->Messages, QStringList({QStringLiteral("-1 [] [] 100002 m "), QStringLiteral("-1 [clerks] [pc1] 100002 n ")}));
}

TEST_F(Wrappers, RowsValueObjectsAndTheirRefusals) {
    // Rows and cells can be read by position or by column name. Reading outside the table does not
    // throw: column 7 is undefined, and t[5] still gives something that can be indexed, whose cell
    // is undefined.
    EXPECT_EQ(Eval(QStringLiteral("const t = testTable(); const r = t[1]; [t.length, r.length, r[1], r.NAME, "
                                  "String(r[7]), String(t[5][0])].join(',')")),
              QStringLiteral("2,3,Bob,Bob,undefined,undefined"));
    // A row keeps its table: both collections leave the row readable.
    EXPECT_EQ(Eval(QStringLiteral("globalThis.row = testTable()[0]; gc(); gc(); row.NAME")), QStringLiteral("Ann"));
    // A separate script with two more collections, so the row is now reachable through the global
    // variable alone.
    EXPECT_EQ(Eval(QStringLiteral("gc(); gc(); row.ID")), QStringLiteral("r1"));
    EXPECT_EQ(Failure(QStringLiteral("new __record_row()")), QStringLiteral("Cannot create DataRow in javascript.."));
    EXPECT_EQ(Failure(QStringLiteral("new __record_data()")), QStringLiteral("Cannot create Data object in javascript."));

    // A null operator becomes 0, so the text is 'n', 3 and 0 put together: "n30".
    EXPECT_EQ(Eval(QStringLiteral("const q = new QueryParameter({name: 'n', value: 3, operator: null}); "
                                  "q.name + q.value + q.operator")),
              QStringLiteral("n30"));
    // The name is made from the labels along the path, Customer and Name, and not from the
    // database or script names.
    EXPECT_EQ(Eval(QStringLiteral("new QueryParameter(Orders.customer.name).name")), QStringLiteral("Customer/Name"));
    // When the first argument is an object it supplies all three values, and the 5 and 'y' after
    // it are ignored.
    EXPECT_EQ(Eval(QStringLiteral("const f = new Filter({field: 'NAME', operator: 2, value: 'x'}, 5, 'y'); "
                                  "f.field + f.operator + f.value")),
              QStringLiteral("NAME2x"));
    // A field object gives its database name CITY, the same form in which a field is given as
    // text.
    EXPECT_EQ(Eval(QStringLiteral("new Filter(Customer.city).field")), QStringLiteral("CITY"));
    EXPECT_EQ(Failure(QStringLiteral("new Filter(5)")),
              QStringLiteral("new Filter(field, operator, value) is called with unsupported \"field\" value. Use data "
                             "class field object or field name for \"field\" parameter."));
}

} // namespace
