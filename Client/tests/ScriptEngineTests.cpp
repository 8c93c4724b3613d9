// The session's script engine: the registration pass and its declaration file, contexts and their
// pump budget, the bootstrap scripts' texts and behaviour, the lookup of script classes for host
// objects, the debugger controls, the scanner add-on check and the helpers.
#include "Client/tests/ScriptEngineTestSupport.h"

#include "Client/tests/ClientTestGenerators.h"
#include "Client/script/Script.Bootstrap.h"
#include "Client/script/Script.Session.h"
#include "Client/wrappers/v8.wrappers.part1.TemporaryDataClass.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Attributes.h"

#include "Common/Common.Query.h"


#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace ScriptEngineTests;

namespace {

// The texts of the bootstrap that tests evaluate directly, over a context of the session's engine.
struct BootstrapFixture : ScriptEngineFixture {
    // Registration comes before the context because the pass refuses to run once a context exists.
    // BareContext skips the bootstrap, so the three scripts are evaluated here by hand and in this
    // order; tests on this fixture add to the globals they leave behind.
    void SetUp() override {
        ScriptEngineFixture::SetUp();
        StartEngine();
        BareContext();
        Eval<TVoid>(ScriptBootstrap::ClassesBase(DeveloperMode));
        Eval<TVoid>(ScriptBootstrap::BuiltinModulePolyfill());
        Eval<TVoid>(ScriptBootstrap::ClassesBase2(DeveloperMode));
    }
    // The context has to go while the session and its script side still exist: the base TearDown
    // resets fScripts first and then the session.
    void TearDown() override {
        Scripts().JSContextDestroy();
        ScriptEngineFixture::TearDown();
    }
};

struct DeveloperFixture : ScriptEngineFixture {
    // Set in the constructor because the base SetUp copies DeveloperMode into the new session. A
    // test body that set it would leave the session's own flag false, and StartEngine would write
    // no declaration file.
    DeveloperFixture() { DeveloperMode = true; }
};

} // namespace

// Registers the session classes by hand, makes a context and then expects the full pass to raise
// its error without touching the engine's list of classes.
TEST_F(ScriptEngineFixture, PassRefusedWhileAContextExists) {
    Scripts().JSEngineCreate();
    // The loader's hooks are all a context needs.
    TScriptExport exporter(*Scripts().Engine(), false);
    ExportSessionClasses(exporter);
    Scripts().Engine()->ExportClasses();
    // Taken after the hand-made registration, so the comparison below shows that the refusal comes
    // before the pass adds a class.
    const size_t before = Scripts().Engine()->Classes().size();
    Tv8Context* context = BareContext();
    try {
        Scripts().JSExportClasses();
        // Reached only if the pass did not throw; without it a missing refusal would go unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot export classes to JS after Context is created."));
    }
    EXPECT_EQ(Scripts().Engine()->Classes().size(), before);
    // BareContext only stores the pointer in the session, and the fixture's TearDown does not
    // release it. The test therefore releases the context itself and clears the pointer, so that
    // the session does not keep one to a released context.
    context->ReleaseContext();
    Session->_js_context = nullptr;
}

TEST_F(ScriptEngineFixture, NoDeclarationFileOutsideDeveloperMode) {
    StartEngine();
    EXPECT_FALSE(QFile::exists(DeclarationFile()));
    // Not even the folder may appear, so the pass has to decide on developer mode before it
    // prepares the path.
    EXPECT_FALSE(QDir(Session->fCacheRootDir + QStringLiteral("@types")).exists());
    // The classes stand in their fixed order, the session classes first.
    const auto& classes = Scripts().Engine()->Classes();
    QStringList names;
    for (const TClassTemplate* templ : classes) names << templ->Name();
    // The three comparisons chain to Quorvane, Session, SessionContext, TransactionScope. Other
    // classes may stand between them, since only the relative order is checked.
    EXPECT_LT(names.indexOf(QStringLiteral("Quorvane")), names.indexOf(QStringLiteral("Session")));
    EXPECT_LT(names.indexOf(QStringLiteral("Session")), names.indexOf(QStringLiteral("SessionContext")));
    EXPECT_LT(names.indexOf(QStringLiteral("SessionContext")), names.indexOf(QStringLiteral("TransactionScope")));
    // A script name may be registered once only. The count runs over the whole list for each name,
    // so a duplicate fails and is printed.
    for (const QString& name : names) EXPECT_EQ(names.count(name), 1) << name.toStdString();
}

// docs/types.d.ts is what an editor completes the script API from: the pass's own declarations,
// byte for byte. QUORVANE_WRITE_TYPES=1 writes the pass's file there instead.
TEST_F(DeveloperFixture, TheDeclarationsInTheSourcesAreThePassOutput) {
    // In developer mode the pass itself writes the declaration file below the session's cache
    // folder, so starting the engine is all that is needed to get it.
    StartEngine();
    const QByteArray written = ReadBytes(DeclarationFile());
    ASSERT_NE(written, QByteArray("<none>"));
    const QString kept = QStringLiteral(QUORVANE_TYPES_DECLARATIONS);
    if (qEnvironmentVariableIntValue("QUORVANE_WRITE_TYPES") == 1) {
        // The QFile lives only in this block: its destructor flushes and closes it, so the
        // comparison below reads back what was just written and passes in write mode too.
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(written);
    }
    // Compared inside EXPECT_TRUE, so a difference prints the short hint and not both complete
    // files.
    EXPECT_TRUE(ReadBytes(kept) == written)
        << kept.toStdString()
        << " differs from the pass's declarations: run this test with QUORVANE_WRITE_TYPES=1";
}

