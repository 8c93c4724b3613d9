// The storages of the server: the storage records and their list, the data storages with their
// pools of driver instances, the file storages with their file drivers, and the thread-safe list
// of counted objects that holds each of them.
#pragma once

#include "Common/Common.Containers.h"
#include "Common/Common.Interfaces.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Storage.DataDriver.Open.h"
#include "server/storage/Server.Storage.FileDriver.h"

#include "Common/Common.Data.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Counted objects behind a re-entrant reader/writer lock: each entry holds one reference of the
// list's. Reads share the lock, changes take it exclusively; ForEach and Sort hold it for their
// whole run, so a callback may read the list again from the same thread. GetObject, Filter and
// ToArray hand out entries without a reference (valid while the list keeps them); Get, Find,
// First, Last and FilterAs hand out counted ones. List, PList, the iteration and OnNotify take no
// lock: their callers hold it through Lock/Unlock.

template <class T> class TThreadInterfacedObjectList : public TObject, public TThreadListLock {
public:
    using TNotifyEvent = typename TInterfacedObjectList<T>::TNotifyEvent;

    TThreadInterfacedObjectList() = default;
    ~TThreadInterfacedObjectList() override { Clear(); }

    int32_t GetCount() const {
        return Reading([&] { return fList.Count(); });
    }
    int32_t Count() const { return GetCount(); }
    T* GetObject(int32_t i) const {
        return Reading([&] { return fList.GetObject(i); });
    }
    // Storing the object already at that position changes nothing.
    void SetObject(int32_t i, T* obj) {
        Writing([&] { fList.SetObject(i, obj); });
    }
    TSmartPointer<T> Get(int32_t i) const {
        return Reading([&] { return TSmartPointer<T>(fList.GetObject(i)); });
    }
    int32_t Add(T* obj) {
        return Writing([&] { return fList.Add(obj); });
    }
    T* AddSelf(T* obj) {
        Add(obj);
        return obj;
    }
    void Insert(int32_t i, T* obj) {
        Writing([&] { fList.Insert(i, obj); });
    }
    T* InsertSelf(int32_t i, T* obj) {
        Insert(i, obj);
        return obj;
    }
    // Releases the entries from the last to the first.
    void Clear() {
        Writing([&] { fList.Clear(); });
    }
    void Delete(int32_t i) {
        Writing([&] { fList.Delete(i); });
    }
    // Every match, from the last to the first.
    void Delete(const TFuncIs<T>& predicate) {
        Writing([&] { fList.Delete(predicate); });
    }
    // The former position, or -1 when the object is not in the list.
    int32_t Remove(T* obj) {
        return Writing([&] { return fList.Remove(obj); });
    }
    // Takes the object out with the list's reference, which passes to the caller; -1 when absent.
    int32_t Detach(T* obj) {
        return Writing([&] { return fList.Detach(obj); });
    }
    void Exchange(int32_t i, int32_t j) {
        Writing([&] { fList.Exchange(i, j); });
    }
    void Move(int32_t from, int32_t to) {
        Writing([&] { fList.Move(from, to); });
    }
    int32_t IndexOf(T* obj) const {
        return Reading([&] { return fList.IndexOf(obj); });
    }
    bool Exists(T* obj) const { return IndexOf(obj) >= 0; }
    void ForEach(const TFuncFor<T>& callback) const {
        Reading([&] { fList.ForEach(callback); });
    }
    // The first match, or an empty pointer.
    TSmartPointer<T> Find(const TFuncIs<T>& predicate) const {
        return Reading([&] { return TSmartPointer<T>(fList.Find(predicate)); });
    }
    // A missing predicate raises EAssertionFailed.
    std::vector<T*> Filter(const TFuncIs<T>& predicate) const {
        Assert(bool(predicate));
        return Reading([&] {
            std::vector<T*> matches;
            for (T* obj : fList)
                if (predicate(obj)) matches.push_back(obj);
            return matches;
        });
    }
    // The entries' interfaces I for which the predicate holds; entries without I are skipped. A
    // missing predicate raises EAssertionFailed.
    template <class I> std::vector<TRef<I>> FilterAs(const IFuncIs<I>& predicate) const {
        Assert(bool(predicate));
        return Reading([&] {
            std::vector<TRef<I>> matches;
            for (T* obj : fList) {
                TRef<I> intf(dynamic_cast<I*>(obj));
                if (intf && predicate(intf)) matches.push_back(std::move(intf));
            }
            return matches;
        });
    }
    std::vector<T*> ToArray() const {
        return Reading([&] { return fList.ToArray(); });
    }
    // Empty for an empty list.
    TSmartPointer<T> First() const {
        return Reading([&] { return TSmartPointer<T>(fList.Count() ? fList.First() : nullptr); });
    }
    TSmartPointer<T> Last() const {
        return Reading([&] { return TSmartPointer<T>(fList.Count() ? fList.Last() : nullptr); });
    }
    // Quicksort with the middle entry as pivot, under the write side (not stable).
    void Sort(const TComparison<T*>& comparison) {
        Writing([&] { fList.Sort(comparison); });
    }

    const std::vector<T*>& List() const noexcept { return fList.List(); }
    std::vector<T*>* PList() noexcept { return fList.PList(); }
    auto begin() const noexcept { return fList.begin(); }
    auto end() const noexcept { return fList.end(); }
    TNotifyEvent GetOnNotify() const { return fList.OnNotify(); }
    void SetOnNotify(TNotifyEvent value) { fList.OnNotify() = std::move(value); }

private:
    mutable TInterfacedObjectList<T> fList;
};

