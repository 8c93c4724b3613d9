// A server session for the tests of server transactions: it hands out transactions as their own
// class and shows its list of started ones.
#pragma once

#include "server/session/Server.Session.h"

class TTestSession : public TServerSession {
public:
    explicit TTestSession(IyrServer* AServer, int64_t AID = 1) : TServerSession(AServer, AID) {}

    TRef<TServerTransaction> NewTransaction() {
        return MakeRef<TServerTransaction>(GetServer(), static_cast<IServerSession*>(this), GetLog().get());
    }
    TServerTransactions& List() { return TransactionList(); }
};
