// The field names that the storages' SQL keeps for itself: one sorted table of every dialect's
// words, looked up by halves. The Firebird and MariaDB words are those their servers refuse as a
// bare column name (the storage tests try each keyword on real servers and fail on a refused word
// missing here); Oracle's reserved words are here as its reference lists them.
#include "Common/Common.ClassFields.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Decides whether a field name clashes with an SQL keyword and words the complaint. A name is
// folded to upper-case ASCII in a stack buffer sized by the longest table word, then searched for
// by halves, so both the order and the spelling of the table matter. The list function at the end
// runs that test over a set of class fields and collects one message for each clash that is not
// exempt. Everything here is constant data, with no state kept between calls.
constexpr std::array<std::string_view, 392> SReservedSQLNames{
    "ACCESS", "ACCESSIBLE", "ADD", "ADMIN", "ALL", "ALTER", "ANALYZE", "AND", "ANY", "AS", "ASC", "ASENSITIVE",
    "AT", "AUDIT", "AVG", "BEFORE", "BEGIN", "BETWEEN", "BIGINT", "BINARY", "BIT_LENGTH", "BLOB", "BOOLEAN",
    "BOTH", "BY", "CALL", "CASCADE", "CASE", "CAST", "CHANGE", "CHAR", "CHARACTER", "CHARACTER_LENGTH",
    "CHAR_LENGTH", "CHECK", "CLOSE", "CLUSTER", "COLLATE", "COLUMN", "COMMENT", "COMMIT", "COMPRESS",
    "CONDITION", "CONNECT", "CONSTRAINT", "CONTINUE", "CONVERT", "CORR", "COUNT", "COVAR_POP", "COVAR_SAMP",
    "CREATE", "CROSS", "CURRENT", "CURRENT_CONNECTION", "CURRENT_DATE", "CURRENT_ROLE", "CURRENT_TIME",
    "CURRENT_TIMESTAMP", "CURRENT_TRANSACTION", "CURRENT_USER", "CURSOR", "DATABASE", "DATABASES", "DATE",
    "DAY", "DAY_HOUR", "DAY_MICROSECOND", "DAY_MINUTE", "DAY_SECOND", "DEC", "DECIMAL", "DECLARE", "DEFAULT",
    "DELAYED", "DELETE", "DELETE_DOMAIN_ID", "DELETING", "DESC", "DESCRIBE", "DETERMINISTIC", "DISCONNECT",
    "DISTINCT", "DISTINCTROW", "DIV", "DOUBLE", "DO_DOMAIN_IDS", "DROP", "DUAL", "EACH", "ELSE", "ELSEIF",
    "ENCLOSED", "END", "ESCAPE", "ESCAPED", "EXCEPT", "EXCLUSIVE", "EXECUTE", "EXISTS", "EXIT", "EXPLAIN",
    "EXTERNAL", "EXTRACT", "FALSE", "FETCH", "FILE", "FILTER", "FLOAT", "FLOAT4", "FLOAT8", "FOR", "FORCE",
    "FOREIGN", "FROM", "FULL", "FULLTEXT", "FUNCTION", "GDSCODE", "GENERAL", "GLOBAL", "GRANT", "GROUP",
    "HAVING", "HIGH_PRIORITY", "HOUR", "HOUR_MICROSECOND", "HOUR_MINUTE", "HOUR_SECOND", "IDENTIFIED", "IF",
    "IGNORE", "IGNORE_DOMAIN_IDS", "IGNORE_SERVER_IDS", "IMMEDIATE", "IN", "INCREMENT", "INDEX", "INFILE",
    "INITIAL", "INNER", "INOUT", "INSENSITIVE", "INSERT", "INSERTING", "INT", "INT1", "INT2", "INT3", "INT4",
    "INT8", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS", "ITERATE", "JOIN", "KEY", "KEYS", "KILL",
    "LEADING", "LEAVE", "LEFT", "LEVEL", "LIKE", "LIMIT", "LINEAR", "LINES", "LOAD", "LOCALTIME",
    "LOCALTIMESTAMP", "LOCK", "LONG", "LONGBLOB", "LONGTEXT", "LOOP", "LOWER", "LOW_PRIORITY",
    "MASTER_DEMOTE_TO_REPLICA", "MASTER_DEMOTE_TO_SLAVE", "MASTER_HEARTBEAT_PERIOD",
    "MASTER_SSL_VERIFY_SERVER_CERT", "MATCH", "MAX", "MAXEXTENTS", "MAXVALUE", "MEDIUMBLOB", "MEDIUMINT",
    "MEDIUMTEXT", "MERGE", "MIDDLEINT", "MIN", "MINUS", "MINUTE", "MINUTE_MICROSECOND", "MINUTE_SECOND",
    "MLSLABEL", "MOD", "MODE", "MODIFIES", "MODIFY", "MONTH", "NATIONAL", "NATURAL", "NCHAR", "NO", "NOAUDIT",
    "NOCOMPRESS", "NOT", "NOWAIT", "NO_WRITE_TO_BINLOG", "NULL", "NUMBER", "NUMERIC", "OCTET_LENGTH", "OF",
    "OFFLINE", "OFFSET", "ON", "ONLINE", "ONLY", "OPEN", "OPTIMIZE", "OPTION", "OPTIONALLY", "OR", "ORDER",
    "OUT", "OUTER", "OUTFILE", "OVER", "PAGE_CHECKSUM", "PARAMETER", "PARSE_VCOL_EXPR", "PARTITION", "PCTFREE",
    "PLAN", "PORTION", "POSITION", "POST_EVENT", "PRECISION", "PRIMARY", "PRIOR", "PROCEDURE", "PUBLIC",
    "PURGE", "RANGE", "RAW", "RDB$DB_KEY", "RDB$RECORD_VERSION", "READ", "READS", "READ_WRITE", "REAL",
    "RECORD_VERSION", "RECREATE", "RECURSIVE", "REFERENCES", "REF_SYSTEM_ID", "REGEXP", "REGR_AVGX",
    "REGR_AVGY", "REGR_COUNT", "REGR_INTERCEPT", "REGR_R2", "REGR_SLOPE", "REGR_SXX", "REGR_SXY", "REGR_SYY",
    "RELEASE", "RENAME", "REPEAT", "REPLACE", "REQUIRE", "RESIGNAL", "RESOURCE", "RESTRICT", "RETURN",
    "RETURNING", "RETURNING_VALUES", "RETURNS", "REVOKE", "RIGHT", "RLIKE", "ROLLBACK", "ROW", "ROWID",
    "ROWNUM", "ROWS", "ROW_COUNT", "ROW_NUMBER", "SAVEPOINT", "SCHEMA", "SCHEMAS", "SCROLL", "SECOND",
    "SECOND_MICROSECOND", "SELECT", "SENSITIVE", "SEPARATOR", "SEQUENCE", "SESSION", "SET", "SHARE", "SHOW",
    "SIGNAL", "SIMILAR", "SIZE", "SLOW", "SMALLINT", "SOME", "SPATIAL", "SPECIFIC", "SQL", "SQLCODE",
    "SQLEXCEPTION", "SQLSTATE", "SQLWARNING", "SQL_BIG_RESULT", "SQL_BUFFER_RESULT", "SQL_CACHE",
    "SQL_CALC_FOUND_ROWS", "SQL_NO_CACHE", "SQL_SMALL_RESULT", "SSL", "START", "STARTING", "STATS_AUTO_RECALC",
    "STATS_PERSISTENT", "STATS_SAMPLE_PAGES", "STDDEV_POP", "STDDEV_SAMP", "STRAIGHT_JOIN", "SUCCESSFUL", "SUM",
    "SUSPEND", "SYNONYM", "SYSDATE", "TABLE", "TERMINATED", "THEN", "TIME", "TIMESTAMP", "TINYBLOB", "TINYINT",
    "TINYTEXT", "TO", "TRAILING", "TRIGGER", "TRIM", "TRUE", "UID", "UNDO", "UNION", "UNIQUE", "UNKNOWN",
    "UNLOCK", "UNSIGNED", "UPDATE", "UPDATING", "UPPER", "USAGE", "USE", "USER", "USING", "UTC_DATE",
    "UTC_TIME", "UTC_TIMESTAMP", "VALIDATE", "VALUE", "VALUES", "VARBINARY", "VARCHAR", "VARCHAR2",
    "VARCHARACTER", "VARIABLE", "VARYING", "VAR_POP", "VAR_SAMP", "VIEW", "WHEN", "WHENEVER", "WHERE", "WHILE",
    "WINDOW", "WITH", "WRITE", "XOR", "YEAR", "YEAR_MONTH", "ZEROFILL",
};
// The order is by character code, not by dictionary: "_" comes after the capital letters, so
// "CHARACTER_LENGTH" stands before "CHAR_LENGTH" and "ROWS" before "ROW_COUNT". The check also
// guards the array size when words are removed: a size left too large pads the end with empty
// views, which sort before every word and stop the build.
static_assert(std::is_sorted(SReservedSQLNames.begin(), SReservedSQLNames.end()), "the table is looked up by halves");

