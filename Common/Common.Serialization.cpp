#include "Common.Serialization.h"

#include "Common.Classes.h"
#include "Common.Serialization.Binary.h"
#include "Common.Serialization.JSON.h"
#include "Common.Serialization.XML.h"
#include "Common.Stream.h"

#include <QMetaClassInfo>
#include <QMetaMethod>

#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Enumeration converters

namespace {
struct TConverterRegistry {
    std::shared_mutex Lock;
    std::unordered_map<int, std::unique_ptr<TEnumerationConverter>> Map;
};
TConverterRegistry& Converters() {
    static TConverterRegistry registry;
    return registry;
}
} // namespace

void RegisterCustomEnumerationConverter(QMetaType type, TEnumerationToStringFunc toString,
                                        TEnumerationFromStringFunc fromString) {
    auto& reg = Converters();
    std::unique_lock lock(reg.Lock);
    if (reg.Map.count(type.id())) return;
    auto conv = std::make_unique<TEnumerationConverter>();
    conv->ToString = std::move(toString);
    conv->FromString = std::move(fromString);
    reg.Map.emplace(type.id(), std::move(conv));
}

const TEnumerationConverter* FindEnumerationConverter(int metaTypeId) {
    auto& reg = Converters();
    std::shared_lock lock(reg.Lock);
    auto it = reg.Map.find(metaTypeId);
    return it == reg.Map.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------------
// Reflection cache

namespace {
QByteArray AsciiLower(const QByteArray& s) {
    QByteArray r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

bool SameAsciiNoCase(const char* a, int alen, const QByteArray& b) {
    if (alen != b.size()) return false;
    for (int i = 0; i < alen; ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (x != b[i]) return false;
    }
    return true;
}

// The names listed by every "QV:<key>" class info of the chain.
bool ListedIn(const QMetaObject* mo, const char* key, const QByteArray& prop) {
    for (int i = 0; i < mo->classInfoCount(); ++i) {
        QMetaClassInfo ci = mo->classInfo(i);
        if (std::strcmp(ci.name(), key) != 0) continue;
        for (const QByteArray& n : QByteArray(ci.value()).split(','))
            if (n.trimmed() == prop) return true;
    }
    return false;
}

const char* ClassInfoValue(const QMetaObject* mo, const QByteArray& key) {
    const int i = mo->indexOfClassInfo(key.constData());
    return i < 0 ? nullptr : mo->classInfo(i).value();
}

TVarType DynArrayElementType(int id) {
    if (id == QMetaType::fromType<TBytes>().id()) return varByte;
    if (id == QMetaType::fromType<TIntegerDynArray>().id()) return varInteger;
    if (id == QMetaType::fromType<TInt64DynArray>().id()) return varInt64;
    if (id == QMetaType::fromType<TDoubleDynArray>().id()) return varDouble;
    if (id == QMetaType::fromType<TStringDynArray>().id()) return varOleStr;
    return varEmpty;
}

// Classifies a property; false for types the serializer does not handle (left out).
bool Classify(const QMetaProperty& p, TPropInfo& info) {
    const QMetaType mt = p.metaType();
    const int id = mt.id();
    info.MetaTypeId = id;
    info.ValueSize = int(mt.sizeOf());
    if (p.isFlagType()) {
        info.Kind = TPropKind::Set;
        info.Enum = p.enumerator();
        return true;
    }
    if (p.isEnumType()) {
        info.Kind = TPropKind::Enumeration;
        info.Enum = p.enumerator();
        info.IsSigned = !(mt.flags() & QMetaType::IsUnsignedEnumeration);
        info.Converter = FindEnumerationConverter(id);
        return true;
    }
    switch (id) {
    case QMetaType::Bool: info.Kind = TPropKind::Boolean; return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar: info.Kind = TPropKind::Integer; return true;
    case QMetaType::UShort:
    case QMetaType::UChar:
        info.Kind = TPropKind::Integer;
        info.IsSigned = false;
        return true;
    case QMetaType::UInt:
        info.Kind = TPropKind::Cardinal;
        info.IsSigned = false;
        return true;
    case QMetaType::Long:
    case QMetaType::LongLong: info.Kind = TPropKind::Int64; return true;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        info.Kind = TPropKind::UInt64;
        info.IsSigned = false;
        return true;
    case QMetaType::Char: info.Kind = TPropKind::AnsiChar; return true;
    case QMetaType::QChar:
    case QMetaType::Char16:
        info.Kind = TPropKind::WideChar;
        info.IsSigned = false;
        return true;
    case QMetaType::Double:
    case QMetaType::Float: info.Kind = TPropKind::Float; return true;
    case QMetaType::QString: info.Kind = TPropKind::UnicodeString; return true;
    case QMetaType::QByteArray: info.Kind = TPropKind::AnsiString; return true;
    case QMetaType::QStringList: info.Kind = TPropKind::StringList; return true;
    default: break;
    }
    if (id == qMetaTypeId<TVariant>()) {
        info.Kind = TPropKind::Variant;
        return true;
    }
    if (id == qMetaTypeId<TCurrency>()) {
        info.Kind = TPropKind::Currency;
        return true;
    }
    if (id == qMetaTypeId<TRef<IUnknown>>()) {
        info.Kind = TPropKind::Interface;
        return true;
    }
    if (TVarType el = DynArrayElementType(id); el != varEmpty) {
        info.Kind = TPropKind::DynArray;
        info.DynArrayElement = el;
        return true;
    }
    if ((mt.flags() & QMetaType::PointerToGadget) && mt.metaObject() &&
        mt.metaObject()->inherits(&TObject::staticMetaObject)) {
        info.Kind = TPropKind::Object;
        info.ObjectClass = mt.metaObject();
        return true;
    }
    return false;
}

int32_t ParseDefault(const TPropInfo& info, const char* text) {
    const QByteArray t = QByteArray(text).trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok) return v;
    if (t == "true" || t == "True") return 1;
    if (t == "false" || t == "False") return 0;
    if (info.Enum.isValid()) {
        const int e = info.Enum.keyToValue(t.constData(), &ok);
        if (ok) return e;
    }
    return NoDefault;
}

std::unique_ptr<TClassProps> BuildClassProps(const QMetaObject* mo) {
    auto cp = std::make_unique<TClassProps>();
    cp->MetaObject = mo;
    cp->Props.reserve(size_t(mo->propertyCount()));
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        TPropInfo info;
        if (!Classify(p, info)) continue;
        info.Name = QByteArray(p.name());
        info.LowerName = AsciiLower(info.Name);
        info.HasGetter = p.isReadable();
        info.HasSetter = p.isWritable();
        info.Owner = p.enclosingMetaObject();
        info.LocalIndex = p.relativePropertyIndex();
        if (info.Kind == TPropKind::Float &&
            (ListedIn(mo, "QV:DateTime", info.Name) || ListedIn(mo, "QV:Date", info.Name) ||
             ListedIn(mo, "QV:Time", info.Name)))
            info.Kind = TPropKind::DateTime;
        if (const char* d = ClassInfoValue(mo, "QV:Default:" + info.Name)) info.Default = ParseDefault(info, d);
        if (!p.isStored()) info.NeverStored = true;
        if (const char* s = ClassInfoValue(mo, "QV:Stored:" + info.Name)) {
            if (QByteArray(s) == "false") {
                info.NeverStored = true;
            } else {
                const int m = mo->indexOfMethod(QByteArray(s) + "()");
                if (m >= 0) info.StoredMethod = mo->method(m);
                if (m < 0)
                    throw ESerializationError(Format("Stored function %s of %s.%s not found", s,
                                                     mo->className(), info.Name));
            }
        }
        info.AlwaysStored = !info.NeverStored && !info.StoredMethod.isValid();
        cp->Props.push_back(std::move(info));
    }
    return cp;
}

struct TClassPropsCache {
    std::shared_mutex Lock;
    std::unordered_map<const QMetaObject*, std::unique_ptr<TClassProps>> Map;
};
TClassPropsCache& PropsCache() {
    static TClassPropsCache cache;
    return cache;
}

QObject* AsGadget(const TObject* instance) { return reinterpret_cast<QObject*>(const_cast<TObject*>(instance)); }
} // namespace

