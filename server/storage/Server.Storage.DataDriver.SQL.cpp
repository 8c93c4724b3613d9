// The clauses every generated statement shares, built from a query's reader interfaces in a
// storage's SQL dialect.
#include "server/storage/Server.Storage.DataDriver.SQL.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>

using namespace DriverIntf;

namespace {

// Turns the reader interfaces of a query into from, where, having, group by and order by text,
// while compared values go to the parameter list. Names, join types, binds and sort words become
// part of the text, so they are checked first and a bad one raises. ProcessFroms fills the alias
// table that SimplifyTableAliases needs afterwards. ProcessWhereOrHaving walks the condition tree
// with a shared counter that numbers the parameters. SimplifyParameters belongs at the end, when
// text and list are complete, because it renames both together.
const QString SSQLClass = QStringLiteral("Server.Storage.DataDriver.SQL");
const QString SSQLMethod = QStringLiteral("DataStorage.SQL");
const QString SLineBreak = QStringLiteral("\r\n");

[[noreturn]] void RaiseInvalid(const char* AWhat, const QString& AText) {
    throw EServerError(SSQLClass, SSQLMethod, 0, esError,
                       QLatin1String(AWhat) + QStringLiteral(": ") + AText);
}

// Letters and digits are meant in the Unicode sense, so names outside ASCII pass, and a digit may
// come first. The point is left out on purpose: it ends a name part.
bool IsWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// One part of a name: a plain word, or text enclosed in the quote character that holds neither the
// quote character nor a control character. Returns the position after it, or -1.
qsizetype NamePartEnd(const QString& text, qsizetype from, QChar quote) {
    const qsizetype n = text.size();
    if (from >= n) return -1;
    // A null quote character switches the enclosed form off, which is how callers demand a plain
    // word.
    if (!quote.isNull() && text[from] == quote) {
        qsizetype i = from + 1;
        while (i < n && text[i] != quote) {
            if (text[i].category() == QChar::Other_Control) return -1;
            ++i;
        }
        // An unclosed part and an empty pair of quotes are both refused. For "My Table".ID with
        // the quote character ", the result is 10, the position of the point.
        if (i >= n || i == from + 1) return -1;
        return i + 1;
    }
    qsizetype i = from;
    while (i < n && IsWordChar(text[i]))
        ++i;
    return i > from ? i : -1;
}

bool IsOneOf(const QString& text, std::initializer_list<const char*> words, Qt::CaseSensitivity cs) {
    for (const char* word : words)
        if (text.compare(QLatin1String(word), cs) == 0) return true;
    return false;
}

QString ReplacePlaceholders(QString text, const QString& field, const QString& par) {
    // Every occurrence is replaced and what follows the mark stays, so with P_AGE0 the text
    // ":${PAR}_L" becomes ":P_AGE0_L", the name under which the bound was added.
    text.replace(QLatin1String("${PAR}"), par);
    text.replace(QLatin1String("${FIELD}"), field);
    return text;
}

bool IsCaseInsensitiveString(bool flag, const TVariant& value) {
    // Only a string is compared through lower(); a number or a date would be turned into text or
    // refused by the database.
    return flag && value.IsString();
}

// The two-element bound of a date range, or a clear error.
TVariant RangeElement(const TVariant& value, int32_t index, const QString& field) {
    if (!value.IsArray() || value.ArrayCount() < 2)
        throw EServerError(SSQLClass, SSQLMethod, 0, esError,
                           QStringLiteral("The date range of ") + field +
                               QStringLiteral(" needs an array of two bounds"));
    // The index counts from the array's own low bound, which need not be zero.
    return value.GetElement(value.ArrayLowBound() + index);
}

// A column, or a reference to a parameter that the query binds (":SYS$GRANTEE_ID").
void CheckJoinOperand(const QString& text, QChar quote) {
    // The parameter name must be one plain word. A lone colon or ":A.B" falls through to the
    // identifier check, which refuses the colon and raises.
    if (text.startsWith(u':') && text.size() > 1 && NamePartEnd(text, 1, QChar()) == text.size()) return;
    CheckIdentifier(text, quote);
}

// The fixed condition texts: case-sensitive and case-insensitive form.
struct TConditionText {
    const char* Sensitive;
    const char* Insensitive;
};

// The colon stands directly before the parameter mark in each text, because ConditionSQL searches
// for both together when the value is a column. An operator outside this list gives null pointers,
// so callers must pass only the listed ones.
TConditionText ComparisonText(TConditionOperator op) {
    switch (op) {
    case coEqual:
        return {"${FIELD} = :${PAR}", "lower(${FIELD}) = lower(:${PAR})"};
    case coNotEqual:
        return {"${FIELD} <> :${PAR}", "lower(${FIELD}) <> lower(:${PAR})"};
    case coGreaterThan:
        return {"${FIELD} > :${PAR}", "lower(${FIELD}) > lower(:${PAR})"};
    case coLessThan:
        return {"${FIELD} < :${PAR}", "lower(${FIELD}) < lower(:${PAR})"};
    case coGreaterThanOrEqual:
        return {"${FIELD} >= :${PAR}", "lower(${FIELD}) >= lower(:${PAR})"};
    case coLessThanOrEqual:
        return {"${FIELD} <= :${PAR}", "lower(${FIELD}) <= lower(:${PAR})"};
    case coLike:
        return {"${FIELD} like :${PAR}", "lower(${FIELD}) like lower(:${PAR})"};
    default:
        return {nullptr, nullptr};
    }
}

QString OperatorTemplate(const TSQLDialect& dialect, TConditionOperator op, bool insensitive) {
    // The syntax for matching part of a text differs between databases, so it comes from the
    // driver and a dialect without a syntax record raises. The last branch takes any other
    // operator as "ends with"; the caller passes just the three.
    const TDriverOperators& ops = dialect.RequireSyntax(QStringLiteral("pattern operators")).Operators;
    PDriverWideStr text = nullptr;
    switch (op) {
    case coContaining:
        text = insensitive ? ops.ContainingCaseInsensitive : ops.Containing;
        break;
    case coStartsWith:
        text = insensitive ? ops.StartsWithCaseInsensitive : ops.StartsWith;
        break;
    default:
        text = insensitive ? ops.EndsWithCaseInsensitive : ops.EndsWith;
        break;
    }
    return DriverText(text);
}

// The condition text of a date-relative operator, whose range the query model computed when the
// condition applied: both bounds of a range, or the one end of "until" and "from". A value that
// names a column binds no parameter.
template <class Add>
QString DateRelativeText(TConditionOperator op, const TVariant& value, bool fieldValue, const QString& column,
                         const QString& par, const Add& add) {
    switch (op) {
    case coUntilToday:
    case coUntilNow:
        add(par, value);
        return QStringLiteral("${FIELD} < :${PAR}");
    case coFromToday:
    case coFromNow:
        add(par, value);
        return QStringLiteral("${FIELD} >= :${PAR}");
    default:
        // The bounds are not read when the value names a column, since RangeElement would raise on
        // a value that is no array.
        if (!fieldValue) {
            add(par + QStringLiteral("_L"), RangeElement(value, 0, column));
            add(par + QStringLiteral("_H"), RangeElement(value, 1, column));
        }
        // The low bound belongs to the range and the high one does not, so neighbouring ranges
        // share no row. With bounds 1 May 00:00 and 2 May 00:00, a row of 1 May 23:59:59 matches
        // and one of 2 May 00:00 does not.
        return QStringLiteral("${FIELD} >= :${PAR}_L AND ${FIELD} < :${PAR}_H");
    }
}

// The condition text of a node with a column, its parameters added to AParams.
QString ConditionSQL(const TSQLDialect& dialect, IWhereReader* node, const QString& column,
                     const QString& par, IParameters* params) {
    const TConditionOperator op = node->Condition();
    const bool fieldValue = node->IsValueFieldName();
    const TVariant value = node->Value();
    // Secrecy is judged by the node's field, not by its value, and then marks each parameter this
    // condition adds.
    const bool secret = IsSecretColumn(dialect, node->Field());
    bool flag = node->IsValueCaseInsensitive();
    auto add = [&](const QString& name, const TVariant& v) {
        // Doing nothing for a column value lets most branches call this without asking first.
        if (!fieldValue) AddParameter(params, name, v, secret);
    };
    QString text;
    switch (op) {
    case coEqual:
    case coNotEqual:
    case coGreaterThan:
    case coLessThan:
    case coGreaterThanOrEqual:
    case coLessThanOrEqual:
    case coLike: {
        add(par, value);
        // Like keeps the requested form whatever the value's type; the other comparisons drop
        // lower() for a value that is not a string. For a column value the type is unknown, so the
        // request stands.
        if (!fieldValue && op != coLike) flag = IsCaseInsensitiveString(flag, value);
        const TConditionText texts = ComparisonText(op);
        text = QLatin1String(flag ? texts.Insensitive : texts.Sensitive);
        break;
    }
    case coIsNull:
        text = QStringLiteral("${FIELD} is null");
        break;
    case coIsNotNull:
        text = QStringLiteral("${FIELD} is not null");
        break;
    case coIn: {
        QString list;
        if (value.IsArray()) {
            const int32_t low = value.ArrayLowBound(), high = value.ArrayHighBound();
            // The suffix is the array's own index, so bounds 1 to 2 with P_AGE0 give :P_AGE0_P1
            // and :P_AGE0_P2. The name added to the list and the one written into the text must be
            // built alike.
            for (int32_t i = low; i <= high; ++i) {
                const TVariant element = value.GetElement(i);
                const QString index = QString::number(i);
                if (!fieldValue) {
                    add(par + QStringLiteral("_P") + index, element);
                    flag = IsCaseInsensitiveString(node->IsValueCaseInsensitive(), element);
                }
                if (i > low) list += QStringLiteral(", ");
                list += flag ? QStringLiteral("lower(:${PAR}_P") + index + u')'
                             : QStringLiteral(":${PAR}_P") + index;
            }
        } else {
            // A single value is treated as a list of one, under the parameter's plain name.
            add(par, value);
            if (!fieldValue) flag = IsCaseInsensitiveString(flag, value);
            list = flag ? QStringLiteral("lower(:${PAR})") : QStringLiteral(":${PAR}");
        }
        text = (flag ? QStringLiteral("lower(${FIELD}) in (") : QStringLiteral(" ${FIELD} in (")) + list +
               QStringLiteral(") ");
        break;
    }
    case coBetween:
        if (!fieldValue) {
            if (value.IsArray() && value.ArrayCount() == 2) {
                const TVariant low = value.GetElement(value.ArrayLowBound());
                const TVariant high = value.GetElement(value.ArrayLowBound() + 1);
                add(par + QStringLiteral("_L"), low);
                add(par + QStringLiteral("_H"), high);
                flag = flag && (low.IsString() || high.IsString());
            } else {
                // Without exactly two bounds, both parameters are still added, with empty
                // variants, because the text below names them in any case.
                add(par + QStringLiteral("_L"), TVariant());
                add(par + QStringLiteral("_H"), TVariant());
            }
        }
        text = flag ? QStringLiteral("lower(${FIELD}) between lower(:${PAR}_L) AND lower(:${PAR}_H)")
                    : QStringLiteral("${FIELD} between :${PAR}_L AND :${PAR}_H");
        break;
    case coContaining:
    case coStartsWith:
    case coEndsWith:
        add(par, value);
        text = OperatorTemplate(dialect, op, flag);
        break;
    case coLoggedUser:
        add(par, value);
        text = QStringLiteral("${FIELD} = :${PAR}");
        break;
    default:
        // The date-relative operators; the brackets have no text of their own.
        if (IsDateRelativeOperator(op)) text = DateRelativeText(op, value, fieldValue, column, par, add);
        break;
    }
    if (fieldValue) {
        // The value names a column: it is written into the text, so it obeys the identifier rule.
        const QString valueColumn = V2Str(value);
        CheckIdentifier(valueColumn, dialect.QuoteChar());
        // The colon is replaced along with the mark: "${FIELD} = :${PAR}" with the value column B
        // becomes "${FIELD} = B". This must precede ReplacePlaceholders, which would put a
        // parameter name there.
        text.replace(QLatin1String(":${PAR}"), valueColumn);
    }
    return ReplacePlaceholders(text, column, par);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Dialect and names

QString InlineText(const void* units, int capacity) {
    // Copied first: an inline array of a packed record may lie at an odd address.
    QString text(capacity, Qt::Uninitialized);
    // The capacity counts UTF-16 units, so it is multiplied by their size to get bytes.
    std::memcpy(text.data(), units, size_t(capacity) * sizeof(char16_t));
    // A text that fills the whole array has no terminator and is then kept at full length.
    const qsizetype end = text.indexOf(QChar(u'\0'));
    if (end >= 0) text.truncate(end);
    return text;
}

// A null pointer reads as empty text, so callers can pass on an entry of the record without
// testing it.
QString DriverText(PDriverWideStr text) {
    return text ? QString::fromUtf16(text) : QString();
}

// Returns a reference to the record behind Syntax, not a copy, so it may be used only as long as
// that record lives. AWhat names the refused feature in the message.
const TDriverSyntax& TSQLDialect::RequireSyntax(const QString& AWhat) const {
    if (!Syntax)
        throw EServerError(SSQLClass, SSQLMethod, 0, esError,
                           QStringLiteral("Storage ") + Database + QStringLiteral(" has no SQL dialect: ") +
                               AWhat + QStringLiteral(" are not supported"));
    return *Syntax;
}

bool IsIdentifier(const QString& AText, QChar AQuote) {
    if (AText.isEmpty()) return true;
    qsizetype end = NamePartEnd(AText, 0, AQuote);
    if (end < 0) return false;
    // At most one point is accepted. "A.B" ends at 3, its full length, and passes; "A.B.C" also
    // stops at 3 and fails, as does "A." with nothing after the point. Empty text passes because
    // tables, aliases and fields may be left out.
    if (end < AText.size() && AText[end] == u'.') end = NamePartEnd(AText, end + 1, AQuote);
    return end == AText.size();
}

void CheckIdentifier(const QString& AText, QChar AQuote) {
    if (!IsIdentifier(AText, AQuote)) RaiseInvalid("Invalid identifier", AText);
}

void CheckPlainName(const QString& AText) {
    // The null quote character rules out enclosed names, and a point ends the word: "A.B" stops at
    // 1 of 3 characters and raises. Empty text passes.
    if (!AText.isEmpty() && NamePartEnd(AText, 0, QChar()) != AText.size())
        RaiseInvalid("Invalid identifier", AText);
}

void CheckJoinType(const QString& AText) {
    const QStringList words = AText.split(u' ', Qt::SkipEmptyParts);
    // The last word must be "join", and each word before it must come from the list. "join" and
    // "Left Outer Join" pass; "left", "natural join" and empty text raise.
    bool valid = !words.isEmpty() && words.last().compare(QLatin1String("join"), Qt::CaseInsensitive) == 0;
    for (qsizetype i = 0; valid && i + 1 < words.size(); ++i)
        valid = IsOneOf(words[i], {"inner", "left", "right", "full", "outer", "cross"}, Qt::CaseInsensitive);
    if (!valid) RaiseInvalid("Invalid join type", AText);
}

void CheckBind(const QString& AText) {
    // The case must match here, because the clause builders compare the bind with the same
    // lower-case words; "AND" raises.
    if (!AText.isEmpty() && !IsOneOf(AText, {"not", "and", "or", "and not", "or not"}, Qt::CaseSensitive))
        RaiseInvalid("Invalid bind", AText);
}

void CheckSort(const QString& AText) {
    if (!AText.isEmpty() && !IsOneOf(AText, {"asc", "desc"}, Qt::CaseInsensitive))
        RaiseInvalid("Invalid sort", AText);
}

void CheckAggregate(const QString& AText) {
    if (!AText.isEmpty() && !IsOneOf(AText, {"COUNT", "SUM", "MIN", "MAX", "AVG"}, Qt::CaseInsensitive))
        RaiseInvalid("Invalid aggregate", AText);
}

namespace {

// The words of a secret's name, in capitals.
constexpr std::array<std::u16string_view, 3> SecretWords{u"PWD", u"PASSWORD", u"KEY"};

bool HasWordAt(const char16_t* text, qsizetype left, std::u16string_view word) {
    // Tested before any character is read, so the comparison never runs past the end of the name.
    // Clearing bit 0x20 turns p (0x70) into P (0x50).
    if (left < qsizetype(word.size())) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if ((text[k] & ~0x20) != word[k]) return false;
    return true;
}

} // namespace

// The words count anywhere in the name, so UserPwd is secret, and so is MONKEY_ID because it
// contains KEY.
bool IsSecretName(const QString& AName) {
    const auto* text = reinterpret_cast<const char16_t*>(AName.constData());
    const qsizetype n = AName.size();
    for (qsizetype i = 0; i < n; ++i)
        if (text[i] >= 0x80) {
            // A letter outside ASCII may fold to one of the words' (the Kelvin sign to "k").
            return std::any_of(SecretWords.begin(), SecretWords.end(), [&AName](std::u16string_view word) {
                return AName.contains(QStringView(word), Qt::CaseInsensitive);
            });
        }
    // Names are ASCII as a rule: one pass, folding a letter by its case bit (the words hold
    // letters alone, so no other character can meet them that way).
    for (qsizetype i = 0; i < n; ++i)
        for (std::u16string_view word : SecretWords)
            if (HasWordAt(text + i, n - i, word)) return true;
    return false;
}

bool IsSecretColumn(const TSQLDialect& ADialect, const QString& AField) {
    // The name test comes first; the dialect's own test is optional and is asked only when the
    // name gives nothing away.
    return IsSecretName(AField) || (ADialect.IsPasswordField && ADialect.IsPasswordField(AField));
}

void AddParameter(IParameters* AParams, const QString& AName, const TVariant& AValue, bool ASecret) {
    if (ASecret)
        AParams->Add(AName, AValue, QString::fromUtf16(SSecretParameterKind));
    else
        AParams->Add(AName, AValue, false);
}

void StartNewLine(QString& ASQL) {
    // Repeated calls add one break, not several. An empty text gets a break too.
    if (!ASQL.endsWith(SLineBreak)) ASQL += SLineBreak;
}

// ---------------------------------------------------------------------------------------------
// TAliasTable

void TAliasTable::Add(const QString& ATable, const QString& AAlias) {
    // Keeps the lists ordered by falling alias length, with equal lengths in order of arrival.
    // SimplifyTableAliases replaces plain text from the front, and "B." also occurs inside "AB.",
    // so the longer alias must have its turn first.
    qsizetype at = 0;
    while (at < Aliases.size() && Aliases[at].size() >= AAlias.size())
        ++at;
    Tables.insert(at, ATable);
    Aliases.insert(at, AAlias);
    // The number is taken after the alias has gone in, so it starts at 1 and follows the order of
    // adding, not the position. With the prefix W, adding B and then AB gives W1 and W2, and AB
    // stands first. The three lists must be inserted at the same position to stay parallel.
    ShortAliases.insert(at, ShortAlias + QString::number(Aliases.size()));
}

namespace {
const QString& Entry(const QStringList& list, int32_t index) {
    if (index < 0 || index >= list.size())
        throw EArgumentOutOfRangeException(QStringLiteral("Argument out of range"));
    return list[index];
}
} // namespace

QString TAliasTable::GetTable(int32_t AIndex) const {
    return Entry(Tables, AIndex);
}

QString TAliasTable::GetAlias(int32_t AIndex) const {
    return Entry(Aliases, AIndex);
}

QString TAliasTable::GetShortAlias(int32_t AIndex) const {
    return Entry(ShortAliases, AIndex);
}

// ---------------------------------------------------------------------------------------------
// Clauses

void ProcessFroms(const TSQLDialect& ADialect, IQueryReader* AQuery, QString& ASQL, TAliasTable& AAliases,
                  std::initializer_list<int32_t> ASkip) {
    // A skipped table is neither checked nor entered in the alias table. When no table is left,
    // the word "from" is not written either.
    const TRef<IQueryFromsReader> froms = AQuery->From();
    if (!froms) return;
    QString joins, outerJoins, fullJoins;
    for (int32_t i = 0, n = froms->Count(); i < n; ++i)
        if (std::find(ASkip.begin(), ASkip.end(), i) == ASkip.end())
            ProcessFrom(ADialect, froms->ByIndex(i).get(), AAliases, joins, outerJoins, fullJoins);
    if (joins.isEmpty()) return;
    StartNewLine(ASQL);
    ASQL += QStringLiteral("from ");
    ASQL += joins;
}

void ProcessFrom(const TSQLDialect& ADialect, IQueryFromReader* AFrom, TAliasTable& AAliases, QString& AJoins,
                 QString& /*AOuterJoins*/, QString& /*AFullJoins*/) {
    const QChar quote = ADialect.QuoteChar();
    const QString table = AFrom->Table();
    const QString alias = AFrom->Alias();
    CheckIdentifier(table, quote);
    CheckIdentifier(alias, quote);
    const TRef<IQueryFromJoinOnReader> join = AFrom->Join();
    QString item;
    if (join) {
        const QString joinType = AFrom->JoinType();
        CheckJoinType(joinType);
        item += SLineBreak + joinType + u' ';
    }
    // A table without an alias gets its own name as one, so the text has the same shape for every
    // table.
    const QString& name = alias.isEmpty() ? table : alias;
    AAliases.Add(table, name);
    // The single spaces matter: SimplifyTableAliases looks for table and alias with a space
    // before, between and after them. The leading one comes from "from " or from the join type.
    item += table + u' ' + name + u' ';
    if (join && join->Count() > 0) {
        item += QStringLiteral("on (");
        for (int32_t i = 0, n = join->Count(); i < n; ++i) {
            const TRef<IQueryFromJoinOnPredicateReader> on = join->Get(i);
            const QString bind = on->Bind(), left = on->Left(), right = on->Right();
            CheckBind(bind);
            CheckJoinOperand(left, quote);
            CheckJoinOperand(right, quote);
            // The first predicate has nothing before it to be bound to, so "and" or "or" is
            // dropped there, while "not" is written because it changes the meaning.
            if (i == 0 && bind != QLatin1String("not"))
                item += left + u'=' + right;
            else
                item += u' ' + bind + u' ' + left + u'=' + right;
        }
        item += QStringLiteral(") ");
    }
    AJoins += item;
}

void ProcessGroupBy(const TSQLDialect& ADialect, IQueryGroupByReader* AGroupBy, QString& ASQL) {
    if (!AGroupBy || AGroupBy->Count() == 0) return;
    // The list is complete before the statement is touched, so a bad field raises without leaving
    // half a clause behind.
    QString fields;
    for (int32_t i = 0, n = AGroupBy->Count(); i < n; ++i) {
        const QString field = AGroupBy->ByIndex(i)->Field();
        CheckIdentifier(field, ADialect.QuoteChar());
        if (i > 0) fields += QStringLiteral(", ");
        fields += field;
    }
    StartNewLine(ASQL);
    ASQL += QStringLiteral("group by ") + fields;
}

void ProcessOrderBy(const TSQLDialect& ADialect, IQueryOrderByReader* AOrderBy, QString& ASQL) {
    if (!AOrderBy || AOrderBy->Count() == 0) return;
    QString fields;
    for (int32_t i = 0, n = AOrderBy->Count(); i < n; ++i) {
        const TRef<IQueryOrderByFieldReader> item = AOrderBy->ByIndex(i);
        const QString field = item->Field(), sort = item->Sort();
        CheckIdentifier(field, ADialect.QuoteChar());
        CheckSort(sort);
        if (i > 0) fields += QStringLiteral(", ");
        // A field without a direction keeps the dialect's default order.
        fields += sort.isEmpty() ? field : field + u' ' + sort;
    }
    StartNewLine(ASQL);
    ASQL += QStringLiteral("order by ") + fields + u' ';
}

// Writes a node's own condition, then its children depth first. Level 0 carries the keyword and
// deeper groups get brackets. The counter goes by reference through all levels and sub-selects, so
// each condition gets a new number: ID tested twice gives P_ID0 and P_ID1.
void ProcessWhereOrHaving(const TSQLDialect& ADialect, IWhereReader* ANode, QString& ASQL,
                          IParameters* AParams, bool AsHaving, bool AFirstBind, int32_t ALevel,
                          int32_t& AParamCounter) {
    if (!ANode) return;
    const QString bind = ANode->Bind();
    CheckBind(bind);
    const QString whereOrHaving =
        ALevel == 0 ? SLineBreak + (AsHaving ? QStringLiteral("having ") : QStringLiteral("where "))
                    : QString();
    QString bindText;
    // The root and the first child of a group have no condition before them, so "and" or "or" is
    // dropped and only a negation remains: "and not" becomes "not ".
    if (ALevel == 0 || AFirstBind) {
        if (IsOneOf(bind, {"not", "and not", "or not"}, Qt::CaseSensitive)) bindText = QStringLiteral("not ");
    } else {
        bindText = bind + u' ';
    }

    if (const TRef<IQueryReader> exists = ANode->Exists()) {
        QString sub;
        TAliasTable aliases(true, QStringLiteral("W"));
        // The sub-select's bare names are its own tables'.
        TSQLDialect inner = ADialect;
        inner.KeyTable.clear();
        sub += whereOrHaving + bindText + QStringLiteral("exists ( select * ");
        ProcessFroms(inner, exists.get(), sub, aliases);
        // The sub-select starts again at level 0, so it writes its own "where", but it shares the
        // parameter list and the counter with the outer statement.
        ProcessWhereOrHaving(inner, exists->Where().get(), sub, AParams, false, true, 0, AParamCounter);
        ProcessGroupBy(inner, exists->GroupBy().get(), sub);
        ProcessWhereOrHaving(inner, exists->Having().get(), sub, AParams, true, true, 0, AParamCounter);
        ProcessOrderBy(ADialect, exists->OrderBy().get(), sub);
        sub += QStringLiteral(" ) ");
        // Done before the sub-select is appended, so its aliases are replaced in its own text and
        // not in the outer one.
        SimplifyTableAliases(sub, aliases);
        ASQL += sub;
        // A node with a sub-select ends here; its own field and children are not read.
        return;
    }

    const QString table = ANode->Table(), field = ANode->Field();
    const QChar quote = ADialect.QuoteChar();
    CheckIdentifier(table, quote);
    CheckIdentifier(field, quote);
    QString column = table.isEmpty() ? field : table + u'.' + field;
    // A bare key field is tied to the key table, since the same name in a joined table would make
    // it ambiguous. With the key table T and the key field ID, "id" becomes "T.id" in the node's
    // own spelling.
    if (table.isEmpty() && !ADialect.KeyTable.isEmpty() && !field.isEmpty() &&
        field.compare(ADialect.KeyField, Qt::CaseInsensitive) == 0)
        column = ADialect.KeyTable + u'.' + field;
    // A node without a column is a plain group: it writes only its bind, and the children below
    // supply the conditions.
    if (column.isEmpty()) {
        ASQL += bindText;
    } else {
        // Built from the node's own table and field, not from the column completed above: ORDERS
        // and ID with the counter at 3 give P_ORDERS_ID3.
        const QString par = (table.isEmpty() ? QStringLiteral("P_") : QStringLiteral("P_") + table + u'_') +
                            field + QString::number(AParamCounter);
        ++AParamCounter;
        ASQL += whereOrHaving + bindText + ConditionSQL(ADialect, ANode, column, par, AParams);
    }

    const int32_t count = ANode->Count();
    if (count <= 0) return;
    ASQL += whereOrHaving;
    // The root needs no brackets because the keyword already opens the clause. A root holding A
    // and an "and" group of B or C gives "where A = :P_A0", then "and (B = :P_B1", then "or C =
    // :P_C2) ", each on its own line.
    if (ALevel > 0) ASQL += u'(';
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) ASQL += SLineBreak;
        ProcessWhereOrHaving(ADialect, ANode->ByIndex(i).get(), ASQL, AParams, AsHaving, i == 0, ALevel + 1,
                             AParamCounter);
    }
    if (ALevel > 0) ASQL += QStringLiteral(") ");
}

