// Relations of a data record.
#include "Client/model/Client.Relations.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Resources.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Condition.h"
#include "Common/Common.Query.h"
#include "Common/Common.Sorting.h"
#include "Common/Common.Utils.h"

namespace {

// The field name a rule text names: what follows its first dot, or the whole text.
QString AfterFirstDot(const QString& AText) {
    // Only the first dot splits: "A.B.C" gives "B.C", and "A" comes back whole because indexOf
    // answers -1.
    const qsizetype dot = AText.indexOf(u'.');
    return dot < 0 ? AText : AText.mid(dot + 1);
}

// The static inside the function is built on the first call, so a resolver can be installed at any
// time, even during static initialisation. Setter and LookupQuery work on this one object.
TScriptDataClassResolver& ScriptDataClassResolver() {
    static TScriptDataClassResolver resolver;
    return resolver;
}

// The script class the scripts made of the class when they first imported it, while it lives.
TRef<IBaseInterface> ImportedScriptClass(IDataClass* AClass) {
    auto* cls = dynamic_cast<TDataClass*>(AClass);
    return cls && cls->_js_class_instance ? TRef<IBaseInterface>(cls->_js_class_instance) : TRef<IBaseInterface>();
}

// Wider than the null test in ProcesRule: an empty string counts as nothing here, while there it
// stays an ordinary value to compare with.
bool IsNothing(const TVariant& AValue) {
    return VarIsNullOrEmptyOrClear(AValue) || (AValue.IsString() && AValue.AsString().isEmpty());
}

} // namespace

// An empty function is allowed: LookupQuery then falls back to the script class kept on the data
// class itself.
void SetScriptDataClassResolver(TScriptDataClassResolver AResolver) {
    ScriptDataClassResolver() = std::move(AResolver);
}

// ---------------------------------------------------------------------------------------------
// TDataRecordRelation

TDataRecordRelation::TDataRecordRelation(TDataRecord* AOwnerRecord)
    : fOwnerRecord(AOwnerRecord), fRule(new TCondition()), fSort(new TSorting()) {}

// The record set is reference-counted and may outlive the relation, so its link back must be cut
// here.
TDataRecordRelation::~TDataRecordRelation() {
    Detach();
}

// Cuts both links but keeps fRecords, which others may still be using. The comparison with this
// matters because the set may by now belong to another relation, whose link must stay. Calling it
// twice does no harm.
void TDataRecordRelation::Detach() {
    fOwnerRecord = nullptr;
    if (fRecords && fRecords->MasterRecordRelation() == this) fRecords->SetMasterRecordRelation(nullptr);
}

TSession* TDataRecordRelation::OwnerSession() const {
    return fOwnerRecord ? fOwnerRecord->ClientSession() : nullptr;
}

// Without an owner record or its session the message is dropped, so callers need no check of their
// own.
void TDataRecordRelation::ReportScriptProblem(const QString& AText) const {
    if (TSession* session = OwnerSession()) session->Error(2, AText);
}

// Assigns into the relation's own condition object. A record set that already exists gets the new
// rule at the next CheckRule, not here.
void TDataRecordRelation::SetRule(ICondition* ACondition) {
    Assert(ACondition != nullptr, "Records relation must have relation rule!");
    fRule->Assign(ACondition);
}

void TDataRecordRelation::SetSort(ISorting* ASorting) {
    if (ASorting)
        fSort->Assign(ASorting);
    else
        fSort->Clear();
}

// Adds to the sorting already held, while the overload taking an ISorting replaces it and clears
// it for null.
void TDataRecordRelation::SetSort(const QString& AFieldName, const QString& ADirection) {
    fSort->Add(AFieldName, ADirection);
}

// Creates an unopened set with no condition, not stored in fRecords. Records() uses it for the
// relation's lasting set; the lookup code uses it for short-lived sets that read a single record.
TRef<TDataRecords> TDataRecordRelation::NewRelatedRecords(IDataClass* AClass) const {
    auto* cls = AClass ? dynamic_cast<TDataClass*>(AClass) : nullptr;
    Assert(cls != nullptr, "A record relation needs the data class of its records!");
    TRef<TDataRecords> set(new TDataRecords(OwnerSession(), cls));
    if (fOwnerRecord) {
        // What the owner's set denies, the related set denies too.
        set->SetDataDenyRights(fOwnerRecord->DataDenyRights());
        // The related records take part in the owner's transaction, so both are read and saved
        // together.
        set->SetTransaction(fOwnerRecord->GetTransaction());
    }
    return set;
}

