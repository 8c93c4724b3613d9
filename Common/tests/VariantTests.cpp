// Tests of the variant: strings copied and moved, counted interfaces, copies on write, array bounds
// and element types, values.
#include "Common/Common.Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// An interface whose count the tests read; it never frees itself.
class TCountedProbe : public IUnknown {
public:
    // The count starts at 0, not 1, so it equals the number of references the variants hold.
    // Because _Release only counts down, a probe can live on the stack.
    int32_t _AddRef() noexcept override { return ++Count; }
    int32_t _Release() noexcept override { return --Count; }
    ~TCountedProbe() override = default;
    int32_t Count = 0;
};

// Runs the body in a conversion locale and restores the one before.
class TLocaleScope {
public:
    // The member initialiser reads the current locale before the constructor's body replaces it;
    // that order makes the restore possible.
    explicit TLocaleScope(const char* name) : fSaved(TVariant::ConversionLocale()) {
        TVariant::SetConversionLocale(QLocale(QString::fromLatin1(name)));
    }
    // Scopes may be nested: the inner one is destroyed first and puts back the locale of the outer
    // one, which then restores the original.
    ~TLocaleScope() { TVariant::SetConversionLocale(fSaved); }

private:
    QLocale fSaved;
};

// What a body raised, as class name and message. Both stay empty if nothing was raised.
struct TRaised {
    QString ClassName;
    QString Message;
};

// Runs the body and copies the name and message out of the exception, as it ends with the handler.
// Exceptions not derived from Exception pass through to the test framework. A body that raises
// nothing gives empty texts, so a comparison with an expected class name fails.
TRaised Raised(const std::function<void()>& body) {
    try {
        body();
    } catch (const Exception& e) {
        return {QString::fromLatin1(e.ClassName()), e.Message()};
    }
    return {};
}

