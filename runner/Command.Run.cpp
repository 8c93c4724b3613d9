// The console runner's run: the checks of its switches, the login, the engine and context with the
// user-interface stub, the entry app, the pump loop, the result files and the channel's commands.
#include "runner/Command.Run.h"

#include "runner/Command.Output.h"
#include "runner/Command.Switches.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIObject.h"
#include "Client/model/Client.UIView.h"
#include "Client/script/Client.h"
#include "Client/script/Script.Engine.h"
#include "Client/session/Session.Socket.h"
#include "jsbridge/v8dll.h"
#include "Client/wrappers/v8.wrappers.part2.Env.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Log.h"
#include "Common/Common.LoginTokens.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.ProcessCommunication.h"
#include "Common/Common.Security.h"
#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cfenv>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

const QString SEntryAppID = QStringLiteral("00000000000000000000000000100000");
const QString SApplicationType = QStringLiteral("quor.vane.cmd");
// How long a token handed over by the server stays good, in minutes.
constexpr int32_t STokenValidity = 5;

const char16_t* const SUIStub = u"class PageView {}\n"
                                u"class View {}\n"
                                u"class ScrollableView {}\n"
                                u"class RecordsView {}\n"
                                u"class AttributesView {}\n"
                                u"class FilesView {}\n"
                                u"class FileView {}\n"
                                u"class NotesView {}\n"
                                u"class TextView {}\n"
                                u"class TextEditView {}\n"
                                u"class MemoView {}\n"
                                u"class CheckBoxView {}\n"
                                u"class RadioButtonView {}\n"
                                u"class ComboBoxView {}\n"
                                u"class ComboBoxExView {}\n"
                                u"class DateTimeView {}\n"
                                u"class LinkView {}\n"
                                u"class ProgressView {}\n"
                                u"class SliderView {}\n"
                                u"class Button {}\n"
                                u"class ImageView {}\n"
                                u"class TabView {}\n"
                                u"class DialogView {}\n"
                                u"class QueryParametersView {}\n"
                                u"class DataClassView {}\n"
                                u"class PackageManagerView {}\n"
                                u"class CodeView {}\n"
                                u"class CalendarView {}\n"
                                u"class IDEView {}\n"
                                u"HostView = View;";

// The JSON text of a result, as the converters below make it. A record gives its fields' stored
// values wherever it lies (its other members reach further records, each loaded anew); a BigInt, a
// function, a symbol and an object that holds itself are refused at once with a text that names the
// value's type and where it lies. Only an object that holds a record is copied, with the record's
// data in its place.
const char16_t* const SResultJSON =
    u"(() => {\n"
    u"  const refuse = (path, what) => {\n"
    u"    throw new TypeError(`The app's result cannot be turned into JSON: ${path ? `the value at \"${path}\"` : "
    u"'the result'} is ${what}.`);\n"
    u"  };\n"
    u"  const named = (name) => (/^[AEIOU]/.test(name) ? 'an ' : 'a ') + name;\n"
    u"  const typeName = (value) => (value.constructor && value.constructor.name) || 'Object';\n"
    u"  const isRecord = (value) => typeof __record === 'function' && value instanceof __record;\n"
    u"  const fields = (record) => {\n"
    u"    const data = {};\n"
    u"    for (let i = 0, field; (field = record.getField(i)); ++i) data[field.name] = record.__getV(i);\n"
    u"    return data;\n"
    u"  };\n"
    u"  return (value) => {\n"
    u"    // Each object met: its holder, its key and the object it stands for (itself or a copy's original).\n"
    u"    const met = new Map();\n"
    u"    const pathOf = (holder, key) => {\n"
    u"      const steps = [];\n"
    u"      for (let h = holder, k = key; met.has(h); [h, k] = met.get(h)) steps.unshift([h, k]);\n"
    u"      return steps.reduce((path, [h, k]) => Array.isArray(h) ? `${path}[${k}]` : path ? `${path}.${k}` : k, "
    u"'');\n"
    u"    };\n"
    u"    function replacer(key, item) {\n"
    u"      const type = typeof item;\n"
    u"      if (type === 'bigint') refuse(pathOf(this, key), 'a BigInt');\n"
    u"      if (type === 'function') refuse(pathOf(this, key), 'a function');\n"
    u"      if (type === 'symbol') refuse(pathOf(this, key), 'a symbol');\n"
    u"      if (type !== 'object' || item === null) return item;\n"
    u"      for (let h = this; met.has(h); h = met.get(h)[0])\n"
    u"        if (h === item || met.get(h)[2] === item)\n"
    u"          refuse(pathOf(this, key), `${named(typeName(item))} that holds itself`);\n"
    u"      let out = item;\n"
    u"      for (const k of Object.keys(item)) {\n"
    u"        const inner = item[k];\n"
    u"        if (!isRecord(inner)) continue;\n"
    u"        if (out === item) out = Array.isArray(item) ? item.slice() : { ...item };\n"
    u"        out[k] = fields(inner);\n"
    u"      }\n"
    u"      met.set(out, [this, key, item]);\n"
    u"      return out;\n"
    u"    }\n"
    u"    return JSON.stringify(isRecord(value) ? fields(value) : value, replacer);\n"
    u"  };\n"
    u"})()";
