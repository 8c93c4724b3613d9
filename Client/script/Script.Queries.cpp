// The query classes of the script API.
#include "Client/script/Script.Queries.h"

#include "Client/v8/v8.Members.h"
#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.Query.h"
#include "Client/wrappers/v8.wrappers.part1.QueryGlobals.h"

#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.ItemConversions.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Filtering.h"
#include "Common/Common.Grouping.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Summary.h"

namespace ScriptQueries {

void Delete(TQuery* AQuery) {
    if (AQuery->HasDataClasssJoins()) throw Exception(QStringLiteral("Cannot call Delete() on query with data classes joins."));
    if (!AQuery->IsWhereStored() && AQuery->Limit() == 0)
        throw Exception(QStringLiteral("Delete() is not allowed on queries without condition or limit!"));
    for (const TRef<IDataClass>& cls : AQuery->DataClasses())
        if (auto* record = cls ? dynamic_cast<TDataRecord*>(cls->_obj()) : nullptr)
            record->CheckRight(QString::fromLatin1(RightDelete), true);
    AQuery->Delete();
}

} // namespace ScriptQueries

namespace {

using TArgs = TOpenArray<TVariant>;

TClassFieldJS* FieldOf(const TVariant& AValue) {
    return TTypeHelper::VariantAsObject<TClassFieldJS>(AValue);
}

// What an item made from a field object names: the class at the root of a lookup path (else the
// field's own), and the field by its alias, its path's alias-or-name, or its name.
QString ItemClassName(TClassFieldJS* AField) {
    TDataClassJS* cls = AField->ParentFieldJS() ? AField->RootDataClassJS() : AField->DataClassJS();
    return cls ? cls->Name() : QString();
}

QString ItemFieldName(TClassFieldJS* AField) {
    if (!AField->Alias().isEmpty()) return AField->Alias();
    if (TClassFieldJS* parent = AField->ParentFieldJS()) return parent->sql_AliasOrName() + u'_' + AField->Name();
    return AField->Name();
}

// The item of a text or a field object (new), of an item or a dictionary the helper accepts (that
// item, AGiven set), else the refusal.
template <class I, class S> TRef<I> Item(const TVariant& AField, S ASetField, bool (*AHelper)(const TVariant&, TRef<I>&),
                                         const char* ARefusal, bool& AGiven) {
    AGiven = false;
    if (AField.IsString()) {
        TRef<I> item(new I());
        ASetField(item.get(), QString(), AField.AsString());
        return item;
    }
    if (TClassFieldJS* field = FieldOf(AField)) {
        TRef<I> item(new I());
        ASetField(item.get(), ItemClassName(field), ItemFieldName(field));
        return item;
    }
    TRef<I> item;
    if (AHelper(AField, item) && item) {
        AGiven = true;
        return item;
    }
    Wrappers::Refuse(QLatin1String(ARefusal));
}

// The item for the constructor's script object, which takes the reference the item is held by.
template <class T> T* Bound(TRef<T> AItem, Tv8Context* AContext) {
    T* item = AItem.Detach();
    TInterfacedObject::HandOver(item);
    return ForScript(item, AContext);
}

const char* const SQueryParameterIntf = "declare interface QueryParameterIntf {\r\n"
                                        "  name?: string | __field | __class;\r\n"
                                        "  operator?: WhereOperator;            \r\n"
                                        "  value?: any;\r\n"
                                        "  values?: AttributeValueArray | any[] | ((p: QueryParameter)=> "
                                        "(AttributeValueArray | any[]))\r\n"
                                        "}\r\n\r\n";
const char* const SSortingIntf = "declare interface SortingIntf {\r\n"
                                 "  field?: string | __field | __class;\r\n"
                                 "  sorting?: SortingOrder;\r\n"
                                 "}\r\n\r\n";
const char* const SGroupingIntf = "declare interface GroupingIntf {\r\n"
                                  "  field?: string | __field | __class;\r\n"
                                  "}\r\n\r\n";
const char* const SSummaryIntf = "declare interface SummaryIntf {\r\n"
                                 "  field?: string | __field | __class;\r\n"
                                 "  kind?: SummaryKind;\r\n"
                                 "  position?: number;\r\n"
                                 "  format?: string;\r\n"
                                 "}\r\n\r\n";
const char* const SFilterIntf = "declare interface FilterIntf {\r\n"
                                "  field?: string | __field | __class;\r\n"
                                "  operator?: WhereOperator;\r\n"
                                "  value?: any;\r\n"
                                "}\r\n\r\n";

// A read-only member of the query that applies one of the model's chain words.
void Word(TClassTemplateT<TQuery>* AQuery, const char* AName, IQuery* (TQuery::*AWord)()) {
    const QString name = QLatin1String(AName);
    AQuery->Property<TQuery*>(
        name,
        [AWord](Tv8Context*, TQuery* A) {
            (A->*AWord)();
            return A;
        },
        nullptr, QStringLiteral("readonly ") + name + QStringLiteral(": __Query<Ts>"));
}

void ExportQuery(TScriptExport& AExport) {
    auto* query = AExport.Class<TQuery>(QStringLiteral("__query"));
    query->New([](Tv8Context*, const QString&, V8Persistent) -> TQuery* { TQueryJS::_new(); },
               QStringLiteral("interface __Query<Ts>"));
    query->Function<TQuery*, TVariant, int32_t, TVariant, TVariant>(
        QStringLiteral("where"),
        [](Tv8Context*, TQuery* A, const TVariant& F, const int32_t& O, const TVariant& V, const TVariant& I) {
            return TQueryJS::_where(A, F, O, V, I);
        },
        QStringLiteral("where( field: string | __field, op: WhereOperator, value?: any, case_ins?: boolean | false ): "
                       "__Query<Ts>"));
    query->Function<TQuery*, TVariant>(
        QStringLiteral("whereExists"),
        [](Tv8Context*, TQuery* A, const TVariant& S) { return TQueryJS::_where_exists(A, S); },
        QStringLiteral("whereExists( subQuery: any /*__Query<Ts>*/ ): __Query<Ts>"));
    Word(query, "openBracket", &TQuery::OpenBracket);
    Word(query, "closeBracket", &TQuery::CloseBracket);
    Word(query, "not", &TQuery::Not);
    Word(query, "and", &TQuery::And);
    Word(query, "andNot", &TQuery::AndNot);
    Word(query, "or", &TQuery::Or);
    Word(query, "orNot", &TQuery::OrNot);
    query->Function<TQuery*, TVariant, int32_t, TVariant, TVariant>(
        QStringLiteral("having"),
        [](Tv8Context*, TQuery* A, const TVariant& F, const int32_t& O, const TVariant& V, const TVariant& I) {
            return TQueryJS::_having(A, F, O, V, I);
        },
        QStringLiteral("having( field: string | __field, op: WhereOperator, value?: any, case_ins?: boolean | false ): "
                       "__QueryHaving<Ts>"));
    query->Function<TQuery*, TVariant, TVariant>(
        QStringLiteral("orderBy"),
        [](Tv8Context*, TQuery* A, const TVariant& F, const TVariant& O) { return TQueryJS::_order(A, F, O); },
        QStringLiteral("orderBy( field: string | __field, order?: SortOrder | SortOrder.Asc ): __Query<Ts>"));
    query->Function<TQuery*, TVariant>(
        QStringLiteral("groupBy"), [](Tv8Context*, TQuery* A, const TVariant& F) { return TQueryJS::_group(A, F); },
        QStringLiteral("groupBy( field: string | __field ): __Query<Ts>"));
    query->Function<TQuery*, int32_t>(
        QStringLiteral("limit"), [](Tv8Context*, TQuery* A, const int32_t& L) { return TQueryJS::_limit(A, L); },
        QStringLiteral("limit( limit: number ): __Query<Ts>"));
    query->Function<TQuery*, int32_t>(
        QStringLiteral("offset"), [](Tv8Context*, TQuery* A, const int32_t& L) { return TQueryJS::_offset(A, L); },
        QStringLiteral("offset( offset: number ): __Query<Ts>"));
    const auto select = [](Tv8Context* C, TQuery* A, const TArgs& F) { return TQueryJS::_select(C, A, F); };
    const auto distinct = [](Tv8Context* C, TQuery* A, const TArgs& F) { return TQueryJS::_select_distinct(C, A, F); };
    query->Function<TDataRecords*, TArgs>(QStringLiteral("select"), select,
                                          QStringLiteral("select( ...fields: (string|__field)[] ): Ts"));
    query->Function<TDataRecords*, TArgs>(QStringLiteral("selectAsync"), select,
                                          QStringLiteral("selectAsync( ...fields: (string|__field)[] ): Promise<Ts>"),
                                          true);
    query->Function<TDataRecords*, TArgs>(QStringLiteral("selectDistinct"), distinct,
                                          QStringLiteral("selectDistinct( ...fields: (string|__field)[] ): Ts"));
    query->Function<TDataRecords*, TArgs>(
        QStringLiteral("selectDistinctAsync"), distinct,
        QStringLiteral("selectDistinctAsync( ...fields: (string|__field)[] ): Promise<Ts>"), true);
    query->Function<TQuery*, TArgs>(
        QStringLiteral("update"), [](Tv8Context*, TQuery* A, const TArgs& F) { return TQueryJS::_update(A, F); },
        QStringLiteral("update( ...fields: (string|__field)[] ): __Query<Ts>"));
    query->Function<void, TArgs>(
        QStringLiteral("values"), [](Tv8Context*, TQuery* A, const TArgs& V) { TQueryJS::_values(A, V); },
        QStringLiteral("values( ...vals: any[] ): void"));
    query->Function<void>(
        QStringLiteral("delete"), [](Tv8Context*, TQuery* A) { ScriptQueries::Delete(A); },
        QStringLiteral("delete(): void"));
    query->Function<bool>(
        QStringLiteral("exists"), [](Tv8Context*, TQuery* A) { return A->Exists(); }, QStringLiteral("exists(): boolean"));
    const std::tuple<const char*, const char*, const char*> joins[] = {
        {"__join", "inner join", "join( dataClass: any /*__class*/ ): __Query<Ts>"},
        {"__joinLeft", "left outer join", "joinLeft( dataClass: any /*__class*/  ): __Query<Ts>"},
        {"__joinRight", "right outer join", "joinRight( dataClass: any /*__class*/  ): __Query<Ts>"},
        {"__joinFull", "full join", "joinFull( dataClass: any /*__class*/  ): __Query<Ts>"}};
    for (const auto& [member, kind, declaration] : joins) {
        const QString joinKind = QLatin1String(kind);
        query->Function<TQuery*, TVariant>(
            QLatin1String(member),
            [joinKind](Tv8Context*, TQuery* A, const TVariant& D) { return TQueryJS::_join(A, D, joinKind); },
            QLatin1String(declaration));
    }
    const std::pair<const char*, const char*> ons[] = {{"on", ""},        {"notOn", "not"}, {"andOn", "and"},
                                                       {"andNotOn", "and not"}, {"orOn", "or"}, {"orNotOn", "or not"}};
    for (const auto& [member, word] : ons) {
        const QString bind = QLatin1String(word);
        query->Function<TQuery*, TVariant, TVariant>(
            QLatin1String(member),
            [bind](Tv8Context*, TQuery* A, const TVariant& L, const TVariant& R) {
                return TQueryJS::_join_on(A, L, R, bind);
            },
            QLatin1String(member) +
                QStringLiteral("( leftField: string|__field, rightField: string|__field ): __Query<Ts>"));
    }
    query->Property<std::vector<TQueryParameter*>>(
        QStringLiteral("parameters"),
        [](Tv8Context*, TQuery* A) {
            std::vector<TQueryParameter*> result;
            const TRef<IQueryParameters> parameters = A->Parameters();
            const int32_t count = parameters ? parameters->Count() : 0;
            result.reserve(size_t(count));
            for (int32_t i = 0; i < count; ++i) {
                const TRef<IQueryParameter> parameter = parameters->ByIndex(i);
                result.push_back(parameter ? dynamic_cast<TQueryParameter*>(parameter->_obj()) : nullptr);
            }
            return result;
        },
        nullptr, QStringLiteral("readonly parameters: QueryParameter[]"));
}

void ExportParameters(TScriptExport& AExport) {
    auto* parameter = AExport.Class<TParameter>(QStringLiteral("Parameter"));
    parameter
        ->New<QString, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const QString& AName, const TVariant& AValue) {
                return TParameterJS::_new(C, AName, AValue);
            },
            QStringLiteral("constructor(name: string, value: any)"))
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, TParameter* A) { return A->GetName(); },
            [](Tv8Context*, TParameter* A, const QString& V) { A->SetName(V); }, QStringLiteral("name: string"))
        ->Property<TVariant>(
            QStringLiteral("value"), [](Tv8Context*, TParameter* A) { return A->GetValue(); },
            [](Tv8Context*, TParameter* A, const TVariant& V) { A->SetValue(V); }, QStringLiteral("value: any"));
    AExport.DeclareInterface(parameter);

    auto* queryParameter = AExport.Class<TQueryParameter>(QStringLiteral("QueryParameter"));
    queryParameter
        ->New<TArgs>([](Tv8Context* C, const QString&, V8Persistent, const TArgs& A) { return TQueryParameterJS::_new(C, A); },
                     QStringLiteral("constructor(fieldOrDict: string | __field | __class | QueryParameterIntf, value?: "
                                    "any, values?: AttributeValueArray | (()=>AttributeValueArray))"))
        ->Property<QString>(
            QStringLiteral("name"), [](Tv8Context*, TQueryParameter* A) { return A->Name(); }, nullptr,
            QStringLiteral("readonly name: string"))
        ->Property<int32_t>(
            QStringLiteral("operator"), [](Tv8Context*, TQueryParameter* A) { return int32_t(A->Operator()); }, nullptr,
            QStringLiteral("readonly operator: WhereOperator"))
        ->Property<TVariant>(
            QStringLiteral("value"), [](Tv8Context*, TQueryParameter* A) { return A->Value(); },
            [](Tv8Context*, TQueryParameter* A, const TVariant& V) { A->Value(V); }, QStringLiteral("value: any"));
    AExport.Declare(QLatin1String(SQueryParameterIntf));
}

