// Rows and lists of rows of a records view behind one set of operations.
#include "desktop/ui/records/UI.RecordsView.Records.h"

#include "Client/model/Client.Attributes.h"
#include "Client/model/Client.Data.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Relations.h"
#include "Client/model/Client.UIObject.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

namespace {

// Gives an empty reference when the value is no interface or is not an attribute list, so callers
// can use the result itself as the type test.
TRef<IUIAttributes> AttributesOf(const TVariant& AValue) {
    TRef<IUIAttributes> list;
    if (AValue.IsInterface()) TUIAttributes::IsAttributesObjectExplicit(AValue, list);
    return list;
}

// The array without element AIndex; the array itself for an index outside it.
TVariant WithoutElement(const TVariant& AArray, int32_t AIndex, TVariant& ATaken) {
    // ATaken is written only when an element is really left out; for an index outside the array it
    // keeps the caller's value.
    const int32_t count = AArray.ArrayCount();
    if (AIndex < 0 || AIndex >= count) return AArray;
    const int32_t low = AArray.ArrayLowBound();
    // The result starts at 0 whatever the source's lower bound. With bounds 1 to 3 and AIndex 1,
    // element 2 goes to ATaken and elements 1 and 3 land at 0 and 1.
    TVariant result = TVariant::CreateArray(varVariant, 0, count - 2);
    int32_t to = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i == AIndex) {
            ATaken = AArray.GetElement(low + i);
            continue;
        }
        result.PutElement(to++, AArray.GetElement(low + i));
    }
    return result;
}

} // namespace

bool RecordsViewValuesEqual(const TVariant& A, const TVariant& B) {
    // Arrays are compared element by element, recursively, so nested rows such as [1, [2, 3]]
    // match by content. Positions count from each array's own lower bound, so differing bounds do
    // not matter. An array never equals a single value, and two empty arrays are equal.
    if (A.IsArray() || B.IsArray()) {
        if (!A.IsArray() || !B.IsArray() || A.ArrayCount() != B.ArrayCount()) return false;
        for (int32_t i = 0; i < A.ArrayCount(); ++i)
            if (!RecordsViewValuesEqual(A.GetElement(A.ArrayLowBound() + i), B.GetElement(B.ArrayLowBound() + i)))
                return false;
        return true;
    }
    // Comparing variants of unrelated types can throw. The searches below call this for row after
    // row, so a failure counts as unequal and the search goes on.
    try {
        return A.Equals(B);
    } catch (...) {
        return false;
    }
}

// ----- rows -----

