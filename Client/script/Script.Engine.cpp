// The session's script engine and its current context.
#include "Client/script/Script.Engine.h"

#include "Client/script/Script.Bootstrap.h"
#include "Client/script/Script.Export.Pass.h"
#include "Client/v8/v8.Debugger.h"
#include "Client/v8/v8.Members.h"
#include "Client/wrappers/v8.wrappers.part1.Library.h"
#include "Client/wrappers/v8.wrappers.part1.Loader.h"
#include "Client/wrappers/v8.wrappers.part1.QueryGlobals.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"
#include "Client/wrappers/v8.wrappers.part1.Timer.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.LogChanges.h"

#include "Common/Common.JS.h"
#include "Common/Common.Query.h"
#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>

namespace {

// The folder is appended to the cache root with no separator between them, so the root must end in
// a slash; the slash at the end here does the same for the file name that DeclarationFile()
// appends.
const QString SDeclarationsFolder = QStringLiteral("@types/quorvane/");

// Case-sensitive prefix test. Bootstrap() and SystemClassNames() both use it, so the system
// classes handed to the start scripts and those handed to the clean-up script are chosen by the
// same rule.
bool IsSystemName(const QString& AName) {
    return AName.startsWith(QLatin1String("SYS$")) || AName.startsWith(QLatin1String("LOG$"));
}

} // namespace

// The session owns the object through fScripts, a pointer to the base type. The downcast is
// unchecked and relies on nothing but a TSessionScripts being stored there.
TSessionScripts& TSessionScripts::Of(TSession& ASession) {
    if (!ASession.fScripts) ASession.fScripts = std::make_unique<TSessionScripts>(ASession);
    return static_cast<TSessionScripts&>(*ASession.fScripts);
}

TSessionScripts::TSessionScripts(TSession& ASession) : fSession(ASession) {}

// Release() may already have run at logout. A second run is harmless: it finds neither context nor
// engine and just resets the stack hook and the debugger pointer.
TSessionScripts::~TSessionScripts() {
    Release();
}

// The normal way is JSEngineDestroy(), which takes the context down first. An exception from
// there, for instance out of the clean-up script, is reported as an error, and the shorter path
// below then frees what is left without running any script.
void TSessionScripts::Release() {
    try {
        JSEngineDestroy();
        return;
    } catch (const Exception& e) {
        fSession.Error(2, e.Message());
    }
    // The clean-up script failed: the context and engine still go.
    fJavaScriptDebugger = nullptr;
    // The context goes before its engine. A clone skips this because the context belongs to the
    // session it was made from.
    if (Tv8Context* context = Context(); context && !IsClone()) context->ReleaseContext();
    fSession._js_context = nullptr;
    // The cached template references are dropped while the engine still exists, and only then is
    // the engine destroyed.
    fClassTemplatesCache.clear();
    fDataClassTemplates.clear();
    if (fJavaScriptEngine) fJavaScriptEngine->Destroy();
    fJavaScriptEngine.reset();
}

// A session with its own engine answers that one. A clone has none and reaches its origin's engine
// through the shared context, so once a clone has let go of the context this answers null.
Tv8Engine* TSessionScripts::Engine() const {
    if (fJavaScriptEngine) return fJavaScriptEngine.get();
    Tv8Context* context = Context();
    return context ? context->Engine() : nullptr;
}

Tv8Context* TSessionScripts::Context() const {
    return static_cast<Tv8Context*>(fSession._js_context);
}

// For callers that cannot go on without a context; the text they pass becomes the assertion's
// message. Code that can do without one calls Context() and tests for null.
Tv8Context* TSessionScripts::CurrentContext(const char* AAssertion) const {
    Tv8Context* context = Context();
    Assert(context != nullptr, AAssertion);
    return context;
}

// ---------------------------------------------------------------------------------------------
// Engine

