// The directory storage driver: a read-only storage over the users and groups of a directory. The
// server reads grantees from SYS$GRANTEE and SYS$DSGRANTEE, their groups from V_GRANTEE_MEMBER_OF,
// and checks a password with the procedure AUTHENTICATE_GRANTEE; nothing else is accepted. Each
// SELECT is parsed, its condition becomes an LDAP filter, and the accounts found are the rows.
//
// The storage's host says the kind and server ("AD:", "LDAP:" or "LDAPS:", the server, optionally a
// port), its name the naming context, its user and password the bind account.
#include "Storages/Data/Driver.DirectoryServices.h"

#include "Storages/Data/DirectoryServices.SQL.h"
#include "Storages/Data/DirectoryServices.h"
#include "server/Server.Storage.DataDriver.Interface.h"

#include <openssl/sha.h>

#include <cstring>
#include <deque>
#include <map>

using namespace DriverIntf;
using zev::ds::AccountList;
using zev::ds::AccountRef;
using zev::ds::DirectoryServices;

namespace zev::ds::driver {

std::string Utf8(const char16_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8(const char16_t* text) {
    if (!text) return {};
    return Utf8(text, std::char_traits<char16_t>::length(text));
}

std::u16string Utf16(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        uint32_t c = 0xFFFD;
        size_t n = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b >> 5) == 6) {
            n = 2, c = b & 0x1F;
        } else if ((b >> 4) == 14) {
            n = 3, c = b & 0x0F;
        } else if ((b >> 3) == 30) {
            n = 4, c = b & 0x07;
        }
        if (n > 1) {
            if (i + n > text.size()) {
                c = 0xFFFD, n = 1;
            } else {
                for (size_t k = 1; k < n; ++k)
                    c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
            }
        }
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
        i += n;
    }
    return out;
}

std::string GranteeID(const std::string& id) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    const bool uuid = id.size() == 36 && id[8] == '-' && id[13] == '-' && id[18] == '-' && id[23] == '-' &&
                      std::all_of(id.begin(), id.end(), [&](char c) { return c == '-' || hex(c); });
    if (uuid) {
        std::string out;
        for (const char c : id)
            if (c != '-') out += char(std::toupper(static_cast<unsigned char>(c)));
        return out;
    }
    if (id.empty()) return {};
    if (id.size() <= 32 && std::all_of(id.begin(), id.end(), hex))
        return std::string(32 - id.size(), '0') + id;
    // Anything else (a SID) is longer or not hexadecimal: a stable digest, never a cut.
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(id.data()), id.size(), digest);
    static const char* const digits = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

HostSetting ParseHost(const std::string& host) {
    HostSetting s;
    const TextList pieces = SplitText(host, ':');
    s.host = host;
    if (pieces.empty()) return s;
    const std::string first = Lower(pieces[0]);
    if (first.rfind("ad", 0) == 0) {
        s.kind = ActiveDirectory;
    } else if (first.rfind("ldaps", 0) == 0) {
        s.kind = LDAP;
        s.ssl = true;
    } else if (first.rfind("ldap", 0) == 0) {
        s.kind = LDAP;
    } else {
        s.known = false;
    }
    if (pieces.size() >= 2) s.host = pieces[1];
    if (pieces.size() >= 3 && !pieces[2].empty() &&
        std::all_of(pieces[2].begin(), pieces[2].end(), [](char c) { return c >= '0' && c <= '9'; }))
        s.host += ":" + pieces[2];
    return s;
}

} // namespace zev::ds::driver

using namespace zev::ds::driver;