const TClassProps& GetClassProps(const QMetaObject* metaObject) {
    // Objects of one class are usually walked in a row; the last hit avoids the lock.
    thread_local const TClassProps* last = nullptr;
    if (last && last->MetaObject == metaObject) return *last;
    auto& cache = PropsCache();
    {
        std::shared_lock lock(cache.Lock);
        auto it = cache.Map.find(metaObject);
        if (it != cache.Map.end()) return *(last = it->second.get());
    }
    auto built = BuildClassProps(metaObject);
    std::unique_lock lock(cache.Lock);
    auto [it, inserted] = cache.Map.emplace(metaObject, std::move(built));
    return *(last = it->second.get());
}

int TClassProps::IndexOf(const char* name, int length) const {
    for (size_t i = 0; i < Props.size(); ++i)
        if (SameAsciiNoCase(name, length, Props[i].LowerName)) return int(i);
    return -1;
}

int TClassProps::IndexOf(const QByteArray& name) const { return IndexOf(name.constData(), int(name.size())); }

bool TPropInfo::IsStored(const TObject* instance) const {
    if (AlwaysStored) return true;
    if (NeverStored) return false;
    bool stored = true;
    StoredMethod.invokeOnGadget(AsGadget(instance), Q_RETURN_ARG(bool, stored));
    return stored;
}

void TPropInfo::ReadRaw(const TObject* instance, void* value) const {
    int status = -1;
    void* argv[] = {value, nullptr, &status};
    Owner->d.static_metacall(AsGadget(instance), QMetaObject::ReadProperty, LocalIndex, argv);
}

void TPropInfo::WriteRaw(TObject* instance, void* value) const {
    int status = -1;
    int flags = 0;
    void* argv[] = {value, nullptr, &status, &flags};
    Owner->d.static_metacall(AsGadget(instance), QMetaObject::WriteProperty, LocalIndex, argv);
}

// ---------------------------------------------------------------------------------------------
// Property values by kind

namespace {
// Room for any ordinal, enumeration or float property value.
union TOrdBuffer {
    int64_t I64;
    uint64_t U64;
    int32_t I32;
    uint32_t U32;
    int16_t I16;
    uint16_t U16;
    int8_t I8;
    uint8_t U8;
    double D;
    float F;
    char C;
    char16_t W;
    bool B;
};

int64_t OrdFromBuffer(const TOrdBuffer& b, int size, bool isSigned) {
    switch (size) {
    case 1: return isSigned ? int64_t(b.I8) : int64_t(b.U8);
    case 2: return isSigned ? int64_t(b.I16) : int64_t(b.U16);
    case 4: return isSigned ? int64_t(b.I32) : int64_t(b.U32);
    default: return b.I64;
    }
}

void OrdToBuffer(TOrdBuffer& b, int size, int64_t v) {
    switch (size) {
    case 1: b.U8 = uint8_t(v); break;
    case 2: b.U16 = uint16_t(v); break;
    case 4: b.U32 = uint32_t(v); break;
    default: b.I64 = v; break;
    }
}
} // namespace

int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop) {
    TOrdBuffer b{};
    b.I64 = 0;
    prop.ReadRaw(instance, &b);
    if (prop.Kind == TPropKind::Boolean) return b.B ? 1 : 0;
    return OrdFromBuffer(b, prop.ValueSize, prop.IsSigned);
}

void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value) {
    TOrdBuffer b{};
    b.I64 = 0;
    if (prop.Kind == TPropKind::Boolean)
        b.B = value != 0;
    else
        OrdToBuffer(b, prop.ValueSize, value);
    prop.WriteRaw(instance, &b);
}

double GetFloatProp(const TObject* instance, const TPropInfo& prop) {
    if (prop.Kind == TPropKind::Currency) {
        TCurrency c;
        prop.ReadRaw(instance, &c);
        return c.ToDouble();
    }
    TOrdBuffer b{};
    b.I64 = 0;
    prop.ReadRaw(instance, &b);
    return prop.MetaTypeId == QMetaType::Float ? double(b.F) : b.D;
}

