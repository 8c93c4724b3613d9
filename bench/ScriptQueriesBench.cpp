// A script's select of 1,000 CONTACT records into a record set (the query built by the class
// object, the rows read through the session's transaction, the set made with its script objects)
// beside the same query read by the session's transaction in C++ and loaded into a record set, over
// the recording session of the script tests.
#include "Client/tests/ScriptTestSupport.h"

#include "Client/model/Client.DataRecords.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

constexpr int32_t SRows = 1000;

struct TBench : ScriptTests::ScriptFixture {
    TBench() {
        SetUp();
        QList<TVariantArray> rows;
        for (int32_t i = 0; i < SRows; ++i)
            rows << TVariantArray{QStringLiteral("%1").arg(i, 32, 10, QChar(u'0')), QStringLiteral("Name %1").arg(i),
                                  TVariant(i)};
        Answer({QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AMOUNT")}, rows);
    }
    ~TBench() override { TearDown(); }
    void TestBody() override {}
};

TBench* Bench() {
    static TBench* bench = new TBench();
    return bench;
}

void BM_ScriptSelect(benchmark::State& AState) {
    TBench& bench = *Bench();
    for (auto _ : AState) {
        const QString count = bench.Eval(QStringLiteral("String(Contact.dataClass.select().length)"));
        if (count.toInt() != SRows) AState.SkipWithError("the select lost rows");
    }
    bench.Eval(QStringLiteral("gc(); ''"));
}
BENCHMARK(BM_ScriptSelect)->Unit(benchmark::kMillisecond);

void BM_SessionReadData(benchmark::State& AState) {
    TBench& bench = *Bench();
    TDataClass* contact = bench.contact.get();
    for (auto _ : AState) {
        const TRef<ITransaction> transaction = bench.Session->AcquireTransaction();
        TStorageArray storages;
        if (TRef<IStorages> working = contact->GetWorkingStorages()) storages = working->ToArray();
        const TRef<IQuery> query = transaction->Query(storages, static_cast<IDataClass*>(contact), QString(), false);
        const TDataArray rows = query->ReadDataMany();
        const TRef<TDataRecords> set(new TDataRecords(bench.Session.get(), contact));
        for (const TRef<IData>& table : rows) set->Load(table.get());
        if (set->Count() != SRows) AState.SkipWithError("the read lost rows");
    }
}
BENCHMARK(BM_SessionReadData)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    TMainThread::SetMainThread();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete Bench();
    benchmark::Shutdown();
    return 0;
}
