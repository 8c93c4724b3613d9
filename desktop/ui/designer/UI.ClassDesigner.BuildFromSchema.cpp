// The toolbar's build from schema: the fields, indices and lookups of the working definition made
// from the table of a storage's schema that carries the class's internal name.
#include "desktop/ui/designer/UI.ClassDesigner.h"

#include "desktop/ui/framework/UI.MessageDlg.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Query.Schema.h"

#include <QLineEdit>

// Turns a storage's table into the designer's working definition. The button handler confirms,
// reads the schema inside a transaction and hands it to BuildFromSchema, which finds the table and
// then treats columns, indices and foreign keys in that order. Existing entries are matched by
// name and updated, missing ones are added, and entries the schema lacks are not removed. A column
// counts as unique when a unique key constraint names it, in any letter case.
bool TClassDesigner::_FieldIsUnique(TSchemaTable* ATable, const QString& AFieldName) {
    for (TSchemaConstraint* constraint : *ATable->ConstraintList())
        if (constraint->IsUniqueKey() && constraint->FieldName().compare(AFieldName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TClassDesigner::ToolButton_BuildFromSchemeClick() {
    if (!fDataClass) return;
    TRef<IStorage> storage = GetFocusedStorage();
    // With no focused row the primary storage is used; if there is none either, the command ends
    // without asking.
    if (!storage) storage = fDataClass->GetPrimaryStorage();
    if (!storage) return;
    if (ShowMessage(QStringLiteral("Build data class definition from storage Schema?"),
                    {QStringLiteral("Yes"), QStringLiteral("No")}, IDI_QUESTION, 0, QString()) != 0)
        return;
    // Held in a local reference so that the transaction lasts until the definition has been built.
    const TRef<ITransaction> transaction = fDataClass->ClientSession()->AcquireTransaction();
    const TRef<ISchema> schema = transaction->Schema(storage.get(), fDataClass.get());
    schema->Read();
    BuildFromSchema(schema.get(), AllSchemaKinds);
}

// AKinds chooses which parts are taken over, so a caller can refresh the indices, for instance,
// without touching the fields.
void TClassDesigner::BuildFromSchema(ISchema* ASchema, TSchemaKinds AKinds) {
    // A schema that is null or of another class leaves the table null, and then the definition is
    // not altered.
    auto* schema = dynamic_cast<TSchema*>(ASchema);
    TSchemaTable* table = nullptr;
    if (schema)
        for (TSchemaTable* candidate : *schema->TablesList())
            if (candidate->TableName().compare(edClassName->text(), Qt::CaseInsensitive) == 0) {
                table = candidate;
                // The first table whose name matches wins; letter case does not matter.
                break;
            }
    if (table) {
        TClassFields* fields = fClassDefinition->GetFields();
        if (InSet(AKinds, sdkTable)) {
            // Numbers the columns from 0 in table order, for updated and new fields alike, so the
            // fields follow the table's layout.
            int32_t position = 0;
            for (TSchemaField* column : *table->FieldList()) {
                const QString name = column->Name();
                const bool unique = _FieldIsUnique(table, name);
                // Updating in place keeps what the schema does not carry, such as the script name
                // and kind set earlier.
                if (TClassField* field = fields->ByName(name)) {
                    field->SetDataType(column->DataType());
                    field->SetDefaultValue(column->Default());
                    field->SetSize(column->Size());
                    field->SetScale(column->Scale());
                    field->SetMust(column->IsMust());
                    field->SetUnique(unique);
                    field->SetIndex(position);
                    field->SetDescription(column->Description());
                } else {
                    // Only the first letter is lowered: CustomerName becomes customerName. The
                    // table's own spelling stays as the field name.
                    const QString jsName = name.isEmpty() ? name : name.left(1).toLower() + name.mid(1);
                    fields->Add(name, jsName, QString(), TDataClassField::Data, column->DataType(), column->Default(),
                                column->Size(), column->Scale(), column->IsMust(), unique, position, {},
                                column->Description(), false, table->TableName(), false);
                }
                ++position;
            }
        }
        if (InSet(AKinds, sdkIndices))
            for (TSchemaIndex* schemaIndex : *table->IndexList()) {
                // An index of the same name is reused, so building twice does not add it a second
                // time.
                TClassIndex* index = fClassDefinition->GetIndices()->GetByName(schemaIndex->Name());
                if (!index) index = fClassDefinition->GetIndices()->Add();
                index->SetName(schemaIndex->Name());
                index->SetFields(QStringList(schemaIndex->FieldList().begin(), schemaIndex->FieldList().end()));
                index->SetUnique(schemaIndex->IsUnique());
            }
        if (InSet(AKinds, sdkConstraints))
            for (TSchemaConstraint* constraint : *table->ConstraintList()) {
                // Runs after the columns, so a foreign key also finds a field that this same build
                // has just added.
                if (!constraint->IsForeignKey()) continue;
                TClassField* field = fields->ByName(constraint->FieldName());
                TDataClasses* classes = ClientDataClasses();
                TDataClass* target = classes ? classes->ClassByName(constraint->RefTableName()) : nullptr;
                TClassField* key =
                    target && target->GetFields() ? target->GetFields()->ByName(constraint->RefFieldName()) : nullptr;
                // A lookup needs both ends: the field here and the key field in a client class
                // named like the referenced table. If that class is unknown or lacks the field,
                // the field keeps its present kind.
                if (!field || !key) continue;
                // The kind changes before the lookup definition is fetched and filled in. The key
                // takes its name from the target class's field, not from the constraint, so it has
                // that class's spelling.
                field->SetKind(TDataClassField::LookUp);
                TClassFieldLookupDefinition* lookup = field->GetLookUp();
                lookup->SetDataClass(constraint->RefTableName());
                lookup->SetKeyField(key->GetName());
                lookup->SetType(QStringLiteral("search"));
                lookup->SetByReference(true);
            }
        // The tree and the indices show what the schema added, at once.
        LoadFields();
        LoadIndices();
    }
    // Reached even when no table matched, so the change notification follows every call.
    DoOnDefinitionChanged();
}
