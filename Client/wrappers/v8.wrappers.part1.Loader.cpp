// The product object of the scripts ("Quorvane").
#include "Client/wrappers/v8.wrappers.part1.Loader.h"

#include "Client/wrappers/v8.wrappers.classes.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include "Common/Common.Crypto.h"
#include "Common/Common.Data.h"
#include "Common/Common.JS.h"
#include "Common/Common.Log.h"
#include "Common/Common.MainThread.h"
#include "Common/Common.NamedProperties.h"
#include "Common/Common.SharedFolder.h"
#include "Common/Common.ThreadTimer.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace {

// The prefix of encrypted module text in the cache folders. FetchApplicationFiles and
// _download_data_class write it, and _load_module decrypts what follows it.
const QString SMarker = QLatin1String(TQuorvaneJS::kEncryptedMarker);

// The path with "." and ".." resolved and no trailing separator.
QString Normalised(const QString& APath) {
    // Works on the text alone: the file need not exist and links are not followed.
    return QDir::cleanPath(APath);
}

// The path is the root itself or lies below it; both normalised.
bool IsUnder(const QString& APath, const QString& ARoot) {
    // Both sides are normalised first, so "/apps/../etc" counts as "/etc". The separator is added
    // so that "/apps2" does not pass as lying below "/apps".
    const QString root = Normalised(ARoot);
    const QString path = Normalised(APath);
    // An empty root would otherwise become "/" and match each rooted path.
    if (root.isEmpty()) return false;
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

// The part of a path before its last component.
QString FolderOf(const QString& APath) {
    // Trailing separators go first, so "/a/b/" gives "/a", just as "/a/b" does.
    QString path = APath;
    while (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    // The root keeps its slash: "/x" gives "/". A name without a slash gives an empty text.
    return slash <= 0 ? path.left(slash + 1) : path.left(slash);
}

// Picks the files whose cached copies FetchApplicationFiles has encrypted outside developer mode;
// the case of the extension does not matter.
bool IsModuleFile(const QString& AName) {
    return AName.endsWith(QLatin1String(".mjs"), Qt::CaseInsensitive) ||
           AName.endsWith(QLatin1String(".js"), Qt::CaseInsensitive);
}

// An existing file, or one once ".js" (then ".mjs") is appended to a path without extension, or an
// existing folder (without its trailing separators). Empty when none is found.
QString Probe(const QString& ACandidate) {
    // Order matters: the exact file wins, then the added extension, then a folder. With "util.js"
    // beside a folder "util", the path "util" finds the script.
    const QFileInfo info(ACandidate);
    if (info.isFile()) return ACandidate;
    // Any suffix stops the search for an extension, so "util.min" is not tried as "util.min.js".
    if (info.suffix().isEmpty() && !ACandidate.endsWith(u'/')) {
        for (const char* extension : {".js", ".mjs"})
            if (QFileInfo(ACandidate + QLatin1String(extension)).isFile()) return ACandidate + QLatin1String(extension);
    }
    if (info.isDir()) {
        QString folder = ACandidate;
        while (folder.size() > 1 && folder.endsWith(u'/')) folder.chop(1);
        return folder;
    }
    return {};
}

// A script text literal that no name can break out of: every character but letters, digits and
// a few punctuation marks goes as an escape.
QString ScriptLiteral(const QString& AText) {
    QString literal = QStringLiteral("'");
    for (const QChar c : AText) {
        if ((c.isLetterOrNumber() && c.unicode() < 128) || QStringView(u"._-@/ ").contains(c))
            literal += c;
        else
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return literal + u'\'';
}

// The click handler of a missing module: the module manager's search for the name, in its running
// instance or in a new one started from the navigation tree.
const char SAddModuleScript[] = R"js((() => {
  const module = ${MODULE};
  const managerName = 'System.Management.ModuleManager';
  return async () => {
    const running = typeof App === 'function' && Array.isArray(App.instances) ? App.instances : [];
    let manager = running.find((instance) => instance && instance.name === managerName);
    if (!manager) {
      const node = typeof UI === 'function' && UI.navigation ? UI.navigation.find(managerName) : undefined;
      const app = node && node.app ? node.app
                : typeof App === 'function' ? App.where('NAME', WhereOperator.Equal, managerName).select()[0] : undefined;
      if (!app) return;
      manager = await app.newInstanceAsync(new AppArguments());
      await manager.run();
    }
    if (manager && typeof manager.search === 'function') manager.search(module);
  };
})())js";

} // namespace

