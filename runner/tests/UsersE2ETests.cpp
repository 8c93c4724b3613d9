// Apps run by a user who is no administrator, on a server whose database only
// "quorvane.server -initdatabase" made: the user is added over HTTP with a password and given
// nothing but the execute right on one app's record. From the command line and through the
// server's "/app" the user runs that app and no other; the user's own grantee, the built-in groups
// and the requests reserved for administrators answer from the script.
#include "runner/tests/AppsE2ESupport.h"

#include "Common/Common.RecordLockInfo.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <thread>
#include <tuple>

using namespace e2e;

namespace {

const QString SAppClass = QStringLiteral("SYS$APP");
const QString SAppClassID = QStringLiteral("00000000000000000000000000000012");
const QString SClerkID = QStringLiteral("A0000000000000000000000000000A91");
const QString SClerkPassword = QStringLiteral("Users-clerk-Pw-6203");

// The apps of the test's package: each one's name, record id and the body of its run().
struct TAppSource {
    QString Name;
    QString ID;
    QString Run;
};

const TAppSource SWhoami{
    QStringLiteral("Users.Whoami"), QStringLiteral("e5e70000000000000000000000000001"),
    QStringLiteral(
        "    const everyone = __grantee.everyone;\n"
        "    return JSON.stringify({ name: env.user.name, label: env.user.label,\n"
        "      inAll: env.user.isMemberOf('all'), inAdmin: env.user.isMemberOf('admin'),\n"
        "      inAllByGroup: env.user.isMemberOf(everyone), same: everyone === __grantee.everyone,\n"
        "      everyone: { name: everyone.name, label: everyone.label, id: everyone.id } });\n")};
const TAppSource SOther{QStringLiteral("Users.Other"), QStringLiteral("e5e70000000000000000000000000002"),
                        QStringLiteral("    return 'other';\n")};
// What a user who is no administrator may not do: each attempt's text, or "done" when it passed.
const TAppSource SReserved{
    QStringLiteral("Users.Reserved"), QStringLiteral("e5e70000000000000000000000000003"),
    QStringLiteral(
        "    const attempt = (f) => { try { f(); return 'done'; } catch (e) { return e.message; } };\n"
        "    return JSON.stringify({\n"
        "      reset: attempt(() => env.user.resetPassword('Users-new-Pw-1')),\n"
        "      everyoneReset: attempt(() => __grantee.everyone.resetPassword('Users-new-Pw-1')),\n"
        "      unlock: attempt(() => env.unlockRecord(this.args.locked)) });\n")};

// A package of apps without classes: its "package.json" is the example's.
void WritePackage(const QString& AFolder, std::initializer_list<TAppSource> AApps) {
    QDir().mkpath(AFolder + QStringLiteral("/apps"));
    ASSERT_TRUE(
        QFile::copy(SExample + QStringLiteral("/package.json"), AFolder + QStringLiteral("/package.json")));
    QStringList names;
    for (const TAppSource& app : AApps) {
        names << app.Name;
        const QJsonObject record{{QStringLiteral("ID"), app.ID},
                                 {QStringLiteral("NAME"), app.Name},
                                 {QStringLiteral("LABEL"), app.Name.section(u'.', 1)},
                                 {QStringLiteral("DESCRIPTION"), QString()},
                                 {QStringLiteral("TYP"), QStringLiteral("A")},
                                 {QStringLiteral("FLAGS"), 0}};
        WriteFile(AFolder + QStringLiteral("/apps/%1.json").arg(app.Name), QJsonDocument(record).toJson());
        const QString folder = AFolder + QStringLiteral("/apps/") + app.Name;
        QDir().mkpath(folder);
        WriteFile(folder + QStringLiteral("/index.mjs"),
                  (QStringLiteral("export class %1 extends App {\n  async run() {\n")
                       .arg(app.Name.section(u'.', 1)) +
                   app.Run + QStringLiteral("  }\n}\n"))
                      .toUtf8());
    }
    WriteFile(AFolder + QStringLiteral("/apps.json"), u'[' + names.join(u',').toUtf8() + u']');
}

class UsersE2ETest : public TAppsServerTest {
protected:
    void SetUp() override {
        TAppsServerTest::SetUp();
        if (HasFatalFailure()) return;
        const QString package = Path(QStringLiteral("package"));
        WritePackage(package, {SWhoami, SOther, SReserved});
        if (HasFatalFailure()) return;
        const TToolResult installed = Install(package);
        ASSERT_EQ(installed.ExitCode, 0) << installed.Output.toStdString();
        AddClerk();
    }
    QString Out() const { return Path(QStringLiteral("run/result.json")); }
    QString ErrorFile() const { return Path(QStringLiteral("run/result.error")); }
    TToolResult Install(const QString& AFolder) {
        return InstallPackage(
            {QStringLiteral("-host"), Host(), QStringLiteral("-user"), QStringLiteral("root"), AFolder},
            Server->RootPassword, Path(QStringLiteral("client")));
    }

