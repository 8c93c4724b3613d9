// Tests of the query object model: the joins of a class chain, the security and access joins,
// memory and custom classes, lookups.
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include "Common/tests/TestDataClasses.h"
#include "Common/tests/TestErrorText.h"
#include "Common/tests/TestSession.h"

#include <gtest/gtest.h>

#include <iterator>

#include <ostream>
#include <tuple>
#include <vector>

// Checks the query object model without a storage. The tests build queries on four small linked
// data classes or on bare table names, then compare the FROM items, condition trees, value lists
// and text form with expected ones. Helpers flatten those structures into rows and strings, so one
// comparison covers both content and order. A recording subclass takes the place of the execution
// step, which shows what a call prepared and whether it got as far as running. Class options have
// to be set before a query is constructed, because the constructor already builds the joins from
// them.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using TDataClassField::Kind;

// A data class with the options the query model branches on.
class TQueryClass : public TTestDataClass {
public:
    using TTestDataClass::TTestDataClass;
    // The overrides below read these flags on each call, so a test can switch an option on a class
    // between two queries.
    bool Secured = false;
    bool Memory = false;
    bool Custom = false;
    bool HasSecurity() override { return Secured; }
    bool IsMemoryClass() override { return Memory; }
    bool IsCustomClass() override { return Custom; }
};

// What a transaction's query does with the model: it records each execution operation it is asked
// for, with the table list as it stood, and can refuse like a storage would.
class TRecordingQuery : public TQuery {
public:
    using TQuery::TQuery;
    // Operations in call order. One that goes on to throw is listed as well.
    QStringList Calls;
    // Makes the next operations throw after they are recorded. A test can clear it again to retry
    // on the same query.
    bool Fail = false;

    // The comma operator runs Record first and then yields the empty result, so a refusal thrown
    // by Record leaves before there is a result.
    TSQLs ReadSQLs() override { return Record("ReadSQLs"), TSQLs(); }
    TDataArray ReadDataMany() override { return Record("ReadDataMany"), TDataArray(); }
    void InsertData() override { Record("InsertData"); }
    void UpdateData() override { Record("UpdateData"); }
    void DeleteData() override { Record("DeleteData"); }

private:
    // Appends before it may throw, so Calls counts attempts, not successes: one refused select and
    // one accepted select leave ReadDataMany in the list twice.
    void Record(const char* operation) {
        Calls << QString::fromLatin1(operation);
        if (Fail) throw Exception(QStringLiteral("storage refused"));
    }
};

// Adds a string field. The lower-case form of the name is what select lists later show as the
// JavaScript alias: ID gives id.
TClassField* AddField(TTestDataClass& c, const QString& name, Kind kind = Kind::Data, bool must = false) {
    return c.Definition().GetFields()->Add(name, name.toLower(), name, kind, dtVarString, TVariant(), 20, 0,
                                           must, false);
}

// A lookup by reference from `owner` to `target`, keyed by ID, showing the named fields.
TClassField* AddLookup(TTestDataClass& owner, const QString& name, TTestDataClass& target,
                       const QStringList& shown, bool must = false) {
    // `must` decides the join type later: a required lookup is joined with an inner join, an
    // optional one with a left outer join.
    TClassField* field = AddField(owner, name, Kind::LookUp, must);
    TClassFieldLookupDefinition* lookup = field->GetLookUp();
    lookup->SetDataClass(target.GetName());
    lookup->SetKeyField(QStringLiteral("ID"));
    for (const QString& s : shown) {
        // The shown fields are taken from the target class, so the target needs its fields before
        // a lookup to it is made. The fixture therefore fills City, then Customer, then Order.
        TClassField* source = target.GetFields()->ByName(s);
        lookup->GetFields()->Add(source);
    }
    // The name alone is not enough for joining: PrepareSelect refuses a lookup whose class object
    // is null.
    lookup->SetDataClassObject(static_cast<IDataClass*>(&target));
    return field;
}

// One FROM item as (table, alias, join type, predicates as "bind|left|right").
struct TFromRow {
    QString Table, Alias, JoinType;
    QStringList Predicates;
    // Member-wise equality, so the order of the predicates counts too.
    bool operator==(const TFromRow&) const = default;
};

// Copies the FROM items in list order into plain values. A vector comparison then checks the join
// order as well, and the rows stay as they were if the query changes afterwards.
std::vector<TFromRow> FromRows(TQuery& q) {
    std::vector<TFromRow> rows;
    for (int32_t i = 0; i < q.Froms()->Count(); ++i) {
        TQueryFrom* f = q.Froms()->Get(i);
        TFromRow row{f->Table(), f->Alias(), f->JoinType(), {}};
        for (int32_t j = 0; j < f->JoinOnList()->Count(); ++j) {
            TQueryFromJoinOnPredicate* p = f->JoinOnList()->Item(j);
            // The first predicate of a join has an empty bind, so its text starts with the bar:
            // "|a.x|b.y", then "and|a.x2|b.y2".
            row.Predicates << p->Bind() + u'|' + p->Left() + u'|' + p->Right();
        }
        rows.push_back(row);
    }
    return rows;
}

// Lives in the same namespace as TFromRow because GoogleTest finds it by argument-dependent
// lookup. Without it a failed comparison would show the raw bytes of a row.
void PrintTo(const TFromRow& row, std::ostream* out) {
    *out << "{" << row.Table.toStdString() << ", " << row.Alias.toStdString() << ", "
         << row.JoinType.toStdString() << ", [" << row.Predicates.join(u',').toStdString() << "]}";
}

// Each table entry as "table/alias: name=value, ...".
QStringList TableRows(TQuery& q) {
    // An entry without alias or values still gives a row, such as "Document/: ", so tests can see
    // tables that were listed but not filled.
    QStringList rows;
    for (int32_t i = 0; i < q.TableList()->Count(); ++i) {
        TQueryTable* t = q.TableList()->Item(i);
        QStringList values;
        for (int32_t j = 0; j < t->ValueList()->Count(); ++j) {
            TQueryValue* v = t->ValueList()->Item(j);
            values << v->Name() + u'=' + v->Value().AsString();
        }
        rows << t->Table() + u'/' + t->Alias() + QStringLiteral(": ") + values.join(QStringLiteral(", "));
    }
    return rows;
}

// Turns a value into text, calling itself for array elements, so nested arrays give nested
// brackets.
QString ValueText(const TVariant& v) {
    // Null has its own word to keep it apart from an empty string. A coIsNull condition on D
    // therefore reads "D null null": the operator, then the value.
    if (v.IsNull()) return QStringLiteral("null");
    if (!v.IsArray()) return v.AsString();
    QStringList items;
    // The bounds come from the variant and the upper one is inclusive: an array of "2" and "3"
    // gives [2,3].
    for (int32_t i = v.ArrayLowBound(); i <= v.ArrayHighBound(); ++i)
        items << ValueText(v.GetElement(i));
    return u'[' + items.join(u',') + u']';
}

// The where tree as text: each node "bind field op value", brackets in parentheses.
QString TreeText(IWhereReader* node) {
    // Sorts the nodes into three kinds. The subquery test comes before the empty-field test, so an
    // exists node is not printed as a bracket. A node with neither subquery nor field is a
    // bracket, and its children are printed by the same function.
    QStringList parts;
    for (int32_t i = 0; i < node->Count(); ++i) {
        TRef<IWhereReader> child = node->ByIndex(i);
        // The first node of a level usually has no bind, and then no blank is put in front of it.
        QString text = child->Bind().isEmpty() ? QString() : child->Bind() + u' ';
        if (TRef<IQueryReader> sub = child->Exists())
            text += QStringLiteral("exists{") + TreeText(sub->Where().get()) + u'}';
        else if (child->Field().isEmpty())
            text += u'(' + TreeText(child.get()) + u')';
        else
            text += (child->Table().isEmpty() ? QString() : child->Table() + u'.') + child->Field() + u' ' +
                    ConditionOperatorToSerializationString(child->Condition()) + u' ' +
                    ValueText(child->Value());
        parts << text;
    }
    return parts.join(QStringLiteral(" "));
}

