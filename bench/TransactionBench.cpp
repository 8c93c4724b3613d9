// 100,000 rows of a five-column table on one embedded Firebird database, read through a server
// transaction's query (statement built from the query object, rows converted into a data holder),
// and the same select read through the driver's exports, in the same run. Both touch every value.
#include "bench/DriverBenchSupport.h"

#include "Common/Common.Environment.h"
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Transaction.h"

#include <QFileInfo>

#include <unistd.h>

#include <cstdio>

using namespace DriverBench;

namespace {

// The column order fixes the indexes DriverExports uses on its row: 0 is ID, 1 QTY, 2 PRICE, 3
// CODE, 4 CREATED. ServerTransactionQuery names the same columns in the same order, so a change
// here must be made there too.
constexpr const char16_t* FiveColumns = u"SELECT ID, QTY, PRICE, CODE, CREATED FROM BENCH";

struct TBench {
    TExports X{QUORVANE_FIREBIRD_DRIVER};
    TDriverHandle Driver = nullptr;
    TTempDatabase Db{"trbench", "bench.fdb"};
    TRef<TStorages> Storages{new TStorages(nullptr)};
    TRef<IStorage> Storage;

    TBench() {
        Driver = Db.Open(X);
        X.DDL(Driver,
              u"CREATE TABLE BENCH (ID INTEGER NOT NULL PRIMARY KEY, QTY INTEGER, PRICE DOUBLE PRECISION, "
              u"CODE VARCHAR(12), CREATED TIMESTAMP)");
        // The block runs on the server, after the table exists. Row I = 1234, for example, gets
        // QTY 234, PRICE 176.28..., CODE 'C1234' and CREATED 00:20:34 on the first day.
        const std::u16string fill =
            u"EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + DriverBench::Text16(Rows) +
            u") DO BEGIN INSERT INTO BENCH VALUES (:I, MOD(:I, 1000), :I / 7.0, 'C' || :I, "
            u"DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00')); I = I + 1; END END";
        X.DDL(Driver, fill.c_str());

        // The library path is split in two: the folder, with the slash that absolutePath() leaves
        // off, goes to the environment, and the file name without its last suffix becomes the
        // driver name.
        const QFileInfo library(QStringLiteral(QUORVANE_FIREBIRD_DRIVER));
        Environment().fStorageDriverDir = library.absolutePath() + u'/';
        TRef<IServerDataStorage> data = Storages->DataStorages().Add();
        data->SetDriver(library.completeBaseName());
        data->SetName(QString::fromStdString(Db.Path));
        data->SetHostName(QStringLiteral("localhost"));
        data->SetUserName(QStringLiteral("SYSDBA"));
        data->SetPassword(QStringLiteral("bench"));
        data->SetCharset(QStringLiteral("UTF8"));
        data->SetLicenseCount(2);
        Storage = Storages->Add();
        // The cast is unchecked: it holds only while Add() hands out a TStorage.
        auto* record = static_cast<TStorage*>(Storage->_obj());
        record->SetID(QStringLiteral("B"));
        record->SetName(QStringLiteral("B"));
        record->SetDataStorage(data.get());
    }

    // The server's references go first, then the driver handle, while X is still there to free it.
    // The temporary database goes after this body, as a member.
    ~TBench() {
        Storage = nullptr;
        Storages = nullptr;
        X.FreeDriver(Driver);
    }
};

// Built on the first call, which both benchmarks make before their timed loop, so filling the
// table is not measured.
TBench& Bench() {
    static TBench bench;
    return bench;
}

// Each iteration is a whole transaction: create, start, execute, read, commit and free are all
// timed.
void DriverExports(benchmark::State& state) {
    TBench& b = Bench();
    TValue row[5];
    for (auto _ : state) {
        TTransactionHandle t = b.X.CreateTransaction(b.Driver);
        b.X.StartTransaction(t);
        TDriverResult info{};
        TSQLResultHandle result = b.X.ExecuteSQL(t, FiveColumns, nullptr, 0, &info);
        // A missing result or a wrong row count ends the run. The result is freed only if there is
        // one, and the transaction is freed without a commit.
        if (!result || info.Fetched != Rows) {
            if (result) b.X.FreeSQLResult(result);
            b.X.FreeTransaction(t);
            state.SkipWithError("the query failed");
            break;
        }
        int64_t sum = 0;
        for (int32_t r = 0; r < info.Fetched; ++r) {
            int32_t fetched = 0;
            b.X.ReadSQLResult(result, row, &fetched);
            // One field of each column is read. ID and QTY are added as 32-bit values first, at
            // most 99,999 + 999, before the sum widens to 64 bits.
            sum += row[0].AsInt32 + row[1].AsInt32 + int64_t(row[2].AsDouble) + row[3].AsWideString.Size +
                   row[4].AsDateTime.Second;
        }
        benchmark::DoNotOptimize(sum);
        b.X.FreeSQLResult(result);
        // The result is released before its transaction is committed and freed.
        b.X.Commit(t);
        b.X.FreeTransaction(t);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

// The rows, the query and the transaction are released in that order at the end of each iteration,
// so their release is timed as well.
void ServerTransactionQuery(benchmark::State& state) {
    TBench& b = Bench();
    for (auto _ : state) {
        TRef<TServerTransaction> transaction(new TServerTransaction(nullptr, nullptr, nullptr));
        TRef<IQuery> query = transaction->Query({b.Storage}, QStringLiteral("BENCH"), QString(), false);
        query->PrepareSelect(TStringDynArray{QStringLiteral("ID"), QStringLiteral("QTY"),
                                             QStringLiteral("PRICE"), QStringLiteral("CODE"),
                                             QStringLiteral("CREATED")});
        const TRef<IData> rows = query->ReadData();
        if (!rows || rows->GetRecordsCount() != Rows) {
            state.SkipWithError("the query failed");
            break;
        }
        // The values are walked as one flat run of Rows * 5 entries, and the type of each is read,
        // not its content.
        const TVariant* values = rows->GetValues();
        int64_t sum = 0;
        for (int32_t i = 0; i < Rows * 5; ++i)
            sum += values[i].VType();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Rows);
}

} // namespace

BENCHMARK(DriverExports)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ServerTransactionQuery)->Unit(benchmark::kMillisecond)->MinTime(2.0);
