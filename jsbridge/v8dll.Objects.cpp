// Objects, arrays, calls of functions, members and constructors, and promises, for host code that
// holds script values by box.
#include "jsbridge/v8dll.Internal.h"

#include <array>
#include <cstdlib>
#include <vector>

namespace {

using namespace v8_global;

// The scopes of an export with an isolate and a context box: locker, isolate, handles, context.
struct TContextScope {
    // A null or empty box leaves fContext empty and nothing is entered. The constructor does not
    // fail, so callers that need a context test fContext.IsEmpty() themselves.
    TContextScope(v8::Isolate* isolate, V8Context box)
        : fEngine(isolate), fContext(BoxValue<v8::Context>(isolate, box)), fIsolate(isolate) {
        if (!fContext.IsEmpty()) fContext->Enter();
    }
    // The context is exited in the body, before the members are destroyed: the handle scope, the
    // isolate scope and the locker in fEngine must still be in force at that point.
    ~TContextScope() {
        if (!fContext.IsEmpty()) fContext->Exit();
    }
    // A copy would exit the same context a second time.
    TContextScope(const TContextScope&) = delete;
    TContextScope& operator=(const TContextScope&) = delete;
    // Must stay the first member. Members are built in declaration order, and reading the
    // context's box into a local needs the locker, the entered isolate and the handle scope that
    // fEngine sets up.
    TEngineScope fEngine;
    v8::Local<v8::Context> fContext;
    v8::Isolate* fIsolate;
};

// Turns the host's slots into call arguments, one local for each slot. A null argv still yields
// argc arguments, each undefined; a zero or negative argc yields an empty vector. The locals
// belong to the caller's handle scope and must not outlive it.
std::vector<v8::Local<v8::Value>> Arguments(v8::Isolate* isolate, v8::Local<v8::Context> context, int32_t argc,
                                            V8Slot** argv) {
    std::vector<v8::Local<v8::Value>> arguments;
    arguments.reserve(argc > 0 ? static_cast<size_t>(argc) : 0);
    for (int32_t i = 0; i < argc; ++i) {
        v8::Local<v8::Value> value = argv ? v8_values::arg_to_value(isolate, context, argv[i]) : v8::Local<v8::Value>();
        // An empty local may not be handed to the engine as an argument, so a slot without a value
        // becomes undefined and the later arguments keep their positions.
        arguments.push_back(value.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : value);
    }
    return arguments;
}

// A shape of plain objects: the internalized names of their properties, in order.
struct TObjectShape {
    // Position is the contract: name i belongs to slot i of the values a host passes with the
    // shape. Being persistent handles, the names outlive the scope that made them and serve every
    // object built from the shape.
    std::vector<v8::Global<v8::String>> fNames;
    // "call", for the event firings of the shape: made at the first one.
    v8::Global<v8::String> fCall;
};

// The prototype of the context's plain objects ("Object.prototype" as the engine made it), kept by
// the bridge's contexts; another context's asks the engine.
v8::Local<v8::Value> PlainPrototype(v8::Isolate* isolate, v8::Local<v8::Context> context) {
    // The cached prototype saves making an object for each request. Without a record, or before
    // its prototype is set, a throwaway plain object is created in the current context and its
    // prototype read, so the caller must have entered the context it asks for.
    if (v8_context::v8_context_data* data = v8_context::ContextData(context))
        if (!data->object_prototype.IsEmpty()) return data->object_prototype.Get(isolate);
    return v8::Object::New(isolate)->GetPrototype();
}

v8::Local<v8::Value> ValueOr(v8::Isolate* isolate, v8::Local<v8::Value> value);

// Runs the assignments of AAssign (false or an exception: the first failure, which ends them) on
// the object of the box, reporting the failure as the call's error.
template <class F> void Assign(TCallContext* call, V8Box object, F&& AAssign) {
    // A missing call, isolate, context or target object ends this without a report; failures are
    // reported from the moment the assignments start.
    if (!call || !call->_isolate) return;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    v8::Local<v8::Value> target = BoxValue(isolate, object);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return;
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    // Both tests are needed: AAssign may return true because its last Set worked while an
    // exception from an earlier step, such as a value's conversion, is still held by the
    // try-catch.
    if (!AAssign(scope, tryCatch, target.As<v8::Object>()) || tryCatch.HasCaught())
        v8_errors::ReportCaught(call, isolate, scope.fContext, tryCatch);
}

v8::Local<v8::Value> ValueOr(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    return value.IsEmpty() ? v8::Undefined(isolate).As<v8::Value>() : value;
}

// A call through a call context: calls the function and hands the result on (synchronous calls
// may await a returned promise).
bool Call(TCallContext* call, TContextScope& scope, v8::Local<v8::Value> receiver, v8::Local<v8::Object> function,
          V8Slot* result, int32_t argc, V8Slot** argv, bool awaitPromise) {
    // The caller has already opened the scopes and checked that the context is not empty. The
    // return value tells whether the call went through; for an asynchronous call it is true as
    // soon as the result has been passed to HandleAsync, whatever becomes of the promise later.
    v8::Isolate* isolate = scope.fIsolate;
    v8::Local<v8::Context> context = scope.fContext;
    std::vector<v8::Local<v8::Value>> arguments = Arguments(isolate, context, argc, argv);
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    v8::Local<v8::Value> value;
    const bool called = function->CallAsFunction(context, receiver, static_cast<int>(arguments.size()), arguments.data())
                            .ToLocal(&value);
    if (!called || tryCatch.HasCaught()) {
        v8_errors::ReportCaught(call, isolate, context, tryCatch);
        return false;
    }
    // The asynchronous path leaves both the result slot and awaitPromise unused: the value reaches
    // the host through the call's callbacks.
    if (call->_async) {
        v8_eval::HandleAsync(call, isolate, context, value);
        return true;
    }
    return v8_eval::FinishCall(call, isolate, context, tryCatch, value, result, awaitPromise) != 0;
}

// A failure reported as an export without callbacks reports it: to the context's error callback,
// and as the call's error text, with the call's own callbacks left out.
void ReportQuietly(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                   const v8::TryCatch& tryCatch) {
    // Works on a copy of the call whose callbacks are null, so the error producer finds none to
    // invoke. The copy's error text starts at null so that the two records never own the same
    // string; afterwards the old text is freed and whatever the copy received moves to the real
    // call, which may be null.
    TCallContext quiet = *call;
    quiet._on_success = nullptr;
    quiet._on_error = nullptr;
    quiet._error = nullptr;
    v8_errors::ReportCaught(&quiet, isolate, context, tryCatch);
    std::free(call->_error);
    call->_error = quiet._error;
}

// Takes ownership of text, which must come from the C heap because the next replacement releases
// it with std::free. The previous text is freed here, so pointers to it become stale.
void SetErrorText(TCallContext* call, char16_t* text) {
    std::free(call->_error);
    call->_error = text;
}

// The shape's names of an event firing: the two targets, then the flag read back.
constexpr size_t kEventHandled = 2;

// The targets whose bits are set put back to undefined (what the host's Null gives), in order; the
// first failure ends it and goes to the context's error callback.
void ClearTargets(v8::Isolate* isolate, v8::Local<v8::Context> context, const TObjectShape& shape,
                  v8::Local<v8::Object> event, uint32_t clear) {
    // Bit i of clear stands for name i of the shape, and bits above the two targets are ignored.
    // With clear = 2 the loop skips name 0 and sets name 1 to undefined; with clear = 3 it sets
    // both.
    if (!clear) return;
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    // Each Set is an ordinary assignment, so a setter that a script defined on the event object
    // runs here and may throw.
    for (size_t i = 0; i < kEventHandled; ++i) {
        if (!(clear & (1u << i))) continue;
        if (event->Set(context, shape.fNames[i].Get(isolate), v8::Undefined(isolate)).IsNothing() ||
            tryCatch.HasCaught()) {
            v8_errors::ReportCaught(nullptr, isolate, context, tryCatch);
            return;
        }
    }
}

// The flag of an event object; a failing read goes to the context's error callback and gives
// undefined.
v8::Local<v8::Value> ReadHandled(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                 const TObjectShape& shape, v8::Local<v8::Object> event) {
    // Reading may run a script's getter, hence the try-catch of its own: an exception stays inside
    // and the caller can go on with clearing and callbacks.
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    v8::Local<v8::Value> value;
    if (event->Get(context, shape.fNames[kEventHandled].Get(isolate)).ToLocal(&value)) return value;
    v8_errors::ReportCaught(nullptr, isolate, context, tryCatch);
    return v8::Undefined(isolate);
}

// The end of a firing that went well: the flag read, the targets cleared, the flag to on_success.
void EventEnded(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                const TObjectShape& shape, v8::Local<v8::Object> event, uint32_t clear) {
    // The flag is read first because clearing the targets can run script setters, which could
    // change it. The host's callback comes last, so it finds the targets already cleared. It
    // receives the address of a local in this frame, valid just for the duration of the callback.
    v8::Local<v8::Value> handled = ReadHandled(isolate, context, shape, event);
    ClearTargets(isolate, context, shape, event, clear);
    if (call->_on_success) call->_on_success(&handled, call->_call_data);
}

// What the reactions to a pending handler's promise hold: the call, the shape, the object, the
// targets to clear and whether the handler has ended.
enum : uint32_t { kPendingCall, kPendingShape, kPendingEvent, kPendingClear, kPendingEnded, kPendingCount };

// The unpacked form of the array that v8_event_fire attaches to both reactions. It is a view for
// one callback: its locals die with the callback's handle scope, and the call and the shape are
// borrowed, not owned.
struct TPending {
    TCallContext* fCall;
    const TObjectShape* fShape;
    v8::Local<v8::Object> fEvent;
    uint32_t fClear;
    v8::Local<v8::Array> fData;

