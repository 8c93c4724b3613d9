// 1,000 records of a small class made, three fields set and each saved in one transaction scope:
// from a script through the generated module and the script record class, beside the same through
// TDataRecord in C++, both over the recording session (whose journal line per save is part of
// both figures).
#include "WrappersQueryTestSupport.h"

#include "Common.MainThread.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace WrappersTests;

constexpr int kRecords = 1000;

const QString SItemFields = QStringLiteral(
    "<field0><name>NAME</name><jsName>name</jsName><type>VarString</type><size>64</size></field0>"
    "<field1><name>QTY</name><jsName>qty</jsName><type>Int</type></field1>"
    "<field2><name>ACTIVE</name><jsName>active</jsName><type>Bool</type></field2>");

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir root;
    TRef<TWrapperSession> server{new TWrapperSession()};
    std::unique_ptr<TSession> session;
    TRef<TDataClass> item;
    TRef<ITransaction> scope;
    TWrapperEngine scripts;

    TFixture() {
        TMainThread::SetMainThread();
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        session->fClassRootDir = root.path() + QStringLiteral("/classes/");
        item = TRef<TDataClass>(new TDataClass(session.get(), session->GetChickenEggDataClass(), nullptr));
        RelationFixture::Describe(item.get(), QStringLiteral("c0000000000000000000000000000003"), QStringLiteral("ITEM"),
                                  0, Definition(QStringLiteral("ITEM"), QStringLiteral("Item"), SItemFields));
        session->GetDataClasses()->Append(item.get(), false, false, false);
        scripts.Start(session.get(), root.path(), {item.get()});
        scope = server->AcquireTransaction();
        session->fScopeTransaction = scope;
    }
    ~TFixture() {
        session->fScopeTransaction = nullptr;
        scope = nullptr;
        scripts.Stop();
        SetScriptDataClassResolver({});
        item = nullptr;
        session.reset();
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_ScriptRecords(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        f.server->Calls.clear();
        f.scope->Start();
        f.scripts.Eval(QStringLiteral("for (let i = 0; i < %1; ++i) { const r = new Item(); r.name = 'n' + i; "
                                      "r.qty = i; r.active = true; r.save(); } ''")
                           .arg(kRecords));
        f.scope->Commit();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ScriptRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ModelRecords(benchmark::State& state) {
    TFixture& f = Fixture();
    TClassFields* fields = f.item->GetNormalizedFields();
    const int32_t name = fields->IndexOfName(QStringLiteral("NAME")), qty = fields->IndexOfName(QStringLiteral("QTY")),
                  active = fields->IndexOfName(QStringLiteral("ACTIVE"));
    for (auto _ : state) {
        f.server->Calls.clear();
        f.scope->Start();
        for (int i = 0; i < kRecords; ++i) {
            TRef<TDataRecord> record(new TDataRecord(f.session.get(), f.item.get(), nullptr));
            record->SetTransaction(f.scope.get());
            record->InitDefaultValues();
            record->SetValueByIndex(name, QStringLiteral("n%1").arg(i));
            record->SetValueByIndex(qty, TVariant(int32_t(i)));
            record->SetValueByIndex(active, QStringLiteral("T"));
            record->Save();
        }
        f.scope->Commit();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ModelRecords)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
