// The record queries of the connection: a query that the client built and sent as text, run on the
// request's transaction against the storages it names; plain SQL and stored procedures; and the
// statements a query would run. Every query is checked against the data-class model and the rights
// on its topmost classes before it runs, over every protocol.
#include "server/frontend/Server.SocketConnection.h"

#include "Common/Common.Parameters.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"
#include "server/frontend/Server.QueryGuard.h"
#include "server/services/Server.SecurityManagement.h"
#include "server/frontend/Server.SocketConnection.Requests.h"
#include "server/frontend/Server.SocketConnection.Support.h"
#include "Communication/Socket.RequestIDs.h"

#include <algorithm>

using namespace RequestValues;

namespace {

// Names the request parameter that holds the query text. Select and exists requests share the
// default, "select", since an exists request sends an ordinary select and differs only in how it
// is run.
const char* QueryParameterName(int32_t AID) {
    switch (AID) {
    case RequestID::QueryInsert:
        return "insert";
    case RequestID::QueryUpdate:
        return "update";
    case RequestID::QueryDelete:
        return "delete";
    case RequestID::QuerySQLs:
        return "sqls";
    default:
        return "select";
    }
}

// The storages the request names, in the order of the names; the system storage by default.
TStorageArray RequestStorages(IyrServer* AServer, const TParameters& AParams) {
    // Without a "storage" parameter the system storage's own name is used, so the default takes
    // the same lookup by name as an explicit choice and yields a list of one.
    const TVariant names =
        AParams.Value(QStringLiteral("storage"), TVariant(AServer->GetSystemStorage()->GetName()));
    const QStringList list = TVarUtils::VariantToStringArray(names);
    const TRef<IStorages> storages = AServer->GetStoragesByNames(TStringDynArray(list.begin(), list.end()));
    // A null lookup result becomes an empty array, so callers never have to test for null.
    return storages ? storages->ToArray() : TStorageArray();
}

// The statement texts of a list.
TVariant TextList(const std::vector<TSQL>& AStatements) {
    QStringList list;
    for (const TSQL& statement : AStatements)
        list << statement.SQL;
    return TVarUtils::StringArrayToVariantArray(list);
}

} // namespace

// Collects the data classes behind the query's tables, first from its table list and then from its
// FROM part. Tables without a data class add nothing. The rights checks loop over this list, so
// whatever is dropped here is not checked by them.
std::vector<TRef<IDataClass>> TYRSocketServerConnection::GetQueryTopmostClasses(IQueryReader* AQuery) {
    std::vector<TRef<IDataClass>> result;
    const TRef<IDataClasses> classes = fServer.load()->GetDataClasses();
    const auto visit = [&](const QString& ATable) {
        const TRef<IDataClass> dataClass = classes->GetByName(ATable);
        if (!dataClass) return;
        result.push_back(dataClass);
        // Walks up the inheritance chain of the class just added and removes its bases collected
        // earlier. With C derived from B and B from A, a list of [A] becomes [A, C] when C is
        // visited; B is not found, A is erased, and [C] remains. The walk holds its own
        // references, so erasing from the vector does not disturb it.
        for (TRef<IDataClass> base = dataClass->GetBaseClass(); base; base = base->GetBaseClass()) {
            const auto found = std::find_if(result.begin(), result.end(),
                                            [&](const TRef<IDataClass>& c) { return c.get() == base.get(); });
            if (found != result.end()) result.erase(found);
        }
    };
    const TRef<IQueryTablesReader> tables = AQuery->Tables();
    for (int32_t i = 0, n = tables ? tables->Count() : 0; i < n; ++i)
        visit(tables->ByIndex(i)->Table());
    const TRef<IQueryFromsReader> froms = AQuery->From();
    for (int32_t i = 0, n = froms ? froms->Count() : 0; i < n; ++i)
        visit(froms->ByIndex(i)->Table());
    return result;
}

// Checks reading access for select and exists. No return value is looked at, so only an exception
// from the session stops the request.
void TYRSocketServerConnection::CheckQueryAccessRight(ITransaction* ATransaction, IQueryReader* AQuery) {
    const TRef<IServerSession> session = Session();
    for (const TRef<IDataClass>& dataClass : GetQueryTopmostClasses(AQuery))
        session->CheckAccessRight(ATransaction, dataClass.get(), QString::fromUtf16(SClassObjectID));
}

// The counterpart for changes: the caller passes the object and the right to demand, and each
// collected class has to pass.
void TYRSocketServerConnection::CheckQueryRight(ITransaction* ATransaction, IQueryReader* AQuery,
                                                const QString& AObjectID, const QString& ARight) {
    const TRef<IServerSession> session = Session();
    for (const TRef<IDataClass>& dataClass : GetQueryTopmostClasses(AQuery))
        session->CheckRight(ATransaction, dataClass.get(), AObjectID, ARight, true);
}

