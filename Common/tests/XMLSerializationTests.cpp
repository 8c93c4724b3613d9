// Tests of the serializer's XML back-end: dates, the root signature and value texts, definition
// sets, booleans, variants, arrays and byte arrays.
#include "Common/tests/TestObjects.h"
#include "Common/tests/TestProcess.h"

#include "Common/Common.Serialization.XML.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest calls this to show a QString in a failure message. The call is resolved by
// argument-dependent lookup in QString's own namespace, the global one, so the function stays
// outside the unnamed namespace below; moved in there it would no longer be found.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Values that only the XML back-end spells in its own way.
class TXmlPlain : public TYRPersistent {
    // A gadget has properties without being a QObject. Because the class is declared in a source
    // file, its meta-object code comes from the .moc include at the end; without that include the
    // program does not link.
    Q_GADGET
    QV_OBJECT(TXmlPlain)
    Q_PROPERTY(bool Flag MEMBER Flag)
    Q_PROPERTY(QChar Letter MEMBER Letter)
    Q_PROPERTY(quint64 Huge MEMBER Huge)
    Q_PROPERTY(QString Text MEMBER Text)
    Q_PROPERTY(TVariant Value READ GetValue WRITE SetValue)
    Q_PROPERTY(TVariant Values READ GetValues WRITE SetValues)
public:
    TVariant GetValue() const { return Value; }
    void SetValue(const TVariant& v) { Value = v; }
    TVariant GetValues() const { return Values; }
    void SetValues(const TVariant& v) { Values = v; }
    bool Flag = false;
    QChar Letter;
    quint64 Huge = 0;
    QString Text;
    TVariant Value;
    TVariant Values;
};

