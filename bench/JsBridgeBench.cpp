// A script calling a host method 1,000,000 times through the bridge (method handler, the host's
// callback reading its Int32 argument with v8_function_argument_get and answering with
// v8_function_result_set), beside the same loop over a bare V8 FunctionTemplate callback on the
// same isolate.
#include "jsbridge/v8dll.h"
#include "bench/BenchShortRun.h"
#include "bench/BridgeCallBench.h"

#include <node.h>
#include <v8.h>

#include <benchmark/benchmark.h>

#include <cstring>

// Runs one loop source, kLoop, in two contexts of the same isolate: one set up through the
// bridge's v8_ functions, the other through V8's own classes. A single fixture, built at first
// use, holds both. Evaluate runs a script in the bridge's context and takes the number back
// through a slot, while Bare calls the compiled loop function directly. Both benchmarks check the
// result against kExpected, so a pass with lost or wrong calls is reported as an error. The build
// stops here unless Node's headers are of major version 18.
static_assert(NODE_MAJOR_VERSION == 18);

using namespace BridgeCallBench;

namespace {

struct TFixture {
    V8Isolate isolate = nullptr;
    V8Context context = nullptr;
    // The context's global template, held as long as the fixture (the process).
    V8Box global = nullptr;
    // The bridge is given the addresses of these two records, and the static fixture keeps them in
    // place while scripts run.
    TClassTemplateClassData hostClass{};
    TClassTemplateFunctionData method{};
    v8::Global<v8::Context> bareContext;
    v8::Global<v8::Function> bareLoop;
    v8::Global<v8::Object> bareObject;

    TFixture() {
        Tv8Platform platform{};
        if (!v8_init(&platform)) std::abort();
        isolate = BenchIsolate = v8_isolate_new();
        v8_isolate_enter(isolate);
        hostClass._name = u"Host";
        hostClass._new_args_count = -1;
        hostClass._template = v8_class_template_new(isolate, &hostClass);
        method._name = u"m";
        // The cast drops the function's type, so the compiler cannot check HostMethod's signature
        // against the way the bridge calls it.
        method._func = reinterpret_cast<void*>(&HostMethod);
        method._args_count = -1;
        v8_class_template_method(isolate, hostClass._template, &method, 0);
        global = v8_object_template_new(isolate, 0);
        // The order matters: the method goes on the class template, the class on the global
        // template, and only then is a context made from it. V8 does not allow a function template
        // to change once it has been instantiated.
        v8_global_add_class(isolate, global, u"Host", hostClass._template);
        context = v8_context_new(isolate, 1, global, nullptr, nullptr);
        // The closing 1 makes the script's result an integer, which fits the slot Evaluate passes.
        Evaluate((std::string("globalThis.loop = ") + kLoop + "; globalThis.host = new Host(); 1").c_str());

        auto* iso = static_cast<v8::Isolate*>(isolate);
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::FunctionTemplate> bare = v8::FunctionTemplate::New(iso);
        bare->PrototypeTemplate()->Set(iso, "m", v8::FunctionTemplate::New(iso, &BareMethod));
        v8::Local<v8::Context> local = v8::Context::New(iso);
        v8::Context::Scope scope(local);
        // Locals end with the handle scope of this constructor, so what Bare needs later is kept
        // in Global handles.
        bareContext.Reset(iso, local);
        bareObject.Reset(iso, bare->GetFunction(local).ToLocalChecked()->NewInstance(local).ToLocalChecked());
        v8::Local<v8::Script> script =
            v8::Script::Compile(local, v8::String::NewFromUtf8(iso, kLoop).ToLocalChecked()).ToLocalChecked();
        bareLoop.Reset(iso, script->Run(local).ToLocalChecked().As<v8::Function>());
    }

    int64_t Evaluate(const char* source) {
        // Widens byte by byte, so the source must be plain ASCII.
        std::u16string text(source, source + std::strlen(source));
        // Starts at 0, so a script that leaves the slot untouched returns 0, which the benchmarks
        // report as a wrong sum.
        int64_t value = 0;
        V8Slot slot{V8_INT64, &value, 0, nullptr};
        TCallContext call{};
        call._isolate = isolate;
        call._context = context;
        v8_eval_script(&call, u"bench.js", text.c_str(), &slot);
        v8_error_clear(call._error);
        return value;
    }

    int64_t Bare() {
        auto* iso = static_cast<v8::Isolate*>(isolate);
        v8::Locker locker(iso);
        v8::HandleScope handles(iso);
        v8::Local<v8::Context> local = bareContext.Get(iso);
        v8::Context::Scope scope(local);
        v8::Local<v8::Value> arguments[] = {bareObject.Get(iso), v8::Integer::New(iso, kCalls)};
        // ToLocalChecked ends the process if the loop throws; a result that cannot become an
        // integer gives 0 instead. The scopes above are entered once per kCalls calls, so they
        // hardly weigh on the time of one.
        return bareLoop.Get(iso)->Call(local, v8::Undefined(iso), 2, arguments).ToLocalChecked()->IntegerValue(local).FromMaybe(0);
    }
};

TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

// The sum of i + 1 over the loop.

void BM_BridgeMethod(benchmark::State& state) {
    TFixture& fixture = Fixture();
    const std::string source = "loop(host, " + std::to_string(kCalls) + ")";
    for (auto _ : state) {
        if (fixture.Evaluate(source.c_str()) != kExpected) state.SkipWithError("wrong sum");
    }
    // The rate is calls per second, and inverting it gives seconds per call. With 1,000,000 calls
    // a pass, 10 passes in 0.5 s are 20,000,000 calls per second, or 0.00000005 s each, printed as
    // 50n.
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BareFunctionTemplate(benchmark::State& state) {
    TFixture& fixture = Fixture();
    for (auto _ : state) {
        if (fixture.Bare() != kExpected) state.SkipWithError("wrong sum");
    }
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(kCalls) * state.iterations(),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_BareFunctionTemplate)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(1.0, 0.01));
BENCHMARK(BM_BridgeMethod)->Unit(benchmark::kMillisecond)->MinTime(BenchSize(1.0, 0.01));
