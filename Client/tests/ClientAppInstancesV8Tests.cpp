// App instances and view events on the real script engine: an app module imported by the launch
// script and its class constructed with the arguments, the asynchronous launch that returns before
// the module loads, script handlers of views and apps with real event objects, and the script
// promise of an instance's close.
#include "Client/v8/v8.Objects.h"
#include "Client/tests/v8TestSupport.h"

#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Common/tests/TestHome.h"

#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.ApplicationRuns.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"
#include "Common/Common.Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

#include <gtest/gtest.h>

using namespace ClientModelTests;

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // Ends with a use count of 2: a and b both own the int, and the weak pointer w does not count
    // as an owner.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

// The record answer and the metadata answer in SetUp both carry this ID, which is how the two are
// matched as one class.
const QString SAppClassID = QStringLiteral("00000000000000000000000000000012");

// Fixture with a real script engine and context over a recording session. Apps are modules in a
// temporary folder, script functions come from Function(), host-side views from View(), and
// results are read back through globals with Eval(). The engine holds raw pointers to the session
// and to this fixture, so both must outlive it; TearDown keeps that order.
class AppsScriptTest : public ::testing::Test {
protected:
    // Builds from the bottom up: session, engine, script classes, context, then the application
    // data class. A failed ASSERT leaves this method early, and GoogleTest still calls TearDown,
    // which is why the pointers are checked for null there.
    void SetUp() override {
        ASSERT_TRUE(fRootDir.isValid());
        ASSERT_TRUE(fAppsDir.isValid());
        server->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(QByteArray(32, '\x21').toBase64()),
                          QString());
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        // The trailing slash is part of the value, while fAppsDir.path() comes without one.
        session->fAppsRootDir = fAppsDir.path() + u'/';
        fEngine = std::make_unique<Tv8Engine>(
            nullptr, [](Tv8Context*, const QString&, TClassTemplate*) {}, session.get());
        fProduct.Publish(*fEngine, QDir(fRootDir.path()).canonicalPath());
        // The app base class and views, as the script API publishes them.
        fEngine->AddClass<TApplication>(QStringLiteral("App"))
            ->New([this](Tv8Context*, const QString& AName, V8Persistent) {
                ++fConstructed;
                return TAppJS::New(session.get(), AName);
            });
        // Scripts need the class so that views can reach them as objects, but a script that writes
        // new UIView() gets this exception. Tests make their views with View().
        fEngine->AddClass<TUIView>(QStringLiteral("UIView"))
            ->New([](Tv8Context*, const QString&, V8Persistent) -> TUIView* {
                throw Exception(QStringLiteral("the tests make their views on the host side"));
            });
        // Both classes are registered before the export, and the context is created after it. A
        // class that a new test needs belongs above this line.
        fEngine->ExportClasses();
        fContext = fEngine->NewContext(false, {});
        session->_js_context = fContext;

