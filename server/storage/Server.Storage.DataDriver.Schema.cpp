// The schema operations of a driver transaction.
#include "server/storage/Server.Storage.DataDriver.Schema.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.DDL.h"
#include "server/storage/Server.Storage.DriverText.h"

#include <QStringList>

#include <initializer_list>
#include <utility>

using namespace DriverIntf;

namespace {

// Turns the table lists of a schema object into DDL by filling the driver's statement templates,
// and copies the library's own schema records back into such an object. Each executing operation
// takes the same path: it demands the dialect's syntax record, checks every name of its list,
// sends the statements through the target's ExecuteDDL while TCollectedErrors keeps the failures,
// and raises those at the end. SchemaDDL builds its statements with the same helpers but only
// joins them into one text. SchemaRead runs the other way, from the driver's arrays to ISchema,
// and needs no syntax record.
const QString SSchemaClass = QStringLiteral("Server.Storage.DataDriver.Transaction");
const QString SLineBreak = QStringLiteral("\r\n");

using TPlaceholders = std::initializer_list<std::pair<const char*, QString>>;

// The template with each placeholder replaced, in the order given.
QString Fill(PDriverWideStr ATemplate, TPlaceholders AValues) {
    // A null template reads as empty, so a statement the driver does not offer comes out as an
    // empty text; SchemaCreate relies on this for the grant.
    QString sql = DriverText(ATemplate);
    // Every occurrence is replaced, and a placeholder the template lacks is simply passed over, so
    // callers may offer more values than a template uses. One that no caller offers stays in the
    // text. Later replacements also run over the values put in earlier, so the order of the list
    // counts.
    for (const auto& [name, value] : AValues)
        sql.replace(QLatin1String(name), value);
    return sql;
}

// Raises when the dialect has no syntax record. Some operations call it for this check alone, so
// that they fail before they read a list or send a statement.
const TDriverTable& TableSyntax(const TSQLDialect& dialect) {
    return dialect.RequireSyntax(QStringLiteral("DDL statements")).Table;
}

// The project's Exception carries its text in Message(); for other exceptions what() is read as
// UTF-8.
QString ErrorText(const std::exception& error) {
    if (const auto* e = dynamic_cast<const Exception*>(&error)) return e->Message();
    return QString::fromUtf8(error.what());
}

// The failures of one operation, raised together at its end.
class TCollectedErrors {
public:
    // Only the pointer is kept, so the method name must outlive the object; the callers pass
    // string literals.
    explicit TCollectedErrors(const char* AMethod) : fMethod(AMethod) {}

