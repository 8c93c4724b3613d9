// The SELECT statements that the directory storage accepts, read by a small recursive-descent
// parser, and the WHERE clause of one turned into an LDAP filter.
#include "Storages/Data/DirectoryServices.SQL.h"

#include "Storages/Data/DirectoryServices.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctype.h>

namespace zev::ds::sql {

namespace {

const char* const SInvalidBetween = "Query parse error. Invalid between clause!";
const char* const SUnsupportedWhere = "Query parse error. Unsuported where clause!";
const char* const SOtherReference =
    "Query parse error: Directory Services storage does not support other attribute reference!";

// ---------------------------------------------------------------------------------------------
// Tokens

struct Token {
    enum class Type { Ident, QuotedIdent, String, Integer, Float, Parameter, Question, Symbol, End };
    Type type = Type::End;
    std::string text;
    size_t at = 0;
};

bool IdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}
bool IdentPart(char c) {
    return IdentStart(c) || std::isdigit(static_cast<unsigned char>(c));
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// "$" is read as "_" in identifiers (SYS$GRANTEE is the table SYS_GRANTEE), never in literals.
std::string Identifier(std::string text) {
    std::replace(text.begin(), text.end(), '$', '_');
    return text;
}

std::vector<Token> Tokenize(const std::string& sql) {
    std::vector<Token> tokens;
    size_t i = 0;
    const size_t n = sql.size();
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            if (end == std::string::npos) throw ParseError("unterminated comment");
            i = end + 2;
            continue;
        }
        Token t;
        t.at = i;
        if (IdentStart(c)) {
            size_t j = i;
            while (j < n && IdentPart(sql[j]))
                ++j;
            t.type = Token::Type::Ident;
            t.text = Identifier(sql.substr(i, j - i));
            i = j;
        } else if (c == '"') {
            const size_t end = sql.find('"', i + 1);
            if (end == std::string::npos) throw ParseError("unterminated identifier");
            t.type = Token::Type::QuotedIdent;
            t.text = Identifier(sql.substr(i + 1, end - i - 1));
            i = end + 1;
        } else if (c == '\'') {
            t.type = Token::Type::String;
            size_t j = i + 1;
            for (;; ++j) {
                if (j >= n) throw ParseError("unterminated string");
                if (sql[j] == '\'') {
                    if (j + 1 < n && sql[j + 1] == '\'') {
                        t.text += '\'';
                        ++j;
                        continue;
                    }
                    break;
                }
                t.text += sql[j];
            }
            i = j + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(sql[i + 1])))) {
            size_t j = i;
            bool point = false;
            while (j < n && (std::isdigit(static_cast<unsigned char>(sql[j])) || (sql[j] == '.' && !point))) {
                point = point || sql[j] == '.';
                ++j;
            }
            if (j < n && (sql[j] == 'e' || sql[j] == 'E')) {
                point = true;
                ++j;
                if (j < n && (sql[j] == '+' || sql[j] == '-')) ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(sql[j])))
                    ++j;
            }
            t.type = point ? Token::Type::Float : Token::Type::Integer;
            t.text = sql.substr(i, j - i);
            i = j;
        } else if (c == ':') {
            size_t j = i + 1;
            while (j < n && IdentPart(sql[j]))
                ++j;
            if (j == i + 1) throw ParseError("parameter without name");
            t.type = Token::Type::Parameter;
            t.text = sql.substr(i + 1, j - i - 1);
            i = j;
        } else if (c == '?') {
            t.type = Token::Type::Question;
            ++i;
        } else {
            static const char* const pairs[] = {"<>", "!=", "<=", ">=", "||"};
            t.type = Token::Type::Symbol;
            for (const char* p : pairs)
                if (sql.compare(i, 2, p) == 0) t.text = p;
            if (t.text.empty()) {
                if (std::string("=<>(),.;+-*/%[]").find(c) == std::string::npos)
                    throw ParseError(std::string("unexpected character ") + c);
                t.text = std::string(1, c);
            }
            i += t.text.size();
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.at = n;
    tokens.push_back(end);
    return tokens;
}

