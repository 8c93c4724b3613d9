// The machine's printers as CUPS's lpstat names them, and a print through lp, for the print dialogs
// of the desktop and its plug-ins.
#include "Common/Common.Printers.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// What a program prints on its standard output, "" when it does not start or end in time.
QString Output(const QString& AProgram, const QStringList& AArguments) {
    QProcess process;
    process.start(AProgram, AArguments);
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

} // namespace

QStringList LpPrinters() {
    QStringList printers;
    for (const QString& line : Output(QStringLiteral("lpstat"), {QStringLiteral("-e")}).split(u'\n'))
        if (const QString name = line.trimmed(); !name.isEmpty()) printers << name;
    return printers;
}

QString LpDefaultPrinter() {
    // "system default destination: <name>"; anything else names none.
    const QString text = Output(QStringLiteral("lpstat"), {QStringLiteral("-d")}).trimmed();
    const qsizetype colon = text.indexOf(u':');
    return text.startsWith(QLatin1String("system default destination")) && colon > 0 ? text.mid(colon + 1).trimmed()
                                                                                     : QString();
}

QString LpMissing() {
    return QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty()
               ? QStringLiteral("The print program lp is not installed")
               : QString();
}

QString LpPrint(const QStringList& AArguments) {
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) return LpMissing();
    QProcess process;
    process.start(lp, AArguments);
    if (!process.waitForStarted(10000)) return QStringLiteral("lp could not be started: %1").arg(process.errorString());
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("lp did not finish");
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
    const QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return text.isEmpty() ? QStringLiteral("lp failed with exit code %1").arg(process.exitCode()) : text;
}
