// The channel between the server and a long-running console runner.
#include "Common/Common.ProcessCommunication.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.ProcessFence.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The descriptor on which a started process finds its login token.
constexpr int TokenDescriptor = 3;
QByteArray TokenArgument() {
    return QByteArray("fd:") + QByteArray::number(TokenDescriptor);
}
// How long a runner whose group was ended is given to go.
constexpr int KilledRunnerWait = 5000;

// The longest one wait lasts, so that a run sees its limit and a stop of the runs in time.
constexpr uint32_t EndCheckWait = 250;

// ---------------------------------------------------------------------------------------------
// The ends of runs

// The end of every run that a stop asked for: a monotonic time in milliseconds (0: none) and the
// text the ended runs raise.
struct TRunsEnd {
    std::mutex Lock;
    uint64_t At = 0;
    QString Text;
};

TRunsEnd& RunsEnd() {
    static TRunsEnd* end = new TRunsEnd; // never destroyed: runs may still look at it at exit
    return *end;
}

// The stop's text while the runs are being ended (only once its time has come, when ADue), else
// empty.
QString RunsEndText(bool ADue) {
    TRunsEnd& end = RunsEnd();
    const std::lock_guard lock(end.Lock);
    return end.At != 0 && (!ADue || MonotonicMilliseconds() >= end.At) ? end.Text : QString();
}
QString RunsEndingText() { return RunsEndText(false); }
QString RunsEndedText() { return RunsEndText(true); }

// When one run has to end: its own limit, counted from its start, and the stop of the runs.
class TRunDeadline {
public:
    explicit TRunDeadline(const TRunLimit& ALimit)
        : fLimit(ALimit), fEndAt(ALimit.Milliseconds ? MonotonicMilliseconds() + ALimit.Milliseconds : 0) {}

    // The text of the end that has come, else empty.
    QString Passed() const {
        if (QString text = RunsEndedText(); !text.isEmpty()) return text;
        if (fEndAt != 0 && MonotonicMilliseconds() >= fEndAt) return fLimit.Text;
        return {};
    }
    // At most AWait milliseconds, and never past the run's own end.
    uint32_t Wait(uint32_t AWait) const {
        uint32_t wait = std::min(AWait, EndCheckWait);
        if (fEndAt != 0) {
            const uint64_t now = MonotonicMilliseconds();
            wait = uint32_t(std::min<uint64_t>(wait, fEndAt > now ? fEndAt - now : 0));
        }
        return wait;
    }

private:
    const TRunLimit& fLimit;
    uint64_t fEndAt;
};

// ---------------------------------------------------------------------------------------------
// Texts in the block and in files

void WriteArea(char16_t* area, size_t units, const QString& text) {
    qsizetype count = std::min<qsizetype>(text.size(), qsizetype(units) - 1);
    // A text cut to its area does not end in half a surrogate pair.
    if (count < text.size() && count > 0 && text.at(count - 1).isHighSurrogate()) --count;
    std::memcpy(area, text.constData(), size_t(count) * sizeof(char16_t));
    area[count] = 0;
}

template <size_t N> void WriteArea(char16_t (&area)[N], const QString& text) {
    WriteArea(area, N, text);
}

template <size_t N> QString ReadArea(const char16_t (&area)[N]) {
    const char16_t* end = std::find(area, area + N, u'\0');
    return QString::fromUtf16(area, end - area);
}

// A new temporary file of the folder (the environment's temporary folder when none is given),
// readable by its owner only, with the text in UTF-8; its path.
QString WriteTemporaryText(const QString& text, const QString& folder = QString()) {
    QString path = folder.isEmpty() ? Environment().TemporaryFile(QString())
                                    : folder + NewGuid() + QStringLiteral(".~tmp");
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), path, qt_error_string(errno)));
    const QByteArray bytes = text.toUtf8();
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
            throw EWriteError(
                Format(QStringLiteral("Cannot write file \"%s\". %s"), path, qt_error_string(error)));
        }
        written += n;
    }
    ::close(fd);
    return path;
}

QString ReadTextFile(const QString& path) {
    return TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, false);
}

// The temporary folder a program's environment uses (its file name below the system's temporary
// folder, with the trailing "/"), made when missing.
QString ProgramTempFolder(const QString& program) {
    const QFileInfo info(program);
    const QString name =
        info.canonicalFilePath().isEmpty() ? info.fileName() : QFileInfo(info.canonicalFilePath()).fileName();
    QString folder = QDir::tempPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    folder += name + u'/';
    QDir().mkpath(folder);
    return folder;
}

