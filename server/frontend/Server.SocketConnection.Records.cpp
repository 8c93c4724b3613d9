// The record family of the connection: records of a data class added, changed, deleted, replaced,
// read and locked, their remarks, read marks and finalization. The query requests of the same id
// range are in Server.SocketConnection.Queries.cpp.
#include "server/frontend/Server.SocketConnection.h"

#include "server/frontend/Server.DeadlockRetry.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.RecordValues.h"
#include "server/services/Server.LockService.h"
#include "server/session/Server.Session.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "server/frontend/Server.SocketConnection.Support.h"
#include "Communication/Socket.RequestIDs.h"

using namespace RequestValues;

namespace {

const QString SConnectionClass = QStringLiteral("TYRSocketServerConnection");
const QString SRecordRequests = QStringLiteral("ServerSession.ProcessRecordRequests");

// Fails unless the request names a data class that exists.
void _CheckDataClassExists(const TParameters& AParams, IDataClass* ADataClass) {
    if (!AParams.Exists(QStringLiteral("CLS")))
        throw EServerError(SConnectionClass, SRecordRequests, 0, esError,
                           QStringLiteral("Mandatory parameter %s is missing!"), QStringLiteral("CLS"));
    if (!ADataClass)
        throw EServerError(SConnectionClass, SRecordRequests, 0, esError,
                           QStringLiteral("Data class %s does not exist!"),
                           V2Str(AParams.Value(QStringLiteral("CLS"))));
}

// The class's storage of that name; none for an empty name or one the class does not have.
TRef<IStorage> ClassStorage(IDataClass* ADataClass, const QString& AName) {
    return AName.isEmpty() ? nullptr : ADataClass->GetStorageByName(AName);
}

// The lock list of a lock or unlock request; a request without one cannot say what to lock.
TRef<IRecordLockInfos> LockList(const TParameters& AParams) {
    const TSmartPointer<TRecordLockInfos> list = AParams.Object<TRecordLockInfos>(QStringLiteral("locks"));
    if (!list) throw Exception(Format("Mandatory parameter %s is missing", QStringLiteral("locks")));
    return TRef<IRecordLockInfos>(list.get());
}

template <class T> TRef<T> ObjectParam(const TParameters& AParams, const char* AName) {
    const TSmartPointer<T> object = AParams.Object<T>(QLatin1String(AName));
    return TRef<T>(object.get());
}

// The change-log entry of a change, read in its whole form: the entry's id and label travel with
// its attributes, and an entry without an id gets a new one, as every log row needs its own.
TRef<TLogAttributes> ChangeLogParam(const TParameters& AParams) {
    const QString name = QStringLiteral("changedFields");
    if (!AParams.Exists(name)) return nullptr;
    TRef<TLogAttributes> entry = MakeRef<TLogAttributes>();
    const QString text = V2Str(AParams.Value(name));
    if (!text.isEmpty()) entry->FromString(text);
    if (entry->GetLogID().isEmpty()) entry->SetLogID(NewGuid().toUpper());
    return entry;
}

// The field values of an add or edit; without "fields" the record gets only what the service
// fills itself.
TRef<TParameters> FieldValues(IDataClass* AClass, const TParameters& AParams) {
    return TRef<TParameters>(RecordValues::Read(AClass, AParams, QStringLiteral("fields")).get());
}

// A database error of a record change: the whole text goes to the log here, the caller gets the
// reason without the statement.
[[noreturn]] void RaiseChangeError(IDataClass* AClass, const QString& ARecordID, const EServerError& AError) {
    const QString text = RecordValues::ChangeErrorText(AClass, ARecordID, AError);
    // A lost deadlock goes on as it is: the request is run again on it.
    if (text == RequestErrorText(AError) || DeadlockRetry::IsDeadlock(AError)) throw;
    Log()->LogError(QStringLiteral("Record change refused by the database"), RequestErrorText(AError));
    throw EServerError(SConnectionClass, SRecordRequests, 0, esError, text);
}

} // namespace

