// The change log: one entry per reported change of a record, document or data class, written in its
// own automatic transaction, so that it stays whatever the caller's transaction does.
#include "server/services/Server.LogService.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

constexpr int32_t CleanUpTestEvery = 1000;
constexpr uint64_t CleanUpInterval = 3600000;

std::atomic<TTickCount> gTickCount{nullptr};

uint64_t SystemTickCount() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

uint64_t TickCount() {
    const TTickCount tick = gTickCount.load();
    return tick ? tick() : SystemTickCount();
}

// The running clean-up threads, so that the server (and a test) can wait for them.
std::mutex gCleanersLock;
std::condition_variable gCleanersDone;
int32_t gCleaners = 0;

} // namespace

void SetLogTickCount(TTickCount ATickCount) {
    gTickCount.store(ATickCount);
}

std::atomic<int32_t> TLogService::_logCount{0};
std::atomic<uint64_t> TLogService::_logDeleteTime{0};

void TLogService::WaitForCleaners() {
    std::unique_lock guard(gCleanersLock);
    gCleanersDone.wait(guard, [] { return gCleaners == 0; });
}

void TLogService::LogChanges(IDataClass* ADataClass, const QString& ARecordID, const QString& ALogAction,
                             ILogAttributes* AChangedAttributes) {
    if (!ADataClass) return;
    const TRef<IDataClass> logClass = ADataClass->GetLogClass();
    const TRef<IStorage> logStorage = logClass ? logClass->GetPrimaryStorage() : nullptr;
    if (!logStorage) return;

    IServerSession* session = Session();
    const TRef<ITransaction> transaction = session->AcquireTransaction();
    const QString logClassName = logClass->GetName();
    transaction->Query(TStorageArray{logStorage}, logClassName, QString(), true)
        ->Insert(
            std::vector<TParameterRec>{{QStringLiteral("ID"), AChangedAttributes->GetLogID()},
                                       {QStringLiteral("ACTION"), ALogAction},
                                       {QStringLiteral("DAT"), TVariant::FromDate(session->ServerTime())},
                                       {QStringLiteral("USR"), session->Grantee()->GetName()},
                                       {QStringLiteral("LABEL"), AChangedAttributes->GetLogLabel()},
                                       {QStringLiteral("RCLS"), ADataClass->GetName()},
                                       {QStringLiteral("RID"), ARecordID},
                                       {QStringLiteral("MID"), AChangedAttributes->GetMasterLogID()},
                                       {QStringLiteral("RATTRS"), AChangedAttributes->ToString(false)}});

    IyrServerConfiguration* configuration = Server() ? Server()->GetConfiguration() : nullptr;
    const int32_t maxLogAge = configuration ? configuration->MaxLogAgeInDays() : 0;
    if (maxLogAge <= 0) return;
    if (_logCount.fetch_add(1) + 1 <= CleanUpTestEvery) return;
    _logCount.exchange(0);
    const uint64_t now = TickCount();
    if (now - _logDeleteTime.load() <= CleanUpInterval) return;
    _logDeleteTime.exchange(now);

    {
        const std::lock_guard guard(gCleanersLock);
        ++gCleaners;
    }
    std::thread([maxLogAge, logClassName, storage = logStorage,
                 owner = TRef<IServerSession>(session)]() mutable {
        SetThreadName(QStringLiteral("Log Cleaner"));
        CleanUp(maxLogAge, logClassName, storage, owner);
        // What the thread holds goes before it counts as done.
        storage = nullptr;
        owner = nullptr;
        const std::lock_guard guard(gCleanersLock);
        --gCleaners;
        gCleanersDone.notify_all();
    }).detach();
}

void TLogService::CleanUp(int32_t AMaxLogAgeInDays, const QString& ALogClassName,
                          const TRef<IStorage>& ALogStorage, const TRef<IServerSession>& ASession) {
    try {
        const TRef<ITransaction> transaction = ASession->AcquireTransaction();
        const TDateTime cutOff = ASession->ServerTime() - double(AMaxLogAgeInDays);
        transaction->Query(TStorageArray{ALogStorage}, ALogClassName, QString(), true)
            ->Where(QStringLiteral("DAT"), coLessThan, TVariant::FromDate(cutOff))
            ->Delete();
    } catch (...) { // NOLINT(bugprone-empty-catch): a failed clean-up waits for the next hour
    }
}

#include "moc_Server.LogService.cpp"
