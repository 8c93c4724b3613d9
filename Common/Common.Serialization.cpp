// The object serializer: the abstract serialization context of every back-end, the property driver
// over published properties, the reflection cache, and TWriter/TReader.
#include "Common/Common.Serialization.h"

#include "Common/Common.Stream.h"

#include <QMetaClassInfo>
#include <QMetaMethod>

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_map>

// ---------------------------------------------------------------------------------------------
// Enumeration converters

namespace {
// Keyed by the QMetaType id of the enumeration. Nothing here erases or replaces an entry, and each
// converter has its own heap object, so a pointer handed out stays good after the lock is dropped
// and while the map grows; TPropInfo keeps such a pointer.
struct TConverterRegistry {
    std::shared_mutex Lock;
    std::unordered_map<int, std::unique_ptr<TEnumerationConverter>> Map;
};
TConverterRegistry& Converters() {
    // A function-local static is built on the first call, so a registration made from another
    // unit's static initializer finds the registry ready whatever the order of initialization.
    static TConverterRegistry registry;
    return registry;
}
} // namespace

// The first registration for a type stands; a later one is ignored. Register before a class that
// has a property of this type is first written or read: Classify looks the converter up once, and
// its answer stays in the class cache from then on.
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
// Changes only the bytes 'A' to 'Z', by adding 32, so "FirstName" becomes "firstname" and UTF-8
// bytes above 127 stay as they are. The length does not change, which SameName relies on when it
// indexes LowerName with the length of Name.
QByteArray AsciiLower(const QByteArray& s) {
    QByteArray r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return r;
}

// Whether two runs of bytes of one length are the same; names are short, so eight bytes are
// compared at a time without a call.
[[gnu::always_inline]] inline bool SameBytes(const char* ALeft, const char* ARight, size_t ALength) {
    // A length of 13 takes one round here and leaves 5 bytes for the loop below. memcpy loads the
    // words because neither pointer need be aligned to eight bytes.
    for (; ALength >= 8; ALeft += 8, ARight += 8, ALength -= 8) {
        uint64_t left = 0;
        uint64_t right = 0;
        std::memcpy(&left, ALeft, 8);
        std::memcpy(&right, ARight, 8);
        if (left != right) return false;
    }
    for (size_t i = 0; i < ALength; ++i)
        if (ALeft[i] != ARight[i]) return false;
    return true;
}

// An element name against a property's name, ASCII case-insensitive. Documents nearly always
// spell the name as declared, which one comparison of the bytes settles.
bool SameName(const char* a, int alen, const TPropInfo& prop) {
    // The length test comes first because both comparisons below read alen bytes from the
    // property's side without a bound of their own.
    if (alen != prop.Name.size()) return false;
    if (SameBytes(a, prop.Name.constData(), size_t(alen))) return true;
    // Only the document's side is folded here, since LowerName was folded when the class was
    // built. "TITLE" against "Title" fails the byte comparison and then matches "title" letter by
    // letter.
    const char* lower = prop.LowerName.constData();
    for (int i = 0; i < alen; ++i) {
        char x = a[i];
        if (x >= 'A' && x <= 'Z') x = char(x + 32);
        if (x != lower[i]) return false;
    }
    return true;
}

// The names listed by every "QV:<key>" class info of the chain.
bool ListedIn(const QMetaObject* mo, const char* key, const QByteArray& prop) {
    // classInfoCount takes in the base classes, so a property listed by an ancestor counts as
    // well. Names are trimmed and then compared with case: the value "Created, Changed" lists
    // "Changed" but not "changed".
    for (int i = 0; i < mo->classInfoCount(); ++i) {
        QMetaClassInfo ci = mo->classInfo(i);
        if (std::strcmp(ci.name(), key) != 0) continue;
        for (const QByteArray& n : QByteArray(ci.value()).split(','))
            if (n.trimmed() == prop) return true;
    }
    return false;
}

const char* ClassInfoValue(const QMetaObject* mo, const QByteArray& key) {
    // Qt searches from the most derived class upwards, so a derived class can give its own value
    // for a key that a base class already uses.
    const int i = mo->indexOfClassInfo(key.constData());
    return i < 0 ? nullptr : mo->classInfo(i).value();
}

// Maps the meta type of a supported vector to the element type of the variant array that carries
// it. varEmpty means that the type is no such vector, and Classify goes on to its next test.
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
    // Flags have to be tested before enumerations, because Qt answers true to isEnumType for a
    // flag property too; the other way round, a set would be handled as a single enumeration
    // value.
    if (p.isFlagType()) {
        info.Kind = TPropKind::Set;
        info.Enum = p.enumerator();
        return true;
    }
    if (p.isEnumType()) {
        info.Kind = TPropKind::Enumeration;
        info.Enum = p.enumerator();
        // Decides how a narrow ordinal is widened: the byte 0xFF is read as 255 for an unsigned
        // enumeration and as -1 for a signed one.
        info.IsSigned = !(mt.flags() & QMetaType::IsUnsignedEnumeration);
        info.Converter = FindEnumerationConverter(id);
        return true;
    }
    switch (id) {
    case QMetaType::Bool: info.Kind = TPropKind::Boolean; return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar: info.Kind = TPropKind::Integer; return true;
    // The small unsigned types share the Integer kind with the signed ones. ValueSize and IsSigned
    // keep them apart, so a UChar of 200 is read as 200 and not as -56.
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
    // The ids of types that are not built into Qt are handed out at run time, so they cannot be
    // case labels and are compared one by one.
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
    // The property has to be a pointer to a gadget class derived from TObject. Its class is kept
    // so that the writer can still tell a stream property from another object when the pointer is
    // null.
    if ((mt.flags() & QMetaType::PointerToGadget) && mt.metaObject() &&
        mt.metaObject()->inherits(&TObject::staticMetaObject)) {
        info.Kind = TPropKind::Object;
        info.ObjectClass = mt.metaObject();
        return true;
    }
    return false;
}

// Tries a number first, then "true" or "false", then a key of the property's enumeration: "3"
// gives 3 and "True" gives 1. A text that is none of these gives NoDefault, as if no default had
// been declared.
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

// Qt counts inherited properties from the base class down, so base properties come first in Props
// and therefore in a document. Unsupported types are left out, so an index into Props is not Qt's
// property index; ReadRaw and WriteRaw go by Owner and LocalIndex instead.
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
        // The metacall function of a class knows only the properties that the class itself
        // declares, numbered from 0. The declaring class and the index within it therefore belong
        // together; an index counted over the whole chain would reach the wrong property.
        info.Owner = p.enclosingMetaObject();
        info.LocalIndex = p.relativePropertyIndex();
        // Qt sees a date as a plain double, so only the class infos tell the two apart. All three
        // keys lead to the same kind. The text of the default is parsed after this, when Classify
        // has already set the enumeration whose keys it may name.
        if (info.Kind == TPropKind::Float &&
            (ListedIn(mo, "QV:DateTime", info.Name) || ListedIn(mo, "QV:Date", info.Name) ||
             ListedIn(mo, "QV:Time", info.Name)))
            info.Kind = TPropKind::DateTime;
        if (const char* d = ClassInfoValue(mo, "QV:Default:" + info.Name)) info.Default = ParseDefault(info, d);
        if (!p.isStored()) info.NeverStored = true;
        // The value is either "false" or the name of a method without parameters that answers
        // whether to store the property: "IsTitleStored" is looked up as "IsTitleStored()". A name
        // that is not found raises on the first use of the class, before anything is cached, so
        // each later use raises again.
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
        // Worked out last because it depends on both answers above. A property is thus in one of
        // three states: never stored, always stored, or stored when its method says so.
        info.AlwaysStored = !info.NeverStored && !info.StoredMethod.isValid();
        cp->Props.push_back(std::move(info));
    }
    return cp;
}

// Entries are added and not removed, and each TClassProps has its own allocation. References from
// GetClassProps, the per-thread last hit and the Props pointer in TObjectFacts all rely on that.
struct TClassPropsCache {
    std::shared_mutex Lock;
    std::unordered_map<const QMetaObject*, std::unique_ptr<TClassProps>> Map;
};
TClassPropsCache& PropsCache() {
    static TClassPropsCache cache;
    return cache;
}

