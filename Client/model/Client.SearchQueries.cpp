// The query tree of a saved search: each query names a data class and carries a condition, sorting,
// grouping, a having condition, limit, offset and a distinct flag, and may hold sub-queries.
#include "Client/model/Client.SearchQueries.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

namespace {

// Builds, copies, runs and stores a tree of queries: a TSearchQueries list holds queries, and each
// query can own a further list of sub-queries. Choosing a data class resets a query and builds a
// default condition from the class's searchable fields. Execute on the root list first checks
// required conditions through the whole tree, then opens one record set per root query. Changes
// travel the other way, from a condition or setter through the query's list to the parent query
// and so up to the topmost list.
constexpr TSerializationOptions SSaveOptions = soPreferText | soIgnoreDefaults | soIgnoreEmptyValues | soJSON;
constexpr TSerializationOptions SLoadOptions = soPreferText | soJSON;

TRef<TDataRecords> NewDataRecords(TSession* ASession, TDataClass* ADataClass) {
    return TRef<TDataRecords>(new TDataRecords(ASession, ADataClass));
}

TDataClass* SessionClassByName(TSession* ASession, const QString& AName) {
    // Without a session no class can be found, and callers treat that like an unknown name.
    return ASession ? ASession->GetDataClasses()->ClassByName(AName) : nullptr;
}

} // namespace

const TDataRecordsClass DataRecordsClass{"TDataRecords", &NewDataRecords};

// ---------------------------------------------------------------------------------------------
// TSearchQuery

TSearchQuery::TSearchQuery(TCollection* ACollection) : TYRCollectionItem(ACollection) {
    // The session comes from the list; in a collection of another kind the query has none. The
    // first name is built from the item's ID, such as "Query3" for ID 3.
    if (auto* list = dynamic_cast<TSearchQueries*>(ACollection)) fSession = list->Session();
    Init();
    fName = QStringLiteral("Query") + QString::number(ID());
}

TSearchQuery::TSearchQuery(IDataClass* ADataClass) : TYRCollectionItem(nullptr) {
    if (!ADataClass)
        throw EAssertionFailed(QStringLiteral("Cannot create SearchQuery without a data class!"));
    if (auto* cls = dynamic_cast<TDataClass*>(ADataClass)) fSession = cls->ClientSession();
    // Init must come before SetDataClass, which fills the condition made there.
    Init();
    fName = QStringLiteral("Query") + QString::number(ID());
    SetDataClass(ADataClass);
}

void TSearchQuery::Init() {
    fID = NewGuid();
    // The handler holds a plain pointer to this query, which is why the destructor takes it off
    // all three objects.
    const auto modified = [this](TObject*) { SetModified(true); };
    fQueryCondition = TRef<TCondition>(new TCondition());
    fQueryCondition->SetOnChange(modified);
    fSorting = TRef<TSorting>(new TSorting());
    fSorting->SetOnChange(modified);
    fGrouping = TRef<TGrouping>(new TGrouping());
    fGrouping->SetOnChange(modified);
}

TSearchQuery::~TSearchQuery() {
    // The handlers go first: clearing or a remaining holder of these objects must not call back
    // into a query that is being destroyed.
    fQueryCondition->SetOnChange({});
    fSorting->SetOnChange({});
    fGrouping->SetOnChange({});
    fSubQueries.reset();
    FreeRecords();
    if (fQueryFields) TClassFields::ReleaseAndNil(fQueryFields);
}

void TSearchQuery::Assign(TPersistent* ASource) {
    auto* source = dynamic_cast<TSearchQuery*>(ASource);
    if (!source) return TYRCollectionItem::Assign(ASource);
    // The copy keeps the source's ID, so GetByID finds either of them by the same value in its own
    // list.
    fID = source->fID;
    fName = source->fName;
    fLabel = source->fLabel;
    fType_ = source->fType_;
    fDataClassName = source->fDataClassName;
    // Only the class name is copied; GetDataClass looks the class up again in this query's own
    // session.
    fDataClass = nullptr;
    fQueryCondition->Assign(source->fQueryCondition.get());
    fSorting->Assign(source->fSorting.get());
    fGrouping->Assign(source->fGrouping.get());
    fHavingCondition = source->fHavingCondition;
    fLimit = source->fLimit;
    fOffset = source->fOffset;
    fDistinct = source->fDistinct;
    if (source->GetHasSubQueries())
        GetSubQueries()->Assign(source->fSubQueries.get());
    else
        fSubQueries.reset();
}