    static TPending Of(const v8::FunctionCallbackInfo<v8::Value>& info) {
        v8::Isolate* isolate = info.GetIsolate();
        v8::Local<v8::Context> context = isolate->GetCurrentContext();
        v8::Local<v8::Array> data = info.Data().As<v8::Array>();
        // ToLocalChecked ends the process on a failed read. That is acceptable here because
        // v8_event_fire fills every index of this array, and the casts below rely on the types it
        // stored at each one.
        const auto at = [&](uint32_t index) { return data->Get(context, index).ToLocalChecked(); };
        return {static_cast<TCallContext*>(at(kPendingCall).As<v8::External>()->Value()),
                static_cast<const TObjectShape*>(at(kPendingShape).As<v8::External>()->Value()),
                at(kPendingEvent).As<v8::Object>(), at(kPendingClear).As<v8::Uint32>()->Value(), data};
    }
};

void OnEventFulfilled(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    const TPending pending = TPending::Of(info);
    // The mark is how v8_event_fire learns that the handler ended during its own pump: it holds
    // the same array and reads this element after pumping. Setting it tells that function that the
    // flag goes to on_success, so it does not also write it to the host's slot. When the promise
    // settles later, the mark has no reader left.
    [[maybe_unused]] auto marked = pending.fData->Set(context, kPendingEnded, v8::True(isolate));
    EventEnded(pending.fCall, isolate, context, *pending.fShape, pending.fEvent, pending.fClear);
    // Lets work queued by the callbacks above run now instead of waiting for the host's next pump.
    v8_pump::Pump(isolate, 10);
}

void OnEventRejected(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    const TPending pending = TPending::Of(info);
    // Clears before reporting, as the other endings do, so that the host's error callbacks see the
    // event object without its targets. The ended mark stays false, since no flag is delivered on
    // this path.
    ClearTargets(isolate, context, *pending.fShape, pending.fEvent, pending.fClear);
    v8::Local<v8::Value> reason = info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
    // A rejection carries a bare value, whereas the producer takes a message, so one is created
    // from the reason; a missing reason counts as undefined.
    v8_errors::ReportMessage(pending.fCall, isolate, context, v8::Exception::CreateMessage(isolate, reason));
}

} // namespace

