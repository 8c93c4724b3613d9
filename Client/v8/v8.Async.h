// Host work that scripts start asynchronously: it runs on Qt's global thread pool and its promise
// is settled on the main thread (the script thread) through TMainThread::Queue. A settlement that
// arrives after its context was released does nothing.
#pragma once

#include "Client/v8/v8.h"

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
