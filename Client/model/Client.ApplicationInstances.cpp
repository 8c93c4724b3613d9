// Running apps: the arguments object a new instance gets, and the script side's seams of the app
// class (construction, instance creation and close).
#include "Client/model/Client.ApplicationInstances.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIView.h"
#include "Client/model/Client.UIViewEventsJS.h"

#include "Common/Common.Exception.h"
#include "Common/Common.SysUtils.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <array>
#include <map>
#include <memory>

namespace {

// Thrown by NewAppInstance when the app has no main file; the app's name fills %s.
// NewAppInstanceAsync has a text of its own below.
const QString SNoMainFile =
    QStringLiteral("App %s either does not have index.mjs file, or user has insufficient rights to access it.");
const char* const SNoMainFileAsync = "App %s does not have index.(m)js file";
const QString SGenericRun = QStringLiteral(
    "Cannot run a generic App instance (you normally get by querying App data class).\r\nTo obtain a "
    "runnable application object, call genericAppInstance.New() or simply crate a new object using new %s().");
const QString SContextMenuPromise = QStringLiteral("contextMenu handler cannot return a promise.");
const QString SInvisibleViews = QStringLiteral(
    "All application's top-most views are invisible! To make Page/Dialog view visible call Show() method.");

// The handler names in the order of their flags.
enum TAppEvent : int32_t { aeClick, aeDoubleClick, aeContextMenu, aeKeyDown, aeClose, aeActivate, aeCount };
// Indexed by TAppEvent, so a new event needs its name at the same place here as its value in the
// enum: aeContextMenu is 2 and finds "contextMenu". The name is also the key of the handler in the
// instance's event table.
const char* const SAppEventNames[aeCount] = {"click", "doubleClick", "contextMenu", "keyDown", "close", "activate"};

QString EventName(TAppEvent AEvent) {
    return QLatin1String(SAppEventNames[AEvent]);
}

// A monotonic milliseconds count, 32 bits, as the system's tick count.
uint32_t TickCount() {
    // The clock starts at the first call, and the added 1 makes a count taken at that moment 1,
    // not 0. The cast keeps the low 32 bits, so the count starts over after 4294967296 ms, about
    // 49.7 days.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return uint32_t(timer.elapsed() + 1);
}

// The folder of a file path, or the fallback when there is no path.
QString FolderOfPath(const QString& APath, const QString& AFallback) {
    if (APath.isEmpty()) return AFallback;
    return QFileInfo(APath).path();
}

// Puts exactly one slash between the two: "/apps" and "/apps/" with "x.js" both give "/apps/x.js".
// An empty folder gives the bare name, not "/x.js", which would point at the root.
QString Combine(const QString& AFolder, const QString& AName) {
    if (AFolder.isEmpty()) return AName;
    return AFolder.endsWith(u'/') ? AFolder + AName : AFolder + u'/' + AName;
}

} // namespace

// Defined here, where the state type is complete, so that code holding the app's state pointer
// does not need the full type to destroy it.
void TApplication::TInstanceStateDeleter::operator()(TApplicationInstanceState* AState) const {
    delete AState;
}

// Made at the first need, so an app record that never acts as an instance has no state. Methods
// that only read or remove test fInstance and must not come through here, or they would create the
// state by asking.
TApplicationInstanceState& TApplication::InstanceState() {
    if (!fInstance) fInstance.reset(new TApplicationInstanceState());
    return *fInstance;
}

// ---------------------------------------------------------------------------------------------
// The generated scripts

// The class an app's module must export carries the last part of the app's name. A module that
// exports none by that name is told so at the module's exported class (its first line when it has
// none), rather than "... is not a constructor" at the launch: the error is made by a script of the
// module's name placed so that its "new Error" stands where "class" does.
const QString ApplicationScripts::SLaunch = QStringLiteral(
    "async(args)=>{\n  const module = await import(\"quorvane:{APP}\");\n"
    "  if (typeof module.{APPCLASS} !== 'function') {\n"
    "    const file = {MODULEPATH};\n"
    "    let line = 0, column = 0;\n"
    "    try {\n"
    "      const loaded = { __format: '', __source: '' };\n"
    "      const text = Quorvane.loadModule(file, loaded) ? loaded.__source\n"
    "                                                     : (await import('node:fs')).readFileSync(file, "
    "'utf8');\n"
    "      const lines = text.split('\\n');\n"
    "      line = Math.max(lines.findIndex((l) => /^\\s*export\\s+(default\\s+)?class\\b/.test(l)), 0);\n"
    "      column = Math.max(lines[line].search(/\\bclass\\b/) - 6, 0);\n"
    "    } catch {}\n"
    "    (await import('node:vm')).runInThisContext('throw new Error(\"{MODULE} of {APP} exports no class "
    "{APPCLASS}\")',\n"
    "      { filename: file, lineOffset: line, columnOffset: column });\n"
    "  }\n"
    "  return new module.{APPCLASS}(args);\n}");
