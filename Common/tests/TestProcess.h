// Runs a command-line tool for a test (openssl, python3, xmllint, zip, the server scripts) and
// collects what it prints.
//
// Tests start tools with fork and execve rather than QProcess: QProcess starts its children with
// a clone that shares the parent's memory until exec, which ThreadSanitizer cannot follow, and it
// then loses track of every lock the test process holds. fork is what the sanitizers understand.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

struct TToolOptions {
    QString WorkingDirectory;
    QByteArray Input;
    // Added to (or replacing in) the test's own environment.
    std::vector<std::pair<QString, QString>> Environment;
    // Standard error into Output.
    bool MergeErrors = false;
    int TimeoutMs = 60000;
};

struct TToolResult {
    bool Started = false;
    bool TimedOut = false;
    // The exit code; -1 when the tool did not end normally.
    int ExitCode = -1;
    // The signal that ended the tool; 0 when it exited.
    int Signal = 0;
    QByteArray Output;
    QByteArray Errors;
    bool Succeeded() const { return Started && !TimedOut && ExitCode == 0; }
};

// HOME and the XDG folders of a program run in a test home: HOME is <home>/home, XDG_CONFIG_HOME
// <home>/config, XDG_DATA_HOME <home>/data, XDG_CACHE_HOME <home>/cache, XDG_STATE_HOME <home>/state.
inline std::vector<std::pair<QString, QString>> HomeEnvironment(const QString& AHome) {
    std::vector<std::pair<QString, QString>> environment;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString folder = AHome + u'/' +
                               QString::fromLatin1(name)
                                   .remove(QStringLiteral("XDG_"))
                                   .remove(QStringLiteral("_HOME"))
                                   .toLower();
        environment.emplace_back(QLatin1String(name), folder);
    }
    return environment;
}

// A program's argument and environment vectors, made before a fork (after it a child may only make
// async-signal-safe calls): the environment is this process's with the given entries set.
struct TExecImage {
    std::vector<std::string> ArgStore, EnvStore;
    std::vector<char*> Argv, Envp;
    TExecImage(const QString& AProgram, const QStringList& AArguments, const QProcessEnvironment& AEnvironment) {
        ArgStore.push_back(AProgram.toStdString());
        for (const QString& argument : AArguments)
            ArgStore.push_back(argument.toStdString());
        for (const QString& entry : AEnvironment.toStringList())
            EnvStore.push_back(entry.toStdString());
        for (std::string& a : ArgStore)
            Argv.push_back(a.data());
        Argv.push_back(nullptr);
        for (std::string& e : EnvStore)
            Envp.push_back(e.data());
        Envp.push_back(nullptr);
    }
    TExecImage(const TExecImage&) = delete;
    TExecImage& operator=(const TExecImage&) = delete;
};

inline TToolResult RunTool(const QString& program, const QStringList& arguments,
                           const TToolOptions& options = {}) {
    TToolResult result;
    const QString path = program.contains(u'/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) return result;

    // Everything the child needs is made before the fork: after it only async-signal-safe calls.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : options.Environment)
        environment.insert(name, value);
    const TExecImage image(path, arguments, environment);
    const std::string directory = options.WorkingDirectory.toStdString();

    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0) return result;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]);
        return result;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        return result;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(options.MergeErrors ? out[1] : err[1], STDERR_FILENO);
        if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(127);
        execve(image.Argv[0], image.Argv.data(), image.Envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (pid < 0) {
        close(in[1]), close(out[0]), close(err[0]);
        return result;
    }
    result.Started = true;

    // Feed the input and drain both outputs together, so that neither side waits on a full pipe.
    qsizetype written = 0;
    int inFd = in[1];
    if (options.Input.isEmpty())
        close(inFd), inFd = -1;
    else
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    int outFd = out[0], errFd = err[0];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.TimeoutMs);
    char buffer[65536];
    while (outFd >= 0 || errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.TimedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        if (poll(fds, n, int(left.count())) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                const ssize_t w =
                    write(inFd, options.Input.constData() + written, size_t(options.Input.size() - written));
                if (w > 0) written += w;
                if (w < 0 && errno != EAGAIN) written = options.Input.size();
                if (written >= options.Input.size()) close(inFd), inFd = -1;
                continue;
            }
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                (fds[i].fd == outFd ? result.Output : result.Errors).append(buffer, qsizetype(r));
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            close(fds[i].fd);
            (fds[i].fd == outFd ? outFd : errFd) = -1;
        }
    }
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0) close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!result.TimedOut && WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
    return result;
}
