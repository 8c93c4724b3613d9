// Tests of the channel between the server and a console runner: its layout, the start, arguments
// and results through files, the areas' limits, the quit.
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.Utils.h"
#include "Common/tests/TestFiles.h"
#include "Common/tests/TestHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;
using TestFiles::MessageOf;

const QString Program = QStringLiteral(QUORVANE_TEST_RUNNER);

// Measured on the steady clock, so a change of the system time cannot upset the bounds in the
// tests.
int64_t MillisecondsSince(TClock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// True when the process has ended (or is gone) within the time.
bool Ended(pid_t pid, int milliseconds = 10000) {
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    // ESRCH means that there is no such process, so it counts as ended; other failures count as
    // not ended.
    if (pidfd < 0) return errno == ESRCH;
    pollfd entry{pidfd, POLLIN, 0};
    // A pidfd becomes readable when its process terminates, even before it is reaped. A time of 0
    // makes this a question about the present moment.
    const bool ended = poll(&entry, 1, milliseconds) == 1;
    close(pidfd);
    return ended;
}

// On Linux POSIX shared memory appears as files under /dev/shm, so a name left behind shows up
// there.
bool NameExists(const QString& name) {
    return QFile::exists(QStringLiteral("/dev/shm/") + name);
}

// A new ID for each channel keeps tests that run side by side from meeting on one name; this form
// has no braces or hyphens.
QString NewChannelID() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

QByteArray CommandLineOf(pid_t pid) {
    return TestFiles::ReadFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
}

} // namespace

TEST(SharedData, LayoutIsTheChannelsOwn) {
    struct TRow {
        const char* field;
        size_t offset;
        size_t expected;
    };
    // Server and runner map the same bytes, so a field that moves breaks the exchange between
    // them. The text areas follow from the offsets: command (32776 - 6) / 2 = 16385 units, args
    // and result 131073 each, meta (573454 - 557068) / 2 = 8193. Each is one unit longer than its
    // longest text, for the closing zero.
    const TRow rows[] = {
        {"pid", offsetof(TSharedData, Pid), 0},        {"flags", offsetof(TSharedData, Flags), 4},
        {"status", offsetof(TSharedData, Status), 5},  {"command", offsetof(TSharedData, Command), 6},
        {"args", offsetof(TSharedData, Args), 32776},  {"result", offsetof(TSharedData, Result), 294922},
        {"meta", offsetof(TSharedData, Meta), 557068}, {"padding", offsetof(TSharedData, Padding), 573454},
        {"size", sizeof(TSharedData), 573456},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.field);
        EXPECT_EQ(row.offset, row.expected);
    }
    const TProcessCommunicatorTimeouts defaults;
    EXPECT_EQ(defaults.StartWait, 10000u);
    EXPECT_EQ(defaults.AliveWait, 1000u);
}

// A channel with short waits, a view of its block as a runner sees it, and the check that
// nothing of it is left when it is gone.
class ProcessCommunicationTest : public ::testing::Test {
protected:
    QString fID = NewChannelID();
    std::unique_ptr<TProcessCommunicator> fChannel;
    std::unique_ptr<TSharedMemory> fView;
    // Points into the mapping held by fView and is not to be used once that is reset.
    TSharedData* fBlock = nullptr;

    void SetUp() override {
        fChannel = std::make_unique<TProcessCommunicator>(fID);
        // Start wait, alive wait and quit wait in milliseconds, kept short so that tests of dead
        // and hung runners end soon.
        fChannel->SetTimeouts({3000, 150, 2000});
        int error = 0;
        // The channel's constructor creates the block, so it has to run before the block can be
        // opened by name.
        fView = TSharedMemory::Open(fID, sizeof(TSharedData), error);
        ASSERT_TRUE(fView) << error;
        fBlock = static_cast<TSharedData*>(fView->View());
    }

    void TearDown() override {
        // Read first because the next line unmaps the block. Zero means that no runner is
        // recorded, and it must never reach kill, which would take 0 as the test's own process
        // group.
        const pid_t pid = pid_t(fBlock->Pid);
        fView.reset();
        // The end of the channel removes the block and both events, which the loop below checks by
        // name.
        fChannel.reset();
        for (const QString& suffix : {QString(), QStringLiteral("Command"), QStringLiteral("Result")})
            EXPECT_FALSE(NameExists(fID + suffix)) << qPrintable(suffix);
        // A runner told to "quit" goes by itself; one that misbehaved is ended here.
        if (pid != 0 && !Ended(pid, 3000)) kill(pid, SIGKILL);
    }

