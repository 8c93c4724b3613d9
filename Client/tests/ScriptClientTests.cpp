// The program-level client object over a fake server: the login's refusals and version checks,
// developer mode, the folders of the session (and the names refused as folders), the logout, the
// hand-over of server messages to the main thread, the record factories' checks and the copy of
// the system modules; and over a recording server with the real engine, registration pass and
// bootstrap, the forwards to the session's script side and the stack frames of its reports.
#include "Client/tests/ClientTestStorages.h"
#include "Client/tests/ScriptClientFakeServer.h"
#include "Common/tests/TestHome.h"
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/model/Client.Events.h"
#include "Client/script/Client.h"
#include "Client/v8/v8.Globals.h"
#include "Client/v8/v8.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.ServerMessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace ClientScriptTests;

namespace {

// The application type decides the folders: with SCommand the user's name becomes a folder below
// the system's, with SDesktop the users of a system share one.
const QString SCommand = QStringLiteral("quor.vane.cmd");
const QString SDesktop = QStringLiteral("quor.vane.cv");
const QString SDevelopers = QStringLiteral("0000000000000000000000000000000D");

// Gives the message of a standard exception, or an empty string when the call returns normally.
// Comparing with "" therefore states that nothing was thrown, which lets one table hold both good
// and bad cases.
QString ErrorText(const std::function<void()>& ACall) {
    try {
        ACall();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Every path under the test's home, to show that a refused login made nothing.
QStringList Tree() {
    QStringList paths;
    // Hidden entries count too, so that a dot file would also show up as a change.
    QDirIterator it(TestHome().Dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // QDirIterator promises no order; sorted, two snapshots of the same tree compare equal as
    // lists.
    paths.sort();
    return paths;
}

// Joins a client to the fake login peer. Tests change the peer's tables and information between
// requests; its lock covers just the list of requests seen. Environment() belongs to the whole
// process and a login moves its roots, so the fixture saves them before and puts them back after
// each test.
struct ClientFixture : ::testing::Test {
    TLoginPeer peer;
    std::unique_ptr<TYRClient> client;
    QString previousCacheRoot, previousSystemRoot;

    void SetUp() override {
        previousCacheRoot = Environment().fCacheRootDir;
        previousSystemRoot = Environment().fSystemRootDir;
        // By default the peer reports the client's own version, so a login passes the version
        // check unless a test changes it.
        peer.Info->Add(QStringLiteral("serverVersion"), TVariant(QStringLiteral("1.3.18")), QString());
        peer.Info->Add(QStringLiteral("systemName"), TVariant(QStringLiteral("Acme")), QString());
        peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"));
        client = std::make_unique<TYRClient>(peer.Creator(), TErrorCallback());
    }
    void TearDown() override {
        // The client ends first: its logout still needs the peer, and the roots go back once no
        // session is left that could use them.
        client.reset();
        Environment().SetCacheRootDir(previousCacheRoot);
        Environment().SetSystemRootDir(previousSystemRoot);
    }
    // The peer checks neither name nor password; it answers with the tables set through peer.User.
    // AUser is just what the client sends and remembers, so a test that wants another user sets
    // both.
    bool Login(const QString& AUser = QStringLiteral("ann"), const QString& AType = SDesktop, bool ADeveloper = false) {
        return client->Login(peer.Address(), AUser, QStringLiteral("secret"), AType, ADeveloper);
    }
};

// ----- the login -----

TEST_F(ClientFixture, RefusedLoginsReturnFalseAndLeaveNoUser) {
    struct TCase {
        const char* Name;
        std::function<void(TLoginPeer&)> Answer;
    };
    // In the last two cases the peer still reports a successful login. The client must notice by
    // itself that no user row came with it, whether the table is missing or has its fields but no
    // records.
    const TCase cases[] = {
        {"refused", [](TLoginPeer& APeer) { APeer.Refuse = true; }},
        {"no tables", [](TLoginPeer& APeer) { APeer.Tables.clear(); }},
        {"no rows", [](TLoginPeer& APeer) { APeer.Tables.front()->SetRecordsCount(0); }},
    };
    for (const TCase& c : cases) {
        // Builds the tables anew and takes back the refusal, since each case spoils the answer in
        // its own way and would otherwise leak into the next one.
        peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"));
        peer.Refuse = false;
        c.Answer(peer);
        EXPECT_FALSE(Login()) << c.Name;
        EXPECT_FALSE(client->GetIsLoggedUser()) << c.Name;
    }
}

TEST_F(ClientFixture, ServerVersionsOfOtherMinorVersionsAreRefused) {
    struct TCase {
        const char* Version;
        const char* Error;
    };
    // Major and minor version must match and the third number is free: 1.3.99 passes a 1.3.18
    // client, 1.4.0 does not. A version without a minor part is refused as well. The messages are
    // compared whole, so a change of the client's wording has to be made here too.
    const TCase cases[] = {
        {"1.3.18", ""},
        {"1.3.99", ""},
        {"1.4.0", "Client application 1.3.18 reuires server version 1.3. Current server version 1.4.0"},
        {"1", "Client application 1.3.18 reuires server version 1.3. Current server version 1"},
    };
    for (const TCase& c : cases) {
        // Clear also takes away the system name, so these logins get by with the version as the
        // only entry.
        peer.Info->Clear();
        peer.Info->Add(QStringLiteral("serverVersion"), TVariant(QString::fromLatin1(c.Version)), QString());
        EXPECT_EQ(ErrorText([&] { Login(); }), QString::fromLatin1(c.Error)) << c.Version;
        // An empty expected error marks the rows in which the login must leave a user; after a
        // version error there must be none, although the peer had accepted the login.
        EXPECT_EQ(client->GetIsLoggedUser(), *c.Error == 0) << c.Version;
        // The logout drops the server information the client has kept, so that the next round
        // reads the next version. It is also called after a refused login, where there is no user.
        client->Logout();
    }
}

TEST_F(ClientFixture, DeveloperModeOnlyForTheDevelopersGroupMemberWhoAsks) {
    // The peer names its groups "G0", "G1" and so on, so the developers group can be recognised
    // here by its ID alone.
    peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"), {SDevelopers});
    ASSERT_TRUE(Login(QStringLiteral("ann"), SDesktop, true));
    EXPECT_TRUE(client->GetIsDeveloperMode());
    // Developer mode overrules the language of the user's row, which is de-AT.
    EXPECT_EQ(client->GetLanguage(), QStringLiteral("en-US"));
    EXPECT_TRUE(Environment().fCacheRootDir.endsWith(QStringLiteral("/Quorvane/Acme-dev/")));

    // A member who does not ask, and one who asks but is no member: the user's own language and a
    // system root in the data folder.
    for (const QStringList& groups : {QStringList{SDevelopers}, QStringList{QStringLiteral("G1")}}) {
        peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"), groups);
        // The comparison pairs each group list with the opposite wish: the member of the
        // developers group passes false, the user in "G1" passes true. Either condition alone must
        // not be enough.
        ASSERT_TRUE(Login(QStringLiteral("ann"), SDesktop, groups.front() != SDevelopers));
        EXPECT_FALSE(client->GetIsDeveloperMode());
        EXPECT_EQ(client->GetLanguage(), QStringLiteral("de-AT"));
        EXPECT_EQ(Environment().fSystemRootDir, TestHome().Path(QStringLiteral("data/Quorvane/Acme/")));
        EXPECT_EQ(Environment().fCacheRootDir, TestHome().Path(QStringLiteral("cache/Quorvane/Acme/")));
    }
    // The login has set the language for the whole process, and the fixture puts back only the
    // folder roots, so the test returns the language itself.
    Environment().SetApplicationLanguage(QStringLiteral("en-US"));
}

TEST_F(ClientFixture, LocalizationLoggingHoldsOnlyInDeveloperMode) {
    client->SetEnableLocalizationLogging(true);
    // Before a login there is no mode to judge by, and the switch reads as it was set. After the
    // plain login below the same switch reads false.
    EXPECT_TRUE(client->GetEnableLocalizationLogging());
    ASSERT_TRUE(Login());
    EXPECT_FALSE(client->GetEnableLocalizationLogging());
    Environment().SetApplicationLanguage(QStringLiteral("en-US"));
}

TEST_F(ClientFixture, CommandRunnerUsersGetRootsOfTheirOwn) {
    peer.User(QStringLiteral("ann"), QString());
    ASSERT_TRUE(Login(QStringLiteral("ann"), SCommand));
    // A copy of the path, because the next login moves the root in the shared environment.
    const QString ann = Environment().fCacheRootDir;
    peer.User(QStringLiteral("bob"), QString());
    // Bob logs in over Ann's session, with no logout between. His root must be built from the
    // system's folder again and not be nested in Ann's.
    ASSERT_TRUE(Login(QStringLiteral("bob"), SCommand));
    const QString bob = Environment().fCacheRootDir;
    EXPECT_EQ(ann, TestHome().Path(QStringLiteral("cache/Quorvane/Acme/ann/")));
    EXPECT_EQ(bob, TestHome().Path(QStringLiteral("cache/Quorvane/Acme/bob/")));
    // The login itself creates these folders, so they are there before any class or module is
    // written.
    EXPECT_TRUE(QFileInfo(bob + QStringLiteral("Classes")).isDir());
    EXPECT_TRUE(QFileInfo(bob + QStringLiteral("node_modules")).isDir());
}

TEST_F(ClientFixture, TwoSystemsOfOneNameKeepTheirFoldersApart) {
    peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"), {SDevelopers});
    // Changes which system the peer claims to be: the name stays "Acme" and the ID differs. Clear
    // drops the fixture's entries too, so version and name are given again.
    const auto system = [&](const char* AId) {
        peer.Info->Clear();
        peer.Info->Add(QStringLiteral("serverVersion"), TVariant(QStringLiteral("1.3.18")), QString());
        peer.Info->Add(QStringLiteral("systemName"), TVariant(QStringLiteral("Acme")), QString());
        peer.Info->Add(QStringLiteral("systemId"), TVariant(QString::fromLatin1(AId)), QString());
    };
    struct TCase {
        const char* Id;
        QString Type;
        bool Developer;
        const char* Cache;
        // Null means that the system root is not checked in that row.
        const char* Data; // the system root, when it is not in the cache
    };
    // The first system of the name keeps the folders an earlier version named by the name alone.
    const TCase cases[] = {
        {"a1", SDesktop, false, "cache/Quorvane/Acme/", "data/Quorvane/Acme/"},
        {"b2", SDesktop, false, "cache/Quorvane/Acme-b2/", "data/Quorvane/Acme-b2/"},
        {"a1", SDesktop, false, "cache/Quorvane/Acme/", "data/Quorvane/Acme/"},
        {"b2", SCommand, false, "cache/Quorvane/Acme-b2/ann/", nullptr},
        {"a1", SCommand, false, "cache/Quorvane/Acme/ann/", nullptr},
        {"b2", SDesktop, true, "cache/Quorvane/Acme-dev/", nullptr},
        {"a1", SDesktop, true, "cache/Quorvane/Acme-dev-a1/", nullptr},
    };
    // The rows depend on their order, as a name belongs to the first system that uses it. a1 comes
    // first and takes "Acme", b2 then gets "Acme-b2", and the third row shows a1 returning to its
    // own folder. The developer folders are claimed separately: there b2 comes first and takes
    // "Acme-dev", so a1 gets "Acme-dev-a1". Moving a row changes the folders expected after it.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Id) + ' ' + c.Type.toStdString() + (c.Developer ? " developer" : ""));
        system(c.Id);
        ASSERT_TRUE(Login(QStringLiteral("ann"), c.Type, c.Developer));
        EXPECT_EQ(Environment().fCacheRootDir, TestHome().Path(QString::fromLatin1(c.Cache)));
        if (c.Data) {
            EXPECT_EQ(Environment().fSystemRootDir, TestHome().Path(QString::fromLatin1(c.Data)));
        }
        EXPECT_TRUE(QFileInfo(Environment().fClassRootDir).isDir());
        // Without the logout the client could go on with the server information of the previous
        // row and miss the other ID.
        client->Logout();
    }
}

TEST_F(ClientFixture, NamesThatAreNoFolderAreRefusedAndNothingIsMade) {
    // Called for its effect alone: whatever the first use of the environment creates is then
    // already in the snapshot and is not blamed on a login.
    Environment();
    const QStringList before = Tree();
    struct TCase {
        QString User;
        QString System;
    };
    const TCase cases[] = {
        {QStringLiteral("../.."), QStringLiteral("Acme")},
        {QStringLiteral("."), QStringLiteral("Acme")},
        {QString(), QStringLiteral("Acme")},
        {QStringLiteral("ann"), QStringLiteral("..")},
    };
    for (const TCase& c : cases) {
        peer.Info->Clear();
        peer.Info->Add(QStringLiteral("serverVersion"), TVariant(QStringLiteral("1.3.18")), QString());
        peer.Info->Add(QStringLiteral("systemName"), TVariant(c.System), QString());
        // For the empty name the peer's row says "x" while the login sends "". The error expected
        // below names '' and not 'x', so the folder is taken from the name given at the login.
        peer.User(c.User.isEmpty() ? QStringLiteral("x") : c.User, QString());
        const QString refused = c.System == u".." ? c.System : c.User;
        // The command type is used because it makes a folder of the user's name, so a bad user
        // name and a bad system name are both refused in one way.
        EXPECT_EQ(ErrorText([&] { Login(c.User, SCommand); }),
                  QStringLiteral("'%1' cannot be used as a folder name").arg(refused))
            << c.User.toStdString();
        EXPECT_FALSE(client->GetIsLoggedUser());
    }
    // One comparison after all the cases is enough, as a folder left by any of them would still be
    // there. The names must therefore be checked before the first folder is made.
    EXPECT_EQ(Tree(), before);
}

// ----- the logout and the server information -----

TEST_F(ClientFixture, LogoutSendsOneLogoutAndEveryListIsReadAgain) {
    ASSERT_TRUE(Login());
    EXPECT_EQ(client->GetSystemName(), QStringLiteral("Acme"));
    // The login and the question for the system name share one request, since the information is
    // kept while the user is logged in.
    EXPECT_EQ(peer.Count(RequestID::ServerInfo), 1);
    client->Logout();
    client->Logout();
    // The second Logout finds no login and sends nothing.
    EXPECT_EQ(peer.Count(RequestID::Logout), 1);
    EXPECT_FALSE(client->GetIsLoggedUser());
    EXPECT_EQ(client->GetSystemName(), QStringLiteral("Acme"));
    // The name asked for after the logout cost a second request: the logout has dropped the kept
    // information, and the client can fetch it again without a user.
    EXPECT_EQ(peer.Count(RequestID::ServerInfo), 2);
    // A session whose login is gone still ends quietly.
    ASSERT_TRUE(Login());
    EXPECT_NO_THROW(client.reset());
    // The destructor of a logged-in client sends a logout of its own, which makes two with the one
    // above.
    EXPECT_EQ(peer.Count(RequestID::Logout), 2);
}

TEST_F(ClientFixture, ABadSystemKeyIsTheDecodingError) {
    // The asterisk is no Base64 character. The login still succeeds, as the key is decoded when
    // somebody asks for it, and the error belongs to that call.
    peer.Info->Add(QStringLiteral("EncryptionKey"), TVariant(QStringLiteral("not*base64")), QString());
    ASSERT_TRUE(Login());
    EXPECT_THROW(client->Session()->GetSystemEncryptionKey(), EConvertError);
    // The peer was given no such entry, and a missing entry reads as an empty text, not as an
    // error.
    EXPECT_TRUE(client->Session()->GetServerAIApiKey().isEmpty());
}

TEST_F(ClientFixture, CloneIsNotLoggedInAndCannotBeClonedAgain) {
    ASSERT_TRUE(Login());
    // The clone belongs to the caller but holds a plain pointer to the client. It ends with the
    // test's body, before TearDown destroys that client.
    std::unique_ptr<TSession> clone = client->Session()->Clone();
    EXPECT_FALSE(clone->GetIsLoggedUser());
    EXPECT_TRUE(clone->GetIsClone());
    EXPECT_EQ(clone->fClient, client.get());
    EXPECT_EQ(ErrorText([&] { clone->Clone(); }), QStringLiteral("A cloned session cannot be cloned"));
}

// ----- server messages -----

struct TListener : TInterfacedObject, IOnClientConnectionTerminated, IOnServerMessageNotification {
    QStringList Heard;
    void OnClientConnectionTerminated(TObject*, const QString& ADescription) override {
        Heard << QStringLiteral("terminated ") + ADescription;
    }
    void OnServerMessageNotification(TObject*, const QString& AMessage, IParameters* AParams) override {
        Heard << QStringLiteral("message ") + AMessage + u' ' + AParams->Value(QStringLiteral("k")).AsString();
    }
};

// Takes just one of the two notifications, to show that a subscriber is not bothered with a kind
// of message it has no interface for.
struct TTerminatedOnly : TInterfacedObject, IOnClientConnectionTerminated {
    QStringList Heard;
    void OnClientConnectionTerminated(TObject*, const QString& ADescription) override { Heard << ADescription; }
};

TEST_F(ClientFixture, ServerMessagesReachSubscribersOnlyBackInTheLoop) {
    ASSERT_TRUE(Login());
    TRef<TListener> listener = MakeRef<TListener>();
    TRef<TTerminatedOnly> terminatedOnly = MakeRef<TTerminatedOnly>();
    // The listener has two notification interfaces and is subscribed through one of them. It must
    // hear both kinds, so the notifier has to look for the other interface itself.
    client->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(listener.get()));
    client->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(terminatedOnly.get()));

    // As the connection hands them over while it reads a request's answer.
    auto* server = dynamic_cast<TClientSession*>(client->Session()->GetOp());
    ASSERT_NE(server, nullptr);
    // Calls the session's handler directly, as no connection is involved. The lambda gives up its
    // reference on return while the delivery comes later, so the queued message must be kept alive
    // by the receiving side.
    const auto deliver = [&](uint32_t AType, const QString& AText) {
        TRef<TServerMessage> message = MakeRef<TServerMessage>(AType, AText);
        message->GetParams()->Add(QStringLiteral("k"), TVariant(QStringLiteral("v")));
        server->OnServerMessage(nullptr, message.get());
    };
    // The three types take three ways: 100001 arrives as a terminated connection, 100002 as a
    // notification with its parameter "k", and 100003 reaches nobody.
    deliver(100001, QStringLiteral("ended"));
    deliver(100002, QStringLiteral("hello"));
    deliver(100003, QStringLiteral("dropped"));
    // Nothing may be heard yet: a subscriber called in the middle of a request could start another
    // one on the same connection. The messages wait until the event loop runs below, and then keep
    // their order.
    EXPECT_TRUE(listener->Heard.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(listener->Heard, (QStringList{QStringLiteral("terminated ended"), QStringLiteral("message hello v")}));
    EXPECT_EQ(terminatedOnly->Heard, QStringList{QStringLiteral("ended")});
    // The cast is the one used for Subscribe, so the notifier gets the same interface pointer
    // back.
    client->GetNotifier()->Unsubscribe(static_cast<IOnClientConnectionTerminated*>(listener.get()));
    client->GetNotifier()->Unsubscribe(static_cast<IOnClientConnectionTerminated*>(terminatedOnly.get()));
}

TEST_F(ClientFixture, AMessageQueuedWhenTheClientEndsIsDropped) {
    TRef<TListener> listener = MakeRef<TListener>();
    client->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(listener.get()));
    TRef<TServerMessage> message = MakeRef<TServerMessage>(100001, QStringLiteral("late"));
    client->OnServerMessage(message.get());
    // The message is queued but the loop has not run. Running it afterwards must neither touch the
    // destroyed client nor call the listener.
    client.reset();
    EXPECT_NO_FATAL_FAILURE(QCoreApplication::processEvents());
    EXPECT_TRUE(listener->Heard.isEmpty());
}

// ----- record factories -----

TEST_F(ClientFixture, RecordFactoriesWithoutAUserRaiseBeforeTheNameIsLookedAt) {
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        const char* Error;
    };
    // The class "NOPE" does not exist, yet the errors speak of the missing user, so that check
    // comes before the lookup of the name. Each factory has its own wording, compared in full.
    const TCase cases[] = {
        {"NewDataRecord", [&] { client->NewDataRecord(QStringLiteral("NOPE"), nullptr); },
         "Cannot create a record with no user is logger in!"},
        {"NewDataRecords", [&] { client->NewDataRecords(QStringLiteral("NOPE"), false, nullptr); },
         "Cannot create a record with no logged in user!"},
        {"GetDataRecord", [&] { client->GetDataRecord(QStringLiteral("NOPE"), QStringLiteral("1"), false, nullptr); },
         "Cannot retrieve a record with no user is logger in!"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorText(c.Call), QString::fromLatin1(c.Error)) << c.Name;
}

TEST_F(ClientFixture, AClassTheUserCannotSeeIsNamedInTheError) {
    ASSERT_TRUE(Login());
    // One text serves for a class that does not exist and for one the user may not see, so the
    // error does not tell which it was. The peer's login answer holds a user and groups but no
    // classes, which makes "X" unknown.
    const QString unknown = QStringLiteral("Data Class X either does not exist, or you have insufficient rights");
    EXPECT_EQ(ErrorText([&] { client->NewDataRecord(QStringLiteral("X"), nullptr); }), unknown);
    EXPECT_EQ(ErrorText([&] { client->NewDataRecords(QStringLiteral("X"), false, nullptr); }), unknown);
    EXPECT_EQ(ErrorText([&] { client->GetDataRecord(QStringLiteral("X"), QStringLiteral("1"), false, nullptr); }),
              unknown);
}

TEST_F(ClientFixture, ScriptObjectsNeedAScriptContext) {
    // Looks for the sentence within the message and leaves open what an assertion puts around it.
    EXPECT_TRUE(ErrorText([&] { client->NewV8jsObject(); }).contains(QStringLiteral("Cannot create V8jsObject without JSContext!")));
    EXPECT_TRUE(ErrorText([&] { client->NewV8PromiseResolver(); })
                    .contains(QStringLiteral("Cannot create V8PromiseResolver without JSContext!")));
}

TEST_F(ClientFixture, AdministratorChecksForAPlainUser) {
    ASSERT_TRUE(Login());
    EXPECT_FALSE(client->GetIsLoggedAdministrator());
    // The count is taken after the login and compared at the end: being refused these
    // administrator calls must not cost the user the session.
    const int32_t before = peer.Count(RequestID::Logout);
    EXPECT_FALSE(client->GetLockedRecords());
    EXPECT_FALSE(client->GetLoggedUsers());
    // Caught by hand and not through ErrorText, because the severity matters as well: the refusal
    // is a warning. ADD_FAILURE covers the path on which nothing is thrown.
    try {
        client->Session()->GranteeResetPassword(QStringLiteral("U-bob"), QStringLiteral("x"));
        ADD_FAILURE() << "no refusal";
    } catch (const EBaseError& e) {
        EXPECT_EQ(e.Severity(), esWarning);
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Only administrators can resset user passwords!"));
    }
    EXPECT_EQ(peer.Count(RequestID::Logout), before);
}

// ----- the session's script side -----

// The wrappers' recording server that also reads a record by storage alone (R1 is an app record)
// and answers every SQL text with two rows, both written into its journal.
class TScriptsServer : public ScriptEngineTests::TWrappersServer {
public:
    // An empty reference: this server offers no events, and the session has to live without a
    // dispatcher.
    TRef<ISessionEventDispatcher> GetEventDispatcher() override { return {}; }
    TRef<IData> RecordRead(ITransaction*, IStorage* AStorage, const QString& AID) override {
        // A missing storage is written as "-", so the journal tells a null apart from a storage
        // with an empty name.
        Calls << QStringLiteral("RecordRead storage=%1 %2").arg(AStorage ? AStorage->GetName() : QStringLiteral("-"), AID);
        QList<TVariantArray> rows;
        // Any ID other than R1 gives a table with fields but no row, which is how this server says
        // that a record was not found. The CLS column is what lets the client find the record's
        // class when the request names none.
        if (AID == u"R1") rows << TVariantArray{AID, QStringLiteral("SYS$APP"), QStringLiteral("Ledger")};
        return TRef<IData>(ClientDataTests::Table({"ID", "CLS", "NAME"}, rows).get());
    }
    TRef<IData> ExecuteSQL(ITransaction*, const TStorageArray& AStorages, const QString& ASQL, IParameters*) override {
        Calls << QStringLiteral("ExecuteSQL storages=%1 %2").arg(AStorages.size()).arg(ASQL);
        // The same two rows whatever the text or the storages. They have no CLS column, so the
        // class of the records must come from the caller.
        return TRef<IData>(ClientDataTests::Table({"ID", "NAME"}, {TVariantArray{QStringLiteral("A1"), QStringLiteral("one")},
                                                                  TVariantArray{QStringLiteral("A2"), QStringLiteral("two")}})
                               .get());
    }
};

// A report the client's error callback received, with its frames' sources and lines.
struct TClientReport {
    int32_t Kind = 0;
    QString Text;
    QStringList Frames;
};

// A client over the recording server, its session logged in as the administrator "ann" with the
// app class; the engine and context are the tests' to start.
struct ClientScriptsFixture : ::testing::Test {
    // Members are destroyed from the last to the first: the client goes before the reports its
    // callback writes to, before the server it talks to, and before the folder that holds its
    // files.
    QTemporaryDir Home;
    TRef<TScriptsServer> Server{new TScriptsServer()};
    std::vector<TClientReport> Reports;
    std::unique_ptr<TYRClient> client;