// Creates the set on first use and returns the same one afterwards. It neither applies the rule
// nor opens the set: CheckRule does the former, and the detail relation's override the latter. An
// owner is needed only for the creation, so a detached relation still returns a set it already
// has.
TDataRecords* TDataRecordRelation::Records() {
    if (fRecords) return fRecords.get();
    Assert(fOwnerRecord != nullptr, "A record relation without its owner record has no records!");
    fRecords = NewRelatedRecords(fDataClass.get());
    fRecords->SetMasterRecordRelation(this);
    // The name joins owner, kind and relation: owner ID text "17" and a detail relation "Lines"
    // give "17_Detail_Lines".
    fRecords->SetName(fOwnerRecord->GetIDText() +
                      (IsLookup() ? QStringLiteral("_Lookup_") : QStringLiteral("_Detail_")) + fName);
    fRecords->SetLabel(fLabel);
    // OptionsIfAny is used so that an owner without options does not get them just because a
    // related set is made.
    if (TDataRecordsOptions* options = fOwnerRecord->OptionsIfAny()) fRecords->Options()->Assign(*options);
    return fRecords.get();
}

// A set that was never created has no changes, so none is created for this.
void TDataRecordRelation::ApplyChanges() {
    if (fRecords) fRecords->ApplyChanges();
}

// Copies the rule into the set's condition and replaces the field references there with the
// owner's current values. fRule keeps its references, so this can run again after the owner
// changes. Example: a rule comparing with the reference "Order.ID", on an owner whose ID is 7,
// makes the set compare with 7, and fSubstituted notes the field's index with 7.
void TDataRecordRelation::CheckRule() {
    if (!fRecords) return;
    ICondition* condition = fRecords->Condition();
    condition->Assign(fRule.get());
    // ProcesRule only appends. Values left from an earlier run would make IsRuleModified report a
    // change although the condition is up to date.
    fSubstituted.clear();
    if (fOwnerRecord) ProcesRule(condition, &fSubstituted);
    fRecords->Sorting()->Assign(fSort.get());
    fRuleCalculated = true;
}

// Works in place, so it must be given a copy and never fRule itself. Nested conditions are handled
// by recursion into the same ASubstituted list; LookupQuery passes no list, as it does not track
// later changes.
void TDataRecordRelation::ProcesRule(ICondition* ACondition,
                                     std::vector<std::pair<int32_t, TVariant>>* ASubstituted) {
    if (!ACondition || !fOwnerRecord) return;
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        if (item->IsItemList()) {
            if (TRef<ICondition> sub = item->GetSubCondition()) ProcesRule(sub.get(), ASubstituted);
            continue;
        }
        // Items without the reference flag hold plain values and must not be read as field names.
        if (!item->GetReference()) continue;
        bool anyNull = false;
        TRef<IParameters> params = item->GetParams();
        for (int32_t p = 0; params && p < params->Count(); ++p) {
            TRef<IParameter> param = params->Get(p);
            const QString text = V2Str(param->GetValue());
            const int32_t field = fOwnerRecord->IndexOfField(AfterFirstDot(text));
            if (field < 0) {
                ReportScriptProblem(
                    Format("Lookup Query Condition for %s references non-existent field %s in %s!", fName,
                           text, fOwnerRecord->GetDataClass()->GetName()));
                continue;
            }
            const TVariant value = fOwnerRecord->GetValueByIndex(field);
            param->SetValue(value);
            if (ASubstituted) ASubstituted->emplace_back(field, value);
            // One null among several parameters is enough to turn the whole item into a null test,
            // since in SQL a comparison such as "= NULL" matches no row.
            if (VarIsNullOrEmptyOrClear(value)) anyNull = true;
        }
        // After the parameters: an operator change may rebuild them.
        if (anyNull) item->SetOperator(coIsNull);
        // The parameters now hold values. With the flag left on, a second pass would take those
        // values for field names.
        item->SetReference(false);
    }
}

