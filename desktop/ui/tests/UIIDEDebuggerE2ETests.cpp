// The IDE window's debugger on the real road: the console runner with "-debug" runs an app of the
// real server program whose timer keeps it alive, in this test's own home, so that its module's
// URL is the IDE's file URL; the IDE sets a breakpoint on the module, pauses there, lists the
// function's variables, steps over a line, reads a watch, stops the runner, and a new runner's
// session sets the saved breakpoint again; a process of another user gets nothing from the runner.
#include "desktop/ui/tests/UIIDEDebuggerTestSupport.h"
#include "desktop/ui/tests/UIE2EClient.h"

#include "Client/tests/v8DebuggerTestClient.h"

#include "server/tests/e2e/E2ESetUp.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.SystemFolder.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestHome.h"
#include "Common/tests/TestProcess.h"

#include <QDirIterator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace UITests;

// The module: the breakpoint goes on the row of "count = before + step;" (row 3 counted from 0).
const QByteArray SModule = "let count = 0;\n"
                           "function tick(step) {\n"
                           "  const before = count;\n"
                           "  count = before + step;\n"
                           "  return count;\n"
                           "}\n"
                           "export class Timer extends App {\n"
                           "  async run() { await new Promise(() => setInterval(() => tick(1), 50)); }\n"
                           "}\n"
                           "// ide-road\n";
constexpr int SBreakRow = 3;

