// The set-up of a MariaDB system database by the program's -initdatabase, as a user runs it: an
// account that may not create routines fails the run with the database server's own text, leaves
// nothing behind, and the next run after the grant sets up a system the administrator logs in to;
// and the README's commands for a MariaDB system database, run as they stand but for the server's
// address and ports. Runs only with QUORVANE_E2E_MARIADB=1 (the "MariaDB." cases of CTest).
#include "server/tests/e2e/E2ESupport.h"

using namespace e2e;

namespace {

// The first block of commands of the README's part on MariaDB (its lines indented by four).
QString ReadmeMariaDBBlock() {
    const QString readme = QString::fromUtf8(ReadFile(QStringLiteral(QUORVANE_README)));
    const QString part =
        readme.section(QStringLiteral("\n### MariaDB as the system database\n"), 1).section(QStringLiteral("\n#"), 0, 0);
    QStringList lines;
    for (const QString& line : part.split(u'\n')) {
        if (line.startsWith(QLatin1String("    ")))
            lines << line.mid(4);
        else if (!lines.isEmpty())
            break;
    }
    return lines.join(u'\n') + u'\n';
}

} // namespace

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

TEST(MariaDBSetUpE2ETest, TheReadmesCommandsSetUpASystemTheAdministratorLogsInTo) {
    TMariaDB* maria = TMariaDB::Instance();
    if (!maria) GTEST_SKIP() << "runs on a MariaDB system database only (QUORVANE_E2E_MARIADB=1)";
    ASSERT_TRUE(maria->Ready());
    RegisterRequestMappings();
    TServerProcess server(TSetUp::None);
    QString commands = ReadmeMariaDBBlock();
    ASSERT_TRUE(commands.contains(QLatin1String("-initdatabase"))) << commands.toStdString();
    // The test's own server, program and ports; the rest as it stands.
    commands.replace(QStringLiteral("sudo mariadb"), maria->Client().join(u' '));
    commands.replace(QStringLiteral("127.0.0.1:3306"), maria->Host());
    commands.replace(QStringLiteral("build/release/server/quorvane.server"), ProgramFolder() + QStringLiteral("quorvane.server"));
    commands.replace(QStringLiteral("-port 8090"), QStringLiteral("-port %1").arg(server.SocketPort));
    commands.replace(QStringLiteral("-httpport 8091"), QStringLiteral("-httpport %1").arg(server.HttpPort));
    commands.replace(QStringLiteral("Choose-a-password"), maria->Password());
    TToolOptions options = server.Options();
    options.WorkingDirectory = server.Home.path();
    const TToolResult run =
        RunTool(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("set -e\nunset LD_PRELOAD\n") + commands},
                options);
    ASSERT_TRUE(run.Succeeded()) << commands.toStdString() << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains("Initializing Database Done.")) << run.Output.toStdString();
    EXPECT_FALSE(run.Output.contains("with errors")) << run.Output.toStdString();

    // The set-up's password file opens the administrator's login.
    const QString password =
        QString::fromUtf8(ReadFile(server.Home.path() + QStringLiteral("/config/Quorvane/server.root-password"))).trimmed();
    ASSERT_FALSE(password.isEmpty());
    server.Start();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(LoginSucceeded(*server.Client()->Login(QStringLiteral("root"), password)));
}
