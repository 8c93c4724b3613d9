// The storages of the server.
#include "server/storage/Server.Storage.h"
#include "server/storage/Server.Storage.AccessStamp.Install.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Transaction.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace {

const QString SDataStorageClass = QStringLiteral("TDataStorage");
const QString SDataDriverMethod = QStringLiteral("TDataStorage.DataDriver");
const QString SAcquireMethod = QStringLiteral("DataStorage.AcquireTransaction");

// The library of a driver named by a storage row, inside the drivers folder whatever the name
// holds, and its ".ini" beside it when there is one.
struct TDriverFiles {
    // Library is the resolved path of the driver. Config is filled only when the ".ini" exists and
    // otherwise stays empty, which the driver constructors then receive as it is.
    QString Library;
    QString Config;
};

TDriverFiles DriverFiles(const QString& ADriver) {
    const QString folder = Environment().fStorageDriverDir;
    TDriverFiles files;
    files.Library = TPathHelper::ResolveUnderRoot(folder, ADriver);
    // The suffix goes after the whole library name, extension included: a library "x.dll" is
    // configured by "x.dll.ini", not by "x.ini".
    const QString ini = files.Library + QStringLiteral(".ini");
    if (QFileInfo::exists(ini)) files.Config = ini;
    return files;
}

// Gives the implementing object behind an interface, or null both for a null interface and for an
// object of another class, so callers have to test the result. The pointer is borrowed: it takes
// no reference of its own.
template <class T> T* ObjectOf(IBaseInterface* AIntf) {
    return AIntf ? dynamic_cast<T*>(AIntf->_obj()) : nullptr;
}

