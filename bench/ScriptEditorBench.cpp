// A 10,000-line page script opened in the script editor and styled to its end (its lexer's token
// classes and row styles, the layout block found), beside QScintilla's plain load of the same text
// (setText, no lexer). The widgets are made before the timed part; one run each.
#include "desktop/ui/ide/UI.js.ide.editor.h"

#include "desktop/ui/framework/UI.Style.h"

#include "bench/BenchFixtureMain.h"
#include "bench/BenchShortRun.h"

#include <QApplication>

#include <Qsci/qsciscintilla.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const int SLines = BenchSize(10000, 1000);

// A page class with its layout block, then handlers of ten lines each (a comment, a template, a
// string, numbers, calls and a block comment) up to the line count.
QString PageScript() {
    QStringList lines = {
        QStringLiteral("import { PageView, RecordsView, ButtonView } from 'quorvane:ui';"),
        QString(),
        QStringLiteral("export class OrdersPage extends PageView {"),
        QStringLiteral("  constructor(app) {"),
        QStringLiteral("    super(app);"),
        QStringLiteral("    //<LAYOUT DESIGN> Changing this code manually might break the Page Designer."),
        QStringLiteral("    this.grid = new RecordsView(this);"),
        QStringLiteral("    this.grid.caption = 'Orders';"),
        QStringLiteral("    this.grid.onDblClick(this.gridDblClick);"),
        QStringLiteral("    //<LAYOUT DESIGN>"),
        QStringLiteral("  }"),
    };
    for (int i = 0; int(lines.size()) < SLines - 1; ++i) {
        lines << QStringLiteral("  // Handler %1 of the page.").arg(i)
              << QStringLiteral("  handler%1(sender, total = %1.5e+2) {").arg(i)
              << QStringLiteral("    const label = `Order ${sender.name} of %1`;").arg(i)
              << QStringLiteral("    let count = 0x%1 + Math.round(total / 3);").arg(i, 0, 16)
              << QStringLiteral("    /* the rows of the set,")
              << QStringLiteral("       counted once */")
              << QStringLiteral("    if (count > 100 && label !== 'none') return this.show(label, count);")
              << QStringLiteral("    for (const row of this.grid.rows) count += row.value ?? 0;")
              << QStringLiteral("    return count;")
              << QStringLiteral("  }");
    }
    lines.resize(SLines - 1);
    lines << QStringLiteral("}");
    return lines.join(u'\n') + u'\n';
}

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    QString script;

    TFixture() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QApplication>(argc, argv);
        SetUpStyleDefault();
        script = PageScript();
    }
};

std::unique_ptr<TFixture> SFixture;

void BM_PlainLoad(benchmark::State& state) {
    int lines = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QsciScintilla editor;
        editor.setUtf8(true);
        state.ResumeTiming();
        editor.setText(SFixture->script);
        state.PauseTiming();
        lines = editor.lines();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SLines);
    // The row after the last line break counts too.
    if (lines != SLines + 1) state.SkipWithError("the script's lines are not all there");
}

void BM_OpenedAndStyledInTheScriptEditor(benchmark::State& state) {
    bool styledToTheEnd = false, blockFound = false;
    for (auto _ : state) {
        state.PauseTiming();
        TJavaScriptEditor editor(nullptr, false);
        state.ResumeTiming();
        editor.SetScript(SFixture->script);
        editor.Editor()->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        state.PauseTiming();
        styledToTheEnd = editor.Editor()->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED) == editor.Editor()->length();
        blockFound = editor.LayoutBlockPositionStart() == 5 && editor.LayoutBlockPositionEnd() == 9;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SLines);
    if (!styledToTheEnd) state.SkipWithError("the script is not styled to its end");
    if (!blockFound) state.SkipWithError("the layout block was not found");
}

} // namespace

BENCHMARK(BM_PlainLoad)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenedAndStyledInTheScriptEditor)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return RunBenchmarksWith(SFixture, argc, argv);
}
