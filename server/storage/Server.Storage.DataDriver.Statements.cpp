// The data statements of a driver transaction.
#include "server/storage/Server.Storage.DataDriver.Statements.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.SysUtils.h"

#include <algorithm>

using namespace DriverIntf;

namespace {

const QString SLineBreak = QStringLiteral("\r\n");

TRef<IParameters> NewParameters() {
    return TRef<IParameters>(new TParameters());
}

// A limit or offset clause of the dialect, or empty when the dialect or the number has none.
QString CountClause(const TDriverSyntax* syntax, PDriverWideStr TDriverSyntax::*clause, int32_t count) {
    if (!syntax || count <= 0) return QString();
    const QString format = DriverText(syntax->*clause);
    return format.isEmpty() ? QString() : Format(format, count);
}

// One selected column, appended to the select's text.
void AppendSelectField(QString& sql, const TSQLDialect& dialect, IQuerySelectFieldReader* field) {
    const QChar quote = dialect.QuoteChar();
    const QString table = field->Table(), name = field->Name(), alias = field->Alias();
    const QString aggregate = field->Aggregate();
    CheckIdentifier(table, quote);
    if (name != QLatin1String("*")) CheckIdentifier(name, quote);
    CheckIdentifier(alias, quote);
    CheckAggregate(aggregate);
    if (!aggregate.isEmpty()) {
        sql += aggregate;
        sql += u'(';
    }
    if (!table.isEmpty()) {
        sql += table;
        sql += u'.';
    }
    sql += name;
    if (!aggregate.isEmpty()) sql += QLatin1String(") ");
    if (!alias.isEmpty()) {
        sql += QLatin1String(" as ");
        sql += alias;
    }
}

// The written tables' values, each under its name, into one list.
void AddTableValues(const TSQLDialect& dialect, IQueryTableReader* table, IParameters* params) {
    const TRef<IQueryValuesReader> values = table->Values();
    for (int32_t v = 0, n = values ? values->Count() : 0; v < n; ++v) {
        const TRef<IQueryValueReader> value = values->ByIndex(v);
        const QString name = value->Name();
        CheckIdentifier(name, dialect.QuoteChar());
        AddParameter(params, name, value->Value(), IsSecretColumn(dialect, name));
    }
}

// The data class's own statements of one kind, all sharing one list of every written value.
std::vector<TSQL> OwnStatements(const TSQLDialect& dialect, IQueryReader* query,
                                const TStringDynArray& texts) {
    const TRef<IParameters> params = NewParameters();
    const TRef<IQueryTablesReader> tables = query->Tables();
    for (int32_t t = 0, n = tables ? tables->Count() : 0; t < n; ++t)
        AddTableValues(dialect, tables->ByIndex(t).get(), params.get());
    std::vector<TSQL> statements;
    statements.reserve(texts.size());
    for (const QString& text : texts)
        statements.push_back(TSQL{text, params, NewParameters()});
    return statements;
}

const TStringDynArray* OwnTexts(IQueryReader* query,
                                const TStringDynArray& (TClassDefinitionSQLs::*list)() const) {
    const TClassDefinitionSQLs* sql = query->Sql();
    if (!sql) return nullptr;
    const TStringDynArray& texts = (sql->*list)();
    return texts.empty() ? nullptr : &texts;
}

QString KeyField(const TSQLDialect& dialect, IQueryReader* query) {
    QString key = query->KeyField();
    CheckIdentifier(key, dialect.QuoteChar());
    return key;
}

// The query's own parameters that the text refers to (the session's grantee id of the rights and
// read-mark joins), bound by name beside the compared values.
void BindQueryParameters(IQueryReader* query, const QString& sql, IParameters* params) {
    auto* model = dynamic_cast<TQuery*>(query ? query->_obj() : nullptr);
    TQueryParameters* list = model ? model->ParameterList() : nullptr;
    for (int32_t i = 0, n = list ? list->Count() : 0; i < n; ++i) {
        TQueryParameter* param = list->Item(i);
        if (sql.contains(u':' + param->Name())) params->Add(param->Name(), param->Value());
    }
}

int32_t FromCount(IQueryReader* query) {
    const TRef<IQueryFromsReader> froms = query->From();
    return froms ? froms->Count() : 0;
}

// The dialect with the table that a condition on the bare key column means: the first of several
// tables, each holding a key column of that name (a class on a base class, a join on the key).
// A select of one table writes with the dialect itself; only a join fills (and answers) AKeyed.
const TSQLDialect& WithKeyTable(const TSQLDialect& dialect, IQueryReader* query, TSQLDialect& AKeyed) {
    if (FromCount(query) < 2) return dialect;
    AKeyed = dialect;
    const TRef<IQueryFromReader> first = query->From()->ByIndex(0);
    AKeyed.KeyTable = first->Alias().isEmpty() ? first->Table() : first->Alias();
    AKeyed.KeyField = query->KeyField();
    return AKeyed;
}

// Whether the where clause can stand beside the written table itself.
bool IsKeyedPath(IQueryReader* query, const QString& key) {
    return FromCount(query) == 1 || IsSimpleWhere(query->Where().get(), key);
}

// The select of the key values the where clause picks over the joined tables, indented.
QString KeySelectSQL(const TSQLDialect& dialect, IQueryReader* query, bool shortForm, const QString& key,
                     IParameters* params, int32_t& counter) {
    QString sql;
    TAliasTable aliases(shortForm, QStringLiteral("A"));
    if (FromCount(query) > 0) {
        const TRef<IQueryFromReader> first = query->From()->ByIndex(0);
        const QString alias = first->Alias();
        sql += QStringLiteral("select ") + (alias.isEmpty() ? first->Table() : alias) + u'.' + key;
    }
    ProcessFroms(dialect, query, sql, aliases);
    TSQLDialect keyed;
    ProcessWhereOrHaving(WithKeyTable(dialect, query, keyed), query->Where().get(), sql, params, false, true, 0,
                         counter);
    BindQueryParameters(query, sql, params);
    sql.replace(SLineBreak, QStringLiteral("\r\n\t"));
    SimplifyTableAliases(sql, aliases);
    SimplifyParameters(sql, params);
    return sql;
}

// "update <table>  set a=:a, ..." with the values added to AParams.
QString UpdateClauseSQL(const TSQLDialect& dialect, IQueryTableReader* table, TAliasTable& aliases,
                        IParameters* params, bool tableAsAlias, bool leaveTableOut, bool indent) {
    const QChar quote = dialect.QuoteChar();
    const QString name = table->Table(), alias = table->Alias();
    CheckIdentifier(name, quote);
    CheckIdentifier(alias, quote);
    QString sql = indent ? QStringLiteral("\t") : QString();
    sql += QStringLiteral("update ");
    if (!leaveTableOut) {
        if (!alias.isEmpty()) {
            aliases.Add(name, alias);
            sql += name + u' ' + alias + u' ' + SLineBreak;
        } else if (tableAsAlias) {
            aliases.Add(name, name);
            sql += name + u' ' + name + u' ' + SLineBreak;
        } else {
            sql += name + SLineBreak;
        }
    }
    sql += QStringLiteral("   set ");
    const TRef<IQueryValuesReader> values = table->Values();
    for (int32_t v = 0, n = values ? values->Count() : 0; v < n; ++v) {
        const TRef<IQueryValueReader> value = values->ByIndex(v);
        const QString column = value->Name();
        CheckIdentifier(column, quote);
        if (v > 0) sql += QStringLiteral("       ");
        sql += column + QStringLiteral("=:") + column;
        if (v + 1 < n) sql += u',' + SLineBreak;
        AddParameter(params, column, value->Value(), IsSecretColumn(dialect, column));
    }
    if (indent) sql.replace(SLineBreak, QStringLiteral("\r\n\t"));
    return sql;
}

template <class F> std::vector<TSQL> PerTable(IQueryReader* query, F&& build) {
    std::vector<TSQL> statements;
    const TRef<IQueryTablesReader> tables = query->Tables();
    const int32_t n = tables ? tables->Count() : 0;
    statements.reserve(size_t(n));
    for (int32_t t = 0; t < n; ++t)
        statements.push_back(build(tables->ByIndex(t).get()));
    return statements;
}

bool SameText(const QString& A, const char* B) {
    return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
}

// The index of the access filter's FROM item: the rights view inner-joined on the first table's key
// and the session's grantee, as the data-class query adds it; -1 when the read has none. AKey
// receives the key column it is joined on.
int32_t RightsJoinIndex(IQueryReader* query, QString& AKey) {
    const TRef<IQueryFromsReader> froms = query->From();
    const QString view = QString::fromLatin1(SQueryRightsView);
    const QString grantee = u':' + QString::fromLatin1(SQueryGranteeParameter);
    for (int32_t i = 1, n = froms ? froms->Count() : 0; i < n; ++i) {
        const TRef<IQueryFromReader> from = froms->ByIndex(i);
        if (!SameText(from->Table(), SQueryRightsView) || !from->Alias().isEmpty() ||
            !SameText(from->JoinType(), SQueryInnerJoin))
            continue;
        const TRef<IQueryFromJoinOnReader> join = from->Join();
        if (!join || join->Count() != 2) continue;
        const TRef<IQueryFromJoinOnPredicateReader> id = join->Get(0), user = join->Get(1);
        if (!id->Bind().isEmpty() ||
            id->Left().compare(view + QStringLiteral(".ID"), Qt::CaseInsensitive) != 0 ||
            user->Bind() != QLatin1String("and") ||
            user->Left().compare(view + QStringLiteral(".GRANTEE"), Qt::CaseInsensitive) != 0 ||
            user->Right() != grantee)
            continue;
        AKey = id->Right();
        return i;
    }
    return -1;
}

// The access filter as a condition on each row: the user's own access row or one of a group the
// user is a member of, each looked up by the rights table's key (grantee, object). The same records
// as the join with the rights view, but without first gathering every record the user may see, so
// a read that its condition or its limit narrows pays only for the rows it looks at.
QString RightsExistsSQL(const QString& AKey, TAliasTable& AAliases) {
    const QString rights = QStringLiteral("SYS$GRANTEE_RIGHTS");
    const QString members = QStringLiteral("SYS$GRANTEE_RELATION");
    const QString grantee = u':' + QString::fromLatin1(SQueryGranteeParameter);
    AAliases.Add(rights, rights);
    AAliases.Add(members, members);
    return QStringLiteral("(exists (select 1 from ") + rights + u' ' + rights + QStringLiteral(" where ") +
           rights + QStringLiteral(".GRANTEE = ") + grantee + QStringLiteral(" and ") + rights +
           QStringLiteral(".ID = ") + AKey + QStringLiteral(")") + SLineBreak +
           QStringLiteral("or exists (select 1 from ") + members + u' ' + members +
           QStringLiteral(" inner join ") + rights + u' ' + rights + QStringLiteral(" on (") + rights +
           QStringLiteral(".GRANTEE = ") + members + QStringLiteral(".GRANTEE_PARENT and ") + rights +
           QStringLiteral(".ID = ") + AKey + QStringLiteral(") where ") + members +
           QStringLiteral(".GRANTEE = ") + grantee + QStringLiteral("))");
}

} // namespace

