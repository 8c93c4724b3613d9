// The program's session over a recording communication session: the login that it orchestrates
// (one logout for it, errors of the logout swallowed), the script strength of the user and the
// grantee lists, the server information and the values read from it, the server's version checks
// and the error records that reach the error callback.
#include "Client/tests/ClientGranteeSession.h"
#include "Client/tests/ClientTestScriptBinding.h"
#include "Common/tests/TestHome.h"

#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.ServerMessage.h"

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// Answers the login with a user row of its own and counts the logouts, which may fail.
class TLoginSession : public TGranteeRecordingSession {
public:
    // Makes GranteeLogOut throw after it has recorded its line, so a test can count the request
    // and still see how the session copes with the failure.
    bool FailLogout = false;
    // Held by the recording session and not by the TSession under test, so a test can still ask
    // for its Count() once that TSession is gone.
    TRef<TSessionEventDispatcher> Dispatcher = MakeRef<TSessionEventDispatcher>();
    // Records the user name, the password as it arrived and the application type, and drops the
    // other arguments. The answer is one row whose four columns match the field names set first.
    TDataArray GranteeLogin(const QString&, const QString& AUserName, const QString& APassword, const QString&,
                            const QString&, const QString& AApplicationType) override {
        // The three-argument arg() fills the placeholders in one pass, so a percent sign inside
        // the encrypted password cannot be taken for another placeholder.
        Calls << QStringLiteral("Login %1 %2 %3").arg(AUserName, APassword, AApplicationType);
        TRef<TData> user = MakeRef<TData>();
        user->GetFields() = QStringList{"ID", "NAME", "LANG", "TYP"};
        user->SetValue(0, 0, TVariant(QStringLiteral("U1")));
        user->SetValue(0, 1, TVariant(AUserName));
        // Differs from the en-US that TearDown puts back, so a test can tell that the language
        // came from this row.
        user->SetValue(0, 2, TVariant(QStringLiteral("fr-FR")));
        user->SetValue(0, 3, TVariant(int32_t(1)));
        return TDataArray{TRef<IData>(user.get())};
    }
    // The line is recorded before the throw. With the two swapped, a failing logout would leave no
    // trace and Count("Logout") would be 0.
    void GranteeLogOut() override {
        Calls << QStringLiteral("Logout");
        if (FailLogout) throw Exception(QStringLiteral("the connection is gone"));
    }
    TRef<ISessionGrantee> Grantee() override { return {}; }
    TDateTime ServerTime() override { return 46000; }
    TRef<ISessionEventDispatcher> GetEventDispatcher() override {
        return TRef<ISessionEventDispatcher>(Dispatcher.get());
    }
};

// Owns a full session with an error callback. The callback captures this fixture and writes to
// errors, so session is declared after errors and server and is destroyed before them.
struct FacadeFixture : ::testing::Test {
    TRef<TLoginSession> server{new TLoginSession()};
    QStringList errors;
    std::unique_ptr<TSession> session;
    QString previousCacheRoot, previousSystemRoot;

    void SetUp() override {
        previousCacheRoot = Environment().fCacheRootDir;
        previousSystemRoot = Environment().fSystemRootDir;
        // Added before the session is built, so the version is there at the first request. A test
        // that needs other information calls Clear() on it first.
        server->Info->Add(QStringLiteral("serverVersion"), TVariant(QStringLiteral("1.3.5")), QString());
        // Flattens an error record to its kind and its text, so Error(2, "broken") leaves "2
        // broken" in errors.
        session = std::make_unique<TSession>(server.get(), [this](TErrorData* AError) {
            errors << QStringLiteral("%1 %2").arg(AError->_kind).arg(QString::fromUtf16(AError->_error));
        });
    }
    // The session goes first, while the environment still has the roots it worked with. The roots
    // and the language belong to the whole process, and a login here switches the language to
    // fr-FR, so later tests would inherit them if they were not put back.
    void TearDown() override {
        session.reset();
        Environment().SetCacheRootDir(previousCacheRoot);
        Environment().SetSystemRootDir(previousSystemRoot);
        Environment().SetApplicationLanguage(QStringLiteral("en-US"));
    }
    // Logs in with fixed values and hands back the session's result. Tests wrap it in ASSERT_TRUE,
    // because their later lines mean nothing without a logged-in user.
    bool Login() {
        return session->Login(QStringLiteral("host"), QStringLiteral("ann"), QStringLiteral("pw"),
                              QStringLiteral("quor.vane.cv"), false);
    }
    // Compares whole lines, not parts of them: "Logout" finds the logouts, while a login line is
    // found only with its exact arguments.
    int32_t Count(const QString& ALine) const { return int32_t(server->Calls.count(ALine)); }
};

