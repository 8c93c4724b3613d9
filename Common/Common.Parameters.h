// Parameter lists: the ordered named values that every request carries as its parameters and every
// response as its results. Names match without regard to the case of A to Z. A list serializes as
// a bare JSON array of {"name", "value", "kind"} objects, and a parameter's value can be read back
// into an object of any serializable class (Object<T>).
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Serialization.Interfaces.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <type_traits>
#include <vector>

class TParameters;
class TStream;

// The option set of a list's own text form, written and read.
inline constexpr TSerializationOptions SParametersTextOptions = soPreferText | soJSON;

class IParameter : public virtual IUnknown {
public:
    virtual const QString& GetName() const = 0;
    virtual void SetName(const QString& value) = 0;
    virtual TVariant* GetPValue() = 0;
    virtual const TVariant& GetValue() const = 0;
    virtual void SetValue(const TVariant& value) = 0;
    virtual const QString& GetKind() const = 0;
    virtual void SetKind(const QString& value) = 0;
    // False for null, unassigned, a date without value (0 or the no-date value) and an empty text.
    virtual bool HasValue() const = 0;
    // Copies name, value and kind; nullptr empties all three.
    virtual void Assign(IParameter* source) = 0;
};

// Lookups by name take the first parameter of that name. Get by name takes a QStringView: the host
// object's own Get(const QString&) reads a property of its script twin.
class IParameters : public virtual IUnknown {
public:
    // A parameter of that name gets only the new value (its spelling and kind stay); otherwise one is
    // appended. asBinary turns a text into the bytes of a byte array first.
    virtual void Add(const QString& name, const TVariant& value, bool asBinary = false) = 0;
    // The kind goes only to a parameter that is new.
    virtual void Add(const QString& name, const TVariant& value, const QString& kind) = 0;
    // The whole stream from its beginning as a byte array; nullptr stores an unassigned value.
    virtual void Add(const QString& name, TStream* stream) = 0;
    // A kind written as a literal is a kind, not an asBinary flag.
    void Add(const QString& name, const TVariant& value, const char* kind) {
        Add(name, value, QString::fromUtf8(kind));
    }
    // Add of every parameter's name and value: equal names merge, kinds are not copied.
    virtual void Append(IParameters* params) = 0;
    virtual bool Exists(const QString& name) const = 0;
    // Removes every parameter of that name.
    virtual void Delete(const QString& name) = 0;
    virtual void Clear() = 0;
    // Replaces the list by the one the text holds; a text that does not read leaves the list as it
    // was and raises.
    virtual void FromString(const QString& text) = 0;
    virtual QString ToString() = 0;
    // Clear, then Append(source).
    virtual void Assign(IParameters* source) = 0;
    // By name, A to Z folded to lower case; equal names may change places.
    virtual void Sort() = 0;
    virtual int32_t Count() const = 0;
    // The position must be one of the list's.
    virtual TRef<IParameter> Get(int32_t index) = 0;
    // Empty when no parameter has that name.
    virtual TRef<IParameter> Get(QStringView name) = 0;
    // "Parameter at position %d is missing" for a position without parameter.
    virtual TVariant Value(int32_t index) const = 0;
    virtual TVariant* PValue(int32_t index) = 0;
    // "Mandatory parameter %s is missing" when no parameter has that name.
    virtual TVariant Value(const QString& name) const = 0;
    virtual TVariant* PValue(const QString& name) = 0;
    virtual TVariant Value(const QString& name, const TVariant& default_) const = 0;
};

class TParameter : public Tv8Object, public virtual IParameter {
    Q_GADGET
    QV_OBJECT(TParameter)
    Q_PROPERTY(QString name READ GetName WRITE SetName)
    Q_PROPERTY(TVariant value READ GetValue WRITE SetValue)
    Q_PROPERTY(QString kind READ GetKind WRITE SetKind)
public:
    explicit TParameter(TParameters* AParent = nullptr) : fParent(AParent) {}

    const QString& GetName() const override { return fName; }
    void SetName(const QString& value) override { fName = value; }
    TVariant* GetPValue() override { return &fValue; }
    const TVariant& GetValue() const override { return fValue; }
    void SetValue(const TVariant& value) override { fValue = value; }
    const QString& GetKind() const override { return fKind; }
    void SetKind(const QString& value) override { fKind = value; }
    bool HasValue() const override { return VarHasValue(fValue); }
    void Assign(IParameter* source) override;

    // The list that holds the parameter; nullptr once the list has let it go.
    TParameters* Parent() const noexcept { return fParent; }

    QString ToString() { return ToString(SParametersTextOptions); }
    QString ToString(TSerializationOptions options);
    void FromString(const QString& text);

private:
    friend class TParameters;
    QString fName;
    TVariant fValue;
    QString fKind;
    TParameters* fParent;
};

class TParameters : public Tv8Object, public virtual IListSerialization, public virtual IParameters {
    Q_GADGET
    QV_OBJECT(TParameters)
public:
    TParameters() = default;
    // Releases every parameter; one still held elsewhere lives on without its list.
    ~TParameters() override;

