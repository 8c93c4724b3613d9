// The directory storage driver as the server loads it (TDataDriver) against the LDAP home: the
// grantee tables, the membership view, the login procedure, the refusals and the grantee schema.
#include "Storages/Data/tests/DirectoryTestSupport.h"

#include "Common/Common.Parameters.h"
#include "Common/Common.Utils.h"
#include "server/storage/Server.Storage.DataDriver.h"
#include "Common/tests/TestHome.h"

#include <gtest/gtest.h>

using namespace DriverIntf;

namespace {

// A failed connection does not throw here: it shows as Valid() being false with the text in
// Error(), so every caller checks those first. The naming context may stay empty, and the password
// is a parameter so that a test can bind the same service account with a wrong one.
TRef<TDataDriver> LoadDirectory(const QString& AHost, const QString& ANamingContext = QString(),
                                const QString& APassword = QString::fromStdString(SServicePassword)) {
    return TRef<TDataDriver>(new TDataDriver(QStringLiteral(QUORVANE_DIRECTORY_LIBRARY), ANamingContext,
                                             AHost, QString::fromStdString(SMainService), APassword,
                                             QStringLiteral("utf8"), true, 1, QString(), {}));
}

// The part before the first colon tells the driver which kind of directory to speak to, and a host
// without such a prefix is refused. The port comes from the running test directory, so check
// Started before using this.
QString MainHost() {
    return QStringLiteral("LDAP:127.0.0.1:%1").arg(MainDirectory().Port);
}

class DirectoryDriverTest : public ::testing::Test {
protected:
    // A fatal assertion in SetUp keeps the test body from running, so the tests use Driver without
    // checking it again.
    void SetUp() override {
        ASSERT_TRUE(MainDirectory().Started) << MainDirectory().Output.toStdString();
        Driver = LoadDirectory(MainHost(), QString::fromStdString(SMainSuffix));
        ASSERT_TRUE(Driver->Valid()) << Driver->Error().toStdString();
    }
    // Each call runs in a transaction of its own. Parameter names are given without the colon:
    // NAME here fills :NAME in the statement. The parameters are passed as a raw pointer and stay
    // alive through the local reference until the call returns.
    TRef<IData> Sql(const QString& ASql, const std::vector<std::pair<QString, TVariant>>& AParameters = {}) {
        TRef<TParameters> parameters(new TParameters());
        for (const auto& [name, value] : AParameters)
            parameters->Add(name, value);
        return Driver->AcquireTransaction(nullptr)->ExecuteSQL(ASql, parameters.get());
    }
    // "NAME|ID|TYP|..." per row for the named columns.
    static QStringList Rows(IData* AData, const QStringList& AColumns) {
        QStringList rows;
        // A null result gives an empty list, so a statement without a result fails the comparison
        // of rows instead of crashing the test.
        for (int32_t r = 0; AData && r < AData->GetRecordsCount(); ++r) {
            QStringList cells;
            for (const QString& c : AColumns) {
                const TVariant v = AData->GetValueByName(r, c);
                // A null is written out as a word to keep it apart from an empty string, which
                // would otherwise look the same in the joined row.
                cells << (v.IsNull() ? QStringLiteral("<null>") : V2Str(v));
            }
            rows << cells.join(u'|');
        }
        return rows;
    }
    // The error a statement raises, empty when it ran.
    QString Failure(const QString& ASql, const std::vector<std::pair<QString, TVariant>>& AParameters = {}) {
        // Only Exception is turned into text. A statement that runs when it should be refused
        // returns an empty string, which contains none of the expected messages, so the
        // expectation fails.
        try {
            Sql(ASql, AParameters);
        } catch (const Exception& e) {
            return e.Message();
        }
        return QString();
    }
    TRef<TDataDriver> Driver;
};

} // namespace

