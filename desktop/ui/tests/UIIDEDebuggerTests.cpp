// The IDE window's debugger session against a scripted DevTools peer: the start-up sequence and
// its ids, the failures, the stop, the paused state with its call stack and sources, breakpoints
// in the debugger and their files, and the watches with their tree, menu and file.
#include "desktop/ui/tests/UIIDEDebuggerTestSupport.h"

#include "desktop/ui/framework/UI.PageControl.h"
#include "desktop/ui/framework/UI.VisualPanel.h"

#include "Client/wrappers/v8.wrappers.part1.Loader.h"

#include "Common/Common.Environment.h"
#include "Common/Common.IniFile.h"
#include "Common/Common.Settings.h"
#include "Common/Common.Utils.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace IDEDebuggerTest;

namespace {

// Builds one entry of a pause's "callFrames". The frame id is made from the function name, so
// Frame("f", ...) has the id "frame:f", which the watch tests expect back in
// Debugger.evaluateOnCallFrame; two frames of one name would share an id. The script id goes out
// as a string, the line and the column as numbers, both counted from 0.
QJsonObject Frame(const QString& AFunction, const QString& AUrl, int AScriptId, int ALine, int AColumn,
                  const QString& AClass = QString(), const QJsonArray& AScopes = {}) {
    QJsonObject frame{{QStringLiteral("callFrameId"), QStringLiteral("frame:") + AFunction},
                      {QStringLiteral("functionName"), AFunction},
                      {QStringLiteral("url"), AUrl},
                      {QStringLiteral("location"), QJsonObject{{QStringLiteral("scriptId"), QString::number(AScriptId)},
                                                                 {QStringLiteral("lineNumber"), ALine},
                                                                 {QStringLiteral("columnNumber"), AColumn}}}};
    // Without AClass the frame has no "this" at all. The call stack's text depends on it: class
    // "Cls" with an empty function name is shown as "Cls._unknown_func_name_()", while "helper"
    // without a class is shown as "helper()".
    if (!AClass.isEmpty())
        frame.insert(QStringLiteral("this"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                                          {QStringLiteral("className"), AClass}});
    // A frame without scopes adds no scope nodes to the watch tree, so a test that passes none
    // finds just the user's watches at the top level.
    if (!AScopes.isEmpty()) frame.insert(QStringLiteral("scopeChain"), AScopes);
    return frame;
}

// One entry of a frame's scope chain. The object id is the handle the window must send back in
// Runtime.getProperties when the scope's node is expanded, so a test can tell by it which scope
// was asked for.
QJsonObject Scope(const QString& AType, const QString& AObjectId) {
    return {{QStringLiteral("type"), AType},
            {QStringLiteral("object"), QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                                                   {QStringLiteral("objectId"), AObjectId}}}};
}

// Writes a script of ALines lines and returns its path; for 10 lines the rows 0 to 9 hold "let v0
// = 0;" to "let v9 = 9;", as arg() replaces both "%1" of a line. A frame's line or a caret row in
// a test must stay within that number to point at a statement.
QString WriteScript(const QString& AFolder, const QString& AName, int ALines) {
    QDir().mkpath(AFolder);
    QString path = AFolder + QLatin1Char('/') + AName;
    QFile file(path);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile in
    // a function that returns a string.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    for (int i = 0; i < ALines; ++i)
        file.write(QStringLiteral("let v%1 = %1;\n").arg(i).toUtf8());
    // QFile's destructor flushes and closes the file on return, so the caller can have the window
    // read the path right away.
    return path;
}

// A listening peer and a window aimed at it. The order of the members matters: Peer is built
// first, because Ide takes its port from it, and it is destroyed last, so the window goes down
// while its peer still exists.
struct TDebugSession {
    TDebugSession() : Peer(TestPorts::FreeLoopbackPort()), Ide(Peer.Port) {}
    // Started and through its start-up.
    void Start() {
        // The start-up sends Runtime.runIfWaitingForDebugger twice, the second time as its last
        // message, so waiting for two means the whole sequence has arrived. The peer counts what
        // it has kept: before a second Start the test must call ClearReceived, or the first
        // session's two satisfy the wait at once.
        Ide.Window->DebugStart();
        ASSERT_TRUE(Peer.WaitFor(QStringLiteral("Runtime.runIfWaitingForDebugger"), 2));
        ASSERT_TRUE(Ide.WaitConnected());
    }
    // Sends a pause event and returns once the window has told of it through OnPaused. A failed
    // assertion in here ends this helper and not the test that called it.
    void Pause(const QJsonArray& AFrames, const QString& AReason = QStringLiteral("other"),
               const QJsonObject& AData = {}) {
        QJsonObject params{{QStringLiteral("reason"), AReason}, {QStringLiteral("callFrames"), AFrames}};
        if (!AData.isEmpty()) params.insert(QStringLiteral("data"), AData);
        // The count is compared with its value before the event, not with IsPaused: a test may
        // send a second pause without a resume between, and then the window is paused already and
        // a wait on the state would end too early.
        const int before = Ide.Paused;
        Peer.Event(QStringLiteral("Debugger.paused"), params);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Ide.Paused > before; }, 5000));
    }
    TPeer Peer;
    TWindow Ide;
};

} // namespace

