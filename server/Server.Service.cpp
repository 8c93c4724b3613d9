#include "Server.Service.h"

TBaseService::TBaseService(IyrServer* AServer, IServerSession* ASession)
    : fServer(AServer), fSession(ASession  ? TRef<IServerSession>(ASession)
                                 : AServer ? AServer->GetSession()
                                           : nullptr) {}
