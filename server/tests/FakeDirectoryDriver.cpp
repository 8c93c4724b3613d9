// A directory-services driver library for the tests: the users and group memberships of a small
// directory, read from its fixture file (the Config path of the create parameters) at every
// statement, so that a test changes the directory by rewriting the file. It answers the procedure
// AUTHENTICATE_GRANTEE and selects from SYS$DSGRANTEE (by NAME) and V_GRANTEE_MEMBER_OF (by
// MEMBER_OF, a distinguished name); every other table or procedure fails with the driver's error.
//
// Fixture lines ("#" starts a comment), fields separated by "|":
//   user=ID|NAME|PASSWORD|LABEL|DSDN|ENABLED|TYP|EMAIL
//   group=MEMBER_DN|ID|NAME|DSDN|LABEL
// Names compare without regard to the case of A to Z, as directories do.
#include "server/Server.Storage.DataDriver.Interface.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace DriverIntf;

namespace {

std::u16string Wide(const std::string& text) {
    // The fixtures are ASCII.
    return {text.begin(), text.end()};
}

std::string Narrow(const char16_t* text, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i)
        out += text[i] < 0x80 ? char(text[i]) : '?';
    return out;
}

// Takes text that ends with a zero unit, counts its length and hands it to the overload above.
// Null gives an empty string.
std::string Narrow(const char16_t* text) {
    if (!text) return {};
    size_t length = 0;
    while (text[length])
        ++length;
    return Narrow(text, length);
}

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a holds. The casts to unsigned char are needed since std::tolower is undefined for negative char
// values.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Keeps empty fields, also the one after a closing separator: "a||" gives "a", "" and "". Empty
// text gives no field at all.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // std::getline reports no empty part after the last separator. Without this line a user whose
    // EMAIL is empty would have seven fields and be dropped by the size check in Load.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// A snapshot of the fixture, built afresh for one statement and dropped with it. Fields keep the
// order of the fixture line, so the other functions address them by index.
struct TDirectory {
    std::vector<std::vector<std::string>> Users, Groups;

    // Appends the usable lines of the file. A file that can't be opened leaves both lists empty,
    // which reads as a directory without users or groups rather than as an error.
    void Load(const std::string& path) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] == '#') continue;
            // The first "=" ends the key, so distinguished names may hold more of them:
            // "group=cn=bob|7|..." has the key "group" and the first field "cn=bob".
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string key = line.substr(0, eq);
            std::vector<std::string> fields = Split(line.substr(eq + 1), '|');
            // Lines with too few fields are skipped, which lets Select and Authenticate index up
            // to u[7] and g[4] unchecked. The key is tested before the size, so the list moved
            // away here isn't looked at again below.
            if (key == "user" && fields.size() >= 8) Users.push_back(std::move(fields));
            if (key == "group" && fields.size() >= 5) Groups.push_back(std::move(fields));
        }
    }
};

struct TDriver {
    std::string Fixture;
};

// Driver is borrowed and must outlive the transaction. Error owns the text that info->Error and
// TransactionError point at, so those pointers hold until the next statement changes it or the
// transaction is freed.
struct TTransaction {
    TDriver* Driver;
    std::u16string Error;
};

// One cell: a text or a 32-bit integer.
struct TCell {
    std::u16string Text;
    bool IsInteger = false;
    int32_t Integer = 0;
};

// Owns what the caller reads through pointers: Fields point into Names, and the values handed out
// by ReadSQLResult point into Rows. None of the three may change once Select has returned.
struct TResult {
    std::vector<std::u16string> Names;
    std::vector<TFieldInfo> Fields;
    std::vector<std::vector<TCell>> Rows;
    size_t Next = 0;
};

TCell Text(const std::string& value) {
    return {Wide(value), false, 0};
}
// Empty text counts as 0. Text that doesn't start with a number makes std::stoi throw, and Guarded
// then turns the whole statement into a null result.
TCell Integer(const std::string& value) {
    return {{}, true, value.empty() ? 0 : std::stoi(value)};
}

// The text of the first input parameter: the filter value of the select.
std::string FilterValue(const TDriverParameter* parameters, int32_t count) {
    // The SQL text isn't parsed for its condition: the first wide string that isn't a pure output
    // is taken as the value to compare with.
    for (int32_t i = 0; i < count; ++i)
        if (parameters[i].Kind != DRIVER_PARAM_OUT && parameters[i].Value.Type == vtWideString)
            return Narrow(parameters[i].Value.AsWideString.Data, parameters[i].Value.AsWideString.Size);
    return {};
}

// Looks a parameter up by name, without regard to case. A missing one, or one that isn't a wide
// string, gives an empty string.
std::string Parameter(const TDriverParameter* parameters, int32_t count, const char* name) {
    for (int32_t i = 0; i < count; ++i)
        if (SameName(Narrow(parameters[i].Name), name) && parameters[i].Value.Type == vtWideString)
            return Narrow(parameters[i].Value.AsWideString.Data, parameters[i].Value.AsWideString.Size);
    return {};
}