void TSessionScripts::JSEngineCreate() {
    // Any earlier engine and context go first, so calling this again starts afresh. It also means
    // the stack hook must be set after this call, since JSEngineDestroy() clears it.
    JSEngineDestroy();
    if (fSession.fIsDeveloperMode) QDir().mkpath(fSession.fCacheRootDir + SDeclarationsFolder);
    // Both callbacks capture this object, so the engine must not outlive it. The first finds the
    // script class of a host object; the second notes the names of classes that scripts register,
    // which JSContextDestroy() later removes from the engine.
    fJavaScriptEngine = std::make_unique<Tv8Engine>(
        [this](Tv8Context* AContext, Tv8Object* AObject) { return ResolveObjectsJsClassTemplate(AContext, AObject); },
        [this](Tv8Context*, const QString& AName, TClassTemplate*) { fScriptClasses << AName; }, &fSession);
    // The session's error reports carry the frames of the running script while the engine lives.
    fSession.JSGetStackFrames = [this](int32_t ADepth) { return ScriptFrames(ADepth); };
}

void TSessionScripts::JSEngineDestroy() {
    // The hook goes first, so that an error reported during the teardown does not ask a
    // half-dismantled context for its frames.
    fSession.JSGetStackFrames = nullptr;
    // The context must go while the engine is alive: its teardown evaluates a clean-up script and
    // removes classes from the engine.
    JSContextDestroy();
    if (IsClone() || !fJavaScriptEngine) return;
    fJavaScriptEngine->Destroy();
    fJavaScriptEngine.reset();
    fScriptClasses.clear();
}

// Must run between JSEngineCreate() and JSContextCreate(). The pass first fills the exporter, then
// the engine publishes the classes. In developer mode the collected declarations are written to
// the file that Bootstrap() later appends to.
void TSessionScripts::JSExportClasses() {
    Assert(!JSContextCreated(), "Cannot export classes to JS after Context is created.");
    Tv8Engine* engine = Engine();
    Assert(engine != nullptr, "Cannot export classes to JS without JSEngine!");
    TScriptExport exporter(*engine, fSession.fIsDeveloperMode);
    ScriptExportPass::Run(exporter);
    engine->ExportClasses();
    if (fSession.fIsDeveloperMode)
        ScriptExportPass::WriteDeclarationFile(DeclarationFile(), exporter.Declarations(), *engine);
}

// ---------------------------------------------------------------------------------------------
// Contexts

TDataClasses* TSessionScripts::UserClasses() {
    // Before a login there is no user, and the session's own class list serves instead.
    TUser* user = fSession.LoggedUser();
    return user ? user->GetDataClasses() : fSession.GetDataClasses();
}

// Fills the map that HostClasses() reads. A class that matches no branch gets no entry, and the
// lookup then yields the defaults TDataRecord and TDataRecords. The SYS$ names must match exactly,
// while LOG$ is a prefix: a class named LOG$ABC would get TLogChange and TLogChanges.
void TSessionScripts::AssignHostClasses() {
    TDataClasses* classes = UserClasses();
    for (int32_t i = 0; i < classes->Count(); ++i) {
        TDataClass* cls = classes->ClassAt(i);
        const QString name = cls->GetName();
        if (name == QLatin1String("SYS$APP")) {
            fHostClasses.insert(cls, {QStringLiteral("TApplication"), QStringLiteral("TApplications")});
            // The index is a position in the list UserClasses() answered, so it is valid for that
            // list and its present order only.
            AppClassIndex = i;
        } else if (name == QLatin1String("SYS$CLASS")) {
            fHostClasses.insert(cls, {QStringLiteral("TDataClass"), QStringLiteral("TDataClasses")});
        } else if (name == QLatin1String("SYS$GRANTEE") || name == QLatin1String("SYS$DSGRANTEE")) {
            fHostClasses.insert(cls, {QStringLiteral("TGrantee"), QStringLiteral("TGrantees")});
        } else if (name.startsWith(QLatin1String("LOG$"))) {
            fHostClasses.insert(cls, {QStringLiteral("TLogChange"), QStringLiteral("TLogChanges")});
        }
    }
}

// The context's error callback, given to the engine in JSContextCreate(). There are three ways
// out: OnReport takes the record alone if it is set; otherwise the session gets the whole record;
// if the session has an OnError handler, it gets just the kind and text.
void TSessionScripts::ContextError(TErrorData* AError) {
    if (OnReport) return OnReport(AError);
    // The record goes on whole, its action, place and frames with it, unless the session takes
    // texts only; a record of no script has no place (not line 0, column 0).
    if (AError && !fSession.OnError) {
        // The place is changed on a copy, so the caller's record stays as it was. With a null or
        // empty source URL, line and column both become -1.
        TErrorData record = *AError;
        if (!record._source_url || !*record._source_url) record._line = record._column = -1;
        return fSession.Error(&record);
    }
    // A null record still leads to a report, of kind 2 with an empty text.
    const char16_t* text = AError ? AError->_error : nullptr;
    fSession.Error(AError ? AError->_kind : 2, text ? QString::fromUtf16(text) : QString());
}