// Document (ID, TITLE) <- Order (NAME, CUSTOMER, TOTAL calculated); Customer (ID, NAME, CITY); City
// (ID, ZIP).
class QueryModel : public ::testing::Test {
protected:
    // Fills the classes from the far end of the lookups to the near end, as AddLookup copies its
    // shown fields from classes that are already filled.
    QueryModel() {
        for (const char* f : {"ID", "ZIP"})
            AddField(*City, QString::fromLatin1(f));
        for (const char* f : {"ID", "NAME"})
            AddField(*Customer, QString::fromLatin1(f));
        AddLookup(*Customer, QStringLiteral("CITY"), *City, {QStringLiteral("ZIP")});
        for (const char* f : {"ID", "TITLE"})
            AddField(*Document, QString::fromLatin1(f));
        // Order gets no ID field of its own. The key is declared by its base class Document, so
        // select lists show it as Document.ID.
        AddField(*Order, QStringLiteral("NAME"));
        // The last argument makes this lookup required, unlike CITY above. The join tests rely on
        // the difference: Customer is joined inner, City left outer.
        AddLookup(*Order, QStringLiteral("CUSTOMER"), *Customer, {QStringLiteral("NAME")}, true);
        // A calculated field has no place in the select lists: the expected lists below go without
        // TOTAL.
        AddField(*Order, QStringLiteral("TOTAL"), Kind::Calculated);
    }
    // The date test installs its clock through a free function, not on a query, so it would stay
    // in place for later tests if it were not dropped here.
    void TearDown() override { SetConditionClock(nullptr); }

    TRef<TQueryClass> City = MakeRef<TQueryClass>(QStringLiteral("City"), QStringLiteral("Cities"));
    TRef<TQueryClass> Customer =
        MakeRef<TQueryClass>(QStringLiteral("Customer"), QStringLiteral("Customers"));
    TRef<TQueryClass> Document =
        MakeRef<TQueryClass>(QStringLiteral("Document"), QStringLiteral("Documents"));
    // Has to be declared after Document: members are initialised in declaration order, and this
    // initialiser already uses the Document pointer.
    TRef<TQueryClass> Order =
        MakeRef<TQueryClass>(QStringLiteral("Order"), QStringLiteral("Orders"), Document.get());
    // The quote in the id matters. The access join test checks that it reaches the parameter value
    // unchanged.
    TRef<TTestSession> Session = MakeRef<TTestSession>(new TTestSessionGrantee(QStringLiteral("O'Brien")));
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and joins

TEST_F(QueryModel, ClassChainJoinsEachTableOfTheLineOnItsKey) {
    // The alias given for a class query works as a prefix for each table of the line: "o" gives
    // o_Document and o_Order. With an empty alias, as in the second query, the predicates use the
    // bare table names.
    TQuery aliased(Session.get(), {}, Order.get(), QStringLiteral("o"), false);
    EXPECT_EQ(FromRows(aliased), (std::vector<TFromRow>{
                                     {"Document", "o_Document", "", {}},
                                     {"Order", "o_Order", "inner join", {"|o_Document.ID|o_Order.ID"}},
                                 }));
    // The cursor rests on the last table of the class line, not on the first FROM item.
    EXPECT_EQ(aliased.CurrentFrom(), aliased.Froms()->Get(1));
    EXPECT_FALSE(aliased.HasJoins());
    // The root is the class the query was made for, even though its base class Document heads the
    // FROM list.
    EXPECT_EQ(aliased.RootDataClass().get(), static_cast<IDataClass*>(Order.get()));

    TQuery plain(Session.get(), {}, Order.get(), QString(), false);
    EXPECT_EQ(FromRows(plain), (std::vector<TFromRow>{
                                   {"Document", "", "", {}},
                                   {"Order", "", "inner join", {"|Document.ID|Order.ID"}},
                               }));
    // The main table's predicates are not the executing side's business.
    plain.Froms()->Get(0)->JoinOnList()->On(QStringLiteral("a"), QStringLiteral("b"), QString());
    EXPECT_FALSE(plain.From()->ByIndex(0)->Join());
    EXPECT_TRUE(plain.From()->ByIndex(1)->Join());
}

TEST_F(QueryModel, SecurityAndAccessJoinsBindTheGranteeId) {
    // Both classes of the line are secured and monitored, yet one rights join and one access join
    // are expected, each bound to the key of the base table.
    Document->Secured = true;
    Document->Monitored = true;
    Order->Secured = true;
    Order->Monitored = true;
    TQuery checked(Session.get(), {}, Order.get(), QStringLiteral("o"), true);
    // The grantee appears as a named parameter in both predicate lists. Both use the same name, so
    // the query needs a single parameter, as the count further down confirms.
    const QStringList viewPredicates{"|V_RIGHTS.ID|o_Document.ID", "and|V_RIGHTS.GRANTEE|:SYS$GRANTEE_ID"};
    const QStringList accessPredicates{"|Document$A.ID|o_Document.ID",
                                       "and|Document$A.ACSUSR|:SYS$GRANTEE_ID"};
    EXPECT_EQ(FromRows(checked), (std::vector<TFromRow>{
                                     {"Document", "o_Document", "", {}},
                                     {"Order", "o_Order", "inner join", {"|o_Document.ID|o_Order.ID"}},
                                     {"V_RIGHTS", "", "inner join", viewPredicates},
                                     {"Document$A", "", "left outer join", accessPredicates},
                                 }));
    // The joins do not move the cursor: the next On still needs a join of its own.
    EXPECT_EQ(checked.CurrentFrom(), checked.Froms()->Get(1));
    ASSERT_EQ(checked.ParameterList()->Count(), 1);
    EXPECT_EQ(checked.ParameterList()->Item(0)->Name(), QStringLiteral("SYS$GRANTEE_ID"));
    // The quote in the id stays a character of the value, never of a statement.
    EXPECT_EQ(checked.ParameterList()->Item(0)->Value().AsString(), QStringLiteral("O'Brien"));

    // With Order no longer monitored and the security argument false, the last join is SYS$ACL on
    // the key alone. No predicate mentions the grantee, so its parameter must not exist either.
    Order->Monitored = false;
    TQuery unchecked(Session.get(), {}, Order.get(), QString(), false);
    EXPECT_EQ(FromRows(unchecked).back(),
              (TFromRow{"SYS$ACL", "", "left outer join", {"|SYS$ACL.ID|Document.ID"}}));
    EXPECT_FALSE(unchecked.Parameters()->ByName(QStringLiteral("SYS$GRANTEE_ID")));

    // Without a grantee the rights join matches nothing.
    TQuery anonymous(MakeRef<TTestSession>(nullptr).get(), {}, Order.get(), QString(), true);
    // The parameter is still created but holds null, and in SQL an equality comparison with null
    // is never true.
    EXPECT_TRUE(anonymous.ParameterList()->Item(0)->Value().IsNull());
}

TEST_F(QueryModel, MemoryAndCustomClasses) {
    // Set before the query is made, since the constructor itself refuses a memory class. That is
    // why the construction sits inside the lambda.
    Customer->Memory = true;
    const QString refused = QStringLiteral(
        "Customers (Customer) is a memory data class. Query methods do not support memory data classes.");
    EXPECT_EQ(ErrorOf([&] { TQuery q(Session.get(), {}, Customer.get(), QString(), true); }), refused);

    TQuery q(Session.get(), {}, Order.get(), QString(), false);
    // Join makes the same check as the constructor and gives the same message.
    EXPECT_EQ(ErrorOf([&] { q.Join(Customer.get(), QStringLiteral("c"), QStringLiteral("inner join")); }),
              refused);
    // The refused class was recorded before the check.
    EXPECT_EQ(q.DataClasses().size(), 2u);
    // The empty alias belongs to Order, the class the query was made with, and "c" to the refused
    // Customer.
    EXPECT_EQ(q.DataClassAliases(), QStringList({"", "c"}));

    // A custom class with a select of its own: the query takes over that statement and builds no
    // FROM items. The next test covers a custom class that has no select.
    Document->Custom = true;
    Document->Definition().GetSQL()->SetSelect(QStringLiteral("select * from DOCS"));
    TQuery custom(Session.get(), {}, Document.get(), QString(), true);
    EXPECT_EQ(custom.Sql()->GetSelect(), QStringLiteral("select * from DOCS"));
    EXPECT_EQ(custom.Froms()->Count(), 0);
}

TEST_F(QueryModel, ACustomClassWithoutItsOwnSelectReadsItsLinesTablesBeforeTheLookups) {
    Order->Custom = true;
    Order->Secured = true;
    // Only an insert is defined, so the select stays empty and the query has to read through the
    // tables of the class line.
    Order->Definition().GetSQL()->SetInsert(TStringDynArray{"insert into ORDERS (ID) values (:ID)"});
    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, Order.get(), QString(), true);
    // The class's own statements still travel with the query.
    EXPECT_EQ(q->Sql()->GetInsert(), TStringDynArray{"insert into ORDERS (ID) values (:ID)"});
    EXPECT_TRUE(q->Sql()->GetSelect().isEmpty());
    // Preparing the class columns adds the join for the Customer lookup. The class line must
    // already stand before it, because the lookup is joined on Order.CUSTOMER and SQL resolves
    // that name only against a table joined earlier.
    q->SQLs();
    const std::vector<TFromRow> rows = FromRows(*q);
    // Asserted, not expected, so the indexing below cannot run past the end of the vector.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (TFromRow{"Document", "", "", {}}));
    EXPECT_EQ(rows[1], (TFromRow{"Order", "", "inner join", {"|Document.ID|Order.ID"}}));
    EXPECT_EQ(rows[2].Table, QStringLiteral("V_RIGHTS"));
    EXPECT_EQ(rows[3].Table, QStringLiteral("Customer"));
    EXPECT_EQ(q->Parameters()->ByName(QStringLiteral("SYS$GRANTEE_ID"))->Value().AsString(),
              QStringLiteral("O'Brien"));
}

