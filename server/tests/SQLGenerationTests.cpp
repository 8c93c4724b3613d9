// The SQL of query objects: the shared clauses, the data statements with their parameter lists,
// the alias table, and the refusal of names that are not identifiers. A syntax record of the
// test's own stands for the dialect; the fake driver shows that refused statements reach no library.
#include "server/tests/DriverTestSupport.h"

#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"
#include "server/storage/Server.Storage.DataDriver.Statements.h"
#include "Common/tests/TestDataClasses.h"

#include <initializer_list>

namespace {

using Flags = TConditionValue::Flags;
using FlagBit = TConditionValue::FlagBit;

// Builds the array value that an "in" condition takes. The elements are variants, so numbers and
// strings go through the same helper, at indexes from 0 in the order written.
TVariant Vector(std::initializer_list<TVariant> items) {
    TVariant array = VarCreateVector(varVariant, int32_t(items.size()));
    int32_t i = 0;
    for (const TVariant& item : items)
        array.PutElement(i++, item);
    return array;
}

// A dialect of the test's own: limits on both sides, pattern templates, merge when asked.
struct TTestSyntax {
    // The first flag chooses where limits are written: for a limit of 5 and an offset of 10,
    // "first 5 skip 10" right after "select", or "limit 5" and "offset 10" on lines at the end.
    explicit TTestSyntax(bool selectSide = true, bool merge = false) {
        if (selectSide) {
            Syntax.SelectLimit = u"first %d";
            Syntax.SelectOffset = u"skip %d";
        } else {
            Syntax.WhereLimit = u"limit %d";
            Syntax.WhereOffset = u"offset %d";
        }
        // The builder puts the column in place of ${FIELD} and the parameter's name in place of
        // ${PAR}: T.N with P_T_N3 gives "T.N containing :P_T_N3". The colon belongs to the
        // template.
        Syntax.Operators.Containing = u"${FIELD} containing :${PAR}";
        Syntax.Operators.ContainingCaseInsensitive = u"lower(${FIELD}) containing lower(:${PAR})";
        Syntax.QuotedChar = u'"';
        Syntax.MergeSupport = merge;
        // Dialect keeps a pointer to the Syntax member of the same object. A copy of a TTestSyntax
        // would still point into the one it was copied from, so the tests build it in place and
        // hand out references to Dialect.
        Dialect.Syntax = &Syntax;
        Dialect.Database = QStringLiteral("DB");
    }
    // The braces initialize the whole record, so the templates the constructor does not set, such
    // as the limits of the other side, have defined values.
    DriverIntf::TDriverSyntax Syntax{};
    TSQLDialect Dialect;
};

// A query without session or storages, which is enough to build text. The last argument is false
// here; the tests of record-level security pass true to get the access filter.
TRef<TQuery> TableQuery(const QString& table, const QString& alias = QString()) {
    return MakeRef<TQuery>(nullptr, TStorageArray{}, table, alias, false);
}

// Writes the parameters as name=value in list order, so a comparison checks names, values and
// order at once. A parameter without a value shows as a bare "P1=".
QString ParamNames(IParameters* params) {
    QStringList names;
    for (int32_t i = 0; i < params->Count(); ++i)
        names.append(params->Get(i)->GetName() + u'=' + V2Str(params->Get(i)->GetValue()));
    return names.join(u' ');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Condition texts

TEST(SQLFragments, EachConditionWritesItsTextAndBindsItsValues) {
    const TTestSyntax dialect;
    struct TCase {
        const char* Name;
        const char* Field;
        TConditionOperator Operator;
        TVariant Value;
        Flags ValueFlags;
        QString Text;
        QString Params;
    };
    // Parameter names come from the column with its dot turned into an underscore, then the
    // counter: T.NAME at 3 gives P_T_NAME3. "In" adds _P0, _P1 and so on for its items, "between"
    // adds _L and _H. The case flag wraps strings in lower() and leaves numbers alone. A between
    // without an array of two still writes both bounds, with empty values. A value flagged as a
    // column goes into the text and binds nothing.
    const TCase cases[] = {
        {"in, case-insensitive", "T.NAME", coIn, Vector({QStringLiteral("a"), QStringLiteral("b")}),
         FlagBit::CaseInsensitive,
         QStringLiteral("lower(T.NAME) in (lower(:P_T_NAME3_P0), lower(:P_T_NAME3_P1)) "),
         QStringLiteral("P_T_NAME3_P0=a P_T_NAME3_P1=b")},
        {"in, numbers", "N", coIn, Vector({1, 2}), FlagBit::CaseInsensitive,
         QStringLiteral(" N in (:P_N3_P0, :P_N3_P1) "), QStringLiteral("P_N3_P0=1 P_N3_P1=2")},
        {"equal, case flag on a number", "T.N", coEqual, TVariant(5), FlagBit::CaseInsensitive,
         QStringLiteral("T.N = :P_T_N3"), QStringLiteral("P_T_N3=5")},
        {"equal, case flag on a string", "T.N", coEqual, TVariant(QStringLiteral("x")),
         FlagBit::CaseInsensitive, QStringLiteral("lower(T.N) = lower(:P_T_N3)"), QStringLiteral("P_T_N3=x")},
        {"between without two bounds", "D", coBetween, TVariant(1), Flags(),
         QStringLiteral("D between :P_D3_L AND :P_D3_H"), QStringLiteral("P_D3_L= P_D3_H=")},
        {"containing, the dialect's template", "T.N", coContaining, TVariant(QStringLiteral("x")), Flags(),
         QStringLiteral("T.N containing :P_T_N3"), QStringLiteral("P_T_N3=x")},
        {"is null", "N", coIsNull, TVariant(), Flags(), QStringLiteral("N is null"), QString()},
        {"a column as value", "T.A", coEqual, TVariant(QStringLiteral("U.B")), FlagBit::Field,
         QStringLiteral("T.A = U.B"), QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
        query->Where(QString::fromLatin1(c.Field), c.Operator, c.Value, c.ValueFlags);
        const TRef<IParameters> params(new TParameters());
        QString sql;
        // Starting at 3 and not at 0 shows that the number in the names is the caller's counter.
        int32_t counter = 3;
        // A single condition is passed here, not the whole tree, so the text has no leading
        // "where".
        ProcessWhereOrHaving(dialect.Dialect, query->Where()->ByIndex(0).get(), sql, params.get(), false,
                             true, 1, counter);
        EXPECT_EQ(sql, c.Text);
        EXPECT_EQ(ParamNames(params.get()), c.Params);
        // One condition advances the counter by one however many parameters it binds: none for "is
        // null", two for the "in" cases. Its own suffixes keep those two apart.
        EXPECT_EQ(counter, 4);
    }
}

// Every date-relative operator compares with the range the query computed from today or now: both
// bounds, or the one end of "until" and "from", each bound a date.
TEST(SQLFragments, EachDateRelativeOperatorComparesWithItsComputedRange) {
    const TTestSyntax dialect;
    // Counts the operators that were really compared, since the loop skips the others without a
    // word.
    int32_t relative = 0;
    for (int32_t op = 0; op < ConditionOperatorCount; ++op) {
        const auto condition = TConditionOperator(op);
        if (!IsDateRelativeOperator(condition)) continue;
        ++relative;
        SCOPED_TRACE(ConditionOperatorToSerializationString(condition).toStdString());
        const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
        // Operators that count days need a number to compute their range, here 3. The others take
        // it from the current date or time and get an empty value.
        query->Where(QStringLiteral("D"), condition, IsDayCountOperator(condition) ? TVariant(3) : TVariant(), Flags());
        const TRef<IParameters> params(new TParameters());
        QString sql;
        int32_t counter = 3;
        ProcessWhereOrHaving(dialect.Dialect, query->Where()->ByIndex(0).get(), sql, params.get(), false, true, 1,
                             counter);
        const bool until = condition == coUntilToday || condition == coUntilNow;
        const bool from = condition == coFromToday || condition == coFromNow;
        // A full range is half open: the lower bound belongs to it and the upper one does not, so
        // a value exactly on the upper bound falls into the following range. "Until" leaves its
        // end out and "from" takes its start in, in the same way.
        EXPECT_EQ(sql, until  ? QStringLiteral("D < :P_D3")
                       : from ? QStringLiteral("D >= :P_D3")
                              : QStringLiteral("D >= :P_D3_L AND D < :P_D3_H"));
        QStringList names;
        for (int32_t i = 0; i < params->Count(); ++i) {
            names << params->Get(i)->GetName();
            // The bounds are bound as dates even where the condition was given the number 3, which
            // shows that the range and not the caller's value reaches the parameter.
            EXPECT_EQ(params->Get(i)->GetValue().VType(), varDate) << names.last().toStdString();
        }
        EXPECT_EQ(names, until || from ? QStringList{QStringLiteral("P_D3")}
                                       : QStringList({QStringLiteral("P_D3_L"), QStringLiteral("P_D3_H")}));
    }
    // Were the predicate to answer false for everything, the loop above would compare nothing and
    // still pass. A new date-relative operator changes this number.
    EXPECT_EQ(relative, 18);
}

TEST(SQLFragments, TheWhereTreeWritesItsBindsAndGroups) {
    const TTestSyntax dialect;
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    // AndNot carries no condition of its own. It sets "and not" before whatever follows, here the
    // bracket, so the negation covers C and D together. The bracket opens with its first condition
    // inside it.
    query->Where(QStringLiteral("A"), coEqual, 1)
        ->And(QStringLiteral("B"), coEqual, 2)
        ->AndNot()
        ->OpenBracket(QStringLiteral("C"), coEqual, 3)
        ->Or(QStringLiteral("D"), coIsNull, TVariant())
        ->CloseBracket();
    const TRef<IParameters> params(new TParameters());
    QString sql;
    int32_t counter = 0;
    // Given the root of the tree, the function writes the "where" itself. The counter runs on
    // through the conditions, inside the bracket too, giving P_A0, P_B1 and P_C2.
    ProcessWhereOrHaving(dialect.Dialect, query->Where().get(), sql, params.get(), false, true, 0, counter);
    EXPECT_EQ(sql,
              QStringLiteral("\r\nwhere A = :P_A0\r\nand B = :P_B1\r\nand not (C = :P_C2\r\nor D is null) "));

    const TRef<TQuery> empty = TableQuery(QStringLiteral("T"));
    // The text is cleared because the function appends to it. A tree without conditions must add
    // nothing, not even the word "where".
    sql.clear();
    ProcessWhereOrHaving(dialect.Dialect, empty->Where().get(), sql, params.get(), false, true, 0, counter);
    EXPECT_TRUE(sql.isEmpty());
}

TEST(SQLFragments, JoinsWriteTheirPredicates) {
    const TTestSyntax dialect;
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    // With an empty alias the table's name serves as its alias, hence "V_RIGHTS V_RIGHTS". The
    // right side of the second condition starts with a colon and is written through as a parameter
    // reference, not as a column.
    query->Join(QStringLiteral("V_RIGHTS"), QString(), QStringLiteral("inner join"))
        ->On(QStringLiteral("V_RIGHTS.ID"), QStringLiteral("T.ID"))
        ->AndOn(QStringLiteral("V_RIGHTS.GRANTEE"), QStringLiteral(":SYS$GRANTEE_ID"));
    QString sql;
    TAliasTable aliases(true, QStringLiteral("A"));
    ProcessFroms(dialect.Dialect, query.get(), sql, aliases);
    EXPECT_EQ(sql, QStringLiteral("\r\nfrom T T \r\ninner join V_RIGHTS V_RIGHTS on (V_RIGHTS.ID=T.ID and "
                                  "V_RIGHTS.GRANTEE=:SYS$GRANTEE_ID) "));
    // ProcessFroms fills the alias table while it writes. The text still has the full aliases. The
    // list is ordered by length, longest first, so V_RIGHTS stands before T although T was met
    // first.
    EXPECT_EQ(aliases.Aliases, QStringList({"V_RIGHTS", "T"}));
}

// A joined class with a base class: its base table is joined on its key, its own table on the
// base's key and the caller's condition; a left join stays a left join over all of its tables.
TEST(SQLFragments, AJoinedClassWithABaseClassJoinsEachOfItsTables) {
    const TTestSyntax dialect;
    // COUNTRY has SYS$DATA as its base, so one country is a row in each of the two tables under
    // the same ID. CONTACT has no base and is a single table.
    const TRef<TTestDataClass> data = MakeRef<TTestDataClass>(QStringLiteral("SYS$DATA"));
    const TRef<TTestDataClass> country =
        MakeRef<TTestDataClass>(QStringLiteral("COUNTRY"), QString(), data.get());
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    struct TCase {
        const char* JoinType;
        bool KeyOnTheLeft;
        const char* From;
    };
    // The alias K becomes a prefix for each table of the joined class: K_SYS$DATA and K_COUNTRY.
    // Because both share the ID, the condition CONTACT.COUNTRY=K_COUNTRY.ID is also written for
    // the base as CONTACT.COUNTRY=K_SYS$DATA.ID, with its sides in the caller's order. The
    // condition on REGION names the own table and appears only there.
    const TCase cases[] = {
        {"inner join", false,
         "\r\nfrom CONTACT CONTACT \r\ninner join SYS$DATA K_SYS$DATA on (CONTACT.COUNTRY=K_SYS$DATA.ID) "
         "\r\ninner join COUNTRY K_COUNTRY on (K_SYS$DATA.ID=K_COUNTRY.ID and CONTACT.COUNTRY=K_COUNTRY.ID "
         "and "
         "CONTACT.REGION=K_COUNTRY.REGION) "},
        {"left outer join", true,
         "\r\nfrom CONTACT CONTACT \r\nleft outer join SYS$DATA K_SYS$DATA on "
         "(K_SYS$DATA.ID=CONTACT.COUNTRY) "
         "\r\nleft outer join COUNTRY K_COUNTRY on (K_SYS$DATA.ID=K_COUNTRY.ID and "
         "K_COUNTRY.ID=CONTACT.COUNTRY and "
         "CONTACT.REGION=K_COUNTRY.REGION) "},
    };
    for (const TCase& c : cases) {
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, contact.get(), QString(), false);
        const QString own = QStringLiteral("K_COUNTRY.ID"), other = QStringLiteral("CONTACT.COUNTRY");
        // The key comparison is written once each way round, to show that it is recognised on
        // either side of the equals sign.
        query->Join(country.get(), QStringLiteral("K"), QLatin1String(c.JoinType))
            ->On(c.KeyOnTheLeft ? own : other, c.KeyOnTheLeft ? other : own)
            ->AndOn(QStringLiteral("CONTACT.REGION"), QStringLiteral("K_COUNTRY.REGION"));
        QString sql;
        TAliasTable aliases(true, QStringLiteral("A"));
        ProcessFroms(dialect.Dialect, query.get(), sql, aliases);
        EXPECT_EQ(sql, QLatin1String(c.From)) << c.JoinType;
    }
    // A class without a base class keeps the caller's condition alone.
    const TRef<TQuery> plain = MakeRef<TQuery>(nullptr, TStorageArray{}, contact.get(), QString(), false);
    // NotOn negates its one comparison, and the "not" stands inside the brackets of the on clause.
    plain->Join(data.get(), QStringLiteral("D"), QStringLiteral("inner join"))
        ->NotOn(QStringLiteral("CONTACT.ID"), QStringLiteral("D_SYS$DATA.ID"));
    QString sql;
    TAliasTable aliases(true, QStringLiteral("A"));
    ProcessFroms(dialect.Dialect, plain.get(), sql, aliases);
    EXPECT_EQ(sql, QStringLiteral("\r\nfrom CONTACT CONTACT \r\ninner join SYS$DATA D_SYS$DATA on ( not "
                                  "CONTACT.ID=D_SYS$DATA.ID) "));
}

// A joined class with a base class whose first condition compares no key of its tables: the table
// that condition names (the class's own when it names none) leads the class's tables and takes the
// condition, the other tables are joined on its key; a later condition on another of its tables
// follows that table's key condition, and one that would join it with "or" is refused.
TEST(SQLFragments, AJoinWhoseConditionsCompareNoKeyLeadsWithTheTableTheyName) {
    const TTestSyntax dialect;
    const TRef<TTestDataClass> data = MakeRef<TTestDataClass>(QStringLiteral("SYS$DATA"));
    const TRef<TTestDataClass> country =
        MakeRef<TTestDataClass>(QStringLiteral("COUNTRY"), QString(), data.get());
    const TRef<TTestDataClass> contact = MakeRef<TTestDataClass>(QStringLiteral("CONTACT"));
    struct TCase {
        const char* JoinType;
        const char* Left;
        const char* Right;
        const char* AndLeft; // a second condition, or nullptr
        const char* AndRight;
        const char* From;
    };
    // An on clause may only name tables that are already in the from clause, and this decides the
    // order. With CONTACT.CODE=K_COUNTRY.CODE, COUNTRY has to come first, and SYS$DATA can then be
    // tied to K_COUNTRY.ID. With CONTACT.NAME=K_SYS$DATA.NAME the two change places. Both tables
    // take the caller's join type, so a left join keeps contacts that match neither.
    const TCase cases[] = {
        {"inner join", "CONTACT.CODE", "K_COUNTRY.CODE", nullptr, nullptr,
         "\r\nfrom CONTACT CONTACT \r\ninner join COUNTRY K_COUNTRY on (CONTACT.CODE=K_COUNTRY.CODE) "
         "\r\ninner join SYS$DATA K_SYS$DATA on (K_COUNTRY.ID=K_SYS$DATA.ID) "},
        {"left outer join", "K_COUNTRY.CODE", "CONTACT.CODE", nullptr, nullptr,
         "\r\nfrom CONTACT CONTACT \r\nleft outer join COUNTRY K_COUNTRY on (K_COUNTRY.CODE=CONTACT.CODE) "
         "\r\nleft outer join SYS$DATA K_SYS$DATA on (K_COUNTRY.ID=K_SYS$DATA.ID) "},
        // Unqualified sides name no table: the class's own table leads.
        {"inner join", "CODE", "COUNTRY_CODE", nullptr, nullptr,
         "\r\nfrom CONTACT CONTACT \r\ninner join COUNTRY K_COUNTRY on (CODE=COUNTRY_CODE) "
         "\r\ninner join SYS$DATA K_SYS$DATA on (K_COUNTRY.ID=K_SYS$DATA.ID) "},
        // A column of the base table first, then one of the class's own table.
        {"inner join", "CONTACT.NAME", "K_SYS$DATA.NAME", "K_COUNTRY.CODE", "CONTACT.CODE",
         "\r\nfrom CONTACT CONTACT \r\ninner join SYS$DATA K_SYS$DATA on (CONTACT.NAME=K_SYS$DATA.NAME) "
         "\r\ninner join COUNTRY K_COUNTRY on (K_SYS$DATA.ID=K_COUNTRY.ID and K_COUNTRY.CODE=CONTACT.CODE) "},
        // The key compared second: the own table leads, the base follows on its key and the condition.
        {"inner join", "K_COUNTRY.CODE", "CONTACT.CODE", "CONTACT.COUNTRY", "K_SYS$DATA.ID",
         "\r\nfrom CONTACT CONTACT \r\ninner join COUNTRY K_COUNTRY on (K_COUNTRY.CODE=CONTACT.CODE) "
         "\r\ninner join SYS$DATA K_SYS$DATA on (K_COUNTRY.ID=K_SYS$DATA.ID and "
         "CONTACT.COUNTRY=K_SYS$DATA.ID) "},
    };
    for (const TCase& c : cases) {
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, contact.get(), QString(), false);
        query->Join(country.get(), QStringLiteral("K"), QLatin1String(c.JoinType))
            ->On(QLatin1String(c.Left), QLatin1String(c.Right));
        // The second condition goes through the query, which adds it to the join made last.
        if (c.AndLeft) query->AndOn(QLatin1String(c.AndLeft), QLatin1String(c.AndRight));
        QString sql;
        TAliasTable aliases(true, QStringLiteral("A"));
        ProcessFroms(dialect.Dialect, query.get(), sql, aliases);
        EXPECT_EQ(sql, QLatin1String(c.From)) << c.Left;
    }
    const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, contact.get(), QString(), false);
    query->Join(country.get(), QStringLiteral("K"), QStringLiteral("inner join"))
        ->On(QStringLiteral("K_COUNTRY.CODE"), QStringLiteral("CONTACT.CODE"));
    // The own table leads here, so the base table's on clause begins with the key match
    // K_COUNTRY.ID=K_SYS$DATA.ID. An "or" behind it would accept base rows that belong to another
    // record, so the call raises instead of building the join.
    EXPECT_THROW(query->OrOn(QStringLiteral("K_SYS$DATA.NAME"), QStringLiteral("CONTACT.NAME")), Exception);
    // Joined again, the next class's tables keep their own order.
    const TRef<TTestDataClass> region =
        MakeRef<TTestDataClass>(QStringLiteral("REGION"), QString(), data.get());
    // This first condition compares a key, so REGION is joined base table first. The
    // own-table-first order chosen for COUNTRY in the same query must not carry over to it.
    query->Join(region.get(), QStringLiteral("R"), QStringLiteral("inner join"))
        ->On(QStringLiteral("R_SYS$DATA.ID"), QStringLiteral("CONTACT.REGION"));
    QString sql;
    TAliasTable aliases(true, QStringLiteral("A"));
    ProcessFroms(dialect.Dialect, query.get(), sql, aliases);
    // Only the end of the text is compared, because the joins of COUNTRY stand before it and are
    // covered by the cases above.
    EXPECT_TRUE(
        sql.endsWith(QLatin1String("\r\ninner join SYS$DATA R_SYS$DATA on (R_SYS$DATA.ID=CONTACT.REGION) "
                                   "\r\ninner join REGION R_REGION on (R_SYS$DATA.ID=R_REGION.ID and "
                                   "R_SYS$DATA.ID=CONTACT.REGION) ")))
        << sql.toStdString();
}

