// The data-class and field classes of the script API on the real engine over the recording
// session: a class's metadata and flags, a fresh query per member, the field objects' names, types
// and lists, the constructors' refusals and the schema, at once and on the next turn.
#include "Client/tests/ScriptTestSupport.h"
#include "Client/script/Script.DataClasses.h"


namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace ScriptTests;
using DataClasses = ScriptFixture;

TEST(ScriptFieldTypes, TheDataTypesMapOntoTheScriptNumbering) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 0},  {1, 1},  {2, 2},   {3, 2},   {4, 7},   {6, 7},
                                                 {8, 7},  {9, 9},  {11, 11}, {12, 13}, {13, 13}, {14, 14},
                                                 {20, 20}, {21, 0}, {40, 0}};
    for (const auto& [type, script] : cases) EXPECT_EQ(ScriptDataClasses::ScriptFieldType(type), script) << type;
}

TEST_F(DataClasses, AClassGivesItsNamesFlagsAndNoIconOrParent) {
    EXPECT_EQ(Eval(QStringLiteral("const c = Contact.dataClass; [c.classId, c.className, c.classDatabaseName, "
                                  "JSON.stringify(c.classAlias), c.classLabel, JSON.stringify(c.classIcon), "
                                  "String(c.classParent)].join('|')")),
              SContactID + QStringLiteral("|Contact|CONTACT|\"\"|Contact|\"\"|undefined"));
    // Files and details set, the other flags clear; hasFiles and isDocumentClass agree.
    EXPECT_EQ(Eval(QStringLiteral("const c = Contact.dataClass; ['isDocumentClass', 'hasFiles', 'hasDetails', "
                                  "'isCustomClass', 'isMemoryClass', 'hasSecurity', 'hasRecordIntegrity', "
                                  "'hasFileIntegrity', 'logsChanges'].map(n => c[n] ? 1 : 0).join('')")),
              QStringLiteral("111000000"));
    EXPECT_EQ(Eval(QStringLiteral("String(Country.dataClass.hasFiles === Country.dataClass.isDocumentClass)")),
              QStringLiteral("true"));
    EXPECT_EQ(Eval(QStringLiteral("Contact.dataClass.as('A').classAlias")), QStringLiteral("A"));
    // The rights of the class's own record: what it offers, and no access list.
    EXPECT_EQ(Eval(QStringLiteral("const c = Contact.dataClass; c.rights.length + ' ' + (c.availableRights[0] instanceof Right)")),
              QStringLiteral("0 true"));
    EXPECT_EQ(Failure(QStringLiteral("new __class('NOPE', 'Nope', '')")),
              QStringLiteral("Cannot create NOPE record object because Data Class cannot be found. Data Class index "
                             "is incorect. Please, check JavaScript generation.!"));
}

