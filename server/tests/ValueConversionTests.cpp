// The conversions between the server's variants and the boundary's tagged values, the date and
// time stamps, and the shift to and from local time for storages that do not keep UTC.
#include "server/tests/DriverTestSupport.h"

#include "Common/Common.Utils.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace DriverIntf;

// Drives ValueFromVariant and ValueToVariant in both directions over tables of sample values, then
// checks payload ownership, refusals, date stamps and the local time shift. Outgoing texts and
// bytes borrow the memory of the variant or of a text holder passed along, so that owner has to
// outlive the TValue; bytes coming in are copied. The bool argument of both functions switches the
// local time shift on. In the tables one row is one case, and the trace names it when a check
// fails.
TEST(ValueFromVariant, EachVariantKindGetsItsTag) {
    const QByteArray ansi("abc");
    const struct {
        const char* Name;
        TVariant Value;
        uint16_t Type;
    } rows[] = {
        {"empty", TVariant(), vtEmpty},
        {"null", TVariant::Null(), vtNull},
        {"smallint", TVariant::FromSmallint(-3), vtInt16},
        {"integer", TVariant(int32_t(-70000)), vtInt32},
        {"single", TVariant(1.5f), vtFloat},
        {"double", TVariant(2.25), vtDouble},
        {"currency", TVariant(TCurrency{12345}), vtCurrency},
        {"date-time", TVariant::FromDate(EncodeDateTime(2021, 5, 6, 7, 8, 9, 10)), vtDateTime},
        {"date-time 0", TVariant::FromDate(0.0), vtNull},
        {"no date", TVariant::FromDate(NoDate), vtNull},
        {"ole string", TVariant::FromOleStr(QStringLiteral("ole")), vtWideString},
        {"string", TVariant(QStringLiteral("text")), vtWideString},
        {"boolean", TVariant(true), vtBool},
        {"shortint", TVariant::FromShortInt(-5), vtInt8},
        {"byte", TVariant::FromByte(250), vtUInt8},
        {"word", TVariant::FromWord(65000), vtUInt16},
        {"uint32", TVariant(uint32_t(4000000000u)), vtUInt32},
        {"int64", TVariant(int64_t(-5000000000)), vtInt64},
        {"uint64", TVariant(uint64_t(10000000000u)), vtUInt64},
        {"ansi", TVariant::FromAnsi(ansi), vtAnsiString},
        {"bytes", TVarUtils::BytesToVariantArray(QByteArray("\x01\x02\x03", 3)), vtBytes},
        {"interface (left as it was)", TVariant(static_cast<IUnknown*>(nullptr)), vtNull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TValue value{};
        ValueFromVariant(value, row.Value, false);
        // The unary plus hands the macro a temporary instead of binding its reference parameter to
        // the field itself.
        EXPECT_EQ(+value.Type, row.Type);
        // Back again, every kind but the no-value ones reads as the same value.
        if (row.Type == vtNull || row.Type == vtEmpty) continue;
        TVariant back;
        ValueToVariant(value, back, false);
        // Either comparison is enough, because some kinds come back as another: a single leaves as
        // vtFloat and returns as varDouble, and an OLE string leaves as vtWideString and returns
        // as varUString.
        EXPECT_TRUE(TVarUtils::IsSame(back, row.Value) || back.SameValue(row.Value))
            << V2Str(back).toStdString();
    }
}

TEST(ValueFromVariant, PayloadsPointIntoTheVariant) {
    // Named variables keep the owners alive while value points into them; a temporary variant
    // would leave the pointers dangling after the call.
    const TVariant text(QStringLiteral("hello"));
    TValue value{};
    ValueFromVariant(value, text, false);
    // Size counts UTF-16 units without a terminator.
    EXPECT_EQ(+value.AsWideString.Size, 5u);
    // Equal addresses prove that nothing was copied; the casts to void pointers make this a
    // comparison of addresses, not of contents.
    EXPECT_EQ(static_cast<const void*>(+value.AsWideString.Data),
              static_cast<const void*>(text.RawString().utf16()));

    const TVariant bytes = TVarUtils::BytesToVariantArray(QByteArray("xyz"));
    ValueFromVariant(value, bytes, false);
    EXPECT_EQ(+value.AsBytes.Size, 3u);
    EXPECT_EQ(static_cast<const void*>(+value.AsBytes.Data), bytes.ArrayData());
}

// The server's texts are shared constants: many request threads hand the same literal to a
// driver at once, and none of them may write to it. A literal is read from a copy of its own, any
// other text where it is.
TEST(DriverText, ALiteralIsReadFromACopyAndTheSharedStringIsNeverWritten) {
    // A QStringLiteral keeps its characters in constant data, so writing through a pointer to them
    // would hit memory shared by the threads below.
    static const QString shared = QStringLiteral("AUTHENTICATE_GRANTEE");
    const void* before = shared.constData();
    std::vector<std::thread> threads;
    // The threads only count mismatches; the total is asserted once, after they have finished.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                const TDriverText units(shared);
                const char16_t* text = units;
                // This fromUtf16 call gets no length and reads up to a zero, so the copy needs its
                // own terminator: the text has 20 units and index 20 must be 0. The last condition
                // fails if the literal's own address was handed out.
                if (QString::fromUtf16(text) != shared || text[shared.size()] != 0 ||
                    static_cast<const void*>(text) == before)
                    ++wrong;
                // Declared outside the call because the TVariant passed below is a temporary that
                // is gone by the next statement, while value's text pointer is still read there.
                // The holder lives to the end of the iteration.
                TDriverTexts texts;
                TValue value{};
                ValueFromVariant(value, TVariant(shared), false, &texts);
                if (QString::fromUtf16(value.AsWideString.Data, value.AsWideString.Size) != shared) ++wrong;
            }
        });
    // Joining comes before the checks: the threads use wrong by reference, and destroying a
    // std::thread that is still joinable ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(shared.constData(), before);
    // A string still resting on literal data has no allocated buffer, so isMutable is false; a
    // detach during the run would have turned it true.
    EXPECT_FALSE(shared.data_ptr().isMutable());

    // A text with a buffer of its own goes as it is.
    const QString built = shared + QStringLiteral("_2");
    // Concatenation allocates a buffer, so units borrows it and built must stay alive and
    // unchanged while units is in use.
    const TDriverText units(built);
    EXPECT_EQ(static_cast<const void*>(static_cast<const char16_t*>(units)),
              static_cast<const void*>(built.constData()));
}

