// The directory context: the connection settings of one directory, its root entry and partitions,
// the schema tables it uses, searches, accounts, group membership and the two logins.
#include "Storages/Data/DirectoryServices.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace zev::ds {

namespace {

// Stands in for an exception whose message is empty, so a failure leaves some text in fError.
const char* const SUnknownError = "Unknown error initializing Directory Services";
const char* const SNoDomain = "The specified domain either does not exist or could not be contacted.";

std::string MessageOf(const std::exception& e) {
    return *e.what() ? std::string(e.what()) : std::string(SUnknownError);
}

// Pairs a key of the schema file with the pointer to the string member it sets, so Load can assign
// a field by name without a chain of comparisons.
template <class T> struct NamedEntry {
    const char* Key;
    std::string T::*Member;
};

// The name is both turned into text and used as the member, so a key and the field behind it
// cannot drift apart.
#define QV_QUERY(name)                                                                                       \
    NamedEntry<Queries> {                                                                                    \
#name, &Queries::name                                                                                \
    }
// Load recognises only the names in this table and the next. A field added to the schema structs
// also needs an entry here before a file can set it.
constexpr NamedEntry<Queries> SQueryKeys[] = {
    QV_QUERY(QueryPartitions), QV_QUERY(QueryUserById),    QV_QUERY(QueryUserByDN),
    QV_QUERY(QueryUserByName), QV_QUERY(QueryUsers),       QV_QUERY(QueryGroupById),
    QV_QUERY(QueryGroupByDN),  QV_QUERY(QueryGroupByName), QV_QUERY(QueryGroups),
    QV_QUERY(QueryMemberOf),   QV_QUERY(QueryMemberOfDNs), QV_QUERY(QueryDns)};
#undef QV_QUERY
#define QV_ATTRIBUTE(name)                                                                                   \
    NamedEntry<AttributeNames> {                                                                             \
#name, &AttributeNames::name                                                                         \
    }
constexpr NamedEntry<AttributeNames> SAttributeKeys[] = {QV_ATTRIBUTE(AttributePartitionId),
                                                         QV_ATTRIBUTE(AttributePartitionContext),
                                                         QV_ATTRIBUTE(AttributePartitionDNs),
                                                         QV_ATTRIBUTE(AttributePartitionName),
                                                         QV_ATTRIBUTE(AttributeObjectClass),
                                                         QV_ATTRIBUTE(AttributeUserObjectClass),
                                                         QV_ATTRIBUTE(AttributeGroupObjectClass),
                                                         QV_ATTRIBUTE(AttributeName),
                                                         QV_ATTRIBUTE(AttributeUserId),
                                                         QV_ATTRIBUTE(AttributeGroupId),
                                                         QV_ATTRIBUTE(AttributeDistinguishedName),
                                                         QV_ATTRIBUTE(AttributeMemberDN),
                                                         QV_ATTRIBUTE(AttributeDepartment),
                                                         QV_ATTRIBUTE(AttributeTitle),
                                                         QV_ATTRIBUTE(AttributeMail),
                                                         QV_ATTRIBUTE(AttributeCountry),
                                                         QV_ATTRIBUTE(AttributeDisplayName),
                                                         QV_ATTRIBUTE(AttributeUserPrincipalName),
                                                         QV_ATTRIBUTE(AttributeDns)};
#undef QV_ATTRIBUTE

// Kept in lower case because ContainsAny compares exactly; isDomain lowers the object classes it
// reads before testing them against this list.
const TextList SDomainClasses = {"domain", "dcobject", "domaindns", "samdomain", "builtindomain"};

// An attribute that is present with an empty value counts as absent.
bool Has(Result& entry, const std::string& name) {
    return !ReadValue(entry, name).empty();
}

TextList Lowered(TextList texts) {
    for (std::string& t : texts)
        t = Lower(std::move(t));
    return texts;
}

std::string FirstNonEmpty(Object& entry, const TextList& names) {
    for (const std::string& name : names)
        if (std::string value = ReadValue(entry, name); !value.empty()) return value;
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Texts

void CopyText(char (&field)[256], const std::string& text) {
    // Leaves room for the terminating zero. With a two-byte character at bytes 254 and 255, n
    // starts at 255, text[255] is a continuation byte, and n steps back to 254, where the lead
    // byte stops the loop: 254 bytes are kept and the character is dropped whole.
    size_t n = std::min<size_t>(text.size(), 255);
    // A cut inside a character steps back to the start of that character.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    // Clearing the entire field first terminates the text and leaves no remains of an earlier,
    // longer value behind it.
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), n);
}

std::string FieldText(const char (&field)[256]) {
    // The length is bounded by the field, so a field filled to its last byte without a terminator
    // is not read past its end.
    return {field, strnlen(field, sizeof field)};
}

// Fills each %s with the next argument in a single pass. Inserted text is not scanned again, so a
// value containing "%s" stays as it is. A %s without an argument becomes empty, surplus arguments
// are ignored, and {ID}, {DN} and {NAME} pass through, which lets Probe build templates with it.
std::string FormatText(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            if (next < arguments.size()) out += arguments[next];
            ++next;
            ++i;
            continue;
        }
        out += format[i];
    }
    return out;
}