TEST_F(DataClasses, EveryQueryMemberStartsAFreshQuery) {
    EXPECT_EQ(Eval(QStringLiteral("const c = Contact.dataClass;"
                                  "const a = c.where(Contact.name, WhereOperator.Equal, 'A');"
                                  "const b = c.where(Contact.name, WhereOperator.Equal, 'B');"
                                  "[a !== b, c.not !== c.not, c.openBracket !== c.query(), c.limit(1) !== c.limit(1)]"
                                  ".join(',')")),
              QStringLiteral("true,true,true,true"));
    TQuery* first = Host<TQuery>(QStringLiteral("Contact.dataClass.where(Contact.name, WhereOperator.Equal, 'A')"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->WhereRoot()->Count(), 1);
    // Each query takes a new transaction of the session outside a scope, and the scope's inside one.
    server->Acquired = 0;
    Value(QStringLiteral("Contact.dataClass.query()"));
    EXPECT_EQ(server->Acquired, 1);
    Session->fScopeTransaction = server->AcquireTransaction();
    server->Acquired = 0;
    Value(QStringLiteral("Contact.dataClass.query()"));
    EXPECT_EQ(server->Acquired, 0);
    Session->fScopeTransaction = nullptr;
    // A select runs a query of the class, its lookups joined.
    Answer({QStringLiteral("ID"), QStringLiteral("NAME")}, {{QStringLiteral("r1"), QStringLiteral("Ann")}});
    EXPECT_EQ(Eval(QStringLiteral("String(Contact.dataClass.select().length)")), QStringLiteral("1"));
    EXPECT_TRUE(LastQuery().contains(QLatin1String(
        "\"from\":[{\"table\":\"CONTACT\"},{\"table\":\"COUNTRY\",\"alias\":\"CONTACT_COUNTRY_COUNTRY\",\"joinType\":\"left outer join\"")))
        << LastQuery().toStdString();
}

TEST_F(DataClasses, FieldObjectsGiveNamesTypesAndLists) {
    EXPECT_EQ(Eval(QStringLiteral("const f = Contact.name; [f.fieldName, f.fieldFullName, f.fieldDatabaseName, "
                                  "f.fieldLabel, f.fieldHint, f.fieldType, f.fieldSize, f.fieldIndex, f.fieldSource, "
                                  "JSON.stringify(f.fieldAlias), String(f.fieldParent), f.fieldVisibility.join('+'), "
                                  "f.isOptional, f.isLookup, f.COUNT.fieldName].join('|')")),
              QStringLiteral("name|name|NAME|Name|Full name|13|64|0|CONTACT|\"\"|undefined|search+attribute|true|false|"
                             "name"));
    EXPECT_EQ(Eval(QStringLiteral("[Contact.amount.fieldType, Contact.amount.isOptional, "
                                  "Contact.amount.fieldSupportedWhereOperators.length > 0, "
                                  "Contact.amount.fieldSupportedWhereOperators.every((v, i, a) => !i || a[i - 1] < v)]"
                                  ".join('|')")),
              QStringLiteral("2|false|true|true"));
    // Through a lookup: the parent's full name, then the field's.
    EXPECT_EQ(Eval(QStringLiteral("const f = Contact.country.name; f.fieldFullName + '|' + f.fieldParent.fieldName + "
                                  "'|' + Contact.country.isLookup + '|' + Contact.country.lookupKeyField + '|' + "
                                  "Contact.country.lookupFields.length")),
              QStringLiteral("country.name|country|true|ID|1"));
    // Index -1: a field object without definition.
    EXPECT_EQ(Eval(QStringLiteral("const f = new __field(Contact.dataClass, -1, 'CONTACT', '*', 'all');"
                                  "[f.fieldType, f.fieldSize, JSON.stringify(f.fieldLabel), JSON.stringify(f.fieldHint), "
                                  "f.isLookup, f.isCalculated, f.isOptional, f.fieldVisibility.length, "
                                  "f.fieldSupportedWhereOperators.length].join('|')")),
              QStringLiteral("0|0|\"\"|\"\"|false|false|false|0|0"));
    const int32_t count = contact->GetNormalizedFields()->Count();
    EXPECT_EQ(Failure(QStringLiteral("new __field(Contact.dataClass, %1, 'CONTACT', 'X', 'x')").arg(count)),
              QStringLiteral("Cannot find data class field at position %1 in the data class Contact. Check data class "
                             "JavaScript generation.!")
                  .arg(count));
    // A parent lookup not by reference: the field, the parent and the name to try.
    EXPECT_EQ(Failure(QStringLiteral("Contact.home.name")),
              QStringLiteral("Cannot use field home.NAME because home is not-by-reference lookup field. Try using "
                             "homeNAME if exists.!"));
}

TEST_F(DataClasses, TheSchemaComesAtOnceAndOnTheNextTurn) {
    EXPECT_EQ(Failure(QStringLiteral("Contact.dataClass.schema()")), QString());
    EXPECT_EQ(LastQuery(), QStringLiteral("schema CONTACT"));
    server->Journal.Texts.clear();
    Eval(QStringLiteral("globalThis.settled = ''; Contact.dataClass.schemaAsync().then(s => settled = 'resolved', "
                        "e => settled = e.message); ''"));
    // Nothing before the main thread's next turn.
    EXPECT_TRUE(server->Journal.Texts.isEmpty());
    EXPECT_EQ(Settled(QStringLiteral("settled")), QStringLiteral("resolved"));
    EXPECT_EQ(LastQuery(), QStringLiteral("schema CONTACT"));
}

} // namespace
