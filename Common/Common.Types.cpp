// The enumerations that the data-class model, the query and schema models, the client and the
// server share, with their texts.
#include "Common/Common.Types.h"

#include "Common/Common.Serialization.h"
#include "Common/Common.Utils.h"

#include <QMetaType>

#include <array>
#include <optional>

namespace {

// Gives the shared enumerations their texts and reads condition operators back from text. Constant
// tables hold the literals in ordinal order; Text builds the strings of a table on its first use,
// TextOfOrdinal adds the range check and OrdinalOf takes the ordinal out of a Variant. Display
// texts are lenient, so a value outside its table mostly becomes an empty text. Serialization
// names are strict: an unknown operator or name raises through FixEnum. RegisterCommonTypes hands
// that strict pair of conversions to the serializer.
constexpr char16_t FoldAZ(char16_t c) noexcept {
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// The position is the ordinal of TDataClassField::DataType, and the two tables DataTypeVarTypes
// and DataTypeJSTexts run in parallel. Ordinal 2, for example, is "Whole number", varInteger and
// AttributeRawType.Integer, so a new type needs an entry at the same place in all three.
constexpr std::array<const char16_t*, 21> DataTypeTexts = {
    u"Reserved",
    u"Yes/No",
    u"Whole number",
    u"Large whole number",
    u"Decimal number",
    u"Currency",
    u"Floating-point numbers",
    u"Floating-point numbers(double precision)",
    u"Formatted binary-coded decimal",
    u"Date",
    u"Time",
    u"Date and time",
    u"Fixed length text",
    u"Variable length text",
    u"Masked text",
    u"HyperLink",
    u"Large text",
    u"Large rich text",
    u"Binary",
    u"Image",
    u"Object",
};

// Several data types share one variant type: ordinals 4, 6, 7 and 8 are all held as varDouble, so
// the binary-coded decimal has no more precision here than a double. Binary and image values are
// byte arrays.
constexpr std::array<TVarType, 21> DataTypeVarTypes = {
    varEmpty,           varBoolean,         varInteger, varInt64,   varDouble,  varCurrency,
    varDouble,          varDouble,          varDouble,  varDate,    varDate,    varDate,
    varUString,         varUString,         varUString, varUString, varUString, varUString,
    varArray | varByte, varArray | varByte, varObject,
};

constexpr std::array<const char16_t*, 21> DataTypeJSTexts = {
    u"AttributeRawType.Empty",     u"AttributeRawType.Boolean",   u"AttributeRawType.Integer",
    u"AttributeRawType.Integer64", u"AttributeRawType.Double",    u"AttributeRawType.Currency",
    u"AttributeRawType.Double",    u"AttributeRawType.Double",    u"AttributeRawType.Double",
    u"AttributeRawType.Date",      u"AttributeRawType.Date",      u"AttributeRawType.Date",
    u"AttributeRawType.String",    u"AttributeRawType.String",    u"AttributeRawType.String",
    u"AttributeRawType.String",    u"AttributeRawType.String",    u"AttributeRawType.String",
    u"AttributeRawType.ByteArray", u"AttributeRawType.ByteArray", u"AttributeRawType.Object",
};

constexpr std::array<const char16_t*, 5> FieldKindTexts = {u"Data", u"Lookup", u"Fixed lookup",
                                                           u"Auto generated", u"Calculated"};

constexpr std::array<const char16_t*, 3> VisibilityTexts = {u"Search", u"Result", u"Atribute"};

// These names are written out and read back, so changing one makes texts written earlier raise on
// reading. Their order must follow TConditionOperator.
constexpr std::array<const char16_t*, ConditionOperatorCount> OperatorSerializationTexts = {
    u"equal",
    u"not equal",
    u"greater than",
    u"less than",
    u"greater than or equal",
    u"less than or equal",
    u"null",
    u"not null",
    u"in",
    u"between",
    u"containing",
    u"like",
    u"starts with",
    u"ends with",
    u"yesterday",
    u"today",
    u"tomorrow",
    u"last week",
    u"last month",
    u"last year",
    u"this week",
    u"this month",
    u"this year",
    u"next week",
    u"next month",
    u"next year",
    u"(",
    u")",
    u"last n days",
    u"next n days",
    u"until today",
    u"from today",
    u"user",
    u"until now",
    u"from now",
};

// For display only; the parser below does not use this table. The two brackets have empty texts,
// which look the same to a caller as an ordinal out of range.
constexpr std::array<const char16_t*, ConditionOperatorCount> OperatorDisplayTexts = {
    u"=",
    u"<>",
    u">",
    u"<",
    u">=",
    u"<=",
    u"No Value",
    u"Has Value",
    u"In",
    u"Between",
    u"Contains",
    u"Like",
    u"Starts With",
    u"Ends With",
    u"Yesterday",
    u"Today",
    u"Tomorrow",
    u"Last Week",
    u"Last Month",
    u"LastYear",
    u"This Week",
    u"This Month",
    u"This Year",
    u"Next Week",
    u"Next Month",
    u"Next Year",
    u"",
    u"",
    u"Last N Days",
    u"Next N Days",
    u"Until Today",
    u"From Today",
    u"Current User",
    u"Until Now",
    u"From Now",
};

// The symbols that the parser takes, exactly, for coNotEqual to coLessThanOrEqual.
constexpr std::array<const char16_t*, 5> ComparisonSymbols = {u"!=", u">", u"<", u">=", u"<="};

constexpr std::array<const char16_t*, 4> DependencyTexts = {u"Lookup", u"Details", u"Base Class",
                                                            u"Derived class"};

constexpr std::array<const char16_t*, 3> ReplicationTexts = {u"No replication", u"On the fly",
                                                             u"Scheduled(not imlemented)"};

// A text of one of the tables above: built once per table, handed out as shared copies (the
// serializer asks for operator texts on every condition it writes).
template <const auto& Table> const QString& Text(size_t index) {
    // A function-local static is initialised once, even when several threads arrive together;
    // afterwards a call only indexes the array.
    static const auto texts = [] {
        std::array<QString, std::size(Table)> result;
        for (size_t i = 0; i < result.size(); ++i)
            result[i] = QString::fromUtf16(Table[i]);
        return result;
    }();
    // The index is not checked here, so the caller has to bring it into the range of the table
    // first.
    return texts[index];
}

// Being noreturn, it also lets SerializationStringToConditionOperator end without a return value.
[[noreturn]] void FixEnum() {
    throw EAssertionFailed(QStringLiteral("fix enum"));
}

// The ordinal that a Variant form of a display text reads, or nothing when the variant has no
// value by the form's own test.
enum class TNoValueTest { None, UnassignedOrNull, NullOrClear };
std::optional<int32_t> OrdinalOf(const TVariant& value, TNoValueTest test) {
    switch (test) {
    case TNoValueTest::None:
        // Without a test even an unassigned or null variant goes on to AsInteger, and the outcome
        // is whatever that conversion does.
        break;
    case TNoValueTest::UnassignedOrNull:
        if (VarIsNullOrEmpty(value)) return std::nullopt;
        break;
    case TNoValueTest::NullOrClear:
        // VarIsNullOrClear also counts an empty string as no value, so an empty text gives no
        // ordinal instead of reaching the integer conversion.
        if (VarIsNullOrClear(value)) return std::nullopt;
        break;
    }
    return value.AsInteger();
}

template <const auto& Table> QString TextOfOrdinal(std::optional<int32_t> ordinal) {
    // The negative test has to come before the cast, which would turn -1 into a huge index. Of the
    // five field kinds, ordinal 4 gives "Calculated" and 5 gives an empty text.
    if (!ordinal || *ordinal < 0 || size_t(*ordinal) >= std::size(Table)) return QString();
    return Text<Table>(size_t(*ordinal));
}

bool IsSerializationString(QStringView text, TConditionOperator op) {
    return SameText(text, OperatorSerializationTexts[op]);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Texts

bool SameText(QStringView a, QStringView b) noexcept {
    // Only A to Z are folded, so accented letters must match exactly: "É" and "é" are different
    // here. SameTextAnyCase is the form that treats them as equal.
    if (a.size() != b.size()) return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i)
        if (pa[i] != pb[i] && FoldAZ(pa[i]) != FoldAZ(pb[i])) return false;
    return true;
}

bool SameTextAnyCase(QStringView a, QStringView b) noexcept {
    // Folding keeps every character's length, so texts of other lengths never match.
    if (a.size() != b.size()) return false;
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = pa[i];
        const char16_t y = pb[i];
        // Equal units are skipped even outside ASCII, so the slower full comparison starts only at
        // a real difference.
        if (x == y) continue;
        // A letter outside ASCII can fold to one inside it (the Kelvin sign to "k"), and a code
        // unit may be half of a pair: such texts go to the full comparison whole.
        if ((x | y) >= 0x80) return a.compare(b, Qt::CaseInsensitive) == 0;
        if (FoldAZ(x) != FoldAZ(y)) return false;
    }
    return true;
}

// Orders by UTF-16 code unit after folding A to Z, without any locale. When one text is the
// beginning of the other the shorter comes first: "AB" against "abc" gives -1. Callers should use
// only the sign, as a differing character returns the distance between the two units.
int CompareText(QStringView a, QStringView b) noexcept {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(FoldAZ(pa[i])) - int(FoldAZ(pb[i]));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

QString DataTypeToStr(TDataClassField::DataType value) {
    return TextOfOrdinal<DataTypeTexts>(int32_t(value));
}

QString DataTypeToStr(const TVariant& value) {
    return TextOfOrdinal<DataTypeTexts>(OrdinalOf(value, TNoValueTest::UnassignedOrNull));
}

// preferText changes Booleans alone, which are then held as text. An ordinal past the table gives
// varEmpty.
TVarType DataTypeToVarType(TDataClassField::DataType value, bool preferText) {
    if (value == dtBoolean && preferText) return varUString;
    return size_t(value) < DataTypeVarTypes.size() ? DataTypeVarTypes[value] : varEmpty;
}

QString DataTypeToVarTypeJSText(TDataClassField::DataType value) {
    // An ordinal past the table falls back to entry 0, "AttributeRawType.Empty", so the script
    // text is never empty.
    return Text<DataTypeJSTexts>(size_t(value) < DataTypeJSTexts.size() ? size_t(value) : 0);
}

QString FieldKindToStr(TDataClassField::Kind value) {
    return TextOfOrdinal<FieldKindTexts>(int32_t(value));
}

QString FieldKindToStr(const TVariant& value) {
    return TextOfOrdinal<FieldKindTexts>(OrdinalOf(value, TNoValueTest::NullOrClear));
}

// Joins the texts of the flags that are set, in table order, with a comma and no blank. An empty
// set gives an empty text.
QString FieldVisibilityToStr(TDataClassField::Visibility value) {
    QString result;
    for (size_t i = 0; i < VisibilityTexts.size(); ++i) {
        if (!InSet(value, TDataClassField::VisibilityFlag(i))) continue;
        if (!result.isEmpty()) result += u',';
        result += Text<VisibilityTexts>(i);
    }
    return result;
}

QString FieldVisibilityToStr(const TVariant& value) {
    const std::optional<int32_t> bits = OrdinalOf(value, TNoValueTest::NullOrClear);
    if (!bits) return QString();
    // The mask keeps the three low bits, as many as there are visibility texts, and drops the rest
    // of the number before it becomes a set.
    return FieldVisibilityToStr(TDataClassField::Visibility::fromInt(*bits & 0x7));
}

QString ConditionOperatorToSerializationString(TConditionOperator value) {
    // Raises instead of returning an empty text, because an empty text would be read back as
    // coEqual and silently change the condition.
    if (size_t(value) >= OperatorSerializationTexts.size()) FixEnum();
    return Text<OperatorSerializationTexts>(size_t(value));
}

// Goes from the exact symbols to the names, which ignore ASCII case. A text that matches nothing
// raises, so a misspelt operator is not taken for another one.
TConditionOperator SerializationStringToConditionOperator(QStringView text) {
    if (text == u"(") return coOpenBracket;
    if (text == u")") return coCloseBracket;
    // A missing operator text means equality.
    if (text.isEmpty() || text == u"=" || IsSerializationString(text, coEqual)) return coEqual;
    // The symbol table starts at coNotEqual, hence the offset: ">=" is entry 3 and stands for the
    // operator three after coNotEqual. The symbol for that first one is "!=", not the "<>" of the
    // display table.
    for (int op = coNotEqual; op <= coLessThanOrEqual; ++op)
        if (text == QStringView(ComparisonSymbols[size_t(op - coNotEqual)]) ||
            IsSerializationString(text, TConditionOperator(op)))
            return TConditionOperator(op);
    if (IsSerializationString(text, coIsNull) || SameText(text, u"is null")) return coIsNull;
    if (IsSerializationString(text, coIsNotNull) || SameText(text, u"is not null")) return coIsNotNull;
    for (int op = coIn; op <= coFromNow; ++op) {
        // The brackets were matched exactly above, and coLoggedUser is tested after the loop
        // together with its second spelling.
        if (op == coOpenBracket || op == coCloseBracket || op == coLoggedUser) continue;
        if (IsSerializationString(text, TConditionOperator(op))) return TConditionOperator(op);
    }
    if (IsSerializationString(text, coLoggedUser) || SameText(text, u"current user")) return coLoggedUser;
    FixEnum();
}

QString ConditionOperatorToStr(const TVariant& value) {
    return TextOfOrdinal<OperatorDisplayTexts>(OrdinalOf(value, TNoValueTest::NullOrClear));
}

QString StorageTypeToStr(TStorageType value) {
    switch (value.Code()) {
    case u'W':
        return QStringLiteral("Working");
    case u'A':
        return QStringLiteral("Archive");
    case u'B':
        return QStringLiteral("Backup");
    default:
        return QStringLiteral("W");
    }
}

QString ClassDependencyTypeToStr(TDataClassTypes::DependencyType value) {
    return TextOfOrdinal<DependencyTexts>(int32_t(value));
}

QString ClassDependencyTypeToStr(const TVariant& value) {
    return TextOfOrdinal<DependencyTexts>(OrdinalOf(value, TNoValueTest::None));
}

QString ReplicationTypeToStr(TReplicationType value) {
    return TextOfOrdinal<ReplicationTexts>(int32_t(value));
}

QString ReplicationTypeToStr(const TVariant& value) {
    return TextOfOrdinal<ReplicationTexts>(OrdinalOf(value, TNoValueTest::NullOrClear));
}

// No direction at all reads "Unsorted", whereas an unknown direction gives an empty text.
QString SortToStr(QStringView value) {
    if (value.isEmpty()) return QStringLiteral("Unsorted");
    if (SameText(value, u"asc")) return QStringLiteral("Ascending");
    if (SameText(value, u"desc")) return QStringLiteral("Descending");
    return QString();
}

// A null value or an unknown word gives an empty text. The two-word forms need exactly one blank
// between the words.
QString WhereBindToStr(const TVariant& value) {
    const QString bind = V2Str(value);
    if (SameText(bind, u"and")) return QStringLiteral("And");
    if (SameText(bind, u"or")) return QStringLiteral("Or");
    if (SameText(bind, u"and not")) return QStringLiteral("And Not");
    if (SameText(bind, u"or not")) return QStringLiteral("Or Not");
    if (SameText(bind, u"not")) return QStringLiteral("Not");
    return QString();
}

bool RegisterCommonTypes() {
    RegisterCustomEnumerationConverter(
        QMetaType::fromType<CommonTypes::TConditionOperator>(),
        [](int32_t ordinal) {
            // The ordinal comes in as a plain number, so it is checked before it is cast to the
            // enumeration.
            if (ordinal < 0 || ordinal >= ConditionOperatorCount) FixEnum();
            return ConditionOperatorToSerializationString(TConditionOperator(ordinal));
        },
        [](const QString& text) { return int32_t(SerializationStringToConditionOperator(text)); });
    return true;
}

#include "moc_Common.Types.cpp"
