// Host work that scripts start asynchronously: it runs on Qt's global thread pool and its promise
// is settled on the main thread (the script thread) through TMainThread::Queue. A settlement that
// arrives after its context was released does nothing.
#pragma once

#include "v8.h"

// A host failure meant as a script exception of the given kind (ThrowException's numbering).
class Tv8Exception : public Exception {
public:
    Tv8Exception(int32_t type, const QString& message) : Exception(message), _type(type) {}
    template <class... A>
    static Tv8Exception CreateFmt(int32_t type, const QString& format, const A&... args) {
        return Tv8Exception(type, Format(format, args...));
    }
    int32_t _type;
};

struct TAsync {
    using TProc = std::function<void()>;
    using TResolve = std::function<void()>;
    using TReject = std::function<void(const QString&)>;
    // Starts the work on the pool and returns at once. A failure rejects with its message and is
    // reported to the context's error callback.
    static void Run(Tv8Context* context, TProc work, TResolve resolve, TReject reject);
};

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
        if (_error) throw Exception(QString::fromUtf16(_error));
    }
    void ClearError() noexcept {
        char16_t* text = _error; // packed field: read by value
        _error = nullptr;
        if (text) v8_error_clear(text);
    }
};