TEST_F(DeveloperFixture, DeclarationFileHoldsEveryClass) {
    StartEngine();
    const QByteArray bytes = ReadBytes(DeclarationFile());
    ASSERT_NE(bytes, QByteArray("<none>"));
    // Looked for in the raw bytes, because QString::fromUtf8 drops a leading byte order mark and
    // the text would no longer show it.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.startsWith(ScriptExportPass::Prelude()));
    EXPECT_TRUE(text.contains(
        QStringLiteral("declare class TransactionScope {\r\n  commit(): void;\r\n  rollback(): void;\r\n}\r\n")));
    // A class without a constructor declaration has no constructor line; members without a
    // declaration (the loader's hooks) do not appear.
    const qsizetype quorvane = text.indexOf(QStringLiteral("declare class Quorvane {\r\n"));
    // The position is used as the start of the cut below; with -1 for a missing class the block
    // would be meaningless and the negative checks could pass on it.
    ASSERT_GE(quorvane, 0);
    // Cuts out the one class, from its declaration to the first closing brace at a line end. The
    // checks for absent text must not see the rest of the file, where other classes, Session for
    // one, do have a constructor line.
    const QString block = text.mid(quorvane, text.indexOf(QStringLiteral("}\r\n"), quorvane) - quorvane);
    EXPECT_FALSE(block.contains(QStringLiteral("constructor")));
    EXPECT_FALSE(block.contains(QStringLiteral("downloadModule")));
    EXPECT_FALSE(block.contains(QStringLiteral("jsHighPriority")));
    EXPECT_TRUE(block.contains(QStringLiteral("  static readonly rootDir: string;\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("declare class Note {\r\n")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("declare class Session {\r\n  constructor( system: string, user: string, password: string );\r\n"
                       "  readonly isValid: boolean;\r\n}\r\n")));
}

// Another holder of the file's lock delays the pass but does not make it fail. The test takes the
// lock first, lets a thread release it later and checks both the delay and the written text.
TEST_F(DeveloperFixture, LockedDeclarationFileIsWaitedFor) {
    const QString path = DeclarationFile();
    QDir().mkpath(QFileInfo(path).path());
    // O_CREAT makes the file empty, so the text found at the end can only come from the pass. A
    // flock lock belongs to the open file description, which is why this one also holds off a
    // second open within the same process.
    const int held = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // The main thread will be blocked inside the pass, so the lock has to be released from another
    // one.
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::flock(held, LOCK_UN);
        ::close(held);
    });
    // The clock starts after the thread does, so a part of the 300 ms may already be over. The
    // lower bound of 250 ms leaves room for that.
    const auto started = std::chrono::steady_clock::now();
    StartEngine();
    // A std::thread that is still joinable when destroyed ends the process, so the join comes
    // before the checks.
    release.join();
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    EXPECT_TRUE(QString::fromUtf8(ReadBytes(path)).contains(QStringLiteral("declare class TransactionScope {")));
}

// Calls the writer directly on a file of its own, with no engine. Nobody releases the lock during
// the call, so it has to end with EFOpenError, and the test takes at least ten seconds.
TEST_F(ScriptEngineFixture, DeclarationWriteGivesUpAfterTenSeconds) {
    const QString path = Home.path() + QStringLiteral("/held.d.ts");
    const int held = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT, 0644);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(ScriptExportPass::WriteDeclarations(path, QStringLiteral("x"), false), EFOpenError);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    ::close(held);
}

// PumpCycles tells how many rounds a pump may take: 10 normally, 1000 when the caller asks for
// priority or a script has set jsHighPriority.
TEST_F(ScriptEngineFixture, PumpBudget) {
    Scripts().JSContextProcessMessages(false); // no context: nothing happens
    StartEngine();
    Tv8Context* context = BareContext();
    // The rows share one context and build on each other, so they cannot be reordered. Row three
    // sets the priority and leaves it set; row four sets it again and clears it once, and the
    // budget is still 1000; only the two clears of row five bring it back to 10.
    struct {
        const char* Script;
        bool Argument;
        int32_t Budget;
    } const cases[] = {
        {"", false, 10},
        {"", true, 1000},
        {"Quorvane.jsHighPriority = true", false, 1000},
        {"Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = false", false, 1000},
        {"Quorvane.jsHighPriority = false; Quorvane.jsHighPriority = false", false, 10},
    };
    for (const auto& c : cases) {
        if (*c.Script) Eval<TVoid>(QLatin1String(c.Script));
        // The budget is read before the pump runs, with the same argument, so each row sees the
        // state its script left and not what the pump makes of it.
        EXPECT_EQ(context->PumpCycles(c.Argument), c.Budget) << c.Script;
        Scripts().JSContextProcessMessages(c.Argument);
    }
    context->ReleaseContext();
    Session->_js_context = nullptr;
}

