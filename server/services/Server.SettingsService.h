// System-wide settings: the name/value rows of SYS$META in the system storage, read by every
// client through a cache and changed by administrators. The server's own rows (the system id, the
// database version, the cipher key and the login tokens' rows) cannot be changed through it; the
// key's row, the login tokens' rows and the AI provider's credential are never read. One instance per server, handed to every session.
#pragma once

#include "server/storage/Server.Service.h"

#include <functional>
#include <shared_mutex>

class TSettingsService : public TBaseService, public virtual ISettingsService {
public:
    using TBaseService::TBaseService;

    TRef<IData> SettingsRead() override;
    // The row is deleted and inserted again in one transaction.
    void SettingsUpdate(const QString& AName, const QString& AValue) override;
    void SettingsDelete(const QString& AName) override;
    // The change stamp that the nodes of one system share, a row of SYS$META of its own that no
    // setting read or change reaches: a new random value at every change.
    void WriteChangeStamp();
    // The stamp as the database holds it now (empty before the first change).
    QString ReadChangeStamp();
    // The cached rows go: the next read reads the table.
    void Forget();
    // A copy of the setting rows without those whose NAME the test picks.
    static TRef<IData> WithoutSettings(IData* ARows, const std::function<bool(const QString&)>& ADrop);

private:
    // "id", "version" and "encryption-key", compared exactly, and the login tokens' rows.
    static bool IsReadOnly(const QString& AName);
    TRef<IQuery> MetaQuery(ITransaction* ATransaction);

    TRef<IData> fSettingsData;
    std::shared_mutex fSynchronizer;
};