namespace {

// The ignore options leave out what equals its default or is empty, so the texts expected below
// hold just the values that a test sets apart from these.
constexpr TSerializationOptions DefinitionWrite = soIgnoreDefaults | soIgnoreEmptyValues | soXML; // 22
// Reading needs no ignore options: the same set reads texts written with and without them.
constexpr TSerializationOptions DefinitionRead = soXML;                                           // 16

// Tests that need the values left out by the default set pass soXML alone, as the variant cases
// do.
QString Xml(TYRPersistent& obj, TSerializationOptions options = DefinitionWrite) {
    return obj.ToString(options);
}

// Builds the expected document around children, which bring their own two-space indentation and
// line ends. No children gives the short form ending in " />". The children are appended after
// arg() has run, so a percent sign in them is never taken for a place marker.
QString Root(const char* className, const QString& children) {
    const QString open =
        QStringLiteral("<object version=\"4.0\" className=\"%1\"").arg(QLatin1String(className));
    if (children.isEmpty()) return open + QStringLiteral(" />\n");
    return open + QStringLiteral(">\n") + children + QStringLiteral("</object>\n");
}

// A failed read must leave the object as it was. In the first two texts a good Size of 7 stands
// before the bad date, so a reader that assigned values while parsing would leave Size at 7
// instead of the default 5.
TEST(SerializationXML, DateThatDoesNotConvertRaises) {
    // The same bad date arrives by three routes: as a date property, as a variant typed by its
    // attribute, and as an element of a variant array.
    const struct {
        const char* what;
        QString text;
    } cases[] = {
        {"property", Root("TRich", QStringLiteral("  <Size>7</Size>\n  <When>yesterday</When>\n"))},
        {"variant", Root("TRich", QStringLiteral("  <Size>7</Size>\n  <Value type=\"date\">yesterday</Value>\n"))},
        {"array element",
         Root("TRich", QStringLiteral("  <Value kind=\"array\" type=\"variant\">\n    <Value0 "
                                      "type=\"date\">later</Value0>\n  </Value>\n"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRich r;
        // A date set beforehand shows whether the failed read cleared or replaced it.
        r.When = 45000;
        EXPECT_THROW(r.FromString(c.text, DefinitionRead), EConvertError);
        EXPECT_EQ(r.When, 45000);
        EXPECT_EQ(r.Size, 5);
    }
}

// Count and Whole both hold 5, but Whole is written as 5.0 and Count as 5. The values at their
// defaults do not appear in the text at all.
TEST(SerializationXML, RootSignatureAndValueTexts) {
    TSample s;
    s.Count = 5;
    s.Ratio = 2.5;
    s.Whole = 5;
    s.Flag = true;
    const QString text = Xml(s);
    EXPECT_EQ(text, Root("TSample",
                         QStringLiteral("  <Count>5</Count>\n  <Ratio>2.5</Ratio>\n  <Whole>5.0</Whole>\n"
                                        "  <Flag>True</Flag>\n")));
    TSample back;
    // Empty is missing from the text. Reading sets a missing property back to its default, so the
    // old text must be gone afterwards.
    back.Empty = QStringLiteral("stale");
    back.FromString(text, DefinitionRead);
    EXPECT_EQ(back.Count, 5);
    EXPECT_EQ(back.Ratio, 2.5);
    EXPECT_EQ(back.Whole, 5.0);
    EXPECT_TRUE(back.Flag);
    EXPECT_TRUE(back.Empty.isEmpty());
    // Without the ignore options every value is written, an empty text as an empty element.
    TSample empty;
    EXPECT_TRUE(Xml(empty, soXML).contains(QStringLiteral("<Empty />")));
    // The signature attributes are found without regard to case, and every one is read.
    TSerializationSignature sig;
    // The context is used directly here, without an object's FromString. Read has to run before
    // GetSignature, because the signature comes from the text just read.
    TOmniXMLSerializationContext c(soXML);
    TStringStream in(QStringLiteral(R"(<OBJECT Version="4.0" CLASSNAME="TOther"><Count>1</Count></OBJECT>)"));
    c.Read(in, nullptr);
    c.GetSignature(sig);
    EXPECT_EQ(sig.Version, QByteArray("4.0"));
    EXPECT_EQ(sig.ClassName, QByteArray("TOther"));
}

// Covers a date, an enumeration by name, a set as bracketed names and a nested object. Noon is
// written as 12:00:00.000Z, with milliseconds and without a shift of the hour.
TEST(SerializationXML, DefinitionSetsWriteNamesAndLeaveOutDefaults) {
    TRich r;
    r.When = EncodeDateTime(2024, 1, 31, 12);
    r.Shade = TRich::shLight;
    r.Options = TRich::TOptions(TRich::opA | TRich::opC);
    r.Size = 5; // the declared default
    // An empty object at the top stays as an empty element: nothing is removed from the root.
    const QString text = Xml(r);
    EXPECT_EQ(text, Root("TRich",
                         QStringLiteral("  <When>2024-01-31T12:00:00.000Z</When>\n  <Shade>shLight</Shade>\n"
                                        "  <Options>[opA,opC]</Options>\n  <Child />\n")));
    TRich back;
    // Size and Lines are both absent from the text. They must return to their defaults, 5 and the
    // empty list, rather than keep what is set here.
    back.Size = 9;
    back.Lines = QStringList{QStringLiteral("stale")};
    back.FromString(text, DefinitionRead);
    EXPECT_EQ(back.When, r.When);
    EXPECT_EQ(back.Shade, TRich::shLight);
    EXPECT_EQ(int(back.Options), TRich::opA | TRich::opC);
    EXPECT_EQ(back.Size, 5);
    EXPECT_TRUE(back.Lines.isEmpty());
}

// Case does not matter, spaces around the word are ignored, and 1 and -1 both mean true. The root
// elements carry no version or class name, and the reader accepts that.
TEST(SerializationXML, BooleanSpellings) {
    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {{"True", true}, {"true", true}, {"TRUE", true},   {"1", true},
                          {"-1", true},   {"0", false},   {"False", false}, {" false ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TSample s;
        // Starts from the opposite value, so that a read which left Flag alone would fail: for
        // "True" the flag begins as false.
        s.Flag = !c.value;
        s.FromString(QStringLiteral("<object><Flag>%1</Flag></object>").arg(QLatin1String(c.text)),
                     DefinitionRead);
        EXPECT_EQ(s.Flag, c.value) << c.text;
    }
    // An empty element is an error for a boolean and does not count as false. This differs from a
    // character, where it gives the character 0.
    for (const char* bad : {"yes", ""}) {
        SCOPED_TRACE(bad);
        TSample s;
        // Count reads well as 4 before the bad flag is met, so a value of 3 at the end proves that
        // the assignments wait until the whole text has converted.
        s.Count = 3;
        EXPECT_THROW(
            s.FromString(
                QStringLiteral("<object><Count>4</Count><Flag>%1</Flag></object>").arg(QLatin1String(bad)),
                DefinitionRead),
            EConvertError)
            << bad;
        EXPECT_EQ(s.Count, 3); // nothing taken from a text that does not read
    }
}

// Compares the exact element written for a variant and the type that comes back. The type
// attribute carries the type; text without one reads as a string.
TEST(SerializationXML, VariantsAndArrays) {
    // Both bounds are inclusive: 0 to 1 makes two places, and 0 to 2 below makes three.
    TVariant two = TVariant::CreateArray(varOleStr, 0, 1);
    two.PutElement(0, TVariant(QStringLiteral("a")));
    two.PutElement(1, TVariant(QStringLiteral("b")));
    TVariant mixed = TVariant::CreateArray(varVariant, 0, 2);
    mixed.PutElement(0, TVariant(5));
    // The date 0 is written as an empty element that still has its type, which is how the reader
    // can tell it from an empty string.
    mixed.PutElement(1, TVariant::FromDate(0));
    mixed.PutElement(2, TVariant(QStringLiteral("z")));
    struct Case {
        const char* what;
        TVariant value;
        const char* element; // as written
        // The type after reading, which may be wider than the one written: a uint32 of 7 returns
        // as varInt64, and a string returns as varUString.
        TVarType readType;
    };
    const Case cases[] = {
        {"int", TVariant(5), R"(<Value type="int">5</Value>)", varInteger},
        {"string", TVariant(QStringLiteral("x<y")), R"(<Value>x&lt;y</Value>)", varUString},
        {"null", TVariant::Null(), R"(<Value type="null" />)", varNull},
        {"empty", TVariant(), R"(<Value type="empty" />)", varEmpty},
        {"bool", TVariant(true), R"(<Value type="bool">True</Value>)", varBoolean},
        {"double", TVariant(2.5), R"(<Value type="double">2.5</Value>)", varDouble},
        {"uint32", TVariant(uint32_t(7)), R"(<Value type="uint32">7</Value>)", varInt64},
        {"uint64", TVariant(uint64_t(18446744073709551615ULL)),
         R"(<Value type="uint64">18446744073709551615</Value>)", varUInt64},
        {"date", TVariant::FromDate(EncodeDateTime(2024, 1, 31, 12)),
         R"(<Value type="date">2024-01-31T12:00:00.000Z</Value>)", varDate},
        {"strings", two,
         "<Value kind=\"array\" type=\"string\">\n    <Value0>a</Value0>\n    <Value1>b</Value1>\n  </Value>",
         varArray | varOleStr},
        {"variants", mixed,
         "<Value kind=\"array\" type=\"variant\">\n    <Value0 type=\"int\">5</Value0>\n    <Value1 "
         "type=\"date\" />\n"
         "    <Value2>z</Value2>\n  </Value>",
         varArray | varVariant},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXmlPlain p;
        p.Value = c.value;
        // Written with soXML alone, so that null and empty variants appear in the text too.
        const QString text = Xml(p, soXML);
        // A search for the element is enough, as the other properties of the object stand in the
        // same text.
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.element))) << c.what << "\n" << text.toStdString();
        TXmlPlain back;
        back.FromString(text, DefinitionRead);
        EXPECT_EQ(back.Value.VType(), c.readType) << c.what;
        // Null, empty and array variants are checked by type alone in this loop; the contents of
        // arrays are compared further down.
        if (c.readType != varEmpty && c.readType != varNull && !c.value.IsArray()) {
            EXPECT_TRUE(back.Value.SameValue(c.value)) << c.what;
        }
    }
    // An array keeps every place, a date without value included, and so does the top.
    TXmlPlain p;
    // Two arrays in one object also check that the elements of one do not end up in the other.
    p.Value = mixed;
    p.Values = two;
    TXmlPlain back;
    back.FromString(Xml(p, soXML), DefinitionRead);
    ASSERT_EQ(back.Value.ArrayCount(), 3);
    // The middle element is the date that was written without text. Had it been skipped, "z" would
    // have moved to place 1 and the count would be 2.
    EXPECT_EQ(back.Value.GetElement(1).VType(), varDate);
    EXPECT_EQ(back.Value.GetElement(2).AsString(), QStringLiteral("z"));
    // The elements of Values are called Value0 and so on, without the final s, just like those of
    // the property Value.
    EXPECT_TRUE(Xml(p, soXML).contains(
        QStringLiteral("<Values kind=\"array\" type=\"string\">\n    <Value0>a</Value0>")));
    TXmlPlain noDate;
    // A missing date as the property's own value is written like the empty array element above,
    // and must return as a date rather than as an empty variant.
    noDate.Value = TVariant::FromDate(NoDate);
    EXPECT_TRUE(Xml(noDate, soXML).contains(QStringLiteral(R"(<Value type="date" />)")));
    TXmlPlain noDateBack;
    noDateBack.FromString(Xml(noDate, soXML), DefinitionRead);
    EXPECT_EQ(noDateBack.Value.VType(), varDate);
    EXPECT_TRUE(IsNoDate(noDateBack.Value.RawDouble()));
    // Unknown type names are refused.
    EXPECT_THROW(back.FromString(QStringLiteral(R"(<object><Value type="variant">1</Value></object>)"),
                                 DefinitionRead),
                 ESerializationError);
    // An unknown element type raises ESerializationError, whereas a known type whose text does not
    // convert raises EConvertError.
    EXPECT_THROW(
        back.FromString(QStringLiteral(R"(<object><Value kind="array" type="weird">AQID</Value></object>)"),
                        DefinitionRead),
        ESerializationError);
}

TEST(SerializationXML, ByteArraysCharactersAndLargeUnsigned) {
    TRich r;
    // Byte arrays are written as Base64 in one element, not as an element per byte: the three
    // bytes 1, 2, 3 become the four characters AQID.
    r.Bytes = {1, 2, 3};
    const QString text = Xml(r);
    EXPECT_TRUE(text.contains(QStringLiteral(R"(<Bytes kind="array" type="byte">AQID</Bytes>)")))
        << text.toStdString();
    TRich back;
    back.FromString(text, DefinitionRead);
    EXPECT_EQ(back.Bytes, (TBytes{1, 2, 3}));

    TXmlPlain p;
    // The largest 64-bit unsigned number, 2^64 - 1. A detour through a signed integer or a double
    // would not bring it back exactly.
    p.Huge = 18446744073709551615ULL;
    p.Letter = QChar(u'é');
    // XML parsers turn a carriage return and line feed into a single line feed, and careless
    // trimming would drop the outer spaces. The text has to survive both.
    p.Text = QStringLiteral("  two\r\nlines ");
    TXmlPlain pb;
    pb.FromString(Xml(p), DefinitionRead);
    EXPECT_EQ(pb.Huge, p.Huge);
    EXPECT_EQ(pb.Letter, p.Letter);
    EXPECT_EQ(pb.Text, p.Text);
    // An empty character element gives the character 0; white space alone is a text of its own.
    TXmlPlain empty;
    empty.Letter = QLatin1Char('x');
    empty.FromString(QStringLiteral("<object><Letter/><Text> </Text></object>"), DefinitionRead);
    EXPECT_EQ(empty.Letter, QChar(0));
    EXPECT_EQ(empty.Text, QStringLiteral(" "));
}

// One set of read options must understand the output of three sets of write options, for plain
// objects, nested collections and lists.
TEST(SerializationXML, RoundTripsOfTheSampleClasses) {
    // The casts give the elements of the braced list one common type, which the range loop needs
    // to deduce it.
    for (TSerializationOptions write : {TSerializationOptions(DefinitionWrite), TSerializationOptions(soXML),
                                        TSerializationOptions(soPreferText | soIgnoreEmptyValues | soXML)}) {
        TRich r;
        r.When = EncodeDateTime(2023, 5, 6, 7, 8, 9, 10);
        // Zero is not the default of Size, which is 5. If it were dropped as an empty value, the
        // object read back would have 5.
        r.Size = 0;
        r.SetValue(TVariant(int64_t(-9)));
        // The empty string in the middle must keep its place, or the list would come back with two
        // lines.
        r.Lines = QStringList{QStringLiteral("a"), QString(), QStringLiteral("ü")};
        r.Big = -42;
        r.Unsigned = 4000000000u;
        r.Money = TCurrency::FromDouble(-1.25);
        r.Maybe = QStringLiteral("m");
        r.Data()->WriteBuffer(QByteArray(100, 'q'));
        r.Child()->Count = 8;
        TRich back;
        back.FromString(r.ToString(write), DefinitionRead);
        EXPECT_EQ(back.When, r.When);
        EXPECT_EQ(back.Size, 0);
        EXPECT_EQ(back.Value().AsInt64(), -9);
        EXPECT_EQ(back.Lines, r.Lines);
        EXPECT_EQ(back.Big, -42);
        EXPECT_EQ(back.Unsigned, 4000000000u);
        EXPECT_EQ(back.Money.Value, r.Money.Value);
        EXPECT_EQ(back.Data()->Bytes(), r.Data()->Bytes());
        EXPECT_EQ(back.Child()->Count, 8);

        // Collections held by an object: the items are created anew while reading, then compared
        // by count and content.
        THolder h;
        h.Name = QStringLiteral("holder");
        h.Fields()->Add()->Name = QStringLiteral("f1");
        h.Pairs()->Add(QStringLiteral("p"), 3);
        THolder hb;
        hb.FromString(h.ToString(write), DefinitionRead);
        EXPECT_EQ(hb.Name, QStringLiteral("holder"));
        ASSERT_EQ(hb.Fields()->Count(), 1);
        EXPECT_EQ(hb.Fields()->Get(0)->Name, QStringLiteral("f1"));
        ASSERT_EQ(hb.Pairs()->_Count(), 1);
        EXPECT_EQ(hb.Pairs()->Item(0)->Rank, 3);

        TNamedList list(false);
        list.Title = QStringLiteral("t");
        list.Add(QStringLiteral("a"), 1);
        list.Add(QStringLiteral("b"), 2);
        // Read by a list that checks first and by one that adopts the items read once.
        for (bool adopts : {false, true}) {
            TNamedList lb(false, adopts);
            // The list already has an item before reading. A final count of 2, not 3, shows that
            // reading replaces the contents instead of appending to them.
            lb.Add(QStringLiteral("old"));
            lb.FromString(list.ToString(write), DefinitionRead);
            EXPECT_EQ(lb.Title, QStringLiteral("t"));
            ASSERT_EQ(lb._Count(), 2);
            EXPECT_EQ(lb.Item(1)->Name, QStringLiteral("b"));
            EXPECT_EQ(lb.Item(1)->Rank, 2);
        }
    }
    // A simple list is its items, named after the list.
    TNamedList simple;
    // Rank and Title stay at their defaults and are therefore missing from the expected text.
    simple.Add(QStringLiteral("a"));
    EXPECT_EQ(Xml(simple), Root("TNamedList", QStringLiteral("  <items>\n    <item0>\n      <Name>a</Name>\n"
                                                             "    </item0>\n  </items>\n")));
}

// Text that is not well-formed raises EXMLParseException, while a well-formed document with a bad
// value raises EConvertError. Neither may change the target.
TEST(SerializationXML, DamagedOrForeignDocuments) {
    for (const char* text :
         {"not xml", "", "<object><Count>5</Count>", "<object><Count>5</Flag></object>", "\x01\xff"}) {
        SCOPED_TRACE(text);
        TSample s;
        s.Count = 42;
        // Latin-1 turns each byte into one character, so the last case hands the parser a control
        // character that XML 1.0 forbids.
        EXPECT_THROW(s.FromString(QString::fromLatin1(text), DefinitionRead), EXMLParseException) << text;
        EXPECT_EQ(s.Count, 42);
    }
    // Well-formed XML without an "object" element reads as an empty document.
    TSample s;
    s.Count = 42;
    // An empty document is no error, but it still resets: Count falls from 42 to its default of 0.
    s.FromString(QStringLiteral("<other><Count>5</Count></other>"), DefinitionRead);
    EXPECT_EQ(s.Count, 0);
    // Numbers with letters do not convert, and nothing is taken.
    TSample n;
    // The text sets Flag to False before the bad number, so a Flag that is still true shows that
    // nothing was assigned.
    n.Flag = true;
    EXPECT_THROW(
        n.FromString(QStringLiteral("<object><Flag>False</Flag><Count>5x</Count></object>"), DefinitionRead),
        EConvertError);
    EXPECT_TRUE(n.Flag);
    // The same in the last item of a list, for a list that checks first and one that adopts.
    for (bool adopts : {false, true}) {
        // The first item of the text is good and only the second fails. Even the list that adopts
        // what it reads has to hold on to "kept" until all items have converted.
        TNamedList list(true, adopts);
        list.Add(QStringLiteral("kept"), 1);
        TNamedList source;
        source.Add(QStringLiteral("a"), 2);
        source.Add(QStringLiteral("b"), 3);
        const QString text = Xml(source).replace(QStringLiteral("<Rank>3</Rank>"), QStringLiteral("<Rank>3x</Rank>"));
        // Guards the replacement: if Rank were ever written differently, nothing would be damaged
        // and the check below would fail for a misleading reason.
        ASSERT_TRUE(text.contains(QStringLiteral("3x")));
        EXPECT_THROW(list.FromString(text, DefinitionRead), EConvertError);
        ASSERT_EQ(list._Count(), 1);
        EXPECT_EQ(list.Item(0)->Name, QStringLiteral("kept"));
    }
    // Comments and declarations of other writers are no elements.
    n.FromString(
        QStringLiteral("<?xml version=\"1.0\"?><!-- c --><Object><!-- c --><count>6</count></Object>"),
        DefinitionRead);
    // Also shows that element names match without regard to case, here "Object" and "count", and
    // that an object can be read again after a failed read.
    EXPECT_EQ(n.Count, 6);
}

// Lets xmllint judge the files, so that an error shared by the writer and the reader here cannot
// go unnoticed. The tool must be installed, or the test fails.
TEST(SerializationXML, OutputIsWellFormedForAStandardReader) {
    TRich r;
    r.When = EncodeDateTime(2024, 1, 31, 12);
    r.SetValue(TVariant(QStringLiteral("<&>\"'")));
    r.Lines = QStringList{QStringLiteral("x & y"), QStringLiteral("東京")};
    r.Data()->WriteBuffer(QByteArray(200, '\x7f'));
    // XML does not allow this sequence literally in character data, so the writer has to escape
    // its ">".
    r.Child()->Empty = QStringLiteral("]]>");
    THolder h;
    h.Fields()->Add()->Name = QStringLiteral("f");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    // The casts bring two different classes to one pointer type for the braced list.
    for (TYRPersistent* obj : {static_cast<TYRPersistent*>(&r), static_cast<TYRPersistent*>(&h)}) {
        const QString file = dir.filePath(QStringLiteral("doc%1.xml").arg(n++));
        obj->SaveToFile(file, DefinitionWrite);
        // With --noout the tool prints no document; its exit code is 0 when the file parses.
        const TToolResult lint = RunTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
        ASSERT_TRUE(lint.Started);
        EXPECT_EQ(lint.ExitCode, 0) << lint.Errors.toStdString();
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.startsWith("<object ")); // no declaration, no byte-order mark
    }
}

} // namespace

#include "XMLSerializationTests.moc"