// Only the list's own data storages can be asked to create; one appended from elsewhere attaches.
void LoadDataDrivers(IServerDataStorage* AData, TDriverOpen AOpen) {
    if (auto* own = ObjectOf<TDataStorage>(AData))
        own->LoadDrivers(AOpen);
    else
        AData->LoadDrivers();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TDataStorage

// Permits are the free slots: at most Size are taken at once. A resize keeps the permits taken, so
// a smaller pool admits nobody until enough of them came back, and a release never lifts the free
// count above the size.
class TPermits {
public:
    // Takes a permit at once when one is free, otherwise waits up to the timeout for a release or
    // a larger size. False means that no permit was taken, so the caller must not release one;
    // each true is owed one Release.
    bool Acquire(std::chrono::milliseconds timeout) {
        std::unique_lock lock(fSync);
        if (fTaken >= fSize) {
            ++fWaiters;
            // The condition is tested again at each wake-up, under the lock. After a shrink from 3
            // to 2 with 3 taken, the first release leaves 2 of 2 taken and the woken waiter goes
            // back to sleep; the second leaves 1 and lets it in.
            const bool granted = fChanged.wait_for(lock, timeout, [&] { return fTaken < fSize; });
            --fWaiters;
            if (!granted) return false;
        }
        ++fTaken;
        return true;
    }
    // One permit came back, so one waiter is enough to wake. The waiter count is read under the
    // lock, but the notification is sent after it is let go, so the woken thread need not block on
    // it again.
    void Release() {
        bool wake;
        {
            std::lock_guard lock(fSync);
            // The test keeps the unsigned count from wrapping: a release at 0 would otherwise
            // leave it at its largest value and no later caller would be admitted.
            if (fTaken > 0) --fTaken;
            wake = fWaiters > 0;
        }
        if (wake) fChanged.notify_one();
    }
    void Resize(uint32_t size) {
        {
            std::lock_guard lock(fSync);
            fSize = size;
        }
        // Growth may free several permits at once, so all waiters look again; those for whom there
        // is still no room continue waiting for what is left of their timeout.
        fChanged.notify_all();
    }

private:
    std::mutex fSync;
    std::condition_variable fChanged;
    uint32_t fSize = 0;
    uint32_t fTaken = 0;
    uint32_t fWaiters = 0;
};

// What a driver's release callback reaches: the busy flags under the slots' lock, and the permits.
struct TDataStorage::TPool {
    // Guards more than the flags beside it: the slots, their tickets and the driver kind in
    // TDataStorage are read and changed under it too.
    std::mutex fSync;
    std::vector<bool> fBusy;
    // Has a lock of its own, which may be taken while fSync is held, as SetLicenseCount does. The
    // permits never reach back for fSync, so that order cannot turn round.
    TPermits fSemaphore;
};

// One slot's driver with the ticket its release callback holds. The ticket says whether the
// transaction out holds a permit and whether the driver still sits in its slot: a driver whose slot
// was emptied or resized away gives its permit back but touches no busy flag.
struct TDataStorage::TSlot {
    // Shared by the slot and the release callback, so it is still there for the callback after the
    // slot has been emptied. Its fields change under the pool's lock once the driver is in use.
    struct TTicket {
        int32_t Slot = 0;
        bool Current = true;
        // Set when a transaction leaves through AcquireTransaction with a permit. It stays false
        // for drivers that pool connections themselves and for NextSequenceValue, which returns
        // its permit on its own.
        bool HoldsPermit = false;
    };
    TRef<IDataDriver> Driver;
    std::shared_ptr<TTicket> Ticket;
};

TDataStorage::TDataStorage(TDataStorages* ADataStorages)
    : fDataStorages(ADataStorages), fDataDrivers(1), fPool(std::make_shared<TPool>()),
      fTick(&MonotonicMilliseconds) {
    // The busy flags run parallel to fDataDrivers and are indexed by the same slot number, so both
    // must have the same length whenever the pool's lock is free. The permits still stand at 0
    // here: nobody is admitted until SetLicenseCount gives them a size.
    fPool->fBusy.resize(1);
}

// Emptying the slots marks their tickets as no longer current. A transaction still out can end
// later all the same, because its callback shares ownership of the pool and does not use this
// object.
TDataStorage::~TDataStorage() {
    std::lock_guard lock(fPool->fSync);
    for (int32_t i = 0; i < int32_t(fDataDrivers.size()); ++i)
        EmptySlot(i);
}

// Sets the number of slots, with 0 taken as 1. Shrinking empties the slots past the new end even
// when their transactions are still out; those keep their permits until they finish, so the
// smaller pool admits newcomers only once enough of them have ended.
void TDataStorage::SetLicenseCount(uint32_t Value) {
    const uint32_t size = Value == 0 ? 1 : Value;
    {
        std::lock_guard lock(fPool->fSync);
        if (size == fDataDrivers.size() && fPool->fBusy.size() == size) {
            // An unchanged slot count must still reach the permits: a new storage has one slot but
            // a permit size of 0, so a first call with 1 would otherwise leave every caller
            // waiting until the timeout.
            fPool->fSemaphore.Resize(size);
            return;
        }
        for (int32_t i = int32_t(size); i < int32_t(fDataDrivers.size()); ++i)
            EmptySlot(i);
        fDataDrivers.resize(size);
        fPool->fBusy.resize(size);
    }
    // Comes after the slots have been resized, so that when the pool grows, a caller let in by a
    // new permit finds the slot that belongs to it.
    fPool->fSemaphore.Resize(size);
}

uint32_t TDataStorage::GetLicenseCount() {
    std::lock_guard lock(fPool->fSync);
    return uint32_t(fDataDrivers.size());
}

QString TDataStorage::Kind() {
    std::lock_guard lock(fPool->fSync);
    return fKind;
}

// Under the pool's lock.
void TDataStorage::EmptySlot(int32_t slot) {
    TSlot& entry = fDataDrivers[size_t(slot)];
    // Must come before the entry is replaced, as that drops the slot's hold on the ticket. From
    // here on the old driver's callback leaves the busy flag alone, which may by then belong to a
    // new driver in the same slot. HoldsPermit is left as it is, so the permit still comes back.
    if (entry.Ticket) entry.Ticket->Current = false;
    entry = TSlot();
    if (size_t(slot) < fPool->fBusy.size()) fPool->fBusy[size_t(slot)] = false;
}

// Builds a driver from the current settings together with its ticket, but does not put it into the
// slot; the caller does that. The result may hold a driver that failed to load, so Valid has to be
// asked before use. Settings changed later do not reach a driver already built.
TDataStorage::TSlot TDataStorage::LoadDriver(int32_t slot, TDriverOpen AOpen) {
    const TDriverFiles files = DriverFiles(fDriver);
    TSlot entry;
    entry.Ticket = std::make_shared<TSlot::TTicket>();
    entry.Ticket->Slot = slot;
    // Captures the pool and the ticket instead of this object, so it can run after the storage is
    // gone. It locks the pool's mutex, which is not recursive, and so must not be run by a thread
    // already holding it.
    TDataDriver::TReleaseTransaction release = [pool = fPool, ticket = entry.Ticket] {
        bool givePermit;
        {
            std::lock_guard lock(pool->fSync);
            // The size test covers a pool that has become shorter than the slot number, the
            // Current test a slot that has since been given to another driver.
            if (ticket->Current && size_t(ticket->Slot) < pool->fBusy.size())
                pool->fBusy[size_t(ticket->Slot)] = false;
            // Reads and clears the flag in one step under the lock, so a callback run twice for
            // one transaction gives back one permit, not two.
            givePermit = std::exchange(ticket->HoldsPermit, false);
        }
        if (givePermit) pool->fSemaphore.Release();
    };
    entry.Driver = new TDataDriver(files.Library, fName, fHostName, fUserName, fPassword, fCharset, fUTC,
                                   int32_t(fDataDrivers.size()), files.Config, std::move(release), AOpen);
    return entry;
}

// Takes no lock, since AcquireTransaction and NextSequenceValue also call it with the pool's lock
// held. A null driver is allowed and leaves the error text at the end empty.
void TDataStorage::RaiseLoadError(IDataDriver* ADriver) const {
    throw EServerError(SDataStorageClass, SDataDriverMethod, 0, esCritical,
                       QStringLiteral("Storage \"%s:%s\" failed to load driver \"%s\".\nPlease, check:\n"
                                      "- If your storage is accessible\n"
                                      "- If the database settings of the server's configuration file are good\n"
                                      "- If SYS$STORAGE config is good\n\n%s"),
                       fHostName, fName, fDriver, ADriver ? ADriver->Error() : QString());
}

// The text must hold two "%s" places, filled with the host and the name in that order.
void TDataStorage::RaisePoolError(const QString& AText) const {
    throw EServerError(SDataStorageClass, SAcquireMethod, 0, esCritical, AText, fHostName, fName);
}

// Call this before taking the pool's lock. The release callback needs that lock before it gives
// its permit back, so a caller waiting here with the lock held would keep out the very
// transactions it waits for.
void TDataStorage::TakePermit() {
    if (!fPool->fSemaphore.Acquire(fPermitTimeout))
        RaisePoolError(QStringLiteral("No free DataDriver to AcquireTransaction (timed out) in %s:%s!"));
}

// Drops all drivers and loads one into slot 0, which shows whether the settings work and what kind
// of database it is; the other slots are filled when AcquireTransaction or NextSequenceValue first
// needs them. A failure is logged, not thrown, and leaves the slot and the kind empty.
void TDataStorage::LoadDrivers(TDriverOpen AOpen) {
    std::lock_guard lock(fPool->fSync);
    for (int32_t i = 0; i < int32_t(fDataDrivers.size()); ++i)
        EmptySlot(i);
    fKind.clear();
    TSlot entry = LoadDriver(0, AOpen);
    if (entry.Driver->Valid()) {
        fKind = entry.Driver->Kind();
        // Set before the driver is in slot 0, but still under the pool's lock. A caller that
        // already sees the flag must take that lock to read the slot, so it waits until the driver
        // is there.
        if (entry.Driver->PoolConnections()) fDriverPoolsConnections.store(true, std::memory_order_release);
        fDataDrivers[0] = std::move(entry);
        return;
    }
    Log()->LogError(QStringLiteral("Failed loading driver for ") + fName, entry.Driver->Error());
    entry.Ticket->Current = false;
}

// Reads the slots without locking, so the caller must hold the pool's lock. The time must come
// from the same clock as the drivers' load times, in milliseconds.
QString TDataStorage::BusyDiagnostics(uint64_t now) const {
    QString text;
    for (size_t i = 0; i < fDataDrivers.size(); ++i) {
        IDataDriver* driver = fDataDrivers[i].Driver.get();
        if (!driver) {
            text += Format(QStringLiteral("Driver[%d] not loaded\r\n"), int32_t(i));
            continue;
        }
        text +=
            Format(QStringLiteral("Driver[%d] loaded since: %d ms. %s. Last Error: %s\r\n"), int32_t(i),
                   int64_t(now - driver->LoadedAt()),
                   driver->InTransaction() ? QStringLiteral("InTransaction") : QString(), driver->Error());
    }
    return text;
}

// There are two ways to a transaction. A driver that pools connections itself is shared by all
// callers, without permits or busy flags. Otherwise the caller takes a permit, then the first free
// slot, loading its driver if needed, and the slot and permit come back through the release
// callback when the transaction ends.
TRef<IDataDriverTransaction> TDataStorage::AcquireTransaction(ILog* ALog) {
    if (fDriverPoolsConnections.load(std::memory_order_acquire)) {
        TRef<IDataDriver> shared;
        {
            std::lock_guard lock(fPool->fSync);
            // Only the reference is copied under the lock. The driver is called after the lock is
            // let go, so callers sharing it do not queue here, and the reference keeps it alive if
            // the slot is emptied meanwhile.
            shared = fDataDrivers[0].Driver;
        }
        if (!shared || !shared->Valid()) RaiseLoadError(shared.get());
        return shared->AcquireTransaction(ALog);
    }

    TakePermit();
    TRef<IDataDriverTransaction> transaction;
    // The permit goes back unless a transaction leaves with it.
    TScopeGuard releasePermit([this] { fPool->fSemaphore.Release(); });
    {
        std::lock_guard lock(fPool->fSync);
        const uint64_t now = fTick();
        for (int32_t i = 0; i < int32_t(fDataDrivers.size()); ++i) {
            if (fPool->fBusy[size_t(i)]) continue;
            TSlot& entry = fDataDrivers[size_t(i)];
            // Age is checked on free slots only, so a driver is not replaced while its transaction
            // is out. With a limit of 1000 and a load time of 500, the driver is still used at
            // 1500 and replaced from 1501 on.
            if (!entry.Driver || entry.Driver->LoadedAt() + DriverMaxAge < now) {
                EmptySlot(i);
                entry = LoadDriver(i);
            }
            if (!entry.Driver->Valid()) RaiseLoadError(entry.Driver.get());
            transaction = entry.Driver->AcquireTransaction(ALog);
            // Marked only after the driver has handed out the transaction: if that call throws,
            // the slot stays free and the guard returns the permit.
            fPool->fBusy[size_t(i)] = true;
            entry.Ticket->HoldsPermit = true;
            break;
        }
        if (!transaction) {
            // A permit in hand should mean a free slot. When the scan finds none, the state of the
            // slots is written to the log while the lock still holds them steady, and the error is
            // raised after the lock is let go.
            const QString diagnostics = BusyDiagnostics(now);
            if (!diagnostics.isEmpty())
                Log()->LogError(
                    Format(QStringLiteral("Failed AcquireTransaction for Storage %s:%s"), fHostName, fName),
                    diagnostics);
        }
    }
    if (!transaction)
        RaisePoolError(QStringLiteral(
            "No free DataDriver to AcquireTransaction (THIS SHOULD NOT HAPPEN. SEE LOGS) in %s:%s!"));
    // From here the permit belongs to the ticket, whose callback gives it back; releasing it here
    // too would count one transaction as two releases.
    releasePermit.Dismiss();
    return transaction;
}

// Borrows a slot for a single call and gives it back itself, without the ticket. The pool's lock
// is held during the driver's call as well, so other users of this pool wait until the value has
// come back.
TVariant TDataStorage::NextSequenceValue(const QString& AName) {
    TakePermit();
    std::unique_lock lock(fPool->fSync);
    int32_t slot = -1;
    // The slot (under the pool's lock) and the permit go back however the call ends.
    const TScopeGuard giveBack([&] {
        if (slot >= 0) fPool->fBusy[size_t(slot)] = false;
        lock.unlock();
        fPool->fSemaphore.Release();
    });
    {
        for (int32_t i = 0; i < int32_t(fDataDrivers.size()) && slot < 0; ++i) {
            if (fPool->fBusy[size_t(i)]) continue;
            TSlot& entry = fDataDrivers[size_t(i)];
            if (!entry.Driver) entry = LoadDriver(i);
            slot = i;
        }
        if (slot < 0)
            RaisePoolError(QStringLiteral(
                "No free DataDriver to AcquireTransaction (THIS SHOULD NOT HAPPEN. SEE LOGS) in %s:%s!"));
        fPool->fBusy[size_t(slot)] = true;
        IDataDriver* driver = fDataDrivers[size_t(slot)].Driver.get();
        if (!driver->Valid()) RaiseLoadError(driver);
        return driver->NextSequenceValue(AName);
    }
}

// ---------------------------------------------------------------------------------------------
// TFileStorage

void TFileStorage::LoadDrivers() {
    // A driver that pools connections is the only one in the list, so loading again must remove it
    // first; otherwise the loop below would find the list already filled and load nothing.
    if (fDriverPoolsConnections && fFileDrivers.Count() > 0) fFileDrivers.Clear();
    TDriverFiles files;
    // With no driver named, or with "builtin", both paths stay empty and nothing is looked up in
    // the drivers folder.
    if (!fDriver.isEmpty() && !SameTextAZ(fDriver, u"builtin")) files = DriverFiles(fDriver);
    const uint32_t size = fLicenseCount == 0 ? 1 : fLicenseCount;
    // Starts at the number of drivers already present and adds what is missing: with 1 loaded and
    // a size of 3, two more are made. The first failure ends the loop, and the drivers loaded
    // before it stay in use.
    for (uint32_t i = uint32_t(fFileDrivers.Count()); i < size; ++i) {
        TRef<TFileDriver> driver(new TFileDriver(files.Library, fName, fHostName, fUserName, fPassword,
                                                 int32_t(fLicenseCount), files.Config));
        if (!driver->Valid()) {
            Log()->LogError(QStringLiteral("Failed loading driver for ") + fName, driver->Error());
            return;
        }
        fFileDrivers.Add(driver);
        if (driver->PoolConnections()) {
            fDriverPoolsConnections = true;
            return;
        }
    }
}

// Hands out the shared driver, or the next in turn: with 3 drivers and the picker at 0, the calls
// get drivers 1, 2, 0 and so on. No slot is reserved, so several callers may hold the same driver
// at once.
TRef<IFileDriver> TFileStorage::FileDriver() {
    fFileDrivers.Lock(true);
    TRef<IFileDriver> driver;
    const std::vector<TRef<IFileDriver>>& drivers = fFileDrivers.List();
    if (!drivers.empty())
        driver = fDriverPoolsConnections ? drivers.front() : drivers[(++fFileDriversPicker) % drivers.size()];
    fFileDrivers.Unlock(true);
    // Thrown only after the list is unlocked, since the lock is taken and released by hand and an
    // exception before that would leave it held.
    if (!driver)
        throw EServerError(QStringLiteral("TFileStorage"), QStringLiteral("FileStorage.FileDriver"), 0,
                           esError, QStringLiteral("File storage \"%s\" has no file driver loaded."), fName);
    return driver;
}

void TFileStorage::FileArchive(const QString& AFilePath, QString& AArchiveID) {
    FileDriver()->FileArchive(AFilePath, AArchiveID);
}

void TFileStorage::FileRetrieve(const QString& AArchiveID, QString& AFilePath) {
    FileDriver()->FileRetrieve(AArchiveID, AFilePath);
}

void TFileStorage::FileDelete(const QString& AArchiveID) {
    FileDriver()->FileDelete(AArchiveID);
}

void TFileStorage::FileDiscard(const QString& AArchiveID) {
    FileDriver()->FileDiscard(AArchiveID);
}

// ---------------------------------------------------------------------------------------------
// The lists

// Data and file storages are shared under their names.
template <class T> T* FindByName(const TThreadInterfacedObjectList<T>& AList, const QString& AName) {
    return AList.Find([&](T* s) { return SameTextAZ(s->GetName(), AName); }).get();
}

template <class T, class I> void DeleteByName(TThreadInterfacedObjectList<T>& AList, I* AStorage) {
    if (!AStorage) return;
    // Copied before the removal, because the list may hold the last reference to the storage. The
    // match is by name, so the entry removed need not be the very object passed in.
    const QString name = AStorage->GetName();
    AList.Delete([&](T* s) { return SameTextAZ(s->GetName(), name); });
}

// An object of another class is not added, yet it is returned like any other, so a result does not
// prove that the list holds it.
template <class T, class I> TRef<I> AppendObject(TThreadInterfacedObjectList<T>& AList, I* AStorage) {
    if (T* storage = ObjectOf<T>(AStorage)) AList.Add(storage);
    return AStorage;
}

template <class T> void KeepNamedIn(TThreadInterfacedObjectList<T>& AList, const QStringList& ANames) {
    // Names are compared by exact spelling here, while lookups go through SameTextAZ. That works
    // after InitStorages because it has just written each row's own spelling into the storage it
    // found.
    AList.Delete([&](T* s) { return !ANames.contains(s->GetName(), Qt::CaseSensitive); });
}

void TDataStorages::KeepNamed(const QStringList& ANames) {
    KeepNamedIn(fList, ANames);
}

void TFileStorages::KeepNamed(const QStringList& ANames) {
    KeepNamedIn(fList, ANames);
}

TRef<IServerDataStorage> TDataStorages::GetByName(const QString& AName) {
    return FindByName(fList, AName);
}

TRef<IServerDataStorage> TDataStorages::Append(IServerDataStorage* AStorage) {
    return AppendObject(fList, AStorage);
}

void TDataStorages::Delete(IServerDataStorage* AStorage) {
    DeleteByName(fList, AStorage);
}

TRef<IServerFileStorage> TFileStorages::GetByName(const QString& AName) {
    return FindByName(fList, AName);
}

TRef<IServerFileStorage> TFileStorages::Append(IServerFileStorage* AStorage) {
    return AppendObject(fList, AStorage);
}

void TFileStorages::Delete(IServerFileStorage* AStorage) {
    DeleteByName(fList, AStorage);
}

TStorages::TStorages(IyrServer* AServer)
    : fServer(AServer), fFileStorages(new TFileStorages(AServer)), fDataStorages(new TDataStorages(AServer)) {
}

TStorages::~TStorages() {
    fFileStorages = nullptr;
    fDataStorages = nullptr;
    fList.Clear();
}

TRef<IStorage> TStorages::GetByID(const QString& AID) {
    return fList.Find([&](TStorage* s) { return s->GetID() == AID; }).get();
}

TRef<IStorage> TStorages::GetByName(const QString& AName) {
    return fList.Find([&](TStorage* s) { return SameTextAZ(s->GetName(), AName); }).get();
}

// The new list refers to the same records, not to copies: a change to a record shows in both,
// while adding to or removing from one list leaves the other as it was. The result's own data and
// file storage lists start empty.
TRef<TStorages> TStorages::Subset(const TFuncIs<TStorage>& APredicate) {
    TRef<TStorages> result(new TStorages(fServer.get()));
    fList.ForEach([&](TStorage* s, int32_t) {
        if (APredicate(s)) result->fList.Add(s);
    });
    return result;
}

TRef<IStorages> TStorages::GetByType(TStorageType AType) {
    return Subset([&](TStorage* s) { return s->GetType() == AType; });
}

TRef<IStorages> TStorages::Filter(const IFuncIs<IStorage>& APredicate) {
    Assert(bool(APredicate));
    return Subset([&](TStorage* s) { return APredicate(TRef<IStorage>(s)); });
}

TRef<IStorage> TStorages::Add() {
    return fList.AddSelf(new TStorage(this));
}

TRef<IStorage> TStorages::Append(IStorage* AStorage) {
    return AppendObject(fList, AStorage);
}

void TStorages::Delete(IStorage* AStorage) {
    if (!AStorage) return;
    const QString id = AStorage->GetID();
    fList.Delete([&](TStorage* s) {
        if (!SameTextAZ(s->GetID(), id)) return false;
        // Others may still hold a reference to the record after it leaves the list, for instance
        // through a Subset, so it is marked before it goes.
        s->SetInvalid();
        return true;
    });
}

TStorageArray TStorages::ToArray() {
    TStorageArray result;
    fList.ForEach([&](TStorage* s, int32_t) { result.emplace_back(s); });
    return result;
}

// The kind is known only once a driver has loaded, so a storage whose driver failed does not
// count, whatever its settings say.
bool TStorages::HasOracleStorage() {
    return bool(fList.Find([](TStorage* s) {
        const TRef<IServerDataStorage> data = s->DataStorage();
        return s->GetActive() && data && SameTextAZ(data->Kind(), u"Oracle");
    }));
}

// ---------------------------------------------------------------------------------------------
// Loading the storages

namespace {

// The cell as text: no value, an empty date and an interface read as the empty text.
QString RowText(IData* AData, int32_t ARow, const QString& AName) {
    const TVariant v = AData->GetValueByName(ARow, AName);
    return VarIsNullOrClear(v) ? QString() : V2Str(v);
}

bool RowBool(IData* AData, int32_t ARow, const QString& AName) {
    return V2Bool(AData->GetValueByName(ARow, AName), false);
}

// Integers as they are, floats truncated, texts read as integers; anything else 0. Raised to the
// minimum.
uint32_t RowPoolSize(IData* AData, int32_t ARow, const QString& AName, int32_t AMinimum) {
    // The minimum is applied while the number is still signed. A stored -1 with a minimum of 2
    // becomes 2; converted first, it would turn into 4294967295.
    return uint32_t(std::max(V2Int(AData->GetValueByName(ARow, AName), 0), AMinimum));
}

TDateTime RowDate(IData* AData, int32_t ARow, const QString& AName) {
    const TVariant v = AData->GetValueByName(ARow, AName);
    return VarIsNullOrClear(v) ? NoDate : V2DateTime(v);
}

// Stored passwords are enciphered; an empty one stays empty.
QString RowPassword(IData* AData, int32_t ARow, const QString& AName) {
    const QString stored = RowText(AData, ARow, AName);
    return stored.isEmpty() ? QString() : DecryptPassword(stored);
}

QString HostOrLocalhost(const QString& AHost) {
    return AHost.isEmpty() ? QStringLiteral("localhost") : AHost;
}

} // namespace

// Builds the system record from the server's configuration alone, before any table can be read.
// InitStorages later finds it by its ID and updates it instead of adding a second one, and drops
// it if no row bears its name.
TRef<IStorage> TStorages::AddSystemStorage(TDriverOpen AOpen) {
    Log()->LogOperation(QStringLiteral("Loading system storage..."));
    IyrServerConfiguration* config = fServer->GetConfiguration();
    // Checked before Add, so that a missing configuration leaves no half-filled record in the
    // list.
    if (!config) throw Exception(QStringLiteral("The server has no configuration to load the system storage from"));
    TRef<IStorage> storage = Add();
    auto* record = ObjectOf<TStorage>(storage.get());
    record->SetID(QString::fromUtf16(SSystemStorageID));
    record->SetName(QString::fromUtf16(SSystemStorageName));
    record->SetType(TStorageType(u'W'));

    const TRef<IServerDataStorage> data = fDataStorages->Add();
    record->SetDataStorage(data.get());
    data->SetName(config->DataStorageName());
    data->SetDriver(config->DataStorageDriver());
    data->SetHostName(config->DataStorageHost());
    data->SetUserName(config->DataStorageUserName());
    data->SetPassword(config->DataStoragePassword());
    data->SetCharset(config->DataStorageCharset());
    data->SetUTC(config->DataStorageUTC());
    data->SetLicenseCount(1);
    Log()->LogOperation(QStringLiteral("Loading system data storage drivers %s:%s..."),
                        HostOrLocalhost(data->GetHostName()), data->GetName());
    // The settings above have to be complete by now, because the driver receives them when it is
    // constructed.
    LoadDataDrivers(data.get(), AOpen);

    const TRef<IServerFileStorage> files = fFileStorages->Add();
    record->SetFileStorage(files.get());
    files->SetName(config->FileStorageName());
    files->SetHostName(config->FileStorageHost());
    files->SetUserName(config->FileStorageUserName());
    files->SetPassword(config->FileStoragePassword());
    files->SetDriver(config->FileStorageDriver());
    files->SetLicenseCount(1);
    Log()->LogOperation(QStringLiteral("Loading system file storage drivers %s:%s..."),
                        HostOrLocalhost(files->GetHostName()), files->GetName());
    files->LoadDrivers();
    return storage;
}

void TStorages::Init(const TCreates& ACreates) {
    Log()->LogOperation(QStringLiteral("Loading storages..."));
    // Held over reading, loading and stamping alike. InitStorages takes the same lock again on
    // this thread, so the list's lock has to be re-entrant.
    std::lock_guard<TThreadInterfacedObjectList<TStorage>> guard(fList);
    const TRef<IServerSession> root = fServer->GetSession();
    if (!root) throw Exception(QStringLiteral("The server has no root session to read the storages with"));
    const TRef<IData> rows = root->StoragesRead();
    if (!rows) throw Exception(QStringLiteral("SYS$STORAGE gave no table"));
    InitStorages(rows.get(), ACreates);
    // Every database that holds access rows carries their change stamp from here on, a database
    // set up before it existed too.
    QSet<QString> stamped;
    fList.ForEach([&](TStorage* AStorage, int32_t) {
        const TRef<IServerDataStorage> data = AStorage->DataStorage();
        // Several records can lie in one database. The key lets the stamp be installed once for
        // each of them: two records with the same key lead to one installation. Storages without a
        // loaded driver are passed over.
        if (data && data->Loaded() && !stamped.contains(AccessStamp::DatabaseKey(data.get()))) {
            stamped.insert(AccessStamp::DatabaseKey(data.get()));
            AccessStamp::Install(data.get(), Log());
        }
    });
}

// Brings the lists in line with the table in three steps: data and file storages are updated or
// added and loaded where needed, then the records are filled in and linked to them by name, and
// last whatever no row names is removed. The order matters, as linking looks the storages up in
// the lists.
void TStorages::InitStorages(IData* ADataSet, const TCreates& ACreates) {
    std::lock_guard<TThreadInterfacedObjectList<TStorage>> guard(fList);
    const int32_t count = ADataSet->GetRecordsCount();
    IyrServerConfiguration* config = fServer->GetConfiguration();
    QStringList names, dataNames, fileNames;
    for (int32_t r = 0; r < count; ++r) {
        const QString name = RowText(ADataSet, r, QStringLiteral("NAME"));
        const QString dataName = RowText(ADataSet, r, QStringLiteral("DSNAME"));
        const QString fileName = RowText(ADataSet, r, QStringLiteral("FSNAME"));
        names.append(name);
        dataNames.append(dataName);
        if (!fileName.isEmpty()) fileNames.append(fileName);

        // Not constant, because for the system database the configured host replaces it below.
        // That happens before the comparison, so a row naming another node does not make the
        // storage look changed and reload.
        QString host = RowText(ADataSet, r, QStringLiteral("DSHOST"));
        const QString user = RowText(ADataSet, r, QStringLiteral("DSUSER"));
        const QString password = RowPassword(ADataSet, r, QStringLiteral("DSPWD"));
        const QString charset = RowText(ADataSet, r, QStringLiteral("DSCHARSET"));
        const QString driver = RowText(ADataSet, r, QStringLiteral("DSDRIVER"));
        // The system database is reached the way this server's configuration says: servers on
        // several machines over one replicated database share the row, each names its own node.
        if (config && SameTextAZ(dataName, config->DataStorageName()) &&
            SameTextAZ(driver, config->DataStorageDriver()))
            host = config->DataStorageHost();
        TRef<IServerDataStorage> data = fDataStorages->GetByName(dataName);
        // Worked out before the setters overwrite the old values. Two rows with the same DSNAME
        // and equal settings thus load once: the second finds the storage loaded and unchanged. A
        // storage whose earlier load failed is tried again. The pool size is left out, as
        // SetLicenseCount applies it without a reload.
        const bool dataChanged = !data || !data->Loaded() || !SameTextAZ(data->GetName(), dataName) ||
                                 !SameTextAZ(data->GetHostName(), host) || !SameTextAZ(data->GetUserName(), user) ||
                                 !SameTextAZ(data->GetCharset(), charset) || !SameTextAZ(data->GetDriver(), driver) ||
                                 data->GetPassword() != password;
        if (!data) data = fDataStorages->Add();
        data->SetName(dataName);
        data->SetHostName(host);
        data->SetUserName(user);
        data->SetPassword(password);
        data->SetCharset(charset);
        data->SetUTC(RowBool(ADataSet, r, QStringLiteral("DSUTC")));
        data->SetDriver(driver);
        data->SetLicenseCount(RowPoolSize(ADataSet, r, QStringLiteral("DSLICENSE_COUNT"), 2));
        if (!data->GetName().isEmpty() && !data->GetDriver().isEmpty() && dataChanged) {
            Log()->LogOperation(QStringLiteral("Loading %s storage data drivers (%d) %s:%s..."), name,
                                int32_t(data->GetLicenseCount()), HostOrLocalhost(data->GetHostName()),
                                data->GetName());
            // The callback is optional and is asked only for a storage about to be loaded; without
            // one the database is attached to, not created.
            const bool creates = ACreates && ACreates(dataName);
            LoadDataDrivers(data.get(), creates ? TDriverOpen::Create : TDriverOpen::Attach);
        }

        // Only the file part is skipped; the data storage of this row has already been dealt with
        // above.
        if (fileName.isEmpty()) continue;
        const QString fileHost = RowText(ADataSet, r, QStringLiteral("FSHOST"));
        const QString fileUser = RowText(ADataSet, r, QStringLiteral("FSUSER"));
        const QString filePassword = RowPassword(ADataSet, r, QStringLiteral("FSPWD"));
        const QString fileDriver = RowText(ADataSet, r, QStringLiteral("FSDRIVER"));
        const uint32_t filePool = RowPoolSize(ADataSet, r, QStringLiteral("FSLICENSE_COUNT"), 1);
        TRef<IServerFileStorage> files = fFileStorages->GetByName(fileName);
        // Unlike for data storages, the pool size counts as a change, because file drivers are
        // created in LoadDrivers and not on demand.
        const bool filesChanged = !files || !files->Loaded() || !SameTextAZ(files->GetName(), fileName) ||
                                  !SameTextAZ(files->GetHostName(), fileHost) ||
                                  !SameTextAZ(files->GetUserName(), fileUser) ||
                                  files->GetPassword() != filePassword || !SameTextAZ(files->GetDriver(), fileDriver) ||
                                  files->GetLicenseCount() != filePool;
        if (!files) files = fFileStorages->Add();
        files->SetName(fileName);
        files->SetHostName(fileHost);
        files->SetUserName(fileUser);
        files->SetPassword(filePassword);
        files->SetDriver(fileDriver);
        files->SetLicenseCount(filePool);
        if (!files->GetName().isEmpty() && !files->GetDriver().isEmpty() && filesChanged) {
            Log()->LogOperation(QStringLiteral("Loading %s storage file drivers (%d) %s:%s..."), name,
                                int32_t(files->GetLicenseCount()), HostOrLocalhost(files->GetHostName()),
                                files->GetName());
            files->LoadDrivers();
        }
    }

    for (int32_t r = 0; r < count; ++r) {
        const QString id = RowText(ADataSet, r, QStringLiteral("ID"));
        // Matching by ID lets a renamed storage keep its record, and with it the references others
        // hold.
        TStorage* record = fList.Find([&](TStorage* s) { return s->GetID() == id; }).get();
        // The temporary reference from Add ends with this statement; the pointer stays good
        // because the list holds the record and is locked here.
        if (!record) record = ObjectOf<TStorage>(Add().get());
        record->SetID(id);
        record->SetName(RowText(ADataSet, r, QStringLiteral("NAME")));
        record->SetType(TStorageType(RowText(ADataSet, r, QStringLiteral("TYP"))));
        record->SetActive(true);
        record->SetReplicateGrantees(RowBool(ADataSet, r, QStringLiteral("REPLG")));
        record->SetReadonly(RowBool(ADataSet, r, QStringLiteral("READONLY")));
        record->SetOptions(RowText(ADataSet, r, QStringLiteral("OPT")));
        record->SetArchivalPeriodStart(RowDate(ADataSet, r, QStringLiteral("APS")));
        record->SetArchivalPeriodEnd(RowDate(ADataSet, r, QStringLiteral("APE")));
        record->SetDataStorage(fDataStorages->GetByName(RowText(ADataSet, r, QStringLiteral("DSNAME"))).get());
        const QString fileName = RowText(ADataSet, r, QStringLiteral("FSNAME"));
        // An empty name also clears a file storage linked by an earlier load.
        record->SetFileStorage(fileName.isEmpty() ? nullptr : fFileStorages->GetByName(fileName).get());
    }

    // Runs after the records have taken their names from the rows: one renamed from "A" to "B"
    // already bears "B" and stays. With no rows at all, no name is kept in any of the three lists.
    fList.Delete([&](TStorage* s) { return !names.contains(s->GetName(), Qt::CaseSensitive); });
    fDataStorages->KeepNamed(dataNames);
    fFileStorages->KeepNamed(fileNames);
}