    // Asks for a result but no error text, so an error from the runner comes out of here as an
    // exception. The programArgs are arguments for starting the runner, not part of the command.
    QString Send(const QString& command, const QString& args = QString(),
                 const QStringList& programArgs = {}) {
        QString result;
        fChannel->SendCommand(Program, programArgs, command, args, true, &result);
        return result;
    }
};

TEST_F(ProcessCommunicationTest, FirstCommandStartsTheRunnerWithTheChannel) {
    const TDateTime constructed = fChannel->ProcessRunAt();
    EXPECT_GT(constructed, 0.0);
    // Creating the channel starts nothing; the runner comes with the first command.
    EXPECT_EQ(fBlock->Pid, 0u);
    QString result;
    QString meta;
    fChannel->SendCommand(Program, {QStringLiteral("-x"), QStringLiteral("two words")},
                          QStringLiteral("argv"), QString(), true, &result, &meta);
    // The runner answers with its own arguments, one to a line: the switch and channel ID come
    // first, then the caller's. "two words" stays one argument, so nothing splits it at the blank.
    EXPECT_EQ(result, QStringLiteral("-apprunner\n") + fID + QStringLiteral("\n-x\ntwo words"));
    EXPECT_TRUE(meta.isEmpty());
    EXPECT_EQ(fBlock->Status, TSharedData::ResultInMemory);
    // The Need flags follow the pointers passed: result and meta were given and error was not, so
    // NeedError is absent.
    EXPECT_EQ(fBlock->Flags, TSharedData::ArgsInMemory | TSharedData::NeedResult | TSharedData::NeedMeta);
    EXPECT_NE(fBlock->Pid, 0u);
    EXPECT_TRUE(fChannel->IsProcessAlive());
    EXPECT_GE(fChannel->ProcessRunAt(), constructed);

    // The same runner serves the next command.
    const uint32_t pid = fBlock->Pid;
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("again")), QStringLiteral("again"));
    EXPECT_EQ(fBlock->Pid, pid);

    fChannel->EndProcess(true);
    EXPECT_EQ(fBlock->Pid, 0u);
    EXPECT_EQ(fChannel->ProcessRunAt(), 0.0);
    EXPECT_TRUE(Ended(pid_t(pid)));
    EXPECT_EQ(fBlock->Status, TSharedData::Terminate);
}