namespace {
// The first reference parameter, at any depth, whose value differs from the owner's field it names.
bool ReferenceDiffers(ICondition* ACondition, TDataRecord* AOwner) {
    for (int32_t i = 0; i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        if (item->IsItemList()) {
            if (TRef<ICondition> sub = item->GetSubCondition(); sub && ReferenceDiffers(sub.get(), AOwner))
                return true;
            continue;
        }
        // ProcesRule clears the flag on the items it has handled, so this finds references that
        // are still unresolved, such as those in a condition changed after CheckRule.
        if (!item->GetReference()) continue;
        TRef<IParameters> params = item->GetParams();
        for (int32_t p = 0; params && p < params->Count(); ++p) {
            TRef<IParameter> param = params->Get(p);
            const int32_t field = AOwner->IndexOfField(AfterFirstDot(V2Str(param->GetValue())));
            if (field >= 0 && !param->GetValue().SameValue(AOwner->GetValueByIndex(field))) return true;
        }
    }
    return false;
}
} // namespace

// Tells whether the set's condition no longer fits the owner's values. Without a set, with an
// empty condition or with an empty rule there is nothing to compare, and the answer is false.
// ConditionCreated is asked before Condition() is touched.
bool TDataRecordRelation::IsRuleModified() {
    if (!fOwnerRecord || !fRecords || !fRecords->ConditionCreated() || fRecords->Condition()->Count() == 0 ||
        fRule->Count() == 0)
        return false;
    // Compares the values noted by CheckRule with the present ones: a noted pair (3, 7) with field
    // 3 now holding 8 means modified. The index check skips fields the owner no longer has.
    for (const auto& [field, value] : fSubstituted)
        if (field < fOwnerRecord->FieldCount() && !value.SameValue(fOwnerRecord->GetValueByIndex(field)))
            return true;
    return ReferenceDiffers(fRecords->Condition(), fOwnerRecord);
}

// ---------------------------------------------------------------------------------------------
// TDataRecordDetailRelation

TDataRecords* TDataRecordDetailRelation::Records() {
    TDataRecords* set = TDataRecordRelation::Records();
    // Details are read on first access, but not for a new owner, which has no saved details yet;
    // its set is returned unopened to be filled.
    if (fOwnerRecord && !fOwnerRecord->IsNew() && !set->IsOpened()) set->Open();
    return set;
}

// RecordsCreated is asked first so that copying does not create and read details the source never
// used. In that case, or without a source, this relation's own set is emptied if it exists.
void TDataRecordDetailRelation::CopyDetailRecords(TDataRecordDetailRelation* ASource) {
    if (ASource && ASource->RecordsCreated()) {
        Records()->Assign(ASource->Records());
    } else if (fRecords) {
        fRecords->Clear();
    }
}

// ---------------------------------------------------------------------------------------------
// TDataRecordLookupRelation

TDataRecordLookupRelation::TDataRecordLookupRelation(TDataRecord* AOwnerRecord)
    : TDataRecordRelation(AOwnerRecord) {
    fType = TDataClassTypes::LookupDependency;
}

TDataRecordLookupRelation::~TDataRecordLookupRelation() = default;

// A link to SYS$DATA holds a record ID instead of a key value to query for, so FetchLookupRecord
// reads it by ID.
bool TDataRecordLookupRelation::IsDataLink() const {
    TClassFieldLookupDefinition* definition = Definition();
    return definition &&
           definition->GetDataClass().compare(QLatin1String("SYS$DATA"), Qt::CaseInsensitive) == 0;
}

// Null stands for a detached relation, a missing lookup field and a field the owner does not have;
// GetLookupRecord treats them all as "nothing to look up".
TVariant TDataRecordLookupRelation::OwnerValue() const {
    if (!fOwnerRecord || !fLookupField) return TVariant::Null();
    const int32_t at = fOwnerRecord->IndexOfField(fLookupField->GetName());
    return at < 0 ? TVariant::Null() : fOwnerRecord->GetValueByIndex(at);
}

// Returns what is already known and never reads, unlike GetLookupRecord.
TDataRecord* TDataRecordLookupRelation::CachedLookupRecord() const {
    return fLookupRecord.get();
}

