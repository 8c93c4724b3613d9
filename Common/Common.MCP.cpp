// The texts that AI agents see of the system's tool protocol.
#include "Common/Common.MCP.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"

#include <QRegularExpression>
#include <QUrl>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <cstring>

namespace {

using TAllocator = rapidjson::Document::AllocatorType;

constexpr const char* SClassNameProperty =
    R"("className":{"type":"string","description":"Exact document class name."})";
constexpr const char* SIdProperty = R"("id":{"type":"string","description":"Document ID."})";

QByteArray Tool(const char* AName, const char* ADescription, const QByteArray& AProperties,
                const char* ARequired) {
    QByteArray tool = QByteArrayLiteral(R"({"name":")") + AName + R"(","description":")" + ADescription +
                      R"(","inputSchema":{"type":"object","properties":{)" + AProperties + '}';
    if (ARequired) tool += QByteArrayLiteral(R"(,"required":)") + ARequired;
    return tool + R"(,"additionalProperties":false}})";
}

QByteArray SearchProperties() {
    return QByteArray(SClassNameProperty) +
           R"(,"filter":{"type":"array","description":"Field filters combined using AND logic. Field names must exactly match the document class definition.",)"
           R"("items":{"type":"object","properties":{)"
           R"("name":{"type":"string","description":"The exact name of the field from document class definition."},)"
           R"("type":{"type":"string","enum":["boolean","integer","string","number","currency","date","time","datetime","binary"],"description":"Data type of the field being filtered."},)"
           R"("operator":{"type":"string","enum":["equal","not equal","greater than","less than","greater than or equal","less than or equal","is null","is not null","in","between","containing","like","starts with","ends with"],"description":"Comparison operator."},)"
           R"("value":{"oneOf":[{"type":"boolean"},{"type":"string"},{"type":"number"},{"type":"array","items":{"anyOf":[{"type":"boolean"},{"type":"string"},{"type":"number"}]}}],)"
           R"("description":"Value used for comparison. For `in` and `not in`, provide an array. For `between`, provide an array containing exactly two values. Not required for `isNull` and `isNotNull`."}},)"
           R"("additionalProperties":false}},)"
           R"("limit":{"type":"integer","description":"Maximum number of documents to return."})";
}

[[noreturn]] void ConvertError(const QString& AText) {
    throw EConvertError(AText);
}

// Hours, minutes and optional seconds with fraction as a part of a day; false when the text is
// not such a time.
bool TryTimeOfDay(const QString& AText, TDateTime& AValue) {
    static const QRegularExpression time(
        QStringLiteral(R"(^(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?$)"));
    const QRegularExpressionMatch match = time.match(AText);
    if (!match.hasMatch()) return false;
    const int hours = match.captured(1).toInt();
    const int minutes = match.captured(2).toInt();
    const int seconds = match.captured(3).toInt();
    const int msec = match.captured(4).isEmpty() ? 0 : match.captured(4).leftJustified(3, u'0').toInt();
    if (hours > 23 || minutes > 59 || seconds > 59) return false;
    AValue = (((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + msec) / 86400000.0;
    return true;
}

// A float as the general format writes it with 15 significant digits; integral values as integers.
rapidjson::Value GeneralNumber(double AValue) {
    const double rounded = QString::number(AValue, 'g', 15).toDouble();
    if (std::isfinite(rounded) && rounded == std::trunc(rounded) && std::fabs(rounded) < 1e15)
        return rapidjson::Value(int64_t(rounded));
    return rapidjson::Value(rounded);
}

// Every code point outside printable ASCII of a compact UTF-8 JSON text as a \u escape (surrogate
// pairs above the basic plane). Such characters occur only inside strings, so the text stays JSON.
QByteArray EscapeNonASCII(const char* AText, size_t ASize) {
    QByteArray result;
    result.reserve(qsizetype(ASize));
    bool plain = true;
    for (size_t i = 0; i < ASize && plain; ++i)
        plain = uint8_t(AText[i]) < 0x80;
    if (plain) return QByteArray(AText, qsizetype(ASize));
    const QString text = QString::fromUtf8(AText, qsizetype(ASize));
    static constexpr char hex[] = "0123456789abcdef";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            result += char(u);
            continue;
        }
        result += "\\u";
        result += hex[(u >> 12) & 0xF];
        result += hex[(u >> 8) & 0xF];
        result += hex[(u >> 4) & 0xF];
        result += hex[u & 0xF];
    }
    return result;
}

} // namespace

QByteArray mcp_tools(bool AIncludeResourceTools) {
    const QByteArray classAndId = QByteArray(SClassNameProperty) + ',' + SIdProperty;
    QByteArray list = '[' +
                      Tool("search_documents",
                           "Search documents using document class and field filters and returns document "
                           "metadata.",
                           SearchProperties(), R"(["className"])") +
                      ',' +
                      Tool("list_document_classes",
                           "List all document classes accessible to the current user.", {}, nullptr) +
                      ',' +
                      Tool("get_document_class_schema", "Get the exact field definitions of a document class",
                           SClassNameProperty, R"(["className"])") +
                      ',' +
                      Tool("get_document_metadata", "Retrieve a document metadata by its ID", classAndId,
                           R"(["className","id"])") +
                      ',' +
                      Tool("get_document_content", "Retrieve a document content by its ID", classAndId,
                           R"(["className","id"])");
    if (AIncludeResourceTools)
        list +=
            ',' +
            Tool("list_resources",
                 "Discover available static Quorvane resources. Call this when you need to discover "
                 "available resources.",
                 {}, nullptr) +
            ',' +
            Tool("read_resource",
                 "Read a specific Quorvane resource. The URI must be obtained from list_resources or "
                 "constructed from a known resource template.",
                 R"("uri":{"type":"string","description":"Complete MCP resource URI."})", R"(["uri"])") +
            ',' +
            Tool("list_resource_templates",
                 "Discover available Quorvane resource templates. Use this to find URI patterns for "
                 "accessing dynamic resources.",
                 {}, nullptr) +
            ',' +
            Tool(
                "read_resource_template",
                "Read a Quorvane resource using a known URI template and its parameter values.",
                R"("templateUri":{"type":"string","description":"Exact URI template obtained from quorvane_list_resource_templates."},)"
                R"("parameters":{"type":"object","description":"Template parameter names and their string values.","additionalProperties":{"type":"string"}})",
                R"(["templateUri","parameters"])");
    return list + ']';
}

QByteArray mcp_resources() {
    return QByteArray(
        R"([{"uri":"quorvane://system/info","name":"System information","description":"Quorvane server information and capabilities","mimeType":"application/json"},)"
        R"({"uri":"quorvane://document-classes","name":"Document classes","description":"List all available Quorvane document classes","mimeType":"application/json"}])");
}

QByteArray mcp_resource_templates() {
    return QByteArray(
        R"J([{"uriTemplate":"quorvane://document-classes/{className}","name":"Document Class","description":"Returns the definition and fields of the document class. The class name must exactly match its definition in Quorvane.","mimeType":"application/json"},)J"
        R"J({"uriTemplate":"quorvane://documents/{className}/{id}/metadata","name":"Document Metadata","description":"Retrieve document metadata by class name and ID. Metadata which exactly match its definition in document-class","mimeType":"application/json"},)J"
        R"J({"uriTemplate":"quorvane://documents/{className}/{id}/content","name":"Document Content","description":"Retrieve the binary content of a document (files)","mimeType":"application/json"}])J");
}

QByteArray mcp_system_info() {
#if defined(_WIN32)
    constexpr const char* platform = "Windows";
#else
    constexpr const char* platform = "Linux";
#endif
    return QByteArrayLiteral(R"({"product":"Quorvane","version":"1.3.18","server":{"platform":")") +
           platform +
           R"(","architecture":"x64"},)"
           R"("capabilities":{"documentClasses":true,"documentSearch":true,"documentRead":true,"documentWrite":true,"binaryContent":true},)"
           R"("authentication":{"schemes":[{"type":"basic","description":"HTTP Basic authentication using username and password."},)"
           R"({"type":"bearer","description":"HTTP Bearer authentication using an authentication token."}]}})";
}

QString ExpandResourceTemplate(const QString& ATemplate, const rapidjson::Value& AParameters) {
    static const QRegularExpression placeholder(QStringLiteral(R"(\{([^}]+)\})"));
    QString result = ATemplate;
    for (auto it = placeholder.globalMatch(ATemplate); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QByteArray name = match.captured(1).toUtf8();
        const auto member =
            AParameters.IsObject() ? AParameters.FindMember(name.constData()) : AParameters.MemberEnd();
        if (!AParameters.IsObject() || member == AParameters.MemberEnd())
            throw Exception(Format("Missing resource template parameter: %s", match.captured(1)));
        result.replace(match.captured(0),
                       QString::fromLatin1(QUrl::toPercentEncoding(mcp_json_value_text(member->value))));
    }
    return result;
}

rapidjson::Document mcp_document_classes(IDataClasses* AClasses, bool AIncludeSystemClasses) {
    rapidjson::Document result(rapidjson::kObjectType);
    TAllocator& allocator = result.GetAllocator();
    rapidjson::Value list(rapidjson::kArrayType);
    const int32_t count = AClasses ? AClasses->Count() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const TRef<IDataClass> dataClass = AClasses->Get(i);
        if (!dataClass || dataClass->GetJSName().isEmpty()) continue;
        if (!AIncludeSystemClasses && dataClass->GetName().startsWith(QLatin1String("SYS$"))) continue;
        const QString description = dataClass->GetDescription();
        rapidjson::Value item(rapidjson::kObjectType);
        item.AddMember("name", mcp_json_string(dataClass->GetJSName(), allocator), allocator);
        item.AddMember(
            "description",
            mcp_json_string(description.isEmpty() ? dataClass->GetLabel() : description, allocator),
            allocator);
        list.PushBack(item, allocator);
    }
    result.AddMember("documentClasses", list, allocator);
    return result;
}

