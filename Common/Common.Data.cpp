// The data holder: the system's table of values, a list of field names and a number of records with
// one variant per field.
#include "Common/Common.Data.h"

#include "Common/Common.Exception.h"
#include "Common/Common.Serialization.Binary.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Serialization.XML.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <limits>
#include <memory>

namespace {

// Every form is read with these; the binary and XML forms are also written with them, JSON with
// simple variants on top, so that a record reads as plain JSON values.
constexpr TSerializationOptions DataOptions = soPreferText | soIgnoreDefaults | soIgnoreEmptyValues;

const QByteArray SMeta = QByteArrayLiteral("meta");
const QByteArray SSource = QByteArrayLiteral("source");
const QByteArray SFields = QByteArrayLiteral("fields");
const QByteArray SRecords = QByteArrayLiteral("records");
const QByteArray SRecord = QByteArrayLiteral("r");
// An element that holders of an older layout wrote after "meta".
const QByteArray SOldSource = QByteArrayLiteral("Source");

std::unique_ptr<TSerializationContext> CreateContext(TDataSerializationFormat format, bool writing) {
    switch (format) {
    case dsfBinary:
        return TBINSerializationContext::Create(DataOptions);
    case dsfXML:
        return TOmniXMLSerializationContext::Create(DataOptions);
    case dsfJson:
        return TJSONSerializationContext::Create(writing ? DataOptions | soSimpleVariant : DataOptions);
    case dsfJS:
        throw EBaseError(writing ? QStringLiteral("TData.Save(dsfJS) is not supported.")
                                 : QStringLiteral("TData.Load(dsfJS) is not supported."));
    }
    throw EArgumentOutOfRangeException(Format("Unknown data serialization format %d", int(format)));
}

// The XML form names an element after each field: a name that XML does not allow as an element
// name would make a file that no XML reader takes back.
bool IsXMLName(const QString& name) {
    if (name.isEmpty()) return false;
    const QChar first = name.front();
    if (!first.isLetter() && first != u'_' && first != u':') return false;
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && !c.isMark() && c != u'_' && c != u':' && c != u'-' && c != u'.')
            return false;
    return true;
}