void SetFloatProp(TObject* instance, const TPropInfo& prop, double value) {
    if (prop.Kind == TPropKind::Currency) {
        TCurrency c = TCurrency::FromDouble(value);
        prop.WriteRaw(instance, &c);
        return;
    }
    TOrdBuffer b{};
    if (prop.MetaTypeId == QMetaType::Float)
        b.F = float(value);
    else
        b.D = value;
    prop.WriteRaw(instance, &b);
}

QString GetStrProp(const TObject* instance, const TPropInfo& prop) {
    if (prop.Kind == TPropKind::AnsiString) {
        QByteArray v;
        prop.ReadRaw(instance, &v);
        return QString::fromUtf8(v);
    }
    QString v;
    prop.ReadRaw(instance, &v);
    return v;
}

void SetStrProp(TObject* instance, const TPropInfo& prop, const QString& value) {
    if (prop.Kind == TPropKind::AnsiString) {
        QByteArray v = value.toUtf8();
        prop.WriteRaw(instance, &v);
        return;
    }
    QString v = value;
    prop.WriteRaw(instance, &v);
}

TVariant GetVariantProp(const TObject* instance, const TPropInfo& prop) {
    TVariant v;
    prop.ReadRaw(instance, &v);
    return v;
}

void SetVariantProp(TObject* instance, const TPropInfo& prop, const TVariant& value) {
    TVariant v = value;
    prop.WriteRaw(instance, &v);
}

TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop) {
    TObject* obj = nullptr;
    prop.ReadRaw(instance, &obj);
    return obj;
}

QString EnumToName(const TPropInfo& prop, int64_t ordinal) {
    if (const char* key = prop.Enum.valueToKey(int(ordinal))) return QString::fromLatin1(key);
    return QString::number(ordinal);
}

int64_t NameToEnum(const TPropInfo& prop, const QString& name) {
    bool ok = false;
    const int v = prop.Enum.keyToValue(name.trimmed().toLatin1().constData(), &ok);
    if (!ok) throw EConvertError(Format("Invalid property element: %s", name));
    return v;
}

QString SetToString(const TPropInfo& prop, int64_t value) {
    QString text = QStringLiteral("[");
    bool first = true;
    for (int i = 0; i < prop.Enum.keyCount(); ++i) {
        const int bit = prop.Enum.value(i);
        if (bit == 0 || (value & bit) != bit) continue;
        if (!first) text += QLatin1Char(',');
        text += QLatin1String(prop.Enum.key(i));
        first = false;
    }
    text += QLatin1Char(']');
    return text;
}

int64_t StringToSet(const TPropInfo& prop, const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char(']'))) t.chop(1);
    int64_t result = 0;
    for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty()) continue;
        bool ok = false;
        const int v = prop.Enum.keyToValue(name.toLatin1().constData(), &ok);
        if (!ok) throw EConvertError(Format("Invalid property element: %s", name));
        result |= v;
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Dynamic arrays through variant arrays

namespace {
template <class V> TVariant VectorToVariant(const V& values, TVarType elementType) {
    if (values.empty()) return TVariant();
    TVariant v = TVariant::CreateArray(elementType, 0, int32_t(values.size()) - 1);
    if constexpr (std::is_same_v<typename V::value_type, QString>) {
        for (size_t i = 0; i < values.size(); ++i) v.PutElement(int32_t(i), TVariant::FromOleStr(values[i]));
    } else {
        std::memcpy(v.ArrayDataForWrite(), values.data(), values.size() * sizeof(typename V::value_type));
    }
    return v;
}

template <class V> void VariantToVector(const TVariant& v, V& values) {
    values.clear();
    if (!v.IsArray()) return;
    const int32_t n = v.ArrayCount();
    values.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const TVariant e = v.GetElement(v.ArrayLowBound() + i);
        if constexpr (std::is_same_v<typename V::value_type, QString>)
            values.push_back(e.AsString());
        else if constexpr (std::is_floating_point_v<typename V::value_type>)
            values.push_back(e.AsDouble());
        else
            values.push_back(typename V::value_type(e.AsInt64()));
    }
}

TVariant GetDynArrayProp(const TObject* instance, const TPropInfo& prop) {
    switch (prop.DynArrayElement) {
    case varByte: {
        TBytes v;
        prop.ReadRaw(instance, &v);
        return VectorToVariant(v, varByte);
    }
    case varInteger: {
        TIntegerDynArray v;
        prop.ReadRaw(instance, &v);
        return VectorToVariant(v, varInteger);
    }
    case varInt64: {
        TInt64DynArray v;
        prop.ReadRaw(instance, &v);
        return VectorToVariant(v, varInt64);
    }
    case varDouble: {
        TDoubleDynArray v;
        prop.ReadRaw(instance, &v);
        return VectorToVariant(v, varDouble);
    }
    default: {
        TStringDynArray v;
        prop.ReadRaw(instance, &v);
        return VectorToVariant(v, varOleStr);
    }
    }
}

template <class V> void WriteVector(TObject* instance, const TPropInfo& prop, const TVariant& value) {
    V v;
    VariantToVector(value, v);
    prop.WriteRaw(instance, &v);
}

void SetDynArrayProp(TObject* instance, const TPropInfo& prop, const TVariant& value) {
    switch (prop.DynArrayElement) {
    case varByte: return WriteVector<TBytes>(instance, prop, value);
    case varInteger: return WriteVector<TIntegerDynArray>(instance, prop, value);
    case varInt64: return WriteVector<TInt64DynArray>(instance, prop, value);
    case varDouble: return WriteVector<TDoubleDynArray>(instance, prop, value);
    default: return WriteVector<TStringDynArray>(instance, prop, value);
    }
}

bool IsOrdinalKind(TPropKind k) {
    switch (k) {
    case TPropKind::Integer:
    case TPropKind::Cardinal:
    case TPropKind::Int64:
    case TPropKind::UInt64:
    case TPropKind::AnsiChar:
    case TPropKind::WideChar:
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
    case TPropKind::Set: return true;
    default: return false;
    }
}

