// The AI object scripts reach as "_ai".
#include "Client/wrappers/v8.wrappers.part2.AI.h"

#include "Client/v8/v8.Async.h"

#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.DataRecord.h"
#include "Client/model/Client.DataRecords.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.ClassFields.h"
#include "Common/Common.Condition.h"
#include "Common/Common.Exception.h"
#include "Common/Common.MCP.h"
#include "Common/Common.Serialization.JSON.h"
#include "Common/Common.Utils.h"

#include <QFile>
#include <QMimeDatabase>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

using TAllocator = rapidjson::Document::AllocatorType;

// JSON-RPC error codes. One raised here travels in ExceptionWithCode up to TAIJS::_call_tool,
// which puts it on the rejected Error as its `code` property, so scripts can tell a bad argument
// from an unknown tool without reading the message.
constexpr int32_t InvalidParams = -32602;
constexpr int32_t MethodNotFound = -32601;

// Being [[noreturn]] lets callers use it as the last statement of a value-returning function, as
// AITool does, and lets them dereference a pointer right after the check that raised on null.
[[noreturn]] void RaiseCoded(int32_t ACode, const QString& AMessage) {
    throw ExceptionWithCode(AMessage, ACode);
}

// Gives null both for an absent member and for a value that is no object, because FindMember may
// be called on objects only. The pointer leads into AObject, so it is valid only while that value
// lives and is not changed.
const rapidjson::Value* Member(const rapidjson::Value& AObject, const char* AName) {
    if (!AObject.IsObject()) return nullptr;
    const auto it = AObject.FindMember(AName);
    return it == AObject.MemberEnd() ? nullptr : &it->value;
}

// The text of an argument; the fault text (code -32602) when it is missing or empty.
QString Required(const rapidjson::Value& AArguments, const char* AName, const QString& AMissing) {
    const rapidjson::Value* value = Member(AArguments, AName);
    // A missing member becomes an empty string, so an absent argument and one given as "" end in
    // the same fault.
    QString text = value ? mcp_json_value_text(*value) : QString();
    if (text.isEmpty()) RaiseCoded(InvalidParams, AMissing);
    return text;
}

// Missing("read_resource", "uri") gives: Invalid parameters for read_resource: `uri` is missing.
// Some tools build their own text instead because their wording differs.
QString Missing(const char* ATool, const char* AParameter) {
    return Format("Invalid parameters for %s: `%s` is missing", QLatin1String(ATool), QLatin1String(AParameter));
}

// The arguments of a tool that needs them: a JSON object, else the tool's missing-parameter fault.
void ParseArguments(rapidjson::Document& ADocument, const QString& AText, const QString& AMissing) {
    const QByteArray text = AText.toUtf8();
    // Starting from an empty object makes blank text mean "no arguments". The parse is then
    // skipped, and the Required call that follows names the first missing parameter.
    ADocument.SetObject();
    if (text.trimmed().isEmpty()) return;
    rapidjson::Document parsed;
    parsed.Parse(text.constData(), size_t(text.size()));
    // Valid JSON that is not an object, such as [1], is refused like broken JSON. Parsing goes
    // into a local document, so ADocument is still an empty object when this raises.
    if (parsed.HasParseError() || !parsed.IsObject()) RaiseCoded(InvalidParams, AMissing);
    // Swap exchanges the allocators along with the values, so the parsed members stay with the
    // memory they were built in when the local document is destroyed.
    ADocument.Swap(parsed);
}

QString Text(const rapidjson::Value& AValue) {
    return QString::fromUtf8(mcp_json_text(AValue));
}

QString Text(const QByteArray& AJSON) {
    return QString::fromUtf8(AJSON);
}

// The user's class of that script name (the session's list holds the classes the user may reach).
TDataClass* UserClass(TSession& ASession, const QString& AName) {
    TDataClass* cls = ASession.GetDataClasses()->ClassByJSName(AName);
    // A system class is answered like an unknown one, so callers need a single null check and
    // report both cases with the same message.
    return cls && !cls->IsSystemClass() ? cls : nullptr;
}

