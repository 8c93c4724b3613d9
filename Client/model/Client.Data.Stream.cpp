// The record and record-set streams: the four formats through the object serializer, the element
// layout, the field filter of the text formats and how read values reach the fields.
#include "Client/model/Client.Data.h"

#include "Common/Common.Serialization.Binary.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Serialization.XML.h"
#include "Common/Common.Serialization.h"
#include "Common/Common.Utils.h"

namespace {

// These names are part of the stored format. Writer and reader share them, so changing one makes
// streams already written unreadable under the new name.
const QByteArray SMeta = QByteArrayLiteral("meta");
const QByteArray SFields = QByteArrayLiteral("fields");
const QByteArray SJSFields = QByteArrayLiteral("jsfields");
const QByteArray SSource = QByteArrayLiteral("source");
// Differs from "source" only in case, and the byte comparison is case sensitive: "source" is an
// element inside the meta block, "Source" a top-level element after it.
const QByteArray SOldSource = QByteArrayLiteral("Source");
const QByteArray SRecord = QByteArrayLiteral("record");
const QByteArray SRecords = QByteArrayLiteral("records");
const QByteArray SItem = QByteArrayLiteral("r");
const QString SACL = QStringLiteral("ACL");
const QString SNoMetadata =
    QStringLiteral("Records.Load() metadata can not be empty. Initialize Fields or send Metadata.");

constexpr TSerializationOptions WriteOptions = soPreferText | soIgnoreEmptyValues;
constexpr TSerializationOptions WriteJSONOptions = WriteOptions | soPrettyJSON | soSimpleVariant;
constexpr TSerializationOptions ReadOptions = soPreferText | soIgnoreDefaults | soIgnoreEmptyValues;

// JSON and JS share one context and differ only in the element names chosen later. Whatever is not
// listed becomes binary, which must stay in step with IsTextFormat: a format that one calls text
// and the other binary would be read with the wrong layout.
std::unique_ptr<TSerializationContext> NewContext(TDataSerializationFormat AFormat, bool AWriting) {
    switch (AFormat) {
    case dsfXML:
        return TOmniXMLSerializationContext::Create(AWriting ? WriteOptions : ReadOptions);
    case dsfJson:
    case dsfJS:
        return TJSONSerializationContext::Create(AWriting ? WriteJSONOptions : ReadOptions);
    default:
        return TBINSerializationContext::Create(AWriting ? WriteOptions : ReadOptions);
    }
}

bool IsTextFormat(TDataSerializationFormat AFormat) {
    return AFormat == dsfXML || AFormat == dsfJson || AFormat == dsfJS;
}

// What a stream's "meta" block said.
struct TStreamMeta {
    // Tells a stream without a meta block from one whose block names no fields.
    bool Found = false;
    // Handed to OnLoadingRecord and OnLoadedRecord; stays empty when the stream names no source.
    QString Source;
    // Names in stream order: in a binary stream, entry 3 names the value at position 3 of each
    // record.
    QStringList Fields;
};

// Accepts both shapes WriteMeta produces: the array of a set and the comma text of a single
// record, where "ID,Name" gives two names. Empty text gives an empty list, which the binary
// readers treat as missing metadata.
QStringList FieldListFromVariant(const TVariant& AValue) {
    if (AValue.IsArray()) return TVarUtils::VariantToStringArray(AValue);
    const QString text = V2Str(AValue);
    return text.isEmpty() ? QStringList() : SplitString(text, u',');
}

} // namespace

// The stream work of records and sets, with access to both.
struct TRecordStreams {
    // The element names of a record's values in the format; an empty name is not written.
    static std::vector<QByteArray> ElementNames(TClassFields* AFields, TDataSerializationFormat AFormat,
                                                TClassFieldAttributes AFilter) {
        const int32_t count = AFields ? AFields->Count() : 0;
        std::vector<QByteArray> names(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const TClassField* field = AFields->Get(i);
            // Binary values are named by position, V0, V1 and so on, and the filter is not
            // applied. Each field must have its place, because the reader matches values to the
            // meta block's names by position alone.
            if (AFormat == dsfBinary || !IsTextFormat(AFormat)) {
                names[size_t(i)] = QByteArrayLiteral("V") + QByteArray::number(i);
                continue;
            }
            // A field without a script name keeps an empty element name here and so is left out of
            // a JS stream.
            if (AFormat == dsfJS && field->GetJavaScriptName().isEmpty()) continue;
            const TClassFieldAttributes attributes = field->AttributesFlags();
            // A text field passes if it is the ID, if it shares at least one attribute with the
            // filter, or if it has no attributes and the filter includes faSystem. With a filter
            // of faSystem alone, a field without attributes is written, while one whose only
            // attribute is another bit is not.
            const bool passes = field->GetName().compare(QStringLiteral("ID"), Qt::CaseInsensitive) == 0 ||
                                (attributes & AFilter) ||
                                (!attributes && AFilter.testFlag(TClassFieldAttributeBit::faSystem));
            if (!passes) continue;
            names[size_t(i)] = (AFormat == dsfJS ? field->GetJavaScriptName() : field->GetName()).toUtf8();
        }
        return names;
    }