TSQLDialect QueryDialect(const TSQLDialect& ADialect, IQueryReader* AQuery) {
    TSQLDialect dialect = ADialect;
    auto* query = dynamic_cast<TQuery*>(AQuery ? AQuery->_obj() : nullptr);
    if (!query || query->DataClasses().empty()) return dialect;
    // Without a password field in any of the classes no column is one: most queries are spared
    // the look-up of every column they name.
    const auto hasPassword = [](IDataClass* AClass) {
        for (TRef<IDataClass> c(AClass); c; c = c->GetBaseClass())
            for (const TClassField* field : *c->GetFields())
                if (field->DataType() == TDataClassField::dtPassword) return true;
        return false;
    };
    auto classes = query->DataClasses();
    if (std::none_of(classes.begin(), classes.end(),
                     [&](const TRef<IDataClass>& AClass) { return hasPassword(AClass.get()); }))
        return dialect;
    dialect.IsPasswordField = [classes = std::move(classes)](const QString& AField) {
        const QString name = AField.mid(AField.lastIndexOf(u'.') + 1);
        for (const TRef<IDataClass>& dataClass : classes)
            if (const TClassField* field = FindClassField(dataClass.get(), name))
                if (field->DataType() == TDataClassField::dtPassword) return true;
        return false;
    };
    return dialect;
}

