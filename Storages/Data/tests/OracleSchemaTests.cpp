// Table schemas read by the Oracle driver over the recording stand-in of its client interface: the
// described columns and their types, keys, unique constraints, indices and foreign keys.
#include "Storages/Data/tests/OracleTestSupport.h"

namespace {

struct TSchemaRead {
    TSchemaHandle Handle = nullptr;
    std::vector<TDriverTableField> Fields;
    std::vector<TDriverTableIndex> Indices;
    std::vector<TDriverTableConstraint> Constraints;
    bool NilPointersForEmpty = true;
};

template <typename T> std::vector<T> CopyOut(const T* items, int32_t count) {
    std::vector<T> copy(size_t(std::max(count, 0)));
    if (count > 0) std::memcpy(static_cast<void*>(copy.data()), items, copy.size() * sizeof(T));
    return copy;
}

TSchemaRead ReadSchema(TDataDriver& driver, TDriverTransaction& t, const QString& table) {
    TSchemaRead read;
    TDriverTableField* fields = nullptr;
    TDriverTableIndex* indices = nullptr;
    TDriverTableConstraint* constraints = nullptr;
    int32_t fieldsCount = -1, indicesCount = -1, constraintsCount = -1;
    read.Handle = driver.DataDriverGetSchema(t.Handle(), W(table), &fields, &fieldsCount, &indices,
                                             &indicesCount, &constraints, &constraintsCount);
    if (!read.Handle) return read;
    read.Fields = CopyOut(fields, fieldsCount);
    read.Indices = CopyOut(indices, indicesCount);
    read.Constraints = CopyOut(constraints, constraintsCount);
    read.NilPointersForEmpty = (indicesCount > 0 || !indices) && (constraintsCount > 0 || !constraints);
    driver.DataDriverSchemaFree(read.Handle);
    return read;
}

TFakeColumn Number(const char* name, int16_t precision, int8_t scale) {
    TFakeColumn c{name, DPI_ORACLE_TYPE_NUMBER};
    c.DefaultNative = DPI_NATIVE_TYPE_DOUBLE;
    c.Precision = precision;
    c.Scale = scale;
    return c;
}

TFakeScript Catalogue(const char* match, std::vector<std::vector<std::string>> rows) {
    TFakeScript script;
    script.Match = match;
    for (size_t i = 0; i < (rows.empty() ? 0 : rows[0].size()); ++i)
        script.Columns.push_back(TFakeColumn{"C" + std::to_string(i + 1)});
    for (const auto& row : rows) {
        std::vector<TFakeCell> cells;
        for (const std::string& value : row)
            cells.push_back(Bytes(value));
        script.Rows.push_back(cells);
    }
    return script;
}

QString ConstraintText(const TDriverTableConstraint& c) {
    QString kind = c.IsPrimaryKey  ? QStringLiteral("PK")
                   : c.IsUniqueKey ? QStringLiteral("U")
                                   : QStringLiteral("FK");
    QString text = kind + u' ' + Inline(c.Name, MAX_CONSTRAINT_LEN) + u' ' +
                   Inline(c.TableName, MAX_TABLE_LEN) + u'(' +
                   Inline(c.FieldName, MAX_CONSTRAINT_FIELDS_LEN) + u')';
    if (c.IsForeignKey)
        text +=
            QStringLiteral(" -> %1(%2) delete %3")
                .arg(Inline(c.RefTableName, MAX_TABLE_LEN), Inline(c.RefFieldName, MAX_CONSTRAINT_FIELDS_LEN))
                .arg(c.DeleteRule);
    return text;
}

} // namespace

TEST_F(OracleTest, SchemaColumnsByOracleType) {
    TFakeColumn name{"NAME", DPI_ORACLE_TYPE_VARCHAR};
    name.SizeInChars = 50;
    name.NullOk = 0;
    TFakeColumn flag{"FLAG", DPI_ORACLE_TYPE_CHAR};
    flag.SizeInChars = 1;
    TFakeColumn stamp{"STAMP", DPI_ORACLE_TYPE_TIMESTAMP};
    stamp.FsPrecision = 6;
    TFakeColumn wide = Number("WIDE", 0, 0);
    wide.DefaultNative = DPI_NATIVE_TYPE_INT64;
    TFakeScript describe;
    describe.Match = "select * from T1 fetch next 1 rows only";
    describe.Columns = {Number("I", 10, 0),
                        Number("L", 19, 0),
                        Number("M", 38, 4),
                        Number("F", 126, -127),
                        name,
                        flag,
                        TFakeColumn{"D", DPI_ORACLE_TYPE_DATE},
                        stamp,
                        TFakeColumn{"C", DPI_ORACLE_TYPE_CLOB},
                        TFakeColumn{"B", DPI_ORACLE_TYPE_BLOB},
                        wide,
                        TFakeColumn{"R", DPI_ORACLE_TYPE_ROWID}};
    Fake().Scripts.push_back(describe);

    TDriverTransaction t(*Driver);
    const TSchemaRead read = ReadSchema(*Driver, t, QStringLiteral("T1"));
    ASSERT_NE(read.Handle, nullptr) << t.Error().toStdString();
    struct TExpected {
        const char* Name;
        int Type, Size, Scale;
        bool Nullable;
    };
    const TExpected expected[] = {
        {"I", 2, 0, 0, true},   {"L", 3, 0, 0, true},       {"M", 4, 38, 4, true},
        {"F", 6, 126, 0, true}, {"NAME", 13, 50, 0, false}, {"FLAG", 12, 1, 0, true},
        {"D", 11, 0, 0, true},  {"STAMP", 11, 0, 6, true},  {"C", 16, 0, 0, true},
        {"B", 18, 0, 0, true},  {"WIDE", 3, 0, 0, true},    {"R", 0, 0, 0, true}};
    ASSERT_EQ(read.Fields.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TExpected& e = expected[i];
        SCOPED_TRACE(e.Name);
        const TDriverTableField& f = read.Fields[i];
        EXPECT_EQ(Inline(f.Name, MAX_FIELD_LEN), QString::fromLatin1(e.Name));
        EXPECT_EQ(int(f.Type), e.Type);
        EXPECT_EQ(int32_t(f.Size), e.Size);
        EXPECT_EQ(int32_t(f.Scale), e.Scale);
        EXPECT_EQ(f.Nullable != 0, e.Nullable);
    }
    // A table without keys and indices: empty arrays and nil pointers.
    EXPECT_TRUE(read.Indices.empty());
    EXPECT_TRUE(read.Constraints.empty());
    EXPECT_TRUE(read.NilPointersForEmpty);
    EXPECT_FALSE(Calls("dpiStmt_execute(mode=16)").empty());
}

