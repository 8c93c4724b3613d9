// Small reflected classes that the serializer and root-class tests read and write.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Stream.h"

#include <memory>
#include <vector>

// The usual mix of simple property types, in a fixed order.
class TSample : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TSample)
    Q_PROPERTY(int Count MEMBER Count)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(double Whole MEMBER Whole)
    Q_PROPERTY(QString Empty MEMBER Empty)
    Q_PROPERTY(bool Flag MEMBER Flag)
public:
    // The properties are bound with MEMBER, so reading or writing one goes straight to the field
    // and runs no setter.
    int Count = 0;
    double Ratio = 0;
    double Whole = 0;
    QString Empty;
    bool Flag = false;
};

// Everything else the driver knows: dates, defaults, enumerations, sets, variants, arrays,
// string lists, streams and nested objects.
class TRich : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TRich)
    Q_CLASSINFO("QV:DateTime", "When")
    Q_CLASSINFO("QV:Default:Size", "5")
    Q_CLASSINFO("QV:Default:Shade", "shDark")
    Q_CLASSINFO("QV:Stored:Secret", "false")
    Q_CLASSINFO("QV:Stored:Maybe", "IsMaybeStored")
public:
    // Each option is a bit of its own, so a set is a sum: opA with opC is 5, and an empty set is
    // 0.
    enum TOption { opA = 1, opB = 2, opC = 4 };
    Q_ENUM(TOption)
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)
    enum TShade { shLight, shDark };
    Q_ENUM(TShade)

private:
    // The private section doesn't hide these properties, since moc registers them in any section.
    // What they name must be declared, and the enumerations come first because the property types
    // use them.
    Q_PROPERTY(double When MEMBER When)
    Q_PROPERTY(int Size MEMBER Size)
    Q_PROPERTY(TShade Shade MEMBER Shade)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(TVariant Value READ Value WRITE SetValue)
    Q_PROPERTY(TBytes Bytes MEMBER Bytes)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_PROPERTY(quint32 Unsigned MEMBER Unsigned)
    Q_PROPERTY(TCurrency Money MEMBER Money)
    Q_PROPERTY(QString Secret MEMBER Secret)
    Q_PROPERTY(QString Maybe MEMBER Maybe)
    Q_PROPERTY(QString ReadOnly READ ReadOnly)
    Q_PROPERTY(TMemoryStream* Data READ Data)
    Q_PROPERTY(TSample* Child READ Child)

public:
    // Data and Child are created here and have no WRITE, so a reader can't replace them and has to
    // fill the existing objects. Both getters return pointers that this object still owns.
    TRich() : fData(std::make_unique<TMemoryStream>()), fChild(std::make_unique<TSample>()) {}
    TVariant Value() const { return fValue; }
    void SetValue(const TVariant& v) { fValue = v; }
    // Has no WRITE and always gives the same text, so a value read for it has nowhere to go.
    QString ReadOnly() const { return QStringLiteral("fixed"); }
    TMemoryStream* Data() const { return fData.get(); }
    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions value) { Options = value; }
    TSample* Child() const { return fChild.get(); }
    // Named by the "QV:Stored:Maybe" class info and invokable, so it can be called by name through
    // the meta-object. Only the exact text "hide" gives false; an empty Maybe gives true.
    Q_INVOKABLE bool IsMaybeStored() const { return Maybe != QLatin1String("hide"); }

    double When = NoDate;
    // Size and Shade start with the values in their "QV:Default" class infos, 5 and shDark, so a
    // new object already holds the declared defaults. Change each pair together.
    int Size = 5;
    TShade Shade = shDark;
    TOptions Options;
    TBytes Bytes;
    QStringList Lines;
    qint64 Big = 0;
    quint32 Unsigned = 0;
    TCurrency Money;
    QString Secret;
    QString Maybe;

private:
    TVariant fValue;
    std::unique_ptr<TMemoryStream> fData;
    std::unique_ptr<TSample> fChild;
};

// The item type of TNamedList and TCountedNames, with one text and one number to tell items apart.
class TNamed : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TNamed)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Rank MEMBER Rank)
public:
    QString Name;
    int Rank = 0;
};

