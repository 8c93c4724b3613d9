// Class, object and function templates, their engine handlers, and the exports a host callback
// uses to read its arguments and set its result.
#include "jsbridge/v8dll.Internal.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace v8_global;

// What a handler is given: the host's record, the class whose template installed it and, for a
// method or function, which of its leading arguments the handler reads into the call record
// (bit i: argument i has a numeric or boolean code), taken from the record once it is installed.
struct TMemberData {
    // Held untyped: a handler casts it back to the record type its installing export was given, so
    // the two must be changed together. The record is kept by address and read on every call, so
    // the host has to keep it alive and in place.
    const void* fRecord;
    // Null for static members and free functions, and for a box that ClassOf does not know. A null
    // owner turns off the class check in HostOf, and in GetterHandler and SetterHandler it selects
    // the callback signature that takes no host.
    TClassTemplateClassData* fOwner;
    uint32_t fLeading = 0;
};

// The names a class's toJSON writes: its enumerable prototype accessors, its bases' first.
struct TJsonNames {
    // The order here is the order of the keys in the JSON text, which is why this is a vector
    // searched in line rather than a set.
    std::vector<std::u16string> fNames;
    void Add(const std::u16string& name) {
        if (std::find(fNames.begin(), fNames.end(), name) == fNames.end()) fNames.push_back(name);
    }
};

// The class data of each class template box, and the toJSON names of those with prototype
// accessors (kept as long as the process, as the members are: an engine's template may outlive
// its box).
struct TTemplates {
    std::mutex fLock;
    std::unordered_map<const void*, TClassTemplateClassData*> fClasses;
    std::unordered_map<const void*, TJsonNames*> fJson;
    // A deque because emplace_back leaves the elements already there where they are: both fJson
    // and the engine external behind each toJSON function hold plain pointers to them.
    std::deque<TJsonNames> fJsonStore;
};
TTemplates& Templates() {
    static TTemplates templates;
    return templates;
}

// The members the templates hold, by number (they live as long as the process: a template keeps
// its members until its isolate goes). A handler's data is its member's number, a small integer
// that the engine keeps in the handle itself, so a call finds its member without calling into
// the engine. The first ones lie in place, later ones in chunks that never move, so readers take
// no lock; past the last chunk a member's data is an engine external instead.
class TMembers {
public:
    // Room for 65536 + 4096 * 16384 = 67174400 members. The highest number stays well below 2^30,
    // so it fits a small integer even where the engine gives those 31 bits.
    static constexpr uint32_t kInPlace = 65536, kChunk = 4096, kChunks = 16384;

    // The member's number, or -1 when all are taken.
    int32_t Add(TMemberData member) {
        // Only writers take the lock; it makes the count, the choice of the slot and the
        // allocation of a chunk one step.
        const std::lock_guard lock(fLock);
        if (fCount == kInPlace + kChunk * kChunks) return -1;
        const uint32_t number = fCount++;
        if (number < kInPlace) {
            fInPlace[number] = member;
        } else {
            // Number 70000, for example, gives at = 4464, which is slot 368 of chunk 1.
            const uint32_t at = number - kInPlace;
            // Relaxed is enough here, since chunks are stored only under the lock that is already
            // held.
            TMemberData* chunk = fChunks[at / kChunk].load(std::memory_order_relaxed);
            if (!chunk) chunk = new TMemberData[kChunk];
            chunk[at % kChunk] = member;
            // The release pairs with the acquire in At, so a reader that sees the chunk also sees
            // the member written above. The pointer is stored again for a chunk that already
            // existed, so that the release covers the new slot too.
            fChunks[at / kChunk].store(chunk, std::memory_order_release);
        }
        return static_cast<int32_t>(number);
    }
    // There is no range check: the number must be one that Add returned. A number in a chunk that
    // was never allocated would index from a null pointer.
    const TMemberData* At(uint32_t number) const {
        if (number < kInPlace) [[likely]]
            return &fInPlace[number];
        const uint32_t at = number - kInPlace;
        return fChunks[at / kChunk].load(std::memory_order_acquire) + at % kChunk;
    }

private:
    std::mutex fLock;
    uint32_t fCount = 0;
    TMemberData fInPlace[kInPlace] = {};
    std::atomic<TMemberData*> fChunks[kChunks] = {};
};
// Initialised at compile time, so members can be added from another file's static initialisers
// without depending on their order, and a call has no initialisation guard to test.
constinit TMembers gMembers;

// The member behind a handler's data.
inline const TMemberData* MemberOf(v8::Local<v8::Value> data) {
    using v8::internal::Internals;
    // A local handle points to a slot that holds the tagged word, and this reads the slot
    // directly. It depends on the handle layout of the V8 headers in use and needs a handle that
    // is not empty.
    const auto word = *reinterpret_cast<const v8::internal::Address*>(*data);
    // A word without the heap object tag is a small integer, so it is a member number from
    // MemberData; a tagged one is the external used once the numbers have run out.
    if (!Internals::HasHeapObjectTag(word)) return gMembers.At(static_cast<uint32_t>(Internals::SmiValue(word)));
    return static_cast<const TMemberData*>(data.As<v8::External>()->Value());
}

// Gives null for a box that v8_class_template_new did not register or that ForgetClassTemplate has
// removed. Members installed with a null class accept a receiver of any class.
TClassTemplateClassData* ClassOf(const void* box) {
    TTemplates& templates = Templates();
    const std::lock_guard lock(templates.fLock);
    const auto found = templates.fClasses.find(box);
    return found == templates.fClasses.end() ? nullptr : found->second;
}

// Each call takes a new number, even for a record seen before. The external's member is never
// freed, matching the numbered ones, because a template may use it until its isolate goes.
v8::Local<v8::Value> MemberData(v8::Isolate* AIsolate, const void* ARecord, TClassTemplateClassData* AOwner,
                                uint32_t ALeading = 0) {
    const int32_t number = gMembers.Add(TMemberData{ARecord, AOwner, ALeading});
    if (number >= 0) return v8::Integer::New(AIsolate, number);
    return v8::External::New(AIsolate, new TMemberData{ARecord, AOwner, ALeading});
}

// The leading arguments of a method or function record that its handler reads into the call
// record: those among the first V8_CALL_ARGS (or its declared count) whose code is 1 to 11.
uint32_t LeadingArguments(const TClassTemplateFunctionData* ARecord) {
    // A negative count means any number of arguments, so the type codes of all V8_CALL_ARGS places
    // are read; a larger declared count is cut to that limit, which also keeps the shift below
    // within the mask.
    const int32_t declared = ARecord->_args_count;
    const int32_t count = declared < 0 || declared > V8_CALL_ARGS ? V8_CALL_ARGS : declared;
    uint32_t leading = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t code;
        // Copied byte by byte, so the codes need no particular alignment in the host's record.
        std::memcpy(&code, ARecord->_args_types + sizeof(int32_t) * size_t(i), sizeof code);
        // One unsigned comparison tests both ends of the range: code 0 wraps round to 4294967295
        // and fails, and code 12 gives 11, above the limit of 10. The bits need not be adjacent: a
        // number, a string and a number give the mask 5.
        if (static_cast<uint32_t>(code - V8_BOOLEAN) <= uint32_t(V8_DOUBLE - V8_BOOLEAN)) leading |= 1u << i;
    }
    return leading;
}

v8::Local<v8::Value> FunctionMemberData(v8::Isolate* AIsolate, const TClassTemplateFunctionData* ARecord,
                                        TClassTemplateClassData* AOwner) {
    // The mask is worked out once, at installation. Changing the type codes in the record
    // afterwards does not change which arguments are read, although ReadLeading takes the code
    // itself from the record at each call.
    return MemberData(AIsolate, ARecord, AOwner, ARecord ? LeadingArguments(ARecord) : 0);
}

