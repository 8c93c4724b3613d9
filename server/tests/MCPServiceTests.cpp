// The tool-protocol service on an embedded Firebird system database: class lists and documents
// under the session's rights, searches that see only the records the user may read, and the codes
// of refused tools, arguments and resources.
#include "server/tests/RecordsTestSupport.h"

#include "Common/Common.Exception.h"
#include "server/services/Server.DataService.h"
#include "server/services/Server.Service.MCP.h"

#include <rapidjson/document.h>

namespace {

// Calls the tool-protocol service method by method and checks its JSON answers for sessions with
// different rights. The fixture builds one secured class with three records and lets the user anna
// read two of them, one through a group and one by her own grant. Tool parses the answer of a call
// that must succeed, Refusal turns the exception of a call that must fail into text, and both go
// through Call. The tests rely on S2 staying ungranted: its absence from an answer is what shows
// that rights filter the records.
const QString SSecuredID = QStringLiteral("0000000000000000000000000000C002");

class MCPServiceTest : public TRecordsTest {
protected:
    TRecordClass* Secured = nullptr;
    TRef<TTestSession> Anna;

    void SetUp() override {
        TRecordsTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so without this check the
        // lines below would go on with a server or session that may not have been made.
        if (HasFatalFailure()) return;
        Secured = AddRecordClass(SSecuredID, QStringLiteral("SECURED"));
        Secured->Definition().SetJavaScriptName(QStringLiteral("Secured"));
        Secured->AddField(QStringLiteral("NAME"), dtVarString, 40);
        Secured->Security = true;
        CreateTable(Secured);
        AddGrantee(QStringLiteral("U_anna"), QStringLiteral("anna"));
        AddGrantee(QStringLiteral("G_staff"), QStringLiteral("staff"), 2);
        AddMember(QStringLiteral("U_anna"), QStringLiteral("G_staff"));
        GrantAccess(QStringLiteral("G_staff"), SSecuredID);
        const TRef<TDataService> root = MakeRef<TDataService>(Server.get(), RootSession.get());
        // S1 and S3 share the name alpha, so a filter on it matches two records, while beta
        // belongs to S2 alone.
        for (const auto& [id, name] :
             {std::pair("S1", "alpha"), std::pair("S2", "beta"), std::pair("S3", "alpha")}) {
            const TRef<TParameters> values = MakeRef<TParameters>();
            values->Add(QStringLiteral("NAME"), TVariant(QString::fromLatin1(name)));
            root->RecordAdd(Tx().get(), Secured, QLatin1String(id), values.get());
        }
        // S1 reaches anna through staff and S3 by a grant of her own, so a search has to join
        // both. S2 gets neither: she may read its class but not the record.
        GrantAccess(QStringLiteral("G_staff"), QStringLiteral("S1"));
        GrantAccess(QStringLiteral("U_anna"), QStringLiteral("S3"));
        Anna = SessionOf(QStringLiteral("anna"), {QStringLiteral("staff")});
    }
    void TearDown() override {
        // Members are destroyed only after TearDown, so the session is let go here, before the
        // base takes its server apart.
        Anna = nullptr;
        TRecordsTest::TearDown();
    }

