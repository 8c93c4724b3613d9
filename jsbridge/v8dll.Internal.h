// What the bridge's units share: the engine's process-wide state, boxes, the per-context record,
// the pump, the error producers and the value conversions.
#pragma once

#include "jsbridge/v8dll.h"

#include <node.h>
#include <node_version.h>
#include <uv.h>
#include <v8.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

static_assert(NODE_MAJOR_VERSION == 18, "the bridge is built against the private copy of Node.js 18");
static_assert(sizeof(Tv8Platform) == 78);
static_assert(sizeof(TCallContext) == 49);
static_assert(sizeof(ErrorData) == 74);
static_assert(sizeof(Tv8StackFrameInfo) == 36);
static_assert(sizeof(V8Slot) == 24);
static_assert(sizeof(TClassTemplateClassData) == 128);
static_assert(sizeof(TClassTemplateFunctionData) == 88);
static_assert(sizeof(TClassTemplatePropertyData) == 52);
static_assert(sizeof(TClassTemplateNamedPropertyData) == 52);
static_assert(sizeof(TClassTemplateIndexedPropertyData) == 60);

namespace v8_global {

// A box: one persistent handle on the heap. The hosts only ever see its address.
struct TBox {
    v8::Global<v8::Data> fHandle;
};
static_assert(sizeof(TBox) == sizeof(void*));

template <class T> TBox* NewBox(v8::Isolate* isolate, v8::Local<T> value) {
    auto* box = new TBox;
    if (!value.IsEmpty()) box->fHandle.Reset(isolate, v8::Local<v8::Data>(value));
    return box;
}

inline TBox* AsBox(void* handle) { return static_cast<TBox*>(handle); }

// The local of a box's handle, empty for a null or empty box.
template <class T = v8::Value> v8::Local<T> BoxValue(v8::Isolate* isolate, void* handle) {
    TBox* box = AsBox(handle);
    if (!box || box->fHandle.IsEmpty()) return {};
    return box->fHandle.Get(isolate).template As<T>();
}

void FreeBox(TBox* box);

// The record that ties a script object to its host object; its box comes first, so that a
// wrapper's address serves wherever a box is expected.
struct ObjectWrapper {
    TBox fBox;
    void* fHost = nullptr;
    TClassTemplateClassData* fClass = nullptr;
    int32_t fFlags = 0;
};
static_assert(sizeof(ObjectWrapper) == 32);

// The value that marks internal field 1 of an object the bridge wrapped.
inline void* WrapperMarker() {
    alignas(8) static const char marker = 0;
    return const_cast<char*>(&marker);
}

// The wrapper of a script object the bridge wrapped; null for anything else (an object with two
// internal fields of someone else's carries no marker in field 1).
inline ObjectWrapper* WrapperOfObject(v8::Local<v8::Object> object) {
    if (object->InternalFieldCount() < 2 || object->GetAlignedPointerFromInternalField(1) != WrapperMarker())
        return nullptr;
    return static_cast<ObjectWrapper*>(object->GetAlignedPointerFromInternalField(0));
}
inline ObjectWrapper* WrapperOf(v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsObject()) return nullptr;
    return WrapperOfObject(value.As<v8::Object>());
}

// Process-wide engine state.
struct TEngine {
    std::unique_ptr<node::MultiIsolatePlatform> fPlatform;
    std::shared_ptr<node::ArrayBufferAllocator> fAllocator;
    std::unique_ptr<node::InitializationResult> fInit;
    std::atomic<uint32_t> fObjectCount{0};
    bool fEnded = false;
};
TEngine& Engine();

