// The machine's printers as CUPS's lpstat names them, for the print dialogs of the desktop and its
// plug-ins.
#include "Common/Common.Printers.h"

#include <QProcess>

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
