// Files of a folder that several processes use at once (one user's cache folder, which each of the
// user's sessions fills).
#include "Common/Common.SharedFolder.h"

#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders whose lock this thread holds: a step under a folder's lock may call another one.
thread_local QStringList gLockedFolders;

[[noreturn]] void RaiseWrite(const QString& AFileName, int AError) {
    throw EWriteError(
        Format(QStringLiteral("Cannot write file \"%s\". %s"), AFileName, qt_error_string(AError)));
}

} // namespace

TSharedFolderLock::TSharedFolderLock(const QString& AFolder)
    : fFolder(QDir::cleanPath(QDir(AFolder).absolutePath())) {
    // flock ties the lock to each opening of the file, so a second open by the same thread would
    // wait for itself forever. A nested object leaves fHandle at -1 instead and relies on the
    // outer one, which must outlive it.
    if (gLockedFolders.contains(fFolder)) return;
    QDir().mkpath(fFolder);
    const QString path = fFolder + QStringLiteral("/.lock");
    do
        fHandle = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    while (fHandle < 0 && errno == EINTR);
    if (fHandle < 0)
        throw EFOpenError(
            Format(QStringLiteral("Cannot open file \"%s\". %s"), path, qt_error_string(errno)));
    int result;
    do
        result = ::flock(fHandle, LOCK_EX);
    while (result < 0 && errno == EINTR);
    if (result != 0) {
        // close may overwrite errno, so the code is saved first. The handle is closed here because
        // a throwing constructor never reaches the destructor.
        const int error = errno;
        ::close(fHandle);
        throw EFOpenError(
            Format(QStringLiteral("Cannot lock file \"%s\". %s"), path, qt_error_string(error)));
    }
    gLockedFolders.append(fFolder);
}

TSharedFolderLock::~TSharedFolderLock() {
    if (fHandle < 0) return;
    // Closing the handle releases the lock. The lock file itself stays, since removing it would
    // let two processes lock different files under one name.
    gLockedFolders.removeOne(fFolder);
    ::close(fHandle);
}

QString StagedFileName(const QString& AFileName) {
    const QFileInfo info(AFileName);
    // For "/c/a.txt" this gives "/c/.a.txt.", a new GUID and ".~tmp". Staying in the same folder
    // lets rename replace the file in one step.
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.' + NewGuid() +
           QStringLiteral(".~tmp");
}

void PlaceStagedFile(const QString& AStaged, const QString& AFileName) {
    if (::rename(QFile::encodeName(AStaged).constData(), QFile::encodeName(AFileName).constData()) != 0)
        RaiseWrite(AFileName, errno);
}

void ReplaceFileText(const QString& AFileName, const QString& AText) {
    const QString staged = StagedFileName(AFileName);
    const QByteArray stagedPath = QFile::encodeName(staged);
    const int fd = ::open(stagedPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw EFCreateError(
            Format(QStringLiteral("Cannot create file \"%s\". %s"), staged, qt_error_string(errno)));
    bool placed = false;
    // Removes the staged file when writing or renaming throws.
    const TScopeGuard remove([&] {
        if (!placed) ::unlink(stagedPath.constData());
    });
    {
        const TScopeGuard closeFd([fd] { ::close(fd); });
        const QByteArray bytes = AText.toUtf8();
        // write may take only part of the bytes: if 4 of 10 go out, the next pass sends 6 from
        // offset 4. Empty text skips the loop and leaves an empty file.
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) RaiseWrite(staged, errno);
            written += n;
        }
        // The mask drops the file type bits, so 0100600 becomes 0600. When there is no file yet,
        // the mode given to open stays.
        if (struct stat current{}; ::stat(QFile::encodeName(AFileName).constData(), &current) == 0)
            ::fchmod(fd, current.st_mode & 07777);
    }
    PlaceStagedFile(staged, AFileName);
    placed = true;
}
