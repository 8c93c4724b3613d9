#include "Server.Service.h"

TBaseService::TBaseService(IyrServer* AServer, IServerSession* ASession)
    : fServer(AServer), fSession(ASession  ? TRef<IServerSession>(ASession)
                                 : AServer ? AServer->GetSession()
                                           : nullptr) {}

void RaiseServiceError(const QString& AClass, const QString& AMethod, const QString& AMessage,
                       TErrorSeverity ASeverity) {
    throw EServerError(AClass, AMethod, 0, ASeverity, AMessage);
}
