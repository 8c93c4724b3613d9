// Tests of the fields of a data class: defaults, types with their sizes and scales, names,
// visibility and attribute texts, the verify rules.
#include "Common/Common.ClassFields.h"
#include "Common/Common.Utils.h"

#include "Common/tests/TestErrorText.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload through argument-dependent lookup, so it has to stand in the
// global namespace beside QString. Inside the unnamed namespace below it would not be found, and a
// failed comparison would not show the strings as quoted text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using TDataClassField::Kind;

// Defaults and empty values are left out of the text, so a round trip works just when the reader
// starts from the same defaults the writer skipped.
constexpr TSerializationOptions XmlWrite = soIgnoreDefaults | soIgnoreEmptyValues | soXML;

// Makes a lookup that is complete except for its display fields, which the caller adds where a
// test needs them. The list owns the field and the returned pointer is borrowed.
TClassField* AddLookup(TClassFields& list, const QString& name, const QString& jsName, const QString& label,
                       const QString& refClass) {
    TClassField* field =
        list.Add(name, jsName, label, Kind::LookUp, dtFixString, TVariant(), 32, 0, false, false);
    field->GetLookUp()->SetDataClass(refClass);
    // The key is set after the class because a change of class outside loading clears the key
    // field.
    field->GetLookUp()->SetKeyField(QStringLiteral("ID"));
    return field;
}

// Makes a plain text field of size 40, neither mandatory nor unique, with an empty default value.
TClassField* AddData(TClassFields& list, const QString& name, const QString& jsName, const QString& label) {
    return list.Add(name, jsName, label, Kind::Data, dtVarString, TVariant(), 40, 0, false, false);
}

// A field list read back from its XML text.
std::unique_ptr<TClassFields> RoundTrip(TClassFields& list) {
    // The reading list gets the class name T, unlike the ORDERS lists of the tests, so a source of
    // ORDERS in the result must have come from the text. The caller owns the list, and fields
    // taken from it must not be used after it is gone.
    auto read = std::make_unique<TClassFields>(QStringLiteral("T"), false);
    read->FromString(list.ToString(XmlWrite), soXML);
    return read;
}

} // namespace

TEST(ClassFields, NewFieldDefaults) {
    TClassFields list(QStringLiteral("ORDERS"), false);
    TClassField* field = list.Add();
    EXPECT_EQ(field->GetKind(), Kind::Data);
    EXPECT_TRUE(field->GetDefaultValue().IsEmpty());
    EXPECT_EQ(field->AttributesFlags(), TClassFieldAttributes(TClassFieldAttributeBit::faValue));
    EXPECT_EQ(field->GetLevel(), 0);
    EXPECT_EQ(field->GetLookUp(), nullptr);
    EXPECT_EQ(field->GetStaticLookUp(), nullptr);
    // No source has been stored in the field yet. GetSource answers with the class name of the
    // list, while FullName joins an empty source and an empty name, which leaves just the dot.
    EXPECT_EQ(field->GetSource(), QStringLiteral("ORDERS"));
    EXPECT_EQ(field->FullName(), QStringLiteral(".")); // the stored source, not the fallback
    // A field can have the list as its parent without being added through Add. Its own data class
    // stays empty even though the list has ORDERS.
    auto owned = TYRCollectionItem::CreateOwned<TClassField>(&list);
    EXPECT_EQ(owned->Parent(), &list);
    EXPECT_EQ(owned->GetDataClass(), QString());
}

TEST(ClassFields, DataTypeSizeAndScale) {
    TClassFields list;
    TClassField* field = list.Add();
    // The default value is set before the type so that the checks below can show it being dropped:
    // a change to dtNumeric outside loading brings size 18 and scale 4 and empties the default.
    field->SetDefaultValue(TVariant(5));
    field->SetDataType(dtNumeric);
    EXPECT_EQ(field->GetSize(), 18);
    EXPECT_EQ(field->GetScale(), 4);
    EXPECT_TRUE(field->GetDefaultValue().IsEmpty());

    // An integer has no size, so GetSize answers 0 even after SetSize(40). The size is set again
    // after the change to dtVarString, so the check for 40 does not depend on what the integer
    // kept.
    field->SetDataType(dtInteger);
    field->SetSize(40);
    EXPECT_EQ(field->GetSize(), 0);
    field->SetDataType(dtVarString);
    field->SetSize(40);
    EXPECT_EQ(field->GetSize(), 40);

    // Add stores the size for every type; GetSize hides it only for the types without one.
    TClassField* flag =
        list.Add(QStringLiteral("F"), {}, {}, Kind::Data, dtBoolean, TVariant(), 5, 0, false, false);
    EXPECT_EQ(flag->GetSize(), 5);
    // The same stored size of 5 gives two answers: a boolean counts as a type with a size and
    // shows 5, a date does not and shows 0.
    TClassField* date =
        list.Add(QStringLiteral("D"), {}, {}, Kind::Data, dtDate, TVariant(), 5, 0, false, false);
    EXPECT_EQ(date->GetSize(), 0);

    // Reading "Numeric" keeps what the text holds; a field being read takes its type as it comes.
    TClassFields numeric;
    // Size 10, scale 2 and default 7 all differ from the 18, 4 and empty that a change to
    // dtNumeric brings. If reading applied those after the stored values, the checks below would
    // fail.
    numeric.Add(QStringLiteral("N"), {}, {}, Kind::Data, dtNumeric, TVariant(7), 10, 2, false, false);
    auto read = RoundTrip(numeric);
    EXPECT_EQ(read->Get(0)->DataType(), dtNumeric);
    EXPECT_EQ(read->Get(0)->GetSize(), 10);
    EXPECT_EQ(read->Get(0)->GetScale(), 2);
    EXPECT_TRUE(read->Get(0)->GetDefaultValue().SameValue(TVariant(7)));

    // The loading flag is what holds the values. With it set, the type goes to text and back and
    // scale 2 and default 7 remain; without it the second change would give scale 4 and an empty
    // default.
    read->SetIsLoading(true);
    read->Get(0)->SetDataType(dtVarString);
    read->Get(0)->SetDataType(dtNumeric);
    read->SetIsLoading(false);
    EXPECT_EQ(read->Get(0)->GetScale(), 2);
    EXPECT_TRUE(read->Get(0)->GetDefaultValue().SameValue(TVariant(7)));
}