const char16_t* const SToString = u"(arg) => {  if (typeof arg === 'string' || arg instanceof String)    return arg;"
                                  u"  else    return resultJSON(arg);}";
const char16_t* const SGetResultMeta = u"(arg) => {  if (arg instanceof HTTPResponse)    if (arg.headers)"
                                       u"      return resultJSON(arg.headers);  return \"\";}";
const char16_t* const SGetResultContent =
    u"(arg) => {  if (arg instanceof HTTPResponse)    arg  = arg.data;"
    u"  if (typeof arg === 'string' || arg instanceof String)    return arg;  else    return resultJSON(arg);}";

ILog* DefaultLog() { return Log(QString()); }

// The run that hears of an engine out of memory: the engine calls back without any data.
class TCommandRun;
TCommandRun* gOutOfMemoryRun = nullptr;
void OnOutOfMemory(int32_t AIsHeap);
// A console run's failure on standard error, for the user who started it.
void PrintError(const QString& AText) {
    std::cerr << AText.toStdString() << std::endl;
}
// Hands a promise on to the callbacks of the call: a rejection arrives with its own error record.
const char16_t* const SAwait = u"(value) => value";

QString Text(const char16_t* AText) { return AText ? QString::fromUtf16(AText) : QString(); }

QString FormatError(const TErrorData* AError) {
    if (!AError) return {};
    QList<TRunnerFrame> frames;
    for (int32_t i = 0; i < AError->_call_stack_size && AError->_call_stack; ++i) {
        const TStackFrameInfo& frame = AError->_call_stack[i];
        frames.append({Text(frame._source_url), frame._line, frame._column, FrameFunctionName(frame)});
    }
    return FormatErrorMessage(Text(AError->_error), Text(AError->_source_url), AError->_line, AError->_column,
                              Text(AError->_source_line), frames, Environment().fCacheRootDir);
}

// A run's error callback: the formatted error into the text when one is asked for, the error
// handled, the wait done.
TErrorCallback ErrorInto(QString* AText, bool& ADone) {
    return [AText, &ADone](TErrorData* AErrorData) {
        if (AText) *AText = FormatError(AErrorData);
        if (AErrorData) AErrorData->_handled = true;
        ADone = true;
    };
}

// The run of the program: one object for the whole run, on the main thread.
class TCommandRun {
public:
    explicit TCommandRun(const TRunnerSwitches& ASwitches) : fSwitches(ASwitches) {}

    int Run();

private:
    const TRunnerSwitches& fSwitches;
    std::unique_ptr<TProcessCommunicatorListener> fChannel;
    std::unique_ptr<TYRClient> fClient;
    bool fTerminated = false;
    bool fFailed = false;
    TVariant fGetResult;
    TVariant fGetResultMeta;
    TVariant fGetResultContent;
    TVariant fAwait;

