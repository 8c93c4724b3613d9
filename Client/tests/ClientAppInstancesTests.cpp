// App instances and view events over a recording session (SYS$APP from the program folder's
// definition), the test script binding and the recording view host: the launch script's text and
// name, the refusals of a launch, generic records, the arguments object, the close of an instance
// with its views, and the journey of view events to the parents and the app.
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.ApplicationInstances.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIView.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using namespace ClientUITests;

namespace {

// The same ID goes into the queued class record and into the queued metadata, so the definition
// that SetUp loads belongs to the row it answers with.
const QString SAppClassID = QStringLiteral("00000000000000000000000000000012");

// The arguments' JSON loader as the script would run it: arrays of { name, value } and objects.
TVariant LoadJson(Tv8Object* ASelf, const QString& AText) {
    // An object of another type, or none, is left alone and the call answers with an empty
    // variant.
    auto* args = dynamic_cast<TApplicationArguments*>(ASelf);
    if (!args) return {};
    // Text that does not parse gives a null document, which is neither array nor object, so both
    // branches are passed over and no argument is set.
    const QJsonDocument document = QJsonDocument::fromJson(AText.toUtf8());
    if (document.isArray()) {
        // An entry without a name is skipped: of
        // [{"name":"customer","value":"Ann"},{"value":"nameless"}] only customer arrives. Each
        // value goes through QVariant to text, so a JSON number is handed over as its digits.
        for (const auto& element : document.array())
            if (!element[QStringLiteral("name")].toString().isEmpty())
                args->Value(element[QStringLiteral("name")].toString(),
                            TVariant(element[QStringLiteral("value")].toVariant().toString()));
    } else if (document.isObject()) {
        // The object is held in a local because begin() and end() must come from one and the same
        // object; two calls of document.object() would give iterators of two temporaries.
        const QJsonObject object = document.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            args->Value(it.key(), TVariant(it.value().toVariant().toString()));
    }
    return {};
}

struct InstancesFixture : ::testing::Test {
    // Holds the System and Apps folders' paths and the files a test writes; the directory is
    // removed with the fixture, after TearDown has let the session go.
    QTemporaryDir home;
    TFakeScriptBinding binding;
    TRecordingViewHost host;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    // Only the address matters: the session needs a non-null script context before it makes event
    // objects, as the last test shows by clearing it.
    TObject context;
    // What the launch function and the deferred promises did.
    QStringList journal;
    // The instance the fake launch function made last. It refers to the session by a plain
    // pointer, so TearDown has to drop it first.
    TRef<TApplication> launched;

