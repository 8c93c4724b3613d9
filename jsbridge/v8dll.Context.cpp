// Contexts with their Node.js environments, the bridge's bootstrap and the break function.
#include "jsbridge/v8dll.Internal.h"

#include "Common/Common.Environment.h"
#include "Common/Common.ProcessFence.h"

#include <QFileInfo>

#include <iterator>
#include <mutex>
#include <unordered_set>

namespace {

using namespace v8_global;
using v8_context::v8_context_data;

// Evaluated once per context with the engine's "vm", "url" and "fs" modules, its main module
// loader, in the fence, the program's "libraries" folder and, when the host keeps a code cache, its
// functions with what the loader's translation of modules is made of; its evaluator runs texts as
// classic scripts that import modules through that loader. With the cache, a script asked for so
// and every module translated from a text take their compiled code from it when the engine accepts
// it; what was compiled from the text is written to it once the current turn is over (a script's
// after its run, so that it holds the functions the run compiled; a module's before it runs, as
// the engine can only serialize a module that has not run). The engine's experimental-feature warnings are
// dropped here: Node.js 18 has no switch for that. In the fence `process.dlopen` refuses a path
// outside the "libraries" folder with the text of `Library`; what passes still meets the engine,
// which loads no addon there (nor in a worker).
const char16_t kBootstrap[] = uR"js(
((vm, url, esmLoader, fs, libraries, codeCache, internals) => {
  const { fileURLToPath, pathToFileURL } = url;
  if (typeof libraries === 'string') {
    const open = process.dlopen;
    const installed = (filename) => {
      if (libraries === '' || !filename.startsWith('/')) return false;
      try {
        const target = fs.realpathSync(filename);
        return target.startsWith(`${libraries}/`) && fs.statSync(target).isFile();
      } catch {
        return false;
      }
    };
    process.dlopen = function dlopen(module, filename, ...rest) {
      const path = String(filename);
      if (!installed(path)) throw new Error(`Native library ${path} is not allowed in server apps`);
      return Reflect.apply(open, process, [module, filename, ...rest]);
    };
  }
  const listeners = process.listeners('warning');
  process.removeAllListeners('warning');
  process.on('warning', (warning) => {
    if (warning && warning.name === 'ExperimentalWarning') return;
    for (const listener of listeners) listener.call(process, warning);
  });
  const parentOf = (filename) =>
    /^[A-Za-z][A-Za-z0-9+.-]+:/.test(filename) ? filename : pathToFileURL(filename).href;
  const scriptOptions = (filename) => ({
    filename,
    displayErrors: true,
    importModuleDynamically: (specifier, _referrer, attributes) =>
      esmLoader.import(specifier, parentOf(String(filename)), attributes),
  });
  const pending = [];
  const storeLater = (key, make) => {
    if (pending.push([key, make]) > 1) return;
    setImmediate(() => {
      for (const [pendingKey, pendingMake] of pending.splice(0)) {
        try {
          codeCache.store(pendingKey, pendingMake());
        } catch {}
      }
    });
  };
  // Code the engine takes from a cache has lost what ties its dynamic imports to their loader
  // (the engine keeps no host-defined options there): a text that may import so is compiled anew.
  const importsLater = (text) => /\bimport\s*\(/.test(text);
  const evalScript = (code, filename, cached) => {
    if (!cached || !codeCache || importsLater(code)) return vm.runInThisContext(code, scriptOptions(filename));
    const [key, cachedData] = codeCache.lookup(code, 0);
    const options = scriptOptions(filename);
    options.cachedData = cachedData;
    const script = new vm.Script(code, options);
    if (cachedData) codeCache.release(cachedData);
    if (!cachedData || script.cachedDataRejected) storeLater(key, () => script.createCachedData());
    return script.runInThisContext(options);
  };
  if (codeCache && internals) {
    const { translators, ModuleWrap, registerModule, maybeCacheSourceMap } = internals;
    const fromText = translators.get('module');
    const importModuleDynamically = (specifier, { url }, attributes) => esmLoader.import(specifier, url, attributes);
    // The modules whose compiled code is never kept: the loader names them (texts it keeps
    // protected) before they are translated.
    const unkept = new Set();
    Object.defineProperty(process, Symbol.for('quorvane.codeCache.unkept'), {
      value: (url) => { unkept.add(String(url)); },
    });
    let decoder;
    translators.set('module', async function moduleStrategy(url, body, isMain) {
      if (unkept.has(url)) return Reflect.apply(fromText, this, [url, body, isMain]);
      let source = body;
      if (typeof source !== 'string') {
        if (!ArrayBuffer.isView(source) && !(source instanceof ArrayBuffer))
          return Reflect.apply(fromText, this, [url, body, isMain]);
        decoder ??= new TextDecoder();
        source = decoder.decode(source);
      }
      if (importsLater(source)) return Reflect.apply(fromText, this, [url, source, isMain]);
      maybeCacheSourceMap?.(url, source);
      const [key, cachedData] = codeCache.lookup(source, 1);
      let module;
      if (cachedData) {
        try {
          module = new ModuleWrap(url, undefined, source, 0, 0, cachedData);
        } catch (error) {
          if (error?.code !== 'ERR_VM_MODULE_CACHED_DATA_REJECTED') throw error;
        } finally {
          codeCache.release(cachedData);
        }
      }
      if (!module) {
        module = new ModuleWrap(url, undefined, source, 0, 0);
        const made = module.createCachedData();
        storeLater(key, () => made);
      }
      registerModule(module, {
        __proto__: null,
        initializeImportMeta: (meta, wrap) => this.importMetaInitialize(meta, { url }),
        importModuleDynamically,
      });
      return module;
    });
  }
  return { fileURLToPath, pathToFileURL, evalScript };
})
)js";

// Made once per context with the engine's timers module and its native half: what puts the count
// of timers that keep the loop alive right again after a run was terminated inside a timer's
// callback, which skips the step that counts the timer out (the loop would then never wake for a
// timer set later).
const char16_t kSettleTimers[] = uR"js(
((timers, binding) => () => {
  let refed = 0;
  for (const list of Object.values(timers.timerListMap))
    for (let timer = list._idleNext; timer && timer !== list; timer = timer._idleNext)
      if (timer[timers.kRefed]) ++refed;
  binding.timeoutInfo[0] = refed;
  binding.toggleTimerRef(refed > 0);
})
)js";

