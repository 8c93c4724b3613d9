// The storage requests of a connection: the storages themselves and the links between data classes
// and storages with the schema each linked class has there.
#include "Server.SocketConnection.h"

#include "Common.Query.Schema.h"
#include "Common.Security.h"
#include "Common.Utils.h"
#include "Server.SocketConnection.Requests.h"
#include "Server.SocketConnection.Support.h"

namespace {

using namespace RequestValues;

namespace ID {
inline constexpr int32_t StorageAdd = 1001;
inline constexpr int32_t StorageEdit = 1002;
inline constexpr int32_t StorageDelete = 1003;
inline constexpr int32_t StorageRead = 1004;
inline constexpr int32_t BackupData = 1006;
inline constexpr int32_t BackupFile = 1007;
inline constexpr int32_t TestData = 1009;
inline constexpr int32_t TestFile = 1010;
inline constexpr int32_t Attach = 1011;
inline constexpr int32_t Create = 1012;
inline constexpr int32_t CreateDDL = 1013;
inline constexpr int32_t AlterDDL = 1014;
inline constexpr int32_t Update = 1015;
inline constexpr int32_t Detach = 1016;
inline constexpr int32_t Alter = 1018;
inline constexpr int32_t Drop = 1020;
inline constexpr int32_t Rebuild = 1022;
inline constexpr int32_t Verify = 1023;
inline constexpr int32_t DocumentSchema = 1024;
inline constexpr int32_t AccessSchema = 1025;
} // namespace ID

const QString SID = QStringLiteral("ID");
const QString SSchema = QStringLiteral("SCHEMA");
const QString SFields = QStringLiteral("FIELDS");
const QString SIndices = QStringLiteral("INDICES");
const QString SActive = QStringLiteral("ACTV");
const QString SVerify = QStringLiteral("VERIFY");
const QString SMessages = QStringLiteral("STATEMSGS");

// The id text: empty for no value and for a value that does not convert.
QString IDText(const TParameters& AParams, const QString& AName) {
    const TVariant value = AParams.Value(AName);
    if (VarIsNullOrEmptyOrClear(value)) return QString();
    try {
        return value.AsString();
    } catch (const std::exception&) {
        return QString();
    }
}

// The 22 fields of a storage row, all mandatory, in the order in which they are read.
struct TStorageRow {
    QString ID, Name, Label, Description, Options, DSName, DSHost, DSUser, DSPassword, DSCharset, DSDriver,
        FSName, FSHost, FSUser, FSPassword, FSDriver;
    TStorageType Type;
    bool ReplicateGrantees = false, Readonly = false, DSUTC = false;
    int32_t DSLicenseCount = 0, FSLicenseCount = 0;

    explicit TStorageRow(const TParameters& AParams) {
        const auto text = [&](const char* AName) { return Plain(AParams, QLatin1String(AName)); };
        const auto boolean = [&](const char* AName) { return Boolean(AParams, QLatin1String(AName)); };
        const auto integer = [&](const char* AName) { return Integer(AParams, QLatin1String(AName)); };
        ID = IDText(AParams, SID);
        Type = TStorageType(text("TYP"));
        Name = text("NAME");
        Label = text("LABEL");
        Description = text("DESCRIPTION");
        ReplicateGrantees = boolean("REPLG");
        Readonly = boolean("READONLY");
        Options = text("OPT");
        DSName = text("DSNAME");
        DSHost = text("DSHOST");
        DSUser = text("DSUSER");
        DSPassword = text("DSPWD");
        DSCharset = text("DSCHARSET");
        DSUTC = boolean("DSUTC");
        DSDriver = text("DSDRIVER");
        DSLicenseCount = integer("DSLICENSE_COUNT");
        FSName = text("FSNAME");
        FSHost = text("FSHOST");
        FSUser = text("FSUSER");
        FSPassword = text("FSPWD");
        FSDriver = text("FSDRIVER");
        FSLicenseCount = integer("FSLICENSE_COUNT");
    }
};

void WriteVerifies(TParameters& AResults, const TRef<ISchemaVerifies>& AVerifies) {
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
    case ID::StorageAdd:
    case ID::StorageEdit: {
        const TStorageRow r(params);
        if (id == ID::StorageAdd)
            session->StorageAdd(r.ID, r.Type, r.Name, r.Label, r.Description, r.ReplicateGrantees, r.Readonly,
                                r.Options, r.DSName, r.DSHost, r.DSUser, r.DSPassword, r.DSCharset, r.DSUTC,
                                r.DSDriver, r.DSLicenseCount, r.FSName, r.FSHost, r.FSUser, r.FSPassword,
                                r.FSDriver, r.FSLicenseCount);
        else
            session->StorageEdit(r.ID, r.Type, r.Name, r.Label, r.Description, r.ReplicateGrantees,
                                 r.Readonly, r.Options, r.DSName, r.DSHost, r.DSUser, r.DSPassword,
                                 r.DSCharset, r.DSUTC, r.DSDriver, r.DSLicenseCount, r.FSName, r.FSHost,
                                 r.FSUser, r.FSPassword, r.FSDriver, r.FSLicenseCount);
        return;
    }
    case ID::StorageDelete:
        session->StorageDelete(IDText(params, SID));
        return;
    case ID::StorageRead: {
        const TRef<IData> table = params.Exists(QStringLiteral("CLS"))
                                      ? session->StoragesRead(IDText(params, QStringLiteral("CLS")))
                                      : session->StoragesRead();
        // The storage service leaves the passwords out for callers who may not manage storages.
        AttachResult(AResponse, table.get());
        return;
    }
    case ID::BackupData:
    case ID::BackupFile:
        IDText(params, SID);
        Plain(params, QStringLiteral("PATH"));
        throw EServerError(QStringLiteral("Storage backups are not supported by this server"));
    case ID::TestData:
    case ID::TestFile: {
        const QString storageID = IDText(params, SID);
        const bool passed = id == ID::TestData ? session->StorageTestDataStorageConnection(storageID)
                                               : session->StorageTestFileStorageConnection(storageID);
        if (!passed)
            throw EServerError(Format(id == ID::TestData ? "The database of storage %s cannot be reached"
                                                         : "The file archive of storage %s cannot be reached",
                                      StorageLabel(server, storageID)));
        return;
    }
    case ID::Attach:
    case ID::Create:
    case ID::CreateDDL:
    case ID::AlterDDL:
    case ID::Update:
    case ID::Detach:
    case ID::Alter:
    case ID::Drop:
    case ID::Rebuild:
    case ID::Verify:
    case ID::DocumentSchema:
    case ID::AccessSchema:
        break;
    default:
        return;
    }

