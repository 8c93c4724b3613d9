// Client-only data classes made at run time for query and SQL results whose columns match no stored
// class, kept in one process-wide registry by key (from 10000; the key of a freed class is taken by
// the next one). Their script classes (the record class named by the script name, the record-set
// class by that name and "s") are removed from the context lazily: when the next temporary class is
// made after the record set that showed a class's rows has gone, by the clean-up check (every 50th
// creation, between two garbage collections) and when the context goes.
//
// Threads: asynchronous selects make classes on pool threads while the script thread makes its own;
// the registry, the next key and the creation counter are kept under one mutex, which is never held
// while the context's thread is waited for. Removing script classes always runs on the context's
// thread (handed over and waited for from any other).
#pragma once

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"

#include "Client/v8/v8.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryRegistry.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TClassTemplate;

class TTemporaryDataClass : public TDataClass, public TTemporaryClassRegistry::TEntry {
    Q_GADGET
    QV_OBJECT(TTemporaryDataClass)
public:
    // A class record of the class list's class (AClassOfClasses), new and without flags, registered
    // under a free key.
    TTemporaryDataClass(Tv8Context* AContext, TSession* ASession, TDataClass* AClassOfClasses, TRecords* AOwner);
    ~TTemporaryDataClass() override;

    // The registry key; -1 until registered.
    int32_t Index() const;
    Tv8Context* Context() const { return fContext; }
    // The record set that showed the class's rows has gone.
    void FlagAsUnused();
    bool IsUnused() const;
    // The two script class templates the context made for the class's records and record sets,
    // kept until the class's script classes are removed.
    void SetScriptTemplates(TClassTemplate* ARecordTemplate, TClassTemplate* ARecordsTemplate);
    // Releases the two templates and removes the script classes named by the script name and that
    // name and "s" from the context; nothing while the session has no context. The class stays
    // registered.
    void RemoveFromContext();

    static void RemoveUnusedFromContext();
    // The engine's templates of removed script classes stay until their context is released (the
    // script's records and sets of the class refer to them); the session calls this after it
    // released a context, on the script thread.
    static void ReleaseRemovedClasses();
    static void RemoveAllFromContext();
    // The first registered class whose script name is the text, exactly; none when there is none.
    static TTemporaryDataClass* GetByJSName(const QString& AJSName);

    // Evaluates "gc()", sweeps the unused classes and evaluates "gc()" again when the creation
    // counter is a multiple of the clean-up interval; run before every temporary class is made.
    static void CleanupCheck(Tv8Context* AContext);
    static constexpr int32_t kCleanupInterval = 50;
    // The process-wide counters, for tests.
    static int32_t CreationCounter();
    static int32_t NextKey();
    static int32_t RegisteredCount();

    // Runs the work on the context's thread: at once there, handed over and waited for elsewhere.
    static void RunInContext(Tv8Context* AContext, const std::function<void()>& AWork);
    // NAME and JSNAME, quietly; the registry finds the class by the script name.
    void SetNames(const QString& AName, const QString& AJSName);

    // What removing a class's script classes needs, taken under the registry's lock.
    struct TRemoval {
        Tv8Context* Context = nullptr;
        TRef<Tv8LiveFlag> Live;
        QString JSName;
        TRef<TInterfacedObject> RecordTemplate;
        TRef<TInterfacedObject> RecordsTemplate;
    };

private:
    // Collects under the lock what removing the class's script classes needs.
    TRemoval TakeRemovalLocked();
    static void Remove(std::vector<TRemoval>&& ARemovals);

    Tv8Context* fContext = nullptr;
    TRef<Tv8LiveFlag> fLive;
    TRef<TInterfacedObject> fRecordTemplate;
    TRef<TInterfacedObject> fRecordsTemplate;
};

// The record set of a temporary class; when it goes, its class is flagged unused.
class TTemporaryDataClassDataRecords : public TDataRecords {
    Q_GADGET
    QV_OBJECT(TTemporaryDataClassDataRecords)
public:
    TTemporaryDataClassDataRecords(TSession* ASession, TTemporaryDataClass* ADataClass, bool ACheckSecurity);
    ~TTemporaryDataClassDataRecords() override;
    TRef<TRecords> CreateRecords() override;
};