// Raises with code -32602 where UserClass returns null. Callers that must report an uncoded
// message, AIResource and the schema tool, use UserClass directly.
TDataClass* ToolClass(TSession& ASession, const QString& AName) {
    TDataClass* cls = UserClass(ASession, AName);
    if (!cls)
        RaiseCoded(InvalidParams, QStringLiteral("Invalid class name: ") + AName +
                                      QStringLiteral(". The class does not exist, or you have no access."));
    return cls;
}

// One row as a document object: the fields of its columns with a script name that are not system
// columns, by script name.
void AddRowFields(rapidjson::Value& AObject, IDataClass* AClass, IData* AData, int32_t ARow, TAllocator& AAllocator) {
    // AAllocator must belong to the document that AObject ends up in, since names and values are
    // allocated there. The column index serves both GetFields and GetValue, so skipped columns
    // have to be passed over with continue and not removed from the count.
    TClassFields* fields = AClass->GetNormalizedFields();
    const QStringList& columns = AData->GetFields();
    for (int32_t column = 0; column < columns.size(); ++column) {
        const TClassField* field = fields ? fields->ByName(columns[column]) : nullptr;
        if (!field || field->GetJavaScriptName().isEmpty() || mcp_is_system_column(field->GetName())) continue;
        AObject.AddMember(mcp_json_string(field->GetJavaScriptName(), AAllocator),
                          variant2json(*field, AData->GetValue(ARow, column), AAllocator), AAllocator);
    }
}

QString ClassList(TSession& ASession) {
    return Text(mcp_document_classes(ASession.GetDataClasses(), false));
}

QString Metadata(TSession& ASession, const QString& AClassName, const QString& AID) {
    TDataClass* cls = ToolClass(ASession, AClassName);
    const TRef<ITransaction> transaction = ASession.AcquireTransaction();
    const TRef<IStorage> storage = cls->GetPrimaryStorage();
    const TRef<IData> record = ASession.RecordRead(transaction.get(), cls, storage.get(), AID);
    rapidjson::Document result(rapidjson::kObjectType);
    // An unknown ID is no error here: the answer is an empty object, without even className.
    // Content raises for the same case.
    if (!record || record->GetRecordsCount() == 0) return Text(result);
    result.AddMember("className", mcp_json_string(AClassName, result.GetAllocator()), result.GetAllocator());
    AddRowFields(result, cls, record.get(), 0, result.GetAllocator());
    return Text(result);
}

