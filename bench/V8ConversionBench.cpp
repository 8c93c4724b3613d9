// 100,000 numbers between a script and host Variants through the host's conversion records, beside
// hand-written loops over V8's own API (Array::Get, Array::New and Set) on the same isolate.
#include "Client/v8/v8.h"

#include "Common/Common.Environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <node.h>
#include <v8.h>

#include <benchmark/benchmark.h>

// V8's C++ API changes between Node major versions, and this code calls it directly, so a build
// against another major stops here.
static_assert(NODE_MAJOR_VERSION == 18);

namespace {

constexpr int kCount = 100000;

// The product object as far as the module loader's start needs it: the root folder.
struct TRootOnly {
    // The bridge is given the addresses of these records, and their _data points back at this
    // object. It must therefore stay at one address for as long as scripts can call it.
    TClassTemplateClassData fClass{};
    TClassTemplateStaticPropertyData fRootDir{};
    TClassTemplateStaticFunctionData fTake{}, fGive{};
    QString fRoot;
    TVariant fGiven;
    int32_t fTaken = 0;

    // Inside a host callback, where the isolate is locked already: the way member bindings
    // convert their arguments and results.
    static void Take(V8FunctionCallbackInfo info, void* context_data, void* data) {
        // Only the element count is kept; BM_ReadInCallback compares it with kCount to see that
        // the whole array arrived.
        TArg<TVariant> arg;
        arg.function_argument(static_cast<Tv8Context*>(context_data), info, 0);
        static_cast<TRootOnly*>(data)->fTaken = arg._v.ArrayCount();
    }
    static void Give(V8FunctionCallbackInfo info, void* context_data, void* data) {
        TArg<TVariant> result;
        result.function_return(static_cast<Tv8Context*>(context_data), info, static_cast<TRootOnly*>(data)->fGiven);
    }
    // Fills a record and attaches it to the class template, which must exist by then. The function
    // travels as a plain pointer, so the compiler cannot check its signature: it has to match that
    // of Take and Give, which cast data back to this object.
    void Method(Tv8Engine& engine, TClassTemplateStaticFunctionData& method, const char16_t* name, void* func) {
        method._name = name;
        method._func = func;
        method._data = this;
        method._args_count = -1;
        v8_class_template_static_method(engine.Isolate(), fClass._template, &method, 0);
    }

    static void RootDir(V8PropertyCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TArg<QString> result;
        result.set(context, static_cast<TRootOnly*>(data)->fRoot);
        v8_property_value_set(context->Isolate(), context->Handle(), info, result.Slot());
    }
    // The class template comes first because the property and both methods attach to it. The call
    // belongs before NewContext, since the scripts run there expect to find Quorvane as a global.
    void Publish(Tv8Engine& engine) {
        fClass._name = u"Quorvane";
        fClass._new_args_count = -1;
        fClass._template = v8_class_template_new(engine.Isolate(), &fClass);
        fRootDir._name = u"rootDir";
        fRootDir._get = reinterpret_cast<void*>(&RootDir);
        fRootDir._data = this;
        v8_class_template_static_property(engine.Isolate(), fClass._template, &fRootDir);
        Method(engine, fTake, u"take", reinterpret_cast<void*>(&Take));
        Method(engine, fGive, u"give", reinterpret_cast<void*>(&Give));
        v8_global_add_class(engine.Isolate(), engine.GlobalTemplate(), u"Quorvane", fClass._template);
    }
};

// Members are destroyed in reverse order, so the order here matters: the V8 handles and script
// references go before the engine that owns their isolate, and the engine goes before the session
// and the records it was given. QCoreApplication keeps referring to argc and argv, so these stand
// ahead of it.
struct TFixture {
    int argc = 1;
    char name[6] = "bench";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    QTemporaryDir root;
    TSessionBase session;
    TRootOnly quorvane;
    std::unique_ptr<Tv8Engine> engine;
    Tv8Context* context = nullptr;
    TRef<Tv8JsObject> holder;
    TRef<Tv8Function> take, give;
    // Both bounds are inclusive: 0 to 99,999 makes 100,000 elements. The two arrays get the same
    // numbers and differ only in how an element is stored.
    TVariant doubles = TVariant::CreateArray(varDouble, 0, kCount - 1);
    TVariant variants = TVariant::CreateArray(varVariant, 0, kCount - 1);
    v8::Global<v8::Context> bareContext;
    v8::Global<v8::Array> bareArray;

