// App runs through the console runner (the channel tests' runner in a program folder of the
// test's own), the runners' login tokens, and the server facts a client reads once per login.
#include "server/tests/AppsTestSupport.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Security.h"
#include "server/services/Server.RunnerTokens.h"
#include "server/services/Server.Scheduler.h"
#include "server/services/Server.SecurityManagement.h"

#include <QRegularExpression>

#include <thread>

namespace {

// The two apps that SetUp adds. A runner echoes the ID it ran, as in "ran <ID> with <arguments>",
// so an expectation built from these constants shows which app really ran.
const QString SAlphaID = QStringLiteral("AA000000000000000000000000000001");
const QString SBetaID = QStringLiteral("BB000000000000000000000000000002");
const QString SAliceID = QStringLiteral("A0000000000000000000000000000072");

// Fixture for the run tests. The runner started here records what it was given in files named
// after its pid: .argv for the switches, .token for the login token, .in for the arguments of a
// one-shot run. The tests run an app, learn the pid and then read those records.
class AppRunTest : public TAppServerTest {
protected:
    void SetUp() override {
        TAppServerTest::SetUp();
        AddApp(SAlphaID, QStringLiteral("Alpha"));
        AddApp(SBetaID, QStringLiteral("Beta"));
    }

    // An administrator's session on a computer of its own, whose log no other test (or repetition)
    // writes; its log's name.
    TRef<IServerSession> LoggedRoot(QString& ALogName) {
        // Eight characters of a new GUID make the name unique, so a computer "apprun-1A2B3C4D"
        // gives the log "root@apprun-1A2B3C4D". Searching that log for a line cannot hit one left
        // by another session.
        const QString computer = QStringLiteral("apprun-") + NewGuid().left(8);
        ALogName = QStringLiteral("root@") + computer;
        TRef<IServerSession> session = NewSession(60);
        // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and do
        // not compile in a function that returns one. After a failed login the session is still
        // handed back.
        EXPECT_TRUE(Succeeded(Login(session, QStringLiteral("root"), SRootPassword, computer)));
        session->SetEnableSecurity(true);
        return session;
    }

    // The runner's cache folders as its login lays them out: the system's folder below the program
    // family's cache folders, and in it the user's.
    QString RunnerCache(const QString& AUser = QString()) const {
        return Environment().fCacheRootDirDefault + QStringLiteral("Quorvane/") + Server->GetSystemName() + u'/' +
               (AUser.isEmpty() ? QString() : AUser + u'/') + u'*';
    }

    // The pid a waiting run's meta names.
    static QString PidOf(const QString& AMeta) { return AMeta.section(u' ', 1); }

    // The run folder a runner was granted: its first folder to read, below the temporary
    // folder's "runs".
    static QString RunFolderOf(const QStringList& AArgv) {
        // If the switch is missing, indexOf gives -1 and the value taken is the first argument,
        // which then fails the expectation on the folder below. Using value() instead of an index
        // keeps a short list from reading out of range.
        QString folder = AArgv.value(AArgv.indexOf(QStringLiteral("-allow-fs-read")) + 1);
        EXPECT_TRUE(folder.startsWith(Environment().fTempDir + QStringLiteral("runs/")) &&
                    folder.endsWith(u'*'))
            << folder.toStdString();
        // Only the star goes and the slash before it stays, so callers can append a star again or
        // use the result as a prefix of the files inside.
        folder.chop(1);
        return folder;
    }

