// The host side of the script engine: the per-thread engine with its isolate, the contexts made
// from it, the proxies of script values, the conversion of host values to and from the bridge's
// value items, and the typed evaluator through which host code runs scripts and calls into them.
// Everything here runs on the thread that owns the engine, except ThreadSafeEval.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Utils.h"
#include "Common/Common.Variant.h"
#include "jsbridge/v8dll.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

class Tv8Context;
class Tv8Debugger;
class Tv8Engine;
class TClassTemplate;
class TFunctionTemplate;
template <class T> class TClassTemplateT;

// The result type of an evaluation that delivers no value.
struct TVoid {};

// A date-time value (days since 1899-12-30) as a distinct type, so that conversion tells it from
// a plain double.
struct Tv8DateTime {
    TDateTime fValue = 0;
};

// The host's own copy of a script error record. A record taken over from another owns copies of
// its three texts; one made from a stack frame points at the frame's texts and owns nothing.
struct Tv8ErrorData : TErrorData {
    Tv8ErrorData();
    // The position of a frame: its script, source line, line and column; no message, no frames.
    explicit Tv8ErrorData(const Tv8StackFrameInfo& frame);
    Tv8ErrorData(const Tv8ErrorData&) = delete;
    Tv8ErrorData& operator=(const Tv8ErrorData&) = delete;
    ~Tv8ErrorData() { Clear(); }
    // Copies the record's kind, texts, position and handled flag into this one; frames are not
    // copied (the copy has none). A nil source leaves the record cleared.
    void Takeover(const TErrorData* source);
    void Clear();
    QString Error() const { return _error ? QString::fromUtf16(_error) : QString(); }
    // Sets the message to a copy of the text that the record owns.
    void SetError(const QString& text);
    // No message, or an empty one.
    bool IsEmpty() const { return !_error || !*_error; }

private:
    // The copies behind _error, _source_url and _source_line while _own_data is set, and the
    // action handler that _action_handler lends.
    QString fError, fSourceUrl, fSourceLine;
    TVariant fActionHandler;
    QString fActionText;
};

// The name of the function a frame runs in: a frame of an error record the bridge is delivering,
// or one of Tv8StackFrames while they live. Empty for a module's or script's top level, an
// anonymous function and a frame the bridge did not fill.
QString FrameFunctionName(const TStackFrameInfo& frame);

// Stack frames filled by the bridge; their texts go back to the bridge with the array.
class Tv8StackFrames {
public:
    Tv8StackFrames() = default;
    explicit Tv8StackFrames(size_t count) : fFrames(count) {}
    Tv8StackFrames(Tv8StackFrames&& other) noexcept : fFrames(std::move(other.fFrames)) { other.fFrames.clear(); }
    Tv8StackFrames& operator=(Tv8StackFrames&& other) noexcept;
    Tv8StackFrames(const Tv8StackFrames&) = delete;
    Tv8StackFrames& operator=(const Tv8StackFrames&) = delete;
    ~Tv8StackFrames() { Clear(); }

    bool empty() const { return fFrames.empty(); }
    size_t size() const { return fFrames.size(); }
    const Tv8StackFrameInfo& operator[](size_t i) const { return fFrames[i]; }
    Tv8StackFrameInfo* data() { return fFrames.data(); }
    // Keeps the first count frames (the bridge filled no more); the rest hold no texts.
    void Shrink(size_t count) { fFrames.resize(std::min(count, fFrames.size())); }
    void Clear() noexcept;

private:
    std::vector<Tv8StackFrameInfo> fFrames;
};

// ---------------------------------------------------------------------------------------------
// Engine and contexts

using TResolveJavaClassCallback = std::function<TClassTemplate*(Tv8Context*, Tv8Object*)>;
using TRegisterJavaClassCallback = std::function<void(Tv8Context*, const QString&, TClassTemplate*)>;

class Tv8IsolateInfo : public TInterfacedObject {
public:
    V8Isolate isolate = nullptr;
    int32_t refCount = 0;
    uint32_t threadId = 0;
};

class Tv8Engine : public TObject {
public:
    Tv8Engine(TResolveJavaClassCallback resolve, TRegisterJavaClassCallback register_, TSessionBase* session);
    ~Tv8Engine() override;

    // Releases the contexts, the registry and, for the thread's last engine, the isolate. Must run
    // on the creating thread; elsewhere it raises and keeps the isolate. The destructor calls it
    // when it has not run.
    void Destroy();

    static QString Version();
    // Starts the process's part of the engine (Node.js and V8) on a thread of its own, so that a
    // program's window is built meanwhile; the first engine waits for it. A program that started
    // it waits with WaitForProcessStart before it ends, also when it made no engine. AThen runs on
    // that thread once the start is over.
    static void StartProcessEarly(std::function<void()> AThen = {});
    static void WaitForProcessStart();
    // The folder where the compiled code of the scripts that run at every start and of the
    // modules is kept between starts (set before the first context; empty: none).
    static void SetCodeCacheFolder(const QString& folder);
    void Enter();
    void Leave();
    Tv8Context* NewContext(bool developer_mode, TErrorCallback error_callback);
    void RemoveClass(const QString& name);
    TClassTemplate* GetClass(const QString& name) const;
    // Registers host class T under the script name (empty: the host class's own name).
    template <class T> TClassTemplateT<T>* AddClass(const QString& name);
    // Adds every class that has its constructor to the global template of later contexts.
    void ExportClasses();
    // Registers a global function of later contexts (v8.Globals.h); returns the engine.
    template <class R, class... A, class F>
    Tv8Engine* Function(const QString& name, F callback, const QString& desc = QString());
    const std::vector<std::unique_ptr<TFunctionTemplate>>& Functions() const { return _functions; }
    const std::vector<TClassTemplate*>& Classes() const { return _classes; }
    // The first template registered for the host class named impl_name, or nil.
    TClassTemplate* GetClassByImpl(const QString& impl_name) const { return _classes_cache_c.value(impl_name); }
    // Tells the session of a class that a script registered.
    void ClassRegistered(Tv8Context* context, const QString& name, TClassTemplate* templ) {
        if (_register_java_class_callback) _register_java_class_callback(context, name, templ);
    }
    // The next process-wide class number.
    static int32_t NewClassId() { return ++_class_counter; }
    const std::vector<std::unique_ptr<Tv8Context>>& Contexts() const { return _contexts; }

    TSessionBase* Session() const;
    void SessionStackPush(TSessionBase* session);
    void SessionStackPop(TSessionBase* session);

    V8Isolate Isolate() const { return _isolate; }
    V8Box GlobalTemplate() const { return _global_template; }
    // The bridge's counterpart of a host shape, made on first use and kept until the engine goes.
    V8Shape Shape(const TScriptObjectShape& AShape);
    std::thread::id Thread() const { return _thread; }

    // The number the next context gets (process-wide, never reused).
    static int32_t NextContextId() { return _next_context_id; }
    // Frees the process's engine at program end (once, and only when it was initialised).
    static void Cleanup();

private:
    friend class Tv8Context;
    static int32_t _next_context_id;
    static std::atomic<int32_t> _class_counter;
    // Takes one counted reference on the template and enters it in the caches.
    void RegisterClass(TClassTemplate* templ);
    void ReleaseClasses();

