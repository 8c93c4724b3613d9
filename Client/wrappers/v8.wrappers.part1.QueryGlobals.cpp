// The script's global data functions (raw SQL, server messages, restarts, running an app on the
// server), the value objects queries and searches take, and raw data tables.
#include "Client/wrappers/v8.wrappers.part1.QueryGlobals.h"

#include "Client/v8/v8.Globals.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.classes.h"
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.JS.h"
#include "Common/Common.Security.h"
#include "Common/Common.ServerMessage.h"
#include "Common/Common.Utils.h"

TVariant TDataRowJS::Get(int32_t AFieldIndex) const {
    if (!fData || AFieldIndex < 0 || AFieldIndex >= fData->GetFieldsCount()) return TVariant();
    return fData->GetValue(fRecordIndex, AFieldIndex);
}

TVariant TDataRowJS::GetByName(const QString& AName) const {
    return fData ? fData->GetValueByName(fRecordIndex, AName) : TVariant();
}

void TDataRowJS::Set(int32_t AFieldIndex, const TVariant& AValue) {
    if (!fData || AFieldIndex < 0 || AFieldIndex >= fData->GetFieldsCount()) return;
    fData->SetValue(fRecordIndex, AFieldIndex, AValue);
}

void TDataRowJS::SetByName(const QString& AName, const TVariant& AValue) {
    if (fData) fData->SetValueByName(fRecordIndex, AName, AValue);
}