TEST(ValueFromVariant, AnArrayOfAnythingButBytesIsRefused) {
    const TVariant texts = TVarUtils::StringArrayToVariantArray({QStringLiteral("a")});
    TValue value{};
    EXPECT_THROW(ValueFromVariant(value, texts, false), EConvertError);
    // The failed call leaves the tag at vtNull, so code that catches the error finds no
    // half-described array.
    EXPECT_EQ(+value.Type, vtNull);
}

TEST(ValueToVariant, EachTagGetsItsVariantKind) {
    const struct {
        const char* Name;
        TValue Value;
        TVarType Type;
    } rows[] = {
        {"int8",
         [] {
             TValue v{vtInt8, {}};
             v.AsInt8 = -1;
             return v;
         }(),
         varShortInt},
        {"int16",
         [] {
             TValue v{vtInt16, {}};
             v.AsInt16 = -2;
             return v;
         }(),
         varSmallint},
        {"int32",
         [] {
             TValue v{vtInt32, {}};
             v.AsInt32 = -3;
             return v;
         }(),
         varInteger},
        {"int64",
         [] {
             TValue v{vtInt64, {}};
             v.AsInt64 = -4;
             return v;
         }(),
         varInt64},
        {"uint8",
         [] {
             TValue v{vtUInt8, {}};
             v.AsUInt8 = 1;
             return v;
         }(),
         varByte},
        {"uint16",
         [] {
             TValue v{vtUInt16, {}};
             v.AsUInt16 = 2;
             return v;
         }(),
         varWord},
        {"uint32",
         [] {
             TValue v{vtUInt32, {}};
             v.AsUInt32 = 3;
             return v;
         }(),
         varUInt32},
        {"uint64",
         [] {
             TValue v{vtUInt64, {}};
             v.AsUInt64 = 4;
             return v;
         }(),
         varUInt64},
        {"currency",
         [] {
             TValue v{vtCurrency, {}};
             v.AsCurrency = 15000;
             return v;
         }(),
         varCurrency},
        {"bool",
         [] {
             TValue v{vtBool, {}};
             // True arrives as a 16-bit value with its bits all set, and must read back as a plain
             // true.
             v.AsBool = 0xFFFF;
             return v;
         }(),
         varBoolean},
        {"float",
         [] {
             TValue v{vtFloat, {}};
             // There is no single-precision result here: a float widens to varDouble, and 0.5 is
             // exact in both.
             v.AsFloat = 0.5f;
             return v;
         }(),
         varDouble},
        {"double",
         [] {
             TValue v{vtDouble, {}};
             v.AsDouble = 0.25;
             return v;
         }(),
         varDouble},
        {"date",
         [] {
             TValue v{vtDate, {}};
             v.AsDate = {2020, 1, 2};
             return v;
         }(),
         varDate},
        {"time",
         [] {
             TValue v{vtTime, {}};
             v.AsTime = {6, 0, 0, 0};
             return v;
         }(),
         varDate},
        {"ansi",
         [] {
             TValue v{vtAnsiString, {}};
             // The length is in bytes and the text is UTF-8: C3 A4 is one letter, so 4 bytes
             // become the 3 characters checked at the end.
             v.AsAnsiString = {4, "\xC3\xA4xy"};
             return v;
         }(),
         varUString},
        {"wide",
         [] {
             TValue v{vtWideString, {}};
             v.AsWideString = {2, u"ab"};
             return v;
         }(),
         varUString},
        {"null (left as it was)", TValue{vtNull, {}}, varEmpty},
        {"empty (left as it was)", TValue{vtEmpty, {}}, varEmpty},
        {"unknown code (left as it was)", TValue{999, {}}, varEmpty},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // A new variant for each row matters for the last three: ValueToVariant leaves its target
        // untouched for them, so a reused variant would still show the previous row's type instead
        // of varEmpty.
        TVariant variant;
        ValueToVariant(row.Value, variant, false);
        EXPECT_EQ(variant.VType(), row.Type);
    }
    TVariant v;
    // These checks pick rows by position, so inserting or moving a row above means adjusting the
    // indexes. Reusing v is fine because the chosen tags overwrite it.
    ValueToVariant(rows[8].Value, v, false);
    // The raw currency count crosses unscaled, 15000 in and 15000 out.
    EXPECT_EQ(v.RawCurrency().Value, 15000);
    ValueToVariant(rows[9].Value, v, false);
    EXPECT_TRUE(v.RawBool());
    ValueToVariant(rows[12].Value, v, false);
    EXPECT_EQ(v.RawDouble(), EncodeDateTime(2020, 1, 2));
    ValueToVariant(rows[13].Value, v, false);
    // A time alone becomes a fraction of a day: 6 of 24 hours is 0.25.
    EXPECT_EQ(v.RawDouble(), 0.25);
    ValueToVariant(rows[14].Value, v, false);
    EXPECT_EQ(v.RawString(), QStringLiteral("äxy"));
}