extern "C" {

// Makes an object by the first means available: the script constructor, then the class template,
// then the class data; with none of the three it is a plain object. The result is a new box in
// each case, empty when there is no context or the creation failed. If the object can carry a
// wrapper, the box returned is the wrapper's own and host is tied to it.
V8Box v8_object_new(V8Isolate handle, V8Context box, V8Box class_template, V8Box constructor, ExternalObject host,
                    TClassTemplateClassData* data, int32_t flags) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Context> context = scope.fContext;
    if (context.IsEmpty()) return new TBox;
    v8::Local<v8::FunctionTemplate> templ = BoxValue<v8::FunctionTemplate>(isolate, class_template);
    v8::Local<v8::Value> script = BoxValue(isolate, constructor);
    if (templ.IsEmpty() && script.IsEmpty() && !data) return NewBox(isolate, v8::Object::New(isolate));
    const bool creating = (flags & V8_WRAPPER_CREATING) && data;
    // The flag goes up on the class and every base, so code running during the instantiation sees
    // it at whichever level it looks. For a class with two bases, three records are marked.
    // Nothing between here and the matching loop below may return, or the flag would stay up for
    // later objects.
    if (creating) {
        for (TClassTemplateClassData* each = data; each; each = each->_base) each->_flags |= V8_WRAPPER_CREATING;
    }
    v8::Local<v8::Object> object;
    {
        // Exceptions from the constructor end in this block: none is reported, and the caller sees
        // an empty box. That also guarantees that the flag is taken down again below.
        v8::TryCatch tryCatch(isolate);
        if (!script.IsEmpty() && script->IsFunction()) {
            if (!script.As<v8::Function>()->NewInstance(context).ToLocal(&object)) object.Clear();
        } else if (!templ.IsEmpty()) {
            if (!templ->InstanceTemplate()->NewInstance(context).ToLocal(&object)) object.Clear();
        } else {
            object = NewInstanceOf(isolate, context, data);
        }
    }
    if (creating) {
        for (TClassTemplateClassData* each = data; each; each = each->_base) each->_flags &= ~V8_WRAPPER_CREATING;
    }
    // Only objects with the two fields of a class instance can carry a wrapper.
    if (object.IsEmpty()) return new TBox;
    // A constructor may return an object of another kind. Such an object gets an ordinary box and
    // host is left untied, so a later v8_object_unwrap of it gives null.
    if (object->InternalFieldCount() < 2) return NewBox(isolate, object);
    // The box is the wrapper's first member, so this address is also the wrapper's address.
    return &Wrap(isolate, object, host, data, flags)->fBox;
}

// Null means that the value was stored or that there was nothing to read; otherwise the result is
// a text on the C heap saying why the value did not fit the slot, and it passes to the caller. A
// getter that throws is reported through the call, and the slot is reset.
char16_t* v8_object_get(TCallContext* call, V8Box object, const char16_t* name, V8Slot* slot) {
    if (!call || !call->_isolate) return nullptr;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    v8::Local<v8::Value> target = BoxValue(isolate, object);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) {
        v8_values::arg_reset(slot);
        return nullptr;
    }
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    v8::Local<v8::Value> value;
    if (!target.As<v8::Object>()->Get(scope.fContext, v8_text::New(isolate, name)).ToLocal(&value)) {
        v8_errors::ReportCaught(call, isolate, scope.fContext, tryCatch);
        v8_values::arg_reset(slot);
        return nullptr;
    }
    return v8_values::value_to_arg(isolate, scope.fContext, value, slot);
}

// An ordinary assignment, so setters and proxies take part. A slot that converts to nothing is
// stored as undefined; it does not delete the property.
void v8_object_set(TCallContext* call, V8Box object, const char16_t* name, V8Slot* slot) {
    Assign(call, object,
           [name, slot](TContextScope& scope, const v8::TryCatch&, v8::Local<v8::Object> target) {
               v8::Isolate* isolate = scope.fIsolate;
               v8::Local<v8::Value> value =
                   ValueOr(isolate, v8_values::arg_to_value(isolate, scope.fContext, slot));
               return !target->Set(scope.fContext, v8_text::New(isolate, name), value).IsNothing();
           });
}

