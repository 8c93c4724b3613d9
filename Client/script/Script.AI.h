// The AI class of the script API, "_ai": static members only, without declarations (editors see
// the bootstrap's AI and MCP classes): ask, the three catalogue texts and callTool.
#pragma once

#include "Client/script/Script.Export.h"

void ExportAIClass(TScriptExport& AExport);