// The global templates that already carry the break functions: a template takes no members once a
// context was made from it.
std::unordered_set<const void*>& TemplatesWithBreak() {
    static std::unordered_set<const void*> templates;
    return templates;
}
std::mutex TemplatesLock;

void DebugBreak(const v8::FunctionCallbackInfo<v8::Value>& info) {
    info.GetReturnValue().SetUndefined();
    v8_debugger::BreakInContext(info.GetIsolate()->GetCurrentContext());
}

v8::MaybeLocal<v8::Value> Require(v8::Local<v8::Context> context, v8::Local<v8::Function> require, const char* id) {
    v8::Isolate* isolate = context->GetIsolate();
    v8::Local<v8::Value> argument = v8::String::NewFromUtf8(isolate, id).ToLocalChecked();
    return require->Call(context, v8::Null(isolate), 1, &argument);
}

v8::Local<v8::Value> Member(v8::Local<v8::Context> context, v8::Local<v8::Value> object, const char* name) {
    if (object.IsEmpty() || !object->IsObject()) return {};
    v8::Local<v8::Value> value;
    if (!object.As<v8::Object>()
             ->Get(context, v8::String::NewFromUtf8(context->GetIsolate(), name).ToLocalChecked())
             .ToLocal(&value))
        return {};
    return value;
}