// Picks the table by searching the statement for its name, then builds all rows at once. The
// caller owns the result and releases it through FreeSQLResult; null means an unknown table, with
// the text in info->Error.
TResult* Select(TTransaction& t, const std::string& sql, const TDriverParameter* parameters, int32_t count,
                TDriverResult* info) {
    TDirectory directory;
    directory.Load(t.Driver->Fixture);
    const std::string value = FilterValue(parameters, count);
    auto result = std::make_unique<TResult>();
    if (sql.find("SYS$DSGRANTEE") != std::string::npos) {
        for (const char* name : {"ID", "NAME", "LABEL", "DSDN", "ENABLED", "TYP", "DESCRIPTION", "OCCUPATION",
                                 "EMAIL", "TITLE", "LOCKPER"})
            result->Names.push_back(Wide(name));
        // The cells must follow the order of the names above. u[2], the password, is left out,
        // which is why LABEL comes from u[3]; columns the fixture lacks get empty text or 0.
        for (const auto& u : directory.Users)
            if (SameName(u[1], value))
                result->Rows.push_back({Text(u[0]), Text(u[1]), Text(u[3]), Text(u[4]), Text(u[5]),
                                        Integer(u[6]), Text(""), Text(""), Text(u[7]), Text(""),
                                        Integer("0")});
    } else if (sql.find("V_GRANTEE_MEMBER_OF") != std::string::npos) {
        for (const char* name : {"MEMBER_OF", "ID", "NAME", "DSDN", "LABEL", "ENABLED", "TYP", "DESCRIPTION",
                                 "OCCUPATION", "TITLE", "LOCKPER"})
            result->Names.push_back(Wide(name));
        // g[0] is the member's distinguished name, so a user in three groups has three fixture
        // lines and gets three rows. ENABLED and TYP are fixed, as the fixture has no fields for
        // them.
        for (const auto& g : directory.Groups)
            if (SameName(g[0], value))
                result->Rows.push_back({Text(g[0]), Text(g[1]), Text(g[2]), Text(g[3]), Text(g[4]), Text("T"),
                                        Integer("2"), Text(""), Text(""), Text(""), Integer("0")});
    } else {
        t.Error = u"The directory has no such table: " + Wide(sql.substr(0, 200));
        info->Error = t.Error.c_str();
        return nullptr;
    }
    // Runs after Names is complete: a later push_back could move the strings and leave the name
    // pointers dangling.
    for (const std::u16string& name : result->Names)
        result->Fields.push_back(TFieldInfo{name.c_str(), vtNull});
    info->FieldCount = int32_t(result->Fields.size());
    info->Fields = result->Fields.data();
    info->Fetched = int32_t(result->Rows.size());
    return result.release();
}

// Reports success by setting the AUTHENTICATED parameter to 1. The error text is kept for an
// unknown procedure; a wrong name or password is an ordinary answer.
void Authenticate(TTransaction& t, const std::string& procedure, TDriverParameter* parameters, int32_t count,
                  TDriverResult* info) {
    if (!SameName(procedure, "AUTHENTICATE_GRANTEE")) {
        t.Error = u"The directory has no such procedure: " + Wide(procedure);
        info->Error = t.Error.c_str();
        return;
    }
    TDirectory directory;
    directory.Load(t.Driver->Fixture);
    const std::string name = Parameter(parameters, count, "NAME");
    const std::string password = Parameter(parameters, count, "PWD");
    // Names ignore case but the password must match exactly: with the fixture "Bob" and "Secret",
    // "BOB" with "Secret" is accepted and "bob" with "secret" isn't.
    const bool accepted = std::any_of(directory.Users.begin(), directory.Users.end(), [&](const auto& u) {
        return SameName(u[1], name) && u[2] == password;
    });
    // A refusal leaves the parameters as the caller set them and no error text, so
    // ExecuteProcedure still returns a result.
    if (!accepted) return;
    for (int32_t i = 0; i < count; ++i)
        if (SameName(Narrow(parameters[i].Name), "AUTHENTICATED")) {
            // The value is reset before its type changes, so that nothing of the earlier payload
            // remains beside the integer.
            parameters[i].Value = TValue{};
            parameters[i].Value.Type = vtInt32;
            parameters[i].Value.AsInt32 = 1;
        }
}

// Keeps C++ exceptions from crossing the C interface: whatever body throws becomes the fallback
// value. The noexcept holds because the catch takes every exception type.
template <class R, class F> R Guarded(R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

const char16_t SKind[] = u"Directory";

} // namespace

