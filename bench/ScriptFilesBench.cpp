// io.file.read of a 100 MB file into a Uint8Array through the published __file class, beside
// QFile::readAll of the same file in C++. Each runs once.
#include "Client/script/Script.Files.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/v8/v8.Objects.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Writes a 100 MiB file once, then times reading it whole, by QFile and by a script function
// prepared ahead of the timing. The shared fixture owns the file, the engine and that function,
// and is built by whichever benchmark runs first, outside its loop. Both benchmarks check the byte
// count against kSize.
constexpr qint64 kSize = qint64(100) << 20;

// Members are destroyed in reverse order, so the function handle goes before the engine, and the
// engine before the session it was given.
struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir root;
    QString path;
    TSessionBase session;
    TProductDouble product;
    std::unique_ptr<Tv8Engine> engine;
    Tv8Context* context = nullptr;
    TRef<Tv8Function> read;

    TFixture() {
        path = QDir(root.path()).filePath(QStringLiteral("big.bin"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the file");
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char(i * 31);
        // kSize is a whole multiple of the 1 MiB block, so 100 writes end exactly on it; a size in
        // between would overshoot and fail the size checks.
        for (qint64 written = 0; written < kSize; written += block.size()) file.write(block);
        file.close();
        engine = std::make_unique<Tv8Engine>(nullptr, nullptr, &session);
        product.Publish(*engine, QDir(root.path()).canonicalPath());
        TScriptExport publish(*engine, false);
        ExportFileClasses(publish);
        engine->ExportClasses();
        context = engine->NewContext(false, {});
        // Evaluating the text yields the arrow function itself, kept for the timed call. It
        // returns -1 for anything but a Uint8Array, which the size check then rejects.
        read = context->Eval<TRef<Tv8Function>>(
            QStringLiteral("bench.js"),
            QStringLiteral("() => { const b = __file.read(%1); return b instanceof Uint8Array ? b.byteLength : -1; }")
                .arg(QuotedJsString(path)));
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_ScriptFileRead(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        const TRef<Tv8Eval<int64_t>> eval(new Tv8Eval<int64_t>(fixture.context));
        if (eval->FunctionCall(nullptr, fixture.read.get(), {}, {}) != kSize) state.SkipWithError("wrong size");
    }
}

void BM_QFileReadAll(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        QFile file(fixture.path);
        if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("cannot open");
        const QByteArray bytes = file.readAll();
        if (bytes.size() != kSize) state.SkipWithError("wrong size");
        // Keeps the compiler from treating the bytes read as unused.
        benchmark::DoNotOptimize(bytes.constData());
    }
}

} // namespace

BENCHMARK(BM_QFileReadAll)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptFileRead)->Iterations(1)->Unit(benchmark::kMillisecond);
