// The data holder: the system's table of values, a list of field names and a number of records with
// one variant per field. Every session operation that reads rows returns them as IData; on the wire
// a holder travels as an attached stream in its binary form, and it can be written and read as XML
// or JSON as well:
//
//   signature "4.0", class TData
//   block "meta": "source" (the source text), "fields" (a variant array of the field names)
//   list "records": one item "r" per record;
//     binary: every field in field order as variants "V0", "V1", ..., null and unassigned included
//     XML, JSON: one variant per field named by the field, only values that are not null/unassigned
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Types.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class TStream;

class IData : public virtual IBaseInterface {
public:
    // The first value of the flat record-major value array; nullptr without records or fields.
    virtual TVariant* GetValues() = 0;
    // Unassigned for a record or field index outside the holder.
    virtual TVariant GetValue(int32_t ARecordIndex, int32_t AFieldIndex) = 0;
    // Grows the records to ARecordIndex + 1 when needed; an invalid index stores nothing.
    virtual void SetValue(int32_t ARecordIndex, int32_t AFieldIndex, const TVariant& Value) = 0;
    // The first field of that name, without regard to case; unassigned for an unknown name.
    virtual TVariant GetValueByName(int32_t ARecordIndex, const QString& AFiledName) = 0;
    // Stores into every field of that name.
    virtual void SetValueByName(int32_t ARecordIndex, const QString& AFiledName, const TVariant& Value) = 0;
    // Keeps the values that still fit; raises while there are no fields.
    virtual void SetRecordsCount(int32_t count) = 0;
    virtual int32_t GetFieldsCount() = 0;
    // The field names, owned by the holder. Records already held keep their values by field
    // position when the list changes.
    virtual QStringList& GetFields() = 0;
    virtual int32_t GetRecordsCount() = 0;
    // A free label of where the rows came from (a class or table name).
    virtual QString GetSource() = 0;
    virtual void SetSource(const QString& text) = 0;
    virtual void SaveToStream(TStream& AStream, TDataSerializationFormat AFormat) = 0;
    // Without "meta" in the stream the fields that the holder has are kept. A stream that does not
    // read raises and leaves the holder as it was.
    virtual void LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat) = 0;
    // The first record whose value in the field equals AValue (byte arrays by their bytes, other
    // values by the variants' same-value test); -1 for none.
    virtual int32_t Find(int32_t AFieldIndex, const TVariant& AValue) = 0;
    virtual int32_t Find(const QString& AFiledName, const TVariant& AValue) = 0;
    // Appends the records of AData, field j into field j; returns this holder.
    virtual TRef<IData> Append(IData* AData) = 0;
};

class TData : public Tv8Object, public virtual IData {
    Q_GADGET
    QV_OBJECT(TData)
public:
    TData() = default;

    TVariant* GetValues() override;
    TVariant GetValue(int32_t ARecordIndex, int32_t AFieldIndex) override;
    void SetValue(int32_t ARecordIndex, int32_t AFieldIndex, const TVariant& Value) override;
    TVariant GetValueByName(int32_t ARecordIndex, const QString& AFiledName) override;
    void SetValueByName(int32_t ARecordIndex, const QString& AFiledName, const TVariant& Value) override;
    void SetRecordsCount(int32_t count) override;
    int32_t GetFieldsCount() override { return int32_t(fFields.size()); }
    QStringList& GetFields() override { return fFields; }
    int32_t GetRecordsCount() override { return fRecordCount; }
    QString GetSource() override { return fSource; }
    void SetSource(const QString& text) override { fSource = text; }
    void SaveToStream(TStream& AStream, TDataSerializationFormat AFormat) override;
    void LoadFromStream(TStream& AStream, TDataSerializationFormat AFormat) override;
    int32_t Find(int32_t AFieldIndex, const TVariant& AValue) override;
    int32_t Find(const QString& AFiledName, const TVariant& AValue) override;
    TRef<IData> Append(IData* AData) override;

    // The properties of the holder.
    const QString& Source() const { return fSource; }
    QStringList& Fields() { return fFields; }
    int32_t FieldsCount() const { return int32_t(fFields.size()); }
    int32_t RecordsCount() const { return fRecordCount; }
    TVariant* Values() { return GetValues(); }

    // The position of the first field of that name (without regard to case), -1 for none.
    int32_t IndexOfField(const QString& name) const;

    // Converts a value received from outside (scripts, JSON) to the variant type that the field type
    // holds: a number of milliseconds since 1970 or an ISO 8601 text into a date-time, a Base64 text
    // into a byte array, a text into a Boolean; other types through the variant conversion, which
    // raises for a value that does not convert. Null, unassigned and field types without a variant
    // type stay as they are.
    static void EnsureValueType(TVariant& AValue, TDataClassField::DataType AFieldType, bool APrefferString);

    class TBinaryWriter;

private:
    // Lays the values out again when the field list changed since they were laid out.
    void CheckLayout();
    // The signature and the "meta" block of the fields.
    void WriteHead(class TSerializationContext& AContext);
    void WriteRecords(class TSerializationContext& AContext, TDataSerializationFormat AFormat);
    // False when the stream has no record list.
    bool ReadRecords(class TSerializationContext& context, TDataSerializationFormat format);

    QStringList fFields;
    int32_t fRecordCount = 0;
    // Record-major: field f of record r at r * fLayoutFields + f.
    std::vector<TVariant> fValues;
    // The field count that fValues is laid out for.
    int32_t fLayoutFields = 0;
    QString fSource;
};

// A table's binary stream written a batch of rows at a time, byte for byte what SaveToStream
// writes for the whole table in dsfBinary: the fields and an open record list first, then each
// batch's rows in turn (of the same fields), and last the list's end with its count filled in.
// The stream must be seekable; it is written from its current position.
class TData::TBinaryWriter {
public:
    TBinaryWriter(TStream& AStream, TData& ATable);
    ~TBinaryWriter();
    TBinaryWriter(const TBinaryWriter&) = delete;
    TBinaryWriter& operator=(const TBinaryWriter&) = delete;

    void Rows(TData& ABatch);
    void Finish();
    int32_t RecordsCount() const noexcept { return fRecords; }

private:
    TStream& fStream;
    std::unique_ptr<class TSerializationContext> fContext;
    void* fList = nullptr;
    int64_t fCountAt = 0;
    int32_t fFields = 0;
    int32_t fRecords = 0;
};