TEST(ClassFields, TypeNames) {
    TClassFields list;
    TClassField* field = list.Add();
    EXPECT_EQ(field->GetTypeName(), QString());
    // Type names are read without regard to case, and several spellings may lead to one type that
    // is written in a single form: "boolean" is read as dtBoolean and written as "Bool", "INTEGER"
    // becomes "Int". Empty text stands for dtSpec and is written as empty text again.
    struct TCase {
        const char* text;
        TDataClassField::DataType type;
        const char* written;
    } cases[] = {{"Bool", dtBoolean, "Bool"},    {"boolean", dtBoolean, "Bool"},
                 {"INTEGER", dtInteger, "Int"},  {"largeint", dtLargeint, "LargeInt"},
                 {"FMTBcd", dtFMTBcd, "FMTBcd"}, {"hyperlink", dtHyperLink, "HyperLink"},
                 {"Object", dtObject, "Object"}, {"", dtSpec, ""}};
    for (const TCase& c : cases) {
        field->SetTypeName(QString::fromUtf8(c.text));
        EXPECT_EQ(field->DataType(), c.type) << c.text;
        EXPECT_EQ(field->GetTypeName(), QString::fromUtf8(c.written));
    }
    // A known type is set first so that the check after the error can tell that a rejected name
    // leaves the field as it was.
    field->SetTypeName(QStringLiteral("Memo"));
    EXPECT_TRUE(ErrorOf([&] {
                    field->SetTypeName(QStringLiteral("Decimal"));
                }).startsWith(QStringLiteral("Add Field type to TClassField.SetTypeName method!")));
    EXPECT_EQ(field->DataType(), dtMemo);
}

TEST(ClassFields, VisibilityAndAttributeTexts) {
    TClassFields list;
    TClassField* field = list.Add();
    EXPECT_EQ(field->GetVisibility(), QStringLiteral("[]"));
    // The flags are written in a fixed order, not the order they were given in, so equal flags
    // give equal text: attribute before search comes back as search before attribute.
    field->SetVisibility(QStringLiteral("[attribute,search]"));
    EXPECT_EQ(field->GetVisibility(), QStringLiteral("[search,attribute]"));
    // Names inside the brackets are case sensitive, unlike type names. "[Search]" matches no flag,
    // raises no error and still replaces the two flags set before, which leaves "[]".
    field->SetVisibility(QStringLiteral("[Search]"));
    EXPECT_EQ(field->GetVisibility(), QStringLiteral("[]"));

    // A field that still has its default flags answers with empty text, which is different from
    // the "[]" of a field without flags.
    EXPECT_EQ(field->GetAttributes(), QString());
    field->SetAttributes(QStringLiteral("[access,system]"));
    EXPECT_EQ(field->GetAttributes(), QStringLiteral("[system,access]"));

    // A new field writes no attributes and reads back {faValue}; a field without flags writes "[]".
    TClassField* none = list.Add();
    none->SetName(QStringLiteral("NONE"));
    // No flags is not the default here, so it must reach the text even though empty values are
    // skipped. Otherwise the reader would start from its default and the field would come back
    // with faValue.
    none->SetAttributesFlags({});
    field->SetName(QStringLiteral("NEW"));
    // Puts back the default, because the field still holds the system and access flags from the
    // check above and would otherwise write its own attributes element.
    field->SetAttributesFlags(TClassFieldAttributeBit::faValue);
    const QString xml = list.ToString(XmlWrite);
    // The list has two fields, so a count of one proves that the field with default flags wrote
    // nothing.
    EXPECT_EQ(xml.count(QStringLiteral("<attributes>")), 1) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<attributes>[]</attributes>")));
    auto read = RoundTrip(list);
    EXPECT_EQ(read->Get(0)->AttributesFlags(), TClassFieldAttributes(TClassFieldAttributeBit::faValue));
    EXPECT_EQ(read->Get(1)->AttributesFlags(), TClassFieldAttributes());
}