    // Queues the server's answers before anything asks for them: first the SYS$APP class record,
    // then its metadata. The app data class is then requested once, so each test starts with it
    // loaded and with no script evaluated through the hook yet.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        server->Info->Add(QStringLiteral("EncryptionKey"), QString::fromLatin1(QByteArray(32, '\x21').toBase64()),
                          QString());
        session = std::make_unique<TSession>(server.get());
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, true));
        session->fSystemRootDir = home.path() + QStringLiteral("/System/");
        session->fAppsRootDir = home.path() + QStringLiteral("/System/Apps/");
        session->_js_context = &context;
        const TDateTime mdat = EncodeDateTime(2026, 3, 4, 5, 6, 7, 0);
        // One row of the class table; the values stand in the order of the column names above
        // them, so a new column needs its value at the same position.
        server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
            ClientDataTests::Table({"ID", "NAME", "JSNAME", "LABEL", "FLAGS", "MDAT"},
                                   {TVariantArray{SAppClassID, QStringLiteral("SYS$APP"), QStringLiteral("sysApp"),
                                                  QStringLiteral("Apps"), 512, mdat}})
                .get())});
        TRef<IClassMetadatas> metas(new TClassMetadatas());
        // The definition is read from the program folder, not from the temporary home. If it is
        // not there the ASSERT ends SetUp with a fatal failure and googletest does not run the
        // test's body, though TearDown still runs.
        QFile definition(Environment().fAppDir + QStringLiteral("$app.def"));
        ASSERT_TRUE(definition.open(QIODevice::ReadOnly));
        TClassMetadata* meta = metas->Add();
        meta->_id = SAppClassID;
        meta->_definition = QString::fromUtf8(definition.readAll());
        server->MetadataAnswers.push_back(metas);
        // Both queued answers must be in place by now. A null here means that no test below could
        // work with app records, so the fixture stops.
        ASSERT_NE(session->GetAppDataClass(), nullptr);
        // From here on each evaluated script is answered by Evaluate. The hook captures this,
        // which holds because the binding is a member of the same fixture.
        binding.OnEval = [this](const QString& AName, const QString& AText) { return Evaluate(AName, AText); };
    }
    // The order counts: the launched instance was created with session.get() and must be gone
    // before the session. The session in turn goes before the members it points to, such as the
    // context, which are destroyed only after TearDown.
    void TearDown() override {
        launched = nullptr;
        session.reset();
    }

    // Plays the script engine by recognising a script from its text, whole or by its beginning;
    // the name is ignored. A changed script text therefore falls through to the empty variant at
    // the end instead of raising an error here.
    TVariant Evaluate(const QString&, const QString& AText) {
        if (AText == u"({})") return binding.Object();
        if (AText == TScriptDeferred::SScript) {
            // The deferred's three parts. Both functions only write to the journal, so a test
            // reads how a promise was settled from a line such as "resolve false" or "reject not
            // now".
            return binding.Object(
                {{QStringLiteral("promise"), binding.Object()},
                 {QStringLiteral("resolve"), binding.Function([this](Tv8Object*, const TVariantArray& AArgs) {
                      journal << QStringLiteral("resolve ") + Describe(AArgs.value(0));
                      return TVariant();
                  })},
                 {QStringLiteral("reject"), binding.Function([this](Tv8Object*, const TVariantArray& AArgs) {
                      journal << QStringLiteral("reject ") + AArgs.value(0).AsString();
                      return TVariant();
                  })}});
        }
        if (AText == TApplicationArguments::SLoadArgsScript)
            return binding.Function([this](Tv8Object*, const TVariantArray& AArgs) {
                // Journalled before the JSON is read, so the number of "load" lines tells how
                // often the loader ran, whatever the text held.
                journal << QStringLiteral("load");
                return LoadJson(TFakeScriptBinding::ObjectOf(AArgs.value(0)), AArgs.value(1).AsString());
            });
        // The launch function. It hands back the instance itself rather than a promise, which lets
        // the synchronous launch finish at once and lets the asynchronous test recognise the very
        // value it gets back.
        if (AText.startsWith(u"async(args)"))
            return binding.Function([this](Tv8Object*, const TVariantArray& AArgs) {
                journal << QStringLiteral("launch ") + Describe(AArgs.value(0));
                launched = TAppJS::_new(session.get(), QStringLiteral("Orders"));
                return launched->AsVariant();
            });
        // Scripts not listed above, such as those of Commands and Compile, give an empty variant;
        // the tests of those look at binding.Evaluated instead.
        return TVariant();
    }
    // Turns a value into a word for the journal. The object types are tested before the plain
    // values, and an absent argument becomes empty text, which is why a launch without arguments
    // is journalled as "launch " with its trailing blank.
    QString Describe(const TVariant& AValue) {
        Tv8Object* object = TFakeScriptBinding::ObjectOf(AValue);
        if (dynamic_cast<TApplicationArguments*>(object)) return QStringLiteral("arguments");
        if (dynamic_cast<TApplication*>(object)) return QStringLiteral("instance");
        if (AValue.VType() == varBoolean) return AValue.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
        return AValue.AsString();
    }

    // An app record of that name with an index.mjs.
    TRef<TApplication> Record(const QString& AName, bool AMainFile = true) {
        // Constructed directly, as a data record would be, so it stands for the app's definition
        // and not for a running instance; compare Instance below.
        TRef<TApplication> app(new TApplication(session.get(), nullptr, nullptr));
        app->SetName(AName);
        app->SetLabel(QStringLiteral("Orders app"));
        if (AMainFile) {
            // An entry by that name is enough for the launch to find a main file; no content is
            // given to it.
            app->Files()->GetByNameOrAdd(QStringLiteral("index.mjs"));
        }
        return app;
    }
    // A running instance, made by the script constructor with the class name Orders. The name App
    // given to the same constructor yields a generic record that cannot run, so the class name is
    // what makes the difference.
    TRef<TApplication> Instance(const QString& AName = QStringLiteral("Sales.Orders")) {
        TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("Orders"));
        app->SetName(AName);
        app->SetLabel(QStringLiteral("Orders"));
        return app;
    }
    // Makes a page of the app, or a panel inside AParent; AParent is not used for a topmost view.
    // A non-topmost view is created with the parent it will send its events on to.
    TRef<TUIView> View(TApplication* AApp, TUIView* AParent, bool ATopMost, const QString& AName) {
        // The name is offered before construction because the host may meet the view while it is
        // being built, when its address is not known here yet; the map by address can be filled
        // only afterwards.
        host.NextName = AName;
        TRef<TUIView> view(ATopMost ? new TUITopmostView(nullptr, nullptr, session->GetUI(), QStringLiteral("lib"),
                                                         QStringLiteral("TForm"), QStringLiteral("Page"), AApp,
                                                         nullptr, true, false)
                                    : new TUIView(nullptr, nullptr, session->GetUI(), QStringLiteral("lib"),
                                                  QStringLiteral("TPanel"), QStringLiteral("Panel"), AApp, AParent,
                                                  false, true));
        host.Names[view.get()] = AName;
        return view;
    }
    // Gives the message of the Exception that AAction throws and empty text if it throws none.
    // Exceptions of other types are not caught and fail the test.
    QString Refusal(const std::function<void()>& AAction) {
        try {
            AAction();
            return {};
        } catch (const Exception& e) {
            return e.Message();
        }
    }
    // A handler that journals "<name> <target> <originalTarget> <x>,<y>" and then runs ABody.
    TVariant Handler(const QString& AName, const std::function<TVariant(Tv8Object*, Tv8Object*)>& ABody = {}) {
        // The name and the body are captured by value because the function lives on in the binding
        // after Handler has returned.
        return binding.Function([this, AName, ABody](Tv8Object* AThis, const TVariantArray& AArgs) {
            Tv8Object* event = TFakeScriptBinding::ObjectOf(AArgs.value(0));
            // A view is written by the name the host knows it under, an app as "app", and anything
            // else, null included, as "-".
            const auto name = [this](const TVariant& AValue) {
                Tv8Object* object = TFakeScriptBinding::ObjectOf(AValue);
                if (auto* view = dynamic_cast<TUIView*>(object)) return host.Name(view);
                if (dynamic_cast<TApplication*>(object)) return QStringLiteral("app");
                return QStringLiteral("-");
            };
            // The event is read and the line is journalled before ABody runs, so the line shows
            // the event as it arrived, and it is there even if the body then changes the event or
            // throws.
            QString line = AName + u' ' + name(binding.Get(event, QStringLiteral("target"))) + u' ' +
                           name(binding.Get(event, QStringLiteral("originalTarget")));
            const TVariant x = binding.Get(event, QStringLiteral("x"));
            // Coordinates are added only if the event has an x: a click gives "parent-click parent
            // child 110,60", a close just "close second second".
            if (!x.IsEmpty())
                line += u' ' + x.AsString() + u',' + binding.Get(event, QStringLiteral("y")).AsString();
            journal << line;
            return ABody ? ABody(AThis, event) : TVariant();
        });
    }
    // The calls with a script function register a handler, while the overloads of the same name
    // with event arguments or callbacks deliver an event. Fn gives the pointer type that selects
    // the registering one.
    static Tv8Object* Fn(const TVariant& AValue) { return TFakeScriptBinding::ObjectOf(AValue); }
};

