// The tool-protocol service: one method of an AI client's request, run for one session and answered
// as JSON text.
#include "server/services/Server.Service.MCP.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Data.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MCP.h"
#include "Common/Common.Security.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"
#include "server/services/Server.SecurityManagement.h"
#include "Communication/Socket.Request.h"

#include <QFile>

namespace {

using TAllocator = TMCPService::TAllocator;

// Error codes of JSON-RPC 2.0. Errors raised as a plain Exception in this service carry neither of
// them.
constexpr int32_t InvalidParams = -32602;
constexpr int32_t MethodNotFound = -32601;

// Being noreturn, it can end a function that has to return a value, as in ReadResource and
// CallTool, and code after a failed test may rely on the test having passed.
[[noreturn]] void RaiseCoded(int32_t ACode, const QString& AMessage) {
    throw ExceptionWithCode(AMessage, ACode);
}

// The local document owns the memory of what it parses and is gone on return, so the value is
// deep-copied into the caller's allocator. AText has to be well-formed JSON, since the parse
// result is not examined.
rapidjson::Value Parsed(const QByteArray& AText, TAllocator& AAllocator) {
    rapidjson::Document document;
    document.Parse(AText.constData(), size_t(AText.size()));
    return rapidjson::Value(document, AAllocator);
}

// Gives null both for a missing member and for a value that is no object, so callers need one test
// only. A member whose value is JSON null is still found. The pointer leads into AObject and is
// valid only as long as that is unchanged.
const rapidjson::Value* Member(const rapidjson::Value& AObject, const char* AName) {
    if (!AObject.IsObject()) return nullptr;
    const auto it = AObject.FindMember(AName);
    return it == AObject.MemberEnd() ? nullptr : &it->value;
}

// The text of a required argument; the error names it when it is missing.
QString Required(const rapidjson::Value& AArguments, const char* AName, const QString& AMissing) {
    const rapidjson::Value* value = Member(AArguments, AName);
    // Only absence is refused. An empty text is passed on, and the class or record lookup has to
    // deal with it.
    if (!value) RaiseCoded(InvalidParams, AMissing);
    return mcp_json_value_text(*value);
}

// The classes the caller chose, as a class list.
class TClassSelection : public TInterfacedObject, public virtual IDataClasses {
public:
    // Filled directly by ClassList; the class exists because mcp_document_classes takes an
    // IDataClasses. The references keep the chosen classes alive while the list is in use.
    std::vector<TRef<IDataClass>> Items;
    int32_t Count() override { return int32_t(Items.size()); }
    // An index outside the list throws std::out_of_range, because at() checks the range.
    TRef<IDataClass> Get(int32_t AIndex) override { return Items.at(size_t(AIndex)); }
    TRef<IDataClass> GetByID(const QString& AID) override {
        return Find([&](IDataClass* c) { return c->GetID() == AID; });
    }
    // Names are compared without regard to case, while identifiers and script names must match
    // exactly.
    TRef<IDataClass> GetByName(const QString& AName) override {
        return Find([&](IDataClass* c) { return c->GetName().compare(AName, Qt::CaseInsensitive) == 0; });
    }
    TRef<IDataClass> GetByJSName(const QString& AJSName) override {
        return Find([&](IDataClass* c) { return c->GetJSName() == AJSName; });
    }

private:
    // Returns the first match in list order, or an empty reference when there is none.
    template <class F> TRef<IDataClass> Find(F&& ATest) {
        for (const TRef<IDataClass>& item : Items)
            if (ATest(item.get())) return item;
        return {};
    }
};

// One row as the document object: the fields of the row's columns that have a script name and are
// not system columns, by script name.
void AddRowFields(rapidjson::Value& AObject, IDataClass* AClass, IData* AData, int32_t ARow,
                  TAllocator& AAllocator) {
    // The class may have no field list; then no column passes the test below and the object stays
    // as it was.
    TClassFields* fields = AClass->GetNormalizedFields();
    const QStringList& columns = AData->GetFields();
    for (int32_t column = 0; column < columns.size(); ++column) {
        // Columns are matched to fields by name, not by position, so a column the class does not
        // know is left out of the answer.
        const TClassField* field = fields ? fields->ByName(columns[column]) : nullptr;
        if (!field || field->GetJavaScriptName().isEmpty() || mcp_is_system_column(field->GetName()))
            continue;
        AObject.AddMember(mcp_json_string(field->GetJavaScriptName(), AAllocator),
                          variant2json(*field, AData->GetValue(ARow, column), AAllocator), AAllocator);
    }
}

// Decides whether file content is sent as it is or as Base64. For example, "image/svg+xml" counts
// as text by its ending, while "application/pdf" matches nothing and is encoded. The comparison is
// case-sensitive, so types are expected in lower case.
bool IsTextMime(const QString& AMime) {
    return AMime.startsWith(QLatin1String("text/")) || AMime.endsWith(QLatin1String("+xml")) ||
           AMime.endsWith(QLatin1String("+json")) || AMime == QLatin1String("application/json") ||
           AMime == QLatin1String("application/xml") || AMime == QLatin1String("application/javascript");
}

// Built once, on the first call, and then shared by all requests; C++ makes the initialisation of
// a local static thread-safe.
const TMimeTable& Mimes() {
    static const TMimeTable table;
    return table;
}

} // namespace

