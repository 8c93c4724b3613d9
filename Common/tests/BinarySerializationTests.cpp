// Tests of the serializer's byte-stream back-end: the layouts of properties, lists and variants,
// and round trips of the sample classes.
#include "Common/tests/TestObjects.h"

#include "Common/Common.Serialization.Binary.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Checks the serializer's byte stream from two sides: small helpers build the expected bytes by
// hand, and the tests compare them with what a writer produces or feed them to a reader. Save and
// Load run a whole object through a fresh writer or reader, signature included, while VariantUnit
// and ReadVariantUnit drive the context directly for a single unit without a signature. Later
// tests cut, patch or randomly damage good streams and expect the system's own exceptions. A
// layout change therefore has to be made both in the serializer and in the hand-built bytes here.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

#include <chrono>
#include <random>

// One integer property, for the layout of a single value unit.
class TBinSized : public TYRPersistent {
    // The property's name and type fix the expected bytes: the name is written into the unit, and
    // an int takes four bytes after it.
    Q_GADGET
    QV_OBJECT(TBinSized)
    Q_PROPERTY(int Size MEMBER Size)
public:
    int Size = 0;
};

// An object property that may hold nothing.
class TBinMaybeChild : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TBinMaybeChild)
    Q_PROPERTY(TSample* Child READ Child)
    Q_PROPERTY(int After MEMBER After)
public:
    // Hands out a pointer that fChild still owns, and null as long as fChild is empty. The
    // property has no write accessor, so a reader can fill an existing child but cannot install
    // one.
    TSample* Child() const { return fChild.get(); }
    std::unique_ptr<TSample> fChild;
    // Follows Child in the stream, so a reader that steps over the child wrongly gets a wrong
    // value here or an error.
    int After = 0;
};

// A counted object behind an interface value.
class TBinCounted : public TInterfacedObject {
    // Instances are reference counted, so the test keeps one in a TRef instead of on the stack.
    Q_GADGET
    QV_OBJECT(TBinCounted)
    Q_PROPERTY(int Count MEMBER Count)
public:
    int Count = 0;
};