void SetUpTimersSettling(v8_context_data* data, v8::Local<v8::Context> context, v8::Local<v8::Function> run,
                         const node::StartExecutionCallbackInfo& info) {
    v8::Isolate* isolate = data->isolate;
    // Without it a termination inside a timer leaves the count as it stands; the context works.
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> timers, realm, binding, make, settle;
    if (!Require(context, info.native_require, "internal/timers").ToLocal(&timers) ||
        !Require(context, info.native_require, "internal/bootstrap/realm").ToLocal(&realm))
        return;
    v8::Local<v8::Value> bindingOf = Member(context, realm, "internalBinding");
    if (bindingOf.IsEmpty() || !bindingOf->IsFunction()) return;
    v8::Local<v8::Value> name = v8::String::NewFromUtf8Literal(isolate, "timers");
    if (!bindingOf.As<v8::Function>()->Call(context, v8::Null(isolate), 1, &name).ToLocal(&binding)) return;
    v8::Local<v8::Value> source = v8_text::New(isolate, kSettleTimers);
    if (!run->Call(context, v8::Null(isolate), 1, &source).ToLocal(&make) || !make->IsFunction()) return;
    v8::Local<v8::Value> arguments[] = {timers, binding};
    if (make.As<v8::Function>()->Call(context, v8::Null(isolate), 2, arguments).ToLocal(&settle) && settle->IsFunction())
        data->settle_timers.Reset(isolate, settle.As<v8::Function>());
}

// What the loader's translation of a module's text is made of, for the code cache's own: the
// table of translations, the engine's module class, the registration of a module's callbacks and
// the source-map note; undefined when one of the first three is missing (the loader then keeps its
// own translation).
v8::Local<v8::Value> TranslationInternals(v8::Local<v8::Context> context, const node::StartExecutionCallbackInfo& info) {
    v8::Isolate* isolate = context->GetIsolate();
    v8::TryCatch tryCatch(isolate);
    const auto required = [&](const char* AId, const char* AMember) {
        v8::Local<v8::Value> module;
        return Require(context, info.native_require, AId).ToLocal(&module) ? Member(context, module, AMember)
                                                                          : v8::Local<v8::Value>();
    };
    v8::Local<v8::Value> translators = required("internal/modules/esm/translators", "translators");
    v8::Local<v8::Value> registerModule = required("internal/modules/esm/utils", "registerModule");
    v8::Local<v8::Value> sourceMaps = required("internal/source_map/source_map_cache", "maybeCacheSourceMap");
    v8::Local<v8::Value> bindingOf = Member(context, [&] {
        v8::Local<v8::Value> realm;
        return Require(context, info.native_require, "internal/bootstrap/realm").ToLocal(&realm) ? realm
                                                                                               : v8::Local<v8::Value>();
    }(), "internalBinding");
    v8::Local<v8::Value> binding, moduleWrap;
    if (!bindingOf.IsEmpty() && bindingOf->IsFunction()) {
        v8::Local<v8::Value> name = v8::String::NewFromUtf8Literal(isolate, "module_wrap");
        if (bindingOf.As<v8::Function>()->Call(context, v8::Null(isolate), 1, &name).ToLocal(&binding))
            moduleWrap = Member(context, binding, "ModuleWrap");
    }
    if (translators.IsEmpty() || !translators->IsMap() || registerModule.IsEmpty() || !registerModule->IsFunction() ||
        moduleWrap.IsEmpty() || !moduleWrap->IsFunction())
        return v8::Undefined(isolate);
    v8::Local<v8::Object> internals = v8::Object::New(isolate);
    const auto set = [&](const char* AName, v8::Local<v8::Value> AValue) {
        [[maybe_unused]] auto done =
            internals->Set(context, v8::String::NewFromUtf8(isolate, AName).ToLocalChecked(), AValue);
    };
    set("translators", translators);
    set("ModuleWrap", moduleWrap);
    set("registerModule", registerModule);
    if (!sourceMaps.IsEmpty() && sourceMaps->IsFunction()) set("maybeCacheSourceMap", sourceMaps);
    return internals;
}