v8::Isolate* IsolateOr(V8Isolate handle) {
    // A null handle stands for the isolate entered on the calling thread, so a host may leave it
    // out while it is inside a callback.
    return handle ? static_cast<v8::Isolate*>(handle) : v8::Isolate::GetCurrent();
}

// Kept out of line so that ContextUserData stays small where it is inlined. Gives null when no
// context is entered or the context has no data of its own.
[[gnu::noinline]] void* CurrentContextUserData(v8::Isolate* isolate) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8_context::v8_context_data* data = context.IsEmpty() ? nullptr : v8_context::ContextData(context);
    return data ? data->user_data : nullptr;
}

inline void* ContextUserData(v8::Isolate* isolate) {
    // While an isolate has one context (the hosts' rule), every call runs in it.
    if (const TIsolateState* state = StateOf(isolate); state && state->fLiveContexts == 1 && state->fSole)
        return state->fSole->user_data;
    // With a second context alive the sole one's data could belong to the wrong context, so the
    // engine is asked which one is current.
    return CurrentContextUserData(isolate);
}

// This only schedules the exception, which the engine raises when the handler returns. Callers
// must therefore return at once, without running the host's callback or setting a result.
void Throw(v8::Isolate* isolate, const char16_t* text, bool typeError = false) {
    v8::Local<v8::String> message = v8_text::New(isolate, text);
    isolate->ThrowException(typeError ? v8::Exception::TypeError(message) : v8::Exception::Error(message));
}

// A class counts as being in its own chain, and a null data is in none.
bool InChain(const TClassTemplateClassData* data, const TClassTemplateClassData* owner) {
    for (; data; data = data->_base)
        if (data == owner) return true;
    return false;
}

// The wrapper of a receiver, as WrapperOfObject finds it. An object whose map is known to carry
// the two fields is read in place; any other goes through the engine's own count (out of line and
// the larger part of a call's cost), and its map is noted when it has the fields.
inline ObjectWrapper* WrapperInPlace(wrapper_fields::Address object) {
    using namespace wrapper_fields;
    // The marker in field 1 is tested before field 0 is used: an instance that Wrap has not
    // handled has the two fields but no wrapper in them. The object's map must already be known to
    // place the fields right after the header, or this reads unrelated words.
    return Field(object, 1) == WrapperMarker() ? static_cast<ObjectWrapper*>(Field(object, 0)) : nullptr;
}

[[gnu::noinline]] ObjectWrapper* ReceiverWrapperSlow(TIsolateState* state, v8::Local<v8::Object> receiver) {
    using namespace wrapper_fields;
    const Address object = AddressOf(receiver);
    const Address map = MapWordOf(object);
    // Without isolate state there is nowhere to remember maps, so both the search and the in-place
    // read are skipped.
    Address* const known = state ? state->fWrapperMaps : nullptr;
    constexpr uint32_t kKnown = TIsolateState::kWrapperMaps;
    // The most recent map goes first.
    for (uint32_t i = 1; known && i < kKnown; ++i)
        if (known[i] == map) {
            // The search starts at entry 1 because ReceiverWrapper has just compared entry 0. A
            // hit on C in [A, B, C] leaves [C, B, A], so the next receiver of the same shape takes
            // the inlined path.
            std::swap(known[0], known[i]);
            return WrapperInPlace(object);
        }
    // Fewer than two fields means this is no host object. Such a map is not noted, because noting
    // it would allow the in-place read on objects that lack the fields.
    if (receiver->InternalFieldCount() < 2) return nullptr;
    // Where the fields do not directly follow the header, the in-place read would hit other data,
    // so the map is not noted and the engine's own accessors are used each time.
    if (!known || !FieldsAfterHeader(object)) return WrapperOfObject(receiver);
    // Moves every entry one place on and drops the last: [A, B, C] with a new D becomes [D, A, B].
    // The copy runs backwards because source and target overlap.
    std::copy_backward(known, known + kKnown - 1, known + kKnown);
    known[0] = map;
    return WrapperInPlace(object);
}

inline ObjectWrapper* ReceiverWrapper(v8::Isolate* isolate, v8::Local<v8::Object> receiver) {
    using namespace wrapper_fields;
    TIsolateState* state = StateOf(isolate);
    const Address object = AddressOf(receiver);
    // The common case costs one comparison: calls in a row on objects of one class share a map,
    // and the slow path brings the latest wrapper map to entry 0.
    if (state && state->fWrapperMaps[0] == MapWordOf(object)) return WrapperInPlace(object);
    return ReceiverWrapperSlow(state, receiver);
}

// The host object of a receiver, checked against the member's class: false (with a TypeError
// thrown) when the receiver is a host object of another class.
// The receiver of a call or access of a native function is always an object: the engine makes
// one of a primitive receiver, and the global proxy of a missing one.
inline bool HostOf(v8::Isolate* isolate, v8::Local<v8::Object> receiver, const TClassTemplateClassData* owner,
                   void*& host) {
    // Cleared first because a true result does not promise a host: for a receiver without a
    // wrapper the caller goes on and its callback gets a null host.
    host = nullptr;
    ObjectWrapper* wrapper = receiver.IsEmpty() ? nullptr : ReceiverWrapper(isolate, receiver);
    if (!wrapper) return true;
    // Equality is tested first to spare the walk for the usual receiver. A Base method called on a
    // Derived instance passes, as the walk from Derived reaches Base; a Derived method on a Base
    // instance does not. A wrapper without a class fails against any owner.
    if (owner && wrapper->fClass != owner && !InChain(wrapper->fClass, owner)) {
        Throw(isolate, u"Illegal invocation", true);
        return false;
    }
    host = wrapper->fHost;
    return true;
}

void SetChainFlag(TClassTemplateClassData* data, bool set) {
    // Marks the class and all its bases, since the constructor handler looks at the flag in its
    // own class record. The flag belongs to the class and not to one object, so every set has to
    // be paired with a clear.
    for (; data; data = data->_base)
        data->_flags = set ? (data->_flags | V8_WRAPPER_CREATING) : (data->_flags & ~V8_WRAPPER_CREATING);
}

TCallInfo MakeInfo(TCallInfo::Kind kind, const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The record keeps the address of the engine's call information, which lives only as long as
    // the callback. A host must not use the pointer it is given after it has returned.
    return TCallInfo(kind, &info, info.Length());
}
// Interceptors have no argument list, so the count is 0. The kind must match the Info type,
// because ReceiverOf and SetResult choose their cast by the kind alone.
template <class Info> TCallInfo MakeInfo(TCallInfo::Kind kind, const Info& info) { return TCallInfo(kind, &info, 0); }

