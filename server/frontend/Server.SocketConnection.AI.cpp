// The scheduler and AI families of the connection: an early look for due jobs, prompts handed to
// the AI service with their answers fetched later by request id, and the tool protocol's methods
// for a client that speaks the socket protocol.
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.GranteeService.h"
#include "server/services/Server.Scheduler.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/frontend/Server.SocketConnection.h"
#include "Communication/Socket.RequestIDs.h"

#include <QRegularExpression>

namespace {

// Request ids are made by the AI service from a GUID; nothing else names an answer.
bool IsAIRequestID(const QString& AText) {
    static const QRegularExpression id(QStringLiteral("^[0-9A-F]{32}$"));
    return id.match(AText).hasMatch();
}

} // namespace

void TYRSocketServerConnection::ProcessSchedulerRequests(IRequest* ARequest, IResponse*) {
    if (ARequest->GetRequestID() == RequestID::SchedulerCheck) Scheduler::ForceCheck();
}

void TYRSocketServerConnection::ProcessAIRequests(IRequest* ARequest, IResponse* AResponse) {
    const TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    switch (ARequest->GetRequestID()) {
    case RequestID::AIAsk:
        results.Add(QStringLiteral("reqid"),
                    TVariant(Session()->AIAsk(V2Str(params.Value(QStringLiteral("input"))))));
        return;
    case RequestID::AIAnswer: {
        const QString requestID = V2Str(params.Value(QStringLiteral("reqid")));
        const bool full = V2Bool(params.Value(QStringLiteral("full")), false);
        if (!IsAIRequestID(requestID)) throw Exception(QStringLiteral("Invalid AI request id"));
        QString output;
        const bool answered = Session()->AIAnswer(requestID, full, output);
        results.Add(QStringLiteral("answered"), TVariant(answered));
        results.Add(QStringLiteral("output"), TVariant(answered ? output : QString()));
        return;
    }
    case RequestID::AIMcp: {
        // What the HTTP endpoint answers, for a named user who holds the AI right.
        const TRef<IServerSession> session = Session();
        const TRef<ISessionGrantee> grantee = session->Grantee();
        if (!grantee || grantee->IsAnonymous())
            throw Exception(QStringLiteral("Model Context Protocol is not available to 'anonymous' user."));
        IyrServer* server = fServer.load();
        const TRef<IDataClasses> classes = server ? server->GetDataClasses() : TRef<IDataClasses>();
        const TRef<IDataClass> grantees =
            classes ? classes->GetByID(QString::fromUtf16(SGranteeClassID)) : TRef<IDataClass>();
        if (!grantees)
            throw EServerError(QStringLiteral("TYRSocketServerConnection"),
                               QStringLiteral("ProcessAIRequests"), 0, esCritical,
                               QStringLiteral("The data class of grantees is not loaded"));
        session->CheckRight(nullptr, grantees.get(), QString::fromUtf16(SClassObjectID), QStringLiteral("ai"),
                            true);
        results.Add(
            QStringLiteral("output"),
            TVariant(session->AIMcpCall(V2Str(params.Value(QStringLiteral("method"))),
                                        V2Str(params.Value(QStringLiteral("params"), TVariant(QString()))))));
        return;
    }
    default:
        return;
    }
}
