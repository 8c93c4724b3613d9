// What the rest of the foundation needs of the serializer without the serializer itself: the
// options, the element and signature records, the serializer's error, the dynamic-array types that
// travel as variant arrays, and the interfaces through which objects take part (renaming, lists,
// collections). Units that only declare serializable classes include this header; units that
// read or write include Common.Serialization.h.
#pragma once

#include "Common/Common.SysUtils.h"
#include "Common/Common.Variant.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TStream;

// ---------------------------------------------------------------------------------------------
// Options, attributes, signature

using TSerializationOptions = uint16_t;
inline constexpr TSerializationOptions soPreferText = 1 << 0;
inline constexpr TSerializationOptions soIgnoreDefaults = 1 << 1;
inline constexpr TSerializationOptions soIgnoreEmptyValues = 1 << 2;
inline constexpr TSerializationOptions soBinary = 1 << 3;
inline constexpr TSerializationOptions soXML = 1 << 4;
inline constexpr TSerializationOptions soJSON = 1 << 5;
inline constexpr TSerializationOptions soPrettyJSON = 1 << 6;
inline constexpr TSerializationOptions soSignature = 1 << 7;
inline constexpr TSerializationOptions soSimpleVariant = 1 << 8;

// The option sets that the system's callers use.
inline constexpr TSerializationOptions SerializeWriteOptions = 39; // wire texts, writing
inline constexpr TSerializationOptions SerializeReadOptions = 33;  // wire texts, reading
inline constexpr TSerializationOptions SerializeDisplayOptions = 295;

using TSerializationAtributes = uint8_t;
inline constexpr TSerializationAtributes saNull = 1 << 0;
inline constexpr TSerializationAtributes saNil = 1 << 1;
inline constexpr TSerializationAtributes saClass = 1 << 2;
inline constexpr TSerializationAtributes saList = 1 << 3;
inline constexpr TSerializationAtributes saArray = 1 << 4;
inline constexpr TSerializationAtributes saCollection = 1 << 5;
inline constexpr TSerializationAtributes saCollectionItem = 1 << 6;
inline constexpr TSerializationAtributes saValue = 1 << 7;

struct TSerializationSignature {
    QByteArray Version;
    QByteArray ClassName;
};
using PSerializationSignature = TSerializationSignature*;

struct TSerializationChildElementInfo {
    QByteArray Name; // UTF-8, at most 255 bytes
    TSerializationAtributes Attr = 0;
    int32_t Count = 0;
};

// An element of a back-end's document; nullptr stands for the root. The back-end owns it.
using TElement = void*;

// The error of the serializer itself (unsupported types, damaged documents).
QV_EXCEPTION(ESerializationError, Exception)

inline constexpr const char* SUnsupportedVariantType = "Serialization: Unsupported variant type";
inline constexpr const char* SUnsupportedNestedVariant = "Serialization: Unsupported nested variant IUnknown type";

// Dynamic arrays that travel as variant arrays.
using TBytes = std::vector<uint8_t>;
using TIntegerDynArray = std::vector<int32_t>;
using TInt64DynArray = std::vector<int64_t>;
using TDoubleDynArray = std::vector<double>;
using TStringDynArray = std::vector<QString>;

Q_DECLARE_METATYPE(TVariant)
Q_DECLARE_METATYPE(TCurrency)
Q_DECLARE_METATYPE(TRef<IUnknown>)

// ---------------------------------------------------------------------------------------------
// Serialization interfaces

// An object that renames its serialized properties.
class ISerialization : public virtual IUnknown {
public:
    // Maps a property name to an element name (writing) or an element name back to a property name.
    virtual QByteArray _MapProperty(const QByteArray& name, bool writing) = 0;
};

// The renaming of the model classes whose published properties carry two leading underscores
// ("__dataType"): their texts name the members without them ("dataType").
class TUnderscoredSerialization : public virtual ISerialization {
public:
    QByteArray _MapProperty(const QByteArray& name, bool writing) override;
};

// An object that serializes as a list of item objects.
class IListSerialization : public virtual IUnknown {
public:
    // A new item, already appended, for the reader to fill.
    virtual TObject* _Add() = 0;
    virtual TObject* _Items(int32_t index) = 0;
    virtual int32_t _Count() = 0;
    virtual void _Clear() = 0;
    // True when the object is nothing but its list (its own properties are not written).
    virtual bool _IsSimpleList() = 0;
    // A new item of the kind _Add makes that belongs to no list, for the reader's check pass to
    // read into without storing anything; the reader frees it (counted items through their count).
    // nullptr where the list makes none: the check pass then borrows the list's first item, and an
    // empty list adds one and is cleared again.
    virtual TObject* _NewItem() { return nullptr; }
    // True where the list can take over items that the reader made with _NewItem and filled
    // (_Adopt). The reader then reads a list's items once, into items of its own, and hands them
    // over only when the whole document has been read; a list that cannot has its items checked
    // first and added one by one.
    virtual bool _CanAdopt() { return false; }
    // Replaces the list's items with `items`, in order, and holds them as it holds the items of
    // _Add: an uncounted item is owned by the list from then on, a counted one gets the list's own
    // reference. All or nothing: a list that may fail to take one takes none.
    virtual void _Adopt(TObject* const* items, int32_t count) {
        (void)items;
        (void)count;
    }
};

// An owned collection as the driver reaches it: the collection classes implement it, so that the
// serializer needs nothing of them but this.
class ICollectionSerialization {
public:
    virtual ~ICollectionSerialization() = default;
    virtual int32_t _CollectionCount() const = 0;
    virtual TObject* _CollectionItem(int32_t index) = 0;
    // A new item, already appended, for the reader to fill.
    virtual TObject* _CollectionAdd() = 0;
    virtual void _CollectionClear() = 0;
    virtual void _CollectionReserve(int32_t count) = 0;
    // A new item of the collection's item class that belongs to no collection, owned by the caller.
    virtual std::unique_ptr<TObject> _CollectionScratchItem() = 0;
    // Brackets a read: the collection tells its observers once, when the read ends.
    virtual void _CollectionBeginUpdate() = 0;
    virtual void _CollectionEndUpdate() = 0;
};