    V8Isolate _isolate = nullptr;
    V8Box _global_template = nullptr;
    std::thread::id _thread;
    uint32_t _thread_id = 0;
    bool _destroyed = false;
    TResolveJavaClassCallback _resolve_java_class_template_callback;
    TRegisterJavaClassCallback _register_java_class_callback;
    QList<TSessionBase*> _session_stack;
    std::vector<std::unique_ptr<Tv8Context>> _contexts;
    std::unordered_map<const TScriptObjectShape*, V8Shape> _shapes;
    // All class templates in registration order, each with one counted reference; the caches
    // hold the first template of a script name and of a host class.
    std::vector<TClassTemplate*> _classes;
    QHash<QString, TClassTemplate*> _classes_cache_n;
    QHash<QString, TClassTemplate*> _classes_cache_c;
    // The global functions in registration order.
    std::vector<std::unique_ptr<TFunctionTemplate>> _functions;
};

class Tv8JsObject;
class Tv8PromiseResolver;
template <class T> class Tv8Eval;

// The host objects a context holds a reference to for their twins' sake (those marked to be
// tracked), released with the context, the newest first. An object may be held more than once.
// Each object's count of holds and the slot of its newest are kept beside the slots, so that letting go of it, which
// the collector does for every twin it frees, costs no search of the others; the holes it leaves
// are closed once they make up half of the slots.
class Tv8TrackedObjects {
public:
    void Add(Tv8Object* AObject);
    // One hold of the object let go of, its newest; false when there was none.
    bool Remove(Tv8Object* AObject);
    // The newest hold taken away, none once there is no more.
    Tv8Object* TakeLast();
    int32_t Count(const Tv8Object* AObject) const;
    bool IsEmpty() const { return fSlots.size() == fHoles; }

private:
    void Compact();

    std::vector<Tv8Object*> fSlots;
    struct THolds {
        size_t Newest = 0;
        int32_t Count = 0;
    };
    std::unordered_map<const Tv8Object*, THolds> fHolds;
    size_t fHoles = 0;
};

// Whether a context still lives, counted so that work outliving the context can ask. (A counted
// object rather than a shared_ptr: libnode's own copies of the standard templates must not meet
// instrumented ones.)
class Tv8LiveFlag : public TInterfacedObject {
public:
    std::atomic<bool> fLive{true};
};

class Tv8Context : public TObject {
public:
    Tv8Context(Tv8Engine* engine, bool developer_mode, TErrorCallback error_callback);
    ~Tv8Context() override;

    void ReleaseContext();
    // The flag that pending work checks before it settles anything in this context.
    TRef<Tv8LiveFlag> LiveFlag() const { return _live; }
    // False from the start of the context's release.
    bool Live() const { return _live->fLive.load(std::memory_order_relaxed); }
    void Enter();
    void Leave();
    void ProcessMessages(bool high_priority);
    bool Compile(const QString& name, const QString& code);
    template <class T = TVoid>
    T Eval(const QString& name, const QString& code, TSuccessCallback<T> on_success = {},
           TErrorCallback on_error = {});
    template <class T = TVoid> T ThreadSafeEval(const QString& name, const QString& code);
    // Evaluates a script that runs at every start, its compiled code kept in the code cache.
    void EvalAtStart(const QString& name, const QString& code);

    TSessionBase* Session() const { return _engine->Session(); }
    void SessionStackPush(TSessionBase* session) { _engine->SessionStackPush(session); }
    void SessionStackPop(TSessionBase* session) { _engine->SessionStackPop(session); }
    void RemoveClass(const QString& name) { _engine->RemoveClass(name); }

    void Error(TErrorData* error);
    void Error(int32_t kind, const QString& message);
    void ThrowException(int32_t kind, const QString& message, bool fire_error_callback);
    static void ErrorCallback(ErrorData* error, void* user_data);

    int32_t ObjectCount() const;
    Tv8StackFrames GetStackFrames(int32_t count) const;
    QString CurrentScriptURL() const;
    QString CurrentScriptPath() const;
    TRef<Tv8JsObject> NewObject();
    TRef<Tv8PromiseResolver> NewPromiseResolver();
    // The template the twin of obj is made from: the engine's resolve callback's choice, else the
    // first registered class among the object's class and its ancestors, most derived first.
    TClassTemplate* GetClassTemplate(Tv8Object* obj, TClassTemplate* default_template = nullptr);
    // The engine's class registered under name, as the template of host class T (unchecked), or
    // nil (v8.Members.h).
    template <class T> TClassTemplateT<T>* GetClass(const QString& name) const;
    // Late-bound access to the twin of obj; results come back automation-compatible.
    TVariant InvokeGet(Tv8Object* obj, const QString& name);
    TVariant InvokeCall(Tv8Object* obj, const QString& name, const TVariantArray& arguments);
    // A host object of class T bound to this context; its script twin is made on first use.
    template <class T> TRef<T> New() {
        TRef<T> object(new T());
        object->_js_context = this;
        return object;
    }

    // An event object of class T (a proxy class) over a new empty script object.
    template <class T> TRef<T> NewEvent() {
        V8Box box = v8_object_new(Isolate(), _context, nullptr, nullptr, nullptr, nullptr, 0);
        return TRef<T>(new T(this, box, 302));
    }

    // The context's debugger, made by the first DebuggerStart (v8.Debugger.cpp).
    Tv8Debugger* DebuggerStart(int32_t wait_timeout);
    void DebuggerStop();
    bool IsDebugging() const { return bool(_debugger); }
    Tv8Debugger* Debugger() const { return _debugger.get(); }

    // The high-priority switch of the scripts: true adds one, false takes one away.
    void SetHighPriority(bool value) { _high_priority += value ? 1 : -1; }
    bool HighPriority() const { return _high_priority > 0; }
    // The cycle count the next ProcessMessages hands to the pump.
    int32_t PumpCycles(bool high_priority) const { return high_priority || _high_priority > 0 ? 1000 : 10; }

    Tv8Engine* Engine() const { return _engine; }
    V8Isolate Isolate() const { return _engine->_isolate; }
    V8Context Handle() const { return _context; }
    bool DeveloperMode() const { return _developer_mode; }
    int32_t Number() const { return _number; }
    std::thread::id Thread() const { return _thread; }
    Tv8TrackedObjects& TrackedObjects() { return _tracked_objects; }

    // The folder-relative name of the module-loader bootstrap.
    static constexpr const char* kBootstrapName = "quorvane.js";

private:
    Tv8Engine* _engine;
    V8Context _context = nullptr;
    std::unique_ptr<Tv8Debugger> _debugger;
    TErrorCallback _error_callback;
    std::thread::id _thread;
    bool _developer_mode;
    int32_t _high_priority = 0;
    // Shared with pending host work: false once the context is released.
    TRef<Tv8LiveFlag> _live{new Tv8LiveFlag};
    int32_t _number = 0;
    Tv8TrackedObjects _tracked_objects;
};

// ---------------------------------------------------------------------------------------------
// Proxies of script values

class Tv8JsObject : public Tv8Object {
    Q_GADGET
    QV_OBJECT(Tv8JsObject)
public:
    Tv8JsObject(Tv8Context* context, V8Box box, int32_t v8_type);
    ~Tv8JsObject() override;
    static TRef<Tv8JsObject> New(Tv8Context* context);
    // A plain object with these properties (names[i] holds values[i]), made in one bridge call.
    static TRef<Tv8JsObject> New(Tv8Context* context, const QStringList& names, const TVariantArray& values);
    // A plain object of the shape holding the values in its order, made in one bridge call.
    static TRef<Tv8JsObject> NewShaped(Tv8Context* context, const TScriptObjectShape& shape,
                                       std::span<const TVariant> values);
    // Puts the values into this object's properties of the shape, in one bridge call.
    void Fill(const TScriptObjectShape& shape, std::span<const TVariant> values);

    Tv8Context* js_context() const { return static_cast<Tv8Context*>(_js_context); }
    V8Box Box() const { return _js_instance; }
    int32_t V8Type() const { return _v8_type; }
    // A Variant of this proxy's custom type holding one counted reference.
    TVariant AsVariant();
    static TVarType VariantType(int32_t v8_type);