namespace TRecordsViewRecordHelper {

bool IsEmpty(const TVariant& ARecord) {
    return ARecord.IsNull() || ARecord.IsEmpty();
}

TRecord* AsRecord(const TVariant& ARecord) {
    return TRecord::FromVariant(ARecord);
}

TDataRecord* AsDataRecord(const TVariant& ARecord) {
    return dynamic_cast<TDataRecord*>(AsRecord(ARecord));
}

TVariant From(TRecord* ARecord) {
    return ARecord ? UIScript::VariantOf(ARecord) : TVariant();
}

TVariant Value(const TVariant& ARecord, int32_t AIndex) {
    // The kinds of row are tried in a fixed order: record, attribute list, array. A record with an
    // index out of range returns unassigned here and does not fall through to the other kinds.
    if (TRecord* record = AsRecord(ARecord))
        return AIndex >= 0 && AIndex < record->FieldCount() ? record->GetValueByIndex(AIndex) : TVariant();
    if (const TRef<IUIAttributes> list = AttributesOf(ARecord)) {
        if (AIndex < 0 || AIndex >= list->Count()) return {};
        return list->Get(AIndex)->GetValue();
    }
    if (ARecord.IsArray()) {
        if (AIndex < 0 || AIndex >= ARecord.ArrayCount()) return {};
        return ARecord.GetElement(ARecord.ArrayLowBound() + AIndex);
    }
    return {};
}

void SetValue(TVariant& ARecord, int32_t AIndex, const QString& AName, const TVariant& AValue) {
    if (TRecord* record = AsRecord(ARecord)) {
        // With a name, AIndex is ignored for a record. Attribute lists and arrays ignore the name
        // and go by index.
        if (!AName.isEmpty())
            record->SetJSValueByName(AName, AValue);
        else if (AIndex >= 0 && AIndex < record->FieldCount())
            record->SetValueByIndex(AIndex, AValue);
        return;
    }
    if (const TRef<IUIAttributes> list = AttributesOf(ARecord)) {
        if (AIndex >= 0 && AIndex < list->Count()) list->Get(AIndex)->SetValue(AValue);
        return;
    }
    if (ARecord.IsArray() && AIndex >= 0 && AIndex < ARecord.ArrayCount())
        ARecord.PutElement(ARecord.ArrayLowBound() + AIndex, AValue);
}

TVariant Id(const TVariant& ARecord) {
    // The data record test must come first: a data record is also a TRecord, and the next line
    // would return its raw ID instead of the text.
    if (TDataRecord* record = AsDataRecord(ARecord)) return record->GetIDText();
    if (TRecord* record = AsRecord(ARecord)) return record->GetID();
    if (const TRef<IUIAttributes> list = AttributesOf(ARecord))
        return list->Count() > 0 ? list->Get(0)->GetValue() : TVariant();
    if (ARecord.IsArray()) return ARecord.ArrayCount() > 0 ? ARecord.GetElement(ARecord.ArrayLowBound()) : TVariant();
    return {};
}

int32_t AccessStatus(const TVariant& ARecord) {
    if (TDataRecord* record = AsDataRecord(ARecord)) return record->AccessStatus();
    return 1;
}

void MarkAsRead(const TVariant& ARecord) {
    if (TDataRecord* record = AsDataRecord(ARecord)) record->MarkAsRead();
}

void MarkAsUnread(const TVariant& ARecord) {
    if (TDataRecord* record = AsDataRecord(ARecord)) record->MarkAsUnRead();
}

TDataRecordLookupRelation* LookupInfo(const TVariant& ARecord, int32_t AIndex) {
    TDataRecord* record = AsDataRecord(ARecord);
    TClassFields* fields = record ? record->__Fields() : nullptr;
    // AIndex is a position in the record's class fields; the field found there is the key into the
    // lookup infos. The range check has to precede fields->Get.
    if (!fields || AIndex < 0 || AIndex >= fields->Count()) return nullptr;
    return record->GetLookupInfos()->Get(fields->Get(AIndex));
}

TVariant Lookup(const TVariant& ARecord, int32_t AIndex) {
    TDataRecordLookupRelation* relation = LookupInfo(ARecord, AIndex);
    return relation ? From(relation->GetLookupRecord()) : TVariant();
}

void SetLookup(TVariant& ARecord, int32_t AIndex, const QString& AName, const TVariant& ALookup) {
    TDataRecord* record = AsDataRecord(ARecord);
    if (!record) return;
    if (!AName.isEmpty()) {
        // The script's setter takes the lookup record's script object.
        TDataRecord* lookup = AsDataRecord(ALookup);
        // Something that is no data record is passed as Null, not as unassigned, so the script
        // setter receives an explicit empty value.
        record->SetJSValueByName(AName, lookup ? UIScript::VariantOf(lookup) : TVariant::Null());
        return;
    }
    record->SetLookupValue(AIndex, AsDataRecord(ALookup));
}

TVariant LookupRecord(const TVariant& ARecord, int32_t AIndex, const QString& AKeyField, const TVariant& AValue) {
    TDataRecords* records = LookupRecords(ARecord, AIndex);
    if (!records) return {};
    // The lookup records are opened on first need, so this query can load data as a side effect.
    if (!records->IsOpened()) records->Open();
    return From(records->Find(AKeyField, AValue, false));
}

TDataRecords* LookupRecords(const TVariant& ARecord, int32_t AIndex) {
    TDataRecordLookupRelation* relation = LookupInfo(ARecord, AIndex);
    return relation ? relation->LookupRecords() : nullptr;
}

bool IsLookupRecordsRuleModified(const TVariant& ARecord, int32_t AIndex) {
    TDataRecordLookupRelation* relation = LookupInfo(ARecord, AIndex);
    return relation && relation->IsRuleModified();
}

TVariant Details(const TVariant& ARecord, int32_t AColumnCount, int32_t ADetailIndex) {
    // This must be checked before the addition below: with 3 columns, detail -1 would become index
    // 2 and return the last column's value as details.
    if (ADetailIndex < 0) return {};
    if (TDataRecord* record = AsDataRecord(ARecord)) {
        TDataRecordDetailRelations* relations = record->GetDetailRelations();
        if (!relations || ADetailIndex >= relations->Count()) return {};
        TDataRecords* records = relations->Get(ADetailIndex)->Records();
        return records ? UIScript::VariantOf(records) : TVariant();
    }
    // A record that is not a data record has no detail relations here, and an attribute list has
    // no place for detail rows.
    if (AsRecord(ARecord) || !ARecord.IsArray()) return {};
    // Detail rows follow the column values: with 3 columns, detail 1 is element 4.
    const int32_t index = AColumnCount + ADetailIndex;
    if (index < 0 || index >= ARecord.ArrayCount()) return {};
    TVariant details = ARecord.GetElement(ARecord.ArrayLowBound() + index);
    return details.IsArray() ? details : TVariant();
}

bool IsArrayOfRecords(const TVariant& AValue) {
    // Only the first element is examined, so an empty array does not qualify and a mixed one is
    // judged by its start.
    if (!AValue.IsArray() || AValue.ArrayCount() < 1) return false;
    const TVariant first = AValue.GetElement(AValue.ArrayLowBound());
    return TRecords::FromVariant(first) || AttributesOf(first) || first.IsArray();
}

} // namespace TRecordsViewRecordHelper

// ----- lists of rows -----

