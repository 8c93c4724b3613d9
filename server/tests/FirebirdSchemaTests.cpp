// The schema operations on real tables: the Firebird driver library loaded through the driver
// binding, an embedded database in a fresh file per test, and that driver's own syntax record.
#include "server/tests/DriverTestSupport.h"

#include "Common/Common.Query.Schema.h"
#include "server/storage/Server.Storage.DataDriver.Schema.h"
#include "Common/tests/TestDataClasses.h"

namespace {

using namespace TDataClassField;

// Creates, alters, reads back and deletes real tables through a driver transaction, and compares
// what the database then reports with what was asked for. Each operation takes its own TSchema,
// filled with the tables to change and passed to the Transaction that SetUp acquires. ReadBack
// builds yet another TSchema over DataClass, has the database fill it and flattens it into text
// lines. Row data goes through separately acquired transactions. The last test provokes a database
// error to check how it is raised.
class FirebirdSchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fDir.isValid());
        // TOpen::Create makes the database file, which cannot exist yet because the folder is new
        // for each test.
        Driver = TRef<TDataDriver>(new TDataDriver(
            QStringLiteral(QUORVANE_FIREBIRD_DRIVER), fDir.path() + QStringLiteral("/schema.fdb"),
            QStringLiteral("localhost"), QStringLiteral("SYSDBA"), QStringLiteral("test-pw"),
            QStringLiteral("utf8"), true, 0, QString(), {}, TDataDriver::TOpen::Create));
        // A fatal failure here ends SetUp before the driver is used, and the test body is then not
        // run.
        ASSERT_TRUE(Driver->Valid()) << Driver->Error().toStdString();
        Transaction = Driver->AcquireTransaction(nullptr);
    }

    // What the database has for the class's table, as "name type size/scale null|not null" and
    // "unique index fields" and "P|U|F constraint (columns)" lines.
    QStringList ReadBack() {
        // A new schema for each call, so the lines come from the database and not from the tables
        // a test asked for.
        const TRef<TSchema> schema(new TSchema(DataClass.get()));
        Transaction->SchemaRead(schema.get());
        EXPECT_TRUE(schema->IsSupported());
        QStringList lines;
        // A table that is gone yields no entry and so no line at all, which the check after the
        // delete relies on.
        for (TSchemaTable* table : *schema->TablesList()) {
            lines << QStringLiteral("table ") + table->TableName();
            // Columns follow the table line directly, ahead of indices and constraints, because
            // the test compares the first five lines by position.
            for (int32_t i = 0; i < table->FieldList()->Count(); ++i) {
                const TRef<ISchemaFieldReader> f = table->Fields()->ByIndex(i);
                // The type is printed as its enum number: a mandatory dtInteger reads "ID 2 0/0
                // not null", and a nullable dtVarString of 40 reads "NAME 13 40/0 null".
                lines << QStringLiteral("%1 %2 %3/%4 %5")
                             .arg(f->Name())
                             .arg(int(f->DataType()))
                             .arg(f->Size())
                             .arg(f->Scale())
                             .arg(f->IsMust() ? QStringLiteral("not null") : QStringLiteral("null"));
            }
            for (int32_t i = 0; i < table->Indices()->Count(); ++i) {
                const TRef<ISchemaIndexReader> x = table->Indices()->ByIndex(i);
                const TStringDynArray names = x->Fields();
                const QStringList fields(names.begin(), names.end());
                // A unique index gets "!" after its name, so the expected "index IX_ITEM_NAME
                // (NAME)" also states that it is not unique.
                lines << QStringLiteral("index %1%2 (%3)")
                             .arg(x->Name(), x->IsUnique() ? QStringLiteral("!") : QString(),
                                  fields.join(u','));
            }
            for (int32_t i = 0; i < table->Constraints()->Count(); ++i) {
                const TRef<ISchemaConstraintReader> c = table->Constraints()->ByIndex(i);
                // Whatever is neither a primary nor a unique key is printed as "F".
                lines << QStringLiteral("%1 %2 (%3)")
                             .arg(c->IsPrimaryKey()  ? "P"
                                  : c->IsUniqueKey() ? "U"
                                                     : "F",
                                  c->Name(), c->FieldName());
            }
        }
        return lines;
    }

    // Declared first and so destroyed last: the references to the transaction and the driver are
    // dropped before the folder with the database file is removed.
    QTemporaryDir fDir;
    TRef<TDataDriver> Driver;
    TRef<IDataDriverTransaction> Transaction;
    TRef<TTestDataClass> DataClass{new TTestDataClass(QStringLiteral("ITEM"))};
};

} // namespace