// The outer braces of {{APPCLASS}} survive the replacement: with the class name Orders the text
// becomes "const {Orders} = await import(...)", which takes the export of that name from the
// module. The function is called on the spot, so evaluating the text loads the module.
const QString ApplicationScripts::SCompile = QStringLiteral(
    "(async ()=>{ const {{APPCLASS}} = await import(\"quorvane:{APP}\"); return {APPCLASS}; })()");
// The "?." gives undefined when the module exports no class of that name, where a plain "." would
// throw. The commands are read from the class itself, so no instance is made.
const QString ApplicationScripts::SCommands = QStringLiteral(
    "(async ()=>{ const {{APPCLASS}} = await import(\"quorvane:{APP}\"); return {APPCLASS}?.commands; })()");

// The name and class name go into the script source unescaped, which is why the name check comes
// before any replacement. {MODULEPATH} and {MODULE} are left in the text for LaunchFunction to
// fill.
QString ApplicationScripts::Build(TApplication* AApp, const QString& ATemplate, const char* AMethodName) {
    AApp->CheckScriptName(AMethodName);
    QString text = ATemplate;
    text.replace(QStringLiteral("{APPCLASS}"), AApp->GetAppClassName());
    text.replace(QStringLiteral("{APP}"), AApp->GetName());
    return text;
}

// Names a generated script as if it lay beside the given file: with "/c/app/index.mjs" and
// "__launch.js" the name is "/c/app/__launch.js". Without a file the app's cache folder is used.
// Only a name is made; nothing is written to disk.
QString ApplicationScripts::ResourceName(TApplication* AApp, TDocumentFile* AFile, const QString& AName) {
    return Combine(FolderOfPath(AFile ? AFile->Path() : QString(), AApp->FilesCacheDir()), AName);
}

// Takes two shapes of JSON: [{"name":"id","value":5}] and {"id":5} both set self.id to 5. Array
// entries without a name are skipped, and for an object only its own keys count. Text that does
// not parse is swallowed by the catch, leaving the arguments as they were.
const QString TApplicationArguments::SLoadArgsScript = QStringLiteral(
    "(self, text)=> {\n  try {\n    let o = JSON.parse(text);\n    if(Array.isArray(o)) {\n       for (const e of o)\n"
    "         if (e.name)\n            self[e.name] = e.value;\n    }\n    else {\n      for (const key in o)\n"
    "        if (o.hasOwnProperty(key))\n          self[key] = o[key];\n    }\n  } catch (e) {}\n}");

// A promise runs its executor at once, so resolve and reject are already on the object when it is
// returned, and native code can settle the promise later through them.
const QString TScriptDeferred::SScript = QStringLiteral(
    "(() => { const d = {}; d.promise = new Promise((resolve, reject) => { d.resolve = resolve; d.reject = "
    "reject; }); return d; })()");

// ---------------------------------------------------------------------------------------------
// TScriptDeferred

TScriptDeferred::TScriptDeferred(TSession* ASession) {
    // The holder is kept because Resolve and Reject find their functions on it; the promise is
    // read from it once, here. If the evaluation yields no object, the promise stays empty and
    // both methods do nothing.
    fHolder = ASession->JSEval(QStringLiteral("__deferred.js"), SScript);
    if (Tv8Object* holder = UIScript::ObjectOf(fHolder))
        fPromise = ScriptBinding()->Get(holder, QStringLiteral("promise"));
}

// A promise settles once: after the first Resolve or Reject, further calls of either have no
// effect. Callers may therefore wire both to callbacks that can come more than once.
void TScriptDeferred::Resolve(const TVariant& AValue) {
    if (Tv8Object* holder = UIScript::ObjectOf(fHolder))
        ScriptBinding()->Call(holder, QStringLiteral("resolve"), {AValue}, {}, {});
}

// The promise is rejected with the plain text, not with an Error object, so a script's catch
// receives a string.
void TScriptDeferred::Reject(const QString& AText) {
    if (Tv8Object* holder = UIScript::ObjectOf(fHolder))
        ScriptBinding()->Call(holder, QStringLiteral("reject"), {TVariant(AText)}, {}, {});
}

// ---------------------------------------------------------------------------------------------
// TApplicationArguments

// Arguments are handed to scripts, which may still hold them when their context ends: the context
// lets go of its twins' holds then, as it does for files, whether or not the collector came first.
TApplicationArguments::TApplicationArguments(TSession* ASession) : TUIScriptObject(ASession) {
    _js_track = true;
}