    const TRef<IDataClass> dataClass = RequiredClassByName(server, Plain(params, QStringLiteral("CLS")));
    const TRef<IStorage> storage = RequiredStorageByName(server, Plain(params, QStringLiteral("STORAGE")));
    IDataClass* c = dataClass.get();
    IStorage* s = storage.get();
    TStringDynArray messages;
    switch (id) {
    case ID::Attach: {
        const bool createSchema = Flag(params, QStringLiteral("CREATESCH"), false);
        const bool active = Flag(params, SActive, false);
        const TRef<ISchemaVerifies> verifies =
            session->DataClassStorageAttach(c, s, createSchema, active, &messages);
        WriteVerifies(results, verifies);
        WriteMessages(results, messages);
        break;
    }
    case ID::Create: {
        const TSchemaKinds kinds = TSchemaKinds::fromInt(Integer(params, SSchema) & 0x3F);
        const TRef<ISchemaVerifies> verifies = session->DataClassStorageCreate(c, s, kinds, &messages);
        WriteVerifies(results, verifies);
        WriteMessages(results, messages);
        break;
    }
    case ID::CreateDDL:
    case ID::AlterDDL: {
        const TSchemaKinds kinds = TSchemaKinds::fromInt(Integer(params, SSchema) & 0x3F);
        if (id == ID::CreateDDL)
            results.Add(QStringLiteral("CREATEDDL"),
                        TVariant(session->DataClassStorageCreateDDL(c, s, kinds)));
        else
            results.Add(QStringLiteral("ALTERDDL"), TVariant(session->DataClassStorageAlterDDL(c, s, kinds)));
        break;
    }
    case ID::Update:
        session->DataClassStorageUpdate(c, s, Flag(params, SActive, false));
        break;
    case ID::Detach: {
        const bool deleteSchema = Flag(params, QStringLiteral("DELETESCH"), false);
        const bool state = session->DataClassStorageDetach(c, s, deleteSchema, &messages);
        results.Add(QStringLiteral("STATE"), TVariant(state));
        WriteMessages(results, messages);
        break;
    }
    case ID::Alter:
    case ID::Drop:
    case ID::Rebuild: {
        const TStringDynArray fields = TextArray(params, SFields);
        const TStringDynArray indices = TextArray(params, SIndices);
        const TRef<ISchemaVerifies> verifies =
            id == ID::Alter  ? session->DataClassSchemaAlter(c, s, fields, indices, &messages)
            : id == ID::Drop ? session->DataClassSchemaDrop(c, s, fields, indices, &messages)
                             : session->DataClassSchemaRebuild(c, s, fields, indices, &messages);
        WriteVerifies(results, verifies);
        WriteMessages(results, messages);
        break;
    }
    case ID::Verify:
        WriteVerifies(results, session->DataClassStorageVerify(c, s));
        break;
    case ID::DocumentSchema:
        session->DataClassDocumentSchema(c, s);
        break;
    default:
        session->DataClassAccessSchema(c, s);
        break;
    }
}
