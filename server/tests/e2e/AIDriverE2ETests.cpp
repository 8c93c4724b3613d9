// The AI drivers on the main road: the server program with "AIDriver" naming each driver library and
// "AIApiKey" in its configuration, the driver's ini file in the program's drivers folder pointing at
// the fake chat service on loopback HTTPS; a prompt asked over HTTP and its answer collected by
// request id.
#include "server/tests/e2e/E2ESupport.h"
#include "ai/tests/FakeAIService.h"

namespace e2e {
namespace {

const QByteArray SKey = "sk-e2e-KEY-90817-secret";

struct TDriverRow {
    const char* driver;
    const char* section;
    const char* path;
    const char* reply;
    const char* answer;
    // What the server's prompt "hi" arrives as, the ini naming no model.
    const char* body;
};
const TDriverRow Rows[] = {
    {"quorvane.openai", "OpenAI", "/v1/responses",
     R"({"id":"resp_7","output":[{"type":"message","content":[{"type":"output_text","text":"Gr\u00fc\u00dfe from the fake"}]}]})",
     "Grüße from the fake", R"({"model":"gpt-6-luna","input":"hi"})"},
    {"quorvane.anthropic", "Anthropic", "/v1/messages",
     R"({"id":"msg_7","content":[{"type":"text","text":"Gr\u00fc\u00dfe from the fake"}]})",
     "Grüße from the fake", R"({"model":"claude-haiku-5-5","messages":[{"role":"user","content":"hi"}]})"},
};

class AIDriverE2ETest : public TServerTest {
protected:
    // The server is started by each test, once its driver's settings are in place.
    void SetUp() override {}

    void StartWith(const TDriverRow& ARow) {
        ASSERT_FALSE(ProgramFolder().isEmpty());
        RegisterRequestMappings();
        Server = std::make_unique<TServerProcess>(TSetUp::System);
        if (HasFatalFailure()) return;
        QFile config(Server->ConfigFile());
        ASSERT_TRUE(config.open(QIODevice::Append));
        config.write("AIDriver=" + QByteArray(ARow.driver) + "\nAIApiKey=" + SKey + "\n");
        config.close();
        fIni = ProgramFolder() + QStringLiteral("drivers/") + QLatin1String(ARow.driver) +
               QStringLiteral(".ini");
        WriteFile(fIni, QStringLiteral("[%1]\nendpoint=%2\nca-file=%3\n")
                            .arg(QLatin1String(ARow.section), QString::fromStdString(Service.Endpoint()),
                                 QString::fromStdString(FakeAI::Certificates().CAFile))
                            .toUtf8());
        Server->Start();
    }
    void TearDown() override {
        TServerTest::TearDown();
        QFile::remove(fIni);
    }

    // Asks over HTTP and returns the request id.
    QString Ask(THttpClient& AHttp, const QString& APrompt) {
        const THttpAnswer asked = AHttp.Post("/ai/ask", Form({{"input", APrompt}}));
        EXPECT_EQ(asked.Status, 200) << asked.Body.toStdString();
        fSeen += asked.Body;
        return asked.Json().value(QStringLiteral("reqid")).toString();
    }
    // Asks for the answer until the driver has ended; the last HTTP answer.
    THttpAnswer Collect(THttpClient& AHttp, const QString& AID, bool AFull) {
        THttpAnswer answer;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        do {
            answer = AHttp.Post(
                "/ai/answer",
                Form({{"reqid", AID}, {"full", AFull ? QStringLiteral("true") : QStringLiteral("false")}}));
            fSeen += answer.Body;
            if (answer.Status != 200 || answer.Json().value(QStringLiteral("answered")).toBool())
                return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (std::chrono::steady_clock::now() < deadline);
        ADD_FAILURE() << "no answer for " << AID.toStdString();
        return answer;
    }
    // No file of the request stays in the server's temporary folder, temporary ones included.
    static void ExpectFilesGone(const QString& AID) {
        const QDir temp(QDir::tempPath() + QStringLiteral("/quorvane.server"));
        EXPECT_EQ(temp.entryList({QStringLiteral("*%1*").arg(AID)}, QDir::Files | QDir::Hidden),
                  QStringList())
            << AID.toStdString();
    }
    // Every place the key must not be: the server's logs and output, every file of its home but the
    // configuration that holds it, the program folder's files, and what the test was answered.
    void ExpectKeyNowhere() const {
        EXPECT_FALSE(AllLogs(*Server).contains(SKey));
        EXPECT_FALSE(fSeen.contains(SKey));
        for (const QString& folder : {Server->Home.path(), ProgramFolder()}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString file = it.next();
                const QString name = it.fileName();
                if (file == Server->ConfigFile() || name.startsWith(u"quorvane.server") ||
                    name.endsWith(u".so"))
                    continue;
                EXPECT_FALSE(ReadFile(file).contains(SKey)) << file.toStdString();
            }
        }
    }

    FakeAI::TFakeAIService Service;
    QString fIni;
    QByteArray fSeen;
};

} // namespace

TEST_F(AIDriverE2ETest, APromptOverHTTPGetsTheServicesAnswerOrItsWholeReply) {
    for (const TDriverRow& row : Rows) {
        SCOPED_TRACE(row.driver);
        StartWith(row);
        if (HasFatalFailure()) return;
        Service.Reply(FakeAI::TScriptedReply{200, row.reply});
        const auto http = Http(RootCredentials());

        const QString id = Ask(*http, QStringLiteral("hi"));
        ASSERT_EQ(id.size(), 32);
        const THttpAnswer answer = Collect(*http, id, false);
        EXPECT_EQ(answer.Json().value(QStringLiteral("output")).toString(), QString::fromUtf8(row.answer))
            << answer.Body.toStdString();
        ExpectFilesGone(id);

        const QString fullID = Ask(*http, QStringLiteral("hi"));
        const THttpAnswer full = Collect(*http, fullID, true);
        EXPECT_EQ(full.Json().value(QStringLiteral("output")).toString(), QString::fromUtf8(row.reply))
            << full.Body.toStdString();
        ExpectFilesGone(fullID);

        const FakeAI::TRecordedRequest request = Service.Requests().back();
        EXPECT_EQ(request.Target, row.path);
        EXPECT_EQ(request.Body, row.body);
        EXPECT_EQ(request.Header(row.section == std::string("OpenAI") ? "Authorization" : "x-api-key"),
                  (row.section == std::string("OpenAI") ? "Bearer " : "") + SKey.toStdString());
        Server->Stop();
        ExpectKeyNowhere();
        TearDown();
    }
}

TEST_F(AIDriverE2ETest, ARefusedKeyFailsTheAnswerWithTheStatusLine) {
    for (const TDriverRow& row : Rows) {
        SCOPED_TRACE(row.driver);
        StartWith(row);
        if (HasFatalFailure()) return;
        Service.Reply(FakeAI::TScriptedReply{401, R"({"error":{"message":"Incorrect API key provided"}})"});
        const auto http = Http(RootCredentials());
        const QString id = Ask(*http, QStringLiteral("hi"));
        const THttpAnswer failed = Collect(*http, id, false);
        EXPECT_TRUE(failed.Body.contains("AI Service Request failed: HTTP/1.1 401 Unauthorized"))
            << failed.Body.toStdString();
        EXPECT_FALSE(failed.Body.contains("Incorrect")) << failed.Body.toStdString();
        ExpectFilesGone(id);
        Server->Stop();
        ExpectKeyNowhere();
        TearDown();
    }
}

} // namespace e2e
