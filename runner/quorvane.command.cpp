// The console script runner: logs in, runs the entry app with the program's switches on the
// session's script engine, writes the run's result or error and, started with "-apprunner",
// serves the server's run commands over the channel until "quit".
#include "runner/Command.Run.h"

#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"

#include <QCoreApplication>

#include <memory>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first.
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    TMainThread::SetMainThread();
    // The log's level and form from the configuration beside the log, made with the defaults
    // when there is none.
    InitLog();
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunCommand(arguments);
}
