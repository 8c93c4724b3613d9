// The server's table of record locks, kept in memory only: a client about to edit records locks
// them, and other sessions asking for the same records are told who holds them.
#include "server/services/Server.LockService.h"

#include "Common/Common.Log.h"
#include "Common/Common.Parameters.h"
#include "Communication/Socket.ClientConnection.h"
#include "Communication/Socket.RequestIDs.h"
#include "server/services/Server.NodeConnection.h"

#include <cmath>
#include <mutex>

namespace {

// Table entries carry this status; SLocked is put only on the rows handed back to a caller whose
// request was refused.
const QString SGranted = QStringLiteral("granted");
const QString SLocked = QStringLiteral("locked");
// 15 * 60 * 1000 = 900,000 milliseconds, the unit that AgeMSecs returns.
constexpr int64_t TimeOutMSecs = int64_t{TLockService::LockTimeOut} * 60 * 1000;

} // namespace

TLockService::TLockService(IyrServer* AServer, IServerSession* ASession, TUTCClock AClock)
    : TBaseService(AServer, ASession), fLockList(MakeRef<TRecordLockInfos>()), fClock(AClock) {}

// The injected clock wins, then the session's server time; without a session the fallback is
// SessionNowUTC.
TDateTime TLockService::Now() const {
    if (fClock) return fClock();
    return Session() ? Session()->ServerTime() : SessionNowUTC();
}

// The difference of the two times is in days, so 15 minutes (about 0.0104167) becomes 900,000 once
// scaled and rounded. Because the sign is dropped, an entry dated 20 minutes ahead, as after the
// clock was set back, counts as 1,200,000 old and expires instead of lasting until the clock
// catches up.
int64_t TLockService::AgeMSecs(TDateTime ANow, IRecordLockInfo* AEntry) {
    return std::llabs(std::llround((ANow - AEntry->GetLockDate()) * MSecsPerDay));
}

// The unnamed guard parameter makes a caller show that it holds the exclusive lock. An entry goes
// only when its age exceeds the limit: 900,001 is removed, 900,000 stays.
void TLockService::ReleaseInvalidLocks(const TWriterLock&) {
    const TDateTime now = Now();
    // Runs from the end because a deletion moves the later entries down; counting up would skip
    // the one after each removal.
    for (int32_t i = fLockList->Count() - 1; i >= 0; --i)
        if (AgeMSecs(now, fLockList->Get(i)) > TimeOutMSecs) fLockList->Delete(i);
}

// Session and user must both match for the entry to be the caller's own. The user comparison is
// case-sensitive here, unlike the one in GranteeUnlock.
bool TLockService::HeldByOther(IRecordLockInfo* AEntry, int64_t ASessionID, const QString& ASessionUser) {
    return AEntry->GetSessionID() != ASessionID || AEntry->GetUser() != ASessionUser;
}

// Takes the exclusive lock itself. The mutex is not recursive, so neither a caller nor AMatch may
// hold or take fSynchronizer.
template <class TMatch> void TLockService::RemoveWhere(TMatch AMatch) {
    const std::lock_guard guard(fSynchronizer);
    for (int32_t i = fLockList->Count() - 1; i >= 0; --i)
        if (AMatch(fLockList->Get(i))) fLockList->Delete(i);
}