TRef<ITransaction> TYRSocketServerConnection::RequestTransaction(IRequest* ARequest) {
    const TRef<IServerSession> session = Session();
    if (TRef<ITransaction> open = session->Transactions()->GetByID(ARequest->GetTransactionID())) return open;
    return session->AcquireTransaction();
}

void TYRSocketServerConnection::AttachResult(IResponse* AResponse, IData* ATable) {
    AttachTable(AResponse, ATable, DataSerializationFormat(), !GetIsHTTP());
}

void TYRSocketServerConnection::ProcessRecordRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    if (id >= 131 && id <= 138) {
        ProcessQueryRequests(ARequest, AResponse);
        return;
    }
    const TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    const TRef<IServerSession> session = Session();
    IyrServer* server = fServer.load();
    TRef<IDataClass> dataClass;
    if (params.Exists(QStringLiteral("CLS")))
        dataClass = server->GetDataClasses()->GetByName(params.Value(QStringLiteral("CLS")).AsString());
    IDataClass* cls = dataClass.get();
    const auto checkClass = [&] { _CheckDataClassExists(params, cls); };
    const auto writeLocks = [&](const TRef<IRecordLockInfos>& ALocks) {
        if (ALocks && ALocks->Count() > 0) results.Add(QStringLiteral("locks"), TVariant(ALocks->ToString()));
    };

    switch (id) {
    case RequestID::RecordAdd: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const QString recordID = Required(params, "ID").AsString();
        // A record made of nothing but the system columns is never what a caller meant.
        Required(params, "fields");
        const TRef<TParameters> fields = FieldValues(cls, params);
        RecordValues::Check(cls, *fields);
        const TRef<TLogAttributes> changes = ChangeLogParam(params);
        try {
            session->RecordAdd(transaction.get(), cls, recordID, fields.get(), changes.get());
        } catch (const EServerError& e) {
            RaiseChangeError(cls, recordID, e);
        }
        break;
    }
    case RequestID::RecordEdit: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const TVariant recordID = Required(params, "ID");
        const TRef<TParameters> fields = FieldValues(cls, params);
        RecordValues::Check(cls, *fields);
        const bool unlock = BooleanOr(params, "unlock", true);
        const QString idText = recordID.AsString();
        const TRef<TLogAttributes> changes = ChangeLogParam(params);
        try {
            session->RecordEdit(transaction.get(), cls, idText, fields.get(), unlock, changes.get());
        } catch (const EServerError& e) {
            RaiseChangeError(cls, idText, e);
        }
        break;
    }
    case RequestID::RecordRead: {
        checkClass();
        const TRef<IStorage> storage = ClassStorage(cls, TextOr(params, "storage"));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const bool archive = Flag(params, QStringLiteral("includeArchive"), false);
        const TRef<TCondition> condition = ObjectParam<TCondition>(params, "condition");
        const TRef<TSorting> sort = ObjectParam<TSorting>(params, "sort");
        const int32_t most = IntegerOr(params, QStringLiteral("maxRecordsCount"), 0);
        const bool security = BooleanOr(params, "security", true);
        const std::unique_ptr<THTTPTableWriter> writer =
            THTTPTableWriter::For(ARequest, AResponse, DataSerializationFormat());
        // Certificate rows are limited by owner after the read, so they are never streamed.
        const TRowSinkScope offer(TServerSession::IsCertificateClass(cls) ? nullptr : writer.get());
        const TDataArray tables = session->RecordsRead(transaction.get(), cls, storage.get(), archive,
                                                       condition.get(), sort.get(), most, security);
        // Rows that went to the answer as they came leave only its end to write.
        if (writer && writer->Begun())
            writer->Finish();
        else
            for (const TRef<IData>& table : tables)
                if (table) AttachResult(AResponse, table.get());
        break;
    }
    case RequestID::RecordDelete: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const QString recordID = V2Str(Required(params, "ID"));
        const bool unlock = BooleanOr(params, "unlock", true);
        const TRef<TLogAttributes> changes = ChangeLogParam(params);
        session->RecordDelete(transaction.get(), cls, recordID, unlock, changes.get());
        break;
    }
    case RequestID::RemarkAdd: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const std::vector<TVariant> v = Lookup(params, {"ID", "DAT", "NOTE"});
        session->RemarkAdd(transaction.get(), cls, V2Str(v[0]), v[1].AsDouble(), v[2].AsString());
        break;
    }
    case RequestID::RemarkDelete: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const std::vector<TVariant> v = Lookup(params, {"ID", "DAT"});
        session->RemarkDelete(transaction.get(), cls, V2Str(v[0]), v[1].AsDouble());
        break;
    }
    case RequestID::RemarksRead: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const TRef<IStorage> storage = ClassStorage(cls, TextOr(params, "storage"));
        const QString recordID = V2Str(Required(params, "ID"));
        AttachResult(AResponse, session->RemarksRead(transaction.get(), cls, storage.get(), recordID).get());
        break;
    }
    case RequestID::RecordReplace: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const std::vector<TVariant> v = Lookup(params, {"ID", "NEW_ID", "takeoverDetails"});
        session->RecordReplace(transaction.get(), cls, V2Str(v[0]), V2Str(v[1]), v[2].AsBoolean());
        break;
    }
    case RequestID::RecordMarkRead: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const QString recordID = V2Str(Required(params, "ID"));
        session->RecordMarkAsRead(transaction.get(), cls, recordID, DateOr(params, "ACSDAT", 0));
        break;
    }
    case RequestID::RecordLock: {
        // A worker node's request for one of its sessions: the locks of every node are kept here.
        if (params.Exists(QLatin1String(NodeLocks::SOperation))) {
            NodeLocks::Answer(server, session.get(), params, results);
        } else {
            TRef<IRecordLockInfos> locks = LockList(params);
            results.Add(QStringLiteral("locked"), TVariant(session->RecordsLock(locks)));
            writeLocks(locks);
        }
        break;
    }
    case RequestID::RecordUnlock: {
        TRef<IRecordLockInfos> locks = LockList(params);
        const bool force = BooleanOr(params, "force", false);
        results.Add(QStringLiteral("unlocked"), TVariant(session->RecordsUnlock(force, locks)));
        writeLocks(locks);
        break;
    }
    case RequestID::RecordFinalize: {
        checkClass();
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        session->RecordFinalize(transaction.get(), cls, V2Str(Required(params, "ID")));
        break;
    }
    case RequestID::RecordGet: {
        TRef<IData> table;
        if (params.Exists(QStringLiteral("CLS"))) {
            checkClass();
            const TRef<ITransaction> transaction = RequestTransaction(ARequest);
            if (params.Exists(QStringLiteral("storage"))) {
                const TRef<IStorage> storage = ClassStorage(cls, V2Str(Required(params, "storage")));
                table =
                    session->RecordRead(transaction.get(), cls, storage.get(), V2Str(Required(params, "ID")));
            } else {
                const bool archive = Flag(params, QStringLiteral("includeArchive"), false);
                table = session->RecordRead(transaction.get(), cls, archive, V2Str(Required(params, "ID")));
            }
        } else {
            const TRef<ITransaction> transaction = RequestTransaction(ARequest);
            const QString name = V2Str(Required(params, "storage"));
            const TRef<IStorage> storage = server->GetStorages()->GetByName(name);
            // Without a class there is nothing else to read from.
            if (!storage)
                throw EServerError(SConnectionClass, SRecordRequests, 0, esError,
                                   QStringLiteral("Storage %s does not exist!"), name);
            table = session->RecordRead(transaction.get(), storage.get(), V2Str(Required(params, "ID")));
        }
        AttachResult(AResponse, table.get());
        break;
    }
    default:
        break;
    }
}
