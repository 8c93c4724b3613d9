// The storage requests of a connection: the storages themselves and the links between data classes
// and storages with the schema each linked class has there.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Query.Schema.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "server/frontend/Server.SocketConnection.Support.h"
#include "Communication/Socket.RequestIDs.h"

namespace {

using namespace RequestValues;

// Handles storages and their links to data classes in two stages. The first switch serves the
// requests on storages themselves and returns from there. The link requests only break out of it;
// the class and the storage are then resolved by name, and a second switch calls the session.
// Parameters are converted here, the session does the work, and what it returns is written as
// named results or attached data. Several link steps also fill a list of messages that goes back
// beside the verification.
const QString SSchema = QStringLiteral("SCHEMA");
const QString SFields = QStringLiteral("FIELDS");
const QString SIndices = QStringLiteral("INDICES");
const QString SActive = QStringLiteral("ACTV");
const QString SVerify = QStringLiteral("VERIFY");
const QString SMessages = QStringLiteral("STATEMSGS");

// The storage row of an add or edit: all 22 fields mandatory, read in this order.
TStorageRow StorageRowOf(const TParameters& AParams) {
    // These readers have no default, so a field that is absent or does not convert throws, and no
    // half-filled row reaches the session.
    const auto text = [&](const char* AName) { return Plain(AParams, QLatin1String(AName)); };
    const auto boolean = [&](const char* AName) { return Boolean(AParams, QLatin1String(AName)); };
    const auto integer = [&](const char* AName) { return Integer(AParams, QLatin1String(AName)); };
    TStorageRow row;
    // The one field read leniently: a present but null ID gives an empty id instead of an error.
    row.ID = IDText(AParams, SID);
    row.Type = TStorageType(text("TYP"));
    row.Name = text("NAME");
    row.Label = text("LABEL");
    row.Description = text("DESCRIPTION");
    row.ReplicateGrantees = boolean("REPLG");
    row.Readonly = boolean("READONLY");
    row.Options = text("OPT");
    row.DSName = text("DSNAME");
    row.DSHost = text("DSHOST");
    row.DSUser = text("DSUSER");
    row.DSPassword = text("DSPWD");
    row.DSCharset = text("DSCHARSET");
    row.DSUTC = boolean("DSUTC");
    row.DSDriver = text("DSDRIVER");
    row.DSLicenseCount = integer("DSLICENSE_COUNT");
    row.FSName = text("FSNAME");
    row.FSHost = text("FSHOST");
    row.FSUser = text("FSUSER");
    row.FSPassword = text("FSPWD");
    row.FSDriver = text("FSDRIVER");
    row.FSLicenseCount = integer("FSLICENSE_COUNT");
    return row;
}

void WriteVerifies(TParameters& AResults, const TRef<ISchemaVerifies>& AVerifies) {
    // Null verifications add no VERIFY result at all. WriteMessages differs: it adds its result
    // even for an empty list.
    if (AVerifies) AResults.Add(SVerify, TVariant(AVerifies->SaveToString()));
}

void WriteMessages(TParameters& AResults, const TStringDynArray& AMessages) {
    AResults.Add(SMessages,
                 TVarUtils::StringArrayToVariantArray(QStringList(AMessages.begin(), AMessages.end())));
}

// The name of the storage with that id for a message, the id itself when none has it.
QString StorageLabel(IyrServer* AServer, const QString& AID) {
    const TRef<IServerStorages> storages = AServer->GetStorages();
    const TRef<IStorage> storage = storages ? storages->GetByID(AID) : nullptr;
    return storage ? storage->GetName() : AID;
}

} // namespace

