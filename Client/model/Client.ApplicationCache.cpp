// The session's application cache: per app name met, the app record that defines the app and the
// app's running instances.
#include "Client/model/Client.ApplicationCache.h"

#include "Client/model/Client.Session.h"

#include "Common/Common.Classes.h"

#include <algorithm>

namespace {
Tv8Object* Twin(IApplication* AInstance) {
    return dynamic_cast<Tv8Object*>(AInstance->_obj());
}

TDateTime CreationTime(IApplication* AInstance) {
    auto* app = dynamic_cast<TApplication*>(AInstance->_obj());
    return app ? app->InstanceCreationTime() : 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TApplicationInstances

void TApplicationInstances::Add(IApplication* AInstance) {
    if (!AInstance) return;
    fItems.emplace_back(AInstance);
    if (Tv8Object* twin = Twin(AInstance)) ScriptBinding()->MakeStrong(twin);
}

bool TApplicationInstances::Remove(IApplication* AInstance) {
    const auto found = std::find_if(fItems.begin(), fItems.end(), [&](const TRef<IApplication>& AItem) {
        return AItem.get() == AInstance;
    });
    if (found == fItems.end()) return false;
    TRef<IApplication> removed = std::move(*found);
    fItems.erase(found);
    if (Tv8Object* twin = Twin(removed.get())) ScriptBinding()->MakeWeak(twin);
    return true;
}

void TApplicationInstances::Clear() {
    while (!fItems.empty())
        Remove(fItems.back().get());
}

bool TApplicationInstances::Contains(IApplication* AInstance) const {
    return std::any_of(fItems.begin(), fItems.end(),
                       [&](const TRef<IApplication>& AItem) { return AItem.get() == AInstance; });
}

// ---------------------------------------------------------------------------------------------
// TApplicationCache

TApplicationCacheEntry* TApplicationCache::Get(const QString& AName) {
    Assert(!AName.isEmpty(), "Cannot query ApplicationCache with empty app name!");
    std::unique_ptr<TApplicationCacheEntry>& entry = fEntries[AName];
    if (!entry) entry = std::make_unique<TApplicationCacheEntry>();
    return entry.get();
}

TApplicationCacheEntry* TApplicationCache::Existing(const QString& AName) const {
    const auto found = fEntries.find(AName);
    return found == fEntries.end() ? nullptr : found->second.get();
}

void TApplicationCache::MarkChanged(const QString& AAppID) {
    for (const auto& [name, entry] : fEntries) {
        auto* app = entry->Application ? dynamic_cast<TApplication*>(entry->Application->_obj()) : nullptr;
        if (app && (AAppID.isEmpty() || app->GetIDText().compare(AAppID, Qt::CaseInsensitive) == 0))
            entry->Changed = true;
    }
}

void TApplicationCache::Clear() {
    for (const auto& [name, entry] : fEntries)
        entry->Instances.Clear();
    fEntries.clear();
}

TApplicationCacheEntry* TApplicationCache::Find(const QString& ANameReferer) const {
    TApplicationCacheEntry* best = nullptr;
    qsizetype bestLength = 0;
    for (const auto& [name, entry] : fEntries) {
        if (!entry->Application) continue;
        auto* app = dynamic_cast<TApplication*>(entry->Application->_obj());
        const QString folder = app ? app->CacheDir() : QString();
        if (folder.isEmpty() || folder.size() <= bestLength) continue;
        if (!ANameReferer.startsWith(folder, Qt::CaseInsensitive)) continue;
        best = entry.get();
        bestLength = folder.size();
    }
    return best;
}

std::vector<TRef<IApplication>> TApplicationCache::ApplicationInstances() const {
    std::vector<TRef<IApplication>> all;
    for (const auto& [name, entry] : fEntries)
        for (int32_t i = 0; i < entry->Instances.Count(); ++i) {
            IApplication* instance = entry->Instances.Get(i);
            if (std::none_of(all.begin(), all.end(),
                             [&](const TRef<IApplication>& AKnown) { return AKnown.get() == instance; }))
                all.emplace_back(instance);
        }
    std::stable_sort(all.begin(), all.end(), [](const TRef<IApplication>& A, const TRef<IApplication>& B) {
        return CreationTime(A.get()) < CreationTime(B.get());
    });
    return all;
}

// ---------------------------------------------------------------------------------------------
// The session's cache

void TSession::TApplicationCacheDeleter::operator()(TApplicationCache* ACache) const {
    delete ACache;
}

TApplicationCache* TSession::GetApplicationCache() {
    if (!fApplicationCache) fApplicationCache.reset(new TApplicationCache());
    return fApplicationCache.get();
}

TApplicationCacheEntry* TSession::ApplicationCache(const QString& AName) {
    return GetApplicationCache()->Get(AName);
}

TApplicationInstances* TSession::ApplicationInstances(const QString& AName) {
    return &ApplicationCache(AName)->Instances;
}

std::vector<TRef<IApplication>> TSession::ApplicationInstances() {
    return GetApplicationCache()->ApplicationInstances();
}

void TSession::AppsChanged(const QString& AAppID) {
    if (fApplicationCache) fApplicationCache->MarkChanged(AAppID);
}

void TSession::ClearApplicationCache() {
    if (fApplicationCache) fApplicationCache->Clear();
}
