/*
 * Keeps a list of named files, each with an optional local copy under the cache folder, and builds
 * the transfer for the changed ones. The name is the key: lookups compare it exactly, and adding a
 * name already present returns the existing entry. Editing methods set the changed marks,
 * BeginFilesUpdate collects the marked files, and EndFilesUpdate turns them into stored ones, so
 * it belongs after the server request. Folder entries hold nested lists, which HasChanges does not
 * look into.
 */
#include "Client.DocumentFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TDocumentFile::TDocumentFile(const TDocumentFile& ASource)
    : fName(ASource.fName), fIsFolder(ASource.fIsFolder), fIsCompressed(ASource.fIsCompressed),
      fChanged(ASource.fChanged), fID(ASource.fID), fStored(ASource.fStored), fVersionID(ASource.fVersionID),
      fLastWriteTime(ASource.fLastWriteTime), fPath(ASource.fPath) {
    // Assign copies entries through this same constructor, so nested folders are copied to their
    // full depth. Files() derives the nested cache folder from fPath, which is already set here.
    if (ASource.fFiles) Files()->Assign(*ASource.fFiles);
}

TDocumentFile::~TDocumentFile() = default;

TDocumentFiles* TDocumentFile::Files() {
    // An entry at "/c/a" gives its contents the folder "/c/a/"; an entry without a path gives them
    // none. The folder is fixed on first use, so a later SetPath does not move the nested list.
    if (!fFiles) fFiles = std::make_unique<TDocumentFiles>(nullptr, nullptr, fPath.isEmpty() ? QString() : fPath + u'/');
    return fFiles.get();
}

TDocumentFiles::TDocumentFiles(TSession* ASession, TRecord* AOwner, const QString& ACacheDir)
    : fSession(ASession), fOwner(AOwner), fCacheDir(ACacheDir) {}

TDocumentFile* TDocumentFiles::GetByName(const QString& AName) const {
    for (const auto& file : fFiles)
        if (file->GetName() == AName) return file.get();
    return nullptr;
}

TDocumentFile* TDocumentFiles::GetByNameOrAdd(const QString& AName) {
    if (TDocumentFile* file = GetByName(AName)) return file;
    fFiles.push_back(std::make_unique<TDocumentFile>(AName));
    // The name is appended as it is, so the cache folder must end in a separator: "/c/" and
    // "a.txt" give "/c/a.txt".
    if (!fCacheDir.isEmpty()) fFiles.back()->SetPath(fCacheDir + AName);
    return fFiles.back().get();
}

bool TDocumentFiles::HasChanges() const {
    for (const auto& file : fFiles)
        if (file->IsChanged()) return true;
    return false;
}

TRef<IFileTransfer> TDocumentFiles::BeginFilesUpdate() {
    Calls << QStringLiteral("BeginFilesUpdate");
    if (!HasChanges()) return {};
    TRef<TFileTransfer> transfer(new TFileTransfer());
    for (const auto& file : fFiles) {
        if (!file->IsChanged()) continue;
        const QString path = file->Path();
        const QFileInfo info(path);
        // A changed file without a local copy still goes into the transfer, with size 0 and an
        // empty path. The stored flag alone chooses between "update" and "insert".
        transfer->AddFile(file->GetID(), file->GetName(), QString(), QString(), file->LastWriteTime(), NoDate, QString(),
                          uint32_t(info.exists() ? info.size() : 0), 1,
                          file->IsStored() ? QStringLiteral("update") : QStringLiteral("insert"),
                          info.exists() ? path : QString(), {}, QString(), QString());
    }
    return transfer;
}

void TDocumentFiles::EndFilesUpdate(IFileTransfer* AFileTransfer) {
    (void)AFileTransfer;
    Calls << QStringLiteral("EndFilesUpdate");
    for (const auto& file : fFiles) {
        // The stored flag is set from the changed mark, so this must come before the mark is
        // cleared.
        if (file->IsChanged()) file->SetStored(true);
        file->SetChanged(false);
    }
}

