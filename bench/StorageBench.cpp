// The driver pool of a data storage: acquiring and releasing a driver transaction on a 16-slot
// pool of the fake driver, from one thread and from 16 at once. The fake driver does no work, so
// the figures are the pool's own cost: the permit wait, the slot lock and the driver transaction.
#include "Common/Common.Environment.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct TPoolFixture {
    QTemporaryDir Dir;
    TRef<TDataStorages> List{new TDataStorages(nullptr)};
    TRef<IServerDataStorage> Storage;
    QString Error;

    TPoolFixture() {
        const QString drivers = Dir.path() + QStringLiteral("/drivers/");
        QDir().mkpath(drivers);
        Environment().fStorageDriverDir = drivers;
        const QString built = QStringLiteral(QUORVANE_FAKE_DRIVER);
        if (built.isEmpty() || !QFile::copy(built, drivers + QStringLiteral("bench.so"))) {
            Error = QStringLiteral("the fake driver is missing (it is built with QUORVANE_TESTS=ON)");
            return;
        }
        Storage = List->Add();
        Storage->SetDriver(QStringLiteral("bench"));
        Storage->SetName(QStringLiteral("BENCH"));
        Storage->SetHostName(QStringLiteral("localhost"));
        Storage->SetLicenseCount(16);
    }
};

TPoolFixture& Pool() {
    static TPoolFixture pool;
    return pool;
}

void AcquireRelease(benchmark::State& state) {
    TPoolFixture& pool = Pool();
    if (!pool.Storage) {
        state.SkipWithError(pool.Error.toUtf8().constData());
        return;
    }
    IServerDataStorage* storage = pool.Storage.get();
    for (auto _ : state) {
        TRef<IDataDriverTransaction> transaction = storage->AcquireTransaction(nullptr);
        benchmark::DoNotOptimize(transaction.get());
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(AcquireRelease)->Name("AcquireRelease/uncontended")->Threads(1)->UseRealTime();
BENCHMARK(AcquireRelease)->Name("AcquireRelease/16threads")->Threads(16)->UseRealTime();