bool mcp_is_system_column(const QString& AName) {
    static const QStringList columns{
        QStringLiteral("STATUS"), QStringLiteral("RHASH"), QStringLiteral("VER"),    QStringLiteral("VERC"),
        QStringLiteral("VERD"),   QStringLiteral("WVER"),  QStringLiteral("WVERC"),  QStringLiteral("WVERD"),
        QStringLiteral("MAJOR"),  QStringLiteral("MINOR"), QStringLiteral("ACSUSR"), QStringLiteral("ACSDAT"),
        QStringLiteral("ACSSTAT")};
    return columns.contains(AName, Qt::CaseInsensitive);
}

QString mcp_type_name(TDataClassField::DataType AType) {
    switch (AType) {
    case dtBoolean:
        return QStringLiteral("boolean");
    case dtInteger:
    case dtLargeint:
        return QStringLiteral("integer");
    case dtNumeric:
    case dtFloat:
    case dtDouble:
    case dtFMTBcd:
        return QStringLiteral("number");
    case dtCurrency:
        return QStringLiteral("currency");
    case dtDate:
        return QStringLiteral("date");
    case dtTime:
        return QStringLiteral("time");
    case dtDateTime:
        return QStringLiteral("datetime");
    case dtFixString:
    case dtVarString:
    case dtPassword:
    case dtHyperLink:
    case dtMemo:
    case dtRichText:
        return QStringLiteral("string");
    case dtBlob:
        return QStringLiteral("binary");
    case dtImage:
        return QStringLiteral("image");
    default:
        return QString();
    }
}

