// Tests of the data holder: round trips of mixed records in each form, fields from meta or holder,
// damaged streams that raise and keep the holder.
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Serialization.Binary.h"
#include "Common/Common.Stream.h"
#include "Common/Common.Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>

// Checks that a table of records survives being saved and loaded in binary, XML and JSON, and that
// its cells can be read, written, searched, appended and converted under fixed rules. Most tests
// build a holder with MakeData, send it through Save and Load, and compare cells as Show texts, so
// that a changed type fails as clearly as a changed value. Tests share no state, since each one
// builds its own holders and streams. PrintTo makes googletest print a QString as quoted text; it
// must stay in the global namespace beside QString, because argument-dependent lookup would not
// find it in the unnamed one below.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Gives the holder its field names, read as UTF-8, but no records; the tests add those afterwards
// through SetValue or SetRecordsCount.
TRef<TData> MakeData(std::initializer_list<const char*> fields) {
    TRef<TData> data(new TData);
    for (const char* f : fields)
        data->Fields().append(QString::fromUtf8(f));
    return data;
}

// Writes into a stream of its own, so the returned bytes are exactly one table and can be compared
// or cut by size. The caller keeps its own reference to the holder; only a plain pointer is
// passed.
QByteArray Save(TData* data, TDataSerializationFormat format) {
    TMemoryStream stream;
    data->SaveToStream(stream, format);
    return stream.Bytes();
}

// Without a target a new holder with no fields is filled, so the field names have to come from the
// stream. With a target that same holder is filled and returned, and the caller may ignore the
// result. Exceptions from the load pass through to the test.
TRef<TData> Load(const QByteArray& bytes, TDataSerializationFormat format, TRef<TData> into = {}) {
    if (!into) into = new TData;
    TMemoryStream stream(bytes);
    into->LoadFromStream(stream, format);
    return into;
}

// The type code and the text of a value, to compare values of any type in one expectation.
std::string Show(const TVariant& v) {
    // Stays empty for unassigned and null values, so only the type code tells them apart: "0:"
    // against "1:".
    QString text;
    if (v.IsArray())
        text = QString::fromLatin1(TVarUtils::VariantArrayToBytes(v).toHex());
    else if (v.VType() == varDate)
        text = DateToISO8601(v.RawDouble());
    else if (!v.IsEmpty() && !v.IsNull())
        text = v.AsString();
    // The code is written in hexadecimal, so int64_t(12) gives "14:12" and a text starts with
    // "102:". The expected strings in the tests depend on this base.
    return QString::number(v.VType(), 16).toStdString() + ":" + text.toStdString();
}

// Two hex digits make one byte, so "00ff10" is an array of three bytes.
TVariant Bytes(const char* hex) {
    return TVarUtils::BytesToVariantArray(QByteArray::fromHex(hex));
}

// One record of mixed types, the second with the gaps, as every form has to carry them.
TRef<TData> Mixed() {
    TRef<TData> data = MakeData({"Int", "Text", "Flag", "Real", "When", "Big", "Blob", "Gap"});
    data->SetSource(QStringLiteral("Contacts"));
    // The 250 milliseconds make a form that keeps only whole seconds fail the comparison.
    const TDateTime when = EncodeDateTime(2024, 1, 31, 12, 30, 5, 250);
    // Chosen to break under careless conversion: the text needs escaping in XML and JSON and holds
    // a letter outside ASCII, and 9007199254740993 is 2^53 + 1, which a double can not hold, so a
    // detour through floating point would change its last digit.
    const TVariant row0[] = {TVariant(int32_t(-7)),    TVariant(QStringLiteral("\u00e4 <&> \"q\"")),
                             TVariant(true),           TVariant(2.5),
                             TVariant::FromDate(when), TVariant(int64_t(9007199254740993)),
                             Bytes("00ff10"),          TVariant::Null()};
    for (int32_t f = 0; f < 8; ++f)
        data->SetValue(0, f, row0[f]);
    // Writing to record 1 creates it. The empty text and the false are real values that must not
    // be confused with the six cells of this record that stay unassigned.
    data->SetValue(1, 1, TVariant(QString()));
    data->SetValue(1, 2, TVariant(false));
    return data;
}