TEST(ValueToVariant, GuidsAndBytes) {
    // The first three groups are stored low byte first and the last eight bytes in reading order:
    // 78 56 34 12 prints as 12345678, while 9A BC stays 9ABC.
    const uint8_t guid[16] = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56,
                              0x9A, 0xBC, 0xDE, 0xF0, 0x01, 0x23, 0x45, 0x67};
    TValue value{vtGuid, {}};
    value.AsGuid = guid;
    TVariant variant;
    ValueToVariant(value, variant, false);
    EXPECT_EQ(variant.AsString(), QStringLiteral("{12345678-1234-5678-9ABC-DEF001234567}"));

    uint8_t bytes[3] = {1, 2, 3};
    value = TValue{vtBytes, {}};
    value.AsBytes = {3, bytes};
    ValueToVariant(value, variant, false);
    bytes[0] = 9; // the driver's buffer goes away; the variant holds its own copy
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(variant), QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(variant.ArrayLowBound(), 0);
    // The array starts at 0, so its high bound is the size less one: 3 bytes end at 2.
    EXPECT_EQ(variant.ArrayHighBound(), 2);
}

TEST(DateStamps, DayNumbersBeforeTheEpochCountDown) {
    const TDateTimeStamp stamp{1899, 12, 29, 12, 0, 0, 0};
    // The whole part counts days from 30 December 1899 and the fraction is time of day, added
    // forward even when the number is negative. So -1.5 is day -1, 29 December, at noon, not a day
    // and a half before the epoch.
    EXPECT_EQ(ToDateTime(stamp), -1.5);
    TDateTimeStamp back{};
    FromDateTime(-1.5, back);
    EXPECT_EQ(+back.Year, 1899);
    EXPECT_EQ(+back.Month, 12);
    EXPECT_EQ(+back.Day, 29);
    EXPECT_EQ(+back.Hour, 12);
    EXPECT_EQ(+back.Minute, 0);
    // A leap day one millisecond before midnight shows that the split neither drops the
    // milliseconds nor rolls over to 1 March.
    FromDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999), back);
    EXPECT_EQ(ToDateTime(back), EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
}