// The common way to the context's error channel. AKind is 0 for information, 1 for a warning and 2
// for an error, as the _log_ methods pass it.
void Wrappers::Report(Tv8Context* AContext, int32_t AKind, const QString& AText, const TVariant& AHandler,
                      int32_t ADepth) {
    // Stack frames are collected only for warnings and errors and only when a depth is asked for.
    // The first frame then also fills the record's own position.
    Tv8StackFrames frames = AKind != 0 && ADepth > 0 ? AContext->GetStackFrames(ADepth) : Tv8StackFrames();
    Tv8ErrorData record = frames.empty() ? Tv8ErrorData() : Tv8ErrorData(frames[0]);
    if (!frames.empty()) {
        record._call_stack = reinterpret_cast<TStackFrameInfo*>(frames.data());
        record._call_stack_size = int32_t(frames.size());
    }
    record._kind = AKind;
    record.SetError(AText);
    // Declared outside the conversion and kept until after Error, because the converted handler
    // may refer to text held here.
    QString keep;
    record._action_handler = VariantToVarData(AHandler, keep);
    AContext->Error(&record);
    // The frames and the handler stay with their owners here.
    record._call_stack = nullptr;
    record._call_stack_size = 0;
    record._action_handler = TVarData{};
}

namespace {

void SetText(const TRef<Tv8JsObject>& ADescriptor, const char* AName, const QString& AValue) {
    ADescriptor->Set<QString>(QLatin1String(AName), AValue);
}

// The app of that name: the session's cached one, else the navigation tree's, else the first
// record of SYS$APP with that NAME read without rights checks; a found app stays cached.
TRef<IApplication> LookUpApplication(TSession& ASession, const QString& AName) {
    // The entry belongs to the session's cache, so filling Application here spares later imports
    // of the name both searches below.
    TApplicationCacheEntry* entry = ASession.ApplicationCache(AName);
    if (entry->Application) return entry->Application;
    // UIIfCreated may return nothing, in which case the search goes straight to the database.
    if (TUIManager* ui = ASession.UIIfCreated())
        if (TUINavigation* navigation = ui->Navigation())
            if (TUINavigationNode* node = navigation->FindApp(AName))
                if (TApplication* app = node->App()) entry->Application = TRef<IApplication>(app);
    if (entry->Application) return entry->Application;
    TDataClass* appClass = ASession.GetAppDataClass();
    TRef<TApplications> apps(new TApplications(&ASession, appClass));
    // The name is handed over as a value of the condition and is not built into a query text.
    apps->Condition()->Where(appClass->GetName() + QStringLiteral(".NAME"), coEqual, TVariant(AName));
    apps->SetDisableSecurity(true);
    apps->Open();
    if (apps->Count() > 0) {
        // The record leaves its set, which ends here.
        TRef<TRecord> record = apps->Get(0)->Detach();
        if (auto* app = dynamic_cast<TApplication*>(record.get())) entry->Application = TRef<IApplication>(app);
    }
    return entry->Application;
}

// Reports the missing module as an error without stack frames. The script yields a function, and
// that function runs only when the handler is used.
void ReportMissingModule(Tv8Context* AContext, TSession& ASession, const QString& AName) {
    TVariant handler;
    try {
        // ScriptLiteral supplies the quotes as well, so the placeholder stands bare in the script.
        // The name comes from an import and may hold characters that would otherwise end the
        // literal.
        const QString text = QString::fromUtf8(SAddModuleScript).replace(QStringLiteral("${MODULE}"), ScriptLiteral(AName));
        handler = AContext->Eval<TVariant>(ASession.fAppsRootDir + QStringLiteral("__addModule.js"), text);
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): the report goes out without a handler
        handler = TVariant();
    }
    Wrappers::Report(AContext, 2,
           Format(QStringLiteral("Cannot import %s. Module %s does not exist in the system. Double-click to find "
                                 "the module in NPM registry."),
                  AName, AName),
           handler, 0);
}