TEST_F(FacadeFixture, LoginSendsTheEncryptedPasswordAndTakesTheUsersLanguage) {
    ASSERT_TRUE(Login());
    // The recorded line reads "Login ann <password> <type>", so a password sent in plain would
    // stand between two blanks as " pw ".
    EXPECT_FALSE(server->Calls.front().contains(QStringLiteral(" pw ")));
    EXPECT_TRUE(server->Calls.front().startsWith(QStringLiteral("Login ann ")));
    EXPECT_EQ(session->GetLanguage(), QStringLiteral("fr-FR"));
    // The session keeps the plain password for its own use although the server was sent another
    // text.
    EXPECT_EQ(session->LoginPassword(), QStringLiteral("pw"));
    EXPECT_EQ(session->LoginHost(), QStringLiteral("host"));
    EXPECT_EQ(session->GetLoggedUser()->GetName(), QStringLiteral("ann"));
    EXPECT_EQ(session->GetAdministrationUser(), nullptr);
    // The variants' numbers keep their own locale; only the interface's locale follows.
    EXPECT_EQ(QLocale().name(), QStringLiteral("fr_FR"));
}

// Ties three rules together: the script objects are released in a fixed order, the server hears
// one logout, and its error does not stop the session from ending up logged out.
TEST_F(FacadeFixture, LogoutMakesTheListsWeakSendsOneLogoutAndSwallowsItsError) {
    QStringList journal;
    TTestScriptBinding binding(&journal);
    ASSERT_TRUE(Login());
    // Names the four objects, so that the journal can tell them apart. Asking for the lists here
    // also brings them into being, which must happen before the logout.
    binding.Names[session->LoggedUser()] = QStringLiteral("user");
    binding.Names[session->GetUsers()] = QStringLiteral("users");
    binding.Names[session->GetGroups()] = QStringLiteral("groups");
    binding.Names[session->GetGrantees()] = QStringLiteral("grantees");
    // Drops what the login and the getters above wrote, for instance the MakeStrong of each list,
    // so that the comparison below sees the logout's lines alone.
    journal.clear();
    server->FailLogout = true;
    EXPECT_NO_THROW(session->Logout());
    EXPECT_EQ(journal, (QStringList{QStringLiteral("MakeWeak user"), QStringLiteral("MakeWeak users"),
                                    QStringLiteral("MakeWeak groups"), QStringLiteral("MakeWeak grantees")}));
    EXPECT_EQ(Count(QStringLiteral("Logout")), 1);
    EXPECT_FALSE(session->GetIsLoggedUser());
    // The first logout failed on the server, yet the session no longer has a user, so this second
    // call must send nothing and the count stays 1.
    session->Logout();
    EXPECT_EQ(Count(QStringLiteral("Logout")), 1);
}

TEST_F(FacadeFixture, TheGranteeListsAreStrongForScriptsWhileTheyAreKept) {
    QStringList journal;
    TTestScriptBinding binding(&journal);
    ASSERT_TRUE(Login());
    // The login may write to the journal itself; only the effect of the first GetUsers() is of
    // interest.
    journal.clear();
    TUsers* users = session->GetUsers();
    // The list was given no name in the binding, so its line shows a question mark.
    EXPECT_EQ(journal, QStringList{QStringLiteral("MakeStrong ?")});
    EXPECT_EQ(session->GetUsers(), users);
    // The second GetUsers() returned the kept list, so no second MakeStrong was written. A new
    // list per call would change the pointer and add a line.
    EXPECT_EQ(journal.size(), 1);
}

// Separates two lifetimes: the server information is dropped at logout, whereas the decoded key
// survives it.
TEST_F(FacadeFixture, AfterLogoutTheServerInformationIsAskedForAgainButTheSystemKeyStays) {
    const QByteArray key(16, '\x11');
    server->Info->Add(QStringLiteral("EncryptionKey"), TVariant(QString::fromLatin1(key.toBase64())), QString());
    ASSERT_TRUE(Login());
    EXPECT_EQ(session->GetSystemEncryptionKey(), key);
    // The login and the key together cost one request, because the information is kept after the
    // first answer.
    EXPECT_EQ(Count(QStringLiteral("ServerInfo")), 1);
    session->Logout();
    // With the information emptied, the key can only come from the session's own copy, and the
    // system name must fall back to its default.
    server->Info->Clear();
    EXPECT_EQ(session->GetSystemEncryptionKey(), key);
    EXPECT_EQ(session->GetSystemName(), QStringLiteral("Quorvane"));
    // One request before the logout and one after it. A count of 1 would mean that the old
    // information was still in use.
    EXPECT_EQ(Count(QStringLiteral("ServerInfo")), 2);
}