    // ANames is indexed by field and must come from the record's own field list, since the same
    // index is used for fValues.
    static void WriteValues(TSerializationContext& AContext, TElement AParent, const TRecord& ARecord,
                            const std::vector<QByteArray>& ANames, bool ABinary) {
        for (size_t i = 0; i < ANames.size(); ++i) {
            if (ANames[i].isEmpty()) continue;
            const TVariant& value = ARecord.fValues[i];
            // Text formats leave out Null and empty interface values, as their reader goes by
            // name. Binary writes them too: dropping one would move every later value a position
            // forward and into the wrong field.
            if (!ABinary && (value.IsNull() || (value.IsInterface() && !value.RawInterface()))) continue;
            AContext.WriteVariant(AParent, ANames[i], value, saValue);
        }
    }

    // Has to be written before the records, because ReadMeta looks for the block only at the first
    // top-level position. It lists all fields, including those the filter keeps out of the text
    // formats.
    static void WriteMeta(TSerializationContext& AContext, TClassFields* AFields,
                          TDataSerializationFormat AFormat, bool AAsArrays) {
        QStringList names;
        QStringList jsNames;
        for (int32_t i = 0; i < (AFields ? AFields->Count() : 0); ++i) {
            // Both lists get an entry for each field, an empty one where there is no script name,
            // so the same position in both means the same field.
            names << AFields->Get(i)->GetName();
            jsNames << AFields->Get(i)->GetJavaScriptName();
        }
        const bool js = AFormat == dsfJS;
        // The count must equal the elements written below: fields, plus jsfields for JS.
        TElement meta = AContext.WriteBlockBegin(nullptr, SMeta, js ? 2 : 1, saClass);
        if (AAsArrays) {
            AContext.WriteVariant(meta, SFields, TVarUtils::StringArrayToVariantArray(names), saValue);
            if (js)
                AContext.WriteVariant(meta, SJSFields, TVarUtils::StringArrayToVariantArray(jsNames),
                                      saValue);
        } else {
            // Texts, written as variants so that every reader takes them as the table's arrays are taken.
            AContext.WriteVariant(meta, SFields, TVariant(names.join(u',')), saValue);
            if (js) AContext.WriteVariant(meta, SJSFields, TVariant(jsNames.join(u',')), saValue);
        }
        AContext.WriteBlockEnd(meta, SMeta);
    }

    // Reads a leading "meta" block, its elements found by name, and steps over an old "Source"
    // element after it; returns the position of the next top-level element.
    static int32_t ReadMeta(TSerializationContext& AContext, TStreamMeta& AMeta) {
        int32_t index = 0;
        TSerializationChildElementInfo info;
        TElement element = AContext.GetChildElementInfo(nullptr, index, info);
        // If the first element is something else, Found stays false and 0 is returned, leaving
        // that element for the caller to read.
        if (element && info.Name == SMeta) {
            AMeta.Found = true;
            TElement meta = AContext.ReadBlockBegin(element);
            for (int32_t j = 0; AContext.GetChildElementInfo(meta, j, info); ++j) {
                // The source is a plain string, not a variant like the other elements, so it needs
                // its own read call.
                if (info.Name == SSource) {
                    AContext.ReadUnicodeString(meta, j, AMeta.Source);
                    continue;
                }
                // Other elements, jsfields among them, are read and dropped; only fields is kept.
                TVariant value;
                AContext.ReadVariant(meta, j, value);
                if (info.Name == SFields) AMeta.Fields = FieldListFromVariant(value);
            }
            AContext.ReadBlockEnd(meta);
            // With the meta block at 0 the result is 1, or 2 when an old "Source" follows at 1.
            ++index;
            element = AContext.GetChildElementInfo(nullptr, index, info);
            if (element && info.Name == SOldSource) {
                QString skipped;
                AContext.ReadUnicodeString(nullptr, index, skipped);
                ++index;
            }
        }
        return index;
    }

