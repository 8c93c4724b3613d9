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

// One record request as its handlers see it: its parameters and results, the session, the server
// and the data class it names (none without "CLS" or for a class that does not exist).
struct TYRSocketServerConnection::TRecordCall {
    TYRSocketServerConnection& Connection;
    IRequest* Request;
    IResponse* Response;
    const TParameters& Params;
    TParameters& Results;
    TRef<IServerSession> Session;
    IyrServer* Server;
    IDataClass* Class;

    void CheckClass() const { _CheckDataClassExists(Params, Class); }
    TRef<ITransaction> Transaction() const { return Connection.RequestTransaction(Request); }
    void Attach(IData* ATable) const { Connection.AttachResult(Response, ATable); }
    void WriteLocks(const TRef<IRecordLockInfos>& ALocks) const {
        if (ALocks && ALocks->Count() > 0) Results.Add(QStringLiteral("locks"), TVariant(ALocks->ToString()));
    }

    void Add();
    void Edit();
    void Read();
    void Delete();
    void AddRemark();
    void DeleteRemark();
    void ReadRemarks();
    void Replace();
    void MarkRead();
    void Lock();
    void Unlock();
    void Finalize();
    void Get();
};

void TYRSocketServerConnection::TRecordCall::Add() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const QString recordID = Required(Params, "ID").AsString();
    // A record made of nothing but the system columns is never what a caller meant.
    Required(Params, "fields");
    const TRef<TParameters> fields = FieldValues(Class, Params);
    RecordValues::Check(Class, *fields);
    const TRef<TLogAttributes> changes = ChangeLogParam(Params);
    try {
        Session->RecordAdd(transaction.get(), Class, recordID, fields.get(), changes.get());
    } catch (const EServerError& e) {
        RaiseChangeError(Class, recordID, e);
    }
}

void TYRSocketServerConnection::TRecordCall::Edit() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const TVariant recordID = Required(Params, "ID");
    const TRef<TParameters> fields = FieldValues(Class, Params);
    RecordValues::Check(Class, *fields);
    const bool unlock = BooleanOr(Params, "unlock", true);
    const QString idText = recordID.AsString();
    const TRef<TLogAttributes> changes = ChangeLogParam(Params);
    try {
        Session->RecordEdit(transaction.get(), Class, idText, fields.get(), unlock, changes.get());
    } catch (const EServerError& e) {
        RaiseChangeError(Class, idText, e);
    }
}

void TYRSocketServerConnection::TRecordCall::Read() {
    CheckClass();
    const TRef<IStorage> storage = ClassStorage(Class, TextOr(Params, "storage"));
    const TRef<ITransaction> transaction = Transaction();
    const bool archive = Flag(Params, QStringLiteral("includeArchive"), false);
    const TRef<TCondition> condition = ObjectParam<TCondition>(Params, "condition");
    const TRef<TSorting> sort = ObjectParam<TSorting>(Params, "sort");
    const int32_t most = IntegerOr(Params, QStringLiteral("maxRecordsCount"), 0);
    const bool security = BooleanOr(Params, "security", true);
    const std::unique_ptr<TTableAnswerWriter> writer =
        TTableAnswerWriter::For(Request, Response, Connection.DataSerializationFormat(), !Connection.GetIsHTTP());
    // Certificate rows are limited by owner after the read, so they are never streamed.
    const TRowSinkScope offer(TServerSession::IsCertificateClass(Class) ? nullptr : writer.get());
    const TDataArray tables = Session->RecordsRead(transaction.get(), Class, storage.get(), archive,
                                                   condition.get(), sort.get(), most, security);
    // Rows that went to the answer as they came leave only its end to write.
    if (writer && writer->Begun())
        writer->Finish();
    else
        for (const TRef<IData>& table : tables)
            if (table) Attach(table.get());
}

void TYRSocketServerConnection::TRecordCall::Delete() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const QString recordID = V2Str(Required(Params, "ID"));
    const bool unlock = BooleanOr(Params, "unlock", true);
    const TRef<TLogAttributes> changes = ChangeLogParam(Params);
    Session->RecordDelete(transaction.get(), Class, recordID, unlock, changes.get());
}

void TYRSocketServerConnection::TRecordCall::AddRemark() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const std::vector<TVariant> v = Lookup(Params, {"ID", "DAT", "NOTE"});
    Session->RemarkAdd(transaction.get(), Class, V2Str(v[0]), v[1].AsDouble(), v[2].AsString());
}