    // Runs the step; its failure is kept and the operation goes on.
    template <class F> void Run(F&& step) {
        // Text built inside the step is covered too, so a statement that cannot be generated
        // counts as a failure like one the database refuses. Exceptions not derived from
        // std::exception pass through and end the operation.
        try {
            step();
        } catch (const std::exception& e) {
            // The line break is added even after an empty message, so the text is non-empty after
            // any kept failure, which is what RaiseIfAny tests.
            fText += ErrorText(e) + SLineBreak;
        }
    }
    // Has to be called explicitly as the last step: the destructor raises nothing, and failures
    // left in the object would vanish with it.
    void RaiseIfAny() const {
        if (!fText.isEmpty()) throw ESchemaError(SSchemaClass, QLatin1String(fMethod), -1, esError, fText);
    }

private:
    const char* fMethod;
    QString fText;
};

// A null list counts as an empty one. The count is read once, so a visit must not change the list.
// The item is held only for the length of the visit; code that keeps it longer needs a reference
// of its own, as ConstraintsInAddOrder takes.
template <class R, class F> void ForEach(R* list, F&& visit) {
    for (int32_t i = 0, n = list ? list->Count() : 0; i < n; ++i)
        visit(list->ByIndex(i).get());
}

// Every name a list of tables would write into DDL, checked before the first statement exists.
void CheckTableNames(ISchemaTablesReader* ATables) {
    // Fields, indices and constraints are checked even where an operation does not write them, as
    // the fields in SchemaDelete.
    ForEach(ATables, [](ISchemaTableReader* table) {
        CheckPlainName(table->TableName());
        ForEach(table->Fields().get(), [](ISchemaFieldReader* field) { CheckPlainName(field->Name()); });
        ForEach(table->Indices().get(), [](ISchemaIndexReader* index) {
            CheckPlainName(index->Name());
            for (const QString& field : index->Fields())
                CheckPlainName(field);
        });
        ForEach(table->Constraints().get(), [](ISchemaConstraintReader* c) {
            CheckPlainName(c->Name());
            // A constraint brings its own table name, and DropConstraintSQL writes that one
            // instead of the name of the table it is listed under.
            CheckPlainName(c->TableName());
            // A constraint holds its columns as one text, where an index holds a list of names,
            // hence the different check.
            CheckNameList(c->FieldName());
            CheckPlainName(c->RefTableName());
            CheckNameList(c->RefFieldName());
        });
    });
}

// Hands the list back so that the check stands in the initializer and no list can be used before
// it has passed.
TRef<ISchemaTablesReader> CheckedList(TRef<ISchemaTablesReader> AList) {
    CheckTableNames(AList.get());
    return AList;
}

// The column definitions of a create statement, their types aligned one blank after the longest name.
QStringList AlignedColumns(const TSQLDialect& dialect, ISchemaTableReader* table) {
    const TRef<ISchemaFieldsReader> fields = table->Fields();
    // Lengths are those of the bare names, without quotes.
    qsizetype longest = 0;
    ForEach(fields.get(),
            [&](ISchemaFieldReader* field) { longest = std::max(longest, field->Name().size()); });
    QStringList columns;
    ForEach(fields.get(), [&](ISchemaFieldReader* field) {
        QString definition = GetTableFieldSql(dialect, field);
        // The tab that GetTableFieldSql leaves in the definition becomes the padding. With a
        // longest name of 10, a column "ID" gets 10 - 2 + 1 = 9 blanks and the longest itself gets
        // 1, so both types start at the same place.
        definition.replace(u'\t', QString(longest - field->Name().size() + 1, u' '));
        columns.append(definition);
    });
    return columns;
}

QString CreateTableSQL(const TSQLDialect& dialect, ISchemaTableReader* table) {
    QString sql =
        Fill(TableSyntax(dialect).Create, {{"${TABLE}", QuoteDDLName(dialect, table->TableName())}});
    sql += QStringLiteral(" (") + SLineBreak;
    const QStringList columns = AlignedColumns(dialect, table);
    for (qsizetype i = 0; i < columns.size(); ++i) {
        sql += u' ' + columns[i];
        // The comma goes between columns only; the last one is followed directly by the closing
        // parenthesis.
        if (i + 1 < columns.size()) sql += u',' + SLineBreak;
    }
    sql += u')' + SLineBreak;
    return sql;
}

// Empty when the driver has no grant template, as an empty text has no placeholders to fill.
QString GrantSQL(const TSQLDialect& dialect, const QString& table) {
    return Fill(TableSyntax(dialect).Grant, {{"${DATABASE}", dialect.Database},
                                             {"${TABLE}", QuoteDDLName(dialect, table)},
                                             {"${USER}", dialect.User},
                                             {"${HOST}", dialect.Host}});
}

// The constraints in the order they can be added: primary keys, then unique keys, then foreign keys.
std::vector<TRef<ISchemaConstraintReader>> ConstraintsInAddOrder(ISchemaTableReader* table) {
    // One pass over the list for each kind, keeping the list's order within a kind: foreign,
    // primary, unique comes out as primary, unique, foreign. A foreign key can refer to a key of
    // the same table, which must exist by then. A constraint that answers to none of the three
    // kinds is left out.
    std::vector<TRef<ISchemaConstraintReader>> ordered;
    const TRef<ISchemaConstraintsReader> list = table->Constraints();
    for (auto pass : {&ISchemaConstraintReader::IsPrimaryKey, &ISchemaConstraintReader::IsUniqueKey,
                      &ISchemaConstraintReader::IsForeignKey})
        ForEach(list.get(), [&](ISchemaConstraintReader* c) {
            if ((c->*pass)()) ordered.emplace_back(c);
        });
    return ordered;
}

QString ColumnStatement(const TSQLDialect& dialect, PDriverWideStr ATemplate, const QString& table,
                        ISchemaFieldReader* field, const QString& value = QString()) {
    // Serves the default and nullability templates alike, each using the placeholders it needs.
    // All values are built before the template is filled, so a failure in GetTableFieldTypeSql
    // fails the statement even if its template has no column definition.
    return Fill(ATemplate, {{"${DATABASE}", dialect.Database},
                            {"${TABLE}", QuoteDDLName(dialect, table)},
                            {"${COLUMN}", QuoteDDLName(dialect, field->Name())},
                            {"${VALUE}", value},
                            {"${COLUMN_DEFINITION}", GetTableFieldTypeSql(dialect, field)}});
}

QString AddColumnSQL(const TSQLDialect& dialect, const QString& table, ISchemaFieldReader* field) {
    // Here the column placeholder takes the whole definition from GetTableFieldSql, whereas in the
    // other column statements it takes the quoted name alone.
    return Fill(TableSyntax(dialect).AddColumn, {{"${DATABASE}", dialect.Database},
                                                 {"${TABLE}", QuoteDDLName(dialect, table)},
                                                 {"${COLUMN}", GetTableFieldSql(dialect, field)}});
}

QString DropConstraintSQL(const TSQLDialect& dialect, ISchemaConstraintReader* c) {
    // The constraint's name is written as it stands, without QuoteDDLName; CheckTableNames has
    // limited it to one plain word. DropIndexSQL treats the index name the same way.
    return Fill(TableSyntax(dialect).DropConstraint, {{"${DATABASE}", dialect.Database},
                                                      {"${TABLE}", QuoteDDLName(dialect, c->TableName())},
                                                      {"${CONSTRAINT}", c->Name()}});
}

QString DropIndexSQL(const TSQLDialect& dialect, const QString& table, ISchemaIndexReader* index) {
    return Fill(TableSyntax(dialect).DropIndex, {{"${DATABASE}", dialect.Database},
                                                 {"${TABLE}", QuoteDDLName(dialect, table)},
                                                 {"${INDEX}", index->Name()}});
}

QString DropColumnSQL(const TSQLDialect& dialect, const QString& table, ISchemaFieldReader* field) {
    return Fill(TableSyntax(dialect).DropColumn, {{"${DATABASE}", dialect.Database},
                                                  {"${TABLE}", QuoteDDLName(dialect, table)},
                                                  {"${COLUMN}", QuoteDDLName(dialect, field->Name())}});
}

// A default that can fill the column's missing values.
bool IsUsableDefault(const TVariant& value) {
    return !VarIsNullOrClear(value);
}

// The drop statements of constraints and indices, which drop and delete share.
void DropConstraintsAndIndices(const TSQLDialect& dialect, ISchemaTableReader* table,
                               TCollectedErrors& errors, const TSchemaTarget& target) {
    // Constraints go first because a database may refuse to drop an index that a key constraint
    // still rests on. Each drop is a step of its own, so one that fails does not hold up the rest.
    ForEach(table->Constraints().get(), [&](ISchemaConstraintReader* c) {
        errors.Run([&] { target.ExecuteDDL(DropConstraintSQL(dialect, c)); });
    });
    ForEach(table->Indices().get(), [&](ISchemaIndexReader* index) {
        errors.Run([&] { target.ExecuteDDL(DropIndexSQL(dialect, table->TableName(), index)); });
    });
}

// One table's schema from the library: its fields, and with AAll also its indices and constraints.
void ReadTable(const TSchemaTarget& target, ISchema* schema, const QString& name, bool all) {
    TDriverTableField* fields = nullptr;
    TDriverTableIndex* indices = nullptr;
    TDriverTableConstraint* constraints = nullptr;
    int32_t fieldCount = 0, indexCount = 0, constraintCount = 0;
    // The library fills in pointers to arrays of its own, which belong to the returned handle and
    // are valid until FreeSchema.
    const TSchemaHandle handle =
        target.GetSchema(target.Handle, TDriverText(name), &fields, &fieldCount,
                         &indices, &indexCount, &constraints, &constraintCount);
    // Without a handle there is nothing to free and no table is added, so the schema object simply
    // lacks this name.
    if (!handle) return;
    // Frees the handle on every way out, the early return and exceptions from the schema object
    // included. Whatever is kept must therefore be copied out of the arrays before the function
    // ends.
    const TScopeGuard freeSchema([&target, handle] { target.FreeSchema(handle); });

    const TRef<ISchemaTable> table = schema->AddTable(name);
    // The pointer is tested along with the count, so a count reported without an array reads
    // nothing.
    for (int32_t i = 0; i < fieldCount && fields; ++i) {
        const TDriverTableField& f = fields[i];
        // InlineText stops at the capacity, so a name that fills its array without a closing zero
        // is still read correctly. The driver reports whether a column is nullable and the schema
        // whether it is mandatory, hence the test for 0.
        table->AddField(InlineText(f.Name, MAX_FIELD_LEN), TDataClassField::DataType(f.Type), f.Size, f.Scale,
                        f.Nullable == 0, VarDataToVariant(f.DefaultValue));
    }
    if (!all) return;
    for (int32_t i = 0; i < indexCount && indices; ++i) {
        const TDriverTableIndex& x = indices[i];
        // An index's columns arrive as one comma-separated text: "ID,NAME" becomes the two names
        // ID and NAME.
        const QStringList names = InlineText(x.Fields, MAX_INDEX_FIELDS_LEN).split(u',');
        table->AddIndex(InlineText(x.Name, MAX_INDEX_LEN), x.IsUnique != 0,
                        TStringDynArray(names.begin(), names.end()));
    }
    for (int32_t i = 0; i < constraintCount && constraints; ++i) {
        const TDriverTableConstraint& c = constraints[i];
        // The column texts are passed on unsplit, unlike those of an index. The two rules are
        // plain casts, so the driver's numbers must match the order of the schema's enumerations.
        table->AddConstraint(
            InlineText(c.Name, MAX_CONSTRAINT_LEN), InlineText(c.TableName, MAX_TABLE_LEN),
            InlineText(c.FieldName, MAX_CONSTRAINT_FIELDS_LEN), c.IsPrimaryKey != 0, c.IsForeignKey != 0,
            c.IsUniqueKey != 0, InlineText(c.RefTableName, MAX_TABLE_LEN),
            InlineText(c.RefFieldName, MAX_CONSTRAINT_FIELDS_LEN), TSchemaConstraintUpdateRule(c.UpdateRule),
            TSchemaConstraintDeleteRule(c.DeleteRule));
    }
}

bool BaseClassIsDocumentClass(IDataClass* dataClass) {
    // Starts at the base class, so the class's own answer does not count, and climbs until a class
    // has no base.
    for (TRef<IDataClass> base = dataClass->GetBaseClass(); base; base = base->GetBaseClass())
        if (base->IsDocumentClass()) return true;
    return false;
}

} // namespace

