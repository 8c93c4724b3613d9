// Client-only data classes made at run time for query and SQL results whose columns match no stored
// class, kept in one process-wide registry by key.
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"

#include "Client/v8/v8.Classes.h"

#include "Client/model/Client.Session.h"

#include <mutex>
#include <thread>

namespace {

TTemporaryClassRegistry& Registry() {
    return TTemporaryClassRegistry::Instance();
}

} // namespace

TTemporaryDataClass::TTemporaryDataClass(Tv8Context* AContext, TSession* ASession, TDataClass* AClassOfClasses,
                                         TRecords* AOwner)
    : TDataClass(ASession, AClassOfClasses, AOwner), fContext(AContext),
      fLive(AContext ? AContext->LiveFlag() : TRef<Tv8LiveFlag>()) {
    // A client-only class claims no security, integrity or change log of its own.
    if (fDataClass && fDataClass->fidx_Flags >= 0) SetValueQuietly(fDataClass->fidx_Flags, TVariant(int32_t(0)));
    std::vector<TRemoval> removals;
    Registry().Register(this, [&removals](TTemporaryClassRegistry::TEntry* AEntry) {
        removals.push_back(static_cast<TTemporaryDataClass*>(AEntry)->TakeRemovalLocked());
    });
    // The class definition, made now (a new class reads nothing from the server).
    GetDefinition();
    Remove(std::move(removals));
}

TTemporaryDataClass::~TTemporaryDataClass() {
    Registry().Unregister(this);
    // Templates not yet given back are released on the context's thread.
    std::vector<TRemoval> removals;
    removals.push_back(TRemoval{fContext, fLive, QString(), std::move(fRecordTemplate), std::move(fRecordsTemplate)});
    if (removals.front().RecordTemplate || removals.front().RecordsTemplate) Remove(std::move(removals));
}

int32_t TTemporaryDataClass::Index() const {
    return Registry().Key(this);
}

void TTemporaryDataClass::FlagAsUnused() {
    Registry().FlagUnused(this);
}

bool TTemporaryDataClass::IsUnused() const {
    return Registry().IsUnused(this);
}

void TTemporaryDataClass::SetNames(const QString& AName, const QString& AJSName) {
    if (fDataClass) {
        SetValueQuietly(fDataClass->fidx_Name, AName);
        SetValueQuietly(fDataClass->fidx_JSName, AJSName);
    }
    GetDefinition()->SetName(AName);
    GetDefinition()->SetJavaScriptName(AJSName);
    Registry().SetJSName(this, AJSName);
}

void TTemporaryDataClass::SetScriptTemplates(TClassTemplate* ARecordTemplate, TClassTemplate* ARecordsTemplate) {
    Registry().ForEach(false, [&](TTemporaryClassRegistry::TEntry* AEntry) {
        if (AEntry != this) return;
        if (ARecordTemplate) fRecordTemplate = TRef<TInterfacedObject>(ARecordTemplate);
        if (ARecordsTemplate) fRecordsTemplate = TRef<TInterfacedObject>(ARecordsTemplate);
    });
}

TTemporaryDataClass::TRemoval TTemporaryDataClass::TakeRemovalLocked() {
    return TRemoval{fContext, fLive, TTemporaryClassRegistry::JSNameLocked(this), std::move(fRecordTemplate),
                    std::move(fRecordsTemplate)};
}

void TTemporaryDataClass::RunInContext(Tv8Context* AContext, const std::function<void()>& AWork) {
    if (!AContext || std::this_thread::get_id() == AContext->Thread())
        AWork();
    else
        v8SynchronizeToMainThread(AWork);
}

namespace {

// Script classes taken out of an engine, kept until their context is released: records and sets
// the script still holds refer to their class's data until then. Script thread only; never freed
// at program end (the engine may be gone by then).
struct TRemovedClass {
    TRef<Tv8LiveFlag> Live;
    TRef<TInterfacedObject> Template;
    // Met only after its context had gone: its engine may be gone too, so it is never released.
    bool Orphan = false;
};
std::vector<TRemovedClass>& RemovedClasses() {
    static auto* removed = new std::vector<TRemovedClass>();
    return *removed;
}
// Held while the list changes: a pool thread may park what a gone context left.
std::mutex& RemovedClassesLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
void Park(TRemovedClass&& AEntry) {
    const std::lock_guard<std::mutex> lock(RemovedClassesLock());
    RemovedClasses().push_back(std::move(AEntry));
}

} // namespace

