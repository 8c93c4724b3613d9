// Server messages between sessions and between the nodes of one system.
#include "server/object/Server.MessagePropagator.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "server/object/Server.Node.h"
#include "server/storage/Server.Service.h"
#include "Communication/Socket.ClientConnection.h"
#include "Communication/Socket.RequestIDs.h"

#include <QThreadPool>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// Delivers a server message to the matching sessions of this process and hands it on to the other
// nodes. ProcessServerMessage decides the route: a node with a main server configured sends an
// unpropagated message there and stops, otherwise the message goes to local sessions and then, on
// a pool thread, to the load-balancing hosts. Each hop uses a short-lived propagator object whose
// PropagateMessage opens a connection, posts one request and closes it. A process-wide counter of
// running forwarding tasks lets WaitForForwarding block until they are done.
const QString SPropagatorClass = QStringLiteral("TServerMessagePropagator");

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The filters combine with "and"; a session ID of -1 or an empty name switches its filter off.
// With caller 7, ID -1, grantee "Sales" and no computer, session 7 is refused and session 9 passes
// if its grantee is "sales" or a member of that group. AHasCaller is separate because the caller
// ID falls back to 0 when there is no caller.
bool IsTarget(IServerSession* ASession, int64_t ACallerID, bool AHasCaller, int64_t ASessionID,
              const QString& AGranteeName, const QString& AComputer) {
    const int64_t id = ASession->ID();
    if (AHasCaller && id == ACallerID) return false;
    if (ASessionID != -1 && id != ASessionID) return false;
    const TRef<ISessionGrantee> grantee = ASession->Grantee();
    if (!AGranteeName.isEmpty() &&
        !(grantee && (SameName(grantee->GetName(), AGranteeName) || grantee->IsMemberOf(AGranteeName))))
        return false;
    // The computer may match either the grantee's computer name or the session's IP address, so a
    // session without a grantee can still be reached by address.
    if (!AComputer.isEmpty() && !(grantee && SameName(grantee->GetGranteeComputer(), AComputer)) &&
        !SameName(ASession->GetIPAddress(), AComputer))
        return false;
    return true;
}

// The forwarding tasks still running.
std::mutex gForwardingLock;
std::condition_variable gForwardingDone;
// Guarded by gForwardingLock and shared by all servers in the process.
int gForwarding = 0;

void RequireMessage(IServerMessage* AMessage, const char* AMethod) {
    if (!AMessage)
        RaiseServiceError(SPropagatorClass, QLatin1String(AMethod), QStringLiteral("No message to send"));
}

void LogPropagationError(const std::exception& AError, const char* ADescription) {
    Log()->LogError(RequestErrorText(AError), QString::fromLatin1(ADescription));
}

} // namespace

TServerMessagePropagator::TServerMessagePropagator(IyrServer* AServer, const QString& AHost)
    : fServer(AServer), fHost(AHost) {}

TServerMessagePropagator::~TServerMessagePropagator() {
    Disconnect();
}

void TServerMessagePropagator::Connect() {
    fSocketConnection = NodeConnection::Open(fServer.get(), fHost);
}

void TServerMessagePropagator::Disconnect() {
    // Makes repeated calls harmless: after PropagateMessage has closed the connection, the
    // destructor comes here again.
    if (!fSocketConnection) return;
    fSocketConnection->Disconnect();
    fSocketConnection.reset();
}

void TServerMessagePropagator::PropagateMessage(int64_t ASessionID, const QString& AGranteeName,
                                                const QString& AComputer, IServerMessage* AMessage,
                                                bool APropagated) {
    // Set up before Connect so that the connection is closed on every way out, including an
    // exception from the request.
    const TScopeGuard close([this] { Disconnect(); });
    RequireMessage(AMessage, "PropagateMessage");
    Connect();
    const TRef<TParameters> params(new TParameters());
    params->Add(QStringLiteral("session"), TVariant(ASessionID), false);
    params->Add(QStringLiteral("user"), TVariant(AGranteeName), false);
    params->Add(QStringLiteral("host"), TVariant(AComputer), false);
    params->Add(QStringLiteral("message"), TVariant(AMessage->ToString()), false);
    params->Add(QStringLiteral("propagated"), TVariant(APropagated), false);
    fSocketConnection->PostRequest(RequestID::Message, params.get(), nullptr, nullptr, false, 0, true);
}