rapidjson::Document mcp_document_class(IDataClass* AClass, bool AIncludeSystemFields) {
    rapidjson::Document result(rapidjson::kObjectType);
    TAllocator& allocator = result.GetAllocator();
    const QString description = AClass->GetDescription();
    result.AddMember("className", mcp_json_string(AClass->GetJSName(), allocator), allocator);
    result.AddMember("description",
                     mcp_json_string(description.isEmpty() ? AClass->GetLabel() : description, allocator),
                     allocator);
    rapidjson::Value fields(rapidjson::kArrayType);
    if (TClassFields* normalized = AClass->GetNormalizedFields()) {
        for (int32_t i = 0; i < normalized->Count(); ++i) {
            const TClassField* field = normalized->Get(i);
            const QString& name = field->GetName();
            if (!AIncludeSystemFields && field->IsSystem() && name.compare(u"ID", Qt::CaseInsensitive) != 0)
                continue;
            if (mcp_is_system_column(name)) continue;
            rapidjson::Value item(rapidjson::kObjectType);
            item.AddMember("name", mcp_json_string(field->GetJavaScriptName(), allocator), allocator);
            item.AddMember("type", mcp_json_string(mcp_type_name(field->DataType()), allocator), allocator);
            item.AddMember("required", field->IsMust(), allocator);
            if (field->GetCaptionField()) item.AddMember("caption", true, allocator);
            fields.PushBack(item, allocator);
        }
    }
    result.AddMember("fields", fields, allocator);
    return result;
}