// The path itself when it names a file inside this program's temporary folder; anything else
// raises EPathOutsideRoot, so a command never makes the runner read or delete another file.
QString InsideOwnTempFolder(const QString& path) {
    const QString& root = Environment().fTempDir;
    if (!path.startsWith(root))
        throw EPathOutsideRoot(
            Format(QStringLiteral("The path \"%s\" lies outside the folder \"%s\""), path, root));
    return TPathHelper::ResolveUnderRoot(root, path.mid(root.size()));
}

// ---------------------------------------------------------------------------------------------
// The job

bool IsLoginTokenSwitch(const QString& argument) {
    return (argument.startsWith(u'-') || argument.startsWith(u'/')) &&
           QStringView(argument).mid(1).compare(u"logintoken", Qt::CaseInsensitive) == 0;
}

bool Ended(int pidfd, int milliseconds) {
    pollfd entry{pidfd, POLLIN, 0};
    int ready;
    do
        ready = ::poll(&entry, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    return ready != 0;
}

struct TStartedProcess {
    pid_t Pid = 0;
    int PidFd = -1; // the caller's own pidfd of the process
};

// A process of the job as its thread keeps it.
struct TJobChild {
    pid_t Pid = 0;
    int PidFd = -1;
    int Broker = -1;   // the job's end of a fenced process's broker socket
    uint16_t Port = 0; // the one port that broker connects to
    QString Folder;    // a run folder that goes with the process
};

// What the child needs, prepared before the fork: after it only async-signal-safe calls are made.
struct TSpawn {
    QByteArray Program;
    QByteArray WorkDir;
    QList<QByteArray> Arguments; // argv[0] first
    std::optional<QByteArray> Token;
    // A fenced process's plan, and the port its broker connects to.
    std::optional<TFencePlan> Fence;
    uint16_t Port = 0;
};

// The descriptors the child hands on are first moved above those it hands on, so that placing
// one never overwrites another.
constexpr int FirstFreeDescriptor = 10;

// Whether the process that forked this child has gone: the read end of the error pipe has then
// closed, and the kill-on-parent signal would never come.
bool StarterGone(int errorFd) {
    pollfd entry{errorFd, 0, 0};
    return poll(&entry, 1, 0) > 0 && (entry.revents & POLLERR) != 0;
}

[[noreturn]] void ExecChild(const TSpawn& spawn, char* const* argv, char* const* envp, int tokenFd,
                            int brokerFd, int errorFd) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int failure = 0;
    const bool detached = setpgid(0, 0) == 0 && prctl(PR_SET_PDEATHSIG, SIGKILL) == 0;
    if (detached && StarterGone(errorFd)) _exit(127);
    if (!detached || chdir(spawn.WorkDir.constData()) != 0) failure = errno;
    if (failure == 0 && spawn.Fence) failure = EnterFence(*spawn.Fence);
    errorFd = fcntl(errorFd, F_DUPFD_CLOEXEC, FirstFreeDescriptor);
    if (tokenFd >= 0) tokenFd = fcntl(tokenFd, F_DUPFD_CLOEXEC, FirstFreeDescriptor);
    if (brokerFd >= 0) brokerFd = fcntl(brokerFd, F_DUPFD_CLOEXEC, FirstFreeDescriptor);
    if (failure == 0 && (tokenFd >= 0 && dup2(tokenFd, TokenDescriptor) < 0)) failure = errno;
    if (failure == 0 && (brokerFd >= 0 && dup2(brokerFd, BrokerDescriptor) < 0)) failure = errno;
    if (failure == 0) {
        // Nothing else of the server's is inherited.
        const int kept = brokerFd >= 0  ? BrokerDescriptor
                         : tokenFd >= 0 ? TokenDescriptor
                                        : TokenDescriptor - 1;
        if (tokenFd < 0 && brokerFd >= 0) fcntl(TokenDescriptor, F_SETFD, FD_CLOEXEC);
        syscall(SYS_close_range, kept + 1, ~0u, CLOSE_RANGE_CLOEXEC);
        if (envp)
            execve(spawn.Program.constData(), argv, envp);
        else
            execv(spawn.Program.constData(), argv);
        failure = errno;
    }
    while (write(errorFd, &failure, sizeof failure) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// The thread that starts, watches and reaps every process of the job. A process's kill-on-parent
// signal follows the thread that forked it, so all of them are forked here.
class TJob {
public:
    static TJob& Instance() {
        // Never destroyed: the thread may still wait when the program ends.
        static TJob* job = new TJob;
        return *job;
    }

    void Init() {
        const std::lock_guard life(fLifeSync);
        if (fThread.joinable()) return;
        fWake = eventfd(0, EFD_CLOEXEC);
        if (fWake < 0)
            throw EOSError(
                Format(QStringLiteral("Cannot start the process job. %s"), qt_error_string(errno)));
        {
            const std::lock_guard lock(fSync);
            fClosing = false;
        }
        fStop = false;
        fThread = std::thread([this] { Run(); });
    }

    void Close() {
        const std::lock_guard life(fLifeSync);
        if (!fThread.joinable()) return;
        Call([this] {
            for (const TJobChild& child : fChildren) {
                killpg(child.Pid, SIGKILL);
                kill(child.Pid, SIGKILL);
                while (waitpid(child.Pid, nullptr, 0) < 0 && errno == EINTR) {
                }
                Forget(child);
            }
            fChildren.clear();
            fStop = true;
        });
        fThread.join();
        close(fWake);
        fWake = -1;
    }

    // The started process, or Pid 0 and the errno in `error`.
    TStartedProcess Start(const TSpawn& spawn, int& error) {
        Init();
        TStartedProcess started;
        error = ECANCELED; // the job closed meanwhile
        Call([&] { started = Fork(spawn, error); });
        return started;
    }

    // Kills the process group of a child that has not been reaped yet.
    void EndGroup(pid_t pid) {
        Call([&] {
            for (const TJobChild& child : fChildren)
                if (child.Pid == pid) {
                    killpg(pid, SIGKILL);
                    kill(pid, SIGKILL);
                }
        });
    }

    // Removes the run folder once the process has ended (at once when it has).
    void RemoveAtEnd(pid_t pid, const QString& folder) {
        bool kept = false;
        Call([&] {
            for (TJobChild& child : fChildren)
                if (child.Pid == pid) {
                    child.Folder = folder;
                    kept = true;
                }
        });
        if (!kept) RemoveRunFolder(folder);
    }

private:
    // Guards the start and the end of the thread; fSync guards the calls handed to it.
    std::mutex fLifeSync;
    std::mutex fSync;
    std::thread fThread;
    int fWake = -1;
    struct TTask {
        const std::function<void()>* Run;
        std::promise<void>* Done;
    };
    std::deque<TTask> fTasks;
    bool fClosing = true;
    // On the job's thread only.
    std::vector<TJobChild> fChildren;
    bool fStop = false;

    // Runs the task on the job's thread and waits for it; nothing runs once the job is closing.
    void Call(const std::function<void()>& task) {
        std::promise<void> done;
        {
            const std::lock_guard lock(fSync);
            if (fClosing) return;
            fTasks.push_back({&task, &done});
            const uint64_t one = 1;
            while (write(fWake, &one, sizeof one) < 0 && errno == EINTR) {
            }
        }
        done.get_future().wait();
    }

    static void Forget(const TJobChild& child) {
        close(child.PidFd);
        if (child.Broker >= 0) close(child.Broker);
        if (!child.Folder.isEmpty()) RemoveRunFolder(child.Folder);
    }

    // The entries: the wake, each child's pidfd, then each child's broker socket (-1, which poll
    // passes over, for a child without one).
    void Run() {
        SetThreadName(QStringLiteral("Process Job"));
        while (!fStop) {
            std::vector<pollfd> entries{{fWake, POLLIN, 0}};
            for (const TJobChild& child : fChildren)
                entries.push_back({child.PidFd, POLLIN, 0});
            for (const TJobChild& child : fChildren)
                entries.push_back({child.Broker, POLLIN, 0});
            if (::poll(entries.data(), nfds_t(entries.size()), -1) < 0) continue;
            ServeBrokers(entries);
            Reap(entries);
            if (entries[0].revents == 0) continue;
            uint64_t count = 0;
            while (read(fWake, &count, sizeof count) < 0 && errno == EINTR) {
            }
            std::deque<TTask> tasks;
            {
                const std::lock_guard lock(fSync);
                tasks.swap(fTasks);
            }
            for (const TTask& task : tasks) {
                (*task.Run)();
                task.Done->set_value();
            }
        }
        // Calls that came after the closing one are let go without running.
        std::deque<TTask> late;
        {
            const std::lock_guard lock(fSync);
            fClosing = true;
            late.swap(fTasks);
        }
        for (const TTask& task : late)
            task.Done->set_value();
    }

    // A broker whose runner closed its end is closed here too.
    void ServeBrokers(const std::vector<pollfd>& entries) {
        for (size_t i = 0; i < fChildren.size(); ++i) {
            TJobChild& child = fChildren[i];
            const short events = entries[1 + fChildren.size() + i].revents;
            if (child.Broker < 0 || events == 0) continue;
            if ((events & POLLIN) ? !ServeBrokerRequest(child.Broker, child.Port) : true) {
                close(child.Broker);
                child.Broker = -1;
            }
        }
    }

    void Reap(const std::vector<pollfd>& entries) {
        std::vector<TJobChild> living;
        for (size_t i = 0; i < fChildren.size(); ++i) {
            const TJobChild& child = fChildren[i];
            if (entries[i + 1].revents != 0 && waitpid(child.Pid, nullptr, WNOHANG) != 0)
                Forget(child);
            else
                living.push_back(child);
        }
        fChildren.swap(living);
    }

    TStartedProcess Fork(const TSpawn& spawn, int& error) {
        std::vector<char*> argv;
        for (const QByteArray& argument : spawn.Arguments)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        int errorPipe[2];
        if (pipe2(errorPipe, O_CLOEXEC) != 0) {
            error = errno;
            return {};
        }
        int tokenFd = -1;
        if (spawn.Token) {
            tokenFd = memfd_create("logintoken", MFD_CLOEXEC);
            if (tokenFd < 0 ||
                write(tokenFd, spawn.Token->constData(), size_t(spawn.Token->size())) !=
                    spawn.Token->size() ||
                lseek(tokenFd, 0, SEEK_SET) != 0) {
                error = errno;
                if (tokenFd >= 0) close(tokenFd);
                close(errorPipe[0]);
                close(errorPipe[1]);
                return {};
            }
        }
        std::vector<char*> envp;
        int broker[2] = {-1, -1};
        if (spawn.Fence) {
            for (const QByteArray& variable : spawn.Fence->Environment)
                envp.push_back(const_cast<char*>(variable.constData()));
            envp.push_back(nullptr);
            if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, broker) != 0) {
                error = errno;
                if (tokenFd >= 0) close(tokenFd);
                close(errorPipe[0]);
                close(errorPipe[1]);
                return {};
            }
        }
        // A fenced child starts in namespaces of its own: the clone is a fork that makes them.
        const pid_t pid =
            spawn.Fence
                ? pid_t(syscall(SYS_clone, FenceCloneFlags() | SIGCHLD, nullptr, nullptr, nullptr, nullptr))
                : fork();
        if (pid == 0)
            ExecChild(spawn, argv.data(), spawn.Fence ? envp.data() : nullptr, tokenFd, broker[1],
                      errorPipe[1]);
        const int forkError = errno;
        close(errorPipe[1]);
        if (tokenFd >= 0) close(tokenFd);
        if (broker[1] >= 0) close(broker[1]);
        if (pid < 0) {
            close(errorPipe[0]);
            if (broker[0] >= 0) close(broker[0]);
            error = forkError;
            return {};
        }
        int childError = 0;
        ssize_t n;
        do
            n = read(errorPipe[0], &childError, sizeof childError);
        while (n < 0 && errno == EINTR);
        close(errorPipe[0]);
        const int pidfd = n == sizeof childError ? -1 : int(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) {
            error = n == sizeof childError ? childError : errno;
            kill(pid, SIGKILL);
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            if (broker[0] >= 0) close(broker[0]);
            return {};
        }
        fChildren.push_back({pid, pidfd, broker[0], spawn.Port, QString()});
        return {pid, fcntl(pidfd, F_DUPFD_CLOEXEC, 0)};
    }
};