        // A table of one row that describes the application class. It is queued before
        // GetAppDataClass() is called below, together with the metadata answer that has the same
        // ID.
        const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS", "MDAT"},
                                   {TVariantArray{SAppClassID, QStringLiteral("SYS$APP"), QStringLiteral("sysApp"),
                                                  QStringLiteral("Apps"), 512, mdat}})
                .get())});
        TRef<IClassMetadatas> metas(new TClassMetadatas());
        // The real class definition is read from the environment's application folder, so the
        // tests depend on that file being deployed there. Without it the set-up stops here.
        QFile definition(Environment().fAppDir + QStringLiteral("$app.def"));
        ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
        TClassMetadata* meta = metas->Add();
        meta->_id = SAppClassID;
        meta->_definition = QString::fromUtf8(definition.readAll());
        server->MetadataAnswers.push_back(metas);
        // Asking for the class now makes a bad record or definition fail in the set-up and not
        // somewhere inside a test.
        ASSERT_NE(session->GetAppDataClass(), nullptr);

        // The module loader finds "quorvane:<name>" in the apps folder of the test.
        Eval(QStringLiteral("globalThis.__App = { __descs: [] };"
                            "Quorvane.downloadModule = (kind, scheme, request, parent, record) => {"
                            "  record.__dir = '%1/' + request; record.__path = record.__dir + '/index.mjs';"
                            "  record.__name = request; return true; }; 'ok'")
                 .arg(fAppsDir.path()));
    }
    // The order matters: script values held by the host go first, then the cached instances, the
    // contexts, the engine, and the session last, because the engine was built with a raw pointer
    // to it. A test that keeps further script values in its own variables has to think of the same
    // order.
    void TearDown() override {
        fKept.clear();
        // The cached instances are script-held: they go before the engine.
        if (session) session->ClearApplicationCache();
        if (fEngine) {
            for (const auto& context : fEngine->Contexts())
                context->ReleaseContext();
            fProduct.Release();
            fEngine->Destroy();
            fEngine.reset();
        }
        // Comes after the engine's end; the constructor callback and the engine itself still refer
        // to the session until then.
        session.reset();
    }
    // Each script runs under the same name, test.js, and shares one global object, so names set on
    // globalThis by one call are seen by the next within a test.
    TVariant Eval(const QString& ACode) { return session->JSEval(QStringLiteral("test.js"), ACode); }
    // Runs the engine until the script condition holds (or gives up).
    bool Until(const QString& ACondition) {
        // The limit is a number of evaluations, not a time, and the condition can run up to 200
        // times, so it must have no side effects. Compare a global that may not exist yet as
        // globalThis.name !== undefined; the bare name would throw a ReferenceError.
        for (int32_t i = 0; i < 200; ++i)
            if (Eval(ACondition).AsBoolean()) return true;
        return false;
    }
    // AName is both the folder and the name the module is imported by: "Shop" is written to
    // Shop/index.mjs. An existing file is replaced. A failed ASSERT here leaves this helper but
    // not the calling test.
    void WriteModule(const QString& AName, const QByteArray& AText) {
        QDir().mkpath(fAppsDir.path() + u'/' + AName);
        QFile file(fAppsDir.path() + u'/' + AName + QStringLiteral("/index.mjs"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(AText);
    }
    // A local copy of the app's file in the app's files folder: empty unless one is there (a module
    // the test wrote into that folder stays as it is).
    static void Touch(TDocumentFile* AFile) {
        ASSERT_FALSE(AFile->Path().isEmpty());
        QDir().mkpath(QFileInfo(AFile->Path()).absolutePath());
        QFile file(AFile->Path());
        // Append creates a missing file and keeps the content of an existing one. WriteOnly alone
        // would empty the module that WriteModule put there before Record() was called.
        ASSERT_TRUE(file.open(QIODevice::Append));
    }
    // Makes a host-side application record, not a running instance: no script constructor is
    // called and fConstructed stays as it is. Tests write the module first and then call this,
    // which works because Touch() leaves existing text alone.
    TRef<TApplication> Record(const QString& AName) {
        TRef<TApplication> app(new TApplication(session.get(), nullptr, nullptr));
        app->SetName(AName);
        Touch(app->Files()->GetByNameOrAdd(QStringLiteral("index.mjs")));
        return app;
    }
    // A top view is made with no parent and ATopMost true, a nested one with its parent and false.
    // Tests end with FreeUI() on the top view before they drop their references.
    TRef<TUIView> View(TApplication* AApp, TUIView* AParent, bool ATopMost) {
        return TRef<TUIView>(new TUIView(fContext, nullptr, session->GetUI(), QStringLiteral("lib"),
                                         QStringLiteral("TPanel"), QStringLiteral("Panel"), AApp, AParent, ATopMost,
                                         true));
    }
    // Runs the engine's event loop until the node's run has called back (or gives up after five
    // seconds): a run's module load and timers settle there.
    bool RunEnded(TUINavigationNode* ANode) {
        QElapsedTimer timer;
        timer.start();
        // Sleeps a millisecond between passes while the run is pending, so the wait does not keep
        // a core busy. The result is taken from the node and not from the clock, so a run that
        // ends in the very last pass still counts as ended.
        while (ANode->Running() && timer.elapsed() < 5000) {
            fContext->ProcessMessages(true);
            if (ANode->Running()) QThread::msleep(1);
        }
        return !ANode->Running();
    }
    // A script function of the text.
    Tv8Object* Function(const QString& AText) {
        // Keeps the script value in fKept, so that the garbage collector cannot take the function
        // while the host uses the raw pointer. Do not use the pointer after fKept.clear(). The
        // text must be an expression, hence the parentheses around "function (e) {...}" in the
        // tests; a nameless function statement is a syntax error.
        fKept.push_back(Eval(AText));
        return UIScript::ObjectOf(fKept.back());
    }

    QTemporaryDir fRootDir;
    QTemporaryDir fAppsDir;
    // Declared before the session, which gets it as a raw pointer: members are destroyed in
    // reverse order, so the server goes after the session.
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TProductDouble fProduct;
    std::unique_ptr<Tv8Engine> fEngine;
    Tv8Context* fContext = nullptr;
    // Script values that must survive garbage collection during a test. They have to be released
    // while the engine still exists, so TearDown clears them first.
    std::vector<TVariant> fKept;
    // Calls of the host constructor behind App. GoogleTest makes a new fixture for each test, so
    // it starts at 0.
    int32_t fConstructed = 0;
};

TEST_F(AppsScriptTest, TheLaunchImportsTheModuleAndConstructsItsClassWithTheArguments) {
    WriteModule(QStringLiteral("Sales.Orders"),
                "export class Orders extends App {\n"
                "  constructor(args) { super(); globalThis.made = (globalThis.made ?? 0) + 1;"
                " globalThis.gotArgs = args === globalThis.expectedArgs; }\n"
                "}\n");
    TRef<TApplication> record = Record(QStringLiteral("Sales.Orders"));
    // The synchronous launch: when it returns, the module is loaded and the constructor has run,
    // so the checks below need no waiting.
    TRef<IApplication> instance = record->NewAppInstance(nullptr);
    ASSERT_TRUE(instance);
    auto* app = dynamic_cast<TApplication*>(instance->_obj());
    ASSERT_NE(app, nullptr);
    // The class name is the part of the app name after the dot: "Sales.Orders" asks the module for
    // an export named Orders.
    EXPECT_EQ(app->ScriptClassName(), QStringLiteral("Orders"));
    EXPECT_TRUE(app->IsRunnable());
    EXPECT_EQ(Eval(QStringLiteral("made")).AsInteger(), 1);

    // A module without the class the name asks for fails with the engine's error.
    WriteModule(QStringLiteral("Sales.Invoices"), "export class Other extends App {}\n");
    TRef<TApplication> wrong = Record(QStringLiteral("Sales.Invoices"));
    // Written as try and catch, not EXPECT_THROW, because the message is checked too. The module
    // loads without trouble; it exports Other where the app name asks for Invoices.
    try {
        wrong->NewAppInstance(nullptr);
        ADD_FAILURE() << "no class Invoices";
    } catch (const Exception& e) {
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // The host's reference is dropped before the collection, otherwise it would keep the instance
    // alive through it.
    instance = nullptr;
    // The second pass can collect what the weak callbacks of the first one released. The closing
    // 'ok' makes the result a plain string, so the evaluation itself hands no script object back
    // to the host.
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

TEST_F(AppsScriptTest, AnAsyncLaunchReturnsFirstAndThenResolvesToTheInstance) {
    // The top-level await on a 20 ms timer keeps the import pending, so the launch cannot have an
    // instance ready when it returns.
    WriteModule(QStringLiteral("Shop"), "await new Promise((resolve) => setTimeout(resolve, 20));\n"
                                        "export class Shop extends App {\n"
                                        "  constructor() { super(); globalThis.shopMade = true; }\n"
                                        "}\n");
    TRef<TApplication> record = Record(QStringLiteral("Shop"));
    const TVariant promise = record->NewAppInstanceAsync(nullptr);
    ASSERT_NE(UIScript::ObjectOf(promise), nullptr);
    EXPECT_EQ(fConstructed, 0) << "returned before the module loaded";
    // Parks the resolved value in a global, where Until() can poll for it. The same function would
    // serve for any promise passed as its argument.
    Tv8Object* watch = Function(QStringLiteral("(p) => p.then((v) => { globalThis.resolved = v; })"));
    UIScript::CallFunction(watch, nullptr, {promise});
    ASSERT_TRUE(Until(QStringLiteral("globalThis.resolved !== undefined")));
    // Two facts at once: the promise gives an instance that scripts see as an App, and the
    // constructor of the module's own class has run.
    EXPECT_TRUE(Eval(QStringLiteral("globalThis.resolved instanceof App && globalThis.shopMade")).AsBoolean());
    // The function held by the host and the global that holds the instance both go before the
    // collection, since either kind of reference keeps its object alive.
    fKept.clear();
    Eval(QStringLiteral("delete globalThis.resolved; gc(); gc(); 'ok'"));
}

// The click starts at the child, which has no handler, and goes to the parent and then to the app.
// At each stop target is the object whose handler runs, while originalTarget remains the view
// where the click began.
TEST_F(AppsScriptTest, ScriptHandlersSeeRealEventObjectsOnTheirWayUp) {
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
    app->SetName(QStringLiteral("Orders"));
    TRef<TUIView> parent = View(app.get(), nullptr, true);
    TRef<TUIView> child = View(app.get(), parent.get(), false);
    // No view host: the child's point is the parent's. The views' script class has no constructor
    // here; their twins are made when they first reach a script.
    Eval(QStringLiteral("globalThis.seen = []; 'ok'"));
    // The handlers are plain functions because an arrow function has no this of its own, and the
    // comparison with e.target needs it.
    parent->Click(Function(QStringLiteral(
        "(function (e) { seen.push('parent ' + e.x + ',' + e.y + ' ' + (this === e.target) + ' ' +"
        " (e.originalTarget !== e.target)); })")));
    app->Click(Function(QStringLiteral("(function (e) { seen.push('app ' + (e.target === this)); })")));
    bool done = false;
    // The callback comes at the end of the whole journey, not after the first handler, so done
    // also shows that nothing is still on its way.
    child->Click(TMouseEventArg::Create(child.get(), 10, 10, true, false, false, false, false, false), [&] { done = true; },
                 {});
    ASSERT_TRUE(Until(QStringLiteral("seen.length === 2")));
    EXPECT_TRUE(done);
    // The child contributes no entry. The parent reports the point 10,10, itself as target and a
    // different original target; the app reports itself as target.
    EXPECT_EQ(Eval(QStringLiteral("seen.join('|')")).AsString(), QStringLiteral("parent 10,10 true true|app true"));

    // An async handler that sets handled before it finishes stops the journey.
    child->Click(Function(QStringLiteral("(async function (e) { e.handled = true; await null; seen.push('child'); })")));
    // The flag is reset because the first click left it true.
    done = false;
    child->Click(TMouseEventArg::Create(child.get(), 1, 1, true, false, false, false, false, false), [&] { done = true; },
                 {});
    // One entry is added to the two from before. Had the click gone on to the parent and the app,
    // there would be five.
    ASSERT_TRUE(Until(QStringLiteral("seen.length === 3")));
    EXPECT_TRUE(done);
    EXPECT_EQ(Eval(QStringLiteral("seen[2]")).AsString(), QStringLiteral("child"));
    // Freeing the top view comes before the references to both views are dropped and the garbage
    // is collected.
    parent->FreeUI();
    child = nullptr;
    parent = nullptr;
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

// More firings wait for their handlers than the thread keeps records for: each keeps its own point
// and goes on up to the app once its handler settles, and the view's UI references are given back.
TEST_F(AppsScriptTest, FiringsWaitingBeyondThePooledRecordsEachGoOnWithTheirOwnPoint) {
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
    app->SetName(QStringLiteral("Orders"));
    TRef<TUIView> view = View(app.get(), nullptr, true);
    // The gate is a promise whose resolver is published as open(). Handlers that await it stay
    // pending until the test calls open(), so no timing is involved in holding them back.
    Eval(QStringLiteral("globalThis.seen = []; globalThis.gate = new Promise((r) => { globalThis.open = r; }); 'ok'"));
    view->Click(Function(QStringLiteral("(async function (e) { await gate; })")));
    app->Click(Function(QStringLiteral("(function (e) { seen.push(e.x); })")));
    // Must stay above the number of records the thread keeps, or the test no longer covers the
    // case it is written for.
    constexpr int kFirings = 40;
    // The count is compared with this baseline and not with a fixed number, since the view already
    // holds references of its own.
    const int32_t held = view->UIRefCount();
    int done = 0;
    QStringList expected;
    for (int i = 0; i < kFirings; ++i) {
        // The x coordinate is the number of the firing, so an event that picked up another
        // firing's record would show as a wrong or repeated number at the app.
        view->Click(TMouseEventArg::Create(view.get(), i, 0, true, false, false, false, false, false), [&] { ++done; },
                    {});
        expected << QString::number(i);
    }
    EXPECT_EQ(done, 0);
    // A waiting firing holds one UI reference to the view, so 40 pending clicks raise the count by
    // exactly 40.
    EXPECT_EQ(view->UIRefCount(), held + kFirings);
    // The wait for a timer runs the handlers' continuations first.
    Eval(QStringLiteral("open(); new Promise((r) => setTimeout(r, 10))"));
    ASSERT_TRUE(Until(QStringLiteral("seen.length === %1").arg(kFirings)));
    EXPECT_EQ(done, kFirings);
    EXPECT_EQ(view->UIRefCount(), held);
    // Expects 0,1,2 up to 39: the clicks reach the app in the order they were fired, though they
    // were all released by one open().
    EXPECT_EQ(Eval(QStringLiteral("seen.join(',')")).AsString(), expected.join(u','));
    view->FreeUI();
    view = nullptr;
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

// A click handler that fails, at once or by a rejection: the caller's error callback hears its text,
// the view's UI reference is given back and the next click fires as the first did.
TEST_F(AppsScriptTest, AFailingClickHandlerReportsItsErrorAndGivesTheViewBack) {
    struct TCase {
        const char* name;
        const char* handler;
    };
    // The same failure in two forms: the plain function throws during the call, the async one
    // returns a promise that rejects. Both record e.x first, which proves that the handler was
    // reached.
    for (const TCase& c : {TCase{"at once", "(function (e) { seen.push(e.x); throw new Error('no click'); })"},
                           TCase{"rejected", "(async function (e) { seen.push(e.x); throw new Error('no click'); })"}}) {
        SCOPED_TRACE(c.name);
        // A new app and view for each case, so the second case starts with a fresh reference count
        // and no earlier handler.
        TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
        TRef<TUIView> view = View(app.get(), nullptr, true);
        Eval(QStringLiteral("globalThis.seen = []; 'ok'"));
        view->Click(Function(QString::fromLatin1(c.handler)));
        const int32_t held = view->UIRefCount();
        QStringList errors;
        const TErrorCallback onError = [&](TErrorData* AError) { errors << UIViewEvents::TakeError(AError); };
        for (int i = 1; i <= 2; ++i) {
            // An error can reach the caller as an exception from Click() or through the callback.
            // Both routes add to the same list, and the size check afterwards shows that a click
            // was reported once and not by both.
            try {
                view->Click(TMouseEventArg::Create(view.get(), i, 0, true, false, false, false, false, false), {},
                            onError);
            } catch (const Exception& e) {
                errors << e.Message();
            }
            // Handlers push before they throw, so the length equals the number of the click, 1 and
            // then 2.
            ASSERT_TRUE(Until(QStringLiteral("seen.length === %1").arg(i)));
            // A zero timer fires after the promise continuations that are already queued, so the
            // rejection has been dealt with before the reference count is read.
            Eval(QStringLiteral("new Promise((r) => setTimeout(r, 0))"));
            EXPECT_EQ(view->UIRefCount(), held);
        }
        EXPECT_EQ(Eval(QStringLiteral("seen.join(',')")).AsString(), QStringLiteral("1,2"));
        // Two clicks, one error from each. It is an ASSERT so that a wrong count prints the joined
        // texts and stops there.
        ASSERT_EQ(errors.size(), 2) << errors.join(u'|').toStdString();
        for (const QString& error : errors)
            EXPECT_TRUE(error.contains(QStringLiteral("no click"))) << error.toStdString();
        view->FreeUI();
    }
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

// A key goes up from view to view until a handler marks it handled, at once or before its promise
// settles; the answer is the flag as the handler left it, and every UI reference is given back.
// More keys wait for their handlers than the thread keeps records for: each goes on with its own.
TEST_F(AppsScriptTest, KeysGoUpUntilAHandlerTakesThemEvenWhenManyWait) {
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
    TRef<TUIView> parent = View(app.get(), nullptr, true);
    TRef<TUIView> child = View(app.get(), parent.get(), false);
    Eval(QStringLiteral("globalThis.seen = []; globalThis.gate = new Promise((r) => { globalThis.open = r; }); 'ok'"));
    // Marks the key handled unless its code is 27, which gives one key that is taken at the parent
    // and one that passes through unhandled.
    parent->KeyDown(Function(QStringLiteral(
        "(function (e) { seen.push('parent ' + e.keyCode + ' ' + (this === e.target) + ' ' +"
        " (e.originalTarget !== e.target)); e.handled = e.keyCode !== 27; })")));
    child->KeyDown(Function(QStringLiteral("(function (e) { seen.push('child ' + e.key); })")));
    // The text is derived from the code, so 13 is seen as "k13" and a mix-up between two waiting
    // keys would be visible in either property.
    const auto key = [&](uint16_t ACode) {
        return TKeyEventArg::Create(child.get(), ACode, QStringLiteral("k%1").arg(ACode), false, false, false);
    };
    const int32_t childHeld = child->UIRefCount(), parentHeld = parent->UIRefCount();
    struct TCase {
        uint16_t code;
        bool handled;
        const char* seen;
    };
    // For 13 the parent sets handled and the answer is true; for 27 it sets false. In both cases
    // the child hears the key first and the parent second.
    for (const TCase& c : {TCase{13, true, "child k13|parent 13 true true"},
                           TCase{27, false, "child k27|parent 27 true true"}}) {
        SCOPED_TRACE(c.code);
        // Assigns a new array to the global. The handlers look seen up by name when they run, so
        // they write to the new one.
        Eval(QStringLiteral("seen = []; 'ok'"));
        // Optional, so that "no answer came" differs from "answered false", which is the expected
        // answer for 27.
        std::optional<bool> answered;
        // The return value and the callback say different things: the call returns what the
        // child's own handler left, false, while the callback gives the final flag after the
        // parent. Both handlers are synchronous, so the callback has run when the call returns.
        EXPECT_EQ(child->KeyDown(key(c.code), [&](const bool& AHandled) { answered = AHandled; }, {}), false)
            << "the child's own handler leaves it unhandled";
        EXPECT_EQ(answered, std::optional<bool>(c.handled));
        EXPECT_EQ(Eval(QStringLiteral("seen.join('|')")).AsString(), QString::fromLatin1(c.seen));
    }

    // A handler that takes the key before it awaits: true at once, the parent never hears it.
    child->KeyDown(Function(QStringLiteral("(async function (e) { e.handled = true; await gate; seen.push(e.keyCode); })")));
    Eval(QStringLiteral("seen = []; 'ok'"));
    constexpr int kFirings = 40;
    int taken = 0;
    QStringList expected;
    for (int i = 0; i < kFirings; ++i) {
        // The flag is set before the first await, so the call can return true while the handler is
        // still waiting. The callback's answer comes only after the handler has finished.
        EXPECT_TRUE(child->KeyDown(key(uint16_t(100 + i)), [&](const bool& AHandled) { taken += AHandled ? 1 : 0; }, {}));
        // The codes run from 100 to 139. Registering the async handler replaced the child's
        // earlier one, so the list holds bare codes with no 'child' or 'parent' entries among
        // them.
        expected << QString::number(100 + i);
    }
    EXPECT_EQ(taken, 0);
    // The keys wait at the child, so 40 references are added there.
    EXPECT_EQ(child->UIRefCount(), childHeld + kFirings);
    Eval(QStringLiteral("open(); new Promise((r) => setTimeout(r, 10))"));
    ASSERT_TRUE(Until(QStringLiteral("seen.length === %1").arg(kFirings)));
    EXPECT_EQ(taken, kFirings);
    EXPECT_EQ(Eval(QStringLiteral("seen.join(',')")).AsString(), expected.join(u','));
    EXPECT_EQ(child->UIRefCount(), childHeld);
    // The parent's count is back at its starting value too, although it heard the first two keys.
    EXPECT_EQ(parent->UIRefCount(), parentHeld);
    parent->FreeUI();
    child = nullptr;
    parent = nullptr;
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

// A key handler that fails, at once or by a rejection: the caller's error callback hears its text,
// no answer comes and the parent does not hear the key; the view's UI reference is given back, so
// that each next key (the cases in turn on one view) fires as the first did.
TEST_F(AppsScriptTest, AFailingKeyHandlerReportsItsErrorAndGivesTheViewBack) {
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
    TRef<TUIView> parent = View(app.get(), nullptr, true);
    TRef<TUIView> view = View(app.get(), parent.get(), false);
    Eval(QStringLiteral("globalThis.seen = []; 'ok'"));
    // This entry must not appear: a failed key does not go up, and the final list of 1,2,3 proves
    // it for all three cases.
    parent->KeyDown(Function(QStringLiteral("(function (e) { seen.push('parent'); })")));
    const int32_t held = view->UIRefCount();
    struct TCase {
        const char* handler;
        // Serves two purposes: it is the key's code, and, since a case adds one entry to seen,
        // also the length expected after that case. New cases must continue the numbering from 4.
        uint16_t code;
    };
    const TCase cases[] = {{"(function (e) { seen.push(e.keyCode); throw new Error('no key ' + e.keyCode); })", 1},
                           {"(async function (e) { seen.push(e.keyCode); throw new Error('no key ' + e.keyCode); })", 2},
                           {"(function (e) { seen.push(e.keyCode); throw new Error('no key ' + e.keyCode); })", 3}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.handler);
        // Registering a handler replaces the one of the case before. View and parent stay the
        // same, so anything left over from one failure would disturb the next key.
        view->KeyDown(Function(QString::fromLatin1(c.handler)));
        QString error;
        bool answered = false;
        // As with clicks, the error may come as an exception or through the callback; either way
        // it ends up in one string.
        try {
            view->KeyDown(TKeyEventArg::Create(view.get(), c.code, QStringLiteral("x"), false, false, false),
                          [&](const bool&) { answered = true; },
                          [&](TErrorData* AError) { error = UIViewEvents::TakeError(AError); });
        } catch (const Exception& e) {
            error = e.Message();
        }
        ASSERT_TRUE(Until(QStringLiteral("seen.length === %1").arg(c.code)));
        // Gives the rejected promise of the second case its turn before the error text is checked.
        Eval(QStringLiteral("new Promise((r) => setTimeout(r, 0))"));
        EXPECT_TRUE(error.contains(QStringLiteral("no key %1").arg(c.code))) << error.toStdString();
        EXPECT_FALSE(answered);
        EXPECT_EQ(view->UIRefCount(), held);
    }
    EXPECT_EQ(Eval(QStringLiteral("seen.join(',')")).AsString(), QStringLiteral("1,2,3"));
    parent->FreeUI();
    view = nullptr;
    parent = nullptr;
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

// What a handler sees of each kind of event object: its own properties in order with their flags,
// its JSON, its prototype, and what is left of it once the firing is over (the targets put back:
// the host's null reaches the script as undefined). The views are named rather than written out.
TEST_F(AppsScriptTest, EveryKindOfEventObjectShowsItsPropertiesInTheirOrder) {
    // show() writes one line for an event: property names with the flags w, e and c, whether the
    // prototype is the plain Object one, then the JSON. name() turns undefined into a word,
    // because JSON.stringify would drop the property, and views into 'this' or 'view'. record()
    // also keeps the event with its this, so that it can be shown again after the firing.
    Eval(QStringLiteral(
        "globalThis.seen = []; globalThis.kept = [];"
        "globalThis.name = (self) => (v) => v === undefined ? 'undefined' : v === null ? null :"
        "  v === self ? 'this' : typeof v === 'object' ? 'view' : v;"
        "globalThis.show = (e, self) => Object.entries(Object.getOwnPropertyDescriptors(e)).map(([k, d]) =>"
        "  k + ':' + (d.writable ? 'w' : '') + (d.enumerable ? 'e' : '') + (d.configurable ? 'c' : ''))"
        "  .join(',') +"
        "  ' ' + (Object.getPrototypeOf(e) === Object.prototype) + ' ' +"
        "  JSON.stringify(e, (k, v) => k === 'target' || k === 'originalTarget' ? name(self)(v) : v);"
        "globalThis.record = function (e) { seen.push(show(e, this)); kept.push([e, this]); }; 'ok'"));
    Tv8Object* record = Function(QStringLiteral("record"));
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
    app->SetName(QStringLiteral("Orders"));
    TRef<TUIView> parent = View(app.get(), nullptr, true);
    TRef<TUIView> child = View(app.get(), parent.get(), false);
    using TRegistration = TVariant (TUIView::*)(Tv8Object*);
    // The type of the list picks the overload that registers a script function; the same names
    // also have overloads that fire events, so a bare member address would be ambiguous.
    for (TRegistration op : std::initializer_list<TRegistration>{
             &TUIView::Click, &TUIView::DblClick, &TUIView::ContextMenu, &TUIView::MouseDown,
             &TUIView::MouseUp, &TUIView::MouseMove, &TUIView::KeyDown, &TUIView::Activate, &TUIView::Resize,
             &TUIView::Focus, &TUIView::FocusLost})
        (child.get()->*op)(record);
    // A close that is cancelled, so that the view stays for the next.
    child->Close(Function(QStringLiteral("(function (e) { record.call(this, e); e.cancel = true; })")));

    // The origin is the parent although the child is fired, so originalTarget differs from target.
    // The values -3 and 70000 must come through unchanged, which a 16-bit or unsigned field could
    // not do. The six flags alternate between true and false, so swapped neighbours would show.
    const TMouseEventArg mouse =
        TMouseEventArg::Create(parent.get(), -3, 70000, true, false, true, false, true, false);
    // Starts at the child, so the child's handler sees itself as original target and the app's
    // sees a view. The text has an accented letter and a quote to show that both survive into the
    // JSON.
    const TKeyEventArg key =
        TKeyEventArg::Create(child.get(), 13, QStringLiteral("Enter \u00e9\""), true, false, true);
    child->Click(mouse, {}, {});
    child->DblClick(mouse, {}, {});
    child->ContextMenu(mouse);
    // The reused objects of the button and move events, twice each.
    for (int32_t i = 0; i < 2; ++i) {
        child->MouseDown(mouse, {}, {});
        child->MouseUp(mouse, {}, {});
        child->MouseMove(mouse, {}, {});
    }
    child->KeyDown(key, {}, {});
    child->Activate(parent.get(), {}, {});
    // Activate and Resize both get the parent, but the results differ: Activate reports it as
    // original target, while Resize reports the child itself.
    child->Resize(parent.get(), {}, {});
    child->Focus({}, {});
    child->FocusLost({}, {});
    // The app's own events (registered only now, so that the views' did not reach them).
    app->Click(record);
    app->KeyDown(record);
    app->Activate(record);
    app->Click(mouse, {}, {});
    app->KeyDown(key, {}, {});
    app->Activate(child.get(), {}, {});
    // The result decides which properties exist: "OK" gives both result and button, 2 gives result
    // without button, and an empty value gives neither.
    for (const TVariant& result : {TVariant(QStringLiteral("OK")), TVariant(2), TVariant()})
        child->Close(result, {}, {}, {});
    // Shows the kept events a second time, after their firings have ended, with the same this that
    // the handler had.
    Eval(QStringLiteral("globalThis.after = kept.map(([e, self]) => show(e, self)); 'ok'"));

    const QString mouseKeys = QStringLiteral("target:wec,originalTarget:wec,handled:wec,x:wec,y:wec,left:wec,"
                                             "middle:wec,right:wec,shift:wec,alt:wec,ctrl:wec true ");
    const QString mouseJson = QStringLiteral(
        R"(,"handled":false,"x":-3,"y":70000,"left":true,"middle":false,"right":true,"shift":false,"alt":true,"ctrl":false})");
    const QString mouseSeen =
        mouseKeys + QStringLiteral(R"({"target":"this","originalTarget":"view")") + mouseJson;
    const QString keySeen =
        QStringLiteral("target:wec,originalTarget:wec,handled:wec,keyCode:wec,key:wec,shift:wec,"
                       "alt:wec,ctrl:wec true {\"target\":\"this\",\"originalTarget\":\"%1\","
                       "\"handled\":false,\"keyCode\":13,\"key\":\"Enter \u00e9\\\"\","
                       "\"shift\":true,\"alt\":false,\"ctrl\":true}");
    const QString plainSeen =
        QStringLiteral("target:wec,originalTarget:wec true {\"target\":\"this\",\"originalTarget\":\"%1\"}");
    const QString closeKeys = QStringLiteral("target:wec,originalTarget:wec,");
    // One line per firing, 20 in all, in the order fired: nine mouse events at the child (three
    // single ones, then down, up and move twice), its key and four plain events, three events at
    // the app, and three closes. A firing added above needs its line at the same place here.
    const QStringList expected{
        mouseSeen,
        mouseSeen,
        mouseSeen,
        mouseSeen,
        mouseSeen,
        mouseSeen,
        mouseSeen,
        mouseSeen,
        mouseSeen,
        keySeen.arg(QStringLiteral("this")),
        plainSeen.arg(QStringLiteral("view")),
        plainSeen.arg(QStringLiteral("this")),
        plainSeen.arg(QStringLiteral("this")),
        plainSeen.arg(QStringLiteral("this")),
        mouseSeen,
        keySeen.arg(QStringLiteral("view")),
        plainSeen.arg(QStringLiteral("view")),
        closeKeys +
            QStringLiteral(
                R"(result:wec,button:wec,cancel:wec true {"target":"this","originalTarget":"this","result":"OK","button":"OK","cancel":false})"),
        closeKeys +
            QStringLiteral(
                R"(result:wec,cancel:wec true {"target":"this","originalTarget":"this","result":2,"cancel":false})"),
        closeKeys +
            QStringLiteral(R"(cancel:wec true {"target":"this","originalTarget":"this","cancel":false})")};
    // Fetches the strings one at a time and joins them with line breaks, so that a mismatch is
    // printed as a comparison line by line.
    const auto lines = [&](const QString& AArray) {
        QStringList result;
        const int32_t count = Eval(AArray + QStringLiteral(".length")).AsInteger();
        for (int32_t i = 0; i < count; ++i)
            result << Eval(AArray + QStringLiteral("[%1]").arg(i)).AsString();
        return result.join(u'\n').toStdString();
    };
    EXPECT_EQ(lines(QStringLiteral("seen")), expected.join(u'\n').toStdString());

    // Once fired, the object keeps its properties, the flags a handler set and no targets.
    QStringList afterwards;
    // Taken by value because the line is edited, while the expected list must stay as it was.
    for (QString line : expected) {
        // The quote in front of target keeps this from matching inside "originalTarget", which the
        // pattern below handles for both 'this' and 'view'.
        line.replace(QStringLiteral(R"("target":"this")"), QStringLiteral(R"("target":"undefined")"));
        line.replace(QRegularExpression(QStringLiteral(R"("originalTarget":"\w+")")),
                     QStringLiteral(R"("originalTarget":"undefined")"));
        afterwards << line;
    }
    // The last three lines are the closes. Their handler records the event first and sets cancel
    // afterwards, so the first showing has false and the second true.
    for (qsizetype i = afterwards.size() - 3; i < afterwards.size(); ++i)
        afterwards[i].replace(QStringLiteral(R"("cancel":false)"), QStringLiteral(R"("cancel":true)"));
    EXPECT_EQ(lines(QStringLiteral("after")), afterwards.join(u'\n').toStdString());
    // Entries 3, 4 and 5 are the first down, up and move, and 6, 7 and 8 the second ones. Entries
    // 0 and 1 are the click and the double click, which have objects of their own.
    EXPECT_TRUE(Eval(QStringLiteral("kept[3][0] === kept[6][0] && kept[4][0] === kept[7][0] &&"
                                    " kept[5][0] === kept[8][0] && kept[0][0] !== kept[1][0]"))
                    .AsBoolean())
        << "the button and move events reuse their objects, the others do not";
    fKept.clear();
    parent->FreeUI();
    child = nullptr;
    parent = nullptr;
    // The arrays hold events and views, so they are emptied before the collection.
    Eval(QStringLiteral("seen = []; kept = []; after = []; gc(); gc(); 'ok'"));
}

// Three closes of the same app with different handlers on its page: a throwing one rejects the
// promise, a cancelling one resolves it to false, and no handler at all resolves it to true and
// removes the page.
TEST_F(AppsScriptTest, TheCloseOfAnInstanceSettlesItsScriptPromise) {
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
    app->SetName(QStringLiteral("Orders"));
    TRef<TUIView> page = View(app.get(), nullptr, true);
    page->Close(Function(QStringLiteral("(function (e) { throw new Error('unsaved changes'); })")));
    // String(v) turns the result false into the text 'false', so a settled promise cannot be
    // mistaken for the undefined that means "still waiting".
    Tv8Object* watch = Function(QStringLiteral(
        "(p) => p.then((v) => { globalThis.closed = String(v); }, (e) => { globalThis.closed = 'rejected ' + e; })"));
    UIScript::CallFunction(watch, nullptr, {TAppJS::_close(app.get())});
    ASSERT_TRUE(Until(QStringLiteral("globalThis.closed !== undefined")));
    EXPECT_TRUE(Eval(QStringLiteral("closed")).AsString().startsWith(QStringLiteral("rejected ")));
    EXPECT_TRUE(Eval(QStringLiteral("closed")).AsString().contains(QStringLiteral("unsaved changes")))
        << Eval(QStringLiteral("closed")).AsString().toStdString();
    EXPECT_EQ(app->TopMostViewCount(), 1) << "the page stays open";

    page->Close(Function(QStringLiteral("(function (e) { e.cancel = true; })")));
    // Without the reset, Until() would succeed at once on the outcome of the close before.
    Eval(QStringLiteral("globalThis.closed = undefined; 'ok'"));
    UIScript::CallFunction(watch, nullptr, {TAppJS::_close(app.get())});
    ASSERT_TRUE(Until(QStringLiteral("globalThis.closed !== undefined")));
    EXPECT_EQ(Eval(QStringLiteral("closed")).AsString(), QStringLiteral("false"));

    // A null function removes the page's handler. The cast is needed to choose the registering
    // overload among those of Close().
    page->Close(static_cast<Tv8Object*>(nullptr));
    Eval(QStringLiteral("globalThis.closed = undefined; 'ok'"));
    UIScript::CallFunction(watch, nullptr, {TAppJS::_close(app.get())});
    ASSERT_TRUE(Until(QStringLiteral("globalThis.closed !== undefined")));
    EXPECT_EQ(Eval(QStringLiteral("closed")).AsString(), QStringLiteral("true"));
    EXPECT_EQ(app->TopMostViewCount(), 0);
    page->FreeUI();
}

// ---------------------------------------------------------------------------------------------
// Run scripts of navigation nodes

// The parts of the script library that the run templates call, recording what they are asked.
const QString SRunLibrary = QStringLiteral(
    "App.__descs = []; App.instances = []; globalThis.journal = [];"
    "globalThis.PageView = class { constructor(app) { this.app = app; } };"
    "globalThis.FileView = class { constructor(page) { this.page = page; }"
    "  set source(url) { journal.push('source ' + url); } };"
    "globalThis.Align = { Client: 5 };"
    "globalThis.ui = { view: { lock() { journal.push('lock'); }, unlock() { journal.push('unlock'); } },"
    "  messages: { addWarning(text) { journal.push('warning ' + text); } } }; 'ok'");

// Label and description are hostile to careless quoting: pasted unescaped into a script, they
// would end the string and run a statement that sets globalThis.hacked. They must come back from
// the script character for character.
TEST_F(AppsScriptTest, ALabelWithQuotesAndLineBreaksIsRegisteredAsWrittenAndChangesNoStatement) {
    Eval(SRunLibrary);
    // The tail ({" reopens a call and a string, so that an unescaped paste would still parse and
    // the assignment would run, not merely fail with a syntax error.
    const QString label = QStringLiteral("He said \"run\" \\ now\r\n\"});globalThis.hacked = 1;({\"");
    // Begins with a backslash before the quote. Escaping the quote alone would give \\", which is
    // an escaped backslash followed by the real end of the string, so backslashes must be escaped
    // as well.
    const QString description = QStringLiteral("\\\"); globalThis.hacked = 2; (\"\n");
    TRef<TApplication> app(new TApplication(session.get(), nullptr, nullptr));
    app->SetName(QStringLiteral("WEB.Shop"));
    app->SetKind(QStringLiteral("A"));
    app->SetLabel(label);
    app->SetDescription(description);
    Touch(app->Files()->GetByNameOrAdd(QStringLiteral("index.html")));
    TRef<TUINavigationNode> node(new TUINavigationNode(session->GetUI()->Navigation(), nullptr));
    node->App(app.get(), true);
    // The double click hands back no value; the run goes on by itself and its end is seen through
    // the node.
    EXPECT_TRUE(node->DblClick().IsEmpty());
    ASSERT_TRUE(RunEnded(node.get())) << "the success callback ran";
    // The name "WEB.Shop" leads to the address /web/Shop, and further down to the class name
    // ShopRunner.
    EXPECT_EQ(Eval(QStringLiteral("journal[0]")).AsString(), QStringLiteral("source /web/Shop"));
    EXPECT_EQ(Eval(QStringLiteral("App.__descs.length")).AsInteger(), 1);
    EXPECT_EQ(Eval(QStringLiteral("App.__descs[0].__label")).AsString(), label);
    EXPECT_EQ(Eval(QStringLiteral("App.__descs[0].__desc")).AsString(), description);
    EXPECT_EQ(Eval(QStringLiteral("App.__descs[0].__class")).AsString(), QStringLiteral("ShopRunner"));
    // Covers both texts: the label would have set 1 and the description 2.
    EXPECT_TRUE(Eval(QStringLiteral("globalThis.hacked === undefined")).AsBoolean());
    // The node leaves its manager before the last reference goes, and the cached instance is
    // dropped while the engine is still there to release it.
    node->DetachFromManager();
    node = nullptr;
    session->ClearApplicationCache();
    Eval(QStringLiteral("App.instances = []; gc(); gc(); 'ok'"));
}

TEST_F(AppsScriptTest, TheDefaultRunImportsTheAppRunsItUnderTheLockAndRecordsItAsRecent) {
    // The list of recent apps lives in the shared settings, outside the fixture's folders. It is
    // deleted here and at the end, because a value left by another run could upset the exact
    // comparison below or reach other tests.
    Settings()->DeleteValue(ApplicationRuns::SRecentAppsSetting);
    Eval(SRunLibrary);
    // The timer keeps the import pending past the double click. The class has no constructor, so
    // the implicit one calls super() and fConstructed still counts it.
    WriteModule(QStringLiteral("Sales.Orders"), "await new Promise((resolve) => setTimeout(resolve, 20));\n"
                                                "export class Orders extends App {\n"
                                                "  run() { journal.push('run'); }\n"
                                                "}\n");
    TRef<TApplication> app = Record(QStringLiteral("Sales.Orders"));
    app->SetKind(QStringLiteral("A"));
    TRef<TUINavigationNode> node(new TUINavigationNode(session->GetUI()->Navigation(), nullptr));
    node->App(app.get(), true);
    node->DblClick();
    EXPECT_EQ(fConstructed, 0) << "the double click returns before the module loads";
    EXPECT_TRUE(RunEnded(node.get()));
    // The view is locked and unlocked again before the app's run() is called, and the run callback
    // does not come until that is through.
    EXPECT_EQ(Eval(QStringLiteral("journal.join('|')")).AsString(), QStringLiteral("lock|unlock|run"));
    EXPECT_EQ(Settings()->ValueDefault(ApplicationRuns::SRecentAppsSetting, TVariant()).AsString(),
              QStringLiteral("Sales.Orders"));

    // A module without the app's class warns and stops; the run still ends.
    WriteModule(QStringLiteral("Sales.Invoices"), "export class Other extends App {}\n");
    TRef<TApplication> wrong = Record(QStringLiteral("Sales.Invoices"));
    wrong->SetKind(QStringLiteral("A"));
    // The same node is given another app, which is possible here because RunEnded() has seen the
    // first run finish.
    node->App(wrong.get(), true);
    node->DblClick();
    EXPECT_TRUE(RunEnded(node.get()));
    // The first run left entries 0 to 2, so index 3 is the first thing the second run recorded:
    // the warning, with no lock before it.
    EXPECT_EQ(Eval(QStringLiteral("journal[3]")).AsString(),
              QStringLiteral("warning Cannot start app Sales.Invoices. Invoices class does not exist in "
                             "app:Sales.Invoices"));
    Settings()->DeleteValue(ApplicationRuns::SRecentAppsSetting);
    node->DetachFromManager();
    node = nullptr;
    session->ClearApplicationCache();
    Eval(QStringLiteral("gc(); gc(); 'ok'"));
}

} // namespace
