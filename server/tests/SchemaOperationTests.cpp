// Table DDL: the column, default, index and constraint texts from a syntax record of the test's
// own, and the schema operations on a driver transaction of the fake library, whose journal shows
// every statement that reached it.
#include "server/tests/DriverTestSupport.h"

#include "Common/Common.Query.Schema.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.DDL.h"
#include "server/storage/Server.Storage.DataDriver.Schema.h"

#include <QDateTime>

namespace {

using namespace TDataClassField;

// Pairs a syntax record with the dialect that reads it. The dialect holds a pointer into the same
// object, so a copy would still point at the record of the object it was copied from. The tests
// therefore build one as a local and pass its Dialect on. Only the templates these cases need are
// filled in.
struct TDDLSyntax {
    TDDLSyntax() {
        Syntax.QuotedChar = u'"';
        Syntax.Types.Numeric = u"NUMERIC(${SIZE},${SCALE})";
        Syntax.Types.VarString = u"VARCHAR(${SIZE})";
        Syntax.Types.Clob = u"TEXT";
        Syntax.Types.Boolean = u"CHAR(1)";
        Syntax.Types.Integer = u"INTEGER";
        Syntax.Types.Date = u"DATE";
        Syntax.Formats.Date = u"yyyy-mm-dd";
        Syntax.Table.CreateIndex = u"CREATE INDEX ${INDEX} ON ${TABLE} (${COLUMNS})";
        Syntax.Table.AddForeignKeyConstraint =
            u"ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} FOREIGN KEY (${COLUMNS}) REFERENCES "
            u"${REFTABLE} (${REFCOLUMNS})";
        Dialect.Syntax = &Syntax;
    }
    // Declared before Dialect, so it is destroyed after it and the pointer set in the constructor
    // stays valid for the dialect's whole life. The braces value-initialise the record before the
    // constructor fills its part.
    DriverIntf::TDriverSyntax Syntax{};
    TSQLDialect Dialect;
};

// Builds one column through a throwaway table, because AddField is what turns these arguments into
// a field. The cast gets from the interface to the concrete class, and the returned reference lets
// callers use the field after the local table is gone. Without a value argument the field carries
// an unset TVariant, which the cases below expect to give no default text.
TRef<TSchemaField> Field(const QString& name, DataType type, int32_t size = 0, int32_t scale = 0,
                         bool must = false, const TVariant& value = TVariant()) {
    TSchemaTable table(QStringLiteral("T"));
    const TRef<ISchemaField> field = table.AddField(name, type, size, scale, must, value);
    return TRef<TSchemaField>(dynamic_cast<TSchemaField*>(field.get()));
}

// Returns the text of the Exception that the call raises. A call that raises nothing is recorded
// as a failure without stopping the test, and the empty string then fails the caller's comparison
// as well. Other exception types pass through.
QString MessageOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const Exception& e) {
        return e.Message();
    }
    ADD_FAILURE() << "nothing was raised";
    return QString();
}

} // namespace