class IDEDebuggerE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        std::unique_ptr<TYRClient> client = LoggedInClient(*Server);
        SystemId = client->Session()->GetSystemId();
        TRef<TApplications> apps(new TApplications(client->Session()));
        auto* app = static_cast<TApplication*>(apps->Add());
        app->SetName(QStringLiteral("Debug.Timer"));
        app->SetLabel(QStringLiteral("Timer"));
        app->SetKind(QStringLiteral("A"));
        const QString source = Sources.path() + QStringLiteral("/index.mjs");
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SModule);
        file.close();
        app->Files()->Add(QStringLiteral("index.mjs"), source);
        app->Save();
    }
    void TearDown() override {
        for (std::thread& runner : Runners)
            if (runner.joinable()) runner.join();
        TServerTest::TearDown();
    }

    // The runner in this test's home, on a thread of its own; its exit code lands in the slot.
    void StartRunner(int& AExitCode, int ATimeoutMs = 180000) {
        const QStringList arguments{QStringLiteral("-host"), QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                                    QStringLiteral("-logintoken"),
                                    EncodeLoginToken(QStringLiteral("root"), Server->RootPassword),
                                    QStringLiteral("-app"), QStringLiteral("Debug.Timer"), QStringLiteral("-debug")};
        Runners.emplace_back([this, arguments, ATimeoutMs, &AExitCode] {
            TToolOptions options;
            options.MergeErrors = true;
            options.TimeoutMs = ATimeoutMs;
            // The engine's own allocations that it keeps to the end are not this program's leaks.
            options.Environment = {{QStringLiteral("LSAN_OPTIONS"),
                                    QStringLiteral("suppressions=" QUORVANE_SOURCE_DIR "/jsbridge/tests/lsan.supp")}};
            const TToolResult run = RunTool(QStringLiteral(QUORVANE_COMMAND_PROGRAM), arguments, options);
            AExitCode = run.TimedOut ? -2 : run.ExitCode;
            const std::lock_guard lock(fOutputLock);
            Output += QString::fromUtf8(run.Output);
            ++fEnded;
        });
    }
    // The last runner started has not ended yet.
    bool RunnerRuns() const { return fEnded.load() < int(Runners.size()); }

    // The waits follow the runner: they last while it runs (a loaded machine starts it slowly) and
    // end once it has ended, bounded below its own limit.
    static constexpr qint64 SRunnerBoundMs = 150000;

    // Starts the window's session once the runner takes it: a runner that is not listening yet
    // makes the window report that it failed to connect, and the next start tries again.
    bool Connect(IDEDebuggerTest::TWindow& AIde) {
        QElapsedTimer timer;
        timer.start();
        while (RunnerRuns() && timer.elapsed() < SRunnerBoundMs) {
            AIde.Window->DebugStart();
            if (QTest::qWaitFor([&] { return AIde.Window->IsDebugging() || !AIde.Window->IsBusy(); }, 30000) &&
                AIde.Window->IsDebugging())
                return true;
            QTest::qWait(200);
        }
        return AIde.Window->IsDebugging();
    }
    // Resumes until the window pauses on the row of the module.
    bool PauseAt(IDEDebuggerTest::TWindow& AIde, const QString& AUrl, int ARow) {
        QElapsedTimer timer;
        timer.start();
        const auto remaining = [&] { return int(std::max<qint64>(0, SRunnerBoundMs - timer.elapsed())); };
        while (remaining() > 0) {
            const bool waited = QTest::qWaitFor(
                [&] { return AIde.Window->IsPaused() || !AIde.Window->IsDebugging() || !RunnerRuns(); }, remaining());
            if (!waited || !AIde.Window->IsPaused()) return false;
            if (AIde.Window->PausedUrl().compare(AUrl, Qt::CaseInsensitive) == 0 &&
                AIde.Window->PausedLineNumber() == ARow)
                return true;
            ++fPausedAt[AIde.Window->PausedUrl() + u':' + QString::number(AIde.Window->PausedLineNumber())];
            AIde.Window->DebugResume();
            // The next pause may come before the window was seen running.
            static_cast<void>(QTest::qWaitFor([&] { return !AIde.Window->IsPaused(); }, 5000));
        }
        return false;
    }
    // The cached module opened in the window's editor and a breakpoint toggled on its row
    // SBreakRow; the editor, null when it did not open.
    static TJavaScriptEditor* ToggleModuleBreakpoint(TIDEWindow& AWindow, const QString& AModule) {
        TJavaScriptEditor* editor = AWindow.GetEditor(-1, AModule, QString(), QString::fromUtf8(SModule));
        if (!editor) return nullptr;
        editor->SetCaretRow(SBreakRow);
        editor->SetCaretCol(0);
        AWindow.ToggleBreakpoint();
        return editor;
    }
    // What the window's client reported and where the waits passed other pauses, one line each.
    std::string Reported(const IDEDebuggerTest::TWindow& AIde) const {
        std::string text;
        for (const auto& error : AIde.Errors)
            text += error.Text.toStdString() + '\n';
        for (const auto& [place, count] : fPausedAt)
            text += "passed " + place.toStdString() + " x" + std::to_string(count) + '\n';
        return text;
    }
    // Ends the runner through a session of its own when the window has none.
    void StopRunner(IDEDebuggerTest::TWindow& AIde) {
        if (!AIde.Window->IsDebugging() && RunnerRuns()) Connect(AIde);
        AIde.Window->DebugStop(true);
        Runners.back().join();
    }
    // The module as the runner caches it, in the cache of its user on the system (whose folder
    // another system of the name, an earlier test's in this home, may have taken).
    QString CachedModule() const {
        const QString system = SystemFolderName({TestHome().Path(QStringLiteral("cache/Quorvane"))},
                                                QStringLiteral("E2E"), SystemId);
        return TestHome().Path(QStringLiteral("cache/Quorvane/%1/root/Apps/Debug/Timer/index.mjs").arg(system));
    }
    QString RunnerOutput() {
        const std::lock_guard lock(fOutputLock);
        return Output;
    }

    QTemporaryDir Sources;
    QString SystemId;
    std::vector<std::thread> Runners;
    std::mutex fOutputLock;
    QString Output;
    std::atomic<int> fEnded{0};
    std::map<QString, int> fPausedAt;
};

