// Names that the model writes into generated script text. A name enters a script only as an
// identifier: a letter, "_" or "$" first, then letters, digits, "_" or "$", and no reserved word,
// so that no stored name can change what the script does.
#pragma once

#include "Common/Common.JS.h"

#include <QString>

// The text of the refusal of a name that is not an identifier.
inline constexpr const char* SInvalidScriptName = "'%s' is not a valid script name";

// Raises EClientError (code -1, severity error) "'name' is not a valid script name" for a name that
// is not an identifier.
void CheckScriptName(const QString& AName, const QString& AClassName, const char* AMethodName);
