#include "v8.wrappers.part1.DataClass.h"

#include "v8.Properties.h"
#include "v8.wrappers.part1.TemporaryDataClass.h"

#include "Client.DataClass.h"
#include "Client.DataRecord.h"
#include "Client.DataRecords.h"
#include "Client.Grantees.h"
#include "Client.Security.h"
#include "Client.Session.h"

#include "Common.ClassFields.h"
#include "Common.Exception.h"
#include "Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// Descriptions

TDataClassJS::TDataClassJS(TDataClass* ADataClass, TDataClassJS* AParent, const QString& AName,
                           const QString& AJSName, const QString& AAlias)
    : fDataClass(ADataClass), fParent(AParent), fName(AName), fJSName(AJSName), fAlias(AAlias) {}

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

TDataClass* TClassFieldJS::DataClass() const {
    return fDataClass ? fDataClass->DataClass() : nullptr;
}

TDataClassJS* TClassFieldJS::RootDataClassJS() const {
    return fParent ? fParent->RootDataClassJS() : fDataClass.get();
}

TDataClass* TClassFieldJS::RootDataClass() const {
    TDataClassJS* root = RootDataClassJS();
    return root ? root->DataClass() : nullptr;
}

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

TVariant TClassFieldJS::DisplayWidth() const {
    return TVariant(fField ? fField->GetDisplayWidth() : QString());
}

TVariant TClassFieldJS::DisplayHeight() const {
    return TVariant(fField ? fField->GetDisplayHeight() : QString());
}

QString TClassFieldJS::DefaultValue() const {
    return fField ? V2Str(fField->GetDefaultValue()) : QString();
}

bool TClassFieldJS::IsLookup() const {
    return fField && fField->IsLookup();
}

bool TClassFieldJS::IsLookupByReference() const {
    return fField && fField->IsLookupByReference();
}

bool TClassFieldJS::IsLookupNotByReference() const {
    return fField && fField->IsLookupNotByReference();
}

QString TClassFieldJS::FullName() const {
    const QString own = fAlias.isEmpty() ? fName : fAlias;
    return fParent ? fParent->FullName() + u'_' + own : own;
}

QString TClassFieldJS::FullNameJS() const {
    const QString own = fAlias.isEmpty() ? fJSName : fAlias;
    return fParent ? fParent->FullNameJS() + u'.' + own : own;
}

QString TClassFieldJS::FullLabel() const {
    return fParent ? fParent->FullLabel() + u'/' + Label() : Label();
}

QString TClassFieldJS::sql_Name() const {
    return fParent ? fParent->sql_AliasOrName() + u'_' + fName : fName;
}

QString TClassFieldJS::sql_AliasOrName() const {
    return fAlias.isEmpty() ? sql_Name() : fAlias;
}

QString TClassFieldJS::sql_FieldPath() const {
    return fParent ? fParent->sql_FieldPath() + u'_' + fName : fName;
}

QString TClassFieldJS::sql_SourceRoot(bool AForceClassAlias) const {
    if (fParent) return fParent->sql_SourceRoot(AForceClassAlias);
    if (!fDataClass) return fSource;
    const QString prefix = AForceClassAlias ? fDataClass->sql_AliasOrName() : fDataClass->sql_Alias();
    return prefix.isEmpty() ? fSource : prefix + u'_' + fSource;
}

QString TClassFieldJS::sql_Source(bool AForceClassAlias) const {
    const QString root = sql_SourceRoot(AForceClassAlias);
    return fParent ? root + u'_' + fParent->sql_FieldPath() + u'_' + fSource : root;
}

QList<TVariant> TClassFieldJS::LookupFields() {
    QList<TVariant> result;
    if (!IsLookup()) return result;
    TClassFields* fields = fField->GetLookUp() ? fField->GetLookUp()->GetFields() : nullptr;
    for (int32_t i = 0; fields && i < fields->Count(); ++i)
        result.append(ScriptBinding()->Get(this, fields->Get(i)->GetJavaScriptName()));
    return result;
}

TClassFieldJS* TClassFieldJS::Copy(const QString& AAggregate) const {
    auto* copy = ForScript(new TClassFieldJS(fField, fFieldIndex), static_cast<Tv8Context*>(_js_context));
    copy->fDataClass = fDataClass;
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
    if (!cls) cls = TTemporaryDataClass::GetByJSName(AJSName);
    if (!cls)
        throw EAssertionFailed(Format("Cannot create %s record object because Data Class cannot be found. Data Class "
                                      "index is incorect. Please, check JavaScript generation.!",
                                      AName));
    auto* description = ForScript(new TDataClassJS(cls, AParent, AName, AJSName, AAlias), AContext);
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
    if (AIndex != -1) {
        if (!fields || AIndex < 0 || AIndex >= fields->Count())
            throw EAssertionFailed(Format("Cannot find data class field at position %d in the data class %s. Check "
                                          "data class JavaScript generation.!",
                                          AIndex, ADataClass ? ADataClass->NameJS() : QString()));
        field = fields->Get(AIndex);
    }
    if (AParent && AParent->IsLookupNotByReference()) {
        const QString parent = AParent->FullNameJS();
        Wrappers::Refuse(QStringLiteral("Cannot use field ") + parent + u'.' + AName + QStringLiteral(" because ") +
                         parent + QStringLiteral(" is not-by-reference lookup field. Try using ") + parent + AName +
                         QStringLiteral(" if exists.!"));
    }
    auto* result = ForScript(new TClassFieldJS(field, AIndex), AContext);
    result->SetDataClassJS(ADataClass);
    result->SetSource(ASource);
    result->SetName(AName);
    result->SetNameJS(AJSName);
    result->SetParent(AParent);
    return result;
}

} // namespace TClassFieldJSHelper