// Empty pieces are dropped: "a,,b" gives "a" and "b", and an empty text gives an empty list.
// Callers must therefore test the list before taking its first piece.
TextList SplitText(const std::string& text, char separator) {
    TextList pieces;
    size_t start = 0;
    while (start <= text.size()) {
        // A missing separator makes find return npos, which min turns into the end of the text;
        // start then becomes size + 1 and ends the loop.
        const size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Compares exactly, including case. Where the case of a class name may differ, the caller passes
// the list through Lowered first and gives lower-case wanted names.
bool ContainsAny(const TextList& texts, const TextList& wanted) {
    for (const std::string& t : texts)
        for (const std::string& w : wanted)
            if (t == w) return true;
    return false;
}

// Writes the characters with a meaning in an LDAP filter as a backslash and two hex digits: "a*b"
// becomes "a\2ab", since '*' is 0x2A. Other bytes, UTF-8 included, are copied unchanged. Apply it
// to the value alone and before it goes into a template; a finished filter would lose its own
// parentheses.
std::string EscapeFilterValue(const std::string& value) {
    static const char* const hex = "0123456789abcdef";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == '\0') {
            const auto u = static_cast<unsigned char>(c);
            out += '\\';
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Replaces every occurrence, because the name templates hold {NAME} twice. The search resumes
// behind the inserted value, so a value that itself contains the placeholder is not expanded again
// and the loop ends.
std::string ReplacePlaceholder(const std::string& text, const std::string& placeholder,
                               const std::string& value) {
    std::string out = text;
    for (size_t at = out.find(placeholder); at != std::string::npos;
         at = out.find(placeholder, at + value.size())) {
        out.replace(at, placeholder.size(), value);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Schema

Schema Schema::Defaults(int32_t kind) {
    Schema s;
    zev::ds::Queries& q = s.Queries;
    zev::ds::AttributeNames& a = s.AttributeNames;
    if (kind == ActiveDirectory) {
        // In this kind the membership query finds the account's own entry by its ID, and
        // AttributeMemberDN, "memberOf", then lists the groups. In the LDAP defaults below, the
        // query finds the groups that name the account, and AttributeMemberDN, "entryDN", is each
        // group's own name. Visit handles both shapes with the same code.
        q = {"(nETBIOSName=*)",
             "(objectSid={ID})",
             "(distinguishedName={DN})",
             "(&(aNR={NAME})(sAMAccountType=805306368)(objectClass=user))",
             "(sAMAccountType=805306368)",
             "(objectSid={ID})",
             "(distinguishedName={DN})",
             "(&(aNR={NAME})(groupType:1.2.840.113556.1.4.803:=2147483648)(objectClass=group))",
             "(groupType:1.2.840.113556.1.4.803:=2147483648)",
             "",
             "(objectSid={ID})",
             "(dNSHostName=*)"};
        a = {"objectSid",  "nCName", "dnsRoot",   "dc",        "objectClass",       "user",
             "group",      "cn",     "objectSid", "objectSid", "distinguishedName", "memberOf",
             "department", "title",  "mail",      "co",        "displayName",       "userPrincipalName",
             "dNSHostName"};
        return s;
    }
    q = {"(ads-partitionId=*)",
         "(entryUUID={ID})",
         "(entryDN={DN})",
         "(&(objectclass=posixAccount)(|(cn=*{NAME}*)(uid=*{NAME}*)))",
         "(objectclass=posixAccount)",
         "(entryUUID={ID})",
         "(entryDN={DN})",
         "(&(objectclass=posixGroup)(|(cn=*{NAME}*)(ou=*{NAME}*)))",
         "(objectclass=posixGroup)",
         "",
         "(&(objectclass=posixGroup)(memberUid={ID}))",
         ""};
    a = {"ads-partitionId",
         "ads-partitionsuffix",
         "",
         "dc",
         "objectClass",
         "posixAccount",
         "posixGroup",
         "cn",
         "entryUUID",
         "entryUUID",
         "entryDN",
         "entryDN",
         "departmentNumber",
         "title",
         "mail",
         "co",
         "displayName",
         "cn",
         ""};
    return s;
}

// Overlays name=value lines on the schema already present. Keys not in the tables are ignored, a
// repeated key takes its last value, and a file that cannot be opened leaves the defaults in force
// without an error.
void Schema::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        // Only the first '=' separates, since filters contain more of them:
        // "QueryUsers=(objectclass=person)" gives the key "QueryUsers" and the value
        // "(objectclass=person)".
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
        for (const auto& entry : SQueryKeys)
            if (SameText(key, entry.Key)) Queries.*entry.Member = value;
        for (const auto& entry : SAttributeKeys)
            if (SameText(key, entry.Key)) AttributeNames.*entry.Member = value;
    }
}

// ---------------------------------------------------------------------------------------------
// The context

DirectoryServices::DirectoryServices(int32_t kind, std::string namingContext, std::string schemaFile,
                                     std::string host, std::string user, std::string password, bool ssl,
                                     SearchOptions options)
    : fKind(kind), fNamingContext(std::move(namingContext)), fSchemaFile(std::move(schemaFile)),
      fHost(std::move(host)), fUser(std::move(user)), fPassword(std::move(password)), fSSL(ssl),
      fOptions(options) {}

// The domain list comes from calloc in Connect, so it must be released with free and not with
// delete.
DirectoryServices::~DirectoryServices() {
    std::free(fDomains);
}

// Adds to the messages already collected, one per line, so a later failure while connecting does
// not hide an earlier one.
void DirectoryServices::Append(const std::string& message) {
    if (!fError.empty()) fError += "\r\n";
    fError += message;
}

// The reference points into the root entry that fRoot keeps. Calling this connects on first use;
// after a failed connection it still yields the schema as far as it was set up.
const Schema& DirectoryServices::CurrentSchema() {
    return *Root()->Schema;
}

// Connects on the first call and hands out the same object afterwards. It never returns null and
// lets no exception out: a failure becomes text in fError and fConnected false, so callers ask
// Valid whether searching is possible.
std::shared_ptr<DirectoryServices::RootDSE> DirectoryServices::Root() {
    if (fRoot) return fRoot;
    // Made first, so that a failed connection is never tried again.
    fRoot = std::make_shared<RootDSE>();
    fRoot->Schema = std::make_shared<zev::ds::Schema>(Schema::Defaults(fKind));
    try {
        // The file is read before Connect because listing the partitions already needs the query
        // and attribute names. Probe runs later still, so for a directory it probes, what it finds
        // replaces the corresponding values from the file.
        if (!fSchemaFile.empty()) fRoot->Schema->Load(fSchemaFile);
        Connect(*fRoot);
    } catch (const std::exception& e) {
        Append(MessageOf(e));
        fConnected = false;
    } catch (...) {
        Append(SUnknownError);
        fConnected = false;
    }
    return fRoot;
}

// Root must run first, as it is what sets fConnected. Methods that use fRoot directly rely on
// having called this before.
bool DirectoryServices::Valid() {
    return Root() && fConnected;
}

// Reads the entry with the empty name, in which a server describes itself, then settles the naming
// context, lists the domains, probes the schema and publishes the domain list. The order matters:
// Probe searches below the naming context, which may only be known once the partitions are listed.
void DirectoryServices::Connect(RootDSE& root) {
    LDAPObject entry("", fHost, fUser, fPassword, fSSL);
    if (!entry.ok) {
        fError = fKind == ActiveDirectory && entry.ConnectFailed() ? std::string(SNoDomain) : entry.error;
        return;
    }
    // Only whether the attribute has a value matters here, not the value itself. It is read from
    // the server, independently of the configured kind, and suppresses the probe as well.
    root.ActiveDirectory = !ReadValue(entry, "forestFunctionality").empty();
    root.NamingContexts = ReadValues(entry, "namingContexts");
    // A configured context wins over the one the server announces. If both are empty, the first
    // listed domain that has a context supplies it below.
    root.NamingContext = !fNamingContext.empty() ? fNamingContext : ReadValue(entry, "defaultNamingContext");
    root.ConfigurationContext = ReadValue(entry, "configurationNamingContext");
    if (root.ConfigurationContext.empty()) root.ConfigurationContext = ReadValue(entry, "configContext");
    // Last resort for the configuration context: a naming context such as "cn=config". If several
    // contain "=config", the last one stays.
    if (root.ConfigurationContext.empty())
        for (const std::string& context : root.NamingContexts)
            if (Lower(context).find("=config") != std::string::npos) root.ConfigurationContext = context;

    std::vector<zev::ds::Domain> domains;
    CollectPartitions(root, domains);
    if (root.NamingContext.empty())
        for (const zev::ds::Domain& d : domains)
            if (!FieldText(d.NamingContext).empty()) {
                root.NamingContext = FieldText(d.NamingContext);
                break;
            }
    // Brings the domain of the default context to the front, because ContextDomainName and
    // LoginWindows take Items[0] as the context's own domain. Without a match the listing order
    // stays.
    for (size_t i = 0; i < domains.size(); ++i)
        if (SameText(FieldText(domains[i].NamingContext), root.NamingContext)) {
            std::swap(domains[0], domains[i]);
            break;
        }
    // The Active Directory kind keeps its defaults: its controller is not probed.
    if (!root.ActiveDirectory && fKind != ActiveDirectory) Probe(root);

    // One block holds the count and the records, with room for one record more than were found.
    // calloc zeroes it, so that extra record is blank and an empty list still has a valid block
    // with Count 0.
    const size_t bytes = domains.size() * sizeof(zev::ds::Domain) + sizeof(zev::ds::Domain) + sizeof(int32_t);
    fDomains = static_cast<DomainList*>(std::calloc(1, bytes));
    // Root catches this and turns it into an error text with fConnected false.
    if (!fDomains) throw zev::ds::Error("Out of memory");
    fDomains->Count = int32_t(domains.size());
    if (!domains.empty())
        std::memcpy(fDomains->Items, domains.data(), domains.size() * sizeof(zev::ds::Domain));
    // A naming context is what makes the connection usable, not the number of domains: a directory
    // in which no domain was recognised can still be searched.
    fConnected = !root.NamingContext.empty();
}

// Tries three sources, each only if the earlier ones gave no domain: the partitions listed under
// the configuration context, then the naming contexts the server announces, and at last the
// default naming context by itself. Each candidate's head entry is read for the ID and name.
void DirectoryServices::CollectPartitions(RootDSE& root, std::vector<zev::ds::Domain>& domains) {
    const AttributeNames& a = root.Schema->AttributeNames;
    const TextList literal = {"objectSid", "entryUUID", "uidNumber", "uid", "dc"};
    // The object class must stay first in this list, because the last fallback removes it by
    // position. The literal names are requested too, since make falls back on them when the
    // schema's own attributes are empty.
    auto headNames = [&](bool withDns) {
        TextList names = {a.AttributeObjectClass, a.AttributePartitionId, a.AttributePartitionName};
        if (withDns) names.push_back(a.AttributePartitionDNs);
        names.insert(names.end(), literal.begin(), literal.end());
        return names;
    };
    auto isDomain = [&](LDAPObject& head) {
        return head.ok && ContainsAny(Lowered(ReadValues(head, a.AttributeObjectClass)), SDomainClasses);
    };
    // Builds a record from the head entry, leaving Host and DnsName blank for the caller, as each
    // source fills them differently. The ID comes from the schema's attribute, else from the first
    // non-empty of objectSid, entryUUID, uidNumber and uid.
    auto make = [&](LDAPObject& head, const std::string& context) {
        zev::ds::Domain d{};
        std::string id = ReadValue(head, a.AttributePartitionId);
        if (id.empty()) id = FirstNonEmpty(head, {"objectSid", "entryUUID", "uidNumber", "uid"});
        std::string name = ReadValue(head, a.AttributePartitionName);
        if (name.empty()) name = ReadValue(head, "dc");
        CopyText(d.ID, id);
        CopyText(d.Name, name);
        CopyText(d.NamingContext, context);
        return d;
    };

    if (!root.ConfigurationContext.empty()) {
        try {
            LDAPSearch search(root.ConfigurationContext, fHost, fUser, fPassword, fSSL);
            if (!search.ok) throw zev::ds::Error(search.error);
            const std::shared_ptr<Result> listed =
                search.Query(root.Schema->Queries.QueryPartitions,
                             {a.AttributePartitionDNs, a.AttributePartitionContext}, {});
            while (listed->Next()) {
                // The inner handler covers a single partition, the outer one the listing as a
                // whole. Moving the inner one outwards would lose the partitions after the first
                // that fails.
                try {
                    const std::string dns = ReadValue(*listed, a.AttributePartitionDNs);
                    const std::string context = ReadValue(*listed, a.AttributePartitionContext);
                    // The head is read from the partition's own server where one is listed,
                    // because the configured host need not hold that partition.
                    LDAPObject head(context, dns.empty() ? fHost : dns, fUser, fPassword, fSSL,
                                    headNames(false));
                    if (!isDomain(head)) continue;
                    zev::ds::Domain d = make(head, context);
                    // For the default partition the configured host takes precedence over the
                    // listed DNS name; the other partitions are reached under their own name.
                    if (context == root.NamingContext) {
                        CopyText(d.Host, fHost.empty() ? dns : fHost);
                        CopyText(d.DnsName, dns);
                    } else if (dns.empty()) {
                        // Host stays blank here, and CreateSearch reads a blank host as the
                        // configured one.
                        CopyText(d.DnsName, fHost);
                    } else {
                        CopyText(d.Host, dns);
                        CopyText(d.DnsName, dns);
                    }
                    domains.push_back(d);
                } catch (const std::exception&) {
                    // One unreadable partition does not end the listing.
                }
            }
        } catch (const std::exception& e) {
            fError = MessageOf(e);
        }
    }
    // Also reached when the listing above failed, since its exception has already been caught.
    if (domains.empty())
        for (const std::string& context : root.NamingContexts) {
            try {
                LDAPObject head(context, fHost, fUser, fPassword, fSSL, headNames(true));
                if (!isDomain(head)) continue;
                zev::ds::Domain d = make(head, context);
                const std::string dns = ReadValue(head, a.AttributePartitionDNs);
                CopyText(d.DnsName, dns);
                if (context == root.NamingContext)
                    CopyText(d.Host, fHost.empty() ? dns : fHost);
                else
                    CopyText(d.Host, dns.empty() ? fHost : dns);
                domains.push_back(d);
            } catch (const std::exception& e) {
                Append(MessageOf(e));
            }
        }
    if (domains.empty() && !root.NamingContext.empty()) {
        try {
            TextList names = headNames(true);
            names.erase(names.begin()); // no class test here
            LDAPObject head(root.NamingContext, fHost, fUser, fPassword, fSSL, names);
            zev::ds::Domain d = make(head, root.NamingContext);
            CopyText(d.Host, fHost);
            CopyText(d.DnsName, ReadValue(head, a.AttributePartitionDNs));
            domains.push_back(d);
        } catch (const std::exception& e) {
            Append(MessageOf(e));
        }
    }
}

// Reads sample entries to learn which classes and attributes this directory really uses, and
// rewrites the schema to match. What the samples do not show keeps its earlier value. An error is
// recorded and the next step goes on, so a partial result is possible.
void DirectoryServices::Probe(RootDSE& root) {
    Queries& q = root.Schema->Queries;
    AttributeNames& a = root.Schema->AttributeNames;
    const SearchOptions one{0, 1};
    // There is no break after a hit, so a later class replaces an earlier one: if both
    // inetOrgPerson and posixAccount return an entry and organizationalPerson does not, the user
    // class ends as posixAccount.
    for (const char* userClass : {"inetOrgPerson", "posixAccount", "organizationalPerson"}) {
        try {
            LDAPSearch search(root.NamingContext, fHost, fUser, fPassword, fSSL);
            if (!search.ok) throw zev::ds::Error(search.error);
            const std::shared_ptr<Result> found =
                search.Query(FormatText("(objectClass=%s)", {userClass}),
                             {"entryDN", "entryUUID", "uidNumber", "uid"}, one);
            while (found->Next()) {
                a.AttributeUserObjectClass = userClass;
                // The first attribute with a value becomes the ID, in the order uidNumber, uid,
                // entryUUID, and the principal name is chosen along with it. An entry with none of
                // them leaves both names unchanged.
                if (Has(*found, "uidNumber")) {
                    a.AttributeUserId = "uidNumber";
                    a.AttributeUserPrincipalName = "uid";
                } else if (Has(*found, "uid")) {
                    a.AttributeUserId = a.AttributeUserPrincipalName = "uid";
                } else if (Has(*found, "entryUUID")) {
                    a.AttributeUserId = "entryUUID";
                    a.AttributeUserPrincipalName = "cn";
                }
                // These templates embed the names just chosen and must be rebuilt with them. For
                // posixAccount with uidNumber they become "(uidNumber={ID})" and
                // "(&(objectclass=posixAccount)(|(cn=*{NAME}*)(uid=*{NAME}*)))". The braces stay
                // for Users to fill.
                q.QueryUserById = FormatText("(%s={ID})", {a.AttributeUserId});
                q.QueryUserByName = FormatText("(&(objectclass=%s)(|(cn=*{NAME}*)(%s=*{NAME}*)))",
                                               {a.AttributeUserObjectClass, a.AttributeUserPrincipalName});
                q.QueryUsers = FormatText("(objectclass=%s)", {a.AttributeUserObjectClass});
            }
        } catch (const std::exception& e) {
            Append(MessageOf(e));
        }
    }
    try {
        LDAPSearch search(root.NamingContext, fHost, fUser, fPassword, fSSL);
        if (!search.ok) throw zev::ds::Error(search.error);
        const std::shared_ptr<Result> found = search.Query(
            "(|(objectClass=groupOfNames)(objectClass=groupOfUniqueNames)(objectClass=posixGroup))",
            {"entryDN", "entryUUID", "uidNumber", "uid", "member", "uniquemember", "memberUid",
             "objectClass"},
            one);
        while (found->Next()) {
            if (Has(*found, "uidNumber"))
                a.AttributeGroupId = "uidNumber";
            else if (Has(*found, "uid"))
                a.AttributeGroupId = "uid";
            else if (Has(*found, "entryUUID"))
                a.AttributeGroupId = "entryUUID";
            // Lowered because servers may return class names in another case than the schema
            // writes them. An entry with several of these classes is taken as the first in the
            // order tested.
            const TextList classes = Lowered(ReadValues(*found, "objectClass"));
            if (ContainsAny(classes, {"groupofnames"}))
                a.AttributeGroupObjectClass = "groupOfNames";
            else if (ContainsAny(classes, {"groupofuniquenames"}))
                a.AttributeGroupObjectClass = "groupOfUniqueNames";
            else if (ContainsAny(classes, {"posixgroup"}))
                a.AttributeGroupObjectClass = "posixGroup";
            q.QueryGroupById = FormatText("(%s={ID})", {a.AttributeGroupId});
            q.QueryGroupByName =
                FormatText("(&(objectclass=%s)(|(cn=*{NAME}*)(ou=*{NAME}*)))", {a.AttributeGroupObjectClass});
            q.QueryGroups = FormatText("(objectclass=%s)", {a.AttributeGroupObjectClass});
            // The member attribute decides what identifies the account: uniquemember and member
            // hold distinguished names and get {DN}, while memberUid gets {ID}. MembershipFilter
            // later fills whichever placeholder it finds. A sample group without members keeps the
            // earlier template.
            if (Has(*found, "uniquemember"))
                q.QueryMemberOfDNs =
                    FormatText("(&(objectclass=%s)(uniquemember={DN}))", {a.AttributeGroupObjectClass});
            else if (Has(*found, "member"))
                q.QueryMemberOfDNs =
                    FormatText("(&(objectclass=%s)(member={DN}))", {a.AttributeGroupObjectClass});
            else if (Has(*found, "memberUid"))
                q.QueryMemberOfDNs =
                    FormatText("(&(objectclass=%s)(memberUid={ID}))", {a.AttributeGroupObjectClass});
        }
    } catch (const std::exception& e) {
        Append(MessageOf(e));
    }
}

// Returns a pointer into the block the context owns, so it must not be freed or kept beyond the
// context. Null means no such domain, or a connection that failed before the list was made.
const zev::ds::Domain* DirectoryServices::FindDomain(const std::string& namingContext,
                                                     bool ignoreCase) const {
    if (!fDomains) return nullptr;
    for (int32_t i = 0; i < fDomains->Count; ++i) {
        const std::string context = FieldText(fDomains->Items[i].NamingContext);
        if (ignoreCase ? SameText(context, namingContext) : context == namingContext)
            return &fDomains->Items[i];
    }
    return nullptr;
}

std::shared_ptr<zev::ds::Search> DirectoryServices::CreateSearch(const std::string& partition,
                                                                 const std::string& host,
                                                                 const std::string& user,
                                                                 const std::string& password, bool fallback) {
    // The login check passes fallback false. Without this return, an account with an empty DN
    // would be bound with the context's own user and password, and the login would succeed
    // whatever password was typed.
    if (user.empty() && !fallback) return nullptr;
    // User and password are switched together, so the context's password is never combined with
    // another user's name.
    const bool own = user.empty();
    return std::make_shared<LDAPSearch>(partition.empty() ? Root()->NamingContext : partition,
                                        host.empty() ? fHost : host, own ? fUser : user,
                                        own ? fPassword : password, fSSL);
}

// Runs a filter with the context's own credentials. Returns null when the context is not connected
// or the search could not be opened, so callers test the result before calling Next; exceptions
// from the query pass through to them.
std::shared_ptr<Result> DirectoryServices::Search(const std::string& filter, const TextList& names,
                                                  const std::string& partition) {
    if (!Valid()) return nullptr;
    std::string host;
    // The default partition is left to the configured host. Another partition is searched at the
    // host recorded for its domain, or at the configured host if none is known.
    if (!partition.empty() && partition != fRoot->NamingContext)
        if (const zev::ds::Domain* d = FindDomain(partition, false)) host = FieldText(d->Host);
    const std::shared_ptr<zev::ds::Search> search = CreateSearch(partition, host, {}, {});
    if (!search || !search->ok) return nullptr;
    return search->Query(filter, names, fOptions);
}

// Turns the entries a filter finds into fixed-size account records. An exception during reading
// ends the loop but keeps the accounts already read, so a caller that needs a complete list must
// look at fError as well.
AccountList DirectoryServices::Accounts(const std::string& filter, const std::string& partition) {
    fError.clear();
    AccountList accounts;
    if (!Valid()) return accounts;
    const std::string part = partition.empty() ? fRoot->NamingContext : partition;
    // Stays all zero when the partition matches no known domain. The record is copied into every
    // account, so accounts do not depend on the domain list's lifetime.
    zev::ds::Domain domain{};
    if (const zev::ds::Domain* d = FindDomain(part, true)) domain = *d;
    const AttributeNames& a = fRoot->Schema->AttributeNames;
    try {
        const std::shared_ptr<Result> found =
            Search(filter,
                   {a.AttributeObjectClass, a.AttributeUserId, a.AttributeGroupId, a.AttributeName,
                    a.AttributeDistinguishedName, a.AttributeDisplayName, a.AttributeUserPrincipalName,
                    a.AttributeDepartment, a.AttributeMail, a.AttributeCountry, a.AttributeTitle},
                   part);
        while (found && found->Next()) {
            auto account = std::make_shared<Account>();
            // Zeroing leaves every text field terminated and any field not filled below empty. It
            // requires Account to remain a plain struct: a std::string member, for example, would
            // be destroyed by it.
            std::memset(account.get(), 0, sizeof(Account));
            const TextList classes = ReadValues(*found, a.AttributeObjectClass);
            // Must be settled before the ID, because groups and users may keep their ID in
            // different attributes.
            account->IsGroup = ContainsAny(classes, {a.AttributeGroupObjectClass}) ? 1 : 0;
            CopyText(account->ID,
                     ReadValue(*found, account->IsGroup ? a.AttributeGroupId : a.AttributeUserId));
            CopyText(account->Name, ReadValue(*found, a.AttributeName));
            CopyText(account->DN, ReadValue(*found, a.AttributeDistinguishedName));
            CopyText(account->DisplayName, ReadValue(*found, a.AttributeDisplayName));
            CopyText(account->UserPrincipalName, ReadValue(*found, a.AttributeUserPrincipalName));
            CopyText(account->Department, ReadValue(*found, a.AttributeDepartment));
            CopyText(account->Mail, ReadValue(*found, a.AttributeMail));
            CopyText(account->Country, ReadValue(*found, a.AttributeCountry));
            CopyText(account->Title, ReadValue(*found, a.AttributeTitle));
            account->Domain = domain;
            accounts.push_back(std::move(account));
        }
    } catch (const std::exception& e) {
        fError = MessageOf(e);
    }
    return accounts;
}

// Uses the first criterion given, in the order id, dn, name, and ignores the rest; with none, it
// lists all users. With the LDAP defaults the name "a*b" gives
// "(&(objectclass=posixAccount)(|(cn=*a\2ab*)(uid=*a\2ab*)))", so a typed star is matched
// literally.
AccountList DirectoryServices::Users(const std::string& id, const std::string& dn, const std::string& name,
                                     const std::string& partition) {
    if (!Valid()) return {};
    const Queries& q = fRoot->Schema->Queries;
    std::string filter = q.QueryUsers;
    if (!id.empty())
        filter = ReplacePlaceholder(q.QueryUserById, "{ID}", EscapeFilterValue(id));
    else if (!dn.empty())
        filter = ReplacePlaceholder(q.QueryUserByDN, "{DN}", EscapeFilterValue(dn));
    else if (!name.empty())
        filter = ReplacePlaceholder(q.QueryUserByName, "{NAME}", EscapeFilterValue(name));
    return Accounts(filter, partition);
}

namespace {
// The membership template with the first placeholder it holds filled from the account.
std::string MembershipFilter(const std::string& pattern, const Account& account) {
    // The order of the tests decides, not the position in the template: {DN} goes before {NAME},
    // and {NAME} before {ID}. Only that one kind is filled, so a template should not mix them.
    if (pattern.find("{DN}") != std::string::npos)
        return ReplacePlaceholder(pattern, "{DN}", EscapeFilterValue(FieldText(account.DN)));
    if (pattern.find("{NAME}") != std::string::npos)
        return ReplacePlaceholder(pattern, "{NAME}", EscapeFilterValue(FieldText(account.Name)));
    if (pattern.find("{ID}") != std::string::npos)
        return ReplacePlaceholder(pattern, "{ID}", EscapeFilterValue(FieldText(account.ID)));
    return {};
}
} // namespace

// Adds the groups of one account to result, then those groups' own groups, depth first. It uses
// fRoot without a check, so the caller must have passed Valid. With templateWay one query yields
// the groups; otherwise their distinguished names are gathered first and the groups fetched by
// name.
void DirectoryServices::Visit(const Account& account, const std::string& partition, bool templateWay,
                              AccountList& result) {
    const Queries& q = fRoot->Schema->Queries;
    const AttributeNames& a = fRoot->Schema->AttributeNames;
    AccountList found;
    if (templateWay) {
        found = Accounts(MembershipFilter(q.QueryMemberOf, account), partition);
    } else {
        const std::string filter = MembershipFilter(q.QueryMemberOfDNs, account);
        if (filter.empty()) return;
        TextList dns;
        const std::shared_ptr<Result> entries = Search(filter, {a.AttributeMemberDN}, partition);
        while (entries && entries->Next())
            for (const std::string& dn : ReadValues(*entries, a.AttributeMemberDN))
                dns.push_back(dn);
        // Without names the filter below would be an OR with no terms, so the walk stops here.
        if (dns.empty()) return;
        std::string pieces;
        // Gathers the names into one query instead of one per group: two names give
        // "(|(entryDN=cn=a,dc=x)(entryDN=cn=b,dc=x))" with the LDAP defaults. Each name is
        // escaped, since it may contain parentheses.
        for (const std::string& dn : dns)
            pieces += FormatText("(%s=%s)", {a.AttributeDistinguishedName, EscapeFilterValue(dn)});
        found = Accounts(FormatText("(|%s)", {pieces}), partition);
    }
    for (const AccountRef& group : found) {
        // Groups are told apart by ID, and this test is what ends the recursion when groups
        // contain each other. If A is in B and B in A, the walk adds A, then B, finds A again and
        // stops.
        bool known = false;
        for (const AccountRef& r : result)
            known = known || std::strncmp(r->ID, group->ID, sizeof group->ID) == 0;
        if (known) continue;
        // Must come before the recursive call; otherwise a cycle would not find the group among
        // the known ones.
        result.push_back(group);
        Visit(*group, partition, templateWay, result);
    }
}

// Returns direct and inherited groups, each ID once. A non-empty QueryMemberOf selects the
// single-query way; both default schemas leave it empty. If the walk throws, the groups found up
// to then are returned and fError holds the message.
AccountList DirectoryServices::MemberOf(const Account& account, const std::string& partition) {
    fError.clear();
    AccountList result;
    if (!Valid()) return result;
    try {
        Visit(account, partition, !fRoot->Schema->Queries.QueryMemberOf.empty(), result);
    } catch (const std::exception& e) {
        fError = MessageOf(e);
    }
    return result;
}

// Works in two steps: the context's own credentials find the account's entry, then a bind with
// that entry's distinguished name and the given password decides. Null stands for a refused login
// as well as for a failure.
AccountRef DirectoryServices::LoginDirectory(const std::string& login, const std::string& password) {
    // An empty password would make an unauthenticated bind, which many servers accept.
    if (password.empty()) return nullptr;
    if (!Valid()) return nullptr;
    try {
        const TextList pieces = SplitText(login, '@');
        const std::string user = pieces.empty() ? std::string() : pieces[0];
        const std::string domainPart = pieces.size() > 1 ? pieces[1] : std::string();
        const Queries& q = fRoot->Schema->Queries;
        const AttributeNames& a = fRoot->Schema->AttributeNames;
        const zev::ds::Domain* match = nullptr;
        std::string filter;
        for (int32_t i = 0; fDomains && i < fDomains->Count && !match; ++i) {
            const zev::ds::Domain& d = fDomains->Items[i];
            if (!domainPart.empty()
                    ? FieldText(d.DnsName) == domainPart
                    : Lower(FieldText(d.NamingContext)).find(Lower(login)) != std::string::npos)
                match = &d;
        }
        if (!domainPart.empty())
            filter = FormatText("(&(|(%s=%s)(%s=%s))%s)",
                                {a.AttributeName, EscapeFilterValue(user), a.AttributeName,
                                 EscapeFilterValue(login), q.QueryUsers});
        else
            filter = FormatText("(&(%s=%s)%s)", {a.AttributeName, EscapeFilterValue(login), q.QueryUsers});
        // The matched domain overrides host and context separately, so a domain record with a
        // blank field still falls back to the configured value.
        std::string host = fHost;
        std::string partition = fRoot->NamingContext;
        if (match && !FieldText(match->Host).empty()) host = FieldText(match->Host);
        if (match && !FieldText(match->NamingContext).empty()) partition = FieldText(match->NamingContext);
        const AccountList accounts = Accounts(filter, partition);
        if (accounts.empty()) return nullptr;
        // The bind happens when the search object is made, and its ok is the verdict on the
        // password. If several accounts match, only the first is tried.
        const std::shared_ptr<zev::ds::Search> check =
            CreateSearch(partition, host, FieldText(accounts.front()->DN), password, false);
        return check && check->ok ? accounts.front() : nullptr;
    } catch (const std::exception& e) {
        Append(MessageOf(e));
        return nullptr;
    }
}

// Does not connect by itself: before the first connection there is neither a list nor a root
// entry, and the result is empty.
std::string DirectoryServices::ContextDomainName() const {
    if (fDomains && fDomains->Count > 0 && fDomains->Items[0].DnsName[0])
        return FieldText(fDomains->Items[0].DnsName);
    // dc=corp,dc=example -> corp.example
    std::string name;
    // Parts other than dc are skipped, so "ou=staff,dc=corp,dc=example" also gives "corp.example".
    // The size test leaves out a "dc=" without a value.
    for (const std::string& rdn : SplitText(fRoot ? fRoot->NamingContext : std::string(), ',')) {
        if (rdn.size() > 3 && SameText(rdn.substr(0, 3), "dc="))
            name += (name.empty() ? "" : ".") + rdn.substr(3);
    }
    return name;
}

// Unlike LoginDirectory, it binds first and reads the account afterwards, through that same
// connection and so with the user's own rights. DN and mail, among others, stay empty in the
// account returned.
AccountRef DirectoryServices::LoginWindows(const std::string& login, const std::string& password) {
    const TextList pieces = SplitText(login, '@');
    if (pieces.empty() || password.empty()) return nullptr;
    if (!Valid()) return nullptr;
    const std::string& user = pieces[0];
    const std::string domainPart = pieces.size() > 1 ? pieces[1] : ContextDomainName();
    const std::string principal = domainPart.empty() ? user : user + "@" + domainPart;
    // The controller decides the password: a bind as the account's principal name.
    LDAPSearch bound(fRoot->NamingContext, fHost, principal, password, fSSL);
    if (!bound.ok) return nullptr;
    auto account = std::make_shared<Account>();
    std::memset(account.get(), 0, sizeof(Account));
    CopyText(account->Name, user);
    try {
        const std::shared_ptr<Result> found =
            bound.Query(FormatText("(&(|(sAMAccountName=%s)(userPrincipalName=%s))%s)",
                                   {EscapeFilterValue(user), EscapeFilterValue(principal),
                                    fRoot->Schema->Queries.QueryUsers}),
                        {"objectSid", "sAMAccountName"}, fOptions);
        if (found->Next()) {
            // The ID matters beyond display: the default membership query of this kind looks the
            // account up by it, so without an ID no groups can be found through that query.
            CopyText(account->ID, ReadValue(*found, "objectSid"));
            // The directory's spelling of the name replaces the typed one; if it has none, the
            // typed name set above stays.
            if (const std::string name = ReadValue(*found, "sAMAccountName"); !name.empty())
                CopyText(account->Name, name);
        }
    } catch (const std::exception&) {
        // The bind succeeded: the account stands with what could be read.
    }
    // Comes after the lookup so that both fields carry the final name. The whole field is copied,
    // its terminator included.
    std::memcpy(account->DisplayName, account->Name, sizeof account->Name);
    // Prefers the name of the first domain, which Connect arranged to be the default one where it
    // is listed, and otherwise uses the domain part of the login.
    const std::string domainName = fDomains && fDomains->Count > 0 && fDomains->Items[0].Name[0]
                                       ? FieldText(fDomains->Items[0].Name)
                                       : domainPart;
    CopyText(account->Domain.Name, domainName);
    return account;
}

// The configured kind selects the login procedure; a kind that is neither of the two refuses every
// login.
AccountRef DirectoryServices::Login(const std::string& login, const std::string& password) {
    if (fKind == ActiveDirectory) return LoginWindows(login, password);
    if (fKind == LDAP) return LoginDirectory(login, password);
    return nullptr;
}

} // namespace zev::ds