// The two breakpoints exist before the session and take different roads: the one with script id -1
// is set by its URL, the one with script id 5 by a location. Both have to be sent before the
// program is let run.
TEST(IDEDebugger, StartsWithTheSequenceInOrderAndCountsIdsOnAcrossSessions) {
    TDebugSession s;
    TBreakPoints& list = *s.Ide.Window->Breakpoints();
    list.Add(new TBreakPoint(QString(), QStringLiteral("file:///tmp/a.js"), -1, 3, 0, false));
    list.Add(new TBreakPoint(QString(), QStringLiteral("file:///tmp/b.js"), 5, 7, 2, false));
    s.Start();
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.pause")));
    const std::vector<QString> expected{
        "Debugger.enable", "Runtime.enable", "Runtime.evaluate", "Runtime.enable", "Debugger.enable",
        "Debugger.setAsyncCallStackDepth", "Debugger.setPauseOnExceptions", "Debugger.setBreakpointByUrl",
        "Debugger.setBreakpoint", "Runtime.runIfWaitingForDebugger", "Debugger.pause", "Runtime.runIfWaitingForDebugger"};
    const std::vector<QString> methods = s.Peer.Methods();
    // Guards the iterator arithmetic and the indexing below, which would run past the end of a
    // shorter list. Just the first twelve messages are compared, so the window may send more after
    // its start-up.
    ASSERT_GE(methods.size(), expected.size());
    EXPECT_EQ(std::vector<QString>(methods.begin(), methods.begin() + qsizetype(expected.size())), expected);
    const std::vector<QString> texts = s.Peer.Received();
    // The ids run without a gap from 100001: Debugger.enable at index 0 has 100001 and the last
    // Runtime.runIfWaitingForDebugger at index 11 has 100012.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(IdOf(texts[i]), int(100001 + i)) << i;
    // The indexes used from here on are positions in the expected list: 2 is the evaluation, 5 the
    // async stack depth, 6 the pause on exceptions, 7 the breakpoint by URL and 8 the one by
    // script id.
    const QJsonObject evaluate = QJsonDocument::fromJson(texts[2].toUtf8()).object().value("params").toObject();
    EXPECT_EQ(evaluate.value("expression").toString(),
              QStringLiteral("require(`module`).builtinModules\n//# sourceURL=eval-44be8962.cdp\n"));
    EXPECT_TRUE(evaluate.value("returnByValue").toBool());
    EXPECT_TRUE(evaluate.value("includeCommandLineAPI").toBool());
    EXPECT_EQ(QJsonDocument::fromJson(texts[5].toUtf8()).object().value("params").toObject().value("maxDepth").toInt(), 32);
    EXPECT_EQ(QJsonDocument::fromJson(texts[6].toUtf8()).object().value("params").toObject().value("state").toString(),
              QStringLiteral("all"));
    const QJsonObject byUrl = QJsonDocument::fromJson(texts[7].toUtf8()).object().value("params").toObject();
    EXPECT_EQ(byUrl.value("url").toString(), QStringLiteral("file:///tmp/a.js"));
    EXPECT_EQ(byUrl.value("lineNumber").toInt(), 3);
    EXPECT_EQ(byUrl.value("condition").toString(), QString());
    const QJsonObject byId = QJsonDocument::fromJson(texts[8].toUtf8()).object().value("params").toObject().value("location").toObject();
    // The comparison is made on the QJsonValue, which takes the type into account: a number 5
    // would not equal the string "5".
    EXPECT_EQ(byId.value("scriptId"), QJsonValue(QStringLiteral("5"))) << "the script id as a JSON string";
    EXPECT_FALSE(s.Ide.Window->PanelBottom()->isHidden());
    EXPECT_EQ(s.Ide.Window->PanelBottom()->height(), s.Ide.Window->DefaultBottomHeight());
    EXPECT_GE(s.Ide.Resumed, 1) << "the upgrade tells resumed";
    // Read before the detach, whose own messages take further ids; the last check of the test
    // counts on from this one.
    const int32_t lastOfFirst = IdOf(s.Peer.Received().back());

    // Detaching disables the debugger and lets the program run.
    s.Ide.Window->DebugStop(false);
    // This one wait also covers the count after it, because the window sends
    // Debugger.setSkipAllPauses before Debugger.disable.
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.disable"))) << s.Peer.Methods().back().toStdString() << s.Peer.Methods().size();
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Debugger.setSkipAllPauses")), 1);
    // The raw texts are compared here because the terminate text is no JSON: Methods() would list
    // it with an empty name.
    for (const QString& text : s.Peer.Received())
        EXPECT_NE(text, QStringLiteral("#Debugger.terminate"));
    EXPECT_EQ(s.Ide.Stopped, 1);
    EXPECT_TRUE(s.Ide.Window->PanelBottom()->isHidden());
    EXPECT_FALSE(s.Ide.Window->IsDebugging());

    // Without this, Start would find the first session's messages and return before the new
    // session has sent its own.
    s.Peer.ClearReceived();
    s.Start();
    // The detach used two ids, for setSkipAllPauses and disable. With 100012 as the last id of the
    // first session they are 100013 and 100014, so the new session has to begin above 100014 and
    // not at 100001 again.
    EXPECT_GT(IdOf(s.Peer.Received().front()), lastOfFirst + 2);
}

// The port is free and nothing is bound to it. A resume without a session starts to connect, and
// the window stays busy until it gives up; the bounds of 9.8 and 15 seconds leave room for timer
// rounding and for a slow machine.
TEST(IDEDebugger, NothingListeningFailsAfterTenSecondsAndTheNextResumeTriesAgain) {
    const uint16_t port = TestPorts::FreeLoopbackPort();
    TWindow ide(port);
    QElapsedTimer timer;
    timer.start();
    ide.Window->DebugResume();
    EXPECT_TRUE(ide.Window->IsBusy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ide.Errors.empty(); }, 20000));
    EXPECT_GE(timer.elapsed(), 9800);
    EXPECT_LT(timer.elapsed(), 15000);
    EXPECT_EQ(ide.Errors[0].Kind, 2);
    EXPECT_EQ(ide.Errors[0].Text, QStringLiteral("Debugger failed to connect to application"));
    EXPECT_FALSE(ide.Window->IsBusy());

    // Now something listens: the next resume connects.
    TPeer peer(port);
    ide.Window->DebugResume();
    EXPECT_TRUE(peer.WaitFor(QStringLiteral("Runtime.runIfWaitingForDebugger"), 2));
    // Still the one error of the first try: the second attempt connected and reported nothing.
    EXPECT_EQ(ide.Errors.size(), 1U);
}

TEST(IDEDebugger, StopWhileConnectingSendsNoStartUp) {
    // The peer is made and then told to stop listening, so the window's attempt finds nobody and
    // goes on trying.
    TPeer late(TestPorts::FreeLoopbackPort());
    late.Stop();
    TWindow ide(late.Port);
    ide.Window->DebugResume();
    QTest::qWait(300);
    ide.Window->DebugStop(false);
    // Three seconds are well below the ten after which an attempt gives up by itself, so a window
    // that is free in this time was freed by the stop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ide.Window->IsBusy(); }, 3000));
    // A further wait for something that must not come: an error or a session that the abandoned
    // attempt might still deliver. OnStopped is not called either, as no session had begun.
    QTest::qWait(600);
    EXPECT_TRUE(ide.Errors.empty());
    EXPECT_FALSE(ide.Window->IsDebugging());
    EXPECT_EQ(ide.Stopped, 0);
}

TEST(IDEDebugger, DispatchesMethodsIgnoringCaseAndDropsWhatNobodyWaitsFor) {
    TDebugSession s;
    s.Start();
    // Junk, an answer nobody waits for and one to the start-up change nothing.
    s.Peer.Send(QStringLiteral("not json"));
    // Valid JSON but an array, not a message object. Of the two answers that follow, the id 999
    // was never sent by the window, and 100001 belongs to the first start-up message, whose answer
    // must not be taken for anything else.
    s.Peer.Send(QStringLiteral("[1,2]"));
    s.Peer.Answer(999, {});
    s.Peer.Answer(100001, {});
    // Nothing visible is expected, so there is no condition to wait for; the fixed time gives the
    // messages a chance to do harm before the state is checked.
    QTest::qWait(200);
    EXPECT_FALSE(s.Ide.Window->IsPaused());
    EXPECT_TRUE(s.Ide.Window->IsDebugging());
    // The event has no "callFrames" at all. The window must still count as paused, with an empty
    // stack, or the user could not resume from such a pause.
    s.Peer.Event(QStringLiteral("debugger.PAUSED"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("other")}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ide.Window->IsPaused(); }, 5000));
    EXPECT_EQ(s.Ide.Paused, 1);
    EXPECT_EQ(s.Ide.Window->PausedStack()->Count(), 0) << "no frames: nothing shown";
    s.Peer.Event(QStringLiteral("Debugger.resumed"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.Ide.Window->IsPaused(); }, 5000));
    // The inspector's own end of the session.
    s.Peer.Event(QStringLiteral("Debugger.disconnect"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ide.Stopped == 1; }, 5000));
    EXPECT_FALSE(s.Ide.Window->IsDebugging());
    EXPECT_EQ(s.Peer.Count(QStringLiteral("#Debugger.terminate")), 0);
}

