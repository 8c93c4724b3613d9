// Attribute values and their change notification. An attribute is one named, typed value with a
// label and an old value; an attribute list is an ordered set of attributes with a read-only switch,
// a modified flag and subscribers. Records export and import their values as attribute lists, a
// record's change log keeps its changed attributes in a log attribute list, and the attribute
// objects of record forms are subclasses that add their own properties and change codes.
//
// Subscribers register one handler per key (any pointer of theirs) on an attribute or a list.
// Handlers run synchronously on the thread that makes the change; the order among the subscribers
// of one attribute or list is not defined.
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Interfaces.h"
#include "Common/Common.Types.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <memory>

class TAttributes;

// The change codes of attributes; subclasses send their own codes above 8.
inline constexpr int32_t acNameChanged = 1;
inline constexpr int32_t acLabelChanged = 2;
inline constexpr int32_t acTypeChanged = 3;
inline constexpr int32_t acValueChanged = 4;
inline constexpr int32_t acAdded = 5;
inline constexpr int32_t acRemoved = 6;
// Sent to the attribute that owns a nested list, with the attribute added or removed.
inline constexpr int32_t acNestedAdded = 7;
inline constexpr int32_t acNestedRemoved = 8;

inline constexpr const char* SAttributesReadOnly =
    "Cannot add attribute, Attributes list is in ReadOnly state";

// The data type of a value, by its variant type: integers, large integers, floats, currency,
// dates, texts, Booleans and objects (interfaces, object references, script values); dtSpec for
// any other (unassigned, null, arrays ...).
TDataClassField::DataType TypeFromVariant(const TVariant& value);

// ---------------------------------------------------------------------------------------------
// Interfaces

// GUID {DCC9E7CF-181B-48A4-A06A-521B091494E3}
class IAttribute : public virtual IBaseInterface {
public:
    virtual TDataClassField::DataType GetType() = 0;
    virtual void SetType(TDataClassField::DataType Value) = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& Value) = 0;
    virtual QString GetLabel() = 0;
    virtual void SetLabel(const QString& Value) = 0;
    virtual TVariant GetValue() = 0;
    virtual void SetValue(const TVariant& Value) = 0;
    virtual TVariant GetOldValue() = 0;
    virtual void SetOldValue(const TVariant& Value) = 0;
    // The list that added the attribute last, or none.
    virtual TRef<IAttributes> GetParent() = 0;
    virtual void Assign(IAttribute* ASource) = 0;
    // Registers the handler under the key (a key holds one handler: a second raises EListError);
    // an empty handler removes the key's registration.
    virtual void OnChange(void* ATarget, TAttributeChange AHandler) = 0;
};

// GUID {9C6351B3-63D9-4ED3-8E2A-163DDB227A84}
class IAttributes : public virtual IBaseInterface {
public:
    // The read-only switch blocks adding only.
    virtual bool GetReadOnly() = 0;
    virtual void SetReadOnly(bool Value) = 0;
    // The attribute that owns the list as its nested list, or none.
    virtual TRef<IAttribute> GetParent() = 0;
    // The attribute must be a TAttribute.
    virtual TRef<IAttribute> Add(IAttribute* attr) = 0;
    virtual TRef<IAttribute> Add(const QString& name, const TVariant& val) = 0;
    // Sets value and old value of the attribute of that name, or adds one.
    virtual TRef<IAttribute> AddOrUpdate(const QString& name, const TVariant& val,
                                         const TVariant& oldVal) = 0;
    // The first attribute of that name without regard to case.
    virtual void Delete(const QString& name) = 0;
    // Every entry that is that very attribute.
    virtual void Delete(IAttribute* attribute) = 0;
    virtual void Delete(int32_t index) = 0;
    // Takes the attribute out and hands the list's reference to the caller; no attribute handler
    // runs and the attribute's parent stays.
    virtual TRef<IAttribute> Detach(IAttribute* attribute) = 0;
    // Exchanges two positions without notification; a bad position raises the list's index error.
    virtual void Swap(int32_t idx1, int32_t idx2) = 0;
    virtual void Swap(IAttribute* attr1, IAttribute* attr2) = 0;
    virtual int32_t Count() = 0;
    // Removes every attribute; no attribute handler runs.
    virtual void Clear() = 0;
    // Sets every value unassigned.
    virtual void Empty() = 0;
    virtual bool IsModified() = 0;
    virtual void IsModified(bool Value) = 0;
    virtual void FromString(const QString& AText) = 0;
    virtual QString ToString() = 0;
    virtual void Set(int32_t index, const TVariant& Value) = 0;
    // Adds the attribute when there is none of that name.
    virtual void Set(const QString& Name, const TVariant& Value) = 0;
    virtual TRef<IAttribute> Get(int32_t index) = 0;
    // The name is a view: a host object's Get of a text reads a property of its script twin.
    virtual TRef<IAttribute> Get(QStringView Name) = 0;
    // Unassigned when there is no attribute of that name.
    virtual TVariant Value(const QString& Name) = 0;
    // -1 for none.
    virtual int32_t IndexOf(IAttribute* attr) = 0;
    virtual int32_t IndexOf(const QString& name) = 0;
};