// The field list that "fields" of the meta block holds: an array of names, or a comma-separated
// text of names.
QStringList FieldsFromVariant(const TVariant& value) {
    QStringList fields;
    if (value.IsArray()) {
        const int32_t low = value.ArrayLowBound();
        const int32_t high = value.ArrayHighBound();
        fields.reserve(high - low + 1);
        for (int32_t i = low; i <= high; ++i)
            fields.append(V2Str(value.GetElement(i)));
        return fields;
    }
    const QString text = V2Str(value);
    if (text.isEmpty()) return fields;
    for (const QString& name : text.split(u','))
        fields.append(name.trimmed());
    return fields;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Values

void TData::CheckLayout() {
    const int32_t fieldCount = int32_t(fFields.size());
    if (fieldCount == fLayoutFields) return;
    std::vector<TVariant> values(size_t(fRecordCount) * size_t(fieldCount));
    const int32_t kept = std::min(fieldCount, fLayoutFields);
    for (int32_t r = 0; r < fRecordCount && kept > 0; ++r)
        for (int32_t f = 0; f < kept; ++f)
            values[size_t(r) * fieldCount + f] = std::move(fValues[size_t(r) * fLayoutFields + f]);
    fValues.swap(values);
    fLayoutFields = fieldCount;
}

TVariant* TData::GetValues() {
    CheckLayout();
    return fValues.empty() ? nullptr : fValues.data();
}

TVariant TData::GetValue(int32_t ARecordIndex, int32_t AFieldIndex) {
    CheckLayout();
    if (ARecordIndex < 0 || ARecordIndex >= fRecordCount || AFieldIndex < 0 || AFieldIndex >= fLayoutFields)
        return {};
    return fValues[size_t(ARecordIndex) * fLayoutFields + AFieldIndex];
}

void TData::SetValue(int32_t ARecordIndex, int32_t AFieldIndex, const TVariant& Value) {
    CheckLayout();
    if (ARecordIndex < 0 || ARecordIndex == std::numeric_limits<int32_t>::max() || AFieldIndex < 0 ||
        AFieldIndex >= fLayoutFields)
        return;
    if (ARecordIndex >= fRecordCount) SetRecordsCount(ARecordIndex + 1);
    fValues[size_t(ARecordIndex) * fLayoutFields + AFieldIndex] = Value;
}

int32_t TData::IndexOfField(const QString& name) const {
    for (qsizetype i = 0; i < fFields.size(); ++i)
        if (fFields[i].compare(name, Qt::CaseInsensitive) == 0) return int32_t(i);
    return -1;
}

TVariant TData::GetValueByName(int32_t ARecordIndex, const QString& AFiledName) {
    return GetValue(ARecordIndex, IndexOfField(AFiledName));
}

void TData::SetValueByName(int32_t ARecordIndex, const QString& AFiledName, const TVariant& Value) {
    for (qsizetype i = 0; i < fFields.size(); ++i)
        if (fFields[i].compare(AFiledName, Qt::CaseInsensitive) == 0)
            SetValue(ARecordIndex, int32_t(i), Value);
}

void TData::SetRecordsCount(int32_t count) {
    CheckLayout();
    if (count == fRecordCount) return;
    if (fFields.isEmpty())
        throw EBaseError(
            QStringLiteral("Cannot set Data.RecordsCount while Data.Fields are not initialized."));
    if (count < 0)
        throw EArgumentOutOfRangeException(Format("Data.RecordsCount can not be negative (%d).", count));
    fValues.resize(size_t(count) * size_t(fLayoutFields));
    fRecordCount = count;
}

int32_t TData::Find(int32_t AFieldIndex, const TVariant& AValue) {
    CheckLayout();
    if (AFieldIndex < 0 || AFieldIndex >= fLayoutFields) return -1;
    for (int32_t r = 0; r < fRecordCount; ++r)
        if (TVarUtils::IsSame(fValues[size_t(r) * fLayoutFields + AFieldIndex], AValue)) return r;
    return -1;
}

int32_t TData::Find(const QString& AFiledName, const TVariant& AValue) {
    return Find(IndexOfField(AFiledName), AValue);
}

TRef<IData> TData::Append(IData* AData) {
    TRef<IData> self(this);
    if (!AData) return self;
    CheckLayout();
    const int32_t start = fRecordCount;
    const int32_t added = AData->GetRecordsCount();
    if (added <= 0) return self;
    if (int64_t(start) + added > std::numeric_limits<int32_t>::max())
        throw EArgumentOutOfRangeException(
            Format("Data.RecordsCount can not exceed %d.", std::numeric_limits<int32_t>::max()));
    SetRecordsCount(start + added);
    // The other holder's records are read by position; when it is this holder they are the ones it
    // had before growing, which growing keeps in place.
    for (int32_t r = 0; r < added; ++r)
        for (int32_t f = 0; f < fLayoutFields; ++f)
            fValues[size_t(start + r) * fLayoutFields + f] = AData->GetValue(r, f);
    return self;
}

void TData::EnsureValueType(TVariant& AValue, TDataClassField::DataType AFieldType, bool APrefferString) {
    if (AValue.IsNull() || AValue.IsEmpty()) return;
    const TVarType target = DataTypeToVarType(AFieldType, APrefferString);
    if (target == varEmpty) return;
    const TVarType type = AValue.VType();
    if (target == varDate) {
        if (type == varDate) return;
        if (VarTypeIsNumeric(type) && type != varBoolean) {
            AValue = TVariant::FromDate(FromJSDate(AValue.AsInt64()));
        } else if (AValue.IsString()) {
            // An empty text is no value; any other text must be a date.
            TDateTime value = NoDate;
            AValue = TextToDate(AValue.AsString(), value) ? TVariant::FromDate(value) : TVariant();
        }
        return;
    }
    if (target == (varArray | varByte) && AValue.IsString()) {
        const QByteArray bytes = QByteArray::fromBase64(V2Str(AValue).toLatin1());
        AValue =
            bytes.isEmpty() ? TVariant::CreateArray(varByte, 0, -1) : TVarUtils::BytesToVariantArray(bytes);
        return;
    }
    if (target == varBoolean && AValue.IsString()) {
        AValue = V2Bool(AValue, false);
        return;
    }
    if (type != target) AValue = AValue.AsType(target);
}

// ---------------------------------------------------------------------------------------------
// Streams

void TData::SaveToStream(TStream& AStream, TDataSerializationFormat AFormat) {
    CheckLayout();
    if (AFormat == dsfXML)
        for (const QString& name : fFields)
            if (!IsXMLName(name))
                throw EBaseError(
                    Format("TData.Save(dsfXML): the field name '%s' can not be an XML element name.", name));
    const std::unique_ptr<TSerializationContext> context = CreateContext(AFormat, true);
    context->Clear();
    context->Prepare(AStream, this);
    WriteHead(*context);
    WriteRecords(*context, AFormat);
    context->Write(AStream, this);
    context->Clear();
}

void TData::WriteHead(TSerializationContext& AContext) {
    AContext.SetSignature({QByteArrayLiteral("4.0"), ClassNameA()});
    TVariant fields = VarCreateVector(varOleStr, fLayoutFields);
    for (int32_t f = 0; f < fLayoutFields; ++f)
        fields.PutElement(f, TVariant::FromOleStr(fFields[f]));
    TElement meta = AContext.WriteBlockBegin(nullptr, SMeta, 2, saClass);
    AContext.WriteUnicodeString(meta, SSource, fSource, saValue);
    AContext.WriteVariant(meta, SFields, fields, saValue);
    AContext.WriteBlockEnd(meta, SMeta);
}

namespace {

// The element names of a table's fields, built once for all its records; the binary ones ("V" and
// the field's index) once for the process, up to a width that covers nearly every table. ABuilt
// holds the names of a wider table or of a text format.
const QByteArray* FieldElementNames(const QStringList& AFields, int32_t ACount, bool ABinary,
                                    std::vector<QByteArray>& ABuilt) {
    const auto binaryName = [](int32_t f) { return QByteArray("V") + QByteArray::number(f); };
    static const std::vector<QByteArray> binaryNames = [&binaryName] {
        std::vector<QByteArray> made(256);
        for (size_t f = 0; f < made.size(); ++f)
            made[f] = binaryName(int32_t(f));
        return made;
    }();
    if (ABinary && size_t(ACount) <= binaryNames.size()) return binaryNames.data();
    ABuilt.resize(static_cast<size_t>(ACount));
    for (int32_t f = 0; f < ACount; ++f)
        ABuilt[size_t(f)] = ABinary ? binaryName(f) : AFields[f].toUtf8();
    return ABuilt.data();
}

} // namespace

void TData::WriteRecords(TSerializationContext& AContext, TDataSerializationFormat AFormat) {
    const bool binary = AFormat == dsfBinary;
    std::vector<QByteArray> built;
    const QByteArray* names = FieldElementNames(fFields, fLayoutFields, binary, built);

    TElement list = AContext.WriteListBegin(nullptr, SRecords, fRecordCount, saCollection);
    const TVariant* value = fValues.data();
    for (int32_t r = 0; r < fRecordCount; ++r) {
        TElement item = AContext.WriteListElementBegin(list, SRecord, r, saCollectionItem);
        for (int32_t f = 0; f < fLayoutFields; ++f, ++value)
            if (binary || (!value->IsEmpty() && !value->IsNull()))
                AContext.WriteVariant(item, names[size_t(f)], *value, saValue);
        AContext.WriteListElementEnd(item);
    }
    AContext.WriteListEnd(list);
}

void TData::LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat) {
    const std::unique_ptr<TSerializationContext> context = CreateContext(AFormat, false);
    // Loaded into a holder of its own and taken over whole at the end: a stream that does not read
    // leaves this holder as it was.
    TData loaded;
    loaded.fFields = fFields;
    loaded.fSource = fSource;

    // The holder is no list object: a bare JSON array is not read as a list of items.
    context->Clear();
    context->Prepare(AStream, nullptr);
    context->Read(AStream, nullptr);
    TSerializationSignature signature;
    context->GetSignature(signature);

    int32_t index = 0;
    TSerializationChildElementInfo info;
    TElement element = context->GetChildElementInfo(nullptr, index, info);
    if (element && info.Name == SMeta) {
        TElement meta = context->ReadBlockBegin(element);
        context->ReadUnicodeString(meta, 0, loaded.fSource);
        TVariant fields;
        context->ReadVariant(meta, 1, fields);
        loaded.fFields = FieldsFromVariant(fields);
        context->ReadBlockEnd(meta);
        ++index;
    }
    if (loaded.fFields.isEmpty())
        throw EBaseError(QStringLiteral("Data.Fields can not be empty. Initialize Fields or send Metadata."));
    loaded.CheckLayout();

    element = context->GetChildElementInfo(nullptr, index, info);
    if (element && info.Name == SOldSource) {
        QString skipped;
        context->ReadUnicodeString(nullptr, index, skipped);
    }
    const bool hasRecords = loaded.ReadRecords(*context, AFormat);
    context->Clear();

    fFields.swap(loaded.fFields);
    fSource.swap(loaded.fSource);
    // Without a record list the records stay; CheckLayout fits them to the fields read.
    if (!hasRecords) return;
    fValues.swap(loaded.fValues);
    fRecordCount = loaded.fRecordCount;
    fLayoutFields = loaded.fLayoutFields;
}

