// What the chart library's tests share: a fake lp on PATH that keeps its arguments and the file it
// was handed.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

namespace ChartTests {

// An lp in a folder of its own, first on PATH while it lives: it writes its arguments one a line
// into "args" and copies its last argument to "job.pdf" beside it; with a file "refuse" there it
// fails with that file's text on standard error. Beside it an lpstat lists the one printer "desk",
// the default, for the print dialogs that ask.
class TFakeLp {
public:
    TFakeLp() {
        const QString script = QStringLiteral(
                                   "#!/bin/sh\n"
                                   "dir='%1'\n"
                                   "if [ -f \"$dir/refuse\" ]; then cat \"$dir/refuse\" >&2; exit 1; fi\n"
                                   ": > \"$dir/args\"\n"
                                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$dir/args\"; last=$a; done\n"
                                   "cp \"$last\" \"$dir/job.pdf\"\n")
                                   .arg(fDir.path());
        QFile file(fDir.filePath(QStringLiteral("lp")));
        file.open(QIODevice::WriteOnly);
        file.write(script.toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile lpstat(fDir.filePath(QStringLiteral("lpstat")));
        lpstat.open(QIODevice::WriteOnly);
        lpstat.write("#!/bin/sh\n"
                     "if [ \"$1\" = -d ]; then echo 'system default destination: desk'; else echo desk; fi\n");
        lpstat.close();
        lpstat.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(fDir.path()) + ':' + fPath);
    }
    ~TFakeLp() { qputenv("PATH", fPath); }
    TFakeLp(const TFakeLp&) = delete;
    TFakeLp& operator=(const TFakeLp&) = delete;

    // The arguments of the last run; empty before one.
    QStringList Arguments() const {
        QFile file(fDir.filePath(QStringLiteral("args")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    QByteArray Job() const {
        QFile file(fDir.filePath(QStringLiteral("job.pdf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Refuse(const QByteArray& AText) {
        QFile file(fDir.filePath(QStringLiteral("refuse")));
        file.open(QIODevice::WriteOnly);
        file.write(AText);
    }

private:
    QTemporaryDir fDir;
    QByteArray fPath;
};

} // namespace ChartTests