// The name alone decides the flags, without regard to case: ID and RHASH are system fields with a
// value, CDAT is system without one, the two ACS names are system and access, and NAME is a plain
// value.
TEST(ClassFields, DefaultAttributesFromTheName) {
    TClassFields list;
    struct TCase {
        const char* name;
        bool system, value, access;
    } cases[] = {{"id", true, true, false},      {"RHASH", true, true, false},  {"CDAT", true, false, false},
                 {"ACSSTAT", true, false, true}, {"acsusr", true, false, true}, {"NAME", false, true, false}};
    for (const TCase& c : cases) {
        TClassField* field = list.Add();
        field->SetName(QString::fromUtf8(c.name));
        // A new field already has faValue, so the flags are cleared first. What is checked
        // afterwards then comes from the calculation alone.
        field->SetAttributesFlags({});
        field->CalcDefaultFieldAttributes();
        EXPECT_EQ(field->IsSystem(), c.system) << c.name;
        EXPECT_EQ(field->IsValue(), c.value) << c.name;
        EXPECT_EQ(field->IsAccess(), c.access) << c.name;
    }
}

TEST(ClassFields, VerifyRulesInOrder) {
    // The first broken rule gives the message. For a numeric field, size 0 with scale 2 stops at
    // the size, 10 with 0 passes that and stops at the scale, and 4 with 4 passes both but fails
    // because the size must be greater than the scale, not equal to it.
    struct TCase {
        const char* name;
        TDataClassField::DataType type;
        int size, scale;
        bool must;
        // The three failing ID rows each break one rule, so each message is tied to one cause: the
        // type must be dtFixString, the size 32, and the field mandatory. The integer field named
        // "id" passes, so these rules look for the name in upper case. A dtVarString of 1000
        // passes too, since the limit of 256 does not stop that type.
        const char* message;
    } cases[] = {
        {"", dtVarString, 10, 0, false, "Field must have name!"},
        {"N", dtNumeric, 0, 2, false, "Float fields must have size specified grater than zero!"},
        {"N", dtNumeric, 10, 0, false, "Float fields must have scale specified grater than zero!"},
        {"N", dtNumeric, 4, 4, false, "Float fields must have size grater then scale!"},
        {"S", dtFixString, 0, 0, false, "Character fields must have size specified between 1 and 256!"},
        {"S", dtVarString, 1000, 0, false, "<no error>"},
        {"ID", dtVarString, 32, 0, true, "Data type for document unique identifier can not be changed!"},
        {"ID", dtFixString, 16, 0, true, "Data size for document unique identifier can not be changed!"},
        {"ID", dtFixString, 32, 0, false, "Document unique identifier must be a mandatory field!"},
        {"id", dtInteger, 0, 0, false, "<no error>"},
        {"ID", dtFixString, 32, 0, true, "<no error>"},
    };
    // Each row gets its own list. In a shared one the faulty field of an earlier row would still
    // be there and could raise its error first.
    for (const TCase& c : cases) {
        TClassFields list;
        list.Add(QString::fromUtf8(c.name), {}, {}, Kind::Data, c.type, TVariant(), c.size, c.scale, c.must,
                 false);
        EXPECT_EQ(ErrorOf([&] { list.Verify(); }), QString::fromUtf8(c.message)) << c.name << " " << c.size;
    }

    TClassFields list;
    // The lookup is repaired one step at a time, and each repair brings up the next rule: class,
    // then key, then display fields. The class has to come before the key, as in AddLookup.
    TClassField* lookup =
        list.Add(QStringLiteral("CUST"), {}, {}, Kind::LookUp, dtFixString, TVariant(), 32, 0, false, false);
    EXPECT_EQ(ErrorOf([&] { list.Verify(); }),
              QStringLiteral("Field [CUST] is a lookup, please specify the source data class."));
    lookup->GetLookUp()->SetDataClass(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(ErrorOf([&] { list.Verify(); }),
              QStringLiteral("Field [CUST] is a lookup, please specify the lookup key field."));
    lookup->GetLookUp()->SetKeyField(QStringLiteral("ID"));
    EXPECT_EQ(
        ErrorOf([&] { list.Verify(); }),
        QStringLiteral("Field [CUST] is a lookup, please specify at leas one display field from lookup data "
                       "class."));
    lookup->SetName(QStringLiteral("CUSR")); // a system lookup needs no display field
    EXPECT_EQ(ErrorOf([&] { list.Verify(); }), QStringLiteral("<no error>"));
}

TEST(ClassFields, KindChangesClearTheLookup) {
    TClassFields list;
    TClassField* field = AddLookup(list, QStringLiteral("CUST"), {}, {}, QStringLiteral("CUSTOMER"));
    AddData(*field->GetLookUp()->GetFields(), QStringLiteral("NAME"), {}, {});
    field->GetLookUp()->GetAdditionalProps()->Add(QStringLiteral("a"), TVariant(1), QString());
    // Setting the kind the field already has is no change, so the class and the display field
    // stay.
    field->SetKind(Kind::LookUp);
    EXPECT_EQ(field->GetLookUp()->GetDataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(field->GetLookUp()->GetFields()->Count(), 1);
    // While the field is read the kind is only stored: the lookup and the flags that follow it in
    // the text are read after it.
    field->SetMust(true);
    list.SetIsLoading(true);
    // Outside loading, this trip through another kind would clear the mandatory flag and the
    // display field.
    field->SetKind(Kind::Calculated);
    field->SetKind(Kind::LookUp);
    list.SetIsLoading(false);
    EXPECT_TRUE(field->IsMust());
    EXPECT_EQ(field->GetLookUp()->GetFields()->Count(), 1);
    field->SetMust(false);

    field->SetMust(true);
    field->SetUnique(true);
    field->SetDefaultValue(TVariant(1));
    // Outside loading, a real change of kind drops the settings that belonged to the old one:
    // mandatory, unique and the default value.
    field->SetKind(Kind::Calculated);
    EXPECT_FALSE(field->IsMust());
    EXPECT_FALSE(field->IsUnique());
    EXPECT_TRUE(field->GetDefaultValue().IsEmpty());
    // Going back does not bring the old lookup back. The definition is in its cleared state, which
    // shows in the type "list"; a newly constructed definition has "search".
    field->SetKind(Kind::LookUp);
    EXPECT_EQ(field->GetLookUp()->GetDataClass(), QString());
    EXPECT_EQ(field->GetLookUp()->GetAdditionalProps()->Count(), 0);
    EXPECT_EQ(field->GetLookUp()->GetFields()->Count(), 0);
    EXPECT_EQ(field->GetLookUp()->GetType(), QStringLiteral("list"));
}

TEST(ClassFields, ConditionOperatorsOfAField) {
    TClassFields list;
    TClassField* text = AddData(list, QStringLiteral("T"), {}, {});
    // A plain field takes its operators from its data type.
    EXPECT_EQ(text->GetSupportConditionOperators(), GetSupportConditionOperatorsByType(dtVarString));
    EXPECT_TRUE(text->GetSupportConditionOperators().Contains(coStartsWith));
    EXPECT_FALSE(text->GetSupportConditionOperators().Contains(coBetween));

    // A lookup by reference to the user class also offers coLoggedUser. The class name is in lower
    // case here, while other tests write SYS$GRANTEE, so the comparison ignores case.
    TClassField* user = AddLookup(list, QStringLiteral("U"), {}, {}, QStringLiteral("sys$grantee"));
    // A reference holds a key, so it offers equality, null checks and membership in a set, but
    // none of the text operators its dtFixString type would give.
    const TConditionOperators refs{coEqual, coNotEqual, coIsNull, coIsNotNull, coIn, coLoggedUser};
    EXPECT_EQ(user->GetSupportConditionOperators(), refs);
    // Without the reference the lookup falls back to the operators of its data type, and the
    // logged user operator goes with it.
    user->GetLookUp()->SetByReference(false);
    EXPECT_EQ(user->GetSupportConditionOperators(), GetSupportConditionOperatorsByType(dtFixString));
    TClassField* other = AddLookup(list, QStringLiteral("O"), {}, {}, QStringLiteral("CUSTOMER"));
    EXPECT_FALSE(other->GetSupportConditionOperators().Contains(coLoggedUser));

    const TConditionOperators dates = GetSupportConditionOperatorsByType(dtDate);
    // Plain dates work in whole days and offer "today" bounds but not coUntilNow; the "now" bound
    // coFromNow is there for dtDateTime.
    EXPECT_TRUE(dates.Contains(coNextYear) && dates.Contains(coFromToday) && !dates.Contains(coUntilNow));
    EXPECT_TRUE(GetSupportConditionOperatorsByType(dtDateTime).Contains(coFromNow));
    // The parentheses around the expected set keep the preprocessor from taking its commas as
    // separators of macro arguments.
    EXPECT_EQ(GetSupportConditionOperatorsByType(dtBoolean),
              (TConditionOperators{coEqual, coNotEqual, coIsNull, coIsNotNull}));
    EXPECT_TRUE(GetSupportConditionOperatorsByType(dtMemo).Contains(coEndsWith));
    TClassField* calculated = list.Add();
    calculated->SetKind(Kind::Calculated);
    // A calculated field supports no conditions at all, whatever its data type.
    EXPECT_EQ(calculated->GetSupportConditionOperators(), TConditionOperators());
}

TEST(ClassFields, ListIsWrittenUnderFields) {
    TClassFields list(QStringLiteral("ORDERS"), false);
    AddData(list, QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"));
    const QString xml = list.ToString(XmlWrite);
    EXPECT_TRUE(xml.contains(QStringLiteral("<fields>"))) << xml.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<field0>")));
    // AddData stores no source in the field, so the ORDERS in the text is the class name of the
    // list that GetSource falls back to.
    EXPECT_TRUE(xml.contains(QStringLiteral("<source>ORDERS</source>")));
    // As the root of a JSON text the list is its bare array; inside an object it is "fields".
    EXPECT_TRUE(list.ToString(SerializeWriteOptions).startsWith(QStringLiteral("[{\"source\":\"ORDERS\"")));
    // A definition can be built without an owner field, which is enough here because just its own
    // text is wanted.
    TClassFieldLookupDefinition lookup(nullptr);
    // Assign brings the class name along with the fields, so their source is still written as
    // ORDERS inside the lookup.
    lookup.GetFields()->Assign(&list);
    const QString json = lookup.ToString(SerializeWriteOptions);
    EXPECT_TRUE(json.contains(QStringLiteral("\"fields\":[{\"source\":\"ORDERS\""))) << json.toStdString();
}

// A display field in a lookup writes a reduced set of properties.
TEST(ClassFields, LookupChildrenWriteOnlyWhatTheyShow) {
    TClassFields list(QStringLiteral("ORDERS"), false);
    TClassField* cust = AddLookup(list, QStringLiteral("CUST"), {}, {}, QStringLiteral("CUSTOMER"));
    TClassField* child = AddData(*cust->GetLookUp()->GetFields(), QStringLiteral("NAME"), {}, {});
    // Each property gets a value other than its default. With defaults the elements would be
    // missing because of soIgnoreDefaults and the test would prove nothing. Even the empty flags
    // count, since an ordinary field writes them as "[]".
    child->SetMust(true);
    child->SetUnique(true);
    child->SetDefaultValue(TVariant(1));
    child->SetCaptionField(true);
    child->SetGeneratorName(QStringLiteral("GEN"));
    child->SetAttributesFlags({});
    child->SetDescription(QStringLiteral("D"));
    child->SetHint(QStringLiteral("H"));
    child->SetOverridden(true);
    // The child reaches the lookup field through its list, and its level is its depth: 0 for CUST,
    // 1 for a field shown by it.
    EXPECT_EQ(child->GetParentField(), cust);
    EXPECT_EQ(child->GetLevel(), 1);

    const QString xml = cust->GetLookUp()->ToString(XmlWrite);
    for (const char* name : {"must", "unique", "defaultValue", "captionField", "generator", "attributes",
                             "description", "hint", "overridden"})
        EXPECT_FALSE(xml.contains(QStringLiteral("<%1>").arg(QLatin1String(name))))
            << name << xml.toStdString();
    // The name must be there, otherwise the checks above would also pass if the child had not been
    // written at all.
    EXPECT_TRUE(xml.contains(QStringLiteral("<name>NAME</name>")));
}

TEST(ClassFields, AddPositionsAndLookups) {
    TClassFields list;
    AddData(list, QStringLiteral("A"), QStringLiteral("a"), {});
    // The last argument is the position. From [A], -1 appends B, 0 puts C in front to give [C, A,
    // B], and 3, equal to the count, puts D at the end: [C, A, B, D].
    list.Add(QStringLiteral("B"), {}, {}, Kind::Data, dtInteger, TVariant(), 0, 0, false, false, -1);
    list.Add(QStringLiteral("C"), {}, {}, Kind::Data, dtInteger, TVariant(), 0, 0, false, false, 0);
    list.Add(QStringLiteral("D"), {}, {}, Kind::Data, dtInteger, TVariant(), 0, 0, false, false, 3);
    QStringList names;
    for (TClassField* f : list)
        names << f->GetName();
    EXPECT_EQ(names, (QStringList{"C", "A", "B", "D"}));

    TClassField* id = list.Add(QStringLiteral("ID"), QStringLiteral("id"), {}, Kind::Data, dtFixString,
                               TVariant(), 32, 0, true, false);
    // Field names are compared ignoring case, script names exactly: "id" finds ID by name, but
    // "Id" does not find the script name "id".
    EXPECT_EQ(list.ByName(QStringLiteral("id")), id);
    EXPECT_EQ(list.ByJsName(QStringLiteral("Id")), nullptr);
    EXPECT_EQ(list.ByJsName(QStringLiteral("id")), id);
    // The list has no class name to fall back to, so a source is stored before the search. The
    // full name is then ORDERS.ID, and it is matched ignoring case.
    id->SetSource(QStringLiteral("ORDERS"));
    EXPECT_EQ(list.ByFullName(QStringLiteral("orders.id")), id);
    EXPECT_EQ(list.CaptionField(), nullptr);
    EXPECT_EQ(list.CaptionFieldName(), QString());
    // After the insertions above, position 1 holds A, because C was put in front of it.
    list.Get(1)->SetCaptionField(true);
    EXPECT_EQ(list.CaptionFieldName(), QStringLiteral("A"));
    list.Delete(QStringLiteral("a"));
    EXPECT_EQ(list.IndexOfName(QStringLiteral("A")), -1);
}

TEST(ClassFields, NormalizationExample) {
    // The input is a tree: CUST shows NAME and CITY, and CITY is itself a lookup that shows ZIP.
    // This gives two levels below the top field.
    TClassFields fields(QStringLiteral("ORDERS"), false);
    TClassField* cust = AddLookup(fields, QStringLiteral("CUST"), QStringLiteral("cust"),
                                  QStringLiteral("Customer"), QStringLiteral("CUSTOMER"));
    TClassFields* shown = cust->GetLookUp()->GetFields();
    AddData(*shown, QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"));
    TClassField* city = AddLookup(*shown, QStringLiteral("CITY"), QStringLiteral("city"),
                                  QStringLiteral("City"), QStringLiteral("CITY"));
    AddData(*city->GetLookUp()->GetFields(), QStringLiteral("ZIP"), QStringLiteral("zip"),
            QStringLiteral("Zip"));
    // A system lookup is copied but never expanded.
    TClassField* creator = AddLookup(fields, QStringLiteral("CUSR"), QStringLiteral("creator"),
                                     QStringLiteral("By"), QStringLiteral("SYS$GRANTEE"));
    creator->SetAttributesFlags(TClassFieldAttributeBit::faSystem);
    AddData(*creator->GetLookUp()->GetFields(), QStringLiteral("LABEL"), QStringLiteral("label"), {});

    TClassFields normalized(QStringLiteral("ORDERS"), false);
    TClassFields::NormalizeFields(QStringLiteral("ORDERS"), &fields, &normalized);
    // The tree is flattened depth first, each lookup standing before the fields it shows. Names
    // are joined with "_", labels with "/", script paths with ".", and script names in camel case:
    // ZIP under CITY under CUST becomes CUST_CITY_ZIP, "Customer/City/Zip", "cust.city.zip" and
    // "custCityZip". Lookups come out as references, plain fields do not.
    struct TRow {
        const char* name;
        int level;
        const char* label;
        const char* jsName;
        const char* jsPath;
        bool reference;
    } rows[] = {
        {"CUST", 0, "Customer", "cust", "cust", true},
        {"CUST_NAME", 1, "Customer/Name", "custName", "cust.name", false},
        {"CUST_CITY", 1, "Customer/City", "custCity", "cust.city", true},
        {"CUST_CITY_ZIP", 2, "Customer/City/Zip", "custCityZip", "cust.city.zip", false},
        {"CUSR", 0, "By", "creator", "creator", true},
    };
    // Four rows come from CUST and one from CUSR, whose LABEL is left out. The check is an ASSERT
    // because the loop below reads five fields by position.
    ASSERT_EQ(normalized.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        TClassField* f = normalized.Get(i);
        EXPECT_EQ(f->GetName(), QString::fromUtf8(rows[i].name));
        EXPECT_EQ(f->GetLevel(), rows[i].level) << rows[i].name;
        EXPECT_EQ(f->GetLabel(), QString::fromUtf8(rows[i].label));
        EXPECT_EQ(f->GetJavaScriptName(), QString::fromUtf8(rows[i].jsName));
        EXPECT_EQ(f->GetJavaScriptPath(), QString::fromUtf8(rows[i].jsPath));
        EXPECT_EQ(f->IsReference(), rows[i].reference) << rows[i].name;
        EXPECT_EQ(f->GetSource(), QStringLiteral("ORDERS"));
    }
    // An empty class name is refused with an error.
    EXPECT_EQ(
        ErrorOf([&] { TClassFields::NormalizeFields(QString(), &fields, &normalized); }),
        QStringLiteral("TClassDefinition.NormalizeFields() must be called with specified Data Class Name!"));
    // The lookup keeps its normalized display fields until they are cleared.
    TClassFields* cached = cust->GetLookUp()->NormalizedFields();
    // NAME, CITY and ZIP make three; CUST itself is not part of its own display fields. The second
    // call must return the same pointer, which shows that the list is kept and not built again.
    EXPECT_EQ(cached->Count(), 3);
    EXPECT_EQ(cust->GetLookUp()->NormalizedFields(), cached);
}

TEST(ClassFields, LookupDefinitionState) {
    TClassFields list;
    TClassField* field = AddLookup(list, QStringLiteral("CUST"), {}, {}, QStringLiteral("CUSTOMER"));
    TClassFieldLookupDefinition* lookup = field->GetLookUp();
    EXPECT_EQ(lookup->OwnerField(), field);
    // This definition names the field as its owner but is not the lookup of that field, so
    // clearing it leaves the real one alone.
    TClassFieldLookupDefinition fresh(field);
    EXPECT_EQ(fresh.GetType(), QStringLiteral("search"));
    EXPECT_EQ(fresh.GetSortOrder(), QString());
    EXPECT_TRUE(fresh.GetByReference() && fresh.GetCanAdd() && fresh.GetCanEdit() && fresh.GetCanSearch() &&
                fresh.GetCanRefresh());
    // Clear does not restore the constructor's state: the type goes from "search" to "list" and
    // the sort order from empty to "asc". Code that compares with defaults has to know which of
    // the two it is looking at.
    fresh.Clear();
    EXPECT_EQ(fresh.GetType(), QStringLiteral("list"));
    EXPECT_EQ(fresh.GetSortOrder(), QStringLiteral("asc"));

    AddData(*lookup->GetFields(), QStringLiteral("NAME"), {}, {});
    // A condition is added along with the display field so that the change of class further down
    // has something of each sort to remove.
    lookup->GetCondition()->Where(QStringLiteral("NAME"), coEqual, TVariant(QStringLiteral("x")));
    // While the definition is read, a class name keeps what belongs to it.
    list.SetIsLoading(true);
    // The key, fields and condition may already have been read when the class name arrives, so
    // they must survive it. The list of display fields still takes over the new class name.
    lookup->SetDataClass(QStringLiteral("CLIENT"));
    list.SetIsLoading(false);
    EXPECT_EQ(lookup->GetKeyField(), QStringLiteral("ID"));
    EXPECT_EQ(lookup->GetFields()->Count(), 1);
    EXPECT_EQ(lookup->GetFields()->DataClass(), QStringLiteral("CLIENT"));
    // Loading is over, but the class is the one already set, so nothing is cleared.
    lookup->SetDataClass(QStringLiteral("CLIENT"));
    EXPECT_EQ(lookup->GetFields()->Count(), 1);
    // A different class outside loading makes the key, display fields and condition meaningless,
    // since they name fields of the old class, and all of them go. The sort order is then the
    // "asc" that Clear also gives.
    lookup->SetDataClass(QStringLiteral("CUSTOMER"));
    EXPECT_EQ(lookup->GetKeyField(), QString());
    EXPECT_EQ(lookup->GetFields()->Count(), 0);
    EXPECT_EQ(lookup->GetCondition()->Count(), 0);
    EXPECT_EQ(lookup->GetSortOrder(), QStringLiteral("asc"));
}

TEST(ClassFields, LookupTravelsWithItsCondition) {
    TClassFields list(QStringLiteral("ORDERS"), false);
    TClassField* field = AddLookup(list, QStringLiteral("CUST"), {}, {}, QStringLiteral("CUSTOMER"));
    TClassFieldLookupDefinition* lookup = field->GetLookUp();
    // The values differ from those of a new definition ("search" and true), so they cannot come
    // out right by being lost on the way.
    lookup->SetType(QStringLiteral("master"));
    lookup->SetCanEdit(false);
    lookup->SetSortField(QStringLiteral("NAME"));
    AddData(*lookup->GetFields(), QStringLiteral("NAME"), QStringLiteral("name"), QStringLiteral("Name"));
    lookup->GetCondition()->Where(QStringLiteral("ACTIVE"), coEqual, TVariant(true));
    lookup->GetAdditionalProps()->Add(QStringLiteral("pageSize"), TVariant(20), QStringLiteral("Page size"));
    auto read = RoundTrip(list);
    TClassFieldLookupDefinition* back = read->Get(0)->GetLookUp();
    // The check is an ASSERT because the pointer is used in the lines after it; going on with null
    // would crash the test program instead of failing one test.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetDataClass(), QStringLiteral("CUSTOMER"));
    EXPECT_EQ(back->GetKeyField(), QStringLiteral("ID"));
    EXPECT_EQ(back->GetType(), QStringLiteral("master"));
    EXPECT_FALSE(back->GetCanEdit());
    EXPECT_TRUE(back->GetCanAdd());
    EXPECT_EQ(back->GetFields()->Count(), 1);
    ASSERT_EQ(back->GetCondition()->Count(), 1);
    EXPECT_EQ(back->GetCondition()->Get(0)->GetFieldName(), QStringLiteral("ACTIVE"));
    ASSERT_EQ(back->GetAdditionalProps()->Count(), 1);
    EXPECT_TRUE(
        back->GetAdditionalProps()->Get(QStringLiteral("pageSize"))->GetValue().SameValue(TVariant(20)));
    EXPECT_TRUE(read->Get(0)->IsMasterLookup());
    // Writing the copy again must give the same text. This also covers properties without a check
    // of their own, and the source, as the copy was read into a list named T.
    EXPECT_EQ(list.ToString(XmlWrite), read->ToString(XmlWrite));
}

TEST(ClassFields, StaticLookupValues) {
    TClassFields list;
    TClassField* field = list.Add(QStringLiteral("STATE"), {}, {}, Kind::StaticLookUp, dtInteger, TVariant(),
                                  0, 0, false, false);
    // The definition exists because the field was added with the kind StaticLookUp; a new field of
    // the default kind has none.
    TClassFieldStaticLookupDefinition* values = field->GetStaticLookUp();
    ASSERT_NE(values, nullptr);
    EXPECT_TRUE(values->GetFixed());
    TClassFieldStaticLookupItem* one = values->GetValues()->Add();
    one->SetValue(TVariant(1));
    TClassFieldStaticLookupItem* two = values->GetValues()->Add();
    two->SetValue(TVariant(2));
    two->SetLabel(QStringLiteral("Two"));
    two->SetImage(QStringLiteral("icon2"));
    // The parent of a value is the field, not the list of values or the definition between them.
    EXPECT_EQ(two->GetParent(), field);
    // The fallback is returned both for a value that exists without a label, like 1, and for one
    // that does not exist, like 3.
    EXPECT_EQ(values->ValueLabel(TVariant(1), QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(values->ValueLabel(TVariant(2), QStringLiteral("?")), QStringLiteral("Two"));
    EXPECT_EQ(values->ValueLabel(TVariant(3), QStringLiteral("?")), QStringLiteral("?"));
    EXPECT_EQ(values->ByValue(TVariant(2)), two);
    // Fixed is true in a new definition, so it is set to false to prove that it is written and
    // read.
    values->SetFixed(false);

    auto read = RoundTrip(list);
    TClassFieldStaticLookupDefinition* back = read->Get(0)->GetStaticLookUp();
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->GetFixed());
    ASSERT_EQ(back->GetValues()->Count(), 2);
    EXPECT_EQ(back->ValueLabel(TVariant(2), QString()), QStringLiteral("Two"));
    EXPECT_EQ(back->GetValues()->Get(1)->GetImage(), QStringLiteral("icon2"));

    // A field of another kind drops the fixed values it copies over.
    TClassField* plain = list.Add();
    plain->Assign(field);
    EXPECT_NE(plain->GetStaticLookUp(), nullptr);
    // The second Assign replaces the values and does not append them, so the count stays at 2 and
    // does not grow to 4.
    plain->Assign(read->Get(0));
    EXPECT_EQ(plain->GetStaticLookUp()->GetValues()->Count(), 2);
}

TEST(ClassFields, CountedListLivesUntilItsLastRelease) {
    // A list that is not counted answers -1, and adding a reference does not change that. It can
    // live on the stack like this one.
    TClassFields plain;
    EXPECT_EQ(plain.RefCount(), -1);
    EXPECT_EQ(plain.__AddRef(), -1);

    // A counted list starts at 0, not 1, so its creator must add a reference too. It has to come
    // from new because the last release deletes it.
    auto* shared = new TClassFields(QStringLiteral("T"), true);
    EXPECT_EQ(shared->RefCount(), 0);
    EXPECT_EQ(shared->__AddRef(), 1);
    // Free is refused because others may still hold references. The refusal leaves the count
    // alone, so the next reference makes it 2.
    EXPECT_EQ(
        ErrorOf([&] { shared->Free(); }),
        QStringLiteral("TClassFields with CountReference = True cannot be destroyed with Free/FreeAndNil. "
                       "Please Call TClassFields.ReleaseAndNil()"));
    EXPECT_EQ(shared->__AddRef(), 2);
    EXPECT_EQ(shared->__Release(), 1);
    // The release takes its variable by reference and sets it to null, so shared is left dangling
    // and must not be used after this.
    TClassFields* variable = shared;
    TClassFields::ReleaseAndNil(variable); // the last reference: freed (ASan sees a leak otherwise)
    EXPECT_EQ(variable, nullptr);
    // A variable that is already null is accepted, so releasing twice through the same variable
    // does no harm.
    TClassFields::ReleaseAndNil(variable);

    // A list that is not counted can go through the same call, so the caller need not know which
    // sort it holds.
    auto* owned = new TClassFields();
    TClassFields::ReleaseAndNil(owned);
    EXPECT_EQ(owned, nullptr);
}

TEST(ClassFields, AssignAndEmpty) {
    TClassFields list(QStringLiteral("ORDERS"), false);
    TClassField* source = AddLookup(list, QStringLiteral("CUST"), QStringLiteral("cust"),
                                    QStringLiteral("Customer"), QStringLiteral("CUSTOMER"));
    AddData(*source->GetLookUp()->GetFields(), QStringLiteral("NAME"), {}, {});
    source->SetHint(QStringLiteral("hint"));
    source->SetDisplayWidth(QStringLiteral("20"));
    source->SetVisibilityFlags(TDataClassField::VisibilityBit::inSearch);
    source->SetIsReference(true);

    TClassFields other(QStringLiteral("OTHER"), false);
    // Adding an existing field stores a copy with its own lookup and display fields; the source
    // stays in its own list.
    TClassField* copy = other.Add(source);
    EXPECT_EQ(copy->GetName(), QStringLiteral("CUST"));
    EXPECT_EQ(copy->GetLookUp()->GetFields()->Count(), 1);
    EXPECT_EQ(copy->GetSource(), QStringLiteral("OTHER")); // the stored source is copied, not the fallback
    EXPECT_TRUE(copy->IsReference());
    EXPECT_EQ(copy->GetLevel(), 0);

    // Empty resets just a part of the field. Name, kind and visibility go back to their defaults,
    // but hint, display width and the reference flag stay, so a field reused after Empty still
    // carries them.
    copy->Empty();
    EXPECT_EQ(copy->GetName(), QString());
    EXPECT_EQ(copy->GetKind(), Kind::Data);
    EXPECT_EQ(copy->VisibilityFlags(), TDataClassField::Visibility());
    EXPECT_EQ(copy->GetHint(), QStringLiteral("hint"));
    EXPECT_EQ(copy->GetDisplayWidth(), QStringLiteral("20"));
    EXPECT_TRUE(copy->IsReference());

    // Assigning a whole list replaces its contents and takes the class name as well. The emptied
    // copy is gone, so the count is 1 and not 2.
    other.Assign(&list);
    EXPECT_EQ(other.DataClass(), QStringLiteral("ORDERS"));
    EXPECT_EQ(other.Count(), 1);
}
