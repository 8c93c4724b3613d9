// The relation side of data records and their sets: lookup values, detail relations, master-
// dependent values and the master relation of a detail set.
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Attributes.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

#include <algorithm>
#include <vector>

namespace {
// Strips the class prefix from a rule name: "Order.ID" gives "ID", "A.B.C" gives "B.C", and a text
// without a dot comes back whole. GetDetailRelations writes both sides of a rule as class.field,
// while ApplyMasterValues looks fields up by the bare name.
QString AfterFirstDot(const QString& AText) {
    const qsizetype dot = AText.indexOf(u'.');
    return dot < 0 ? AText : AText.mid(dot + 1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// TDataRecord

TDataRecordLookupRelations* TDataRecord::GetLookupInfos() {
    if (!fLookupInfos) fLookupInfos = TRef<TInterfacedObject>(new TDataRecordLookupRelations(this));
    return static_cast<TDataRecordLookupRelations*>(fLookupInfos.get());
}

// Builds the list once, with one relation for each master-detail dependency on this class. A rule
// compares two field names, such as Line.ORDER = Order.ID, and holds no value; ApplyMasterValues
// reads the values from the owner record later. A record without a class, or whose class has no
// details, gets an empty list and not null.
TDataRecordDetailRelations* TDataRecord::GetDetailRelations() {
    if (fDetailRelations) return static_cast<TDataRecordDetailRelations*>(fDetailRelations.get());
    auto* details = new TDataRecordDetailRelations(this);
    fDetailRelations = TRef<TInterfacedObject>(details);
    if (!fClass || !fClass->HasDetails()) return details;
    TRef<IDataClassDependencies> dependencies = fClass->GetClassesDependOnMe();
    for (int32_t i = 0; dependencies && i < dependencies->Count(); ++i) {
        TRef<IDataClassDependency> dependency = dependencies->Get(i);
        if (dependency->GetType() != TDataClassTypes::MasterDetailDependency) continue;
        TRef<ICondition> rule(new TCondition());
        rule->Where(dependency->GetRefDataClass() + u'.' + dependency->GetRefField(), coEqual,
                    dependency->GetSrcDataClass() + u'.' + dependency->GetSrcField());
        // Marks the right side as the name of a field and not a literal. ApplyMasterValues skips
        // items without this mark, so a new detail record would otherwise miss its link to the
        // master.
        rule->Get(0)->SetReference(true);
        TRef<IDataClass> detail = dependency->GetRefDataClassObject();
        details->Add(TDataClassTypes::MasterDetailDependency, detail.get(), dependency->GetName(),
                     dependency->GetLabel(), rule.get(), nullptr);
    }
    return details;
}

TDataRecordRelation* TDataRecord::GetMasterRecordRelation() const {
    auto* set = dynamic_cast<TDataRecords*>(fRecords);
    return set ? set->MasterRecordRelation() : nullptr;
}

TDataRecord* TDataRecord::GetMasterRecord() const {
    auto* set = dynamic_cast<TDataRecords*>(fRecords);
    return set ? set->GetMasterRecord() : nullptr;
}

// Throws for a field without a lookup relation, where GetLookupValue returns null. The set is
// opened on demand, but with DisableAutoOpenLookupRecords the caller may receive one that is still
// closed and has to open it itself.
TDataRecords* TDataRecord::GetLookupData(int32_t AFieldIndex) {
    TClassField* field = AFieldIndex >= 0 && AFieldIndex < FieldCount() ? fFields->Get(AFieldIndex) : nullptr;
    TDataRecordLookupRelation* relation = GetLookupInfos()->Get(field);
    if (!relation)
        throw EAssertionFailed(Format("Field with index %d on data class %s is not lookup.", AFieldIndex,
                                      fClass ? fClass->GetName() : QString()));
    TDataRecords* set = relation->Records();
    if (!(fOptions && fOptions->DisableAutoOpenLookupRecords) && !set->IsOpened()) set->Open();
    return set;
}

TDataRecords* TDataRecord::GetLookupData(const QString& AFieldName) {
    return GetLookupData(IndexOfField(AFieldName));
}

TDataRecord* TDataRecord::GetLookupValue(int32_t AFieldIndex) {
    TClassField* field = AFieldIndex >= 0 && AFieldIndex < FieldCount() ? fFields->Get(AFieldIndex) : nullptr;
    TDataRecordLookupRelation* relation = GetLookupInfos()->Get(field);
    return relation ? relation->GetLookupRecord() : nullptr;
}

TDataRecord* TDataRecord::GetLookupValue(const QString& AFieldName) {
    return GetLookupValue(IndexOfField(AFieldName));
}

void TDataRecord::SetLookupValue(const QString& AFieldName, TDataRecord* ALookupRecord) {
    SetLookupValue(IndexOfField(AFieldName), ALookupRecord);
}

void TDataRecord::RefreshLookupDetails(const QString& AFieldName) {
    SetLookupValue(AFieldName, GetLookupValue(AFieldName));
}

// Writes the key of ALookupRecord into the lookup field and its further values into the fields
// that follow. A null record writes nulls instead. A field without a lookup relation is left
// alone, while a record of a class other than the defined one raises EClientError before any value
// has changed.
void TDataRecord::SetLookupValue(int32_t AFieldIndex, TDataRecord* ALookupRecord) {
    TClassField* field = AFieldIndex >= 0 && AFieldIndex < FieldCount() ? fFields->Get(AFieldIndex) : nullptr;
    TDataRecordLookupRelation* relation = GetLookupInfos()->Get(field);
    if (!relation) return;
    TClassFieldLookupDefinition* definition = field->GetLookUp();
    if (ALookupRecord) {
        const QString given =
            ALookupRecord->GetDataClass() ? ALookupRecord->GetDataClass()->GetName() : QString();
        if (given.compare(definition->GetDataClass(), Qt::CaseInsensitive) != 0)
            throw EClientError(fClass ? fClass->GetName() : QString(),
                               QStringLiteral("DataRecord.LookupValue"), -1, esError,
                               "Cannot set lookup %s (%s) value of data class %s where %s is expected!",
                               field->GetName(), field->GetLabel(), given, definition->GetDataClass());
    }
    // A field that the lookup record does not have also gives null, so its target is emptied and
    // does not keep the value of the previous lookup.
    const auto valueOf = [ALookupRecord](const QString& AName) {
        if (!ALookupRecord) return TVariant::Null();
        const int32_t at = ALookupRecord->IndexOfField(AName);
        return at < 0 ? TVariant::Null() : ALookupRecord->GetValueByIndex(at);
    };
    TClassFields* copied = definition->NormalizedFields();
    const int32_t copiedCount = copied ? copied->Count() : 0;
    // Slot 0 stands for the key field and slot j + 1 for copied field j, with -1 for unchanged.
    // With AFieldIndex 4 and two copied fields the targets are 5 and 6. If only 6 changes, the
    // slots hold -1, -1, 6; the key slot is then forced to 4, so that 4 and 6 are reported.
    std::vector<int32_t> changed(size_t(copiedCount) + 1, -1);
    if (SetValueByIndex(AFieldIndex, valueOf(definition->GetKeyField()), true, false, true, false))
        changed[0] = AFieldIndex;
    if (!field->IsSystem()) {
        const bool track = !definition->GetByReference();
        for (int32_t j = 0; j < copiedCount; ++j) {
            // Relies on the copied fields standing directly behind their lookup field, in the
            // order of NormalizedFields. Another order would put values into the wrong fields.
            const int32_t at = AFieldIndex + 1 + j;
            if (at >= FieldCount()) break;
            if (SetValueByIndex(at, valueOf(copied->Get(j)->GetName()), track, false, true, false))
                changed[size_t(j) + 1] = at;
        }
    }
    relation->SetLookupRecord(ALookupRecord);
    if (std::none_of(changed.begin(), changed.end(), [](int32_t at) { return at >= 0; })) return;
    changed[0] = AFieldIndex;
    // Calculated fields are brought up to date before the notifications, so that AfterDataChange
    // runs when the key, the copies and the calculated values agree.
    CalcFieldsSafe();
    for (const int32_t at : changed)
        if (at >= 0) AfterDataChange(at, NameOfField(at));
}

namespace {
// Walks the rule, nested conditions included. For Line.ORDER = Order.ID it copies ID of the master
// into ORDER of the detail. A name that its record lacks is passed over. If several parameters of
// one item match, each overwrites the target and the last one stays.
void ApplyMasterValues(ICondition* ARule, TDataRecord* ADetail, TDataRecord* AMaster) {
    for (int32_t i = 0; i < ARule->Count(); ++i) {
        TRef<IConditionItem> item = ARule->Get(i);
        if (item->IsItemList()) {
            if (TRef<ICondition> sub = item->GetSubCondition())
                ApplyMasterValues(sub.get(), ADetail, AMaster);
            continue;
        }
        if (!item->GetReference()) continue;
        const int32_t target = ADetail->IndexOfField(AfterFirstDot(item->GetFieldName()));
        if (target < 0) continue;
        TRef<IParameters> params = item->GetParams();
        for (int32_t p = 0; params && p < params->Count(); ++p) {
            const int32_t source = AMaster->IndexOfField(AfterFirstDot(V2Str(params->Get(p)->GetValue())));
            if (source >= 0) ADetail->SetValueByIndex(target, AMaster->GetValueByIndex(source));
        }
    }
}
} // namespace

void TDataRecord::InitMasterDependentValues() {
    TDataRecordRelation* relation = GetMasterRecordRelation();
    TDataRecord* master = relation ? relation->OwnerRecord() : nullptr;
    if (master) ApplyMasterValues(relation->Rule(), this, master);
}

// Dependent details are saved after the master, so that the row they refer to is stored first. The
// field is tested before the getter is called, because the getter would build relations that
// nobody has used yet.
void TDataRecord::AfterSave(TRecordStatus APrevStatus) {
    TRecord::AfterSave(APrevStatus);
    if (!fDetailRelations) return;
    TDataRecordDetailRelations* details = GetDetailRelations();
    for (int32_t i = 0; i < details->Count(); ++i)
        if (TDataRecordDetailRelation* relation = details->Get(i); relation->IsMasterDependent())
            relation->ApplyChanges();
}

// ---------------------------------------------------------------------------------------------
// Attributes

void TDataRecord::GetChangedAttributes(ILogAttributes* AChangedAttributes) {
    if (!AChangedAttributes) return;
    for (int32_t i = 0; i < FieldCount(); ++i) {
        TClassField* field = fFields->Get(i);
        if (!field->IsValue() || field->IsCalculated() || !GetValueIsChangedByIndex(i)) continue;
        // The changed mark is not enough for the log: a value edited from 5 to 7 and back to 5
        // equals its old value and is left out here.
        if (Value(i).SameValue(GetOldValueByIndex(i))) continue;
        AChangedAttributes->AddOrUpdate(field->GetName(), Value(i), GetOldValueByIndex(i));
    }
}

void TDataRecord::CopyAttributes(IAttributes* AAttributes) {
    if (!AAttributes) return;
    AAttributes->Clear();
    for (int32_t i = 0; i < FieldCount(); ++i)
        AAttributes->Add(NameOfField(i), Value(i));
}

namespace {
// Copied lookup fields are the fields below level 0.
bool TakesInitialValue(TClassField* AField, bool ACopyExact) {
    return ACopyExact || AField->GetLevel() > 0 || (AField->IsValue() && !AField->IsAutoGenerated());
}
} // namespace

void TDataRecord::InitializeAttributes(IAttributes* AAttributes, bool ACopyExact) {
    for (int32_t i = 0; AAttributes && i < AAttributes->Count(); ++i) {
        TRef<IAttribute> attribute = AAttributes->Get(i);
        const int32_t at = IndexOfField(attribute->GetName());
        if (at >= 0 && TakesInitialValue(fFields->Get(at), ACopyExact))
            SetValueByIndex(at, attribute->GetValue());
    }
}

void TDataRecord::InitializeAttributes(TDataRecord* ASource, bool ACopyExact) {
    for (int32_t i = 0; ASource && i < ASource->FieldCount(); ++i) {
        const int32_t at = IndexOfField(ASource->NameOfField(i));
        if (at >= 0 && TakesInitialValue(fFields->Get(at), ACopyExact))
            SetValueByIndex(at, ASource->Value(i));
    }
}

// Presets the record from a filter: an equality supplies its own value, the day operators supply a
// date. Only the top items of the condition are read, and an item counts only if its operator is
// also in AConditionOperators. A set with none of the four operators throws, even when the
// condition is null.
void TDataRecord::InitializeAttributesFromCondition(ICondition* ACondition,
                                                    TConditionOperators AConditionOperators) {
    const bool equal = AConditionOperators.Contains(coEqual);
    const bool yesterday = AConditionOperators.Contains(coYesterday);
    const bool today = AConditionOperators.Contains(coToday);
    const bool tomorrow = AConditionOperators.Contains(coTomorrow);
    if (!equal && !yesterday && !today && !tomorrow)
        throw Exception(QStringLiteral(
            "InitializeAttributesFromCondition možete pozvati samo sa relacijama: =, Juče, Danas i Sutra"));
    // The day is read once, so that all items count from the same date even if midnight passes
    // during the loop.
    const QDate date = ConditionNow().date();
    const auto day = [&date](int32_t AOffset) {
        const QDate d = date.addDays(AOffset);
        return TVariant::FromDate(EncodeDateTime(d.year(), d.month(), d.day()));
    };
    for (int32_t i = 0; ACondition && i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        const int32_t at = IndexOfField(item->GetFieldName());
        if (at < 0) continue;
        TVariant value;
        switch (item->GetOperator()) {
        case coEqual:
            if (equal) value = item->Value();
            break;
        case coYesterday:
            if (yesterday) value = day(-1);
            break;
        case coToday:
            if (today) value = day(0);
            break;
        case coTomorrow:
            if (tomorrow) value = day(1);
            break;
        default:
            break;
        }
        if (VarIsNullOrEmptyOrClear(value)) continue;
        SetValueByIndex(at, value);
        // Setting the key alone does not fill the copied fields. Setting the found lookup record
        // again does; if none is found, only the key has been written.
        if (fFields->Get(at)->IsLookup())
            if (TDataRecord* lookup = GetLookupValue(at)) SetLookupValue(at, lookup);
    }
}

// ---------------------------------------------------------------------------------------------
// TDataRecords

ITransaction* TDataRecords::Transaction() const {
    // A dependent set works in its master's transaction. The master's GetTransaction may in turn
    // ask the set it stands in, so nested details reach the nearest transaction above them. The
    // set's own transaction serves only when it is not dependent or has no master.
    if (GetIsMasterDependent())
        if (TDataRecord* master = GetMasterRecord()) return master->GetTransaction();
    return fTransaction.get();
}

void TDataRecords::CheckMasterRule() {
    if (fMasterRecordRelation && !fMasterRecordRelation->RuleCalculated()) fMasterRecordRelation->CheckRule();
}

void TDataRecords::InsertDefaultLookupRecord() {
    if (fMasterRecordRelation && fMasterRecordRelation->IsLookup())
        if (TDataRecord* first = fMasterRecordRelation->DefaultValueRecord()) Insert(0, first, false, false);
}

bool TDataRecords::GetLockEvents() {
    if (TRecords::GetLockEvents()) return true;
    TDataRecord* master = GetMasterRecord();
    return master && master->GetLockEvents();
}

// Dropping the calculated mark makes the next CheckMasterRule work the rule out again, so that a
// reopened set does not run on the rule of its last opening.
void TDataRecords::Close() {
    TRecords::Close();
    if (fMasterRecordRelation) fMasterRecordRelation->SetRuleCalculated(false);
}

bool TDataRecords::GetIsMasterDependent() const {
    return fMasterRecordRelation && fMasterRecordRelation->IsMasterDependent();
}

TDataRecord* TDataRecords::GetMasterRecord() const {
    return fMasterRecordRelation ? fMasterRecordRelation->OwnerRecord() : nullptr;
}

void TDataRecords::DoEditMaster() {
    if (!GetIsMasterDependent()) return;
    if (TDataRecord* master = GetMasterRecord(); master && !master->IsEditing()) master->Edit();
}

// Recurses into the detail sets of every record. Asking for the relations also builds those that
// do not exist yet.
void TDataRecords::Expand() {
    for (int32_t i = 0; i < Count(); ++i) {
        TDataRecordDetailRelations* details = Get<TDataRecord>(i)->GetDetailRelations();
        for (int32_t d = 0; d < details->Count(); ++d)
            details->Get(d)->Records()->Expand();
    }
}

void TDataRecords::BeforeAdd() {
    // The master goes into edit mode before the detail is added, since AfterAdd marks it as
    // modified.
    DoEditMaster();
    TRecords::BeforeAdd();
}

void TDataRecords::AfterAdd(TRecord* ARecord) {
    TRecords::AfterAdd(ARecord);
    // A record that exists only here is nobody else's to change.
    static_cast<TDataRecord*>(ARecord)->SetExclusivelyLocked(true);
    static_cast<TDataRecord*>(ARecord)->InitMasterDependentValues();
    if (GetIsMasterDependent())
        if (TDataRecord* master = GetMasterRecord()) master->SetModified(true);
}