// Runs each getter against one key of the server information. A null Key means that nothing is
// added, which shows the default; an empty systemName gives the same "Quorvane" as an absent one.
TEST_F(FacadeFixture, ServerInformationKeysAndTheirDefaults) {
    struct TCase {
        const char* Key;
        TVariant Value;
        // Wraps the getter's result in a TVariant, so that texts and booleans fit one table and
        // can be compared as text.
        std::function<TVariant(TSession&)> Read;
        TVariant Expected;
    };
    const TCase cases[] = {
        {nullptr, {}, [](TSession& S) { return TVariant(S.GetSystemName()); }, TVariant(QStringLiteral("Quorvane"))},
        {"systemName", TVariant(QString()), [](TSession& S) { return TVariant(S.GetSystemName()); },
         TVariant(QStringLiteral("Quorvane"))},
        {"systemName", TVariant(QStringLiteral("Acme")), [](TSession& S) { return TVariant(S.GetSystemName()); },
         TVariant(QStringLiteral("Acme"))},
        {nullptr, {}, [](TSession& S) { return TVariant(S.GetServerHasCommand()); }, TVariant(false)},
        {"serverHasCommand", TVariant(true), [](TSession& S) { return TVariant(S.GetServerHasCommand()); },
         TVariant(true)},
        {"aiApiKey", TVariant(QStringLiteral("sk-1")), [](TSession& S) { return TVariant(S.GetServerAIApiKey()); },
         TVariant(QString())},
        {"aiDriver", TVariant(QStringLiteral("local")), [](TSession& S) { return TVariant(S.GetServerAIDriver()); },
         TVariant(QStringLiteral("local"))},
        {"serverHost", TVariant(QStringLiteral("h1")), [](TSession& S) { return TVariant(S.GetServerHost()); },
         TVariant(QStringLiteral("h1"))},
        {"SystemVersion", TVariant(QStringLiteral("7")), [](TSession& S) { return TVariant(S.GetSystemVersion()); },
         TVariant(QStringLiteral("7"))},
    };
    for (const TCase& c : cases) {
        // A new pair of sessions for each row, since information that was read once is kept and
        // would hide the next row's value.
        TRef<TRecordingSession> recording(new TRecordingSession());
        if (c.Key) recording->Info->Add(QString::fromLatin1(c.Key), c.Value, QString());
        TSession plain(recording.get());
        EXPECT_EQ(c.Read(plain).AsString(), c.Expected.AsString()) << (c.Key ? c.Key : "absent");
        // The value is read a second time only for the count below: without the kept copy there
        // would be two ServerInfo lines.
        c.Read(plain);
        // Read once and kept; the AI service key is never asked for.
        const bool asks = !c.Key || qstrcmp(c.Key, "aiApiKey") != 0;
        EXPECT_EQ(recording->Calls.count(QStringLiteral("ServerInfo")), asks ? 1 : 0) << (c.Key ? c.Key : "absent");
    }
}

// The server's version stands on the left of the comparison: vctSmaller with 1.3.6 holds because
// 1.3.5 is smaller. The parts weigh from left to right, so 1.3.5 is greater than 1.2.9 although
// its build 5 is below 9. An empty version satisfies no exact check and raises nothing.
TEST_F(FacadeFixture, ServerVersionChecks) {
    struct TCase {
        const char* Version;
        int32_t Major, Minor, Build;
        TDataRecordVersionCheckType Type;
        bool Expected;
    };
    const TCase cases[] = {
        {"1.3.5", 1, 3, 5, vctExact, true},          {"1.3.5", 1, 3, 6, vctSmaller, true},
        {"1.3.5", 1, 3, 5, vctExactAndSmaller, true}, {"1.3.5", 1, 2, 9, vctGreater, true},
        {"1.3.5", 1, 3, 5, vctGreater, false},        {"1.3.5", 1, 3, 5, vctExactAndGreater, true},
        {"", 1, 3, 5, vctExact, false},
    };
    for (const TCase& c : cases) {
        TRef<TRecordingSession> recording(new TRecordingSession());
        recording->Info->Add(QStringLiteral("serverVersion"), TVariant(QString::fromLatin1(c.Version)), QString());
        TSession plain(recording.get());
        EXPECT_EQ(plain.CheckServerVersion(c.Major, c.Minor, c.Build, c.Type), c.Expected)
            << c.Version << ' ' << c.Major << '.' << c.Minor << '.' << c.Build << " type " << c.Type;
    }
    // The fixture has already added a version, so it is cleared before the malformed one goes in.
    server->Info->Clear();
    server->Info->Add(QStringLiteral("serverVersion"), TVariant(QStringLiteral("1.x.3")), QString());
    // A part that is not a number raises an error instead of counting as a mismatch, unlike the
    // empty version in the table.
    EXPECT_THROW(session->CheckServerVersion(1, 3, 0, vctExact), EConvertError);
}

