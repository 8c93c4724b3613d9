// Named-property lists: ordered bags of name, label, value and flag entries that travel as text.
#include "Common/Common.NamedProperties.h"

#include "Common/Common.Utils.h"

// Keeps entries in order and copies them between lists through their interfaces, field by field,
// so a copied list owns entries of its own. Lookups go through Find, which scans from the front
// and stops at the first name that matches exactly, case included. Add skips that lookup and
// appends, while Set uses it and appends only when nothing is found. Text passes through the
// shared serializer, with a scratch list at hand for reading.
void TNamedProperty::Assign(INamedProperty* ASource) {
    if (ASource == static_cast<INamedProperty*>(this)) return;
    if (!ASource) {
        fName.clear();
        fLabel.clear();
        fValue.Clear();
        fFlags = 0;
        return;
    }
    fName = ASource->GetName();
    fLabel = ASource->GetLabel();
    fValue = ASource->GetValue();
    fFlags = ASource->GetFlags();
}

TNamedProperty* TNamedProperties::Find(const QString& AProperty) const {
    for (TNamedProperty* entry : fList)
        if (entry->fName == AProperty) return entry;
    return nullptr;
}

TNamedProperty* TNamedProperties::AppendNew(const QString& AProperty, const TVariant& AValue,
                                            const QString& ALabel) {
    auto* entry = fList.AddSelf(new TNamedProperty());
    entry->fName = AProperty;
    entry->fValue = AValue;
    entry->fLabel = ALabel;
    return entry;
}

TRef<INamedProperty> TNamedProperties::Add(const QString& AProperty, const TVariant& AValue,
                                           const QString& ALabel) {
    return TRef<INamedProperty>(AppendNew(AProperty, AValue, ALabel));
}

void TNamedProperties::Set(const QString& AProperty, INamedProperty* Value) {
    TNamedProperty* entry = Find(AProperty);
    // The requested name only matters for finding the entry, since Assign then overwrites it:
    // Set("a", p) with p named "b" leaves an entry "b", and a null Value leaves an entry with an
    // empty name.
    if (!entry) entry = AppendNew(AProperty, Value ? Value->GetValue() : TVariant(), QString());
    entry->Assign(Value);
}

void TNamedProperties::Assign(INamedProperties* ASource) {
    // Without this check Clear would empty the source before it is copied.
    if (ASource == static_cast<INamedProperties*>(this)) return;
    Clear();
    if (!ASource) return;
    const int32_t count = ASource->Count();
    for (int32_t i = 0; i < count; ++i)
        fList.AddSelf(new TNamedProperty())->Assign(ASource->Get(i).get());
}

QString TNamedProperties::ToString() {
    return ObjectToString(this, SerializeWriteOptions);
}

void TNamedProperties::FromString(const QString& AText) {
    const TRef<TNamedProperties> scratch = MakeRef<TNamedProperties>();
    StringToListObject(AText, this, scratch.get(), SerializeReadOptions, "named property list",
                       "named properties");
}

#include "moc_Common.NamedProperties.cpp"