// ---------------------------------------------------------------------------------------------
// Parser

using ExprPtr = std::unique_ptr<Expr>;

ExprPtr Make(Expr::Kind kind, std::string text = {}) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->text = std::move(text);
    return e;
}

ExprPtr Make(Expr::Kind kind, std::string text, ExprPtr a, ExprPtr b = nullptr) {
    ExprPtr e = Make(kind, std::move(text));
    e->args.push_back(std::move(a));
    if (b) e->args.push_back(std::move(b));
    return e;
}

class Parser {
public:
    explicit Parser(const std::string& sql) : fTokens(Tokenize(sql)) {}

    Statement Run() {
        Statement s;
        if (Peek().type == Token::Type::End) throw ParseError("empty statement");
        if (!Keyword("SELECT")) return s;
        s.select = true;
        Next();
        if (Keyword("FIRST")) {
            Next();
            Primary();
        }
        if (Keyword("SKIP")) {
            Next();
            Primary();
        }
        if (Keyword("DISTINCT") || Keyword("ALL")) Next();
        do {
            s.items.push_back(Item());
        } while (AcceptSymbol(","));
        ExpectKeyword("FROM");
        s.table = Name();
        if (AcceptSymbol(".")) s.table = Name();
        if (Keyword("AS")) Next();
        if (IsName() && !Clause()) Next();
        if (Peek().type == Token::Type::Symbol && Peek().text == ",") throw ParseError("more than one table");
        if (Keyword("JOIN") || Keyword("INNER") || Keyword("LEFT") || Keyword("RIGHT") || Keyword("FULL") ||
            Keyword("CROSS"))
            throw ParseError("joins are not read");
        if (Keyword("WHERE")) {
            Next();
            s.where = Expression();
        }
        // ORDER BY, GROUP BY, HAVING and the limits: the directory decides the order and size.
        if (Peek().type != Token::Type::End && !Clause() &&
            !(Peek().type == Token::Type::Symbol && Peek().text == ";"))
            throw ParseError("unexpected text");
        s.parameterNames = std::move(fNames);
        return s;
    }

private:
    const Token& Peek(size_t ahead = 0) const { return fTokens[std::min(fPos + ahead, fTokens.size() - 1)]; }
    void Next() {
        if (fPos + 1 < fTokens.size()) ++fPos;
    }
    bool Keyword(const char* word, size_t ahead = 0) const {
        const Token& t = Peek(ahead);
        return t.type == Token::Type::Ident && Upper(t.text) == word;
    }
    void ExpectKeyword(const char* word) {
        if (!Keyword(word)) throw ParseError(std::string("expected ") + word);
        Next();
    }
    bool AcceptSymbol(const char* symbol) {
        if (Peek().type == Token::Type::Symbol && Peek().text == symbol) {
            Next();
            return true;
        }
        return false;
    }
    void ExpectSymbol(const char* symbol) {
        if (!AcceptSymbol(symbol)) throw ParseError(std::string("expected ") + symbol);
    }
    bool IsName() const {
        return Peek().type == Token::Type::Ident || Peek().type == Token::Type::QuotedIdent;
    }
    bool Clause() const {
        return Keyword("ORDER") || Keyword("GROUP") || Keyword("HAVING") || Keyword("LIMIT") ||
               Keyword("ROWS") || Keyword("OFFSET") || Keyword("FETCH") || Keyword("PLAN") ||
               Keyword("WHERE") || Keyword("UNION");
    }
    std::string Name() {
        if (!IsName()) throw ParseError("expected a name");
        std::string name = Peek().text;
        Next();
        return name;
    }

