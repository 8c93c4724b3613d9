// The back end through which the directory context talks to a directory.
#include "Storages/Data/DirectoryServices.LDAP.h"

#include <ldap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zev::ds {

// Reads a directory through the LDAP client library and turns its entries into plain texts.
// Connect opens and binds a connection with the shared timeouts, RunSearch sends a search over it,
// and Check turns failing codes into exceptions. LDAPObject reads one entry into name and value
// pairs and drops its connection, while LDAPSearch keeps its connection and shares it with the
// LDAPResult cursors it returns. Constructors record a failure in the object, whereas searches
// throw. The timeouts are one process-wide object, read again at each connection and at each
// search without a time limit of its own.
Timeouts& LDAPTimeouts() {
    static Timeouts timeouts;
    return timeouts;
}

// The sizes are compared first because std::equal would otherwise read past a shorter b. The casts
// matter too: tolower is undefined for negative char values, which UTF-8 bytes can be.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Connections

class LDAPConnection {
public:
    explicit LDAPConnection(LDAP* handle) : fHandle(handle) {}
    // Unbinding also frees the handle, so the class is not copyable: a second owner would free it
    // twice.
    ~LDAPConnection() { ldap_unbind_ext_s(fHandle, nullptr, nullptr); }
    LDAPConnection(const LDAPConnection&) = delete;
    LDAPConnection& operator=(const LDAPConnection&) = delete;
    LDAP* Handle() const { return fHandle; }

private:
    LDAP* fHandle;
};

// Owns the whole message chain of a search. Entries are pointers into that chain and die with it.
struct LDAPAnswer {
    LDAPMessage* Message = nullptr;
    ~LDAPAnswer() {
        if (Message) ldap_msgfree(Message);
    }
};