std::atomic<bool> gUseProcessLauncher{false};

TStartedProcess StartProcess(const QString& AProgram, const QStringList& AArguments,
                             const TProcessFence* AFence = nullptr) {
    TSpawn spawn;
    if (AFence) {
        spawn.Fence = PlanFence(*AFence, AArguments);
        spawn.Port = AFence->Port;
    }
    QStringList logged;
    const QFileInfo program(AProgram);
    spawn.Program = QFile::encodeName(program.absoluteFilePath());
    spawn.WorkDir = QFile::encodeName(program.absolutePath());
    spawn.Arguments.append(spawn.Program);
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const bool isToken = i > 0 && IsLoginTokenSwitch(AArguments[i - 1]);
        // The token never stands on the command line, where every process of the machine can
        // read it; the runner takes it from the inherited descriptor.
        if (isToken && !spawn.Token) spawn.Token = AArguments[i].toUtf8();
        logged.append(isToken ? QStringLiteral("****") : AArguments[i]);
        spawn.Arguments.append(isToken ? TokenArgument() : QFile::encodeName(AArguments[i]));
    }
    Log()->LogOperation(QStringLiteral("ProcessCommunicator.RunProcess ") + DoubleQuotedStr(AProgram) + u' ' +
                        logged.join(u' '));
    // No outside launcher is installed on this platform.
    if (gUseProcessLauncher)
        throw EServerError::CreateFmt(QStringLiteral("Failed to create process \"%s\". Error: %d"), AProgram,
                                      ENOSYS);
    int error = 0;
    const TStartedProcess started = TJob::Instance().Start(spawn, error);
    if (started.Pid == 0)
        throw EServerError::CreateFmt(
            QStringLiteral("ProcessCommunicator => Failed to create process \"%s\". Error: %d"), AProgram,
            error);
    return started;
}