    SelectItem Item() {
        if (AcceptSymbol("*")) return {"*"};
        if (IsName() && Peek(1).type == Token::Type::Symbol && Peek(1).text == "." &&
            Peek(2).type == Token::Type::Symbol && Peek(2).text == "*") {
            Next();
            Next();
            Next();
            return {"*"};
        }
        ExprPtr e = Expression();
        std::string name = e->kind == Expr::Kind::Column ? e->text : std::string();
        if (Keyword("AS")) {
            Next();
            name = Name();
        } else if (IsName() && !Keyword("FROM")) {
            name = Name();
        }
        if (name.empty()) throw ParseError("a select item without a name");
        return {name};
    }

    ExprPtr Expression() { return Or(); }

    ExprPtr Or() {
        ExprPtr left = And();
        while (Keyword("OR")) {
            Next();
            left = Make(Expr::Kind::Binary, "OR", std::move(left), And());
        }
        return left;
    }

    ExprPtr And() {
        ExprPtr left = NotExpr();
        while (Keyword("AND")) {
            Next();
            left = Make(Expr::Kind::Binary, "AND", std::move(left), NotExpr());
        }
        return left;
    }

    ExprPtr NotExpr() {
        if (Keyword("NOT")) {
            Next();
            return Make(Expr::Kind::Not, {}, NotExpr());
        }
        return Predicate();
    }

    ExprPtr Predicate() {
        ExprPtr left = Concat();
        const Token& t = Peek();
        if (t.type == Token::Type::Symbol &&
            (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == "<=" ||
             t.text == ">" || t.text == ">=")) {
            const std::string op = t.text;
            Next();
            return Make(Expr::Kind::Binary, op, std::move(left), Concat());
        }
        bool negated = false;
        if (Keyword("NOT") &&
            (Keyword("LIKE", 1) || Keyword("BETWEEN", 1) || Keyword("IN", 1) || Keyword("ILIKE", 1))) {
            negated = true;
            Next();
        }
        if (Keyword("LIKE") || Keyword("ILIKE")) {
            const bool ilike = Keyword("ILIKE");
            Next();
            ExprPtr pattern = Concat();
            if (Keyword("ESCAPE")) throw ParseError("ESCAPE is not read");
            if (ilike) return Make(Expr::Kind::Unsupported, SInvalidBetween);
            ExprPtr e = Make(Expr::Kind::Like, {}, std::move(left), std::move(pattern));
            e->negated = negated;
            return e;
        }
        if (Keyword("BETWEEN")) {
            Next();
            ExprPtr low = Concat();
            ExpectKeyword("AND");
            ExprPtr e = Make(Expr::Kind::Between, {}, std::move(left), std::move(low));
            e->args.push_back(Concat());
            e->negated = negated;
            return e;
        }
        if (Keyword("IN")) {
            Next();
            SkipParenthesised();
            return Make(Expr::Kind::Unsupported, SInvalidBetween);
        }
        if (Keyword("IS")) {
            Next();
            ExprPtr e = Make(Expr::Kind::IsNull, {}, std::move(left));
            if (Keyword("NOT")) {
                e->negated = true;
                Next();
            }
            ExpectKeyword("NULL");
            return e;
        }
        return left;
    }

    ExprPtr Concat() {
        ExprPtr left = Additive();
        while (AcceptSymbol("||"))
            left = Make(Expr::Kind::Binary, "||", std::move(left), Additive());
        return left;
    }

    ExprPtr Additive() {
        ExprPtr left = Multiplicative();
        while (Peek().type == Token::Type::Symbol && (Peek().text == "+" || Peek().text == "-")) {
            const std::string op = Peek().text;
            Next();
            left = Make(Expr::Kind::Binary, op, std::move(left), Multiplicative());
        }
        return left;
    }

    ExprPtr Multiplicative() {
        ExprPtr left = Unary();
        while (Peek().type == Token::Type::Symbol &&
               (Peek().text == "*" || Peek().text == "/" || Peek().text == "%")) {
            const std::string op = Peek().text;
            Next();
            left = Make(Expr::Kind::Binary, op, std::move(left), Unary());
        }
        return left;
    }

