// The query object model: one read or write against the tables of one or more storages, built
// with fluent calls (joins, conditions, ordering, select lists, write values) and read by the
// transaction that executes it through the read-only reader interfaces below.
//
// The model itself touches no database. Its seven execution operations (ReadSQLs, ReadData,
// ReadDataMany, UpdateData, InsertData, DeleteData, Exists) are virtual: the client's transaction
// overrides them to send the query's text to the server, the server's to turn the model into
// statements for each storage's driver. A query travels as its JSON text (ToString / FromString);
// the published properties carry two leading underscores, which the text leaves out.
//
// Ownership: the query holds counted references to its parts, each part keeps an uncounted back
// reference to its owner. A where node may reverse that for the root (TakeQueryOwnership), so that
// a caller holding only the where node keeps the whole query alive.
#pragma once

#include "Common/Common.ClassDefinition.h"
#include "Common/Common.Classes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Containers.h"
#include "Common/Common.Data.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Types.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TClassField;
class TQuery;
class TQueryFrom;
class TQueryFroms;
class TQueryFromJoinOn;
class TQueryWhere;
class TQuerySelectFields;
class TQueryOrderBy;
class TQueryGroupBy;
class TQueryTables;
class TQueryTable;
class TQueryValues;
class TQueryParameter;
class TQueryParameters;
class IQueryReader;
class IQueryParameter;
class IQueryParameters;

// The fixed texts of the model.
inline constexpr const char* SQueryKeyField = "ID";
inline constexpr const char* SQueryInnerJoin = "inner join";
inline constexpr const char* SQueryLeftOuterJoin = "left outer join";
// The table of the effective rights of every grantee on every record, and the access lists.
inline constexpr const char* SQueryRightsView = "V_RIGHTS";
inline constexpr const char* SQueryAccessList = "SYS$ACL";
// The query parameter that carries the session's grantee id into the rights and access joins; the
// joins compare with it as ":SYS$GRANTEE_ID", so the id is bound, never written into the text.
inline constexpr const char* SQueryGranteeParameter = "SYS$GRANTEE_ID";

// ---------------------------------------------------------------------------------------------
// Reader interfaces: what the executing transaction reads

class IQuerySelectFieldReader : public virtual IBaseInterface {
public:
    // The FROM name the column is read from; empty when not qualified.
    virtual QString Table() = 0;
    // The column name, or "*".
    virtual QString Name() = 0;
    // The result column's name; empty for the column name.
    virtual QString Alias() = 0;
    virtual QString Aggregate() = 0;
};

class IQuerySelectFieldsReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQuerySelectFieldReader> ByIndex(int32_t AIndex) = 0;
};

class IQueryFromJoinOnPredicateReader : public virtual IBaseInterface {
public:
    // Empty, "not", "and", "and not", "or" or "or not".
    virtual QString Bind() = 0;
    virtual QString Left() = 0;
    virtual QString Right() = 0;
};

class IQueryFromJoinOnReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQueryFromJoinOnPredicateReader> Get(int32_t AIndex) = 0;
};

class IQueryFromReader : public virtual IBaseInterface {
public:
    virtual QString Table() = 0;
    virtual QString Alias() = 0;
    // The predicates of a joined item; empty for the main table (an item without join type).
    virtual TRef<IQueryFromJoinOnReader> Join() = 0;
    virtual QString JoinType() = 0;
};

class IQueryFromsReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQueryFromReader> ByIndex(int32_t AIndex) = 0;
};

class IWhereReader : public virtual IBaseInterface {
public:
    virtual QString Table() = 0;
    // Empty for a bracket and an exists condition.
    virtual QString Field() = 0;
    virtual TConditionOperator Condition() = 0;
    virtual TVariant Value() = 0;
    virtual TVariant* PValue() = 0;
    virtual QString Bind() = 0;
    virtual bool IsValueCaseInsensitive() = 0;
    // The value is a column reference.
    virtual bool IsValueFieldName() = 0;
    // The node has a parent.
    virtual bool IsSubWhere() = 0;
    virtual int32_t Count() = 0;
    virtual TRef<IWhereReader> ByIndex(int32_t AIndex) = 0;
    // The sub-query of an exists condition; empty otherwise.
    virtual TRef<IQueryReader> Exists() = 0;
};

class IQueryGroupByFieldReader : public virtual IBaseInterface {
public:
    virtual QString Field() = 0;
};

class IQueryGroupByReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQueryGroupByFieldReader> ByIndex(int32_t AIndex) = 0;
};

class IQueryOrderByFieldReader : public virtual IBaseInterface {
public:
    virtual QString Field() = 0;
    virtual QString Sort() = 0;
};

class IQueryOrderByReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQueryOrderByFieldReader> ByIndex(int32_t AIndex) = 0;
};

class IQueryValueReader : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    virtual TVariant Value() = 0;
    // The stored value, read and written in place.
    virtual TVariant* PValue() = 0;
};
class IQueryValue : public virtual IQueryValueReader {};

class IQueryValuesReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQueryValueReader> ByIndex(int32_t AIndex) = 0;
    // The first value of that name (ignoring case), or none.
    virtual TRef<IQueryValueReader> ByName(const QString& AField) = 0;
};

class IQueryTableReader : public virtual IBaseInterface {
public:
    virtual QString Table() = 0;
    virtual QString Alias() = 0;
    virtual TRef<IQueryValuesReader> Values() = 0;
};
class IQueryTable : public virtual IQueryTableReader {};

class IQueryTablesReader : public virtual IBaseInterface {
public:
    virtual int32_t Count() = 0;
    virtual TRef<IQueryTableReader> ByIndex(int32_t AIndex) = 0;
};

class IQueryReader : public virtual IBaseInterface {
public:
    // The query's own lock, for callers that share a query between threads.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    // The stored SQL texts of a custom data class; owned by the query.
    virtual TClassDefinitionSQLs* Sql() = 0;
    virtual bool Distinct() = 0;
    virtual TRef<IQuerySelectFieldsReader> Fields() = 0;
    virtual TRef<IQueryTablesReader> Tables() = 0;
    virtual TRef<IQueryFromsReader> From() = 0;
    // The root of the where tree.
    virtual TRef<IWhereReader> Where() = 0;
    // The root of the having list.
    virtual TRef<IWhereReader> Having() = 0;
    virtual TRef<IQueryGroupByReader> GroupBy() = 0;
    virtual TRef<IQueryOrderByReader> OrderBy() = 0;
    // 0 for none.
    virtual int32_t Limit() = 0;
    virtual int32_t Offset() = 0;
    // The key column of every data-class table: "ID".
    virtual QString KeyField() = 0;
};