bool TData::ReadRecords(TSerializationContext& context, TDataSerializationFormat format) {
    int32_t count = 0;
    TElement list = context.ReadListBegin(nullptr, SRecords, count);
    if (!list) return false;
    fValues.clear();
    fRecordCount = 0;
    SetRecordsCount(count);

    const int32_t fieldCount = fLayoutFields;
    std::vector<QByteArray> names;
    if (format != dsfBinary) {
        names.reserve(size_t(fieldCount));
        for (const QString& name : fFields)
            names.push_back(name.toUtf8());
    }
    TSerializationChildElementInfo info;
    for (int32_t r = 0; r < count; ++r) {
        TElement item = context.ReadListElementBegin(list, r);
        if (!item) continue;
        TVariant* row = fValues.data() + size_t(r) * fieldCount;
        if (format == dsfBinary) {
            for (int32_t f = 0; f < fieldCount; ++f)
                if (!context.ReadVariant(item, f, row[f])) break;
            context.ReadListElementEnd(list);
            continue;
        }
        // Children come in field order with the fields without a value left out, so the field of
        // a child is looked for from the one after the last match on; a field whose name repeats
        // takes the child of its turn rather than the first field of that name taking them all.
        int32_t next = 0;
        for (int32_t j = 0;; ++j) {
            if (!context.GetChildElementInfo(item, j, info)) break;
            int32_t field = -1;
            for (int32_t f = next; f < fieldCount; ++f)
                if (row[f].IsEmpty() && names[size_t(f)] == info.Name) {
                    field = f;
                    break;
                }
            if (field < 0) {
                const QString name = QString::fromUtf8(info.Name);
                for (int32_t f = 0; f < fieldCount; ++f) {
                    if (fFields[f].compare(name, Qt::CaseInsensitive) != 0) continue;
                    if (field < 0) field = f;
                    if (row[f].IsEmpty()) {
                        field = f;
                        break;
                    }
                }
            }
            if (field < 0) continue;
            context.ReadVariant(item, j, row[field]);
            next = field + 1;
        }
        context.ReadListElementEnd(list);
    }
    context.ReadListEnd(nullptr);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TData::TBinaryWriter

TData::TBinaryWriter::TBinaryWriter(TStream& AStream, TData& ATable)
    : fStream(AStream), fContext(CreateContext(dsfBinary, true)) {
    ATable.CheckLayout();
    fFields = ATable.fLayoutFields;
    // The list's count is the last four bytes of its head, filled in once the rows are written;
    // where that is, the head written alone says.
    int64_t headSize = 0;
    {
        TMemoryStream head;
        const std::unique_ptr<TSerializationContext> context = CreateContext(dsfBinary, true);
        context->Clear();
        context->Prepare(head, &ATable);
        ATable.WriteHead(*context);
        context->WriteListBegin(nullptr, SRecords, 0, saCollection);
        context->Write(head, &ATable);
        headSize = head.Size();
    }
    fCountAt = fStream.Position() + headSize - int64_t(sizeof(int32_t));
    fContext->Clear();
    fContext->Prepare(fStream, &ATable);
    ATable.WriteHead(*fContext);
    fList = fContext->WriteListBegin(nullptr, SRecords, 0, saCollection);
}

TData::TBinaryWriter::~TBinaryWriter() = default;

void TData::TBinaryWriter::Rows(TData& ABatch) {
    ABatch.CheckLayout();
    if (ABatch.fLayoutFields != fFields)
        throw EBaseError(Format("A batch of %d fields cannot follow a table of %d fields.", ABatch.fLayoutFields,
                                fFields));
    if (ABatch.fRecordCount > std::numeric_limits<int32_t>::max() - fRecords)
        throw EBaseError(QStringLiteral("A table cannot hold more records."));
    std::vector<QByteArray> built;
    const QByteArray* names = FieldElementNames(ABatch.fFields, fFields, true, built);
    const TVariant* value = ABatch.fValues.data();
    for (int32_t r = 0; r < ABatch.fRecordCount; ++r) {
        TElement item = fContext->WriteListElementBegin(fList, SRecord, fRecords + r, saCollectionItem);
        for (int32_t f = 0; f < fFields; ++f, ++value)
            fContext->WriteVariant(item, names[size_t(f)], *value, saValue);
        fContext->WriteListElementEnd(item);
    }
    fRecords += ABatch.fRecordCount;
}

void TData::TBinaryWriter::Finish() {
    fContext->WriteListEnd(fList);
    fContext->Write(fStream, nullptr);
    fContext->Clear();
    const int64_t end = fStream.Position();
    const uint32_t count = uint32_t(fRecords);
    const unsigned char bytes[4] = {uchar(count), uchar(count >> 8), uchar(count >> 16), uchar(count >> 24)};
    fStream.SetPosition(fCountAt);
    fStream.WriteBuffer(bytes, sizeof bytes);
    fStream.SetPosition(end);
}

#include "moc_Common.Data.cpp"
