// The fence a server-started runner lives in.
#include "Common/Common.ProcessFence.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char** environ;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUORVANE_FENCE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUORVANE_FENCE_SANITIZED 1
#endif
#endif

#if defined(__x86_64__)
#define QUORVANE_FENCE_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define QUORVANE_FENCE_ARCH AUDIT_ARCH_AARCH64
#else
#error "The fence's system call filter knows no other architecture"
#endif

namespace {

const char* const SFenceVariable = "QUORVANE_FENCE";
const QString SChannelPrefix = QStringLiteral("Quorvane.Runner.");
// How long the broker waits for the server's listener to take a connection.
constexpr int BrokerConnectWait = 5000;

// Read once when the library loads, before any script could change the environment.
const bool gFenced = [] {
    const char* value = std::getenv(SFenceVariable);
    return value && *value;
}();

QString RunsRoot() {
    return Environment().fTempDir + QStringLiteral("runs/");
}

// The server's variables a runner gets: its search path, home, language and time zone, and the
// folders its own files live in; a build with sanitizers also hands on their options.
bool AllowedVariable(const QByteArray& AName) {
    static const char* const allowed[] = {
        "PATH",
        "HOME",
        "LANG",
        "LANGUAGE",
        "TZ",
        "XDG_CACHE_HOME",
        "XDG_CONFIG_HOME",
        "XDG_DATA_HOME",
#ifdef QUORVANE_FENCE_SANITIZED
        "ASAN_OPTIONS",
        "UBSAN_OPTIONS",
        "LSAN_OPTIONS",
        "TSAN_OPTIONS",
#endif
    };
    if (AName.startsWith("LC_")) return true;
    for (const char* name : allowed)
        if (AName == name) return true;
    return false;
}

// In the child: nothing here may allocate.
int WriteProcFile(const char* APath, const char* AText, size_t ASize) {
    const int fd = open(APath, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool written = write(fd, AText, ASize) == ssize_t(ASize);
    const int error = written ? 0 : errno;
    close(fd);
    return error;
}

// A blocking socket connected to the loopback port, or -1 with the errno.
int ConnectLoopback(uint16_t APort, int& AError) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        AError = errno;
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(APort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int error = 0;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd entry{fd, POLLOUT, 0};
            int ready;
            do
                ready = poll(&entry, 1, BrokerConnectWait);
            while (ready < 0 && errno == EINTR);
            socklen_t size = sizeof error;
            if (ready <= 0)
                error = ready == 0 ? ETIMEDOUT : errno;
            else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                error = errno;
        }
    }
    if (error == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) error = errno;
    if (error != 0) {
        close(fd);
        AError = error;
        return -1;
    }
    return fd;
}

// The fenced process's system call filter. No Unix socket can be made: a socket of that family
// answers EACCES, and so does a datagram pair, whose end could be connected to any address; a
// connected stream or packet pair (the broker's) stays of use, since its ends connect nowhere else.
// The calls of another ABI (x32, or i386 by its trap) end the process, so that none goes around.
constexpr uint32_t SFilterDenied = SECCOMP_RET_ERRNO | EACCES;
constexpr uint32_t ArgumentLow(int AIndex) {
    // The low word of an argument: family and type are ints.
    return uint32_t(offsetof(seccomp_data, args) + sizeof(uint64_t) * size_t(AIndex));
}
const sock_filter SUnixSocketFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, QUORVANE_FENCE_ARCH, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
#endif
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socketpair, 5, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    // socket(family, ...)
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(0)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SFilterDenied),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    // socketpair(family, type, ...): the type without its flags
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(0)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_UNIX, 0, 4),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentLow(1)),
    BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SOCK_DGRAM, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SFilterDenied),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