// A list object: with `simple` it is nothing but its list.
class TNamedList : public TYRPersistent, public IListSerialization {
    Q_GADGET
    QV_OBJECT(TNamedList)
    Q_PROPERTY(QString Title MEMBER Title)
public:
    // `adopts`: the reader reads the items once, into items of its own, and hands them over.
    explicit TNamedList(bool simple = true, bool adopts = false) : fSimple(simple), fAdopts(adopts) {}
    // The list isn't reference counted: -1 is returned and nothing is freed. Its lifetime belongs
    // to whoever created it, such as the unique_ptr in TGroup, THolder or TKinds.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    // Appends an empty item and returns it, still owned by the list. The pointer survives further
    // additions, as only the unique_ptrs move when the vector grows, but not _Clear or _Adopt.
    TObject* _Add() override {
        fItems.push_back(std::make_unique<TNamed>());
        return fItems.back().get();
    }
    // There is no range check; the index must be from 0 to _Count() - 1.
    TObject* _Items(int32_t index) override { return fItems[size_t(index)].get(); }
    int32_t _Count() override { return int32_t(fItems.size()); }
    void _Clear() override { fItems.clear(); }
    // The new item is not yet in the list and belongs to the caller until _Adopt takes it. A list
    // that does not adopt returns null, and its items come from _Add.
    TObject* _NewItem() override { return fAdopts ? new TNamed() : nullptr; }
    bool _CanAdopt() override { return fAdopts; }
    // Takes ownership of the items, which must be TNamed objects made with new, as _NewItem makes
    // them. They replace the old content: a list of two that adopts three ends with three, and the
    // former two are destroyed.
    void _Adopt(TObject* const* items, int32_t count) override {
        std::vector<std::unique_ptr<TNamed>> adopted;
        // With the room reserved first, no reallocation can fail halfway and leave some items
        // without an owner.
        adopted.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) adopted.emplace_back(static_cast<TNamed*>(items[i]));
        fItems = std::move(adopted);
    }
    bool _IsSimpleList() override { return fSimple; }

    TNamed* Add(const QString& name, int rank = 0) {
        // The cast holds because _Add creates nothing but TNamed.
        auto* n = static_cast<TNamed*>(_Add());
        n->Name = name;
        n->Rank = rank;
        return n;
    }
    TNamed* Item(int i) const { return fItems[size_t(i)].get(); }

    QString Title;

private:
    bool fSimple;
    bool fAdopts;
    std::vector<std::unique_ptr<TNamed>> fItems;
};

// A list that does not adopt, whose items hold lists that do. It keeps its items when cleared and
// hands them out again, as a pooled list does, so an item the reader borrowed comes back.
class TGroup : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TGroup)
    Q_PROPERTY(TNamedList* Members READ Members)
public:
    TNamedList* Members() const { return fMembers.get(); }

private:
    // Simple and adopting, so this inner list takes its items through _NewItem and _Adopt even
    // though the TGroupList around it hands out pooled ones.
    std::unique_ptr<TNamedList> fMembers = std::make_unique<TNamedList>(true, true);
};

class TGroupList : public TYRPersistent, public IListSerialization {
    Q_GADGET
    QV_OBJECT(TGroupList)
public:
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    TObject* _Add() override {
        // A new group is made only when all the pooled ones are in use. After two additions and a
        // _Clear, fCount is 0 and the pool holds 2, so the next _Add returns the first group
        // again, with the members it had before.
        if (fCount == fItems.size()) fItems.push_back(std::make_unique<TGroup>());
        return fItems[fCount++].get();
    }
    // Indexes the pool and not just the groups in use, so an index at or above _Count() can still
    // reach a group left from before _Clear. Item does the same.
    TObject* _Items(int32_t index) override { return fItems[size_t(index)].get(); }
    int32_t _Count() override { return int32_t(fCount); }
    void _Clear() override { fCount = 0; }
    bool _IsSimpleList() override { return true; }
    TGroup* Item(int i) const { return fItems[size_t(i)].get(); }

private:
    std::vector<std::unique_ptr<TGroup>> fItems;
    // The number of groups in use, never more than fItems.size(); the groups beyond it wait for
    // reuse.
    size_t fCount = 0;
};

class TNamedItem : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TNamedItem)
    Q_PROPERTY(QString Name READ GetName WRITE SetName)
public:
    QString GetName() const { return Name; }
    // The Name property writes through this setter, so SawLoading records the loading state at
    // that very moment. Assign sets the field directly and leaves SawLoading as it was.
    void SetName(const QString& value) {
        Name = value;
        SawLoading = IsLoading();
    }
    explicit TNamedItem(TCollection* collection) : TYRCollectionItem(collection) {}
    void Assign(TPersistent* source) override {
        // A null source or one of another class fails the cast and goes to the base class's
        // Assign.
        if (auto* other = dynamic_cast<TNamedItem*>(source)) {
            Name = other->Name;
            return;
        }
        TYRCollectionItem::Assign(source);
    }
    QString Name;
    // What the item saw of its chain while its name was set by the reader.
    bool SawLoading = false;
};

class TNamedItems : public TYRCollection<TNamedItem> {
public:
    using TYRCollection::TYRCollection;
};