namespace {

// The position of the key among the selected columns: a plain column of that name, neither
// aggregated nor "*"; -1 when the key is not selected so.
int32_t SelectedKeyColumn(IQueryReader* query, const QString& AKey) {
    const TRef<IQuerySelectFieldsReader> fields = query->Fields();
    for (int32_t i = 0, n = fields ? fields->Count() : 0; i < n; ++i) {
        const TRef<IQuerySelectFieldReader> field = fields->ByIndex(i);
        if (!field->Aggregate().isEmpty()) continue;
        const QString table = field->Table();
        const QString column = table.isEmpty() ? field->Name() : table + u'.' + field->Name();
        if (column.compare(AKey, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// Whether the select's rows stand one for one for the rows of its tables, so that dropping rows
// afterwards is the same as a condition in the select: no distinct, grouping or group condition.
bool RowsStandAlone(const TSQLDialect& ADialect, IQueryReader* query) {
    if (query->Distinct()) return false;
    if (const TRef<IQueryGroupByReader> groups = query->GroupBy(); groups && groups->Count() > 0) return false;
    QString having;
    int32_t counter = 0;
    const TRef<IParameters> scratch = NewParameters();
    ProcessWhereOrHaving(ADialect, query->Having().get(), having, scratch.get(), true, true, 0, counter);
    return having.isEmpty();
}

// The keys of the objects the session's grantee may see: its own access rows and those of the
// groups it is a member of, as the rights view has them. A key may come twice; the reader keeps a
// set.
TSQL VisibleKeysSQL(IQueryReader* query) {
    const QString grantee = u':' + QString::fromLatin1(SQueryGranteeParameter);
    QString sql = QStringLiteral("select R.ID from SYS$GRANTEE_RIGHTS R where R.GRANTEE = ") + grantee +
                  SLineBreak + QStringLiteral("union all") + SLineBreak +
                  QStringLiteral("select R.ID from SYS$GRANTEE_RELATION M inner join SYS$GRANTEE_RIGHTS R on "
                                 "(R.GRANTEE = M.GRANTEE_PARENT) where M.GRANTEE = ") +
                  grantee;
    const TRef<IParameters> params = NewParameters();
    BindQueryParameters(query, sql, params.get());
    SimplifyParameters(sql, params.get());
    return TSQL{sql, params, NewParameters()};
}

// How a select applies the access filter of a class with record-level security.
enum class TAccessForm {
    Join,   // the rights view joined on the key
    LookUp, // a look-up of the access rows per row in the where clause
    Apart,  // not in the select: its rows are matched against the visible keys as they are read
};

// The access lists' join that a read apart may leave out of its select: its FROM item and the
// selected list column, which the select then writes as a null in the list's place.
struct TListsJoin {
    int32_t From = -1;
    int32_t Column = -1;
    QString Name; // the lists' alias, or their table's name
};

const QString SAclTable = QStringLiteral("SYS$ACL");

// The left join of the access lists on the key (each object has one list at most, under its key)
// with one column of it selected and nothing else of it: the join that a read apart can replace by
// one read of the lists. None when the query joins them otherwise.
TListsJoin FindListsJoin(IQueryReader* AQuery, const QString& AKey) {
    const TRef<IQueryFromsReader> froms = AQuery->From();
    TListsJoin found;
    for (int32_t i = 1, n = froms ? froms->Count() : 0; i < n && found.From < 0; ++i) {
        const TRef<IQueryFromReader> from = froms->ByIndex(i);
        if (from->Table().compare(SAclTable, Qt::CaseInsensitive) != 0 ||
            !SameText(from->JoinType(), SQueryLeftOuterJoin))
            continue;
        const TRef<IQueryFromJoinOnReader> join = from->Join();
        if (!join || join->Count() != 1) continue;
        const TRef<IQueryFromJoinOnPredicateReader> on = join->Get(0);
        const QString name = from->Alias().isEmpty() ? from->Table() : from->Alias();
        const QString listKey = name + QStringLiteral(".ID");
        if (!on->Bind().isEmpty() || !((SameText(on->Left(), listKey) && SameText(on->Right(), AKey)) ||
                                       (SameText(on->Left(), AKey) && SameText(on->Right(), listKey))))
            continue;
        found.From = i;
        found.Name = name;
    }
    if (found.From < 0) return {};
    const QString& name = found.Name;
    const TRef<IQuerySelectFieldsReader> fields = AQuery->Fields();
    for (int32_t i = 0, n = fields ? fields->Count() : 0; i < n; ++i) {
        const TRef<IQuerySelectFieldReader> field = fields->ByIndex(i);
        if (!SameText(field->Table(), name)) continue;
        // A second column of the lists, or one that is not the list itself, keeps the join.
        if (found.Column >= 0 || !field->Aggregate().isEmpty() || !SameText(field->Name(), u"ACL")) return {};
        found.Column = i;
    }
    return found.Column >= 0 ? found : TListsJoin{};
}

// The select. AForm is the most the caller allows (LookUp allows the look-up form, Apart both) and
// receives the form written; AKeyColumn the key's column for the form Apart. ALists names the
// access lists' join to leave out and the column that holds a null in its place.
TSQL SelectSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort, int32_t& AParamCounter,
               TAccessForm& AForm, int32_t& AKeyColumn, const TListsJoin& ALists = {}) {
    const TDriverSyntax* syntax = ADialect.Syntax;
    const TRef<IParameters> params = NewParameters();
    TAliasTable aliases(AShort, QStringLiteral("A"));
    QString sql;
    if (const TClassDefinitionSQLs* own = AQuery->Sql()) sql += own->GetSelect();
    const int32_t limit = AQuery->Limit(), offset = AQuery->Offset();
    // The where clause first: whether the read is narrowed decides how the access filter is written.
    // Nothing before it takes parameters, so their numbering is as in the written order.
    TSQLDialect keyedStore;
    const TSQLDialect& keyed = WithKeyTable(ADialect, AQuery, keyedStore);
    QString where;
    ProcessWhereOrHaving(keyed, AQuery->Where().get(), where, params.get(), false, true, 0, AParamCounter);
    const QString whereHead = SLineBreak + QStringLiteral("where ");
    QString key;
    int32_t rights = AForm != TAccessForm::Join && sql.isEmpty() ? RightsJoinIndex(AQuery, key) : -1;
    // Narrowed, the look-up per row costs only the rows looked at. Unnarrowed, every row is read:
    // the visible keys read once and matched as the rows arrive cost less than either a look-up
    // per row or the view's sorted union joined on the key, which stays for the selects whose rows
    // a later match cannot stand for.
    const bool narrowed = !where.isEmpty() || limit > 0 || offset > 0;
    TAccessForm form = TAccessForm::Join;
    AKeyColumn = -1;
    if (rights >= 0 && IsIdentifier(key, ADialect.QuoteChar())) {
        if (narrowed) {
            if (where.isEmpty() || where.startsWith(whereHead)) form = TAccessForm::LookUp;
        } else if (AForm == TAccessForm::Apart && RowsStandAlone(ADialect, AQuery)) {
            AKeyColumn = SelectedKeyColumn(AQuery, key);
            if (AKeyColumn >= 0) form = TAccessForm::Apart;
        }
    }
    if (form == TAccessForm::Join) rights = -1;
    AForm = form;
    if (sql.isEmpty()) {
        sql += QStringLiteral("select");
        for (const QString& clause : {CountClause(syntax, &TDriverSyntax::SelectLimit, limit),
                                      CountClause(syntax, &TDriverSyntax::SelectOffset, offset)})
            if (!clause.isEmpty()) sql += u' ' + clause;
        if (AQuery->Distinct()) sql += QStringLiteral(" distinct");
        sql += SLineBreak;
        const TRef<IQuerySelectFieldsReader> fields = AQuery->Fields();
        const int32_t count = fields ? fields->Count() : 0;
        sql.reserve(sql.size() + 64 * qsizetype(count) + 512);
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0) {
                sql += u',';
                sql += SLineBreak;
            }
            sql += u'\t';
            const TRef<IQuerySelectFieldReader> field = fields->ByIndex(i);
            if (i == ALists.Column) {
                const QString alias = field->Alias();
                sql += QStringLiteral("null as ") + (alias.isEmpty() ? field->Name() : alias);
            } else {
                AppendSelectField(sql, ADialect, field.get());
            }
        }
        if (count == 0) sql += QStringLiteral("\t*");
        ProcessFroms(ADialect, AQuery, sql, aliases, {rights, ALists.From});
    } else {
        sql += SLineBreak;
    }
    if (form == TAccessForm::LookUp) {
        const QString condition = where.mid(whereHead.size());
        where = whereHead + RightsExistsSQL(key, aliases);
        if (!condition.isEmpty()) where += SLineBreak + QStringLiteral("and (") + condition + u')';
    }
    sql += where;
    ProcessGroupBy(ADialect, AQuery->GroupBy().get(), sql);
    ProcessWhereOrHaving(keyed, AQuery->Having().get(), sql, params.get(), true, true, 0, AParamCounter);
    ProcessOrderBy(ADialect, AQuery->OrderBy().get(), sql);
    for (const QString& clause : {CountClause(syntax, &TDriverSyntax::WhereLimit, limit),
                                  CountClause(syntax, &TDriverSyntax::WhereOffset, offset)}) {
        if (clause.isEmpty()) continue;
        StartNewLine(sql);
        sql += clause;
    }
    BindQueryParameters(AQuery, sql, params.get());
    SimplifyTableAliases(sql, aliases);
    SimplifyParameters(sql, params.get());
    return TSQL{sql, params, NewParameters()};
}

// The select in the form asked for, or with the view joined when the query names the view's
// columns itself.
TSQL SelectWithForm(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort, int32_t& AParamCounter,
                    TAccessForm& AForm, int32_t& AKeyColumn) {
    const int32_t counter = AParamCounter;
    TSQL select = SelectSQL(ADialect, AQuery, AShort, AParamCounter, AForm, AKeyColumn);
    if (AForm == TAccessForm::Join ||
        !select.SQL.contains(QString::fromLatin1(SQueryRightsView) + u'.', Qt::CaseInsensitive))
        return select;
    AParamCounter = counter;
    AForm = TAccessForm::Join;
    return SelectSQL(ADialect, AQuery, AShort, AParamCounter, AForm, AKeyColumn);
}

} // namespace

TSQL ReadDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort, int32_t& AParamCounter) {
    TAccessForm form = TAccessForm::LookUp;
    int32_t keyColumn = -1;
    return SelectWithForm(ADialect, AQuery, AShort, AParamCounter, form, keyColumn);
}