// All or nothing: the first pass only looks for conflicts, the second writes to the table. If A
// and B are asked for and another session holds B, the result is false, row B in ALocks describes
// its holder, and A stays unlocked.
bool TLockService::RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                               const QString& AIPAddress, IRecordLockInfos* ALocks) {
    const TWriterLock guard(fSynchronizer);
    // Swept before the check, so that an expired lock of another session cannot refuse this
    // request.
    ReleaseInvalidLocks(guard);
    bool conflicts = false;
    for (int32_t i = 0; i < ALocks->Count(); ++i) {
        IRecordLockInfo* wanted = ALocks->Get(i);
        IRecordLockInfo* held = fLockList->Get(wanted->GetID());
        if (!held || !HeldByOther(held, ASessionID, ASessionUser)) continue;
        // The caller's row is overwritten with the holder's entry, which is how the client learns
        // who has the record. The loop goes on, so every conflicting row is filled in, not just
        // the first.
        wanted->Assign(held);
        wanted->SetStatus(SLocked);
        conflicts = true;
    }
    if (conflicts) return false;
    // Read once, so all locks of one request carry the same date and expire together.
    const TDateTime now = Now();
    for (int32_t i = 0; i < ALocks->Count(); ++i) {
        IRecordLockInfo* wanted = ALocks->Get(i);
        IRecordLockInfo* entry = fLockList->Get(wanted->GetID());
        // An entry that is already there belongs to the caller, as the first pass found no other
        // holder. It is kept and only its date and origin are renewed, which starts its 15 minutes
        // again.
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
    // On success the list goes back empty; after a refusal it still holds the rows, with the
    // holders filled in.
    ALocks->Clear();
    return true;
}

// Nothing is removed unless the whole request may be. Unlike RecordsLock, the check stops at the
// first record held by someone else, so only that row describes a holder.
bool TLockService::RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                                 IRecordLockInfos* ALocks) {
    const TWriterLock guard(fSynchronizer);
    ReleaseInvalidLocks(guard);
    // AForce skips the ownership check altogether, so locks of other sessions are removed too.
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

// Does not use RemoveWhere, because the locks and fNodeOf must change under one hold of the mutex.
// With fNodeOf[42] = 7, ending session 7 removes the locks of 7 and 42, while ending 42 removes
// only its own.
void TLockService::SessionUnlock(int64_t ASessionID) {
    const std::lock_guard guard(fSynchronizer);
    const auto ends = [&](int64_t ASession) {
        if (ASession == ASessionID) return true;
        const auto node = fNodeOf.find(ASession);
        return node != fNodeOf.end() && node->second == ASessionID;
    };
    for (int32_t i = fLockList->Count() - 1; i >= 0; --i)
        if (ends(fLockList->Get(i)->GetSessionID())) fLockList->Delete(i);
    // Must follow the removal of the locks: that loop still needs the map to tell which sessions
    // came through the node.
    std::erase_if(fNodeOf, [&](const auto& AEntry) { return ends(AEntry.first); });
}

void TLockService::OwnedByNode(int64_t ANode, int64_t ASession) {
    const std::lock_guard guard(fSynchronizer);
    // A later call replaces the earlier owner. When a node has reconnected under a new session,
    // the next lock request moves ASession to it, and the end of the old node session then leaves
    // those locks alone.
    fNodeOf[ASession] = ANode;
}

void TLockService::GranteeUnlock(const QString& AUserName, const QString&) {
    RemoveWhere(
        [&](IRecordLockInfo* e) { return e->GetUser().compare(AUserName, Qt::CaseInsensitive) == 0; });
}

// Tests the age itself instead of sweeping, so an expired entry reads as unlocked but remains in
// the table until the next lock or unlock request.
bool TLockService::IsLocked(const QString& ARecordID) {
    const std::lock_guard guard(fSynchronizer);
    for (int32_t i = 0; i < fLockList->Count(); ++i) {
        IRecordLockInfo* entry = fLockList->Get(i);
        if (entry->GetID().compare(ARecordID, Qt::CaseInsensitive) != 0) continue;
        return AgeMSecs(Now(), entry) < TimeOutMSecs;
    }
    return false;
}

// Returns a copy, so the caller can read it after the mutex is released while other sessions
// change the table. The shared lock lets several readers copy at once.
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

// ---------------------------------------------------------------------------------------------
// A worker node's locks, kept by the main node

namespace {

const QString SNodeLockClass = QStringLiteral("TNodeLockService");
const QString SOperationName = QString::fromLatin1(NodeLocks::SOperation);

// The request carries the list as an object, which Answer fetches by its type; the answer brings
// it back as text, which TakeLocks parses.
void AddLocks(TParameters& AParams, IRecordLockInfos* ALocks) {
    AParams.Add(QStringLiteral("locks"), TVariant(static_cast<IUnknown*>(ALocks)), false);
}

// The entries the answer describes, in place of those of the list.
void TakeLocks(const TParameters& AAnswer, IRecordLockInfos* ALocks) {
    // Cleared first because an answer leaves out an empty list. A granted lock thus empties the
    // caller's list, just as the main node's own service does.
    ALocks->Clear();
    const QString text = V2Str(AAnswer.Value(QStringLiteral("locks"), TVariant(QString())));
    if (!text.isEmpty()) ALocks->FromString(text);
}

} // namespace

TNodeLockService::TNodeLockService(IyrServer* AServer, IServerSession* ASession, const QString& AMainHost)
    : TBaseService(AServer, ASession), fMainHost(AMainHost) {}

// Defined here, where TSocketClientConnection is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
TNodeLockService::~TNodeLockService() = default;

// Called with fConnectionLock held. If opening raises, fConnection stays empty, and the next
// attempt connects anew.
void TNodeLockService::Connect() {
    fConnection.reset();
    fConnection = NodeConnection::Open(Server(), fMainHost);
}

TRef<TParameters> TNodeLockService::Ask(const QString& AOperation, TParameters& AParams) {
    AParams.Add(SOperationName, TVariant(AOperation), false);
    TRef<TParameters> answer(new TParameters());
    // Held through the whole exchange, so requests of this node's sessions take turns on the
    // single connection.
    const std::lock_guard guard(fConnectionLock);
    // A connection the main node dropped (it restarted, or ended this node's session) is made
    // again once.
    for (int attempt = 0;; ++attempt) {
        try {
            if (!fConnection) Connect();
            fConnection->PostRequest(RequestID::RecordLock, &AParams, answer.get(), nullptr, false, 0, true);
            return answer;
        } catch (const std::exception& e) {
            // Dropped after any failure, so that the next attempt, or the next call, opens a new
            // one. Sending an operation twice is harmless for a lock: the same session and user
            // get it again with a new date.
            fConnection.reset();
            if (attempt == 0) continue;
            const QString reason = RequestErrorText(e);
            Log()->LogError(reason, QStringLiteral("Record locks cannot reach the main server."));
            RaiseServiceError(SNodeLockClass, AOperation,
                              Format("Record locks are kept by the main server %s, which cannot be reached: %s",
                                     fMainHost, reason));
        }
    }
}

// The caller gets no sign of a failure, so this suits only operations that return no result.
void TNodeLockService::Tell(const QString& AOperation, TParameters& AParams) {
    try {
        Ask(AOperation, AParams);
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): Ask has logged it
    }
}

