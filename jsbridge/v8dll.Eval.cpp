// Evaluation, the error records and their delivery, stack information and the running script's
// name.
#include "jsbridge/v8dll.Internal.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <unordered_map>

namespace {

using namespace v8_global;

// The function names of the frames the bridge filled, by the frame's address: the frame record has
// no field for one. An error record's frames are named while the record is delivered, those of
// v8_stack_info_get until v8_stack_info_clear. Frames are filled and cleared on the isolate's
// thread, but two isolates may do it at once.
std::mutex gFunctionNamesLock;
// The map keys are bare addresses, so a name belongs to the place a frame is stored in, not to its
// contents: a frame copied elsewhere has no name there. Each access below holds the lock.
std::unordered_map<const Tv8StackFrameInfo*, std::u16string> gFunctionNames;

// An empty name erases the entry instead of storing it. Without that, a frame array that is filled
// a second time could show the function name left by its previous use. A nameless function and an
// unknown frame therefore look the same to v8_stack_info_function_name.
void NameFrame(const Tv8StackFrameInfo* frame, std::u16string name) {
    const std::lock_guard lock(gFunctionNamesLock);
    if (name.empty())
        gFunctionNames.erase(frame);
    else
        gFunctionNames[frame] = std::move(name);
}

// Works on the addresses alone and does not read the frames. Erasing an address that has no entry
// does nothing, so nameless frames need no special case.
void ForgetFrames(const Tv8StackFrameInfo* frames, size_t count) {
    const std::lock_guard lock(gFunctionNamesLock);
    for (size_t i = 0; i < count; ++i)
        gFunctionNames.erase(frames + i);
}

// An error record with the texts and frames it points to, alive while the callbacks run.
struct TErrorRecord {
    ErrorData fData{};
    // The addresses of these elements become keys of gFunctionNames during delivery, so nothing
    // may be added once Finish has run.
    std::vector<Tv8StackFrameInfo> fFrames;
    // Runs parallel to fFrames: the name at index i belongs to the frame at index i.
    std::vector<std::u16string> fFunctionNames;
    // A deque, because push_back leaves the existing elements where they are. In a vector, growth
    // would move the strings, and a short text stored inside its string object would change
    // address under the pointers already handed out by Keep.
    std::deque<std::u16string> fTexts;

    // Stores the text and returns a pointer that lives as long as the record. The result is not
    // null even for an empty text, so null in a record means that the text was missing.
    char16_t* Keep(std::u16string text) {
        fTexts.push_back(std::move(text));
        return fTexts.back().data();
    }
};

std::u16string Text(v8::Isolate* isolate, v8::Local<v8::Value> value) { return v8_text::Value(isolate, value); }

// The texts of one frame: its line, its script's name or source URL and its script's source.
struct TFrameTexts {
    std::u16string fLine, fUrl, fSource, fFunction;
    // These tell a missing text from an empty one: the callers turn a missing URL or source into
    // null and an empty one into an empty string.
    bool fHasUrl = false, fHasSource = false;
};

TFrameTexts FrameTexts(v8::Isolate* isolate, v8::Local<v8::StackFrame> frame) {
    TFrameTexts texts;
    v8::Local<v8::String> url = frame->GetScriptNameOrSourceURL();
    if (!url.IsEmpty()) {
        texts.fUrl = Text(isolate, url);
        texts.fHasUrl = true;
    }
    v8::Local<v8::String> source = frame->GetScriptSource();
    if (!source.IsEmpty()) {
        texts.fSource = Text(isolate, source);
        texts.fHasSource = true;
    }
    // Relies on fSource being filled above; without a script source the line is looked up in an
    // empty text.
    texts.fLine = v8_text::Line(texts.fSource, frame->GetLineNumber());
    v8::Local<v8::String> function = frame->GetFunctionName();
    if (!function.IsEmpty()) texts.fFunction = Text(isolate, function);
    return texts;
}

// Appends to the record, moving the texts out of each TFrameTexts. The line text is set for every
// frame, while the URL and the source may be null.
void AddFrames(v8::Isolate* isolate, TErrorRecord& record, v8::Local<v8::StackTrace> trace) {
    if (trace.IsEmpty()) return;
    const int count = trace->GetFrameCount();
    for (int i = 0; i < count; ++i) {
        v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, static_cast<uint32_t>(i));
        TFrameTexts texts = FrameTexts(isolate, frame);
        Tv8StackFrameInfo info{};
        // Frames are numbered from the innermost outwards, so 0 is the function that was running.
        info._frame = i;
        info._line = frame->GetLineNumber();
        info._column = frame->GetColumn();
        info._source_line = record.Keep(std::move(texts.fLine));
        info._source_url = texts.fHasUrl ? record.Keep(std::move(texts.fUrl)) : nullptr;
        info._source = texts.fHasSource ? record.Keep(std::move(texts.fSource)) : nullptr;
        record.fFrames.push_back(info);
        record.fFunctionNames.push_back(std::move(texts.fFunction));
    }
}