// The connection's thread hands what it reads to the window and waits; a stop pressed before the
// window took it gets the terminate text out while it stops, not once the GUI thread is back in
// its loop (a caller that waits for the program's end there would wait for ever).
TEST(IDEDebugger, StopSendsTheTerminateTextWhileAReadMessageWaitsForTheWindow) {
    TDebugSession s;
    s.Start();
    // Which event it is does not matter, as the window is not paused. It only has to be a message
    // that the connection's thread reads and hands over.
    s.Peer.Event(QStringLiteral("Debugger.resumed"), {});
    // The window does not take it yet: the connection's thread waits on the hand-over.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Called on the GUI thread while the other thread waits for this same thread. The stop must
    // release that hand-over itself, or the two would wait for each other.
    s.Ide.Window->DebugStop(true);
    // No events are processed from here on.
    const auto terminated = [&] {
        const std::vector<QString> texts = s.Peer.Received();
        return std::find(texts.begin(), texts.end(), QStringLiteral("#Debugger.terminate")) != texts.end();
    };
    // A plain loop with sleeps instead of QTest::qWaitFor, which would process events: the waiting
    // message would then be taken by the window, and the test would pass even if the stop had sent
    // nothing by itself.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!terminated() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(terminated());
    EXPECT_EQ(s.Ide.Stopped, 1);
    EXPECT_FALSE(s.Ide.Window->IsDebugging());
}

TEST(IDEDebugger, StopTerminatesTheProgramAndADroppedConnectionEndsTheSessionOnce) {
    {
        // The first session is ended by the window and the second by its peer. The block destroys
        // the first pair, so the counters of the second start from zero.
        TDebugSession s;
        s.Start();
        s.Ide.Window->DebugStop(true);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const std::vector<QString> texts = s.Peer.Received();
            return std::find(texts.begin(), texts.end(), QStringLiteral("#Debugger.terminate")) != texts.end();
        }, 5000));
        // Received() returns a copy, so one copy is kept here for both iterators; positions taken
        // from two calls would belong to different vectors.
        const std::vector<QString> texts = s.Peer.Received();
        const auto terminate = std::find(texts.begin(), texts.end(), QStringLiteral("#Debugger.terminate"));
        EXPECT_EQ(std::count(texts.begin(), texts.end(), QStringLiteral("#Debugger.terminate")), 1);
        // Looks at the texts in front of the terminate text. Had the detach messages gone first,
        // Debugger.setSkipAllPauses would be among them.
        EXPECT_TRUE(std::none_of(texts.begin(), terminate, [](const QString& AText) {
            return AText.contains(QLatin1String("Debugger.setSkipAllPauses"));
        })) << "the text comes before the connection is taken down";
        EXPECT_EQ(s.Ide.Stopped, 1);
    }
    TDebugSession s;
    s.Start();
    // A temporary tab is closed with the session.
    ASSERT_TRUE(s.Ide.Window->GetEditor(7, QString(), QString(), QStringLiteral("x();")));
    EXPECT_EQ(s.Ide.Window->MainPageControl()->PageCount(), 1);
    // The connection ends from the peer's side, without a Debugger.disconnect event, so the window
    // learns of it from the closed socket alone.
    s.Peer.Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ide.Stopped > 0; }, 5000));
    // Time for a second notice to arrive: the stop must be told once, however many parts of the
    // connection report its end.
    QTest::qWait(200);
    EXPECT_EQ(s.Ide.Stopped, 1);
    EXPECT_FALSE(s.Ide.Window->IsDebugging());
    EXPECT_EQ(s.Ide.Window->MainPageControl()->PageCount(), 0);
    // The end of the session also stores the height of the bottom panel. The default of -1 is no
    // possible height, so a value that was never written fails the check.
    EXPECT_EQ(TIDEWindow::Settings()->ValueDefault(QStringLiteral("watch-callstack.height"), TVariant(-1)).AsInteger(),
              s.Ide.Window->DefaultBottomHeight());
}