void TYRSocketServerConnection::ProcessStorageRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    const TRef<IServerSession> session = Session();
    IyrServer* server = fServer.load();
    switch (id) {
    case RequestID::StorageAdd:
    case RequestID::StorageEdit: {
        const TStorageRow row = StorageRowOf(params);
        if (id == RequestID::StorageAdd)
            session->StorageAdd(row);
        else
            session->StorageEdit(row);
        return;
    }
    case RequestID::StorageDelete:
        session->StorageDelete(IDText(params, SID));
        return;
    case RequestID::StorageRead: {
        // A CLS that is present but null still takes the first form, with an empty id.
        const TRef<IData> table = params.Exists(QStringLiteral("CLS"))
                                      ? session->StoragesRead(IDText(params, QStringLiteral("CLS")))
                                      : session->StoragesRead();
        // The storage service leaves the passwords out for callers who may not manage storages.
        AttachResult(AResponse, table.get());
        return;
    }
    case RequestID::StorageBackupDB:
    case RequestID::StorageBackupFile: {
        const QString storageID = IDText(params, SID);
        const QString path = Plain(params, QStringLiteral("PATH"));
        // The session checks the right first; a backup it did not make is no success.
        const bool made = id == RequestID::StorageBackupDB ? session->StorageBackupDataStorage(storageID, path)
                                                           : session->StorageBackupFileStorage(storageID, path);
        if (!made)
            throw EServerError(QStringLiteral("Storage backups are not supported by this server"));
        return;
    }
    case RequestID::StorageTestDB:
    case RequestID::StorageTestFile: {
        const QString storageID = IDText(params, SID);
        const bool passed = id == RequestID::StorageTestDB
                                ? session->StorageTestDataStorageConnection(storageID)
                                : session->StorageTestFileStorageConnection(storageID);
        // A false result becomes an error that names the storage; the label is looked up only in
        // that case.
        if (!passed)
            throw EServerError(Format(id == RequestID::StorageTestDB
                                          ? "The database of storage %s cannot be reached"
                                          : "The file archive of storage %s cannot be reached",
                                      StorageLabel(server, storageID)));
        return;
    }
    // These need both a class and a storage, so they leave the switch and go on to the lookups
    // below. A new link request has to be listed in both switches: left out here, it ends at the
    // default with no answer; left out below, it would run as ClassStorageAccessSchema.
    case RequestID::ClassStorageAttach:
    case RequestID::ClassStorageCreate:
    case RequestID::ClassStorageCreateDDL:
    case RequestID::ClassStorageAlterDDL:
    case RequestID::ClassStorageUpdate:
    case RequestID::ClassStorageDetach:
    case RequestID::ClassStorageAlter:
    case RequestID::ClassStorageDrop:
    case RequestID::ClassStorageRebuild:
    case RequestID::ClassStorageVerify:
    case RequestID::ClassStorageDocumentSchema:
    case RequestID::ClassStorageAccessSchema:
        break;
    default:
        return;
    }

    // CLS holds the name of a class here, whereas StorageRead takes the same parameter as an id.
    const TRef<IDataClass> dataClass = RequiredClassByName(server, Plain(params, QStringLiteral("CLS")));
    const TRef<IStorage> storage = RequiredStorageByName(server, Plain(params, QStringLiteral("STORAGE")));
    // Plain pointers for the calls below; dataClass and storage stay in scope until the method
    // returns and must outlive them.
    IDataClass* c = dataClass.get();
    IStorage* s = storage.get();
    // Shared by the branches below, of which only one runs for a request; the session gets its
    // address to add messages.
    TStringDynArray messages;
    switch (id) {
    case RequestID::ClassStorageAttach: {
        // An absent flag counts as false: leaving out CREATESCH asks for no schema, and leaving
        // out ACTV for a link that is not active.
        const bool createSchema = Flag(params, QStringLiteral("CREATESCH"), false);
        const bool active = Flag(params, SActive, false);
        const TRef<ISchemaVerifies> verifies =
            session->DataClassStorageAttach(c, s, createSchema, active, &messages);
        WriteVerifies(results, verifies);
        WriteMessages(results, messages);
        break;
    }
    case RequestID::ClassStorageCreate: {
        // The number comes from the client, so the mask keeps its lowest six bits and drops the
        // rest: 7 stays 7, 64 becomes 0 and 65 becomes 1.
        const TSchemaKinds kinds = TSchemaKinds::fromInt(Integer(params, SSchema) & 0x3F);
        const TRef<ISchemaVerifies> verifies = session->DataClassStorageCreate(c, s, kinds, &messages);
        WriteVerifies(results, verifies);
        WriteMessages(results, messages);
        break;
    }
    case RequestID::ClassStorageCreateDDL:
    case RequestID::ClassStorageAlterDDL: {
        // Masked as for ClassStorageCreate, but these two answer with a script alone, without
        // verification or messages.
        const TSchemaKinds kinds = TSchemaKinds::fromInt(Integer(params, SSchema) & 0x3F);
        if (id == RequestID::ClassStorageCreateDDL)
            results.Add(QStringLiteral("CREATEDDL"),
                        TVariant(session->DataClassStorageCreateDDL(c, s, kinds)));
        else
            results.Add(QStringLiteral("ALTERDDL"), TVariant(session->DataClassStorageAlterDDL(c, s, kinds)));
        break;
    }
    case RequestID::ClassStorageUpdate:
        // An update without ACTV passes false, so a client that wants the link active has to say
        // so each time.
        session->DataClassStorageUpdate(c, s, Flag(params, SActive, false));
        break;
    case RequestID::ClassStorageDetach: {
        const bool deleteSchema = Flag(params, QStringLiteral("DELETESCH"), false);
        // A false state is sent back as a result together with the messages; it does not become an
        // error here, unlike a failed backup or connection test.
        const bool state = session->DataClassStorageDetach(c, s, deleteSchema, &messages);
        results.Add(QStringLiteral("STATE"), TVariant(state));
        WriteMessages(results, messages);
        break;
    }
    case RequestID::ClassStorageAlter:
    case RequestID::ClassStorageDrop:
    case RequestID::ClassStorageRebuild: {
        // Both lists must be sent as arrays, even when only one of them holds names; one that is
        // absent or a single text fails before the session is called.
        const TStringDynArray fields = TextArray(params, SFields);
        const TStringDynArray indices = TextArray(params, SIndices);
        // The three steps take the same arguments and differ only in the method called. The last
        // arm is the rebuild, as the case labels admit no fourth id.
        const TRef<ISchemaVerifies> verifies =
            id == RequestID::ClassStorageAlter
                ? session->DataClassSchemaAlter(c, s, fields, indices, &messages)
            : id == RequestID::ClassStorageDrop
                ? session->DataClassSchemaDrop(c, s, fields, indices, &messages)
                : session->DataClassSchemaRebuild(c, s, fields, indices, &messages);
        WriteVerifies(results, verifies);
        WriteMessages(results, messages);
        break;
    }
    case RequestID::ClassStorageVerify:
        // The verification collects no messages, so STATEMSGS is not written; with a null result
        // the response gets nothing from this branch.
        WriteVerifies(results, session->DataClassStorageVerify(c, s));
        break;
    case RequestID::ClassStorageDocumentSchema:
        session->DataClassDocumentSchema(c, s);
        break;
    // Only ClassStorageAccessSchema is left for this branch, since the first switch returned for
    // each id it does not list.
    default:
        session->DataClassAccessSchema(c, s);
        break;
    }
}