void TSearchQuery::SetName(const QString& AValue) {
    // An equal value returns early so that it doesn't mark the search as modified; the simple
    // setters below do the same.
    if (fName == AValue) return;
    fName = AValue;
    SetModified(true);
}

void TSearchQuery::SetLabel(const QString& AValue) {
    if (fLabel == AValue) return;
    fLabel = AValue;
    SetModified(true);
}

void TSearchQuery::SetSearchArchive(bool AValue) {
    if (fSearchArchive == AValue) return;
    fSearchArchive = AValue;
    SetModified(true);
}

void TSearchQuery::SetLimit(int32_t AValue) {
    if (fLimit == AValue) return;
    fLimit = AValue;
    SetModified(true);
}

void TSearchQuery::SetOffset(int32_t AValue) {
    if (fOffset == AValue) return;
    fOffset = AValue;
    SetModified(true);
}

void TSearchQuery::SetHavingCondition(const QString& AValue) {
    if (fHavingCondition == AValue) return;
    fHavingCondition = AValue;
    SetModified(true);
}

void TSearchQuery::SetDistinct(bool AValue) {
    if (fDistinct == AValue) return;
    fDistinct = AValue;
    SetModified(true);
}

void TSearchQuery::SetSorting(ISorting* AValue) {
    fSorting->Assign(AValue);
    SetModified(true);
}

void TSearchQuery::SetGrouping(IGrouping* AValue) {
    fGrouping->Assign(AValue);
    SetModified(true);
}

void TSearchQuery::SetDataRecordsClassName(const QString& AValue) {
    // A name other than "TDataRecords" clears the choice, and GetDataRecordsClass then falls back
    // to the search's class and at last to DataRecordsClass.
    fDataRecordsClass = AValue == QLatin1String(DataRecordsClass.Name) ? &DataRecordsClass : nullptr;
}

const TDataRecordsClass* TSearchQuery::GetDataRecordsClass() {
    if (fDataRecordsClass) return fDataRecordsClass;
    if (ISearchQueriesOwner* search = GetSearch())
        if (const TDataRecordsClass* cls = search->SearchDataRecordsClass()) return cls;
    return &DataRecordsClass;
}

void TSearchQuery::SetDataClassName(const QString& AValue) {
    if (fDataClassName == AValue) return;
    // The cached class must go with the old name, since GetDataClass looks up only when nothing is
    // cached. Unlike SetDataClass, this keeps the condition as it is.
    fDataClass = nullptr;
    fDataClassName = AValue;
    if (fSubQueries) fSubQueries->Clear();
    SetModified(true);
}

IDataClass* TSearchQuery::GetDataClass() {
    if (!fDataClass) fDataClass = TRef<IDataClass>(SessionClassByName(fSession, fDataClassName));
    return fDataClass.get();
}

TClassDefinition* TSearchQuery::GetDataClassDefinition() {
    IDataClass* cls = GetDataClass();
    return cls ? cls->GetDefinition() : nullptr;
}

void TSearchQuery::SetDataClass(IDataClass* ADataClass) {
    if (fSubQueries) fSubQueries->Clear();
    if (!ADataClass) {
        fDataClass = nullptr;
        fDataClassName.clear();
        return;
    }
    // Choosing the present class again keeps the condition, although the sub-queries have been
    // removed by then.
    if (IDataClass* current = GetDataClass(); current && current->GetName() == ADataClass->GetName()) return;
    // Empties the old condition, so that the default one starts with an item that has no bind.
    Clear();
    fDataClassName = ADataClass->GetName();
    SetName(fDataClassName);
    SetLabel(ADataClass->GetLabel());
    // Only the root query renames the search, and only while it is being edited under a "New
    // Search" label. For a class labelled "Orders" it becomes "New Search on Orders", which still
    // matches, so a later change of class renames it again.
    if (GetIsRoot())
        if (ISearchQueriesOwner* search = GetSearch();
            search && search->SearchLabel().contains(QLatin1String("New Search")) &&
            search->SearchIsEditing())
            search->SetSearchLabel(QStringLiteral("New Search on ") + fLabel);
    BuildDefaultCondition(ADataClass);
}