bool IsQuit(const QString& command) {
    return command.compare(u"quit", Qt::CaseInsensitive) == 0;
}

// The block and both events of a channel: made by the server end (a name that exists already is
// an error), opened by the runner end. What was made before a failure goes with the error.
struct TChannelObjects {
    std::unique_ptr<TSharedMemory> Memory;
    std::unique_ptr<TSharedEvent> Command;
    std::unique_ptr<TSharedEvent> Result;
};

template <class E> TChannelObjects AcquireChannel(const QString& AID, bool ACreate) {
    TChannelObjects objects;
    int error = 0;
    objects.Memory = ACreate ? TSharedMemory::Create(AID, sizeof(TSharedData), error)
                             : TSharedMemory::Open(AID, sizeof(TSharedData), error);
    if (!objects.Memory)
        throw E::CreateFmt(QStringLiteral("Failed to create shared memory at \"%s\". Error: %d"), AID, error);
    const auto event = ACreate ? &TSharedEvent::Create : &TSharedEvent::Open;
    objects.Command = event(AID + QStringLiteral("Command"), error);
    if (objects.Command) objects.Result = event(AID + QStringLiteral("Result"), error);
    if (!objects.Result)
        throw E::CreateFmt(QStringLiteral("Failed to create named events/semaphores for \"%s\". Error: %d"),
                           AID, error);
    return objects;
}

} // namespace