    // Where each stream position of a binary record goes: a field of the record, or nowhere.
    static std::vector<int32_t> PositionMap(TClassFields* AFields, const QStringList& ANames, int32_t& AAcl) {
        std::vector<int32_t> map(static_cast<size_t>(ANames.size()));
        // Stays -1 when the stream has no access list.
        AAcl = -1;
        for (qsizetype p = 0; p < ANames.size(); ++p) {
            // A name the record doesn't know maps to -1. With fields ID and Name, a stream of
            // "Name,Old,ID" gives 1, -1, 0: the middle value is still read, to keep the positions,
            // but reaches no field.
            map[size_t(p)] = AFields ? AFields->IndexOfName(ANames[p]) : -1;
            // The first position named ACL in any case wins, whether or not the record has such a
            // field.
            if (AAcl < 0 && ANames[p].compare(SACL, Qt::CaseInsensitive) == 0) AAcl = int32_t(p);
        }
        return map;
    }

    // Converts the value to the field's type, then moves it into the record, so AValue must not be
    // used afterwards. AField must be a valid index; callers test for -1 first.
    static void Store(TRecord& ARecord, int32_t AField, TVariant& AValue) {
        TRecord::EnsureValueType(AValue, ARecord.fFields->Get(AField)->DataType(), false);
        ARecord.fValues[size_t(AField)] = std::move(AValue);
    }

    // The data types of the fields, by field.
    static std::vector<TDataClassField::DataType> FieldTypes(TClassFields* AFields) {
        // Collected once per load, so that a set doesn't look up the type again for each value of
        // each record.
        std::vector<TDataClassField::DataType> types;
        const int32_t count = AFields ? AFields->Count() : 0;
        types.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i)
            types.push_back(AFields->Get(i)->DataType());
        return types;
    }

    // The values of one binary record, read in stream order: a mapped value straight into its
    // field, the others (and the access list) into the row.
    static void ReadBinaryValues(TSerializationContext& AContext, TElement AParent,
                                 std::vector<TVariant>& ARow, TRecord* ARecord,
                                 const std::vector<int32_t>& AMap, int32_t AAcl,
                                 const std::vector<TDataClassField::DataType>& ATypes) {
        // Ends as the number of values read: if position 4 fails, it is 4, and later positions are
        // left untouched.
        size_t read = 0;
        for (; read < ARow.size(); ++read) {
            // The access list goes through the row even when a field is mapped to it, because it
            // is needed twice: for fAcl and for that field. Without a record everything goes into
            // the row.
            const int32_t field = ARecord && int32_t(read) != AAcl ? AMap[read] : -1;
            TVariant& target = field >= 0 ? ARecord->fValues[size_t(field)] : ARow[read];
            // The row is reused from record to record, so the target is emptied before the read
            // lets a value of the previous record show through.
            target.Clear();
            if (!AContext.ReadVariant(AParent, int32_t(read), target)) break;
            if (field >= 0) TRecord::EnsureValueType(target, ATypes[size_t(field)], false);
        }
        // A position at or beyond the count was not read for this record, and its row entry may
        // still hold the access list of an earlier one.
        if (!ARecord || AAcl < 0 || size_t(AAcl) >= read) return;
        // The text is taken before Store, which moves the value out of the row.
        ARecord->fAcl = TVarUtils::VariantToAnsiString(ARow[size_t(AAcl)]);
        if (AMap[size_t(AAcl)] >= 0) Store(*ARecord, AMap[size_t(AAcl)], ARow[size_t(AAcl)]);
    }

    // The fields that no position of a binary stream fills.
    static std::vector<int32_t> Unmapped(int32_t AFieldCount, const std::vector<int32_t>& AMap) {
        // Marks the fields some position maps to and returns the rest: with three fields and a map
        // of 2, -1, 0, the result is field 1.
        std::vector<uint8_t> mapped(size_t(AFieldCount), 0);
        for (const int32_t field : AMap)
            if (field >= 0) mapped[size_t(field)] = 1;
        std::vector<int32_t> result;
        for (int32_t f = 0; f < AFieldCount; ++f)
            if (!mapped[size_t(f)]) result.push_back(f);
        return result;
    }

    // The values of one text record, each matched to a field by name (in dsfJS by script name).
    static void ReadTextValues(TSerializationContext& AContext, TElement AParent, int32_t AFirst,
                               TRecord& ARecord, TDataSerializationFormat AFormat) {
        // Starts at AFirst: 0 inside a block or list element, or the position after the meta block
        // when the values lie at the top level.
        TSerializationChildElementInfo info;
        for (int32_t j = AFirst; AContext.GetChildElementInfo(AParent, j, info); ++j) {
            const QString name = QString::fromUtf8(info.Name);
            const int32_t field =
                AFormat == dsfJS ? ARecord.fFields->IndexOfJsName(name) : ARecord.fFields->IndexOfName(name);
            // Elements without a matching field are skipped, so a stream may hold names this
            // record doesn't have.
            if (field < 0) continue;
            // A new variant each time round, since Store moves the value away.
            TVariant value;
            AContext.ReadVariant(AParent, j, value);
            Store(ARecord, field, value);
        }
    }
};