// Checks the type text and the default text of each column apart, then the whole column line built
// from both.
TEST(TableDDL, ColumnTypesAndDefaults) {
    const TDDLSyntax s;
    struct TCase {
        const char* Name;
        TRef<TSchemaField> Field;
        QString Type;
        QString Default;
    };
    // The expected day is taken in UTC, so a default of "now" has to follow the UTC date and not
    // the local one. Qt::ISODate writes year, month and day with dashes, the same shape as the
    // date format in TDDLSyntax.
    const QString today =
        QLatin1Char('\'') + QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate) + u'\'';
    // Passwords share the VarString template and rich text uses the Clob one. Size and scale
    // replace the placeholders, so 18 and 4 turn NUMERIC(${SIZE},${SCALE}) into NUMERIC(18,4). A
    // quote inside a text default is doubled, and true becomes 'T' to fit CHAR(1). The last case
    // keeps an unset value apart from zero: unset gives an empty default, zero gives "0".
    const TCase cases[] = {
        {"numeric", Field(QStringLiteral("N"), dtNumeric, 18, 4), QStringLiteral("NUMERIC(18,4)"), QString()},
        {"password", Field(QStringLiteral("P"), dtPassword, 40), QStringLiteral("VARCHAR(40)"), QString()},
        {"rich text", Field(QStringLiteral("R"), dtRichText), QStringLiteral("TEXT"), QString()},
        {"quoted text", Field(QStringLiteral("S"), dtVarString, 10, 0, false, QStringLiteral("O'Brien")),
         QStringLiteral("VARCHAR(10)"), QStringLiteral("'O''Brien'")},
        {"now on a date", Field(QStringLiteral("D"), dtDate, 0, 0, false, QStringLiteral("now")),
         QStringLiteral("DATE"), today},
        {"true", Field(QStringLiteral("B"), dtBoolean, 0, 0, false, true), QStringLiteral("CHAR(1)"),
         QStringLiteral("'T'")},
        {"number", Field(QStringLiteral("I"), dtInteger, 0, 0, false, 0), QStringLiteral("INTEGER"),
         QStringLiteral("0")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(GetTableFieldTypeSql(s.Dialect, c.Field.get()), c.Type);
        EXPECT_EQ(GetTableFieldDefaultValue(s.Dialect, c.Field.get()), c.Default);
    }
    // Fixes the order of the parts: quoted name, tab, type, DEFAULT, then NOT NULL. The optional
    // column after it has no value, so both trailing parts drop out.
    EXPECT_EQ(
        GetTableFieldSql(s.Dialect,
                         Field(QStringLiteral("NAME"), dtVarString, 100, 0, true, QStringLiteral("x")).get()),
        QStringLiteral("\"NAME\"\tVARCHAR(100) DEFAULT 'x' NOT NULL"));
    EXPECT_EQ(GetTableFieldSql(s.Dialect, Field(QStringLiteral("B"), dtBoolean).get()),
              QStringLiteral("\"B\"\tCHAR(1)"));
    // An object column has no column type to map to, so asking for its type must raise an error
    // that names the field, not return an empty text.
    EXPECT_EQ(MessageOf([&] { GetTableFieldTypeSql(s.Dialect, Field(QStringLiteral("O"), dtObject).get()); }),
              QStringLiteral("Data Driver: field O data type is not supported."));
}

// Index and constraint statements carry their names unquoted, although the record has a quote
// character that the column lines do use. Column lists are joined with a bare comma, as in (A,B).
TEST(TableDDL, IndexAndConstraintStatements) {
    const TDDLSyntax s;
    TSchemaTable table(QStringLiteral("T"));
    const TRef<ISchemaIndex> index = table.AddIndex(QStringLiteral("IX_T"), false, {"A", "B"});
    EXPECT_EQ(
        GetTableIndexAlter(s.Dialect, QStringLiteral("T"), dynamic_cast<ISchemaIndexReader*>(index.get())),
        QStringLiteral("CREATE INDEX IX_T ON T (A,B)"));
    // The three flags choose primary, foreign or unique key, in that order. The template has no
    // place for the update and delete rules: the cascade is appended after the filled template,
    // while the restrict rule for updates adds nothing to the expected text.
    const TRef<ISchemaConstraint> fk = table.AddConstraint(
        QStringLiteral("FK_T"), QStringLiteral("T"), QStringLiteral("U_ID"), false, true, false,
        QStringLiteral("U"), QStringLiteral("ID"), scrUpdateRestrict, scrDeleteCascade);
    EXPECT_EQ(
        GetTableConstrainAlterSql(s.Dialect, dynamic_cast<ISchemaConstraintReader*>(fk.get())),
        QStringLiteral(
            "ALTER TABLE T ADD CONSTRAINT FK_T FOREIGN KEY (U_ID) REFERENCES U (ID) ON DELETE CASCADE"));
    // With all three flags false the constraint is of no known kind, and the builder must raise an
    // error instead of choosing a template.
    const TRef<ISchemaConstraint> bad =
        table.AddConstraint(QStringLiteral("C"), QStringLiteral("T"), QStringLiteral("A"), false, false,
                            false, QString(), QString(), scrUpdateNoAction, scrDeleteNoAction);
    EXPECT_EQ(MessageOf([&] {
                  GetTableConstrainAlterSql(s.Dialect, dynamic_cast<ISchemaConstraintReader*>(bad.get()));
              }),
              QStringLiteral("Constraint C is of unsupported type"));
}

// ---------------------------------------------------------------------------------------------
// Schema operations through the fake library