TEST(IDEDebugger, APauseShowsItsFramesAndFetchesTheSourcesThatAreNoFiles) {
    TDebugSession s;
    s.Start();
    QTemporaryDir dir;
    const QString main = WriteScript(dir.path() + QStringLiteral("/Sales"), QStringLiteral("main.js"), 20);
    const QString lib = WriteScript(dir.path() + QStringLiteral("/Sales"), QStringLiteral("lib.js"), 30);
    const QString mainUrl = FileNameToUriWideStr(main);
    // A script id known from its parse gives a frame without URL its URL.
    s.Peer.Event(QStringLiteral("Debugger.scriptParsed"),
                 {{QStringLiteral("scriptId"), QStringLiteral("31")}, {QStringLiteral("url"), FileNameToUriWideStr(lib)}});
    // The parse shows nothing in the window that could be waited for. It must be taken in before
    // the pause, which looks up script 31 to find the URL of the third frame.
    QTest::qWait(100);
    s.Peer.ClearReceived();
    const QJsonArray frames{Frame(QString(), mainUrl, 30, 4, 2, QStringLiteral("Cls")),
                            Frame(QStringLiteral("helper"), QStringLiteral("node:internal/timers"), 12, 8, 0),
                            Frame(QStringLiteral("run"), QString(), 31, 11, 4)};
    s.Pause(frames, QStringLiteral("exception"), {{QStringLiteral("description"), QStringLiteral("Error: boom")}});
    // The pause's description comes out through the client's error callback; it is reported
    // because the reason is "exception".
    ASSERT_EQ(s.Ide.Errors.size(), 1U);
    EXPECT_EQ(s.Ide.Errors[0].Text, QStringLiteral("Error: boom"));
    QTreeWidget* stack = s.Ide.Window->CallStackTreeView();
    ASSERT_EQ(stack->topLevelItemCount(), 3);
    EXPECT_EQ(stack->topLevelItem(0)->text(0), QStringLiteral("Cls._unknown_func_name_()"));
    EXPECT_EQ(stack->topLevelItem(1)->text(0), QStringLiteral("helper()"));
    TJavaScriptEditor* editor = s.Ide.Window->ActiveEditor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetScriptPath(), main);
    EXPECT_EQ(editor->GetCaretRow(), 4);
    EXPECT_EQ(editor->GetPausedLineNumber(), 4);
    EXPECT_EQ(s.Ide.Window->PausedStack()->GetObject(2)->url, FileNameToUriWideStr(lib));

    // The third frame: its script and line; the second: the engine's module fetched.
    stack->setCurrentItem(stack->topLevelItem(2));
    // Choosing a frame moves the paused line with it: PausedLineNumber then gives the chosen
    // frame's line, 11, and no longer the top frame's 4.
    s.Ide.Window->CallStackTreeViewDblClick();
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetScriptPath(), lib);
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetCaretRow(), 11);
    EXPECT_EQ(s.Ide.Window->PausedLineNumber(), 11);
    stack->setCurrentItem(stack->topLevelItem(1));
    s.Ide.Window->CallStackTreeViewDblClick();
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.getScriptSource")));
    const QJsonObject request = s.Peer.Last(QStringLiteral("Debugger.getScriptSource"));
    EXPECT_EQ(request.value("params").toObject().value("scriptId"), QJsonValue(QStringLiteral("12")));
    s.Peer.Answer(request.value("id").toInt(), {{QStringLiteral("scriptSource"), QStringLiteral("a\nb\nc\nd\ne\nf\ng\nh\ni\n")}});
    TPageControlEx* tabs = s.Ide.Window->MainPageControl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ide.Window->ActiveEditor()->GetScript().startsWith(QLatin1String("a\nb")); }, 5000));
    EXPECT_TRUE(static_cast<TTabSheetEx*>(tabs->ActivePage())->Caption().startsWith(QLatin1String("node:internal/timers")));
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetCaretRow(), 8);
    // The tabs are main.js, lib.js and the engine's module. The two files stay when the session
    // ends, which is why two are left below.
    EXPECT_EQ(tabs->PageCount(), 3);
    // A pause for a breakpoint reports nothing.
    s.Pause(frames);
    // The second pause has the helper's default reason "other" and no data, so the count stays at
    // the one error of the exception.
    EXPECT_EQ(s.Ide.Errors.size(), 1U);
    s.Ide.Window->DebugStop(false);
    EXPECT_EQ(tabs->PageCount(), 2) << "the fetched source's tab closes with the session";
}

// A console runner outside developer mode caches an app's module encrypted: the paused frame's
// file is no text to show, so its tab takes the engine's source, also when the tab is opened again.
TEST(IDEDebugger, AModuleCachedEncryptedIsShownFromTheEnginesSource) {
    TDebugSession s;
    s.Start();
    QTemporaryDir dir;
    const QString cached = dir.path() + QStringLiteral("/Walk/index.mjs");
    QDir().mkpath(QFileInfo(cached).path());
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The marker at the head sets this file apart from a plain script, which the window shows from
    // the disk without asking the engine. What follows the marker is no script text, so it would
    // be seen at once if it reached the editor.
    file.write(QByteArray(TQuorvaneJS::kEncryptedMarker) + "q2V7xZ0bUu3Lk9Jm");
    file.close();
    const QString url = FileNameToUriWideStr(cached);
    s.Peer.ClearReceived();
    s.Pause({Frame(QStringLiteral("tick"), url, 40, 3, 2)});
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.getScriptSource")));
    const QJsonObject request = s.Peer.Last(QStringLiteral("Debugger.getScriptSource"));
    EXPECT_EQ(request.value("params").toObject().value("scriptId"), QJsonValue(QStringLiteral("40")));
    const QString source = QStringLiteral("let count = 0;\nfunction tick() {\n  const x = 1;\n  count += x;\n}\n");
    s.Peer.Answer(request.value("id").toInt(), {{QStringLiteral("scriptSource"), source}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ide.Window->ActiveEditor()->GetScript() == source; }, 5000))
        << s.Ide.Window->ActiveEditor()->GetScript().left(60).toStdString();
    // Row 3 of the engine's source is "  count += x;". The caret has to be placed after the answer
    // has come, as the file on the disk has no such row.
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetCaretRow(), 3);
    EXPECT_EQ(s.Ide.Window->PausedLineNumber(), 3);
    // The next pause in the same script fetches nothing again and keeps the engine's text.
    s.Peer.ClearReceived();
    // The same script 40 at another line. The tab already holds the source, so the window has to
    // move its caret without another request; reading the file again would put the encrypted text
    // in place of the engine's.
    s.Pause({Frame(QStringLiteral("tick"), url, 40, 2, 0)});
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetScript(), source);
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Debugger.getScriptSource")), 0);
    s.Ide.Window->DebugStop(false);
}