// ---------------------------------------------------------------------------------------------
// One record

void TRecord::SaveToStream(TStream& AStream, TDataSerializationFormat AFormat, bool AMeta,
                           TClassFieldAttributes AFilter) {
    const bool binary = !IsTextFormat(AFormat);
    const std::unique_ptr<TSerializationContext> context = NewContext(AFormat, true);
    const TRef<TDummySerialization> list = MakeRef<TDummySerialization>();
    context->Clear();
    context->Prepare(AStream, list.get());
    context->SetSignature({QByteArrayLiteral("4.0"), ClassNameA()});
    // Binary gets its meta block even when AMeta is false: without the field names LoadFromStream
    // raises SNoMetadata.
    if (AMeta || binary) TRecordStreams::WriteMeta(*context, fFields, AFormat, false);
    // JSON and JS without metadata put the values directly at the top level, so the result is one
    // plain object with the fields as its keys. In the other cases they are wrapped in a "record"
    // block.
    const bool block = !((AFormat == dsfJson || AFormat == dsfJS) && !AMeta);
    TElement parent =
        block ? context->WriteBlockBegin(nullptr, SRecord, FieldCount(), saCollection) : nullptr;
    TRecordStreams::WriteValues(*context, parent, *this,
                                TRecordStreams::ElementNames(fFields, AFormat, AFilter), binary);
    if (block) context->WriteBlockEnd(parent, SRecord);
    context->Write(AStream, list.get());
    context->Clear();
}

void TRecord::LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat) {
    // Clears first and then sets the defaults, so fields the stream doesn't mention keep their
    // default. The old values are gone before reading starts, so a load that raises doesn't bring
    // them back.
    Clear();
    InitDefaultValues();
    const bool binary = !IsTextFormat(AFormat);
    const std::unique_ptr<TSerializationContext> context = NewContext(AFormat, false);
    const TRef<TDummySerialization> list = MakeRef<TDummySerialization>();
    context->Clear();
    context->Prepare(AStream, list.get());
    context->Read(AStream, list.get());
    TSerializationSignature signature;
    context->GetSignature(signature);
    TStreamMeta meta;
    int32_t index = TRecordStreams::ReadMeta(*context, meta);
    if (binary && meta.Fields.isEmpty()) throw Exception(SNoMetadata);

    TElement parent = nullptr;
    TSerializationChildElementInfo info;
    if (meta.Found) {
        TElement element = context->GetChildElementInfo(nullptr, index, info);
        if (element && info.Name == SRecord) {
            parent = context->ReadBlockBegin(element);
            // Positions start again at 0 inside the block; the index so far counted top-level
            // elements.
            index = 0;
        }
    }
    if (binary) {
        int32_t acl = -1;
        const std::vector<int32_t> map = TRecordStreams::PositionMap(fFields, meta.Fields, acl);
        std::vector<TVariant> row(map.size());
        // A binary stream without a "record" block reads no values and leaves the record with its
        // defaults.
        if (parent)
            TRecordStreams::ReadBinaryValues(*context, parent, row, this, map, acl,
                                             TRecordStreams::FieldTypes(fFields));
    } else {
        TRecordStreams::ReadTextValues(*context, parent, index, *this, AFormat);
    }
    if (parent) context->ReadBlockEnd(parent);
    context->Clear();
    // Comes after all values are stored, because calculated fields may depend on any of them.
    CalcFieldsSafe();
}

// ---------------------------------------------------------------------------------------------
// A set