namespace {

// A class with record-level security.
class TSecured : public TTestDataClass {
public:
    TSecured() : TTestDataClass(QStringLiteral("DOC")) {}
    // This override is what asks for the access filter, together with the true passed as the last
    // argument when the query is made. The table name DOC is the qualifier of the columns in the
    // tests below.
    bool HasSecurity() override { return true; }
};

} // namespace

// A read of a class with record-level security that a condition or a limit narrows looks each row's
// access up by the rights table's key; the text of a whole-class read has the join with the rights
// view.
TEST(SQLStatements, TheAccessFilterOfANarrowedReadLooksEachRowUp) {
    const TTestSyntax dialect;
    const TRef<TSecured> secured = MakeRef<TSecured>();
    // Builds a new query on each call, so the variants share no conditions or aliases. The column
    // defaults to the key of the class.
    const auto sql = [&](bool condition, int32_t limit, const QString& column = QStringLiteral("DOC.ID")) {
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, secured.get(), QString(), true);
        if (condition) query->Where(QStringLiteral("DOC.NAME"), coEqual, QStringLiteral("a"));
        if (limit > 0) query->Limit(limit);
        // The columns are prepared after the condition and the limit are in place, so the query is
        // complete when its text is asked for.
        query->PrepareSelect(TStringDynArray{column});
        int32_t counter = 0;
        return ReadDataSQL(dialect.Dialect, query.get(), true, counter);
    };
    // With no condition and no limit the read goes through many rows, and the filter is a single
    // join with the view instead of a lookup for each row.
    const TSQL whole = sql(false, 0);
    EXPECT_TRUE(whole.SQL.contains(QLatin1String("inner join V_RIGHTS"))) << whole.SQL.toStdString();
    EXPECT_FALSE(whole.SQL.contains(QLatin1String("exists"))) << whole.SQL.toStdString();
    const TSQL picked = sql(true, 0);
    // The first exists finds a right granted to the user, the second one granted to a group the
    // user belongs to. Both halves stand in one bracket and the caller's condition in another, so
    // the "or" cannot let a row past A1.NAME = :P0. DOC, the rights and the relation have the
    // aliases A1, A2 and A3.
    EXPECT_EQ(picked.SQL,
              QStringLiteral(
                  "select\r\n\tA1.ID\r\nfrom DOC A1 \r\nwhere (exists (select 1 from SYS$GRANTEE_RIGHTS A2 "
                  "where A2.GRANTEE = :P1 and A2.ID = A1.ID)\r\nor exists (select 1 from "
                  "SYS$GRANTEE_RELATION A3 inner join SYS$GRANTEE_RIGHTS A2 on (A2.GRANTEE = "
                  "A3.GRANTEE_PARENT and A2.ID = A1.ID) where A3.GRANTEE = :P1))\r\nand (A1.NAME = :P0)"));
    // The grantee is referred to twice in the text but is one parameter, P1. It is listed with an
    // empty value.
    EXPECT_EQ(ParamNames(picked.Params.get()), QStringLiteral("P0=a P1="));
    // A limit alone counts as narrowing, even without a condition.
    const TSQL page = sql(false, 5);
    EXPECT_TRUE(page.SQL.startsWith(QLatin1String("select first 5"))) << page.SQL.toStdString();
    EXPECT_TRUE(page.SQL.contains(QLatin1String("or exists"))) << page.SQL.toStdString();
    EXPECT_FALSE(page.SQL.contains(QLatin1String("V_RIGHTS"))) << page.SQL.toStdString();
    // A query that reads the view's own columns keeps the view.
    const TSQL named = sql(true, 0, QStringLiteral("V_RIGHTS.GRANTEE"));
    EXPECT_TRUE(named.SQL.contains(QLatin1String("inner join V_RIGHTS"))) << named.SQL.toStdString();
    EXPECT_FALSE(named.SQL.contains(QLatin1String("exists"))) << named.SQL.toStdString();
    EXPECT_EQ(ParamNames(named.Params.get()), QStringLiteral("P0=a P1="));
}

