// The AI requests of a session.
#include "server/session/Server.Session.h"

#include "server/services/Server.AIService.h"
#include "server/services/Server.GranteeService.h"
#include "server/services/Server.SecurityManagement.h"

QString TServerSession::AIAsk(const QString& APrompt) {
    // The right is checked before the service gets the prompt; the result is not looked at, so a
    // refusal stops the request only by raising.
    CheckRight(nullptr, QString::fromUtf16(SGranteeClassID), QString::fromUtf16(SClassObjectID),
               QStringLiteral("ai"), true);
    return fServiceCreator->AIService()->Ask(APrompt);
}

bool TServerSession::AIAnswer(const QString& ARequestID, bool AFull, QString& AOutput) {
    // Emptied first, so a caller that reuses its string does not take earlier text for this
    // answer.
    AOutput.clear();
    return fServiceCreator->AIService()->Answer(ARequestID, AFull, AOutput);
}

QString TServerSession::AIMcpCall(const QString& AMethod, const QString& AParams) {
    return fServiceCreator->MCPService()->ProcessMethod(AMethod, AParams);
}
