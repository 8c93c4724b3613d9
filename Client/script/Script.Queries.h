// The query classes of the script API: "__query" (the chain a data class hands out: conditions,
// brackets, joins, having, order, group, limit and offset, then select, update with values, delete
// or exists) and the value classes "Parameter", "QueryParameter", "Sorting", "Grouping", "Summary"
// and "Filter", with their declarations. Script thread only; the asynchronous selects run as the
// query wrapper runs them.
#pragma once

#include "Client/script/Script.Export.h"

class TQuery;

namespace ScriptQueries {
// The script's delete of the query's rows: refused for a query with data-class joins, for one
// without condition and limit, and without the right "d" on each of its classes.
void Delete(TQuery* AQuery);
} // namespace ScriptQueries

void ExportQueryClasses(TScriptExport& AExport);
