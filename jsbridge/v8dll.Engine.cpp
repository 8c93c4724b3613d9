// Start-up and shut-down of the engine, the engine options, isolates and the live-object count.
#include "jsbridge/v8dll.Internal.h"
#include "jsbridge/v8dll.Landlock.h"

#include "Common/Common.Log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>

#include <sys/stat.h>

namespace v8_global {

TEngine& Engine() {
    static TEngine engine;
    return engine;
}

void FreeBox(TBox* box) {
    if (!box) return;
    box->fHandle.Reset();
    delete box;
}

} // namespace v8_global

namespace {

using namespace v8_global;

void LogError(const QString& text) { Log(QString())->LogError(text); }

// The engine options of the host's parameters, as the engine's own switches name them, and the
// folders that the file-system switches collect.
struct TEngineOptions {
    std::vector<std::string> fOptions;
    std::vector<std::string> fRead;
    std::vector<std::string> fWrite;
    std::string fError; // a switch without its folder
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

TEngineOptions BuildOptions(int32_t argc, char** argv) {
    TEngineOptions result;
    v8_landlock::FolderSwitches(argc, argv, result.fRead, result.fWrite, result.fError);
    result.fOptions = {"Quorvane", "--title=Quorvane", "--expose-gc", "--expose-internals", "--experimental-vm-modules",
                       "--disable-warning=ExperimentalWarning"};
    // The one engine option a host passes as it stands: the bound of the heap, in MiB.
    for (int32_t i = 0; i < argc; ++i)
        if (argv && argv[i] && StartsWith(argv[i], "--max-old-space-size=")) result.fOptions.emplace_back(argv[i]);
    if (!result.fRead.empty() || !result.fWrite.empty()) {
        result.fOptions.push_back("--permission");
        for (const std::string& folder : result.fRead) result.fOptions.push_back("--allow-fs-read=" + folder);
        for (const std::string& folder : result.fWrite) result.fOptions.push_back("--allow-fs-write=" + folder);
    }
    result.fOptions.push_back("--no-node-snapshot");
    return result;
}

// What Node.js 18 is given: it knows neither the warning filter nor the permission model. The
// bootstrap drops experimental warnings, and the file-system restriction stands in for the
// permission model.
std::vector<std::string> NodeArguments(const std::vector<std::string>& options) {
    std::vector<std::string> args;
    for (const std::string& option : options) {
        if (StartsWith(option, "--disable-warning=") || option == "--permission" || StartsWith(option, "--allow-fs-"))
            continue;
        args.push_back(option);
    }
    return args;
}

void CopyVersion(const char* version, char* field) {
    std::memset(field, 0, 50);
    std::memcpy(field, version, strnlen(version, 50));
}

// libnode aborts at start-up unless these built-ins exist at the paths compiled into it.
const char* const kBuiltIns[] = {"/usr/share/nodejs/acorn/dist/acorn.js", "/usr/share/nodejs/acorn-walk/dist/walk.js",
                                 "/usr/share/nodejs/cjs-module-lexer/lexer.js",
                                 "/usr/share/nodejs/cjs-module-lexer/dist/lexer.js",
                                 "/usr/share/nodejs/undici/undici-fetch.js"};

bool BuiltInsPresent() {
    for (const char* file : kBuiltIns) {
        struct stat st{};
        if (stat(file, &st) != 0) {
            LogError(QStringLiteral("The script engine cannot start: its built-in file \"%1\" is missing")
                         .arg(QString::fromUtf8(file)));
            return false;
        }
    }
    return true;
}

void* BridgeAlloc(int32_t size) { return size < 0 ? nullptr : std::malloc(static_cast<size_t>(size)); }
void BridgeFree(void* memory) { std::free(memory); }

void LoopFinished(void* flag) { *static_cast<bool*>(flag) = true; }

int StopEnvironment(node::Environment* env) { return node::Stop(env); }

std::atomic<V8OutOfMemoryHandler> gOutOfMemoryHandler{nullptr};

void OnOutOfMemory(const char* location, bool is_heap) {
    if (V8OutOfMemoryHandler handler = gOutOfMemoryHandler.load()) handler(is_heap ? 1 : 0);
    std::fprintf(stderr, "FATAL ERROR: %s %s\n", location ? location : "",
                 is_heap ? "JavaScript heap out of memory" : "process out of memory");
    std::abort();
}

// The interrupt of v8_isolate_terminate, on the isolate's thread inside the running script.
void BeginTermination(v8::Isolate* isolate, void*) {
    TIsolateState* state = StateOf(isolate);
    if (!state || !state->fTerminate.exchange(false)) return;
    {
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8_context::v8_context_data* data = context.IsEmpty() ? nullptr : v8_context::ContextData(context);
        if (!data) data = state->fSole;
        if (data && !context.IsEmpty() && !data->clear_async_stack.IsEmpty()) {
            v8::TryCatch tryCatch(isolate);
            [[maybe_unused]] auto cleared = data->clear_async_stack.Get(isolate)->Call(context, v8::Null(isolate), 0, nullptr);
        }
    }
    state->fSettle.store(true);
    isolate->TerminateExecution();
}

} // namespace

void v8_global::ForgetWrapperMaps(v8::Isolate* isolate, v8::GCType, v8::GCCallbackFlags) {
    if (TIsolateState* state = StateOf(isolate)) std::fill(std::begin(state->fWrapperMaps), std::end(state->fWrapperMaps), 0);
}

void v8_global::WrapperWeakCallback(const v8::WeakCallbackInfo<ObjectWrapper>& info) {
    ObjectWrapper* wrapper = info.GetParameter();
    Engine().fObjectCount.fetch_sub(1, std::memory_order_relaxed);
    if (TIsolateState* state = StateOf(info.GetIsolate())) state->fWrappers.erase(wrapper);
    const TClassTemplateClassData* classData = wrapper->fClass;
    if (classData && classData->_free && !(wrapper->fFlags & V8_WRAPPER_NO_FREE) && wrapper->fHost)
        classData->_free(wrapper->fHost);
    wrapper->fBox.fHandle.Reset();
    delete wrapper;
}

extern "C" {

int32_t v8_init(Tv8Platform* platform) {
    TEngine& engine = Engine();
    if (engine.fPlatform) return 1;
    if (engine.fEnded) {
        LogError(QStringLiteral("The script engine cannot start again once it has ended in this process"));
        return 0;
    }
    if (!platform) return 0;
    const TEngineOptions options = BuildOptions(platform->_argc, platform->_argv);
    if (!options.fError.empty()) {
        LogError(QStringLiteral("The script engine cannot start: %1").arg(QString::fromStdString(options.fError)));
        return 0;
    }
    if (!BuiltInsPresent()) return 0;
    if (!options.fRead.empty() || !options.fWrite.empty()) {
        std::string error;
        const std::vector<const void*> engineCode = {reinterpret_cast<const void*>(&v8_init),
                                                     reinterpret_cast<const void*>(&StopEnvironment),
                                                     reinterpret_cast<const void*>(&uv_loop_init)};
        if (!v8_landlock::Restrict(options.fRead, options.fWrite, engineCode, error)) {
            LogError(QStringLiteral("The script engine cannot start with restricted file access: %1")
                         .arg(QString::fromStdString(error)));
            return 0;
        }
    }
    engine.fInit = node::InitializeOncePerProcess(
        NodeArguments(options.fOptions),
        {node::ProcessInitializationFlags::kNoInitializeV8, node::ProcessInitializationFlags::kNoInitializeNodeV8Platform});
    if (!engine.fInit->errors().empty() || engine.fInit->early_return()) {
        QStringList errors;
        for (const std::string& error : engine.fInit->errors()) errors << QString::fromStdString(error);
        LogError(QStringLiteral("The script engine cannot start: %1").arg(errors.join(QStringLiteral("; "))));
        engine.fEnded = true;
        return 0;
    }
    engine.fPlatform = node::MultiIsolatePlatform::Create(4);
    if (!engine.fAllocator) engine.fAllocator = node::ArrayBufferAllocator::Create(false);
    v8::V8::InitializePlatform(engine.fPlatform.get());
    if (!v8::V8::Initialize()) {
        v8::V8::DisposePlatform();
        engine.fPlatform.reset();
        LogError(QStringLiteral("The script engine cannot start: V8 refused to initialise"));
        return 0;
    }
    platform->_alloc = &BridgeAlloc;
    platform->_free = &BridgeFree;
    CopyVersion(v8::V8::GetVersion(), platform->_version);
    return 1;
}

void v8_cleanup(void) {
    TEngine& engine = Engine();
    if (!engine.fPlatform) return;
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    node::TearDownOncePerProcess();
    engine.fPlatform.reset();
    engine.fEnded = true;
}

V8Isolate v8_isolate_new(void) {
    TEngine& engine = Engine();
    if (!engine.fPlatform) return nullptr;
    auto* loop = static_cast<uv_loop_t*>(std::calloc(1, sizeof(uv_loop_t)));
    if (!loop || uv_loop_init(loop) != 0) {
        std::free(loop);
        return nullptr;
    }
    uv_loop_configure(loop, UV_METRICS_IDLE_TIME);
    v8::Isolate* isolate = node::NewIsolate(engine.fAllocator, loop, engine.fPlatform.get());
    if (!isolate) {
        uv_loop_close(loop);
        std::free(loop);
        return nullptr;
    }
    {
        v8::Locker locker(isolate);
        v8::Isolate::Scope scope(isolate);
        isolate->SetData(kEventLoopSlot, loop);
        isolate->SetData(kStateSlot, new TIsolateState);
        // An error report carries the frames of the throw, not only of the place that caught it.
        isolate->SetCaptureStackTraceForUncaughtExceptions(true, 10, v8::StackTrace::kDetailed);
        if (gOutOfMemoryHandler.load()) isolate->SetOOMErrorHandler(&OnOutOfMemory);
        // Both ends of a collection: one nested in another's callbacks calls none of its own.
        constexpr auto kOldGeneration =
            static_cast<v8::GCType>(v8::kGCTypeAll & ~(v8::kGCTypeScavenge | v8::kGCTypeMinorMarkCompact));
        isolate->AddGCPrologueCallback(&ForgetWrapperMaps, kOldGeneration);
        isolate->AddGCEpilogueCallback(&ForgetWrapperMaps, kOldGeneration);
        isolate->SetData(kIsolateDataSlot,
                         node::CreateIsolateData(isolate, loop, engine.fPlatform.get(), engine.fAllocator.get()));
    }
    return isolate;
}

void v8_isolate_free(V8Isolate handle) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!isolate) return;
    TEngine& engine = Engine();
    uv_loop_t* loop;
    {
        v8::Locker locker(isolate);
        // The hosts enter their isolate once after creating it; an entered isolate cannot go.
        while (v8::Isolate::GetCurrent() == isolate) isolate->Exit();
        v8::Isolate::Scope scope(isolate);
        loop = LoopOf(isolate);
        if (node::IsolateData* data = IsolateDataOf(isolate)) node::FreeIsolateData(data);
        isolate->SetData(kIsolateDataSlot, nullptr);
        // Twins still alive: their host objects keep what the twins held (the hosts release
        // tracked ones with their contexts), only the wrappers go.
        if (TIsolateState* state = StateOf(isolate)) {
            for (ObjectWrapper* wrapper : state->fWrappers) {
                wrapper->fBox.fHandle.Reset();
                delete wrapper;
                Engine().fObjectCount.fetch_sub(1, std::memory_order_relaxed);
            }
            state->fWrappers.clear();
            const std::lock_guard lock(state->fInterruptsLock);
            for (TIsolateState::TInterrupt* request : state->fInterrupts) delete request;
            state->fInterrupts.clear();
        }
        isolate->RemoveGCPrologueCallback(&ForgetWrapperMaps);
        isolate->RemoveGCEpilogueCallback(&ForgetWrapperMaps);
        delete StateOf(isolate);
        isolate->SetData(kStateSlot, nullptr);
    }
    bool finished = false;
    engine.fPlatform->AddIsolateFinishedCallback(isolate, &LoopFinished, &finished);
    engine.fPlatform->UnregisterIsolate(isolate);
    isolate->Dispose();
    while (!finished) uv_run(loop, UV_RUN_ONCE);
    uv_loop_close(loop);
    std::free(loop);
}

