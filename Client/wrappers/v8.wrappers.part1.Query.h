// The host side of the query builder that scripts chain from a data class ("__query"): script
// arguments (texts, field objects, records, query parameters) turned into the query model's column
// references, conditions and select lists, the select run through the session's transaction, and
// its rows shaped into a record set of the class, or of a temporary class when the result's shape
// matches no stored class (Part of the temporary classes: v8.wrappers.part1.TemporaryDataClass).
//
// The synchronous operations run on the script thread. An asynchronous select runs the whole
// select on Qt's pool; the module evaluations and the garbage collections it needs are handed to
// the script thread, which never waits on the pool.
#pragma once

#include "Client/v8/v8.Members.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include "Common/Common.Query.h"

#include <QString>

class TDataRecords;

namespace TQueryJS {

// A query on the transaction of the script's open transaction scope, else on a new transaction of
// the session, over the class's working storages under the description's alias, security checked
// unless the logged-in user is an administrator, the description attached.
TRef<TQuery> Start(Tv8Context* AContext, TDataClassJS* ADataClass);
// A query the script gets: its twin is made now, so that it holds the query once the host's own
// reference goes.
TQuery* HandedOver(Tv8Context* AContext, const TRef<TQuery>& AQuery);

// True when the data class at the root of the field's path is not the query's root class.
bool _force_alias(TQuery* AQuery, TClassFieldJS* AField);
// The FROM name of the field's column (with its lookup path), and "source.column".
QString FieldSource(TQuery* AQuery, TClassFieldJS* AField);
QString ColumnReference(TQuery* AQuery, TClassFieldJS* AField);
// The alias when set; else the parent's alias-or-name, "_" and the column; else the column.
QString AliasOrName(TClassFieldJS* AField);
// Adds the joins a lookup path needs, root outwards.
void EnsureLookupJoins(TQuery* AQuery, TClassFieldJS* AField);

[[noreturn]] void _new();
TQuery* _where(TQuery* AQuery, const TVariant& AField, int32_t AOperator, const TVariant& AValue,
               const TVariant& ACaseInsensitive);
TQuery* _where_exists(TQuery* AQuery, const TVariant& ASubQuery);
TQuery* _having(TQuery* AQuery, const TVariant& AField, int32_t AOperator, const TVariant& AValue,
                const TVariant& ACaseInsensitive);
TQuery* _order(TQuery* AQuery, const TVariant& AField, const TVariant& AOrder);
TQuery* _group(TQuery* AQuery, const TVariant& AField);
TQuery* _limit(TQuery* AQuery, int32_t ALimit);
TQuery* _offset(TQuery* AQuery, int32_t AOffset);
// The record set of the rows; a new object for the script (none when the select fails).
TDataRecords* _select(Tv8Context* AContext, TQuery* AQuery, const TOpenArray<TVariant>& AFields);
TDataRecords* _select_distinct(Tv8Context* AContext, TQuery* AQuery, const TOpenArray<TVariant>& AFields);
TQuery* _update(TQuery* AQuery, const TOpenArray<TVariant>& AFields);
void _values(TQuery* AQuery, const TOpenArray<TVariant>& AValues);
// AKind: "inner join", "left outer join", "right outer join" or "full join".
TQuery* _join(TQuery* AQuery, const TVariant& ADataClass, const QString& AKind);
// AWord: empty, "not", "and", "and not", "or" or "or not".
TQuery* _join_on(TQuery* AQuery, const TVariant& ALeft, const TVariant& ARight, const QString& AWord);

} // namespace TQueryJS