void TTemporaryDataClass::ReleaseRemovedClasses() {
    std::vector<TRemovedClass> released;
    const std::lock_guard<std::mutex> lock(RemovedClassesLock());
    std::vector<TRemovedClass>& removed = RemovedClasses();
    std::vector<TRemovedClass> kept;
    for (TRemovedClass& entry : removed)
        if ((entry.Live && entry.Live->fLive) || entry.Orphan) kept.push_back(std::move(entry));
    removed.swap(kept);
    released.swap(kept);
}

void TTemporaryDataClass::Remove(std::vector<TRemoval>&& ARemovals) {
    for (TRemoval& removal : ARemovals) {
        if (!removal.Context) continue;
        if (!removal.Live || !removal.Live->fLive) {
            // The context is gone, and maybe its engine: what is left is kept, never touched.
            for (TRef<TInterfacedObject>* templ : {&removal.RecordTemplate, &removal.RecordsTemplate})
                if (*templ) Park(TRemovedClass{removal.Live, std::move(*templ), true});
            continue;
        }
        RunInContext(removal.Context, [&removal] {
            removal.RecordTemplate = nullptr;
            removal.RecordsTemplate = nullptr;
            if (!removal.Live || !removal.Live->fLive || removal.JSName.isEmpty()) return;
            for (const QString& name : {removal.JSName, removal.JSName + u's'}) {
                TClassTemplate* templ = removal.Context->Engine()->GetClass(name);
                if (!templ) continue;
                // No twin is made from it any more; its constructor goes while the context lives.
                templ->_js_class_constructor = nullptr;
                templ->_class_data._constructor = nullptr;
                Park(TRemovedClass{removal.Live, TRef<TInterfacedObject>(templ), false});
                removal.Context->RemoveClass(name);
            }
        });
    }
}

void TTemporaryDataClass::RemoveFromContext() {
    std::vector<TRemoval> removals;
    Registry().ForEach(false, [&](TTemporaryClassRegistry::TEntry* AEntry) {
        if (AEntry == this) removals.push_back(TakeRemovalLocked());
    });
    Remove(std::move(removals));
}

void TTemporaryDataClass::RemoveUnusedFromContext() {
    std::vector<TRemoval> removals;
    Registry().ForEach(true, [&](TTemporaryClassRegistry::TEntry* AEntry) {
        removals.push_back(static_cast<TTemporaryDataClass*>(AEntry)->TakeRemovalLocked());
    });
    Remove(std::move(removals));
}

void TTemporaryDataClass::RemoveAllFromContext() {
    std::vector<TRemoval> removals;
    Registry().ForEach(false, [&](TTemporaryClassRegistry::TEntry* AEntry) {
        removals.push_back(static_cast<TTemporaryDataClass*>(AEntry)->TakeRemovalLocked());
    });
    Remove(std::move(removals));
}

TTemporaryDataClass* TTemporaryDataClass::GetByJSName(const QString& AJSName) {
    TTemporaryDataClass* found = nullptr;
    Registry().Find(AJSName, [&found](TTemporaryClassRegistry::TEntry* AEntry) {
        found = static_cast<TTemporaryDataClass*>(AEntry);
    });
    return found;
}

void TTemporaryDataClass::CleanupCheck(Tv8Context* AContext) {
    if (Registry().CreationCounter() % kCleanupInterval != 0) return;
    if (AContext) AContext->ThreadSafeEval<TVoid>(QStringLiteral("gc.js"), QStringLiteral("gc()"));
    RemoveUnusedFromContext();
    if (AContext) AContext->ThreadSafeEval<TVoid>(QStringLiteral("gc.js"), QStringLiteral("gc()"));
}

int32_t TTemporaryDataClass::CreationCounter() {
    return Registry().CreationCounter();
}

int32_t TTemporaryDataClass::NextKey() {
    return Registry().NextKey();
}

int32_t TTemporaryDataClass::RegisteredCount() {
    return Registry().Count();
}

// ---------------------------------------------------------------------------------------------

TTemporaryDataClassDataRecords::TTemporaryDataClassDataRecords(TSession* ASession, TTemporaryDataClass* ADataClass,
                                                               bool ACheckSecurity)
    : TDataRecords(ASession, static_cast<TDataClass*>(ADataClass), static_cast<IDataClass*>(ADataClass),
                   ACheckSecurity) {}

TTemporaryDataClassDataRecords::~TTemporaryDataClassDataRecords() {
    if (auto* cls = dynamic_cast<TTemporaryDataClass*>(fDataClass)) cls->FlagAsUnused();
}

TRef<TRecords> TTemporaryDataClassDataRecords::CreateRecords() {
    auto* cls = dynamic_cast<TTemporaryDataClass*>(fDataClass);
    if (!cls) return TDataRecords::CreateRecords();
    return TRef<TRecords>(new TTemporaryDataClassDataRecords(fClientSession, cls, fCheckSecurity));
}
