// The cache folders of the clients.
#include "Common/Common.Cache.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <chrono>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint16_t LifetimeResponse = 0xFFFF;

QString WithTrailingDelimiter(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// An entry as lstat sees it: a symbolic link is an entry of its own, whatever it points at.
struct TEntry {
    QString Path;
    bool Folder = false;
    bool ReadOnly = false;
    QDateTime Modified;
};

bool StatEntry(const QString& path, TEntry& entry) {
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
    entry.Path = path;
    entry.Folder = S_ISDIR(st.st_mode);
    entry.ReadOnly = !S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
    entry.Modified =
        QDateTime::fromMSecsSinceEpoch(int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
    return true;
}

bool EntryExists(const QString& path) {
    TEntry entry;
    return StatEntry(path, entry);
}

// Every entry of the folder, hidden ones included.
std::vector<TEntry> Entries(const QString& folder) {
    std::vector<TEntry> entries;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        TEntry entry;
        if (StatEntry(dir.filePath(name), entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

void ClearReadOnly(const TEntry& entry) {
    if (!entry.ReadOnly) return;
    struct stat st {};
    const QByteArray path = QFile::encodeName(entry.Path);
    if (lstat(path.constData(), &st) == 0) chmod(path.constData(), st.st_mode | S_IWUSR);
}

bool RemoveEntry(const TEntry& entry) {
    ClearReadOnly(entry);
    const QByteArray path = QFile::encodeName(entry.Path);
    return (entry.Folder ? rmdir(path.constData()) : unlink(path.constData())) == 0;
}

bool RemoveFolder(const QString& folder) {
    TEntry entry;
    return StatEntry(folder, entry) && entry.Folder && RemoveEntry(entry);
}

// Empties the folder of files at or before the cut-off (all files when ages are not checked) and
// removes it when nothing newer was kept.
bool RemoveOlderEntries(const QString& folder, bool checkAges, const QDateTime& cutOff) {
    bool result = true;
    for (const TEntry& entry : Entries(folder)) {
        if (entry.Folder) {
            if (result) result = RemoveOlderEntries(entry.Path, checkAges, cutOff);
        } else if (!checkAges || entry.Modified <= cutOff) {
            RemoveEntry(entry);
        } else {
            result = false;
        }
    }
    return result && RemoveFolder(folder);
}

// The marks of files still to delete; each use has its own settings object, so that the cleaner
// and the callers never share one.
TRef<TSettings> CacheSettings() {
    return MakeRef<TSettings>(QStringLiteral("cache"), nullptr);
}

const QString ForRemoval = QStringLiteral("ForRemoval");

// The marks are one settings file that the cleaner and its callers each read, change and write
// back; one at a time, so that neither writes back a copy older than the other's change.
std::mutex& MarksSync() {
    static std::mutex sync;
    return sync;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TWatchedCleaner

TWatchedCleaner::TWatchedCleaner(TCache* ACache) : fCache(ACache) {
    AddWatch(Environment().fTempDir, false, true, LifetimeResponse);
    fThread = std::thread([this] { Execute(); });
}

TWatchedCleaner::~TWatchedCleaner() {
    Terminate();
    if (fThread.joinable()) fThread.join();
}

void TWatchedCleaner::Terminate() {
    {
        const std::lock_guard lock(fWaitSync);
        fTerminated = true;
    }
    fWake.notify_all();
}

void TWatchedCleaner::AddWatch(const QString& path, bool watch_file, bool watch_content,
                               uint16_t responce_time_min) {
    if (watch_file) {
        const std::lock_guard marksLock(MarksSync());
        const TRef<TSettings> settings = CacheSettings();
        settings->GetSettings(ForRemoval)
            ->SetValue(path, QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
        return;
    }
    const std::lock_guard lock(fWatchSync);
    fWathces.push_back(
        TWatch{WithTrailingDelimiter(path), uint32_t(responce_time_min) << 16 | (watch_content ? 1u : 0u)});
}

void TWatchedCleaner::RemoveWatch(const QString& path, bool watch_file) {
    if (watch_file) {
        const std::lock_guard marksLock(MarksSync());
        const TRef<TSettings> settings = CacheSettings();
        settings->GetSettings(ForRemoval)->DeleteValue(path);
        return;
    }
    const std::lock_guard lock(fWatchSync);
    for (auto it = fWathces.begin(); it != fWathces.end(); ++it)
        if (it->Path.compare(path, Qt::CaseInsensitive) == 0) {
            fWathces.erase(it);
            return;
        }
}

void TWatchedCleaner::CleanUp(bool force) {
    {
        const std::lock_guard lock(fWatchSync);
        const QDateTime now = QDateTime::currentDateTime();
        for (size_t i = fWathces.size(); i-- > 0;) {
            const TWatch& watch = fWathces[i];
            const uint16_t response = uint16_t(watch.Tag >> 16);
            const bool content = (watch.Tag & 0xFF) != 0;
            const QDateTime cutOff =
                now.addSecs(-60 * int64_t(response == LifetimeResponse ? fLifetime.load() : response));
            const bool everything = force || response == 0;
            if (content) {
                for (const TEntry& entry : Entries(watch.Path)) {
                    if (!force && fTerminated) return;
                    if (!everything && entry.Modified > cutOff) continue;
                    if (entry.Folder)
                        RemoveOlderEntries(entry.Path, !everything, cutOff);
                    else
                        RemoveEntry(entry);
                }
                continue;
            }
            TEntry folder;
            if (StatEntry(watch.Path, folder) && (everything || folder.Modified <= cutOff)) {
                try {
                    fCache->ClearCacheDirectories(watch.Path, false);
                } catch (const Exception&) {
                }
            }
            if (!EntryExists(watch.Path)) fWathces.erase(fWathces.begin() + std::ptrdiff_t(i));
        }
    }
    CleanUpMarkedForRemoval();
}

void TWatchedCleaner::CleanUpMarkedForRemoval() {
    const std::lock_guard marksLock(MarksSync());
    const TRef<TSettings> settings = CacheSettings();
    TSettings* marks = settings->GetSettings(ForRemoval);
    for (const QString& path : marks->Identifiers()) {
        TEntry entry;
        // Only files are marked; a folder of that name is left alone and its mark kept.
        if (StatEntry(path, entry) && !entry.Folder) RemoveEntry(entry);
        if (!EntryExists(path)) marks->DeleteValue(path);
    }
}

void TWatchedCleaner::Execute() {
    SetThreadName(QStringLiteral("Cleaner"));
    while (!fTerminated) {
        try {
            CleanUp(false);
        } catch (...) {
            // A failing pass is tried again at the next one.
        }
        std::unique_lock lock(fWaitSync);
        fWake.wait_for(lock, std::chrono::seconds(fCleanInterval.load()),
                       [this] { return fTerminated.load(); });
    }
}

// ---------------------------------------------------------------------------------------------
// TCache

TCache::TCache() = default;

TCache::~TCache() {
    fWatchedCleaner.reset();
}

void TCache::SetEnabled(bool value) {
    if (value == fEnabled) return;
    fEnabled = value;
    if (value)
        fWatchedCleaner = std::make_unique<TWatchedCleaner>(this);
    else
        fWatchedCleaner.reset();
}

void TCache::Exclude(const QString& ADir) {
    const std::lock_guard lock(fExcludesSync);
    for (const QString& dir : std::as_const(fExcludes))
        if (dir.compare(ADir, Qt::CaseInsensitive) == 0) return;
    fExcludes += ADir;
}

bool TCache::IsExcluded(const QString& ADir) const {
    const QString withDelimiter = WithTrailingDelimiter(ADir);
    const std::lock_guard lock(fExcludesSync);
    for (const QString& dir : fExcludes) {
        const QString excluded = WithTrailingDelimiter(dir);
        if (excluded.compare(withDelimiter, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

void TCache::AddWatch(const QString& path, bool watch_file, bool watch_content, uint16_t responce_time_min) {
    if (fWatchedCleaner) fWatchedCleaner->AddWatch(path, watch_file, watch_content, responce_time_min);
}

void TCache::RemoveWatch(const QString& path, bool watch_file) {
    if (fWatchedCleaner) fWatchedCleaner->RemoveWatch(path, watch_file);
}

bool TCache::DeleteData(const QString& ACachePath, bool AForce) {
    if (!fEnabled || !QFileInfo(ACachePath).isDir()) return false;
    return ClearCacheDirectories(ACachePath, AForce);
}

void TCache::Clear() {
    if (!fEnabled || !fWatchedCleaner) return;
    const int32_t lifetime = fWatchedCleaner->Lifetime();
    fWatchedCleaner->SetLifetime(0);
    try {
        fWatchedCleaner->CleanUp(true);
    } catch (...) {
    }
    fWatchedCleaner->SetLifetime(lifetime);
    ClearCacheDirectories(Environment().fCacheRootDir, false);
}

bool TCache::ClearCacheDirectories(const QString& ADir, bool AForce) {
    Assert(!ADir.isEmpty(), "Dir path is empty in ClearCacheDirectories");
    if (IsExcluded(ADir)) return false;
    bool result = true;
    for (const TEntry& entry : Entries(ADir)) {
        if (entry.Folder) {
            if (result) result = ClearCacheDirectories(entry.Path, AForce);
            continue;
        }
        if (!AForce && !entry.ReadOnly) {
            result = false;
            continue;
        }
        ClearReadOnly(entry);
        if (result) result = RemoveEntry(entry);
    }
    return result && RemoveFolder(ADir);
}

TCache& Cache() {
    // The environment is made first, so that it outlives the cache and its cleaner at exit.
    Environment();
    static TCache cache;
    return cache;
}
