// Reading a table's schema from the server's INFORMATION_SCHEMA views: its columns, indices and key
// constraints.
#include "Storages/Data/Driver.MySQL.Schema.h"

#include <QStringList>

using namespace DriverIntf;
using namespace DriverMySQL;
using namespace DriverFrame;

namespace {

// Reads one table's description from the catalogue views and turns it into the fixed-size records
// of the schema arrays. ReadTableSchema first makes sure the table exists, then reads columns,
// primary key, foreign keys, unique keys and indices in turn. Each query is bound to the same
// schema and table, and ColumnKindOf maps a column's type name to a field type with size and
// scale. Keys and indices arrive as one row per column, and those belonging together are folded
// into one record with a comma-separated field list.
const QString ExistsQuery = QStringLiteral(
    "SELECT 1 FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA = :SCHEMA AND TABLE_NAME = :TABLE");
// ReadTableSchema reads the cells by position, 0 for the name up to 6 for nullability, so a change
// to this select list has to be matched there.
const QString ColumnsQuery = QStringLiteral(
    "SELECT COLUMN_NAME, COLUMN_COMMENT, DATA_TYPE, NUMERIC_PRECISION,  NUMERIC_SCALE, "
    "CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = :SCHEMA AND "
    "TABLE_NAME = :TABLE");
// The join compares table and schema as well as the constraint name, because MySQL calls every
// primary key PRIMARY and the name alone would mix the keys of different tables. Ordering by
// ORDINAL_POSITION keeps the columns of a composite key in key order.
const QString KeysQuery = QStringLiteral(
    "SELECT TC.CONSTRAINT_NAME, TC.TABLE_NAME, KCU.COLUMN_NAME, TC.CONSTRAINT_TYPE FROM "
    "INFORMATION_SCHEMA.TABLE_CONSTRAINTS TC JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE KCU ON "
    "TC.CONSTRAINT_NAME = KCU.CONSTRAINT_NAME AND TC.TABLE_NAME = KCU.TABLE_NAME AND TC.TABLE_SCHEMA = "
    "KCU.TABLE_SCHEMA WHERE TC.TABLE_SCHEMA = :SCHEMA     AND TC.TABLE_NAME = :TABLE     AND "
    "TC.CONSTRAINT_TYPE = :CONSTRAINT_TYPE ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION");
// The primary key's index is left out because the key is already reported as a constraint. The
// index name comes first in the ordering, which ForEachGroup needs, and SEQ_IN_INDEX keeps the
// columns in index order.
const QString IndicesQuery = QStringLiteral(
    "SELECT DISTINCT TABLE_NAME, INDEX_NAME, COLUMN_NAME, NON_UNIQUE, SEQ_IN_INDEX FROM "
    "INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA = :SCHEMA AND TABLE_NAME = :TABLE AND NOT INDEX_NAME "
    "= 'PRIMARY' ORDER BY INDEX_NAME, SEQ_IN_INDEX");
// The referential view is joined in for the update and delete rules, which the other two views do
// not carry.
const QString ForeignKeysQuery = QStringLiteral(
    "SELECT TC.CONSTRAINT_NAME, TC.TABLE_NAME, KCU.COLUMN_NAME, TC.CONSTRAINT_TYPE, "
    "KCU.REFERENCED_TABLE_NAME, KCU.REFERENCED_COLUMN_NAME, RC.UPDATE_RULE, RC.DELETE_RULE FROM "
    "INFORMATION_SCHEMA.TABLE_CONSTRAINTS TC JOIN INFORMATION_SCHEMA.KEY_COLUMN_USAGE KCU ON "
    "TC.CONSTRAINT_NAME = KCU.CONSTRAINT_NAME AND TC.TABLE_NAME = KCU.TABLE_NAME AND TC.TABLE_SCHEMA = "
    "KCU.TABLE_SCHEMA JOIN INFORMATION_SCHEMA.REFERENTIAL_CONSTRAINTS RC ON KCU.CONSTRAINT_NAME = "
    "RC.CONSTRAINT_NAME AND KCU.CONSTRAINT_SCHEMA = RC.CONSTRAINT_SCHEMA WHERE TC.TABLE_SCHEMA = :SCHEMA    "
    " AND TC.TABLE_NAME = :TABLE     AND KCU.REFERENCED_TABLE_NAME IS NOT NULL ORDER BY CONSTRAINT_NAME, "
    "ORDINAL_POSITION");

// Walks the consecutive rows that share the (trimmed) value of the name column: each group's first
// row, its name and its rows' values of the field column, trimmed and joined with ",".
template <typename F> void ForEachGroup(const TMyQuery& query, int nameColumn, int fieldColumn, F&& group) {
    int row = 0;
    while (row < query.RecordCount()) {
        const QString name = query.CellText(row, nameColumn).trimmed();
        int last = row;
        QStringList fields;
        while (last < query.RecordCount() && query.CellText(last, nameColumn).trimmed() == name)
            fields << query.CellText(last++, fieldColumn).trimmed();
        group(row, last, name, fields.join(u','));
        row = last;
    }
}

void Bind(TMyQuery& query, const QString& schema, const QString& table) {
    query.SetParamText(QStringLiteral("SCHEMA"), schema);
    query.SetParamText(QStringLiteral("TABLE"), table);
}

} // namespace

