// The base of every domain service: the server object and the session the service works for.
#include "server/storage/Server.Service.h"

#include <atomic>

namespace {

std::atomic<TUTCClock> gClock{nullptr};

} // namespace

TDateTime SessionNowUTC() {
    const TUTCClock clock = gClock.load();
    return clock ? clock() : NowUTC();
}

void SetSessionClock(TUTCClock AClock) {
    gClock.store(AClock);
}

TBaseService::TBaseService(IyrServer* AServer, IServerSession* ASession)
    : fServer(AServer), fSession(ASession  ? TRef<IServerSession>(ASession)
                                 : AServer ? AServer->GetSession()
                                           : nullptr) {}

void RaiseServiceError(const QString& AClass, const QString& AMethod, const QString& AMessage,
                       TErrorSeverity ASeverity) {
    throw EServerError(AClass, AMethod, 0, ASeverity, AMessage);
}
