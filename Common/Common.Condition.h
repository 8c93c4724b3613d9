// The condition tree: the filter of a search, a record set, a lookup or a saved search. A condition
// is an ordered list of items; each item compares one field with the values of its parameter list,
// or is a group whose nested condition holds further items. Conditions are built in code with the
// fluent calls (Where, And, OpenBracket ...), travel and are stored as their JSON text, and are
// turned into where entries by the query model.
//
// This unit also owns the calendar ranges of the date-relative operators (GetDateTimeLow and
// GetDateTimeHi), computed from a clock that tests may replace.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Parameters.h"
#include "Common/Common.Types.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

class TStream;
class TCondition;
class ICondition;

// ---------------------------------------------------------------------------------------------
// Calendar ranges

// The moment the date-relative operators are computed from; the system clock unless replaced.
using TConditionClock = std::function<QDateTime()>;
// Replaces the clock for the whole process; an empty function restores the system clock.
void SetConditionClock(TConditionClock clock);
QDateTime ConditionNow();

// The two ends of the half-open calendar range low <= field < high of a date-relative operator, as
// day numbers. Days, weeks (from Monday), months and years are local calendar dates at midnight;
// coUntilNow and coFromNow work with the current moment in UTC. N is the day count of coLastNDays
// and coNextNDays. Any other operator raises a plain error.
TDateTime GetDateTimeLow(TConditionOperator c_operator, int32_t N);
TDateTime GetDateTimeHi(TConditionOperator c_operator, int32_t N);

// The day count that the user entered for coLastNDays or coNextNDays, from an item's value as the
// query model receives it: the value itself, or of an array the last element that is not a date (the
// stored range ends are dates); 0 when there is none.
int32_t ConditionDayCount(const TVariant& value);

// The texts of the condition errors.
inline constexpr const char* SCloseBracketWithoutOpen =
    "To CloseBracket in QueryWhere, you must call OpenBracket first";
inline constexpr const char* SGetDateTimeLowFailed = "GetDateTimeLo failed on where condition";
inline constexpr const char* SGetDateTimeHiFailed = "GetDateTimeHi failed on where condition";

// ---------------------------------------------------------------------------------------------
// Interfaces

class IConditionItem : public virtual IUnknown {
public:
    // The joining word before the item: empty, "and", "and not", "or" or "or not".
    virtual QString GetBind() = 0;
    virtual bool GetCaseIns() = 0;
    // The data class the field belongs to.
    virtual QString GetClassName() = 0;
    virtual QString GetFieldName() = 0;
    virtual QString GetLabel() = 0;
    virtual bool GetMust() = 0;
    virtual TConditionOperator GetOperator() = 0;
    virtual bool GetReadOnly() = 0;
    // The value names another field instead of being a literal.
    virtual bool GetReference() = 0;
    virtual bool GetVisible() = 0;
    // Made on first use.
    virtual TRef<IParameters> GetParams() = 0;
    // A copy of every parameter (name and value) in place of the item's own; nullptr leaves none.
    virtual void SetParams(IParameters* Value) = 0;
    // The nested condition of a group; made on first use.
    virtual TRef<ICondition> GetSubCondition() = 0;
    virtual void SetBind(const QString& Value) = 0;
    virtual void SetClassName(const QString& Value) = 0;
    // A date-relative operator replaces the parameters by its computed range.
    virtual void SetOperator(TConditionOperator Value) = 0;
    virtual void SetFieldName(const QString& Value) = 0;
    virtual void SetLabel(const QString& Value) = 0;
    // Empty for an item of a root condition; inside a group, the group item's internal id, "_" and
    // the item's UID.
    virtual QString GetInternalUID() = 0;
    // Whether the text form carries the operator.
    virtual bool IsOperatorStored() = 0;
    virtual void SetReference(bool Value) = 0;
    virtual void SetCaseIns(bool Value) = 0;
    virtual void SetMust(bool Value) = 0;
    virtual void SetReadOnly(bool Value) = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual void AddParam(const TVariant& Value) = 0;
    // Discards the parameter list.
    virtual void ClearParams() = 0;
    virtual void Assign(IConditionItem* ASource) = 0;
    virtual bool ConditionHasValue() = 0;
    virtual bool ConditionNeedsValue() = 0;
    virtual bool VisibleConditionNeedsValue() = 0;
    virtual bool MustConditionNeedsValue() = 0;
    virtual bool HasVisible() = 0;
    virtual bool IsItemList() = 0;
    virtual int32_t Level() = 0;
    virtual QString UID() = 0;
    // The first parameter's value; unassigned without parameters.
    virtual TVariant Value() = 0;
};