// Shorthand for expected dates; without a time it means midnight, so Day(2024, 3, 5) has no
// fraction.
TDateTime Day(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    return EncodeDateTime(y, m, d, h, n, s);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Lifetime

TEST(VariantLifetime, StringsCopyAndMoveIndependently) {
    TVariant a(QStringLiteral("hello"));
    TVariant b(a);
    // Overwriting the source must not touch the copy, which still holds its text below.
    a = TVariant(7);
    EXPECT_EQ(b.VType(), varUString);
    EXPECT_EQ(b.RawString(), QStringLiteral("hello"));

    // A variant that was moved from becomes unassigned; it does not keep its old type with an
    // empty text.
    TVariant c(std::move(b));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(c.RawString(), QStringLiteral("hello"));

    TVariant ansi = TVariant::FromAnsi("bytes");
    c = ansi;
    ansi = std::move(c);
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(ansi.RawAnsi(), QByteArray("bytes"));

    // The reference makes source and target the same variant. An assignment that released the
    // target first, or reset the source last, would lose the bytes.
    TVariant& self = ansi;
    ansi = self;
    ansi = std::move(self);
    EXPECT_EQ(ansi.RawAnsi(), QByteArray("bytes"));
    EXPECT_EQ(TVariant::FromOleStr(QStringLiteral("x")).VType(), varOleStr);
}

// Follows one probe through the life of several variants: a copy adds a reference, a move hands it
// over without counting, and an assignment releases what the target held before.
TEST(VariantLifetime, InterfacesAreCounted) {
    TCountedProbe probe;
    {
        TVariant a(&probe);
        EXPECT_EQ(probe.Count, 1);
        TVariant b(a);
        EXPECT_EQ(probe.Count, 2);
        TVariant c(std::move(b));
        EXPECT_EQ(probe.Count, 2);
        // The moved reference in c is released here, which leaves just the one in a.
        c = TVariant(1);
        EXPECT_EQ(probe.Count, 1);
        // The special interface types are counted like the plain one, so the count is back at 2.
        TVariant d(&probe, varV8Function);
        EXPECT_TRUE(d.IsInterface());
        EXPECT_EQ(probe.Count, 2);
        TVariant array = TVariant::CreateArray(varUnknown, 0, 1);
        // The stored element holds a reference of its own, the third. GetElement returns a
        // temporary variant that gives its reference back at the end of the statement.
        array.PutElement(1, a);
        EXPECT_EQ(probe.Count, 3);
        EXPECT_EQ(array.GetElement(1).RawInterface(), &probe);
        EXPECT_EQ(array.GetElement(0).RawInterface(), nullptr);
    }
    EXPECT_EQ(probe.Count, 0);
    // An interface cannot be labelled as an integer. The failed constructor must not leave a
    // reference behind, as no destructor would run to release it.
    EXPECT_EQ(Raised([&] { (void)TVariant(&probe, varInteger); }).ClassName, QStringLiteral("EVariantError"));
    EXPECT_EQ(probe.Count, 0);
}

// ---------------------------------------------------------------------------------------------
// Arrays

TEST(VariantArray, CopiesOnWrite) {
    // Lower bound 1 makes index and offset differ, which the raw write below relies on.
    TVariant a = TVariant::CreateArray(varInteger, 1, 3);
    EXPECT_EQ(a.VType(), varArray | varInteger);
    a.PutElement(1, 10);
    TVariant b(a);
    EXPECT_EQ(b.ArrayData(), a.ArrayData()); // shared until written
    b.PutElement(1, 20);
    // The raw pointer counts from zero whatever the bounds are: offset 2 is the element with index
    // 3. The change shows in b alone, and a still has the 0 with which new integer elements start.
    static_cast<int32_t*>(b.ArrayDataForWrite())[2] = 40;
    EXPECT_EQ(a.GetElement(1).AsInteger(), 10);
    EXPECT_EQ(a.GetElement(3).AsInteger(), 0);
    EXPECT_EQ(b.GetElement(1).AsInteger(), 20);
    EXPECT_EQ(b.GetElement(3).AsInteger(), 40);

    // The same rule for an array of variants, whose elements own their texts.
    TVariant texts = TVariant::CreateArray(varVariant, 0, 0);
    texts.PutElement(0, QStringLiteral("one"));
    TVariant copy(texts);
    copy.PutElement(0, QStringLiteral("two"));
    EXPECT_EQ(texts.GetElement(0).AsString(), QStringLiteral("one"));
    EXPECT_EQ(copy.GetElement(0).AsString(), QStringLiteral("two"));
}

TEST(VariantArray, BoundsAndElementTypes) {
    // An upper bound one below the lower bound is the valid form of an empty array, and both
    // bounds are kept as given. Two below, as in 0 to -2 further down, is an error.
    TVariant empty = TVariant::CreateArray(varByte, 5, 4);
    EXPECT_EQ(empty.ArrayCount(), 0);
    EXPECT_EQ(empty.ArrayLowBound(), 5);
    EXPECT_EQ(empty.ArrayHighBound(), 4);

    // The bounds -1 to 1 show that negative indices are allowed. The accesses at 2 and -2 each
    // miss the range by one.
    TVariant bytes = TVariant::CreateArray(varByte, -1, 1);
    const TRaised outside = Raised([&] { bytes.GetElement(2); });
    EXPECT_EQ(outside.ClassName, QStringLiteral("EVariantBadIndexError"));
    EXPECT_EQ(outside.Message, QStringLiteral("Variant or safe array index out of bounds"));
    EXPECT_EQ(Raised([&] { bytes.PutElement(-2, 1); }).ClassName, QStringLiteral("EVariantBadIndexError"));
    // A byte holds at most 255, so 256 raises and is not cut to 0.
    EXPECT_EQ(Raised([&] { bytes.PutElement(0, 256); }).ClassName, QStringLiteral("EVariantOverflowError"));

    // Elements take the array's type on the way in.
    bytes.PutElement(0, QStringLiteral("200"));
    EXPECT_EQ(bytes.GetElement(0).VType(), varByte);
    EXPECT_EQ(bytes.GetElement(0).RawByte(), 200);
    TVariant flags = TVariant::CreateArray(varBoolean, 0, 0);
    flags.PutElement(0, true);
    // A boolean element takes 16 bits and true is stored as -1, all bits set; code that reads the
    // raw data must not compare with 1.
    EXPECT_EQ(*static_cast<const int16_t*>(flags.ArrayData()), -1);
    TVariant strings = TVariant::CreateArray(varOleStr, 0, 0);
    // Elements not yet written have the array's type, so this one is an OLE text and not an
    // unassigned variant.
    EXPECT_EQ(strings.GetElement(0).VType(), varOleStr);
    strings.PutElement(0, 42);
    EXPECT_EQ(strings.GetElement(0).RawString(), QStringLiteral("42"));
    // Text elements are not offered as a raw block, so the pointer is null even though the array
    // has an element.
    EXPECT_EQ(strings.ArrayData(), nullptr);

    EXPECT_EQ(Raised([] { TVariant::CreateArray(varInteger, 0, -2); }).Message,
              QStringLiteral("Error creating variant or safe array"));
    EXPECT_EQ(Raised([] { TVariant::CreateArray(varNull, 0, 1); }).ClassName,
              QStringLiteral("EVariantError"));
    EXPECT_EQ(Raised([] { TVariant(1).ArrayCount(); }).Message, QStringLiteral("Variant is not an array"));
}

// An array stored in itself is stored as it was before the write. Its inner copy therefore has an
// empty second element, and no endless nesting or cycle of references arises.
TEST(VariantArray, HoldsItselfAsACopy) {
    TVariant a = TVariant::CreateArray(varVariant, 0, 1);
    a.PutElement(0, 1);
    a.PutElement(1, a);
    const TVariant inner = a.GetElement(1);
    ASSERT_TRUE(inner.IsArray());
    EXPECT_TRUE(inner.GetElement(1).IsEmpty());
    EXPECT_EQ(inner.GetElement(0).AsInteger(), 1);
}

// ---------------------------------------------------------------------------------------------
// Conversions

TEST(VariantToText, Values) {
    const TLocaleScope locale("en_US");
    // Doubles are printed with up to 15 significant digits, which hides the error of 0.1 + 0.2.
    // Exponents begin at 1E15 and at 1E-5. Currency has four decimals, so the stored -1 is
    // -0.0001. A date at midnight drops its time, a value on day zero drops its date, and hours
    // run to 24 even in the US locale.
    const struct {
        TVariant Value;
        const char* Text;
    } cases[] = {
        {TVariant(), ""},
        {TVariant(-42), "-42"},
        {TVariant(uint64_t(18446744073709551615ull)), "18446744073709551615"},
        {TVariant::FromShortInt(-8), "-8"},
        {TVariant(2.5), "2.5"},
        {TVariant(5.0), "5"},
        {TVariant(1e15), "1E15"},
        {TVariant(1e14), "100000000000000"},
        {TVariant(0.1 + 0.2), "0.3"},
        {TVariant(-0.0001), "-0.0001"},
        {TVariant(0.00001), "1E-5"},
        {TVariant(1.5e20), "1.5E20"},
        {TVariant(1.0 / 3.0), "0.333333333333333"},
        {TVariant(0.1f), "0.1"},
        {TVariant(16777216.0f), "16777216"},
        {TVariant(-3.4e38f), "-3.4E38"},
        {TVariant(std::numeric_limits<double>::quiet_NaN()), "NAN"},
        {TVariant(-std::numeric_limits<double>::infinity()), "-INF"},
        {TVariant(TCurrency{15000}), "1.5"},
        {TVariant(TCurrency{-1}), "-0.0001"},
        {TVariant(TCurrency{123456789}), "12345.6789"},
        {TVariant(TCurrency{20000}), "2"},
        {TVariant(true), "True"},
        {TVariant(false), "False"},
        {TVariant::FromDate(Day(2024, 3, 5)), "3/5/2024"},
        {TVariant::FromDate(Day(2024, 3, 5, 14, 7, 9)), "3/5/2024 14:07:09"},
        {TVariant::FromDate(0.5), "12:00:00"},
        {TVariant::FromDate(0.0), "00:00:00"},
        {TVariant::FromAnsi("gr\xc3\xbc\xc3\x9f"), "grüß"},
    };
    // The expected texts are decoded as UTF-8, since one row has letters outside ASCII.
    for (const auto& c : cases)
        EXPECT_EQ(c.Value.AsString(), QString::fromUtf8(c.Text)) << c.Text;

    // Opened inside the US scope and closed before it. The decimal sign and the date order follow
    // this locale, whereas the ANSI bytes are UTF-8 in either.
    const TLocaleScope german("de_DE");
    EXPECT_EQ(TVariant(2.5).AsString(), QStringLiteral("2,5"));
    EXPECT_EQ(TVariant(TCurrency{15000}).AsString(), QStringLiteral("1,5"));
    EXPECT_EQ(TVariant::FromDate(Day(2024, 3, 5, 8)).AsString(), QStringLiteral("05.03.2024 08:00:00"));
    EXPECT_EQ(TVariant(QStringLiteral("grüß")).AsAnsiString(), QByteArray("gr\xc3\xbc\xc3\x9f"));
}

// Texts are read more freely than V2Int reads them: surrounding blanks are ignored, and a decimal
// text is rounded to an integer instead of being refused.
TEST(VariantFromText, NumbersBooleansAndDates) {
    const TLocaleScope locale("en_US");
    EXPECT_EQ(TVariant(" 12 ").AsInteger(), 12);
    EXPECT_EQ(TVariant("-9223372036854775808").AsInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(TVariant("18446744073709551615").AsUInt64(), std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(TVariant("2.5").AsInteger(), 2); // half to even
    EXPECT_EQ(TVariant("3.5").AsInteger(), 4);
    EXPECT_DOUBLE_EQ(TVariant("1.5e3").AsDouble(), 1500.0);
    EXPECT_DOUBLE_EQ(TVariant(".5").AsDouble(), 0.5);
    // Currency keeps four decimals: 12.34567 times 10000 is 123456.7, which rounds to 123457.
    EXPECT_EQ(TVariant("12.34567").AsCurrency().Value, 123457);
    // A text that is a number counts as true when it is not zero. "0.5" must not be rounded to an
    // integer first, because it would then become 0 and false.
    for (const char* text : {"True", "TRUE", "1", "-5", "0.5"})
        EXPECT_TRUE(TVariant(text).AsBoolean()) << text;
    for (const char* text : {"false", "0", " False "})
        EXPECT_FALSE(TVariant(text).AsBoolean()) << text;

    // The locale decides the order of day and month: 3/5 in the US and 05/03 in Britain are the
    // same day. Two-digit years 99 and 24 mean 1999 and 2024. A time alone is a fraction of a day,
    // so 14:30 is 14.5 / 24, and the ISO text ending in Z keeps its 10 hours without a shift to
    // local time.
    const struct {
        const char* Locale;
        const char* Text;
        TDateTime Expected;
    } dates[] = {
        {"en_US", "3/5/2024", Day(2024, 3, 5)},
        {"en_US", "3/5/2024 2:30:15 PM", Day(2024, 3, 5, 14, 30, 15)},
        {"en_US", "12/31/99", Day(1999, 12, 31)},
        {"en_US", "1/2/24", Day(2024, 1, 2)},
        {"en_US", "14:30", 14.5 / 24},
        {"en_US", "2024-03-05T10:00:00Z", Day(2024, 3, 5, 10)},
        {"en_US", "2024-03-05", Day(2024, 3, 5)},
        {"de_DE", "05.03.2024 10:30", Day(2024, 3, 5, 10, 30)},
        {"en_GB", "05/03/2024", Day(2024, 3, 5)},
        {"C", "5 Mar 2024", Day(2024, 3, 5)},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(std::string(d.Locale) + " " + d.Text);
        // Replaces the US locale for this row only; the scope ends with the loop body.
        const TLocaleScope dateLocale(d.Locale);
        EXPECT_DOUBLE_EQ(TVariant(d.Text).AsDateTime(), d.Expected) << d.Locale << " " << d.Text;
    }
    const TLocaleScope german("de_DE");
    EXPECT_DOUBLE_EQ(TVariant("2,5").AsDouble(), 2.5);
    // A point is not a decimal sign in German, and the text is refused instead of being read as
    // 25.
    EXPECT_EQ(Raised([] { TVariant("2.5").AsDouble(); }).ClassName, QStringLiteral("EConvertError"));
    // The text a date converts to reads back as that date.
    const TVariant moment = TVariant::FromDate(Day(2031, 11, 30, 23, 59, 58));
    // Printing and reading both use the German scope. Day 30 cannot be taken for a month, so a
    // mix-up of the order would show.
    EXPECT_DOUBLE_EQ(TVariant(moment.AsString()).AsDateTime(), moment.RawDouble());
}

TEST(VariantConversion, BetweenTypes) {
    // Halves go to the even neighbour: 2.5 gives 2 and -2.5 gives -2. Currency follows the same
    // rule, as 25000 is 2.5 and gives 2, while 35000 is 3.5 and gives 4.
    EXPECT_EQ(TVariant(2.5).AsInteger(), 2);
    EXPECT_EQ(TVariant(-2.5).AsInt64(), -2);
    EXPECT_EQ(TVariant(TCurrency{25000}).AsInteger(), 2);
    EXPECT_EQ(TVariant(TCurrency{35000}).AsInteger(), 4);
    // The stored -4 means -0.0004. It is true because any value but zero is; rounding it to an
    // integer first would make it false.
    EXPECT_EQ(TVariant(TCurrency{-4}).AsBoolean(), true);
    EXPECT_EQ(TVariant(true).AsInteger(), -1);
    EXPECT_EQ(TVariant().AsInteger(), 0);
    EXPECT_EQ(TVariant().AsBoolean(), false);
    EXPECT_EQ(TVariant(7).AsCurrency().Value, 70000);
    // 0.00005 times 10000 is 0.5, a half that goes to the even 0. In the next line -12345.6789 is
    // no half and rounds to the nearest, -12346.
    EXPECT_EQ(TCurrency::FromDouble(0.00005).Value, 0); // half to even
    EXPECT_EQ(TCurrency::FromDouble(-1.23456789).Value, -12346);
    EXPECT_DOUBLE_EQ(TVariant(45000).AsDateTime(), 45000.0);

    // 65535 is the largest value a word holds, so it must convert without an overflow.
    const TVariant word = TVariant(65535).AsType(varWord);
    EXPECT_EQ(word.VType(), varWord);
    EXPECT_EQ(word.RawWord(), 65535);
    EXPECT_EQ(TVariant("x").AsType(varOleStr).VType(), varOleStr);
    EXPECT_EQ(TVariant(1.5).AsType(varSingle).RawSingle(), 1.5f);
    EXPECT_EQ(TVariant(1).AsType(varString).RawAnsi(), QByteArray("1"));
    // Null and unassigned are valid targets: any integer may become Null, and Null may become
    // unassigned, although Null raises when a value is asked of it. An unassigned variant can
    // likewise take an interface type.
    EXPECT_TRUE(TVariant(1).AsType(varNull).IsNull());
    EXPECT_TRUE(TVariant::Null().AsType(varEmpty).IsEmpty());
    EXPECT_EQ(TVariant().AsType(varUnknown).VType(), varUnknown);
}

// Three kinds of failure are kept apart. A type cast error means that the types do not convert, a
// convert error that a text cannot be read, and an overflow that a value was understood but does
// not fit. Messages name the source type first and then the target.
TEST(VariantConversion, Failures) {
    TCountedProbe probe;
    const TVariant intf(&probe);
    // The bodies are stored and not run here. NaN counts as an overflow for integers, and so does
    // a text of twenty nines, since it is a proper number above 18446744073709551615. The date 1e9
    // has no text form and gives a cast error.
    const struct {
        std::function<void()> Body;
        const char* ClassName;
        const char* Message;
    } cases[] = {
        {[] { TVariant::Null().AsString(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (UnicodeString)"},
        {[] { TVariant::Null().AsAnsiString(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (String)"},
        {[] { TVariant::Null().AsInteger(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (Integer)"},
        {[] { TVariant::Null().AsDouble(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (Double)"},
        {[] { TVariant::Null().AsBoolean(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (Boolean)"},
        {[] { TVariant::Null().AsDateTime(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Null) into type (Date)"},
        {[&] { intf.AsInteger(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Unknown) into type (Integer)"},
        {[] { TVariant::CreateArray(varVariant, 0, 0).AsString(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Array Variant) into type (UnicodeString)"},
        {[] { TVariant::FromError(5).AsType(varUInt32); }, "EVariantTypeCastError",
         "Could not convert variant of type (Error) into type (Cardinal)"},
        {[] { TVariant::FromDate(1e9).AsString(); }, "EVariantTypeCastError",
         "Could not convert variant of type (Date) into type (UnicodeString)"},
        {[] { TVariant("abc").AsDouble(); }, "EConvertError", "'abc' is not a valid floating point value"},
        {[] { TVariant("12x").AsInteger(); }, "EConvertError", "'12x' is not a valid integer value"},
        {[] { TVariant("31/31/2024").AsDateTime(); }, "EConvertError",
         "'31/31/2024' is not a valid date and time"},
        {[] { TVariant("yes").AsBoolean(); }, "EConvertError", "'yes' is not a valid Boolean value"},
        {[] { TVariant(int64_t(3000000000)).AsInteger(); }, "EVariantOverflowError",
         "Overflow while converting variant of type (Int64) into type (Integer)"},
        {[] { TVariant(-1).AsUInt64(); }, "EVariantOverflowError",
         "Overflow while converting variant of type (Integer) into type (UInt64)"},
        {[] { TVariant(300).AsType(varShortInt); }, "EVariantOverflowError",
         "Overflow while converting variant of type (Integer) into type (ShortInt)"},
        {[] { TVariant(1e300).AsCurrency(); }, "EVariantOverflowError",
         "Overflow while converting variant of type (Double) into type (Currency)"},
        {[] { TVariant(1e300).AsType(varSingle); }, "EVariantOverflowError",
         "Overflow while converting variant of type (Double) into type (Single)"},
        {[] { TVariant(std::nan("")).AsInt64(); }, "EVariantOverflowError",
         "Overflow while converting variant of type (Double) into type (Int64)"},
        {[] { TVariant("99999999999999999999").AsUInt64(); }, "EVariantOverflowError",
         "Overflow while converting variant of type (UnicodeString) into type (UInt64)"},
    };
    // Set after the table is built but before the loop runs the bodies, so the texts are read in
    // this locale.
    const TLocaleScope locale("en_US");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const TRaised raised = Raised(c.Body);
        EXPECT_EQ(raised.ClassName, QString::fromLatin1(c.ClassName)) << c.Message;
        EXPECT_EQ(raised.Message, QString::fromLatin1(c.Message));
    }
}

// Array and by-reference types put a prefix before the element's name. A type without a name of
// its own is shown as a dollar sign and four hexadecimal digits, as with $0049.
TEST(VariantTypeName, RunTimeNames) {
    const struct {
        TVarType Type;
        const char* Name;
    } cases[] = {
        {varEmpty, "Empty"},
        {varSmallint, "Smallint"},
        {varOleStr, "OleStr"},
        {varUInt32, "Cardinal"},
        {varUInt64, "UInt64"},
        {varString, "String"},
        {varUString, "UnicodeString"},
        {varArray | varByte, "Array Byte"},
        {varObject, "$0049"},
        {varV8Promise, "v8Promise"},
        {varByRef | varInteger, "ByRef Integer"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TVariant::TypeName(c.Type), QString::fromLatin1(c.Name)) << c.Name;
}

// ---------------------------------------------------------------------------------------------
// Comparison

TEST(VariantCompare, EqualsAcrossTypes) {
    const TLocaleScope locale("en_US");
    TCountedProbe probe, other;
    // 9007199254740993 is 2^53 + 1, which no double can hold. Turning the integer into a double
    // would give 9007199254740992 and a false match, so that pair must be compared exactly. Beside
    // a boolean a number counts as true or false, so 2 equals true. Unassigned equals 0, "" and
    // false, but not Null; interfaces are equal only if the pointers are.
    const struct {
        TVariant A, B;
        bool Equal;
    } cases[] = {
        {TVariant(1), TVariant(1.0), true},
        {TVariant(int64_t(9007199254740993)), TVariant(uint64_t(9007199254740993)), true},
        {TVariant(int64_t(9007199254740993)), TVariant(9007199254740992.0), false},
        {TVariant(TCurrency{15000}), TVariant(1.5), true},
        {TVariant(TCurrency{10000}), TVariant::FromByte(1), true},
        {TVariant("5"), TVariant(5), true},
        {TVariant("5.5"), TVariant(5), false},
        {TVariant("abc"), TVariant("ABC"), false},
        {TVariant("abc"), TVariant::FromAnsi("abc"), true},
        {TVariant("True"), TVariant(true), true},
        {TVariant(2), TVariant(true), true},
        {TVariant::FromDate(2.5), TVariant(2.5), true},
        {TVariant::FromDate(Day(2024, 3, 5)), TVariant("3/5/2024"), true},
        {TVariant::Null(), TVariant::Null(), true},
        {TVariant::Null(), TVariant(), false},
        {TVariant::Null(), TVariant(0), false},
        {TVariant(), TVariant(), true},
        {TVariant(), TVariant(0), true},
        {TVariant(), TVariant(""), true},
        {TVariant(), TVariant(false), true},
        {TVariant(), TVariant(0.5), false},
        {TVariant(&probe), TVariant(&probe), true},
        {TVariant(&probe), TVariant(&other), false},
        {TVariant(std::nan("")), TVariant(std::nan("")), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].A.Equals(cases[i].B), cases[i].Equal) << "case " << i;
        // Equality has to hold in both directions, whichever operand decides the type of the
        // comparison.
        EXPECT_EQ(cases[i].B.Equals(cases[i].A), cases[i].Equal) << "case " << i;
    }
}

TEST(VariantCompare, OrderSameValueAndFailures) {
    EXPECT_EQ(TVariant(1).Compare(TVariant(2.5)), -1);
    EXPECT_EQ(TVariant("b").Compare(TVariant("a")), 1);
    // Null sorts before numbers, even negative ones, and does not raise here.
    EXPECT_EQ(TVariant::Null().Compare(TVariant(-100)), -1);
    // Both operands have all 64 bits set, so comparing the raw bits would call them equal. The
    // sign must be looked at first.
    EXPECT_EQ(TVariant(uint64_t(18446744073709551615ull)).Compare(TVariant(int64_t(-1))), 1);
    // False comes before true, although true is stored as -1 and would come first as a plain
    // number.
    EXPECT_EQ(TVariant(false).Compare(TVariant(true)), -1);

    const TVariant array = TVariant::CreateArray(varByte, 0, 0);
    // Equals refuses arrays, even one compared with itself, and raises when a text cannot be
    // converted. SameValue answers false in both cases and is also stricter: an unassigned variant
    // is not the same as 0 or Null. It still converts where it can, so "7" is the same value as 7.
    EXPECT_EQ(Raised([&] { array.Equals(array); }).Message, QStringLiteral("Invalid variant operation"));
    EXPECT_EQ(Raised([] { TVariant("x").Equals(TVariant(1)); }).ClassName, QStringLiteral("EConvertError"));
    EXPECT_FALSE(array.SameValue(array));
    EXPECT_FALSE(TVariant("x").SameValue(TVariant(1)));
    EXPECT_FALSE(TVariant().SameValue(TVariant(0)));
    EXPECT_FALSE(TVariant::Null().SameValue(TVariant()));
    EXPECT_TRUE(TVariant::Null().SameValue(TVariant::Null()));
    EXPECT_TRUE(TVariant("7").SameValue(TVariant(7)));
}

// ---------------------------------------------------------------------------------------------
// Boundary record and locale

TEST(VariantVarData, RoundTrip) {
    TCountedProbe probe;
    const TVariant values[] = {
        TVariant(),
        TVariant::Null(),
        TVariant::FromSmallint(-3),
        TVariant(123456),
        TVariant(1.25f),
        TVariant(-2.75),
        TVariant(TCurrency{-99999}),
        TVariant::FromDate(45000.25),
        TVariant(true),
        TVariant::FromShortInt(-7),
        TVariant::FromByte(250),
        TVariant::FromWord(65000),
        TVariant(uint32_t(4000000000u)),
        TVariant(int64_t(-5000000000)),
        TVariant(uint64_t(18000000000000000000ull)),
        TVariant::FromError(-2147352572),
        TVariant(QStringLiteral("text")),
        TVariant(&probe, varDispatch),
    };
    // Taken after the table is built, so that the reference held by its last row is already
    // included.
    const int32_t held = probe.Count;
    for (const TVariant& value : values) {
        // Holds the characters that the record's pointer refers to, so it is declared before the
        // record and has to live until the record has been read.
        QString keep;
        const TVarData data = VariantToVarData(value, keep);
        const TVariant back = VarDataToVariant(data);
        // The record knows one form of text: Unicode and ANSI strings alike come back as OLE
        // strings. Other types must return unchanged.
        const TVarType expectedType = value.IsString() ? varOleStr : value.VType();
        EXPECT_EQ(back.VType(), expectedType) << TVariant::TypeName(value.VType()).toStdString();
        EXPECT_TRUE(back.SameValue(value)) << TVariant::TypeName(value.VType()).toStdString();
    }
    QString keep;
    const TVarData flag = VariantToVarData(TVariant(true), keep);
    // Both bytes are set because a boolean in the record is a 16-bit -1.
    EXPECT_EQ(flag.VBytes[0], 0xFF);
    EXPECT_EQ(flag.VBytes[1], 0xFF);
    const TVarData text = VariantToVarData(TVariant::FromAnsi("abc"), keep);
    EXPECT_EQ(text.VType, varOleStr);
    // The pointer leads into keep, so the text is read before the next call uses keep again.
    EXPECT_EQ(QString::fromUtf16(static_cast<const char16_t*>(text.VPointer)), QStringLiteral("abc"));
    // Arrays do not cross this boundary; the record comes out empty instead of raising.
    EXPECT_EQ(VariantToVarData(TVariant::CreateArray(varByte, 0, 1), keep).VType, varEmpty);
    EXPECT_EQ(probe.Count, held); // the record lends the pointer; only variants count
}

// Restores the locale by hand, since the setter itself is under test here. A failed EXPECT does
// not stop the test, so the restoring call is still reached.
TEST(VariantLocale, ConversionLocaleIsProcessWide) {
    const QLocale saved = TVariant::ConversionLocale();
    TVariant::SetConversionLocale(QLocale(QStringLiteral("fr_FR")));
    EXPECT_EQ(TVariant::ConversionLocale().name(), QStringLiteral("fr_FR"));
    EXPECT_EQ(TVariant(0.5).AsString(), QStringLiteral("0,5"));
    TVariant::SetConversionLocale(saved);
    EXPECT_EQ(TVariant::ConversionLocale(), saved);
}