// This test does without the fixture because it builds drivers that must fail to connect, so it
// has to check for itself that the directory started.
TEST(DirectoryDriverCreate, TheInfoRecordAndAnUnknownHostPrefix) {
    ASSERT_TRUE(MainDirectory().Started) << MainDirectory().Output.toStdString();
    const TRef<TDataDriver> good = LoadDirectory(MainHost());
    EXPECT_EQ(good->Kind().toStdString(), "DirectoryServices");
    EXPECT_EQ(good->Info().Flags, 0u);
    EXPECT_TRUE(good->Valid()) << good->Error().toStdString();
    EXPECT_TRUE(good->Error().isEmpty());

    const TRef<TDataDriver> prefix = LoadDirectory(QStringLiteral("X:host"));
    // A refused host still gives a handle, so the handle is no sign of success; Valid() is.
    EXPECT_NE(prefix->Handle(), nullptr);
    EXPECT_FALSE(prefix->Valid());
    EXPECT_EQ(prefix->Error().toStdString(),
              "Directory Services driver: Storage 'host' parameter must start with AD: or LDAP:");

    // A wrong bind password shows the directory's text, not the password.
    const TRef<TDataDriver> wrong = LoadDirectory(MainHost(), QString(), QStringLiteral("not-the-pw"));
    EXPECT_FALSE(wrong->Valid());
    EXPECT_EQ(wrong->Error().toStdString(), "Invalid credentials");
}

TEST_F(DirectoryDriverTest, GranteesAreSelectedByTheirCondition) {
    const QStringList columns = {"ID",  "NAME",  "LABEL", "DSDN",   "ENABLED",
                                 "TYP", "TITLE", "EMAIL", "LOCKPER"};
    const TRef<IData> alice = Sql(
        QStringLiteral("select ID, NAME, LABEL, DSDN, ENABLED, TYP, TITLE, EMAIL, LOCKPER from SYS$DSGRANTEE "
                       "where NAME = :NAME"),
        {{QStringLiteral("NAME"), TVariant(QStringLiteral("alice"))}});
    const QStringList rows = Rows(alice.get(), columns);
    ASSERT_EQ(rows.size(), 1) << rows.join(u'\n').toStdString();
    const QStringList cells = rows[0].split(u'|');
    // Only the form of the ID is checked, not its value: 32 characters, and equal to its own
    // upper-case form, so it holds no lower-case letter.
    EXPECT_EQ(cells[0].size(), 32);
    EXPECT_EQ(cells[0], cells[0].toUpper());
    // Cells 1 to 6 run from NAME to TITLE; EMAIL and LOCKPER, cells 7 and 8, are left to the
    // boundary check below. The two escaped bytes are the UTF-8 form of one accented capital, so
    // the label also shows that text outside ASCII comes through whole.
    EXPECT_EQ(cells.mid(1, 6).join(u'|').toStdString(),
              "alice|Alice \xC3\x84rlig|cn=alice,ou=people,dc=example,dc=test|T|1|Engineer");

    // At the boundary: the columns the directory does not fill keep the host's vtNull.
    const TTransactionHandle t = Driver->DataDriverCreateTransaction(Driver->Handle());
    TDriverResult info{};
    const TSQLResultHandle result = Driver->DataDriverExecuteSQL(
        t, u"select EMAIL, LOCKPER, DESCRIPTION, ID from SYS$GRANTEE where NAME = 'alice'", nullptr, 0,
        &info);
    ASSERT_NE(result, nullptr);
    // One value per selected column. The read is given no array size, so a column added to the
    // statement above needs a larger array here.
    TValue row[4] = {};
    int32_t fetched = 0;
    Driver->DataDriverReadSQLResult(result, row, &fetched);
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(row[0].Type, vtNull);
    EXPECT_EQ(row[1].Type, vtNull);
    // DESCRIPTION may be selected and comes back null, while a condition on it is refused, as the
    // test of refusals shows.
    EXPECT_EQ(row[2].Type, vtNull);
    EXPECT_EQ(row[3].Type, vtAnsiString);
    // The result is freed before the transaction it was made in.
    Driver->DataDriverFreeSQLResult(result);
    Driver->DataDriverFreeTransaction(t);

    // Without a display name the label is the name; a group is of type 2.
    EXPECT_EQ(Rows(Sql(QStringLiteral("select NAME, LABEL, TYP from SYS$GRANTEE where NAME = 'bob'")).get(),
                   {"NAME", "LABEL", "TYP"}),
              QStringList{"bob|bob|1"});
    EXPECT_EQ(Rows(Sql(QStringLiteral("select NAME, TYP from SYS$GRANTEE where NAME = 'staff'")).get(),
                   {"NAME", "TYP"}),
              QStringList{"staff|2"});
    // Users only, by a prefix; groups only.
    EXPECT_EQ(Rows(Sql(QStringLiteral("select NAME from SYS$GRANTEE where TYP = 1 AND NAME LIKE 'a%'")).get(),
                   {"NAME"}),
              QStringList{"alice"});
    // Both alice and all begin with "a", so this pair of statements, alike but for the type, shows
    // that TYP really narrows the match.
    EXPECT_EQ(Rows(Sql(QStringLiteral("select NAME from SYS$GRANTEE where TYP = 2 AND NAME LIKE 'a%'")).get(),
                   {"NAME"}),
              QStringList{"all"});
    // "*" is a character of the name, not a wildcard.
    EXPECT_EQ(Rows(Sql(QStringLiteral("select NAME from SYS$GRANTEE where NAME = :N"),
                       {{QStringLiteral("N"), TVariant(QStringLiteral("star*name"))}})
                       .get(),
                   {"NAME"}),
              QStringList{"star*name"});
    // Aliases name the columns; a column that begins with ID holds the ID.
    const TRef<IData> aliased =
        Sql(QStringLiteral("select A1.NAME as NAMEX, A1.ID as IDENT from SYS$GRANTEE A1 where "
                           "A1.NAME = 'carol' order by A1.NAME"));
    EXPECT_EQ(Rows(aliased.get(), {"NAMEX"}), QStringList{"carol"});
    // The count is asserted first because the next line indexes the list.
    ASSERT_EQ(Rows(aliased.get(), {"IDENT"}).size(), 1);
    EXPECT_EQ(Rows(aliased.get(), {"IDENT"})[0].size(), 32);
}

