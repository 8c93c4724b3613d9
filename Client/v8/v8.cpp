// The host side of the script engine.
#include "Client/v8/v8.h"
#include "Client/v8/v8.Classes.h"
#include "Client/v8/v8.Objects.h"
#include "Client/v8/v8.Debugger.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QHash>

#include <cmath>
#include <cstdlib>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Borrows the string's own zero-terminated buffer. The pointer is good only while value lives
// unchanged; for a temporary that means until the end of the full expression, which is enough for
// an argument of a bridge call.
const char16_t* Text(const QString& value) {
    return reinterpret_cast<const char16_t*>(value.utf16());
}

// The kernel's thread id, a plain number that can serve as a hash key and be stored in the isolate
// record. The engine keeps a std::thread::id beside it for checking which thread is calling.
uint32_t CurrentThreadId() {
    return uint32_t(::syscall(SYS_gettid));
}

// Process-wide state of the engine: the platform record, the kept command-line texts, whether
// the engine was started, and the thread that starts it early, while it runs.
struct TProcessEngine {
    Tv8Platform fPlatform{};
    // These byte arrays own the texts that fArgv points into, and the platform record points at
    // fArgv in turn. The list must therefore stay unchanged from KeepArguments until the engine
    // has been cleaned up.
    std::vector<QByteArray> fArgs;
    std::vector<char*> fArgv;
    bool fInitialized = false;
    // Joinable from StartProcessEarly until WaitForProcessStart has joined it, which doubles as
    // the sign that an early start is under way. Destroying a joinable std::thread terminates the
    // program, so it has to be joined before the process ends.
    std::thread fStarter;
};

TProcessEngine& ProcessEngine() {
    static TProcessEngine engine;
    return engine;
}

// Maps a kernel thread id to the isolate of that thread. The Tv8Engine constructor refuses a
// thread that already has an entry, and Destroy removes the entry with the isolate, after which
// the thread may get a new engine.
QHash<uint32_t, TRef<Tv8IsolateInfo>>& IsolateThreadMap() {
    static QHash<uint32_t, TRef<Tv8IsolateInfo>> map;
    return map;
}

// The program's arguments the engine reads its options from, kept for the process's life.
void KeepArguments(TProcessEngine& AEngine) {
    // Without an application object there is nothing to read, and the engine starts with no
    // options.
    const QStringList arguments =
        QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    // Begins at 1 because the first argument is the program's own name and not an option.
    for (qsizetype i = 1; i < arguments.size(); ++i) AEngine.fArgs.push_back(arguments[i].toUtf8());
    // A second pass, so that the pointers are taken only when the list of texts is complete.
    for (QByteArray& arg : AEngine.fArgs) AEngine.fArgv.push_back(arg.data());
    // The vector ends with a null pointer, as is customary for argv, and the count leaves it out:
    // two options give three entries here and an _argc of 2.
    AEngine.fArgv.push_back(nullptr);
    AEngine.fPlatform._argc = int32_t(AEngine.fArgs.size());
    AEngine.fPlatform._argv = AEngine.fArgv.data();
}

// Runs either on the starter thread or on the thread of the first engine. The flag is raised only
// after v8_init has returned.
void StartProcess(TProcessEngine& AEngine) {
    v8_init(&AEngine.fPlatform);
    AEngine.fInitialized = true;
    // Exit handlers run in the reverse order of registration, mixed with the destructors of
    // statics. The TProcessEngine static was built before this line, so Cleanup runs while its
    // argument lists still exist.
    std::atexit(&Tv8Engine::Cleanup);
}

void InitializeProcess() {
    TProcessEngine& engine = ProcessEngine();
    // Must come before the flag is read: joining the starter thread makes its write visible here
    // and keeps the engine from being started a second time beside it. When no early start was
    // made this returns at once.
    Tv8Engine::WaitForProcessStart();
    if (engine.fInitialized) return;
    KeepArguments(engine);
    StartProcess(engine);
}

// The module loader of every context: hooks in the process's ESM loader that resolve the
// system's schemes through the product object, a loader of host-supplied module texts, the
// listeners that keep uncaught errors from ending the process, and the module cache helpers. An app
// that the server changed since its import is loaded anew, with its files, at its next import.
const char kBootstrap[] = R"js((async () => {
  const { createRequire } = await import('node:module');
  const { fileURLToPath, pathToFileURL } = await import('node:url');
  const path = await import('node:path');
  const root = Quorvane.rootDir;
  const rootRequire = createRequire(path.join(root, 'quorvane.mjs'));
  const Module = rootRequire('module');
  const loader = rootRequire('internal/process/esm_loader').esmLoader;
  const rootURL = pathToFileURL(root).href;
  const records = new Map();
  const newRecord = () => ({ __dir: '', __path: '', __class: '', __id: '', __name: '', __label: '',
                             __desc: '', __time: new Date() });
  const parentPath = (parentURL) => {
    try { return parentURL ? fileURLToPath(parentURL) : ''; } catch { return String(parentURL); }
  };
  const resolved = (record) => ({ url: pathToFileURL(record.__path).href, format: 'module', shortCircuit: true });
  const download = (key, scheme, request, parent) => {
    const known = records.get(key);
    if (known && !(scheme === 'quorvane:' && Quorvane.appChanged(known.__name))) return;
    if (known) unloadApp(known.__name);
    const record = newRecord();
    if (Quorvane.downloadModule('import', scheme, request, parent, record)) {
      __App.__descs.push(record);
      records.set(key, record);
    }
  };
  const defaultResolve = loader.resolve.bind(loader);
  const defaultLoad = loader.load.bind(loader);
  loader.resolve = (specifier, parentURL, attributes) => {
    const text = String(specifier);
    const parent = parentPath(parentURL);
    if (text.startsWith('class:')) {
      const record = records.get(text) ?? newRecord();
      if (Quorvane.downloadDataClass(text.slice(6), parent, record)) records.set(text, record);
      return resolved(record);
    }
    if (text.startsWith('quorvane:') || text.startsWith('app:')) {
      const request = text.replace(/^quorvane:/, '').replace(/^app:/, '');
      download(text, 'quorvane:', request, parent);
      const record = records.get(text);
      // Without a script of its own the import would read the apps folder itself.
      if (!record || !record.__path)
        throw new Error(`Cannot import ${request}. App ${request} does not exist in the system.`);
      return resolved(record);
    }
    if (text.startsWith('module:')) {
      const request = text.slice(7);
      download(text, 'module:', request, parent);
      return defaultResolve(request, parentURL, attributes);
    }
    return defaultResolve(specifier, parentURL, attributes);
  };
  loader.load = async (url, context) => {
    if ((url.endsWith('.mjs') || url.endsWith('.js')) && url.startsWith(rootURL) && !url.includes('node_modules')) {
      const m = { __format: '', __source: '', __protected: '' };
      if (Quorvane.loadModule(fileURLToPath(url), m)) {
        if (m.__protected) process[Symbol.for('quorvane.codeCache.unkept')]?.(url);
        return { source: m.__source, format: m.__format, responseURL: url, shortCircuit: true };
      }
    }
    return defaultLoad(url, context);
  };
  process.on('uncaughtException', (error) => { globalThis._LastUncaughtException = error; });
  process.on('unhandledRejection', (reason) => { globalThis._LastUnhandledRejection = reason; });
  process.chdir(root);
  globalThis.require = rootRequire;
  const dropCommonJS = (test) => {
    for (const cache of [Module._cache, rootRequire.cache])
      for (const key of Object.keys(cache)) if (test(key)) delete cache[key];
  };
  const dropLoaded = (test) => {
    for (const key of [...loader.loadCache.keys()]) if (test(key)) loader.loadCache.delete(key);
  };
  // The record's modules: every one loaded from its folder, and its own file.
  const dropRecord = (record) => {
    const dirURL = record.__dir ? pathToFileURL(record.__dir).href : '';
    const pathURL = record.__path ? pathToFileURL(record.__path).href : '';
    dropCommonJS((key) => (record.__dir && key.startsWith(record.__dir)) || key === record.__path);
    dropLoaded((key) => (dirURL && key.startsWith(dirURL)) || key === pathURL);
  };
  // Every record of an app's scheme with the app's name, and their modules.
  const unloadApp = (name) => {
    for (const [key, record] of [...records]) {
      if (record.__name !== name || key.startsWith('class:') || key.startsWith('module:')) continue;
      records.delete(key);
      dropRecord(record);
    }
  };
  globalThis.unrequire = (m) => {
    const record = records.get(m);
    if (record) {
      records.delete(m);
      dropRecord(record);
      return;
    }
    const file = String(m);
    dropCommonJS((key) => key === file);
    const fileURL = pathToFileURL(file).href;
    dropLoaded((key) => key === fileURL);
  };
  globalThis.importFromCache = (specifier) => {
    const record = records.get(specifier);
    const job = record ? loader.loadCache.get(pathToFileURL(record.__path).href) : undefined;
    if (!job || !job.module)
      throw new TypeError(`Cannot import ${specifier} from cache because it is not imported yet!`);
    return job.module.getNamespace();
  };
  globalThis.__unloadAllModules = () => {
    loader.loadCache.clear();
    records.clear();
    dropCommonJS(() => true);
  };
})())js";

} // namespace