// With a context the report goes through the wrapper layer, which is told to take up to 5 stack
// frames; without one it goes straight to the session. That makes it usable before a context is
// created and after it has gone.
void TSessionScripts::Report(int32_t AKind, const QString& AText) {
    if (Tv8Context* context = Context()) return Wrappers::Report(context, AKind, AText, TVariant(), 5);
    fSession.Error(AKind, AText);
}

// The order matters: the old context goes first, then timers, context, arguments and debugger are
// set up, and the bootstrap scripts run last. The debugger is started before them so that they
// already run under it.
void TSessionScripts::JSContextCreate(bool ADebug) {
    JSContextDestroy();
    // Tearing down an earlier context disabled the timers, so they are enabled again before any
    // script can start one.
    TTimerJS::EnableAll();
    // The context pointer is null by now, so Engine() can only answer this session's own engine. A
    // session without one fails the assertion below.
    Tv8Engine* engine = Engine();
    Assert(engine != nullptr, "Cannot create JSContext without JSEngine!");
    fSession._js_context =
        engine->NewContext(fSession.fIsDeveloperMode, [this](TErrorData* AError) { ContextError(AError); });

    QList<QPair<QString, QString>> switches;
    for (const TCmdLineSwitch& entry : CmdLineSwitches()) switches.append({entry.Name, entry.Value});
    // The reference kept in fApplicationArguments holds the object for as long as the context
    // lives. JSContextDestroy() takes it from the session first and drops this reference
    // afterwards.
    auto* arguments = new TApplicationArguments(&fSession, switches);
    fApplicationArguments = TRef<IBaseInterface>(static_cast<IApplicationArguments*>(arguments));
    fSession.SetApplicationArguments(arguments);

    if (ADebug) {
        Report(0, QStringLiteral("Debugging..."));
        // A debugger that cannot start costs a warning only; the context is still created and
        // bootstrapped.
        try {
            JSDebuggerStart(0);
        } catch (const Exception&) {
            Report(1, QStringLiteral("Only one debugging session is allowed at time."));
        }
    }
    // The host classes are assigned before Bootstrap(), so they are in place when the first script
    // runs.
    AssignHostClasses();
    Bootstrap();
}

QStringList TSessionScripts::SystemClassNames() {
    QStringList names;
    // Asks for the list only if it exists, because this runs during teardown, where the list
    // should not be created just to be read.
    TDataClasses* classes = fSession.DataClassesIfCreated();
    if (!classes) return names;
    for (int32_t i = 0; i < classes->Count(); ++i) {
        TDataClass* cls = classes->ClassAt(i);
        const QString jsName = cls->GetJSName();
        if (!jsName.isEmpty() && IsSystemName(cls->GetName())) names << jsName;
    }
    return names;
}

QString TSessionScripts::DeclarationFile() const {
    return fSession.fCacheRootDir + SDeclarationsFolder + QStringLiteral("types.d.ts");
}

void TSessionScripts::AppendDeclarations(const QString& AText) {
    ScriptExportPass::WriteDeclarations(DeclarationFile(), AText, true);
}