    // The switches every run of the user passes, as the runner receives them: its run folder, its
    // user's cache and the entries of the program's folder, nothing of the server's.
    QStringList CommonSwitches(const QString& AUser, const QString& ARunFolder) const {
        // The list is compared as a whole, so order counts as much as content: the host, the
        // token, six patterns to read, three to write, then the heap size. The token's value is
        // only the descriptor "fd:3"; the token itself must not show up here. The read entry with
        // a space in it is there to prove that it arrives as one argument without quotes.
        return {QStringLiteral("-host"),
                QStringLiteral("127.0.0.1:8123"),
                QStringLiteral("-logintoken"),
                QStringLiteral("fd:3"),
                QStringLiteral("-allow-fs-read"),
                ARunFolder + u'*',
                QStringLiteral("-allow-fs-read"),
                RunnerCache(AUser),
                QStringLiteral("-allow-fs-read"),
                QFileInfo(Environment().fCommandPath).absolutePath() + QStringLiteral("/quorvane.command"),
                QStringLiteral("-allow-fs-read"),
                QFileInfo(Environment().fCommandPath).absolutePath() + QStringLiteral("/runs/*"),
                QStringLiteral("-allow-fs-read"),
                QStringLiteral("/srv/share dir/*"),
                QStringLiteral("-allow-fs-read"),
                QStringLiteral("C:/data/in/*"),
                QStringLiteral("-allow-fs-write"),
                ARunFolder + u'*',
                QStringLiteral("-allow-fs-write"),
                RunnerCache(AUser),
                QStringLiteral("-allow-fs-write"),
                QStringLiteral("/srv/out/*"),
                QStringLiteral("--max-old-space-size=1024")};
    }
};

// The pid of the running process whose command line holds the text, as this process sees it.
pid_t ProcessWith(const QByteArray& AArgument) {
    // Folders in /proc that are not a plain number, such as "self" or "sys", fail the conversion
    // and are skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        // The kernel separates the arguments in cmdline with NUL bytes. Splitting there compares
        // whole arguments, so a process that merely has the text inside a longer argument does not
        // match.
        if (number && ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0').contains(AArgument))
            return pid;
    }
    // 0 is never the pid of a process listed in /proc, so it can stand for "not found".
    return 0;
}

// The web front end on both ports of the configuration.
class ServerInfoTest : public TAppServerTest {
protected:
    QString ExtraConfig() const override {
        // The ports are added to the base configuration, not put in its place, so the settings of
        // the other app tests still hold here.
        return TAppServerTest::ExtraConfig() + QStringLiteral("HttpPort=8124\nHttpsPort=8443\n");
    }
};

} // namespace

TEST_F(AppRunTest, AWaitingRunAnswersOverTheSessionsRunnerWhichGetsNoSecretOnItsCommandLine) {
    const TOperationLog log(Folders.Path(QStringLiteral("logs")));
    QString logName;
    const TRef<IServerSession> root = LoggedRoot(logName);
    QString result, meta;
    // The last flag asks the call to wait, which is why the result and the meta are filled when it
    // returns.
    root->AppRun(SAlphaID, QString(), QStringLiteral("{\"a\":1}"), QString(), true, &result, &meta);
    EXPECT_EQ(result, QStringLiteral("ran ") + SAlphaID + QStringLiteral(" with {\"a\":1}"));
    const QString pid = PidOf(meta);
    // An ASSERT, since the names of the records read below are built from the pid.
    ASSERT_FALSE(pid.isEmpty());

    QStringList argv = Recorded(pid + QStringLiteral(".argv")).split(u'\n');
    // Two arguments are taken off the front below, and takeFirst must not be called on an empty
    // list.
    ASSERT_GE(argv.size(), 2);
    EXPECT_EQ(argv.takeFirst(), QStringLiteral("-apprunner"));
    // The channel's name holds this server's pid, so that a later start knows its leftovers.
    const QString channel = argv.takeFirst();
    // For a server with pid 4711 the name is "Quorvane.Runner.4711." followed by 32 hex digits.
    // The pid is matched exactly, the digits only by their form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Quorvane\\.Runner\\.%1\\.[0-9A-F]{32}$").arg(getpid()))
                    .match(channel)
                    .hasMatch())
        << channel.toStdString();
    // No languages, no app name, no arguments file; every value one argument as it stands.
    EXPECT_EQ(argv, CommonSwitches(QStringLiteral("root"), RunFolderOf(argv)));
    // A runner of its own process group, in namespaces of its own: it sees itself as the first
    // process, this process sees it under another pid.
    EXPECT_TRUE(pid.startsWith(QStringLiteral("1-"))) << pid.toStdString();
    // The pid in the meta is the runner's own view and useless in this process's /proc. The
    // channel name is random and on the runner's command line, so it finds the process from
    // outside.
    const pid_t outside = ProcessWith(channel.toUtf8());
    // Rules out both 0, for no match, and process 1.
    ASSERT_GT(outside, 1);
    const QString stat = QString::fromLatin1(ReadFile(QStringLiteral("/proc/%1/stat").arg(outside)));
    // The program name in parentheses may contain spaces, so the fields are counted from behind
    // it: "4711 (node) S 1 4711" leaves "S", "1" and "4711". Index 2 is the process group, and a
    // group equal to the pid means that the runner leads its own.
    EXPECT_EQ(stat.section(u')', 1).split(u' ', Qt::SkipEmptyParts).value(2), QString::number(outside));
    // A link in /proc/<pid>/ns names the namespace the process is in, so differing targets mean
    // separate namespaces. All four kinds are checked, as a process can share some and not others.
    for (const char* space : {"user", "pid", "net", "mnt"})
        EXPECT_NE(
            QFile::symLinkTarget(QStringLiteral("/proc/%1/ns/%2").arg(outside).arg(QLatin1String(space))),
            QFile::symLinkTarget(QStringLiteral("/proc/self/ns/%1").arg(QLatin1String(space))))
            << space;

    // The token names root and carries a secret of this server for root, no form of the password,
    // that logs root in and no one else.
    const QString token = Recorded(pid + QStringLiteral(".token"));
    QString user, secret;
    ASSERT_TRUE(DecodeLoginToken(token, user, secret, 5));
    EXPECT_EQ(user, QStringLiteral("root"));
    // 64 hex digits are 32 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{64}$")).match(secret).hasMatch());
    // The secret is tried in a new session after the run has ended, so it is not used up by the
    // runner's own login.
    EXPECT_TRUE(Succeeded(NewSession(7)->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("root"),
                                                      secret, QStringLiteral("pc1"), {}, {})));
    EXPECT_FALSE(Succeeded(NewSession(8)->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("anna"),
                                                       secret, QStringLiteral("pc1"), {}, {})));

    const QString logged = log.Text({logName});
    EXPECT_TRUE(logged.contains(QStringLiteral("Run Quorvane.Command Worker as root -host 127.0.0.1:8123 "
                                               "-logintoken **** -allow-fs-read ")))
        << logged.toStdString();
    // The token is an encoded form that holds the secret, so finding neither in the log takes two
    // searches.
    EXPECT_FALSE(logged.contains(token));
    EXPECT_FALSE(logged.contains(secret));
}

