// The session's application cache: per app name met, the app record that defines the app and the
// app's running instances. An instance in a list is held strongly by its script twin, and weakly
// again once it leaves the list. Main thread only; nothing here is locked.
#pragma once

#include "Client/model/Client.Applications.h"

#include <QString>

#include <map>
#include <memory>
#include <vector>

// The running instances of one app: counted references; one added is made strong on the script
// side, one removed (also by Clear and by the list's end) weak.
class TApplicationInstances {
public:
    TApplicationInstances() = default;
    TApplicationInstances(const TApplicationInstances&) = delete;
    TApplicationInstances& operator=(const TApplicationInstances&) = delete;
    ~TApplicationInstances() { Clear(); }

    void Add(IApplication* AInstance);
    // False when the list does not hold it.
    bool Remove(IApplication* AInstance);
    void Clear();
    int32_t Count() const { return int32_t(fItems.size()); }
    IApplication* Get(int32_t AIndex) const { return fItems[size_t(AIndex)].get(); }
    bool Contains(IApplication* AInstance) const;

private:
    std::vector<TRef<IApplication>> fItems;
};

class TApplicationCacheEntry {
public:
    // The app record that defines the app; none until a launch or a run sets it.
    TRef<IApplication> Application;
    TApplicationInstances Instances;
    // The server said the app changed since its modules were loaded: its next import reads the
    // record again and loads the new files.
    bool Changed = false;
};

class TApplicationCache {
public:
    // The entry of the name, added empty when there is none; names differing in case are different
    // entries. An empty name fails an assertion.
    TApplicationCacheEntry* Get(const QString& AName);
    // The entry of the name; none when there is none (nothing is added).
    TApplicationCacheEntry* Existing(const QString& AName) const;
    // Marks the entries whose app has that id (letter case aside; every entry with an app for an
    // empty id) as changed.
    void MarkChanged(const QString& AAppID);
    // The entry whose app's cache folder is the longest prefix of the path, ignoring case; entries
    // without an app or folder are skipped, and of two folders of one length the first in name
    // order wins. None when no folder matches.
    TApplicationCacheEntry* Find(const QString& ANameReferer) const;
    // Empties every instance list in name order, then drops the entries.
    void Clear();
    int32_t Count() const { return int32_t(fEntries.size()); }
    // Every entry's instances, each once, earliest created first.
    std::vector<TRef<IApplication>> ApplicationInstances() const;

private:
    std::map<QString, std::unique_ptr<TApplicationCacheEntry>> fEntries;
};
