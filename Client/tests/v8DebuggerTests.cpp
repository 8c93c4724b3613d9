// The script debugger on the real bridge and the fixed port 9222, with the tests' own DevTools
// front end on a thread of its own: a whole debugging session, the farewell of Stop, the notice
// of a front end that went away, the refusal of another user's process, and the move of the relay
// to another context's debugger.
#include "Client/v8/v8.Debugger.Server.h"
#include "Client/v8/v8.Debugger.h"
#include "Client/tests/v8DebuggerTestClient.h"
#include "Client/tests/v8TestSupport.h"

#include "Common/Common.MainThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

// GoogleTest finds PrintTo by argument-dependent lookup, so the overload has to live in the
// namespace of QString. The two macros open and close that namespace when Qt is built with one and
// expand to nothing otherwise.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// The port is the same for each test, and a start raises when it is taken, as the last test shows.
// Two runs of this program at the same time would therefore disturb each other.
constexpr uint16_t kPort = TWebSocketServer::kDefaultPort;

class TSessionDouble : public TSessionBase {};

// What a context's error callback received, and on which thread.
struct TErrors {
    // Guards the records and the flag, because the callback may come from a thread other than the
    // one that counts. fOffMainThread exists to reveal just that.
    std::mutex fLock;
    std::vector<std::pair<int32_t, QString>> fRecords;
    bool fOffMainThread = false;
    // The returned callback keeps a pointer to this object, so a TErrors has to outlive the
    // context that calls it. The fixture destroys its engine in TearDown, before its fields go.
    TErrorCallback Callback() {
        return [this](TErrorData* error) {
            const std::lock_guard lock(fLock);
            // The flag is sticky: one call off the main thread keeps it set, whatever later calls
            // do.
            fOffMainThread |= !TMainThread::IsMainThread();
            fRecords.emplace_back(error->_kind, QString::fromUtf16(error->_error));
        };
    }
    size_t Count() {
        const std::lock_guard lock(fLock);
        return fRecords.size();
    }
};

class Debugger : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        fEngine = std::make_unique<Tv8Engine>(nullptr, nullptr, &fSession);
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        fContext = fEngine->NewContext(false, fErrors.Callback());
    }
    // Undoes SetUp in reverse: contexts, then the published product, then the engine. The loop
    // goes through the engine's own list, so it also releases contexts a test made itself, such as
    // the second one in the relay test.
    void TearDown() override {
        for (const auto& context : fEngine->Contexts())
            context->ReleaseContext();
        fProduct.Release();
        fEngine->Destroy();
        fEngine.reset();
    }
    // Pumps the context and runs the main thread's queue until the condition holds (up to 10 s).
    template <class Test> bool PumpUntil(Test test, Tv8Context* context = nullptr) {
        for (int i = 0; i < 1000; ++i) {
            // Tested before pumping, so a condition that already holds returns without running any
            // message or queued call.
            if (test()) return true;
            (context ? context : fContext)->ProcessMessages(false);
            TMainThread::CheckSynchronize(10);
        }
        // The last round may have made the condition true after its own test, hence one more look.
        return test();
    }
    // A front end upgraded on the target whose session answered a first command.
    void Attach(TTestFrontEnd& front, Tv8Context* context = nullptr) {
        // 101 is the HTTP status Switching Protocols, with which a server accepts a WebSocket
        // upgrade.
        ASSERT_NE(front.Upgrade(kPort, TTestFrontEnd::UpgradeRequest(front.TargetPath(kPort))).find("101"),
                  std::string::npos);
        ASSERT_TRUE(
            front.SendText(R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"40 + 2"}})"));
        // The command is answered while this thread pumps the context. A blocking read here would
        // wait for a reply that this same thread has to produce, so the read runs on another
        // thread and its future is polled with a zero timeout.
        auto reply = std::async(std::launch::async, [&] { return front.ReadReply(1); });
        ASSERT_TRUE(PumpUntil(
            [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, context));
        const auto message = reply.get();
        ASSERT_TRUE(message);
        // The outer result belongs to the protocol's reply, the inner one is the remote object
        // that holds the value. 42 shows that the expression was really evaluated.
        EXPECT_EQ(
            (*message)[QLatin1String("result")][QLatin1String("result")][QLatin1String("value")].toInt(), 42);
    }

    QTemporaryDir fRootDir;
    // The engine receives the address of this session, so the session is declared before fEngine
    // and destroyed after it.
    TSessionDouble fSession;
    TProductDouble fProduct;
    TErrors fErrors;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
};