// A small integer into a numeric host variable of code 2 to 11, as value_to_arg converts it;
// false where it needs the general conversion (code 1, or a negative one for an Uint64).
bool ReadSmallNumber(int32_t code, int32_t number, void* target) {
    switch (code) {
    // Keeps the low byte, which is the same for both signs: 300 is stored as 44, and -1 as 255 or,
    // read as signed, -1.
    case V8_INT8: case V8_UINT8: { const auto bits = static_cast<uint8_t>(number); std::memcpy(target, &bits, 1); return true; }
    case V8_INT16: case V8_UINT16: { const auto bits = static_cast<uint16_t>(number); std::memcpy(target, &bits, 2); return true; }
    case V8_INT32: case V8_UINT32: std::memcpy(target, &number, 4); return true;
    // Widened with its sign, so -1 fills all eight bytes.
    case V8_INT64: { const int64_t wide = number; std::memcpy(target, &wide, 8); return true; }
    case V8_UINT64: {
        if (number < 0) return false;
        const uint64_t wide = static_cast<uint64_t>(number);
        std::memcpy(target, &wide, 8);
        return true;
    }
    // Integers beyond 2^24 may be rounded, since a float has 24 significant bits: 16777217 becomes
    // 16777216.
    case V8_FLOAT: { const auto single = static_cast<float>(number); std::memcpy(target, &single, 4); return true; }
    case V8_DOUBLE: { const double wide = number; std::memcpy(target, &wide, 8); return true; }
    // The target has not been touched at this point, so the caller can still run the general
    // conversion into it.
    default: return false;
    }
}

// Argument value into target (zeroed first) through the general conversion; false where that
// gives a mismatch text, which the export is left to give.
[[gnu::noinline]] bool ReadConverted(v8::Isolate* isolate, int32_t code, v8::Local<v8::Value> value, void* target) {
    // Clears the whole eight-byte place, so the bytes beyond a narrower type are zero.
    std::memset(target, 0, sizeof(uint64_t));
    V8Slot slot{code, target, -1, nullptr};
    // The answer is null on success and otherwise a text that the caller owns and releases with
    // free. It is dropped here, since the host gets it when it asks for the argument through the
    // export.
    char16_t* text = v8_values::value_to_arg(isolate, v8::Local<v8::Context>(), value, &slot);
    std::free(text);
    return text == nullptr;
}

// Reads the leading numeric and boolean arguments of a call into its record, each as
// v8_function_argument_get would read it for its declared code: a missing one reads as zero.
inline void ReadLeading(v8::Isolate* isolate, TCallInfo& call, const v8::FunctionCallbackInfo<v8::Value>& info,
                        const TMemberData* AMember) {
    const auto* record = static_cast<const TClassTemplateFunctionData*>(AMember->fRecord);
    // The arguments are reached by their offset in V8CallRecord, so that record has to lie at the
    // very start of TCallInfo.
    char* const args = reinterpret_cast<char*>(&call) + offsetof(V8CallRecord, _args);
    // Clearing the lowest set bit walks the mask from the first argument up: 5 handles argument 0,
    // becomes 4, handles argument 2 and ends.
    for (uint32_t leading = AMember->fLeading; leading != 0; leading &= leading - 1) {
        const auto i = static_cast<int32_t>(std::countr_zero(leading));
        int32_t code;
        std::memcpy(&code, record->_args_types + sizeof(int32_t) * size_t(i), sizeof code);
        // Every argument has a place of eight bytes whatever its type, so argument 2 lies 16 bytes
        // in.
        void* const target = args + sizeof(uint64_t) * size_t(i);
        if (i >= call._argc) {
            std::memset(target, 0, sizeof(uint64_t));
        } else {
            const v8::Local<v8::Value> value = info[i];
            // The same direct read of the handle's slot as in MemberOf: a small integer is
            // recognised and converted without a call into the engine.
            const auto word = *reinterpret_cast<const v8::internal::Address*>(*value);
            if (v8::internal::Internals::HasHeapObjectTag(word)) {
                // Leaving the ready bit clear tells the host that this argument must be fetched
                // with v8_function_argument_get. The other arguments are still read.
                if (!ReadConverted(isolate, code, value, target)) continue;
            } else if (const int32_t number = v8::internal::Internals::SmiValue(word); code == V8_INT32) {
                std::memcpy(target, &number, sizeof number);
            } else if (!ReadSmallNumber(code, number, target) && !ReadConverted(isolate, code, value, target)) {
                continue;
            }
        }
        // Set last, once the value is in place. A missing argument gets the bit as well, because
        // its zero is the value the export would give.
        call._ready |= 1u << i;
    }
}

void SetSlotResult(v8::Isolate* isolate, const TCallInfo* call, V8Slot* slot);

// A result the host left in the record, set as the result export would set it.
[[gnu::noinline]] void FinishSlow(v8::Isolate* isolate, TCallInfo& call) {
    // A code outside the numeric and boolean range is ignored, and the return value stays as the
    // callback left it.
    if (call._result_type < V8_BOOLEAN || call._result_type > V8_DOUBLE) return;
    // The slot points into the call record itself, so it may be used only while the call lasts.
    V8Slot slot{call._result_type, reinterpret_cast<char*>(&call) + offsetof(V8CallRecord, _result), -1, nullptr};
    SetSlotResult(isolate, &call, &slot);
}

inline void Finish(v8::Isolate* isolate, TCallInfo& call, const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The most frequent result is stored without a slot or a handle. This runs after the callback,
    // so a result in the record replaces one the host set through the export; type 0 means the
    // record holds none, and the export's stands.
    if (call._result_type == V8_INT32) {
        int32_t number;
        std::memcpy(&number, reinterpret_cast<const char*>(&call) + offsetof(V8CallRecord, _result), sizeof number);
        return info.GetReturnValue().Set(number);
    }
    if (call._result_type != 0) FinishSlow(isolate, call);
}
// Overload resolution prefers the plain function above for function calls, so this one serves the
// interceptors, whose return value may have another type, such as the boolean of a delete.
template <class Info> void Finish(v8::Isolate* isolate, TCallInfo& call, const Info&) {
    if (call._result_type != 0) FinishSlow(isolate, call);
}

void ConstructorHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    // This data is the class record in an external, not a member number, so MemberOf must not be
    // used on it.
    auto* data = static_cast<TClassTemplateClassData*>(info.Data().As<v8::External>()->Value());
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object;
    if (info.IsConstructCall()) {
        object = info.This();
    } else {
        // Called without new, the function makes the instance itself, which can run this handler a
        // second time. The flag makes that inner run skip the host's constructor, so that the host
        // object is made once, below, with the caller's own arguments.
        SetChainFlag(data, true);
        object = NewInstanceOf(isolate, context, data);
        // Cleared before the check for failure, or one failed creation would leave the class
        // unable to make host objects. It also has to be clear for the test that follows.
        SetChainFlag(data, false);
        if (object.IsEmpty()) return;
    }
    if (data->_new && !(data->_flags & V8_WRAPPER_CREATING)) {
        // A count of -1 accepts any number of arguments. Otherwise only a surplus is refused: with
        // a count of 2, calls with 0, 1 or 2 arguments go through.
        if (data->_new_args_count != -1 && info.Length() > data->_new_args_count)
            return Throw(isolate, u"Argument count does not match constructor definition");
        // Taken from the object rather than from the class record, so for a script class that
        // extends this one the host sees the derived name. The text lives in this local, so the
        // pointer given to the host ends with the call.
        const std::u16string name = v8_text::Value(isolate, object->GetConstructorName());
        // Wrapped before the host's constructor runs, because that callback receives the wrapper.
        // Until it returns, the wrapper's host is null, and members used on the object meanwhile
        // get a null host.
        ObjectWrapper* wrapper = Wrap(isolate, object, nullptr, data, data->_flags);
        const TCallInfo callInfo = MakeInfo(TCallInfo::kFunction, info);
        wrapper->fHost = data->_new(wrapper, &callInfo, name.c_str(), ContextUserData(isolate), data->_data);
        // A host that answers with an object of its own (an existing one, or one of a derived
        // class) gives that object; the object made for the call stays without a host.
        if (!wrapper->fHost) {
            // Still undefined unless the callback has set a result, in which case the object made
            // here is returned below even though it has no host.
            const v8::Local<v8::Value> answer = info.GetReturnValue().Get();
            if (answer->IsObject() && answer != object) return;
        }
    }
    info.GetReturnValue().Set(object);
}

void MethodHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    const auto* member = MemberOf(info.Data());
    const auto* record = static_cast<const TClassTemplateFunctionData*>(member->fRecord);
    if (record->_args_count != -1 && info.Length() > record->_args_count)
        return Throw(isolate, u"Argument count does not match class function definition");
    void* host;
    // The class check comes before any argument is converted, so a wrong receiver gets the
    // TypeError and neither conversions nor the host's callback run.
    if (!HostOf(isolate, info.This(), member->fOwner, host)) return;
    void* const user_data = ContextUserData(isolate);
    TCallInfo callInfo = MakeInfo(TCallInfo::kFunction, info);
    if (member->fLeading != 0) ReadLeading(isolate, callInfo, info, member);
    // Methods and plain functions share one record type but not one callback signature. Which cast
    // is right depends on the handler the template was installed with, so a record must go to the
    // matching export.
    reinterpret_cast<ObjectFunctionCallback>(record->_func)(host, &callInfo, user_data, record->_data);
    Finish(isolate, callInfo, info);
}

// Serves static methods and free functions. The receiver is not checked and no host is passed; a
// callback that needs it can ask v8_function_this_get.
void FunctionHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    const auto* member = MemberOf(info.Data());
    const auto* record = static_cast<const TClassTemplateFunctionData*>(member->fRecord);
    if (record->_args_count != -1 && info.Length() > record->_args_count)
        return Throw(isolate, u"Argument count does not match function definition");
    TCallInfo callInfo = MakeInfo(TCallInfo::kFunction, info);
    if (member->fLeading != 0) ReadLeading(isolate, callInfo, info, member);
    reinterpret_cast<FunctionCallback>(record->_func)(&callInfo, ContextUserData(isolate), record->_data);
    Finish(isolate, callInfo, info);
}

// Accessors are functions: their call information serves the host's result export alike.
void GetterHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    const auto* member = MemberOf(info.Data());
    const auto* record = static_cast<const TClassTemplatePropertyData*>(member->fRecord);
    TCallInfo callInfo = MakeInfo(TCallInfo::kFunction, info);
    // No owner marks a static property, whose callback takes no host. The receiver is not looked
    // at, since it is normally the constructor function.
    if (!member->fOwner) {
        reinterpret_cast<ObjectStaticPropertyGetCallback>(record->_get)(&callInfo, ContextUserData(isolate), record->_data);
        return Finish(isolate, callInfo, info);
    }
    void* host;
    if (!HostOf(isolate, info.This(), member->fOwner, host)) return;
    reinterpret_cast<ObjectPropertyGetCallback>(record->_get)(host, &callInfo, ContextUserData(isolate), record->_data);
    Finish(isolate, callInfo, info);
}

void SetterHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    const auto* member = MemberOf(info.Data());
    const auto* record = static_cast<const TClassTemplatePropertyData*>(member->fRecord);
    const TCallInfo callInfo = MakeInfo(TCallInfo::kFunction, info);
    // The host gets the address of this local handle and reads it through v8_property_value_get,
    // so it is valid only during the callback.
    const v8::Local<v8::Value> value = info[0];
    if (!member->fOwner) {
        reinterpret_cast<ObjectStaticPropertySetCallback>(record->_set)(&callInfo, &value, ContextUserData(isolate),
                                                                        record->_data);
        return;
    }
    void* host;
    if (!HostOf(isolate, info.This(), member->fOwner, host)) return;
    reinterpret_cast<ObjectPropertySetCallback>(record->_set)(host, &callInfo, &value, ContextUserData(isolate),
                                                              record->_data);
}

// The text of a property name; null for a symbol.
struct TName {
    std::u16string fText;
    bool fSymbol;
    // Null tells a symbol from a property whose name is the empty string. The pointer refers to
    // fText, so the TName has to outlive the callback that uses it.
    const char16_t* Get() const { return fSymbol ? nullptr : fText.c_str(); }
};

TName NameOf(v8::Isolate* isolate, v8::Local<v8::Name> name) {
    if (name->IsSymbol()) return TName{{}, true};
    return TName{v8_text::Value(isolate, name), false};
}

template <class Info> bool NamedHost(const Info& info, const TMemberData*& member, void*& host) {
    // The member is set even when the receiver is refused; the host may be used only after a true
    // result.
    member = MemberOf(info.Data());
    return HostOf(info.GetIsolate(), info.This(), member->fOwner, host);
}

void NamedGetter(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    const auto* record = static_cast<const TClassTemplateNamedPropertyData*>(member->fRecord);
    const TName text = NameOf(info.GetIsolate(), name);
    TCallInfo callInfo = MakeInfo(TCallInfo::kGet, info);
    // Setting any return value tells the engine that the lookup is answered, so a name the host
    // does not know reads as undefined. It has to come before the callback, whose own result then
    // replaces it.
    info.GetReturnValue().SetUndefined();
    record->_get(host, text.Get(), &callInfo, ContextUserData(info.GetIsolate()), record->_data);
    Finish(info.GetIsolate(), callInfo, info);
}

void NamedSetter(v8::Local<v8::Name> name, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<v8::Value>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    const auto* record = static_cast<const TClassTemplateNamedPropertyData*>(member->fRecord);
    const TName text = NameOf(info.GetIsolate(), name);
    const TCallInfo callInfo = MakeInfo(TCallInfo::kSet, info);
    // Marks the assignment as handled, so the engine does not also create an ordinary property on
    // the instance, which later reads would find instead of asking the host.
    info.GetReturnValue().Set(value);
    record->_set(host, text.Get(), &callInfo, &value, ContextUserData(info.GetIsolate()), record->_data);
}

void NamedEnumerator(const v8::PropertyCallbackInfo<v8::Array>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    const auto* record = static_cast<const TClassTemplateNamedPropertyData*>(member->fRecord);
    // No result is set here: the host hands over its names through v8_property_enums_set, which
    // accepts this kind alone. If it does not, the interceptor adds no names.
    const TCallInfo callInfo = MakeInfo(TCallInfo::kEnumerate, info);
    record->_enum(host, &callInfo, ContextUserData(info.GetIsolate()), record->_data);
}

void IndexedGetter(uint32_t index, const v8::PropertyCallbackInfo<v8::Value>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    const auto* record = static_cast<const TClassTemplateIndexedPropertyData*>(member->fRecord);
    TCallInfo callInfo = MakeInfo(TCallInfo::kGet, info);
    // Every index counts as answered, also one past the host's length, so the engine looks no
    // further on the instance or its prototypes.
    info.GetReturnValue().SetUndefined();
    // The host's index is signed, so one from 2147483648 up arrives as a negative number:
    // 4294967294 becomes -2.
    record->_get(host, static_cast<int32_t>(index), &callInfo, ContextUserData(info.GetIsolate()), record->_data);
    Finish(info.GetIsolate(), callInfo, info);
}

void IndexedSetter(uint32_t index, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<v8::Value>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    const auto* record = static_cast<const TClassTemplateIndexedPropertyData*>(member->fRecord);
    const TCallInfo callInfo = MakeInfo(TCallInfo::kSet, info);
    // As for named properties, this keeps the element out of the instance's own storage; the host
    // is the only place the value goes.
    info.GetReturnValue().Set(value);
    record->_set(host, static_cast<int32_t>(index), &callInfo, &value, ContextUserData(info.GetIsolate()), record->_data);
}