// Gives the choices of a list lookup: from the record's script function "lookupData" if it has
// one, else from Records(). Other kinds of lookup get null.
TDataRecords* TDataRecordLookupRelation::LookupRecords() {
    if (!IsListLookup() || !fOwnerRecord) return nullptr;
    // Whether the function exists is asked once per relation and remembered; the function itself
    // is called again on each request.
    if (!fLookupRecordsFuncCheck) {
        fLookupRecordsFuncCheck = true;
        fLookupRecordsFunc = ScriptBinding()->FunctionExists(fOwnerRecord, QStringLiteral("lookupData"));
    }
    if (!fLookupRecordsFunc) return Records();
    const TVariant answer = ScriptBinding()->Call(fOwnerRecord, QStringLiteral("lookupData"),
                                                  TVariantArray{fLookupField->GetName()}, {}, {});
    auto* set = dynamic_cast<TDataRecords*>(TRecords::FromVariant(answer));
    if (!set) return nullptr;
    // The script's set takes the place of the relation's own, which must lose its link back first.
    // The new set is not given this relation as master, so it keeps whatever master it has.
    if (set != fRecords.get()) {
        if (fRecords && fRecords->MasterRecordRelation() == this) fRecords->SetMasterRecordRelation(nullptr);
        fRecords = set;
    }
    return set;
}

// Builds the query of a search or master lookup. A script function "lookupQuery" decides alone if
// it exists; otherwise the query comes from the rule or, without one, from the class's searchable
// fields. Empty values become parameters for the user to fill in.
TRef<IQuery> TDataRecordLookupRelation::LookupQuery() {
    if (!(IsSearchLookup() || IsMasterLookup()) || !fOwnerRecord) return {};
    if (!fLookupQueryFuncCheck) {
        fLookupQueryFuncCheck = true;
        fLookupQueryFunc = ScriptBinding()->FunctionExists(fOwnerRecord, QStringLiteral("lookupQuery"));
    }
    if (fLookupQueryFunc) {
        const TVariant answer = ScriptBinding()->Call(fOwnerRecord, QStringLiteral("lookupQuery"),
                                                      TVariantArray{fLookupField->GetName()}, {}, {});
        // An answer that is no query gives an empty result, with no fallback to the built query.
        if (!answer.IsInterface() || !answer.RawInterface()) return {};
        auto* base = dynamic_cast<IBaseInterface*>(answer.RawInterface());
        return TRef<IQuery>(base ? dynamic_cast<IQuery*>(base->_obj()) : nullptr);
    }
    IDataClass* lookupClass = fDataClass.get();
    if (!lookupClass) return {};
    TSession* session = OwnerSession();
    const TScriptDataClassResolver& resolve = ScriptDataClassResolver();
    // An installed resolver has the final word: if it returns nothing, the class's own script
    // class is not tried.
    TRef<IBaseInterface> scriptClass = resolve ? resolve(session, lookupClass) : ImportedScriptClass(lookupClass);
    if (!scriptClass) {
        const QString js = lookupClass->GetJSName();
        ReportScriptProblem(
            Format("Lookup Query cannot be created on a class that was never used. You must call 'import "
                   "{%s} from \"class:%s\"' at least once!",
                   js, js));
        return {};
    }
    TRef<ITransaction> transaction(fOwnerRecord->GetTransaction());
    if (!transaction) transaction = session->AcquireTransaction();
    TRef<IStorages> working = lookupClass->GetWorkingStorages();
    TRef<IQuery> query =
        transaction->Query(working ? working->ToArray() : TStorageArray(), lookupClass, QString(), true);
    if (!query) return {};
    if (auto* marked = dynamic_cast<TQuery*>(query.get())) {
        marked->_jsFlages = 1;
        marked->_jsDataClass = scriptClass;
        // The form's commands run the query's script "select" and hand it to the class's search:
        // it belongs to the session's scripts as a query a script made does.
        if (!marked->_js_context && session && session->GetJSContext()) {
            marked->_js_context = session->GetJSContext();
            marked->js_track(true);
        }
    }
    // A copy, because the next steps overwrite references and empty values that fRule must keep
    // for later queries.
    TRef<ICondition> condition(new TCondition());
    condition->Assign(fRule.get());
    if (fRule->Count() > 0) {
        ProcesRule(condition.get());
    } else if (TClassFields* fields = lookupClass->GetNormalizedFields()) {
        // The caption field names a record as a user knows it: typed text is looked for there too.
        const TClassField* caption = fields->CaptionField();
        for (int32_t i = 0; i < fields->Count(); ++i) {
            TClassField* field = fields->Get(i);
            if (!field->VisibilityFlags().testFlag(TDataClassField::VisibilityBit::inSearch) && field != caption)
                continue;
            const bool text = field->DataType() == TDataClassField::dtFixString ||
                              field->DataType() == TDataClassField::dtVarString;
            // Joins with "or" from the second field on. A caption NAME of text type and a
            // searchable number CODE give: NAME containing ? or CODE equal to ?.
            if (condition->Count() > 0) condition->Or();
            // The empty value is deliberate: ProcesRuleParams looks for such values and puts a
            // query parameter in their place.
            condition->Where(field->FullName(), text ? coContaining : coEqual, TVariant());
        }
    }
    // Must run before Where, so that the condition given to the query already carries its
    // parameters.
    ProcesRuleParams(query.get(), condition.get());
    query->Where(condition.get());
    // A query without any condition would not narrow the search at all, so it is reported and
    // withheld.
    if (condition->Count() == 0) {
        ReportScriptProblem(
            Format("Search lookup field %s must have either defined condition or data class %s itself "
                   "must have at least one field with 'Search' visibility flag.",
                   fLookupField->GetName(), lookupClass->GetName()));
        return {};
    }
    return query;
}