TEST_F(FirebirdSchemaTest, ATableIsCreatedAlteredReadBackAndDeleted) {
    const TRef<TSchema> create(new TSchema(DataClass.get()));
    const TRef<ISchemaTable> table = create->AddCreateTable(QStringLiteral("ITEM"));
    table->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
    // The apostrophe in the default has to survive being written into the DDL as a literal. The
    // inserted row leaves NAME out and must come back with exactly this text.
    table->AddField(QStringLiteral("NAME"), dtVarString, 40, 0, false, QStringLiteral("O'Brien"));
    // Nullable and without a default, so the inserted row holds null here and the later alter has
    // something to fill.
    table->AddField(QStringLiteral("QTY"), dtInteger, 0, 0, false, TVariant());
    table->AddIndex(QStringLiteral("IX_ITEM_NAME"), false, {"NAME"});
    table->AddConstraint(QStringLiteral("PK_ITEM"), QStringLiteral("ITEM"), QStringLiteral("ID"), true, false,
                         false, QString(), QString(), scrUpdateNoAction, scrDeleteNoAction);
    Transaction->SchemaCreate(create.get());

    const TRef<IParameters> row(new TParameters());
    // Only the key is given. NAME then takes its default and QTY stays null.
    row->Add(QStringLiteral("ID"), 1);
    // A statement outside a started transaction commits and gives its transaction back.
    Driver->AcquireTransaction(nullptr)->ExecuteSQL(QStringLiteral("insert into ITEM (ID) values (:ID)"),
                                                    row.get());

    // QTY becomes mandatory with a default: the row's missing value is filled before the column is
    // made NOT NULL. NOTE does not exist yet, so it is added.
    const TRef<TSchema> alter(new TSchema(DataClass.get()));
    // Just the changed columns are listed. ID and NAME are not mentioned and must still be there
    // in the read-back.
    const TRef<ISchemaTable> changes = alter->AddAlterTable(QStringLiteral("ITEM"));
    changes->AddField(QStringLiteral("QTY"), dtInteger, 0, 0, true, 0);
    changes->AddField(QStringLiteral("NOTE"), dtVarString, 20, 0, false, TVariant());
    Transaction->SchemaAlter(alter.get());

    const TRef<IData> data = Driver->AcquireTransaction(nullptr)->ExecuteSQL(
        QStringLiteral("select NAME, QTY from ITEM"), nullptr);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->GetRecordsCount(), 1);
    EXPECT_EQ(V2Str(data->GetValues()[0]), QStringLiteral("O'Brien"));
    // With -1 as the fallback, a QTY still null could not pass for the 0 that the alter fills in.
    EXPECT_EQ(V2Int(data->GetValues()[1], -1), 0);

    const QStringList actual = ReadBack();
    // The added NOTE comes after the three original columns. Indices and constraints are searched
    // for below, so neither their position nor further entries matter.
    EXPECT_EQ(actual.mid(0, 5),
              (QStringList{QStringLiteral("table ITEM"), QStringLiteral("ID 2 0/0 not null"),
                           QStringLiteral("NAME 13 40/0 null"), QStringLiteral("QTY 2 0/0 not null"),
                           QStringLiteral("NOTE 13 20/0 null")}))
        << actual.join(u'\n').toStdString();
    EXPECT_TRUE(actual.contains(QStringLiteral("index IX_ITEM_NAME (NAME)")))
        << actual.join(u'\n').toStdString();
    EXPECT_TRUE(actual.contains(QStringLiteral("P PK_ITEM (ID)"))) << actual.join(u'\n').toStdString();

    const TRef<TSchema> remove(new TSchema(DataClass.get()));
    remove->AddDeleteTable(QStringLiteral("ITEM"));
    Transaction->SchemaDelete(remove.get());
    EXPECT_EQ(ReadBack(), QStringList());
}

TEST_F(FirebirdSchemaTest, AFailureOfTheDatabaseIsCollected) {
    const TRef<TSchema> create(new TSchema(DataClass.get()));
    create->AddCreateTable(QStringLiteral("A"))
        ->AddField(QStringLiteral("ID"), dtInteger, 0, 0, true, TVariant());
    // The first call has to succeed, so that the second one with the same schema meets an existing
    // table.
    Transaction->SchemaCreate(create.get());
    // The table exists now: its create fails in the database, and the operation still ends normally.
    const ESchemaError error = [&] {
        try {
            Transaction->SchemaCreate(create.get());
        } catch (const ESchemaError& e) {
            return e;
        }
        ADD_FAILURE() << "no ESchemaError was raised";
        // Reached only when nothing was thrown. The empty error lets the checks below run and fail
        // as well.
        return ESchemaError();
    }();
    EXPECT_EQ(error.Method(), QStringLiteral("SchemaCreate"));
    EXPECT_EQ(error.ErrorCode(), QStringLiteral("-1"));
    // Only the beginning is compared, which leaves open the text that follows the statement's
    // start.
    EXPECT_TRUE(error.Description().startsWith(QStringLiteral("Error executing DDL: CREATE TABLE \"A\"")))
        << error.Description().toStdString();
}
