// The administration classes of the script API: "Management" (static entry point), "Storages",
// "Storage", "DataStorage", "FileStorage", "Generator" and "Generators" over the session's own
// storage and generator lists. Saving, deleting and drawing values go to the server through the
// record model. Storage passwords are written, never read back. Script thread only.
#pragma once

#include "Client/script/Script.Export.h"

void ExportAdministrationClasses(TScriptExport& AExport);