// Captures at most five frames. With no script running the trace has no frames, which ReportText
// tests for.
v8::Local<v8::StackTrace> CurrentTrace(v8::Isolate* isolate) {
    return v8::StackTrace::CurrentStackTrace(isolate, 5, v8::StackTrace::kDetailed);
}

// Leaves _handled at zero, so that Deliver goes on to the context's handler unless the call's
// callback sets it.
void Start(TErrorRecord& record) {
    record.fData._kind = 2;
    std::memset(&record.fData._handled, 0, 26);
}

// Has to wait until the last frame is added: push_back may move the vector's storage, and a
// pointer taken earlier would dangle. A record without frames gets null and a size of 0.
void Finish(TErrorRecord& record) {
    record.fData._call_stack = record.fFrames.empty() ? nullptr : record.fFrames.data();
    record.fData._call_stack_size = static_cast<int32_t>(record.fFrames.size());
}

// Offers the record first to the call's callback and then, if that did not mark it handled, to the
// context's. The record and its texts die when the reporting function returns, so a callback must
// copy what it wants to keep.
void Deliver(TCallContext* call, v8::Local<v8::Context> context, TErrorRecord& record) {
    Finish(record);
    for (size_t i = 0; i < record.fFrames.size(); ++i)
        NameFrame(&record.fFrames[i], record.fFunctionNames[i]);
    // Removes the names on each way out, including the early return for a handled error. Left
    // behind, they would be found under addresses that later frames may reuse.
    struct TForget {
        TErrorRecord& fRecord;
        ~TForget() { ForgetFrames(fRecord.fFrames.data(), fRecord.fFrames.size()); }
    } forget{record};
    if (call) {
        // The call owns its own copy of the text, which outlives the record. Releasing the
        // previous one first means a call that reports several errors holds just the latest.
        std::free(call->_error);
        call->_error = v8_text::Copy(record.fData._error ? record.fData._error : u"",
                                     v8_text::Length(record.fData._error));
        if (call->_on_error) call->_on_error(&record.fData, call->_call_data);
    }
    // The callback above writes this field through the pointer it received; any nonzero value
    // keeps the context's handler from running.
    if (record.fData._handled) return;
    if (v8_context::v8_context_data* data = v8_context::ContextData(context))
        if (data->on_error) data->on_error(&record.fData, data->user_data);
}

// The fields a message gives: the text, the source line, the position and the script's name.
void FromMessage(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Message> message,
                 TErrorRecord& record, bool nameAsIs) {
    record.fData._error = record.Keep(Text(isolate, message->Get()));
    v8::Local<v8::String> sourceLine;
    // A message without a source line gives an empty string, not null.
    record.fData._source_line =
        record.Keep(message->GetSourceLine(context).ToLocal(&sourceLine) ? Text(isolate, sourceLine) : u"");
    // -1 stands for a position the engine could not give.
    record.fData._line = message->GetLineNumber(context).FromMaybe(-1);
    record.fData._column = message->GetStartColumn(context).FromMaybe(-1);
    v8::Local<v8::Value> name = message->GetScriptResourceName();
    const bool missing = name.IsEmpty() || name->IsUndefined();
    // With nameAsIs, a missing name is turned into text like any other, and an empty handle
    // becomes "undefined". Without it, both give an empty string. ReportMessage passes true and
    // ReportCaught passes false, so the same nameless script is reported differently by the two.
    record.fData._source_url = record.Keep(missing && !nameAsIs ? u"" : (name.IsEmpty() ? u"undefined" : Text(isolate, name)));
    v8::Local<v8::StackTrace> trace = message->GetStackTrace();
    // A message that carries no trace gets the stack of this moment, which may have no frames.
    AddFrames(isolate, record, trace.IsEmpty() ? CurrentTrace(isolate) : trace);
}