    template <class T> T Get(const QString& name);
    template <class T> void Set(const QString& name, const T& value);
    using Tv8Object::Call;
    using Tv8Object::Get;
    // Calls the method name of the wrapped object with typed arguments; with a success callback
    // the call completes asynchronously.
    template <class T, class... A>
    T Call(const QString& name, TSuccessCallback<T> on_success, TErrorCallback on_error, const A&... args);
    // What a twin offers, for the wrapped value itself.
    bool FunctionExists(const QString& name);
    void MakeStrong();
    void MakeWeak();
    void Seal();

protected:
    int32_t _v8_type;
};

// The callable proxies; host modules hold them as ICallable.
class Tv8Callable : public Tv8JsObject, public virtual ICallable {
    Q_GADGET
    QV_OBJECT(Tv8Callable)
public:
    using Tv8JsObject::Tv8JsObject;
    using Tv8JsObject::Call;
    // Synchronous calls with the callable itself as this; results come back automation-compatible.
    TVariant Call(const TVariantArray& arguments) override;
    TVariant Call0() { return Call(TVariantArray{}); }
    TVariant Call1(const TVariant& a) { return Call(TVariantArray{a}); }
    TVariant Call2(const TVariant& a, const TVariant& b) { return Call(TVariantArray{a, b}); }
    TVariant Call3(const TVariant& a, const TVariant& b, const TVariant& c) { return Call(TVariantArray{a, b, c}); }
    TVariant Call4(const TVariant& a, const TVariant& b, const TVariant& c, const TVariant& d) {
        return Call(TVariantArray{a, b, c, d});
    }
    TVariant Call5(const TVariant& a, const TVariant& b, const TVariant& c, const TVariant& d, const TVariant& e) {
        return Call(TVariantArray{a, b, c, d, e});
    }    // Calls the function with this_obj (nil: the global object) as this and typed arguments; with a
    // success callback the call completes asynchronously.
    template <class T, class... A>
    T CallAsFunction(Tv8Object* this_obj, TSuccessCallback<T> on_success, TErrorCallback on_error, const A&... args);
};

class Tv8ClassConstructor : public Tv8Callable {
    Q_GADGET
    QV_OBJECT(Tv8ClassConstructor)
public:
    using Tv8Callable::Tv8Callable;
};

class Tv8Function : public Tv8Callable {
    Q_GADGET
    QV_OBJECT(Tv8Function)
public:
    using Tv8Callable::Tv8Callable;
};

class Tv8Promise : public Tv8JsObject {
    Q_GADGET
    QV_OBJECT(Tv8Promise)
public:
    using Tv8JsObject::Tv8JsObject;
};

class Tv8PromiseResolver : public Tv8JsObject {
    Q_GADGET
    QV_OBJECT(Tv8PromiseResolver)
public:
    using Tv8JsObject::Tv8JsObject;
    static TRef<Tv8PromiseResolver> New(Tv8Context* context);
    TRef<Tv8Promise> GetPromise();
    // Resolves with the value converted; the resolver stays owned by this proxy.
    template <class T> void Resolve(const T& value);
    void Reject(const QString& message);
};

class Tv8ModuleNamespace : public Tv8JsObject {
    Q_GADGET
    QV_OBJECT(Tv8ModuleNamespace)
public:
    using Tv8JsObject::Tv8JsObject;
};

class TV8Array : public Tv8JsObject {
    Q_GADGET
    QV_OBJECT(TV8Array)
public:
    using Tv8JsObject::Tv8JsObject;
    static TRef<TV8Array> New(Tv8Context* context, int32_t v8_type, int32_t length);
    int32_t Count() const;
    template <class T> T Get(int32_t index);
};

// ---------------------------------------------------------------------------------------------
// Type mapping

namespace v8_types {

template <class T> struct IsList : std::false_type {};
template <class E> struct IsList<std::vector<E>> : std::true_type {
    using Element = E;
};
template <class E> struct IsList<QList<E>> : std::true_type {
    using Element = E;
};
template <class T> struct IsRef : std::false_type {};
template <class P> struct IsRef<TRef<P>> : std::true_type {
    using Pointee = P;
};

template <class T> constexpr bool kUnsupported = false;

} // namespace v8_types

// An argument that a member takes as bytes where it is bytes. A plain script array is read
// straight into one byte array, in one pass, each element an integer from 0 to 255; the first that
// is none stops the read and is kept with its index, for the member to refuse in its own name. Any
// other value reads as a Variant argument does (a typed array or an ArrayBuffer as its array).
struct Tv8BytesArg {
    TVariant Value;
    int32_t RefusedIndex = -1;
    TVariant Refused;
};

// The byte an element of a script array stands for: an integer from 0 to 255 of any number type;
// -1 for anything else.
int v8ByteOf(const TVariant& element);

class TTypeHelper {
public:
    TTypeHelper() = delete;

    // The value type code of a host type: exact types, no inheritance.
    template <class T> static constexpr int32_t GetV8Type() {
        using namespace v8_types;
        if constexpr (std::is_same_v<T, TVoid>) return 0;
        else if constexpr (std::is_same_v<T, bool>) return 1;
        else if constexpr (std::is_enum_v<T> || std::is_same_v<T, int32_t>) return 6;
        else if constexpr (std::is_same_v<T, int8_t>) return 2;
        else if constexpr (std::is_same_v<T, uint8_t>) return 3;
        else if constexpr (std::is_same_v<T, int16_t>) return 4;
        else if constexpr (std::is_same_v<T, uint16_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char>)
            return std::is_same_v<T, uint16_t> ? 5 : 4;
        else if constexpr (std::is_same_v<T, uint32_t>) return 7;
        else if constexpr (std::is_same_v<T, int64_t> || std::is_same_v<T, long long>) return 8;
        else if constexpr (std::is_same_v<T, uint64_t> || std::is_same_v<T, unsigned long long>) return 9;
        else if constexpr (std::is_same_v<T, Tv8DateTime>) return 12;
        else if constexpr (std::is_same_v<T, double>) return 11;
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, TCurrency>) return 10;
        else if constexpr (std::is_same_v<T, QString>) return 201;
        else if constexpr (std::is_same_v<T, QByteArray>) return 202;
        else if constexpr (std::is_same_v<T, const char16_t*>) return 101;
        else if constexpr (std::is_same_v<T, const char*>) return 102;
        else if constexpr (std::is_same_v<T, TVariant> || std::is_same_v<T, Tv8BytesArg>)
            return 501;
        else if constexpr (IsRef<T>::value) return ProxyCode<typename IsRef<T>::Pointee>();
        else if constexpr (std::is_pointer_v<T>) return 301;
        else if constexpr (IsList<T>::value) return 0x100000 | GetV8Type<typename IsList<T>::Element>();
        else static_assert(kUnsupported<T>, "no value type code for this host type");
    }

    // Table of Variant element tags (dynamic arrays).
    static int32_t GetV8Type(TVarType tag);
    static TVarType GetVariantType(int32_t code);
    static int32_t GetTypeSize(int32_t code);

    // The object of class T that the Variant holds (interfaces, script values, object references).
    template <class T> static T* VariantAsObject(const TVariant& value);
    template <class T> static bool VariantIsObject(const TVariant& value, T*& object) {
        object = VariantAsObject<T>(value);
        return object != nullptr;
    }
    // Interface I of what the Variant holds: an interface asked directly, anything else through
    // the host object it leads to; nil when there is none.
    template <class I> static TRef<I> VariantAsInterface(const TVariant& value) {
        const TVarType tag = value.VType();
        if (tag == varDispatch || tag == varUnknown) return Supports<I>(value.RawInterface());
        return Supports<I>(VariantAsObject<Tv8Object>(value));
    }
    // The developer-mode check of objects that cross as host objects; nil passes.
    static void InheritsAssert(const TObject* object) {
        if (object && !dynamic_cast<const Tv8Object*>(object))
            throw EAssertionFailed(QStringLiteral("Only Tv8Object objects are supported"));
    }

