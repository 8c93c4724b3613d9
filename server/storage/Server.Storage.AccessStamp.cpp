// The change stamp of a database's access rows, and the server's cache of what a grantee may see.
#include "server/storage/Server.Storage.AccessStamp.h"


#include <QHash>

#include <list>
#include <mutex>
#include <unordered_map>

namespace AccessStamp {

// The names here must stay in capitals: Install upper-cases what the catalogue returns and looks
// these names up in that set.
const QString STable = QStringLiteral("SYS$ACCESS_STAMP");
const QStringList SWatchedTables{QStringLiteral("SYS$ACL"), QStringLiteral("SYS$GRANTEE_RIGHTS"),
                                 QStringLiteral("SYS$GRANTEE_RELATION")};

namespace {

const QString SMembersTable = QStringLiteral("SYS$GRANTEE_RELATION");
const QString SBumpProcedure = QStringLiteral("SYS$ACCESS_STAMP_BUMP");

bool IsFirebird(const QString& AKind) {
    return AKind.compare(QLatin1String("Firebird"), Qt::CaseInsensitive) == 0;
}

bool IsMySQL(const QString& AKind) {
    return AKind.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0;
}

// The statement a trigger runs: one more change on the row of the writing transaction.
QString Bump(const QString& AKind, const QString& ATable) {
    // A change of the relation table raises both sums; a change of the other watched tables raises
    // CHANGES alone.
    const QString members = ATable.compare(SMembersTable, Qt::CaseInsensitive) == 0 ? QStringLiteral("1")
                                                                                   : QStringLiteral("0");
    if (IsFirebird(AKind)) return QStringLiteral("execute procedure %1(%2)").arg(SBumpProcedure, members);
    // A connection runs one transaction at a time: its row is the transaction's.
    return QStringLiteral("insert into %1 (ID, CHANGES, MEMBERS) values (CONNECTION_ID(), 1, %2) "
                          "on duplicate key update CHANGES = CHANGES + 1, MEMBERS = MEMBERS + %2")
        .arg(STable, members);
}

// The order must match the suffixes _I, _U, _D in TriggerNames, since InstallDDL pairs names and
// events by index.
const char* const SMySQLEvents[] = {"INSERT", "UPDATE", "DELETE"};

std::mutex StampedLock;
// Built on first call; callers hold StampedLock while they use the reference.
QHash<QString, bool>& StampedDatabases() {
    static QHash<QString, bool> databases;
    return databases;
}

// An empty list would give "in ()", which is not valid SQL; Install returns before it asks for
// triggers when no watched table is present.
QString InList(const QStringList& ANames) {
    QStringList quoted;
    for (const QString& name : ANames)
        quoted.append(u'\'' + name + u'\'');
    return quoted.join(QStringLiteral(", "));
}

} // namespace

QString CatalogueSQL(const QString& AKind, bool ATriggers, const QStringList& ANames) {
    if (IsFirebird(AKind))
        return ATriggers ? QStringLiteral("select RDB$TRIGGER_NAME from RDB$TRIGGERS where RDB$TRIGGER_NAME in (%1)")
                               .arg(InList(ANames))
                         : QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in (%1)")
                               .arg(InList(ANames));
    const QString what = ATriggers ? QStringLiteral("TRIGGER") : QStringLiteral("TABLE");
    // The first argument fills every %1: with TRIGGER the statement selects TRIGGER_NAME from
    // information_schema.TRIGGERS where TRIGGER_SCHEMA is the current database. The upper() lets
    // names match on servers that store table names in lower case.
    return QStringLiteral("select %1_NAME from information_schema.%1S where %1_SCHEMA = database() and upper(%1_NAME) "
                          "in (%2)")
        .arg(what, InList(ANames));
}

bool IsStampedKind(const QString& AKind) {
    return IsFirebird(AKind) || IsMySQL(AKind);
}

// With a base row of 500 changes and transaction rows of 3 and 2, the base row ends at 505 and the
// other two are gone, so the sum a reader gets is 505 before and after. The base row must exist,
// or the final update would have nowhere to put the sums. An empty result sends Merge to its
// locking read.
QString MergeSQL(const QString& AKind) {
    if (!IsFirebird(AKind)) return {};
    // One statement: the rows it locks are the rows it adds up and deletes.
    return QStringLiteral("execute block as declare S bigint = 0; declare M bigint = 0; declare I bigint; "
                          "declare C bigint; declare N bigint; begin "
                          "for select ID, CHANGES, MEMBERS from %1 where ID <> 0 with lock into :I, :C, :N do "
                          "begin delete from %1 where ID = :I; S = S + C; M = M + N; end "
                          "update %1 set CHANGES = CHANGES + :S, MEMBERS = MEMBERS + :M where ID = 0; end")
        .arg(STable);
}

// ReadNow takes the columns by position, so their order is fixed. An aggregate without grouping
// returns one row even from an empty table, which is why ReadNow can insist on exactly one.
QString ReadSQL() {
    return QStringLiteral("select sum(CHANGES), sum(MEMBERS), count(*) from ") + STable;
}

QStringList TriggerNames(const QString& AKind, const QString& ATable) {
    if (IsFirebird(AKind)) return {ATable + QStringLiteral("_STAMP")};
    if (IsMySQL(AKind))
        return {ATable + QStringLiteral("_STAMP_I"), ATable + QStringLiteral("_STAMP_U"),
                ATable + QStringLiteral("_STAMP_D")};
    return {};
}

QString BumpProcedureDDL(const QString& AKind) {
    if (!IsFirebird(AKind)) return {};
    // RDB$DATABASE holds a single row, so the merge acts once per call. If transaction 812 first
    // changes a membership, its row is (812, 1, 1); an ACL change after that makes it (812, 2, 1).
    // Transactions write separate rows and so do not wait for each other here. Install runs this
    // ahead of the triggers, which name the procedure.
    return QStringLiteral("create or alter procedure %1 (M integer) as\nbegin\n"
                          "  merge into %2 S using RDB$DATABASE on S.ID = CURRENT_TRANSACTION\n"
                          "  when matched then update set S.CHANGES = S.CHANGES + 1, S.MEMBERS = S.MEMBERS + :M\n"
                          "  when not matched then insert (ID, CHANGES, MEMBERS) values (CURRENT_TRANSACTION, 1, :M);\n"
                          "end")
        .arg(SBumpProcedure, STable);
}

// Install calls this once for the table and then once per watched table without it, so that
// statement i belongs to name i of TriggerNames. Putting other statements among the triggers would
// break that pairing.
QStringList InstallDDL(const QString& AKind, bool AWithTable, const QStringList& ATables, int64_t ABase) {
    if (!IsFirebird(AKind) && !IsMySQL(AKind)) return {};
    QStringList statements;
    if (AWithTable) {
        // CONNECTION_ID() is an unsigned 64-bit value, hence the unsigned ID on MySQL. InnoDB is
        // transactional, so a rolled-back change takes its bump back with it.
        statements.append(QStringLiteral("create table %1 (ID bigint%2 not null primary key, CHANGES bigint not null, "
                                         "MEMBERS bigint not null)%3")
                              .arg(STable, IsMySQL(AKind) ? QStringLiteral(" unsigned") : QString(),
                                   IsMySQL(AKind) ? QStringLiteral(" engine=InnoDB") : QString()));
        // Both sums start from ABase. Install recognises this statement by its lower-case "insert"
        // and runs it as ordinary SQL instead of DDL.
        statements.append(QStringLiteral("insert into %1 (ID, CHANGES, MEMBERS) values (0, %2, %2)")
                              .arg(STable, QString::number(ABase)));
    }
    for (const QString& table : ATables) {
        const QStringList names = TriggerNames(AKind, table);
        if (IsFirebird(AKind)) {
            // The high position makes this trigger fire after those with lower positions on the
            // same table.
            statements.append(QStringLiteral("create trigger %1 for %2 active after insert or update or delete "
                                             "position 32000 as\nbegin\n  %3;\nend")
                                  .arg(names.front(), table, Bump(AKind, table)));
            continue;
        }
        // A MySQL trigger handles a single event, so each table needs three.
        for (int i = 0; i < 3; ++i)
            statements.append(QStringLiteral("create trigger %1 after %2 on %3 for each row %4")
                                  .arg(names[i], QLatin1String(SMySQLEvents[i]), table, Bump(AKind, table)));
    }
    return statements;
}

QString DatabaseKey(const QString& AKind, const QString& AHost, const QString& AName, const QString& AUser) {
    // The database name keeps its case, so two names that differ only in case have separate keys.
    // The line breaks keep the parts apart: host "ab" with name "c" does not collide with host "a"
    // and name "bc".
    return AKind.toLower() + u'\n' + AHost.toLower() + u'\n' + AName + u'\n' + AUser.toLower();
}

bool Stamped(const QString& ADatabase) {
    const std::lock_guard guard(StampedLock);
    // A key that was never set counts as not stamped, so Read returns nothing for it without
    // querying the database.
    return StampedDatabases().value(ADatabase, false);
}

void SetStamped(const QString& ADatabase, bool AStamped) {
    const std::lock_guard guard(StampedLock);
    StampedDatabases().insert(ADatabase, AStamped);
}

} // namespace AccessStamp