// The fluent calls return the condition they act on (OpenBracket the nested one, CloseBracket the
// enclosing one) as a borrowed pointer, so that calls chain.
class ICondition : public virtual IUnknown {
public:
    // From AIndex, the first item of this level whose label matches without regard to case.
    virtual TRef<IConditionItem> GetFieldByDisplayName(const QString& AName, int32_t AIndex) = 0;
    // Depth first, the item whose UID is the id (case matters).
    virtual TRef<IConditionItem> GetFieldByID(const QString& AID) = 0;
    // FindField(AName, AIndex, true).
    virtual TRef<IConditionItem> GetFieldByName(const QString& AName, int32_t AIndex) = 0;
    // AIndex in 0 .. Count - 1.
    virtual TRef<IConditionItem> Get(int32_t AIndex) = 0;
    virtual void Assign(ICondition* Source) = 0;
    virtual bool IsModified() = 0;
    virtual void IsModified(bool Value) = 0;
    // Adds the parameters of every item that has a value to the list.
    virtual void ToParams(IParameters* AParams) = 0;
    virtual void FromString(const QString& AText) = 0;
    virtual QString ToString() = 0;
    virtual ICondition* Where(const QString& AFieldName, TConditionOperator c_operator, IParameters& AParams,
                              bool ACaseInsensitive = false) = 0;
    virtual ICondition* Where(const QString& AFieldName, TConditionOperator c_operator, const TVariant& Value,
                              bool ACaseInsensitive = false) = 0;
    virtual ICondition* Where(const QString& AFieldName, TConditionOperator c_operator, TStream& AStream,
                              bool ACaseInsensitive = false) = 0;
    // A new item with the defaults.
    virtual TRef<IConditionItem> Add() = 0;
    virtual void Clear() = 0;
    // Removes the items that still lack a value and the groups that end up empty.
    virtual void ClearUpEmptyFields() = 0;
    virtual ICondition* OpenBracket() = 0;
    virtual ICondition* CloseBracket() = 0;
    virtual ICondition* And() = 0;
    virtual ICondition* AndNot() = 0;
    virtual ICondition* Or() = 0;
    virtual ICondition* OrNot() = 0;
    virtual bool MustConditionNeedsValue() = 0;
    virtual bool ConditionHasValue() = 0;
    virtual bool ConditionNeedsValue() = 0;
    virtual bool VisibleConditionNeedsValue() = 0;
    virtual int32_t VisibleCount() = 0;
    virtual int32_t Count() = 0;
    virtual TRef<IConditionItem> FindField(const QString& AName, int32_t AIndex, bool ARecursive) = 0;
};

// ---------------------------------------------------------------------------------------------
// Items

