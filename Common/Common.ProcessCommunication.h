// The channel between the server and a long-running console runner: a named shared block and two
// named manual-reset events, "<id>Command" (a command waits in the block) and "<id>Result" (the
// answer is in the block). The server end starts the runner, hands it one command after another
// and restarts it when it dies; the runner end serves the commands until "quit". Also the process
// start that one-shot runs share, and the job that ends every started process with the server.
#pragma once

#include "Common/Common.ProcessFence.h"
#include "Common/Common.SharedMemory.h"
#include "Common/Common.SysUtils.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <sys/types.h>

// The shared block. Integers little-endian, texts UTF-16 code units ending with a zero unit.
struct TSharedData {
    enum TFlag : uint8_t {
        ArgsInMemory = 1, // the arguments text is in the args area
        ArgsInFile = 2,   // the args area holds the path of a file with the arguments text
        NeedMeta = 4,
        NeedResult = 8,
        NeedError = 16,
    };
    enum TStatus : uint8_t {
        None = 0,
        ResultInMemory = 1,
        ResultInFile = 2, // the result area holds the path of a file with the result text
        ErrorInMemory = 3,
        Restart = 4, // reserved; no runner writes it
        Terminate = 5,
    };
    static constexpr size_t CommandUnits = 16385;
    static constexpr size_t ArgsUnits = 131073;
    static constexpr size_t ResultUnits = 131073;
    static constexpr size_t MetaUnits = 8193;
    // Longer arguments and results go through a temporary file.
    static constexpr qsizetype InMemoryLimit = 131072;

    uint32_t Pid; // the running runner; 0 when none runs
    uint8_t Flags;
    uint8_t Status;
    char16_t Command[CommandUnits];
    char16_t Args[ArgsUnits];
    char16_t Result[ResultUnits];
    char16_t Meta[MetaUnits];
    uint8_t Padding[2];
};
static_assert(sizeof(TSharedData) == 573456);
static_assert(offsetof(TSharedData, Pid) == 0);
static_assert(offsetof(TSharedData, Flags) == 4);
static_assert(offsetof(TSharedData, Status) == 5);
static_assert(offsetof(TSharedData, Command) == 6);
static_assert(offsetof(TSharedData, Args) == 32776);
static_assert(offsetof(TSharedData, Result) == 294922);
static_assert(offsetof(TSharedData, Meta) == 557068);
static_assert(offsetof(TSharedData, Padding) == 573454);

// The job: every process started through RunProcess gets a process group of its own and the
// kill signal when the starting thread ends. All of them are started, watched and reaped by one
// thread that lives until CloseJobObject, so that signal comes only with the end of the process
// or of the job. InitJobObject starts that thread (RunProcess starts it too when needed).
void InitJobObject();
// Ends every process group of the job, reaps the processes and stops the job's thread.
void CloseJobObject();

// The launcher switch (configuration key "CommandUseDllHost"): processes are to be started by an
// outside launcher. None is installed on this platform, so RunProcess fails while it is on.
void SetUseProcessLauncher(bool value);
bool UseProcessLauncher();

// The runner end's reading of the value after "-logintoken": RunProcess hands the token over on
// an inherited descriptor and puts "fd:3" on the command line; this reads and closes that
// descriptor. Any other value is the token itself.
QString ReceiveLoginToken(const QString& value);

// The waits of the server end, in milliseconds.
struct TProcessCommunicatorTimeouts {
    // Before the first liveness check of a runner just started.
    uint32_t StartWait = 10000;
    // Between liveness checks of a running runner.
    uint32_t AliveWait = 1000;
    // For a runner told to "quit" to end before a new one starts; then its group is ended.
    uint32_t QuitWait = 5000;
};

// The longest a run may take, from its hand-over to its answer or end (0: no limit); past it the
// runner is ended and the run raises the text.
struct TRunLimit {
    uint32_t Milliseconds = 0;
    QString Text;
};

// The server end of one channel; used by one thread at a time.
class TProcessCommunicator {
public:
    // Creates the block (zero-filled) and both events. Raises when a name of the channel exists.
    explicit TProcessCommunicator(const QString& AID);
    // Tells the runner to "quit" and waits until it has ended (its group is ended after the quit
    // wait), then removes the channel's names.
    ~TProcessCommunicator();
    TProcessCommunicator(const TProcessCommunicator&) = delete;
    TProcessCommunicator& operator=(const TProcessCommunicator&) = delete;