class IDataDriver;
class TStorages;
class TDataStorages;
class TFileStorages;

// ---------------------------------------------------------------------------------------------
// A storage: a named place with a data storage and, when configured, a file storage. Its fields
// are written at creation and by the loader under the storage list's write lock.

class TStorage : public TInterfacedObject, public virtual IStorage {
    Q_GADGET
    QV_OBJECT(TStorage)
public:
    explicit TStorage(TStorages* AStorages) : fStorages(AStorages) {}

    QString GetID() override { return fID; }
    void SetID(const QString& Value) { fID = Value; }
    QString GetName() override { return fName; }
    void SetName(const QString& Value) override { fName = Value; }
    QString GetLabel() override { return fLabel; }
    void SetLabel(const QString& Value) override { fLabel = Value; }
    QString GetDescripiton() override { return fDescripiton; }
    void SetDescripiton(const QString& Value) override { fDescripiton = Value; }
    TStorageType GetType() override { return fType; }
    void SetType(TStorageType Value) override { fType = Value; }
    QString GetOptions() override { return fOptions; }
    void SetOptions(const QString& Value) override { fOptions = Value; }
    TDateTime GetArchivalPeriodStart() override { return fArchivalPeriodStart; }
    void SetArchivalPeriodStart(TDateTime Value) override { fArchivalPeriodStart = Value; }
    TDateTime GetArchivalPeriodEnd() override { return fArchivalPeriodEnd; }
    void SetArchivalPeriodEnd(TDateTime Value) override { fArchivalPeriodEnd = Value; }
    bool GetActive() override { return fActive; }
    void SetActive(bool Value) override { fActive = Value; }
    bool GetIsValid() override { return fIsValid.load(); }
    bool GetIsOperational() override { return true; }
    // The scheduler and the requests read these while a storage add or edit sets them anew: each
    // reader takes a counted copy under the parts' lock, so a part that is replaced lives on for
    // whoever still holds it.
    TRef<IDataStorage> GetDataStorage() override { return DataStorage(); }
    TRef<IFileStorage> GetFileStorage() override { return FileStorage(); }
    TRef<IServerDataStorage> DataStorage() const {
        const std::lock_guard guard(fPartsLock);
        return fDataStorage;
    }
    TRef<IServerFileStorage> FileStorage() const {
        const std::lock_guard guard(fPartsLock);
        return fFileStorage;
    }
    void SetDataStorage(IServerDataStorage* Value) {
        TRef<IServerDataStorage> replaced(Value);
        const std::lock_guard guard(fPartsLock);
        std::swap(fDataStorage, replaced);
    }
    void SetFileStorage(IServerFileStorage* Value) {
        TRef<IServerFileStorage> replaced(Value);
        const std::lock_guard guard(fPartsLock);
        std::swap(fFileStorage, replaced);
    }
    // The system storage always replicates the grantees and is never read-only.
    bool GetReplicateGrantees() override { return GetIsSystem() || fReplicateGrantees; }
    void SetReplicateGrantees(bool Value) override { fReplicateGrantees = Value; }
    bool GetReadonly() override { return !GetIsSystem() && fReadonly; }
    void SetReadonly(bool Value) override { fReadonly = Value; }
    bool GetIsSystem() override { return fID == QStringView(SSystemStorageID); }
    // The storage service writes SYS$STORAGE itself.
    void Save() override {}
    void Delete() override {}
    // Taken out of its list: holders keep a usable object that reports itself invalid.
    void SetInvalid() { fIsValid = false; }

private:
    QString fID;
    TStorageType fType;
    QString fName;
    QString fLabel;
    QString fDescripiton;
    QString fOptions;
    bool fActive = true;
    bool fReplicateGrantees = true;
    bool fReadonly = false;
    TDateTime fArchivalPeriodStart = 0;
    TDateTime fArchivalPeriodEnd = 0;
    std::atomic<bool> fIsValid{true};
    mutable std::mutex fPartsLock;
    TRef<IServerDataStorage> fDataStorage;
    TRef<IServerFileStorage> fFileStorage;
    TStorages* fStorages; // the list that made it; not counted
};

