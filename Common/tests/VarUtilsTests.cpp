// Tests of the variant helpers: no value, booleans, and the conversions to texts, dates, integers
// and booleans.
#include "Common/Common.Utils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

// The tests read and write texts in the US locale and restore the process's locale after.
class VarUtilsFixture : public testing::Test {
protected:
    // The old locale has to be read before SetLocale replaces it. In the other order fSaved would
    // hold the US locale, and TearDown would leave that behind for the rest of the process.
    void SetUp() override {
        fSaved = TVariant::ConversionLocale();
        TVarUtils::SetLocale(0x0409);
    }
    // GoogleTest calls this after a failed assertion too, so a test may switch to another locale
    // in its body, as V2Float and SetLocale do, without putting the old one back itself.
    void TearDown() override { TVarUtils::SetLocale(fSaved); }

private:
    QLocale fSaved;
};

using VarUtilsTests = VarUtilsFixture;
using VarUtilsConversion = VarUtilsFixture;
using VarUtilsArrays = VarUtilsFixture;
using VarUtilsStreams = VarUtilsFixture;

// A counted object with no behaviour of its own. Tests take an IUnknown pointer from it, put that
// into variants and read RefCount to see whether a reference was kept or lost.
class TThing : public TInterfacedObject {};

// A stream that claims ten bytes and delivers none.
class TBrokenStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t) override { return 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    // Read does not keep this promise: a caller that sizes its buffer by the ten bytes receives
    // none of them, which is the short read that the StreamToVariant test needs.
    int64_t Size() override { return 10; }
    void SetSize(int64_t) override {}
};

// Builds a byte array whose bounds run from low to low + count - 1: {7, 8} with low 3 gives the
// bounds 3 and 4. PutElement takes an index within those bounds, not an offset from zero, so the
// counter starts at low.
TVariant Bytes(std::initializer_list<uint8_t> bytes, int32_t low = 0) {
    TVariant result = TVariant::CreateArray(varByte, low, low + int32_t(bytes.size()) - 1);
    int32_t i = low;
    for (uint8_t b : bytes)
        result.PutElement(i++, TVariant::FromByte(b));
    return result;
}

// Zero-based array of four-byte integers. The tests use it where the width of an element matters,
// as when its raw bytes are read or two arrays are compared.
TVariant Integers(std::initializer_list<int32_t> values) {
    TVariant result = VarCreateVector(varInteger, int32_t(values.size()));
    int32_t i = 0;
    for (int32_t v : values)
        result.PutElement(i++, v);
    return result;
}

