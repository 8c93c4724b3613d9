// The data-class and field classes of the script API: "__class" (a data class's metadata, its
// class-level rights and the entry points of queries over it, a fresh query per call) and
// "__field" (one field as queries use it, reached directly or through lookup fields, with an
// alias and an aggregate). Script thread only; the asynchronous selects run as the query wrapper
// runs them, the asynchronous schema on the script thread's next turn.
#pragma once

#include "Client/script/Script.Export.h"

#include "Common/Common.Types.h"

#include <cstdint>

namespace ScriptDataClasses {
// A field's data type as scripts number it (AttributeValueType).
int32_t ScriptFieldType(int32_t ADataType);
} // namespace ScriptDataClasses

void ExportDataClassClasses(TScriptExport& AExport);