void v8_set_out_of_memory_handler(V8OutOfMemoryHandler handler) { gOutOfMemoryHandler.store(handler); }

void v8_isolate_request_interrupt(V8Isolate handle, V8InterruptCallback callback, void* data) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TIsolateState* state = isolate ? StateOf(isolate) : nullptr;
    if (!state || !callback) return;
    // The engine's callback carries one pointer: the host's callback and data travel in a record of
    // the isolate's, which the callback takes out.
    auto* request = new TIsolateState::TInterrupt{callback, data};
    {
        const std::lock_guard lock(state->fInterruptsLock);
        state->fInterrupts.insert(request);
    }
    isolate->RequestInterrupt(
        [](v8::Isolate* running, void* record) {
            TIsolateState* owner = StateOf(running);
            auto* entry = static_cast<TIsolateState::TInterrupt*>(record);
            {
                const std::lock_guard lock(owner->fInterruptsLock);
                if (owner->fInterrupts.erase(entry) == 0) return;
            }
            const TIsolateState::TInterrupt taken = *entry;
            delete entry;
            taken.fCallback(running, taken.fData);
        },
        request);
}

void v8_isolate_terminate(V8Isolate handle) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TIsolateState* state = isolate ? StateOf(isolate) : nullptr;
    if (!state) return;
    // The termination begins on the isolate's own thread, inside the running script: there the
    // environment's asynchronous contexts are reset first, since the unwinding skips the frames
    // that would pop them and Node.js ends the process on a stack it finds out of order.
    state->fTerminate.store(true);
    isolate->RequestInterrupt(&BeginTermination, nullptr);
}