// Names and values are parallel arrays of count elements, and values is one block of slots, unlike
// the arrays of slot pointers that the call exports take. After a failure the object is still
// returned, holding the properties defined before it, and the error is on the call.
V8Box v8_object_new_with_properties(TCallContext* call, int32_t count, const char16_t* const* names, V8Slot* values) {
    if (!call || !call->_isolate) return new TBox;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    if (scope.fContext.IsEmpty()) return new TBox;
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    for (int32_t i = 0; i < count; ++i) {
        v8::Local<v8::Value> value = ValueOr(isolate, v8_values::arg_to_value(isolate, scope.fContext, &values[i]));
        // Defines an own property instead of assigning, so setters on the prototype do not run: a
        // name such as __proto__ becomes a plain property and leaves the prototype alone.
        if (object->CreateDataProperty(scope.fContext, v8_text::New(isolate, names[i]), value).IsNothing() ||
            tryCatch.HasCaught()) {
            v8_errors::ReportCaught(call, isolate, scope.fContext, tryCatch);
            break;
        }
    }
    return NewBox(isolate, object);
}

// Prepares names once, so that objects made many times over skip creating the strings. No context
// is needed because strings belong to the isolate. The host owns the result and ends it with
// v8_object_shape_free.
V8Shape v8_object_shape_new(V8Isolate handle, int32_t count, const char16_t* const* names) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    auto* shape = new TObjectShape;
    shape->fNames.reserve(count > 0 ? static_cast<size_t>(count) : 0);
    for (int32_t i = 0; i < count; ++i) {
        v8::Local<v8::String> name;
        if (!v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(names[i]),
                                        v8::NewStringType::kInternalized,
                                        static_cast<int>(v8_text::Length(names[i])))
                 .ToLocal(&name))
            name = v8::String::Empty(isolate);
        // A name the engine refuses, for instance one that is too long, is kept as an empty
        // string: dropping it would shift every later name against its value.
        shape->fNames.emplace_back(isolate, name);
    }
    return shape;
}

void v8_object_shape_free(V8Shape shape) {
    // Destroying the shape resets its persistent handles, so the isolate must still exist. A shape
    // must also outlive any handler promise still pending from v8_event_fire, whose reactions hold
    // its bare address. Null is accepted.
    delete static_cast<TObjectShape*>(shape);
}

// Reads as many slots from values as the shape has names. Unlike v8_object_new_with_properties, a
// failed conversion gives an empty box and no partly filled object, because the object is made in
// one step after all values are ready.
V8Box v8_object_new_of_shape(TCallContext* call, V8Shape handle, V8Slot* values) {
    auto* shape = static_cast<TObjectShape*>(handle);
    if (!call || !call->_isolate || !shape) return new TBox;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    if (scope.fContext.IsEmpty()) return new TBox;
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    const size_t count = shape->fNames.size();
    // The engine's own one-step object (its properties kept in insertion order), with the
    // internalized names: no property is looked up or added one by one.
    constexpr size_t kOnStack = 16;
    std::array<v8::Local<v8::Name>, kOnStack> stackNames;
    std::array<v8::Local<v8::Value>, kOnStack> stackValues;
    std::vector<v8::Local<v8::Name>> heapNames;
    std::vector<v8::Local<v8::Value>> heapValues;
    v8::Local<v8::Name>* names = stackNames.data();
    v8::Local<v8::Value>* locals = stackValues.data();
    // Up to 16 properties use the two arrays on the stack and allocate nothing; a shape of 17
    // switches both pointers to the vectors. The code below works through the pointers and does
    // not care which it got.
    if (count > kOnStack) {
        heapNames.resize(count);
        heapValues.resize(count);
        names = heapNames.data();
        locals = heapValues.data();
    }
    for (size_t i = 0; i < count; ++i) {
        names[i] = shape->fNames[i].Get(isolate);
        locals[i] = ValueOr(isolate, v8_values::arg_to_value(isolate, scope.fContext, &values[i]));
        // ValueOr turns a failed conversion into undefined, so the exception must be looked for
        // after each value; otherwise the object would be built with undefined in its place.
        if (tryCatch.HasCaught()) {
            v8_errors::ReportCaught(call, isolate, scope.fContext, tryCatch);
            return new TBox;
        }
    }
    // This way of creating an object takes its prototype explicitly, so the context's own is
    // passed to make the result behave like an object literal.
    v8::Local<v8::Object> object = v8::Object::New(isolate, PlainPrototype(isolate, scope.fContext), names, locals, count);
    return NewBox(isolate, object);
}

void v8_object_fill_shape(TCallContext* call, V8Shape handle, V8Box object, V8Slot* values) {
    auto* shape = static_cast<TObjectShape*>(handle);
    if (!shape) return;
    Assign(call, object,
           [shape, values](TContextScope& scope, const v8::TryCatch& tryCatch, v8::Local<v8::Object> target) {
               // Stops at the first failure; properties assigned before it keep their new values.
               // The host must supply a slot for every name of the shape.
               for (size_t i = 0; i < shape->fNames.size(); ++i) {
                   v8::Local<v8::Value> value = ValueOr(
                       scope.fIsolate, v8_values::arg_to_value(scope.fIsolate, scope.fContext, &values[i]));
                   // As an assignment: a setter or a read-only property a script gave the object has its say.
                   if (target->Set(scope.fContext, shape->fNames[i].Get(scope.fIsolate), value).IsNothing() ||
                       tryCatch.HasCaught())
                       return false;
               }
               return true;
           });
}