TEST_F(OracleTest, SchemaKeysGroupedByNameWhereverTheirRowsArrive) {
    TFakeScript describe;
    describe.Match = "select * from T2 fetch";
    describe.Columns = {TFakeColumn{"A"}, TFakeColumn{"B"}, TFakeColumn{"C"}, TFakeColumn{"D"}};
    Fake().Scripts.push_back(describe);
    const std::string longName(31, 'F');
    Fake().Scripts.push_back(Catalogue("CONSTRAINT_TYPE ='P'", {{"PK_T2", "A"}, {"PK_T2", "D"}}));
    Fake().Scripts.push_back(Catalogue("CONSTRAINT_TYPE ='U'", {{"U1", "A"}, {"U2", "C"}, {"U1", "B"}}));
    Fake().Scripts.push_back(Catalogue("USER_INDEXES", {{"PK_T2", "A", "UNIQUE"},
                                                        {"u1", "A", "UNIQUE"},
                                                        {"IX_T2_D", "D", "NONUNIQUE"},
                                                        {"U2", "C", "UNIQUE"}}));
    Fake().Scripts.push_back(
        Catalogue("CONSTRAINT_TYPE='R'", {{longName, "T2", "A", "PARENT", "X", "CASCADE"},
                                          {"FK_B", "T2", "B", "OTHER", "Y", "SET NULL"},
                                          {longName, "T2", "C", "PARENT", "Z", "CASCADE"}}));

    TDriverTransaction t(*Driver);
    const TSchemaRead read = ReadSchema(*Driver, t, QStringLiteral("T2"));
    ASSERT_NE(read.Handle, nullptr) << t.Error().toStdString();
    QStringList constraints;
    for (const TDriverTableConstraint& c : read.Constraints)
        constraints << ConstraintText(c);
    const QString cut = QString::fromStdString(longName.substr(0, 30));
    EXPECT_EQ(constraints, (QStringList{QStringLiteral("PK PK_T2 T2(A,D)"), QStringLiteral("U U1 T2(A,B)"),
                                        QStringLiteral("U U2 T2(C)"),
                                        QStringLiteral("FK %1 T2(A,C) -> PARENT(X,Z) delete 1").arg(cut),
                                        QStringLiteral("FK FK_B T2(B) -> OTHER(Y) delete 2")}));
    // The indices that back the key and the unique constraints are none of the table's own.
    ASSERT_EQ(read.Indices.size(), 1u);
    EXPECT_EQ(Inline(read.Indices[0].Name, MAX_INDEX_LEN), QStringLiteral("IX_T2_D"));
    EXPECT_EQ(Inline(read.Indices[0].Fields, MAX_INDEX_FIELDS_LEN), QStringLiteral("D"));
    EXPECT_EQ(read.Indices[0].IsUnique, 0);

    // The catalogue statements name the table as a literal and order by name, then position.
    const std::vector<std::string> prepares = Calls("dpiConn_prepareStmt");
    ASSERT_EQ(prepares.size(), 5u);
    for (size_t i = 1; i < prepares.size(); ++i) {
        EXPECT_NE(prepares[i].find("TABLE_NAME='T2' order by"), std::string::npos) << prepares[i];
        EXPECT_NE(prepares[i].find("POSITION"), std::string::npos) << prepares[i];
    }
}

TEST_F(OracleTest, SchemaOfATableThatCannotBeDescribedIsNil) {
    TDriverTransaction t(*Driver);
    TFakeScript script;
    script.Match = "from MISSING fetch";
    script.FailPrepare = true;
    Fake().Scripts.push_back(script);
    EXPECT_EQ(ReadSchema(*Driver, t, QStringLiteral("MISSING")).Handle, nullptr);
    EXPECT_EQ(t.Error(),
              QStringLiteral("Oracle Error: Function: dpiConn_prepareStmt, Action: fake action, Message: "
                             "ORA-00942: table or view does not exist"));
    EXPECT_EQ(Calls("dpiConn_prepareStmt").size(), 1u);

    script.Match = "from GONE fetch";
    script.FailPrepare = false;
    script.FailExecute = true;
    Fake().Scripts.push_back(script);
    EXPECT_EQ(ReadSchema(*Driver, t, QStringLiteral("GONE")).Handle, nullptr);

    // A name that would change the describe statement reaches no database.
    Fake().Calls.clear();
    EXPECT_EQ(ReadSchema(*Driver, t, QStringLiteral("T where 1=0 union select * from SECRET")).Handle,
              nullptr);
    EXPECT_TRUE(t.Error().startsWith(QLatin1String("Invalid table name"))) << t.Error().toStdString();
    EXPECT_TRUE(Fake().Calls.empty());
}
