// Tests of the shared enumerations: operator texts and round trips, unknown texts and ordinals, the
// serializer's strings, variant kinds.
#include "Common/Common.Resources.h"
#include "Common/Common.Types.h"
#include "Common/Common.Utils.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>

// GoogleTest finds PrintTo through the namespace of its argument, and QString is in the global
// one. Inside the unnamed namespace below it would not be found, and failed comparisons would not
// show the text in this form.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A condition item as far as its operator goes.
class TOperatorHolder : public TYRPersistent {
    // Gives the class property metadata without making it a QObject. As the class is defined in a
    // .cpp file, the code moc generates for it is included at the end of this file.
    Q_GADGET
    QV_OBJECT(TOperatorHolder)
    Q_PROPERTY(QString field MEMBER field)
    Q_PROPERTY(CommonTypes::TConditionOperator condition MEMBER op)
public:
    QString field;
    // In the serialized text this member goes by its property name, "condition", not by "op".
    TConditionOperator op = coEqual;
};

namespace {

// The serialization string works in both directions, the display text in one only: both brackets
// display as an empty text, so it could not be turned back into an operator.
struct TOperatorRow {
    TConditionOperator op;
    const char* serialization;
    const char* display;
};

// The operators with their serialization strings and display texts, as the condition editor and
// the wire know them.
const TOperatorRow OperatorRows[] = {
    {coEqual, "equal", "="},
    {coNotEqual, "not equal", "<>"},
    {coGreaterThan, "greater than", ">"},
    {coLessThan, "less than", "<"},
    {coGreaterThanOrEqual, "greater than or equal", ">="},
    {coLessThanOrEqual, "less than or equal", "<="},
    {coIsNull, "null", "No Value"},
    {coIsNotNull, "not null", "Has Value"},
    {coIn, "in", "In"},
    {coBetween, "between", "Between"},
    {coContaining, "containing", "Contains"},
    {coLike, "like", "Like"},
    {coStartsWith, "starts with", "Starts With"},
    {coEndsWith, "ends with", "Ends With"},
    {coYesterday, "yesterday", "Yesterday"},
    {coToday, "today", "Today"},
    {coTomorrow, "tomorrow", "Tomorrow"},
    {coLastWeek, "last week", "Last Week"},
    {coLastMonth, "last month", "Last Month"},
    {coLastYear, "last year", "LastYear"},
    {coThisWeek, "this week", "This Week"},
    {coThisMonth, "this month", "This Month"},
    {coThisYear, "this year", "This Year"},
    {coNextWeek, "next week", "Next Week"},
    {coNextMonth, "next month", "Next Month"},
    {coNextYear, "next year", "Next Year"},
    {coOpenBracket, "(", ""},
    {coCloseBracket, ")", ""},
    {coLastNDays, "last n days", "Last N Days"},
    {coNextNDays, "next n days", "Next N Days"},
    {coUntilToday, "until today", "Until Today"},
    {coFromToday, "from today", "From Today"},
    {coLoggedUser, "user", "Current User"},
    {coUntilNow, "until now", "Until Now"},
    {coFromNow, "from now", "From Now"},
};

// Catches by hand instead of using EXPECT_THROW so that the message is checked too; another
// exception type goes through and fails the test.
void ExpectFixEnum(const QString& text) {
    try {
        SerializationStringToConditionOperator(text);
        ADD_FAILURE() << "parsed: " << text.toStdString();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("fix enum"));
    }
}

TEST(ConditionOperatorTexts, EveryOperatorTextsAndRoundTrip) {
    // Stops the build when an operator is added without a row here. It compares counts only, so a
    // repeated row in place of a missing one would get past it.
    static_assert(std::size(OperatorRows) == ConditionOperatorCount);
    for (const TOperatorRow& row : OperatorRows) {
        SCOPED_TRACE(row.serialization);
        const QString serialization = ConditionOperatorToSerializationString(row.op);
        EXPECT_EQ(serialization, QString::fromLatin1(row.serialization));
        EXPECT_EQ(SerializationStringToConditionOperator(serialization), row.op);
        // The parser ignores case: "LESS THAN" gives coLessThan just as "less than" does. The
        // brackets have no case and simply pass twice.
        EXPECT_EQ(SerializationStringToConditionOperator(serialization.toUpper()), row.op);
        // The display form takes the ordinal in a variant, not the enumerator itself.
        EXPECT_EQ(ConditionOperatorToStr(TVariant(int32_t(row.op))), QString::fromLatin1(row.display));
    }
}