    QString Call(TTestSession* ASession, const QString& AMethod, const QByteArray& AParams) {
        // The service is a temporary made for this one request, so nothing it keeps can pass from
        // one call to the next. A refusal leaves as an exception.
        return MakeRef<TMCPService>(Server.get(), ASession)
            ->ProcessMethod(AMethod, QString::fromUtf8(AParams));
    }
    // The text content of a tool's answer, parsed.
    rapidjson::Document Tool(TTestSession* ASession, const QByteArray& AParams) {
        const QByteArray answer = Call(ASession, QStringLiteral("tools/call"), AParams).toUtf8();
        rapidjson::Document outer;
        outer.Parse(answer.constData(), size_t(answer.size()));
        // rapidjson asserts on a missing member or a wrong type, so the answer must have "isError"
        // as a boolean. A refused call never gets here, because its exception leaves Call first.
        EXPECT_FALSE(outer["isError"].GetBool());
        rapidjson::Document inner;
        // The tool's result is JSON text inside a JSON string, hence the second parse. It copies
        // the strings, so the returned document stays valid after the outer one is gone.
        inner.Parse(outer["content"][0]["text"].GetString());
        return inner;
    }
    // The code and message of a refused call.
    QString Refusal(TTestSession* ASession, const QString& AMethod, const QByteArray& AParams) {
        // Handlers are tried in order, so the one with the code must come first. A coded error
        // reads like "-32602 Resource not found: ...", one without a code starts with "plain", and
        // a call that succeeds gives "no error", which matches no expected row.
        try {
            Call(ASession, AMethod, AParams);
        } catch (const ExceptionWithCode& e) {
            return QString::number(e.Code) + u' ' + e.Message();
        } catch (const std::exception& e) {
            return QStringLiteral("plain ") + RequestErrorText(e);
        }
        return QStringLiteral("no error");
    }
    static QStringList Values(const rapidjson::Value& ADocuments, const char* AMember) {
        QStringList values;
        for (const auto& document : ADocuments.GetArray())
            values << QString::fromUtf8(document[AMember].GetString()).trimmed();
        // Sorted and trimmed, so neither the order of the answer nor padding around a value
        // decides a comparison.
        values.sort();
        return values;
    }
};

} // namespace

TEST_F(MCPServiceTest, ASearchSeesOnlyTheRecordsTheUserMayRead) {
    const rapidjson::Document all =
        Tool(Anna.get(), R"({"name":"search_documents","arguments":{"className":"Secured"}})");
    EXPECT_EQ(Values(all["documents"], "id"), (QStringList{"S1", "S3"}));
    // The total leaves out S2 as well, so the count does not give away that a hidden record
    // exists.
    EXPECT_EQ(all["totalCount"].GetInt(), 2);
    EXPECT_FALSE(all["documents"][0].HasMember("ver"));
    const rapidjson::Document filtered = Tool(
        Anna.get(),
        R"({"name":"SEARCH_documents","arguments":{"className":"Secured","limit":1,"filter":[{"name":"name","operator":"equal","value":"alpha"},7]}})");
    // Both S1 and S3 are named alpha, yet the total is 1: it counts what is left after the limit.
    // The call also shows that a tool's name is found in any letter case and that a filter entry
    // which is no object, the 7, is passed over.
    EXPECT_EQ(filtered["totalCount"].GetInt(), 1);
    EXPECT_EQ(Values(filtered["documents"], "name"), QStringList{"alpha"});
    const rapidjson::Document in = Tool(
        Anna.get(),
        R"({"name":"search_documents","arguments":{"className":"Secured","filter":[{"name":"name","operator":"in","value":["beta","alpha"]}]}})");
    // The two values match all three records, and the rights then take S2 away.
    EXPECT_EQ(Values(in["documents"], "id"), (QStringList{"S1", "S3"}));
}