const char16_t kTerminated[] = u"Script execution was terminated";
const char16_t kNoWaitInLoopCallback[] = u"Cannot wait for a promise inside an event-loop callback";

// Its presence as a handler is what counts. It returns undefined, so the promise that Catch
// derives is fulfilled and does not become an unhandled rejection itself.
void Ignore(const v8::FunctionCallbackInfo<v8::Value>&) {}

// The bridge took over a rejection: the engine must not count it as unhandled.
void TakeRejection(v8::Local<v8::Context> context, v8::Local<v8::Promise> promise) {
    v8::Local<v8::Function> ignore;
    if (v8::Function::New(context, &Ignore).ToLocal(&ignore)) [[maybe_unused]] auto caught = promise->Catch(context, ignore);
}

void OnFulfilled(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // The External holds the bare pointer that HandleAsync stored, so the call context must stay
    // alive until the promise settles.
    auto* call = static_cast<TCallContext*>(info.Data().As<v8::External>()->Value());
    v8::Isolate* isolate = info.GetIsolate();
    const v8::Local<v8::Value> value = info[0];
    // The callback gets the address of a local handle, which is good just for the duration of the
    // callback.
    if (call->_on_success) call->_on_success(&value, call->_call_data);
    v8_pump::Pump(isolate, 10);
}

void OnRejected(const v8::FunctionCallbackInfo<v8::Value>& info) {
    auto* call = static_cast<TCallContext*>(info.Data().As<v8::External>()->Value());
    v8::Isolate* isolate = info.GetIsolate();
    v8::Local<v8::Value> reason = info.Length() > 0 ? info[0] : v8::Undefined(isolate).As<v8::Value>();
    // The reason can be any value, not just an error object; CreateMessage builds a message from
    // it either way. No TakeRejection is needed, since the Then that attached this function
    // already handles the promise.
    v8_errors::ReportMessage(call, isolate, isolate->GetCurrentContext(), v8::Exception::CreateMessage(isolate, reason));
}

// The value may be an empty handle, which is passed on unchanged; HandleAsync does so when there
// is no value.
void Success(TCallContext* call, v8::Local<v8::Value> value) {
    if (call->_on_success) call->_on_success(&value, call->_call_data);
}

// The scopes of a call through a call context: locker, isolate, handles and the call's context.
struct TCallScope {
    explicit TCallScope(TCallContext* call)
        : fIsolate(static_cast<v8::Isolate*>(call->_isolate)), fEngine(fIsolate),
          fContext(BoxValue<v8::Context>(fIsolate, call->_context)) {}
    // The order of these members matters, as they are initialized in the order declared: the
    // isolate feeds the engine scope, and that scope must be entered before a local handle to the
    // context can be made.
    v8::Isolate* fIsolate;
    TEngineScope fEngine;
    v8::Local<v8::Context> fContext;
};

