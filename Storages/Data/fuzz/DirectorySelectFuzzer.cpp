// The directory driver's SELECT parser and filter translation on any text: either the statement is
// refused (a parse or translation error), or its filter is one balanced LDAP filter, whatever the
// literals and parameter values hold, since every value reaches it escaped.
#include "Storages/Data/DirectoryServices.SQL.h"

#include <cstdlib>
#include <string>

namespace {

bool Balanced(const std::string& filter) {
    if (filter.size() < 2 || filter.front() != '(' || filter.back() != ')') return false;
    int depth = 0;
    for (size_t i = 0; i < filter.size(); ++i) {
        if (filter[i] == '(') ++depth;
        if (filter[i] == ')' && --depth < 0) return false;
        // A closed filter is only ever the whole text.
        if (depth == 0 && i + 1 < filter.size()) return false;
    }
    return depth == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first line is the value of every parameter, the rest the statement.
    const size_t newline = text.find('\n');
    const std::string value = newline == std::string::npos ? std::string() : text.substr(0, newline);
    const std::string sql = newline == std::string::npos ? text : text.substr(newline + 1);
    zev::ds::sql::Statement statement;
    try {
        statement = zev::ds::sql::Parse(sql);
    } catch (const zev::ds::sql::ParseError&) {
        return 0;
    }
    zev::ds::sql::Translation translation;
    translation.Attribute = [](const std::string& column, std::string& attribute) {
        if (column != "NAME" && column != "TYP" && column != "ID") return false;
        attribute = column == "NAME" ? "cn" : column == "ID" ? "entryUUID" : "TYP";
        return true;
    };
    translation.ParameterText = [&](const zev::ds::sql::Expr&) { return value; };
    translation.UserQuery = "(objectclass=person)";
    translation.GroupQuery = "(objectclass=groupOfNames)";
    try {
        if (!Balanced(zev::ds::sql::GranteeFilter(statement.where.get(), translation))) std::abort();
    } catch (const zev::ds::sql::TranslateError&) {
    }
    return 0;
}