namespace {

// Copies the value as it lies in memory, so the order is the machine's own: on a little-endian
// machine I32(5) is 05 00 00 00.
QByteArray I32(int32_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}
QByteArray U16(uint16_t v) {
    return QByteArray(reinterpret_cast<const char*>(&v), 2);
}
// The prefix counts bytes and there is no terminator: Str("Size") is 4 as an integer followed by
// four characters, eight bytes in all. Names and byte strings use this form.
QByteArray Str(const QByteArray& s) {
    return I32(int32_t(s.size())) + s;
}
// The prefix counts UTF-16 units, not bytes, which is why the data is twice as long as the count:
// "yz" gives the count 2 and then four bytes.
QByteArray Text(const QString& s) {
    return I32(int32_t(s.size())) + QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}
// Its length is the offset of the first unit. For "TRich" that is 4 + 3 for the version and 4 + 5
// for the name, so 16, the offset that the expected error messages below contain.
QByteArray Signature(const char* className) {
    return Str("4.0") + Str(className);
}

// Returns the complete stream, signature first. Passing a set of options without soBinary would
// select another back-end, and the hand-built layouts would no longer apply.
QByteArray Save(TObject* obj, TSerializationOptions options = soBinary) {
    TMemoryStream m;
    TWriter(options).WriteObject(obj, m);
    return m.Bytes();
}

// Reads into the object as it stands and does not clear it first. Tests use this by filling the
// target with stale values, which shows what the reader itself resets.
void Load(TObject* obj, const QByteArray& bytes, TSerializationOptions options = soBinary) {
    TMemoryStream m(bytes);
    TReader(options).ReadObject(obj, m);
}

// A value unit written by the context itself, without signature.
QByteArray VariantUnit(const TVariant& v, TSerializationOptions options = 0) {
    TMemoryStream m;
    // The options do not affect the unit's own layout in these tests, but they choose the back-end
    // for an object nested in an interface value: 0 gives JSON text, soBinary a byte stream.
    TBINSerializationContext c(options);
    c.Prepare(m, nullptr);
    c.WriteVariant(nullptr, "V", v, saValue);
    return m.Bytes();
}

TVariant ReadVariantUnit(const QByteArray& bytes) {
    TMemoryStream m(bytes);
    TBINSerializationContext c(0);
    c.Prepare(m, nullptr);
    // A marker value, so that a read that reports success without assigning anything shows up as a
    // wrong type in the caller.
    TVariant v = QStringLiteral("untouched");
    EXPECT_TRUE(c.ReadVariant(nullptr, 0, v));
    // The unit must be consumed to its last byte; a reader that stops early would take the rest
    // for the next unit.
    EXPECT_EQ(m.Position(), m.Size());
    return v;
}

// Gives the members values that are hard to carry by accident, so that a skipped or shortened
// property shows in the comparison.
void FillRich(TRich& r) {
    r.When = EncodeDateTime(2024, 1, 31, 12);
    r.Size = 9;
    r.Shade = TRich::shLight;
    r.Options = TRich::TOptions(TRich::opA | TRich::opC);
    // The umlaut shows that text survives as UTF-16 and is not narrowed to ASCII.
    r.SetValue(TVariant(QStringLiteral("väriant")));
    r.Bytes = {1, 2, 3};
    // The null string in the middle must keep its place, or "three" would move up to index 1.
    r.Lines = QStringList{QStringLiteral("one"), QString(), QStringLiteral("three")};
    // Needs more than 32 bits and is negative, so a shortened value or a lost sign is noticed. The
    // next value, 4000000000, lies above the signed 32-bit maximum of 2147483647.
    r.Big = -1234567890123LL;
    r.Unsigned = 4000000000u;
    r.Money = TCurrency::FromDouble(12.5);
    r.Secret = QStringLiteral("never written");
    r.Maybe = QStringLiteral("show");
    // The explicit length 9 is needed because the data starts with a zero byte; taken as a C
    // string it would be empty.
    r.Data()->WriteBuffer(QByteArray("\x00\x01payload", 9));
    r.Child()->Count = 3;
    r.Child()->Ratio = 0.25;
    r.Child()->Empty = QStringLiteral("e");
    r.Child()->Flag = true;
}

// Secret is left out on purpose, since it is not stored, and the round trip test checks it
// separately. Qt treats a null and an empty string as equal, so a null line that comes back empty
// still passes.
void ExpectSameRich(TRich& a, TRich& b) {
    EXPECT_EQ(a.When, b.When);
    EXPECT_EQ(a.Size, b.Size);
    EXPECT_EQ(a.Shade, b.Shade);
    EXPECT_EQ(int(a.Options), int(b.Options));
    EXPECT_TRUE(a.Value().SameValue(b.Value()));
    EXPECT_EQ(a.Bytes, b.Bytes);
    EXPECT_EQ(a.Lines, b.Lines);
    EXPECT_EQ(a.Big, b.Big);
    EXPECT_EQ(a.Unsigned, b.Unsigned);
    EXPECT_EQ(a.Money.Value, b.Money.Value);
    EXPECT_EQ(a.Maybe, b.Maybe);
    EXPECT_EQ(a.Data()->Bytes(), b.Data()->Bytes());
    EXPECT_EQ(a.Child()->Count, b.Child()->Count);
    // An exact comparison works because 0.25 has an exact binary form and the bytes are not
    // converted to text on the way.
    EXPECT_EQ(a.Child()->Ratio, b.Child()->Ratio);
    EXPECT_EQ(a.Child()->Empty, b.Child()->Empty);
    EXPECT_EQ(a.Child()->Flag, b.Child()->Flag);
}

TEST(SerializationBinary, IntegerPropertyLayout) {
    TBinSized s;
    s.Size = 5;
    const QByteArray bytes = Save(&s);
    // After the 20 bytes of signature comes one value unit of 13: the kind byte 2, the name "Size"
    // in eight bytes and the number in four. A value unit has no end mark.
    EXPECT_EQ(bytes, Signature("TBinSized") + QByteArray("\x02", 1) + Str("Size") + I32(5));
    TBinSized back;
    Load(&back, bytes);
    EXPECT_EQ(back.Size, 5);
    // GetClass picks the byte stream for soBinary and XML over it.
    EXPECT_NE(dynamic_cast<TBINSerializationContext*>(&TWriter(soBinary | soIgnoreEmptyValues).Context()),
              nullptr);
    EXPECT_EQ(dynamic_cast<TBINSerializationContext*>(&TWriter(soBinary | soXML).Context()), nullptr);
}

TEST(SerializationBinary, ListOfTwoItemsLayout) {
    // A list made without arguments is a simple one, unlike TNamedList(false) in the round trip
    // test, where the title is stored as well.
    TNamedList list;
    list.Add(QStringLiteral("a"), 1);
    list.Add(QStringLiteral("b"), 2);
    list.Title = QStringLiteral("not written: a simple list is nothing but its list");
    // Builds one item as a block: kind byte 0 and the item's name open it, the two properties
    // follow as value units, and the byte 1 closes it. Unlike the list around it, an item has no
    // count after its name.
    auto item = [](const char* name, const char* text, int rank) {
        return QByteArray(1, '\0') + Str(name) + QByteArray("\x02", 1) + Str("Name") +
               Text(QString::fromLatin1(text)) + QByteArray("\x02", 1) + Str("Rank") + I32(rank) +
               QByteArray("\x01", 1);
    };
    // The count 2 follows the name "items", and the last byte 1 closes the list's block after the
    // items have closed their own. Item names are numbered from zero.
    const QByteArray expected = Signature("TNamedList") + QByteArray(1, '\0') + Str("items") + I32(2) +
                                item("item0", "a", 1) + item("item1", "b", 2) + QByteArray("\x01", 1);
    EXPECT_EQ(Save(&list), expected);

    // The target starts with an item and a title that the stream does not hold. Two items and an
    // empty title afterwards show that reading replaces the list and resets what the stream leaves
    // out.
    TNamedList back;
    back.Add(QStringLiteral("stale"));
    back.Title = QStringLiteral("reset");
    Load(&back, expected);
    ASSERT_EQ(back._Count(), 2);
    EXPECT_EQ(back.Item(1)->Name, QStringLiteral("b"));
    EXPECT_EQ(back.Item(1)->Rank, 2);
    EXPECT_TRUE(back.Title.isEmpty());
}

TEST(SerializationBinary, VariantUnits) {
    // Common to the cases: the kind byte 2 and the name "V", six bytes together. What differs
    // starts with the 16-bit type word.
    const QByteArray head = QByteArray("\x02", 1) + Str("V");
    // The type read back is kept apart from the value because it can differ from the one written:
    // an unsigned 32-bit 7 returns as varInt64.
    struct Case {
        const char* what;
        TVariant value;
        QByteArray payload; // after the name
        TVarType readType;
    };
    // The bounds are inclusive, so 0 to 2 makes three elements.
    TVariant bytes = TVariant::CreateArray(varByte, 0, 2);
    for (int i = 0; i < 3; ++i)
        bytes.PutElement(i, TVariant(i + 1));
    TVariant words = TVariant::CreateArray(varOleStr, 0, 1);
    words.PutElement(0, TVariant(QStringLiteral("x")));
    words.PutElement(1, TVariant(QStringLiteral("yz")));
    // The fraction makes sure that the whole double is kept; the case with date 0 could not tell a
    // lost half from a correct one.
    const double day = 45322.5;
    // Small types are widened to 32 bits: true is written as -1 and the word 65535 as a four-byte
    // integer. Arrays repeat the element type after the type word and then give the count. Byte
    // elements follow as one raw run, strings as value units named V0, V1 and so on.
    const Case cases[] = {
        {"empty", TVariant(), U16(varEmpty), varEmpty},
        {"null", TVariant::Null(), U16(varNull), varNull},
        {"date 0", TVariant::FromDate(0), U16(varDate) + QByteArray(8, '\0'), varDate},
        {"date", TVariant::FromDate(day), U16(varDate) + QByteArray(reinterpret_cast<const char*>(&day), 8),
         varDate},
        {"uint32", TVariant(uint32_t(7)), U16(varUInt32) + I32(7), varInt64},
        {"true", TVariant(true), U16(varBoolean) + I32(-1), varBoolean},
        {"word", TVariant::FromWord(65535), U16(varWord) + I32(65535), varWord},
        {"int64", TVariant(int64_t(-5)), U16(varInt64) + QByteArray("\xfb\xff\xff\xff\xff\xff\xff\xff", 8),
         varInt64},
        {"ansi", TVariant::FromAnsi("h\xc3\xa9"), U16(varString) + Str("h\xc3\xa9"), varString},
        {"text", TVariant(QStringLiteral("hé")), U16(varUString) + Text(QStringLiteral("hé")), varUString},
        {"bytes", bytes, U16(varArray | varByte) + U16(varByte) + I32(3) + QByteArray("\x01\x02\x03", 3),
         varArray | varByte},
        {"strings", words,
         U16(varArray | varOleStr) + U16(varOleStr) + I32(2) + QByteArray("\x02", 1) + Str("V0") +
             Text(QStringLiteral("x")) + QByteArray("\x02", 1) + Str("V1") + Text(QStringLiteral("yz")),
         varArray | varOleStr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray unit = VariantUnit(c.value);
        EXPECT_EQ(unit, head + c.payload) << c.what;
        const TVariant back = ReadVariantUnit(unit);
        EXPECT_EQ(back.VType(), c.readType) << c.what;
        // Arrays are compared by element. For empty and null the type check above already says
        // everything, so they take neither branch.
        if (back.IsArray()) {
            // Stops the test on a different count, so that the loop does not index past the end of
            // the expected array.
            ASSERT_EQ(back.ArrayCount(), c.value.ArrayCount()) << c.what;
            for (int32_t i = 0; i < back.ArrayCount(); ++i)
                EXPECT_TRUE(back.GetElement(i).SameValue(c.value.GetElement(i)));
        } else if (c.readType != varEmpty && c.readType != varNull) {
            EXPECT_TRUE(back.SameValue(c.value)) << c.what;
        }
    }
    // A type that has no payload form writes nothing at all.
    TMemoryStream m;
    // Set up by hand instead of through VariantUnit, because the stream must still be there after
    // the exception to show that neither the kind byte nor the name went out.
    TBINSerializationContext c(0);
    c.Prepare(m, nullptr);
    EXPECT_THROW(c.WriteVariant(nullptr, "V", TVariant::FromError(1), saValue), ESerializationError);
    EXPECT_EQ(m.Size(), 0);
}

TEST(SerializationBinary, EnumerationsSetsAndByteArraysThroughTheDriver) {
    TRich r;
    r.Shade = TRich::shLight;
    r.Options = TRich::TOptions(TRich::opB);
    r.Bytes = {1, 2, 3};
    const QByteArray bytes = Save(&r);
    // An enumeration is stored as a number in eight bytes, not as its name; shLight has the value
    // 0, hence eight zeros.
    EXPECT_TRUE(bytes.contains(QByteArray("\x02", 1) + Str("Shade") + QByteArray(8, '\0')));
    // A set goes out as text with the names of its members, not as a bit mask, so renaming a
    // member changes the stored form.
    EXPECT_TRUE(bytes.contains(QByteArray("\x02", 1) + Str("Options") + Text(QStringLiteral("[opB]"))));
    // A byte array property has the layout of a byte array variant: 0x2011 is the array flag
    // 0x2000 plus the element type 17, then come 17 again, the count and the raw bytes.
    EXPECT_TRUE(bytes.contains(QByteArray("\x02", 1) + Str("Bytes") + U16(0x2011) + U16(17) + I32(3) +
                               QByteArray("\x01\x02\x03", 3)));
}

TEST(SerializationBinary, InterfaceValueReadsBackAsItsNestedUnit) {
    // The TRef keeps the object alive for the whole test, as it is saved once more at the end for
    // the comparison.
    TRef<TBinCounted> counted(new TBinCounted);
    counted->Count = 4;
    const TVariant v(static_cast<IUnknown*>(counted.get()));
    // Type word 13, then a whole Unicode string unit of the same name with the object's text, written
    // by the back-end that the context's options choose.
    const QByteArray unit = VariantUnit(v);
    const QString json = QStringLiteral(R"({"Count":4})");
    EXPECT_EQ(unit, QByteArray("\x02", 1) + Str("V") + U16(varUnknown) + QByteArray("\x02", 1) + Str("V") +
                        Text(json));
    const TVariant back = ReadVariantUnit(unit);
    // The object is not rebuilt: the reader leaves its text in the variant as a Unicode string,
    // and the caller has to parse it.
    ASSERT_EQ(back.VType(), varUString);
    EXPECT_EQ(back.AsString(), json);
    // A nested byte stream keeps every byte, one character each.
    const TVariant nested = ReadVariantUnit(VariantUnit(v, soBinary));
    // Latin-1 maps the characters 0 to 255 back to the same byte values, so the string can be
    // compared with a direct save, signature included.
    EXPECT_EQ(nested.AsString().toLatin1(), Save(counted.get()));
}

TEST(SerializationBinary, RoundTripsOfTheSampleClasses) {
    TRich r;
    FillRich(r);
    TRich back;
    // Secret differs from the source's text, so this one value shows both that it was not
    // transferred and that the reader left it alone.
    back.Secret = QStringLiteral("kept");
    Load(&back, Save(&r));
    ExpectSameRich(r, back);
    EXPECT_EQ(back.Secret, QStringLiteral("kept")); // never stored, never reset

    // Values that the text forms leave out are all written here, and read back as they were.
    TRich zero;
    // Size and Bytes are set to empty values explicitly, so the test does not depend on what a new
    // TRich holds.
    zero.Size = 0;
    zero.Bytes.clear();
    TRich zeroBack;
    // The target starts full of other values. If the writer left out a zero or an empty list, the
    // old value would survive here and the comparison would fail.
    FillRich(zeroBack);
    Load(&zeroBack, Save(&zero));
    ExpectSameRich(zero, zeroBack);
    EXPECT_EQ(zeroBack.When, NoDate);

    // Both sides need the false argument: it makes the title part of the stream, next to the list.
    TNamedList notSimple(false);
    notSimple.Title = QStringLiteral("title");
    notSimple.Add(QStringLiteral("x"), 7);
    TNamedList notSimpleBack(false);
    Load(&notSimpleBack, Save(&notSimple));
    EXPECT_EQ(notSimpleBack.Title, QStringLiteral("title"));
    ASSERT_EQ(notSimpleBack._Count(), 1);
    EXPECT_EQ(notSimpleBack.Item(0)->Rank, 7);

    THolder h;
    h.Name = QStringLiteral("holder");
    h.Fields()->Add()->Name = QStringLiteral("f1");
    h.Fields()->Add()->Name = QStringLiteral("f2");
    h.Pairs()->Add(QStringLiteral("p"), 3);
    THolder hb;
    // Without a reset of the nested list the count below would be 2, the stale pair and the one
    // read.
    hb.Pairs()->Add(QStringLiteral("stale"));
    Load(&hb, Save(&h));
    EXPECT_EQ(hb.Name, QStringLiteral("holder"));
    ASSERT_EQ(hb.Fields()->Count(), 2);
    EXPECT_EQ(hb.Fields()->Get(1)->Name, QStringLiteral("f2"));
    ASSERT_EQ(hb.Pairs()->_Count(), 1);
    EXPECT_EQ(hb.Pairs()->Item(0)->Rank, 3);

    // Through a file, which is read through its own buffer rather than in place.
    QTemporaryDir dir;
    // The file tests need the folder, so the test ends here if it could not be created.
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("rich.bin"));
    r.SaveToFile(file, soBinary);
    TRich fromFile;
    fromFile.LoadFromFile(file, soBinary);
    ExpectSameRich(r, fromFile);

    // Through the persistent object's own stream operations.
    TSample s;
    s.Count = 11;
    s.Empty = QStringLiteral("x");
    TMemoryStream m;
    s.SaveToStream(m, soBinary);
    // Saving leaves the position at the end, so reading has to start from the beginning again.
    m.SetPosition(0);
    TSample sb;
    sb.LoadFromStream(m, soBinary);
    EXPECT_EQ(sb.Count, 11);
    EXPECT_EQ(sb.Empty, QStringLiteral("x"));
    // The reader takes exactly what was written and leaves the position right behind it.
    EXPECT_EQ(m.Position(), m.Size());
}

TEST(SerializationBinary, NilObjectsAreSteppedOver) {
    TBinMaybeChild none;
    // Stands behind the nil child in the stream; reading 5 back shows that the empty block was
    // skipped to its exact end.
    none.After = 5;
    const QByteArray bytes = Save(&none);
    TBinMaybeChild back;
    Load(&back, bytes);
    EXPECT_EQ(back.After, 5);
    // The empty block of a nil object resets the object that the reader holds.
    TBinMaybeChild holding;
    holding.fChild = std::make_unique<TSample>();
    holding.fChild->Count = 9;
    Load(&holding, bytes);
    // The child stays in place and its Count goes from 9 to 0, even though the stream holds no
    // value for it.
    EXPECT_EQ(holding.fChild->Count, 0);
    EXPECT_EQ(holding.After, 5);
    // A full block cannot be stepped over: its values have no length of their own.
    TBinMaybeChild full;
    full.fChild = std::make_unique<TSample>();
    // Has no child to read into, so the reader would have to skip the values of the full block.
    TBinMaybeChild nil;
    EXPECT_THROW(Load(&nil, Save(&full)), EBINStreamError);
}

// Reads a damaged stream into fresh objects of the classes that might have written it; every
// failure must be one of the system's errors.
void ReadDamaged(const QByteArray& bytes, bool& failed) {
    // Reports on the TRich read alone, the first of the three. An exception of another type is not
    // caught here and makes the calling test fail.
    failed = false;
    try {
        TRich r;
        Load(&r, bytes);
    } catch (const Exception&) {
        failed = true;
    }
    // The result of these two reads is not reported. They run so that the same bytes also pass
    // through the code for nested collections and simple lists.
    try {
        THolder h;
        Load(&h, bytes);
    } catch (const Exception&) {
    }
    try {
        TNamedList l;
        Load(&l, bytes);
    } catch (const Exception&) {
    }
}

TEST(SerializationBinary, DamagedStreamsGiveClearErrors) {
    TRich r;
    FillRich(r);
    const QByteArray good = Save(&r);

    // Every cut inside the last property, the child object's block, is noticed.
    const qsizetype child = good.indexOf(QByteArray(1, '\0') + Str("Child"));
    ASSERT_GT(child, 0);
    // Starts one byte after the beginning of the child's unit, so its kind byte is always present.
    // A cut exactly at the beginning would end between two whole units, which is not tested here.
    for (qsizetype cut = child + 1; cut < good.size(); ++cut) {
        TRich back;
        EXPECT_THROW(Load(&back, good.left(cut)), EBINStreamError) << cut;
    }
    // Turns the outcome into a string, so that a missing exception shows up as the text "no error"
    // in the comparison. Exceptions of other types pass through.
    auto message = [](const QByteArray& bytes, TObject* target) {
        try {
            Load(target, bytes);
        } catch (const EBINStreamError& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    TRich rich;
    // Three bytes do not even cover the four-byte length in front of the version.
    EXPECT_EQ(message(good.left(3), &rich),
              QStringLiteral("Serialization: the byte stream ends inside the signature at offset 0"));
    // A unit of a kind the stream does not have.
    QByteArray foreignUnit = good;
    // The index is the length of the signature, 16, so this replaces the kind byte of the first
    // unit, and the message must name the same offset.
    foreignUnit[Signature("TRich").size()] = '\x07';
    EXPECT_EQ(message(foreignUnit, &rich),
              QStringLiteral("Serialization: unknown unit type 7 at offset 16 of the byte stream"));
    // A stream written for another class: its first element names no property of the reader.
    TSample sample;
    // The class name in the signature does not stop the reader; it fails at the first element that
    // TSample has no property for. In a TRich stream that is "When", directly after the signature.
    EXPECT_EQ(message(good, &sample), QStringLiteral("Serialization: the byte stream holds the element "
                                                     "\"When\" at offset 16, which cannot be read here"));
    // A value where the reader expects a block (the child object written as an integer).
    QByteArray valueForBlock = Signature("TRich") + QByteArray("\x02", 1) + Str("Child") + I32(1);
    EXPECT_THROW(Load(&rich, valueForBlock), EBINStreamError);
    // A list count far beyond what the stream holds.
    TNamedList list;
    // The count claims 2147483647 items and nothing follows, so the reader must raise and not loop
    // or reserve memory for them.
    EXPECT_THROW(Load(&list, Signature("TNamedList") + QByteArray(1, '\0') + Str("items") + I32(0x7fffffff)),
                 EBINStreamError);
    // An end outside of any block.
    EXPECT_THROW(Load(&rich, Signature("TRich") + QByteArray("\x01", 1)), EBINStreamError);
}

TEST(SerializationBinary, BlockCountBeyondTheStreamRaises) {
    TRich rich;
    rich.Lines = QStringList{QStringLiteral("a")};
    const QByteArray good = Save(&rich);
    // Each case changes a count and nothing else. The replacement has the same length, so the
    // units behind it keep their offsets. The object cases also show that a child property has a
    // count after its name, which is 1 for a single object.
    const struct {
        const char* what;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"string list", Str("Lines") + I32(1), Str("Lines") + I32(100000)},
        {"object", Str("Child") + I32(1), Str("Child") + I32(100000)},
        {"negative", Str("Child") + I32(1), Str("Child") + I32(-1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bad = good;
        // If the layout changed, the pattern would no longer be found and the unchanged stream
        // would be read without an error; this reports the real cause.
        ASSERT_TRUE(bad.contains(c.from));
        bad.replace(c.from, c.to);
        TRich back;
        EXPECT_THROW(Load(&back, bad), EBINStreamError);
    }
}

TEST(SerializationBinary, FuzzedStreamsEndInBoundedTime) {
    TRich r;
    FillRich(r);
    THolder h;
    h.Fields()->Add()->Name = QStringLiteral("f");
    h.Pairs()->Add(QStringLiteral("p"), 1);
    TNamedList l;
    l.Add(QStringLiteral("a"), 1);
    const QByteArray seeds[] = {Save(&r), Save(&h), Save(&l)};

    // The fixed seed repeats the same damage in each run of a build, so the round number in a
    // failure can be replayed.
    std::mt19937 random(20240131);
    // Gives a number from 0 to n - 1. The lower limit of 1 avoids a division by zero, so below(0)
    // is 0.
    auto below = [&random](qsizetype n) { return qsizetype(random() % uint32_t(std::max<qsizetype>(n, 1))); };
    const auto start = std::chrono::steady_clock::now();
    bool failed = false;
    // A round reads one noise buffer and three damaged seeds, so 1000 rounds make 4000 streams,
    // each read into three classes.
    for (int round = 0; round < 1000; ++round) {
        // Pure random bytes never pass for a stream.
        QByteArray noise(below(200) + 1, Qt::Uninitialized);
        // The buffer was left uninitialized and has 1 to 200 bytes, so it is never empty.
        for (char& b : noise)
            b = char(random());
        ReadDamaged(noise, failed);
        EXPECT_TRUE(failed) << round;

        for (const QByteArray& seed : seeds) {
            QByteArray m = seed;
            // Picks one of four kinds of damage: bytes overwritten, the end cut off, a run
            // inserted or a run removed.
            switch (random() % 4) {
            case 0:
                // Overwrites one to four bytes. The limit is drawn again before each pass, so the
                // number of calls to the generator varies too.
                for (int k = 0; k < 1 + int(random() % 4); ++k)
                    m[below(m.size())] = char(random());
                break;
            case 1:
                // The new length is at most one less than the old one, so something is always
                // lost.
                m.truncate(below(m.size()));
                break;
            case 2:
                // Inserts one to eight copies of a single random byte, always before an existing
                // byte and not at the very end.
                m.insert(below(m.size()), QByteArray(1 + below(8), char(random())));
                break;
            default:
                m.remove(below(m.size()), 1 + below(8));
                break;
            }
            // The flag is not checked here, because a damaged seed can still be readable, for
            // example when only a digit of a number changed.
            ReadDamaged(m, failed);
        }
    }
    // Measured once over the whole loop, so it limits the sum of all reads and not a single one.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

} // namespace

#include "BinarySerializationTests.moc"