    // Starts the program with the arguments (no shell) in the program's folder, within the job,
    // and returns its process id; with a fence, inside it.
    static pid_t RunProcess(const QString& AProgram, const QStringList& AArguments,
                            const TProcessFence* AFence = nullptr);
    // The same, then waits until the process has ended (or the job, the limit or a stop of the
    // runs ended it).
    static void RunProcessAndWait(const QString& AProgram, const QStringList& AArguments,
                                  const TRunLimit& ALimit = {}, const TProcessFence* AFence = nullptr);
    // From AGraceMilliseconds on, every run that still waits for its runner (here and in
    // RunProcessAndWait, in this process) ends that runner and raises AText, and a new one raises
    // it at once; until ResumeRuns. A shorter end asked for later comes first.
    static void EndRunsAfter(uint32_t AGraceMilliseconds, const QString& AText);
    static void ResumeRuns();
    // Starts this channel's runner: "-apprunner", the identifier, then the program arguments.
    pid_t RunProcess();
    // Hands the command to the runner, starting one first when none runs. With AWait, returns the
    // answer into the outputs that are passed (each one asks the runner for that text). A command
    // goes to a runner at most once: when the runner that took it dies, the command fails with the
    // death's error; only one that no runner took goes to the next runner started for it.
    void SendCommand(const QString& AProgram, const QStringList& AProgramArgs, const QString& ACommand,
                     const QString& ACommandArgs, bool AWait, QString* AResult = nullptr,
                     QString* AMeta = nullptr, QString* AError = nullptr, const TRunLimit& ALimit = {});
    // Forgets the runner, telling it to "quit" first when ACallQuit is set.
    void EndProcess(bool ACallQuit);
    bool IsProcessAlive() const;

    const QString& ID() const { return fID; }
    // When the current runner was started; the construction time before the first start, 0
    // after EndProcess.
    TDateTime ProcessRunAt() const { return fProcessRunAt; }
    void SetTimeouts(const TProcessCommunicatorTimeouts& value) { fTimeouts = value; }
    // Starts this channel's runners in a fence on the port, with a run folder of the channel's
    // own that goes once the channel and its last runner have; its path.
    const QString& FenceIn(uint16_t APort);

private:
    struct TRunner;

    QString fID;
    QString fProgram;
    QStringList fProgramArgs;
    TDateTime fProcessRunAt;
    std::unique_ptr<TSharedMemory> fSharedDataHandle;
    TSharedData* fSharedData;
    std::unique_ptr<TSharedEvent> fCmdSync;
    std::unique_ptr<TSharedEvent> fResultSync;
    // The last runner started, kept after it is forgotten until it has ended.
    std::unique_ptr<TRunner> fRunner;
    // The file that carries the arguments of the command in hand, if any.
    QString fArgsFile;
    std::optional<TProcessFence> fFence;
    TProcessCommunicatorTimeouts fTimeouts;

    void WriteRequest(const QString& ACommand, const QString& ACommandArgs, uint8_t AFlags);
    void WriteArgs(const QString& ACommandArgs);
    void Dispatch(bool AStartRunner);
    void WaitForAnswer(bool AQuit);
    void ReadAnswer(QString* AResult, QString* AMeta, QString* AError);
    void AwaitEndedRunner();
    void EndRunner();
    [[noreturn]] void RaiseDead() const;
};

// What a runner does with a command: fills the outputs that are passed.
using TCommandCallback = std::function<void(const QString& ACommand, const QString& AArgs, QString* AResult,
                                            QString* AMeta, QString* AError)>;

// The runner end of a channel that the server made.
class TProcessCommunicatorListener {
public:
    // Opens the block and both events of the channel.
    explicit TProcessCommunicatorListener(const QString& AID);
    // Leaves pid 0 and, unless an answer is still unread, status 5 behind and wakes the server.
    ~TProcessCommunicatorListener();
    TProcessCommunicatorListener(const TProcessCommunicatorListener&) = delete;
    TProcessCommunicatorListener& operator=(const TProcessCommunicatorListener&) = delete;

    // Serves commands until "quit" (any letter case) or a failed wait.
    void OnCommand(const TCommandCallback& ACallback);
    // Answers with an error outside the loop, for a runner that cannot reach it.
    void SendError(const QString& AText);

private:
    QString fID;
    std::unique_ptr<TSharedMemory> fSharedDataHandle;
    TSharedData* fSharedData;
    std::unique_ptr<TSharedEvent> fCmdSync;
    std::unique_ptr<TSharedEvent> fResultSync;

    void Answer(const QString& AResult, const QString& AMeta, const QString& AError);
};