// An engine with all classes registered is not enough for making script objects or events: these
// need a context and say so. The helpers that only convert or report answer with nothing instead
// of raising.
TEST_F(ScriptEngineFixture, HelpersNeedAContext) {
    StartEngine();
    struct {
        std::function<void()> Call;
        const char* Text;
    } const cases[] = {
        {[this] { Scripts().NewV8Object<TUIAttributeValue>(); }, "Cannot create V8Object without JSContext!"},
        {[this] { Scripts().NewV8Event<Tv8JsObject>(); }, "Cannot create V8Event without JSContext!"},
        {[this] { Scripts().NewV8EventPtr<Tv8JsObject>(); }, "Cannot create V8Event without JSContext!"},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.Text));
        }
    }
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. An empty array gives a null result even without a context.
    EXPECT_FALSE((Scripts().FromArray<TDataRecords, TDataRecord>({})));
    EXPECT_EQ(Scripts().JSObjectCount(), 0);
    EXPECT_TRUE(Scripts().JSGetStackFrames(5).empty());
}

// The right to run SQL is checked on the client: for this user both helpers raise an error, and
// the server records no SQL call.
TEST_F(ScriptEngineFixture, SQLWithoutTheRightRaisesBeforeARequest) {
    StartEngine();
    Session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("bob"), {}, false));
    // Cleared after the engine has started, so that what is recorded from here on comes from the
    // two helpers alone.
    Server->Calls.clear();
    EXPECT_THROW((Scripts().ExecuteSQL<TDataRecords>({}, Session->GetAppDataClass(), QStringLiteral("select 1"),
                                                     nullptr, nullptr)),
                 Exception);
    EXPECT_THROW((Scripts().ExecuteSQLProcedure<TDataRecords>({}, QStringLiteral("P"), nullptr, nullptr)), Exception);
    // The recording server notes calls as text, so the filter finds any call whose text contains
    // SQL, a plain statement as well as a procedure.
    EXPECT_TRUE(Server->Calls.filter(QStringLiteral("SQL")).isEmpty()) << Server->Calls.join(u'|').toStdString();
}

// Follows the lookup from a host object to its script class in three situations: the class is not
// there yet, a script has registered it, and the object is a plain script object.
TEST_F(ScriptEngineFixture, ScriptClassesOfHostObjects) {
    StartEngine();
    BareContext();
    TDataClass* apps = Session->GetAppDataClass();
    const TRef<TApplication> app(new TApplication(Session.get(), apps, nullptr));
    const TRef<TQuery> query(new TQuery(nullptr, {}, static_cast<IDataClass*>(apps), QString(), false));
    // The context is bare, so no bootstrap has registered the derived classes and both lookups
    // must fail. The message names the data class for a record, but only the script class for a
    // query.
    struct {
        Tv8Object* Object;
        const char* Assertion;
    } const missing[] = {
        {app.get(), "TApplication v8 Class template for data class SYS$APP is not found!"},
        {query.get(), "__Query v8 Class template is not found!"},
    };
    for (const auto& c : missing) {
        try {
            Scripts().ResolveObjectsJsClassTemplate(Scripts().Context(), c.Object);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.Assertion));
        }
    }
    // A script's class of the app class's script name: an app record resolves to it, not to the
    // generic record class.
    Eval<TVoid>(QStringLiteral("__register_class_derived_from___record('', 'sysApp', class sysApp extends __record {});"
                               "__register_class_derived_from___record('', 'Generic', class Generic extends __record {});"));
    // The name is sysApp and not App because LayFolders, which renames the app class, is not
    // called in this test.
    TClassTemplate* found = Scripts().ResolveObjectsJsClassTemplate(Scripts().Context(), app.get());
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Name(), QStringLiteral("sysApp"));
    // The lookup by name and the lookup by object must give the same template, not two of the same
    // name.
    EXPECT_EQ(Scripts().JSGetClassTemplate(QStringLiteral("sysApp")), found);
    // Anything else keeps its own class.
    {
        const TRef<Tv8JsObject> other = Scripts().Context()->NewObject();
        // Null here means that no derived class applies, which is a normal answer and raises
        // nothing.
        EXPECT_EQ(Scripts().ResolveObjectsJsClassTemplate(Scripts().Context(), other.get()), nullptr);
    }
    Scripts().Context()->ReleaseContext();
    Session->_js_context = nullptr;
}