QString mcp_json_value_text(const rapidjson::Value& AValue) {
    if (AValue.IsString()) return QString::fromUtf8(AValue.GetString(), qsizetype(AValue.GetStringLength()));
    if (AValue.IsBool()) return AValue.GetBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (AValue.IsNumber()) return QString::fromLatin1(mcp_json_text(AValue));
    return QString();
}

rapidjson::Value mcp_json_string(const QString& AText, TAllocator& AAllocator) {
    const QByteArray utf8 = AText.toUtf8();
    return rapidjson::Value(utf8.constData(), rapidjson::SizeType(utf8.size()), AAllocator);
}

QByteArray mcp_json_text(const rapidjson::Value& AValue) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    AValue.Accept(writer);
    return EscapeNonASCII(buffer.GetString(), buffer.GetSize());
}

bool mcp_filter_operand(const TClassField& AField, TConditionOperator AOperator, const rapidjson::Value* AValue,
                        TVariant& AOperand) {
    if (AOperator != coIn && AOperator != coBetween) {
        AOperand = json2Variant(AField, AValue);
        return true;
    }
    if (!AValue || !AValue->IsArray()) return false;
    AOperand = TVariant::CreateArray(varVariant, 0, int32_t(AValue->Size()) - 1);
    for (rapidjson::SizeType i = 0; i < AValue->Size(); ++i)
        AOperand.PutElement(int32_t(i), json2Variant(AField, &(*AValue)[i]));
    return true;
}