void TYRSocketServerConnection::ProcessQueryRequests(IRequest* ARequest, IResponse* AResponse) {
    const int32_t id = ARequest->GetRequestID();
    const TParameters& params = *ARequest->GetParams();
    TParameters& results = *AResponse->GetResults();
    IyrServer* server = fServer.load();
    const TRef<IServerSession> session = Session();

    if (id == RequestID::QueryRunSQL || id == RequestID::QueryRunProcedure) {
        const TRef<TParameters> list = MakeRef<TParameters>();
        // The parameters are optional; without them the call still gets a list, just an empty one.
        if (params.Exists(QStringLiteral("params")))
            list->FromString(V2Str(params.Value(QStringLiteral("params"))));
        const TRef<ITransaction> transaction = RequestTransaction(ARequest);
        const TStorageArray storages = RequestStorages(server, params);
        const QString sql = Required(params, "sql").AsString();
        const TRef<IData> table =
            id == RequestID::QueryRunSQL
                ? session->ExecuteSQL(transaction.get(), storages, sql, list.get())
                : session->ExecuteSQLProcedure(transaction.get(), storages, sql, list.get());
        if (table) AttachResult(AResponse, table.get());
        // This is the same list object that was handed to the call, so it is written out only
        // after the run and carries whatever the call left in it. An empty list adds no result.
        if (list->Count() > 0) results.Add(QStringLiteral("params"), TVariant(list->ToString()));
        return;
    }

    const TRef<ITransaction> transaction = RequestTransaction(ARequest);
    const TRef<IQuery> query = transaction->Query();
    const QString text = V2Str(Required(params, QueryParameterName(id)));
    const TStorageArray storages = RequestStorages(server, params);
    // The text has to be loaded before the checks below, which read the tables from the filled
    // query.
    query->FromString(text, storages);
    // The checks need the concrete query object behind the interface. Model and reader are plain
    // pointers into it, valid only while the query reference lives.
    auto* model = dynamic_cast<TQuery*>(query->_obj());
    IQueryReader* reader = model;
    TQueryGuard(server, session.get(), transaction.get()).Check(model);
    const QString classObject = QString::fromUtf16(SClassObjectID);
    // The rights are settled in a switch of their own, ahead of the one that runs the query, so a
    // refusal leaves the data untouched.
    switch (id) {
    case RequestID::QuerySelect:
    // Exists needs the same access as select, because its answer also tells something about the
    // rows.
    case RequestID::QueryExists:
        CheckQueryAccessRight(transaction.get(), reader);
        break;
    case RequestID::QueryInsert:
        CheckQueryRight(transaction.get(), reader, classObject, QStringLiteral("c"));
        break;
    case RequestID::QueryUpdate:
        CheckQueryRight(transaction.get(), reader, classObject, QStringLiteral("w"));
        break;
    case RequestID::QueryDelete:
        CheckQueryRight(transaction.get(), reader, classObject, QStringLiteral("d"));
        break;
    default:
        break;
    }
    switch (id) {
    case RequestID::QuerySelect: {
        // The query passed its checks: its select may hand its rows to the answer as they come.
        const std::unique_ptr<TTableAnswerWriter> writer =
            TTableAnswerWriter::For(ARequest, AResponse, DataSerializationFormat(), !GetIsHTTP());
        // The writer may be null, in which case there is nothing to stream to. The offer has to be
        // in place before the reader is armed and must last through the read below.
        const TRowSinkScope offer(writer.get());
        TRowSinkScope::Arm(reader);
        // A single read is wrapped into an array of one, so the code that attaches tables serves
        // both forms.
        const TDataArray tables =
            BooleanOr(params, "selectMany", false) ? query->ReadDataMany() : TDataArray{query->ReadData()};
        // Once the writer has begun, the rows are already in the answer and only its end is
        // missing; attaching the tables as well would send them twice. Otherwise each table that
        // is not null is attached whole.
        if (writer && writer->Begun())
            writer->Finish();
        else
            for (const TRef<IData>& table : tables)
                if (table) AttachResult(AResponse, table.get());
        break;
    }
    case RequestID::QueryInsert:
        query->InsertData();
        break;
    case RequestID::QueryUpdate:
        query->UpdateData();
        break;
    case RequestID::QueryDelete:
        query->DeleteData();
        break;
    case RequestID::QueryExists:
        results.Add(QStringLiteral("exists"), TVariant(query->Exists()));
        break;
    case RequestID::QuerySQLs: {
        // Returns the statements as text instead of running the query's read or change methods.
        // The select is one text, while inserts, updates and deletes are lists: two inserts give
        // an array of two strings, none gives an empty array.
        const TSQLs sqls = query->ReadSQLs();
        results.Add(QStringLiteral("sqls_select"), TVariant(sqls.SelectSQL()));
        results.Add(QStringLiteral("sqls_inserts"), TextList(sqls.Insert));
        results.Add(QStringLiteral("sqls_updates"), TextList(sqls.Update));
        results.Add(QStringLiteral("sqls_deletes"), TextList(sqls.Delete));
        break;
    }
    default:
        break;
    }
}
