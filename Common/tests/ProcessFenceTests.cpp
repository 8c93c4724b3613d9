// The fence of started runners: a fenced runner serves its channel from namespaces of its own with
// the listed environment and its run folder; the broker's server end connects only to its port;
// run folders are private and go; a start removes the channel objects of servers that are gone.
#include "Common/Common.Environment.h"
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.ProcessFence.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestFiles.h"
#include "Common/tests/TestHome.h"
#include "Common/tests/TestPorts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString Program = QStringLiteral(QUORVANE_TEST_RUNNER);

// Looks at once, then every 25 ms for up to 200 rounds, about five seconds, with one last look
// after the final sleep. For things that happen in another process some time after the call that
// causes them.
bool Eventually(const std::function<bool()>& ACondition) {
    for (int i = 0; i < 200; ++i) {
        if (ACondition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ACondition();
}

// lstat does not follow a symbolic link, so a link put in place of a folder shows its own mode. A
// path that cannot be read gives 0, which fails a comparison with 0700.
mode_t ModeOf(const QString& APath) {
    struct stat info {};
    return lstat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The broker's answer to a request for the port: the errno it sent, and the connection if any.
int32_t AskBroker(int ABroker, uint16_t APort, int& AConnection) {
    // The request is the bare two bytes of the port in host byte order, sent as one message.
    EXPECT_EQ(send(ABroker, &APort, sizeof APort, 0), ssize_t(sizeof APort));
    // No errno is -1, so an answer that never came cannot pass for the 0 of success.
    int32_t error = -1;
    iovec part{&error, sizeof error};
    // The CMSG macros read a cmsghdr in place, hence the alignment; the space is for exactly one
    // descriptor.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    EXPECT_EQ(recvmsg(ABroker, &message, MSG_CMSG_CLOEXEC), ssize_t(sizeof error));
    AConnection = -1;
    // A refusal carries no control message, so the header is null and the connection stays -1. A
    // received descriptor belongs to the caller, who must close it.
    if (const cmsghdr* header = CMSG_FIRSTHDR(&message); header && header->cmsg_type == SCM_RIGHTS)
        std::memcpy(&AConnection, CMSG_DATA(header), sizeof AConnection);
    return error;
}

} // namespace

TEST(ProcessFence, AFencedRunnerServesItsChannelFromNamespacesOfItsOwnWithTheListedEnvironment) {
    // Set before the runner starts, so plain inheritance would hand it on and the environment
    // check below would find it.
    qputenv("QUORVANE_TEST_FENCE_MARKER", "the server's secret");
    // The lambda ends the channel's life: only the folder's path gets out, and the check after it
    // sees what is left once the communicator is destroyed.
    const QString folder = [] {
        TProcessCommunicator channel(NewRunnerChannelName());
        QString runFolder = channel.FenceIn(0);
        EXPECT_EQ(ModeOf(runFolder), 0700u);
        QString result, meta;
        channel.SendCommand(Program, {}, QStringLiteral("echo"), QStringLiteral("fenced"), true, &result,
                            &meta);
        EXPECT_EQ(result, QStringLiteral("fenced"));
        // The first process of its own namespace.
        channel.SendCommand(Program, {}, QStringLiteral("AA000000000000000000000000000001"),
                            QStringLiteral("{}"), true, &result, &meta);
        // The hyphen matters: without it pid 10 or 1234 would match as well.
        EXPECT_TRUE(meta.startsWith(QStringLiteral("pid 1-"))) << meta.toStdString();
        // Arguments and a result too long for the block go through files of its run folder.
        const QString longArgs(int(TSharedData::InMemoryLimit) + 10, u'a');
        channel.SendCommand(Program, {}, QStringLiteral("echo"), longArgs, true, &result, &meta);
        EXPECT_EQ(result, longArgs);
        // The other direction: a short argument asks for a result of 200000 characters, so only
        // the answer is long.
        channel.SendCommand(Program, {}, QStringLiteral("long"), QStringLiteral("200000"), true, &result,
                            &meta);
        EXPECT_EQ(result.size(), 200000);

        channel.SendCommand(Program, {}, QStringLiteral("environ"), QString(), true, &result, &meta);
        const QStringList environment = result.split(u'\n');
        // Searches the whole text for the name, while the checks below look for complete lines in
        // the split list.
        EXPECT_FALSE(result.contains(QStringLiteral("QUORVANE_TEST_FENCE_MARKER"))) << result.toStdString();
        // The run folder's path ends in a slash and TMPDIR has none: "/t/runs/x/" is expected as
        // "TMPDIR=/t/runs/x".
        EXPECT_TRUE(environment.contains(QStringLiteral("TMPDIR=") + runFolder.chopped(1)))
            << result.toStdString();
        EXPECT_TRUE(environment.contains(QStringLiteral("HOME=") + qEnvironmentVariable("HOME")));
        EXPECT_TRUE(environment.contains(QStringLiteral("QUORVANE_FENCE=fd:4")));
        return runFolder;
    }();
    qunsetenv("QUORVANE_TEST_FENCE_MARKER");
    EXPECT_TRUE(Eventually([&] { return !QFileInfo::exists(folder); }))
        << "the run folder goes with its runner";
}

TEST(ProcessFence, TheBrokerConnectsToItsPortAloneAndFailsWhenNoneListens) {
    const uint16_t port = TestPorts::FreeLoopbackPort();
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Nothing ever accepts: the kernel completes a connection into the backlog, which is enough
    // for the broker's connect to succeed.
    ASSERT_EQ(listen(listener, 4), 0);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
    const struct {
        const char* name;
        uint16_t allowed, asked;
        int32_t error;
    } rows[] = {
        {"its port", port, port, 0},
        {"another port", port, uint16_t(port + 1), ECONNREFUSED},
        {"no port at all", 0, 0, ECONNREFUSED},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // AskBroker blocks until the answer comes, so the broker's side has to run in a thread of
        // its own.
        std::thread server([&] {
            pollfd entry{pair[0], POLLIN, 0};
            poll(&entry, 1, 5000);
            // True also for a refused port: the result says that the broker can go on serving, not
            // that a connection was made. The same pair therefore serves all rows.
            EXPECT_TRUE(ServeBrokerRequest(pair[0], row.allowed));
        });
        int connection = -1;
        EXPECT_EQ(AskBroker(pair[1], row.asked, connection), row.error);
        // The thread holds references to the row and the pair, so it must end before the loop
        // moves on.
        server.join();
        EXPECT_EQ(connection >= 0, row.error == 0);
        if (connection < 0) continue;
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        ASSERT_EQ(getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &size), 0);
        EXPECT_EQ(ntohs(peer.sin_port), port);
        close(connection);
    }
    close(listener);
    // Nobody listens any more: the error, not a connection.
    // The broker serves what is waiting (as the job's poll hands it over), so it waits for the ask.
    std::thread server([&] {
        pollfd entry{pair[0], POLLIN, 0};
        poll(&entry, 1, 5000);
        EXPECT_TRUE(ServeBrokerRequest(pair[0], port));
    });
    int connection = -1;
    EXPECT_EQ(AskBroker(pair[1], port, connection), ECONNREFUSED);
    server.join();
    EXPECT_LT(connection, 0);
    // The runner's end closed: the broker is of no further use.
    close(pair[1]);
    // Needs no thread: with the other end closed, the read finds the end of the channel at once
    // instead of waiting.
    EXPECT_FALSE(ServeBrokerRequest(pair[0], port));
    close(pair[0]);
}

TEST(ProcessFence, RunFoldersArePrivateAndOnlyThoseBelowTheRunsFolderAreRemoved) {
    const QString folder = NewRunFolder();
    EXPECT_TRUE(folder.startsWith(Environment().fTempDir + QStringLiteral("runs/"))) << folder.toStdString();
    for (const QString& path :
         {Environment().fTempDir, Environment().fTempDir + QStringLiteral("runs/"), folder})
        EXPECT_EQ(ModeOf(path), 0700u) << path.toStdString();
    EXPECT_EQ(RunTempFolder(folder, Program), folder + QStringLiteral("quorvane.testrunner/"));
    // Makes the run folder non-empty, so its removal at the end has to take subfolders and files
    // along.
    TestFiles::WriteFile(folder + QStringLiteral("quorvane.testrunner/draft"), "draft");

    const QString outside = Environment().fTempDir + QStringLiteral("kept/");
    QDir().mkpath(outside);
    // The temp folder itself is among the paths because it holds "kept/": removing it would take
    // that folder too.
    for (const QString& path : {outside, Environment().fTempDir, folder + QStringLiteral("../kept/")}) {
        RemoveRunFolder(path);
        EXPECT_TRUE(QFileInfo::exists(outside)) << path.toStdString();
    }
    RemoveRunFolder(folder);
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Removed directly, since RemoveRunFolder has just been shown to leave this folder alone.
    QDir(outside).removeRecursively();
}

TEST(ProcessFence, AStartRemovesTheChannelObjectsOfServersThatAreGoneOnly) {
    // A pid that no process has any more, and one that a living process has.
    const pid_t gone = fork();
    // _exit skips the exit handlers and the flushing of output buffers that the child copied from
    // the test process.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    // Until it is reaped, the ended child is a zombie that still holds its pid and would look
    // alive.
    ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
    const struct {
        pid_t pid;
        bool kept;
    } servers[] = {{gone, false}, {getppid(), true}, {getpid(), true}};
    // The parent's pid shows that any living process keeps its objects, not just the one that does
    // the cleaning.
    QStringList names;
    for (const auto& server : servers)
        for (const char* suffix : {"", "Command", "Result"}) {
            const QString name = QStringLiteral("Quorvane.Runner.%1.%2%3")
                                     .arg(server.pid)
                                     .arg(NewGuid())
                                     .arg(QLatin1String(suffix));
            const int fd =
                shm_open(QFile::encodeName(u'/' + name).constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            // Closing leaves the object in place: shared memory stays until it is unlinked, as
            // with a server that died.
            close(fd);
            names << name;
        }
    RemoveStaleRunnerChannels();
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Three names were added per server, in order: 0 to 2 are the gone one's, 3 to 5 the
        // parent's, 6 to 8 our own. Index 4 gives 4 / 3 = 1, the parent, so it is kept.
        const bool kept = servers[i / 3].kept;
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("/dev/shm/") + names[i]), kept) << names[i].toStdString();
        // The kept objects would outlive the test process, so they are unlinked here.
        if (kept) shm_unlink(QFile::encodeName(u'/' + names[i]).constData());
    }
}
