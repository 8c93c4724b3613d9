// The query classes of the script API on the real engine over the recording session: the texts the
// chains build, having by argument kind, delete's refusals and its run, the joins' names, the
// parameters, the items' constructors and refusals, and the declarations developer mode writes.
#include "Client/tests/ScriptTestSupport.h"
#include "Client/script/Script.Queries.h"

#include "Common/Common.Filtering.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Summary.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // The lambda runs once during static initialisation. Copying a into b uses the shared
    // pointer's copy constructor and w adds the weak one, so both templates get instantiated in
    // this file; returning the count, 2 here, keeps the objects in use.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace ScriptTests;
using Queries = ScriptFixture;

// A member of the query's structure (its text is JSON), compact.
QString PartOf(TQuery* AQuery, const char* AMember) {
    // A null query gives a text that no expected JSON matches, so the comparison fails with a
    // readable value instead of dereferencing null.
    if (!AQuery) return QStringLiteral("(none)");
    // QJsonObject keeps its keys sorted, so expected texts must list members alphabetically
    // ("bind", "field", "table", "value"), whatever order the query wrote them in. Text that does
    // not parse yields an empty object here.
    const QJsonObject object = QJsonDocument::fromJson(AQuery->ToString().toUtf8()).object();
    // A missing member comes back as an undefined value, which is not an array, so the result is
    // "{}". A plain string or number member reads as "{}" too; only arrays and objects can be told
    // apart with this helper.
    const QJsonValue value = object.value(QLatin1String(AMember));
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

TEST_F(Queries, TheQueryIsNotMadeByScriptsAndItsChainWordsYieldTheSameQuery) {
    // The class is visible to scripts as __query, but its constructor throws; queries come from a
    // data class instead, as in the chains below.
    EXPECT_EQ(Failure(QStringLiteral("new __query()")),
              QStringLiteral("Cannot create Query object on its own. Use SomeClass.query() or SomeClass.select() "
                             "method instead."));
    // Strict equality shows that or, openBracket and where all return the same object. A script
    // that keeps q and goes on chaining from r is therefore changing q as well.
    EXPECT_EQ(Eval(QStringLiteral("const q = Contact.dataClass.where(Contact.name, WhereOperator.Equal, 'Ann');"
                                  "const r = q.or.where(Contact.amount, WhereOperator.Greater, 3);"
                                  "String(q === r && q.or === q && q.openBracket === q)")),
              QStringLiteral("true"));
    TQuery* query = Host<TQuery>(QStringLiteral("Contact.dataClass.where(Contact.name, WhereOperator.Equal, 'Ann')"
                                                ".or.where(Contact.amount, WhereOperator.Greater, 3)"));
    // The assertion ends the test here, because the next check dereferences the pointer.
    ASSERT_NE(query, nullptr);
    // One condition list: the second condition joined by "or".
    EXPECT_EQ(query->WhereRoot()->Count(), 2);
    // The joining word is stored on the condition it precedes: the first entry has no "bind", the
    // second carries "or". The value keeps its script type, so 'Ann' is quoted and 3 is not.
    EXPECT_EQ(PartOf(query, "where"),
              QStringLiteral("[{\"field\":\"NAME\",\"table\":\"CONTACT\",\"value\":\"Ann\"},{\"bind\":\"or\","
                             "\"field\":\"AMOUNT\",\"table\":\"CONTACT\",\"value\":3}]"));
    EXPECT_EQ(Eval(QStringLiteral("JSON.stringify(Contact.dataClass.query().parameters)")), QStringLiteral("[]"));
}

TEST_F(Queries, HavingTakesTextsFieldsAndQueryParametersByKind) {
    struct TCase {
        const char* Chain;
        const char* Having;
    };
    // The raw strings need the j delimiter: the text SUM(AMOUNT) is followed by a quote, and that
    // bracket and quote would end an undelimited raw string early.
    const TCase cases[] = {
        // A text field stays as it is, without flags; case_ins adds CaseInsensitive.
        {"having('SUM(AMOUNT)', WhereOperator.Greater, 10)", R"j({"items":[{"field":"SUM(AMOUNT)","value":10}]})j"},
        {"having('NAME', WhereOperator.Equal, 'ann', true)",
         R"j({"items":[{"field":"NAME","flags":"[CaseInsensitive]","value":"ann"}]})j"},
        // A field as value: its column reference, compared as a column.
        {"having(Contact.amount, WhereOperator.Greater, Contact.amount)",
         R"j({"items":[{"field":"AMOUNT","flags":"[Field]","table":"CONTACT","value":"CONTACT.AMOUNT"}]})j"},
    };
    for (const TCase& c : cases) {
        // Each row builds a new query, so its having list holds just the one item expected; a
        // shared query would collect items from row to row.
        TQuery* query = Host<TQuery>(QStringLiteral("Contact.dataClass.query().") + QLatin1String(c.Chain));
        EXPECT_EQ(PartOf(query, "having"), QLatin1String(c.Having)) << c.Chain;
    }
    // The kind of the first argument decides whether a QueryParameter is accepted as value: with a
    // text field it is refused, with a field object, as in the next check, it is taken.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.query().having('NAME', WhereOperator.Equal, "
                                     "new QueryParameter('NAME', 'x'))")),
              QStringLiteral("QueryParameter is valid as Value parameter cannot be used with textual field! "
                             "Select.having(field, operator, value, caseInsensitive) can be called with value "
                             "parameter as text or record!"));
    // The parameter is built from a name and a value only, so the operator read back from it is
    // the one passed to having. The query lists the script's own object, not a copy, hence the
    // identity check.
    EXPECT_EQ(Eval(QStringLiteral("const p = new QueryParameter('NAME', 'x');"
                                  "const q = Contact.dataClass.query().having(Contact.name, WhereOperator.Like, p);"
                                  "q.parameters.length + ' ' + (q.parameters[0] === p) + ' ' + p.operator")),
              QStringLiteral("1 true %1").arg(int32_t(coLike)));
    // A number is neither text nor a field object. The comparison is exact, so the double space
    // before the closing bracket of the message counts.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.query().having(5, WhereOperator.Equal, 1)")),
              QStringLiteral("Invalid field parameter! Select.Having( field, operator, value, caseInsensitive = false  "
                             ") can be called with the field parameter as data class field object!"));
    // A sub-query with nothing but a condition is accepted. Only the word "exists" is looked for
    // in the resulting text, not the structure around it.
    TQuery* exists = Host<TQuery>(QStringLiteral(
        "Contact.dataClass.whereExists(Country.dataClass.where(Country.name, WhereOperator.Equal, 'Austria'))"));
    ASSERT_NE(exists, nullptr);
    EXPECT_TRUE(exists->ToString().contains(QLatin1String("exists"))) << exists->ToString().toStdString();
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.whereExists(5)")),
              QStringLiteral("Invalid WhereExists() parameter! Select.WhereExists( sub-query ) must be called with "
                             "another query as parameter. NOTE: sub-query does not have Select, Delete or update "
                             "clause!"));
}