// The scripts build on one another, so their order is fixed. The class list is walked in the
// middle, because ClassesInit and ClassesPostInit need the names of the system classes. An
// exception leaves this method and JSContextCreate() too, except one from the generators at the
// end.
void TSessionScripts::Bootstrap() {
    Tv8Context* context = Context();
    const bool developer = fSession.fIsDeveloperMode;
    const QString apps = fSession.fAppsRootDir;
    const auto run = [context](const QString& AName, const QString& AText) { context->EvalAtStart(AName, AText); };

    if (developer) AppendDeclarations(ScriptBootstrap::ClassesBaseDeclarations());
    run(apps + QStringLiteral("$classesBase.mjs"), ScriptBootstrap::ClassesBase(developer));
    ScriptExportPass::DescribeDerivedClasses(*context->Engine());
    run(apps + QStringLiteral("__builtinModules.js"), ScriptBootstrap::BuiltinModulePolyfill());
    run(apps + QStringLiteral("$classesBase2.js"), ScriptBootstrap::ClassesBase2(developer));
    if (developer) AppendDeclarations(ScriptBootstrap::ClassesBase2Declarations());

    QStringList system;
    TDataClasses* classes = fSession.GetDataClasses();
    for (int32_t i = 0; i < classes->Count(); ++i) {
        TDataClass* cls = classes->ClassAt(i);
        const QString jsName = cls->GetJSName();
        // A class without a script name cannot be published: it gets a warning and enters neither
        // the system list nor the declarations.
        if (jsName.isEmpty()) {
            Report(1, QStringLiteral("Data class doesn't have JSName defined: ") + cls->GetName());
            continue;
        }
        if (IsSystemName(cls->GetName())) system << jsName;
        // From here on the loop only produces declarations; outside developer mode the system
        // names are all it has to collect.
        if (!developer) continue;
        QString extra;
        // The icon class gets one static member per icon in its declaration. For an icon whose
        // adjusted name is Save, the added line reads "static readonly Save: string;".
        if (cls->GetName() == QLatin1String("SYS$ICON"))
            if (TIcons* icons = fSession.GetIcons())
                for (int32_t n = 0; n < icons->Count(); ++n)
                    extra += QStringLiteral("  static readonly IconName: string;\n")
                                 .replace(QStringLiteral("IconName"), AdjustForJavaScript(icons->Get(n)->Name()));
        AppendDeclarations(JSGenerate_ClassTypeDefines(
            static_cast<IDataClass*>(cls), extra,
            [this](int32_t AKind, const QString& AMessage, const TVariant&, int32_t) { Report(AKind, AMessage); }));
    }
    run(fSession.fClassRootDir + QStringLiteral("$classesInit.js"), ScriptBootstrap::ClassesInit(system, developer));
    run(apps + QStringLiteral("__classesBase3.js"), ScriptBootstrap::ClassesBase3());
    run(apps + QStringLiteral("classesBase4.js"), ScriptBootstrap::ClassesBase4());
    run(fSession.fCacheRootDir + QStringLiteral("__classesPostInit.js"),
        ScriptBootstrap::ClassesPostInit(system, developer));
    // The try covers both making the generator text and evaluating it, so a failure in either
    // leaves the context usable without generators.
    try {
        run(apps + QStringLiteral("$generators.js"), JSGenerate_Generators(fSession.GetGenerators()));
    } catch (const Exception&) { // NOLINT(bugprone-empty-catch): the generators are optional
    }
}

void TSessionScripts::ReleaseClassTemplates(TDataClass* ADataClass) {
    if (ADataClass) fDataClassTemplates.remove(ADataClass);
}