// Parses the parameters, picks the branch by the exact method name and returns the result object
// as JSON text. Failures leave as exceptions, so a returned text always means success. Every value
// in the answer must come from the allocator of result, which lives until the text is written at
// the end.
QString TMCPService::ProcessMethod(const QString& AMethod, const QString& AParams) {
    rapidjson::Document params;
    const QByteArray paramsText = AParams.toUtf8();
    // Blank text counts as no parameters, which is fine for methods that need none; those that do
    // need them raise their own error.
    const bool hasParams = !paramsText.trimmed().isEmpty();
    if (hasParams) {
        try {
            ParseJSONDocument(params, paramsText.constData(), size_t(paramsText.size()));
        } catch (const EJSONParseException& e) {
            throw Exception(QStringLiteral("Invalid parameters: ") + e.Message());
        }
        // An array or a bare number is valid JSON but is refused, because the branches below look
        // parameters up by name.
        if (!params.IsObject()) throw Exception(QStringLiteral("Invalid parameters"));
    }
    rapidjson::Document result(rapidjson::kObjectType);
    TAllocator& allocator = result.GetAllocator();
    if (AMethod == QLatin1String("initialize")) {
        // The version the client asked for is sent back unchanged, and a fixed default is used
        // when it named none. The value is copied because it belongs to the params document, which
        // has its own allocator.
        const rapidjson::Value* version = hasParams ? Member(params, "protocolVersion") : nullptr;
        result.AddMember("protocolVersion",
                         version ? rapidjson::Value(*version, allocator) : rapidjson::Value("2025-03-26"),
                         allocator);
        result.AddMember(
            "capabilities",
            Parsed(R"({"tools":{"listChanged":false},"resources":{"subscribe":false,"listChanged":false}})",
                   allocator),
            allocator);
        result.AddMember("serverInfo",
                         Parsed(R"({"name":"Quorvane MCP Server","version":"1.3.18 "})", allocator),
                         allocator);
    } else if (AMethod == QLatin1String("ping")) {
    } else if (AMethod == QLatin1String("tools/list")) {
        result.AddMember("tools", ListTools(allocator), allocator);
    } else if (AMethod == QLatin1String("tools/call")) {
        if (!hasParams) throw Exception(QStringLiteral("Missing parameters"));
        const rapidjson::Value* name = Member(params, "name");
        if (!name) throw Exception(QStringLiteral("Missing tool name"));
        const rapidjson::Value* arguments = Member(params, "arguments");
        // Takes the place of arguments that are missing or no object, so that a tool reports the
        // parameter it lacks instead of meeting a null.
        const rapidjson::Value empty(rapidjson::kObjectType);
        rapidjson::Value answer = CallTool(
            mcp_json_value_text(*name), arguments && arguments->IsObject() ? *arguments : empty, allocator);
        if (!answer.IsObject()) answer.SetObject();
        rapidjson::Value content(rapidjson::kObjectType);
        content.AddMember("type", "text", allocator);
        // The tool's answer is sent as a text inside the result, not as nested JSON: an answer
        // {"id":"7"} becomes the string "{\"id\":\"7\"}", which the client parses once more.
        const QByteArray text = mcp_json_text(answer);
        // Copied with the allocator, since the byte array ends with this branch while result is
        // written only after it.
        content.AddMember("text",
                          rapidjson::Value(text.constData(), rapidjson::SizeType(text.size()), allocator),
                          allocator);
        rapidjson::Value list(rapidjson::kArrayType);
        list.PushBack(content, allocator);
        result.AddMember("content", list, allocator);
        // Always false at this point: a tool that fails has thrown before and produces no content.
        result.AddMember("isError", false, allocator);
    } else if (AMethod == QLatin1String("resources/list")) {
        result.AddMember("resources", ListResources(allocator), allocator);
    } else if (AMethod == QLatin1String("resources/templates/list")) {
        result.AddMember("resourceTemplates", ListResourcesTemplates(allocator), allocator);
    } else if (AMethod == QLatin1String("resources/read")) {
        if (!hasParams) throw Exception(QStringLiteral("Missing parameters"));
        const rapidjson::Value* uri = Member(params, "uri");
        if (!uri) throw Exception(QStringLiteral("Missing resource URI"));
        const QString uriText = mcp_json_value_text(*uri);
        const QByteArray text = mcp_json_text(ReadResource(uriText, allocator));
        rapidjson::Value item(rapidjson::kObjectType);
        // The URI goes back in the caller's own spelling, even where it was matched without regard
        // to case.
        item.AddMember("uri", mcp_json_string(uriText, allocator), allocator);
        item.AddMember("mimeType", "application/json", allocator);
        item.AddMember("text",
                       rapidjson::Value(text.constData(), rapidjson::SizeType(text.size()), allocator),
                       allocator);
        rapidjson::Value list(rapidjson::kArrayType);
        list.PushBack(item, allocator);
        result.AddMember("contents", list, allocator);
    } else {
        // Also reached when the letter case of a method differs, because method names are compared
        // exactly, unlike tool names in CallTool.
        RaiseCoded(MethodNotFound, QStringLiteral("Method not found: ") + AMethod);
    }
    return QString::fromLatin1(mcp_json_text(result));
}

