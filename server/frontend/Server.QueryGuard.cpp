// A query that a client sent in its text form, checked against the data-class model before any
// statement is built from it.
#include "server/frontend/Server.QueryGuard.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.GranteeService.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/session/Server.Session.h"
#include "server/storage/Server.Service.h"

#include <algorithm>

namespace {

const QString SGuardClass = QStringLiteral("TQueryGuard");
const QString SGuardMethod = QStringLiteral("Query.Check");
// Rows of this table are read by their owners alone.
constexpr const char* SCertificateTable = "SYS$CERT";

bool SameName(const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) == 0;
}

// The third name depends on the query: when the first table is ORDERS, ORDERS$A counts as its
// access table. Callers skip such a table only when it is a join after the first FROM item, so a
// query that starts with one is still treated as a query of that table.
bool IsRightsTable(const QString& ATable, const QString& AFirstTable) {
    return SameName(ATable, QLatin1String(SQueryRightsView)) ||
           SameName(ATable, QLatin1String(SQueryAccessList)) ||
           SameName(ATable, AFirstTable + QStringLiteral("$A"));
}

bool HasField(IDataClass* ADataClass, const QString& AField) {
    // The key field is accepted by its name alone, before the class's field list is searched.
    return SameName(AField, QLatin1String(SQueryKeyField)) || FindClassField(ADataClass, AField) != nullptr;
}

bool HasOwnStatements(TQuery* AQuery) {
    // One statement of any of the four kinds is enough; a query without an SQL object has none.
    const TClassDefinitionSQLs* sql = AQuery->Sql();
    return sql && (!sql->GetSelect().isEmpty() || !sql->GetInsert().empty() || !sql->GetUpdate().empty() ||
                   !sql->GetDelete().empty());
}

// Columns that hold passwords, pass phrases or private keys: a client query may not name them at
// all, not even in a condition, where a yes or no answer reads them a character at a time.
bool IsSecretField(IDataClass* ADataClass, const QString& AField) {
    // Four of the words count anywhere in the name, so USERPWDHASH is secret, while PKEY must be
    // the whole name, so PKEYID is not caught by it. The trim keeps surrounding blanks from hiding
    // an exact match.
    const QString name = AField.trimmed();
    if (name.contains(QLatin1String("PWD"), Qt::CaseInsensitive) ||
        name.contains(QLatin1String("PASSWORD"), Qt::CaseInsensitive) ||
        name.contains(QLatin1String("PASSPHRASE"), Qt::CaseInsensitive) ||
        name.compare(QLatin1String("PKEY"), Qt::CaseInsensitive) == 0 ||
        name.contains(QLatin1String("PRIVATEKEY"), Qt::CaseInsensitive))
        return true;
    // The name test comes first and works without a class; the field's type can only be asked when
    // there is one.
    const TClassField* field = ADataClass ? FindClassField(ADataClass, name) : nullptr;
    return field && field->DataType() == TDataClassField::dtPassword;
}

[[noreturn]] void RefuseSecret(const QString& ATable, const QString& AField) {
    throw EAccessDenied(ATable.isEmpty()
                            ? Format("Column %s holds secrets and may not be queried", AField)
                            : Format("Column %s.%s holds secrets and may not be queried", ATable, AField));
}

// The column inside an aggregate of a having condition ("count(ID)"), else the text itself.
QString ColumnOf(const QString& AText) {
    // For "count(ID)" the bracket is at 5 and the size is 9, so mid(6, 2) gives "ID". A text that
    // does not end in a closing bracket comes back unchanged.
    const qsizetype open = AText.indexOf(u'(');
    if (open < 0 || !AText.endsWith(u')')) return AText;
    return AText.mid(open + 1, AText.size() - open - 2).trimmed();
}

} // namespace

// The three pointers are kept as they are and never freed here, so their objects must outlive the
// guard. The answer on the "sql" right is remembered too, which ties a guard to one session.
TQueryGuard::TQueryGuard(IyrServer* AServer, IServerSession* ASession, ITransaction* ATransaction)
    : fServer(AServer), fSession(ASession), fTransaction(ATransaction) {}

