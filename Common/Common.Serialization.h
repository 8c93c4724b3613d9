// The object serializer: the abstract serialization context that every back-end implements, the
// property driver that walks the published properties of an object, the reflection cache it reads
// them from, and TWriter/TReader, the entry points.
//
// Published properties are Q_PROPERTY declarations on Q_GADGET classes derived from TObject. The
// facts that Qt's meta-object system does not keep come from class infos declared beside them:
//   Q_CLASSINFO("QV:DateTime", "Created,Modified")  date-time properties (TDateTime is a double)
//   Q_CLASSINFO("QV:Date", "...") / Q_CLASSINFO("QV:Time", "...")  date and time properties
//   Q_CLASSINFO("QV:Default:Size", "5")  the declared default of an ordinal property (a number or,
//                                        for enumerations, a member name)
//   Q_CLASSINFO("QV:Stored:Value", "IsValueStored")  a Q_INVOKABLE bool() const that decides
//                                        whether the property is stored ("false" for never)
// Property types and how they travel:
//   bool, int, short, signed char, unsigned, unsigned short, unsigned char, qint64, quint64, char
//   (8-bit character), QChar (16-bit character), double, float, TCurrency, QString, QByteArray
//   (8-bit string), TVariant, enumerations (Q_ENUM) and sets (Q_FLAG), dynamic arrays TBytes,
//   TIntegerDynArray, TInt64DynArray, TDoubleDynArray and TStringDynArray, QStringList (a string
//   list), pointers to TObject descendants with Q_GADGET (objects, streams among them) and
//   TRef<IUnknown> (interfaces; written only when the object implements IListSerialization).
#pragma once

#include "Common/Common.Serialization.Interfaces.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QByteArray>
#include <QList>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Reflection

enum class TPropKind : uint8_t {
    Integer,     // 32-bit and smaller signed, 16/8-bit unsigned
    Cardinal,    // 32-bit unsigned
    Int64,
    UInt64,
    AnsiChar,
    WideChar,
    Boolean,
    Enumeration,
    Set,
    DateTime,    // date-time, date and time
    Float,       // double, single
    Currency,
    AnsiString,
    UnicodeString,
    Variant,
    DynArray,
    StringList,
    Object,
    Interface,
};

inline constexpr int32_t NoDefault = INT32_MIN;

class TEnumerationConverter;

// What the driver knows of one published property.
struct TPropInfo {
    QByteArray Name;
    QByteArray LowerName; // for the case-insensitive lookup of element names
    TPropKind Kind = TPropKind::Integer;
    int32_t Default = NoDefault;
    int MetaTypeId = 0;
    int ValueSize = 0;      // of the property's C++ type (ordinals, enumerations)
    bool IsSigned = true;   // of ordinal types
    TVarType DynArrayElement = varEmpty;
    bool HasGetter = false;
    bool HasSetter = false;
    bool AlwaysStored = true;
    bool NeverStored = false;
    QMetaMethod StoredMethod; // the stored function, when the property has one
    const QMetaObject* Owner = nullptr; // class that declares the property
    int LocalIndex = 0;                 // index within Owner's own properties
    QMetaEnum Enum;                     // enumerations and sets
    const QMetaObject* ObjectClass = nullptr; // object kind: the declared class
    const TEnumerationConverter* Converter = nullptr;

    bool IsStored(const TObject* instance) const;
    // Reads or writes the property's value through a pointer to a value of its C++ type.
    void ReadRaw(const TObject* instance, void* value) const;
    void WriteRaw(TObject* instance, void* value) const;
};

// The published properties of a class, inherited first, in declaration order. Built once per class
// and kept for the life of the process.
struct TClassProps {
    const QMetaObject* MetaObject = nullptr;
    std::vector<TPropInfo> Props;
    // Index of the property with that name (ASCII case-insensitive), -1 when there is none.
    int IndexOf(const QByteArray& name) const;
    int IndexOf(const char* name, int length) const;
};