void IndexedDeleter(uint32_t index, const v8::PropertyCallbackInfo<v8::Boolean>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    const auto* record = static_cast<const TClassTemplateIndexedPropertyData*>(member->fRecord);
    TCallInfo callInfo = MakeInfo(TCallInfo::kDelete, info);
    // The host may answer false (v8_property_value_set) when it keeps the element.
    info.GetReturnValue().Set(true);
    record->_delete(host, static_cast<int32_t>(index), &callInfo, ContextUserData(info.GetIsolate()), record->_data);
    // The result reaches the engine as a boolean, so a host that leaves the number 0 in the record
    // refuses the delete just as false does.
    Finish(info.GetIsolate(), callInfo, info);
}

template <class Info> int32_t IndexedLength(const Info& info, const TMemberData* member, void* host, TCallInfo::Kind kind) {
    const auto* record = static_cast<const TClassTemplateIndexedPropertyData*>(member->fRecord);
    // The count comes back as the function's own return value, so the record is not read for a
    // result. The kind lets the same callback serve both enumeration and a read of length.
    const TCallInfo callInfo = MakeInfo(kind, info);
    return record->_length(host, &callInfo, ContextUserData(info.GetIsolate()), record->_data);
}

void IndexedEnumerator(const v8::PropertyCallbackInfo<v8::Array>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    v8::Isolate* isolate = info.GetIsolate();
    const int32_t count = IndexedLength(info, member, host, TCallInfo::kEnumerate);
    // A negative length enumerates as an empty array; a length of 3 gives the indices 0, 1 and 2.
    v8::Local<v8::Array> indices = v8::Array::New(isolate, count > 0 ? count : 0);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    for (int32_t i = 0; i < count; ++i)
        if (indices->Set(context, static_cast<uint32_t>(i), v8::Integer::New(isolate, i)).IsNothing()) break;
    info.GetReturnValue().Set(indices);
}

void LengthGetter(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    const TMemberData* member;
    void* host;
    if (!NamedHost(info, member, host)) return;
    // Set after the callback has returned, so the host's count replaces anything the callback
    // itself put in as a result. Unlike the enumerator, this passes a negative count on as it is.
    info.GetReturnValue().Set(IndexedLength(info, member, host, TCallInfo::kGet));
}

v8::Local<v8::FunctionTemplate> TemplateOf(v8::Isolate* isolate, V8Box box) {
    return BoxValue<v8::FunctionTemplate>(isolate, box);
}

v8::PropertyAttribute Hidden(uint8_t hidden) {
    // Tests a single bit, so callers may pass a byte that carries other property flags as well.
    return (hidden & V8_PROPERTY_HIDDEN) ? v8::DontEnum : v8::None;
}

// A plain object of the class's accessors' values and the receiver's own enumerable properties,
// in the order JSON.stringify met them when the accessors were the instance's own. An object that
// is no host object (a prototype) has no values to read: only its own properties are written, the
// accessors that a prototype holds left out.
void JsonHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // The list is read at call time and not copied when toJSON is made, so accessors added to the
    // template later are written too.
    const auto* json = static_cast<const TJsonNames*>(info.Data().As<v8::External>()->Value());
    const v8::Local<v8::Object> self = info.This();
    const v8::Local<v8::Object> result = v8::Object::New(isolate);
    const auto named = [&](v8::Local<v8::Value> key) {
        const std::u16string name = v8_text::Value(isolate, key);
        return std::find(json->fNames.begin(), json->fNames.end(), name) != json->fNames.end();
    };
    const auto copy = [&](v8::Local<v8::Value> key) {
        v8::Local<v8::Value> value;
        // Reading may run an accessor that throws. The false result then makes the handler return
        // without a result and with the exception still pending. CreateDataProperty defines an own
        // property directly, so a key such as __proto__ is stored as data and does not run a
        // setter.
        return self->Get(context, key).ToLocal(&value) &&
               result->CreateDataProperty(context, key.As<v8::Name>(), value).IsJust();
    };
    if (ReceiverWrapper(isolate, self))
        for (const std::u16string& name : json->fNames)
            if (!copy(v8_text::New(isolate, name.c_str()))) return;
    v8::Local<v8::Array> own;
    // Index keys are converted to strings, because copy treats every key as a Name and a number is
    // not one.
    if (!self->GetOwnPropertyNames(context,
                                   static_cast<v8::PropertyFilter>(v8::ONLY_ENUMERABLE | v8::SKIP_SYMBOLS),
                                   v8::KeyConversionMode::kConvertToString)
             .ToLocal(&own))
        return;
    for (uint32_t i = 0; i < own->Length(); ++i) {
        v8::Local<v8::Value> key;
        if (!own->Get(context, i).ToLocal(&key)) return;
        // An own property that shadows an accessor was already written by the first loop; for a
        // receiver without a wrapper this is what leaves the accessors out.
        if (named(key)) continue;
        if (!copy(key)) return;
    }
    // JSON.stringify goes on with this object and serialises its values in turn, so nested host
    // objects have their own toJSON called.
    info.GetReturnValue().Set(result);
}

// The toJSON names of a class template, made with the prototype's toJSON on first use.
TJsonNames* JsonNamesOf(v8::Isolate* isolate, V8Box templ, v8::Local<v8::FunctionTemplate> owner) {
    TTemplates& templates = Templates();
    TJsonNames* json;
    {
        // Held just for the entry and its list; the engine is called after the block. Whoever
        // creates the entry also installs the function, so a template gets a single toJSON.
        const std::lock_guard lock(templates.fLock);
        TJsonNames*& found = templates.fJson[templ];
        if (found) return found;
        found = json = &templates.fJsonStore.emplace_back();
    }
    owner->PrototypeTemplate()->Set(
        v8::String::NewFromUtf8Literal(isolate, "toJSON"),
        v8::FunctionTemplate::New(isolate, &JsonHandler, v8::External::New(isolate, json)), v8::DontEnum);
    return json;
}

TJsonNames* FoundJsonNames(V8Box templ) {
    TTemplates& templates = Templates();
    const std::lock_guard lock(templates.fLock);
    // Looks up without creating, so asking about a parent that has no prototype accessors does not
    // give it a toJSON.
    const auto found = templates.fJson.find(templ);
    return found == templates.fJson.end() ? nullptr : found->second;
}

// A constant's value, made without a context (a date needs one and is left out).
v8::Local<v8::Value> ConstantOf(v8::Isolate* isolate, const V8Slot* slot) {
    // An empty handle tells the exports to set nothing at all, so a null slot or a date leaves the
    // name undefined.
    if (!slot || slot->_v8VType == V8_DATE) return {};
    return v8_values::arg_to_value(isolate, v8::Local<v8::Context>(), slot);
}

// Values of the exports inside a callback, from the host's call information.
const TCallInfo* InfoOf(const void* info) { return static_cast<const TCallInfo*>(info); }

const v8::FunctionCallbackInfo<v8::Value>* FunctionInfo(const void* info) {
    const TCallInfo* call = InfoOf(info);
    // The kind is tested because interceptors store a different type behind the same pointer. For
    // those the argument exports see null and behave as for a call without arguments.
    return call && call->GetKind() == TCallInfo::kFunction
               ? static_cast<const v8::FunctionCallbackInfo<v8::Value>*>(call->_info)
               : nullptr;
}