TEST_F(QueryModel, OnBelongsToTheLastJoinAndChecksFromNames) {
    // A query on a bare table name, without a data class. Here the alias is used as it stands and
    // not as a prefix.
    TQuery q(Session.get(), {}, QStringLiteral("A"), QStringLiteral("a"), false);
    // On and AndOn add to the join made last, so the first two predicates go to B and the third to
    // C. A predicate may name a table joined earlier, as b.y does in the join of C.
    q.Join(QStringLiteral("B"), QStringLiteral("b"), QStringLiteral("inner join"))
        ->On(QStringLiteral("a.x"), QStringLiteral("b.y"))
        ->AndOn(QStringLiteral("a.x2"), QStringLiteral("b.y2"))
        ->Join(QStringLiteral("C"), QStringLiteral("c"), QStringLiteral("left outer join"))
        ->On(QStringLiteral("c.z"), QStringLiteral("b.y"));
    EXPECT_EQ(FromRows(q), (std::vector<TFromRow>{
                               {"A", "a", "", {}},
                               {"B", "b", "inner join", {"|a.x|b.y", "and|a.x2|b.y2"}},
                               {"C", "c", "left outer join", {"|c.z|b.y"}},
                           }));
    // The names known here are a, b and c. The two refusals show that the left and the right
    // operand are each checked.
    EXPECT_EQ(ErrorOf([&] { q.On(QStringLiteral("q.x"), QStringLiteral("b.y")); }),
              QStringLiteral("Query.on() field q.x not found in any of joined classes"));
    EXPECT_EQ(ErrorOf([&] { q.On(QStringLiteral("a.x"), QStringLiteral("q.y")); }),
              QStringLiteral("Query.on() field q.y not found in any of joined classes"));
    // Only two qualified operands are checked.
    q.OrOn(QStringLiteral("q.x"), QStringLiteral("7"));
    // Index 2 is C, still the latest join after the two refused calls, so the new predicate lands
    // there with its bind "or".
    EXPECT_EQ(FromRows(q)[2].Predicates.last(), QStringLiteral("or|q.x|7"));

    // A data-class query's own chain is no join of the caller's.
    TQuery classQuery(Session.get(), {}, Order.get(), QString(), false);
    EXPECT_EQ(ErrorOf([&] { classQuery.On(QStringLiteral("Document.ID"), QStringLiteral("Order.ID")); }),
              QStringLiteral("Query.on() can be called only after join(...)"));
}

TEST_F(QueryModel, FromAndTableLookups) {
    TQuery q(Session.get(), {}, QStringLiteral("T"), QString(), false);
    // The same table twice without an alias makes the lookup by name ambiguous. The first match in
    // list order wins, with letter case ignored, and swapping the two items therefore changes the
    // answer.
    q.Join(QStringLiteral("T"), QString(), QStringLiteral("inner join"));
    EXPECT_EQ(q.Froms()->ByAliasOrTable(QStringLiteral("t")), q.Froms()->Get(0));
    q.Froms()->Swap(0, 1);
    EXPECT_EQ(q.Froms()->ByAliasOrTable(QStringLiteral("t"))->JoinType(), QStringLiteral("inner join"));

    TQueryTables* tables = q.TableList();
    TQueryTable* aliased = tables->Add(QStringLiteral("T"), QStringLiteral("x"));
    // An entry is found by table and alias together, so an entry for T with alias x is no match
    // for T without one.
    EXPECT_EQ(tables->Get(QStringLiteral("t"), QString()), nullptr);
    TQueryTable* plain = tables->GetOrAdd(QStringLiteral("T"), QString());
    EXPECT_NE(plain, aliased);
    // The name is compared without regard to letter case, so "t" returns the existing entry and
    // adds no second one.
    EXPECT_EQ(tables->GetOrAdd(QStringLiteral("t"), QString()), plain);

    // With false as the last argument a value is always appended, even under a name already there.
    // With true the first entry of that name is updated. After three calls the list is A=3, a=2.
    plain->AddValue(QStringLiteral("A"), 1, false);
    plain->AddValue(QStringLiteral("a"), 2, false);
    plain->AddValue(QStringLiteral("A"), 3, true);
    // No B exists yet, so it goes in at the front: B=4, A=3, a=2.
    plain->InsertValue(0, QStringLiteral("B"), 4, true);
    // "a" matches the first entry A regardless of case. That entry takes the value 5 and moves to
    // position 0 but keeps its spelling, while the later a=2 is left alone: A=5, B=4, a=2.
    plain->InsertValue(0, QStringLiteral("a"), 5, true);
    EXPECT_EQ(TableRows(q).last(), QStringLiteral("T/: A=5, B=4, a=2"));
}

// ---------------------------------------------------------------------------------------------
// Conditions

