// The two driver libraries loaded as the server loads them, talking HTTPS to the fake chat service
// on loopback: the requests they send, the bodies, the answers they pick out of replies, the error
// object of every failure, and calls running side by side.
#include "ai/tests/AIDriverTestSupport.h"

#include "ai/Driver.AI.h"
#include "Common/tests/TestPorts.h"

#include <boost/asio/ip/tcp.hpp>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace AITest;
using FakeAI::TFakeAIService;
using FakeAI::TScriptedReply;

namespace {

// The string at the JSON pointer of the text, or "<missing>".
std::string StringAt(const std::string& AJSON, const char* APointer) {
    rapidjson::Document document;
    document.Parse(AJSON.data(), AJSON.size());
    // Broken JSON gets a marker of its own, so a failed comparison tells it apart from a missing
    // string.
    if (document.HasParseError()) return "<not JSON>";
    const rapidjson::Value* value = rapidjson::Pointer(APointer).Get(document);
    return value && value->IsString() ? std::string(value->GetString(), value->GetStringLength())
                                      : "<missing>";
}

// The message of an error object that holds nothing else; "<no error object>" for any other text.
std::string ErrorMessage(const std::string& AResponse) {
    rapidjson::Document document;
    document.Parse(AResponse.data(), AResponse.size());
    // Exactly one member is demanded, so an error object with any further field, such as a copy of
    // the reply, does not pass.
    const auto only = [](const rapidjson::Value& AValue, const char* AName) {
        return AValue.IsObject() && AValue.MemberCount() == 1 && AValue.HasMember(AName);
    };
    // The order matters: each operator[] is reached only after the test before it has found that
    // member, since RapidJSON asserts on a missing name.
    if (document.HasParseError() || !only(document, "error") || !only(document["error"], "message") ||
        !document["error"]["message"].IsString())
        return "<no error object>";
    return document["error"]["message"].GetString();
}

// The row for a refused connection relies on nobody listening on this port by the time the driver
// connects.
uint16_t ClosedPort() { return TestPorts::FreeLoopbackPort(); }

// A reply in which both drivers find the text as their answer.
std::string AnswerReply(const std::string& AText) {
    const std::string text = Driver::AI::JSONString(AText);
    // One object carries both shapes: the OpenAI driver reads "output" and the Anthropic driver
    // "content", each passing over the other's. That lets one scripted reply serve rows that run
    // with both drivers.
    return R"({"id":"resp_1","output":[{"type":"message","role":"assistant","content":[{"type":"output_text","text":)" +
           text + R"(}]}],"content":[{"type":"text","text":)" + text + "}]}";
}

// Pointers to the shared objects, not copies, because the tests tell the drivers apart by
// comparing with &OpenAI.
const TDriverKind* const Drivers[] = {&OpenAI, &Anthropic};

} // namespace