// Fires one event: fills or makes the event object, calls the handler with it and returns the
// handled flag. The result is 0 when the handler was not called and 1 once it was, even if it
// threw. The flag goes to on_success when the handler ended well within this call; otherwise, if
// the call carries no error text, its present value goes into now.
int32_t v8_event_fire(TCallContext* call, V8Shape handle, V8Box event, V8Slot* values, V8Box handler,
                      V8Slot* receiver, uint32_t clear, V8Slot* now) {
    auto* shape = static_cast<TObjectShape*>(handle);
    // Index 2 must exist, as ReadHandled reads it: a shape of two names is turned away and one of
    // three is the smallest accepted.
    if (!call || !call->_isolate || !shape || shape->fNames.size() <= kEventHandled) return 0;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    v8::Local<v8::Context> context = scope.fContext;
    if (context.IsEmpty()) return 0;
    const size_t count = shape->fNames.size();
    v8::Local<v8::Object> object;
    {
        v8::TryCatch tryCatch(isolate);
        tryCatch.SetCaptureMessage(true);
        // A given box means that the host reuses an event object, so each property is assigned
        // again and a script's setters run. Without one, a fresh object is made.
        if (event) {
            v8::Local<v8::Value> target = BoxValue(isolate, event);
            if (target.IsEmpty() || !target->IsObject()) return 0;
            object = target.As<v8::Object>();
            for (size_t i = 0; i < count; ++i) {
                v8::Local<v8::Value> value =
                    ValueOr(isolate, v8_values::arg_to_value(isolate, context, &values[i]));
                if (object->Set(context, shape->fNames[i].Get(isolate), value).IsNothing() ||
                    tryCatch.HasCaught()) {
                    // A failure while preparing the event leaves the call's own callbacks silent;
                    // the host learns of it from the 0, the error text and the context's callback.
                    ReportQuietly(call, isolate, context, tryCatch);
                    return 0;
                }
            }
        } else {
            // As v8_object_new_of_shape makes it.
            constexpr size_t kOnStack = 16;
            // There are just the stack arrays here: a shape of 17 names without an event object
            // ends the firing before the handler is looked at.
            if (count > kOnStack) return 0;
            std::array<v8::Local<v8::Name>, kOnStack> names;
            std::array<v8::Local<v8::Value>, kOnStack> locals;
            for (size_t i = 0; i < count; ++i) {
                names[i] = shape->fNames[i].Get(isolate);
                locals[i] = ValueOr(isolate, v8_values::arg_to_value(isolate, context, &values[i]));
                if (tryCatch.HasCaught()) {
                    ReportQuietly(call, isolate, context, tryCatch);
                    return 0;
                }
            }
            object = v8::Object::New(isolate, PlainPrototype(isolate, context), names.data(), locals.data(),
                                     count);
        }
    }
    // The handler's "call" as the host's read of it goes: a failing read is the context's, and
    // anything but a function answers as the read into a function would.
    v8::Local<v8::Value> callee = BoxValue(isolate, handler);
    v8::Local<v8::Value> member;
    if (!callee.IsEmpty() && callee->IsObject()) {
        // The string is made once for each shape and reused by later firings.
        if (shape->fCall.IsEmpty()) shape->fCall.Reset(isolate, v8_text::New(isolate, u"call"));
        v8::TryCatch tryCatch(isolate);
        tryCatch.SetCaptureMessage(true);
        if (!callee.As<v8::Object>()->Get(context, shape->fCall.Get(isolate)).ToLocal(&member)) {
            v8_errors::ReportCaught(nullptr, isolate, context, tryCatch);
            // With member empty, a failed read takes the same exit as a value that is not a
            // function, with the fixed text.
            member.Clear();
        }
    }
    if (member.IsEmpty() || !member->IsFunction()) {
        // Asks the converter to store the member into a slot of function type, purely to obtain
        // the text it gives for a mismatch; the slot itself is not used afterwards.
        V8Slot function{V8_FUNCTION, nullptr, -1, nullptr};
        char16_t* mismatch =
            member.IsEmpty() ? nullptr : v8_values::value_to_arg(isolate, context, member, &function);
        // Either text is on the C heap and ownership passes to the call.
        SetErrorText(call, mismatch ? mismatch : v8_text::Copy(std::u16string(u"call is not a function")));
        return 0;
    }
    // Reset before the handler runs, so the slot holds no leftover when the flag travels through
    // on_success or an error ends the firing.
    v8_values::arg_reset(now);
    bool ended = false;
    {
        v8::Local<v8::Value> arguments[] = {
            ValueOr(isolate, v8_values::arg_to_value(isolate, context, receiver)), object};
        v8::TryCatch tryCatch(isolate);
        tryCatch.SetCaptureMessage(true);
        v8::Local<v8::Value> value;
        // The member is invoked with the handler as its this. For a script function it is
        // Function.prototype.call, so call(receiver, event) runs the handler with receiver as this
        // and the event as its single argument. An object with a call method of its own gets both
        // as arguments.
        const bool called =
            member.As<v8::Object>()->CallAsFunction(context, callee, 2, arguments).ToLocal(&value);
        if (!called || tryCatch.HasCaught()) {
            // Has its own try-catch, so a failing setter is reported apart and the handler's
            // exception stays in tryCatch for the next line.
            ClearTargets(isolate, context, *shape, object, clear);
            v8_errors::ReportCaught(call, isolate, context, tryCatch);
        } else if (value.IsEmpty() || !value->IsPromise()) {
            // As an asynchronous call ends with a value that is no promise: without a pump.
            EventEnded(call, isolate, context, *shape, object, clear);
            ended = true;
        } else if (value.As<v8::Promise>()->State() == v8::Promise::kFulfilled) {
            // An async function that finished without waiting returns a promise that is already
            // fulfilled, so it can end here with no reactions attached. The pump follows the
            // host's callback and runs what both left queued.
            EventEnded(call, isolate, context, *shape, object, clear);
            ended = true;
            v8_pump::Pump(isolate, 10);
        } else if (value.As<v8::Promise>()->State() == v8::Promise::kRejected) {
            ClearTargets(isolate, context, *shape, object, clear);
            v8_eval::ReportRejection(call, isolate, context, value.As<v8::Promise>());
            v8_pump::Pump(isolate, 10);
        } else {
            // The order must match the kPending constants, by which TPending::Of reads the array:
            // call 0, shape 1, event 2, clear 3, ended 4. The array keeps the event object alive
            // until the promise settles, but the call and the shape are stored as bare addresses,
            // so the host must keep both until then.
            v8::Local<v8::Value> items[kPendingCount] = {
                v8::External::New(isolate, call), v8::External::New(isolate, shape), object,
                v8::Integer::NewFromUnsigned(isolate, clear), v8::False(isolate)};
            v8::Local<v8::Array> data = v8::Array::New(isolate, items, kPendingCount);
            v8::Local<v8::Function> fulfilled, rejected;
            if (v8::Function::New(context, &OnEventFulfilled, data).ToLocal(&fulfilled) &&
                v8::Function::New(context, &OnEventRejected, data).ToLocal(&rejected)) [[maybe_unused]]
                auto attached = value.As<v8::Promise>()->Then(context, fulfilled, rejected);
            // Gives a handler that needs just a few turns the chance to end within this call. If
            // the promise is fulfilled here, OnEventFulfilled has run and set the mark read below.
            v8_pump::Pump(isolate, 10);
            v8::Local<v8::Value> mark;
            ended = data->Get(context, kPendingEnded).ToLocal(&mark) && mark->IsTrue();
        }
    }
    // Covers a handler still waiting, for example on a one-second timer: the host gets the flag as
    // it stands now, and on_success brings the final one later. An error text on the call leaves
    // now reset. A flag that does not fit the slot is not an error, so its text is simply freed.
    if (!ended && !call->_error)
        if (char16_t* mismatch =
                v8_values::value_to_arg(isolate, context, ReadHandled(isolate, context, *shape, object), now))
            std::free(mismatch);
    return 1;
}

