// The tool-protocol texts and conversions: tool order, class list and class definition filters,
// template expansion, and the two converters between JSON values and field values.
#include "Common/tests/TestDataClasses.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.MCP.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

namespace {

// Checks the JSON that describes tools, resources and document classes, and the conversion between
// JSON values and field values. Most texts go through Parse and are compared by their members, so
// spacing does not matter; where the spelling counts, mcp_json_text gives the text to compare. The
// class tests build classes with AddField or put them in a TClassList, while the converter tests
// make one field per row, since the field's type decides how json2Variant and variant2json treat a
// value.
rapidjson::Document Parse(const QByteArray& AText) {
    rapidjson::Document document;
    document.Parse(AText.constData(), size_t(AText.size()));
    EXPECT_FALSE(document.HasParseError()) << AText.constData();
    return document;
}

// Collects one text member from each object of an array, in order, so a single comparison covers
// both content and sequence. AList has to be an array whose objects all have that member as a
// string.
QStringList Names(const rapidjson::Value& AList, const char* AMember = "name") {
    QStringList names;
    for (const auto& item : AList.GetArray())
        names << QString::fromUtf8(item[AMember].GetString());
    return names;
}

// Passes the lower-case name along with AName; class definitions show that form, such as "title"
// for TITLE. The optional flags make a field required or the caption.
TClassField* AddField(TTestDataClass& AClass, const QString& AName, TDataClassField::DataType AType,
                      bool AMust = false, bool ACaption = false) {
    return AClass.Definition().GetFields()->Add(AName, AName.toLower(), AName, TDataClassField::Data, AType,
                                                TVariant(), 20, 0, AMust, false, -1, {}, QString(), ACaption);
}

// A list of classes in the order given.
class TClassList : public TInterfacedObject, public virtual IDataClasses {
public:
    std::vector<TRef<IDataClass>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    // at() throws for an index outside the list; a negative one turns into a huge unsigned number
    // and throws as well.
    TRef<IDataClass> Get(int32_t AIndex) override { return Items.at(size_t(AIndex)); }
    // The lookups find nothing; the classes can be reached only by index.
    TRef<IDataClass> GetByID(const QString&) override { return {}; }
    TRef<IDataClass> GetByName(const QString&) override { return {}; }
    TRef<IDataClass> GetByJSName(const QString&) override { return {}; }
};

} // namespace

TEST(MCPTest, ToolListsTheDocumentToolsThenTheResourceTools) {
    const rapidjson::Document five = Parse(mcp_tools(false));
    EXPECT_EQ(Names(five),
              (QStringList{"search_documents", "list_document_classes", "get_document_class_schema",
                           "get_document_metadata", "get_document_content"}));
    const rapidjson::Document nine = Parse(mcp_tools(true));
    // Skips the five document tools already compared, so this checks that the resource tools are
    // added after them.
    EXPECT_EQ(Names(nine).mid(5), (QStringList{"list_resources", "read_resource", "list_resource_templates",
                                               "read_resource_template"}));
    for (const auto& tool : nine.GetArray()) {
        EXPECT_STREQ(tool["inputSchema"]["type"].GetString(), "object");
        // A closed schema: arguments that a tool does not list are not allowed.
        EXPECT_FALSE(tool["inputSchema"]["additionalProperties"].GetBool());
    }
    // Names copies the texts into QStrings, so the temporary document may end with this statement.
    EXPECT_EQ(Names(Parse(mcp_resource_templates()), "uriTemplate").size(), 3);
    EXPECT_EQ(Names(Parse(mcp_resources()), "uri"),
              (QStringList{"quorvane://system/info", "quorvane://document-classes"}));
    EXPECT_STREQ(Parse(mcp_system_info())["server"]["platform"].GetString(), "Linux");
}

TEST(MCPTest, ClassListSkipsUnnamedClassesAndShowsSystemClassesOnlyWhenAsked) {
    const auto list = MakeRef<TClassList>();
    // Adds a class with a label made from its name. An empty AJSName makes a class without a
    // JavaScript name, the name under which classes are listed.
    const auto named = [&](const QString& AName, const QString& AJSName) {
        auto c = MakeRef<TTestDataClass>(AName, AName + QStringLiteral(" label"));
        c->Definition().SetJavaScriptName(AJSName);
        list->Items.push_back(TRef<IDataClass>(c.get()));
    };
    // The four classes combine ordinary or system with named or unnamed. An unnamed class stays
    // out even when system classes are asked for, so SYS$NOJS never appears.
    named(QStringLiteral("INVOICE"), QStringLiteral("Invoice"));
    named(QStringLiteral("HIDDEN"), QString());
    named(QStringLiteral("SYS$APP"), QStringLiteral("App"));
    named(QStringLiteral("SYS$NOJS"), QString());
    const rapidjson::Document plain = mcp_document_classes(list.get(), false);
    EXPECT_EQ(Names(plain["documentClasses"]), QStringList{"Invoice"});
    EXPECT_STREQ(plain["documentClasses"][0]["description"].GetString(), "INVOICE label");
    EXPECT_EQ(Names(mcp_document_classes(list.get(), true)["documentClasses"]),
              (QStringList{"Invoice", "App"}));
}

