// Reading a table's schema from the Firebird catalogue: its columns, indices and key constraints.
#include "Storages/Data/Driver.Firebird.Schema.h"

#include <QStringList>

#include <cstdlib>

using namespace DriverIntf;
using namespace DriverFirebird;
using namespace DriverFrame;

namespace {

// Turns Firebird's system tables into the field, index and constraint records that TSchema
// publishes. ReadTableSchema first checks that the table exists, then runs one catalogue query
// after another and appends a record per column, index or key. Multi-field indices and keys arrive
// as one row per field, and ForEachGroup folds those rows into one record with a comma-separated
// field list. This works only because the queries sort by name first and field position second.
// Cells are read by their position in the SELECT list, so the queries and the readers must change
// together.
const QString ExistsQuery = QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :TABLE");
const QString CharSetQuery = QStringLiteral(
    "SELECT RDB$CHARACTER_SET_ID, RDB$CHARACTER_SET_NAME, RDB$BYTES_PER_CHARACTER, (SELECT "
    "CH.RDB$CHARACTER_SET_ID FROM RDB$DATABASE DB JOIN RDB$CHARACTER_SETS CH ON "
    "CH.RDB$CHARACTER_SET_NAME=DB.RDB$CHARACTER_SET_NAME) DBCharSet FROM RDB$CHARACTER_SETS WHERE "
    "RDB$CHARACTER_SET_ID=:CH_ID");
// ReadTableSchema picks cells by number here: 0 type, 1 scale, 2 length, 3 precision, 4 character
// set, 5 sub type, 6 name, 8 null flag, 14 description. Insert a column in the middle and those
// numbers shift.
const QString ColumnsQuery = QStringLiteral(
    "SELECT FLD.RDB$FIELD_TYPE, FLD.RDB$FIELD_SCALE, FLD.RDB$FIELD_LENGTH, FLD.RDB$FIELD_PRECISION, "
    "FLD.RDB$CHARACTER_SET_ID, FLD.RDB$FIELD_SUB_TYPE, RFR.RDB$FIELD_NAME, FLD.RDB$SEGMENT_LENGTH, "
    "RFR.RDB$NULL_FLAG, RFR.RDB$DEFAULT_SOURCE, RFR.RDB$FIELD_SOURCE , FLD.RDB$COMPUTED_SOURCE, (Select "
    "Count(*) from  RDB$FIELD_DIMENSIONS  DIM where   DIM.rdb$field_name= RFR.RDB$FIELD_SOURCE)    is_Array, "
    "RFR.RDB$IDENTITY_TYPE,RFR.RDB$DESCRIPTION FROM RDB$RELATIONS REL, RDB$RELATION_FIELDS RFR, RDB$FIELDS "
    "FLD WHERE (RFR.RDB$FIELD_SOURCE = FLD.RDB$FIELD_NAME) AND (RFR.RDB$RELATION_NAME = "
    "REL.RDB$RELATION_NAME) "
    "AND (REL.RDB$RELATION_NAME = :RN) ORDER BY RFR.RDB$FIELD_POSITION, RFR.RDB$FIELD_NAME");
// Ordered by constraint name first, so that the fields of one constraint are consecutive.
const QString KeysQuery = QStringLiteral(
    "SELECT RC.RDB$CONSTRAINT_NAME, IDX.RDB$FIELD_NAME FROM RDB$RELATION_CONSTRAINTS RC INNER JOIN "
    "RDB$INDEX_SEGMENTS IDX ON (IDX.RDB$INDEX_NAME = RC.RDB$INDEX_NAME) WHERE (RC.RDB$CONSTRAINT_TYPE = :CT) "
    "  "
    "AND (RC.RDB$RELATION_NAME = :RN) ORDER BY RC.RDB$CONSTRAINT_NAME, IDX.RDB$FIELD_POSITION");
// The LEFT JOIN keeps an index that has no segment rows, so it still forms a group of one row.
const QString IndicesQuery = QStringLiteral(
    "SELECT IDX.RDB$INDEX_NAME, ISG.RDB$FIELD_NAME, IDX.RDB$UNIQUE_FLAG, IDX.RDB$INDEX_INACTIVE, "
    "IDX.RDB$INDEX_TYPE FROM RDB$INDICES IDX LEFT JOIN RDB$INDEX_SEGMENTS ISG ON ISG.RDB$INDEX_NAME = "
    "IDX.RDB$INDEX_NAME WHERE (IDX.RDB$RELATION_NAME = :RN) ORDER BY IDX.RDB$INDEX_NAME, "
    "ISG.RDB$FIELD_POSITION");
// Segments of both indices are matched by position, so each row pairs a referencing field with the
// field it refers to. The ||'' leaves the value as it is but keeps the optimizer from using an
// index on that term.
const QString ForeignKeysQuery = QStringLiteral(
    "SELECT A.RDB$CONSTRAINT_NAME, B.RDB$UPDATE_RULE, B.RDB$DELETE_RULE, C.RDB$RELATION_NAME AS FK_TABLE, "
    "D.RDB$FIELD_NAME AS FK_FIELD, E.RDB$FIELD_NAME AS ONFIELD FROM RDB$REF_CONSTRAINTS B, "
    "RDB$RELATION_CONSTRAINTS A, RDB$RELATION_CONSTRAINTS C, RDB$INDEX_SEGMENTS D, RDB$INDEX_SEGMENTS E "
    "WHERE "
    "(A.RDB$CONSTRAINT_TYPE = 'FOREIGN KEY') AND (A.RDB$CONSTRAINT_NAME = B.RDB$CONSTRAINT_NAME) AND "
    "(B.RDB$CONST_NAME_UQ=C.RDB$CONSTRAINT_NAME) AND (C.RDB$INDEX_NAME=D.RDB$INDEX_NAME) AND "
    "(A.RDB$INDEX_NAME||''=E.RDB$INDEX_NAME) AND (D.RDB$FIELD_POSITION = E.RDB$FIELD_POSITION) AND "
    "(A.RDB$RELATION_NAME = :RN) ORDER BY A.RDB$CONSTRAINT_NAME, D.RDB$FIELD_POSITION");

// Sized says whether the catalogue's field length is passed on as the field size; for the other
// types the size is 0.
struct TColumnType {
    uint8_t Type;
    bool Sized;
};

// Used only for columns with scale 0, so a NUMERIC(18,0) stored as type 16 comes out as
// dtLargeint, not dtNumeric. The sub type matters only for 45 and 261, where 1 gives dtMemo and
// anything else dtBlob. An unlisted type becomes dtNone rather than an error.
TColumnType TypeOf(int64_t fieldType, int64_t subType) {
    switch (fieldType) {
    case 7:
    case 8:
        return {dtInteger, false};
    case 10:
        return {dtFloat, false};
    case 11:
    case 27:
        return {dtDouble, false};
    case 12:
        return {dtDate, false};
    case 13:
        return {dtTime, false};
    case 14:
    case 15:
        return {dtFixString, true};
    case 16:
        return {dtLargeint, false};
    case 17:
    case 23:
    case 71:
        return {dtBoolean, false};
    case 35:
        return {dtDateTime, false};
    case 37:
    case 38:
    case 40:
    case 41:
        return {dtVarString, true};
    case 45:
    case 261:
        return {subType == 1 ? dtMemo : dtBlob, false};
    default:
        return {dtNone, false};
    }
}

// Stands in for a precision the catalogue gives as 0 on a scaled column: type 8 with scale 2 and
// no precision becomes size 7, scale 2. Types not listed keep 0.
int32_t PrecisionFallback(int64_t fieldType) {
    switch (fieldType) {
    case 7:
        return 4;
    case 8:
        return 7;
    case 9:
    case 16:
    case 27:
        return 15;
    default:
        return 0;
    }
}

// Walks the consecutive rows that share the value of the first column: each group's first row and
// its second-column values joined with ",".
template <typename F> void ForEachGroup(const TFBQuery& query, int column, F&& group) {
    int row = 0;
    while (row < query.RecordCount()) {
        const QString name = query.CellText(row, 0);
        int last = row;
        QStringList fields;
        // The first pass always matches, since name was read from this same row, so every group
        // takes at least one row and the outer loop ends. Rows (PK, A), (PK, B), (UQ, C) give the
        // groups PK with "A,B" and UQ with "C".
        while (last < query.RecordCount() && query.CellText(last, 0) == name)
            fields << query.CellText(last++, column);
        group(row, name, fields.join(u','));
        row = last;
    }
}

} // namespace