// What each operator compares with: a value the user gives, none, a range of whole days from today,
// a range of the day count the user gives, an end at the current moment; the brackets compare with
// nothing at all.
enum class TOperatorKind { Value, None, Days, DayCount, Moment, Bracket };

// Each operator has exactly one kind, and the expected answers of all four classifying functions
// are derived from it. A new operator needs its kind here as well as its texts above.
const std::pair<TConditionOperator, TOperatorKind> OperatorKinds[] = {
    {coEqual, TOperatorKind::Value},        {coNotEqual, TOperatorKind::Value},
    {coGreaterThan, TOperatorKind::Value},  {coLessThan, TOperatorKind::Value},
    {coGreaterThanOrEqual, TOperatorKind::Value}, {coLessThanOrEqual, TOperatorKind::Value},
    {coIsNull, TOperatorKind::None},        {coIsNotNull, TOperatorKind::None},
    {coIn, TOperatorKind::Value},           {coBetween, TOperatorKind::Value},
    {coContaining, TOperatorKind::Value},   {coLike, TOperatorKind::Value},
    {coStartsWith, TOperatorKind::Value},   {coEndsWith, TOperatorKind::Value},
    {coYesterday, TOperatorKind::Days},     {coToday, TOperatorKind::Days},
    {coTomorrow, TOperatorKind::Days},      {coLastWeek, TOperatorKind::Days},
    {coLastMonth, TOperatorKind::Days},     {coLastYear, TOperatorKind::Days},
    {coThisWeek, TOperatorKind::Days},      {coThisMonth, TOperatorKind::Days},
    {coThisYear, TOperatorKind::Days},      {coNextWeek, TOperatorKind::Days},
    {coNextMonth, TOperatorKind::Days},     {coNextYear, TOperatorKind::Days},
    {coOpenBracket, TOperatorKind::Bracket}, {coCloseBracket, TOperatorKind::Bracket},
    {coLastNDays, TOperatorKind::DayCount}, {coNextNDays, TOperatorKind::DayCount},
    {coUntilToday, TOperatorKind::Days},    {coFromToday, TOperatorKind::Days},
    {coLoggedUser, TOperatorKind::None},    {coUntilNow, TOperatorKind::Moment},
    {coFromNow, TOperatorKind::Moment},
};

TEST(ConditionOperatorClasses, EachOperatorTakesAValueOrNoneOrARangeFromTodayOrNow) {
    static_assert(std::size(OperatorKinds) == ConditionOperatorCount);
    for (const auto& [op, kind] : OperatorKinds) {
        SCOPED_TRACE(ConditionOperatorToSerializationString(op).toStdString());
        // Days, DayCount and Moment all depend on the current date or time and differ only in what
        // the user adds.
        const bool relative = kind == TOperatorKind::Days || kind == TOperatorKind::DayCount ||
                              kind == TOperatorKind::Moment;
        EXPECT_EQ(IsDateRelativeOperator(op), relative);
        // A relative operator needs no value unless the user gives the day count: coToday is
        // value-less, coLastNDays is not. Brackets yield false in all four checks, so "not
        // value-less" does not imply that an operator takes a value.
        EXPECT_EQ(IsValueLessOperator(op), kind == TOperatorKind::None || (relative && kind != TOperatorKind::DayCount));
        EXPECT_EQ(IsDayCountOperator(op), kind == TOperatorKind::DayCount);
        EXPECT_EQ(IsMomentOperator(op), kind == TOperatorKind::Moment);
    }
}

