// The scheduler and AI families of the connection: an early look for due jobs, and prompts handed
// to the AI service with their answers fetched later by request id.
#include "Common.Utils.h"
#include "Server.Scheduler.h"
#include "Server.SocketConnection.h"
#include "Socket.RequestIDs.h"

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
    default:
        return;
    }
}