// Isolate data slots.
constexpr uint32_t kIsolateDataSlot = 0;
constexpr uint32_t kEventLoopSlot = 1;
inline node::IsolateData* IsolateDataOf(v8::Isolate* isolate) {
    return static_cast<node::IsolateData*>(isolate->GetData(kIsolateDataSlot));
}
inline uv_loop_t* LoopOf(v8::Isolate* isolate) { return static_cast<uv_loop_t*>(isolate->GetData(kEventLoopSlot)); }

} // namespace v8_global
namespace v8_context {
struct v8_context_data;
}
namespace v8_global {

// The bridge's own per-isolate state (slot 2): its live contexts, and the one when there is one.
constexpr uint32_t kStateSlot = 2;
// The wrappers of the isolate that no collection has freed yet: a twin still alive when the
// isolate ends gets no weak callback, so its wrapper is freed with the isolate.
struct TIsolateState {
    int fLiveContexts = 0;
    v8_context::v8_context_data* fSole = nullptr;
    std::unordered_set<ObjectWrapper*> fWrappers;
    // Maps (by their word) whose objects have at least two internal fields at a plain object's
    // place, as the slow test found them, the most recent first. Only a full collection moves or
    // frees a map (maps are never young), so the list is emptied at each one (ForgetWrapperMaps).
    static constexpr uint32_t kWrapperMaps = 4;
    v8::internal::Address fWrapperMaps[kWrapperMaps] = {};
    // A termination asked for and not yet begun or cancelled (v8_isolate_terminate).
    std::atomic<bool> fTerminate{false};
    // A termination has begun: the next pump settles the timers of the context it runs for.
    std::atomic<bool> fSettle{false};
    // The host's interrupts asked for that have not run yet, freed with the isolate.
    struct TInterrupt {
        V8InterruptCallback fCallback;
        void* fData;
    };
    std::mutex fInterruptsLock;
    std::unordered_set<TInterrupt*> fInterrupts;
};
inline TIsolateState* StateOf(v8::Isolate* isolate) { return static_cast<TIsolateState*>(isolate->GetData(kStateSlot)); }

// Both ends of every collection of an isolate but the young generation's: its known wrapper maps
// may move or go.
void ForgetWrapperMaps(v8::Isolate* isolate, v8::GCType type, v8::GCCallbackFlags flags);

namespace wrapper_fields {

using Address = v8::internal::Address;
using Internals = v8::internal::Internals;

inline Address AddressOf(v8::Local<v8::Object> object) { return *reinterpret_cast<const Address*>(*object); }
inline Address MapWordOf(Address object) { return Internals::ReadTaggedPointerField(object, Internals::kHeapObjectMapOffset); }

// The instance types whose internal fields the engine's own inline accessor finds right after the
// object header.
inline bool FieldsAfterHeader(Address object) {
    const int type = Internals::GetInstanceType(object);
    return type == Internals::kJSObjectType || type == Internals::kJSSpecialApiObjectType ||
           (type >= Internals::kFirstJSApiObjectType && type <= Internals::kLastJSApiObjectType);
}

// Internal field index of an object of such a type, as GetAlignedPointerFromInternalField reads it.
inline void* Field(Address object, int index) {
    int offset = Internals::kJSObjectHeaderSize + Internals::kEmbedderDataSlotSize * index;
#ifdef V8_SANDBOXED_EXTERNAL_POINTERS
    offset += Internals::kEmbedderDataSlotRawPayloadOffset;
#endif
    // The slot holds the embedder's pointer as an address, so it comes back from an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<void*>(Internals::ReadExternalPointerField(Internals::GetIsolateForSandbox(object), object,
                                                                       offset, v8::internal::kEmbedderDataSlotPayloadTag));
}

} // namespace wrapper_fields

// A new object of a host class: through its script constructor when it has one, else from its
// template's instance template.
v8::Local<v8::Object> NewInstanceOf(v8::Isolate* isolate, v8::Local<v8::Context> context, TClassTemplateClassData* data);
// Ties a script object (with two internal fields) to a host object, counted, weak unless flags
// has 8.
ObjectWrapper* Wrap(v8::Isolate* isolate, v8::Local<v8::Object> object, void* host, TClassTemplateClassData* data,
                    int32_t flags);
// Forgets the class data of a class template box that is freed.
void ForgetClassTemplate(const void* box);

// The call or access information a host callback receives (the public V8CallRecord): what kind
// of engine information it stands for, so that the callback-side exports serve functions,
// accessors and handlers alike, and the values read ahead or left by the host.
struct TCallInfo : V8CallRecord {
    enum Kind : int32_t { kFunction, kGet, kSet, kDelete, kEnumerate };
    TCallInfo(Kind kind, const void* info, int32_t argc) {
        _kind = kind;
        _argc = argc;
        _info = info;
        _ready = 0;
        _result_type = 0;
    }
    Kind GetKind() const { return static_cast<Kind>(_kind); }
};
static_assert(sizeof(TCallInfo) == 64 && sizeof(V8CallRecord) == 64);

// The weak callback of a wrapper: counts it down, releases its host object, frees it.
void WrapperWeakCallback(const v8::WeakCallbackInfo<ObjectWrapper>& info);

} // namespace v8_global

namespace v8_debugger {
class InspectorClient;
// Breaks at once in the first session of the context's inspector client, if it has one.
void BreakInContext(v8::Local<v8::Context> context);
}

namespace v8_context {

struct v8_context_data {
    v8::Isolate* isolate = nullptr;
    int32_t number = 0;
    void* user_data = nullptr;
    node::Environment* environment = nullptr;
    // The environment's own isolate data: Node.js keeps per-environment templates there, so two
    // environments on one isolate data would break each other's built-in modules.
    node::IsolateData* isolate_data = nullptr;
    ContextErrorCallback on_error = nullptr;
    v8::Global<v8::Function> script_evaluator;
    v8::Global<v8::Function> module_evaluator;
    v8::Global<v8::Function> path_converter;
    // Node.js's reset of the environment's stack of asynchronous contexts, for a termination that
    // unwinds the frames which would have popped them.
    v8::Global<v8::Function> clear_async_stack;
    // Recounts the timers that keep the loop alive, after such a termination (v8dll.Context.cpp).
    v8::Global<v8::Function> settle_timers;
    // The context's own Object.prototype, the prototype of the plain objects the bridge makes.
    v8::Global<v8::Value> object_prototype;
    v8_debugger::InspectorClient* inspector = nullptr;
};

constexpr int kContextDataSlot = 0;

// Forgets a global template box that is freed (the bridge notes which ones carry its functions).
void ForgetTemplate(const void* box);

// The record of one of the bridge's contexts; null for any other context (a script's own vm
// context leaves the slot undefined).
inline v8_context_data* ContextData(v8::Local<v8::Context> context) {
    if (context.IsEmpty() || context->GetNumberOfEmbedderDataFields() <= kContextDataSlot) return nullptr;
    if (context->GetEmbedderData(kContextDataSlot)->IsUndefined()) return nullptr;
    return static_cast<v8_context_data*>(context->GetAlignedPointerFromEmbedderData(kContextDataSlot));
}

} // namespace v8_context

