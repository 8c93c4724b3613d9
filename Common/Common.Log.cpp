// The diagnostic logs of a process.
#include "Common/Common.Log.h"

#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint32_t PauseBeforeWrite = 5000; // ms
// In buffered mode the count has to exceed this, so the 51st counted record triggers the write. It
// also sizes the list that holds the pending records.
constexpr int32_t MaxPendingRecords = 50;

const QString LogSection = QStringLiteral("Log");

// The separator of a locale's short date (or time) format: the first character that is not part
// of a field, if it is one that separators are made of.
QChar LocaleSeparator(const QString& format, QStringView candidates, QChar fallback) {
    // Letters and quote marks are skipped, and the first other character decides alone. "M/d/yy"
    // gives "/", while a format whose first such character is not a candidate gives the fallback,
    // even if a candidate follows later.
    for (const QChar c : format) {
        if (c.isLetter() || c == u'\'') continue;
        return candidates.contains(c) ? c : fallback;
    }
    return fallback;
}

QString TimeFormat() {
    // Built on the first call and kept, so a later change of the default locale does not alter the
    // records. Only the separators come from the locale; the field order is fixed. A short date
    // "dd.MM.yyyy" with a short time "HH:mm" gives "dd.MM.yyyy hh:mm:ss.zzz".
    static const QString format = [] {
        const QLocale locale;
        const QChar date = LocaleSeparator(locale.dateFormat(QLocale::ShortFormat), u"/.-", u'/');
        const QChar time = LocaleSeparator(locale.timeFormat(QLocale::ShortFormat), u":.", u':');
        return QStringLiteral("dd%1MM%1yyyy hh%2mm%2ss.zzz").arg(date).arg(time);
    }();
    return format;
}

// Every line break inside a message starts a line that is indented by a TAB.
QString IndentContinuationLines(const QString& message) {
    if (!message.contains(u'\n')) return message;
    QString result;
    result.reserve(message.size() + 16);
    for (qsizetype i = 0; i < message.size(); ++i) {
        const QChar c = message[i];
        // The CR of a CR LF pair is dropped because the LF branch writes its own CR. "a\r\nb\nc"
        // becomes "a\r\n\tb\r\n\tc", and a CR without an LF after it stays as it is.
        if (c == u'\r' && i + 1 < message.size() && message[i + 1] == u'\n') continue;
        if (c == u'\n') {
            result += QStringLiteral("\r\n\t");
            continue;
        }
        result += c;
    }
    return result;
}

bool AppendToFile(const QString& fileName, const QByteArray& bytes, int64_t& size) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    // Two processes of one program may share a log folder; their writes must not interleave.
    if (flock(file.handle(), LOCK_EX) != 0) return false;
    // The flush has to come before the unlock: QFile buffers, and bytes left over for the close
    // would reach the file outside the lock. The size is read under the lock too, so it includes
    // what other processes appended.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    size = file.size();
    flock(file.handle(), LOCK_UN);
    return written;
}

} // namespace

TLogSettings& LogSettings() {
    static TLogSettings settings;
    return settings;
}

TLogRegistry& LogRegistry() {
    // Never destroyed: logs held by other static objects take themselves out of it at exit.
    static TLogRegistry* registry = new TLogRegistry;
    return *registry;
}

// "[llError, operation]" loses its brackets, splits at the comma and yields the set of llError and
// llOperation. Empty text, or text without a known name, yields the empty set, which turns off
// error records as well.
TLogLevels StrToLogLevels(const QString& text) {
    TLogLevels levels;
    QString list = text.trimmed();
    if (list.startsWith(u'[')) list.remove(0, 1);
    if (list.endsWith(u']')) list.chop(1);
    for (QString name : list.split(u',', Qt::SkipEmptyParts)) {
        name = name.trimmed();
        if (name.startsWith(QLatin1String("ll"), Qt::CaseInsensitive)) name.remove(0, 2);
        if (name.compare(u"Error", Qt::CaseInsensitive) == 0)
            levels.Include(llError);
        else if (name.compare(u"Operation", Qt::CaseInsensitive) == 0)
            levels.Include(llOperation);
        else if (name.compare(u"Info", Qt::CaseInsensitive) == 0)
            levels.Include(llInfo);
    }
    return levels;
}

