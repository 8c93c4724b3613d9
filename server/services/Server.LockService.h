// The server's table of record locks, kept in memory only: a client about to edit records locks
// them, and other sessions asking for the same records are told who holds them. Locks are
// advisory (writes do not consult them) and end by themselves 15 minutes after they were last
// granted. One instance per server, handed to every session.
#pragma once

#include "Common/Common.RecordLockInfo.h"
#include "server/storage/Server.Service.h"

#include <mutex>
#include <shared_mutex>

class TLockService : public TBaseService, public virtual ILockService {
public:
    // Times come from AClock when given, else from the session's server time.
    TLockService(IyrServer* AServer, IServerSession* ASession, TUTCClock AClock = nullptr);

    bool RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                     const QString& AIPAddress, IRecordLockInfos* ALocks) override;
    bool RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                       IRecordLockInfos* ALocks) override;
    void RecordUnlock(const QString& ARecordID) override;
    void SessionUnlock(int64_t ASessionID) override;
    // The computer plays no part: a user's locks go on every computer.
    void GranteeUnlock(const QString& AUserName, const QString& AComputer) override;
    bool IsLocked(const QString& ARecordID) override;
    TRef<IRecordLockInfos> GetLockedRecords() override;
    TRef<IRecordLockInfos> GetLockedRecords(const QString& AUserName) override;

    // Minutes.
    static constexpr int32_t LockTimeOut = 15;

private:
    TDateTime Now() const;
    // Age of an entry in whole milliseconds, either direction.
    static int64_t AgeMSecs(TDateTime ANow, IRecordLockInfo* AEntry);
    using TWriterLock = std::lock_guard<std::shared_mutex>;
    // Removes the entries older than the time-out; the caller holds the table's writer lock.
    void ReleaseInvalidLocks(const TWriterLock& AHeld);
    // A table entry held by someone other than the caller.
    static bool HeldByOther(IRecordLockInfo* AEntry, int64_t ASessionID, const QString& ASessionUser);
    template <class TMatch> void RemoveWhere(TMatch AMatch);

    TRef<TRecordLockInfos> fLockList;
    std::shared_mutex fSynchronizer;
    TUTCClock fClock;
};
