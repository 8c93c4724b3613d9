// A server object for the tests of server messages and the scheduler: the test server with a
// session list, a root session, a configuration and a node list of its own, which hands posted
// messages to the message routine and logins to a plain session acquisition. Sessions hold the
// server counted, so Shutdown breaks that circle before the object goes.
#pragma once

#include "server/tests/ServerTestSupport.h"

#include "server/object/Server.MessagePropagator.h"
#include "server/object/Server.Node.h"
#include "server/session/Server.Session.h"
#include "server/object/Server.h"

#include <memory>
#include <mutex>

class TNodeTestServer : public TTestServer {
public:
    TNodeTestServer() {
        SessionList = std::make_unique<TServerSessions>(this);
        Sessions = SessionList.get();
        Root = MakeRef<TServerRootSession>(this);
        Session = Root.get();
        Configuration = &Config;
        Nodes = &NodeList;
    }
    void Shutdown() {
        Sessions = nullptr;
        Session = nullptr;
        SessionList.reset();
        Root = nullptr;
    }

    void ProcessServerMessage(IServerSession* ACaller, int64_t ASessionID, const QString& AGranteeName,
                              const QString& AComputer, IServerMessage* AMessage, bool APropagated) override {
        TServerMessagePropagator::ProcessServerMessage(this, ACaller, ASessionID, AGranteeName, AComputer,
                                                       AMessage, APropagated);
    }
    QString LoadBalancingRedirect() override { return NodeList.Redirect(); }
    TRef<IServerSession> AcquireSession(int64_t AID, const QString& AName, const QString& AComputer,
                                        const QString&) override {
        const std::lock_guard guard(fAcquireLock);
        Sessions->Lock(false);
        TRef<IServerSession> session = Sessions->Add(AID);
        Sessions->Unlock(false);
        TServerSession::TGranteeFacts facts;
        facts.Name = AName;
        facts.Computer = AComputer;
        dynamic_cast<TServerSession*>(session.get())->SetGrantee(facts);
        return session;
    }

    // A logged-in session in the list.
    TRef<TServerSession> AddSession(int64_t AID, const QString& AName, const QString& AComputer = QString(),
                                    const QString& AIPAddress = QString(), const QStringList& AGroups = {}) {
        Sessions->Lock(false);
        const TRef<IServerSession> session = Sessions->Add(AID);
        Sessions->Unlock(false);
        auto* server = dynamic_cast<TServerSession*>(session.get());
        TServerSession::TGranteeFacts facts;
        facts.Name = AName;
        facts.Computer = AComputer;
        facts.MemberOfNames = AGroups;
        server->SetGrantee(facts);
        server->SetIPAddress(AIPAddress);
        server->SetLastRequestAt(SessionNowUTC());
        return TRef<TServerSession>(server);
    }
    int32_t SessionCount() {
        Sessions->Lock(true);
        const int32_t count = Sessions->Count();
        Sessions->Unlock(true);
        return count;
    }

    TYRServer::TConfiguration Config;
    TLoadBalancingNodes NodeList;
    std::unique_ptr<TServerSessions> SessionList;
    TRef<TServerRootSession> Root;

private:
    std::mutex fAcquireLock;
};

// Keeps the messages that reach the sessions it is subscribed to, as "<session name>:<text>".
class TMessageRecorder : public TInterfacedObject, public virtual IOnServerMessage {
public:
    void OnServerMessage(ISession* ASession, IServerMessage* AMsg) override {
        const std::lock_guard guard(fLock);
        fReceived << ASession->Grantee()->GetName() + u':' + AMsg->Message();
    }
    QStringList Received() {
        const std::lock_guard guard(fLock);
        QStringList sorted = fReceived;
        sorted.sort();
        return sorted;
    }

private:
    std::mutex fLock;
    QStringList fReceived;
};