void ExportItems(TScriptExport& AExport) {
    auto* sorting = AExport.Class<TSortingItem>(QStringLiteral("Sorting"));
    sorting
        ->New<TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& AField, const TVariant& ASort) {
                bool given = false;
                TRef<TSortingItem> item = Item<TSortingItem>(
                    AField,
                    [](TSortingItem* I, const QString& ACls, const QString& AName) {
                        I->SetDataClass(ACls);
                        I->SetField(AName);
                    },
                    &TSortingItemHelper::IsSortingItem,
                    "Invalid ...field parameter! Sort( field, sorting ) can be called with field as data class field "
                    "object or name string!",
                    given);
                if (!given) item->SetSort(ASort.IsString() ? ASort.AsString() : QStringLiteral("asc"));
                return Bound(std::move(item), C);
            },
            QStringLiteral("constructor( field: string|__field, sort?: SortingOrder  )"))
        ->Property<QString>(
            QStringLiteral("field"), [](Tv8Context*, TSortingItem* A) { return A->GetField(); }, nullptr,
            QStringLiteral("readonly field: string"))
        ->Property<QString>(
            QStringLiteral("sorting"), [](Tv8Context*, TSortingItem* A) { return A->GetSort(); }, nullptr,
            QStringLiteral("readonly sorting: SortingOrder"));
    AExport.Declare(QLatin1String(SSortingIntf));

    auto* grouping = AExport.Class<TGroupingItem>(QStringLiteral("Grouping"));
    grouping
        ->New<TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& AField) {
                bool given = false;
                TRef<TGroupingItem> item = Item<TGroupingItem>(
                    AField,
                    [](TGroupingItem* I, const QString& ACls, const QString& AName) {
                        I->SetDataClass(ACls);
                        I->SetFieldName(AName);
                    },
                    &TGroupingItemHelper::IsGroupingItem,
                    "Invalid ...field parameter! group( field ) can be called with field as data class field object or "
                    "name string!",
                    given);
                return Bound(std::move(item), C);
            },
            QStringLiteral("constructor( field: string | __field )"))
        ->Property<QString>(
            QStringLiteral("field"), [](Tv8Context*, TGroupingItem* A) { return A->GetFieldName(); }, nullptr,
            QStringLiteral("readonly field: string"));
    AExport.Declare(QLatin1String(SGroupingIntf));

    auto* summary = AExport.Class<TSummaryItem>(QStringLiteral("Summary"));
    summary
        ->New<TVariant, TVariant, TVariant, TVariant>(
            [](Tv8Context* C, const QString&, V8Persistent, const TVariant& AField, const TVariant& AKind,
               const TVariant& APosition, const TVariant& AFormat) {
                bool given = false;
                TRef<TSummaryItem> item = Item<TSummaryItem>(
                    AField,
                    [](TSummaryItem* I, const QString& ACls, const QString& AName) {
                        I->SetDataClass(ACls);
                        I->SetField(AName);
                    },
                    &TSummaryItemHelper::IsSummaryItem,
                    "Invalid field parameter! Summary( field, kind, position ) can be called with field as data class "
                    "field object or name string!",
                    given);
                if (!given) {
                    item->SetKind(AKind.IsString() ? AKind.AsString() : QStringLiteral("sum"));
                    item->SetPosition(APosition.IsString() ? APosition.AsString() : QStringLiteral("footer"));
                    item->SetFormat(AFormat.IsString() ? AFormat.AsString() : QString());
                }
                return Bound(std::move(item), C);
            },
            QStringLiteral("constructor( field: string | __field, kind?: SummaryKind, pos?: SummaryPosition, format?: "
                           "string | '' )"))
        ->Property<QString>(
            QStringLiteral("field"), [](Tv8Context*, TSummaryItem* A) { return A->GetField(); }, nullptr,
            QStringLiteral("readonly field: string"))
        ->Property<QString>(
            QStringLiteral("kind"), [](Tv8Context*, TSummaryItem* A) { return A->GetKind(); }, nullptr,
            QStringLiteral("readonly kind: SummaryKind"))
        ->Property<QString>(
            QStringLiteral("position"), [](Tv8Context*, TSummaryItem* A) { return A->GetPosition(); }, nullptr,
            QStringLiteral("readonly position: number"))
        ->Property<QString>(
            QStringLiteral("format"), [](Tv8Context*, TSummaryItem* A) { return A->GetFormat(); }, nullptr,
            QStringLiteral("readonly format: string"));
    AExport.Declare(QLatin1String(SSummaryIntf));

    auto* filter = AExport.Class<TFiltering>(QStringLiteral("Filter"));
    filter
        ->New<TArgs>([](Tv8Context* C, const QString&, V8Persistent, const TArgs& A) { return TFilterJS::_new(C, A); },
                     QStringLiteral("constructor( fieldOrDict: string | __field | FilterIntf, operator?: WhereOperator, "
                                    "value?: any )"))
        ->Property<QString>(
            QStringLiteral("field"), [](Tv8Context*, TFiltering* A) { return A->GetField(); }, nullptr,
            QStringLiteral("readonly field: string"))
        ->Property<int32_t>(
            QStringLiteral("operator"), [](Tv8Context*, TFiltering* A) { return int32_t(A->GetOperator()); }, nullptr,
            QStringLiteral("readonly operator: WhereOperator"))
        ->Property<TVariant>(
            QStringLiteral("value"), [](Tv8Context*, TFiltering* A) { return A->GetValue(); }, nullptr,
            QStringLiteral("readonly value: any"));
    AExport.Declare(QLatin1String(SFilterIntf));
}

} // namespace

void ExportQueryClasses(TScriptExport& AExport) {
    ExportQuery(AExport);
    ExportParameters(AExport);
    ExportItems(AExport);
}