TEST_F(DirectoryDriverTest, WhatTheDirectoryCannotAnswerFailsWithItsText) {
    EXPECT_TRUE(Failure(QStringLiteral("update SYS$GRANTEE set NAME = 'x'"))
                    .contains(QStringLiteral(
                        "Directory Services storage is read only and allows only read queries!")));
    // The message writes the refused table with an underscore: SYS$USER in the statement becomes
    // SYS_USER in the text.
    EXPECT_TRUE(
        Failure(QStringLiteral("select ID from SYS$USER"))
            .contains(QStringLiteral("Directory Services storage cannot use class SYS_USER!\r\nOnly allowed "
                                     "class is SYS$GRANTEE/SYS$DSGRANTEE.")));
    EXPECT_TRUE(
        Failure(QStringLiteral("select ID from SYS$GRANTEE where DESCRIPTION = 'x'"))
            .contains(QStringLiteral("Query parse error: Directory Services storage does not support qurey "
                                     "with DESCRIPTION attribute!")));
    // The literal is never closed, so parsing fails, and the message repeats the statement after
    // an exclamation mark.
    EXPECT_TRUE(
        Failure(QStringLiteral("select ID from SYS$GRANTEE where NAME = 'x"))
            .contains(QStringLiteral("Query parse error.\r\nExecuted Query: !select ID from SYS$GRANTEE")));
    // The membership view takes exactly one parameter.
    EXPECT_TRUE(
        Failure(QStringLiteral("select ID from V_GRANTEE_MEMBER_OF where MEMBER_OF = :A or MEMBER_OF = :B"),
                {{QStringLiteral("A"), TVariant(QStringLiteral("x"))},
                 {QStringLiteral("B"), TVariant(QStringLiteral("y"))}})
            .contains(QStringLiteral("Directory Services storage has incorect parameters for "
                                     "V_GRANTEE_MEMBER_OF!")));
}