// The check looks for the add-on's header below the system root and, if it is there, for the
// closeDataSource method in it. What it finds wrong goes to the session's error handler, and
// nothing is thrown.
TEST_F(ScriptEngineFixture, ScannerAddOnCheck) {
    StartEngine();
    const QString folder = Session->fSystemRootDir + QStringLiteral("node_modules/node-twain/src/");
    // The order of the rows matters: the first needs a folder without the header, and the later
    // ones write TwainSDK.h and leave it there for the next.
    struct {
        const char* Header;
        const char* Report;
    } const cases[] = {
        {nullptr, "2 node-twain module is missing"},
        {"void openDataSource();",
         "2 node-twain module is not patched. Please, publish 'closeDataSource()' method to "
         "node_modules\\node-twain\\src\\TwainSDK.h"},
        {"void closeDataSource();", nullptr},
    };
    for (const auto& c : cases) {
        // The handler appends, so the previous row's report would otherwise still be in the list,
        // and the comparison is with the whole list.
        Reports.clear();
        if (c.Header) {
            QDir().mkpath(folder);
            // Opening with WriteOnly truncates, so a row replaces the header of the row before.
            // The file is closed at the end of this block, before JSCheck looks at it.
            QFile file(folder + QStringLiteral("TwainSDK.h"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.Header);
        }
        Scripts().JSCheck();
        EXPECT_EQ(Reports, c.Report ? QStringList{QLatin1String(c.Report)} : QStringList()) << c.Header;
    }
}

// These functions only build text, so no engine or session is needed. The expected strings are
// exact, including the mixture of \n and \r\n.
TEST(ScriptBootstrapTexts, CleanupUndoesLastClassFirst) {
    // The input order is sysApp, sysIcon and the output undoes sysIcon first. For each class
    // __uninitialize runs while the global still exists, then the class and its set class
    // (sysIcons) are dropped. The typeof tests let the script run even if a class was never made
    // global.
    EXPECT_EQ(ScriptBootstrap::Cleanup({QStringLiteral("sysApp"), QStringLiteral("sysIcon")}),
              QStringLiteral("sessionStorage = undefined;\r\nlocalStorage = undefined;\r\nserverStorage = undefined;\r\n"
                             "generators = undefined;\r\nglobalThis.Container = undefined;\r\n"
                             "if(typeof globalThis.sysIcon !== \"undefined\") {\n  globalThis.sysIcon.__uninitialize();\n"
                             "  globalThis.sysIcon = undefined; }\nif(typeof globalThis.sysIcons !== \"undefined\")\n"
                             "  globalThis.sysIcons = undefined;\n\r\n"
                             "if(typeof globalThis.sysApp !== \"undefined\") {\n  globalThis.sysApp.__uninitialize();\n"
                             "  globalThis.sysApp = undefined; }\nif(typeof globalThis.sysApps !== \"undefined\")\n"
                             "  globalThis.sysApps = undefined;\n\r\n"));
    EXPECT_EQ(ScriptBootstrap::ClassesInit({QStringLiteral("sysApp")}, false),
              QStringLiteral("(async ()=> {\n  let {sysApp,sysApps} = await import(\"class:sysApp\");\n"
                             "  globalThis.sysApp = sysApp;\n  globalThis.sysApps = sysApps;\n})()"));
    // This script reads sysApp as a global, so it depends on the ClassesInit script having
    // assigned it before.
    EXPECT_EQ(ScriptBootstrap::ClassesPostInit({QStringLiteral("sysApp")}, false),
              QStringLiteral("(async ()=> {\n  await sysApp.__initialize();\n})()"));
    EXPECT_EQ(ScriptBootstrap::ClassesBase4(),
              QStringLiteral("(async()=>{ const {Container} = await import(`quorvane:System.Internals.Container`); "
                             "globalThis.Container = Container; }) () "));
}

TEST_F(BootstrapFixture, HelpersOfTheFirstScripts) {
    // The scripts run one after another in the same context, so what one changes stays for the
    // next. The localization row replaces __ on the prototype with a stub that adds angle
    // brackets: the pieces 'a ' and ' b' around the value 7 come out as <a 7 b>. The priority rows
    // cover a return, a throw, a fulfilled promise and a rejected one.
    struct {
        const char* Script;
        const char* Expected;
    } const cases[] = {
        {"String(__Apps === __apps && __Records === __records && __Grantees === __grantees)", "true"},
        {"new HTTPResponse({'Content-Type': 'text/plain'}, 1).header('content-type')", "text/plain"},
        {"JSON.stringify(new HTTPResponse({'A': 1}, 1).header('b'))", "\"\""},
        {"[3, 4].first() + ',' + String([].first())", "3,undefined"},
        {"String(quorvane === Quorvane && io.file === __file && io.Path === __path && i18n === localize)", "true"},
        {"ObjectLocalization.prototype.__ = (t) => '<' + t + '>';"
         "ObjectLocalization.prototype.localize.call(new ObjectLocalization('X'), ['a ', ' b'], 7)",
         "<a 7 b>"},
        {"String(executePriorityBlock(() => quorvane.jsHighPriority)) + ' ' + quorvane.jsHighPriority", "true false"},
        {"(() => { try { executePriorityBlock(() => { throw new Error('f'); }); } catch (e) { return e.message + ' ' "
         "+ quorvane.jsHighPriority; } })()",
         "f false"},
        {"executePriorityBlock(async () => 42).then(v => v + ' ' + quorvane.jsHighPriority)", "42 false"},
        {"executePriorityBlock(async () => { throw new Error('r'); }).catch(e => e.message + ' ' + "
         "quorvane.jsHighPriority)",
         "r false"},
        {"typeof process.getBuiltinModule('node:util').format", "function"},
        {"String(typeof __Class + typeof __Field + typeof __LookupField + typeof __Record + typeof __App + "
         "typeof __Grantee + typeof __Query)",
         "functionfunctionfunctionfunctionfunctionfunctionfunction"},
        {"(() => { try { new Quorvane(); } catch (e) { return e.message; } })()",
         "Cannot create instance of Quorvane class. Use its static members instead."},
        {"Quorvane.rootDir.endsWith('/') ? 'slash' : 'none'", "none"},
    };
    // Eval gives the settled value of a promise, so the rows that end in then or catch are
    // compared like the plain ones.
    for (const auto& c : cases) EXPECT_EQ(Eval(QLatin1String(c.Script)), QLatin1String(c.Expected)) << c.Script;
    // Priority left as it was, also around a failing block.
    Eval<TVoid>(QStringLiteral("quorvane.jsHighPriority = true"));
    // The rows above start from false and would also pass if the block simply cleared the flag at
    // its end. Starting from true shows that the earlier value is put back.
    EXPECT_EQ(Eval(QStringLiteral("try { executePriorityBlock(() => { throw 1; }); } catch {} "
                                  "String(quorvane.jsHighPriority)")),
              QStringLiteral("true"));
    // The derived classes are registered with the engine, and their joins declared.
    for (const char* name : {"__Class", "__Record", "__App", "__Grantee", "__Query"})
        EXPECT_NE(Scripts().JSGetClassTemplate(QLatin1String(name)), nullptr) << name;
    // The joins get their declaration text from this call, so joinLeft's _desc is read only
    // afterwards.
    ScriptExportPass::DescribeDerivedClasses(*Scripts().Engine());
    TClassTemplate* query = Scripts().JSGetClassTemplate(QStringLiteral("__Query"));
    ASSERT_NE(query->GetFunction(QStringLiteral("insert")), nullptr);
    EXPECT_EQ(query->GetFunction(QStringLiteral("joinLeft"))->_desc,
              QStringLiteral("joinLeft(dataClass: any, alias?: string): __Query"));
}

// Every class that docs/types.d.ts declares iterable iterates in scripts with for...of and
// spreading, as an editor's completion promises.
TEST_F(BootstrapFixture, EveryCollectionTheDeclarationsCallIterableIterates) {
    QFile file(QStringLiteral(QUORVANE_TYPES_DECLARATIONS));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QStringList iterable;
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // The third word of the line is the class name: "declare class Notes {" gives Notes. It
        // stays current until the next declaration, so an iterator member found below belongs to
        // it.
        if (line.startsWith(u"declare class ")) current = line.section(u' ', 2, 2);
        if (line.trimmed().startsWith(u"[Symbol.iterator]")) iterable << current;
    }
    // If the scan found nothing, for instance after a change in the file's layout, the loop below
    // would have no names to check and the test would pass without testing anything.
    ASSERT_GE(iterable.size(), 10) << iterable.join(u',').toStdString();
    EXPECT_TRUE(iterable.contains(QStringLiteral("Notes")));
    // Looking at the prototype needs no instance, so collections that scripts cannot construct are
    // covered too.
    for (const QString& name : iterable)
        EXPECT_EQ(Eval(QStringLiteral("typeof %1.prototype[Symbol.iterator]").arg(name)), QStringLiteral("function"))
            << name.toStdString();
}

