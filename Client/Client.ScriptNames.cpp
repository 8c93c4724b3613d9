#include "Client.ScriptNames.h"

#include "Common.Exception.h"
#include "Common.Utils.h"

#include <algorithm>
#include <array>

namespace {

// The reserved words of the script language, and the literals that cannot name a class.
constexpr std::array<const char*, 48> SReserved = {
    "await",     "break",  "case",     "catch",  "class",      "const",   "continue",  "debugger",
    "default",   "delete", "do",       "else",   "enum",       "export",  "extends",   "false",
    "finally",   "for",    "function", "if",     "implements", "import",  "in",        "instanceof",
    "interface", "let",    "new",      "null",   "package",    "private", "protected", "public",
    "return",    "static", "super",    "switch", "this",       "throw",   "true",      "try",
    "typeof",    "var",    "void",     "while",  "with",       "yield",   "arguments", "eval"};

bool IsStart(QChar c) {
    return c.isLetter() || c == u'_' || c == u'$';
}

bool IsPart(QChar c) {
    return IsStart(c) || c.isDigit() || c.category() == QChar::Mark_NonSpacing ||
           c.category() == QChar::Mark_SpacingCombining || c.category() == QChar::Punctuation_Connector;
}

} // namespace

bool IsScriptIdentifier(const QString& AName) {
    if (AName.isEmpty() || !IsStart(AName.front())) return false;
    if (!std::all_of(AName.begin() + 1, AName.end(), IsPart)) return false;
    return std::none_of(SReserved.begin(), SReserved.end(),
                        [&](const char* AWord) { return AName == QLatin1String(AWord); });
}

void CheckScriptName(const QString& AName, const QString& AClassName, const char* AMethodName) {
    if (IsScriptIdentifier(AName)) return;
    throw EClientError(AClassName, QLatin1String(AMethodName), -1, esError,
                       Format(SInvalidScriptName, AName));
}