// In the child: the folder, bound onto itself, maps none of its files executable (nor honours
// set-user-id bits or device files); the flags its mount has already stay. 0 for a folder that
// is missing, else 0 or the errno.
int MountNoExec(const char* AFolder) {
    if (mount(AFolder, AFolder, nullptr, MS_BIND | MS_REC, nullptr) != 0) return errno == ENOENT ? 0 : errno;
    struct statfs info {};
    if (statfs(AFolder, &info) != 0) return errno;
    unsigned long flags = MS_BIND | MS_REMOUNT | MS_NOEXEC | MS_NOSUID | MS_NODEV;
    if (info.f_flags & ST_RDONLY) flags |= MS_RDONLY;
    if (info.f_flags & ST_NOATIME) flags |= MS_NOATIME;
    if (info.f_flags & ST_NODIRATIME) flags |= MS_NODIRATIME;
    if (info.f_flags & ST_RELATIME) flags |= MS_RELATIME;
    return mount(nullptr, AFolder, nullptr, flags, nullptr) == 0 ? 0 : errno;
}

// A folder of a file grant's pattern ("<folder>/*"), without the trailing "/".
QByteArray GrantFolder(QString APattern) {
    if (APattern.endsWith(u'*')) APattern.chop(1);
    while (APattern.size() > 1 && APattern.endsWith(u'/'))
        APattern.chop(1);
    return QFile::encodeName(APattern);
}

bool IsLoopbackHost(const QString& AHost) {
    return AHost == u"127.0.0.1" || AHost.compare(u"localhost", Qt::CaseInsensitive) == 0;
}

} // namespace

QString NewRunFolder() {
    MakeFolderPrivate(Environment().fTempDir);
    const QString root = RunsRoot();
    MakeFolderPrivate(root);
    QByteArray pattern = QFile::encodeName(root) + "XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw EFCreateError(Format("Cannot create folder \"%s\". %s", root, qt_error_string(errno)));
    return QFile::decodeName(pattern) + u'/';
}

void RemoveRunFolder(const QString& AFolder) {
    const QString root = RunsRoot();
    if (AFolder.size() <= root.size() || !AFolder.startsWith(root) ||
        AFolder.contains(QStringLiteral("/../")))
        return;
    QDir(AFolder).removeRecursively();
}

QString RunTempFolder(const QString& AFolder, const QString& AProgram) {
    const QFileInfo info(AProgram);
    const QString canonical = info.canonicalFilePath();
    QString folder =
        AFolder + (canonical.isEmpty() ? info.fileName() : QFileInfo(canonical).fileName()) + u'/';
    QDir().mkpath(folder);
    return folder;
}

void MakeFolderPrivate(const QString& AFolder) {
    const QByteArray path = QFile::encodeName(AFolder);
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        throw EFCreateError(Format("Cannot create folder \"%s\". %s", AFolder, qt_error_string(errno)));
    struct stat info {};
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        throw EFCreateError(Format("The folder \"%s\" is not this user's own", AFolder));
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0)
        throw EFCreateError(Format("Cannot make folder \"%s\" private. %s", AFolder, qt_error_string(errno)));
}

unsigned long FenceCloneFlags() {
    return CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWIPC;
}

TFencePlan PlanFence(const TProcessFence& AFence, const QStringList& AArguments) {
    TFencePlan plan;
    plan.UidMap = QByteArray::number(geteuid()) + ' ' + QByteArray::number(geteuid()) + " 1\n";
    plan.GidMap = QByteArray::number(getegid()) + ' ' + QByteArray::number(getegid()) + " 1\n";
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray variable(*entry);
        const qsizetype equals = variable.indexOf('=');
        if (equals > 0 && AllowedVariable(variable.left(equals))) plan.Environment.append(variable);
    }
    const QByteArray folder = GrantFolder(AFence.Folder);
    plan.Environment.append("TMPDIR=" + folder);
    // Every folder the runner may write, as the script engine takes its grants.
    plan.NoExec.append(folder);
    for (qsizetype i = 0; i + 1 < AArguments.size(); ++i)
        if (AArguments[i].startsWith(QStringLiteral("-allow-fs-write"), Qt::CaseInsensitive) &&
            QFileInfo(AArguments[i + 1]).isAbsolute())
            plan.NoExec.append(GrantFolder(AArguments[++i]));
    plan.Environment.append(QByteArray(SFenceVariable) + "=fd:" + QByteArray::number(BrokerDescriptor));
    return plan;
}

