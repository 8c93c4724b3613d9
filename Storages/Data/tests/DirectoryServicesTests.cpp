// The directory context and the nine exports against real slapd servers: the LDAP home (probed
// schema, nested and cyclic groups, names with filter specials, long values, ldaps://) and the home
// that answers like an Active Directory controller (SIDs, GUIDs, partitions, no probe).
#include "Storages/Data/tests/DirectoryHarness.h"
#include "Storages/Data/DirectoryServices.h"
#include "Storages/Data/tests/DirectoryTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

using namespace zev::ds;

namespace {

// Opens directory contexts and export handles against live servers and compares what they return
// with the entries of the test homes. A context connects while it is constructed, so each context
// test builds one and then reads Valid, Error and the result lists. The export tests inherit the
// same server check, load the library and go through its function pointers with a handle. The
// servers are shared by the whole program, so the expected names and their order rest on the
// homes' data. The TLS and time-out tests change process-wide settings and undo them in their own
// bodies.
DirectoryServices MainContext(const std::string& password = SServicePassword) {
    return DirectoryServices(LDAP, {}, {}, MainDirectory().Host(), SMainService, password, false, {});
}

// Keeps the order of the list and any duplicates, so comparing the result checks both as well as
// the members.
std::vector<std::string> Names(const AccountList& accounts) {
    std::vector<std::string> names;
    for (const AccountRef& a : accounts)
        names.push_back(FieldText(a->Name));
    return names;
}

class DirectoryContextTest : public ::testing::Test {
protected:
    // The first call of MainDirectory starts the server. A fatal failure here makes googletest
    // skip the test body and show the start script's output.
    void SetUp() override { ASSERT_TRUE(MainDirectory().Started) << MainDirectory().Output.toStdString(); }
};

class DirectoryExportsTest : public DirectoryContextTest {
protected:
    void SetUp() override {
        // A failed assertion in the base returns from the base SetUp only, so the library is still
        // loaded after it; the test body is skipped all the same.
        DirectoryContextTest::SetUp();
        ASSERT_TRUE(DirectoryExportsLoad(QUORVANE_DIRECTORY_LIBRARY ".so", &X));
    }
    // googletest runs this even when SetUp failed.
    void TearDown() override { DirectoryExportsUnload(&X); }
    TDirectoryHandle Open() {
        // Filled beforehand, so the failure message below prints defined text even if Create
        // writes nothing.
        char error[512] = "untouched";
        TDirectoryHandle h = X.Create(LDAP, nullptr, MainDirectory().Host().c_str(), SMainService.c_str(),
                                      SServicePassword.c_str(), 0, 0, 0, error, sizeof error);
        // EXPECT and not ASSERT, because googletest's ASSERT macros return void and this method
        // returns a handle. Callers therefore check the handle again.
        EXPECT_NE(h, nullptr) << error;
        return h;
    }
    TDirectoryExports X{};
};

} // namespace

TEST_F(DirectoryContextTest, TheProbeSettlesTheTablesFromTheDirectoryItself) {
    DirectoryServices context = MainContext();
    ASSERT_TRUE(context.Valid()) << context.Error();
    const Schema& s = context.CurrentSchema();
    // inetOrgPerson entries are organizationalPerson entries too: the last class probed decides.
    EXPECT_EQ(s.AttributeNames.AttributeUserObjectClass, "organizationalPerson");
    // The user filter is rebuilt from the class the probe settled on, so the two must agree.
    EXPECT_EQ(s.Queries.QueryUsers, "(objectclass=organizationalPerson)");
    EXPECT_EQ(s.AttributeNames.AttributeUserId, "entryUUID");
    // The first group carries uniqueMember beside member: uniqueMember wins.
    EXPECT_EQ(s.AttributeNames.AttributeGroupObjectClass, "groupOfUniqueNames");
    // The {DN} placeholder stays in the schema's text; the schema holds the pattern and not a
    // finished filter.
    EXPECT_EQ(s.Queries.QueryMemberOfDNs, "(&(objectclass=groupOfUniqueNames)(uniquemember={DN}))");
    ASSERT_NE(context.Domains(), nullptr);
    ASSERT_EQ(context.Domains()->Count, 1);
    EXPECT_EQ(FieldText(context.Domains()->Items[0].NamingContext), SMainSuffix);
    // The short name is the value of the suffix's first component: dc=example,dc=test gives
    // example.
    EXPECT_EQ(FieldText(context.Domains()->Items[0].Name), "example");
}

