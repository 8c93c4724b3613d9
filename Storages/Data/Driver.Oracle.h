// The Oracle driver library: one driver object per storage over a session pool of the client
// interface, transactions as global two-phase transactions on connections of that pool, statements,
// procedures and result rows, and the exports of the driver interface.
#pragma once

#include "Storages/Data/Data.Access.Oracle.h"
#include "Storages/Data/Driver.Frame.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace DriverOracle {

using namespace DataAccessOracle;
using DriverIntf::TDriverCreateParameters;
using DriverIntf::TDriverParameter;
using DriverIntf::TDriverResult;
using DriverIntf::TDriverSyntax;
using DriverIntf::TFieldInfo;
using DriverIntf::TValue;

class TOracleDataDriver {
public:
    explicit TOracleDataDriver(TDriverCreateParameters* parameters);
    ~TOracleDataDriver();
    TOracleDataDriver(const TOracleDataDriver&) = delete;
    TOracleDataDriver& operator=(const TOracleDataDriver&) = delete;

    // The bound client interface; null when the library could not be opened.
    std::unique_ptr<TOdpiLibrary> Library;
    dpiContext* Context = nullptr;
    dpiPool* Pool = nullptr;
    int32_t ServerMajorVersion = DPI_MAJOR_VERSION;
    int32_t ServerMinorVersion = DPI_MINOR_VERSION;
    QString Error;
    TDriverCreateParameters* CreateParameters;
    TDriverSyntax Syntax{};

    bool Valid() const noexcept { return Pool != nullptr; }
    const TOdpiCalls& Api() const noexcept { return Library->Calls(); }
    // The details of the last failed call on this thread as an error text; with checkCode, empty
    // when the details carry error code 0.
    QString LastError(bool checkCode) const;
    // The user name of the create parameters.
    QString User() const;
};

class TTransaction {
public:
    explicit TTransaction(TOracleDataDriver* ADataDriver);
    ~TTransaction();
    TTransaction(const TTransaction&) = delete;
    TTransaction& operator=(const TTransaction&) = delete;

    TOracleDataDriver* Driver;
    dpiConn* Connection = nullptr;
    dpiXid Xid{};
    QString Error;
    int32_t ID = 0;
    std::string IDString;
    bool TwoPhase = false;
    int NeedsCommit = 0;

    // Each gives whether the database call succeeded; a failure leaves its text in Error.
    bool StartTransaction();
    bool TryCommit();
    bool Commit();
    bool Rollback();
    // Error := the details of the last failed call.
    void GetLastError();
};

struct TOraQueryParameter {
    std::string Name;
    dpiOracleTypeNum OracleType = 0;
    dpiNativeTypeNum NativeType = 0;
    dpiVar* Var = nullptr;
    dpiData* Data = nullptr;
};

class TOraQuery {
public:
    explicit TOraQuery(TOracleDataDriver* ADriver) : Driver(ADriver) {}
    ~TOraQuery();
    TOraQuery(const TOraQuery&) = delete;
    TOraQuery& operator=(const TOraQuery&) = delete;

    TOracleDataDriver* Driver;
    dpiStmt* Stmt = nullptr;
    dpiStmtInfo StmtInfo{};
    std::vector<QString> Fields;
    std::vector<TFieldInfo> FieldPtrs;
    std::vector<std::unique_ptr<char[]>> Buffers;
    std::vector<TOraQueryParameter> Parameters;
    uint32_t RecordsCount = 0;

    // A block of size bytes in the slot, in place of what the slot held.
    char* AllocRecordBuffer(size_t slot, size_t size);
    void ClearRecordBuffers();
    // Gives back the driver's references to the bound variables; the statement keeps its own.
    void ReleaseVariables();
};

// The block that calls a procedure of user with the named parameters.
QString ProcedureCall(const QString& user, const QString& procedure, const TDriverParameter* parameters,
                      int32_t count);

// The value type a column of that Oracle type is announced as.
uint16_t AnnouncedType(dpiOracleTypeNum type);

// The character-set check of a new driver: empty for an empty set or UTF8 (letter case ignored).
QString OracleCharsetError(const QString& charset);

// The global transaction id of a counter value: "yrt-", a part made once per process, "-", the value.
std::string GlobalTransactionId(int32_t counter);

void FillOracleSyntax(TDriverSyntax& syntax);

} // namespace DriverOracle