TEST_F(Queries, DeleteNeedsAConditionOrALimitAndNoJoin) {
    // The join is refused first, whatever else the query lacks.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.__join(Country.dataClass).delete()")),
              QStringLiteral("Cannot call Delete() on query with data classes joins."));
    // An empty query would address every row of the class, so delete needs at least one condition
    // or a limit.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.query().delete()")),
              QStringLiteral("Delete() is not allowed on queries without condition or limit!"));
    // Neither refused call reached the session; the counts below rely on starting from zero.
    EXPECT_TRUE(server->Journal.Updates.isEmpty());
    // An empty failure text means that the script ran through without an error.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.limit(10).delete()")), QString());
    // This must stop the test on a mismatch, since last() may not be called on an empty list.
    ASSERT_EQ(server->Journal.Updates.size(), 1);
    EXPECT_TRUE(server->Journal.Updates.last().startsWith(QLatin1String("delete"))) << server->Journal.Updates.last().toStdString();
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.where(Contact.name, WhereOperator.Equal, 'Ann').delete()")),
              QString());
    // One update came from the limit chain and one from the condition chain, so either of the two
    // is enough on its own.
    EXPECT_EQ(server->Journal.Updates.size(), 2);
}

TEST_F(Queries, DeleteWithoutTheDeleteRightIsRefusedAndDeletesNothing) {
    // A user who is not an administrator and whom the class's access list does not name.
    Session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("bob")));
    // The same chain succeeds in the test above, so the refusal here comes from the replaced user
    // and not from the shape of the query.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.limit(10).delete()")),
              QStringLiteral("You do not have 'Delete Contact' right granted on Contact"));
    EXPECT_TRUE(server->Journal.Updates.isEmpty());
}

