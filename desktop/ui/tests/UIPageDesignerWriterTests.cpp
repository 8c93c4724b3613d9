// The layout code writer's value texts: quoted script strings that read back as themselves, size
// texts, plain values (numbers, dates, texts, Booleans) and the emptiness and zero tests.
#include "desktop/ui/ide/UI.js.ide.designer.writer.h"

#include "Common/Common.SysUtils.h"

#include <gtest/gtest.h>

namespace {

// The result includes the enclosing single quotes, so an empty text becomes two quotes and not
// nothing. Braces have no meaning here and pass through unchanged.
TEST(PageDesignerWriterValues, TextsAreQuotedToReadBackAsThemselves) {
    // Traced for the text a\'b: doubling the backslash gives a\\'b, then escaping the quote gives
    // a\\\'b. In the opposite order the backslash added for the quote would be doubled as well,
    // and the quote would end the string early. U+2028 and U+2029 are escaped because older
    // JavaScript takes them for line ends inside a literal.
    const struct {
        QString Text;
        QString Quoted;
    } cases[] = {
        {QStringLiteral("O'Brien"), QStringLiteral("'O\\'Brien'")},
        {QStringLiteral("C:\\temp"), QStringLiteral("'C:\\\\temp'")},
        // The backslash first: an escaped quote keeps its own backslash.
        {QStringLiteral("a\\'b"), QStringLiteral("'a\\\\\\'b'")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("'one\\r\\ntwo'")},
        {QStringLiteral("x") + QChar(0x2028) + QChar(0x2029), QStringLiteral("'x\\u2028\\u2029'")},
        {QString(), QStringLiteral("''")},
        {QStringLiteral("{ViewName}"), QStringLiteral("'{ViewName}'")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TViewPropertyUtils::QuotedScriptString(c.Text), c.Quoted) << c.Text.toStdString();
}

// A numeric size is written bare and a text size as a quoted string. An empty text is still a
// value and gives two quotes, whereas an unset or null variant gives no text at all in the table
// below.
TEST(PageDesignerWriterValues, SizesAndPlainValuesAsTheirScriptText) {
    EXPECT_EQ(TViewPropertyUtils::GetSizeText(TVariant(10)), QStringLiteral("10"));
    EXPECT_EQ(TViewPropertyUtils::GetSizeText(TVariant(QStringLiteral("50%"))), QStringLiteral("'50%'"));
    EXPECT_EQ(TViewPropertyUtils::GetSizeText(TVariant(QString())), QStringLiteral("''"));

    // JavaScript counts months from 0, so March is written as 2, and the 30 seconds are dropped.
    // The value 1 << 40 does not fit in 32 bits and shows that large integers are not cut down.
    const struct {
        TVariant Value;
        QString Text;
    } cases[] = {
        {TVariant(5), QStringLiteral("5")},
        {TVariant(int64_t(1) << 40), QStringLiteral("1099511627776")},
        {TVariant(2.5), QStringLiteral("2.5")},
        {TVariant(true), QStringLiteral("true")},
        {TVariant(false), QStringLiteral("false")},
        {TVariant(QStringLiteral("O'Brien")), QStringLiteral("'O\\'Brien'")},
        {TVariant::FromDate(EncodeDateTime(2024, 3, 15, 10, 20, 30)), QStringLiteral("new Date(2024, 2, 15, 10, 20)")},
        {TVariant(), QString()},
        {TVariant::Null(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TViewPropertyUtils::GetPropertyValueString(c.Value), c.Text) << c.Text.toStdString();
}

TEST(PageDesignerWriterValues, EmptinessZeroAndSameness) {
    EXPECT_TRUE(TViewPropertyUtils::IsEmptyValue(TVariant()));
    EXPECT_TRUE(TViewPropertyUtils::IsEmptyValue(TVariant::Null()));
    EXPECT_TRUE(TViewPropertyUtils::IsEmptyValue(TVariant(QString())));
    // The type decides: zero as a date counts as empty, while the number 0 below does not.
    EXPECT_TRUE(TViewPropertyUtils::IsEmptyValue(TVariant::FromDate(0)));
    EXPECT_TRUE(TViewPropertyUtils::IsEmptyValue(TVariant::FromDate(NoDate)));
    EXPECT_FALSE(TViewPropertyUtils::IsEmptyValue(TVariant(0)));
    EXPECT_TRUE(TViewPropertyUtils::IsNumericZero(TVariant(0)));
    // 0.75 passes as zero, so the value is not rounded to the nearest integer, which would give 1.
    EXPECT_TRUE(TViewPropertyUtils::IsNumericZero(TVariant(0.75)));
    EXPECT_FALSE(TViewPropertyUtils::IsNumericZero(TVariant(-1.5)));
    EXPECT_FALSE(TViewPropertyUtils::IsNumericZero(TVariant(QStringLiteral("0"))));
    // An integer and a floating-point number are compared by value. A number against a text that
    // is no number is simply different, without a conversion error.
    EXPECT_TRUE(TViewPropertyUtils::IsSame(TVariant(5), TVariant(5.0)));
    EXPECT_FALSE(TViewPropertyUtils::IsSame(TVariant(5), TVariant(QStringLiteral("2ch"))));
}

} // namespace