// Turns each empty value of a known field into a query parameter, nested conditions included.
// Values the rule or the owner record has already set stay fixed, and items that take no value are
// passed over.
void TDataRecordLookupRelation::ProcesRuleParams(IQuery* AQuery, ICondition* ACondition) {
    TClassFields* fields = fDataClass ? fDataClass->GetNormalizedFields() : nullptr;
    for (int32_t i = 0; fields && i < ACondition->Count(); ++i) {
        TRef<IConditionItem> item = ACondition->Get(i);
        if (item->IsItemList()) {
            if (TRef<ICondition> sub = item->GetSubCondition()) ProcesRuleParams(AQuery, sub.get());
            continue;
        }
        if (item->GetReference() || !item->ConditionHasValue()) continue;
        TClassField* field = fields->ByName(AfterFirstDot(item->GetFieldName()));
        if (!field) continue;
        TRef<IParameters> params = item->GetParams();
        const int32_t count = params ? params->Count() : 0;
        for (int32_t p = 0; p < count; ++p) {
            TRef<IParameter> param = params->Get(p);
            if (!IsNothing(param->GetValue())) continue;
            QString name = field->GetLabel();
            // Several parameters of one item need different names: with the label "Price", a list
            // of three gives "Price0", "Price1" and "Price2", and a range gets the from and to
            // texts. A single one keeps the plain label.
            if (count > 1) {
                if (item->GetOperator() == coBetween)
                    name += u' ' + (p == 0 ? ClientResources::SFrom : ClientResources::STo);
                else
                    name += QString::number(p);
            }
            TRef<TQueryParameter> made(new TQueryParameter(name, item->GetOperator(), TVariant(),
                                                           fDataClass.get(), field, TVariant()));
            AQuery->Parameters()->Add(made.get());
            // The same object sits in the query's parameter list and in the condition, so a value
            // entered through the list also reaches the condition.
            param->SetValue(TVariant(static_cast<IQueryParameter*>(made.get())));
        }
    }
}

// Reads the record without storing it anywhere. The owner record must exist and AValue must not be
// empty; GetLookupRecord checks both before calling.
TRef<TDataRecord> TDataRecordLookupRelation::FetchLookupRecord(const TVariant& AValue) {
    TClassFieldLookupDefinition* definition = Definition();
    auto* cls = dynamic_cast<TDataClass*>(fDataClass.get());
    if (!definition || !cls) return {};
    TSession* session = OwnerSession();
    ITransaction* transaction = fOwnerRecord->GetTransaction();
    if (IsDataLink()) {
        TRef<IData> data = session->RecordRead(transaction, cls, fOwnerRecord->GetStorage(), V2Str(AValue));
        if (!data || data->GetRecordsCount() == 0) return {};
        // Made without a set; GetLookupRecord appends it to the relation's set if there is one.
        TRef<TDataRecord> record(new TDataRecord(session, cls, nullptr));
        record->SetTransaction(transaction);
        record->Load(data.get(), 0);
        return record;
    }
    TRef<TDataRecords> set = NewRelatedRecords(cls);
    // For a lookup into CITY by the key ID, the value 5 gives the condition CITY.ID = 5. One
    // record is enough, hence the limit below.
    set->Condition()->Where(definition->GetDataClass() + u'.' + definition->GetKeyField(), coEqual, AValue);
    set->Options()->MaxRecordCount = 1;
    set->Open();
    // The set is released on return; the reference keeps the record alive beyond it.
    return TRef<TDataRecord>(set->First<TDataRecord>());
}

