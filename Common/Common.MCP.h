// The texts that AI agents see of the system's tool protocol: the tool list with its input
// schemas, the static resources, the resource templates and the system description; the JSON built
// from data-class definitions; the expansion of resource templates; and the two converters between
// JSON values and field values. The server's endpoint and the clients' local tools both take them
// from here. JSON values are RapidJSON's, which keep member order.
#pragma once

#include "Common/Common.Interfaces.h"
#include "Common/Common.Variant.h"

#include <QByteArray>
#include <QString>

#include <rapidjson/document.h>

class TClassField;

// The tool list: the five document tools, and with the flag the four resource tools after them.
QByteArray mcp_tools(bool AIncludeResourceTools);
// The two static resources.
QByteArray mcp_resources();
// The three resource templates.
QByteArray mcp_resource_templates();
// The system description.
QByteArray mcp_system_info();

// The template with every "{name}" replaced by the parameter's text, percent-encoded as UTF-8.
// Raises "Missing resource template parameter: <name>" for a placeholder without a parameter.
QString ExpandResourceTemplate(const QString& ATemplate, const rapidjson::Value& AParameters);

// {"documentClasses": [...]}: the classes with a script name, the "SYS$" ones only with the flag.
rapidjson::Document mcp_document_classes(IDataClasses* AClasses, bool AIncludeSystemClasses);
// The class's script name, description and fields; system fields only with the flag (ID always),
// the system columns never.
rapidjson::Document mcp_document_class(IDataClass* AClass, bool AIncludeSystemFields);

// Whether the name is one of the system columns that documents never show (any letter case).
bool mcp_is_system_column(const QString& AName);
// The type name of a field's data type as the class definition shows it.
QString mcp_type_name(TDataClassField::DataType AType);

// A JSON value (nullptr for none) as a value of the field's type; EConvertError when it does not fit.
TVariant json2Variant(const TClassField& AField, const rapidjson::Value* AValue);
// The operand of a filter term on the field: for "in" and "between" the array's items each as a
// value of the field's type, else the value itself; false (nothing set) when those two get no array.
bool mcp_filter_operand(const TClassField& AField, TConditionOperator AOperator, const rapidjson::Value* AValue,
                        TVariant& AOperand);
// A field's value as JSON, allocated in the allocator; EConvertError for a value of no JSON form.
rapidjson::Value variant2json(const TClassField& AField, const TVariant& AValue,
                              rapidjson::Document::AllocatorType& AAllocator);

// The compact text of a value, every character outside printable ASCII written as a \u escape.
QByteArray mcp_json_text(const rapidjson::Value& AValue);
// A JSON string value of the text.
rapidjson::Value mcp_json_string(const QString& AText, rapidjson::Document::AllocatorType& AAllocator);
// The text of a JSON string, a number's literal, "True"/"False" for a Boolean, empty otherwise.
QString mcp_json_value_text(const rapidjson::Value& AValue);