namespace TQueryGlobalJS {

void CheckSQLRight(TSession& ASession) {
    IGrantee* grantee = ASession.GetLoggedUser();
    if (grantee && grantee->IsAdministrator()) return;
    TUser* user = ASession.LoggedUser();
    TDataClass* granteeClass = user ? user->DataClass() : nullptr;
    if (!granteeClass)
        throw Exception(QStringLiteral("You do not have '%1' right granted.").arg(QLatin1String(RightExecuteSQL)));
    granteeClass->CheckRight(QLatin1String(RightExecuteSQL), false);
}

namespace {

QString ScriptNameOf(const QString& AColumn) {
    if (AColumn.isEmpty()) return AColumn;
    const QString name = AColumn.at(0).toLower() + AColumn.mid(1);
    return IsScriptIdentifier(name) ? name : QString();
}

} // namespace

TStorageArray StoragesOf(const TVariant& AStorages) {
    TStorageArray storages;
    if (!AStorages.IsArray()) return storages;
    for (int32_t i = 0; i < AStorages.ArrayCount(); ++i)
        if (TRef<IStorage> storage = TTypeHelper::VariantAsInterface<IStorage>(AStorages.GetElement(i)))
            storages.push_back(storage);
    return storages;
}

TDataRecords* ExecuteSQL(Tv8Context* AContext, TSession& ASession, const TStorageArray& AStorages,
                         const QString& ASQL, IParameters* AParams, ITransaction* ATransaction, bool AProcedure) {
    CheckSQLRight(ASession);
    const TRef<IData> rows = AProcedure ? ASession.Server()->ExecuteSQLProcedure(ATransaction, AStorages, ASQL, AParams)
                                        : ASession.Server()->ExecuteSQL(ATransaction, AStorages, ASQL, AParams);
    if (!rows) return nullptr;
    TTemporaryDataClass::CleanupCheck(AContext);
    const TRef<TTemporaryDataClass> temporary(
        new TTemporaryDataClass(AContext, &ASession, ASession.GetDataClasses()->DataClass(), nullptr));
    const QString name = QStringLiteral("__anonymous_") + QString::number(temporary->Index());
    temporary->SetNames(name, name);
    TClassFields* fields = temporary->GetDefinition()->GetFields();
    for (int32_t i = 0; i < rows->GetFieldsCount(); ++i) {
        const QString column = rows->GetFields().at(i);
        // One field per name (the records read the first column of a name); a second would be
        // declared twice in the class's module.
        if (fields->ByName(column)) continue;
        TDataClassField::DataType type = rows->GetRecordsCount() ? TypeFromVariant(rows->GetValue(0, i))
                                                                 : TDataClassField::dtVarString;
        if (type == TDataClassField::dtSpec) type = TDataClassField::dtVarString;
        fields->Add(column, ScriptNameOf(column), column, TDataClassField::Data, type, TVariant(), 0, 0,
                    column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0, false);
    }
    temporary->ReloadNormalizedFields();
    const QString text = JSGenerate_Class(
        static_cast<IDataClass*>(temporary.get()), false, false, true, true, QString(),
        [&ASession](int32_t AKind, const QString& AMessage, const TVariant&, int32_t) { ASession.Error(AKind, AMessage); });
    if (AContext) AContext->ThreadSafeEval<TVoid>(ASession.fClassRootDir + name, u'{' + text + u'}');
    auto* records = ForScript(new TTemporaryDataClassDataRecords(&ASession, temporary.get(), true), AContext);
    records->Load(rows.get());
    records->SetReadOnly(true);
    records->SetOpened(true);
    return records;
}

namespace {

TDataRecords* RunSQL(Tv8Context* AContext, const TVariant& AStorages, const QString& AText,
                     const TOpenArray<TParameter*>& AParams, bool AProcedure) {
    TSession& session = Wrappers::ContextSession(AContext);
    const TRef<ITransaction> transaction = session.AcquireTransaction();
    const TRef<TParameters> params(new TParameters());
    for (TParameter* parameter : AParams)
        if (parameter) params->Append(parameter);
    return ExecuteSQL(AContext, session, StoragesOf(AStorages), AText, params.get(), transaction.get(), AProcedure);
}

} // namespace

TDataRecords* _execute_sql(Tv8Context* AContext, const TVariant& AStorages, const QString& ASQL,
                           const TOpenArray<TParameter*>& AParams) {
    return RunSQL(AContext, AStorages, ASQL, AParams, false);
}

TDataRecords* _execute_sql_proc(Tv8Context* AContext, const TVariant& AStorages, const QString& AProcedure,
                                const TOpenArray<TParameter*>& AParams) {
    return RunSQL(AContext, AStorages, AProcedure, AParams, true);
}

void _send_message(Tv8Context* AContext, const QString& AMessage, const QString& AUserOrGroup,
                   const QString& AComputer) {
    TSession& session = Wrappers::ContextSession(AContext);
    const TRef<TServerMessage> message(new TServerMessage(100002, AMessage));
    session.Server()->PostServerMessage(-1, AUserOrGroup, AComputer, message.get(), false);
}

QString _run_app_on_server(Tv8Context* AContext, const QString& AID, const QString& AName, const QString& AArgs,
                           bool AWait) {
    QString result;
    Wrappers::ContextSession(AContext).Server()->AppRun(AID, AName, AArgs, QString(), AWait, &result, nullptr);
    return result;
}

void _restart_server(Tv8Context* AContext) {
    Wrappers::ContextSession(AContext).Server()->ServerRestart();
}

void _scheduler_recheck(Tv8Context* AContext) {
    Wrappers::ContextSession(AContext).Server()->SchedulerRecheck();
}

void _end_session(Tv8Context* AContext, int64_t AID) {
    Wrappers::ContextSession(AContext).Server()->EndSession(AID);
}

} // namespace TQueryGlobalJS

namespace {

// A plain script object (a dictionary), not an array, a function or a host object.
Tv8JsObject* DictionaryOf(const TVariant& AValue) {
    auto* object = TTypeHelper::VariantAsObject<Tv8JsObject>(AValue);
    return object && object->V8Type() == 302 ? object : nullptr;
}

TVariant Argument(const TOpenArray<TVariant>& AArguments, int32_t AIndex) {
    return AIndex < AArguments.Count() ? AArguments[AIndex] : TVariant();
}

} // namespace

namespace TParameterJS {

TParameter* _new(Tv8Context* AContext, const QString& AName, const TVariant& AValue) {
    auto* parameter = ForScript(new TParameter(nullptr), AContext);
    parameter->SetName(AName);
    parameter->SetValue(AValue);
    return parameter;
}

} // namespace TParameterJS

