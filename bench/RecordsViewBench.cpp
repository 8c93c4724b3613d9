// 100,000 records of a five-field class read from their byte stream into a record set, beside the
// same read followed by a records view opened on the set (offscreen, 800 × 600) and scrolled from
// top to bottom a page at a time, each page painted. One run each; beside the time, the process's
// resident peak during the run (VmHWM, reset before it) and its rise above the resident size the
// run started from.
#include "ui/records/UI.RecordsView.Records.h"
#include "ui/records/UI.RecordsView.h"

#include "Client/model/Client.Data.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Data.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include "bench/BenchFixtureMain.h"
#include "bench/BenchMemory.h"
#include "bench/BenchRecords.h"
#include "bench/BenchShortRun.h"

#include <QApplication>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

const int32_t SRows = BenchSize(100000, 1000);

// Five fields shown in results: the view makes a column of each.
TRef<TBenchRecords> NewSet() {
    auto* fields = new TClassFields(QStringLiteral("BENCH"), true);
    const struct {
        const char* Name;
        TDataClassField::DataType Type;
    } columns[] = {{"ID", dtFixString}, {"NAME", dtVarString}, {"AGE", dtInteger}, {"BORN", dtDateTime},
                   {"SCORE", dtDouble}};
    for (const auto& c : columns)
        fields->Add(QString::fromLatin1(c.Name), QString::fromLatin1(c.Name).toLower(), QString::fromLatin1(c.Name),
                    TDataClassField::Data, c.Type, TVariant(), 0, 0, false, false, -1,
                    TDataClassField::Visibility(TDataClassField::VisibilityBit::inResult));
    fields->__AddRef();
    TRef<TBenchRecords> set(new TBenchRecords(nullptr, fields));
    fields->__Release();
    return set;
}

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    TMemoryStream stream;

    TFixture() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        TRef<TBenchRecords> set = NewSet();
        const TRef<TData> table = MakeRef<TData>();
        table->GetFields() = QStringList{"ID", "NAME", "AGE", "BORN", "SCORE"};
        for (int32_t r = 0; r < SRows; ++r) {
            table->SetValue(r, 0, NewGuid());
            table->SetValue(r, 1, QStringLiteral("Name of record %1").arg(r));
            table->SetValue(r, 2, r);
            table->SetValue(r, 3, TVariant::FromDate(45000.5 + r % 1000));
            table->SetValue(r, 4, r * 0.25);
        }
        set->Load(table.get());
        set->SaveToStream(stream, dsfBinary, false, {});
    }
};

std::unique_ptr<TFixture> SFixture;

void Report(benchmark::State& AState, int64_t ABefore) {
    const int64_t peak = StatusKiB("VmHWM");
    AState.counters["peak_MiB"] = double(peak) / 1024.0;
    AState.counters["rise_MiB"] = double(peak - ABefore) / 1024.0;
}

TRef<TBenchRecords> Read() {
    TRef<TBenchRecords> set = NewSet();
    SFixture->stream.SetPosition(0);
    set->LoadFromStream(SFixture->stream, dsfBinary);
    return set;
}

// One timed run of AWork after the peak was reset; its peak and rise are reported.
void Measured(benchmark::State& AState, const std::function<void()>& AWork) {
    for (auto _ : AState) {
        AState.PauseTiming();
        ResetPeak();
        const int64_t before = StatusKiB("VmRSS");
        AState.ResumeTiming();
        AWork();
        AState.PauseTiming();
        Report(AState, before);
        AState.ResumeTiming();
    }
    AState.SetItemsProcessed(AState.iterations() * SRows);
}

void BM_ReadIntoASet(benchmark::State& state) {
    TRef<TBenchRecords> set;
    Measured(state, [&] {
        set = Read();
        if (set->Count() != SRows) state.SkipWithError("not every row was read");
    });
}

void BM_ReadAndScrollARecordsView(benchmark::State& state) {
    TRef<TBenchRecords> set;
    int pages = 0;
    Measured(state, [&] {
        set = Read();
        TDataRecordsView view;
        view.resize(800, 600);
        view.show();
        view.SetSource(TRecordsViewRecordsHelper::From(set.get()));
        TcxGridTableViewEx* grid = view.FocusedGridView();
        QScrollBar* bar = grid->verticalScrollBar();
        for (;;) {
            grid->viewport()->repaint();
            ++pages;
            // At the end of what was handed out the view asks for the next page.
            QApplication::processEvents();
            if (bar->value() >= bar->maximum() && !grid->model()->canFetchMore(QModelIndex())) break;
            bar->setValue(bar->value() + bar->pageStep());
        }
        if (grid->model()->rowCount() != SRows) state.SkipWithError("not every row was handed out");
    });
    state.counters["pages"] = pages;
}

} // namespace

BENCHMARK(BM_ReadIntoASet)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadAndScrollARecordsView)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return RunBenchmarksWith(SFixture, argc, argv);
}
