// The server's systemd service as the host installs it and the control panel starts and stops it:
// the service names of an instance, the service states, and systemctl run with argument lists.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

inline const QString yrServerNameDefault = QStringLiteral("QuorvaneServer");
inline const QString yrServerDisplayNameDefault = QStringLiteral("Quorvane Server (Default Instance)");
inline const QString yrServerDisplayNameCustom = QStringLiteral("Quorvane Server (%s)");

// "Quorvane Server (Default Instance)" without an instance, else "Quorvane Server (<instance>)".
QString ServerServiceDisplayName(const QString& AInstance);
// "QuorvaneServer" without an instance, else the display name with each of space, double quote,
// "*", "-", "/", ":", "<", ">", "?" and "|" replaced by "_" and the parentheses removed.
QString ServerServiceName(const QString& AInstance);

// The states of a service with the numbers service managers give them (running is 4); Unknown: the
// machine has no such service.
enum class TServiceState : int32_t {
    Unknown = 0,
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4
};

// Service control by name; AMachine empty is this machine.
class IServiceManager {
public:
    virtual ~IServiceManager() = default;
    virtual TServiceState ServiceState(const QString& AMachine, const QString& AServiceName) = 0;
    // True when the request was accepted; a refusal (no right to it) changes nothing.
    virtual bool StartService(const QString& AMachine, const QString& AServiceName) = 0;
    virtual bool StopService(const QString& AMachine, const QString& AServiceName) = 0;
};

// The systemd units "<name>.service" through systemctl found on PATH ("-H <machine>" for another
// machine): "LoadState" "not-found" is Unknown, "ActiveState" "active" Running, "activating" and
// "deactivating" the pending states, anything else Stopped.
class TSystemctlServiceManager final : public IServiceManager {
public:
    TServiceState ServiceState(const QString& AMachine, const QString& AServiceName) override;
    bool StartService(const QString& AMachine, const QString& AServiceName) override;
    bool StopService(const QString& AMachine, const QString& AServiceName) override;
};

// Runs systemctl with the arguments, without a shell; true when it ends with 0. AError receives
// what it wrote on standard error (or why it did not run, or a text naming the call when it wrote
// nothing). AOutput, when given, receives its standard output; else that goes where the caller's
// goes.
bool RunSystemctl(const QStringList& AArguments, QString& AError, QByteArray* AOutput = nullptr);
