// The editor's launcher, which the editor project folder's tasks run: "-start -host host[:port]"
// before a debugging session, "-stop" after it.
#include "desktop/shell/launcher/Calvenor.Launcher.h"

#include "desktop/shell/Calvenor.AppInstances.h"
#include "desktop/shell/Calvenor.MainWindow.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>

#include <chrono>
#include <csignal>
#include <exception>
#include <thread>

#include <unistd.h>

namespace CalvenorLauncher {

namespace {

const char* const SUsage = "usage: quorvane.calvenor.launcher -start -host host[:port] | -stop";
constexpr int32_t SHandOverWaitMs = 10000;
constexpr int32_t SStopWaitMs = 10000;

bool IsSwitch(const QString& AArgument, const char* AName) {
    return (AArgument.startsWith(u'-') || AArgument.startsWith(u'/')) &&
           QStringView(AArgument).mid(1).compare(QLatin1String(AName), Qt::CaseInsensitive) == 0;
}

// Whether something accepts connections on the loopback port.
bool Accepts(uint16_t APort) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, APort);
    return socket.waitForConnected(1000);
}

QString ProgramOf(int64_t APid) {
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(APid)).canonicalFilePath();
}

void Sleep(int AMilliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

} // namespace

TLauncher::TLauncher(const QString& AProgramFolder)
    : fDesktop(QDir(AProgramFolder).filePath(QStringLiteral("quorvane.calvenor"))) {
    const QString canonical = QFileInfo(fDesktop).canonicalFilePath();
    if (!canonical.isEmpty()) fDesktop = canonical;
}

QString TLauncher::DataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quorvane/quorvane.calvenor/");
}

QString TLauncher::StartTimeOf(int64_t APid, const QString& AProgram) {
    if (APid <= 0 || ProgramOf(APid) != AProgram) return {};
    QFile file(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray stat = file.readAll();
    // The name stands in parentheses and may hold both itself; the state and the rest follow.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") return {};
    return QString::fromLatin1(fields[19]);
}

bool TLauncher::RunningSession(TSession& ASession) const {
    QFile file(SessionFile());
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QStringList fields = QString::fromUtf8(file.readAll()).trimmed().split(u' ');
    if (fields.size() != 3) return false;
    ASession = {fields[0].toLongLong(), fields[1], fields[2]};
    return !ASession.Started.isEmpty() && StartTimeOf(ASession.Pid, fDesktop) == ASession.Started;
}

int TLauncher::Run(const QStringList& AArguments) {
    bool start = false, stop = false;
    QString host;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        if (IsSwitch(AArguments[i], "start")) {
            start = true;
        } else if (IsSwitch(AArguments[i], "stop")) {
            stop = true;
        } else if (IsSwitch(AArguments[i], "host") && i + 1 < AArguments.size()) {
            host = AArguments[++i].trimmed();
        } else {
            Output(QString::fromLatin1(SUsage));
            return 2;
        }
    }
    if (start == stop || (start && host.isEmpty())) {
        Output(QString::fromLatin1(SUsage));
        return 2;
    }
    try {
        return start ? Start(host) : Stop();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        Output(own ? own->Message() : QString::fromUtf8(e.what()));
        return 1;
    }
}

int TLauncher::Start(const QString& AHost) {
    const qsizetype colon = AHost.lastIndexOf(u':');
    const QString server = colon < 0 ? AHost : AHost.left(colon);
    const QString port = colon < 0 ? QStringLiteral("8090") : AHost.mid(colon + 1);
    bool numeric = false;
    const int portNumber = port.toInt(&numeric);
    if (server.isEmpty() || !numeric || portNumber <= 0 || portNumber > 65535) {
        Output(QStringLiteral("\"%1\" is no host and port.").arg(AHost));
        return 2;
    }
    const QString hostAndPort = server + u':' + QString::number(portNumber);
    if (!QFileInfo(fDesktop).isExecutable()) {
        Output(QStringLiteral("The desktop program %1 is not there.").arg(fDesktop));
        return 1;
    }

    TSession session;
    if (RunningSession(session) && session.Host == hostAndPort && HandOver(session)) return 0;
    if (Accepts(SDebuggerPort)) {
        // The editor would attach to whatever holds the port, and the new desktop's debugger could
        // not listen.
        Output(QStringLiteral("Port %1 is in use: another debugging session runs.").arg(SDebuggerPort));
        return 1;
    }
    if (!PrepareTokenFile(server, QString::number(portNumber))) return 1;

    qint64 pid = 0;
    QProcess desktop;
    desktop.setProgram(fDesktop);
    desktop.setArguments({QStringLiteral("-host"), hostAndPort, QStringLiteral("-debug"),
                          QStringLiteral("-logintokenfile"), TokenFile()});
    // The desktop writes its own log; the editor's terminal ends with the launcher.
    desktop.setStandardInputFile(QProcess::nullDevice());
    desktop.setStandardOutputFile(QProcess::nullDevice());
    desktop.setStandardErrorFile(QProcess::nullDevice());
    if (!desktop.startDetached(&pid) || pid <= 0) {
        Output(QStringLiteral("Cannot start %1.").arg(fDesktop));
        return 1;
    }
    const QString started = StartTimeOf(pid, fDesktop);
    QDir().mkpath(QFileInfo(SessionFile()).path());
    QFile file(SessionFile());
    if (!started.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QStringLiteral("%1 %2 %3\n").arg(pid).arg(started, hostAndPort).toUtf8());
    file.close();
    Output(QStringLiteral("Started the desktop (process %1) for %2.").arg(pid).arg(hostAndPort));
    return WaitForDebugger(pid);
}