TEST_F(ProcessCommunicationTest, ArgumentsBeyondTheAreaTravelThroughAFileTheRunnerDeletes) {
    struct TRow {
        qsizetype units;
        uint8_t flag;
    };
    // 131072 units just fill the area, whose last unit is for the closing zero; one more sends the
    // text through a file.
    for (const TRow row : {TRow{131072, TSharedData::ArgsInMemory}, TRow{131073, TSharedData::ArgsInFile}}) {
        SCOPED_TRACE(row.units);
        const QString args(row.units, u'a');
        EXPECT_EQ(Send(QStringLiteral("echo"), args), args);
        // The mask keeps the two flags that tell where the arguments are and drops the Need flags,
        // which vary with the call.
        EXPECT_EQ(fBlock->Flags & (TSharedData::ArgsInMemory | TSharedData::ArgsInFile), row.flag);
        if (row.flag != TSharedData::ArgsInFile) continue;
        // In this case the area holds the path of the file in place of the arguments.
        const QString path = QString::fromUtf16(fBlock->Args);
        EXPECT_TRUE(path.startsWith(QDir::tempPath())) << qPrintable(path);
        EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(ProcessCommunicationTest, ResultsBeyondTheAreaComeBackThroughAFileTheServerDeletes) {
    struct TRow {
        int units;
        uint8_t status;
    };
    for (const TRow row :
         {TRow{131072, TSharedData::ResultInMemory}, TRow{131073, TSharedData::ResultInFile}}) {
        SCOPED_TRACE(row.units);
        // The command's argument is the length of the answer wanted, so the two rows lie on either
        // side of the limit, as for the arguments.
        EXPECT_EQ(Send(QStringLiteral("long"), QString::number(row.units)), QString(row.units, u'r'));
        EXPECT_EQ(fBlock->Status, row.status);
        if (row.status == TSharedData::ResultInFile) {
            // The block still holds the path after the call, and the file itself is already gone.
            EXPECT_FALSE(QFile::exists(QString::fromUtf16(fBlock->Result)));
        }
    }
}

TEST_F(ProcessCommunicationTest, ErrorsAndMetaAreCutToTheirAreas) {
    QString result;
    QString meta;
    QString error;
    fChannel->SendCommand(Program, {}, QStringLiteral("error"), QStringLiteral("it failed"), true, &result,
                          &meta, &error);
    EXPECT_EQ(fBlock->Status, TSharedData::ErrorInMemory);
    EXPECT_EQ(error, QStringLiteral("it failed"));
    EXPECT_TRUE(result.isEmpty());
    // With an error the caller's meta stays empty although the runner wrote one; the next check
    // finds it in the block.
    EXPECT_TRUE(meta.isEmpty());
    EXPECT_EQ(QString::fromUtf16(fBlock->Meta), QStringLiteral("meta of error")) << "sent, not read";

    fChannel->SendCommand(Program, {}, QStringLiteral("longmeta"), QStringLiteral("9000"), true, nullptr,
                          &meta);
    // 9000 characters were sent and 8192 arrive: the rest is dropped without an error.
    EXPECT_EQ(meta, QString(8192, u'm'));
    fChannel->SendCommand(Program, {}, QStringLiteral("longerror"), QStringLiteral("140000"), true, nullptr,
                          nullptr, &error);
    EXPECT_EQ(error, QString(131072, u'e'));
    // The cut leaves room for the closing zero: 140000 characters become 131072, and the unit
    // after them ends the text.
    EXPECT_EQ(fBlock->Result[131072], u'\0');
}

TEST_F(ProcessCommunicationTest, QuitInCapitalsEndsTheLoop) {
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("x")), QStringLiteral("x"));
    // Taken while the runner is known to be up, since the command that follows ends it.
    const pid_t pid = pid_t(fBlock->Pid);
    // The word is matched without regard to case; the answer is an empty result, not an error.
    EXPECT_EQ(Send(QStringLiteral("QUIT")), QString());
    EXPECT_EQ(fBlock->Status, TSharedData::Terminate);
    EXPECT_TRUE(Ended(pid));
}

TEST_F(ProcessCommunicationTest, SendErrorBeforeTheLoopReachesTheWaitingServer) {
    QString result;
    QString error;
    // The runner reports its error before it takes any command, and the server, which is waiting
    // for the answer to "echo", gets that error in its place.
    fChannel->SendCommand(Program, {QStringLiteral("-senderror"), QStringLiteral("Login failed")},
                          QStringLiteral("echo"), QStringLiteral("x"), true, &result, nullptr, &error);
    EXPECT_EQ(error, QStringLiteral("Login failed"));
    EXPECT_TRUE(result.isEmpty());
    // An error the caller did not ask for is raised, not dropped.
    EXPECT_EQ(MessageOf<EServerError>([&] {
                  Send(QStringLiteral("echo"), QString(),
                       {QStringLiteral("-senderror"), QStringLiteral("unasked")});
              }),
              QStringLiteral("unasked"));
}

TEST_F(ProcessCommunicationTest, ARunnerKilledBetweenCommandsIsReplaced) {
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("first")), QStringLiteral("first"));
    const pid_t first = pid_t(fBlock->Pid);
    kill(first, SIGKILL);
    // Without this wait the next command could reach the runner while it is still dying, and the
    // test would cover another case.
    ASSERT_TRUE(Ended(first));
    const auto start = TClock::now();
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("second")), QStringLiteral("second"));
    // The command goes out first, and only when the alive wait of 150 ms passes without an answer
    // does the channel look at the process and start another.
    EXPECT_GE(MillisecondsSince(start), 150) << "found dead after the alive wait";
    EXPECT_NE(pid_t(fBlock->Pid), first);
}

TEST_F(ProcessCommunicationTest, ARunnerDyingThreeTimesBeforeTakingTheCommandFailsIt) {
    fChannel->SetTimeouts({400, 50, 2000});
    const auto start = TClock::now();
    EXPECT_EQ(
        MessageOf<EServerError>([&] { Send(QStringLiteral("echo"), {}, {QStringLiteral("-dieatstart")}); }),
        Program + QStringLiteral(" wroker process is dead and cannot be restarted!"));
    // Each fresh runner is given the start wait before it is checked.
    EXPECT_GE(MillisecondsSince(start), 3 * 400);
    // The dead runner's number is cleared, so the next command starts afresh, this time without
    // the switch that made the runners die.
    EXPECT_EQ(fBlock->Pid, 0u);
    // The channel still works afterwards.
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("x")), QStringLiteral("x"));
}