TEST_F(DirectoryContextTest, UsersAreFoundLiterallyAndLongValuesCut) {
    DirectoryServices context = MainContext();
    // Unescaped, the star would be a wildcard and starXname would match too; the one-element list
    // rules that out. The parenthesis in the next search would break the filter's syntax.
    EXPECT_EQ(Names(context.Users({}, {}, "star*name", {})), (std::vector<std::string>{"star*name"}));
    EXPECT_EQ(Names(context.Users({}, {}, "paren(name", {})), (std::vector<std::string>{"paren(name"}));
    // Four empty arguments list all users, and no group is among the seven names.
    const AccountList all = context.Users({}, {}, {}, {});
    EXPECT_EQ(Names(all), (std::vector<std::string>{"alice", "bob", "carol", "star*name", "starXname",
                                                    "paren(name", "longvalue"}));
    const AccountList alice = context.Users({}, "cn=alice,ou=people," + SMainSuffix, {}, {});
    ASSERT_EQ(alice.size(), 1u);
    // The two escapes are the UTF-8 bytes of one letter. The second escape ends by itself at the
    // r, which is no hexadecimal digit.
    EXPECT_EQ(FieldText(alice[0]->DisplayName), "Alice \xC3\x84rlig");
    EXPECT_EQ(FieldText(alice[0]->Mail), "alice@example.test");
    EXPECT_EQ(std::strlen(alice[0]->ID), 36u); // an entryUUID
    EXPECT_EQ(FieldText(alice[0]->Domain.NamingContext), SMainSuffix);
    // The ID wins over the DN.
    EXPECT_EQ(Names(context.Users(FieldText(alice[0]->ID), "cn=bob,ou=people," + SMainSuffix, {}, {})),
              (std::vector<std::string>{"alice"}));
    const AccountList longValue = context.Users({}, {}, "longvalue", {});
    ASSERT_EQ(longValue.size(), 1u);
    // A text field has 256 bytes with its terminator, so 255 characters are the most that come
    // back.
    EXPECT_EQ(FieldText(longValue[0]->Title), std::string(255, 't'));
    EXPECT_EQ(FieldText(longValue[0]->DisplayName), std::string(254, 'd'));
    // A partition that is not listed: the accounts carry no partition record.
    const AccountList people = context.Accounts("(cn=bob)", "ou=people," + SMainSuffix);
    ASSERT_EQ(people.size(), 1u);
    // Comparing the whole record with a zeroed one also catches stray bytes behind a terminator,
    // which comparing texts would miss.
    const Domain zero{};
    EXPECT_EQ(std::memcmp(&people[0]->Domain, &zero, sizeof zero), 0);
}

TEST_F(DirectoryContextTest, MembershipFollowsNestedGroupsAndStopsOnCycles) {
    DirectoryServices context = MainContext();
    const AccountList alice = context.Users({}, "cn=alice,ou=people," + SMainSuffix, {}, {});
    ASSERT_EQ(alice.size(), 1u);
    // Each group appears once, in the order in which the walk reports it.
    EXPECT_EQ(Names(context.MemberOf(*alice[0], {})), (std::vector<std::string>{"staff", "sales", "all"}));
    const AccountList ga = context.Users({}, "cn=ga,ou=groups," + SMainSuffix, {}, {});
    ASSERT_EQ(ga.size(), 1u);
    EXPECT_EQ(ga[0]->IsGroup, 1);
    // The two groups contain each other, so the walk from ga reaches gb and then ga again. The
    // starting group is listed once and the search ends there.
    EXPECT_EQ(Names(context.MemberOf(*ga[0], {})), (std::vector<std::string>{"gb", "ga"}));
    const AccountList starX = context.Users({}, {}, "starXname", {});
    ASSERT_EQ(starX.size(), 1u);
    // Belonging to no group is a valid answer: the list is empty and, as the next check shows, no
    // error is set.
    EXPECT_TRUE(context.MemberOf(*starX[0], {}).empty());
    EXPECT_TRUE(context.Error().empty()) << context.Error();
}

