// The script classes `Timer`, `Library` and `LibraryMethod`: the members of the timers and native
// libraries of v8.wrappers.part1.Timer and .Library.
#pragma once

#include "Client/script/Script.Export.h"

// Registers the members of "Timer", "Library" and "LibraryMethod", in their published order.
void ExportTimerLibraryClasses(TScriptExport& AExport);