rapidjson::Value TMCPService::ListResources(TAllocator& AAllocator) {
    return Parsed(mcp_resources(), AAllocator);
}

rapidjson::Value TMCPService::ListResourcesTemplates(TAllocator& AAllocator) {
    return Parsed(mcp_resource_templates(), AAllocator);
}

rapidjson::Value TMCPService::ListTools(TAllocator& AAllocator) {
    return Parsed(mcp_tools(false), AAllocator);
}

// Serves both the list_document_classes tool and the resource of the same content. A class the
// session has no access to is left out silently, so one refusal does not fail the whole list.
rapidjson::Value TMCPService::ClassList(TAllocator& AAllocator) {
    const auto selection = MakeRef<TClassSelection>();
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    // Passed where a record identifier is expected, this makes the access check ask about the
    // class itself.
    const QString whole = QString::fromUtf16(SClassObjectID);
    for (int32_t i = 0; classes && i < classes->Count(); ++i) {
        const TRef<IDataClass> dataClass = classes->Get(i);
        if (dataClass && Session()->CheckAccessRightSilent(nullptr, dataClass.get(), whole))
            selection->Items.push_back(dataClass);
    }
    // The deep copy puts the list into the answer's allocator, so it no longer depends on the
    // selection or on the value it was built from.
    return rapidjson::Value(mcp_document_classes(selection.get(), false), AAllocator);
}

// AUnknown is the complete error text for a class that is not found, so that the resource and the
// tool can each word it their own way.
rapidjson::Value TMCPService::ClassSchema(const QString& AClassName, const QString& AUnknown,
                                          TAllocator& AAllocator) {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    const TRef<IDataClass> dataClass = classes ? classes->GetByJSName(AClassName) : TRef<IDataClass>();
    if (!dataClass) throw Exception(AUnknown);
    // No result is tested here, unlike with the silent check, so a refusal has to leave as an
    // exception. It must stay ahead of the return, which hands out the schema.
    Session()->CheckAccessRight(nullptr, dataClass.get(), QString::fromUtf16(SClassObjectID));
    return rapidjson::Value(mcp_document_class(dataClass.get(), false), AAllocator);
}

