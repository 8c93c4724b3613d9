// Sorting, grouping and summary items from what a script hands over.
#include "Client/model/Client.ItemConversions.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.DataClass.h"

namespace {

// The object a script value holds, or none.
TObject* ObjectOf(const TVariant& AValue) {
    if (!AValue.IsInterface() || !AValue.RawInterface()) return nullptr;
    auto* base = dynamic_cast<IBaseInterface*>(AValue.RawInterface());
    return base ? base->_obj() : nullptr;
}

// The host proxy of a plain script object; functions, arrays and promises are proxies of other
// classes.
Tv8Object* PlainScriptObject(TObject* AObject) {
    if (!AObject || qstrcmp(AObject->GetMetaObject()->className(), "Tv8JsObject") != 0) return nullptr;
    return dynamic_cast<Tv8Object*>(AObject);
}

// The text of a member when it is one.
bool TextMember(Tv8Object* AObject, const QString& AName, QString& AText) {
    const TVariant value = ScriptBinding()->Get(AObject, AName);
    if (!value.IsString()) return false;
    AText = value.AsString();
    return true;
}

// Data class and field of the item from "field" (false when it has no value or is neither a text
// nor a field object): a text names the field of no particular class; a
// field object gives its own names, or for a field along a lookup path the root class and the
// parent's SQL name joined to its own.
bool FieldOf(Tv8Object* AObject, QString& ADataClass, QString& AField) {
    const TVariant value = ScriptBinding()->Get(AObject, QStringLiteral("field"));
    if (value.IsString()) {
        if (value.AsString().isEmpty()) return false;
        ADataClass.clear();
        AField = value.AsString();
        return true;
    }
    auto* field = dynamic_cast<IScriptFieldInfo*>(ObjectOf(value));
    if (!field) return false;
    IScriptFieldInfo* parent = field->ScriptParentField();
    ADataClass = parent ? field->ScriptRootDataClassName() : field->ScriptFieldDataClassName();
    if (const QString alias = field->ScriptFieldAlias(); !alias.isEmpty())
        AField = alias;
    else if (parent)
        AField = parent->ScriptSqlAliasOrName() + u'_' + field->ScriptFieldName();
    else
        AField = field->ScriptFieldName();
    return true;
}

// The host item of class T the value holds (true), or the plain object to make one from (false,
// with APlain set when there is one).
template <class T> bool HostItem(const TVariant& AValue, TRef<T>& AItem, Tv8Object*& APlain) {
    AItem = nullptr;
    TObject* object = ObjectOf(AValue);
    if (auto* item = dynamic_cast<T*>(object)) {
        AItem = TRef<T>(item);
        return true;
    }
    APlain = PlainScriptObject(object);
    return false;
}

} // namespace

bool TSortingItemHelper::IsSortingItem(const TVariant& AValue, TRef<TSortingItem>& AItem) {
    Tv8Object* plain = nullptr;
    if (HostItem(AValue, AItem, plain)) return true;
    QString dataClass, field, sort;
    if (!plain || !FieldOf(plain, dataClass, field)) return false;
    AItem = TRef<TSortingItem>(new TSortingItem());
    AItem->SetDataClass(dataClass);
    AItem->SetField(field);
    AItem->SetSort(TextMember(plain, QStringLiteral("sorting"), sort) ? sort : QStringLiteral("asc"));
    return true;
}

bool TGroupingItemHelper::IsGroupingItem(const TVariant& AValue, TRef<TGroupingItem>& AItem) {
    Tv8Object* plain = nullptr;
    if (HostItem(AValue, AItem, plain)) return true;
    QString dataClass, field;
    if (!plain || !FieldOf(plain, dataClass, field)) return false;
    AItem = TRef<TGroupingItem>(new TGroupingItem());
    AItem->SetDataClass(dataClass);
    AItem->SetFieldName(field);
    return true;
}

bool TSummaryItemHelper::IsSummaryItem(const TVariant& AValue, TRef<TSummaryItem>& AItem) {
    Tv8Object* plain = nullptr;
    if (HostItem(AValue, AItem, plain)) return true;
    QString dataClass, field, text;
    if (!plain || !FieldOf(plain, dataClass, field)) return false;
    AItem = TRef<TSummaryItem>(new TSummaryItem());
    AItem->SetDataClass(dataClass);
    AItem->SetField(field);
    AItem->SetKind(TextMember(plain, QStringLiteral("kind"), text) ? text : QStringLiteral("sum"));
    AItem->SetPosition(TextMember(plain, QStringLiteral("position"), text) ? text : QStringLiteral("footer"));
    if (TextMember(plain, QStringLiteral("format"), text)) AItem->SetFormat(text);
    return true;
}

bool TDataClass::IsDataClassObject(const TVariant& AValue, TDataClass*& AClass) {
    AClass = nullptr;
    TObject* object = ObjectOf(AValue);
    if (auto* description = dynamic_cast<IScriptDataClassInfo*>(object))
        AClass = description->ScriptDataClass();
    else
        AClass = dynamic_cast<TDataClass*>(object);
    return AClass != nullptr;
}

bool TDataClass::IsDataClassObject(const TVariant& AValue, TRef<IDataClass>& AClass) {
    AClass = nullptr;
    TDataClass* cls = nullptr;
    if (IsDataClassObject(AValue, cls)) {
        AClass = TRef<IDataClass>(static_cast<IDataClass*>(cls));
        return true;
    }
    // A data class of another kind, by its interface.
    if (AValue.IsInterface() && AValue.RawInterface())
        AClass = TRef<IDataClass>(dynamic_cast<IDataClass*>(AValue.RawInterface()));
    return bool(AClass);
}

bool TDataClass::IsDataClassFieldObject(const TVariant& AValue, TClassField*& AField) {
    auto* field = dynamic_cast<IAttributeField*>(ObjectOf(AValue));
    AField = field ? field->AttributeFieldDefinition() : nullptr;
    return AField != nullptr;
}

TRef<TUIAttributes> TDataClass::AttributesLayout() {
    TRef<TUIAttributes> layout;
    if (!_js_class_instance) return layout;
    const TVariant value = ScriptBinding()->Get(_js_class_instance, QStringLiteral("attributesLayout"));
    if (!TUIAttributes::IsAttributesObject(Session(), value, layout)) layout = nullptr;
    return layout;
}