void TSearchQuery::BuildDefaultCondition(IDataClass* ADataClass) {
    TClassFields* fields = ADataClass->GetNormalizedFields();
    for (int32_t i = 0; fields && i < fields->Count(); ++i) {
        TClassField* field = fields->Get(i);
        // System fields and fields not marked for search get no condition item.
        if (field->IsSystem() || !field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch))
            continue;
        const bool text = field->DataType() == TDataClassField::dtFixString ||
                          field->DataType() == TDataClassField::dtVarString;
        // Taken before Add, which raises the count. A text field followed by a number field gives
        // "containing" without a bind, then "and" with "equal", each with one null parameter.
        const bool first = fQueryCondition->Count() == 0;
        TRef<IConditionItem> item = fQueryCondition->Add();
        if (!first) item->SetBind(QStringLiteral("and"));
        item->SetLabel(field->GetLabel());
        item->SetFieldName(field->GetName());
        item->SetOperator(text ? coContaining : coEqual);
        item->GetParams()->Add(field->GetName(), TVariant::Null(), false);
    }
}

void TSearchQuery::FreeRecords() {
    if (!fRecords) return;
    // The set is closed and emptied before its count is dropped, so another holder is left with a
    // closed set without condition or sorting.
    fRecords->Close();
    fRecords->Condition()->Clear();
    fRecords->Sorting()->Clear();
    fRecords = nullptr;
}

// Keeps the class name, so GetDataClass can find the class again. The field list is released,
// which means a pointer from GetQueryFields is not to be kept across this call.
void TSearchQuery::Clear() {
    ClearResults();
    fQueryCondition->Clear();
    if (fSubQueries) fSubQueries->Clear();
    if (fQueryFields) TClassFields::ReleaseAndNil(fQueryFields);
    fDataClass = nullptr;
    fLimit = 5000;
}

void TSearchQuery::ClearResults() {
    // Keeps a handler that runs during Execute from freeing the records being opened.
    if (fExecuting) return;
    if (fSubQueries) fSubQueries->ClearResults();
    FreeRecords();
}

TDataRecords* TSearchQuery::GetRecords() {
    // A root query that has not been executed returns null here instead of raising.
    if (!fRecords && fType_ != qtNormal)
        throw Exception(QStringLiteral("TSearchQuery.Records on sub or detail queries are initialized only "
                                       "after calling Execute method!!!"));
    return fRecords.get();
}

void TSearchQuery::CheckMustConditionNeedsValue() {
    // Raised as a warning with the query's label in the text. The check goes down through the
    // sub-queries, so one missing value at any depth stops the search.
    if (fQueryCondition->MustConditionNeedsValue())
        throw EClientError(ClassName(), QStringLiteral("CheckMustConditionNeedsValue"), -1, esWarning,
                           ClientResources::SRequiredConditionMissing, fLabel);
    if (fSubQueries) fSubQueries->CheckMustConditionNeedsValue();
}

void TSearchQuery::Execute() {
    if (fExecuting) return;
    if (fType_ != qtNormal)
        throw EAssertionFailed(
            QStringLiteral("TSearchQuery.Execute must NOT be called on sub or detail queries!!!"));
    fExecuting = true;
    // Lifts the flag on an exception too; otherwise the query could neither run again nor clear
    // its results.
    const TScopeGuard done([this] { fExecuting = false; });
    FreeRecords();
    if (auto* cls = dynamic_cast<TDataClass*>(GetDataClass())) {
        // The set is prepared before the check but opened after it, so a missing required value
        // leaves it unopened. The limit becomes the set's maximum record count.
        fRecords = GetDataRecordsClass()->New(fSession, cls);
        fRecords->Options()->MaxRecordCount = fLimit;
        fRecords->Condition()->Assign(fQueryCondition.get());
        fQueryRecordsInitialized = true;
    }
    CheckMustConditionNeedsValue();
    // A query whose class the session does not know has nothing to open.
    if (fRecords) fRecords->Open();
}