void SchemaRead(const TSchemaTarget& ATarget, ISchema* ASchema) {
    if (!ATarget.ReadSchema) {
        // Tells the caller that nothing could be read, as distinct from a supported read that
        // found no table.
        ASchema->SetSupported(false);
        return;
    }
    ASchema->SetSupported(true);
    const TRef<IDataClass> dataClass = ASchema->DataClass();
    if (!dataClass) return;
    const QString name = dataClass->GetName();
    ReadTable(ATarget, ASchema, name, true);
    // Only the topmost document class of a line has these two extra tables read, by their fields
    // alone. For a document class DOC they are DOC$V and DOC$F; for a class derived from DOC only
    // its own table is read.
    if (dataClass->IsDocumentClass() && !BaseClassIsDocumentClass(dataClass.get())) {
        ReadTable(ATarget, ASchema, name + QStringLiteral("$V"), false);
        ReadTable(ATarget, ASchema, name + QStringLiteral("$F"), false);
    }
}

void SchemaCreate(const TSchemaTarget& ATarget, ISchemaReader* ASchema) {
    const TSQLDialect& dialect = ATarget.Dialect;
    // Called for its error only, so that a dialect without syntax fails even when the list is
    // empty.
    TableSyntax(dialect);
    const TRef<ISchemaTablesReader> tables = CheckedList(ASchema->TablesCreate());
    TCollectedErrors errors("SchemaCreate");
    ForEach(tables.get(), [&](ISchemaTableReader* table) {
        const QString name = table->TableName();
        // A column that cannot be defined ends the operation at once.
        const QString create = CreateTableSQL(dialect, table);
        errors.Run([&] { ATarget.ExecuteDDL(create); });
        errors.Run([&] {
            const QString grant = GrantSQL(dialect, name);
            // A driver without a grant template has nothing to send, and an empty statement would
            // only add a failure.
            if (!grant.isEmpty()) ATarget.ExecuteDDL(grant);
        });
        ForEach(table->Indices().get(), [&](ISchemaIndexReader* index) {
            errors.Run([&] { ATarget.ExecuteDDL(GetTableIndexAlter(dialect, name, index)); });
        });
        // Sent after the table and its indices, one step each, so a refused key does not keep the
        // next from being tried.
        for (const TRef<ISchemaConstraintReader>& c : ConstraintsInAddOrder(table))
            errors.Run([&] { ATarget.ExecuteDDL(GetTableConstrainAlterSql(dialect, c.get())); });
    });
    errors.RaiseIfAny();
}

