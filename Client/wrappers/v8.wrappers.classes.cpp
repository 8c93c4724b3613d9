// What the script wrappers share: the session a static callback works with, and the refusal of a
// wrong call.
#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/v8/v8.Objects.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.MainThread.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QThreadPool>
#include <QFileInfo>

#include <deque>
#include <mutex>

namespace Wrappers {

TSession& ContextSession(Tv8Context* context) {
    auto* session = context ? dynamic_cast<TSession*>(context->Session()) : nullptr;
    if (!session) throw Tv8Exception(3, QStringLiteral("The script context has no client session."));
    return *session;
}

void Refuse(const QString& text) {
    throw Tv8Exception(3, text);
}

} // namespace Wrappers

// ----- paths given by scripts (native libraries, files) -----
namespace Wrappers {

QString ScriptRelativePath(Tv8Context* context, const QString& path) {
    // Code evaluated under a plain name (not a file's path) has no folder to start from.
    const QString script = context ? SmartUrlToFilePath(context->CurrentScriptPath()) : QString();
    if (!QDir::isAbsolutePath(script))
        throw Tv8Exception(3, QStringLiteral("Cannot evaluate the relative path at this location!\r\n") +
                                  Format(QStringLiteral("Please use `import.meta.dirname + \"%s\"` to construct full path."),
                                         path));
    return TPathHelper::SmartCombine(QFileInfo(script).path(), path);
}

namespace {

// The bytes of BytesVariant until a script's array takes them over.
class TScriptBytes : public TInterfacedObject {
public:
    explicit TScriptBytes(QByteArray bytes) : fBytes(std::move(bytes)) {}
    QByteArray fBytes;
};

// The engine's end of the memory it took over: may run on any of the engine's threads.
void FreeBytes(void*, size_t, void* held) {
    delete static_cast<QByteArray*>(held);
}

} // namespace

TVariant BytesVariant(QByteArray bytes) {
    return TVariant(TRef<TScriptBytes>(new TScriptBytes(std::move(bytes))));
}

TVariant ScriptBytes(Tv8Context* context, const TVariant& value) {
    if (!context) return value;
    if (auto* own =
            value.VType() == varUnknown ? dynamic_cast<TScriptBytes*>(value.RawInterface()) : nullptr) {
        // An empty array's buffer holds no memory and the engine never calls back for it: it gets
        // nothing to free.
        auto* held = own->fBytes.isEmpty() ? nullptr : new QByteArray(std::move(own->fBytes));
        const auto size = held ? size_t(held->size()) : 0;
        // data() makes a shared array the engine's own.
        void* data = held ? held->data() : nullptr;
        const TRef<Tv8JsObject> array(new Tv8JsObject(
            context, v8_uint8array_adopt(context->Isolate(), context->Handle(), data, size, &FreeBytes, held),
            302));
        return array->AsVariant();
    }
    if (!value.IsArray() || value.ArrayElementType() != varByte) return value;
    const TRef<Tv8Function> view =
        context->Eval<TRef<Tv8Function>>(QStringLiteral("__bytes.js"), QStringLiteral("(b) => new Uint8Array(b)"));
    // Held as the script object it is: a Variant of it would turn back into host bytes.
    const TRef<Tv8JsObject> array = view->CallAsFunction<TRef<Tv8JsObject>>(nullptr, {}, {}, value);
    return array ? array->AsVariant() : value;
}

namespace {

QString ShownElement(const TVariant& element) {
    if (element.IsArray()) return QStringLiteral("an array");
    const TVarType tag = element.VType();
    if (tag == varEmpty) return QStringLiteral("undefined");
    if (tag == varNull) return QStringLiteral("null");
    if (VarTypeIsStr(tag)) return u'"' + element.AsString() + u'"';
    if (element.IsInterface() || tag == varObject || VarTypeIsScript(tag)) return QStringLiteral("an object");
    return V2Str(element);
}

[[noreturn]] void RefuseElement(const QString& function, int32_t index, const TVariant& element) {
    throw Tv8Exception::CreateFmt(
        3, QStringLiteral("%s: element %d of the byte array is %s, not an integer from 0 to 255."), function,
        index, ShownElement(element));
}

} // namespace

TVariant ArgumentValue(const Tv8BytesArg& argument, const QString& function) {
    if (argument.RefusedIndex >= 0) RefuseElement(function, argument.RefusedIndex, argument.Refused);
    return argument.Value;
}

TVariant ScriptBytesArgument(const TVariant& value, const QString& function) {
    if (!value.IsArray()) return {};
    const TVarType element = value.ArrayElementType();
    if (element != varVariant) return VarTypeIsInteger(element) ? value : TVariant();
    const int32_t low = value.ArrayLowBound();
    const int32_t count = value.ArrayCount();
    TVariant bytes = TVariant::CreateArray(varByte, 0, count - 1);
    auto* out = count ? static_cast<uint8_t*>(bytes.ArrayDataForWrite()) : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const TVariant item = value.GetElement(low + i);
        const int byte = v8ByteOf(item);
        if (byte < 0) RefuseElement(function, i, item);
        out[i] = uint8_t(byte);
    }
    return bytes;
}

