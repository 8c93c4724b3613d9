// The diagnostic logs of a process: one default log and named logs beside it, each appending its
// records to a text file in the log folder, at once or in batches, moving the file aside past
// 5 MiB and keeping the five newest moved-aside files. Which records are written is set once per
// process by the program's ".log.cfg" file.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.SysUtils.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <mutex>

enum TLogLevel : uint8_t { llError, llOperation, llInfo };

// A set of log levels, bit n for the level of ordinal n.
class TLogLevels {
public:
    constexpr TLogLevels() = default;
    constexpr TLogLevels(std::initializer_list<TLogLevel> levels) {
        for (const TLogLevel level : levels)
            fBits |= uint8_t(1u << level);
    }
    constexpr bool Contains(TLogLevel level) const { return (fBits >> level) & 1; }
    constexpr void Include(TLogLevel level) { fBits |= uint8_t(1u << level); }
    constexpr bool operator==(const TLogLevels&) const = default;

private:
    uint8_t fBits = 0;
};

// The process-wide settings of all logs, set by InitLog. The levels may change while other threads
// log (the server's start widens them for its own lines), so they are read and written whole.
struct TLogSettings {
    std::atomic<TLogLevels> fLogLevel{TLogLevels{llError}};
    int32_t fLogHistoryLevel = 10; // kept in the file; nothing depends on it
    bool fLogBuffered = false;
    // Console programs also echo every record to standard output; the desktop programs do not.
    bool fConsole = false;

    TLogSettings() = default;
    TLogSettings(const TLogSettings& other) { *this = other; }
    TLogSettings& operator=(const TLogSettings& other) {
        fLogLevel = other.fLogLevel.load();
        fLogHistoryLevel = other.fLogHistoryLevel;
        fLogBuffered = other.fLogBuffered;
        fConsole = other.fConsole;
        return *this;
    }
};

TLogSettings& LogSettings();

// The levels of a "LogLevel" text such as "[Error, Operation]": names in any case, with or without
// their "ll"; names it does not know are left out.
TLogLevels StrToLogLevels(const QString& text);

class ILog : public virtual IUnknown {
public:
    // A record whatever the levels.
    virtual void Log(const QString& Msg) = 0;
    // An error record when errors are logged; the file is written at once.
    virtual void LogError(const QString& Error, const QString& Desc = QString()) = 0;
    virtual void LogOperation(const QString& Msg) = 0;
    virtual void LogInfo(const QString& Msg) = 0;
    // The pending records to the file, now.
    virtual void Save() = 0;

    // The message formatted with Format from its arguments.
    template <class A0, class... A> void LogOperation(const QString& Msg, const A0& a0, const A&... args) {
        LogOperation(Format(Msg, a0, args...));
    }
    template <class A0, class... A> void LogInfo(const QString& Msg, const A0& a0, const A&... args) {
        LogInfo(Format(Msg, a0, args...));
    }
};

class TLog : public TInterfacedObject, public ILog {
    Q_GADGET
    QV_OBJECT(TLog)
public:
    // The default log (ASession empty) or the log of that name, in the environment's log folder.
    explicit TLog(const QString& ASession);
    // The same in the given folder (with its trailing "/") for the given program name.
    TLog(const QString& ASession, const QString& logDir, const QString& programName);
    ~TLog() override;

    void Log(const QString& Msg) override;
    void LogError(const QString& Error, const QString& Desc = QString()) override;
    void LogOperation(const QString& Msg) override;
    void LogInfo(const QString& Msg) override;
    void Save() override;
    using ILog::LogInfo;
    using ILog::LogOperation;
    // A record for the file alone, never echoed to a console program's standard output (which may
    // carry the program's result).
    void LogToFile(const QString& Msg);

    const QString& FileName() const { return fFileName; }
    const QString& SessionName() const { return fSessionName; }
    // The name a file moved aside at that local time gets.
    QString MovedAsideFileName(const QDateTime& at) const;
    // "[time] [thread] " and the message with its continuation lines indented.
    QString RecordText(const QString& message);

    // Files larger than this after a write are moved aside.
    static constexpr int64_t FileSizeLimit = 5242880;
    // Moved-aside files that are kept.
    static constexpr int KeptOldFiles = 5;

protected:
    // The clocks of the log: the local time of records and moved-aside names, and a millisecond
    // tick that may wrap around.
    virtual QDateTime CurrentTime() const;
    virtual uint32_t CurrentTick() const;

private:
    QStringList fList;
    std::mutex fSync;
    std::mutex fSaveSync;
    int32_t fLogCounter = 0;
    QString fSessionName;
    QString fLogDir;
    QString fFilePrefix; // the folder, the program and "@name"
    QString fFileName;
    // Guarded by fSync, with the list and the counter.
    uint32_t fLastLogAt = 0;
    bool fHasLogged = false;

    void Add(const QString& message, bool counted, bool echo = true);
    void DoAutoSave();
    void DeleteOlderLogs();
};

// The default log of the process, made on the first call.
ILog* Log();
// The named log of the process (server side): made and registered on the first call with that
// name, the same log for every later call, kept until the program ends. An empty name is the
// default log.
ILog* Log(const QString& name);
// Reads the levels and the buffering from the program's ".log.cfg" in the log folder, writing the
// file with its defaults when it is missing. Runs once when the program starts.
void InitLog();
// The same with the given configuration file.
void InitLog(const QString& configFileName);
// The arguments as a start record shows them: the value of a "-password" or "-logintoken" switch
// (also in its "-name:value" and "-name=value" forms) as "****".
QString ArgumentsWithoutSecrets(const QStringList& arguments);
// The program's start in the default log whatever the levels: its name, the version and the
// arguments without secrets.
void LogStart(const QString& version, const QStringList& arguments);
// A record of the default log for its file alone (see TLog::LogToFile).
void LogToFile(const QString& message);

// The named logs of the process, by name; each log takes itself out when it goes.
struct TLogRegistry {
    std::mutex logsSync;
    QHash<QString, TLog*> logs;
};
TLogRegistry& LogRegistry();