// Returns 1 on success and 0 on failure. A missing call, isolate or context gives 0 without a
// report, since there is nothing to report through; later failures go through v8_errors.
int32_t Evaluate(TCallContext* call, const char16_t* name, const char16_t* source, V8Slot* result, bool module,
                 bool cached = false) {
    if (!call || !call->_isolate) return 0;
    TCallScope scope(call);
    v8::Isolate* isolate = scope.fIsolate;
    v8::Local<v8::Context> context = scope.fContext;
    if (context.IsEmpty()) return 0;
    v8::Context::Scope contextScope(context);
    v8_context::v8_context_data* data = v8_context::ContextData(context);
    v8::Local<v8::Function> evaluator;
    if (data) evaluator = (module ? data->module_evaluator : data->script_evaluator).Get(isolate);
    if (evaluator.IsEmpty()) {
        v8_errors::ReportText(call, isolate, context, u"The context has no script evaluator");
        return 0;
    }
    // Not verbose: Node.js's message listener treats every reported error as an uncaught exception
    // and ends the process; the bridge reports the caught exception itself.
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    // The evaluator takes the source first and then the name, the reverse of this function's own
    // parameters.
    v8::Local<v8::Value> arguments[] = {v8_text::New(isolate, source), v8_text::New(isolate, name),
                                        v8::Boolean::New(isolate, cached)};
    // An exception makes the call return nothing, which becomes an empty handle here; tryCatch
    // tells that case apart below.
    const v8::Local<v8::Value> value =
        evaluator->Call(context, v8::Null(isolate), std::size(arguments), arguments).FromMaybe(v8::Local<v8::Value>());
    if (tryCatch.HasCaught()) {
        v8_errors::ReportCaught(call, isolate, context, tryCatch);
        return 0;
    }
    // An asynchronous call delivers its value through the callbacks and does not touch the result
    // slot. The 1 means that the evaluation was started, not that its promise was fulfilled.
    if (call->_async) {
        v8_eval::HandleAsync(call, isolate, context, value);
        return 1;
    }
    return v8_eval::FinishCall(call, isolate, context, tryCatch, value, result, true);
}

// Writes no terminator: the callers clear all 260 units first, and at most 259 are copied. A name
// of 300 units is cut to its first 259 and the last unit stays zero.
void CopyName(const std::u16string& name, char16_t* buffer) {
    const size_t n = std::min<size_t>(name.size(), 259);
    std::memcpy(buffer, name.data(), n * sizeof(char16_t));
}

} // namespace

namespace v8_errors {

void ReportCaught(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, const v8::TryCatch& tryCatch) {
    TErrorRecord record;
    Start(record);
    v8::Local<v8::Message> message = tryCatch.Message();
    // The engine's script evaluator throws a compile error of the text again from its own code; the
    // error itself still knows where in the text it arose.
    if (!message.IsEmpty() && tryCatch.Exception()->IsNativeError() &&
        Text(isolate, message->GetScriptResourceName()).rfind(u"node:", 0) == 0)
        message = v8::Exception::CreateMessage(isolate, tryCatch.Exception());
    if (tryCatch.HasTerminated()) {
        // A termination carries neither a message nor an error object.
        record.fData._error = record.Keep(kTerminated);
        // Both texts are empty rather than null, and no frames are added, so the call stack is
        // null with size 0.
        record.fData._source_url = record.Keep(u"");
        record.fData._source_line = record.Keep(u"");
        record.fData._line = -1;
        record.fData._column = -1;
    } else if (!message.IsEmpty()) {
        FromMessage(isolate, context, message, record, false);
    } else {
        // Something was caught but there is no message: the record still goes out, with empty
        // texts, unknown positions and the current stack.
        record.fData._error = record.Keep(u"");
        record.fData._source_url = record.Keep(u"");
        record.fData._source_line = record.Keep(u"");
        record.fData._line = -1;
        record.fData._column = -1;
        AddFrames(isolate, record, CurrentTrace(isolate));
    }
    Deliver(call, context, record);
}

// Serves rejected promises, whose reason has been turned into a message and which no TryCatch
// holds.
void ReportMessage(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Message> message) {
    TErrorRecord record;
    Start(record);
    FromMessage(isolate, context, message, record, true);
    Deliver(call, context, record);
}

// Reports an error the bridge itself raises, so there is no message to take a position from; the
// innermost script frame supplies it. With no script running, the line and column stay -1 and the
// URL and source line stay null from the record's initialization.
void ReportText(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, const std::u16string& text) {
    TErrorRecord record;
    Start(record);
    record.fData._error = record.Keep(text);
    record.fData._line = -1;
    record.fData._column = -1;
    v8::Local<v8::StackTrace> trace = CurrentTrace(isolate);
    if (trace->GetFrameCount() > 0) {
        v8::Local<v8::StackFrame> inner = trace->GetFrame(isolate, 0);
        TFrameTexts texts = FrameTexts(isolate, inner);
        record.fData._source_url = texts.fHasUrl ? record.Keep(texts.fUrl) : nullptr;
        record.fData._source_line = texts.fHasSource ? record.Keep(texts.fSource) : nullptr;
        record.fData._line = inner->GetLineNumber();
        record.fData._column = inner->GetColumn();
        AddFrames(isolate, record, trace);
    }
    Deliver(call, context, record);
}

} // namespace v8_errors