TEST_F(QueryModel, ConditionBuildingRefusesWhatHasNoMeaning) {
    const auto field = QStringLiteral("a");
    // Each row pairs a message with the calls that must raise it.
    struct TCase {
        const char* message;
        std::function<void(TQuery&)> build;
    } cases[] = {
        {"Query.where() is missing a bind and/or/andNot/orNot",
         [&](TQuery& q) { q.Where(field, coEqual, 1)->Where(field, coEqual, 2); }},
        {"Query.not can be only used for the first condition",
         [&](TQuery& q) { q.Where(field, coEqual, 1)->Not(field, coEqual, 2); }},
        {"To Query.closeBracket in QueryWhere, you must call openBracket first",
         [&](TQuery& q) { q.CloseBracket(); }},
        {"Query.openBracket is missing a bind and/or/andNot/orNot",
         [&](TQuery& q) { q.Where(field, coEqual, 1)->OpenBracket(); }},
        {"Query.openBracket is missing a bind and/or/andNot/orNot",
         [&](TQuery& q) { q.Where(field, coEqual, 1)->OpenBracket(field, coEqual, 2); }},
        {"Incorect subQuery parameter! Where.exists( subQuery ) cannot be called with unassigned parameter.",
         [&](TQuery& q) { q.WhereExists(nullptr); }},
    };
    for (const TCase& c : cases) {
        // The pointer distance from the first case gives the row number, so a failure names the
        // case it came from.
        SCOPED_TRACE(::testing::Message() << "row " << (&c - &*std::begin(cases)));
        // A new query for each row, so that no bind or open bracket from the row before can affect
        // the next one.
        TQuery q;
        EXPECT_EQ(ErrorOf([&] { c.build(q); }), QString::fromLatin1(c.message));
        // What was built before the refused call stays.
        EXPECT_LE(q.WhereRoot()->Count(), 1);
    }

    TQuery q;
    // And() replaces the bind that Not() left pending, so b is joined with a plain "and".
    q.Where(QStringLiteral("t.a"), coEqual, 1)->Not()->And()->Where(QStringLiteral("b"), coEqual, 2);
    // Neither c nor the bracket is given a new bind, yet both are accepted: the "and" of the line
    // before stays in force until another bind is set. Without an earlier bind the same calls are
    // refused, as in the table above.
    q.Where(QStringLiteral("c"), coGreaterThan, 3)->OpenBracket(QStringLiteral("d"), coEqual, 4);
    // The query remembers the open bracket between statements, so e is placed beside d. After
    // CloseBracket, f goes back to the top level.
    q.Or(QStringLiteral("e"), coEqual, 5)->CloseBracket()->OrNot()->Where(QStringLiteral("f"), coLike, "x%");
    EXPECT_EQ(TreeText(q.Where().get()),
              QStringLiteral("t.a equal 1 and b equal 2 and c greater than 3 and (d equal 4 "
                             "or e equal 5) or not f like x%"));
    TQuery first;
    first.Not(QStringLiteral("a"), coEqual, 1);
    // "not" is allowed on a first condition and is stored as that node's bind.
    EXPECT_EQ(first.WhereRoot()->Item(0)->Bind(), QStringLiteral("not"));
}

TEST_F(QueryModel, DateOperatorsStoreTheirRangeWhenTheConditionIsMade) {
    // A fixed time, 10:30 in the middle of a day, makes the expected ranges exact and shows that
    // day ranges are cut to midnight.
    SetConditionClock([] { return QDateTime(QDate(2024, 3, 15), QTime(10, 30)); });
    TQuery q;
    // Today takes its range from the clock and drops the value passed in. Each range is worked out
    // when the condition is added, so the clock has to be set first.
    q.Where(QStringLiteral("D"), coToday, QStringLiteral("ignored"))
        ->And(QStringLiteral("D"), coLastNDays, 7)
        ->And(QStringLiteral("D"), coUntilToday, TVariant())
        ->And(QStringLiteral("D"), coFromNow, TVariant());
    TQueryWhere* root = q.WhereRoot();
    const TVariant today = root->Item(0)->Value();
    ASSERT_TRUE(today.IsArray());
    // Today becomes a pair of bounds, from midnight of 15 March to midnight of 16 March.
    EXPECT_EQ(today.GetElement(0).AsDateTime(), EncodeDateTime(2024, 3, 15));
    EXPECT_EQ(today.GetElement(1).AsDateTime(), EncodeDateTime(2024, 3, 16));
    // The count the caller gave sets the range of "last N days".
    const TVariant lastDays = root->Item(1)->Value();
    EXPECT_EQ(lastDays.GetElement(0).AsDateTime(), GetDateTimeLow(coLastNDays, 7));
    // Guards against a dropped count: if N were ignored, the low bound would equal the one for 0
    // days.
    EXPECT_NE(lastDays.GetElement(0).AsDateTime(), GetDateTimeLow(coLastNDays, 0));
    // "Until today" stores one bound instead of a pair: the midnight that ends the current day.
    EXPECT_EQ(root->Item(2)->Value().AsDateTime(), EncodeDateTime(2024, 3, 16));
    EXPECT_EQ(root->Item(3)->Value().AsDateTime(), GetDateTimeLow(coFromNow, 0));
    // Having takes values as they are.
    q.Having(QStringLiteral("D"), coToday, 1);
    EXPECT_EQ(q.HavingRoot()->Item(0)->Value().AsInteger(), 1);
    EXPECT_EQ(q.HavingRoot()->Item(0)->Bind(), QString());
}

TEST_F(QueryModel, BoundConditionsFollowTheirParameter) {
    // Held by the test, not just by the query, so the parameter outlives the query made in the
    // inner block.
    TRef<TQueryParameter> amount = MakeRef<TQueryParameter>(QStringLiteral("Amount"), coEqual, 10);
    int calls = 0;
    // Only the address is used: it identifies the listener when it is registered and removed.
    const int target = 0;
    amount->OnChange(&target, [&](IQueryParameter*, int32_t) { ++calls; });
    {
        TQuery q;
        q.Parameters()->Add(amount.get());
        // The condition is given the parameter itself in place of a value. It takes the current
        // value, 10, and follows later changes.
        q.Where(QStringLiteral("AMOUNT"), coEqual, TVariant(TRef<IQueryParameter>(amount)));
        TQueryWhere* node = q.WhereRoot()->Item(0);
        EXPECT_EQ(node->Value().AsInteger(), 10);
        amount->Value(20);
        EXPECT_EQ(node->Value().AsInteger(), 20);
        *node->PValue() = 0;
        // The node was overwritten with 0 on the line before. Setting the parameter to the same 20
        // again still notifies the node, which restores it.
        amount->Value(20);
        EXPECT_EQ(node->Value().AsInteger(), 20);
        amount->Operator(coGreaterThan);
        EXPECT_EQ(node->Condition(), coGreaterThan);
        // Unlike a value, an operator that does not change causes no notification.
        amount->Operator(coGreaterThan);
        // Three notifications: two for setting the value 20 twice and one for the operator. The
        // repeated operator adds none.
        EXPECT_EQ(calls, 3);
        EXPECT_EQ(q.Parameters()->ByName(QStringLiteral("amount")).get(),
                  static_cast<IQueryParameter*>(amount.get()));
    }
    // The condition is gone and no longer listens.
    amount->Value(30);
    // The three calls from the block plus one for the value 30, delivered to the test's own
    // listener.
    EXPECT_EQ(calls, 4);
    // One target can have one listener. A second registration under the same address is refused,
    // not swapped in.
    EXPECT_EQ(ErrorOf([&] { amount->OnChange(&target, [](IQueryParameter*, int32_t) {}); }),
              QStringLiteral("Duplicates not allowed"));
    // A null handler removes the listener of that target, so the change to 40 below is not
    // counted.
    amount->OnChange(&target, nullptr);
    amount->Value(40);
    EXPECT_EQ(calls, 4);
}

