// The value, row and failing-statement cases that every SQL driver passes, as one table.
#include "Storages/Data/tests/DriverValueCases.h"

namespace {

// Sends values through a driver into real tables, reads them back as texts and checks row counts,
// field lists and error texts on the way. The value table names a Firebird and a MySQL column for
// each input, and the dialect argument picks one. Each check works through its own
// TDriverTransaction, creates its tables before it starts the transaction and commits at the end.
// The row check and the failure check both create a table T, so each needs a database that has
// none yet.
struct TValueCase {
    const char* FirebirdColumn;
    const char* MySQLColumn;
    TValue Input;
    // The text begins with the type that the driver reported, so a right value in the wrong type
    // fails too.
    const char* Read;
};

// Everything but the type is zeroed; used with vtEmpty it gives a value that reads back as null.
TValue Typed(uint16_t type) {
    TValue v{};
    v.Type = type;
    return v;
}

std::vector<TValueCase> ValueCases() {
    TValue stamp = Typed(vtDateTime);
    stamp.AsDateTime = TDateTimeStamp{1899, 12, 29, 12, 0, 0, 0};
    TValue currency = Typed(vtCurrency);
    // The amount is counted in ten-thousandths: 1,234,500 / 10,000 = 123.45.
    currency.AsCurrency = 1234500; // 123.45
    TValue ansi = Typed(vtAnsiString);
    // Static, because the returned cases keep a pointer to these bytes after the function has
    // ended.
    static const char utf8[] = "Zo\xc3\xab \xe6\x9d\xb1\xe4\xba\xac";
    // The length leaves out the terminator.
    ansi.AsAnsiString = TAnsiString{uint32_t(sizeof utf8 - 1), utf8};
    TValue boolean = Typed(vtBool);
    boolean.AsBool = 1;
    TValue bytes = Typed(vtBytes);
    // The zero in front shows that the length counts and that no terminator ends the data.
    static const uint8_t raw[] = {0, 1, 0xFE, 0xFF};
    bytes.AsBytes = DriverIntf::TBytes{sizeof raw, raw};
    TValue date = Typed(vtDate);
    date.AsDate = TDateStamp{2024, 2, 29};
    TValue time = Typed(vtTime);
    time.AsTime = TTimeStamp{23, 59, 58, 123};
    TValue dbl = Typed(vtDouble);
    dbl.AsDouble = 2.5;
    TValue noBytes = Typed(vtBytes);
    // No bytes, but not null: it must come back as an empty value, apart from the null cases.
    noBytes.AsBytes = DriverIntf::TBytes{0, nullptr};
    TValue huge = Typed(vtInt64);
    // With two decimals this is 9,223,372,036,854,775,800 hundredths, which still fits into 64
    // bits. In ten-thousandths it would be a hundred times that and overflow.
    huge.AsInt64 = 92233720368547758;
    // The first three groups are stored low byte first, so 78 56 34 12 reads 12345678; the last
    // eight bytes keep their order.
    static const uint8_t guidBytes[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                                          0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};
    TValue guid = Typed(vtGuid);
    guid.AsGuid = guidBytes;

    // The scale of a decimal column decides the type read back: two decimals give currency, none
    // gives int64 and six give a double. A CHAR column comes back without its padding.
    return {
        {"TIMESTAMP", "DATETIME(3)", stamp, "datetime:1899-12-29 12:00:00.000"},
        {"NUMERIC(15,2)", "DECIMAL(15,2)", currency, "currency:1234500"},
        {"NUMERIC(18,0)", "DECIMAL(18,0)", IntValue(42), "int64:42"},
        {"NUMERIC(18,6)", "DECIMAL(18,6)", currency, "double:123.45"},
        // Beyond the currency range the amount arrives as a floating-point number, not wrapped.
        {"NUMERIC(18,2)", "DECIMAL(19,2)", huge, "double:9.22337e+16"},
        {"VARCHAR(20)", "VARCHAR(20)", WideValue(u"Zo\u00eb \u6771\u4eac"), "wide:Zo\u00eb \u6771\u4eac"},
        {"VARCHAR(20)", "VARCHAR(20)", ansi, "wide:Zo\u00eb \u6771\u4eac"},
        {"CHAR(5)", "CHAR(5)", WideValue(u"ab"), "wide:ab"},
        {"BLOB SUB_TYPE 1", "LONGTEXT", WideValue(u"\u6771\u4eac"), "wide:\u6771\u4eac"},
        {"BLOB SUB_TYPE 0", "LONGBLOB", bytes, "bytes:0001feff"},
        {"VARCHAR(20)", "VARCHAR(20)", NullValue(), "null"},
        {"INTEGER", "INTEGER", IntValue(-7), "int32:-7"},
        {"SMALLINT", "SMALLINT", IntValue(7), "int16:7"},
        {"BIGINT", "BIGINT", IntValue(7), "int64:7"},
        {"DOUBLE PRECISION", "DOUBLE", dbl, "double:2.5"},
        {"FLOAT", "FLOAT", dbl, "float:2.5"},
        {"DATE", "DATE", date, "date:2024-02-29"},
        {"TIME", "TIME(3)", time, "time:23:59:58.123"},
        {"BOOLEAN", "BOOLEAN", boolean, "bool:1"},
        {"BLOB SUB_TYPE 0", "LONGBLOB", noBytes, "bytes:"},
        {"VARCHAR(4) CHARACTER SET OCTETS", "VARBINARY(4)", noBytes, "bytes:"},
        {"INTEGER", "INTEGER", Typed(vtEmpty), "null"},
        {"VARCHAR(38)", "VARCHAR(38)", guid, "wide:{12345678-1234-5678-9ABC-DEF012345678}"},
    };
}

} // namespace