void InitLog(const QString& configFileName) {
    TLogSettings& settings = LogSettings();
    settings = TLogSettings();
    const QCoreApplication* app = QCoreApplication::instance();
    // Without an application object this counts as a console program, so a desktop program has to
    // create its application before calling this, or its records are echoed to standard output.
    settings.fConsole = !(app && app->inherits("QGuiApplication"));
    try {
        if (QFileInfo::exists(configFileName)) {
            const TIniFile ini(configFileName);
            settings.fLogLevel = StrToLogLevels(
                ini.ReadString(LogSection, QStringLiteral("LogLevel"), QStringLiteral("[Error]")));
            settings.fLogHistoryLevel =
                ini.ReadInteger(LogSection, QStringLiteral("LogHistoryLevel"), settings.fLogHistoryLevel);
            settings.fLogBuffered =
                ini.ReadBool(LogSection, QStringLiteral("Buffered"), settings.fLogBuffered);
            return;
        }
        // Reached when there is no configuration file. The values written match the defaults
        // already in the settings, so nothing is read back. The keys starting with ";" are there
        // as hints for whoever edits the file.
        TIniFile ini(configFileName);
        ini.WriteString(LogSection, QStringLiteral("LogLevel"), QStringLiteral("[Error]"));
        ini.WriteString(LogSection, QStringLiteral(";LogLevel"), QStringLiteral("[Error, Operation, Info]"));
        ini.WriteInteger(LogSection, QStringLiteral("LogHistoryLevel"), 10);
        ini.WriteString(LogSection, QStringLiteral(";Buffered"),
                        QStringLiteral("enable to increase server performance, but operations might not be "
                                       "logged after a crash"));
        ini.WriteInteger(LogSection, QStringLiteral("Buffered"), 0);
    } catch (const Exception&) {
        // A log folder that cannot be written must not keep the program from starting; the
        // defaults hold.
    }
}

void InitLog() {
    const TYREnvironment& env = Environment();
    InitLog(env.fLogDir + env.fApplicationName + QStringLiteral(".log.cfg"));
}

// A value can be joined to its switch or be the next argument. "-password:abc" becomes
// "-password:****", and "-password abc" becomes "-password ****". Names are compared whole and in
// any case, after one leading "-" or "/".
QString ArgumentsWithoutSecrets(const QStringList& arguments) {
    static const QStringList secrets{QStringLiteral("password"), QStringLiteral("logintoken")};
    const auto secretName = [](QStringView name) {
        return std::any_of(secrets.begin(), secrets.end(), [&](const QString& secret) {
            return name.compare(secret, Qt::CaseInsensitive) == 0;
        });
    };
    QStringList shown;
    bool valueIsSecret = false;
    for (const QString& argument : arguments) {
        // The exchange clears the flag as it reads it, so exactly one argument after a bare secret
        // switch is masked, even if that argument looks like a switch itself.
        if (std::exchange(valueIsSecret, false)) {
            shown.append(QStringLiteral("****"));
            continue;
        }
        const bool isSwitch = argument.startsWith(u'-') || argument.startsWith(u'/');
        const QStringView name = QStringView(argument).mid(isSwitch ? 1 : 0);
        const qsizetype colon = name.indexOf(u':'), equals = name.indexOf(u'=');
        // The earlier of ":" and "=" separates name and value, and -1 means there is neither. In
        // "-password=a:b" it is the "=", so the name is still recognised.
        const qsizetype separator = colon < 0 || (equals >= 0 && equals < colon) ? equals : colon;
        if (isSwitch && separator > 0 && secretName(name.left(separator))) {
            // The separator's position is counted without the switch character, so 2 more
            // characters keep both that character and the separator. For "-password:abc" it is 8,
            // and the first 10 characters are "-password:".
            shown.append(argument.left(separator + 2) + QStringLiteral("****"));
            continue;
        }
        valueIsSecret = isSwitch && secretName(name);
        shown.append(argument);
    }
    return shown.join(u' ');
}

