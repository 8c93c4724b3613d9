// The cache folders of the clients: deleting them on request, a list of folders never cleared,
// and, while enabled, a background cleaner that empties watched folders of entries past their
// lifetime and deletes files that could not be deleted when they were released. Files still to
// delete are marked in the settings ("cache", group "ForRemoval"), so a later run finishes what an
// earlier one could not. Symbolic links are deleted as entries of their own, never followed.
#pragma once

#include "Common/Common.Classes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TCache;

// The cleaner's thread, named "Cleaner". It is started by its constructor and stopped and joined
// by its destructor.
class TWatchedCleaner {
public:
    explicit TWatchedCleaner(TCache* ACache);
    ~TWatchedCleaner();
    TWatchedCleaner(const TWatchedCleaner&) = delete;
    TWatchedCleaner& operator=(const TWatchedCleaner&) = delete;

    // A file (watch_file) is marked for removal; a folder is watched: its content (watch_content)
    // or the folder itself, each entry for the response time in minutes (0: at every pass,
    // 0xFFFF: the cleaner's lifetime).
    void AddWatch(const QString& path, bool watch_file, bool watch_content, uint16_t responce_time_min);
    // Takes a file's mark away, or the first watch of the folder (compared without regard to case,
    // with its trailing "/").
    void RemoveWatch(const QString& path, bool watch_file);

    // One pass over the watches, from the last to the first, then over the marked files.
    void CleanUp(bool force);
    void CleanUpMarkedForRemoval();

    int32_t CleanInterval() const { return fCleanInterval; }
    void SetCleanInterval(int32_t seconds) { fCleanInterval = seconds; }
    int32_t CleanFrequency() const { return fCleanFrequency; }
    void SetCleanFrequency(int32_t ms) { fCleanFrequency = ms; }
    int32_t Lifetime() const { return fLifetime; }
    void SetLifetime(int32_t minutes) { fLifetime = minutes; }

    // Asks the thread to end; it finishes the entry it is at.
    void Terminate();
    bool Terminated() const { return fTerminated; }

private:
    struct TWatch {
        QString Path; // with its trailing "/"
        uint32_t Tag; // bits 16-31 the response time in minutes, bits 0-7 the content flag
    };

    TCache* fCache;
    std::vector<TWatch> fWathces;
    // Serializes every reading and change of the watch list; held for a whole pass.
    std::mutex fWatchSync;
    std::atomic<int32_t> fCleanInterval{30};
    std::atomic<int32_t> fCleanFrequency{500};
    std::atomic<int32_t> fLifetime{30};
    std::atomic<bool> fTerminated{false};
    std::mutex fWaitSync;
    std::condition_variable fWake;
    std::thread fThread;

    void Execute();
};

class TCache : public TPersistent {
public:
    TCache();
    // Stops and joins the cleaner before anything it reads goes.
    ~TCache() override;

    bool Enabled() const { return fEnabled; }
    // On: a new cleaner starts. Off: the cleaner is stopped and joined.
    void SetEnabled(bool value);

    // A folder that is never cleared, nor any folder above it.
    void Exclude(const QString& ADir);
    void AddWatch(const QString& path, bool watch_file, bool watch_content, uint16_t responce_time_min);
    void RemoveWatch(const QString& path, bool watch_file);
    // When enabled: the folder is cleared as ClearCacheDirectories does.
    bool DeleteData(const QString& ACachePath, bool AForce);
    // When enabled: one forced pass with no lifetime on the calling thread, then the cache root is
    // cleared without force.
    void Clear();
    // Deletes the folder with everything in it; without force only read-only files go, so a folder
    // holding a writable file stays, with its parents. False when something was left.
    bool ClearCacheDirectories(const QString& ADir, bool AForce);
    // Whether the folder, with or without its trailing "/", is in the exclusion list.
    bool IsExcluded(const QString& ADir) const;

    TWatchedCleaner* WatchedCleaner() const { return fWatchedCleaner.get(); }

private:
    bool fEnabled = false;
    std::unique_ptr<TWatchedCleaner> fWatchedCleaner;
    QStringList fExcludes;
    mutable std::mutex fExcludesSync;
};

// The program's cache, made on first use (disabled).
TCache& Cache();
