// What the session gives scripts' storages and environment object: its in-memory store, the
// server's locks and sessions for an administrator, the server information and the arguments of
// the start app.
#include "Client/model/Client.Session.h"

#include "Client/model/Client.ApplicationInstances.h"

#include "Common/Common.NamedProperties.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Settings.h"
#include "Common/Common.UserStatistics.h"

ISettingsStorage* TSession::GetSessionSettings() {
    if (!fSessionSettingsRef)
        fSessionSettingsRef = TRef<IBaseInterface>(static_cast<ISettingsStorage*>(new TSessionSettings()));
    return dynamic_cast<ISettingsStorage*>(fSessionSettingsRef.get());
}

TRef<IRecordLockInfos> TSession::GetLockedRecords() {
    IGrantee* user = GetLoggedUser();
    if (!user || !user->IsAdministrator()) return {};
    return fServer->GetLockedRecords();
}

TRef<ILoggedUsers> TSession::GetLoggedUsers() {
    IGrantee* user = GetLoggedUser();
    if (!user || !user->IsAdministrator()) return {};
    return fServer->GetLoggedUsers();
}

IApplicationArguments* TSession::GetApplicationArguments() const {
    return dynamic_cast<IApplicationArguments*>(fApplicationArgumentsRef.get());
}

void TSession::SetApplicationArguments(IApplicationArguments* AArguments) {
    fApplicationArgumentsRef = TRef<IBaseInterface>(AArguments);
}
