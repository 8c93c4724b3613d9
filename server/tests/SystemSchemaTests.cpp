// The system table layouts: what each selection of schema kinds puts into the description, the
// names of the keys and the builder's own columns, the three passes of a new system database on
// embedded Firebird with the deletes its keys cascade or refuse, and the definition files.
#include "server/tests/SystemTablesTestSupport.h"

#include "Common/Common.Query.Schema.h"

namespace {

using namespace TDataClassField;

// Lets a test write a braced list of kinds where a TSchemaKinds is wanted, with the set type
// spelled out in this one place.
TSchemaKinds KindSet(std::initializer_list<TSchemaKind> members) {
    return SetOf<TSchemaKinds>(members);
}

// What a list of tables holds, summed over the tables.
struct TTally {
    // The order of the counters matters, because the case table further down fills this struct by
    // position: {0, 0, 28, 5, 0, 5} reads as 28 primary keys, 5 unique keys, no foreign key and 5
    // indices. A counter put in between would shift those numbers and still compile.
    int32_t Tables = 0, Columns = 0, Primary = 0, Unique = 0, Foreign = 0, Indices = 0;
};

// Walks the list once and adds up what the tables hold. An empty list gives zeros throughout,
// which is how a test shows that a schema has nothing left to create.
TTally Tally(ISchemaTablesReader* tables) {
    TTally t;
    for (int32_t i = 0; i < tables->Count(); ++i) {
        const TRef<ISchemaTableReader> table = tables->ByIndex(i);
        ++t.Tables;
        t.Columns += table->Fields()->Count();
        t.Indices += table->Indices()->Count();
        const TRef<ISchemaConstraintsReader> keys = table->Constraints();
        for (int32_t k = 0; k < keys->Count(); ++k) {
            const TRef<ISchemaConstraintReader> key = keys->ByIndex(k);
            // Each question adds 0 or 1, so a constraint lands in the counter of its own kind and
            // the three can be checked apart from one another.
            t.Primary += key->IsPrimaryKey();
            t.Unique += key->IsUniqueKey();
            t.Foreign += key->IsForeignKey();
        }
    }
    return t;
}

// Compares names exactly, case included, and returns the first match. A name that is not in the
// list gives null, so a caller either checks the result before using it or, as the grantee tests
// do, takes the null as the answer it wants.
TRef<ISchemaTableReader> FindTable(ISchemaTablesReader* tables, const QString& name) {
    for (int32_t i = 0; i < tables->Count(); ++i)
        if (tables->ByIndex(i)->TableName() == name) return tables->ByIndex(i);
    return nullptr;
}

// Keeps the order of the table's field list. Callers depend on that: they ask for the first and
// the last name and compare whole lists.
QStringList ColumnNames(ISchemaTableReader* table) {
    QStringList names;
    for (int32_t i = 0; i < table->Fields()->Count(); ++i)
        names.append(table->Fields()->ByIndex(i)->Name());
    return names;
}

// Constraints come first and indices after them, each in the order the table holds them. An
// expected list must be written the same way, which is why the IX_ names of SYS$DATA$F stand at
// its end.
QStringList KeyAndIndexNames(ISchemaTableReader* table) {
    QStringList names;
    for (int32_t i = 0; i < table->Constraints()->Count(); ++i)
        names.append(table->Constraints()->ByIndex(i)->Name());
    for (int32_t i = 0; i < table->Indices()->Count(); ++i)
        names.append(table->Indices()->ByIndex(i)->Name());
    return names;
}

// Casts across from the interface for building a schema to the one for reading it, and gives null
// if the object does not offer the second. Callers hand in a temporary, so the returned reference
// is what keeps the schema alive while they read it.
TRef<ISchemaReader> Reader(const TRef<ISchema>& schema) {
    return TRef<ISchemaReader>(dynamic_cast<ISchemaReader*>(schema.get()));
}

// Adds nothing to the shared fixture but a suite name. GoogleTest builds a new fixture object for
// each test, so the tests below start with a new folder and a new database file.
class SystemSchemaTest : public TSystemStorageTest {};

} // namespace