void TDocumentFiles::Assign(const TDocumentFiles& ASource) {
    fFiles.clear();
    for (const auto& file : ASource.fFiles) {
        fFiles.push_back(std::make_unique<TDocumentFile>(*file));
    }
}

void TDocumentFiles::Copy(const TDocumentFiles& ASource) {
    if (&ASource == this) return;
    // Files added here get a new ID and a path in this list's own cache folder; no content is
    // copied.
    for (const auto& file : ASource.fFiles)
        GetByNameOrAdd(file->GetName())->SetChanged(file->IsChanged());
}

void TDocumentFiles::RevertToThisVersion(const TDocumentFiles& AVersion) {
    // The names are collected before anything is erased or added. With files a and b here and b
    // and c in the version, a goes, b stays and c is added, and both b and c end up marked
    // changed.
    QStringList names;
    for (const auto& file : AVersion.fFiles)
        names << file->GetName();
    Calls << QStringLiteral("RevertToThisVersion ") + names.join(u',');
    std::erase_if(fFiles, [&](const std::unique_ptr<TDocumentFile>& AFile) { return !names.contains(AFile->GetName()); });
    for (const QString& name : names)
        GetByNameOrAdd(name)->SetChanged(true);
}

TDocumentFile* TDocumentFiles::Add(const QString& AName, const QString& ASourcePath) {
    TDocumentFile* file = GetByNameOrAdd(AName);
    file->SetChanged(true);
    const QString path = file->Path();
    // Without a source or a local path only the entry and its mark change; the disk is not
    // touched.
    if (ASourcePath.isEmpty() || path.isEmpty()) return file;
    if (!QDir().mkpath(fCacheDir)) throw EInOutError(QStringLiteral("Cannot create the folder %1").arg(fCacheDir));
    if (QFile::exists(path)) {
        // QFile::copy does not overwrite, so an old copy has to go first, and a read-only one may
        // resist removal until it is writable.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
        QFile::remove(path);
    }
    if (!QFile::copy(ASourcePath, path))
        throw EInOutError(QStringLiteral("Cannot copy %1 to %2").arg(ASourcePath, path));
    // QFile::copy carries over the source's permissions, so a read-only source would leave a
    // read-only local copy.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
    int64_t written = 0;
    if (FileLastWriteTime(path, written)) file->SetLastWriteTime(UnixMillisecondsToDateTime(written));
    return file;
}

void TDocumentFiles::Refresh(bool AClearCache) {
    Calls << QStringLiteral("Refresh %1").arg(AClearCache ? QStringLiteral("true") : QStringLiteral("false"));
}

void TDocumentFiles::ClearCache(bool AForce) {
    Calls << QStringLiteral("ClearCache %1").arg(AForce ? QStringLiteral("true") : QStringLiteral("false"));
}

void TDocumentFiles::ExportData(const QString& AFolder) {
    for (const auto& file : fFiles) {
        const QString source = file->Path();
        // Folder entries and files whose local copy is absent are passed over without an error.
        if (source.isEmpty() || !QFileInfo(source).isFile()) continue;
        const QString target = TPathHelper::ResolveUnderRoot(AFolder, file->GetName());
        if (QFile::exists(target)) QFile::remove(target);
        if (!QFile::copy(source, target))
            throw EInOutError(QStringLiteral("Cannot copy %1 to %2").arg(source, target));
    }
}

void TDocumentFiles::ImportData(const QString& AFolder) {
    Clear();
    // The listing is not recursive and leaves out subfolders, so just the top level is imported,
    // hidden files included, in name order.
    const QFileInfoList entries = QDir(AFolder).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& entry : entries)
        if (entry.fileName() != QLatin1String("attributes.json")) Add(entry.fileName(), entry.filePath());
    Open();
}
