// The server session: the object behind each logged-in connection, and the root session that the
// server's own work runs under.
#include "server/session/Server.Session.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.RecordLockInfo.h"
#include "Common/Common.Security.h"
#include "Common/Common.UserStatistics.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.AIService.h"
#include "server/services/Server.DataClassService.h"
#include "server/services/Server.DataService.h"
#include "server/services/Server.DocumentService.h"
#include "server/services/Server.GeneratorService.h"
#include "server/services/Server.GranteeService.h"
#include "server/services/Server.LogService.h"
#include "server/services/Server.RemarkService.h"
#include "server/services/Server.SearchService.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/services/Server.SettingsService.h"
#include "server/services/Server.Service.MCP.h"
#include "server/services/Server.StorageService.h"
#include "server/services/Server.SystemStatisticsService.h"
#include "server/storage/Server.Storage.AccessStamp.Install.h"

#include <QDateTime>

#include <chrono>
#include <cmath>
#include <mutex>

namespace {

// Names the source of the error that NotBuilt throws; the session list below gives its own name
// instead.
const QString SSessionClass = QStringLiteral("TServerSession");
// The fixed grantee ID that the root session puts into its facts, since no login supplies one.
const QString SRootGranteeID = QStringLiteral("0000000000000000000000000000000F");
// Minutes, as IsExpired multiplies the timeout by 60 * 1000. It applies when a session is built
// without a server or without a configuration.
constexpr int32_t DefaultSessionTimeout = 15;

// The 32-bit millisecond tick count, widened without sign.
int64_t TickCount() {
    // The steady clock does not jump when the system time is set, so differences between two ticks
    // stay meaningful. It has no calendar meaning, and expiry uses SessionNowUTC instead.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    // The inner cast keeps the low 32 bits, so the count starts again at 0 after 4294967296 ms,
    // about 49.7 days. The outer cast then widens an unsigned number, so the result lies between 0
    // and 4294967295 and is not negative. Code that subtracts two ticks has to allow for the
    // restart.
    return static_cast<int64_t>(static_cast<uint32_t>(ms));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TServerServiceCreator

template <class TService> TRef<TService> TServerServiceCreator::Make() {
    // Builds a new service object on each call, bound to this session and its server, so a service
    // carries no state of its own from one call to the next. The cast picks the IServerSession
    // base, because the session class has several interface bases.
    return MakeRef<TService>(fSession->GetServer(), static_cast<IServerSession*>(fSession));
}

// Make returns a reference to the concrete class. The interface reference is taken from its raw
// pointer while that temporary still lives, which is until the end of the full expression. The
// other creators built on Make follow the same pattern.
TRef<IDocumentService> TServerServiceCreator::DocumentService() {
    return TRef<IDocumentService>(Make<TDocumentService>().get());
}
TRef<IDataService> TServerServiceCreator::DataService() {
    return TRef<IDataService>(Make<TDataService>().get());
}
TRef<IDataClassService> TServerServiceCreator::DataClassService() {
    return TRef<IDataClassService>(Make<TDataClassService>().get());
}
TRef<IGeneratorService> TServerServiceCreator::GeneratorService() {
    return TRef<IGeneratorService>(Make<TGeneratorService>().get());
}
TRef<ILockService> TServerServiceCreator::LockService() {
    // Locks must be seen by all sessions, so the service comes from the server and is not made per
    // session. Without a server the result is null; RequiredLockService turns that into an error
    // for callers that cannot go on without it.
    IyrServer* server = fSession->GetServer();
    return server ? server->GetLockService() : nullptr;
}
TRef<IStorageService> TServerServiceCreator::StorageService() {
    return TRef<IStorageService>(Make<TStorageService>().get());
}
TRef<IRemarkService> TServerServiceCreator::RemarkService() {
    return TRef<IRemarkService>(Make<TRemarkService>().get());
}
TRef<IGranteeService> TServerServiceCreator::GranteeService() {
    return TRef<IGranteeService>(Make<TGranteeService>().get());
}
TRef<ISearchService> TServerServiceCreator::SearchService() {
    return TRef<ISearchService>(Make<TSearchService>().get());
}
TRef<ISecurityManagementService> TServerServiceCreator::SecurityManagementService() {
    return TRef<ISecurityManagementService>(Make<TSecurityManagementService>().get());
}
TRef<ISystemStatisticsService> TServerServiceCreator::SystemStatisticsService() {
    return TRef<ISystemStatisticsService>(Make<TSystemStatisticsService>().get());
}
TRef<ILogService> TServerServiceCreator::LogService() {
    return TRef<ILogService>(Make<TLogService>().get());
}
TRef<ISettingsService> TServerServiceCreator::SettingsService() {
    // Taken from the server like the lock service, and null without one. RequiredSettingsService
    // is the variant that throws.
    IyrServer* server = fSession->GetServer();
    return server ? server->GetSettingsService() : nullptr;
}
TRef<IAIService> TServerServiceCreator::AIService() {
    return TRef<IAIService>(Make<TAIService>().get());
}
TRef<IMCPService> TServerServiceCreator::MCPService() {
    return TRef<IMCPService>(Make<TMCPService>().get());
}

// ---------------------------------------------------------------------------------------------
// TServerSession

std::atomic<TDateTime> TServerSession::fGranteesChangedAt{0};
std::atomic<TDateTime> TServerSession::fClassesChangedAt{0};
std::atomic<TDateTime> TServerSession::fAppsChangedAt{0};

TServerSession::TEventDispatcher::TEventDispatcher(TServerSession* ASession)
    : TSessionEventDispatcher(static_cast<IServerSession*>(ASession)) {}

// Until GranteeLogin opens a log named after the user and computer, the session writes to the
// default one. The timeout is read from the configuration once, here, and falls back to the
// default when the server or its configuration is null.
TServerSession::TServerSession(IyrServer* AServer, int64_t ASessionID)
    : fSessionID(ASessionID), fCreatedAt(TickCount()), fServer(AServer), fLog(Log()),
      fTimeout(AServer && AServer->GetConfiguration()
                   ? static_cast<int32_t>(AServer->GetConfiguration()->SessionTimeout())
                   : DefaultSessionTimeout) {
    fServiceCreator = MakeRef<TServerServiceCreator>(this);
    fEventDispatcher = MakeRef<TEventDispatcher>(this);
    fTransactions = MakeRef<TServerTransactions>();
}

TServerSession::~TServerSession() {
    // The waiting runner goes before its place among the server's runners is given up.
    EndAppRunner();
    // Record locks go only with a session whose logins were all released: a connection that
    // dropped without logging out leaves them to their own expiry.
    if (fGranteesReferenceCount.load() == 0) {
        // A destructor is noexcept by default, so an exception leaving it would end the process.
        // The try block also covers fetching the lock service, not just the unlock call.
        try {
            if (const TRef<ILockService> locks = fServiceCreator->LockService())
                locks->SessionUnlock(fSessionID);
        } catch (...) { // NOLINT(bugprone-empty-catch): the clean-up must not stop the release
        }
    }
    // This has to come before fTransactions is cleared: the rollback takes its work from that list
    // and returns at once when the list is null, which would leave the open transactions behind.
    RollbackOpenTransactions();
    fTransactions = nullptr;
    fEventDispatcher = nullptr;
    fServiceCreator = nullptr;
}

// True takes the lock shared, false exclusive. Unlock must be given the same flag as the Lock it
// ends, because the two modes are released by different calls.
void TServerSession::Lock(bool ARead) {
    ARead ? fLock.lock_shared() : fLock.lock();
}
void TServerSession::Unlock(bool ARead) {
    ARead ? fLock.unlock_shared() : fLock.unlock();
}

void TServerSession::SetGrantee(const TGranteeFacts& AFacts) {
    // The facts are published as a whole new constant object. A reader that took Facts() earlier
    // keeps its own consistent snapshot while this swap happens, so readers need no lock. To
    // change one field, copy the facts, alter the copy and set it, as RefreshMemberships does.
    std::atomic_store(&fFacts, std::shared_ptr<const TGranteeFacts>(std::make_shared<TGranteeFacts>(AFacts)));
}

namespace {

// The membership stamp of the server's system database; empty without one.
QString MembersStampOf(IyrServer* AServer, ILog* ALog) {
    const TRef<IStorage> system = AServer ? AServer->GetSystemStorage() : nullptr;
    const TRef<IServerDataStorage> data(
        system ? dynamic_cast<IServerDataStorage*>(system->GetDataStorage().get()) : nullptr);
    // No server, no system storage or a storage of another kind all leave data null, and the read
    // then decides. An absent stamp becomes an empty string, which RefreshMemberships takes as a
    // sign to leave the groups alone.
    const std::optional<TAccessStamp> stamp = AccessStamp::Read(data.get(), ALog);
    return stamp ? stamp->Members : QString();
}

} // namespace

void TServerSession::SetLastRequestAt(TDateTime Value) {
    // Each request passes through here, so the time is stored first and a group change made
    // elsewhere is picked up by the very next request, at the cost of one stamp read.
    fLastRequestAt.store(Value);
    RefreshMemberships();
}

// Compares the stamp stored at login with the current one and reads the user's groups again if
// they differ. It calls the grantee service directly, not the session's own GranteeMemberOfRead,
// because that one demands an access right on the grantee class which an ordinary user may not
// have.
void TServerSession::RefreshMemberships() {
    const std::shared_ptr<const TGranteeFacts> facts = Facts();
    // An empty ID means nobody has logged in yet, so there are no groups to read again.
    if (facts->ID.isEmpty() || !fServiceCreator) return;
    {
        // The stamp is guarded by its own lock, held just for the comparison. The database reads
        // that follow run without it, so a slow read does not hold up a login that wants to write
        // its facts.
        const std::lock_guard guard(fMembersStampLock);
        if (fMembersStamp.isEmpty()) return;
    }
    try {
        const QString stamp = MembersStampOf(fServer.get(), fLog.get());
        {
            // An unreadable stamp is treated like an unchanged one: the known groups stay. The
            // stored stamp is looked at again under the lock because another thread may have
            // refreshed it in the meantime.
            const std::lock_guard guard(fMembersStampLock);
            if (stamp.isEmpty() || stamp == fMembersStamp) return;
        }
        // Read after the stamp: the groups are at least as new as the changes it counts.
        const TRef<IData> memberOf = fServiceCreator->GranteeService()->GranteeMemberOfRead(facts->ID, QString());
        // The old stamp is kept, so the next request sees the difference again and repeats the
        // attempt.
        if (!memberOf) return;
        // Published facts are constant, so a copy is altered. Everything but the two group lists
        // is carried over from the login, including the login time and the password.
        TGranteeFacts fresh = *facts;
        fresh.MemberOfIDs.clear();
        fresh.MemberOfNames.clear();
        for (int32_t r = 0; r < memberOf->GetRecordsCount(); ++r) {
            const auto text = [&](const char* AField) {
                const TVariant value = memberOf->GetValueByName(r, QLatin1String(AField));
                return value.IsNull() || value.IsEmpty() ? QString() : V2Str(value).trimmed();
            };
            // Both lists grow by one entry per row, even for an empty field, so index i names the
            // same group in each. Rights checks use the names and access checks use the IDs, so
            // neither list may be left out.
            fresh.MemberOfIDs.append(text("ID"));
            fresh.MemberOfNames.append(text("NAME"));
        }
        // Held from the comparison of the facts to the storing of the stamp. GranteeLogin writes
        // its facts and stamp under the same lock, so the two cannot be mixed from different
        // sources.
        const std::lock_guard guard(fMembersStampLock);
        // A login in between wrote its own facts: they stand.
        if (Facts() != facts) return;
        SetGrantee(fresh);
        // This is the stamp read before the groups. Say it was B, and a change to C came before
        // the groups were read: the groups already contain C, B is stored, and the next request
        // finds C and reads once more. Reading the stamp afterwards could store C with groups from
        // B, and the change would go unnoticed.
        fMembersStamp = stamp;
    } catch (const std::exception& e) {
        // The groups of the login stand until a later request reads them.
        if (fLog) fLog->LogError(QStringLiteral("Reading the user's groups again failed"), QString::fromUtf8(e.what()));
    }
}

void TServerSession::SetIPAddress(const QString& Value) {
    std::atomic_store(&fIPAddress, std::shared_ptr<const QString>(std::make_shared<QString>(Value)));
}

bool TServerSession::HasName(const QStringList& ANames, const QString& AName) {
    // Whole names are compared with case, so a group called "Admin" does not match "admin".
    return ANames.contains(AName, Qt::CaseSensitive);
}

bool TServerSession::IsMemberOf(const QString& AGroupName) {
    return HasName(Facts()->MemberOfNames, AGroupName);
}

bool TServerSession::IsAdministrator() {
    // Computed once per session object: a later login's groups do not change the answer.
    int flag = fGranteeIsAdministratorGroup.load();
    // 0 means not computed yet, 1 no and 2 yes. Two threads may both find 0 and compute it; they
    // store an answer of the same form and no lock is needed. Groups read again by
    // RefreshMemberships do not reset the flag.
    if (flag == 0) {
        flag = HasName(Facts()->MemberOfNames, QStringLiteral("admin")) ? 2 : 1;
        fGranteeIsAdministratorGroup.store(flag);
    }
    // The name is compared on each call and without regard to case, so this part of the answer
    // follows the current facts while the group part stays as first computed.
    return flag == 2 || GetName().compare(QLatin1String(RootUserName), Qt::CaseInsensitive) == 0;
}

bool TServerSession::IsDeveloper() {
    // Works like the flag in IsAdministrator: 0 unknown, 1 no, 2 yes, settled at the first call.
    int flag = fGranteeIsDeveloperGroup.load();
    if (flag == 0) {
        flag = HasName(Facts()->MemberOfNames, QStringLiteral("dev")) ? 2 : 1;
        fGranteeIsDeveloperGroup.store(flag);
    }
    return flag == 2;
}

bool TServerSession::IsAnonymous() {
    return GetName() == QLatin1String("anonymous");
}

TRef<ITransaction> TServerSession::AcquireTransaction() {
    return TRef<ITransaction>(
        MakeRef<TServerTransaction>(fServer.get(), static_cast<IServerSession*>(this), fLog.get()).get());
}

TRef<ISessionEventDispatcher> TServerSession::GetEventDispatcher() {
    return TRef<ISessionEventDispatcher>(fEventDispatcher.get());
}

TRef<IServiceCreator> TServerSession::Service() {
    return TRef<IServiceCreator>(fServiceCreator.get());
}

bool TServerSession::IsExpired(TDateTime ALastRequestAt, int32_t ATimeoutMinutes, TDateTime ANow) {
    // TDateTime counts days as a floating-point number, so the difference is scaled to
    // milliseconds and rounded to absorb tiny binary errors. A last request that lies after ANow
    // gives a negative number, which does not count as expired.
    const auto elapsed = static_cast<int64_t>(std::llround((ANow - ALastRequestAt) * MSecsPerDay));
    // The comparison is strict. With a timeout of 15 the limit is 900000 ms: a session idle for
    // exactly that long still lives, and at 900001 ms it is expired. The timeout is widened before
    // multiplying, as 32 bits would overflow beyond 35791 minutes.
    return elapsed > int64_t{ATimeoutMinutes} * 60 * 1000;
}

bool TServerSession::Expired() {
    return IsExpired(GetLastRequestAt(), GetTimeout(), SessionNowUTC());
}

void TServerSession::Subscribe(IUnknown* ASubscriber) {
    // Exclusive, because the list of subscribers changes while DispatchServerMessage may be
    // reading it under the shared lock.
    const std::lock_guard guard(fLock);
    fEventDispatcher->Subscribe(ASubscriber);
}

void TServerSession::Unsubscribe(IUnknown* ASubscriber) {
    const std::lock_guard guard(fLock);
    fEventDispatcher->Unsubscribe(ASubscriber);
}

void TServerSession::DispatchServerMessage(IServerMessage* AMessage) {
    // Shared, so several messages can be delivered at once. Nothing reached from this delivery may
    // call Subscribe, Unsubscribe or GranteeLogin of the same session on this thread: they want
    // the lock exclusively and would wait for this very guard.
    const std::shared_lock guard(fLock);
    fEventDispatcher->DoServerMessage(AMessage);
}

// Throws on every path. RequiredLockService and RequiredSettingsService rely on that to return a
// reference that is not null.
void TServerSession::NotBuilt(const char* AOperation) {
    throw EServerError(SSessionClass, QLatin1String(AOperation), 0, esError,
                       QStringLiteral("%1 is not available on this server").arg(QLatin1String(AOperation)));
}

TRef<IData> TServerSession::ExecuteSQL(ITransaction* ATransaction, const TStorageArray& AStorages,
                                       const QString& ASQL, IParameters* ASQLParams) {
    // Free SQL names no data class, so the "sql" right is asked on the grantee class as a whole.
    // The check comes before a transaction is taken, so a refused call does not reach the storage.
    CheckRight(nullptr, QString::fromUtf16(SGranteeClassID), QString::fromUtf16(SClassObjectID),
               QStringLiteral("sql"), true);
    // When no transaction was passed in, the new one is a temporary that lives until the end of
    // this statement, long enough for the call that runs on it.
    return TransactionOrNew(ATransaction)->ExecuteSQL(AStorages, ASQL, ASQLParams);
}
TRef<IData> TServerSession::ExecuteSQLProcedure(ITransaction* ATransaction, const TStorageArray& AStorages,
                                                const QString& ASQLProc, IParameters* ASQLParams) {
    CheckRight(nullptr, QString::fromUtf16(SGranteeClassID), QString::fromUtf16(SClassObjectID),
               QStringLiteral("sql"), true);
    return TransactionOrNew(ATransaction)->ExecuteProcedure(AStorages, ASQLProc, ASQLParams);
}
TRef<IData> TServerSession::GeneratorsRead() {
    return fServiceCreator->GeneratorService()->GeneratorsRead();
}
void TServerSession::CheckGeneratorChange() {
    // With security switched off, everyone may change generators. Otherwise membership in either
    // group is enough, and the exception keeps the three callers from reaching the service.
    if (GetEnableSecurity() && !IsAdministrator() && !IsDeveloper())
        throw EAccessDenied(QStringLiteral("You must be Administrator or Developer to change generators."));
}
void TServerSession::GeneratorAdd(const QString& AID, const QString& AName, const QString& ACode,
                                  int32_t AStart, int32_t AIncrement) {
    CheckGeneratorChange();
    fServiceCreator->GeneratorService()->GeneratorAdd(AID, AName, ACode, AStart, AIncrement);
}
void TServerSession::GeneratorEdit(const QString& AID, const QString& AName, const QString& ACode,
                                   int32_t AStart, int32_t AIncrement, bool AForceUpdate) {
    CheckGeneratorChange();
    fServiceCreator->GeneratorService()->GeneratorEdit(AID, AName, ACode, AStart, AIncrement, AForceUpdate);
}
void TServerSession::GeneratorDelete(const QString& AID, const QString& AName) {
    CheckGeneratorChange();
    fServiceCreator->GeneratorService()->GeneratorDelete(AID, AName);
}
TVariant TServerSession::GeneratorNextValue(const QString& AName) {
    // Both tests belong to enabled security. The check against the list has no exception for
    // administrators, so they too can draw only from listed generators.
    if (GetEnableSecurity()) {
        if (IsAnonymous())
            throw EAccessDenied(QStringLiteral("Anonymous users cannot draw generator values."));
        // Clients draw only from the generators listed, not from any sequence of the database.
        if (!TGeneratorService::IsListed(AcquireTransaction().get(), fServer->GetSystemStorage().get(),
                                         AName))
            throw EAccessDenied(Format("There is no generator %s", AName));
    }
    return fServiceCreator->GeneratorService()->GeneratorNextValue(AName);
}
namespace {

QString GranteeClass() {
    return QString::fromUtf16(SGranteeClassID);
}
QString ClassObject() {
    // The object ID that stands for a class itself. Checks use it when a right concerns the class
    // as a whole and not one record.
    return QString::fromUtf16(SClassObjectID);
}
// A grantee's or computer's name as part of a log file's name: no folder separators, no "..".
QString LogFileNamePart(QString AName) {
    // The separators go before the dots are looked for, and the order matters: "./." first becomes
    // ".." and is then removed. The other way round, ".." would appear only after the search for
    // it. The name "a/../b" ends as "ab".
    AName.remove(u'/');
    AName.remove(u'\\');
    AName.replace(QStringLiteral(".."), QString());
    return AName;
}
// Every session's cached login is stale from now on.
void GranteesChanged() {
    // The time is shared by all sessions of the process. GranteeLogin reuses a cached login only
    // if it is later than this, so each session asks the grantee service again at its next login
    // call. A login at the very same instant also counts as stale.
    TServerSession::fGranteesChangedAt.store(SessionNowUTC());
}

} // namespace

TRef<IData> TServerSession::GranteesRead() {
    CheckAccessRight(nullptr, GranteeClass(), ClassObject());
    return fServiceCreator->GranteeService()->GranteesRead();
}
TRef<IData> TServerSession::GranteesRead(int16_t AType) {
    CheckAccessRight(nullptr, GranteeClass(), ClassObject());
    return fServiceCreator->GranteeService()->GranteesRead(AType);
}
void TServerSession::GranteeAdd(const QString& AID, const QString& AName, const QString& ALabel,
                                const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                const QString& ADescription, const QString& AOccupation,
                                const QString& ATitle, const QString& AEMail, int32_t ALockingPeriod) {
    // The new grantee has no rights of its own yet, so the right to create is asked on the class.
    CheckRight(nullptr, GranteeClass(), ClassObject(), QLatin1String(RightCreate), true);
    fServiceCreator->GranteeService()->GranteeAdd(AID, AName, ALabel, ADistinguishedName, AEnabled,
                                                  AGranteeType, ADescription, AOccupation, ATitle, AEMail,
                                                  ALockingPeriod);
    // Reached only if the service did not throw, so a failed change leaves the cached logins
    // valid. It must follow the change: a login that slips in before it is then older than the
    // mark and is not reused.
    GranteesChanged();
}
void TServerSession::GranteeEdit(const QString& AID, const QString& AName, const QString& ALabel,
                                 const QString& ADistinguishedName, bool AEnabled, int16_t AGranteeType,
                                 const QString& ADescription, const QString& AOccupation,
                                 const QString& ATitle, const QString& AEMail, int32_t ALockingPeriod) {
    CheckRight(nullptr, GranteeClass(), ClassObject(), QLatin1String(RightChange), true);
    fServiceCreator->GranteeService()->GranteeEdit(AID, AName, ALabel, ADistinguishedName, AEnabled,
                                                   AGranteeType, ADescription, AOccupation, ATitle, AEMail,
                                                   ALockingPeriod);
    GranteesChanged();
}
void TServerSession::GranteeDelete(const QString& AID) {
    CheckRight(nullptr, GranteeClass(), ClassObject(), QLatin1String(RightDelete), true);
    fServiceCreator->GranteeService()->GranteeDelete(AID);
    GranteesChanged();
}
TRef<IData> TServerSession::GranteeMembersRead(const QString& AGranteeID, const QString& ADSDN) {
    CheckAccessRight(nullptr, GranteeClass(), ClassObject());
    return fServiceCreator->GranteeService()->GranteeMembersRead(AGranteeID, ADSDN);
}
TRef<IData> TServerSession::GranteeMemberOfRead(const QString& AGranteeID, const QString& ADSDN) {
    CheckAccessRight(nullptr, GranteeClass(), ClassObject());
    return fServiceCreator->GranteeService()->GranteeMemberOfRead(AGranteeID, ADSDN);
}
void TServerSession::GranteeRelationAdd(const QString& AGranteeID, const QString& AGranteeParentID) {
    // Membership is treated as a change of the parent. Putting user U into group G needs the
    // change right on G, while no right on U is asked for. The removal below follows the same
    // rule.
    CheckRight(nullptr, GranteeClass(), AGranteeParentID, QLatin1String(RightChange), true);
    fServiceCreator->GranteeService()->GranteeRelationAdd(AGranteeID, AGranteeParentID);
    GranteesChanged();
}
void TServerSession::GranteeRelationDelete(const QString& AGranteeID, const QString& AGranteeParentID) {
    CheckRight(nullptr, GranteeClass(), AGranteeParentID, QLatin1String(RightChange), true);
    fServiceCreator->GranteeService()->GranteeRelationDelete(AGranteeID, AGranteeParentID);
    GranteesChanged();
}
TDataArray TServerSession::GranteeLogin(const QString& ASystem, const QString& AUserName,
                                        const QString& APassword, const QString& AComputer,
                                        const QString& AComputerUID, const QString& AApplicationType) {
    // Held for the whole login, including the database work, so two logins on one session run one
    // after the other and the cached result always belongs to one of them.
    const std::lock_guard guard(fLock);
    QString plain;
    bool decrypted = true;
    try {
        // A password that cannot be decrypted is not refused here. It just rules out the shortcut
        // below; the grantee service gets the password as it was received and decides.
        plain = DecryptPassword(APassword);
    } catch (const Exception&) {
        decrypted = false;
    }
    const std::shared_ptr<const TGranteeFacts> known = Facts();
    // The earlier result is reused only if there is one, the name and password are the same and no
    // grantee has changed since that login. Failing any of these, the full login runs. The name is
    // compared with case.
    if (decrypted && !fGranteeData.empty() && known->Name == AUserName && known->Password == plain &&
        known->LastLoginAt > fGranteesChangedAt.load())
        return fGranteeData;
    fLog->LogOperation(QStringLiteral("Grantee Login: ") + AUserName + u'/' + ASystem);
    // Read before the groups: a change after it shows as another stamp at a later request.
    const QString membersStamp = MembersStampOf(fServer.get(), fLog.get());
    bool byToken = false;
    // The service reports through byToken whether the login was made by token, which goes into the
    // facts. The first table of the result holds the user, the second, if present, the groups.
    TDataArray result = fServiceCreator->GranteeService()->GranteeLogin(AUserName, APassword, &byToken);
    IData* user = result.empty() ? nullptr : result.front().get();
    // An empty array is how a refused login is reported; no exception is thrown here. The cached
    // result is dropped as well, so the shortcut cannot answer the next attempt.
    if (!user || user->GetRecordsCount() == 0) {
        fGranteeData.clear();
        return fGranteeData;
    }
    // Null and empty fields both become an empty string, and surrounding blanks are cut, so names
    // compare cleanly with the group names used in the checks.
    const auto text = [](IData* AData, int32_t ARow, const char* AField) {
        const TVariant value = AData->GetValueByName(ARow, QLatin1String(AField));
        return value.IsNull() || value.IsEmpty() ? QString() : V2Str(value).trimmed();
    };
    // Filled completely before it is published, so no other thread sees a half-written user.
    TGranteeFacts facts;
    facts.LastLoginAt = SessionNowUTC();
    facts.ByToken = byToken;
    facts.ID = text(user, 0, "ID");
    facts.Name = text(user, 0, "NAME");
    // Kept for comparison with the next login call. It is empty if decryption failed.
    facts.Password = plain;
    facts.DistinguishedName = text(user, 0, "DSDN");
    facts.Label = text(user, 0, "LABEL");
    facts.Email = text(user, 0, "EMAIL");
    facts.Computer = AComputer;
    facts.ComputerUID = AComputerUID;
    facts.ApplicationType = AApplicationType;
    facts.Language = text(user, 0, "LANG");
    // A result without a second table gives a user without groups, which is not an error.
    if (IData* memberOf = result.size() > 1 ? result[1].get() : nullptr)
        for (int32_t r = 0; r < memberOf->GetRecordsCount(); ++r) {
            facts.MemberOfIDs.append(text(memberOf, r, "ID"));
            facts.MemberOfNames.append(text(memberOf, r, "NAME"));
        }
    {
        // Facts and stamp are replaced together under the lock that RefreshMemberships takes for
        // its final comparison. A refresh that began with the old facts then finds another object
        // and gives up.
        const std::lock_guard guard(fMembersStampLock);
        SetGrantee(facts);
        fMembersStamp = membersStamp;
    }
    // A fresh login counts as a request: the sweep must not take the session at once.
    fLastRequestAt.store(facts.LastLoginAt);
    // From here on the session logs to a file named after user and computer, such as "anna@pc7".
    // Both parts come from outside the server, hence the filtering of each.
    fLog = TRef<ILog>(Log(LogFileNamePart(facts.Name) + u'@' + LogFileNamePart(facts.Computer)));
    // The array holds references, so the cached copy and the returned one share the same tables. A
    // caller that altered a table would also alter what the next shortcut returns.
    fGranteeData = std::move(result);
    return fGranteeData;
}
void TServerSession::GranteeLogOut() {
    // Logging out ends the open work of the client. The facts and the cached login are left as
    // they are, and record locks are dealt with by the destructor.
    RollbackOpenTransactions();
}
// Called from the destructor, at logout and by the sweep of expired sessions, so errors are logged
// and the loop goes on. Being noexcept, it lets nothing out to those callers.
void TServerSession::RollbackOpenTransactions() noexcept {
    for (;;) {
        // Declared outside the try block, so that after a failed rollback the same transaction can
        // still be taken off the list. It also keeps the object alive until then.
        TRef<ITransaction> open;
        try {
            if (!fTransactions || fTransactions->Count() == 0) return;
            // The index stays 0 because each pass removes the entry it handled and the next one
            // moves up. With two transactions, the first nested three deep, Rollback runs three
            // times, the entry goes, and the second pass takes the other one.
            open = fTransactions->Get(0);
            // However deeply the client nested it, the whole transaction goes.
            while (open->InTransaction())
                open->Rollback();
        } catch (const std::exception& e) {
            if (fLog)
                fLog->LogError(QStringLiteral("Rollback of an open transaction failed"),
                               QString::fromUtf8(e.what()));
        }
        // A rollback that failed still leaves the list: the loop must end.
        if (open) fTransactions->Remove(open.get());
    }
}
void TServerSession::GranteeChangePassword(const QString& AID, const QString& APassword,
                                           const QString& AOldPassword) {
    CheckRight(nullptr, GranteeClass(), AID, QLatin1String(RightManagePasswords), true);
    fServiceCreator->GranteeService()->GranteeChangePassword(AID, APassword, AOldPassword);
    GranteesChanged();
}
void TServerSession::GranteeResetPassword(const QString& AID, const QString& APassword) {
    // Unlike most checks here, this one does not look at GetEnableSecurity, so resetting a
    // password needs an administrator even when security is switched off.
    if (!IsAdministrator())
        throw EAccessDenied(QStringLiteral("Only members of Administrators group can reset password!"));
    fLog->LogOperation(QStringLiteral("Grantee Reset Password: ") + AID);
    CheckRight(nullptr, GranteeClass(), AID, QLatin1String(RightManagePasswords), true);
    fServiceCreator->GranteeService()->GranteeResetPassword(AID, APassword);
    GranteesChanged();
}
void TServerSession::GranteeChangeLanguage(const QString& AID, const QString& ALanguage) {
    // Every user may choose the own language; another grantee's needs the right to change it.
    if (AID != GetID()) CheckRight(nullptr, GranteeClass(), AID, QLatin1String(RightChange), true);
    fServiceCreator->GranteeService()->GranteeChangeLanguage(AID, ALanguage);
}
QString TServerSession::RightsOnObjectRead(IDataClass* ADataClass, const QString& AObjectID) {
    // Reports the rights of this session's own user, by the group names of the current facts. No
    // right is demanded for asking.
    return fServiceCreator->SecurityManagementService()->RightsOnObjectRead(
        AcquireTransaction().get(), static_cast<IGrantee*>(this), Facts()->MemberOfNames, ADataClass,
        AObjectID);
}
void TServerSession::RightsOnObjectGrant(IDataClass* ADataClass, const QString& AObjectID,
                                         const QString& AGranteeID, const QByteArray& AACL) {
    // Whoever hands out or withdraws rights on an object needs the right to manage them on that
    // same object. The change is logged only after the service has carried it out.
    CheckRight(nullptr, ADataClass, AObjectID, QLatin1String(RightManageRights), true);
    fServiceCreator->SecurityManagementService()->RightsOnObjectGrant(AcquireTransaction().get(), ADataClass,
                                                                      AObjectID, AGranteeID, AACL);
    LogRightsChange(ADataClass, AObjectID, AACL, QStringLiteral("G"));
}
void TServerSession::RightsOnObjectRevoke(IDataClass* ADataClass, const QString& AObjectID,
                                          const QString& AGranteeID, const QByteArray& AACL) {
    CheckRight(nullptr, ADataClass, AObjectID, QLatin1String(RightManageRights), true);
    fServiceCreator->SecurityManagementService()->RightsOnObjectRevoke(AcquireTransaction().get(), ADataClass,
                                                                       AObjectID, AGranteeID, AACL);
    LogRightsChange(ADataClass, AObjectID, AACL, QStringLiteral("R"));
}

void TServerSession::LogRightsChange(IDataClass* ADataClass, const QString& AObjectID, const QByteArray& AACL,
                                     const QString& AAction) {
    // Rights changes go through the same change log as record edits, with "G" or "R" as the
    // action. The entry is built here because no caller supplies one.
    const TRef<TLogAttributes> entry = MakeRef<TLogAttributes>();
    entry->SetLogID(NewGuid().toUpper());
    entry->SetLogLabel(ADataClass->GetLabel());
    entry->AddOrUpdate(QStringLiteral("Securty"), QString::fromUtf8(AACL), TVariant());
    fServiceCreator->LogService()->LogChanges(ADataClass, AObjectID, AAction, entry.get());
}

// ---------------------------------------------------------------------------------------------
// Rights checks

TRef<ITransaction> TServerSession::TransactionOrNew(ITransaction* ATransaction) {
    // Working in the caller's transaction lets a check see records that the caller has written but
    // not yet committed. A new transaction would not find them.
    return ATransaction ? TRef<ITransaction>(ATransaction) : AcquireTransaction();
}

// Answers without throwing, for callers that have other grounds to allow something, such as
// RemarkDelete. A null transaction is accepted and replaced by a new one.
bool TServerSession::CheckRightSilent(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QString& AObjectID, const QString& ARight,
                                      bool AIgnoreUnknownRights) {
    // A null class passes, since there is nothing to check against. Callers that hold just a class
    // ID go through CheckedClassByID, which refuses an unknown class before this point is reached.
    if (!GetEnableSecurity() || IsAdministrator() || !ADataClass) return true;
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    if (fServiceCreator->SecurityManagementService()->CheckRight(
            transaction.get(), static_cast<IGrantee*>(this), Facts()->MemberOfNames, ADataClass, AObjectID,
            ARight))
        return true;
    // Reached only when the service said no. With AIgnoreUnknownRights, a right that the class
    // does not define cannot be granted to anyone and so does not block. Take right "f": a class
    // that defines it refuses the call, a class that does not lets it through. Without the flag
    // both refuse.
    const TRightInfos* rights = ADataClass->AvailableRights();
    return AIgnoreUnknownRights && !(rights && rights->GetByRight(ARight));
}

void TServerSession::CheckRight(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AObjectID,
                                const QString& ARight, bool AIgnoreUnknownRights) {
    if (!GetEnableSecurity()) return;
    if (CheckRightSilent(ATransaction, ADataClass, AObjectID, ARight, AIgnoreUnknownRights)) return;
    // The class cannot be null here, because CheckRightSilent passes a null class and this point
    // follows a refusal.
    const TRightInfos* rights = ADataClass->AvailableRights();
    if (const TRightInfo* info = rights ? rights->GetByRight(ARight) : nullptr)
        throw EAccessDenied(
            Format("You do not have '%s' right granted on %s", info->GetLabel(), ADataClass->GetLabel()));
    // Only callers that do not ignore unknown rights can get here, as the silent check lets an
    // undefined right pass for the others.
    throw EAccessDenied(Format("Right '%s' is not defined for %s", ARight, ADataClass->GetLabel()));
}

bool TServerSession::CheckAnyRightSilent(ITransaction* ATransaction, IDataClass* ADataClass,
                                         const QString& AObjectID, const QStringList& ARights,
                                         bool AIgnoreUnknownRights) {
    // Tested before the loop so that an administrator passes even with an empty list of rights,
    // for which the loop finds nothing and the answer is no.
    if (!GetEnableSecurity() || IsAdministrator() || !ADataClass) return true;
    // The first right that passes ends the search. When AIgnoreUnknownRights is set, a single
    // right that the class does not define is therefore enough. Without a transaction from the
    // caller, each round opens its own.
    for (const QString& right : ARights)
        if (CheckRightSilent(ATransaction, ADataClass, AObjectID, right, AIgnoreUnknownRights)) return true;
    return false;
}

void TServerSession::CheckAnyRight(ITransaction* ATransaction, IDataClass* ADataClass,
                                   const QString& AObjectID, const QStringList& ARights,
                                   bool AIgnoreUnknownRights) {
    if (!GetEnableSecurity()) return;
    if (CheckAnyRightSilent(ATransaction, ADataClass, AObjectID, ARights, AIgnoreUnknownRights)) return;
    const TRightInfos* rights = ADataClass->AvailableRights();
    QStringList names;
    for (const QString& right : ARights) {
        const TRightInfo* info = rights ? rights->GetByRight(right) : nullptr;
        // The message shows the label of a right if the class defines one, and the bare code
        // otherwise, so that no requested right drops out of the list.
        names.append(info ? info->GetLabel() : right);
    }
    throw EAccessDenied(Format("You do not have '%s' right granted on %s", names.join(QStringLiteral(", ")),
                               ADataClass->GetLabel()));
}

bool TServerSession::CheckAccessRightSilent(ITransaction* ATransaction, IDataClass* ADataClass,
                                            const QString& AObjectID) {
    // The same three exemptions as in CheckRightSilent, settled before a transaction is opened.
    if (!GetEnableSecurity() || IsAdministrator() || !ADataClass) return true;
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Access is decided by group IDs, whereas CheckRightSilent hands over group names. Both lists
    // of the facts must therefore be kept up to date together.
    return fServiceCreator->SecurityManagementService()->CheckAccessRight(
        transaction.get(), static_cast<IGrantee*>(this), Facts()->MemberOfIDs, ADataClass, AObjectID);
}

void TServerSession::CheckAccessRight(ITransaction* ATransaction, IDataClass* ADataClass,
                                      const QString& AObjectID) {
    if (!GetEnableSecurity() || IsAdministrator() || !ADataClass) return;
    // A class without security on its records is checked as a whole: for record X of such a class,
    // the class object's ID takes the place of X. The silent variant does not do this, so code
    // that calls it directly must choose the object itself.
    const QString object = ADataClass->HasSecurity() ? AObjectID : QString::fromUtf16(SClassObjectID);
    if (!CheckAccessRightSilent(ATransaction, ADataClass, object))
        throw EAccessDenied(Format("You do not have 'Access' right granted on %s", ADataClass->GetLabel()));
}

// A null result means that no check is needed, not that the class was not found; the latter
// throws. That is why the overloads taking a class ID simply skip their check on null.
TRef<IDataClass> TServerSession::CheckedClassByID(const QString& ADataClassID) {
    if (!GetEnableSecurity() || IsAdministrator()) return nullptr;
    const TRef<IDataClasses> classes = fServer ? fServer->GetDataClasses() : nullptr;
    TRef<IDataClass> dataClass = classes ? classes->GetByID(ADataClassID) : nullptr;
    // Refused rather than passed: a check must not be skipped because its class is not loaded.
    if (!dataClass) throw EAccessDenied(Format("There is no data class with ID '%s'", ADataClassID));
    return dataClass;
}

void TServerSession::CheckRight(ITransaction* ATransaction, const QString& ADataClassID,
                                const QString& AObjectID, const QString& ARight, bool AIgnoreUnknownRights) {
    // The class overload does the work. The administrator and security tests have already been
    // made, and they are repeated there because that overload is also called directly.
    if (const TRef<IDataClass> dataClass = CheckedClassByID(ADataClassID))
        CheckRight(ATransaction, dataClass.get(), AObjectID, ARight, AIgnoreUnknownRights);
}

void TServerSession::CheckAnyRight(ITransaction* ATransaction, const QString& ADataClassID,
                                   const QString& AObjectID, const QStringList& ARights,
                                   bool AIgnoreUnknownRights) {
    if (const TRef<IDataClass> dataClass = CheckedClassByID(ADataClassID))
        CheckAnyRight(ATransaction, dataClass.get(), AObjectID, ARights, AIgnoreUnknownRights);
}

void TServerSession::CheckAccessRight(ITransaction* ATransaction, const QString& ADataClassID,
                                      const QString& AObjectID) {
    if (const TRef<IDataClass> dataClass = CheckedClassByID(ADataClassID))
        CheckAccessRight(ATransaction, dataClass.get(), AObjectID);
}
TRef<IData> TServerSession::RecordRead(ITransaction* ATransaction, IStorage* AStorage, const QString& AID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Set by the data service, which finds out the record's class while reading. The access check
    // can therefore only follow the read; if it throws, the record is dropped and does not reach
    // the caller.
    TRef<IDataClass> dataClass;
    TRef<IData> result =
        fServiceCreator->DataService()->RecordRead(transaction.get(), AStorage, AID, dataClass);
    if (result && result->GetRecordsCount() > 0 && dataClass)
        CheckAccessRight(transaction.get(), dataClass.get(), AID);
    return LimitCertificates(dataClass.get(), result.get());
}
TRef<IData> TServerSession::RecordRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                       const QString& AID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    TRef<IData> result =
        fServiceCreator->DataService()->RecordRead(transaction.get(), ADataClass, AStorage, AID);
    // Checked only if a record was found, so an unknown ID gives an empty result and not an access
    // error. The record is returned only after the check has passed.
    if (result && result->GetRecordsCount() > 0) CheckAccessRight(transaction.get(), ADataClass, AID);
    return LimitCertificates(ADataClass, result.get());
}
TRef<IData> TServerSession::RecordRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                       bool ASearchArchive, const QString& AID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Here the class is known in advance and the check comes before the read. An unknown ID is
    // therefore checked as well and can end in an exception, unlike in the overload above.
    CheckAccessRight(transaction.get(), ADataClass, AID);
    const TRef<IData> result =
        fServiceCreator->DataService()->RecordRead(transaction.get(), ADataClass, ASearchArchive, AID);
    return LimitCertificates(ADataClass, result.get());
}
TDataArray TServerSession::RecordsRead(ITransaction* ATransaction, IDataClass* ADataClass, IStorage* AStorage,
                                       bool ASearchArchive, ICondition* ACondition, ISorting* ASorting,
                                       int32_t AMaxRecordCount, bool ACheckSecurity) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Access to the class is required first; without it the call fails as a whole. Access to
    // single records is left to the filter in the service.
    CheckAccessRight(transaction.get(), ADataClass, QString::fromUtf16(SClassObjectID));
    // A user whose reads are checked cannot ask for the records without the access filter; an
    // administrator passes every access check, so the filter never hides a record from one.
    const bool checked = !IsAdministrator() && (ACheckSecurity || GetEnableSecurity());
    // The last argument switches the filter on. With security enabled, an ordinary user who passes
    // ACheckSecurity as false still gets it; an administrator does not, whatever was asked. With
    // security off, the caller's wish counts.
    TDataArray result = fServiceCreator->DataService()->RecordsRead(
        transaction.get(), ADataClass, AStorage, ASearchArchive, ACondition, ASorting, AMaxRecordCount, checked);
    for (TRef<IData>& rows : result)
        rows = LimitCertificates(ADataClass, rows.get());
    return result;
}
void TServerSession::RecordAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                               IParameters* AAttributes, ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // The overload taking a class ID looks the class up among those the server has loaded, so a
    // class that is not there is refused. The same form is used for editing, deleting, replacing
    // and finalizing.
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("c"), true);
    fServiceCreator->DataService()->RecordAdd(transaction.get(), ADataClass, AID, AAttributes);
    // Without a change log nothing is recorded. The log is filled only after the record was added,
    // so a failed insert leaves the caller's object unchanged.
    if (!AChangeLog) return;
    for (int32_t i = 0; i < AAttributes->Count(); ++i) {
        const TRef<IParameter> attribute = AAttributes->Get(i);
        // A new record has no earlier values, so an empty variant stands beside each new one.
        AChangeLog->AddOrUpdate(attribute->GetName(), attribute->GetValue(), TVariant());
    }
    fServiceCreator->LogService()->LogChanges(ADataClass, AID, QStringLiteral("C"), AChangeLog);
}
void TServerSession::AfterRecordChange(IDataClass* ADataClass, const QString& AID, bool AUnlockRecord,
                                       ILogAttributes* AChangeLog, const QString& AAction) {
    // Runs after the data service has returned, so a failed edit or delete keeps the record lock
    // and the user can try again. Without a lock service the unlocking is skipped silently, as
    // there is nothing to release.
    if (AUnlockRecord)
        if (const TRef<ILockService> locks = fServiceCreator->LockService()) locks->RecordUnlock(AID);
    if (AChangeLog) fServiceCreator->LogService()->LogChanges(ADataClass, AID, AAction, AChangeLog);
}
void TServerSession::RecordEdit(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                IParameters* AAttributes, bool AUnlockRecord, ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    fServiceCreator->DataService()->RecordEdit(transaction.get(), ADataClass, AID, AAttributes);
    // The letters for the log differ from those for the rights: an edit is checked as "w" and
    // logged as "M".
    AfterRecordChange(ADataClass, AID, AUnlockRecord, AChangeLog, QStringLiteral("M"));
}
void TServerSession::RecordDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  bool AUnlockRecord, ILogAttributes* AChangeLog) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("d"), true);
    fServiceCreator->DataService()->RecordDelete(transaction.get(), ADataClass, AID);
    AfterRecordChange(ADataClass, AID, AUnlockRecord, AChangeLog, QStringLiteral("D"));
}
void TServerSession::RecordReplace(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                   const QString& ANewID, bool ATakeOverDetails) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("w"), true);
    fServiceCreator->DataService()->RecordReplace(transaction.get(), ADataClass, AID, ANewID,
                                                  ATakeOverDetails);
}
void TServerSession::RecordMarkAsRead(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                      TDateTime AccessDate) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Access is enough here, because anyone who may read a record can mark it as read; the right
    // to change it is not asked for.
    CheckAccessRight(transaction.get(), ADataClass->GetID(), AID);
    fServiceCreator->DataService()->RecordMarkAsRead(transaction.get(), ADataClass, AID, AccessDate);
}
void TServerSession::RecordFinalize(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckRight(transaction.get(), ADataClass->GetID(), AID, QStringLiteral("f"), true);
    fServiceCreator->DataService()->RecordFinalize(transaction.get(), ADataClass, AID);
}
bool TServerSession::RecordsLock(TRef<IRecordLockInfos>& ALockInfos) {
    // Nothing to lock counts as success. RecordsUnlock treats a null list the same way.
    if (!ALockInfos) return true;
    const TRef<IDataClasses> classes = fServer ? fServer->GetDataClasses() : nullptr;
    // An entry names its class by id or by name; one whose class is not found has no right to be
    // checked against, and only an administrator may lock it.
    const bool checked = GetEnableSecurity() && !IsAdministrator();
    // The checks run over the whole list before the lock service is called, so one refused entry
    // means that none of them is locked. The right to write is asked on the class, not on the
    // single record.
    for (int32_t i = 0; classes && i < ALockInfos->Count(); ++i) {
        const QString cls = ALockInfos->Get(i)->GetCls();
        // The ID is tried first. A text that matches one class by ID and another by name therefore
        // means the one with that ID.
        TRef<IDataClass> dataClass = classes->GetByID(cls);
        if (!dataClass) dataClass = classes->GetByName(cls);
        if (dataClass)
            CheckRight(nullptr, dataClass.get(), QString::fromUtf16(SClassObjectID), QStringLiteral("w"), true);
        else if (checked)
            throw EServerError(Format("Data class %s does not exist!", cls));
    }
    return RequiredLockService()->RecordsLock(fSessionID, GetName(), Facts()->Computer, GetIPAddress(),
                                              ALockInfos.get());
}
bool TServerSession::RecordsUnlock(bool AForce, TRef<IRecordLockInfos>& ALockInfos) {
    if (!ALockInfos) return true;
    // Force takes effect only for administrators. Anyone else who asks for it gets an ordinary
    // unlock and no error.
    return RequiredLockService()->RecordsUnlock(fSessionID, GetName(), AForce && IsAdministrator(),
                                                ALockInfos.get());
}
TRef<ILockService> TServerSession::RequiredLockService() {
    TRef<ILockService> locks = fServiceCreator->LockService();
    if (!locks) NotBuilt("LockService");
    return locks;
}
void TServerSession::RemarkAdd(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                               TDateTime ADate, const QString& AText) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    // Access to the record is enough to comment on it; the right to change it is not needed.
    CheckAccessRight(transaction.get(), ADataClass, AID);
    fServiceCreator->RemarkService()->RemarkAdd(transaction.get(), ADataClass, AID, ADate, AText);
}
// The remark is identified by its record and its date. The "w" check is made with unknown rights
// not ignored, so a class that does not define "w" grants nobody this way and the author test
// decides. That test comes last, as it is needed only when the others have failed.
void TServerSession::RemarkDelete(ITransaction* ATransaction, IDataClass* ADataClass, const QString& AID,
                                  TDateTime ADate) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckAccessRight(transaction.get(), ADataClass, AID);
    // Only the author, an administrator or someone who may change the record takes a remark away.
    if (GetEnableSecurity() && !IsAdministrator() &&
        !CheckRightSilent(transaction.get(), ADataClass, AID, QStringLiteral("w"), false) &&
        !TRemarkService::IsAuthor(transaction.get(), ADataClass, AID, ADate, GetID()))
        throw EAccessDenied(
            Format("You cannot delete a remark of another user on %s", ADataClass->GetLabel()));
    fServiceCreator->RemarkService()->RemarkDelete(transaction.get(), ADataClass, AID, ADate);
}
TRef<IData> TServerSession::RemarksRead(ITransaction* ATransaction, IDataClass* ADataClass,
                                        IStorage* AStorage, const QString& AID) {
    const TRef<ITransaction> transaction = TransactionOrNew(ATransaction);
    CheckAccessRight(transaction.get(), ADataClass, AID);
    return fServiceCreator->RemarkService()->RemarksRead(transaction.get(), ADataClass, AStorage, AID);
}
TRef<ISettingsService> TServerSession::RequiredSettingsService() {
    TRef<ISettingsService> settings = fServiceCreator->SettingsService();
    if (!settings) NotBuilt("SettingsService");
    return settings;
}
void TServerSession::SettingsUpdate(const QString& AName, const QString& AValue) {
    if (GetEnableSecurity() && !IsAdministrator())
        throw EAccessDenied(QStringLiteral("You must be Administrator to change server settings."));
    RequiredSettingsService()->SettingsUpdate(AName, AValue);
    // Told only after the setting is stored, so that a node reacting to the message finds the new
    // value. If the service throws, no message goes out.
    if (fServer) fServer->TellNodesOfChange();
}
void TServerSession::SettingsDelete(const QString& AName) {
    if (GetEnableSecurity() && !IsAdministrator())
        throw EAccessDenied(QStringLiteral("You must be Administrator to delete server settings."));
    RequiredSettingsService()->SettingsDelete(AName);
    if (fServer) fServer->TellNodesOfChange();
}
namespace {

// A setting whose value is a credential: the AI provider's, and any whose name says so.
bool IsSecretSetting(const QString& AName) {
    // Upper case makes the searches below independent of case. They match parts of a name, so they
    // also catch harmless ones: "keyboard-layout" contains "KEY" and is hidden too. Choose the
    // names of new settings with that in mind.
    const QString upper = AName.toUpper();
    return AName.compare(QLatin1String("openai-auth"), Qt::CaseInsensitive) == 0 ||
           upper.contains(QLatin1String("PWD")) || upper.contains(QLatin1String("PASSWORD")) ||
           upper.contains(QLatin1String("KEY")) || upper.contains(QLatin1String("AUTH"));
}

} // namespace