TEST(IDEDebugger, BreakpointsToggleByLineAndKeepTheirFiles) {
    TDebugSession s;
    QTemporaryDir dir;
    const QString path = WriteScript(dir.path() + QStringLiteral("/Sales"), QStringLiteral("main.js"), 10);
    const QString url = FileNameToUriWideStr(path);
    TIDEWindow& ide = *s.Ide.Window;
    // The script id -1 stands for a script known by its path alone; the URL made from the path is
    // then what ties breakpoints to the editor.
    TJavaScriptEditor* editor = ide.GetEditor(-1, path, QString(), QString());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->GetScriptUrl(), url);
    const int lines = editor->GetScriptLineCount();
    TBreakPoints& list = *ide.Breakpoints();
    // A breakpoint at another column of the caret's line goes.
    list.Add(new TBreakPoint(QString(), url, -1, 2, 6, false));
    // The breakpoint is at column 6 and the caret at column 0 of the same row 2. Were the column
    // compared, the toggle would add a second breakpoint to the line instead of removing the
    // first.
    editor->SetCaretRow(2);
    editor->SetCaretCol(0);
    ide.ToggleBreakpoint();
    EXPECT_EQ(list.Count(), 0);
    editor->SetCaretRow(lines);
    ide.ToggleBreakpoint();
    EXPECT_EQ(list.Count(), 1) << "a row equal to the line count";
    editor->SetCaretRow(lines + 1);
    // An editor may refuse a caret beyond its text and keep it in the last row. The toggle is
    // tried just when the caret did go there, since it would otherwise remove the breakpoint added
    // above.
    if (editor->GetCaretRow() == lines + 1) {
        ide.ToggleBreakpoint();
        EXPECT_EQ(list.Count(), 1);
    }
    // The file's name keeps the script's own folder and changes the extension: ".../Sales/main.js"
    // gives "Sales/main.breakpoints" in the debugger's data folder.
    const QString file = TIDEWindow::BreakpointsFileName(path);
    EXPECT_EQ(file, Environment().fDebuggerDataDir + QStringLiteral("Sales/main.breakpoints"));
    {
        const TIniFile ini(file);
        // The row is stored as it is, counted from 0 with nothing added; the default of -1 cannot
        // be mistaken for a stored row.
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("breakpoint1"), QStringLiteral("Line"), -1), lines);
    }
    // A temporary script writes no file.
    TJavaScriptEditor* temporary = ide.GetEditor(3, QString(), QString(), QStringLiteral("a();\nb();\n"));
    // ToggleBreakpoint works on the active page's editor, so the tab is brought to the front
    // first; the toggle would otherwise go to whichever script is shown.
    ide.MainPageControl()->SetActivePage(temporary->parentWidget());
    EXPECT_TRUE(temporary->GetScriptPath().isEmpty() || temporary->GetScriptPath().startsWith(QLatin1String("~tmp")));
    temporary->SetCaretRow(1);
    ide.ToggleBreakpoint();
    EXPECT_FALSE(QFileInfo::exists(Environment().fDebuggerDataDir + QStringLiteral("~tmp3.breakpoints")));

    // A file of two breakpoints, loaded during a session, sets both by URL.
    list.Clear();
    {
        TIniFile ini(file);
        // The toggles above left a section in this file. It is erased first, so that the file
        // holds just the two breakpoints written here, and the block ends the ini object before
        // the session reads the file.
        for (const QString& section : ini.ReadSections())
            ini.EraseSection(section);
        ini.WriteInteger(QStringLiteral("breakpoint1"), QStringLiteral("Line"), 4);
        ini.WriteInteger(QStringLiteral("breakpoint1"), QStringLiteral("Column"), 0);
        ini.WriteInteger(QStringLiteral("breakpoint2"), QStringLiteral("Line"), 9);
        ini.WriteInteger(QStringLiteral("breakpoint2"), QStringLiteral("Column"), 2);
    }
    s.Start();
    s.Peer.ClearReceived();
    // The parse of a script is what makes the window load its breakpoints file during a session.
    // The URL, not the script id 40, leads it to the file.
    s.Peer.Event(QStringLiteral("Debugger.scriptParsed"), {{QStringLiteral("scriptId"), QStringLiteral("40")}, {QStringLiteral("url"), url}});
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.setBreakpointByUrl"), 2));
    ASSERT_EQ(list.Count(), 2);
    // Script 40 has been named by the parse, yet the breakpoint keeps -1 until the inspector
    // answers with the location it has chosen.
    EXPECT_EQ(list.GetObject(0)->scriptId, -1);
    EXPECT_EQ(list.GetObject(1)->lineNumber, 9);
    EXPECT_EQ(list.GetObject(1)->columnNumber, 2);
    const std::vector<QString> texts = s.Peer.Received();
    const QJsonObject first = QJsonDocument::fromJson(texts[0].toUtf8()).object();
    EXPECT_EQ(first.value("params").toObject().value("url").toString(), url);
    EXPECT_EQ(first.value("params").toObject().value("lineNumber").toInt(), 4);
    // The inspector moves the line-4 one to line 5 of script 41.
    s.Peer.Answer(first.value("id").toInt(),
                  {{QStringLiteral("breakpointId"), QStringLiteral("bp:41:5")},
                   {QStringLiteral("locations"), QJsonArray{QJsonObject{{QStringLiteral("scriptId"), QStringLiteral("41")},
                                                                        {QStringLiteral("lineNumber"), 5},
                                                                        {QStringLiteral("columnNumber"), 0}}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.GetObject(0)->verified; }, 5000));
    EXPECT_EQ(list.GetObject(0)->lineNumber, 5);
    EXPECT_EQ(list.GetObject(0)->scriptId, 41);
    EXPECT_EQ(list.GetObject(0)->id, QStringLiteral("bp:41:5"));
    // The accepted one is removed by its id, the other (never accepted) sends nothing.
    ide.MainPageControl()->SetActivePage(editor->parentWidget());
    editor->SetScriptId(41);
    editor->SetCaretRow(5);
    ide.ToggleBreakpoint();
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.removeBreakpoint")));
    EXPECT_EQ(s.Peer.Last(QStringLiteral("Debugger.removeBreakpoint")).value("params").toObject().value("breakpointId").toString(),
              QStringLiteral("bp:41:5"));
    // The second breakpoint was never answered and still has script id -1, so the editor goes back
    // to that id. With no id from the inspector there is nothing to remove there, and the toggle
    // takes it from the list alone.
    editor->SetScriptId(-1);
    editor->SetCaretRow(9);
    ide.ToggleBreakpoint();
    QTest::qWait(200);
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Debugger.removeBreakpoint")), 1);
    EXPECT_EQ(list.Count(), 0);
}