// The source text of console.log shows whether it was replaced: the developer mode version sends
// its text to ui.messages, and the one here must not mention it.
TEST_F(BootstrapFixture, ConsoleKeepsItsOwnBehaviourOutsideDeveloperMode) {
    EXPECT_EQ(Eval(QStringLiteral("String(console.log.toString().includes('ui.messages'))")), QStringLiteral("false"));
}

TEST_F(DeveloperFixture, ConsoleGoesToTheSessionsMessagesInDeveloperMode) {
    // DeveloperFixture does not evaluate the bootstrap, so the steps of BootstrapFixture are
    // repeated here with the developer mode texts.
    StartEngine();
    BareContext();
    Eval<TVoid>(ScriptBootstrap::ClassesBase(true));
    Eval<TVoid>(ScriptBootstrap::BuiltinModulePolyfill());
    Eval<TVoid>(ScriptBootstrap::ClassesBase2(true));
    // A double of the session's messages.
    Eval<TVoid>(QStringLiteral("globalThis.seen = []; ui = { messages: { addInfo: (t) => seen.push('i ' + t), "
                               "addWarning: (t) => seen.push('w ' + t), addError: (t) => seen.push('e ' + t) } };"
                               "console.log('a %d', 1); console.warn('b'); console.error('c');"));
    // One letter stands for each kind of message and the order of the calls is kept. The first
    // entry also shows that placeholders are filled in before the message is passed on: 'a %d'
    // with 1 arrives as "a 1".
    EXPECT_EQ(Eval(QStringLiteral("seen.join('|')")), QStringLiteral("i a 1|w b|e c"));
    // Query objects of developer mode take no new properties.
    EXPECT_TRUE(ScriptBootstrap::ClassesBase(true).contains(
        QStringLiteral("class __Query extends __query {\n  constructor() {\n    super();\n    Object.seal(this);\n  }\n")));
    Scripts().JSContextDestroy();
}