TEST(Data, MixedRecordsRoundTripInEachForm) {
    const TRef<TData> data = Mixed();
    ASSERT_EQ(data->RecordsCount(), 2);
    struct TCase {
        TDataSerializationFormat format;
        const char* source;
        // Show texts in field order. In JSON a number does not keep its integer width: -7 is saved
        // with code 3 and expected back as "14:-7".
        std::vector<std::string> row0;
        std::vector<std::string> row1;
    };
    // Binary carries every type and the difference of null and unassigned; XML the types but only
    // values (null and unassigned both come back unassigned); JSON plain JSON values, so floats and
    // dates come back as their texts and bytes as Base64 (EnsureValueType turns them back).
    const TCase cases[] = {
        {dsfBinary,
         "Contacts",
         {"3:-7", "102:\u00e4 <&> \"q\"", "b:True", "5:2.5", "7:2024-01-31T12:30:05.250Z",
          "14:9007199254740993", "2011:00ff10", "1:"},
         {"0:", "102:", "b:False", "0:", "0:", "0:", "0:", "0:"}},
        {dsfXML,
         "Contacts",
         {"3:-7", "102:\u00e4 <&> \"q\"", "b:True", "5:2.5", "7:2024-01-31T12:30:05.250Z",
          "14:9007199254740993", "2011:00ff10", "0:"},
         {"0:", "102:", "b:False", "0:", "0:", "0:", "0:", "0:"}},
        {dsfJson,
         "Contacts",
         {"14:-7", "102:\u00e4 <&> \"q\"", "b:True", "102:2.5", "102:2024-01-31T12:30:05.250Z",
          "14:9007199254740993", "102:AP8Q", "0:"},
         {"0:", "102:", "b:False", "0:", "0:", "0:", "0:", "0:"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.format));
        const TRef<TData> back = Load(Save(data.get(), c.format), c.format);
        EXPECT_EQ(back->Fields(), data->Fields()) << int(c.format);
        EXPECT_EQ(back->Source(), QString::fromUtf8(c.source)) << int(c.format);
        // Stops the test when the count is wrong, as the cell comparisons below would then only
        // repeat the same failure.
        ASSERT_EQ(back->RecordsCount(), 2) << int(c.format);
        for (int32_t f = 0; f < 8; ++f) {
            EXPECT_EQ(Show(back->GetValue(0, f)), c.row0[size_t(f)]) << int(c.format) << " field " << f;
            EXPECT_EQ(Show(back->GetValue(1, f)), c.row1[size_t(f)]) << int(c.format) << " field " << f;
        }
    }
}

// A table's binary stream written in batches is the stream of the whole table, whatever the
// batches' sizes, also after bytes the stream held before; no rows leave the empty table's stream.
TEST(Data, ABinaryTableWrittenInBatchesIsTheTableWrittenWhole) {
    const TRef<TData> mixed = Mixed();
    const TRef<TData> whole = MakeData({"Int", "Text", "Flag", "Real", "When", "Big", "Blob", "Gap"});
    whole->SetSource(mixed->Source());
    constexpr int32_t Rows = 300;
    // Repeats the two mixed records: even rows are the full one, odd rows the one with gaps.
    // Batches therefore begin and end on both kinds.
    for (int32_t r = 0; r < Rows; ++r)
        for (int32_t f = 0; f < 8; ++f)
            whole->SetValue(r, f, mixed->GetValue(r % 2, f));
    // Copies ACount rows from AFirst on into a new holder whose own rows start at 0. A count of 0
    // gives a holder with fields and no records. The part gets no source, so the source in the
    // batched stream can only come from the holder given to the writer's constructor.
    const auto batch = [&](int32_t AFirst, int32_t ACount) {
        TRef<TData> part = MakeData({"Int", "Text", "Flag", "Real", "When", "Big", "Blob", "Gap"});
        for (int32_t r = 0; r < ACount; ++r)
            for (int32_t f = 0; f < 8; ++f)
                part->SetValue(r, f, whole->GetValue(AFirst + r, f));
        return part;
    };
    const QByteArray expected = Save(whole.get(), dsfBinary);
    // 300 rows do not divide evenly by 7 or 256, so these sizes end in a short batch of 6 and 44
    // rows; 1 and 300 are the two extremes.
    for (const int32_t size : {1, 7, 256, Rows}) {
        SCOPED_TRACE(size);
        TMemoryStream stream;
        // Five bytes before the table, cut off again by mid(5). A writer that took the start of
        // the stream for the start of its table would fail here.
        stream.WriteBuffer(QByteArrayLiteral("ahead"));
        TData::TBinaryWriter writer(stream, *whole);
        for (int32_t first = 0; first < Rows; first += size)
            writer.Rows(*batch(first, std::min(size, Rows - first)));
        // An empty batch after the last rows must add neither bytes nor records.
        writer.Rows(*batch(0, 0));
        // The bytes are compared only after this call, which closes the table; RecordsCount can
        // still be read afterwards.
        writer.Finish();
        EXPECT_EQ(writer.RecordsCount(), Rows);
        // Compared as a plain condition, so a failure does not print two streams of 300 records.
        EXPECT_TRUE(stream.Bytes().mid(5) == expected);
        // The last row is 299, and 299 % 2 is 1, so it has to equal record 1 of the mixed data,
        // whose text is empty but assigned.
        EXPECT_EQ(Show(Load(stream.Bytes().mid(5), dsfBinary)->GetValue(Rows - 1, 1)), Show(mixed->GetValue(1, 1)));
    }
    TMemoryStream empty;
    // The holder passed here is a temporary that ends with this statement, while the writer is
    // used further on. The writer must therefore not depend on that holder after its construction.
    TData::TBinaryWriter writer(empty, *batch(0, 0));
    writer.Finish();
    EXPECT_TRUE(empty.Bytes() == Save(batch(0, 0).get(), dsfBinary));
    // A batch of other fields does not go into the table.
    EXPECT_THROW(writer.Rows(*MakeData({"Int"})), EBaseError);
}