TEST(IDEDebugger, WatchesShowScopesAndExpressionsAndKeepTheUsersOnes) {
    // Display texts.
    TRef<TWatchExpression> entry(new TWatchExpression(QStringLiteral("s")));
    // The text follows the type: a string's value is put in double quotes, a number's is not, and
    // an empty value leaves the expression without a colon, as for a watch that has not been
    // evaluated yet.
    entry->type = QStringLiteral("string");
    entry->value = QStringLiteral("abc");
    EXPECT_EQ(entry->DisplayText(), QStringLiteral("s: \"abc\""));
    entry->type = QStringLiteral("number");
    entry->expression = QStringLiteral("n");
    entry->value = QStringLiteral("5");
    EXPECT_EQ(entry->DisplayText(), QStringLiteral("n: 5"));
    entry->value.clear();
    EXPECT_EQ(entry->DisplayText(), QStringLiteral("n"));

    // Watches saved by an earlier test would be loaded with the session and add nodes, and the
    // counts and positions in the tree below would no longer hold.
    QFile::remove(TIDEWindow::WatchesFileName());
    TDebugSession s;
    s.Start();
    TIDEWindow& ide = *s.Ide.Window;
    // Paste while running adds without evaluating.
    QGuiApplication::clipboard()->setText(QStringLiteral("a"));
    ide.WatchPaste();
    QTest::qWait(100);
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Debugger.evaluateOnCallFrame")), 0);
    s.Peer.ClearReceived();
    s.Pause(QJsonArray{Frame(QStringLiteral("f"), QStringLiteral("file:///tmp/none.js"), 3, 1, 0, QString(),
                             QJsonArray{Scope(QStringLiteral("local"), QStringLiteral("obj:local")),
                                        Scope(QStringLiteral("global"), QStringLiteral("obj:global"))})});
    // The pause evaluates the pasted "a", and does so in the top frame, whose id "frame:f" has to
    // come back in the request.
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.evaluateOnCallFrame")));
    const QJsonObject evaluate = s.Peer.Last(QStringLiteral("Debugger.evaluateOnCallFrame"));
    EXPECT_EQ(evaluate.value("params").toObject().value("expression").toString(), QStringLiteral("a"));
    EXPECT_EQ(evaluate.value("params").toObject().value("callFrameId").toString(), QStringLiteral("frame:f"));
    s.Peer.Answer(evaluate.value("id").toInt(), {{QStringLiteral("result"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                                                          {QStringLiteral("value"), QStringLiteral("abc")}}}});
    QTreeWidget* tree = ide.WatchTreeView();
    // The scopes come first, in the order of the frame's chain, and the user's watches after them:
    // local, global, a. The positions used below rest on this order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 3 && tree->topLevelItem(2)->text(0) == QStringLiteral("a: \"abc\""); }, 5000));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("local"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("global"));
    ASSERT_EQ(tree->topLevelItem(0)->childCount(), 1);
    // The "..." child stands in for properties that have not been fetched; a node needs a child to
    // be one that can be opened.
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("..."));

    // Expanding "local": "__" names skipped, an accessor, and "this" added read-only.
    tree->topLevelItem(0)->setExpanded(true);
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Runtime.getProperties")));
    QJsonObject properties = s.Peer.Last(QStringLiteral("Runtime.getProperties"));
    EXPECT_EQ(properties.value("params").toObject().value("objectId").toString(), QStringLiteral("obj:local"));
    // Of these four names the two that begin with "__" are left out; "count" and "total" stay and
    // "this" is added after them, which makes the three children waited for below.
    const QJsonArray descriptors{
        QJsonObject{{"name", "__hidden"}, {"value", QJsonObject{{"type", "number"}, {"value", 1}}}},
        QJsonObject{{"name", "count"}, {"value", QJsonObject{{"type", "number"}, {"value", 5}}}},
        QJsonObject{{"name", "__proto__"}, {"value", QJsonObject{{"type", "object"}, {"objectId", "obj:p"}}}},
        QJsonObject{{"name", "total"}, {"get", QJsonObject{{"type", "function"}}}, {"set", QJsonObject{{"type", "function"}}}}};
    s.Peer.Answer(properties.value("id").toInt(), {{QStringLiteral("result"), descriptors}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItem(0)->childCount() == 3; }, 5000));
    TWatchExpression* local = ide.Watches()->FindByExpression(QStringLiteral("local"));
    ASSERT_TRUE(local);
    ASSERT_EQ(local->properties->Count(), 3);
    EXPECT_EQ(local->properties->GetObject(0)->expression, QStringLiteral("count"));
    EXPECT_EQ(local->properties->GetObject(1)->expression, QStringLiteral("total"));
    EXPECT_EQ(local->properties->GetObject(2)->expression, QStringLiteral("this"));
    EXPECT_TRUE(local->properties->GetObject(2)->readOnly);
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), QStringLiteral("count: 5"));
    // An accessor's descriptor has functions but no value, so the node names them. The getter is
    // not run until the node is opened.
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(0), QStringLiteral("total: (get, set)"));
    // The first evaluation since the messages were cleared was "a", so the second is the one for
    // the added "this".
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.evaluateOnCallFrame"), 2)) << "the added this is evaluated";
    EXPECT_EQ(s.Peer.Last(QStringLiteral("Debugger.evaluateOnCallFrame")).value("params").toObject().value("expression").toString(),
              QStringLiteral("this"));
    // The accessor's one child "Value".
    tree->topLevelItem(0)->child(1)->setExpanded(true);
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Runtime.callFunctionOn")));
    const QJsonObject call = s.Peer.Last(QStringLiteral("Runtime.callFunctionOn"));
    // The value is read through the object that holds the accessor, here the local scope, with the
    // property's name as the argument; the accessor has no object id of its own.
    EXPECT_EQ(call.value("params").toObject().value("objectId").toString(), QStringLiteral("obj:local"));
    EXPECT_EQ(call.value("params").toObject().value("arguments").toArray()[0].toObject().value("value").toString(), QStringLiteral("total"));
    s.Peer.Answer(call.value("id").toInt(), {{QStringLiteral("result"), QJsonObject{{"type", "number"}, {"value", 12}}}});
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The item is looked up anew at each try, since a tree filled again while waiting would
        // leave a pointer taken earlier without its item.
        QTreeWidgetItem* total = tree->topLevelItem(0)->child(1);
        return total->childCount() == 1 && total->child(0)->text(0) == QStringLiteral("Value: 12");
    }, 5000));
    // Collapsing and expanding fetches again.
    tree->topLevelItem(0)->setExpanded(false);
    tree->topLevelItem(0)->setExpanded(true);
    EXPECT_TRUE(s.Peer.WaitFor(QStringLiteral("Runtime.getProperties"), 2));

    // Delete on a scope does nothing; cut on it copies and keeps it.
    tree->setCurrentItem(tree->topLevelItem(0));
    // The scopes are nodes of the session, not of the user. A delete leaves the count at three,
    // and a cut is left with its copying half.
    ide.WatchDelete();
    EXPECT_EQ(ide.Watches()->Count(), 3);
    ide.WatchCut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("local"));
    EXPECT_EQ(ide.Watches()->Count(), 3);
    // The menu's actions are brought up to date for the current node here; the test calls it
    // directly, without opening the menu.
    ide.UpdatePopupMenu_Watch();
    EXPECT_FALSE(ide.PopupMenu_Watch()->findChild<QAction*>(QStringLiteral("Watch_Delete"))->isEnabled());
    // The user's b.c, expanded, saved with a at the end of the session.
    QGuiApplication::clipboard()->setText(QStringLiteral("b.c"));
    ide.WatchPaste();
    // The flag is set on the watch itself, without the tree, because it is the flag that is
    // written to the file.
    ide.Watches()->FindByExpression(QStringLiteral("b.c"))->expandProperties = true;
    ide.DebugStop(false);
    const TIniFile ini(TIDEWindow::WatchesFileName());
    // Two sections for four watches: local and global are not saved, and the numbering counts the
    // saved ones, so "a" is watch1 although it was the third node.
    EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("watch1"), QStringLiteral("watch2")}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("watch1"), QStringLiteral("Expression"), QString()), QStringLiteral("a"));
    // The default is the opposite of the expected value, here and for watch2, so a key missing
    // from the file fails the check.
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("watch1"), QStringLiteral("Expand"), true));
    EXPECT_EQ(ini.ReadString(QStringLiteral("watch2"), QStringLiteral("Expression"), QString()), QStringLiteral("b.c"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("watch2"), QStringLiteral("Expand"), false));
}