TEST_F(QueryModel, ConditionTreeBecomesWhereNodes) {
    TRef<TCondition> c = MakeRef<TCondition>();
    // OpenBracket returns the new inner condition, and later calls on that pointer fill the
    // bracket. The raw pointers here and below point into the tree, so they are used while `c` is
    // held.
    ICondition* inner = c->Where(QStringLiteral("A"), coEqual, 1)->And()->OpenBracket();
    ICondition* deepest =
        inner->Where(QStringLiteral("t.B"), coIn, TVarUtils::StringArrayToVariantArray({"2", "3"}))
            ->Or()
            ->OpenBracket();
    deepest->Where(QStringLiteral("C"), coEqual, 4)->And()->Where(QStringLiteral("D"), coIsNull, TVariant());
    // Flags set on a condition after it was added must still reach the where node, as the tree is
    // converted only when it is passed to the query.
    c->Item(0)->SetCaseIns(true);
    c->Item(0)->SetReference(true);

    TQuery q;
    q.Where(c.get());
    EXPECT_EQ(TreeText(q.Where().get()),
              QStringLiteral("A equal 1 and (t.B in [2,3] or (C equal 4 and D null null))"));
    TQueryWhere* a = q.WhereRoot()->Item(0);
    EXPECT_TRUE(a->IsValueCaseInsensitive());
    EXPECT_TRUE(a->IsValueFieldName());
    TQueryWhere* b = q.WhereRoot()->Item(1)->Item(0);
    // The name "t.B" has been split into the table t and the field B.
    EXPECT_EQ(b->Table(), QStringLiteral("t"));
    EXPECT_EQ(b->Value().ArrayCount(), 2);
    // The path follows the nesting: the outer bracket, the inner bracket within it, then D as its
    // second condition.
    EXPECT_TRUE(q.WhereRoot()->Item(1)->Item(1)->Item(1)->Value().IsNull());
    EXPECT_TRUE(q.WhereRoot()->Item(1)->IsSubWhere());
}

TEST_F(QueryModel, ExistsSubQueriesFormNoCountedCycles) {
    TRef<TQuery> outer = MakeRef<TQuery>();
    // A query that refers to itself must not hold a counted reference, or its count could never
    // drop to zero.
    outer->WhereExists(outer.get());
    EXPECT_FALSE(outer->WhereRoot()->Item(0)->IsExistsOwner());

    TRef<TQuery> a = MakeRef<TQuery>();
    TRef<TQuery> b = MakeRef<TQuery>();
    a->WhereExists(b.get());
    // a already keeps b alive, so the way back from b to a is left uncounted. If both were owners,
    // each would keep the other alive for ever.
    b->Where(QStringLiteral("x"), coEqual, 1)->And()->WhereExists(a.get());
    EXPECT_TRUE(a->WhereRoot()->Item(0)->IsExistsOwner());
    EXPECT_FALSE(b->WhereRoot()->Item(1)->IsExistsOwner());
    // The sanitizer's leak check sees whether the references let go of all three.
}

// ---------------------------------------------------------------------------------------------
// Select lists and lookups

TEST(QuerySelectField, SplitFieldTable) {
    // The separator is "as" in any letter case with blanks on both sides, so "t.NAMEas n" stays
    // one name. Blanks around the alias are dropped, but one before the table is kept. A dot
    // inside the alias does not split off a table: "COUNT as x.y" has none.
    const std::tuple<const char*, const char*, const char*, const char*> rows[] = {
        {"t.NAME As n", "t", "NAME", "n"},   {"NAME", "", "NAME", ""},
        {"t.NAME", "t", "NAME", ""},         {"NAME  as  total ", "", "NAME", "total"},
        {" t.NAME", " t", "NAME", ""},       {"COUNT as x.y", "", "COUNT", "x.y"},
        {"t.NAMEas n", "t", "NAMEas n", ""},
    };
    for (const auto& [text, table, name, alias] : rows) {
        QString t, n, a;
        TQuerySelectField::SplitField(QString::fromLatin1(text), t, n, a);
        EXPECT_EQ(t, QString::fromLatin1(table)) << text;
        EXPECT_EQ(n, QString::fromLatin1(name)) << text;
        EXPECT_EQ(a, QString::fromLatin1(alias)) << text;
    }
}

TEST_F(QueryModel, SelectAllListsTheLineAndItsLookups) {
    // A system lookup with no target class and no shown fields. Selecting it must work without
    // trying to follow it.
    AddField(*Customer, QStringLiteral("SYSREF"), Kind::LookUp)
        ->SetAttributesFlags(TClassFieldAttributeBit::faSystem);
    TQuerySelects list;
    SelectAll(list, Order.get(), QString(), QString());
    QStringList rows;
    for (const TQuerySelect& s : list)
        rows << s.FieldSource + u'.' + s.FieldName + QStringLiteral(" as ") + s.FieldAlias + u'/' +
                    s.FieldAliasJS;
    // A displayed lookup field comes from a table alias made of the owner, the lookup field and
    // the target class: Order_CUSTOMER_Customer. Its own alias joins the lookup field and the
    // shown field, CUSTOMER_NAME, and its JavaScript alias stays empty.
    EXPECT_EQ(rows, (QStringList{"Document.ID as ID/id", "Document.TITLE as TITLE/title",
                                 "Order.NAME as NAME/name", "Order.CUSTOMER as CUSTOMER/customer",
                                 "Order_CUSTOMER_Customer.NAME as CUSTOMER_NAME/"}));

    // Without a JavaScript name the JavaScript alias must stay empty and not turn into the bare
    // prefix "C_".
    Customer->GetFields()->ByName(QStringLiteral("NAME"))->SetJavaScriptName(QString());
    TQuerySelects prefixed;
    // The first prefix goes to the table aliases, the second to the column aliases.
    SelectAll(prefixed, Customer.get(), QStringLiteral("c_"), QStringLiteral("C_"));
    QStringList aliases;
    for (const TQuerySelect& s : prefixed)
        aliases << s.FieldSource + u'.' + s.FieldAlias + u'/' + s.FieldAliasJS;
    // The system lookup is selected without its displayed fields; a nested lookup field of a lookup
    // continues with its own.
    EXPECT_EQ(aliases, (QStringList{"c_Customer.C_ID/C_id", "c_Customer.C_NAME/", "c_Customer.C_CITY/C_city",
                                    "c_Customer_CITY_City.C_CITY_ZIP/", "c_Customer.C_SYSREF/C_sysref"}));
    // The search ignores letter case and covers the base class too: "title" is found from Order
    // although Document declares it.
    EXPECT_EQ(FindClassField(Order.get(), QStringLiteral("title"))->GetSource(), QStringLiteral("Document"));
    EXPECT_EQ(FindClassField(Order.get(), QStringLiteral("nothing")), nullptr);
}

TEST_F(QueryModel, PrepareSelectJoinsEachLookupOnce) {
    // Order shows the customer's city as well: a lookup inside the lookup.
    Order->GetFields()
        ->ByName(QStringLiteral("CUSTOMER"))
        ->GetLookUp()
        ->GetFields()
        ->Add(Customer->GetFields()->ByName(QStringLiteral("CITY")));
    TQuery q(Session.get(), {}, Order.get(), QString(), false);
    TQuerySelects list;
    SelectAll(list, Order.get(), QString(), QString());
    // Entry 3 is Order.CUSTOMER. Listing the lookup a second time must not join Customer again.
    list.push_back(list[3]);
    q.SetVerifyQuery(true);
    q.PrepareSelect(list);
    EXPECT_EQ(FromRows(q), (std::vector<TFromRow>{
                               {"Document", "", "", {}},
                               {"Order", "", "inner join", {"|Document.ID|Order.ID"}},
                               {"Customer",
                                "Order_CUSTOMER_Customer",
                                "inner join",
                                {"|Order.CUSTOMER|Order_CUSTOMER_Customer.ID"}},
                               {"City",
                                "Order_CUSTOMER_Customer_CITY_City",
                                "left outer join",
                                {"|Order_CUSTOMER_Customer.CITY|Order_CUSTOMER_Customer_CITY_City.ID"}},
                           }));
    // The repeated entry is kept in the select list. Only the joins are made once.
    EXPECT_EQ(q.SelectFields()->Count(), int32_t(list.size()));
    EXPECT_EQ(
        q.SelectFields()->ByName(QStringLiteral("order_customer_customer"), QStringLiteral("name"))->Alias(),
        QStringLiteral("CUSTOMER_NAME"));

    TClassFields* shown = Order->GetFields()->ByName(QStringLiteral("CUSTOMER"))->GetLookUp()->GetFields();
    // Takes the target object from the nested lookup while its class name stays, so the error can
    // still name City.
    shown->ByName(QStringLiteral("CITY"))->GetLookUp()->SetDataClassObject(nullptr);
    // A new query with the same select list as before: the missing object is the one difference
    // from the successful run.
    TQuery broken(Session.get(), {}, Order.get(), QString(), false);
    EXPECT_EQ(ErrorOf([&] { broken.PrepareSelect(list); }),
              QStringLiteral("LookUp.DataClass object not initialized. Expecting class City"));
}