namespace {

// A session whose app class has its usual script name and whose server holds the container app.
struct ContextFixture : ScriptEngineFixture {
    // The folders are laid out first because the pass in StartEngine uses them: in developer mode
    // it writes the declaration file below the cache root that LayFolders sets. The container app
    // is not stored here; each test does that before it creates a context.
    void SetUp() override {
        ScriptEngineFixture::SetUp();
        LayFolders();
        StartEngine();
    }
};

} // namespace

// Goes through two contexts of one engine and checks what the bootstrap makes global, what a
// second creation replaces and what the clean-up takes away.
TEST_F(ContextFixture, ContextCreationBootstrapsAndDestructionCleansUp) {
    // The stored answer serves the server's next app read only, so it has to be queued again
    // before each creation; the bootstrap imports the container every time.
    StoreContainer();
    Scripts().JSContextCreate(false);
    ASSERT_TRUE(Scripts().JSContextCreated());
    // A class without a script name is only a warning of kind 1, and the context is created all
    // the same.
    EXPECT_TRUE(Reports.contains(QStringLiteral("1 Data class doesn't have JSName defined: SYS$ICON")))
        << Reports.join(u'|').toStdString();
    EXPECT_EQ(Eval(QStringLiteral("typeof globalThis.App + ' ' + typeof globalThis.Apps + ' ' + typeof Container + ' ' "
                                  "+ typeof Converter + ' ' + typeof generators")),
              QStringLiteral("function function function function object"));
    EXPECT_EQ(TSessionScripts::AppClassIndex, 0);
    EXPECT_EQ(Scripts().HostClasses(Session->GetAppDataClass()).Records, QStringLiteral("TApplications"));
    Tv8Context* first = Scripts().Context();
    // A second creation destroys the first context, whose clean-up ran: the app class went from
    // the engine and comes back with the new context's bootstrap.
    StoreContainer();
    Scripts().JSContextCreate(false);
    EXPECT_NE(Scripts().Context(), first);
    EXPECT_NE(Scripts().JSGetClassTemplate(QStringLiteral("App")), nullptr);
    Scripts().JSContextDestroy();
    EXPECT_FALSE(Scripts().JSContextCreated());
    // Classes that the bootstrap derived leave the engine together with their context; a leftover
    // template would stand for a class of a context that is gone.
    EXPECT_EQ(Scripts().JSGetClassTemplate(QStringLiteral("App")), nullptr);
    EXPECT_EQ(Scripts().JSGetClassTemplate(QStringLiteral("__Record")), nullptr);
    Scripts().JSContextDestroy(); // no context: nothing
}

namespace {

// Holds the debugger's loopback port, so that starting a debugger fails.
struct THeldDebuggerPort {
    int Socket = ::socket(AF_INET, SOCK_STREAM, 0);
    bool Held = false;
    // Held becomes true only when both bind and listen succeed. Any failure, such as a port
    // already in use, leaves it false, and the test that needs the port skips itself.
    THeldDebuggerPort() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9222);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Held = ::bind(Socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(Socket, 1) == 0;
    }
    ~THeldDebuggerPort() { ::close(Socket); }
};

struct DeveloperContextFixture : ContextFixture {
    // Set before ContextFixture::SetUp runs, so its session is in developer mode and its
    // StartEngine already writes the declaration file.
    DeveloperContextFixture() { DeveloperMode = true; }
};

} // namespace

TEST_F(ContextFixture, DebuggingThatCannotStartIsReportedAndCreationGoesOn) {
    // Declared first so that the port stays taken for the whole test and is given back only when
    // the object goes out of scope.
    const THeldDebuggerPort port;
    // Another program's debugger may hold the port for a while: then this process cannot hold it.
    if (!port.Held) GTEST_SKIP() << "the debugger's port is in use";
    StoreContainer();
    Scripts().JSContextCreate(true);
    EXPECT_TRUE(Scripts().JSContextCreated());
    // Kind 0 announces the attempt and kind 1 warns that it failed. The failure reaches the
    // session as a report, while JSContextCreate itself returns normally.
    EXPECT_TRUE(Reports.contains(QStringLiteral("0 Debugging..."))) << Reports.join(u'|').toStdString();
    EXPECT_TRUE(Reports.contains(QStringLiteral("1 Only one debugging session is allowed at time.")))
        << Reports.join(u'|').toStdString();
    EXPECT_FALSE(Scripts().JSDebuggerWaitingForDebuggerClient());
    // With no debugger running there is nobody to wait for, so the call has to answer false and
    // not block.
    EXPECT_FALSE(Scripts().JSDebuggerWaitForDebuggerClient());
    Scripts().JSContextDestroy();
}

