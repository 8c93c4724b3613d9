// The server's table of record locks, kept in memory only: a client about to edit records locks
// them, and other sessions asking for the same records are told who holds them. Locks are
// advisory (writes do not consult them) and end by themselves 15 minutes after they were last
// granted. One instance per server, handed to every session.
#pragma once

#include "Common/Common.RecordLockInfo.h"
#include "server/storage/Server.Service.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

class TParameters;
class TSocketClientConnection;

class TLockService : public TBaseService, public virtual ILockService {
public:
    // Times come from AClock when given, else from the session's server time.
    TLockService(IyrServer* AServer, IServerSession* ASession, TUTCClock AClock = nullptr);

    bool RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                     const QString& AIPAddress, IRecordLockInfos* ALocks) override;
    bool RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                       IRecordLockInfos* ALocks) override;
    void RecordUnlock(const QString& ARecordID) override;
    // Also every lock that a worker node took through the session ASessionID for its own sessions.
    void SessionUnlock(int64_t ASessionID) override;
    // The computer plays no part: a user's locks go on every computer.
    void GranteeUnlock(const QString& AUserName, const QString& AComputer) override;
    bool IsLocked(const QString& ARecordID) override;
    TRef<IRecordLockInfos> GetLockedRecords() override;
    TRef<IRecordLockInfos> GetLockedRecords(const QString& AUserName) override;

    // Minutes.
    static constexpr int32_t LockTimeOut = 15;

    // The session ASession of a worker node took its locks through the node's session ANode here:
    // they go when that session does (the node ended or lost its connection).
    void OwnedByNode(int64_t ANode, int64_t ASession);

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
    // A worker node's session -> the node's session on this server; under fSynchronizer.
    std::unordered_map<int64_t, int64_t> fNodeOf;
    std::shared_mutex fSynchronizer;
    TUTCClock fClock;
};

// A worker node's record locks: the main node keeps the locks of the whole system, so every call
// goes there, over one connection logged in with the node's account (made again after an error).
// While the main node cannot be reached a lock or unlock fails with a text that says so; ends of
// sessions and deletions are then only logged (the main node's locks went with it, or go with this
// node's connection there).
class TNodeLockService : public TBaseService, public virtual ILockService {
public:
    TNodeLockService(IyrServer* AServer, IServerSession* ASession, const QString& AMainHost);
    ~TNodeLockService() override;

    bool RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                     const QString& AIPAddress, IRecordLockInfos* ALocks) override;
    bool RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                       IRecordLockInfos* ALocks) override;
    void RecordUnlock(const QString& ARecordID) override;
    void SessionUnlock(int64_t ASessionID) override;
    void GranteeUnlock(const QString& AUserName, const QString& AComputer) override;
    bool IsLocked(const QString& ARecordID) override;
    TRef<IRecordLockInfos> GetLockedRecords() override;
    TRef<IRecordLockInfos> GetLockedRecords(const QString& AUserName) override;

private:
    // The main node's answer to the operation; raises when the main node cannot be reached.
    TRef<TParameters> Ask(const QString& AOperation, TParameters& AParams);
    // Ask, with a failure only logged.
    void Tell(const QString& AOperation, TParameters& AParams);
    void Connect();

    QString fMainHost;
    std::mutex fConnectionLock;
    std::unique_ptr<TSocketClientConnection> fConnection;
};

namespace NodeLocks {

// The parameter of a lock request that a worker node passes on: the operation it asks for.
inline constexpr char SOperation[] = "nodeLock";

// Answers the operation of a worker node's request on this (the main) node's lock service; the
// caller is the node's session here and must be one that may act for nodes.
void Answer(IyrServer* AServer, IServerSession* ACaller, const TParameters& AParams, TParameters& AResults);

} // namespace NodeLocks