namespace TRecordsViewRecordsHelper {

bool IsEmpty(const TVariant& ARecords) {
    return ARecords.IsNull() || ARecords.IsEmpty();
}

TRecords* AsRecords(const TVariant& ARecords) {
    return TRecords::FromVariant(ARecords);
}

TDataRecords* AsDataRecords(const TVariant& ARecords) {
    return dynamic_cast<TDataRecords*>(AsRecords(ARecords));
}

TVariant From(TRecords* ARecords) {
    return ARecords ? UIScript::VariantOf(ARecords) : TVariant();
}

int32_t Count(const TVariant& ARecords) {
    if (TRecords* records = AsRecords(ARecords)) return records->Count();
    if (ARecords.IsArray()) return ARecords.ArrayCount();
    return 0;
}

TVariant Get(const TVariant& ARecords, int32_t AIndex) {
    if (TRecords* records = AsRecords(ARecords))
        return AIndex >= 0 && AIndex < records->Count() ? UIScript::VariantOf(records->Get(AIndex)) : TVariant();
    if (ARecords.IsArray() && AIndex >= 0 && AIndex < ARecords.ArrayCount())
        return ARecords.GetElement(ARecords.ArrayLowBound() + AIndex);
    return {};
}

void Delete(TVariant& ARecords, int32_t AIndex) {
    if (TRecords* records = AsRecords(ARecords)) {
        if (AIndex >= 0 && AIndex < records->Count()) records->Delete(AIndex);
        return;
    }
    if (!ARecords.IsArray()) return;
    TVariant taken;
    // The caller's variant is replaced by the shortened array before the record is deleted, so the
    // list no longer contains the row while Delete runs; taken still holds it. For an index
    // outside the array, taken stays unassigned and no record is deleted.
    ARecords = WithoutElement(ARecords, AIndex, taken);
    if (TRecord* record = TRecord::FromVariant(taken)) record->Delete();
}

void Remove(TVariant& ARecords, int32_t AIndex) {
    if (TRecords* records = AsRecords(ARecords)) {
        if (AIndex >= 0 && AIndex < records->Count()) records->Remove(AIndex);
        return;
    }
    if (!ARecords.IsArray()) return;
    TVariant taken;
    // The element taken out is simply dropped, which is the one difference from Delete for arrays.
    ARecords = WithoutElement(ARecords, AIndex, taken);
}

int32_t IndexOf(const TVariant& ARecords, const TVariant& AId) {
    if (TDataRecords* records = AsDataRecords(ARecords)) {
        // GetIDText gives text, so the wanted ID is converted once before the loop: the number 42
        // finds the row whose ID text is "42".
        const QString id = V2Str(AId);
        for (int32_t i = 0; i < records->Count(); ++i)
            if (records->Get<TDataRecord>(i)->GetIDText() == id) return i;
        return -1;
    }
    if (TRecords* records = AsRecords(ARecords)) {
        for (int32_t i = 0; i < records->Count(); ++i)
            if (RecordsViewValuesEqual(records->Get(i)->GetID(), AId)) return i;
        return -1;
    }
    if (!ARecords.IsArray()) return -1;
    for (int32_t i = 0; i < ARecords.ArrayCount(); ++i) {
        const TVariant element = ARecords.GetElement(ARecords.ArrayLowBound() + i);
        // An array may mix kinds of row, so each element is tested by itself: a record by its ID,
        // another row by its value 0, the place Id reads too.
        if (TRecord* record = TRecord::FromVariant(element)) {
            if (RecordsViewValuesEqual(record->GetID(), AId)) return i;
        } else if (RecordsViewValuesEqual(TRecordsViewRecordHelper::Value(element, 0), AId))
            return i;
    }
    return -1;
}

int32_t IndexOfRecord(const TVariant& ARecords, const TVariant& ARecord) {
    TRecord* record = TRecord::FromVariant(ARecord);
    if (TRecords* records = AsRecords(ARecords)) {
        if (!record) return -1;
        // Identity is tried first, so that of two rows with the same ID the very record asked for
        // is found. The ID search covers another object standing for the same row.
        const int32_t index = records->IndexOf(record);
        return index >= 0 ? index : IndexOf(ARecords, TRecordsViewRecordHelper::Id(ARecord));
    }
    if (!ARecords.IsArray()) return -1;
    const int32_t count = ARecords.ArrayCount();
    const int32_t low = ARecords.ArrayLowBound();
    // The first element decides how the whole array is searched: by record identity if it is an
    // interface, by content otherwise.
    if (count > 0 && ARecords.GetElement(low).IsInterface()) {
        if (!dynamic_cast<TDataRecord*>(record)) return -1;
        for (int32_t i = 0; i < count; ++i)
            if (TRecord::FromVariant(ARecords.GetElement(low + i)) == record) return i;
        return IndexOf(ARecords, TRecordsViewRecordHelper::Id(ARecord));
    }
    // Whole rows are compared first, then IDs. In [[7, "a"], [8, "b"]] the row [8, "c"] equals
    // neither, but its ID 8 still gives position 1. Among equal rows the first one wins.
    for (int32_t i = 0; i < count; ++i)
        if (RecordsViewValuesEqual(ARecords.GetElement(low + i), ARecord)) return i;
    return IndexOf(ARecords, TRecordsViewRecordHelper::Id(ARecord));
}

} // namespace TRecordsViewRecordsHelper