// ---------------------------------------------------------------------------------------------
// A database and the pool of driver instances through which the server reaches it. Each driver
// transaction handed out has a slot (a driver instance) of its own, unless the driver pools its
// connections itself, in which case all transactions share the driver of the first slot. At most
// the pool size of transactions are out at once: a caller waits up to PermitTimeout for a free
// slot. Drivers are loaded when a slot is first needed and replaced once found free and older than
// DriverMaxAge.

class TDataStorage : public TInterfacedObject, public virtual IServerDataStorage {
    Q_GADGET
    QV_OBJECT(TDataStorage)
public:
    using TTickSource = std::function<uint64_t()>;
    static constexpr uint64_t DriverMaxAge = 900000;
    static constexpr std::chrono::milliseconds PermitTimeout{15000};

    explicit TDataStorage(TDataStorages* ADataStorages);
    ~TDataStorage() override;

    QString GetDriver() override { return fDriver; }
    void SetDriver(const QString& Value) override { fDriver = Value; }
    void SetName(const QString& Value) override { fName = Value; }
    QString GetName() override { return fName; }
    void SetPassword(const QString& Value) override { fPassword = Value; }
    QString GetPassword() override { return fPassword; }
    void SetUserName(const QString& Value) override { fUserName = Value; }
    QString GetUserName() override { return fUserName; }
    void SetHostName(const QString& Value) override { fHostName = Value; }
    QString GetHostName() override { return fHostName; }
    void SetCharset(const QString& Value) override { fCharset = Value; }
    QString GetCharset() override { return fCharset; }
    bool GetUTC() override { return fUTC; }
    void SetUTC(bool Value) override { fUTC = Value; }
    // Slots below the new size keep their drivers; transactions out stay counted against the new
    // size, and a release of one whose slot went never frees another slot.
    void SetLicenseCount(uint32_t Value) override;
    uint32_t GetLicenseCount() override;
    bool TestConnection() override { return false; }
    bool Backup(const QString& APath) override { return false; }

    QString Kind() override;
    TRef<IDataDriverTransaction> AcquireTransaction(ILog* ALog) override;
    TVariant NextSequenceValue(const QString& AName) override;
    // Empties every slot (transactions out keep their drivers and stay counted) and loads the
    // first one; an invalid driver is logged and leaves the storage not loaded.
    void LoadDrivers() override { LoadDrivers(TDriverOpen::Attach); }
    // With TDriverOpen::Create the first driver may make the database when it is not there (the set-up,
    // a storage being added); the drivers loaded later, into any slot, only ever attach.
    void LoadDrivers(TDriverOpen AOpen);
    bool Loaded() override { return !Kind().isEmpty(); }

    // The clock that drivers' ages are measured with (the monotonic milliseconds of the driver
    // binding) and the longest wait for a free slot; for tests.
    void SetTickSource(TTickSource ATick) { fTick = std::move(ATick); }
    void SetPermitTimeout(std::chrono::milliseconds ATimeout) { fPermitTimeout = ATimeout; }

private:
    struct TPool;
    struct TSlot;