// Remembers only the last character set, which spares a query while neighbouring columns share
// one. The cache fields are set after Open, so a query that raises leaves the earlier entry in
// place. An ID without a row counts as 1 byte per character.
int64_t DriverFirebird::TSchema::GetBytesPerCharacter(TFBQuery& query, int64_t charSetId) {
    if (!fCharSetOpen || fCharSetId != charSetId) {
        query.SetParamInt(QStringLiteral("CH_ID"), charSetId);
        query.Open();
        fCharSetOpen = true;
        fCharSetId = charSetId;
        fBytesPerCharacter = query.RecordCount() > 0 ? query.CellInt(0, 2) : 1;
    }
    return fBytesPerCharacter;
}

bool DriverFirebird::TSchema::ReadTableSchema(TFBTransaction& trans, const QString& table) {
    TFBQuery exists(trans, ExistsQuery), charSets(trans, CharSetQuery), columns(trans, ColumnsQuery),
        keys(trans, KeysQuery), indices(trans, IndicesQuery), foreignKeys(trans, ForeignKeysQuery);
    // Forgets the character set of an earlier call, whose query and transaction may have been
    // different ones.
    fCharSetOpen = false;

    exists.SetParamText(QStringLiteral("TABLE"), table);
    exists.Open();
    // Leaves before anything is appended. The arrays are not cleared in this method, so an object
    // is meant for one read, as ReadSchema does with a fresh one.
    if (exists.RecordCount() == 0) return false;

    columns.SetParamText(QStringLiteral("RN"), table);
    columns.Open();
    for (int row = 0; row < columns.RecordCount(); ++row) {
        TDriverTableField field{};
        CopyText(field.Name, MAX_FIELD_LEN, columns.CellText(row, 6));
        CopyText(field.Description, MAX_DESCRIPTION_LEN, columns.CellText(row, 14));
        // A missing flag and 0 both mean that nulls are allowed.
        field.Nullable = columns.CellIsNull(row, 8) || columns.CellInt(row, 8) == 0;
        const int64_t fieldType = columns.CellInt(row, 0);
        // Firebird stores the scale as zero or a negative power of ten: NUMERIC(10,2) has -2 and
        // gives Scale 2.
        field.Scale = int32_t(std::llabs(columns.CellInt(row, 1)));
        if (field.Scale == 0) {
            const TColumnType type = TypeOf(fieldType, columns.CellInt(row, 5));
            field.Type = type.Type;
            field.Size = type.Sized ? int32_t(columns.CellInt(row, 2)) : 0;
        } else {
            field.Type = dtNumeric;
            field.Size = int32_t(columns.CellInt(row, 3));
            if (field.Size == 0) field.Size = PrecisionFallback(fieldType);
        }
        // The catalogue length counts bytes while Size counts characters: 80 bytes in UTF8, at 4
        // bytes per character, become 20. The test for a positive divisor rules out a division by
        // zero.
        if ((field.Type == dtFixString || field.Type == dtVarString) && !columns.CellIsNull(row, 4)) {
            const int64_t bytes = GetBytesPerCharacter(charSets, columns.CellInt(row, 4));
            if (bytes > 0) field.Size = int32_t(field.Size / bytes);
        }
        Fields.push_back(field);
    }

    keys.SetParamText(QStringLiteral("RN"), table);
    // One query serves both kinds: RN stays bound and only CT changes before it is opened again.
    // Primary keys therefore come before unique keys in Constraints, and foreign keys follow last.
    for (const bool primary : {true, false}) {
        keys.SetParamText(QStringLiteral("CT"),
                          primary ? QStringLiteral("PRIMARY KEY") : QStringLiteral("UNIQUE"));
        keys.Open();
        ForEachGroup(keys, 1, [&](int, const QString& name, const QString& fields) {
            TDriverTableConstraint constraint{};
            CopyText(constraint.Name, MAX_CONSTRAINT_LEN, name);
            CopyText(constraint.TableName, MAX_TABLE_LEN, table);
            CopyText(constraint.FieldName, MAX_CONSTRAINT_FIELDS_LEN, fields);
            constraint.IsPrimaryKey = primary;
            constraint.IsUniqueKey = !primary;
            Constraints.push_back(constraint);
        });
    }

    indices.SetParamText(QStringLiteral("RN"), table);
    indices.Open();
    ForEachGroup(indices, 1, [&](int first, const QString& name, const QString& fields) {
        TDriverTableIndex index{};
        CopyText(index.Name, MAX_INDEX_LEN, name);
        CopyText(index.Fields, MAX_INDEX_FIELDS_LEN, fields);
        // The flag belongs to the index, so it is the same on all rows of the group and the first
        // row is enough.
        index.IsUnique = indices.CellInt(first, 2) == 1;
        Indices.push_back(index);
    });

    foreignKeys.SetParamText(QStringLiteral("RN"), table);
    foreignKeys.Open();
    ForEachGroup(foreignKeys, 5, [&](int first, const QString& name, const QString& fields) {
        TDriverTableConstraint constraint{};
        CopyText(constraint.Name, MAX_CONSTRAINT_LEN, name);
        CopyText(constraint.TableName, MAX_TABLE_LEN, table);
        CopyText(constraint.FieldName, MAX_CONSTRAINT_FIELDS_LEN, fields);
        CopyText(constraint.RefTableName, MAX_TABLE_LEN, foreignKeys.CellText(first, 3));
        // Walks the group's rows a second time for the referenced side, in the same order, so both
        // lists stay paired by position. A key (A, B) on (X, Y) gives FieldName "A,B" and
        // RefFieldName "X,Y".
        QStringList refFields;
        for (int row = first; row < foreignKeys.RecordCount() && foreignKeys.CellText(row, 0) == name; ++row)
            refFields << foreignKeys.CellText(row, 4);
        CopyText(constraint.RefFieldName, MAX_CONSTRAINT_FIELDS_LEN, refFields.join(u','));
        constraint.IsForeignKey = 1;
        constraint.UpdateRule = ReferentialRule(foreignKeys.CellText(first, 1));
        constraint.DeleteRule = ReferentialRule(foreignKeys.CellText(first, 2));
        Constraints.push_back(constraint);
    });
    return true;
}