// The schemas here are read and never written. That keeps the database empty through the loop,
// which the count of 28 needs: once SYS$GRANTEE exists, a selection with tables comes out four
// tables shorter.
TEST_F(SystemSchemaTest, EachSelectionOfKindsGivesItsPartsOfEveryTable) {
    struct TCase {
        const char* Name;
        TSchemaKinds Kinds;
        // A selection with sdkTable puts its tables into the create list; one without it puts the
        // same 28 into the alter list, since keys can then only be added to tables that are
        // already there.
        int32_t Created, Altered;
        TTally Expected; // over both lists; Tables unused
        bool HasColumns;
    };
    // The rows also tie the kinds to each other. sdkConstraints alone gives what the primary,
    // unique and foreign kinds give together, 28 + 5 + 22 keys, but none of the 5 indices; those
    // come with sdkIndices or with the full set.
    const TCase cases[] = {
        {"tables only", KindSet({sdkTable}), 28, 0, {0, 0, 0, 0, 0, 0}, true},
        {"primary, unique, indices (42)",
         KindSet({sdkPrimaryKeys, sdkUniqueKeys, sdkIndices}),
         0,
         28,
         {0, 0, 28, 5, 0, 5},
         false},
        {"foreign keys (4)", KindSet({sdkForeignKeys}), 0, 28, {0, 0, 0, 0, 22, 0}, false},
        {"all constraints (16)", KindSet({sdkConstraints}), 0, 28, {0, 0, 28, 5, 22, 0}, false},
        {"everything (63)", AllSchemaKinds, 28, 0, {0, 0, 28, 5, 22, 5}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<ISchemaReader> schema = Reader(StorageService()->SystemSchema(Storage.get(), c.Kinds));
        const TTally created = Tally(schema->TablesCreate().get());
        const TTally altered = Tally(schema->TablesAlter().get());
        EXPECT_EQ(created.Tables, c.Created);
        EXPECT_EQ(altered.Tables, c.Altered);
        // Keys are summed over both lists, so these four checks hold wherever the tables went.
        // Which list that was is settled by the two table counts above.
        EXPECT_EQ(created.Primary + altered.Primary, c.Expected.Primary);
        EXPECT_EQ(created.Unique + altered.Unique, c.Expected.Unique);
        EXPECT_EQ(created.Foreign + altered.Foreign, c.Expected.Foreign);
        EXPECT_EQ(created.Indices + altered.Indices, c.Expected.Indices);
        // A table in the alter list must bring keys and indices without columns, whatever kinds
        // were asked for.
        EXPECT_EQ(altered.Columns, 0);
        // Checked table by table, because a total over 28 tables would hide a single one that came
        // out without columns.
        if (c.HasColumns) {
            for (int32_t i = 0; i < schema->TablesCreate()->Count(); ++i) {
                EXPECT_GT(schema->TablesCreate()->ByIndex(i)->Fields()->Count(), 0)
                    << schema->TablesCreate()->ByIndex(i)->TableName().toStdString();
            }
        }
    }
}

// Key names are compared as complete lists, while the columns used elsewhere are only looked up.
// An added key therefore fails this test, and an added column does not unless it displaces one
// whose position is checked.
TEST_F(SystemSchemaTest, KeyNamesAndTheBuildersOwnColumns) {
    const TRef<ISchemaReader> schema = Reader(StorageService()->SystemSchema(Storage.get(), AllSchemaKinds));
    const TRef<ISchemaTablesReader> tables = schema->TablesCreate();
    const struct {
        const char* Table;
        QStringList Names;
    } keys[] = {
        {"SYS$DATA$V", {"PK_SYSDATAV", "FK_SYSDATAV"}},
        {"SYS$DATA$F", {"PK_SYSDATAF", "FK_SYSDATAF", "IX_SYSDATAF_VER", "IX_SYSDATAF_LINKD"}},
        {"SYS$DATA$A", {"PK_SYSDATAA", "FK_SYSDATAA", "FK_SYSDATAA_USR"}},
        {"SYS$APP", {"PK_APP", "UK_APP_NAME", "FK_APP", "FK_APP_BASE", "FK_APP_PARENT"}},
        {"SYS$CLASS", {"PK_CLASS", "FK_CLASS", "FK_CLASS_BASE", "UK_CLASS_NAME"}},
    };
    for (const auto& k : keys) {
        SCOPED_TRACE(k.Table);
        const TRef<ISchemaTableReader> table = FindTable(tables.get(), QLatin1String(k.Table));
        // Ends the whole test and not just this round, because the next line dereferences the
        // table.
        ASSERT_TRUE(table);
        EXPECT_EQ(KeyAndIndexNames(table.get()), k.Names);
    }

    const TRef<ISchemaTableReader> grantee = FindTable(tables.get(), QStringLiteral("SYS$GRANTEE"));
    const TRef<ISchemaFieldsReader> granteeFields = grantee->Fields();
    // Taken by position, because PWD has to be the last column of SYS$GRANTEE. It must also accept
    // null, so a grantee can be inserted without a password, as the delete test below does.
    const TRef<ISchemaFieldReader> pwd = granteeFields->ByIndex(granteeFields->Count() - 1);
    EXPECT_EQ(pwd->Name(), QStringLiteral("PWD"));
    EXPECT_EQ(pwd->DataType(), dtVarString);
    EXPECT_EQ(pwd->Size(), 65);
    EXPECT_FALSE(pwd->IsMust());
    EXPECT_EQ(ColumnNames(FindTable(tables.get(), QStringLiteral("SYS$CLASS")).get()).last(),
              QStringLiteral("ID"));
    // Here ID leads the table, whereas in SYS$CLASS it comes last. The count of 1 guards against
    // ID being declared twice, which the check of the first name alone would not notice.
    for (const char* own : {"SYS$LOCAL", "SYS$ICON"}) {
        SCOPED_TRACE(own);
        const QStringList names = ColumnNames(FindTable(tables.get(), QLatin1String(own)).get());
        EXPECT_EQ(names.first(), QStringLiteral("ID"));
        EXPECT_EQ(names.count(QStringLiteral("ID")), 1);
    }
    // The columns that other parts of the server read and write by name are declared.
    const struct {
        const char* Table;
        QStringList Columns;
    } declared[] = {
        {"SYS$GRANTEE",
         {"ID", "TYP", "NAME", "LABEL", "DSDN", "ENABLED", "DESCRIPTION", "OCCUPATION", "TITLE", "EMAIL",
          "LOCKPER", "LANG"}},
        {"SYS$DATA",
         {"ID", "CLS", "CUSR", "MUSR", "OUSR", "CDAT", "MDAT", "STATUS", "VER", "VERC", "VERD", "MAJOR",
          "MINOR", "WVER", "WVERC", "WVERD"}},
        {"SYS$STORAGE",
         {"ID", "TYP", "NAME", "REPLG", "READONLY", "DSNAME", "DSUTC", "DSLICENSE_COUNT", "FSPWD"}},
        {"SYS$SCHEDULER", {"NAME", "ENABLED", "NEXTRUNAT", "ID"}},
    };
    // Order and further columns do not matter here. Renaming or dropping one of the listed columns
    // fails with the name of its table in the trace and the column in the message.
    for (const auto& d : declared) {
        SCOPED_TRACE(d.Table);
        const QStringList names = ColumnNames(FindTable(tables.get(), QLatin1String(d.Table)).get());
        for (const QString& column : d.Columns)
            EXPECT_TRUE(names.contains(column)) << column.toStdString();
    }
}

TEST_F(SystemSchemaTest, ThreePassesMakeEveryTableAndKeyAndTheGranteeTablesAreNotMadeTwice) {
    // The order of the passes is needed. Keys can only be put on tables that exist, and a foreign
    // key needs the primary or unique key it refers to, which may belong to a table that comes
    // later in the list. So all primary and unique keys are written before the first foreign key.
    for (const TSchemaKinds kinds :
         {KindSet({sdkTable}), KindSet({sdkPrimaryKeys, sdkUniqueKeys, sdkIndices}),
          KindSet({sdkForeignKeys})})
        StorageService()->SystemSchema(Storage.get(), kinds)->Write();
    // Asks Firebird's own catalogue and not the schema object, so it counts what was really
    // created. The result is the 28 tables that the description promised.
    EXPECT_EQ(
        Column(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name starting with "
                              "'SYS$'")),
        QStringLiteral("28"));
    // Every key of the system tables, by kind (the engine's own tables have unique keys too).
    EXPECT_EQ(Column(QStringLiteral("select count(*) from rdb$relation_constraints where rdb$relation_name "
                                    "starting with 'SYS$' and rdb$constraint_type <> 'NOT NULL' "
                                    "group by rdb$constraint_type order by rdb$constraint_type")),
              QStringLiteral("22,28,5"));

    // SYS$GRANTEE exists now: a pass with tables leaves the four grantee tables out, one without
    // them still adds their keys.
    const TRef<ISchemaReader> tables =
        Reader(StorageService()->SystemSchema(Storage.get(), KindSet({sdkTable})));
    // 28 tables less the four of the grantees.
    EXPECT_EQ(tables->TablesCreate()->Count(), 24);
    for (const char* name : {"SYS$GRANTEE", "SYS$GRANTEE_RELATION", "SYS$GRANTEE_RIGHTS", "SYS$ACL"})
        EXPECT_FALSE(FindTable(tables->TablesCreate().get(), QLatin1String(name))) << name;
    // GranteeSchema makes the same check by itself, so asking for it on a complete database yields
    // nothing to create.
    EXPECT_EQ(Tally(Reader(StorageService()->GranteeSchema(Storage.get()))->TablesCreate().get()).Tables, 0);
    const TRef<ISchemaReader> keys =
        Reader(StorageService()->SystemSchema(Storage.get(), KindSet({sdkPrimaryKeys})));
    EXPECT_TRUE(FindTable(keys->TablesAlter().get(), QStringLiteral("SYS$ACL")));
}