extern "C" {

QV_DRIVER_EXPORT TDriverHandle CreateDriver(PDriverWideStr, TDriverCreateParameters* parameters,
                                            TDriverInfo* info) {
    return Guarded<TDriverHandle>(nullptr, [&]() -> TDriverHandle {
        // Just the path is stored. The file isn't opened here, so the driver reports itself valid
        // even when the fixture doesn't exist yet.
        auto* driver = new TDriver{Narrow(parameters->Config)};
        std::memset(info->Kind, 0, sizeof info->Kind);
        // Copies the nine letters, 18 bytes, without their terminator; the zeros written just
        // before end the text.
        std::memcpy(info->Kind, SKind, sizeof SKind - sizeof(char16_t));
        info->Flags = DRIVER_FLAG_POOL_CONNECTIONS;
        info->Valid = 1;
        info->Error = nullptr;
        info->Syntax = nullptr;
        return driver;
    });
}

QV_DRIVER_EXPORT void FreeDriver(TDriverHandle driver) {
    delete static_cast<TDriver*>(driver);
}

QV_DRIVER_EXPORT TTransactionHandle CreateTransaction(TDriverHandle driver) {
    return Guarded<TTransactionHandle>(nullptr, [&] {
        return new TTransaction{static_cast<TDriver*>(driver), {}};
    });
}

QV_DRIVER_EXPORT void FreeTransaction(TTransactionHandle transaction) {
    delete static_cast<TTransaction*>(transaction);
}

// A directory has no transactions: every step succeeds.
QV_DRIVER_EXPORT int32_t StartTransaction(TTransactionHandle) {
    return 1;
}
QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase1(TTransactionHandle) {
    return 1;
}
QV_DRIVER_EXPORT TDriverBool CommitTransactionPhase2(TTransactionHandle) {
    return 1;
}
QV_DRIVER_EXPORT TDriverBool RollbackTransaction(TTransactionHandle) {
    return 1;
}
QV_DRIVER_EXPORT PDriverWideStr TransactionError(TTransactionHandle transaction) {
    return static_cast<TTransaction*>(transaction)->Error.c_str();
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteSQL(TTransactionHandle transaction, PDriverWideStr sql,
                                             TDriverParameter* parameters, int32_t parameters_count,
                                             TDriverResult* info) {
    return Guarded<TSQLResultHandle>(nullptr, [&]() -> TSQLResultHandle {
        auto& t = *static_cast<TTransaction*>(transaction);
        // Drops the text of an earlier failure, so that TransactionError speaks of this statement
        // alone.
        t.Error.clear();
        return Select(t, Narrow(sql), parameters, parameters_count, info);
    });
}

QV_DRIVER_EXPORT TSQLResultHandle ExecuteProcedure(TTransactionHandle transaction, PDriverWideStr proc,
                                                   TDriverParameter* parameters, int32_t parameters_count,
                                                   TDriverResult* info) {
    return Guarded<TSQLResultHandle>(nullptr, [&]() -> TSQLResultHandle {
        auto& t = *static_cast<TTransaction*>(transaction);
        t.Error.clear();
        Authenticate(t, Narrow(proc), parameters, parameters_count, info);
        // The error text tells the two outcomes apart: empty gives a result without columns or
        // rows, to be freed like any other, and a text gives null.
        return t.Error.empty() ? new TResult() : nullptr;
    });
}

// Writes one row into data, which needs room for FieldCount values, and moves on. Texts aren't
// copied: they point into the result and hold until FreeSQLResult.
QV_DRIVER_EXPORT void ReadSQLResult(TSQLResultHandle sql_result, TValue* data, int32_t*) {
    Guarded(0, [&] {
        auto* r = static_cast<TResult*>(sql_result);
        for (size_t c = 0; c < r->Fields.size(); ++c) {
            data[c] = TValue{};
            // Past the last row each column still gets a default value, so the caller doesn't read
            // leftovers of the previous row.
            if (r->Next >= r->Rows.size()) continue;
            const TCell& cell = r->Rows[r->Next][c];
            if (cell.IsInteger) {
                data[c].Type = vtInt32;
                data[c].AsInt32 = cell.Integer;
            } else {
                data[c].Type = vtWideString;
                data[c].AsWideString = TWideString{uint32_t(cell.Text.size()), cell.Text.c_str()};
            }
        }
        ++r->Next;
        return 0;
    });
}

QV_DRIVER_EXPORT void FreeSQLResult(TSQLResultHandle sql_result) {
    delete static_cast<TResult*>(sql_result);
}

QV_DRIVER_EXPORT TSchemaHandle GetSchema(TTransactionHandle, PDriverWideStr, TDriverTableField** fields,
                                         int32_t* fields_count, TDriverTableIndex** indices,
                                         int32_t* indices_count, TDriverTableConstraint** constraints,
                                         int32_t* constraints_count) {
    *fields = nullptr;
    *indices = nullptr;
    *constraints = nullptr;
    *fields_count = *indices_count = *constraints_count = 0;
    // No schema is described: the counts are zero and the handle is null, which leaves FreeSchema
    // nothing to release.
    return nullptr;
}

QV_DRIVER_EXPORT void FreeSchema(TSchemaHandle) {}

} // extern "C"