// ---------------------------------------------------------------------------------------------
// Tv8ErrorData

Tv8ErrorData::Tv8ErrorData() {
    // Minus one marks an unknown position.
    _line = -1;
    _column = -1;
}

// Takes over the frame's text pointers without copying the texts, so the frame has to outlive this
// record. Tv8Context::Error keeps to this by declaring its frames before the record.
Tv8ErrorData::Tv8ErrorData(const Tv8StackFrameInfo& frame) {
    _source_url = frame._source_url;
    _source_line = frame._source_line;
    _line = frame._line;
    _column = frame._column;
}

void Tv8ErrorData::Clear() {
    fError.clear();
    fSourceUrl.clear();
    fSourceLine.clear();
    fActionHandler = TVariant();
    fActionText.clear();
    // Assigns just the bridge-visible base part, which also drops the pointers into the strings
    // cleared above. The position has to be set after it, since this assignment overwrites those
    // two fields as well.
    static_cast<TErrorData&>(*this) = TErrorData{};
    _line = -1;
    _column = -1;
}

void Tv8ErrorData::SetError(const QString& text) {
    fError = text;
    // The pointer is taken again after every change of fError, because the assignment may have
    // replaced the buffer it pointed to.
    _error = Text(fError);
}

// Makes a deep copy, so the error can be kept after the bridge's callback has returned. The record
// is cleared first, so source must not be this record itself. A null source leaves a cleared
// record, and the call stack is not carried over.
void Tv8ErrorData::Takeover(const TErrorData* source) {
    Clear();
    if (!source) return;
    _kind = source->_kind;
    // Packed fields are read by value.
    const char16_t* error = source->_error;
    const char16_t* url = source->_source_url;
    const char16_t* line = source->_source_line;
    fError = error ? QString::fromUtf16(error) : QString();
    fSourceUrl = url ? QString::fromUtf16(url) : QString();
    fSourceLine = line ? QString::fromUtf16(line) : QString();
    // Set even where the source had a null text. An empty QString still yields a pointer to a
    // terminator, so after a takeover these three fields are not null.
    _error = Text(fError);
    _source_url = Text(fSourceUrl);
    _source_line = Text(fSourceLine);
    _line = source->_line;
    _column = source->_column;
    _handled = source->_handled;
    // Goes through a Variant so that this record holds the handler itself, and then back into the
    // bridge's form, with fActionText as the storage behind a text. Both members must last as long
    // as _action_handler is used.
    fActionHandler = VarDataToVariant(source->_action_handler);
    _action_handler = VariantToVarData(fActionHandler, fActionText);
    _own_data = true;
}

QString FrameFunctionName(const TStackFrameInfo& frame) {
    const char16_t* name = v8_stack_info_function_name(reinterpret_cast<const Tv8StackFrameInfo*>(&frame));
    return name ? QString::fromUtf16(name) : QString();
}

// Frees its own frames before taking the others. Without the test for self-assignment, Clear would
// free the very frames that are to be kept.
Tv8StackFrames& Tv8StackFrames::operator=(Tv8StackFrames&& other) noexcept {
    if (this != &other) {
        Clear();
        fFrames = std::move(other.fFrames);
        // Emptied explicitly, because Clear hands every remaining frame to the bridge: anything
        // left in other would be freed twice.
        other.fFrames.clear();
    }
    return *this;
}

void Tv8StackFrames::Clear() noexcept {
    // What the bridge allocated inside the frames is released before the vector forgets them. An
    // empty list makes no bridge call, so clearing twice is harmless.
    if (!fFrames.empty()) v8_stack_info_clear(int32_t(fFrames.size()), fFrames.data());
    fFrames.clear();
}

// ---------------------------------------------------------------------------------------------
// Tv8Engine

int32_t Tv8Engine::_next_context_id = 1;

Tv8Engine::Tv8Engine(TResolveJavaClassCallback resolve, TRegisterJavaClassCallback register_,
                     TSessionBase* session)
    : _thread(std::this_thread::get_id()), _thread_id(CurrentThreadId()),
      _resolve_java_class_template_callback(std::move(resolve)),
      _register_java_class_callback(std::move(register_)) {
    _session_stack.append(session);
    // Checked before the process is started or an isolate made, so the refused constructor leaves
    // nothing behind in the bridge. The map is keyed by thread, hence the limit is one live engine
    // for each thread.
    if (IsolateThreadMap().contains(_thread_id)) {
        _destroyed = true;
        throw EAssertionFailed(QStringLiteral("v8 supports multiple contexts per thread, but node.js does not!!!"));
    }
    InitializeProcess();
    _isolate = v8_isolate_new();
    // The bridge has logged why the engine could not start; nothing may run on no isolate.
    if (!_isolate) {
        _destroyed = true;
        throw Exception(QStringLiteral("The script engine cannot start"));
    }
    // The isolate stays entered on this thread for the engine's whole life; the matching leave is
    // in Destroy, just before the isolate is freed.
    v8_isolate_enter(_isolate);
    TRef<Tv8IsolateInfo> info(new Tv8IsolateInfo);
    info->isolate = _isolate;
    info->refCount = 1;
    info->threadId = _thread_id;
    IsolateThreadMap().insert(_thread_id, info);
    _global_template = v8_object_template_new(_isolate, 0);
    v8InstallScriptBinding();
}

// A destructor must not let an exception out, whereas Destroy reports a wrong thread by throwing.
// An owner who wants to learn of that has to call Destroy itself; after that this does nothing.
Tv8Engine::~Tv8Engine() {
    if (_destroyed) return;
    try {
        Destroy();
    } catch (const Exception&) {
        // Destroyed on a foreign thread: the isolate stays, as Destroy says.
    }
}