v8::MaybeLocal<v8::Value> StartExecution(v8_context_data* data, const node::StartExecutionCallbackInfo& info) {
    v8::Isolate* isolate = data->isolate;
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Value> vm, url, loader;
    if (!Require(context, info.native_require, "vm").ToLocal(&vm) || !vm->IsObject()) return {};
    if (!Require(context, info.native_require, "url").ToLocal(&url) || !url->IsObject()) return {};
    v8::Local<v8::Value> fs;
    if (!Require(context, info.native_require, "fs").ToLocal(&fs) || !fs->IsObject()) return {};
    loader = Member(context, [&] {
        v8::Local<v8::Value> module;
        return Require(context, info.native_require, "internal/process/esm_loader").ToLocal(&module)
                   ? module
                   : v8::Local<v8::Value>();
    }(), "esmLoader");
    v8::Local<v8::Value> hooks;
    if (Require(context, info.native_require, "internal/async_hooks").ToLocal(&hooks))
        if (v8::Local<v8::Value> clear = Member(context, hooks, "clearAsyncIdStack"); !clear.IsEmpty() && clear->IsFunction())
            data->clear_async_stack.Reset(isolate, clear.As<v8::Function>());
    v8::Local<v8::Value> run = Member(context, vm, "runInThisContext");
    if (run.IsEmpty() || !run->IsFunction()) return {};
    SetUpTimersSettling(data, context, run.As<v8::Function>(), info);
    v8::Local<v8::Value> source = v8_text::New(isolate, kBootstrap);
    v8::Local<v8::Value> bootstrap;
    if (!run.As<v8::Function>()->Call(context, v8::Null(isolate), 1, &source).ToLocal(&bootstrap) ||
        !bootstrap->IsFunction())
        return {};
    v8::Local<v8::Value> libraries = v8::Undefined(isolate);
    if (IsFencedProcess())
        libraries = v8_text::New(
            isolate,
            QFileInfo(Environment().fAppDir + QStringLiteral("libraries")).canonicalFilePath().toStdU16String());
    v8::Local<v8::Value> codeCache = v8_code_cache::Functions(isolate, context);
    v8::Local<v8::Value> internals =
        codeCache->IsUndefined() ? v8::Undefined(isolate).As<v8::Value>() : TranslationInternals(context, info);
    v8::Local<v8::Value> arguments[] = {vm, url, loader.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : loader, fs,
                                        libraries, codeCache, internals};
    v8::Local<v8::Value> members;
    if (!bootstrap.As<v8::Function>()->Call(context, v8::Null(isolate), std::size(arguments), arguments).ToLocal(&members) ||
        !members->IsObject())
        return {};
    v8::Local<v8::Value> toPath = Member(context, members, "fileURLToPath");
    v8::Local<v8::Value> toURL = Member(context, members, "pathToFileURL");
    v8::Local<v8::Value> evaluator = Member(context, members, "evalScript");
    for (v8::Local<v8::Value> member : {toPath, toURL, evaluator})
        if (member.IsEmpty() || !member->IsFunction()) return {};
    data->path_converter.Reset(isolate, toPath.As<v8::Function>());
    data->script_evaluator.Reset(isolate, evaluator.As<v8::Function>());
    data->module_evaluator.Reset(isolate, evaluator.As<v8::Function>());
    return info.process_object;
}

// Keeps the isolate's count of live contexts, and the sole one while there is one.
void NoteContexts(v8::Isolate* isolate, v8_context_data* data, int change) {
    TIsolateState* state = StateOf(isolate);
    if (!state) return;
    state->fLiveContexts += change;
    // After the second one goes, the remaining one is found by lookup again.
    state->fSole = change > 0 && state->fLiveContexts == 1 ? data : nullptr;
}

v8::Local<v8::FunctionTemplate> BreakFunction(v8::Isolate* isolate) { return v8::FunctionTemplate::New(isolate, &DebugBreak); }

} // namespace

namespace v8_context {

void ForgetTemplate(const void* box) {
    const std::lock_guard lock(TemplatesLock);
    TemplatesWithBreak().erase(box);
}

} // namespace v8_context

