// The JSON writer's texts byte for byte: stored files and peers read them, so every property kind,
// option set, escape, number form, null and nesting is compared with a fixed text
// (data/serialization/WrittenTexts.txt), and every row's text reads back into its class.
#include "Common/tests/TestObjects.h"

#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <utility>

namespace {

// Builds objects of the test classes, writes each as JSON under an option set and compares the
// bytes with the text stored under the row's name. The Fill functions set up the objects, the Row
// functions pair an object with its options and a read back step, and Rows lists the results. The
// first test looks up each row in the map from FixedTexts, so a row and its heading in the file
// must be added or renamed together. The second test drives the writing context by hand, with
// calls left out or refused, and compares what remains.
constexpr TSerializationOptions W = SerializeWriteOptions;
constexpr TSerializationOptions R = SerializeReadOptions;

// The fixed texts by row name. The file holds "=== name" lines, each followed by its text; a line
// break inside a text stands for the CR LF of the indented form.
std::map<QByteArray, QByteArray> FixedTexts() {
    QFile file(QStringLiteral(QUORVANE_TEST_DATA "/serialization/WrittenTexts.txt"));
    // A function that returns a value cannot use the ASSERT macros, so a missing file is reported
    // here and the run goes on with an empty map; the first row then stops the test because its
    // name is not found.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    std::map<QByteArray, QByteArray> texts;
    QByteArray name;
    QByteArray text;
    // Stores the text gathered so far under its name. It runs at each heading, before the name
    // changes, and once more at the end for the last text. An empty name means that no heading has
    // come yet.
    auto flush = [&] {
        if (name.isEmpty()) return;
        // The loop below adds a break after every line, and the last one does not belong to the
        // text. Only one goes, so an empty line before the next heading would count as part of the
        // text.
        if (text.endsWith('\n')) text.chop(1);
        texts[name] = text.replace("\n", "\r\n");
    };
    QByteArray all = file.readAll();
    // Without this the break that ends the file would give split an empty last line, and the last
    // text would be compared with a CR LF too many.
    if (all.endsWith('\n')) all.chop(1);
    for (const QByteArray& line : all.split('\n')) {
        if (line.startsWith("=== ")) {
            flush();
            name = line.mid(4);
            text.clear();
            continue;
        }
        text += line + '\n';
    }
    flush();
    return texts;
}

QString Escapes() {
    // Quote, backslash, controls, Latin-1, a BMP symbol and a pair.
    return QStringLiteral("q\"b\\c\x01\n\t\x7f\u00e9\u20ac") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("end");
}

void FillSample(TSample& ASample) {
    ASample.Count = -42;
    ASample.Ratio = 0.1;
    ASample.Whole = 1e15;
    ASample.Empty = Escapes();
    ASample.Flag = true;
}

void FillRich(TRich& ARich) {
    ARich.When = EncodeDateTime(2024, 2, 29, 23, 59, 58, 999);
    ARich.Size = 7;
    ARich.Shade = TRich::shLight;
    ARich.Options = TRich::TOptions(TRich::opA | TRich::opC);
    TVariant arr = TVariant::CreateArray(varInteger, 0, 2);
    for (int i = 0; i < 3; ++i) arr.PutElement(i, TVariant(-i));
    ARich.SetValue(arr);
    ARich.Bytes = {0, 255, 10, 13};
    ARich.Lines = QStringList{QStringLiteral("one"), QString(), Escapes()};
    ARich.Big = std::numeric_limits<qint64>::min();
    ARich.Unsigned = std::numeric_limits<quint32>::max();
    ARich.Money = TCurrency::FromDouble(12.34);
    ARich.Secret = QStringLiteral("never");
    ARich.Maybe = QStringLiteral("show");
    ARich.Data()->WriteBuffer(QByteArray(100, 'x'));
    ARich.Child()->Count = 3;
    ARich.Child()->Ratio = -2.5e-7;
}

void FillKinds(TKinds& AKinds) {
    // Signed kinds get their lowest value and unsigned ones their highest, up to
    // 18446744073709551615 for Huge, which is beyond what a signed 64-bit number can hold.
    AKinds.Small = -32768;
    AKinds.Tiny = -128;
    AKinds.Octet = 255;
    AKinds.Word = 65535;
    AKinds.Huge = std::numeric_limits<quint64>::max();
    AKinds.Letter = 'z';
    AKinds.Wide = QChar(0x263A);
    AKinds.Single = 0.3f;
    AKinds.Day = EncodeDateTime(1999, 12, 31);
    // In Delphi's date count day zero is 1899-12-30, so this value stands for a time of day
    // without a date.
    AKinds.Hour = EncodeDateTime(1899, 12, 30, 6, 30);
    // C3 A9 is a complete UTF-8 sequence, C3 followed by a bracket is a cut one and FF occurs in
    // no UTF-8 text, so a single value covers bytes that decode and bytes that do not.
    AKinds.Ansi = QByteArray("utf-8 \xc3\xa9, broken \xc3( and \xff");
    AKinds.Ints = {1, -2, 3};
    AKinds.Longs = {int64_t(1) << 40};
    AKinds.Doubles = {0.5, -1.25};
    AKinds.Strings = {QStringLiteral("a"), QStringLiteral("\u00fc")};
    AKinds.Titled()->Title = QStringLiteral("titled");
    AKinds.Titled()->Add(QStringLiteral("first"), 1);
    auto* names = new TCountedNames(true);
    static_cast<TNamed*>(names->_Add())->Name = QStringLiteral("n1");
    IUnknown& namesRef = *names; // a reference: the cast to the virtual base needs no null test
    AKinds.Names = TRef<IUnknown>(&namesRef);
    auto* listing = new TCountedNames(false);
    listing->Title = QStringLiteral("listing");
    static_cast<TNamed*>(listing->_Add())->Rank = 9;
    IUnknown& listingRef = *listing;
    AKinds.Listing = TRef<IUnknown>(&listingRef);
}

void FillHolder(THolder& AHolder) {
    AHolder.Name = QStringLiteral("holder");
    AHolder.Fields()->Add()->Name = QStringLiteral("f1");
    AHolder.Fields()->Add()->Name = QString();
    AHolder.Pairs()->Add(QStringLiteral("p"), 2);
    AHolder.Pairs()->Add(QString(), 0);
}

void FillGroups(TGroupList& AGroups) {
    static_cast<TGroup*>(AGroups._Add())->Members()->Add(QStringLiteral("m"), 1);
    AGroups._Add();
}

// A row: the text its object gives under its options, and the class it reads back into.
struct TRow {
    // Only the pointer is kept, so the name has to outlive the row; the rows pass string literals.
    // It is also the key looked up in the fixed texts.
    const char* Name;
    std::function<QString()> Write;
    // Null where there is no read back: texts that belong to no class of their own, and the one
    // text the reader refuses.
    std::function<void(const QString&)> ReadBack;
};

// A row of an object that AMake makes and AFill fills; it reads back into a new one.
template <class T>
TRow MadeRow(const char* AName, std::function<std::unique_ptr<T>()> AMake, std::function<void(T&)> AFill,
             TSerializationOptions AOptions) {
    // The lambdas capture copies, because they run after this call has returned and its parameters
    // are gone. Reading back uses R whatever the row was written with, and the new object is
    // dropped at once: the read passes if it raises nothing.
    return TRow{AName,
                [AMake, AFill, AOptions] {
                    const std::unique_ptr<T> obj = AMake();
                    // A row passes nullptr for an object left as it was made; calling an empty
                    // std::function would throw std::bad_function_call.
                    if (AFill) AFill(*obj);
                    return obj->ToString(AOptions);
                },
                [AMake](const QString& AText) { AMake()->FromString(AText, R); }};
}

// For classes with a default constructor. A null AFill stays null through the move, so MadeRow
// still sees that there is nothing to fill.
template <class T> TRow ObjectRow(const char* AName, std::function<void(T&)> AFill, TSerializationOptions AOptions) {
    return MadeRow<T>(AName, [] { return std::make_unique<T>(); }, std::move(AFill), AOptions);
}

// TNamedList takes its flag at construction, so the factory captures it; the list that reads the
// text back is then made with the same flag as the one that wrote it.
TRow ListRow(const char* AName, std::function<void(TNamedList&)> AFill, TSerializationOptions AOptions, bool ASimple) {
    return MadeRow<TNamedList>(AName, [ASimple] { return std::make_unique<TNamedList>(ASimple); }, std::move(AFill),
                               AOptions);
}

// The value travels as a property of a TRich whose other members stay untouched, so the text is an
// object around the variant and can be read back as one. VariantTextRow writes the value alone and
// has no such class.
TRow VariantRow(const char* AName, const TVariant& AValue, TSerializationOptions AOptions) {
    return ObjectRow<TRich>(AName, [AValue](TRich& ARich) { ARich.SetValue(AValue); }, AOptions);
}

TRow VariantTextRow(const char* AName, const TVariant& AValue, TSerializationOptions AOptions) {
    return TRow{AName, [AValue, AOptions] { return VariantToString(AValue, AOptions); }, nullptr};
}

TVariant VariantArray(TVarType AType, std::initializer_list<TVariant> AItems) {
    // The upper bound is inclusive, hence the minus one: three items give 0 to 2, and an empty
    // list gives 0 to -1, the bounds the variant.emptyarray row passes directly.
    TVariant arr = TVariant::CreateArray(AType, 0, int32_t(AItems.size()) - 1);
    int32_t i = 0;
    for (const TVariant& v : AItems) arr.PutElement(i++, v);
    return arr;
}

TVariant NestedVariants() {
    return VariantArray(varVariant, {TVariant(1), VariantArray(varVariant, {TVariant(QStringLiteral("in")), TVariant::Null()}),
                                     VariantArray(varOleStr, {TVariant(QStringLiteral("s"))})});
}

// Floats at the edges of the forms: exponents, small values, signs, non-finite values.
TRow FloatRow(const char* AName, double AValue) {
    // Only Ratio is set. The text is read back too, so even for the NaN and infinity rows it must
    // be something the reader takes.
    return ObjectRow<TSample>(AName, [AValue](TSample& ASample) { ASample.Ratio = AValue; }, soJSON);
}

// A document written through the context alone, as the record stream writers write theirs: a
// block, a list of blocks, and a block that is written and then deleted.
TRow ContextRow(const char* AName, TSerializationOptions AOptions) {
    return TRow{AName, [AOptions] {
                    auto c = GetClass(AOptions)(AOptions);
                    // A null parent stands for the top level of the document; the element returned
                    // is what later writes name as their parent.
                    TElement meta = c->WriteBlockBegin(nullptr, "meta", 2, saClass);
                    c->WriteVariant(meta, "fields", TVariant(QStringLiteral("A,B")), saValue);
                    c->WriteBlockEnd(meta, "meta");
                    TElement list = c->WriteListBegin(nullptr, "records", 2, saList);
                    for (int i = 0; i < 2; ++i) {
                        TElement item = c->WriteListElementBegin(list, "record", i, saCollectionItem);
                        c->WriteInteger(item, "A", i, saValue);
                        c->WriteUnicodeString(item, "B", QStringLiteral("b%1").arg(i), saValue);
                        c->WriteListElementEnd(item);
                    }
                    c->WriteListEnd(list);
                    TElement gone = c->WriteBlockBegin(nullptr, "gone", 1, saClass);
                    c->WriteBlockEnd(gone, "gone");
                    // The block can be taken out at this point because it has been ended, has no
                    // members and is the last thing written. The member that follows shows how the
                    // text goes on after the removal.
                    if (c->IsElementEmpty(gone)) c->DeleteBlock(nullptr, "gone");
                    c->WriteBoolean(nullptr, "last", false, saValue);
                    TMemoryStream out;
                    c->Write(out, nullptr);
                    return QString::fromUtf8(out.Bytes());
                },
                nullptr};
}

std::vector<TRow> Rows() {
    constexpr TSerializationOptions P = W | soPrettyJSON;
    constexpr TSerializationOptions All = soJSON;
    constexpr TSerializationOptions AllPretty = soJSON | soPrettyJSON;
    return {
        ObjectRow<TSample>("sample", FillSample, W),
        ObjectRow<TSample>("sample.all", FillSample, All),
        ObjectRow<TSample>("sample.pretty", FillSample, P),
        ObjectRow<TSample>("sample.signature", FillSample, W | soSignature),
        ObjectRow<TSample>("sample.signature.pretty", FillSample, P | soSignature),
        // A lone surrogate half is written as the unit it is (and the reader refuses it).
        TRow{"sample.lonehalf",
             [] {
                 TSample s;
                 s.Empty = QChar(0xD800);
                 return s.ToString(W);
             },
             nullptr},
        ObjectRow<TSample>("sample.empty", nullptr, W),
        ObjectRow<TSample>("sample.empty.pretty", nullptr, P),
        ObjectRow<TSample>("sample.empty.all", nullptr, All),
        ObjectRow<TRich>("rich", FillRich, W),
        ObjectRow<TRich>("rich.all", FillRich, All),
        ObjectRow<TRich>("rich.pretty", FillRich, P),
        ObjectRow<TRich>("rich.all.pretty", FillRich, AllPretty),
        ObjectRow<TRich>("rich.simplevariant", FillRich, W | soSimpleVariant),
        ObjectRow<TRich>("rich.empty", nullptr, W),
        ObjectRow<TRich>("rich.empty.all", nullptr, All),
        ObjectRow<TRich>("rich.empty.all.pretty", nullptr, AllPretty),
        ObjectRow<TKinds>("kinds", FillKinds, W),
        ObjectRow<TKinds>("kinds.all", FillKinds, All),
        ObjectRow<TKinds>("kinds.pretty", FillKinds, P),
        ObjectRow<TKinds>("kinds.simplevariant", FillKinds, W | soSimpleVariant),
        ObjectRow<TKinds>("kinds.empty", nullptr, W),
        ObjectRow<TKinds>("kinds.empty.all", nullptr, All),
        ObjectRow<TKinds>("kinds.empty.all.pretty", nullptr, AllPretty),
        ObjectRow<THolder>("holder", FillHolder, W),
        ObjectRow<THolder>("holder.all", FillHolder, All),
        ObjectRow<THolder>("holder.pretty", FillHolder, P),
        ObjectRow<THolder>("holder.empty", nullptr, W),
        ObjectRow<THolder>("holder.empty.all", nullptr, All),
        ObjectRow<THolder>("holder.empty.all.pretty", nullptr, AllPretty),
        ObjectRow<TGroupList>("groups", FillGroups, W),
        ObjectRow<TGroupList>("groups.all", FillGroups, All),
        ObjectRow<TGroupList>("groups.pretty", FillGroups, P),
        ObjectRow<TGroupList>("groups.empty.all", nullptr, All),
        ObjectRow<TGroupList>("groups.empty.all.pretty", nullptr, AllPretty),
        ListRow("list", [](TNamedList& AList) { AList.Add(QStringLiteral("a"), 1), AList.Add(QString()); }, W, true),
        ListRow("list.all.pretty", [](TNamedList& AList) { AList.Add(QStringLiteral("a"), 1); }, AllPretty, true),
        ListRow("list.empty", nullptr, W, true),
        ListRow("list.empty.all", nullptr, All, true),
        ListRow("list.titled", [](TNamedList& AList) { AList.Title = QStringLiteral("t"), AList.Add(QStringLiteral("a")); },
                            W, false),
        ListRow("list.titled.pretty", [](TNamedList& AList) { AList.Add(QStringLiteral("a")); }, P, false),
        ListRow("list.titled.empty", nullptr, W, false),
        ListRow("list.titled.empty.all", nullptr, All, false),
        VariantRow("variant.smallint", TVariant::FromSmallint(-300), W),
        VariantRow("variant.shortint", TVariant::FromShortInt(-3), W),
        VariantRow("variant.byte", TVariant::FromByte(200), W),
        VariantRow("variant.word", TVariant::FromWord(60000), W),
        VariantRow("variant.uint32", TVariant(uint32_t(4000000000u)), W),
        VariantRow("variant.int64", TVariant(int64_t(-9000000000000000000)), W),
        VariantRow("variant.uint64", TVariant(uint64_t(18000000000000000000u)), W),
        VariantRow("variant.single", TVariant(0.1f), W),
        VariantRow("variant.double", TVariant(-1e300), W),
        VariantRow("variant.currency", TVariant(TCurrency::FromDouble(-0.05)), W),
        VariantRow("variant.date", TVariant::FromDate(EncodeDateTime(2000, 1, 1, 0, 0, 0, 1)), W),
        VariantRow("variant.date.simple", TVariant::FromDate(EncodeDateTime(2000, 1, 1, 0, 0, 0, 1)), W | soSimpleVariant),
        VariantRow("variant.nodate", TVariant::FromDate(NoDate), W),
        VariantRow("variant.text", TVariant(Escapes()), W),
        VariantRow("variant.ansi", TVariant::FromAnsi(QByteArray("a\xc3\xa9\"")), W),
        VariantRow("variant.false", TVariant(false), W),
        VariantRow("variant.null", TVariant::Null(), W),
        VariantRow("variant.empty.all", TVariant(), All),
        VariantRow("variant.strings", VariantArray(varOleStr, {TVariant(QStringLiteral("x")), TVariant(Escapes())}), W),
        VariantRow("variant.nested", NestedVariants(), W),
        VariantRow("variant.nested.pretty", NestedVariants(), P),
        VariantRow("variant.nested.simple", NestedVariants(), W | soSimpleVariant),
        VariantRow("variant.doubles", VariantArray(varDouble, {TVariant(1.5), TVariant(-2.0)}), W),
        VariantRow("variant.emptyarray", TVariant::CreateArray(varInteger, 0, -1), All),
        VariantTextRow("variant.text.alone", TVariant(Escapes()), All),
        VariantTextRow("variant.nested.alone", NestedVariants(), All),
        VariantTextRow("variant.nested.alone.pretty", NestedVariants(), AllPretty),
        FloatRow("float.tiny", 1e-7),
        FloatRow("float.small", 0.00001),
        FloatRow("float.negative", -123456.789),
        FloatRow("float.big", 123456789012345678.0),
        FloatRow("float.third", 1.0 / 3),
        FloatRow("float.subnormal", 5e-324),
        FloatRow("float.nan", std::nan("")),
        FloatRow("float.infinity", -std::numeric_limits<double>::infinity()),
        ContextRow("context", W),
        ContextRow("context.pretty", P),
    };
}

TEST(SerializationJSONTexts, EveryKindAndOptionSetWritesItsFixedText) {
    const std::map<QByteArray, QByteArray> texts = FixedTexts();
    for (const TRow& row : Rows()) {
        SCOPED_TRACE(row.Name);
        const QByteArray written = row.Write().toUtf8();
        const auto fixed = texts.find(row.Name);
        // Without a fixed text there is nothing to compare and the test stops, leaving later rows
        // unrun; the message carries the written text, so it can be checked and copied into the
        // data file. A difference in the next line only fails its row, and the loop goes on.
        ASSERT_NE(fixed, texts.end()) << "no fixed text; written:\n" << written.constData();
        EXPECT_EQ(written, fixed->second);
        if (row.ReadBack) {
            EXPECT_NO_THROW(row.ReadBack(QString::fromUtf8(written)));
        }
    }
}

// The writer puts each member into the text as it comes: a block left without its end call is
// closed by the next write into its parent, a write into a closed block raises, a variant that
// cannot be written leaves nothing of itself, and only the block written last can be taken back.
TEST(SerializationJSONTexts, ContextWritesIntoTheBlockItNames) {
    auto c = GetClass(W)(W);
    // Never ended by a call of its own: beginning the list below at the top level closes it.
    TElement open = c->WriteBlockBegin(nullptr, "open", 1, saClass);
    c->WriteInteger(open, "a", 1, saValue);
    TElement list = c->WriteListBegin(nullptr, "list", 1, saList);
    // The list has closed this block, so naming it as a parent raises, although the same kind of
    // call worked two lines earlier.
    EXPECT_THROW(c->WriteInteger(open, "late", 2, saValue), ESerializationError);
    // Two elements that can be written come before an object that cannot, so the failure comes
    // when part of the array may already be in the text.
    TVariant mixed = TVariant::CreateArray(varVariant, 0, 2);
    mixed.PutElement(0, TVariant(1));
    mixed.PutElement(1, TVariant(QStringLiteral("a")));
    TSample object;
    mixed.PutElement(2, TVariant::FromObject(&object));
    TElement item = c->WriteListElementBegin(list, "item", 0, saCollectionItem);
    c->WriteInteger(item, "b", 2, saValue);
    EXPECT_THROW(c->WriteVariant(item, "bad", mixed, saValue), ESerializationError);
    // Follows the failed write directly; the final "b":2,"good":3 shows that neither a comma nor a
    // part of the array stayed behind.
    c->WriteVariant(item, "good", TVariant(3), saValue);
    c->WriteListElementEnd(item);
    c->WriteListEnd(list);
    // The list was written after this block, so taking it out is refused. The empty block below
    // can go because nothing follows it.
    EXPECT_THROW(c->DeleteBlock(nullptr, "open"), ESerializationError);
    TElement empty = c->WriteBlockBegin(nullptr, "empty", 1, saClass);
    c->WriteBlockEnd(empty, "empty");
    EXPECT_TRUE(c->IsElementEmpty(empty));
    c->DeleteBlock(nullptr, "empty");
    TMemoryStream out;
    c->Write(out, nullptr);
    EXPECT_EQ(out.Bytes(), QByteArray(R"({"open":{"a":1},"list":[{"b":2,"good":3}]})"));
}

} // namespace