// Starts the recursion with no outer tables. The query is changed in place, with its select list
// expanded and conditions possibly added, so the statement must be built from this same object
// afterwards.
void TQueryGuard::Check(TQuery* AQuery) {
    CheckQuery(AQuery, {}, false);
}

bool TQueryGuard::IsPrivileged() {
    // With the session's checks off everyone counts as privileged; with them on, a session without
    // a grantee does not.
    if (!fSession->GetEnableSecurity()) return true;
    const TRef<ISessionGrantee> grantee = fSession->Grantee();
    return grantee && grantee->IsAdministrator();
}

void TQueryGuard::RequireSQLRight(const QString& ATable) {
    // The right is looked up once and the answer kept in fSQLRight, so a query with several tables
    // of no class asks the session a single time. A refusal is kept as well and throws at each
    // later call.
    if (fSQLRight == 0) {
        bool granted = IsPrivileged();
        if (!granted) {
            const TRef<IDataClasses> classes = fServer->GetDataClasses();
            const TRef<IDataClass> grantees = classes->GetByID(QString::fromUtf16(SGranteeClassID));
            // The right is asked on the grantee class and not on the table at hand, which is why
            // one answer serves all tables. If that class is not found, the right counts as not
            // granted.
            granted = grantees && fSession->CheckRightSilent(fTransaction, grantees.get(),
                                                             QString::fromUtf16(SClassObjectID),
                                                             QLatin1String(RightExecuteSQL), false);
        }
        fSQLRight = granted ? 2 : 1;
    }
    if (fSQLRight == 1)
        throw EAccessDenied(
            ATable.isEmpty()
                ? QStringLiteral("A query with statements of its own needs the 'sql' right")
                : Format("%s is the table of no data class: a query on it needs the 'sql' right", ATable));
}

TRef<IDataClass> TQueryGuard::ClassOfTable(const QString& ATable) {
    TRef<IDataClass> dataClass = fServer->GetDataClasses()->GetByName(ATable);
    // RequireSQLRight throws when the right is missing, so a null result tells the caller that the
    // table has no class and that the right was granted.
    if (!dataClass) RequireSQLRight(ATable);
    return dataClass;
}

void TQueryGuard::CheckColumn(const TSources& ASources, const QString& ATable, const QString& AField) {
    // A field of a class that holds secrets, or a secret name of a table of no class. A column
    // without its table is taken as any table's, the table's own columns beside its class's fields
    // included, so its name alone decides.
    const auto secretIn = [&](const TSource& ASource, bool AAnyColumn) {
        // The rights and access tables are built from the session and have no class, so the secret
        // test does not apply to them.
        if (ASource.Rights) return false;
        if (!ASource.DataClass || AAnyColumn) return IsSecretField(ASource.DataClass.get(), AField);
        // With a table given and its class known, only a real field of the class can be secret;
        // another name falls through to the error about unknown fields.
        return HasField(ASource.DataClass.get(), AField) && IsSecretField(ASource.DataClass.get(), AField);
    };
    if (ATable.isEmpty()) {
        // All sources are tested for secrets before any may accept the column. In a single loop, a
        // first table with a harmless field of that name would accept it before a second table,
        // where it is a password, was looked at.
        for (const TSource& source : ASources)
            if (secretIn(source, true)) RefuseSecret(ATable, AField);
        for (const TSource& source : ASources)
            if (source.Rights || !source.DataClass || HasField(source.DataClass.get(), AField)) return;
        RaiseServiceError(SGuardClass, SGuardMethod,
                          Format("Field %s is not a field of the query's data classes", AField));
    }
    for (const TSource& source : ASources) {
        if (!SameName(source.Name, ATable)) continue;
        if (secretIn(source, false)) RefuseSecret(ATable, AField);
        // A table of no class has no field list to compare with, so any column that is not secret
        // by name passes; the "sql" right was already required for the table.
        if (source.Rights || !source.DataClass || HasField(source.DataClass.get(), AField)) return;
        RaiseServiceError(SGuardClass, SGuardMethod,
                          Format("Field %s.%s is not a field of data class %s", ATable, AField,
                                 source.DataClass->GetName()));
    }
    RaiseServiceError(SGuardClass, SGuardMethod, Format("Table %s is not part of the query", ATable));
}