TClassFields* TSearchQuery::GetQueryFields() {
    if (fQueryFields) return fQueryFields;
    IDataClass* cls = GetDataClass();
    auto* fields = new TClassFields(fDataClassName, true);
    // The query's own count, given back by Clear or the destructor.
    fields->__AddRef();
    fQueryFields = fields;
    TClassFields* source = cls ? cls->GetNormalizedFields() : nullptr;
    for (int32_t i = 0; source && i < source->Count(); ++i) {
        TClassField* field = source->Get(i);
        const auto shown = field->VisibilityFlags();
        // Either flag is enough: a field shown only in the search or only in the result is listed.
        // Without a class the list stays empty.
        if (shown.testFlag(TDataClassField::VisibilityBit::inResult) ||
            shown.testFlag(TDataClassField::VisibilityBit::inSearch))
            fields->Add(field);
    }
    return fQueryFields;
}

bool TSearchQuery::GetConditionNeedsValue() {
    // Looks at this query's own items only; sub-queries are not asked, unlike in
    // CheckMustConditionNeedsValue.
    for (int32_t i = 0; i < fQueryCondition->Count(); ++i)
        if (fQueryCondition->Get(i)->ConditionNeedsValue()) return true;
    return false;
}

bool TSearchQuery::GetVisibleConditionNeedsValue() {
    for (int32_t i = 0; i < fQueryCondition->Count(); ++i)
        if (fQueryCondition->Get(i)->VisibleConditionNeedsValue()) return true;
    return false;
}

TSearchQueries* TSearchQuery::GetSubQueries() {
    // Made on first request with this query as parent, so merely asking creates an empty list;
    // GetHasSubQueries tests without creating one.
    if (!fSubQueries) fSubQueries = std::make_unique<TSearchQueries>(fSession, GetSearch(), this);
    return fSubQueries.get();
}

bool TSearchQuery::GetHasSubQueries() const {
    return fSubQueries && fSubQueries->Count() > 0;
}

TSearchQueries* TSearchQuery::GetQueries() const {
    // The cast is unchecked: a query may belong only to a TSearchQueries or to no collection.
    return static_cast<TSearchQueries*>(Collection());
}

TSearchQuery* TSearchQuery::GetParentQuery() const {
    TSearchQueries* list = GetQueries();
    return list ? list->ParentQuery() : nullptr;
}

ISearchQueriesOwner* TSearchQuery::GetSearch() const {
    TSearchQueries* list = GetQueries();
    return list ? list->Search() : nullptr;
}

QString TSearchQuery::GetDisplayPath() const {
    TSearchQuery* parent = GetParentQuery();
    // Labels from the root down, such as "Orders/Items" for a sub-query "Items" under "Orders".
    return parent ? parent->GetDisplayPath() + u'/' + fLabel : fLabel;
}

bool TSearchQuery::GetLoading() const {
    TSearchQueries* list = GetQueries();
    return list && list->GetLoading();
}

void TSearchQuery::SetModified(bool AValue) {
    if (TSearchQueries* list = GetQueries()) list->SetModified(AValue);
}

bool TSearchQuery::IsModified() const {
    const TSearchQueries* list = GetQueries();
    // Climbs to the topmost list, whose flag speaks for the whole tree. The climb ends early at a
    // parent query that belongs to no list.
    while (list && list->ParentQuery() && list->ParentQuery()->GetQueries())
        list = list->ParentQuery()->GetQueries();
    return list && list->IsModified();
}

// ---------------------------------------------------------------------------------------------
// TSearchQueries

TSearchQueries::TSearchQueries(TSession* ASession, ISearchQueriesOwner* ASearch, TSearchQuery* AParentQuery)
    : TYRCollection(AParentQuery), fParentQuery(AParentQuery), fSearch(ASearch), fSession(ASession) {}

