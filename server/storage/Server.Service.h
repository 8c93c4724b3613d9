// The base of every domain service: the server object and the session the service works for. A
// service made without a session works for the server's root session.
#pragma once

#include "Common/Common.Exception.h"
#include "server/storage/Server.Interfaces.h"

#include <QString>

// The UTC clock that sessions, the sweep, the change stamps and the record-lock table read; tests
// put in their own.
using TUTCClock = TDateTime (*)();
TDateTime SessionNowUTC();
// nullptr brings the system clock back.
void SetSessionClock(TUTCClock AClock);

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

// How a service refuses: an EServerError with the service's class name, the method, code 0, the
// severity (an error unless said otherwise) and the message, which is all the client is shown.
[[noreturn]] void RaiseServiceError(const QString& AClass, const QString& AMethod, const QString& AMessage,
                                    TErrorSeverity ASeverity = esError);

// Runs the work in one frame of the transaction: started, committed when the work returns, rolled
// back when it raises (the error goes on).
template <class F> void InTransaction(ITransaction* ATransaction, F&& AWork) {
    ATransaction->Start();
    TScopeGuard rollback([ATransaction] { ATransaction->Rollback(); });
    AWork();
    ATransaction->Commit();
    rollback.Dismiss();
}