// Read whole, the rows of a class with record-level security are matched against the keys the
// grantee may see, read by a statement of their own; a select whose rows a later match cannot
// stand for keeps the filter in the select.
TEST(SQLStatements, AWholeReadMatchesItsRowsAgainstTheVisibleKeys) {
    const TTestSyntax dialect;
    const TRef<TSecured> secured = MakeRef<TSecured>();
    // Each call makes a query of its own and returns the whole set of statements: the select for
    // the rows, the one for the visible keys and the one with the filter joined in.
    const auto read = [&](const TStringDynArray& columns, bool distinct = false, bool narrowed = false) {
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, secured.get(), QString(), true);
        if (distinct) query->SetDistinct(true);
        if (narrowed) query->Where(QStringLiteral("DOC.NAME"), coEqual, QStringLiteral("a"));
        query->PrepareSelect(columns);
        int32_t counter = 0;
        return ReadStatementSQL(dialect.Dialect, query.get(), true, counter);
    };
    const TReadStatement whole = read({QStringLiteral("DOC.NAME"), QStringLiteral("DOC.ID")});
    // KeyColumn is the position, counted from 0, of the class's key among the selected columns:
    // NAME is 0 and ID is 1. The match against the visible keys reads it there.
    EXPECT_EQ(whole.KeyColumn, 1);
    // This select carries no filter at all. Its rows become the user's result only after the match
    // with the keys that Visible reads.
    EXPECT_EQ(whole.Select.SQL, QStringLiteral("select\r\n\tA1.NAME,\r\n\tA1.ID\r\nfrom DOC A1 "));
    // One half reads the user's own rights, the other those of the user's groups. "Union all" does
    // not remove duplicates, so a record granted both ways comes twice and the keys have to be
    // taken as a set.
    EXPECT_EQ(whole.Visible.SQL,
              QStringLiteral("select R.ID from SYS$GRANTEE_RIGHTS R where R.GRANTEE = :P0\r\nunion all\r\n"
                             "select R.ID from SYS$GRANTEE_RELATION M inner join SYS$GRANTEE_RIGHTS R on "
                             "(R.GRANTEE = M.GRANTEE_PARENT) where M.GRANTEE = :P0"));
    EXPECT_EQ(ParamNames(whole.Visible.Params.get()), QStringLiteral("P0="));
    // The select with the filter in it, for a grantee who may see too many records to hold.
    EXPECT_TRUE(whole.Joined.SQL.contains(QLatin1String("inner join V_RIGHTS")))
        << whole.Joined.SQL.toStdString();
    EXPECT_EQ(ParamNames(whole.Joined.Params.get()), QStringLiteral("P0="));
    // Each of these keeps the filter in its select. Without the key there is nothing to match by.
    // Distinct drops rows in the database, before a match could take place. A narrowed read has
    // the lookup for each row, and a column of the view needs the view joined.
    const struct {
        const char* Name;
        TReadStatement Read;
        const char* Holds;
    } kept[] = {
        {"the key not selected", read({QStringLiteral("DOC.NAME")}), "inner join V_RIGHTS"},
        {"distinct rows", read({QStringLiteral("DOC.ID")}, true), "inner join V_RIGHTS"},
        {"a narrowed read", read({QStringLiteral("DOC.ID")}, false, true), "or exists"},
        {"the view's own column", read({QStringLiteral("DOC.ID"), QStringLiteral("V_RIGHTS.GRANTEE")}),
         "inner join V_RIGHTS"},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.Name);
        // A KeyColumn of -1 says that the select filters for itself, and the empty Visible goes
        // with it: there is no second statement to run.
        EXPECT_EQ(k.Read.KeyColumn, -1);
        EXPECT_TRUE(k.Read.Select.SQL.contains(QLatin1String(k.Holds))) << k.Read.Select.SQL.toStdString();
        EXPECT_TRUE(k.Read.Visible.SQL.isEmpty());
    }
}

