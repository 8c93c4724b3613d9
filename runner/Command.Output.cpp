// What the console runner writes.
#include "runner/Command.Output.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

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

namespace {

// The failing line of a source text: some reports carry the script's whole text instead of its
// line.
QString SourceLineAt(const QString& ASource, int ALine) {
    if (!ASource.contains(u'\n')) return ASource.trimmed();
    const QStringList lines = ASource.split(u'\n');
    return ALine >= 1 && ALine <= lines.size() ? lines[ALine - 1].trimmed() : QString();
}

// The engine's own modules ("node:...") and the scripts the client generates around an app's
// code ("__launch.js" and the like): no place in the user's code.
bool IsGlueScript(const QString& AScript) {
    return AScript.startsWith(QLatin1String("node:")) ||
           QFileInfo(AScript).fileName().startsWith(QLatin1String("__"));
}

} // namespace

QString FormatErrorMessage(const QString& AMessage, const QString& AScript, int ALine, int AColumn,
                           const QString& ASourceLine, const QList<TRunnerFrame>& AFrames,
                           const QString& ACacheRoot) {
    QString text = AMessage;
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(u'\n', u' ');
    // An error passed on as its text and reported again carries the engine's prefix twice.
    static const QString uncaught = QStringLiteral("Uncaught ");
    while (text.startsWith(uncaught + uncaught))
        text.remove(0, uncaught.size());
    // A script the engine could not name reads "undefined": there is no place to show.
    const bool named = !AScript.isEmpty() && AScript != QLatin1String("undefined");
    const bool placed = ALine != -1 && AColumn != -1;
    if (named) text += QStringLiteral("\r\n\t>") + CorrectModulePath(AScript, ACacheRoot);
    if (named && placed) text += QStringLiteral("(%1:%2)").arg(ALine).arg(AColumn);
    // A syntax error has no frame in the code: its line is shown instead.
    if (const QString line = SourceLineAt(ASourceLine, ALine);
        named && !line.isEmpty() && text.contains(QLatin1String("SyntaxError")))
        text += QStringLiteral("\r\n\t") + line;
    for (qsizetype i = 0; i < AFrames.size(); ++i) {
        const TRunnerFrame& frame = AFrames[i];
        if (i == 0 && named && placed && frame.Script == AScript && frame.Line == ALine) continue;
        if (IsGlueScript(frame.Script)) continue;
        text += QStringLiteral("\r\n\t>%1(%2:%3)")
                    .arg(CorrectModulePath(frame.Script, ACacheRoot))
                    .arg(frame.Line)
                    .arg(frame.Column);
        if (!frame.Function.isEmpty()) text += QStringLiteral(": ") + frame.Function;
    }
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
