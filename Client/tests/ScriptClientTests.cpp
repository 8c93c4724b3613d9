// The program-level client object over a fake server: the login's refusals and version checks,
// developer mode, the folders of the session (and the names refused as folders), the logout, the
// hand-over of server messages to the main thread, the record factories' checks and the copy of
// the system modules.
#include "ScriptClientFakeServer.h"
#include "TestHome.h"

#include "Client.Events.h"
#include "Client.h"
#include "v8.h"

#include "Common.Environment.h"
#include "Common.Exception.h"
#include "Common.Parameters.h"
#include "Common.ServerMessage.h"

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

const QString SCommand = QStringLiteral("quor.vane.cmd");
const QString SDesktop = QStringLiteral("quor.vane.cv");
const QString SDevelopers = QStringLiteral("0000000000000000000000000000000D");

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
    QDirIterator it(TestHome().Dir.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

struct ClientFixture : ::testing::Test {
    TLoginPeer peer;
    std::unique_ptr<TYRClient> client;
    QString previousCacheRoot, previousSystemRoot;

    void SetUp() override {
        previousCacheRoot = Environment().fCacheRootDir;
        previousSystemRoot = Environment().fSystemRootDir;
        peer.Info->Add(QStringLiteral("serverVersion"), TVariant(QStringLiteral("1.3.18")), QString());
        peer.Info->Add(QStringLiteral("systemName"), TVariant(QStringLiteral("Acme")), QString());
        peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"));
        client = std::make_unique<TYRClient>(peer.Creator(), TErrorCallback());
    }
    void TearDown() override {
        client.reset();
        Environment().SetCacheRootDir(previousCacheRoot);
        Environment().SetSystemRootDir(previousSystemRoot);
    }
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
    const TCase cases[] = {
        {"refused", [](TLoginPeer& APeer) { APeer.Refuse = true; }},
        {"no tables", [](TLoginPeer& APeer) { APeer.Tables.clear(); }},
        {"no rows", [](TLoginPeer& APeer) { APeer.Tables.front()->SetRecordsCount(0); }},
    };
    for (const TCase& c : cases) {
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
    const TCase cases[] = {
        {"1.3.18", ""},
        {"1.3.99", ""},
        {"1.4.0", "Client application 1.3.18 reuires server version 1.3. Current server version 1.4.0"},
        {"1", "Client application 1.3.18 reuires server version 1.3. Current server version 1"},
    };
    for (const TCase& c : cases) {
        peer.Info->Clear();
        peer.Info->Add(QStringLiteral("serverVersion"), TVariant(QString::fromLatin1(c.Version)), QString());
        EXPECT_EQ(ErrorText([&] { Login(); }), QString::fromLatin1(c.Error)) << c.Version;
        EXPECT_EQ(client->GetIsLoggedUser(), *c.Error == 0) << c.Version;
        client->Logout();
    }
}

TEST_F(ClientFixture, DeveloperModeOnlyForTheDevelopersGroupMemberWhoAsks) {
    peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"), {SDevelopers});
    ASSERT_TRUE(Login(QStringLiteral("ann"), SDesktop, true));
    EXPECT_TRUE(client->GetIsDeveloperMode());
    EXPECT_EQ(client->GetLanguage(), QStringLiteral("en-US"));
    EXPECT_TRUE(Environment().fCacheRootDir.endsWith(QStringLiteral("/Quorvane/Acme-dev/")));

    // A member who does not ask, and one who asks but is no member: the user's own language and a
    // system root in the data folder.
    for (const QStringList& groups : {QStringList{SDevelopers}, QStringList{QStringLiteral("G1")}}) {
        peer.User(QStringLiteral("ann"), QStringLiteral("de-AT"), groups);
        ASSERT_TRUE(Login(QStringLiteral("ann"), SDesktop, groups.front() != SDevelopers));
        EXPECT_FALSE(client->GetIsDeveloperMode());
        EXPECT_EQ(client->GetLanguage(), QStringLiteral("de-AT"));
        EXPECT_EQ(Environment().fSystemRootDir, TestHome().Path(QStringLiteral("data/Quorvane/Acme/")));
        EXPECT_EQ(Environment().fCacheRootDir, TestHome().Path(QStringLiteral("cache/Quorvane/Acme/")));
    }
    Environment().SetApplicationLanguage(QStringLiteral("en-US"));
}

TEST_F(ClientFixture, LocalizationLoggingHoldsOnlyInDeveloperMode) {
    client->SetEnableLocalizationLogging(true);
    EXPECT_TRUE(client->GetEnableLocalizationLogging());
    ASSERT_TRUE(Login());
    EXPECT_FALSE(client->GetEnableLocalizationLogging());
    Environment().SetApplicationLanguage(QStringLiteral("en-US"));
}

TEST_F(ClientFixture, CommandRunnerUsersGetRootsOfTheirOwn) {
    peer.User(QStringLiteral("ann"), QString());
    ASSERT_TRUE(Login(QStringLiteral("ann"), SCommand));
    const QString ann = Environment().fCacheRootDir;
    peer.User(QStringLiteral("bob"), QString());
    ASSERT_TRUE(Login(QStringLiteral("bob"), SCommand));
    const QString bob = Environment().fCacheRootDir;
    EXPECT_EQ(ann, TestHome().Path(QStringLiteral("cache/Quorvane/Acme/ann/")));
    EXPECT_EQ(bob, TestHome().Path(QStringLiteral("cache/Quorvane/Acme/bob/")));
    EXPECT_TRUE(QFileInfo(bob + QStringLiteral("Classes")).isDir());
    EXPECT_TRUE(QFileInfo(bob + QStringLiteral("node_modules")).isDir());
}

TEST_F(ClientFixture, NamesThatAreNoFolderAreRefusedAndNothingIsMade) {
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
        peer.User(c.User.isEmpty() ? QStringLiteral("x") : c.User, QString());
        const QString refused = c.System == u".." ? c.System : c.User;
        EXPECT_EQ(ErrorText([&] { Login(c.User, SCommand); }),
                  QStringLiteral("'%1' cannot be used as a folder name").arg(refused))
            << c.User.toStdString();
        EXPECT_FALSE(client->GetIsLoggedUser());
    }
    EXPECT_EQ(Tree(), before);
}

// ----- the logout and the server information -----

TEST_F(ClientFixture, LogoutSendsOneLogoutAndEveryListIsReadAgain) {
    ASSERT_TRUE(Login());
    EXPECT_EQ(client->GetSystemName(), QStringLiteral("Acme"));
    EXPECT_EQ(peer.Count(RequestID::ServerInfo), 1);
    client->Logout();
    client->Logout();
    EXPECT_EQ(peer.Count(RequestID::Logout), 1);
    EXPECT_FALSE(client->GetIsLoggedUser());
    EXPECT_EQ(client->GetSystemName(), QStringLiteral("Acme"));
    EXPECT_EQ(peer.Count(RequestID::ServerInfo), 2);
    // A session whose login is gone still ends quietly.
    ASSERT_TRUE(Login());
    EXPECT_NO_THROW(client.reset());
    EXPECT_EQ(peer.Count(RequestID::Logout), 2);
}

TEST_F(ClientFixture, ABadSystemKeyIsTheDecodingError) {
    peer.Info->Add(QStringLiteral("EncryptionKey"), TVariant(QStringLiteral("not*base64")), QString());
    ASSERT_TRUE(Login());
    EXPECT_THROW(client->Session()->GetSystemEncryptionKey(), EConvertError);
    EXPECT_TRUE(client->Session()->GetServerAIApiKey().isEmpty());
}

TEST_F(ClientFixture, CloneIsNotLoggedInAndCannotBeClonedAgain) {
    ASSERT_TRUE(Login());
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

struct TTerminatedOnly : TInterfacedObject, IOnClientConnectionTerminated {
    QStringList Heard;
    void OnClientConnectionTerminated(TObject*, const QString& ADescription) override { Heard << ADescription; }
};

TEST_F(ClientFixture, ServerMessagesReachSubscribersOnlyBackInTheLoop) {
    ASSERT_TRUE(Login());
    TRef<TListener> listener = MakeRef<TListener>();
    TRef<TTerminatedOnly> terminatedOnly = MakeRef<TTerminatedOnly>();
    client->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(listener.get()));
    client->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(terminatedOnly.get()));

    // As the connection hands them over while it reads a request's answer.
    auto* server = dynamic_cast<TClientSession*>(client->Session()->GetOp());
    ASSERT_NE(server, nullptr);
    const auto deliver = [&](uint32_t AType, const QString& AText) {
        TRef<TServerMessage> message = MakeRef<TServerMessage>(AType, AText);
        message->GetParams()->Add(QStringLiteral("k"), TVariant(QStringLiteral("v")));
        server->OnServerMessage(nullptr, message.get());
    };
    deliver(100001, QStringLiteral("ended"));
    deliver(100002, QStringLiteral("hello"));
    deliver(100003, QStringLiteral("dropped"));
    EXPECT_TRUE(listener->Heard.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(listener->Heard, (QStringList{QStringLiteral("terminated ended"), QStringLiteral("message hello v")}));
    EXPECT_EQ(terminatedOnly->Heard, QStringList{QStringLiteral("ended")});
    client->GetNotifier()->Unsubscribe(static_cast<IOnClientConnectionTerminated*>(listener.get()));
    client->GetNotifier()->Unsubscribe(static_cast<IOnClientConnectionTerminated*>(terminatedOnly.get()));
}

TEST_F(ClientFixture, AMessageQueuedWhenTheClientEndsIsDropped) {
    TRef<TListener> listener = MakeRef<TListener>();
    client->GetNotifier()->Subscribe(static_cast<IOnClientConnectionTerminated*>(listener.get()));
    TRef<TServerMessage> message = MakeRef<TServerMessage>(100001, QStringLiteral("late"));
    client->OnServerMessage(message.get());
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
    const QString unknown = QStringLiteral("Data Class X either does not exist, or you have insufficient rights");
    EXPECT_EQ(ErrorText([&] { client->NewDataRecord(QStringLiteral("X"), nullptr); }), unknown);
    EXPECT_EQ(ErrorText([&] { client->NewDataRecords(QStringLiteral("X"), false, nullptr); }), unknown);
    EXPECT_EQ(ErrorText([&] { client->GetDataRecord(QStringLiteral("X"), QStringLiteral("1"), false, nullptr); }),
              unknown);
}

TEST_F(ClientFixture, ScriptObjectsNeedAScriptContext) {
    EXPECT_TRUE(ErrorText([&] { client->NewV8jsObject(); }).contains(QStringLiteral("Cannot create V8jsObject without JSContext!")));
    EXPECT_TRUE(ErrorText([&] { client->NewV8PromiseResolver(); })
                    .contains(QStringLiteral("Cannot create V8PromiseResolver without JSContext!")));
}

TEST_F(ClientFixture, AdministratorChecksForAPlainUser) {
    ASSERT_TRUE(Login());
    EXPECT_FALSE(client->GetIsLoggedAdministrator());
    const int32_t before = peer.Count(RequestID::Logout);
    EXPECT_FALSE(client->GetLockedRecords());
    EXPECT_FALSE(client->GetLoggedUsers());
    try {
        client->Session()->GranteeResetPassword(QStringLiteral("U-bob"), QStringLiteral("x"));
        ADD_FAILURE() << "no refusal";
    } catch (const EBaseError& e) {
        EXPECT_EQ(e.Severity(), esWarning);
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Only administrators can resset user passwords!"));
    }
    EXPECT_EQ(peer.Count(RequestID::Logout), before);
}

// ----- system modules -----

TEST(ClientModulesTest, SystemModulesAreCopiedOnceAndDoneIsCalledEachTime) {
    QTemporaryDir folder;
    const QString program = folder.path() + QStringLiteral("/program/");
    QDir().mkpath(program + QStringLiteral("node_modules/left-pad/lib"));
    QFile file(program + QStringLiteral("node_modules/left-pad/lib/index.js"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("module.exports = 1;\n");
    file.close();
    TYREnvironment& environment = Environment();
    const QString appDir = environment.fAppDir, systemRoot = environment.fSystemRootDir;
    environment.fAppDir = program;
    environment.SetSystemRootDir(folder.path() + QStringLiteral("/system/"));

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
    for (int32_t round = 1; round <= 2; ++round) {
        run();
        std::unique_lock wait(lock);
        ASSERT_TRUE(changed.wait_for(wait, std::chrono::seconds(30), [&] { return done == round; }));
    }
    EXPECT_EQ(progress, QStringList{QStringLiteral("left-pad")});
    EXPECT_TRUE(QFileInfo::exists(folder.path() + QStringLiteral("/system/node_modules/left-pad/lib/index.js")));
    environment.fAppDir = appDir;
    environment.SetSystemRootDir(systemRoot);
}

TEST(ClientVersionTest, TheClientsVersionIsCompared) {
    EXPECT_EQ(TYRClient::GetVersion(), QStringLiteral("1.3.18"));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 3, 18, vctExact));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 4, 0, vctSmaller));
    EXPECT_FALSE(TYRClient::CheckVersion(1, 3, 18, vctGreater));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 3, 18, vctExactAndGreater));
    EXPECT_TRUE(TYRClient::CheckVersion(1, 3, 17, vctGreater));
}

} // namespace