// The JSON text of one cell at the edges of its type: the record's text as a reader gets it.
TEST(Data, JSONCellTextsAtTheEdges) {
    struct TCase {
        TVariant value;
        const char* text;
    };
    // Floats and dates are expected as quoted texts and integers as bare numbers, up to the full
    // unsigned 64-bit range. Floats carry at most 15 significant digits, and negative zero loses
    // its sign.
    const TCase cases[] = {
        {TVariant(-0.0), R"("0.0")"},
        {TVariant(1E300), R"("1E300")"},
        {TVariant(-1.7976931348623157E308), R"("-1.79769313486232E308")"},
        {TVariant(5E-324), R"("4.94065645841247E-324")"},
        {TVariant(0.000123), R"("0.000123")"},
        {TVariant(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {TVariant(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
        {TVariant(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
        {TVariant(std::numeric_limits<int32_t>::min()), "-2147483648"},
        {TVariant::FromDate(EncodeDateTime(1, 1, 1)), R"("0001-01-01T00:00:00.000Z")"},
        {TVariant::FromDate(EncodeDateTime(9999, 12, 31, 23, 59, 59, 999)), R"("9999-12-31T23:59:59.999Z")"},
        {TVariant::FromDate(EncodeDateTime(2024, 2, 29, 1, 2, 3, 4)), R"("2024-02-29T01:02:03.004Z")"},
        {TVariant::FromDate(EncodeDateTime(1899, 12, 30, 0, 0, 0, 50)), R"("1899-12-30T00:00:00.050Z")"},
        // A day before the first year is no date.
        {TVariant::FromDate(-700000.0), "null"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TRef<TData> data = MakeData({"V"});
        data->SetValue(0, 0, c.value);
        // Compares the whole document, so the order of keys and the absence of spaces count too.
        // The date that can not be written keeps its key with a null, unlike a null or unassigned
        // value, whose key is left out of the record.
        EXPECT_EQ(Save(data.get(), dsfJson).toStdString(),
                  std::string(R"({"meta":{"source":"","fields":["V"]},"records":[{"V":)") + c.text + "}]}");
    }
}

TEST(Data, TextFormsLeaveOutMissingValues) {
    const TRef<TData> data = MakeData({"A", "B"});
    data->SetValue(0, 0, TVariant::Null());
    data->SetValue(0, 1, TVariant(QStringLiteral("x")));
    data->SetValue(1, 0, TVariant(int32_t(1)));
    data->SetValue(1, 1, TVariant(QStringLiteral("y")));
    const QByteArray json = Save(data.get(), dsfJson);
    EXPECT_EQ(
        json,
        QByteArray(R"({"meta":{"source":"","fields":["A","B"]},"records":[{"B":"x"},{"A":1,"B":"y"}]})"));
    const TRef<TData> back = Load(json, dsfJson);
    // The null was left out when saving, so it comes back unassigned: the text forms do not keep
    // the difference.
    EXPECT_TRUE(back->GetValue(0, 0).IsEmpty());
    EXPECT_EQ(back->GetValue(1, 0).AsInteger(), 1);
    // The field is named "B"; looking it up as "b" shows that names are matched without regard to
    // case.
    EXPECT_EQ(back->GetValueByName(1, QStringLiteral("b")).AsString(), QStringLiteral("y"));
    EXPECT_TRUE(back->Source().isEmpty());

    const QString xml = QString::fromUtf8(Save(data.get(), dsfXML));
    EXPECT_TRUE(xml.startsWith(QStringLiteral(R"(<object version="4.0" className="TData">)")))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<fields kind="array" type="string">)"))) << xml.toStdString();
    // Record elements are numbered from zero, so the first is r0.
    EXPECT_TRUE(xml.contains(QStringLiteral("<r0>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<A type="int">1</A>)"))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral(R"(type="null")"))) << xml.toStdString();
    EXPECT_EQ(Load(xml.toUtf8(), dsfXML)->GetValue(1, 1).AsString(), QStringLiteral("y"));

    // The binary form names the values by position and keeps the null.
    const QByteArray binary = Save(data.get(), dsfBinary);
    // Short names by position replace the field names inside the records: V0 stands for "A" and V1
    // for "B".
    EXPECT_TRUE(binary.contains("V0") && binary.contains("V1"));
    EXPECT_TRUE(Load(binary, dsfBinary)->GetValue(0, 0).IsNull());
}

TEST(Data, FieldsComeFromMetaOrFromTheHolder) {
    // Without "meta" the prepared fields are used, and children are matched by name in any case.
    const TRef<TData> prepared = MakeData({"Name", "Age"});
    // "AGE" fills the field Age, and "other", which matches no field, is passed over without an
    // error. The result is ignored because prepared itself is filled.
    Load(R"({"records":[{"AGE":3,"other":1},{"name":"b"}]})", dsfJson, prepared);
    ASSERT_EQ(prepared->RecordsCount(), 2);
    EXPECT_EQ(prepared->GetValue(0, 1).AsInteger(), 3);
    EXPECT_TRUE(prepared->GetValue(0, 0).IsEmpty());
    EXPECT_EQ(prepared->GetValue(1, 0).AsString(), QStringLiteral("b"));

    // Fields as a comma-separated text; "Meta" in another case is not the meta block.
    const TRef<TData> commas =
        Load(R"({"meta":{"source":"s","fields":"A, B"},"records":[{"b":2}]})", dsfJson);
    // The blank after the comma in "A, B" does not become part of the second name.
    EXPECT_EQ(commas->Fields(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(commas->Source(), QStringLiteral("s"));
    EXPECT_EQ(commas->GetValue(0, 1).AsInteger(), 2);
    // The new holder has no fields and "Meta" does not supply any, so the load must raise. The
    // exact message is part of what is checked.
    try {
        Load(R"({"Meta":{"source":"s","fields":["A"]},"records":[]})", dsfJson);
        FAIL() << "no fields";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Data.Fields can not be empty. Initialize Fields or send Metadata."));
    }

    // Without "records" the load ends after the meta block: the records stay, by field position.
    const TRef<TData> noRecords = MakeData({"X"});
    // Writing to record 3 creates the records before it as well, which is why four are expected
    // after the load.
    noRecords->SetValue(3, 0, TVariant(int32_t(1)));
    Load(R"({"meta":{"source":"t","fields":["P","Q"]}})", dsfJson, noRecords);
    EXPECT_EQ(noRecords->Fields(), (QStringList{QStringLiteral("P"), QStringLiteral("Q")}));
    EXPECT_EQ(noRecords->Source(), QStringLiteral("t"));
    ASSERT_EQ(noRecords->RecordsCount(), 4);
    EXPECT_EQ(noRecords->GetValue(3, 0).AsInteger(), 1);
    EXPECT_TRUE(noRecords->GetValue(3, 1).IsEmpty());

    // Loading replaces the records: a field without a child is unassigned even where the holder
    // had a value.
    const TRef<TData> reused = MakeData({"A", "B"});
    reused->SetValue(0, 0, TVariant(int32_t(9)));
    reused->SetValue(0, 1, TVariant(int32_t(9)));
    Load(R"({"records":[{"B":1}]})", dsfJson, reused);
    EXPECT_TRUE(reused->GetValue(0, 0).IsEmpty());
    EXPECT_EQ(reused->GetValue(0, 1).AsInteger(), 1);
}

TEST(Data, BinaryStepsOverTheOldSourceElement) {
    TMemoryStream stream;
    // The stream is built by hand through the serialization context, because it needs an element
    // that the holder's own save is not used to produce here.
    TBINSerializationContext context(7);
    context.Prepare(stream, nullptr);
    context.SetSignature({"4.0", "TData"});
    // The count of 2 covers the two children written next, source and fields.
    TElement meta = context.WriteBlockBegin(nullptr, "meta", 2, saClass);
    context.WriteUnicodeString(meta, "source", QStringLiteral("src"), saValue);
    TVariant fields = VarCreateVector(varVariant, 2);
    fields.PutElement(0, TVariant(QStringLiteral("A")));
    fields.PutElement(1, TVariant(QStringLiteral("B")));
    context.WriteVariant(meta, "fields", fields, saValue);
    context.WriteBlockEnd(meta, "meta");
    // Stands at the top level between the meta block and the records. The reader has to step over
    // it to reach the list, and its "old" must not replace the "src" from the meta block.
    context.WriteUnicodeString(nullptr, "Source", QStringLiteral("old"), saValue);
    TElement list = context.WriteListBegin(nullptr, "records", 1, saCollection);
    TElement item = context.WriteListElementBegin(list, "r", 0, saCollectionItem);
    // Only the first of two fields gets a value, so field B has to come back unassigned.
    context.WriteVariant(item, "V0", TVariant(int32_t(5)), saValue);
    context.WriteListElementEnd(item);
    context.WriteListEnd(list);

    const TRef<TData> back = Load(stream.Bytes(), dsfBinary);
    EXPECT_EQ(back->Source(), QStringLiteral("src"));
    ASSERT_EQ(back->RecordsCount(), 1);
    EXPECT_EQ(back->GetValue(0, 0).AsInteger(), 5);
    EXPECT_TRUE(back->GetValue(0, 1).IsEmpty());
}

TEST(Data, DamagedStreamsRaiseAndKeepTheHolder) {
    const TRef<TData> data = Mixed();
    const QByteArray binary = Save(data.get(), dsfBinary);
    const QByteArray json = Save(data.get(), dsfJson);
    const QByteArray xml = Save(data.get(), dsfXML);
    // Each form is tried cut short near its end, and binary and JSON also with no bytes at all.
    // The rest are a binary stream of 20 bytes, a JSON document that is an array instead of an
    // object, and XML whose elements are never closed.
    const struct {
        TDataSerializationFormat format;
        QByteArray bytes;
    } cases[] = {
        {dsfBinary, binary.left(binary.size() - 7)}, {dsfBinary, binary.left(20)}, {dsfBinary, QByteArray()},
        {dsfJson, json.left(json.size() - 3)},       {dsfJson, "[1,2]"},           {dsfJson, QByteArray()},
        {dsfXML, xml.left(xml.size() - 20)},         {dsfXML, "<object><meta>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        // Fields, source and records all differ from those in the streams, so any part of a failed
        // load that reached the holder would show. A load may change the holder only after it has
        // read enough to know that it succeeds.
        const TRef<TData> holder = MakeData({"Kept"});
        holder->SetSource(QStringLiteral("before"));
        // Record 1 is written, not record 0, so the holder has two records and the count is
        // checked along with the value.
        holder->SetValue(1, 0, TVariant(int32_t(42)));
        TMemoryStream stream(c.bytes);
        EXPECT_THROW(holder->LoadFromStream(stream, c.format), Exception)
            << int(c.format) << " " << c.bytes.size();
        EXPECT_EQ(holder->Fields(), QStringList{QStringLiteral("Kept")});
        EXPECT_EQ(holder->Source(), QStringLiteral("before"));
        ASSERT_EQ(holder->RecordsCount(), 2);
        EXPECT_EQ(holder->GetValue(1, 0).AsInteger(), 42);
    }
}

TEST(Data, DateThatDoesNotConvertRaisesAndNoDateKeepsItsType) {
    const TRef<TData> data = MakeData({"When"});
    data->SetValue(0, 0, TVariant::FromDate(EncodeDateTime(2024, 1, 31, 12, 30, 5, 250)));
    // A date value meaning no date is still a date: it must come back with its type code and not
    // as an unassigned cell.
    data->SetValue(1, 0, TVariant::FromDate(NoDate));
    const QByteArray xml = Save(data.get(), dsfXML);
    const TRef<TData> back = Load(xml, dsfXML);
    ASSERT_EQ(back->RecordsCount(), 2);
    EXPECT_EQ(Show(back->GetValue(1, 0)), Show(TVariant::FromDate(NoDate)));

    QByteArray bad = xml;
    bad.replace("2024-01-31T12:30:05.250Z", "yesterday");
    // Proves that the replacement found the date text. If the XML wrote the date differently, the
    // bytes would be unchanged and the load below would rightly not raise.
    ASSERT_NE(bad, xml);
    // The cell is an object with its type and value, so the text is converted as a date during the
    // load instead of being kept as text.
    const QByteArray json = R"({"records":[{"When":{"type":"date","value":"yesterday"}}]})";
    const struct {
        TDataSerializationFormat format;
        QByteArray bytes;
    } cases[] = {{dsfXML, bad}, {dsfJson, json}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.format));
        const TRef<TData> holder = MakeData({"When"});
        // A marker that no stream contains; it must still be there after the failed load.
        holder->SetValue(0, 0, TVariant(int32_t(42)));
        TMemoryStream stream(c.bytes);
        EXPECT_THROW(holder->LoadFromStream(stream, c.format), EConvertError);
        EXPECT_EQ(holder->GetValue(0, 0).AsInteger(), 42);
    }
}

TEST(Data, UnsupportedFormatsAndFieldsRaiseTheirTexts) {
    const TRef<TData> data = MakeData({"A"});
    TMemoryStream stream;
    const struct {
        // The calls share data and stream by reference, so what any of them wrote to the stream
        // would still be there for the size check after the loop.
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { data->SaveToStream(stream, dsfJS); }, "TData.Save(dsfJS) is not supported."},
        {[&] { data->LoadFromStream(stream, dsfJS); }, "TData.Load(dsfJS) is not supported."},
        {[&] { TRef<TData>(new TData)->SetRecordsCount(1); },
         "Cannot set Data.RecordsCount while Data.Fields are not initialized."},
        {[&] {
             // A space can not stand in an XML element name. The first field is valid, so every
             // name has to be checked, not only the first.
             MakeData({"A", "my field"})->SaveToStream(stream, dsfXML);
         },
         "TData.Save(dsfXML): the field name 'my field' can not be an XML element name."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            // Records the failure and goes on, so one call that does not raise does not hide the
            // remaining cases.
            ADD_FAILURE() << c.message;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
    // None of the refused saves left a byte behind, so the format and the field names must be
    // checked before anything is written.
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_THROW(data->SetRecordsCount(-1), EArgumentOutOfRangeException);
}

TEST(Data, RepeatedFieldNamesKeepTheirOwnValues) {
    // A join's result may name two columns alike; each keeps its value through the text forms.
    const TRef<TData> data = MakeData({"ID", "Name", "id"});
    data->SetValue(0, 0, TVariant(int32_t(1)));
    data->SetValue(0, 1, TVariant(QStringLiteral("n")));
    data->SetValue(0, 2, TVariant(int32_t(2)));
    // Record 1 has a value for the second "id" only. After a round trip it must be in field 2 and
    // not slip into field 0, the first field of that name.
    data->SetValue(1, 2, TVariant(int32_t(3)));
    for (const TDataSerializationFormat format : {dsfJson, dsfXML, dsfBinary}) {
        SCOPED_TRACE(int(format));
        const TRef<TData> back = Load(Save(data.get(), format), format);
        EXPECT_EQ(back->GetValue(0, 0).AsInteger(), 1) << int(format);
        EXPECT_EQ(back->GetValue(0, 2).AsInteger(), 2) << int(format);
        EXPECT_EQ(back->GetValue(1, 2).AsInteger(), 3) << int(format);
    }
    // By name the first of them answers, and a write goes to both.
    EXPECT_EQ(data->GetValueByName(0, QStringLiteral("Id")).AsInteger(), 1);
    // Fills the unassigned field 0 and replaces the 3 in field 2, so both read 8.
    data->SetValueByName(1, QStringLiteral("iD"), TVariant(int32_t(8)));
    EXPECT_EQ(data->GetValue(1, 0).AsInteger(), 8);
    EXPECT_EQ(data->GetValue(1, 2).AsInteger(), 8);
    // Writing to an unknown name raises nothing, and the field between the two stays unassigned.
    data->SetValueByName(1, QStringLiteral("none"), TVariant(int32_t(8)));
    EXPECT_TRUE(data->GetValue(1, 1).IsEmpty());
}

TEST(Data, ValuesByPosition) {
    const TRef<TData> data = MakeData({"A", "B"});
    // With fields but no records there is no array of values, so callers must check for null
    // before indexing.
    EXPECT_EQ(data->GetValues(), nullptr);
    data->SetRecordsCount(2);
    data->SetValue(0, 1, TVariant(int32_t(7)));
    // A write past the last record grows the holder: record 5 makes the count 6.
    data->SetValue(5, 0, TVariant(QStringLiteral("grown")));
    EXPECT_EQ(data->RecordsCount(), 6);
    EXPECT_EQ(data->GetValue(5, 0).AsString(), QStringLiteral("grown"));
    // Values lie record after record, at record * fields + field. With two fields, (0, 1) is at
    // index 1 and (5, 0) at 5 * 2 + 0 = 10.
    EXPECT_EQ(data->GetValues()[1].AsInteger(), 7);
    EXPECT_EQ(data->GetValues()[10].AsString(), QStringLiteral("grown"));

    // Invalid positions read as unassigned and store nothing.
    for (const auto& [r, f] : {std::pair{-1, 0}, {0, -1}, {0, 2}, {6, 0}, {INT32_MAX, 0}})
        EXPECT_TRUE(data->GetValue(r, f).IsEmpty()) << r << "," << f;
    // (7, 2) must not grow the holder, because its field is invalid even though the record could
    // be added. At INT32_MAX the needed count would be one more than int32_t can hold. (6, 0) is
    // missing from this list since writing there is valid and would add a record.
    for (const auto& [r, f] : {std::pair{-1, 0}, {0, -1}, {0, 2}, {7, 2}, {INT32_MAX, 0}})
        data->SetValue(r, f, TVariant(int32_t(1)));
    EXPECT_EQ(data->RecordsCount(), 6);

    // Shrinking keeps what fits; growing adds unassigned values.
    data->SetRecordsCount(1);
    data->SetRecordsCount(3);
    EXPECT_EQ(data->GetValue(0, 1).AsInteger(), 7);
    EXPECT_TRUE(data->GetValue(2, 0).IsEmpty());

    // A field added or removed after the records keeps the values by field position.
    data->Fields().append(QStringLiteral("C"));
    data->SetValue(0, 2, TVariant(true));
    EXPECT_EQ(data->GetValue(0, 1).AsInteger(), 7);
    EXPECT_TRUE(data->GetValue(0, 2).AsBoolean());
    // The names move but the values do not: the 7 in position 1 belonged to B and now reads as C.
    // Position 2 is no longer a field, so it reads as unassigned.
    data->Fields().removeFirst();
    EXPECT_EQ(data->GetValue(0, 1).AsInteger(), 7);
    EXPECT_TRUE(data->GetValue(0, 2).IsEmpty());
}

TEST(Data, FindComparesValuesAndBytes) {
    const TRef<TData> data = MakeData({"Name", "Blob"});
    data->SetValue(0, 0, TVariant(QStringLiteral("a")));
    data->SetValue(1, 0, TVariant(int32_t(12)));
    data->SetValue(2, 0, TVariant(QStringLiteral("b")));
    data->SetValue(0, 1, Bytes("0102"));
    data->SetValue(1, 1, Bytes("010203"));
    EXPECT_EQ(data->Find(QStringLiteral("NAME"), TVariant(QStringLiteral("b"))), 2);
    // The cell holds the integer 12 and is found by the text "12", so values of different types
    // can match.
    EXPECT_EQ(data->Find(QStringLiteral("name"), TVariant(QStringLiteral("12"))), 1);
    EXPECT_EQ(data->Find(0, TVariant(QStringLiteral("zz"))), -1);
    // An unknown name and a field index out of range both give -1 instead of raising.
    EXPECT_EQ(data->Find(QStringLiteral("nope"), TVariant(QStringLiteral("a"))), -1);
    EXPECT_EQ(data->Find(5, TVariant(QStringLiteral("a"))), -1);
    // Byte arrays must agree in length and content: record 0 holds 0102, the beginning of the
    // searched bytes, and is not a match.
    EXPECT_EQ(data->Find(1, Bytes("010203")), 1);
    EXPECT_EQ(data->Find(1, Bytes("0103")), -1);
    // A comparison that fails counts as not equal.
    EXPECT_EQ(data->Find(0, TVariant(2.5)), -1);
    // An unassigned value finds the first unassigned cell; record 2 never got a Blob.
    EXPECT_EQ(data->Find(1, TVariant()), 2);
}

TEST(Data, AppendCopiesRecordsByPosition) {
    const TRef<TData> data = MakeData({"A", "B", "C"});
    data->SetValue(0, 0, TVariant(int32_t(1)));
    const TRef<TData> other = MakeData({"X", "Y"});
    other->SetValue(0, 0, TVariant(int32_t(2)));
    other->SetValue(1, 1, TVariant(int32_t(3)));
    // The holder itself is returned, so calls can be chained. The other field names X and Y play
    // no part: their values go to positions 0 and 1, and C stays unassigned in the new records.
    EXPECT_EQ(data->Append(other.get()).get(), static_cast<IData*>(data.get()));
    ASSERT_EQ(data->RecordsCount(), 3);
    EXPECT_EQ(data->GetValue(1, 0).AsInteger(), 2);
    EXPECT_EQ(data->GetValue(2, 1).AsInteger(), 3);
    EXPECT_TRUE(data->GetValue(2, 2).IsEmpty());

    // Appending a holder to itself must copy only the three records it had at the start, although
    // it grows meanwhile. Record 3 becomes a copy of record 0 and record 5 a copy of record 2.
    data->Append(data.get());
    ASSERT_EQ(data->RecordsCount(), 6);
    EXPECT_EQ(data->GetValue(3, 0).AsInteger(), 1);
    EXPECT_EQ(data->GetValue(5, 1).AsInteger(), 3);

    // An empty holder or none changes nothing, even without fields.
    const TRef<TData> bare(new TData);
    bare->Append(MakeData({"A"}).get());
    bare->Append(nullptr);
    EXPECT_EQ(bare->RecordsCount(), 0);
}

TEST(Data, EnsureValueTypeConvertsOutsideValues) {
    // Milliseconds since 1970 in UTC: 1706704200000 is 2024-01-31 12:30:00, the same moment as the
    // text 14:30 at +02:00 in the cases below.
    const TDateTime epochPlus = FromJSDate(1706704200000);
    // Null and unassigned values pass unchanged. An empty text becomes unassigned for a date but
    // an empty byte array for an image, and a boolean in a time field stays a boolean.
    const struct {
        TVariant in;
        TDataClassField::DataType type;
        // When set, the text "true" stays a text even for a boolean field; when not set, it
        // becomes a boolean.
        bool preferString;
        std::string out;
    } cases[] = {
        {TVariant(int64_t(1706704200000)), dtDate, false, Show(TVariant::FromDate(epochPlus))},
        {TVariant(1706704200000.0), dtDateTime, false, Show(TVariant::FromDate(epochPlus))},
        {TVariant(QStringLiteral("2024-01-31T14:30:00+02:00")), dtDateTime, false,
         "7:2024-01-31T12:30:00.000Z"},
        {TVariant(QString()), dtDate, false, "0:"},
        {TVariant(true), dtTime, false, "b:True"},
        {TVariant(QStringLiteral("true")), dtBoolean, false, "b:True"},
        {TVariant(QStringLiteral("no")), dtBoolean, false, "b:False"},
        {TVariant(QStringLiteral("true")), dtBoolean, true, "102:true"},
        {TVariant::Null(), dtInteger, false, "1:"},
        {TVariant(), dtInteger, false, "0:"},
        {TVariant(QStringLiteral("AQID")), dtBlob, false, "2011:010203"},
        {TVariant(QString()), dtImage, false, "2011:"},
        {TVariant(int64_t(12)), dtInteger, false, "3:12"},
        {TVariant(QStringLiteral("12")), dtLargeint, false, "14:12"},
        {TVariant(int32_t(5)), dtVarString, false, "102:5"},
        {TVariant(QStringLiteral("x")), dtSpec, false, "102:x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Show(c.in) + " as " + std::to_string(int(c.type)));
        // The conversion works in place, so it gets a copy and the case keeps its input for the
        // failure message.
        TVariant v = c.in;
        TData::EnsureValueType(v, c.type, c.preferString);
        EXPECT_EQ(Show(v), c.out) << Show(c.in) << " as " << int(c.type);
    }
    TVariant bad(QStringLiteral("abc"));
    EXPECT_THROW(TData::EnsureValueType(bad, dtInteger, false), Exception);
    // A text that is no date is refused as a damaged number is, not taken as no value.
    TVariant notADate(QStringLiteral("yesterday"));
    EXPECT_THROW(TData::EnsureValueType(notADate, dtDate, false), EConvertError);
    // A refused conversion leaves the value as it was, so the caller can still report the original
    // text.
    EXPECT_EQ(notADate.AsString(), QStringLiteral("yesterday"));
}

} // namespace