// ---------------------------------------------------------------------------------------------
// Launch

TEST_F(InstancesFixture, TheLaunchScriptIsEvaluatedBesideTheMainFileAndCalledWithTheArguments) {
    TRef<TApplication> app = Record(QStringLiteral("Sales.Orders"));
    TRef<TApplicationArguments> args(new TApplicationArguments(session.get()));
    TRef<IApplication> instance = app->NewAppInstance(args.get());
    ASSERT_EQ(binding.Evaluated.size(), 1);
    // The launch imports the app's module and makes its class of the app's name, or says that the
    // module exports none by that name.
    const QString launch = binding.Evaluated[0];
    // An entry of Evaluated is the script's name, a bar and its text. The dots of the app's name
    // become folders, so Sales.Orders is evaluated as Sales/Orders/__launch.js and the script can
    // be told apart by its path.
    EXPECT_TRUE(launch.startsWith(home.path() + QStringLiteral("/System/Apps/Sales/Orders/__launch.js|") +
                                  QStringLiteral("async(args)=>{\n  const module = await "
                                                 "import(\"quorvane:Sales.Orders\");\n")))
        << launch.toStdString();
    EXPECT_TRUE(launch.contains(QStringLiteral("index.mjs of Sales.Orders exports no class Orders")))
        << launch.toStdString();
    // The class is the last part of the app's name: Sales.Orders makes module.Orders. The refusal
    // for a missing export names that same class.
    EXPECT_TRUE(launch.endsWith(QStringLiteral("  return new module.Orders(args);\n}"))) << launch.toStdString();
    EXPECT_EQ(journal, QStringList{QStringLiteral("launch arguments")});
    // The caller gets the very object the launch function returned, not the record and not a copy
    // of it. Both sides are compared as IApplication so that the pointers are of one type.
    EXPECT_EQ(instance.get(), static_cast<IApplication*>(launched.get()));
    EXPECT_TRUE(launched->IsRunnable());
    EXPECT_GT(launched->InstanceCreationTime(), 0);
    EXPECT_EQ(session->ApplicationCache(QStringLiteral("Sales.Orders"))->Application.get(),
              static_cast<IApplication*>(app.get()))
        << "the record defines the app's entry";
}

TEST_F(InstancesFixture, ALaunchIsRefusedWithoutMainFileOrWithANameThatIsNoScriptName) {
    // Without index.mjs both launches refuse, each with its own wording, so the two messages are
    // checked apart.
    TRef<TApplication> bare = Record(QStringLiteral("Sales.Orders"), false);
    EXPECT_EQ(Refusal([&] { bare->NewAppInstance(nullptr); }),
              QStringLiteral("App Sales.Orders either does not have index.mjs file, or user has insufficient "
                             "rights to access it."));
    EXPECT_EQ(Refusal([&] { bare->NewAppInstanceAsync(nullptr); }),
              QStringLiteral("App Sales.Orders does not have index.(m)js file"));
    // The name is written into the script both as text and as an identifier. The first name would
    // end the quoted import text, the second has an empty part between its dots and the third
    // starts with a digit; each is refused before a script is built.
    for (const char* name : {"Sales.Orders\");globalThis.x=(\"", "Sales..Orders", "1Sales"}) {
        TRef<TApplication> app = Record(QString::fromUtf8(name));
        // A kind that has commands, since a record without one answers Commands() with an empty
        // list and would never come to check its name.
        app->SetKind(QStringLiteral("A"));
        EXPECT_EQ(Refusal([&] { app->NewAppInstance(nullptr); }),
                  QStringLiteral("'%1' is not a valid script name").arg(QString::fromUtf8(name)));
        EXPECT_EQ(Refusal([&] { app->Commands(); }).isEmpty(), false);
    }
    EXPECT_TRUE(binding.Evaluated.isEmpty()) << "nothing is evaluated for a refused launch";
}