void Tv8Engine::Destroy() {
    if (_destroyed) return;
    // Looked up by the id stored at construction, not by the id of the caller, so the owner's
    // record is found even when another thread calls and the check below can refuse it.
    auto found = IsolateThreadMap().find(_thread_id);
    // The isolate belongs to its thread: from elsewhere nothing is released, so that the owner
    // can still destroy the engine properly.
    if (found != IsolateThreadMap().end() && found.value()->refCount <= 1 && std::this_thread::get_id() != _thread)
        throw EAssertionFailed(QStringLiteral("v8Engine must be destroyed in the same thread it was created."));
    // Set only after the thread check, so a refused call can be repeated on the right thread, and
    // before the release steps, so that a nested call returns at once.
    _destroyed = true;
    // Ends the script contexts but keeps the Tv8Context objects in the list. Code running during
    // ReleaseClasses can still reach them and finds a null handle.
    for (auto& context : _contexts) context->ReleaseContext();
    // The classes go while their contexts' objects still stand: a script class's constructor lets
    // go of its handle through the context it was made in, which by now holds no script context.
    ReleaseClasses();
    _contexts.clear();
    _functions.clear();
    // Templates and shapes were made in the isolate, so they have to be freed before it is.
    if (_global_template) v8_object_template_free(_global_template);
    _global_template = nullptr;
    for (const auto& [host, shape] : _shapes)
        v8_object_shape_free(shape);
    _shapes.clear();
    // The last user frees the isolate: with a count of 1 the decrement gives 0, the entry goes,
    // and the isolate is left before it is freed, as V8 does not allow an entered isolate to be
    // disposed of.
    if (found != IsolateThreadMap().end() && --found.value()->refCount <= 0) {
        IsolateThreadMap().erase(found);
        v8_isolate_leave(_isolate);
        v8_isolate_free(_isolate);
    }
    _isolate = nullptr;
    _session_stack.clear();
}

// Makes the engine's shape at the first request and reuses it from then on. The key is the address
// of AShape, not its names, so the object must stay in place and keep its names as long as the
// engine lives; another one at the same address would get the old shape.
V8Shape Tv8Engine::Shape(const TScriptObjectShape& AShape) {
    V8Shape& shape = _shapes[&AShape];
    if (!shape) {
        std::vector<const char16_t*> names;
        names.reserve(size_t(AShape.Names.size()));
        for (const QString& name : AShape.Names)
            names.push_back(reinterpret_cast<const char16_t*>(name.utf16()));
        shape = v8_object_shape_new(_isolate, int32_t(names.size()), names.data());
    }
    return shape;
}

// Starts the engine on a thread of its own so that the first Tv8Engine finds the work done or
// under way. If a start has already been made, or is being made, the call does nothing and AThen
// is not run.
void Tv8Engine::StartProcessEarly(std::function<void()> AThen) {
    TProcessEngine& engine = ProcessEngine();
    if (engine.fInitialized || engine.fStarter.joinable()) return;
    // Done on the calling thread, before the new thread exists, so the starter only reads lists
    // that are already complete.
    KeepArguments(engine);
    engine.fStarter = std::thread([&engine, then = std::move(AThen)] {
        StartProcess(engine);
        // Runs on the starter thread and is part of what WaitForProcessStart waits for. It must
        // not wait for the start itself, since the thread would then be joining itself.
        if (then) then();
    });
}

void Tv8Engine::SetCodeCacheFolder(const QString& folder) { v8_code_cache_folder(Text(folder)); }

void Tv8Engine::WaitForProcessStart() {
    TProcessEngine& engine = ProcessEngine();
    // After the join the thread is no longer joinable, so later calls return at once.
    if (engine.fStarter.joinable()) engine.fStarter.join();
}

void Tv8Engine::Cleanup() {
    TProcessEngine& engine = ProcessEngine();
    if (!engine.fInitialized) return;
    // Lowered before the clean-up, so a second call, such as the exit handler after an explicit
    // one, returns at the test above. The argument lists go last because the platform record given
    // to the bridge points into them.
    engine.fInitialized = false;
    v8_cleanup();
    engine.fArgv.clear();
    engine.fArgs.clear();
}

QString Tv8Engine::Version() {
    const Tv8Platform& platform = ProcessEngine().fPlatform;
    // The length is bounded by the size of the array, so a version that fills it without a
    // terminator is still read correctly. Before the engine has started the record is zeroed and
    // the result is empty.
    return QString::fromLatin1(platform._version, qstrnlen(platform._version, sizeof platform._version));
}

void Tv8Engine::Enter() {
    v8_isolate_enter(_isolate);
}

void Tv8Engine::Leave() {
    v8_isolate_leave(_isolate);
}

// The engine owns the context and the caller gets a borrowed pointer, valid until Destroy empties
// the list. When the constructor throws, nothing has been added.
Tv8Context* Tv8Engine::NewContext(bool developer_mode, TErrorCallback error_callback) {
    auto context = std::make_unique<Tv8Context>(this, developer_mode, std::move(error_callback));
    _contexts.push_back(std::move(context));
    return _contexts.back().get();
}

TSessionBase* Tv8Engine::Session() const {
    // The front of the list is the current session, since SessionStackPush prepends. The one given
    // to the constructor lies at the bottom.
    if (_session_stack.isEmpty()) throw EListError(QStringLiteral("List index out of bounds (0)"));
    return _session_stack.first();
}

void Tv8Engine::SessionStackPush(TSessionBase* session) {
    _session_stack.prepend(session);
}

void Tv8Engine::SessionStackPop(TSessionBase* session) {
    // Removes the first match from the front, which is the latest push of that session. With A at
    // the bottom and B and A pushed, the list is A, B, A; popping A leaves B, A and makes B
    // current.
    _session_stack.removeOne(session);
}

// ---------------------------------------------------------------------------------------------
// Tv8Context

Tv8Context::Tv8Context(Tv8Engine* engine, bool developer_mode, TErrorCallback error_callback)
    : _engine(engine), _error_callback(std::move(error_callback)), _thread(std::this_thread::get_id()),
      _developer_mode(developer_mode) {
    _number = Tv8Engine::_next_context_id;
    _context = v8_context_new(engine->_isolate, _number, engine->_global_template, &Tv8Context::ErrorCallback, this);
    // Advanced only after the bridge call, so the number in _number is the one the context was
    // made with.
    ++Tv8Engine::_next_context_id;
    {
        // A constructor that throws does not get its destructor run. If the bootstrap script
        // fails, this guard releases the script context instead; Dismiss calls it off once the
        // start has succeeded.
        TScopeGuard undo([&] { ReleaseContext(); });
        EvalAtStart(Environment().fAppsRootDir + QLatin1String(kBootstrapName), QString::fromUtf8(kBootstrap));
        undo.Dismiss();
    }
}

Tv8Context::~Tv8Context() {
    ReleaseContext();
}

namespace {
constexpr size_t kCastEntries = 64;
// One table for each thread, so lookups need no lock. It has a fixed size, and a new pair simply
// takes the place of the one that shared its entry.
thread_local std::array<Tv8CastCache::TEntry, kCastEntries> SCastEntries{};
} // namespace

Tv8CastCache::TEntry& Tv8CastCache::Entry(const void* vtable, const std::type_info* target) {
    // Fibonacci hashing of the pair: neighbouring virtual tables spread over the table.
    const uint64_t key = (uint64_t(reinterpret_cast<uintptr_t>(vtable)) * 0x9E3779B97F4A7C15ULL) ^
                         (uint64_t(reinterpret_cast<uintptr_t>(target)) * 0xC2B2AE3D27D4EB4FULL);
    // Shifting by 58 leaves the top six bits, a number from 0 to 63 that just fits the 64 entries.
    // A larger table would need a smaller shift, or its upper part would never be used. Different
    // pairs can land on one entry, so the caller must compare what it finds there.
    return SCastEntries[size_t(key >> 58) % kCastEntries];
}