void TQueryGuard::CheckColumnText(const TSources& ASources, const QString& AText) {
    QString table, field;
    // The aggregate is peeled off before the split: "count(O.ID)" becomes "O.ID", then table O and
    // field ID. A plain "ID" leaves the table empty, and CheckColumn then looks through all
    // sources.
    TQueryWhere::SplitField(ColumnOf(AText), table, field);
    CheckColumn(ASources, table, field);
}

void TQueryGuard::CheckWhere(TQuery* AQuery, IWhereReader* ANode, const TSources& ASources) {
    // The cast also turns a null node into null, which ends the walk of this branch.
    auto* node = dynamic_cast<TQueryWhere*>(ANode);
    if (!node) return;
    if (!node->Field().isEmpty()) {
        CheckColumn(ASources, node->Table(), ColumnOf(node->Field()));
        // The right side of a condition may be a column instead of a constant, as in A.X = B.Y. It
        // is then held to the same rules as the left side, or a secret column could be compared
        // from there.
        if (node->IsValueFieldName()) CheckColumnText(ASources, V2Str(node->Value()));
    }
    // The sub-query gets this level's sources, so its conditions may name columns of the query
    // around it. The comparison with AQuery stops an endless recursion when a node hands back the
    // query it belongs to.
    if (TQuery* sub = node->ExistsQuery(); sub && sub != AQuery) CheckQuery(sub, ASources, true);
    for (int32_t i = 0; i < node->Count(); ++i)
        CheckWhere(AQuery, node->Item(i), ASources);
}

// Replaces stars, or an empty select list, by named columns. It needs the finished source list and
// must run before the select columns are checked and their aliases gathered, so that the added
// columns take part in both.
void TQueryGuard::ExpandSelectAll(TQuery* AQuery, const TSources& ASources) {
    TQuerySelectFields* fields = AQuery->SelectFields();
    bool all = fields->Count() == 0;
    QStringList tables;
    for (int32_t i = 0; i < fields->Count(); ++i)
        if (fields->Item(i)->Name() == QLatin1String("*")) {
            // The star of count(*) stands for rows and not for columns, so it asks for no
            // expansion.
            if (!fields->Item(i)->Aggregate().isEmpty()) continue;
            if (fields->Item(i)->Table().isEmpty())
                all = true;
            else
                tables << fields->Item(i)->Table();
        }
    if (!all && tables.isEmpty()) return;
    // A table of no class keeps its "*": the "sql" right was needed for it.
    for (const TSource& source : ASources)
        if (!source.Rights && !source.DataClass && (all || tables.contains(source.Name, Qt::CaseInsensitive)))
            return;
    struct TEntry {
        QString Table, Name, Alias, Aggregate;
    };
    // The entries are copied because Clear empties the list that the field pointers come from; the
    // list is then rebuilt in the order of the text.
    std::vector<TEntry> entries;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        TQuerySelectField* field = fields->Item(i);
        entries.push_back({field->Table(), field->Name(), field->Alias(), field->Aggregate()});
    }
    fields->Clear();
    // Names already in the result, shared by all sources. The first table that brings a name wins,
    // so the key field appears once for a chain of tables, and a FROM item listed under both alias
    // and table name does not add its columns twice.
    QStringList names;
    const auto addClassFields = [&](const TSource& ASource) {
        if (ASource.Rights || !ASource.DataClass) return;
        // The key field goes in front whether or not the class lists it; if it does, the check of
        // names drops the second one.
        QStringList own{QLatin1String(SQueryKeyField)};
        TClassFields* list = ASource.DataClass->GetFields();
        // Calculated fields are left out, and so are secret ones: CheckColumn runs over the
        // expanded list afterwards and would refuse the whole query for a column the client never
        // named.
        for (int32_t f = 0; list && f < list->Count(); ++f)
            if (!list->Get(f)->IsCalculated() &&
                !IsSecretField(ASource.DataClass.get(), list->Get(f)->GetName()))
                own << list->Get(f)->GetName();
        for (const QString& name : own) {
            if (names.contains(name, Qt::CaseInsensitive)) continue;
            names << name;
            TQuerySelectField* added = fields->Add();
            added->SetTable(ASource.Name);
            added->SetName(name);
            added->SetAlias(name);
        }
    };
    // An empty select list has no entries to put back, so every table with a class gives its
    // fields in source order.
    if (all && entries.empty()) {
        for (const TSource& source : ASources)
            addClassFields(source);
        return;
    }
    for (const TEntry& entry : entries) {
        if (entry.Name != QLatin1String("*") || !entry.Aggregate.isEmpty()) {
            TQuerySelectField* added = fields->Add();
            added->SetTable(entry.Table);
            added->SetName(entry.Name);
            added->SetAlias(entry.Alias);
            added->SetAggregate(entry.Aggregate);
            // A written column is remembered under the name it has in the result, so a star after
            // it does not bring that name again: "ID as NAME, *" adds no second NAME.
            names << (entry.Alias.isEmpty() ? entry.Name : entry.Alias);
            continue;
        }
        // A bare star takes every source, while "t.*" takes only the source called t.
        for (const TSource& source : ASources)
            if (entry.Table.isEmpty() || SameName(entry.Table, source.Name)) addClassFields(source);
    }
}

