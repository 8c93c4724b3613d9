// The change log: one entry per reported change of a record, document or data class, written to
// the table of the changed class's log class in its own automatic transaction, so that it stays
// whatever the caller's transaction does. When the configuration keeps entries for a limited number
// of days ("MaxLogAge"), a "Log Cleaner" thread deletes the older ones: tested every 1001 entries,
// started at most once an hour.
#pragma once

#include "Common/Common.Interfaces.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Service.h"

#include <QString>

#include <atomic>
#include <cstdint>

// The system tick count in milliseconds; tests put in their own (nullptr brings the system's back).
using TTickCount = uint64_t (*)();
void SetLogTickCount(TTickCount ATickCount);

class TLogService : public TBaseService, public virtual ILogService {
    Q_GADGET
    QV_OBJECT(TLogService)
public:
    using TBaseService::TBaseService;

    void LogChanges(IDataClass* ADataClass, const QString& ARecordID, const QString& ALogAction,
                    ILogAttributes* AChangedAttributes) override;

    // Process-wide: entries since the last clean-up test, and the tick count of the last start.
    static std::atomic<int32_t> _logCount;
    static std::atomic<uint64_t> _logDeleteTime;

    // Blocks until no clean-up thread runs; the server waits so before it stops.
    static void WaitForCleaners();

private:
    // The Log Cleaner's work: removes the entries of the table older than the age in days.
    static void CleanUp(int32_t AMaxLogAgeInDays, const QString& ALogClassName,
                        const TRef<IStorage>& ALogStorage, const TRef<IServerSession>& ASession);
};