// What a runner did with a command before it died may have happened: the command fails with the
// death's error and goes to no other runner.
TEST_F(ProcessCommunicationTest, ACommandTakenByARunnerThatDiesIsNeverSentAgain) {
    fChannel->SetTimeouts({400, 50, 2000});
    const QString done = TestHome().Path(QStringLiteral("append-") + NewGuid());
    // Removes the file also when a failed assertion leaves the test early.
    const TScopeGuard remove([&] { QFile::remove(done); });
    struct TRow {
        const char* name;
        QString command;
        QString args;
    };
    // One runner dies after its work has left a trace, the other before doing anything. The server
    // cannot tell the two apart, so both must fail in the same way.
    for (const TRow& row : {TRow{"died after its work", QStringLiteral("append"), done},
                            TRow{"died at once", QStringLiteral("die"), QString()}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MessageOf<EServerError>([&] { Send(row.command, row.args); }),
                  Program + QStringLiteral(" wroker process is dead and cannot be restarted!"));
        EXPECT_EQ(fBlock->Pid, 0u);
        EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("next")), QStringLiteral("next"));
    }
    // The runner appends a line for each run, so a repeated command would give two.
    EXPECT_EQ(TestFiles::ReadFile(done), QByteArray("done\n")) << "run once";
}

// A run past its limit, or one that a stop of the runs reaches, ends its runner and raises the
// text it was given; the channel's next command starts a new runner.
TEST_F(ProcessCommunicationTest, ARunPastItsLimitOrAStopEndsItsRunnerWithTheText) {
    // Milliseconds, and the text to raise when they have passed.
    const TRunLimit limit{300, QStringLiteral("past the limit")};
    auto start = TClock::now();
    EXPECT_EQ(MessageOf<EServerError>([&] {
                  fChannel->SendCommand(Program, {}, QStringLiteral("hang"), {}, true, nullptr, nullptr,
                                        nullptr, limit);
              }),
              QStringLiteral("past the limit"));
    EXPECT_GE(MillisecondsSince(start), 300);
    // A wide upper bound: it tells an ended run from one that hangs on, without failing on a slow
    // machine.
    EXPECT_LT(MillisecondsSince(start), 8000);
    EXPECT_EQ(fBlock->Pid, 0u);
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("after the limit")),
              QStringLiteral("after the limit"));
    // Kept for the check after the stop, when the channel has already let go of this runner.
    const pid_t served = pid_t(fBlock->Pid);

    // The stop ends a run that has no limit of its own after the grace, and refuses new runs.
    const TScopeGuard resume([] { TProcessCommunicator::ResumeRuns(); });
    QString stopped;
    start = TClock::now();
    // A second thread is needed because Send blocks until the stop ends the run. The text it
    // stores is read only after the join.
    std::thread hanging([&] { stopped = MessageOf<EServerError>([&] { Send(QStringLiteral("hang")); }); });
    // Gives the hanging run time to begin, so that the stop meets it under way and not before its
    // start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    TProcessCommunicator::EndRunsAfter(400, QStringLiteral("the server stops"));
    // A later, longer grace does not move the end.
    TProcessCommunicator::EndRunsAfter(60000, QStringLiteral("another stop"));
    hanging.join();
    // The first stop keeps its text as well as its time; nothing of the second call shows.
    EXPECT_EQ(stopped, QStringLiteral("the server stops"));
    // 200 ms of sleep and 400 ms of grace: the run is given its full grace before it is ended.
    EXPECT_GE(MillisecondsSince(start), 600);
    EXPECT_LT(MillisecondsSince(start), 8000);
    EXPECT_TRUE(Ended(served, 0)) << "the hanging runner was ended";
    EXPECT_EQ(MessageOf<EServerError>([&] { Send(QStringLiteral("echo"), QStringLiteral("x")); }),
              QStringLiteral("the server stops"));
    // One-shot runs are refused by the same stop, although they use no channel.
    EXPECT_EQ(MessageOf<EServerError>(
                  [&] { TProcessCommunicator::RunProcessAndWait(Program, {QStringLiteral("-sleep")}); }),
              QStringLiteral("the server stops"));
    TProcessCommunicator::ResumeRuns();
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("resumed")), QStringLiteral("resumed"));
}