int LineOf(const QJsonObject& paused) {
    return paused[QLatin1String("params")][QLatin1String("callFrames")][0][QLatin1String("location")]
                 [QLatin1String("lineNumber")]
                     .toInt(-1);
}

// This thread runs the script and stays inside Eval while it is paused; the front end's thread
// drives it with commands 1 to 8. Protocol lines count from 0: the breakpoint at 2 is x = x + 1,
// and the step ends at 3, const y. There x is 21, so x * 2 evaluates to 42 before y has a value.
TEST_F(Debugger, ABreakpointAStepAnEvaluationOnTheFrameAndTheResult) {
    Tv8Debugger* debugger = fContext->DebuggerStart(0);
    ASSERT_TRUE(fContext->IsDebugging());
    // Lines 1 to 6; the front end breaks on line 3 and steps to line 4.
    const QString script = QStringLiteral("(function () {\n"
                                          "  let x = 20;\n"
                                          "  x = x + 1;\n"
                                          "  const y = x * 2;\n"
                                          "  return String(y);\n"
                                          "})()");
    struct TSeen {
        QString fFirstReason;
        int fBreakLine = -1, fStepLine = -1;
        int fEvaluated = 0;
        bool fDone = false;
    };
    // An early return leaves the remaining defaults (-1, 0, false) in place, so the expectations
    // at the end show how far the session got.
    auto front_end = std::async(std::launch::async, [] {
        TSeen seen;
        TTestFrontEnd front;
        if (front.Upgrade(kPort, TTestFrontEnd::UpgradeRequest(front.TargetPath(kPort))).find("101") ==
            std::string::npos)
            return seen;
        front.SendText(R"({"id":1,"method":"Runtime.enable"})");
        front.SendText(R"({"id":2,"method":"Debugger.enable"})");
        front.SendText(
            R"({"id":3,"method":"Debugger.setBreakpointByUrl","params":{"lineNumber":2,"urlRegex":"e2e\\.js$"}})");
        // Waiting for this reply makes sure the breakpoint is set before the script is let go. It
        // is set by URL pattern because the script is not loaded yet.
        if (!front.ReadReply(3)) return seen;
        front.SendText(R"({"id":4,"method":"Runtime.runIfWaitingForDebugger"})");
        auto paused = front.ReadEvent("Debugger.paused");
        if (!paused) return seen;
        seen.fFirstReason = (*paused)[QLatin1String("params")][QLatin1String("reason")].toString();
        front.SendText(R"({"id":5,"method":"Debugger.resume"})");
        if (!(paused = front.ReadEvent("Debugger.paused"))) return seen;
        seen.fBreakLine = LineOf(*paused);
        front.SendText(R"({"id":6,"method":"Debugger.stepOver"})");
        if (!(paused = front.ReadEvent("Debugger.paused"))) return seen;
        seen.fStepLine = LineOf(*paused);
        // A call frame id is valid for the current pause alone, so the evaluation has to come
        // before the next resume.
        const QString frame =
            (*paused)[QLatin1String("params")][QLatin1String("callFrames")][0][QLatin1String("callFrameId")]
                .toString();
        front.SendText(R"({"id":7,"method":"Debugger.evaluateOnCallFrame","params":{"callFrameId":")" +
                       frame.toStdString() + R"(","expression":"x * 2"}})");
        const auto evaluated = front.ReadReply(7);
        if (evaluated)
            seen.fEvaluated =
                (*evaluated)[QLatin1String("result")][QLatin1String("result")][QLatin1String("value")]
                    .toInt();
        front.SendText(R"({"id":8,"method":"Debugger.resume"})");
        seen.fDone = bool(front.ReadReply(8));
        return seen;
    });
    ASSERT_TRUE(debugger->WaitForDebuggerClient());
    EXPECT_TRUE(debugger->Connected());
    EXPECT_EQ(debugger->SessionCount(), 1);
    const QString result = fContext->Eval<QString>(fRootDir.path() + QStringLiteral("/e2e.js"), script);
    // Collected after Eval, not before: the front end waits for pauses of a script that would
    // otherwise never have started.
    const TSeen seen = front_end.get();
    EXPECT_EQ(seen.fFirstReason, QLatin1String("Break on start"));
    EXPECT_EQ(seen.fBreakLine, 2);
    EXPECT_EQ(seen.fStepLine, 3);
    EXPECT_EQ(seen.fEvaluated, 42);
    EXPECT_TRUE(seen.fDone);
    EXPECT_EQ(result, QLatin1String("42"));
}