// Tries the remembered record, then the relation's set, and only then a read. A found record stays
// remembered until SetLookupRecord replaces it, and the owner's value is not compared again. A
// failed search is not remembered, so the next call repeats it.
TDataRecord* TDataRecordLookupRelation::GetLookupRecord() {
    if (fLookupRecord || !fOwnerRecord) return fLookupRecord.get();
    const TVariant value = OwnerValue();
    if (IsNothing(value)) return nullptr;
    TClassFieldLookupDefinition* definition = Definition();
    if (!definition) return nullptr;
    if (fRecords)
        fLookupRecord = static_cast<TDataRecord*>(fRecords->Find(definition->GetKeyField(), value, false));
    if (!fLookupRecord) {
        fLookupRecord = FetchLookupRecord(value);
        // Appending lets a later Find meet the record without another read. fRecords is used
        // directly because Records() would create a set just for this.
        if (fLookupRecord && fRecords) fRecords->Append(fLookupRecord.get(), false, true, true);
    }
    return fLookupRecord.get();
}

// Null only forgets the record, so the next GetLookupRecord searches again by the owner's value.
// The ID check keeps a record from entering the set twice.
void TDataRecordLookupRelation::SetLookupRecord(TDataRecord* ARecord) {
    if (ARecord == fLookupRecord.get()) return;
    fLookupRecord = ARecord;
    // The record stays its own set's.
    if (ARecord && fRecords && !fRecords->GetByID(ARecord->GetID()))
        fRecords->Append(ARecord, false, true, false);
}