    TDataStorages* fDataStorages; // the list that made it; not counted
    QString fDriver;
    QString fName;
    QString fHostName;
    QString fUserName;
    QString fPassword;
    QString fCharset;
    bool fUTC = true;
    QString fKind;
    // Set once, by LoadDrivers; read without the lock by AcquireTransaction.
    std::atomic<bool> fDriverPoolsConnections{false};
    // The slots; guarded by the pool's lock. fPool is shared with the release callbacks of the
    // drivers, which may outlive the storage.
    std::vector<TSlot> fDataDrivers;
    std::shared_ptr<TPool> fPool;
    TTickSource fTick;
    std::chrono::milliseconds fPermitTimeout = PermitTimeout;

    // A new driver for the slot, bound to a release callback of its own.
    TSlot LoadDriver(int32_t slot, TDriverOpen AOpen = TDriverOpen::Attach);
    void EmptySlot(int32_t slot);
    [[noreturn]] void RaiseLoadError(IDataDriver* ADriver) const;
    [[noreturn]] void RaisePoolError(const QString& AText) const;
    QString BusyDiagnostics(uint64_t now) const;
    // Waits for a permit; raises the time-out error when none came.
    void TakePermit();
};

// ---------------------------------------------------------------------------------------------
// A file archive and its file driver instances; each call goes to the next driver in turn.

class TFileStorage : public TInterfacedObject, public virtual IServerFileStorage {
    Q_GADGET
    QV_OBJECT(TFileStorage)
public:
    explicit TFileStorage(TFileStorages* AFileStorages) : fFileStorages(AFileStorages) {}

    QString GetName() override { return fName; }
    void SetName(const QString& Value) override { fName = Value; }
    uint32_t GetLicenseCount() override { return fLicenseCount; }
    void SetLicenseCount(uint32_t Value) override { fLicenseCount = Value; }
    QString GetDriver() override { return fDriver; }
    void SetDriver(const QString& Value) override { fDriver = Value; }
    QString GetHostName() override { return fHostName; }
    void SetHostName(const QString& Value) override { fHostName = Value; }
    QString GetUserName() override { return fUserName; }
    void SetUserName(const QString& Value) override { fUserName = Value; }
    QString GetPassword() override { return fPassword; }
    void SetPassword(const QString& Value) override { fPassword = Value; }

    void FileArchive(const QString& AFilePath, QString& AArchiveID) override;
    void FileRetrieve(const QString& AArchiveID, QString& AFilePath) override;
    void FileDelete(const QString& AArchiveID) override;
    void FileDiscard(const QString& AArchiveID) override;
    bool TestConnection() override { return false; }
    bool Backup(const QString& APath) override { return false; }

    // Creates the driver instances missing up to the pool size (one for a size of 0); stops at the
    // first invalid one, which is logged.
    void LoadDrivers() override;
    bool Loaded() override { return fFileDrivers.Count() > 0; }
    // The driver for the next call: the turn runs over the drivers actually loaded. Raises when
    // there is none.
    TRef<IFileDriver> FileDriver();

private:
    TFileStorages* fFileStorages; // the list that made it; not counted
    uint32_t fLicenseCount = 0;
    QString fName;
    QString fPassword;
    QString fDriver;
    TThreadInterfaceList<IFileDriver> fFileDrivers;
    std::atomic<uint32_t> fFileDriversPicker{0};
    std::atomic<bool> fDriverPoolsConnections{false};
    QString fUserName;
    QString fHostName;
};

// ---------------------------------------------------------------------------------------------
// The lists. Data and file storages are shared by name between storages.

class TDataStorages : public TInterfacedObject, public virtual IDataStorages {
    Q_GADGET
    QV_OBJECT(TDataStorages)
public:
    explicit TDataStorages(IyrServer* AServer) : fServer(AServer) {}

