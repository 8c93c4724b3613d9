// DWG: a drawing read by the drawing helper beside the library (LibreDWG as WebAssembly on the
// system's Node.js, a child process), which writes it out as the ASCII DXF the reader takes.
#include "desktop/plugins/viewers/cad/CAD.Dwg.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>
#include <dlfcn.h>

bool IsDwg(const QByteArray& AHead) {
    if (AHead.size() < SDwgMagicSize || !AHead.startsWith("AC10")) return false;
    return std::isdigit(uint8_t(AHead[4])) && std::isdigit(uint8_t(AHead[5]));
}

QString DwgHelperScript() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&DwgHelperScript), &info) == 0 || !info.dli_fname) return QString();
    const QFileInfo library(QString::fromLocal8Bit(info.dli_fname));
    return library.absolutePath() + QStringLiteral("/quorvane.viewer.cad/dwg2dxf.mjs");
}

std::optional<std::string> DwgToDxf(const QString& APath, int ATimeLimit) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    const QString script = DwgHelperScript();
    if (node.isEmpty() || script.isEmpty() || !QFileInfo::exists(script)) return std::nullopt;
    // The path is an argument of its own, no shell in between; the helper's messages are not read.
    QProcess helper;
    helper.setProgram(node);
    helper.setArguments({script, QFileInfo(APath).absoluteFilePath()});
    helper.setStandardInputFile(QProcess::nullDevice());
    helper.setStandardErrorFile(QProcess::nullDevice());
    helper.start(QIODevice::ReadOnly);
    if (!helper.waitForStarted(ATimeLimit)) return std::nullopt;
    if (!helper.waitForFinished(ATimeLimit)) {
        helper.kill();
        helper.waitForFinished(-1);
        return std::nullopt;
    }
    if (helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0) return std::nullopt;
    const QByteArray dxf = helper.readAllStandardOutput();
    if (dxf.isEmpty()) return std::nullopt;
    return dxf.toStdString();
}
