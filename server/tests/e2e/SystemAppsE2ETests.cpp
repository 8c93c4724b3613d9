// The system apps on a system that the program's -initdatabase set up and nothing else: the apps
// with their files, the user "server" whom no password logs in, what every user may do with the
// apps, and the scheduler's start of its app for a due row, as "server". The runner of the program
// folder is the channel tests' runner, which records each start in the folder's "runs".
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.Crypto.h"

#include <QDirIterator>

using namespace e2e;

namespace {

const QString SEntryAppID = QStringLiteral("00000000000000000000000000100000");
const QString SSchedulerAppID = QStringLiteral("00000000000000000000000000100054");
const QString SWalterID = QStringLiteral("6E000000000000000000000000000077");
const QString SWalter = QStringLiteral("walter");
const QString SWalterPassword = QStringLiteral("E2e-walter-Pw-7331");

QString Fields(std::initializer_list<std::pair<const char*, TVariant>> AValues) {
    TParameters fields;
    for (const auto& [name, value] : AValues)
        fields.Add(QLatin1String(name), value);
    return fields.ToString();
}

class SystemAppsE2ETest : public TServerTest {
protected:
    QString Runs() const { return ProgramFolder() + QStringLiteral("runs/"); }

    void SetUp() override {
        const QString runner = ProgramFolder() + QStringLiteral("quorvane.command");
        if (!QFileInfo::exists(runner)) QFile::link(QStringLiteral(QUORVANE_TEST_RUNNER), runner);
        QDir().mkpath(Runs());
        TServerTest::SetUp();
    }

    // The argument vectors the runner recorded whose "-app" names the app.
    QStringList StartsOf(const QString& AApp) const {
        QStringList pids;
        for (QDirIterator it(Runs(), {QStringLiteral("*.argv")}, QDir::Files); it.hasNext();) {
            const QString file = it.next();
            const QStringList argv = QString::fromUtf8(ReadFile(file)).split(u'\n');
            if (argv.value(argv.indexOf(QStringLiteral("-app")) + 1) == AApp)
                pids << QFileInfo(file).completeBaseName();
        }
        return pids;
    }
};

} // namespace

TEST_F(SystemAppsE2ETest, AFreshSystemShipsTheAppsWithTheirFilesWhichEveryUserReadsAndOnlyTheEntryAppRuns) {
    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    THttpClient http(Server->HttpPort, "root:" + Server->RootPassword.toUtf8());

    // Each app's files over HTTP are the bytes of the set-up folder's copy.
    const struct {
        const char* id;
        const char* name;
        QStringList files;
    } apps[] = {
        {"00000000000000000000000000100000", "System.Internals.EntryApp", {"index.mjs"}},
        {"00000000000000000000000000100001", "System.Internals.Container", {"index.mjs"}},
        {"00000000000000000000000000100002", "System.Internals.DataEditorApp", {"index.mjs"}},
        {"00000000000000000000000000100054", "System.Internals.SchedulerApp", {"index.mjs", "schedule.mjs"}},
    };
    for (const auto& app : apps) {
        SCOPED_TRACE(app.name);
        ASSERT_TRUE(Succeeded(
            *root->Call(QStringLiteral("/document/files"),
                        {{"CLS", QStringLiteral("SYS$APP")}, {"VER", QString::fromLatin1(app.id)}})));
        QStringList names = Column(*root, "NAME");
        const QStringList archiveIDs = Column(*root, "ARCHID");
        names.sort();
        EXPECT_EQ(names, app.files);
        for (const QString& archiveID : archiveIDs) {
            const THttpAnswer file = http.Post(
                "/document/file", Form({{"CLS", QStringLiteral("SYS$APP")}, {"ARCHID", archiveID}}));
            EXPECT_EQ(file.Status, 200) << file.Body.toStdString();
            QByteArray shipped;
            for (const QString& name : app.files)
                if (file.Body == ReadFile(ProgramFolder() + QStringLiteral("dbinit/apps/") +
                                          QLatin1String(app.name) + u'/' + name))
                    shipped = file.Body;
            EXPECT_FALSE(shipped.isEmpty()) << archiveID.toStdString();
        }
    }

    // A new user, in no group but "all", reads them, runs the entry app and nothing else of them,
    // and cannot change them.
    ASSERT_NO_FATAL_FAILURE(
        AddUser(*root, SWalterID, SWalter, QStringLiteral("walter@example.org"), SWalterPassword));
    const auto walter = LoggedIn(*Server, SWalter, SWalterPassword);
    ASSERT_TRUE(
        Succeeded(*walter->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("SYS$APP")}})));
    const QStringList names = Column(*walter, "NAME");
    for (const auto& app : apps)
        EXPECT_TRUE(names.contains(QLatin1String(app.name))) << app.name;
    const TRef<TParameters> ran = walter->Call(
        QStringLiteral("/app"),
        {{"ID", SEntryAppID}, {"NAME", QString()}, {"args", QStringLiteral("{}")}, {"result", true}});
    ASSERT_TRUE(Succeeded(*ran)) << ErrorOf(*ran).toStdString();
    EXPECT_EQ(V2Str(ran->Value(QStringLiteral("result"))),
              QStringLiteral("ran ") + SEntryAppID + QStringLiteral(" with {}"));
    const TRef<TParameters> scheduler = walter->Call(
        QStringLiteral("/app"),
        {{"ID", SSchedulerAppID}, {"NAME", QString()}, {"args", QStringLiteral("{}")}, {"result", true}});
    EXPECT_FALSE(Succeeded(*scheduler));
    const TRef<TParameters> changed = walter->Call(QStringLiteral("/document/edit"),
                                                   {{"CLS", QStringLiteral("SYS$APP")},
                                                    {"ID", SEntryAppID},
                                                    {"fields", Fields({{"LABEL", QStringLiteral("mine")}})}});
    EXPECT_FALSE(Succeeded(*changed));
    ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/record/read"), {{"CLS", QStringLiteral("SYS$APP")}})));
    EXPECT_FALSE(Column(*root, "LABEL").contains(QStringLiteral("mine")));
}