QByteArray BytesView(const TVariant& array) {
    const void* data = array.IsArray() ? array.ArrayData() : nullptr;
    const int64_t size = data ? GetVarTypeSize(array) : 0;
    if (size <= 0) return {};
    return QByteArray::fromRawData(static_cast<const char*>(data), qsizetype(size));
}

namespace {

// What the pending work shares with its settlement: the raw resolver, handed back to the bridge
// when it settles, and the result, which holds no script values.
class TPromiseState : public TInterfacedObject {
public:
    V8Box fResolver = nullptr;
    TVariant fResult;
};

void Settle(Tv8Context* context, TPromiseState* state, const QString* failure) {
    V8Box resolver = std::exchange(state->fResolver, nullptr);
    if (!resolver) return;
    if (failure) {
        v8_promise_reject(context->Isolate(), context->Handle(), resolver,
                          reinterpret_cast<const char16_t*>(failure->utf16()), 1);
        return;
    }
    TArg<TVariant> result;
    // A byte array settles as the Uint8Array the synchronous members give.
    state->fResult = ScriptBytes(context, state->fResult);
    result.set(context, state->fResult);
    v8_promise_resolve(context->Isolate(), context->Handle(), resolver, result.Slot(), 1);
    state->fResult = TVariant();
}

} // namespace

TVariant AsyncPromise(Tv8Context* context, std::function<TVariant()> work, bool pooled) {
    const TRef<TPromiseState> state(new TPromiseState);
    state->fResolver = v8_promise_resolver_new(context->Isolate(), context->Handle());
    const TRef<Tv8Promise> promise(
        new Tv8Promise(context, v8_promise_resolver_get(context->Isolate(), context->Handle(), state->fResolver), 305));
    if (!pooled) {
        try {
            state->fResult = work();
        } catch (const Exception& e) {
            const QString& failure = e.Message();
            Settle(context, state.get(), &failure);
            return promise->AsVariant();
        }
        Settle(context, state.get(), nullptr);
        return promise->AsVariant();
    }
    TAsync::Run(
        context, [state, work = std::move(work)] { state->fResult = work(); },
        [context, state] { Settle(context, state.get(), nullptr); },
        [context, state](const QString& failure) { Settle(context, state.get(), &failure); });
    return promise->AsVariant();
}

} // namespace Wrappers

// ----- asynchronous work of one host object, in call order (files, ZIP archives) -----
namespace Wrappers {

struct TSerialWork::TState {
    std::mutex Lock;
    std::deque<std::function<void()>> Jobs;
    bool Running = false;
};

TSerialWork::TSerialWork() : fState(std::make_shared<TState>()) {}

void TSerialWork::Post(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> guard(fState->Lock);
        fState->Jobs.push_back(std::move(job));
        if (fState->Running) return;
        fState->Running = true;
    }
    QThreadPool::globalInstance()->start([state = fState] {
        for (;;) {
            std::function<void()> next;
            {
                const std::lock_guard<std::mutex> guard(state->Lock);
                if (state->Jobs.empty()) {
                    state->Running = false;
                    return;
                }
                next = std::move(state->Jobs.front());
                state->Jobs.pop_front();
            }
            next();
        }
    });
}

TVariant AsyncPromise(Tv8Context* context, std::function<TVariant()> work, TSerialWork& serial,
                      TRef<Tv8Object> keep) {
    const TRef<TPromiseState> state(new TPromiseState);
    state->fResolver = v8_promise_resolver_new(context->Isolate(), context->Handle());
    const TRef<Tv8Promise> promise(
        new Tv8Promise(context, v8_promise_resolver_get(context->Isolate(), context->Handle(), state->fResolver), 305));
    TRef<Tv8LiveFlag> live = context->LiveFlag();
    serial.Post([context, live, state, work = std::move(work), keep = std::move(keep)]() mutable {
        QString failure;
        bool failed = false;
        try {
            state->fResult = work();
        } catch (const Exception& e) {
            failed = true;
            failure = e.Message();
        } catch (...) {
            failed = true;
            failure = QStringLiteral("Unknown error in asynchronous host work");
        }
        // What the work holds goes here; the object itself ends on the main thread.
        work = nullptr;
        TMainThread::Queue([context, live, state, failed, failure, keep = std::move(keep)] {
            if (!live->fLive) return;
            Settle(context, state.get(), failed ? &failure : nullptr);
            if (failed) context->Error(2, failure);
        });
    });
    return promise->AsVariant();
}

} // namespace Wrappers