// One item of a condition. A new item has an empty bind, coEqual, empty names and label, no
// parameters and no group, is visible, and has a fresh UID.
class TConditionItem : public TInterfacedObject, public virtual IConditionItem {
    Q_GADGET
    QV_OBJECT(TConditionItem)
    Q_CLASSINFO("QV:Stored:operator", "IsOperatorStored")
    Q_CLASSINFO("QV:Default:isRef", "false")
    Q_CLASSINFO("QV:Default:readOnly", "false")
    Q_CLASSINFO("QV:Default:visible", "true")
    Q_CLASSINFO("QV:Default:must", "false")
    Q_CLASSINFO("QV:Default:caseIns", "false")
    // A bind read from text goes straight into the field.
    Q_PROPERTY(QString bind READ GetBind WRITE StoreBind)
    // The operator's serialization string.
    Q_PROPERTY(QString operator READ GetOperatorText WRITE SetOperatorText)
    Q_PROPERTY(QString dataClass READ GetClassName WRITE SetClassName)
    Q_PROPERTY(QString field READ GetFieldName WRITE SetFieldName)
    Q_PROPERTY(QString label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(bool isRef READ GetReference WRITE SetReference)
    Q_PROPERTY(TRef<IUnknown> subCondition READ SubConditionRef)
    Q_PROPERTY(TRef<IUnknown> params READ ParamsRef)
    Q_PROPERTY(bool readOnly READ GetReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool visible READ GetVisible WRITE SetVisible)
    Q_PROPERTY(bool must READ GetMust WRITE SetMust)
    Q_PROPERTY(bool caseIns READ GetCaseIns WRITE SetCaseIns)
public:
    TConditionItem();
    ~TConditionItem() override;

    QString GetBind() override { return fBind; }
    bool GetCaseIns() override { return fCaseIns; }
    QString GetClassName() override { return fClassName; }
    QString GetFieldName() override { return fFieldName; }
    QString GetLabel() override { return fLabel; }
    bool GetMust() override { return fMust; }
    TConditionOperator GetOperator() override { return fOperator; }
    bool GetReadOnly() override { return fReadOnly; }
    bool GetReference() override { return fReference; }
    bool GetVisible() override { return fVisible; }
    TRef<IParameters> GetParams() override { return TRef<IParameters>(Params()); }
    void SetParams(IParameters* Value) override;
    TRef<ICondition> GetSubCondition() override;
    void SetBind(const QString& Value) override { Change(fBind, Value); }
    void SetClassName(const QString& Value) override { Change(fClassName, Value); }
    void SetOperator(TConditionOperator Value) override;
    void SetFieldName(const QString& Value) override { Change(fFieldName, Value); }
    void SetLabel(const QString& Value) override { Change(fLabel, Value); }
    QString GetInternalUID() override;
    Q_INVOKABLE bool IsOperatorStored() override { return fParent && fOperator != coEqual; }
    void SetReference(bool Value) override { fReference = Value; }
    void SetCaseIns(bool Value) override { Change(fCaseIns, Value); }
    void SetMust(bool Value) override { Change(fMust, Value); }
    void SetReadOnly(bool Value) override { Change(fReadOnly, Value); }
    void SetVisible(bool Value) override { Change(fVisible, Value); }
    void AddParam(const TVariant& Value) override;
    void ClearParams() override { fParams = nullptr; }
    void Assign(IConditionItem* ASource) override;
    bool ConditionHasValue() override;
    bool ConditionNeedsValue() override;
    bool VisibleConditionNeedsValue() override;
    bool MustConditionNeedsValue() override;
    bool HasVisible() override;
    bool IsItemList() override;
    int32_t Level() override;
    QString UID() override { return fUID; }
    TVariant Value() override;

    // The parameter list, made on first use.
    TParameters* Params();
    // The nested condition, made on first use.
    TCondition* SubCondition();
    // The condition whose list holds the item; nullptr once that condition is gone.
    TCondition* Parent() const { return fParent; }
    int32_t VisibleCount();

private:
    friend class TCondition;

    QString GetOperatorText();
    // Unknown texts raise EConvertError naming the text.
    void SetOperatorText(const QString& Value);
    void StoreBind(const QString& Value) { fBind = Value; }
    TRef<IUnknown> SubConditionRef();
    TRef<IUnknown> ParamsRef();
    // Makes the operator's parameters: for the date-relative operators the range from `dayCount`,
    // followed by `keep` when given.
    void ApplyOperator(TConditionOperator Value, int32_t dayCount, const TParameterRec* keep);
    // The parameter that holds the day count entered for coLastNDays or coNextNDays: the last one
    // that is not a date; nullptr when there is none.
    const TParameter* DayCountParam() const;
    // The nested condition when it exists, without making it.
    TCondition* ExistingSubCondition() const { return fSubCondition.get(); }
    bool HasEmptyParam() const;
    // A group: its nested condition answers the checks.
    bool IsGroup() { return IsItemList(); }
    // `name` unless another item of the same tree has a parameter of that name; then the item's
    // UID is put between the field name and `suffix`, so that binding by name never mixes values of
    // two items.
    QString UniqueParamName(const QString& name, const QString& suffix);
    bool ParamNameTakenElsewhere(const QString& name);
    // Raises the flag of the item's condition.
    void Changed();
    // Stores a value that differs (texts compared with case) and raises the flag.
    template <class T> void Change(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Changed();
    }

    TCondition* fParent = nullptr;
    QString fBind;
    QString fClassName;
    TConditionOperator fOperator = coEqual;
    QString fFieldName;
    TRef<TCondition> fSubCondition;
    QString fLabel;
    TRef<TParameters> fParams;
    bool fReadOnly = false;
    bool fReference = false;
    QString fUID;
    bool fVisible = true;
    bool fMust = false;
    bool fCaseIns = false;
};

// ---------------------------------------------------------------------------------------------
// Conditions

class TCondition : public TInterfacedObject, public virtual IListSerialization, public virtual ICondition {
    Q_GADGET
    QV_OBJECT(TCondition)
public:
    TCondition() = default;
    // Its items lose their link to it.
    ~TCondition() override;

