// The starting point of a new database driver: every export of the driver boundary with its
// parameters and a fixed answer. The instance is valid, accepts every transaction and statement and
// returns no rows; the body of each export is where the database access goes. Nothing may leave an
// export by an exception: a real driver reports its failures through the error texts.
#include "server/Server.Storage.DataDriver.Interface.h"

#include <cstring>
#include <new>

using namespace DriverIntf;

namespace {

// Error holds a single zero unit, so it reads as an empty text; CreateDriver hands out its
// address, which stays good only until FreeDriver.
struct TSkeletonDriver {
    char16_t Error[1] = {0};
};

// Driver is a plain pointer that the transaction does not own: FreeTransaction leaves the driver
// alone, so the driver has to outlive its transactions if the pointer is to be used.
struct TSkeletonTransaction {
    TSkeletonDriver* Driver;
    char16_t Error[1] = {0};
};

struct TSkeletonResult {
    TSkeletonTransaction* Transaction;
};

constexpr char16_t SKind[] = u"some db driver";

} // namespace

extern "C" {

// The handle is the driver object itself. A null info is accepted and skips the report; with info
// given, failure is told by Valid and Error together with the null handle.
QV_DRIVER_EXPORT TDriverHandle CreateDriver(PDriverWideStr name, TDriverCreateParameters* parameters,
                                            TDriverInfo* info) {
    // The nothrow form turns an allocation failure into a null pointer instead of an exception,
    // which must not cross this boundary.
    auto* driver = new (std::nothrow) TSkeletonDriver();
    if (!info) return driver;
    std::memset(info->Kind, 0, sizeof info->Kind);
    // sizeof counts bytes and includes the terminator: 14 characters and the zero make 15 units,
    // all of which must fit in Kind. A longer name in SKind needs that checked again.
    std::memcpy(info->Kind, SKind, sizeof SKind);
    info->Flags = 0;
    info->Valid = driver != nullptr;
    // Without a driver there is no Error member to point to, so the text is a literal, which lives
    // as long as the library is loaded.
    info->Error = driver ? driver->Error : u"Out of memory";
    return driver;
}

QV_DRIVER_EXPORT void FreeDriver(TDriverHandle driver) {
    // The cast has to name the type CreateDriver allocated, as delete needs it to run the right
    // destructor; a null handle does nothing.
    delete static_cast<TSkeletonDriver*>(driver);
}

QV_DRIVER_EXPORT TTransactionHandle CreateTransaction(TDriverHandle driver) {
    // The braces fill Driver only; Error takes its default and starts out empty.
    return new (std::nothrow) TSkeletonTransaction{static_cast<TSkeletonDriver*>(driver)};
}

QV_DRIVER_EXPORT void FreeTransaction(TTransactionHandle transaction) {
    delete static_cast<TSkeletonTransaction*>(transaction);
}

QV_DRIVER_EXPORT int32_t StartTransaction(TTransactionHandle transaction) {
    return 1;
}

// Both commit phases answer 1 without touching the handle, so they hold no state that links the
// second to the first.
QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase1(TTransactionHandle transaction) {
    return 1;
}

QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase2(TTransactionHandle transaction) {
    return 1;
}

QV_DRIVER_EXPORT TDriverBool RollbackTransaction(TTransactionHandle transaction) {
    return 1;
}

QV_DRIVER_EXPORT PDriverWideStr TransactionError(TTransactionHandle transaction) {
    auto* t = static_cast<TSkeletonTransaction*>(transaction);
    // A null handle, as CreateTransaction gives when memory runs out, still yields a readable
    // empty text.
    return t ? t->Error : u"";
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    // The result only remembers its transaction; sql, the parameters and info are not touched. The
    // caller releases it with FreeSQLResult.
    return new (std::nothrow) TSkeletonResult{static_cast<TSkeletonTransaction*>(transaction)};
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    return new (std::nothrow) TSkeletonResult{static_cast<TSkeletonTransaction*>(transaction)};
}

QV_DRIVER_EXPORT void ReadSQLResult(TSQLResultHandle sql_result, TValue* data, int32_t* fetched) {}

QV_DRIVER_EXPORT void FreeSQLResult(TSQLResultHandle sql_result) {
    delete static_cast<TSkeletonResult*>(sql_result);
}

QV_DRIVER_EXPORT TVarData* NextSequenceValue(TVarData* result, TDriverHandle driver, PDriverWideStr name) {
    // result is the caller's memory and must not be null; it is cleared as raw bytes and its own
    // address is returned.
    std::memset(result, 0, sizeof *result);
    return result;
}

QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle transaction, PDriverWideStr table,
                                         TDriverTableField** fields, int32_t* fields_count,
                                         TDriverTableIndex** indices, int32_t* indices_count,
                                         TDriverTableConstraint** constraints, int32_t* constraints_count) {
    return nullptr;
}

// GetSchema returns null, for which this is a no-op. Raw operator delete runs no destructor, so it
// suits only a plain block from operator new.
QV_DRIVER_EXPORT void FreeSchema(TSchemaHandle schema) {
    ::operator delete(schema);
}

// Schema exports of a future interface; nothing binds them yet.
QV_DRIVER_EXPORT TDriverBool SchemaAlter(void* a, void* b, void* c, int32_t d) {
    return 0;
}
QV_DRIVER_EXPORT TDriverBool SchemaCreate(void* a, void* b, void* c, int32_t d) {
    return 0;
}
QV_DRIVER_EXPORT TDriverBool SchemaDelete(void* a, void* b, void* c, int32_t d) {
    return 0;
}
QV_DRIVER_EXPORT TDriverBool SchemaDrop(void* a, void* b, void* c, int32_t d) {
    return 0;
}
QV_DRIVER_EXPORT PDriverWideStr SchemaAlterDDL(void* a, void* b, void* c, int32_t d) {
    return nullptr;
}
QV_DRIVER_EXPORT PDriverWideStr SchemaCreateDDL(void* a, void* b, void* c, int32_t d) {
    return nullptr;
}
QV_DRIVER_EXPORT PDriverWideStr SchemaDropDDL(void* a, void* b, void* c, int32_t d) {
    return nullptr;
}

} // extern "C"
