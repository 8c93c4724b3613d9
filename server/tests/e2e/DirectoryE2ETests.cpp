// The directory storage end to end: the server program's "DS" storage pointed at a slapd of the
// test's own, directory users logging in over the socket protocol and HTTP, copied in with their
// groups, following the directory's changes at their next login, over ldap:// and ldaps://.
#include "Storages/Data/tests/DirectoryTestSupport.h"
#include "server/tests/e2e/E2ESupport.h"

#include "Common/Common.Crypto.h"

#include <cstdlib>

namespace e2e {
namespace {

// One test case takes a single running server through a whole life with a directory, from no
// directory at all to LDAP and then LDAPS. The root connection, opened first, changes the storage
// row, adds the groups and later reads back what the server stored. Users log in on connections of
// their own. The order matters: the storage and the groups must be in place before alice's first
// good login, and a change made in the directory is checked only after a further login.
const QString SDirectoryStorageID = QStringLiteral("00000000000000000000000000001000");
// Used both to take alice out of the group and to put her back, so the two changes name the same
// member value.
const QString SAliceDN = QStringLiteral("cn=alice,ou=people,dc=example,dc=test");

// Keeps the default set-up kind, System, so the database has the shipped storages and groups but
// none of the model's data classes.
class DirectoryE2ETest : public TServerTest {
protected:
    void SetUp() override {
        // A directory that did not start ends the set-up here, before a server exists; TearDown
        // then finds no Server and returns at once.
        ASSERT_TRUE(MainDirectory().Started) << MainDirectory().Output.toStdString();
        // The server child verifies the directory's certificate against the test CA.
        setenv("LDAPTLS_CACERT", MainDirectory().CA().toUtf8().constData(), 1);
        // Must come after setenv: the base set-up starts the child, and the child's environment is
        // copied from this process at that moment.
        TServerTest::SetUp();
    }