// Returns the record of the field's default value. It is stored in the field definition, so
// relations sharing that definition read it once. The option that disables initialisation prevents
// only the read: a record already held is still returned.
TDataRecord* TDataRecordLookupRelation::SmartGetDefaultValue() {
    TClassFieldLookupDefinition* definition = Definition();
    if (!definition || !fOwnerRecord) return nullptr;
    TDataRecordsOptions* options = fOwnerRecord->OptionsIfAny();
    auto* cls = dynamic_cast<TDataClass*>(dynamic_cast<IDataClass*>(definition->DataClassObject()));
    if (!definition->DefaultValueRecord() && !(options && options->DisableLookupInitilization) && cls &&
        !IsNothing(fLookupField->GetDefaultValue())) {
        TRef<TDataRecords> set = NewRelatedRecords(cls);
        set->Condition()->Where(definition->GetDataClass() + u'.' + definition->GetKeyField(), coEqual,
                                fLookupField->GetDefaultValue());
        set->Options()->MaxRecordCount = 1;
        set->Open();
        if (TDataRecord* first = set->First<TDataRecord>())
            definition->SetDefaultValueRecord(TRef<IBaseInterface>(static_cast<IzevRecord*>(first)));
    }
    // The definition's reference keeps the record alive after the set above is gone; the returned
    // pointer is not owned by the caller.
    const TRef<IBaseInterface>& held = definition->DefaultValueRecord();
    return held ? dynamic_cast<TDataRecord*>(held->_obj()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// TDataRecordDetailRelations

TDataRecordDetailRelations::~TDataRecordDetailRelations() {
    Clear();
}

// Relations are reference-counted and may be held elsewhere. Detaching them first keeps such a
// relation from pointing to an owner record that is gone.
void TDataRecordDetailRelations::Clear() {
    for (const TRef<TDataRecordDetailRelation>& relation : fList)
        relation->Detach();
    fList.clear();
}

TDataRecordDetailRelation* TDataRecordDetailRelations::Get(const QString& AName) const {
    for (const TRef<TDataRecordDetailRelation>& relation : fList)
        if (relation->Name().compare(AName, Qt::CaseInsensitive) == 0) return relation.get();
    return nullptr;
}

// Several details may use the same class; the one added first is returned. Relations without a
// class are skipped.
TDataRecordDetailRelation* TDataRecordDetailRelations::GetByDataClassName(const QString& AName) const {
    for (const TRef<TDataRecordDetailRelation>& relation : fList)
        if (relation->DataClass() &&
            relation->DataClass()->GetName().compare(AName, Qt::CaseInsensitive) == 0)
            return relation.get();
    return nullptr;
}

// ARule must not be null, as SetRule asserts it, while a null ASort means no sorting. Names are
// not checked for duplicates, and Get(AName) finds the first.
TDataRecordDetailRelation* TDataRecordDetailRelations::Add(TDataClassTypes::DependencyType AType,
                                                           IDataClass* ADataClass, const QString& AName,
                                                           const QString& ALabel, ICondition* ARule,
                                                           ISorting* ASort) {
    TRef<TDataRecordDetailRelation> relation(new TDataRecordDetailRelation(fOwnerRecord));
    relation->SetType(AType);
    relation->SetDataClass(ADataClass);
    relation->SetName(AName);
    relation->SetLabel(ALabel);
    relation->SetRule(ARule);
    relation->SetSort(ASort);
    // Taken before the relation joins the list, so the index equals its position, starting at 0.
    relation->SetIndex(Count());
    fList.push_back(relation);
    return relation.get();
}

// Relations are paired by position, which is why both records must have the same number of them.
// Without a source, each detail set that exists is emptied.
void TDataRecordDetailRelations::CopyDetailRecords(TDataRecordDetailRelations* ASource) {
    Assert(!ASource || ASource->Count() == Count(),
           "CopyDetailRecords can be called only on the same data class record");
    for (int32_t i = 0; i < Count(); ++i)
        fList[size_t(i)]->CopyDetailRecords(ASource ? ASource->Get(i) : nullptr);
}

// ---------------------------------------------------------------------------------------------
// TDataRecordLookupRelations

TDataRecordLookupRelations::~TDataRecordLookupRelations() {
    Clear();
}

void TDataRecordLookupRelations::Clear() {
    for (const auto& entry : fDict)
        entry.second->Detach();
    fDict.clear();
}

// Creates the relation when a lookup field is first asked for. Entries are matched by the field
// object itself, not by its name.
TDataRecordLookupRelation* TDataRecordLookupRelations::Get(TClassField* AField) {
    if (!AField || AField->GetKind() != TDataClassField::LookUp) return nullptr;
    for (const auto& entry : fDict)
        if (entry.first == AField) return entry.second.get();
    return Add(AField);
}

TDataRecordLookupRelation* TDataRecordLookupRelations::Get(const QString& AName) {
    const int32_t at = fOwnerRecord->IndexOfField(AName);
    return at < 0 ? nullptr : Get(fOwnerRecord->__Fields()->Get(at));
}

// Expects a lookup field, which Get has checked, whose definition has a condition, because SetRule
// refuses null.
TDataRecordLookupRelation* TDataRecordLookupRelations::Add(TClassField* AField) {
    TRef<TDataRecordLookupRelation> relation(new TDataRecordLookupRelation(fOwnerRecord));
    relation->SetLookupField(AField);
    TClassFieldLookupDefinition* definition = AField->GetLookUp();
    relation->SetDataClass(dynamic_cast<IDataClass*>(definition->DataClassObject()));
    relation->SetName(AField->GetName());
    relation->SetLabel(AField->GetLabel());
    relation->SetRule(definition->GetCondition().get());
    if (!definition->GetSortField().isEmpty())
        relation->SetSort(definition->GetSortField(), definition->GetSortOrder());
    // Comes after SetLookupField, since the default value is taken from that field. It may open a
    // record set, so the first request for a relation can cost a read.
    relation->SetDefaultValueRecord(relation->SmartGetDefaultValue());
    relation->SetIndex(Count());
    fDict.emplace_back(AField, relation);
    return relation.get();
}

void TDataRecordLookupRelations::CopyLookupRecords(TDataRecordLookupRelations* ASource) {
    // Copying from itself would clear the very list it is about to walk through.
    Assert(ASource != this, "CopyLookupRecords can not be called on itself.");
    // Without a source the present relations stay, unlike CopyDetailRecords, which empties the
    // sets.
    if (!ASource) return;
    Clear();
    for (const auto& entry : ASource->fDict) {
        TDataRecordLookupRelation* mine = Get(entry.first);
        // Only records the source has already found are passed on, so copying reads no lookup
        // records through the source; the others are looked up when needed.
        if (mine) mine->SetLookupRecord(entry.second->CachedLookupRecord());
    }
}