private:
    template <class P> static constexpr int32_t ProxyCode() {
        if constexpr (std::is_same_v<P, Tv8JsObject>) return 302;
        else if constexpr (std::is_same_v<P, Tv8ClassConstructor>) return 303;
        else if constexpr (std::is_same_v<P, Tv8Promise>) return 305;
        else if constexpr (std::is_same_v<P, Tv8PromiseResolver>) return 306;
        else if constexpr (std::is_same_v<P, Tv8Function> || std::is_same_v<P, Tv8Callable>) return 307;
        else if constexpr (std::is_same_v<P, Tv8ModuleNamespace>) return 308;
        else if constexpr (std::is_same_v<P, TV8Array>) return 600;
        else if constexpr (!std::is_base_of_v<TObject, P> && std::is_base_of_v<IUnknown, P>) return 304;
        else return 301;
    }
};

// dynamic_cast of a polymorphic pointer through a small table of the thread's, keyed by the
// source's virtual table and the target type: for one virtual table (one class, one subobject of
// it) the cast always moves the pointer by the same distance or always fails, so the table answers
// what the cast would. Cleared when a context is released (native libraries may go with it).
class Tv8CastCache {
public:
    template <class To, class From> static To* Cast(From* from) {
        if (!from) return nullptr;
        const void* vtable = *reinterpret_cast<const void* const*>(from);
        TEntry& entry = Entry(vtable, &typeid(To));
        if (entry.vtable == vtable && entry.target == &typeid(To))
            return entry.ok ? reinterpret_cast<To*>(reinterpret_cast<char*>(from) + entry.delta) : nullptr;
        To* to = dynamic_cast<To*>(from);
        entry = TEntry{vtable, &typeid(To),
                       to ? reinterpret_cast<char*>(to) - reinterpret_cast<char*>(from) : 0, to != nullptr};
        return to;
    }
    static void Clear();

    struct TEntry {
        const void* vtable = nullptr;
        const std::type_info* target = nullptr;
        ptrdiff_t delta = 0;
        bool ok = false;
    };

private:
    static TEntry& Entry(const void* vtable, const std::type_info* target);
};

