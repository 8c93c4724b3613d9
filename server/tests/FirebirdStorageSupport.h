// An embedded Firebird database file behind a storage of a test's storage list: the build's
// Firebird driver, the test account and a pool of two.
#pragma once

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.h"

#include <QFileInfo>
#include <QString>

inline void UseFirebirdDriverFolder() {
    Environment().fStorageDriverDir =
        QFileInfo(QStringLiteral(QUORVANE_FIREBIRD_DRIVER)).absolutePath() + u'/';
}

// The database file made as the set-up makes it (an attach with creation), so that the attaches
// of the test's storages find it; an existing one is kept.
inline void CreateEmbeddedFirebird(const QString& AFile) {
    const TRef<TDataDriver> driver(new TDataDriver(QStringLiteral(QUORVANE_FIREBIRD_DRIVER), AFile,
                                                   QStringLiteral("localhost"), QStringLiteral("SYSDBA"),
                                                   QStringLiteral("test-pw"), QStringLiteral("utf8"), true, 1,
                                                   QString(), {}, TDataDriver::TOpen::Create));
    if (!driver->Valid())
        throw Exception(QStringLiteral("Cannot create the test database %1: %2").arg(AFile, driver->Error()));
}

inline TRef<IServerDataStorage> AddEmbeddedFirebird(TStorages& AStorages, const QString& AFile) {
    CreateEmbeddedFirebird(AFile);
    TRef<IServerDataStorage> data = AStorages.DataStorages().Add();
    data->SetDriver(QFileInfo(QStringLiteral(QUORVANE_FIREBIRD_DRIVER)).fileName());
    data->SetName(AFile);
    data->SetHostName(QStringLiteral("localhost"));
    data->SetUserName(QStringLiteral("SYSDBA"));
    data->SetPassword(QStringLiteral("test-pw"));
    data->SetCharset(QStringLiteral("utf8"));
    data->SetLicenseCount(2);
    return data;
}

// A storage record with that id and name on a new embedded database.
inline TRef<IStorage> AddFirebirdStorage(TStorages& AStorages, const QString& AFile, const QString& AID,
                                         const QString& AName) {
    const TRef<IServerDataStorage> data = AddEmbeddedFirebird(AStorages, AFile);
    TRef<IStorage> storage = AStorages.Add();
    auto* record = static_cast<TStorage*>(storage->_obj());
    record->SetID(AID);
    record->SetName(AName);
    record->SetDataStorage(data.get());
    return storage;
}