TEST_F(QueryModel, VerificationsListEveryUnknownReference) {
    TQuery q(Session.get(), {}, QStringLiteral("A"), QStringLiteral("a"), false);
    // The known names are the alias a and the table name B. The left operands carry no table, so
    // On accepts the unknown names on the right and leaves them to VerifyJoins. There c.ID and
    // d.ID are reported, while s.c.ID, with its two dots, is not.
    q.Join(QStringLiteral("B"), QString(), QStringLiteral("inner join"))
        ->On(QStringLiteral("x"), QStringLiteral("c.ID"))
        ->AndOn(QStringLiteral("x"), QStringLiteral("s.c.ID"))
        ->AndOn(QStringLiteral("x"), QStringLiteral("d.ID"));
    // z.M and y.K stand inside a bracket, so finding them shows that the check goes down into
    // nested conditions.
    q.Where(QStringLiteral("a.N"), coEqual, 1)->And()->OpenBracket(QStringLiteral("z.M"), coEqual, 2);
    q.Or(QStringLiteral("y.K"), coEqual, 3)
        ->CloseBracket()
        ->And()
        ->Where(QStringLiteral("plain"), coEqual, 4);
    // B.N matches a joined table and "free" names no table at all, which leaves w.M as the one to
    // report.
    q.PrepareSelect(TStringDynArray{"B.N", "w.M", "free"});
    EXPECT_EQ(
        ErrorOf([&] { q.VerifyJoins(); }),
        QStringLiteral(
            "JoinOn(...) join field c.ID is not found in any of joined class. If this is a lookup "
            "field, please add it to Select() statement.\r\nJoinOn(...) join field d.ID is not found "
            "in any of joined class. If this is a lookup field, please add it to Select() statement.\r\n"));
    EXPECT_EQ(ErrorOf([&] { q.VerifyWhere(); }),
              QStringLiteral("Query.where(...) field(s) z.M, y.K are not found in any of joined classes."));
    EXPECT_EQ(ErrorOf([&] { q.VerifySelect(); }),
              QStringLiteral("Query.select(...) field w.M is not found in any of joined classes.\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Writes

TEST_F(QueryModel, InsertFillsTheBaseTableFirstEachWithTheKey) {
    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, Order.get(), QString(), false);
    q->Insert(std::vector<TParameterRec>{{"id", "K1"}, {"NAME", "n"}});
    // The key goes into each table of the line because they are joined on it. Document gets it
    // under the name ID, while Order keeps the spelling the caller used.
    EXPECT_EQ(TableRows(*q), (QStringList{"Document/: ID=K1", "Order/: id=K1, NAME=n"}));
    // One operation for both tables: the whole table list is handed over at once.
    EXPECT_EQ(q->Calls, QStringList{"InsertData"});
    EXPECT_TRUE(q->IsExecuted());

    TRef<TRecordingQuery> aliased =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, Order.get(), QStringLiteral("o"), false);
    TRef<TParameters> params = MakeRef<TParameters>();
    params->Add(QStringLiteral("TITLE"), QStringLiteral("t"));
    params->Add(QStringLiteral("ID"), QStringLiteral("K2"));
    // TITLE is given before ID, yet the key comes out first. Order receives nothing besides the
    // key, so the update leaves its table out, whereas the insert above lists both.
    aliased->Update(params.get());
    // Each entry carries the alias of its table's FROM item.
    EXPECT_EQ(TableRows(*aliased), (QStringList{"Document/o_Document: ID=K2, TITLE=t"}));
    EXPECT_TRUE(aliased->Froms()->ByAlias(aliased->TableList()->Item(0)->Alias()));
    EXPECT_EQ(aliased->Calls, QStringList{"UpdateData"});
}

// A class that defines no key field of its own (a system table) still has the key column: the key
// given to an insert goes into its table, while any other unknown name is refused.
TEST_F(QueryModel, AClassWithoutAKeyFieldStillTakesTheKey) {
    TRef<TQueryClass> jobs = MakeRef<TQueryClass>(QStringLiteral("Jobs"), QStringLiteral("Jobs"));
    AddField(*jobs, QStringLiteral("NAME"));
    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, jobs.get(), QString(), false);
    // The key is passed last to show that it is moved to the front of the values.
    q->Insert(std::vector<TParameterRec>{{"NAME", "n"}, {"ID", "K1"}});
    EXPECT_EQ(TableRows(*q), QStringList{"Jobs/: ID=K1, NAME=n"});
    EXPECT_EQ(q->Calls, QStringList{"InsertData"});
    // And reads it back, first.
    TQuerySelects all;
    // Although the class declares no such field, the key column is added to the select list ahead
    // of its own fields.
    SelectAll(all, jobs.get(), QStringLiteral("j_"), QStringLiteral("J_"));
    QStringList selected;
    for (const TQuerySelect& s : all)
        selected << s.FieldSource + u'.' + s.FieldName + QStringLiteral(" as ") + s.FieldAlias;
    EXPECT_EQ(selected, (QStringList{"j_Jobs.ID as J_ID", "j_Jobs.NAME as J_NAME"}));

    // A second query is needed because the first has already been executed.
    TRef<TRecordingQuery> refused =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, jobs.get(), QString(), false);
    EXPECT_TRUE(ErrorOf([&] {
                    refused->Insert(std::vector<TParameterRec>{{"ID", "K1"}, {"COLOR", "red"}});
                }).contains(QStringLiteral("Paramemter COLOR in Query.values(...)")));
    EXPECT_FALSE(refused->IsExecuted());
}

TEST_F(QueryModel, UnknownWriteValueStopsBeforeExecution) {
    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, Order.get(), QString(), false);
    EXPECT_EQ(ErrorOf([&] {
                  q->Insert(std::vector<TParameterRec>{{"NAME", "n"}, {"COLOR", "red"}});
              }),
              QStringLiteral(
                  "Invalid parameter! Paramemter COLOR in Query.values(...) does not exists in data class "
                  "Order passed to Query.update(...)"));
    // The values are handled in the order given, so NAME is already entered when COLOR is refused.
    // Document is listed without values because no key was passed.
    EXPECT_EQ(TableRows(*q), (QStringList{"Document/: ", "Order/: NAME=n"}));
    EXPECT_TRUE(q->Calls.isEmpty());
    EXPECT_FALSE(q->IsExecuted());

    // A table query writes the values as given into its table.
    TRef<TRecordingQuery> table = MakeRef<TRecordingQuery>(Session.get(), TStorageArray{},
                                                           QStringLiteral("T"), QStringLiteral("t"), false);
    // Without a class there is nothing to check names against, and values that differ only in
    // letter case are both kept, not merged.
    table->Update(std::vector<TParameterRec>{{"COLOR", "red"}, {"color", "blue"}});
    EXPECT_EQ(TableRows(*table), QStringList{"T/t: COLOR=red, color=blue"});
    EXPECT_EQ(ErrorOf([] {
                  TQuery().Insert(std::vector<TParameterRec>{{"A", 1}});
              }),
              QStringLiteral("Query.values(...) has no table to write to: the query has no FROM item"));
}