namespace v8_pump {

// Runs the pump with the given cycle count; the caller holds the locker and has entered the
// isolate.
void Pump(v8::Isolate* isolate, int32_t cycles);
// True while a pass of the isolate's loop runs on this thread: a callback of the loop itself.
bool InsideLoopCallback();
// After a termination: the context's count of timers that keep the loop alive made right again
// (once, at the pump's next run outside the loop's callbacks).
void SettleAfterTermination(v8::Isolate* isolate, v8::Local<v8::Context> context);

// Waits for a promise to settle, pumping 10 cycles a turn; idle turns wait for the loop (at most
// 10 ms, never past its next timer) and run the main-thread queue on the main thread. Stops early
// when tryCatch has caught an exception. False when the promise cannot settle because the wait runs
// inside a callback of the loop.
bool WaitForPromise(v8::Isolate* isolate, v8::Local<v8::Promise> promise, const v8::TryCatch& tryCatch);

} // namespace v8_pump

namespace v8_text {

// UTF-16 copies on the bridge's C heap, zero-terminated.
char16_t* Copy(const char16_t* text, size_t length);
char16_t* Copy(const std::u16string& text);
std::u16string Value(v8::Isolate* isolate, v8::Local<v8::Value> value);
v8::Local<v8::String> New(v8::Isolate* isolate, const char16_t* text);
v8::Local<v8::String> New(v8::Isolate* isolate, const std::u16string& text);
size_t Length(const char16_t* text);
// Line n (1-based) of a text: line feeds separate the lines, a carriage return before one is not
// part of its line; a line past the last is empty.
std::u16string Line(const std::u16string& text, int line);

} // namespace v8_text

namespace v8_errors {

// Producers of an error record, delivered to the call's and the context's callbacks.
void ReportCaught(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                  const v8::TryCatch& tryCatch);
void ReportMessage(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                   v8::Local<v8::Message> message);
void ReportText(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, const std::u16string& text);

} // namespace v8_errors

namespace v8_code_cache {
// The functions of the code cache that a context's bootstrap takes (lookup, release, store), or
// undefined when the host set no cache folder.
v8::Local<v8::Value> Functions(v8::Isolate* isolate, v8::Local<v8::Context> context);
} // namespace v8_code_cache

namespace v8_values {

// The host's most frequent read, a small integer into an Int32 variable, straight from the
// value's tagged word as the engine's own inline accessors read it; false for anything else.
inline bool ReadSmallInt32(v8::Local<v8::Value> value, V8Slot* slot) {
    if (slot->_v8VType != V8_INT32) return false;
    const auto word = *reinterpret_cast<const v8::internal::Address*>(*value);
    if (v8::internal::Internals::HasHeapObjectTag(word)) return false;
    const int32_t number = v8::internal::Internals::SmiValue(word);
    if (slot->_v8VPtr) std::memcpy(slot->_v8VPtr, &number, sizeof number);
    return true;
}

int32_t value_type_of(v8::Local<v8::Value> value);
const char16_t* value_type_name(int32_t code);
char16_t* value_to_arg(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value, V8Slot* slot);
v8::Local<v8::Value> arg_to_value(v8::Isolate* isolate, v8::Local<v8::Context> context, const V8Slot* slot);
void arg_reset(V8Slot* slot);
void arg_release(V8Slot* slot);

} // namespace v8_values

namespace v8_eval {

// The result handling that evaluations and function calls share: awaits a promise (synchronous
// calls), reads the value into the slot or hands it to the success callback; reports failures.
int32_t FinishCall(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                   v8::TryCatch& tryCatch, v8::Local<v8::Value> value, V8Slot* result, bool awaitPromise);
// A settled rejection handed to the call's callbacks, taken over so that the engine does not count
// it as unhandled.
void ReportRejection(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                     v8::Local<v8::Promise> promise);
// Attaches the completion handlers of an asynchronous call to a promise or settles at once.
void HandleAsync(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value);

} // namespace v8_eval

// The scopes of an export called from outside the engine: locker, isolate, handle scope and,
// where given, the context.
struct TEngineScope {
    explicit TEngineScope(v8::Isolate* isolate) : fLocker(isolate), fIsolateScope(isolate), fHandles(isolate) {}
    v8::Locker fLocker;
    v8::Isolate::Scope fIsolateScope;
    v8::HandleScope fHandles;
};