void CheckValueCases(TDataDriver& driver, TDialect dialect) {
    TDriverTransaction t(driver);
    int n = 0;
    for (const TValueCase& row : ValueCases()) {
        const char* column = dialect == TDialect::Firebird ? row.FirebirdColumn : row.MySQLColumn;
        SCOPED_TRACE(column);
        // A number for each row, because column types repeat and the tables are not dropped.
        const QString table = QStringLiteral("V%1").arg(++n);
        ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE %1 (V %2)").arg(table, QLatin1String(column))), "");
        EXPECT_NE(t.Start(), 0) << t.Error().toStdString();
        // The parameter v is found for :V without regard to case, and a parameter that the
        // statement does not use is ignored.
        const auto insert = t.Run(QStringLiteral("INSERT INTO %1 (V) VALUES (:V)").arg(table),
                                  {Param(u"v", row.Input), Param(u"UNUSED", IntValue(1))});
        EXPECT_EQ(Text(insert.Info.Error), QStringLiteral("<nil>"));
        const auto read = t.Run(QStringLiteral("SELECT V FROM %1").arg(table));
        ASSERT_EQ(read.Rows.size(), 1u) << t.Error().toStdString();
        EXPECT_EQ(read.Rows[0][0], QString::fromUtf8(row.Read));
        // Ends the transaction before the next row creates its table.
        EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
    }
}

