// The script classes of the product object, script sessions and transaction scopes: "Quorvane"
// (static members only: the module loader's hooks, the system root folder, logging, the priority
// and safe-mode switches, the internal AI call), "Session" (a second login made by a script),
// "SessionContext" (makes such a login the one host calls use) and "TransactionScope" (groups a
// script's record changes into the session's scope transaction). Script thread only.
#pragma once

#include "Client/script/Script.Export.h"

#include "Common/Common.Interfaces.h"

class TSession;

// One open scope of the session's scope transaction. The first scope of a session acquires the
// transaction, every scope starts it, commit or rollback ends one scope and the last end clears
// it from the session. A scope collected or released with its context while still open rolls back
// and reports that it did.
class TTransactionScopeJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TTransactionScopeJS)
public:
    // Takes the calling session's scope transaction (acquiring it for the first scope) and starts it.
    static TTransactionScopeJS* _new(Tv8Context* AContext);
    ~TTransactionScopeJS() override;

    void _commit();
    void _rollback();
    bool IsOpen() const { return bool(fTransaction); }
    ITransaction* Transaction() const { return fTransaction.get(); }

    static const QString SReleasedOpen;

private:
    TTransactionScopeJS(Tv8Context* AContext, TSession* ASession, TRef<ITransaction> ATransaction);
    // Ends the scope on the session: the last one clears the session's scope transaction.
    void Close();

    Tv8Context* fContext;
    TSession* fSession;
    TRef<ITransaction> fTransaction;
};

// "Quorvane", "Session" and "SessionContext", in that order.
void ExportSessionClasses(TScriptExport& AExport);
// "TransactionScope".
void ExportTransactionScopeClass(TScriptExport& AExport);