// Origin and clone each start the debugger on one shared context. After both starts the clone's
// stop leaves the context debugging, and only the origin's stop ends it.
TEST_F(ContextFixture, ACloneStopsOnlyItsOwnReferenceToTheDebugger) {
    StoreContainer();
    // Created without debugging and started separately below: JSDebuggerStart throws when the port
    // is taken, which the test can turn into a skip, while creation would only report it.
    Scripts().JSContextCreate(false);
    try {
        Scripts().JSDebuggerStart(0);
    } catch (const Exception& e) {
        // GTEST_SKIP returns from the test at once, so the context has to be destroyed before it.
        Scripts().JSContextDestroy();
        GTEST_SKIP() << "the debugger's port is taken: " << e.Message().toStdString();
    }
    TSession clone(Server.get());
    clone.fIsClone = true;
    // The clone borrows the origin's context pointer and makes none of its own; through it the
    // clone's script side finds the same engine.
    clone._js_context = Session->_js_context;
    TSessionScripts& cloned = TSessionScripts::Of(clone);
    EXPECT_EQ(cloned.Engine(), Scripts().Engine());
    cloned.JSDebuggerStart(0);
    EXPECT_NE(cloned.Debugger(), nullptr);
    cloned.JSDebuggerStop();
    EXPECT_EQ(cloned.Debugger(), nullptr);
    EXPECT_TRUE(Scripts().Context()->IsDebugging());
    // The clone lets go of the context; the origin's context and its globals stay.
    cloned.JSContextDestroy();
    EXPECT_EQ(clone._js_context, nullptr);
    EXPECT_TRUE(Scripts().JSContextCreated());
    // The clean-up script sets localStorage and the app class to undefined, so their presence
    // proves that the clone's destroy did not run it on the shared context.
    EXPECT_EQ(Eval(QStringLiteral("typeof localStorage + ' ' + typeof App")), QStringLiteral("object function"));
    Scripts().JSDebuggerStop();
    EXPECT_FALSE(Scripts().Context()->IsDebugging());
    Scripts().JSContextDestroy();
}

TEST_F(DeveloperContextFixture, AnInvalidSystemModuleIsReportedAndImportedAgainInSafeMode) {
    // Set before creation because the generated module of the class takes in this text. It is not
    // a valid class member, so importing the module fails with a SyntaxError.
    Session->GetAppDataClass()->SetScript(QStringLiteral("this is no member;"));
    StoreContainer();
    EXPECT_THROW(Scripts().JSContextCreate(false), Exception);
    const QStringList failed = Reports.filter(QStringLiteral("Data class App script is invalid"));
    // The import is tried again in safe mode, yet the user must see the failure once and not once
    // per attempt.
    ASSERT_EQ(failed.size(), 1) << Reports.join(u'|').toStdString();
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("2 Data class App script is invalid and will not be loaded!\r\n\r\n")));
    EXPECT_TRUE(failed[0].contains(QStringLiteral("SyntaxError")));
    EXPECT_TRUE(TQuorvaneJS::sSafeMode);
    // The flag is static and outlives the session, so without this reset later tests in the same
    // process would start in safe mode.
    TQuorvaneJS::sSafeMode = false;
    // The declarations of the bootstrap and of the classes went to the file.
    const QString text = QString::fromUtf8(ReadBytes(DeclarationFile()));
    EXPECT_TRUE(text.contains(QStringLiteral("declare class __Grantee extends __grantee {")));
    EXPECT_TRUE(text.contains(QStringLiteral("var quorvane = Quorvane;")));
    Scripts().JSContextDestroy();
}

TEST_F(ContextFixture, HostClassesFollowTheClassNames) {
    TDataClasses* classes = Session->GetDataClasses();
    // The list keeps its own references, so the raw pointers handed out below stay valid until the
    // end of the test.
    std::vector<TRef<TDataClass>> added;
    for (const char* name : {"SYS$DSGRANTEE", "SYS$GRANTEE", "LOG$X", "CUSTOMER"}) {
        added.emplace_back(new TDataClass(Session.get(), Session->GetChickenEggDataClass(), nullptr));
        added.back()->SetValueByName(QStringLiteral("NAME"), TVariant(QString::fromLatin1(name)));
        // Appended before the context is created, so that the bootstrap meets these classes as
        // well. The cases below refer to them by their position in this loop.
        classes->Append(added.back().get(), false, false, false);
    }
    StoreContainer();
    Scripts().JSContextCreate(false);
    // The data class's name decides: both grantee tables share one pair of host classes, a name
    // starting with LOG$ gives the change classes, and an ordinary name such as CUSTOMER falls
    // back to the general record classes.
    struct {
        int Index;
        const char* Record;
        const char* Records;
    } const cases[] = {{0, "TGrantee", "TGrantees"},
                       {1, "TGrantee", "TGrantees"},
                       {2, "TLogChange", "TLogChanges"},
                       {3, "TDataRecord", "TDataRecords"}};
    for (const auto& c : cases) {
        const TSessionScripts::THostClasses host = Scripts().HostClasses(added[size_t(c.Index)].get());
        EXPECT_EQ(host.Record, QLatin1String(c.Record)) << c.Index;
        EXPECT_EQ(host.Records, QLatin1String(c.Records)) << c.Index;
    }
    EXPECT_EQ(Scripts().HostClasses(Session->GetAppDataClass()).Record, QStringLiteral("TApplication"));
    // Classes without a script name are reported and left out of the bootstrap.
    EXPECT_EQ(Reports.filter(QStringLiteral("1 Data class doesn't have JSName defined: ")).size(), 5)
        << Reports.join(u'|').toStdString();
    Scripts().JSContextDestroy();
}