// A server without information and one without this entry both give an empty text, which _open_ai
// takes as no AI driver.
QString ServerInfoText(TSession& ASession, const QString& AName) {
    const TRef<INamedProperties> info = ASession.Server()->ServerInfo();
    const TRef<INamedProperty> value = info ? info->Get(AName) : TRef<INamedProperty>();
    return value ? V2Str(value->GetValue()) : QString();
}

// The poll of one AI answer: every interval on the main thread until the answer is complete, the
// rounds are used up, the login ends or the context goes. It keeps itself alive while it runs and
// holds the promise's resolver as the bare handle: once the context is gone nothing of it is
// touched (the engine frees the handle with the isolate).
class TAIAnswerPoll : public TInterfacedObject {
public:
    // Takes counted references to the live flags and the server session, so Tick can test them
    // after the context or the login is gone. The poll is the resolver's only holder from here on.
    TAIAnswerPoll(Tv8Context* AContext, TSession& ASession, const QString& ARequest, V8Box AResolver)
        : fContext(AContext), fLive(AContext->LiveFlag()), fLogin(ASession.LoginFlag()),
          fServer(ASession.Server()), fRequest(ARequest), fResolver(AResolver) {}

    void Start() {
        // The reference to itself keeps the poll alive between ticks, after the caller's own has
        // gone. Finish takes it out again.
        fSelf = TRef<TAIAnswerPoll>(this);
        fTimer = std::make_unique<TThreadTimer>();
        // The check interval is the poll interval held between 1 and 100 ms: 40 stays 40, 1000
        // becomes 100 and 0 becomes 1.
        fTimer->SetCheckInterval(
            int32_t(std::min<uint32_t>(100, std::max<uint32_t>(1, TQuorvaneJS::AIAnswerIntervalMs))));
        fTimer->SetInterval(TQuorvaneJS::AIAnswerIntervalMs);
        // The callback holds a bare pointer. That works because the timer belongs to the poll and
        // Finish stops it before the poll can end.
        fTimer->SetOnTimer([this](TThreadTimer*) { Tick(); });
        fTimer->SetEnabled(true);
    }

private:
    void Tick() {
        // An empty fSelf means Finish has already run, so a tick that still arrives does nothing.
        if (!fSelf) return;
        // This test comes first because each other way out uses fContext. With the context gone
        // the promise is neither resolved nor rejected.
        if (!fLive->fLive) return Finish();
        // The context still lives here, so a script awaiting the answer gets an error when the
        // login ends and does not wait for ever.
        if (!fLogin->fLive) return Reject(QStringLiteral("The session ended before the AI answer arrived."));
        QString answer;
        bool complete = false;
        try {
            complete = fServer->AIAnswer(fRequest, true, answer);
        } catch (const Exception& e) {
            return Reject(e.Message());
        }
        if (complete) return Resolve(answer);
        // The round is counted after an incomplete answer, so AIAnswerRounds is the number of
        // questions asked. With 120 rounds of 500 ms the text would say 60 seconds; the product is
        // taken in 64 bits before the division.
        if (++fRounds >= TQuorvaneJS::AIAnswerRounds)
            return Reject(Format(QStringLiteral("The AI answer did not arrive within %d seconds."),
                                 int32_t(int64_t(fRounds) * TQuorvaneJS::AIAnswerIntervalMs / 1000)));
    }
    // The answer is JSON text and is parsed inside the context, so the promise yields script
    // objects. A text that does not parse ends in Reject.
    void Resolve(const QString& AAnswer) {
        try {
            const TRef<Tv8Function> parse =
                fContext->Eval<TRef<Tv8Function>>(QString(), QStringLiteral("(text) => JSON.parse(text)"));
            const TVariant parsed = parse->CallAsFunction<TVariant>(nullptr, {}, {}, AAnswer);
            TArg<TVariant> record;
            record.set(fContext, parsed);
            // The handle is taken out of the field as it is used. If this call throws, Reject
            // finds no handle, skips the rejection and only finishes.
            v8_promise_resolve(fContext->Isolate(), fContext->Handle(), std::exchange(fResolver, nullptr),
                               record.Slot(), 1);
        } catch (const Exception& e) {
            return Reject(e.Message());
        }
        Finish();
    }
    void Reject(const QString& AText) {
        if (V8Box resolver = std::exchange(fResolver, nullptr))
            v8_promise_reject(fContext->Isolate(), fContext->Handle(), resolver,
                              reinterpret_cast<const char16_t*>(AText.utf16()), 1);
        Finish();
    }
    // The timer stops here; the poll ends after the tick has returned.
    void Finish() {
        // The timer is owned by the poll and this runs inside its callback, so dropping the last
        // reference here would destroy the timer under its own tick. The queued closure carries it
        // to a later turn of the main thread.
        fTimer->SetEnabled(false);
        TMainThread::Queue([self = std::exchange(fSelf, TRef<TAIAnswerPoll>())] {});
    }

