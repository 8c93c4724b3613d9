// The query tree of a saved search: each query names a data class and carries a condition,
// sorting, grouping, a having condition, limit, offset and a distinct flag, and may hold
// sub-queries. The tree travels and is stored as the serializer's JSON text of its root list.
// Running a root query opens a record set of its class with the query's condition and limit.
// Main thread only.
#pragma once

#include "Client/model/Client.DataRecords.h"

#include "Common/Common.Classes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Grouping.h"
#include "Common/Common.Sorting.h"

#include <functional>
#include <memory>

class TSession;
class TSearchQuery;
class TSearchQueries;

namespace ClientSearchQueries {
Q_NAMESPACE
enum TSearchQueryType : int32_t { qtNormal, qtSubqry, qtDetailSubqry };
Q_ENUM_NS(TSearchQueryType)
} // namespace ClientSearchQueries
using ClientSearchQueries::TSearchQueryType;
using enum ClientSearchQueries::TSearchQueryType;

// A record-set class a query or a saved search opens its results with.
struct TDataRecordsClass {
    const char* Name;
    TRef<TDataRecords> (*New)(TSession* ASession, TDataClass* ADataClass);
};
// TDataRecords itself.
extern const TDataRecordsClass DataRecordsClass;

// What a query tree asks of the saved search it belongs to (Client.Searches).
class ISearchQueriesOwner {
public:
    virtual ~ISearchQueriesOwner() = default;
    virtual QString SearchLabel() = 0;
    virtual void SetSearchLabel(const QString& ALabel) = 0;
    // The search record is being edited.
    virtual bool SearchIsEditing() = 0;
    // The search's record-set class; none when it has none.
    virtual const TDataRecordsClass* SearchDataRecordsClass() = 0;
};

using TSearchQueryEvent = std::function<void(TSearchQuery* AQuery)>;
using TSearchQueriesEvent = std::function<void(TSearchQueries* AQueries)>;

class TSearchQuery : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TSearchQuery)
    Q_CLASSINFO("QV:Default:Type", "qtNormal")
    Q_PROPERTY(ClientSearchQueries::TSearchQueryType Type READ GetType WRITE SetType)
    Q_PROPERTY(QString ID READ GetID WRITE SetID)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
    Q_PROPERTY(QString Label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(QString DataClassName READ GetDataClassName WRITE SetDataClassName)
    Q_PROPERTY(bool SearchArchive READ GetSearchArchive WRITE SetSearchArchive)
    Q_PROPERTY(TRef<IUnknown> Condition READ ConditionRef)
    Q_PROPERTY(TSearchQueries* SubQueries READ GetSubQueries)
    Q_PROPERTY(QString DataRecordsClass READ GetDataRecordsClassName WRITE SetDataRecordsClassName)
    Q_PROPERTY(int MaxRecordCount READ GetLimit WRITE SetLimit)
    Q_PROPERTY(int Limit READ GetLimit WRITE SetLimit)
    Q_PROPERTY(int Offset READ GetOffset WRITE SetOffset)
    Q_PROPERTY(TRef<IUnknown> Sorting READ SortingRef)
    Q_PROPERTY(TRef<IUnknown> Grouping READ GroupingRef)
    Q_PROPERTY(QString HavingCondition READ GetHavingCondition WRITE SetHavingCondition)
    Q_PROPERTY(bool Distinct READ GetDistinct WRITE SetDistinct)
public:
    // A query appended to the list (none: a query of no list, without session).
    explicit TSearchQuery(TCollection* ACollection);
    // A query outside any list, over the class and with its session.
    explicit TSearchQuery(IDataClass* ADataClass);
    ~TSearchQuery() override;

    void Assign(TPersistent* ASource) override;
    // Opens the result record set with the query's condition and limit; only for a root query.
    void Execute();
    // Forgets results, condition, sub-queries, fields and the class; the limit becomes 5000.
    void Clear();
    void ClearResults();
    // Raises when the condition has a required item without a value, then checks the sub-queries.
    void CheckMustConditionNeedsValue();

    TSearchQueryType GetType() const { return fType_; }
    void SetType(TSearchQueryType AValue) { fType_ = AValue; }
    QString GetID() const { return fID; }
    void SetID(const QString& AValue) { fID = AValue; }
    QString GetName() const { return fName; }
    void SetName(const QString& AValue);
    QString GetLabel() const { return fLabel; }
    void SetLabel(const QString& AValue);
    QString GetDataClassName() const { return fDataClassName; }
    void SetDataClassName(const QString& AValue);
    bool GetSearchArchive() const { return fSearchArchive; }
    void SetSearchArchive(bool AValue);
    int32_t GetLimit() const { return fLimit; }
    void SetLimit(int32_t AValue);
    int32_t GetOffset() const { return fOffset; }
    void SetOffset(int32_t AValue);
    QString GetHavingCondition() const { return fHavingCondition; }
    void SetHavingCondition(const QString& AValue);
    bool GetDistinct() const { return fDistinct; }
    void SetDistinct(bool AValue);
    ICondition* GetQueryCondition() const { return fQueryCondition.get(); }
    ISorting* GetSorting() const { return fSorting.get(); }
    IGrouping* GetGrouping() const { return fGrouping.get(); }
    void SetSorting(ISorting* AValue);
    void SetGrouping(IGrouping* AValue);
    const TDataRecordsClass* GetDataRecordsClass();
    void SetDataRecordsClass(const TDataRecordsClass* AValue) { fDataRecordsClass = AValue; }
    // The result record set; a sub or detail query raises until executed.
    TDataRecords* GetRecords();
    // The class of the query's class name in the session's list, cached; none without one.
    IDataClass* GetDataClass();
    void SetDataClass(IDataClass* ADataClass);
    TClassDefinition* GetDataClassDefinition();
    bool GetReadOnly() { return GetDataClass() == nullptr; }
    // The fields the query editor offers: the class's fields shown in results or searches.
    TClassFields* GetQueryFields();
    bool GetConditionNeedsValue();
    bool GetVisibleConditionNeedsValue();
    bool GetMustConditionNeedsValue() { return fQueryCondition->MustConditionNeedsValue(); }
    // Made on first use.
    TSearchQueries* GetSubQueries();
    bool GetHasSubQueries() const;
    TSearchQueries* GetQueries() const;
    TSearchQuery* GetParentQuery() const;
    bool GetIsRoot() const { return GetParentQuery() == nullptr; }
    ISearchQueriesOwner* GetSearch() const;
    QString GetDisplayPath() const;
    bool GetExecuting() const { return fExecuting; }
    bool GetLoading() const;
    void SetModified(bool AValue);
    // The modified flag of the tree's root list.
    bool IsModified() const;
    TSession* Session() const { return fSession; }

private:
    friend class TSearchQueries;
    TRef<IUnknown> ConditionRef() { return TRef<IUnknown>(static_cast<ICondition*>(fQueryCondition.get())); }
    TRef<IUnknown> SortingRef() { return TRef<IUnknown>(static_cast<ISorting*>(fSorting.get())); }
    TRef<IUnknown> GroupingRef() { return TRef<IUnknown>(static_cast<IGrouping*>(fGrouping.get())); }
    QString GetDataRecordsClassName() const {
        return fDataRecordsClass ? QLatin1String(fDataRecordsClass->Name) : QString();
    }
    void SetDataRecordsClassName(const QString& AValue);
    void Init();
    void FreeRecords();
    void BuildDefaultCondition(IDataClass* ADataClass);

    TSession* fSession = nullptr;
    QString fID;
    QString fName;
    QString fLabel;
    QString fDataClassName;
    bool fSearchArchive = false;
    TSearchQueryType fType_ = qtNormal;
    std::unique_ptr<TSearchQueries> fSubQueries;
    bool fExecuting = false;
    const TDataRecordsClass* fDataRecordsClass = nullptr;
    bool fQueryRecordsInitialized = false;
    TRef<TCondition> fQueryCondition;
    TRef<TSorting> fSorting;
    TRef<TGrouping> fGrouping;
    QString fHavingCondition;
    int32_t fOffset = 0;
    int32_t fLimit = 0;
    bool fDistinct = false;
    TRef<TDataRecords> fRecords;
    TRef<IDataClass> fDataClass;
    TClassFields* fQueryFields = nullptr;
};

