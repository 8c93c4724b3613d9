// The server's systemd service as the host installs it and the control panel starts and stops it:
// the service names of an instance, the service states, and systemctl run with argument lists.
#include "server/object/Server.ServiceManager.h"

#include "Common/Common.SysUtils.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The process's own environment, which RunSystemctl hands on to the child.
extern char** environ;

QString ServerServiceDisplayName(const QString& AInstance) {
    return AInstance.isEmpty() ? yrServerDisplayNameDefault : Format(yrServerDisplayNameCustom, AInstance);
}

// The instance "Test-1" has the display name "Quorvane Server (Test-1)" and so gives
// "Quorvane_Server_Test_1".
QString ServerServiceName(const QString& AInstance) {
    if (AInstance.isEmpty()) return yrServerNameDefault;
    QString name = ServerServiceDisplayName(AInstance);
    for (const QChar c : QStringLiteral(" \"*-/:<>?|"))
        name.replace(c, u'_');
    name.remove(u'(').remove(u')');
    return name;
}

namespace {

// Reads both pipes to their ends together, so that the child never waits on a full one.
void Drain(int AErrors, int AOutput, QByteArray& AErrorText, QByteArray* AOutputText) {
    // Without an output pipe AOutput is -1: poll is given the first entry alone, and the loop
    // below skips the second, so its null target is never used.
    pollfd fds[2] = {{AErrors, POLLIN, 0}, {AOutput, POLLIN, 0}};
    QByteArray* targets[2] = {&AErrorText, AOutputText};
    // Counts the pipes that have not ended yet; the loop runs until it is 0.
    int open = AOutput >= 0 ? 2 : 1;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, AOutput >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Tests for any event, not just POLLIN: a closed writing end may report only a
            // hang-up, and the read that then returns 0 is what finds the end.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) {
                targets[i]->append(buffer, qsizetype(n));
                continue;
            }
            // Its end: poll skips a negative descriptor from now on.
            fds[i].fd = -1;
            // A read error other than an interruption counts as the end as well, so a broken pipe
            // cannot keep the loop running.
            --open;
        }
    }
}

QStringList MachineArguments(const QString& AMachine, QStringList AArguments) {
    // The option goes before the verb, as in "--host=box start name.service"; the list is a copy,
    // so the caller's stays as it was.
    if (!AMachine.isEmpty()) AArguments.prepend(QStringLiteral("--host=") + AMachine);
    return AArguments;
}

} // namespace

bool RunSystemctl(const QStringList& AArguments, QString& AError, QByteArray* AOutput) {
    std::vector<std::string> store{"systemctl"};
    for (const QString& argument : AArguments)
        store.push_back(argument.toStdString());
    // The pointers are taken only after the store is complete, since a growing vector may move its
    // strings and leave earlier pointers dangling.
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (std::string& s : store)
        argv.push_back(s.data());
    // The spawn call finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    int errors[2];
    // Close-on-exec keeps the pipe ends out of other programs started meanwhile, which would
    // otherwise hold a writing end open and delay the end that Drain waits for. The copies made by
    // dup2 for the child do not carry the flag.
    if (pipe2(errors, O_CLOEXEC) != 0) {
        AError = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    // The -1 tells Drain that no output is wanted.
    int output[2] = {-1, -1};
    if (AOutput && pipe2(output, O_CLOEXEC) != 0) {
        AError = QString::fromLocal8Bit(strerror(errno));
        close(errors[0]);
        close(errors[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    if (AOutput) posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    pid_t pid = 0;
    // The result is itself the error number, 0 for success; errno is not used for it, hence
    // strerror(spawned) below.
    const int spawned = posix_spawnp(&pid, "systemctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its writing ends before it reads: while one is open here, the
    // pipes never end and Drain would not return.
    close(errors[1]);
    if (AOutput) close(output[1]);
    QByteArray text;
    QByteArray out;
    // Reading comes before waitpid: a child blocked on a full pipe would never exit, and the wait
    // would not end.
    if (spawned == 0) Drain(errors[0], output[0], text, AOutput ? &out : nullptr);
    close(errors[0]);
    if (AOutput) close(output[0]);
    if (spawned != 0) {
        AError = QStringLiteral("systemctl cannot be started: ") + QString::fromLocal8Bit(strerror(spawned));
        return false;
    }
    int status = 0;
    // Collects the child so that it does not remain a zombie; a wait broken by a signal is
    // resumed.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Handed over whatever the exit code, so a caller may get output along with false; if
    // systemctl did not start, AOutput is left untouched.
    if (AOutput) *AOutput = std::move(out);
    // A child ended by a signal has no exit code and counts as a failure. On success AError keeps
    // its former value, and anything written to standard error is dropped.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    AError = QString::fromLocal8Bit(text).trimmed();
    if (AError.isEmpty()) AError = QStringLiteral("systemctl %1 failed").arg(AArguments.join(u' '));
    return false;
}

// ---------------------------------------------------------------------------------------------

TServiceState TSystemctlServiceManager::ServiceState(const QString& AMachine, const QString& AServiceName) {
    QString error;
    QByteArray output;
    // "show" answers for a unit that does not exist too, with "LoadState=not-found".
    if (!RunSystemctl(MachineArguments(AMachine, {QStringLiteral("show"),
                                                  QStringLiteral("--property=LoadState,ActiveState"),
                                                  AServiceName + QStringLiteral(".service")}),
                      error, &output))
        return TServiceState::Unknown;
    // Each line is recognised by its key, so the order of the two properties does not matter:
    // "LoadState=loaded" gives "loaded", the 10 and 12 below being the lengths of the keys with
    // their "=".
    QByteArray load, active;
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith("LoadState=")) load = line.mid(10).trimmed();
        if (line.startsWith("ActiveState=")) active = line.mid(12).trimmed();
    }
    // Tested before the active state, because a unit that does not exist is also reported as
    // inactive and would otherwise pass for Stopped.
    if (load.isEmpty() || load == "not-found") return TServiceState::Unknown;
    if (active == "active" || active == "reloading") return TServiceState::Running;
    if (active == "activating") return TServiceState::StartPending;
    if (active == "deactivating") return TServiceState::StopPending;
    // Both "inactive" and "failed" end here, so a service that crashed reads as Stopped.
    return TServiceState::Stopped;
}

// Without "--no-block" systemctl waits for the start job to finish, so the call can block for as
// long as the service takes to start. The error text is dropped; the caller learns only success or
// failure.
bool TSystemctlServiceManager::StartService(const QString& AMachine, const QString& AServiceName) {
    QString error;
    return RunSystemctl(
        MachineArguments(AMachine, {QStringLiteral("start"), AServiceName + QStringLiteral(".service")}),
        error);
}

// Waits for the stop job in the same way, so the caller is held up while the service shuts down.
bool TSystemctlServiceManager::StopService(const QString& AMachine, const QString& AServiceName) {
    QString error;
    return RunSystemctl(
        MachineArguments(AMachine, {QStringLiteral("stop"), AServiceName + QStringLiteral(".service")}),
        error);
}
