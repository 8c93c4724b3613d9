// Records of a five-field class read from their byte stream into a record set (as one read of the
// records service hands them), at 10,000 and 100,000 records: a records view opened on the set
// (offscreen, 800 x 600) to its first rows painted, beside the floor, the same read into a plain
// Qt table widget (one item a cell, the set let go once copied) to its first rows painted; and at
// 100,000 the view scrolled from top to bottom a page at a time, each page painted, then back up a
// few pages over texts the view has laid out already. One run each;
// beside the time, the process's resident peak during the run (VmHWM, reset before it), its rise
// above the resident size the run started from, and what stays resident while the rows are shown.
// The closing note gives the view's figures over the floor's.
#include "desktop/ui/records/UI.RecordsView.Records.h"
#include "desktop/ui/records/UI.RecordsView.h"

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
#include <QHeaderView>
#include <QTableWidget>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

namespace {

// The sizes: the short run takes every road with few rows.
const int32_t SSmall = BenchSize(10000, 500);
const int32_t SLarge = BenchSize(100000, 1000);
// Pages scrolled back up after the end: fewer than the view's cache of laid-out texts holds.
constexpr int SPagesBack = 10;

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

// The byte stream of a set of ARows records.
void WriteStream(TMemoryStream& AStream, int32_t ARows) {
    TRef<TBenchRecords> set = NewSet();
    const TRef<TData> table = MakeRef<TData>();
    table->GetFields() = QStringList{"ID", "NAME", "AGE", "BORN", "SCORE"};
    for (int32_t r = 0; r < ARows; ++r) {
        table->SetValue(r, 0, NewGuid());
        table->SetValue(r, 1, QStringLiteral("Name of record %1").arg(r));
        table->SetValue(r, 2, r);
        table->SetValue(r, 3, TVariant::FromDate(45000.5 + r % 1000));
        table->SetValue(r, 4, r * 0.25);
    }
    set->Load(table.get());
    set->SaveToStream(AStream, dsfBinary, false, {});
}

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    std::map<int32_t, std::unique_ptr<TMemoryStream>> streams;

    TFixture() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        for (const int32_t rows : {SSmall, SLarge}) {
            auto stream = std::make_unique<TMemoryStream>();
            WriteStream(*stream, rows);
            streams[rows] = std::move(stream);
        }
    }
};

std::unique_ptr<TFixture> SFixture;

// A figure of one run by its name (time_ms, held_MiB, peak_MiB) and size, for the closing note.
std::map<std::pair<QString, int32_t>, double> SFigures;

TRef<TBenchRecords> Read(int32_t ARows) {
    TRef<TBenchRecords> set = NewSet();
    TMemoryStream& stream = *SFixture->streams.at(ARows);
    stream.SetPosition(0);
    set->LoadFromStream(stream, dsfBinary);
    return set;
}