void Tv8CastCache::Clear() {
    SCastEntries.fill(TEntry{});
}

// Ends the script context and can be called again: Destroy calls it first and the destructor
// later, when _context is already null and that part is skipped. The order matters, because each
// step relies on what is still standing.
void Tv8Context::ReleaseContext() {
    Tv8CastCache::Clear();
    DebuggerStop();
    // Tells the handle releases queued by ~Tv8JsObject on other threads that they must do nothing
    // any more. They hold this flag by reference count, so they can read it even after the context
    // object is gone.
    _live->fLive = false;
    if (_context) {
        try {
            Eval<TVoid>(QString(), QStringLiteral("try{ __unloadAllModules(); gc(); }catch(e){}"));
        } catch (const Exception&) {
            // The context ends whatever its clean-up script says.
        }
        // Script classes registered in this context lose their constructors with it.
        for (TClassTemplate* templ : _engine->Classes())
            if (templ->_js_class_constructor && templ->_js_class_constructor->js_context() == this)
                templ->_js_class_constructor = nullptr;
        // The handle is freed and nulled before the tracked objects are released. Proxies
        // destroyed from here on see a null Handle and leave their boxes alone, as the script
        // context they belonged to no longer exists.
        v8_context_free(Isolate(), _context);
        _context = nullptr;
    }
    // Takes one hold at a time from the live list instead of walking it, because releasing an
    // object can run code that removes others. The newest go first.
    while (Tv8Object* object = _tracked_objects.TakeLast())
        ReleaseAndNil(object);
}

// The same object may be added more than once, and each hold gets a slot of its own. Adding A, B,
// A gives the slots A, B, A, with a count of 2 for A and its newest slot at 2.
void Tv8TrackedObjects::Add(Tv8Object* AObject) {
    THolds& holds = fHolds[AObject];
    holds.Newest = fSlots.size();
    ++holds.Count;
    fSlots.push_back(AObject);
}

bool Tv8TrackedObjects::Remove(Tv8Object* AObject) {
    const auto found = fHolds.find(AObject);
    if (found == fHolds.end()) return false;
    THolds& holds = found->second;
    // The slot is blanked, not erased: erasing would shift the later slots and spoil the indexes
    // stored in fHolds. It also keeps removal cheap, since the map leads straight to the slot.
    fSlots[holds.Newest] = nullptr;
    ++fHoles;
    if (--holds.Count == 0) {
        fHolds.erase(found);
    } else {
        // An older hold is the newest now (seldom: an object with a second twin).
        const auto older = std::find(std::make_reverse_iterator(fSlots.begin() + std::ptrdiff_t(holds.Newest)),
                                     fSlots.rend(), AObject);
        // Turns the reverse position back into an index. With slots A, B, A and the last one
        // removed, the search starts below slot 2 and meets A at slot 0, where rend minus older is
        // 1 and the result 0.
        holds.Newest = size_t(fSlots.rend() - older) - 1;
    }
    // Compacts only when there are at least 64 holes and they make up half of the slots, so its
    // cost is spread over many removals. With 64 holes, 100 slots are compacted but 200 are not.
    if (fHoles >= 64 && 2 * fHoles >= fSlots.size()) Compact();
    return true;
}

Tv8Object* Tv8TrackedObjects::TakeLast() {
    // Drops the holes at the end so that back() is a real object, and lowers the hole count with
    // each one to keep it equal to the blanks still in the list.
    while (!fSlots.empty() && !fSlots.back()) {
        fSlots.pop_back();
        --fHoles;
    }
    if (fSlots.empty()) return nullptr;
    Tv8Object* last = fSlots.back();
    // Gives up one hold, the newest, which is the slot just read. Remove leaves a blank there that
    // the next call trims; an object held twice will be returned twice.
    Remove(last);
    return last;
}

int32_t Tv8TrackedObjects::Count(const Tv8Object* AObject) const {
    const auto found = fHolds.find(AObject);
    return found == fHolds.end() ? 0 : found->second.Count;
}

// Closes the gaps in place and keeps the order. The write position never passes the read position,
// so no unread slot is overwritten. Slots A, blank, B, A become A, B, A, and the newest index of A
// goes from 3 to 2.
void Tv8TrackedObjects::Compact() {
    size_t kept = 0;
    for (Tv8Object* object : fSlots) {
        if (!object) continue;
        // Visited oldest first, so the newest hold's slot is the one left.
        fHolds[object].Newest = kept;
        fSlots[kept++] = object;
    }
    fSlots.resize(kept);
    fHoles = 0;
}

void Tv8Context::Enter() {
    v8_context_enter(Isolate(), _context);
}

void Tv8Context::Leave() {
    v8_context_leave(Isolate(), _context);
}

void Tv8Context::ProcessMessages(bool high_priority) {
    v8_process_messages(Isolate(), _context, PumpCycles(high_priority));
}

void Tv8Context::EvalAtStart(const QString& name, const QString& code) {
    const TRef<Tv8Eval<TVoid>> eval(new Tv8Eval<TVoid>(this));
    eval->RunAtStart(name, code);
}

bool Tv8Context::Compile(const QString& name, const QString& code) {
    const TRef<Tv8Eval<TVoid>> eval(new Tv8Eval<TVoid>(this));
    return eval->Compile(name, code);
}

// May be called only from a catch handler: it rethrows the current exception to find its type, and
// a bare throw with none active terminates the program. The host's own Exception is tried before
// std::exception so that its full text is used.
QString v8CaughtText() noexcept {
    try {
        throw;
    } catch (const Exception& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown host error");
    }
}

void v8LogCaught(const char* place) noexcept {
    try {
        Log()->LogError(QStringLiteral("Caught an exception in %1: %2").arg(QLatin1String(place), v8CaughtText()));
    } catch (...) { // NOLINT(bugprone-empty-catch): a failing log must not end the program
    }
}

// The bridge calls this through a plain function pointer, so no exception may leave it; whatever
// the host's callback throws is logged instead. user_data is the context that passed itself to
// v8_context_new.
void Tv8Context::ErrorCallback(ErrorData* error, void* user_data) {
    try {
        static_cast<Tv8Context*>(user_data)->Error(reinterpret_cast<TErrorData*>(error));
    } catch (...) {
        v8LogCaught("the error callback of a context");
    }
}

void Tv8Context::Error(TErrorData* error) {
    if (_error_callback) _error_callback(error);
}

// Builds an error record for a failure raised by the host. The kind given by the caller is not
// used: the record always carries 2. The position comes from the top one of up to five frames, and
// stays at -1 when no script is running.
void Tv8Context::Error(int32_t, const QString& message) {
    if (!_error_callback) return;
    Tv8StackFrames frames = GetStackFrames(5);
    std::unique_ptr<Tv8ErrorData> record =
        frames.empty() ? std::make_unique<Tv8ErrorData>() : std::make_unique<Tv8ErrorData>(frames[0]);
    if (!frames.empty()) {
        // Borrowed from the local frames, so the stack is valid only during the callback. A
        // receiver that needs it later has to copy the frames itself.
        record->_call_stack = reinterpret_cast<TStackFrameInfo*>(frames.data());
        record->_call_stack_size = int32_t(frames.size());
    }
    record->_kind = 2;
    record->SetError(message);
    _error_callback(record.get());
}

// Raises the error in the engine, not in C++: the function returns normally, and the caller has to
// return to the script by itself. The host's callback is told only on request.
void Tv8Context::ThrowException(int32_t kind, const QString& message, bool fire_error_callback) {
    v8_throw_exception(Isolate(), kind, Text(message));
    if (fire_error_callback) Error(kind, message);
}