// The main node sees only this node's connection, so the session, user, computer and address the
// lock is for travel as parameters. In the answer "locked" true means granted, whereas the status
// "locked" on a row means someone else holds it; a missing result counts as refused.
bool TNodeLockService::RecordsLock(int64_t ASessionID, const QString& ASessionUser, const QString& AComputer,
                                   const QString& AIPAddress, IRecordLockInfos* ALocks) {
    TParameters params;
    params.Add(QStringLiteral("forSession"), TVariant(ASessionID), false);
    params.Add(QStringLiteral("forUser"), TVariant(ASessionUser), false);
    params.Add(QStringLiteral("forComputer"), TVariant(AComputer), false);
    params.Add(QStringLiteral("forAddress"), TVariant(AIPAddress), false);
    AddLocks(params, ALocks);
    const TRef<TParameters> answer = Ask(QStringLiteral("lock"), params);
    TakeLocks(*answer, ALocks);
    return V2Bool(answer->Value(QStringLiteral("locked"), TVariant(false)), false);
}

bool TNodeLockService::RecordsUnlock(int64_t ASessionID, const QString& ASessionUser, bool AForce,
                                     IRecordLockInfos* ALocks) {
    TParameters params;
    params.Add(QStringLiteral("forSession"), TVariant(ASessionID), false);
    params.Add(QStringLiteral("forUser"), TVariant(ASessionUser), false);
    params.Add(QStringLiteral("force"), TVariant(AForce), false);
    AddLocks(params, ALocks);
    const TRef<TParameters> answer = Ask(QStringLiteral("unlock"), params);
    TakeLocks(*answer, ALocks);
    return V2Bool(answer->Value(QStringLiteral("unlocked"), TVariant(false)), false);
}

void TNodeLockService::RecordUnlock(const QString& ARecordID) {
    TParameters params;
    params.Add(QStringLiteral("record"), TVariant(ARecordID), false);
    Tell(QStringLiteral("recordUnlock"), params);
}

void TNodeLockService::SessionUnlock(int64_t ASessionID) {
    TParameters params;
    params.Add(QStringLiteral("forSession"), TVariant(ASessionID), false);
    Tell(QStringLiteral("sessionUnlock"), params);
}

void TNodeLockService::GranteeUnlock(const QString& AUserName, const QString& AComputer) {
    TParameters params;
    params.Add(QStringLiteral("forUser"), TVariant(AUserName), false);
    params.Add(QStringLiteral("forComputer"), TVariant(AComputer), false);
    Tell(QStringLiteral("granteeUnlock"), params);
}

// Fetches the whole table from the main node and searches it here. It goes through Ask, so it
// raises when the main node cannot be reached, rather than reporting the record as free.
bool TNodeLockService::IsLocked(const QString& ARecordID) {
    const TRef<IRecordLockInfos> locks = GetLockedRecords();
    for (int32_t i = 0; i < locks->Count(); ++i)
        if (locks->Get(i)->GetID().compare(ARecordID, Qt::CaseInsensitive) == 0) return true;
    return false;
}

