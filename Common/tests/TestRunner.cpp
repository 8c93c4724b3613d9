// The runner end that the channel tests start: the command loop with an echo handler and a few
// commands that misbehave on purpose. Also the holder of channels whose kill the tests watch.
//
//   quorvane.testrunner -apprunner <id> [-senderror <text>] [-dieatstart] [-logintoken <value>] [...]
//   quorvane.testrunner -holder <ready file> <id>...
//   quorvane.testrunner -sleep
//   quorvane.testrunner -waitevent <event> <answer event>   (waits for the one, then signals the other)
//   quorvane.testrunner ... -app <name> -in <file> [-out <file>] ...  (one run of an app, as the server starts it)
//
// Started as the server's console runner from a program folder that has a "runs" folder, it
// records each start there: "<key>.argv" (the arguments, one a line), "<key>.token" (the login
// token received) and, for one run of an app, "<key>.in" (the arguments file's text); the key is
// the pid and a random part. A command of 32 hexadecimal digits is an app id: its JSON arguments
// may hold "sleep" (milliseconds, the start and end written to "runs/apps.log"), "error" (the
// error to answer) and "result" with "meta" (the texts to answer); otherwise the result is "ran
// <id> with <arguments>" and the meta "pid <key>".
//
// Commands: "echo" (the arguments as result, "meta of echo" as meta), "argv" (the command line,
// one argument a line), "token" (the login token received), "environ" (the environment, one
// variable a line), "long"/"longmeta"/"longerror" (a text
// of as many units as the arguments say), "error" (the arguments as error, "meta of error" as
// meta), "die", "append" (a line "done" added to the file the arguments name, then death), "hang",
// and "status" (writes the raw answer "<status> <result text>" from the arguments into the block
// itself and hangs, as a broken runner would). With "-dieatstart" the runner dies before its loop.
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.SharedMemory.h"
#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <thread>

#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

[[noreturn]] void Hang() {
    for (;;)
        pause();
}

// The value of a switch, its name matched ignoring case as the console runner does.
QString SwitchValue(const QStringList& arguments, const QString& name) {
    for (const TCmdLineSwitch& entry : CmdLineSwitches(arguments))
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0) return entry.Value;
    return QString();
}

void WriteRawAnswer(const QString& id, const QString& answer) {
    int error = 0;
    const auto memory = TSharedMemory::Open(id, sizeof(TSharedData), error);
    const auto result = TSharedEvent::Open(id + QStringLiteral("Result"), error);
    if (!memory || !result) _exit(2);
    auto* data = static_cast<TSharedData*>(memory->View());
    const QString text = answer.section(u' ', 1);
    std::memcpy(data->Result, text.utf16(), size_t(text.size() + 1) * sizeof(char16_t));
    data->Status = uint8_t(answer.section(u' ', 0, 0).toInt());
    result->Signal();
}

// The "runs" folder beside the program as it was started, when there is one.
QString gRuns;

// This start's name among the records: its pid and a random part, since a runner in a process
// namespace of its own sees itself as pid 1, as every other one does.
const QString& RunKey() {
    static const QString key =
        QString::number(getpid()) + u'-' + QUuid::createUuid().toString(QUuid::Id128).left(8);
    return key;
}

void Record(const QString& suffix, const QByteArray& bytes) {
    if (gRuns.isEmpty()) return;
    const QString path = gRuns + RunKey() + suffix;
    QFile file(path + QStringLiteral(".partial"));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(bytes);
    file.close();
    QFile::rename(path + QStringLiteral(".partial"), path);
}

void RecordStart(const QStringList& arguments, const QString& token) {
    Record(QStringLiteral(".token"), token.toUtf8());
    Record(QStringLiteral(".argv"), arguments.join(u'\n').toUtf8());
}

void AppLog(const QString& line) {
    if (gRuns.isEmpty()) return;
    QFile file(gRuns + QStringLiteral("apps.log"));
    if (!file.open(QIODevice::Append)) return;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    file.write((line + u' ' + QString::number(now) + u'\n').toUtf8());
}