bool TLauncher::HandOver(const TSession& ASession) {
    QString socket;
    for (const TAppInstance& entry : TAppInstances::Read())
        if (entry.Pid == ASession.Pid && !entry.Socket.isEmpty()) {
            socket = entry.Socket;
            break;
        }
    // Its window to the front: its own process raises it, as only the owner of a window may.
    if (socket.isEmpty() || !TAppInstances::SendString(socket, SMessageSwitchTo, QString())) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SHandOverWaitMs);
    while (!Accepts(SDebuggerPort)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(50);
    }
    Output(QStringLiteral("Handed over to the running desktop (process %1).").arg(ASession.Pid));
    return true;
}

bool TLauncher::PrepareTokenFile(const QString& AServer, const QString& APort) {
    const QString file = TokenFile();
    QDir().mkpath(DataFolder());
    QString oldServer, oldPort;
    try {
        oldServer = ReadLauncherTokenData(file, QStringLiteral("Host"), QString());
        oldPort = ReadLauncherTokenData(file, QStringLiteral("Port"), QString());
    } catch (const std::exception&) {
        // A file that does not unscramble holds nothing to keep.
        QFile::remove(file);
    }
    // The desktop trusts the file while this editor runs: the process that started the launcher.
    const int64_t editor = getppid();
    const QString program = ProgramOf(editor);
    if (program.isEmpty()) {
        Output(QStringLiteral("The editor's process %1 cannot be read.").arg(editor));
        return false;
    }
    WriteLauncherTokenData(file, QStringLiteral("VSCodePIDs"), QString::number(editor));
    WriteLauncherTokenData(file, QStringLiteral("VSCodeModules"), program);
    if (oldServer != AServer || oldPort != APort) {
        // The login kept for one server is no login for another.
        WriteLauncherTokenData(file, QStringLiteral("User"), QString());
        WriteLauncherTokenData(file, QStringLiteral("Password"), QString());
    }
    WriteLauncherTokenData(file, QStringLiteral("Host"), AServer);
    WriteLauncherTokenData(file, QStringLiteral("Port"), APort);
    return true;
}

int TLauncher::WaitForDebugger(int64_t APid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(DebuggerWaitMs);
    const QString started = StartTimeOf(APid, fDesktop);
    while (!Accepts(SDebuggerPort)) {
        if (started.isEmpty() || StartTimeOf(APid, fDesktop) != started) {
            Output(QStringLiteral("The desktop ended before its debugger listened."));
            QFile::remove(SessionFile());
            return 1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            Output(QStringLiteral("The desktop's debugger does not listen on port %1.").arg(SDebuggerPort));
            return 1;
        }
        Sleep(100);
    }
    Output(QStringLiteral("The desktop's debugger listens on 127.0.0.1:%1.").arg(SDebuggerPort));
    return 0;
}

int TLauncher::Stop() {
    TSession session;
    if (!RunningSession(session)) {
        QFile::remove(SessionFile());
        Output(QStringLiteral("No desktop of the editor runs."));
        return 0;
    }
    ::kill(pid_t(session.Pid), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SStopWaitMs);
    while (StartTimeOf(session.Pid, fDesktop) == session.Started) {
        if (std::chrono::steady_clock::now() > deadline) {
            Output(QStringLiteral("The desktop (process %1) did not end.").arg(session.Pid));
            return 1;
        }
        Sleep(50);
    }
    QFile::remove(SessionFile());
    Output(QStringLiteral("Stopped the desktop (process %1).").arg(session.Pid));
    return 0;
}

} // namespace CalvenorLauncher