v8::Local<v8::Object> ReceiverOf(const void* info) {
    const TCallInfo* call = InfoOf(info);
    if (!call) return {};
    switch (call->GetKind()) {
    case TCallInfo::kFunction: return static_cast<const v8::FunctionCallbackInfo<v8::Value>*>(call->_info)->This();
    // The setters share the getters' type here, since the handlers above declare both with a Value
    // result. A change to one of those signatures has to be repeated in this switch and in
    // SetResult.
    case TCallInfo::kGet:
    case TCallInfo::kSet: return static_cast<const v8::PropertyCallbackInfo<v8::Value>*>(call->_info)->This();
    case TCallInfo::kDelete: return static_cast<const v8::PropertyCallbackInfo<v8::Boolean>*>(call->_info)->This();
    case TCallInfo::kEnumerate: return static_cast<const v8::PropertyCallbackInfo<v8::Array>*>(call->_info)->This();
    }
    return {};
}

void SetResult(const void* info, v8::Local<v8::Value> value) {
    const TCallInfo* call = InfoOf(info);
    if (!call) return;
    switch (call->GetKind()) {
    case TCallInfo::kFunction:
        static_cast<const v8::FunctionCallbackInfo<v8::Value>*>(call->_info)->GetReturnValue().Set(value);
        return;
    case TCallInfo::kGet:
        static_cast<const v8::PropertyCallbackInfo<v8::Value>*>(call->_info)->GetReturnValue().Set(value);
        return;
    case TCallInfo::kDelete: {
        const auto* deletion = static_cast<const v8::PropertyCallbackInfo<v8::Boolean>*>(call->_info);
        // Follows script truthiness: 0, an empty string and undefined all mean that the element is
        // kept.
        deletion->GetReturnValue().Set(value->BooleanValue(deletion->GetIsolate()));
        return;
    }
    // Assignments and enumerations ignore a result: a setter has already marked itself as handled,
    // and an enumeration needs an array, which v8_property_enums_set gives.
    default: return;
    }
}

void SetSlotResult(v8::Isolate* isolate, const TCallInfo* call, V8Slot* slot) {
    // A host's most frequent result, an Int32, goes in without a handle of its own.
    if (call && slot && slot->_v8VType == V8_INT32 && slot->_v8VPtr) {
        int32_t number;
        std::memcpy(&number, slot->_v8VPtr, sizeof number);
        // A delete is not handled here and goes on to the general path, where its number becomes a
        // boolean.
        if (call->GetKind() == TCallInfo::kFunction)
            return static_cast<const v8::FunctionCallbackInfo<v8::Value>*>(call->_info)->GetReturnValue().Set(number);
        if (call->GetKind() == TCallInfo::kGet)
            return static_cast<const v8::PropertyCallbackInfo<v8::Value>*>(call->_info)->GetReturnValue().Set(number);
    }
    // Only a date needs the context.
    v8::Local<v8::Context> context = slot && slot->_v8VType == V8_DATE ? isolate->GetCurrentContext() : v8::Local<v8::Context>();
    v8::Local<v8::Value> value = v8_values::arg_to_value(isolate, context, slot);
    // A value that could not be made becomes undefined, so an empty handle never reaches the
    // engine. For a delete that reads as false.
    SetResult(call, value.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : value);
}

} // namespace

namespace v8_global {

v8::Local<v8::Object> NewInstanceOf(v8::Isolate* isolate, v8::Local<v8::Context> context, TClassTemplateClassData* data) {
    v8::Local<v8::Object> object;
    // The stored constructor function is preferred to the template. Where it was made from this
    // class's template, calling it runs ConstructorHandler, so a caller that will attach its own
    // host sets V8_WRAPPER_CREATING around this call, as that handler does.
    v8::Local<v8::Value> constructor = BoxValue(isolate, data->_constructor);
    if (!constructor.IsEmpty() && constructor->IsFunction()) {
        if (!constructor.As<v8::Function>()->NewInstance(context).ToLocal(&object)) return {};
        return object;
    }
    v8::Local<v8::FunctionTemplate> templ = BoxValue<v8::FunctionTemplate>(isolate, data->_template);
    // On failure an empty handle is returned and the engine's exception stays pending, so the
    // caller must check before using the object.
    if (templ.IsEmpty() || !templ->InstanceTemplate()->NewInstance(context).ToLocal(&object)) return {};
    return object;
}

ObjectWrapper* Wrap(v8::Isolate* isolate, v8::Local<v8::Object> object, void* host, TClassTemplateClassData* data,
                    int32_t flags) {
    // Relaxed because this is a plain counter: no other data is published through it.
    Engine().fObjectCount.fetch_add(1, std::memory_order_relaxed);
    auto* wrapper = new ObjectWrapper;
    wrapper->fBox.fHandle.Reset(isolate, v8::Local<v8::Data>(object));
    wrapper->fHost = host;
    wrapper->fClass = data;
    wrapper->fFlags = flags;
    // The engine's class id has 16 bits, so only the low part is kept: an _id of 65537 is stored
    // as 1. An object without a class gets 0.
    wrapper->fBox.fHandle.SetWrapperClassId(static_cast<uint16_t>(data ? data->_id & 0xFFFF : 0));
    // A weak handle lets the collector take the object, and the callback then receives the wrapper
    // as its parameter. With V8_WRAPPER_STRONG the wrapper itself keeps the object alive.
    if (!(flags & V8_WRAPPER_STRONG))
        wrapper->fBox.fHandle.SetWeak(wrapper, &WrapperWeakCallback, v8::WeakCallbackType::kParameter);
    // The object must have at least two internal fields, as instances of v8_class_template_new do.
    // The order of the fields is what WrapperInPlace relies on: the wrapper in 0, the marker in 1.
    object->SetAlignedPointerInInternalField(0, wrapper);
    object->SetAlignedPointerInInternalField(1, WrapperMarker());
    if (TIsolateState* state = StateOf(isolate)) state->fWrappers.insert(wrapper);
    return wrapper;
}

void ForgetClassTemplate(const void* box) {
    TTemplates& templates = Templates();
    const std::lock_guard lock(templates.fLock);
    // The entries are keyed by address, so without this a new box at the same address would find
    // the old class and names. The name list stays in fJsonStore, since the engine's template may
    // still call its toJSON.
    templates.fClasses.erase(box);
    templates.fJson.erase(box);
}

} // namespace v8_global

extern "C" {

V8Box v8_class_template_new(V8Isolate handle, TClassTemplateClassData* data) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> templ =
        v8::FunctionTemplate::New(isolate, &ConstructorHandler, v8::External::New(isolate, data));
    if (data && data->_name) templ->SetClassName(v8_text::New(isolate, data->_name));
    // Reserves the two fields that Wrap fills in.
    templ->InstanceTemplate()->SetInternalFieldCount(2);
    TBox* box = NewBox(isolate, templ);
    TTemplates& templates = Templates();
    const std::lock_guard lock(templates.fLock);
    // Member exports find their owner through this entry, so this export has to run before members
    // are added.
    templates.fClasses[box] = data;
    return box;
}

void v8_class_template_inherit(V8Isolate handle, V8Box templ, V8Box parent) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> child = TemplateOf(isolate, templ), base = TemplateOf(isolate, parent);
    if (child.IsEmpty() || base.IsEmpty()) return;
    child->Inherit(base);
    // The base's prototype accessors reach the child's instances through the prototype chain; the
    // child's toJSON writes them first.
    if (const TJsonNames* inherited = FoundJsonNames(parent)) {
        // Gives the child a toJSON of its own if it has none, holding the merged list; the
        // parent's list is left as it is.
        TJsonNames* json = JsonNamesOf(isolate, templ, child);
        // A copy taken now: accessors the parent gets after this call do not reach the child's
        // list, so the parent's should be installed first. Parent [a, b] and child [b, c] give [a,
        // b, c].
        std::vector<std::u16string> names = inherited->fNames;
        for (std::u16string& name : json->fNames)
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
        json->fNames = std::move(names);
    }
}

