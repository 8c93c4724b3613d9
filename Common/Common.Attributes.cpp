// Attribute values and their change notification.
#include "Common/Common.Attributes.h"

#include "Common/Common.Utils.h"

// Keeps named, typed values in lists and tells subscribers when they change. A setter that changes
// something calls the attribute's handlers; a changed value first marks the owning list modified,
// which calls the list's handlers. An attribute reaches its list through a weak link to fSelf,
// which the list empties when it goes, so an attribute that outlives it finds no parent. Added and
// Removed are the common path for joining and leaving, and also inform the parent of a nested
// list. Text is read through a scratch list, and log lists can switch to a bare array form for one
// call.
TDataClassField::DataType TypeFromVariant(const TVariant& value) {
    const TVarType type = value.VType();
    if (VarTypeIsScript(type)) return dtObject;
    switch (type) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
        return dtInteger;
    case varUInt32:
    case varInt64:
    case varUInt64:
        // Unsigned 32-bit values belong here too: 3000000000 exceeds 2147483647, the largest
        // signed 32-bit number.
        return dtLargeint;
    case varSingle:
        return dtFloat;
    case varDouble:
        return dtDouble;
    case varCurrency:
        return dtCurrency;
    case varDate:
        return dtDateTime;
    case varOleStr:
    case varString:
    case varUString:
        return dtVarString;
    case varBoolean:
        return dtBoolean;
    case varDispatch:
    case varUnknown:
    case varObject:
        return dtObject;
    default:
        // A type not listed above leaves the attribute undetermined; SetValue tries again with the
        // next value that differs.
        return dtSpec;
    }
}

