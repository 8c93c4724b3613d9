// The message pump: bounded non-blocking passes of the isolate's loop, the platform's tasks in
// between, microtasks before and after.
#include "jsbridge/v8dll.Internal.h"

#include "Common/Common.MainThread.h"

#include <algorithm>
#include <mutex>

#include <poll.h>

namespace v8_pump {

namespace {

// One isolate belongs to one thread, so the depth of loop passes is the thread's own.
thread_local int LoopDepth = 0;

struct TTrace {
    std::mutex fLock;
    bool fEnabled = false;
    std::string fText;
};
TTrace& Trace() {
    static TTrace trace;
    return trace;
}
std::atomic<bool> TraceEnabled{false};

void Note(char step) {
    if (!TraceEnabled.load(std::memory_order_relaxed)) return;
    TTrace& trace = Trace();
    const std::lock_guard lock(trace.fLock);
    trace.fText += step;
}

// A checkpoint of an environment's context is Node.js's own: closing a callback scope runs the
// microtasks and then the environment's tick queue (process.nextTick, rejection checks), which a
// bare microtask checkpoint would leave waiting until the next callback of the loop.
void Checkpoint(v8::Isolate* isolate) {
    Note('C');
    v8::HandleScope handles(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8_context::v8_context_data* data = context.IsEmpty() ? nullptr : v8_context::ContextData(context);
    if (!data || !data->environment) return isolate->PerformMicrotaskCheckpoint();
    node::CallbackScope scope(isolate, context->Global(), {0, 0});
}

void Drain(v8::Isolate* isolate) {
    Note('D');
    v8_global::Engine().fPlatform->DrainTasks(isolate);
}

// One non-blocking pass; true when the loop has more work. Inside a callback of the loop the loop
// is not run again: libuv does not promise that nesting works.
bool Pass(uv_loop_t* loop) {
    if (LoopDepth > 0) return false;
    Note('P');
    ++LoopDepth;
    const int more = uv_run(loop, UV_RUN_NOWAIT);
    --LoopDepth;
    return more != 0;
}

bool Alive(uv_loop_t* loop) { return LoopDepth == 0 && uv_loop_alive(loop); }

} // namespace

bool InsideLoopCallback() { return LoopDepth > 0; }

void Pump(v8::Isolate* isolate, int32_t cycles) {
    v8::SealHandleScope seal(isolate);
    uv_loop_t* loop = v8_global::LoopOf(isolate);
    Checkpoint(isolate);
    Drain(isolate);
    bool more = false;
    if (Alive(loop)) {
        Pass(loop);
        Drain(isolate);
        more = Alive(loop) && Pass(loop);
    }
    if (more) {
        for (int32_t cycle = 2; cycle <= cycles; ++cycle) {
            if (!Alive(loop)) continue;
            Pass(loop);
            Drain(isolate);
            if (!Pass(loop)) return;
        }
    }
    Checkpoint(isolate);
}

void SettleAfterTermination(v8::Isolate* isolate, v8::Local<v8::Context> context) {
    v8_global::TIsolateState* state = v8_global::StateOf(isolate);
    if (!state || !state->fSettle.load() || InsideLoopCallback() || isolate->IsExecutionTerminating()) return;
    state->fSettle.store(false);
    v8_context::v8_context_data* data = v8_context::ContextData(context);
    if (!data || data->settle_timers.IsEmpty()) return;
    v8::TryCatch tryCatch(isolate);
    [[maybe_unused]] auto settled = data->settle_timers.Get(isolate)->Call(context, v8::Null(isolate), 0, nullptr);
}

bool WaitForPromise(v8::Isolate* isolate, v8::Local<v8::Promise> promise, const v8::TryCatch& tryCatch) {
    uv_loop_t* loop = v8_global::LoopOf(isolate);
    const auto pending = [&] { return promise->State() == v8::Promise::kPending && !tryCatch.HasCaught(); };
    while (pending()) {
        Pump(isolate, 10);
        if (!pending()) break;
        if (InsideLoopCallback()) return false;
        if (TMainThread::IsMainThread() && TMainThread::CheckSynchronize(0)) continue;
        int timeout = uv_backend_timeout(loop);
        timeout = timeout < 0 ? 10 : std::min(timeout, 10);
        if (timeout > 0) {
            pollfd events{uv_backend_fd(loop), POLLIN, 0};
            poll(&events, 1, timeout);
        }
    }
    return true;
}

} // namespace v8_pump

extern "C" {

void v8_process_messages(V8Isolate handle, V8Context context, int32_t cycles) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::Context> local = v8_global::BoxValue<v8::Context>(isolate, context);
    if (local.IsEmpty()) {
        v8_pump::Pump(isolate, cycles);
        return;
    }
    v8::Context::Scope contextScope(local);
    v8_pump::SettleAfterTermination(isolate, local);
    v8_pump::Pump(isolate, cycles);
}

int32_t v8_test_pump_trace(int32_t enable, char* buffer, int32_t size) {
    using namespace v8_pump;
    TTrace& trace = Trace();
    const std::lock_guard lock(trace.fLock);
    const auto length = static_cast<int32_t>(trace.fText.size());
    if (buffer && size > 0) {
        const size_t n = std::min<size_t>(trace.fText.size(), static_cast<size_t>(size) - 1);
        trace.fText.copy(buffer, n);
        buffer[n] = 0;
    }
    trace.fText.clear();
    TraceEnabled.store(enable != 0);
    return length;
}

} // extern "C"
