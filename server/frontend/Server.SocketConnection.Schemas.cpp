// The schema requests of a connection: the database schema of one data class in one storage, read,
// written or turned into its DDL script.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.ClassIndices.h"
#include "Common/Common.Query.Schema.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

namespace {

using namespace RequestValues;

// Works on an ISchema that the request's transaction makes for one class and one storage. A read
// loads it and sends it back as text. A write and a DDL request share a path: the client's text is
// parsed into a scratch TSchema, its names are checked against the class definition and gathered
// into lists, and those lists drive calls on the real schema object, which is then written or
// turned into a script. A write first asks for an administrator or a developer, before any lookup.
const QString SClass = QStringLiteral("SCHCLS");
const QString SStorage = QStringLiteral("SCHSTORAGE");
const QString SData = QStringLiteral("SCHDATA");
const QString SIDColumn = QStringLiteral("ID");

// Asks the class, not the server, for the storage, so a name that only the server knows fails
// here.
TRef<IStorage> RequiredClassStorage(IDataClass* ADataClass, const QString& AName) {
    TRef<IStorage> storage = ADataClass->GetStorageByName(AName);
    if (!storage)
        throw EServerError(
            Format("Storage %s does not exist for data class %s!", AName, ADataClass->GetName()));
    return storage;
}

// The names that one table of the client's text asks for, each checked against the class: its table,
// the ID column and the stored fields of its own definition, its indices.
struct TRequestedNames {
    // The ID column is left out of this list; it shows only as sdkTable in Kinds.
    TStringDynArray Fields;
    TStringDynArray Indices;
    // Used by the create step alone; alter and drop go by the two lists.
    TSchemaKinds Kinds;
};

[[noreturn]] void RaiseUnknown(const char* AWhat, const QString& AName, IDataClass* ADataClass) {
    throw EServerError(Format("The schema names the %s %s, which data class %s does not have",
                              QString::fromLatin1(AWhat), AName, ADataClass->GetName()));
}

bool IsColumnOf(TClassDefinition* ADefinition, const QString& AName) {
    // ID is accepted before the definition is asked, so it need not be among the fields defined
    // there.
    if (SameText(AName, SIDColumn)) return true;
    const TClassField* field = ADefinition->GetFields()->ByName(AName);
    // A calculated field is known to the class but has no column, so it counts as unknown here.
    return field && !field->IsCalculated();
}

// Walks all tables of one change list and throws at the first name the class does not have. Since
// each table must carry the class's own name, the entries can be merged into one result. A table
// with the columns ID and NAME and one index gives Fields with NAME alone, one entry in Indices,
// and Kinds with sdkTable and sdkIndices.
TRequestedNames RequestedNames(TSchemaTables* ATables, IDataClass* ADataClass) {
    TRequestedNames names;
    TClassDefinition* definition = ADataClass->GetDefinition();
    for (TSchemaTable* table : *ATables) {
        if (!SameText(table->TableName(), ADataClass->GetName()))
            RaiseUnknown("table", table->TableName(), ADataClass);
        for (TSchemaField* field : *table->FieldList()) {
            if (!IsColumnOf(definition, field->Name())) RaiseUnknown("column", field->Name(), ADataClass);
            // Set for the ID column as well, so a create list that names ID alone still asks for
            // the table.
            names.Kinds = IncludeIn(names.Kinds, sdkTable);
            if (!SameText(field->Name(), SIDColumn)) names.Fields.push_back(field->Name());
        }
        for (TSchemaIndex* index : *table->IndexList()) {
            if (!definition->GetIndices()->GetByName(index->Name()))
                RaiseUnknown("index", index->Name(), ADataClass);
            names.Kinds = IncludeIn(names.Kinds, sdkIndices);
            names.Indices.push_back(index->Name());
        }
        for (TSchemaConstraint* constraint : *table->ConstraintList()) {
            // A constraint is checked by its column and passed on only as a kind; its own name
            // goes nowhere.
            if (!IsColumnOf(definition, constraint->FieldName()))
                RaiseUnknown("column", constraint->FieldName(), ADataClass);
            if (constraint->IsPrimaryKey()) names.Kinds = IncludeIn(names.Kinds, sdkPrimaryKeys);
            if (constraint->IsForeignKey()) names.Kinds = IncludeIn(names.Kinds, sdkForeignKeys);
            if (constraint->IsUniqueKey()) names.Kinds = IncludeIn(names.Kinds, sdkUniqueKeys);
        }
    }
    return names;
}

// The client's text says only what to change; what the changes are made of comes from the server's
// model of the class, so a text cannot bring columns, types or tables of its own into the DDL.
// Every name is checked before the schema object gets any change.
void TakeRequestedChanges(ISchema* ASchema, IDataClass* ADataClass, const QString& AText) {
    // Bound to no class, because it serves only to parse the client's text and is dropped when
    // this function ends.
    const TRef<TSchema> requested = MakeRef<TSchema>(static_cast<IDataClass*>(nullptr));
    requested->LoadFromString(AText);
    const TRequestedNames create = RequestedNames(requested->TablesCreateList(), ADataClass);
    const TRequestedNames alter = RequestedNames(requested->TablesAlterList(), ADataClass);
    const TRequestedNames drop = RequestedNames(requested->TablesDropList(), ADataClass);
    // The result is dropped because a delete takes no names; the call is made for its checks,
    // which throw on a foreign table, column or index.
    RequestedNames(requested->TablesDeleteList(), ADataClass);
    // A text without create entries leaves Kinds at 0, and no create is asked for.
    if (create.Kinds.toInt() != 0) ASchema->Schema_Create(create.Kinds);
    // ID is not in these lists, so an entry that names only ID makes no call, here or for the drop
    // below.
    if (!alter.Fields.empty() || !alter.Indices.empty()) ASchema->Alter(alter.Fields, alter.Indices);
    if (!drop.Fields.empty() || !drop.Indices.empty()) ASchema->Drop(drop.Fields, drop.Indices);
    if (requested->TablesDeleteList()->Count() > 0) ASchema->Delete();
}

} // namespace