    // The user made as a new system's administrator makes one: "/grantee/add" with a password and
    // no grant of any kind.
    void AddClerk() {
        const THttpAnswer added = AddUserOverHttp(*fRoot, SClerkID, QStringLiteral("clerk"),
                                                  QStringLiteral("Clerk"), SClerkPassword);
        ASSERT_EQ(added.Status, 200) << added.Body.toStdString();
    }
    // The execute right on one app's record, and nothing else.
    void GrantRun(const TAppSource& AApp) {
        const THttpAnswer granted = fRoot->Post("/right/grant", Form({{"CLASS", SAppClass},
                                                                      {"ID", AApp.ID},
                                                                      {"GRANTEE", SClerkID},
                                                                      {"ACL", QStringLiteral("clerk:x")}}));
        ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    }

    // The runner from the command line as the user, the password on standard input: the exit
    // code and the text of the result, or of ".error" when there is one.
    struct TRun {
        int ExitCode = -1;
        QString Result;
        QString Error;
        QByteArray Output;
    };
    TRun RunApp(const QString& AApp, const QString& AUser, const QString& APassword,
                const QJsonObject& AArgs = {}) {
        QDir().mkpath(Path(QStringLiteral("run")));
        QFile::remove(Out());
        QFile::remove(ErrorFile());
        QStringList arguments{
            QStringLiteral("-host"), Host(), QStringLiteral("-user"), AUser, QStringLiteral("-passwordstdin"),
            QStringLiteral("-app"),  AApp,   QStringLiteral("-out"),  Out()};
        if (!AArgs.isEmpty()) {
            WriteFile(Path(QStringLiteral("run/in.json")), QJsonDocument(AArgs).toJson());
            arguments << QStringLiteral("-in") << Path(QStringLiteral("run/in.json"));
        }
        const TToolResult run =
            RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments,
                    ClientToolOptions(Path(QStringLiteral("client")), APassword.toUtf8() + '\n'));
        const auto text = [](const QByteArray& ABytes) {
            return QString::fromUtf8(ABytes.startsWith(SBom) ? ABytes.mid(SBom.size()) : ABytes);
        };
        return {run.ExitCode, text(ReadFile(Out())), text(ReadFile(ErrorFile())), run.Output};
    }
    TRun RunAsClerk(const QString& AApp, const QJsonObject& AArgs = {}) {
        return RunApp(AApp, QStringLiteral("clerk"), SClerkPassword, AArgs);
    }
    // The app's waiting run over HTTP as the user.
    THttpAnswer RunOverHttp(const QString& AApp, const QByteArray& ACredentials) {
        const QByteArray path = "/app/" + QString(AApp).replace(u'.', u'/').toUtf8();
        return Http(ACredentials)->Send("POST", path, "{}", "application/json");
    }
    QByteArray ClerkCredentials() const { return "clerk:" + SClerkPassword.toUtf8(); }