TEST_F(AppRunTest, ANotWaitingRunStartsARunnerOfItsOwnAndReturnsAtOnce) {
    const TOperationLog log(Folders.Path(QStringLiteral("logs")));
    QString logName;
    const TRef<IServerSession> root = LoggedRoot(logName);
    // Marks both outputs, to show that a run that does not wait leaves them alone instead of
    // clearing them.
    QString result = QStringLiteral("untouched"), meta = QStringLiteral("untouched");
    // The ID is empty, so the app is found by its name. The "ü" checks that the arguments reach
    // the runner's input file with their encoding intact.
    root->AppRun(QString(), QStringLiteral("Beta"), QStringLiteral("{\"b\":\"ü\"}"),
                 QStringLiteral("de-DE,en"), false, &result, &meta);
    EXPECT_EQ(result, QStringLiteral("untouched"));
    EXPECT_EQ(meta, QStringLiteral("untouched"));
    TServerSession::WaitForAppRunners();
    // The call returned no meta, so the test has to wait for the runner's record to appear before
    // it can learn the pid.
    ASSERT_TRUE(Eventually([&] { return !Runs(QStringLiteral(".in")).isEmpty(); }));
    // The record's name gives the pid: "1-42.in" becomes "1-42", which then leads to the .argv
    // record of the same runner.
    const QString run = Runs(QStringLiteral(".in")).front().section(u'.', 0, 0);
    EXPECT_EQ(Recorded(run + QStringLiteral(".in")), QStringLiteral("{\"b\":\"ü\"}"));

    QStringList argv = Recorded(run + QStringLiteral(".argv")).split(u'\n');
    ASSERT_GE(argv.size(), 6);
    // The command line ends with -in, the arguments file, -out and the output file. The paths are
    // taken off from the back because their names are not known beforehand, which leaves "-in" as
    // the last switch to compare.
    const QString outFile = argv.takeLast();
    EXPECT_EQ(argv.takeLast(), QStringLiteral("-out"));
    const QString argsFile = argv.takeLast();
    // The run's files are in its own folder, which went with it.
    const QString runFolder = RunFolderOf(argv);
    EXPECT_TRUE(argsFile.startsWith(runFolder) && argsFile.endsWith(QStringLiteral(".args")));
    EXPECT_TRUE(outFile.startsWith(runFolder) && outFile.endsWith(QStringLiteral(".out")));
    // The folder is removed once the run is over, which may be a little after the records appear,
    // hence the polling.
    EXPECT_TRUE(Eventually([&] { return !QFileInfo::exists(runFolder); }));
    QStringList expected = CommonSwitches(QStringLiteral("root"), runFolder);
    // Index 4 is the place right behind "-logintoken fd:3", so the languages come before the first
    // file pattern.
    expected.insert(4, QStringLiteral("-langs"));
    expected.insert(5, QStringLiteral("de-DE,en"));
    expected << QStringLiteral("-app") << QStringLiteral("Beta") << QStringLiteral("-in");
    EXPECT_EQ(argv, expected);
    EXPECT_TRUE(log.Text({logName}).contains(
        QStringLiteral("Run Quorvane.Command as root -host 127.0.0.1:8123 -logintoken **** ")));
}