void TYRSocketServerConnection::ProcessSchemaRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    if (id != RequestID::DataClassSchemaRead && id != RequestID::DataClassSchemaWrite &&
        id != RequestID::DataClassSchemaDDL)
        return;
    const TParameters& params = *ARequest->GetParams();
    const TRef<IServerSession> session = Session();
    if (id == RequestID::DataClassSchemaWrite) {
        const TRef<ISessionGrantee> grantee = session->Grantee();
        // A session without a grantee is refused just like one that lacks both roles.
        if (!grantee || !(grantee->IsAdministrator() || grantee->IsDeveloper()))
            throw Exception(
                QStringLiteral("Modifying a storage reserved for Administrators and Developers only."));
    }
    IyrServer* server = fServer.load();
    const TRef<IDataClass> dataClass = RequiredClassByName(server, Plain(params, SClass));
    const QString storageName = Text(params, SStorage);
    // A script may be asked for any storage of the server, even one the class does not have;
    // reading and writing need a storage of the class.
    const TRef<IStorage> storage = id == RequestID::DataClassSchemaDDL
                                       ? RequiredStorageByName(server, storageName)
                                       : RequiredClassStorage(dataClass.get(), storageName);
    const TRef<ITransaction> transaction = RequestTransaction(ARequest);
    const TRef<ISchema> schema = transaction->Schema(storage.get(), dataClass.get());
    TParameters& results = *AResponse->GetResults();
    switch (id) {
    case RequestID::DataClassSchemaRead:
        schema->Read();
        results.Add(SData, TVariant(schema->SaveToString()));
        break;
    case RequestID::DataClassSchemaWrite:
        // Text turns a null into the empty text, whereas the DDL request reads the same parameter
        // with Plain, where a null fails.
        TakeRequestedChanges(schema.get(), dataClass.get(), Text(params, SData));
        schema->Write();
        break;
    // Only DataClassSchemaDDL gets here, as the check at the top lets just three ids through. It
    // calls DDL in place of Write, so the gathered changes end in a script.
    default:
        TakeRequestedChanges(schema.get(), dataClass.get(), Plain(params, SData));
        results.Add(SData, TVariant(schema->DDL()));
        break;
    }
}
