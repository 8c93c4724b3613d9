// The script classes `OS` (the global os) and `__path` (io.path): both static-only, their members
// the operating-system and path services of v8.wrappers.part1.Path.
#pragma once

#include "Client/script/Script.Export.h"

// Registers the members of "OS", then of "__path", in their published order.
void ExportOSClasses(TScriptExport& AExport);
