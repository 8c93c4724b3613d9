// Names that the model writes into generated script text.
#include "Client/model/Client.ScriptNames.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

void CheckScriptName(const QString& AName, const QString& AClassName, const char* AMethodName) {
    if (IsScriptIdentifier(AName)) return;
    throw EClientError(AClassName, QLatin1String(AMethodName), -1, esError,
                       Format(SInvalidScriptName, AName));
}