TApplicationArguments::TApplicationArguments(TSession* ASession, const QList<QPair<QString, QString>>& AArguments)
    : TApplicationArguments(ASession) {
    for (const auto& [name, text] : AArguments)
        Add(name, TVariant(text), true);
}

TApplicationArguments::TApplicationArguments(TSession* ASession, const QList<QPair<QString, TVariant>>& AArguments)
    : TApplicationArguments(ASession) {
    // Only a string value can name an input file, so other types are added with the text flag off.
    for (const auto& [name, value] : AArguments)
        Add(name, value, value.IsString());
}

TApplicationArguments::TApplicationArguments(TSession* ASession, const QString& AJson) : TApplicationArguments(ASession) {
    // Nothing is parsed here, so malformed JSON does not fail the construction. Names and Value
    // load it when first asked.
    fPendingJson = AJson;
}

// An argument given without a value becomes true, so a bare switch such as "verbose" with an empty
// text reads as set. A number 0 or a false is not empty and stays as given.
void TApplicationArguments::Add(const QString& AName, const TVariant& AValue, bool AText) {
    const bool empty = AValue.IsEmpty() || AValue.IsNull() || (AValue.IsString() && AValue.AsString().isEmpty());
    Value(AName, empty ? TVariant(true) : AValue);
    // The text argument "in", in exactly this case, may name a file of further arguments. It is
    // only noted here and read at the first question; the argument itself keeps the path as its
    // value. A path that is no existing file is left as a plain value.
    if (AText && AName == u"in" && !empty) {
        const QString path = AValue.AsString();
        if (QFileInfo(path).isFile()) fPendingFile = path;
    }
}

// Names match without regard to case, and a repeated name replaces the value in place, keeping its
// position and first spelling: "Id" = 1 followed by "ID" = 2 leaves one item, "Id" = 2.
void TApplicationArguments::Value(const QString& AName, const TVariant& AValue) {
    for (auto& [name, value] : fItems)
        if (name.compare(AName, Qt::CaseInsensitive) == 0) {
            value = AValue;
            return;
        }
    fItems.emplace_back(AName, AValue);
}

// Evaluates the loader to a function and calls it with this object as self, so each value found is
// assigned through the object's script side. Without a callable result the arguments stay
// unchanged.
void TApplicationArguments::AddJson(const QString& AJson) {
    const QString name = Combine(fSession ? fSession->fAppsRootDir : QString(), QStringLiteral("__load_args_file.js"));
    const TVariant function = fSession->JSEval(name, SLoadArgsScript);
    Tv8Object* callable = UIScript::ObjectOf(function);
    if (!callable) return;
    UIScript::CallFunction(callable, nullptr, {UIScript::VariantOf(this), TVariant(AJson)});
}

// Loads the waiting JSON first and the "in" file second, so the file is applied last. Each is
// taken out of its field before its script runs: a question asked by that script finds it no
// longer pending and does not load it again.
void TApplicationArguments::ProcessPendingFile() {
    // The object under construction cannot be handed to a script yet: its JSON waits for the first
    // question.
    if (!fPendingJson.isNull()) AddJson(std::exchange(fPendingJson, QString()));
    if (fPendingFile.isEmpty()) return;
    const QString path = std::exchange(fPendingFile, QString());
    QFile file(path);
    // A file that cannot be opened adds nothing and is not tried again, since its path has already
    // been taken.
    if (!file.open(QIODevice::ReadOnly)) return;
    AddJson(QString::fromUtf8(file.readAll()));
}

TVariant TApplicationArguments::Names() {
    ProcessPendingFile();
    // The size is taken after the pending load, which can add items. The upper bound is inclusive:
    // three names give 0 to 2, and no names give 0 to -1, an empty array.
    TVariant result = TVariant::CreateArray(varVariant, 0, int32_t(fItems.size()) - 1);
    for (size_t i = 0; i < fItems.size(); ++i)
        result.PutElement(int32_t(i), TVariant(fItems[i].first));
    return result;
}

TVariant TApplicationArguments::Value(const QString& AName) {
    ProcessPendingFile();
    for (const auto& [name, value] : fItems)
        if (name.compare(AName, Qt::CaseInsensitive) == 0) return value;
    // An unknown name gives an empty variant, which differs from the true that Add stores for an
    // argument given without a value.
    return TVariant();
}

// ---------------------------------------------------------------------------------------------
// TApplication: the instance role

TApplication::TApplication(TSession* ASession, const QString& AScriptClassName)
    : TApplication(ASession, nullptr, nullptr) {
    fScriptClassName = AScriptClassName;
    // The script class App itself is the generic app and cannot be run; any other class name makes
    // a runnable instance. Run, IDE and InstanceCommands refuse the generic one.
    fRunnable = AScriptClassName != u"App";
    fCreationTime = TickCount();
    // Creates the state for the generic app too, but without a handler table, so Event registers
    // nothing on it.
    InstanceState().HasTable = fRunnable;
}