// The parts' own interfaces add nothing to their readers.
class IQueryFrom : public virtual IBaseInterface {};
class IQueryFroms : public virtual IBaseInterface {};
class IQuerySelectField : public virtual IBaseInterface {};
class IQuerySelectFields : public virtual IBaseInterface {};
class IQueryOrderBy : public virtual IBaseInterface {};
class IQueryOrderByField : public virtual IBaseInterface {};
class IQueryGroupBy : public virtual IBaseInterface {};
class IQueryGroupByField : public virtual IBaseInterface {};
class IQueryTables : public virtual IBaseInterface {};
class IQueryValues : public virtual IBaseInterface {};
class IQueryFromJoinOnPredicate : public virtual IBaseInterface {};

// ---------------------------------------------------------------------------------------------
// Select descriptors

// One column to select.
struct TQuerySelect {
    // The field definition, not owned; nullptr for a free column.
    TClassField* Field = nullptr;
    // The FROM name the column is read from.
    QString FieldSource;
    QString FieldName;
    // The result column's name.
    QString FieldAlias;
    // The name scripts see the column under; the model does not use it.
    QString FieldAliasJS;
    // An aggregate function name, or empty.
    QString Function;
};
using TQuerySelects = std::vector<TQuerySelect>;

// A descriptor with the six values in this order.
TQuerySelect Select(TClassField* AField, const QString& ASource, const QString& AName, const QString& AAlias,
                    const QString& AAliasJS, const QString& AFunction);
// The descriptors of the displayed fields of a lookup field, depth first through nested lookups by
// reference. EAssertionFailed when the lookup's data-class object was never attached.
TQuerySelects SelectLookup(TClassField* AField, const QString& ASource, const QString& AName,
                           const QString& AAlias);
// Appends the descriptors of every field of the data class, its base classes' fields first and the
// calculated fields left out; lookups bring their displayed fields.
void SelectAll(TQuerySelects& AList, IDataClass* ADataClass, const QString& ASourcePrefix,
               const QString& AAliasPrefix);
// The field of that name (ignoring case) among the class's own fields, else its base class's, and
// so on up the line; nullptr when none has it.
TClassField* FindClassField(IDataClass* ADataClass, const QString& AName);

// ---------------------------------------------------------------------------------------------
// Parameters

class IQueryParameter;
// Called with the parameter and the change: 2 the value changed, 3 the operator changed.
using TQueryParameterChange = std::function<void(IQueryParameter* AParameter, int32_t AChange)>;
inline constexpr int32_t QueryParameterValueChanged = 2;
inline constexpr int32_t QueryParameterOperatorChanged = 3;

class IQueryParameter : public virtual IBaseInterface {
public:
    virtual QString Name() = 0;
    virtual TRef<IDataClass> DataClass() = 0;
    // Not owned; nullptr for none.
    virtual TClassField* Field() = 0;
    virtual TConditionOperator Operator() = 0;
    virtual TVariant Value() = 0;
    virtual TVariant* PValue() = 0;
    // The further value given at construction; the model does not look into it.
    virtual TVariant Values() = 0;
    // With a handler, subscribes the target (a second subscription of one target raises EListError
    // "Duplicates not allowed" and keeps the first); without one, ends the target's subscription.
    virtual void OnChange(const void* ATarget, TQueryParameterChange AHandler) = 0;
};

class IQueryParameters : public virtual IBaseInterface {
public:
    virtual void Add(IQueryParameter* AParam) = 0;
    virtual TRef<IQueryParameter> AddSelf(IQueryParameter* AParam) = 0;
    virtual int32_t Count() = 0;
    virtual TRef<IQueryParameter> ByIndex(int32_t AIndex) = 0;
    // The first parameter of that name (ignoring case), or none.
    virtual TRef<IQueryParameter> ByName(const QString& AField) = 0;
};

// A named value holder that conditions bind to: a condition made with the parameter as its value
// follows every later change of the parameter's value and operator.
class TQueryParameter : public Tv8Object, public virtual IQueryParameter {
    Q_GADGET
    QV_OBJECT(TQueryParameter)
public:
    TQueryParameter(const QString& AName, TConditionOperator AOperator, const TVariant& AValue,
                    IDataClass* ADataClass = nullptr, TClassField* AField = nullptr,
                    const TVariant& AValues = TVariant());

    QString Name() override { return fName; }
    TRef<IDataClass> DataClass() override { return fDataClass; }
    TClassField* Field() override { return fField; }
    TConditionOperator Operator() override { return fOperator; }
    TVariant Value() override { return fValue; }
    TVariant* PValue() override { return &fValue; }
    TVariant Values() override { return fValues; }
    void OnChange(const void* ATarget, TQueryParameterChange AHandler) override;

    void Name(const QString& AValue) { fName = AValue; }
    // Notifies every subscriber, also when the value is the one held: a caller that sets a value
    // means the bound conditions to have it.
    void Value(const TVariant& AValue);
    // Notifies only when the operator changes.
    void Operator(TConditionOperator AValue);
    void Field(TClassField* AValue) { fField = AValue; }
    void DataClass(IDataClass* AValue) { fDataClass = AValue; }

private:
    void Notify(int32_t AChange);

    QString fName;
    TVariant fValue;
    TVariant fValues;
    TRef<IDataClass> fDataClass;
    TClassField* fField = nullptr;
    TConditionOperator fOperator = coEqual;
    std::unique_ptr<TDictionary<const void*, TQueryParameterChange>> fOnChange;
};

class TQueryParameters : public Tv8Object, public virtual IQueryParameters {
    Q_GADGET
    QV_OBJECT(TQueryParameters)
public:
    // Only the model's own parameter objects can be bound; another implementation raises.
    void Add(IQueryParameter* AParam) override { AddSelf(AParam); }
    TRef<IQueryParameter> AddSelf(IQueryParameter* AParam) override;
    int32_t Count() override { return fList.Count(); }
    TRef<IQueryParameter> ByIndex(int32_t AIndex) override { return TRef<IQueryParameter>(fList[AIndex]); }
    TRef<IQueryParameter> ByName(const QString& AField) override;
    TQueryParameter* Item(int32_t AIndex) const { return fList[AIndex]; }

private:
    TInterfacedObjectList<TQueryParameter> fList;
};

// ---------------------------------------------------------------------------------------------
// Names in the texts

// The query classes write their published names without the leading underscores and put two in
// front of the names they read.
using TQuerySerialization = TUnderscoredSerialization;

// ---------------------------------------------------------------------------------------------
// Lists

// What the query's lists share: the items in order, each held by a counted reference, read by
// position, and written as a bare list of items.
template <class TItem, class IReader, class IItemReader>
class TQueryList : public virtual IReader, public virtual IListSerialization {
public:
    int32_t Count() override { return fList.Count(); }
    TRef<IItemReader> ByIndex(int32_t AIndex) override { return TRef<IItemReader>(fList[AIndex]); }
    TItem* Item(int32_t AIndex) const { return fList[AIndex]; }
    void Clear() { fList.Clear(); }

    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

protected:
    TInterfacedObjectList<TItem> fList;
};

// ---------------------------------------------------------------------------------------------
// Select list

