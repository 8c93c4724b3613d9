// The access stamp (Server.Storage.AccessStamp) on a storage's database: put in place, read and
// merged, each in transactions of its own.
#include "server/storage/Server.Storage.AccessStamp.Install.h"

#include "Common/Common.Data.h"
#include "Common/Common.Log.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.AccessStamp.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "server/storage/Server.Storage.JoinedReads.h"

#include <QRandomGenerator>
#include <QSet>

#include <algorithm>

namespace AccessStamp {

namespace {

QString Cell(IData* AData, int32_t ARow, int32_t AColumn) {
    const TVariant value = AData->GetValues()[qsizetype(ARow) * AData->GetFieldsCount() + AColumn];
    return value.IsNull() || value.IsEmpty() ? QString() : V2Str(value).trimmed();
}

// The names in the first column of the statement's rows, in capitals.
QSet<QString> Names(IServerDataStorage* AStorage, ILog* ALog, const QString& ASQL) {
    const TRef<IDataDriverTransaction> transaction = AStorage->AcquireTransaction(ALog);
    const TRef<IData> rows = transaction->ExecuteSQL(ASQL, nullptr);
    QSet<QString> names;
    for (int32_t r = 0, n = rows ? rows->GetRecordsCount() : 0; r < n; ++r)
        names.insert(Cell(rows.get(), r, 0).toUpper());
    return names;
}

// A schema statement: the library runs and commits it on a transaction of its own.
void RunDDL(IServerDataStorage* AStorage, ILog* ALog, const QString& AStatement) {
    AStorage->AcquireTransaction(ALog)->ExecuteDDL(AStatement, nullptr);
}

} // namespace

QString DatabaseKey(IServerDataStorage* AStorage) {
    return DatabaseKey(AStorage->Kind(), AStorage->GetHostName(), AStorage->GetName(), AStorage->GetUserName());
}

bool Install(IServerDataStorage* AStorage, ILog* ALog) {
    if (!AStorage || !AStorage->Loaded()) return false;
    const QString kind = AStorage->Kind();
    const QString key = DatabaseKey(AStorage);
    if (!IsStampedKind(kind)) {
        SetStamped(key, false);
        return false;
    }
    try {
        QStringList tables = SWatchedTables;
        tables.append(STable);
        const QSet<QString> present = Names(AStorage, ALog, CatalogueSQL(kind, false, tables));
        QStringList watched, triggers;
        for (const QString& table : SWatchedTables)
            if (present.contains(table)) {
                watched.append(table);
                triggers.append(TriggerNames(kind, table));
            }
        if (watched.isEmpty()) {
            SetStamped(key, false);
            return false;
        }
        const QSet<QString> made = Names(AStorage, ALog, CatalogueSQL(kind, true, triggers));
        QStringList missing;
        for (const QString& table : watched) {
            const QStringList names = TriggerNames(kind, table);
            if (std::any_of(names.begin(), names.end(), [&](const QString& AName) { return !made.contains(AName); }))
                missing.append(table);
        }
        const bool withTable = !present.contains(STable);
        // A table with some of its triggers made before (a set-up that stopped half-way) gets
        // the missing ones only.
        QStringList statements = InstallDDL(kind, withTable, {}, int64_t(QRandomGenerator::global()->generate64() >> 20));
        if (const QString procedure = BumpProcedureDDL(kind); !procedure.isEmpty() && !missing.isEmpty())
            statements.append(procedure);
        for (const QString& table : missing) {
            const QStringList names = TriggerNames(kind, table);
            const QStringList ddl = InstallDDL(kind, false, {table}, 0);
            for (int i = 0; i < ddl.size(); ++i)
                if (!made.contains(names[i])) statements.append(ddl[i]);
        }
        for (const QString& statement : statements) {
            if (statement.startsWith(QLatin1String("insert"))) {
                AStorage->AcquireTransaction(ALog)->ExecuteSQL(statement, nullptr);
                continue;
            }
            RunDDL(AStorage, ALog, statement);
        }
        if (!statements.isEmpty() && ALog)
            ALog->LogOperation(QStringLiteral("The access stamp of storage %s is in place"), AStorage->GetName());
        SetStamped(key, true);
        Merge(AStorage, ALog);
        return true;
    } catch (const std::exception& e) {
        if (ALog)
            ALog->LogError(QStringLiteral("The access stamp of storage ") + AStorage->GetName() +
                               QStringLiteral(" could not be made; its secured reads go without the cache"),
                           QString::fromUtf8(e.what()));
        SetStamped(key, false);
        return false;
    }
}

namespace {

// The stamp of a database as it is now, in a read-only transaction of its own.
std::optional<TAccessStamp> ReadNow(IServerDataStorage* AStorage, ILog* ALog) {
    TAccessStamp stamp;
    try {
        // Read-only: a read-write transaction would leave its commit in the database's pages on
        // every request that reads the stamp.
        const TRef<IDataDriverTransaction> transaction = AStorage->AcquireTransaction(ALog);
        transaction->StartReadOnly();
        TScopeGuard rollback([&transaction] { transaction->Rollback(); });
        const TRef<IData> row = transaction->ExecuteSQL(ReadSQL(), nullptr);
        transaction->Commit();
        rollback.Dismiss();
        if (!row || row->GetRecordsCount() != 1 || row->GetFieldsCount() < 3) return std::nullopt;
        stamp.Rights = Cell(row.get(), 0, 0);
        stamp.Members = Cell(row.get(), 0, 1);
        stamp.Rows = Cell(row.get(), 0, 2).toLongLong();
    } catch (const std::exception& e) {
        if (ALog) ALog->LogError(QStringLiteral("The access stamp could not be read"), QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    if (stamp.Rows > MergeAbove) Merge(AStorage, ALog);
    return stamp;
}

} // namespace

std::optional<TAccessStamp> Read(IServerDataStorage* AStorage, ILog* ALog) {
    if (!AStorage || !AStorage->Loaded()) return std::nullopt;
    const QString key = DatabaseKey(AStorage);
    if (!Stamped(key)) return std::nullopt;
    // Every request of a logged-in user reads the stamp before it runs: requests that come together
    // share a read of it that started after each of them came.
    static TJoinedReads<QString, std::optional<TAccessStamp>> reads;
    return reads.Read(key, [&] { return ReadNow(AStorage, ALog); });
}

bool Merge(IServerDataStorage* AStorage, ILog* ALog) {
    const QString kind = AStorage->Kind();
    if (!IsStampedKind(kind)) return false;
    try {
        const TRef<IDataDriverTransaction> transaction = AStorage->AcquireTransaction(ALog);
        if (const QString merge = MergeSQL(kind); !merge.isEmpty()) {
            transaction->ExecuteSQL(merge, nullptr);
            return true;
        }
        // A locking read sees the newest rows and holds them until they are deleted; the row of a
        // connection whose transaction is writing it stays for a later merge.
        transaction->Start();
        {
            TScopeGuard undo([&] { transaction->Rollback(); });
            const TRef<IData> rows = transaction->ExecuteSQL(
                QStringLiteral("select ID, CHANGES, MEMBERS from %1 where ID <> 0 for update skip locked").arg(STable),
                nullptr);
            QStringList ids;
            int64_t changes = 0, members = 0;
            for (int32_t r = 0, n = rows ? rows->GetRecordsCount() : 0; r < n; ++r) {
                ids.append(Cell(rows.get(), r, 0));
                changes += Cell(rows.get(), r, 1).toLongLong();
                members += Cell(rows.get(), r, 2).toLongLong();
            }
            if (!ids.isEmpty()) {
                transaction->ExecuteSQL(
                    QStringLiteral("delete from %1 where ID in (%2)").arg(STable, ids.join(QStringLiteral(", "))),
                    nullptr);
                transaction->ExecuteSQL(QStringLiteral("update %1 set CHANGES = CHANGES + %2, MEMBERS = MEMBERS + "
                                                       "%3 where ID = 0")
                                            .arg(STable, QString::number(changes), QString::number(members)),
                                        nullptr);
            }
            transaction->Commit();
            undo.Dismiss();
        }
        return true;
    } catch (const std::exception& e) {
        if (ALog) ALog->LogOperation(QStringLiteral("The access stamp's rows stay for now: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace AccessStamp