TEST(AIDriverRequestTest, APlainPromptGoesToTheServiceWithItsHeadersAndTheConfiguredModel) {
    TFakeAIService service;
    const std::string fake = FakeSettings(service);
    // Replaces the whole ini file, with section and keys in unusual case. The model under [Other]
    // comes last, so a reader that ignored sections could be caught taking it.
    const std::string mixedCase = "; written by hand\n[openai]\nEndpoint=" + service.Endpoint() +
                                  "\nCA-File=" + FakeAI::Certificates().CAFile +
                                  "\nDefault-Model = gpt-by-hand\n[Other]\n"
                                  "default-model=not-this-one\n";
    // The version is null in the OpenAI rows, where the header is checked to be absent and the
    // field is not read.
    const struct {
        const char* name;
        const TDriverKind* kind;
        std::string lines;
        const std::string* ini;
        const char* body;
        const char* version;
    } rows[] = {
        {"OpenAI built-in model", &OpenAI, fake, nullptr, R"({"model":"gpt-6-luna","input":"hi"})", nullptr},
        {"OpenAI model from the ini", &OpenAI, fake + "default-model=gpt-test-1\n", nullptr,
         R"({"model":"gpt-test-1","input":"hi"})", nullptr},
        {"OpenAI ini in other case", &OpenAI, "", &mixedCase, R"({"model":"gpt-by-hand","input":"hi"})",
         nullptr},
        {"Anthropic built-in model and version", &Anthropic, fake, nullptr,
         R"({"model":"claude-haiku-5-5","messages":[{"role":"user","content":"hi"}]})", "2026-10-21"},
        {"Anthropic model and version from the ini", &Anthropic,
         fake + "default-model=claude-test\nanthropic-version=2025-01-01\n", nullptr,
         R"({"model":"claude-test","messages":[{"role":"user","content":"hi"}]})", "2025-01-01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Loaded anew for each row, since a library reads its ini file only once, at load.
        const TLoadedDriver driver(*row.kind, row.lines, row.ini);
        // The service is shared by all rows and keeps its requests, so each row checks that the
        // count grows by exactly one.
        const size_t before = service.Requests().size();
        const TCallResult result = Call(driver, "hi");
        // Here the marker is the good outcome: the response file holds something other than an
        // error object.
        EXPECT_EQ(ErrorMessage(result.Response), "<no error object>") << result.Response;
        const std::vector<FakeAI::TRecordedRequest> requests = service.Requests();
        // An ASSERT, not an EXPECT, because back() on an empty list would be undefined.
        ASSERT_EQ(requests.size(), before + 1);
        const FakeAI::TRecordedRequest& request = requests.back();
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Target, row.kind->Path);
        EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
        EXPECT_EQ(request.Header("Accept"), "*/*");
        EXPECT_EQ(request.Body, row.body);
        if (row.kind == &OpenAI) {
            EXPECT_EQ(request.Header("Authorization"), std::string("Bearer ") + SKey);
            // The sum is 0 only if both counts are, so neither of the other service's headers was
            // sent.
            EXPECT_EQ(request.HeaderCount("x-api-key") + request.HeaderCount("anthropic-version"), 0);
        } else {
            EXPECT_EQ(request.Header("x-api-key"), SKey);
            EXPECT_EQ(request.Header("anthropic-version"), row.version);
            EXPECT_EQ(request.HeaderCount("Authorization"), 0);
        }
    }
}

TEST(AIDriverRequestTest, AJSONObjectGoesAsItStandsAndAnythingElseArrivesAsThePromptItWas) {
    TFakeAIService service;
    // A quote, a backslash, CR LF, a character above 127 and one outside the BMP.
    const std::string prompt = "say \"hi\" \\ now\r\nline 2: gr\xC3\xBC\xC3\x9F! \xF0\x9F\x98\x80 \x7f/";
    const std::string escaped = R"("say \"hi\" \\ now\u000d\u000aline 2: gr\u00fc\u00df! \ud83d\ude00 )"
                                "\x7f/\"";
    const std::string object = R"({"model":"own","input":"mine"})";
    for (const TDriverKind* kind : Drivers) {
        SCOPED_TRACE(kind->Name);
        const TLoadedDriver driver(*kind, FakeSettings(service));
        // Where each service's body holds the prompt, as a JSON pointer.
        const char* promptPointer = kind == &OpenAI ? "/input" : "/messages/0/content";
        // One space in front or one line feed behind is enough to turn an object into a prompt,
        // although it would still parse as JSON. The long prompt has to stay the last row, because
        // the check after the loop looks at the latest request.
        const struct {
            std::string input;
            bool asIs;
        } rows[] = {
            {"{}", true}, {object, true}, {" " + object, false}, {object + "\n", false}, {prompt, false}};
        for (const auto& row : rows) {
            SCOPED_TRACE(row.input);
            Call(driver, row.input.c_str());
            const std::string body = service.Requests().back().Body;
            if (row.asIs) {
                EXPECT_EQ(body, row.input);
            } else {
                // Parsing the body and reading the string back shows that escaping loses nothing
                // of the prompt.
                EXPECT_EQ(StringAt(body, promptPointer), row.input);
                EXPECT_EQ(body.find_first_of("\r\n"), std::string::npos) << body;
            }
        }
        // The latest request is the one for the long prompt, and here its exact escaped form is
        // compared, which the parsed check above cannot see.
        EXPECT_NE(service.Requests().back().Body.find(escaped), std::string::npos)
            << service.Requests().back().Body;
    }
}

