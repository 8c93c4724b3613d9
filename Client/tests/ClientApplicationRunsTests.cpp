// The run scripts of navigation nodes over a recording session (SYS$APP from the program folder's
// definition) and the test script binding, which keeps the callbacks of the last evaluation: the
// three templates byte for byte against the golden texts, which apps are web apps and their URLs,
// the kinds that run, the name check before any text, a node that is still running, the node's own
// handler, and the recent-apps list of the local settings.
#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestText.h"
#include "Client/tests/ClientUITestHosts.h"
#include "Common/tests/TestHome.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.ApplicationRuns.h"
#include "Client/model/Client.Certificate.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include "Common/Common.Settings.h"
#include "Common/Common.SysUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using namespace ClientUITests;
using namespace ClientAppsTests;
using namespace ApplicationRuns;

namespace {

// Each app made by App() carries this one ID, so the tests tell apps apart by name and object and
// never by ID. It is not a system ID, which matters because App() sets the ID before the name, and
// a system app refuses a new name.
const QString SID = QStringLiteral("0123456789abcdef0123456789abcdef");

// Reads without text mode, so line ends arrive as they are on disk and the comparison stays exact.
// A file that cannot be opened records a failure that names it and yields an empty string; the
// caller then goes on and its comparison fails as well.
QString Golden(const QString& AName) {
    QFile file(QStringLiteral(QUORVANE_RUN_GOLDEN_DIR "/") + AName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AName.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Tests build an app with files, put it on a node, double click the node and read what reached the
// binding. The binding runs nothing: it notes each evaluation and holds the callbacks of the last
// one until Succeed() or Fail() calls them, so a test decides when and how a run ends.
struct RunsFixture : ::testing::Test {
    QTemporaryDir home;
    TFakeScriptBinding binding;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TObject context;
    TRef<TUIManager> ui;
    std::vector<TRef<TUINavigationNode>> nodes;

    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        session = AppsSession(server.get(), home.path());
        session->_js_context = &context;
        ui = TRef<TUIManager>(new TUIManager(session.get()));
        // The recent-apps list lives in the local settings and not in the session, so it would
        // outlast a test. It is deleted here and again in TearDown, and each test starts with an
        // empty list.
        Settings()->DeleteValue(SRecentAppsSetting);
    }
    void TearDown() override {
        // A test may end with a run still pending. Its callbacks go first, so that whatever they
        // hold is let go while the nodes and the session still exist; then come the nodes, the
        // manager they were made from, and last the session under both.
        binding.PendingSuccess = nullptr;
        binding.PendingError = nullptr;
        nodes.clear();
        ui = nullptr;
        session.reset();
        Settings()->DeleteValue(SRecentAppsSetting);
    }

    // An app with those files, each written on disk under the app's cache folder.
    TRef<TApplication> App(const QString& AName, const QStringList& AFiles,
                           const QString& AKind = QStringLiteral("A"), int32_t AFlags = 0) {
        // The name has to be set before the files are added, because a file's path lies in the
        // app's cache folder and that folder follows from the name. The files are created empty,
        // and an earlier file of the same path is emptied.
        TRef<TApplication> app(new TApplication(session.get(), nullptr, nullptr));
        app->SetValueByName(QStringLiteral("ID"), TVariant(SID));
        app->SetName(AName);
        app->SetKind(AKind);
        app->SetFlags(AFlags);
        for (const QString& name : AFiles) {
            TDocumentFile* file = app->Files()->GetByNameOrAdd(name);
            QDir().mkpath(QFileInfo(file->Path()).absolutePath());
            QFile written(file->Path());
            EXPECT_TRUE(written.open(QIODevice::WriteOnly));
        }
        return app;
    }
    // The returned pointer is good until TearDown clears the nodes; growth of the vector moves the
    // references and not the nodes. Many callers pass an app whose only other reference ends with
    // the statement, so they rely on the node to keep its app alive.
    TUINavigationNode* Node(TApplication* AApp) {
        nodes.emplace_back(new TUINavigationNode(ui->Navigation(), nullptr));
        nodes.back()->App(AApp, true);
        return nodes.back().get();
    }
    // The app's files folder (its cache folder), without the trailing separator.
    QString Folder(const QString& AName) const {
        // A throwaway app is asked for its folder, so the expected paths follow the model's own
        // naming rule. "Sales.Orders" gives the apps root followed by "Sales/Orders", with the
        // final slash cut off because callers append "/__run." themselves.
        TRef<TApplication> probe(new TApplication(session.get(), nullptr, nullptr));
        probe->SetName(AName);
        QString folder = probe->CacheDir();
        if (folder.endsWith(u'/')) folder.chop(1);
        return folder;
    }
    // The text of the only evaluation so far, with its name.
    QString Evaluated() const { return binding.Evaluated.isEmpty() ? QString() : binding.Evaluated.last(); }
    // Plays the engine finishing the last evaluation. The ASSERT leaves only this helper: if no
    // callback is pending the failure is recorded, but the calling test goes on.
    void Succeed() {
        ASSERT_TRUE(binding.PendingSuccess);
        binding.PendingSuccess(TVariant());
    }
    void Fail() {
        ASSERT_TRUE(binding.PendingError);
        // The error lives on this stack frame, so the callback may use the pointer only during the
        // call.
        TErrorData error;
        binding.PendingError(&error);
    }
    // Double clicks a new node of an app of that name and completes the run.
    void Run(const QString& AName, const QString& AKind = QStringLiteral("A")) {
        Node(App(AName, {QStringLiteral("index.mjs")}, AKind).get())->DblClick();
        Succeed();
    }
    // The empty default makes a list that was never written read the same as an empty one.
    QString Recent() { return Settings()->ValueDefault(SRecentAppsSetting, TVariant(QString())).AsString(); }
};

// ---------------------------------------------------------------------------------------------
// The templates

TEST_F(RunsFixture, EachTemplateIsEvaluatedByteForByteBesideItsFile) {
    // A fixed write time keeps a text that depends on the main file's time identical from run to
    // run.
    const TDateTime written = EncodeDateTime(2026, 3, 4, 5, 6, 7, 250);
    struct TCase {
        const char* Title;
        QString Name;
        QStringList Files;
        int32_t Flags;
        bool Developer;
        QString Golden;
    };
    // The file and the name choose the template: index.html gives the web page's script, the name
    // "web" with only a main file gives the script web app's, and the rest get the default. The
    // last two rows share name and file and differ only in the flag and developer mode, which
    // switch the reuse and the reload block.
    const std::vector<TCase> cases = {
        {"index.html wins over index.mjs",
         QStringLiteral("WEB.Shop"),
         {QStringLiteral("index.mjs"), QStringLiteral("index.html")},
         0,
         true,
         QStringLiteral("web.js")},
        {"a web app with a main file, reloaded in developer mode",
         QStringLiteral("web"),
         {QStringLiteral("index.mjs")},
         0,
         true,
         QStringLiteral("scriptweb.js")},
        {"the default with its reload and reuse blocks",
         QStringLiteral("Sales.Orders"),
         {QStringLiteral("index.js")},
         SingleInstanceFlag,
         true,
         QStringLiteral("default.js")},
        {"the default without either block",
         QStringLiteral("Sales.Orders"),
         {QStringLiteral("index.js")},
         0,
         false,
         QStringLiteral("default.plain.js")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        session->fIsDeveloperMode = c.Developer;
        TRef<TApplication> app = App(c.Name, c.Files, QStringLiteral("A"), c.Flags);
        // Quotes, a backslash and a line break are the characters EscapeLiteral rewrites: the
        // label becomes Shop \"best\"\\deals when it is put into a script literal.
        app->SetLabel(QStringLiteral("Shop \"best\"\\deals"));
        app->SetDescription(QStringLiteral("line one\r\nline two"));
        if (c.Name == u"web") {
            app->SetLabel(QStringLiteral("Web"));
            app->SetDescription(QString());
        }
        // This must come after App(), which has just created the file with the current time, and
        // before the double click, which builds the text.
        SetFileLastWriteTime(app->Main()->Path(), written);
        binding.Evaluated.clear();
        const TVariant result = Node(app.get())->DblClick();
        EXPECT_TRUE(result.IsEmpty());
        ASSERT_EQ(binding.Evaluated.size(), 1);
        const QString expected =
            Folder(c.Name) + QStringLiteral("/__run.") + c.Name + QStringLiteral(".js|") + Golden(c.Golden);
        EXPECT_EQ(Evaluated(), expected);
        // The cache entry already holds the app while the run is still pending. The last two cases
        // share the name "Sales.Orders", so the second of them also shows that a later app
        // replaces the earlier one in the entry.
        EXPECT_EQ(session->ApplicationCache(c.Name)->Application.get(),
                  static_cast<IApplication*>(app.get()));
        Succeed();
    }

    // The web page's script is named beside index.html, the others beside the main file.
    TRef<TApplication> app =
        App(QStringLiteral("WEB.Shop"), {QStringLiteral("index.mjs"), QStringLiteral("index.html")});
    Node(app.get())->DblClick();
    EXPECT_TRUE(Evaluated().startsWith(QFileInfo(app->MainHtml()->Path()).absolutePath() +
                                       QStringLiteral("/__run.WEB.Shop.js|")))
        << Evaluated().left(200).toStdString();
}

// The file stays in the app's file list but is removed from disk, so LastWrite() has no time to
// give and returns an empty string; the reload block is then left out even in developer mode. This
// app has no label or description and still matches the golden text of an app with both, so the
// default text contains neither.
TEST_F(RunsFixture, TheReloadBlockNeedsDeveloperModeAndTheMainFileOnDisk) {
    session->fIsDeveloperMode = true;
    TRef<TApplication> app = App(QStringLiteral("Sales.Orders"), {QStringLiteral("index.mjs")});
    QFile::remove(app->Main()->Path());
    const QString text = Text(app.get(), TRunTemplate::Default, true);
    EXPECT_FALSE(text.contains(QStringLiteral("unrequire")));
    EXPECT_EQ(LastWrite(app->Main()), QString());
    EXPECT_EQ(text, Golden(QStringLiteral("default.plain.js")));
}

TEST_F(RunsFixture, WebAppsAreNamedSoAndTheirUrlDropsOnlyAnUpperCasePrefix) {
    struct TCase {
        QString Name;
        bool Web;
        QString Url;
    };
    // The two rules are separate. A web app is named "web" in any of the cases listed, or starts
    // with "WEB." in capitals. The URL drops a leading "WEB" in capitals and a dot after it, web
    // app or not: "WEBshop" is no web app, yet its URL is "/web/shop", while "web.Shop" keeps its
    // whole name.
    const std::vector<TCase> cases = {
        {QStringLiteral("WEB.Shop"), true, QStringLiteral("/web/Shop")},
        {QStringLiteral("web"), true, QStringLiteral("/web/web")},
        {QStringLiteral("Web"), true, QStringLiteral("/web/Web")},
        {QStringLiteral("WEB"), true, QStringLiteral("/web/")},
        {QStringLiteral("webshop"), false, QStringLiteral("/web/webshop")},
        {QStringLiteral("web.Shop"), false, QStringLiteral("/web/web.Shop")},
        {QStringLiteral("WEBshop"), false, QStringLiteral("/web/shop")},
        {QStringLiteral("Sales.WEB"), false, QStringLiteral("/web/Sales.WEB")},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(IsWebApp(c.Name), c.Web) << c.Name.toStdString();
        EXPECT_EQ(WebUrl(c.Name), c.Url) << c.Name.toStdString();
    }
    // With a main file only: the web app's template, and the default for the others.
    Node(App(QStringLiteral("web"), {QStringLiteral("index.mjs")}).get())->DblClick();
    // The bar ends the script path, so this matches only if the template's heading opens the text.
    EXPECT_TRUE(Evaluated().contains(QStringLiteral("|//js WEB app Node.DblClick")));
    Node(App(QStringLiteral("webshop"), {QStringLiteral("index.mjs")}).get())->DblClick();
    EXPECT_TRUE(Evaluated().contains(QStringLiteral("|//default Node.DblClick")));
}

// A missing index file is an error for kind A alone; C and W pass over it silently. The other
// kinds, the empty one included, start nothing even with a file, and neither does a node without
// an app. The one check for an empty evaluation list covers all of these cases together.
TEST_F(RunsFixture, OnlyAppsOfTheRunningKindsWithAnIndexFileStartAndKindAWithoutOneRaises) {
    EXPECT_EQ(Raised([&] { Node(App(QStringLiteral("Sales.Orders"), {}).get())->DblClick(); }),
              QStringLiteral("Application is missing index file and cannot be run!"));
    for (const char* kind : {"C", "W"})
        EXPECT_EQ(Raised([&] {
                      Node(App(QStringLiteral("Sales.Orders"), {}, QLatin1String(kind)).get())->DblClick();
                  }),
                  QStringLiteral("<nothing raised>"))
            << kind;
    for (const char* kind : {"M", "U", "T", "D", "P", "F", ""})
        EXPECT_TRUE(
            Node(
                App(QStringLiteral("Sales.Orders"), {QStringLiteral("index.mjs")}, QLatin1String(kind)).get())
                ->DblClick()
                .IsEmpty())
            << kind;
    TRef<TUINavigationNode> empty(new TUINavigationNode(ui->Navigation(), nullptr));
    EXPECT_TRUE(empty->DblClick().IsEmpty());
    EXPECT_TRUE(binding.Evaluated.isEmpty());

    // Kinds C and W run like A when they have a file.
    Node(App(QStringLiteral("Tools"), {QStringLiteral("index.html")}, QStringLiteral("C")).get())->DblClick();
    Node(App(QStringLiteral("Help"), {QStringLiteral("index.mjs")}, QStringLiteral("W")).get())->DblClick();
    EXPECT_EQ(binding.Evaluated.size(), 2);
}

// Converters and signers are called by the file commands; their nodes answer with what they are
// and start nothing, while an app of another folder runs.
TEST_F(RunsFixture, ConvertersAndSignersSayWhatTheyAreInsteadOfRunning) {
    // The parent's ID makes an app a converter or a signer. The message quotes the label, or the
    // name when the label is empty, which is why the second case expects 'Sales.Sign.txt'.
    const struct {
        QString Parent, Label, Raised;
    } cases[] = {
        {ClientPlugins::SConvertersParentID, QStringLiteral("Text to PDF"),
         QStringLiteral("'Text to PDF' is a converter of document files: it is used by Convert in a file's menu "
                        "and is not run as an app.")},
        {ClientPlugins::SSignersParentID, QString(),
         QStringLiteral("'Sales.Sign.txt' is a signer of document files: it is used by Sign in a file's menu and "
                        "is not run as an app.")},
    };
    for (const auto& c : cases) {
        const TRef<TApplication> app = App(QStringLiteral("Sales.Sign.txt"), {QStringLiteral("index.mjs")});
        app->SetValueByName(QStringLiteral("PARENT"), TVariant(c.Parent));
        app->SetValueByName(QStringLiteral("LABEL"), TVariant(c.Label));
        TUINavigationNode* node = Node(app.get());
        EXPECT_EQ(Raised([&] { node->DblClick(); }), c.Raised);
        // The refusal has to come before the node is marked as running; otherwise later double
        // clicks would be ignored without the message.
        EXPECT_FALSE(node->Running());
    }
    EXPECT_TRUE(binding.Evaluated.isEmpty());
    const TRef<TApplication> other = App(QStringLiteral("Sales.Orders"), {QStringLiteral("index.mjs")});
    other->SetValueByName(QStringLiteral("PARENT"), TVariant(QStringLiteral("00000000000000000000000000103000")));
    Node(other.get())->DblClick();
    EXPECT_EQ(binding.Evaluated.size(), 1);
}

// The name becomes part of the script, where the quote in this one would end a string literal and
// turn the rest into code. Both files are tried because each leads to another template, and the
// check has to come before either.
TEST_F(RunsFixture, ANameThatIsNotScriptIdentifiersRaisesBeforeAnyTextAndLeavesTheNodeIdle) {
    for (const QString& files : {QStringLiteral("index.html"), QStringLiteral("index.mjs")}) {
        TRef<TApplication> app = App(QStringLiteral("Shop\");alert(\"x"), {files});
        TUINavigationNode* node = Node(app.get());
        EXPECT_EQ(Raised([&] { node->DblClick(); }),
                  QStringLiteral("'Shop\");alert(\"x' is not a valid script name"));
        EXPECT_TRUE(binding.Evaluated.isEmpty());
        EXPECT_FALSE(node->Running());
    }
}

// ---------------------------------------------------------------------------------------------
// The run and its callbacks

TEST_F(RunsFixture, ARunningNodeIgnoresDoubleClicksUntilEitherCallbackHasRun) {
    TUINavigationNode* node = Node(App(QStringLiteral("Sales.Orders"), {QStringLiteral("index.mjs")}).get());
    node->DblClick();
    EXPECT_TRUE(node->Running());
    node->DblClick();
    EXPECT_EQ(binding.Evaluated.size(), 1) << "the second double click started nothing";
    Fail();
    EXPECT_FALSE(node->Running());
    node->DblClick();
    EXPECT_EQ(binding.Evaluated.size(), 2);
    Succeed();
    EXPECT_FALSE(node->Running());

    // Another node of the same app runs on its own.
    node->DblClick();
    // Running is a state of the node and not of its app, so the third and fourth evaluations are
    // both pending here. The binding holds only the callbacks of the fourth.
    TUINavigationNode* other = Node(node->App());
    other->DblClick();
    EXPECT_EQ(binding.Evaluated.size(), 4);
}

// When the evaluation itself throws, neither callback will ever be called, so the double click has
// to reset the running state before it passes the exception on. A node left running would ignore
// every later double click.
TEST_F(RunsFixture, AnEvaluationThatCannotStartLeavesTheNodeIdle) {
    TUINavigationNode* node = Node(App(QStringLiteral("Sales.Orders"), {QStringLiteral("index.mjs")}).get());
    binding.OnEval = [](const QString&, const QString&) -> TVariant {
        throw Exception(QStringLiteral("no engine"));
    };
    EXPECT_EQ(Raised([&] { node->DblClick(); }), QStringLiteral("no engine"));
    EXPECT_FALSE(node->Running());
}

TEST_F(RunsFixture, TheNodesOwnHandlerRunsInsteadWithTheNodeAsThis) {
    TUINavigationNode* node = Node(App(QStringLiteral("Sales.Orders"), {}).get());
    Tv8Object* self = nullptr;
    // With an argument DblClick stores the handler, without one it performs the double click. The
    // app has no files, so falling through to the ordinary run would raise the missing-index
    // error.
    node->DblClick(binding.Function([&](Tv8Object* AThis, const TVariantArray&) {
        self = AThis;
        return TVariant(QStringLiteral("handled"));
    }));
    EXPECT_EQ(node->DblClick().AsString(), QStringLiteral("handled")) << "no missing-index error either";
    EXPECT_EQ(self, node);
    EXPECT_TRUE(binding.Evaluated.isEmpty());
}

// Running "First" again moves it to the front instead of listing it twice. The five further runs
// would make seven names, so the last one, "Second", drops off and "First" stays as the sixth.
TEST_F(RunsFixture, ASuccessfulDefaultRunPutsTheAppFirstInTheRecentApps) {
    Run(QStringLiteral("First"));
    Run(QStringLiteral("Second"));
    Run(QStringLiteral("First"));
    EXPECT_EQ(Recent(), QStringLiteral("First#_#Second"));
    for (const char* name : {"A3", "A4", "A5", "A6", "A7"})
        Run(QLatin1String(name));
    EXPECT_EQ(Recent(), QStringLiteral("A7#_#A6#_#A5#_#A4#_#A3#_#First")) << "six at most, the oldest goes";

    // Not recorded: other kinds, internal apps, web runs, failed runs.
    const QString before = Recent();
    Run(QStringLiteral("Tools"), QStringLiteral("C"));
    Run(QStringLiteral("System.Internals.Designer"));
    Node(App(QStringLiteral("WEB.Shop"), {QStringLiteral("index.html")}).get())->DblClick();
    Succeed();
    Node(App(QStringLiteral("Broken"), {QStringLiteral("index.mjs")}).get())->DblClick();
    Fail();
    EXPECT_EQ(Recent(), before);
    // Letter case counts: "first" is another app.
    Run(QStringLiteral("first"));
    // "first" enters as a new name at the front, followed by the previous front "A7"; had case
    // been ignored, it would have matched the "First" already listed.
    EXPECT_TRUE(Recent().startsWith(QStringLiteral("first#_#A7#_#")));
}

TEST_F(RunsFixture, ANodeWithoutContextMenuHandlerOffersItsAppsCommands) {
    TRef<TApplication> app = App(QStringLiteral("Sales.Orders"), {QStringLiteral("index.mjs")});
    const TVariant command = binding.Object({{QStringLiteral("label"), QStringLiteral("Open")},
                                             {QStringLiteral("command"), binding.Returning({})}});
    // The commands are the return value of the evaluation, unlike a run, which ends through
    // callbacks. The binding therefore answers at once with an array of one command object.
    binding.OnEval = [&](const QString&, const QString&) { return Array({command}); };
    const TCommandArray commands = Node(app.get())->ContextMenu();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->Label(), QStringLiteral("Open"));
    EXPECT_TRUE(Evaluated().startsWith(Folder(QStringLiteral("Sales.Orders")) +
                                       QStringLiteral("/__app.commands.js|")));
    TRef<TUINavigationNode> empty(new TUINavigationNode(ui->Navigation(), nullptr));
    EXPECT_TRUE(empty->ContextMenu().empty());
}

TEST_F(RunsFixture, TheRecentListKeepsNoEmptyNames) {
    EXPECT_EQ(WithRecentApp(QString(), QStringLiteral("A")), QStringLiteral("A"));
    // Split at "#_#" the old list is "", "B", "", "A". The empty parts go, "A" moves to the front,
    // and "A#_#B" remains.
    EXPECT_EQ(WithRecentApp(QStringLiteral("#_#B#_##_#A"), QStringLiteral("A")), QStringLiteral("A#_#B"));
}

TEST_F(RunsFixture, LiteralValuesEscapeBackslashesQuotesAndLineBreaksOnly) {
    // The apostrophe and the backtick stay as they are, so the result fits only literals in double
    // quotes.
    EXPECT_EQ(EscapeLiteral(QStringLiteral("a\"b\\c\r\nd'e`f")), QStringLiteral("a\\\"b\\\\c\\r\\nd'e`f"));
}

} // namespace