// The interfaces and bases that the driver asks every object for. A cross-cast is costly and its
// result depends only on the object's dynamic type, so the pointer adjustments are kept per type.
constexpr ptrdiff_t NoCast = PTRDIFF_MIN;
struct TCasts {
    const std::type_info* Type = nullptr;
    ptrdiff_t List = NoCast;
    ptrdiff_t Serial = NoCast;
    ptrdiff_t Coll = NoCast;
    ptrdiff_t Stream = NoCast;
};

template <class I> ptrdiff_t Delta(TObject* o) {
    I* p = dynamic_cast<I*>(o);
    return p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(o) : NoCast;
}

const TCasts& CastsOf(TObject* o) {
    thread_local TCasts cache[16];
    thread_local unsigned next = 0;
    const std::type_info* t = &typeid(*o);
    for (const TCasts& c : cache)
        if (c.Type == t) return c;
    TCasts& c = cache[next++ % 16];
    c.Type = t;
    c.List = Delta<IListSerialization>(o);
    c.Serial = Delta<ISerialization>(o);
    c.Coll = Delta<TCollection>(o);
    c.Stream = Delta<TStream>(o);
    return c;
}

template <class I> I* Cast(TObject* o, ptrdiff_t TCasts::*which) {
    if (!o) return nullptr;
    const ptrdiff_t d = CastsOf(o).*which;
    return d == NoCast ? nullptr : reinterpret_cast<I*>(reinterpret_cast<char*>(o) + d);
}
IListSerialization* AsList(TObject* o) { return Cast<IListSerialization>(o, &TCasts::List); }
ISerialization* AsSerialization(TObject* o) { return Cast<ISerialization>(o, &TCasts::Serial); }
TCollection* AsCollection(TObject* o) { return Cast<TCollection>(o, &TCasts::Coll); }
TStream* AsStream(TObject* o) { return Cast<TStream>(o, &TCasts::Stream); }

bool HasNoPublishedProperties(const TObject* obj) { return GetClassProps(obj->GetMetaObject()).Props.empty(); }