    ExprPtr Unary() {
        if (AcceptSymbol("-")) return Make(Expr::Kind::Negate, {}, Unary());
        if (AcceptSymbol("+")) return Unary();
        return Primary();
    }

    // Consumes "( ... )" with whatever it holds.
    void SkipParenthesised() {
        ExpectSymbol("(");
        for (int depth = 1; depth > 0;) {
            const Token& t = Peek();
            if (t.type == Token::Type::End) throw ParseError("unbalanced parentheses");
            if (t.type == Token::Type::Symbol && t.text == "(") ++depth;
            if (t.type == Token::Type::Symbol && t.text == ")") --depth;
            Next();
        }
    }

    ExprPtr Primary() {
        const Token t = Peek();
        switch (t.type) {
        case Token::Type::String:
            Next();
            return Make(Expr::Kind::String, t.text);
        case Token::Type::Integer:
            Next();
            return Make(Expr::Kind::Integer, t.text);
        case Token::Type::Float:
            Next();
            return Make(Expr::Kind::Float, t.text);
        case Token::Type::Parameter: {
            Next();
            if (std::find(fNames.begin(), fNames.end(), t.text) == fNames.end()) fNames.push_back(t.text);
            return Make(Expr::Kind::Parameter, t.text);
        }
        case Token::Type::Question: {
            Next();
            ExprPtr e = Make(Expr::Kind::Parameter);
            e->ordinal = fQuestions++;
            return e;
        }
        case Token::Type::Symbol:
            if (t.text == "(") {
                if (Keyword("SELECT", 1)) {
                    SkipParenthesised();
                    return Make(Expr::Kind::Unsupported, SUnsupportedWhere);
                }
                Next();
                ExprPtr inner = Expression();
                ExpectSymbol(")");
                return inner;
            }
            if (t.text == "[") throw ParseError("arrays are not read");
            throw ParseError("unexpected " + t.text);
        case Token::Type::Ident:
        case Token::Type::QuotedIdent:
            return NamePrimary(t);
        case Token::Type::End:
            break;
        }
        throw ParseError("unexpected end");
    }

    ExprPtr NamePrimary(const Token& t) {
        const std::string word = t.type == Token::Type::Ident ? Upper(t.text) : std::string();
        if (word == "NULL" || word == "TRUE" || word == "FALSE") {
            Next();
            return word == "NULL" ? Make(Expr::Kind::Null) : Make(Expr::Kind::Boolean, word);
        }
        if (word == "CASE") {
            Next();
            for (int depth = 1; depth > 0; Next()) {
                if (Peek().type == Token::Type::End) throw ParseError("CASE without END");
                if (Keyword("CASE")) ++depth;
                if (Keyword("END")) --depth;
            }
            return Make(Expr::Kind::Unsupported, SInvalidBetween);
        }
        if (word == "EXISTS" || word == "CAST" || word == "EXTRACT") {
            Next();
            SkipParenthesised();
            return Make(Expr::Kind::Unsupported, word == "EXISTS" ? SInvalidBetween : SUnsupportedWhere);
        }
        Next();
        if (t.type == Token::Type::Ident && AcceptSymbol("(")) {
            ExprPtr call = Make(Expr::Kind::Function, word);
            if (!AcceptSymbol(")")) {
                if (AcceptSymbol("*")) {
                    call->args.push_back(Make(Expr::Kind::Null));
                } else {
                    do {
                        call->args.push_back(Expression());
                    } while (AcceptSymbol(","));
                }
                ExpectSymbol(")");
            }
            return call;
        }
        std::string name = t.text;
        while (Peek().type == Token::Type::Symbol && Peek().text == "." &&
               (Peek(1).type == Token::Type::Ident || Peek(1).type == Token::Type::QuotedIdent)) {
            Next();
            name = Peek().text;
            Next();
        }
        if (Peek().type == Token::Type::Symbol && Peek().text == "[") throw ParseError("arrays are not read");
        return Make(Expr::Kind::Column, name);
    }