const TClassProps& GetClassProps(const QMetaObject* metaObject);

// Property values by kind, for the driver and for callers that copy properties generically.
int64_t GetOrdProp(const TObject* instance, const TPropInfo& prop);
void SetOrdProp(TObject* instance, const TPropInfo& prop, int64_t value);
double GetFloatProp(const TObject* instance, const TPropInfo& prop);
void SetFloatProp(TObject* instance, const TPropInfo& prop, double value);
QString GetStrProp(const TObject* instance, const TPropInfo& prop);
void SetStrProp(TObject* instance, const TPropInfo& prop, const QString& value);
TVariant GetVariantProp(const TObject* instance, const TPropInfo& prop);
void SetVariantProp(TObject* instance, const TPropInfo& prop, const TVariant& value);
TObject* GetObjectProp(const TObject* instance, const TPropInfo& prop);
// Enumeration member names and set texts ("[a,b]"); unknown names raise EConvertError.
QString EnumToName(const TPropInfo& prop, int64_t ordinal);
int64_t NameToEnum(const TPropInfo& prop, const QString& name);
QString SetToString(const TPropInfo& prop, int64_t value);
int64_t StringToSet(const TPropInfo& prop, const QString& text);

// The date of a date text as the text back-ends write it (ISO 8601). False for an empty text (no
// date: the value becomes NoDate); a text that is not a date raises EConvertError.
bool TextToDate(const QString& text, TDateTime& value);

// Converters of enumerations whose texts differ from their member names.
using TEnumerationToStringFunc = std::function<QString(int32_t)>;
using TEnumerationFromStringFunc = std::function<int32_t(const QString&)>;

class TEnumerationConverter {
public:
    TEnumerationToStringFunc ToString;
    TEnumerationFromStringFunc FromString;
};

// ---------------------------------------------------------------------------------------------
// The context

class TSerializationContext;
struct TPropertyDriver;
using TSerializationContextClass = std::unique_ptr<TSerializationContext> (*)(TSerializationOptions);

class TSerializationContext {
public:
    explicit TSerializationContext(TSerializationOptions options);
    virtual ~TSerializationContext();
    TSerializationContext(const TSerializationContext&) = delete;
    TSerializationContext& operator=(const TSerializationContext&) = delete;

    virtual void SetSignature(const TSerializationSignature& signature);
    virtual TSerializationOptions SupportedOptions() const;
    TSerializationOptions Options() const { return fOptions; }

    // Element writers; each returns the element written. Names are UTF-8.
    virtual TElement WriteBoolean(TElement block, const QByteArray& name, bool value, TSerializationAtributes attr);
    virtual TElement WriteInteger(TElement block, const QByteArray& name, int32_t value, TSerializationAtributes attr);
    virtual TElement WriteCardinal(TElement block, const QByteArray& name, uint32_t value, TSerializationAtributes attr);
    virtual TElement WriteInt64(TElement block, const QByteArray& name, int64_t value, TSerializationAtributes attr);
    virtual TElement WriteUInt64(TElement block, const QByteArray& name, uint64_t value, TSerializationAtributes attr);
    virtual TElement WriteDateTime(TElement block, const QByteArray& name, TDateTime value, TSerializationAtributes attr);
    virtual TElement WriteDouble(TElement block, const QByteArray& name, double value, TSerializationAtributes attr);
    virtual TElement WriteAnsiChar(TElement block, const QByteArray& name, char value, TSerializationAtributes attr);
    virtual TElement WriteWideChar(TElement block, const QByteArray& name, char16_t value, TSerializationAtributes attr);
    virtual TElement WriteAnsiString(TElement block, const QByteArray& name, const QByteArray& value, TSerializationAtributes attr);
    virtual TElement WriteUnicodeString(TElement block, const QByteArray& name, const QString& value, TSerializationAtributes attr);
    virtual TElement WriteWideString(TElement block, const QByteArray& name, const QString& value, TSerializationAtributes attr);
    virtual TElement WriteVariant(TElement block, const QByteArray& name, const TVariant& value, TSerializationAtributes attr);
    virtual TElement WriteBytes(TElement block, const QByteArray& name, const void* value, int32_t size, TSerializationAtributes attr);