void TServerMessagePropagator::ProcessServerMessage(IyrServer* AServer, IServerSession* ACaller,
                                                    int64_t ASessionID, const QString& AGranteeName,
                                                    const QString& AComputer, IServerMessage* AMessage,
                                                    bool APropagated) {
    RequireMessage(AMessage, "ProcessServerMessage");
    const bool endsSession = AMessage->Type() == ServerMessageSessionEnded;
    // These two types need the node right even when they come straight from a session; other types
    // need it only when marked as propagated.
    const bool serversOwn = endsSession || AMessage->Type() == ServerMessageAppsChanged;
    if ((serversOwn || APropagated) && !NodeConnection::MayActForNodes(AServer, ACaller))
        throw EServerError(SPropagatorClass, QStringLiteral("ProcessServerMessage"), 0, esError,
                           QStringLiteral("Only an administrator may end sessions or pass on messages of "
                                          "other servers"));

    IyrServerConfiguration* configuration = AServer->GetConfiguration();
    const QString mainNode = configuration ? configuration->LicenseServer() : QString();
    // The message goes out with the propagated flag set, so a node that receives it skips this
    // branch and delivers it instead of sending it to the main node again. A failed send is logged
    // and not raised to the caller.
    if (!APropagated && !mainNode.isEmpty()) {
        // A worker node: the main node delivers the message, here too.
        try {
            TServerMessagePropagator propagator(AServer, mainNode);
            propagator.PropagateMessage(ASessionID, AGranteeName, AComputer, AMessage, true);
        } catch (const std::exception& e) {
            LogPropagationError(e, "Error propagating server message to the main server.");
        }
        return;
    }

    const bool hasCaller = ACaller != nullptr;
    const int64_t callerID = hasCaller ? ACaller->ID() : 0;
    // Holds references, so the sessions stay alive for the dispatch after the list's lock is
    // released.
    std::vector<TRef<IServerSession>> targets;
    if (const TRef<IServerSessions> sessions = AServer->GetSessions()) {
        {
            const TServerSessionsLock lock(*sessions, TServerSessionsLock::Shared);
            const int32_t count = sessions->Count();
            for (int32_t i = 0; i < count; ++i) {
                TRef<IServerSession> session = sessions->Get(i);
                if (IsTarget(session.get(), callerID, hasCaller, ASessionID, AGranteeName, AComputer))
                    targets.push_back(std::move(session));
            }
        }
        // Delivered outside the list's lock: a subscriber may take a while.
        for (const TRef<IServerSession>& target : targets)
            target->DispatchServerMessage(AMessage);
        // Runs after the dispatch, so the session gets the message before it leaves the list. ID
        // 12 sent by caller 7 is deleted; ID -1 deletes nothing, and a caller naming its own ID
        // keeps its session.
        if (endsSession && ASessionID != -1 && (!hasCaller || ASessionID != callerID)) {
            const TServerSessionsLock lock(*sessions, TServerSessionsLock::Exclusive);
            sessions->Delete(ASessionID);
        }
    }

    TLoadBalancingNodes* nodes = AServer->GetLoadBalancingNodes();
    const QStringList hosts = nodes ? nodes->Hosts() : QStringList();
    if (hosts.isEmpty()) return;
    // The task outlives this call, so it captures counted references instead of the raw pointers.
    TRef<IyrServer> server(AServer);
    TRef<IServerMessage> message(AMessage);
    {
        const std::lock_guard guard(gForwardingLock);
        // Counted before the task is queued; otherwise a waiter could see zero while the task has
        // yet to start.
        ++gForwarding;
    }
    QThreadPool::globalInstance()->start([server, message, hosts, ASessionID, AGranteeName, AComputer] {
        // Lowers the count however the task ends; a missed decrement would leave WaitForForwarding
        // blocked for good.
        const TScopeGuard done([] {
            const std::lock_guard guard(gForwardingLock);
            if (--gForwarding == 0) gForwardingDone.notify_all();
        });
        for (const QString& host : hosts) {
            // Caught per host, so one unreachable node does not keep the message from the hosts
            // after it.
            try {
                TServerMessagePropagator propagator(server.get(), host);
                propagator.PropagateMessage(ASessionID, AGranteeName, AComputer, message.get(), true);
            } catch (const std::exception& e) {
                LogPropagationError(e, "Error propagating server message to worker nodes.");
            }
        }
    });
}

// Returns at once when nothing is running. It does not hold off new messages, so a task started
// after it returns is not waited for.
void TServerMessagePropagator::WaitForForwarding() {
    std::unique_lock guard(gForwardingLock);
    gForwardingDone.wait(guard, [] { return gForwarding == 0; });
}