TEST(ProcessCommunicator, AOneShotRunPastItsLimitOrAStopIsEnded) {
    const TScopeGuard resume([] { TProcessCommunicator::ResumeRuns(); });
    struct TRow {
        const char* name;
        TRunLimit limit;
        uint32_t grace; // 0: no stop
        QString text;
    };
    // The first row has a limit and no stop, the second a stop and an empty limit, which sets no
    // bound of its own.
    const TRow rows[] = {
        {"limit",
         {300, QStringLiteral("one-shot past its limit")},
         0,
         QStringLiteral("one-shot past its limit")},
        {"stop", {}, 300, QStringLiteral("stopping one-shot runs")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Lifts the stop that an earlier row may have set, so that each row starts from the same
        // state.
        TProcessCommunicator::ResumeRuns();
        if (row.grace != 0) TProcessCommunicator::EndRunsAfter(row.grace, row.text);
        const auto start = TClock::now();
        EXPECT_EQ(MessageOf<EServerError>([&] {
                      TProcessCommunicator::RunProcessAndWait(Program, {QStringLiteral("-sleep")}, row.limit);
                  }),
                  row.text);
        EXPECT_GE(MillisecondsSince(start), 300);
        EXPECT_LT(MillisecondsSince(start), 8000);
    }
    TProcessCommunicator::ResumeRuns();
    // A run within its limit waits for its end.
    TProcessCommunicator::RunProcessAndWait(Program, {QStringLiteral("-nothing")},
                                            {60000, QStringLiteral("never")});
}

TEST_F(ProcessCommunicationTest, SendWithoutWaitReturnsAndAHungRunnerIsEndedBeforeTheNextStarts) {
    fChannel->SetTimeouts({3000, 150, 300});
    auto start = TClock::now();
    // False for the wait: the call returns after handing the command over and brings no result
    // back.
    fChannel->SendCommand(Program, {}, QStringLiteral("hang"), QString(), false);
    EXPECT_LT(MillisecondsSince(start), 2000);
    // The runner has taken the command when it has reset the command event.
    int error = 0;
    const auto command = TSharedEvent::Open(fID + QStringLiteral("Command"), error);
    ASSERT_TRUE(command);
    // Up to 400 times 25 ms, ten seconds in all. Going on sooner could end the runner before it
    // took the command, and then it would not be hanging.
    for (int i = 0; i < 400 && command->IsSignaled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_FALSE(command->IsSignaled());
    // Read before EndProcess, which clears the field.
    const pid_t hung = pid_t(fBlock->Pid);
    fChannel->EndProcess(true);
    start = TClock::now();
    EXPECT_EQ(Send(QStringLiteral("echo"), QStringLiteral("after")), QStringLiteral("after"));
    // The old runner was told to quit but hangs, so the new start waits the 300 ms of the quit
    // wait, ends it and only then goes on.
    EXPECT_GE(MillisecondsSince(start), 300) << "the quit wait";
    EXPECT_TRUE(Ended(hung, 0));
    EXPECT_NE(pid_t(fBlock->Pid), hung);
}

TEST_F(ProcessCommunicationTest, BadAnswersGiveClearErrors) {
    struct TRow {
        const char* answer;
        const char* expected;
    };
    // The number is the status that the runner is to answer with, and the rest is its result text.
    // Status 2 makes the server take that text as the path of a result file, and here there is
    // none.
    const TRow rows[] = {
        {"4 ", "ProcessCommunicator => Unexpected answer status 4 from \"%s\""},
        {"9 ", "ProcessCommunicator => Unexpected answer status 9 from \"%s\""},
        {"2 /nonexistent/result.~tmp", "Cannot open file \"/nonexistent/result.~tmp\"."},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.answer);
        // Caught as the base class, because the rows need not raise the same kind of error.
        const QString message =
            MessageOf<Exception>([&] { Send(QStringLiteral("status"), QString::fromUtf8(row.answer)); });
        // Only the beginning is compared, as the message about the file may go on with the
        // system's reason.
        EXPECT_TRUE(
            message.startsWith(QString::fromUtf8(row.expected).replace(QStringLiteral("%s"), Program)))
            << qPrintable(message);
        // Each row ends its runner by force, so the next starts a new one and meets no leftover of
        // a bad answer.
        const pid_t pid = pid_t(fBlock->Pid);
        fChannel->EndProcess(false);
        kill(pid, SIGKILL);
        EXPECT_TRUE(Ended(pid));
    }
    // 16384 characters fill the command area beside its closing zero. Unlike arguments, a longer
    // command has no way through a file and is refused.
    EXPECT_EQ(MessageOf<EServerError>([&] { Send(QString(16385, u'c')); }),
              QStringLiteral("ProcessCommunicator => The command is longer than 16384 characters"));
}

TEST_F(ProcessCommunicationTest, TheLoginTokenStaysOffTheCommandLine) {
    // Operations must be in the log for the start of the process to be written there at all.
    LogSettings().fLogLevel = TLogLevels{llError, llOperation};
    const TScopeGuard restore([] { LogSettings() = TLogSettings(); });
    const QString token = QStringLiteral("c2VjcmV0LXRva2Vu");
    // The runner gives back the token it received, so it did arrive, though by another way than
    // its arguments.
    EXPECT_EQ(Send(QStringLiteral("token"), QString(), {QStringLiteral("-LoginToken"), token}), token);
    const QByteArray commandLine = CommandLineOf(pid_t(fBlock->Pid));
    // An empty read would let the next check pass without having looked at anything.
    EXPECT_FALSE(commandLine.isEmpty());
    EXPECT_FALSE(commandLine.contains(token.toUtf8()));
    // Brings the entries into the file, which is read directly below.
    Log()->Save();
    const QString log = QString::fromUtf8(TestFiles::ReadFile(dynamic_cast<TLog*>(Log())->FileName()));
    EXPECT_TRUE(log.contains(QStringLiteral("ProcessCommunicator.RunProcess \"") + Program +
                             QStringLiteral("\" -apprunner ") + fID + QStringLiteral(" -LoginToken ****")))
        << qPrintable(log);
    EXPECT_FALSE(log.contains(token));
}

TEST(ProcessCommunicator, AnExistingNameFailsTheChannelAndLeavesNothingOfItsOwn) {
    const QString id = NewChannelID();
    {
        TProcessCommunicator first(id);
        // 17 is EEXIST on Linux. The constructor that fails must not remove names it did not
        // create, for they belong to the first channel.
        EXPECT_EQ(MessageOf<EServerError>([&] { TProcessCommunicator second(id); }),
                  QStringLiteral("Failed to create shared memory at \"") + id +
                      QStringLiteral("\". Error: 17"));
        EXPECT_TRUE(NameExists(id)) << "the first channel keeps its names";
    }
    const QString other = NewChannelID();
    int error = 0;
    // Only the event for results is taken, so the block can still be created. The constructor has
    // to undo what it made before it raises, which the checks on the other two names show.
    auto taken = TSharedEvent::Create(other + QStringLiteral("Result"), error);
    ASSERT_TRUE(taken);
    EXPECT_EQ(MessageOf<EServerError>([&] { TProcessCommunicator channel(other); }),
              QStringLiteral("Failed to create named events/semaphores for \"") + other +
                  QStringLiteral("\". Error: 17"));
    EXPECT_FALSE(NameExists(other));
    EXPECT_FALSE(NameExists(other + QStringLiteral("Command")));
    // A runner cannot open a channel that nobody created. The 34 characters compared end just
    // before the quoted name, and the listener raises EClientError where the server side raises
    // EServerError.
    EXPECT_EQ(
        MessageOf<EClientError>([&] { TProcessCommunicatorListener listener(NewChannelID()); }).left(34),
        QStringLiteral("Failed to create shared memory at "));
}

TEST(ProcessCommunicator, TheRunnerOpensOnlyItsUsersPrivateChannel) {
    const QString id = NewChannelID();
    TProcessCommunicator channel(id);
    // Each of the three objects opened up to others refuses the channel; back at 0600 it opens.
    struct TRow {
        QString suffix;
        QString text;
    };
    const TRow rows[] = {
        {QString(), QStringLiteral("Failed to create shared memory at \"") + id + QStringLiteral("\". Error: 13")},
        {QStringLiteral("Command"),
         QStringLiteral("Failed to create named events/semaphores for \"") + id + QStringLiteral("\". Error: 13")},
        {QStringLiteral("Result"),
         QStringLiteral("Failed to create named events/semaphores for \"") + id + QStringLiteral("\". Error: 13")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(qPrintable(row.suffix));
        const QByteArray file = QFile::encodeName(QStringLiteral("/dev/shm/") + id + row.suffix);
        // 0644 adds read access for group and others. The owner could still open the object, so
        // the refusal comes from a check of its mode.
        ASSERT_EQ(chmod(file.constData(), 0644), 0);
        EXPECT_EQ(MessageOf<EClientError>([&] { TProcessCommunicatorListener listener(id); }), row.text);
        // Put back before the next row, so that each row tests one object alone.
        ASSERT_EQ(chmod(file.constData(), 0600), 0);
    }
    // Passes by not raising: with all three back at 0600 the same channel opens.
    TProcessCommunicatorListener listener(id);
}

TEST(ProcessCommunicator, AnArgumentsFileOutsideTheRunnersTemporaryFolderIsNeitherReadNorDeleted) {
    const QString id = NewChannelID();
    TProcessCommunicator channel(id);
    int error = 0;
    // The test plays the server by hand through its own view and events, because SendCommand would
    // never name a file outside the folder.
    auto view = TSharedMemory::Open(id, sizeof(TSharedData), error);
    auto command = TSharedEvent::Open(id + QStringLiteral("Command"), error);
    auto result = TSharedEvent::Open(id + QStringLiteral("Result"), error);
    ASSERT_TRUE(view && command && result) << error;
    auto* block = static_cast<TSharedData*>(view->View());
    const QString outside = TestHome().Path(QStringLiteral("home/") + id + QStringLiteral(".json"));
    TestFiles::WriteFile(outside, "{}");

    QString seen = QStringLiteral("(not called)");
    // The runner's loop runs on a thread of this process and stays in OnCommand until "quit"
    // arrives.
    std::thread runner([&] {
        TProcessCommunicatorListener listener(id);
        listener.OnCommand([&](const QString&, const QString& args, QString* res, QString*, QString*) {
            seen = args;
            // res is tested because the pointer depends on whether the caller asked for a result.
            if (res) *res = QStringLiteral("ran");
        });
    });
    const auto ask = [&](const QString& commandText, uint8_t flags, const QString& args) {
        // The areas are zeroed first because the copies below bring no closing zero, and a shorter
        // text would otherwise run on into the previous one.
        std::fill(std::begin(block->Command), std::end(block->Command), u'\0');
        std::fill(std::begin(block->Args), std::end(block->Args), u'\0');
        std::copy(commandText.utf16(), commandText.utf16() + commandText.size(), block->Command);
        std::copy(args.utf16(), args.utf16() + args.size(), block->Args);
        block->Flags = flags;
        block->Status = TSharedData::None;
        // Must come before the signal: an old signal would end the wait at once, and a reset after
        // the command was sent could wipe out the answer.
        result->Reset();
        command->Signal();
        return result->Wait(10000) == TSyncWait::Signaled;
    };
    ASSERT_TRUE(ask(QStringLiteral("app"), TSharedData::ArgsInFile | TSharedData::NeedResult | TSharedData::NeedError,
                    outside));
    EXPECT_EQ(block->Status, TSharedData::ErrorInMemory);
    EXPECT_EQ(QString::fromUtf16(block->Result), QStringLiteral("The path \"") + outside +
                                                     QStringLiteral("\" lies outside the folder \"") +
                                                     Environment().fTempDir + QStringLiteral("\""));
    // The path was refused before the handler was called, so the command did not run with missing
    // arguments either.
    EXPECT_EQ(seen, QStringLiteral("(not called)"));
    EXPECT_TRUE(QFile::exists(outside));
    // Climbing out of the folder by ".." is refused the same way.
    ASSERT_TRUE(ask(QStringLiteral("app"), TSharedData::ArgsInFile | TSharedData::NeedResult,
                    Environment().fTempDir + QStringLiteral("../") + outside.mid(1)));
    EXPECT_EQ(block->Status, TSharedData::ErrorInMemory);
    EXPECT_TRUE(QFile::exists(outside));
    // Ends the runner's loop; without it the join below would wait for ever.
    ASSERT_TRUE(ask(QStringLiteral("quit"), 0, QString()));
    runner.join();
}

TEST(ProcessCommunicator, StartFailuresAreReported) {
    const QString missing = QStringLiteral("/nonexistent/quorvane.command");
    // 2 is ENOENT on Linux: the caller learns at once that the program could not be started and
    // gets no process number.
    EXPECT_EQ(MessageOf<EServerError>([&] { TProcessCommunicator::RunProcess(missing, {}); }),
              QStringLiteral("ProcessCommunicator => Failed to create process \"") + missing +
                  QStringLiteral("\". Error: 2"));
    // With the launcher switched on, RunProcess fails with ENOSYS even for a program that exists.
    // The switch is global, so the guard turns it off again.
    SetUseProcessLauncher(true);
    const TScopeGuard off([] { SetUseProcessLauncher(false); });
    EXPECT_EQ(MessageOf<EServerError>([&] { TProcessCommunicator::RunProcess(Program, {}); }),
              QStringLiteral("Failed to create process \"") + Program + QStringLiteral("\". Error: ") +
                  QString::number(ENOSYS));
}

TEST(ProcessCommunicator, ClosingTheJobEndsEveryProcess) {
    InitJobObject();
    const pid_t one = TProcessCommunicator::RunProcess(Program, {QStringLiteral("-sleep")});
    const pid_t two = TProcessCommunicator::RunProcess(Program, {QStringLiteral("-sleep")});
    EXPECT_EQ(getpgid(one), one) << "a group of its own";
    // Shows that the process is up beforehand; had it ended by itself, the checks after the close
    // would prove nothing.
    EXPECT_FALSE(Ended(one, 200));
    CloseJobObject();
    // No time is allowed, so CloseJobObject itself must wait until the processes have ended.
    EXPECT_TRUE(Ended(one, 0));
    EXPECT_TRUE(Ended(two, 0));
    // Signal 0 only asks whether the process exists. One that has ended but was not reaped would
    // still answer, so a failure shows that it was collected.
    EXPECT_NE(kill(one, 0), 0) << "reaped";
}

TEST(ProcessCommunicator, KillingTheHolderEndsAllItsRunners) {
    const QStringList ids{NewChannelID(), NewChannelID()};
    const QString ready = TestHome().Path(QStringLiteral("holder-") + NewGuid());
    // This process holds channels with the given IDs and their runners, and creates the file when
    // they are ready.
    const pid_t holder =
        TProcessCommunicator::RunProcess(Program, QStringList{QStringLiteral("-holder"), ready} + ids);
    for (int i = 0; i < 400 && !QFile::exists(ready); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(QFile::exists(ready));
    std::vector<pid_t> runners;
    for (const QString& id : ids) {
        int error = 0;
        const auto block = TSharedMemory::Open(id, sizeof(TSharedData), error);
        ASSERT_TRUE(block) << error;
        // The number is copied out because the view closes at the end of each pass.
        runners.push_back(pid_t(static_cast<TSharedData*>(block->View())->Pid));
        EXPECT_FALSE(Ended(runners.back(), 0));
    }
    // SIGKILL cannot be caught, so no code of the holder runs to end its runners; they have to go
    // without its help.
    kill(holder, SIGKILL);
    EXPECT_TRUE(Ended(holder));
    for (const pid_t runner : runners)
        EXPECT_TRUE(Ended(runner)) << runner;
    // A killed holder cannot remove its names.
    for (const QString& id : ids)
        for (const char* suffix : {"", "Command", "Result"})
            shm_unlink(TSharedMemory::PosixNameOf(id + QString::fromUtf8(suffix)).constData());
}

// Between processes: a signal wakes a waiter of another process, and a waiter killed in its wait
// leaves the event as usable as before (no process ever holds a lock in it).
TEST(SharedEvent, WakesAnotherProcessAndOutlivesAKilledWaiter) {
    const QString name = NewChannelID();
    const QString answerName = NewChannelID();
    int error = 0;
    const auto event = TSharedEvent::Create(name, error);
    const auto answer = TSharedEvent::Create(answerName, error);
    ASSERT_TRUE(event && answer) << error;
    const QStringList arguments{QStringLiteral("-waitevent"), name, answerName};
    const pid_t killed = TProcessCommunicator::RunProcess(Program, arguments);
    // Time for the process to start and enter its wait, so that the kill strikes it there.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(killed, SIGKILL);
    ASSERT_TRUE(Ended(killed));
    // The death of a waiter does not count as a signal.
    EXPECT_FALSE(event->IsSignaled());

    const pid_t waiter = TProcessCommunicator::RunProcess(Program, arguments);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The second waiter has had time to start and has not answered, so it is truly waiting; the
    // answer that follows is due to the signal alone.
    EXPECT_EQ(answer->Wait(0), TSyncWait::TimedOut);
    event->Signal();
    EXPECT_EQ(answer->Wait(10000), TSyncWait::Signaled);
    EXPECT_TRUE(Ended(waiter));
}