namespace TDataRecordFieldJSSHelper {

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

TRights RightsOf(const TVariant& AValue) {
    if (AValue.IsString()) return TRights(AValue.AsString());
    TRights rights;
    if (!AValue.IsArray()) return rights;
    for (int32_t i = 0; i < AValue.ArrayCount(); ++i)
        rights = rights + V2Str(AValue.GetElement(i));
    return rights;
}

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

void _internal_set_value_by_index(TDataRecord* ARecord, int32_t AIndex, const TVariant& AValue, int32_t AVarType) {
    if (AIndex < 0 || AIndex >= ARecord->FieldCount()) return;
    const bool asIs = AValue.VType() == TVarType(AVarType) || AValue.IsNull() || AValue.IsEmpty();
    ARecord->InternalSetValueByIndex(AIndex, asIs ? AValue : AValue.AsType(TVarType(AVarType)), true);
}

TDataRecordFieldJS* _field_get(TDataRecord* ARecord, int32_t AIndex) {
    if (!ARecord || AIndex < 0 || AIndex >= ARecord->FieldCount()) return nullptr;
    return ForScript(new TDataRecordFieldJS(ARecord, AIndex), static_cast<Tv8Context*>(ARecord->_js_context));
}

TDataRecordFieldJS* getField(TDataRecord* ARecord, const TVariant& AFieldIndexOrName) {
    if (!ARecord) return nullptr;
    if (AFieldIndexOrName.IsString()) return _field_get(ARecord, ARecord->IndexOfField(AFieldIndexOrName.AsString()));
    return _field_get(ARecord, V2Int(AFieldIndexOrName, -1));
}

} // namespace TDataRecordJS