TRef<IData> TServerSession::SettingsRead() {
    TRef<IData> all = RequiredSettingsService()->SettingsRead();
    // An administrator receives the shared table itself, so the caller must treat it as read-only.
    // A null table is passed on as it is.
    if (!all || IsAdministrator()) return all;
    // The cached table is shared by every session: the others get a copy without the secrets.
    return TSettingsService::WithoutSettings(all.get(), &IsSecretSetting);
}
TRef<IRecordLockInfos> TServerSession::GetLockedRecords() {
    return RequiredLockService()->GetLockedRecords();
}
TRef<ILoggedUsers> TServerSession::GetLoggedUsers() {
    if (GetEnableSecurity() && IsAnonymous())
        throw EAccessDenied(QStringLiteral("Anonymous users cannot list the logged users."));
    // Built by the statistics service; a null list is possible and is returned unchanged.
    TRef<ILoggedUsers> users = fServiceCreator->SystemStatisticsService()->GetLoggedUsers();
    // A session id finds a login again: only an administrator sees them.
    if (users && GetEnableSecurity() && !IsAdministrator())
        for (int32_t i = 0, n = users->Count(); i < n; ++i)
            users->Get(i)->SetSID(0);
    return users;
}
void TServerSession::PostServerMessage(int64_t ASessionID, const QString& AGranteeName,
                                       const QString& AComputer, IServerMessage* AMessage, bool APropagated) {
    // Comes first because everything after it ends in a call on the server.
    if (!fServer) NotBuilt("PostServerMessage");
    if (GetEnableSecurity() && IsAnonymous())
        throw EAccessDenied(QStringLiteral("Anonymous users cannot send messages."));
    fServer->ProcessServerMessage(this, ASessionID, AGranteeName, AComputer, AMessage, APropagated);
}