// An object that holds a collection and renames its properties on the way out and in.
class THolder : public TYRPersistent, public ISerialization {
    Q_GADGET
    QV_OBJECT(THolder)
    Q_PROPERTY(QString __Name MEMBER Name)
    Q_PROPERTY(TNamedItems* Fields READ Fields)
    Q_PROPERTY(TNamedList* Pairs READ Pairs)
public:
    // Both lists exist from the start and have no WRITE, so a reader fills them in place. The flag
    // chooses whether Pairs adopts its items.
    explicit THolder(bool pairsAdopt = false)
        : fFields(std::make_unique<TNamedItems>(this)), fPairs(std::make_unique<TNamedList>(true, pairsAdopt)) {}
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    // Writing turns "__Name" into "Name" and reading turns it back, while "Fields" and "Pairs"
    // pass unchanged. Writing strips the prefix from any property but reading restores it only for
    // Name, so another "__" property needs its own case here.
    QByteArray _MapProperty(const QByteArray& name, bool writing) override {
        if (writing) return name.startsWith("__") ? name.mid(2) : name;
        return name == "Name" ? QByteArray("__Name") : name;
    }
    TNamedItems* Fields() const { return fFields.get(); }
    TNamedList* Pairs() const { return fPairs.get(); }
    QString Name;

private:
    std::unique_ptr<TNamedItems> fFields;
    std::unique_ptr<TNamedList> fPairs;
};

// A counted list held through an interface property, simple or carrying its own title.
class TCountedNames : public TInterfacedObject, public IListSerialization {
    Q_GADGET
    QV_OBJECT(TCountedNames)
    Q_PROPERTY(QString Title MEMBER Title)
public:
    explicit TCountedNames(bool ASimple = true) : fSimple(ASimple) {}
    // Both bases declare these two methods. Forwarding them makes references through
    // IListSerialization use the same count as TInterfacedObject, unlike TNamedList, which isn't
    // counted.
    int32_t _AddRef() noexcept override { return TInterfacedObject::_AddRef(); }
    int32_t _Release() noexcept override { return TInterfacedObject::_Release(); }
    TObject* _Add() override {
        fItems.push_back(std::make_unique<TNamed>());
        return fItems.back().get();
    }
    TObject* _Items(int32_t AIndex) override { return fItems[size_t(AIndex)].get(); }
    int32_t _Count() override { return int32_t(fItems.size()); }
    void _Clear() override { fItems.clear(); }
    bool _IsSimpleList() override { return fSimple; }
    QString Title;

private:
    bool fSimple;
    std::vector<std::unique_ptr<TNamed>> fItems;
};

// The property kinds that TSample and TRich leave out: the small and unsigned ordinals, the
// characters, single floats, 8-bit strings, the typed dynamic arrays, a list that is not simple
// and lists held through interfaces.
class TKinds : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TKinds)
    Q_CLASSINFO("QV:Date", "Day")
    Q_CLASSINFO("QV:Time", "Hour")
    Q_PROPERTY(short Small MEMBER Small)
    Q_PROPERTY(signed char Tiny MEMBER Tiny)
    Q_PROPERTY(unsigned char Octet MEMBER Octet)
    Q_PROPERTY(unsigned short Word MEMBER Word)
    Q_PROPERTY(quint64 Huge MEMBER Huge)
    Q_PROPERTY(char Letter MEMBER Letter)
    Q_PROPERTY(QChar Wide MEMBER Wide)
    Q_PROPERTY(float Single MEMBER Single)
    Q_PROPERTY(double Day MEMBER Day)
    Q_PROPERTY(double Hour MEMBER Hour)
    Q_PROPERTY(QByteArray Ansi MEMBER Ansi)
    Q_PROPERTY(TIntegerDynArray Ints MEMBER Ints)
    Q_PROPERTY(TInt64DynArray Longs MEMBER Longs)
    Q_PROPERTY(TDoubleDynArray Doubles MEMBER Doubles)
    Q_PROPERTY(TStringDynArray Strings MEMBER Strings)
    Q_PROPERTY(TNamedList* Titled READ Titled)
    Q_PROPERTY(TRef<IUnknown> Names MEMBER Names)
    Q_PROPERTY(TRef<IUnknown> Listing MEMBER Listing)
public:
    // Created as a list that is not simple, so its Title matters beside its items. It has no WRITE
    // and is filled in place.
    TNamedList* Titled() const { return fTitled.get(); }

    short Small = 0;
    signed char Tiny = 0;
    unsigned char Octet = 0;
    unsigned short Word = 0;
    quint64 Huge = 0;
    char Letter = 0;
    QChar Wide;
    float Single = 0;
    // Day and Hour are plain doubles; only the "QV:Date" and "QV:Time" class infos set them apart
    // from other numbers. Like TRich::When, they start at NoDate.
    double Day = NoDate;
    double Hour = NoDate;
    QByteArray Ansi;
    TIntegerDynArray Ints;
    TInt64DynArray Longs;
    TDoubleDynArray Doubles;
    TStringDynArray Strings;
    // Names and Listing start empty, and nothing in this class creates a list for them; a test has
    // to assign one, such as a TCountedNames.
    TRef<IUnknown> Names;
    TRef<IUnknown> Listing;

private:
    std::unique_ptr<TNamedList> fTitled = std::make_unique<TNamedList>(false);
};
