// The record and record-set streams: the element layout and names of the four formats, the field
// filter, what a reader does with unknown names and vetoed records, and round trips.
#include "Client/tests/ClientDataTestSupport.h"

#include "Common/Common.Serialization.Binary.h"
#include "Common/Common.Stream.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace ClientDataTests;

namespace {

// These are positions in the list NewFields builds, with ID at 0. They must follow the order of
// its Add calls, because values are read and written here by position.
constexpr int32_t NAME = 1;
constexpr int32_t AGE = 2;
constexpr int32_t NOTE = 3;

// Copies the whole buffer whatever the stream's position, so it can be called straight after a
// save without a rewind. The bytes are a deep copy and outlive the stream.
QByteArray Bytes(TMemoryStream& AStream) {
    return QByteArray(AStream.Memory(), qsizetype(AStream.Size()));
}

// A record's stream in the format, as text.
QByteArray RecordText(TRecord* ARecord, TDataSerializationFormat AFormat, bool AMeta,
                      TClassFieldAttributes AFilter) {
    TMemoryStream stream;
    ARecord->SaveToStream(stream, AFormat, AMeta, AFilter);
    return Bytes(stream);
}

// Text that does not parse as a JSON object gives an empty list, so a broken stream shows up as
// missing keys in the comparison.
QStringList JsonKeys(const QByteArray& AText) {
    QStringList keys = QJsonDocument::fromJson(AText).object().keys();
    keys.sort();
    return keys;
}

// Three unmodified records, A, B and C, with ages 0, 1 and 2. Record is a plain pointer into Set,
// so Set is declared first, and the pointer is good only while the set keeps that record.
struct StreamTest : ::testing::Test {
    TRef<TTestRecords> Set = LoadedSet({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    TRecord* Record = Set->Get(0);
    void SetUp() override {
        // LoadedSet's table has no NOTE column, so the value is put in by hand. The false keeps
        // the store quiet.
        Record->InternalSetValueByIndex(NOTE, QStringLiteral("note"), false);
        // ID becomes a system field here, while NAME and AGE keep the attributes Add gave them.
        Set->__Fields()->Get(0)->SetAttributesFlags(TClassFieldAttributeBit::faSystem);
    }
};

// ID is expected even under faValue and faAccess, neither of which it carries. NOTE, whose
// attributes were cleared, is expected under faSystem and under no other filter in the table.
TEST_F(StreamTest, TheJsonFilterPicksFieldsByAttributeAndAlwaysTheID) {
    using A = TClassFieldAttributeBit;
    // The expected keys are in sorted order because JsonKeys sorts what it finds.
    const struct {
        const char* Name;
        TClassFieldAttributes Filter;
        QStringList Keys;
    } cases[] = {
        {"empty filter", {}, {"ID"}},
        {"system", A::faSystem, {"ID", "NOTE"}},
        {"value", A::faValue, {"AGE", "ID", "NAME"}},
        {"access", A::faAccess, {"ID"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonKeys(RecordText(Record, dsfJson, false, c.Filter)), c.Keys) << c.Name;
    // A Null value is not written.
    Record->InternalSetValueByIndex(AGE, TVariant::Null(), false);
    EXPECT_EQ(JsonKeys(RecordText(Record, dsfJson, false, A::faValue)), QStringList({"ID", "NAME"}));
}

// Keys are the script names, not the field names. NOTE was added with an empty one and stays out
// although the filter lets it through.
TEST_F(StreamTest, TheScriptFormatWritesOnlyFieldsWithAScriptName) {
    const TClassFieldAttributes all = TClassFieldAttributeBit::faSystem | TClassFieldAttributeBit::faValue;
    EXPECT_EQ(JsonKeys(RecordText(Record, dsfJS, false, all)), QStringList({"age", "id", "name"}));
    // Without a script name even the ID is dropped, unlike in dsfJson, where it is written under
    // every filter.
    Set->__Fields()->Get(0)->SetJavaScriptName(QString());
    EXPECT_EQ(JsonKeys(RecordText(Record, dsfJS, false, all)), QStringList({"age", "name"}));
    // With metadata the values stand in the record block, after the field lists.
    const QJsonObject meta = QJsonDocument::fromJson(RecordText(Record, dsfJS, true, all)).object();
    // Both lists run over the same four positions: "fields" has every real name, and "jsfields"
    // leaves an empty entry where there is no script name. So ",name,age," reads as nothing for
    // ID, name, age, nothing for NOTE.
    EXPECT_EQ(meta.value("meta").toObject().value("fields").toString(), QStringLiteral("ID,NAME,AGE,NOTE"));
    EXPECT_EQ(meta.value("meta").toObject().value("jsfields").toString(), QStringLiteral(",name,age,"));
    EXPECT_EQ(meta.value("record").toObject().keys(), QStringList({"age", "name"}));
}

// The filter is empty, yet all four fields are expected: V0 to V3 are the field positions. AGE is
// set to Null first, so finding V2 shows that a Null takes its place too.
TEST_F(StreamTest, TheBinaryFormWritesEveryFieldByPositionNullsIncluded) {
    Record->InternalSetValueByIndex(AGE, TVariant::Null(), false);
    const QByteArray bytes = RecordText(Record, dsfBinary, false, {});
    for (const char* name : {"V0", "V1", "V2", "V3", "4.0", "meta", "record"})
        EXPECT_TRUE(bytes.contains(name)) << name;
    // The new record shares the set's field list, so position 2 means AGE on both sides.
    const TRef<TRecord> back = Set->CreateRecord();
    TMemoryStream stream;
    stream.WriteBuffer(bytes.constData(), bytes.size());
    stream.SetPosition(0);
    back->LoadFromStream(stream, dsfBinary);
    EXPECT_EQ(V2Str(back->GetID()), QStringLiteral("A"));
    EXPECT_TRUE(back->Value(AGE).IsNull());
    EXPECT_EQ(V2Str(back->Value(NOTE)), QStringLiteral("note"));
    // A record read from a stream counts as new, whereas a row loaded from a table ends as
    // usUnmodified.
    EXPECT_EQ(back->Status(), usNew);
}

// Only the head of the stream is read: Prepare attaches the context to the stream, then
// GetSignature takes the version and class. The class is the base name TRecords although the set
// is a TTestRecords.
TEST_F(StreamTest, EveryStreamSignsWithVersionAndClass) {
    TMemoryStream stream;
    Set->SaveToStream(stream, dsfBinary, false, {});
    stream.SetPosition(0);
    const std::unique_ptr<TSerializationContext> context = TBINSerializationContext::Create(0);
    context->Prepare(stream, nullptr);
    TSerializationSignature signature;
    context->GetSignature(signature);
    EXPECT_EQ(signature.Version, QByteArray("4.0"));
    EXPECT_EQ(signature.ClassName, QByteArray("TRecords"));
}

// B is refused, so C, third in the set, is written as r1. Numbering by place in the set would have
// given r0 and r2.
TEST_F(StreamTest, AVetoedRecordIsLeftOutAndTheRestAreNumberedAsWritten) {
    Set->OnSaving = [](int32_t, TRecord* ARecord, bool& AAccept) {
        AAccept = V2Str(ARecord->GetID()) != "B";
    };
    TMemoryStream stream;
    Set->SaveToStream(stream, dsfBinary, false, {});
    const QByteArray bytes = Bytes(stream);
    EXPECT_TRUE(bytes.contains("r0"));
    EXPECT_TRUE(bytes.contains("r1"));
    EXPECT_FALSE(bytes.contains("r2"));
    TRef<TTestRecords> back = NewSet();
    stream.SetPosition(0);
    back->LoadFromStream(stream, dsfBinary);
    EXPECT_EQ(IDs(back.get()), QStringList({"A", "C"}));
}

TEST_F(StreamTest, AScriptStreamReadsBackAsNewRecordsWithDefaultsElsewhere) {
    // A Null age is not written, which leaves B without an age for the reader to fill.
    Set->Get(1)->InternalSetValueByIndex(AGE, TVariant::Null(), false);
    TMemoryStream stream;
    Set->SaveToStream(stream, dsfJS, false, TClassFieldAttributeBit::faValue);
    TRef<TTestRecords> back = NewSet();
    // Must be set before the read, since CreateRecord copies it into each record as it makes it.
    back->DefaultValues = [](TRecord* ARecord) { ARecord->InternalSetValueByIndex(AGE, 99, false); };
    stream.SetPosition(0);
    back->LoadFromStream(stream, dsfJS);
    EXPECT_TRUE(back->IsOpened());
    ASSERT_EQ(IDs(back.get()), QStringList({"A", "B", "C"}));
    // B had no age in the stream and takes the default 99; C's written 2 wins over that default.
    EXPECT_EQ(back->Get(1)->Value(AGE).AsInteger(), 99);
    EXPECT_EQ(back->Get(2)->Value(AGE).VType(), varInteger);
    EXPECT_EQ(back->Get(2)->Value(AGE).AsInteger(), 2);
    EXPECT_EQ(V2Str(back->Get(0)->Value(NAME)), QStringLiteral("nA"));
    for (int32_t i = 0; i < back->Count(); ++i) {
        EXPECT_EQ(back->Get(i)->Status(), usNew);
        EXPECT_TRUE(back->Get(i)->Value(NOTE).IsNull());
    }
}

// The read replaces the record's content: NAME, "nA" before, is not in the text and becomes Null.
// The text "12" is converted to AGE's integer type.
TEST_F(StreamTest, AJsonRecordSkipsNamesItDoesNotHave) {
    const QByteArray text = R"({"ID": "Z", "UNKNOWN": 5, "AGE": "12"})";
    TMemoryStream stream;
    stream.WriteBuffer(text.constData(), text.size());
    stream.SetPosition(0);
    Record->LoadFromStream(stream, dsfJson);
    EXPECT_EQ(V2Str(Record->GetID()), QStringLiteral("Z"));
    EXPECT_EQ(Record->Value(AGE).VType(), varInteger);
    EXPECT_EQ(Record->Value(AGE).AsInteger(), 12);
    EXPECT_TRUE(Record->Value(NAME).IsNull());
}

TEST_F(StreamTest, ABinaryStreamWithoutFieldListIsRefused) {
    TMemoryStream stream;
    {
        const std::unique_ptr<TSerializationContext> context = TBINSerializationContext::Create(0);
        context->Prepare(stream, nullptr);
        // The same version and class a real save writes, so the refusal comes from the absent
        // field list.
        context->SetSignature({"4.0", "TRecords"});
        TElement list = context->WriteListBegin(nullptr, "records", 0, saList);
        context->WriteListEnd(list);
        context->Write(stream, nullptr);
    }
    const QString text =
        QStringLiteral("Records.Load() metadata can not be empty. Initialize Fields or send Metadata.");
    // The record first: the set's read empties the set, the fixture's record with it.
    for (const bool set : {false, true}) {
        // Both passes read the same bytes, and the first one has moved the position.
        stream.SetPosition(0);
        try {
            if (set)
                Set->LoadFromStream(stream, dsfBinary);
            else
                Record->LoadFromStream(stream, dsfBinary);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
}

TEST_F(StreamTest, ASetReadsTheDataTableStreamAndEveryOwnFormatBack) {
    // A Null and a text with markup characters, quotes and a non-ASCII letter are the values a
    // text format could lose or alter.
    Set->Get(1)->InternalSetValueByIndex(NAME, TVariant::Null(), false);
    Set->Get(2)->InternalSetValueByIndex(NAME, QStringLiteral("Zoë <&> \"q\""), false);
    for (int32_t r = 1; r < 3; ++r)
        Set->Get(r)->InternalSetValueByIndex(NOTE, QStringLiteral("n%1").arg(r), false);
    // Both bits are needed: ID and NOTE pass as system fields, NAME and AGE as value fields.
    const TClassFieldAttributes all = TClassFieldAttributeBit::faSystem | TClassFieldAttributeBit::faValue;
    for (const TDataSerializationFormat format : {dsfBinary, dsfXML, dsfJson, dsfJS})
        for (const bool meta : {false, true}) {
            TMemoryStream stream;
            Set->SaveToStream(stream, format, meta, all);
            stream.SetPosition(0);
            TRef<TTestRecords> back = NewSet();
            back->LoadFromStream(stream, format);
            // An assertion, because the loops below would otherwise ask for rows that are not
            // there.
            ASSERT_EQ(back->Count(), 3) << int(format) << meta;
            for (int32_t r = 0; r < 3; ++r)
                for (int32_t f = 0; f < (format == dsfJS ? NOTE : back->Get(r)->FieldCount()); ++f) {
                    // The type is compared besides the value, so a Null that returns as empty text
                    // fails. For dsfJS the loop ends before NOTE, which that format does not
                    // write.
                    const TVariant& a = Set->Get(r)->Value(f);
                    const TVariant& b = back->Get(r)->Value(f);
                    EXPECT_TRUE(a.VType() == b.VType() && TVarUtils::IsSame(a, b))
                        << int(format) << meta << " row " << r << " field " << f << " "
                        << V2Str(b).toStdString();
                }
        }
    // The table's own stream: "source" first, then "fields".
    const TRef<TData> table =
        Table({"ID", "NAME", "ACL"}, {{QStringLiteral("T"), QStringLiteral("t"), QStringLiteral("g:r")}},
              QStringLiteral("ARCHIVE"));
    TMemoryStream stream;
    table->SaveToStream(stream, dsfBinary);
    stream.SetPosition(0);
    // The table's single row replaces the three records, and its ACL column goes to the record's
    // access list instead of a field.
    Set->LoadFromStream(stream, dsfBinary);
    EXPECT_EQ(IDs(Set.get()), QStringList({"T"}));
    EXPECT_EQ(Set->Get(0)->Acl(), QByteArray("g:r"));
    // Loaded keeps growing over all loads of the set, hence last().
    EXPECT_EQ(Set->Loaded.last(), QStringLiteral("ARCHIVE:0:T"));
}

} // namespace