void SchemaAlter(const TSchemaTarget& ATarget, ISchemaReader* ASchema) {
    const TSQLDialect& dialect = ATarget.Dialect;
    const TDriverTable& syntax = TableSyntax(dialect);
    const TRef<ISchemaTablesReader> tables = CheckedList(ASchema->TablesAlter());
    TCollectedErrors errors("SchemaAlter");
    // Nothing here asks the database which columns exist; the outcome of the statements tells. For
    // a missing column the default step fails silently, the nullability step fails too, and that
    // failure leads to the add statement. For an existing column the first two steps suffice.
    ForEach(tables.get(), [&](ISchemaTableReader* table) {
        const QString name = table->TableName();
        ForEach(table->Fields().get(), [&](ISchemaFieldReader* field) {
            const TVariant value = field->Default();
            try {
                // A field without a default has any existing one removed, so the column ends up as
                // the schema describes it.
                if (VarIsNullOrEmpty(value))
                    ATarget.ExecuteDDL(ColumnStatement(dialect, syntax.DropDefault, name, field));
                else
                    ATarget.ExecuteDDL(ColumnStatement(dialect, syntax.SetDefault, name, field,
                                                       GetTableFieldDefaultValue(dialect, field)));
            } catch (const std::exception&) {
                // A column without a default to drop, or one still missing: the next step tells.
            }
            try {
                if (field->IsMust()) {
                    // Rows that hold null have to be filled first, since a database refuses to
                    // make a column mandatory while nulls remain in it. Without a usable default
                    // the rows are left alone and the next statement succeeds only if there are
                    // none.
                    if (IsUsableDefault(value))
                        ATarget.ExecuteDDL(
                            QStringLiteral("UPDATE ${TABLE} SET ${COLUMN} = ${VALUE} WHERE ${COLUMN} IS NULL")
                                .replace(QLatin1String("${TABLE}"), name)
                                .replace(QLatin1String("${COLUMN}"), field->Name())
                                .replace(QLatin1String("${VALUE}"),
                                         GetTableFieldDefaultValue(dialect, field)));
                    ATarget.ExecuteDDL(ColumnStatement(dialect, syntax.DropNullable, name, field));
                } else {
                    ATarget.ExecuteDDL(ColumnStatement(dialect, syntax.SetNullable, name, field));
                }
            } catch (const std::exception&) {
                // The column is taken to be missing; only adding it can still fail for good.
                errors.Run([&] { ATarget.ExecuteDDL(AddColumnSQL(dialect, name, field)); });
            }
        });
        ForEach(table->Indices().get(), [&](ISchemaIndexReader* index) {
            errors.Run([&] { ATarget.ExecuteDDL(GetTableIndexAlter(dialect, name, index)); });
        });
        ForEach(table->Constraints().get(), [&](ISchemaConstraintReader* c) {
            errors.Run([&] { ATarget.ExecuteDDL(GetTableConstrainAlterSql(dialect, c)); });
        });
    });
    errors.RaiseIfAny();
}

