// The change stamp of a database's access rows, and the server's cache of what a grantee may see.
//
// SYS$ACCESS_STAMP holds one row per writing transaction (per connection where a connection runs one
// transaction at a time) and a base row; triggers on SYS$ACL, SYS$GRANTEE_RIGHTS and
// SYS$GRANTEE_RELATION add to the row of the transaction that changes them, in that transaction, so
// the stamp commits with the change it marks, whoever writes it (this server, another one, a
// statement beside the server). The stamp is the sums of the rows as a reader's statement sees them:
// every committed change raises it, and a reader that sees a stamp sees at least the changes it
// counts, so what was read under a stamp holds for as long as a reader reads the same stamp.
// Merging the rows into the base row keeps both sums.
//
// The base row starts at a random value, so that a database made again under the same name starts
// from another stamp than the one the cache may still hold for the old one.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Common/Common.Variant.h"


// A stamp as one read sees it: the sum over every access change (Rights) and over the membership
// changes alone (Members), as texts; Rows counts the stamp table's rows.
struct TAccessStamp {
    QString Rights;
    QString Members;
    int64_t Rows = 0;
    bool operator==(const TAccessStamp& AOther) const {
        return Rights == AOther.Rights && Members == AOther.Members;
    }
};

namespace AccessStamp {

extern const QString STable;
// The tables whose rows decide what a grantee may see.
extern const QStringList SWatchedTables;
// The rows past which the stamp table is merged into its base row.
constexpr int64_t MergeAbove = 1000;

// The read of the stamp in one statement.
QString ReadSQL();
// The statements that make the stamp table with its base row (AWithTable) and the triggers of the
// tables named, for a storage of that driver kind; none for a kind the stamp is not written for.
QStringList InstallDDL(const QString& AKind, bool AWithTable, const QStringList& ATables, int64_t ABase);
// The procedure the Firebird triggers run, made or made again; empty for another kind.
QString BumpProcedureDDL(const QString& AKind);
// The names of a table's triggers.
QStringList TriggerNames(const QString& AKind, const QString& ATable);
// The catalogue's read of which of the tables (or, with ATriggers, of the triggers) the database
// has, by name.
QString CatalogueSQL(const QString& AKind, bool ATriggers, const QStringList& ANames);
// The drivers the stamp is written for.
bool IsStampedKind(const QString& AKind);
// The statement of the merge of the transactions' rows into the base row, for a kind whose merge
// is one statement; empty for MySQL, whose merge is a locking read, a delete and an update.
QString MergeSQL(const QString& AKind);

// What names one database: the driver's kind, host, database name and user.
QString DatabaseKey(const QString& AKind, const QString& AHost, const QString& AName, const QString& AUser);

// Whether the database of that key carries the stamp, as the last Install or read found it.
bool Stamped(const QString& ADatabase);
void SetStamped(const QString& ADatabase, bool AStamped);

} // namespace AccessStamp

// The visible keys of one grantee in one database under one stamp: the keys' texts, each key's
// place, and, once read, the access lists of the keys.
struct TVisibleSet {
    std::u16string Text;
    // Each key with its place among the keys (a key read twice keeps its first place).
    std::unordered_map<std::u16string_view, int32_t> Keys;
    bool Complete = true;

    // The lists of the keys: the list of key k is Lists[Of[k]], a null where Of[k] is -1. Each
    // list is converted once; the rows that carry it share its text.
    struct TLists {
        std::vector<int32_t> Of;
        std::vector<TVariant> Lists;
    };
    std::shared_ptr<const TLists> Lists;
};

// What the server holds for each (database, grantee): the visible set read under a stamp, handed
// out again while the database's stamp stays the same. A stamp seen to differ drops every set of
// that database. Thread-safe; at most MaxSets sets, and the newest of them that hold MaxKeys keys
// together, are kept (a set of more keys than that alone is not kept).
class TAccessCache {
public:
    static constexpr size_t MaxSets = 64;
    static constexpr size_t MaxKeys = 2000000;

    static TAccessCache& Instance();

    std::shared_ptr<const TVisibleSet> Find(const QString& ADatabase, const QString& AGrantee,
                                            const TAccessStamp& AStamp);
    void Keep(const QString& ADatabase, const QString& AGrantee, const TAccessStamp& AStamp,
              std::shared_ptr<const TVisibleSet> ASet);
    void Clear();
    size_t Size();
    // The sets handed out since the start.
    uint64_t Hits();
};