// While the program runs, the mouse and the keys cannot open a node of the watch tree: the
// click selects, nothing is requested, the tree never shows the node open; paused, it opens.
TEST(IDEDebugger, TheWatchTreeRefusesAnExpansionWhileRunning) {
    QFile::remove(TIDEWindow::WatchesFileName());
    TDebugSession s;
    s.Start();
    TIDEWindow& ide = *s.Ide.Window;
    s.Pause(QJsonArray{Frame(QStringLiteral("f"), QStringLiteral("file:///tmp/none.js"), 3, 1, 0, QString(),
                             QJsonArray{Scope(QStringLiteral("local"), QStringLiteral("obj:local")),
                                        Scope(QStringLiteral("global"), QStringLiteral("obj:global"))})});
    QTreeWidget* tree = ide.WatchTreeView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 2; }, 5000));
    s.Peer.Event(QStringLiteral("Debugger.resumed"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ide.IsPaused(); }, 5000));
    s.Peer.ClearReceived();
    // Counts the expansions the tree reports, so one that was opened and closed again at once
    // would be seen too, which isExpanded() alone would miss.
    QSignalSpy expanded(tree, &QTreeWidget::itemExpanded);
    QTreeWidgetItem* local = tree->topLevelItem(0);
    ASSERT_EQ(local->childCount(), 1) << "the placeholder";
    const QRect rect = tree->visualItemRect(local);
    // The item's rectangle begins after its indentation, so half an indentation to the left of it
    // lies on the branch sign: with an indentation of 20 the click lands 10 pixels left of the
    // item.
    const QPoint branch(rect.left() - tree->indentation() / 2, rect.center().y());
    const QPoint text(rect.left() + 10, rect.center().y());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, branch);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, text);
    EXPECT_EQ(tree->currentItem(), local) << "the click still selects";
    // The keys by which a QTreeView opens the current item: Right and Plus open it, Asterisk opens
    // it with what is below it. The focus is set before each one, as a key goes to the widget that
    // has it.
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Plus, Qt::Key_Asterisk}) {
        tree->setFocus();
        QTest::keyClick(tree, key);
    }
    QTest::qWait(200);
    EXPECT_EQ(expanded.count(), 0);
    EXPECT_FALSE(local->isExpanded());
    // The watch's own flag is checked besides the tree: were it set, the next pause would fetch
    // the properties without any click.
    EXPECT_FALSE(ide.Watches()->FindByExpression(QStringLiteral("local"))->expandProperties);
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Runtime.getProperties")), 0);

    // Paused again: the same click on the branch opens it and fetches the properties.
    s.Pause(QJsonArray{Frame(QStringLiteral("f"), QStringLiteral("file:///tmp/none.js"), 3, 1, 0, QString(),
                             QJsonArray{Scope(QStringLiteral("local"), QStringLiteral("obj:local"))})});
    // This pause has one scope where the first had two, so a count of 1 shows that the tree has
    // been filled again and is not the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->topLevelItemCount() == 1; }, 5000));
    // The old item belongs to the tree before the pause and must not be used any more. The point
    // of the branch still holds, as local is again the first row.
    local = tree->topLevelItem(0);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, branch);
    EXPECT_TRUE(local->isExpanded());
    EXPECT_TRUE(s.Peer.WaitFor(QStringLiteral("Runtime.getProperties")));
    ide.DebugStop(false);
}

TEST(IDEDebugger, AnyWatchExpressionSurvivesTheFile) {
    // Each entry tries another part of the encoding: double quotes, spaces at both ends that an
    // ini reader could trim, a backslash followed by n together with letters outside ASCII, and a
    // real line break. The last two differ only if the backslash itself is escaped.
    const QStringList expressions{QStringLiteral("a"), QStringLiteral("\"quoted\""), QStringLiteral(" spaced "),
                                  QStringLiteral("x = \"a\\nb\"; // ü ✓"), QStringLiteral("line1\nline2")};
    {
        TWindow ide(TestPorts::FreeLoopbackPort());
        for (const QString& expression : expressions)
            ide.Window->Watches()->AddSelf(new TWatchExpression(expression))->readOnly = false;
        // Saved by a direct call, without a session: neither window connects, so its port just has
        // to be a valid one.
        ide.Window->SaveWatches();
    }
    TWindow ide(TestPorts::FreeLoopbackPort());
    ide.Window->LoadWatches();
    // The exact count shows that saving replaces what the file held before, and it guards the
    // indexing below.
    ASSERT_EQ(ide.Window->Watches()->Count(), expressions.size());
    for (int i = 0; i < expressions.size(); ++i)
        EXPECT_EQ(ide.Window->Watches()->GetObject(i)->expression, expressions[i]);
}

// The inspector's own end of the session: the window answers it as a detach does, with the pauses
// skipped, the debugger disabled and the connection closed, after the hand-over of the event.
TEST(IDEDebugger, TheInspectorsDisconnectDisablesTheDebuggerAndClosesTheConnection) {
    TDebugSession s;
    s.Start();
    s.Peer.ClearReceived();
    s.Peer.Event(QStringLiteral("Debugger.disconnect"), {});
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.disable"), 1, 5000)) << s.Peer.Methods().size();
    // The whole list is compared, so the order is checked and a message too many is seen as well.
    // A terminate text would add an entry with an empty name.
    EXPECT_EQ(s.Peer.Methods(), (std::vector<QString>{QStringLiteral("Debugger.setSkipAllPauses"),
                                                      QStringLiteral("Debugger.disable")}));
    // Counted by the peer when the socket is closed, which is the proof that the window ended the
    // connection and did not merely forget it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.Peer.Disconnects.load() == 1; }, 5000));
    EXPECT_EQ(s.Ide.Stopped, 1);
    EXPECT_FALSE(s.Ide.Window->IsDebugging());
    EXPECT_TRUE(s.Ide.Window->PanelBottom()->isHidden());
    // The window can debug again.
    s.Peer.ClearReceived();
    s.Start();
    s.Ide.Window->DebugStop(false);
}