TEST(MCPTest, ClassDefinitionListsIDButNeverTheSystemColumns) {
    TTestDataClass invoice(QStringLiteral("INVOICE"), QStringLiteral("Invoices"));
    invoice.Definition().SetJavaScriptName(QStringLiteral("Invoice"));
    // ID carries the system flag and is listed all the same, in both forms of the definition.
    AddField(invoice, QStringLiteral("ID"), dtFixString, true)
        ->SetAttributesFlags(TClassFieldAttributeBit::faSystem);
    // VER and ACSUSR have no system flag here, yet neither form lists them; the flag alone does
    // not decide. CREATED has the flag and appears only when system fields are asked for.
    AddField(invoice, QStringLiteral("VER"), dtFixString);
    AddField(invoice, QStringLiteral("ACSUSR"), dtVarString);
    AddField(invoice, QStringLiteral("CREATED"), dtDateTime)
        ->SetAttributesFlags(TClassFieldAttributeBit::faSystem);
    AddField(invoice, QStringLiteral("TITLE"), dtVarString, true, true);
    AddField(invoice, QStringLiteral("AMOUNT"), dtCurrency);
    AddField(invoice, QStringLiteral("DATA"), dtObject);
    const rapidjson::Document plain = mcp_document_class(&invoice, false);
    EXPECT_STREQ(plain["className"].GetString(), "Invoice");
    EXPECT_STREQ(plain["description"].GetString(), "Invoices");
    EXPECT_EQ(Names(plain["fields"]), (QStringList{"id", "title", "amount", "data"}));
    // Compares the spelling, which also fixes the order of the members.
    EXPECT_EQ(QString::fromLatin1(mcp_json_text(plain["fields"][1])),
              R"({"name":"title","type":"string","required":true,"caption":true})");
    EXPECT_STREQ(plain["fields"][2]["type"].GetString(), "currency");
    // An object field is listed, but with an empty type name.
    EXPECT_STREQ(plain["fields"][3]["type"].GetString(), "");
    EXPECT_EQ(Names(mcp_document_class(&invoice, true)["fields"]),
              (QStringList{"id", "created", "title", "amount", "data"}));
}

TEST(MCPTest, TemplateExpansionEncodesValuesAndNamesAMissingParameter) {
    const QString tpl = QStringLiteral("quorvane://documents/{className}/{id}/content");
    // The id is a JSON number and goes into the address as its digits.
    EXPECT_EQ(ExpandResourceTemplate(tpl, Parse(R"({"className":"Invoice","id":12})")),
              QStringLiteral("quorvane://documents/Invoice/12/content"));
    // Values are encoded as UTF-8 bytes: the letter U+00EB becomes %C3%AB. The slash becomes %2F,
    // so a value cannot add a path segment of its own.
    EXPECT_EQ(ExpandResourceTemplate(tpl, Parse(R"({"className":"a b/\u00eb","id":"x"})")),
              QStringLiteral("quorvane://documents/a%20b%2F%C3%AB/x/content"));
    try {
        ExpandResourceTemplate(tpl, Parse(R"({"className":"Invoice"})"));
        // Reached only if the call above did not throw.
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Missing resource template parameter: id"));
    }
}

TEST(MCPTest, JSONValuesConvertByTheFieldType) {
    TTestDataClass c(QStringLiteral("C"));
    struct TRow {
        const char* Name;
        TDataClassField::DataType Type;
        const char* JSON;
        TVariant Expected;
    };
    // The offset row goes to UTC: 12:30 at +02:00 is 10:30. A time alone falls on 1899-12-30, day
    // zero of the date type. The large number is 2^53 + 1, which a double cannot hold, so a detour
    // through floating point would change it.
    const TRow rows[] = {
        {"datetime Z", dtDateTime, R"("2024-03-01T10:30:00Z")",
         TVariant::FromDate(EncodeDateTime(2024, 3, 1, 10, 30))},
        {"datetime offset", dtDateTime, R"("2024-03-01T12:30:00+02:00")",
         TVariant::FromDate(EncodeDateTime(2024, 3, 1, 10, 30))},
        {"time", dtTime, R"("10:30")", TVariant::FromDate(EncodeDateTime(1899, 12, 30, 10, 30))},
        {"date", dtDate, R"("2024-03-01")", TVariant::FromDate(EncodeDateTime(2024, 3, 1))},
        {"Boolean text", dtBoolean, R"("TRUE")", TVariant(true)},
        {"Boolean", dtBoolean, "false", TVariant(false)},
        {"integer text", dtInteger, R"("42")", TVariant(int32_t(42))},
        {"large", dtLargeint, "9007199254740993", TVariant(int64_t(9007199254740993LL))},
        {"float", dtDouble, "1.5", TVariant(1.5)},
        {"number as text", dtVarString, "12", TVariant(QStringLiteral("12"))},
        {"Boolean as text", dtMemo, "true", TVariant(QStringLiteral("True"))},
        {"null", dtInteger, "null", TVariant::Null()},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TClassField* field = AddField(c, QString::fromLatin1(row.Name), row.Type);
        const rapidjson::Document value = Parse(row.JSON);
        const TVariant result = json2Variant(*field, &value);
        // The kind of the value is checked as well as the value, so text "42" for an integer field
        // must really become an integer.
        EXPECT_EQ(result.VType(), row.Expected.VType());
        EXPECT_TRUE(result.SameValue(row.Expected)) << result.AsString().toStdString();
    }
    TClassField* blob = AddField(c, QStringLiteral("BLOB"), dtBlob);
    // The Base64 text is broken by a line end in the middle, which decoding has to skip.
    const rapidjson::Document base64 = Parse(R"("aGVs\r\nbG8=")");
    EXPECT_EQ(TVarUtils::VariantArrayToBytes(json2Variant(*blob, &base64)), QByteArray("hello"));
    // No JSON value at all gives Null, just like the JSON null in the table.
    EXPECT_TRUE(json2Variant(*blob, nullptr).IsNull());
}