TEST_F(QueryModel, DeleteListsEveryFromItemLastFirst) {
    // The rights view becomes a FROM item too, so it shows up in the table list of the delete.
    Document->Secured = true;
    Order->Secured = true;
    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, Order.get(), QString(), true);
    q->Delete();
    // The reverse of the join order Document, Order, V_RIGHTS. It puts the derived table ahead of
    // the base table its rows extend.
    EXPECT_EQ(TableRows(*q), (QStringList{"V_RIGHTS/: ", "Order/: ", "Document/: "}));
    EXPECT_EQ(q->Calls, QStringList{"DeleteData"});
}

TEST_F(QueryModel, SQLsPreparesTheClassColumns) {
    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, Order.get(), QString(), false);
    q->SQLs();
    QStringList selected;
    for (int32_t i = 0; i < q->SelectFields()->Count(); ++i)
        selected << q->SelectFields()->Item(i)->Table() + u'.' + q->SelectFields()->Item(i)->Name();
    EXPECT_EQ(selected, (QStringList{"Document.ID", "Document.TITLE", "Order.NAME", "Order.CUSTOMER"}));
    // Each column in the table of the class that declares it; the key and the lookup's copies of the
    // displayed fields stay out.
    EXPECT_EQ(TableRows(*q), (QStringList{"Document/: TITLE=", "Order/: NAME=, CUSTOMER_NAME="}));
    // Two tables from the class line plus Customer, joined for the lookup.
    EXPECT_EQ(q->Froms()->Count(), 3);
    EXPECT_EQ(q->Calls, QStringList{"ReadSQLs"});
    // Reading the statements does not use up the query's single execution.
    EXPECT_FALSE(q->IsExecuted());

    EXPECT_EQ(ErrorOf([&] { TQuery(Session.get(), {}, QStringLiteral("T"), QString(), false).SQLs(); }),
              QStringLiteral("Query.SQLs can be called only on data class Query"));
}

// ---------------------------------------------------------------------------------------------
// Execution

TEST_F(QueryModel, ExecutionRunsOnceThroughTheTransactionsQuery) {
    TQuery model;
    // The plain model prepares the select and then fails at the reading step, which a subclass has
    // to provide. The field stays recorded and the query does not count as executed.
    EXPECT_EQ(ErrorOf([&] { model.Select(TStringDynArray{"a.NAME"}); }),
              QStringLiteral("TQuery.ReadDataMany is not implemented in TQuery"));
    EXPECT_EQ(model.SelectFields()->Count(), 1);
    EXPECT_FALSE(model.IsExecuted());
    EXPECT_EQ(ErrorOf([&] { model.Exists(); }), QStringLiteral("TQuery.Exists is not implemented in TQuery"));

    TRef<TRecordingQuery> q =
        MakeRef<TRecordingQuery>(Session.get(), TStorageArray{}, QStringLiteral("T"), QString(), false);
    // A refusal by the storage must not use up the one execution, so the same query can be run
    // again once Fail is cleared.
    q->Fail = true;
    EXPECT_EQ(ErrorOf([&] { q->Select(TStringDynArray{"NAME"}); }), QStringLiteral("storage refused"));
    EXPECT_FALSE(q->IsExecuted());
    q->Fail = false;
    q->SelectDistinct(TStringDynArray{"CODE"});
    EXPECT_TRUE(q->Distinct());
    const QString once = QStringLiteral(
        "A Query object can be executed only once. To execute it again you need to create a new Query");
    // After one success, all four operations are refused with the same message, whichever of them
    // ran first.
    for (const auto& again : std::vector<std::function<void()>>{
             [&] { q->Select(TStringDynArray{"NAME"}); }, [&] { q->Insert(std::vector<TParameterRec>{}); },
             [&] { q->Update(nullptr); }, [&] { q->Delete(); }})
        EXPECT_EQ(ErrorOf(again), once);
    // NAME from the refused attempt and CODE from the successful one. The repeated Select was
    // stopped before it could add a third field.
    EXPECT_EQ(q->SelectFields()->Count(), 2);
    EXPECT_EQ(q->Calls, (QStringList{"ReadDataMany", "ReadDataMany"}));
    // Direct calls are the override's own business.
    q->ReadDataMany();
    EXPECT_EQ(q->Calls.size(), 3);
}

// ---------------------------------------------------------------------------------------------
// Text form

TEST_F(QueryModel, TextLeavesOutTheUnderscoresAndWhatIsEmpty) {
    TQuery q(Session.get(), {}, QStringLiteral("T"), QStringLiteral("t"), false);
    // An alias equal to the field name is left out of the text. "code" differs from CODE in letter
    // case, so it is written.
    q.PrepareSelect(TStringDynArray{"t.NAME as NAME", "t.CODE as code", "t.X"});
    const QString text = q.ToString();
    EXPECT_EQ(
        text,
        QStringLiteral(R"({"fields":[{"table":"t","name":"NAME"},{"table":"t","name":"CODE","alias":"code"},)"
                       R"({"table":"t","name":"X"}],"from":[{"table":"T","alias":"t"}],)"
                       R"("security":false})"));
    // Parts without content get no member at all, while "security" is written even when false.
    for (const char* absent : {"where", "order", "group", "having", "__"})
        EXPECT_FALSE(text.contains(QLatin1String(absent))) << absent;
    // The two roots differ here even when both are empty. In the round trip below, having is
    // written as an object with an "items" member.
    EXPECT_FALSE(q.HavingRoot()->_IsSimpleList());
    EXPECT_TRUE(q.WhereRoot()->_IsSimpleList());
}