int32_t Tv8Context::ObjectCount() const {
    return v8_object_count(Isolate(), _context);
}

Tv8StackFrames Tv8Context::GetStackFrames(int32_t count) const {
    // A negative count is taken as 0, which gives an empty list and no bridge call.
    Tv8StackFrames frames(size_t(std::max(count, 0)));
    if (frames.empty()) return frames;
    // The bridge says how many frames it filled, and the rest are cut off: with 5 asked for and 2
    // on the stack, 2 remain. A negative answer counts as none.
    frames.Shrink(size_t(std::max(v8_stack_info_get(Isolate(), count, frames.data()), 0)));
    return frames;
}

QString Tv8Context::CurrentScriptURL() const {
    // Zeroed beforehand, so that the result is an empty string when the bridge writes nothing, for
    // instance with no script running.
    char16_t buffer[260] = {};
    v8_function_script_name_or_source_url(Isolate(), _context, buffer);
    return QString::fromUtf16(buffer);
}

QString Tv8Context::CurrentScriptPath() const {
    char16_t buffer[260] = {};
    v8_function_script_name_or_source_path(Isolate(), _context, buffer);
    return QString::fromUtf16(buffer);
}

TRef<Tv8JsObject> Tv8Context::NewObject() {
    return Tv8JsObject::New(this);
}

TRef<Tv8PromiseResolver> Tv8Context::NewPromiseResolver() {
    return Tv8PromiseResolver::New(this);
}

void v8SynchronizeToMainThread(const std::function<void()>& procedure) {
    TMainThread::Synchronize(procedure);
}

// ---------------------------------------------------------------------------------------------
// Proxies

Tv8JsObject::Tv8JsObject(Tv8Context* context, V8Box box, int32_t v8_type) : _v8_type(v8_type) {
    _js_context = context;
    _js_instance = box;
}

// Frees the script handle on the context's own thread, at once or through the queue. With no box,
// no context or a released context there is nothing to free, because the handle has ended with its
// script context.
Tv8JsObject::~Tv8JsObject() {
    Tv8Context* context = js_context();
    if (_js_instance && context && context->Handle()) {
        if (std::this_thread::get_id() == context->Thread()) {
            // The box travels in the slot's data field together with its type code, the form in
            // which the bridge takes a value to be cleared.
            V8Slot slot{_v8_type, nullptr, -1, _js_instance};
            v8_value_clear_ex(context->Isolate(), context->Handle(), &slot);
        } else {
            // Never wait for the script thread here: the handle is freed there later, or only
            // dropped when the context is released first.
            TMainThread::Queue([context, live = context->LiveFlag(), type = _v8_type, box = _js_instance]() {
                // The flag is tested first, because context is a bare pointer here and may be gone
                // by the time this runs; only a live flag allows it to be followed. The lambda
                // shares ownership of the flag, so reading that is fine at any time.
                if (!live->fLive || !context->Handle()) return;
                V8Slot slot{type, nullptr, -1, box};
                v8_value_clear_ex(context->Isolate(), context->Handle(), &slot);
            });
        }
    }
    _js_instance = nullptr;
}

TRef<Tv8JsObject> Tv8JsObject::New(Tv8Context* context) {
    V8Box box = v8_object_new(context->Isolate(), context->Handle(), nullptr, nullptr, nullptr, nullptr, 0);
    return TRef<Tv8JsObject>(new Tv8JsObject(context, box, 302));
}

TRef<Tv8JsObject> Tv8JsObject::New(Tv8Context* context, const QStringList& names, const TVariantArray& values) {
    const TRef<Tv8Eval<TVoid>> eval(new Tv8Eval<TVoid>(context));
    return TRef<Tv8JsObject>(new Tv8JsObject(context, eval->NewObject(names, values), 302));
}

// Makes an object from names known beforehand: the engine caches the shape, so only the values
// cross the bridge at each call. They must be in the order of the shape's names.
TRef<Tv8JsObject> Tv8JsObject::NewShaped(Tv8Context* context, const TScriptObjectShape& shape,
                                         std::span<const TVariant> values) {
    // A synchronous evaluator takes no reference: one on the stack spares a heap object per call.
    Tv8Eval<TVoid> eval(context);
    return TRef<Tv8JsObject>(
        new Tv8JsObject(context, eval.Shaped(context->Engine()->Shape(shape), nullptr, values), 302));
}

// Writes the values into the existing object, by passing its box where NewShaped passes null to
// get a new one. A proxy without a context or a box is left as it is, without an error.
void Tv8JsObject::Fill(const TScriptObjectShape& shape, std::span<const TVariant> values) {
    Tv8Context* context = js_context();
    if (!context || !_js_instance) return;
    Tv8Eval<TVoid> eval(context);
    eval.Shaped(context->Engine()->Shape(shape), _js_instance, values);
}

// The counterpart of the proxy cases in TTypeHelper::GetV8Type. A code not listed is tagged as a
// plain object.
TVarType Tv8JsObject::VariantType(int32_t v8_type) {
    switch (v8_type) {
    case 303: return varV8ClassConstructor;
    case 305: return varV8Promise;
    case 306: return varV8PromiseResolver;
    case 307: return varV8Function;
    case 308: return varV8ModuleNamespace;
    case 600: return varV8Array;
    default: return varV8JsObject;
    }
}

TVariant Tv8JsObject::AsVariant() {
    // The step through IBaseInterface picks one path to IUnknown. The tag keeps the kind of proxy,
    // which ProxyOfTag later uses to choose the class when the Variant is written back to a
    // script.
    return TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(this)), VariantType(_v8_type));
}

TRef<Tv8PromiseResolver> Tv8PromiseResolver::New(Tv8Context* context) {
    V8Box box = v8_promise_resolver_new(context->Isolate(), context->Handle());
    return TRef<Tv8PromiseResolver>(new Tv8PromiseResolver(context, box, 306));
}

// Each call makes a new proxy with its own box for the resolver's promise, so every result is
// released separately.
TRef<Tv8Promise> Tv8PromiseResolver::GetPromise() {
    Tv8Context* context = js_context();
    V8Box box = v8_promise_resolver_get(context->Isolate(), context->Handle(), Box());
    return TRef<Tv8Promise>(new Tv8Promise(context, box, 305));
}

void Tv8PromiseResolver::Reject(const QString& message) {
    Tv8Context* context = js_context();
    v8_promise_reject(context->Isolate(), context->Handle(), Box(), Text(message), 0);
}

// The bridge call makes the array from its length alone. v8_type is just recorded in the proxy,
// where it decides the tag that AsVariant gives.
TRef<TV8Array> TV8Array::New(Tv8Context* context, int32_t v8_type, int32_t length) {
    V8Box box = v8_array_new(context->Isolate(), context->Handle(), length);
    return TRef<TV8Array>(new TV8Array(context, box, v8_type));
}

int32_t TV8Array::Count() const {
    Tv8Context* context = js_context();
    return int32_t(v8_array_length(context->Isolate(), context->Handle(), Box()));
}

// ---------------------------------------------------------------------------------------------
// Type mapping

int32_t TTypeHelper::GetV8Type(TVarType tag) {
    switch (tag) {
    case varEmpty: case varNull: return 0;
    case varSmallint: return 4;
    case varInteger: return 6;
    case varSingle: return 10;
    case varDouble: case varCurrency: return 11;
    case varDate: return 12;
    case varOleStr: case 72: case 74: case varUString: return 201;
    case varDispatch: case varUnknown: case varObject: return 301;
    case varBoolean: return 1;
    case varShortInt: return 2;
    case varByte: return 3;
    case varWord: return 5;
    case varUInt32: return 7;
    case varInt64: return 8;
    case varUInt64: return 9;
    case varString: return 202;
    case varV8JsObject: return 302;
    case varV8ClassConstructor: return 303;
    case varV8Promise: return 305;
    case varV8PromiseResolver: return 306;
    case varV8Function: return 307;
    case varV8ModuleNamespace: return 308;
    case varV8Array: case varArray | varVariant: return 600;
    case varArray | varByte: return 601;
    default: return 0;
    }
}