void InitJobObject() {
    TJob::Instance().Init();
}

void CloseJobObject() {
    TJob::Instance().Close();
}

void SetUseProcessLauncher(bool value) {
    gUseProcessLauncher = value;
}

bool UseProcessLauncher() {
    return gUseProcessLauncher;
}

QString ReceiveLoginToken(const QString& value) {
    const int fd = TokenDescriptor;
    if (value != QString::fromLatin1(TokenArgument())) return value;
    QByteArray token;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        token.append(buffer, n);
    }
    close(fd);
    return QString::fromUtf8(token);
}

// ---------------------------------------------------------------------------------------------
// The server end

struct TProcessCommunicator::TRunner {
    pid_t Pid;
    int PidFd;
    explicit TRunner(const TStartedProcess& started) : Pid(started.Pid), PidFd(started.PidFd) {}
    ~TRunner() {
        if (PidFd >= 0) close(PidFd);
    }
    bool Ended(int milliseconds) const { return PidFd < 0 || ::Ended(PidFd, milliseconds); }
};

TProcessCommunicator::TProcessCommunicator(const QString& AID) : fID(AID), fProcessRunAt(NowUTC()) {
    TChannelObjects objects = AcquireChannel<EServerError>(AID, true);
    fSharedDataHandle = std::move(objects.Memory);
    fSharedData = static_cast<TSharedData*>(fSharedDataHandle->View());
    fCmdSync = std::move(objects.Command);
    fResultSync = std::move(objects.Result);
}

TProcessCommunicator::~TProcessCommunicator() {
    try {
        EndProcess(true);
        // Gone when the channel is: a bound on live runners counts channels.
        AwaitEndedRunner();
    } catch (...) {
    }
    if (!fFence) return;
    // The runner told to "quit" may still be on its way out; its folder goes when it has gone.
    if (fRunner)
        TJob::Instance().RemoveAtEnd(fRunner->Pid, fFence->Folder);
    else
        RemoveRunFolder(fFence->Folder);
}

const QString& TProcessCommunicator::FenceIn(uint16_t APort) {
    if (!fFence) fFence = TProcessFence{APort, NewRunFolder()};
    fFence->Port = APort;
    return fFence->Folder;
}