// Checks one query level. The tables come first, because every later step resolves columns against
// the source list; then joins, select list, conditions, grouping and order. Exists conditions come
// back here through CheckWhere, with ASubQuery set.
void TQueryGuard::CheckQuery(TQuery* AQuery, const TSources& AOuter, bool ASubQuery) {
    if (HasOwnStatements(AQuery)) RequireSQLRight(QString());
    if (!AQuery->Security() && !IsPrivileged()) AQuery->SetSecurity(true);

    // A copy, so the tables of one sub-query do not become visible to its neighbours or to the
    // query around it.
    TSources sources = AOuter;
    std::vector<TRef<IDataClass>> classes;
    bool firstIsClass = false;
    TQueryFroms* froms = AQuery->Froms();
    const QString first = froms->Count() > 0 ? froms->Get(0)->Table() : QString();
    for (int32_t i = 0; i < froms->Count(); ++i) {
        TQueryFrom* from = froms->Get(i);
        // The rights joins are made from the session below; those of the text go.
        if (i > 0 && !from->JoinType().isEmpty() && IsRightsTable(from->Table(), first)) continue;
        TRef<IDataClass> dataClass = ClassOfTable(from->Table());
        // Remembered apart, because tables of no class are not put into classes: its front may
        // belong to a later table.
        if (i == 0) firstIsClass = dataClass != nullptr;
        // Classes are compared by object, so a table joined twice gives one entry, and the access
        // check does not repeat it.
        if (dataClass && std::none_of(classes.begin(), classes.end(),
                                      [&](const TRef<IDataClass>& c) { return c.get() == dataClass.get(); }))
            classes.push_back(dataClass);
        // Columns may be written with the alias or with the table's own name, so an aliased item
        // is entered under both.
        sources.push_back({from->AliasOrTable(), dataClass, false});
        if (!from->Alias().isEmpty()) sources.push_back({from->Table(), dataClass, false});
    }
    for (const char* rights : {SQueryRightsView, SQueryAccessList})
        sources.push_back({QLatin1String(rights), nullptr, true});
    if (!first.isEmpty()) sources.push_back({first + QStringLiteral("$A"), nullptr, true});

    TQueryTables* tables = AQuery->TableList();
    for (int32_t i = 0; i < tables->Count(); ++i) {
        TQueryTable* table = tables->Item(i);
        const TRef<IDataClass> dataClass = ClassOfTable(table->Table());
        // Written columns are checked against their own table alone; a field of another table in
        // the query is not accepted as a target.
        const TSources target{{table->Table(), dataClass, false}};
        TQueryValues* values = table->ValueList();
        for (int32_t v = 0; v < values->Count(); ++v)
            CheckColumn(target, table->Table(), values->Item(v)->Name());
        sources.push_back({table->Alias().isEmpty() ? table->Table() : table->Alias(), dataClass, false});
    }

    // A second pass over the FROM items, since a join condition may name a table that comes later
    // in the list, or a written one. All sources must be known by now.
    for (int32_t i = 0; i < froms->Count(); ++i) {
        // A rights join of the text goes, and its grantee parameter with it.
        if (i > 0 && !froms->Get(i)->JoinType().isEmpty() && IsRightsTable(froms->Get(i)->Table(), first)) continue;
        TQueryFromJoinOn* join = froms->Get(i)->JoinOnList();
        for (int32_t p = 0; join && p < join->Count(); ++p)
            for (const QString& operand : {join->Item(p)->Left(), join->Item(p)->Right()}) {
                if (operand.startsWith(u':'))
                    RaiseServiceError(SGuardClass, SGuardMethod,
                                      Format("Query parameter %s is not known", operand));
                CheckColumnText(sources, operand);
            }
    }
    ExpandSelectAll(AQuery, sources);
    TQuerySelectFields* fields = AQuery->SelectFields();
    QStringList aliases;
    for (int32_t i = 0; i < fields->Count(); ++i) {
        TQuerySelectField* field = fields->Item(i);
        // A star left after the expansion belongs to an aggregate or to a select that reads a
        // table of no class, and names no single column to check.
        if (field->Name() != QLatin1String("*")) CheckColumn(sources, field->Table(), field->Name());
        aliases << (field->Alias().isEmpty() ? field->Name() : field->Alias());
    }
    CheckWhere(AQuery, AQuery->WhereRoot(), sources);
    CheckWhere(AQuery, AQuery->HavingRoot(), sources);
    TQueryGroupBy* groups = AQuery->GroupByList();
    for (int32_t i = 0; i < groups->Count(); ++i)
        CheckColumnText(sources, groups->Item(i)->Field());
    TQueryOrderBy* order = AQuery->OrderByList();
    // An order item may be a result name such as N in "count(ID) as N", which is a field of no
    // table. The column behind it was checked with the select list, so only other names go to
    // CheckColumnText.
    for (int32_t i = 0; i < order->Count(); ++i)
        if (!aliases.contains(order->Item(i)->Field(), Qt::CaseInsensitive))
            CheckColumnText(sources, order->Item(i)->Field());

    // The rights joins belong to the class whose table chain the query starts with: the first
    // table's class, or the most derived class of its chain, as a client's class query has it. A
    // first table of no class was allowed by the "sql" right, which reads every table anyway.
    if (!firstIsClass) classes.clear();
    // For tables of classes A, B derived from A, and C derived from B, the front moves from A to B
    // and then to C, because each step compares with the current front. A class from outside the
    // chain never gets there.
    for (size_t i = 1; i < classes.size(); ++i)
        for (TRef<IDataClass> base = classes[i]->GetBaseClass(); base; base = base->GetBaseClass())
            if (base.get() == classes.front().get()) {
                std::swap(classes.front(), classes[i]);
                break;
            }
    // Comes after CheckWhere, so the owner condition it adds is not itself checked as text of the
    // client. Sub-queries pass here too, each limited in its own condition.
    LimitCertificates(AQuery);
    AQuery->BindDataClasses(static_cast<ISession*>(fSession), classes);
    // The caller checks the top level's classes for what the request does; a sub-query reads its
    // classes as much as a select would, so each needs the access right a select of it needs.
    if (ASubQuery) CheckAccess(classes);
}