TEST_F(IDEDebuggerE2ETest, TheRunnersAppPausesAtABreakpointStepsOverALineAndStopsWithExitCode0) {
    int firstExit = -1;
    StartRunner(firstExit);
    // Where the runner caches the module: it fetches it only once a debugger has come.
    const QString module = CachedModule();
    const QString url = FileNameToUriWideStr(module);

    IDEDebuggerTest::TWindow ide(9222);
    TIDEWindow& window = *ide.Window;
    TJavaScriptEditor* editor = ToggleModuleBreakpoint(window, module);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(window.Breakpoints()->Count(), 1);
    window.Watches()->AddSelf(new TWatchExpression(QStringLiteral("count")))->readOnly = false;

    const bool connected = Connect(ide);
    const bool paused = connected && PauseAt(ide, url, SBreakRow);
    if (!paused) StopRunner(ide);
    ASSERT_TRUE(paused) << (connected ? "connected" : "never connected") << ", at " << window.PausedUrl().toStdString()
                        << ':' << window.PausedLineNumber() << " paused " << ide.Paused << " exit " << firstExit << '\n'
                        << Reported(ide) << RunnerOutput().left(3000).toStdString();
    EXPECT_EQ(window.ActiveEditor(), editor);
    EXPECT_EQ(editor->GetPausedLineNumber(), SBreakRow);
    // "local" lists the function's variables.
    QTreeWidget* tree = window.WatchTreeView();
    QTreeWidgetItem* local = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0) == QStringLiteral("local")) local = tree->topLevelItem(i);
    ASSERT_NE(local, nullptr);
    local->setExpanded(true);
    const auto childTexts = [&] {
        QStringList texts;
        for (int c = 0; c < local->childCount(); ++c)
            texts << local->child(c)->text(0);
        return texts;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return childTexts().contains(QStringLiteral("step: 1")); }, 10000))
        << childTexts().join(u'|').toStdString();
    const QString before = window.Watches()->FindByExpression(QStringLiteral("count"))->value;
    ASSERT_FALSE(before.isEmpty());
    EXPECT_TRUE(childTexts().contains(QStringLiteral("before: ") + before)) << childTexts().join(u'|').toStdString();

    // One line on, the watch reads the new value.
    window.DebugStepOver();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.IsPaused() && window.PausedLineNumber() == SBreakRow + 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window.Watches()->FindByExpression(QStringLiteral("count"))->value ==
                   QString::number(before.toInt() + 1);
        },
        10000));

    // "stop" ends the runner with 0.
    window.DebugStop(true);
    Runners.back().join();
    EXPECT_EQ(firstExit, 0);
    EXPECT_EQ(ide.Stopped, 1);

}

// A breakpoint toggled off at its pause is gone from the run: resumed, the timer runs on.
TEST_F(IDEDebuggerE2ETest, ABreakpointToggledOffDuringTheSessionStopsNoMore) {
    int exitCode = -1;
    StartRunner(exitCode);
    const QString module = CachedModule();
    const QString url = FileNameToUriWideStr(module);
    IDEDebuggerTest::TWindow ide(9222);
    TIDEWindow& window = *ide.Window;
    ASSERT_NE(ToggleModuleBreakpoint(window, module), nullptr);
    const bool paused = Connect(ide) && PauseAt(ide, url, SBreakRow);
    if (!paused) StopRunner(ide);
    ASSERT_TRUE(paused) << Reported(ide) << RunnerOutput().left(3000).toStdString();
    // The script's parse set the breakpoint again: its answer places it in the script.
    const auto ids = [&] {
        std::string text;
        for (const TBreakPoint* breakpoint : *window.Breakpoints())
            text += breakpoint->id.toStdString() + " @" + breakpoint->scriptUrl.toStdString() + ":" +
                    std::to_string(breakpoint->lineNumber) + (breakpoint->verified ? " verified\n" : "\n");
        return text;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window.Breakpoints()->Count() == 1 && window.Breakpoints()->GetObject(0)->verified; }, 10000))
        << ids();
    const std::string placed = ids();
    window.ToggleBreakpoint();
    ASSERT_EQ(window.Breakpoints()->Count(), 0);
    window.DebugResume();
    const bool again = QTest::qWaitFor([&] { return !window.IsPaused(); }, 10000) &&
                       QTest::qWaitFor([&] { return window.IsPaused(); }, 2000);
    EXPECT_FALSE(again) << "paused again at " << window.PausedLineNumber() << "; the breakpoints were\n" << placed;
    window.DebugStop(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !RunnerRuns(); }, 30000));
    Runners.back().join();
}

