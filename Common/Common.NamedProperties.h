// Named-property lists: ordered bags of name, label, value and flag entries that travel as text.
// Entries are found by their exact name; the list puts no rule on names, so two entries may share
// one. The lookup definitions of class fields keep one, and the client session reports the server's
// information in one.
#pragma once

#include "Common/Common.Classes.h"

#include <QString>

#include <cstdint>

class INamedProperty : public virtual IUnknown {
public:
    virtual int32_t GetFlags() = 0;
    virtual QString GetLabel() = 0;
    virtual QString GetName() = 0;
    virtual TVariant GetValue() = 0;
    virtual void SetFlags(int32_t Value) = 0;
    virtual void SetLabel(const QString& Value) = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual void SetValue(const TVariant& Value) = 0;
    // Copies name, label, value and flags; nullptr clears them.
    virtual void Assign(INamedProperty* ASource) = 0;
};

class INamedProperties : public virtual IUnknown {
public:
    // Empties the list, then appends a copy of every entry of the source.
    virtual void Assign(INamedProperties* ASource) = 0;
    virtual void Clear() = 0;
    // Always a new entry, even when one of that name exists.
    virtual TRef<INamedProperty> Add(const QString& AProperty, const TVariant& AValue,
                                     const QString& ALabel) = 0;
    virtual bool Exists(const QString& AProperty) = 0;
    // AIndex in 0 .. Count - 1.
    virtual TRef<INamedProperty> Get(int32_t AIndex) = 0;
    // The first entry of exactly that name, or none.
    virtual TRef<INamedProperty> Get(const QString& AProperty) = 0;
    // Assigns Value to the first entry named AProperty (appended when missing); the entry then
    // carries all of Value's fields, its name included.
    virtual void Set(const QString& AProperty, INamedProperty* Value) = 0;
    virtual int32_t Count() = 0;
    // Replaces the entries by those of the text; a text that does not read leaves them.
    virtual void FromString(const QString& AText) = 0;
    virtual QString ToString() = 0;
};

class TNamedProperty : public TInterfacedObject, public virtual INamedProperty {
    Q_GADGET
    QV_OBJECT(TNamedProperty)
    Q_PROPERTY(QString name READ GetName WRITE SetName)
    Q_PROPERTY(QString label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(TVariant value READ GetValue WRITE SetValue)
    Q_PROPERTY(int flags READ GetFlags WRITE SetFlags)
public:
    TNamedProperty() = default;

    int32_t GetFlags() override { return fFlags; }
    QString GetLabel() override { return fLabel; }
    QString GetName() override { return fName; }
    TVariant GetValue() override { return fValue; }
    void SetFlags(int32_t Value) override { fFlags = Value; }
    void SetLabel(const QString& Value) override { fLabel = Value; }
    void SetName(const QString& Value) override { fName = Value; }
    void SetValue(const TVariant& Value) override { fValue = Value; }
    void Assign(INamedProperty* ASource) override;

private:
    friend class TNamedProperties;
    QString fName;
    TVariant fValue;
    QString fLabel;
    int32_t fFlags = 0;
};

class TNamedProperties : public TInterfacedObject,
                         public virtual IListSerialization,
                         public virtual INamedProperties {
    Q_GADGET
    QV_OBJECT(TNamedProperties)
public:
    TNamedProperties() = default;

    void Assign(INamedProperties* ASource) override;
    void Clear() override { fList.Clear(); }
    TRef<INamedProperty> Add(const QString& AProperty, const TVariant& AValue,
                             const QString& ALabel) override;
    bool Exists(const QString& AProperty) override { return Find(AProperty) != nullptr; }
    TRef<INamedProperty> Get(int32_t AIndex) override { return TRef<INamedProperty>(fList[AIndex]); }
    TRef<INamedProperty> Get(const QString& AProperty) override {
        return TRef<INamedProperty>(Find(AProperty));
    }
    void Set(const QString& AProperty, INamedProperty* Value) override;
    int32_t Count() override { return fList.Count(); }
    void FromString(const QString& AText) override;
    QString ToString() override;

    // The entry at the position, or the first of exactly that name (nullptr for none).
    TNamedProperty* Item(int32_t index) const { return fList[index]; }
    TNamedProperty* Find(const QString& AProperty) const;

    // IListSerialization: the list is nothing but its entries.
    TObject* _Add() override { return fList.AddSelf(new TNamedProperty()); }
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }
    TObject* _NewItem() override { return new TNamedProperty(); }
    // The reader's entries replace the list's all or nothing: a failed read leaves it as it was.
    bool _CanAdopt() override { return true; }
    void _Adopt(TObject* const* items, int32_t count) override {
        auto room = fList.Reserve(count);
        fList.TakeOver(room, count, [items](int32_t i) { return static_cast<TNamedProperty*>(items[i]); });
    }

private:
    TNamedProperty* AppendNew(const QString& AProperty, const TVariant& AValue, const QString& ALabel);

    TInterfacedObjectList<TNamedProperty> fList;
};