TReadStatement ReadStatementSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort,
                                int32_t& AParamCounter) {
    TAccessForm form = TAccessForm::Apart;
    TReadStatement read;
    const int32_t counter = AParamCounter;
    read.Select = SelectWithForm(ADialect, AQuery, AShort, AParamCounter, form, read.KeyColumn);
    if (form != TAccessForm::Apart) {
        read.KeyColumn = -1;
        return read;
    }
    read.Visible = VisibleKeysSQL(AQuery);
    read.Table = AQuery->From()->ByIndex(0)->Table();
    int32_t joinedCounter = counter, unused = -1;
    TAccessForm joined = TAccessForm::Join;
    read.Joined = SelectSQL(ADialect, AQuery, AShort, joinedCounter, joined, unused);
    // The access lists read apart as well: one read of them all, kept for the visible keys, in
    // place of a look-up of each row's list.
    QString key;
    RightsJoinIndex(AQuery, key);
    const TListsJoin lists = FindListsJoin(AQuery, key);
    if (lists.From < 0) return read;
    int32_t bareCounter = counter, bareKey = -1;
    TAccessForm bare = TAccessForm::Apart;
    TSQL select = SelectSQL(ADialect, AQuery, AShort, bareCounter, bare, bareKey, lists);
    // A list named anywhere else in the select (its order) keeps the join.
    if (bare != TAccessForm::Apart || bareKey != read.KeyColumn ||
        select.SQL.contains(lists.Name + u'.', Qt::CaseInsensitive))
        return read;
    read.Bare = std::move(select);
    read.ListColumn = lists.Column;
    read.ListTable = SAclTable;
    read.Lists = TSQL{QStringLiteral("select ID, ACL from ") + SAclTable, NewParameters(), NewParameters()};
    return read;
}