// "stop" while the program runs (resumed from its first pause, its timer going) ends the runner
// as it does at a pause.
TEST_F(IDEDebuggerE2ETest, StopWhileTheProgramRunsEndsTheRunner) {
    int exitCode = -1;
    StartRunner(exitCode);
    IDEDebuggerTest::TWindow ide(9222);
    TIDEWindow& window = *ide.Window;
    const bool paused = Connect(ide) && QTest::qWaitFor([&] { return window.IsPaused() || !RunnerRuns(); }, 60000) &&
                        window.IsPaused();
    if (!paused) StopRunner(ide);
    ASSERT_TRUE(paused) << Reported(ide) << RunnerOutput().left(3000).toStdString();
    // The start-up stops at a few first statements; resumed until it runs on for a second.
    bool running = false;
    for (int tries = 0; tries < 20 && !running; ++tries) {
        window.DebugResume();
        running = QTest::qWaitFor([&] { return !window.IsPaused(); }, 10000) &&
                  !QTest::qWaitFor([&] { return window.IsPaused(); }, 1000);
    }
    ASSERT_TRUE(running) << "paused again at " << window.PausedUrl().toStdString() << ':' << window.PausedLineNumber();
    window.DebugStop(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !RunnerRuns(); }, 30000)) << RunnerOutput().left(3000).toStdString();
    if (RunnerRuns()) StopRunner(ide);
    Runners.back().join();
    EXPECT_EQ(exitCode, 0) << RunnerOutput().left(3000).toStdString();
}

// The runner's debugger serves its own user only: a process of another user finds the port but
// gets neither the list nor a session at the path the list names, and the runner logs its uid;
// the IDE of the runner's user attaches as before.
TEST_F(IDEDebuggerE2ETest, AnotherUsersProcessIsRefusedAndTheIDEStillAttaches) {
    if (geteuid() != 0) GTEST_SKIP() << "another user needs root";
    int exitCode = -1;
    StartRunner(exitCode);
    std::string path;
    QElapsedTimer timer;
    timer.start();
    TTestFrontEnd own;
    while (path.empty() && RunnerRuns() && timer.elapsed() < SRunnerBoundMs) {
        QTest::qWait(200);
        path = own.TargetPath(9222);
    }
    IDEDebuggerTest::TWindow ide(9222);
    if (path.empty()) StopRunner(ide);
    ASSERT_FALSE(path.empty()) << RunnerOutput().left(3000).toStdString();
    for (const std::string& request :
         {TTestFrontEnd::Get("/json/list"), TTestFrontEnd::UpgradeRequest(path)}) {
        const TOtherUserAnswer answer = RequestAsUser(65534, false, 9222, request);
        EXPECT_EQ(answer.fExit, 0) << "the connection is closed";
        EXPECT_EQ(answer.fBytes, "");
    }
    EXPECT_TRUE(Connect(ide)) << Reported(ide);
    StopRunner(ide);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(RunnerOutput().count(QStringLiteral("The script debugger refused a connection of uid 65534")),
              2)
        << RunnerOutput().left(3000).toStdString();
}

TEST_F(IDEDebuggerE2ETest, ANewRunnersSessionSetsTheSavedBreakpointAgainByUrl) {
    const QString module = CachedModule();
    const QString url = FileNameToUriWideStr(module);
    // A breakpoint toggled in an earlier window, kept in its file only.
    {
        IDEDebuggerTest::TWindow earlier(9222);
        ASSERT_NE(ToggleModuleBreakpoint(*earlier.Window, module), nullptr);
    }
    int exitCode = -1;
    StartRunner(exitCode);
    IDEDebuggerTest::TWindow ide(9222);
    TIDEWindow& window = *ide.Window;
    // Opening the script reads its file.
    window.LoadBreakpoints(module, QString());
    ASSERT_EQ(window.Breakpoints()->Count(), 1);
    EXPECT_EQ(window.Breakpoints()->GetObject(0)->scriptId, -1);
    EXPECT_EQ(window.Breakpoints()->GetObject(0)->lineNumber, SBreakRow);
    ASSERT_TRUE(Connect(ide)) << Reported(ide);
    const bool paused = PauseAt(ide, url, SBreakRow);
    ASSERT_EQ(window.Breakpoints()->Count(), 1);
    EXPECT_EQ(window.Breakpoints()->GetObject(0)->scriptUrl, url);
    window.DebugStepOver();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.IsPaused() && window.PausedLineNumber() == SBreakRow + 1; }, 10000));
    window.DebugStop(true);
    Runners.back().join();
    EXPECT_TRUE(paused);
    EXPECT_EQ(exitCode, 0) << RunnerOutput().left(3000).toStdString();
}

