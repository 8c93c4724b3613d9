// The AI class of the script API on the real engine over the recording session: the refusing
// constructor, the answer's poll (at once without a request id, a first check after an interval,
// its bound and the logout), and the tools the client runs, with their codes, on CONTACT.
#include "Client/tests/ScriptTestSupport.h"

#include "Client/wrappers/v8.wrappers.part2.AI.h"

#include <atomic>
#include <mutex>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace ScriptTests;

struct AI : ScriptFixture {
    void TearDown() override {
        TAIJS::AskRounds = 300;
        TAIJS::AskIntervalMs = 1000;
        ScriptFixture::TearDown();
    }
    // Starts the call and gives its settlement: "ok:" and the text, or "error:" and the message
    // with the code.
    QString Run(const QString& ACall) {
        Eval(QStringLiteral("globalThis.outcome = ''; %1.then(t => outcome = 'ok:' + t, "
                            "e => outcome = 'error:' + e.message + (e.code ? ' ' + e.code : '')); ''")
                 .arg(ACall));
        return Settled(QStringLiteral("outcome"));
    }
};

TEST_F(AI, AskResolvesEmptyAtOnceWithoutARequestAndWaitsAnIntervalBeforeTheFirstCheck) {
    EXPECT_EQ(Failure(QStringLiteral("new _ai()")), QStringLiteral("Cannot create AI object."));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(Run(QStringLiteral("_ai.ask('hello', false)")), QStringLiteral("ok:"));
    EXPECT_LT(timer.elapsed(), 900);

    std::atomic<qint64> firstCheck{-1};
    server->OnAIAsk = [](const QString& AInput) { return AInput == QLatin1String("hello") ? QStringLiteral("r1") : QString(); };
    server->OnAIAnswer = [&](const QString& ARequest, bool AFull, QString& AOutput) {
        qint64 none = -1;
        firstCheck.compare_exchange_strong(none, timer.elapsed());
        AOutput = ARequest + (AFull ? QStringLiteral(" full") : QStringLiteral(" text"));
        return true;
    };
    timer.restart();
    EXPECT_EQ(Run(QStringLiteral("_ai.ask('hello', true)")), QStringLiteral("ok:r1 full"));
    EXPECT_GE(firstCheck.load(), 1000);
}

TEST_F(AI, TheBootstrapsAskSendsObjectsAsJSONAndParsesTheRawAnswer) {
    TAIJS::AskIntervalMs = 20;
    std::mutex lock;
    QStringList asked;
    server->OnAIAsk = [&](const QString& AInput) {
        const std::lock_guard<std::mutex> guard(lock);
        asked << AInput;
        return QStringLiteral("r%1").arg(asked.size());
    };
    // The raw answer is the driver's whole record; the text answer is what the model said.
    QString raw;
    server->OnAIAnswer = [&](const QString&, bool AFull, QString& AOutput) {
        const std::lock_guard<std::mutex> guard(lock);
        AOutput = AFull ? raw : QStringLiteral("{\"said\":\"hi\"}");
        return true;
    };
    struct TCase {
        const char* Call;
        const char* Raw;
        const char* Outcome;
        const char* Asked;
    };
    const TCase cases[] = {
        // An object goes as its JSON text; the raw answer comes back parsed.
        {"AI.ask({q: 1, list: ['a']}, true).then(o => typeof o + ' ' + o.choices[0].text)",
         R"j({"choices":[{"text":"hi"}]})j", "ok:object hi", R"j({"q":1,"list":["a"]})j"},
        // A raw answer that is no JSON stays the text.
        {"AI.ask(new String('plain'), true).then(o => typeof o + ' ' + o)", "not json", "ok:string not json", "plain"},
        // Without the raw flag the answer is the text, even when it reads as JSON.
        {"AI.ask('hello').then(o => typeof o + ' ' + o)", "", R"j(ok:string {"said":"hi"})j", "hello"},
        {"AI.ask(42, false).then(o => typeof o)", "", "ok:string", "42"},
    };
    for (const TCase& c : cases) {
        raw = QString::fromUtf8(c.Raw);
        EXPECT_EQ(Run(QLatin1String(c.Call)), QString::fromUtf8(c.Outcome)) << c.Call;
        const std::lock_guard<std::mutex> guard(lock);
        EXPECT_EQ(asked.isEmpty() ? QString() : asked.last(), QString::fromUtf8(c.Asked)) << c.Call;
    }
    // The answer request's error rejects the ask, raw or not.
    server->OnAIAnswer = [](const QString&, bool, QString&) -> bool {
        throw Exception(QStringLiteral("AI Service Request failed: quota"));
    };
    EXPECT_EQ(Run(QStringLiteral("AI.ask({q: 2}, true)")), QStringLiteral("error:AI Service Request failed: quota"));
}

