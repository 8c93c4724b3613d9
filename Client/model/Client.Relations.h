// Relations of a data record: a detail relation ties a master record to the set of its detail
// records, a lookup relation ties a lookup field to the record its value points to, to the pick list
// of a list lookup and to the search query of a search or master lookup. A relation's rule is a
// condition whose reference items name fields of the owner record; applying it to the related set
// puts the owner's current values in their place.
//
// The owner record holds its relations counted, a relation holds its record set counted, and the
// set points back to the relation without a count (the relation clears that pointer when it goes).
// Script code may supply a lookup's pick list (the owner's script member "lookupData") and its
// search query ("lookupQuery"). Main thread only.
#pragma once

#include "Common/Common.ClassFields.h"
#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Types.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class IQuery;
class TDataRecord;
class TDataRecords;
class TSession;

class TDataRecordRelation : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TDataRecordRelation)
public:
    explicit TDataRecordRelation(TDataRecord* AOwnerRecord);
    ~TDataRecordRelation() override;

    // The related record set, made on first call (not opened here).
    virtual TDataRecords* Records();

    void SetType(TDataClassTypes::DependencyType AValue) { fType = AValue; }
    void SetDataClass(IDataClass* AValue) { fDataClass = AValue; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetLabel(const QString& AValue) { fLabel = AValue; }
    void SetIndex(int32_t AValue) { fIndex = AValue; }
    void SetDefaultValueRecord(TDataRecord* AValue) { fDefaultValueRecord = AValue; }
    void SetRuleCalculated(bool AValue) { fRuleCalculated = AValue; }
    // Copies the condition into the rule; none fails an assertion.
    void SetRule(ICondition* ACondition);
    void SetSort(ISorting* ASorting);
    // Appends one sort item.
    void SetSort(const QString& AFieldName, const QString& ADirection);

    TDataClassTypes::DependencyType Type() const { return fType; }
    IDataClass* DataClass() const { return fDataClass.get(); }
    const QString& Name() const { return fName; }
    const QString& Label() const { return fLabel; }
    int32_t Index() const { return fIndex; }
    ICondition* Rule() const { return fRule.get(); }
    ISorting* Sort() const { return fSort.get(); }
    TDataRecord* DefaultValueRecord() const { return fDefaultValueRecord; }
    bool RuleCalculated() const { return fRuleCalculated; }
    bool IsMasterDependent() const { return fType == TDataClassTypes::MasterDetailDependency; }
    bool IsLookup() const { return fType == TDataClassTypes::LookupDependency; }
    TDataRecord* OwnerRecord() const { return fOwnerRecord; }
    bool RecordsCreated() const { return bool(fRecords); }

    // The record set's ApplyChanges when the set exists.
    void ApplyChanges();
    // Copies the rule into the set's condition with the owner's values put in, and the sort into
    // its sorting; remembers which owner values went in.
    void CheckRule();
    // Puts the owner's current values in place of the reference items' field names. A name the
    // owner lacks is reported (level 2) and its parameter stays as it was. With ASubstituted, each
    // (owner position, value) that went in is appended there.
    void ProcesRule(ICondition* ACondition,
                    std::vector<std::pair<int32_t, TVariant>>* ASubstituted = nullptr);
    // Whether an owner field the rule referenced when the set was last opened now holds another
    // value (or the set's condition still has a reference item the owner's values differ from).
    bool IsRuleModified();
    // The owner is going: the relation stops naming it and its set stops naming the relation.
    void Detach();

protected:
    void ReportScriptProblem(const QString& AText) const;
    TSession* OwnerSession() const;
    // The related class's record set over the owner's session, with the owner's transaction.
    TRef<TDataRecords> NewRelatedRecords(IDataClass* AClass) const;

    TDataRecord* fOwnerRecord = nullptr; // not counted
    int32_t fIndex = 0;
    TDataClassTypes::DependencyType fType = TDataClassTypes::MasterDetailDependency;
    TRef<IDataClass> fDataClass;
    QString fName;
    QString fLabel;
    bool fRuleCalculated = false;
    TRef<ICondition> fRule;
    TRef<ISorting> fSort;
    TRef<TDataRecords> fRecords;
    TDataRecord* fDefaultValueRecord = nullptr; // the lookup definition holds it
    // The owner values the last CheckRule put in: (owner field position, value).
    std::vector<std::pair<int32_t, TVariant>> fSubstituted;
};

class TDataRecordDetailRelation : public TDataRecordRelation {
    Q_GADGET
    QV_OBJECT(TDataRecordDetailRelation)
public:
    using TDataRecordRelation::TDataRecordRelation;
    // The base set, opened when the owner is not new.
    TDataRecords* Records() override;
    // Takes the source's details (assignment of the sets); without a source set, empties its own.
    void CopyDetailRecords(TDataRecordDetailRelation* ASource);
};