std::vector<TSQL> InsertDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool /*AShort*/) {
    if (const TStringDynArray* own = OwnTexts(AQuery, &TClassDefinitionSQLs::GetInsert))
        return OwnStatements(ADialect, AQuery, *own);
    return PerTable(AQuery, [&](IQueryTableReader* table) {
        const TRef<IParameters> params = NewParameters();
        const QString name = table->Table();
        CheckIdentifier(name, ADialect.QuoteChar());
        const TRef<IQueryValuesReader> list = table->Values();
        const int32_t n = list ? list->Count() : 0;
        QStringList columns;
        columns.reserve(n);
        qsizetype length = 0;
        for (int32_t v = 0; v < n; ++v) {
            columns.append(list->ByIndex(v)->Name());
            length += columns.back().size();
        }
        AddTableValues(ADialect, table, params.get());
        QString sql;
        sql.reserve(name.size() + 2 * length + 4 * qsizetype(n) + 40);
        sql += QLatin1String("insert into ");
        sql += name;
        sql += SLineBreak;
        sql += u'(';
        for (int32_t v = 0; v < n; ++v) {
            if (v > 0) sql += QLatin1String(", ");
            sql += u' ';
            sql += columns[v];
        }
        sql += QLatin1String(" )");
        sql += SLineBreak;
        sql += QLatin1String("values ");
        sql += SLineBreak;
        sql += QLatin1String("( ");
        for (int32_t v = 0; v < n; ++v) {
            if (v > 0) sql += QLatin1String(", ");
            sql += u':';
            sql += columns[v];
        }
        sql += QLatin1String(" )");
        return TSQL{sql, params, NewParameters()};
    });
}