TEST_F(InstancesFixture, AnAsyncLaunchHandsBackTheLaunchsOwnPromise) {
    TRef<TApplication> app = Record(QStringLiteral("Sales.Orders"));
    const TVariant promise = app->NewAppInstanceAsync(nullptr);
    // The launch's own promise, as the launch function gave it: a module that does not load rejects
    // it with the engine's own error and its place.
    EXPECT_EQ(Fn(promise), static_cast<Tv8Object*>(launched.get()));
    // No arguments object is made up for a null one: the launch function gets an empty value,
    // hence nothing after the blank.
    EXPECT_EQ(journal, QStringList{QStringLiteral("launch ")});
}

TEST_F(InstancesFixture, AGenericRecordNeitherRunsNorHasAnIDEOrHandlers) {
    // The class name App makes this a generic record. The name set next only serves the messages,
    // which quote it in "new Sales.Orders()".
    TRef<TApplication> app = TAppJS::_new(session.get(), QStringLiteral("App"));
    EXPECT_FALSE(app->IsRunnable());
    app->SetName(QStringLiteral("Sales.Orders"));
    const QString text = QStringLiteral(
        "Cannot run a generic App instance (you normally get by querying App data class).\r\nTo obtain a runnable "
        "application object, call genericAppInstance.New() or simply crate a new object using new Sales.Orders().");
    EXPECT_EQ(Refusal([&] { app->Run({}, {}); }), text);
    EXPECT_EQ(Refusal([&] { app->IDE(); }), text);
    // Unlike Run and IDE, this stops at an assertion, which arrives as an Exception and can be
    // caught like the other refusals.
    EXPECT_EQ(Refusal([&] { app->InstanceCommands(); }), QStringLiteral("Assertion failure"));
    EXPECT_TRUE(app->Click(Fn(binding.Returning(TVariant()))).IsEmpty());
    EXPECT_FALSE(app->EventExists(QStringLiteral("click"))) << "a generic record keeps no handlers";
}

TEST_F(InstancesFixture, ARegistrationReturnsThePreviousHandlerAndNoneRemovesIt) {
    TRef<TApplication> app = Instance();
    // Returning() stores the address of the function it makes here, so that the test can compare
    // identity and look up its reference count.
    TFakeFunction* first = nullptr;
    const TVariant a = binding.Returning(TVariant(), &first);
    const TVariant b = binding.Returning(TVariant());
    EXPECT_TRUE(app->Click(Fn(a)).IsEmpty());
    // The registration hands back the handler it replaces. The count of strong references moves
    // with it: the first function falls to 0 and the second stands at 1, so exactly the registered
    // one is kept alive.
    EXPECT_EQ(Fn(app->Click(Fn(b))), first);
    EXPECT_EQ(binding.Strong[first], 0) << "a replaced handler is made weak again";
    EXPECT_EQ(binding.Strong[Fn(b)], 1);
    app->Click(nullptr);
    EXPECT_FALSE(app->EventExists(QStringLiteral("click")));
    // Starts as true so that a false can only come from the callback having been called.
    bool answered = true;
    app->KeyDown(TKeyEventArg{}, [&](const bool& AHandled) { answered = AHandled; }, {});
    EXPECT_FALSE(answered) << "no keyDown handler: false at once";
}

TEST_F(InstancesFixture, AnInstanceRunsItsScriptAndAnAppRecordAsksItsClassForCommands) {
    TRef<TApplication> app = Instance();
    TFakeFunction* run = nullptr;
    // The properties of the instance's script side. Run, InstanceCommands and IDE look for run,
    // commands and ide here and evaluate no script for it.
    binding.Twins[app.get()] = {
        {QStringLiteral("run"), binding.Returning(TVariant(), &run)},
        {QStringLiteral("commands"), Array({binding.Object({{QStringLiteral("label"), TVariant(QStringLiteral("Print"))},
                                                            {QStringLiteral("command"), binding.Returning(TVariant())}})})},
        {QStringLiteral("ide"), app->AsVariant()}};
    bool ran = false;
    app->Run([&](const TVariant&) { ran = true; }, {});
    EXPECT_TRUE(ran);
    EXPECT_EQ(run->Calls, 1);
    ASSERT_EQ(app->InstanceCommands().size(), 1u);
    EXPECT_EQ(app->InstanceCommands()[0]->Label(), QStringLiteral("Print"));
    EXPECT_EQ(app->IDE().get(), static_cast<IApplication*>(app.get()));

    TRef<TApplication> record = Record(QStringLiteral("Sales.Orders"));
    EXPECT_TRUE(record->Commands().empty()) << "a kind without commands evaluates nothing";
    EXPECT_TRUE(binding.Evaluated.isEmpty());
    // With this kind the record asks the app's class instead. The answers are empty variants in
    // this fixture, so only the two evaluated texts are checked, in the order of the calls.
    record->SetKind(QStringLiteral("C"));
    record->Commands();
    record->Compile();
    ASSERT_EQ(binding.Evaluated.size(), 2);
    EXPECT_EQ(binding.Evaluated[0],
              home.path() + QStringLiteral("/System/Apps/Sales/Orders/__app.commands.js|(async ()=>{ const {Orders} = "
                                           "await import(\"quorvane:Sales.Orders\"); return Orders?.commands; })()"));
    // The compile script lies in the record's cache folder, the commands script in the app's own
    // folder. It only imports the class and returns it; nothing of the app is run by its text.
    EXPECT_EQ(binding.Evaluated[1], record->CacheDir() + QStringLiteral("__compile.js|(async ()=>{ const {Orders} = "
                                                                        "await import(\"quorvane:Sales.Orders\"); "
                                                                        "return Orders; })()"));
}