TRef<IRecordLockInfos> TNodeLockService::GetLockedRecords() {
    // An empty user name asks the main node for the locks of all users.
    return GetLockedRecords(QString());
}

TRef<IRecordLockInfos> TNodeLockService::GetLockedRecords(const QString& AUserName) {
    TParameters params;
    params.Add(QStringLiteral("forUser"), TVariant(AUserName), false);
    const TRef<TParameters> answer = Ask(QStringLiteral("list"), params);
    const TRef<TRecordLockInfos> locks = MakeRef<TRecordLockInfos>();
    TakeLocks(*answer, locks.get());
    return TRef<IRecordLockInfos>(locks.get());
}

namespace NodeLocks {

void Answer(IyrServer* AServer, IServerSession* ACaller, const TParameters& AParams, TParameters& AResults) {
    const QString operation = V2Str(AParams.Value(SOperationName));
    // Checked before anything else, since the request itself names the session and user to act
    // for.
    if (!NodeConnection::MayActForNodes(AServer, ACaller))
        RaiseServiceError(SNodeLockClass, operation,
                          QStringLiteral("Only the account of the server nodes may lock records for other sessions"));
    const TRef<ILockService> service = AServer->GetLockService();
    // On a worker node the service is a TNodeLockService, so the cast yields null and the request
    // is refused instead of being passed on. The reference in service keeps the object alive while
    // the plain pointer is used.
    auto* locks = dynamic_cast<TLockService*>(service.get());
    if (!locks)
        RaiseServiceError(SNodeLockClass, operation,
                          QStringLiteral("This server keeps no record locks of other nodes: it is not the main server"));
    const auto text = [&](const char* AName) { return V2Str(AParams.Value(QLatin1String(AName), TVariant(QString()))); };
    const int64_t session = AParams.Value(QStringLiteral("forSession"), TVariant(int64_t(0))).AsInt64();
    // Called only by the lock and unlock branches, so the other operations need not send a list.
    const auto list = [&]() -> TRef<IRecordLockInfos> {
        const TSmartPointer<TRecordLockInfos> sent = AParams.Object<TRecordLockInfos>(QStringLiteral("locks"));
        if (!sent) RaiseServiceError(SNodeLockClass, operation, QStringLiteral("Mandatory parameter locks is missing"));
        return TRef<IRecordLockInfos>(sent.get());
    };
    const auto answerLocks = [&](const QString& AResult, bool AOutcome, IRecordLockInfos* ALocks) {
        AResults.Add(AResult, TVariant(AOutcome));
        if (ALocks && ALocks->Count() > 0) AResults.Add(QStringLiteral("locks"), TVariant(ALocks->ToString()));
    };
    if (operation == u"lock") {
        const TRef<IRecordLockInfos> wanted = list();
        // Owned before it is granted: an end of the node that comes between takes it along.
        locks->OwnedByNode(ACaller ? ACaller->ID() : 0, session);
        const bool granted = locks->RecordsLock(session, text("forUser"), text("forComputer"), text("forAddress"),
                                                wanted.get());
        answerLocks(QStringLiteral("locked"), granted, wanted.get());
    } else if (operation == u"unlock") {
        const TRef<IRecordLockInfos> wanted = list();
        const bool force = AParams.Value(QStringLiteral("force"), TVariant(false)).AsBoolean();
        // The unlock runs while the arguments are evaluated, before answerLocks reads the list, so
        // the answer holds the rows as the unlock left them.
        answerLocks(QStringLiteral("unlocked"), locks->RecordsUnlock(session, text("forUser"), force, wanted.get()),
                    wanted.get());
    } else if (operation == u"recordUnlock") {
        locks->RecordUnlock(text("record"));
    } else if (operation == u"sessionUnlock") {
        locks->SessionUnlock(session);
    } else if (operation == u"granteeUnlock") {
        locks->GranteeUnlock(text("forUser"), text("forComputer"));
    } else if (operation == u"list") {
        const QString user = text("forUser");
        // The empty name has to be told apart here: GetLockedRecords with a name would look for
        // entries whose user is empty.
        const TRef<IRecordLockInfos> held = user.isEmpty() ? locks->GetLockedRecords() : locks->GetLockedRecords(user);
        answerLocks(QStringLiteral("listed"), true, held.get());
    } else {
        RaiseServiceError(SNodeLockClass, operation, Format("Unknown lock operation '%s'", operation));
    }
}

} // namespace NodeLocks
