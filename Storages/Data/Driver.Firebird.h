// The Firebird driver library: the driver object with its connection and dialect record, the
// driver transaction over a Firebird transaction with two-phase commit, and the exports of the
// driver interface.
#pragma once

#include "Storages/Data/Data.Access.Firebird.h"
#include "Storages/Data/Driver.Frame.h"

#include <QString>

#include <memory>

namespace DriverFirebird {

using DriverIntf::TDriverCreateParameters;
using DriverIntf::TDriverSyntax;

class TFibDataDriver {
public:
    // With ACreateDatabase a database that is not there is made (an embedded one with its folder);
    // without it the engine's error for the missing database is the driver's.
    explicit TFibDataDriver(TDriverCreateParameters* parameters, bool ACreateDatabase = false);

    std::unique_ptr<TFBConnection> Database;
    uint64_t ServerVersion = 0;
    QString Error;
    TDriverCreateParameters* CreateParameters;
    TDriverSyntax Syntax{};

    bool Valid() const noexcept { return Database->Connected() && Error.isEmpty(); }
};

class TTransaction {
public:
    explicit TTransaction(TFibDataDriver* driver)
        : Driver(driver), FibTrans(std::make_unique<TFBTransaction>(*driver->Database)) {}

    TFibDataDriver* Driver;
    std::unique_ptr<TFBTransaction> FibTrans;
    QString Error;
    int64_t ID = 0;

    int64_t TransactionID() const noexcept { return ID; }
    TFBTransaction& FibTransaction() const noexcept { return *FibTrans; }

    // Read-write unless readOnly (a read that no write follows in the server's transaction).
    void StartTransaction(bool readOnly = false);
    void TryCommit();
    void Commit();
    void Rollback();
};

// The character-set check of a new driver: empty when the set is UTF8 (letter case ignored),
// otherwise the text that makes the driver invalid.
QString FirebirdCharsetError(const QString& charset);

// What the client library is given to reach the database: an embedded path for "localhost"
// without a port (a bare name becoming "<name>.fdb" in dataFolder), "host[/port]:name" otherwise.
QString FirebirdDatabase(const QString& host, const QString& name, const QString& dataFolder, bool& embedded);

// The server's application-data folder, with a trailing "/".
QString FirebirdDataFolder();

// The dialect record for a server of that version.
void FillFirebirdSyntax(TDriverSyntax& syntax, uint64_t serverVersion);

} // namespace DriverFirebird