TEST_F(AppRunTest, AFailingOneShotRunLogsItsErrorNamingTheAppAndLeavesNoFile) {
    const TOperationLog log(Folders.Path(QStringLiteral("logs")));
    QString logName;
    const TRef<IServerSession> root = LoggedRoot(logName);
    // Lists only the files directly in the temporary folder. It is compared with the same listing
    // after the run, so a leftover from earlier does not matter.
    const QStringList before = QDir(Environment().fTempDir).entryList(QDir::Files);
    // No outputs are passed, because nobody waits for them. The runner's error can therefore reach
    // the administrator only through the log.
    root->AppRun(QString(), QStringLiteral("Beta"), QStringLiteral("{\"error\":\"it broke\"}"), QString(),
                 false, nullptr, nullptr);
    // The error is logged when the runner's end is handled, so the log must not be read before
    // this wait.
    TServerSession::WaitForAppRunners();
    EXPECT_TRUE(log.Text({logName}).contains(QStringLiteral("App Beta failed: it broke")))
        << qPrintable(log.Text({logName}));
    EXPECT_EQ(QDir(Environment().fTempDir).entryList(QDir::Files), before);
}

TEST_F(AppRunTest, WithoutConfiguredEntriesOnlyTheBuiltInPatternsArePassed) {
    // The new configuration replaces the fixture's and has no entries for folders.
    Restart(QStringLiteral("Port=8123\n"));
    QString result, meta;
    RootSession()->AppRun(SAlphaID, {}, QStringLiteral("{}"), {}, true, &result, &meta);
    const QStringList argv = Recorded(PidOf(meta) + QStringLiteral(".argv")).split(u'\n');
    // The four are the run folder, the user's cache, the command file and the "runs" folder beside
    // it. With the fixture's entries there would be six.
    EXPECT_EQ(argv.count(QStringLiteral("-allow-fs-read")), 4);
    EXPECT_EQ(argv.count(QStringLiteral("-allow-fs-write")), 2);
    // The last argument is the heap size, so the one before it is the last write pattern, which
    // must now be the cache.
    EXPECT_EQ(argv.value(argv.size() - 2), RunnerCache(QStringLiteral("root"))) << argv.join(u' ').toStdString();
    EXPECT_EQ(argv.last(), QStringLiteral("--max-old-space-size=1024")) << "the default heap of a runner";
}

TEST_F(AppRunTest, ARunnerOfASecondSystemOfTheNameIsGrantedTheCacheFolderItsLoginTakes) {
    const QString id = Server->GetSystemId();
    ASSERT_FALSE(id.isEmpty());
    // Another system of the name holds the name's folder on this machine.
    const QString taken = Environment().fCacheRootDirDefault + QStringLiteral("Quorvane/") + Server->GetSystemName();
    ASSERT_TRUE(QDir().mkpath(taken));
    // The folder's owner is the system whose ID is in this file. With a foreign ID in it, this
    // server has to move to "<name>-<its own ID>" below the same cache root.
    QFile mark(taken + QStringLiteral("/.system-id"));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mark.write("0123456789abcdef0123456789abcdef");
    mark.close();
    QString result, meta;
    RootSession()->AppRun(SAlphaID, {}, QStringLiteral("{}"), {}, true, &result, &meta);
    // The mark is needed only while the run chooses its folder, and is taken away before the
    // expectations.
    mark.remove();
    const QStringList argv = Recorded(PidOf(meta) + QStringLiteral(".argv")).split(u'\n');
    const QString own = Environment().fCacheRootDirDefault + QStringLiteral("Quorvane/") + Server->GetSystemName() +
                        u'-' + id + QStringLiteral("/root/*");
    // Once behind -allow-fs-read and once behind -allow-fs-write.
    EXPECT_EQ(argv.count(own), 2) << "read and written" << argv.join(u' ').toStdString();
    EXPECT_FALSE(argv.contains(RunnerCache(QStringLiteral("root")))) << "never the other system's";
}