void v8_isolate_cancel_terminate(V8Isolate handle) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TIsolateState* state = isolate ? StateOf(isolate) : nullptr;
    if (!state) return;
    state->fTerminate.store(false);
    isolate->CancelTerminateExecution();
}

uint8_t v8_isolate_is_terminating(V8Isolate handle) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TIsolateState* state = isolate ? StateOf(isolate) : nullptr;
    if (!state) return 0;
    return state->fTerminate.load() || isolate->IsExecutionTerminating() ? 1 : 0;
}

void v8_isolate_enter(V8Isolate isolate) {
    if (isolate) static_cast<v8::Isolate*>(isolate)->Enter();
}

void v8_isolate_leave(V8Isolate isolate) {
    if (isolate) static_cast<v8::Isolate*>(isolate)->Exit();
}

int64_t v8_isolate_adjust_amount_of_external_allocated_memory(V8Isolate handle, int64_t change) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    v8::Locker locker(isolate);
    v8::Isolate::Scope scope(isolate);
    return isolate->AdjustAmountOfExternalAllocatedMemory(change);
}

int32_t v8_object_count(V8Isolate, V8Context) {
    return static_cast<int32_t>(Engine().fObjectCount.load(std::memory_order_relaxed));
}

V8Box v8_object_template_new(V8Isolate handle, int32_t internal_fields) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::ObjectTemplate> templ = v8::ObjectTemplate::New(isolate);
    templ->SetInternalFieldCount(internal_fields);
    return NewBox(isolate, templ);
}

void v8_object_template_free(V8Box box) {
    v8_context::ForgetTemplate(box);
    ForgetClassTemplate(box);
    FreeBox(AsBox(box));
}

void v8_class_template_free(V8Box box) { v8_object_template_free(box); }

int32_t v8_test_engine_options(int32_t argc, char** argv, char* buffer, int32_t size) {
    const TEngineOptions options = BuildOptions(argc, argv);
    std::string text;
    for (const std::string& option : options.fOptions) text += option + "\n";
    if (buffer && size > 0) {
        std::strncpy(buffer, text.c_str(), static_cast<size_t>(size) - 1);
        buffer[size - 1] = 0;
    }
    return static_cast<int32_t>(options.fOptions.size());
}

void v8_test_copy_version(const char* version, char* field) { CopyVersion(version, field); }

} // extern "C"