    std::vector<Token> fTokens;
    size_t fPos = 0;
    int fQuestions = 0;
    std::vector<std::string> fNames;
};

// ---------------------------------------------------------------------------------------------
// Translation

struct Term {
    enum class Kind { Filter, Attribute, Value } kind = Kind::Value;
    std::string text;   // a filter, an attribute name, or a value as it stands (not escaped)
    bool typed = false; // a filter that by itself limits the search to users or to groups
};

std::string Mapped(const Translation& tr, const std::string& column) {
    std::string attribute;
    if (!tr.Attribute(Upper(column), attribute))
        throw TranslateError("Query parse error: Directory Services storage does not support qurey with " +
                             column + " attribute!");
    return attribute;
}

Term Translate(const Expr& e, const Translation& tr);

Term Need(const Expr& e, const Translation& tr, Term::Kind kind) {
    Term t = Translate(e, tr);
    if (t.kind != kind) throw TranslateError(SUnsupportedWhere);
    return t;
}

std::string Escaped(const std::string& value) {
    return EscapeFilterValue(value);
}

Term FilterTerm(std::string text, bool typed = false) {
    return {Term::Kind::Filter, std::move(text), typed};
}

Term Comparison(const std::string& op, const Term& left, const Term& right, const Translation& tr) {
    const bool attributeLeft = left.kind == Term::Kind::Attribute && right.kind == Term::Kind::Value;
    const bool attributeRight = right.kind == Term::Kind::Attribute && left.kind == Term::Kind::Value;
    if (!attributeLeft && !attributeRight) throw TranslateError(SUnsupportedWhere);
    const std::string& a = attributeLeft ? left.text : right.text;
    const std::string& v = attributeLeft ? right.text : left.text;
    std::string o = op;
    if (attributeRight) { // value op attribute: the same test read from the attribute's side
        if (op == "<")
            o = ">";
        else if (op == ">")
            o = "<";
        else if (op == "<=")
            o = ">=";
        else if (op == ">=")
            o = "<=";
    }
    if (a == "TYP" && o == "=" && (v == "1" || v == "2"))
        return FilterTerm(v == "1" ? tr.UserQuery : tr.GroupQuery, true);
    const std::string value = Escaped(v);
    // LDAP has no strict order tests: a < b is not (a >= b), a > b is not (a <= b).
    if (o == "=") return FilterTerm("(" + a + "=" + value + ")");
    if (o == "<>" || o == "!=") return FilterTerm("(!(" + a + "=" + value + "))");
    if (o == "<") return FilterTerm("(!(" + a + ">=" + value + "))");
    if (o == "<=") return FilterTerm("(" + a + "<=" + value + ")");
    if (o == ">") return FilterTerm("(!(" + a + "<=" + value + "))");
    return FilterTerm("(" + a + ">=" + value + ")");
}

std::string Mapped(std::string text, int (*map)(int)) {
    for (char& c : text)
        c = char(map(static_cast<unsigned char>(c)));
    return text;
}