namespace v8_eval {

// Turns the value of a finished call into the result slot, first waiting for a promise if asked
// to. Returns 0 after each failure it reports, and 1 otherwise.
int32_t FinishCall(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, v8::TryCatch& tryCatch,
                   v8::Local<v8::Value> value, V8Slot* result, bool awaitPromise) {
    // The type the caller put in the slot beforehand decides about waiting: with 305 a promise is
    // not awaited but handed to value_to_arg as it is. Without a slot the code is 0, and a promise
    // is awaited.
    const int32_t code = result ? result->_v8VType : 0;
    if (awaitPromise && !value.IsEmpty() && value->IsPromise() && code != 305) {
        v8::Local<v8::Promise> promise = value.As<v8::Promise>();
        // The wait takes the rejection over before it happens: the engine would otherwise count it
        // as unhandled while the wait pumps, and end the process.
        TakeRejection(context, promise);
        if (!v8_pump::WaitForPromise(isolate, promise, tryCatch)) {
            v8_errors::ReportText(call, isolate, context, kNoWaitInLoopCallback);
            return 0;
        }
        switch (promise->State()) {
        // From here on the fulfilled result takes the promise's place and is converted like a
        // plain value.
        case v8::Promise::kFulfilled: value = promise->Result(); break;
        case v8::Promise::kRejected:
            v8_errors::ReportMessage(call, isolate, context, v8::Exception::CreateMessage(isolate, promise->Result()));
            return 0;
        // The promise is still pending although the wait has ended: the slot is left as it was.
        default: return 1;
        }
    }
    // Null means the conversion succeeded; otherwise the returned text says what did not fit, and
    // it must be freed here. ReportText copies it into its record, so it can go once the report
    // returns.
    if (char16_t* mismatch = v8_values::value_to_arg(isolate, context, value, result)) {
        v8_errors::ReportText(call, isolate, context, mismatch);
        std::free(mismatch);
        return 0;
    }
    return 1;
}

void ReportRejection(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context,
                     v8::Local<v8::Promise> promise) {
    // The promise is rejected already, but attaching a handler still marks it as handled.
    TakeRejection(context, promise);
    v8_errors::ReportMessage(call, isolate, context,
                             v8::Exception::CreateMessage(isolate, promise->Result()));
}

// A promise that has settled is delivered at once; a pending one gets handlers that deliver later.
// A value that is no promise is a success straight away and skips the pump at the end.
void HandleAsync(TCallContext* call, v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
    if (value.IsEmpty() || !value->IsPromise()) return Success(call, value);
    v8::Local<v8::Promise> promise = value.As<v8::Promise>();
    switch (promise->State()) {
    case v8::Promise::kFulfilled: Success(call, promise->Result()); break;
    case v8::Promise::kRejected: ReportRejection(call, isolate, context, promise); break;
    default: {
        // Hands the bare call pointer to both handlers; nothing here keeps the call context alive.
        v8::Local<v8::External> data = v8::External::New(isolate, call);
        v8::Local<v8::Function> fulfilled, rejected;
        // Then is reached once both functions exist, so a promise never gets one handler without
        // the other.
        if (v8::Function::New(context, &OnFulfilled, data).ToLocal(&fulfilled) &&
            v8::Function::New(context, &OnRejected, data).ToLocal(&rejected))
            [[maybe_unused]] auto attached = promise->Then(context, fulfilled, rejected);
        break;
    }
    }
    v8_pump::Pump(isolate, 10);
}

} // namespace v8_eval

