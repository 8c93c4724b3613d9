// 1,000 records of a small class made, three fields set and each saved in one transaction scope:
// from a script through the real generator's module and the script record class, on the session's
// registration pass and bootstrap, beside the same through TDataRecord in C++; both over the
// recording session (whose journal line per save is part of both figures).
#include "Client/tests/ClientRelationsTestSupport.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kRecords = 1000;

const QString SItemFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><type>VarString</type><size>64</size></field0>"
    "<field1><name>QTY</name><jsName>qty</jsName><type>Int</type></field1>"
    "<field2><name>ACTIVE</name><jsName>active</jsName><type>Bool</type></field2>");

// The script engine tests' session and context, started outside a test.
struct TScripts : ScriptEngineTests::ScriptEngineFixture {
    void TestBody() override {}
};

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    TScripts scripts;
    TRef<TDataClass> item;
    TRef<ITransaction> scope;

    TFixture() {
        TMainThread::SetMainThread();
        scripts.SetUp();
        TSession* session = scripts.Session.get();
        item = TRef<TDataClass>(new TDataClass(session, session->GetChickenEggDataClass(), nullptr));
        ClientRelationsTests::RelationFixture::Describe(
            item.get(), QStringLiteral("c0000000000000000000000000000003"), QStringLiteral("ITEM"), 0,
            ClientRelationsTests::Definition(QStringLiteral("ITEM"), QStringLiteral("Item"), SItemFields));
        session->GetDataClasses()->Append(item.get(), false, false, false);
        scripts.StartContext();
        scripts.ImportClasses({QStringLiteral("Item")});
        scope = scripts.Server->AcquireTransaction();
        session->fScopeTransaction = scope;
    }
    ~TFixture() {
        scripts.Session->fScopeTransaction = nullptr;
        scope = nullptr;
        scripts.Session->Logout();
        item = nullptr;
        scripts.TearDown();
    }
    void Eval(const QString& ACode) { scripts.Eval<TVoid>(ACode); }
    // Each record reached the session once: a figure of fewer saves measures nothing.
    void CheckSaves(benchmark::State& AState) {
        if (scripts.Server->Calls.filter(QStringLiteral("RecordAdd")).size() != kRecords)
            AState.SkipWithError("the session did not receive every record");
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_ScriptRecords(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        f.scripts.Server->Calls.clear();
        f.scope->Start();
        f.Eval(QStringLiteral("for (let i = 0; i < %1; ++i) { const r = new Item(); r.name = 'n' + i; "
                              "r.qty = i; r.active = true; r.save(); }")
                   .arg(kRecords));
        f.scope->Commit();
    }
    f.CheckSaves(state);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ScriptRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ModelRecords(benchmark::State& state) {
    TFixture& f = Fixture();
    TClassFields* fields = f.item->GetNormalizedFields();
    const int32_t name = fields->IndexOfName(QStringLiteral("NAME")), qty = fields->IndexOfName(QStringLiteral("QTY")),
                  active = fields->IndexOfName(QStringLiteral("ACTIVE"));
    for (auto _ : state) {
        f.scripts.Server->Calls.clear();
        f.scope->Start();
        for (int i = 0; i < kRecords; ++i) {
            TRef<TDataRecord> record(new TDataRecord(f.scripts.Session.get(), f.item.get(), nullptr));
            record->SetTransaction(f.scope.get());
            record->InitDefaultValues();
            record->SetValueByIndex(name, QStringLiteral("n%1").arg(i));
            record->SetValueByIndex(qty, TVariant(int32_t(i)));
            record->SetValueByIndex(active, QStringLiteral("T"));
            record->Save();
        }
        f.scope->Commit();
    }
    f.CheckSaves(state);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ModelRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