TEST(DateStamps, ImpossiblePartsRaise) {
    EXPECT_THROW(ToDateTime(TDateTimeStamp{2020, 13, 1, 0, 0, 0, 0}), EConvertError);
    // 2020 is a leap year, so February reaches 29 and day 30 is still refused.
    EXPECT_THROW(ToDateTime(TDateStamp{2020, 2, 30}), EConvertError);
    EXPECT_THROW(ToDateTime(TTimeStamp{25, 0, 0, 0}), EConvertError);
    EXPECT_THROW(ToDateTime(TDateTimeStamp{2020, 1, 1, 0, 60, 0, 0}), EConvertError);
}

TEST(LocalTimeConversion, ParametersGoOutLocalAndResultsComeBackUTCAcrossTheChange) {
    // The expected hours hold only under this zone's rules, so the scope object is named and lives
    // to the end of the test.
    const TTimeZoneScope berlin("Europe/Berlin");
    // The clocks went forward on 2020-03-29 at 01:00 UTC.
    const struct {
        // Berlin is one hour ahead in winter and two in summer: 00:30 UTC gives 01:30, but 01:30
        // UTC gives 03:30, as the hour from 02:00 was skipped. On 25 October the clocks went back
        // at 01:00 UTC, so 02:00 UTC is 03:00, just past the repeated hour and therefore
        // unambiguous on the way back.
        TDateTime UTC;
        TDateTimeStamp Local;
    } rows[] = {
        {EncodeDateTime(2020, 3, 29, 0, 30), {2020, 3, 29, 1, 30, 0, 0}},
        {EncodeDateTime(2020, 3, 29, 1, 30), {2020, 3, 29, 3, 30, 0, 0}},
        {EncodeDateTime(2020, 10, 25, 2, 0), {2020, 10, 25, 3, 0, 0, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(DateToISO8601(row.UTC).toStdString());
        TValue value{};
        ValueFromVariant(value, TVariant::FromDate(row.UTC), true);
        // Stops the test here, since the AsDateTime fields mean nothing under another tag.
        ASSERT_EQ(+value.Type, vtDateTime);
        EXPECT_EQ(+value.AsDateTime.Day, +row.Local.Day);
        EXPECT_EQ(+value.AsDateTime.Hour, +row.Local.Hour);
        EXPECT_EQ(+value.AsDateTime.Minute, +row.Local.Minute);
        TVariant back;
        ValueToVariant(value, back, true);
        // Shifting by whole hours adds and removes fractions of a day that a double cannot hold
        // exactly, hence the tolerant comparison.
        EXPECT_DOUBLE_EQ(+back.RawDouble(), row.UTC);
    }
    // Storages keeping UTC see no shift; date-only and time-only results are never shifted.
    TValue value{};
    ValueFromVariant(value, TVariant::FromDate(EncodeDateTime(2020, 3, 29, 1, 30)), false);
    // The same instant came out as hour 3 above, with the shift on.
    EXPECT_EQ(+value.AsDateTime.Hour, 1);
    TVariant v;
    TValue date{vtDate, {}};
    // A shift would show here: midnight on 1 July in Berlin is 22:00 UTC on 30 June, so the date
    // itself would change.
    date.AsDate = {2020, 7, 1};
    ValueToVariant(date, v, true);
    EXPECT_EQ(v.RawDouble(), EncodeDateTime(2020, 7, 1));
    TValue time{vtTime, {}};
    // A time without a date cannot tell whether the winter or the summer offset applies, so 10:00
    // stays 10/24 of a day.
    time.AsTime = {10, 0, 0, 0};
    ValueToVariant(time, v, true);
    EXPECT_DOUBLE_EQ(v.RawDouble(), 10.0 / 24.0);
}
