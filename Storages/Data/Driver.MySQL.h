// The MySQL driver library: the driver object with its connection (creating the database when it is
// missing) and dialect record, the driver transaction as an XA transaction of the connection (a
// plain one on a Galera cluster, which has no XA), and the exports of the driver interface.
#pragma once

#include "Storages/Data/Data.Access.MySQL.h"
#include "Storages/Data/Driver.Frame.h"

#include <QString>

#include <memory>

namespace DriverMySQL {

using DriverIntf::TDriverCreateParameters;
using DriverIntf::TDriverSyntax;

class TMySQLDataDriver {
public:
    explicit TMySQLDataDriver(TDriverCreateParameters* parameters);

    std::unique_ptr<TMyConnection> Database;
    uint64_t ServerVersion = 0;
    QString Error;
    TDriverCreateParameters* CreateParameters;
    TDriverSyntax Syntax{};

    // The server is a node of a Galera cluster (@@wsrep_on): transactions are plain ones, never
    // span another database, and every read waits until the node has applied what the cluster
    // committed before it.
    bool Galera = false;

    bool Valid() const noexcept { return Database->Connected(); }
    // The database of the create parameters; also the schema whose tables are read.
    QString DatabaseName() const;

private:
    void CreateDatabase(const TMyConnectionParams& params);
};

// Every statement of a driver object runs on its one connection, so the transaction is the XA
// transaction of that connection; the marks tell which XA statements were issued. A transaction
// whose start failed runs no statement until it starts: the connection would run it on its own.
class TTransaction {
public:
    explicit TTransaction(TMySQLDataDriver* driver) : Driver(driver) {}
    // A branch that was started but never prepared is rolled back, so that it does not hold the
    // connection; a prepared one is left for the server's decision.
    ~TTransaction();

    TMySQLDataDriver* Driver;
    QString Error;
    int64_t ID = 0;
    bool BEGINCalled = false;
    bool ENDCalled = false;
    bool PREPARECalled = false;
    bool StartFailed = false;

    void StartTransaction();
    // Raises when the last start failed.
    void CheckStarted() const;
    void TryCommit();
    void Commit();
    void Rollback();

private:
    void XA(const char* verb);
    void Begin();
    void Reset() noexcept;
};

// A procedure call as the driver runs it: error 5025 of the execution is ignored.
class TMyProcedureCall : public TMyStoredProc {
public:
    using TMyStoredProc::TMyStoredProc;
    void Execute() override;
};

// The XA transaction identifier of a number: "qv", a random part made once per process (so that
// processes and restarts never meet on one identifier), then the number.
std::string XAIdentifier(int64_t id);

// Host is "server" or "server:port[:...]"; without a port the server's default 3306 is used.
void SplitHost(const QString& host, QString& server, unsigned& port);

void FillMySQLSyntax(TDriverSyntax& syntax);

} // namespace DriverMySQL
