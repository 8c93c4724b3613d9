// The grouping of a list of records: the fields the record views group by, in order.
#include "Common/Common.Grouping.h"

#include "Common/Common.Utils.h"

void TGroupingItem::Assign(IGroupingItem* ASource) {
    if (ASource == static_cast<IGroupingItem*>(this)) return;
    fFieldName = ASource ? ASource->GetFieldName() : QString();
}

TRef<IGroupingItem> TGrouping::Add(const QString& AFieldName) {
    TGroupingItem* item = FindOrAdd(AFieldName);
    item->SetFieldName(AFieldName);
    IsModified(true);
    return TRef<IGroupingItem>(item);
}

void TGrouping::Assign(IGrouping* ASource) {
    // Without this check, assigning a grouping to itself would empty the list before reading it.
    if (ASource == static_cast<IGrouping*>(this)) return;
    Clear();
    if (!ASource) return;
    const int32_t count = ASource->Count();
    // Only names pass through Add, so data classes are not carried over, and a source listing A,
    // B, A would give A, B.
    for (int32_t i = 0; i < count; ++i)
        Add(ASource->Get(i)->GetFieldName());
    // Must follow the loop: each Add raises the flag, which would mark a copy of an unmodified
    // source as modified.
    fIsModified = ASource->IsModified();
}

void TGrouping::LoadFromStream(TStream& AStream) {
    ReadStream(AStream, MakeRef<TGrouping>().get(), "grouping");
}

void TGrouping::SaveToStream(TStream& AStream) {
    ObjectToStream(this, AStream, SerializeWriteOptions);
}

#include "moc_Common.Grouping.cpp"
