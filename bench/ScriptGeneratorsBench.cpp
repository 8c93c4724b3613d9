// A generated data-class module of 200 fields: its text made and evaluated, then 10,000 field reads
// through its record class (each a getter, a private arrow function and the record base's read
// from a script array), beside the same 10,000 reads from a plain object literal in the same engine.
#include "Common/tests/TestDataClasses.h"
#include "Client/tests/v8TestSupport.h"

#include "Common/Common.JS.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kFields = 200;
constexpr int kReads = 10000;

// The names the module relies on; the record base reads its values from a script array.
const char* const kBootstrap = R"js(
globalThis.Attribute = class Attribute {};
globalThis.AttributeSpace = class AttributeSpace {};
globalThis.__class = class __class { constructor(n, j) { this.classDatabaseName = n; this.className = j; } };
globalThis.__Class = class __Class extends __class {};
globalThis.__Field = class __Field { constructor(d, i) { this.fieldIndex = i; } };
globalThis.__LookupField = class __LookupField extends __Field {};
globalThis.__record = class __record {
  constructor(dataClass) { this.__values = []; }
  __getV(i) { return this.__values[i]; }
  __setV(i, v) { this.__values[i] = v; }
};
globalThis.__Record = class __Record extends __record {};
globalThis.__Records = class __Records {};
globalThis.ObjectLocalization = class ObjectLocalization {};
globalThis.__register_class_derived_from___record = () => {};
globalThis.__register_class_derived_from___records = () => {};
)js";

struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir root;
    TSessionBase session;
    TProductDouble product;
    std::unique_ptr<Tv8Engine> engine;
    Tv8Context* context = nullptr;
    TRef<TTestDataClass> wide{new TTestDataClass(QStringLiteral("WIDE"))};
    QString module;

    TFixture() {
        wide->Definition().SetJavaScriptName(QStringLiteral("Wide"));
        for (int i = 0; i < kFields; ++i)
            wide->GetFields()->Add(QStringLiteral("F%1").arg(i), QStringLiteral("f%1").arg(i), QString(),
                                   TDataClassField::Data, TDataClassField::dtInteger, TVariant(), 0, 0, false,
                                   false);
        engine = std::make_unique<Tv8Engine>(nullptr, nullptr, &session);
        product.Publish(*engine, QDir(root.path()).canonicalPath());
        context = engine->NewContext(false, {});
        QString base, defines;
        JSGenerate_BaseTypes(base, defines, false);
        context->Eval<TVoid>(QStringLiteral("bootstrap.js"), QLatin1String(kBootstrap));
        context->Eval<TVoid>(QStringLiteral("base.js"), base);
        module = Generate();
        context->Eval<TVoid>(QStringLiteral("wide.js"), module);
        // One record with values in every field, the same values in an object literal.
        QString literal = QStringLiteral("globalThis.plain = {");
        for (int i = 0; i < kFields; ++i)
            literal += QStringLiteral("f%1: %1, ").arg(i);
        context->Eval<TVoid>(QStringLiteral("values.js"),
                             literal +
                                 QStringLiteral("};\nglobalThis.record = new Wide();\n"
                                                "for (let i = 0; i < 200; i++) record['f' + i] = i;\n"));
        context->Eval<TVoid>(QStringLiteral("reads.js"), QStringLiteral("globalThis.readRecord = () => %1;\n"
                                                                        "globalThis.readPlain = () => %2;\n")
                                                             .arg(Reads("record"), Reads("plain")));
    }
    QString Generate() { return JSGenerate_Class(wide.get(), false, true, false, false, QString(), {}); }
    // 10,000 reads spread over the fields, each field named in the text as scripts name them.
    QString Reads(const char* AObject) const {
        QString body = QStringLiteral("{ let sum = 0; for (let n = 0; n < %1; n++) {").arg(kReads / 10);
        for (int i = 0; i < 10; ++i)
            body += QStringLiteral(" sum += %1.f%2;").arg(QLatin1String(AObject)).arg(i * 19);
        return body + QStringLiteral(" } return sum; }");
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// The sum of the ten fields read (0, 19, ..., 171), a thousand times.
constexpr int64_t kExpected = int64_t(855) * 1000;

void BM_ModuleGenerateAndEvaluate(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state)
        fixture.context->Eval<TVoid>(QStringLiteral("wide.js"), fixture.Generate());
    state.counters["module_bytes"] = double(fixture.module.size());
}

// One call of a function defined once, so that the text compiled per iteration stays small.
void Reads(benchmark::State& state, const char* AFunction) {
    TFixture& fixture = Fixture();
    const QString code = QLatin1String(AFunction) + QStringLiteral("()");
    for (auto _ : state)
        if (fixture.context->Eval<int64_t>(QStringLiteral("reads.js"), code) != kExpected)
            state.SkipWithError("wrong sum");
}

void BM_RecordClassReads(benchmark::State& state) {
    Reads(state, "readRecord");
}

void BM_ObjectLiteralReads(benchmark::State& state) {
    Reads(state, "readPlain");
}

} // namespace

BENCHMARK(BM_ModuleGenerateAndEvaluate)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RecordClassReads)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(BM_ObjectLiteralReads)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