// These spellings are read but not written: "<=" and "Less Than Or Equal" both give
// coLessThanOrEqual, which is written as "less than or equal". An empty text is no error but means
// coEqual.
TEST(ConditionOperatorTexts, FurtherTextsTheParserAccepts) {
    const std::pair<const char*, TConditionOperator> cases[] = {
        {"", coEqual},
        {"=", coEqual},
        {"EQUAL", coEqual},
        {"!=", coNotEqual},
        {">", coGreaterThan},
        {"<", coLessThan},
        {">=", coGreaterThanOrEqual},
        {"<=", coLessThanOrEqual},
        {"Less Than Or Equal", coLessThanOrEqual},
        {"is null", coIsNull},
        {"Is Not Null", coIsNotNull},
        {"current user", coLoggedUser},
        {"USER", coLoggedUser},
    };
    for (const auto& [text, op] : cases)
        EXPECT_EQ(SerializationStringToConditionOperator(QString::fromLatin1(text)), op) << text;
}

// The parser does not trim: "equal " and " (" fail because of their spaces, although "equal" and
// "(" are valid.
TEST(ConditionOperatorTexts, UnknownTextsAndOrdinalsFailWithFixEnum) {
    // "<>" is only shown, never parsed; display texts are not serialization strings.
    for (const char* text : {"<>", "==", "Contains", "No Value", "equal ", " (", "bogus"})
        ExpectFixEnum(QString::fromLatin1(text));
    // Ordinals run from 0 to the count less one, so the count itself is the first one outside.
    // Writing raises for it, while the display text below just stays empty.
    EXPECT_THROW(ConditionOperatorToSerializationString(TConditionOperator(ConditionOperatorCount)),
                 EAssertionFailed);
    // Display texts of ordinals outside the enumeration, and of no value, are empty.
    EXPECT_EQ(ConditionOperatorToStr(TVariant(int32_t(ConditionOperatorCount))), QString());
    // Cut down to eight bits, this ordinal would be coEqual again and show "=". The empty text
    // proves that the whole number is checked.
    EXPECT_EQ(ConditionOperatorToStr(TVariant(int32_t(256 + coEqual))), QString());
    EXPECT_EQ(ConditionOperatorToStr(TVariant::Null()), QString());
}

TEST(ConditionOperatorTexts, SerializerWritesAndReadsTheSerializationString) {
    TOperatorHolder holder;
    holder.field = QStringLiteral("Amount");
    holder.op = coLessThanOrEqual;
    const QString text = holder.ToString(SerializeWriteOptions);
    // The text is compact and lists the properties in the order of their declaration, with the
    // operator as its string rather than its number.
    EXPECT_EQ(text, QStringLiteral(R"({"field":"Amount","condition":"less than or equal"})"));

    TOperatorHolder back;
    // Reading goes through the same parser as above, so the symbol is accepted here although the
    // writer never produces it.
    back.FromString(QStringLiteral(R"({"field":"Amount","condition":"<="})"), SerializeReadOptions);
    EXPECT_EQ(back.op, coLessThanOrEqual);

    // An operator text that names none is refused before anything is stored.
    EXPECT_THROW(
        back.FromString(QStringLiteral(R"({"field":"Other","condition":"<>"})"), SerializeReadOptions),
        EAssertionFailed);
    // "field" stands before "condition" in the refused text, yet it keeps its old value: a reader
    // that stored each property as it came would have left "Other" here.
    EXPECT_EQ(back.field, QStringLiteral("Amount"));
    EXPECT_EQ(back.op, coLessThanOrEqual);
}