int EnterFence(const TFencePlan& APlan) noexcept {
    // The user keeps its own ids inside, so that its files stay its own; no group can be dropped
    // or added.
    static const char deny[] = "deny";
    if (const int error = WriteProcFile("/proc/self/setgroups", deny, sizeof deny - 1)) return error;
    if (const int error =
            WriteProcFile("/proc/self/uid_map", APlan.UidMap.constData(), size_t(APlan.UidMap.size())))
        return error;
    if (const int error =
            WriteProcFile("/proc/self/gid_map", APlan.GidMap.constData(), size_t(APlan.GidMap.size())))
        return error;
    // A /proc of its own: no process outside the fence can be named, read or traced through it.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return errno;
    if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) return errno;
    // No file it may write can be mapped executable: the execute right of the file grants covers
    // starting programs only.
    for (const QByteArray& folder : APlan.NoExec)
        if (const int error = MountNoExec(folder.constData())) return error;
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
    static const sock_fprog filter{sizeof SUnixSocketFilter / sizeof SUnixSocketFilter[0],
                                   const_cast<sock_filter*>(SUnixSocketFilter)};
    if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) != 0) return errno;
    return 0;
}

bool ServeBrokerRequest(int ABroker, uint16_t AAllowedPort) {
    uint16_t wanted = 0;
    ssize_t got;
    do
        got = recv(ABroker, &wanted, sizeof wanted, MSG_DONTWAIT);
    while (got < 0 && errno == EINTR);
    if (got == 0) return false;
    if (got < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    int32_t error = 0;
    int connection = -1;
    if (got != sizeof wanted || wanted != AAllowedPort || AAllowedPort == 0)
        error = ECONNREFUSED;
    else
        connection = ConnectLoopback(wanted, error);
    iovec part{&error, sizeof error};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (connection >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &connection, sizeof connection);
    }
    ssize_t sent;
    do
        sent = sendmsg(ABroker, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    while (sent < 0 && errno == EINTR);
    if (connection >= 0) close(connection);
    return sent >= 0;
}

bool IsFencedProcess() {
    return gFenced;
}

int BrokeredConnection(const QString& AHost, uint16_t APort, int& AError) {
    if (!IsLoopbackHost(AHost)) {
        AError = ECONNREFUSED;
        return -1;
    }
    // One request and its answer at a time.
    static std::mutex sync;
    const std::lock_guard guard(sync);
    ssize_t n;
    do
        n = send(BrokerDescriptor, &APort, sizeof APort, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n != sizeof APort) {
        AError = n < 0 ? errno : EPROTO;
        return -1;
    }
    int32_t error = 0;
    iovec part{&error, sizeof error};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    do
        n = recvmsg(BrokerDescriptor, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    int connection = -1;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
            std::memcpy(&connection, CMSG_DATA(header), sizeof connection);
    if (n != sizeof error || error != 0 || connection < 0) {
        if (connection >= 0) close(connection);
        AError = n < 0 ? errno : (error != 0 ? error : EPROTO);
        return -1;
    }
    return connection;
}

QString NewRunnerChannelName() {
    return SChannelPrefix + QString::number(getpid()) + u'.' +
           QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

void RemoveStaleRunnerChannels() {
    const QDir shm(QStringLiteral("/dev/shm"));
    for (const QString& name : shm.entryList({SChannelPrefix + u'*'}, QDir::Files | QDir::System)) {
        bool number = false;
        const pid_t pid = name.mid(SChannelPrefix.size()).section(u'.', 0, 0).toInt(&number);
        if (!number || pid <= 0 || pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        const QByteArray path = QFile::encodeName(shm.filePath(name));
        if (lstat(path.constData(), &info) != 0 || info.st_uid != geteuid()) continue;
        shm_unlink(('/' + QFile::encodeName(name)).constData());
    }
}