namespace TQueryParameterJS {

TQueryParameter* _new(Tv8Context* AContext, const TOpenArray<TVariant>& AArguments) {
    TVariant nameOrField = Argument(AArguments, 0);
    TVariant value = Argument(AArguments, 1);
    TVariant values = Argument(AArguments, 2);
    TConditionOperator op = coEqual;
    if (Tv8JsObject* dictionary = DictionaryOf(nameOrField)) {
        nameOrField = dictionary->Get<TVariant>(QStringLiteral("name"));
        value = dictionary->Get<TVariant>(QStringLiteral("value"));
        values = dictionary->Get<TVariant>(QStringLiteral("values"));
        const TVariant given = dictionary->Get<TVariant>(QStringLiteral("operator"));
        if (VarHasValue(given)) op = TConditionOperator(V2Int(given, 0));
    }
    QString name;
    IDataClass* cls = nullptr;
    TClassField* field = nullptr;
    if (auto* fieldObject = TTypeHelper::VariantAsObject<TClassFieldJS>(nameOrField)) {
        cls = fieldObject->DataClass() ? static_cast<IDataClass*>(fieldObject->DataClass()) : nullptr;
        field = fieldObject->Field();
        name = fieldObject->FullLabel();
    } else if (nameOrField.IsString()) {
        name = nameOrField.AsString();
    }
    return ForScript(new TQueryParameter(name, op, value, cls, field, values), AContext);
}

} // namespace TQueryParameterJS

namespace TFilterJS {

TFiltering* _new(Tv8Context* AContext, const TOpenArray<TVariant>& AArguments) {
    TVariant field = Argument(AArguments, 0);
    TVariant op = Argument(AArguments, 1);
    TVariant value = Argument(AArguments, 2);
    if (Tv8JsObject* dictionary = DictionaryOf(field)) {
        field = dictionary->Get<TVariant>(QStringLiteral("field"));
        op = dictionary->Get<TVariant>(QStringLiteral("operator"));
        value = dictionary->Get<TVariant>(QStringLiteral("value"));
    }
    QString name;
    if (auto* definition = TTypeHelper::VariantAsObject<TClassField>(field))
        name = definition->GetName();
    else if (auto* fieldObject = TTypeHelper::VariantAsObject<TClassFieldJS>(field))
        name = fieldObject->Field() ? fieldObject->Field()->GetName() : fieldObject->Name();
    else if (field.IsString())
        name = field.AsString();
    else
        Wrappers::Refuse(QStringLiteral("new Filter(field, operator, value) is called with unsupported \"field\" value. "
                                        "Use data class field object or field name for \"field\" parameter."));
    auto* filter = ForScript(new TFiltering(), AContext);
    filter->SetOperator(TConditionOperator(V2Int(op, 0)));
    filter->SetValue(value);
    filter->SetField(name);
    return filter;
}

} // namespace TFilterJS

// ---------------------------------------------------------------------------------------------
// Registration

namespace {

void RegisterGlobals(Tv8Engine& AEngine) {
    using TParams = TOpenArray<TParameter*>;
    AEngine
        .Function<void, QString, QString, QString>(
            QStringLiteral("sendMessage"), &TQueryGlobalJS::_send_message,
            QStringLiteral("declare function sendMessage( msg: string, userOrGroup?: string /* empty means all */, "
                           "computer?: string /* empty means all */ ): void;"))
        ->Function<TDataRecords*, TVariant, QString, TParams>(
            QStringLiteral("executeSQL"), &TQueryGlobalJS::_execute_sql,
            QStringLiteral("declare function executeSQL( storages: storages[], sql: string, ...params: Parameter[] ): "
                           "__Records;"))
        ->Function<TDataRecords*, TVariant, QString, TParams>(
            QStringLiteral("executeSQLProcedure"), &TQueryGlobalJS::_execute_sql_proc,
            QStringLiteral("declare function executeSQLProcedure( storages: storages[], proc: string, ...params: "
                           "Parameter[] ): __Records;"))
        ->Function<QString, QString, QString, QString, bool>(
            QStringLiteral("runAppOnServer"), &TQueryGlobalJS::_run_app_on_server,
            QStringLiteral("declare function runAppOnServer(id: string, name: string, appArgs: string, wait: "
                           "boolean): string;"))
        ->Function<void>(QStringLiteral("restartServer"), &TQueryGlobalJS::_restart_server,
                         QStringLiteral("declare function restartServer(): void;"))
        ->Function<void>(QStringLiteral("schedulerCheck"), &TQueryGlobalJS::_scheduler_recheck,
                         QStringLiteral("declare function schedulerCheck();"))
        ->Function<void, int64_t>(QStringLiteral("endSession"), &TQueryGlobalJS::_end_session);
}

} // namespace

void RegisterQueryGlobalsJS(Tv8Engine& AEngine) {
    RegisterGlobals(AEngine);
}