void v8_class_template_method(V8Isolate handle, V8Box templ, TClassTemplateFunctionData* data, uint8_t hidden) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !data) return;
    // The empty signature leaves the receiver check to HostOf, which allows a null host and throws
    // the bridge's own TypeError. With kThrow, using new on a method is an error.
    v8::Local<v8::FunctionTemplate> method = v8::FunctionTemplate::New(
        isolate, &MethodHandler, FunctionMemberData(isolate, data, ClassOf(templ)), v8::Local<v8::Signature>(), 0,
        v8::ConstructorBehavior::kThrow);
    owner->PrototypeTemplate()->Set(v8_text::New(isolate, data->_name), method, Hidden(hidden));
}

void v8_class_template_static_method(V8Isolate handle, V8Box templ, TClassTemplateStaticFunctionData* data,
                                     uint8_t hidden) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !data) return;
    v8::Local<v8::FunctionTemplate> method =
        v8::FunctionTemplate::New(isolate, &FunctionHandler, FunctionMemberData(isolate, data, nullptr));
    // Set on the function template itself, so it appears on the constructor and not on instances.
    owner->Set(v8_text::New(isolate, data->_name), method, Hidden(hidden));
}

void v8_class_template_property(V8Isolate handle, V8Box templ, TClassTemplatePropertyData* data,
                                uint8_t flags) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !data) return;
    // Getter and setter share one member, as both take their callback from the same record. A side
    // without a callback stays empty, so the property is then read-only or write-only.
    v8::Local<v8::Value> member = MemberData(isolate, data, ClassOf(templ));
    v8::Local<v8::FunctionTemplate> getter, setter;
    if (data->_get) getter = v8::FunctionTemplate::New(isolate, &GetterHandler, member);
    if (data->_set) setter = v8::FunctionTemplate::New(isolate, &SetterHandler, member);
    // An accessor on the instance template is an own property of each object, which JSON.stringify
    // finds by itself, so it needs no entry in the toJSON names.
    if (!(flags & V8_PROPERTY_PROTOTYPE))
        return owner->InstanceTemplate()->SetAccessorProperty(v8_text::New(isolate, data->_name), getter,
                                                              setter, Hidden(flags));
    // Done for hidden and unlisted accessors as well: the class gets its toJSON either way, and
    // only the entry in the list depends on the flags.
    TJsonNames* json = JsonNamesOf(isolate, templ, owner);
    if (!(flags & (V8_PROPERTY_HIDDEN | V8_PROPERTY_NO_JSON))) json->Add(data->_name);
    owner->PrototypeTemplate()->SetAccessorProperty(v8_text::New(isolate, data->_name), getter, setter,
                                                    Hidden(flags));
}

void v8_class_template_static_property(V8Isolate handle, V8Box templ, TClassTemplateStaticPropertyData* data) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !data) return;
    // The null owner makes GetterHandler and SetterHandler use the static callback signatures and
    // leave the receiver unchecked.
    v8::Local<v8::Value> member = MemberData(isolate, data, nullptr);
    v8::Local<v8::FunctionTemplate> getter, setter;
    if (data->_get) getter = v8::FunctionTemplate::New(isolate, &GetterHandler, member);
    if (data->_set) setter = v8::FunctionTemplate::New(isolate, &SetterHandler, member);
    owner->SetAccessorProperty(v8_text::New(isolate, data->_name), getter, setter, v8::DontEnum);
}

void v8_class_template_named_property(V8Isolate handle, V8Box templ, TClassTemplateNamedPropertyData* data) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !data) return;
    // Callbacks the record lacks are left null, so the engine keeps its normal behaviour for them.
    // Non-masking means that real properties and methods win and the host is asked only for names
    // not found otherwise.
    owner->InstanceTemplate()->SetHandler(v8::NamedPropertyHandlerConfiguration(
        data->_get ? &NamedGetter : nullptr, data->_set ? &NamedSetter : nullptr, nullptr, nullptr,
        data->_enum ? &NamedEnumerator : nullptr, MemberData(isolate, data, ClassOf(templ)),
        v8::PropertyHandlerFlags::kNonMasking));
}

void v8_class_template_indexed_property(V8Isolate handle, V8Box templ, TClassTemplateIndexedPropertyData* data) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !data) return;
    v8::Local<v8::Value> member = MemberData(isolate, data, ClassOf(templ));
    // The deleter and the enumerator are installed whatever the record holds, and length calls
    // _length too, so _delete and _length must be set even for a read-only list.
    owner->InstanceTemplate()->SetHandler(v8::IndexedPropertyHandlerConfiguration(
        data->_get ? &IndexedGetter : nullptr, data->_set ? &IndexedSetter : nullptr, nullptr, &IndexedDeleter,
        &IndexedEnumerator, member));
    owner->InstanceTemplate()->SetAccessor(v8::String::NewFromUtf8Literal(isolate, "length"), &LengthGetter, nullptr,
                                           member);
}

void v8_class_template_iterable(V8Isolate handle, V8Box templ) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty()) return;
    // The array iterator reads length and then the indices from 0, so the class needs both, as
    // v8_class_template_indexed_property gives them. With a length of 2 a for-of loop reads
    // elements 0 and 1.
    owner->PrototypeTemplate()->SetIntrinsicDataProperty(v8::Symbol::GetIterator(isolate), v8::kArrayProto_values,
                                                         v8::DontEnum);
}

void v8_class_template_const(V8Isolate handle, V8Box templ, const char16_t* name, V8Slot* value) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    v8::Local<v8::Value> constant = ConstantOf(isolate, value);
    if (owner.IsEmpty() || constant.IsEmpty()) return;
    owner->Set(v8_text::New(isolate, name), v8::Local<v8::Data>(constant), v8::None);
}

V8Box v8_class_template_get(V8Isolate handle, V8Context box, const char16_t* name) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = BoxValue<v8::Context>(isolate, box);
    // Failure gives an empty box and not null, here and in the other exports that return a box.
    if (context.IsEmpty()) return new TBox;
    v8::Context::Scope contextScope(context);
    // A getter on the global may throw; the exception is caught here and does not reach the
    // calling script, and the host sees an empty box.
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> value;
    if (!context->Global()->Get(context, v8_text::New(isolate, name)).ToLocal(&value)) return new TBox;
    return NewBox(isolate, value);
}

V8Box v8_function_template_new(V8Isolate handle, TFunctionData* data) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    return NewBox(isolate,
                  v8::FunctionTemplate::New(isolate, &FunctionHandler, FunctionMemberData(isolate, data, nullptr)));
}

void v8_global_add_function(V8Isolate handle, V8Box global_template, const char16_t* name, V8Box templ) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::ObjectTemplate> global = BoxValue<v8::ObjectTemplate>(isolate, global_template);
    v8::Local<v8::FunctionTemplate> function = TemplateOf(isolate, templ);
    // Contexts copy the global template when they are created, so this affects those made
    // afterwards and not the ones already running.
    if (!global.IsEmpty() && !function.IsEmpty()) global->Set(v8_text::New(isolate, name), function, v8::None);
}

void v8_global_add_class(V8Isolate isolate, V8Box global_template, const char16_t* name, V8Box templ) {
    // A class template is a function template too, and its constructor function is what the global
    // name holds.
    v8_global_add_function(isolate, global_template, name, templ);
}