pid_t TProcessCommunicator::RunProcess(const QString& AProgram, const QStringList& AArguments,
                                       const TProcessFence* AFence) {
    const TStartedProcess started = StartProcess(AProgram, AArguments, AFence);
    close(started.PidFd);
    return started.Pid;
}

void TProcessCommunicator::RunProcessAndWait(const QString& AProgram, const QStringList& AArguments,
                                             const TRunLimit& ALimit, const TProcessFence* AFence) {
    const TRunDeadline deadline(ALimit);
    if (const QString text = deadline.Passed(); !text.isEmpty()) throw EServerError(text);
    const TStartedProcess started = StartProcess(AProgram, AArguments, AFence);
    const TScopeGuard closeFd([&] { close(started.PidFd); });
    while (!Ended(started.PidFd, int(deadline.Wait(EndCheckWait)))) {
        const QString text = deadline.Passed();
        if (text.isEmpty()) continue;
        TJob::Instance().EndGroup(started.Pid);
        Ended(started.PidFd, KilledRunnerWait);
        throw EServerError(text);
    }
}

void TProcessCommunicator::EndRunsAfter(uint32_t AGraceMilliseconds, const QString& AText) {
    TRunsEnd& end = RunsEnd();
    const std::lock_guard lock(end.Lock);
    const uint64_t at = MonotonicMilliseconds() + AGraceMilliseconds;
    if (end.At != 0 && end.At <= at) return;
    end.At = at;
    end.Text = AText;
}

void TProcessCommunicator::ResumeRuns() {
    TRunsEnd& end = RunsEnd();
    const std::lock_guard lock(end.Lock);
    end.At = 0;
    end.Text.clear();
}

pid_t TProcessCommunicator::RunProcess() {
    QStringList arguments{QStringLiteral("-apprunner"), fID};
    arguments += fProgramArgs;
    fRunner = std::make_unique<TRunner>(StartProcess(fProgram, arguments, fFence ? &*fFence : nullptr));
    fSharedData->Pid = uint32_t(fRunner->Pid);
    fProcessRunAt = NowUTC();
    return fRunner->Pid;
}

void TProcessCommunicator::SendCommand(const QString& AProgram, const QStringList& AProgramArgs,
                                       const QString& ACommand, const QString& ACommandArgs, bool AWait,
                                       QString* AResult, QString* AMeta, QString* AError,
                                       const TRunLimit& ALimit) {
    fProgram = AProgram;
    fProgramArgs = AProgramArgs;
    for (QString* output : {AResult, AMeta, AError})
        if (output) output->clear();
    if (ACommand.size() >= qsizetype(TSharedData::CommandUnits))
        throw EServerError::CreateFmt(
            QStringLiteral("ProcessCommunicator => The command is longer than %d characters"),
            int(TSharedData::CommandUnits - 1));
    const TRunDeadline deadline(ALimit);
    if (const QString text = deadline.Passed(); !text.isEmpty() && !IsQuit(ACommand))
        throw EServerError(text);
    const bool start = fSharedData->Pid == 0;
    // The runner told to "quit" goes before the block is written again.
    if (start) AwaitEndedRunner();
    bool delivered = false;
    // The runner deletes the arguments file once it has read it; one that no runner took goes here.
    const TScopeGuard removeArgsFile([&] {
        if (!delivered && !fArgsFile.isEmpty()) QFile::remove(fArgsFile);
        fArgsFile.clear();
    });
    WriteRequest(ACommand, ACommandArgs,
                 uint8_t((AMeta ? TSharedData::NeedMeta : 0) | (AResult ? TSharedData::NeedResult : 0) |
                         (AError ? TSharedData::NeedError : 0)));
    Dispatch(start);
    if (!AWait) {
        delivered = true;
        return;
    }
    // The runner's liveness is looked at when this wait has passed.
    uint32_t untilCheck = start ? fTimeouts.StartWait : fTimeouts.AliveWait;
    for (int restarts = 0;;) {
        const uint32_t wait = deadline.Wait(untilCheck);
        const TSyncWait waited = fResultSync->Wait(wait);
        if (waited == TSyncWait::Failed)
            throw EServerError::CreateFmt(
                QStringLiteral("ProcessCommunicator => Failed to wait for \"%s\". Error: %d"), fProgram,
                errno);
        // A runner that ends while a command waits leaves status 5: it is as dead as one that died.
        if (waited == TSyncWait::Signaled &&
            (fSharedData->Status != TSharedData::Terminate || IsQuit(ACommand)))
            break;
        if (const QString text = deadline.Passed(); !text.isEmpty() && !IsQuit(ACommand)) {
            EndRunner();
            throw EServerError(text);
        }
        if (waited == TSyncWait::TimedOut) {
            untilCheck -= std::min(untilCheck, wait);
            if (untilCheck > 0) continue;
            if (IsProcessAlive()) {
                untilCheck = fTimeouts.AliveWait;
                continue;
            }
        }
        // The runner resets the command event when it takes the command: whatever it did with it
        // may have happened (records committed, memory exhausted), so it is never sent again.
        const bool taken = !fCmdSync->IsSignaled();
        EndProcess(false);
        if (taken || restarts == 2) RaiseDead();
        ++restarts;
        AwaitEndedRunner();
        // The new runner takes the same command; a file the dead one had read already is written anew.
        if ((fSharedData->Flags & TSharedData::ArgsInFile) && !QFile::exists(fArgsFile))
            WriteArgs(ACommandArgs);
        Dispatch(true);
        untilCheck = fTimeouts.StartWait;
    }
    delivered = true;
    // A run that fails while the runs are being ended lost its server to the stop (its session
    // let go, its connection closed) before the grace was over: it answers as one the grace ended,
    // its own error kept in the log.
    QString failure;
    try {
        ReadAnswer(AResult, AMeta, AError);
        if (AError) failure = *AError;
    } catch (const EServerError& e) {
        failure = e.Message();
        if (RunsEndingText().isEmpty()) throw;
    }
    if (failure.isEmpty()) return;
    if (const QString stopping = RunsEndingText(); !stopping.isEmpty()) {
        Log()->LogError(QStringLiteral("A run failed while the runs were being ended: ") + failure);
        throw EServerError(stopping);
    }
}