// Read whole with the access lists joined on the key, the rows' select leaves the join out and
// holds a null in the list's place, and the lists are read by a statement of their own; a join the
// rows' select still needs (for the order, a second column of the lists, another join) stays.
TEST(SQLStatements, AWholeReadReadsTheAccessListsApartFromItsRows) {
    const TTestSyntax dialect;
    const TRef<TSecured> secured = MakeRef<TSecured>();
    // The defaults describe the join that can be read apart: a left outer join of SYS$ACL, on its
    // ID, without an order. Each case below departs from this in one point.
    const auto read = [&](const TStringDynArray& columns, const char* joinType = SQueryLeftOuterJoin,
                          const QString& on = QStringLiteral("SYS$ACL.ID"), bool ordered = false) {
        const TRef<TQuery> query = MakeRef<TQuery>(nullptr, TStorageArray{}, secured.get(), QString(), true);
        query->Join(QStringLiteral("SYS$ACL"), QString(), QLatin1String(joinType))->On(on, QStringLiteral("DOC.ID"));
        if (ordered) query->OrderBy(QStringLiteral("SYS$ACL.ACL"), QStringLiteral("asc"));
        query->PrepareSelect(columns);
        int32_t counter = 0;
        return ReadStatementSQL(dialect.Dialect, query.get(), true, counter);
    };
    const TReadStatement whole =
        read({QStringLiteral("DOC.NAME"), QStringLiteral("SYS$ACL.ACL"), QStringLiteral("DOC.ID")});
    // Positions count from 0 in the selected columns: NAME 0, ACL 1, ID 2.
    EXPECT_EQ(whole.KeyColumn, 2);
    EXPECT_EQ(whole.ListColumn, 1);
    EXPECT_EQ(whole.ListTable, QStringLiteral("SYS$ACL"));
    // The null keeps the place of the list, so the columns have the same positions as in the
    // joined select, and ListColumn 1 and KeyColumn 2 hold for both texts. Without it ID would
    // move to position 1.
    EXPECT_EQ(whole.Bare.SQL, QStringLiteral("select\r\n\tA1.NAME,\r\n\tnull as ACL,\r\n\tA1.ID\r\nfrom DOC A1 "));
    // The lists are read whole and without a condition. The ID comes along so that each list can
    // be put to its row.
    EXPECT_EQ(whole.Lists.SQL, QStringLiteral("select ID, ACL from SYS$ACL"));
    // The select with the join is still built beside the bare one, so either can be run.
    EXPECT_TRUE(whole.Select.SQL.contains(QLatin1String("left outer join SYS$ACL"))) << whole.Select.SQL.toStdString();
    // In each case leaving the join out would change the result or lose a value. The order needs
    // the list inside the database, and there is one place for one list column. An inner join also
    // drops the records that have no list, and a join on another column does not pair rows by ID.
    const struct {
        const char* Name;
        TReadStatement Read;
    } kept[] = {
        {"ordered by the list",
         read({QStringLiteral("DOC.ID"), QStringLiteral("SYS$ACL.ACL")}, SQueryLeftOuterJoin, QStringLiteral("SYS$ACL.ID"), true)},
        {"two columns of the lists", read({QStringLiteral("DOC.ID"), QStringLiteral("SYS$ACL.ID"), QStringLiteral("SYS$ACL.ACL")})},
        {"an inner join", read({QStringLiteral("DOC.ID"), QStringLiteral("SYS$ACL.ACL")}, SQueryInnerJoin)},
        {"joined on another column",
         read({QStringLiteral("DOC.ID"), QStringLiteral("SYS$ACL.ACL")}, SQueryLeftOuterJoin, QStringLiteral("SYS$ACL.ACL"))},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.Name);
        // The two splits are independent: the rows are still matched against the visible keys,
        // while the lists stay in the select.
        EXPECT_GE(k.Read.KeyColumn, 0);
        EXPECT_EQ(k.Read.ListColumn, -1);
        EXPECT_TRUE(k.Read.Bare.SQL.isEmpty()) << k.Read.Bare.SQL.toStdString();
        EXPECT_TRUE(k.Read.Select.SQL.contains(QLatin1String("SYS$ACL"))) << k.Read.Select.SQL.toStdString();
    }
}