// A class is skipped when another one in the list derives from it: with Person and Employee, where
// Employee derives from Person, only Employee is checked. The search starts at the base class, so
// a class does not rule itself out.
void TQueryGuard::CheckAccess(const std::vector<TRef<IDataClass>>& AClasses) {
    for (const TRef<IDataClass>& dataClass : AClasses) {
        const bool derived =
            std::any_of(AClasses.begin(), AClasses.end(), [&](const TRef<IDataClass>& other) {
                for (TRef<IDataClass> base = other->GetBaseClass(); base; base = base->GetBaseClass())
                    if (base.get() == dataClass.get()) return true;
                return false;
            });
        if (!derived)
            fSession->CheckAccessRight(fTransaction, dataClass.get(), QString::fromUtf16(SClassObjectID));
    }
}

QStringList TQueryGuard::CertificateOwnerIDs() {
    // A server session supplies its own list. Any other kind gives the grantee's ID alone, or an
    // empty list without a grantee, which LimitCertificates turns into a condition that matches
    // nothing.
    if (auto* session = dynamic_cast<TServerSession*>(fSession)) return session->CertificateOwnerIDs();
    const TRef<ISessionGrantee> grantee = fSession->Grantee();
    return grantee ? QStringList{grantee->GetID()} : QStringList();
}