TEST_F(QueryModel, TextRoundTripKeepsBracketsExistsAndTheRest) {
    // The subquery has security on and the outer query has it off, so the test can tell that each
    // keeps its own setting.
    TRef<TQuery> sub =
        MakeRef<TQuery>(Session.get(), TStorageArray{}, QStringLiteral("L"), QStringLiteral("l"), true);
    // The flag marks "t.ID" as a field name and not as a string to compare with. It has to survive
    // the round trip, since the value alone does not show the difference.
    sub->Where(QStringLiteral("l.OWNER"), coEqual, QStringLiteral("t.ID"), TConditionValue::FlagBit::Field);
    TQuery q(Session.get(), {}, QStringLiteral("T"), QStringLiteral("t"), false);
    q.Join(QStringLiteral("U"), QStringLiteral("u"), QStringLiteral("left outer join"))
        ->On(QStringLiteral("t.ID"), QStringLiteral("u.ID"))
        ->OrNotOn(QStringLiteral("t.X"), QStringLiteral("u.X"));
    q.Where(QStringLiteral("t.A"), coEqual, 1)
        ->And()
        ->OpenBracket(QStringLiteral("t.B"), coIn, TVarUtils::StringArrayToVariantArray({"x", "y"}),
                      TConditionValue::FlagBit::CaseInsensitive)
        ->Or()
        ->WhereExists(sub.get())
        ->CloseBracket();
    q.OrderBy(QStringLiteral("t.A"), QStringLiteral("desc"))
        ->GroupBy(QStringLiteral("t.A"))
        ->Limit(5)
        ->Offset(10);
    q.Having(QStringLiteral("COUNT(*)"), coGreaterThan, 2);
    TQuerySelect counted = Select(nullptr, QStringLiteral("t"), QStringLiteral("ID"), QStringLiteral("N"), {},
                                  QStringLiteral("COUNT"));
    q.PrepareSelect(TQuerySelects{counted});
    q.TableList()->GetOrAdd(QStringLiteral("T"), QString())->AddValue(QStringLiteral("A"), 1, false);
    q.Sql()->SetSelect(QStringLiteral("select 1"));
    const QString text = q.ToString();

    // Starts from an empty query, so whatever it holds afterwards came from the text.
    TRef<TQuery> back = MakeRef<TQuery>();
    back->FromString(text, TStorageArray{});
    // Writing the text again covers every member that is written. The checks after it look at the
    // rebuilt objects themselves.
    EXPECT_EQ(back->ToString(), text);
    EXPECT_EQ(FromRows(*back), FromRows(q));
    EXPECT_EQ(TreeText(back->Where().get()),
              QStringLiteral("t.A equal 1 and (t.B in [x,y] or exists{l.OWNER equal t.ID})"));
    // The tree text shows neither the case flag nor the type of the value, so they are checked on
    // the node.
    TQueryWhere* bracket = back->WhereRoot()->Item(1);
    EXPECT_TRUE(bracket->Item(0)->IsValueCaseInsensitive());
    EXPECT_EQ(bracket->Item(0)->Value().GetElement(1).AsString(), QStringLiteral("y"));
    TQuery* rebuilt = bracket->Item(1)->ExistsQuery();
    // The lines below use the pointer, so the test has to stop here if the subquery was not
    // rebuilt.
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->OuterQuery(), back.get());
    EXPECT_TRUE(rebuilt->Security());
    EXPECT_TRUE(rebuilt->WhereRoot()->Item(0)->IsValueFieldName());
    // The equal operator is not written to the text, as the last check of this test shows, so
    // reading must put it back as the default.
    EXPECT_EQ(rebuilt->WhereRoot()->Item(0)->Condition(), coEqual);
    EXPECT_EQ(back->HavingRoot()->Item(0)->Condition(), coGreaterThan);
    EXPECT_EQ(back->SelectFields()->Item(0)->Aggregate(), QStringLiteral("COUNT"));
    EXPECT_EQ(back->Limit(), 5);
    EXPECT_EQ(back->Offset(), 10);
    EXPECT_FALSE(back->Security());
    EXPECT_EQ(back->Sql()->GetSelect(), QStringLiteral("select 1"));
    // The queries were built on table names, so no root class comes back.
    EXPECT_FALSE(back->RootDataClass());
    EXPECT_TRUE(text.contains(QLatin1String(R"("items":[)")));
    EXPECT_TRUE(text.contains(QLatin1String(R"("having":{"items":[)")));
    EXPECT_FALSE(text.contains(QLatin1String(R"("condition":"equal")")));
}

TEST_F(QueryModel, TextWithAnUnknownWordIsRefused) {
    TQuery q(Session.get(), {}, QStringLiteral("T"), QStringLiteral("t"), false);
    q.Join(QStringLiteral("U"), QString(), QStringLiteral("inner join"))
        ->On(QStringLiteral("t.ID"), QStringLiteral("U.ID"));
    q.Where(QStringLiteral("A"), coGreaterThan, 1)->OrNot()->Where(QStringLiteral("B"), coEqual, 2);
    q.OrderBy(QStringLiteral("A"), QStringLiteral("asc"));
    q.PrepareSelect(TQuerySelects{Select(nullptr, {}, QStringLiteral("A"), {}, {}, QStringLiteral("SUM"))});
    // Holds one of each word under test: a bind, a join type, a sort direction, an aggregate and
    // an operator. Each case below spoils exactly one of them.
    const QString good = q.ToString();
    // Each replacement still contains the valid word. It is refused because the member is compared
    // as a whole with the known words, not searched for them.
    const struct {
        const char* from;
        const char* to;
        const char* message;
    } cases[] = {
        {R"("bind":"or not")", R"("bind":"or 1=1 or")",
         "Invalid query text: 'or 1=1 or' is not a valid bind"},
        {R"("joinType":"inner join")", R"("joinType":"inner join X on 1=1 inner join")",
         "Invalid query text: 'inner join X on 1=1 inner join' is not a valid join type"},
        {R"("sort":"asc")", R"("sort":"asc; drop table T")",
         "Invalid query text: 'asc; drop table T' is not a valid sort direction"},
        {R"("aggr":"SUM")", R"("aggr":"SUM(1)+SUM")",
         "Invalid query text: 'SUM(1)+SUM' is not a valid aggregate"},
        {R"("condition":"greater than")", R"("condition":"greater than or so")",
         "Invalid query text: 'greater than or so' is not a valid condition operator"},
    };
    for (const auto& c : cases) {
        QString bad = good;
        // Without this check a change in the text format would make the replacement do nothing,
        // and the case would no longer test the word.
        ASSERT_TRUE(bad.contains(QLatin1String(c.from))) << c.from;
        bad.replace(QLatin1String(c.from), QLatin1String(c.to));
        // Starts with a table of its own, so the last check can show that a refused text leaves
        // the query as it was.
        TQuery target(Session.get(), {}, QStringLiteral("KEEP"), QString(), false);
        EXPECT_EQ(ErrorOf([&] { target.FromString(bad, {}); }), QString::fromLatin1(c.message));
        EXPECT_EQ(target.Froms()->Get(0)->Table(), QStringLiteral("KEEP"));
    }
    // The words are taken in any letter case and stored in their own spelling.
    QString upper = good;
    upper.replace(QLatin1String(R"("bind":"or not")"), QLatin1String(R"("bind":"OR NOT")"));
    TQuery read;
    read.FromString(upper, {});
    EXPECT_EQ(read.WhereRoot()->Item(1)->Bind(), QStringLiteral("or not"));
    // The upper-case bind was stored in its usual spelling, so writing it again gives the original
    // text.
    EXPECT_EQ(read.ToString(), good);
}

TEST_F(QueryModel, TextWithAMemberOfTheWrongKindIsRefused) {
    TQuery q(Session.get(), {}, QStringLiteral("KEEP"), QString(), false);
    q.Where(QStringLiteral("A"), coEqual, 1);
    q.PrepareSelect(TStringDynArray{"A"});
    // Taken before the loop and compared after each refusal. The same query goes through all the
    // texts, so a partial change by one of them would be seen.
    const QString before = q.ToString();
    // The last text has a valid "from" ahead of the bad "fields". The unchanged query shows that
    // valid parts are not applied before the rest has been read.
    for (const char* text : {R"({"where":{"x":1}})", R"({"where":5})", R"({"from":5})", R"({"fields":"x"})",
                             R"({"from":[{"table":"T"}],"fields":[{"name":[]}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(ErrorOf([&] { q.FromString(QString::fromUtf8(text), {}); })
                        .startsWith(QStringLiteral("Invalid JSON text")));
        EXPECT_EQ(q.ToString(), before);
    }
}

TEST_F(QueryModel, WhereNodeCanKeepItsQueryAlive) {
    // Declared outside the block so that it outlives the test's own reference to the query.
    TRef<TQueryWhere> where;
    {
        TRef<TQuery> q =
            MakeRef<TQuery>(Session.get(), TStorageArray{}, QStringLiteral("T"), QString(), false);
        q->Where(QStringLiteral("A"), coEqual, 1);
        where = q->WhereRoot();
        where->TakeQueryOwnership();
        where->TakeQueryOwnership();
        // Ownership was requested twice on the lines above. The second request must leave the node
        // an owner just as the first did.
        EXPECT_TRUE(where->IsQueryOwner());
    }
    // The query lives as long as its where node.
    EXPECT_EQ(where->Query()->Froms()->Get(0)->Table(), QStringLiteral("T"));
    // The condition is still there and is written once, so the query kept its content after the
    // block ended.
    EXPECT_EQ(where->Query()->ToString().count(QLatin1String("\"field\":\"A\"")), 1);
    where = nullptr;
}