TEST_F(Debugger, StopSaysGoodbyeAndCloses) {
    fContext->DebuggerStart(0);
    // The version endpoint names the engine's version.
    TTestFrontEnd discovery;
    const std::string version = discovery.Request(kPort, TTestFrontEnd::Get("/json/version"));
    ASSERT_FALSE(Tv8Engine::Version().isEmpty());
    const std::string engine = Tv8Engine::Version().toStdString();
    EXPECT_NE(version.find("\"Browser\": \"Quorvane/v" + engine + ", V8 " + engine + "\""), std::string::npos)
        << version;
    TTestFrontEnd front;
    Attach(front);
    fContext->DebuggerStop();
    EXPECT_FALSE(fContext->IsDebugging());
    const auto farewell = front.ReadFrame();
    ASSERT_TRUE(farewell);
    // 0x81 is the final-fragment bit 0x80 with opcode 1, a text frame. The farewell is thus an
    // empty text message, and the connection closes after it.
    EXPECT_EQ(farewell->fFirst, 0x81);
    EXPECT_EQ(farewell->fPayload, "");
    EXPECT_TRUE(front.Closed());
    // The listener went with it.
    TTestFrontEnd late;
    EXPECT_FALSE(late.Connect(kPort));
}

TEST_F(Debugger, TheLastFrontEndGoingAwayIsReportedOnTheScriptThread) {
    Tv8Debugger* debugger = fContext->DebuggerStart(0);
    // A plain discovery request opens and closes no session.
    TTestFrontEnd discovery;
    // The 17 characters are the 15 of the status line and its CR LF.
    EXPECT_EQ(discovery.Request(kPort, TTestFrontEnd::Get("/json")).substr(0, 17), "HTTP/1.0 200 OK\r\n");
    EXPECT_EQ(debugger->SessionCount(), 0);
    {
        TTestFrontEnd front;
        Attach(front);
        EXPECT_EQ(debugger->SessionCount(), 1);
    }
    // The front end closed its connection when it left the block above. Waiting for a count of
    // exactly 1 also shows that the discovery request, which had no session, was not reported.
    ASSERT_TRUE(PumpUntil([&] { return fErrors.Count() == 1; }));
    EXPECT_EQ(debugger->SessionCount(), 0);
    EXPECT_FALSE(debugger->Connected());
    EXPECT_EQ(fErrors.fRecords[0].first, 0);
    EXPECT_EQ(fErrors.fRecords[0].second, QLatin1String("Debugger client diconnected."));
    EXPECT_FALSE(fErrors.fOffMainThread);
    // A new front end gets a session again.
    TTestFrontEnd again;
    Attach(again);
}

TEST_F(Debugger, AFrontEndThatGoesAwayReleasesAPause) {
    Tv8Debugger* debugger = fContext->DebuggerStart(0);
    auto front_end = std::async(std::launch::async, [] {
        TTestFrontEnd front;
        if (front.Upgrade(kPort, TTestFrontEnd::UpgradeRequest(front.TargetPath(kPort))).empty())
            return false;
        front.SendText(R"({"id":1,"method":"Debugger.enable"})");
        front.SendText(R"({"id":2,"method":"Runtime.runIfWaitingForDebugger"})");
        // No resume is ever sent. The return destroys the front end and closes its connection
        // while the script is paused, and that alone lets Eval below finish.
        return bool(front.ReadEvent("Debugger.paused"));
    });
    ASSERT_TRUE(debugger->WaitForDebuggerClient());
    // Paused on start until the front end closes its connection.
    EXPECT_EQ(fContext->Eval<QString>(QStringLiteral("after.js"), QStringLiteral("'went on'")),
              QLatin1String("went on"));
    EXPECT_TRUE(front_end.get());
}

TEST_F(Debugger, StartWaitsForTheFirstFrontEnd) {
    auto front_end = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TTestFrontEnd front;
        const bool upgraded =
            front.Upgrade(kPort, TTestFrontEnd::UpgradeRequest(front.TargetPath(kPort))).find("101") !=
            std::string::npos;
        // Keeps the connection open long enough for the session count to be checked on the other
        // thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return upgraded;
    });
    const auto started = std::chrono::steady_clock::now();
    Tv8Debugger* debugger = fContext->DebuggerStart(20000);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    // Half of the 20000 ms limit, so passing means that the front end ended the wait and not the
    // timeout.
    EXPECT_LT(waited, std::chrono::milliseconds(10000));
    EXPECT_EQ(debugger->SessionCount(), 1);
    EXPECT_TRUE(front_end.get());
}