template <class T> T* TTypeHelper::VariantAsObject(const TVariant& value) {
    const TVarType tag = value.VType();
    if (tag == varObject) return Tv8CastCache::Cast<T>(value.RawObject());
    if (!value.IsInterface() || !value.RawInterface()) return nullptr;
    auto* base = Tv8CastCache::Cast<IBaseInterface>(value.RawInterface());
    return base ? Tv8CastCache::Cast<T>(base->_obj()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Conversion records

// The part of a conversion record that does not depend on the host type. The slot comes first:
// the record's address is the slot's address.
struct TArgBase {
    V8Slot _slot{0, nullptr, -1, nullptr};
    Tv8Context* _context = nullptr;
    int32_t _type = 0;
    int32_t _flags = 0;
    union {
        double _double;
        int64_t _int64;
        void* _pointer;
    };
    // A Variant array whose data the bridge reads in place.
    TVariant _locked;

    TArgBase() : _int64(0) {}
    TArgBase(const TArgBase&) { Refuse(); }
    // Refuse never returns, so no assignment (to itself or another) takes place.
    TArgBase& operator=(const TArgBase&) { // NOLINT(bugprone-unhandled-self-assignment)
        Refuse();
        return *this;
    }
    ~TArgBase() { Release(); }

    V8Slot* Slot() { return &_slot; }
    // Hands what the bridge allocated for the slot back to it.
    void Release() noexcept;
    // Throws a mismatch text of the bridge into the running script as an Error and frees it.
    static void check_report_exception(Tv8Context* context, char16_t* text);
    // Raises a mismatch text of the bridge as an exception after freeing it.
    static void RaiseMismatch(char16_t* text);

    void PrepareRead(Tv8Context* context, int32_t code, bool take_ownership);
    void PrepareWrite(Tv8Context* context, int32_t code);
    // A Variant written into the slot (Table 5); value must live as long as the record.
    void WriteVariant(const TVariant& value);
    // A Variant built from what the bridge wrote for code 501.
    TVariant ReadVariant();
    // A host object written with its twin (made when it has none); nil writes undefined.
    void WriteHostObject(Tv8Object* object, TClassTemplate** value_type_template);
    // Writes count host values (at(i) for index first + i) into a script array, a chunk of
    // records per bridge call.
    template <class E, class At> void WriteElements(V8Box array, uint32_t first, int32_t count, At at);
    // Reads the elements of a script array into a Variant array of Variants the same way.
    TVariant ReadElements(V8Box array, int32_t count);
    // What the bridge wrote for code 501 read as a Tv8BytesArg.
    Tv8BytesArg ReadBytes();

    // Elements converted per bridge call when arrays cross.
    static constexpr int32_t kArrayChunk = 256;

private:
    [[noreturn]] static void Refuse();
};

// Milliseconds since 1970 of a host date-time, and back; 0 and the no-date value give 0.
int64_t v8DateTimeToMs(TDateTime value);
TDateTime v8MsToDateTime(int64_t ms);

template <class T> struct TArg : TArgBase {
    T _v{};

    TArg() = default;
    TArg(const TArg& other) : TArgBase(other) {}
    TArg& operator=(const TArg& other) {
        TArgBase::operator=(other);
        return *this;
    }
    ~TArg() { Finalize(); }

    static constexpr int32_t kCode = TTypeHelper::GetV8Type<T>();

    // Prepares the slot for a read; with ownership the record holds one reference on the host
    // object it reads until it ends.
    void init(Tv8Context* context, bool take_ownership = false);
    void get();
    // Prepares a write of value. A host object without a twin gets one from the template that
    // the context picks (value_type_template, when given, is the default and receives the choice).
    void set(Tv8Context* context, const T& value, TClassTemplate** value_type_template = nullptr);
    // Reads argument index of a native call into _v.
    void function_argument(Tv8Context* context, V8FunctionCallbackInfo info, int32_t index);
    // Reads the value assigned in a property setter into _v.
    void property_value(Tv8Context* context, V8PropertyCallbackInfo info, V8Value value);
    // The receiver of a native call or of a property access.
    static T function_this(Tv8Context* context, V8FunctionCallbackInfo info);
    static T property_this(Tv8Context* context, V8PropertyCallbackInfo info);
    void value(Tv8Context* context, V8Value value, bool take_ownership = false);
    void function_return(Tv8Context* context, const void* info, const T& value,
                         TClassTemplate** value_type_template = nullptr);
    void property_return(Tv8Context* context, const void* info, const T& value,
                         TClassTemplate** value_type_template = nullptr);
    // Resolves the promise of resolver with value; free_resolver hands the resolver back to the bridge.
    void function_promise_resolve(Tv8Context* context, V8Box resolver, const T& value, bool free_resolver,
                                  TClassTemplate** value_type_template = nullptr);

private:
    // Ends what the record holds: the bridge's data and the counted reference it took.
    void Finalize() noexcept {
        if constexpr (kCode == 301) {
            using Object = std::remove_cv_t<std::remove_pointer_t<T>>;
            if constexpr (std::is_base_of_v<IUnknown, Object>)
                if ((_flags & 1) && _v) _v->_Release();
            _v = nullptr;
        }
        _flags = 0;
        Release();
    }
};

template <class T> void TArg<T>::init(Tv8Context* context, bool take_ownership) {
    Finalize();
    _v = T{};
    PrepareRead(context, kCode, take_ownership);
    // A currency crosses as a double, never as the bits of its scaled integer.
    if constexpr (std::is_same_v<T, TCurrency>) {
        _slot._v8VType = 11;
        _slot._v8VPtr = &_double;
    } else if constexpr ((kCode >= 1 && kCode <= 11) || kCode == 101 || kCode == 102) _slot._v8VPtr = &_v;
    else if constexpr (v8_types::IsList<T>::value) {
        static_assert(kCode > 0x10000C, "host arrays of numbers are not read from scripts");
        throw Exception(QStringLiteral("Unsupported array element type"));
    }
}

template <class T> void TArg<T>::get() {
    if constexpr (std::is_same_v<T, TCurrency>) {
        _v = TCurrency::FromDouble(_double);
    } else if constexpr (kCode == 12) {
        _v.fValue = v8MsToDateTime(_int64);
    } else if constexpr (kCode == 201) {
        _v = _pointer ? QString::fromUtf16(static_cast<const char16_t*>(_pointer), _slot._v8VSize) : QString();
    } else if constexpr (kCode == 202) {
        _v = _pointer ? QByteArray(static_cast<const char*>(_pointer), _slot._v8VSize) : QByteArray();
    } else if constexpr (kCode == 301) {
        using Object = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(std::is_base_of_v<TObject, Object>, "host objects are TObject descendants");
        auto* host = static_cast<TObject*>(_pointer);
        if (host && _context && _context->DeveloperMode()) TTypeHelper::InheritsAssert(host);
        Object* typed = dynamic_cast<Object*>(host);
        // An object of another class must never be used as one of the declared class.
        if (host && !typed)
            throw Exception(QStringLiteral("Expected js type is %1. Actual type is %2")
                                .arg(QLatin1String(Object::staticMetaObject.className()), host->ClassName()));
        _v = typed;
        if constexpr (std::is_base_of_v<IUnknown, Object>)
            if ((_flags & 1) && _v) _v->_AddRef();
    } else if constexpr (kCode == 304) {
        // The interface of the host object the script value stands for.
        _v = _pointer ? Supports<typename v8_types::IsRef<T>::Pointee>(static_cast<TObject*>(_pointer)) : T{};
        _pointer = nullptr;
    } else if constexpr (v8_types::IsRef<T>::value) {
        using Proxy = typename v8_types::IsRef<T>::Pointee;
        if (_pointer && _context) {
            _v = T(new Proxy(_context, _pointer, kCode));
            // The proxy owns the box now.
            _slot._v8Data = nullptr;
        }
        _pointer = nullptr;
    } else if constexpr (std::is_same_v<T, Tv8BytesArg>) {
        _v = ReadBytes();
    } else if constexpr (kCode == 501) {
        _v = ReadVariant();
    }
}

template <class T> void TArg<T>::set(Tv8Context* context, const T& value, TClassTemplate** value_type_template) {
    Finalize();
    PrepareWrite(context, kCode);
    _v = value;
    if constexpr (kCode == 0) {
    } else if constexpr (kCode == 12) {
        _int64 = v8DateTimeToMs(_v.fValue);
        _slot._v8VType = 12;
        _slot._v8VPtr = &_int64;
    } else if constexpr (kCode == 201) {
        _pointer = const_cast<char16_t*>(reinterpret_cast<const char16_t*>(_v.utf16()));
        _slot._v8VType = 201;
        _slot._v8VPtr = &_pointer;
    } else if constexpr (kCode == 202) {
        _pointer = const_cast<char*>(_v.constData());
        _slot._v8VType = 202;
        _slot._v8VPtr = &_pointer;
    } else if constexpr (kCode == 10 && std::is_same_v<T, TCurrency>) {
        _double = _v.ToDouble();
        _slot._v8VType = 11;
        _slot._v8VPtr = &_double;
    } else if constexpr ((kCode >= 1 && kCode <= 11) || kCode == 101 || kCode == 102) {
        _slot._v8VType = kCode;
        _slot._v8VPtr = &_v;
    } else if constexpr (kCode == 301) {
        using Object = std::remove_cv_t<std::remove_pointer_t<T>>;
        static_assert(std::is_base_of_v<TObject, Object>, "host objects are TObject descendants");
        TObject* host = const_cast<Object*>(_v);
        if (host && context->DeveloperMode()) TTypeHelper::InheritsAssert(host);
        WriteHostObject(dynamic_cast<Tv8Object*>(host), value_type_template);
    } else if constexpr (kCode == 304) {
        // The host object behind the interface, with its twin made sure of.
        auto* base = _v ? dynamic_cast<IBaseInterface*>(_v.get()) : nullptr;
        if (Tv8Object* object = base ? dynamic_cast<Tv8Object*>(base->_obj()) : nullptr) {
            WriteHostObject(object, value_type_template);
            _slot._v8VType = 304;
        }
    } else if constexpr (v8_types::IsRef<T>::value) {
        if constexpr (kCode == 600)
            if (_v && context->DeveloperMode() && !dynamic_cast<TV8Array*>(static_cast<TObject*>(_v.get())))
                throw EAssertionFailed(QStringLiteral("TV8Array object is expeted"));
        if (_v && _v->Box()) {
            _slot._v8VType = kCode;
            _slot._v8VPtr = _v->js_instance_ptr();
        }
    } else if constexpr (kCode == 501) {
        WriteVariant(_v);
    } else if constexpr (v8_types::IsList<T>::value) {
        using E = typename v8_types::IsList<T>::Element;
        constexpr int32_t element = TTypeHelper::GetV8Type<E>();
        static_assert(element > 12, "host arrays of numbers go to scripts through Variant arrays");
        V8Box array = v8_array_new(context->Isolate(), context->Handle(), int32_t(_v.size()));
        _pointer = array;
        _slot._v8VType = 600;
        _slot._v8VPtr = &_pointer;
        _slot._v8Data = array;
        WriteElements<E>(array, 0, int32_t(_v.size()), [this](int32_t i) -> const E& { return _v[i]; });
    }
}

template <class T> void TArg<T>::function_argument(Tv8Context* context, V8FunctionCallbackInfo info, int32_t index) {
    init(context, true);
    RaiseMismatch(v8_function_argument_get(context->Isolate(), context->Handle(), info, index, Slot()));
    get();
}

template <class T> void TArg<T>::property_value(Tv8Context* context, V8PropertyCallbackInfo info, V8Value value) {
    init(context, true);
    RaiseMismatch(v8_property_value_get(context->Isolate(), context->Handle(), info, value, Slot()));
    get();
}

template <class T> T TArg<T>::function_this(Tv8Context* context, V8FunctionCallbackInfo info) {
    TArg record;
    record.init(context);
    RaiseMismatch(v8_function_this_get(context->Isolate(), context->Handle(), info, record.Slot()));
    record.get();
    return record._v;
}

template <class T> T TArg<T>::property_this(Tv8Context* context, V8PropertyCallbackInfo info) {
    TArg record;
    record.init(context);
    RaiseMismatch(v8_property_this_get(context->Isolate(), context->Handle(), info, record.Slot()));
    record.get();
    return record._v;
}

template <class T> void TArg<T>::value(Tv8Context* context, V8Value value, bool take_ownership) {
    init(context, take_ownership);
    check_report_exception(context, v8_value_get(context->Isolate(), context->Handle(), nullptr, value, Slot()));
    get();
}

template <class T>
void TArg<T>::function_return(Tv8Context* context, const void* info, const T& value,
                              TClassTemplate** value_type_template) {
    set(context, value, value_type_template);
    v8_function_result_set(context->Isolate(), context->Handle(), info, Slot());
}

template <class T>
void TArg<T>::property_return(Tv8Context* context, const void* info, const T& value,
                              TClassTemplate** value_type_template) {
    set(context, value, value_type_template);
    v8_property_value_set(context->Isolate(), context->Handle(), info, Slot());
}

template <class T>
void TArg<T>::function_promise_resolve(Tv8Context* context, V8Box resolver, const T& value, bool free_resolver,
                                       TClassTemplate** value_type_template) {
    set(context, value, value_type_template);
    v8_promise_resolve(context->Isolate(), context->Handle(), resolver, Slot(), free_resolver ? 1 : 0);
}

template <class E, class At> void TArgBase::WriteElements(V8Box array, uint32_t first, int32_t count, At at) {
    if (count <= 0) return;
    std::vector<TArg<E>> records(size_t(std::min(count, kArrayChunk)));
    std::vector<V8Slot*> items(records.size());
    for (int32_t done = 0; done < count;) {
        const int32_t n = std::min(kArrayChunk, count - done);
        for (int32_t i = 0; i < n; ++i) {
            records[size_t(i)].set(_context, at(done + i));
            items[size_t(i)] = records[size_t(i)].Slot();
        }
        v8_array_set_range(_context->Isolate(), _context->Handle(), array, first + uint32_t(done), n, items.data());
        done += n;
    }
}

// A call context that stays where it was filled: the bridge may keep its address until an
// asynchronous call settles, so one is never assigned to another. Its error text goes back to the
// bridge when it ends.
class Tv8CallContext : public TCallContext {
public:
    Tv8CallContext() : TCallContext{} {}
    Tv8CallContext(const Tv8CallContext&) = delete;
    Tv8CallContext& operator=(const Tv8CallContext&) {
        throw EAssertionFailed(QStringLiteral("Must not assign one TCallContext to another!"));
    }
    ~Tv8CallContext() { ClearError(); }

    TCallContext* Init(V8Isolate isolate, V8Context context, bool async, SuccessCallback on_success,
                       ErrorCallback on_error, void* call_data) {
        ClearError();
        _isolate = isolate;
        _context = context;
        _async = async ? 1 : 0;
        _on_success = on_success;
        _on_error = on_error;
        _call_data = call_data;
        return this;
    }
    // Raises the text of the call's last error; the text stays until ClearError or the end.
    void CheckError() const {
        const char16_t* text = _error; // packed field: read by value
        if (text) throw Exception(QString::fromUtf16(text));
    }
    void ClearError() noexcept {
        char16_t* text = _error;
        _error = nullptr;
        if (text) v8_error_clear(text);
    }
    bool Async() const { return _async != 0; }
};

// ---------------------------------------------------------------------------------------------
// The evaluator

// Gives a host object its script twin when it has none (Tv8ObjectHelper::EnsureV8Object).
void v8EnsureV8Object(Tv8Object* obj);

// Where the engine calls into the host, no exception may pass: the engine's frames cannot unwind.
// Only inside a catch block, these take the exception being handled.
// Its text: the message of the system's own, what() of a standard one, "Unknown host error" else.
QString v8CaughtText() noexcept;
// Logs it as "Caught an exception in " the place ": " its text, where the script cannot take it.
void v8LogCaught(const char* place) noexcept;
// Makes the engine's binding the one that code below the engine reaches twins through.
void v8InstallScriptBinding();

template <class T> class Tv8Eval : public TInterfacedObject {
public:
    explicit Tv8Eval(Tv8Context* context) : _context(context) {}
    ~Tv8Eval() override = default;

    bool Compile(const QString& name, const QString& code);
    T Run(const QString& name, const QString& code, TSuccessCallback<T> on_success = {},
          TErrorCallback on_error = {});
    // Run, synchronous, for a script whose compiled code the code cache keeps.
    T RunAtStart(const QString& name, const QString& code);
    // Calls the function with obj (nil: the global object) as this and the typed arguments.
    template <class... A>
    T FunctionCall(Tv8Object* obj, Tv8Callable* func, TSuccessCallback<T> on_success, TErrorCallback on_error,
                   const A&... args);
    // Calls the method name of the script twin of obj with the typed arguments.
    template <class... A>
    T FunctionCall(Tv8Object* obj, const QString& name, TSuccessCallback<T> on_success, TErrorCallback on_error,
                   const A&... args);
    // The same with a list of arguments of one type.
    template <class E>
    T FunctionCallList(Tv8Object* obj, Tv8Callable* func, const QList<E>& args, TSuccessCallback<T> on_success = {},
                       TErrorCallback on_error = {});
    T ConstructorCall(Tv8ClassConstructor* func);
    T Get(V8Box object, const QString& name);
    void Set(V8Box object, const QString& name, const T& value);
    // A new plain object holding the values under the names, made in one bridge call.
    V8Box NewObject(const QStringList& names, const TVariantArray& values);
    // A new plain object of the shape (object null), or the object's properties of the shape, filled
    // in with the values in one bridge call.
    V8Box Shaped(V8Shape shape, V8Box object, std::span<const TVariant> values);
    // One firing of an event object of the shape (a new one, or object refilled) into func with
    // obj as this, in one bridge call (v8_event_fire): on_success gets the flag the bridge read at
    // the handler's end, after it cleared the targets of clear. Answers the flag as the call
    // returns when on_success has not had it yet (Empty when it has); raises as a call does.
    TVariant FireEvent(V8Shape shape, V8Box object, std::span<const TVariant> values, uint32_t clear,
                       Tv8JsObject* func, Tv8Object* obj, TSuccessCallback<T> on_success,
                       TErrorCallback on_error);

    const T& Result() const { return _result; }
    QString Error() const { return _error_details ? _error_details->Error() : QString(); }
    Tv8ErrorData* ErrorData() const { return _error_details.get(); }

    static void EvalSuccessCallback(V8Value result, void* callback_data);
    static void EvalErrorCallback(::ErrorData* error_data, void* callback_data);
    void Error(TErrorData* error_data);
    void Error(const QString& text);

private:
    TCallContext* InitCall(bool async) {
        return _call_context.Init(_context->Isolate(), _context->Handle(), async, &EvalSuccessCallback,
                                  &EvalErrorCallback, this);
    }
    // Begins a call: callbacks kept, a self-reference while an asynchronous call is pending.
    bool Begin(TSuccessCallback<T> on_success, TErrorCallback on_error) {
        _success_callback = std::move(on_success);
        _error_callback = std::move(on_error);
        const bool async = bool(_success_callback);
        if (async) _AddRef();
        InitCall(async);
        return async;
    }
    void CheckError() { _call_context.CheckError(); }
    // Converts the arguments, runs the bridge call with the result slot (none when asynchronous)
    // and the argument items, and converts the result.
    template <class Bridge, class... A> T CallWith(bool async, Bridge&& bridge, const A&... args);
    // Converts the values into bridge cells, in order, and hands the cells to use.
    template <class Use> void WithCells(std::span<const TVariant> values, Use&& use);

    Tv8CallContext _call_context;
    Tv8Context* _context;
    T _result{};
    std::unique_ptr<Tv8ErrorData> _error_details;
    TSuccessCallback<T> _success_callback;
    TErrorCallback _error_callback;
};

template <class T> bool Tv8Eval<T>::Compile(const QString& name, const QString& code) {
    _success_callback = {};
    _error_callback = {};
    InitCall(false);
    const bool ok = v8_compile(&_call_context, reinterpret_cast<const char16_t*>(name.utf16()),
                               reinterpret_cast<const char16_t*>(code.utf16())) != 0;
    CheckError();
    return ok;
}

template <class T>
T Tv8Eval<T>::Run(const QString& name, const QString& code, TSuccessCallback<T> on_success, TErrorCallback on_error) {
    const bool async = Begin(std::move(on_success), std::move(on_error));
    TArg<T> result;
    result.init(_context);
    v8_eval_script(&_call_context, reinterpret_cast<const char16_t*>(name.utf16()),
                   reinterpret_cast<const char16_t*>(code.utf16()), async ? nullptr : result.Slot());
    CheckError();
    if (async) return T{};
    result.get();
    return result._v;
}

template <class T> T Tv8Eval<T>::RunAtStart(const QString& name, const QString& code) {
    Begin({}, {});
    TArg<T> result;
    result.init(_context);
    v8_eval_script_cached(&_call_context, reinterpret_cast<const char16_t*>(name.utf16()),
                          reinterpret_cast<const char16_t*>(code.utf16()), result.Slot());
    CheckError();
    result.get();
    return result._v;
}

template <class T>
template <class Bridge, class... A>
T Tv8Eval<T>::CallWith(bool async, Bridge&& bridge, const A&... args) {
    TArg<T> result;
    result.init(_context);
    constexpr size_t n = sizeof...(A);
    std::tuple<TArg<A>...> records;
    V8Slot* argv[n + 1] = {};
    [&]<size_t... I>(std::index_sequence<I...>) {
        ((std::get<I>(records).set(_context, args), argv[I] = std::get<I>(records).Slot()), ...);
    }(std::index_sequence_for<A...>{});
    bridge(async ? nullptr : result.Slot(), int32_t(n), n ? argv : static_cast<V8Slot**>(nullptr));
    CheckError();
    if (async) return T{};
    result.get();
    return result._v;
}

template <class T>
template <class... A>
T Tv8Eval<T>::FunctionCall(Tv8Object* obj, Tv8Callable* func, TSuccessCallback<T> on_success,
                           TErrorCallback on_error, const A&... args) {
    if (obj) v8EnsureV8Object(obj);
    const bool async = Begin(std::move(on_success), std::move(on_error));
    return CallWith(
        async,
        [&](V8Slot* result, int32_t argc, V8Slot** argv) {
            v8_function_call(&_call_context, obj ? V8Box(obj->js_instance()) : nullptr, func ? func->Box() : nullptr,
                             result, argc, argv);
        },
        args...);
}

template <class T>
template <class... A>
T Tv8Eval<T>::FunctionCall(Tv8Object* obj, const QString& name, TSuccessCallback<T> on_success,
                           TErrorCallback on_error, const A&... args) {
    if (obj) v8EnsureV8Object(obj);
    const bool async = Begin(std::move(on_success), std::move(on_error));
    return CallWith(
        async,
        [&](V8Slot* result, int32_t argc, V8Slot** argv) {
            v8_object_function_call(&_call_context, obj ? V8Box(obj->js_instance()) : nullptr,
                                    reinterpret_cast<const char16_t*>(name.utf16()), result, argc, argv);
        },
        args...);
}

template <class T>
template <class E>
T Tv8Eval<T>::FunctionCallList(Tv8Object* obj, Tv8Callable* func, const QList<E>& args,
                               TSuccessCallback<T> on_success, TErrorCallback on_error) {
    if (obj) v8EnsureV8Object(obj);
    const bool async = Begin(std::move(on_success), std::move(on_error));
    TArg<T> result;
    result.init(_context);
    std::vector<TArg<E>> records(size_t(args.size()));
    std::vector<V8Slot*> argv;
    argv.reserve(records.size());
    for (qsizetype i = 0; i < args.size(); ++i) {
        records[size_t(i)].set(_context, args[i]);
        argv.push_back(records[size_t(i)].Slot());
    }
    v8_function_call(&_call_context, obj ? V8Box(obj->js_instance()) : nullptr, func ? func->Box() : nullptr,
                     async ? nullptr : result.Slot(), int32_t(argv.size()), argv.empty() ? nullptr : argv.data());
    CheckError();
    if (async) return T{};
    result.get();
    return result._v;
}

template <class T> T Tv8Eval<T>::ConstructorCall(Tv8ClassConstructor* func) {
    Begin({}, {});
    TArg<T> result;
    result.init(_context);
    v8_constructor_call(&_call_context, func ? func->Box() : nullptr, result.Slot(), 0, nullptr);
    CheckError();
    result.get();
    return result._v;
}

template <class T> T Tv8Eval<T>::Get(V8Box object, const QString& name) {
    InitCall(false);
    TArg<T> result;
    result.init(_context);
    TArgBase::RaiseMismatch(
        v8_object_get(&_call_context, object, reinterpret_cast<const char16_t*>(name.utf16()), result.Slot()));
    result.get();
    return result._v;
}

template <class T> V8Box Tv8Eval<T>::NewObject(const QStringList& names, const TVariantArray& values) {
    InitCall(false);
    const qsizetype count = std::min(names.size(), values.size());
    const auto n = static_cast<size_t>(count);
    std::vector<TArg<TVariant>> records(n);
    std::vector<const char16_t*> texts(n);
    std::vector<V8Slot> values_slots(n);
    for (qsizetype i = 0; i < count; ++i) {
        records[size_t(i)].set(_context, values[i]);
        texts[size_t(i)] = reinterpret_cast<const char16_t*>(names[i].utf16());
        values_slots[size_t(i)] = *records[size_t(i)].Slot();
    }
    V8Box box = v8_object_new_with_properties(&_call_context, int32_t(count), texts.data(), values_slots.data());
    CheckError();
    return box;
}

template <class T>
template <class Use>
void Tv8Eval<T>::WithCells(std::span<const TVariant> values, Use&& use) {
    // On the stack for the host's shapes (the event objects have at most a dozen properties), and
    // only as many records made as there are values.
    constexpr size_t kOnStack = 12;
    const size_t n = values.size();
    alignas(TArg<TVariant>) std::byte stackRecords[kOnStack * sizeof(TArg<TVariant>)];
    std::array<V8Slot, kOnStack> stackCells;
    std::unique_ptr<TArg<TVariant>[]> heapRecords;
    std::vector<V8Slot> heapCells;
    TArg<TVariant>* records = reinterpret_cast<TArg<TVariant>*>(stackRecords);
    V8Slot* cells = stackCells.data();
    if (n > kOnStack) {
        heapRecords.reset(new TArg<TVariant>[n]);
        heapCells.resize(n);
        records = heapRecords.get();
        cells = heapCells.data();
    }
    // The stack records made so far, destroyed when the call ends however it ends.
    TArg<TVariant>* const made = heapRecords ? nullptr : records;
    size_t madeCount = 0;
    const TScopeGuard destroyMade([made, &madeCount] {
        for (size_t i = madeCount; i > 0; --i)
            made[i - 1].~TArg<TVariant>();
    });
    for (size_t i = 0; i < n; ++i) {
        if (made) {
            new (&records[i]) TArg<TVariant>();
            madeCount = i + 1;
        }
        records[i].set(_context, values[i]);
        cells[i] = *records[i].Slot();
    }
    use(cells);
}

template <class T> V8Box Tv8Eval<T>::Shaped(V8Shape shape, V8Box object, std::span<const TVariant> values) {
    InitCall(false);
    V8Box box = object;
    WithCells(values, [&](V8Slot* cells) {
        if (object)
            v8_object_fill_shape(&_call_context, shape, object, cells);
        else
            box = v8_object_new_of_shape(&_call_context, shape, cells);
    });
    CheckError();
    return box;
}

template <class T>
TVariant Tv8Eval<T>::FireEvent(V8Shape shape, V8Box object, std::span<const TVariant> values, uint32_t clear,
                               Tv8JsObject* func, Tv8Object* obj, TSuccessCallback<T> on_success,
                               TErrorCallback on_error) {
    v8EnsureV8Object(func);
    const bool async = Begin(std::move(on_success), std::move(on_error));
    TArg<TVariant> self;
    self.set(_context, obj ? obj->AsVariant() : TVariant());
    TArg<TVariant> now;
    now.init(_context);
    int32_t called = 0;
    WithCells(values, [&](V8Slot* cells) {
        called =
            v8_event_fire(&_call_context, shape, object, cells, func->Box(), self.Slot(), clear, now.Slot());
    });
    if (!called) {
        // No callback will end the call (the caller holds its own reference).
        if (async) _Release();
        CheckError();
        throw Exception(QStringLiteral("The event handler cannot be called: its script context is gone"));
    }
    CheckError();
    now.get();
    return now._v;
}

template <class T> void Tv8Eval<T>::Set(V8Box object, const QString& name, const T& value) {
    InitCall(false);
    TArg<T> record;
    record.set(_context, value);
    v8_object_set(&_call_context, object, reinterpret_cast<const char16_t*>(name.utf16()), record.Slot());
    CheckError();
}

template <class T> void Tv8Eval<T>::EvalSuccessCallback(V8Value result, void* callback_data) {
    auto* self = static_cast<Tv8Eval*>(callback_data);
    const bool async = self->_call_context.Async();
    try {
        if (result) {
            TArg<T> record;
            record.value(self->_context, result, bool(self->_success_callback));
            self->_result = record._v;
            if (self->_success_callback) self->_success_callback(self->_result);
        }
    } catch (...) {
        try {
            self->Error(QStringLiteral("Error getting javascript evaluation result value: ") + v8CaughtText());
        } catch (...) {
            v8LogCaught("the error callback of an evaluation");
        }
    }
    if (async) self->_Release();
}

template <class T> void Tv8Eval<T>::EvalErrorCallback(::ErrorData* error_data, void* callback_data) {
    auto* self = static_cast<Tv8Eval*>(callback_data);
    const bool async = self->_call_context.Async();
    auto* record = reinterpret_cast<TErrorData*>(error_data);
    try {
        if (record && !record->_handled) {
            self->Error(record);
            // A failure the caller handled raises nothing after the call.
            if (record->_handled) self->_call_context.ClearError();
        }
    } catch (...) {
        v8LogCaught("the error callback of an evaluation");
    }
    if (async) self->_Release();
}

template <class T> void Tv8Eval<T>::Error(TErrorData* error_data) {
    _error_details.reset();
    if (!error_data || !_error_callback) return;
    _error_callback(error_data);
    if (error_data->_handled) return;
    _error_details = std::make_unique<Tv8ErrorData>();
    _error_details->Takeover(error_data);
}

template <class T> void Tv8Eval<T>::Error(const QString& text) {
    if (_error_details)
        _error_details->Clear();
    else
        _error_details = std::make_unique<Tv8ErrorData>();
    _error_details->_kind = 2;
    _error_details->SetError(text);
    if (!_error_callback) return;
    _error_callback(_error_details.get());
    if (_error_details->_handled) _error_details.reset();
}

// ---------------------------------------------------------------------------------------------
// What depends on the evaluator

template <class T>
T Tv8Context::Eval(const QString& name, const QString& code, TSuccessCallback<T> on_success, TErrorCallback on_error) {
    const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(this));
    return eval->Run(name, code, std::move(on_success), std::move(on_error));
}

// Runs the procedure on the main thread while the caller waits.
void v8SynchronizeToMainThread(const std::function<void()>& procedure);

template <class T> T Tv8Context::ThreadSafeEval(const QString& name, const QString& code) {
    if (std::this_thread::get_id() == _thread) return Eval<T>(name, code);
    T result{};
    v8SynchronizeToMainThread([&] { result = Eval<T>(name, code); });
    return result;
}

template <class T> T Tv8JsObject::Get(const QString& name) {
    const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context()));
    return eval->Get(Box(), name);
}

