// The script's global data functions (raw SQL and stored procedures, server messages, server
// restart, scheduler check, ending a session, running an app on the server), the value objects
// queries and searches take ("Parameter", "QueryParameter", "Filter") and the raw data tables read
// row by row ("__record_data", "__record_row"). Each works on the session of the calling context.
// Script thread only.
#pragma once

#include "Client/v8/v8.Members.h"

#include "Common/Common.Data.h"
#include "Common/Common.Filtering.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Query.h"

#include <QString>

class TDataRecords;
class TSession;

// One row of a raw data table. The row counts a reference to its table, so that the table lives
// while a row made from it is reachable.
class TDataRowJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TDataRowJS)
public:
    TDataRowJS(IData* AData, int32_t ARecordIndex) : fData(AData), fRecordIndex(ARecordIndex) {}

    IData* Data() const { return fData.get(); }
    int32_t RecordIndex() const { return fRecordIndex; }
    // Unassigned for a row or field outside the table.
    TVariant Get(int32_t AFieldIndex) const;
    TVariant GetByName(const QString& AName) const;
    void Set(int32_t AFieldIndex, const TVariant& AValue);
    void SetByName(const QString& AName, const TVariant& AValue);
    // The table's field count.
    int32_t Length() const { return fData ? fData->GetFieldsCount() : 0; }

private:
    TRef<IData> fData;
    int32_t fRecordIndex;
};

namespace TQueryGlobalJS {

// The logged user's right "sql": administrators hold it, others as the grantee class's own access
// list grants it; raises the right's error otherwise.
void CheckSQLRight(TSession& ASession);
// Only an array is read; its elements that are not storages are skipped.
TStorageArray StoragesOf(const TVariant& AStorages);
// The session's SQL call: the logged user's right "sql" checked, the request sent through the
// transaction; the rows come back as a read-only, opened record set of a new temporary class
// "__anonymous_<key>", none without rows.
TDataRecords* ExecuteSQL(Tv8Context* AContext, TSession& ASession, const TStorageArray& AStorages,
                         const QString& ASQL, IParameters* AParams, ITransaction* ATransaction, bool AProcedure);
TDataRecords* _execute_sql(Tv8Context* AContext, const TVariant& AStorages, const QString& ASQL,
                           const TOpenArray<TParameter*>& AParams);
TDataRecords* _execute_sql_proc(Tv8Context* AContext, const TVariant& AStorages, const QString& AProcedure,
                                const TOpenArray<TParameter*>& AParams);
void _send_message(Tv8Context* AContext, const QString& AMessage, const QString& AUserOrGroup,
                   const QString& AComputer);
QString _run_app_on_server(Tv8Context* AContext, const QString& AID, const QString& AName, const QString& AArgs,
                           bool AWait);
void _restart_server(Tv8Context* AContext);
void _scheduler_recheck(Tv8Context* AContext);
void _end_session(Tv8Context* AContext, int64_t AID);

} // namespace TQueryGlobalJS

namespace TParameterJS {
TParameter* _new(Tv8Context* AContext, const QString& AName, const TVariant& AValue);
} // namespace TParameterJS

namespace TQueryParameterJS {
// (fieldOrDict, value, values): a dictionary's "name", "value", "values" and "operator", or a name
// or a field object with the value and values.
TQueryParameter* _new(Tv8Context* AContext, const TOpenArray<TVariant>& AArguments);
} // namespace TQueryParameterJS

namespace TFilterJS {
// (fieldOrDict, operator, value): a dictionary's "field", "operator" and "value" replace the rest.
TFiltering* _new(Tv8Context* AContext, const TOpenArray<TVariant>& AArguments);
} // namespace TFilterJS

// Registers the global functions with their declarations (the script tests' own registration; the
// session's registration pass registers them itself).
void RegisterQueryGlobalsJS(Tv8Engine& AEngine);
