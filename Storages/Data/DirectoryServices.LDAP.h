// The back end through which the directory context talks to a directory: an entry read by its DN,
// a search bound to a base, the cursor over its entries, an attribute of the current entry and a
// property of an entry, each over OpenLDAP's libldap. Every value comes back as text (objectSid and
// objectGUID in their usual text forms, anything else as its bytes).
//
// Constructors never raise: a failed connection, bind or read leaves ok false and the library's text
// in error. Searches and cursors raise zev::ds::Error.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zev::ds {

struct SearchOptions {
    int32_t TimeLimit = 0; // seconds; 0 = the operation time-out
    int32_t SizeLimit = 0; // 0 = none
};

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A connection that failed before the server answered: unreachable host, refused port, TLS
// handshake. A context of the Active Directory kind words these in its own way.
class ConnectError : public Error {
public:
    using Error::Error;
};

// The network time-out of a connection and the time-out of each operation on it, in seconds.
struct Timeouts {
    int Network = 10;
    int Operation = 30;
};
Timeouts& LDAPTimeouts();

using TextList = std::vector<std::string>;

class Base {
public:
    virtual ~Base() = default;
    bool ok = true;
    std::string error;
};

class Property : public Base {
public:
    virtual std::string Name() = 0;
    virtual int Count() = 0;
    virtual std::string Value(int index) = 0;
};

class Attribute : public Base {
public:
    virtual std::string Name() = 0;
    virtual int Count() = 0;
    virtual std::string Value(int index) = 0;
};

class Result : public Base {
public:
    virtual void Close() = 0;
    virtual bool Next() = 0;
    virtual std::shared_ptr<TextList> AttributeNames() = 0;
    virtual std::shared_ptr<zev::ds::Attribute> Attribute(const std::string& name) = 0;
};

// The search slot is Query: a member may not carry its class's name.
class Search : public Base {
public:
    virtual bool Any(const std::string& filter, const SearchOptions& options) = 0;
    virtual std::shared_ptr<Result> Query(const std::string& filter, const TextList& names,
                                          const SearchOptions& options) = 0;
};

class Object : public Base {
public:
    virtual std::string GUID() = 0;
    virtual std::string Path() = 0;
    virtual std::string Class() = 0;
    virtual std::string Name() = 0;
    virtual std::string Parent() = 0;
    virtual std::string Schema() = 0;
    virtual std::shared_ptr<zev::ds::Property> Property(const std::string& name) = 0;
};

class LDAPConnection;

class LDAPObject : public Object {
public:
    LDAPObject(const std::string& dn, const std::string& host, const std::string& user,
               const std::string& password, bool ssl, const TextList& names = {});
    std::string GUID() override;
    std::string Path() override { return fDN; }
    std::string Class() override { return {}; }
    std::string Name() override;
    std::string Parent() override { return {}; }
    std::string Schema() override;
    std::shared_ptr<zev::ds::Property> Property(const std::string& name) override;
    bool ConnectFailed() const { return fConnectFailed; }

private:
    std::string First(const std::string& name) const;
    std::string fDN;
    std::vector<std::pair<std::string, std::string>> fPairs;
    bool fConnectFailed = false;
};

class LDAPSearch : public Search {
public:
    LDAPSearch(const std::string& base, const std::string& host, const std::string& user,
               const std::string& password, bool ssl);
    bool Any(const std::string& filter, const SearchOptions& options) override;
    std::shared_ptr<Result> Query(const std::string& filter, const TextList& names,
                                  const SearchOptions& options) override;
    bool ConnectFailed() const { return fConnectFailed; }

private:
    std::shared_ptr<LDAPConnection> fConnection;
    std::string fBase;
    bool fConnectFailed = false;
};

// The values of one attribute of an entry, read once; attributes of results and properties of
// objects hold them alike.
template <class Interface> class LDAPValues : public Interface {
public:
    LDAPValues(std::string name, TextList values) : fName(std::move(name)), fValues(std::move(values)) {}
    std::string Name() override { return fName; }
    int Count() override { return int(fValues.size()); }
    std::string Value(int index) override {
        return index >= 0 && index < Count() ? fValues[size_t(index)] : std::string();
    }

private:
    std::string fName;
    TextList fValues;
};

class LDAPAttribute : public LDAPValues<zev::ds::Attribute> {
public:
    using LDAPValues::LDAPValues;
};

class LDAPProperty : public LDAPValues<zev::ds::Property> {
public:
    using LDAPValues::LDAPValues;
};

struct LDAPAnswer;

class LDAPResult : public Result {
public:
    LDAPResult(std::shared_ptr<LDAPConnection> connection, std::shared_ptr<LDAPAnswer> answer);
    void Close() override;
    bool Next() override;
    std::shared_ptr<TextList> AttributeNames() override;
    std::shared_ptr<zev::ds::Attribute> Attribute(const std::string& name) override;
    virtual void LoadEntry();

private:
    std::shared_ptr<LDAPConnection> fConnection;
    std::shared_ptr<LDAPAnswer> fAnswer;
    void* fEntry = nullptr;
    bool fStarted = false;
    std::vector<std::shared_ptr<LDAPAttribute>> fAttributes;
    bool fLoaded = false;
    std::shared_ptr<TextList> fNames;
};

// The value rules: the text of a value of the named attribute.
std::string ValueText(const std::string& attribute, const char* bytes, size_t size);
std::string SidText(const unsigned char* bytes, size_t size);
std::string GuidText(const unsigned char* bytes, size_t size);

// Reading helpers over an object (its properties) or a result (its current entry's attributes).
TextList ReadValues(Object& source, const std::string& name, const TextList& fallback = {});
TextList ReadValues(Result& source, const std::string& name, const TextList& fallback = {});
std::string ReadValue(Object& source, const std::string& name, int index = 0,
                      const std::string& fallback = {});
std::string ReadValue(Result& source, const std::string& name, int index = 0,
                      const std::string& fallback = {});

bool SameText(const std::string& a, const std::string& b); // without regard to ASCII case
std::string Lower(std::string text);

} // namespace zev::ds