    TSessionScripts& Scripts() { return TSessionScripts::Of(*fClient->Session()); }
    // A failure: logged, sent over the channel or written to the ".error" file of "out".
    void Fail(const QString& AText);
    void WriteError(const QString& AText);
    // The entry app's run failed: the text into the ".error" file of "out" and on standard error.
    void RunFailed(const QString& AText);
    bool Credentials(QString& AUser, QString& APassword) const;
    void LogFolders(const QString& AUser);
    void CreateScripts();
    TVariant Converter(const QString& AName, const char16_t* AText);
    QString Convert(const TVariant& AConverter, const TVariant& AValue);
    // Pumps the context, the main thread's calls and Qt's queue until the flag is set.
    void Pump(const bool& ADone);
    // The app record whose field (ID or NAME) holds the value; none when there is none.
    TRef<IApplication> App(const QString& AValue, const char* AField = "ID");
    // The app that the switches name runs from the entry app's script, not through the run of an
    // instance, so its right to run is checked here, as the server checks the apps it runs.
    void CheckNamedApp();
    void RunEntryApp();
    void ReleaseConverters();
    void Command(const QString& AID, const QString& AArgs, QString* AResult, QString* AMeta, QString* AError);
    // An instance of the app, made as a script makes one: a module that does not load or exports
    // no class of the app's name leaves the formatted error instead.
    TRef<IApplication> NewInstance(IApplication* AApp, IApplicationArguments* AArguments, QString* AError);
    static void Close(const TRef<IApplication>& AInstance);

public:
    // The engine cannot go on: the run's error goes where a failure goes, then the program ends.
    [[noreturn]] void OutOfMemory(bool AHeap);
};

void OnOutOfMemory(int32_t AIsHeap) {
    if (gOutOfMemoryRun) gOutOfMemoryRun->OutOfMemory(AIsHeap != 0);
    _exit(1);
}

void TCommandRun::OutOfMemory(bool AHeap) {
    Fail(AHeap && fSwitches.HeapLimit != 0
             ? QStringLiteral("The app ran out of the script engine's heap of %1 MiB (the server's setting "
                              "CommandHeapLimit) and was ended.")
                   .arg(fSwitches.HeapLimit)
             : QStringLiteral("The app ran out of memory and was ended."));
    _exit(1);
}

void TCommandRun::WriteError(const QString& AText) {
    if (!fSwitches.Out.isEmpty() && CheckOutFile(fSwitches.Out).isEmpty())
        WriteTextWithBom(ErrorFilePath(fSwitches.Out), AText);
}

void TCommandRun::RunFailed(const QString& AText) {
    fFailed = true;
    DefaultLog()->LogError(AText);
    WriteError(AText);
    if (!fChannel) PrintError(AText);
}

void TCommandRun::Fail(const QString& AText) {
    fFailed = true;
    DefaultLog()->LogError(AText);
    if (fChannel) {
        fChannel->SendError(AText);
        return;
    }
    WriteError(AText);
    PrintError(AText);
}

bool TCommandRun::Credentials(QString& AUser, QString& APassword) const {
    AUser = fSwitches.User;
    APassword = fSwitches.Password;
    QString token;
    if (!fSwitches.LoginToken.isEmpty()) token = ReceiveLoginToken(fSwitches.LoginToken);
    else if (!fSwitches.LoginTokenFile.isEmpty()) token = ReadLoginTokenFile(fSwitches.LoginTokenFile);
    if (!token.isEmpty()) return LoginOfToken(token, AUser, APassword, STokenValidity);
    if (fSwitches.PasswordFromStdin) {
        QTextStream input(stdin);
        APassword = input.readLine();
    }
    return true;
}

