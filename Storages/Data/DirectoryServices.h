// The directory context: the connection settings of one directory, its root entry read once on
// first use, its partitions (domains), the schema tables that say which filters and attributes
// this directory uses, searches in a partition, accounts as fixed-size records, group membership
// and the two logins. Read-only: nothing here writes to the directory.
//
// Both kinds talk LDAP: the Active Directory kind reaches the domain controller named by the host
// with the Active Directory defaults and never probes; the LDAP kind probes the directory's own
// entries to settle its tables.
#pragma once

#include "Storages/Data/DirectoryServices.LDAP.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zev::ds {

enum DirectoryKind : int32_t { ActiveDirectory = 0, LDAP = 1 };

#pragma pack(push, 1)
struct Domain {
    char ID[256];
    char Host[256];
    char DnsName[256];
    char Name[256];
    char NamingContext[256];
};

struct Account {
    uint8_t IsGroup;
    char ID[256];
    char Name[256];
    char DN[256];
    char DisplayName[256];
    char UserPrincipalName[256];
    char Department[256];
    char Mail[256];
    char Country[256];
    char Title[256];
    zev::ds::Domain Domain;
};

// The partition list as it is handed out: the count, then the records without gaps.
struct DomainList {
    int32_t Count;
    zev::ds::Domain Items[1];
};
#pragma pack(pop)

static_assert(sizeof(Domain) == 1280);
static_assert(offsetof(Domain, Host) == 256 && offsetof(Domain, DnsName) == 512 &&
              offsetof(Domain, Name) == 768 && offsetof(Domain, NamingContext) == 1024);
static_assert(sizeof(Account) == 3585);
static_assert(offsetof(Account, ID) == 1 && offsetof(Account, Name) == 257 && offsetof(Account, DN) == 513 &&
              offsetof(Account, DisplayName) == 769 && offsetof(Account, UserPrincipalName) == 1025 &&
              offsetof(Account, Department) == 1281 && offsetof(Account, Mail) == 1537 &&
              offsetof(Account, Country) == 1793 && offsetof(Account, Title) == 2049 &&
              offsetof(Account, Domain) == 2305);
static_assert(offsetof(DomainList, Items) == 4);

// A text into a 256-byte field: at most 255 bytes, cut at a whole UTF-8 character, zero after it.
void CopyText(char (&field)[256], const std::string& text);
std::string FieldText(const char (&field)[256]);

struct Queries {
    std::string QueryPartitions, QueryUserById, QueryUserByDN, QueryUserByName, QueryUsers, QueryGroupById,
        QueryGroupByDN, QueryGroupByName, QueryGroups, QueryMemberOf, QueryMemberOfDNs, QueryDns;
};

struct AttributeNames {
    std::string AttributePartitionId, AttributePartitionContext, AttributePartitionDNs,
        AttributePartitionName, AttributeObjectClass, AttributeUserObjectClass, AttributeGroupObjectClass,
        AttributeName, AttributeUserId, AttributeGroupId, AttributeDistinguishedName, AttributeMemberDN,
        AttributeDepartment, AttributeTitle, AttributeMail, AttributeCountry, AttributeDisplayName,
        AttributeUserPrincipalName, AttributeDns;
};

struct Schema {
    zev::ds::Queries Queries;
    zev::ds::AttributeNames AttributeNames;
    static Schema Defaults(int32_t kind);
    // Reads "key=value" lines; keys compare without regard to case; an unreadable file changes nothing.
    void Load(const std::string& path);
};

using AccountRef = std::shared_ptr<Account>;
using AccountList = std::vector<AccountRef>;

// printf-like "%s" formatting of one of the library's own templates.
std::string FormatText(const std::string& format, const std::vector<std::string>& arguments);
TextList SplitText(const std::string& text, char separator);
bool ContainsAny(const TextList& texts, const TextList& wanted);
// An assertion value as RFC 4515 writes it: "*", "(", ")", "\" and the zero byte as \xx.
std::string EscapeFilterValue(const std::string& value);
std::string ReplacePlaceholder(const std::string& text, const std::string& placeholder,
                               const std::string& value);

class DirectoryServices {
public:
    struct RootDSE {
        std::string NamingContext;
        std::string ConfigurationContext;
        TextList NamingContexts;
        bool ActiveDirectory = false;
        std::shared_ptr<zev::ds::Schema> Schema;
    };

    DirectoryServices(int32_t kind, std::string namingContext, std::string schemaFile, std::string host,
                      std::string user, std::string password, bool ssl, SearchOptions options);
    ~DirectoryServices();
    DirectoryServices(const DirectoryServices&) = delete;
    DirectoryServices& operator=(const DirectoryServices&) = delete;

    std::shared_ptr<RootDSE> Root();
    bool Valid();
    const std::string& Error() const { return fError; }
    int32_t Kind() const { return fKind; }
    const DomainList* Domains() const { return fDomains; }
    const zev::ds::Schema& CurrentSchema();

    // fallback: an empty user takes the context's own bind account. A login's check passes false,
    // so that an account without a DN never binds as the service account.
    std::shared_ptr<zev::ds::Search> CreateSearch(const std::string& partition, const std::string& host,
                                                  const std::string& user, const std::string& password,
                                                  bool fallback = true);
    std::shared_ptr<Result> Search(const std::string& filter, const TextList& names,
                                   const std::string& partition);
    AccountList Accounts(const std::string& filter, const std::string& partition);
    AccountList Users(const std::string& id, const std::string& dn, const std::string& name,
                      const std::string& partition);
    AccountList MemberOf(const Account& account, const std::string& partition);
    AccountRef LoginDirectory(const std::string& login, const std::string& password);
    AccountRef LoginWindows(const std::string& login, const std::string& password);
    // The login of the context's kind.
    AccountRef Login(const std::string& login, const std::string& password);

private:
    void Connect(RootDSE& root);
    void CollectPartitions(RootDSE& root, std::vector<zev::ds::Domain>& domains);
    void Probe(RootDSE& root);
    void Append(const std::string& message);
    const zev::ds::Domain* FindDomain(const std::string& namingContext, bool ignoreCase) const;
    void Visit(const Account& account, const std::string& partition, bool templateWay, AccountList& result);
    std::string ContextDomainName() const;

    std::shared_ptr<RootDSE> fRoot;
    int32_t fKind;
    std::string fNamingContext;
    std::string fSchemaFile;
    std::string fHost;
    std::string fUser;
    std::string fPassword;
    bool fSSL;
    SearchOptions fOptions;
    DomainList* fDomains = nullptr;
    std::string fError;
    bool fConnected = false;
};

} // namespace zev::ds
