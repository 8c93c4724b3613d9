// Adding what lies on disk by its absolute path to a document's file list.
#include "Client/model/Client.Files.Local.h"

#include "Client/model/Client.Files.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace DocumentFilesLocal {

namespace {

[[noreturn]] void RaiseOutside(const QString& APath, const QString& AFolder) {
    throw EPathOutsideRoot(
        QStringLiteral("The path \"%1\" lies outside the folder \"%2\"").arg(APath, AFolder));
}

bool Below(const QString& APath, const QString& AFolder) {
    return !AFolder.isEmpty() && APath.startsWith(AFolder + u'/') && APath.size() > AFolder.size() + 1;
}

// What lies at the path and below it, each with its symbolic links followed, stays inside the
// folder (given canonical).
void CheckInside(const QString& APath, const QString& AFolder) {
    const QFileInfo info(APath);
    if (!Below(info.canonicalFilePath(), AFolder)) RaiseOutside(APath, AFolder);
    if (!info.isDir() || info.isSymLink()) return;
    QDirIterator it(APath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString entry = it.next();
        if (!Below(QFileInfo(entry).canonicalFilePath(), AFolder)) RaiseOutside(entry, AFolder);
    }
}

TDocumentFiles* ContentsOf(TDocumentFile* AFolder) {
    if (!AFolder->GetIsFolder())
        throw EClientError(QStringLiteral("TDocumentFiles"), QStringLiteral("AddPath"), -1, esError,
                           QStringLiteral("\"%1\" is a file, not a folder").arg(AFolder->GetName()));
    return AFolder->Files();
}

QString EntryName(TDocumentFiles* AFiles, const QString& AShortName) {
    return TDocumentFile::PathCombine(AFiles->Parent() ? AFiles->Parent()->ContentsName() : QString(), AShortName);
}

// The folder entry of that name in the list, made when there is none.
TDocumentFile* FolderEntry(TDocumentFiles* AFiles, const QString& AShortName) {
    const QString name = EntryName(AFiles, AShortName);
    TDocumentFile* entry = AFiles->GetByName(name, false);
    return entry ? entry : AFiles->InternalAdd(name, QString(), true);
}

TDocumentFile* AddInPlace(TDocumentFiles* AFiles, const QString& AShortName, const QFileInfo& AInfo) {
    if (!AInfo.isDir() || AInfo.isSymLink()) {
        const QString name = EntryName(AFiles, AShortName);
        if (TDocumentFile* entry = AFiles->GetByName(name, false)) {
            entry->SetChanged(true);
            return entry;
        }
        return AFiles->InternalAdd(name, AInfo.filePath(), false);
    }
    TDocumentFile* entry = FolderEntry(AFiles, AShortName);
    TDocumentFiles* contents = ContentsOf(entry);
    const QFileInfoList children = QDir(AInfo.filePath()).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& child : children)
        AddInPlace(contents, child.fileName(), child);
    return entry;
}

} // namespace

TDocumentFile* AddPath(TDocumentFiles* AFiles, const QString& APath) {
    QString text = APath;
    text.replace(u'\\', u'/');
    const QString own = QDir::cleanPath(AFiles->CacheDir());
    const QString folder = QFileInfo(own).canonicalFilePath();
    if (QStringView(text).split(u'/').contains(u"..")) RaiseOutside(APath, own);
    const QFileInfo info(text);
    if (!info.exists()) RaiseOutside(APath, own);
    const QString path = info.canonicalFilePath();
    const QString written = QDir::cleanPath(info.absoluteFilePath());
    // As written, below the folder's own name or its canonical one.
    const QString base = Below(written, own) ? own : Below(written, folder) ? folder : QString();
    if (!Below(path, folder)) {
        // Inside as written but not in fact: a symbolic link leads out.
        if (!base.isEmpty() || info.isDir()) RaiseOutside(APath, own);
        return AFiles->Add(info.fileName(), text);
    }
    CheckInside(text, folder);
    const QString relative = base.isEmpty() ? QDir(folder).relativeFilePath(path) : QDir(base).relativeFilePath(written);
    QStringList parts = relative.split(u'/', Qt::SkipEmptyParts);
    const QString last = parts.takeLast();
    // Down from the list's folder to the path, through the folder entries that name each part.
    TDocumentFiles* list = AFiles;
    for (const QString& part : parts)
        list = ContentsOf(FolderEntry(list, part));
    return AddInPlace(list, last, info);
}

} // namespace DocumentFilesLocal