// Reads the property to learn its type, so a getter runs. The result 0 also stands for a target
// that is no object and for a getter that threw, whose exception is dropped.
int32_t v8_object_get_type(V8Isolate handle, V8Context box, V8Box object, const char16_t* name) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> target = BoxValue(isolate, object);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return 0;
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> value;
    if (!target.As<v8::Object>()->Get(scope.fContext, v8_text::New(isolate, name)).ToLocal(&value)) return 0;
    return v8_values::value_type_of(value);
}

// Weak lets the collector take the object although the host still holds its box. The second
// parameter is not needed, since handles belong to the isolate.
void v8_object_make_weak(V8Isolate handle, V8Context, V8Box object, uint8_t weak) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    TBox* box = AsBox(object);
    if (!box || box->fHandle.IsEmpty()) return;
    if (ObjectWrapper* wrapper = WrapperOf(BoxValue(isolate, object))) {
        // Any box of a wrapped object leads to the wrapper's own handle, the one that ties the
        // host object to it. If the host passes a second box of the same object, that box's handle
        // stays as it was.
        v8::Global<v8::Data>& held = wrapper->fBox.fHandle;
        // The callback is what releases the host object after a collection, so a wrapper must not
        // become weak without it. The IsWeak tests make repeated calls harmless.
        if (weak && !held.IsWeak()) held.SetWeak(wrapper, &WrapperWeakCallback, v8::WeakCallbackType::kParameter);
        if (!weak && held.IsWeak()) held.ClearWeak();
        return;
    }
    // Without a callback, the engine empties the handle when the object is collected. The box
    // stays allocated, still has to be freed, and reads as empty from then on.
    if (weak) box->fHandle.SetWeak();
    else box->fHandle.ClearWeak();
}

void v8_object_seal(V8Isolate handle, V8Context box, V8Box object) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> target = BoxValue(isolate, object);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return;
    v8::TryCatch tryCatch(isolate);
    // Sealing can fail, for instance when a proxy's trap throws; the exception ends in the
    // try-catch and the host is not told.
    [[maybe_unused]] auto sealed = target.As<v8::Object>()->SetIntegrityLevel(scope.fContext, v8::IntegrityLevel::kSealed);
}

// Null means that the object carries no wrapper, or that its wrapper holds a null host. The
// pointer is the one given to Wrap, handed back without any change of ownership.
ExternalObject v8_object_unwrap(V8Isolate handle, V8Box object) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    ObjectWrapper* wrapper = WrapperOf(BoxValue(isolate, object));
    return wrapper ? wrapper->fHost : nullptr;
}

V8Box v8_array_new(V8Isolate handle, V8Context box, int32_t length) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    // A negative length counts as zero: -3 gives an empty array.
    return NewBox(isolate, v8::Array::New(isolate, length > 0 ? length : 0));
}

uint32_t v8_array_length(V8Isolate handle, V8Context, V8Box array) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TEngineScope scope(isolate);
    v8::Local<v8::Value> value = BoxValue(isolate, array);
    // Real arrays only: typed arrays and objects that merely have a length property give 0.
    return !value.IsEmpty() && value->IsArray() ? value.As<v8::Array>()->Length() : 0;
}

// Accepts any object, as an index is an ordinary property key. There is no call context to report
// to, so a throwing getter just resets the slot; a non-null result is the mismatch text, which the
// caller owns.
char16_t* v8_array_get(V8Isolate handle, V8Context box, V8Box array, uint32_t index, V8Slot* slot) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> target = BoxValue(isolate, array);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return nullptr;
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> value;
    if (!target.As<v8::Object>()->Get(scope.fContext, index).ToLocal(&value)) {
        v8_values::arg_reset(slot);
        return nullptr;
    }
    return v8_values::value_to_arg(isolate, scope.fContext, value, slot);
}