TEST(SQLFragments, AnExistsConditionHasAliasesOfItsOwn) {
    const TTestSyntax dialect;
    // The inner query has an alias of its own, u, which its condition uses. In the text it becomes
    // W1, with another letter than the A of the outer short aliases, so the two levels cannot
    // clash.
    const TRef<TQuery> sub = TableQuery(QStringLiteral("U"), QStringLiteral("u"));
    sub->Where(QStringLiteral("u.T_ID"), coEqual, 1);
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    query->WhereExists(sub.get());
    const TRef<IParameters> params(new TParameters());
    QString sql;
    int32_t counter = 0;
    ProcessWhereOrHaving(dialect.Dialect, query->Where().get(), sql, params.get(), false, true, 0, counter);
    EXPECT_EQ(sql,
              QStringLiteral("\r\nwhere exists ( select * \r\nfrom U W1 \r\nwhere W1.T_ID = :P_u_T_ID0 ) "));
    // The value bound inside the exists lands in the outer query's parameter list. Its name was
    // made from the alias as the caller wrote it, u, although the text now says W1.
    EXPECT_EQ(ParamNames(params.get()), QStringLiteral("P_u_T_ID0=1"));
}

TEST(SQLFragments, ParametersAreRenamedInNameOrderAndWholeReferencesOnly) {
    // The parameters are added in the reverse of name order. Sorted they are P_A1, P_A10, P_B2 and
    // become P0, P1, P2. A plain text replacement of :P_A1 would also change the start of :P_A10
    // and leave :P00, hence whole references only.
    const TRef<IParameters> params(new TParameters());
    params->Add(QStringLiteral("P_B2"), 3);
    params->Add(QStringLiteral("P_A10"), 2);
    params->Add(QStringLiteral("P_A1"), 1);
    QString sql = QStringLiteral("a = :P_A1 and b = :P_A10 or c = :P_B2");
    SimplifyParameters(sql, params.get());
    EXPECT_EQ(sql, QStringLiteral("a = :P0 and b = :P1 or c = :P2"));
    EXPECT_EQ(ParamNames(params.get()), QStringLiteral("P0=1 P1=2 P2=3"));

    // A value name that looks like a short name is not taken for another parameter.
    const TRef<IParameters> values(new TParameters());
    // Here a new short name equals an old one: P1 becomes P0 while Q becomes P1. Each reference
    // must be renamed once, from the original text, or :Q could end as :P0 too. The column P1
    // before the equals sign has no colon and stays.
    values->Add(QStringLiteral("P1"), 1);
    values->Add(QStringLiteral("Q"), 2);
    QString update = QStringLiteral("P1=:P1, Q=:Q");
    SimplifyParameters(update, values.get());
    EXPECT_EQ(update, QStringLiteral("P1=:P0, Q=:P1"));
}