TEST_F(FacadeFixture, ErrorRecordsReachTheCallbackAndMessagesTheHandler) {
    session->Error(2, QStringLiteral("broken"), TVariant(), 3);
    session->Error(1, QStringLiteral("careful"));
    EXPECT_EQ(errors, (QStringList{QStringLiteral("2 broken"), QStringLiteral("1 careful")}));

    QStringList heard;
    // The handler is set on the session but the message is sent through the dispatcher, so this
    // also shows that the session is registered there.
    session->fOnServerMessage = [&](IServerMessage* AMsg) { heard << AMsg->Message(); };
    TRef<TServerMessage> message = MakeRef<TServerMessage>(100002, QStringLiteral("hi"));
    server->Dispatcher->DoServerMessage(message.get());
    EXPECT_EQ(heard, QStringList{QStringLiteral("hi")});
    // Destroying the session must take its registration away. The dispatcher lives on with the
    // server, and an entry left behind would call into a destroyed object.
    session.reset();
    EXPECT_EQ(server->Dispatcher->Count(), 0);
}

// Three records cover the choice: kind 0 with depth 5, kind 2 with depth 0, and kind 2 with depth
// 5. Only the last one may ask for frames.
TEST_F(FacadeFixture, AnErrorRecordCarriesTheScriptStackOnlyWhenAskedForAndNotOfKindZero) {
    std::vector<int32_t> asked;
    session->JSGetStackFrames = [&](int32_t ADepth) {
        asked.push_back(ADepth);
        return std::vector<TSession::TScriptFrame>{{4, 2, QStringLiteral("f()"), QStringLiteral("a.js"), {}},
                                                   {9, 1, QStringLiteral("g()"), QStringLiteral("b.js"), {}}};
    };
    QStringList seen;
    // This test needs the stack size, line and address of a record, which the fixture's callback
    // does not write down. The address may be null, so it is checked before it is converted.
    session->SetErrorCallback([&](TErrorData* AError) {
        seen << QStringLiteral("%1 %2 frames=%3 line=%4 url=%5")
                    .arg(AError->_kind)
                    .arg(QString::fromUtf16(AError->_error))
                    .arg(AError->_call_stack_size)
                    .arg(AError->_line)
                    .arg(AError->_source_url ? QString::fromUtf16(AError->_source_url) : QString());
    });
    session->Error(0, QStringLiteral("plain"), TVariant(), 5);
    session->Error(2, QStringLiteral("shallow"), TVariant(), 0);
    session->Error(2, QStringLiteral("deep"), TVariant(QStringLiteral("retry")), 5);
    // One entry proves two things: the depth is passed on unchanged, and the other two records did
    // not walk the script stack at all.
    EXPECT_EQ(asked, std::vector<int32_t>{5});
    // A record without frames claims no place (-1), so that no "(0:0)" is shown for it.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0 plain frames=0 line=-1 url="),
                                 QStringLiteral("2 shallow frames=0 line=-1 url="),
                                 QStringLiteral("2 deep frames=2 line=4 url=a.js")}));
}

// The switch takes effect while nobody is logged in. The login turns it off, and for this user a
// later attempt to turn it on is ignored without an error.
TEST_F(FacadeFixture, LocalizationLoggingBeforeAndDuringALogin) {
    session->SetEnableLocalizationLogging(true);
    EXPECT_TRUE(session->GetEnableLocalizationLogging());
    ASSERT_TRUE(Login());
    EXPECT_FALSE(session->GetEnableLocalizationLogging());
    session->SetEnableLocalizationLogging(true);
    EXPECT_FALSE(session->GetEnableLocalizationLogging());
}

TEST_F(FacadeFixture, TheAnswerOfAnAIRequestIsEmptiedFirst) {
    // Starts with old text, so that an output left untouched by the failing call would be noticed.
    QString output = QStringLiteral("stale");
    // The request cannot succeed in this setting, and the kind of error is left open. What counts
    // is that the output is emptied before the error leaves the call.
    EXPECT_ANY_THROW(session->AIAnswer(QStringLiteral("r1"), false, output));
    EXPECT_TRUE(output.isEmpty());
}

} // namespace