// Without a context only the debugger pointer is reset, so repeated calls do no harm. If the
// clean-up script throws, the rest of this method does not run and the context pointer stays set;
// Release() relies on that to free the context in its fallback path.
void TSessionScripts::JSContextDestroy() {
    JSDebuggerStop();
    Tv8Context* context = Context();
    if (!context) return;
    // A clone's context is its origin's: the clone only lets go of it, its origin's globals stay.
    if (!IsClone())
        context->Eval<TVoid>(fSession.fCacheRootDir + QStringLiteral("__classesBase.cleanup.js"),
                             ScriptBootstrap::Cleanup(SystemClassNames()));
    fSession.ClearApplicationCache();
    if (!IsClone()) {
        // Pending timers are reported before all timers are disabled. A clone skips this whole
        // block, since timers, templates and classes still serve its origin.
        TTimerJS::ShowPendingTimersWarning(true);
        TTimerJS::DisableAll();
        fClassTemplatesCache.clear();
        // Temporary classes go in two steps: they are taken out of the context here and released
        // by ReleaseRemovedClasses() once the context is gone.
        TTemporaryDataClass::RemoveAllFromContext();
        // The removed classes' templates stay until the context is released: its objects refer to them.
        std::vector<TRef<TClassTemplate>> removed;
        Tv8Engine* engine = context->Engine();
        const auto remove = [&](const QString& AName) {
            // Loops because more than one class can be registered under a name. Each round takes
            // its own reference before the engine lets go of the template; reversing the two lines
            // could leave a dangling pointer.
            while (TClassTemplate* templ = engine->GetClass(AName)) {
                removed.emplace_back(templ);
                engine->RemoveClass(AName);
            }
        };
        if (TDataClasses* classes = fSession.DataClassesIfCreated())
            for (int32_t i = 0; i < classes->Count(); ++i) {
                TDataClass* cls = classes->ClassAt(i);
                cls->UninitClass();
                ReleaseClassTemplates(cls);
                const QString jsName = cls->GetJSName();
                if (jsName.isEmpty()) continue;
                // Both script classes of a data class go, following the naming rule of
                // ClassTemplateOf(): for the script name Order these are Order for a record and
                // Orders for a set.
                remove(jsName);
                remove(jsName + u's');
            }
        // The user's data class may be one outside the session's list, so the loop above would not
        // reach its cached templates.
        if (TUser* user = fSession.LoggedUser()) {
            ReleaseClassTemplates(user->GetDataClasses()->DataClass());
            ReleaseClassTemplates(user->DataClass());
        }
        if (TDataClasses* classes = fSession.DataClassesIfCreated()) ReleaseClassTemplates(classes->DataClass());
        // The classes the context's scripts derived from host classes go with it.
        for (const QString& name : std::exchange(fScriptClasses, {})) remove(name);
        // Both maps are keyed by raw class pointers. Emptying them here keeps entries from
        // outliving their classes; the next context fills them again.
        fDataClassTemplates.clear();
        fHostClasses.clear();
        fSession.SetApplicationArguments(nullptr);
        fApplicationArguments = TRef<IBaseInterface>();
        // Script classes of removed templates lose their constructors while the context still lives.
        for (const TRef<TClassTemplate>& templ : removed)
            if (templ->_js_class_constructor && templ->_js_class_constructor->js_context() == context)
                templ->_js_class_constructor = nullptr;
        // Must come after the constructors were cleared above and before the local references in
        // "removed" end with this block.
        context->ReleaseContext();
        TTemporaryDataClass::ReleaseRemovedClasses();
        try {
            // Libraries are unloaded after the context's release, when its scripts can no longer
            // call into them.
            TLibraryJS::UnloadAll();
        } catch (const Exception&) { // NOLINT(bugprone-empty-catch): a library that stays loaded harms nobody
        }
    }
    // For a clone this is the actual parting: the shared context lives on and only the clone's
    // pointer to it is cleared.
    fSession._js_context = nullptr;
}

void TSessionScripts::JSContextProcessMessages(bool AHighPriority) {
    if (Tv8Context* context = Context()) context->ProcessMessages(AHighPriority);
}

// ---------------------------------------------------------------------------------------------
// Script classes of host objects

TClassTemplate* TSessionScripts::JSGetClassTemplate(const QString& AName) const {
    Tv8Engine* engine = Engine();
    return engine ? engine->GetClass(AName) : nullptr;
}

// Looks in the cache, then asks the engine by name. For a class with the script name Order and
// ARecords true, the first call finds no cached set template, fetches Orders from the engine and
// stores it; the next call returns it at once. A null class gives null, while a missing template
// throws. AName serves the message only.
TClassTemplate* TSessionScripts::ClassTemplateOf(TDataClass* ADataClass, bool ARecords, const QString& AName,
                                                 const char* AAssertion) {
    if (!ADataClass) return nullptr;
    const QString name = ADataClass->GetJSName() + (ARecords ? QStringLiteral("s") : QString());
    auto* temporary = dynamic_cast<TTemporaryDataClass*>(ADataClass);
    if (!temporary) {
        // Indexing adds an empty entry for a class not seen before, whose null references count as
        // not cached. The entry stays even if the lookup below throws, and the next call then
        // simply searches again.
        const TClassTemplates& cached = fDataClassTemplates[ADataClass];
        if (TClassTemplate* templ = (ARecords ? cached.Records : cached.Record).get()) return templ;
    }
    TClassTemplate* templ = JSGetClassTemplate(name);
    if (!templ) throw EAssertionFailed(QString::fromUtf8(AAssertion) + AName + QStringLiteral(" is not found!"));
    // A temporary class keeps its templates itself and bypasses the cache, so no entry under its
    // pointer is left behind when it goes. Only the kind just looked up is passed, with null for
    // the other.
    if (temporary) {
        temporary->SetScriptTemplates(ARecords ? nullptr : templ, ARecords ? templ : nullptr);
    } else {
        TClassTemplates& cached = fDataClassTemplates[ADataClass];
        (ARecords ? cached.Records : cached.Record) = TRef<TClassTemplate>(templ);
    }
    return templ;
}