TEST_F(SystemAppsE2ETest, NoPasswordLogsInTheUserServerWhoRunsTheSchedulersAppForADueRow) {
    for (const QString& password : {QString(), QStringLiteral("server"), Server->RootPassword}) {
        SCOPED_TRACE(password.toStdString());
        auto client = Server->Client(QStringLiteral("e2e-server"));
        EXPECT_FALSE(LoginSucceeded(*client->Login(QStringLiteral("server"), password)));
        const THttpAnswer http = THttpClient(Server->HttpPort, "server:" + password.toUtf8())
                                     .Post("/record/read", Form({{"CLS", QStringLiteral("SYS$APP")}}));
        EXPECT_EQ(http.Status, 401);
    }

    const auto root = LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword);
    const QStringList before = StartsOf(QStringLiteral("System.Internals.SchedulerApp"));
    // A row due an hour ago (the table's rows are written by the scheduler's app; here by SQL).
    for (const QString& sql :
         {QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('5C000000000000000000000000000077', "
                         "'00000000000000000000000000000018', 0)"),
          QStringLiteral("insert into SYS$SCHEDULER (ID, NAME, ENABLED, NEXTRUNAT) values "
                         "('5C000000000000000000000000000077', 'nightly', 'T', dateadd(-1 hour to "
                         "current_timestamp))")}) {
        const TRef<TParameters> row = root->Call(QStringLiteral("/record/query/runsql"), {{"sql", sql}});
        ASSERT_TRUE(Succeeded(*row)) << ErrorOf(*row).toStdString();
    }
    ASSERT_TRUE(Succeeded(*root->Call(QStringLiteral("/scheduler/check"))));
    // Within 35 s the scheduler starts its app on a runner that logs in as "server".
    QStringList after;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(35);
    while ((after = StartsOf(QStringLiteral("System.Internals.SchedulerApp"))).size() <= before.size() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_GT(after.size(), before.size()) << Server->OutputTail().c_str();
    QString started;
    for (const QString& pid : after)
        if (!before.contains(pid)) started = pid;
    QString user, secret;
    ASSERT_TRUE(DecodeLoginToken(QString::fromUtf8(ReadFile(Runs() + started + QStringLiteral(".token"))),
                                 user, secret, 5));
    EXPECT_EQ(user, QStringLiteral("server"));
    // The token's secret is no password: it appears in no log of the server.
    QByteArray logs = Server->Output().toUtf8();
    for (QDirIterator it(Server->DataFolder(), {QStringLiteral("*.log")}, QDir::Files); it.hasNext();)
        logs += ReadFile(it.next());
    EXPECT_FALSE(logs.contains(secret.toUtf8()));
}