void v8_array_set(V8Isolate handle, V8Context box, V8Box array, uint32_t index, V8Slot* slot) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> target = BoxValue(isolate, array);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return;
    v8::TryCatch tryCatch(isolate);
    // A refused assignment, such as one to a frozen array, goes unreported.
    [[maybe_unused]] auto set = target.As<v8::Object>()->Set(
        scope.fContext, index, ValueOr(isolate, v8_values::arg_to_value(isolate, scope.fContext, slot)));
}

// Reads count elements under one set of scopes, which spares the host entering the engine for
// each. With first = 5 and count = 3, elements 5, 6 and 7 go to items 0, 1 and 2; indices past the
// end read as undefined.
char16_t* v8_array_get_range(V8Isolate handle, V8Context box, V8Box array, uint32_t first, int32_t count,
                             V8Slot** items) {
    if (count <= 0 || !items) return nullptr;
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> target = BoxValue(isolate, array);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return nullptr;
    v8::Local<v8::Object> object = target.As<v8::Object>();
    v8::TryCatch tryCatch(isolate);
    for (int32_t i = 0; i < count; ++i) {
        v8::Local<v8::Value> value;
        if (!object->Get(scope.fContext, first + static_cast<uint32_t>(i)).ToLocal(&value)) {
            // Drops the exception so that the next element starts with a clear try-catch; one
            // throwing getter costs its own slot and not the rest of the range.
            tryCatch.Reset();
            v8_values::arg_reset(items[i]);
            continue;
        }
        // A value of the wrong type, unlike a failed read, ends the range: earlier slots are
        // filled, this one's text is returned, and the later slots are left untouched.
        if (char16_t* mismatch = v8_values::value_to_arg(isolate, scope.fContext, value, items[i])) return mismatch;
    }
    return nullptr;
}

void v8_array_set_range(V8Isolate handle, V8Context box, V8Box array, uint32_t first, int32_t count, V8Slot** items) {
    if (count <= 0 || !items) return;
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> target = BoxValue(isolate, array);
    if (target.IsEmpty() || !target->IsObject() || scope.fContext.IsEmpty()) return;
    v8::Local<v8::Object> object = target.As<v8::Object>();
    v8::TryCatch tryCatch(isolate);
    for (int32_t i = 0; i < count; ++i) {
        v8::Local<v8::Value> value = ValueOr(isolate, v8_values::arg_to_value(isolate, scope.fContext, items[i]));
        // An element that cannot be set is skipped and the loop goes on, so the range may end up
        // partly written with no sign to the host.
        if (object->Set(scope.fContext, first + static_cast<uint32_t>(i), value).IsNothing()) tryCatch.Reset();
    }
}

uint8_t v8_function_call(TCallContext* call, V8Box receiver, V8Box function, V8Slot* result, int32_t argc, V8Slot** argv) {
    if (!call || !call->_isolate) return 0;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    if (scope.fContext.IsEmpty()) return 0;
    // Done before any check on the callee, so a failure from here on does not leave the result of
    // an earlier call in the slot.
    v8_values::arg_reset(result);
    v8::Local<v8::Value> callee = BoxValue(isolate, function);
    if (callee.IsEmpty() || !callee->IsObject()) {
        v8_errors::ReportText(call, isolate, scope.fContext, u"Called non-existent function");
        return 0;
    }
    v8::Local<v8::Value> self = BoxValue(isolate, receiver);
    // A call without a receiver gets the context's global object as this, as a sloppy-mode script
    // call would.
    if (self.IsEmpty()) self = scope.fContext->Global();
    // The final argument lets a synchronous call wait for a returned promise and deliver its
    // outcome; v8_object_function_call passes false and does not wait.
    return Call(call, scope, self, callee.As<v8::Object>(), result, argc, argv, true);
}

uint8_t v8_object_function_call(TCallContext* call, V8Box object, const char16_t* name, V8Slot* result, int32_t argc,
                                V8Slot** argv) {
    if (!call || !call->_isolate) return 0;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    if (scope.fContext.IsEmpty()) return 0;
    v8_values::arg_reset(result);
    const std::u16string member = name ? std::u16string(name) : std::u16string();
    v8::Local<v8::Value> target = BoxValue(isolate, object);
    if (target.IsEmpty() || !target->IsObject()) {
        v8_errors::ReportText(call, isolate, scope.fContext, u"Cannot invoke member " + member + u" on undefined.");
        return 0;
    }
    const std::u16string typeName = v8_values::value_type_name(v8_values::value_type_of(target));
    v8::Local<v8::Value> callee;
    {
        v8::TryCatch tryCatch(isolate);
        // This branch is for a read that fails, as with a throwing getter. A member that is simply
        // absent reads as undefined and falls to the test below, where it is reported as not being
        // a function.
        if (!target.As<v8::Object>()->Get(scope.fContext, v8_text::New(isolate, member)).ToLocal(&callee)) {
            // The script's exception is discarded in favour of the bridge's own text, which names
            // the member.
            tryCatch.Reset();
            v8_errors::ReportText(call, isolate, scope.fContext, u"Member " + typeName + u"." + member + u" does not exist.");
            return 0;
        }
    }
    if (!callee->IsFunction()) {
        v8_errors::ReportText(call, isolate, scope.fContext, u"Member " + typeName + u"." + member + u" is not a function.");
        return 0;
    }
    return Call(call, scope, target, callee.As<v8::Object>(), result, argc, argv, false);
}

