// Server messages between sessions and between the nodes of one system. A posted message is
// delivered to the sessions it names on the main node (a worker node sends it to the main node
// first), and the main node passes it on to every worker node, each time as an ordinary client of
// the socket protocol that logs in with the account the nodes share.
#pragma once

#include "server/services/Server.NodeConnection.h"
#include "server/storage/Server.Interfaces.h"

#include <QString>

#include <cstdint>
#include <memory>

class TSocketClientConnection;

// One message to one node: made, used once and freed by its caller.
class TServerMessagePropagator {
public:
    // AHost: a host name, optionally with a colon and the port (8090 without one).
    TServerMessagePropagator(IyrServer* AServer, const QString& AHost);
    ~TServerMessagePropagator();
    TServerMessagePropagator(const TServerMessagePropagator&) = delete;
    TServerMessagePropagator& operator=(const TServerMessagePropagator&) = delete;

    // Logs in at the node and posts the message there; the connection is closed on every path,
    // and a failure goes to the caller.
    void PropagateMessage(int64_t ASessionID, const QString& AGranteeName, const QString& AComputer,
                          IServerMessage* AMessage, bool APropagated);

    // What the server object does with a posted message: checks that the caller may send it,
    // forwards it to the main node (on a worker node), or delivers it to the matching sessions but
    // the caller's, deletes a session that an end-of-session message names, and passes it on to
    // the worker nodes on a pool thread. A session id of -1, an empty grantee name or computer
    // match any. An end-of-session message, an apps-changed message or one that claims to come
    // from another node is taken only from the server's own work (no caller, or the root session),
    // an administrator, or a session of the account the nodes share; from anyone else it raises
    // EServerError and nothing is delivered, deleted or forwarded. A missing message raises as well.
    static void ProcessServerMessage(IyrServer* AServer, IServerSession* ACaller, int64_t ASessionID,
                                     const QString& AGranteeName, const QString& AComputer,
                                     IServerMessage* AMessage, bool APropagated);

    // Returns once every forwarding task started so far has ended; a server object calls it
    // before it goes, since the tasks reach it.
    static void WaitForForwarding();

private:
    void Connect();
    void Disconnect();

    TRef<IyrServer> fServer;
    QString fHost;
    std::unique_ptr<TSocketClientConnection> fSocketConnection;
};