// Matches the upper-cased type name against fixed lists and gives field type, size and scale; an
// unknown name gives dtNone. Size is filled only for decimals and for CHAR and VARCHAR:
// DECIMAL(10,2) gives size 10 and scale 2, VARCHAR(50) gives size 50.
TColumnKind DriverMySQL::ColumnKindOf(const QString& dataType, int64_t precision, int64_t scale,
                                      int64_t length) {
    const QString type = dataType.toUpper();
    const auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (type == QLatin1String(name)) return true;
        return false;
    };
    if (is({"ENUM"})) return {dtVarString, 0, 0};
    if (is({"TINYINT", "SMALLINT", "MEDIUMINT", "INTEGER", "INT", "YEAR"})) return {dtInteger, 0, 0};
    if (is({"BIT"})) return {dtNone, 0, 0};
    if (is({"BOOL"})) return {dtBoolean, 0, 0};
    if (is({"BIGINT"})) return {dtLargeint, 0, 0};
    if (is({"FLOAT"})) return {dtFloat, 0, int32_t(scale)};
    // Precision above 16 goes to the BCD type, as a double holds only about 15 to 17 significant
    // decimal digits. So DOUBLE(15,2) stays dtDouble and DOUBLE(20,4) becomes dtFMTBcd.
    if (is({"DOUBLE", "REAL"})) return {precision > 16 ? dtFMTBcd : dtDouble, 0, int32_t(scale)};
    if (is({"DECIMAL", "DEC", "NUMERIC"})) return {dtNumeric, int32_t(precision), int32_t(scale)};
    if (is({"DATE"})) return {dtDate, 0, 0};
    if (is({"DATETIME", "TIMESTAMP"})) return {dtDateTime, 0, 0};
    if (is({"TIME"})) return {dtTime, 0, 0};
    if (is({"CHAR"})) return {dtFixString, int32_t(length), 0};
    if (is({"VARCHAR"})) return {dtVarString, int32_t(length), 0};
    if (is({"BINARY", "VARBINARY", "TINYBLOB", "BLOB", "MEDIUMBLOB", "LONGBLOB"})) return {dtBlob, 0, 0};
    // The length is dropped for these types; the 4294967295 that MySQL reports for LONGTEXT would
    // not fit the 32-bit size.
    if (is({"TINYTEXT", "TEXT", "MEDIUMTEXT", "LONGTEXT"})) return {dtMemo, 0, 0};
    return {dtNone, 0, 0};
}