TVariant json2Variant(const TClassField& AField, const rapidjson::Value* AValue) {
    if (!AValue || AValue->IsNull()) return TVariant::Null();
    if (AValue->IsObject() || AValue->IsArray())
        ConvertError(QStringLiteral("JSON object or array cannot be converted to Variant"));
    const QString text = mcp_json_value_text(*AValue);
    const bool numberOrString = AValue->IsNumber() || AValue->IsString();
    const TVarType type = DataTypeToVarType(AField.DataType(), false);
    const QLocale invariant = QLocale::c();
    bool ok = false;
    if (VarTypeIsInteger(type)) {
        if (!numberOrString) ConvertError(QStringLiteral("Expected JSON number"));
        const int64_t value = invariant.toLongLong(text.trimmed(), &ok);
        if (!ok) ConvertError(Format("'%s' is not a valid integer value", text));
        return TVariant(value).AsType(type);
    }
    switch (type) {
    case varSingle:
    case varDouble: {
        if (!numberOrString) ConvertError(QStringLiteral("Expected JSON number"));
        const double value = invariant.toDouble(text.trimmed(), &ok);
        if (!ok) ConvertError(Format("'%s' is not a valid floating point value", text));
        return TVariant(value).AsType(type);
    }
    case varCurrency: {
        if (!numberOrString) ConvertError(QStringLiteral("Expected JSON number"));
        const double value = invariant.toDouble(text.trimmed(), &ok);
        if (!ok) ConvertError(Format("'%s' is not a valid floating point value", text));
        return TVariant(TCurrency{int64_t(std::llround(value * 10000.0))});
    }
    case varDate: {
        if (!AValue->IsString()) ConvertError(QStringLiteral("Expected JSON string for date/time"));
        TDateTime value = 0;
        if (text.contains(u'T')) {
            if (!TryISO8601ToDate(text, value))
                ConvertError(Format("'%s' is not a valid date and time", text));
        } else if (text.size() >= 5 && text.at(2) == u':') {
            if (!TryTimeOfDay(text, value)) ConvertError(QStringLiteral("Invalid time: ") + text);
        } else if (!TryISO8601ToDate(text, value)) {
            ConvertError(QStringLiteral("Invalid date: ") + text);
        }
        return TVariant::FromDate(value);
    }
    case varUString:
    case varOleStr:
    case varString:
        return TVariant(text);
    case varBoolean:
        if (AValue->IsBool()) return TVariant(AValue->GetBool());
        if (text.compare(u"true", Qt::CaseInsensitive) == 0) return TVariant(true);
        if (text.compare(u"false", Qt::CaseInsensitive) == 0) return TVariant(false);
        ConvertError(QStringLiteral("Invalid Boolean: ") + text);
    case varArray | varByte: {
        if (!AValue->IsString()) ConvertError(QStringLiteral("Expected Base64 JSON string"));
        QByteArray base64 = text.toLatin1();
        base64.replace('\r', QByteArray()).replace('\n', QByteArray());
        const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) ConvertError(QStringLiteral("Expected Base64 JSON string"));
        const QByteArray& data = decoded.decoded;
        TVariant bytes = TVariant::CreateArray(varByte, 0, int32_t(data.size()) - 1);
        if (!data.isEmpty()) std::memcpy(bytes.ArrayDataForWrite(), data.constData(), size_t(data.size()));
        return bytes;
    }
    default:
        ConvertError(Format("Unsupported Variant type: %d", int(type)));
    }
}

rapidjson::Value variant2json(const TClassField& AField, const TVariant& AValue, TAllocator& AAllocator) {
    if (AValue.IsNull() || AValue.IsEmpty()) return rapidjson::Value(rapidjson::kNullType);
    if (AField.DataType() == dtBoolean) return rapidjson::Value(V2Bool(AValue, false));
    const TVarType type = AValue.VType();
    if (VarTypeIsInteger(type)) return rapidjson::Value(AValue.AsInt64());
    switch (type) {
    case varSingle:
    case varDouble:
        return GeneralNumber(AValue.AsDouble());
    case varCurrency:
        return GeneralNumber(AValue.RawCurrency().ToDouble());
    case varDate:
        return mcp_json_string(DateToISO8601(AValue.AsDateTime()), AAllocator);
    case varUString:
    case varOleStr:
    case varString:
        return mcp_json_string(AValue.AsString(), AAllocator);
    case varBoolean:
        return rapidjson::Value(AValue.AsBoolean());
    case varArray | varByte: {
        const QByteArray bytes = TVarUtils::VariantArrayToBytes(AValue);
        const QByteArray text = EncodeBase64Lines(bytes.constData(), bytes.size());
        return rapidjson::Value(text.constData(), rapidjson::SizeType(text.size()), AAllocator);
    }
    default:
        ConvertError(Format("Unsupported Variant type: %d", int(type)));
    }
}