void TProcessCommunicator::RaiseDead() const {
    throw EServerError::CreateFmt(QStringLiteral("%s wroker process is dead and cannot be restarted!"),
                                  fProgram);
}

// The runner of a command that has to end: its group ended, the channel left without a runner.
void TProcessCommunicator::EndRunner() {
    if (fRunner) TJob::Instance().EndGroup(fRunner->Pid);
    EndProcess(false);
    AwaitEndedRunner();
}

void TProcessCommunicator::WriteRequest(const QString& ACommand, const QString& ACommandArgs,
                                        uint8_t AFlags) {
    fSharedData->Flags = AFlags;
    WriteArea(fSharedData->Command, ACommand);
    WriteArgs(ACommandArgs);
}

void TProcessCommunicator::WriteArgs(const QString& ACommandArgs) {
    uint8_t flags = fSharedData->Flags & ~(TSharedData::ArgsInMemory | TSharedData::ArgsInFile);
    if (ACommandArgs.size() <= TSharedData::InMemoryLimit) {
        flags |= TSharedData::ArgsInMemory;
        WriteArea(fSharedData->Args, ACommandArgs);
    } else {
        // Into the runner's own temporary folder: the only place it takes an arguments file from.
        fArgsFile = WriteTemporaryText(ACommandArgs, fFence ? RunTempFolder(fFence->Folder, fProgram)
                                                            : ProgramTempFolder(fProgram));
        flags |= TSharedData::ArgsInFile;
        WriteArea(fSharedData->Args, fArgsFile);
    }
    fSharedData->Flags = flags;
}

// The result event is reset before a runner starts, so that an error the runner sends before its
// command loop is not wiped out; the status is cleared, so that no earlier answer is read again.
void TProcessCommunicator::Dispatch(bool AStartRunner) {
    fSharedData->Status = TSharedData::None;
    fResultSync->Reset();
    if (AStartRunner) RunProcess();
    fCmdSync->Signal();
}

void TProcessCommunicator::ReadAnswer(QString* AResult, QString* AMeta, QString* AError) {
    const uint8_t status = fSharedData->Status;
    switch (status) {
    case TSharedData::ErrorInMemory: {
        const QString error = ReadArea(fSharedData->Result);
        // An error nobody asked for is still no success.
        if (!AError) throw EServerError(error);
        *AError = error;
        return;
    }
    case TSharedData::ResultInMemory:
        if (AMeta) *AMeta = ReadArea(fSharedData->Meta);
        if (AResult) *AResult = ReadArea(fSharedData->Result);
        return;
    case TSharedData::ResultInFile: {
        if (AMeta) *AMeta = ReadArea(fSharedData->Meta);
        const QString path = ReadArea(fSharedData->Result);
        const TScopeGuard remove([&] { QFile::remove(path); });
        if (AResult) *AResult = ReadTextFile(path);
        return;
    }
    case TSharedData::Terminate:
        return;
    default:
        throw EServerError::CreateFmt(
            QStringLiteral("ProcessCommunicator => Unexpected answer status %d from \"%s\""), int(status),
            fProgram);
    }
}

