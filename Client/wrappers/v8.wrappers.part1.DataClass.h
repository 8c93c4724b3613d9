// The host classes the generated data-class modules stand on: the description of a data class as
// one query source ("__class"), a field of it as a query term reached directly or through lookups
// ("__field"), one field of one record ("__record_field"), the rights of a record ("Right",
// "__recordRight"), and the rights, value and field members of records and record sets. The SQL
// naming operations give the query builder the aliases and column paths it writes. Script thread
// only; nothing here locks.
#pragma once

#include "Client/v8/v8.Classes.h"
#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.ItemConversions.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Security.h"

#include <QString>
#include <QStringList>

#include <vector>

class TClassField;
class TDataClass;
class TDataRecord;
class TDataRecords;
class TRecords;

// A data class as one source of a query: its names, its alias within the query and the
// description through which it was reached.
class TDataClassJS : public Tv8Object, public IScriptDataClassInfo {
    Q_GADGET
    QV_OBJECT(TDataClassJS)
public:
    TDataClassJS(TDataClass* ADataClass, TDataClassJS* AParent, const QString& AName, const QString& AJSName,
                 const QString& AAlias);
    ~TDataClassJS() override;

    TDataClass* DataClass() const;
    IDataClass* GetIDataClass() const;
    const QString& NameJS() const { return fJSName; }
    const QString& Name() const { return fName; }
    const QString& sql_Name() const { return fName; }
    TDataClassJS* ParentDataClassJS() const { return fParent.get(); }
    const QString& sql_Alias() const { return fAlias; }
    QString sql_AliasPrefix() const { return fAlias.isEmpty() ? QString() : fAlias + u'_'; }
    const QString& sql_AliasOrName() const { return fAlias.isEmpty() ? fName : fAlias; }
    QString sql_AliasOrNamePrefix() const {
        const QString& name = sql_AliasOrName();
        return name.isEmpty() ? QString() : name + u'_';
    }

    // Conversions of script values see the class described.
    TDataClass* ScriptDataClass() override { return DataClass(); }

private:
    TRef<TDataClass> fDataClass;
    TRef<TDataClassJS> fParent;
    QString fName;
    QString fJSName;
    QString fAlias;
};

// One field of a data class as a query term; a field reached through lookup fields keeps the
// lookup field it was reached through as its parent.
class TClassFieldJS : public Tv8Object, public IAttributeField, public IScriptFieldInfo {
    Q_GADGET
    QV_OBJECT(TClassFieldJS)
public:
    // The source comes from the definition when there is one; no aggregate, no parent.
    TClassFieldJS(TClassField* AField, int32_t AIndex);
    ~TClassFieldJS() override;

    TDataClassJS* DataClassJS() const { return fDataClass.get(); }
    TDataClass* DataClass() const;
    TDataClassJS* RootDataClassJS() const;
    TDataClass* RootDataClass() const;
    TClassField* Field() const { return fField; }
    int32_t FieldIndex() const { return fFieldIndex; }
    TDataClassField::DataType DataType() const;
    int32_t Size() const;
    int32_t Level() const;
    QString Label() const;
    QString Hint() const;
    QString FormatDisplay() const;
    QString FormatEdit() const;
    TVariant DisplayWidth() const;
    TVariant DisplayHeight() const;
    QString DefaultValue() const;
    bool IsLookup() const;
    bool IsLookupByReference() const;
    bool IsLookupNotByReference() const;
    const QString& NameJS() const { return fJSName; }
    const QString& Name() const { return fName; }
    const QString& Alias() const { return fAlias; }
    const QString& sql_Alias() const { return fAlias; }
    const QString& sql_Aggregate() const { return fAggregate; }
    const QString& Source() const { return fSource; }
    TClassFieldJS* ParentFieldJS() const { return fParent.get(); }
    QString FullName() const;
    QString FullNameJS() const;
    QString FullLabel() const;
    QString sql_Name() const;
    QString sql_AliasOrName() const;
    QString sql_FieldPath() const;
    QString sql_SourceRoot(bool AForceClassAlias) const;
    QString sql_Source(bool AForceClassAlias) const;
    // The value of the named property of the field's script object (Tv8Object::Get); lookupFields
    // reads one per field of the lookup definition.
    QList<TVariant> LookupFields();

    // An attribute made from the field takes its name and its definition's label, width and type.
    QString AttributeFieldName() override { return Name(); }
    TClassField* AttributeFieldDefinition() override { return Field(); }
    // Sort, group and summary items made from the field take its class, names and path.
    QString ScriptFieldDataClassName() override;
    QString ScriptFieldName() override { return Name(); }
    QString ScriptFieldAlias() override { return Alias(); }
    IScriptFieldInfo* ScriptParentField() override { return ParentFieldJS(); }
    QString ScriptRootDataClassName() override;
    QString ScriptSqlAliasOrName() override { return sql_AliasOrName(); }

    // A copy of every name, the alias and the parent, with the aggregate given.
    TClassFieldJS* Copy(const QString& AAggregate) const;