TEST_F(DirectoryContextTest, ALoginBindsAsTheAccountAndNeverWithoutAPassword) {
    DirectoryServices context = MainContext();
    const AccountRef alice = context.LoginDirectory("alice", "alice-pw");
    ASSERT_NE(alice, nullptr) << context.Error();
    EXPECT_EQ(FieldText(alice->DN), "cn=alice,ou=people," + SMainSuffix);
    EXPECT_EQ(context.LoginDirectory("alice", "wrong"), nullptr);
    // A refused password is an ordinary outcome, told by the null account alone; the context's
    // error stays empty and the context can be used for the next login.
    EXPECT_TRUE(context.Error().empty());
    // In LDAP a simple bind with a DN and an empty password can succeed as an unauthenticated one,
    // so a successful bind would prove nothing about the account. The login has to be refused.
    EXPECT_EQ(context.LoginDirectory("alice", ""), nullptr);
    EXPECT_EQ(context.LoginDirectory("nobody", "x"), nullptr);
    // "*" is no wildcard in a login name.
    EXPECT_EQ(context.LoginDirectory("star*", "star-pw"), nullptr);
    EXPECT_NE(context.LoginDirectory("star*name", "star-pw"), nullptr);
    // A domain part that matches no known partition does not stop the login; alice is still found
    // by the part before the @.
    EXPECT_NE(context.LoginDirectory("alice@nowhere.test", "alice-pw"), nullptr);
    // A check bind never borrows the service account for an entry without a DN.
    EXPECT_EQ(context.CreateSearch({}, {}, {}, "alice-pw", false), nullptr);
    // No error text ever holds a password.
    EXPECT_EQ(context.Error().find("alice-pw"), std::string::npos);
}

TEST_F(DirectoryContextTest, OneFailedConnectionHoldsForTheContext) {
    // Only the service password is wrong, so the connection is made and the bind is refused.
    DirectoryServices wrong = MainContext("wrong-pw");
    EXPECT_FALSE(wrong.Valid());
    EXPECT_EQ(wrong.Error(), "Invalid credentials");
    EXPECT_TRUE(wrong.Users({}, {}, {}, {}).empty());
    // The account's own password is right, but a login needs the context's connection to find the
    // entry first, and that one has failed.
    EXPECT_EQ(wrong.LoginDirectory("alice", "alice-pw"), nullptr);
    EXPECT_EQ(wrong.Domains(), nullptr);
}

TEST_F(DirectoryContextTest, LdapsVerifiesThePeer) {
    const std::string ca = MainDirectory().CA().toStdString();
    // Set before the context is built, because the TLS connection is made in the constructor. The
    // last argument replaces a value that the environment already has.
    setenv("LDAPTLS_CACERT", ca.c_str(), 1);
    DirectoryServices secure(LDAP, {}, {}, MainDirectory().TLSHost(), SMainService, SServicePassword, true,
                             {});
    EXPECT_TRUE(secure.Valid()) << secure.Error();
    EXPECT_NE(secure.LoginDirectory("bob", "bob-pw"), nullptr);
    // Without the test CA the server's certificate is not trusted.
    unsetenv("LDAPTLS_CACERT");
    // The arguments equal those of the first context, so the CA setting alone decides the
    // different outcome.
    DirectoryServices untrusted(LDAP, {}, {}, MainDirectory().TLSHost(), SMainService, SServicePassword, true,
                                {});
    EXPECT_FALSE(untrusted.Valid());
    // The LDAP library reports a failed certificate check with the same text as a closed port.
    EXPECT_EQ(untrusted.Error(), "Can't contact LDAP server");
}