TEST(MCPTest, JSONValuesThatDoNotFitFailWithTheirText) {
    TTestDataClass c(QStringLiteral("C"));
    struct TRow {
        TDataClassField::DataType Type;
        const char* JSON;
        const char* Message;
    };
    // Near misses of what is accepted: "yes" although "TRUE" works, a date written as a number,
    // and a month 13 in an otherwise well-formed date. The messages repeat the offending text
    // where there is one, and they are compared in full.
    const TRow rows[] = {
        {dtBoolean, R"("yes")", "Invalid Boolean: yes"},
        {dtVarString, "[1]", "JSON object or array cannot be converted to Variant"},
        {dtInteger, "true", "Expected JSON number"},
        {dtDate, "20240301", "Expected JSON string for date/time"},
        {dtDate, R"("2024-13-45")", "Invalid date: 2024-13-45"},
        {dtTime, R"("25:99")", "Invalid time: 25:99"},
        {dtImage, "1", "Expected Base64 JSON string"},
        {dtObject, R"("x")", "Unsupported Variant type: 73"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.JSON);
        TClassField* field = AddField(c, QStringLiteral("F"), row.Type);
        const rapidjson::Document value = Parse(row.JSON);
        try {
            json2Variant(*field, &value);
            // Records the failure and goes on with the next row. An exception of a type other than
            // EConvertError is not caught here and fails the test.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(row.Message));
        }
    }
}

TEST(MCPTest, FieldValuesBecomeJSON) {
    TTestDataClass c(QStringLiteral("C"));
    // Owns the memory of the values that variant2json builds, so it has to outlive each of them.
    rapidjson::Document arena;
    auto& allocator = arena.GetAllocator();
    // Converts one value for a new field of the given type and returns its JSON text.
    const auto text = [&](TDataClassField::DataType AType, const TVariant& AValue) {
        return QString::fromLatin1(
            mcp_json_text(variant2json(*AddField(c, QStringLiteral("F"), AType), AValue, allocator)));
    };
    EXPECT_EQ(text(dtInteger, TVariant::Null()), QStringLiteral("null"));
    EXPECT_EQ(text(dtBoolean, TVariant(QStringLiteral("T"))), QStringLiteral("true"));
    // The sum is 0.30000000000000004 as a double; the text is rounded to 0.3 and does not show the
    // binary remainder.
    EXPECT_EQ(text(dtDouble, TVariant(0.1 + 0.2)), QStringLiteral("0.3"));
    EXPECT_EQ(text(dtDouble, TVariant(2.0)), QStringLiteral("2"));
    // TCurrency counts ten-thousandths: 125000 / 10000 = 12.5.
    EXPECT_EQ(text(dtCurrency, TVariant(TCurrency{125000})), QStringLiteral("12.5"));
    EXPECT_EQ(text(dtLargeint, TVariant(int64_t(1) << 40)), QStringLiteral("1099511627776"));
    // The 7 milliseconds are padded to three digits, .007.
    EXPECT_EQ(text(dtDateTime, TVariant::FromDate(EncodeDateTime(2024, 3, 1, 10, 30, 5, 7))),
              QStringLiteral("\"2024-03-01T10:30:05.007Z\""));
    // Characters outside ASCII are written as escapes, and U+1F600 needs the surrogate pair d83d
    // de00. The output is plain ASCII, so reading it as Latin-1 in the helper loses nothing.
    EXPECT_EQ(text(dtVarString, TVariant(QStringLiteral("caf\u00eb \U0001F600"))),
              QStringLiteral("\"caf\\u00eb \\ud83d\\ude00\""));
    EXPECT_EQ(text(dtBlob, TVarUtils::BytesToVariantArray("hello")), QStringLiteral("\"aGVsbG8=\""));
}