class TQuerySelectField : public TInterfacedObject,
                          public virtual IQuerySelectFieldReader,
                          public virtual IQuerySelectField,
                          public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQuerySelectField)
    Q_CLASSINFO("QV:Stored:__alias", "IsAliasStored")
    Q_PROPERTY(QString __table READ Table WRITE SetTable)
    Q_PROPERTY(QString __name READ Name WRITE SetName)
    Q_PROPERTY(QString __alias READ Alias WRITE SetAlias)
    Q_PROPERTY(QString __aggr READ Aggregate WRITE SetAggregateText)
public:
    explicit TQuerySelectField(TQuerySelectFields* AParent) : fParent(AParent) {}

    QString Table() override { return fTable; }
    QString Name() override { return fName; }
    QString Alias() override { return fAlias; }
    QString Aggregate() override { return fAggregate; }
    void SetTable(const QString& AValue) { fTable = AValue; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetAlias(const QString& AValue) { fAlias = AValue; }
    void SetAggregate(const QString& AValue) { fAggregate = AValue; }
    // The alias is written only when it differs from the name, letter case included.
    Q_INVOKABLE bool IsAliasStored() const { return fAlias != fName; }
    TQuerySelectFields* Parent() const { return fParent; }

    // "t.NAME as n": table t, name NAME, alias n. " as " is found in any letter case with one space on
    // each side; the point that separates the table is the first one before it. Table and name keep
    // their leading spaces, the name loses its trailing ones, the alias is trimmed.
    static void SplitField(const QString& AFieldFullName, QString& ATable, QString& AField, QString& AAlias);

private:
    // From a text: one of the known aggregates or nothing.
    void SetAggregateText(const QString& AValue);

    TQuerySelectFields* fParent;
    QString fTable;
    QString fName;
    QString fAlias;
    QString fAggregate;
};

class TQuerySelectFields
    : public Tv8Object,
      public TQueryList<TQuerySelectField, IQuerySelectFieldsReader, IQuerySelectFieldReader>,
      public virtual IQuerySelectFields {
    Q_GADGET
    QV_OBJECT(TQuerySelectFields)
public:
    explicit TQuerySelectFields(TQuery* AQuery) : fQuery(AQuery) {}

    // A new empty select field, appended.
    TQuerySelectField* Add() { return fList.AddSelf(new TQuerySelectField(this)); }
    // The first field whose table and name both match (ignoring case), or nullptr.
    TQuerySelectField* ByName(const QString& ATable, const QString& AName) const;
    TQuery* Query() const { return fQuery; }
    TObject* _Add() override { return Add(); }

private:
    TQuery* fQuery;
};

// ---------------------------------------------------------------------------------------------
// FROM list

class TQueryFromJoinOnPredicate : public TInterfacedObject,
                                  public virtual IQueryFromJoinOnPredicateReader,
                                  public virtual IQueryFromJoinOnPredicate,
                                  public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryFromJoinOnPredicate)
    Q_PROPERTY(QString __bind READ Bind WRITE SetBindText)
    Q_PROPERTY(QString __left READ Left WRITE SetLeft)
    Q_PROPERTY(QString __right READ Right WRITE SetRight)
public:
    explicit TQueryFromJoinOnPredicate(TQueryFromJoinOn* AJoinOn) : fJoinOn(AJoinOn) {}
    TQueryFromJoinOnPredicate(TQueryFromJoinOn* AJoinOn, const QString& ABind, const QString& ALeft,
                              const QString& ARight)
        : fJoinOn(AJoinOn), fBind(ABind), fLeft(ALeft), fRight(ARight) {}

    QString Bind() override { return fBind; }
    QString Left() override { return fLeft; }
    QString Right() override { return fRight; }
    void SetLeft(const QString& AValue) { fLeft = AValue; }
    void SetRight(const QString& AValue) { fRight = AValue; }
    TQueryFromJoinOn* JoinOn() const { return fJoinOn; }

private:
    // From a text: one of the binds or nothing.
    void SetBindText(const QString& AValue);

    TQueryFromJoinOn* fJoinOn;
    QString fBind;
    QString fLeft;
    QString fRight;
};

class IQueryFromJoinOn : public virtual IBaseInterface {
public:
    // Appends the predicate "left = right" with the bind; every call returns the list itself.
    virtual IQueryFromJoinOn* On(const QString& ALeft, const QString& ARight, const QString& ABind) = 0;
    virtual IQueryFromJoinOn* Not(const QString& ALeft, const QString& ARight) = 0;
    virtual IQueryFromJoinOn* And(const QString& ALeft, const QString& ARight) = 0;
    virtual IQueryFromJoinOn* AndNot(const QString& ALeft, const QString& ARight) = 0;
    virtual IQueryFromJoinOn* Or(const QString& ALeft, const QString& ARight) = 0;
    virtual IQueryFromJoinOn* OrNot(const QString& ALeft, const QString& ARight) = 0;
};

class TQueryFromJoinOn : public TInterfacedObject,
                         public virtual IQueryFromJoinOnReader,
                         public virtual IQueryFromJoinOn,
                         public virtual IListSerialization {
    Q_GADGET
    QV_OBJECT(TQueryFromJoinOn)
public:
    explicit TQueryFromJoinOn(TQueryFrom* AQuery) : fQuery(AQuery) {}

    int32_t Count() override { return fJoinOn.Count(); }
    TRef<IQueryFromJoinOnPredicateReader> Get(int32_t AIndex) override {
        return TRef<IQueryFromJoinOnPredicateReader>(fJoinOn[AIndex]);
    }
    IQueryFromJoinOn* On(const QString& ALeft, const QString& ARight, const QString& ABind) override;
    IQueryFromJoinOn* Not(const QString& ALeft, const QString& ARight) override;
    IQueryFromJoinOn* And(const QString& ALeft, const QString& ARight) override;
    IQueryFromJoinOn* AndNot(const QString& ALeft, const QString& ARight) override;
    IQueryFromJoinOn* Or(const QString& ALeft, const QString& ARight) override;
    IQueryFromJoinOn* OrNot(const QString& ALeft, const QString& ARight) override;

    TQueryFromJoinOnPredicate* Item(int32_t AIndex) const { return fJoinOn[AIndex]; }
    // The FROM item the predicates belong to.
    TQueryFrom* From() const { return fQuery; }

    TObject* _Add() override { return fJoinOn.AddSelf(new TQueryFromJoinOnPredicate(this)); }
    TObject* _Items(int32_t index) override { return fJoinOn[index]; }
    int32_t _Count() override { return fJoinOn.Count(); }
    void _Clear() override { fJoinOn.Clear(); }
    bool _IsSimpleList() override { return true; }

private:
    TQueryFrom* fQuery;
    TInterfacedObjectList<TQueryFromJoinOnPredicate> fJoinOn;
};

class TQueryFrom : public Tv8Object,
                   public virtual IQueryFromReader,
                   public virtual IQueryFrom,
                   public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryFrom)
    Q_PROPERTY(QString __table READ Table WRITE SetTable)
    Q_PROPERTY(QString __alias READ Alias WRITE SetAlias)
    Q_PROPERTY(QString __joinType READ JoinType WRITE SetJoinTypeText)
    Q_PROPERTY(TQueryFromJoinOn* __joinOn READ JoinOnList)