    int32_t Count() override { return fList.GetCount(); }
    TRef<IServerDataStorage> GetByName(const QString& AName) override;
    TRef<IServerDataStorage> Get(int32_t AIndex) override { return fList.Get(AIndex).get(); }
    TRef<IServerDataStorage> Add() override { return fList.AddSelf(new TDataStorage(this)); }
    TRef<IServerDataStorage> Append(IServerDataStorage* AStorage) override;
    void Delete(IServerDataStorage* AStorage) override;
    // Removes every entry whose name is not among the names (compared exactly).
    void KeepNamed(const QStringList& ANames);

private:
    TThreadInterfacedObjectList<TDataStorage> fList;
    TRef<IyrServer> fServer;
};

class TFileStorages : public TInterfacedObject, public virtual IFileStorages {
    Q_GADGET
    QV_OBJECT(TFileStorages)
public:
    explicit TFileStorages(IyrServer* AServer) : fServer(AServer) {}

    int32_t Count() override { return fList.GetCount(); }
    TRef<IServerFileStorage> Get(int32_t AIndex) override { return fList.Get(AIndex).get(); }
    TRef<IServerFileStorage> GetByName(const QString& AName) override;
    TRef<IServerFileStorage> Add() override { return fList.AddSelf(new TFileStorage(this)); }
    TRef<IServerFileStorage> Append(IServerFileStorage* AStorage) override;
    void Delete(IServerFileStorage* AStorage) override;
    // Removes every entry whose name is not among the names (compared exactly).
    void KeepNamed(const QStringList& ANames);

private:
    TThreadInterfacedObjectList<TFileStorage> fList;
    TRef<IyrServer> fServer;
};

class TStorages : public TInterfacedObject, public virtual IServerStorages {
    Q_GADGET
    QV_OBJECT(TStorages)
public:
    explicit TStorages(IyrServer* AServer);
    ~TStorages() override;

    int32_t Count() override { return fList.GetCount(); }
    TRef<IStorage> Get(int32_t AIndex) override { return fList.Get(AIndex).get(); }
    // Case matters.
    TRef<IStorage> GetByID(const QString& AID) override;
    TRef<IStorage> GetByName(const QString& AName) override;
    // A new list over the same server sharing the entries of that type; empty, never none.
    TRef<IStorages> GetByType(TStorageType AType) override;
    TRef<IStorage> Add() override;
    TRef<IStorage> Append(IStorage* AStorage) override;
    // Removes every entry with the storage's identifier (A to Z folded) and marks it invalid.
    void Delete(IStorage* AStorage) override;
    TStorageArray ToArray() override;
    TRef<IStorages> Filter(const IFuncIs<IStorage>& APredicate) override;
    bool HasOracleStorage() override;

    // Which data storages (by their database name) a reload attaches with creation; none when
    // empty.
    using TCreates = std::function<bool(const QString& ADataStorageName)>;

    // The system storage as the server's configuration describes it, with pools of one; its
    // drivers are loaded. Only the set-up passes TDriverOpen::Create: a start never makes its database.
    TRef<IStorage> AddSystemStorage(TDriverOpen AOpen = TDriverOpen::Attach);
    // Reads SYS$STORAGE through the root session and brings the lists into line with it, under
    // the list's write lock throughout. A failure ends it where it happened, earlier rows applied.
    void Init() override { Init(TCreates()); }
    // Init in which the data storages that ACreates names may make their databases (a storage
    // add, the set-up's own storages).
    void Init(const TCreates& ACreates);
    // The reconciliation on all columns of all rows of SYS$STORAGE: data and file storages created
    // or updated (drivers reloaded only when the connection changed), storage records updated,
    // and whatever no row names any more removed. Objects keep their identity across reloads.
    void InitStorages(IData* ADataSet, const TCreates& ACreates = TCreates());

    IyrServer* Server() const { return fServer.get(); }
    TDataStorages& DataStorages() const { return *fDataStorages; }
    TFileStorages& FileStorages() const { return *fFileStorages; }
    TThreadInterfacedObjectList<TStorage>& List() { return fList; }

private:
    TThreadInterfacedObjectList<TStorage> fList;
    TRef<IyrServer> fServer;
    TRef<TFileStorages> fFileStorages;
    TRef<TDataStorages> fDataStorages;

    // A new list over the same server holding the entries for which the predicate holds.
    TRef<TStorages> Subset(const TFuncIs<TStorage>& APredicate);
};
