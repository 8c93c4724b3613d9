// Who is logged in: one entry per live session of the server's list that has a user and has not
// expired.
#include "server/services/Server.SystemStatisticsService.h"

#include "Common/Common.UserStatistics.h"

// Builds a snapshot under the session list's lock. A server without a session list gives an empty
// result, not null.
TRef<ILoggedUsers> TSystemStatisticsService::GetLoggedUsers() {
    const TRef<TLoggedUsers> list(new TLoggedUsers());
    const TRef<IServerSessions> sessions = Server()->GetSessions();
    if (!sessions) return TRef<ILoggedUsers>(list.get());
    // Held until the method returns, so the count taken once in the loop header still fits the
    // indices passed to Get.
    const TServerSessionsLock lock(*sessions, TServerSessionsLock::Shared);
    for (int32_t i = 0, n = sessions->Count(); i < n; ++i) {
        const TRef<IServerSession> session = sessions->Get(i);
        if (session->Expired()) continue;
        const TRef<ISessionGrantee> grantee = session->Grantee();
        // A session with no grantee yet, or one without a name, has no user to show and is left
        // out.
        if (!grantee || grantee->GetName().isEmpty()) continue;
        ILoggedUserStatistics* entry = list->Add();
        entry->SetSID(session->ID());
        entry->SetID(grantee->GetID());
        entry->SetUserName(grantee->GetName());
        entry->SetLabel(grantee->GetLabel());
        entry->SetComputer(grantee->GetGranteeComputer());
        entry->SetIPAddress(session->GetIPAddress());
        entry->SetApplicationType(grantee->GetGranteeApplicationType());
        entry->SetLastLoginAt(grantee->GetGranteeLastLoginAt());
        entry->SetLastRequestAt(session->GetLastRequestAt());
        // Only the low 32 bits travel.
        entry->SetBytesReceived(static_cast<uint32_t>(session->GetBytesReceived()));
        // The cast wraps at 4 GiB: 5368709120 bytes sent (5 GiB) are reported as 1073741824 (1
        // GiB).
        entry->SetBytesSent(static_cast<uint32_t>(session->GetBytesSent()));
    }
    return TRef<ILoggedUsers>(list.get());
}
