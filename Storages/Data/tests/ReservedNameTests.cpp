// The field names that the storages' SQL cannot take, checked against the engines themselves: a
// Firebird server of the suite's own is given a column named after each word of its keyword
// lists, and every word it refuses must be on the list that class definitions are checked
// against. Oracle's reserved words, with no server to ask, are checked against their file.
#include "Storages/Data/tests/FirebirdTestSupport.h"
#include "Common/Common.ClassFields.h"

namespace {

QString DataFile(const char* name) {
    return QStringLiteral(QUORVANE_STORAGES_TEST_DATA "/") + QLatin1String(name);
}

// The words of the list that IsReservedSQLName lets through.
QStringList NotReserved(const QStringList& words) {
    QStringList missing;
    for (const QString& word : words)
        if (!IsReservedSQLName(word)) missing << word;
    return missing;
}

} // namespace

// A name is looked up whole and in any case; a longer name that starts or ends with a reserved
// word, an empty one and one of other letters are plain names.
TEST(ReservedSQLNames, ANameIsReservedWholeAndInAnyCase) {
    const struct {
        const char* Name;
        bool Reserved;
    } cases[] = {{"ORDER", true},          {"order", true},     {"oRdEr", true},     {"VARCHAR2", true},
                 {"CURRENT_TIMESTAMP", true}, {"RDB$DB_KEY", true}, {"ORDERS", false},  {"XORDER", false},
                 {"ORDER_", false},        {"", false},         {"PLACE", false},    {"TITLE", false},
                 {"ORDER ", false},        {"Ordér", false},    {"A", false},        {"ZONE", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsReservedSQLName(QString::fromUtf8(c.Name)), c.Reserved) << c.Name;
}

TEST(ReservedSQLNames, OraclesReservedWordsAreOnTheList) {
    const QStringList words = KeywordFile(DataFile("oracle-reserved-words.txt"));
    ASSERT_GT(words.size(), 100);
    EXPECT_EQ(NotReserved(words), QStringList());
}

// Every word of Firebird 3's keyword lists that its server refuses as a bare column name (in the
// table, or when a row is written, changed or read through it) is on the list; a plain name is not
// refused, so the refusals are the engine's own.
TEST_F(FirebirdServerTest, EveryKeywordTheEngineRefusesAsAColumnNameIsReserved) {
    const TRef<TDataDriver> driver =
        LoadFirebird(Host(), Database(QStringLiteral("words.fdb")), QStringLiteral("utf8"), Password);
    ASSERT_TRUE(driver->Valid()) << driver->Error().toStdString();
    const QStringList reserved = KeywordFile(DataFile("firebird3-keywords.txt"), QStringLiteral("reserved"));
    const QStringList keywords = KeywordFile(DataFile("firebird3-keywords.txt"), QStringLiteral("non-reserved"));
    ASSERT_GT(reserved.size(), 150);
    ASSERT_GT(keywords.size(), 150);
    const QStringList refused = RefusedColumnNames(*driver, QStringList{QStringLiteral("PLACE")} + reserved + keywords);
    EXPECT_FALSE(refused.contains(QStringLiteral("PLACE")));
    for (const char* word : {"ORDER", "FALSE", "UNKNOWN", "OFFSET", "CORR", "DELETING"})
        EXPECT_TRUE(refused.contains(QLatin1String(word))) << word;
    EXPECT_EQ(NotReserved(refused), QStringList()) << "refused: " << refused.join(u' ').toStdString();
}