public:
    TQueryFrom(TQuery* AQuery, const QString& ATable = QString(), const QString& AAlias = QString(),
               const QString& AJoinType = QString());

    QString Table() override { return fTable; }
    QString Alias() override { return fAlias; }
    TRef<IQueryFromJoinOnReader> Join() override;
    QString JoinType() override { return fJoinType; }
    void SetTable(const QString& AValue) { fTable = AValue; }
    void SetAlias(const QString& AValue) { fAlias = AValue; }

    // The alias, or the table when there is none: the name every reference to the item uses.
    QString AliasOrTable() const { return fAlias.isEmpty() ? fTable : fAlias; }
    // Appends a predicate to the item's own list and returns the list; an item without join type
    // (the main table) refuses.
    TQueryFromJoinOn* JoinOn(const QString& ALeft, const QString& ARight, const QString& ABind);
    TQueryFromJoinOn* JoinOnList() const { return fJoinOn.get(); }
    TQuery* Query() const { return fQuery; }

private:
    // From a text: empty or one of the join keywords.
    void SetJoinTypeText(const QString& AValue);

    TQuery* fQuery;
    QString fTable;
    QString fAlias;
    TRef<TQueryFromJoinOn> fJoinOn;
    QString fJoinType;
};

class TQueryFroms : public TInterfacedObject,
                    public TQueryList<TQueryFrom, IQueryFromsReader, IQueryFromReader>,
                    public virtual IQueryFroms {
    Q_GADGET
    QV_OBJECT(TQueryFroms)
public:
    explicit TQueryFroms(TQuery* AQuery) : fQuery(AQuery) {}

    TQueryFrom* Add(const QString& ATable, const QString& AAlias, const QString& AJoinType);
    TQueryFrom* Get(int32_t AIndex) const { return Item(AIndex); }
    void Swap(int32_t AIndex1, int32_t AIndex2) { fList.Exchange(AIndex1, AIndex2); }
    // The first match ignoring case, or nullptr.
    TQueryFrom* ByTable(const QString& ATable) const;
    TQueryFrom* ByAlias(const QString& AAlias) const;
    TQueryFrom* ByAliasOrTable(const QString& AName) const;
    void Delete(int32_t AIndex) { fList.Delete(AIndex); }
    TObject* _Add() override { return Add(QString(), QString(), QString()); }

private:
    TQuery* fQuery;
};

// ---------------------------------------------------------------------------------------------
// Where and having trees

class IQuery;

class IQueryWhere : public virtual IBaseInterface {
public:
    // Set the bind that the next child receives; return the node.
    virtual IQueryWhere* Not() = 0;
    virtual IQueryWhere* And() = 0;
    virtual IQueryWhere* AndNot() = 0;
    virtual IQueryWhere* Or() = 0;
    virtual IQueryWhere* OrNot() = 0;
    // Appends a bracket and returns it.
    virtual IQueryWhere* OpenBracket() = 0;
    // Returns the enclosing node.
    virtual IQueryWhere* CloseBracket() = 0;
    virtual IQueryWhere* Where(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                               TConditionValue::Flags AValueFlags) = 0;
    virtual IQueryWhere* WhereExists(IQuery* AQuery) = 0;
    virtual IQueryWhere* Having(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                                TConditionValue::Flags AValueFlags) = 0;
};

// One node of a where or having tree: a condition (it has a field), a bracket (children and no
// field), an exists condition (a sub-query) or a root.
class TQueryWhere : public Tv8Object,
                    public virtual IWhereReader,
                    public virtual IQueryWhere,
                    public virtual IListSerialization,
                    public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryWhere)
    Q_CLASSINFO("QV:Stored:__condition", "IsConditionStored")
    Q_PROPERTY(QString __bind READ Bind WRITE SetBindText)
    Q_PROPERTY(QString __table READ Table WRITE SetTable)
    Q_PROPERTY(QString __field READ Field WRITE SetField)
    // The operator's serialization string; empty stands for coEqual.
    Q_PROPERTY(QString __condition READ ConditionText WRITE SetConditionText)
    Q_PROPERTY(TVariant __value READ Value WRITE SetValue)
    Q_PROPERTY(TConditionValue::Flags __flags READ ValueFlags WRITE SetValueFlags)
    Q_PROPERTY(bool __hasExists READ HasExists WRITE SetHasExists)
    Q_PROPERTY(TQuery* __exists READ ExistsQuery)
public:
    TQueryWhere(TQuery* AQuery, TQueryWhere* AParent, bool AIsRootWhere = false);
    // Ends the parameter subscription, then lets go of the query and the sub-query it owns.
    ~TQueryWhere() override;

    // IWhereReader
    QString Table() override { return fTable; }
    QString Field() override { return fField; }
    TConditionOperator Condition() override { return fCondition; }
    TVariant Value() override { return fValue; }
    TVariant* PValue() override { return &fValue; }
    QString Bind() override { return fBind; }
    bool IsValueCaseInsensitive() override {
        return fValueFlags.testFlag(TConditionValue::FlagBit::CaseInsensitive);
    }
    bool IsValueFieldName() override { return fValueFlags.testFlag(TConditionValue::FlagBit::Field); }
    bool IsSubWhere() override { return fParent != nullptr; }
    int32_t Count() override { return int32_t(fList.size()); }
    TRef<IWhereReader> ByIndex(int32_t AIndex) override { return TRef<IWhereReader>(Item(AIndex)); }
    TRef<IQueryReader> Exists() override;

    // IQueryWhere
    IQueryWhere* Not() override { return NextBind(QStringLiteral("not")); }
    IQueryWhere* And() override { return NextBind(QStringLiteral("and")); }
    IQueryWhere* AndNot() override { return NextBind(QStringLiteral("and not")); }
    IQueryWhere* Or() override { return NextBind(QStringLiteral("or")); }
    IQueryWhere* OrNot() override { return NextBind(QStringLiteral("or not")); }
    IQueryWhere* OpenBracket() override { return AddBracket(); }
    IQueryWhere* CloseBracket() override;
    // A query parameter given as the value binds the condition to it; a date-relative operator
    // replaces the value by its calendar range, computed now.
    IQueryWhere* Where(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                       TConditionValue::Flags AValueFlags) override;
    // A sub-query that is this node's query or one of its outer queries, or that already holds this
    // node's query through its own exists conditions, is referred to without a count, so that no
    // cycle of counted references forms.
    IQueryWhere* WhereExists(IQuery* AQuery) override;
    // As given: no parameter binding, no date ranges.
    IQueryWhere* Having(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                        TConditionValue::Flags AValueFlags) override;

    // A new bracket with the bind in force, appended.
    TQueryWhere* AddBracket();
    // Moves the node's children into one new bracket, its only child, so that a condition
    // appended after it with "and" holds whatever binds the children had; nothing without children.
    void BracketChildren();
    void Clear();
    TQueryWhere* Item(int32_t AIndex) const { return fList.at(size_t(AIndex)).get(); }
    TQueryWhere* Parent() const { return fParent; }
    TQuery* Query() const { return fQuery; }
    TQuery* ExistsQuery() const { return fExists; }
    bool IsRootWhere() const { return fIsRootWhere; }
    bool IsQueryOwner() const { return fQueryOwner; }
    bool IsExistsOwner() const { return fExistsOwner; }
    const QString& NextBindText() const { return fNextBind; }
    TConditionValue::Flags ValueFlags() const { return fValueFlags; }
    TQueryParameter* QueryParameter() const { return fQueryParameter.get(); }

    void SetTable(const QString& AValue) { fTable = AValue; }
    void SetField(const QString& AValue) { fField = AValue; }
    void SetValue(const TVariant& AValue) { fValue = AValue; }
    void SetValueFlags(TConditionValue::Flags AValue) { fValueFlags = AValue; }
    bool HasExists() const { return fExists != nullptr; }
    // True makes the empty sub-query that a text's "exists" element fills: its outer query is this
    // node's query, whose security setting it takes. False does nothing.
    void SetHasExists(bool AValue);

    // On the root where node: the node holds its query and the query no longer holds the node, so
    // that a caller holding only the node keeps the whole query alive. Once only; other nodes
    // ignore it.
    void TakeQueryOwnership();

    // Splits "t.x" at its first point: table t and field x; without a point, no table. No trimming.
    static void SplitField(const QString& AFieldFullName, QString& ATable, QString& AField);

    // The list: a root where node is its bare list of children; every other node, the having root
    // included, writes its own properties beside its children.
    TObject* _Add() override { return AddChild(); }
    TObject* _Items(int32_t index) override { return Item(index); }
    int32_t _Count() override { return Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return fIsRootWhere; }

    Q_INVOKABLE bool IsConditionStored() const { return fCondition != coEqual; }

