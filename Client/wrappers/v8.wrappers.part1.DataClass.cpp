// The host classes the generated data-class modules stand on.
#include "Client/wrappers/v8.wrappers.part1.DataClass.h"

#include "Client/v8/v8.Properties.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Security.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// Descriptions

TDataClassJS::TDataClassJS(TDataClass* ADataClass, TDataClassJS* AParent, const QString& AName,
                           const QString& AJSName, const QString& AAlias)
    : fDataClass(ADataClass), fParent(AParent), fName(AName), fJSName(AJSName), fAlias(AAlias) {}

// The class points back to its description without keeping it alive, so the pointer is cleared
// here. It is cleared only while it still names this object: a later root description of the same
// class may have taken the place, and must stay registered.
TDataClassJS::~TDataClassJS() {
    if (fDataClass && fDataClass->_js_class_instance == this) fDataClass->_js_class_instance = nullptr;
}

TDataClass* TDataClassJS::DataClass() const {
    return fDataClass.get();
}

IDataClass* TDataClassJS::GetIDataClass() const {
    return fDataClass ? static_cast<IDataClass*>(fDataClass.get()) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Fields

TClassFieldJS::TClassFieldJS(TClassField* AField, int32_t AIndex)
    : fField(AField), fFieldIndex(AIndex), fSource(AField ? AField->GetSource() : QString()) {}

TClassFieldJS::~TClassFieldJS() = default;

// The class the field itself belongs to. For a field reached through a lookup this is the
// looked-up class, not the one the path starts from; RootDataClass gives that.
TDataClass* TClassFieldJS::DataClass() const {
    return fDataClass ? fDataClass->DataClass() : nullptr;
}

// Climbs the parent fields to the top one and takes its class description. For City reached
// through an order's Customer field, DataClass is the customer class and the root is the order
// class.
TDataClassJS* TClassFieldJS::RootDataClassJS() const {
    return fParent ? fParent->RootDataClassJS() : fDataClass.get();
}

TDataClass* TClassFieldJS::RootDataClass() const {
    TDataClassJS* root = RootDataClassJS();
    return root ? root->DataClass() : nullptr;
}

QString TClassFieldJS::ScriptFieldDataClassName() {
    TDataClass* cls = DataClass();
    return cls ? cls->GetName() : QString();
}

QString TClassFieldJS::ScriptRootDataClassName() {
    TDataClass* cls = RootDataClass();
    return cls ? cls->GetName() : QString();
}

// A field object made with a negative index has no definition behind it. This getter and those
// below then answer with a neutral value (text type, zero, empty text or false) instead of
// failing.
TDataClassField::DataType TClassFieldJS::DataType() const {
    return fField ? fField->DataType() : TDataClassField::dtVarString;
}

int32_t TClassFieldJS::Size() const {
    return fField ? fField->GetSize() : 0;
}

int32_t TClassFieldJS::Level() const {
    return fField ? fField->GetLevel() : 0;
}

QString TClassFieldJS::Label() const {
    return fField ? fField->GetLabel() : QString();
}

QString TClassFieldJS::Hint() const {
    return fField ? fField->GetHint() : QString();
}

QString TClassFieldJS::FormatDisplay() const {
    return fField ? fField->GetFormatDisplay() : QString();
}

QString TClassFieldJS::FormatEdit() const {
    return fField ? fField->GetFormatEdit() : QString();
}

// Without a definition the variant holds an empty text, not undefined; DisplayHeight does the
// same.
TVariant TClassFieldJS::DisplayWidth() const {
    return TVariant(fField ? fField->GetDisplayWidth() : QString());
}

TVariant TClassFieldJS::DisplayHeight() const {
    return TVariant(fField ? fField->GetDisplayHeight() : QString());
}

QString TClassFieldJS::DefaultValue() const {
    return fField ? V2Str(fField->GetDefaultValue()) : QString();
}

// A true answer also proves that fField is set, which LookupFields relies on when it uses the
// definition without a further test.
bool TClassFieldJS::IsLookup() const {
    return fField && fField->IsLookup();
}

bool TClassFieldJS::IsLookupByReference() const {
    return fField && fField->IsLookupByReference();
}

bool TClassFieldJS::IsLookupNotByReference() const {
    return fField && fField->IsLookupNotByReference();
}

// An alias replaces only the field's own part and the parents' parts stay. A field CITY with alias
// X under a parent CUSTOMER with alias C gives "C_X".
QString TClassFieldJS::FullName() const {
    const QString own = fAlias.isEmpty() ? fName : fAlias;
    return fParent ? fParent->FullName() + u'_' + own : own;
}

// Follows the same rule as FullName with the script names and dots, as in "Customer.City". The
// refusal in TClassFieldJSHelper::_new shows this path to the script's writer.
QString TClassFieldJS::FullNameJS() const {
    const QString own = fAlias.isEmpty() ? fJSName : fAlias;
    return fParent ? fParent->FullNameJS() + u'.' + own : own;
}

QString TClassFieldJS::FullLabel() const {
    return fParent ? fParent->FullLabel() + u'/' + Label() : Label();
}

// The parent contributes its alias alone if it has one, which cuts off everything above it. CITY
// under CUSTOMER with alias C is "C_CITY"; without that alias it is "CUSTOMER_CITY". The field's
// own alias is not used here.
QString TClassFieldJS::sql_Name() const {
    return fParent ? fParent->sql_AliasOrName() + u'_' + fName : fName;
}

// An alias stands for the whole name, parents included, whereas FullName keeps the parents' parts
// before it.
QString TClassFieldJS::sql_AliasOrName() const {
    return fAlias.isEmpty() ? sql_Name() : fAlias;
}

// Built from plain names at each level. Aliases never enter, so the path stays the same when a
// query renames a field.
QString TClassFieldJS::sql_FieldPath() const {
    return fParent ? fParent->sql_FieldPath() + u'_' + fName : fName;
}

// The top field of the path decides: its source, with its class's alias in front. Without
// AForceClassAlias a class that has no alias adds nothing and the source stands bare; with it the
// class's name serves in place of the missing alias.
QString TClassFieldJS::sql_SourceRoot(bool AForceClassAlias) const {
    if (fParent) return fParent->sql_SourceRoot(AForceClassAlias);
    if (!fDataClass) return fSource;
    const QString prefix = AForceClassAlias ? fDataClass->sql_AliasOrName() : fDataClass->sql_Alias();
    return prefix.isEmpty() ? fSource : prefix + u'_' + fSource;
}

// For a nested field the root comes first, then the parents' names, then the field's own source.
// With class alias T, a top field CUSTOMER of source CUST and a child of source CITY, the result
// is "T_CUST_CUSTOMER_CITY". A top field gives the root alone, "T_CUST".
QString TClassFieldJS::sql_Source(bool AForceClassAlias) const {
    const QString root = sql_SourceRoot(AForceClassAlias);
    return fParent ? root + u'_' + fParent->sql_FieldPath() + u'_' + fSource : root;
}

// Reads each field of the looked-up class as a script property of this object, by its script name
// and in the definition's order. The values are thus whatever the script object gives under those
// names. The list is empty for a field that is no lookup or whose looked-up class has no fields.
QList<TVariant> TClassFieldJS::LookupFields() {
    QList<TVariant> result;
    if (!IsLookup()) return result;
    TClassFields* fields = fField->GetLookUp() ? fField->GetLookUp()->GetFields() : nullptr;
    for (int32_t i = 0; fields && i < fields->Count(); ++i)
        result.append(ScriptBinding()->Get(this, fields->Get(i)->GetJavaScriptName()));
    return result;
}

// Makes a second script object for the same field in the same context, differing only in its
// aggregate. The aggregate is always the argument; one this field already carries is not passed
// on. The class description and the parent are shared, not copied, so the names and SQL paths come
// out the same.
TClassFieldJS* TClassFieldJS::Copy(const QString& AAggregate) const {
    auto* copy = ForScript(new TClassFieldJS(fField, fFieldIndex), static_cast<Tv8Context*>(_js_context));
    copy->fDataClass = fDataClass;
    // The constructor has set the definition's source; this puts back the one this object really
    // uses, which SetSource may have changed.
    copy->fSource = fSource;
    copy->fName = fName;
    copy->fJSName = fJSName;
    copy->fAlias = fAlias;
    copy->fParent = fParent;
    copy->fAggregate = AAggregate;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Record fields

TDataRecordFieldJS::TDataRecordFieldJS(TDataRecord* ARecord, int32_t AIndex)
    : fRecord(ARecord), fIndex(AIndex), fField(ARecord->__Fields()->Get(AIndex)) {}

TDataRecordFieldJS::~TDataRecordFieldJS() = default;

TDataRecord* TDataRecordFieldJS::Record() const {
    return fRecord.get();
}

// Null means that the value carries no host object. A variant may hold one as a bare object or
// behind an interface, and the two need different ways out. An empty interface is turned away
// before the conversion.
Tv8Object* HostObjectOf(const TVariant& AValue) {
    if (AValue.VType() == varObject) return dynamic_cast<Tv8Object*>(AValue.RawObject());
    if (!AValue.IsInterface() || !AValue.RawInterface()) return nullptr;
    return TTypeHelper::VariantAsObject<Tv8Object>(AValue);
}

// ---------------------------------------------------------------------------------------------
// Helpers

namespace TDataClassJSHelper {

TDataClassJS* _new(Tv8Context* AContext, const QString& AName, const QString& AJSName, const QString& AAlias,
                   TDataClassJS* AParent) {
    TSession& session = Wrappers::ContextSession(AContext);
    TDataClass* cls = session.GetDataClasses()->ClassByName(AName);
    // Temporary classes are not found in the session's list by name, so they are tried second and
    // by their script name. A session class therefore wins over a temporary one.
    if (!cls) cls = TTemporaryDataClass::GetByJSName(AJSName);
    if (!cls)
        throw EAssertionFailed(Format("Cannot create %s record object because Data Class cannot be found. Data Class "
                                      "index is incorect. Please, check JavaScript generation.!",
                                      AName));
    auto* description = ForScript(new TDataClassJS(cls, AParent, AName, AJSName, AAlias), AContext);
    // Only a description without a parent is registered with the class. A nested one, made for a
    // lookup's path, must not displace it. The class keeps the first context it is given, but the
    // newest root description replaces the one before; the destructor of TDataClassJS allows for
    // that.
    if (!AParent) {
        if (!cls->_js_context) cls->_js_context = AContext;
        cls->_js_class_instance = description;
    }
    return description;
}

} // namespace TDataClassJSHelper

namespace TClassFieldJSHelper {

TClassFieldJS* _new(Tv8Context* AContext, TDataClassJS* ADataClass, int32_t AIndex, const QString& ASource,
                    const QString& AName, const QString& AJSName, TClassFieldJS* AParent) {
    TDataClass* cls = ADataClass ? ADataClass->DataClass() : nullptr;
    TClassFields* fields = cls ? cls->GetNormalizedFields() : nullptr;
    TClassField* field = nullptr;
    // A negative index stands for a field object without definition (the bootstrap's "all").
    if (AIndex >= 0) {
        // The index counts in the class's normalized fields, so the generated module and that list
        // must agree. With 12 fields, 11 is the last valid index and 12 raises. A missing class or
        // field list raises as well.
        if (!fields || AIndex >= fields->Count())
            throw EAssertionFailed(Format("Cannot find data class field at position %d in the data class %s. Check "
                                          "data class JavaScript generation.!",
                                          AIndex, ADataClass ? ADataClass->NameJS() : QString()));
        field = fields->Get(AIndex);
    }
    // Checked before the object is made, so a refused path leaves nothing behind. For parent
    // Order.Customer and field City the text refuses "Order.Customer.City" and suggests
    // "Order.CustomerCity", the parent's path and the name joined without a dot.
    if (AParent && AParent->IsLookupNotByReference()) {
        const QString parent = AParent->FullNameJS();
        Wrappers::Refuse(QStringLiteral("Cannot use field ") + parent + u'.' + AName + QStringLiteral(" because ") +
                         parent + QStringLiteral(" is not-by-reference lookup field. Try using ") + parent + AName +
                         QStringLiteral(" if exists.!"));
    }
    auto* result = ForScript(new TClassFieldJS(field, AIndex), AContext);
    result->SetDataClassJS(ADataClass);
    // Replaces the source the constructor took from the definition with the one the caller passes,
    // even an empty one.
    result->SetSource(ASource);
    result->SetName(AName);
    result->SetNameJS(AJSName);
    result->SetParent(AParent);
    return result;
}

} // namespace TClassFieldJSHelper

namespace TDataRecordFieldJSSHelper {

// A lookup field takes either a record, stored as the looked-up record, or any other value, stored
// directly by index. Any other field, including one without a definition, refuses a host object
// before the record is touched.
void _set_value(TDataRecordFieldJS* AField, const TVariant& AValue) {
    TDataRecord* record = AField->Record();
    TClassField* field = AField->Field();
    if (field && field->IsLookup()) {
        if (auto* lookup = dynamic_cast<TDataRecord*>(TRecord::FromVariant(AValue)))
            record->SetLookupValue(AField->Index(), lookup);
        else
            record->SetValueByIndex(AField->Index(), AValue);
        return;
    }
    if (HostObjectOf(AValue))
        throw Tv8Exception::CreateFmt(
            3, QStringLiteral("Invalid parameter! Cannot set record object as field value for non-lookup field %s."),
            field ? field->GetName() : QString());
    record->SetValueByIndex(AField->Index(), AValue);
}

// A lookup field reads as its record, or as undefined when GetLookupValue gives none. It does not
// fall back to the stored value, so a plain value written through _set_value is not read back as
// such here.
TVariant _get_value(TDataRecordFieldJS* AField) {
    TDataRecord* record = AField->Record();
    TClassField* field = AField->Field();
    if (field && field->IsLookup()) {
        TDataRecord* lookup = record->GetLookupValue(AField->Index());
        return lookup ? lookup->AsVariant() : TVariant();
    }
    return record->GetValueByIndex(AField->Index());
}

} // namespace TDataRecordFieldJSSHelper

namespace TDataRecordJS {

namespace {

// The session's user of that name, else its group; none for a name neither holds.
IGrantee* GranteeByName(TSession* ASession, const QString& AName) {
    if (!ASession) return nullptr;
    if (TUser* user = ASession->GetUsers()->GetByName(AName)) return user;
    if (TGroup* group = ASession->GetGroups()->GetByName(AName)) return group;
    return nullptr;
}

} // namespace

// One entry for each name in the access list that is still a user or group of the session. Names
// that resolve to neither are left out, so the result can be shorter than the list. A record
// without security gives an empty result.
std::vector<TDataRecordRightJS*> rights(TDataRecord* ARecord) {
    std::vector<TDataRecordRightJS*> result;
    ClientSecurity::TSecurity* security = ARecord ? ARecord->Security() : nullptr;
    if (!security) return result;
    for (const QString& name : security->GranteesInACL()) {
        IGrantee* grantee = GranteeByName(ARecord->ClientSession(), name);
        if (!grantee) continue;
        result.push_back(ForScript(new TDataRecordRightJS(grantee, security->AllowedRights(grantee).ToArray(),
                                                          security->DeniedRights(grantee).ToArray()),
                                   static_cast<Tv8Context*>(ARecord->_js_context)));
    }
    return result;
}

std::vector<TRightJS*> availableRights(TDataRecord* ARecord) {
    std::vector<TRightJS*> result;
    ClientSecurity::TSecurity* security = ARecord ? ARecord->Security() : nullptr;
    TRightInfos* infos = security ? security->AvailableRights() : nullptr;
    // The test of infos stands in the loop's condition, so a record without security or without a
    // rights list falls through to the empty result.
    for (int32_t i = 0; infos && i < infos->Count(); ++i) {
        TRightInfo* info = infos->Get(i);
        result.push_back(ForScript(new TRightJS(info->GetLabel(), info->GetRight(), info->EffectiveRights().ToArray()),
                                   static_cast<Tv8Context*>(ARecord->_js_context)));
    }
    return result;
}

QStringList maximumRight(TDataRecord* ARecord) {
    ClientSecurity::TSecurity* security = ARecord ? ARecord->Security() : nullptr;
    return security ? security->MaximumRights().ToArray() : QStringList();
}

// A text is handed to TRights whole; an array's elements are turned to text and added one by one
// to an empty set. Any other value, undefined included, gives the empty set and does not raise, so
// grantRights can be called with only one of its two sides filled.
TRights RightsOf(const TVariant& AValue) {
    if (AValue.IsString()) return TRights(AValue.AsString());
    TRights rights;
    if (!AValue.IsArray()) return rights;
    for (int32_t i = 0; i < AValue.ArrayCount(); ++i)
        rights = rights + V2Str(AValue.GetElement(i));
    return rights;
}

// Without a record or its security the call does nothing and reports nothing. ResetLogChanges
// comes after the grant, and only when there was one; revokeRights keeps the same order.
void grantRights(TDataRecord* ARecord, IGrantee* AGrantee, const TVariant& AAllow, const TVariant& ADeny) {
    ClientSecurity::TSecurity* security = ARecord ? ARecord->Security() : nullptr;
    if (!security) return;
    security->GrantRights(AGrantee, RightsOf(AAllow), RightsOf(ADeny));
    ARecord->ResetLogChanges();
}

void revokeRights(TDataRecord* ARecord, IGrantee* AGrantee) {
    ClientSecurity::TSecurity* security = ARecord ? ARecord->Security() : nullptr;
    if (!security) return;
    security->RevokeRights(AGrantee);
    ARecord->ResetLogChanges();
}

// An index out of range is ignored without an error.
void _internal_set_value_by_index(TDataRecord* ARecord, int32_t AIndex, const TVariant& AValue, int32_t AVarType) {
    if (AIndex < 0 || AIndex >= ARecord->FieldCount()) return;
    // Null and undefined pass through unconverted, so a missing value does not turn into a zero or
    // an empty text. A value already of the wanted type is passed on as it is; only the rest is
    // converted, such as the text "12" when an integer is asked for.
    const bool asIs = AValue.VType() == TVarType(AVarType) || AValue.IsNull() || AValue.IsEmpty();
    ARecord->InternalSetValueByIndex(AIndex, asIs ? AValue : AValue.AsType(TVarType(AVarType)), true);
}

// Returns null for a missing record or an index out of range, where TDataRecordFieldJS's
// constructor would use both unchecked. Each call makes a new field object.
TDataRecordFieldJS* _field_get(TDataRecord* ARecord, int32_t AIndex) {
    if (!ARecord || AIndex < 0 || AIndex >= ARecord->FieldCount()) return nullptr;
    return ForScript(new TDataRecordFieldJS(ARecord, AIndex), static_cast<Tv8Context*>(ARecord->_js_context));
}

// Text is taken as a field name, even when it looks like a number: "3" is looked up by name and 3
// is a position. A value that is no number becomes -1, which _field_get answers with null.
TDataRecordFieldJS* getField(TDataRecord* ARecord, const TVariant& AFieldIndexOrName) {
    if (!ARecord) return nullptr;
    if (AFieldIndexOrName.IsString()) return _field_get(ARecord, ARecord->IndexOfField(AFieldIndexOrName.AsString()));
    return _field_get(ARecord, V2Int(AFieldIndexOrName, -1));
}

} // namespace TDataRecordJS

namespace TDataRecordsJS {

// The script function is called for each comparison and its integer answer is used as the order of
// the two records. The same record set is returned, sorted in place, so calls can be chained;
// without a function it comes back unsorted.
TRecords* _sort(TRecords* ARecords, Tv8Callable* ACallable) {
    if (!ARecords || !ACallable) return ARecords;
    ARecords->Sort(
        [ACallable](TRecord* A, TRecord* B) {
            return int(ACallable->CallAsFunction<int32_t, TRecord*, TRecord*>(nullptr, {}, {}, A, B));
        },
        true);
    return ARecords;
}

// The script function is asked for the records that a given record depends on. An answer that is
// no array counts as no dependencies, and elements that are not records are dropped, so neither
// stops the sort.
TRecords* _topological_sort(TRecords* ARecords, Tv8Callable* ACallable) {
    if (!ARecords || !ACallable) return ARecords;
    ARecords->TopologicalSort([ACallable](TRecord* ARecord) {
        std::vector<TRecord*> dependencies;
        const TVariant answer = ACallable->CallAsFunction<TVariant, TRecord*>(nullptr, {}, {}, ARecord);
        for (int32_t i = 0; answer.IsArray() && i < answer.ArrayCount(); ++i)
            if (TRecord* record = TRecord::FromVariant(answer.GetElement(i))) dependencies.push_back(record);
        return dependencies;
    });
    return ARecords;
}

} // namespace TDataRecordsJS

