// The script classes of apps: __app (an app record with its running instances, events and
// storages), __apps (a record set of apps), Command (a toolbar or menu entry) and AppArguments (the
// named arguments of an app instance), registered in that order.
#pragma once

#include "Client/script/Script.Export.h"

void ExportAppClasses(TScriptExport& AExport);