void SchemaDrop(const TSchemaTarget& ATarget, ISchemaReader* ASchema) {
    const TSQLDialect& dialect = ATarget.Dialect;
    TableSyntax(dialect);
    const TRef<ISchemaTablesReader> tables = CheckedList(ASchema->TablesDrop());
    TCollectedErrors errors("SchemaDrop");
    ForEach(tables.get(), [&](ISchemaTableReader* table) {
        // The columns come last, because a database may refuse to drop one that a constraint or an
        // index still uses. The table itself stays; SchemaDelete is the operation that removes it.
        DropConstraintsAndIndices(dialect, table, errors, ATarget);
        ForEach(table->Fields().get(), [&](ISchemaFieldReader* field) {
            errors.Run([&] { ATarget.ExecuteDDL(DropColumnSQL(dialect, table->TableName(), field)); });
        });
    });
    errors.RaiseIfAny();
}

void SchemaDelete(const TSchemaTarget& ATarget, ISchemaReader* ASchema) {
    const TSQLDialect& dialect = ATarget.Dialect;
    const TDriverTable& syntax = TableSyntax(dialect);
    const TRef<ISchemaTablesReader> tables = CheckedList(ASchema->TablesDelete());
    TCollectedErrors errors("SchemaDelete");
    ForEach(tables.get(), [&](ISchemaTableReader* table) {
        DropConstraintsAndIndices(dialect, table, errors, ATarget);
        // Tried even when some of the drops before it failed, and its own failure joins theirs.
        errors.Run([&] {
            ATarget.ExecuteDDL(Fill(syntax.Drop, {{"${DATABASE}", dialect.Database},
                                                  {"${TABLE}", QuoteDDLName(dialect, table->TableName())}}));
        });
    });
    errors.RaiseIfAny();
}