// One timed run of AWork after the peak was reset; its peak, its rise and what AWork left resident
// (before AWork's objects go: AWork returns their owner) are reported.
void Measured(benchmark::State& AState, const QString& AName, int32_t ARows,
              const std::function<std::shared_ptr<void>()>& AWork) {
    for (auto _ : AState) {
        AState.PauseTiming();
        ResetPeak();
        const int64_t before = StatusKiB("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        AState.ResumeTiming();
        std::shared_ptr<void> held = AWork();
        AState.PauseTiming();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        malloc_trim(0);
        const int64_t peak = StatusKiB("VmHWM"), now = StatusKiB("VmRSS");
        AState.counters["peak_MiB"] = double(peak) / 1024.0;
        AState.counters["rise_MiB"] = double(peak - before) / 1024.0;
        AState.counters["held_MiB"] = double(now - before) / 1024.0;
        SFigures[{AName + QStringLiteral(".time_ms"), ARows}] = ms;
        SFigures[{AName + QStringLiteral(".held_MiB"), ARows}] = double(now - before) / 1024.0;
        SFigures[{AName + QStringLiteral(".rise_MiB"), ARows}] = double(peak - before) / 1024.0;
        held.reset();
        AState.ResumeTiming();
    }
    AState.SetItemsProcessed(AState.iterations() * ARows);
}

int32_t Rows(const benchmark::State& AState) {
    return AState.range(0) == 0 ? SSmall : SLarge;
}

void BM_ReadIntoASet(benchmark::State& state) {
    const int32_t rows = Rows(state);
    Measured(state, QStringLiteral("set"), rows, [&]() -> std::shared_ptr<void> {
        TRef<TBenchRecords> set = Read(rows);
        if (set->Count() != rows) state.SkipWithError("not every row was read");
        return std::make_shared<TRef<TBenchRecords>>(set);
    });
}

// The floor: the same read, copied into a plain table widget's items, its first rows painted.
void BM_FloorFirstRows(benchmark::State& state) {
    const int32_t rows = Rows(state);
    Measured(state, QStringLiteral("floor"), rows, [&]() -> std::shared_ptr<void> {
        auto table = std::make_shared<QTableWidget>();
        {
            const TRef<TBenchRecords> set = Read(rows);
            const int32_t fields = set->Count() > 0 ? set->Get(0)->FieldCount() : 0;
            table->setColumnCount(fields);
            table->setRowCount(set->Count());
            for (int32_t r = 0; r < set->Count(); ++r) {
                TRecord* record = set->Get(r);
                for (int32_t c = 0; c < fields; ++c)
                    table->setItem(r, c, new QTableWidgetItem(V2Str(record->GetValueByIndex(c))));
            }
        }
        table->resize(800, 600);
        table->show();
        table->viewport()->repaint();
        if (table->rowCount() != rows) state.SkipWithError("not every row was copied");
        return table;
    });
}

// A records view opened on the set read, its first rows painted.
struct TShownView {
    TRef<TBenchRecords> Set;
    TDataRecordsView View;
};

std::shared_ptr<TShownView> ShowView(int32_t ARows) {
    auto shown = std::make_shared<TShownView>();
    shown->Set = Read(ARows);
    shown->View.resize(800, 600);
    shown->View.show();
    shown->View.SetSource(TRecordsViewRecordsHelper::From(shown->Set.get()));
    shown->View.FocusedGridView()->viewport()->repaint();
    return shown;
}

void BM_RecordsViewFirstRows(benchmark::State& state) {
    const int32_t rows = Rows(state);
    Measured(state, QStringLiteral("view"), rows, [&]() -> std::shared_ptr<void> {
        std::shared_ptr<TShownView> shown = ShowView(rows);
        if (shown->View.FocusedGridView()->model()->rowCount() <= 0) state.SkipWithError("no row was handed out");
        return shown;
    });
}

void BM_ReadAndScrollARecordsView(benchmark::State& state) {
    const int32_t rows = Rows(state);
    int pages = 0, pagesBack = 0;
    double scrolling = 0, back = 0;
    Measured(state, QStringLiteral("scroll"), rows, [&]() -> std::shared_ptr<void> {
        std::shared_ptr<TShownView> shown = ShowView(rows);
        TcxGridTableViewEx* grid = shown->View.FocusedGridView();
        QScrollBar* bar = grid->verticalScrollBar();
        const auto start = std::chrono::steady_clock::now();
        double painting = 0;
        for (;;) {
            // At the end of what was handed out the view asks for the next page.
            QApplication::processEvents();
            if (bar->value() >= bar->maximum() && !grid->model()->canFetchMore(QModelIndex())) break;
            bar->setValue(bar->value() + bar->pageStep());
            const auto paintStart = std::chrono::steady_clock::now();
            grid->viewport()->repaint();
            painting += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - paintStart).count();
            ++pages;
        }
        scrolling = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.counters["paint_ms_a_page"] = pages > 0 ? painting / pages : 0;
        // Back up by pages just shown: their texts are still laid out in the view's cache.
        const auto backStart = std::chrono::steady_clock::now();
        for (int page = 0; page < SPagesBack && bar->value() > 0; ++page, ++pagesBack) {
            bar->setValue(bar->value() - bar->pageStep());
            grid->viewport()->repaint();
        }
        back = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - backStart).count();
        if (grid->model()->rowCount() != rows) state.SkipWithError("not every row was handed out");
        return shown;
    });
    state.counters["pages"] = pages;
    state.counters["ms_a_page"] = pages > 0 ? scrolling / pages : 0;
    SFigures[{QStringLiteral("scroll.page_ms"), rows}] = pages > 0 ? scrolling / pages : 0;
    state.counters["ms_a_page_back"] = pagesBack > 0 ? back / pagesBack : 0;
    SFigures[{QStringLiteral("scroll.back_page_ms"), rows}] = pagesBack > 0 ? back / pagesBack : 0;
}

// The view's figures over the floor's, at each size.
void PrintRatios() {
    const auto figure = [](const char* AName, int32_t ARows) {
        const auto found = SFigures.find({QString::fromLatin1(AName), ARows});
        return found == SFigures.end() ? 0.0 : found->second;
    };
    for (const int32_t rows : {SSmall, SLarge}) {
        const double floorTime = figure("floor.time_ms", rows), viewTime = figure("view.time_ms", rows);
        const double floorHeld = figure("floor.held_MiB", rows), viewHeld = figure("view.held_MiB", rows);
        const double floorRise = figure("floor.rise_MiB", rows), viewRise = figure("view.rise_MiB", rows);
        if (floorTime <= 0 || floorHeld <= 0 || floorRise <= 0) continue;
        std::printf("%d records: first rows %.1f ms beside the floor's %.1f ms (ratio %.2f); held %.1f MiB beside "
                    "%.1f MiB (ratio %.2f); peak rise %.1f MiB beside %.1f MiB (ratio %.2f)\n",
                    rows, viewTime, floorTime, viewTime / floorTime, viewHeld, floorHeld, viewHeld / floorHeld,
                    viewRise, floorRise, viewRise / floorRise);
    }
    if (const double page = figure("scroll.page_ms", SLarge); page > 0)
        std::printf("%d records scrolled a page at a time: %.2f ms a page, %.2f ms a page back up over pages just "
                    "shown\n",
                    SLarge, page, figure("scroll.back_page_ms", SLarge));
}

} // namespace

BENCHMARK(BM_ReadIntoASet)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);
BENCHMARK(BM_FloorFirstRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);
BENCHMARK(BM_RecordsViewFirstRows)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1);
BENCHMARK(BM_ReadAndScrollARecordsView)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(1);

int main(int argc, char** argv) {
    const int code = RunBenchmarksWith(SFixture, argc, argv);
    PrintRatios();
    return code;
}