template <class T> void Tv8JsObject::Set(const QString& name, const T& value) {
    const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context()));
    eval->Set(Box(), name, value);
}

template <class T, class... A>
T Tv8JsObject::Call(const QString& name, TSuccessCallback<T> on_success, TErrorCallback on_error, const A&... args) {
    const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context()));
    return eval->FunctionCall(this, name, std::move(on_success), std::move(on_error), args...);
}

template <class T, class... A>
T Tv8Callable::CallAsFunction(Tv8Object* this_obj, TSuccessCallback<T> on_success, TErrorCallback on_error,
                              const A&... args) {
    const TRef<Tv8Eval<T>> eval(new Tv8Eval<T>(js_context()));
    return eval->FunctionCall(this_obj, this, std::move(on_success), std::move(on_error), args...);
}

template <class T> void Tv8PromiseResolver::Resolve(const T& value) {
    Tv8Context* context = js_context();
    TArg<T> record;
    record.set(context, value);
    v8_promise_resolve(context->Isolate(), context->Handle(), Box(), record.Slot(), 0);
}

template <class T> T TV8Array::Get(int32_t index) {
    Tv8Context* context = js_context();
    TArg<T> record;
    record.init(context);
    TArgBase::RaiseMismatch(v8_array_get(context->Isolate(), context->Handle(), Box(), uint32_t(index), record.Slot()));
    record.get();
    return record._v;
}