    // The names of the grantees as the administrator reads them.
    QStringList Grantees() {
        const THttpAnswer answer =
            fRoot->Post("/record/read", Form({{"CLS", QStringLiteral("SYS$GRANTEE")}}));
        EXPECT_EQ(answer.Status, 200) << answer.Body.toStdString();
        QStringList names;
        for (const auto& value : Records(answer))
            names << value.toObject().value(QStringLiteral("NAME")).toString();
        names.sort();
        return names;
    }
};

// The server's refusal of a run, which every way of starting an app gives.
const QString SRunRefused = QStringLiteral("You do not have 'Execute' right granted on Apps");

TEST_F(UsersE2ETest, APlainUserRunsTheAppItMayRunAndNoOther) {
    // Nothing granted yet: the run ends at the app's own right, not at the session's start.
    TRun run = RunAsClerk(SWhoami.Name);
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_EQ(run.Error, SRunRefused);
    EXPECT_TRUE(run.Result.isEmpty());

    GrantRun(SWhoami);
    run = RunAsClerk(SWhoami.Name);
    ASSERT_EQ(run.ExitCode, 0) << run.Error.toStdString() << run.Output.toStdString();
    const QJsonObject whoami = QJsonDocument::fromJson(run.Result.toUtf8()).object();
    EXPECT_EQ(whoami.value(QStringLiteral("name")).toString(), QStringLiteral("clerk"))
        << run.Result.toStdString();
    EXPECT_EQ(whoami.value(QStringLiteral("label")).toString(), QStringLiteral("Clerk"));
    EXPECT_TRUE(whoami.value(QStringLiteral("inAll")).toBool()) << "every user is in the group of all users";
    EXPECT_TRUE(whoami.value(QStringLiteral("inAllByGroup")).toBool());
    EXPECT_FALSE(whoami.value(QStringLiteral("inAdmin")).toBool());
    EXPECT_TRUE(whoami.value(QStringLiteral("same")).toBool()) << "the built-in group is one object";
    const QJsonObject everyone = whoami.value(QStringLiteral("everyone")).toObject();
    EXPECT_EQ(everyone.value(QStringLiteral("name")).toString(), QStringLiteral("all"));
    EXPECT_EQ(everyone.value(QStringLiteral("label")).toString(), QStringLiteral("Everyone"));
    EXPECT_EQ(everyone.value(QStringLiteral("id")).toString(),
              QStringLiteral("0000000000000000000000000000000E"));

    // The right on one app's record is the right to run that app alone.
    run = RunAsClerk(SOther.Name);
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_EQ(run.Error, SRunRefused);
    EXPECT_TRUE(run.Result.isEmpty());

    // The server's runs of the same user: the server checks the app, its runner runs it.
    THttpAnswer answer = RunOverHttp(SWhoami.Name, ClerkCredentials());
    ASSERT_EQ(answer.Status, 200) << answer.Body.toStdString();
    EXPECT_EQ(answer.Json().value(QStringLiteral("name")).toString(), QStringLiteral("clerk"))
        << answer.Body.toStdString();
    answer = RunOverHttp(SOther.Name, ClerkCredentials());
    EXPECT_EQ(answer.Status, 500) << answer.Body.toStdString();
    EXPECT_TRUE(answer.Body.contains("You do not have 'Execute' right granted on Apps"))
        << answer.Body.toStdString();

    // The administrator runs every app, and is the user of its own runs.
    run = RunApp(SOther.Name, QStringLiteral("root"), Server->RootPassword);
    EXPECT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    EXPECT_EQ(run.Result, QStringLiteral("other"));
    run = RunApp(SWhoami.Name, QStringLiteral("root"), Server->RootPassword);
    ASSERT_EQ(run.ExitCode, 0) << run.Error.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(run.Result.toUtf8()).object().value(QStringLiteral("name")).toString(),
              QStringLiteral("root"));
}