void CheckRowCases(TDataDriver& driver) {
    TDriverTransaction t(driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER, B VARCHAR(10))")), "");
    t.Start();
    // Both places of %1 are filled with the same number, so the rows are 1 and r1 up to 3 and r3.
    for (int i = 1; i <= 3; ++i)
        t.Run(QStringLiteral("INSERT INTO T VALUES (%1, 'r%1')").arg(i));

    const auto select = t.Run(QStringLiteral("SELECT A, B FROM T ORDER BY A"));
    EXPECT_EQ(select.Info.Fetched, 3);
    EXPECT_EQ(select.Columns, (QStringList{QStringLiteral("A:3"), QStringLiteral("B:257")}));
    ASSERT_EQ(select.Rows.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(select.Rows[size_t(i)], (QStringList{QStringLiteral("int32:%1").arg(i + 1),
                                                       QStringLiteral("wide:r%1").arg(i + 1)}));

    const auto none = t.Run(QStringLiteral("SELECT A FROM T WHERE A > 5"));
    // A query without rows still gives a handle and its field list; only a statement that returns
    // no rows at all gives null.
    EXPECT_NE(none.Handle, nullptr);
    EXPECT_EQ(none.Info.FieldCount, 1);
    EXPECT_EQ(none.Info.Fetched, 0);

    TDriverResult info{};
    // Set to -1, so the zeros checked below must have been written by the driver.
    info.Fetched = -1;
    info.FieldCount = -1;
    EXPECT_EQ(driver.DataDriverExecuteSQL(t.Handle(), W(QStringLiteral("UPDATE T SET A = A + 10")), nullptr,
                                          0, &info),
              nullptr);
    const int32_t fieldCount = info.FieldCount, fetched = info.Fetched;
    const TFieldInfo* fields = info.Fields;
    const PDriverWideStr error = info.Error;
    EXPECT_EQ(fieldCount, 0);
    EXPECT_EQ(fields, nullptr);
    EXPECT_EQ(fetched, 0);
    EXPECT_EQ(error, nullptr);
    // The smallest value went from 1 to 11, so the update did run although its handle was null.
    EXPECT_EQ(t.Run(QStringLiteral("SELECT MIN(A) FROM T")).Rows[0], QStringList{QStringLiteral("int32:11")});
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
}

void CheckFailingStatements(TDataDriver& driver, TDialect dialect) {
    TDriverTransaction t(driver);
    ASSERT_EQ(t.DDL(QStringLiteral("CREATE TABLE T (A INTEGER NOT NULL)")), "");
    t.Start();
    // The one row that the count at the end must still find.
    t.Run(QStringLiteral("INSERT INTO T VALUES (1)"));
    const struct {
        const char* Sql;
        const char* Firebird;
        const char* MySQL;
    } rows[] = {
        {"SELECT * FROM NO_SUCH_TABLE", "NO_SUCH_TABLE", "NO_SUCH_TABLE"},
        {"INSERT INTO T VALUES (NULL)", "A", "'A'"},
        {"SELEKT 1", "Token unknown", "SQL syntax"},
        // A parameter with a text that is no number.
        {"SELECT A FROM T WHERE A = :A", "", nullptr},
        {"INSERT INTO T VALUES (:A)", nullptr, "Incorrect integer value"},
    };
    for (const auto& row : rows) {
        const char* contains = dialect == TDialect::Firebird ? row.Firebird : row.MySQL;
        // A null text means that the case does not apply to this dialect.
        if (!contains) continue;
        SCOPED_TRACE(row.Sql);
        // Each statement gets the parameter, also those that do not name it. Its text is no
        // number, which is what the cases with :A need in order to fail.
        const auto result = t.Run(QString::fromUtf8(row.Sql), {Param(u"A", WideValue(u"x"))});
        EXPECT_EQ(result.Handle, nullptr);
        ASSERT_NE(result.Info.Error, nullptr);
        // The text in the result and the one kept by the driver must be the same, so callers may
        // read either.
        EXPECT_EQ(Text(result.Info.Error), t.Error());
        EXPECT_TRUE(t.Error().contains(QString::fromUtf8(contains))) << t.Error().toStdString();
    }
    // The failed statements added no row and left the transaction usable for this query and the
    // commit.
    EXPECT_EQ(t.Run(QStringLiteral("SELECT COUNT(*) FROM T")).Rows.at(0),
              QStringList{QStringLiteral("int64:1")});
    EXPECT_TRUE(t.Commit()) << t.Error().toStdString();
}