TVarType TTypeHelper::GetVariantType(int32_t code) {
    if (code >= 0x100000 && code <= 0x1001F5) {
        // Array codes are 0x100000 plus the code of the element: 0x100006 leaves 6, so the answer
        // is varInteger with varArray. An element without a tag of its own gives 0, not a bare
        // varArray.
        const TVarType element = GetVariantType(code & 0xFFFFF);
        return element ? TVarType(element | varArray) : TVarType(0);
    }
    switch (code) {
    case 1: return varBoolean;
    case 2: return varShortInt;
    case 3: return varByte;
    case 4: return varSmallint;
    case 5: return varWord;
    case 6: return varInteger;
    case 7: return varUInt32;
    case 8: return varInt64;
    case 9: return varUInt64;
    case 10: return varSingle;
    case 11: return varDouble;
    case 12: return varDate;
    case 201: case 202: return varUString;
    case 301: case 304: return varUnknown;
    case 302: return varV8JsObject;
    case 303: return varV8ClassConstructor;
    case 305: return varV8Promise;
    case 306: return varV8PromiseResolver;
    case 307: return varV8Function;
    case 308: return varV8ModuleNamespace;
    case 600: return varArray | varVariant;
    case 601: case 602: return varArray | varByte;
    default: return 0;
    }
}

