// Reflected classes that hold one property of every kind the serializer knows, a simple list, a
// collection and nested objects: what the deserializer fuzzers read into.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Stream.h"

#include <QStringList>

#include <memory>
#include <vector>

// Supplies the object graph that the fuzzers' input is read into and written from. TFuzzObject is
// the root and owns a stream, an item, a list and a collection; the list classes can also be the
// root of a read by themselves. The serializer reaches the data through the Q_PROPERTY
// declarations, some bound straight to a field and some to accessors. Each read starts from a
// newly built object, so the initial values here are what a property missing from the input keeps.
class TFuzzItem : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TFuzzItem)
    Q_CLASSINFO("QV:DateTime", "When")
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Rank MEMBER Rank)
    Q_PROPERTY(double When MEMBER When)
    Q_PROPERTY(TVariant Value READ GetValue WRITE SetValue)
public:
    TVariant GetValue() const { return Value; }
    void SetValue(const TVariant& v) { Value = v; }
    QString Name;
    int Rank = 0;
    double When = NoDate;
    TVariant Value;
};

class TFuzzList : public TYRPersistent, public IListSerialization {
    Q_GADGET
    QV_OBJECT(TFuzzList)
public:
    // `adopts`: the reader reads the items once, into items of its own, and hands them over.
    explicit TFuzzList(bool adopts = false) : fAdopts(adopts) {}
    // Reference counting is switched off: nothing is counted or deleted here, so the list lives as
    // long as its C++ owner, such as the unique_ptr in TFuzzObject, whatever interface references
    // come and go.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    // The items are owned by the list; the reader's check pass gets an item of its own.
    TObject* _Add() override { return fItems.AddSelf(new TFuzzItem()); }
    TObject* _Items(int32_t index) override { return fItems[index]; }
    int32_t _Count() override { return fItems.Count(); }
    void _Clear() override { fItems.Clear(); }
    bool _IsSimpleList() override { return true; }
    // The new item is not in fItems, so the caller owns it until it is handed to _Adopt.
    TObject* _NewItem() override { return new TFuzzItem(); }
    bool _CanAdopt() override { return fAdopts; }
    // Ownership of the items passes to fItems in array order, after the old contents are dropped;
    // a count of 0 leaves an empty list. The static_cast checks nothing and relies on the items
    // being TFuzzItem objects, as _NewItem makes them.
    void _Adopt(TObject* const* items, int32_t count) override {
        fItems.Clear();
        for (int32_t i = 0; i < count; ++i)
            fItems.Add(static_cast<TFuzzItem*>(items[i]));
    }

private:
    TObjectList<TFuzzItem> fItems{true};
    bool fAdopts;
};

// The same list read through adoption.
class TFuzzAdoptingList : public TFuzzList {
public:
    // FuzzObjectRoundTrip builds its object without arguments, so adoption has to be chosen by a
    // type of its own.
    TFuzzAdoptingList() : TFuzzList(true) {}
};

class TFuzzCollectionItem : public TYRCollectionItem {
    Q_GADGET
    QV_OBJECT(TFuzzCollectionItem)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(qint64 Big MEMBER Big)
public:
    explicit TFuzzCollectionItem(TCollection* collection) : TYRCollectionItem(collection) {}
    QString Name;
    qint64 Big = 0;
};

class TFuzzItems : public TYRCollection<TFuzzCollectionItem> {
public:
    using TYRCollection::TYRCollection;
};

class TFuzzObject : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TFuzzObject)
    Q_CLASSINFO("QV:DateTime", "When")
    Q_CLASSINFO("QV:Default:Size", "5")
public:
    enum TShade { shLight, shDark, shDeep };
    Q_ENUM(TShade)
    enum TOption { opA = 1, opB = 2, opC = 4 };
    // Each option has its own bit, so TOptions can hold any mix: opA with opC is 1 + 4 = 5.
    Q_ENUM(TOption)
    Q_DECLARE_FLAGS(TOptions, TOption)
    Q_FLAG(TOptions)

private:
    Q_PROPERTY(int Size MEMBER Size)
    Q_PROPERTY(short Small MEMBER Small)
    Q_PROPERTY(quint32 Unsigned MEMBER Unsigned)
    Q_PROPERTY(qint64 Big MEMBER Big)
    Q_PROPERTY(quint64 Huge MEMBER Huge)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(QChar Letter MEMBER Letter)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(float Single MEMBER Single)
    Q_PROPERTY(double When MEMBER When)
    Q_PROPERTY(TCurrency Money MEMBER Money)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(QByteArray Ansi MEMBER Ansi)
    Q_PROPERTY(TShade Shade MEMBER Shade)
    Q_PROPERTY(TOptions Options READ GetOptions WRITE SetOptions)
    Q_PROPERTY(TVariant Value READ GetValue WRITE SetValue)
    Q_PROPERTY(TBytes Bytes MEMBER Bytes)
    Q_PROPERTY(TIntegerDynArray Ints MEMBER Ints)
    Q_PROPERTY(TStringDynArray Strings MEMBER Strings)
    Q_PROPERTY(QStringList Lines MEMBER Lines)
    Q_PROPERTY(TMemoryStream* Data READ Data)
    Q_PROPERTY(TFuzzItem* Child READ Child)
    Q_PROPERTY(TFuzzList* List READ List)
    Q_PROPERTY(TFuzzItems* Items READ Items)

public:
    // The four nested properties have no WRITE, so a reader can only fill the objects that the
    // getters return; they must exist before the first read.
    TFuzzObject()
        : fData(std::make_unique<TMemoryStream>()), fChild(std::make_unique<TFuzzItem>()),
          fList(std::make_unique<TFuzzList>()), fItems(std::make_unique<TFuzzItems>(this)) {}
    TMemoryStream* Data() const { return fData.get(); }
    TFuzzItem* Child() const { return fChild.get(); }
    TFuzzList* List() const { return fList.get(); }
    TFuzzItems* Items() const { return fItems.get(); }
    TVariant GetValue() const { return Value; }
    void SetValue(const TVariant& v) { Value = v; }
    TOptions GetOptions() const { return Options; }
    void SetOptions(TOptions value) { Options = value; }

    // Keep this equal to the "QV:Default:Size" class info. If a writer leaves out a value that
    // equals the default, the next read gets it from this initializer.
    int Size = 5;
    short Small = 0;
    quint32 Unsigned = 0;
    qint64 Big = 0;
    quint64 Huge = 0;
    bool Flag = false;
    QChar Letter;
    double Ratio = 0;
    float Single = 0;
    double When = NoDate;
    TCurrency Money;
    QString Text;
    QByteArray Ansi;
    TShade Shade = shLight;
    TOptions Options;
    TVariant Value;
    TBytes Bytes;
    TIntegerDynArray Ints;
    TStringDynArray Strings;
    QStringList Lines;

private:
    std::unique_ptr<TMemoryStream> fData;
    std::unique_ptr<TFuzzItem> fChild;
    std::unique_ptr<TFuzzList> fList;
    std::unique_ptr<TFuzzItems> fItems;
};