// Qt's generated code for a gadget takes a QObject pointer and casts it straight back to the
// declaring class, so the result is only a carrier and must not be used as a QObject. It also
// means that TObject has to lie at the very start of the declaring class.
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
    // Built under the exclusive lock, once per class: building asks Qt for the properties' meta
    // types, which registers them on first use, and two threads must not do that at once.
    std::unique_lock lock(cache.Lock);
    // Searched again because another thread may have built the class between the release of the
    // shared lock and this one. If building raises, nothing has been inserted and the cache stays
    // as it was.
    auto it = cache.Map.find(metaObject);
    if (it == cache.Map.end()) it = cache.Map.emplace(metaObject, BuildClassProps(metaObject)).first;
    return *(last = it->second.get());
}

// Gives the position in Props, or -1 when no property has the name. The search is linear and
// ignores ASCII case, so of two properties that differ only in case the first one is found.
int TClassProps::IndexOf(const char* name, int length) const {
    for (size_t i = 0; i < Props.size(); ++i)
        if (SameName(name, length, Props[i])) return int(i);
    return -1;
}

int TClassProps::IndexOf(const QByteArray& name) const { return IndexOf(name.constData(), int(name.size())); }

// The two flags settle most questions without a call, and only a property with a stored method
// pays for one. The result starts as true, so a call that does not go through leaves the property
// stored.
bool TPropInfo::IsStored(const TObject* instance) const {
    if (AlwaysStored) return true;
    if (NeverStored) return false;
    bool stored = true;
    StoredMethod.invokeOnGadget(AsGadget(instance), Q_RETURN_ARG(bool, stored));
    return stored;
}

// Calls the getter through the class's metacall function, without a QVariant in between. `value`
// must point to a constructed object of exactly the property's C++ type, because the generated
// code assigns through the pointer without any check.
void TPropInfo::ReadRaw(const TObject* instance, void* value) const {
    int status = -1;
    void* argv[] = {value, nullptr, &status};
    Owner->d.static_metacall(AsGadget(instance), QMetaObject::ReadProperty, LocalIndex, argv);
}

// The same rule holds here: `value` is read as the property's exact type. Nothing is set on a
// property without a setter, so callers test HasSetter or, for objects and interfaces, change what
// the property refers to and do not come here.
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
    // As wide as the largest member, so setting it to 0 clears the whole buffer before Qt fills
    // only the first one, two or four bytes.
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

// Widens by the property's own size and sign: the single byte 0xFF gives -1 when signed and 255
// when not. Eight-byte values pass bit for bit, so the largest uint64_t travels as -1 and is cast
// back by its writer.
int64_t OrdFromBuffer(const TOrdBuffer& b, int size, bool isSigned) {
    switch (size) {
    case 1: return isSigned ? int64_t(b.I8) : int64_t(b.U8);
    case 2: return isSigned ? int64_t(b.I16) : int64_t(b.U16);
    case 4: return isSigned ? int64_t(b.I32) : int64_t(b.U32);
    default: return b.I64;
    }
}

// Keeps the low bytes without a range check: 300 put into a one-byte property arrives as 44.
void OrdToBuffer(TOrdBuffer& b, int size, int64_t v) {
    switch (size) {
    case 1: b.U8 = uint8_t(v); break;
    case 2: b.U16 = uint16_t(v); break;
    case 4: b.U32 = uint32_t(v); break;
    default: b.I64 = v; break;
    }
}
} // namespace

// The common road for every ordinal kind, enumerations and sets included. A boolean is read
// through its own member, since it is a truth value and not a number to be widened.
int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop) {
    TOrdBuffer b{};
    b.I64 = 0;
    prop.ReadRaw(instance, &b);
    if (prop.Kind == TPropKind::Boolean) return b.B ? 1 : 0;
    return OrdFromBuffer(b, prop.ValueSize, prop.IsSigned);
}

// The inverse of GetOrdProp. Any value other than 0 sets a boolean to true; the other kinds are
// narrowed to the size of the property.
void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value) {
    TOrdBuffer b{};
    b.I64 = 0;
    if (prop.Kind == TPropKind::Boolean)
        b.B = value != 0;
    else
        OrdToBuffer(b, prop.ValueSize, value);
    prop.WriteRaw(instance, &b);
}

// A currency is an object of its own type and needs a TCurrency to be read into. For the rest the
// member must match the declared type: a float fills only four bytes, which would be a different
// number if read as a double.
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

// Byte strings are taken as UTF-8 here and in SetStrProp. Any kind other than AnsiString is read
// into a QString, so these two functions are only for properties of those two types.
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
    // WriteRaw takes a pointer to a value that is not const, hence the copy.
    TVariant v = value;
    prop.WriteRaw(instance, &v);
}

TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop) {
    TObject* obj = nullptr;
    prop.ReadRaw(instance, &obj);
    return obj;
}

// An ordinal without a key is given as its digits, so 7 gives "7" when no member has that value.
QString EnumToName(const TPropInfo& prop, int64_t ordinal) {
    if (const char* key = prop.Enum.valueToKey(int(ordinal))) return QString::fromLatin1(key);
    return QString::number(ordinal);
}

// Blanks around the name are ignored and case counts. A name that is no key raises, and as the
// readers call this in the check pass, that happens before the object is changed.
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
        // A key with the value 0 would match every set and is passed over. A key of several bits
        // is listed when all of them are present: with A=1, B=2 and AB=3 the value 3 gives
        // "[A,B,AB]", which reads back as 3 because the reader joins the bits with "or". The value
        // 0 gives "[]".
        if (bit == 0 || (value & bit) != bit) continue;
        if (!first) text += QLatin1Char(',');
        text += QLatin1String(prop.Enum.key(i));
        first = false;
    }
    text += QLatin1Char(']');
    return text;
}

// The brackets are optional and empty parts are skipped, so "[A, ,B]" and "A,B" give the same
// value. One unknown name raises for the whole text.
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