    void SetDataClassJS(TDataClassJS* AValue) { fDataClass = AValue; }
    void SetSource(const QString& AValue) { fSource = AValue; }
    void SetName(const QString& AValue) { fName = AValue; }
    void SetNameJS(const QString& AValue) { fJSName = AValue; }
    void SetAlias(const QString& AValue) { fAlias = AValue; }
    void SetParent(TClassFieldJS* AValue) { fParent = AValue; }

private:
    TClassField* fField;
    int32_t fFieldIndex;
    TRef<TDataClassJS> fDataClass;
    QString fSource;
    QString fName;
    QString fJSName;
    QString fAlias;
    QString fAggregate;
    TRef<TClassFieldJS> fParent;
};

// One field of one record: its definition and its value.
class TDataRecordFieldJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TDataRecordFieldJS)
public:
    TDataRecordFieldJS(TDataRecord* ARecord, int32_t AIndex);
    ~TDataRecordFieldJS() override;

    TDataRecord* Record() const;
    int32_t Index() const { return fIndex; }
    TClassField* Field() const { return fField; }

private:
    TRef<TDataRecord> fRecord;
    int32_t fIndex;
    TClassField* fField;
};

// A right a record offers: its label, its code and the codes it stands for.
class TRightJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TRightJS)
public:
    TRightJS(const QString& AName, const QString& ACode, const QStringList& AEffective)
        : fName(AName), fCode(ACode), fEffective(AEffective) {}
    QString fName;
    QString fCode;
    QStringList fEffective;
};

// What one grantee holds on a record.
class TDataRecordRightJS : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TDataRecordRightJS)
public:
    TDataRecordRightJS(IGrantee* AGrantee, const QStringList& AAllowed, const QStringList& ADenied)
        : fGrantee(AGrantee), fAllowed(AAllowed), fDenied(ADenied) {}
    TRef<IGrantee> fGrantee;
    QStringList fAllowed;
    QStringList fDenied;
};

namespace TDataClassJSHelper {
// "__class" constructed: the class by database name among the session's classes, else among the
// temporary classes of query results; a description without parent becomes the class's own.
TDataClassJS* _new(Tv8Context* AContext, const QString& AName, const QString& AJSName, const QString& AAlias,
                   TDataClassJS* AParent);
} // namespace TDataClassJSHelper

namespace TClassFieldJSHelper {
// "__field" constructed; a negative index (-1: all fields of the class) gives no definition.
TClassFieldJS* _new(Tv8Context* AContext, TDataClassJS* ADataClass, int32_t AIndex, const QString& ASource,
                    const QString& AName, const QString& AJSName, TClassFieldJS* AParent);
} // namespace TClassFieldJSHelper

namespace TDataRecordFieldJSSHelper {
// A record object to a lookup field sets the lookup; to any other field it is refused.
void _set_value(TDataRecordFieldJS* AField, const TVariant& AValue);
// The lookup record for a lookup field, the plain value otherwise.
TVariant _get_value(TDataRecordFieldJS* AField);
} // namespace TDataRecordFieldJSSHelper

namespace TDataRecordJS {
// The rights operations; a record without security gives empty results and changes nothing.
std::vector<TDataRecordRightJS*> rights(TDataRecord* ARecord);
std::vector<TRightJS*> availableRights(TDataRecord* ARecord);
QStringList maximumRight(TDataRecord* ARecord);
void grantRights(TDataRecord* ARecord, IGrantee* AGrantee, const TVariant& AAllow, const TVariant& ADeny);
void revokeRights(TDataRecord* ARecord, IGrantee* AGrantee);
// A text or an array of texts as a rights set; any other value gives no rights.
TRights RightsOf(const TVariant& AValue);
void _internal_set_value_by_index(TDataRecord* ARecord, int32_t AIndex, const TVariant& AValue,
                                  int32_t AVarType);
// None for an index outside the record's fields.
TDataRecordFieldJS* _field_get(TDataRecord* ARecord, int32_t AIndex);
// A text names a field, a number is its index.
TDataRecordFieldJS* getField(TDataRecord* ARecord, const TVariant& AFieldIndexOrName);
} // namespace TDataRecordJS

namespace TDataRecordsJS {
TRecords* _sort(TRecords* ARecords, Tv8Callable* ACallable);
TRecords* _topological_sort(TRecords* ARecords, Tv8Callable* ACallable);
} // namespace TDataRecordsJS

// A host object made for a script of the context: bound to it and tracked, so that releasing the
// context releases what the object's twin holds.
template <class T> T* ForScript(T* AObject, Tv8Context* AContext) {
    if (!AObject) return AObject;
    if (AContext) AObject->_js_context = AContext;
    AObject->js_track(true);
    return AObject;
}

// The engine's class of that script name for host class T, or a new one: the units of this part add
// their members to the classes they share.
template <class T> TClassTemplateT<T>* ScriptClassOf(Tv8Engine& AEngine, const QString& AName) {
    TClassTemplate* found = AEngine.GetClass(AName);
    if (found && found->ImplName() == QLatin1String(T::staticMetaObject.className()))
        return static_cast<TClassTemplateT<T>*>(found);
    return AEngine.AddClass<T>(AName);
}

// The record's host object behind a script value (a non-empty interface or an object reference to
// a host object), none for anything else.
Tv8Object* HostObjectOf(const TVariant& AValue);