TEST(AIDriverAnswerTest, TheAnswerFileHoldsTheTextPickedFromTheReplyAndTheResponseFileTheReply) {
    TFakeAIService service;
    // An empty text gives no answer file with OpenAI but an empty one with Anthropic. The rows
    // that are not JSON come with status 200 and are no failures: the reply is kept as it came,
    // without an answer.
    const struct {
        const char* name;
        const TDriverKind* kind;
        std::string reply;
        const char* contentType;
        // nullptr: no answer file.
        const char* answer;
    } rows[] = {
        {"two message outputs", &OpenAI,
         R"({"output":[{"type":"message","content":[{"type":"output_text","text":"first"}]},)"
         R"({"type":"reasoning","summary":[]},)"
         R"({"type":"message","content":[{"type":"refusal","refusal":"no"},{"type":"output_text","text":"second \u00fc"}]}]})",
         "application/json", "first\r\nsecond \xC3\xBC"},
        {"reasoning items only", &OpenAI,
         R"({"output":[{"type":"reasoning","content":[{"type":"output_text","text":"hidden"}]}]})",
         "application/json", nullptr},
        {"an empty output text", &OpenAI,
         R"({"output":[{"type":"message","content":[{"type":"output_text","text":""}]}]})",
         "application/json", nullptr},
        {"no output at all", &OpenAI, R"({"output":{"type":"message"}})", "application/json", nullptr},
        {"text first", &Anthropic,
         R"({"content":[{"type":"text","text":"hello"},{"type":"text","text":"more"}]})", "application/json",
         "hello"},
        {"tool use first", &Anthropic,
         R"({"content":[{"type":"tool_use","id":"t1","name":"lookup","input":{}},{"type":"text","text":"later"}]})",
         "application/json", nullptr},
        {"an empty text", &Anthropic, R"({"content":[{"type":"text","text":""}]})", "application/json", ""},
        {"empty content", &Anthropic, R"({"content":[]})", "application/json", nullptr},
        {"not JSON (OpenAI)", &OpenAI, "<html>busy</html>", "text/html", nullptr},
        {"not JSON (Anthropic)", &Anthropic, "upstream busy {", "text/plain", nullptr},
        {"nothing at all", &Anthropic, "", "application/json", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        service.Reply(TScriptedReply{200, row.reply, row.contentType});
        const TLoadedDriver driver(*row.kind, FakeSettings(service));
        const TCallResult result = Call(driver, "hi");
        EXPECT_TRUE(result.HasResponse);
        EXPECT_TRUE(result.ResponseHasMark);
        // Compared byte for byte with what was sent, so the reply may not be parsed and written
        // out again on its way to the file.
        EXPECT_EQ(result.Response, row.reply);
        EXPECT_EQ(result.HasAnswer, row.answer != nullptr);
        if (row.answer) {
            EXPECT_TRUE(result.AnswerHasMark);
            EXPECT_EQ(result.Answer, row.answer);
        }
        // A file left here would be a temporary one that was neither renamed nor removed.
        EXPECT_TRUE(result.Others.isEmpty()) << result.Others.join(u' ').toStdString();
    }
}

TEST(AIDriverFailureTest, EveryFailureLeavesTheErrorObjectAloneAndNeverTheKey) {
    TFakeAIService service;
    // This service's certificate is not vouched for by the test CA, so a driver set up by
    // FakeSettings must still refuse it.
    TFakeAIService untrusted(false);
    const std::string closed = "endpoint=https://localhost:" + std::to_string(ClosedPort()) +
                               "\nca-file=" + FakeAI::Certificates().CAFile + "\n";
    // The folder does not exist, so creating the answer file fails even when the tests run as a
    // privileged user.
    const std::string unwritable = "/nonexistent-quorvane-folder/x.ai.answer.json";
    // The request count tells how far a call got: 0 when it ends at the settings, the connection
    // or the TLS handshake, 1 when the service saw the request before the failure.
    const struct {
        const char* name;
        TScriptedReply reply;
        std::string lines;
        // The exact message, or (with prefix) what it starts with.
        std::string message;
        bool prefix;
        QString answerFile;
        // Requests the fake service sees.
        size_t requests;
    } rows[] = {
        {"a refused key",
         {401, R"({"error":{"message":"Incorrect API key provided: sk-te..."}})"},
         FakeSettings(service),
         "HTTP/1.1 401 Unauthorized",
         false,
         {},
         1},
        {"a server failure",
         {503, "<html>down</html>", "text/html"},
         FakeSettings(service),
         "HTTP/1.1 503 Service Unavailable",
         false,
         {},
         1},
        {"a JSON array",
         {200, R"([{"type":"message"}])"},
         FakeSettings(service),
         "The AI service's reply is not a JSON object",
         false,
         {},
         1},
        {"a JSON text",
         {200, R"("just text")"},
         FakeSettings(service),
         "The AI service's reply is not a JSON object",
         false,
         {},
         1},
        {"an answer file that cannot be written",
         {200, AnswerReply("fine")},
         FakeSettings(service),
         "Cannot create file \"" + unwritable + "\". No such file or directory",
         false,
         QString::fromStdString(unwritable),
         1},
        {"a closed port", {}, closed, "Failed to connect to localhost port", true, {}, 0},
        {"a certificate nobody trusts", {}, FakeSettings(untrusted), "SSL certificate problem", true, {}, 0},
        {"the test CA without ca-file",
         {},
         "endpoint=" + service.Endpoint() + "\n",
         "SSL certificate problem",
         true,
         {},
         0},
        {"a CA file that does not load",
         {},
         "endpoint=" + service.Endpoint() + "\nca-file=/nonexistent/ca.pem\n",
         "Cannot load the CA file \"/nonexistent/ca.pem\"",
         false,
         {},
         0},
        {"plain HTTP",
         {},
         "endpoint=http://localhost:" + std::to_string(service.Port()) + "\n",
         "Protocol \"http\" not supported",
         true,
         {},
         0},
        {"a silent service after timeout-ms",
         {200, "", "", true},
         FakeSettings(service) + "timeout-ms=2500\n",
         "Operation timed out after",
         true,
         {},
         1},
        {"a timeout-ms that does not read",
         {},
         FakeSettings(service) + "timeout-ms=soon\n",
         "Invalid timeout-ms \"soon\" in section [",
         true,
         {},
         0},
    };
    for (const TDriverKind* kind : Drivers) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(kind->Name) + ": " + row.name);
            // Rows with an empty reply expect the call to fail before any reply is read. A valid
            // answer is put in place for them, so a call that wrongly gets through produces an
            // answer file and is noticed.
            service.Reply(row.reply.Body.empty() && !row.reply.Silent && row.reply.Status == 200
                              ? TScriptedReply{200, AnswerReply("unexpected")}
                              : row.reply);
            // Both services are counted together, since a row may point at either one.
            const size_t before = service.Requests().size() + untrusted.Requests().size();
            const TLoadedDriver driver(*kind, row.lines);
            // Taken after the library is loaded, so copying and loading it do not count towards
            // the call's time.
            const auto start = std::chrono::steady_clock::now();
            const TCallResult result = Call(driver, "hi", SKey, row.answerFile);
            const auto took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took, std::chrono::seconds(15));
            EXPECT_TRUE(result.HasResponse);
            EXPECT_TRUE(result.ResponseHasMark);
            const std::string message = ErrorMessage(result.Response);
            // Some messages go on with details that differ from run to run, such as the port
            // number after "localhost port", so only their start is compared.
            if (row.prefix) {
                EXPECT_EQ(message.substr(0, row.message.size()), row.message) << message;
            } else {
                EXPECT_EQ(message, row.message);
            }
            // This also covers the row with a good reply and an unwritable answer file, where the
            // response file holds the error instead of the reply.
            EXPECT_FALSE(result.HasAnswer);
            EXPECT_EQ(result.Response.find(SKey), std::string::npos);
            // The word comes from the scripted 401 body, which repeats the beginning of the key;
            // only the status line may reach the file.
            EXPECT_EQ(result.Response.find("Incorrect"), std::string::npos) << "the refused body is not kept";
            EXPECT_TRUE(result.Others.isEmpty()) << result.Others.join(u' ').toStdString();
            EXPECT_EQ(service.Requests().size() + untrusted.Requests().size(), before + row.requests);
            if (row.reply.Silent) {
                // The lower bound shows that the configured time ended the call, not some earlier
                // failure.
                EXPECT_GE(took, std::chrono::milliseconds(2500));
            }
        }
    }
    // Connections are counted apart from requests: the driver did connect, but gave up in the
    // handshake before it sent anything.
    EXPECT_GT(untrusted.Connections(), 0) << "the untrusted service was reached, and refused";
}