bool IsAppID(const QString& command) {
    static const QRegularExpression id(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    return id.match(command).hasMatch();
}

void RunApp(const QString& command, const QString& args, QString* result, QString* meta, QString* error) {
    const QJsonObject options = QJsonDocument::fromJson(args.toUtf8()).object();
    if (const int sleep = options.value(QStringLiteral("sleep")).toInt(); sleep > 0) {
        AppLog(QStringLiteral("start ") + command);
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
        AppLog(QStringLiteral("end ") + command);
    }
    if (options.contains(QStringLiteral("error"))) {
        if (error) *error = options.value(QStringLiteral("error")).toString();
        return;
    }
    if (options.contains(QStringLiteral("result"))) {
        if (result) *result = options.value(QStringLiteral("result")).toString();
        if (meta) *meta = options.value(QStringLiteral("meta")).toString();
        return;
    }
    if (result) *result = QStringLiteral("ran ") + command + QStringLiteral(" with ") + args;
    if (meta) *meta = QStringLiteral("pid ") + RunKey();
}

// One run of an app: what it was given is recorded, nothing more.
int RunOnce(const QStringList& arguments) {
    RecordStart(arguments, ReceiveLoginToken(SwitchValue(arguments, QStringLiteral("logintoken"))));
    QFile in(SwitchValue(arguments, QStringLiteral("in")));
    const QByteArray text = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(unreadable)");
    Record(QStringLiteral(".in"), text);
    // A run whose arguments hold "error" fails with it: the text goes to the ".error" file beside
    // "out", in UTF-8 with a byte-order mark, as the console runner writes it.
    const QString out = SwitchValue(arguments, QStringLiteral("out"));
    const QJsonObject options = QJsonDocument::fromJson(text).object();
    if (!out.isEmpty() && options.contains(QStringLiteral("error"))) {
        QFile failed(out.left(out.lastIndexOf(u'.')) + QStringLiteral(".error"));
        if (failed.open(QIODevice::WriteOnly))
            failed.write("\xEF\xBB\xBF" + options.value(QStringLiteral("error")).toString().toUtf8());
    }
    return 0;
}

int Serve(const QStringList& arguments) {
    const QString id = arguments.value(1);
    TProcessCommunicatorListener listener(id);
    if (arguments.contains(QStringLiteral("-senderror"))) {
        listener.SendError(SwitchValue(arguments, QStringLiteral("senderror")));
        return 0;
    }
    if (arguments.contains(QStringLiteral("-dieatstart"))) raise(SIGKILL);
    const QString token = ReceiveLoginToken(SwitchValue(arguments, QStringLiteral("logintoken")));
    RecordStart(arguments, token);
    listener.OnCommand(
        [&](const QString& command, const QString& args, QString* result, QString* meta, QString* error) {
            const auto set = [](QString* output, const QString& text) {
                if (output) *output = text;
            };
            if (command == u"echo") {
                set(result, args);
                set(meta, QStringLiteral("meta of echo"));
            } else if (command == u"argv") {
                set(result, arguments.join(u'\n'));
            } else if (command == u"token") {
                set(result, token);
            } else if (command == u"environ") {
                set(result, QProcessEnvironment::systemEnvironment().toStringList().join(u'\n'));
            } else if (command == u"long") {
                set(result, QString(args.toInt(), u'r'));
            } else if (command == u"longmeta") {
                set(meta, QString(args.toInt(), u'm'));
            } else if (command == u"longerror") {
                set(error, QString(args.toInt(), u'e'));
            } else if (command == u"error") {
                set(error, args);
                set(meta, QStringLiteral("meta of error"));
            } else if (command == u"die") {
                raise(SIGKILL);
            } else if (command == u"append") {
                QFile file(args);
                if (file.open(QIODevice::Append)) file.write("done\n");
                file.close();
                raise(SIGKILL);
            } else if (command == u"hang") {
                Hang();
            } else if (command == u"status") {
                WriteRawAnswer(id, args);
                Hang();
            } else if (IsAppID(command)) {
                RunApp(command, args, result, meta, error);
            } else {
                set(error, QStringLiteral("Unknown command ") + command);
            }
        });
    return 0;
}

// Starts a runner on each channel, writes the ready file and waits to be killed.
int Hold(const QStringList& arguments) {
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    InitJobObject();
    std::vector<std::unique_ptr<TProcessCommunicator>> channels;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        channels.push_back(std::make_unique<TProcessCommunicator>(arguments[i]));
        QString result;
        channels.back()->SendCommand(program, {}, QStringLiteral("echo"), QStringLiteral("held"), true,
                                     &result);
        if (result != u"held") return 2;
    }
    QFile ready(arguments.value(1));
    if (!ready.open(QIODevice::WriteOnly)) return 2;
    ready.close();
    Hang();
}

int WaitEvent(const QStringList& arguments) {
    int error = 0;
    const auto event = TSharedEvent::Open(arguments.value(1), error);
    const auto answer = TSharedEvent::Open(arguments.value(2), error);
    if (!event || !answer || event->Wait(SyncWaitInfinite) != TSyncWait::Signaled) return 2;
    answer->Signal();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreBrokenPipeSignal();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (const QString runs = QFileInfo(QFile::decodeName(argv[0])).absolutePath() + QStringLiteral("/runs/");
        QDir(runs).exists())
        gRuns = runs;
    try {
        if (arguments.value(0) == u"-apprunner") return Serve(arguments);
        if (arguments.contains(QStringLiteral("-app"))) return RunOnce(arguments);
        if (arguments.value(0) == u"-holder") return Hold(arguments);
        if (arguments.value(0) == u"-sleep") Hang();
        if (arguments.value(0) == u"-waitevent") return WaitEvent(arguments);
    } catch (const std::exception& e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