// A frame without URL whose script id a parse named: a file is read, not fetched; a script that is
// no file is fetched once, and a later pause in it shows the tab that already holds its source.
TEST(IDEDebugger, AFrameWithoutUrlTakesItsParsedScriptAndFetchesASourceOnlyOnce) {
    TDebugSession s;
    s.Start();
    QTemporaryDir dir;
    const QString lib = WriteScript(dir.path() + QStringLiteral("/Sales"), QStringLiteral("lib.js"), 30);
    s.Peer.Event(QStringLiteral("Debugger.scriptParsed"),
                 {{QStringLiteral("scriptId"), QStringLiteral("41")}, {QStringLiteral("url"), FileNameToUriWideStr(lib)}});
    s.Peer.Event(QStringLiteral("Debugger.scriptParsed"),
                 {{QStringLiteral("scriptId"), QStringLiteral("42")}, {QStringLiteral("url"), QStringLiteral("node:internal/timers")}});
    QTest::qWait(100);
    s.Peer.ClearReceived();
    // No URL in the frame: the window has to find it by the script id 41 among the parsed scripts,
    // and then reads lib.js from the disk.
    s.Pause(QJsonArray{Frame(QStringLiteral("run"), QString(), 41, 11, 4)});
    // A request for the source would come with a delay, if at all, so the count of zero means
    // something only after this time.
    QTest::qWait(300);
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Debugger.getScriptSource")), 0);
    ASSERT_TRUE(s.Ide.Window->ActiveEditor());
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetScriptPath(), lib);
    EXPECT_EQ(s.Ide.Window->ActiveEditor()->GetCaretRow(), 11);

    for (int pause = 0; pause < 2; ++pause) {
        // The lines are 2 and then 3, so the paused line checked at the end, 3, can come from the
        // second pause alone.
        s.Pause(QJsonArray{Frame(QStringLiteral("tick"), QString(), 42, 2 + pause, 0)});
        // The peer answers nothing by itself. The answer is given in the first round, and a
        // request in the second would be left open and be counted below.
        if (pause == 0) {
            ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.getScriptSource")));
            const QJsonObject request = s.Peer.Last(QStringLiteral("Debugger.getScriptSource"));
            EXPECT_EQ(request.value("params").toObject().value("scriptId"), QJsonValue(QStringLiteral("42")));
            s.Peer.Answer(request.value("id").toInt(), {{QStringLiteral("scriptSource"), QStringLiteral("a\nb\nc\nd\n")}});
            ASSERT_TRUE(QTest::qWaitFor([&] { return s.Ide.Window->ActiveEditor()->GetScript().startsWith(QLatin1String("a\nb")); }, 5000));
        }
        s.Peer.Event(QStringLiteral("Debugger.resumed"), {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.Ide.Window->IsPaused(); }, 5000));
    }
    QTest::qWait(300);
    EXPECT_EQ(s.Peer.Count(QStringLiteral("Debugger.getScriptSource")), 1) << "the second pause fetches nothing";
    EXPECT_EQ(s.Ide.Window->PausedStack()->GetObject(0)->url, QStringLiteral("node:internal/timers"));
    EXPECT_EQ(s.Ide.Window->PausedLineNumber(), 3);
    s.Ide.Window->DebugStop(false);
}

// The user's watches of the file: the expanded one has its properties fetched at the pause, and
// an expression with double quotes goes out and back escaped; the end of the session keeps both
// as they were.
TEST(IDEDebugger, ALoadedExpandedWatchIsExpandedAndQuotedExpressionsStayEscaped) {
    const QString quoted = QStringLiteral("x[\"k\"]");
    {
        TIniFile ini = DebuggerFiles::EmptiedIni(TIDEWindow::WatchesFileName());
        ini.WriteString(QStringLiteral("watch1"), QStringLiteral("Expression"), QStringLiteral("o"));
        ini.WriteBool(QStringLiteral("watch1"), QStringLiteral("Expand"), true);
        // The expression with quotes is written in its encoded form, as SaveWatches would leave
        // it, while a plain "o" needs no encoding.
        ini.WriteString(QStringLiteral("watch2"), QStringLiteral("Expression"), DebuggerFiles::EncodeValue(quoted));
        ini.WriteBool(QStringLiteral("watch2"), QStringLiteral("Expand"), false);
    }
    TDebugSession s;
    s.Start();
    TIDEWindow& ide = *s.Ide.Window;
    // No LoadWatches is called here: starting the session has read the file.
    ASSERT_EQ(ide.Watches()->Count(), 2);
    s.Peer.ClearReceived();
    s.Pause(QJsonArray{Frame(QStringLiteral("f"), QStringLiteral("file:///tmp/none.js"), 3, 1, 0)});
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Debugger.evaluateOnCallFrame"), 2));
    // Zero means not found; the window's ids start at 100001, so no request can have it. The id is
    // looked up by the expression, because the two evaluations are told apart by nothing else.
    int32_t objectRequest = 0;
    bool sawQuoted = false;
    for (const QString& text : s.Peer.Received()) {
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        // An unescaped double quote in the expression would break the message's JSON, and the
        // parse would fail here.
        ASSERT_TRUE(document.isObject()) << text.toStdString();
        const QJsonObject message = document.object();
        if (message.value("method").toString() != QStringLiteral("Debugger.evaluateOnCallFrame")) continue;
        const QString expression = message.value("params").toObject().value("expression").toString();
        if (expression == QStringLiteral("o")) objectRequest = message.value("id").toInt();
        if (expression == quoted) {
            sawQuoted = true;
            // Compared in the raw text, where the quotes must have their backslashes; the parsed
            // expression above has already lost them.
            EXPECT_TRUE(text.contains(QLatin1String(R"(x[\"k\"])"))) << text.toStdString();
        }
    }
    EXPECT_TRUE(sawQuoted);
    ASSERT_NE(objectRequest, 0);
    // The answer has an object id and the watch is marked as expanded, and these two together make
    // the window ask for the properties without a click.
    s.Peer.Answer(objectRequest, {{QStringLiteral("result"), QJsonObject{{"type", "object"}, {"className", "Object"},
                                                                          {"objectId", "obj:o"}}}});
    ASSERT_TRUE(s.Peer.WaitFor(QStringLiteral("Runtime.getProperties")));
    const QJsonObject properties = s.Peer.Last(QStringLiteral("Runtime.getProperties"));
    EXPECT_EQ(properties.value("params").toObject().value("objectId").toString(), QStringLiteral("obj:o"));
    s.Peer.Answer(properties.value("id").toInt(),
                  {{QStringLiteral("result"), QJsonArray{QJsonObject{{"name", "k"}, {"value", QJsonObject{{"type", "number"}, {"value", 7}}}}}}});
    QTreeWidget* tree = ide.WatchTreeView();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The frame has no scopes, so the two watches are the whole tree and "o" is its first
        // node. Its one child is "k": unlike the local scope, an object gets no "this" added.
        return tree->topLevelItemCount() == 2 && tree->topLevelItem(0)->childCount() == 1 &&
               tree->topLevelItem(0)->child(0)->text(0) == QStringLiteral("k: 7");
    }, 5000));
    EXPECT_TRUE(tree->topLevelItem(0)->isExpanded());
    // An object's value is shown by its class name, without quotes.
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("o: Object"));
    // A pause more and the detach keep the expansion.
    s.Peer.Event(QStringLiteral("Debugger.resumed"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ide.IsPaused(); }, 5000));
    ide.DebugStop(false);
    const TIniFile ini(TIDEWindow::WatchesFileName());
    EXPECT_EQ(ini.ReadString(QStringLiteral("watch1"), QStringLiteral("Expression"), QString()), QStringLiteral("o"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("watch1"), QStringLiteral("Expand"), false));
    // ReadString gives the stored form, still escaped; DecodeValue would turn it back into the
    // expression. The stored text equals the one written before the session, so a load and a save
    // do not escape it twice.
    EXPECT_EQ(ini.ReadString(QStringLiteral("watch2"), QStringLiteral("Expression"), QString()), QStringLiteral(R"(x[\"k\"])"));
    EXPECT_FALSE(ini.ReadBool(QStringLiteral("watch2"), QStringLiteral("Expand"), true));
    QFile file(TIDEWindow::WatchesFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // In the file itself the value has double quotes around it, which ReadString takes off. They
    // are why the quotes inside must be escaped.
    EXPECT_TRUE(file.readAll().contains(R"(Expression="x[\"k\"]")"));
}
