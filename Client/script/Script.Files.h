// The script classes `__file` (io.file) and `Zip`: the members of the file and archive services of
// v8.wrappers.part1.File and .Zip. Their asynchronous members take script paths, options objects
// and document files on the script thread; the calls of one object run one at a time in call order.
#pragma once

#include "Client/script/Script.Export.h"

// Registers the members of "__file", then of "Zip", in their published order.
void ExportFileClasses(TScriptExport& AExport);