private:
    friend class TQuery;

    IQueryWhere* NextBind(const QString& ABind) {
        fNextBind = ABind;
        return this;
    }
    // A child with this node's query and the bind in force, appended.
    TQueryWhere* AddChild();
    void BindTo(TQueryParameter* AParameter);
    void ParameterChanged(IQueryParameter* AParameter, int32_t AChange);

    QString ConditionText() const;
    void SetConditionText(const QString& AValue);
    void SetBindText(const QString& AValue);

    TQuery* fQuery;
    bool fQueryOwner = false;
    TQueryWhere* fParent;
    std::vector<TRef<TQueryWhere>> fList;
    TQuery* fExists = nullptr;
    bool fExistsOwner = false;
    QString fTable;
    QString fField;
    TVariant fValue;
    TConditionValue::Flags fValueFlags;
    QString fNextBind;
    QString fBind;
    TConditionOperator fCondition = coEqual;
    TRef<TQueryParameter> fQueryParameter;
    bool fIsRootWhere;
};

// ---------------------------------------------------------------------------------------------
// Ordering and grouping

class TQueryOrderByField : public TInterfacedObject,
                           public virtual IQueryOrderByFieldReader,
                           public virtual IQueryOrderByField,
                           public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryOrderByField)
    Q_PROPERTY(QString __field READ Field WRITE SetField)
    Q_PROPERTY(QString __sort READ Sort WRITE SetSortText)
public:
    TQueryOrderByField(TQueryOrderBy* AOrderBy, const QString& AField = QString(),
                       const QString& ASort = QString())
        : fOrderBy(AOrderBy), fField(AField), fSort(ASort) {}

    QString Field() override { return fField; }
    QString Sort() override { return fSort; }
    void SetField(const QString& AValue) { fField = AValue; }

private:
    // From a text: empty, "asc" or "desc".
    void SetSortText(const QString& AValue);

    TQueryOrderBy* fOrderBy;
    QString fField;
    QString fSort;
};

class TQueryOrderBy : public Tv8Object,
                      public TQueryList<TQueryOrderByField, IQueryOrderByReader, IQueryOrderByFieldReader>,
                      public virtual IQueryOrderBy {
    Q_GADGET
    QV_OBJECT(TQueryOrderBy)
public:
    explicit TQueryOrderBy(TQuery* AQuery) : fQuery(AQuery) {}

    TQueryOrderByField* Add(const QString& AField, const QString& ASort) {
        return fList.AddSelf(new TQueryOrderByField(this, AField, ASort));
    }
    TObject* _Add() override { return Add(QString(), QString()); }

private:
    TQuery* fQuery;
};

class TQueryGroupByField : public TInterfacedObject,
                           public virtual IQueryGroupByFieldReader,
                           public virtual IQueryGroupByField,
                           public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryGroupByField)
    Q_PROPERTY(QString __field READ Field WRITE SetField)
public:
    TQueryGroupByField(TQueryGroupBy* AGroupBy, const QString& AField = QString())
        : fGroupBy(AGroupBy), fField(AField) {}

    QString Field() override { return fField; }
    void SetField(const QString& AValue) { fField = AValue; }

private:
    TQueryGroupBy* fGroupBy;
    QString fField;
};

class TQueryGroupBy : public Tv8Object,
                      public TQueryList<TQueryGroupByField, IQueryGroupByReader, IQueryGroupByFieldReader>,
                      public virtual IQueryGroupBy {
    Q_GADGET
    QV_OBJECT(TQueryGroupBy)
public:
    explicit TQueryGroupBy(TQuery* AQuery) : fQuery(AQuery) {}

    TQueryGroupByField* Add(const QString& AField) {
        return fList.AddSelf(new TQueryGroupByField(this, AField));
    }
    TObject* _Add() override { return Add(QString()); }

private:
    TQuery* fQuery;
};

// ---------------------------------------------------------------------------------------------
// Target tables and their values

class TQueryValue : public TInterfacedObject, public virtual IQueryValue, public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryValue)
    Q_PROPERTY(QString __name READ Name WRITE SetName)
    Q_PROPERTY(TVariant __value READ Value WRITE SetValue)
public:
    TQueryValue(TQueryValues* AValues, const QString& AName = QString(), const TVariant& AValue = TVariant())
        : fValues(AValues), fName(AName), fValue(AValue) {}

    QString Name() override { return fName; }
    TVariant Value() override { return fValue; }
    TVariant* PValue() override { return &fValue; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetValue(const TVariant& AValue) { fValue = AValue; }

private:
    TQueryValues* fValues;
    QString fName;
    TVariant fValue;
};

