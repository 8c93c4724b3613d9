// Reading a table's schema from the Oracle catalogue of the connecting user: its columns through a
// described empty query, its keys, unique constraints, indices and foreign keys from the views.
#include "Storages/Data/Driver.Oracle.Schema.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace DriverIntf;
using namespace DriverOracle;
using namespace DriverFrame;

namespace {

// Each query orders by name, then position: the columns of a key arrive in key order.
const QString PrimaryKeyQuery = QStringLiteral(
    "select A.CONSTRAINT_NAME, C.COLUMN_NAME from SYS.USER_CONSTRAINTS A inner join SYS.USER_CONS_COLUMNS C "
    "on "
    "A.CONSTRAINT_NAME = C.CONSTRAINT_NAME where A.CONSTRAINT_TYPE ='P' and A.TABLE_NAME=%1 order by "
    "A.CONSTRAINT_NAME, C.POSITION");
// The primary key query with type U instead of P. The %1 takes the literal made by Quoted,
// quotation marks included.
const QString UniqueQuery = QStringLiteral(
    "select A.CONSTRAINT_NAME, C.COLUMN_NAME from SYS.USER_CONSTRAINTS A inner join SYS.USER_CONS_COLUMNS C "
    "on "
    "A.CONSTRAINT_NAME = C.CONSTRAINT_NAME where A.CONSTRAINT_TYPE ='U' and A.TABLE_NAME=%1 order by "
    "A.CONSTRAINT_NAME, C.POSITION");
// USER_INDEXES also lists the indices that Oracle keeps for keys and unique constraints; step 4 of
// ReadTableSchema leaves those out.
const QString IndexQuery = QStringLiteral(
    "select I.INDEX_NAME, C.COLUMN_NAME, I.UNIQUENESS from USER_INDEXES I inner join USER_IND_COLUMNS C on "
    "I.index_name = C.index_name where I.TABLE_NAME=%1 order by I.INDEX_NAME, C.COLUMN_POSITION");
// C is the foreign key, A its columns, C_PK the key it refers to and B the columns of that key.
// Matching the positions pairs the columns: a two-column key gives two rows, where without the
// match it would give four.
const QString ForeignKeyQuery = QStringLiteral(
    "select A.CONSTRAINT_NAME, A.TABLE_NAME, A.COLUMN_NAME, C_PK.TABLE_NAME, B.COLUMN_NAME, C.DELETE_RULE "
    "from "
    "USER_CONSTRAINTS C join USER_CONS_COLUMNS A on A.OWNER = C.OWNER and A.CONSTRAINT_NAME = "
    "C.CONSTRAINT_NAME "
    "join USER_CONSTRAINTS C_PK on C.R_OWNER = C_PK.OWNER and C.R_CONSTRAINT_NAME = C_PK.CONSTRAINT_NAME "
    "join "
    "USER_CONS_COLUMNS B on C_PK.OWNER = B.OWNER and C_PK.CONSTRAINT_NAME = B.CONSTRAINT_NAME and B.POSITION "
    "= "
    "A.POSITION where C.CONSTRAINT_TYPE='R' and A.TABLE_NAME=%1 order by A.CONSTRAINT_NAME, A.POSITION");

using TRow = std::vector<std::optional<QString>>;

// The text cut to capacity units, zero-filled behind it (a text that fills the array has no zero).
void CopyInline(void* target, size_t capacity, const QString& text) {
    // Capacity counts 16-bit units, not bytes. A text of 5 units in an array of 8 is followed by 3
    // zero units; in an array of 3 it is cut to 3 units with no zero behind them.
    const size_t units = std::min(size_t(text.size()), capacity);
    auto* bytes = static_cast<unsigned char*>(target);
    std::memcpy(bytes, text.utf16(), units * sizeof(char16_t));
    std::memset(bytes + units * sizeof(char16_t), 0, (capacity - units) * sizeof(char16_t));
}

// Makes an SQL string literal in which inner quotes are doubled: O'Brien becomes 'O''Brien'.
QString Quoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// Runs a catalogue statement and hands every row, its first columns read as texts (nullopt for a
// value that cannot be read), to row. False when the statement could not be prepared or run.
// A statement of the catalogue reads, released when the read ends.
struct TCatalogueStatement {
    const TOdpiCalls& Api;
    // Null until a prepare succeeds. The destructor releases the statement only when this is set,
    // on every way out of the reading function.
    dpiStmt* Stmt = nullptr;
    explicit TCatalogueStatement(const TOdpiCalls& api) : Api(api) {}
    ~TCatalogueStatement() {
        if (Stmt) Api.dpiStmt_release(Stmt);
    }
    // A copy would release the same statement a second time.
    TCatalogueStatement(const TCatalogueStatement&) = delete;
    TCatalogueStatement& operator=(const TCatalogueStatement&) = delete;
};

// The values handed to row live in one vector that the next row overwrites, so the callback must
// copy what it wants to keep. With prepareSetsError false a failed prepare leaves the session's
// error as it was; a failed execution always records it.
template <typename F>
bool ForEachRow(const TCatalogueSession& t, const QString& sql, size_t columns, bool prepareSetsError,
                F&& row) {
    const TOdpiCalls& api = t.Api;
    TCatalogueStatement query(api);
    const QByteArray text = sql.toUtf8();
    if (api.dpiConn_prepareStmt(t.Connection, 0, text.constData(), uint32_t(text.size()), nullptr, 0,
                                &query.Stmt) < 0) {
        // After a failed prepare there is no statement to release, so the destructor must find
        // null here.
        query.Stmt = nullptr;
        if (prepareSetsError) t.GetLastError();
        return false;
    }
    uint32_t count = 0;
    if (api.dpiStmt_execute(query.Stmt, DPI_MODE_EXEC_DEFAULT, &count) < 0) {
        t.GetLastError();
        return false;
    }
    TRow values(columns);
    for (;;) {
        int found = 0;
        uint32_t index = 0;
        if (api.dpiStmt_fetch(query.Stmt, &found, &index) < 0 || !found) break;
        for (size_t i = 0; i < columns; ++i) {
            dpiNativeTypeNum native = 0;
            dpiData* data = nullptr;
            // The vector is reused, so without the reset a null column would still show the text
            // of the row before.
            values[i].reset();
            // The library counts columns from 1. Only values delivered as bytes are taken as text;
            // a null or a value of another native type stays nullopt.
            if (api.dpiStmt_getQueryValue(query.Stmt, uint32_t(i + 1), &native, &data) >= 0 && data &&
                !data->isNull && native == DPI_NATIVE_TYPE_BYTES)
                values[i] = QString::fromUtf8(data->value.asBytes.ptr, qsizetype(data->value.asBytes.length));
        }
        row(values);
    }
    return true;
}

// Builds the comma-separated column lists: "ID" and then "CODE" give "ID,CODE". A missing item
// adds neither text nor comma.
void Append(QString& list, const std::optional<QString>& item) {
    if (!item) return;
    if (!list.isEmpty()) list += u',';
    list += *item;
}

// Rows grouped by their name, in the order the names first arrive; rows of one name that do not
// arrive together still form one group.
struct TGroup {
    // Extra holds the uniqueness of an index or the delete rule of a foreign key, depending on who
    // fills the group.
    QString Name, Fields, RefTable, RefFields, Extra;
};

class TGroups {
public:
    // The reference points into the vector. Adding another group may move the elements, so the
    // caller must be done with it before the next call.
    TGroup& For(const QString& name, bool& isNew) {
        for (TGroup& g : fGroups)
            if (g.Name == name) {
                isNew = false;
                return g;
            }
        isNew = true;
        fGroups.push_back(TGroup{name, {}, {}, {}, {}});
        return fGroups.back();
    }
    const std::vector<TGroup>& Items() const noexcept { return fGroups; }

private:
    std::vector<TGroup> fGroups;
};

// Starts from an all-zero record, so none of the key flags is set; the caller sets the one that
// applies. A column list longer than the array is cut.
TDriverTableConstraint Constraint(const QString& name, const QString& table, const QString& fields) {
    TDriverTableConstraint c{};
    CopyInline(c.Name, MAX_CONSTRAINT_LEN, name);
    CopyInline(c.TableName, MAX_TABLE_LEN, table);
    CopyInline(c.FieldName, MAX_CONSTRAINT_FIELDS_LEN, fields);
    c.UpdateRule = 0; // no action
    c.DeleteRule = 0;
    return c;
}


} // namespace