// A user granted the execute right on the class of apps, on the app and on the entry app runs the
// app both by its name and through the entry app, and a grant made after the user's first refused
// run takes effect at the next run.
TEST_F(UsersE2ETest, AUserGrantedOnTheClassTheAppAndTheEntryAppRunsIt) {
    const QString entryApp = QStringLiteral("System.Internals.EntryApp");
    TRun refused = RunAsClerk(SWhoami.Name);
    EXPECT_EQ(refused.ExitCode, 1) << refused.Output.toStdString();
    EXPECT_EQ(refused.Error, SRunRefused);
    for (const auto& [object, acl] :
         {std::pair(SClassObjectID, QStringLiteral("clerk:x")),
          std::pair(SWhoami.ID, QStringLiteral("clerk:x")),
          std::pair(QStringLiteral("00000000000000000000000000100000"), QStringLiteral("clerk:x"))}) {
        const THttpAnswer granted = fRoot->Post(
            "/right/grant", Form({{"CLASS", SAppClass}, {"ID", object}, {"GRANTEE", SClerkID}, {"ACL", acl}}));
        ASSERT_EQ(granted.Status, 200) << granted.Body.toStdString();
    }
    for (const auto& [way, app, args] :
         {std::tuple("-app", SWhoami.Name, QJsonObject()),
          std::tuple("-app of the entry app", entryApp, QJsonObject{{QStringLiteral("app"), SWhoami.Name}})}) {
        SCOPED_TRACE(way);
        const TRun run = RunAsClerk(app, args);
        ASSERT_EQ(run.ExitCode, 0) << run.Error.toStdString() << run.Output.toStdString();
        EXPECT_TRUE(run.Result.contains(QStringLiteral("\"name\":\"clerk\""))) << run.Result.toStdString();
    }
    // An app without a list of its own runs on the class's grant.
    const TRun other = RunAsClerk(SOther.Name);
    EXPECT_EQ(other.ExitCode, 0) << other.Error.toStdString();
}

