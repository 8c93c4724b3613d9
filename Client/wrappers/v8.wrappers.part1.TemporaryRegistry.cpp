// The process-wide registry of the temporary data classes: keys from 10000, the key of a freed
// entry reused by the next one, a creation counter for the clean-up check.
#include "Client/wrappers/v8.wrappers.part1.TemporaryRegistry.h"

TTemporaryClassRegistry& TTemporaryClassRegistry::Instance() {
    static TTemporaryClassRegistry registry;
    return registry;
}

// AOnUnused runs with fLock held, and std::mutex is not recursive, so an action that calls a
// locking method of the registry would deadlock; JSNameLocked is there for that.
int32_t TTemporaryClassRegistry::Register(TEntry* AEntry, const std::function<void(TEntry*)>& AOnUnused) {
    const std::lock_guard<std::mutex> lock(fLock);
    int32_t freeKey = -1;
    // Runs before the new entry is in the map, so that entry is not handed out itself. With no
    // break, the highest free key wins: with 10000 and 10002 free, 10002 is taken. An entry stays
    // flagged, so each later registration hands it out again until it is unregistered.
    for (const auto& [key, entry] : fEntries) {
        if (!entry)
            freeKey = key;
        else if (entry->fUnused && AOnUnused)
            AOnUnused(entry);
    }
    const int32_t key = freeKey >= 0 ? freeKey : fNextKey++;
    fEntries[key] = AEntry;
    AEntry->fKey = key;
    ++fCounter;
    return key;
}

void TTemporaryClassRegistry::Unregister(TEntry* AEntry) {
    const std::lock_guard<std::mutex> lock(fLock);
    const auto found = fEntries.find(AEntry->fKey);
    // The node stays with a null entry, which is how Register recognises a free key. An entry with
    // key -1 finds nothing, so a second call does no harm.
    if (found != fEntries.end() && found->second == AEntry) found->second = nullptr;
    AEntry->fKey = -1;
}

int32_t TTemporaryClassRegistry::Key(const TEntry* AEntry) {
    const std::lock_guard<std::mutex> lock(fLock);
    return AEntry->fKey;
}

void TTemporaryClassRegistry::FlagUnused(TEntry* AEntry) {
    const std::lock_guard<std::mutex> lock(fLock);
    AEntry->fUnused = true;
}

bool TTemporaryClassRegistry::IsUnused(const TEntry* AEntry) {
    const std::lock_guard<std::mutex> lock(fLock);
    return AEntry->fUnused;
}

void TTemporaryClassRegistry::SetJSName(TEntry* AEntry, const QString& AJSName) {
    const std::lock_guard<std::mutex> lock(fLock);
    AEntry->fJSName = AJSName;
}

void TTemporaryClassRegistry::ForEach(bool AOnlyUnused, const std::function<void(TEntry*)>& AUnderLock) {
    const std::lock_guard<std::mutex> lock(fLock);
    for (const auto& [key, entry] : fEntries)
        if (entry && (!AOnlyUnused || entry->fUnused)) AUnderLock(entry);
}

// Of entries sharing a name, the lowest key wins. An empty text matches entries whose name was not
// set yet.
bool TTemporaryClassRegistry::Find(const QString& AJSName, const std::function<void(TEntry*)>& AUnderLock) {
    const std::lock_guard<std::mutex> lock(fLock);
    for (const auto& [key, entry] : fEntries)
        if (entry && entry->fJSName == AJSName) {
            AUnderLock(entry);
            return true;
        }
    return false;
}

int32_t TTemporaryClassRegistry::CreationCounter() {
    const std::lock_guard<std::mutex> lock(fLock);
    // Unregister does not lower this count.
    return fCounter;
}

int32_t TTemporaryClassRegistry::NextKey() {
    const std::lock_guard<std::mutex> lock(fLock);
    return fNextKey;
}

int32_t TTemporaryClassRegistry::Count() {
    const std::lock_guard<std::mutex> lock(fLock);
    // Freed keys remain in the map, so its size would count too many.
    int32_t count = 0;
    for (const auto& [key, entry] : fEntries)
        count += entry ? 1 : 0;
    return count;
}