    void SetUp() override {
        ASSERT_TRUE(Home.isValid());
        // Unlike a factory that makes new sessions, this one hands out the same server each time,
        // so the calls of all sessions meet in one journal.
        client = std::make_unique<TYRClient>([this] { return TRef<ISession>(Server.get()); },
                                             [this](TErrorData* AError) { Keep(AError); });
        // No login is sent; the helper prepares the session directly. The canonical path has
        // symbolic links resolved, so file names from scripts compare equal even where the
        // temporary folder is reached through a link.
        ClientAppsTests::PrepareAppsSession(*client->Session(), Server.get(), QDir(Home.path()).canonicalPath());
        ScriptEngineTests::LayOutForContexts(*client->Session());
        QDir().mkpath(client->Session()->fAppsRootDir);
    }
    void TearDown() override { client.reset(); }
    // A context with the real bootstrap.
    void StartContext() {
        // The container is stored first because the bootstrap already runs inside JSContextCreate.
        // The test must have created the engine before it calls this.
        ScriptEngineTests::StoreContainer(*Server);
        client->JSContextCreate(false);
    }

    // Copies the report into strings of its own, as the data behind the pointers is the caller's
    // and need not outlast the callback. A null text becomes an empty one. A frame is kept as file
    // name and line, such as "probe.js:1", so the temporary folder plays no part in comparisons.
    void Keep(TErrorData* AError) {
        const auto text = [](const char16_t* AText) { return AText ? QString::fromUtf16(AText) : QString(); };
        TClientReport report{AError->_kind, text(AError->_error), {}};
        for (int32_t i = 0; i < AError->_call_stack_size; ++i)
            report.Frames << QStringLiteral("%1:%2")
                                 .arg(QFileInfo(text(AError->_call_stack[i]._source_url)).fileName())
                                 .arg(AError->_call_stack[i]._line);
        Reports.push_back(report);
    }
    TDataClass* AppClass() { return client->Session()->GetAppDataClass(); }
    TSessionScripts& Scripts() { return TSessionScripts::Of(*client->Session()); }
    // No separator is added, so the apps root has to end with one. The file need not exist: the
    // name merely labels a script that is passed as text.
    QString ScriptName(const char* AName) { return client->Session()->fAppsRootDir + QLatin1String(AName); }
};

TEST_F(ClientScriptsFixture, ScriptHelpersWithoutAContextRaiseTheirAssertions) {
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        const char* Error;
    };
    const TCase cases[] = {
        {"JSEval", [&] { client->JSEval<QString>(QStringLiteral("'x'"), ScriptName("a.js")); },
         "Cannot evaluate JavaScript without JSContext!"},
        {"NewV8Object", [&] { client->NewV8Object<TUIAttributeValue>(); }, "Cannot create V8Object without JSContext!"},
    };
    // The first round has no engine and the second has an engine but no context. Both must end in
    // the same assertion, since what the helpers need is the context.
    for (bool engine : {false, true}) {
        if (engine) client->JSEngineCreate();
        for (const TCase& c : cases)
            EXPECT_TRUE(ErrorText(c.Call).contains(QLatin1String(c.Error))) << c.Name << " engine=" << engine;
    }
}

