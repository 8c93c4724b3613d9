// The debugger's WebSocket client against the real inspector server on a loopback port of its
// own, the test's handler answering in place of the script engine.
#include "desktop/ui/tests/UIWebSocketClientTestSupport.h"

#include "Client/v8/v8.Debugger.Server.h"
#include "Common/tests/TestPorts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>

using namespace WebSocketTest;

namespace {

// Runs one debugger session from upgrade to shutdown inside a single process. The client connects
// on the server's own target path and sends one request, which the message handler answers through
// the same server. The id ties the two halves together: the handler copies it into its reply, and
// the client picks out its reply by it. The server then stops first, so the disconnect being
// counted comes from the far side.
struct TEngine {};

} // namespace

TEST(WebSocketClientInspector, UpgradesAnswersByIdAndTellsTheServersEnd) {
    const uint16_t port = TestPorts::FreeLoopbackPort();
    TEngine engine;
    Tv8DebuggerWebSocketServer<TEngine> server(port);
    server.SetHandlers([&](int32_t) { return &engine; }, [](TEngine*, int32_t) {}, [](TEngine*, int32_t) {},
                       [&](TEngine* AClient, int32_t AId, const QString& AText) {
                           const QJsonObject request = QJsonDocument::fromJson(AText.toUtf8()).object();
                           if (request.value(QStringLiteral("method")).toString() != QStringLiteral("Runtime.evaluate")) return;
                           // The expression is not evaluated: 42 is fixed here and agrees with the
                           // 6*7 sent below.
                           const QJsonObject value{{QStringLiteral("type"), QStringLiteral("number")},
                                                   {QStringLiteral("value"), 42}};
                           const QJsonObject answer{{QStringLiteral("id"), request.value(QStringLiteral("id"))},
                                                    {QStringLiteral("result"), QJsonObject{{QStringLiteral("result"), value}}}};
                           server.SendMessage(AClient, AId, QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact)));
                       });
    server.Listen();

    TClientRef client;
    // A count instead of a flag, so that a second notification shows as 2.
    std::atomic<int> disconnected{0};
    client->OnDisconnected = [&](TObject*) { ++disconnected; };
    client->Connect(QStringLiteral("ws://localhost:%1").arg(port) + server.TargetPath());
    ASSERT_TRUE(client->Upgraded());
    QString answer;
    client->OnData = [&](TObject*, const QString& AText) {
        if (QJsonDocument::fromJson(AText.toUtf8()).object().value(QStringLiteral("id")).toInt() == 7) answer = AText;
    };
    EXPECT_TRUE(client->WriteTextSync(
        QStringLiteral(R"({"id":7,"method":"Runtime.evaluate","params":{"expression":"6*7"}})"),
        [](const QString& AText) { return QJsonDocument::fromJson(AText.toUtf8()).object().value(QStringLiteral("id")).toInt() == 7; }));
    // A missing level of the nested result reads as 0, so a malformed reply fails the comparison.
    EXPECT_EQ(QJsonDocument::fromJson(answer.toUtf8()).object().value(QStringLiteral("result")).toObject()
                  .value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toInt(),
              42);

    server.StopListening();
    EXPECT_TRUE(QTest::qWaitFor([&] { return disconnected.load() > 0; }, 5000));
    // Leaves time for a late duplicate to arrive before the count is checked.
    QTest::qWait(200);
    EXPECT_EQ(disconnected.load(), 1);
    EXPECT_FALSE(client->Connected());
    // Closing after the server has gone must not notify again.
    client->Close();
    EXPECT_EQ(disconnected.load(), 1);
}