QString Content(TSession& ASession, const QString& AClassName, const QString& AID) {
    TDataClass* cls = ToolClass(ASession, AClassName);
    if (!cls->IsDocumentClass())
        RaiseCoded(InvalidParams, QStringLiteral("Invalid parameter: The class ") + AClassName +
                                      QStringLiteral(" is not a document class (have no files)."));
    const TRef<TDataRecords> records(new TDataRecords(&ASession, cls));
    records->Condition()->Where(QStringLiteral("ID"), coEqual, TVariant(AID));
    records->Open();
    // The record is a raw pointer taken from the set, and the files are reached through it, so
    // `records` has to stay referenced until the answer is built.
    auto* record = records->Count() > 0 ? records->TRecords::Get<TDataRecord>(0) : nullptr;
    if (!record)
        RaiseCoded(InvalidParams, QStringLiteral("Invalid parameter: The class ") + AClassName +
                                      QStringLiteral(" document wiht id ") + AID + QStringLiteral(" dose not exist."));
    rapidjson::Document result(rapidjson::kObjectType);
    TAllocator& allocator = result.GetAllocator();
    rapidjson::Value files(rapidjson::kArrayType);
    TDocumentFiles* list = record->Files();
    list->Open();
    const QMimeDatabase mimes;
    for (TDocumentFile* file : list->AllFiles()) {
        if (file->GetIsFolder()) continue;
        // Must come before the file is opened below: the bytes are read from the local copy at
        // Path(), and Retrieve is what fetches it.
        file->Retrieve();
        // The type is judged by the name's extension alone; the content is not looked at. An
        // extension the database does not know yields the default type, which is reported as an
        // empty mimeType.
        const QMimeType mime = mimes.mimeTypeForFile(file->GetName(), QMimeDatabase::MatchExtension);
        const QString mimeName = mime.isDefault() ? QString() : mime.name();
        rapidjson::Value entry(rapidjson::kObjectType);
        entry.AddMember("id", mcp_json_string(file->GetID(), allocator), allocator);
        entry.AddMember("name", mcp_json_string(file->GetName(), allocator), allocator);
        entry.AddMember("mimeType", mcp_json_string(mimeName, allocator), allocator);
        // When the local copy cannot be opened, the entry stays in the list without a `data`
        // member. Readers of the answer must therefore expect files that have only id, name and
        // mimeType.
        if (QFile copy(file->Path()); copy.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = copy.readAll();
            // Text types are passed on as they are and all others as Base64: notes.txt is
            // text/plain and stays readable, picture.png is encoded. A file of unknown type has an
            // empty mimeName and so is encoded too.
            const bool text = !mimeName.isEmpty() && mime.inherits(QStringLiteral("text/plain"));
            const QByteArray data = text ? bytes : EncodeBase64Lines(bytes.constData(), bytes.size());
            // This constructor copies the bytes into the document's allocator, which is needed
            // because `data` dies at the end of the block. The explicit length keeps zero bytes
            // inside the content.
            entry.AddMember("data", rapidjson::Value(data.constData(), rapidjson::SizeType(data.size()), allocator),
                            allocator);
        }
        files.PushBack(entry, allocator);
    }
    // Read before AddMember below, which moves the array into the result and leaves `files` null,
    // so its size could no longer be asked for.
    const rapidjson::SizeType count = files.Size();
    result.AddMember("id", mcp_json_string(AID, allocator), allocator);
    result.AddMember("className", mcp_json_string(AClassName, allocator), allocator);
    result.AddMember("files", files, allocator);
    result.AddMember("totalCount", count, allocator);
    return Text(result);
}

QString Search(TSession& ASession, const QString& AClassName, const rapidjson::Value* AFilter, int32_t ALimit) {
    TDataClass* cls = ToolClass(ASession, AClassName);
    const TRef<TCondition> condition(new TCondition());
    ICondition* built = condition.get();
    TClassFields* fields = cls->GetNormalizedFields();
    // A filter that is missing or is not an array adds no terms, and array items that are not
    // objects are skipped. A term with an unknown field or an unusable value raises instead, and
    // since the loop ends before the transaction is acquired, a bad filter is reported without
    // reading anything.
    if (AFilter && AFilter->IsArray()) {
        for (const rapidjson::Value& term : AFilter->GetArray()) {
            if (!term.IsObject()) continue;
            const rapidjson::Value* nameValue = Member(term, "name");
            const QString name = nameValue ? mcp_json_value_text(*nameValue) : QString();
            const TClassField* field = fields ? fields->ByJsName(name) : nullptr;
            // The name found is compared again with the one asked for, so only the exact script
            // name is accepted, however ByJsName matches.
            if (!field || field->GetJavaScriptName() != name)
                RaiseCoded(InvalidParams, QStringLiteral("Invalid filter field name: ") + name +
                                              QStringLiteral(". It does not exist in class ") + AClassName);
            const rapidjson::Value* operatorValue = Member(term, "operator");
            // A term without an operator means equality: {"name": "Status", "value": 1} asks for
            // Status equal to 1.
            const TConditionOperator op = SerializationStringToConditionOperator(
                operatorValue ? mcp_json_value_text(*operatorValue) : QStringLiteral("equal"));
            const rapidjson::Value* value = Member(term, "value");
            TVariant operand;
            if (!mcp_filter_operand(*field, op, value, operand))
                RaiseCoded(InvalidParams, QStringLiteral("Invalid filter field value: ") + name);
            // Terms are joined by And, each continuing from the result of the one before, so a
            // document has to meet all of them. The query uses the field's own name, while the
            // filter and the answer use its script name.
            built = built->And()->Where(field->GetName(), op, operand);
        }
    }
    const TRef<ITransaction> transaction = ASession.AcquireTransaction();
    const TRef<IStorage> storage = cls->GetPrimaryStorage();
    // A negative limit is raised to 0, the same value AITool passes when the limit is absent or is
    // not a number.
    const TDataArray answer = ASession.RecordsRead(transaction.get(), cls, storage.get(), false, condition.get(),
                                                   nullptr, std::max(ALimit, 0), true);
    rapidjson::Document result(rapidjson::kObjectType);
    TAllocator& allocator = result.GetAllocator();
    rapidjson::Value documents(rapidjson::kArrayType);
    for (const TRef<IData>& rows : answer)
        for (int32_t row = 0; rows && row < rows->GetRecordsCount(); ++row) {
            rapidjson::Value document(rapidjson::kObjectType);
            AddRowFields(document, cls, rows.get(), row, allocator);
            documents.PushBack(document, allocator);
        }
    // This counts the documents in this answer, after the limit has been applied, and not all that
    // match. It is taken before AddMember moves the array away.
    const rapidjson::SizeType count = documents.Size();
    result.AddMember("documents", documents, allocator);
    result.AddMember("totalCount", count, allocator);
    return Text(result);
}