// The three results are set first, so a type without a case below comes out as dtNone with size
// and scale 0.
void DriverOracle::ColumnType(const dpiDataTypeInfo& info, uint8_t& type, int32_t& size, int32_t& scale) {
    type = dtNone;
    size = 0;
    scale = 0;
    switch (info.oracleTypeNum) {
    case DPI_ORACLE_TYPE_VARCHAR:
    case DPI_ORACLE_TYPE_NVARCHAR:
    case DPI_ORACLE_TYPE_LONG_VARCHAR:
        type = dtVarString;
        // The size is in characters, not in bytes, which differ for multi-byte character sets.
        size = int32_t(info.sizeInChars);
        break;
    case DPI_ORACLE_TYPE_CHAR:
    case DPI_ORACLE_TYPE_NCHAR:
        type = dtFixString;
        size = int32_t(info.sizeInChars);
        break;
    case DPI_ORACLE_TYPE_LONG_RAW:
        type = dtVarString;
        size = int32_t(info.clientSizeInBytes);
        break;
    case DPI_ORACLE_TYPE_NATIVE_FLOAT:
        type = dtFloat;
        break;
    case DPI_ORACLE_TYPE_NATIVE_DOUBLE:
        type = dtDouble;
        break;
    case DPI_ORACLE_TYPE_NATIVE_INT:
        type = dtInteger;
        break;
    case DPI_ORACLE_TYPE_NUMBER:
        // The order of the tests matters: the library also offers a 64-bit integer for NUMBER(10),
        // and the first test claims it for dtInteger before the second can make it dtLargeint.
        // NUMBER(5) passes the first test by and becomes dtLargeint, while NUMBER(12,2) reaches
        // the last branch as dtNumeric with size 12 and scale 2.
        if (info.scale == 0 && (info.precision == 38 || info.precision == 10))
            type = dtInteger;
        else if ((info.scale == 0 && info.precision == 19) || info.defaultNativeTypeNum == DPI_NATIVE_TYPE_INT64 ||
                 info.defaultNativeTypeNum == DPI_NATIVE_TYPE_UINT64)
            type = dtLargeint;
        else {
            // Oracle reports scale -127 for a floating number, such as a NUMBER declared without
            // precision. The scale handed out is never negative.
            type = info.scale == -127 ? dtFloat : dtNumeric;
            size = info.precision;
            scale = info.scale > 0 ? info.scale : 0;
        }
        break;
    case DPI_ORACLE_TYPE_DATE:
    case DPI_ORACLE_TYPE_TIMESTAMP:
    case DPI_ORACLE_TYPE_TIMESTAMP_TZ:
    case DPI_ORACLE_TYPE_TIMESTAMP_LTZ:
    case DPI_ORACLE_TYPE_INTERVAL_DS:
    case DPI_ORACLE_TYPE_INTERVAL_YM:
        type = dtDateTime;
        // For these types the scale carries the digits of the fractional seconds: TIMESTAMP(3)
        // gives 3.
        scale = info.fsPrecision;
        break;
    case DPI_ORACLE_TYPE_CLOB:
    case DPI_ORACLE_TYPE_NCLOB:
        type = dtMemo;
        break;
    case DPI_ORACLE_TYPE_BLOB:
    case DPI_ORACLE_TYPE_BFILE:
        type = dtBlob;
        break;
    case DPI_ORACLE_TYPE_BOOLEAN:
        type = dtBoolean;
        break;
    case DPI_ORACLE_TYPE_NATIVE_UINT:
        type = dtLargeint;
        break;
    default:
        break;
    }
}

