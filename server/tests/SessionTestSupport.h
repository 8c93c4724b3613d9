// Stand-ins for the server sessions until they exist: a session with its list of open
// transactions that hands out server transactions, and the server's root session.
#pragma once

#include "Server.Interfaces.h"
#include "Server.Transaction.h"

class TTestSession : public TInterfacedObject, public virtual IServerSession {
public:
    explicit TTestSession(IyrServer* AServer, int64_t AID = 1, ILog* ALog = nullptr)
        : fServer(AServer), fID(AID), fLog(ALog) {}

    int64_t ID() override { return fID; }
    TRef<ITransactions> Transactions() override { return fTransactions.get(); }
    TRef<ITransaction> AcquireTransaction() override { return NewTransaction().get(); }
    TRef<TServerTransaction> NewTransaction() { return MakeRef<TServerTransaction>(fServer, this, fLog); }
    TServerTransactions& List() { return *fTransactions; }

private:
    IyrServer* fServer; // not counted: the server outlives its sessions
    int64_t fID;
    ILog* fLog;
    TRef<TServerTransactions> fTransactions = MakeRef<TServerTransactions>();
};

// The server's own session, for system work such as reading SYS$STORAGE.
class TTestRootSession : public TTestSession {
public:
    explicit TTestRootSession(IyrServer* AServer) : TTestSession(AServer, 0) {}
    QString GranteeName() const { return QStringLiteral("server"); }
};