    // The two pattern characters of coLike.
    static QString PercentWildcard() { return QStringLiteral("%"); }
    static QString UnderscoreWildcard() { return QStringLiteral("_"); }
    // The operators whose value the user enters.
    static TConditionOperators ConditionOperatorsWithParams();

    TRef<IConditionItem> GetFieldByDisplayName(const QString& AName, int32_t AIndex) override;
    TRef<IConditionItem> GetFieldByID(const QString& AID) override;
    TRef<IConditionItem> GetFieldByName(const QString& AName, int32_t AIndex) override {
        return FindField(AName, AIndex, true);
    }
    TRef<IConditionItem> Get(int32_t AIndex) override { return TRef<IConditionItem>(Item(AIndex)); }
    void Assign(ICondition* Source) override;
    bool IsModified() override { return fIsModified; }
    void IsModified(bool Value) override;
    void ToParams(IParameters* AParams) override;
    void FromString(const QString& AText) override;
    QString ToString() override;
    ICondition* Where(const QString& AFieldName, TConditionOperator c_operator, IParameters& AParams,
                      bool ACaseInsensitive = false) override;
    ICondition* Where(const QString& AFieldName, TConditionOperator c_operator, const TVariant& Value,
                      bool ACaseInsensitive = false) override;
    ICondition* Where(const QString& AFieldName, TConditionOperator c_operator, TStream& AStream,
                      bool ACaseInsensitive = false) override;
    TRef<IConditionItem> Add() override;
    // No notification; items held elsewhere lose their link to the condition.
    void Clear() override;
    void ClearUpEmptyFields() override;
    ICondition* OpenBracket() override;
    ICondition* CloseBracket() override;
    ICondition* And() override { return NextBind(QStringLiteral("and")); }
    ICondition* AndNot() override { return NextBind(QStringLiteral("and not")); }
    ICondition* Or() override { return NextBind(QStringLiteral("or")); }
    ICondition* OrNot() override { return NextBind(QStringLiteral("or not")); }
    bool MustConditionNeedsValue() override;
    bool ConditionHasValue() override;
    bool ConditionNeedsValue() override;
    bool VisibleConditionNeedsValue() override;
    int32_t VisibleCount() override;
    int32_t Count() override { return fItems.Count(); }
    TRef<IConditionItem> FindField(const QString& AName, int32_t AIndex, bool ARecursive) override;

    // IListSerialization: the condition is nothing but its items.
    TObject* _Add() override { return NewItem(); }
    TObject* _Items(int32_t index) override { return fItems[index]; }
    int32_t _Count() override { return fItems.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }
    TObject* _NewItem() override { return new TConditionItem(); }

    // The item at the position, 0 .. Count - 1.
    TConditionItem* Item(int32_t index) const { return fItems[index]; }
    TConditionItem* FindItem(const QString& AName, int32_t AIndex, bool ARecursive);
    // Nesting depth: 0 for a root.
    int32_t Level() const { return fLevel; }
    // The group item that owns a nested condition; nullptr for a root.
    TConditionItem* Parent() const { return fParent; }
    // Called with the condition when its modified flag is raised.
    const TNotifyEvent& OnChange() const { return fOnChange; }
    void SetOnChange(TNotifyEvent value) { fOnChange = std::move(value); }

private:
    friend class TConditionItem;

    // Appends an item with the defaults; no notification.
    TConditionItem* NewItem();
    void RemoveItem(int32_t index);
    // An item made by Where: operator (its range from `dayCount`), field name, bind and case flag.
    TConditionItem* WhereItem(const QString& AFieldName, TConditionOperator c_operator, int32_t dayCount,
                              bool ACaseInsensitive);
    ICondition* NextBind(const QString& bind) {
        fNextBind = bind;
        return this;
    }
    TCondition* Root();
    // Whether any item answers the check.
    template <class F> bool AnyItem(F check) const;
    void AppendParams(IParameters* AParams, std::vector<TConditionItem*>& done);

    TInterfacedObjectList<TConditionItem> fItems;
    TConditionItem* fParent = nullptr;
    bool fIsModified = false;
    TNotifyEvent fOnChange;
    int32_t fLevel = 0;
    QString fNextBind;
};