// Worked out at compile time so that it can size the buffer below and follows the table when words
// change. At present it is 29, the length of "MASTER_SSL_VERIFY_SERVER_CERT".
constexpr size_t SLongestReservedSQLName =
    std::max_element(SReservedSQLNames.begin(), SReservedSQLNames.end(), [](std::string_view a, std::string_view b) {
        return a.size() < b.size();
    })->size();

} // namespace

// Only a whole name matches: "level" is folded to "LEVEL" and found, while "levels" is not. An
// empty name is not reserved.
bool IsReservedSQLName(const QString& AName) {
    // The length test keeps the loop inside the buffer: a name of 30 characters leaves here,
    // before anything is written. It loses no match, since no table word is that long.
    if (AName.isEmpty() || size_t(AName.size()) > SLongestReservedSQLName) return false;
    // Each dialect reads its keywords in any case; a name of other letters is none of them.
    std::array<char, SLongestReservedSQLName> upper{};
    for (qsizetype i = 0; i < AName.size(); ++i) {
        const char16_t c = AName[i].unicode();
        // This must come before the narrowing to char, which would drop the high byte: U+0141
        // would turn into 0x41, an "A", and could make a foreign name look like a keyword.
        if (c >= 0x80) return false;
        // Only a to z are shifted, by 32; digits, "_" and "$" stay as they are, so "rdb$db_key"
        // becomes "RDB$DB_KEY". The folding does not depend on the locale.
        upper[size_t(i)] = char(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
    }
    // The view is given its length because a name of the full 29 characters fills the buffer and
    // leaves no terminating zero. The search compares views with the same "<" that the assertion
    // above checked.
    return std::binary_search(SReservedSQLNames.begin(), SReservedSQLNames.end(),
                              std::string_view(upper.data(), size_t(AName.size())));
}

QString ReservedSQLNameMessage(const QString& AName) {
    return QStringLiteral("Field %1: name this is reserved SQL keyword!").arg(AName);
}

// Messages follow the order of AFields, and an empty list means no clash. AKept may be null, and
// then no reserved name is exempt.
QStringList ReservedSQLNameMessages(const TClassFields& AFields, const TClassFields* AKept) {
    QStringList messages;
    for (const TClassField* field : AFields) {
        const QString name = field->GetName();
        // A reserved name passes without a message when AKept has a field that ByName finds for
        // it. The keyword test runs first, so AKept is searched for reserved names only.
        if (IsReservedSQLName(name) && !(AKept && AKept->ByName(name))) messages << ReservedSQLNameMessage(name);
    }
    return messages;
}