namespace {

const char16_t SKind[] = u"DirectoryServices";

struct DirectoryDriver {
    std::u16string Name, Host, User, Password, Config;
    std::u16string Error;
    std::shared_ptr<DirectoryServices> Context;
    std::map<std::string, std::string> Columns;
};

struct DirectoryTransaction {
    DirectoryDriver* Driver;
    std::u16string Error;
};

enum class Column { None, ID, Name, DSDN, Label, Enabled, Typ, Unwritten, Title };

Column Recognise(const std::u16string& wide) {
    const std::string name = Utf8(wide.c_str(), wide.size());
    auto starts = [&](const char* prefix) {
        return zev::ds::SameText(name.substr(0, std::strlen(prefix)), prefix);
    };
    if (starts("ID")) return Column::ID;
    if (starts("NAME")) return Column::Name;
    if (starts("DSDN")) return Column::DSDN;
    if (starts("LABEL")) return Column::Label;
    if (starts("ENABLED")) return Column::Enabled;
    if (starts("TYP")) return Column::Typ;
    if (starts("DESCRIPTION") || starts("OCCUPATION")) return Column::Unwritten;
    if (starts("TITLE")) return Column::Title;
    return Column::None;
}

struct DirectoryResult {
    DirectoryTransaction* Transaction = nullptr;
    bool Procedure = false;
    AccountList Rows;
    std::vector<std::u16string> Names;
    std::vector<TFieldInfo> Fields;
    size_t Cursor = 0;
    std::vector<Column> Kinds;     // of the columns, recognised once
    std::deque<std::string> Texts; // what the rows' values point into
};

const TFieldInfo SAuthenticatedField = {u"AUTHENTICATED", vtInt32};

std::u16string Wide(const char* text) {
    return Utf16(text);
}

void AppendLine(std::u16string& error, const std::string& text) {
    error += Utf16(text) + u"\r\n";
}

const char* TypeName(uint16_t type) {
    switch (type) {
    case vtDate:
        return "Date";
    case vtTime:
        return "Time";
    case vtDateTime:
        return "DateTime";
    case vtBytes:
        return "Bytes";
    case vtGuid:
        return "Guid";
    default:
        return nullptr;
    }
}

// The value of a parameter as text; a type without a text form throws with its message.
std::string ValueText(const TValue& v) {
    char number[64];
    switch (v.Type) {
    case vtInt8:
        return std::to_string(v.AsInt8);
    case vtInt16:
        return std::to_string(v.AsInt16);
    case vtInt32:
        return std::to_string(v.AsInt32);
    case vtInt64:
    case vtCurrency:
        return std::to_string(v.AsInt64);
    case vtUInt8:
        return std::to_string(v.AsUInt8);
    case vtUInt16:
        return std::to_string(v.AsUInt16);
    case vtUInt32:
        return std::to_string(v.AsUInt32);
    case vtUInt64:
        return std::to_string(v.AsUInt64);
    case vtBool:
        return v.AsBool ? "TRUE" : "FALSE";
    case vtFloat:
        std::snprintf(number, sizeof number, "%f", double(v.AsFloat));
        return number;
    case vtDouble:
        std::snprintf(number, sizeof number, "%f", v.AsDouble);
        return number;
    case vtAnsiString:
        return v.AsAnsiString.Data ? std::string(v.AsAnsiString.Data, v.AsAnsiString.Size) : "";
    case vtWideString:
        return v.AsWideString.Data ? Utf8(v.AsWideString.Data, v.AsWideString.Size) : "";
    default:
        if (const char* name = TypeName(v.Type))
            throw zev::ds::sql::TranslateError(
                std::string("Query parse error: Directory Services storage does not support type ") + name +
                "!");
        return {};
    }
}

std::string ParameterName(const TDriverParameter& p) {
    return Utf8(p.Name);
}

// The parameters that the statement names, in the order their names first occur in it.
std::vector<const TDriverParameter*> Ordered(const std::vector<std::string>& names,
                                             const TDriverParameter* parameters, int32_t count) {
    std::vector<const TDriverParameter*> ordered;
    for (const std::string& name : names) {
        const TDriverParameter* found = nullptr;
        for (int32_t i = 0; parameters && i < count && !found; ++i)
            if (ParameterName(parameters[i]) == name) found = &parameters[i];
        for (int32_t i = 0; parameters && i < count && !found; ++i)
            if (zev::ds::SameText(ParameterName(parameters[i]), name)) found = &parameters[i];
        if (found) ordered.push_back(found);
    }
    return ordered;
}

void FillColumns(DirectoryDriver& driver) {
    if (!driver.Columns.empty()) return;
    const zev::ds::AttributeNames& a = driver.Context->CurrentSchema().AttributeNames;
    driver.Columns = {{"ID", a.AttributeUserId},
                      {"NAME", a.AttributeName},
                      {"DSDN", a.AttributeDistinguishedName},
                      {"LABEL", a.AttributeDisplayName},
                      {"TITLE", a.AttributeTitle},
                      {"TYP", "TYP"}};
}

DirectoryResult* Fail(DirectoryTransaction& t, TDriverResult* info) {
    if (info) info->Error = t.Error.c_str();
    return nullptr;
}

DirectoryResult* Select(DirectoryTransaction& t, const std::string& statement,
                        const TDriverParameter* parameters, int32_t count, TDriverResult* info) {
    DirectoryDriver& driver = *t.Driver;
    std::string sql = statement;
    for (char& c : sql)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    zev::ds::sql::Statement parsed;
    try {
        parsed = zev::ds::sql::Parse(sql);
    } catch (const zev::ds::sql::ParseError&) {
        t.Error = u"Query parse error.\r\nExecuted Query: !" + Utf16(sql);
        return Fail(t, info);
    }
    if (!parsed.select) {
        t.Error = u"Directory Services storage is read only and allows only read queries!";
        return Fail(t, info);
    }
    const std::string table = zev::ds::Lower(parsed.table);
    const bool grantees = table == "sys_grantee" || table == "sys_dsgrantee";
    if (!grantees && table != "v_grantee_member_of") {
        t.Error = Utf16("Directory Services storage cannot use class " + parsed.table +
                        "!\r\nOnly allowed class is SYS$GRANTEE/SYS$DSGRANTEE.");
        return Fail(t, info);
    }
    const std::vector<const TDriverParameter*> ordered = Ordered(parsed.parameterNames, parameters, count);

    auto result = std::make_unique<DirectoryResult>();
    result->Transaction = &t;
    for (const auto& item : parsed.items) {
        if (item.name != "*") {
            result->Names.push_back(Utf16(item.name));
            continue;
        }
        for (const char* name : {"ID", "NAME", "LABEL", "DSDN", "ENABLED", "TYP", "DESCRIPTION", "OCCUPATION",
                                 "EMAIL", "TITLE", "LOCKPER"})
            result->Names.push_back(Wide(name));
    }

    if (grantees) {
        FillColumns(driver);
        zev::ds::sql::Translation translation;
        translation.Attribute = [&](const std::string& column, std::string& attribute) {
            const auto found = driver.Columns.find(column);
            if (found == driver.Columns.end()) return false;
            attribute = found->second;
            return true;
        };
        translation.ParameterText = [&](const zev::ds::sql::Expr& p) -> std::string {
            if (!p.text.empty()) {
                for (const TDriverParameter* candidate : ordered)
                    if (zev::ds::SameText(ParameterName(*candidate), p.text))
                        return ValueText(candidate->Value);
                return {};
            }
            return p.ordinal >= 0 && size_t(p.ordinal) < ordered.size()
                       ? ValueText(ordered[size_t(p.ordinal)]->Value)
                       : std::string();
        };
        const zev::ds::Queries& q = driver.Context->CurrentSchema().Queries;
        translation.UserQuery = q.QueryUsers;
        translation.GroupQuery = q.QueryGroups;
        std::string filter;
        try {
            filter = zev::ds::sql::GranteeFilter(parsed.where.get(), translation);
        } catch (const zev::ds::sql::TranslateError& e) {
            AppendLine(t.Error, e.what());
            return Fail(t, info);
        }
        result->Rows = driver.Context->Accounts(filter, {});
    } else {
        if (ordered.size() != 1) {
            AppendLine(t.Error,
                       "Directory Services storage has incorect parameters for V_GRANTEE_MEMBER_OF!");
            return Fail(t, info);
        }
        const TValue& v = ordered.front()->Value;
        std::string dn;
        if (v.Type == vtAnsiString || v.Type == vtWideString)
            dn = ValueText(v);
        else
            AppendLine(t.Error,
                       "Directory Services storage has incorect parameters type for V_GRANTEE_MEMBER_OF!");
        if (!dn.empty()) {
            const AccountList accounts = driver.Context->Users({}, dn, {}, {});
            if (!accounts.empty()) result->Rows = driver.Context->MemberOf(*accounts.front(), {});
        }
    }
    for (const std::u16string& name : result->Names) {
        result->Fields.push_back(TFieldInfo{name.c_str(), vtNull});
        result->Kinds.push_back(Recognise(name));
    }
    if (info) {
        info->FieldCount = int32_t(result->Fields.size());
        info->Fields = result->Fields.data();
        info->Fetched = int32_t(result->Rows.size());
    }
    return result.release();
}

void WriteText(DirectoryResult& r, TValue& value, std::string text) {
    const std::string& kept = r.Texts.emplace_back(std::move(text));
    value = TValue{};
    value.Type = vtAnsiString;
    value.AsAnsiString = TAnsiString{uint32_t(kept.size()), kept.c_str()};
}

void WriteRow(DirectoryResult& r, TValue* data) {
    const zev::ds::Account& a = *r.Rows[r.Cursor++];
    for (size_t c = 0; c < r.Names.size(); ++c) {
        TValue& value = data[c];
        switch (r.Kinds[c]) {
        case Column::ID:
            WriteText(r, value, GranteeID(zev::ds::FieldText(a.ID)));
            break;
        case Column::Name:
            WriteText(r, value, zev::ds::FieldText(a.Name));
            break;
        case Column::DSDN:
            WriteText(r, value, zev::ds::FieldText(a.DN));
            break;
        case Column::Label:
            WriteText(r, value, zev::ds::FieldText(a.DisplayName[0] ? a.DisplayName : a.Name));
            break;
        case Column::Enabled:
            WriteText(r, value, "T");
            break;
        case Column::Typ:
            value = TValue{};
            value.Type = vtInt16;
            value.AsInt16 = a.IsGroup ? 2 : 1;
            break;
        case Column::Title:
            WriteText(r, value, zev::ds::FieldText(a.Title));
            break;
        case Column::Unwritten:
        case Column::None:
            break;
        }
    }
}

DirectoryResult* Authenticate(DirectoryTransaction& t, const std::string& procedure,
                              TDriverParameter* parameters, int32_t count, TDriverResult* info) {
    TDriverParameter *name = nullptr, *password = nullptr, *authenticated = nullptr;
    for (int32_t i = 0; parameters && i < count; ++i) {
        const std::string n = ParameterName(parameters[i]);
        if (!name && n.find("NAME") != std::string::npos) name = &parameters[i];
        if (!password && n.find("PWD") != std::string::npos) password = &parameters[i];
        if (!authenticated && n.find("AUTHENTICATED") != std::string::npos) authenticated = &parameters[i];
    }
    if (procedure.rfind("AUTHENTICATE_GRANTEE", 0) != 0 || !name || !password) {
        t.Error = u"Directory Services storage supports only AUTHENTICATE_GRANTEE(NAME,PWD) procedure!";
        return Fail(t, info);
    }
    auto text = [](const TValue& v) {
        try {
            return ValueText(v);
        } catch (const std::exception&) {
            return std::string();
        }
    };
    const AccountRef account = t.Driver->Context->Login(text(name->Value), text(password->Value));
    if (!account) return nullptr;
    if (authenticated) {
        authenticated->Value = TValue{};
        authenticated->Value.Type = vtInt16;
        authenticated->Value.AsInt16 = 1;
    }
    auto result = std::make_unique<DirectoryResult>();
    result->Transaction = &t;
    result->Procedure = true;
    result->Rows.push_back(account);
    if (info) {
        info->FieldCount = 1;
        info->Fields = &SAuthenticatedField;
        info->Fetched = 1;
    }
    return result.release();
}

template <class R, class F> R Guarded(R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// One statement or procedure on a cleared error text; a failure becomes the statement's error.
template <class F>
TSQLResultHandle Run(TTransactionHandle transaction, TDriverResult* info, F&& body) noexcept {
    if (!transaction) return nullptr;
    auto& t = *static_cast<DirectoryTransaction*>(transaction);
    t.Error.clear();
    return Guarded<TSQLResultHandle>(nullptr, [&]() -> TSQLResultHandle {
        try {
            return body(t);
        } catch (const std::exception& e) {
            t.Error = Utf16(e.what());
            return Fail(t, info);
        }
    });
}

TDriverTableField Field(const char16_t* name, uint8_t type, int32_t size, bool nullable) {
    TDriverTableField f{};
    std::memcpy(f.Name, name, std::char_traits<char16_t>::length(name) * sizeof(char16_t));
    f.Type = type;
    f.Size = size;
    f.Nullable = nullable ? 1 : 0;
    return f;
}

constexpr uint8_t dtInteger = 2, dtFixString = 12, dtVarString = 13;

TDriverTableField* GranteeSchema() {
    static TDriverTableField fields[] = {
        Field(u"ID", dtFixString, 32, false),        Field(u"NAME", dtVarString, 20, false),
        Field(u"DSDN", dtVarString, 255, true),      Field(u"LABEL", dtVarString, 150, true),
        Field(u"PWD", dtVarString, 255, true),       Field(u"ENABLED", dtFixString, 1, true),
        Field(u"TYP", dtInteger, 32, false),         Field(u"DESCRIPTION", dtVarString, 255, true),
        Field(u"OCCUPATION", dtVarString, 50, true), Field(u"TITLE", dtVarString, 10, true),
        Field(u"LOCKPER", dtInteger, 32, false)};
    return fields;
}

} // namespace

extern "C" {

QV_DRIVER_EXPORT TDriverHandle CreateDriver(PDriverWideStr, TDriverCreateParameters* parameters,
                                            TDriverInfo* info) {
    return Guarded<TDriverHandle>(nullptr, [&]() -> TDriverHandle {
        auto driver = std::make_unique<DirectoryDriver>();
        if (parameters) {
            driver->Name = parameters->Name ? parameters->Name : u"";
            driver->Host = parameters->Host ? parameters->Host : u"";
            driver->User = parameters->User ? parameters->User : u"";
            driver->Password = parameters->Password ? parameters->Password : u"";
            driver->Config = parameters->Config ? parameters->Config : u"";
        }
        const HostSetting host = ParseHost(Utf8(driver->Host.c_str()));
        if (!host.known)
            driver->Error =
                u"Directory Services driver: Storage 'host' parameter must start with AD: or LDAP:";
        driver->Context = std::make_shared<DirectoryServices>(
            host.kind, Utf8(driver->Name.c_str()), Utf8(driver->Config.c_str()), host.host,
            Utf8(driver->User.c_str()), Utf8(driver->Password.c_str()), host.ssl, zev::ds::SearchOptions{});
        // A host of no known kind is not contacted at all.
        const bool valid = host.known && driver->Context->Valid();
        if (host.known && !valid) driver->Error = Utf16(driver->Context->Error());
        if (info) {
            std::memset(info->Kind, 0, sizeof info->Kind);
            std::memcpy(info->Kind, SKind, sizeof SKind - sizeof(char16_t));
            info->Flags = 0;
            info->Valid = valid && driver->Error.empty() ? 1 : 0;
            info->Error = driver->Error.c_str();
            info->Syntax = nullptr;
        }
        return driver.release();
    });
}

QV_DRIVER_EXPORT void FreeDriver(TDriverHandle driver) {
    delete static_cast<DirectoryDriver*>(driver);
}

QV_DRIVER_EXPORT TTransactionHandle CreateTransaction(TDriverHandle driver) {
    if (!driver) return nullptr;
    return Guarded<TTransactionHandle>(nullptr, [&] {
        return new DirectoryTransaction{static_cast<DirectoryDriver*>(driver), {}};
    });
}

QV_DRIVER_EXPORT void FreeTransaction(TTransactionHandle transaction) {
    delete static_cast<DirectoryTransaction*>(transaction);
}

// A directory storage has nothing to commit: every step succeeds.
QV_DRIVER_EXPORT int32_t StartTransaction(TTransactionHandle) {
    return 1;
}

namespace {
TDriverBool NothingToCommit(TTransactionHandle) {
    return 1;
}
} // namespace

QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase1(TTransactionHandle t) {
    return NothingToCommit(t);
}
QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase2(TTransactionHandle t) {
    return NothingToCommit(t);
}
QV_DRIVER_EXPORT TDriverBool RollbackTransaction(TTransactionHandle t) {
    return NothingToCommit(t);
}

QV_DRIVER_EXPORT PDriverWideStr TransactionError(TTransactionHandle transaction) {
    return transaction ? static_cast<DirectoryTransaction*>(transaction)->Error.c_str() : u"";
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    return Run(transaction, info, [&](DirectoryTransaction& t) {
        return Select(t, Utf8(sql), parameters, parameters_count, info);
    });
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    return Run(transaction, info, [&](DirectoryTransaction& t) {
        return Authenticate(t, Utf8(proc), parameters, parameters_count, info);
    });
}

QV_DRIVER_EXPORT void ReadSQLResult(TSQLResultHandle sql_result, TValue* data, int32_t* fetched) {
    if (fetched) *fetched = 0;
    auto* r = static_cast<DirectoryResult*>(sql_result);
    if (!r || r->Procedure) return;
    if (fetched) *fetched = int32_t(r->Rows.size());
    if (!data || r->Cursor >= r->Rows.size()) return;
    Guarded(0, [&] {
        WriteRow(*r, data);
        return 0;
    });
}

QV_DRIVER_EXPORT void FreeSQLResult(TSQLResultHandle sql_result) {
    delete static_cast<DirectoryResult*>(sql_result);
}

QV_DRIVER_EXPORT TVarData* NextSequenceValue(TVarData* result, TDriverHandle, PDriverWideStr) {
    if (result) std::memset(static_cast<void*>(result), 0, sizeof *result);
    return result;
}

QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle, PDriverWideStr table, TDriverTableField** fields,
                                         int32_t* fields_count, TDriverTableIndex**, int32_t*,
                                         TDriverTableConstraint**, int32_t*) {
    if (table && Utf8(table).rfind("SYS$GRANTEE", 0) == 0) {
        if (fields) *fields = GranteeSchema();
        if (fields_count) *fields_count = 11;
    }
    return nullptr;
}

QV_DRIVER_EXPORT void FreeSchema(TSchemaHandle) {}

} // extern "C"
