// What the two call benchmarks of the script engine share: the script loop that calls o.m(i) n
// times, a host method (Int32 in, Int32 out) on the bridge's exports, and the same method as a
// bare V8 FunctionTemplate callback.
#pragma once

#include "jsbridge/v8dll.h"

// node.h brings the engine's own header: a plain "v8.h" may name the host side's unit.
#include <node.h>

#include <cstdint>

namespace BridgeCallBench {

constexpr int kCalls = 1000000;
constexpr int64_t kExpected = static_cast<int64_t>(kCalls) * (kCalls + 1) / 2;

const char kLoop[] =
    "(function loop(o, n) { let s = 0; for (let i = 0; i < n; i++) s += o.m(i); return s; })";

// The isolate the host method reads its argument from; set by the benchmark's fixture.
inline V8Isolate BenchIsolate = nullptr;

// Reads its argument with v8_function_argument_get and answers with v8_function_result_set.
inline void HostMethod(ExternalObject, V8FunctionCallbackInfo info, void*, void*) {
    int32_t x = 0;
    V8Slot argument{V8_INT32, &x, 0, nullptr};
    v8_function_argument_get(BenchIsolate, nullptr, info, 0, &argument);
    int32_t result = x + 1;
    V8Slot slot{V8_INT32, &result, 0, nullptr};
    v8_function_result_set(BenchIsolate, nullptr, info, &slot);
}

inline void BareMethod(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    const int32_t x = info[0]->Int32Value(context).FromMaybe(0);
    info.GetReturnValue().Set(x + 1);
}

} // namespace BridgeCallBench
