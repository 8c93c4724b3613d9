// The pieces of table DDL that the schema operations share, filled from the driver's syntax
// templates: a column's SQL type, its default literal, the whole column definition, an index
// statement and a constraint statement. Every name is checked by the identifier rule before it is
// written; a default is a literal of the dialect, quoted with its single quotes doubled.
#pragma once

#include "Common/Common.Query.Schema.h"
#include "server/storage/Server.Storage.DataDriver.SQL.h"

#include <QString>

// A name between the dialect's quote characters (empty stays empty). The name must be a plain
// identifier, so it can hold no quote character; a dialect without syntax record raises.
QString QuoteDDLName(const TSQLDialect& ADialect, const QString& AName);
// Raises "Invalid identifier: <text>" unless every name of the comma-separated list is a plain
// identifier.
void CheckNameList(const QString& ANames);
// Text between single quotes, every single quote inside doubled.
QString QuoteLiteral(const QString& AText);
// A date-time in a format pattern of the syntax record (y, m, d, h, n, s, z; other characters copied).
QString FormatDateTimePattern(const QString& APattern, TDateTime AValue);

QString GetTableFieldTypeSql(const TSQLDialect& ADialect, ISchemaFieldReader* AField);
QString GetTableFieldDefaultValue(const TSQLDialect& ADialect, ISchemaFieldReader* AField);
QString GetTableFieldSql(const TSQLDialect& ADialect, ISchemaFieldReader* AField);
QString GetTableIndexAlter(const TSQLDialect& ADialect, const QString& ATableName,
                           ISchemaIndexReader* AIndex);
QString GetTableConstrainAlterSql(const TSQLDialect& ADialect, ISchemaConstraintReader* AConstraint);