void LogToFile(const QString& message) {
    ILog* log = Log();
    if (auto* own = dynamic_cast<TLog*>(log))
        own->LogToFile(message);
    else
        log->Log(message);
}

void LogStart(const QString& version, const QStringList& arguments) {
    // The three texts are inserted in one arg call, so a "%1" within an argument is not taken for
    // a placeholder. Trimming removes the space left at the end when there are no arguments.
    LogToFile(QStringLiteral("%1 %2 started: %3")
                  .arg(Environment().fApplicationName, version, ArgumentsWithoutSecrets(arguments))
                  .trimmed());
}

ILog* Log() {
    static const TRef<ILog> log(new TLog(QString()));
    return log.get();
}

ILog* Log(const QString& name) {
    if (name.isEmpty()) return Log();
    // The references that keep the named logs until exit; their files are saved when they go.
    static std::vector<TRef<ILog>> kept;
    TLogRegistry& registry = LogRegistry();
    // Lookup, creation and insertion happen under one lock, so two threads asking for the same new
    // name get one log and not two writing the same file. The lock also guards the list of kept
    // references; the registry itself holds plain pointers.
    const std::lock_guard lock(registry.logsSync);
    if (TLog* log = registry.logs.value(name)) return log;
    TLog* log = new TLog(name);
    kept.emplace_back(log);
    registry.logs.insert(name, log);
    return log;
}

// ---------------------------------------------------------------------------------------------
// TLog

TLog::TLog(const QString& ASession) : TLog(ASession, Environment().fLogDir, Environment().fApplicationName) {}

TLog::TLog(const QString& ASession, const QString& logDir, const QString& programName)
    : fSessionName(ASession), fLogDir(logDir) {
    fList.reserve(MaxPendingRecords);
    fFilePrefix = logDir + programName;
    if (!ASession.isEmpty()) fFilePrefix += u'@' + ASession;
    fFileName = fFilePrefix + QStringLiteral(".log");
}

TLog::~TLog() {
    // Writes what is still pending, which in buffered mode can be up to 50 records. A derived
    // class is already gone here, so a file moved aside now is named by TLog's own clock.
    Save();
    TLogRegistry& registry = LogRegistry();
    const std::lock_guard lock(registry.logsSync);
    const auto it = registry.logs.constFind(fSessionName);
    // The pointer is compared because a log constructed directly may share its name with a
    // registered one and must not remove that entry.
    if (it != registry.logs.constEnd() && it.value() == this) registry.logs.erase(it);
}

QDateTime TLog::CurrentTime() const {
    return QDateTime::currentDateTime();
}

uint32_t TLog::CurrentTick() const {
    // A 32-bit tick that wraps around, as the pause check expects.
    return uint32_t(MonotonicMilliseconds());
}

QString TLog::RecordText(const QString& message) {
    return u'[' + CurrentTime().toString(TimeFormat()) + QStringLiteral("] [") +
           QString::number(long(syscall(SYS_gettid))) + QStringLiteral("] ") +
           IndentContinuationLines(message);
}

QString TLog::MovedAsideFileName(const QDateTime& at) const {
    return fFilePrefix + u'(' + at.toString(QStringLiteral("dd.MM.yy-hh.mm")) + QStringLiteral(").old.log");
}

// The record gets its time before the lock is taken, so records of different threads can stand
// slightly out of time order. Uncounted records do not bring the next buffered write closer.
void TLog::Add(const QString& message, bool counted, bool echo) {
    const bool console = echo && LogSettings().fConsole;
    QString record = RecordText(message);
    if (console) {
        const QByteArray line = record.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
    }
    const std::lock_guard lock(fSync);
    fList.append(std::move(record));
    if (counted) ++fLogCounter;
}