void v8_global_add_constant(V8Isolate handle, V8Box global_template, const char16_t* name, V8Slot* value) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::ObjectTemplate> global = BoxValue<v8::ObjectTemplate>(isolate, global_template);
    v8::Local<v8::Value> constant = ConstantOf(isolate, value);
    if (!global.IsEmpty() && !constant.IsEmpty()) global->Set(v8_text::New(isolate, name), v8::Local<v8::Data>(constant), v8::None);
}

V8Box v8_global_object(V8Isolate handle, V8Context box) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = BoxValue<v8::Context>(isolate, box);
    if (context.IsEmpty()) return new TBox;
    return NewBox(isolate, context->Global());
}

int32_t v8_function_argument_count(V8FunctionCallbackInfo info) {
    const auto* call = FunctionInfo(info);
    return call ? call->Length() : 0;
}

char16_t* v8_function_argument_get(V8Isolate handle, V8Context, V8FunctionCallbackInfo info, int32_t index, V8Slot* slot) {
    const auto* call = FunctionInfo(info);
    // An argument that was not passed is no error: the slot is reset and the null answer means
    // success.
    if (!call || index >= call->Length()) {
        v8_values::arg_reset(slot);
        return nullptr;
    }
    v8::Isolate* isolate = IsolateOr(handle);
    // A negative index leaves the slot as the host had it, unlike an index past the end.
    if (index < 0) return nullptr;
    const v8::Local<v8::Value> value = (*call)[index];
    // Small integers are tried first to spare the general conversion. A text returned by that
    // conversion belongs to the caller, to be released with free, as ReadConverted does.
    if (v8_values::ReadSmallInt32(value, slot)) return nullptr;
    return v8_values::value_to_arg(isolate, v8::Local<v8::Context>(), value, slot);
}

int32_t v8_function_argument_get_type(V8Isolate, V8Context, V8FunctionCallbackInfo info, int32_t index) {
    const auto* call = FunctionInfo(info);
    // 0 means that there is no such argument, or that this is not a function call.
    if (!call || index < 0 || index >= call->Length()) return 0;
    return v8_values::value_type_of((*call)[index]);
}

char16_t* v8_function_this_get(V8Isolate handle, V8Context, V8FunctionCallbackInfo info, V8Slot* slot) {
    if (!info) {
        v8_values::arg_reset(slot);
        return nullptr;
    }
    v8::Isolate* isolate = IsolateOr(handle);
    // ReceiverOf picks the cast by the kind of call, so the same export serves interceptors,
    // through v8_property_this_get.
    return v8_values::value_to_arg(isolate, isolate->GetCurrentContext(), ReceiverOf(info), slot);
}

void v8_function_result_set(V8Isolate handle, V8Context, const void* info, V8Slot* slot) {
    SetSlotResult(IsolateOr(handle), InfoOf(info), slot);
}

void v8_property_value_set(V8Isolate isolate, V8Context context, const void* info, V8Slot* slot) {
    v8_function_result_set(isolate, context, info, slot);
}

V8Box v8_function_result_promise_resolver(V8FunctionCallbackInfo info) {
    const auto* call = FunctionInfo(info);
    if (!call) return new TBox;
    v8::Isolate* isolate = call->GetIsolate();
    v8::Local<v8::Promise::Resolver> resolver;
    if (!v8::Promise::Resolver::New(isolate->GetCurrentContext()).ToLocal(&resolver)) return new TBox;
    // The promise becomes the call's result now, and the boxed resolver lets the host settle it
    // later. The host must set no other result in this call, in the record or by export, or the
    // script would get that instead.
    call->GetReturnValue().Set(resolver->GetPromise());
    return NewBox(isolate, resolver);
}

char16_t* v8_property_this_get(V8Isolate isolate, V8Context context, V8PropertyCallbackInfo info, V8Slot* slot) {
    return v8_function_this_get(isolate, context, info, slot);
}

char16_t* v8_property_value_get(V8Isolate handle, V8Context, V8PropertyCallbackInfo, V8Value value, V8Slot* slot) {
    v8::Isolate* isolate = IsolateOr(handle);
    if (!value) {
        v8_values::arg_reset(slot);
        return nullptr;
    }
    // The value is the address of the handle that a setter handler passed to the host, so it must
    // not be kept after that callback.
    return v8_values::value_to_arg(isolate, isolate->GetCurrentContext(), *static_cast<const v8::Local<v8::Value>*>(value), slot);
}

int32_t v8_property_value_get_type(V8Isolate, V8Context, V8PropertyCallbackInfo, V8Value value) {
    return value ? v8_values::value_type_of(*static_cast<const v8::Local<v8::Value>*>(value)) : 0;
}

void v8_property_enums_set(V8Isolate handle, V8Context, V8PropertyCallbackInfo info, const char16_t** names, int32_t count) {
    const TCallInfo* call = InfoOf(info);
    // Only an enumeration has an array as its return type, so the cast at the end is valid for
    // this kind alone.
    if (!call || call->GetKind() != TCallInfo::kEnumerate) return;
    v8::Isolate* isolate = IsolateOr(handle);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> array = v8::Array::New(isolate, count > 0 ? count : 0);
    for (int32_t i = 0; i < count && names; ++i)
        if (array->Set(context, static_cast<uint32_t>(i), v8_text::New(isolate, names[i])).IsNothing()) break;
    static_cast<const v8::PropertyCallbackInfo<v8::Array>*>(call->_info)->GetReturnValue().Set(array);
}

} // extern "C"

// ---------------------------------------------------------------------------------------------
// The guard against names an instance lacks (v8_class_template_add_guard)

namespace {

// Non-masking: the engine asks only after a lookup of the whole chain found nothing, so that the
// members and fields of the class, and the instance's own properties, never reach it.
void AddGuardSetter(v8::Local<v8::Name> name, v8::Local<v8::Value>,
                    const v8::PropertyCallbackInfo<v8::Value>& info) {
    const TMemberData* member;
    void* host;
    // With no return value set the engine stores the property as usual. That covers receivers
    // without a host, including an instance whose host constructor is still running, since its
    // wrapper gets the host when that callback returns.
    if (!NamedHost(info, member, host) || !host) return;
    v8::Isolate* isolate = info.GetIsolate();
    const auto* record = static_cast<const TClassTemplateAddGuardData*>(member->fRecord);
    // The handler is installed for string names only, so the name is never a symbol and needs no
    // null case as in NameOf.
    const std::u16string text = v8_text::Value(isolate, name);
    // Refused: the host has thrown, and nothing is stored.
    if (record->_callback(host, text.c_str(), ContextUserData(isolate), record->_data))
        info.GetReturnValue().Set(false);
}

} // namespace

extern "C" {

void v8_class_template_add_guard(V8Isolate handle, V8Box templ, const TClassTemplateAddGuardData* record) {
    v8::Isolate* isolate = IsolateOr(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::FunctionTemplate> owner = TemplateOf(isolate, templ);
    if (owner.IsEmpty() || !record || !record->_callback) return;
    // An instance template holds one named handler, so this and v8_class_template_named_property
    // replace each other on the same class, and the later call stays. The record is kept by
    // address and must outlive the template.
    owner->InstanceTemplate()->SetHandler(v8::NamedPropertyHandlerConfiguration(
        nullptr, &AddGuardSetter, nullptr, nullptr, nullptr, MemberData(isolate, record, ClassOf(templ)),
        static_cast<v8::PropertyHandlerFlags>(
            static_cast<int>(v8::PropertyHandlerFlags::kNonMasking) |
            static_cast<int>(v8::PropertyHandlerFlags::kOnlyInterceptStrings))));
}

} // extern "C"
