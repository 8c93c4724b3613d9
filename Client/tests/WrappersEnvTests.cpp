// The script class Environment on the real engine: the session's and the server's values, what is
// never handed to scripts, temporary names, folders, the theme read once, the languages, and the
// administrator's lists of open sessions and record locks with their actions.
#include "Common/tests/TestFiles.h"
#include "Client/tests/WrappersPart2TestSupport.h"

#include "Client/model/Client.Grantees.h"
#include "Client/wrappers/v8.wrappers.part2.Env.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Settings.h"
#include "Common/Common.SysUtils.h"

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

using namespace WrappersTests;

namespace {

// Puts values into the session and server doubles, evaluates script expressions on Environment,
// and compares the text that comes back or the calls the server double recorded. LogIn, AddSession
// and AddLock fill the state the administrator tests read, and they have to run before the script
// reads a list. Script values needed by a later evaluation are parked on globalThis, because each
// Eval is a separate piece of script. The theme test depends on process-wide state, while the
// others work on the session and server of their own fixture.
class EnvTest : public WrappersPart2Test {
protected:
    // The grantee class as far as the user's test reads it.
    void Publish() override {
        // The constructor callback yields null and the property has no setter: the test receives
        // its grantee through Environment.user and only reads the name.
        fEngine->AddClass<TGrantee>(QStringLiteral("Grantee"))
            ->New([](Tv8Context*, const QString&, V8Persistent) -> TGrantee* { return nullptr; })
            ->Property<QString>(
                QStringLiteral("name"), [](Tv8Context*, TGrantee* grantee) { return grantee->GetName(); }, nullptr);
    }
    // Replaces the logged-in user and may be called again within a test. Script objects read under
    // the earlier user stay alive, which the unlock test uses to change rights between reading and
    // calling.
    void LogIn(bool AAdministrator) {
        fSession->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, AAdministrator));
    }
    // Derives the texts from the two arguments, so that each field differs and a mix-up shows:
    // AddSession(7, "bob") gives the id "bob-id", the label "BOB", the computer "pc-bob" and the
    // address 10.0.0.7.
    void AddSession(int64_t ASID, const QString& AName) {
        ILoggedUserStatistics* entry = fServer->Sessions->Add();
        entry->SetSID(ASID);
        entry->SetID(AName + QStringLiteral("-id"));
        entry->SetUserName(AName);
        entry->SetLabel(AName.toUpper());
        entry->SetComputer(QStringLiteral("pc-") + AName);
        entry->SetIPAddress(QStringLiteral("10.0.0.%1").arg(ASID));
        // Times are counted in days, so .5 and .75 lie a quarter of a day, six hours, apart. The
        // sessions test checks that difference in milliseconds.
        entry->SetLastLoginAt(46000.5);
        entry->SetLastRequestAt(46000.75);
        // Larger than the signed 32-bit maximum of 2147483647, so a count narrowed to int on its
        // way to the script would come out wrong.
        entry->SetBytesSent(3000000000u);
        entry->SetBytesReceived(12);
    }
    // Stores the holder by user name alone. The full name in the script's lockUser has to come
    // from the server's Users, which a test fills separately.
    void AddLock(const QString& AID, const QString& AUser) {
        IRecordLockInfo* lock = fServer->Locks->Add();
        lock->SetCls(QStringLiteral("CONTACT"));
        lock->SetID(AID);
        lock->SetUser(AUser);
        lock->SetComp(QStringLiteral("pc-") + AUser);
        lock->SetIPAddress(QStringLiteral("10.0.0.9"));
        lock->SetLockDate(46000.5);
    }
};