// ---------------------------------------------------------------------------------------------
// TAccessCache

namespace {

struct TCacheEntry {
    QString Database;
    QString Grantee;
    TAccessStamp Stamp;
    // Shared ownership lets a caller go on using a set after the cache has dropped its entry.
    std::shared_ptr<const TVisibleSet> Set;
};

// The one state behind TAccessCache, which has no fields of its own; Lock guards both the list and
// the counter.
struct TCacheState {
    std::mutex Lock;
    // Newest first.
    std::list<TCacheEntry> Entries;
    uint64_t Hits = 0;
};

TCacheState& State() {
    static TCacheState state;
    return state;
}

} // namespace

TAccessCache& TAccessCache::Instance() {
    static TAccessCache cache;
    return cache;
}

// Stamps are compared for equality, not for age, so a reader with an older stamp also drops the
// sets; the cost is another read. The row count is not compared, so a merge of the stamp table
// leaves the sets valid.
std::shared_ptr<const TVisibleSet> TAccessCache::Find(const QString& ADatabase, const QString& AGrantee,
                                                      const TAccessStamp& AStamp) {
    TCacheState& state = State();
    const std::lock_guard guard(state.Lock);
    for (auto it = state.Entries.begin(); it != state.Entries.end();) {
        if (it->Database != ADatabase) {
            ++it;
            continue;
        }
        // Another stamp: every set of the database is stale.
        if (!(it->Stamp == AStamp)) {
            it = state.Entries.erase(it);
            continue;
        }
        if (it->Grantee == AGrantee) {
            std::shared_ptr<const TVisibleSet> set = it->Set;
            // Splicing relinks the node without copying it, and the order it keeps decides which
            // sets Keep drops first.
            state.Entries.splice(state.Entries.begin(), state.Entries, it);
            ++state.Hits;
            return set;
        }
        ++it;
    }
    return nullptr;
}

