// The AI class of the script API, "_ai": static members only, without declarations (editors see the
// bootstrap's AI and MCP classes): ask, the three catalogue texts and callTool.
#include "Client/script/Script.AI.h"

#include "Client/v8/v8.Members.h"
#include "Client/wrappers/v8.wrappers.part2.AI.h"

void ExportAIClass(TScriptExport& AExport) {
    // ask and callTool return their promises themselves: the answer's poll runs on Qt's pool, the
    // tools on the script thread.
    AExport.Class<TAIJS>(QStringLiteral("_ai"))
        ->New([](Tv8Context*, const QString&, V8Persistent) -> TAIJS* { TAIJS::_new(); })
        ->StaticFunction<TRef<Tv8Promise>, QString, bool>(QStringLiteral("ask"), &TAIJS::_ask)
        ->StaticFunction<QString>(QStringLiteral("listResources"), &TAIJS::_list_resource)
        ->StaticFunction<QString>(QStringLiteral("listResourceTemplates"), &TAIJS::_list_resource_template)
        ->StaticFunction<QString>(QStringLiteral("listTools"), &TAIJS::_list_tools)
        ->StaticFunction<TRef<Tv8Promise>, QString, QString>(QStringLiteral("callTool"), &TAIJS::_call_tool);
}