rapidjson::Value TMCPService::ReadResource(const QString& AURI, TAllocator& AAllocator) {
    const QString classesURI = QStringLiteral("quorvane://document-classes");
    if (AURI.compare(u"quorvane://system/info", Qt::CaseInsensitive) == 0)
        return Parsed(mcp_system_info(), AAllocator);
    if (AURI.compare(classesURI, Qt::CaseInsensitive) == 0) return ClassList(AAllocator);
    // Used for a URI of a known kind with the wrong shape. One of an unknown kind ends at the
    // coded error below.
    const QString invalid = QStringLiteral("Invalid resource URI: ") + AURI;
    const QStringList parts = AURI.split(u'/');
    if (AURI.startsWith(classesURI + u'/')) {
        if (parts.size() != 4) throw Exception(invalid);
        return ClassSchema(parts[3], QStringLiteral("Document class resource does not exists: ") + AURI,
                           AAllocator);
    }
    if (AURI.startsWith(QLatin1String("quorvane://documents/"))) {
        if (parts.size() != 6) throw Exception(invalid);
        if (parts[5].compare(u"metadata", Qt::CaseInsensitive) == 0)
            return Tool_GetDocument(parts[3], parts[4], AAllocator);
        if (parts[5] == QLatin1String("content"))
            return Tool_GetDocumentContent(parts[3], parts[4], AAllocator);
        throw Exception(invalid);
    }
    RaiseCoded(InvalidParams, QStringLiteral("Resource not found: ") + AURI);
}

// Tool names are compared without regard to case. Each branch checks its required arguments before
// it calls the method that does the work, and the access checks are left to that method.
rapidjson::Value TMCPService::CallTool(const QString& AName, const rapidjson::Value& AArguments,
                                       TAllocator& AAllocator) {
    const auto is = [&](const char* ATool) {
        return AName.compare(QLatin1String(ATool), Qt::CaseInsensitive) == 0;
    };
    const auto missing = [](const char* ATool, const char* AParameter) {
        return Format("Invalid parameters for %s: parameter `%s` is missing", ATool, AParameter);
    };
    if (is("search_documents")) {
        const QString className = Required(
            AArguments, "className", QStringLiteral("Invalid parameters for search_documents: className"));
        const rapidjson::Value* limit = Member(AArguments, "limit");
        // A limit that is missing or not a JSON number, such as the text "5", is passed as 0. A
        // fraction is cut off, so 2.7 becomes 2.
        return Tool_SearchDocument(className, Member(AArguments, "filter"),
                                   limit && limit->IsNumber() ? int32_t(limit->GetDouble()) : 0, AAllocator);
    }
    if (is("list_document_classes")) return ClassList(AAllocator);
    if (is("get_document_class_schema")) {
        const QString className =
            Required(AArguments, "className", missing("get_document_class_schema", "className"));
        return ClassSchema(className, QStringLiteral("Document class does not exists: ") + className,
                           AAllocator);
    }
    // The two tools take the same arguments, so one body serves both; the loop variable also puts
    // the right tool name into the error text.
    for (const char* tool : {"get_document_metadata", "get_document_content"}) {
        if (!is(tool)) continue;
        const QString className = Required(AArguments, "className", missing(tool, "className"));
        const QString id = Required(AArguments, "id", missing(tool, "id"));
        // "get_document_" has 13 characters, so index 13 is the first letter that differs: 'm' for
        // metadata, 'c' for content. The letter is read from the constant, not from AName, so the
        // caller's letter case does not matter. Another tool added to the loop would need a test
        // of its own.
        return tool[13] == 'm' ? Tool_GetDocument(className, id, AAllocator)
                               : Tool_GetDocumentContent(className, id, AAllocator);
    }
    RaiseCoded(InvalidParams, QStringLiteral("Tool not found: ") + AName);
}

// Finds a class by its script name and never returns null. It checks no rights: each caller does
// that itself, with the record or the class as the object.
TRef<IDataClass> TMCPService::ToolClass(const QString& AClassName) {
    const TRef<IDataClasses> classes = Server()->GetDataClasses();
    TRef<IDataClass> dataClass = classes ? classes->GetByJSName(AClassName) : TRef<IDataClass>();
    if (!dataClass)
        RaiseCoded(InvalidParams, QStringLiteral("Invalid parameter: The class ") + AClassName +
                                      QStringLiteral(" does not exist."));
    return dataClass;
}

rapidjson::Value TMCPService::Tool_GetDocument(const QString& AClassName, const QString& AID,
                                               TAllocator& AAllocator) {
    const TRef<IDataClass> dataClass = ToolClass(AClassName);
    // Asked about this one record and before the read, so nothing of it is loaded for a session
    // without access.
    if (!Session()->CheckAccessRightSilent(nullptr, dataClass.get(), AID))
        RaiseCoded(InvalidParams,
                   Format("Invalid parameter: No access rights to %s with id %s", AClassName, AID));
    const TRef<IData> record = Session()->RecordRead(Session()->AcquireTransaction().get(), dataClass.get(),
                                                     dataClass->GetPrimaryStorage().get(), AID);
    rapidjson::Value result(rapidjson::kObjectType);
    // A record that is not found gives an empty object without className, not an error. A client
    // can tell it by the missing member.
    if (!record || record->GetRecordsCount() == 0) return result;
    result.AddMember("className", mcp_json_string(AClassName, AAllocator), AAllocator);
    AddRowFields(result, dataClass.get(), record.get(), 0, AAllocator);
    return result;
}