TEST_F(SystemSchemaTest, DeletingARootRecordCascadesAndAGranteeInUseCannotBeDeleted) {
    for (const TSchemaKinds kinds :
         {KindSet({sdkTable}), KindSet({sdkPrimaryKeys, sdkUniqueKeys, sdkIndices}),
          KindSet({sdkForeignKeys})})
        StorageService()->SystemSchema(Storage.get(), kinds)->Write();
    // These texts carry their SQL quotes with them, so arg() can put them straight into a
    // statement.
    const QString user = QStringLiteral("'U0000000000000000000000000000001'");
    const QString other = QStringLiteral("'U0000000000000000000000000000002'");
    const QString record = QStringLiteral("'R0000000000000000000000000000001'");
    const QString version = QStringLiteral("'V0000000000000000000000000000001'");
    // The inserts follow the foreign keys: grantees first, then the root row in SYS$DATA that
    // names one of them, then the rows that share the root's ID. Another order would be refused by
    // the keys written above.
    Run(QStringLiteral("insert into SYS$GRANTEE (ID, NAME) values (%1, 'u1')").arg(user));
    Run(QStringLiteral("insert into SYS$GRANTEE (ID, NAME) values (%1, 'u2')").arg(other));
    Run(QStringLiteral("insert into SYS$DATA (ID, CLS, CUSR) values (%1, 'SYS$CLASS', %2)")
            .arg(record, user));
    Run(QStringLiteral("insert into SYS$BINARIES (ID, TYP, BIN) values (%1, 0, 'x')").arg(record));
    Run(QStringLiteral("insert into SYS$CLASS (ID, NAME) values (%1, 'ORDERS')").arg(record));
    Run(QStringLiteral("insert into SYS$DATA$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values "
                       "(%1, %2, 1, 0, %3, current_timestamp)")
            .arg(record, version, user));
    // Tied to the record only through the version in VER; its own ID, F1, is no root row. Deleting
    // the record reaches this row in two steps, by way of SYS$DATA$V.
    Run(QStringLiteral("insert into SYS$DATA$F (ID, VER, BUILD) values ('F1', %1, 1)").arg(version));
    Run(QStringLiteral("insert into SYS$DATA$A (ID, ACSUSR) values (%1, %2)").arg(record, other));
    Run(QStringLiteral("insert into SYS$STORAGE (ID, NAME) values ('S1', 'store')"));
    Run(QStringLiteral("insert into SYS$CLASS_STORAGE (CLS, STORAGE) values (%1, 'S1')").arg(record));
    // Names the class by NAME and not by ID, so the delete gets here through the SYS$CLASS row
    // called ORDERS.
    Run(QStringLiteral("insert into SYS$DEPENDENCY (CLASS_NAME, FIELD_NAME, REF_CLASS_NAME) values "
                       "('ORDERS', 'F', 'ORDERS')"));
    // A derived class and a child app, each with its own root row.
    for (const char* id : {"'R2'", "'P1'", "'P2'"})
        Run(QStringLiteral("insert into SYS$DATA (ID, CLS) values (%1, 'X')").arg(QLatin1String(id)));
    // BASE holds the name of the other class, so ORDERS must already be there. In SYS$APP below,
    // BASE is likewise a name, A1, but PARENT is an ID, P1.
    Run(QStringLiteral("insert into SYS$CLASS (ID, NAME, BASE) values ('R2', 'DERIVED', 'ORDERS')"));
    Run(QStringLiteral("insert into SYS$APP (ID, NAME) values ('P1', 'A1')"));
    Run(QStringLiteral("insert into SYS$APP (ID, NAME, BASE, PARENT) values ('P2', 'A2', 'A1', 'P1')"));

    // Run gives each statement a transaction of its own, so a refused delete leaves the rows as
    // they were for the next case. The delete of the record shows this best: it would cascade into
    // SYS$CLASS, is stopped there by the derived class, and takes none of the record's other rows
    // with it.
    const struct {
        const char* Name;
        QString Delete;
    } refused[] = {
        {"a grantee named in CUSR", QStringLiteral("delete from SYS$GRANTEE where ID = %1").arg(user)},
        {"a grantee named in ACSUSR", QStringLiteral("delete from SYS$GRANTEE where ID = %1").arg(other)},
        {"a storage a class is attached to", QStringLiteral("delete from SYS$STORAGE")},
        {"a class another names as its base",
         QStringLiteral("delete from SYS$DATA where ID = %1").arg(record)},
        {"an app another names as base and parent", QStringLiteral("delete from SYS$DATA where ID = 'P1'")},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.Name);
        EXPECT_THROW(Run(r.Delete), Exception);
    }
    // The rows that refer to others go first: R2 before the record it is based on, and P2 before
    // P1. With P1 ahead of P2 this would raise the error tested just above.
    for (const char* id : {"'R2'", "'P2'", "'P1'"})
        Run(QStringLiteral("delete from SYS$DATA where ID = %1").arg(QLatin1String(id)));

    // The same statement that was refused before; now that R2 is gone it succeeds.
    Run(QStringLiteral("delete from SYS$DATA where ID = %1").arg(record));
    // SYS$STORAGE is not in this list because its row stays. The delete takes the link in
    // SYS$CLASS_STORAGE and leaves the storage itself alone.
    for (const char* table : {"SYS$BINARIES", "SYS$CLASS", "SYS$DATA$V", "SYS$DATA$F", "SYS$DATA$A",
                              "SYS$CLASS_STORAGE", "SYS$DEPENDENCY", "SYS$APP"})
        EXPECT_EQ(Column(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))),
                  QStringLiteral("0"))
            << table;
    // With nothing naming it any more the grantee goes.
    Run(QStringLiteral("delete from SYS$GRANTEE where ID = %1").arg(other));
    // Of the two grantees u1 is left, since its delete was refused earlier and not tried again.
    EXPECT_EQ(Column(QStringLiteral("select NAME from SYS$GRANTEE")), QStringLiteral("u1"));
}

