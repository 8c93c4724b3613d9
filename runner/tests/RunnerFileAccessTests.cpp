// The runner's whole-process restriction: applied while one thread runs, it binds the threads made
// afterwards, whoever makes them; with another thread running it is refused.
#include "jsbridge/v8dll.Landlock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// What a thread started after the restriction gets from open(): 0 or the errno.
int OpenFromANewThread(const std::string& APath) {
    int result = 0;
    std::thread([&] {
        const int fd = open(APath.c_str(), O_RDONLY | O_CLOEXEC);
        result = fd < 0 ? errno : 0;
        if (fd >= 0) close(fd);
    }).join();
    return result;
}

// Runs AChild in a child process (the restriction cannot be undone) and returns its exit code.
template <class F> int InAChild(F AChild) {
    const pid_t pid = fork();
    if (pid == 0) _exit(AChild());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

} // namespace

TEST(RunnerFileAccess, AThreadMadeAfterTheRestrictionReadsOnlyTheGrantedFolders) {
    const QTemporaryDir granted, other;
    const std::string inside = granted.filePath(QStringLiteral("in.txt")).toStdString();
    const std::string outside = other.filePath(QStringLiteral("out.txt")).toStdString();
    for (const std::string& path : {inside, outside}) close(open(path.c_str(), O_CREAT | O_WRONLY, 0600));
    const int code = InAChild([&] {
        std::string error;
        if (!v8_landlock::RestrictProcess({granted.path().toStdString()}, {}, {}, {}, error)) return 10;
        if (OpenFromANewThread(inside) != 0) return 11;
        return OpenFromANewThread(outside) == EACCES ? 0 : 12;
    });
    EXPECT_EQ(code, 0) << "10: not applied, 11: the granted file refused, 12: the other file opened";
}

TEST(RunnerFileAccess, WithAnotherThreadRunningTheRestrictionIsRefusedAndSaysWhy) {
    const QTemporaryDir granted;
    const int code = InAChild([&] {
        int pipes[2];
        if (pipe(pipes) != 0) return 20;
        // Two more threads: more than a sanitizer's runtime thread could explain.
        const auto wait = [&] {
            char byte = 0;
            [[maybe_unused]] const auto got = read(pipes[0], &byte, 1);
        };
        std::thread first(wait), second(wait);
        std::string error;
        const bool applied = v8_landlock::RestrictProcess({granted.path().toStdString()}, {}, {}, {}, error);
        [[maybe_unused]] const auto put = write(pipes[1], "xx", 2);
        first.join();
        second.join();
        if (applied) return 21;
        return error.rfind("the process runs ", 0) == 0 && error.ends_with(" threads already") ? 0 : 22;
    });
    EXPECT_EQ(code, 0) << "21: applied beside a running thread, 22: another reason";
}