    TFixture() {
        // The root is kept without a trailing slash for the script's rootDir, while the
        // environment gets it with one. Both are set before the engine is created.
        quorvane.fRoot = QDir(root.path()).canonicalPath();
        Environment().SetSystemRootDir(quorvane.fRoot + QLatin1Char('/'));
        engine = std::make_unique<Tv8Engine>(nullptr, nullptr, &session);
        quorvane.Publish(*engine);
        context = engine->NewContext(false, {});
        // The assignment's value is the object itself, so holder refers to the same object the
        // scripts reach as globalThis.holder. Its array holds 0.5, 1.5 and so on up to 99999.5,
        // none of them an integer.
        holder = context->Eval<TRef<Tv8JsObject>>(
            QStringLiteral("bench.js"),
            QStringLiteral("globalThis.holder = { a: Array.from({ length: %1 }, (_, i) => i + 0.5) }").arg(kCount));
        // These only create the functions; the conversions run when a benchmark calls them.
        take = context->Eval<TRef<Tv8Function>>(QStringLiteral("bench.js"), QStringLiteral("() => Quorvane.take(holder.a)"));
        give = context->Eval<TRef<Tv8Function>>(QStringLiteral("bench.js"), QStringLiteral("() => { holder.b = Quorvane.give(); }"));
        for (int i = 0; i < kCount; ++i) {
            doubles.PutElement(i, TVariant(i + 0.25));
            variants.PutElement(i, TVariant(i + 0.25));
        }
        // Quorvane.give() returns the array of Variants, not the one of doubles.
        quorvane.fGiven = variants;
        auto* iso = static_cast<v8::Isolate*>(engine->Isolate());
        // Direct V8 calls need the lock first, then a handle scope, then an entered context. Local
        // handles end with the scope, so the context and the array are kept in Globals.
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::Context> local = v8::Context::New(iso);
        v8::Context::Scope scope(local);
        bareContext.Reset(iso, local);
        v8::Local<v8::Array> array = v8::Array::New(iso, kCount);
        for (int i = 0; i < kCount; ++i) array->Set(local, uint32_t(i), v8::Number::New(iso, i + 0.5)).Check();
        bareArray.Reset(iso, array);
    }
};

// One fixture serves all the benchmarks and is built by the first to run, ahead of its timed loop.
// Properties written to holder stay there for the next one.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// Each iteration starts outside any script, so it also pays for looking up the property "a".
void BM_ReadThroughTArg(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        const TVariant value = f.holder->Get<TVariant>(QStringLiteral("a"));
        if (value.ArrayCount() != kCount) state.SkipWithError("wrong count");
        benchmark::DoNotOptimize(value);
    }
}

// The eval object is made once, outside the timing. The count is checked after the loop and so
// covers the last call.
void BM_ReadInCallback(benchmark::State& state) {
    TFixture& f = Fixture();
    const TRef<Tv8Eval<TVoid>> eval(new Tv8Eval<TVoid>(f.context));
    for (auto _ : state) eval->FunctionCall(nullptr, f.take.get(), {}, {});
    if (f.quorvane.fTaken != kCount) state.SkipWithError("wrong count");
}

// The script stores the result in holder.b, so each call replaces the array of the call before.
void BM_WriteInCallback(benchmark::State& state) {
    TFixture& f = Fixture();
    const TRef<Tv8Eval<TVoid>> eval(new Tv8Eval<TVoid>(f.context));
    for (auto _ : state) eval->FunctionCall(nullptr, f.give.get(), {}, {});
}

// The lock and the scopes are taken anew in each iteration, and the handle scope drops the element
// handles of that pass, so they do not pile up.
void BM_ReadHandWritten(benchmark::State& state) {
    TFixture& f = Fixture();
    auto* iso = static_cast<v8::Isolate*>(f.engine->Isolate());
    for (auto _ : state) {
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::Context> local = f.bareContext.Get(iso);
        v8::Context::Scope scope(local);
        v8::Local<v8::Array> array = f.bareArray.Get(iso);
        TVariant value = TVariant::CreateArray(varVariant, 0, int32_t(array->Length()) - 1);
        for (uint32_t i = 0; i < array->Length(); ++i)
            value.PutElement(int32_t(i), TVariant(array->Get(local, i).ToLocalChecked()->NumberValue(local).FromJust()));
        benchmark::DoNotOptimize(value);
    }
}

void BM_WriteVariantsThroughTArg(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) f.holder->Set<TVariant>(QStringLiteral("b"), f.variants);
}

// The values equal those of BM_WriteVariantsThroughTArg, so the two figures differ by the kind of
// source array.
void BM_WriteDoublesThroughTArg(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) f.holder->Set<TVariant>(QStringLiteral("c"), f.doubles);
}

void BM_WriteHandWritten(benchmark::State& state) {
    TFixture& f = Fixture();
    auto* iso = static_cast<v8::Isolate*>(f.engine->Isolate());
    for (auto _ : state) {
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::Context> local = f.bareContext.Get(iso);
        v8::Context::Scope scope(local);
        v8::Local<v8::Array> array = v8::Array::New(iso, kCount);
        // RawDouble() reads the number without a conversion, which fits because the fixture filled
        // the elements from doubles: element 3 is 3.25.
        for (int32_t i = 0; i < kCount; ++i)
            array->Set(local, uint32_t(i), v8::Number::New(iso, f.variants.GetElement(i).RawDouble())).Check();
        // The array becomes a global of the bare context, which replaces the one from the previous
        // iteration.
        local->Global()->Set(local, v8::String::NewFromUtf8Literal(iso, "b"), array).Check();
    }
}

} // namespace

// An iteration converts the whole array, so 1 ms here means 10 ns per element.
BENCHMARK(BM_ReadThroughTArg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadHandWritten)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteVariantsThroughTArg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteDoublesThroughTArg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteInCallback)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteHandWritten)->Unit(benchmark::kMillisecond);