TEST_F(SystemSchemaTest, AFileFieldAddsAColumnOnlyForItsOwnTable) {
    const QString path = fDir.path() + QStringLiteral("/sources.def");
    TClassDefinition definition;
    definition.SetName(QStringLiteral("SYS$CLASS"));
    // The three sources cover the choices: an empty one counts as the table's own, sys$Class
    // matches SYS$CLASS without regard to case, and SYS$DATA belongs to another table and is left
    // out. The first pair is spelled out to give the braced list its element type.
    for (const auto& [name, source] :
         {std::pair{"PLAIN", ""}, {"MIXED", "sys$Class"}, {"JOINED", "SYS$DATA"}})
        definition.GetFields()
            ->Add(QLatin1String(name), QString(), QString(), Kind::Data, dtVarString, TVariant(), 10, 0,
                  false, false)
            ->SetSource(QLatin1String(source));
    definition.SaveToFile(path);

    const TRef<TSchema> schema(new TSchema(nullptr));
    const TRef<ISchemaTable> table = StorageService()->Schema_AddTable(
        schema.get(), QStringLiteral("SYS$CLASS"), path, KindSet({sdkTable}));
    EXPECT_EQ(ColumnNames(dynamic_cast<ISchemaTableReader*>(table.get())),
              (QStringList{QStringLiteral("PLAIN"), QStringLiteral("MIXED")}));

    // Only ".def" and ".fields" (exactly so) are read.
    const QString other = fDir.path() + QStringLiteral("/sources.DEF");
    // The content is the same valid file and PLAIN names no source, so an empty column list can
    // only come from the ending of the path. No error is raised either; the table is simply added
    // without columns.
    QFile::copy(path, other);
    const TRef<ISchemaTable> none =
        StorageService()->Schema_AddTable(schema.get(), QStringLiteral("T2"), other, KindSet({sdkTable}));
    EXPECT_EQ(ColumnNames(dynamic_cast<ISchemaTableReader*>(none.get())), QStringList());
}

