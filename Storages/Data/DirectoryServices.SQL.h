// The SELECT statements that the directory storage accepts, read by a small recursive-descent
// parser, and the WHERE clause of one turned into an LDAP filter. Only what the server sends a
// directory storage is understood: one named table, a select list of columns, a condition of
// comparisons, LIKE, BETWEEN, IS NULL, AND, OR, NOT, lower and upper; ORDER BY, GROUP BY and the
// row limits are read over and ignored (rows come in the directory's order).
//
// Values reach the filter escaped, so no value can change the filter's structure; a condition that
// cannot be said in LDAP fails the statement instead of searching wider.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace zev::ds::sql {

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TranslateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Expr {
    enum class Kind {
        Column,
        String,
        Integer,
        Float,
        Boolean,
        Null,
        Parameter, // Text: the name of :NAME, empty for "?"
        Function,  // Text: the name upper-cased
        Binary,    // Text: = <> != < <= > >= AND OR || + - * / %
        Negate,    // unary minus
        Not,
        Like,       // Negated for NOT LIKE
        Between,    // Negated for NOT BETWEEN
        IsNull,     // Negated for IS NOT NULL
        Unsupported // Text: the error text
    };
    Kind kind = Kind::Null;
    std::string text;
    bool negated = false;
    int ordinal = -1; // of a "?" among the statement's "?"
    std::vector<std::unique_ptr<Expr>> args;
};

struct SelectItem {
    std::string name; // alias, else the column's name; "*" for every column
};

struct Statement {
    bool select = false;
    std::vector<SelectItem> items;
    std::string table; // "$" already "_"
    std::unique_ptr<Expr> where;
    std::vector<std::string> parameterNames; // of :NAME, in the order of first occurrence
};

// Throws ParseError. A statement that does not begin with SELECT comes back with select false.
Statement Parse(const std::string& sql);

struct Translation {
    // The directory attribute of a column; false for a column the directory does not have.
    std::function<bool(const std::string& column, std::string& attribute)> Attribute;
    // The text of a parameter's value; may throw TranslateError.
    std::function<std::string(const Expr& parameter)> ParameterText;
    std::string UserQuery;
    std::string GroupQuery;
};

// The search filter of a grantee select. Throws TranslateError with the text the caller reports.
std::string GranteeFilter(const Expr* where, const Translation& translation);

} // namespace zev::ds::sql
