// The program-level client object against the real server program: the administrator's login
// and a wrong password, a new login after the server restarted, a clone, and the cache folders
// that ClearCache empties.
#include "Client/tests/ClientE2ESupport.h"
#include "Common/tests/TestHome.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Grantees.h"
#include "Client/script/Client.h"

#include "Common/Common.Cache.h"
#include "Common/Common.Environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace ClientTests;

// The client lives inside the base fixture's set-up and tear-down: it is built after the base's
// SetUp and destroyed before the base's TearDown, so that a server is there for its whole life.
class ClientObjectE2ETest : public TClientE2ETest {
protected:
    void SetUp() override {
        TClientE2ETest::SetUp();
        // Each call of the factory makes a new TClientSession and hands it out under its interface
        // type; the inner reference keeps the object alive until the outer one holds it.
        client = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                             TErrorCallback());
    }
    void TearDown() override {
        // A client destroyed while logged in still sends a logout, so it has to go before the base
        // ends the server.
        client.reset();
        TClientE2ETest::TearDown();
    }
    QString Address() const { return QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort); }
    bool LoginRoot(const QString& APassword) {
        return client->Login(Address(), QStringLiteral("root"), APassword, QStringLiteral("quor.vane.cv"), false);
    }
    // Makes missing parent folders first, since QFile::open creates the file but no folder. It
    // returns void because ASSERT_TRUE leaves the function with a plain return.
    static void WriteFile(const QString& APath, bool AReadOnly) {
        QDir().mkpath(QFileInfo(APath).path());
        QFile file(APath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // The mark is set last: a file that is already read-only could not be opened for writing.
        // ClearCache decides by this mark what it may delete.
        if (AReadOnly) QFile::setPermissions(APath, QFile::ReadOwner);
    }
    std::unique_ptr<TYRClient> client;
};

// A server of its own: after a refused login the server makes the next try of that user wait.
TEST_F(ClientObjectE2ETest, AWrongPasswordIsRefusedWithoutAUser) {
    EXPECT_FALSE(LoginRoot(QStringLiteral("wrong")));
    EXPECT_FALSE(client->GetIsLoggedUser());
}

TEST_F(ClientObjectE2ETest, RootLogsInWithAUserAndALanguage) {
    ASSERT_TRUE(LoginRoot(Server->RootPassword));
    ASSERT_TRUE(client->GetIsLoggedUser());
    EXPECT_EQ(client->GetLoggedUser()->GetName(), QStringLiteral("root"));
    EXPECT_TRUE(client->GetIsLoggedAdministrator());
    EXPECT_FALSE(client->GetLanguage().isEmpty());
    EXPECT_TRUE(client->Session()->CheckServerSupportSilent());
    EXPECT_EQ(client->GetApplicationType(), QStringLiteral("quor.vane.cv"));
    EXPECT_TRUE(QFileInfo(Environment().fClassRootDirNoTrailingDelimiter).isDir());
    EXPECT_TRUE(Environment().fCacheRootDir.endsWith(u'/' + client->GetSystemName() + u'/'));
}

