// The host of the application server: installs and uninstalls it as a systemd service, runs it
// under systemd (the service program) and in the console until Ctrl-C (the console program with
// -debug). Starting creates the server object and the socket server, starts the server object
// from a timer with up to three tries, then starts the socket server, writes the state message for
// the control panel and, when configured, starts the certificate renewal. Stopping frees both and
// writes the stop message.
#pragma once

#include "server/object/Server.ServiceManager.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <csignal>

class TAcmeRenewal;
class TStateBlockWriter;
class TYRServer;
class TYRSocketServer;

inline const QString yrServerDescription = QStringLiteral("Quorvane Document Server");
// The Debian unit of the Firebird server; a service installed beside it starts after it.
inline const QString FirebirdDefaultInstanceServiceName = QStringLiteral("firebird3.0");

class TyrService {
public:
    // AConsole: the console program (reports on standard output, -debug allowed); otherwise the
    // service program (reports and events on standard error, which the journal keeps).
    TyrService(const QStringList& AArguments, bool AConsole);
    ~TyrService();
    TyrService(const TyrService&) = delete;
    TyrService& operator=(const TyrService&) = delete;

    // The whole host: install, uninstall, the service run or the console run; the exit code.
    // ASignals are the stop signals, blocked in every thread by the caller.
    static int Run(const QStringList& AArguments, bool AConsole, const sigset_t& ASignals);

    // The first argument unless it begins with "-".
    static QString InstanceName(const QStringList& AArguments);
    static QString ServiceDisplayName(const QString& AInstance);
    static QString ServiceName(const QString& AInstance);
    // A switch among the arguments: "-" or "/" and the whole name, letter case ignored.
    static bool FindSwitch(const QStringList& AArguments, const QString& AName);
    QString InstanceName() const { return InstanceName(fArguments); }
    bool FindSwitch(const QString& AName) const { return FindSwitch(fArguments, AName); }

    // The unit file and its enabling; a failure is reported even when silent. True on success.
    bool RegisterService(bool ASilent);
    bool UnregisterService(bool ASilent);

    // The state block made and the tries reset (the service object's creation).
    void ServiceCreate();
    // The service's start request: the first try after FirstInterval. Returns at once.
    void ServiceStart();
    // The stop request: the timer and a running try ended, the renewal joined, the socket server
    // and the server object freed, "STOP:" (or "STOPERROR:") written.
    void ServiceStop();
    // One start try.
    void OnStartingTimerTime();
    // One state message; nothing without the block.
    void WriteToSharedMemory(const QString& AText);

    // Settings the tests replace.
    int32_t FirstInterval = 2000;
    int32_t RetryInterval = 5000;
    // The folder the unit file goes to: QUORVANE_SYSTEMD_UNIT_DIR, else /etc/systemd/system/.
    QString UnitDir;
    // The running program's path.
    QString ProgramPath;
    // Where reports go; standard output or standard error by default.
    std::function<void(const QString&)> Report;

    // Called on the timer's thread when the last try failed; the program then ends with the
    // cause instead of serving refusals. Without it the socket server serves them.
    std::function<void(const QString&)> OnGaveUp;
    // The cause of the last failed try once the tries gave up; empty otherwise.
    QString StartFailure() const;
    // Takes the lock file beside the instance's configuration, held while this object lives: a
    // second program on the same configuration would serve the same system database. False
    // with the text to report when another program holds it.
    bool HoldInstance(QString& AError);

    int32_t Tries() const;
    // A try runs or is due; what the tries left is seen once this turns false.
    bool Starting() const;
    TYRServer* Server() const { return fServer.get(); }
    TYRSocketServer* SocketServer() const { return fSocketServer.get(); }

private:
    QStringList fArguments;
    bool fConsole;
    std::unique_ptr<TStateBlockWriter> fBlock;
    std::unique_ptr<TYRServer> fServer;
    std::unique_ptr<TYRSocketServer> fSocketServer;
    std::unique_ptr<TAcmeRenewal> fAcme;
    std::thread fAcmeThread;
    // The start timer: its own thread, which runs every try, so no two tries ever overlap.
    mutable std::mutex fTimerLock;
    std::condition_variable fTimerChanged;
    std::thread fTimerThread;
    bool fTimerEnabled = false;
    bool fTimerQuit = false;
    bool fTrying = false;
    int32_t fInterval = 2000;
    int32_t fTries = 0;
    QString fStartFailure;
    int fInstanceLock = -1;

    // A journal line with its priority (6 information, 5 success, 3 error); the service program's.
    void LogEvent(int APriority, const QString& AText) const;
    void EnableTimer(int32_t AInterval);
    // The last lines of a console start: the configuration, the log, the password file, the ports.
    void ReportStarted(TYRSocketServer& ASockets) const;
    // Keeps the reason of a failed last try, logs and reports it, and ends a service run.
    void FailStart(const QString& AReason);
    // The error of a socket server that does not serve, with the ports it was to serve.
    QString ServeFailure(const QString& AError) const;
    void TimerLoop();
    void EndTimer();
    void StopAcme();
    // The socket server, then the server object.
    void FreeServer();
    // The unit file's path.
    QString UnitFile(const QString& AName) const;
    void ReportFailure(const char* AVerb, const QString& AError, bool AAccessDenied) const;
};

// The console run's Ctrl-C: SIGINT, SIGTERM and SIGHUP (blocked by the program) are taken on a
// thread of their own, which tells the waiting thread to end and prints "Shutting down...".
class TCtrlCWaiter {
public:
    explicit TCtrlCWaiter(const sigset_t& ASignals, std::function<void()> AOnSignal);
    ~TCtrlCWaiter();
    TCtrlCWaiter(const TCtrlCWaiter&) = delete;
    TCtrlCWaiter& operator=(const TCtrlCWaiter&) = delete;

private:
    sigset_t fSignals;
    std::function<void()> fOnSignal;
    std::atomic<bool> fQuit{false};
    std::thread fThread;
};