namespace {
// The arguments object as the launch function's argument.
TVariant ArgumentsValue(IApplicationArguments* AArguments) {
    if (!AArguments) return TVariant();
    return UIScript::VariantOf(dynamic_cast<Tv8Object*>(AArguments->_obj()));
}
} // namespace

// The script evaluates to a function and starts nothing by itself. The caller then calls it with
// the arguments object, which is a live object and could not be written into the source text.
TVariant TApplication::LaunchFunction() {
    QString text = ApplicationScripts::Build(this, ApplicationScripts::SLaunch, "NewAppInstance");
    const QString module = Main() ? Main()->Path() : QString();
    // A JSON document holds an array or object, not a bare string, so the path is wrapped in an
    // array and the brackets are cut off: ["/c/index.mjs"] becomes "/c/index.mjs" with its quotes.
    // What remains is a script string literal with quotes and backslashes in the path already
    // escaped.
    text.replace(QStringLiteral("{MODULEPATH}"),
                 QString::fromUtf8(QJsonDocument(QJsonArray{module}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    text.replace(QStringLiteral("{MODULE}"),
                 module.isEmpty() ? QStringLiteral("index.mjs") : QFileInfo(module).fileName());
    const QString name = ApplicationScripts::ResourceName(this, Main(), QStringLiteral("__launch.js"));
    return fClientSession->JSEval(name, text);
}

TRef<IApplication> TApplication::NewAppInstance(IApplicationArguments* AArguments) {
    // The record is set as the app's definition before anything is checked or imported. It stays
    // in the cache entry even when the launch then fails.
    fClientSession->ApplicationCache(GetName())->Application = TRef<IApplication>(this);
    if (!Main()) throw Exception(Format(SNoMainFile, GetName()));
    const TVariant launch = LaunchFunction();
    Tv8Object* function = UIScript::ObjectOf(launch);
    if (!function) return {};
    // CallFunction hands back the instance here although the launch function is async;
    // NewAppInstanceAsync uses CallUnawaited to get the promise instead.
    const TVariant instance = UIScript::CallFunction(function, nullptr, {ArgumentsValue(AArguments)});
    return TRef<IApplication>(TUIView::VariantAsObject<TApplication>(instance));
}

// Unlike NewAppInstance, this returns the launch's promise, and a missing main file fails an
// assertion instead of raising the exception with the user's text.
TVariant TApplication::NewAppInstanceAsync(IApplicationArguments* AArguments) {
    fClientSession->ApplicationCache(GetName())->Application = TRef<IApplication>(this);
    Assert(Main() != nullptr, Format(QString::fromLatin1(SNoMainFileAsync), GetName()).toUtf8().constData());
    const TVariant launch = LaunchFunction();
    Tv8Object* function = UIScript::ObjectOf(launch);
    if (!function) return {};
    // The launch's own promise: a module that does not load rejects it with the engine's error,
    // which keeps the module's path and the place of the fault.
    return ScriptBinding()->CallUnawaited(function, nullptr, {ArgumentsValue(AArguments)});
}

void TApplication::Compile() {
    // The script text is checked before anything is fetched.
    const QString text = ApplicationScripts::Build(this, ApplicationScripts::SCompile, "Compile");
    // Each opened file is retrieved before the import is evaluated, so that the module and those
    // it imports are there to load.
    if (TDocumentFiles* files = OpenedFiles())
        for (int32_t i = 0; i < files->Count(); ++i)
            files->Get(i)->Retrieve();
    // Both callbacks are empty: neither the class nor a loading error is passed to the caller of
    // Compile.
    fClientSession->JSEval(Combine(FilesCacheDir(), QStringLiteral("__compile.js")), text, [](const TVariant&) {},
                           [](TErrorData*) {});
}

TCommandArray TApplication::Commands() {
    fClientSession->ApplicationCache(GetName())->Application = TRef<IApplication>(this);
    TDocumentFile* main = Main();
    const QString kind = GetKind();
    // An app without a main file, or of a kind other than these two, has no commands and its
    // module is not loaded. The cache entry has been set by then all the same.
    if (!main || (kind != u"A" && kind != u"C")) return {};
    const QString text = ApplicationScripts::Build(this, ApplicationScripts::SCommands, "Commands");
    const TVariant value = fClientSession->JSEval(
        ApplicationScripts::ResourceName(this, main, QStringLiteral("__app.commands.js")), text);
    // The command list must be at hand when the call returns, so a commands property that is
    // itself a promise is refused.
    if (UIScript::IsPromise(value)) throw Exception(TUIView::SCommandsPromise);
    return TCommand::FromArray(fClientSession, nullptr, value);
}

// Reads the commands property of the running instance, whereas Commands reads the one on its
// class. It applies to runnable instances only.
TCommandArray TApplication::InstanceCommands() {
    Assert(fRunnable, "Assertion failure");
    const TVariant value = Get(QStringLiteral("commands"));
    if (UIScript::IsPromise(value)) throw Exception(TUIView::SCommandsPromise);
    return TCommand::FromArray(fClientSession, nullptr, value);
}

void TApplication::Run(TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    if (!fRunnable) throw Exception(Format(SGenericRun, GetName()));
    // Refused with the text of the server's refusal of the app's run.
    if (const QString execute = QStringLiteral("x"); !CheckRightSilent(execute, false)) {
        // There may be no class to take rights from; the message then ends in an empty label.
        IDataClass* cls = RightsClass();
        throw EAccessDenied(Format(QStringLiteral("You do not have '%s' right granted on %s"), RightLabel(execute),
                                   cls ? cls->GetLabel() : QString()));
    }
    // A missing success callback is replaced by one that does nothing, so the binding is given one
    // in either case. The error callback is passed on as it came, possibly empty.
    ScriptBinding()->Call(this, QStringLiteral("run"), {}, AOnSuccess ? std::move(AOnSuccess) : [](const TVariant&) {},
                          std::move(AOnError));
}

TRef<IApplication> TApplication::IDE() {
    if (!fRunnable) throw Exception(Format(SGenericRun, GetName()));
    return TRef<IApplication>(TUIView::VariantAsObject<TApplication>(Get(QStringLiteral("ide"))));
}

TVariant TApplication::Call(const QString& AMethod, const TVariantArray& AParams) {
    return ScriptBinding()->Call(this, AMethod, AParams, {}, {});
}

TVariant TApplication::Get(const QString& AName) {
    return ScriptBinding()->Get(this, AName);
}

// Has to be balanced by MakeWeak, or the script twin stays strongly held.
void TApplication::MakeStrong() {
    ScriptBinding()->MakeStrong(this);
}

void TApplication::MakeWeak() {
    ScriptBinding()->MakeWeak(this);
}

// ----- handlers -----

TVariant TApplication::Event(const QString& AName, Tv8Object* AHandler) {
    // Without a handler table the call changes nothing and returns an empty variant.
    if (!fInstance || !fInstance->HasTable) return TVariant();
    auto& events = fInstance->Events;
    const auto found = events.find(AName);
    TVariant previous;
    // The old handler is put into the result and made weak before the erase, which drops the
    // table's reference to it. Setting f, then g, then null on "click" returns empty, f and g in
    // turn.
    if (found != events.end()) {
        previous = UIScript::VariantOf(found->second.get());
        ScriptBinding()->MakeWeak(found->second.get());
        events.erase(found);
    }
    // A null handler only removes the old one. For a new one emplace is enough, because the name
    // was erased above; it would not replace an existing entry.
    if (AHandler) {
        events.emplace(AName, TRef<Tv8Object>(AHandler));
        ScriptBinding()->MakeStrong(AHandler);
    }
    return previous;
}

// The pointer is the table's own and adds no reference: it holds only until the handler is
// replaced, removed or cleared by the close of the instance.
Tv8Object* TApplication::Event(const QString& AName) {
    if (!fInstance) return nullptr;
    const auto found = fInstance->Events.find(AName);
    return found == fInstance->Events.end() ? nullptr : found->second.get();
}

bool TApplication::EventExists(const QString& AName) {
    return Event(AName) != nullptr;
}

namespace {
TVariant RegisterAppEvent(TApplication* AApp, std::array<bool, aeCount>* APresent, TAppEvent AEvent,
                          Tv8Object* AHandler) {
    // The forwarding methods test this flag before they build an event, so flag and table are
    // changed together here. Null clears the flag as it removes the handler.
    if (APresent) (*APresent)[AEvent] = AHandler != nullptr;
    return AApp->Event(EventName(AEvent), AHandler);
}
} // namespace

// These overloads take a handler and register it; the overloads of the same names further down
// take event data or callbacks and fire it. Without instance state there is no flag to set.
#define QV_APP_REGISTRATION(NAME, EVENT)                                                                     \
    TVariant TApplication::NAME(Tv8Object* AHandler) {                                                       \
        return RegisterAppEvent(this, fInstance ? &fInstance->Present : nullptr, EVENT, AHandler);           \
    }
QV_APP_REGISTRATION(Click, aeClick)
QV_APP_REGISTRATION(DblClick, aeDoubleClick)
QV_APP_REGISTRATION(ContextMenu, aeContextMenu)
QV_APP_REGISTRATION(KeyDown, aeKeyDown)
QV_APP_REGISTRATION(Close, aeClose)
QV_APP_REGISTRATION(Activate, aeActivate)
#undef QV_APP_REGISTRATION

TVariant TApplication::FireEvent(const QString& AName, const TVariantArray& AParams,
                                 TSuccessCallback<TVariant> AOnSuccess, TErrorCallback AOnError) {
    // With no handler neither callback is called, so a caller that waits for one has to check for
    // a handler first. The app is passed as the handler's "this".
    Tv8Object* handler = Event(AName);
    if (!handler) return TVariant();
    return UIScript::CallFunction(handler, this, AParams, std::move(AOnSuccess), std::move(AOnError));
}

// ----- forwarding -----

namespace {
bool Present(const std::unique_ptr<TApplicationInstanceState, TApplication::TInstanceStateDeleter>& AState,
             TAppEvent AEvent) {
    return AState && AState->Present[AEvent];
}

// Fires a mouse or key event object and passes the outcome on.
template <class TEvent, class TArg, class TSuccess>
bool ForwardInput(TApplication* AApp, TAppEvent AEvent, const TArg& AArg, TSession* ASession,
                  const TSuccess& AOnSuccess, const TErrorCallback& AOnError, bool APassHandled) {
    // Both callbacks capture the event and the app by reference count, since an async handler may
    // finish long after this function has returned.
    const TRef<TEvent> event = TEvent::New(ASession, AApp, AArg);
    const TRef<TApplication> keep(AApp);
    AApp->FireEvent(
        EventName(AEvent), {event->AsArgument()},
        [event, keep, AOnSuccess, APassHandled](const TVariant&) {
            // The callback's type decides its call: KeyDown's takes whether the key was handled,
            // the mouse ones take nothing. Handled is read here, after the handler has finished
            // and before the event is released.
            if (AOnSuccess) {
                if constexpr (std::is_same_v<TSuccess, TSuccessCallback<bool>>)
                    AOnSuccess(APassHandled && event->Handled());
                else
                    AOnSuccess();
            }
            event->__Release();
        },
        [event, keep, AOnError](TErrorData* AError) {
            if (AOnError) AOnError(AError);
            event->__Release();
        });
    // Tells only what the handler had done by the time the call returned. A handler that marks the
    // event after an await is seen through AOnSuccess alone, and only where APassHandled is set.
    return event->Handled();
}
} // namespace

bool TApplication::KeyDown(const TKeyEventArg& AArg, const TSuccessCallback<bool>& AOnSuccess,
                           const TErrorCallback& AOnError) {
    // No handler is a success with "not handled", so a caller that waits for the callback still
    // gets its answer. The callback then comes before this method returns.
    if (!Present(fInstance, aeKeyDown)) {
        if (AOnSuccess) AOnSuccess(false);
        return false;
    }
    return ForwardInput<Tv8JsViewKeyEvent>(this, aeKeyDown, AArg, fClientSession, AOnSuccess, AOnError, true);
}

bool TApplication::Click(const TMouseEventArg& AArg, const TSuccessCallback<>& AOnSuccess,
                         const TErrorCallback& AOnError) {
    // A missing handler reports success at once, so the caller's chain goes on. With a handler the
    // callback comes when the handler has finished.
    if (!Present(fInstance, aeClick)) {
        if (AOnSuccess) AOnSuccess();
        return false;
    }
    return ForwardInput<Tv8JsViewMouseEvent>(this, aeClick, AArg, fClientSession, AOnSuccess, AOnError,
                                             false);
}

bool TApplication::DblClick(const TMouseEventArg& AArg, const TSuccessCallback<>& AOnSuccess,
                            const TErrorCallback& AOnError) {
    if (!Present(fInstance, aeDoubleClick)) {
        if (AOnSuccess) AOnSuccess();
        return false;
    }
    return ForwardInput<Tv8JsViewMouseEvent>(this, aeDoubleClick, AArg, fClientSession, AOnSuccess, AOnError,
                                             false);
}

bool TApplication::Activate(TUIView* AOrigin, const TSuccessCallback<>& AOnSuccess, const TErrorCallback& AOnError) {
    if (!Present(fInstance, aeActivate)) {
        if (AOnSuccess) AOnSuccess();
        return false;
    }
    const TRef<Tv8JsViewEvent> event = fClientSession->NewV8Event<Tv8JsViewEvent>();
    // The app is the target, and the view in which the activation began is kept apart as the
    // original target.
    event->Target(this);
    event->OriginalTarget(AOrigin);
    const TRef<TApplication> keep(this);
    FireEvent(
        EventName(aeActivate), {event->AsArgument()},
        [event, keep, AOnSuccess](const TVariant&) {
            if (AOnSuccess) AOnSuccess();
            event->__Release();
        },
        [event, keep, AOnError](TErrorData* AError) {
            if (AOnError) AOnError(AError);
            event->__Release();
        });
    // Activation is a notice and is not marked as handled, so the result is false with or without
    // a handler; the callbacks tell when the handler is done.
    return false;
}

bool TApplication::Close(const TApplicationCloseCallback& AOnClose, const TApplicationDontCloseCallback& AOnDontClose,
                         const TErrorCallback& AOnError) {
    // Without a close handler there is nobody to ask at app level, but each top-most view can
    // still refuse in CloseInstance.
    if (!Present(fInstance, aeClose)) {
        CloseInstance(false, AOnClose, AOnDontClose, AOnError);
        return false;
    }
    const TRef<Tv8JsViewCloseEvent> event = fClientSession->NewV8Event<Tv8JsViewCloseEvent>();
    event->Init(this, TVariant());
    const TRef<TApplication> keep(this);
    FireEvent(
        EventName(aeClose), {event->AsArgument()},
        [event, keep, AOnClose, AOnDontClose, AOnError](const TVariant&) {
            // The answer is read before the event is released. Closing starts only from here, once
            // the handler has finished, so an async handler can still cancel after an await. If
            // the handler fails, only AOnError is called and the instance stays open.
            const bool cancel = event->Cancel();
            event->__Release();
            if (cancel) {
                if (AOnDontClose) AOnDontClose();
                return;
            }
            keep->CloseInstance(false, AOnClose, AOnDontClose, AOnError);
        },
        [event, AOnError](TErrorData* AError) {
            if (AOnError) AOnError(AError);
            event->__Release();
        });
    // True when the handler had cancelled by now. False does not mean closed: an async handler or
    // a view may still refuse, which AOnDontClose reports.
    return event->Cancel();
}

TCommandArray TApplication::ContextMenu(const TMouseEventArg& AArg) {
    if (!Present(fInstance, aeContextMenu)) return {};
    const TRef<Tv8JsViewMouseEvent> event = Tv8JsViewMouseEvent::New(fClientSession, this, AArg);
    TVariant result;
    {
        // The guard releases the event also when the handler throws. The handler is held by a
        // reference of its own during the call, because it may replace or remove itself in the
        // table while it runs.
        const TScopeGuard restore([&] { event->__Release(); });
        // Unawaited: a handler's promise must be seen as one to be refused.
        if (const TRef<Tv8Object> handler(Event(EventName(aeContextMenu))); handler)
            result = ScriptBinding()->CallUnawaited(handler.get(), this, {event->AsArgument()});
    }
    if (UIScript::IsPromise(result)) throw Exception(SContextMenuPromise);
    return TCommand::FromArray(fClientSession, nullptr, result);
}

// ----- closing -----

void TApplication::ForceClose() {
    // Goes straight to the views: neither the app's close handler nor the views are asked.
    CloseInstance(true, {});
}

void TApplication::CloseInstance(bool AForce, const TApplicationCloseCallback& AOnClose,
                                 const TApplicationDontCloseCallback& AOnDontClose, const TErrorCallback& AOnError) {
    // The handlers are let go before AOnClose is told. It captures the app without holding it; in
    // the callbacks below, which may run much later, the captured keep does that.
    auto finished = [this, AOnClose] {
        if (fInstance) {
            for (auto& [name, handler] : fInstance->Events)
                ScriptBinding()->MakeWeak(handler.get());
            fInstance->Events.clear();
        }
        if (AOnClose) AOnClose();
    };
    // With no top-most views there is nothing to wait for, and AOnClose is called before this
    // method returns.
    if (!fInstance || fInstance->TopMost.empty()) {
        finished();
        return;
    }
    // The views of the moment, last first; each leaves the list as its UI goes.
    std::vector<TRef<TUIView>> views(fInstance->TopMost.begin(), fInstance->TopMost.end());
    if (AForce) {
        for (auto view = views.rbegin(); view != views.rend(); ++view)
            (*view)->FreeUI();
        return;
    }
    // Shared by the callbacks of all views: with three views it goes 3, 2, 1, 0, and only the last
    // to close calls finished. One refusal keeps it above 0, so AOnClose is not called, while
    // views that did close stay closed.
    auto pending = std::make_shared<int32_t>(int32_t(views.size()));
    const TRef<TApplication> keep(this);
    for (auto view = views.rbegin(); view != views.rend(); ++view) {
        const TRef<TUIView> closing = *view;
        closing->Close(
            TVariant(),
            [keep, closing, pending, finished](const TVariant&) {
                // The view leaves the list before its UI is freed, and the captured reference
                // keeps it alive through both steps. Removing a view that is no longer listed does
                // nothing.
                keep->RemoveTopMostView(closing.get());
                closing->FreeUI();
                if (--*pending == 0) finished();
            },
            AOnDontClose, AOnError);
    }
}

// ----- messages and views -----

void TApplication::Error(const QString& AText, int32_t AKind, int32_t) {
    fClientSession->Error(AKind, AText);
}

bool TApplication::CheckVisibleTopMostViews() {
    // An app with no top-most views passes, as nothing is hidden; otherwise one visible view is
    // enough. Only when all are invisible is the message shown and false returned.
    if (!fInstance || fInstance->TopMost.empty()) return true;
    for (TUIView* view : fInstance->TopMost)
        if (view->GetVisible()) return true;
    Error(SInvisibleViews, 2, 1);
    return false;
}

// The list keeps bare pointers, so a view has to be removed before it is destroyed. Order counts:
// closing and destruction go from the last added to the first.
void TApplication::AddTopMostView(TUIView* AView) {
    InstanceState().TopMost.push_back(AView);
}

void TApplication::AddView(TUIView* AView) {
    InstanceState().Views.insert(AView);
}

// Does not create the state: a view can be removed from an app that never had one.
void TApplication::RemoveView(TUIView* AView) {
    if (fInstance) fInstance->Views.erase(AView);
}

void TApplication::RemoveTopMostView(TUIView* AView) {
    if (!fInstance) return;
    auto& views = fInstance->TopMost;
    // Drops every occurrence of the view and keeps the order of the rest, on which closing relies.
    views.erase(std::remove(views.begin(), views.end(), AView), views.end());
}

int32_t TApplication::TopMostViewCount() const {
    return fInstance ? int32_t(fInstance->TopMost.size()) : 0;
}

// The index is not checked: it must be from 0 to TopMostViewCount() - 1, which also rules out an
// app without instance state.
TUIView* TApplication::TopMostView(int32_t AIndex) const {
    return fInstance->TopMost[size_t(AIndex)];
}

// ---------------------------------------------------------------------------------------------
// TAppJS

TApplication* TAppJS::New(TSession* ASession, const QString& AScriptClassName) {
    auto* app = new TApplication(ASession, AScriptClassName);
    // Only the generic app gets default values here; an instance of a named class starts without
    // them.
    if (AScriptClassName == u"App") app->InitDefaultValues();
    return app;
}

TRef<TApplication> TAppJS::_new(TSession* ASession, const QString& AScriptClassName) {
    return TRef<TApplication>(New(ASession, AScriptClassName));
}

TRef<IApplication> TAppJS::_instace_new(TApplication* AApp, IApplicationArguments* AArguments) {
    return AApp->NewAppInstance(AArguments);
}

TVariant TAppJS::_instace_new_async(TApplication* AApp, IApplicationArguments* AArguments) {
    return AApp->NewAppInstanceAsync(AArguments);
}

// Serves two script calls: with a handler it registers it and returns the previous one; without
// one it closes the app and returns a promise, true when closed and false when refused.
TVariant TAppJS::_close(TApplication* AApp, Tv8Object* AHandler) {
    if (AHandler) return AApp->Close(AHandler);
    // Shared because the three callbacks can outlive this call. If several views refuse, the
    // promise is settled by the first and the later calls have no effect.
    auto deferred = std::make_shared<TScriptDeferred>(AApp->ClientSession());
    try {
        AApp->Close([deferred] { deferred->Resolve(TVariant(true)); },
                    [deferred] { deferred->Resolve(TVariant(false)); },
                    [deferred](TErrorData* AError) { deferred->Reject(UIViewEvents::TakeError(AError)); });
    } catch (const Exception& e) {
        // An exception thrown while the close starts also becomes a rejection, so the script gets
        // every failure through the promise it awaits.
        deferred->Reject(e.Message());
    }
    return deferred->Promise();
}

// The app record's end is here, with its instance role: the UIs of the top-most views go with the
// instance.
TApplication::~TApplication() {
    if (fInstance) {
        // A copy is walked, since freeing a view's UI can take the view out of the list. The state
        // itself still exists here, so such removals work.
        const std::vector<TUIView*> views = fInstance->TopMost;
        for (auto view = views.rbegin(); view != views.rend(); ++view)
            (*view)->FreeUI();
        // Below, the set of views is moved out before the loop, so a RemoveView made during
        // AppGone changes the emptied member and not the set being walked.
        fInstance->TopMost.clear();
        // Views kept without a UI by their scripts (one that never got a page) outlive the app.
        for (TUIView* view : std::exchange(fInstance->Views, {}))
            view->AppGone();
    }
    // The child set points back at this app.
    if (fChildren) fChildren->SetParent(nullptr);
}