// ---------------------------------------------------------------------------------------------
// Script-object literals for fonts: the font classes answer with these, giving themselves as the
// style and font types. New objects are made in the session's script context.

template <class TStyle> bool v8IsFontStyleObject(TSessionBase* session, const TVariant& value, TRef<TStyle>& style) {
    style = TRef<TStyle>(TTypeHelper::VariantAsObject<TStyle>(value));
    if (style) return true;
    Tv8JsObject* literal = TTypeHelper::VariantAsObject<Tv8JsObject>(value);
    if (!literal || !session) return false;
    const TVariant bold = literal->Get<TVariant>(QStringLiteral("bold"));
    const TVariant italic = literal->Get<TVariant>(QStringLiteral("italic"));
    const TVariant underline = literal->Get<TVariant>(QStringLiteral("underline"));
    const TVariant strikethrough = literal->Get<TVariant>(QStringLiteral("strikethrough"));
    if (bold.IsEmpty() && italic.IsEmpty() && underline.IsEmpty() && strikethrough.IsEmpty()) return false;
    style = static_cast<Tv8Context*>(session->_js_context)->New<TStyle>();
    style->SetBold(V2Bool(bold, false));
    style->SetItalic(V2Bool(italic, false));
    style->SetUnderline(V2Bool(underline, false));
    style->SetStrikeout(V2Bool(strikethrough, false));
    return true;
}

template <class TFont, class TStyle>
bool v8IsFontObject(TSessionBase* session, const TVariant& value, TRef<TFont>& font) {
    font = TRef<TFont>(TTypeHelper::VariantAsObject<TFont>(value));
    if (font) return true;
    Tv8JsObject* literal = TTypeHelper::VariantAsObject<Tv8JsObject>(value);
    if (!literal || !session) return false;
    const TVariant name = literal->Get<TVariant>(QStringLiteral("name"));
    const TVariant size = literal->Get<TVariant>(QStringLiteral("size"));
    const TVariant styleValue = literal->Get<TVariant>(QStringLiteral("style"));
    if (name.IsEmpty() && size.IsEmpty() && styleValue.IsEmpty()) return false;
    font = static_cast<Tv8Context*>(session->_js_context)->New<TFont>();
    font->SetName(V2Str(name));
    font->SetSize(V2Int(size, 10));
    TRef<TStyle> style;
    if (v8IsFontStyleObject<TStyle>(session, styleValue, style)) font->_style = style;
    return true;
}