// A started session begins paused at the first statement the runner runs after the start-up,
// though the runner waits for no debugger; a watch kept expanded in the watches file is evaluated there with its properties
// listed, and the end of the session keeps it expanded.
TEST_F(IDEDebuggerE2ETest, AStartedSessionBeginsPausedAtTheFirstStatementWithTheExpandedWatchListed) {
    {
        TIniFile ini = DebuggerFiles::EmptiedIni(TIDEWindow::WatchesFileName());
        ini.WriteString(QStringLiteral("watch1"), QStringLiteral("Expression"), DebuggerFiles::EncodeValue(QStringLiteral("Math")));
        ini.WriteBool(QStringLiteral("watch1"), QStringLiteral("Expand"), true);
        ini.WriteString(QStringLiteral("watch2"), QStringLiteral("Expression"),
                        DebuggerFiles::EncodeValue(QStringLiteral("({k: 5})[\"k\"]")));
        ini.WriteBool(QStringLiteral("watch2"), QStringLiteral("Expand"), false);
    }
    int exitCode = -1;
    StartRunner(exitCode);
    IDEDebuggerTest::TWindow ide(9222);
    TIDEWindow& window = *ide.Window;
    const bool connected = Connect(ide);
    const bool paused = connected && QTest::qWaitFor([&] { return window.IsPaused() || !RunnerRuns(); }, 60000) &&
                        window.IsPaused();
    if (!paused) StopRunner(ide);
    ASSERT_TRUE(paused) << (connected ? "connected" : "never connected") << '\n' << Reported(ide)
                        << RunnerOutput().left(3000).toStdString();
    EXPECT_EQ(ide.Paused, 1);
    ASSERT_GE(window.PausedStack()->Count(), 1);
    EXPECT_GE(window.PausedStack()->GetObject(0)->scriptId, 0);
    EXPECT_GE(window.PausedLineNumber(), 0);

    TWatchExpression* math = window.Watches()->FindByExpression(QStringLiteral("Math"));
    TWatchExpression* quoted = window.Watches()->FindByExpression(QStringLiteral("({k: 5})[\"k\"]"));
    ASSERT_TRUE(math && quoted);
    ASSERT_TRUE(QTest::qWaitFor([&] { return math->properties->FindByExpression(QStringLiteral("PI")) != nullptr; }, 10000))
        << math->value.toStdString() << " type " << math->type.toStdString();
    EXPECT_TRUE(math->expandProperties);
    EXPECT_TRUE(QTest::qWaitFor([&] { return quoted->value == QStringLiteral("5"); }, 10000)) << quoted->value.toStdString();
    QTreeWidget* tree = window.WatchTreeView();
    QTreeWidgetItem* node = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(0).startsWith(QLatin1String("Math"))) node = tree->topLevelItem(i);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_GT(node->childCount(), 1);

    window.DebugStop(true);
    Runners.back().join();
    EXPECT_EQ(exitCode, 0);
    const TIniFile ini(TIDEWindow::WatchesFileName());
    EXPECT_EQ(DebuggerFiles::DecodeValue(ini.ReadString(QStringLiteral("watch1"), QStringLiteral("Expression"), QString())),
              QStringLiteral("Math"));
    EXPECT_TRUE(ini.ReadBool(QStringLiteral("watch1"), QStringLiteral("Expand"), false));
    EXPECT_EQ(DebuggerFiles::DecodeValue(ini.ReadString(QStringLiteral("watch2"), QStringLiteral("Expression"), QString())),
              QStringLiteral("({k: 5})[\"k\"]"));
}

} // namespace
