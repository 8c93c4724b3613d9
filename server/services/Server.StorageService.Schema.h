// The layouts of the system tables as schema descriptions: the settings, grantee, storage, root
// record, binaries, class, generator and other tables of the system storage, the grantee tables a
// storage keeps a copy of, and the version, file and access tables of a class hierarchy. Building a
// description touches no database (apart from asking whether the grantee table exists); the caller
// writes it or shows its statements. Most tables take their columns from the definition files in
// the application folder, read anew on every build.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Query.Schema.h"
#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Service.h"
#include "server/services/Server.StorageService.h"

#include <QString>

// A data class standing for one table name alone, for reading that table's description back from
// a storage (whether the table exists).
TRef<IDataClass> TableDataClass(const QString& ATableName);

// Read from the database's own description, so that a failing read of the table's rows cannot
// pass for a missing table.
bool StorageHasTable(ITransaction* ATransaction, IStorage* AStorage, const QString& ATableName);
// The columns of the storage's table of that name, in capitals; none when it has no such table.
QStringList StorageTableColumns(ITransaction* ATransaction, IStorage* AStorage, const QString& ATableName);
