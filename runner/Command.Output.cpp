#include "Command.Output.h"

#include "Common.SysUtils.h"
#include "Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

QString CorrectModulePath(const QString& APath, const QString& ACacheRoot) {
    if (ACacheRoot.isEmpty()) return APath;
    // A "file:" URL first becomes its path: its text holds the root's too, and removing the root
    // from the URL would leave "file://" in front.
    QString path = SmartUrlToFilePath(APath);
    return path.remove(ACacheRoot);
}

QString FormatErrorMessage(const QString& AMessage, const QString& AScript, int ALine, int AColumn,
                           const QList<TRunnerFrame>& AFrames, const QString& ACacheRoot) {
    QString text = AMessage;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    if (!AScript.isEmpty()) text += QStringLiteral("\r\n\t>") + CorrectModulePath(AScript, ACacheRoot);
    if (ALine != -1 && AColumn != -1) text += QStringLiteral("(%1:%2)").arg(ALine).arg(AColumn);
    for (const TRunnerFrame& frame : AFrames)
        text += QStringLiteral("\r\n\t>%1(%2:%3): %4")
                    .arg(CorrectModulePath(frame.Script, ACacheRoot))
                    .arg(frame.Line)
                    .arg(frame.Column)
                    .arg(frame.Function);
    return text;
}

QString CheckInFile(const QString& APath) {
    if (QDir::isRelativePath(APath))
        return Format(QStringLiteral("'in: %s' parameter must be an absolute file path."), APath);
    QFile file(APath);
    if (!QFileInfo(APath).isFile() || !file.open(QIODevice::ReadOnly))
        return Format(QStringLiteral("'in: %s' file does not exist."), APath);
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QJsonParseError error{};
    QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return Format(QStringLiteral("'in: %s' file must contain a valid JSON."), APath);
    return QString();
}

QString CheckOutFile(const QString& APath) {
    return QDir::isRelativePath(APath)
               ? Format(QStringLiteral("'out: %s' parameter must be an absolute file path."), APath)
               : QString();
}

QString ErrorFilePath(const QString& AOut) {
    const QFileInfo info(AOut);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return AOut.left(AOut.size() - name.size()) + base + QStringLiteral(".error");
}

bool WriteTextWithBom(const QString& APath, const QString& AText) {
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write("\xEF\xBB\xBF");
    file.write(AText.toUtf8());
    return file.commit();
}