TEST_F(MCPServiceTest, RefusedToolsArgumentsAndResourcesCarryTheirCodes) {
    const QString tools = QStringLiteral("tools/call");
    struct TRow {
        const char* Name;
        QString Method;
        QByteArray Params;
        const char* Answer;
    };
    // Each row breaks one thing, and its answer is compared in full, code included. "record
    // refused" asks for S2, which anna may not read, while "not a document class" asks for S1,
    // which she may, so that refusal comes from the class and not from the rights.
    const TRow rows[] = {
        {"unknown operator", tools,
         R"({"name":"search_documents","arguments":{"className":"Secured","filter":[{"name":"name","operator":"around","value":1}]}})",
         "-32602 Invalid Filter operator"},
        {"in without array", tools,
         R"({"name":"search_documents","arguments":{"className":"Secured","filter":[{"name":"name","operator":"in","value":"a"}]}})",
         "-32602 Invalid Filter field Value: name"},
        {"field name case", tools,
         R"({"name":"search_documents","arguments":{"className":"Secured","filter":[{"name":"NAME"}]}})",
         "-32602 Invalid Filter field name: NAME. It does not exist in class Secured"},
        {"no class", tools, R"({"name":"search_documents","arguments":{}})",
         "-32602 Invalid parameters for search_documents: className"},
        {"unknown class", tools,
         R"({"name":"get_document_metadata","arguments":{"className":"Nope","id":"S1"}})",
         "-32602 Invalid parameter: The class Nope does not exist."},
        {"no id", tools, R"({"name":"get_document_content","arguments":{"className":"Secured"}})",
         "-32602 Invalid parameters for get_document_content: parameter `id` is missing"},
        {"record refused", tools,
         R"({"name":"get_document_metadata","arguments":{"className":"Secured","id":"S2"}})",
         "-32602 Invalid parameter: No access rights to Secured with id S2"},
        {"not a document class", tools,
         R"({"name":"get_document_content","arguments":{"className":"Secured","id":"S1"}})",
         "-32602 Invalid parameter: The class Secured is not a document class (have no files)."},
        {"no params", tools, {}, "plain Missing parameters"},
        {"bad resource", QStringLiteral("resources/read"), R"({"uri":"quorvane://documents/Secured"})",
         "plain Invalid resource URI: quorvane://documents/Secured"},
        {"unknown resource", QStringLiteral("resources/read"), R"({"uri":"file:///etc/passwd"})",
         "-32602 Resource not found: file:///etc/passwd"},
        {"unknown schema", QStringLiteral("resources/read"), R"({"uri":"quorvane://document-classes/Nope"})",
         "plain Document class resource does not exists: quorvane://document-classes/Nope"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // Empty Params become an empty string, the case of a request that came without parameters.
        EXPECT_EQ(Refusal(Anna.get(), row.Method, row.Params), QString::fromUtf8(row.Answer));
    }
}

TEST_F(MCPServiceTest, DocumentsAndClassesAreShownOnlyWithAccess) {
    const rapidjson::Document metadata =
        Tool(Anna.get(), R"({"name":"get_document_metadata","arguments":{"className":"Secured","id":"S1"}})");
    // rapidjson keeps members in the order of the text, so this pins className as the first one.
    EXPECT_STREQ(metadata.MemberBegin()->name.GetString(), "className");
    EXPECT_STREQ(metadata["name"].GetString(), "alpha");
    // A record that does not exist, for a user who may read the class: an empty object.
    const rapidjson::Document none =
        Tool(SessionOf(QStringLiteral("boss"), {QStringLiteral("admin")}).get(),
             R"({"name":"get_document_metadata","arguments":{"className":"Secured","id":"S9"}})");
    EXPECT_TRUE(none.IsObject() && none.ObjectEmpty());
    const QString resource = Call(Anna.get(), QStringLiteral("resources/read"),
                                  R"({"uri":"quorvane://documents/Secured/S1/METADATA"})");
    EXPECT_TRUE(resource.contains(QStringLiteral("\"mimeType\":\"application/json\"")))
        << resource.toStdString();
    // The metadata is a JSON string inside the resource's JSON, so its quotes arrive escaped, as
    // \"name\":\"alpha\" with the backslashes in the text.
    EXPECT_TRUE(resource.contains(QStringLiteral("\\\"name\\\":\\\"alpha\\\""))) << resource.toStdString();
    const auto listed = [&](TTestSession* ASession) {
        const rapidjson::Document list = Tool(ASession, R"({"name":"list_document_classes"})");
        QStringList names;
        for (const auto& item : list["documentClasses"].GetArray())
            names << QString::fromUtf8(item["name"].GetString());
        return names;
    };
    EXPECT_TRUE(listed(Anna.get()).contains(QStringLiteral("Secured")));
    // carl has no group and no grant, so the class is missing from his list, and asking for its
    // schema below is refused.
    EXPECT_FALSE(listed(SessionOf(QStringLiteral("carl")).get()).contains(QStringLiteral("Secured")));
    const rapidjson::Document schema =
        Tool(Anna.get(), R"({"name":"get_document_class_schema","arguments":{"className":"Secured"}})");
    EXPECT_STREQ(schema["className"].GetString(), "Secured");
    EXPECT_EQ(Refusal(SessionOf(QStringLiteral("carl")).get(), QStringLiteral("tools/call"),
                      R"({"name":"get_document_class_schema","arguments":{"className":"Secured"}})"),
              QStringLiteral("plain You do not have 'Access' right granted on secured"));
}