TEST(DataTypeTexts, DisplayVariantKindAndScriptType) {
    // The display text, variant kind and script type of a data type are kept in one row because
    // they come from separate functions that must agree on each type.
    struct Row {
        TDataClassField::DataType type;
        const char* display;
        TVarType varType;
        const char* script;
    };
    // The mapping cannot be reversed: dtNumeric, dtFloat, dtDouble and dtFMTBcd all end in
    // varDouble, and the date and time types share varDate. The last row has an ordinal without a
    // name, which gives an empty text and the empty kinds instead of an error.
    const Row rows[] = {
        {dtSpec, "Reserved", varEmpty, "AttributeRawType.Empty"},
        {dtBoolean, "Yes/No", varBoolean, "AttributeRawType.Boolean"},
        {dtInteger, "Whole number", varInteger, "AttributeRawType.Integer"},
        {dtLargeint, "Large whole number", varInt64, "AttributeRawType.Integer64"},
        {dtNumeric, "Decimal number", varDouble, "AttributeRawType.Double"},
        {dtCurrency, "Currency", varCurrency, "AttributeRawType.Currency"},
        {dtFloat, "Floating-point numbers", varDouble, "AttributeRawType.Double"},
        {dtDouble, "Floating-point numbers(double precision)", varDouble, "AttributeRawType.Double"},
        {dtFMTBcd, "Formatted binary-coded decimal", varDouble, "AttributeRawType.Double"},
        {dtDate, "Date", varDate, "AttributeRawType.Date"},
        {dtTime, "Time", varDate, "AttributeRawType.Date"},
        {dtDateTime, "Date and time", varDate, "AttributeRawType.Date"},
        {dtFixString, "Fixed length text", varUString, "AttributeRawType.String"},
        {dtVarString, "Variable length text", varUString, "AttributeRawType.String"},
        {dtPassword, "Masked text", varUString, "AttributeRawType.String"},
        {dtHyperLink, "HyperLink", varUString, "AttributeRawType.String"},
        {dtMemo, "Large text", varUString, "AttributeRawType.String"},
        {dtRichText, "Large rich text", varUString, "AttributeRawType.String"},
        {dtBlob, "Binary", 0x2011, "AttributeRawType.ByteArray"},
        {dtImage, "Image", 0x2011, "AttributeRawType.ByteArray"},
        {dtObject, "Object", 0x49, "AttributeRawType.Object"},
        {TDataClassField::DataType(21), "", varEmpty, "AttributeRawType.Empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.type));
        EXPECT_EQ(DataTypeToStr(row.type), QString::fromLatin1(row.display));
        // The variant form must give the same text as the enumerator form, also for the unnamed
        // ordinal.
        EXPECT_EQ(DataTypeToStr(TVariant(int32_t(row.type))), QString::fromLatin1(row.display));
        EXPECT_EQ(DataTypeToVarType(row.type, false), row.varType);
        EXPECT_EQ(DataTypeToVarTypeJSText(row.type), QString::fromLatin1(row.script));
    }
    // With the second argument true, a Boolean is held as text instead of varBoolean; an integer
    // keeps its kind either way.
    EXPECT_EQ(DataTypeToVarType(dtBoolean, true), varUString);
    EXPECT_EQ(DataTypeToVarType(dtInteger, true), varInteger);
}

TEST(DisplayTexts, VariantFormsWithoutValueOrOutOfRange) {
    // An unassigned variant and a null one both count as having no value and give no text.
    EXPECT_EQ(DataTypeToStr(TVariant()), QString());
    EXPECT_EQ(DataTypeToStr(TVariant::Null()), QString());
    // As with the operators, the ordinal must not be cut to a byte, or 256 + dtBoolean would show
    // "Yes/No".
    EXPECT_EQ(DataTypeToStr(TVariant(int32_t(256 + dtBoolean))), QString());
    // A text holding a number is converted to the ordinal first: "2" is dtInteger. An empty text
    // counts as no value, whereas a word such as "Lookup" raises in the last check, even though it
    // is a display text itself.
    EXPECT_EQ(DataTypeToStr(TVariant(QStringLiteral("2"))), QStringLiteral("Whole number"));
    EXPECT_EQ(FieldKindToStr(TVariant(QString())), QString());
    EXPECT_EQ(FieldKindToStr(TVariant(int32_t(2))), QStringLiteral("Fixed lookup"));
    // A date variant holding NoDate is treated as no value too, so it is not converted to an
    // ordinal.
    EXPECT_EQ(ReplicationTypeToStr(TVariant::FromDate(NoDate)), QString());
    EXPECT_EQ(ReplicationTypeToStr(TVariant(int32_t(2))), QStringLiteral("Scheduled(not imlemented)"));
    // The dependency form converts whatever it gets: unassigned is 0.
    EXPECT_EQ(ClassDependencyTypeToStr(TVariant()), QStringLiteral("Lookup"));
    // 3 still has a text and 4 has none; an ordinal out of range gives an empty text, not an
    // error.
    EXPECT_EQ(ClassDependencyTypeToStr(TVariant(int32_t(3))), QStringLiteral("Derived class"));
    EXPECT_EQ(ClassDependencyTypeToStr(TVariant(int32_t(4))), QString());
    // A value that is no ordinal at all is a conversion error, not a text.
    EXPECT_THROW(FieldKindToStr(TVariant(QStringLiteral("Lookup"))), EConvertError);
}

TEST(DisplayTexts, FieldKindsAndVisibility) {
    using namespace TDataClassField;
    EXPECT_EQ(FieldKindToStr(Data), QStringLiteral("Data"));
    EXPECT_EQ(FieldKindToStr(LookUp), QStringLiteral("Lookup"));
    EXPECT_EQ(FieldKindToStr(AutoGenerated), QStringLiteral("Auto generated"));
    EXPECT_EQ(FieldKindToStr(Calculated), QStringLiteral("Calculated"));

    // The names are joined by a comma without a space, and members that are not in the set leave
    // no gap: without Result, Search is followed directly by the attribute entry.
    EXPECT_EQ(FieldVisibilityToStr(SetOf<Visibility>({inSearch, inAttribute})),
              QStringLiteral("Search,Atribute"));
    EXPECT_EQ(FieldVisibilityToStr(Visibility()), QString());
    // In a variant the set is a bit mask, not an ordinal: 7 is 1 + 2 + 4 and gives all three
    // names, 2 has a single bit and gives Result alone.
    EXPECT_EQ(FieldVisibilityToStr(TVariant(int32_t(7))), QStringLiteral("Search,Result,Atribute"));
    EXPECT_EQ(FieldVisibilityToStr(TVariant(int32_t(2))), QStringLiteral("Result"));
}

TEST(DisplayTexts, StorageSortAndWhereBind) {
    // A default-made storage type shows the bare letter, not "Working"; only the explicit code W
    // gets the full word.
    EXPECT_EQ(StorageTypeToStr(TStorageType()), QStringLiteral("W"));
    EXPECT_EQ(StorageTypeToStr(TStorageType(u'W')), QStringLiteral("Working"));
    EXPECT_EQ(StorageTypeToStr(TStorageType(QStringLiteral("A"))), QStringLiteral("Archive"));
    EXPECT_EQ(StorageTypeToStr(TStorageType(u'B')), QStringLiteral("Backup"));
    // Storage codes respect case: a small w is not taken for the working code and gives the same
    // "W" as the default-made value.
    EXPECT_EQ(StorageTypeToStr(TStorageType(u'w')), QStringLiteral("W"));

    // No direction is a valid state with its own text, while an unknown word such as "up" gives an
    // empty one. Case does not matter here, unlike with the storage codes.
    EXPECT_EQ(SortToStr(u""), QStringLiteral("Unsorted"));
    EXPECT_EQ(SortToStr(u"ASC"), QStringLiteral("Ascending"));
    EXPECT_EQ(SortToStr(u"Desc"), QStringLiteral("Descending"));
    EXPECT_EQ(SortToStr(u"up"), QString());

    // The input is the keyword in any case, the result its display form. Unknown keywords and null
    // give an empty text instead of an error.
    EXPECT_EQ(WhereBindToStr(TVariant(QStringLiteral("AND NOT"))), QStringLiteral("And Not"));
    EXPECT_EQ(WhereBindToStr(TVariant(QStringLiteral("or"))), QStringLiteral("Or"));
    EXPECT_EQ(WhereBindToStr(TVariant(QStringLiteral("not"))), QStringLiteral("Not"));
    EXPECT_EQ(WhereBindToStr(TVariant(QStringLiteral("xor"))), QString());
    EXPECT_EQ(WhereBindToStr(TVariant::Null()), QString());
}

TEST(TextComparison, OnlyAToZAreFolded) {
    EXPECT_TRUE(SameText(u"Name", u"nAME"));
    EXPECT_FALSE(SameText(u"Größe", u"GRÖSSE"));
    // Letters outside A to Z must match exactly, so even a simple pair such as ö and Ö counts as
    // different; SameTextAnyCase, tested below, folds these.
    EXPECT_FALSE(SameText(u"ö", u"Ö"));
    EXPECT_FALSE(SameText(u"ab", u"abc"));
    // The hexadecimal letters of a GUID lie within A to Z, so this plain folding is enough to
    // ignore their case.
    EXPECT_TRUE(IsGuidEqual(u"0a1B2c3d4e5f60718293a4b5c6d7e8f9", u"0A1b2C3D4E5F60718293A4B5C6D7E8F9"));
    // Folding to lower case puts "_" (95) before the letters.
    EXPECT_LT(CompareText(u"_x", u"Ax"), 0);
    // Folded, this compares "a" with "ab": the shorter text comes first when it is the beginning
    // of the longer. Only the sign of the result is checked, not its size.
    EXPECT_LT(CompareText(u"A", u"ab"), 0);
    EXPECT_EQ(CompareText(u"ABC", u"abc"), 0);
    EXPECT_GT(CompareText(u"b", u"A"), 0);
}

TEST(TextComparison, AnyCaseAgreesWithQtsCaseInsensitiveComparison) {
    // The pair "x@[" and "X`{" guards against folding by a bit: @ and ` (64 and 96), like [ and {
    // (91 and 123), are 32 apart just as A and a are, but they are no letters. The last pair lies
    // beyond U+FFFF, so each character takes two UTF-16 units and folding unit by unit would miss
    // the match.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Content-Type", u"content-type"},
        {u"Cookie", u"Accept"},
        {u"ab", u"abc"},
        {u"", u""},
        {u"NAME", u"name"},
        {u"Name_1", u"NAME_2"},
        {u"x@[", u"X`{"},
        // Outside ASCII: folded letters, one that folds into ASCII, a longer folding that does not
        // count, and a difference after the first character outside ASCII.
        {u"Größe", u"GRÖßE"},
        {u"Kelvin", u"\u212Aelvin"},
        {u"Straße", u"STRASSE"},
        {u"Öl-A", u"öl-b"},
        {u"Ωmega", u"ωMEGA"},
        {u"\U00010400", u"\U00010428"}};
    for (const auto& [a, b] : cases) {
        // The table holds no expected results; Qt's own comparison supplies them, so a row can be
        // added without working out its answer.
        const bool qt = QStringView(a).compare(QStringView(b), Qt::CaseInsensitive) == 0;
        EXPECT_EQ(SameTextAnyCase(a, b), qt) << QString::fromUtf16(a).toStdString();
        // Compared both ways round, because the character outside ASCII may stand in either text
        // and the answer must not depend on which.
        EXPECT_EQ(SameTextAnyCase(b, a), qt) << QString::fromUtf16(b).toStdString();
    }
    // Two fixed answers, one of each kind, that do not depend on what Qt says. U+212A, the Kelvin
    // sign, folds to a plain k.
    EXPECT_TRUE(SameTextAnyCase(u"Kelvin", u"\u212Aelvin"));
    EXPECT_FALSE(SameTextAnyCase(u"Cookie", u"Accept"));
}