QString SchemaDDL(const TSQLDialect& ADialect, ISchemaReader* ASchema) {
    const TDriverTable& syntax = TableSyntax(ADialect);
    // All three lists are checked before any text is made, so a bad name in the last one yields an
    // error and no partial text.
    const TRef<ISchemaTablesReader> drops = CheckedList(ASchema->TablesDrop());
    const TRef<ISchemaTablesReader> creates = CheckedList(ASchema->TablesCreate());
    const TRef<ISchemaTablesReader> alters = CheckedList(ASchema->TablesAlter());
    QString text;
    auto line = [&](const QString& s) { text += s + SLineBreak; };
    // One line per item, then a blank line when there was any.
    auto block = [&](auto* list, auto&& statement) {
        // Two indices give two lines and a blank one; an empty or null list gives nothing, so no
        // stray blank lines appear.
        ForEach(list, [&](auto* item) { line(statement(item)); });
        if (list && list->Count() > 0) text += SLineBreak;
    };

    ForEach(drops.get(), [&](ISchemaTableReader* table) {
        const QString name = table->TableName();
        block(table->Constraints().get(),
              [&](ISchemaConstraintReader* c) { return DropConstraintSQL(ADialect, c); });
        block(table->Indices().get(), [&](ISchemaIndexReader* i) { return DropIndexSQL(ADialect, name, i); });
        block(table->Fields().get(), [&](ISchemaFieldReader* f) { return DropColumnSQL(ADialect, name, f); });
    });

    ForEach(creates.get(), [&](ISchemaTableReader* table) {
        const QString name = table->TableName();
        line(Fill(syntax.Create,
                  {{"${DATABASE}", ADialect.Database}, {"${TABLE}", QuoteDDLName(ADialect, name)}}));
        line(QStringLiteral("("));
        const QStringList columns = AlignedColumns(ADialect, table);
        for (qsizetype i = 0; i < columns.size(); ++i) {
            text += QStringLiteral("  ") + columns[i];
            // The last column gets neither comma nor line break here; the break after the loop
            // ends its line.
            if (i + 1 < columns.size()) line(QStringLiteral(","));
        }
        text += SLineBreak;
        line(QStringLiteral(");"));
        // The semicolon serves the displayed text, where statements follow one another;
        // SchemaCreate sends its statements singly and without one.
        line(GrantSQL(ADialect, name) + u';');
        ForEach(table->Indices().get(),
                [&](ISchemaIndexReader* i) { line(GetTableIndexAlter(ADialect, name, i) + u';'); });
        ForEach(table->Constraints().get(),
                [&](ISchemaConstraintReader* c) { line(GetTableConstrainAlterSql(ADialect, c) + u';'); });
        text += SLineBreak;
    });

    ForEach(alters.get(), [&](ISchemaTableReader* table) {
        const QString name = table->TableName();
        // Each altered field is shown as a column to add, which SchemaAlter itself does only after
        // its nullability step has failed.
        block(table->Fields().get(), [&](ISchemaFieldReader* f) {
            return Fill(syntax.AddColumn, {{"${TABLE}", QuoteDDLName(ADialect, name)},
                                           {"${COLUMN}", GetTableFieldSql(ADialect, f)}}) +
                   u';';
        });
        block(table->Constraints().get(),
              [&](ISchemaConstraintReader* c) { return GetTableConstrainAlterSql(ADialect, c) + u';'; });
        block(table->Indices().get(),
              [&](ISchemaIndexReader* i) { return GetTableIndexAlter(ADialect, name, i) + u';'; });
    });
    return text;
}