TEST_F(ClientScriptsFixture, ScriptHelpersReachTheSessionsContext) {
    // The engine comes first, as a context is made within it.
    client->JSEngineCreate();
    StartContext();
    Tv8Context* context = Scripts().Context();
    ASSERT_NE(context, nullptr);

    // The script comes first, its name second; the name is what the script's stack tells.
    EXPECT_EQ(client->JSEval<int32_t>(QStringLiteral("6 * 7"), ScriptName("answer.js")), 42);
    EXPECT_TRUE(client->JSEval<QString>(QStringLiteral("new Error('x').stack"), ScriptName("named.js"))
                    .contains(QStringLiteral("named.js")));
    QString succeeded;
    // The callback must have run by the time JSEval returns, since its result is read on the next
    // line without any event loop.
    client->JSEval<QString>(QStringLiteral("'done'"), ScriptName("b.js"),
                            [&](const QString& AResult) { succeeded = AResult; });
    EXPECT_EQ(succeeded, QStringLiteral("done"));

    const TRef<TUIAttributeValue> value = client->NewV8Object<TUIAttributeValue>();
    ASSERT_TRUE(value);
    // The object is bound to the session's own context, so it can be used by scripts that run
    // there.
    EXPECT_EQ(value->_js_context, context);
}

TEST_F(ClientScriptsFixture, RecordHelpersReachTheSessionsScriptSide) {
    // A set of the first record's class holding the records in order; none for none.
    const TRef<TDataRecord> first = client->NewDataRecord(static_cast<IDataClass*>(AppClass()), nullptr);
    const TRef<TDataRecord> second = client->NewDataRecord(static_cast<IDataClass*>(AppClass()), nullptr);
    const TRef<TDataRecords> set = client->FromArray({first.get(), second.get()});
    ASSERT_TRUE(set);
    EXPECT_EQ(set->DataClass(), AppClass());
    ASSERT_EQ(set->Count(), 2);
    // Compared by address: the set holds the very records that were passed in, not copies of them.
    EXPECT_EQ(set->Get<TDataRecord>(0), first.get());
    EXPECT_EQ(set->Get<TDataRecord>(1), second.get());
    EXPECT_FALSE(client->FromArray({}));

    // By storage alone: the request names no class, the row names the record's.
    const TRef<IStorage> storage(new ClientModelTests::TTestStorage(QStringLiteral("MAIN")));
    // The class is found through the row: R1 has SYS$APP in its CLS column, and the record comes
    // back with the app class.
    const TRef<TDataRecord> read = client->GetDataRecord(storage.get(), QStringLiteral("R1"), nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->DataClass(), AppClass());
    EXPECT_EQ(V2Str(read->GetValueByName(QStringLiteral("NAME"))), QStringLiteral("Ledger"));
    EXPECT_FALSE(client->GetDataRecord(storage.get(), QStringLiteral("R2"), nullptr));
    // The whole journal is compared, so it also shows that making the two new records and their
    // set asked the server for nothing it records.
    EXPECT_EQ(Server->Calls, (QStringList{QStringLiteral("RecordRead storage=MAIN R1"),
                                          QStringLiteral("RecordRead storage=MAIN R2")}));

    // Emptied so that the comparison below sees the SQL request alone.
    Server->Calls.clear();
    const TRef<TDataRecords> rows = client->ExecuteSQL<TDataRecords>(
        TStorageArray{storage}, static_cast<IDataClass*>(AppClass()), QStringLiteral("select 1"), nullptr, nullptr);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->DataClass(), AppClass());
    // The set comes back opened with both rows loaded, and the journal shows that one request was
    // enough for it.
    EXPECT_TRUE(rows->IsOpened());
    EXPECT_EQ(rows->Count(), 2);
    EXPECT_EQ(Server->Calls, QStringList{QStringLiteral("ExecuteSQL storages=1 select 1")});
}