    // A bare pointer, valid only while fLive says so; Tick tests that before anything else uses
    // it.
    Tv8Context* fContext;
    TRef<Tv8LiveFlag> fLive;
    TRef<TSession::TLoginFlag> fLogin;
    TRef<ISession> fServer;
    QString fRequest;
    V8Box fResolver;
    int32_t fRounds = 0;
    std::unique_ptr<TThreadTimer> fTimer;
    // Set from Start to Finish and empty otherwise, which also makes it the mark of a running
    // poll.
    TRef<TAIAnswerPoll> fSelf;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The loader hooks

bool TQuorvaneJS::_download_module(Tv8Context* context, const QString&, const QString& scheme,
                                   const QString& specifier, const QString& parent,
                                   const TRef<Tv8JsObject>& descriptor) {
    // Finds the file behind an import and describes it in descriptor. A relative specifier is
    // taken from the importing file, any other as an app name with an optional sub-path. False
    // means that nothing was found; forbidden imports raise.
    TSession& session = Wrappers::ContextSession(context);
    const auto describe = [&](const QString& APath) {
        // The descriptor may be absent; the lookup then only answers whether the module exists.
        if (!descriptor) return;
        SetText(descriptor, "__path", APath);
        SetText(descriptor, "__dir", FolderOf(APath));
    };

    if (specifier.startsWith(u'.')) {
        // The importer may itself be a folder, which is then the base; for a file it is the folder
        // holding it.
        const QString base = QFileInfo(parent).isDir() ? parent : FolderOf(parent);
        QString relative = specifier;
        // "./lib/a.js" loses its leading dot and slash and becomes "lib/a.js", and "." alone
        // becomes the base folder. A leading "../" is kept, so the bounds test below sees where it
        // leads.
        if (!relative.startsWith(QLatin1String("../"))) {
            while (relative.startsWith(u'.')) relative.remove(0, 1);
            while (relative.startsWith(u'/')) relative.remove(0, 1);
        }
        const QString candidate = relative.isEmpty() ? base : base + u'/' + relative;
        // A relative import may not leave the system's folders.
        if (!IsUnder(candidate, session.fSystemRootDir) && !IsUnder(candidate, session.fClassRootDir))
            throw EPathOutsideRoot(
                Format(QStringLiteral("Cannot import %s. The module path leads outside of the system bounds."),
                       specifier));
        const QString found = Probe(candidate);
        if (found.isEmpty()) return false;
        describe(found);
        return true;
    }

    // Imports by name are accepted only from a module that itself lies below the system or class
    // folder.
    if (!IsUnder(parent, session.fSystemRootDir) && !IsUnder(parent, session.fClassRootDir))
        throw Tv8Exception(3, Format(QStringLiteral("Cannot import %s. Refferer is outside of the system bounds."),
                                     specifier));

    qsizetype split = specifier.indexOf(u'/');
    // A scoped package keeps its scope: "@scope/pkg/sub" splits at the second slash into
    // "@scope/pkg" and "sub", and "@scope/pkg" without a sub-path is all name.
    if (split >= 0 && scheme == QLatin1String("module:") && specifier.startsWith(u'@'))
        split = specifier.indexOf(u'/', split + 1);
    const QString appName = split < 0 ? specifier : specifier.left(split);
    const QString subPath = split < 0 ? QString() : specifier.mid(split + 1);
    // An empty app name is the application cache's refusal.
    if (appName.isEmpty()) session.ApplicationCache(appName);
    // "A.B" lies in the apps root's "A/B/"; the sub-path stays inside that folder.
    const QString appFolder =
        TPathHelper::ResolveUnderRoot(session.fAppsRootDir, QString(appName).replace(u'.', u'/')) + u'/';
    // With no sub-path this is just the app's folder without its last slash; the block for a whole
    // app replaces it below.
    QString candidate = subPath.isEmpty() ? appFolder.chopped(1) : TPathHelper::ResolveUnderRoot(appFolder, subPath);

    const TRef<IApplication> found = LookUpApplication(session, appName);
    auto* app = dynamic_cast<TApplication*>(found.get());
    if (!app) {
        ReportMissingModule(context, session, appName);
        return false;
    }
    // The files must be in the cache folder before Probe looks for them on disk.
    Wrappers::FetchApplicationFiles(session, *app);
    if (app->GetKind() == QLatin1String("M")) candidate = session.fSystemRootDir + QStringLiteral("node_modules/");
    const bool whole = subPath.isEmpty();
    if (whole) {
        TDocumentFile* main = app->Main();
        // An app without a main file falls back to its cache folder, which "module:" imports may
        // use and "quorvane:" imports refuse below.
        candidate = main && !main->Path().isEmpty() ? main->Path() : app->FilesCacheDir();
    }
    const QString path = Probe(candidate);
    if (path.isEmpty()) return false;
    // An app is imported through a script; a folder would be read as one.
    if (scheme == QLatin1String("quorvane:") && QFileInfo(path).isDir())
        throw Tv8Exception(0, Format(QStringLiteral("Cannot import %s. App %s has no script to import."), specifier,
                                     appName));
    if (descriptor) {
        describe(path);
        SetText(descriptor, "__name", appName);
        // The class, id, label and description are given only when the app itself is imported; a
        // file inside it gets just its path, folder and app name.
        if (whole) {
            SetText(descriptor, "__class", app->GetAppClassName());
            SetText(descriptor, "__id", app->GetIDText());
            SetText(descriptor, "__label", app->GetLabel());
            SetText(descriptor, "__desc", app->GetDescription());
        }
    }
    return true;
}

// Supplies the source text of a cached module, decrypted when it carries the marker. False means
// that it supplied none.
bool TQuorvaneJS::_load_module(Tv8Context* context, const QString& path, const TRef<Tv8JsObject>& result) {
    TSession& session = Wrappers::ContextSession(context);
    // In developer mode the cached copies are written as plain text, so there is nothing to
    // decrypt here.
    if (session.fIsDeveloperMode) return false;
    if (!(path.endsWith(QLatin1String(".mjs")) || path.endsWith(QLatin1String(".js"))) || !QFileInfo(path).isFile())
        return false;
    QString text = TFileHelper::ReadAllTextEx(path, QStringConverter::Utf8, true);
    const bool encrypted = text.startsWith(SMarker);
    // The marker is cut off first, as only the text behind it was encrypted.
    if (encrypted) text = DecryptGCM(text.mid(SMarker.size()), session.GetSystemEncryptionKey());
    if (result) {
        SetText(result, "__format", QStringLiteral("module"));
        SetText(result, "__source", text);
        // The compiled code of an app kept encrypted is not kept in the code cache.
        if (encrypted) SetText(result, "__protected", QStringLiteral("1"));
    }
    // An empty text counts as not loaded.
    return !text.isEmpty();
}

bool TQuorvaneJS::_app_changed(Tv8Context* context, const QString& name) {
    TSession& session = Wrappers::ContextSession(context);
    // Looks only at an entry that is already cached; an app this session has not met cannot have
    // changed for it.
    TApplicationCacheEntry* entry = session.GetApplicationCache()->Existing(name);
    if (!entry || !entry->Changed) return false;
    // Cleared before the app is read again, so each change is announced once and the next call
    // returns false until a new one is marked.
    entry->Changed = false;
    if (auto* app = entry->Application ? dynamic_cast<TApplication*>(entry->Application->_obj()) : nullptr)
        app->ReadAgain();
    const QString text = Format(QStringLiteral("The app %s changed on the server: its new version is loaded."), name);
    Log()->Log(text);
    Wrappers::Report(context, 0, text, TVariant(), 0);
    return true;
}

// Writes the generated class module of a data class into its cache folder and describes it, so
// that the import finds a file on disk.
bool TQuorvaneJS::_download_data_class(Tv8Context* context, const QString& specifier, const QString&,
                                       const TRef<Tv8JsObject>& descriptor) {
    TSession& session = Wrappers::ContextSession(context);
    const TRef<IDataClass> found = session.GetDataClasses()->GetByJSName(specifier);
    auto* dataClass = dynamic_cast<TDataClass*>(found.get());
    // The name must match exactly, including its case, even if the lookup returned a class for
    // another spelling.
    if (!dataClass || dataClass->GetJSName() != specifier)
        throw Tv8Exception(3, Format(QStringLiteral("Cannot import %s. Data class %s does not exist in the system"),
                                     specifier, specifier));
    const QString file = dataClass->CacheDir() + QStringLiteral("class.mjs");
    QString extra;
    // The icon class gets one static member per icon, so scripts can name icons as constants. The
    // member name is adjusted to JavaScript, while the value keeps the icon's own name.
    if (dataClass->GetName() == QLatin1String("SYS$ICON"))
        if (TIcons* icons = session.GetIcons())
            for (int32_t i = 0; i < icons->Count(); ++i) {
                const QString name = icons->Get(i)->Name();
                extra += QStringLiteral("  static IconName = \"IconValue\";\n")
                             .replace(QStringLiteral("IconName"), AdjustForJavaScript(name))
                             .replace(QStringLiteral("IconValue"), name);
            }
    const QString text = JSGenerate_Class(
        dataClass, true, false, false, false, extra,
        [context](int32_t AKind, const QString& AMessage, const TVariant& AHandler, int32_t ADepth) {
            Wrappers::Report(context, AKind, AMessage, AHandler, ADepth);
        });
    // The user's other sessions load the same module file while this one writes it.
    const TSharedFolderLock lock(FolderOf(file));
    ReplaceFileText(
        file, session.fIsDeveloperMode ? text : SMarker + EncryptGCM(text, session.GetSystemEncryptionKey()));
    if (descriptor) {
        SetText(descriptor, "__path", file);
        SetText(descriptor, "__dir", FolderOf(file));
        SetText(descriptor, "__class", dataClass->GetJSName());
        SetText(descriptor, "__id", dataClass->GetID());
        SetText(descriptor, "__name", dataClass->GetName());
        SetText(descriptor, "__label", dataClass->GetLabel());
        SetText(descriptor, "__desc", dataClass->GetDescription());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Process services

QString TQuorvaneJS::_get_root_dir(Tv8Context* context) {
    QString root = Wrappers::ContextSession(context).fSystemRootDir;
    while (root.size() > 1 && root.endsWith(u'/')) root.chop(1);
    return root;
}

// Asks for five stack frames, though Report takes none for kind 0, so information entries carry no
// stack.
void TQuorvaneJS::_log(Tv8Context* context, int32_t kind, const TVariant& text, const TVariant& handler) {
    Wrappers::Report(context, kind, V2Str(text), handler, 5);
}

void TQuorvaneJS::_log_info(Tv8Context* context, const TVariant& text, const TVariant& handler) {
    _log(context, 0, text, handler);
}

void TQuorvaneJS::_log_warning(Tv8Context* context, const TVariant& text, const TVariant& handler) {
    _log(context, 1, text, handler);
}

void TQuorvaneJS::_log_error(Tv8Context* context, const TVariant& text, const TVariant& handler) {
    _log(context, 2, text, handler);
}

// Sends the request through the server and returns its promise at once; TAIAnswerPoll settles it
// later. A missing driver raises directly, while failures in sending it reject the promise.
TRef<Tv8Promise> TQuorvaneJS::_open_ai(Tv8Context* context, const QString& model, const TVariant& messages) {
    TSession& session = Wrappers::ContextSession(context);
    // The credential stays on the server: the request goes through the server's AI driver.
    if (ServerInfoText(session, QStringLiteral("aiDriver")).isEmpty())
        throw Tv8Exception(3, QStringLiteral("Mehtod openAI() is reserver for Quorvane internal use.\r\nPlease use "
                                             "AI.ask() method instead.\r\nDon't forget to specify AIDriver/AIApiKey "
                                             "in server config file."));
    const TRef<Tv8PromiseResolver> resolver = context->NewPromiseResolver();
    // Taken before the request is sent, because the resolver gives its handle away below.
    TRef<Tv8Promise> promise = resolver->GetPromise();
    try {
        // The messages are script values, so the context's own JSON.stringify turns them into the
        // request text.
        const TRef<Tv8Function> stringify = context->Eval<TRef<Tv8Function>>(
            QString(), QStringLiteral("(model, messages) => JSON.stringify({ model, messages })"));
        const QString input = stringify->CallAsFunction<QString>(nullptr, {}, {}, model, messages);
        const QString request = session.Server()->AIAsk(input);
        if (request.isEmpty()) throw Exception(QStringLiteral("The server did not accept the AI request."));
        // The poll takes the resolver's handle over from its proxy.
        V8Box box = resolver->Box();
        // With its handle cleared, the proxy no longer owns it and the poll is the single holder.
        resolver->js_instance(static_cast<void*>(nullptr));
        // The temporary reference ends with this statement; Start has by then stored the poll's
        // own, which carries it on.
        TRef<TAIAnswerPoll>(new TAIAnswerPoll(context, session, request, box))->Start();
    } catch (const Exception& e) {
        // Rejects only while the resolver still has its handle. After the handover the poll alone
        // settles the promise.
        if (resolver->Box()) resolver->Reject(e.Message());
    }
    return promise;
}

// ---------------------------------------------------------------------------------------------
// App files

namespace Wrappers {

// Brings the app's files into its cache folder in two rounds, first asking for each path and then
// retrieving. An app without a cache folder has nothing to fetch.
void FetchApplicationFiles(TSession& session, TApplication& app) {
    if (app.FilesCacheDir().isEmpty()) return;
    TDocumentFiles* files = app.Files();
    files->Open();
    const std::vector<TDocumentFile*> entries = files->AllFiles();
    // Every name is checked before anything is written.
    for (TDocumentFile* file : entries) (void)file->Path();
    // Outside developer mode the modules' copies stay encrypted; the loader decrypts them.
    const bool plain = session.fIsDeveloperMode;
    // Only scripts are encrypted; other files, such as images or styles, are stored plain in each
    // mode.
    for (TDocumentFile* file : entries) file->Retrieve(!plain && IsModuleFile(file->GetName()), SMarker);
}

} // namespace Wrappers