// Unbuffered, every call writes. Buffered, it writes when the count is above 50 or when the
// previous record is more than 5 seconds old. No timer is involved: after the last record of a
// burst, the rest waits for another record, a Save or the destructor.
void TLog::DoAutoSave() {
    const uint32_t now = CurrentTick();
    const bool buffered = LogSettings().fLogBuffered;
    bool write = true;
    {
        // The pause since the last record and the counter are read and moved on together, so
        // two threads logging at once agree on whether this record is the one that writes.
        const std::lock_guard lock(fSync);
        // Unsigned difference: survives the wrap-around of the tick.
        if (buffered && fLogCounter <= MaxPendingRecords)
            write = fHasLogged && uint32_t(now - fLastLogAt) > PauseBeforeWrite;
        fLastLogAt = now;
        fHasLogged = true;
    }
    if (write) Save();
}

void TLog::Log(const QString& Msg) {
    Add(Msg, true);
    DoAutoSave();
}

void TLog::LogToFile(const QString& Msg) {
    Add(Msg, true, false);
    DoAutoSave();
}

void TLog::LogOperation(const QString& Msg) {
    if (!LogSettings().fLogLevel.load().Contains(llOperation)) return;
    Log(Msg);
}

void TLog::LogInfo(const QString& Msg) {
    if (!LogSettings().fLogLevel.load().Contains(llInfo)) return;
    Log(Msg);
}

void TLog::LogError(const QString& Error, const QString& Desc) {
    if (!LogSettings().fLogLevel.load().Contains(llError)) return;
    QString message = QStringLiteral("ERROR: ") + Error + QStringLiteral("\r\n");
    if (!Desc.isEmpty()) message += QStringLiteral("DESCRIPTION: ") + Desc + QStringLiteral("\r\n");
    // Not counted, since the Save that follows writes it at once, together with the records
    // pending before it. The message ends with a line break, so the record closes with a line that
    // holds just the TAB.
    Add(message, false);
    Save();
}

// Takes the whole list under fSync and writes it under fSaveSync, so other threads can go on
// adding records during the disk access. fSync may be taken while fSaveSync is held; the reverse
// order could deadlock.
void TLog::Save() {
    QStringList taken;
    {
        const std::lock_guard lock(fSync);
        taken.swap(fList);
        fList.reserve(MaxPendingRecords);
    }
    const std::lock_guard saving(fSaveSync);
    // Checked after the save lock is taken, so a call with nothing to write still waits for a
    // write that is under way in another thread.
    if (taken.isEmpty()) return;
    QString text;
    for (const QString& record : std::as_const(taken)) {
        text += record;
        text += QStringLiteral("\r\n");
    }
    int64_t size = 0;
    // A log that cannot be written loses these records and goes on; nobody is told.
    if (!AppendToFile(fFileName, text.toUtf8(), size)) return;
    {
        const std::lock_guard lock(fSync);
        fLogCounter = 0;
    }
    // A file of exactly 5242880 bytes stays. After a larger one is renamed, the next append
    // creates a new file under the old name.
    if (size <= FileSizeLimit) return;
    const QString aside = MovedAsideFileName(CurrentTime());
    // A name of the same minute already taken keeps the file growing until a later minute.
    if (QFileInfo::exists(aside) || !QFile::rename(fFileName, aside)) return;
    DeleteOlderLogs();
}

void TLog::DeleteOlderLogs() {
    const QDir dir(fLogDir);
    // The "(" right after the prefix keeps the logs apart: the default log's "srv(" does not match
    // the "srv@db(" files of a named log.
    const QString prefix = QFileInfo(fFilePrefix).fileName() + u'(';
    const QString suffix = QStringLiteral(").old.log");
    std::vector<QFileInfo> files;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = info.fileName();
        if (name.startsWith(prefix) && name.endsWith(suffix) && name.size() >= prefix.size() + suffix.size())
            files.push_back(info);
    }
    if (files.size() <= size_t(KeptOldFiles)) return;
    // Sorted oldest first by modification time, because the day comes first in the names and they
    // do not sort by date. The name decides between equal times.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified(), tb = b.lastModified();
        return ta != tb ? ta < tb : a.fileName() < b.fileName();
    });
    // Stops before the last five: with 7 files, indexes 0 and 1 are removed. A file that cannot be
    // removed stays and is tried again after the next move.
    for (size_t i = 0; i + KeptOldFiles < files.size(); ++i)
        QFile::remove(files[i].filePath());
}

#include "moc_Common.Log.cpp"