// ---------------------------------------------------------------------------------------------
// TServerRootSession

TServerRootSession::TServerRootSession(IyrServer* AServer) : TServerSession(AServer, 0) {
    // No login takes place, so the facts are written by hand and the session ID is 0. The
    // membership stamp stays empty, which makes RefreshMemberships return at once although the ID
    // is set.
    TGranteeFacts facts;
    facts.ID = SRootGranteeID;
    facts.Name = QStringLiteral("server");
    facts.LastLoginAt = SessionNowUTC();
    SetGrantee(facts);
}

// ---------------------------------------------------------------------------------------------
// TServerSessions

TServerSessions::~TServerSessions() {
    // From the back, so that removing an entry does not move the ones still to be removed. It
    // works on the list directly, without the writer check that Delete makes.
    for (int32_t i = fList.Count() - 1; i >= 0; --i)
        fList.Delete(i);
}

void TServerSessions::Lock(bool ARead) {
    if (ARead) {
        fLock.lock_shared();
        return;
    }
    fLock.lock();
    // Stored after the lock is gained, so only the thread that holds it writes here. Relaxed order
    // is enough: a thread sees its own store, and an outdated value from another thread cannot
    // equal its own ID.
    fWriter.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void TServerSessions::Unlock(bool ARead) {
    if (ARead) {
        fLock.unlock_shared();
        return;
    }
    // Cleared while the lock is still held. After the unlock another writer may already have
    // stored its ID, and this line would wipe it out and make that thread's check fail.
    fWriter.store(std::thread::id(), std::memory_order_relaxed);
    fLock.unlock();
}

void TServerSessions::AssertWriter() const {
    // Q_ASSERT_X is compiled out when QT_NO_DEBUG is set, so it finds mistakes during development
    // and does not replace taking the lock. A shared lock does not satisfy it, since Lock records
    // the writer alone.
    Q_ASSERT_X(fWriter.load(std::memory_order_relaxed) == std::this_thread::get_id(), "TServerSessions",
               "a change of the session list needs its exclusive lock");
}

TRef<IServerSession> TServerSessions::Add(int64_t ASessionID) {
    AssertWriter();
    // The ID is not compared with those already in the list; the caller has to keep them distinct.
    // The list and the returned reference both point to the same session.
    const TRef<TServerSession> session = MakeRef<TServerSession>(fYRServer.get(), ASessionID);
    fList.Add(session.get());
    return TRef<IServerSession>(session.get());
}

void TServerSessions::Delete(int64_t ASessionID) {
    AssertWriter();
    // Goes through the whole list, so several entries with the same ID would all go. If the list
    // held the last reference, the session's destructor runs right here under the exclusive lock,
    // and nothing it calls may ask for this lock again.
    for (int32_t i = fList.Count() - 1; i >= 0; --i)
        if (fList.GetObject(i)->ID() == ASessionID) fList.Delete(i);
}

void TServerSessions::Remove(IServerSession* ASession) {
    AssertWriter();
    // Compares the object itself, not its ID. The cast brings both pointers to the same base
    // class, as a class with several bases can have a different address for each.
    for (int32_t i = fList.Count() - 1; i >= 0; --i)
        if (static_cast<IServerSession*>(fList.GetObject(i)) == ASession) fList.Delete(i);
}

void TServerSessions::DeleteExpired() {
    AssertWriter();
    // Taken once, so all sessions of one sweep are measured against the same moment.
    const TDateTime now = SessionNowUTC();
    for (int32_t i = fList.Count() - 1; i >= 0; --i) {
        // A plain pointer is enough, because the list keeps the session alive and the exclusive
        // lock keeps others from removing it.
        TServerSession* session = fList.GetObject(i);
        if (!TServerSession::IsExpired(session->GetLastRequestAt(), session->GetTimeout(), now)) continue;
        // A connection may still hold the session; its client's open work ends with the expiry.
        session->RollbackOpenTransactions();
        try {
            // The list's reference goes with the extracted one, here, where a failure is caught.
            TRef<TServerSession> gone = fList.ExtractAt(i);
            // Ends the sweep's hold on the session. If a connection still has a reference, the
            // object lives on outside the list; otherwise its destructor runs at this point.
            gone = nullptr;
        } catch (...) { // NOLINT(bugprone-empty-catch): one failing entry must not stop the sweep
        }
    }
}

TRef<IServerSession> TServerSessions::Get(int32_t AIndex) {
    // A wrong index throws and does not yield null. Count and Get belong under one lock, since a
    // removal in between shifts the entries; the returned reference itself stays valid after the
    // lock is released.
    if (AIndex < 0 || AIndex >= fList.Count())
        throw EServerError(
            QStringLiteral("TServerSessions"), QStringLiteral("Get"), 0, esError,
            QStringLiteral("Session index %1 is out of range (%2 sessions)").arg(AIndex).arg(fList.Count()));
    return TRef<IServerSession>(fList.GetObject(AIndex));
}
