// The script classes `Environment` (the global env) and the value stores `LocalStorage`,
// `SessionStorage` and `ServerStorage`: the members of v8.wrappers.part2.Env and .Storages.
#pragma once

#include "Client/script/Script.Export.h"

// Registers the members of "Environment", "LocalStorage", "SessionStorage" and "ServerStorage", in
// their published order.
void ExportEnvironmentClasses(TScriptExport& AExport);