namespace {

// Reaching the size limit counts as success because the entries received up to then are usable;
// LDAPSearch::Any relies on this.
bool Succeeded(int code) {
    return code == LDAP_SUCCESS || code == LDAP_SIZELIMIT_EXCEEDED;
}

// A timeout belongs here as well, so a search that runs too long is reported as a ConnectError,
// like an unreachable server.
bool IsConnectFailure(int code) {
    return code == LDAP_SERVER_DOWN || code == LDAP_CONNECT_ERROR || code == LDAP_TIMEOUT;
}

void Check(int code) {
    if (Succeeded(code)) return;
    if (IsConnectFailure(code)) throw ConnectError(ldap_err2string(code));
    throw Error(ldap_err2string(code));
}

timeval Seconds(int seconds) {
    timeval t{};
    t.tv_sec = seconds;
    return t;
}

// "host" or "host:port" as the address of the server; the default port is the protocol's own.
std::string Address(const std::string& host, bool ssl) {
    std::string uri = ssl ? "ldaps://" : "ldap://";
    // An empty host means the local machine. With ssl, "dc1" gets port 636, while "dc1:1636" keeps
    // its own.
    uri += host.empty() ? "127.0.0.1" : host;
    if (host.find(':') == std::string::npos) uri += ssl ? ":636" : ":389";
    return uri;
}

void SetOption(LDAP* ld, int option, const void* value) {
    Check(ldap_set_option(ld, option, value));
}

std::shared_ptr<LDAPConnection> Connect(const std::string& host, const std::string& user,
                                        const std::string& password, bool ssl) {
    LDAP* ld = nullptr;
    // This only prepares the handle; the network is first used by the bind below, so every option
    // has to be set before that.
    if (ldap_initialize(&ld, Address(host, ssl).c_str()) != LDAP_SUCCESS || !ld)
        throw ConnectError("ldap initialization failed!");
    // The handle gets its owner before any step that can throw, so a failing option or bind still
    // unbinds it.
    auto connection = std::make_shared<LDAPConnection>(ld);
    const int version = LDAP_VERSION3;
    // The library is not to follow referrals to other servers by itself.
    SetOption(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    SetOption(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    const timeval network = Seconds(LDAPTimeouts().Network);
    const timeval operation = Seconds(LDAPTimeouts().Operation);
    SetOption(ld, LDAP_OPT_NETWORK_TIMEOUT, &network);
    SetOption(ld, LDAP_OPT_TIMEOUT, &operation);
    if (ssl) {
        // The peer and its name are always verified: against the system's store, or the CA file
        // named by LDAPTLS_CACERT, read for every connection rather than once per process.
        const int demand = LDAP_OPT_X_TLS_DEMAND;
        SetOption(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        if (const char* ca = std::getenv("LDAPTLS_CACERT"); ca && *ca)
            SetOption(ld, LDAP_OPT_X_TLS_CACERTFILE, ca);
        const int server = 0;
        // Must come after the other TLS options: they take effect only when a new context is built
        // from them. The 0 asks for a client context.
        SetOption(ld, LDAP_OPT_X_TLS_NEWCTX, &server);
    }
    berval credentials{};
    // The cast only satisfies the C type, and the bytes stay in password, which outlives the call.
    credentials.bv_val = const_cast<char*>(password.c_str());
    credentials.bv_len = password.size();
    Check(ldap_sasl_bind_s(ld, user.empty() ? nullptr : user.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr,
                           nullptr, nullptr));
    return connection;
}

// The attribute list of a search: null (all user attributes) when no names are given.
class AttributeArray {
public:
    // Stores pointers into the given names, so that list must outlive this object and stay
    // unchanged. Empty names are skipped: {"cn", ""} becomes "cn" and the terminating null.
    explicit AttributeArray(const TextList& names) {
        for (const std::string& name : names)
            if (!name.empty()) fPointers.push_back(const_cast<char*>(name.c_str()));
        fPointers.push_back(nullptr);
    }
    char** Get() { return fPointers.size() > 1 ? fPointers.data() : nullptr; }

private:
    std::vector<char*> fPointers;
};

std::shared_ptr<LDAPAnswer> RunSearch(LDAP* ld, const std::string& base, int scope, const std::string& filter,
                                      const TextList& names, int timeLimit, int sizeLimit) {
    AttributeArray attributes(names);
    // A limit of zero or less falls back to the shared operation timeout instead of waiting
    // without end.
    timeval timeout = Seconds(timeLimit > 0 ? timeLimit : LDAPTimeouts().Operation);
    auto answer = std::make_shared<LDAPAnswer>();
    // The message goes straight into its owner, so it is freed even when Check throws, as a failed
    // search can still deliver one.
    const int code = ldap_search_ext_s(ld, base.c_str(), scope, filter.c_str(), attributes.Get(), 0, nullptr,
                                       nullptr, &timeout, sizeLimit, &answer->Message);
    Check(code);
    return answer;
}

// Values are read with their lengths because binary ones may contain zero bytes. An attribute the
// entry lacks gives an empty list.
TextList EntryValues(LDAP* ld, LDAPMessage* entry, const char* attribute) {
    TextList values;
    berval** raw = ldap_get_values_len(ld, entry, attribute);
    if (!raw) return values;
    for (berval** v = raw; *v; ++v)
        values.push_back(ValueText(attribute, (*v)->bv_val, (*v)->bv_len));
    ldap_value_free_len(raw);
    return values;
}

// Every attribute of an entry with its values, in server order.
template <class F> void ForEachAttribute(LDAP* ld, LDAPMessage* entry, F&& each) {
    BerElement* ber = nullptr;
    for (char* name = ldap_first_attribute(ld, entry, &ber); name;
         name = ldap_next_attribute(ld, entry, ber)) {
        // Copied and released before the callback runs, so an exception from the callback cannot
        // leak the name.
        const std::string attribute = name;
        ldap_memfree(name);
        each(attribute, EntryValues(ld, entry, attribute.c_str()));
    }
    // The 0 leaves the underlying buffer alone, as it belongs to the message.
    if (ber) ber_free(ber, 0);
}

// Runs a constructor's work; a failure leaves the object not ok with the failure's text.
template <class F> void Construct(Base& object, bool& connectFailed, F&& work) {
    // ConnectError has its own handler so that connectFailed separates a broken link from a
    // refused or empty read.
    try {
        work();
    } catch (const ConnectError& e) {
        object.ok = false;
        object.error = e.what();
        connectFailed = true;
    } catch (const std::exception& e) {
        object.ok = false;
        object.error = e.what();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values

std::string SidText(const unsigned char* bytes, size_t size) {
    // Byte 1 holds the number of sub-authorities, four bytes each after an 8-byte head. Input too
    // short for its own count is returned as raw bytes.
    if (size < 8 || size < 8 + size_t(bytes[1]) * 4) return {reinterpret_cast<const char*>(bytes), size};
    // The authority is big-endian, the sub-authorities little-endian. With a count of 2, authority
    // bytes 00 00 00 00 00 05 and then 20 00 00 00 and 20 02 00 00, the text is "S-1-5-32-544".
    uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = (authority << 8) | bytes[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (size_t i = 0; i < bytes[1]; ++i) {
        const unsigned char* p = bytes + 8 + 4 * i;
        const uint32_t sub =
            uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        text += '-' + std::to_string(sub);
    }
    return text;
}

std::string GuidText(const unsigned char* b, size_t size) {
    if (size != 16) return {reinterpret_cast<const char*>(b), size};
    char text[40];
    // The first three groups are stored little-endian, the remaining bytes in reading order: bytes
    // 00 to 0f give {03020100-0504-0706-0809-0a0b0c0d0e0f}. That is 38 characters and a
    // terminator, which fits the 40.
    std::snprintf(text, sizeof text, "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                             uint32_t(b[3]) << 24),
                  unsigned(b[4] | b[5] << 8), unsigned(b[6] | b[7] << 8), b[8], b[9], b[10], b[11], b[12],
                  b[13], b[14], b[15]);
    return text;
}

// Only these two attributes are converted; other values pass through byte for byte, binary ones
// included.
std::string ValueText(const std::string& attribute, const char* bytes, size_t size) {
    const auto* u = reinterpret_cast<const unsigned char*>(bytes);
    if (SameText(attribute, "objectSid")) return SidText(u, size);
    if (SameText(attribute, "objectGUID")) return GuidText(u, size);
    return {bytes, size};
}

// ---------------------------------------------------------------------------------------------
// Objects

LDAPObject::LDAPObject(const std::string& dn, const std::string& host, const std::string& user,
                       const std::string& password, bool ssl, const TextList& names) {
    Construct(*this, fConnectFailed, [&] {
        std::shared_ptr<LDAPConnection> connection = Connect(host, user, password, ssl);
        // "*" asks for the user attributes only; "+" adds the operational ones, which servers
        // otherwise leave out.
        const TextList wanted = names.empty() ? TextList{"*", "+"} : names;
        const std::shared_ptr<LDAPAnswer> answer =
            RunSearch(connection->Handle(), dn, LDAP_SCOPE_BASE, "(objectClass=*)", wanted, 0, 0);
        LDAP* ld = connection->Handle();
        LDAPMessage* entry = ldap_first_entry(ld, answer->Message);
        // A search can succeed and still return no entry, which is treated here like a missing
        // object.
        if (!entry) throw Error(ldap_err2string(LDAP_NO_SUCH_OBJECT));
        if (char* read = ldap_get_dn(ld, entry)) {
            fDN = read;
            ldap_memfree(read);
        }
        ForEachAttribute(ld, entry, [&](const std::string& name, const TextList& values) {
            // An attribute with three values becomes three pairs under the same name; one without
            // values leaves no trace.
            for (const std::string& value : values)
                fPairs.emplace_back(name, value);
        });
    });
}

// A missing attribute and one whose first value is empty both give an empty text.
std::string LDAPObject::First(const std::string& name) const {
    for (const auto& [attribute, value] : fPairs)
        if (SameText(attribute, name)) return value;
    return {};
}

std::string LDAPObject::GUID() {
    return First("objectGUID");
}
std::string LDAPObject::Name() {
    return First("ldapServiceName");
}
std::string LDAPObject::Schema() {
    return First("schemaNamingContext");
}

// Never null: an unknown name gives a property built from an empty list, whereas
// LDAPResult::Attribute returns null.
std::shared_ptr<Property> LDAPObject::Property(const std::string& name) {
    TextList values;
    for (const auto& [attribute, value] : fPairs)
        if (SameText(attribute, name)) values.push_back(value);
    return std::make_shared<LDAPProperty>(name, std::move(values));
}

// ---------------------------------------------------------------------------------------------
// Searches and results

LDAPSearch::LDAPSearch(const std::string& base, const std::string& host, const std::string& user,
                       const std::string& password, bool ssl)
    : fBase(base) {
    // After a failure fConnection stays null, and Any and Query then throw the text stored here.
    Construct(*this, fConnectFailed, [&] { fConnection = Connect(host, user, password, ssl); });
}

bool LDAPSearch::Any(const std::string& filter, const SearchOptions& options) {
    if (!fConnection) throw Error(error);
    // "1.1" requests no attributes and the limit of 1 stops at the first match. With 500 matches
    // the server sends one entry and reports the size limit as exceeded, which Succeeded accepts,
    // so the answer is true. The caller's own size limit is not used.
    const std::shared_ptr<LDAPAnswer> answer =
        RunSearch(fConnection->Handle(), fBase, LDAP_SCOPE_SUBTREE, filter, {"1.1"}, options.TimeLimit, 1);
    return ldap_first_entry(fConnection->Handle(), answer->Message) != nullptr;
}

std::shared_ptr<Result> LDAPSearch::Query(const std::string& filter, const TextList& names,
                                          const SearchOptions& options) {
    if (!fConnection) throw Error(error);
    // The result shares the connection, so it may outlive this search object. A result cut off at
    // the size limit looks like a complete one.
    return std::make_shared<LDAPResult>(fConnection,
                                        RunSearch(fConnection->Handle(), fBase, LDAP_SCOPE_SUBTREE, filter,
                                                  names, options.TimeLimit, options.SizeLimit));
}

LDAPResult::LDAPResult(std::shared_ptr<LDAPConnection> connection, std::shared_ptr<LDAPAnswer> answer)
    : fConnection(std::move(connection)), fAnswer(std::move(answer)) {}

// Rewinds rather than releases: the answer and connection are kept, and the following Next starts
// again at the first entry.
void LDAPResult::Close() {
    fAttributes.clear();
    fLoaded = false;
    fNames.reset();
    fEntry = nullptr;
    fStarted = false;
}

bool LDAPResult::Next() {
    // The cached attributes and names describe the previous entry and must go before the cursor
    // moves. Those already handed out live on through their shared pointers.
    fAttributes.clear();
    fLoaded = false;
    fNames.reset();
    LDAP* ld = fConnection->Handle();
    // fStarted separates "not begun" from "past the end", both of which have a null fEntry.
    // Without it, a call after the last entry would start over; as it is, it keeps returning
    // false.
    if (!fStarted) {
        fStarted = true;
        fEntry = ldap_first_entry(ld, fAnswer->Message);
    } else if (fEntry) {
        fEntry = ldap_next_entry(ld, static_cast<LDAPMessage*>(fEntry));
    }
    return fEntry != nullptr;
}

void LDAPResult::LoadEntry() {
    // Attributes are decoded only on first use, so skipping entries costs little. Before the first
    // Next there is no entry and nothing is loaded.
    if (fLoaded || !fEntry) return;
    fLoaded = true;
    ForEachAttribute(fConnection->Handle(), static_cast<LDAPMessage*>(fEntry),
                     [&](const std::string& name, TextList values) {
                         fAttributes.push_back(std::make_shared<LDAPAttribute>(name, std::move(values)));
                     });
}

std::shared_ptr<TextList> LDAPResult::AttributeNames() {
    LoadEntry();
    // Built once per entry and shared: callers on the same entry receive the same list object.
    if (!fNames) {
        fNames = std::make_shared<TextList>();
        for (const auto& attribute : fAttributes)
            fNames->push_back(attribute->Name());
    }
    return fNames;
}

std::shared_ptr<Attribute> LDAPResult::Attribute(const std::string& name) {
    LoadEntry();
    for (const auto& attribute : fAttributes)
        if (SameText(attribute->Name(), name)) return attribute;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reading helpers

namespace {
template <class T> TextList ValuesOf(const std::shared_ptr<T>& source, const TextList& fallback) {
    // The fallback stands in for a missing source and for one without values; it is never merged
    // with values found.
    if (!source || source->Count() == 0) return fallback;
    TextList values;
    for (int i = 0; i < source->Count(); ++i)
        values.push_back(source->Value(i));
    return values;
}
// One value without copying the others.
template <class T> std::string ValueAt(const std::shared_ptr<T>& source, int index, const std::string& fallback) {
    // An index outside the range gives the fallback: with two values, index 2 does.
    return source && index >= 0 && index < source->Count() ? source->Value(index) : fallback;
}
} // namespace

TextList ReadValues(Object& source, const std::string& name, const TextList& fallback) {
    return ValuesOf(source.Property(name), fallback);
}
TextList ReadValues(Result& source, const std::string& name, const TextList& fallback) {
    return ValuesOf(source.Attribute(name), fallback);
}
std::string ReadValue(Object& source, const std::string& name, int index, const std::string& fallback) {
    return ValueAt(source.Property(name), index, fallback);
}
std::string ReadValue(Result& source, const std::string& name, int index, const std::string& fallback) {
    return ValueAt(source.Attribute(name), index, fallback);
}

} // namespace zev::ds