void TRecords::SaveToStream(TStream& AStream, TDataSerializationFormat AFormat, bool AMeta,
                            TClassFieldAttributes AFilter) {
    const bool binary = !IsTextFormat(AFormat);
    const std::unique_ptr<TSerializationContext> context = NewContext(AFormat, true);
    const TRef<TDummySerialization> dummy = MakeRef<TDummySerialization>();
    context->Clear();
    context->Prepare(AStream, dummy.get());
    context->SetSignature({QByteArrayLiteral("4.0"), ClassNameA()});
    if (AMeta || binary) TRecordStreams::WriteMeta(*context, fFields, AFormat, true);
    // The names depend only on fields, format and filter, so one list serves all the records.
    const std::vector<QByteArray> names = TRecordStreams::ElementNames(fFields, AFormat, AFilter);
    TElement list = context->WriteListBegin(nullptr, SRecords, Count(), saList);
    // Counts accepted records only: if the second of three is refused, the others are written as 0
    // and 1. OnSavingRecord gets the index the record would have in the stream, not its index in
    // the set.
    int32_t written = 0;
    for (int32_t i = 0; i < Count(); ++i) {
        TRecord* record = Get(i);
        bool accept = true;
        OnSavingRecord(written, record, accept);
        if (!accept) continue;
        TElement item = context->WriteListElementBegin(list, SItem, written, saCollectionItem);
        TRecordStreams::WriteValues(*context, item, *record, names, binary);
        context->WriteListElementEnd(item);
        ++written;
    }
    context->WriteListEnd(list);
    context->Write(AStream, dummy.get());
    context->Clear();
}

void TRecords::LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat) {
    // The old records are dropped before the stream is read, so a load that raises doesn't restore
    // them.
    Clear();
    const bool binary = !IsTextFormat(AFormat);
    const std::unique_ptr<TSerializationContext> context = NewContext(AFormat, false);
    const TRef<TDummySerialization> dummy = MakeRef<TDummySerialization>();
    context->Clear();
    context->Prepare(AStream, dummy.get());
    context->Read(AStream, dummy.get());
    TSerializationSignature signature;
    context->GetSignature(signature);
    TStreamMeta meta;
    TRecordStreams::ReadMeta(*context, meta);
    if (binary && meta.Fields.isEmpty()) throw Exception(SNoMetadata);

    int32_t acl = -1;
    // Worked out once for the set, since all its records share one layout. Only the binary branch
    // uses the map; in a text stream without metadata it is simply empty.
    const std::vector<int32_t> map = TRecordStreams::PositionMap(fFields, meta.Fields, acl);
    // One buffer for all records; ReadBinaryValues empties each entry before it reads into it.
    std::vector<TVariant> row(map.size());
    const std::vector<TDataClassField::DataType> types = TRecordStreams::FieldTypes(fFields);
    const std::vector<int32_t> unmapped = TRecordStreams::Unmapped(int32_t(types.size()), map);
    int32_t count = 0;
    // Without a "records" list nothing is appended, yet the set still ends up marked as fetched.
    TElement list = context->ReadListBegin(nullptr, SRecords, count);
    if (list) {
        for (int32_t i = 0; i < count; ++i) {
            TElement item = context->ReadListElementBegin(list, i);
            if (!item) continue;
            bool accept = true;
            // The index counts elements in the stream, refused ones included, and OnLoadedRecord
            // later gets the same number. It can therefore differ from the record's index in the
            // set.
            OnLoadingRecord(meta.Source, i, accept);
            TRef<TRecord> record;
            if (accept) {
                record = CreateRecord();
                // What the stream leaves out reads back as Null, as in the reader of one record; a
                // binary stream holds every field it names, unassigned ones included.
                if (binary)
                    for (const int32_t f : unmapped)
                        record->fValues[size_t(f)] = TVariant::Null();
                else
                    record->Clear();
                // Must follow the clearing, which would wipe the defaults, and precede the read,
                // so that values from the stream replace them.
                record->InitDefaultValues();
            }
            // A refused binary record is still read, into the row alone with no record to fill; a
            // refused text record is stepped over.
            if (binary)
                TRecordStreams::ReadBinaryValues(*context, item, row, record.get(), map, acl, types);
            else if (record)
                TRecordStreams::ReadTextValues(*context, item, 0, *record, AFormat);
            context->ReadListElementEnd(list);
            if (!record) continue;
            // The set takes over the reference, so only the returned pointer is used from here on.
            // Calculated fields come after the append, when the record is already part of the set.
            TRecord* loaded = AppendLoaded(std::move(record));
            loaded->CalcFieldsSafe();
            OnLoadedRecord(meta.Source, i, loaded);
        }
        context->ReadListEnd(nullptr);
    }
    context->Clear();
    // Reached only when the whole stream was read; an exception on the way skips it.
    fDataFetched = true;
}