TEST_F(DirectoryDriverTest, TheMembershipViewListsTheGroupsOfADn) {
    // An empty DN is no error: the result exists and has no rows.
    const TRef<IData> empty =
        Sql(QStringLiteral("select ID, NAME from V_GRANTEE_MEMBER_OF where MEMBER_OF = :P0"),
            {{QStringLiteral("P0"), TVariant(QString())}});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetRecordsCount(), 0);
    const TRef<IData> groups =
        Sql(QStringLiteral(
                "select ID, NAME, DSDN, TYP from V_GRANTEE_MEMBER_OF where MEMBER_OF = :P0 order by NAME"),
            {{QStringLiteral("P0"), TVariant(QStringLiteral("cn=alice,ou=people,dc=example,dc=test"))}});
    // Lists are compared, so the order of the rows counts as well as their content.
    EXPECT_EQ(Rows(groups.get(), {"NAME", "DSDN", "TYP"}),
              (QStringList{"staff|cn=staff,ou=groups,dc=example,dc=test|2",
                           "sales|cn=sales,ou=groups,dc=example,dc=test|2",
                           "all|cn=all,ou=groups,dc=example,dc=test|2"}));
}

TEST_F(DirectoryDriverTest, AuthenticateGranteeAnswersInItsOutParameter) {
    // The out parameter starts at 0, so a 1 can only have been written by the procedure. A refused
    // login is an answer of 0, not an exception.
    auto authenticate = [&](const QString& AName, const QString& APassword) {
        TRef<TParameters> parameters(new TParameters());
        parameters->Add(QStringLiteral("NAME"), TVariant(AName));
        parameters->Add(QStringLiteral("PWD"), TVariant(APassword));
        parameters->Add(QStringLiteral("AUTHENTICATED"), TVariant(int32_t(0)), QStringLiteral("out"));
        Driver->AcquireTransaction(nullptr)->ExecuteProcedure(QStringLiteral("AUTHENTICATE_GRANTEE"),
                                                              parameters.get());
        return V2Int(parameters->Value(QStringLiteral("AUTHENTICATED")));
    };
    EXPECT_EQ(authenticate(QStringLiteral("alice"), QStringLiteral("wrong")), 0);
    // Under LDAP a simple bind with a name and an empty password may be accepted as an
    // unauthenticated one, so this case is checked apart from the wrong password.
    EXPECT_EQ(authenticate(QStringLiteral("alice"), QString()), 0);
    EXPECT_EQ(authenticate(QStringLiteral("alice"), QStringLiteral("alice-pw")), 1);
    // With PWD and AUTHENTICATED left out, the call throws instead of answering 0.
    TRef<TParameters> other(new TParameters());
    other->Add(QStringLiteral("NAME"), TVariant(QStringLiteral("alice")));
    EXPECT_THROW(Driver->AcquireTransaction(nullptr)->ExecuteProcedure(QStringLiteral("AUTHENTICATE_GRANTEE"),
                                                                       other.get()),
                 Exception);
}

TEST_F(DirectoryDriverTest, TheGranteeSchemaHasElevenFields) {
    const TTransactionHandle t = Driver->DataDriverCreateTransaction(Driver->Handle());
    TDriverTableField* fields = nullptr;
    int32_t count = 0;
    EXPECT_EQ(
        Driver->DataDriverGetSchema(t, u"SYS$GRANTEE", &fields, &count, nullptr, nullptr, nullptr, nullptr),
        nullptr);
    // Asserted before the fields are indexed: eleven fields put ID at 0 and LOCKPER at 10.
    ASSERT_EQ(count, 11);
    EXPECT_EQ(QString::fromUtf16(fields[0].Name).toStdString(), "ID");
    EXPECT_EQ(fields[0].Type, 12);
    EXPECT_EQ(QString::fromUtf16(fields[10].Name).toStdString(), "LOCKPER");
    // SYS$DSGRANTEE can be selected from like SYS$GRANTEE, yet it reports no fields of its own.
    TDriverTableField* none = nullptr;
    int32_t noneCount = 0;
    Driver->DataDriverGetSchema(t, u"SYS$DSGRANTEE", &none, &noneCount, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(noneCount, 0);
    EXPECT_EQ(none, nullptr);
    Driver->DataDriverFreeTransaction(t);
}
