// The directory library's rules that need no directory: value texts, fixed-size fields, filter
// escapes, the storage's host text, the ID column and the translation of conditions into filters.
#include "Storages/Data/DirectoryServices.LDAP.h"
#include "Storages/Data/DirectoryServices.SQL.h"
#include "Storages/Data/DirectoryServices.h"
#include "Storages/Data/Driver.DirectoryServices.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

using namespace zev::ds;

// Calls the text, schema, driver and SQL functions directly and compares their results with
// literal values. For statements, FilterOf chains the steps the way a caller must: it parses,
// fills a Translation with two callbacks and the two base filters, and translates the condition,
// turning exceptions into texts that a table row can state. Table tests put each row's input into
// a scoped trace, so a failure names its row. No test leaves anything in memory that another one
// needs, so they can run in any order.
TEST(DirectoryValues, SidsAndGuidsReadAsTheirTexts) {
    // Revision 1, three sub-authorities, a six-byte authority of 5 with its high byte first, then
    // 32-bit numbers with the low byte first: 21, 7, and 0, 2, 0, 0 for 512.
    const unsigned char sid[] = {1, 3, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 7, 0, 0, 0, 0, 2, 0, 0};
    EXPECT_EQ(ValueText("objectSid", reinterpret_cast<const char*>(sid), sizeof sid), "S-1-5-21-7-512");
    // Two sub-authorities, the second with all 32 bits set, which must read as unsigned.
    const unsigned char big[] = {1, 2, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The attribute's name selects the conversion without regard to case.
    EXPECT_EQ(ValueText("OBJECTSID", reinterpret_cast<const char*>(big), sizeof big), "S-1-5-21-4294967295");
    // A value too short for the sub-authorities it announces stays as it is.
    EXPECT_EQ(ValueText("objectSid", reinterpret_cast<const char*>(sid), 10).size(), 10u);

    // The first three groups are stored low byte first: 78 56 34 12 reads 12345678, bc 9a reads
    // 9abc and f0 de reads def0. The last eight bytes read in their stored order.
    const unsigned char guid[] = {0x78, 0x56, 0x34, 0x12, 0xbc, 0x9a, 0xf0, 0xde,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const std::string text = ValueText("objectGUID", reinterpret_cast<const char*>(guid), sizeof guid);
    EXPECT_EQ(text, "{12345678-9abc-def0-0123-456789abcdef}");
    // 32 digits, four hyphens and two braces.
    EXPECT_EQ(text.size(), 38u);
    // Other attributes pass through byte for byte. The length is given on both sides because a
    // zero byte would otherwise end the text after the a.
    EXPECT_EQ(ValueText("cn", "a\0b", 3), std::string("a\0b", 3));
}

TEST(DirectoryValues, FieldsHoldAtMost255BytesEndingOnAWholeCharacter) {
    Account account;
    // A pattern that is not zero, so bytes that CopyText leaves alone can be told from bytes it
    // clears.
    std::memset(&account, 0x55, sizeof account);
    CopyText(account.Title, std::string(300, 't'));
    EXPECT_EQ(FieldText(account.Title), std::string(255, 't'));
    // The last of the field's 256 bytes is kept for the terminator.
    EXPECT_EQ(account.Title[255], 0);
    // 254 bytes and then a two-byte character: the cut falls inside it, so it goes.
    std::string label(254, 'd');
    // 23 characters of two bytes bring the label to 300 bytes. Byte 255 is the first half of a
    // character, so 254 bytes remain.
    for (int i = 0; i < 23; ++i)
        label += "\xC3\xA9";
    CopyText(account.DisplayName, label);
    EXPECT_EQ(FieldText(account.DisplayName), std::string(254, 'd'));
    CopyText(account.Name, "short");
    // The whole rest of the field is cleared and not just one byte. Comparisons of entire records
    // rely on this, and nothing of an earlier value is handed out.
    for (size_t i = 5; i < sizeof account.Name; ++i)
        ASSERT_EQ(account.Name[i], 0) << i;
    // The record is handed out as flat bytes at fixed offsets.
    const auto* raw = reinterpret_cast<const char*>(&account);
    EXPECT_EQ(std::string(raw + 257), "short");
    // Callers step through an array by this size, so a field added or resized moves every later
    // record for them.
    EXPECT_EQ(sizeof(Account), 3585u);
    EXPECT_EQ(sizeof(Domain), 1280u);
}

TEST(DirectoryValues, FilterValuesAreEscapedAndTextsSplit) {
    // Each special character becomes a backslash and its two-digit hexadecimal code: the star is
    // 2a, the parentheses 28 and 29, the backslash 5c. Backslashes put in by the escaping are not
    // escaped again.
    EXPECT_EQ(EscapeFilterValue("a*b(c)d\\e"), "a\\2ab\\28c\\29d\\5ce");
    EXPECT_EQ(EscapeFilterValue(std::string("x\0y", 3)), "x\\00y");
    // The inserted text contains the placeholder itself. It is not scanned again, or the
    // replacement would never end; both places in the pattern are filled.
    EXPECT_EQ(ReplacePlaceholder("(|(cn={NAME})(uid={NAME}))", "{NAME}", "{NAME}x"),
              "(|(cn={NAME}x)(uid={NAME}x))");
    // Empty pieces between, before and after separators are dropped.
    EXPECT_EQ(SplitText("@@bob@@corp@", '@'), (TextList{"bob", "corp"}));
    EXPECT_EQ(FormatText("(&(%s=%s)%s)", {"cn", "bob", "(x)"}), "(&(cn=bob)(x))");
}

TEST(DirectorySchema, AFileSetsKeysWithoutRegardToCaseAndNothingElse) {
    const std::string path = ::testing::TempDir() + "/schema.ini";
    // Binary mode, so the carriage return reaches the file exactly as written.
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // Five lines, one rule each: a key in lower case, a blank before the equals sign, an empty
    // line, a value with an equals sign and a carriage return, and a line without any equals sign.
    std::fputs("queryusers=(objectClass=person)\nAttributeName =uid\n\nAttributeTitle=title=x\r\nnonsense\n",
               f);
    std::fclose(f);
    Schema s = Schema::Defaults(LDAP);
    // Load changes only the keys it recognises and leaves the defaults in the others.
    s.Load(path);
    EXPECT_EQ(s.Queries.QueryUsers, "(objectClass=person)");
    EXPECT_EQ(s.AttributeNames.AttributeName, "cn"); // a blank before "=" matches no key
    // The first equals sign ends the key and later ones belong to the value. Only the line feed
    // ends a line, so the carriage return stays in the value.
    EXPECT_EQ(s.AttributeNames.AttributeTitle, "title=x\r");
    // A file that does not exist is no error and keeps what was loaded before.
    s.Load(path + ".missing");
    EXPECT_EQ(s.Queries.QueryUsers, "(objectClass=person)");
}

TEST(DirectoryDriverRules, TheHostTextSelectsKindServerAndPort) {
    struct Row {
        const char* host;
        int32_t kind;
        // An unknown prefix clears known, yet the kind still reads ActiveDirectory and the host is
        // filled in. Callers must look at known before they use the rest.
        bool ssl, known;
        const char* server;
    };
    // The prefix counts in either case. A numeric port stays with the server, a port that is no
    // number is dropped, and so is anything after the port.
    const Row rows[] = {
        {"LDAP:dir.example", LDAP, false, true, "dir.example"},
        {"LDAPS:dir.example:1636", LDAP, true, true, "dir.example:1636"},
        {"ldaps:dir.example", LDAP, true, true, "dir.example"},
        {"ad:dc1.corp", ActiveDirectory, false, true, "dc1.corp"},
        {"AD:dc1.corp:3268:extra", ActiveDirectory, false, true, "dc1.corp:3268"},
        {"LDAP:dir.example:notaport", LDAP, false, true, "dir.example"},
        {"X:host", ActiveDirectory, false, false, "host"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        const driver::HostSetting s = driver::ParseHost(row.host);
        EXPECT_EQ(s.kind, row.kind);
        EXPECT_EQ(s.ssl, row.ssl);
        EXPECT_EQ(s.known, row.known);
        EXPECT_EQ(s.host, row.server);
    }
}

TEST(DirectoryDriverRules, IDsAreThirtyTwoHexDigitsAndStable) {
    // A UUID has exactly 32 hexadecimal digits, so it only loses its hyphens and is put in upper
    // case.
    EXPECT_EQ(driver::GranteeID("433bce88-9021-1041-82fd-5fa6f15a042b"), "433BCE889021104182FD5FA6F15A042B");
    // Shorter hexadecimal texts are filled with zeros on the left, 28 for these four digits, and
    // keep their case.
    EXPECT_EQ(driver::GranteeID("abcd"), std::string(28, '0') + "abcd");
    EXPECT_EQ(driver::GranteeID("1003"), std::string(28, '0') + "1003");
    // The text is not hexadecimal, so a digest takes its place. It must be the same on each call,
    // since the ID identifies the account, and must differ for a neighbouring SID.
    const std::string sid = driver::GranteeID("S-1-5-21-7-512");
    EXPECT_EQ(sid.size(), 32u);
    EXPECT_EQ(sid.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(sid, driver::GranteeID("S-1-5-21-7-512"));
    EXPECT_NE(sid, driver::GranteeID("S-1-5-21-7-513"));
    // 33 hexadecimal digits are not cut to 32: they are digested like any other text.
    EXPECT_NE(driver::GranteeID(std::string(33, 'a')), std::string(32, 'a'));
    // An empty text stays empty and is not filled up to 32 zeros.
    EXPECT_EQ(driver::GranteeID(""), "");
}

TEST(DirectoryDriverRules, Utf16TextsRoundTrip) {
    // The characters take two, three and four bytes in UTF-8. The last is a surrogate pair in
    // UTF-16, so size() counts two units for it.
    const std::u16string wide = u"Al\u00efce \u6771 \U0001F600";
    EXPECT_EQ(driver::Utf16(driver::Utf8(wide.c_str(), wide.size())), wide);
    EXPECT_EQ(driver::Utf8(u"\u00c4"), "\xC3\x84");
}

namespace {

// The filters that the probe settles on for the main test directory, so the expected texts look
// like those of a real context.
const std::string U = "(objectclass=organizationalPerson)";
const std::string G = "(objectclass=groupOfUniqueNames)";

// The filter of a statement's condition, or "error: <text>".
std::string FilterOf(const std::string& sql, const std::map<std::string, std::string>& parameters = {}) {
    sql::Statement s;
    try {
        s = sql::Parse(sql);
    } catch (const sql::ParseError&) {
        return "parse error";
    }
    sql::Translation t;
    // Returning false marks a column as unsupported, and the translation then fails with an error
    // that names it.
    t.Attribute = [](const std::string& column, std::string& attribute) {
        // TYP stands for no attribute: its conditions are answered with the user or group filter
        // itself, so its mapped name never shows in a result.
        static const std::map<std::string, std::string> map = {{"ID", "entryUUID"}, {"NAME", "cn"},
                                                               {"DSDN", "entryDN"}, {"LABEL", "displayName"},
                                                               {"TITLE", "title"},  {"TYP", "TYP"}};
        const auto found = map.find(column);
        if (found == map.end()) return false;
        attribute = found->second;
        return true;
    };
    // The whole name is looked up, which keeps P1 and P10 apart. An unknown parameter gives an
    // empty text.
    t.ParameterText = [&](const sql::Expr& p) {
        const auto found = parameters.find(p.text);
        return found == parameters.end() ? std::string() : found->second;
    };
    t.UserQuery = U;
    t.GroupQuery = G;
    try {
        // A statement without a condition is passed on as well and gives the plain filter for
        // users and groups.
        return sql::GranteeFilter(s.where.get(), t);
    } catch (const sql::TranslateError& e) {
        return std::string("error: ") + e.what();
    }
}

} // namespace

// A condition that has no exact filter must end in an error, because leaving it out would return
// more accounts than were asked for.
TEST(DirectoryTranslation, ConditionsBecomeFiltersThatNeverSearchWider) {
    struct Row {
        const char* sql;
        std::string filter;
    };
    // The starting filter for either kind. A TYP condition joined by AND narrows it to one kind;
    // under OR it stays whole, since the other side may match both.
    const std::string any = "(|" + U + G + ")";
    const std::string unsupported = "error: Query parse error. Unsuported where clause!";
    // LDAP filters have only >= and <=, so NAME < 'm' becomes not >= m, and 'm' < NAME is turned
    // round to NAME > 'm', which is not <= m. In LIKE the percent sign becomes a wildcard star,
    // while a star in the text is escaped as \2a.
    const Row rows[] = {
        {"select ID, NAME from SYS$DSGRANTEE where NAME = :NAME", "(&" + any + "(cn=alice))"},
        {"select A1.ID from SYS$DSGRANTEE A1 where A1.NAME = :NAME order by A1.NAME asc",
         "(&" + any + "(cn=alice))"},
        {"select ID from SYS$GRANTEE where TYP = 1 AND NAME LIKE 'a%'", "(&" + U + "(cn=a*))"},
        {"select ID from SYS$GRANTEE where TYP = 2", G},
        {"select ID from SYS$GRANTEE where TYP = 1 OR NAME = 'x'", "(&" + any + "(|" + U + "(cn=x)))"},
        {"select ID from SYS$GRANTEE", any},
        {"select ID from SYS$GRANTEE where NAME = 'star*name'", "(&" + any + "(cn=star\\2aname))"},
        {"select ID from SYS$GRANTEE where NAME LIKE '%(x*%'", "(&" + any + "(cn=*\\28x\\2a*))"},
        {"select ID from SYS$GRANTEE where NAME NOT LIKE 'a%'", "(&" + any + "(!(cn=a*)))"},
        {"select ID from SYS$GRANTEE where NAME <> 'a'", "(&" + any + "(!(cn=a)))"},
        {"select ID from SYS$GRANTEE where NAME < 'm'", "(&" + any + "(!(cn>=m)))"},
        {"select ID from SYS$GRANTEE where 'm' < NAME", "(&" + any + "(!(cn<=m)))"},
        {"select ID from SYS$GRANTEE where NAME > 'm'", "(&" + any + "(!(cn<=m)))"},
        {"select ID from SYS$GRANTEE where NAME >= 'm'", "(&" + any + "(cn>=m))"},
        {"select ID from SYS$GRANTEE where NAME BETWEEN 'a' AND 'c'", "(&" + any + "(&(cn>=a)(cn<=c)))"},
        {"select ID from SYS$GRANTEE where N BETWEEN 'a' AND 'c'",
         "error: Query parse error: Directory Services storage does not support qurey with N attribute!"},
        {"select ID from SYS$GRANTEE where DSDN IS NULL", "(&" + any + "(!(entryDN=*)))"},
        {"select ID from SYS$GRANTEE where NOT (NAME = 'a' AND TITLE = 'b')",
         "(&" + any + "(!(&(cn=a)(title=b))))"},
        {"select ID from SYS$GRANTEE where lower(NAME) = lower('ALICE')", "(&" + any + "(cn=alice))"},
        {"select ID from SYS$GRANTEE where NAME = 'a' || 'b'", "(&" + any + "(cn=ab))"},
        // "$" is part of a name only outside literals.
        {"select ID from SYS$GRANTEE where NAME = 'x$y'", "(&" + any + "(cn=x$y))"},
        // A parameter binds by its whole name: :P1 is not the start of :P10.
        {"select ID from SYS$GRANTEE where NAME = :P10 OR NAME = :P1", "(&" + any + "(|(cn=ten)(cn=one)))"},
        {"select ID from SYS$GRANTEE where DESCRIPTION = 'x'",
         "error: Query parse error: Directory Services storage does not support qurey with DESCRIPTION "
         "attribute!"},
        {"select ID from SYS$GRANTEE where NAME IN ('a', 'b')",
         "error: Query parse error. Invalid between clause!"},
        {"select ID from SYS$GRANTEE where NAME ILIKE 'a'",
         "error: Query parse error. Invalid between clause!"},
        {"select ID from SYS$GRANTEE where NAME = 2 * 3",
         "error: Query parse error. Invalid between clause!"},
        {"select ID from SYS$GRANTEE where NAME = 1 + 2", unsupported},
        {"select ID from SYS$GRANTEE where NAME = (select X from Y)", unsupported},
        {"select ID from SYS$GRANTEE where NAME = cast(1 as varchar(3))", unsupported},
        {"select ID from SYS$GRANTEE where NAME = NULL", unsupported},
        {"select ID from SYS$GRANTEE where NAME = TITLE", unsupported},
        {"select ID from SYS$GRANTEE where NAME", unsupported},
        {"select ID from SYS$GRANTEE where coalesce(NAME, 'x') = 'x'",
         "error: Query parse error: Directory Services storage does not support other attribute reference!"},
        {"select ID from SYS$GRANTEE where NAME = 'unterminated", "parse error"},
        {"select ID from SYS$GRANTEE A1 join X on 1 = 1", "parse error"},
        {"select ID from SYS$GRANTEE where NAME = 'a' garbage", "parse error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sql);
        EXPECT_EQ(FilterOf(row.sql, {{"NAME", "alice"}, {"P1", "one"}, {"P10", "ten"}}), row.filter);
    }
}

TEST(DirectoryTranslation, StatementsGiveTheirTableColumnsAndParameters) {
    // Covers aliases with and without AS, a table alias, a repeated parameter and a line break
    // before the ordering.
    const sql::Statement s = sql::Parse("select first 5 distinct A1.ID, A1.NAME as N, LABEL L from "
                                        "SYS$DSGRANTEE A1 where A1.NAME = :NAME and "
                                        "A1.DSDN = :DN or A1.NAME = :NAME\r\norder by A1.NAME");
    ASSERT_TRUE(s.select);
    // Outside literals the dollar sign is turned into an underscore.
    EXPECT_EQ(s.table, "SYS_DSGRANTEE");
    ASSERT_EQ(s.items.size(), 3u);
    // An item is named by its alias, or else by its column without the table prefix: A1.ID gives
    // ID and LABEL L gives L.
    EXPECT_EQ(s.items[0].name, "ID");
    EXPECT_EQ(s.items[1].name, "N");
    EXPECT_EQ(s.items[2].name, "L");
    // Each parameter is listed once, at its first appearance, though NAME is used twice.
    EXPECT_EQ(s.parameterNames, (std::vector<std::string>{"NAME", "DN"}));
    // Other statements parse without an exception; callers tell them apart by this flag.
    EXPECT_FALSE(sql::Parse("update SYS$GRANTEE set NAME = 'x'").select);
    EXPECT_THROW(sql::Parse("   "), sql::ParseError);
    EXPECT_THROW(sql::Parse("select from"), sql::ParseError);
}