// Constructs and stores the new object in the result slot, returning 1 when both worked. The
// call's asynchronous flag is not consulted here: the object is delivered before the return.
uint8_t v8_constructor_call(TCallContext* call, V8Box constructor, V8Slot* result, int32_t argc, V8Slot** argv) {
    if (!call || !call->_isolate) return 0;
    auto* isolate = static_cast<v8::Isolate*>(call->_isolate);
    TContextScope scope(isolate, call->_context);
    v8::Local<v8::Context> context = scope.fContext;
    if (context.IsEmpty()) return 0;
    v8_values::arg_reset(result);
    v8::Local<v8::Value> callee = BoxValue(isolate, constructor);
    if (callee.IsEmpty() || !callee->IsObject()) {
        v8_errors::ReportText(call, isolate, context, u"Called non-existent function");
        return 0;
    }
    std::vector<v8::Local<v8::Value>> arguments = Arguments(isolate, context, argc, argv);
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    v8::Local<v8::Value> made;
    if (!callee.As<v8::Object>()
             ->CallAsConstructor(context, static_cast<int>(arguments.size()), arguments.data())
             .ToLocal(&made) ||
        tryCatch.HasCaught()) {
        v8_errors::ReportCaught(call, isolate, context, tryCatch);
        return 0;
    }
    if (char16_t* mismatch = v8_values::value_to_arg(isolate, context, made, result)) {
        // An object that does not fit the slot counts as a failed call. The text is copied into a
        // string for the report, so the original is freed right after it.
        v8_errors::ReportText(call, isolate, context, mismatch);
        std::free(mismatch);
        return 0;
    }
    return 1;
}

V8Box v8_promise_resolver_new(V8Isolate handle, V8Context box) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Promise::Resolver> resolver;
    if (scope.fContext.IsEmpty() || !v8::Promise::Resolver::New(scope.fContext).ToLocal(&resolver)) return new TBox;
    // In V8 a resolver is the promise object itself, which is why the functions below test the box
    // with IsPromise before treating it as a resolver.
    return NewBox(isolate, resolver);
}

V8Box v8_uint8array_adopt(V8Isolate handle, V8Context box, void* data, size_t size, V8FreeMemory free_memory,
                          void* free_data) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    // The store is made before any check so that it owns the memory on every path. When the
    // function returns early, the store is destroyed and calls free_memory, so the host must not
    // free data itself. Being declared before the scopes, it is destroyed after they have closed.
    // On success the memory lives as long as the array's buffer and is released when the engine
    // lets go of it.
    std::shared_ptr<v8::BackingStore> store =
        v8::ArrayBuffer::NewBackingStore(data, size, free_memory, free_data);
    TContextScope scope(isolate, box);
    // A length above the engine's maximum must be turned away here, since creating the view with
    // it would be a fatal error and not an exception.
    if (scope.fContext.IsEmpty() || size > v8::TypedArray::kMaxLength) return new TBox;
    v8::Local<v8::ArrayBuffer> buffer = v8::ArrayBuffer::New(isolate, std::move(store));
    return NewBox(isolate, v8::Uint8Array::New(buffer, 0, size));
}

V8Box v8_promise_resolver_get(V8Isolate handle, V8Context box, V8Box resolver) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    TContextScope scope(isolate, box);
    v8::Local<v8::Value> value = BoxValue(isolate, resolver);
    if (value.IsEmpty() || !value->IsPromise()) return new TBox;
    // The new box is independent of the resolver's: freeing either one leaves the other valid.
    return NewBox(isolate, value.As<v8::Promise::Resolver>()->GetPromise());
}

} // extern "C"

namespace {

// Shared by resolve and reject: opens the scopes, checks the resolver, runs settle and pumps so
// that the promise's reactions run before the host continues. A box that holds no promise is
// passed over quietly.
template <class Settle> void SettlePromise(V8Isolate handle, V8Context box, V8Box resolver, uint8_t release, Settle settle) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    {
        TContextScope scope(isolate, box);
        v8::Local<v8::Value> value = BoxValue(isolate, resolver);
        if (!value.IsEmpty() && value->IsPromise() && !scope.fContext.IsEmpty()) {
            // A settlement the engine refuses (the isolate is terminating) is dropped.
            v8::TryCatch tryCatch(isolate);
            settle(isolate, scope.fContext, value.As<v8::Promise::Resolver>());
            v8_pump::Pump(isolate, 10);
        }
    }
    // Stands outside the inner block, so the settlement's scopes are closed first, and runs even
    // when nothing was settled: with release set, the host gives up the box in every case and must
    // not use it again.
    if (release) FreeBox(AsBox(resolver));
}

} // namespace

extern "C" {

void v8_promise_resolve(V8Isolate isolate, V8Context box, V8Box resolver, V8Slot* value, uint8_t release) {
    SettlePromise(isolate, box, resolver, release,
                  [value](v8::Isolate* iso, v8::Local<v8::Context> context, v8::Local<v8::Promise::Resolver> target) {
                      [[maybe_unused]] auto done =
                          target->Resolve(context, ValueOr(iso, v8_values::arg_to_value(iso, context, value)));
                  });
}

void v8_promise_reject(V8Isolate isolate, V8Context box, V8Box resolver, const char16_t* text, uint8_t release) {
    SettlePromise(isolate, box, resolver, release,
                  [text](v8::Isolate* iso, v8::Local<v8::Context> context, v8::Local<v8::Promise::Resolver> target) {
                      // The text is wrapped in an Error object, so script handlers receive
                      // something with a message and a stack instead of a bare string.
                      [[maybe_unused]] auto done = target->Reject(context, v8::Exception::Error(v8_text::New(iso, text)));
                  });
}

} // extern "C"