TEST_F(ContextFixture, GeneratorsThatFailAreIgnored) {
    // A generator's name becomes a member of the script object generators. "Serial" works as one;
    // "not a name" is no identifier, so its script fails, but the context must still come up with
    // generators lacking that member.
    struct {
        const char* Name;
        const char* Expected;
    } const cases[] = {{"Serial", "function"}, {"not a name", "undefined"}};
    for (const auto& c : cases) {
        TRef<ClientModelTests::TTestGenerators> generators(new ClientModelTests::TTestGenerators());
        generators->Items.emplace_back(new ClientModelTests::TTestGenerator(QLatin1String(c.Name)));
        Session->SetSystemGenerators(generators.get());
        StoreContainer();
        Scripts().JSContextCreate(false);
        EXPECT_EQ(Eval(QStringLiteral("typeof generators.Serial")), QLatin1String(c.Expected)) << c.Name;
        Scripts().JSContextDestroy();
        // Taken out of the session before the next row, so that each context sees only its own
        // row's generator.
        Session->SetSystemGenerators(nullptr);
    }
}

namespace {

// A server whose stored procedures answer one row.
class TProcedureServer : public TWrappersServer {
public:
    TRef<IData> ExecuteSQLProcedure(ITransaction*, const TStorageArray&, const QString& AProcedure,
                                    IParameters*) override {
        // The procedure's name is recorded and also returned in the NAME column of the one row, so
        // a result can be matched to its call.
        Calls << QStringLiteral("ExecuteSQLProcedure ") + AProcedure;
        return TRef<IData>(ClientDataTests::Table({"ID", "NAME"}, {TVariantArray{QStringLiteral("r1"), AProcedure}}).get());
    }
};

} // namespace

TEST_F(ScriptEngineFixture, ProceduresCollectGarbageEveryFiftyTemporaryClasses) {
    TRef<TProcedureServer> server(new TProcedureServer());
    // The session has to be made anew to use the other server. The script side goes first, as in
    // TearDown. The new session gets its own folder, and the fixture's error handler is not
    // attached to it.
    Session->fScripts.reset();
    Session = ClientAppsTests::AppsSession(server.get(), QDir(Home.path()).canonicalPath() + QStringLiteral("/p"));
    QDir().mkpath(Session->fAppsRootDir);
    StartEngine();
    BareContext();
    Eval<TVoid>(ScriptBootstrap::ClassesBase(false));
    // Wraps the global gc in a counter that still calls the real one, so collections are counted
    // without being suppressed.
    Eval<TVoid>(QStringLiteral("globalThis.gcCount = 0; const realGc = gc; globalThis.gc = () => { ++gcCount; realGc(); };"));
    int checked = 0;
    // The counter is shared by the process and may start anywhere, depending on the tests before.
    // One interval of consecutive values always holds a multiple: with an interval of 50 and a
    // start at 7, the turn with i = 43 sees 50.
    for (int i = 0; i < TTemporaryDataClass::kCleanupInterval + 1; ++i) {
        // Read before the call, since the call creates a temporary class and moves the counter on;
        // the expectation below depends on the value the call started from.
        const int32_t counter = TTemporaryDataClass::CreationCounter();
        const int32_t before = Eval<int32_t>(QStringLiteral("gcCount"));
        const TRef<TDataRecords> rows =
            Scripts().ExecuteSQLProcedure<TDataRecords>({}, QStringLiteral("P%1").arg(i), nullptr, nullptr);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->Count(), 1);
        // A procedure's result has no data class of its own, so it gets a temporary one,
        // recognisable by this name prefix.
        EXPECT_TRUE(rows->DataClass()->GetJSName().startsWith(QStringLiteral("__anonymous_")));
        const int32_t ran = Eval<int32_t>(QStringLiteral("gcCount")) - before;
        // A call that starts on a multiple of the interval runs the collector twice, any other
        // call not at all.
        EXPECT_EQ(ran, counter % TTemporaryDataClass::kCleanupInterval == 0 ? 2 : 0) << "counter " << counter;
        if (counter % TTemporaryDataClass::kCleanupInterval == 0) ++checked;
    }
    // Makes sure that the collecting case really occurred; otherwise the loop could have passed on
    // the zero case alone.
    EXPECT_GE(checked, 1);
    Scripts().JSContextDestroy();
}
