// Rights on one object of a data class: the caller's effective rights read, and the object's
// access list replaced by a grant or a revoke.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "Communication/Socket.RequestIDs.h"

using namespace RequestValues;

namespace {

} // namespace

// Answers three requests about one object of a data class: reading the session's rights on it, and
// granting or revoking an access list for a grantee. Other request ids return at once, before any
// parameter is read. The class is resolved first and must exist; the session then does the work,
// and only the read writes a result.
void TYRSocketServerConnection::ProcessSecuredObjectRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    if (id != RequestID::RightGrant && id != RequestID::RightRevoke && id != RequestID::RightRead) return;
    const TParameters& params = *ARequest->GetParams();
    const TRef<IServerSession> session = Session();
    const QString className = Required(params, "CLASS").AsString();
    const TRef<IDataClass> dataClass = fServer.load()->GetDataClasses()->GetByName(className);
    if (!dataClass)
        throw EServerError(QStringLiteral("TYRSocketServerConnection"),
                           QStringLiteral("ServerSession.ProcessSecuredObjectRequests"), 0, esError,
                           QStringLiteral("Data class %s does not exist!"), className);
    if (id == RequestID::RightRead) {
        const QString objectID = Required(params, "ID").AsString();
        AResponse->GetResults()->Add(QStringLiteral("RIGHS"),
                                     TVariant(session->RightsOnObjectRead(dataClass.get(), objectID)));
        return;
    }
    // All three are fetched before the first is converted, so an absent ACL is reported even when
    // the ID would not convert.
    const std::vector<TVariant> v = Lookup(params, {"ID", "GRANTEE", "ACL"});
    const QString objectID = v[0].AsString();
    const QString grantee = v[1].AsString();
    // The access list arrives as text and is handed to the session as UTF-8 bytes.
    const QByteArray acl = v[2].AsString().toUtf8();
    if (id == RequestID::RightGrant)
        session->RightsOnObjectGrant(dataClass.get(), objectID, grantee, acl);
    else
        session->RightsOnObjectRevoke(dataClass.get(), objectID, grantee, acl);
}
