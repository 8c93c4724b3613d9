// The bodies of the exports that every SQL driver over the frame shares: each driver library
// defines its extern "C" functions and hands them here with its own driver, transaction and schema
// classes. Nothing raises out of these.
#pragma once

#include "Storages/Data/Driver.Frame.h"

#include <cstring>
#include <memory>

namespace DriverFrame {

template <typename T> void FreeObject(void* handle) noexcept {
    try {
        delete static_cast<T*>(handle);
    } catch (...) {
    }
}

// The driver object, and the info record filled from it; a driver whose connection failed is kept
// with its error text. The arguments after the kind go to the driver's constructor.
template <typename TDriver, size_t N, typename... TArgs>
TDriverHandle CreateDriverObject(TDriverCreateParameters* parameters, TDriverInfo* info,
                                 const char16_t (&kind)[N], TArgs... arguments) noexcept {
    static_assert(N <= MAX_KIND_LEN, "kind too long");
    try {
        auto driver = std::make_unique<TDriver>(parameters, arguments...);
        if (info) {
            std::memset(info->Kind, 0, sizeof info->Kind);
            std::memcpy(info->Kind, kind, (N - 1) * sizeof(char16_t));
            info->Valid = driver->Valid() ? 1 : 0;
            info->Flags = DRIVER_FLAG_READ_SCHEMA | DRIVER_FLAG_SQL_DATABASE;
            info->Error = WideText(driver->Error);
            info->Syntax = &driver->Syntax;
        }
        return driver.release();
    } catch (...) {
        return nullptr;
    }
}

template <typename TTransaction, typename TDriver>
TTransactionHandle CreateTransactionObject(TDriverHandle driver) noexcept {
    if (!driver) return nullptr;
    try {
        return new TTransaction(static_cast<TDriver*>(driver));
    } catch (...) {
        return nullptr;
    }
}

// Clears the error text and starts through start; the low 32 bits of the transaction's ID, 0 on
// failure.
template <typename TTransaction, typename F>
int32_t StartTransactionStep(TTransactionHandle handle, F&& start) noexcept {
    auto* t = static_cast<TTransaction*>(handle);
    if (!t) return 0;
    t->Error.clear();
    if (!Guarded(t->Error, [&] { start(*t); })) return 0;
    return int32_t(uint32_t(uint64_t(t->ID) & 0xFFFFFFFFu));
}

template <typename TTransaction> int32_t StartTransactionStep(TTransactionHandle handle) noexcept {
    return StartTransactionStep<TTransaction>(handle, [](TTransaction& t) { t.StartTransaction(); });
}

// A transaction step whose failure replaces the error text.
template <typename TTransaction, typename F>
TDriverBool TransactionStep(TTransactionHandle handle, F&& step) noexcept {
    auto* t = static_cast<TTransaction*>(handle);
    if (!t) return 0;
    return Guarded(t->Error, [&] { step(*t); }) ? 1 : 0;
}

template <typename TTransaction> PDriverWideStr TransactionErrorText(TTransactionHandle handle) noexcept {
    auto* t = static_cast<TTransaction*>(handle);
    return t ? WideText(t->Error) : u"";
}

// Runs one statement or procedure through run, which builds the result object and hands it to Run.
template <typename TTransaction, typename F>
TSQLResultHandle RunStatement(TTransactionHandle handle, TDriverResult* info, F&& run) noexcept {
    auto* t = static_cast<TTransaction*>(handle);
    if (!t) return nullptr;
    t->Error.clear();
    TSQLResultHandle result = nullptr;
    const bool ok = Guarded(t->Error, [&] { result = run(*t); });
    if (!ok && info) info->Error = WideText(t->Error);
    if (ok && result) static_cast<TDriverResultSet*>(result)->ErrorText = &t->Error;
    return ok ? result : nullptr;
}

void ReadResultRow(TSQLResultHandle result, TValue* data, int32_t* fetched) noexcept;

// A sequence's next value as a 64-bit integer variant; any failure as the error variant with code 1.
template <typename F> TVarData* SequenceValue(TVarData* result, F&& next) noexcept {
    if (!result) return result;
    try {
        int64_t value = 0;
        if (next(value)) {
            std::memset(static_cast<void*>(result), 0, sizeof *result);
            result->VType = 20; // 64-bit integer
            result->VInt64 = value;
        }
    } catch (...) {
        std::memset(static_cast<void*>(result), 0, sizeof *result);
        result->VType = 10; // error, code 1
        result->VInt64 = 1;
    }
    return result;
}

// The schema of a table through read (false: no such table); the outputs are cleared first.
template <typename TSchema, typename TTransaction, typename F>
TSchemaHandle ReadSchema(TTransactionHandle handle, TDriverTableField** fields, int32_t* fieldsCount,
                         TDriverTableIndex** indices, int32_t* indicesCount,
                         TDriverTableConstraint** constraints, int32_t* constraintsCount, F&& read) noexcept {
    if (fields) *fields = nullptr;
    if (indices) *indices = nullptr;
    if (constraints) *constraints = nullptr;
    if (fieldsCount) *fieldsCount = 0;
    if (indicesCount) *indicesCount = 0;
    if (constraintsCount) *constraintsCount = 0;
    auto* t = static_cast<TTransaction*>(handle);
    if (!t) return nullptr;
    t->Error.clear();
    std::unique_ptr<TSchema> schema;
    bool exists = false;
    const bool ok = Guarded(t->Error, [&] {
        schema = std::make_unique<TSchema>();
        exists = read(*t, *schema);
    });
    if (!ok || !exists) return nullptr;
    schema->Publish(fields, fieldsCount, indices, indicesCount, constraints, constraintsCount);
    return schema.release();
}

} // namespace DriverFrame