// Every way of starting an app by its name checks the right to run that app, with the text of the
// server's refusal of the app itself: the app over HTTP, the entry app over HTTP naming it (its
// arguments an object or an array of names and values), "-app" of the command line, the entry app
// there naming it, and the scheduler's app running a due job of it. First the user may run none of
// the apps, then the one app whose record grants it.
TEST_F(UsersE2ETest, EveryWayOfStartingAnAppByNameChecksTheRightToRunIt) {
    const std::unique_ptr<THttpClient> clerk = Http(ClerkCredentials());
    const auto overHttp = [&](const QString& AApp, const QByteArray& ABody) {
        const THttpAnswer answer =
            clerk->Send("POST", "/app/" + QString(AApp).replace(u'.', u'/').toUtf8(), ABody, "application/json");
        return std::pair(answer.Status == 200, QString::fromUtf8(answer.Body));
    };
    const auto onCommandLine = [&](const QString& AApp, const QJsonObject& AArgs) {
        const TRun run = RunAsClerk(AApp, AArgs);
        return std::pair(run.ExitCode == 0, run.ExitCode == 0 ? run.Result : run.Error);
    };
    // The scheduler's app may read and write the jobs and runs for the user; its one-shot job of
    // the app is due. The server's own check of the jobs was just made, so the next one is a
    // minute away and the job is the user's run's alone.
    int jobs = 0;
    const auto scheduled = [&](const QString& AApp) {
        const QString id = QStringLiteral("5C00000000000000000000000000%1").arg(++jobs, 4, 10, QChar(u'0'));
        for (const auto& [cls, object, acl] :
             {std::tuple("SYS$APP", "00000000000000000000000000100054", "clerk:x"),
              std::tuple("SYS$SCHEDULER", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "clerk:Full")})
        {
            const QByteArray grant = Form({{"CLASS", QString::fromLatin1(cls)},
                                           {"ID", QString::fromLatin1(object)},
                                           {"GRANTEE", SClerkID},
                                           {"ACL", QString::fromLatin1(acl)}});
            EXPECT_EQ(fRoot->Post("/right/grant", grant).Status, 200);
        }
        EXPECT_EQ(fRoot->Post("/scheduler/check").Status, 200);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        for (const QString& sql :
             {QStringLiteral("insert into SYS$DATA (ID, CLS, STATUS) values ('%1', "
                             "'00000000000000000000000000000018', 0)"),
              QStringLiteral("insert into SYS$SCHEDULER (ID, NAME, ENABLED, NEXTRUNAT) values ('%1', '%2', "
                             "'T', dateadd(-1 hour to current_timestamp))")}) {
            const THttpAnswer row =
                fRoot->Post("/record/query/runsql", Form({{"sql", sql.arg(id, AApp)}}));
            EXPECT_EQ(row.Status, 200) << row.Body.toStdString();
        }
        return overHttp(QStringLiteral("System.Internals.SchedulerApp"), "{}");
    };
    // Each way with whether the app's result comes back (the scheduler's app keeps its jobs' own).
    const struct {
        const char* way;
        std::function<std::pair<bool, QString>(const QString&)> start;
        bool answers;
    } ways[] = {
        {"the app over HTTP", [&](const QString& AApp) { return overHttp(AApp, "{}"); }, true},
        {"the entry app over HTTP",
         [&](const QString& AApp) {
             return overHttp(QStringLiteral("System.Internals.EntryApp"), "{\"app\":\"" + AApp.toUtf8() + "\"}");
         },
         true},
        {"the entry app over HTTP, an array of arguments",
         [&](const QString& AApp) {
             return overHttp(QStringLiteral("System.Internals.EntryApp"),
                             "[{\"name\":\"app\",\"value\":\"" + AApp.toUtf8() + "\"}]");
         },
         true},
        {"-app", [&](const QString& AApp) { return onCommandLine(AApp, {}); }, true},
        {"-app of the entry app",
         [&](const QString& AApp) {
             return onCommandLine(QStringLiteral("System.Internals.EntryApp"), {{QStringLiteral("app"), AApp}});
         },
         true},
        {"the scheduler's app", scheduled, false},
    };
    const struct {
        const char* stage;
        QStringList granted;
    } stages[] = {{"no grant", {}}, {"the right on one app's record", {SWhoami.Name}}};
    for (const auto& stage : stages) {
        if (!stage.granted.isEmpty()) GrantRun(SWhoami);
        for (const auto& way : ways)
            for (const TAppSource& app : {SWhoami, SOther}) {
                SCOPED_TRACE(std::string(stage.stage) + ", " + way.way + ", " + app.Name.toStdString());
                const auto [ran, text] = way.start(app.Name);
                if (stage.granted.contains(app.Name)) {
                    EXPECT_TRUE(ran) << text.toStdString();
                    EXPECT_FALSE(text.contains(SRunRefused)) << text.toStdString();
                    if (way.answers) {
                        EXPECT_TRUE(text.contains(QStringLiteral("\"name\":\"clerk\""))) << text.toStdString();
                    }
                } else {
                    EXPECT_FALSE(ran) << text.toStdString();
                    EXPECT_TRUE(text.contains(SRunRefused)) << text.toStdString();
                }
            }
    }
}