class ILogAttributes : public virtual IAttributes {
public:
    virtual QString GetLogID() = 0;
    virtual QString GetLogLabel() = 0;
    virtual QString GetMasterLogID() = 0;
    virtual void SetLogID(const QString& Value) = 0;
    virtual void SetLogLabel(const QString& Value) = 0;
    virtual void SetMasterLogID(const QString& Value) = 0;
    using IAttributes::FromString;
    using IAttributes::ToString;
    // With AOnlyAttributes the text holds the attributes only, otherwise the identifiers too.
    virtual QString ToString(bool AOnlyAttributes) = 0;
    virtual void FromString(const QString& AText, bool AOnlyAttributes) = 0;
};

// ---------------------------------------------------------------------------------------------
// Attributes

class TAttribute : public Tv8Object, public virtual IAttribute {
    Q_GADGET
    QV_OBJECT(TAttribute)
    Q_PROPERTY(QString name READ GetName WRITE SetName)
    Q_PROPERTY(TVariant value READ GetValue WRITE SetValue)
    Q_PROPERTY(TVariant oldValue READ GetOldValue WRITE SetOldValue)
public:
    // No name, no list, dtSpec, no subscribers.
    TAttribute() = default;
    // A copy of the value; dtSpec takes the type from the value.
    TAttribute(const QString& name, const TVariant& val, TDataClassField::DataType type_);
    ~TAttribute() override;

    // A new attribute of the object's own class.
    virtual TRef<TAttribute> Create() const { return MakeRef<TAttribute>(); }

    TDataClassField::DataType GetType() override { return fType; }
    void SetType(TDataClassField::DataType Value) override;
    QString GetName() override { return fName; }
    // A change of case alone is not stored.
    void SetName(const QString& Value) override;
    QString GetLabel() override { return fLabel; }
    void SetLabel(const QString& Value) override;
    TVariant GetValue() override { return fValue; }
    // A value equal to the current one changes nothing; otherwise the list's flag is raised, then
    // the attribute's handlers hear acValueChanged.
    void SetValue(const TVariant& Value) override;
    TVariant GetOldValue() override { return fOldValue; }
    void SetOldValue(const TVariant& Value) override { fOldValue = Value; }
    TRef<IAttributes> GetParent() override;
    // Copies type, name, label, value and old value without notification; nullptr clears them.
    void Assign(IAttribute* ASource) override;
    void OnChange(void* ATarget, TAttributeChange AHandler) override;

    TAttributes* Parent() const;

protected:
    // Calls the handlers with the attribute, the code and the second attribute.
    void DoChange(int32_t ACode, IAttribute* AAttribute);

private:
    friend class TAttributes;
    // The attributes of record forms store a value without the base's report and list mark.
    friend class TUIAttribute;

    TDataClassField::DataType fType = dtSpec;
    QString fName;
    QString fLabel;
    TVariant fValue;
    TVariant fOldValue;
    std::unique_ptr<TDictionary<void*, TAttributeChange>> fOnChange;
    // Expires with the list, so that an attribute that outlives the list that added it forgets it.
    std::weak_ptr<TAttributes*> fParent;
};

// ---------------------------------------------------------------------------------------------
// Attribute lists

class TAttributes : public Tv8Object, public virtual IListSerialization, public virtual IAttributes {
    Q_GADGET
    QV_OBJECT(TAttributes)
public:
    TAttributes();
    // The attributes it holds forget it before they are released; the subscriptions go.
    ~TAttributes() override;

    // A new list of the object's own class.
    virtual TRef<TAttributes> Create() const { return MakeRef<TAttributes>(); }