namespace {

// Install, Load and TakeJournal must all be given this same name, since it ties the library, its
// script and its journal together.
const QString SFake = QStringLiteral("fake");
// One template per line, as key and value. The final line break matters: Open appends a test's
// extra lines directly, and without it the first of them would run into the VARCHAR template.
// Integer and VarString are the only column types given here, so the tests on this fixture keep to
// those two.
const QString SDialect = QStringLiteral(
    "Syntax=1\n"
    "Table.Create=CREATE TABLE ${TABLE}\n"
    "Table.Grant=GRANT ALL ON ${TABLE} TO ${USER}\n"
    "Table.AddColumn=ALTER TABLE ${TABLE} ADD ${COLUMN}\n"
    "Table.AddPrimaryKeyConstraint=ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} PRIMARY KEY "
    "(${COLUMNS})\n"
    "Table.AddUniqueConstraint=ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} UNIQUE (${COLUMNS})\n"
    "Table.AddForeignKeyConstraint=ALTER TABLE ${TABLE} ADD CONSTRAINT ${CONSTRAINT} FOREIGN KEY "
    "(${COLUMNS}) "
    "REFERENCES ${REFTABLE} (${REFCOLUMNS})\n"
    "Table.CreateIndex=CREATE INDEX ${INDEX} ON ${TABLE} (${COLUMNS})\n"
    "Table.SetDefault=ALTER TABLE ${TABLE} ALTER ${COLUMN} SET DEFAULT ${VALUE}\n"
    "Table.DropDefault=ALTER TABLE ${TABLE} ALTER ${COLUMN} DROP DEFAULT\n"
    "Table.SetNullable=ALTER TABLE ${TABLE} ALTER ${COLUMN} DROP NOT NULL\n"
    "Table.DropNullable=ALTER TABLE ${TABLE} ALTER ${COLUMN} SET NOT NULL\n"
    "Table.Drop=DROP TABLE ${TABLE}\n"
    "Table.DropColumn=ALTER TABLE ${TABLE} DROP ${COLUMN}\n"
    "Table.DropConstraint=ALTER TABLE ${TABLE} DROP CONSTRAINT ${CONSTRAINT}\n"
    "Table.DropIndex=DROP INDEX ${INDEX}\n"
    "Types.Integer=INTEGER\nTypes.VarString=VARCHAR(${SIZE})\n");

// Gives each test its own folder, driver and schema. Driver is declared after Folder, so it is
// released first, while the folder it was loaded from still exists.
class SchemaOperationTest : public ::testing::Test {
protected:
    // Installs the fake library with the dialect plus the test's extra script lines, loads it and
    // hands out a transaction. The extra lines are how a test makes chosen statements fail.
    TRef<IDataDriverTransaction> Open(const QString& script = QString(),
                                      const char* library = QUORVANE_FAKE_DRIVER) {
        Folder.Install(library, SFake, SDialect + script);
        Driver = Folder.Load(SFake);
        TRef<IDataDriverTransaction> transaction = Driver->AcquireTransaction(nullptr);
        // Whatever the library noted while loading and opening is taken out here and dropped,
        // because the tests compare the complete list of statements.
        Folder.TakeJournal(SFake);
        return transaction;
    }
    // The statements that reached the library, without the parameter note.
    QStringList Statements() {
        // Taking the journal also empties it, so a second call shows only what came after the
        // first. Only the note for zero parameters is cut: a statement sent with parameters would
        // keep its note and fail the comparison.
        QStringList lines = Folder.TakeJournal(SFake);
        for (QString& line : lines)
            line.remove(QStringLiteral(" count=0 params=none"));
        return lines;
    }
    TRef<TSchema> Schema{new TSchema(nullptr)};
    TDriverFolder Folder;
    TRef<TDataDriver> Driver;
};

// Like MessageOf, but for ESchemaError alone, and it returns the whole error so that a test can
// look at its code, method and description.
ESchemaError SchemaErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ESchemaError& e) {
        return e;
    }
    ADD_FAILURE() << "no ESchemaError was raised";
    return ESchemaError();
}

} // namespace