TEST_F(Queries, JoinsNameTheAliasOrTheScriptNameAndRefuseTheRootWithoutAlias) {
    // The query already starts from Contact, so a second Contact without an alias is refused; the
    // next query shows the same join accepted under an alias.
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.__join(Contact.dataClass)")),
              QStringLiteral("Invalid join parameter! When joining the same data class multiple times you must use "
                             "alias!\r\nFor example: MyClass.join( MyClass.as('MyAlias') ).on( MyClass.field1, "
                             "MyClass.as('MyAlias').field2 )"));
    // The script's alias is put before the table name: 'A' on CONTACT becomes A_CONTACT. The root
    // entry has neither alias nor join type.
    TQuery* aliased = Host<TQuery>(QStringLiteral("Contact.dataClass.query().__joinLeft(Contact.dataClass.as('A'))"));
    ASSERT_NE(aliased, nullptr);
    EXPECT_EQ(PartOf(aliased, "from"),
              QStringLiteral(R"j([{"table":"CONTACT"},{"alias":"A_CONTACT","joinType":"left outer join","table":"CONTACT"}])j"));
    TQuery* other = Host<TQuery>(QStringLiteral("Contact.dataClass.__join(Country.dataClass)"));
    ASSERT_NE(other, nullptr);
    // Without alias the class joins under the name its field objects' column references use.
    EXPECT_EQ(PartOf(other, "from"),
              QStringLiteral(R"j([{"table":"CONTACT"},{"alias":"COUNTRY_COUNTRY","joinType":"inner join","table":"COUNTRY"}])j"));
}

TEST_F(Queries, ItemsFromTextsFieldsItemsAndDictionaries) {
    // The direction is left out, so "asc" is the default.
    EXPECT_EQ(Eval(QStringLiteral("const s = new Sorting('name'); s.field + '|' + s.sorting")), QStringLiteral("name|asc"));
    auto* sorting = Host<TSortingItem>(QStringLiteral("new Sorting('name')"));
    ASSERT_NE(sorting, nullptr);
    // A plain text names no class, so the item's data class stays empty; only a field object can
    // supply one.
    EXPECT_EQ(sorting->GetDataClass(), QString());
    auto* counted = Host<TSortingItem>(QStringLiteral("new Sorting(Contact.country.name, 'desc')"));
    ASSERT_NE(counted, nullptr);
    // For a field reached through a reference, the item keeps the class the path starts from,
    // CONTACT, and folds the path into one field name, COUNTRY_NAME.
    EXPECT_EQ(counted->GetDataClass() + u'|' + counted->GetField() + u'|' + counted->GetSort(),
              QStringLiteral("CONTACT|COUNTRY_NAME|desc"));
    // Kind and position default to sum and footer. The text ends in a bar because format is empty.
    EXPECT_EQ(Eval(QStringLiteral("const m = new Summary(Contact.amount); [m.field, m.kind, m.position, m.format].join('|')")),
              QStringLiteral("AMOUNT|sum|footer|"));
    EXPECT_EQ(Eval(QStringLiteral("new Grouping(Contact.name).field")), QStringLiteral("NAME"));
    // An item handed back is that item.
    Value(QStringLiteral("globalThis.kept = new Sorting('name', 'desc')"));
    auto* kept = Host<TSortingItem>(QStringLiteral("kept"));
    // Pointers are compared, so a copy with equal contents would fail. Holding the item in
    // globalThis lets separate script calls reach the same object.
    EXPECT_EQ(Host<TSortingItem>(QStringLiteral("new Sorting(kept)")), kept);
    // The dictionary and the positional form must give equal items. One arg() call fills both %1
    // places; the percent sign in A% has no digit after it and stays as it is.
    EXPECT_EQ(Eval(QStringLiteral("const a = new Filter({field: 'NAME', operator: WhereOperator.Like, value: 'A%'});"
                                  "const b = new Filter('NAME', WhereOperator.Like, 'A%');"
                                  "JSON.stringify([a.field, a.operator, a.value]) + '=' + "
                                  "JSON.stringify([b.field, b.operator, b.value])")),
              QStringLiteral("[\"NAME\",%1,\"A%\"]=[\"NAME\",%1,\"A%\"]").arg(int32_t(coLike)));
    EXPECT_EQ(Eval(QStringLiteral("new Filter(Contact.amount, WhereOperator.Equal, 1).field")), QStringLiteral("AMOUNT"));

    struct TRefusal {
        const char* Code;
        const char* Text;
    };
    const TRefusal refusals[] = {
        {"new Sorting(5)",
         "Invalid ...field parameter! Sort( field, sorting ) can be called with field as data class field object or "
         "name string!"},
        {"new Grouping(5)",
         "Invalid ...field parameter! group( field ) can be called with field as data class field object or name "
         "string!"},
        {"new Summary(5)",
         "Invalid field parameter! Summary( field, kind, position ) can be called with field as data class field "
         "object or name string!"},
        {"new Filter(5)",
         "new Filter(field, operator, value) is called with unsupported \"field\" value. Use data class field object "
         "or field name for \"field\" parameter."},
    };
    // The code is printed on a mismatch, as the loop would otherwise not show which row failed.
    for (const TRefusal& r : refusals)
        EXPECT_EQ(Failure(QLatin1String(r.Code)), QLatin1String(r.Text)) << r.Code;
}