// Appends to the arrays without clearing them, so it expects a fresh object; a second call would
// list everything twice. Failures of the queries are not caught here and can leave the arrays
// partly filled.
bool DriverMySQL::TSchema::ReadTableSchema(TMyConnection& connection, const QString& schema,
                                           const QString& table) {
    TMyQuery exists(connection, ExistsQuery), columns(connection, ColumnsQuery), keys(connection, KeysQuery),
        indices(connection, IndicesQuery), foreignKeys(connection, ForeignKeysQuery);

    Bind(exists, schema, table);
    exists.Open();
    // Leaves before anything is appended, so false means the table was not found. A table without
    // keys or indices still gives true.
    if (exists.RecordCount() == 0) return false;

    Bind(columns, schema, table);
    columns.Open();
    for (int row = 0; row < columns.RecordCount(); ++row) {
        // The braces zero the whole record, so members not assigned below read as zero; the
        // constraint records rely on the same to have just one of their key flags set.
        TDriverTableField field{};
        CopyText(field.Name, MAX_FIELD_LEN, columns.CellText(row, 0));
        CopyText(field.Description, MAX_DESCRIPTION_LEN, columns.CellText(row, 1));
        const TColumnKind kind = ColumnKindOf(columns.CellText(row, 2), columns.CellInt(row, 3),
                                              columns.CellInt(row, 4), columns.CellInt(row, 5));
        field.Type = kind.Type;
        field.Size = kind.Size;
        field.Scale = kind.Scale;
        // The view gives nullability as the text YES or NO, not as a number.
        field.Nullable = columns.CellText(row, 6).compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
        Fields.push_back(field);
    }

    Bind(keys, schema, table);
    keys.SetParamText(QStringLiteral("CONSTRAINT_TYPE"), QStringLiteral("PRIMARY KEY"));
    keys.Open();
    // A table has at most one primary key, so all rows belong to it and no grouping is needed.
    if (keys.RecordCount() > 0) {
        QStringList fields;
        for (int row = 0; row < keys.RecordCount(); ++row)
            fields << keys.CellText(row, 2).trimmed();
        TDriverTableConstraint constraint{};
        // MySQL's own name for the key is PRIMARY in every table, so a distinct one is made from
        // the table name: ORDERS gives PK_ORDERS, cut if it exceeds the record's limit.
        CopyText(constraint.Name, MAX_CONSTRAINT_LEN, QStringLiteral("PK_") + table);
        CopyText(constraint.TableName, MAX_TABLE_LEN, table);
        CopyText(constraint.FieldName, MAX_CONSTRAINT_FIELDS_LEN, fields.join(u','));
        constraint.IsPrimaryKey = 1;
        Constraints.push_back(constraint);
    }

    Bind(foreignKeys, schema, table);
    foreignKeys.Open();
    ForEachGroup(foreignKeys, 0, 2, [&](int first, int end, const QString& name, const QString& fields) {
        TDriverTableConstraint constraint{};
        CopyText(constraint.Name, MAX_CONSTRAINT_LEN, name);
        CopyText(constraint.TableName, MAX_TABLE_LEN, table);
        CopyText(constraint.FieldName, MAX_CONSTRAINT_FIELDS_LEN, fields);
        // The referenced table and the two rules are the same on each row of a group, so the first
        // row is enough.
        CopyText(constraint.RefTableName, MAX_TABLE_LEN, foreignKeys.CellText(first, 4).trimmed());
        QStringList refFields;
        // ForEachGroup joins only one column, so the referenced columns are collected in a second
        // pass over the same rows. Both lists therefore keep the same order and pair up by
        // position: "A,B" with "X,Y" means A refers to X and B to Y.
        for (int row = first; row < end; ++row)
            refFields << foreignKeys.CellText(row, 5).trimmed();
        CopyText(constraint.RefFieldName, MAX_CONSTRAINT_FIELDS_LEN, refFields.join(u','));
        constraint.IsForeignKey = 1;
        constraint.UpdateRule = ReferentialRule(foreignKeys.CellText(first, 6));
        constraint.DeleteRule = ReferentialRule(foreignKeys.CellText(first, 7));
        Constraints.push_back(constraint);
    });

    // The key query is run again with only the constraint type changed; schema and table stay
    // bound from the first run. The primary-key rows must have been used up before this point.
    keys.SetParamText(QStringLiteral("CONSTRAINT_TYPE"), QStringLiteral("UNIQUE"));
    keys.Open();
    ForEachGroup(keys, 0, 2, [&](int, int, const QString& name, const QString& fields) {
        TDriverTableConstraint constraint{};
        CopyText(constraint.Name, MAX_CONSTRAINT_LEN, name);
        CopyText(constraint.TableName, MAX_TABLE_LEN, table);
        CopyText(constraint.FieldName, MAX_CONSTRAINT_FIELDS_LEN, fields);
        constraint.IsUniqueKey = 1;
        Constraints.push_back(constraint);
    });

    Bind(indices, schema, table);
    indices.Open();
    // The name is in column 1 here, as this query selects the table name first. A unique key shows
    // up both as a constraint above and as an index here, because MySQL backs it with a unique
    // index.
    ForEachGroup(indices, 1, 2, [&](int first, int, const QString& name, const QString& fields) {
        TDriverTableIndex index{};
        CopyText(index.Name, MAX_INDEX_LEN, name);
        CopyText(index.Fields, MAX_INDEX_FIELDS_LEN, fields);
        // The view states the opposite, NON_UNIQUE, so 0 means unique; the value is the same for
        // all columns of an index.
        index.IsUnique = indices.CellInt(first, 3) == 0;
        Indices.push_back(index);
    });
    return true;
}