// The constraints are added as foreign, unique, primary and must come out as primary, unique,
// foreign: a foreign key needs a key on the columns it refers to, so those keys have to exist
// first. Column names are padded to the longest one, so "ID" with its quotes (4 characters) gets
// 10 spaces to line up with "DESCRIPTION" (13 characters and one space). The journal writes line
// breaks as escapes, hence the doubled backslashes.
TEST_F(SchemaOperationTest, CreateAlignsTheColumnsAndAddsKeysInOrder) {
    const TRef<IDataDriverTransaction> t = Open();
    const TRef<ISchemaTable> table = Schema->AddCreateTable(QStringLiteral("T"));
    table->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
    table->AddField(QStringLiteral("DESCRIPTION"), dtVarString, 80, 0, false, TVariant());
    table->AddIndex(QStringLiteral("IX_T"), false, {"DESCRIPTION"});
    table->AddConstraint(QStringLiteral("FK_T"), QStringLiteral("T"), QStringLiteral("ID"), false, true,
                         false, QStringLiteral("U"), QStringLiteral("ID"), scrUpdateNoAction,
                         scrDeleteNoAction);
    table->AddConstraint(QStringLiteral("UQ_T"), QStringLiteral("T"), QStringLiteral("DESCRIPTION"), false,
                         false, true, QString(), QString(), scrUpdateNoAction, scrDeleteNoAction);
    table->AddConstraint(QStringLiteral("PK_T"), QStringLiteral("T"), QStringLiteral("ID"), true, false,
                         false, QString(), QString(), scrUpdateNoAction, scrDeleteNoAction);
    t->SchemaCreate(Schema.get());
    EXPECT_EQ(
        Statements(),
        QStringList({
            QStringLiteral("ExecuteDDL CREATE TABLE \"T\" (\\r\\n \"ID\"          INTEGER NOT NULL,\\r\\n "
                           "\"DESCRIPTION\" VARCHAR(80))\\r\\n"),
            QStringLiteral("ExecuteDDL GRANT ALL ON \"T\" TO sysdba"),
            QStringLiteral("ExecuteDDL CREATE INDEX IX_T ON T (DESCRIPTION)"),
            QStringLiteral("ExecuteDDL ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (ID)"),
            QStringLiteral("ExecuteDDL ALTER TABLE T ADD CONSTRAINT UQ_T UNIQUE (DESCRIPTION)"),
            QStringLiteral("ExecuteDDL ALTER TABLE T ADD CONSTRAINT FK_T FOREIGN KEY (ID) REFERENCES U (ID)"),
        }));
}

// A failed statement must not end the run: both tables are tried, and one error at the end carries
// both messages.
TEST_F(SchemaOperationTest, FailedCreatesAreRaisedTogether) {
    // The library fails a statement that contains the DDLErrorIf text and answers with the
    // DDLError text followed by the statement.
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("DDLErrorIf=CREATE TABLE\nDDLError=no room"));
    for (const char* name : {"A", "B"})
        Schema->AddCreateTable(QLatin1String(name))
            ->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
    const ESchemaError error = SchemaErrorOf([&] { t->SchemaCreate(Schema.get()); });
    EXPECT_EQ(error.ErrorCode(), QStringLiteral("-1"));
    EXPECT_EQ(error.Method(), QStringLiteral("SchemaCreate"));
    EXPECT_EQ(error.Class_(), QStringLiteral("Server.Storage.DataDriver.Transaction"));
    const QString text = error.Description();
    // A missing text gives -1, so the two checks below prove that both messages are there and that
    // A comes before B.
    const qsizetype first = text.indexOf(QStringLiteral("no room: CREATE TABLE \"A\""));
    const qsizetype second = text.indexOf(QStringLiteral("no room: CREATE TABLE \"B\""));
    EXPECT_GE(first, 0) << qPrintable(text);
    EXPECT_GT(second, first) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("Error executing DDL: ")), 2);
    // Both grants still ran.
    EXPECT_EQ(Statements().filter(QStringLiteral("GRANT")).size(), 2);
}