void TCommandRun::LogFolders(const QString& AUser) {
    const TYREnvironment& environment = Environment();
    ILog* log = DefaultLog();
    log->LogOperation(QStringLiteral("  User: ") + AUser);
    log->LogOperation(QStringLiteral("  SystemUser: ") + environment.fSystemUser);
    log->LogOperation(QStringLiteral("  ApplicationDataDir: ") + environment.fAppDataDir);
    log->LogOperation(QStringLiteral("  MyDocuments: ") + environment.fMyDocuments);
    log->LogOperation(QStringLiteral("  CacheRootDir: ") + environment.fCacheRootDir);
    log->LogOperation(QStringLiteral("  AppsRootDir: ") + environment.fAppsRootDir);
    log->LogOperation(QStringLiteral("  TempDir: ") + environment.fTempDir);
    log->LogOperation(QStringLiteral("  LogDir: ") + environment.fLogDir);
}

TVariant TCommandRun::Converter(const QString& AName, const char16_t* AText) {
    return Scripts().JSEval<TVariant>(Environment().fAppsRootDir + AName,
                                      QStringLiteral("(() => { const resultJSON = %1;\nreturn %2; })()")
                                          .arg(QString::fromUtf16(SResultJSON), QString::fromUtf16(AText)));
}

void TCommandRun::CreateScripts() {
    fClient->JSEngineCreate();
    fClient->JSContextCreate(fSwitches.Debug);
    Scripts().JSEval<TVariant>(Environment().fAppsRootDir + QStringLiteral("dummyuibase.js"),
                               QString::fromUtf16(SUIStub));
    // Without "out" the result goes to standard output.
    fGetResult = Converter(QStringLiteral("_toString.js"), SToString);
    if (!fSwitches.AppRunner.isEmpty()) {
        fGetResultMeta = Converter(QStringLiteral("_getResultMeta.js"), SGetResultMeta);
        fGetResultContent = Converter(QStringLiteral("_getResultContent.js"), SGetResultContent);
        fAwait = Converter(QStringLiteral("_await.js"), SAwait);
    }
}

QString TCommandRun::Convert(const TVariant& AConverter, const TVariant& AValue) {
    Tv8Object* function = UIScript::ObjectOf(AConverter);
    if (!function) return {};
    return V2Str(UIScript::CallFunction(function, nullptr, {AValue}), QString());
}

