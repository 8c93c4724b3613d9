// The host of the application server.
#include "server/host/Server.ServiceHost.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Utils.h"
#include "server/object/Server.Acme.h"
#include "server/session/Server.Session.h"
#include "server/frontend/Server.SocketConnection.h"
#include "server/object/Server.StateBlock.h"
#include "server/object/Server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

namespace {

// Past the grace period of a stop: the ended runner's time to go (five seconds) and the answer's
// time to leave, in milliseconds.
constexpr uint64_t StopAnswerMargin = 10000;

// The flush sends each line out at once, even when the stream is a pipe and would be buffered in
// full blocks.
void WriteLine(FILE* AStream, const QString& AText) {
    const QByteArray bytes = AText.toUtf8() + '\n';
    fwrite(bytes.constData(), 1, size_t(bytes.size()), AStream);
    fflush(AStream);
}

// The catch blocks take std::exception, so the cast picks out the program's own Exception, whose
// text is already a QString. Other exceptions have their what() read as UTF-8.
QString MessageOf(const std::exception& AError) {
    if (const auto* e = dynamic_cast<const Exception*>(&AError)) return e->Message();
    return QString::fromUtf8(AError.what());
}

// An argument of ExecStart as systemd splits it: quoted when it holds more than plain characters,
// with "%" and "$" doubled so that systemd expands nothing in it.
QString SystemdArgument(const QString& AText) {
    QString text = AText;
    // The doubled signs count as plain below, so "%" or "$" alone does not bring quotes: /opt/50%
    // becomes /opt/50%%, while /opt/a b becomes "/opt/a b" in quotes.
    text.replace(u'%', QStringLiteral("%%")).replace(u'$', QStringLiteral("$$"));
    static const QString plain = QStringLiteral("._/@+-:,=%$");
    // An empty argument has to be written as a pair of quotes, or it would vanish from the command
    // line.
    bool quoted = text.isEmpty();
    for (const QChar c : text)
        if (!c.isLetterOrNumber() && !plain.contains(c)) quoted = true;
    if (!quoted) return text;
    // Backslashes go first. In the other order the backslash just put before a quote would itself
    // be doubled, and the quote would end the argument early.
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + text + u'"';
}

// RegisterService asks this of the instance name, which lands in the Description and ExecStart
// lines of the unit: a line break in it would end that line and begin another directive.
bool HasControlCharacter(const QString& AText) {
    for (const QChar c : AText)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// AUnitDir must end with a slash, because the name is appended directly; the constructor sees to
// that for UnitDir.
bool UnitExists(const QString& AUnitDir, const QString& AName) {
    for (const QString& dir :
         {AUnitDir, QStringLiteral("/etc/systemd/system/"), QStringLiteral("/lib/systemd/system/"),
          QStringLiteral("/usr/lib/systemd/system/")})
        if (QFileInfo::exists(dir + AName + QStringLiteral(".service"))) return true;
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

QString TyrService::InstanceName(const QStringList& AArguments) {
    // Only the first argument can name an instance: "sales -debug" gives "sales", but "-debug
    // sales" gives the empty name, which stands for the default instance.
    return !AArguments.isEmpty() && !AArguments.first().startsWith(u'-') ? AArguments.first() : QString();
}

QString TyrService::ServiceDisplayName(const QString& AInstance) {
    return ServerServiceDisplayName(AInstance);
}

QString TyrService::ServiceName(const QString& AInstance) {
    return ServerServiceName(AInstance);
}

// Looks at every position and ignores case. Exactly one leading sign is cut off, so "-install" and
// "/INSTALL" match "install" but "--install" does not, and "uninstall" is never taken for
// "install".
bool TyrService::FindSwitch(const QStringList& AArguments, const QString& AName) {
    for (const QString& argument : AArguments)
        if ((argument.startsWith(u'-') || argument.startsWith(u'/')) &&
            QStringView(argument).mid(1).compare(AName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

TyrService::TyrService(const QStringList& AArguments, bool AConsole)
    : ProgramPath(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()), fArguments(AArguments),
      fConsole(AConsole) {
    UnitDir = qEnvironmentVariable("QUORVANE_SYSTEMD_UNIT_DIR", QStringLiteral("/etc/systemd/system"));
    // UnitFile and UnitExists append the unit's name without a separator of their own.
    if (!UnitDir.endsWith(u'/')) UnitDir += u'/';
    Report = [AConsole](const QString& AText) { WriteLine(AConsole ? stdout : stderr, AText); };
}

// The timer ends first, because a try still running works on the very objects freed next. The lock
// file closes last, so that another server gets the system database only once this one has let go
// of it. After a ServiceStop most steps find nothing left to do. Errors are logged here because an
// exception must not leave a destructor.
TyrService::~TyrService() {
    EndTimer();
    try {
        StopAcme();
        FreeServer();
    } catch (const std::exception& e) {
        Log()->LogError(QStringLiteral("Error stopping the server: ") + MessageOf(e));
    }
    fBlock.reset();
    if (fInstanceLock >= 0) ::close(fInstanceLock);
}

// A missing state block does not prevent the start: the error is logged, and WriteToSharedMemory
// drops its texts from then on.
void TyrService::ServiceCreate() {
    QString error;
    fBlock = TStateBlockWriter::Create(error);
    if (!fBlock) Log()->LogError(QStringLiteral("The server state block is not available"), error);
    std::lock_guard lock(fTimerLock);
    fTries = 0;
    fInterval = FirstInterval;
}

int32_t TyrService::Tries() const {
    std::lock_guard lock(fTimerLock);
    return fTries;
}

// Empty means that no start has failed for good. Run turns a text here into exit code 1, so
// whoever records a failure must store a text that is not empty.
QString TyrService::StartFailure() const {
    std::lock_guard lock(fTimerLock);
    return fStartFailure;
}

// Ends a start that no further try can mend. The reason is stored before the signal goes out,
// since Run reads it after waking. On the console nothing is signalled; Run looks at StartFailure
// once the try returns.
void TyrService::FailStart(const QString& AReason) {
    {
        std::lock_guard lock(fTimerLock);
        fStartFailure = AReason;
    }
    Log()->LogError(QStringLiteral("The server does not start"), AReason);
    LogEvent(3, AReason);
    WriteToSharedMemory(QStringLiteral("STARTERROR:") + AReason);
    // Under systemd the main thread waits for a signal: this one ends the run, with the failure.
    if (!fConsole) ::kill(::getpid(), SIGTERM);
}

// Stays true from the first EnableTimer through the waits and tries: a try sets fTrying under the
// same lock that clears fTimerEnabled, and a retry enables the timer before fTrying falls.
bool TyrService::Starting() const {
    std::lock_guard lock(fTimerLock);
    return fTrying || fTimerEnabled;
}

// The priorities are syslog levels: 3 is an error, 5 a notice, 6 information. On the console
// nothing is written here.
void TyrService::LogEvent(int APriority, const QString& AText) const {
    // The journal reads the priority from the "<n>" in front of a line on standard error.
    if (!fConsole) WriteLine(stderr, u'<' + QString::number(APriority) + u'>' + AText);
}

void TyrService::WriteToSharedMemory(const QString& AText) {
    if (fBlock) fBlock->Write(AText);
}

// ---------------------------------------------------------------------------------------------
// The start timer and the tries

void TyrService::EnableTimer(int32_t AInterval) {
    {
        std::lock_guard lock(fTimerLock);
        fInterval = AInterval;
        fTimerEnabled = true;
        // The thread is made at the first use and then kept. A failed try calls this from the
        // timer thread itself, which then finds the thread joinable and merely sets the next
        // interval.
        if (!fTimerThread.joinable()) fTimerThread = std::thread([this] { TimerLoop(); });
    }
    fTimerChanged.notify_all();
}

// Holds fTimerLock except while waiting or running a try. The timer fires once per EnableTimer,
// because OnStartingTimerTime clears fTimerEnabled; were it left set, the loop would start another
// try after the same interval.
void TyrService::TimerLoop() {
    std::unique_lock lock(fTimerLock);
    while (!fTimerQuit) {
        if (!fTimerEnabled) {
            // No predicate is needed: after any wakeup, even a spurious one, the loop checks both
            // flags again.
            fTimerChanged.wait(lock);
            continue;
        }
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(fInterval);
        // True means that the timer was ended or disabled during the wait, so no try runs. False
        // means that the interval has passed. The due time is fixed before the wait, so a new
        // interval set meanwhile does not move it.
        if (fTimerChanged.wait_until(lock, due, [this] { return fTimerQuit || !fTimerEnabled; })) continue;
        // The try takes fTimerLock itself, and calls EnableTimer, which does too; holding it here
        // would lock the thread against itself.
        lock.unlock();
        OnStartingTimerTime();
        lock.lock();
    }
}

// Returns after a running try has finished, so the caller may then free the server. It must not be
// called from within a try, which would join its own thread; that is why a failed start under
// systemd sends a signal and leaves the stop to the main thread.
void TyrService::EndTimer() {
    {
        std::lock_guard lock(fTimerLock);
        fTimerQuit = true;
        fTimerEnabled = false;
    }
    fTimerChanged.notify_all();
    if (fTimerThread.joinable()) fTimerThread.join();
    std::lock_guard lock(fTimerLock);
    // With the flag cleared and the thread joined, a later EnableTimer can start a new thread.
    fTimerQuit = false;
}

// The thread works on a plain pointer to *fAcme, so it must be joined before the object goes. Can
// be called again, or when no renewal was ever started.
void TyrService::StopAcme() {
    if (fAcme) fAcme->Stop();
    if (fAcmeThread.joinable()) fAcmeThread.join();
    fAcme.reset();
}

void TyrService::FreeServer() {
    // Requests that wait for an app that never ends would hold the stop. A restart under way reads
    // the configuration anew (and ends its own runs after the grace): it is over first.
    if (fSocketServer) fSocketServer->WaitForRestart();
    if (fServer) {
        // The sum is made in 64 bits and capped, as the wait is passed as an int32_t: a grace of
        // 30000 ms gives 40000 ms, while one near the top of uint32_t gives INT32_MAX and does not
        // wrap.
        const uint32_t grace = TServerSession::EndRunsAfterGrace(fServer->GetConfiguration());
        // The requests that wait for those runs answer before their connections close: a runner
        // ended at the grace's end has its time to go, then the request its time to answer.
        if (fSocketServer)
            fSocketServer->SetStopAnswerWait(
                int32_t(std::min<uint64_t>(uint64_t(grace) + StopAnswerMargin, INT32_MAX)));
    }
    // The socket server was built on a plain pointer to *fServer, so it has to go first.
    fSocketServer.reset();
    fServer.reset();
}

// Keeps two servers off one system database with an exclusive flock on a file beside the
// configuration. The kernel drops the lock when the process ends, however it ends, so a lock file
// left on disk does not hinder the next start.
bool TyrService::HoldInstance(QString& AError) {
    if (fInstanceLock >= 0) return true;
    // This temporary server object serves to work out the path of the configuration; it is never
    // started.
    const QString config = TYRServer(InstanceName()).ConfigFileInConfigFolder();
    const QString path = config + QStringLiteral(".lock");
    // O_CREAT makes the file but not its folders, which may be absent at a first start.
    QDir().mkpath(QFileInfo(path).path());
    // Without O_CLOEXEC a program started by the server would inherit the descriptor and could
    // hold the lock after the server has ended.
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0) {
        AError = Format(QStringLiteral("Cannot open the lock file %s: %s"), path,
                        QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        // Saved before close, which may change errno.
        const int code = errno;
        ::close(handle);
        AError = code == EWOULDBLOCK
                     ? Format(QStringLiteral("The system database is in use by another server (it holds %s)"), path)
                     : Format(QStringLiteral("Cannot lock %s: %s"), path, QString::fromLocal8Bit(strerror(code)));
        return false;
    }
    fInstanceLock = handle;
    return true;
}

// Returns at once: the first try runs on the timer thread after FirstInterval, which leaves the
// main thread free to wait for the stop signal.
void TyrService::ServiceStart() {
    LogEvent(6, QStringLiteral("Quorvane Server starting!"));
    {
        std::lock_guard lock(fTimerLock);
        fTries = 0;
    }
    try {
        EnableTimer(FirstInterval);
    } catch (const std::exception& e) {
        LogEvent(3, MessageOf(e));
    }
}

// One try to start, run by the timer thread or, on the console, directly by Run. Tries 1 and 2
// that throw set the timer for another and return; the third, or the first with the debug switch,
// is the last and goes on to report or serve. StopAcme and FreeServer at the top make every try
// begin from nothing.
void TyrService::OnStartingTimerTime() {
    int32_t tries;
    {
        std::lock_guard lock(fTimerLock);
        tries = ++fTries;
        fTimerEnabled = false;
        fTrying = true;
    }
    // Clears fTrying on each of the returns below.
    const TScopeGuard done([this] {
        std::lock_guard lock(fTimerLock);
        fTrying = false;
    });
    const bool debug = FindSwitch(QStringLiteral("debug"));
    SetThreadName(QStringLiteral("Service Main"));
    // The last try's error, which the state block reports once the socket server serves.
    QString failure;
    try {
        // A failed try's objects go before the next try makes its own.
        StopAcme();
        FreeServer();
        fServer = std::make_unique<TYRServer>(InstanceName());
        fSocketServer = std::make_unique<TYRSocketServer>(fServer.get());
        // A console diagnosis: the types the web front end answers files with, one line each.
        if (fConsole && FindSwitch(QStringLiteral("mime-trace")))
            for (const QString& line : fSocketServer->MimeTrace()) Report(line);
        fServer->Start();
    } catch (const std::exception& e) {
        failure = MessageOf(e);
        Log()->LogError(QStringLiteral("Error starting the server: ") + failure);
        LogEvent(3, failure);
        if (tries < 3 && !debug) {
            EnableTimer(RetryInterval);
            LogEvent(6, Format("Retrying Quorvane server start in %d seconds", RetryInterval / 1000));
        }
    }
    if (!(fServer && fServer->IsStarted()) && tries < 3 && !debug) return;
    // Looked at before the give-up branch, so a configuration that was not read properly is
    // reported with its own text, even when the server counts as started.
    if (fServer && !fServer->ConfigurationFailure().isEmpty()) {
        // Ports and storages read from half a file would serve something nobody configured.
        FailStart(fServer->ConfigurationFailure());
        return;
    }
    // Where OnGaveUp is not set, a failed last try falls through to serving, and the failure is
    // written to the state block after the socket server's start.
    if (!(fServer && fServer->IsStarted()) && OnGaveUp) {
        // The last try failed: a server without its database or storages only answers that it
        // failed, so the program ends naming the cause instead.
        Log()->LogError(QStringLiteral("The server could not start and ends: ") + failure);
        WriteToSharedMemory(QStringLiteral("STARTERROR:") + failure);
        StopAcme();
        FreeServer();
        {
            std::lock_guard lock(fTimerLock);
            // Start can return without throwing and still leave the server not started; the text
            // is then empty, and Run would read an empty failure as success.
            fStartFailure = failure.isEmpty() ? QStringLiteral("The server did not start.") : failure;
        }
        OnGaveUp(StartFailure());
        return;
    }
    try {
        WriteToSharedMemory(QString());
        // Without its configuration there is nothing to serve on.
        if (!fSocketServer) throw EServerError(failure);
        fSocketServer->Start();
        if (!failure.isEmpty()) {
            // Serving, so that logins hear why they are refused; but the control panel must not
            // show a server that started well.
            WriteToSharedMemory(QStringLiteral("STARTERROR:") + failure);
        } else {
            LogEvent(5, QStringLiteral("Quorvane Server started!"));
            const QString instance = InstanceName();
            WriteToSharedMemory(instance.isEmpty() ? QStringLiteral("START:Quorvane Server started!")
                                                   : QStringLiteral("START:Quorvane Server (") + instance +
                                                         QStringLiteral(") started!"));
        }
        IyrServerConfiguration* config = fServer->GetConfiguration();
        if (!config->LetsEncrypt().isEmpty()) {
            // The callback keeps a plain pointer to the socket server. It stays valid because
            // StopAcme joins the renewal thread before each FreeServer.
            TYRSocketServer* sockets = fSocketServer.get();
            fAcme = std::make_unique<TAcmeRenewal>(config, [sockets] { sockets->Restart(); });
            // The check has its own thread so that the try can end without waiting for it.
            fAcmeThread = std::thread([acme = fAcme.get()] {
                SetThreadName(QStringLiteral("Acme"));
                acme->Check();
            });
        }
    } catch (const std::exception& e) {
        // Also reached when there is no socket server; with no server object either, ServeFailure
        // hands the text back unchanged.
        FailStart(ServeFailure(MessageOf(e)));
    }
}

void TyrService::ReportStarted(TYRSocketServer& ASockets) const {
    const TYREnvironment& environment = Environment();
    const QString instance = InstanceName();
    Report(QStringLiteral("Configuration: ") + (fServer ? fServer->ConfigFileInConfigFolder() : QString()));
    Report(QStringLiteral("Log: ") + environment.fLogDir + environment.fApplicationName + QStringLiteral(".log"));
    // For the instance "sales" the file is sales.root-password, for the default one
    // server.root-password. Its path is reported, not its content, and only while the file exists.
    const QString passwordFile = environment.fConfigDir +
                                 (instance.isEmpty() ? QStringLiteral("server") : instance) +
                                 QStringLiteral(".root-password");
    if (QFileInfo::exists(passwordFile))
        Report(QStringLiteral("The administrator's first password: ") + passwordFile);
    QString ports = QStringLiteral("port %1 (socket protocol)").arg(ASockets.BoundSocketPort());
    if (ASockets.HttpPort() != 0) ports += QStringLiteral(", %1 (HTTP)").arg(ASockets.HttpPort());
    // Only a port that is bound is named: an HTTPS port whose certificate did not load is said so.
    if (ASockets.HttpsPort() != 0) {
        const std::vector<uint16_t> bound = ASockets.BoundPorts();
        ports += std::find(bound.begin(), bound.end(), ASockets.HttpsPort()) != bound.end()
                     ? QStringLiteral(", %1 (HTTPS)").arg(ASockets.HttpsPort())
                     : QStringLiteral("; the HTTPS port %1 is not bound (see the log)").arg(ASockets.HttpsPort());
    }
    Report(QStringLiteral("Quorvane Server started on %1. Press Ctrl-C to stop.").arg(ports));
}

// Names the configured ports rather than the bound ones, since serving has just failed: with 8100
// and 8080 set, the text begins "Cannot serve on port 8100 (socket protocol), 8080 (HTTP):". A
// port of 0 is left out.
QString TyrService::ServeFailure(const QString& AError) const {
    IyrServerConfiguration* config = fServer ? fServer->GetConfiguration() : nullptr;
    if (!config) return AError;
    QStringList ports{QStringLiteral("%1 (socket protocol)").arg(config->Port())};
    if (config->HttpPort() != 0) ports << QStringLiteral("%1 (HTTP)").arg(config->HttpPort());
    if (config->HttpsPort() != 0) ports << QStringLiteral("%1 (HTTPS)").arg(config->HttpsPort());
    return QStringLiteral("Cannot serve on port %1: %2").arg(ports.join(QStringLiteral(", ")), AError);
}

void TyrService::ServiceStop() {
    LogEvent(6, QStringLiteral("Quorvane Server stopping!"));
    // Must come before the objects are freed: it waits for a try under way and keeps a further one
    // from starting.
    EndTimer();
    try {
        StopAcme();
        FreeServer();
        LogEvent(5, QStringLiteral("Quorvane Server stopped!"));
        WriteToSharedMemory(QStringLiteral("STOP:Quorvane Server stopped!"));
    } catch (const std::exception& e) {
        LogEvent(3, MessageOf(e));
        WriteToSharedMemory(QStringLiteral("STOPERROR:") + MessageOf(e));
    }
}

// ---------------------------------------------------------------------------------------------
// The systemd unit

QString TyrService::UnitFile(const QString& AName) const {
    return UnitDir + AName + QStringLiteral(".service");
}

// AVerb is also used with "ing" appended, so it has to be a verb that takes the ending unchanged,
// as "install" does.
void TyrService::ReportFailure(const char* AVerb, const QString& AError, bool AAccessDenied) const {
    QString text = Format(QStringLiteral("Service \"%s\" failed to %s with error: \"%s\""),
                          ServiceDisplayName(InstanceName()), QLatin1String(AVerb), AError);
    if (AAccessDenied)
        text += QStringLiteral("\nPlease, try %1ing service as Administrator.").arg(QLatin1String(AVerb));
    Report(text);
}

namespace {
// A failed systemctl call leaves just its text to judge by; failures of open and unlink are judged
// by errno instead.
bool IsAccessDenied(const QString& ASystemctlError) {
    return ASystemctlError.contains(QLatin1String("Access denied"), Qt::CaseInsensitive) ||
           ASystemctlError.contains(QLatin1String("authentication required"), Qt::CaseInsensitive);
}
} // namespace

bool TyrService::RegisterService(bool ASilent) {
    const QString instance = InstanceName();
    const QString name = ServiceName(instance);
    if (HasControlCharacter(instance)) {
        ReportFailure("install", QStringLiteral("The instance name holds a control character."), false);
        return false;
    }
    QString program = ProgramPath;
    // The unit must start the service program even when another program installs it: /opt/q/server
    // becomes /opt/q/server.service, and a path that already ends so is kept.
    if (!program.endsWith(QLatin1String(".service"))) program += QStringLiteral(".service");
    QString execStart = SystemdArgument(program);
    if (!instance.isEmpty()) execStart += u' ' + SystemdArgument(instance);
    const bool firebird = UnitExists(UnitDir, FirebirdDefaultInstanceServiceName);
    const QString after = firebird ? QStringLiteral("network.target ") + FirebirdDefaultInstanceServiceName +
                                         QStringLiteral(".service")
                                   : QStringLiteral("network.target");
    QString unit = QStringLiteral("# ") + yrServerDescription + QStringLiteral("\n[Unit]\nDescription=") +
                   ServiceDisplayName(instance) + QStringLiteral("\nAfter=") + after + u'\n';
    // After merely sets the order. Wants also has systemd start Firebird along with this service,
    // yet lets this one start if Firebird fails.
    if (firebird)
        unit += QStringLiteral("Wants=") + FirebirdDefaultInstanceServiceName + QStringLiteral(".service\n");
    unit += QStringLiteral("\n[Service]\nType=simple\nExecStart=") + execStart +
            QStringLiteral("\nWorkingDirectory=") + SystemdArgument(QFileInfo(program).absolutePath()) +
            QStringLiteral("\n\n[Install]\nWantedBy=multi-user.target\n");

    const QString path = UnitFile(name);
    // O_EXCL makes a second installation fail instead of overwriting the unit in place. It also
    // means that the removal further down can only hit a file this call has created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        ReportFailure("install", QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(error))),
                      error == EACCES || error == EPERM || error == EROFS);
        return false;
    }
    const QByteArray bytes = unit.toUtf8();
    // A short write, as on a full disk, counts as a failure too, so systemd is never told of half
    // a unit.
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    ::close(fd);
    QString error;
    if (!written)
        error = QStringLiteral("Cannot write %1").arg(path);
    else if (RunSystemctl({QStringLiteral("daemon-reload")}, error) &&
             RunSystemctl({QStringLiteral("enable"), name + QStringLiteral(".service")}, error))
        error.clear();
    if (!error.isEmpty()) {
        // A unit that systemd did not take is not left behind half installed.
        QFile::remove(path);
        ReportFailure("install", error, IsAccessDenied(error));
        return false;
    }
    if (!ASilent) Report(QStringLiteral("Service installed successfully"));
    return true;
}

// The order matters: disable needs the unit file to find the links to remove, and the reload after
// the deletion makes systemd forget the unit. The first failing step ends the call, and earlier
// steps are not undone.
bool TyrService::UnregisterService(bool ASilent) {
    const QString name = ServiceName(InstanceName());
    const QString path = UnitFile(name);
    QString error;
    if (!QFileInfo::exists(path)) {
        ReportFailure("uninstall", QStringLiteral("%1 does not exist").arg(path), false);
        return false;
    }
    if (!RunSystemctl({QStringLiteral("disable"), name + QStringLiteral(".service")}, error)) {
        ReportFailure("uninstall", error, IsAccessDenied(error));
        return false;
    }
    if (::unlink(QFile::encodeName(path).constData()) != 0) {
        const int code = errno;
        ReportFailure("uninstall", QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(code))),
                      code == EACCES || code == EPERM || code == EROFS);
        return false;
    }
    if (!RunSystemctl({QStringLiteral("daemon-reload")}, error)) {
        ReportFailure("uninstall", error, IsAccessDenied(error));
        return false;
    }
    if (!ASilent) Report(QStringLiteral("Service uninstalled successfully"));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Runs

int TyrService::Run(const QStringList& AArguments, bool AConsole, const sigset_t& ASignals) {
    const bool silent = FindSwitch(AArguments, QStringLiteral("SILENT"));
    if (FindSwitch(AArguments, QStringLiteral("INSTALL")) ||
        FindSwitch(AArguments, QStringLiteral("REGISTER")))
        return TyrService(AArguments, AConsole).RegisterService(silent) ? 0 : 1;
    if (FindSwitch(AArguments, QStringLiteral("UNINSTALL")) ||
        FindSwitch(AArguments, QStringLiteral("UNREGISTER")))
        return TyrService(AArguments, AConsole).UnregisterService(silent) ? 0 : 1;
    if (!AConsole) {
        // Under systemd: the start request now, the stop request with SIGTERM.
        LogSettings().fConsole = false;
        TyrService service(AArguments, false);
        if (QString busy; !service.HoldInstance(busy)) {
            service.Report(busy);
            Log()->LogError(busy);
            return 1;
        }
        // The tries gave up: the stop runs as at a signal, and the program ends with 1.
        service.OnGaveUp = [](const QString&) { ::kill(::getpid(), SIGTERM); };
        service.ServiceCreate();
        service.ServiceStart();
        int signal = 0;
        sigwait(&ASignals, &signal);
        service.ServiceStop();
        // Read after ServiceStop, which has joined the timer thread, so no try can still change
        // the result.
        return service.StartFailure().isEmpty() ? 0 : 1;
    }
    if (!FindSwitch(AArguments, QStringLiteral("debug"))) return 0;

    std::mutex lock;
    std::condition_variable changed;
    bool end = false;
    // Declared after the three variables its callback uses, so it is destroyed, and its thread
    // joined, before they go. It already listens while the server starts; a Ctrl-C then sets end,
    // and the watcher below returns at once.
    const TCtrlCWaiter waiter(ASignals, [&] {
        {
            std::lock_guard guard(lock);
            end = true;
        }
        changed.notify_all();
    });
    {
        TyrService service(AArguments, true);
        if (QString busy; !service.HoldInstance(busy)) {
            service.Report(busy);
            Log()->LogError(busy);
            return 1;
        }
        // The one try's failure is read below.
        service.OnGaveUp = [](const QString&) {};
        service.ServiceCreate();
        // Runs the try on this thread. With the debug switch there is no retry, so the outcome is
        // known when the call returns.
        service.OnStartingTimerTime();
        if (const QString failure = service.StartFailure(); !failure.isEmpty()) {
            service.Report(QStringLiteral("The server could not start: ") + failure);
            return 1;
        }
        if (TYRSocketServer* sockets = service.SocketServer(); sockets && sockets->BoundSocketPort() != 0)
            service.ReportStarted(*sockets);
        std::thread watcher([&] {
            SetThreadName(QStringLiteral("Ctrl Watcher"));
            std::unique_lock guard(lock);
            while (!end)
                changed.wait_for(guard, std::chrono::milliseconds(1000));
        });
        // Holds the main thread here until the first signal has set end.
        watcher.join();
        // The stop a control panel reads, before the state block goes with the service.
        service.ServiceStop();
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

TCtrlCWaiter::TCtrlCWaiter(const sigset_t& ASignals, std::function<void()> AOnSignal)
    : fSignals(ASignals), fOnSignal(std::move(AOnSignal)) {
    fThread = std::thread([this] {
        // 100 ms in nanoseconds. The short step lets the loop notice fQuit, so the destructor
        // waits about that long at most when no signal has come.
        const timespec step{0, 100'000'000L};
        while (!fQuit.load(std::memory_order_acquire)) {
            // A negative result is a timeout or an interrupted wait, not a stop request.
            if (sigtimedwait(&fSignals, nullptr, &step) < 0) continue;
            // Called on this thread and at most once, since the thread ends after the first
            // signal. Further ones stay blocked and pending, so a second Ctrl-C does not cut the
            // stop short.
            fOnSignal();
            WriteLine(stdout, QStringLiteral("Shutting down..."));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return;
        }
    });
}

// After the join the callback can no longer run, so what it refers to may be destroyed.
TCtrlCWaiter::~TCtrlCWaiter() {
    fQuit.store(true, std::memory_order_release);
    fThread.join();
}