// QTY exists and becomes mandatory: the default is set, then empty rows are filled with 0, and
// only then comes NOT NULL, which rows still holding null would break. For GONE the library
// refuses both ALTER statements, which is taken to mean that the column is missing, so it is
// added.
TEST_F(SchemaOperationTest, AlterFillsMissingValuesAndAddsAMissingColumn) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("DDLErrorIf=\"GONE\""));
    const TRef<ISchemaTable> table = Schema->AddAlterTable(QStringLiteral("T"));
    table->AddField(QStringLiteral("QTY"), dtInteger, 0, 0, true, 0);
    table->AddField(QStringLiteral("GONE"), dtInteger, 0, 0, false, TVariant());
    const ESchemaError error = SchemaErrorOf([&] { t->SchemaAlter(Schema.get()); });
    EXPECT_EQ(error.Method(), QStringLiteral("SchemaAlter"));
    // The ADD also contains "GONE" and fails too. It is the only failure reported; the two refused
    // ALTER statements before it leave no trace in the description.
    EXPECT_EQ(error.Description(),
              QStringLiteral("Error executing DDL: ALTER TABLE \"T\" ADD \"GONE\"\tINTEGER\r\n"
                             "rejected: ALTER TABLE \"T\" ADD \"GONE\"\tINTEGER\r\n"));
    EXPECT_EQ(Statements(), QStringList({
                                QStringLiteral("ExecuteDDL ALTER TABLE \"T\" ALTER \"QTY\" SET DEFAULT 0"),
                                QStringLiteral("ExecuteDDL UPDATE T SET QTY = 0 WHERE QTY IS NULL"),
                                QStringLiteral("ExecuteDDL ALTER TABLE \"T\" ALTER \"QTY\" SET NOT NULL"),
                                QStringLiteral("ExecuteDDL ALTER TABLE \"T\" ALTER \"GONE\" DROP DEFAULT"),
                                QStringLiteral("ExecuteDDL ALTER TABLE \"T\" ALTER \"GONE\" DROP NOT NULL"),
                                QStringLiteral("ExecuteDDL ALTER TABLE \"T\" ADD \"GONE\"\tINTEGER"),
                            }));
}

// SchemaDrop removes the listed parts of a table that stays, while SchemaDelete removes the table
// itself. Both start with the constraints and indices that could stand in the way. The journal is
// read once after both calls, so its first three lines belong to SchemaDrop and the last three to
// SchemaDelete.
TEST_F(SchemaOperationTest, DropAndDeleteTakeConstraintsAndIndicesFirst) {
    const TRef<IDataDriverTransaction> t = Open(QStringLiteral("DDLErrorIf=DROP INDEX"));
    for (const TRef<ISchemaTable>& table :
         {Schema->AddDropTable(QStringLiteral("T")), Schema->AddDeleteTable(QStringLiteral("T"))}) {
        table->AddConstraint(QStringLiteral("FK_U"), QStringLiteral("U"), QStringLiteral("T_ID"), false, true,
                             false, QStringLiteral("T"), QStringLiteral("ID"), scrUpdateNoAction,
                             scrDeleteNoAction);
        table->AddIndex(QStringLiteral("IX_T"), false, {"A"});
    }
    // Only the entry in the drop list gets a column, so DROP "A" is expected once, in the first
    // half of the journal.
    Schema->TablesDropList()->Item(0)->AddField(QStringLiteral("A"), dtInteger, 0, 0, false, TVariant());
    EXPECT_EQ(SchemaErrorOf([&] { t->SchemaDrop(Schema.get()); }).Method(), QStringLiteral("SchemaDrop"));
    EXPECT_EQ(SchemaErrorOf([&] { t->SchemaDelete(Schema.get()); }).Method(), QStringLiteral("SchemaDelete"));
    // The constraint is dropped from its own table; the failed index drops do not stop the rest.
    EXPECT_EQ(Statements(), QStringList({
                                QStringLiteral("ExecuteDDL ALTER TABLE \"U\" DROP CONSTRAINT FK_U"),
                                QStringLiteral("ExecuteDDL DROP INDEX IX_T"),
                                QStringLiteral("ExecuteDDL ALTER TABLE \"T\" DROP \"A\""),
                                QStringLiteral("ExecuteDDL ALTER TABLE \"U\" DROP CONSTRAINT FK_U"),
                                QStringLiteral("ExecuteDDL DROP INDEX IX_T"),
                                QStringLiteral("ExecuteDDL DROP TABLE \"T\""),
                            }));
}