void TCommandRun::Pump(const bool& ADone) {
    while (!ADone) {
        fClient->JSContextProcessMessages(true);
        if (ADone) break;
        TMainThread::CheckSynchronize(0);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (ADone) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TRef<IApplication> TCommandRun::App(const QString& AValue, const char* AField) {
    const TRef<TApplications> apps(new TApplications(fClient->Session()));
    apps->Condition()->Where(QStringLiteral("SYS$APP.") + QLatin1String(AField), coEqual, TVariant(AValue));
    apps->Open();
    if (apps->Count() == 0) return {};
    return TRef<IApplication>(apps->First());
}

void TCommandRun::CheckNamedApp() {
    if (fSwitches.App.isEmpty()) return;
    // An app that does not exist is the entry app's to name.
    const TRef<IApplication> app = App(fSwitches.App, "NAME");
    auto* record = app ? dynamic_cast<TApplication*>(app.get()) : nullptr;
    const QString execute = QStringLiteral("x");
    if (!record || record->CheckRightSilent(execute, false)) return;
    // Refused with the text of the server's refusal of the app's run.
    IDataClass* cls = record->GetDataClass();
    const TRightInfos* rights = cls ? cls->AvailableRights() : nullptr;
    const TRightInfo* right = rights ? rights->GetByRight(execute) : nullptr;
    throw EAccessDenied(Format(QStringLiteral("You do not have '%s' right granted on %s"),
                               right ? right->GetLabel() : execute, cls ? cls->GetLabel() : QString()));
}

void TCommandRun::Close(const TRef<IApplication>& AInstance) {
    if (!AInstance) return;
    try {
        AInstance->MakeWeak();
        if (auto* app = dynamic_cast<TApplication*>(AInstance.get())) app->Close({}, {});
    } catch (const std::exception&) { // NOLINT(bugprone-empty-catch): errors of closing are ignored
    }
}

void TCommandRun::RunEntryApp() {
    const TRef<IApplication> app = App(SEntryAppID);
    if (!app) {
        ReleaseConverters();
        Fail(QStringLiteral("The entry app %1 does not exist.").arg(SEntryAppID));
        return;
    }
    CheckNamedApp();
    const TRef<IApplication> instance = app->NewAppInstance(fClient->GetApplicationArguments());
    if (instance) {
        instance->MakeStrong();
        fTerminated = false;
        instance->Run(
            [this](const TVariant& AResult) {
                QString text;
                try {
                    text = Convert(fGetResult, AResult);
                } catch (const Exception& e) {
                    RunFailed(e.Message());
                    fTerminated = true;
                    return;
                }
                if (fSwitches.Out.isEmpty())
                    std::cout << text.toStdString() << std::endl;
                else if (!WriteTextWithBom(fSwitches.Out, text))
                    fFailed = true;
                fTerminated = true;
            },
            [this](TErrorData* AError) {
                RunFailed(FormatError(AError));
                // Written here: the call raises nothing after it.
                if (AError) AError->_handled = true;
                fTerminated = true;
            });
        if (fChannel) {
            fChannel->OnCommand([this](const QString& AID, const QString& AArgs, QString* AResult, QString* AMeta,
                                       QString* AError) { Command(AID, AArgs, AResult, AMeta, AError); });
        } else {
            Pump(fTerminated);
        }
    }
    ReleaseConverters();
    Close(instance);
}

void TCommandRun::ReleaseConverters() {
    fGetResult = TVariant();
    fGetResultMeta = TVariant();
    fGetResultContent = TVariant();
    fAwait = TVariant();
}

TRef<IApplication> TCommandRun::NewInstance(IApplication* AApp, IApplicationArguments* AArguments,
                                            QString* AError) {
    auto* app = dynamic_cast<TApplication*>(AApp);
    Tv8Object* await = UIScript::ObjectOf(fAwait);
    if (!app || !await) return AApp->NewAppInstance(AArguments);
    TRef<IApplication> instance;
    bool done = false;
    UIScript::CallFunction(
        await, nullptr, {app->NewAppInstanceAsync(AArguments)},
        [&](const TVariant& AValue) {
            instance = TRef<IApplication>(TUIView::VariantAsObject<TApplication>(AValue));
            done = true;
        },
        ErrorInto(AError, done));
    Pump(done);
    return instance;
}

void TCommandRun::Command(const QString& AID, const QString& AArgs, QString* AResult, QString* AMeta,
                          QString* AError) {
    // The files of the last command's run go: the server has read its answer.
    ClearScriptTempFiles();
    const TRef<IApplication> app = App(AID);
    if (!app) {
        // Gone since the server looked it up: an error, never an empty success.
        if (AError) *AError = QStringLiteral("Cannot run app %1 because it does not exist.").arg(AID);
        return;
    }
    TRef<IApplication> instance;
    try {
        const TRef<TApplicationArguments> arguments = fClient->NewApplicationArguments(AArgs);
        instance = NewInstance(app.get(), arguments.get(), AError);
        if (instance) {
            instance->MakeStrong();
            bool done = false;
            instance->Run(
                [&](const TVariant& AValue) {
                    done = true;
                    QString content;
                    try {
                        if (AResult && AMeta) {
                            *AMeta = Convert(fGetResultMeta, AValue);
                            content = Convert(fGetResultContent, AValue);
                        } else if (AResult) {
                            content = Convert(fGetResult, AValue);
                        }
                    } catch (const Exception& e) {
                        // A result that does not convert answers as a failed run.
                        if (AMeta) AMeta->clear();
                        if (AError) *AError = e.Message();
                        return;
                    }
                    if (AResult) *AResult = content;
                    if (AResult && isatty(STDOUT_FILENO)) std::cout << content.toStdString() << std::endl;
                },
                ErrorInto(AError, done));
            Pump(done);
        }
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        DefaultLog()->LogError(text);
        if (AError) *AError = text;
        Close(instance);
        return;
    }
    // The error the server hears of is the run's, kept here as well.
    if (AError && !AError->isEmpty()) DefaultLog()->LogError(*AError);
    Close(instance);
}

int TCommandRun::Run() {
    if (!fSwitches.In.isEmpty()) {
        const QString text = CheckInFile(fSwitches.In);
        if (!text.isEmpty()) {
            DefaultLog()->LogError(text);
            WriteError(text);
            PrintError(text);
            return 1;
        }
    }
    if (!fSwitches.Out.isEmpty()) {
        const QString text = CheckOutFile(fSwitches.Out);
        if (!text.isEmpty()) {
            DefaultLog()->LogError(text);
            PrintError(text);
            return 1;
        }
    }
    try {
        if (!fSwitches.AppRunner.isEmpty())
            fChannel = std::make_unique<TProcessCommunicatorListener>(fSwitches.AppRunner);
        fClient = std::make_unique<TYRClient>([] { return TRef<ISession>(MakeRef<TClientSession>().get()); },
                                              [](TErrorData* AError) {
                                                  const QString text = FormatError(AError);
                                                  if (AError && AError->_kind == 0) DefaultLog()->LogOperation(text);
                                                  else DefaultLog()->LogError(text);
                                              });
        QString user;
        QString password;
        Credentials(user, password);
        const QString system = QStringLiteral("%1:%2").arg(fSwitches.Host).arg(fSwitches.Port);
        bool loggedIn = false;
        // Why the login failed when the session says so ("Server '...' is not accessable!").
        QString reason;
        try {
            loggedIn = fClient->Login(system, user, password, SApplicationType, false);
        } catch (const Exception& e) {
            reason = e.Message();
            DefaultLog()->LogError(reason);
        }
        password.fill(u'\0');
        if (!loggedIn || !fClient->GetIsLoggedUser()) {
            const QString failed = QStringLiteral("Failed login to %1:%2 with %3/****")
                                       .arg(fSwitches.Host)
                                       .arg(fSwitches.Port)
                                       .arg(user);
            Fail(reason.isEmpty() ? failed : failed + QStringLiteral("\r\n") + reason);
        } else {
            LogToFile(QStringLiteral("Logged in to %1 as %2.").arg(system, user));
            fClient->SetIsCommandMode(true);
            LogFolders(user);
            gOutOfMemoryRun = this;
            v8_set_out_of_memory_handler(&OnOutOfMemory);
            CreateScripts();
            RunEntryApp();
        }
        if (fClient->GetIsLoggedUser()) fClient->Logout();
    } catch (const std::exception& e) {
        ReleaseConverters();
        Fail(QString::fromUtf8(e.what()));
        if (fClient && fClient->GetIsLoggedUser()) fClient->Logout();
    }
    fClient.reset();
    fChannel.reset();
    // The run's own temporary files go with it.
    ClearScriptTempFiles();
    return fFailed ? 1 : 0;
}

} // namespace

int RunCommand(const QStringList& AArguments) {
    fedisableexcept(FE_ALL_EXCEPT);
    const TRunnerSwitches switches = TRunnerSwitches::Parse(AArguments);
    if (switches.Help) {
        std::cout << RunnerUsage().toStdString() << std::flush;
        return 0;
    }
    if (switches.Lone || !switches.Unknown.isEmpty()) {
        if (!switches.Unknown.isEmpty())
            PrintError(QStringLiteral("Unknown switch %1").arg(switches.Unknown));
        std::cerr << RunnerUsage().toStdString() << std::flush;
        return 1;
    }
    // Node's own warnings ("PromiseRejectionHandledWarning" and the like) are no part of a run's
    // output; a debugging user sees them.
    if (!switches.Debug) qputenv("NODE_NO_WARNINGS", "1");
    LogStart(QStringLiteral(QUORVANE_VERSION), AArguments);
    TCommandRun run(switches);
    return run.Run();
}