// The poll's shared state: the answer, and what it checks before each round.
class TAskState : public TInterfacedObject {
public:
    // The three references keep the server and both flags alive for as long as the poll runs, even
    // if the context or the session goes first. _ask fills everything but fAnswer before the work
    // starts; Ask writes fAnswer, and the resolving callback reads it afterwards.
    TRef<ISession> fServer;
    TRef<TSession::TLoginFlag> fLogin;
    TRef<Tv8LiveFlag> fLive;
    QString fInput;
    bool fFull = false;
    QString fAnswer;
};

// Waits one interval in short steps; false when the context or the login ended meanwhile.
bool Wait(const TAskState& AState) {
    // Short steps let a closed context or an ended login be noticed within about 50 ms instead of
    // after a whole interval. The last step is cut to fit: an interval of 120 ms sleeps 50, 50 and
    // 20. The lower bound of 1 keeps the loop advancing.
    const uint32_t step = std::max<uint32_t>(1, std::min<uint32_t>(50, TAIJS::AskIntervalMs));
    for (uint32_t waited = 0; waited < TAIJS::AskIntervalMs; waited += step) {
        if (!AState.fLive->fLive || !AState.fLogin->fLive) return false;
        QThread::msleep(std::min(step, TAIJS::AskIntervalMs - waited));
    }
    // Checked once more because either flag may have dropped during the last sleep, and the caller
    // asks the server right after this.
    return AState.fLive->fLive && AState.fLogin->fLive;
}

// Submits the question, then polls by its request id, waiting before each poll. It blocks its
// thread while sleeping and touches only the shared state, never the script context itself.
void Ask(TAskState& AState) {
    const QString request = AState.fServer->AIAsk(AState.fInput);
    // No request id means there is nothing to poll for; the call ends normally with an empty
    // answer.
    if (request.isEmpty()) return;
    for (int32_t round = 1; round <= TAIJS::AskRounds; ++round) {
        if (!Wait(AState)) {
            // With the context gone no script is left to hear of a failure, so the poll just
            // stops. If the context is still live, it was the login that ended, and the script is
            // told by the exception.
            if (!AState.fLive->fLive) return;
            throw Exception(QStringLiteral("The session ended before the AI answer arrived."));
        }
        if (AState.fServer->AIAnswer(request, AState.fFull, AState.fAnswer)) return;
    }
    // The product is widened to 64 bits before the division, so a long limit in milliseconds
    // cannot overflow. As an example, 600 rounds of 1500 ms are reported as 900 seconds.
    throw Exception(Format(QStringLiteral("The AI answer did not arrive within %d seconds."),
                           int32_t(int64_t(TAIJS::AskRounds) * TAIJS::AskIntervalMs / 1000)));
}

