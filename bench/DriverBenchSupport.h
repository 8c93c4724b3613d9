// What the driver benchmarks share: the exports they call, bound from a loaded driver library, a
// schema statement through them, the timed reading of the ten-column table through them, and an
// embedded database of a bench's own.
#pragma once

#include "server/Server.Storage.DataDriver.Interface.h"
#include "bench/BenchShortRun.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace DriverBench {

using namespace DriverIntf;

// The rows of the table (a short run reads a thousand).
inline const int Rows = BenchSize(100000, 1000);
// A number in a statement's text.
inline std::u16string Text16(int AValue) {
    const std::string digits = std::to_string(AValue);
    return std::u16string(digits.begin(), digits.end());
}
constexpr const char16_t* Query =
    u"SELECT ID, QTY, BIG, PRICE, AMOUNT, CODE, NAME, CREATED, ON_DAY, FLAG FROM BENCH";
constexpr const char* QueryUtf8 =
    "SELECT ID, QTY, BIG, PRICE, AMOUNT, CODE, NAME, CREATED, ON_DAY, FLAG FROM BENCH";

template <typename T> T Bind(void* library, const char* name) {
    void* symbol = dlsym(library, name);
    if (!symbol) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<T>(symbol);
}

inline std::u16string Wide(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

struct TExports {
    TCreateDriverFunc CreateDriver;
    TFreeDriverFunc FreeDriver;
    TCreateTransactionFunc CreateTransaction;
    TFreeTransactionFunc FreeTransaction;
    TStartTransactionFunc StartTransaction;
    TCommitTransactionPhase2Func Commit;
    TTransactionErrorFunc TransactionError;
    TExecuteSQLFunc ExecuteSQL;
    TExecuteDDLFunc ExecuteDDL;
    TReadSQLResultFunc ReadSQLResult;
    TFreeSQLResultFunc FreeSQLResult;

    // The library at that path, opened for the life of the process.
    explicit TExports(const char* path) {
        void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!library) throw std::runtime_error(dlerror());
        // The benches make their databases afresh: through the creating export where the library
        // has one (an attach of a database that exists is the same through both).
        CreateDriver = Bind<TCreateDriverFunc>(library, dlsym(library, "CreateDatabase") ? "CreateDatabase"
                                                                                         : "CreateDriver");
        FreeDriver = Bind<TFreeDriverFunc>(library, "FreeDriver");
        CreateTransaction = Bind<TCreateTransactionFunc>(library, "CreateTransaction");
        FreeTransaction = Bind<TFreeTransactionFunc>(library, "FreeTransaction");
        StartTransaction = Bind<TStartTransactionFunc>(library, "StartTransaction");
        Commit = Bind<TCommitTransactionPhase2Func>(library, "CommitTransactionPhase2");
        TransactionError = Bind<TTransactionErrorFunc>(library, "TransactionError");
        ExecuteSQL = Bind<TExecuteSQLFunc>(library, "ExecuteSQL");
        ExecuteDDL = Bind<TExecuteDDLFunc>(library, "ExecuteDDL");
        ReadSQLResult = Bind<TReadSQLResultFunc>(library, "ReadSQLResult");
        FreeSQLResult = Bind<TFreeSQLResultFunc>(library, "FreeSQLResult");
    }

    // A schema statement on its own transaction; raises with the driver's text when it fails.
    void DDL(TDriverHandle driver, const char16_t* sql) const {
        TTransactionHandle t = CreateTransaction(driver);
        ExecuteDDL(t, sql, nullptr, 0);
        std::string error;
        for (PDriverWideStr e = TransactionError(t); e && *e; ++e)
            error += *e < 128 ? char(*e) : '?';
        FreeTransaction(t);
        if (!error.empty()) throw std::runtime_error("a schema statement failed: " + error);
    }

    // Every value of every row of the table, through the exports, once per iteration.
    void ReadAll(benchmark::State& state, TDriverHandle driver) const {
        TValue row[10];
        for (auto _ : state) {
            TTransactionHandle t = CreateTransaction(driver);
            StartTransaction(t);
            TDriverResult info{};
            TSQLResultHandle result = ExecuteSQL(t, Query, nullptr, 0, &info);
            if (!result || info.Fetched != Rows) {
                if (result) FreeSQLResult(result);
                FreeTransaction(t);
                state.SkipWithError("the query failed");
                break;
            }
            int64_t sum = 0;
            for (int32_t r = 0; r < info.Fetched; ++r) {
                int32_t fetched = 0;
                ReadSQLResult(result, row, &fetched);
                sum += row[0].AsInt32 + row[1].AsInt16 + row[2].AsInt64 + int64_t(row[3].AsDouble) +
                       row[4].AsCurrency + row[5].AsWideString.Size + row[6].AsWideString.Size +
                       row[7].AsDateTime.Second + row[8].AsDate.Day + row[9].AsBool;
            }
            benchmark::DoNotOptimize(sum);
            FreeSQLResult(result);
            Commit(t);
            FreeTransaction(t);
        }
        state.SetItemsProcessed(state.iterations() * Rows);
    }
};

// An embedded database of a bench's own, in a new folder under /tmp, and the create parameters
// that name it. The folder goes when the bench ends; free the drivers on it first.
struct TTempDatabase {
    std::string Folder, Path;
    std::u16string Name, Host = u"localhost", User = u"SYSDBA", Password = u"bench", Charset = u"UTF8";
    TDriverCreateParameters Parameters{};

    TTempDatabase(const char* tag, const char* file) {
        std::string folder = std::string("/tmp/quorvane-") + tag + "-XXXXXX";
        if (!mkdtemp(folder.data())) throw std::runtime_error("no temporary folder");
        Folder = folder;
        Path = Folder + "/" + file;
        Name = Wide(Path);
        Parameters.Name = Name.c_str();
        Parameters.Host = Host.c_str();
        Parameters.User = User.c_str();
        Parameters.Password = Password.c_str();
        Parameters.Charset = Charset.c_str();
    }
    ~TTempDatabase() {
        std::remove(Path.c_str());
        rmdir(Folder.c_str());
    }
    TTempDatabase(const TTempDatabase&) = delete;
    TTempDatabase& operator=(const TTempDatabase&) = delete;

    // A driver on the database through the exports; the first one creates it.
    TDriverHandle Open(const TExports& x) {
        TDriverInfo info{};
        TDriverHandle driver = x.CreateDriver(u"quorvane.firebird", &Parameters, &info);
        if (!info.Valid) throw std::runtime_error("the driver did not open the database");
        return driver;
    }
};

} // namespace DriverBench