namespace TDataRecordsJS {

TRecords* _sort(TRecords* ARecords, Tv8Callable* ACallable) {
    if (!ARecords || !ACallable) return ARecords;
    ARecords->Sort(
        [ACallable](TRecord* A, TRecord* B) {
            return int(ACallable->CallAsFunction<int32_t, TRecord*, TRecord*>(nullptr, {}, {}, A, B));
        },
        true);
    return ARecords;
}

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

// ---------------------------------------------------------------------------------------------
// Registration

namespace {

// The rights members of "__class" and "__record" alike: the record is the data class for the one.
template <class T, class F> void RegisterRights(TClassTemplateT<T>* AClass, F ARecordOf) {
    AClass->template Property<std::vector<TDataRecordRightJS*>>(
              QStringLiteral("rights"),
              [ARecordOf](Tv8Context*, T* AObject) { return TDataRecordJS::rights(ARecordOf(AObject)); }, nullptr,
              QStringLiteral("readonly rights: __recordRight[]"))
        ->template Property<std::vector<TRightJS*>>(
            QStringLiteral("availableRights"),
            [ARecordOf](Tv8Context*, T* AObject) { return TDataRecordJS::availableRights(ARecordOf(AObject)); },
            nullptr, QStringLiteral("readonly availableRights: Right[]"))
        ->template Property<QStringList>(
            QStringLiteral("maximumRight"),
            [ARecordOf](Tv8Context*, T* AObject) { return TDataRecordJS::maximumRight(ARecordOf(AObject)); },
            nullptr, QStringLiteral("readonly maximumRight: string[]"))
        ->template Function<void, TVariant, TVariant, TVariant>(
            QStringLiteral("grantRights"),
            [ARecordOf](Tv8Context*, T* AObject, const TVariant& AGrantee, const TVariant& AAllow,
                        const TVariant& ADeny) {
                TRef<IGrantee> grantee = TTypeHelper::VariantAsInterface<IGrantee>(AGrantee);
                TDataRecordJS::grantRights(ARecordOf(AObject), grantee.get(), AAllow, ADeny);
            },
            QStringLiteral("grantRights( grantee: Grantee, allow: string[], deny: string[] ): void"))
        ->template Function<void, TVariant>(
            QStringLiteral("revokeRights"),
            [ARecordOf](Tv8Context*, T* AObject, const TVariant& AGrantee) {
                TRef<IGrantee> grantee = TTypeHelper::VariantAsInterface<IGrantee>(AGrantee);
                TDataRecordJS::revokeRights(ARecordOf(AObject), grantee.get());
            },
            QStringLiteral("revokeRights( grantee: Grantee ): void"));
}

template <class T, class R> using TGetter = std::function<R(Tv8Context*, T*)>;

template <class T, class R> void ReadOnly(TClassTemplateT<T>* AClass, const QString& AName, TGetter<T, R> AGet) {
    AClass->template Property<R>(AName, std::move(AGet), nullptr);
}

void RegisterDescriptions(Tv8Engine& AEngine) {
    auto* cls = ScriptClassOf<TDataClassJS>(AEngine, QStringLiteral("__class"));
    cls->New<QString, QString, QString, TDataClassJS*>(
        [](Tv8Context* AContext, const QString&, V8Persistent, const QString& AName, const QString& AJSName,
           const QString& AAlias, TDataClassJS* const& AParent) {
            return TDataClassJSHelper::_new(AContext, AName, AJSName, AAlias, AParent);
        },
        QStringLiteral("constructor( dcDBName: string, dcJSname: string, dcAlias: string, parentClass?: __class )"));
    ReadOnly<TDataClassJS, QString>(cls, QStringLiteral("className"),
                                    [](Tv8Context*, TDataClassJS* A) { return A->NameJS(); });
    ReadOnly<TDataClassJS, QString>(cls, QStringLiteral("classAlias"),
                                    [](Tv8Context*, TDataClassJS* A) { return A->sql_Alias(); });
    ReadOnly<TDataClassJS, TDataClassJS*>(cls, QStringLiteral("classParent"),
                                          [](Tv8Context*, TDataClassJS* A) { return A->ParentDataClassJS(); });
    // What the generated "as" of every class-description class hands to its constructor.
    ReadOnly<TDataClassJS, QString>(cls, QStringLiteral("classDatabaseName"),
                                    [](Tv8Context*, TDataClassJS* A) { return A->Name(); });
    RegisterRights(cls, [](TDataClassJS* A) -> TDataRecord* { return A->DataClass(); });
}

void RegisterFields(Tv8Engine& AEngine) {
    auto* field = ScriptClassOf<TClassFieldJS>(AEngine, QStringLiteral("__field"));
    field->New<TDataClassJS*, int32_t, QString, QString, QString, TClassFieldJS*>(
        [](Tv8Context* AContext, const QString&, V8Persistent, TDataClassJS* const& ADataClass, const int32_t& AIndex,
           const QString& ASource, const QString& AName, const QString& AJSName, TClassFieldJS* const& AParent) {
            return TClassFieldJSHelper::_new(AContext, ADataClass, AIndex, ASource, AName, AJSName, AParent);
        },
        QStringLiteral("constructor( dataClass, fieldIndex, fieldSource, fieldName, fieldJSname, parent )"));
    using F = TClassFieldJS;
    ReadOnly<F, TDataClassJS*>(field, QStringLiteral("dataClass"), [](Tv8Context*, F* A) { return A->DataClassJS(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldName"), [](Tv8Context*, F* A) { return A->NameJS(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldFullName"), [](Tv8Context*, F* A) { return A->FullNameJS(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldDatabaseName"), [](Tv8Context*, F* A) { return A->Name(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldLabel"), [](Tv8Context*, F* A) { return A->Label(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldHint"), [](Tv8Context*, F* A) { return A->Hint(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldDefaultValue"),
                         [](Tv8Context*, F* A) { return A->DefaultValue(); });
    ReadOnly<F, int32_t>(field, QStringLiteral("fieldSize"), [](Tv8Context*, F* A) { return A->Size(); });
    ReadOnly<F, int32_t>(field, QStringLiteral("fieldIndex"), [](Tv8Context*, F* A) { return A->FieldIndex(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldSource"), [](Tv8Context*, F* A) { return A->Source(); });
    ReadOnly<F, QString>(field, QStringLiteral("fieldAlias"), [](Tv8Context*, F* A) { return A->Alias(); });
    ReadOnly<F, TClassFieldJS*>(field, QStringLiteral("fieldParent"),
                                [](Tv8Context*, F* A) { return A->ParentFieldJS(); });
    ReadOnly<F, bool>(field, QStringLiteral("isLookup"), [](Tv8Context*, F* A) { return A->IsLookup(); });
    for (const char* aggregate : {"COUNT", "MAX", "MIN", "AVG", "SUM"}) {
        const QString name = QLatin1String(aggregate);
        ReadOnly<F, TClassFieldJS*>(field, name, [name](Tv8Context*, F* A) { return A->Copy(name); });
    }
    ReadOnly<F, QList<TVariant>>(field, QStringLiteral("lookupFields"),
                                 [](Tv8Context*, F* A) { return A->LookupFields(); });
}

} // namespace

void RegisterDataClassJS(Tv8Engine& AEngine) {
    RegisterDescriptions(AEngine);
    RegisterFields(AEngine);
}