    bool GetReadOnly() override { return fReadOnly; }
    void SetReadOnly(bool Value) override { fReadOnly = Value; }
    TRef<IAttribute> GetParent() override { return TRef<IAttribute>(fParent); }
    // The attribute that owns the list as its nested list. The owner sets it and clears it before
    // it goes.
    void SetParent(TAttribute* AParent) { fParent = AParent; }
    TRef<IAttribute> Add(IAttribute* attr) override;
    TRef<IAttribute> Add(const QString& name, const TVariant& val) override;
    TRef<IAttribute> AddOrUpdate(const QString& name, const TVariant& val, const TVariant& oldVal) override;
    void Delete(const QString& name) override;
    void Delete(IAttribute* attribute) override;
    void Delete(int32_t index) override;
    TRef<IAttribute> Detach(IAttribute* attribute) override;
    void Swap(int32_t idx1, int32_t idx2) override { fList.Exchange(idx1, idx2); }
    void Swap(IAttribute* attr1, IAttribute* attr2) override {
        fList.Exchange(IndexOf(attr1), IndexOf(attr2));
    }
    int32_t Count() override { return fList.Count(); }
    void Clear() override { fList.Clear(); }
    void Empty() override;
    bool IsModified() override { return fIsModified; }
    // Raising the flag calls every list handler.
    void IsModified(bool Value) override;
    void FromString(const QString& AText) override;
    QString ToString() override;
    void Set(int32_t index, const TVariant& Value) override { fList[index]->SetValue(Value); }
    void Set(const QString& Name, const TVariant& Value) override;
    // Puts the object in place of the one at the position (nothing at or beyond Count); the list's
    // handlers hear one removal and one addition, and no attribute handler runs.
    void Set(int32_t index, TAttribute* attribute);
    TRef<IAttribute> Get(int32_t index) override { return TRef<IAttribute>(fList[index]); }
    TRef<IAttribute> Get(QStringView Name) override { return TRef<IAttribute>(Find(Name)); }
    TVariant Value(const QString& Name) override;
    TVariant Value(int32_t index) { return fList[index]->GetValue(); }
    int32_t IndexOf(IAttribute* attr) override;
    int32_t IndexOf(const QString& name) override;
    // As for an attribute, with list handlers.
    void OnChange(void* ATarget, TAttributesChange AHandler);
    // Empties the list, then adds a copy (of the same class) of every attribute of the source and
    // takes over its modified flag and read-only switch.
    virtual void Assign(IAttributes* Source);

    TAttribute* Item(int32_t index) const { return fList[index]; }
    // The first attribute of that name without regard to case, or nullptr.
    TAttribute* Find(QStringView name) const;

    // IListSerialization: a plain attribute, added by the rules of Add.
    TObject* _Add() override;
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return fList.Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }
    TObject* _NewItem() override { return new TAttribute(); }

protected:
    [[noreturn]] static void RaiseReadOnly();
    // Reads the text through a scratch list in the reading mode of this one.
    void ReadText(const QString& text, TAttributes* scratch);

private:
    friend class TAttribute;

    TAttribute* Added(TAttribute* attribute);
    void Removed(TRef<TAttribute> attribute);
    void NotifyHandlers();

    TInterfacedObjectList<TAttribute> fList;
    bool fIsModified = false;
    bool fReadOnly = false;
    std::unique_ptr<TDictionary<void*, TAttributesChange>> fOnChange;
    TAttribute* fParent = nullptr;
    // What the attributes keep a weak reference to.
    std::shared_ptr<TAttributes*> fSelf;
};

// The attribute list of one change-log entry, with the entry's identifiers.
class TLogAttributes : public TAttributes, public virtual ILogAttributes {
    Q_GADGET
    QV_OBJECT(TLogAttributes)
    Q_PROPERTY(QString masterLogID READ GetMasterLogID WRITE SetMasterLogID)
    Q_PROPERTY(QString logID READ GetLogID WRITE SetLogID)
    Q_PROPERTY(QString logLabel READ GetLogLabel WRITE SetLogLabel)
public:
    TLogAttributes() = default;

    TRef<TAttributes> Create() const override { return MakeRef<TLogAttributes>(); }

    QString GetLogID() override { return fLogID; }
    QString GetLogLabel() override { return fLogLabel; }
    QString GetMasterLogID() override { return fMasterLogID; }
    void SetLogID(const QString& Value) override { fLogID = Value; }
    void SetLogLabel(const QString& Value) override { fLogLabel = Value; }
    void SetMasterLogID(const QString& Value) override { fMasterLogID = Value; }
    QString ToString() override { return ToString(false); }
    void FromString(const QString& AText) override { FromString(AText, false); }
    QString ToString(bool AOnlyAttributes) override;
    // A text that is a bare array of attributes reads as the attributes only, whatever the flag.
    void FromString(const QString& AText, bool AOnlyAttributes) override;

    bool _IsSimpleList() override { return fIsSimpleList; }

private:
    QString fLogID;
    QString fMasterLogID;
    QString fLogLabel;
    bool fIsSimpleList = false;
};