// A promise settled now: the text, or an Error with the message and the code when there is one.
TRef<Tv8Promise> Settled(Tv8Context* AContext, bool AResolved, const QString& AText, int32_t ACode) {
    // Both outcomes are built by one small script function, so the rejection is a genuine Error of
    // that context. Code 0 counts as false there and leaves the Error without a `code` property.
    const TRef<Tv8Function> settle = AContext->Eval<TRef<Tv8Function>>(
        QString(), QStringLiteral("(ok, text, code) => ok ? Promise.resolve(text) : "
                                  "Promise.reject(Object.assign(new Error(text), code ? { code } : {}))"));
    return settle->CallAsFunction<TRef<Tv8Promise>>(nullptr, {}, {}, AResolved, AText, ACode);
}

} // namespace

namespace Wrappers {

QString AIResource(TSession& ASession, const QString& AURI) {
    const QString classesURI = QStringLiteral("quorvane://document-classes");
    if (AURI.compare(u"quorvane://system/info", Qt::CaseInsensitive) == 0) return Text(mcp_system_info());
    if (AURI.compare(classesURI, Qt::CaseInsensitive) == 0) return ClassList(ASession);
    const QString invalid = QStringLiteral("Invalid resource URI: ") + AURI;
    const QStringList parts = AURI.split(u'/');
    const auto decoded = [](const QString& APart) { return QUrl::fromPercentEncoding(APart.toUtf8()); };
    if (AURI.startsWith(classesURI + u'/')) {
        if (parts.size() != 4) throw Exception(invalid);
        TDataClass* cls = UserClass(ASession, decoded(parts[3]));
        if (!cls) throw Exception(QStringLiteral("Document class resource does not exists: ") + AURI);
        return Text(mcp_document_class(cls, false));
    }
    // A last part that is neither metadata nor content falls through to the invalid URI exception
    // at the end.
    if (AURI.startsWith(QLatin1String("quorvane://documents/"))) {
        if (parts.size() != 6) throw Exception(invalid);
        if (parts[5].compare(u"metadata", Qt::CaseInsensitive) == 0)
            return Metadata(ASession, decoded(parts[3]), decoded(parts[4]));
        if (parts[5].compare(u"content", Qt::CaseInsensitive) == 0)
            return Content(ASession, decoded(parts[3]), decoded(parts[4]));
    }
    throw Exception(invalid);
}

// Tool names are matched without regard to case. The listing tools return before the arguments are
// parsed, so whatever is passed to them is ignored. `arguments` lives for the whole call because
// the Member pointers handed to Search and ExpandResourceTemplate lead into it.
QString AITool(TSession& ASession, const QString& AName, const QString& AArguments) {
    const auto is = [&](const char* ATool) { return AName.compare(QLatin1String(ATool), Qt::CaseInsensitive) == 0; };
    rapidjson::Document arguments;
    if (is("list_document_classes")) return ClassList(ASession);
    if (is("list_resources")) return Text(mcp_resources());
    if (is("list_resource_templates")) return Text(mcp_resource_templates());
    if (is("get_document_class_schema")) {
        const QString missing =
            QStringLiteral("Invalid parameters for get_document_class_schema: parameter `className` is missing.");
        ParseArguments(arguments, AArguments, missing);
        const QString name = Required(arguments, "className", missing);
        TDataClass* cls = UserClass(ASession, name);
        if (!cls) throw Exception(QStringLiteral("Document class does not exists or you have no access rights: ") + name);
        return Text(mcp_document_class(cls, false));
    }
    for (const char* tool : {"get_document_metadata", "get_document_content"}) {
        if (!is(tool)) continue;
        // Unparsable arguments are reported as a missing className, the first parameter checked;
        // `id` is named only once className is present.
        ParseArguments(arguments, AArguments, Missing(tool, "className"));
        const QString name = Required(arguments, "className", Missing(tool, "className"));
        const QString id = Required(arguments, "id", Missing(tool, "id"));
        // Both names start with "get_document_", which is 13 characters, so index 13 is the first
        // letter that differs: 'm' for metadata, 'c' for content. Another tool added to this list
        // needs a different test.
        return tool[13] == 'm' ? Metadata(ASession, name, id) : Content(ASession, name, id);
    }
    if (is("search_documents")) {
        const QString missing = QStringLiteral("Invalid parameters for search_documents: className");
        ParseArguments(arguments, AArguments, missing);
        const QString name = Required(arguments, "className", missing);
        const rapidjson::Value* limit = Member(arguments, "limit");
        return Search(ASession, name, Member(arguments, "filter"),
                      limit && limit->IsNumber() ? int32_t(limit->GetDouble()) : 0);
    }
    if (is("read_resource")) {
        const QString missing = Missing("read_resource", "uri");
        ParseArguments(arguments, AArguments, missing);
        // Faults keep the form AIResource gives them: a malformed URI raises without a code, while
        // an unreachable class in a document URI raises with -32602 through ToolClass.
        return AIResource(ASession, Required(arguments, "uri", missing));
    }
    if (is("read_resource_template")) {
        const QString missing = Missing("read_resource_template", "templateUri");
        ParseArguments(arguments, AArguments, missing);
        const QString uri = Required(arguments, "templateUri", missing);
        const rapidjson::Value* parameters = Member(arguments, "parameters");
        if (!parameters || !parameters->IsObject())
            RaiseCoded(InvalidParams, Missing("read_resource_template", "parameters"));
        // The expanded template is read as an ordinary URI, so it passes the same checks as one
        // given to read_resource.
        return AIResource(ASession, ExpandResourceTemplate(uri, *parameters));
    }
    RaiseCoded(MethodNotFound, QStringLiteral("Method not found: ") + AName);
}

} // namespace Wrappers