TEST_F(ClientScriptsFixture, ReportsCarryTheFramesOfTheRunningScriptWhileTheEngineLives) {
    // The hook is a callable the session holds. It is empty as long as there is no engine to ask,
    // and code that reports an error tests it before use.
    EXPECT_FALSE(client->Session()->JSGetStackFrames) << "no engine, no frames";
    client->JSEngineCreate();
    // A global of the test's own that reports while the script runs.
    Scripts().Engine()->Function<void>(QStringLiteral("probe"), [this](Tv8Context*) {
        // The 5 is the most frames the report may carry; the 1 is the kind of the report, which
        // unlike kind 0 below brings frames with it.
        client->Error(1, QStringLiteral("probe"), TVariant(), 5);
    });
    StartContext();
    // Drops whatever the start of the context may have reported, so that index 0 is the probe's
    // report.
    Reports.clear();
    client->JSEval<TVoid>(QStringLiteral("function inner() { probe(); }\nfunction outer() { inner(); }\nouter();"),
                          ScriptName("probe.js"));
    ASSERT_EQ(Reports.size(), 1U);
    EXPECT_EQ(Reports[0].Text, QStringLiteral("probe"));
    // The innermost first, at most the five asked for (the evaluator's own frames follow the script's).
    EXPECT_EQ(Reports[0].Frames.mid(0, 3),
              (QStringList{QStringLiteral("probe.js:1"), QStringLiteral("probe.js:2"), QStringLiteral("probe.js:3")}));
    // Three frames are the script's and the evaluator's own fill the rest up to the limit of five.
    EXPECT_EQ(Reports[0].Frames.size(), 5);

    // Information carries none; outside a script there are none.
    client->Error(0, QStringLiteral("info"), TVariant(), 5);
    // The same kind and the same limit as in the probe, but called from C++ with no script
    // running, so the stack is empty.
    client->Error(1, QStringLiteral("idle"), TVariant(), 5);
    ASSERT_EQ(Reports.size(), 3U);
    EXPECT_TRUE(Reports[1].Frames.isEmpty());
    EXPECT_TRUE(Reports[2].Frames.isEmpty());

    // The hook reaches into the engine, so it must be gone as soon as the engine is; the next
    // engine sets a new one.
    client->JSEngineDestroy();
    EXPECT_FALSE(client->Session()->JSGetStackFrames) << "the ended engine's hook is gone";
    client->JSEngineCreate();
    EXPECT_TRUE(client->Session()->JSGetStackFrames);
    // This time the engine is still alive and the whole script side is dropped, a second way to
    // its end that must clear the hook too.
    client->Session()->fScripts.reset();
    EXPECT_FALSE(client->Session()->JSGetStackFrames) << "the script side's end clears it too";
}