rapidjson::Value TMCPService::Tool_GetDocumentContent(const QString& AClassName, const QString& AID,
                                                      TAllocator& AAllocator) {
    const TRef<IDataClass> dataClass = ToolClass(AClassName);
    // Tested before the rights, because the answer depends only on the class and not on the
    // record.
    if (!dataClass->IsDocumentClass())
        RaiseCoded(InvalidParams, QStringLiteral("Invalid parameter: The class ") + AClassName +
                                      QStringLiteral(" is not a document class (have no files)."));
    // The record check of a record read first: the files right alone passes any record.
    if (!Session()->CheckAccessRightSilent(nullptr, dataClass.get(), AID) ||
        !Session()->CheckRightSilent(nullptr, dataClass.get(), AID, QString::fromLatin1(RightFileAccess),
                                     false))
        RaiseCoded(InvalidParams,
                   Format("Invalid parameter: No access rights to %s with id %s", AClassName, AID));
    const TRef<ITransaction> transaction = Session()->AcquireTransaction();
    const TRef<IStorage> storage = dataClass->GetPrimaryStorage();
    const TRef<IData> record = Session()->RecordRead(transaction.get(), dataClass.get(), storage.get(), AID);
    rapidjson::Value files(rapidjson::kArrayType);
    if (record && record->GetRecordsCount() > 0) {
        // WVER decides which files are read when it has a value; VER is used only when WVER is
        // empty. With WVER empty and VER "A1", the files of "A1" are read.
        QString version = V2Str(record->GetValueByName(0, QStringLiteral("WVER")));
        if (version.isEmpty()) version = V2Str(record->GetValueByName(0, QStringLiteral("VER")));
        const TRef<IData> rows =
            Session()->FilesRead(transaction.get(), dataClass.get(), storage.get(), version);
        for (int32_t row = 0; rows && row < rows->GetRecordsCount(); ++row) {
            // Declared inside the loop so that each row starts with an empty path. Otherwise a
            // file that could not be retrieved might be answered with the content of the one
            // before it.
            QString path;
            QString ext;
            TDocumentFileFlags flags;
            Session()->FileRetrieve(transaction.get(), dataClass.get(), storage.get(),
                                    V2Str(rows->GetValueByName(row, QStringLiteral("ARCHID"))), path, false,
                                    ext, false, flags);
            const QString name = V2Str(rows->GetValueByName(row, QStringLiteral("NAME")));
            // The type follows from the suffix of the stored name, "pdf" for "plan.pdf", and not
            // from the ext that FileRetrieve fills in. It also decides the encoding below.
            const QString mime = Mimes().GetMIMEType(QFileInfo(name).suffix());
            rapidjson::Value file(rapidjson::kObjectType);
            file.AddMember(
                "id", mcp_json_string(V2Str(rows->GetValueByName(row, QStringLiteral("ID"))), AAllocator),
                AAllocator);
            file.AddMember("name", mcp_json_string(name, AAllocator), AAllocator);
            file.AddMember("mimeType", mcp_json_string(mime, AAllocator), AAllocator);
            // A file whose copy has no path or cannot be opened is still listed with its id, name
            // and type; only "data" is absent. Clients must not take that member for granted.
            if (QFile copy(path); !path.isEmpty() && copy.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = copy.readAll();
                // No member of the answer says which encoding was used, so the client has to judge
                // by mimeType. A change in IsTextMime therefore changes what clients receive.
                const QByteArray data =
                    IsTextMime(mime) ? bytes : EncodeBase64Lines(bytes.constData(), bytes.size());
                file.AddMember(
                    "data", rapidjson::Value(data.constData(), rapidjson::SizeType(data.size()), AAllocator),
                    AAllocator);
            }
            files.PushBack(file, AAllocator);
        }
    }
    // Taken before files is added to the result: AddMember moves the value and leaves a null
    // behind, which has no size.
    const rapidjson::SizeType count = files.Size();
    rapidjson::Value result(rapidjson::kObjectType);
    result.AddMember("id", mcp_json_string(AID, AAllocator), AAllocator);
    result.AddMember("className", mcp_json_string(AClassName, AAllocator), AAllocator);
    result.AddMember("files", files, AAllocator);
    result.AddMember("totalCount", count, AAllocator);
    return result;
}