// The same scheme for classes with a fixed name. A failed lookup throws before anything is stored,
// so the cache holds found templates only. JSContextDestroy() empties it, as the templates may
// change with the next context.
TClassTemplate* TSessionScripts::FixedTemplate(const QString& AName) {
    if (TClassTemplate* templ = fClassTemplatesCache.value(AName).get()) return templ;
    TClassTemplate* templ = JSGetClassTemplate(AName);
    if (!templ) throw EAssertionFailed(AName + QStringLiteral(" v8 Class template is not found!"));
    fClassTemplatesCache.insert(AName, TRef<TClassTemplate>(templ));
    return templ;
}

// A class that is in the list, or that cannot be matched by name, comes back unchanged, as does
// null. Callers therefore get null only if they passed null.
TDataClass* TSessionScripts::ListedClass(TDataClass* ADataClass) const {
    TDataClasses* classes = fSession.DataClassesIfCreated();
    if (!ADataClass || !classes || classes->IndexOf(ADataClass) >= 0) return ADataClass;
    TDataClass* listed = classes->ClassByName(ADataClass->GetName());
    return listed ? listed : ADataClass;
}

// The first cast that fits decides, so the order of the tests counts. The grantee tests stand
// before the general record tests because they alone go through ListedClass(); a grantee caught by
// a general test would be looked up by its own class, which may have no script name. An object of
// no type tested here gets null.
TClassTemplate* TSessionScripts::ResolveObjectsJsClassTemplate(Tv8Context*, Tv8Object* AObject) {
    const auto of = [this](TDataClass* ADataClass, bool ARecords, const char* AAssertion) {
        return ClassTemplateOf(ADataClass, ARecords, ADataClass ? ADataClass->GetName() : QString(), AAssertion);
    };
    if (auto* app = dynamic_cast<TApplication*>(AObject))
        return of(app->DataClass(), false, "TApplication v8 Class template for data class ");
    if (auto* apps = dynamic_cast<TApplications*>(AObject))
        return of(apps->DataClass(), true, "TApplications v8 Class template for data class ");
    if (auto* grantee = dynamic_cast<TGrantee*>(AObject))
        return of(ListedClass(grantee->DataClass()), false, "TGrantee v8 Class template for data class ");
    if (auto* grantees = dynamic_cast<TGrantees*>(AObject))
        return of(ListedClass(grantees->DataClass()), true, "TGrantees v8 Class template for data class ");
    if (auto* record = dynamic_cast<TDataRecord*>(AObject))
        return of(record->DataClass(), false, "DataRecord v8 Class template for data class ");
    if (auto* change = dynamic_cast<TLogChange*>(AObject))
        return of(change->DataClass(), false, "TLogChange v8 Class template for data class ");
    if (auto* changes = dynamic_cast<TLogChanges*>(AObject))
        return of(changes->DataClass(), true, "TLogChanges v8 Class template for data class ");
    if (auto* records = dynamic_cast<TDataRecords*>(AObject))
        return of(records->DataClass(), true, "DataRecords v8 Class template for data class ");
    if (dynamic_cast<TQuery*>(AObject)) return FixedTemplate(QStringLiteral("__Query"));
    if (dynamic_cast<TDocumentFile*>(AObject)) return FixedTemplate(QStringLiteral("DocumentFile"));
    if (dynamic_cast<TDocumentFiles*>(AObject)) return FixedTemplate(QStringLiteral("DocumentFiles"));
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Debugger, stack, objects

void TSessionScripts::JSDebuggerStart(int32_t AWaitTimeout) {
    // The debugger belongs to the context, and only a plain pointer is kept here. It must be reset
    // whenever the context or its debugger goes, which JSDebuggerStop() and the fallback in
    // Release() do.
    if (Tv8Context* context = Context()) fJavaScriptDebugger = context->DebuggerStart(AWaitTimeout);
}

void TSessionScripts::JSDebuggerStop() {
    // A clone leaves the debugger running, since it belongs to its origin's context, and forgets
    // only its own pointer.
    if (Tv8Context* context = Context(); context && !IsClone()) context->DebuggerStop();
    fJavaScriptDebugger = nullptr;
}

bool TSessionScripts::JSDebuggerWaitForDebuggerClient() {
    return fJavaScriptDebugger && fJavaScriptDebugger->WaitForDebuggerClient();
}

void TSessionScripts::JSDebuggerWaitForDebuggerClientStop() {
    if (fJavaScriptDebugger) fJavaScriptDebugger->WaitForDebuggerClientStop();
}

bool TSessionScripts::JSDebuggerWaitingForDebuggerClient() {
    return fJavaScriptDebugger && fJavaScriptDebugger->WaitingForDebuggerClient();
}

Tv8StackFrames TSessionScripts::JSGetStackFrames(int32_t ACount) const {
    Tv8Context* context = Context();
    return context ? context->GetStackFrames(ACount) : Tv8StackFrames();
}

// The frames hold pointers to texts and end with this call, so each text is copied into a string
// of its own. A null text becomes an empty string, and without a context the result is an empty
// vector.
std::vector<TSession::TScriptFrame> TSessionScripts::ScriptFrames(int32_t ACount) const {
    const Tv8StackFrames frames = JSGetStackFrames(ACount);
    const auto text = [](const char16_t* AText) { return AText ? QString::fromUtf16(AText) : QString(); };
    std::vector<TSession::TScriptFrame> copies;
    copies.reserve(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        copies.push_back({frames[i]._line, frames[i]._column, text(frames[i]._source_line),
                          text(frames[i]._source_url), text(frames[i]._source)});
    return copies;
}

int32_t TSessionScripts::JSObjectCount() const {
    Tv8Context* context = Context();
    return context ? context->ObjectCount() : 0;
}

// ---------------------------------------------------------------------------------------------
// The scanner add-on

void TSessionScripts::JSCheck() {
    // With a context, the module is first requested through the script side, so the file check
    // below sees the outcome of that attempt. A failure is not reported here; it shows as a
    // missing header. Without a context only the files are checked.
    if (Tv8Context* context = Context()) {
        try {
            const TRef<Tv8JsObject> descriptor = context->NewObject();
            TQuorvaneJS::_download_module(context, QStringLiteral("require"), QStringLiteral("module:"),
                                          QStringLiteral("node-twain"), fSession.fAppsRootDir, descriptor);
        } catch (const Exception&) { // NOLINT(bugprone-empty-catch): the check below tells what is missing
        }
    }
    QFile header(fSession.fSystemRootDir + QStringLiteral("node_modules/node-twain/src/TwainSDK.h"));
    if (!header.exists()) return Report(2, QStringLiteral("node-twain module is missing"));
    // A header that exists but cannot be opened gives an empty text and is therefore reported as
    // not patched. The test is a plain search for the method's name with its opening bracket; it
    // does not check that the method is public.
    const QString text = header.open(QIODevice::ReadOnly) ? QString::fromUtf8(header.readAll()) : QString();
    if (!text.contains(QLatin1String("closeDataSource(")))
        Report(2, QStringLiteral("node-twain module is not patched. Please, publish 'closeDataSource()' method to "
                                 "node_modules\\node-twain\\src\\TwainSDK.h"));
}

// ---------------------------------------------------------------------------------------------
// SQL

void TSessionScripts::CheckSQLRight() {
    // Called by the header's ExecuteSQL template before it sends the text to the server, so a
    // refusal has to leave here as an exception to stop the statement.
    TQueryGlobalJS::CheckSQLRight(fSession);
}

// The part of the header's ExecuteSQLProcedure template that does not depend on the set type. The
// template casts the result dynamically, so a set of another type than the one asked for comes
// back as an empty reference, just like no result.
TRef<TDataRecords> TSessionScripts::ExecuteSQLProcedureRecords(const TStorageArray& AStorages,
                                                               const QString& AProcedure, IParameters* AParams,
                                                               ITransaction* ATransaction) {
    return TRef<TDataRecords>(
        TQueryGlobalJS::ExecuteSQL(Context(), fSession, AStorages, AProcedure, AParams, ATransaction, true));
}