TEST(SQLFragments, SecretNamesHoldOneOfTheWordsInAnyCase) {
    // A word counts wherever it stands in the name, as in api_key, KEYS or xpAsSwOrDx. A name that
    // holds just the beginning of one, such as PASSWOR or KE, does not count, nor does an empty
    // name.
    const std::pair<const char16_t*, bool> cases[] = {
        {u"PASSWORD", true},
        {u"UserPwd", true},
        {u"api_key", true},
        {u"KEYS", true},
        {u"xpAsSwOrDx", true},
        {u"PASSWOR", false},
        {u"PW", false},
        {u"KE", false},
        {u"NAME", false},
        {u"", false},
        {u"P@SSWORD", false},
        {u"pwd\u00e9", true},
        {u"Schl\u00fcssel", false},
        // A letter outside ASCII that folds to one of the words' own.
        {u"\u212Aey", true},
        {u"PA\u017FSWORD", true}};
    for (const auto& [name, secret] : cases)
        EXPECT_EQ(IsSecretName(QString::fromUtf16(name)), secret) << QString::fromUtf16(name).toStdString();
}

TEST(SQLFragments, TheAliasTableKeepsTheLongestAliasFirst) {
    // The longest alias stands first so that a search for AB does not hit the start of ABCD. The
    // short names are numbered in the order of adding, which is why ABCD at index 0 has A2: it was
    // added second.
    TAliasTable aliases(true, QStringLiteral("A"));
    aliases.Add(QStringLiteral("T1"), QStringLiteral("AB"));
    aliases.Add(QStringLiteral("T2"), QStringLiteral("ABCD"));
    aliases.Add(QStringLiteral("T3"), QStringLiteral("X"));
    EXPECT_EQ(aliases.Aliases, QStringList({"ABCD", "AB", "X"}));
    EXPECT_EQ(aliases.ShortAliases, QStringList({"A2", "A1", "A3"}));
    // The lists run in parallel, so the table has moved to index 0 together with its alias.
    EXPECT_EQ(aliases.GetTable(0), QStringLiteral("T2"));
    // With three aliases the last index is 2, so 3 is the first one out of range.
    EXPECT_THROW(aliases.GetAlias(3), EArgumentOutOfRangeException);
}

// ---------------------------------------------------------------------------------------------
// Statements

TEST(SQLStatements, SelectsWriteTheirClausesAndLimits) {
    const TTestSyntax selectSide(true), whereSide(false);
    int32_t counter = 0;
    const TRef<TQuery> plain = TableQuery(QStringLiteral("T"));
    // Without prepared columns the select takes a star, and the table gets the short alias A1
    // although the query gave none.
    EXPECT_EQ(ReadDataSQL(selectSide.Dialect, plain.get(), true, counter).SQL,
              QStringLiteral("select\r\n\t*\r\nfrom T A1 "));

    const TRef<TQuery> limited = TableQuery(QStringLiteral("T"), QStringLiteral("X"));
    limited->SetDistinct(true);
    limited->SetLimit(5);
    limited->SetOffset(10);
    limited->Where(QStringLiteral("X.A"), coEqual, 1);
    // An empty sort writes the column without a direction, while "desc" is written as given.
    limited->OrderBy(QStringLiteral("X.A"), QString())
        ->OrderBy(QStringLiteral("X.B"), QStringLiteral("desc"));
    const TSQL first = ReadDataSQL(selectSide.Dialect, limited.get(), true, counter);
    // The limits of this dialect stand between "select" and "distinct", the limit before the
    // offset. X is replaced by A1 in the condition and in the order alike.
    EXPECT_EQ(first.SQL,
              QStringLiteral("select first 5 skip 10 distinct\r\n\t*\r\nfrom T A1 \r\nwhere A1.A = :P0"
                             "\r\norder by A1.A, A1.B desc "));
    EXPECT_EQ(ParamNames(first.Params.get()), QStringLiteral("P0=1"));
    counter = 0;
    // The same query in the other dialect has its limits after the order clause, each on its own
    // line, and the select line keeps only "distinct".
    EXPECT_EQ(
        ReadDataSQL(whereSide.Dialect, limited.get(), false, counter).SQL,
        QStringLiteral("select distinct\r\n\t*\r\nfrom T A1 \r\nwhere A1.A = :P0\r\norder by A1.A, A1.B desc "
                       "\r\nlimit 5\r\noffset 10"));
}