TEST(AIDriverConcurrencyTest, EightCallsAtOnceEachGetTheirOwnFilesAndAnswers) {
    constexpr int Calls = 8;
    TFakeAIService service;
    // Every reply waits until all eight requests are in, so the calls are truly side by side.
    std::mutex lock;
    // Works with inside, which is read and changed only while the mutex is held until the threads
    // are joined.
    std::condition_variable arrived;
    int inside = 0;
    service.Reply([&](const FakeAI::TRecordedRequest& ARequest) {
        std::unique_lock guard(lock);
        ++inside;
        arrived.notify_all();
        // Waiting releases the mutex, so the other requests can enter and count themselves. The
        // predicate covers a wake-up that came before the wait, and the ten seconds keep a missing
        // request from hanging the test.
        arrived.wait_for(guard, std::chrono::seconds(10), [&] { return inside >= Calls; });
        // The shape of the body decides where the prompt is: only the Anthropic form has
        // "messages".
        const std::string prompt = ARequest.Body.find("\"messages\"") == std::string::npos
                                       ? StringAt(ARequest.Body, "/input")
                                       : StringAt(ARequest.Body, "/messages/0/content");
        // Each reply repeats its own prompt, so a mix-up between calls would show. The 64 KiB of
        // spaces make the reply much longer and leave it valid JSON, which may end in white space.
        return TScriptedReply{200, AnswerReply("answer to " + prompt) + std::string(size_t{64} * 1024, ' ')};
    });
    // All threads share this one loaded library, and with it its single Settings object.
    const TLoadedDriver driver(OpenAI, FakeSettings(service));
    // Sized before the threads start, so each one writes its own element and the vector never
    // moves.
    std::vector<TCallResult> results(Calls);
    std::vector<std::thread> threads;
    threads.reserve(Calls);
    // The index is captured by value because the loop changes it while threads run. The temporary
    // prompt string lives until Call has returned.
    for (int i = 0; i < Calls; ++i)
        threads.emplace_back([&, i] { results[i] = Call(driver, ("prompt " + std::to_string(i)).c_str()); });
    // The results may be read only after every thread has ended; join also makes their writes
    // visible here.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(inside, Calls);
    for (int i = 0; i < Calls; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].Answer, "answer to prompt " + std::to_string(i));
        // The response file is checked as well as the answer file, as each could be swapped
        // between calls on its own.
        EXPECT_EQ(StringAt(results[i].Response, "/output/0/content/0/text"),
                  "answer to prompt " + std::to_string(i));
        EXPECT_TRUE(results[i].Others.isEmpty());
    }
}