class TQueryValues : public TInterfacedObject,
                     public TQueryList<TQueryValue, IQueryValuesReader, IQueryValueReader>,
                     public virtual IQueryValues {
    Q_GADGET
    QV_OBJECT(TQueryValues)
public:
    explicit TQueryValues(TQuery* AQuery) : fQuery(AQuery) {}

    TRef<IQueryValueReader> ByName(const QString& AField) override {
        return TRef<IQueryValueReader>(Find(AField));
    }
    // With AUpdateExisting a value of that name (ignoring case) is overwritten in place; otherwise,
    // or when there is none, a new value is appended.
    TQueryValue* Add(const QString& AName, const TVariant& AValue, bool AUpdateExisting);
    // The same, at APos: a value found is moved there and overwritten.
    TQueryValue* Insert(int32_t APos, const QString& AName, const TVariant& AValue, bool AUpdateExisting);
    TQueryValue* Find(const QString& AField) const;
    TObject* _Add() override { return fList.AddSelf(new TQueryValue(this)); }

private:
    TQuery* fQuery;
};

class TQueryTable : public TInterfacedObject, public virtual IQueryTable, public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQueryTable)
    Q_PROPERTY(QString __table READ Table WRITE SetTable)
    Q_PROPERTY(QString __alias READ Alias WRITE SetAlias)
    Q_PROPERTY(TQueryValues* __values READ ValueList)
public:
    TQueryTable(TQuery* AQuery, const QString& ATable = QString(), const QString& AAlias = QString());

    QString Table() override { return fTable; }
    QString Alias() override { return fAlias; }
    TRef<IQueryValuesReader> Values() override { return TRef<IQueryValuesReader>(fValues.get()); }
    void SetTable(const QString& AValue) { fTable = AValue; }
    void SetAlias(const QString& AValue) { fAlias = AValue; }
    TQueryValue* AddValue(const QString& AName, const TVariant& AValue, bool AUpdateExisting) {
        return fValues->Add(AName, AValue, AUpdateExisting);
    }
    TQueryValue* InsertValue(int32_t APos, const QString& AName, const TVariant& AValue,
                             bool AUpdateExisting) {
        return fValues->Insert(APos, AName, AValue, AUpdateExisting);
    }
    TQueryValues* ValueList() const { return fValues.get(); }

private:
    TQuery* fQuery;
    QString fTable;
    QString fAlias;
    TRef<TQueryValues> fValues;
};

class TQueryTables : public TInterfacedObject,
                     public TQueryList<TQueryTable, IQueryTablesReader, IQueryTableReader>,
                     public virtual IQueryTables {
    Q_GADGET
    QV_OBJECT(TQueryTables)
public:
    explicit TQueryTables(TQuery* AQuery) : fQuery(AQuery) {}

    // Always a new entry.
    TQueryTable* Add(const QString& AName, const QString& AAlias);
    // The first entry whose table and alias both match (ignoring case; two empty aliases match).
    TQueryTable* Get(const QString& AName, const QString& AAlias) const;
    TQueryTable* GetOrAdd(const QString& AName, const QString& AAlias);
    TObject* _Add() override { return Add(QString(), QString()); }

private:
    TQuery* fQuery;
};

// ---------------------------------------------------------------------------------------------
// The query