// Three outcomes: an empty text gives NoDate and false, a valid one its date and true, and any
// other raises EConvertError.
bool TextToDate(const QString& text, TDateTime& value) {
    value = NoDate;
    if (text.isEmpty()) return false;
    if (!TryISO8601ToDate(text, value)) throw EConvertError(Format("'%s' is not a valid date and time", text));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Dynamic arrays through variant arrays

namespace {
template <class V> TVariant VectorToVariant(const V& values, TVarType elementType) {
    // An empty vector becomes an Empty variant and not an array without elements; VariantToVector
    // turns both back into an empty vector. Three elements give the bounds 0 to 2.
    if (values.empty()) return TVariant();
    TVariant v = TVariant::CreateArray(elementType, 0, int32_t(values.size()) - 1);
    if constexpr (std::is_same_v<typename V::value_type, QString>) {
        for (size_t i = 0; i < values.size(); ++i) v.PutElement(int32_t(i), TVariant::FromOleStr(values[i]));
    } else {
        // Strings own memory and must be put in one at a time; plain numbers are copied as one
        // block. That needs elementType to have exactly the size and layout of the vector's
        // element, so the two must be passed as a matching pair.
        std::memcpy(v.ArrayDataForWrite(), values.data(), values.size() * sizeof(typename V::value_type));
    }
    return v;
}

// A variant that is not an array leaves the vector empty. Elements are counted from the array's
// own low bound, so an array with the bounds 1 to 3 fills positions 0 to 2.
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

// Each case needs a vector of the exact type, because ReadRaw assigns into it unchecked. The
// default case stands for strings, the only element type left of those DynArrayElementType gives
// to a DynArray property.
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

// The interfaces and bases that the driver asks every object for. A cross-cast is costly and its
// result depends only on the object's dynamic type, so the pointer adjustments are kept per type.
constexpr ptrdiff_t NoCast = PTRDIFF_MIN;
// Each field is the distance in bytes from the TObject pointer to that base within the object. 0
// is a real distance, for a base at the same address, so a missing base needs the separate mark
// NoCast.
struct TCasts {
    const std::type_info* Type = nullptr;
    ptrdiff_t List = NoCast;
    ptrdiff_t Serial = NoCast;
    ptrdiff_t Coll = NoCast;
    ptrdiff_t Stream = NoCast;
    ptrdiff_t Unknown = NoCast;
};

// The cast is made once on a real object and only the distance is kept. The distance holds for
// every object of the same dynamic type, and for no other type.
template <class I> ptrdiff_t Delta(TObject* o) {
    I* p = dynamic_cast<I*>(o);
    return p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(o) : NoCast;
}

// The object must not be null, since its dynamic type is asked for at once. The answer is a
// reference into a slot that a later call for another type may overwrite, so a caller that goes on
// to other objects has to copy it.
const TCasts& CastsOf(TObject* o) {
    thread_local TCasts cache[16];
    thread_local unsigned next = 0;
    // Objects of one class come in runs (list items, the casts of one object in a row).
    thread_local const TCasts* last = nullptr;
    const std::type_info* t = &typeid(*o);
    // The slot behind `last` may have been given to another type in the meantime; comparing its
    // Type on every call keeps such a leftover from giving a wrong answer.
    if (last && last->Type == t) return *last;
    for (const TCasts& c : cache)
        if (c.Type == t) return *(last = &c);
    // The slots are replaced in turn, so a seventeenth type takes the place of the first. The
    // counter may wrap around, because its range is a multiple of 16.
    TCasts& c = cache[next++ % 16];
    last = &c;
    c.Type = t;
    c.List = Delta<IListSerialization>(o);
    c.Serial = Delta<ISerialization>(o);
    c.Coll = Delta<ICollectionSerialization>(o);
    c.Stream = Delta<TStream>(o);
    c.Unknown = Delta<IUnknown>(o);
    return c;
}

// Only correct when the distance was measured on an object of the same dynamic type as `o`.
// Nothing here checks that.
template <class I> I* At(TObject* o, ptrdiff_t delta) {
    return delta == NoCast ? nullptr : reinterpret_cast<I*>(reinterpret_cast<char*>(o) + delta);
}
template <class I> I* Cast(TObject* o, ptrdiff_t TCasts::*which) { return o ? At<I>(o, CastsOf(o).*which) : nullptr; }
IListSerialization* AsList(TObject* o) { return Cast<IListSerialization>(o, &TCasts::List); }
ISerialization* AsSerialization(TObject* o) { return Cast<ISerialization>(o, &TCasts::Serial); }
ICollectionSerialization* AsCollection(TObject* o) { return Cast<ICollectionSerialization>(o, &TCasts::Coll); }
TStream* AsStream(TObject* o) { return Cast<TStream>(o, &TCasts::Stream); }
// Takes a reference to a counted object and answers its count, so that nothing a read does frees
// it early; nullptr for an object that is not counted (whoever holds it then owns it outright).
IUnknown* HoldCounted(TObject* AObject, const TCasts& ACasts) {
    // A result other than nullptr means that one reference was taken, and the caller owes exactly
    // one _Release. A negative answer from _AddRef marks an object that does not count, for which
    // nothing is owed.
    IUnknown* u = At<IUnknown>(AObject, ACasts.Unknown);
    return u && u->_AddRef() >= 0 ? u : nullptr;
}
IUnknown* HoldCounted(TObject* AObject) { return AObject ? HoldCounted(AObject, CastsOf(AObject)) : nullptr; }

// Counts only the properties that Classify accepted. A class whose properties are all of
// unsupported types is therefore treated as having none, which decides whether a collection is
// written as a bare list.
bool HasNoPublishedProperties(const TObject* obj) { return GetClassProps(obj->GetMetaObject()).Props.empty(); }

const QByteArray& ItemsLiteral() {
    static const QByteArray items("items");
    return items;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Abstract context

TSerializationContext::TSerializationContext(TSerializationOptions options) : fOptions(options) {}
TSerializationContext::~TSerializationContext() = default;

// The stubs below that have a result contain no return statement: they depend on this call not
// coming back. A back-end that leaves a method out still compiles, and raises when the driver
// needs it.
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
// Unlike the stubs above, this and CheckElement do nothing by default. A back-end that finds
// children by position, as the XML one does, has nothing to step over and need not override it.
void TSerializationContext::SkipElement(TElement, int32_t, TElement) {}
void TSerializationContext::CheckElement(TElement, int32_t, TPropKind) {}
void TSerializationContext::Prepare(TStream&, TObject*) { Abstract(); }
void TSerializationContext::Read(TStream&, TObject*) { Abstract(); }
void TSerializationContext::Write(TStream&, TObject*) { Abstract(); }
void TSerializationContext::Clear() { Abstract(); }

// ---------------------------------------------------------------------------------------------
// The driver: writing

bool TSerializationContext::IsSimpleArray(TObject* instance) {
    // Null is not simple. A list answers for itself, and any other object is simple when it has no
    // published properties to write.
    if (!instance) return false;
    if (auto* list = AsList(instance)) return list->_IsSimpleList();
    return HasNoPublishedProperties(instance);
}

QByteArray TSerializationContext::ItemsName(TObject* instance) {
    // Maps in the writing direction even when called for reading, so that both sides arrive at the
    // same element name for the items.
    if (auto* s = AsSerialization(instance)) return s->_MapProperty(ItemsLiteral(), true);
    return ItemsLiteral();
}

TElement TSerializationContext::WriteList(TElement block, IListSerialization* list, const QByteArray& itemsName) {
    const int32_t count = list ? list->_Count() : 0;
    // A null list and an empty one are treated alike: with soIgnoreEmptyValues nothing is written
    // and the result is nullptr, otherwise an element without items stands for the list.
    if (count == 0 && Effective(soIgnoreEmptyValues)) return nullptr;
    TElement h = WriteListBegin(block, itemsName, count, saCollection);
    // The item elements are named after the list without its final "s", so "items" holds elements
    // called "item".
    if (list) WriteListItems(h, TrimShortRight(itemsName, 's'), count, [list](int32_t i) { return list->_Items(i); });
    WriteListEnd(h);
    return h;
}

TElement TSerializationContext::WriteCollection(TElement block, ICollectionSerialization* collection,
                                                const QByteArray& itemsName) {
    // Follows the same steps as WriteList for objects that offer the collection interface; a null
    // collection counts as empty.
    const int32_t count = collection ? collection->_CollectionCount() : 0;
    if (count == 0 && Effective(soIgnoreEmptyValues)) return nullptr;
    TElement h = WriteListBegin(block, itemsName, count, saCollection);
    if (collection)
        WriteListItems(h, TrimShortRight(itemsName, 's'), count,
                       [collection](int32_t i) { return collection->_CollectionItem(i); });
    WriteListEnd(h);
    return h;
}

void TSerializationContext::WriteProperties(TElement block, TObject* instance) {
    // The interface is looked up once for the object and passed on, so that WriteProperty does not
    // have to ask again for every property.
    ISerialization* s = AsSerialization(instance);
    for (const TPropInfo& prop : GetClassProps(instance->GetMetaObject()).Props)
        if (prop.IsStored(instance)) WriteProperty(block, instance, s, prop);
}

TElement TSerializationContext::WritePropertyObject(TElement block, const QByteArray& name, TObject* object) {
    // Chooses the shape of an object property. A simple list, or a collection without published
    // properties, becomes a list element directly under the property's name; anything else becomes
    // a block that WriteObject fills. The readers of TPropertyDriver make the same choice from the
    // object they find, so a change here needs the same change there.
    const bool ignoreEmpty = Effective(soIgnoreEmptyValues);
    auto* list = AsList(object);
    auto* coll = list ? nullptr : AsCollection(object);
    if (ignoreEmpty) {
        if (!object) return nullptr;
        if (coll && coll->_CollectionCount() == 0) return nullptr;
        if (!coll && !list && HasNoPublishedProperties(object)) return nullptr;
    }
    if (list && list->_IsSimpleList()) return WriteList(block, list, name);
    if (coll && HasNoPublishedProperties(object)) return WriteCollection(block, coll, name);
    TElement h = WriteBlockBegin(block, name, 1, saClass);
    WriteObject(h, object);
    WriteBlockEnd(h, name);
    // Whether a block stays empty is known only after its properties have been tried, since each
    // may leave itself out under the options. The block is therefore written first and then taken
    // away from its parent by name.
    if (ignoreEmpty && IsElementEmpty(h)) {
        DeleteBlock(block, name);
        return nullptr;
    }
    return h;
}

// ---------------------------------------------------------------------------------------------
// The driver: one writer and one reader per property kind

namespace {
// What a property writer or reader works on.
struct TPropAccess {
    // Lives for a single call. Name and Prop are references, and Name may refer to a local of the
    // caller, so a writer or reader must not keep the struct.
    TElement Block;
    int32_t Index;           // reading: the element's position in the block
    const QByteArray& Name;  // writing: the element name; reading: the element's own name
    TObject* Instance;
    const TPropInfo& Prop;
};
} // namespace

// What the writer and the reader ask of every object by its dynamic type. The items of a list are
// nearly always of one type, so a list asks once for a run of items rather than once an item.
struct TSerializationContext::TObjectFacts {
    const std::type_info* Type = nullptr;
    TCasts Casts; // a copy: the per-thread cache that CastsOf answers from may reuse its slot
    const TClassProps* Props = nullptr;

    // Answers itself, brought up to date for the object given, so the result changes with the next
    // object of another type. Every list being walked has its own instance, and the items of an
    // inner list do not disturb the facts of the outer one.
    const TObjectFacts& Of(TObject* AInstance) {
        const std::type_info* type = &typeid(*AInstance);
        if (type != Type) {
            Casts = CastsOf(AInstance);
            Props = &GetClassProps(AInstance->GetMetaObject());
            Type = type;
        }
        return *this;
    }
};

// Stateless functions, one writer, one reader and one reset per property kind, picked from the
// table Kinds. A writer fetches the value, decides whether the options leave it out and hands it
// to the back-end; a reader asks the back-end by position, converts, and stores unless the check
// pass is on. The three must agree: whatever a writer leaves out, the reset has to restore.
struct TPropertyDriver {
    using TWrite = void (*)(TSerializationContext&, const TPropAccess&);
    using TRead = void (*)(TSerializationContext&, const TPropAccess&);

    // ----- writing -----

    // An object's list or collection and its properties, by the facts of its type.
    static void WriteWith(TSerializationContext& AContext, TElement AElement, TObject* AInstance,
                          const TSerializationContext::TObjectFacts& AFacts) {
        // The items go before the properties. When an object offers both interfaces the list wins
        // and the collection is not written.
        const TCasts& casts = AFacts.Casts;
        auto* list = At<IListSerialization>(AInstance, casts.List);
        ISerialization* s = At<ISerialization>(AInstance, casts.Serial);
        if (list)
            AContext.WriteList(AElement, list, s ? s->_MapProperty(ItemsLiteral(), true) : ItemsLiteral());
        else if (auto* coll = At<ICollectionSerialization>(AInstance, casts.Coll))
            AContext.WriteCollection(AElement, coll, s ? s->_MapProperty(ItemsLiteral(), true) : ItemsLiteral());
        // A simple list consists of its items alone, so its properties are not written.
        if (list && list->_IsSimpleList()) return;
        for (const TPropInfo& prop : AFacts.Props->Props)
            if (prop.IsStored(AInstance)) AContext.WriteProperty(AElement, AInstance, s, prop);
    }

    static bool IgnoreEmpty(TSerializationContext& c) { return c.Effective(soIgnoreEmptyValues); }

    // The value of an ordinal property, or nothing when the options leave it out.
    static bool Ordinal(TSerializationContext& c, const TPropAccess& a, int64_t& v) {
        // With a default of 5, the value 5 is left out under soIgnoreDefaults. The value 0 is
        // still written under soIgnoreEmptyValues, because the reader sets a missing property to
        // its default and would turn it into 5. Only with a default of 0, or none, can 0 be
        // dropped as empty.
        v = GetOrdProp(a.Instance, a.Prop);
        const int32_t d = a.Prop.Default;
        if (c.Effective(soIgnoreDefaults) && d != NoDefault && v == int64_t(d)) return false;
        return !(IgnoreEmpty(c) && v == 0 && (d == 0 || d == NoDefault));
    }
    template <class T, TElement (TSerializationContext::*Put)(TElement, const QByteArray&, T, TSerializationAtributes)>
    static void WriteOrdinal(TSerializationContext& c, const TPropAccess& a) {
        // The cast undoes the widening to int64_t; for a uint64_t it brings back the same bits,
        // including values above the signed range.
        if (int64_t v; Ordinal(c, a, v)) (c.*Put)(a.Block, a.Name, T(v), saValue);
    }
    static void WriteChar(TSerializationContext& c, const TPropAccess& a) {
        if (int64_t v; Ordinal(c, a, v)) c.WriteWideChar(a.Block, a.Name, char16_t(v), saValue);
    }
    static void WriteBoolean(TSerializationContext& c, const TPropAccess& a) {
        if (int64_t v; Ordinal(c, a, v)) c.WriteBoolean(a.Block, a.Name, v != 0, saValue);
    }
    static void WriteSet(TSerializationContext& c, const TPropAccess& a) {
        // A set is written as text such as "[A,B]" in every back-end, whether or not it prefers
        // text, and ReadSet expects just that.
        if (int64_t v; Ordinal(c, a, v)) c.WriteUnicodeString(a.Block, a.Name, SetToString(a.Prop, v), saValue);
    }
    static void WriteEnumeration(TSerializationContext& c, const TPropAccess& a) {
        // A converter comes first, then the member's name where the back-end prefers text, else
        // the bare ordinal. ReadEnumeration has to decide in the same way, as nothing in the
        // document says which form was used.
        int64_t v;
        if (!Ordinal(c, a, v)) return;
        if (a.Prop.Converter)
            c.WriteUnicodeString(a.Block, a.Name, a.Prop.Converter->ToString(int32_t(v)), saValue);
        else if (c.SupportedOptions() & soPreferText)
            c.WriteUnicodeString(a.Block, a.Name, EnumToName(a.Prop, v), saValue);
        else
            c.WriteInt64(a.Block, a.Name, v, saValue);
    }
    static void WriteDateTime(TSerializationContext& c, const TPropAccess& a) {
        const double v = GetFloatProp(a.Instance, a.Prop);
        // NoDate is left out whatever the options are. The reader puts it back, because ResetDate
        // gives NoDate to a stored date that the document lacks.
        if (!IsNoDate(v)) c.WriteDateTime(a.Block, a.Name, v, saValue);
    }
    static void WriteFloat(TSerializationContext& c, const TPropAccess& a) {
        const double v = GetFloatProp(a.Instance, a.Prop);
        if (!(IgnoreEmpty(c) && v == 0)) c.WriteDouble(a.Block, a.Name, v, saValue);
    }
    static void WriteAnsiString(TSerializationContext& c, const TPropAccess& a) {
        QByteArray v;
        a.Prop.ReadRaw(a.Instance, &v);
        if (!(IgnoreEmpty(c) && std::strlen(v.constData()) == 0)) c.WriteAnsiString(a.Block, a.Name, v, saValue);
    }
    static void WriteUnicodeString(TSerializationContext& c, const TPropAccess& a) {
        QString v;
        a.Prop.ReadRaw(a.Instance, &v);
        if (!(IgnoreEmpty(c) && v.isEmpty())) c.WriteUnicodeString(a.Block, a.Name, v, saValue);
    }
    static void WriteVariant(TSerializationContext& c, const TPropAccess& a) {
        TVariant v;
        a.Prop.ReadRaw(a.Instance, &v);
        if (!(IgnoreEmpty(c) && v.IsEmpty())) c.WriteVariant(a.Block, a.Name, v, saValue);
    }
    static void WriteDynArray(TSerializationContext& c, const TPropAccess& a) {
        const TVariant v = GetDynArrayProp(a.Instance, a.Prop);
        // An empty array can come in two shapes, as an Empty variant, which is what
        // VectorToVariant makes, or as an array whose high bound is -1.
        if (IgnoreEmpty(c) && (v.IsEmpty() || (v.IsArray() && v.ArrayHighBound() == -1))) return;
        c.WriteVariant(a.Block, a.Name, v, saValue);
    }
    static void WriteStringList(TSerializationContext& c, const TPropAccess& a) {
        QStringList v;
        a.Prop.ReadRaw(a.Instance, &v);
        if (IgnoreEmpty(c) && v.isEmpty()) return;
        TElement h = c.WriteBlockBegin(a.Block, a.Name, int32_t(v.size()), saClass);
        // The children are called "item0", "item1" and so on, but the numbers serve only as names:
        // ReadStringList takes the children by position.
        for (qsizetype i = 0; i < v.size(); ++i)
            c.WriteUnicodeString(h, "item" + QByteArray::number(qlonglong(i)), v[i], saValue);
        c.WriteBlockEnd(h, a.Name);
    }
    static void WriteStream(TSerializationContext& c, const TPropAccess& a, TStream* stream) {
        const int64_t size = stream ? stream->Size() : 0;
        if (IgnoreEmpty(c) && size == 0) return;
        // A missing stream and an empty one are both written as an empty text, so they cannot be
        // told apart when read.
        if (size == 0) {
            c.WriteUnicodeString(a.Block, a.Name, QString(), saValue);
            return;
        }
        // The whole stream is written wherever its position stood, and the position is 0
        // afterwards; the caller's own position is not restored.
        stream->SetPosition(0);
        QByteArray bytes(qsizetype(size), Qt::Uninitialized);
        stream->ReadBuffer(bytes.data(), size);
        stream->SetPosition(0);
        c.WriteBytes(a.Block, a.Name, bytes.constData(), int32_t(size), saValue);
    }
    static void WriteObject(TSerializationContext& c, const TPropAccess& a) {
        TObject* obj = GetObjectProp(a.Instance, a.Prop);
        // A null pointer has no dynamic type to ask, so the declared class decides. A null stream
        // property is then written as an empty text, like an empty stream, and not as an empty
        // object block.
        if (auto* stream = AsStream(obj); stream || (!obj && a.Prop.ObjectClass->inherits(&TStream::staticMetaObject)))
            return WriteStream(c, a, stream);
        c.WritePropertyObject(a.Block, a.Name, obj);
    }
    static void WriteInterface(TSerializationContext& c, const TPropAccess& a) {
        // The reference keeps the object alive while it is written. Only an interface whose object
        // is also a list is written; any other is left out without an error.
        TRef<IUnknown> intf;
        a.Prop.ReadRaw(a.Instance, &intf);
        auto* list = dynamic_cast<IListSerialization*>(intf.get());
        if (!list) return;
        const int32_t count = list->_Count();
        if (IgnoreEmpty(c) && count == 0) return;
        TElement h;
        if (list->_IsSimpleList()) {
            h = c.WriteListBegin(a.Block, a.Name, count, saList);
            c.WriteListItems(h, TrimShortRight(a.Name, 's'), count, [list](int32_t i) { return list->_Items(i); });
            c.WriteListEnd(h);
        } else {
            h = c.WriteBlockBegin(a.Block, a.Name, 1, saClass);
            c.WriteObject(h, dynamic_cast<TObject*>(intf.get()));
            c.WriteBlockEnd(h, a.Name);
        }
        // As in WritePropertyObject, the element goes again when everything inside it was left
        // out.
        if (IgnoreEmpty(c) && c.IsElementEmpty(h)) c.DeleteBlock(a.Block, a.Name);
    }

    // ----- reading -----
    // The check pass (fChecking) converts without storing; every reader ends where it would store.

    template <class T, TElement (TSerializationContext::*Get)(TElement, int32_t, T&)>
    static void ReadOrdinal(TSerializationContext& c, const TPropAccess& a) {
        T v{};
        (c.*Get)(a.Block, a.Index, v);
        if (c.fChecking) return;
        // The Integer kind also covers UShort and UChar, so the 32-bit value is widened by the
        // property's own sign before SetOrdProp narrows it to the property's size.
        if constexpr (std::is_same_v<T, int32_t>)
            SetOrdProp(a.Instance, a.Prop, a.Prop.IsSigned ? int64_t(v) : int64_t(uint32_t(v)));
        else
            SetOrdProp(a.Instance, a.Prop, int64_t(v));
    }
    static void ReadChar(TSerializationContext& c, const TPropAccess& a) {
        // A character has no conversion that could fail on its value, so the check pass only asks
        // the back-end whether the element can be one.
        if (c.fChecking) return c.CheckElement(a.Block, a.Index, a.Prop.Kind);
        char16_t v = 0;
        c.ReadWideChar(a.Block, a.Index, v);
        SetOrdProp(a.Instance, a.Prop, a.Prop.Kind == TPropKind::AnsiChar ? int64_t(uint8_t(v)) : int64_t(v));
    }
    static void ReadBoolean(TSerializationContext& c, const TPropAccess& a) {
        bool v = false;
        c.ReadBoolean(a.Block, a.Index, v);
        if (!c.fChecking) SetOrdProp(a.Instance, a.Prop, v ? 1 : 0);
    }
    static void ReadEnumeration(TSerializationContext& c, const TPropAccess& a) {
        const TPropInfo& p = a.Prop;
        int64_t v = 0;
        // Without the first test an ordinal beyond 32 bits would be cut down before the lookup:
        // 4294967297 would become 1 and could pass for a member. Nothing is tested when the
        // element is absent, since v is then not from the document.
        if (!p.Converter && !(c.SupportedOptions() & soPreferText)) {
            // An ordinal that names no member would be stored as a value the type cannot hold.
            if (c.ReadInt64(a.Block, a.Index, v) && (v != int32_t(v) || !p.Enum.valueToKey(int(v))))
                throw EConvertError(Format("Invalid property element: %d", v));
        } else {
            QString text;
            c.ReadUnicodeString(a.Block, a.Index, text);
            v = p.Converter ? p.Converter->FromString(text) : NameToEnum(p, text);
        }
        if (!c.fChecking) SetOrdProp(a.Instance, p, v);
    }
    static void ReadSet(TSerializationContext& c, const TPropAccess& a) {
        QString text;
        c.ReadUnicodeString(a.Block, a.Index, text);
        // Parsed before the check pass is asked about, so that an unknown name raises while the
        // object is still unchanged.
        const int64_t v = StringToSet(a.Prop, text);
        if (!c.fChecking) SetOrdProp(a.Instance, a.Prop, v);
    }
    static void ReadDateTime(TSerializationContext& c, const TPropAccess& a) {
        // Starts as NoDate, so a read that supplies no value stores "no date" and not the date
        // that the number 0 would stand for.
        double v = NoDate;
        c.ReadDateTime(a.Block, a.Index, v);
        if (!c.fChecking) SetFloatProp(a.Instance, a.Prop, v);
    }
    static void ReadFloat(TSerializationContext& c, const TPropAccess& a) {
        double v = 0;
        c.ReadDouble(a.Block, a.Index, v);
        if (!c.fChecking) SetFloatProp(a.Instance, a.Prop, v);
    }
    // Texts convert whatever they hold; the check pass only asks whether the element can be one.
    template <class T, TElement (TSerializationContext::*Get)(TElement, int32_t, T&)>
    static void ReadText(TSerializationContext& c, const TPropAccess& a) {
        if (c.fChecking) return c.CheckElement(a.Block, a.Index, a.Prop.Kind);
        T v;
        (c.*Get)(a.Block, a.Index, v);
        a.Prop.WriteRaw(a.Instance, &v);
    }
    static void ReadVariant(TSerializationContext& c, const TPropAccess& a) {
        TVariant v;
        c.ReadVariant(a.Block, a.Index, v);
        if (!c.fChecking) a.Prop.WriteRaw(a.Instance, &v);
    }
    static void ReadDynArray(TSerializationContext& c, const TPropAccess& a) {
        TVariant v;
        c.ReadVariant(a.Block, a.Index, v);
        if (!c.fChecking) SetDynArrayProp(a.Instance, a.Prop, v);
    }
    // Finds the child by position and enters it. The caller has to leave it again with
    // ReadBlockEnd.
    static TElement ChildBlock(TSerializationContext& c, const TPropAccess& a) {
        TSerializationChildElementInfo info;
        return c.ReadBlockBegin(c.GetChildElementInfo(a.Block, a.Index, info));
    }
    static void Skip(TSerializationContext& c, const TPropAccess& a) {
        TSerializationChildElementInfo info;
        c.SkipElement(a.Block, a.Index, c.GetChildElementInfo(a.Block, a.Index, info));
    }
    static void ReadStringList(TSerializationContext& c, const TPropAccess& a) {
        // Takes the children from position 0 on, whatever their names, and stops at the first
        // position without one. In the check pass the lines are still walked but not kept.
        TElement h = ChildBlock(c, a);
        QStringList lines;
        for (int32_t j = 0;; ++j) {
            QString line;
            if (!c.ReadUnicodeString(h, j, line)) break;
            if (!c.fChecking) lines.push_back(std::move(line));
        }
        c.ReadBlockEnd(h);
        if (!c.fChecking) a.Prop.WriteRaw(a.Instance, &lines);
    }
    static void ReadStream(TSerializationContext& c, const TPropAccess& a, TStream& stream) {
        QByteArray bytes;
        // The bytes are decoded before fChecking is tested, so text that does not decode is
        // noticed in the check pass. When there is no element the stream keeps its content.
        if (!c.ReadBytes(a.Block, a.Index, bytes) || c.fChecking) return;
        // The property's own stream object is kept and refilled. Cutting it to 0 first matters
        // when the new content is shorter than the old, whose tail would otherwise remain.
        stream.SetSize(0);
        stream.SetPosition(0);
        if (!bytes.isEmpty()) stream.WriteBuffer(bytes.constData(), bytes.size());
        stream.SetPosition(0);
    }
    static void ReadObject(TSerializationContext& c, const TPropAccess& a) {
        // The object that the property already holds is read in place and not replaced, which is
        // why an object property needs no setter. When it holds none, nothing is created and the
        // element is passed over.
        TObject* obj = GetObjectProp(a.Instance, a.Prop);
        if (auto* stream = AsStream(obj)) return ReadStream(c, a, *stream);
        if (!obj) return Skip(c, a);
        auto* list = AsList(obj);
        // These tests must come out as they did in WritePropertyObject, since they decide whether
        // the element is taken as a list or as a block.
        if (list && list->_IsSimpleList()) return c.ReadList(a.Block, list, a.Name);
        if (auto* coll = AsCollection(obj); coll && !list && HasNoPublishedProperties(obj))
            return c.ReadCollection(a.Block, coll, a.Name);
        TElement h = ChildBlock(c, a);
        c.ReadObject(h, obj);
        c.ReadBlockEnd(h);
    }
    static void ReadInterface(TSerializationContext& c, const TPropAccess& a) {
        TRef<IUnknown> intf;
        a.Prop.ReadRaw(a.Instance, &intf);
        auto* list = dynamic_cast<IListSerialization*>(intf.get());
        if (!list) return Skip(c, a);
        // A simple list sits directly under the property's name; for any other, the list is looked
        // for inside the block, under the mapped name for "items".
        if (list->_IsSimpleList()) return c.ReadList(a.Block, list, a.Name);
        TElement h = ChildBlock(c, a);
        auto* s = dynamic_cast<ISerialization*>(intf.get());
        c.ReadList(h, list, s ? s->_MapProperty(ItemsLiteral(), true) : ItemsLiteral());
        c.ReadBlockEnd(h);
    }

    // ----- resetting (a stored property that the document does not hold) -----

    static void ResetOrdinal(TObject* instance, const TPropInfo& prop) {
        // The counterpart of Ordinal: a value that was left out equalled the default or, where
        // there is none, was 0.
        SetOrdProp(instance, prop, prop.Default == NoDefault ? 0 : prop.Default);
    }
    static void ResetDate(TObject* instance, const TPropInfo& prop) { SetFloatProp(instance, prop, NoDate); }
    static void ResetFloat(TObject* instance, const TPropInfo& prop) { SetFloatProp(instance, prop, 0); }
    template <class T> static void ResetValue(TObject* instance, const TPropInfo& prop) {
        T v{};
        prop.WriteRaw(instance, &v);
    }
    static void Keep(TObject*, const TPropInfo&) {} // dynamic arrays keep their value
    static void ResetObject(TObject* instance, const TPropInfo& prop) {
        // The object stays and its content is reset: a stream is emptied, a collection cleared,
        // and then the object's own properties are reset in the same way, down through the objects
        // they hold.
        TObject* obj = GetObjectProp(instance, prop);
        if (!obj) return;
        if (auto* stream = AsStream(obj)) return stream->SetSize(0);
        if (auto* coll = AsCollection(obj)) coll->_CollectionClear();
        TSerializationContext::_InitializeProperties(obj);
    }
    static void ResetInterface(TObject* instance, const TPropInfo& prop) {
        TRef<IUnknown> intf;
        prop.ReadRaw(instance, &intf);
        if (auto* list = dynamic_cast<IListSerialization*>(intf.get())) list->_Clear();
    }

    struct TKindIO {
        TWrite Write;
        TRead Read;
        void (*Reset)(TObject*, const TPropInfo&);
    };
    using C = TSerializationContext;
    // By TPropKind, in its order.
    static constexpr TKindIO Kinds[] = {
        {&WriteOrdinal<int32_t, &C::WriteInteger>, &ReadOrdinal<int32_t, &C::ReadInteger>, &ResetOrdinal},
        {&WriteOrdinal<uint32_t, &C::WriteCardinal>, &ReadOrdinal<uint32_t, &C::ReadCardinal>, &ResetOrdinal},
        {&WriteOrdinal<int64_t, &C::WriteInt64>, &ReadOrdinal<int64_t, &C::ReadInt64>, &ResetOrdinal},
        {&WriteOrdinal<uint64_t, &C::WriteUInt64>, &ReadOrdinal<uint64_t, &C::ReadUInt64>, &ResetOrdinal},
        {&WriteChar, &ReadChar, &ResetOrdinal}, // AnsiChar
        {&WriteChar, &ReadChar, &ResetOrdinal}, // WideChar
        {&WriteBoolean, &ReadBoolean, &ResetOrdinal},
        {&WriteEnumeration, &ReadEnumeration, &ResetOrdinal},
        {&WriteSet, &ReadSet, &ResetOrdinal},
        {&WriteDateTime, &ReadDateTime, &ResetDate},
        {&WriteFloat, &ReadFloat, &ResetFloat},
        {&WriteFloat, &ReadFloat, &ResetFloat}, // Currency
        {&WriteAnsiString, &ReadText<QByteArray, &C::ReadAnsiString>, &ResetValue<QByteArray>},
        {&WriteUnicodeString, &ReadText<QString, &C::ReadUnicodeString>, &ResetValue<QString>},
        {&WriteVariant, &ReadVariant, &ResetValue<TVariant>},
        {&WriteDynArray, &ReadDynArray, &Keep},
        {&WriteStringList, &ReadStringList, &ResetValue<QStringList>},
        {&WriteObject, &ReadObject, &ResetObject},
        {&WriteInterface, &ReadInterface, &ResetInterface},
    };
    // Catches a kind added to the enumeration without a row here. It compares only the number of
    // rows, so two rows in the wrong order would still compile and have to be checked by eye.
    static_assert(std::size(Kinds) == size_t(TPropKind::Interface) + 1);
};

namespace {
// A property needs a getter in any case. Objects and interfaces do without a setter because they
// are read into what they already refer to.
bool IsReadWrite(const TPropInfo& prop) {
    const bool isRef = prop.Kind == TPropKind::Object || prop.Kind == TPropKind::Interface;
    return prop.HasGetter && (prop.HasSetter || isRef);
}
} // namespace

void TSerializationContext::WriteProperty(TElement block, TObject* instance, ISerialization* serialization,
                                          const TPropInfo& prop) {
    if (!IsReadWrite(prop)) return;
    if (!serialization) {
        TPropertyDriver::Kinds[size_t(prop.Kind)].Write(*this, TPropAccess{block, 0, prop.Name, instance, prop});
        return;
    }
    // Held in a local because TPropAccess stores only a reference to the name, which must last
    // until the writer returns.
    const QByteArray mapped = serialization->_MapProperty(prop.Name, true);
    TPropertyDriver::Kinds[size_t(prop.Kind)].Write(*this, TPropAccess{block, 0, mapped, instance, prop});
}

void TSerializationContext::WriteObject(TElement AElement, TObject* AInstance) {
    if (!AInstance) return;
    TObjectFacts facts;
    TPropertyDriver::WriteWith(*this, AElement, AInstance, facts.Of(AInstance));
}

void TSerializationContext::WriteListItems(TElement AList, const QByteArray& AItemName, int32_t ACount,
                                           const std::function<TObject*(int32_t)>& AItem) {
    TObjectFacts facts;
    // Facts stay with the list across its items, so a run of one type asks only once. A null item
    // still gets its element, which keeps the positions and the count given to WriteListBegin
    // true.
    for (int32_t i = 0; i < ACount; ++i) {
        TElement e = WriteListElementBegin(AList, AItemName, i, saCollectionItem);
        if (TObject* object = AItem(i)) TPropertyDriver::WriteWith(*this, e, object, facts.Of(object));
        WriteListElementEnd(e);
    }
}

// ---------------------------------------------------------------------------------------------
// The driver: reading

void TSerializationContext::ReadObject(TElement element, TObject* instance) {
    if (!instance) return;
    TObjectFacts facts;
    ReadObject(element, instance, facts.Of(instance));
}

void TSerializationContext::ReadObject(TElement element, TObject* instance, const TObjectFacts& facts) {
    // Follows WriteWith: the items first, found by name, then the properties. ReadProperties walks
    // all children and meets the items element once more; unless a property is called the same, it
    // is skipped there as unknown.
    const TCasts& casts = facts.Casts;
    if (auto* list = At<IListSerialization>(instance, casts.List))
        ReadList(element, list, ItemsName(instance));
    else if (auto* coll = At<ICollectionSerialization>(instance, casts.Coll))
        ReadCollection(element, coll, ItemsName(instance));
    ReadProperties(element, instance, At<ISerialization>(instance, casts.Serial), *facts.Props);
}

template <class F> void TSerializationContext::ReadListItems(TElement list, int32_t count, F&& add) {
    // `add` supplies the object for each element: a new item, a staged one, or the same borrowed
    // one again. It is not called for a position without an element, so no item is made for
    // nothing, and when it gives null the element is passed over.
    TObjectFacts facts;
    for (int32_t i = 0; i < count; ++i) {
        TElement e = ReadListElementBegin(list, i);
        if (!e) continue;
        if (TObject* item = add()) ReadObject(e, item, facts.Of(item));
        ReadListElementEnd(list);
    }
}

namespace {
// The object that the check pass reads a list's items into (it stores nothing): a new item that
// belongs to no list where the list makes one, else the list's first item, else an item added to
// the empty list and cleared again.
class TCheckItem {
public:
    explicit TCheckItem(IListSerialization& list) : fList(list) {
        if ((fItem = list._NewItem())) {
            // A new item that counts references is kept by the one reference just taken, and any
            // other by fOwned, which deletes it. Only one of the two is ever in charge.
            if (!(fCounted = HoldCounted(fItem))) fOwned.reset(fItem);
        } else if (list._Count() > 0) {
            fItem = list._Items(0);
        } else {
            fItem = list._Add();
            fAdded = true;
        }
    }
    // An item borrowed from a list that was not empty needs nothing here. Clearing removes only
    // the item added by the constructor, as that branch is taken only for an empty list.
    ~TCheckItem() {
        if (fCounted)
            fCounted->_Release();
        else if (fAdded)
            fList._Clear();
    }
    TCheckItem(const TCheckItem&) = delete;
    TCheckItem& operator=(const TCheckItem&) = delete;
    TObject* Item() const { return fItem; }

private:
    IListSerialization& fList;
    TObject* fItem = nullptr;
    IUnknown* fCounted = nullptr;
    std::unique_ptr<TObject> fOwned;
    bool fAdded = false;
};

} // namespace

// The items read for one list, held as the check pass holds its item: a counted item by one
// reference (the list takes its own when it adopts), any other owned until the list adopts it.
struct TSerializationContext::TStaging {
    struct TList {
        IListSerialization* Target = nullptr;
        // Items and Counted grow together, one entry each per item, and the destructor walks them
        // by the same index.
        std::vector<TObject*> Items;
        std::vector<IUnknown*> Counted; // beside Items; nullptr for an owned item
        bool Adopted = false;

        explicit TList(IListSerialization* target) : Target(target) {}
        // Needed so that the vector of lists can grow. A list that was moved from has empty
        // vectors, so its destructor releases nothing a second time.
        TList(TList&&) = default;
        TList& operator=(TList&&) = delete;
        // Counted items give back their one reference in either case, the list having taken its
        // own if it adopted them. The others are deleted only if no list took them, as when a
        // later value fails to convert.
        ~TList() {
            for (size_t i = 0; i < Items.size(); ++i)
                if (Counted[i])
                    Counted[i]->_Release();
                else if (!Adopted)
                    delete Items[i];
        }
        // The facts of the items' type, asked once for a run of items of one type.
        TObjectFacts Facts;

        // A list that says it can adopt must also make items, so a null item raises here instead
        // of being passed over. The message names the list's class where the list is a TObject.
        TObject* Hold(TObject* item) {
            if (!item) {
                const auto* list = dynamic_cast<const TObject*>(Target);
                throw ESerializationError(QStringLiteral("The list %1 made no item to read into")
                                              .arg(list ? list->ClassName() : QStringLiteral("object")));
            }
            Items.push_back(item);
            Counted.push_back(HoldCounted(item, Facts.Of(item).Casts));
            return item;
        }
    };
    std::vector<TList> Lists;
};

// The check pass reads the items of a list that adopts once, storing, into new items of its own:
// nothing there belongs to the object being read, and every value that does not convert raises
// as it does in the check. The store pass then hands them over (AdoptStaged).
void TSerializationContext::StageList(TElement h, int32_t count, IListSerialization& target) {
    if (!fStaging) fStaging = std::make_unique<TStaging>();
    TStaging::TList& staged = fStaging->Lists.emplace_back(&target);
    staged.Items.reserve(size_t(count));
    staged.Counted.reserve(size_t(count));
    // With the check switched off, lists inside the new items are read as in the store pass and do
    // not stage anything. Nothing is therefore added to Lists during this read, and the reference
    // `staged` into that vector stays valid. The guard switches the check on again, also when a
    // value raises.
    fChecking = false;
    const TScopeGuard checking([this] { fChecking = true; });
    ReadListItems(h, count, [&staged, &target] { return staged.Hold(target._NewItem()); });
}

// The store pass meets the lists in the order the check pass did.
bool TSerializationContext::AdoptStaged(IListSerialization& target) {
    // A list that the document holds twice is staged twice; skipping those already adopted hands
    // the stagings out in the order they were made. False means that nothing was staged for this
    // list, and the caller reads it from the document.
    for (TStaging::TList& staged : fStaging->Lists) {
        if (staged.Target != &target || staged.Adopted) continue;
        target._Adopt(staged.Items.data(), int32_t(staged.Items.size()));
        // From here on the list owns the uncounted items, and the mark keeps the destructor from
        // deleting them.
        staged.Adopted = true;
        return true;
    }
    return false;
}

void TSerializationContext::ReadList(TElement block, IListSerialization* list, const QByteArray& itemsName) {
    int32_t count = 0;
    if (fChecking) {
        TElement h = ReadListBegin(block, itemsName, count);
        if (!h || count == 0) return;
        if (fBorrowed == 0 && list->_CanAdopt()) return StageList(h, count, *list);
        TCheckItem item(*list);
        const TCounterScope borrowed(fBorrowed); // the check pass is in an item it only borrows
        ReadListItems(h, count, [&item] { return item.Item(); });
        return;
    }
    // Adoption replaces the whole read below, clearing included. A list that is absent or empty in
    // the document was not staged, so it falls through and is cleared.
    if (fStaging && AdoptStaged(*list)) return;
    // Cleared before the element is looked for, so that a list missing from the document ends up
    // empty and does not keep its old items.
    list->_Clear();
    TElement h = ReadListBegin(block, itemsName, count);
    if (!h) return;
    ReadListItems(h, count, [list] { return list->_Add(); });
    ReadListEnd(block);
}

void TSerializationContext::ReadCollection(TElement block, ICollectionSerialization* collection,
                                           const QByteArray& itemsName) {
    int32_t count = 0;
    if (fChecking) {
        if (TElement h = ReadListBegin(block, itemsName, count); h && count > 0) {
            // One item outside the collection serves for all elements, because the check pass
            // stores nothing in it; it is freed at the end of this block.
            const std::unique_ptr<TObject> scratch = collection->_CollectionScratchItem();
            const TCounterScope borrowed(fBorrowed);
            ReadListItems(h, count, [&scratch] { return scratch.get(); });
        }
        return;
    }
    // The collection's read is bracketed, also when it fails.
    collection->_CollectionBeginUpdate();
    // Set up only after the begin call has succeeded, so the end call is made exactly when there
    // is an update to close.
    const TScopeGuard update([collection] { collection->_CollectionEndUpdate(); });
    collection->_CollectionClear();
    if (TElement h = ReadListBegin(block, itemsName, count)) {
        // Room is made once for the number of items announced, before the first one is added.
        collection->_CollectionReserve(count);
        ReadListItems(h, count, [collection] { return collection->_CollectionAdd(); });
        ReadListEnd(block);
    }
}

void TSerializationContext::ReadProperties(TElement block, TObject* instance) {
    ReadProperties(block, instance, AsSerialization(instance), GetClassProps(instance->GetMetaObject()));
}

void TSerializationContext::ReadProperties(TElement block, TObject* instance, ISerialization* s,
                                           const TClassProps& cp) {
    const size_t n = cp.Props.size();
    // Which properties the document held, a bit each; classes of up to 256 keep them on the stack.
    constexpr size_t InlineWords = 4;
    uint64_t seenInline[InlineWords] = {};
    std::unique_ptr<uint64_t[]> seenHeap;
    uint64_t* seen = seenInline;
    // With 300 properties this takes (300 + 63) / 64 = 5 words from the heap. make_unique sets
    // them to zero, so both places start with nothing marked.
    if (n > InlineWords * 64) {
        seenHeap = std::make_unique<uint64_t[]>((n + 63) / 64);
        seen = seenHeap.get();
    }
    size_t seenCount = 0; // the properties marked, each once
    auto markSeen = [seen, &seenCount](size_t AIndex) {
        // Property 70 is bit 6 of word 1. The counter rises only when the bit was still clear, so
        // an element that occurs twice counts once and seenCount reaches n only when every
        // property was met.
        uint64_t& word = seen[AIndex >> 6];
        const uint64_t bit = uint64_t(1) << (AIndex & 63);
        seenCount += (word & bit) == 0;
        word |= bit;
    };
    auto wasSeen = [seen](size_t AIndex) { return (seen[AIndex >> 6] >> (AIndex & 63)) & 1; };

    TSerializationChildElementInfo info;
    for (int32_t i = 0;; ++i) {
        TElement child = GetChildElementInfo(block, i, info);
        if (!child) break;
        int idx;
        // Documents usually hold the properties in declaration order, spelt as declared.
        if (size_t(i) < n && !s &&
            ((info.Name.size() == cp.Props[size_t(i)].Name.size() &&
              SameBytes(info.Name.constData(), cp.Props[size_t(i)].Name.constData(), size_t(info.Name.size()))) ||
             SameName(info.Name.constData(), int(info.Name.size()), cp.Props[size_t(i)])))
            idx = i;
        else
            idx = s ? cp.IndexOf(s->_MapProperty(info.Name, false)) : cp.IndexOf(info.Name);
        // An element that no property is named after is not an error, so a document with more
        // elements than the class has properties can still be read.
        if (idx < 0) {
            SkipElement(block, i, child);
            continue;
        }
        // Marked before the test below, so a property that the document names but that cannot be
        // read is not reset afterwards either.
        markSeen(size_t(idx));
        const TPropInfo& prop = cp.Props[size_t(idx)];
        if (!IsReadWrite(prop)) {
            SkipElement(block, i, child);
            continue;
        }
        TPropertyDriver::Kinds[size_t(prop.Kind)].Read(*this, TPropAccess{block, i, info.Name, instance, prop});
    }
    // The check pass must not change the object, and when every property was met there is nothing
    // to reset.
    if (fChecking || seenCount == n) return;
    for (size_t i = 0; i < n; ++i) {
        const TPropInfo& prop = cp.Props[i];
        // Writers leave out defaults and empty values, so a stored property that is missing has to
        // be put back to that value or it would keep what it held before. IsStored is asked after
        // the values are read, so a stored method answers from the new state.
        if (!wasSeen(i) && prop.HasSetter && prop.IsStored(instance)) ResetProperty(instance, prop);
    }
}

void TSerializationContext::ResetProperty(TObject* instance, const TPropInfo& prop) {
    TPropertyDriver::Kinds[size_t(prop.Kind)].Reset(instance, prop);
}

// Sets every stored property that has a setter back to its default or empty value, without looking
// at a document; ResetObject uses it for the objects that properties hold.
void TSerializationContext::_InitializeProperties(TObject* instance) {
    for (const TPropInfo& prop : GetClassProps(instance->GetMetaObject()).Props)
        if (prop.HasSetter && prop.IsStored(instance)) ResetProperty(instance, prop);
}

// ---------------------------------------------------------------------------------------------
// Entry points

QByteArray TUnderscoredSerialization::_MapProperty(const QByteArray& name, bool writing) {
    // Writing drops all leading underscores, so "__id" becomes "id", and reading puts two in
    // front, so "id" becomes "__id". A property comes back under its own name only if it starts
    // with exactly two.
    if (!writing) return "__" + name;
    qsizetype start = 0;
    while (start < name.size() && name[start] == '_')
        ++start;
    return start == 0 ? name : name.mid(start);
}

namespace {
// Constant-initialized, so a back-end that registers during the library's start finds it ready.
std::atomic<TSerializationContextClass> gFormats[3] = {};
} // namespace

// A later registration for the same format replaces the earlier one. Contexts that already exist
// are not affected.
void RegisterSerializationFormat(TSerializationFormat format, TSerializationContextClass create) {
    gFormats[size_t(format)].store(create);
}

TSerializationContextClass GetClass(TSerializationOptions options) {
    // When several format bits are set, XML goes before binary; with neither of the two the format
    // is JSON. A format without a registered back-end raises, so a TWriter or TReader for it
    // cannot be constructed.
    const TSerializationFormat format = (options & soXML)      ? TSerializationFormat::XML
                                        : (options & soBinary) ? TSerializationFormat::Binary
                                                               : TSerializationFormat::JSON;
    if (TSerializationContextClass create = gFormats[size_t(format)].load()) return create;
    throw Exception(QStringLiteral("The serialization format %1 is not registered").arg(int(format)));
}

QByteArray TrimShortRight(const QByteArray& text, char c) {
    // Removes every trailing occurrence and not just one: "items" gives "item", but "boss" gives
    // "bo". A text made up only of that character gives an empty name.
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == c) --n;
    return text.left(n);
}

// GetClass picks the function that makes the back-end, which is then called with the same options.
// The writer owns the context and can use it for one document after another.
TWriter::TWriter(TSerializationOptions options) : fContext(GetClass(options)(options)) {}
TWriter::~TWriter() = default;

void TWriter::WriteObject(TObject* instance, TStream& stream) {
    TSerializationContext& c = *fContext;
    // Cleared before and, through the guard, after the work, also when it raises, so nothing of
    // one document reaches the next.
    c.Clear();
    const TScopeGuard clear([&c] { c.Clear(); });
    c.Prepare(stream, instance);
    // The signature goes in before the first element. A null instance gives an empty class name
    // and a document without properties.
    TSerializationSignature sig{QByteArrayLiteral("4.0"), instance ? instance->ClassNameA() : QByteArray()};
    c.SetSignature(sig);
    // The null element stands for the root of the document. The object goes into the context
    // first, and Write then passes the finished document to the stream.
    c.WriteObject(nullptr, instance);
    c.Write(stream, instance);
}

TReader::TReader(TSerializationOptions options) : fContext(GetClass(options)(options)) {}
TReader::~TReader() = default;

void TReader::ReadObject(TObject* instance, TStream& stream) {
    TSerializationContext& c = *fContext;
    c.Clear();
    const TScopeGuard clear([&c] { c.Clear(); });
    c.Prepare(stream, instance);
    c.Read(stream, instance);
    TSerializationSignature sig;
    c.GetSignature(sig);
    // Where the document can be walked twice, a first walk converts every value without storing
    // it, so that a value that does not convert leaves the object as it was.
    // Lists that adopt have their items read once, in that walk, and take them over in the second.
    const TScopeGuard unstage([&c] { c.fStaging.reset(); });
    if (c.CanReadTwice()) {
        c.fChecking = true;
        // Ends the check at the close of this block, before the storing walk below, and also when
        // the check raises; a context left in checking mode would store nothing the next time.
        const TScopeGuard checked([&c] { c.fChecking = false; });
        c.ReadObject(nullptr, instance);
    }
    c.ReadObject(nullptr, instance);
}