    virtual TElement WriteBlockBegin(TElement element, const QByteArray& name, int32_t elementCount, TSerializationAtributes attr);
    virtual void WriteBlockEnd(TElement element, const QByteArray& name);
    virtual void DeleteBlock(TElement element, const QByteArray& name);
    virtual TElement WriteListBegin(TElement element, const QByteArray& name, int32_t elementCount, TSerializationAtributes attr);
    virtual TElement WriteListElementBegin(TElement element, const QByteArray& name, int32_t index, TSerializationAtributes attr);
    virtual TElement WriteListElementEnd(TElement element);
    virtual void WriteListEnd(TElement element);

    virtual void GetSignature(TSerializationSignature& signature);
    virtual TElement GetElementInfo(TElement block, TSerializationChildElementInfo& info);
    virtual TElement GetChildElementInfo(TElement block, int32_t index, TSerializationChildElementInfo& info);
    virtual bool IsElementEmpty(TElement block);
    virtual TElement ReadBlockBegin(TElement block);
    virtual TElement ReadBlockEnd(TElement block);
    virtual TElement ReadListBegin(TElement block, const QByteArray& name, int32_t& count);
    virtual TElement ReadListElementBegin(TElement block, int32_t index);
    virtual TElement ReadListElementEnd(TElement block);
    virtual TElement ReadListEnd(TElement block);

    // Element readers: the element at that position of the block; nullptr when there is none,
    // and then the value is left as it was.
    virtual TElement ReadBoolean(TElement block, int32_t index, bool& value);
    virtual TElement ReadInteger(TElement block, int32_t index, int32_t& value);
    virtual TElement ReadCardinal(TElement block, int32_t index, uint32_t& value);
    virtual TElement ReadInt64(TElement block, int32_t index, int64_t& value);
    virtual TElement ReadUInt64(TElement block, int32_t index, uint64_t& value);
    virtual TElement ReadDateTime(TElement block, int32_t index, TDateTime& value);
    virtual TElement ReadDouble(TElement block, int32_t index, double& value);
    virtual TElement ReadAnsiChar(TElement block, int32_t index, char& value);
    virtual TElement ReadWideChar(TElement block, int32_t index, char16_t& value);
    virtual TElement ReadAnsiString(TElement block, int32_t index, QByteArray& value);
    virtual TElement ReadUnicodeString(TElement block, int32_t index, QString& value);
    virtual TElement ReadWideString(TElement block, int32_t index, QString& value);
    virtual TElement ReadVariant(TElement block, int32_t index, TVariant& value);
    virtual TElement ReadBytes(TElement block, int32_t index, QByteArray& value);

    // Called by the driver for an element that it does not read (no such property, a read-only
    // property, a nil object): a back-end that reads in stream order must step over it or raise.
    virtual void SkipElement(TElement block, int32_t index, TElement element);
    // Called by the check pass for a text, character or string-list element that it does not
    // convert: a back-end that knows the element's kind raises when it cannot hold that property.
    virtual void CheckElement(TElement block, int32_t index, TPropKind kind);

    // True for back-ends that keep the whole document, so that a reader can walk it twice.
    virtual bool CanReadTwice() const { return false; }

    virtual void Prepare(TStream& stream, TObject* instance);
    virtual void Read(TStream& stream, TObject* instance);
    virtual void Write(TStream& stream, TObject* instance);
    virtual void Clear();