void TQueryGuard::LimitCertificates(TQuery* AQuery) {
    if (IsPrivileged()) return;
    TQueryFroms* froms = AQuery->Froms();
    const QString first = froms->Count() > 0 ? froms->Get(0)->Table() : QString();
    // OUSR is a column of the class chain's SYS$DATA table, joined under the same alias prefix.
    const auto dataTableOf = [&](const QString& ACertificate) {
        const QString table = QLatin1String(SCertificateTable);
        // The alias BSYS$CERT gives the prefix B and so the partner BSYS$DATA. A plain SYS$CERT,
        // or an alias that does not end in that name, gives an empty prefix and looks for
        // SYS$DATA.
        const QString prefix = ACertificate.endsWith(table, Qt::CaseInsensitive)
                                   ? ACertificate.left(ACertificate.size() - table.size())
                                   : QString();
        QString data = prefix + QStringLiteral("SYS$DATA");
        // Both table and alias must fit. An alias alone could belong to another table, and the
        // condition would then test that table's OUSR.
        for (int32_t i = 0; i < froms->Count(); ++i)
            if (SameName(froms->Get(i)->Table(), QStringLiteral("SYS$DATA")) &&
                SameName(froms->Get(i)->AliasOrTable(), data))
                return data;
        return QString();
    };
    // One entry for each SYS$CERT item, so a query that joins the table to itself is limited on
    // both sides.
    QStringList names;
    for (int32_t i = 0; i < froms->Count(); ++i) {
        TQueryFrom* from = froms->Get(i);
        if (i > 0 && !from->JoinType().isEmpty() && IsRightsTable(from->Table(), first)) continue;
        if (!SameName(from->Table(), QLatin1String(SCertificateTable))) continue;
        const QString data = dataTableOf(from->AliasOrTable());
        // Without its SYS$DATA partner there is no owner column to test, so the query is refused
        // and not run unlimited.
        if (data.isEmpty())
            throw EAccessDenied(QStringLiteral("A query of SYS$CERT reads it through its class, with its SYS$DATA table"));
        names << data;
    }
    if (names.isEmpty()) return;
    const QStringList owners = CertificateOwnerIDs();
    TQueryWhere* root = AQuery->WhereRoot();
    for (const QString& name : names) {
        // The present conditions are closed in a bracket before the And. "a or b" must become "(a
        // or b) and (owner)"; without the bracket, the And would bind to b alone and rows matching
        // a would escape the limit.
        root->BracketChildren();
        if (root->Count() > 0) root->And();
        TQueryWhere* bracket = root->AddBracket();
        // No owner at all matches nothing: an ID is never empty.
        const QStringList ids = owners.isEmpty() ? QStringList{QString()} : owners;
        // Owners U and G give "OUSR = U or OUSR = G" inside the new bracket, so a row of any one
        // of them matches.
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (i > 0) bracket->Or();
            bracket->Where(name + QStringLiteral(".OUSR"), coEqual, TVariant(ids[i]), TConditionValue::Flags());
        }
    }
}
