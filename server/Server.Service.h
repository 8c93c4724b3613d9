// The base of every domain service: the server object and the session the service works for. A
// service made without a session works for the server's root session.
#pragma once

#include "Server.Interfaces.h"

class TBaseService : public TInterfacedObject {
public:
    TBaseService(IyrServer* AServer, IServerSession* ASession);
    ~TBaseService() override = default;

    IyrServer* Server() const { return fServer.get(); }
    // Counted: a service keeps its session alive while it works.
    IServerSession* Session() const { return fSession.get(); }

private:
    TRef<IyrServer> fServer;
    TRef<IServerSession> fSession;
};

// Runs the work in one frame of the transaction: started, committed when the work returns, rolled
// back when it raises (the error goes on).
template <class F> void InTransaction(ITransaction* ATransaction, F&& AWork) {
    ATransaction->Start();
    try {
        AWork();
        ATransaction->Commit();
    } catch (...) {
        ATransaction->Rollback();
        throw;
    }
}

// The services as far as the session hands them out; each gains its operations in a unit of its
// own.
#define QV_PLAIN_SERVICE(Name)                                                                               \
    class T##Name : public TBaseService, public virtual I##Name {                                            \
    public:                                                                                                  \
        using TBaseService::TBaseService;                                                                    \
    };
QV_PLAIN_SERVICE(AIService)
#undef QV_PLAIN_SERVICE
