// Client transactions that last over several requests, and the users' saved searches.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

using namespace RequestValues;

namespace {

// Carries out two groups of requests on the connection's session: starting and ending client
// transactions, and keeping saved searches. A started transaction is known to the client only by
// its ID, which a later commit or rollback request brings back and which is looked up among the
// session's transactions. Search requests read their parameters here and leave the work to the
// session; only the two reading requests, and the one for a definition, put something into the
// response.
TSmartPointer<TMemoryStream> StreamParam(const TParameters& AParams, const char* AName) {
    return AParams.Object<TMemoryStream>(QLatin1String(AName));
}

} // namespace

void TYRSocketServerConnection::ProcessTransactionRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TRef<IServerSession> session = Session();
    if (id == RequestID::TransactionStart) {
        const TRef<ITransaction> transaction = session->AcquireTransaction();
        transaction->Start();
        // The client has to send this ID with later requests, since the commit and rollback branch
        // finds the transaction by nothing else.
        AResponse->GetResults()->Add(QStringLiteral("transactionId"), TVariant(transaction->ID()));
        return;
    }
    // Any other request ID returns without touching the response.
    if (id != RequestID::TransactionCommit && id != RequestID::TransactionRollback) return;
    const int64_t tid = ARequest->GetTransactionID();
    const TRef<ITransaction> transaction = session->Transactions()->GetByID(tid);
    // A client that ends a transaction it believes open must hear that its work was not written.
    if (!transaction)
        throw EServerError(QStringLiteral("TYRSocketServerConnection"),
                           QStringLiteral("ServerSession.ProcessTransactionRequests"), 0, esError,
                           QStringLiteral("Transaction %s is not open"), QString::number(tid));
    if (id == RequestID::TransactionCommit)
        transaction->Commit();
    else
        transaction->Rollback();
}

void TYRSocketServerConnection::ProcessSearchRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    const TRef<IServerSession> session = Session();
    switch (id) {
    case RequestID::SearchAdd:
    case RequestID::SearchEdit: {
        const QString searchID = Required(params, "ID").AsString();
        // The smart pointers stay in locals for the whole case, because the session is handed only
        // the raw pointers.
        const TSmartPointer<TParameters> fields = params.Object<TParameters>(QStringLiteral("fields"));
        const TSmartPointer<TMemoryStream> definition = StreamParam(params, "DEFINITION");
        if (id == RequestID::SearchAdd)
            session->SearchAdd(searchID, fields.get(), definition.get());
        else
            session->SearchEdit(searchID, fields.get(), definition.get());
        break;
    }
    case RequestID::SearchDelete:
        session->SearchDelete(V2Str(Required(params, "ID")));
        break;
    case RequestID::SearchRead:
        // The result is a temporary that lives until the end of this statement, so its raw pointer
        // is valid throughout AttachResult.
        AttachResult(AResponse, session->SearchesRead(V2Str(Required(params, "GRANTEE"))).get());
        break;
    case RequestID::SearchDefinition: {
        // The session fills one stream and the compressed form goes into a second one, which is
        // rewound so that it is read from its first byte.
        TMemoryStream definition;
        session->SearchGetDefinition(V2Str(Required(params, "ID")), &definition);
        TMemoryStream packed;
        CompressStream(definition, packed);
        packed.SetPosition(0);
        AResponse->GetResults()->Add(QStringLiteral("DEFINITION"), &packed);
        break;
    }
    case RequestID::SearchDefinitionSet: {
        const QString searchID = V2Str(Required(params, "ID"));
        const TSmartPointer<TMemoryStream> definition = StreamParam(params, "DEFINITION");
        session->SearchSetDefinition(searchID, definition.get());
        break;
    }
    default:
        break;
    }
}
