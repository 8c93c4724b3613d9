// The folder name of a system in a client's folder roots (its cache root and its data root).
#include "Common/Common.SystemFolder.h"

#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

const QString SMarkFile = QStringLiteral(".system-id");

// The identity a folder is marked with; empty when it has no mark (or it cannot be read).
QString MarkOf(const QString& AFolder) {
    QFile file(QDir(AFolder).filePath(SMarkFile));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.read(256)).trimmed();
}

bool IsOwnMark(const QString& AMark, const QString& AId) {
    return AMark.isEmpty() || AMark.compare(AId, Qt::CaseInsensitive) == 0;
}

// Marks the folder with the identity unless another mark came first (false then). A folder that
// cannot be made is left to the caller, whose own use of it reports the failure.
bool Mark(const QString& AFolder, const QString& AId) {
    if (!QDir().mkpath(AFolder)) return true;
    QFile file(QDir(AFolder).filePath(SMarkFile));
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        file.write(AId.toUtf8());
        return true;
    }
    return IsOwnMark(MarkOf(AFolder), AId);
}

} // namespace

QString SystemFolderName(const QStringList& ARoots, const QString& AName, const QString& ASystemId) {
    QString id;
    for (const QChar c : ASystemId)
        if (c.unicode() < 128 && c.isLetterOrNumber() && id.size() < 64) id += c;
    // A name that is no folder of its own in a root is the caller's to refuse.
    const QString own = AdjustForFileSystem(AName);
    if (id.isEmpty() || own.isEmpty() || own == u"." || own == u".." || own.contains(u'/') || own.contains(u'\\'))
        return AName;
    const auto folders = [&](const QString& AFolderName) {
        QStringList list;
        for (const QString& root : ARoots)
            list << QDir(root).filePath(AdjustForFileSystem(AFolderName));
        return list;
    };
    const QStringList plain = folders(AName);
    bool free = std::all_of(plain.begin(), plain.end(), [&](const QString& AFolder) { return IsOwnMark(MarkOf(AFolder), id); });
    // Of two first logins at once, the one whose mark comes second takes the other name.
    for (const QString& folder : plain)
        if (free) free = Mark(folder, id);
    if (free) return AName;
    QString named = AName + u'-' + id;
    for (const QString& folder : folders(named))
        Mark(folder, id);
    return named;
}
