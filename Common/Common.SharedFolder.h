// Files of a folder that several processes use at once (one user's cache folder, which each of the
// user's sessions fills): a lock of the whole folder, and a replacement of a file that a reader
// sees whole or not at all.
#pragma once

#include <QString>

// The lock of a shared folder: the lock file ".lock" in it, locked with flock until the object
// goes, so that a check of a file and its replacement happen as one step. Made with the folder
// when it is missing. A thread that holds the folder's lock already takes it again at no cost;
// other threads wait as other processes do.
class TSharedFolderLock {
public:
    explicit TSharedFolderLock(const QString& AFolder);
    ~TSharedFolderLock();
    TSharedFolderLock(const TSharedFolderLock&) = delete;
    TSharedFolderLock& operator=(const TSharedFolderLock&) = delete;
    // The lock file's name: the folder's bookkeeping, never one of its contents.
    static bool IsLockFile(const QString& AFileName) { return AFileName == QLatin1String(".lock"); }

private:
    QString fFolder;
    int fHandle = -1; // none when the thread held the lock already
};

// A new hidden file name beside the file, for content that is renamed into its place.
QString StagedFileName(const QString& AFileName);
// Renames the staged file over the file; raises EWriteError naming the file.
void PlaceStagedFile(const QString& AStaged, const QString& AFileName);
// Writes the text as UTF-8 into a staged file beside the file and renames it over the file,
// keeping the file's mode, so that a reader sees the old text or the new one whole, never a part.
// The caller holds the folder's lock when other processes write there too.
void ReplaceFileText(const QString& AFileName, const QString& AText);