    // Points the set-up's "DS" storage at the test directory.
    void UseDirectory(TDispatchClient& ARoot, const QString& AHost) {
        const TRef<TParameters> edited =
            ARoot.Call(QStringLiteral("/storage/edit"),
                       {{"ID", SDirectoryStorageID},
                        {"TYP", QStringLiteral("W")},
                        {"NAME", QStringLiteral("DS")},
                        {"LABEL", QStringLiteral("Directory Services Storage")},
                        {"DESCRIPTION", QStringLiteral("Directory Services Storage")},
                        {"REPLG", false},
                        {"READONLY", true},
                        {"OPT", QStringLiteral("readonly,")},
                        {"DSNAME", QString::fromStdString(SMainSuffix)},
                        {"DSHOST", AHost},
                        {"DSUSER", QString::fromStdString(SMainService)},
                        {"DSPWD", CryptPassword(QString::fromStdString(SServicePassword))},
                        {"DSCHARSET", QStringLiteral("utf8")},
                        {"DSUTC", true},
                        {"DSDRIVER", QStringLiteral("quorvane.directoryservices")},
                        {"DSLICENSE_COUNT", 1},
                        {"FSNAME", QString()},
                        {"FSHOST", QString()},
                        {"FSUSER", QString()},
                        {"FSPWD", QString()},
                        {"FSDRIVER", QString()},
                        {"FSLICENSE_COUNT", 0}});
        // A failed assertion ends only this helper; the calling test goes on, already marked as
        // failed.
        ASSERT_TRUE(Succeeded(*edited)) << ErrorOf(*edited).toStdString();
    }
    // ADN ties the server's group to its entry in the directory, while AName is what GroupsOf
    // gives back. TYP 2 is the value GroupsOf filters by, so the two must stay in step.
    void AddGroup(TDispatchClient& ARoot, const QString& AID, const QString& AName, const QString& ADN) {
        const TRef<TParameters> added =
            ARoot.Call(QStringLiteral("/grantee/add"), {{"ID", AID},
                                                        {"NAME", AName},
                                                        {"LABEL", AName},
                                                        {"DSDN", ADN},
                                                        {"ENABLED", true},
                                                        {"TYP", 2},
                                                        {"DESCRIPTION", QString()},
                                                        {"OCCUPATION", QString()},
                                                        {"TITLE", QString()},
                                                        {"EMAIL", QString()},
                                                        {"LOCKPER", 0}});
        ASSERT_TRUE(Succeeded(*added)) << ErrorOf(*added).toStdString();
    }
    // The names of the system groups a grantee belongs to.
    QStringList GroupsOf(TDispatchClient& ARoot, const QString& AName) {
        // The answer's rows arrive in ARoot.Tables, not in the returned parameters, so the id is
        // looked up there by name.
        ARoot.Call(QStringLiteral("/grantee/read"), {{"TYP", 1}});
        QString id;
        TData* grantees = ARoot.Tables.empty() ? nullptr : ARoot.Tables.front().get();
        for (int32_t r = 0; grantees && r < grantees->GetRecordsCount(); ++r)
            if (V2Str(grantees->GetValueByName(r, QStringLiteral("NAME"))).trimmed() == AName)
                id = V2Str(grantees->GetValueByName(r, QStringLiteral("ID"))).trimmed();
        // A missing user gives a list such as "<no grantee alice>" instead of an empty one, so a
        // failed comparison shows the reason and is not confused with a user in no group.
        if (id.isEmpty()) return {QStringLiteral("<no grantee ") + AName + u'>'};
        const TRef<TParameters> read =
            ARoot.Call(QStringLiteral("/grantee/memberof"), {{"ID", id}, {"DSDN", QString()}});
        EXPECT_TRUE(Succeeded(*read)) << ErrorOf(*read).toStdString();
        QStringList names;
        TData* groups = ARoot.Tables.empty() ? nullptr : ARoot.Tables.front().get();
        // Only rows of TYP 2 count; a membership of any other type is left out of the names.
        for (int32_t r = 0; groups && r < groups->GetRecordsCount(); ++r)
            if (V2Int(groups->GetValueByName(r, QStringLiteral("TYP"))) == 2)
                names << V2Str(groups->GetValueByName(r, QStringLiteral("NAME"))).trimmed();
        // Sorted so that the expected lists can be written in alphabetical order, whatever order
        // the server answers in.
        names.sort();
        return names;
    }
    // The credentials go both in the Basic header and in the form, on a new client each time, so
    // no cookie or connection of an earlier login helps. Status 200 alone is not enough:
    // loginSuccess must be true too, and a body that is not JSON counts as a refusal.
    bool HttpLogin(const QString& AUser, const QString& APassword) const {
        const auto http = Http((AUser + u':' + APassword).toUtf8());
        const THttpAnswer answer = http->Post("/login", Form({{"username", AUser}, {"password", APassword}}));
        return answer.Status == 200 && answer.Json().value(QStringLiteral("loginSuccess")).toBool();
    }
};

} // namespace

TEST_F(DirectoryE2ETest, DirectoryUsersLogInWithTheirGroupsAndFollowTheDirectory) {
    // The set-up's directory storage names no directory: system users log in as before, directory
    // users not at all.
    const auto root = Server->Client(QStringLiteral("e2e-root"));
    // This connection serves all the administrative calls below, so the test stops here if it
    // cannot log in.
    ASSERT_TRUE(LoginSucceeded(*root->Login(QStringLiteral("root"), Server->RootPassword)));
    EXPECT_FALSE(LoginSucceeded(*Server->Client(QStringLiteral("e2e-a0"))
                                     ->Login(QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    EXPECT_TRUE(HttpLogin(QStringLiteral("root"), Server->RootPassword));

    // The server is not restarted after this edit, so the logins below also show that a running
    // server takes up the new storage settings.
    UseDirectory(*root, QStringLiteral("LDAP:127.0.0.1:%1").arg(MainDirectory().Port));
    // Both groups are added before alice first gets in, as her first login is expected to find
    // them. The name of "sales" in the directory is the one the Modify calls below change.
    AddGroup(*root, QStringLiteral("C0000000000000000000000000000011"), QStringLiteral("staff"),
             QStringLiteral("cn=staff,ou=groups,dc=example,dc=test"));
    AddGroup(*root, QStringLiteral("C0000000000000000000000000000012"), QStringLiteral("sales"),
             QStringLiteral("cn=sales,ou=groups,dc=example,dc=test"));

    // The wrong password is tried before any good one, so the refusal does not depend on an
    // earlier login of alice.
    EXPECT_FALSE(LoginSucceeded(
        *Server->Client(QStringLiteral("e2e-a1"))->Login(QStringLiteral("alice"), QStringLiteral("wrong"))));
    EXPECT_FALSE(HttpLogin(QStringLiteral("alice"), QStringLiteral("wrong")));
    const TRef<TParameters> first =
        Server->Client(QStringLiteral("e2e-a2"))->Login(QStringLiteral("alice"), QStringLiteral("alice-pw"));
    ASSERT_TRUE(LoginSucceeded(*first)) << ErrorOf(*first).toStdString();
    // "all" is the system's group of everyone.
    EXPECT_EQ(GroupsOf(*root, QStringLiteral("alice")), (QStringList{"all", "sales", "staff"}));
    EXPECT_TRUE(HttpLogin(QStringLiteral("alice"), QStringLiteral("alice-pw")));

    // Taken out of "sales" in the directory: out of it in the server at the next login.
    ASSERT_TRUE(MainDirectory().Modify(
        QStringLiteral("dn: cn=sales,ou=groups,dc=example,dc=test\nchangetype: modify\ndelete: uniqueMember\n"
                       "uniqueMember: %1\n")
            .arg(SAliceDN),
        SMainSuffix));
    ASSERT_TRUE(LoginSucceeded(*Server->Client(QStringLiteral("e2e-a3"))
                                    ->Login(QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    // "staff" must still be there: only the one membership was taken away, and the login must not
    // clear the others.
    EXPECT_EQ(GroupsOf(*root, QStringLiteral("alice")), (QStringList{"all", "staff"}));

    // The same directory over ldaps://, its certificate verified.
    UseDirectory(*root, QStringLiteral("LDAPS:127.0.0.1:%1").arg(MainDirectory().TLSPort));
    // Passes only if the server accepts the directory's certificate, which it checks against the
    // CA named in SetUp.
    EXPECT_TRUE(LoginSucceeded(*Server->Client(QStringLiteral("e2e-a4"))
                                    ->Login(QStringLiteral("alice"), QStringLiteral("alice-pw"))));
    EXPECT_FALSE(LoginSucceeded(
        *Server->Client(QStringLiteral("e2e-a5"))->Login(QStringLiteral("bob"), QStringLiteral("wrong"))));
    // Bob's first accepted login comes over HTTP, where alice's came over the socket, so both ways
    // in are tried with a user new to the server.
    EXPECT_TRUE(HttpLogin(QStringLiteral("bob"), QStringLiteral("bob-pw")));
    // A system user must still get in while the directory storage is in use.
    EXPECT_TRUE(LoginSucceeded(*root->Login(QStringLiteral("root"), Server->RootPassword)));

    // Put back for the other cases of this program.
    ASSERT_TRUE(MainDirectory().Modify(
        QStringLiteral("dn: cn=sales,ou=groups,dc=example,dc=test\nchangetype: modify\nadd: uniqueMember\n"
                       "uniqueMember: %1\n")
            .arg(SAliceDN),
        SMainSuffix));
    // Stopped before the logs are read, so that nothing is written after the check. TearDown's own
    // Stop then finds no process and does nothing.
    Server->Stop();
    // No directory password in any log.
    const QByteArray logs = AllLogs(*Server);
    // The service account's password is among them because UseDirectory hands it to the server.
    for (const QString& secret :
         {QStringLiteral("alice-pw"), QStringLiteral("bob-pw"), QStringLiteral("service-pw")})
        for (const QByteArray& form : PasswordForms(QStringLiteral("alice"), secret))
            EXPECT_FALSE(logs.contains(form)) << secret.toStdString();
}

} // namespace e2e