void TYRSocketServerConnection::TRecordCall::DeleteRemark() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const std::vector<TVariant> v = Lookup(Params, {"ID", "DAT"});
    Session->RemarkDelete(transaction.get(), Class, V2Str(v[0]), v[1].AsDouble());
}

void TYRSocketServerConnection::TRecordCall::ReadRemarks() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const TRef<IStorage> storage = ClassStorage(Class, TextOr(Params, "storage"));
    const QString recordID = V2Str(Required(Params, "ID"));
    Attach(Session->RemarksRead(transaction.get(), Class, storage.get(), recordID).get());
}

void TYRSocketServerConnection::TRecordCall::Replace() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const std::vector<TVariant> v = Lookup(Params, {"ID", "NEW_ID", "takeoverDetails"});
    Session->RecordReplace(transaction.get(), Class, V2Str(v[0]), V2Str(v[1]), v[2].AsBoolean());
}

void TYRSocketServerConnection::TRecordCall::MarkRead() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    const QString recordID = V2Str(Required(Params, "ID"));
    Session->RecordMarkAsRead(transaction.get(), Class, recordID, DateOr(Params, "ACSDAT", 0));
}

void TYRSocketServerConnection::TRecordCall::Lock() {
    // A worker node's request for one of its sessions: the locks of every node are kept here.
    if (Params.Exists(QLatin1String(NodeLocks::SOperation))) {
        NodeLocks::Answer(Server, Session.get(), Params, Results);
    } else {
        TRef<IRecordLockInfos> locks = LockList(Params);
        Results.Add(QStringLiteral("locked"), TVariant(Session->RecordsLock(locks)));
        WriteLocks(locks);
    }
}

void TYRSocketServerConnection::TRecordCall::Unlock() {
    TRef<IRecordLockInfos> locks = LockList(Params);
    const bool force = BooleanOr(Params, "force", false);
    Results.Add(QStringLiteral("unlocked"), TVariant(Session->RecordsUnlock(force, locks)));
    WriteLocks(locks);
}

void TYRSocketServerConnection::TRecordCall::Finalize() {
    CheckClass();
    const TRef<ITransaction> transaction = Transaction();
    Session->RecordFinalize(transaction.get(), Class, V2Str(Required(Params, "ID")));
}

void TYRSocketServerConnection::TRecordCall::Get() {
    TRef<IData> table;
    if (Params.Exists(QStringLiteral("CLS"))) {
        CheckClass();
        const TRef<ITransaction> transaction = Transaction();
        if (Params.Exists(QStringLiteral("storage"))) {
            const TRef<IStorage> storage = ClassStorage(Class, V2Str(Required(Params, "storage")));
            table =
                Session->RecordRead(transaction.get(), Class, storage.get(), V2Str(Required(Params, "ID")));
        } else {
            const bool archive = Flag(Params, QStringLiteral("includeArchive"), false);
            table = Session->RecordRead(transaction.get(), Class, archive, V2Str(Required(Params, "ID")));
        }
    } else {
        const TRef<ITransaction> transaction = Transaction();
        const QString name = V2Str(Required(Params, "storage"));
        const TRef<IStorage> storage = Server->GetStorages()->GetByName(name);
        // Without a class there is nothing else to read from.
        if (!storage)
            throw EServerError(SConnectionClass, SRecordRequests, 0, esError,
                               QStringLiteral("Storage %s does not exist!"), name);
        table = Session->RecordRead(transaction.get(), storage.get(), V2Str(Required(Params, "ID")));
    }
    Attach(table.get());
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
    TRecordCall call{*this, ARequest, AResponse, params, results, session, server, dataClass.get()};

    switch (id) {
    case RequestID::RecordAdd:
        return call.Add();
    case RequestID::RecordEdit:
        return call.Edit();
    case RequestID::RecordRead:
        return call.Read();
    case RequestID::RecordDelete:
        return call.Delete();
    case RequestID::RemarkAdd:
        return call.AddRemark();
    case RequestID::RemarkDelete:
        return call.DeleteRemark();
    case RequestID::RemarksRead:
        return call.ReadRemarks();
    case RequestID::RecordReplace:
        return call.Replace();
    case RequestID::RecordMarkRead:
        return call.MarkRead();
    case RequestID::RecordLock:
        return call.Lock();
    case RequestID::RecordUnlock:
        return call.Unlock();
    case RequestID::RecordFinalize:
        return call.Finalize();
    case RequestID::RecordGet:
        return call.Get();
    default:
        break;
    }
}