extern "C" {

int32_t v8_eval_script(TCallContext* call, const char16_t* name, const char16_t* source, V8Slot* result) {
    return Evaluate(call, name, source, result, false);
}

int32_t v8_eval_module(TCallContext* call, const char16_t* name, const char16_t* source, V8Slot* result) {
    return Evaluate(call, name, source, result, true);
}

// Differs from v8_eval_script in the third argument the script evaluator receives, which is true
// here.
int32_t v8_eval_script_cached(TCallContext* call, const char16_t* name, const char16_t* source, V8Slot* result) {
    return Evaluate(call, name, source, result, false, true);
}

// Checks that a text compiles without running it; the script is dropped afterwards. It uses the
// engine's compiler directly, so it works in a context that has no evaluator.
int32_t v8_compile(TCallContext* call, const char16_t* name, const char16_t* source) {
    if (!call || !call->_isolate) return 0;
    TCallScope scope(call);
    v8::Isolate* isolate = scope.fIsolate;
    if (scope.fContext.IsEmpty()) return 0;
    v8::Context::Scope contextScope(scope.fContext);
    v8::TryCatch tryCatch(isolate);
    tryCatch.SetCaptureMessage(true);
    // The origin puts the given name into the message of a syntax error, from which the record
    // takes its source URL.
    v8::ScriptOrigin origin(isolate, v8_text::New(isolate, name));
    v8::ScriptCompiler::Source text(v8_text::New(isolate, source), origin);
    v8::Local<v8::Script> script;
    if (!v8::ScriptCompiler::Compile(scope.fContext, &text).ToLocal(&script)) {
        v8_errors::ReportCaught(call, isolate, scope.fContext, tryCatch);
        return 0;
    }
    return 1;
}

void v8_error_clear(char16_t* text) { std::free(text); }

// For a record whose texts and frame array were each allocated on the heap. The record passed to
// an error callback is not one: its pointers lead into a TErrorRecord and must not be freed.
// Resetting the pointers makes a second call harmless.
void v8_error_data_clear(ErrorData* error) {
    if (!error) return;
    std::free(error->_error);
    std::free(error->_source_url);
    std::free(error->_source_line);
    std::free(error->_call_stack);
    error->_error = error->_source_url = error->_source_line = nullptr;
    error->_call_stack = nullptr;
    error->_line = error->_column = -1;
    error->_call_stack_size = 0;
}

// Fills the caller's array, which needs room for max_frames entries, and returns how many were
// filled. The texts are copies that belong to the caller until v8_stack_info_clear.
int32_t v8_stack_info_get(V8Isolate handle, int32_t max_frames, Tv8StackFrameInfo* frames) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!isolate || max_frames <= 0 || !frames) return 0;
    TEngineScope scope(isolate);
    v8::Local<v8::StackTrace> trace = v8::StackTrace::CurrentStackTrace(isolate, max_frames, v8::StackTrace::kDetailed);
    const int count = std::min(trace->GetFrameCount(), static_cast<int>(max_frames));
    for (int i = 0; i < count; ++i) {
        v8::Local<v8::StackFrame> frame = trace->GetFrame(isolate, static_cast<uint32_t>(i));
        const TFrameTexts texts = FrameTexts(isolate, frame);
        Tv8StackFrameInfo& info = frames[i];
        info._frame = i;
        info._line = frame->GetLineNumber();
        info._column = frame->GetColumn();
        info._source_line = v8_text::Copy(texts.fLine);
        info._source_url = texts.fHasUrl ? v8_text::Copy(texts.fUrl) : nullptr;
        info._source = texts.fHasSource ? v8_text::Copy(texts.fSource) : nullptr;
        // The key is the element's address in the caller's array, so the frames must be asked for
        // and cleared at that same place.
        NameFrame(&info, texts.fFunction);
    }
    return count;
}