// ----- system modules -----

TEST(ClientModulesTest, SystemModulesAreCopiedOnceAndDoneIsCalledEachTime) {
    QTemporaryDir folder;
    const QString program = folder.path() + QStringLiteral("/program/");
    // The module has a nested folder, so the copy has to go through subfolders and not just take
    // the files at the top.
    QDir().mkpath(program + QStringLiteral("node_modules/left-pad/lib"));
    QFile file(program + QStringLiteral("node_modules/left-pad/lib/index.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("module.exports = 1;\n");
    file.close();
    TYREnvironment& environment = Environment();
    // Both folders belong to the process-wide environment, so the old values are kept here and put
    // back at the end.
    const QString appDir = environment.fAppDir, systemRoot = environment.fSystemRootDir;
    environment.fAppDir = program;
    environment.SetSystemRootDir(folder.path() + QStringLiteral("/system/"));

    // The callbacks may come from another thread, so the list and the counter are touched under
    // this lock alone while a round is running.
    std::mutex lock;
    std::condition_variable changed;
    QStringList progress;
    int32_t done = 0;
    const auto run = [&] {
        TYRClient::JSInitSystemModules(
            [&](const QString& AName) {
                const std::lock_guard guard(lock);
                progress << AName;
            },
            [&] {
                const std::lock_guard guard(lock);
                ++done;
                changed.notify_all();
            });
    };
    // The second round finds the module already copied. It must still call the done callback, or a
    // caller waiting for it would hang.
    for (int32_t round = 1; round <= 2; ++round) {
        run();
        // The lock is taken after run() has returned, so a callback on this very thread would not
        // block itself. The condition is checked before waiting: if done has already reached the
        // round's number, the wait ends at once and no wake-up is missed.
        std::unique_lock wait(lock);
        ASSERT_TRUE(changed.wait_for(wait, std::chrono::seconds(30), [&] { return done == round; }));
    }
    // Two rounds but one entry: progress is told for a module that is really copied, not for one
    // already in place.
    EXPECT_EQ(progress, QStringList{QStringLiteral("left-pad")});
    EXPECT_TRUE(QFileInfo::exists(folder.path() + QStringLiteral("/system/node_modules/left-pad/lib/index.js")));
    environment.fAppDir = appDir;
    environment.SetSystemRootDir(systemRoot);
}

TEST(ClientVersionTest, TheClientsVersionIsCompared) {
    // The version cases of the login tests are built around this number, so raising the client's
    // version means changing them as well.
    EXPECT_EQ(TYRClient::GetVersion(), QStringLiteral("1.3.18"));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 3, 18, vctExact));
    // The client's version stands on the left of the comparison: 1.3.18 is smaller than 1.4.0 and
    // greater than 1.3.17. An equal version is not greater, but it satisfies the check for exact
    // and greater.
    EXPECT_TRUE(TYRClient::CheckVersion(1, 4, 0, vctSmaller));
    EXPECT_FALSE(TYRClient::CheckVersion(1, 3, 18, vctGreater));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 3, 18, vctExactAndGreater));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 3, 17, vctGreater));
}

} // namespace