// Zero-based array in which each element keeps its own variant type, so {"a", 1} holds a text
// beside an integer.
TVariant Variants(std::initializer_list<TVariant> values) {
    TVariant result = VarCreateVector(varVariant, int32_t(values.size()));
    int32_t i = 0;
    for (const TVariant& v : values)
        result.PutElement(i++, v);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Type tests

TEST_F(VarUtilsTests, NoValueTest) {
    // Declared ahead of the table, so the object outlives the variants that refer to it; locals
    // are destroyed in reverse order.
    const TRef<TThing> thing = MakeRef<TThing>();
    IUnknown* const probe = thing.get();
    // A zero date, an empty text and a null interface of either type count as no value. The number
    // 0, false, a single space and an array without elements do count as values, so the helper
    // must not test for "zero" or "empty" in general.
    const struct {
        TVariant Value;
        bool HasValue;
    } cases[] = {
        {TVariant(), false},
        {TVariant::Null(), false},
        {TVariant(QString()), false},
        {TVariant::FromAnsi(QByteArray()), false},
        {TVariant::FromDate(NoDate), false},
        {TVariant::FromDate(0.0), false},
        {TVariant(static_cast<IUnknown*>(nullptr)), false},
        {TVariant(static_cast<IUnknown*>(nullptr), varV8Array), false},
        {TVariant(probe), true},
        {TVariant(0), true},
        {TVariant(false), true},
        {TVariant(" "), true},
        {TVariant::FromDate(0.5), true},
        {VarCreateVector(varByte, 0), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(VarHasValue(cases[i].Value), cases[i].HasValue) << "case " << i;
        // The two helpers must stay exact opposites, hence the negated expectation on the same
        // row.
        EXPECT_EQ(VarIsNullOrEmptyOrClear(cases[i].Value), !cases[i].HasValue) << "case " << i;
    }
    // These two are narrower than VarHasValue: the date check is false for Null, and
    // VarIsNullOrEmpty is false for an empty text. Neither can stand in for the other or for
    // VarHasValue.
    EXPECT_TRUE(VarIsNullOrZeroDate(TVariant::FromDate(NoDate)));
    EXPECT_FALSE(VarIsNullOrZeroDate(TVariant::Null()));
    EXPECT_TRUE(VarIsNullOrEmpty(TVariant()));
    EXPECT_FALSE(VarIsNullOrEmpty(TVariant("")));
}

// With one argument only a variant of boolean type passes. The second argument also admits texts,
// but just whole words or the single letters t and f in either case: "Tr" is refused, and so is
// the integer 1.
TEST_F(VarUtilsTests, VarIsBool) {
    EXPECT_TRUE(VarIsBool(TVariant(false)));
    EXPECT_FALSE(VarIsBool(TVariant("True")));
    for (const char* text : {"t", "F", "true", "FALSE"})
        EXPECT_TRUE(VarIsBool(TVariant(text), true)) << text;
    for (const char* text : {"yes", "1", "Tr"})
        EXPECT_FALSE(VarIsBool(TVariant(text), true)) << text;
    EXPECT_FALSE(VarIsBool(TVariant(1), true));
}

// ---------------------------------------------------------------------------------------------
// Conversions with a fallback

TEST_F(VarUtilsConversion, V2Str) {
    const TRef<TThing> thing = MakeRef<TThing>();
    IUnknown* const probe = thing.get();
    // Rows with an interface, an object or an array have no text, so they end in the default, an
    // empty string. Zero dates give an empty string too, although TVariant::AsString would print a
    // time for them.
    const struct {
        TVariant Value;
        const char* Text;
    } cases[] = {
        {TVariant::Null(), ""},
        {TVariant(), ""},
        {TVariant(""), ""},
        {TVariant::FromDate(NoDate), ""},
        {TVariant::FromDate(0.0), ""},
        {TVariant(probe), ""},
        {TVariant(probe, varV8JsObject), ""},
        {TVariant::FromObject(nullptr), ""},
        {VarCreateVector(varByte, 1), ""},
        {TVariant(42), "42"},
        {TVariant(2.5), "2.5"},
        {TVariant::FromAnsi("abc"), "abc"},
    };
    // Read once the table is filled, so it includes the references its rows hold. The same count
    // at the end of the test shows that neither good nor failed conversions left one behind.
    const int32_t held = thing->RefCount();
    for (const auto& c : cases)
        EXPECT_EQ(V2Str(c.Value), QString::fromLatin1(c.Text)) << c.Text;

    const QString fallback = QStringLiteral("none");
    EXPECT_EQ(V2Str(TVariant::Null(), fallback), fallback);
    EXPECT_EQ(V2Str(TVariant(probe), fallback), fallback); // the conversion fails
    EXPECT_EQ(V2Str(TVariant(42), fallback), QStringLiteral("42"));
    // Null gives an empty text here, while 32 hexadecimal digits pass through unchanged, without
    // braces or hyphens being added.
    EXPECT_EQ(V2Guid(TVariant::Null()), QString());
    EXPECT_EQ(V2Guid(TVariant("0123456789abcdef0123456789abcdef")),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(thing->RefCount(), held);
}

TEST_F(VarUtilsConversion, V2DateTime) {
    // What cannot be read as a date ends as NoDate instead of raising. The text row depends on the
    // US locale of the fixture: "3/5/2024" is the fifth of March, not the third of May.
    const struct {
        TVariant Value;
        TDateTime Expected;
    } cases[] = {
        {TVariant::FromDate(0.0), NoDate}, {TVariant::FromDate(45000.75), 45000.75},
        {TVariant::Null(), NoDate},        {TVariant(""), NoDate},
        {TVariant("not a date"), NoDate},  {TVariant("3/5/2024 12:00:00"), EncodeDateTime(2024, 3, 5, 12)},
        {TVariant(45000), 45000.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(V2DateTime(c.Value), c.Expected) << c.Expected;
        // V2Date is held to the same results as V2DateTime, time of day included: 45000.75 must
        // come back with its .75.
        EXPECT_DOUBLE_EQ(V2Date(c.Value), c.Expected) << c.Expected;
    }
}

TEST_F(VarUtilsConversion, V2IntAndV2Int64) {
    // The default 7 differs from every result a real conversion would give, so a row expecting 7
    // proves the fallback. Floating values are cut toward zero, 3.9 to 3 and -3.9 to -3, while the
    // text "3.5" is refused. Booleans, currency and dates fall back although they hold numbers,
    // and so does 5000000000, which is beyond the 32-bit maximum of 2147483647.
    const struct {
        TVariant Value;
        int32_t Default;
        int32_t Expected;
    } ints[] = {
        {TVariant("12x"), 7, 7},
        {TVariant(" 12 "), 7, 12},
        {TVariant("3.5"), 7, 7},
        {TVariant(3.9), 0, 3},
        {TVariant(-3.9), 0, -3},
        {TVariant(2.7f), 0, 2},
        {TVariant(1e20), 7, 7},
        {TVariant(true), 7, 7},
        {TVariant(TCurrency{10000}), 7, 7},
        {TVariant::FromDate(45000), 7, 7},
        {TVariant::Null(), 7, 7},
        {TVariant(int64_t(5000000000)), 7, 7},
        {TVariant(uint64_t(std::numeric_limits<uint64_t>::max())), 7, 7},
        {TVariant::FromWord(65535), 0, 65535},
        {TVariant::FromAnsi("-2147483648"), 0, std::numeric_limits<int32_t>::min()},
    };
    for (size_t i = 0; i < std::size(ints); ++i)
        EXPECT_EQ(V2Int(ints[i].Value, ints[i].Default), ints[i].Expected) << i;

    // The limit is exact: 9223372036854775807 still fits, even when it arrives as an unsigned
    // value, and one more falls back to 7.
    EXPECT_EQ(V2Int64(TVariant("5000000000"), 0), 5000000000);
    EXPECT_EQ(V2Int64(TVariant(5e9), 0), 5000000000);
    EXPECT_EQ(V2Int64(TVariant("9223372036854775808"), 7), 7);
    EXPECT_EQ(V2Int64(TVariant(uint64_t(9223372036854775807ull)), 7), std::numeric_limits<int64_t>::max());
}

TEST_F(VarUtilsConversion, V2Bool) {
    // The fallback is the opposite of the expected answer in this loop and the next, so a text
    // that was not recognised would fail. Number texts count by being zero or not: "-5" is true.
    for (const char* text : {"t", "TRUE", "1", "-5", "true"}) {
        EXPECT_TRUE(V2Bool(TVariant(text), false)) << text;
    }
    for (const char* text : {"f", "0", "False"}) {
        EXPECT_FALSE(V2Bool(TVariant(text), true)) << text;
    }
    // Running both fallbacks shows that the caller's value is returned and not a fixed one. Note
    // that the integer 1 is not converted, though the text "1" is.
    for (const bool fallback : {false, true}) {
        EXPECT_EQ(V2Bool(TVariant("yes"), fallback), fallback);
        EXPECT_EQ(V2Bool(TVariant(1), fallback), fallback);
        EXPECT_EQ(V2Bool(TVariant(""), fallback), fallback);
        EXPECT_EQ(V2Bool(TVariant::Null(), fallback), fallback);
    }
    EXPECT_TRUE(V2Bool(TVariant(true), false));
    EXPECT_TRUE(V2Bool(TVariant::FromAnsi("T"), false));
}

// Every failing row gives the fallback 9.0. A boolean true counts as -1, and currency is stored in
// ten-thousandths, so 15000 becomes 1.5.
TEST_F(VarUtilsConversion, V2Float) {
    const TRef<TThing> thing = MakeRef<TThing>();
    IUnknown* const probe = thing.get();
    const struct {
        TVariant Value;
        double Expected;
    } cases[] = {
        {TVariant("2.5"), 2.5},
        {TVariant(" -1e3 "), -1000.0},
        {TVariant("2,5"), 9.0},
        {TVariant("x"), 9.0},
        {TVariant(true), -1.0},
        {TVariant(TCurrency{15000}), 1.5},
        {TVariant::FromDate(45000.5), 45000.5},
        {TVariant(probe), 9.0},
        {TVariant::Null(), 9.0},
        {TVariant(int64_t(-5)), -5.0},
        {TVariant::FromError(1), 9.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(V2Float(c.Value, 9.0), c.Expected) << c.Expected;
    // Under the German locale the two texts swap roles: the comma is now the decimal sign and
    // "2.5" is refused. A separator that does not fit must lead to the fallback, never to a value
    // such as 25.
    TVarUtils::SetLocale(0x0407);
    EXPECT_DOUBLE_EQ(V2Float(TVariant("2,5"), 9.0), 2.5);
    EXPECT_DOUBLE_EQ(V2Float(TVariant("2.5"), 9.0), 9.0);
}

// ---------------------------------------------------------------------------------------------
// Arrays, bytes and texts

TEST_F(VarUtilsArrays, Sizes) {
    // Arrays give element size times count: ten integers of 4 bytes make 40, three booleans of 2
    // bytes make 6. Unicode text counts two bytes a character here and ANSI text one. The value -1
    // means that no size is known, and arrays of variants report it even when they have no
    // elements.
    const struct {
        TVariant Value;
        int64_t Size;
    } cases[] = {
        {Integers({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), 40},
        {VarCreateVector(varBoolean, 3), 6},
        {VarCreateVector(varUnknown, 2), 16},
        {VarCreateVector(varVariant, 0), -1},
        {VarCreateVector(varVariant, 3), -1},
        {TVariant("abc"), 6},
        {TVariant::FromAnsi("abc"), 3},
        {TVariant(true), 2},
        {TVariant::FromError(1), 4},
        {TVariant(static_cast<IUnknown*>(nullptr), varV8Promise), 8},
        {TVariant(TCurrency{1}), 8},
        {TVariant::FromShortInt(1), 1},
        {TVariant(), -1},
        {TVariant::FromObject(nullptr), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(GetVarTypeSize(cases[i].Value), cases[i].Size) << i;

    const TVariant vector = VarCreateVector(varDouble, 3);
    EXPECT_EQ(vector.ArrayLowBound(), 0);
    EXPECT_EQ(vector.ArrayHighBound(), 2);
    // Both bounds belong to the array, so the count is 7 - 3 + 1 = 5.
    EXPECT_EQ(VarArrayElementCount(TVariant::CreateArray(varByte, 3, 7)), 5);
}

TEST_F(VarUtilsArrays, BytesAndBlobs) {
    // No bytes give an unassigned variant, not an array of length zero.
    EXPECT_TRUE(TVarUtils::BytesToVariantArray(QByteArray()).IsEmpty());
    // The explicit length is needed because the data holds a zero byte, at which a plain C string
    // would end.
    const QByteArray bytes("\x01\x00\xff", 3);
    const TVariant array = TVarUtils::BytesToVariantArray(bytes);
    EXPECT_EQ(array.VType(), varArray | varByte);
    EXPECT_EQ(array.ArrayHighBound(), 2);
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(array), bytes);
    EXPECT_EQ(TVarUtils::VariantArrayToAnsiString(array), bytes);
    // Elements wider than a byte are copied as they lie in memory, low byte first, so two integers
    // give eight bytes. Arrays of variants and plain texts have no such block and give nothing.
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(Integers({1, 2})), QByteArray("\x01\0\0\0\x02\0\0\0", 8));
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(Variants({1})), QByteArray());
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(TVariant("ab")), QByteArray());

    // Unicode texts turn into their UTF-16 bytes, low byte first: U+20AC becomes AC 20. ANSI texts
    // keep their bytes, and a byte array is accepted whatever its lower bound.
    const struct {
        TVariant Value;
        QByteArray Blob; // empty: unassigned
    } blobs[] = {
        {TVariant("AbC"), QByteArray("A\0b\0C\0", 6)},
        {TVariant::FromOleStr(QStringLiteral("\u20ac")), QByteArray("\xac\x20", 2)},
        {TVariant(""), QByteArray()},
        {TVariant::FromAnsi("xyz"), QByteArray("xyz")},
        {TVariant::FromAnsi(""), QByteArray()},
        {TVariant(5), QByteArray()},
        {Bytes({7, 8}, 3), QByteArray("\x07\x08")},
    };
    for (const auto& b : blobs) {
        const TVariant blob = TVarUtils::VariantBlobToArray(b.Value);
        EXPECT_EQ(blob.IsEmpty(), b.Blob.isEmpty()) << b.Blob.toHex().constData();
        if (!b.Blob.isEmpty()) {
            EXPECT_EQ(TVarUtils::VariantArrayToBytes(blob), b.Blob);
        }
    }
    // The check goes by type, not content: an empty ANSI text passes, although VariantBlobToArray
    // makes an unassigned variant of it.
    EXPECT_TRUE(TVarUtils::VarCanBeBlob(TVariant::FromAnsi("")));
    EXPECT_TRUE(TVarUtils::VarCanBeBlob(VarCreateVector(varVariant, 0)));
    EXPECT_FALSE(TVarUtils::VarCanBeBlob(TVariant(1)));
}

TEST_F(VarUtilsArrays, TextsAndLists) {
    const TVariant texts = TVarUtils::StringArrayToVariantArray({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(texts.VType(), varArray | varVariant);
    EXPECT_EQ(texts.GetElement(1).VType(), varUString);
    EXPECT_EQ(TVarUtils::VariantToStringArray(texts), QStringList({"a", "b"}));
    EXPECT_EQ(TVarUtils::StringsToVariantArray({}).ArrayCount(), 0);

    // Null as a whole gives no lines, but a Null inside an array gives an empty line, so the later
    // elements keep their positions.
    EXPECT_EQ(TVarUtils::VariantToStringArray(TVariant::Null()), QStringList());
    EXPECT_EQ(TVarUtils::VariantToStringArray(TVariant()), QStringList());
    EXPECT_EQ(TVarUtils::VariantToStringArray(TVariant(5)), QStringList({"5"}));
    EXPECT_EQ(TVarUtils::VariantToStringArray(Variants({1, TVariant::Null(), "x"})),
              QStringList({"1", "", "x"}));

    // The old line shows that the list is replaced, not added to. Null leaves one empty line here,
    // unlike VariantToStringArray, which returns an empty list.
    QStringList lines{QStringLiteral("old")};
    TVarUtils::VariantToStrings(TVariant::Null(), lines);
    EXPECT_EQ(lines, QStringList({""}));
    TVarUtils::VariantToStrings(Integers({3, 4}), lines);
    EXPECT_EQ(lines, QStringList({"3", "4"}));

    // Bounds 2 to 3 check that the result is re-based: the element at 2 becomes entry 0 of the
    // list.
    TVariant shifted = TVariant::CreateArray(varVariant, 2, 3);
    shifted.PutElement(2, "first");
    shifted.PutElement(3, 2);
    const TVariantArray elements = TVarUtils::VariantToVariantArray(shifted);
    ASSERT_EQ(elements.size(), 2);
    EXPECT_EQ(elements[0].AsString(), QStringLiteral("first"));
    EXPECT_EQ(elements[1].AsInteger(), 2);
    EXPECT_TRUE(TVarUtils::VariantToVariantArray(TVariant(1)).isEmpty());

    // Byte arrays are read as UTF-8, so C3 BC becomes one letter. In the other direction Unicode
    // text and the default are encoded as UTF-8 as well.
    const TVariant utf8 = TVarUtils::BytesToVariantArray(QByteArray("gr\xc3\xbc\xc3\x9f"));
    EXPECT_EQ(TVarUtils::VariantToString(utf8), QString::fromUtf8("grüß"));
    EXPECT_EQ(TVarUtils::VariantToString(TVariant::Null(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(TVarUtils::VariantToString(TVariant(5)), QStringLiteral("5"));
    EXPECT_EQ(TVarUtils::VariantToAnsiString(utf8), QByteArray("gr\xc3\xbc\xc3\x9f"));
    EXPECT_EQ(TVarUtils::VariantToAnsiString(TVariant(QString::fromUtf8("ü"))), QByteArray("\xc3\xbc"));
    EXPECT_EQ(TVarUtils::VariantToAnsiString(TVariant(), QStringLiteral("d")), QByteArray("d"));
}

TEST_F(VarUtilsArrays, ObjectsBecomeInterfaceVariants) {
    const TRef<TThing> thing = MakeRef<TThing>();
    {
        // The null pointer becomes an unassigned element, not a null interface. The array adds one
        // reference to the one that thing holds, which makes 2, and the inner block ends before
        // the last check so that the array has released it.
        const TVariant array = TVarUtils::ObjectsToVariantArray(QList<TThing*>{thing.get(), nullptr});
        EXPECT_EQ(array.ArrayCount(), 2);
        EXPECT_EQ(array.GetElement(0).VType(), varUnknown);
        EXPECT_EQ(array.GetElement(0).RawInterface(), static_cast<IUnknown*>(thing.get()));
        EXPECT_TRUE(array.GetElement(1).IsEmpty());
        EXPECT_EQ(thing->RefCount(), 2);
    }
    EXPECT_EQ(thing->RefCount(), 1);
}

TEST_F(VarUtilsArrays, IsSame) {
    // Arrays compare by content, so different lower bounds do not matter, and an array never
    // equals a single value. Elements of variant arrays are converted first, so 1 matches "1".
    // Texts that cannot be converted give false instead of an exception, and an unassigned variant
    // differs from 0.
    const struct {
        TVariant A, B;
        bool Same;
    } cases[] = {
        {Bytes({1, 2, 3}), Bytes({1, 2, 3}, 5), true},
        {Bytes({1, 2, 3}), Bytes({1, 2, 4}), false},
        {Bytes({1, 2}), Bytes({1, 2, 3}), false},
        // Wider elements compare in full, not only their first bytes.
        {Integers({1, 2, 3}), Integers({1, 2, 0x100}), false},
        {Integers({1, 2, 3}), Integers({1, 2, 3}), true},
        {Variants({"a", 1}), Variants({"a", "1"}), true},
        {Variants({"a", 1}), Variants({"a", 2}), false},
        {Variants({1, 2}), Integers({1, 2}), true},
        {Bytes({5}), TVariant::FromByte(5), false},
        {TVariant("5"), TVariant(5), true},
        {TVariant("x"), TVariant(5), false},
        {TVariant(), TVariant(0), false},
        {TVariant(), TVariant(), true},
        {TVariant::Null(), TVariant::Null(), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TVarUtils::IsSame(cases[i].A, cases[i].B), cases[i].Same) << "case " << i;
        // Swapping the operands checks that the answer does not depend on their order.
        EXPECT_EQ(TVarUtils::IsNotSame(cases[i].B, cases[i].A), !cases[i].Same) << "case " << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Streams and files

TEST_F(VarUtilsStreams, StreamToVariant) {
    EXPECT_TRUE(TVarUtils::StreamToVariant(nullptr).IsEmpty());

    TMemoryStream stream(QByteArray("abc"));
    // Leaves the position at the end, so the test passes only if StreamToVariant reads from the
    // start itself.
    stream.Seek(0, TSeekOrigin::soEnd);
    const TVariant all = TVarUtils::StreamToVariant(&stream);
    EXPECT_EQ(all.VType(), varArray | varByte);
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(all), QByteArray("abc"));

    // A stream without data gives an array without elements, which callers can tell from the
    // unassigned result for a null stream or for a failed read.
    TMemoryStream empty;
    const TVariant none = TVarUtils::StreamToVariant(&empty);
    ASSERT_TRUE(none.IsArray());
    EXPECT_EQ(none.ArrayCount(), 0);

    TBrokenStream broken;
    EXPECT_TRUE(TVarUtils::StreamToVariant(&broken).IsEmpty());
}

TEST_F(VarUtilsStreams, FileToVariant) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("data.bin"));
    // The data starts with a zero byte, so its length is passed along. The temporary stream is
    // gone by the end of this statement, before the file is read.
    TMemoryStream(QByteArray("\x00\x01\x02", 3)).SaveToFile(fileName);
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(TVarUtils::FileToVariant(fileName)),
              QByteArray("\x00\x01\x02", 3));
    // A file that cannot be opened raises; it is not turned into an unassigned variant.
    EXPECT_THROW(TVarUtils::FileToVariant(dir.filePath(QStringLiteral("missing"))), EFOpenError);
}

TEST_F(VarUtilsStreams, VariantToStream) {
    // Each row starts with "xy" and the position at 2, so three bytes without a rewind end at 5.
    // Null and unassigned values leave the position at 2 even if a rewind is asked for, whereas 42
    // writes nothing but still goes back to 0.
    const struct {
        TVariant Value;
        bool Rewind;
        QByteArray Written;
        int64_t Position;
    } cases[] = {
        {TVariant::Null(), true, "", 2},
        {TVariant(), true, "", 2},
        {Bytes({'a', 'b', 'c'}), true, "abc", 0},
        {Bytes({'a', 'b', 'c'}), false, "abc", 5},
        // Upper bound + 1 bytes, capped at the data: the whole array from lower bound 1.
        {Bytes({'a', 'b', 'c'}, 1), true, "abc", 0},
        {Integers({0x41424344}), true, "D", 0},
        {TVariant(QString::fromUtf8("grüß")), true, "gr\xc3\xbc\xc3\x9f", 0},
        {TVariant::FromOleStr(QStringLiteral("ole")), false, "ole", 5},
        {TVariant::FromAnsi("\xff\x01"), true, "\xff\x01", 0},
        {TVariant(42), true, "", 0},
        {Variants({1, 2}), true, "", 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TMemoryStream stream(QByteArray("xy"));
        stream.Seek(0, TSeekOrigin::soEnd);
        TVarUtils::VariantToStream(cases[i].Value, stream, cases[i].Rewind);
        EXPECT_EQ(stream.Bytes(), QByteArray("xy") + cases[i].Written) << "case " << i;
        EXPECT_EQ(stream.Position(), cases[i].Position) << "case " << i;
    }

    // This overload returns a new stream that the smart pointer owns. Null yields an empty stream
    // and not a null pointer, so the result can be used without a check.
    const TSmartPointer<TMemoryStream> owned = TVarUtils::VariantToStream(TVariant("text"), true);
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->Bytes(), QByteArray("text"));
    EXPECT_EQ(owned->Position(), 0);
    EXPECT_EQ(TVarUtils::VariantToStream(TVariant::Null(), true)->Size(), 0);
}

// ---------------------------------------------------------------------------------------------
// Conversion locale

TEST_F(VarUtilsTests, SetLocale) {
    TVarUtils::SetLocale(0x0407);
    EXPECT_EQ(TVariant::ConversionLocale().name(), QStringLiteral("de_DE"));
    EXPECT_EQ(V2Str(TVariant(1.5)), QStringLiteral("1,5"));
    TVarUtils::SetLocale(0x0809);
    EXPECT_EQ(TVariant::ConversionLocale().name(), QStringLiteral("en_GB"));
    // These ids name no fixed language here; each one has to select the system's locale.
    for (const int32_t id : {1024, 2048, 0x7fff}) {
        TVarUtils::SetLocale(id);
        EXPECT_EQ(TVariant::ConversionLocale(), QLocale::system()) << id;
    }
    TVarUtils::SetLocale(QLocale(QStringLiteral("fr_FR")));
    EXPECT_EQ(TVariant::ConversionLocale().name(), QStringLiteral("fr_FR"));
    // Init drops whatever locale was set, here the French one, and goes back to the system's.
    TVarUtils::Init();
    EXPECT_EQ(TVariant::ConversionLocale(), QLocale::system());
}