TEST_F(InstancesFixture, InvisibleTopMostViewsAreReportedOnce) {
    QStringList messages;
    // Each report becomes "<level> <text>", so that one comparison covers both the level and the
    // wording.
    session->OnError = [&](int32_t ALevel, const QString& AText) { messages << QString::number(ALevel) + u' ' + AText; };
    TRef<TApplication> app = Instance();
    EXPECT_TRUE(app->CheckVisibleTopMostViews()) << "no views";
    TRef<TUIView> page = View(app.get(), nullptr, true, QStringLiteral("page"));
    page->SetVisible(false);
    EXPECT_FALSE(app->CheckVisibleTopMostViews());
    EXPECT_EQ(messages, QStringList{QStringLiteral("2 All application's top-most views are invisible! To make "
                                                   "Page/Dialog view visible call Show() method.")});
    page->Warning(QStringLiteral("careful"), 1);
    EXPECT_EQ(messages.last(), QStringLiteral("1 careful")) << "a view's messages go through its app";
}

// ---------------------------------------------------------------------------------------------
// Closing

TEST_F(InstancesFixture, TwoViewsCloseLastFirstBeforeTheCloseCallback) {
    TRef<TApplication> app = Instance();
    TRef<TUIView> first = View(app.get(), nullptr, true, QStringLiteral("first"));
    TRef<TUIView> second = View(app.get(), nullptr, true, QStringLiteral("second"));
    EXPECT_EQ(first->GetCaption(), QStringLiteral("Orders")) << "the caption is the app's label";
    EXPECT_EQ(app->TopMostViewCount(), 2);
    // The count is of registrations, not of different instances: one app with two topmost views
    // stands there twice.
    EXPECT_EQ(session->ApplicationInstances(QStringLiteral("Sales.Orders"))->Count(), 2);
    app->Close(Fn(Handler(QStringLiteral("app-close"))));
    // Without a view host each view reports its close itself.
    session->GetUI()->Sync(static_cast<IUIViewEvents*>(nullptr));
    first->Close(Fn(Handler(QStringLiteral("close"))));
    second->Close(Fn(Handler(QStringLiteral("close"))));
    bool closed = false;
    app->Close([&] { closed = true; }, [] { ADD_FAILURE() << "not cancelled"; });
    EXPECT_TRUE(closed);
    // The app's own handler comes first, as it can still cancel the whole close. Then the views go
    // from the newest to the oldest, so second is heard before first.
    EXPECT_EQ(journal, (QStringList{QStringLiteral("app-close app app"), QStringLiteral("close second second"),
                                    QStringLiteral("close first first")}));
    EXPECT_EQ(app->TopMostViewCount(), 0);
    EXPECT_FALSE(app->EventExists(QStringLiteral("close"))) << "the handlers go with the close";
    EXPECT_EQ(session->ApplicationInstances(QStringLiteral("Sales.Orders"))->Count(), 0)
        << "each view removed the instance it registered";
}

TEST_F(InstancesFixture, ACancelledOrFailingCloseKeepsTheInstanceAndSettlesTheScriptPromise) {
    TRef<TApplication> app = Instance();
    // Setting cancel on the event is the refusal; what the handler returns plays no part in it.
    app->Close(Fn(Handler(QStringLiteral("close"), [this](Tv8Object*, Tv8Object* AEvent) {
        binding.Set(AEvent, QStringLiteral("cancel"), TVariant(true));
        return TVariant();
    })));
    TAppJS::_close(app.get());
    // A cancelled close is an answer and not a failure: the promise resolves with false. It is
    // rejected only if a handler throws, and it resolves with true once everything is closed.
    EXPECT_EQ(journal.last(), QStringLiteral("resolve false"));

    // A view whose close handler throws fails the instance's close.
    app->Close(static_cast<Tv8Object*>(nullptr));
    session->GetUI()->Sync(static_cast<IUIViewEvents*>(nullptr));
    TRef<TUIView> page = View(app.get(), nullptr, true, QStringLiteral("page"));
    page->Close(Fn(binding.Function([](Tv8Object*, const TVariantArray&) -> TVariant {
        throw Exception(QStringLiteral("not now"));
    })));
    TAppJS::_close(app.get());
    EXPECT_EQ(journal.last(), QStringLiteral("reject not now"));
    EXPECT_EQ(app->TopMostViewCount(), 1) << "the page stays open";

    // With the throwing handler removed the same instance closes, so a failed attempt leaves
    // nothing behind that blocks the next one.
    page->Close(static_cast<Tv8Object*>(nullptr));
    TAppJS::_close(app.get());
    EXPECT_EQ(journal.last(), QStringLiteral("resolve true"));
}