// Scripts cannot construct this object. There is no return statement, so the method relies on
// Refuse not returning.
TAIJS* TAIJS::_new() {
    Wrappers::Refuse(QStringLiteral("Cannot create AI object."));
}

TRef<Tv8Promise> TAIJS::_ask(Tv8Context* AContext, const QString& AInput, bool AFullResponse) {
    TSession& session = Wrappers::ContextSession(AContext);
    const TRef<TAskState> state(new TAskState());
    state->fServer = session.Server();
    state->fLogin = session.LoginFlag();
    state->fLive = AContext->LiveFlag();
    state->fInput = AInput;
    state->fFull = AFullResponse;
    const TRef<Tv8PromiseResolver> resolver = AContext->NewPromiseResolver();
    TRef<Tv8Promise> promise = resolver->GetPromise();
    // The callbacks hold their own references to the state and the resolver, so both outlive this
    // method, which returns the promise while the answer is still pending.
    TAsync::Run(
        AContext, [state] { Ask(*state); }, [state, resolver] { resolver->Resolve<QString>(state->fAnswer); },
        [resolver](const QString& AMessage) { resolver->Reject(AMessage); });
    return promise;
}

// Gives the same text as the list_resources tool, but directly as a string and not through a
// promise.
QString TAIJS::_list_resource(Tv8Context*) {
    return Text(mcp_resources());
}

QString TAIJS::_list_resource_template(Tv8Context*) {
    return Text(mcp_resource_templates());
}

QString TAIJS::_list_tools(Tv8Context*) {
    return Text(mcp_tools(true));
}

// The tool runs to its end before this returns, so the promise is already settled when the script
// gets it. Faults of the tool arrive as a rejection and not as an exception at the call.
TRef<Tv8Promise> TAIJS::_call_tool(Tv8Context* AContext, const QString& AName, const QString& AArguments) {
    QString answer;
    try {
        answer = Wrappers::AITool(Wrappers::ContextSession(AContext), AName, AArguments);
    } catch (const ExceptionWithCode& e) {
        // The coded handler stands first so that the code is passed on; the general one below has
        // none to give and passes 0.
        return Settled(AContext, false, e.Message(), e.Code);
    } catch (const Exception& e) {
        return Settled(AContext, false, e.Message(), 0);
    }
    return Settled(AContext, true, answer, 0);
}