TEST(SQLStatements, AnInsertListsItsColumnsAndParameters) {
    const TTestSyntax dialect;
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    // The values belong to an entry of the query's table list, not to the query itself. The entry
    // names the same table T that the query was made for.
    TQueryTable* table = query->TableList()->Add(QStringLiteral("T"), QString());
    table->AddValue(QStringLiteral("A"), 1, false);
    table->AddValue(QStringLiteral("B"), QStringLiteral("b"), false);
    const std::vector<TSQL> inserts = InsertDataSQL(dialect.Dialect, query.get(), true);
    ASSERT_EQ(inserts.size(), 1u);
    // The parameters of an insert keep the names of their columns, and both lists have the order
    // in which the values were added.
    EXPECT_EQ(inserts[0].SQL, QStringLiteral("insert into T\r\n( A,  B )\r\nvalues \r\n( :A, :B )"));
    EXPECT_EQ(ParamNames(inserts[0].Params.get()), QStringLiteral("A=1 B=b"));
}

TEST(SQLStatements, AnUpdateOverJoinedTablesSelectsItsKeys) {
    // The condition is on U but the value goes to T. The update therefore picks its rows by a
    // select of T's keys over the join.
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    query->Join(QStringLiteral("U"), QString(), QStringLiteral("inner join"))
        ->On(QStringLiteral("T.ID"), QStringLiteral("U.ID"))
        ->Where(QStringLiteral("U.NAME"), coEqual, QStringLiteral("n"));
    query->TableList()->Add(QStringLiteral("T"), QString())->AddValue(QStringLiteral("A"), 7, false);
    // Both forms below embed this same select, so it is written once. Its inner lines are indented
    // by a tab because it stands inside another statement.
    const QString keySelect =
        QStringLiteral("select A1.ID\r\n\tfrom T A1 \r\n\tinner join U A2 on (A1.ID=A2.ID) "
                       "\r\n\twhere A2.NAME = :P0");

    const TTestSyntax merging(true, true);
    int32_t counter = 0;
    const std::vector<TSQL> merged = UpdateDataSQL(merging.Dialect, query.get(), true, counter);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].SQL, QStringLiteral("merge into T T\r\nusing ( ") + keySelect +
                                 QStringLiteral(" ) S \r\non (T.ID = S.ID)\r\nwhen matched then\r\n"
                                                "\tupdate    set A=:A"));
    // The merge keeps two lists: Params belongs to the select in "using", AdditionalParams to the
    // set clause. Whoever runs the statement has to pass both.
    EXPECT_EQ(ParamNames(merged[0].Params.get()), QStringLiteral("P0=n"));
    EXPECT_EQ(ParamNames(merged[0].AdditionalParams.get()), QStringLiteral("A=7"));

    const TTestSyntax plain(true, false);
    counter = 0;
    // Without merge the same key select becomes the list of "where ID in", and the set clause is
    // still the plain A=:A.
    EXPECT_EQ(UpdateDataSQL(plain.Dialect, query.get(), true, counter)[0].SQL,
              QStringLiteral("\tupdate T U1 \r\n\t   set A=:A\r\nwhere ID in \r\n(") + keySelect + u')');
}

TEST(SQLStatements, KeyedWritesUseTheShortAliases) {
    const TTestSyntax dialect;
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"), QStringLiteral("X"));
    query->Where(QStringLiteral("X.ID"), coEqual, 5);
    // The entry has no values yet, which is enough for a delete. The same entry is given values
    // further down, and the query then serves for the update.
    TQueryTable* table = query->TableList()->Add(QStringLiteral("T"), QStringLiteral("X"));
    int32_t counter = 0;
    const std::vector<TSQL> deletes = DeleteDataSQL(dialect.Dialect, query.get(), true, counter);
    ASSERT_EQ(deletes.size(), 1u);
    // The target of a delete has the short alias A0, while the update below uses A1 for the same
    // table.
    EXPECT_EQ(deletes[0].SQL, QStringLiteral("delete from T A0 \r\nwhere A0.ID = :P0"));
    counter = 0;
    // With false the caller's alias X stays in the text. The parameter is shortened all the same.
    EXPECT_EQ(DeleteDataSQL(dialect.Dialect, query.get(), false, counter)[0].SQL,
              QStringLiteral("delete from T X \r\nwhere X.ID = :P0"));

    table->AddValue(QStringLiteral("A"), 1, false);
    table->AddValue(QStringLiteral("B"), 2, false);
    counter = 0;
    const std::vector<TSQL> updates = UpdateDataSQL(dialect.Dialect, query.get(), true, counter);
    // The set values take the first numbers and the condition the next one, so a single list
    // serves the whole statement: A and B are P0 and P1, the ID is P2.
    EXPECT_EQ(updates[0].SQL,
              QStringLiteral("update T A1 \r\n   set A=:P0,\r\n       B=:P1\r\nwhere A1.ID = :P2"));
    EXPECT_EQ(ParamNames(updates[0].Params.get()), QStringLiteral("P0=1 P1=2 P2=5"));
}

TEST(SQLStatements, WithoutSyntaxRecordPlainStatementsStillBuild) {
    // A dialect whose Syntax was never set. Text that needs no template can still be built from
    // it.
    const TSQLDialect none;
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    query->SetLimit(3);
    int32_t counter = 0;
    // The limit of 3 is missing from the text: there is no template to write it with, and the
    // builder raises no error for that.
    EXPECT_EQ(ReadDataSQL(none, query.get(), true, counter).SQL,
              QStringLiteral("select\r\n\t*\r\nfrom T A1 "));
    query->Where(QStringLiteral("N"), coContaining, QStringLiteral("x"));
    // A pattern operator cannot be written without its template, so this one is refused. The two
    // spaces in the message enclose the name of the database, which is empty in this dialect.
    EXPECT_EQ(ServerErrorOf([&] { ReadDataSQL(none, query.get(), true, counter); }).Message(),
              QStringLiteral("Storage  has no SQL dialect: pattern operators are not supported"));
}

// ---------------------------------------------------------------------------------------------
// Through a driver transaction

