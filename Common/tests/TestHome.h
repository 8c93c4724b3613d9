// A home of its own for the test program: HOME, the XDG folders and TMPDIR point into a temporary
// folder before main runs, so that no test reads or writes the machine's own settings, logs or
// caches. Every test file that touches them includes this header.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>

struct TTestHome {
    QTemporaryDir Dir;

    TTestHome() {
        const QString root = Dir.path();
        const auto point = [&](const char* variable, const char* folder) {
            const QString path = root + u'/' + QLatin1String(folder);
            QDir().mkpath(path);
            setenv(variable, QFile::encodeName(path).constData(), 1);
        };
        point("HOME", "home");
        point("XDG_CONFIG_HOME", "config");
        point("XDG_DATA_HOME", "data");
        point("XDG_CACHE_HOME", "cache");
        point("XDG_RUNTIME_DIR", "runtime");
        point("TMPDIR", "tmp");
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        unsetenv("XDG_CONFIG_DIRS");
        setenv("XDG_CONFIG_DIRS", QFile::encodeName(root + QStringLiteral("/etc-xdg")).constData(), 1);
    }

    QString Path(const QString& relative) const { return Dir.path() + u'/' + relative; }
};

inline TTestHome& TestHome() {
    static TTestHome home;
    return home;
}

inline const bool TestHomeReady = (TestHome(), true);