TSearchQueries::~TSearchQueries() {
    // The handler runs while the queries still exist. The base Clear is then called directly, so
    // OnClear is not raised during destruction.
    if (OnDestroy) OnDestroy(this);
    TCollection::Clear();
}

TSearchQuery* TSearchQueries::Add(IDataClass* ADataClass) {
    if (!ADataClass)
        throw EAssertionFailed(QStringLiteral("Data class is not set to a query in (Queries.Add...)!"));
    TSearchQuery* query = TYRCollection::Add();
    // The type follows from the list: a list under a parent query makes sub-queries, which refuse
    // Execute and have no records of their own to ask for beforehand.
    query->SetType(fParentQuery ? qtSubqry : qtNormal);
    query->SetDataClass(ADataClass);
    SetModified(true);
    return query;
}

TSearchQuery* TSearchQueries::Add(const QString& ADataClassName) {
    // A name the session doesn't know arrives as null and fails the assertion before an item is
    // added.
    return Add(static_cast<IDataClass*>(SessionClassByName(fSession, ADataClassName)));
}

TSearchQuery* TSearchQueries::GetByDataClassName(const QString& AName) const {
    for (TSearchQuery* query : *this)
        if (query->GetDataClassName() == AName) return query;
    return nullptr;
}

TSearchQuery* TSearchQueries::GetByDataClassName(IDataClass* ADataClass) const {
    return ADataClass ? GetByDataClassName(ADataClass->GetName()) : nullptr;
}

TSearchQuery* TSearchQueries::GetByID(const QString& AID) const {
    for (TSearchQuery* query : *this)
        if (query->GetID().compare(AID, Qt::CaseInsensitive) == 0) return query;
    return nullptr;
}

TSearchQuery* TSearchQueries::GetByName(const QString& AName) const {
    for (TSearchQuery* query : *this)
        if (query->GetName().compare(AName, Qt::CaseInsensitive) == 0) return query;
    return nullptr;
}

bool TSearchQueries::GetLoading() const {
    return IsLoading();
}

void TSearchQueries::SetModified(bool AValue) {
    // While a stream is loading, the setters it triggers must not mark the search as changed.
    // Otherwise the value, false included, is passed on to the lists above.
    if (GetLoading()) return;
    fIsModified = AValue;
    if (fParentQuery) fParentQuery->SetModified(AValue);
}

void TSearchQueries::CheckMustConditionNeedsValue() {
    for (TSearchQuery* query : *this)
        query->CheckMustConditionNeedsValue();
}

void TSearchQueries::Execute() {
    if (fExecuting) return;
    fExecuting = true;
    const TScopeGuard done([this] { fExecuting = false; });
    // All queries are checked before the first one runs: if the third of three lacks a required
    // value, none is opened. Each query's own Execute checks again.
    CheckMustConditionNeedsValue();
    for (TSearchQuery* query : *this) {
        if (OnBeforeQueryExecute) OnBeforeQueryExecute(query);
        // An exception here ends the run: the handler after it is not called and the remaining
        // queries are not executed.
        query->Execute();
        if (OnAfterQueryExecute) OnAfterQueryExecute(query);
    }
}

void TSearchQueries::Clear() {
    // Raised before the queries go, so the handler can still read them.
    if (OnClear) OnClear(this);
    TCollection::Clear();
}

void TSearchQueries::ClearResults() {
    // While the list runs, results of queries already finished are kept as well.
    if (fExecuting) return;
    for (TSearchQuery* query : *this)
        query->ClearResults();
}

void TSearchQueries::Assign(TPersistent* ASource) {
    TCollection::Assign(ASource);
}

void TSearchQueries::LoadFromStream(TStream& AStream) {
    // Clears this list's flag after loading, on failure too. It writes the field directly, so the
    // lists above keep theirs.
    const TScopeGuard done([this] { fIsModified = false; });
    TYRCollectionBase::LoadFromStream(AStream, SLoadOptions);
}

void TSearchQueries::SaveToStream(TStream& AStream) {
    TYRCollectionBase::SaveToStream(AStream, SSaveOptions);
}
