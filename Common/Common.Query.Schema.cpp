// The relational schema of one data class in one storage: tables with their columns (fields),
// indices and constraints.
#include "Common/Common.Query.Schema.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Utils.h"

#include <QStringList>

#include <algorithm>
#include <iterator>
#include <unordered_set>

namespace {

// The key column shared by the tables built here. The function-local static is built once, on the
// first call, so the reference handed out stays valid for later callers.
const QString& IdField() {
    static const QString id = QStringLiteral("ID");
    return id;
}

TStringDynArray ToArray(const QStringList& names) {
    return TStringDynArray(names.begin(), names.end());
}

// The column list of an index as the comparisons and messages use it.
QString FieldListText(const TStringDynArray& fields) {
    // Columns are joined in index order without blanks, so fields A and B give "A,B" while B and A
    // give "B,A". Comparisons built on this text therefore treat the same columns in another order
    // as a different index.
    QString text;
    for (const QString& field : fields) {
        if (!text.isEmpty()) text += u',';
        text += field;
    }
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Items and lists

TSchemaField::TSchemaField(TDataClassField::DataType ADataType, const QString& AName, int32_t ASize,
                           int32_t AScale, bool AIsMust, const TVariant& ADefault,
                           const QString& ADescription)
    : fDataType(ADataType), fName(AName), fDescription(ADescription), fScale(AScale), fSize(ASize),
      fIsMust(AIsMust), fDefault(ADefault) {}

// Linear search through SameText; the first hit wins and null means that no field has the name.
// The pointer is borrowed from the list.
TSchemaField* TSchemaFields::Find(const QString& AName) const {
    for (TSchemaField* field : fList)
        if (SameText(field->fName, AName)) return field;
    return nullptr;
}

TSchemaField* TSchemaFields::Add(const QString& AName, TDataClassField::DataType ADataType, int32_t ASize,
                                 int32_t AScale, bool AIsMust, const TVariant& ADefault) {
    // A name that is already present wins: the existing field comes back unchanged and the type,
    // size, scale and default passed in are ignored. SchemaFromDataClass relies on this, as it
    // adds the key column first and a class field of the same name then cannot redefine it.
    if (TSchemaField* existing = Find(AName)) return existing;
    auto* field = fList.AddSelf(new TSchemaField(this));
    field->fName = AName;
    field->fDataType = ADataType;
    field->fSize = ASize;
    field->fScale = AScale;
    field->fIsMust = AIsMust;
    field->fDefault = ADefault;
    return field;
}

// Unlike fields, indices are not looked up by name first, so two calls with the same name give two
// entries.
TSchemaIndex* TSchemaIndices::Add(const QString& AName, bool AIsUnique, const TStringDynArray& AFields) {
    auto* index = fList.AddSelf(new TSchemaIndex(this));
    index->fName = AName;
    index->fIsUnique = AIsUnique;
    index->fFields = AFields;
    return index;
}

// No lookup for an existing name here either. The three key flags are stored as given and not
// checked against each other; _GetConstrainSql later takes the first one set, in the order
// primary, foreign, unique, and raises when none is.
TSchemaConstraint* TSchemaConstraints::Add(const QString& AName, const QString& ATableName,
                                           const QString& AFieldName, bool AIsPrimaryKey, bool AIsForeignKey,
                                           bool AIsUniqueKey, const QString& ARefTableName,
                                           const QString& ARefFieldName,
                                           TSchemaConstraintUpdateRule AUpdateRule,
                                           TSchemaConstraintDeleteRule ADeleteRule) {
    auto* constraint = fList.AddSelf(new TSchemaConstraint(this));
    constraint->fName = AName;
    constraint->fTableName = ATableName;
    constraint->fFieldName = AFieldName;
    constraint->fRefTableName = ARefTableName;
    constraint->fRefFieldName = ARefFieldName;
    constraint->fUpdateRule = AUpdateRule;
    constraint->fDeleteRule = ADeleteRule;
    constraint->fIsPrimaryKey = AIsPrimaryKey;
    constraint->fIsForeignKey = AIsForeignKey;
    constraint->fIsUniqueKey = AIsUniqueKey;
    return constraint;
}

// ---------------------------------------------------------------------------------------------
// Tables

TSchemaTable::TSchemaTable(TSchema* ASchema)
    : fSchema(ASchema), fFields(MakeRef<TSchemaFields>(ASchema)), fIndices(MakeRef<TSchemaIndices>(ASchema)),
      fConstraints(MakeRef<TSchemaConstraints>(ASchema)) {}

// A table that belongs to no schema. The cast picks the TSchema* constructor explicitly, and the
// three lists are then created with a null schema as well.
TSchemaTable::TSchemaTable(const QString& ATable) : TSchemaTable(static_cast<TSchema*>(nullptr)) {
    fTableName = ATable;
}

TSchemaTable::~TSchemaTable() = default;

void TSchemaTable::ForgetSchema(TSchema* ASchema) {
    // The back pointer is cleared only when it names the schema that is going away, so a table
    // tied to another schema keeps its own. The three lists hold the pointer too and have to be
    // told along with the table.
    if (fSchema != ASchema) return;
    fSchema = nullptr;
    fFields->ForgetSchema();
    fIndices->ForgetSchema();
    fConstraints->ForgetSchema();
}

TRef<ISchemaField> TSchemaTable::AddField(const QString& AName, TDataClassField::DataType ADataType,
                                          int32_t ASize, int32_t AScale, bool AIsMust,
                                          const TVariant& ADefaultValue) {
    // When the name is already taken this returns the field that was there, with its old type and
    // size, and not one made from the arguments.
    return TRef<ISchemaField>(fFields->Add(AName, ADataType, ASize, AScale, AIsMust, ADefaultValue));
}

TRef<ISchemaIndex> TSchemaTable::AddIndex(const QString& AName, bool AIsUnique,
                                          const TStringDynArray& AFields) {
    return TRef<ISchemaIndex>(fIndices->Add(AName, AIsUnique, AFields));
}

TRef<ISchemaConstraint> TSchemaTable::AddConstraint(
    const QString& AName, const QString& ATableName, const QString& AFieldName, bool AIsPrimaryKey,
    bool AIsForeignKey, bool AIsUniqueKey, const QString& ARefTableName, const QString& ARefFieldName,
    TSchemaConstraintUpdateRule AUpdateRule, TSchemaConstraintDeleteRule ADeleteRule) {
    return TRef<ISchemaConstraint>(fConstraints->Add(AName, ATableName, AFieldName, AIsPrimaryKey,
                                                     AIsForeignKey, AIsUniqueKey, ARefTableName,
                                                     ARefFieldName, AUpdateRule, ADeleteRule));
}

TSchemaTables::~TSchemaTables() {
    Clear();
}

TSchemaTable* TSchemaTables::Find(const QString& AName) const {
    for (TSchemaTable* table : fList)
        if (SameText(table->TableName(), AName)) return table;
    return nullptr;
}

TSchemaTable* TSchemaTables::AddTable(const QString& AName) {
    // Find or create: asking again for a name returns the same table. Difference depends on it to
    // gather the separate changes of one class in a single table of each change list.
    if (TSchemaTable* existing = Find(AName)) return existing;
    TSchemaTable* table = AddTable();
    table->SetTableName(AName);
    return table;
}

// Appends a table without a name and without any lookup, so each call gives a new one.
// SchemaFromDataClass names it afterwards.
TSchemaTable* TSchemaTables::AddTable() {
    return fList.AddSelf(new TSchemaTable(fSchema));
}

void TSchemaTables::Clear() {
    fList.Clear();
}

void TSchemaTables::ForgetSchema() {
    // The tables are told first, while fSchema still holds the old pointer. Cleared earlier, it
    // would be passed on as null, and TSchemaTable::ForgetSchema would return at its comparison
    // and leave the tables pointing to a schema that is gone.
    for (TSchemaTable* table : fList)
        table->ForgetSchema(fSchema);
    fSchema = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The schema

TSchema::TSchema(IDataClass* ADataClass)
    : fDataClass(ADataClass), fTables(MakeRef<TSchemaTables>(this)),
      fTablesCreate(MakeRef<TSchemaTables>(this)), fTablesAlter(MakeRef<TSchemaTables>(this)),
      fTablesDrop(MakeRef<TSchemaTables>(this)), fTablesDelete(MakeRef<TSchemaTables>(this)) {}

TSchema::TSchema(ISession* ASession, IStorage* AStorage, IDataClass* ADataClass) : TSchema(ADataClass) {
    fSession = ASession;
    fStorage = AStorage;
}

TSchema::~TSchema() {
    // Lists and tables handed out through the reader interfaces may outlive the schema.
    for (TSchemaTables* list :
         {fTables.get(), fTablesCreate.get(), fTablesAlter.get(), fTablesDrop.get(), fTablesDelete.get()})
        list->ForgetSchema();
}

// Verify calls Read when no tables are loaded yet, so verifying needs either a class that
// overrides this or a table list that was filled before.
void TSchema::Read() {
    throw Exception(QStringLiteral("Schema.Read is not implemented use TransactionSchema.Read"));
}

void TSchema::Write() {
    throw Exception(QStringLiteral("Schema.Write is not implemented use TransactionSchema.Write"));
}

QString TSchema::DDL() {
    throw Exception(QStringLiteral("Schema.DDL is not implemented use TransactionSchema.CreateDDL"));
}

void TSchema::LoadFromString(const QString& AValue) {
    // Read into a scratch schema first, so that a damaged text changes nothing here.
    const TRef<TSchema> scratch = MakeRef<TSchema>(static_cast<IDataClass*>(nullptr));
    StringToObject(AValue, scratch.get(), soPreferText | soJSON);
    // Reached only when the same text went into the scratch schema without an exception. Both
    // calls have to use the same options, or the trial run would prove nothing about this one.
    StringToObject(AValue, this, soPreferText | soJSON);
}

QString TSchema::SaveToString() {
    // Defaults and empty values are left out to keep the text short. The soPreferText and soJSON
    // options match those that LoadFromString reads with.
    return ObjectToString(this, soPreferText | soIgnoreDefaults | soIgnoreEmptyValues | soJSON);
}

IDataClass* TSchema::RequireDataClass() const {
    // A schema may exist without a data class, as the scratch one in LoadFromString does, but
    // nothing can be derived from it. Methods that build tables from the class come through here
    // first; the pointer returned is borrowed from fDataClass.
    Assert(fDataClass != nullptr, "Cannot initialize Schema form Data Class without data class!");
    return fDataClass.get();
}

// ---------------------------------------------------------------------------------------------
// The expected data table

QString SchemaConstraintStem(const QString& AName) {
    QString stem = AName;
    // The prefix has to go before the dollar signs are replaced, otherwise it would have become
    // "SYS_" and no longer be found. "SYS$GRANTEE" gives "GRANTEE" and "DOC$V" gives "DOC_V". The
    // removal is case-sensitive, so "sys$X" keeps its prefix and gives "sys_X".
    stem.remove(QStringLiteral("SYS$"), Qt::CaseSensitive);
    stem.replace(u'$', u'_');
    return stem;
}

bool IsDetailsMasterField(IDataClass* ADataClass, TClassField* AField) {
    // Fields that are no lookup by reference leave here, because the lookup definition is
    // dereferenced below without a further check.
    if (!AField->IsLookupByReference()) return false;
    const TRef<IDataClassDependencies> dependencies = ADataClass->GetIDependOnClasses();
    if (!dependencies) return false;
    const TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    const int32_t count = dependencies->Count();
    for (int32_t i = 0; i < count; ++i) {
        const TRef<IDataClassDependency> dependency = dependencies->Get(i);
        // Both the class and the key field must agree with a master-detail dependency; a plain
        // lookup into the same class by another key does not count. The answer decides whether
        // deleting the master row deletes this class's rows as well.
        if (dependency && dependency->GetType() == TDataClassTypes::MasterDetailDependency &&
            dependency->GetRefDataClass() == lookup->GetDataClass() &&
            dependency->GetRefField() == lookup->GetKeyField())
            return true;
    }
    return false;
}

TRef<IDataClass> GetFieldDataClass(IDataClass* ADataClass, const QString& AFieldName) {
    TRef<IDataClass> dataClass(ADataClass);
    // Starts at the class itself and climbs the base classes, so the nearest class holding the
    // field is returned, or an empty reference when the chain ends without one. The TRef keeps
    // each class alive while it is being asked.
    while (dataClass) {
        if (dataClass->GetFields()->ByName(AFieldName)) return dataClass;
        dataClass = dataClass->GetBaseClass();
    }
    return {};
}

QString TSchema::CalcLookupKeyFieldSource(TClassField* AField) {
    const TClassFieldLookupDefinition* lookup = AField->GetLookUp();
    // For the key column the class name is already the table to refer to, so the lookup class
    // object need not be resolved. With any other key field the name has to come from that field's
    // own source.
    if (lookup->GetKeyField() == IdField()) return lookup->GetDataClass();
    auto* lookupClass = dynamic_cast<IDataClass*>(lookup->DataClassObject());
    // The cast gives null both when the object was never set and when it is of another type; both
    // cases end in this exception.
    if (!lookupClass)
        throw EAssertionFailed(QStringLiteral("LookUp.DataClass object not initialized. Expecting class ") +
                               lookup->GetDataClass());
    TClassField* keyField = lookupClass->GetFields()->ByName(lookup->GetKeyField());
    if (!keyField)
        throw Exception(Format("Key field %s for lookup %s does not exist in lookup class %s",
                               lookup->GetKeyField(), AField->GetName(), lookup->GetDataClass()));
    return keyField->GetSource();
}

namespace {

void AddColumn(TSchemaTable* table, TClassField* field) {
    // Add keeps a column that already has this name, so a class field called ID leaves the
    // 32-character key column as it is.
    table->FieldList()->Add(field->GetName(), field->DataType(), field->GetSize(), field->GetScale(),
                            field->IsMust(), field->GetDefaultValue());
}

void AddUniqueKey(TSchemaTable* table, const QString& name, const QString& tableName, TClassField* field) {
    // The flags say neither primary nor foreign but unique. A unique key refers to nothing, hence
    // the empty reference names and the rules without action.
    table->ConstraintList()->Add(name, tableName, field->GetName(), false, false, true, QString(), QString(),
                                 scrUpdateNoAction, scrDeleteNoAction);
}

} // namespace

// Builds the table that the data class calls for, limited to the requested kinds. It only adds to
// the table passed in, so the caller supplies an empty one. Verify uses the result as the
// yardstick, the create, alter and delete calls use it as the planned change.
void TSchema::SchemaFromDataClass(TSchemaTable* ATable, TSchemaKinds AKinds) {
    IDataClass* dataClass = RequireDataClass();
    const QString className = dataClass->GetName();
    const QString stem = SchemaConstraintStem(className);
    // sdkConstraints stands for all three key kinds at once; the narrower kinds select one of
    // them. Asking for sdkForeignKeys alone gives the foreign keys but no primary or unique ones.
    const bool everyConstraint = InSet(AKinds, sdkConstraints);
    const bool table = InSet(AKinds, sdkTable);
    const bool foreignKeys = everyConstraint || InSet(AKinds, sdkForeignKeys);
    const bool uniqueKeys = everyConstraint || InSet(AKinds, sdkUniqueKeys);
    TSchemaConstraints* constraints = ATable->ConstraintList();

    // Without sdkTable the name stays as the caller left it. The constraints do not depend on it,
    // since each carries the class name itself.
    if (table) ATable->SetTableName(className);
    // For a class named "SYS$GRANTEE" this adds PK_GRANTEE on the ID column of SYS$GRANTEE: the
    // stem goes into the constraint name, the full class name into its table.
    if (everyConstraint || InSet(AKinds, sdkPrimaryKeys))
        constraints->Add(QStringLiteral("PK_") + stem, className, IdField(), true, false, false, QString(),
                         QString(), scrUpdateNoAction, scrDeleteNoAction);
    // A derived class keeps only its own columns in its table and shares the ID with the row of
    // its base class. This key ties the two together, and its cascade removes the derived row when
    // the base row is deleted.
    if (foreignKeys)
        if (const TRef<IDataClass> base = dataClass->GetBaseClass())
            constraints->Add(QStringLiteral("FK_") + stem, className, IdField(), false, true, false,
                             base->GetName(), IdField(), scrUpdateNoAction, scrDeleteCascade);
    // Added ahead of the class's fields, so that it comes first in the column order and wins over
    // a class field of the same name.
    if (table) ATable->FieldList()->Add(IdField(), dtFixString, 32, 0, true, TVariant());

    TClassDefinition* definition = dataClass->GetDefinition();
    for (TClassField* field : *definition->GetFields()) {
        // A calculated field has no column, so it must not lead to a key either; the check stands
        // before all three uses below.
        if (field->IsCalculated()) continue;
        if (table) AddColumn(ATable, field);
        // The constraint name includes the field so that several lookups of one class stay apart:
        // field OWNER in class "DOC$X" gives FK_DOC_X_OWNER. Rows go with their master through the
        // cascade; for any other lookup the deletion of the referenced row does not spread to this
        // table.
        if (foreignKeys && field->IsLookupByReference())
            constraints->Add(QStringLiteral("FK_") + stem + u'_' + field->GetName(), className,
                             field->GetName(), false, true, false, CalcLookupKeyFieldSource(field),
                             field->GetLookUp()->GetKeyField(), scrUpdateNoAction,
                             IsDetailsMasterField(dataClass, field) ? scrDeleteCascade : scrDeleteNoAction);
        // The key column is left out because the primary key already makes it unique.
        if (uniqueKeys && field->IsUnique() && field->GetName() != IdField())
            AddUniqueKey(ATable, QStringLiteral("UK_") + stem + u'_' + field->GetName(), className, field);
    }

    if (InSet(AKinds, sdkIndices))
        for (TClassIndex* index : *definition->GetIndices())
            ATable->IndexList()->Add(index->GetName(), index->GetUnique(), ToArray(index->GetFields()));
}

// Builds only the named fields and indices, with the foreign and unique keys that belong to those
// fields. The ID column, the primary key and the key to the base class are not added unless a
// field asks for them, which suits a change to a table that already exists.
void TSchema::SchemaFromDataClass(TSchemaTable* ATable, const TStringDynArray& AFields,
                                  const TStringDynArray& AIndices) {
    IDataClass* dataClass = RequireDataClass();
    const QString className = dataClass->GetName();
    TClassDefinition* definition = dataClass->GetDefinition();
    ATable->SetTableName(className);
    // The constraint names below are built from the table name without SchemaConstraintStem.
    // _GetConstrainSql runs the whole name through it later, so "FK_SYS$X_F" is written as
    // "FK_X_F", the same as with the variant that takes kinds.
    const QString tableName = ATable->TableName();

    for (const QString& name : AFields) {
        TClassField* field = definition->GetFields()->ByName(name);
        if (!field) {
            // The definition holds the class's own fields only. A name found further up the base
            // classes gets a message that names the class to edit; a name found nowhere gets the
            // plain one.
            if (const TRef<IDataClass> owner = GetFieldDataClass(dataClass, name))
                throw Exception(
                    Format("Schema alter is not possible. The field %s does not exist in data class %s. "
                           "It belongs to base data class. To change it, please edit %s",
                           name, className, owner->GetName()));
            throw Exception(
                Format("Schema alter is not possible. The field %s does not exist in data class %s", name,
                       className));
        }
        AddColumn(ATable, field);
        // The same rules as for the whole class: a lookup by reference brings its foreign key and
        // a unique field its unique key, so that a column never arrives without them.
        if (field->IsLookupByReference())
            ATable->ConstraintList()->Add(
                QStringLiteral("FK_") + tableName + u'_' + field->GetName(), className, field->GetName(),
                false, true, false, CalcLookupKeyFieldSource(field), field->GetLookUp()->GetKeyField(),
                scrUpdateNoAction,
                IsDetailsMasterField(dataClass, field) ? scrDeleteCascade : scrDeleteNoAction);
        if (field->IsUnique() && field->GetName() != IdField())
            AddUniqueKey(ATable, QStringLiteral("UK_") + tableName + u'_' + field->GetName(), className,
                         field);
    }

    for (const QString& name : AIndices) {
        TClassIndex* index = definition->GetIndices()->GetByName(name);
        // Index names are looked up in the definition only, with no search through base classes,
        // and an unknown name raises.
        if (!index)
            throw Exception(
                Format("Schema alter is not possible. The index %s does not exist in data class %s", name,
                       className));
        ATable->IndexList()->Add(index->GetName(), index->GetUnique(), ToArray(index->GetFields()));
    }
}

void TSchema::Schema_Create(TSchemaKinds ACreateKinds) {
    // Each call starts a new plan: whatever an earlier call or Difference put into the create list
    // is discarded.
    fTablesCreate->Clear();
    SchemaFromDataClass(fTablesCreate->AddTable(), ACreateKinds);
}

void TSchema::Alter(TSchemaKinds AAlterKinds) {
    fTablesAlter->Clear();
    SchemaFromDataClass(fTablesAlter->AddTable(), AAlterKinds);
}

void TSchema::Alter(const TStringDynArray& AFields, const TStringDynArray& AIndices) {
    // Clears the alter list only; planned creations and drops stay untouched, so an Alter can
    // follow a Drop in the same schema.
    fTablesAlter->Clear();
    SchemaFromDataClass(fTablesAlter->AddTable(), AFields, AIndices);
}

void TSchema::Drop(const TStringDynArray& AFields, const TStringDynArray& AIndices) {
    fTablesDrop->Clear();
    // What is to be dropped is described from the data class as well. The fields and indices named
    // must therefore still be in the class definition when this is called, otherwise
    // SchemaFromDataClass raises.
    SchemaFromDataClass(fTablesDrop->AddTable(), AFields, AIndices);
}

void TSchema::Delete() {
    // All kinds are requested so that the entry holds the keys and indices along with the table.
    SchemaFromDataClass(fTablesDelete->AddTable(), AllSchemaKinds);
}

// ---------------------------------------------------------------------------------------------
// Verification

namespace {

bool _IgnoreRedundantFields(const QString& table, const QString& field) {
    // A PWD column in these two tables is tolerated when the data class does not declare it.
    // Without this exception Verify would report it as redundant, and Difference would then plan
    // to drop it.
    return SameText(field, u"PWD") && (SameText(table, u"SYS$GRANTEE") || SameText(table, u"SYS$DSGRANTEE"));
}

bool _IgnoreRedundantIndices(const QString& name) {
    // Indices with these names are accepted in any table even when the data class does not define
    // them. Only the report of surplus items asks here; an expected index of such a name is still
    // checked.
    for (const char16_t* ignored : {u"FK_CLASS", u"FK_CLASS_BASE", u"FK_APP", u"FK_APP_BASE"})
        if (SameText(name, ignored)) return true;
    return false;
}

bool _IgnoreRedundantConstraints(const QString& /*table*/, const QString& name) {
    // The same names are exempt as constraints and as indices, so both checks share one list.
    return _IgnoreRedundantIndices(name);
}

// The clause of a referential rule; both rule enumerations list the rules in the same order.
static_assert(int(scrUpdateCascade) == int(scrDeleteCascade) &&
              int(scrUpdateRestrict) == int(scrDeleteRestrict));
// The rule value is the index into the words, which is why the order of the enumerations matters.
// RuleText("DELETE", 1) gives " ON DELETE CASCADE".
QString RuleText(const char* event, int rule) {
    static constexpr const char* words[] = {nullptr, "CASCADE", "SET NULL", "SET DEFAULT", "RESTRICT"};
    // Zero and below give no clause, so the null at index 0 is never formatted. The array has five
    // entries, so a value of 5 or more also gives an empty text instead of reading past the end.
    if (rule <= 0 || rule >= int(std::size(words))) return QString();
    return Format(" ON %s %s", event, words[rule]);
}

// The text is used in the verification messages, for expected and actual constraints alike. With a
// delete rule of 1 and no update rule, a foreign key reads "CONSTRAINT FK_A FOREIGN KEY (ID)
// REFERENCES B (ID) ON DELETE CASCADE".
QString _GetConstrainSql(TSchemaConstraint* c) {
    const QString stem = SchemaConstraintStem(c->Name());
    QString text;
    if (c->IsPrimaryKey())
        text = Format("CONSTRAINT %s PRIMARY KEY (%s)", stem, c->FieldName());
    else if (c->IsForeignKey())
        text = Format("CONSTRAINT %s FOREIGN KEY (%s) REFERENCES %s (%s)", stem, c->FieldName(),
                      c->RefTableName(), c->RefFieldName());
    else if (c->IsUniqueKey())
        text = Format("CONSTRAINT %s UNIQUE KEY (%s)", stem, c->FieldName());
    else
        throw Exception(Format("Constraint %s is of unsupported type", c->Name()));
    return text + RuleText("UPDATE", c->UpdateRule()) + RuleText("DELETE", c->DeleteRule());
}

// The constraint of the list that stands for the same key: a primary or unique key on the same
// column, or a foreign key to the same table and column (from whatever column).
TSchemaConstraint* _FindMatchingConstraint(TSchemaConstraint* x, const TSchemaConstraints* list) {
    // Constraint names play no part, so a key that the database calls something else still
    // matches. The first hit in list order is returned.
    for (TSchemaConstraint* c : *list) {
        if (x->IsPrimaryKey() && c->IsPrimaryKey() && SameText(x->FieldName(), c->FieldName())) return c;
        if (x->IsUniqueKey() && c->IsUniqueKey() && SameText(x->FieldName(), c->FieldName())) return c;
        if (x->IsForeignKey() && c->IsForeignKey() && SameText(x->RefTableName(), c->RefTableName()) &&
            SameText(x->RefFieldName(), c->RefFieldName()))
            return c;
    }
    return nullptr;
}

// The constraint for which the database keeps the index.
TSchemaConstraint* _FindMatchingConstraint(TSchemaIndex* index, const TSchemaConstraints* list) {
    // A constraint names a single column here, so an index over several columns, or over none,
    // cannot be the one kept for it. The check also makes front() below valid.
    if (index->FieldList().size() != 1) return nullptr;
    // Here the names must agree as well as the column. A unique key is matched only by a unique
    // index, while a primary or foreign key accepts either sort.
    for (TSchemaConstraint* c : *list)
        if (((index->IsUnique() && c->IsUniqueKey()) || c->IsPrimaryKey() || c->IsForeignKey()) &&
            SameText(c->Name(), index->Name()) && SameText(index->FieldList().front(), c->FieldName()))
            return c;
    return nullptr;
}

TSchemaIndex* _FindUniqueIndex(TSchemaConstraint* y, const TSchemaIndices* list) {
    // A unique key in the database counts as explained when the class asks for a unique index on
    // the same columns. The index columns are joined with commas for the comparison, so an index
    // on A and B matches only a key whose field name reads "A,B".
    for (TSchemaIndex* index : *list)
        if (index->IsUnique() && y->IsUniqueKey() &&
            SameText(FieldListText(index->FieldList()), y->FieldName()))
            return index;
    return nullptr;
}

TSchemaIndex* FindCorrespondingIndex(TSchemaIndex* x, const TSchemaIndices* list) {
    // The columns and their order identify an index; neither its name nor its uniqueness is looked
    // at. VerifyIndices compares the uniqueness itself, so that a difference shows as a mismatch
    // and not as one missing and one redundant index.
    const QString fields = FieldListText(x->FieldList());
    for (TSchemaIndex* index : *list)
        if (SameText(FieldListText(index->FieldList()), fields)) return index;
    return nullptr;
}

// Accepted leads to no entry. Compatible is reported under a kind of its own, which Difference can
// be told to pass over, and Mismatched is reported as an error of type.
enum class TTypeFit { Accepted, Compatible, Mismatched };
// The message forms of a mismatched type.
enum class TTypeMessage { P, S, N, M };

// Message only has meaning for a mismatch: accepted types produce no text, and TypeMessage handles
// the compatible ones before it looks at this member.
struct TTypeCheck {
    TTypeFit Fit;
    TTypeMessage Message;
};

// These three types share one kind of text column, so any of them may stand for another as long as
// the size agrees.
bool IsVarText(TDataClassField::DataType t) {
    return t == dtVarString || t == dtPassword || t == dtHyperLink;
}

// The first field is the expected one, the second the actual one, and the order matters: an
// expected float accepts a double column, but an expected double does not accept a float column.
TTypeCheck CheckFieldType(TSchemaField* f, TSchemaField* g) {
    using enum TTypeFit;
    using enum TTypeMessage;
    const auto gt = g->DataType();
    // Covers the types that know only right or wrong. The two integer types build their results by
    // hand because they can also come out as compatible.
    auto accept = [](bool ok, TTypeMessage message) {
        return TTypeCheck{ok ? Accepted : Mismatched, message};
    };
    switch (f->DataType()) {
    case dtBoolean:
        // A one-character fixed string also passes as a boolean column; a longer one does not.
        return accept(gt == dtBoolean || (gt == dtFixString && g->Size() == 1), S);
    case dtInteger:
        if (gt == dtInteger) return {Accepted, P};
        // A numeric column of size 10 or more is compatible, one of size 9 is mismatched. The
        // scale is not considered. The large integer below works the same way with 19.
        return {gt == dtNumeric && g->Size() >= 10 ? Compatible : Mismatched, P};
    case dtLargeint:
        if (gt == dtLargeint) return {Accepted, P};
        return {gt == dtNumeric && g->Size() >= 19 ? Compatible : Mismatched, P};
    case dtNumeric:
        // The column may be larger than asked for in size and scale but smaller in neither: for an
        // expected size 10 and scale 2, a column of 12 and 2 passes and one of 12 and 1 does not.
        return accept(gt == dtNumeric && g->Scale() >= f->Scale() && g->Size() >= f->Size(), N);
    case dtCurrency:
        // A numeric column has to have a scale of exactly 4; its size is not checked.
        return accept(gt == dtCurrency || (gt == dtNumeric && g->Scale() == 4), M);
    case dtFloat:
        return accept(gt == dtFloat || gt == dtDouble, P);
    case dtDouble:
        return accept(gt == dtDouble, P);
    case dtDate:
        // A combined date and time column can hold a plain date or a plain time, so both accept
        // it. The reverse is refused, since part of the value would have no place.
        return accept(gt == dtDate || gt == dtDateTime, P);
    case dtTime:
        return accept(gt == dtTime || gt == dtDateTime, P);
    case dtDateTime:
        return accept(gt == dtDateTime, P);
    case dtFixString:
        // Text sizes must be equal, so a longer column is reported just like a shorter one.
        return accept(gt == dtFixString && g->Size() == f->Size(), S);
    case dtVarString:
    case dtPassword:
    case dtHyperLink:
        return accept(IsVarText(gt) && g->Size() == f->Size(), S);
    case dtMemo:
    case dtRichText:
        // Long text may be kept in a binary column, but the binary types below do not accept a
        // text column.
        return accept(gt == dtMemo || gt == dtRichText || gt == dtBlob || gt == dtImage, P);
    case dtBlob:
    case dtImage:
        return accept(gt == dtBlob || gt == dtImage, P);
    // For these types there is no column to compare with. They leave the switch and reach the
    // exception, which ends the whole verification and not just the check of this field.
    case dtSpec:
    case dtFMTBcd:
    case dtObject:
        break;
    }
    throw Exception(Format("DB driver. Field %s data type is not supported.", f->Name()));
}

QString TypeMessage(TTypeCheck check, const QString& table, TSchemaField* f, TSchemaField* g) {
    const QString fType = DataTypeToStr(f->DataType());
    const QString gType = DataTypeToStr(g->DataType());
    const QString name = f->Name();
    // Has to come before the switch: a compatible result carries the plain message form and would
    // otherwise be worded as a mismatch.
    if (check.Fit == TTypeFit::Compatible)
        return Format("Table %s expected field %s type is %s, \r\nbut the actual type is %s (actual type is "
                      "compatible, but might cause problems)",
                      table, name, fType, gType);
    // The form decides which number is shown: S the sizes, N the scales, M the scale 4 that is
    // expected of a currency. P adds no number and falls through to the text at the end.
    switch (check.Message) {
    case TTypeMessage::S:
        return Format("Table %s expected field %s type is %s (%d), \r\nbut the actual type is %s (%d)", table,
                      name, fType, f->Size(), gType, g->Size());
    case TTypeMessage::N:
        return Format(
            "Table %s expected field %s type is %s (scale %d), but the actual type is %s (scale %d)", table,
            name, fType, f->Scale(), gType, g->Scale());
    case TTypeMessage::M:
        return Format(
            "Table %s expected field %s type is %s (scale 4), \r\nbut the actual type is %s (scale %d)",
            table, name, fType, gType, g->Scale());
    case TTypeMessage::P:
        break;
    }
    return Format("Table %s expected field %s type is %s, \r\nbut the actual type is %s", table, name, fType,
                  gType);
}

// Works in two passes: the expected fields are looked up in the actual table, then the actual
// fields in the expected one to find surplus columns. Each entry carries the field it concerns,
// which Difference needs in order to act on it.
void VerifyFields(TSchemaVerifies* entries, TSchemaTable* e, TSchemaTable* a) {
    const QString t = e->TableName();
    for (TSchemaField* f : *e->FieldList()) {
        TSchemaField* g = a->FieldList()->Find(f->Name());
        if (!g) {
            entries->Add(f->Name(), mdvMissingField,
                         Format("Table %s expected field %s (%d) is missing", t, DataTypeToStr(f->DataType()),
                                f->Size()),
                         f);
            continue;
        }
        // The two directions are worded separately but share one kind. There is no jump to the
        // next field afterwards, so a field that differs in both nullability and type gets two
        // entries.
        if (!f->IsMust() && g->IsMust())
            entries->Add(
                f->Name(), mdvMismatchedFieldMust,
                Format("Table %s expected field %s is nullable (can be without a value), \r\nbut the actual "
                       "field is not nullable (must have a value)!",
                       t, f->Name()),
                f);
        else if (f->IsMust() && !g->IsMust())
            entries->Add(
                f->Name(), mdvMismatchedFieldMust,
                Format("Table %s expected field %s is not nullable (must have a value), \r\nbut the actual "
                       "field is nullable (can be without a value)!",
                       t, f->Name()),
                f);
        const TTypeCheck check = CheckFieldType(f, g);
        if (check.Fit == TTypeFit::Accepted) continue;
        entries->Add(f->Name(),
                     check.Fit == TTypeFit::Compatible ? mdvCompatibleFieldType : mdvMismatchedFieldType,
                     TypeMessage(check, t, f, g), f);
    }
    // Here the entry carries the actual field, since the expected table has none by this name.
    for (TSchemaField* g : *a->FieldList())
        if (!e->FieldList()->Find(g->Name()) && !_IgnoreRedundantFields(t, g->Name()))
            entries->Add(g->Name(), mdvRedundantField,
                         Format("Table %s has redundant field %s", t, g->Name()), g);
}

void VerifyIndices(TSchemaVerifies* entries, TSchemaTable* e, TSchemaTable* a) {
    const QString t = e->TableName();
    for (TSchemaIndex* x : *e->IndexList()) {
        const QString fields = FieldListText(x->FieldList());
        TSchemaIndex* y = FindCorrespondingIndex(x, a->IndexList());
        // With no index on these columns there is no uniqueness to compare, hence the jump to the
        // next one after the entry.
        if (!y) {
            entries->Add(x->Name(), mdvMissingIndex,
                         Format("Table %s is missing index %s on field(s) %s", t, x->Name(), fields), x);
            continue;
        }
        // An index under another name but on the same columns and with the same uniqueness is
        // accepted.
        if (x->IsUnique() == y->IsUnique()) continue;
        entries->Add(x->Name(), mdvMismatchedIndex,
                     Format("Table's %s index %s on field(s) %s is mismatched. ", t, x->Name(), fields) +
                         (x->IsUnique()
                              ? QStringLiteral("Expected unique index, while actual index is not-unique")
                              : QStringLiteral("Expected not-unique index, while actual index is unique")),
                     x);
    }
    // An index is surplus only when three explanations fail: the class asks for one on these
    // columns, it belongs to an expected key of the same name, or its name is exempt. Without the
    // second test the indices kept for primary and foreign keys would be reported.
    for (TSchemaIndex* y : *a->IndexList())
        if (!FindCorrespondingIndex(y, e->IndexList()) && !_FindMatchingConstraint(y, e->ConstraintList()) &&
            !_IgnoreRedundantIndices(y->Name()))
            entries->Add(y->Name(), mdvRedundantIndex,
                         Format("Table %s has redundant index %s on field(s) %s", a->TableName(), y->Name(),
                                FieldListText(y->FieldList())),
                         y);
}

// A difference counts only when both sides have a rule other than no action and restrict. Cascade
// against set null gives true; cascade against no action, or no action against restrict, gives
// false.
bool RulesDiffer(int expected, int actual, int noAction, int restrict) {
    return expected != actual && expected != noAction && expected != restrict && actual != noAction &&
           actual != restrict;
}

void VerifyConstraints(TSchemaVerifies* entries, TSchemaTable* e, TSchemaTable* a) {
    const QString t = e->TableName();
    // Holds constraints of both lists that are already dealt with, by address, so that the second
    // loop does not report a matched actual constraint again as redundant.
    std::unordered_set<TSchemaConstraint*> handled;
    for (TSchemaConstraint* x : *e->ConstraintList()) {
        TSchemaConstraint* y = _FindMatchingConstraint(x, a->ConstraintList());
        if (!y) {
            entries->Add(x->Name(), mdvMissingConstraint,
                         Format("Table %s is missing expected %s.", t, _GetConstrainSql(x)), x);
            handled.insert(x);
            continue;
        }
        // The match guarantees one key kind in common, not that all three flags agree, so the
        // flags are compared once more together with the rules.
        const bool mismatched =
            x->IsPrimaryKey() != y->IsPrimaryKey() || x->IsForeignKey() != y->IsForeignKey() ||
            x->IsUniqueKey() != y->IsUniqueKey() ||
            RulesDiffer(x->UpdateRule(), y->UpdateRule(), scrUpdateNoAction, scrUpdateRestrict) ||
            RulesDiffer(x->DeleteRule(), y->DeleteRule(), scrDeleteNoAction, scrDeleteRestrict);
        if (mismatched)
            entries->Add(
                x->Name(), mdvMismatchedConstraint,
                Format("Table %s constraint %s is mismatched.\r\nExpected constraint is %s\r\nActual "
                       "constraint is   %s",
                       t, x->Name(), _GetConstrainSql(x), _GetConstrainSql(y)),
                x);
        handled.insert(y);
        handled.insert(x);
    }
    for (TSchemaConstraint* y : *a->ConstraintList()) {
        // The reverse search uses the same matching rule as the first loop. A unique key that
        // stands in for an expected unique index is accepted too, since the database may show such
        // an index as a constraint.
        if (_FindMatchingConstraint(y, e->ConstraintList()) || _FindUniqueIndex(y, e->IndexList()) ||
            handled.count(y) || _IgnoreRedundantConstraints(a->TableName(), y->Name()))
            continue;
        entries->Add(y->Name(), mdvRedundantConstraint,
                     Format("Table %s has redundant %s.", a->TableName(), _GetConstrainSql(y)), y);
        handled.insert(y);
    }
}

// The order of the three checks is the order of the entries, and Difference keeps that order when
// it fills its change lists.
void _Verify(TSchemaVerifies* entries, TSchemaTable* expected, TSchemaTable* actual) {
    VerifyFields(entries, expected, actual);
    VerifyIndices(entries, expected, actual);
    VerifyConstraints(entries, expected, actual);
}

bool _BaseClassIsDocumentClass(IDataClass* dataClass) {
    // Starts at the base class, so the answer concerns the ancestors only; the class itself is
    // tested by the caller.
    for (TRef<IDataClass> base = dataClass->GetBaseClass(); base; base = base->GetBaseClass())
        if (base->IsDocumentClass()) return true;
    return false;
}

void AddMissingTable(TSchemaVerifies* entries, const TSchemaTables* tables, const QString& name,
                     TSchemaVerifyError kind) {
    // The entry carries no object. For a missing data table Difference builds the table anew from
    // the class, and it skips the version and access kinds.
    if (!tables->Find(name)) entries->Add(name, kind, Format("Expected table %s is missing", name), nullptr);
}

} // namespace

TRef<ISchemaVerifies> TSchema::Verify() {
    // Tables are read on demand, and only when none are loaded. Tables already present are
    // verified as they are, without another look at the storage.
    if (fTables->Count() == 0) Read();
    // The empty reference differs from an empty list: the list says that nothing is wrong, the
    // reference that nothing was verified. Callers have to test for it before using the result.
    if (!fSupported) return {};
    IDataClass* dataClass = RequireDataClass();
    const auto entries = MakeRef<TSchemaVerifies>(fSession.get(), fStorage.get(), dataClass);
    const QString name = dataClass->GetName();
    TSchemaTable* actual = fTables->Find(name);
    // With no table there is nothing to compare, so this is the only entry; the version and access
    // tables are not looked at in this case.
    if (!actual) {
        AddMissingTable(entries.get(), fTables.get(), name, mdvMissingTable);
        return entries;
    }
    {
        const auto expected = MakeRef<TSchemaTable>(this);
        SchemaFromDataClass(expected.get(), AllSchemaKinds);
        _Verify(entries.get(), expected.get(), actual);
    }
    // Only the topmost document class of a chain is checked for version tables, so a class derived
    // from another document class gets no entry for them. A class DOC needs DOC$V and DOC$F.
    if (dataClass->IsDocumentClass() && !_BaseClassIsDocumentClass(dataClass)) {
        AddMissingTable(entries.get(), fTables.get(), name + QStringLiteral("$V"), mdvMissingVersionTable);
        AddMissingTable(entries.get(), fTables.get(), name + QStringLiteral("$F"), mdvMissingVersionTable);
    }
    if (dataClass->IsMonitoredUserAccess()) {
        // The access table is named after the root of the class chain, so derived classes look for
        // the same one. A class without a root uses its own name.
        const TRef<IDataClass> root = dataClass->GetRootClass();
        AddMissingTable(entries.get(), fTables.get(), (root ? root->GetName() : name) + QStringLiteral("$A"),
                        mdvMissingAccessTable);
    }
    return entries;
}

// ---------------------------------------------------------------------------------------------
// Difference

namespace {

// The entry's object as a schema item; an entry read from text has none and cannot be applied.
template <class T, class I> T* EntryObject(ISchemaVerify* entry, const TRef<I>& object) {
    // The cast of an empty reference also gives null, so an entry without an object and one with
    // an object of another type both raise.
    if (auto* item = dynamic_cast<T*>(object.get())) return item;
    throw Exception(Format("Schema difference is not possible. The difference %s carries no schema object; "
                           "verify the schema again to get one",
                           entry->Name()));
}

} // namespace

// Turns verification entries into planned changes: new tables go to the create list, surplus or
// mismatched items to the drop list, and items to add or change to the alter list. Nothing is
// executed here, and the lists are added to, not cleared first.
TRef<ISchema> TSchema::Difference(ISchemaVerifies* AVerifies, TSchemaKinds AKindsToVerify,
                                  bool AIgnoreCompatibleMismatch) {
    TRef<ISchema> self(this);
    const int32_t count = AVerifies ? AVerifies->Count() : 0;
    // A null or empty list means no change. The test stands before RequireDataClass, so a schema
    // without a data class can still answer it.
    if (count == 0) return self;
    const QString className = RequireDataClass()->GetName();
    const bool table = InSet(AKindsToVerify, sdkTable);
    const bool indices = InSet(AKindsToVerify, sdkIndices);
    // Checked before an entry's object is fetched, so that a constraint entry without an object
    // raises only when constraints were asked for.
    const bool anyConstraintKind =
        InSet(AKindsToVerify, sdkConstraints) || InSet(AKindsToVerify, sdkPrimaryKeys) ||
        InSet(AKindsToVerify, sdkForeignKeys) || InSet(AKindsToVerify, sdkUniqueKeys);
    // The finer choice, made once the object is known: with sdkForeignKeys alone, a missing
    // primary key is passed over.
    auto constraintSelected = [&](TSchemaConstraint* c) {
        return InSet(AKindsToVerify, sdkConstraints) ||
               (c->IsPrimaryKey() && InSet(AKindsToVerify, sdkPrimaryKeys)) ||
               (c->IsForeignKey() && InSet(AKindsToVerify, sdkForeignKeys)) ||
               (c->IsUniqueKey() && InSet(AKindsToVerify, sdkUniqueKeys));
    };

    // Every change is worked out before the first one is made, so that an entry that cannot be
    // applied (or a data table that cannot be built) leaves the change lists as they were.
    struct TChange {
        // One planned change. Exactly one of Create, Field, Index and Constraint is set. Create
        // owns its table, while the other three are borrowed from the entry, which is why the
        // entries are held in a list of their own. Drop and Alter may both be set.
        TRef<TSchemaTable> Create;
        TSchemaField* Field = nullptr;
        TSchemaIndex* Index = nullptr;
        TSchemaConstraint* Constraint = nullptr;
        bool Drop = false;
        bool Alter = false;
    };
    std::vector<TChange> changes;
    std::vector<TRef<ISchemaVerify>> entries; // keep the objects alive until they are applied
    for (int32_t i = 0; i < count; ++i) {
        const TRef<ISchemaVerify> entry = AVerifies->ByIndex(i);
        entries.push_back(entry);
        const TSchemaVerifyError kind = entry->Kind();
        TChange change;
        switch (kind) {
        // These entries have no change to plan: version and access tables are not built from the
        // fields of the data class.
        case mdvNone:
        case mdvMissingVersionTable:
        case mdvMissingAccessTable:
            continue;
        case mdvMissingTable:
            change.Create = MakeRef<TSchemaTable>(this);
            // Built in this first pass because it can raise, for example over a lookup class that
            // is not resolved. The create list is still untouched at this point.
            SchemaFromDataClass(change.Create.get(), AKindsToVerify);
            break;
        case mdvCompatibleFieldType:
            // Dropping a column whose type merely differs loses its values; the caller may keep it.
            if (AIgnoreCompatibleMismatch) continue;
            [[fallthrough]];
        case mdvMissingField:
        case mdvRedundantField:
        case mdvMismatchedFieldType:
        case mdvMismatchedFieldMust:
            if (!table) continue;
            change.Field = EntryObject<TSchemaField>(entry.get(), entry->Field());
            // A missing field is only added and a redundant one only dropped. A type mismatch does
            // both, so the column is made again. A difference in nullability only alters, which
            // keeps the column and its values.
            change.Drop = kind != mdvMissingField && kind != mdvMismatchedFieldMust;
            change.Alter = kind != mdvRedundantField;
            break;
        case mdvMissingIndex:
        case mdvRedundantIndex:
        case mdvMismatchedIndex:
            if (!indices) continue;
            change.Index = EntryObject<TSchemaIndex>(entry.get(), entry->Index());
            // A mismatched index is dropped and added again, since both conditions hold for it; a
            // missing or redundant one gets just the one step.
            change.Drop = kind != mdvMissingIndex;
            change.Alter = kind != mdvRedundantIndex;
            break;
        case mdvMissingConstraint:
        case mdvRedundantConstraint:
        case mdvMismatchedConstraint:
            if (!anyConstraintKind) continue;
            change.Constraint = EntryObject<TSchemaConstraint>(entry.get(), entry->Constraint());
            // The key kind can be read only from the constraint itself, so this choice has to wait
            // until the object is there.
            if (!constraintSelected(change.Constraint)) continue;
            change.Drop = kind != mdvMissingConstraint;
            change.Alter = kind != mdvRedundantConstraint;
            break;
        }
        changes.push_back(std::move(change));
    }

    auto put = [&className](TSchemaTables* list, const TChange& change) {
        // AddTable returns the table already in the list under this name, so all changes of the
        // class end up in one table and changes planned earlier stay in place.
        TSchemaTable* target = list->AddTable(className);
        if (change.Field) target->AppendField(change.Field);
        if (change.Index) target->AppendIndex(change.Index);
        if (change.Constraint) target->AppendConstraint(change.Constraint);
    };
    for (const TChange& change : changes) {
        // A change with a new table has neither Drop nor Alter set, so it goes to the create list
        // and nowhere else.
        if (change.Create) fTablesCreate->Append(change.Create.get());
        // Drop before alter: a mismatched item is removed by its name before it is added again.
        if (change.Drop) put(fTablesDrop.get(), change);
        if (change.Alter) put(fTablesAlter.get(), change);
    }
    return self;
}

// ---------------------------------------------------------------------------------------------
// Verification lists

TSchemaVerifies::TSchemaVerifies(ISession* ASession, IStorage* AStorage, IDataClass* ADataClass)
    : fSession(ASession), fStorage(AStorage), fDataClass(ADataClass) {}

TSchemaVerifies::~TSchemaVerifies() {
    Clear();
}

void TSchemaVerifies::Clear() {
    // Entries are handed out as references and may outlive the list, so their back pointer is
    // cleared before the list lets go of them. The comparison spares an entry that by now belongs
    // to another list.
    for (TSchemaVerify* entry : fList)
        if (entry->fSchemaVerifies == this) entry->fSchemaVerifies = nullptr;
    fList.Clear();
}

TRef<ISchemaVerify> TSchemaVerifies::Add(const QString& AName, TSchemaVerifyError AKind,
                                         const QString& ADescription, IBaseInterface* AObject) {
    auto* entry = fList.AddSelf(new TSchemaVerify(this));
    entry->fName = AName;
    entry->fKind = AKind;
    entry->fDescription = ADescription;
    // The concrete class of the object decides which reference is filled. With a null object, as
    // for missing tables, all three stay empty and the entry can only be shown.
    TObject* object = AObject ? AObject->_obj() : nullptr;
    if (auto* field = dynamic_cast<TSchemaField*>(object))
        entry->fField = field;
    else if (auto* index = dynamic_cast<TSchemaIndex*>(object))
        entry->fIndex = index;
    else if (auto* constraint = dynamic_cast<TSchemaConstraint*>(object))
        entry->fConstraint = constraint;
    return TRef<ISchemaVerify>(entry);
}

// Tells whether the storage can be worked with despite the differences: only missing tables,
// missing fields and mismatched field types count against it. Differences in indices, constraints,
// nullability or compatible types and surplus fields do not, and an empty list gives true.
bool TSchemaVerifies::IsOperational() {
    return std::none_of(fList.begin(), fList.end(), [](TSchemaVerify* entry) {
        switch (entry->Kind()) {
        case mdvMissingTable:
        case mdvMissingVersionTable:
        case mdvMissingAccessTable:
        case mdvMissingField:
        case mdvMismatchedFieldType:
            return true;
        default:
            return false;
        }
    });
}

QString TSchemaVerifies::Description() {
    QString text;
    // Every description ends with a line break, the last one included; an empty list gives an
    // empty text.
    for (TSchemaVerify* entry : fList)
        text += entry->Description() + QStringLiteral("\r\n");
    return text;
}

void TSchemaVerifies::Difference(ISchema* ADifference, TSchemaKinds AKindsToVerify,
                                 bool AIgnoreCompatibleMismatch) {
    // The changes are left in the lists of ADifference, so the reference it returns is not needed.
    // ADifference must not be null.
    ADifference->Difference(this, AKindsToVerify, AIgnoreCompatibleMismatch);
}

void TSchemaVerifies::LoadFromString(const QString& AValue) {
    // The scratch list needs no session, storage or data class, as the constructor merely stores
    // them.
    const auto scratch = MakeRef<TSchemaVerifies>(nullptr, nullptr, nullptr);
    StringToListObject(AValue, this, scratch.get(), soPreferText | soJSON, "schema verification",
                       "verification entries");
}

QString TSchemaVerifies::SaveToString() {
    return ObjectToString(this, soPreferText | soIgnoreDefaults | soIgnoreEmptyValues | soJSON);
}

#include "moc_Common.Query.Schema.cpp"