class TSearchQueries : public TYRCollection<TSearchQuery> {
    Q_GADGET
    QV_OBJECT(TSearchQueries)
public:
    TSearchQueries(TSession* ASession, ISearchQueriesOwner* ASearch, TSearchQuery* AParentQuery = nullptr);
    ~TSearchQueries() override;

    // A new query over the class; its type is qtSubqry under a parent query.
    TSearchQuery* Add(IDataClass* ADataClass);
    // The class of that "NAME" in the session's list.
    TSearchQuery* Add(const QString& ADataClassName);
    TSearchQuery* Get(int32_t AIndex) const { return TYRCollection::Get(AIndex); }
    // Exact, case included.
    TSearchQuery* GetByDataClassName(const QString& AName) const;
    TSearchQuery* GetByDataClassName(IDataClass* ADataClass) const;
    // Ignoring case.
    TSearchQuery* GetByID(const QString& AID) const;
    TSearchQuery* GetByName(const QString& AName) const;
    bool GetLoading() const;
    void SetModified(bool AValue);
    bool IsModified() const { return fIsModified; }
    // Checks every query, then runs each between the two events.
    void Execute();
    void CheckMustConditionNeedsValue();
    void Clear();
    void ClearResults();
    void Assign(TPersistent* ASource) override;
    // The serializer's JSON form; after a load (also a failed one) the list is not modified.
    void LoadFromStream(TStream& AStream);
    void SaveToStream(TStream& AStream);
    using TYRCollectionBase::LoadFromStream;
    using TYRCollectionBase::SaveToStream;

    TSearchQuery* ParentQuery() const { return fParentQuery; }
    ISearchQueriesOwner* Search() const { return fSearch; }
    TSession* Session() const { return fSession; }
    bool Executing() const { return fExecuting; }

    TSearchQueryEvent OnBeforeQueryExecute;
    TSearchQueryEvent OnAfterQueryExecute;
    TSearchQueriesEvent OnDestroy;
    TSearchQueriesEvent OnClear;

private:
    TSearchQuery* fParentQuery;
    ISearchQueriesOwner* fSearch;
    bool fIsModified = false;
    bool fExecuting = false;
    TSession* fSession;
};