TEST_F(InstancesFixture, ADestroyedInstanceReleasesItsViewsUIs) {
    session->GetUI()->Sync(&host);
    // Declared outside the block so that the view outlives the app and can be asked about it
    // afterwards.
    TRef<TUIView> page;
    {
        TRef<TApplication> app = Instance(QStringLiteral("Solo"));
        page = View(app.get(), nullptr, true, QStringLiteral("page"));
        // The view registered its app in this list, which holds on to it. Only when the list is
        // empty is the local the last reference, so that the end of the block destroys the
        // instance.
        session->ApplicationInstances(QStringLiteral("Solo"))->Clear();
        // Cleared just before the block ends, so an OnDestroy found below can only come from the
        // app's destruction.
        host.Calls.clear();
    }
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("OnDestroy page"))) << host.Calls.join(u'\n').toStdString();
    // The view is still referenced here, so its link to the app has to be cleared when the app
    // goes, or it would point to freed memory.
    EXPECT_EQ(page->App(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Arguments

TEST_F(InstancesFixture, ArgumentsTakeSwitchesJsonAndAnInFileReadOnce) {
    const QString in = home.path() + QStringLiteral("/args.json");
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"([{"name":"customer","value":"Ann"},{"value":"nameless"}])");
    }
    // Names are compared without regard to case and a later value replaces an earlier one: mode=a
    // followed by MODE=b answers b. A name without a value is a switch and reads as boolean true.
    TRef<TApplicationArguments> args(new TApplicationArguments(
        session.get(), QList<QPair<QString, QString>>{{QStringLiteral("Verbose"), QString()},
                                                      {QStringLiteral("mode"), QStringLiteral("a")},
                                                      {QStringLiteral("MODE"), QStringLiteral("b")},
                                                      {QStringLiteral("in"), in}}));
    EXPECT_EQ(args->PendingFile(), in);
    EXPECT_TRUE(journal.isEmpty()) << "the file waits for the first question";
    EXPECT_EQ(args->Value(QStringLiteral("verbose")).VType(), varBoolean);
    EXPECT_TRUE(args->Value(QStringLiteral("verbose")).AsBoolean());
    EXPECT_EQ(args->Value(QStringLiteral("Mode")).AsString(), QStringLiteral("b"));
    EXPECT_EQ(args->Value(QStringLiteral("CUSTOMER")).AsString(), QStringLiteral("Ann"));
    // The entry without a name leaves no trace, not even under the text of its value.
    EXPECT_TRUE(args->Value(QStringLiteral("nameless")).IsEmpty());
    // A further question after the file has been read; the journal must still hold a single
    // "load".
    args->Names();
    EXPECT_EQ(journal, QStringList{QStringLiteral("load")}) << "read once";
    // The part before the first bar is the script's name.
    EXPECT_EQ(binding.Evaluated.first().section(u'|', 0, 0),
              home.path() + QStringLiteral("/System/Apps/__load_args_file.js"));

    // An "in" that names no file is an ordinary argument.
    TRef<TApplicationArguments> plain(new TApplicationArguments(
        session.get(), QList<QPair<QString, TVariant>>{{QStringLiteral("in"), TVariant(QStringLiteral("nowhere"))},
                                                       {QStringLiteral("n"), TVariant()}}));
    EXPECT_TRUE(plain->PendingFile().isEmpty());
    EXPECT_EQ(plain->Value(QStringLiteral("IN")).AsString(), QStringLiteral("nowhere"));
    // An empty variant counts as a switch in this constructor too, just as an empty string does in
    // the one above.
    EXPECT_TRUE(plain->Value(QStringLiteral("n")).AsBoolean());

    TRef<TApplicationArguments> bad(new TApplicationArguments(session.get(), QStringLiteral("{not json")));
    // Text that is no JSON is no error; the result has no names, and the upper bound of an empty
    // array is -1.
    EXPECT_EQ(bad->Names().ArrayHighBound(), -1);
}

// ---------------------------------------------------------------------------------------------
// View events

struct ViewEventsFixture : InstancesFixture {
    TRef<TApplication> app;
    TRef<TUIView> parent, child;
    void SetUp() override {
        InstancesFixture::SetUp();
        // The host has to be in place before the views are made, so that they get an
        // implementation whose calls are recorded and whose presence the tests can check.
        session->GetUI()->Sync(&host);
        app = Instance();
        parent = View(app.get(), nullptr, true, QStringLiteral("parent"));
        child = View(app.get(), parent.get(), false, QStringLiteral("child"));
    }
    // The views are released before the app, and all of them before the base class resets the
    // session they were created with.
    void TearDown() override {
        child = nullptr;
        parent = nullptr;
        app = nullptr;
        InstancesFixture::TearDown();
    }
    // The child is the event's source and the coordinates are relative to it.
    TMouseEventArg At(int32_t AX, int32_t AY) { return TMouseEventArg::Create(child.get(), AX, AY, true, false, false, false, false, false); }
};

