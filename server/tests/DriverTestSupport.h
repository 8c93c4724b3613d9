// The drivers folder of a test: a temporary "drivers" folder that the environment names as the
// folder of the driver libraries, the built fake or skeleton library copied into it under a name,
// the fake's ".ini" script beside it, and the journal of the calls the fake got.
#pragma once

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "Common/tests/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <optional>

class TDriverFolder {
public:
    TDriverFolder() {
        fDriversDir = fDir.path() + QStringLiteral("/drivers/");
        QDir().mkpath(fDriversDir);
        Environment().fStorageDriverDir = fDriversDir;
    }

    // The library path without its ".so", as a storage computes it.
    QString LibPath(const QString& name) const { return Environment().fStorageDriverDir + name; }
    QString IniPath(const QString& name) const { return LibPath(name) + QStringLiteral(".ini"); }
    QString JournalPath(const QString& name) const { return LibPath(name) + QStringLiteral(".journal"); }

    // Copies the built library in as "<name>.so" with its script, which writes the journal.
    void Install(const char* builtLibrary, const QString& name, const QString& script = QString()) {
        QFile::remove(LibPath(name) + QStringLiteral(".so"));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(builtLibrary), LibPath(name) + QStringLiteral(".so")));
        QFile ini(IniPath(name));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QStringLiteral("Journal=%1\n%2\n").arg(JournalPath(name), script).toUtf8());
    }

    TRef<TDataDriver> Load(const QString& name, bool utc = true,
                           const QString& storage = QStringLiteral("S1")) {
        return TRef<TDataDriver>(new TDataDriver(LibPath(name), storage, QStringLiteral("db.host:3050"),
                                                 QStringLiteral("sysdba"), QStringLiteral("secret-pw"),
                                                 QStringLiteral("utf8"), utc, 3, IniPath(name),
                                                 [this] { ++Released; }));
    }

    // The calls the fake got, one per line; the journal starts again empty.
    QStringList TakeJournal(const QString& name) {
        QFile file(JournalPath(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        file.close();
        file.remove();
        return lines;
    }

    int Released = 0;

private:
    QTemporaryDir fDir;
    QString fDriversDir;
};

// A log that keeps its operation lines.
class TCapturingLog : public TInterfacedObject, public ILog {
public:
    void Log(const QString& Msg) override { Lines.append(Msg); }
    void LogError(const QString& Error, const QString& Desc) override { Lines.append(Error); }
    void LogOperation(const QString& Msg) override { Lines.append(Msg); }
    void LogInfo(const QString& Msg) override { Lines.append(Msg); }
    void Save() override {}
    using ILog::LogInfo;
    using ILog::LogOperation;

    QStringList Lines;
};

// The process log levels for the life of the object.
class TLogLevelScope {
public:
    explicit TLogLevelScope(TLogLevels levels) : fSaved(LogSettings().fLogLevel) {
        LogSettings().fLogLevel = levels;
    }
    ~TLogLevelScope() { LogSettings().fLogLevel = fSaved; }

private:
    TLogLevels fSaved;
};

// The local time zone for the life of the object.
class TTimeZoneScope {
public:
    explicit TTimeZoneScope(const char* zone) {
        if (const char* saved = std::getenv("TZ")) fSaved = saved;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TTimeZoneScope() {
        if (fSaved)
            setenv("TZ", fSaved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> fSaved;
};

// The EServerError a call raises; fails the test when it raises none.
template <class F> EServerError ServerErrorOf(F&& run) {
    try {
        run();
    } catch (const EServerError& e) {
        return e;
    }
    ADD_FAILURE() << "no EServerError was raised";
    return EServerError();
}
