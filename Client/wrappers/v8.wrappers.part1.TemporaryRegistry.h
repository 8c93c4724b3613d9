// The process-wide registry of the temporary data classes: keys from 10000, the key of a freed
// entry reused by the next one, a creation counter for the clean-up check. Asynchronous selects
// register entries on pool threads while the script thread registers its own: the map, the next
// key, the counter and the entries' registry fields are kept under one mutex, held only for the
// bookkeeping itself, never while another thread is waited for. Knows nothing of the engine or the
// record model.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

class TTemporaryClassRegistry {
public:
    // What the registry keeps of an entry; the fields are read and written under the lock only.
    class TEntry {
    public:
        virtual ~TEntry() = default;

    private:
        friend class TTemporaryClassRegistry;
        int32_t fKey = -1;
        bool fUnused = false;
        QString fJSName;
    };

    static constexpr int32_t kFirstKey = 10000;

    static TTemporaryClassRegistry& Instance();

    // Registers the entry under the last free key met, else under the next key; counts one
    // creation. Before that, every entry flagged unused is handed to AOnUnused, under the lock.
    // Returns the key.
    int32_t Register(TEntry* AEntry, const std::function<void(TEntry*)>& AOnUnused);
    // The key becomes free; the entry is no longer reached.
    void Unregister(TEntry* AEntry);
    int32_t Key(const TEntry* AEntry);
    void FlagUnused(TEntry* AEntry);
    bool IsUnused(const TEntry* AEntry);
    void SetJSName(TEntry* AEntry, const QString& AJSName);
    // The script name the registry keeps; only while the lock is held (in an action handed an entry).
    static const QString& JSNameLocked(const TEntry* AEntry) { return AEntry->fJSName; }
    // Every registered entry (only those flagged unused with AOnlyUnused), in key order, handed to
    // the action under the lock.
    void ForEach(bool AOnlyUnused, const std::function<void(TEntry*)>& AUnderLock);
    // The first registered entry of that script name (exactly), handed to the action under the lock;
    // false when there is none.
    bool Find(const QString& AJSName, const std::function<void(TEntry*)>& AUnderLock);

    int32_t CreationCounter();
    int32_t NextKey();
    // Registered entries (free keys not counted).
    int32_t Count();

private:
    std::mutex fLock;
    // A freed entry leaves its key mapped to nothing.
    std::map<int32_t, TEntry*> fEntries;
    int32_t fNextKey = kFirstKey;
    int32_t fCounter = 0;
};
