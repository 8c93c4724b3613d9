// The access stamp (Server.Storage.AccessStamp) on a storage's database: put in place, read and
// merged, each in transactions of its own.
#pragma once

#include "server/storage/Server.Interfaces.h"
#include "server/storage/Server.Storage.AccessStamp.h"

#include <optional>

class ILog;

namespace AccessStamp {

// The key of the storage's database (DatabaseKey).
QString DatabaseKey(IServerDataStorage* AStorage);
// Makes what is missing of the stamp in the storage's database and merges its rows; true when the
// database carries the stamp afterwards. Never raises: a storage whose user may not make it, or
// without the watched tables, reads without the cache.
bool Install(IServerDataStorage* AStorage, ILog* ALog);
// The stamp of the storage's database, in a transaction of its own; none when it carries none. A
// stamp table of many rows is merged after the read.
std::optional<TAccessStamp> Read(IServerDataStorage* AStorage, ILog* ALog);
// Merges the transactions' rows into the base row, keeping the sums; false when another writer
// held one of them.
bool Merge(IServerDataStorage* AStorage, ILog* ALog);

} // namespace AccessStamp
