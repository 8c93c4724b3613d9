// The editor's launcher, which the editor project folder's tasks run: "-start -host host[:port]"
// before a debugging session, "-stop" after it.
//
// The start hands the debugging session to the desktop it started before when that one still runs
// against the same server with its debugger on (the desktop removes the session file when its
// debugging stops): its main window comes to the front. Otherwise it writes the launcher token
// file for the desktop (this editor's process, the server; the login the desktop keeps there is
// kept while the server stays the same) and starts the desktop beside the launcher with "-debug"
// and that file, then waits until the script debugger listens on 127.0.0.1:9222, where the
// editor attaches. The session file records the desktop (process, start time, server), so that a
// stop ends that very process and never one that took its number over.
//
// Files (the desktop's data folder, "<data>/Quorvane/quorvane.calvenor/"): "vscode.token" (the
// launcher token file, its owner's only) and "debugger/vscode.session".
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace CalvenorLauncher {

// The port the desktop's script debugger listens on.
inline constexpr uint16_t SDebuggerPort = 9222;

struct TSession {
    int64_t Pid = 0;
    QString Started; // the process's start time as /proc/<pid>/stat gives it
    QString Host;    // host:port
};

class TLauncher {
public:
    // AProgramFolder: the folder of the launcher, where the desktop program is.
    explicit TLauncher(const QString& AProgramFolder);

    // The whole run; the exit code. What it tells the editor's terminal goes to Output.
    int Run(const QStringList& AArguments);

    QString DesktopProgram() const { return fDesktop; }
    static QString DataFolder();
    static QString TokenFile() { return DataFolder() + QStringLiteral("vscode.token"); }
    static QString SessionFile() { return DataFolder() + QStringLiteral("debugger/vscode.session"); }

    // The start time of a process that runs that program; empty when it does not (ended, a zombie
    // or another program).
    static QString StartTimeOf(int64_t APid, const QString& AProgram);
    // The session of the file, when it names a desktop of this program that still runs.
    bool RunningSession(TSession& ASession) const;

    std::function<void(const QString&)> Output = [](const QString&) {};
    // How long the start waits for the debugger (the login may ask for a password first).
    int32_t DebuggerWaitMs = 300000;

private:
    QString fDesktop;

    int Start(const QString& AHost);
    int Stop();
    bool HandOver(const TSession& ASession);
    // The launcher token file for this editor and server; false with the reason told.
    bool PrepareTokenFile(const QString& AServer, const QString& APort);
    int WaitForDebugger(int64_t APid);
};

} // namespace CalvenorLauncher