TEST_F(ViewEventsFixture, AClickBubblesToTheParentInItsCoordinatesAndThenToTheApp) {
    parent->Click(Fn(Handler(QStringLiteral("parent-click"))));
    app->Click(Fn(Handler(QStringLiteral("app-click"))));
    int32_t successes = 0;
    // The child has no handler, so the click moves on. The host places the child at 100,50 in the
    // parent, so 10,10 becomes 110,60. The app hears it in the parent's coordinates;
    // originalTarget remains the child all the way.
    child->Click(At(10, 10), [&] { ++successes; }, {});
    EXPECT_EQ(journal, (QStringList{QStringLiteral("parent-click parent child 110,60"),
                                    QStringLiteral("app-click app child 110,60")}));
    // The success callback belongs to the whole journey, not to each handler: two were called and
    // it ran once.
    EXPECT_EQ(successes, 1);

    // A handler that handles it stops the journey.
    journal.clear();
    // Here the child answers first, in its own coordinates 1,2. Setting handled keeps the parent
    // and the app from hearing the click, yet the success callback still runs, which makes it two.
    child->Click(Fn(Handler(QStringLiteral("child-click"), [this](Tv8Object*, Tv8Object* AEvent) {
        binding.Set(AEvent, QStringLiteral("handled"), TVariant(true));
        return TVariant();
    })));
    child->Click(At(1, 2), [&] { ++successes; }, {});
    EXPECT_EQ(journal, QStringList{QStringLiteral("child-click child child 1,2")});
    EXPECT_EQ(successes, 2);
}

TEST_F(ViewEventsFixture, AContextMenuListsTheChildThenTheParentThenTheAppOnce) {
    const auto commands = [this](const char* ALabel) {
        return binding.Function([this, ALabel](Tv8Object*, const TVariantArray&) {
            TVariant command = binding.Object({{QStringLiteral("label"), TVariant(QString::fromUtf8(ALabel))},
                                               {QStringLiteral("command"), binding.Returning(TVariant())}});
            return Array({command});
        });
    };
    child->ContextMenu(Fn(commands("child")));
    parent->ContextMenu(Fn(commands("parent")));
    app->ContextMenu(Fn(commands("app")));
    // Each level adds its commands to the list instead of ending the journey, starting from the
    // view that was clicked.
    const TCommandArray menu = child->ContextMenu(At(3, 4));
    QStringList labels;
    for (const TRef<ICommand>& command : menu)
        labels << command->Label();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("child"), QStringLiteral("parent"), QStringLiteral("app")}));

    // An object with a then function passes for a promise. The menu is returned by the call itself
    // and cannot wait for one, so such an answer is refused.
    child->ContextMenu(Fn(binding.Returning(binding.Object({{QStringLiteral("then"), binding.Returning(TVariant())}}))));
    EXPECT_EQ(Refusal([&] { child->ContextMenu(At(3, 4)); }),
              QStringLiteral("contextMenu handler cannot return a promise."));
}

TEST_F(ViewEventsFixture, ACloseHandlerCancelsSeesTheResultOrFailsAndTheViewStaysOpen) {
    QString button, result;
    // The handler captures the locals by reference, so it must not be called after the test ends;
    // the next registration replaces it before that.
    child->Close(Fn(Handler(QStringLiteral("close"), [&](Tv8Object*, Tv8Object* AEvent) {
        result = binding.Get(AEvent, QStringLiteral("result")).AsString();
        button = binding.Get(AEvent, QStringLiteral("button")).AsString();
        binding.Set(AEvent, QStringLiteral("cancel"), TVariant(true));
        return TVariant();
    })));
    int32_t dontClose = 0;
    // True means that the handler held the close back; the close that goes through further down
    // returns false. Of the two callbacks only the second may run here.
    EXPECT_TRUE(child->Close(TVariant(QStringLiteral("OK")), [](const TVariant&) { ADD_FAILURE(); },
                             [&] { ++dontClose; }));
    EXPECT_EQ(dontClose, 1);
    EXPECT_EQ(result, QStringLiteral("OK"));
    EXPECT_EQ(button, QStringLiteral("OK"));
    EXPECT_FALSE(host.Calls.contains(QStringLiteral("OnClose child OK")));

    child->Close(Fn(binding.Function([](Tv8Object*, const TVariantArray&) -> TVariant {
        throw Exception(QStringLiteral("busy"));
    })));
    QString failure;
    // A throwing handler leads to the error callback alone, neither the closed nor the cancelled
    // one. The text is copied within the callback, while the error data is at hand.
    child->Close(TVariant(1), [](const TVariant&) { ADD_FAILURE(); }, [] { ADD_FAILURE(); },
                 [&](TErrorData* AError) { failure = QString::fromUtf16(AError->_error); });
    EXPECT_EQ(failure, QStringLiteral("busy"));
    EXPECT_NE(child->Implementation(), nullptr) << "still open";

    child->Close(Fn(Handler(QStringLiteral("close"))));
    host.Calls.clear();
    // Empty callbacks are accepted. The handler neither cancels nor throws, so the host gets the
    // close with its result, 7, and the view loses its implementation.
    EXPECT_FALSE(child->Close(TVariant(7), {}, {}));
    EXPECT_TRUE(host.Calls.contains(QStringLiteral("OnClose child 7"))) << host.Calls.join(u'\n').toStdString();
    EXPECT_EQ(child->Implementation(), nullptr);
}