// The names of the whole schema have to be checked before the first statement goes out. In the
// first case the table and its ID column are valid and only a later column is bad, yet nothing may
// reach the library.
TEST_F(SchemaOperationTest, BadNamesRaiseBeforeAnyStatement) {
    const TRef<IDataDriverTransaction> t = Open();
    struct TCase {
        const char* Name;
        std::function<void(TSchema&)> Build;
        QString Message;
    };
    const TCase cases[] = {
        {"quote in a column",
         [](TSchema& s) {
             const TRef<ISchemaTable> table = s.AddCreateTable(QStringLiteral("T"));
             table->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
             // Set between the dialect's quotes, this name would read as two columns, "A" INTEGER
             // and "B".
             table->AddField(QStringLiteral("A\" INTEGER, \"B"), dtInteger, 0, 0, false, TVariant());
         },
         QStringLiteral("Invalid identifier: A\" INTEGER, \"B")},
        {"table", [](TSchema& s) { s.AddCreateTable(QStringLiteral("T; drop table X")); },
         QStringLiteral("Invalid identifier: T; drop table X")},
        {"referenced column",
         [](TSchema& s) {
             // Referenced columns go into the statement unquoted, so the bracket here would close
             // the column list and the dashes would turn the rest into a comment.
             s.AddCreateTable(QStringLiteral("T"))
                 ->AddConstraint(QStringLiteral("FK"), QStringLiteral("T"), QStringLiteral("A"), false, true,
                                 false, QStringLiteral("U"), QStringLiteral("ID) --"), scrUpdateNoAction,
                                 scrDeleteNoAction);
         },
         QStringLiteral("Invalid identifier: ID) --")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new schema for each case, since a bad name left from the case before would raise its
        // own message first.
        const TRef<TSchema> schema(new TSchema(nullptr));
        c.Build(*schema);
        EXPECT_EQ(ServerErrorOf([&] { t->SchemaCreate(schema.get()); }).Message(), c.Message);
        // SchemaDDL only returns text, but it must refuse the same names with the same message.
        EXPECT_EQ(ServerErrorOf([&] { t->SchemaDDL(schema.get()); }).Message(), c.Message);
        EXPECT_TRUE(Statements().isEmpty());
    }
}

// SchemaDDL returns the script that SchemaCreate would run, without running it, and an empty
// schema gives an empty text. The layout differs from the executed form: the brackets stand on
// lines of their own, each statement ends with a semicolon, and a blank line closes the table.
TEST_F(SchemaOperationTest, TheTextOfTheChanges) {
    const TRef<IDataDriverTransaction> t = Open();
    EXPECT_TRUE(t->SchemaDDL(Schema.get()).isEmpty());
    const TRef<ISchemaTable> table = Schema->AddCreateTable(QStringLiteral("T"));
    table->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
    table->AddField(QStringLiteral("NAME"), dtVarString, 20, 0, false, TVariant());
    table->AddIndex(QStringLiteral("IX_T"), false, {"NAME"});
    EXPECT_EQ(
        t->SchemaDDL(Schema.get()),
        QStringLiteral("CREATE TABLE \"T\"\r\n(\r\n  \"ID\"   INTEGER NOT NULL,\r\n  \"NAME\" VARCHAR(20)\r\n"
                       ");\r\nGRANT ALL ON \"T\" TO sysdba;\r\nCREATE INDEX IX_T ON T (NAME);\r\n\r\n"));
    EXPECT_TRUE(Statements().isEmpty());
}

// Installs the driver by hand, because Open always puts the dialect in front of the script and
// this test needs a driver without one.
TEST_F(SchemaOperationTest, WithoutSyntaxRecordOrSchemaFlag) {
    Folder.Install(QUORVANE_FAKE_DRIVER, SFake, QString());
    Driver = Folder.Load(SFake);
    const TRef<IDataDriverTransaction> t = Driver->AcquireTransaction(nullptr);
    Folder.TakeJournal(SFake);
    Schema->AddCreateTable(QStringLiteral("T"));
    EXPECT_EQ(ServerErrorOf([&] { t->SchemaCreate(Schema.get()); }).Message(),
              QStringLiteral("Storage S1 has no SQL dialect: DDL statements are not supported"));
    // Set to true first, so that the false below can only come from SchemaRead. Unlike
    // SchemaCreate, reading without a dialect raises no error and just marks the schema as
    // unsupported.
    Schema->SetSupported(true);
    t->SchemaRead(Schema.get());
    EXPECT_FALSE(Schema->IsSupported());
    EXPECT_TRUE(Statements().isEmpty());
}