TEST_F(EnvTest, SessionAndServerValues) {
    fServer->Info->Add(QStringLiteral("systemId"), TVariant(QStringLiteral("sys-1")), QString());
    fServer->Info->Add(QStringLiteral("SystemVersion"), TVariant(QStringLiteral("3.2")), QString());
    fServer->Info->Add(QStringLiteral("serverHasCommand"), TVariant(true), QString());
    fServer->Info->Add(QStringLiteral("aiDriver"), TVariant(QStringLiteral("openai")), QString());
    // Stored on purpose: the "undefined" expected for serverAIapiKey below proves something only
    // while the server does hold a key.
    fServer->Info->Add(QStringLiteral("aiApiKey"), TVariant(QStringLiteral("sk-server")), QString());
    fSession->fLanguage = QStringLiteral("de-AT");
    fSession->fIsIDEMode = true;
    struct TCase {
        const char* member;
        QString expected;
    };
    // The session id, the host and the system name are not set in this test. The system name is
    // what scripts get while the server's Info has no systemName entry; the end of the test adds
    // one.
    const TCase cases[] = {
        {"sessionId", QStringLiteral("4711")},
        {"host", QStringLiteral("TESTSYS")},
        {"systemId", QStringLiteral("sys-1")},
        {"systemName", QStringLiteral("Quorvane")},
        {"systemVersion", QStringLiteral("3.2")},
        {"serverHasCommand", QStringLiteral("true")},
        {"serverAIdriver", QStringLiteral("openai")},
        {"language", QStringLiteral("de-AT")},
        {"isIDE", QStringLiteral("true")},
        {"isCommandMode", QStringLiteral("false")},
        {"isDeveloperMode", QStringLiteral("false")},
        {"isDebuggerMode", QStringLiteral("false")},
        {"exeName", Environment().fApplicationFileName},
        // No members: never handed to scripts, whatever the session or the server holds.
        {"password", QStringLiteral("undefined")},
        {"logintoken", QStringLiteral("undefined")},
        {"serverAIapiKey", QStringLiteral("undefined")},
        {"certificates.length", QStringLiteral("0")},
        {"args", QStringLiteral("undefined")},
    };
    // String() turns booleans, numbers and undefined into text, so one comparison serves all rows.
    // A member that does not exist reads as "undefined" instead of throwing.
    for (const TCase& c : cases)
        EXPECT_EQ(Eval(QStringLiteral("String(Environment.%1)").arg(QLatin1String(c.member))), c.expected) << c.member;
    // The console runner's session.
    fSession->fIsCommandMode = true;
    // The same member gave "false" in the table above, so the flag is read from the session at
    // each access and not kept from the first one. It is read here through env, the short name for
    // the same class.
    EXPECT_EQ(Eval("String(env.isCommandMode)"), QStringLiteral("true"));
    fServer->Info->Add(QStringLiteral("systemName"), TVariant(QStringLiteral("Acme")), QString());
    // An entry of the server replaces the fallback name at once, although the script has already
    // read systemName before.
    EXPECT_EQ(Eval("env.systemName"), QStringLiteral("Acme"));
    EXPECT_EQ(Thrown("new Environment()"),
              QStringLiteral("Error: Environment cannot be created: use its static members, as Environment.user."));
}

TEST_F(EnvTest, TheUserIsTheLoggedInUsersRecord) {
    EXPECT_EQ(Eval("String(Environment.user)"), QStringLiteral("undefined")) << "a user of no record";
    // One record with the columns a user is built from. Its name matches the one expected from the
    // script below.
    const TRef<TData> user = ClientDataTests::Table(
        {"ID", "TYP", "NAME", "LABEL", "ENABLED"},
        {{QStringLiteral("a0000000000000000000000000000001"), 1, QStringLiteral("ann"), QStringLiteral("Ann"),
          QStringLiteral("T")}});
    fSession->SetLoggedUser({TRef<IData>(user.get())});
    // Stops the test here if the record was not taken as a user; otherwise the script would fail
    // on reading name of undefined and hide the cause.
    ASSERT_NE(fSession->LoggedUser(), nullptr);
    // Objects compare by identity with ===, so "true" means that both reads return the same script
    // object. A new wrapper per read would give "ann false".
    EXPECT_EQ(Eval("Environment.user.name + ' ' + (Environment.user === Environment.user)"), QStringLiteral("ann true"));
}