TEST_F(ViewEventsFixture, KeysActivationAndRemovalTravelAsTheyShould) {
    // Starts as true, so the false expected below proves that the callback was called.
    bool handled = true;
    parent->KeyDown(Fn(Handler(QStringLiteral("key"))));
    // The parent's handler hears the key but does not set handled, so both the return value and
    // the callback say false.
    EXPECT_FALSE(child->KeyDown(TKeyEventArg::Create(child.get(), 13, QStringLiteral("Enter"), false, false, false),
                                [&](const bool& AHandled) { handled = AHandled; }, {}));
    EXPECT_FALSE(handled);
    EXPECT_EQ(journal.last(), QStringLiteral("key parent child"));
    child->KeyDown(Fn(Handler(QStringLiteral("child-key"), [this](Tv8Object*, Tv8Object* AEvent) {
        binding.Set(AEvent, QStringLiteral("handled"), TVariant(true));
        return TVariant();
    })));
    EXPECT_TRUE(child->KeyDown(TKeyEventArg::Create(child.get(), 13, QStringLiteral("Enter"), false, false, false),
                               [&](const bool& AHandled) { handled = AHandled; }, {}));
    EXPECT_TRUE(handled);
    EXPECT_EQ(journal.last(), QStringLiteral("child-key child child")) << "the parent does not hear it";

    child->Activate(Fn(Handler(QStringLiteral("activate-child"))));
    app->Activate(Fn(Handler(QStringLiteral("activate-app"))));
    int32_t done = 0;
    // The activation passes from the child to the app, and the callback runs once at the end
    // although two handlers were called.
    EXPECT_FALSE(child->Activate(child.get(), [&] { ++done; }, {}));
    EXPECT_EQ(journal.mid(journal.size() - 2),
              (QStringList{QStringLiteral("activate-child child child"), QStringLiteral("activate-app app child")}));
    EXPECT_EQ(done, 1);

    host.Calls.clear();
    // Removing a handler is told to the host as well; with the calls cleared just before, it must
    // be the only one recorded.
    child->Activate(static_cast<Tv8Object*>(nullptr));
    EXPECT_FALSE(child->EventExists(QStringLiteral("activate")));
    EXPECT_EQ(host.Calls, QStringList{QStringLiteral("OnEvent child activate")});
    EXPECT_FALSE(child->Resize(child.get(), [] { ADD_FAILURE(); }, {})) << "no resize handler: no callback";
}

TEST_F(ViewEventsFixture, AFreeDuringAHandlerWaitsForItAndTheDisposeEventFiresOnce) {
    child->Dispose(Handler(QStringLiteral("dispose")));
    child->Click(Fn(Handler(QStringLiteral("click"), [this](Tv8Object*, Tv8Object*) {
        // The view is freed from within its own click handler. The implementation has to last
        // until that handler returns, as the event being delivered still uses it; the lines after
        // the click see it gone.
        child->FreeUI();
        EXPECT_NE(child->Implementation(), nullptr) << "the handler still holds the view's UI";
        return TVariant();
    })));
    child->Click(At(0, 0), {}, {});
    EXPECT_EQ(child->Implementation(), nullptr) << "freed once the handler finished";
    // The journal holds the click line as well, so it is filtered; a second dispose would show up
    // as a second entry.
    EXPECT_EQ(journal.filter(QStringLiteral("dispose")), QStringList{QStringLiteral("dispose child child")});
    EXPECT_FALSE(child->EventExists(QStringLiteral("click"))) << "the UI's end removes every handler";
}

TEST_F(ViewEventsFixture, MouseMovesReuseOneEventObjectAndClimbWithoutAHandler) {
    // Plain pointers, kept only to compare identity across the two moves.
    QList<Tv8Object*> objects;
    child->MouseMove(Fn(binding.Function([&](Tv8Object*, const TVariantArray& AArgs) {
        objects << TFakeScriptBinding::ObjectOf(AArgs.value(0));
        return TVariant();
    })));
    child->MouseMove(At(1, 1), {}, {});
    child->MouseMove(At(2, 2), {}, {});
    ASSERT_EQ(objects.size(), 2);
    EXPECT_EQ(objects[0], objects[1]) << "one object per kind and view";
    // As the object is used again for the next move, its fields hold only during the call. A
    // handler that wants them later has to copy them.
    EXPECT_TRUE(binding.Get(objects[0], QStringLiteral("target")).IsNull()) << "cleared after each event";
    parent->MouseDown(Fn(Handler(QStringLiteral("down"))));
    // The child has no handler for this event, so it climbs with the same shift of 100,50 as a
    // click: 5,5 arrives as 105,55.
    child->MouseDown(At(5, 5), {}, {});
    EXPECT_EQ(journal.last(), QStringLiteral("down parent child 105,55"));
}

TEST_F(InstancesFixture, AnEventObjectNeedsAScriptContext) {
    // Takes away the context that SetUp gave; the session refuses with an exception instead of
    // returning a null event.
    session->_js_context = nullptr;
    EXPECT_EQ(Refusal([&] { session->NewV8Event<Tv8JsViewEvent>(); }),
              QStringLiteral("Cannot create V8Event without JSContext!"));
}

} // namespace
