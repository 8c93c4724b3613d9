// Rows and lists of rows of a records view behind one set of operations. A row is a client
// record (an interface variant), an attribute list, or a variant array of values (one per column,
// detail rows after the columns); a list of rows is a client record set or a variant array of
// rows. Arrays are indexed from 0. Nothing else in the records view looks inside them.
#pragma once

#include "Common/Common.Variant.h"

#include <QString>

class TRecord;
class TRecords;
class TDataRecord;
class TDataRecords;
class TDataRecordLookupRelation;
class IUIAttributes;

namespace TRecordsViewRecordHelper {
// Null or unassigned.
bool IsEmpty(const TVariant& ARecord);
// The value of field (attribute, element) AIndex; unassigned at or beyond the count.
TVariant Value(const TVariant& ARecord, int32_t AIndex);
// With a name a client record takes the value through its script name, else by index; an
// attribute list or array stores only below its count. An array is changed in place.
void SetValue(TVariant& ARecord, int32_t AIndex, const QString& AName, const TVariant& AValue);
// A data record's ID as text, another record's ID value, attribute or element 0.
TVariant Id(const TVariant& ARecord);
// A data record's user-access status (1: read); 1 for every other row.
int32_t AccessStatus(const TVariant& ARecord);
void MarkAsRead(const TVariant& ARecord);
void MarkAsUnread(const TVariant& ARecord);
// The records of a data record's detail relation ADetailIndex, or of an array's element
// AColumnCount + ADetailIndex when that is an array; unassigned otherwise.
TVariant Details(const TVariant& ARecord, int32_t AColumnCount, int32_t ADetailIndex);
// A data record's lookup relation of field AIndex; none for other rows and other fields.
TDataRecordLookupRelation* LookupInfo(const TVariant& ARecord, int32_t AIndex);
// A data record's chosen lookup record of field AIndex as a reference; unassigned otherwise.
TVariant Lookup(const TVariant& ARecord, int32_t AIndex);
// With a name the lookup record goes in through the record's script name; without, the record's
// lookup of field AIndex takes it when it is a data record and is cleared otherwise. Nothing for
// other rows.
void SetLookup(TVariant& ARecord, int32_t AIndex, const QString& AName, const TVariant& ALookup);
// The record of the field's lookup records whose key field holds the value; unassigned.
TVariant LookupRecord(const TVariant& ARecord, int32_t AIndex, const QString& AKeyField, const TVariant& AValue);
// The field's lookup records; none.
TDataRecords* LookupRecords(const TVariant& ARecord, int32_t AIndex);
// Whether a value the relation's rule uses differs from what its lookup records were read with.
bool IsLookupRecordsRuleModified(const TVariant& ARecord, int32_t AIndex);
// An array of at least one element whose element 0 is a record set, an attribute list or an array.
bool IsArrayOfRecords(const TVariant& AValue);
// The row as a reference: a client record as its interface variant; unassigned for none.
TVariant From(TRecord* ARecord);
TRecord* AsRecord(const TVariant& ARecord);
TDataRecord* AsDataRecord(const TVariant& ARecord);
} // namespace TRecordsViewRecordHelper

namespace TRecordsViewRecordsHelper {
bool IsEmpty(const TVariant& ARecords);
// Rows of a record set's active list, or elements of an array; 0 for anything else.
int32_t Count(const TVariant& ARecords);
// The row at AIndex (a record as a reference); unassigned outside the list.
TVariant Get(const TVariant& ARecords, int32_t AIndex);
// A record set deletes its record; an array loses element AIndex (a client record in it is then
// deleted). An index outside the list changes nothing.
void Delete(TVariant& ARecords, int32_t AIndex);
// As Delete, without deleting the record.
void Remove(TVariant& ARecords, int32_t AIndex);
// The first row whose ID equals AId (a data set compares ID texts); -1 for none.
int32_t IndexOf(const TVariant& ARecords, const TVariant& AId);
// The position of that very record, else of an equal row, else of a row with its ID; -1.
int32_t IndexOfRecord(const TVariant& ARecords, const TVariant& ARecord);
TVariant From(TRecords* ARecords);
TRecords* AsRecords(const TVariant& ARecords);
TDataRecords* AsDataRecords(const TVariant& ARecords);
} // namespace TRecordsViewRecordsHelper

// Arrays equal in count and in the bytes of their elements' data, other values by the variant
// comparison; a comparison that fails is no match.
bool RecordsViewValuesEqual(const TVariant& A, const TVariant& B);
