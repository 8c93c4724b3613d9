// Host work that scripts start asynchronously: it runs on Qt's global thread pool and its promise
// is settled on the main thread (the script thread) through TMainThread::Queue.
#include "Client/v8/v8.Async.h"

#include "Common/Common.MainThread.h"

#include <QThreadPool>

void TAsync::Run(Tv8Context* context, TProc work, TResolve resolve, TReject reject) {
    TRef<Tv8LiveFlag> live = context->LiveFlag();
    QThreadPool::globalInstance()->start([context, live, work = std::move(work), resolve = std::move(resolve),
                                          reject = std::move(reject)]() {
        QString failure;
        bool failed = false;
        try {
            work();
        } catch (const Exception& e) {
            failed = true;
            failure = e.Message();
        } catch (...) {
            failed = true;
            failure = QStringLiteral("Unknown error in asynchronous host work");
        }
        if (!failed) {
            TMainThread::Queue([live, resolve]() {
                if (live->fLive && resolve) resolve();
            });
            return;
        }
        TMainThread::Queue([context, live, reject, failure]() {
            if (!live->fLive) return;
            if (reject) reject(failure);
            context->Error(2, failure);
        });
    });
}