// The size in bytes of one element. An array code is reduced to that of its element, so 0x10000B
// becomes 11 and gives 8. Code 201 gives 2, the size of one UTF-16 unit and not of the text. Codes
// without a size give 0.
int32_t TTypeHelper::GetTypeSize(int32_t code) {
    if (code >= 0x100000 && code <= 0x10000C) return GetTypeSize(code & 0xFFFFF);
    switch (code) {
    case 1: case 2: case 3: return 1;
    case 4: case 5: case 101: case 201: return 2;
    case 6: case 7: case 10: return 4;
    case 8: case 9: case 11: case 12: case 301: case 302: case 305: case 306: case 307: case 308: return 8;
    case 600: case 601: case 602: return 1;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Conversion records

int64_t v8DateTimeToMs(TDateTime value) {
    if (value == 0 || value == -700000) return 0;
    // Day 25569 is 1 January 1970 in this day count, so 25570.5 becomes 1.5 days or 129600000 ms.
    // The product is rounded rather than cut off, because a fraction of a day is seldom exact in
    // binary and would otherwise lose a millisecond.
    return int64_t(std::nearbyint((value - 25569.0) * 86400000.0));
}

TDateTime v8MsToDateTime(int64_t ms) {
    // Zero is the empty date on both sides, matching the test in v8DateTimeToMs, and so is not
    // shifted to 1970.
    if (ms == 0) return 0;
    return double(ms) / 86400000.0 + 25569.0;
}

// A record cannot be copied by its bytes: its slot points at storage inside the record itself, so
// a copy would still refer to the original.
void TArgBase::Refuse() {
    throw EAssertionFailed(QStringLiteral("Coppying TArg<T> is not allowed!"));
}

namespace {

bool IsTypedCode(int32_t code) {
    // Covers the elements 2 to 11, the numbers. Arrays of booleans, code 1, and of dates, code 12,
    // fall outside and are not treated as typed arrays.
    return code >= 0x100002 && code <= 0x10000B;
}

// Tells whether a slot's data is to be given back to the bridge. For a Variant, 501, the declared
// type says nothing, so the type that was found or written decides. Proxy codes answer false:
// their box passes to a proxy, which frees it.
bool BridgeOwnsData(int32_t type, int32_t detected) {
    switch (type) {
    case 101: case 102: case 201: case 202: case 601: case 602: return true;
    case 501:
        switch (detected) {
        case 101: case 102: case 201: case 202: case 600: case 601: case 602: return true;
        default: return IsTypedCode(detected);
        }
    default: return type >= 0x100000;
    }
}

// A Variant array of fixed-size elements goes to the script as a typed array of its element type;
// a byte array as an ArrayBuffer.
int32_t TypedCodeOf(TVarType element) {
    switch (element) {
    // Bytes get the ArrayBuffer code and not 0x100003, the only element that breaks the pattern.
    // Zero tells WriteVariant to build an ordinary array element by element.
    case varByte: return 601;
    case varShortInt: return 0x100002;
    case varSmallint: return 0x100004;
    case varWord: return 0x100005;
    case varInteger: return 0x100006;
    case varUInt32: return 0x100007;
    case varInt64: return 0x100008;
    case varUInt64: return 0x100009;
    case varSingle: return 0x10000A;
    case varDouble: return 0x10000B;
    default: return 0;
    }
}

} // namespace

// Gives back what the bridge allocated, then blanks the slot so that a second call finds nothing
// to free. Records made without a context skip the bridge.
void TArgBase::Release() noexcept {
    if (_slot._v8Data && BridgeOwnsData(_type, _slot._v8VType) && _context)
        v8_value_clear_ex(_context->Isolate(), _context->Handle(), &_slot);
    _slot._v8VPtr = nullptr;
    _slot._v8Data = nullptr;
    // Comes last, since the slot may have been pointing into the data of this Variant until now.
    _locked.Clear();
}

void TArgBase::RaiseMismatch(char16_t* text) {
    if (!text) return;
    // The text belongs to the bridge, so it is copied before it is cleared, and cleared before the
    // throw, after which nothing would free it. A null text means that the conversion succeeded.
    const QString message = QString::fromUtf16(text);
    v8_error_clear(text);
    throw Exception(message);
}

// Differs from RaiseMismatch in where the error goes: it becomes a script exception and is
// reported to the context's error callback, and the C++ caller carries on.
void TArgBase::check_report_exception(Tv8Context* context, char16_t* text) {
    if (!text) return;
    const QString message = QString::fromUtf16(text);
    v8_error_clear(text);
    context->ThrowException(0, message, true);
}

void TArgBase::PrepareRead(Tv8Context* context, int32_t code, bool take_ownership) {
    _context = context;
    _type = code;
    _flags = take_ownership ? 1 : 0;
    // Cleared because the bridge may fill only some of the eight bytes. The _double and _pointer
    // fields share this storage: ReadVariant reads them after the bridge has written at &_int64.
    _int64 = 0;
    _slot = V8Slot{code, nullptr, -1, nullptr};
    switch (code) {
    case 12: case 201: case 202: case 301: case 302: case 303: case 304: case 305: case 306: case 307: case 308:
    case 501: case 600:
        // These kinds are received through the record's own storage: a date as milliseconds, the
        // others as a pointer, and a Variant as either. The remaining codes leave here without a
        // target.
        _slot._v8VPtr = &_int64;
        break;
    default: break;
    }
}

void TArgBase::PrepareWrite(Tv8Context* context, int32_t code) {
    _context = context;
    _type = code;
    _flags = 0;
    _int64 = 0;
    // The slot starts with type 0, the code of empty and null. A writer that returns early, as for
    // a null object or an empty Variant, thereby sends an empty value without further work.
    _slot = V8Slot{0, nullptr, -1, nullptr};
}

// Sends a host object as its script twin. value_type_template works both ways: the class passed in
// guides the lookup, and the one found is stored back, so a caller writing many objects can pass
// it in again.
void TArgBase::WriteHostObject(Tv8Object* object, TClassTemplate** value_type_template) {
    if (!object) return;
    // The first write of a host object makes its twin in this record's context; later writes
    // reuse it.
    if (!object->js_instance()) {
        TClassTemplate* templ = _context->GetClassTemplate(object, value_type_template ? *value_type_template : nullptr);
        if (!templ)
            throw EAssertionFailed(object->ClassName() + QStringLiteral(" class is not published to javascript environment."));
        templ->NewV8AndWrap(_context, object, object->js_strong_counter() > 0, true);
        if (value_type_template) *value_type_template = templ;
    }
    _slot._v8VType = 301;
    // Points at the object's own handle field rather than a copy, so the object must stay alive
    // until the bridge has read the slot.
    _slot._v8VPtr = object->js_instance_ptr();
}

namespace {

// The proxy that a Variant of a custom type holds, when it is of the class that the type stands for.
Tv8JsObject* ProxyOfTag(const TVariant& value) {
    switch (value.VType()) {
    case varV8ClassConstructor: return TTypeHelper::VariantAsObject<Tv8ClassConstructor>(value);
    case varV8Promise: return TTypeHelper::VariantAsObject<Tv8Promise>(value);
    case varV8PromiseResolver: return TTypeHelper::VariantAsObject<Tv8PromiseResolver>(value);
    case varV8Function: return TTypeHelper::VariantAsObject<Tv8Function>(value);
    case varV8ModuleNamespace: return TTypeHelper::VariantAsObject<Tv8ModuleNamespace>(value);
    case varV8Array: return TTypeHelper::VariantAsObject<TV8Array>(value);
    default: return TTypeHelper::VariantAsObject<Tv8JsObject>(value);
    }
}

} // namespace

// Sets the slot's type code and a pointer to the value, which lies either in the record's own
// storage or in memory of the Variant. The Variant must therefore remain unchanged until the
// bridge call has been made.
void TArgBase::WriteVariant(const TVariant& value) {
    const TVarType tag = value.VType();
    // Widens the value to eight bytes and lets the slot point at them; the code tells the bridge
    // how many of them count. On a little-endian machine a smaller integer lies in the first
    // bytes, where it is read.
    auto scalar = [this](int32_t code, int64_t raw) {
        _int64 = raw;
        _slot._v8VType = code;
        _slot._v8VPtr = &_int64;
    };
    if (value.IsArray()) {
        const TVarType element = value.ArrayElementType();
        const int32_t typed = TypedCodeOf(element);
        if (typed) {
            // Holds a reference to the array for as long as the slot points at its elements;
            // Release drops it. The data is passed as a block, without a conversion of each
            // element.
            _locked = value;
            _pointer = const_cast<void*>(_locked.ArrayData());
            _slot._v8VType = typed;
            _slot._v8VPtr = &_pointer;
            // Bytes for an ArrayBuffer, elements for a typed array: the Variant counts both alike.
            _slot._v8VSize = value.ArrayCount();
            return;
        }
        const int32_t low = value.ArrayLowBound();
        const int32_t count = value.ArrayCount();
        V8Box array = v8_array_new(_context->Isolate(), _context->Handle(), count);
        _pointer = array;
        _slot._v8VType = 600;
        _slot._v8VPtr = &_pointer;
        // Marks the new array as something to give back: Release clears a slot whose data is set,
        // and BridgeOwnsData answers true for a Variant found to be 600.
        _slot._v8Data = array;
        // The getter counts from 0 while the Variant counts from its own low bound: with a low
        // bound of 1 and three elements, it reads elements 1, 2 and 3.
        WriteElements<TVariant>(array, uint32_t(low), count, [&value, low](int32_t i) { return value.GetElement(low + i); });
        return;
    }
    switch (tag) {
    case varEmpty: case varNull: return;
    case varSmallint: return scalar(4, value.RawSmallint());
    case varInteger: return scalar(6, value.RawInt32());
    case varSingle: {
        const float f = value.RawSingle();
        _int64 = 0;
        // Copies the bits. Assigning the float to the integer would convert the number, making 1.5
        // into 1. The four bytes not covered were zeroed just before.
        std::memcpy(&_int64, &f, sizeof f);
        _slot._v8VType = 10;
        _slot._v8VPtr = &_int64;
        return;
    }
    case varDouble:
        _double = value.RawDouble();
        _slot._v8VType = 11;
        _slot._v8VPtr = &_double;
        return;
    case varCurrency:
        _double = value.RawCurrency().ToDouble();
        _slot._v8VType = 11;
        _slot._v8VPtr = &_double;
        return;
    case varDate: return scalar(12, v8DateTimeToMs(value.RawDouble()));
    case varOleStr: case varUString:
        // The slot takes a pointer to a pointer, so the address of the text is first parked in
        // _pointer.
        _pointer = const_cast<char16_t*>(Text(value.RawString()));
        _slot._v8VType = 201;
        _slot._v8VPtr = &_pointer;
        return;
    case varString:
        _pointer = const_cast<char*>(value.RawAnsi().constData());
        _slot._v8VType = 202;
        _slot._v8VPtr = &_pointer;
        return;
    case varDispatch: case varUnknown: case varObject: {
        // No class is passed for reuse, since a Variant says nothing about the class of the object
        // in it.
        WriteHostObject(TTypeHelper::VariantAsObject<Tv8Object>(value), nullptr);
        return;
    }
    case varBoolean: return scalar(1, value.RawBool() ? 1 : 0);
    case varShortInt: return scalar(2, value.RawShortInt());
    case varByte: return scalar(3, value.RawByte());
    case varWord: return scalar(5, value.RawWord());
    case varUInt32: return scalar(7, value.RawUInt32());
    case varInt64: return scalar(8, value.RawInt64());
    // The cast keeps the bit pattern, so values above the signed maximum survive: code 9 tells the
    // bridge to read them as unsigned.
    case varUInt64: return scalar(9, int64_t(value.RawUInt64()));
    case varV8JsObject: case varV8ClassConstructor: case varV8Promise: case varV8PromiseResolver:
    case varV8Function: case varV8ModuleNamespace: case varV8Array: {
        Tv8JsObject* proxy = ProxyOfTag(value);
        // A proxy that is missing, of another class than its tag says, or already without a box
        // leaves the slot at type 0, so the script gets an empty value and no error.
        if (proxy && proxy->Box()) {
            _slot._v8VType = proxy->V8Type();
            _slot._v8VPtr = proxy->js_instance_ptr();
        }
        return;
    }
    default: throw EAssertionFailed(QStringLiteral("Not supported variant type"));
    }
}

namespace {

template <class P> TVariant ProxyVariant(Tv8Context* context, void* box, int32_t code) {
    // The temporary reference lasts to the end of the statement, so the object is still held while
    // AsVariant makes the Variant that will go on holding it.
    return TRef<P>(new P(context, box, code))->AsVariant();
}

} // namespace

// Goes by the type that the bridge found and wrote into the slot, not by the declared one. Each
// case reads the shared storage in the form that belongs to the code: a number from its low bytes,
// a double, or a pointer.
TVariant TArgBase::ReadVariant() {
    const int32_t detected = _slot._v8VType;
    const int64_t raw = _int64;
    switch (detected) {
    case 1: return TVariant(uint8_t(raw) != 0);
    case 2: return TVariant::FromShortInt(int8_t(raw));
    case 3: return TVariant::FromByte(uint8_t(raw));
    case 4: return TVariant::FromSmallint(int16_t(raw));
    case 5: return TVariant::FromWord(uint16_t(raw));
    case 6: return TVariant(int32_t(raw));
    case 7: return TVariant(uint32_t(raw));
    case 8: return TVariant(int64_t(raw));
    case 9: return TVariant(uint64_t(raw));
    case 10: {
        float f;
        std::memcpy(&f, &_int64, sizeof f);
        return TVariant(f);
    }
    case 11: return TVariant(_double);
    case 12: return TVariant::FromDate(v8MsToDateTime(raw));
    case 201:
        // The size is passed along, so a text with zero characters inside is read whole; with -1
        // QString reads up to the terminator. A null pointer gives an empty text.
        return TVariant(_pointer ? QString::fromUtf16(static_cast<const char16_t*>(_pointer), _slot._v8VSize) : QString());
    case 301: case 304: {
        auto* object = dynamic_cast<Tv8Object*>(static_cast<TObject*>(_pointer));
        if (!_pointer) return {};
        // In developer mode a foreign host object is an error that gets noticed; otherwise it
        // becomes an empty Variant.
        if (!object && _context && _context->DeveloperMode())
            throw EAssertionFailed(QStringLiteral("Only Tv8Object object are supported"));
        return object ? TVariant(static_cast<IUnknown*>(static_cast<IBaseInterface*>(object))) : TVariant();
    }
    case 302: case 303: case 305: case 306: case 307: case 308: {
        if (!_pointer) return {};
        void* box = _pointer;
        // Hands the box over to the proxy made below. With pointer and data blanked the record no
        // longer refers to it, so it is freed once, by the proxy's destructor.
        _pointer = nullptr;
        _slot._v8Data = nullptr;
        switch (detected) {
        case 303: return ProxyVariant<Tv8ClassConstructor>(_context, box, detected);
        case 305: return ProxyVariant<Tv8Promise>(_context, box, detected);
        case 306: return ProxyVariant<Tv8PromiseResolver>(_context, box, detected);
        case 307: return ProxyVariant<Tv8Function>(_context, box, detected);
        case 308: return ProxyVariant<Tv8ModuleNamespace>(_context, box, detected);
        default: return ProxyVariant<Tv8JsObject>(_context, box, detected);
        }
    }
    case 600: {
        if (!_pointer) return {};
        return ReadElements(_pointer, std::max(_slot._v8VSize, 0));
    }
    default: break;
    }
    if (detected == 601 || detected == 602 || IsTypedCode(detected)) {
        if (!_pointer && _slot._v8VSize > 0) return {};
        const int32_t count = std::max(_slot._v8VSize, 0);
        // The low part of an array code is the code of its element: 0x100006 gives 6 and hence
        // varInteger. Both byte buffer codes give bytes.
        const TVarType element = detected == 601 || detected == 602 ? varByte : TTypeHelper::GetVariantType(detected & 0xFFFFF);
        // The upper bound is inclusive, so five elements run from 0 to 4, and a count of 0 gives
        // the bounds 0 and -1, an empty array.
        TVariant result = TVariant::CreateArray(element, 0, count - 1);
        const size_t bytes = size_t(count) * size_t(VarTypeElementSize(element));
        // Copies the block, so the Variant does not depend on memory of the engine. An empty array
        // skips this, as its pointers may be null.
        if (bytes) std::memcpy(result.ArrayDataForWrite(), _pointer, bytes);
        return result;
    }
    return {};
}

namespace {

// Reads count elements of a script array, a chunk of records per bridge call, handing each to
// take(index, value) until it answers false.
template <class F> void ReadArray(Tv8Context* context, V8Box array, int32_t count, F take) {
    if (count <= 0) return;
    // One set of records serves all chunks, and for a short array it is only as long as the array.
    // take must copy what it wants to keep, since the next chunk overwrites the records.
    std::vector<TArg<TVariant>> records(size_t(std::min(count, TArgBase::kArrayChunk)));
    std::vector<V8Slot*> items(records.size());
    bool going = true;
    for (int32_t done = 0; going && done < count;) {
        const int32_t n = std::min(TArgBase::kArrayChunk, count - done);
        for (int32_t i = 0; i < n; ++i) {
            // Repeated for every chunk: the slots still carry the types and pointers of the
            // previous one and have to be ready for reading again.
            records[size_t(i)].init(context);
            items[size_t(i)] = records[size_t(i)].Slot();
        }
        char16_t* mismatch =
            v8_array_get_range(context->Isolate(), context->Handle(), array, uint32_t(done), n, items.data());
        // Skipped altogether after a mismatch, so no element of that chunk is handed on. When take
        // answers false the rest of the chunk is passed over, but still cleared below.
        for (int32_t i = 0; !mismatch && going && i < n; ++i) {
            records[size_t(i)].get();
            going = take(done + i, records[size_t(i)]._v);
        }
        // What the bridge made for the texts and arrays of this chunk goes back in one call.
        v8_value_clear_range(context->Isolate(), context->Handle(), n, items.data());
        // Throws only after the chunk has been cleared, since the clearing would otherwise be
        // skipped and what the bridge made for the chunk kept.
        TArgBase::RaiseMismatch(mismatch);
        done += n;
    }
}

} // namespace

// Reads a script array into a Variant array of Variants with a low bound of 0. Nested arrays come
// out nested too, because every element goes through ReadVariant.
TVariant TArgBase::ReadElements(V8Box array, int32_t count) {
    TVariant result = TVariant::CreateArray(varVariant, 0, count - 1);
    ReadArray(_context, array, count, [&result](int32_t i, const TVariant& element) {
        result.PutElement(i, element);
        return true;
    });
    return result;
}

// Gives the byte that a script number stands for, or -1 when it is none. Nothing is rounded or
// wrapped: 255.0 gives 255, while 256, -1 and 1.5 are refused.
int v8ByteOf(const TVariant& element) {
    const TVarType tag = element.VType();
    // Tested as unsigned before the general integer case, because a value above the signed 64-bit
    // maximum would not fit into the int64_t used there.
    if (tag == varUInt64) return element.RawUInt64() <= 255 ? int(element.RawUInt64()) : -1;
    if (VarTypeIsInteger(tag)) {
        const int64_t value = element.AsInt64();
        return value >= 0 && value <= 255 ? int(value) : -1;
    }
    if (tag == varDouble || tag == varSingle) {
        const double value = element.AsDouble();
        // A NaN fails both comparisons.
        return value >= 0 && value <= 255 && value == std::floor(value) ? int(value) : -1;
    }
    return -1;
}

// Accepts bytes in either form. A buffer or any other value goes through ReadVariant unchanged,
// and a script array of numbers is packed into a byte array here, one checked element at a time.
Tv8BytesArg TArgBase::ReadBytes() {
    Tv8BytesArg result;
    if (_slot._v8VType != 600 || !_pointer) {
        result.Value = ReadVariant();
        return result;
    }
    const int32_t count = std::max(_slot._v8VSize, 0);
    result.Value = TVariant::CreateArray(varByte, 0, count - 1);
    // Stays null for an empty array. ReadArray returns before calling the lambda in that case, so
    // the pointer is not used.
    auto* bytes = count ? static_cast<uint8_t*>(result.Value.ArrayDataForWrite()) : nullptr;
    ReadArray(_context, _pointer, count, [&result, bytes](int32_t i, const TVariant& element) {
        const int byte = v8ByteOf(element);
        if (byte < 0) {
            // Records the first element that is not a byte and stops the reading. For the elements
            // 1, 300, 2 the index is 1 and the refused value 300. Value then holds only the bytes
            // before it, so a caller has to look at the refusal before using it.
            result.RefusedIndex = i;
            result.Refused = element;
            return false;
        }
        bytes[i] = uint8_t(byte);
        return true;
    });
    return result;
}