std::vector<TSQL> UpdateDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort,
                                int32_t& AParamCounter) {
    if (const TStringDynArray* own = OwnTexts(AQuery, &TClassDefinitionSQLs::GetUpdate))
        return OwnStatements(ADialect, AQuery, *own);
    const QString key = KeyField(ADialect, AQuery);
    if (IsKeyedPath(AQuery, key)) {
        return PerTable(AQuery, [&](IQueryTableReader* table) {
            TAliasTable aliases(AShort, QStringLiteral("A"));
            const TRef<IParameters> params = NewParameters();
            QString where;
            ProcessWhereOrHaving(ADialect, AQuery->Where().get(), where, params.get(), false, true, 0,
                                 AParamCounter);
            QString sql =
                UpdateClauseSQL(ADialect, table, aliases, params.get(), false, false, false) + where;
            if (AShort && !table->Alias().isEmpty()) SimplifyTableAliases(sql, aliases);
            SimplifyParameters(sql, params.get());
            return TSQL{sql, params, NewParameters()};
        });
    }
    const TRef<IParameters> selectParams = NewParameters();
    const QString keySelect = KeySelectSQL(ADialect, AQuery, AShort, key, selectParams.get(), AParamCounter);
    const bool merge = ADialect.Syntax && ADialect.Syntax->MergeSupport;
    return PerTable(AQuery, [&](IQueryTableReader* table) {
        TAliasTable aliases(AShort, QStringLiteral("U"));
        const TRef<IParameters> values = NewParameters();
        QString update = UpdateClauseSQL(ADialect, table, aliases, values.get(), true, merge, true);
        SimplifyTableAliases(update, aliases);
        QString sql;
        if (merge) {
            QString on = QStringLiteral("on (T.ID = S.ID)");
            on.replace(QLatin1String("ID"), key);
            sql = QStringLiteral("merge into ") + table->Table() + QStringLiteral(" T") + SLineBreak +
                  QStringLiteral("using ( ") + keySelect + QStringLiteral(" ) S ") + SLineBreak + on +
                  SLineBreak + QStringLiteral("when matched then") + SLineBreak + update;
        } else {
            sql = update + SLineBreak + QStringLiteral("where ") + key + QStringLiteral(" in ") + SLineBreak +
                  u'(' + keySelect + u')';
        }
        return TSQL{sql, selectParams, values};
    });
}