// Every building call returns the query itself, so that calls chain. Column references are a
// column name, or a FROM name, a point and a column name.
class IQuery : public virtual IBaseInterface {
public:
    virtual IQuery* Join(const QString& ATable, const QString& AAlias, const QString& AJoinType) = 0;
    virtual IQuery* Join(IDataClass* ADataClass, const QString& AAlias, const QString& AJoinType) = 0;
    virtual IQuery* On(const QString& ALeft, const QString& ARight, const QString& ABind) = 0;
    virtual IQuery* On(const QString& ALeft, const QString& ARight) = 0;
    virtual IQuery* NotOn(const QString& ALeft, const QString& ARight) = 0;
    virtual IQuery* AndOn(const QString& ALeft, const QString& ARight) = 0;
    virtual IQuery* AndNotOn(const QString& ALeft, const QString& ARight) = 0;
    virtual IQuery* OrOn(const QString& ALeft, const QString& ARight) = 0;
    virtual IQuery* OrNotOn(const QString& ALeft, const QString& ARight) = 0;
    virtual IQuery* Where(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                          TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* Where(ICondition* ACondition) = 0;
    virtual IQuery* WhereExists(IQuery* AQuery) = 0;
    virtual IQuery* OpenBracket() = 0;
    virtual IQuery* OpenBracket(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                                TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* CloseBracket() = 0;
    virtual IQuery* Not() = 0;
    virtual IQuery* Not(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                        TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* And() = 0;
    virtual IQuery* And(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                        TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* AndNot() = 0;
    virtual IQuery* AndNot(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                           TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* Or() = 0;
    virtual IQuery* Or(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                       TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* OrNot() = 0;
    virtual IQuery* OrNot(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                          TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* GroupBy(const QString& AField) = 0;
    virtual IQuery* OrderBy(const QString& AField, const QString& ASort) = 0;
    virtual IQuery* OrderBy(ISorting* ASorting) = 0;
    virtual IQuery* Limit(int32_t ALimit) = 0;
    virtual IQuery* Offset(int32_t AOffset) = 0;
    virtual IQuery* Having(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                           TConditionValue::Flags AValueFlags = {}) = 0;
    virtual IQuery* PrepareSelect(const TStringDynArray& AFields) = 0;
    virtual IQuery* PrepareSelect(const TQuerySelects& AFields) = 0;
    virtual TDataArray Select(const TStringDynArray& AFields) = 0;
    virtual TDataArray Select(const TQuerySelects& AFields) = 0;
    virtual TDataArray SelectDistinct(const TStringDynArray& AFields) = 0;
    virtual TDataArray SelectDistinct(const TQuerySelects& AFields) = 0;
    virtual void Insert(IParameters* AParams) = 0;
    virtual void Insert(const std::vector<TParameterRec>& AParams) = 0;
    virtual void Update(IParameters* AParams) = 0;
    virtual void Update(const std::vector<TParameterRec>& AParams) = 0;
    virtual void Delete() = 0;
    virtual TSQLs SQLs() = 0;
    virtual TSQLs ReadSQLs() = 0;
    virtual TRef<IData> ReadData() = 0;
    virtual TDataArray ReadDataMany() = 0;
    virtual void UpdateData() = 0;
    virtual void InsertData() = 0;
    virtual void DeleteData() = 0;
    virtual bool Exists() = 0;
    virtual TStorageArray Storages() = 0;
    virtual void FromString(const QString& AText, const TStorageArray& AStorages) = 0;
    virtual QString ToString() = 0;
    virtual TRef<IDataClass> RootDataClass() = 0;
    virtual std::vector<TRef<IDataClass>> DataClasses() = 0;
    virtual TRef<IQueryParameters> Parameters() = 0;
};

// The option sets of the query's text.
inline constexpr TSerializationOptions QueryWriteOptions =
    soPreferText | soIgnoreDefaults | soIgnoreEmptyValues | soJSON;
inline constexpr TSerializationOptions QueryReadOptions = soPreferText | soJSON;

class TQuery : public Tv8Object,
               public virtual IQueryReader,
               public virtual IQuery,
               public TQuerySerialization {
    Q_GADGET
    QV_OBJECT(TQuery)
    Q_CLASSINFO("QV:Default:__security", "true")
    Q_CLASSINFO("QV:Stored:__where", "IsWhereStored")
    Q_CLASSINFO("QV:Stored:__order", "IsOrderStored")
    Q_CLASSINFO("QV:Stored:__group", "IsGroupStored")
    Q_CLASSINFO("QV:Stored:__having", "IsHavingStored")
    Q_PROPERTY(TClassDefinitionSQLs* __sql READ Sql)
    Q_PROPERTY(TQuerySelectFields* __fields READ SelectFields)
    Q_PROPERTY(bool __distinct READ Distinct WRITE SetDistinct)
    Q_PROPERTY(int __limit READ Limit WRITE SetLimit)
    Q_PROPERTY(int __offset READ Offset WRITE SetOffset)
    Q_PROPERTY(TQueryFroms* __from READ Froms)
    Q_PROPERTY(TQueryTables* __tables READ TableList)
    Q_PROPERTY(TQueryWhere* __where READ WhereRoot)
    Q_PROPERTY(TQueryOrderBy* __order READ OrderByList)
    Q_PROPERTY(TQueryGroupBy* __group READ GroupByList)
    Q_PROPERTY(TQueryWhere* __having READ HavingRoot)
    Q_PROPERTY(bool __security READ Security WRITE SetSecurity)
public:
    // An empty query: no FROM item, security on.
    TQuery();
    // A query of one table.
    TQuery(ISession* ASession, const TStorageArray& AStorages, const QString& ATable, const QString& AAlias,
           bool ACheckSecurity);
    // A query of a data class: its class-table chain, with the rights and access joins it needs; a
    // custom class brings its stored SQL texts instead.
    TQuery(ISession* ASession, const TStorageArray& AStorages, IDataClass* ADataClass, const QString& AAlias,
           bool ACheckSecurity);
    // The same on the class's primary storage, followed by its archive storages when asked.
    TQuery(ISession* ASession, IDataClass* ADataClass, const QString& AAlias, bool ASearchArchive,
           bool ACheckSecurity);
    ~TQuery() override;

    // Refuses a memory data class; none and every other class pass.
    static void CheckDataClass(IDataClass* ADataClass);

    // IQueryReader
    void Lock() override { fLock.lock(); }
    void Unlock() override { fLock.unlock(); }
    TClassDefinitionSQLs* Sql() override { return fSql.get(); }
    bool Distinct() override { return fDistinct; }
    TRef<IQuerySelectFieldsReader> Fields() override;
    TRef<IQueryTablesReader> Tables() override;
    TRef<IQueryFromsReader> From() override;
    TRef<IWhereReader> Where() override;
    TRef<IWhereReader> Having() override;
    TRef<IQueryGroupByReader> GroupBy() override;
    TRef<IQueryOrderByReader> OrderBy() override;
    int32_t Limit() override { return fLimit; }
    int32_t Offset() override { return fOffset; }
    QString KeyField() override { return QString::fromLatin1(SQueryKeyField); }

    // IQuery: joins
    IQuery* Join(const QString& ATable, const QString& AAlias, const QString& AJoinType) override;
    IQuery* Join(IDataClass* ADataClass, const QString& AAlias, const QString& AJoinType) override;
    IQuery* On(const QString& ALeft, const QString& ARight, const QString& ABind) override;
    IQuery* On(const QString& ALeft, const QString& ARight) override { return On(ALeft, ARight, QString()); }
    IQuery* NotOn(const QString& ALeft, const QString& ARight) override;
    IQuery* AndOn(const QString& ALeft, const QString& ARight) override;
    IQuery* AndNotOn(const QString& ALeft, const QString& ARight) override;
    IQuery* OrOn(const QString& ALeft, const QString& ARight) override;
    IQuery* OrNotOn(const QString& ALeft, const QString& ARight) override;

    // IQuery: conditions
    IQuery* Where(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                  TConditionValue::Flags AValueFlags = {}) override;
    IQuery* Where(ICondition* ACondition) override;
    IQuery* WhereExists(IQuery* AQuery) override;
    IQuery* OpenBracket() override;
    IQuery* OpenBracket(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                        TConditionValue::Flags AValueFlags = {}) override;
    IQuery* CloseBracket() override;
    IQuery* Not() override { return SetBind(QStringLiteral("not")); }
    IQuery* Not(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                TConditionValue::Flags AValueFlags = {}) override;
    IQuery* And() override { return SetBind(QStringLiteral("and")); }
    IQuery* And(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                TConditionValue::Flags AValueFlags = {}) override;
    IQuery* AndNot() override { return SetBind(QStringLiteral("and not")); }
    IQuery* AndNot(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                   TConditionValue::Flags AValueFlags = {}) override;
    IQuery* Or() override { return SetBind(QStringLiteral("or")); }
    IQuery* Or(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
               TConditionValue::Flags AValueFlags = {}) override;
    IQuery* OrNot() override { return SetBind(QStringLiteral("or not")); }
    IQuery* OrNot(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                  TConditionValue::Flags AValueFlags = {}) override;
    IQuery* Having(const QString& AField, TConditionOperator ACondition, const TVariant& AValue,
                   TConditionValue::Flags AValueFlags = {}) override;

    // IQuery: ordering, grouping, limits
    IQuery* GroupBy(const QString& AField) override;
    IQuery* OrderBy(const QString& AField, const QString& ASort) override;
    IQuery* OrderBy(ISorting* ASorting) override;
    IQuery* Limit(int32_t ALimit) override;
    IQuery* Offset(int32_t AOffset) override;

    // IQuery: select lists
    IQuery* PrepareSelect(const TStringDynArray& AFields) override;
    IQuery* PrepareSelect(const TQuerySelects& AFields) override;
    TDataArray Select(const TStringDynArray& AFields) override;
    TDataArray Select(const TQuerySelects& AFields) override;
    TDataArray SelectDistinct(const TStringDynArray& AFields) override;
    TDataArray SelectDistinct(const TQuerySelects& AFields) override;
    // Adds, once each, the FROM items that a lookup by reference needs for its displayed fields.
    void EnsureLookupJoins(TClassField* AField, const QString& AFieldSource, const QString& AFieldName,
                           const QString& AFieldAlias);
    // Each raises one error listing every reference of its kind to a FROM name the query lacks.
    void VerifyJoins();
    void VerifyWhere();
    void VerifySelect();

    // IQuery: writes
    void Insert(IParameters* AParams) override;
    void Insert(const std::vector<TParameterRec>& AParams) override;
    void Update(IParameters* AParams) override;
    void Update(const std::vector<TParameterRec>& AParams) override;
    void Delete() override;
    TSQLs SQLs() override;

    // IQuery: execution, overridden by the executing transaction's query. The model's own raise
    // "TQuery.<operation> is not implemented in <class name>".
    TSQLs ReadSQLs() override;
    TRef<IData> ReadData() override;
    TDataArray ReadDataMany() override;
    void UpdateData() override;
    void InsertData() override;
    void DeleteData() override;
    bool Exists() override;

    // IQuery: text form and the rest
    TStorageArray Storages() override { return fStorages; }
    // A text that does not read, or that holds a word no field of the query can hold (an unknown
    // bind, join type, sort direction, aggregate or operator), raises and leaves the query as it
    // was. The session, storages, data classes, parameters, cursors and execution mark are not part
    // of the text; the storages come from AStorages.
    void FromString(const QString& AText, const TStorageArray& AStorages) override;
    QString ToString() override;
    TRef<IDataClass> RootDataClass() override;
    std::vector<TRef<IDataClass>> DataClasses() override { return fDataClasses; }
    TRef<IQueryParameters> Parameters() override;

    // For a query read from a text: the session, the data classes its tables belong to (the first
    // is the class of its first table) and the rights and access joins made anew for that class;
    // the joins of those tables that the text brought are dropped first.
    void BindDataClasses(ISession* ASession, const std::vector<TRef<IDataClass>>& AClasses);
    // Made on first use.
    TQueryParameters* ParameterList();
    const QStringList& DataClassAliases() const { return fDataClassAliases; }
    bool HasJoins() const { return fHasJoins; }
    bool HasDataClasssJoins() const { return fDataClasses.size() > 1; }
    bool IsExecuted() const { return fExecuted; }
    // The query is the sub-query of an exists condition read from a text.
    bool IsSubQuery() const { return fQuery != nullptr; }
    TQuery* OuterQuery() const { return fQuery; }
    ISession* Session() const { return fSession.get(); }
    bool VerifyQuery() const { return fVerifyQuery; }
    void SetVerifyQuery(bool AValue) { fVerifyQuery = AValue; }
    bool Security() const { return fSecurity; }
    void SetSecurity(bool AValue) { fSecurity = AValue; }
    void SetDistinct(bool AValue) { fDistinct = AValue; }
    void SetLimit(int32_t AValue) { fLimit = AValue; }
    void SetOffset(int32_t AValue) { fOffset = AValue; }

    TQuerySelectFields* SelectFields() const { return fFields.get(); }
    TQueryFroms* Froms() const { return fFroms.get(); }
    TQueryTables* TableList() const { return fTables.get(); }
    TQueryWhere* WhereRoot() const { return fWhere; }
    TQueryWhere* HavingRoot() const { return fHaving.get(); }
    TQueryOrderBy* OrderByList() const { return fOrderBy.get(); }
    TQueryGroupBy* GroupByList() const { return fGroupBy.get(); }
    TQueryFrom* CurrentFrom() const { return fCurrentFrom; }
    TQueryFromJoinOn* CurrentJoinOn() const { return fCurrentJoinOn; }
    TQueryWhere* CurrentWhere() const { return fCurrentWhere; }

    Q_INVOKABLE bool IsWhereStored() const { return !fWhere->fList.empty(); }
    Q_INVOKABLE bool IsOrderStored() const { return fOrderBy->Count() > 0; }
    Q_INVOKABLE bool IsGroupStored() const { return fGroupBy->Count() > 0; }
    Q_INVOKABLE bool IsHavingStored() const { return !fHaving->fList.empty(); }

    // Held for the script binding; the model neither sets nor reads them.
    TRef<IBaseInterface> _jsDataClass;
    TRef<IParameters> _jsParameters;
    int32_t _jsFlages = 0;

protected:
    // Raises "A Query object can be executed only once. ..." for a query already executed.
    void CheckIfExecuted() const;
    void MarkExecuted() { fExecuted = true; }
    // The class-table chain of the data class: one FROM item per class of its line, base-most first,
    // each joined to its base's table on ID. Returns the item of the class itself.
    TQueryFrom* InternalJoin(IDataClass* ADataClass, const QString& AAlias, const QString& AJoinType);
    // The rights view (or the access list) and the access-monitoring table that the root data class
    // needs; the session's grantee id is bound through a query parameter.
    void ProcessSecurityAndAccess();
    // A joined class with base classes: its tables from the base-most (fChainFirst) to its own.
    bool NamesChainTable(const QString& AOperand) const;
    bool IsChainKey(const QString& AOperand) const;
    void JoinChainBaseOn(const QString& ALeft, const QString& ARight, const QString& ABind);
    // The line's table that a condition names (-1 for none), and the line led by another of its tables.
    int32_t ChainIndexOf(const QString& ALeft, const QString& ARight) const;
    void LeadChainWith(int32_t AIndex);
    // The write values of an insert or update, per target table.
    void ProcessParameters(const std::vector<TParameterRec>& AParams, bool AInsert);

private:
    friend class TQueryWhere;

    // Shared by the data-class constructors.
    void InitDataClass(ISession* ASession, const TStorageArray& AStorages, IDataClass* ADataClass,
                       const QString& AAlias, bool ACheckSecurity);
    IQuery* SetBind(const QString& ABind);
    // The checks and the condition of the four-argument condition operations.
    IQuery* AddCondition(const QString& ABind, const QString& AField, TConditionOperator ACondition,
                         const TVariant& AValue, TConditionValue::Flags AValueFlags);
    void CheckBracketBind() const;
    // The condition tree's items into where nodes of ANode.
    void EvaluateWhere(TQueryWhere* ANode, ICondition* ACondition);
    // The execution steps of a select.
    template <class F> TDataArray RunSelect(const F& APrepare);
    void RunWrite(const std::vector<TParameterRec>& AParams, bool AInsert);
    [[noreturn]] void NotImplemented(const char* AOperation) const;
    // Empties what the text form carries, before a text is read into the query.
    void ClearTextParts();
    // The ID of the session's grantee; null without session or grantee.
    TVariant GranteeID() const;

    TQuery* fQuery = nullptr;
    TRef<ISession> fSession;
    std::unique_ptr<TClassDefinitionSQLs> fSql;
    bool fDistinct = false;
    TRef<TQuerySelectFields> fFields;
    TRef<TQueryFroms> fFroms;
    // Counted through fWhereRef until the root takes ownership of the query.
    TQueryWhere* fWhere;
    TRef<TQueryWhere> fWhereRef;
    TRef<TQueryGroupBy> fGroupBy;
    TRef<TQueryOrderBy> fOrderBy;
    TRef<TQueryWhere> fHaving;
    int32_t fLimit = 0;
    int32_t fOffset = 0;
    TStorageArray fStorages;
    bool fHasJoins = false;
    std::vector<TRef<IDataClass>> fDataClasses;
    QStringList fDataClassAliases;
    TRef<TQueryTables> fTables;
    bool fVerifyQuery = false;
    TRef<TQueryParameters> fParameters;
    bool fSecurity = true;
    TQueryFrom* fCurrentFrom = nullptr;
    TQueryFromJoinOn* fCurrentJoinOn = nullptr;
    int32_t fChainFirst = -1;
    int32_t fChainLast = -1;
    // The line's first table is the one its first condition named, the others joined on its key.
    bool fChainLed = false;
    TQueryWhere* fCurrentWhere;
    std::recursive_mutex fLock;
    bool fExecuted = false;
};