rapidjson::Value TMCPService::Tool_SearchDocument(const QString& AClassName, const rapidjson::Value* AFilter,
                                                  int32_t ALimit, TAllocator& AAllocator) {
    const TRef<IDataClass> dataClass = ToolClass(AClassName);
    // A search names no single record, so access to the class as a whole is what is asked for
    // here.
    if (!Session()->CheckAccessRightSilent(nullptr, dataClass.get(), QString::fromUtf16(SClassObjectID)))
        RaiseCoded(InvalidParams, QStringLiteral("Invalid parameter: No access right to ") + AClassName);
    const TRef<TCondition> condition = MakeRef<TCondition>();
    // Walks along the chain as terms are added. It owns nothing: condition holds the chain and is
    // what goes to RecordsRead, so it has to outlive this pointer.
    ICondition* built = condition.get();
    TClassFields* fields = dataClass->GetNormalizedFields();
    // Anything but an array counts as no filter, and the condition then stays empty. Entries that
    // are not objects are skipped, but an object without a name is an error.
    if (AFilter && AFilter->IsArray()) {
        for (const rapidjson::Value& term : AFilter->GetArray()) {
            if (!term.IsObject()) continue;
            const rapidjson::Value* nameValue = Member(term, "name");
            if (!nameValue) throw Exception(QStringLiteral("Filter item has no member \"name\""));
            const QString name = mcp_json_value_text(*nameValue);
            const TClassField* field = fields ? fields->ByJsName(name) : nullptr;
            // The second comparison demands the exact spelling, whatever the lookup itself lets
            // through. From here on the field's own name is used, so text from the client never
            // becomes a column name.
            if (!field || field->GetJavaScriptName() != name)
                RaiseCoded(
                    InvalidParams,
                    Format("Invalid Filter field name: %s. It does not exist in class %s", name, AClassName));
            const rapidjson::Value* operatorValue = Member(term, "operator");
            // A term without an operator means equality, so a name and a value are enough for the
            // simplest filter.
            const QString operatorText =
                operatorValue ? mcp_json_value_text(*operatorValue) : QStringLiteral("equal");
            TConditionOperator op = coEqual;
            try {
                // An unknown operator text shows up as a failed assertion. It is turned into a
                // parameter error here, so the client learns that its request was at fault.
                op = SerializationStringToConditionOperator(operatorText);
            } catch (const EAssertionFailed&) {
                RaiseCoded(InvalidParams, QStringLiteral("Invalid Filter operator"));
            }
            const rapidjson::Value* value = Member(term, "value");
            TVariant operand;
            // The value may be null when the term has none. Whether that is acceptable depends on
            // the operator, so the helper gets both, together with the field that determines the
            // type.
            if (!mcp_filter_operand(*field, op, value, operand))
                RaiseCoded(InvalidParams, QStringLiteral("Invalid Filter field Value: ") + name);
            // Terms are joined by And, so a record must meet all of them: two terms on different
            // fields narrow the result, and there is no way to ask for either one.
            built = built->And()->Where(field->GetName(), op, operand);
        }
    }
    const TDataArray answer = Session()->RecordsRead(Session()->AcquireTransaction().get(), dataClass.get(),
                                                     dataClass->GetPrimaryStorage().get(), false,
                                                     condition.get(), nullptr, ALimit, true);
    const TRef<IData> rows = IDataArrayHelper::First(answer);
    rapidjson::Value documents(rapidjson::kArrayType);
    for (int32_t row = 0; rows && row < rows->GetRecordsCount(); ++row) {
        rapidjson::Value document(rapidjson::kObjectType);
        AddRowFields(document, dataClass.get(), rows.get(), row, AAllocator);
        documents.PushBack(document, AAllocator);
    }
    // The number of documents in this answer, after the limit, and not of all matches in storage.
    // It is read before documents is moved into the result.
    const rapidjson::SizeType count = documents.Size();
    rapidjson::Value result(rapidjson::kObjectType);
    result.AddMember("documents", documents, AAllocator);
    result.AddMember("totalCount", count, AAllocator);
    return result;
}