TEST_F(DirectoryContextTest, AnActiveDirectoryControllerKeepsItsDefaults) {
    // SetUp covers the main server only; this call starts the second one on its first use.
    ASSERT_TRUE(ADDirectory().Started) << ADDirectory().Output.toStdString();
    // The partition's head entry is read through its DNS name: here, the test server itself.
    ASSERT_TRUE(ADDirectory().Modify(QStringLiteral("dn: cn=AD,cn=Partitions,cn=Configuration,dc=ad,dc=test\n"
                                                    "changetype: modify\nreplace: dnsRoot\ndnsRoot: %1\n")
                                         .arg(QString::fromStdString(ADDirectory().Host())),
                                     SADSuffix));
    // Built after the change above, since the partition is reached through dnsRoot and the
    // server's port is known only at run time.
    DirectoryServices context(ActiveDirectory, {}, {}, ADDirectory().Host(), SADService, SServicePassword,
                              false, {});
    ASSERT_TRUE(context.Valid()) << context.Error();
    // The filter is the Active Directory default; no object class from the server's entries has
    // replaced it.
    EXPECT_EQ(context.CurrentSchema().Queries.QueryUsers, "(sAMAccountType=805306368)");
    ASSERT_NE(context.Domains(), nullptr);
    ASSERT_EQ(context.Domains()->Count, 1);
    const Domain& d = context.Domains()->Items[0];
    EXPECT_EQ(FieldText(d.NamingContext), SADSuffix);
    // DnsName and Host both carry the address just written to dnsRoot.
    EXPECT_EQ(FieldText(d.DnsName), ADDirectory().Host());
    EXPECT_EQ(FieldText(d.Host), ADDirectory().Host());
    EXPECT_EQ(FieldText(d.Name), "ad");
    EXPECT_EQ(FieldText(d.ID), "S-1-5-21-7");
    const AccountList users = context.Users({}, {}, {}, {});
    ASSERT_EQ(users.size(), 2u);
    // An account's SID is its domain's SID with one more number: S-1-5-21-7 and 512.
    EXPECT_EQ(FieldText(users[0]->ID), "S-1-5-21-7-512");
    // 4294967295 is the largest unsigned 32-bit number; read as signed it would come out as -1.
    EXPECT_EQ(FieldText(users[1]->ID), "S-1-5-21-4294967295-1105");
    LDAPObject admin("cn=Administrator," + SADSuffix, ADDirectory().Host(), SADService, SServicePassword,
                     false);
    ASSERT_TRUE(admin.ok) << admin.error;
    EXPECT_EQ(admin.GUID(), "{12345678-9abc-def0-0123-456789abcdef}");
    EXPECT_EQ(admin.Path(), "cn=Administrator," + SADSuffix);
}

TEST_F(DirectoryContextTest, AnUnreachableControllerIsReportedInItsOwnWords) {
    // The port was free a moment ago and nothing is started on it, so the connection is refused at
    // once.
    const std::string closed = "127.0.0.1:" + std::to_string(FreeSlapdPort());
    DirectoryServices ad(ActiveDirectory, {}, {}, closed, {}, {}, false, {});
    EXPECT_FALSE(ad.Valid());
    // The same closed port gives a text of its own for Active Directory, while the LDAP kind below
    // passes on the LDAP library's text.
    EXPECT_EQ(ad.Error(), "The specified domain either does not exist or could not be contacted.");
    EXPECT_EQ(ad.LoginWindows("administrator", "admin-pw"), nullptr);
    DirectoryServices ldap(LDAP, {}, {}, closed, {}, {}, false, {});
    EXPECT_FALSE(ldap.Valid());
    EXPECT_EQ(ldap.Error(), "Can't contact LDAP server");
}

TEST_F(DirectoryContextTest, AServerThatNeverAnswersEndsInTheTimeOut) {
    // A listening socket that nobody serves: the connection is made, the bind is never answered.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the system picks a free one; getsockname reads back which.
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The system completes connections for a listening socket by itself, without accept, so the
    // client connects and then waits for an answer to its bind.
    ASSERT_EQ(listen(s, 4), 0);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    const Timeouts saved = LDAPTimeouts();
    // The accessor returns a reference to one shared setting, so this applies to every context
    // made until it is put back.
    LDAPTimeouts() = {1, 1};
    const auto started = std::chrono::steady_clock::now();
    DirectoryServices silent(LDAP, {}, {}, "127.0.0.1:" + std::to_string(ntohs(address.sin_port)),
                             SMainService, SServicePassword, false, {});
    EXPECT_FALSE(silent.Valid());
    // No ASSERT stands between the change and this line, so a failed check cannot leave the short
    // limits to later tests.
    LDAPTimeouts() = saved;
    close(s);
    // Five seconds leave room above the lowered limits on a slow machine, and a steady clock is
    // not moved by changes of the system time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(silent.Error().empty());
}

TEST_F(DirectoryExportsTest, CreateOnAClosedPortGivesNullAndTheLibrarysTextCut) {
    const std::string closed = "127.0.0.1:" + std::to_string(FreeSlapdPort());
    // Ten bytes hold nine characters and the terminator, so the library's text is cut after "Can't
    // con".
    char error[10];
    // The buffer holds no zero byte beforehand, so the terminator must come from Create.
    std::memset(error, 'x', sizeof error);
    EXPECT_EQ(X.Create(LDAP, nullptr, closed.c_str(), nullptr, nullptr, 0, 0, 0, error, sizeof error),
              nullptr);
    EXPECT_STREQ(error, "Can't con");
    // A caller that wants no text passes a null buffer of size zero; the failure then shows in the
    // null handle alone.
    EXPECT_EQ(X.Create(LDAP, nullptr, closed.c_str(), nullptr, nullptr, 0, 0, 0, nullptr, 0), nullptr);
}