TEST_F(SystemSchemaTest, AMissingOrDamagedDefinitionFileIsNamedInTheError) {
    const QString damaged = fDir.path() + QStringLiteral("/damaged.fields");
    // Stops in the middle of an element, so the XML cannot be parsed at all. The second file is
    // well-formed and fails later, because its VarString field has no size.
    WriteFile(damaged, "<object className=\"TClassFields\"><fields><field0><name>X");
    const QString noSize = fDir.path() + QStringLiteral("/nosize.fields");
    WriteFile(noSize,
              "<object className=\"TClassFields\"><fields><field0><name>X</name><type>VarString</type>"
              "</field0></fields></object>");
    const struct {
        const char* Name;
        QString Path;
    } cases[] = {
        {"missing", fDir.path() + QStringLiteral("/none.def")},
        {"not XML", damaged},
        {"does not verify", noSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRef<TSchema> schema(new TSchema(nullptr));
        // An error of another type is not caught by RaisedMessage and fails the test, so this also
        // fixes the type that callers may rely on.
        const QString message = RaisedMessage<EServerError>([&] {
            StorageService()->Schema_AddTable(schema.get(), QStringLiteral("T"), c.Path, KindSet({sdkTable}));
        });
        EXPECT_TRUE(message.contains(c.Path)) << message.toStdString();
    }
    // SystemSchema gives no description when a file of the tree is missing.
    Environment().fAppDir = fDir.path() + u'/';
    EXPECT_THROW(StorageService()->SystemSchema(Storage.get(), KindSet({sdkTable})), EServerError);
}

TEST_F(SystemSchemaTest, EveryDefinitionFileOfTheTreeReadsAndVerifies) {
    const QDir dir(QStringLiteral(QUORVANE_SERVER_DATA_DIR));
    const QStringList files =
        dir.entryList({QStringLiteral("*.def"), QStringLiteral("*.fields")}, QDir::Files);
    // The exact number matters because a wrong folder would give an empty list, and the loop below
    // would then pass without reading anything. It has to be changed together with the files.
    EXPECT_EQ(files.size(), 26);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const TRef<TSchema> schema(new TSchema(nullptr));
        const TRef<ISchemaTable> table = StorageService()->Schema_AddTable(
            schema.get(), QStringLiteral("T"), dir.filePath(file), KindSet({sdkTable}));
        EXPECT_GT(dynamic_cast<ISchemaTableReader*>(table.get())->Fields()->Count(), 0);
    }
}