TEST_F(AI, ThePollEndsAfterItsRoundsOrWithTheLogin) {
    TAIJS::AskRounds = 3;
    TAIJS::AskIntervalMs = 400;
    std::atomic<int32_t> rounds{0};
    server->OnAIAsk = [](const QString&) { return QStringLiteral("r2"); };
    server->OnAIAnswer = [&](const QString&, bool, QString&) { return ++rounds > 100; };
    EXPECT_EQ(Run(QStringLiteral("_ai.ask('q', false)")),
              QStringLiteral("error:The AI answer did not arrive within 1 seconds."));
    EXPECT_EQ(rounds.load(), 3);
    Session->LoginFlag()->fLive = false;
    EXPECT_EQ(Run(QStringLiteral("_ai.ask('q', false)")),
              QStringLiteral("error:The session ended before the AI answer arrived."));
}

TEST_F(AI, ToolsAnswerWithTheirCodes) {
    TRef<TData> ann(new TData());
    ann->GetFields() = QStringList{QStringLiteral("ID"), QStringLiteral("NAME"), QStringLiteral("AMOUNT")};
    ann->SetValue(0, 0, QStringLiteral("a1"));
    ann->SetValue(0, 1, QStringLiteral("Ann"));
    ann->SetValue(0, 2, TVariant(int32_t(3)));
    server->Records[QStringLiteral("a1")] = TRef<IData>(ann.get());
    struct TCase {
        const char* Call;
        const char* Outcome;
    };
    const TCase cases[] = {
        {"_ai.callTool('x', '')", "error:Method not found: x -32601"},
        {"_ai.callTool('get_document_metadata', '{\"className\": \"Contact\"}')",
         "error:Invalid parameters for get_document_metadata: `id` is missing -32602"},
        {"_ai.callTool('get_document_metadata', 'not json')",
         "error:Invalid parameters for get_document_metadata: `className` is missing -32602"},
        {"_ai.callTool('get_document_metadata', '{\"className\": \"Contact\", \"id\": \"a1\"}')",
         "ok:{\"className\":\"Contact\",\"id\":\"a1\",\"name\":\"Ann\",\"amount\":3}"},
        {"_ai.callTool('get_document_metadata', '{\"className\": \"Contact\", \"id\": \"zz\"}')", "ok:{}"},
        {"_ai.callTool('get_document_class_schema', '{\"className\": \"Nope\"}')",
         "error:Document class does not exists or you have no access rights: Nope"},
        {"_ai.callTool('get_document_class_schema', '')",
         "error:Invalid parameters for get_document_class_schema: parameter `className` is missing. -32602"},
        {"_ai.callTool('search_documents', '{\"className\": \"Contact\", \"filter\": [{\"name\": \"amount\", "
         "\"operator\": \"between\", \"value\": 3}]}')",
         "error:Invalid filter field value: amount -32602"},
        {"_ai.callTool('search_documents', '{\"className\": \"Contact\", \"filter\": [{\"name\": \"nope\"}]}')",
         "error:Invalid filter field name: nope. It does not exist in class Contact -32602"},
        {"_ai.callTool('read_resource', '{\"uri\": \"quorvane://documents/Contact/a1/metadata/x\"}')",
         "error:Invalid resource URI: quorvane://documents/Contact/a1/metadata/x"},
        {"_ai.callTool('read_resource', '{\"uri\": \"quorvane://documents/Contact/a1\"}')",
         "error:Invalid resource URI: quorvane://documents/Contact/a1"},
        {"_ai.callTool('read_resource', '{\"uri\": \"quorvane://document-classes/Nope\"}')",
         "error:Document class resource does not exists: quorvane://document-classes/Nope"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Run(QLatin1String(c.Call)), QString::fromUtf8(c.Outcome)) << c.Call;
    EXPECT_EQ(Run(QStringLiteral("_ai.callTool('LIST_RESOURCES', '')")),
              QStringLiteral("ok:") + Eval(QStringLiteral("_ai.listResources()")));
    // A search without filter reads the class with the limit as the maximum.
    server->RecordsAnswers.push_back({TRef<IData>(ann.get())});
    EXPECT_EQ(Run(QStringLiteral("_ai.callTool('search_documents', '{\"className\": \"Contact\", \"limit\": 5}')")),
              QStringLiteral("ok:{\"documents\":[{\"id\":\"a1\",\"name\":\"Ann\",\"amount\":3}],\"totalCount\":1}"));
    EXPECT_TRUE(server->Calls.last().contains(QLatin1String("max=5"))) << server->Calls.last().toStdString();
}

TEST_F(AI, TheCatalogueHoldsTheResourceTools) {
    EXPECT_EQ(Eval(QStringLiteral("const t = JSON.parse(_ai.listTools()); const names = (t.tools ?? t).map(x => x.name);"
                                  "['read_resource', 'read_resource_template', 'list_resources', "
                                  "'search_documents'].every(n => names.includes(n)) + ''")),
              QStringLiteral("true"));
    EXPECT_EQ(Eval(QStringLiteral("String(JSON.parse(_ai.listResourceTemplates()).length > 0)")), QStringLiteral("true"));
}

} // namespace
