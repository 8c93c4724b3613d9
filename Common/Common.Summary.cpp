// The summaries of a list of records: which aggregate of which field the record views show, and
// where.
#include "Common/Common.Summary.h"

// Fills summary lists and their items from other lists, from single values or from text. List
// assignment reads the source item by item and hands each one to Add, which finds or creates the
// item by its field. Item assignment writes the members directly instead of through the setters,
// so an empty source field does replace the old one.
void TSummaryItem::Assign(ISummaryItem* ASource) {
    if (ASource == static_cast<ISummaryItem*>(this)) return;
    if (!ASource) {
        fField.clear();
        fKind.clear();
        fPosition = QStringLiteral("footer");
        fFormat.clear();
        return;
    }
    fField = ASource->GetField();
    fKind = ASource->GetKind();
    fPosition = ASource->GetPosition();
    fFormat = ASource->GetFormat();
}

TRef<ISummaryItem> TSummary::Add(const QString& ADataClass, const QString& AField, const QString& AKind,
                                 const QString& APosition, const QString& AFormat) {
    TSummaryItem* item = FindOrAdd(AField);
    item->SetDataClass(ADataClass);
    item->SetField(AField);
    item->SetKind(AKind);
    item->SetPosition(APosition);
    item->SetFormat(AFormat);
    return TRef<ISummaryItem>(item);
}

void TSummary::Assign(ISummary* ASource) {
    // Must come before Clear: a list assigned to itself would otherwise be emptied before it is
    // read.
    if (ASource == static_cast<ISummary*>(this)) return;
    Clear();
    if (!ASource) return;
    const int32_t count = ASource->Count();
    for (int32_t i = 0; i < count; ++i) {
        const TRef<ISummaryItem> item = ASource->Get(i);
        Add(item->GetField(), item->GetKind(), item->GetPosition(), item->GetFormat());
    }
}

void TSummary::FromString(const QString& Value) {
    ReadText(Value, MakeRef<TSummary>().get(), "summary");
}

#include "moc_Common.Summary.cpp"
