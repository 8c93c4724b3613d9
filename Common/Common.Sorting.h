// The sort order of a list of records, and the base that the sorting, grouping and summary
// settings share: an ordered list of items keyed by field name, with a modified flag and a change
// handler, that travels as its JSON text. Record sets, saved searches and the record views hold
// them; scripts see them as host objects.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"

#include <QString>
#include <QStringView>

#include <cstdint>

class TStream;

// ---------------------------------------------------------------------------------------------
// The family's base

// The modified flag and the change handler of a setting list; its items raise the flag through it.
class TViewSettingListBase : public Tv8Object, public virtual IListSerialization {
    Q_GADGET
    QV_OBJECT(TViewSettingListBase)
public:
    // Called with the list when its modified flag is raised.
    const TNotifyEvent& OnChange() const { return fOnChange; }
    void SetOnChange(TNotifyEvent value) { fOnChange = std::move(value); }

    bool ModifiedFlag() const { return fIsModified; }
    // Stores the flag; raising it calls the handler, lowering it calls nothing.
    void MarkModified(bool value);

    bool _IsSimpleList() override { return true; }

protected:
    QString TextOf();
    // Reads the text into the list, whose items the reader removes first; a text that does not read
    // leaves the list as it was. `scratch` is a new, empty list of the same class.
    void ReadText(const QString& text, TViewSettingListBase* scratch, const char* what);
    // The same for the text from the stream's position to its end.
    void ReadStream(TStream& stream, TViewSettingListBase* scratch, const char* what);

    bool fIsModified = false;
    TNotifyEvent fOnChange;
};

// An item of a setting list: it raises its list's flag when one of its values changes. Scripts hold
// items as objects of their own (Sorting, Grouping, Summary).
class TViewSettingItem : public Tv8Object {
    Q_GADGET
    QV_OBJECT(TViewSettingItem)
public:
    explicit TViewSettingItem(TViewSettingListBase* AParent) : fParent(AParent) {}

protected:
    // Stores a value that differs (compared with case) and raises the list's flag.
    void Change(QString& field, const QString& value);

    // The list that created the item.
    TViewSettingListBase* fParent;
};

// What the three lists share: the items in order, each held by a counted reference, found by
// field name exactly or without regard to case. IList is the list's interface, IItem its items'.
template <class TItem, class IList, class IItem, bool CaseInsensitiveNames>
class TViewSettingList : public TViewSettingListBase, public virtual IList {
public:
    void Clear() override { fList.Clear(); }
    int32_t Count() override { return fList.Count(); }
    // AIndex in 0 .. Count - 1.
    TRef<IItem> Get(int32_t AIndex) override { return TRef<IItem>(fList[AIndex]); }
    TRef<IItem> Get(QStringView AName) override { return TRef<IItem>(Find(AName)); }
    bool Exists(const QString& AName) override { return Find(AName) != nullptr; }
    bool IsModified() override { return fIsModified; }
    void IsModified(bool Value) override { MarkModified(Value); }

    // Adds an existing item object as it is: its parent stays and nobody is told.
    TRef<IItem> Append(TItem* item) { return TRef<IItem>(fList.AddSelf(item)); }
    TItem* Item(int32_t index) const { return fList[index]; }
    // The first item whose field name matches, or nullptr.
    TItem* Find(QStringView AName) const {
        for (TItem* item : fList)
            if (item->GetFieldKey().compare(AName, CaseInsensitiveNames ? Qt::CaseInsensitive
                                                                        : Qt::CaseSensitive) == 0)
                return item;
        return nullptr;
    }

    // IListSerialization: a new item with the item class's defaults, without notification.
    TObject* _Add() override { return NewItem(); }
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { fList.Clear(); }

protected:
    TItem* NewItem() { return fList.AddSelf(new TItem(this)); }
    // The item of that field name, appended when there is none.
    TItem* FindOrAdd(QStringView AName) {
        TItem* item = Find(AName);
        return item ? item : NewItem();
    }

    TInterfacedObjectList<TItem> fList;
};

// ---------------------------------------------------------------------------------------------
// Sorting

class ISortingItem : public virtual IBaseInterface {
public:
    virtual QString GetDataClass() = 0;
    virtual void SetDataClass(const QString& Value) = 0;
    virtual QString GetField() = 0;
    virtual void SetField(const QString& Value) = 0;
    // The direction: "asc" or "desc" to the record views.
    virtual void SetSort(const QString& Value) = 0;
    virtual QString GetSort() = 0;
    // Copies data class, field and direction; nullptr clears them.
    virtual void Assign(ISortingItem* ASource) = 0;
};

class ISorting : public virtual IBaseInterface {
public:
    // Updates the item of that field (compared without regard to case), appended when missing.
    virtual TRef<ISortingItem> Add(const QString& ADataClassName, const QString& AFieldName,
                                   const QString& AOrder) = 0;
    virtual TRef<ISortingItem> Add(const QString& AFieldName, const QString& AOrder) = 0;
    // No notification.
    virtual void Clear() = 0;
    // Empties the list, then adds every item of the source; the modified flag stays.
    virtual void Assign(ISorting* ASource) = 0;
    virtual int32_t Count() = 0;
    virtual TRef<ISortingItem> Get(int32_t AIndex) = 0;
    // The name is a view: a host object's Get of a text reads a property of its script twin.
    virtual TRef<ISortingItem> Get(QStringView AName) = 0;
    virtual bool Exists(const QString& AName) = 0;
    virtual bool IsModified() = 0;
    virtual void IsModified(bool Value) = 0;
    virtual QString ToString() = 0;
    virtual void FromString(const QString& Value) = 0;
};

class TSortingItem : public TViewSettingItem, public virtual ISortingItem {
    Q_GADGET
    QV_OBJECT(TSortingItem)
    Q_PROPERTY(QString dataClass READ GetDataClass WRITE SetDataClass)
    Q_PROPERTY(QString field READ GetField WRITE SetField)
    Q_PROPERTY(QString sort READ GetSort WRITE SetSort)
public:
    explicit TSortingItem(TViewSettingListBase* AParent = nullptr) : TViewSettingItem(AParent) {}

    QString GetDataClass() override { return fDataClass; }
    void SetDataClass(const QString& Value) override;
    QString GetField() override { return fField; }
    void SetField(const QString& Value) override;
    void SetSort(const QString& Value) override;
    QString GetSort() override { return fSort; }
    void Assign(ISortingItem* ASource) override;

    const QString& GetFieldKey() const { return fField; }

private:
    QString fDataClass;
    QString fField;
    QString fSort;
};

class TSorting : public TViewSettingList<TSortingItem, ISorting, ISortingItem, true> {
    Q_GADGET
    QV_OBJECT(TSorting)
public:
    TSorting() = default;

    TRef<ISortingItem> Add(const QString& ADataClassName, const QString& AFieldName,
                           const QString& AOrder) override;
    TRef<ISortingItem> Add(const QString& AFieldName, const QString& AOrder) override {
        return Add(QString(), AFieldName, AOrder);
    }
    void Assign(ISorting* ASource) override;
    QString ToString() override { return TextOf(); }
    void FromString(const QString& Value) override;
};
