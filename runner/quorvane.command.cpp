// The console script runner: logs in, runs the entry app with the program's switches on the
// session's script engine, writes the run's result or error and, started with "-apprunner",
// serves the server's run commands over the channel until "quit".
#include "runner/Command.Run.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "jsbridge/v8dll.Landlock.h"
#include "jsbridge/v8dll.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first.
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

// With folders named by "-allow-fs-read"/"-allow-fs-write", the whole process may reach only
// those (and its libraries, its log and the shared memory of its channel) from here on: every thread made later is bound, not only
// the script engine's. The engine adds its own, narrower restriction on its thread. False when the
// restriction cannot be applied; the run must not go on unrestricted.
bool RestrictFileAccess(int argc, char* argv[]) {
    std::vector<std::string> read, write;
    std::string error;
    if (!v8_landlock::FolderSwitches(argc - 1, argv + 1, read, write, error)) return true; // the engine says why
    if (read.empty() && write.empty()) return true;
    const std::vector<const void*> code = {reinterpret_cast<const void*>(&v8_init),
                                           reinterpret_cast<const void*>(&RestrictFileAccess)};
    if (v8_landlock::RestrictProcess(read, write, {Environment().fLogDir.toStdString(), "/dev/shm"}, code, error)) return true;
    const QString text = QStringLiteral("The runner cannot start with restricted file access: %1")
                             .arg(QString::fromStdString(error));
    Log(QString())->LogError(text);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    TMainThread::SetMainThread();
    // The log's level and form from the configuration beside the log, made with the defaults
    // when there is none.
    InitLog();
    if (!RestrictFileAccess(argc, argv)) return 1;
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return RunCommand(arguments);
}