TEST_F(ClientObjectE2ETest, DeveloperModeForTheDevelopersGroupMemberWhoAsks) {
    ASSERT_TRUE(LoginRoot(Server->RootPassword));
    // Root adds the membership before the clerk logs in, because the login itself settles whether
    // developer mode is granted.
    client->Session()->GranteeRelationAdd(SClerkID, QStringLiteral("0000000000000000000000000000000D"));
    // A second client in the same process shares Environment() with root's client, so the clerk's
    // login moves the cache root that root's login had set.
    TYRClient clerk([] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
    ASSERT_TRUE(clerk.Login(Address(), SClerk, SClerkPassword, QStringLiteral("quor.vane.cv"), true));
    EXPECT_TRUE(clerk.GetIsDeveloperMode());
    EXPECT_EQ(clerk.GetLanguage(), QStringLiteral("en-US"));
    EXPECT_TRUE(Environment().fCacheRootDir.endsWith(u'/' + clerk.GetSystemName() + QStringLiteral("-dev/")));
    // A plain user: no locks, no sessions, no reset of another's password.
    EXPECT_FALSE(clerk.GetIsLoggedAdministrator());
    EXPECT_FALSE(clerk.GetLockedRecords());
    EXPECT_FALSE(clerk.GetLoggedUsers());
    EXPECT_THROW(clerk.Session()->GranteeResetPassword(QStringLiteral("x"), QStringLiteral("y")), EClientError);
    clerk.Logout();
    // The membership still stands here; what changed is the last argument, so belonging to the
    // group without asking gives an ordinary login.
    ASSERT_TRUE(clerk.Login(Address(), SClerk, SClerkPassword, QStringLiteral("quor.vane.cv"), false));
    EXPECT_FALSE(clerk.GetIsDeveloperMode());
}

TEST_F(ClientObjectE2ETest, AfterAChangeTheNewPasswordLogsIn) {
    ASSERT_TRUE(LoginRoot(Server->RootPassword));
    const QString changed = QStringLiteral("Changed-Pw-9127");
    // The new password comes before the current one. The login below with the new password shows
    // that the server took the change.
    client->Session()->GranteeChangePassword(client->GetLoggedUser()->GetID(), changed, Server->RootPassword);
    client->Logout();
    ASSERT_TRUE(LoginRoot(changed));
    EXPECT_EQ(client->GetLoggedUser()->GetName(), QStringLiteral("root"));
    EXPECT_EQ(client->Session()->LoginPassword(), changed);
}

TEST_F(ClientObjectE2ETest, ReLoginAfterTheServerRestartedLogsInAsBefore) {
    ASSERT_TRUE(LoginRoot(Server->RootPassword));
    // The ID is copied out as a string, because a new login may replace the user object it came
    // from.
    const QString user = client->GetLoggedUser()->GetID();
    Server->Stop();
    Server->Start();
    // ReLogin takes no arguments, so host, user, password and application type must come from the
    // earlier Login.
    client->ReLogin();
    ASSERT_TRUE(client->GetIsLoggedUser());
    EXPECT_EQ(client->GetLoggedUser()->GetID(), user);
    // Address() is built again from the port after the restart, so this also holds the server to
    // its former port.
    EXPECT_EQ(client->LoginHost(), Address());
    EXPECT_EQ(client->GetApplicationType(), QStringLiteral("quor.vane.cv"));
}

TEST_F(ClientObjectE2ETest, ACloneIsNotLoggedInAndItsEndKeepsTheCacheFolders) {
    ASSERT_TRUE(LoginRoot(Server->RootPassword));
    // The switch is static and outlives this test's client, which is why the test turns it off
    // again at its end.
    TYRClient::SetEnableCache(true);
    const QString kept = Environment().fCacheRootDir + QStringLiteral("kept/file.bin");
    WriteFile(kept, true);
    {
        // The inner block ends the clone while the original session is still logged in. The clone
        // logs in first, so that its end is that of a session which was in use.
        std::unique_ptr<TSession> clone = client->Session()->Clone();
        EXPECT_FALSE(clone->GetIsLoggedUser());
        ASSERT_TRUE(clone->Login(Address(), QStringLiteral("root"), Server->RootPassword,
                                 QStringLiteral("quor.vane.cv"), false));
    }
    EXPECT_TRUE(QFileInfo::exists(kept));
    TYRClient::SetEnableCache(false);
}

TEST_F(ClientObjectE2ETest, ClearCacheRemovesOnlyReadOnlyFilesOfTheUsersClasses) {
    // Before a login nothing happens.
    EXPECT_NO_THROW(client->ClearCache());
    ASSERT_TRUE(LoginRoot(Server->RootPassword));
    TDataClasses* classes = client->Session()->LoggedUser()->GetDataClasses();
    QStringList plain;
    QString system;
    // Collects the labels of the plain classes and takes the first system class other than
    // SYS$CERT as the sample whose folder must be left alone.
    for (int32_t i = 0; i < classes->Count(); ++i) {
        TDataClass* cls = classes->ClassAt(i);
        if (!cls->IsSystemClass())
            plain << cls->GetLabel();
        else if (system.isEmpty() && cls->GetName() != u"SYS$CERT")
            system = cls->GetLabel();
    }
    // Two plain classes are needed: one folder that empties completely and one that keeps a file.
    ASSERT_GE(plain.size(), 2);
    ASSERT_FALSE(system.isEmpty());
    const QString root = Environment().fCacheRootDir;
    const QString onlyReadOnly = root + AdjustForFileSystem(plain[0]);
    const QString mixed = root + AdjustForFileSystem(plain[1]);
    // The file lies one level below the class folder, so removing the class folder means going
    // down into subfolders.
    WriteFile(onlyReadOnly + QStringLiteral("/a/one.bin"), true);
    WriteFile(mixed + QStringLiteral("/gone.bin"), true);
    WriteFile(mixed + QStringLiteral("/stays.bin"), false);
    WriteFile(root + AdjustForFileSystem(system) + QStringLiteral("/sys.bin"), true);
    // The root ends with a slash, so adding ".." and cleaning the path gives its parent: for
    // "/c/Acme/" the file is "/c/beside.bin", just outside what may be cleared.
    const QString beside = QDir::cleanPath(root + QStringLiteral("..")) + QStringLiteral("/beside.bin");
    WriteFile(beside, true);

    client->ClearCache();
    // With its one read-only file deleted the folder itself has to go too, while the writable file
    // in the other folder keeps that folder in place.
    EXPECT_FALSE(QFileInfo::exists(onlyReadOnly));
    EXPECT_FALSE(QFileInfo::exists(mixed + QStringLiteral("/gone.bin")));
    EXPECT_TRUE(QFileInfo::exists(mixed + QStringLiteral("/stays.bin")));
    EXPECT_TRUE(QFileInfo::exists(root + AdjustForFileSystem(system) + QStringLiteral("/sys.bin")));
    EXPECT_TRUE(QFileInfo::exists(beside));
    EXPECT_TRUE(client->GetIsLoggedUser());

    TYRClient::SetEnableCache(true);
    // The cache's own Clear is held to the same border: it must not reach above the root. What it
    // does to files within the root is not checked here.
    Cache().Clear();
    EXPECT_TRUE(QFileInfo::exists(beside));
    TYRClient::SetEnableCache(false);
}

} // namespace