TEST_F(AppRunTest, TheIdsOwnRowIsCheckedAndRunWhateverNameComesWithIt) {
    AddUser(SAliceID, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    // Alice may execute Beta and has no such entry for Alpha.
    StoreAcl(SBetaID, QStringLiteral("alice:x"));
    const TRef<IServerSession> alice = UserSession(5, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    QString result;
    // The right on B does not let the ID of A run, even with B's name.
    EXPECT_THROW(alice->AppRun(SAlphaID, QStringLiteral("Beta"), QStringLiteral("{}"), QString(), true,
                               &result, nullptr),
                 EAccessDenied);
    // The refusal comes before a runner is started, so there is no record of one.
    EXPECT_TRUE(Runs(QStringLiteral(".argv")).isEmpty());
    // The reverse case: Beta's ID with Alpha's name is allowed and runs Beta.
    alice->AppRun(SBetaID, QStringLiteral("Alpha"), QStringLiteral("{}"), QString(), true, &result, nullptr);
    EXPECT_EQ(result, QStringLiteral("ran ") + SBetaID + QStringLiteral(" with {}"));

    RootSession()->AppRun(SAlphaID, QStringLiteral("Beta"), QStringLiteral("{}"), QString(), false, nullptr,
                          nullptr);
    TServerSession::WaitForAppRunners();
    // Alice's waiting run left no .in record, as a waiting run gets no arguments file, so the
    // first one found belongs to root's one-shot run.
    ASSERT_TRUE(Eventually([&] { return !Runs(QStringLiteral(".in")).isEmpty(); }));
    const QStringList argv =
        Recorded(Runs(QStringLiteral(".in")).front().section(u'.', 0, 0) + QStringLiteral(".argv"))
            .split(u'\n');
    // The name handed to the runner is read from the row of the ID. The "Beta" passed along with
    // it is dropped.
    EXPECT_EQ(argv.value(argv.indexOf(QStringLiteral("-app")) + 1), QStringLiteral("Alpha"));
    // Behind the first -allow-fs-write stand the run folder, a second -allow-fs-write and then the
    // cache, so the cache is three places on.
    EXPECT_EQ(argv.value(argv.indexOf(QStringLiteral("-allow-fs-write")) + 3),
              RunnerCache(QStringLiteral("root")));
}

TEST_F(AppRunTest, FailuresAreClearAndStartNothingOrReportTheRunnersError) {
    const TRef<IServerSession> root = RootSession();
    const struct {
        const char* name;
        QString id, app, args;
        bool installed;
        QString message;
    } rows[] = {
        {"no runner",
         SAlphaID,
         {},
         QStringLiteral("{}"),
         false,
         QStringLiteral("Server does not have installed Quorvane Command!")},
        {"unknown name",
         {},
         QStringLiteral("nosuch"),
         QStringLiteral("{}"),
         true,
         QStringLiteral("Cannot run app nosuch because it does not exist.")},
        {"unknown id", QStringLiteral("CC000000000000000000000000000003"), QStringLiteral("Alpha"),
         QStringLiteral("{}"), true,
         QStringLiteral("Cannot run app CC000000000000000000000000000003 because it does not exist.")},
        {"runner error",
         SAlphaID,
         {},
         QStringLiteral("{\"error\":\"the app failed\"}"),
         true,
         QStringLiteral("the app failed")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty path is how the server sees that no runner is installed. It is set anew for
        // every row, so the first row does not spoil the later ones.
        Environment().fCommandPath =
            row.installed ? RunnerDir + QStringLiteral("quorvane.command") : QString();
        QString result = QStringLiteral("untouched");
        EXPECT_EQ(RaisedMessage(
                      [&] { root->AppRun(row.id, row.app, row.args, QString(), true, &result, nullptr); }),
                  row.message);
        // Records add up over the rows. The row that does start a runner therefore has to stay
        // last: placed earlier, its record would be counted against the rows that expect none.
        EXPECT_EQ(Runs(QStringLiteral(".argv")).size(), row.args.contains(QStringLiteral("error")) ? 1 : 0);
    }
}

TEST_F(AppRunTest, RunsOfOneSessionNeverOverlap) {
    const TRef<IServerSession> root = RootSession();
    QString first, second;
    // Both threads use the same session, and the sleep keeps each run going long enough for an
    // overlap to show. Which of them gets in first is left open.
    std::thread other(
        [&] { root->AppRun(SAlphaID, {}, QStringLiteral("{\"sleep\":300}"), {}, true, &first, nullptr); });
    root->AppRun(SBetaID, {}, QStringLiteral("{\"sleep\":300}"), {}, true, &second, nullptr);
    other.join();
    EXPECT_TRUE(first.startsWith(QStringLiteral("ran ") + SAlphaID));
    EXPECT_TRUE(second.startsWith(QStringLiteral("ran ") + SBetaID));
    const QStringList lines = Recorded(QStringLiteral("apps.log")).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    // Runs one after the other log start, end, start, end. Overlapping ones would log start, start
    // and fail at the second line.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(lines[i].startsWith(i % 2 == 0 ? QStringLiteral("start ") : QStringLiteral("end ")))
            << lines.join(u';').toStdString();
    // The first start and the first end must also belong to the same run, which the alternation
    // alone does not prove.
    EXPECT_EQ(lines[0].section(u' ', 1, 1), lines[1].section(u' ', 1, 1));
}

TEST_F(AppRunTest, AfterAResetOrAClassChangeTheNextWaitingRunStartsAFreshRunner) {
    const struct {
        const char* name;
        // The reset acts on the given session. The class change sets a time shared by all
        // sessions, so it needs no session.
        std::function<void(IServerSession*)> change;
    } rows[] = {
        {"reset", [](IServerSession* s) { s->ResetAppRunners(); }},
        {"class change", [](IServerSession*) { TServerSession::fClassesChangedAt.store(SessionNowUTC()); }},
    };
    // Counted up before use, so the rows run in sessions 11 and 12 and the second does not inherit
    // the first one's runner.
    int64_t id = 10;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TRef<IServerSession> root = RootSession(++id);
        QString result, meta, again;
        root->AppRun(SAlphaID, {}, QStringLiteral("{}"), {}, true, &result, &meta);
        root->AppRun(SAlphaID, {}, QStringLiteral("{}"), {}, true, &result, &again);
        // Without a change the runner is reused. This has to hold first, or the differing pid
        // below would prove nothing.
        EXPECT_EQ(PidOf(again), PidOf(meta));
        row.change(root.get());
        root->AppRun(SAlphaID, {}, QStringLiteral("{\"n\":3}"), {}, true, &result, &again);
        // A runner sees itself as process 1, so two of them differ only in the part behind "1-".
        EXPECT_NE(PidOf(again), PidOf(meta));
        EXPECT_EQ(result, QStringLiteral("ran ") + SAlphaID + QStringLiteral(" with {\"n\":3}"));
    }
}

TEST(RunnerTokens, ATokenIsARandomSecretOfOneUserUntilItExpires) {
    const TDateTime now = NowUTC();
    // TDateTime counts in days, so a minute is 1/1440.
    const TDateTime minute = 1.0 / (24 * 60);
    // Issued for "Root" and accepted for "root" below: the case of the user's name does not
    // matter.
    const QString token = RunnerTokens::Issue(QStringLiteral("Root"), now, 5);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{64}$")).match(token).hasMatch());
    EXPECT_NE(RunnerTokens::Issue(QStringLiteral("root"), now, 5), token);
    // The order of the rows matters. Presenting the token at 6 minutes, past its 5, also discards
    // it, so the last row is refused although its time, now, lies within the token's life. The
    // changed token differs in its last digit alone and keeps its length of 64.
    const struct {
        const char* name;
        QString user, token;
        TDateTime at;
        bool accepted;
    } rows[] = {
        {"its user", QStringLiteral("root"), token, now + 4 * minute, true},
        {"another user", QStringLiteral("alice"), token, now, false},
        {"a changed token", QStringLiteral("root"), token.left(63) + (token.endsWith(u'0') ? u'1' : u'0'),
         now, false},
        {"expired", QStringLiteral("root"), token, now + 6 * minute, false},
        {"after it expired", QStringLiteral("root"), token, now, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(RunnerTokens::Accepts(row.user, row.token, row.at), row.accepted);
    }
    // A valid token of the user is handed back; another user's or an expired one is replaced.
    const QString kept = RunnerTokens::Issue(QStringLiteral("root"), now, 5);
    // One minute into its five the token is still valid, so asking again with it gives the same
    // one back.
    EXPECT_EQ(RunnerTokens::Issue(QStringLiteral("root"), now + minute, 5, kept), kept);
    EXPECT_NE(RunnerTokens::Issue(QStringLiteral("alice"), now + minute, 5, kept), kept);
    // At 6 minutes the token has run out, so a new one is issued even though the user is right.
    EXPECT_NE(RunnerTokens::Issue(QStringLiteral("root"), now + 6 * minute, 5, kept), kept);
}

TEST_F(ServerInfoTest, TheFactsComeInTheirOrderWithoutTheProviderKey) {
    const TRef<IServerSession> root = RootSession();
    const TDateTime before = NowUTC();
    const TRef<INamedProperties> info = root->ServerInfo();
    const QStringList names{QStringLiteral("systemId"),      QStringLiteral("systemName"),
                            QStringLiteral("SystemVersion"), QStringLiteral("EncryptionKey"),
                            QStringLiteral("serverVersion"), QStringLiteral("serverHost"),
                            QStringLiteral("serverTime"),    QStringLiteral("serverHasCommand"),
                            QStringLiteral("aiDriver"),      QStringLiteral("aiApiKey"),
                            QStringLiteral("httpPort"),      QStringLiteral("httpsPort")};
    // An ASSERT, because the loop indexes the names by the position of the property.
    ASSERT_EQ(info->Count(), names.size());
    for (int32_t i = 0; i < info->Count(); ++i)
        EXPECT_EQ(info->Get(i)->GetName(), names[i]);
    const auto value = [&](const char* name) { return info->Get(QLatin1String(name))->GetValue(); };
    EXPECT_EQ(value("systemId").AsString(), Server->GetSystemId());
    EXPECT_FALSE(value("systemId").AsString().isEmpty());
    EXPECT_EQ(value("SystemVersion").AsString(), Server->GetSystemVersion());
    // The key travels as Base64 text and is compared as bytes after decoding.
    EXPECT_EQ(QByteArray::fromBase64(value("EncryptionKey").AsString().toLatin1()),
              Server->GetSystemEncryptionKey());
    EXPECT_FALSE(value("EncryptionKey").AsString().isEmpty());
    EXPECT_EQ(value("serverVersion").AsString(), QStringLiteral("1.3.18"));
    EXPECT_EQ(value("serverHost").AsString(), Environment().fComputer);
    // 1/(24 * 3600) of a day is one second, the slack allowed on either side for rounding of the
    // time.
    EXPECT_GE(value("serverTime").AsDateTime(), before - 1.0 / (24 * 3600));
    EXPECT_LE(value("serverTime").AsDateTime(), NowUTC() + 1.0 / (24 * 3600));
    EXPECT_TRUE(value("serverHasCommand").AsBoolean());
    EXPECT_EQ(value("aiDriver").AsString(), QStringLiteral("quorvane.fakeai"));
    // Configured, and still not handed out.
    EXPECT_EQ(value("aiApiKey").AsString(), QString());
    // The web front end's ports, for the desktop's links to its pages.
    EXPECT_EQ(value("httpPort").AsInteger(), 8124);
    EXPECT_EQ(value("httpsPort").AsInteger(), 8443);

    // Cleared only after root's facts were checked. The second call must see the change, so
    // whether there is a runner is looked up per call.
    Environment().fCommandPath.clear();
    const TRef<IServerSession> anonymous = NewSession(3);
    ASSERT_TRUE(Succeeded(Login(anonymous, QStringLiteral("anonymous"), QString())));
    const TRef<INamedProperties> theirs = anonymous->ServerInfo();
    // The property is still in the list for an anonymous user, so a client can ask for it by name,
    // but it holds no key.
    EXPECT_EQ(theirs->Get(QStringLiteral("EncryptionKey"))->GetValue().AsString(), QString());
    EXPECT_FALSE(theirs->Get(QStringLiteral("serverHasCommand"))->GetValue().AsBoolean());
}

namespace {

const QString SEntryAppID = QStringLiteral("00000000000000000000000000100000");
const QString SContainerAppID = QStringLiteral("00000000000000000000000000100001");
const QString SSchedulerAppID = QString::fromUtf16(Scheduler::SSchedulerAppID);

} // namespace

// The root session's runs (the scheduler's) start a one-shot runner of the shipped scheduler app
// as the user "server", whose runner token logs it in as an administrator. "server" has no
// password: no password logs it in, not even an empty one.
TEST_F(AppRunTest, TheRootSessionsRunsLogInAsServerWhomOnlyARunnerTokenLogsIn) {
    // The server's own session is used here, not a login of the test's, and the run does not wait,
    // so the pid again comes from the .in record.
    Server->GetSession()->AppRun(SSchedulerAppID, QString::fromUtf16(Scheduler::SSchedulerAppName), QString(),
                                 QString(), false, nullptr, nullptr);
    TServerSession::WaitForAppRunners();
    ASSERT_TRUE(Eventually([&] { return !Runs(QStringLiteral(".in")).isEmpty(); }));
    const QString pid = Runs(QStringLiteral(".in")).front().section(u'.', 0, 0);
    const QStringList argv = Recorded(pid + QStringLiteral(".argv")).split(u'\n');
    EXPECT_EQ(argv.value(argv.indexOf(QStringLiteral("-app")) + 1),
              QStringLiteral("System.Internals.SchedulerApp"));
    // The cache pattern names the user that the runner logs in as, which shows that the run was
    // made out to "server" and not to "root".
    EXPECT_TRUE(argv.contains(RunnerCache(QStringLiteral("server"))))
        << argv.join(u' ').toStdString();

    QString user, secret;
    ASSERT_TRUE(DecodeLoginToken(Recorded(pid + QStringLiteral(".token")), user, secret, 5));
    EXPECT_EQ(user, QStringLiteral("server"));
    const TRef<IServerSession> runner = NewSession(71);
    ASSERT_TRUE(Succeeded(runner->GranteeLogin(QStringLiteral("localhost"), QStringLiteral("server"), secret,
                                               QStringLiteral("pc-runner"), {}, {})));
    // The login must succeed before this line, as the rights are asked of the user the session got
    // from it.
    EXPECT_TRUE(runner->Grantee()->IsAdministrator());
    // Tries no password, the user's own name and a single space, with a new session for each.
    for (const QString& password : {QString(), QStringLiteral("server"), QStringLiteral(" ")}) {
        SCOPED_TRACE(password.toStdString());
        EXPECT_FALSE(Succeeded(Login(NewSession(72), QStringLiteral("server"), password)));
    }
}

// The shipped access lists: every user reads SYS$APP and the system apps and runs the entry app,
// and none of them may change or run the others.
TEST_F(AppRunTest, EveryUserReadsTheSystemAppsAndRunsTheEntryAppAlone) {
    AddUser(SAliceID, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    const TRef<IServerSession> alice = UserSession(5, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    const TRef<IDataClass> apps = Server->GetDataClasses()->GetByID(QString::fromUtf16(SAppClassID));
    ASSERT_TRUE(apps);
    const struct {
        const char* name;
        QString id;
        bool runs;
    } rows[] = {
        {"entry app", SEntryAppID, true},
        {"container", SContainerAppID, false},
        {"scheduler app", SSchedulerAppID, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(alice->CheckAccessRightSilent(nullptr, apps.get(), row.id));
        // The silent checks answer with a bool instead of raising, so the three apps can be
        // compared with the table's flag.
        EXPECT_EQ(alice->CheckRightSilent(nullptr, apps.get(), row.id, QStringLiteral("x"), false), row.runs);
        // These rights are refused on the entry app too: being allowed to run it does not allow
        // changing it.
        for (const char* right : {"w", "d", "m"})
            EXPECT_FALSE(alice->CheckRightSilent(nullptr, apps.get(), row.id, QLatin1String(right), false))
                << right;
        QString result;
        // The access lists are also tried by really running the apps, so the check and the run
        // cannot disagree unnoticed.
        if (row.runs) {
            alice->AppRun(row.id, QString(), QStringLiteral("{}"), QString(), true, &result, nullptr);
            EXPECT_EQ(result, QStringLiteral("ran ") + row.id + QStringLiteral(" with {}"));
        } else {
            EXPECT_THROW(
                alice->AppRun(row.id, QString(), QStringLiteral("{}"), QString(), true, &result, nullptr),
                EAccessDenied);
        }
    }
    EXPECT_TRUE(alice->CheckAccessRightSilent(nullptr, apps.get(), QString::fromUtf16(SClassObjectID)));
    // The class's own object can be read, but the right "c" on it is refused.
    EXPECT_FALSE(alice->CheckRightSilent(nullptr, apps.get(), QString::fromUtf16(SClassObjectID),
                                         QStringLiteral("c"), false));
}

// The app that the entry app is asked to run is checked before any runner starts, as if it were
// run itself, whatever form the arguments take: the refusal is the one of the app's own run.
TEST_F(AppRunTest, TheEntryAppIsRefusedAnAppTheUserMayNotRun) {
    AddUser(SAliceID, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    StoreAcl(SBetaID, QStringLiteral("alice:x"));
    const TRef<IServerSession> alice = UserSession(5, QStringLiteral("alice"), QStringLiteral("alice-pw"));
    // Returns the answer or the message of the exception as one string, so refused and completed
    // runs fit the same table. A run that does not wait leaves the result empty, so its refusal
    // can only come from an exception, that is, before a runner is started.
    const auto run = [&](const QString& AApp, const QString& AArgs, bool AWait) {
        QString result;
        try {
            alice->AppRun(AApp, QString(), AArgs, QString(), AWait, &result, nullptr);
            TServerSession::WaitForAppRunners();
        } catch (const Exception& e) {
            return e.Message();
        }
        return result;
    };
    // Running Alpha directly gives the reference text that the refusals through the entry app must
    // equal.
    const QString refused = run(SAlphaID, QStringLiteral("{}"), true);
    ASSERT_EQ(refused, QStringLiteral("You do not have 'Execute' right granted on Apps"));
    // The app may be named in an object or in a list of name and value pairs. When the list names
    // two, the allowed Beta in front must not hide the refused Alpha behind it. Other keys are not
    // checked: "in" may hold "Alpha" and the run goes through.
    const struct {
        const char* args;
        bool wait;
        QString answer;
    } rows[] = {
        {R"({"app":"Alpha"})", true, refused},
        {R"({"app":"Alpha"})", false, refused},
        {R"([{"name":"app","value":"Alpha"}])", true, refused},
        {R"([{"name":"app","value":"Beta"},{"name":"app","value":"Alpha"}])", true, refused},
        {R"({"app":"Gamma"})", true, QStringLiteral("Cannot run app Gamma because it does not exist.")},
        {R"({"app":"Beta"})", true, QStringLiteral(R"(ran %1 with {"app":"Beta"})").arg(SEntryAppID)},
        {R"({"in":"Alpha"})", true, QStringLiteral(R"(ran %1 with {"in":"Alpha"})").arg(SEntryAppID)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args);
        EXPECT_EQ(run(SEntryAppID, QString::fromUtf8(row.args), row.wait), row.answer);
    }
    // Only the runs that were let through started a runner.
    EXPECT_EQ(Runs(QStringLiteral(".argv")).size(), 1);
}