namespace {

// Runs statements through a transaction of the fake driver. The driver keeps a journal of the
// calls it gets, and an empty journal is the proof that a statement never got that far.
class StatementTransactionTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Install(QUORVANE_FAKE_DRIVER, QStringLiteral("fake"), QStringLiteral("Syntax=1\n"));
        Driver = Folder.Load(QStringLiteral("fake"));
        Transaction = Driver->AcquireTransaction(Log.get());
        // Loading the driver and starting the transaction may already have written to the journal.
        // It is emptied here so that a test sees only the entries it caused itself.
        Folder.TakeJournal(QStringLiteral("fake"));
    }
    QStringList Journal() { return Folder.TakeJournal(QStringLiteral("fake")); }

    // Members are destroyed in reverse order: the transaction goes first, then the log it was
    // given, the driver, and the folder the driver was loaded from last. Another order of
    // declaration would change that.
    TDriverFolder Folder;
    TRef<TDataDriver> Driver;
    TRef<TCapturingLog> Log{new TCapturingLog()};
    TRef<IDataDriverTransaction> Transaction;
};

} // namespace

TEST_F(StatementTransactionTest, ASecretColumnStaysMaskedAfterItsParameterIsRenamed) {
    // The statement and its parameters are logged at the operation level, which this scope turns
    // on. Without a logged line the checks below would have nothing to look at.
    const TLogLevelScope levels({llOperation});
    const TRef<TQuery> query = TableQuery(QStringLiteral("T"));
    query->Where(QStringLiteral("NAME"), coEqual, QStringLiteral("n"))
        ->And(QStringLiteral("DSPWD"), coEqual, QStringLiteral("hunter2"));
    const TSQL select = Transaction->ReadDataSQL(query.get(), true);
    // Parameters are renamed in name order, so DSPWD comes before NAME and gets P0 although it was
    // added second. The name P0 no longer shows that the value is secret, so that mark has to stay
    // with the parameter itself.
    EXPECT_EQ(select.SQL,
              QStringLiteral("select\r\n\t*\r\nfrom T A1 \r\nwhere NAME = :P1\r\nand DSPWD = :P0"));
    Transaction->ExecuteSQL(select.SQL, select.Params.get(), select.AdditionalParams.get());
    ASSERT_FALSE(Log->Lines.isEmpty());
    // The mask has ten characters and the value seven, so the log does not give away the length
    // either. The ordinary value n stays readable.
    EXPECT_TRUE(Log->Lines.last().endsWith(QStringLiteral("\r\n  P0=**********\r\n  P1=n")))
        << qPrintable(Log->Lines.last());
    EXPECT_FALSE(Log->Lines.last().contains(QStringLiteral("hunter2")));
}

TEST_F(StatementTransactionTest, NamesOutsideTheIdentifierRuleNeverReachTheLibrary) {
    struct TCase {
        const char* Name;
        std::function<void(TQuery&)> Build;
        QString Offending;
    };
    // These are the places where a caller's text goes into the SQL itself and cannot be bound as a
    // parameter. Each bad text would add something to the statement if it were written as it
    // stands, and the message names the refused text.
    const TCase cases[] = {
        {"table", [](TQuery&) {}, QStringLiteral("Invalid identifier: T; drop table X")},
        {"field", [](TQuery& q) { q.Where(QStringLiteral("A--"), coEqual, 1); },
         QStringLiteral("Invalid identifier: A--")},
        {"join type",
         [](TQuery& q) {
             q.Join(QStringLiteral("U"), QString(), QStringLiteral("left join x on 1=1 --"))
                 ->On(QStringLiteral("T.ID"), QStringLiteral("U.ID"));
         },
         QStringLiteral("Invalid join type: left join x on 1=1 --")},
        {"sort", [](TQuery& q) { q.OrderBy(QStringLiteral("A"), QStringLiteral("desc, 1")); },
         QStringLiteral("Invalid sort: desc, 1")},
        {"column as value",
         [](TQuery& q) { q.Where(QStringLiteral("A"), coEqual, QStringLiteral("B or 1=1"), FlagBit::Field); },
         QStringLiteral("Invalid identifier: B or 1=1")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The table's name is fixed when the query is made, so the bad one has to be given here.
        // That is why the build step of the table case is empty.
        const TRef<TQuery> query =
            TableQuery(QLatin1String(c.Name) == QLatin1String("table") ? QStringLiteral("T; drop table X")
                                                                       : QStringLiteral("T"));
        c.Build(*query);
        // Building and executing are in one call, so the test holds whichever of the two raises
        // the error.
        EXPECT_EQ(ServerErrorOf([&] {
                      const TSQL select = Transaction->ReadDataSQL(query.get(), true);
                      Transaction->ExecuteSQL(select.SQL, select.Params.get());
                  }).Message(),
                  c.Offending);
        // Taking the journal also empties it, so each case is judged by its own calls.
        EXPECT_TRUE(Journal().isEmpty());
    }
}

TEST_F(StatementTransactionTest, APasswordFieldOfTheQuerysClassIsSecretWhateverItsName) {
    const TRef<TTestDataClass> users = MakeRef<TTestDataClass>(QStringLiteral("USERS"));
    // The class describes its columns with their types, and dtPassword is what marks the second
    // one. ID is an ordinary column beside it.
    for (const auto& [name, type] :
         {std::pair(QStringLiteral("ID"), dtVarString), std::pair(QStringLiteral("SECRETWORD"), dtPassword)})
        users->Definition().GetFields()->Add(name, name.toLower(), name, TDataClassField::Kind::Data, type,
                                             TVariant(), 20, 0, false, false);
    // The query is made from the class and not from a table name, so a column can be traced to its
    // field and that field's type.
    const TRef<TQuery> query =
        MakeRef<TQuery>(nullptr, TStorageArray{}, users.get(), QStringLiteral("u"), false);
    query->Where(QStringLiteral("u.SECRETWORD"), coEqual, QStringLiteral("hunter2"));
    const TSQL select = Transaction->ReadDataSQL(query.get(), true);
    ASSERT_EQ(select.Params->Count(), 1);
    // The kind on the parameter carries the mark, whatever short name the parameter has by now.
    // The condition reaches its field through the alias u.
    EXPECT_EQ(select.Params->Get(0)->GetKind(), QString::fromUtf16(SSecretParameterKind));

    // This entry gives the table's name and no alias, so for the insert the field has to be found
    // by the table alone.
    query->TableList()
        ->Add(QStringLiteral("USERS"), QString())
        ->AddValue(QStringLiteral("SECRETWORD"), 1, false);
    const std::vector<TSQL> inserts = Transaction->InsertDataSQL(query.get(), true);
    ASSERT_EQ(inserts.size(), 1u);
    // Values that are written carry the same kind as values that are compared, and here the value
    // is a number, so the mark does not depend on the value's type.
    EXPECT_EQ(inserts[0].Params->Get(0)->GetKind(), QString::fromUtf16(SSecretParameterKind));
}