// The steps depend on their order, since step 4 needs the names found in steps 2 and 3. False
// comes from the name check and from step 1 only.
bool DriverOracle::TSchema::ReadTableSchema(const TCatalogueSession& t, const QString& table) {
    const TOdpiCalls& api = t.Api;
    // The name goes into the describe statement's text: only a plain (optionally qualified) name may.
    if (!IsPlainIdentifier(table, true)) {
        t.Error = QStringLiteral("Invalid table name: %1").arg(table);
        return false;
    }

    // Step 1: the columns, from an empty query described but not run.
    {
        TCatalogueStatement describe(api);
        const QByteArray sql =
            (QStringLiteral("select * from ") + table + QStringLiteral(" fetch next 1 rows only")).toUtf8();
        if (api.dpiConn_prepareStmt(t.Connection, 0, sql.constData(), uint32_t(sql.size()), nullptr, 0,
                                    &describe.Stmt) < 0) {
            describe.Stmt = nullptr;
            t.GetLastError();
            return false;
        }
        uint32_t columns = 0;
        if (api.dpiStmt_execute(describe.Stmt, DPI_MODE_EXEC_DESCRIBE_ONLY, &columns) < 0) return false;
        Fields.resize(columns);
        for (uint32_t i = 0; i < columns; ++i) {
            TDriverTableField& f = Fields[i];
            f = TDriverTableField{};
            dpiQueryInfo info{};
            // A column that cannot be described keeps its zeroed entry, so the entries after it
            // still stand at their own positions.
            if (api.dpiStmt_getQueryInfo(describe.Stmt, i + 1, &info) < 0) continue;
            CopyInline(f.Name, MAX_FIELD_LEN, QString::fromUtf8(info.name, qsizetype(info.nameLength)));
            f.Nullable = info.nullOk == 1 ? 1 : 0;
            uint8_t type = 0;
            int32_t size = 0, scale = 0;
            ColumnType(info.typeInfo, type, size, scale);
            f.Type = type;
            f.Size = size;
            f.Scale = scale;
        }
    }
    // Step 1 uses the name as an identifier; the catalogue queries compare it as a string and need
    // it as a literal.
    const QString literal = Quoted(table);

    // Step 2: the primary key.
    QString keyName, keyFields;
    bool hasKey = false;
    ForEachRow(t, PrimaryKeyQuery.arg(literal), 2, true, [&](const TRow& row) {
        // A table has at most one primary key, so the rows all carry one name and differ in the
        // column only.
        if (!hasKey && row[0]) keyName = *row[0];
        hasKey = true;
        Append(keyFields, row[1]);
    });
    if (hasKey) {
        TDriverTableConstraint c = Constraint(keyName, table, keyFields);
        c.IsPrimaryKey = 1;
        Constraints.push_back(c);
    }

    // Step 3: unique constraints.
    TGroups unique;
    // A table may have several unique constraints, so rows are grouped by name. The rows UQ_A/X,
    // UQ_A/Y and UQ_B/Z become UQ_A with "X,Y" and UQ_B with "Z".
    ForEachRow(t, UniqueQuery.arg(literal), 2, true, [&](const TRow& row) {
        bool isNew = false;
        Append(unique.For(row[0].value_or(QString()), isNew).Fields, row[1]);
    });
    for (const TGroup& g : unique.Items()) {
        TDriverTableConstraint c = Constraint(g.Name, table, g.Fields);
        c.IsUniqueKey = 1;
        Constraints.push_back(c);
    }

    // Step 4: indices that back no key or unique constraint.
    const auto backsConstraint = [&](const QString& name) {
        // Oracle names the index it creates for a key or unique constraint after that constraint,
        // so an equal name marks an index already reported above.
        if (hasKey && name.compare(keyName, Qt::CaseInsensitive) == 0) return true;
        return std::any_of(unique.Items().begin(), unique.Items().end(),
                           [&](const TGroup& g) { return name.compare(g.Name, Qt::CaseInsensitive) == 0; });
    };
    TGroups indexes;
    ForEachRow(t, IndexQuery.arg(literal), 3, true, [&](const TRow& row) {
        const QString name = row[0].value_or(QString());
        // Leaves the callback only, which skips this row; the reading goes on with the next one.
        if (backsConstraint(name)) return;
        bool isNew = false;
        TGroup& g = indexes.For(name, isNew);
        // Every row of one index repeats the same uniqueness, so the first row is enough.
        if (isNew) g.Extra = row[2].value_or(QString());
        Append(g.Fields, row[1]);
    });
    for (const TGroup& g : indexes.Items()) {
        TDriverTableIndex index{};
        CopyInline(index.Name, MAX_INDEX_LEN, g.Name);
        CopyInline(index.Fields, MAX_INDEX_FIELDS_LEN, g.Fields);
        index.IsUnique = g.Extra == QLatin1String("UNIQUE") ? 1 : 0;
        Indices.push_back(index);
    }

    // Step 5: foreign keys.
    TGroups foreign;
    ForEachRow(t, ForeignKeyQuery.arg(literal), 6, false, [&](const TRow& row) {
        bool isNew = false;
        TGroup& g = foreign.For(row[0].value_or(QString()), isNew);
        // The referenced table and the delete rule are the same in all rows of a key; only the
        // columns vary.
        if (isNew) {
            g.RefTable = row[3].value_or(QString());
            g.Extra = row[5].value_or(QString());
        }
        // Both lists grow from the same row, so their entries match by place: "ORDER_ID,LINE"
        // against "ID,NO" pairs ORDER_ID with ID and LINE with NO.
        Append(g.Fields, row[2]);
        Append(g.RefFields, row[4]);
    });
    for (const TGroup& g : foreign.Items()) {
        TDriverTableConstraint c = Constraint(g.Name, table, g.Fields);
        c.IsForeignKey = 1;
        CopyInline(c.RefTableName, MAX_TABLE_LEN, g.RefTable);
        CopyInline(c.RefFieldName, MAX_CONSTRAINT_FIELDS_LEN, g.RefFields);
        // Only the delete rule is read: Oracle's foreign keys have no update rule, so UpdateRule
        // keeps the 0 set by Constraint.
        c.DeleteRule = ReferentialRule(g.Extra);
        Constraints.push_back(c);
    }
    return true;
}