void TAccessCache::Keep(const QString& ADatabase, const QString& AGrantee, const TAccessStamp& AStamp,
                        std::shared_ptr<const TVisibleSet> ASet) {
    TCacheState& state = State();
    const std::lock_guard guard(state.Lock);
    // Removing the grantee's old set and those under another stamp leaves all entries of a
    // database with one stamp and at most one set per grantee.
    for (auto it = state.Entries.begin(); it != state.Entries.end();) {
        if (it->Database == ADatabase && (it->Grantee == AGrantee || !(it->Stamp == AStamp)))
            it = state.Entries.erase(it);
        else
            ++it;
    }
    // The old entry is already gone here, so passing a null or oversized set just removes it.
    if (!ASet || ASet->Keys.size() > MaxKeys) return;
    state.Entries.push_front(TCacheEntry{ADatabase, AGrantee, AStamp, std::move(ASet)});
    size_t keys = 0, kept = 0;
    for (auto it = state.Entries.begin(); it != state.Entries.end(); ++it, ++kept) {
        keys += it->Set->Keys.size();
        // The count is of entries before this one, so the 65th is cut. With sets of 1,200,000,
        // 500,000 and 400,000 keys the total passes 2,000,000 at the third, which goes along with
        // everything older. The new set at the front passes both tests and stays.
        if (kept == MaxSets || keys > MaxKeys) {
            state.Entries.erase(it, state.Entries.end());
            break;
        }
    }
}

// The hit counter and the stamped flags are left as they are.
void TAccessCache::Clear() {
    TCacheState& state = State();
    const std::lock_guard guard(state.Lock);
    state.Entries.clear();
}

// Stale sets still count until a Find or Keep for their database removes them.
size_t TAccessCache::Size() {
    TCacheState& state = State();
    const std::lock_guard guard(state.Lock);
    return state.Entries.size();
}

uint64_t TAccessCache::Hits() {
    TCacheState& state = State();
    const std::lock_guard guard(state.Lock);
    return state.Hits;
}
