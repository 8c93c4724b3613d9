// The clauses every generated statement shares, built from a query's reader interfaces in a
// storage's SQL dialect: the FROM list with its joins, the WHERE and HAVING trees with their
// condition operators, GROUP BY and ORDER BY, and the two closing passes that shorten table aliases
// and parameter names. Compared values never enter the text: each becomes a bound parameter.
//
// Names (tables, aliases, columns, join words, bind words, sort words) are written into the text,
// so each is checked first; anything else raises naming the text before a statement exists.
#pragma once

#include "Common/Common.Parameters.h"
#include "Common/Common.Query.h"
#include "server/Server.Storage.DataDriver.Interface.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>

// The kind text that a statement builder gives a parameter of a data statement whose value must
// never be logged (for procedures the kind is the parameter's direction).
inline constexpr char16_t SSecretParameterKind[] = u"secret";

// The text of an inline array of UTF-16 units: up to the first zero unit or the whole capacity.
// The array may lie at any address.
QString InlineText(const void* units, int capacity);
// A zero-terminated UTF-16 text; null reads as empty.
QString DriverText(DriverIntf::PDriverWideStr text);

// What the generators know of the storage they write for.
struct TSQLDialect {
    // The driver's syntax record; null for a driver without one.
    const DriverIntf::TDriverSyntax* Syntax = nullptr;
    // The binding's create parameters: database name, user and host.
    QString Database;
    QString User;
    QString Host;
    // Tells a column whose values are secrets though its name does not say so (a password field of
    // the query's data classes); may be empty.
    std::function<bool(const QString& AField)> IsPasswordField;
    // The table (alias or name) that a condition on the bare key column KeyField is written on: the
    // first table of a select over several tables, each of which has that column. Empty: a bare
    // column is written as it stands.
    QString KeyTable;
    QString KeyField;

    QChar QuoteChar() const { return Syntax ? QChar(Syntax->QuotedChar) : QChar(); }
    // The syntax record, or an error saying what needed it.
    const DriverIntf::TDriverSyntax& RequireSyntax(const QString& AWhat) const;
};

// The table aliases met while one statement is built, longest alias first, each with the short
// alias that replaces it at the end.
class TAliasTable {
public:
    TAliasTable(bool AEnabled, const QString& AShortAlias) : Enabled(AEnabled), ShortAlias(AShortAlias) {}

    void Add(const QString& ATable, const QString& AAlias);
    int32_t Count() const { return int32_t(Tables.size()); }
    // Raise EArgumentOutOfRangeException outside 0 .. Count() - 1.
    QString GetTable(int32_t AIndex) const;
    QString GetAlias(int32_t AIndex) const;
    QString GetShortAlias(int32_t AIndex) const;

    QStringList Tables;
    QStringList Aliases;
    QStringList ShortAliases;
    bool Enabled;
    QString ShortAlias;
};

// The identifier rule: letters, digits, "_" and "$", optionally qualified with one "." and each
// part optionally enclosed in AQuote (which it may then not hold). Empty passes. Raises
// EServerError "Invalid identifier: <text>" otherwise.
void CheckIdentifier(const QString& AText, QChar AQuote = QChar());
bool IsIdentifier(const QString& AText, QChar AQuote = QChar());
// The rule for a name written into DDL: one plain word, neither qualified nor quoted. Empty passes.
void CheckPlainName(const QString& AText);
// Join words: "join" after any of inner, left, right, full, outer, cross.
void CheckJoinType(const QString& AText);
// Empty, "not", "and", "or", "and not" or "or not".
void CheckBind(const QString& AText);
// Empty, "asc" or "desc" in any case.
void CheckSort(const QString& AText);
// Empty or one of the aggregate functions.
void CheckAggregate(const QString& AText);

// A name that says its value is a secret: it holds PWD, PASSWORD or KEY (any case).
bool IsSecretName(const QString& AName);
// A column whose values are never logged: the name holds PWD, PASSWORD or KEY, or the dialect
// knows it as a password field.
bool IsSecretColumn(const TSQLDialect& ADialect, const QString& AField);
// Adds (or overwrites) the parameter, marked secret for a secret column.
void AddParameter(IParameters* AParams, const QString& AName, const TVariant& AValue, bool ASecret);

// Appends a line break unless the text already ends with one.
void StartNewLine(QString& ASQL);

// ASkip: the indexes of FROM items that the caller writes in another form or leaves out (-1: none).
void ProcessFroms(const TSQLDialect& ADialect, IQueryReader* AQuery, QString& ASQL, TAliasTable& AAliases,
                  std::initializer_list<int32_t> ASkip = {});
void ProcessFrom(const TSQLDialect& ADialect, IQueryFromReader* AFrom, TAliasTable& AAliases, QString& AJoins,
                 QString& AOuterJoins, QString& AFullJoins);
void ProcessWhereOrHaving(const TSQLDialect& ADialect, IWhereReader* ANode, QString& ASQL,
                          IParameters* AParams, bool AsHaving, bool AFirstBind, int32_t ALevel,
                          int32_t& AParamCounter);
void ProcessGroupBy(const TSQLDialect& ADialect, IQueryGroupByReader* AGroupBy, QString& ASQL);
void ProcessOrderBy(const TSQLDialect& ADialect, IQueryOrderByReader* AOrderBy, QString& ASQL);
void SimplifyTableAliases(QString& ASQL, const TAliasTable& AAliases);
// Renames the parameters to "P0", "P1", ... in name order and rewrites every whole reference
// ":<name>" in the text; a reference whose name merely starts with another's is left alone.
void SimplifyParameters(QString& ASQL, IParameters* AParams);
// True when no node of the tree names a column other than AKeyField.
bool IsSimpleWhere(IWhereReader* ANode, const QString& AKeyField);