TEST_F(Queries, ParametersKeepANameAndACopyOfTheValue) {
    // Both properties are writable after construction, and value may change its type, here from
    // the number 5 to a text.
    EXPECT_EQ(Eval(QStringLiteral("const p = new Parameter('n', 5); p.name = 'm'; p.value = 'v'; p.name + p.value")),
              QStringLiteral("mv"));
}

// Developer-mode declarations as the registration pass writes them: the query's interface header,
// the fixed blocks with CR LF and an empty line after each; outside developer mode no file.
struct QueryDeclarations : ScriptEngineTests::ScriptEngineFixture {
    // The flag is set in the constructor, so it is in place before the test body starts the engine
    // and the declarations are written.
    QueryDeclarations() { DeveloperMode = true; }
};

TEST_F(Queries, NoDeclarationsOutsideDeveloperMode) {
    EXPECT_FALSE(QFileInfo::exists(DeclarationFile()));
}

TEST_F(QueryDeclarations, DeveloperModeWritesTheBlocksExactly) {
    StartEngine();
    const QString text = QString::fromUtf8(ReadBytes(DeclarationFile()));
    // This text stops after the closing brace's line; the two texts below also include the empty
    // line that follows a block.
    const QString parameter = QStringLiteral("declare interface ParameterIntf {\r\n  name?: string;\r\n  value?: any;\r\n}\r\n");
    EXPECT_TRUE(text.contains(parameter)) << text.toStdString();
    // The run of blanks after "WhereOperator;" is part of the text written, so an editor that
    // trims it breaks the match.
    const QString queryParameter = QStringLiteral(
        "declare interface QueryParameterIntf {\r\n  name?: string | __field | __class;\r\n"
        "  operator?: WhereOperator;            \r\n  value?: any;\r\n"
        "  values?: AttributeValueArray | any[] | ((p: QueryParameter)=> (AttributeValueArray | any[]))\r\n}\r\n\r\n");
    EXPECT_TRUE(text.contains(queryParameter));
    const QString filter = QStringLiteral("declare interface FilterIntf {\r\n  field?: string | __field | __class;\r\n"
                                          "  operator?: WhereOperator;\r\n  value?: any;\r\n}\r\n\r\n");
    EXPECT_TRUE(text.contains(filter));
    // The fixed blocks in their order, the parameter's first.
    EXPECT_LT(text.indexOf(parameter), text.indexOf(queryParameter));
    // indexOf gives -1 for a missing block, which could satisfy an order check by itself; the
    // contains checks above report that case.
    EXPECT_LT(text.indexOf(queryParameter), text.indexOf(filter));
    const qsizetype head = text.indexOf(QLatin1String("declare interface __Query<Ts> {"));
    ASSERT_GE(head, 0);
    // The cut runs from the header to the first closing brace at the start of a line, so the
    // searches below cannot hit another interface's members.
    const QString query = text.mid(head, text.indexOf(QLatin1String("\n}"), head) - head);
    // Properties before functions, the joins under their script-side names.
    EXPECT_LT(query.indexOf(QLatin1String("readonly parameters: QueryParameter[]")),
              query.indexOf(QLatin1String("where( field")));
    // The chains above call this function as __joinLeft, while the declaration offers it as
    // joinLeft.
    EXPECT_TRUE(query.contains(QLatin1String("  joinLeft( dataClass: any /*__class*/  ): __Query<Ts>;")));
    EXPECT_TRUE(query.contains(QLatin1String("having( field: string | __field, op: WhereOperator, value?: any, "
                                             "case_ins?: boolean | false ): __QueryHaving<Ts>;")));
}

} // namespace