// A plain user's session reads the class list and every built-in class's definition, but the
// records of the built-in classes that hold other users' data stay the administrator's.
TEST_F(UsersE2ETest, APlainUserReadsNoOtherUsersRecordsOfTheBuiltInClasses) {
    const std::unique_ptr<THttpClient> clerk = Http(ClerkCredentials());
    const struct {
        const char* cls;
        const char* label;
    } refused[] = {{"SYS$DATA", "Data"},
                   {"SYS$NOTF", "Notifications"},
                   {"SYS$NOTE", "Remarks"},
                   {"SYS$VERSION", "Versions"},
                   {"SYS$SEARCH", "Saved searches"},
                   {"SYS$CERT", "Certificates"},
                   {"SYS$SCHEDULER", "Scheduled jobs"}};
    for (const auto& row : refused) {
        const THttpAnswer answer = clerk->Post("/record/read", Form({{"CLS", QString::fromLatin1(row.cls)}}));
        EXPECT_EQ(answer.Status, 500) << row.cls << ": " << answer.Body.toStdString();
        EXPECT_TRUE(
            answer.Body.contains(QByteArray("You do not have 'Access' right granted on ") + row.label))
            << row.cls << ": " << answer.Body.toStdString();
    }
    for (const char* cls : {"SYS$CLASS", "SYS$LOCAL", "SYS$GRANTEE"}) {
        const THttpAnswer answer = clerk->Post("/record/read", Form({{"CLS", QString::fromLatin1(cls)}}));
        EXPECT_EQ(answer.Status, 200) << cls << ": " << answer.Body.toStdString();
        EXPECT_FALSE(answer.Body.contains("\"PWD\"")) << cls;
    }
}

// What is reserved for administrators comes back to the script as its text; neither the reset
// nor the unlock reaches the server: the user's password stays, the administrator's lock holds,
// and the built-in group the script used was never stored.
TEST_F(UsersE2ETest, RequestsReservedForAdministratorsAreRefusedInTheScript) {
    GrantRun(SReserved);
    const QStringList grantees = Grantees();
    const auto root = Server->Client(QStringLiteral("e2e-root"));
    ASSERT_TRUE(LoginSucceeded(*root->Login(QStringLiteral("root"), Server->RootPassword)));
    const auto locks = [] {
        TRef<TRecordLockInfos> list = MakeRef<TRecordLockInfos>();
        IRecordLockInfo* entry = list->Add();
        entry->SetCls(SAppClassID);
        entry->SetID(SOther.ID);
        return list->ToString();
    };
    const TRef<TParameters> held = root->Call(QStringLiteral("/record/lock"), {{"locks", locks()}});
    ASSERT_EQ(V2Str(held->Value(QStringLiteral("locked"))), QStringLiteral("True"))
        << ErrorOf(*held).toStdString();

    const TRun run = RunAsClerk(SReserved.Name, {{QStringLiteral("locked"), SOther.ID}});
    ASSERT_EQ(run.ExitCode, 0) << run.Error.toStdString() << run.Output.toStdString();
    const QJsonObject texts = QJsonDocument::fromJson(run.Result.toUtf8()).object();
    EXPECT_EQ(texts.value(QStringLiteral("reset")).toString(),
              QStringLiteral("User password reset is reserved for administrators only!"))
        << run.Result.toStdString();
    EXPECT_EQ(texts.value(QStringLiteral("everyoneReset")).toString(),
              QStringLiteral("User password reset is reserved for administrators only!"));
    EXPECT_EQ(texts.value(QStringLiteral("unlock")).toString(),
              QStringLiteral("Forced unlocking of records is reserved for administrators only!"));

    EXPECT_EQ(Http(ClerkCredentials())->Post("/login").Status, 200) << "the password was not reset";
    EXPECT_EQ(Http("clerk:Users-new-Pw-1")->Post("/login").Status, 401);
    const auto other = Server->Client(QStringLiteral("e2e-root-2"));
    ASSERT_TRUE(LoginSucceeded(*other->Login(QStringLiteral("root"), Server->RootPassword)));
    const TRef<TParameters> again = other->Call(QStringLiteral("/record/lock"), {{"locks", locks()}});
    EXPECT_EQ(V2Str(again->Value(QStringLiteral("locked"))), QStringLiteral("False"))
        << "the lock still holds";
    EXPECT_EQ(Grantees(), grantees) << "no grantee was added";
}

} // namespace