extern "C" {

V8Context v8_context_new(V8Isolate handle, int32_t number, V8Box global_template, ContextErrorCallback on_error,
                         void* user_data) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngine& engine = Engine();
    TEngineScope scope(isolate);
    v8::Local<v8::ObjectTemplate> templ = BoxValue<v8::ObjectTemplate>(isolate, global_template);
    if (templ.IsEmpty()) templ = v8::ObjectTemplate::New(isolate);
    bool addBreak;
    {
        const std::lock_guard lock(TemplatesLock);
        addBreak = TemplatesWithBreak().insert(global_template).second;
    }
    if (addBreak) {
        for (const char* name : {"debugBreak", "DebugBreak"})
            templ->Set(v8::String::NewFromUtf8(isolate, name, v8::NewStringType::kInternalized).ToLocalChecked(),
                       BreakFunction(isolate));
    }
    v8::Local<v8::Context> context = node::NewContext(isolate, templ);
    if (context.IsEmpty()) return nullptr;
    v8::Context::Scope contextScope(context);
    // A fenced process loads no addon, in this environment or in the workers it starts (they take
    // the flag over).
    const auto flags = static_cast<node::EnvironmentFlags::Flags>(
        node::EnvironmentFlags::kDefaultFlags | node::EnvironmentFlags::kHideConsoleWindows |
        node::EnvironmentFlags::kNoGlobalSearchPaths | node::EnvironmentFlags::kNoCreateInspector |
        (IsFencedProcess() ? node::EnvironmentFlags::kNoNativeAddons : node::EnvironmentFlags::kNoFlags));
    node::IsolateData* isolateData =
        node::CreateIsolateData(isolate, LoopOf(isolate), engine.fPlatform.get(), engine.fAllocator.get());
    node::Environment* environment =
        node::CreateEnvironment(isolateData, context, engine.fInit->args(), engine.fInit->exec_args(), flags,
                                node::AllocateEnvironmentThreadId(), {});
    auto* data = new v8_context_data;
    data->isolate = isolate;
    data->number = number;
    data->user_data = user_data;
    data->environment = environment;
    data->isolate_data = isolateData;
    data->on_error = on_error;
    data->object_prototype.Reset(isolate, v8::Object::New(isolate)->GetPrototype());
    // The record is in place before loading, so that scripts of the start-up already find it.
    context->SetAlignedPointerInEmbedderData(v8_context::kContextDataSlot, data);
    NoteContexts(isolate, data, +1);
    if (environment)
        node::LoadEnvironment(environment, [data](const node::StartExecutionCallbackInfo& info) {
            return StartExecution(data, info);
        });
    v8_pump::Pump(isolate, 10);
    return NewBox(isolate, context);
}

void v8_context_free(V8Isolate handle, V8Context box) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    v8_context_data* data;
    TEngineScope scope(isolate);
    {
        // A local handle is a root: the context's own lives in this scope only, so that the
        // collection at the end finds the context unreachable.
        v8::HandleScope handles(isolate);
        v8::Local<v8::Context> context = BoxValue<v8::Context>(isolate, box);
        if (context.IsEmpty()) return FreeBox(AsBox(box));
        v8::Context::Scope contextScope(context);
        data = v8_context::ContextData(context);
        if (data && data->environment) {
            node::EmitProcessBeforeExit(data->environment);
            node::EmitProcessExit(data->environment);
        }
        // What scripts no longer reach goes while the context is whole.
        isolate->LowMemoryNotification();
        v8_pump::Pump(isolate, 10);
        context->SetAlignedPointerInEmbedderData(v8_context::kContextDataSlot, nullptr);
        if (data) NoteContexts(isolate, data, -1);
    }
    FreeBox(AsBox(box));
    if (data && data->environment) node::Stop(data->environment);
    v8_pump::Pump(isolate, 10);
    Engine().fPlatform->DrainTasks(isolate);
    isolate->ContextDisposedNotification(true);
    isolate->ClearKeptObjects();
    isolate->PerformMicrotaskCheckpoint();
    if (data) {
        data->path_converter.Reset();
        data->clear_async_stack.Reset();
        data->settle_timers.Reset();
        data->object_prototype.Reset();
        data->module_evaluator.Reset();
        data->script_evaluator.Reset();
        if (data->environment) node::FreeEnvironment(data->environment);
        node::FreeIsolateData(data->isolate_data);
        // Stopping the environment terminated the isolate's running script; the isolate's other
        // contexts go on.
        isolate->CancelTerminateExecution();
        delete data;
    }
    // Nothing holds the context now (its environment kept it until here): one full collection
    // frees what its globals and closures still held, and the hosts hear of each object.
    isolate->LowMemoryNotification();
    v8_pump::Pump(isolate, 10);
}

void v8_context_enter(V8Isolate handle, V8Context box) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = BoxValue<v8::Context>(isolate, box);
    if (!context.IsEmpty()) context->Enter();
}

void v8_context_leave(V8Isolate handle, V8Context box) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = BoxValue<v8::Context>(isolate, box);
    if (!context.IsEmpty()) context->Exit();
}

} // extern "C"
