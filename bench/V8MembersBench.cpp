// A script calling a host method (Int32 in, Int32 out) 1,000,000 times through its member template
// (the bridge's method handler, the template's callback, argument and result records, the host
// action), beside the same loop over a bare V8 FunctionTemplate callback on the same isolate, and
// over a method record installed on the bridge by hand (the bridge's own share of a call).
#include "Client/v8/v8.Members.h"
#include "bench/BenchShortRun.h"
#include "bench/BridgeCallBench.h"
#include "Client/tests/v8TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <node.h>
#include <v8.h>

#include <benchmark/benchmark.h>

// The bare half of this benchmark is written against V8's own API, which differs between Node
// major versions.
static_assert(NODE_MAJOR_VERSION == 18);

using namespace BridgeCallBench;

namespace {

// It has no state of its own. The fixture registers it under two names, Counter and Raw, so both
// bridge loops call a method on the same kind of host object. Q_GADGET is why the .moc file is
// included at the end.
class TCounter : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TCounter)
};

// Destruction runs from the bottom up: the Globals and the script functions are released while the
// engine's isolate still exists, and the product and the raw record outlive the engine that was
// given them.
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
    TRef<Tv8Function> loop, rawLoop;
    TClassTemplateFunctionData raw{};
    v8::Global<v8::Context> bareContext;
    v8::Global<v8::Function> bareLoop;
    v8::Global<v8::Object> bareObject;

    TFixture() {
        engine = std::make_unique<Tv8Engine>(nullptr, nullptr, &session);
        product.Publish(*engine, QDir(root.path()).canonicalPath());
        engine->AddClass<TCounter>(QStringLiteral("Counter"))
            ->New([](Tv8Context*, const QString&, V8Persistent) { return new TCounter; })
            ->Function<int32_t, int32_t>(QStringLiteral("m"),
                                         [](Tv8Context*, TCounter*, const int32_t& x) { return x + 1; });
        BenchIsolate = engine->Isolate();
        // The record bears the same method name as Counter's, so one loop source serves both
        // objects.
        raw._name = u"m";
        raw._func = reinterpret_cast<void*>(&HostMethod);
        raw._args_count = -1;
        auto* raws = engine->AddClass<TCounter>(QStringLiteral("Raw"));
        raws->New([](Tv8Context*, const QString&, V8Persistent) { return new TCounter; });
        // Attaches the record straight to the class template, past the Function<> wrapper that
        // Counter uses.
        v8_class_template_method(engine->Isolate(), raws->ClassData()->_template, &raw, 0);
        // Both classes are complete by now, and the context comes afterwards, so its first script
        // can already construct them.
        engine->ExportClasses();
        context = engine->NewContext(false, {});
        context->Eval<TVoid>(
            QStringLiteral("bench.js"),
            QStringLiteral("globalThis.counter = new Counter(); globalThis.raw = new Raw();"));
        // The loop's source is put in front of its arguments, as in "<loop>(raw, 1000000)". The
        // second arg() also scans the text inserted by the first, so kLoop must not contain a
        // percent sign followed by a digit.
        rawLoop = context->Eval<TRef<Tv8Function>>(
            QStringLiteral("bench.js"),
            QStringLiteral("() => %1(raw, %2)").arg(QLatin1String(kLoop)).arg(kCalls));
        loop = context->Eval<TRef<Tv8Function>>(
            QStringLiteral("bench.js"),
            QStringLiteral("() => %1(counter, %2)").arg(QLatin1String(kLoop)).arg(kCalls));

        auto* iso = static_cast<v8::Isolate*>(engine->Isolate());
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::FunctionTemplate> bare = v8::FunctionTemplate::New(iso);
        // The method sits on the prototype, so the instance created below inherits it.
        bare->PrototypeTemplate()->Set(iso, "m", v8::FunctionTemplate::New(iso, &BareMethod));
        v8::Local<v8::Context> local = v8::Context::New(iso);
        v8::Context::Scope scope(local);
        bareContext.Reset(iso, local);
        bareObject.Reset(iso, bare->GetFunction(local).ToLocalChecked()->NewInstance(local).ToLocalChecked());
        // Here the loop source is compiled alone, and running it yields the function itself.
        // As<>() does not convert, so kLoop has to be a function expression.
        v8::Local<v8::Script> script =
            v8::Script::Compile(local, v8::String::NewFromUtf8(iso, kLoop).ToLocalChecked()).ToLocalChecked();
        bareLoop.Reset(iso, script->Run(local).ToLocalChecked().As<v8::Function>());
    }

    // Enters the script once for the whole loop, so the cost of the eval object and the call is
    // spread over kCalls method calls. The sum, about 5 * 10^11 for a million calls, needs 64
    // bits.
    int64_t Run(Tv8Function* function) {
        const TRef<Tv8Eval<int64_t>> eval(new Tv8Eval<int64_t>(context));
        return eval->FunctionCall(nullptr, function, {}, {});
    }

    // Runs the same loop without the bridge, passing the object and the count as arguments. A
    // result that cannot be converted becomes 0, which the caller reports as a wrong sum.
    int64_t Bare() {
        auto* iso = static_cast<v8::Isolate*>(engine->Isolate());
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::Context> local = bareContext.Get(iso);
        v8::Context::Scope scope(local);
        v8::Local<v8::Value> arguments[] = {bareObject.Get(iso), v8::Integer::New(iso, kCalls)};
        return bareLoop.Get(iso)
            ->Call(local, v8::Undefined(iso), 2, arguments)
            .ToLocalChecked()
            ->IntegerValue(local)
            .FromMaybe(0);
    }
};

// The first benchmark builds the engine and both contexts before its timed loop starts; the others
// reuse them.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// The sum of i + 1 over the loop.

void PerCall(benchmark::State& state) {
    // The rate divides the calls by the measured time, and the inversion turns that into seconds
    // per call: 10 iterations of 1,000,000 calls in 0.5 s give 5e-8, that is 50 ns. It must follow
    // the loop, when the iteration count is final.
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(kCalls) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The baseline: what V8 itself takes for the loop and a native callback.
void BM_BareFunctionTemplate(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state)
        if (fixture.Bare() != kExpected) state.SkipWithError("wrong sum");
    PerCall(state);
}

void BM_BridgeRecord(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state)
        if (fixture.Run(fixture.rawLoop.get()) != kExpected) state.SkipWithError("wrong sum");
    PerCall(state);
}

// It enters through Run() just as BM_BridgeRecord does, so the gap between the two is what the
// member template adds to a call.
void BM_MemberTemplate(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state)
        if (fixture.Run(fixture.loop.get()) != kExpected) state.SkipWithError("wrong sum");
    PerCall(state);
}

} // namespace

// One iteration is a full loop of kCalls calls, hence milliseconds here and the single call's cost
// in ns_per_call.
BENCHMARK(BM_BareFunctionTemplate)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(1.0, 0.01));
BENCHMARK(BM_BridgeRecord)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(1.0, 0.01));
BENCHMARK(BM_MemberTemplate)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(1.0, 0.01));

#include "V8MembersBench.moc"
