// The sort order of a list of records, and the base that the sorting, grouping and summary settings
// share.
#include "Common/Common.Sorting.h"

#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

// ---------------------------------------------------------------------------------------------
// TViewSettingListBase

void TViewSettingListBase::MarkModified(bool value) {
    fIsModified = value;
    // The flag is stored before the handler runs, so a handler that asks sees the new state.
    // Raising a flag that is already up calls the handler again.
    if (value && fOnChange) fOnChange(this);
}

QString TViewSettingListBase::TextOf() {
    return ObjectToString(this, SerializeWriteOptions);
}

void TViewSettingListBase::ReadText(const QString& text, TViewSettingListBase* scratch, const char* what) {
    StringToListObject(text, this, scratch, SerializeReadOptions, what, "items");
}

void TViewSettingListBase::ReadStream(TStream& stream, TViewSettingListBase* scratch, const char* what) {
    ReadText(QString::fromUtf8(stream.ReadAll()), scratch, what);
}

// ---------------------------------------------------------------------------------------------
// Sorting

void TViewSettingItem::Change(QString& field, const QString& value) {
    // Storing an equal value is no change: the flag stays down and the handler is not called.
    if (field == value) return;
    field = value;
    if (fParent) fParent->MarkModified(true);
}

void TSortingItem::SetDataClass(const QString& Value) {
    Change(fDataClass, Value);
}

void TSortingItem::SetField(const QString& Value) {
    Change(fField, Value);
}

void TSortingItem::SetSort(const QString& Value) {
    Change(fSort, Value);
}

void TSortingItem::Assign(ISortingItem* ASource) {
    // Values are written straight to the fields, not through the setters, so the parent list's
    // flag and handler are not touched.
    if (ASource == static_cast<ISortingItem*>(this)) return;
    fDataClass = ASource ? ASource->GetDataClass() : QString();
    fField = ASource ? ASource->GetField() : QString();
    fSort = ASource ? ASource->GetSort() : QString();
}

TRef<ISortingItem> TSorting::Add(const QString& ADataClassName, const QString& AFieldName,
                                 const QString& AOrder) {
    // The lookup ignores case, so adding "name" when "Name" exists updates that item and takes
    // over the new spelling. Each setter that changes a value notifies on its own: a new item with
    // an empty data class, field "Name" and order "asc" calls the handler twice.
    TSortingItem* item = FindOrAdd(AFieldName);
    item->SetDataClass(ADataClassName);
    item->SetField(AFieldName);
    item->SetSort(AOrder);
    return TRef<ISortingItem>(item);
}

void TSorting::Assign(ISorting* ASource) {
    // Without this check, Clear would empty the source before it is copied.
    if (ASource == static_cast<ISorting*>(this)) return;
    Clear();
    if (!ASource) return;
    const int32_t count = ASource->Count();
    for (int32_t i = 0; i < count; ++i) {
        const TRef<ISortingItem> item = ASource->Get(i);
        Add(item->GetDataClass(), item->GetField(), item->GetSort());
    }
}

void TSorting::FromString(const QString& Value) {
    // The temporary reference keeps the scratch list alive until ReadText returns.
    ReadText(Value, MakeRef<TSorting>().get(), "sorting");
}

#include "moc_Common.Sorting.cpp"