// The script data-class object of a lookup class's script class, or none when scripts never
// imported the class. Without a resolver it is the script class the import made (the class's
// _js_class_instance).
using TScriptDataClassResolver =
    std::function<TRef<IBaseInterface>(TSession* ASession, IDataClass* ADataClass)>;
void SetScriptDataClassResolver(TScriptDataClassResolver AResolver);

class TDataRecordLookupRelation : public TDataRecordRelation {
    Q_GADGET
    QV_OBJECT(TDataRecordLookupRelation)
public:
    explicit TDataRecordLookupRelation(TDataRecord* AOwnerRecord);
    ~TDataRecordLookupRelation() override;

    void SetLookupField(TClassField* AField) { fLookupField = AField; }
    TClassField* LookupField() const { return fLookupField; }
    bool IsSearchLookup() const { return fLookupField && fLookupField->IsSearchLookup(); }
    bool IsMasterLookup() const { return fLookupField && fLookupField->IsMasterLookup(); }
    bool IsListLookup() const { return fLookupField && fLookupField->IsListLookup(); }
    bool IsDataLink() const;

    // The pick list of a list lookup: what the owner's script member lookupData returns (it then
    // replaces the relation's set), else the relation's set; none for other lookups.
    TDataRecords* LookupRecords();
    // The query of a search or master lookup: what the owner's script member lookupQuery returns,
    // else one built from the rule or the lookup class's search fields; none for other lookups and
    // when no query can be built (reported at level 2).
    TRef<IQuery> LookupQuery();
    // The record the owner's field points to: found in the relation's set, else read from the
    // server (and appended to the set); none for an empty field or when nothing is found.
    TDataRecord* GetLookupRecord();
    void SetLookupRecord(TDataRecord* ARecord);
    TDataRecord* CachedLookupRecord() const;
    // The lookup definition's default record, read once per definition and shared.
    TDataRecord* SmartGetDefaultValue();

private:
    TClassFieldLookupDefinition* Definition() const {
        return fLookupField ? fLookupField->GetLookUp() : nullptr;
    }
    TVariant OwnerValue() const;
    TRef<TDataRecord> FetchLookupRecord(const TVariant& AValue);
    void ProcesRuleParams(IQuery* AQuery, ICondition* ACondition);

    TClassField* fLookupField = nullptr;
    TRef<TDataRecord> fLookupRecord;
    bool fLookupRecordsFunc = false;
    bool fLookupRecordsFuncCheck = false;
    bool fLookupQueryFunc = false;
    bool fLookupQueryFuncCheck = false;
};

class TDataRecordDetailRelations : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TDataRecordDetailRelations)
public:
    explicit TDataRecordDetailRelations(TDataRecord* AOwnerRecord) : fOwnerRecord(AOwnerRecord) {}
    ~TDataRecordDetailRelations() override;

    void Clear();
    int32_t Count() const { return int32_t(fList.size()); }
    TDataRecordDetailRelation* Get(int32_t AIndex) const { return fList[size_t(AIndex)].get(); }
    // Ignoring case; none when no relation has the name.
    TDataRecordDetailRelation* Get(const QString& AName) const;
    TDataRecordDetailRelation* GetByDataClassName(const QString& AName) const;
    // A new relation at the end; an empty rule fails an assertion.
    TDataRecordDetailRelation* Add(TDataClassTypes::DependencyType AType, IDataClass* ADataClass,
                                   const QString& AName, const QString& ALabel, ICondition* ARule,
                                   ISorting* ASort);
    void CopyDetailRecords(TDataRecordDetailRelations* ASource);

private:
    TDataRecord* fOwnerRecord;
    std::vector<TRef<TDataRecordDetailRelation>> fList;
};

class TDataRecordLookupRelations : public TInterfacedObject {
    Q_GADGET
    QV_OBJECT(TDataRecordLookupRelations)
public:
    explicit TDataRecordLookupRelations(TDataRecord* AOwnerRecord) : fOwnerRecord(AOwnerRecord) {}
    ~TDataRecordLookupRelations() override;

    void Clear();
    int32_t Count() const { return int32_t(fDict.size()); }
    // The field's relation, made on first request; none for no field or one that is not a lookup.
    TDataRecordLookupRelation* Get(TClassField* AField);
    // By the owner's field of that name; none when the owner has no such field.
    TDataRecordLookupRelation* Get(const QString& AName);
    TDataRecordLookupRelation* Add(TClassField* AField);
    void CopyLookupRecords(TDataRecordLookupRelations* ASource);

private:
    TDataRecord* fOwnerRecord;
    // In the order of creation.
    std::vector<std::pair<TClassField*, TRef<TDataRecordLookupRelation>>> fDict;
};
