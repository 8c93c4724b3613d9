// The set-up of a MariaDB system database by the program's -initdatabase, as a user runs it: an
// account that may not create routines fails the run with the database server's own text, leaves
// nothing behind, and the next run after the grant sets up a system the administrator logs in to.
// Runs only with QUORVANE_E2E_MARIADB=1 (the "MariaDB." cases of CTest).
#include "server/tests/e2e/E2ESupport.h"

using namespace e2e;

TEST(MariaDBSetUpE2ETest, AnAccountThatMayNotCreateRoutinesFailsTheSetUpWhichLeavesNothingForTheNextRun) {
    TMariaDB* maria = TMariaDB::Instance();
    if (!maria) GTEST_SKIP() << "runs on a MariaDB system database only (QUORVANE_E2E_MARIADB=1)";
    ASSERT_TRUE(maria->Ready());
    RegisterRequestMappings();
    TServerProcess server(TSetUp::None);
    const QByteArray database = server.MariaDatabase().toUtf8();
    const QByteArray account = "'qvnoroutines'@'127.0.0.1'";
    const TToolResult made = maria->Sql(
        "CREATE USER " + account + " IDENTIFIED BY '" + maria->Password().toUtf8() + "';\nCREATE DATABASE " +
        database + ";\nGRANT ALL PRIVILEGES ON " + database + ".* TO " + account +
        " WITH GRANT OPTION;\nREVOKE CREATE ROUTINE ON " + database + ".* FROM " + account + ";\n");
    ASSERT_TRUE(made.Succeeded()) << made.Output.toStdString();
    server.SetMariaUser(QStringLiteral("qvnoroutines"));
    const QByteArray password = server.RootPassword.toUtf8() + '\n';
    const auto objects = [&] {
        return maria
            ->Sql("select count(*) from information_schema.TABLES where TABLE_SCHEMA = '" + database +
                  "';\nselect count(*) from information_schema.ROUTINES where ROUTINE_SCHEMA = '" + database +
                  "';\n")
            .Output.simplified();
    };

    const TToolResult refused = server.Run({QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")}, password);
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output.toStdString();
    EXPECT_TRUE(refused.Output.contains("Access denied for user 'qvnoroutines'")) << refused.Output.toStdString();
    EXPECT_TRUE(refused.Output.trimmed().endsWith("Initializing Database Done (with errors)."))
        << refused.Output.toStdString();
    EXPECT_EQ(objects(), QStringLiteral("0 0"));

    ASSERT_TRUE(maria->Sql("GRANT CREATE ROUTINE ON " + database + ".* TO " + account + ";\n").Succeeded());
    const TToolResult done = server.Run({QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")}, password);
    EXPECT_TRUE(done.Succeeded()) << done.Output.toStdString();
    EXPECT_TRUE(done.Output.trimmed().endsWith("Initializing Database Done.")) << done.Output.toStdString();
    server.Start();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(LoginSucceeded(*server.Client()->Login(QStringLiteral("root"), server.RootPassword)));

    // The upgrade path on the database set up ends with the administrator's login as well.
    server.Stop();
    const TToolResult again = server.Run({QStringLiteral("-initdatabase"), QStringLiteral("-passwordstdin")}, password);
    EXPECT_TRUE(again.Succeeded()) << again.Output.toStdString();
    EXPECT_TRUE(again.Output.contains("Updating Administrator Login...")) << again.Output.toStdString();
    EXPECT_TRUE(again.Output.trimmed().endsWith("Updating Database Done.")) << again.Output.toStdString();
}