TEST(Resources, InitTranslatesEveryCaptionInOrder) {
    QStringList asked;
    // Init hands each English caption to this function and stores what it returns. The brackets
    // make the returned text distinguishable from the English one.
    CommonResources::Init([&asked](const QString& english) {
        asked.append(english);
        return QStringLiteral("[%1]").arg(english);
    });
    // Asserted rather than expected, because first() and last() below must not be called on an
    // empty list. The number has to follow when captions are added or removed.
    ASSERT_EQ(asked.size(), 29);
    EXPECT_EQ(asked.first(), QStringLiteral("Id"));
    EXPECT_EQ(asked.last(), QStringLiteral("Archive requires password!"));
    EXPECT_EQ(rsJavascriptName, QStringLiteral("[Javascript Name]"));
    EXPECT_EQ(rsWorkingVersionCreatorId, QStringLiteral("[Working Version Creator Id]"));
    EXPECT_EQ(rsInvalidArchivePassword, QStringLiteral("[Invalid archive password!]"));
    // Init may run again and replaces the earlier texts. An empty translation is stored as it is,
    // without falling back to English, and the captions stay empty until the next Init.
    CommonResources::Init([](const QString&) { return QString(); });
    EXPECT_TRUE(rsId.isEmpty());
}

} // namespace

#include "TypesTests.moc"