Term Translate(const Expr& e, const Translation& tr) {
    switch (e.kind) {
    case Expr::Kind::Column:
        return {Term::Kind::Attribute, Mapped(tr, e.text)};
    case Expr::Kind::String:
    case Expr::Kind::Integer:
    case Expr::Kind::Boolean:
        return {Term::Kind::Value, e.text};
    case Expr::Kind::Float: {
        char text[64];
        std::snprintf(text, sizeof text, "%f", std::strtod(e.text.c_str(), nullptr));
        return {Term::Kind::Value, text};
    }
    case Expr::Kind::Null:
        throw TranslateError(SUnsupportedWhere);
    case Expr::Kind::Parameter:
        return {Term::Kind::Value, tr.ParameterText(e)};
    case Expr::Kind::Function: {
        if ((e.text != "LOWER" && e.text != "UPPER") || e.args.size() != 1)
            throw TranslateError(SOtherReference);
        Term inner = Translate(*e.args[0], tr);
        if (inner.kind == Term::Kind::Filter) throw TranslateError(SUnsupportedWhere);
        inner.text = Mapped(inner.text, e.text == "LOWER" ? ::tolower : ::toupper);
        return inner;
    }
    case Expr::Kind::Negate: {
        const Term inner = Need(*e.args[0], tr, Term::Kind::Value);
        if (e.args[0]->kind != Expr::Kind::Integer && e.args[0]->kind != Expr::Kind::Float)
            throw TranslateError(SUnsupportedWhere);
        return {Term::Kind::Value, "-" + inner.text};
    }
    case Expr::Kind::Not: {
        const Term inner = Need(*e.args[0], tr, Term::Kind::Filter);
        return FilterTerm("(!" + inner.text + ")");
    }
    case Expr::Kind::Binary: {
        const std::string& op = e.text;
        if (op == "AND" || op == "OR") {
            const Term a = Need(*e.args[0], tr, Term::Kind::Filter);
            const Term b = Need(*e.args[1], tr, Term::Kind::Filter);
            return FilterTerm((op == "AND" ? "(&" : "(|") + a.text + b.text + ")",
                              op == "AND" && (a.typed || b.typed));
        }
        if (op == "||") {
            const Term a = Need(*e.args[0], tr, Term::Kind::Value);
            const Term b = Need(*e.args[1], tr, Term::Kind::Value);
            return {Term::Kind::Value, a.text + b.text};
        }
        if (op == "*") throw TranslateError(SInvalidBetween);
        if (op == "+" || op == "-" || op == "/" || op == "%") throw TranslateError(SUnsupportedWhere);
        return Comparison(op, Translate(*e.args[0], tr), Translate(*e.args[1], tr), tr);
    }
    case Expr::Kind::Like: {
        const Term a = Need(*e.args[0], tr, Term::Kind::Attribute);
        const Term p = Need(*e.args[1], tr, Term::Kind::Value);
        // "%" is the one wildcard; every other special character is matched as itself.
        std::string pattern;
        for (const char c : p.text)
            pattern += c == '%' ? std::string("*") : Escaped(std::string(1, c));
        const std::string test = "(" + a.text + "=" + pattern + ")";
        return FilterTerm(e.negated ? "(!" + test + ")" : test);
    }
    case Expr::Kind::Between: {
        const Term a = Need(*e.args[0], tr, Term::Kind::Attribute);
        const Term low = Need(*e.args[1], tr, Term::Kind::Value);
        const Term high = Need(*e.args[2], tr, Term::Kind::Value);
        const std::string range =
            "(&(" + a.text + ">=" + Escaped(low.text) + ")(" + a.text + "<=" + Escaped(high.text) + "))";
        return FilterTerm(e.negated ? "(!" + range + ")" : range);
    }
    case Expr::Kind::IsNull: {
        const Term a = Need(*e.args[0], tr, Term::Kind::Attribute);
        return FilterTerm(e.negated ? "(" + a.text + "=*)" : "(!(" + a.text + "=*))");
    }
    case Expr::Kind::Unsupported:
        throw TranslateError(e.text);
    }
    throw TranslateError(SUnsupportedWhere);
}

} // namespace

Statement Parse(const std::string& sql) {
    return Parser(sql).Run();
}

std::string GranteeFilter(const Expr* where, const Translation& translation) {
    std::string accounts = "(|" + translation.UserQuery + translation.GroupQuery + ")";
    if (!where) return accounts;
    const Term condition = Translate(*where, translation);
    if (condition.kind != Term::Kind::Filter) throw TranslateError(SUnsupportedWhere);
    // A condition that names the type keeps its own account query; any other gets both.
    if (condition.typed) return condition.text;
    return "(&" + accounts + condition.text + ")";
}

} // namespace zev::ds::sql