void v8_stack_info_clear(int32_t count, Tv8StackFrameInfo* frames) {
    if (!frames) return;
    // A negative count must not reach the cast: -1 would become the largest size_t and the loop
    // would run far past the array.
    if (count > 0) ForgetFrames(frames, size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        // The pointers are not reset, so the same frames must not be cleared twice without being
        // filled again in between.
        std::free(frames[i]._source_line);
        std::free(frames[i]._source_url);
        std::free(frames[i]._source);
    }
}

// Gives null for a nameless function as well as for an unknown frame. The text stays valid after
// the lock is released, since the map does not move its entries when it grows, but it ends when
// the frame is cleared or filled again.
const char16_t* v8_stack_info_function_name(const Tv8StackFrameInfo* frame) {
    if (!frame) return nullptr;
    const std::lock_guard lock(gFunctionNamesLock);
    const auto found = gFunctionNames.find(frame);
    return found == gFunctionNames.end() ? nullptr : found->second.c_str();
}

// Opens no scopes of its own, so the caller must already be inside the isolate with a handle
// scope, as a callback from script is. The exception takes effect when control returns to the
// script.
void v8_throw_exception(V8Isolate handle, int32_t kind, const char16_t* text) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!isolate) return;
    v8::Local<v8::String> message = v8_text::New(isolate, text);
    v8::Local<v8::Value> error;
    switch (kind) {
    case 1: error = v8::Exception::RangeError(message); break;
    case 2: error = v8::Exception::ReferenceError(message); break;
    case 3: error = v8::Exception::SyntaxError(message); break;
    case 4: error = v8::Exception::TypeError(message); break;
    // Any other kind, 0 included, gives a plain Error.
    default: error = v8::Exception::Error(message); break;
    }
    isolate->ThrowException(error);
}

void v8_function_script_name_or_source_url(V8Isolate handle, V8Context, char16_t* buffer) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!buffer) return;
    // Done before the isolate is checked, so each early return leaves an empty string, and it
    // provides the terminator CopyName relies on.
    std::memset(buffer, 0, 260 * sizeof(char16_t));
    if (!isolate) return;
    TEngineScope scope(isolate);
    v8::Local<v8::String> name = v8::StackTrace::CurrentScriptNameOrSourceURL(isolate);
    if (!name.IsEmpty()) CopyName(v8_text::Value(isolate, name), buffer);
}

void v8_function_script_name_or_source_path(V8Isolate handle, V8Context box, char16_t* buffer) {
    auto* isolate = static_cast<v8::Isolate*>(handle);
    if (!buffer) return;
    std::memset(buffer, 0, 260 * sizeof(char16_t));
    if (!isolate) return;
    TEngineScope scope(isolate);
    v8::Local<v8::Context> context = BoxValue<v8::Context>(isolate, box);
    // A box without a context falls back to the one that is running; if there is none either, the
    // buffer stays empty.
    if (context.IsEmpty()) context = isolate->GetCurrentContext();
    if (context.IsEmpty()) return;
    v8::Context::Scope contextScope(context);
    v8::Local<v8::String> local = v8::StackTrace::CurrentScriptNameOrSourceURL(isolate);
    if (local.IsEmpty()) return;
    const std::u16string name = v8_text::Value(isolate, local);
    if (name.empty()) return;
    if (name.find(u':') == std::u16string::npos || name.rfind(u"file:", 0) != 0) return CopyName(name, buffer);
    v8_context::v8_context_data* data = v8_context::ContextData(context);
    // Without a converter a file URL gives an empty buffer, not the unconverted URL.
    if (!data || data->path_converter.IsEmpty()) return;
    // A name the converter refuses leaves the buffer empty; the running script does not see it.
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Value> argument = local;
    v8::Local<v8::Value> path;
    // The result counts only if it is a string; anything else leaves the buffer empty, as a thrown
    // exception does.
    if (data->path_converter.Get(isolate)->Call(context, context->Global(), 1, &argument).ToLocal(&path) && path->IsString())
        CopyName(v8_text::Value(isolate, path), buffer);
}

} // extern "C"