namespace {

// Calls every handler of a subscription table. The handlers are taken first, so that a handler may
// subscribe or unsubscribe while they run.
template <class H, class... A>
void CallHandlers(const std::unique_ptr<TDictionary<void*, H>>& handlers, A... args) {
    if (!handlers || handlers->Count() == 0) return;
    for (const H& handler : handlers->Values())
        handler(args...);
}

template <class H> void Subscribe(std::unique_ptr<TDictionary<void*, H>>& handlers, void* target, H handler) {
    // An empty handler means unsubscribe, and does nothing when there never was a table. The table
    // is made at the first real subscription, so an attribute nobody watches carries only a null
    // pointer.
    if (!handler) {
        if (handlers) handlers->Remove(target);
        return;
    }
    if (!handlers) handlers = std::make_unique<TDictionary<void*, H>>();
    handlers->Add(target, std::move(handler));
}

bool SameName(QStringView a, QStringView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TAttribute

TAttribute::TAttribute(const QString& name, const TVariant& val, TDataClassField::DataType type_)
    : fType(type_ == dtSpec ? TypeFromVariant(val) : type_), fName(name), fValue(val) {}

TAttribute::~TAttribute() = default;

TAttributes* TAttribute::Parent() const {
    // Two cases end in null: the list and its fSelf are gone, or the list is being destroyed and
    // has already emptied the pointer that fSelf holds.
    const std::shared_ptr<TAttributes*> parent = fParent.lock();
    return parent ? *parent : nullptr;
}

TRef<IAttributes> TAttribute::GetParent() {
    return TRef<IAttributes>(Parent());
}

void TAttribute::DoChange(int32_t ACode, IAttribute* AAttribute) {
    CallHandlers(fOnChange, static_cast<IAttribute*>(this), ACode, AAttribute);
}

void TAttribute::SetType(TDataClassField::DataType Value) {
    if (fType == Value) return;
    fType = Value;
    DoChange(acTypeChanged, nullptr);
}

void TAttribute::SetName(const QString& Value) {
    // Names are equal regardless of letter case, so renaming "Title" to "title" keeps the old
    // spelling and calls no handler. Labels, below, are compared exactly.
    if (SameName(fName, Value)) return;
    fName = Value;
    DoChange(acNameChanged, nullptr);
}

void TAttribute::SetLabel(const QString& Value) {
    if (fLabel == Value) return;
    fLabel = Value;
    DoChange(acLabelChanged, nullptr);
}

void TAttribute::SetValue(const TVariant& Value) {
    // Setting the same value again neither marks the list modified nor calls a handler.
    if (TVarUtils::IsSame(Value, fValue)) return;
    fValue = Value;
    // Only an undetermined type follows the value: an attribute made empty and then given an
    // integer becomes dtInteger, and a later text leaves it dtInteger. No acTypeChanged is sent
    // for this.
    if (fType == dtSpec) fType = TypeFromVariant(fValue);
    // Comes after the assignment so that the list's handlers already see the new value; they run
    // before the attribute's own.
    if (TAttributes* parent = Parent()) parent->IsModified(true);
    DoChange(acValueChanged, nullptr);
}

void TAttribute::Assign(IAttribute* ASource) {
    if (ASource == static_cast<IAttribute*>(this)) return;
    if (!ASource) {
        fType = dtSpec;
        fName.clear();
        fLabel.clear();
        fValue.Clear();
        fOldValue.Clear();
        return;
    }
    // The fields are written directly, not through the setters, so copying calls no handler and
    // doesn't mark the list modified.
    fType = ASource->GetType();
    fName = ASource->GetName();
    fLabel = ASource->GetLabel();
    fValue = ASource->GetValue();
    fOldValue = ASource->GetOldValue();
}

void TAttribute::OnChange(void* ATarget, TAttributeChange AHandler) {
    Subscribe(fOnChange, ATarget, std::move(AHandler));
}

// ---------------------------------------------------------------------------------------------
// TAttributes

TAttributes::TAttributes() : fSelf(std::make_shared<TAttributes*>(this)) {
    // The list's own notification is tied to the handlers here, so the methods below need not call
    // them for each insertion or removal.
    fList.OnNotify() = [this](TAttribute* const&, TListNotification) { NotifyHandlers(); };
}

// Members are destroyed after this body, so fList would still report its vanishing items to a list
// that is half gone; cutting the callback first prevents that. Emptying fSelf makes Parent()
// return null for attributes that others still hold.
TAttributes::~TAttributes() {
    // Nobody hears of the attributes that go with the list.
    fList.OnNotify() = nullptr;
    *fSelf = nullptr;
    fOnChange.reset();
}

void TAttributes::NotifyHandlers() {
    CallHandlers(fOnChange, static_cast<IAttributes*>(this));
}

void TAttributes::OnChange(void* ATarget, TAttributesChange AHandler) {
    Subscribe(fOnChange, ATarget, std::move(AHandler));
}

void TAttributes::RaiseReadOnly() {
    throw Exception(QString::fromLatin1(SAttributesReadOnly));
}

void TAttributes::IsModified(bool Value) {
    // Setting true calls the handlers each time, even when the flag was already set; setting false
    // calls none.
    fIsModified = Value;
    if (Value) NotifyHandlers();
}

TAttribute* TAttributes::Added(TAttribute* attribute) {
    if (fReadOnly) RaiseReadOnly();
    fList.Add(attribute);
    // Set before acAdded goes out, so that a handler can reach the list through GetParent.
    attribute->fParent = fSelf;
    attribute->DoChange(acAdded, nullptr);
    if (fParent) fParent->DoChange(acNestedAdded, attribute);
    return attribute;
}

// By value on purpose: the list's reference is moved in. NOLINTNEXTLINE(performance-unnecessary-value-param)
void TAttributes::Removed(TRef<TAttribute> attribute) {
    // The reference taken over from the list keeps the attribute alive until its handlers are done.
    attribute->DoChange(acRemoved, nullptr);
    if (fParent) fParent->DoChange(acNestedRemoved, attribute.get());
}

TRef<IAttribute> TAttributes::Add(IAttribute* attr) {
    // A null argument and an implementation of the interface other than TAttribute both give null
    // here and end in the exception.
    auto* attribute = attr ? dynamic_cast<TAttribute*>(attr->_obj()) : nullptr;
    if (!attribute)
        throw EArgumentException(QStringLiteral("An attribute list takes attribute objects only"));
    // Counted before it joins, so that a refusal frees an attribute that nobody held yet.
    const TRef<TAttribute> keep(attribute);
    return TRef<IAttribute>(Added(attribute));
}

TRef<IAttribute> TAttributes::Add(const QString& name, const TVariant& val) {
    if (fReadOnly) RaiseReadOnly();
    // The temporary reference lives to the end of the full expression, by which time the list
    // holds the attribute.
    return TRef<IAttribute>(Added(MakeRef<TAttribute>(name, val, dtSpec).get()));
}

TObject* TAttributes::_Add() {
    if (fReadOnly) RaiseReadOnly();
    return Added(MakeRef<TAttribute>().get());
}

TRef<IAttribute> TAttributes::AddOrUpdate(const QString& name, const TVariant& val, const TVariant& oldVal) {
    TAttribute* attribute = Find(name);
    if (attribute) {
        // Read-only stops new names only; the value under a known name is updated either way.
        attribute->SetValue(val);
    } else {
        if (fReadOnly) RaiseReadOnly();
        attribute = Added(MakeRef<TAttribute>(name, val, dtSpec).get());
    }
    // Set after the value, so handlers called by SetValue still find the former old value.
    attribute->SetOldValue(oldVal);
    return TRef<IAttribute>(attribute);
}

void TAttributes::Set(const QString& Name, const TVariant& Value) {
    if (TAttribute* attribute = Find(Name))
        attribute->SetValue(Value);
    else
        Add(Name, Value);
}

void TAttributes::Set(int32_t index, TAttribute* attribute) {
    // With three attributes, index -1 raises while index 3 is ignored, as is a null attribute.
    if (index < 0) RaiseListIndexError();
    if (index >= fList.Count() || !attribute) return;
    fList.Set(index, attribute);
}

void TAttributes::Delete(int32_t index) {
    Removed(fList.ExtractAt(index));
}

void TAttributes::Delete(const QString& name) {
    const int32_t index = IndexOf(name);
    if (index >= 0) Delete(index);
}

void TAttributes::Delete(IAttribute* attribute) {
    // The position is looked up anew after each removal, since handlers may have changed the list
    // and the same attribute may stand in it more than once.
    for (int32_t index = IndexOf(attribute); index >= 0; index = IndexOf(attribute))
        Delete(index);
}

TRef<IAttribute> TAttributes::Detach(IAttribute* attribute) {
    const int32_t index = IndexOf(attribute);
    if (index < 0) return {};
    // Hands the list's reference to the caller. Unlike Delete, this sends neither acRemoved nor
    // acNestedRemoved.
    return TRef<IAttribute>(fList.ExtractAt(index));
}

void TAttributes::Empty() {
    // Clears the values, not the list: the attributes stay. Handlers run by SetValue may remove
    // some of them, so the loop walks a copy, and the references in keep hold each one until the
    // end.
    const std::vector<TAttribute*> items = fList.ToArray();
    std::vector<TRef<TAttribute>> keep(items.begin(), items.end());
    for (TAttribute* attribute : items)
        attribute->SetValue(TVariant());
}

TAttribute* TAttributes::Find(QStringView name) const {
    for (TAttribute* attribute : fList)
        if (SameName(attribute->fName, name)) return attribute;
    return nullptr;
}

TVariant TAttributes::Value(const QString& Name) {
    const TAttribute* attribute = Find(Name);
    // An absent name and an attribute with an empty value look the same to the caller; IndexOf
    // tells them apart.
    return attribute ? attribute->fValue : TVariant();
}

int32_t TAttributes::IndexOf(IAttribute* attr) {
    if (!attr) return -1;
    for (int32_t i = 0; i < fList.Count(); ++i)
        if (static_cast<IAttribute*>(fList[i]) == attr) return i;
    return -1;
}

int32_t TAttributes::IndexOf(const QString& name) {
    for (int32_t i = 0; i < fList.Count(); ++i)
        if (SameName(fList[i]->fName, name)) return i;
    return -1;
}

void TAttributes::Assign(IAttributes* Source) {
    if (Source == static_cast<IAttributes*>(this)) return;
    if (!Source) {
        Clear();
        return;
    }
    const int32_t count = Source->Count();
    // Refused before anything goes, so that a read-only list stays as it was.
    if (fReadOnly && count > 0) RaiseReadOnly();
    Clear();
    for (int32_t i = 0; i < count; ++i) {
        const TRef<IAttribute> source = Source->Get(i);
        auto* sourceObject = dynamic_cast<TAttribute*>(source->_obj());
        // The source's own object makes the new attribute where it is a TAttribute; any other
        // implementation is copied into a plain one.
        const TRef<TAttribute> copy = sourceObject ? sourceObject->Create() : MakeRef<TAttribute>();
        // The attribute joins first and is filled afterwards, so handlers of acAdded see it before
        // its name and value are copied, and the copying itself is silent.
        Added(copy.get())->Assign(source.get());
    }
    // Both flags come last. Taking over read-only before the loop would make Added refuse the very
    // attributes being copied.
    fIsModified = Source->IsModified();
    fReadOnly = Source->GetReadOnly();
}

QString TAttributes::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

void TAttributes::ReadText(const QString& text, TAttributes* scratch) {
    // The check passed along refuses a read-only list only when the text holds attributes; a text
    // without any goes through.
    StringToListObject(text, this, scratch, SerializeReadOptions, "attribute list", "attributes",
                       [this](TObject* read) {
                           if (fReadOnly && static_cast<TAttributes*>(read)->Count() > 0) RaiseReadOnly();
                       });
}

void TAttributes::FromString(const QString& AText) {
    ReadText(AText, Create().get());
}

// ---------------------------------------------------------------------------------------------
// TLogAttributes

namespace {

bool IsBareArrayText(const QString& text) {
    // The first character that is not white space decides: "  [1]" is a bare array, "{}" is not,
    // and an empty or blank text is not either.
    for (const QChar c : text)
        if (!c.isSpace()) return c == u'[';
    return false;
}

} // namespace

QString TLogAttributes::ToString(bool AOnlyAttributes) {
    const TValueScope scope(fIsSimpleList, AOnlyAttributes);
    return TAttributes::ToString();
}

void TLogAttributes::FromString(const QString& AText, bool AOnlyAttributes) {
    // A bare array is what the attributes-only form writes; an object reader would refuse it.
    const bool simple = AOnlyAttributes || IsBareArrayText(AText);
    const TValueScope scope(fIsSimpleList, simple);
    const TRef<TLogAttributes> scratch = MakeRef<TLogAttributes>();
    // List and scratch must expect the same form while the text is read, hence the second scope
    // with the same value.
    const TValueScope scratchScope(scratch->fIsSimpleList, simple);
    ReadText(AText, scratch.get());
}

#include "moc_Common.Attributes.cpp"