TEST_F(DirectoryExportsTest, UsersGroupsLoginAndMemberOfHandOutRecords) {
    TDirectoryHandle h = Open();
    ASSERT_NE(h, nullptr);
    // The list is read in place and, unlike the account arrays, given to no free function.
    const auto* domains = static_cast<const DomainList*>(X.Domains(h));
    ASSERT_NE(domains, nullptr);
    EXPECT_EQ(domains->Count, 1);

    void* accounts = nullptr;
    int32_t count = 0;
    char error[256] = "";
    // A null DN lists all users. The library allocates the array and the caller gives it back.
    ASSERT_TRUE(X.Users(h, nullptr, &accounts, &count, error, sizeof error)) << error;
    ASSERT_EQ(count, 7);
    const auto* records = static_cast<const Account*>(accounts);
    EXPECT_EQ(FieldText(records[6].Name), "longvalue");
    // Record i starts at byte i x 3,585; its name at 257 within it.
    EXPECT_STREQ(static_cast<const char*>(accounts) + 6 * DS_ACCOUNT_SIZE + 257, "longvalue");
    // FreeAccount takes the whole array of seven here, just as FreeAccounts takes arrays below.
    X.FreeAccount(accounts);

    // The DN of a group gives the group, through either entry.
    const std::string staff = "cn=staff,ou=groups," + SMainSuffix;
    void* byUsers = nullptr;
    void* byGroups = nullptr;
    int32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(X.Users(h, staff.c_str(), &byUsers, &n1, error, sizeof error));
    ASSERT_TRUE(X.Groups(h, staff.c_str(), &byGroups, &n2, error, sizeof error));
    ASSERT_EQ(n1, 1);
    ASSERT_EQ(n2, 1);
    // Equal over all 3,585 bytes, which holds only because the unused ends of the fields are
    // zeroed.
    EXPECT_EQ(std::memcmp(byUsers, byGroups, DS_ACCOUNT_SIZE), 0);
    EXPECT_EQ(static_cast<const Account*>(byUsers)->IsGroup, 1);
    X.FreeAccounts(byUsers);
    X.FreeAccounts(byGroups);

    // Nothing found: true, and the outputs stay as they were.
    void* untouched = &count;
    // Values that no successful search would give, so any write to the outputs shows.
    int32_t marker = -5;
    EXPECT_TRUE(X.Users(h, ("cn=nobody," + SMainSuffix).c_str(), &untouched, &marker, error, sizeof error));
    EXPECT_EQ(untouched, &count);
    EXPECT_EQ(marker, -5);

    // Login fills a buffer of the caller's, so there is nothing to free afterwards.
    unsigned char record[DS_ACCOUNT_SIZE];
    EXPECT_FALSE(X.Login(h, "carol", "", record, error, sizeof error));
    EXPECT_FALSE(X.Login(h, "carol", "wrong", record, error, sizeof error));
    ASSERT_TRUE(X.Login(h, "carol", "carol-pw", record, error, sizeof error));
    // An odd size such as 3,585 bytes is possible only with an alignment of one, so a plain byte
    // array may be read as an Account.
    const auto* carol = reinterpret_cast<const Account*>(record);
    EXPECT_EQ(FieldText(carol->Name), "carol");
    EXPECT_EQ(FieldText(carol->Domain.Name), "example");

    void* groups = nullptr;
    int32_t groupCount = 0;
    // The record that Login filled is passed back as it is; no other state links the two calls.
    ASSERT_TRUE(X.MemberOf(h, record, &groups, &groupCount, error, sizeof error)) << error;
    ASSERT_EQ(groupCount, 2);
    EXPECT_EQ(FieldText(static_cast<const Account*>(groups)[0].Name), "sales");
    EXPECT_EQ(FieldText(static_cast<const Account*>(groups)[1].Name), "all");
    X.FreeAccounts(groups);
    X.FreeAccounts(nullptr);
    // A null account or a null handle is answered with false and not with a crash.
    EXPECT_FALSE(X.MemberOf(h, nullptr, &groups, &groupCount, error, sizeof error));
    EXPECT_FALSE(X.Users(nullptr, nullptr, &groups, &groupCount, error, sizeof error));
    // The handle goes last, after the calls that use it; a null handle is accepted too.
    X.Free(h);
    X.Free(nullptr);
}