std::vector<TSQL> DeleteDataSQL(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort,
                                int32_t& AParamCounter) {
    if (const TStringDynArray* own = OwnTexts(AQuery, &TClassDefinitionSQLs::GetDelete))
        return OwnStatements(ADialect, AQuery, *own);
    const QString key = KeyField(ADialect, AQuery);
    const TRef<IParameters> params = NewParameters();
    if (IsKeyedPath(AQuery, key)) {
        QString where;
        ProcessWhereOrHaving(ADialect, AQuery->Where().get(), where, params.get(), false, true, 0,
                             AParamCounter);
        SimplifyParameters(where, params.get());
        return PerTable(AQuery, [&](IQueryTableReader* table) {
            const QString name = table->Table(), alias = table->Alias();
            const QChar quote = ADialect.QuoteChar();
            CheckIdentifier(name, quote);
            CheckIdentifier(alias, quote);
            QString sql = QStringLiteral("delete from ") + name + u' ';
            if (alias.isEmpty()) {
                sql += where;
            } else if (AShort) {
                sql += QStringLiteral("A0 ") + QString(where).replace(alias + u'.', QStringLiteral("A0."));
            } else {
                sql += alias + u' ' + where;
            }
            return TSQL{sql, params, NewParameters()};
        });
    }
    const QString keySelect = KeySelectSQL(ADialect, AQuery, AShort, key, params.get(), AParamCounter);
    return PerTable(AQuery, [&](IQueryTableReader* table) {
        const QString name = table->Table();
        CheckIdentifier(name, ADialect.QuoteChar());
        const QString sql = QStringLiteral("delete from ") + name + QStringLiteral(" where ") + key +
                            QStringLiteral(" in ( ") + keySelect + QStringLiteral(" )");
        return TSQL{sql, params, NewParameters()};
    });
}

TSQLs ReadSQLs(const TSQLDialect& ADialect, IQueryReader* AQuery, bool AShort) {
    int32_t counter = 0;
    TSQLs sqls;
    sqls.Select = ReadDataSQL(ADialect, AQuery, AShort, counter);
    sqls.Insert = InsertDataSQL(ADialect, AQuery, AShort);
    sqls.Update = UpdateDataSQL(ADialect, AQuery, AShort, counter);
    sqls.Delete = DeleteDataSQL(ADialect, AQuery, AShort, counter);
    return sqls;
}