TEST(AIDriverFailureTest, MissingArgumentsNeitherCrashNorWriteAnywhereElse) {
    TFakeAIService service;
    // The reply has an answer, so the driver must try to write it although no answer path is
    // given.
    service.Reply(TScriptedReply{200, AnswerReply("an answer with nowhere to go")});
    const TLoadedDriver driver(OpenAI, FakeSettings(service));
    // This test calls through the pointer directly, without the null check that Call makes.
    ASSERT_NE(driver.Ask, nullptr);
    const QTemporaryDir folder;
    // Lists the working directory, where a file with a relative name would turn up.
    const auto here = [] { return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); };
    const QStringList before = here();
    // Kept in a variable because the pointer from constData() is valid only while the array
    // exists.
    const QByteArray output = QFile::encodeName(folder.filePath(QStringLiteral("x.ai.full.json")));
    // A missing input is sent as an empty prompt, and the missing answer path then fails like an
    // empty file name.
    driver.Ask(nullptr, nullptr, output.constData(), nullptr);
    ASSERT_EQ(service.Requests().size(), 1U);
    EXPECT_EQ(service.Requests().back().Body, R"({"model":"gpt-6-luna","input":""})");
    // The first three bytes are the byte-order mark, which the JSON parser is not given.
    EXPECT_EQ(ErrorMessage(ReadAll(QString::fromUtf8(output)).mid(3).toStdString()),
              "Cannot create file \"\". No such file or directory");
    // Without an output path there is nowhere to report anything, yet the request is still sent
    // and the call returns.
    driver.Ask(SKey, "hi", nullptr, nullptr);
    EXPECT_EQ(service.Requests().size(), 2U);
    // Only the first call's response file may be here, so the second call left nothing behind.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("x.ai.full.json")});
    EXPECT_EQ(here(), before);
}