TEST_F(EnvTest, TemporaryNamesAndFolders) {
    const QString tmp = Environment().fTempDir;
    EXPECT_EQ(Eval("Environment.tmpdir"), tmp);
    EXPECT_EQ(Eval("Environment.tempDirectory"), tmp);
    // Names in the process's own folder below the temporary folder.
    const QRegularExpression name(QStringLiteral("^(run-[^/]{6}/)[0-9a-f]{32}(\\..*)$"));
    struct TCase {
        const char* call;
        const char* ending;
    };
    // Without an ending, or with an empty one, the name gets ".~tmp". A given ending gets its dot
    // only where it lacks one: "txt" and ".txt" both give ".txt". An ending with several parts,
    // such as "tar.gz", is kept whole.
    const TCase cases[] = {{"Environment.getTmpFile()", ".~tmp"},      {"Environment.getTmpFile('')", ".~tmp"},
                           {"Environment.getTempFile('txt')", ".txt"}, {"Environment.tmpfile('.txt')", ".txt"},
                           {"env.getTmpFile('tar.gz')", ".tar.gz"}};
    QStringList made;
    for (const TCase& c : cases) {
        const QString file = Eval(QLatin1String(c.call));
        // The next step cuts off the first tmp.size() characters, which makes sense only for a
        // path that starts with the temporary folder.
        ASSERT_TRUE(file.startsWith(tmp)) << c.call;
        // The rest must begin directly with "run-", so the temporary folder's path has to end in a
        // slash. The second group starts at the first dot, since the 32 hex digits before it
        // contain none; "tar.gz" is therefore captured as ".tar.gz".
        const QRegularExpressionMatch match = name.match(file.mid(tmp.size()));
        ASSERT_TRUE(match.hasMatch()) << file.toStdString();
        EXPECT_EQ(match.captured(2), QLatin1String(c.ending)) << c.call;
        EXPECT_FALSE(QFileInfo::exists(file)) << "no file is made";
        made << file;
    }
    // Two calls ask for ".~tmp" and two for ".txt", so equal endings must still lead to different
    // names for all five to remain.
    made.removeDuplicates();
    EXPECT_EQ(made.size(), 5) << "never the same name twice";
    // One folder, its user's alone, that goes with what it holds; the next name makes another.
    const QString folder = QFileInfo(made.front()).path();
    for (const QString& file : made)
        EXPECT_EQ(QFileInfo(file).path(), folder);
    // Masks out the rights of the owner and the user; whatever is left would belong to the group
    // or to others, and nothing may be left.
    EXPECT_EQ(QFileInfo(folder).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser |
                                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
              QFileDevice::Permissions());
    // Puts a real file into the folder, so that the clear has to remove a folder with content and
    // not just an empty one.
    TestFiles::WriteFile(made.front(), "kept until the clear");
    ClearScriptTempFiles();
    EXPECT_FALSE(QFileInfo::exists(folder));
    // Asking for a name after the clear has to create a folder again. The name handed out before
    // must not be reused, as its folder is gone.
    const QString next = Eval("env.tmpfile()");
    EXPECT_NE(QFileInfo(next).path(), folder);
    // The folder exists as soon as the name is handed out, though the file itself does not, so a
    // script can write to the name straight away.
    EXPECT_TRUE(QFileInfo(QFileInfo(next).path()).isDir());
    // Removes the folder that the last name created, so that it does not outlive the test.
    ClearScriptTempFiles();

    fSession->fCacheRootDir = QStringLiteral("/work/cache/");
    fSession->fAppsRootDir = QStringLiteral("/work/cache/Apps/");
    fSession->fClassRootDir = QStringLiteral("/work/cache/Classes/");
    // rootDir keeps its closing slash, while workspace, the same folder, and the two folders below
    // it are given without one. Scripts that append a name have to know which form they hold.
    EXPECT_EQ(Eval("[env.rootDir, env.workspace, env.rootAppDir, env.rootClassDir].join()"),
              QStringLiteral("/work/cache/,/work/cache,/work/cache/Apps,/work/cache/Classes"));
    EXPECT_EQ(Eval("Environment.documentsDirectory"),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(Eval("Environment.downloadsDirectory"),
              QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
}

// The style is read at the first theme question of the process and kept: this is the process's
// only test that asks one.
TEST_F(EnvTest, TheThemeIsReadOnceAndAutoIsLightAndSystem) {
    // Has to come before the first theme question below, because that question fixes the answer.
    SettingsUI()->SetValue(QStringLiteral("Style"), TVariant(QStringLiteral("Auto")));
    const QString answers = QStringLiteral("[env.isLightTheme, env.isDarkTheme, env.isSystemTheme].join()");
    // "Auto" answers yes to two questions at once: light, and following the system.
    EXPECT_EQ(Eval(answers), QStringLiteral("true,false,true"));
    SettingsUI()->SetValue(QStringLiteral("Style"), TVariant(QStringLiteral("Dark")));
    EXPECT_EQ(Eval(answers), QStringLiteral("true,false,true")) << "a later change is not seen";
    // Takes the key out of the settings again, so that later tests do not find "Dark" there. The
    // theme already read stays as it is.
    SettingsUI()->DeleteValue(QStringLiteral("Style"));
}

TEST_F(EnvTest, TheLanguagesOfTheSystemAsCodeAndName) {
    // Looks the entry up by its code, so the order of the list does not matter. The compared text
    // also fixes the two member names and their order.
    EXPECT_EQ(Eval("const l = Environment.languages; JSON.stringify(l.find((e) => e.code === 'en-US'))"),
              QStringLiteral("{\"code\":\"en-US\",\"name\":\"English (United States)\"}"));
    // A loose lower bound, since the exact number depends on the locale data of the Qt in use. It
    // also keeps the next check meaningful, because every() is true for an empty list.
    EXPECT_GT(Eval<int32_t>("Environment.languages.length"), 100);
    EXPECT_EQ(Eval("String(Environment.languages.every((e) => typeof e.code === 'string' && e.name.length > 0))"),
              QStringLiteral("true"));
}

TEST_F(EnvTest, ANonAdministratorGetsNoListsAndCannotForceAnUnlock) {
    // The server does hold a session and a lock, so the empty lists below come from the missing
    // right and not from missing data. No LogIn has run yet, so the user is the fixture's own.
    AddSession(7, QStringLiteral("bob"));
    AddLock(QStringLiteral("k1"), QStringLiteral("bob"));
    EXPECT_EQ(Eval("JSON.stringify([Environment.loggedUsers, Environment.lockedRecords])"), QStringLiteral("[[],[]]"));
    // filter() matches parts of a text, so this covers each recorded call that contains "GetL". An
    // empty result shows that the right is checked before the server is asked.
    EXPECT_TRUE(fServer->Calls.filter(QStringLiteral("GetL")).isEmpty()) << "the server is not asked";
    EXPECT_EQ(Thrown("env.unlockRecord('k1')"),
              QStringLiteral("Error: Forced unlocking of records is reserved for administrators only!"));

    // An entry read as an administrator, its unlock called after the user changed.
    LogIn(true);
    // Keeps the entry across the change of user. The closing '' gives the evaluation a plain text
    // as its result.
    Eval("globalThis.held = Environment.lockedRecords[0]; ''");
    LogIn(false);
    // The right is checked when unlock is called, not when the entry was read, so an entry kept
    // from an administrator's time gives its later holder nothing.
    EXPECT_EQ(Thrown("held.unlock()"),
              QStringLiteral("Error: Forced unlocking of records is reserved for administrators only!"));
    // Both refusals happen before the server is reached; a message thrown after the unlock was
    // sent would fail here.
    EXPECT_TRUE(fServer->Calls.filter(QStringLiteral("RecordsUnlock")).isEmpty());
}

TEST_F(EnvTest, AnAdministratorsOpenSessionsEndThroughTheirEntries) {
    LogIn(true);
    EXPECT_EQ(Eval("JSON.stringify(Environment.loggedUsers)"), QStringLiteral("[]")) << "an empty list";
    AddSession(7, QStringLiteral("bob"));
    AddSession(9, QStringLiteral("eve"));
    // Keeps one read of the list, since the checks below compare and use entries of the same read.
    Eval("globalThis.users = Environment.loggedUsers; ''");
    // Commas join the fields of an entry and bars join the entries. The last two fields only prove
    // their kind, as a date or a function has no fixed text to compare.
    EXPECT_EQ(Eval("users.map((u) => [u.sid, u.id, u.name, u.label, u.computer, u.ipAddress, u.bytesSent,"
                   " u.bytesReceived, u.lastLoginAt instanceof Date, typeof u.terminate].join()).join('|')"),
              QStringLiteral("7,bob-id,bob,BOB,pc-bob,10.0.0.7,3000000000,12,true,function|"
                             "9,eve-id,eve,EVE,pc-eve,10.0.0.9,3000000000,12,true,function"));
    // Subtracting two script dates gives milliseconds: a quarter of a day is 6 * 3600 * 1000 =
    // 21600000.
    EXPECT_EQ(Eval<double>("users[0].lastRequestAt - users[0].lastLoginAt"), 6 * 3600 * 1000.0);
    EXPECT_EQ(Eval("String(users[0].terminate === users[1].terminate)"), QStringLiteral("true"))
        << "one function per read";
    // Both entries share one function, so it has to find its session through the entry it is
    // called on. Called on users[1] it must end session 9 and leave 7 alone.
    Eval("users[1].terminate(); ''");
    EXPECT_EQ(fServer->Calls.filter(QStringLiteral("EndSession")), QStringList{QStringLiteral("EndSession 9")});
}

TEST_F(EnvTest, AnAdministratorsLockedRecordsNameTheirHolderAndUnlockByForce) {
    LogIn(true);
    // Lists bob but not ghost, which covers both forms of lockUser: "bob (Bob Baker)" when the
    // name is found, and the bare "ghost" when it is not.
    fServer->Users = {{QStringLiteral("b0000000000000000000000000000001"), QStringLiteral("bob"),
                       QStringLiteral("Bob Baker")}};
    AddLock(QStringLiteral("k1"), QStringLiteral("bob"));
    AddLock(QStringLiteral("k2"), QStringLiteral("ghost"));
    Eval("globalThis.locks = Environment.lockedRecords; ''");
    EXPECT_EQ(Eval("locks.map((l) => [l.dataclass, l.id, l.lockUser, l.lockComputer, l.lockIP, typeof l.unlock]"
                   ".join()).join('|')"),
              QStringLiteral("CONTACT,k1,bob (Bob Baker),pc-bob,10.0.0.9,function|"
                             "CONTACT,k2,ghost,pc-ghost,10.0.0.9,function"));
    // The short format depends on the machine's locale and time zone, so the expected text is
    // computed with both and not written out.
    const QString expectedTime =
        QLocale().toString(DateTimeToQDateTime(46000.5, Qt::LocalTime), QLocale::ShortFormat);
    EXPECT_EQ(Eval("locks[0].lockTime"), expectedTime);
    // Unlocks once through an entry and once by id. No lock with the id k3 was added, yet its call
    // reaches the server: unlockRecord passes the id on without looking it up in the list.
    Eval("locks[1].unlock(); env.unlockRecord('k3'); ''");
    EXPECT_EQ(fServer->Calls.filter(QStringLiteral("RecordsUnlock")),
              (QStringList{QStringLiteral("RecordsUnlock force=true k2"), QStringLiteral("RecordsUnlock force=true k3")}));
}

} // namespace