TEST_F(Debugger, TheWaitCanBeCancelledFromAnotherThread) {
    Tv8Debugger* debugger = fContext->DebuggerStart(0);
    EXPECT_FALSE(debugger->WaitingForDebuggerClient());
    auto cancel = std::async(std::launch::async, [debugger] {
        // The cancel is sent once the wait is seen to have begun, so it ends a running wait
        // instead of coming before it.
        while (!debugger->WaitingForDebuggerClient())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        debugger->WaitForDebuggerClientStop();
    });
    EXPECT_FALSE(debugger->WaitForDebuggerClient());
    cancel.get();
    EXPECT_FALSE(debugger->WaitingForDebuggerClient());
}

// A process of another user finds the debugger's port but gets neither the list nor, at the path
// the list would name, a session; the log names its uid. The own user's front end attaches as
// before, from the path the list names.
TEST_F(Debugger, AnotherUsersProcessGetsNeitherTheListNorASession) {
    if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
    Tv8Debugger* debugger = fContext->DebuggerStart(0);
    // Taken from the server itself, since the other user cannot read it from the list. With a
    // valid path, the refusal of the upgrade can only be due to the user.
    const std::string path = Tv8Debugger::Server()->TargetPath().toStdString();
    const TLogMark logged;
    for (const std::string& request :
         {TTestFrontEnd::Get("/json/list"), TTestFrontEnd::UpgradeRequest(path)}) {
        const TOtherUserAnswer answer = RequestAsUser(65534, false, kPort, request);
        EXPECT_EQ(answer.fExit, 0) << "the connection is closed";
        EXPECT_EQ(answer.fBytes, "");
    }
    EXPECT_EQ(debugger->SessionCount(), 0);
    EXPECT_FALSE(debugger->Connected());
    // One line for each of the two requests; the mark keeps earlier log text out of the count.
    EXPECT_EQ(logged.Since().count(QStringLiteral("refused a connection of uid 65534")), 2)
        << logged.Since().toStdString();
    TTestFrontEnd front;
    EXPECT_EQ(front.TargetPath(kPort), path);
    Attach(front);
    EXPECT_EQ(debugger->SessionCount(), 1);
}

TEST_F(Debugger, AnotherContextsStartMovesTheRelay) {
    Tv8Context* other = fEngine->NewContext(false, {});
    Tv8Debugger* first = fContext->DebuggerStart(0);
    EXPECT_EQ(Tv8Debugger::Active(), first);
    Tv8Debugger* second = other->DebuggerStart(0);
    EXPECT_EQ(Tv8Debugger::Active(), second);
    // The first one's inspector is gone; the front end's session belongs to the second.
    TTestFrontEnd front;
    Attach(front, other);
    EXPECT_EQ(second->SessionCount(), 1);
    // The first debugger still answers here, but it is freed by the stop below, so the pointer
    // must not be used after that.
    EXPECT_EQ(first->SessionCount(), 0);
    // Freeing the stopped one leaves the active one and its front end alone.
    fContext->DebuggerStop();
    EXPECT_EQ(Tv8Debugger::Active(), second);
    ASSERT_TRUE(front.SendText(R"({"id":2,"method":"Runtime.evaluate","params":{"expression":"'still'"}})"));
    auto reply = std::async(std::launch::async, [&] { return front.ReadReply(2); });
    EXPECT_TRUE(PumpUntil(
        [&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, other));
    EXPECT_TRUE(reply.get());
    // The port is taken by someone else: the start raises.
    other->DebuggerStop();
    {
        boost::asio::io_context io;
        // Holds the port until the block ends. The stop of the second debugger had to come first,
        // or this bind would fail.
        boost::asio::ip::tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), kPort});
        EXPECT_THROW(fContext->DebuggerStart(0), Exception);
    }
    // A start that raised leaves no active debugger behind.
    EXPECT_EQ(Tv8Debugger::Active(), nullptr);
}

} // namespace

// The application object has to exist before the tests, but its event loop is never entered: tests
// run the main thread's queue themselves through PumpUntil.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