    using IParameters::Add;
    void Add(const QString& name, const TVariant& value, bool asBinary = false) override;
    void Add(const QString& name, const TVariant& value, const QString& kind) override;
    void Add(const QString& name, TStream* stream) override;
    // Always a new parameter copying name, value and kind (no name check).
    void Append(TParameter* param);
    // A new parameter with no name check: for a caller that knows the name is not in the list.
    void AddNew(const QString& name, const TVariant& value) { AppendNew(name, value, QString()); }
    // The same with a kind, taking over the three values: for a reader that builds the list.
    void AddNew(QString&& name, TVariant&& value, QString&& kind);
    // A copy of every parameter in order (no name check, kinds copied).
    void Append(TParameters* params);
    void Append(IParameters* params) override;
    bool Exists(const QString& name) const override { return IndexOf(name) >= 0; }
    void Delete(const QString& name) override;
    void Clear() override;
    void FromString(const QString& text) override;
    QString ToString() override { return ToString(SParametersTextOptions); }
    QString ToString(TSerializationOptions options);
    void Assign(IParameters* source) override;
    void Sort() override;
    int32_t Count() const override { return fList.Count(); }
    TRef<IParameter> Get(int32_t index) override { return TRef<IParameter>(fList[index]); }
    TRef<IParameter> Get(QStringView name) override { return TRef<IParameter>(Find(name)); }
    TVariant Value(int32_t index) const override { return Required(index)->fValue; }
    TVariant* PValue(int32_t index) override { return &Required(index)->fValue; }
    TVariant Value(const QString& name) const override { return Required(name)->fValue; }
    TVariant* PValue(const QString& name) override { return &Required(name)->fValue; }
    TVariant Value(const QString& name, const TVariant& default_) const override;

    // The position must be one of the list's.
    TParameter* Parameter(int32_t index) const { return fList[index]; }
    // nullptr when no parameter has that name.
    TParameter* Parameter(const QString& name) const { return Find(name); }
    // The position of the first parameter of that name, -1 when there is none.
    int32_t IndexOf(QStringView name) const;

    // Adds (merging names) the parameters from `index` up to the position cnt - 1 to sub_params:
    // cnt is the end, not a count. Nothing for cnt <= 0, cnt > Count, an index outside the list or
    // no target.
    void SubParams(int32_t index, int32_t cnt, IParameters* sub_params);

    // A new T read from the parameter's value, or an empty pointer (and no T) when no parameter has
    // that name. A stream gets the value's bytes (a text as UTF-8) and is left at 0; any other class
    // is read from the value's text, which is empty for a value without value or one that holds an
    // interface, an object or a script value (the new object then stays as created).
    template <class T> TSmartPointer<T> Object(const QString& name) const;

    // IListSerialization: the list is nothing but its items.
    TObject* _Add() override;
    TObject* _Items(int32_t index) override { return fList[index]; }
    int32_t _Count() override { return Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }
    TObject* _NewItem() override { return new TParameter(); }
    // The reader's items replace the list's all or nothing: a failed read leaves it as it was.
    bool _CanAdopt() override { return true; }
    void _Adopt(TObject* const* items, int32_t count) override;

private:
    TParameter* Find(QStringView name) const;
    // The parameter, or the plain error of a missing one.
    TParameter* Required(int32_t index) const;
    TParameter* Required(QStringView name) const;
    // Sets the value of the first parameter of that name, or appends a new one with the kind.
    TParameter* SetValue(const QString& name, const TVariant& value, const QString* kind);
    TParameter* AppendNew(QString name, TVariant value, QString kind);
    // Lets go of the parameter at the position.
    void Remove(int32_t index);
    // Puts the count parameters that item(i) gives in place of the list's, all or nothing.
    template <class F> void ReplaceAll(int32_t count, F&& item);

    TInterfacedObjectList<TParameter> fList;
};

// The names and values of the parameters, in order.
void ParametersToArray(IParameters* params, std::vector<TParameterRec>& array);
// A new list with one parameter per record, in order, each added by name as a plain value.
TRef<IParameters> ParametersFromArray(const std::vector<TParameterRec>& array);

template <class T> TSmartPointer<T> TParameters::Object(const QString& name) const {
    const TParameter* param = Find(name);
    if (!param) return {};
    TSmartPointer<T> result(new T());
    if constexpr (std::is_base_of_v<TStream, T>) {
        TVarUtils::VariantToStream(param->GetValue(), *result, true);
        result->SetPosition(0);
    } else {
        const QString text = V2Str(param->GetValue());
        if (text.isEmpty()) return result;
        // Only a FromString that takes the serializer's options as such: a two-argument form with
        // another second parameter (a flag) must not get the options converted to it.
        if constexpr (requires { static_cast<void (T::*)(const QString&, TSerializationOptions)>(&T::FromString); })
            result->FromString(text, SParametersTextOptions);
        else
            StringToObject(text, result.get(), SParametersTextOptions);
    }
    return result;
}
