// Opening links and starting programs outside the program: the desktop's URL handler and a detached
// process, or, in tests, functions that record what would have been opened or started.
#include "desktop/ui/framework/UI.Launcher.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace UILauncher {

namespace {

THandler& Handler() {
    static THandler handler;
    return handler;
}

TProgramHandler& ProgramHandler() {
    static TProgramHandler handler;
    return handler;
}

} // namespace

bool IsOpenableUrl(const QUrl& AUrl) {
    if (!AUrl.isValid()) return false;
    const QString scheme = AUrl.scheme().toLower();
    if (scheme == QLatin1String("mailto")) return !AUrl.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !AUrl.host().isEmpty();
}

bool OpenUrl(const QString& AText) {
    const QUrl url(AText.trimmed(), QUrl::StrictMode);
    if (!IsOpenableUrl(url)) return false;
    if (const THandler& handler = Handler()) return handler(url);
    return QDesktopServices::openUrl(url);
}

THandler SetHandler(THandler AHandler) {
    THandler previous = std::move(Handler());
    Handler() = std::move(AHandler);
    return previous;
}

bool StartProgram(const QString& AProgram, const QStringList& AArguments, const QByteArray& ASecret) {
    if (AProgram.isEmpty()) return false;
    if (const TProgramHandler& handler = ProgramHandler()) return handler(AProgram, AArguments, ASecret);
    // A program that is not there is told to the caller, which may do without it: past the fork
    // its exec failure is not seen.
    const QString found = AProgram.contains(u'/') ? (QFileInfo(AProgram).isExecutable() ? AProgram : QString())
                                                  : QStandardPaths::findExecutable(AProgram);
    if (found.isEmpty()) return false;
    QList<QByteArray> arguments{QFile::encodeName(AProgram)};
    for (const QString& argument : AArguments)
        arguments << QFile::encodeName(argument);
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The secret in a memory file that the new process reads from its descriptor 3.
    int secretFd = -1;
    if (!ASecret.isEmpty()) {
        secretFd = memfd_create("secret", MFD_CLOEXEC);
        if (secretFd < 0) return false;
        if (write(secretFd, ASecret.constData(), size_t(ASecret.size())) != ASecret.size() ||
            lseek(secretFd, 0, SEEK_SET) != 0) {
            close(secretFd);
            return false;
        }
    }
    // Started twice removed, in a session of its own: it outlives this process, which reaps only
    // the intermediate child at once.
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            if (secretFd >= 0) {
                // dup2 onto itself keeps the close-on-exec flag, which then must go by hand.
                if (secretFd == SSecretDescriptor ? fcntl(secretFd, F_SETFD, 0) < 0
                                                  : dup2(secretFd, SSecretDescriptor) < 0)
                    _exit(127);
                syscall(SYS_close_range, SSecretDescriptor + 1, ~0u, 0);
            } else {
                syscall(SYS_close_range, STDERR_FILENO + 1, ~0u, 0);
            }
            execvp(argv[0], argv.data());
            _exit(127);
        }
        _exit(0);
    }
    if (secretFd >= 0) close(secretFd);
    if (child < 0) return false;
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

TProgramHandler SetProgramHandler(TProgramHandler AHandler) {
    TProgramHandler previous = std::move(ProgramHandler());
    ProgramHandler() = std::move(AHandler);
    return previous;
}

} // namespace UILauncher