void SimplifyTableAliases(QString& ASQL, const TAliasTable& AAliases) {
    for (qsizetype i = 0; i < AAliases.Aliases.size(); ++i) {
        const QString& alias = AAliases.Aliases[i];
        const QString& shortAlias = AAliases.ShortAliases[i];
        const QString& table = AAliases.Tables[i];
        // This is a plain, case-sensitive text replacement, so an alias must be spelled in the
        // conditions as it is in the from clause. "from ORDERS ORDERS " becomes "from ORDERS T1 "
        // and "ORDERS.ID" becomes "T1.ID" when the short alias is T1.
        ASQL.replace(alias + u'.', shortAlias + u'.');
        ASQL.replace(u' ' + table + u' ' + alias + u' ', u' ' + table + u' ' + shortAlias + u' ');
    }
}

void SimplifyParameters(QString& ASQL, IParameters* AParams) {
    if (!AParams || AParams->Count() == 0) return;
    // Sorted before the numbers are given out, so that the number in a new name is the parameter's
    // position in the list.
    AParams->Sort();
    const int32_t count = AParams->Count();
    // The old names stay here while the map's keys view them.
    QStringList old;
    old.reserve(count);
    QStringList shortNames;
    shortNames.reserve(count);
    for (int32_t i = 0; i < count; ++i) {
        const TRef<IParameter> param = AParams->Get(i);
        old.append(param->GetName());
        shortNames.append(u'P' + QString::number(i));
        param->SetName(shortNames.back());
    }
    QHash<QStringView, qsizetype> names;
    names.reserve(count);
    // When two parameters have the same name, the later position takes its place in the map.
    for (qsizetype i = 0; i < count; ++i)
        names.insert(QStringView(old[i]), i);
    // One pass over the text, each reference replaced as a whole, so that a renamed reference is
    // never taken for another parameter's name.
    const QStringView text(ASQL);
    qsizetype colon = text.indexOf(u':');
    // A text without references stays as it is, although the parameters have already been renamed.
    if (colon < 0) return;
    QString out;
    out.reserve(ASQL.size());
    const qsizetype n = text.size();
    qsizetype copied = 0;
    while (colon >= 0) {
        qsizetype end = colon + 1;
        // The point belongs to the name here, because a table such as S.T puts one into its
        // parameter: P_S.T_ID0.
        while (end < n && (IsWordChar(text[end]) || text[end] == u'.'))
            ++end;
        const QStringView name = text.sliced(colon + 1, end - colon - 1);
        out.append(text.sliced(copied, colon + 1 - copied));
        const auto found = names.constFind(name);
        // A colon followed by no known name, as inside a literal, is copied unchanged. "A = :P_A0
        // and B = :P_B1" becomes "A = :P0 and B = :P1".
        if (found != names.constEnd())
            out.append(shortNames[*found]);
        else
            out.append(name);
        copied = end;
        colon = end < n ? text.indexOf(u':', end) : -1;
    }
    out.append(text.sliced(copied));
    // Assigned only now, because the view being read points into the old text until the last piece
    // is copied.
    ASQL = out;
}

// Tells whether the tree names no field other than the key, in any case. A node without a field is
// judged by its children, and a null tree counts as simple. With the key ID, "ID = 1 or id = 2"
// gives true; one condition on NAME at any depth gives false.
bool IsSimpleWhere(IWhereReader* ANode, const QString& AKeyField) {
    if (!ANode) return true;
    const QString field = ANode->Field();
    if (!field.isEmpty() && field.compare(AKeyField, Qt::CaseInsensitive) != 0) return false;
    for (int32_t i = 0, n = ANode->Count(); i < n; ++i)
        if (!IsSimpleWhere(ANode->ByIndex(i).get(), AKeyField)) return false;
    return true;
}