const QByteArray& ItemsLiteral() {
    static const QByteArray items("items");
    return items;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Abstract context

void TSerializationContext::Abstract() { throw EAbstractError(QString::fromLatin1(SAbstractError)); }

void TSerializationContext::SetSignature(const TSerializationSignature&) { Abstract(); }
TSerializationOptions TSerializationContext::SupportedOptions() const { Abstract(); }
TElement TSerializationContext::WriteBoolean(TElement, const QByteArray&, bool, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteInteger(TElement, const QByteArray&, int32_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteCardinal(TElement, const QByteArray&, uint32_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteInt64(TElement, const QByteArray&, int64_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteUInt64(TElement, const QByteArray&, uint64_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteDateTime(TElement, const QByteArray&, TDateTime, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteDouble(TElement, const QByteArray&, double, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteAnsiChar(TElement, const QByteArray&, char, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteWideChar(TElement, const QByteArray&, char16_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteAnsiString(TElement, const QByteArray&, const QByteArray&, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteUnicodeString(TElement, const QByteArray&, const QString&, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteWideString(TElement, const QByteArray&, const QString&, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteVariant(TElement, const QByteArray&, const TVariant&, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteBytes(TElement, const QByteArray&, const void*, int32_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteBlockBegin(TElement, const QByteArray&, int32_t, TSerializationAtributes) { Abstract(); }
void TSerializationContext::WriteBlockEnd(TElement, const QByteArray&) { Abstract(); }
void TSerializationContext::DeleteBlock(TElement, const QByteArray&) { Abstract(); }
TElement TSerializationContext::WriteListBegin(TElement, const QByteArray&, int32_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteListElementBegin(TElement, const QByteArray&, int32_t, TSerializationAtributes) { Abstract(); }
TElement TSerializationContext::WriteListElementEnd(TElement) { Abstract(); }
void TSerializationContext::WriteListEnd(TElement) { Abstract(); }
void TSerializationContext::GetSignature(TSerializationSignature&) { Abstract(); }
TElement TSerializationContext::GetElementInfo(TElement, TSerializationChildElementInfo&) { Abstract(); }
TElement TSerializationContext::GetChildElementInfo(TElement, int32_t, TSerializationChildElementInfo&) { Abstract(); }
bool TSerializationContext::IsElementEmpty(TElement) { Abstract(); }
TElement TSerializationContext::ReadBlockBegin(TElement) { Abstract(); }
TElement TSerializationContext::ReadBlockEnd(TElement) { Abstract(); }
TElement TSerializationContext::ReadListBegin(TElement, const QByteArray&, int32_t&) { Abstract(); }
TElement TSerializationContext::ReadListElementBegin(TElement, int32_t) { Abstract(); }
TElement TSerializationContext::ReadListElementEnd(TElement) { Abstract(); }
TElement TSerializationContext::ReadListEnd(TElement) { Abstract(); }
TElement TSerializationContext::ReadBoolean(TElement, int32_t, bool&) { Abstract(); }
TElement TSerializationContext::ReadInteger(TElement, int32_t, int32_t&) { Abstract(); }
TElement TSerializationContext::ReadCardinal(TElement, int32_t, uint32_t&) { Abstract(); }
TElement TSerializationContext::ReadInt64(TElement, int32_t, int64_t&) { Abstract(); }
TElement TSerializationContext::ReadUInt64(TElement, int32_t, uint64_t&) { Abstract(); }
TElement TSerializationContext::ReadDateTime(TElement, int32_t, TDateTime&) { Abstract(); }
TElement TSerializationContext::ReadDouble(TElement, int32_t, double&) { Abstract(); }
TElement TSerializationContext::ReadAnsiChar(TElement, int32_t, char&) { Abstract(); }
TElement TSerializationContext::ReadWideChar(TElement, int32_t, char16_t&) { Abstract(); }
TElement TSerializationContext::ReadAnsiString(TElement, int32_t, QByteArray&) { Abstract(); }
TElement TSerializationContext::ReadUnicodeString(TElement, int32_t, QString&) { Abstract(); }
TElement TSerializationContext::ReadWideString(TElement, int32_t, QString&) { Abstract(); }
TElement TSerializationContext::ReadVariant(TElement, int32_t, TVariant&) { Abstract(); }
TElement TSerializationContext::ReadBytes(TElement, int32_t, QByteArray&) { Abstract(); }
void TSerializationContext::SkipElement(TElement, int32_t, TElement) {}
void TSerializationContext::Prepare(TStream&, TObject*) { Abstract(); }
void TSerializationContext::Read(TStream&, TObject*) { Abstract(); }
void TSerializationContext::Write(TStream&, TObject*) { Abstract(); }
void TSerializationContext::Clear() { Abstract(); }

// ---------------------------------------------------------------------------------------------
// The driver: writing

bool TSerializationContext::IsSimpleArray(TObject* instance) {
    if (!instance) return false;
    if (auto* list = AsList(instance)) return list->_IsSimpleList();
    return HasNoPublishedProperties(instance);
}

QByteArray TSerializationContext::ItemsName(TObject* instance) {
    if (auto* s = AsSerialization(instance)) return s->_MapProperty(ItemsLiteral(), true);
    return ItemsLiteral();
}

void TSerializationContext::WriteObject(TElement element, TObject* instance) {
    if (!instance) return;
    auto* list = AsList(instance);
    if (list)
        WriteList(element, list, ItemsName(instance));
    else if (auto* coll = AsCollection(instance))
        WriteCollection(element, coll, ItemsName(instance));
    if (!(list && list->_IsSimpleList())) WriteProperties(element, instance);
}

void TSerializationContext::WriteListItems(TElement list, const QByteArray& itemName, int32_t count,
                                           const std::function<TObject*(int32_t)>& item) {
    for (int32_t i = 0; i < count; ++i) {
        TElement e = WriteListElementBegin(list, itemName, i, saCollectionItem);
        WriteObject(e, item(i));
        WriteListElementEnd(e);
    }
}

TElement TSerializationContext::WriteList(TElement block, IListSerialization* list, const QByteArray& itemsName) {
    const int32_t count = list ? list->_Count() : 0;
    if (count == 0 && Effective(soIgnoreEmptyValues)) return nullptr;
    TElement h = WriteListBegin(block, itemsName, count, saCollection);
    if (list) WriteListItems(h, TrimShortRight(itemsName, 's'), count, [list](int32_t i) { return list->_Items(i); });
    WriteListEnd(h);
    return h;
}

TElement TSerializationContext::WriteCollection(TElement block, TCollection* collection, const QByteArray& itemsName) {
    const int32_t count = collection ? collection->Count() : 0;
    if (count == 0 && Effective(soIgnoreEmptyValues)) return nullptr;
    TElement h = WriteListBegin(block, itemsName, count, saCollection);
    if (collection)
        WriteListItems(h, TrimShortRight(itemsName, 's'), count,
                       [collection](int32_t i) { return collection->GetItem(i); });
    WriteListEnd(h);
    return h;
}

void TSerializationContext::WriteProperties(TElement block, TObject* instance) {
    ISerialization* s = AsSerialization(instance);
    for (const TPropInfo& prop : GetClassProps(instance->GetMetaObject()).Props)
        if (prop.IsStored(instance)) WriteProperty(block, instance, s, prop);
}

TElement TSerializationContext::WritePropertyObject(TElement block, const QByteArray& name, TObject* object) {
    const bool ignoreEmpty = Effective(soIgnoreEmptyValues);
    auto* list = AsList(object);
    auto* coll = list ? nullptr : AsCollection(object);
    if (ignoreEmpty) {
        if (!object) return nullptr;
        if (coll && coll->Count() == 0) return nullptr;
        if (!coll && !list && HasNoPublishedProperties(object)) return nullptr;
    }
    if (list && list->_IsSimpleList()) return WriteList(block, list, name);
    if (coll && HasNoPublishedProperties(object)) return WriteCollection(block, coll, name);
    TElement h = WriteBlockBegin(block, name, 1, saClass);
    WriteObject(h, object);
    WriteBlockEnd(h, name);
    if (ignoreEmpty && IsElementEmpty(h)) {
        DeleteBlock(block, name);
        return nullptr;
    }
    return h;
}

void TSerializationContext::WriteProperty(TElement block, TObject* instance, ISerialization* serialization,
                                          const TPropInfo& prop) {
    const bool isRef = prop.Kind == TPropKind::Object || prop.Kind == TPropKind::Interface;
    if (!prop.HasGetter || !(prop.HasSetter || isRef)) return;
    const bool ignoreEmpty = Effective(soIgnoreEmptyValues);
    QByteArray mapped;
    if (serialization) mapped = serialization->_MapProperty(prop.Name, true);
    const QByteArray& name = serialization ? mapped : prop.Name;

    if (IsOrdinalKind(prop.Kind)) {
        const int64_t v = GetOrdProp(instance, prop);
        if (Effective(soIgnoreDefaults) && prop.Default != NoDefault && v == int64_t(prop.Default)) return;
        if (ignoreEmpty && v == 0 && (prop.Default == 0 || prop.Default == NoDefault)) return;
        switch (prop.Kind) {
        case TPropKind::Integer: WriteInteger(block, name, int32_t(v), saValue); return;
        case TPropKind::Cardinal: WriteCardinal(block, name, uint32_t(v), saValue); return;
        case TPropKind::Int64: WriteInt64(block, name, v, saValue); return;
        case TPropKind::UInt64: WriteUInt64(block, name, uint64_t(v), saValue); return;
        case TPropKind::AnsiChar:
        case TPropKind::WideChar: WriteWideChar(block, name, char16_t(v), saValue); return;
        case TPropKind::Boolean: WriteBoolean(block, name, v != 0, saValue); return;
        case TPropKind::Set: WriteUnicodeString(block, name, SetToString(prop, v), saValue); return;
        case TPropKind::Enumeration:
            if (prop.Converter)
                WriteUnicodeString(block, name, prop.Converter->ToString(int32_t(v)), saValue);
            else if (SupportedOptions() & soPreferText)
                WriteUnicodeString(block, name, EnumToName(prop, v), saValue);
            else
                WriteInt64(block, name, v, saValue);
            return;
        default: return;
        }
    }

    switch (prop.Kind) {
    case TPropKind::DateTime: {
        const double v = GetFloatProp(instance, prop);
        if (IsNoDate(v)) return;
        WriteDateTime(block, name, v, saValue);
        return;
    }
    case TPropKind::Float:
    case TPropKind::Currency: {
        const double v = GetFloatProp(instance, prop);
        if (ignoreEmpty && v == 0) return;
        WriteDouble(block, name, v, saValue);
        return;
    }
    case TPropKind::AnsiString: {
        QByteArray v;
        prop.ReadRaw(instance, &v);
        if (ignoreEmpty && std::strlen(v.constData()) == 0) return;
        WriteAnsiString(block, name, v, saValue);
        return;
    }
    case TPropKind::UnicodeString: {
        QString v;
        prop.ReadRaw(instance, &v);
        if (ignoreEmpty && v.isEmpty()) return;
        WriteUnicodeString(block, name, v, saValue);
        return;
    }
    case TPropKind::Variant: {
        TVariant v;
        prop.ReadRaw(instance, &v);
        if (ignoreEmpty && v.IsEmpty()) return;
        WriteVariant(block, name, v, saValue);
        return;
    }
    case TPropKind::DynArray: {
        const TVariant v = GetDynArrayProp(instance, prop);
        if (ignoreEmpty && (v.IsEmpty() || (v.IsArray() && v.ArrayHighBound() == -1))) return;
        WriteVariant(block, name, v, saValue);
        return;
    }
    case TPropKind::StringList: {
        QStringList v;
        prop.ReadRaw(instance, &v);
        if (ignoreEmpty && v.isEmpty()) return;
        TElement h = WriteBlockBegin(block, name, int32_t(v.size()), saClass);
        for (qsizetype i = 0; i < v.size(); ++i)
            WriteUnicodeString(h, "item" + QByteArray::number(qlonglong(i)), v[i], saValue);
        WriteBlockEnd(h, name);
        return;
    }
    case TPropKind::Object: {
        TObject* obj = GetObjectProp(instance, prop);
        if (auto* stream = AsStream(obj); stream || (!obj && prop.ObjectClass->inherits(&TStream::staticMetaObject))) {
            const int64_t size = stream ? stream->Size() : 0;
            if (ignoreEmpty && size == 0) return;
            if (size == 0) {
                WriteUnicodeString(block, name, QString(), saValue);
                return;
            }
            stream->SetPosition(0);
            QByteArray bytes(qsizetype(size), Qt::Uninitialized);
            stream->ReadBuffer(bytes.data(), size);
            stream->SetPosition(0);
            WriteBytes(block, name, bytes.constData(), int32_t(size), saValue);
            return;
        }
        WritePropertyObject(block, name, obj);
        return;
    }
    case TPropKind::Interface: {
        TRef<IUnknown> intf;
        prop.ReadRaw(instance, &intf);
        auto* list = dynamic_cast<IListSerialization*>(intf.get());
        if (!list) return;
        const int32_t count = list->_Count();
        if (ignoreEmpty && count == 0) return;
        TElement h;
        if (list->_IsSimpleList()) {
            h = WriteListBegin(block, name, count, saList);
            WriteListItems(h, TrimShortRight(name, 's'), count, [list](int32_t i) { return list->_Items(i); });
            WriteListEnd(h);
        } else {
            h = WriteBlockBegin(block, name, 1, saClass);
            WriteObject(h, dynamic_cast<TObject*>(intf.get()));
            WriteBlockEnd(h, name);
        }
        if (ignoreEmpty && IsElementEmpty(h)) DeleteBlock(block, name);
        return;
    }
    default: return;
    }
}

// ---------------------------------------------------------------------------------------------
// The driver: reading

void TSerializationContext::ReadObject(TElement element, TObject* instance) {
    if (!instance) return;
    if (auto* list = AsList(instance))
        ReadList(element, list, ItemsName(instance));
    else if (auto* coll = AsCollection(instance))
        ReadCollection(element, coll, ItemsName(instance));
    ReadProperties(element, instance);
}

void TSerializationContext::ReadListItems(TElement list, int32_t count, const std::function<TObject*()>& add) {
    for (int32_t i = 0; i < count; ++i) {
        TElement e = ReadListElementBegin(list, i);
        if (!e) continue;
        ReadObject(e, add());
        ReadListElementEnd(list);
    }
}

void TSerializationContext::ReadList(TElement block, IListSerialization* list, const QByteArray& itemsName) {
    // Items of a list come into being only by being added; the check pass cannot try them.
    if (fChecking) return;
    list->_Clear();
    int32_t count = 0;
    TElement h = ReadListBegin(block, itemsName, count);
    if (!h) return;
    ReadListItems(h, count, [list] { return list->_Add(); });
    ReadListEnd(block);
}

void TSerializationContext::ReadCollection(TElement block, TCollection* collection, const QByteArray& itemsName) {
    if (fChecking) {
        int32_t count = 0;
        if (TElement h = ReadListBegin(block, itemsName, count)) {
            std::unique_ptr<TCollectionItem> scratch(collection->ItemFactory()(nullptr));
            ReadListItems(h, count, [&scratch] { return scratch.get(); });
        }
        return;
    }
    collection->BeginUpdate();
    try {
        collection->Clear();
        int32_t count = 0;
        if (TElement h = ReadListBegin(block, itemsName, count)) {
            collection->SetCapacity(count);
            ReadListItems(h, count, [collection] { return collection->Add(); });
            ReadListEnd(block);
        }
    } catch (...) {
        collection->EndUpdate();
        throw;
    }
    collection->EndUpdate();
}

void TSerializationContext::ReadProperties(TElement block, TObject* instance) {
    ISerialization* s = AsSerialization(instance);
    const TClassProps& cp = GetClassProps(instance->GetMetaObject());
    const size_t n = cp.Props.size();
    // Which properties the document held; most classes have fewer than 64.
    uint64_t seenSmall = 0;
    std::vector<bool> seenLarge(n > 64 ? n : 0);
    auto markSeen = [&](size_t i) {
        if (n <= 64)
            seenSmall |= uint64_t(1) << i;
        else
            seenLarge[i] = true;
    };
    auto wasSeen = [&](size_t i) { return n <= 64 ? (seenSmall >> i) & 1 : bool(seenLarge[i]); };

    TSerializationChildElementInfo info;
    for (int32_t i = 0;; ++i) {
        TElement child = GetChildElementInfo(block, i, info);
        if (!child) break;
        int idx;
        // Documents usually hold the properties in declaration order.
        if (size_t(i) < n && SameAsciiNoCase(info.Name.constData(), int(info.Name.size()), cp.Props[size_t(i)].LowerName) && !s)
            idx = i;
        else
            idx = s ? cp.IndexOf(s->_MapProperty(info.Name, false)) : cp.IndexOf(info.Name);
        if (idx < 0) {
            SkipElement(block, i, child);
            continue;
        }
        markSeen(size_t(idx));
        const TPropInfo& prop = cp.Props[size_t(idx)];
        const bool isRef = prop.Kind == TPropKind::Object || prop.Kind == TPropKind::Interface;
        if (!prop.HasGetter || !(prop.HasSetter || isRef)) {
            SkipElement(block, i, child);
            continue;
        }
        ReadProperty(block, i, info, instance, prop);
    }
    if (fChecking) return;
    for (size_t i = 0; i < n; ++i) {
        const TPropInfo& prop = cp.Props[i];
        if (!wasSeen(i) && prop.HasSetter && prop.IsStored(instance)) ResetProperty(instance, prop);
    }
}

void TSerializationContext::ReadProperty(TElement block, int32_t index, const TSerializationChildElementInfo& info,
                                         TObject* instance, const TPropInfo& prop) {
    // Texts, characters and dates are taken as they come or left alone: nothing to check.
    if (fChecking) switch (prop.Kind) {
        case TPropKind::AnsiChar:
        case TPropKind::WideChar:
        case TPropKind::DateTime:
        case TPropKind::AnsiString:
        case TPropKind::UnicodeString:
        case TPropKind::StringList: return;
        default: break;
        }
    switch (prop.Kind) {
    case TPropKind::Integer: {
        int32_t v = 0;
        ReadInteger(block, index, v);
        if (fChecking) return;
        SetOrdProp(instance, prop, prop.IsSigned ? int64_t(v) : int64_t(uint32_t(v)));
        return;
    }
    case TPropKind::Cardinal: {
        uint32_t v = 0;
        ReadCardinal(block, index, v);
        if (fChecking) return;
        SetOrdProp(instance, prop, v);
        return;
    }
    case TPropKind::Int64: {
        int64_t v = 0;
        ReadInt64(block, index, v);
        if (fChecking) return;
        SetOrdProp(instance, prop, v);
        return;
    }
    case TPropKind::UInt64: {
        uint64_t v = 0;
        ReadUInt64(block, index, v);
        if (fChecking) return;
        SetOrdProp(instance, prop, int64_t(v));
        return;
    }
    case TPropKind::AnsiChar:
    case TPropKind::WideChar: {
        char16_t v = 0;
        ReadWideChar(block, index, v);
        if (fChecking) return;
        SetOrdProp(instance, prop, prop.Kind == TPropKind::AnsiChar ? int64_t(uint8_t(v)) : int64_t(v));
        return;
    }
    case TPropKind::Boolean: {
        bool v = false;
        ReadBoolean(block, index, v);
        if (fChecking) return;
        SetOrdProp(instance, prop, v ? 1 : 0);
        return;
    }
    case TPropKind::Enumeration: {
        if (!prop.Converter && !(SupportedOptions() & soPreferText)) {
            int64_t v = 0;
            // An ordinal that names no member would be stored as a value the type cannot hold.
            if (ReadInt64(block, index, v) && (v != int32_t(v) || !prop.Enum.valueToKey(int(v))))
                throw EConvertError(Format("Invalid property element: %d", v));
            if (fChecking) return;
            SetOrdProp(instance, prop, v);
            return;
        }
        QString text;
        ReadUnicodeString(block, index, text);
        const int64_t v = prop.Converter ? prop.Converter->FromString(text) : NameToEnum(prop, text);
        if (fChecking) return;
        SetOrdProp(instance, prop, v);
        return;
    }
    case TPropKind::Set: {
        QString text;
        ReadUnicodeString(block, index, text);
        const int64_t v = StringToSet(prop, text);
        if (fChecking) return;
        SetOrdProp(instance, prop, v);
        return;
    }
    case TPropKind::DateTime:
    case TPropKind::Float:
    case TPropKind::Currency: {
        double v = 0;
        if (prop.Kind == TPropKind::DateTime)
            ReadDateTime(block, index, v);
        else
            ReadDouble(block, index, v);
        if (fChecking) return;
        SetFloatProp(instance, prop, v);
        return;
    }
    case TPropKind::AnsiString: {
        QByteArray v;
        ReadAnsiString(block, index, v);
        if (fChecking) return;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::UnicodeString: {
        QString v;
        ReadUnicodeString(block, index, v);
        if (fChecking) return;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::Variant: {
        TVariant v;
        ReadVariant(block, index, v);
        if (fChecking) return;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::DynArray: {
        TVariant v;
        ReadVariant(block, index, v);
        if (fChecking) return;
        SetDynArrayProp(instance, prop, v);
        return;
    }
    case TPropKind::StringList: {
        TSerializationChildElementInfo childInfo;
        TElement child = GetChildElementInfo(block, index, childInfo);
        QStringList lines;
        TElement h = ReadBlockBegin(child);
        lines.reserve(childInfo.Count);
        for (int32_t j = 0;; ++j) {
            QString line;
            if (!ReadUnicodeString(h, j, line)) break;
            lines.push_back(std::move(line));
        }
        ReadBlockEnd(h);
        if (fChecking) return;
        prop.WriteRaw(instance, &lines);
        return;
    }
    case TPropKind::Object: {
        TObject* obj = GetObjectProp(instance, prop);
        if (auto* stream = AsStream(obj)) {
            QByteArray bytes;
            if (ReadBytes(block, index, bytes) && !fChecking) {
                stream->SetSize(0);
                stream->SetPosition(0);
                if (!bytes.isEmpty()) stream->WriteBuffer(bytes.constData(), bytes.size());
                stream->SetPosition(0);
            }
            return;
        }
        if (!obj) {
            TSerializationChildElementInfo childInfo;
            SkipElement(block, index, GetChildElementInfo(block, index, childInfo));
            return;
        }
        auto* list = AsList(obj);
        if (list && list->_IsSimpleList()) {
            ReadList(block, list, info.Name);
            return;
        }
        if (auto* coll = AsCollection(obj); coll && !list && HasNoPublishedProperties(obj)) {
            ReadCollection(block, coll, info.Name);
            return;
        }
        TSerializationChildElementInfo childInfo;
        TElement child = GetChildElementInfo(block, index, childInfo);
        TElement h = ReadBlockBegin(child);
        ReadObject(h, obj);
        ReadBlockEnd(h);
        return;
    }
    case TPropKind::Interface: {
        TRef<IUnknown> intf;
        prop.ReadRaw(instance, &intf);
        auto* list = dynamic_cast<IListSerialization*>(intf.get());
        if (!list) {
            TSerializationChildElementInfo childInfo;
            SkipElement(block, index, GetChildElementInfo(block, index, childInfo));
            return;
        }
        if (list->_IsSimpleList()) {
            ReadList(block, list, info.Name);
            return;
        }
        TSerializationChildElementInfo childInfo;
        TElement h = ReadBlockBegin(GetChildElementInfo(block, index, childInfo));
        auto* s = dynamic_cast<ISerialization*>(intf.get());
        ReadList(h, list, s ? s->_MapProperty(ItemsLiteral(), true) : ItemsLiteral());
        ReadBlockEnd(h);
        return;
    }
    }
}

void TSerializationContext::ResetProperty(TObject* instance, const TPropInfo& prop) {
    if (IsOrdinalKind(prop.Kind)) {
        SetOrdProp(instance, prop, prop.Default == NoDefault ? 0 : prop.Default);
        return;
    }
    switch (prop.Kind) {
    case TPropKind::DateTime: SetFloatProp(instance, prop, NoDate); return;
    case TPropKind::Float:
    case TPropKind::Currency: SetFloatProp(instance, prop, 0); return;
    case TPropKind::AnsiString: {
        QByteArray v;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::UnicodeString: {
        QString v;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::Variant: {
        TVariant v;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::StringList: {
        QStringList v;
        prop.WriteRaw(instance, &v);
        return;
    }
    case TPropKind::Object: {
        TObject* obj = GetObjectProp(instance, prop);
        if (!obj) return;
        if (auto* stream = AsStream(obj)) {
            stream->SetSize(0);
            return;
        }
        if (auto* coll = AsCollection(obj)) coll->Clear();
        _InitializeProperties(obj);
        return;
    }
    case TPropKind::Interface: {
        TRef<IUnknown> intf;
        prop.ReadRaw(instance, &intf);
        if (auto* list = dynamic_cast<IListSerialization*>(intf.get())) list->_Clear();
        return;
    }
    default: return; // dynamic arrays keep their value
    }
}

void TSerializationContext::_InitializeProperties(TObject* instance) {
    for (const TPropInfo& prop : GetClassProps(instance->GetMetaObject()).Props)
        if (prop.HasSetter && prop.IsStored(instance)) ResetProperty(instance, prop);
}

// ---------------------------------------------------------------------------------------------
// Entry points

QByteArray TUnderscoredSerialization::_MapProperty(const QByteArray& name, bool writing) {
    if (!writing) return "__" + name;
    qsizetype start = 0;
    while (start < name.size() && name[start] == '_')
        ++start;
    return start == 0 ? name : name.mid(start);
}

TSerializationContextClass GetClass(TSerializationOptions options) {
    if (options & soXML) return &TOmniXMLSerializationContext::Create;
    if (options & soBinary) return &TBINSerializationContext::Create;
    return &TJSONSerializationContext::Create;
}

QByteArray TrimShortRight(const QByteArray& text, char c) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == c) --n;
    return text.left(n);
}

TWriter::TWriter(TSerializationOptions options) : fContext(GetClass(options)(options)) {}
TWriter::~TWriter() = default;

void TWriter::WriteObject(TObject* instance, TStream& stream) {
    TSerializationContext& c = *fContext;
    c.Clear();
    c.Prepare(stream, instance);
    TSerializationSignature sig{QByteArrayLiteral("4.0"), instance ? instance->ClassNameA() : QByteArray()};
    c.SetSignature(sig);
    try {
        c.WriteObject(nullptr, instance);
        c.Write(stream, instance);
    } catch (...) {
        c.Clear();
        throw;
    }
    c.Clear();
}

TReader::TReader(TSerializationOptions options) : fContext(GetClass(options)(options)) {}
TReader::~TReader() = default;

void TReader::ReadObject(TObject* instance, TStream& stream) {
    TSerializationContext& c = *fContext;
    c.Clear();
    c.Prepare(stream, instance);
    try {
        c.Read(stream, instance);
        TSerializationSignature sig;
        c.GetSignature(sig);
        // Where the document can be walked twice, a first walk converts every value without
        // storing it, so that a value that does not convert leaves the object as it was.
        if (c.CanReadTwice()) {
            c.fChecking = true;
            try {
                c.ReadObject(nullptr, instance);
            } catch (...) {
                c.fChecking = false;
                throw;
            }
            c.fChecking = false;
        }
        c.ReadObject(nullptr, instance);
    } catch (...) {
        c.Clear();
        throw;
    }
    c.Clear();
}