    // ----- the property driver -----
    void WriteObject(TElement element, TObject* instance);
    void WriteProperties(TElement block, TObject* instance);
    void WriteProperty(TElement block, TObject* instance, ISerialization* serialization, const TPropInfo& prop);
    TElement WritePropertyObject(TElement block, const QByteArray& name, TObject* object);
    TElement WriteList(TElement block, IListSerialization* list, const QByteArray& itemsName);
    TElement WriteCollection(TElement block, ICollectionSerialization* collection, const QByteArray& itemsName);
    void ReadObject(TElement element, TObject* instance);
    void ReadProperties(TElement block, TObject* instance);
    void ReadList(TElement block, IListSerialization* list, const QByteArray& itemsName);
    void ReadCollection(TElement block, ICollectionSerialization* collection, const QByteArray& itemsName);

    // Resets every writable, stored published property as a missing element resets it.
    static void _InitializeProperties(TObject* instance);
    // True when the object serializes as its bare list (no properties of its own, or a simple list).
    static bool IsSimpleArray(TObject* instance);
    // "items", or what the object's ISerialization maps it to when writing.
    static QByteArray ItemsName(TObject* instance);

protected:
    friend class TReader;
    friend struct TPropertyDriver;
    // Set while the reader walks the document only to convert its values.
    bool fChecking = false;
    // How deep the check pass is inside items that it only borrows (a scratch item or a list's
    // first one): lists in there are checked, never staged, since the store pass reads other items.
    int32_t fBorrowed = 0;
    // The items that the check pass read for lists that adopt (_CanAdopt), until the store pass
    // hands them over; dropped, and the items freed, when the read ends.
    struct TStaging;
    std::unique_ptr<TStaging> fStaging;
    // Option tests against what the back-end supports.
    bool Effective(TSerializationOptions option) const { return (fOptions & option) && (SupportedOptions() & option); }
    [[noreturn]] static void Abstract();

    TSerializationOptions fOptions;

private:
    void WriteListItems(TElement list, const QByteArray& itemName, int32_t count,
                        const std::function<TObject*(int32_t)>& item);
    struct TObjectFacts;
    template <class F> void ReadListItems(TElement list, int32_t count, F&& add);
    void StageList(TElement list, int32_t count, IListSerialization& target);
    bool AdoptStaged(IListSerialization& target);
    void ReadObject(TElement element, TObject* instance, const TObjectFacts& facts);
    void ReadProperties(TElement block, TObject* instance, ISerialization* serialization,
                        const TClassProps& props);
    static void ResetProperty(TObject* instance, const TPropInfo& prop);
};

// Registers the text converter of an enumeration type; a second registration keeps the first.
void RegisterCustomEnumerationConverter(QMetaType type, TEnumerationToStringFunc toString,
                                        TEnumerationFromStringFunc fromString);
const TEnumerationConverter* FindEnumerationConverter(int metaTypeId);

// The back-end class for the options: XML when soXML is set, else byte stream when soBinary is
// set, else JSON.
TSerializationContextClass GetClass(TSerializationOptions options);

// The back-ends register themselves when the library loads, so the serializer never includes
// the back-ends that are built on it.
enum class TSerializationFormat { JSON, Binary, XML };
void RegisterSerializationFormat(TSerializationFormat format, TSerializationContextClass create);

// The name of list items: the list's name without its trailing occurrences of `c`.
QByteArray TrimShortRight(const QByteArray& text, char c);

class TWriter {
public:
    explicit TWriter(TSerializationOptions options);
    ~TWriter();
    void WriteObject(TObject* instance, TStream& stream);
    TSerializationContext& Context() { return *fContext; }

private:
    std::unique_ptr<TSerializationContext> fContext;
};

class TReader {
public:
    explicit TReader(TSerializationOptions options);
    ~TReader();
    void ReadObject(TObject* instance, TStream& stream);
    TSerializationContext& Context() { return *fContext; }

private:
    std::unique_ptr<TSerializationContext> fContext;
};