void TProcessCommunicator::EndProcess(bool ACallQuit) {
    if (ACallQuit && fSharedData->Pid != 0) {
        WriteRequest(QStringLiteral("quit"), QString(), 0);
        Dispatch(false);
    }
    fSharedData->Pid = 0;
    fProcessRunAt = 0;
}

bool TProcessCommunicator::IsProcessAlive() const {
    return fSharedData->Pid != 0 && fRunner && !fRunner->Ended(0);
}

// Only one runner may wait on the channel's events: the last one is given its time to end, then
// its process group is ended.
void TProcessCommunicator::AwaitEndedRunner() {
    if (!fRunner) return;
    if (!fRunner->Ended(int(fTimeouts.QuitWait))) {
        TJob::Instance().EndGroup(fRunner->Pid);
        fRunner->Ended(KilledRunnerWait);
    }
    fRunner.reset();
}

// ---------------------------------------------------------------------------------------------
// The runner end

TProcessCommunicatorListener::TProcessCommunicatorListener(const QString& AID) : fID(AID) {
    TChannelObjects objects = AcquireChannel<EClientError>(AID, false);
    fSharedDataHandle = std::move(objects.Memory);
    fSharedData = static_cast<TSharedData*>(fSharedDataHandle->View());
    fCmdSync = std::move(objects.Command);
    fResultSync = std::move(objects.Result);
}

TProcessCommunicatorListener::~TProcessCommunicatorListener() {
    fSharedData->Pid = 0;
    // An answer the server has not read yet (an error sent before the loop) stays for it.
    if (!fResultSync->IsSignaled()) fSharedData->Status = TSharedData::Terminate;
    fSharedDataHandle.reset();
    fResultSync->Signal();
}

void TProcessCommunicatorListener::OnCommand(const TCommandCallback& ACallback) {
    while (fCmdSync->Wait(SyncWaitInfinite) == TSyncWait::Signaled) {
        fCmdSync->Reset();
        const QString command = ReadArea(fSharedData->Command);
        Log()->LogOperation(QStringLiteral("Processing Command: ") + command);
        if (IsQuit(command)) {
            fSharedData->Status = TSharedData::Terminate;
            fResultSync->Signal();
            return;
        }
        const uint8_t flags = fSharedData->Flags;
        QString args;
        QString result;
        QString meta;
        QString error;
        try {
            if (flags & TSharedData::ArgsInMemory) {
                args = ReadArea(fSharedData->Args);
            } else if (flags & TSharedData::ArgsInFile) {
                const QString path = InsideOwnTempFolder(ReadArea(fSharedData->Args));
                const TScopeGuard remove([&] { QFile::remove(path); });
                args = ReadTextFile(path);
            }
        } catch (const Exception& e) {
            Answer(QString(), QString(), e.Message());
            continue;
        }
        ACallback(command, args, (flags & TSharedData::NeedResult) ? &result : nullptr,
                  (flags & TSharedData::NeedMeta) ? &meta : nullptr,
                  (flags & TSharedData::NeedError) ? &error : nullptr);
        Answer(result, meta, error);
    }
}

void TProcessCommunicatorListener::Answer(const QString& AResult, const QString& AMeta,
                                          const QString& AError) {
    QString error = AError;
    if (error.isEmpty() && AResult.size() > TSharedData::InMemoryLimit) {
        try {
            WriteArea(fSharedData->Result, WriteTemporaryText(AResult));
            fSharedData->Status = TSharedData::ResultInFile;
        } catch (const Exception& e) {
            error = e.Message();
        }
    } else if (error.isEmpty()) {
        WriteArea(fSharedData->Result, AResult);
        fSharedData->Status = TSharedData::ResultInMemory;
    }
    if (!error.isEmpty()) {
        WriteArea(fSharedData->Result, error);
        fSharedData->Status = TSharedData::ErrorInMemory;
    }
    WriteArea(fSharedData->Meta, AMeta);
    fResultSync->Signal();
}

void TProcessCommunicatorListener::SendError(const QString& AText) {
    fSharedData->Status = TSharedData::ErrorInMemory;
    WriteArea(fSharedData->Result, AText);
    fResultSync->Signal();
}
