#include "server/services/Server.LockService.h"

#include <cmath>
#include <mutex>

namespace {

const QString SGranted = QStringLiteral("granted");
const QString SLocked = QStringLiteral("locked");
constexpr int64_t TimeOutMSecs = int64_t{TLockService::LockTimeOut} * 60 * 1000;

} // namespace

TLockService::TLockService(IyrServer* AServer, IServerSession* ASession, TUTCClock AClock)
    : TBaseService(AServer, ASession), fLockList(MakeRef<TRecordLockInfos>()), fClock(AClock) {}

TDateTime TLockService::Now() const {
    if (fClock) return fClock();
    return Session() ? Session()->ServerTime() : SessionNowUTC();
}

int64_t TLockService::AgeMSecs(TDateTime ANow, IRecordLockInfo* AEntry) {
    return std::llabs(std::llround((ANow - AEntry->GetLockDate()) * MSecsPerDay));
}

void TLockService::ReleaseInvalidLocks(const TWriterLock&) {
    const TDateTime now = Now();
    for (int32_t i = fLockList->Count() - 1; i >= 0; --i)
        if (AgeMSecs(now, fLockList->Get(i)) > TimeOutMSecs) fLockList->Delete(i);
}

bool TLockService::HeldByOther(IRecordLockInfo* AEntry, int64_t ASessionID, const QString& ASessionUser) {
    return AEntry->GetSessionID() != ASessionID || AEntry->GetUser() != ASessionUser;
}

template <class TMatch> void TLockService::RemoveWhere(TMatch AMatch) {
    const std::lock_guard guard(fSynchronizer);
    for (int32_t i = fLockList->Count() - 1; i >= 0; --i)
        if (AMatch(fLockList->Get(i))) fLockList->Delete(i);
}

bool TLockService::RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                               const QString& AIPAddress, IRecordLockInfos* ALocks) {
    const TWriterLock guard(fSynchronizer);
    ReleaseInvalidLocks(guard);
    bool conflicts = false;
    for (int32_t i = 0; i < ALocks->Count(); ++i) {
        IRecordLockInfo* wanted = ALocks->Get(i);
        IRecordLockInfo* held = fLockList->Get(wanted->GetID());
        if (!held || !HeldByOther(held, ASessionID, ASessionUser)) continue;
        wanted->Assign(held);
        wanted->SetStatus(SLocked);
        conflicts = true;
    }
    if (conflicts) return false;
    const TDateTime now = Now();
    for (int32_t i = 0; i < ALocks->Count(); ++i) {
        IRecordLockInfo* wanted = ALocks->Get(i);
        IRecordLockInfo* entry = fLockList->Get(wanted->GetID());
        if (!entry) {
            entry = fLockList->Add();
            entry->Assign(wanted);
        }
        entry->SetSessionID(ASessionID);
        entry->SetUser(ASessionUser);
        entry->SetLockDate(now);
        entry->SetComp(AComputer);
        entry->SetIPAddress(AIPAddress);
        entry->SetStatus(SGranted);
    }
    ALocks->Clear();
    return true;
}

bool TLockService::RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                                 IRecordLockInfos* ALocks) {
    const TWriterLock guard(fSynchronizer);
    ReleaseInvalidLocks(guard);
    for (int32_t i = 0; !AForce && i < ALocks->Count(); ++i) {
        IRecordLockInfo* wanted = ALocks->Get(i);
        IRecordLockInfo* held = fLockList->Get(wanted->GetID());
        if (!held || !HeldByOther(held, ASessionID, ASessionUser)) continue;
        wanted->Assign(held);
        wanted->SetStatus(SLocked);
        return false;
    }
    for (int32_t i = 0; i < ALocks->Count(); ++i)
        fLockList->Delete(ALocks->Get(i)->GetID());
    ALocks->Clear();
    return true;
}

void TLockService::RecordUnlock(const QString& ARecordID) {
    RemoveWhere([&](IRecordLockInfo* e) { return e->GetID().compare(ARecordID, Qt::CaseInsensitive) == 0; });
}

void TLockService::SessionUnlock(int64_t ASessionID) {
    RemoveWhere([&](IRecordLockInfo* e) { return e->GetSessionID() == ASessionID; });
}

void TLockService::GranteeUnlock(const QString& AUserName, const QString&) {
    RemoveWhere(
        [&](IRecordLockInfo* e) { return e->GetUser().compare(AUserName, Qt::CaseInsensitive) == 0; });
}

bool TLockService::IsLocked(const QString& ARecordID) {
    const std::lock_guard guard(fSynchronizer);
    for (int32_t i = 0; i < fLockList->Count(); ++i) {
        IRecordLockInfo* entry = fLockList->Get(i);
        if (entry->GetID().compare(ARecordID, Qt::CaseInsensitive) != 0) continue;
        return AgeMSecs(Now(), entry) < TimeOutMSecs;
    }
    return false;
}

TRef<IRecordLockInfos> TLockService::GetLockedRecords() {
    const std::shared_lock guard(fSynchronizer);
    const TRef<TRecordLockInfos> copy = MakeRef<TRecordLockInfos>();
    copy->Assign(fLockList.get());
    return TRef<IRecordLockInfos>(copy.get());
}

TRef<IRecordLockInfos> TLockService::GetLockedRecords(const QString& AUserName) {
    const std::shared_lock guard(fSynchronizer);
    const TRef<TRecordLockInfos> copy = MakeRef<TRecordLockInfos>();
    for (int32_t i = 0; i < fLockList->Count(); ++i) {
        IRecordLockInfo* entry = fLockList->Get(i);
        if (entry->GetUser().compare(AUserName, Qt::CaseInsensitive) == 0) copy->Add()->Assign(entry);
    }
    return TRef<IRecordLockInfos>(copy.get());
}
