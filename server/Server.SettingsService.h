// System-wide settings: the name/value rows of SYS$META in the system storage, read by every
// client through a cache and changed by administrators. The server's own rows (the system id, the
// database version and the cipher key) cannot be changed through it, and the key's row is never
// read. One instance per server, handed to every session.
#pragma once

#include "Server.Service.h"

#include <shared_mutex>

class TSettingsService : public TBaseService, public virtual ISettingsService {
public:
    using TBaseService::TBaseService;

    TRef<IData> SettingsRead() override;
    // The row is deleted and inserted again in one transaction.
    void SettingsUpdate(const QString& AName, const QString& AValue) override;
    void SettingsDelete(const QString& AName) override;

private:
    // "id", "version" and "encryption-key", compared exactly.
    static bool IsReadOnly(const QString& AName);
    TRef<IQuery> MetaQuery(ITransaction* ATransaction);

    TRef<IData> fSettingsData;
    std::shared_mutex fSynchronizer;
};
