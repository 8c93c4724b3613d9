// The product object on the real engine over a recording server: the loader hooks (relative
// imports, apps by name with their files fetched and kept encrypted, sub-paths, module scopes, the
// system bounds, missing apps, data-class modules), the decrypting load, logging, the high-priority
// and safe-mode switches, the refused constructor and the AI request through the server.
#include "Client/tests/WrappersTestSupport.h"

#include "Client/model/Client.ApplicationCache.h"
#include "Client/model/Client.DataClass.h"

#include "Common/Common.Utils.h"

#include <memory>

namespace {

// The shared-pointer copies libnode binds to, instantiated here first (see the build file).
[[maybe_unused]] const auto SSharedCopies = [] {
    // Two owners and one weak pointer make the count 2. The number is of no interest; what matters
    // is that the copy of a is not optimized out of the source.
    std::shared_ptr<int> a = std::make_shared<int>(0);
    std::shared_ptr<int> b = a; // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
    std::weak_ptr<int> w = b;
    return w.use_count();
}();

using namespace WrappersTests;

// The recording server keys the files of the first version by this ID, and its FileRetrieve calls
// show it.
const QString SOrdersID = QStringLiteral("a0000000000000000000000000000001");

// StoreOrders prepares the server's answers, Download asks the loader hook directly, and tests
// that need the whole path use a real import() instead.
struct LoaderFixture : WrappersFixture {
    // The app "Sales.Orders" of two files, the main one importing the other.
    void StoreOrders() {
        // The app's record and its files are answered separately: the record leads to the ID, and
        // the ID to the files. The stored times matter, since a cached copy older than its time is
        // fetched again.
        AnswerApp(SOrdersID, QStringLiteral("Sales.Orders"));
        Server->Files[SOrdersID] = {
            {QStringLiteral("index.mjs"),
             QStringLiteral("import { util } from './lib/util.js';\nexport const name = 'orders ' + util;\n"),
             EncodeDateTime(2026, 1, 2, 3, 4, 5, 0)},
            {QStringLiteral("lib/util.js"), QStringLiteral("export const util = 'util';\n"),
             EncodeDateTime(2026, 1, 2, 3, 4, 6, 0)}};
    }
    // downloadModule with a fresh descriptor; its fields as "name=value" for those set, or the
    // failure's message.
    QString Download(const QString& AScheme, const QString& ASpecifier, const QString& AParent) {
        // Fields left empty are filtered out, so a result that sets none reads "false " with its
        // trailing space. The others appear in the order d declares them, which the expected
        // strings rely on. The three arguments are put in by one arg call, so a percent sign in
        // one of them is not replaced again.
        return Eval(QStringLiteral(R"((() => {
  const d = { __dir: '', __path: '', __class: '', __id: '', __name: '', __label: '', __desc: '' };
  try {
    const found = Quorvane.downloadModule('import', %1, %2, %3, d);
    return found + ' ' + Object.entries(d).filter(([, v]) => v !== '').map(([k, v]) => k + '=' + v).join(' ');
  } catch (e) { return 'raised: ' + e.message; }
})())")
                        .arg(QuotedJsString(AScheme), QuotedJsString(ASpecifier), QuotedJsString(AParent)));
    }
    QString Apps() const { return Session->fAppsRootDir; }
    // The file need not exist: only its path is used, as the importing script from whose folder
    // relative specifiers start.
    QString Parent() const { return Session->fAppsRootDir + QStringLiteral("test.js"); }
};

TEST_F(LoaderFixture, ARelativeSpecifierResolvesInTheParentsFolderWithoutTheServer) {
    // The files can stay empty because only their presence is tested. Each temporary QFile creates
    // its file and closes it at the end of the statement.
    QDir().mkpath(Apps() + QStringLiteral("lib"));
    QFile(Apps() + QStringLiteral("helper.js")).open(QIODevice::WriteOnly);
    QFile(Apps() + QStringLiteral("lib/tool.mjs")).open(QIODevice::WriteOnly);
    // "./helper" gains .js and "./lib/tool" gains .mjs, whichever file exists. "./lib" names a
    // folder and resolves to the folder itself, with its parent as __dir. A missing file gives
    // false and leaves the descriptor empty, while a path climbing out of the system root raises.
    struct Case {
        const char* Specifier;
        QString Expected;
    } cases[] = {
        {"./helper", QStringLiteral("true __dir=%1 __path=%1/helper.js").arg(Apps().chopped(1))},
        {"./lib/tool", QStringLiteral("true __dir=%1lib __path=%1lib/tool.mjs").arg(Apps())},
        {"./lib", QStringLiteral("true __dir=%1 __path=%1/lib").arg(Apps().chopped(1))},
        {"./missing", QStringLiteral("false ")},
        {"../../../../../../etc/passwd",
         QStringLiteral("raised: Cannot import ../../../../../../etc/passwd. The module path leads outside of the "
                        "system bounds.")},
        {"./../../../../../etc/passwd",
         QStringLiteral("raised: Cannot import ./../../../../../etc/passwd. The module path leads outside of the "
                        "system bounds.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Download(QStringLiteral("quorvane:"), QLatin1String(c.Specifier), Parent()), c.Expected)
            << c.Specifier;
    // Relative specifiers are settled on disk alone; a call made anyway is printed with the
    // failure.
    EXPECT_TRUE(Server->Calls.isEmpty()) << Server->Calls.join(u'|').toStdString();
}

TEST_F(LoaderFixture, AnAppByNameLandsInItsDottedFolderEncryptedAndResolvesToItsMainFile) {
    StoreOrders();
    // Each dot of the app's name becomes a folder level: Sales.Orders lies in Sales/Orders/ under
    // Apps.
    const QString folder = Apps() + QStringLiteral("Sales/Orders/");
    // No file is named in the specifier, so index.mjs is chosen. The class is the last part of the
    // name, and __dir carries no trailing slash, hence the chopped folder.
    EXPECT_EQ(Download(QStringLiteral("quorvane:"), QStringLiteral("Sales.Orders"), Parent()),
              QStringLiteral("true __dir=%1 __path=%1/index.mjs __class=Orders __id=%2 __name=Sales.Orders "
                             "__label=Sales.Orders label __desc=Sales.Orders text")
                  .arg(folder.chopped(1), SOrdersID));
    EXPECT_TRUE(ReadFile(folder + QStringLiteral("index.mjs")).startsWith(QLatin1String(TQuorvaneJS::kEncryptedMarker)));
    // The second file was not asked for by name: importing the app fetches its whole file tree.
    EXPECT_TRUE(ReadFile(folder + QStringLiteral("lib/util.js")).startsWith(QLatin1String(TQuorvaneJS::kEncryptedMarker)));
    // loadModule takes the path of an encrypted file and fills r with the format and the readable
    // source, returning true. The source comes back whole, with its final line break.
    EXPECT_EQ(Eval("(() => { const r = { __format: '', __source: '' }; const ok = Quorvane.loadModule(" +
                   QuotedJsString(folder + QStringLiteral("lib/util.js")) + ", r); return ok + ' ' + r.__format + ' ' + r.__source; })()"),
              QStringLiteral("true module export const util = 'util';\n"));

    // A sub-path: the cached app, its file tree read once and its copies current, so nothing is
    // asked of the server; only the name in the descriptor.
    Server->Calls.clear();
    // "lib/util" gains its .js extension within the app's folder, and __dir is the file's own
    // folder, not the app's.
    EXPECT_EQ(Download(QStringLiteral("quorvane:"), QStringLiteral("Sales.Orders/lib/util"), Parent()),
              QStringLiteral("true __dir=%1lib __path=%1lib/util.js __name=Sales.Orders").arg(folder));
    EXPECT_TRUE(Server->Calls.isEmpty()) << Server->Calls.join(u'|').toStdString();

    // A copy older than its stored time is fetched again, still encrypted.
    SetFileLastWriteTime(folder + QStringLiteral("lib/util.js"), EncodeDateTime(2025, 1, 1, 0, 0, 0, 0));
    EXPECT_TRUE(Download(QStringLiteral("quorvane:"), QStringLiteral("Sales.Orders"), Parent()).startsWith(u"true "));
    EXPECT_EQ(Server->Calls, QStringList{QStringLiteral("FileRetrieve %1/lib/util.js").arg(SOrdersID)});
    EXPECT_TRUE(ReadFile(folder + QStringLiteral("lib/util.js")).startsWith(QLatin1String(TQuorvaneJS::kEncryptedMarker)));
}

TEST_F(LoaderFixture, AnAppWithoutAMainFileIsNoImportAndAModuleAppLiesUnderNodeModules) {
    const QString emptyID = QStringLiteral("a0000000000000000000000000000002");
    AnswerApp(emptyID, QStringLiteral("Tools.Empty"));
    // A text file alone gives the app nothing that can serve as its main file.
    Server->Files[emptyID] = {{QStringLiteral("readme.txt"), QStringLiteral("nothing to run"), NoDate}};
    // Its folder is no script: the import says so instead of reading the folder as one.
    EXPECT_EQ(Download(QStringLiteral("quorvane:"), QStringLiteral("Tools.Empty"), Parent()),
              QStringLiteral("raised: Cannot import Tools.Empty. App Tools.Empty has no script to import."));
    // Its files are fetched all the same; those that are not modules stay plain.
    EXPECT_EQ(ReadFile(Apps() + QStringLiteral("Tools/Empty/readme.txt")), QStringLiteral("nothing to run"));

    const QString moduleID = QStringLiteral("a0000000000000000000000000000003");
    // The kind "M" and the "module:" scheme go together here. The app lands in node_modules beside
    // Apps, its slash stays a folder level, and the class is the full name because there is no dot
    // to split at.
    AnswerApp(moduleID, QStringLiteral("@scope/pkg"), QStringLiteral("M"));
    Server->Files[moduleID] = {{QStringLiteral("index.js"), QStringLiteral("export default 1;\n"), NoDate}};
    const QString modules = Session->fSystemRootDir + QStringLiteral("node_modules/");
    EXPECT_EQ(Download(QStringLiteral("module:"), QStringLiteral("@scope/pkg"), Parent()),
              QStringLiteral("true __dir=%1@scope/pkg __path=%1@scope/pkg/index.js __class=@scope/pkg __id=%2 "
                             "__name=@scope/pkg __label=@scope/pkg label __desc=@scope/pkg text")
                  .arg(modules, moduleID));
}

TEST_F(LoaderFixture, AnAppOfTwoFilesImportsThroughTheSchemeAndItsFilesAreDecryptedOnLoad) {
    StoreOrders();
    // This runs the engine's own import, so the hooks are called as in real use. Two modules are
    // loaded but only one descriptor is recorded: the relative import of util.js adds none.
    EXPECT_EQ(Eval("import('quorvane:Sales.Orders').then((m) => m.name + ' ' + __App.__descs.length + ' ' + "
                   "__App.__descs[0].__class)"),
              QStringLiteral("orders util 1 Orders"));
}

// The server's word that an app changed reaches its next import, not the imports before it: the
// record is read again, the new version's files are fetched and its modules run, once, with an
// information in the messages.
TEST_F(LoaderFixture, AnAppTheServerChangedIsLoadedAnewAtItsNextImportOnceAndSaysSo) {
    StoreOrders();
    const QString import = QStringLiteral("import('quorvane:Sales.Orders').then((m) => m.name)");
    // Asserted, not just expected: without the first version loaded, the checks on replacing it
    // would mean nothing.
    ASSERT_EQ(Eval(import), QStringLiteral("orders util"));
    Server->Calls.clear();
    // Another app's change, and none at all, keep the loaded modules.
    Session->AppsChanged(QStringLiteral("a0000000000000000000000000000009"));
    EXPECT_EQ(Eval(import), QStringLiteral("orders util"));
    EXPECT_TRUE(Server->Calls.isEmpty()) << Server->Calls.join(u'|').toStdString();

    const QString version = QStringLiteral("v2");
    // The record now points to "v2" as the key of its files while the app's ID stays the same,
    // which is why the retrieval below is logged under v2.
    AnswerApp(SOrdersID, QStringLiteral("Sales.Orders"), QStringLiteral("A"), version);
    Server->Files[version] = {
        {QStringLiteral("index.mjs"),
         QStringLiteral("import { util } from './lib/util.js';\nexport const name = 'orders 2 ' + util;\n"),
         EncodeDateTime(2026, 2, 2, 3, 4, 5, 0)},
        {QStringLiteral("lib/util.js"), QStringLiteral("export const util = 'util 2';\n"),
         EncodeDateTime(2026, 2, 2, 3, 4, 6, 0)}};
    // The ID is given in upper case and must still match the loaded app, so the comparison ignores
    // case.
    Session->AppsChanged(SOrdersID.toUpper());
    // The notice alone reports nothing; the message belongs to the import that loads the new
    // version.
    ASSERT_TRUE(Reports.empty());
    // Both halves have to change: with an old util module still in place the text would read
    // "orders 2 util".
    EXPECT_EQ(Eval(import), QStringLiteral("orders 2 util 2"));
    ASSERT_EQ(Reports.size(), 1u);
    // Kind 0 is an information, the same kind logInfo gives.
    EXPECT_EQ(Reports[0].Kind, 0);
    EXPECT_EQ(Reports[0].Text, QStringLiteral("The app Sales.Orders changed on the server: its new version is loaded."));
    EXPECT_TRUE(Server->Calls.contains(QStringLiteral("FileRetrieve v2/lib/util.js"))) << Server->Calls.join(u'|').toStdString();

    // The next imports take the new modules from the cache.
    Server->Calls.clear();
    EXPECT_EQ(Eval(import), QStringLiteral("orders 2 util 2"));
    EXPECT_TRUE(Server->Calls.isEmpty()) << Server->Calls.join(u'|').toStdString();
    // Still the one report from before: the change is announced once, not at each import.
    EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(LoaderFixture, ASubPathCannotLeaveTheAppsFolderAndNothingIsFetched) {
    StoreOrders();
    // The first path ends at Apps/x and the second in the neighbouring Sales/Invoices, both still
    // inside Apps, so the limit is the app's own folder. The third has an empty part, which leaves
    // an absolute path as the remainder.
    for (const char* specifier : {"Sales.Orders/../../x", "Sales.Orders/../Invoices/index", "Sales.Orders//etc/passwd"})
        EXPECT_TRUE(Download(QStringLiteral("quorvane:"), QLatin1String(specifier), Parent()).startsWith(QLatin1String("raised: ")))
            << specifier;
    // The refusal comes before any request, although the app is there to be fetched.
    EXPECT_TRUE(Server->Calls.isEmpty()) << Server->Calls.join(u'|').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Apps() + QStringLiteral("x")));
}

TEST_F(LoaderFixture, AnImportFromOutsideTheSystemIsRefusedEvenForAnExistingApp) {
    StoreOrders();
    // The specifier is valid and the app exists; the parent's path alone decides.
    EXPECT_EQ(Download(QStringLiteral("quorvane:"), QStringLiteral("Sales.Orders"), QStringLiteral("/tmp/elsewhere/x.js")),
              QStringLiteral("raised: Cannot import Sales.Orders. Refferer is outside of the system bounds."));
    // A prefix of the root's name is no folder of the root.
    EXPECT_TRUE(Download(QStringLiteral("quorvane:"), QStringLiteral("Sales.Orders"), Session->fSystemRootDir.chopped(1) + QStringLiteral("Evil/x.js"))
                    .startsWith(QLatin1String("raised: Cannot import Sales.Orders. Refferer")));
    EXPECT_TRUE(Server->Calls.isEmpty());
}

TEST_F(LoaderFixture, AMissingAppIsOneErrorWithAHandlerAndScopesSplitByScheme) {
    // With "module:" a name starting with @ keeps its scope, so "@s/x/y" is the app "@s/x" and the
    // sub-path "y". With "quorvane:" the app ends at the first slash, giving "@s".
    struct Case {
        const char* Scheme;
        const char* Specifier;
        const char* App;
    } cases[] = {{"module:", "@s/x/y", "@s/x"}, {"quorvane:", "@s/x/y", "@s"}, {"quorvane:", "Nowhere", "Nowhere"}};
    for (const Case& c : cases) {
        Reports.clear();
        // An empty array is the answer for a lookup that finds no record, and each case uses one
        // up.
        Server->RecordsAnswers.push_back(TDataArray{});
        // A missing app does not raise: the call returns false, the descriptor stays empty and the
        // error goes to the messages.
        EXPECT_EQ(Download(QLatin1String(c.Scheme), QLatin1String(c.Specifier), Parent()), QStringLiteral("false "));
        ASSERT_EQ(Reports.size(), 1u) << c.Specifier;
        EXPECT_EQ(Reports[0].Kind, 2);
        // The handler is what the double-click promised in the text runs.
        EXPECT_TRUE(Reports[0].Handler);
        EXPECT_EQ(Reports[0].Text, QStringLiteral("Cannot import %1. Module %1 does not exist in the system. "
                                                  "Double-click to find the module in NPM registry.")
                                       .arg(QLatin1String(c.App)));
    }
    // Nothing stands before the first slash, so the app's name is empty. This raises before a
    // lookup, and no answer is queued for it.
    EXPECT_EQ(Download(QStringLiteral("quorvane:"), QStringLiteral("/x"), Parent()),
              QStringLiteral("raised: Cannot query ApplicationCache with empty app name!"));
    // A name that closes the handler's text literal stays a text.
    Server->RecordsAnswers.push_back(TDataArray{});
    // The C++ literal ends in a single backslash, which together with the quotes would break out
    // of a script text that was pasted together without quoting.
    EXPECT_EQ(Download(QStringLiteral("quorvane:"), QStringLiteral("x'; globalThis.pwned = 1; '\\"), Parent()),
              QStringLiteral("false "));
    EXPECT_EQ(Eval("typeof globalThis.pwned"), QStringLiteral("undefined"));
}

TEST_F(LoaderFixture, ADataClassModuleIsWrittenEncryptedIntoTheClassCacheAndAnUnknownOneRaises) {
    // The class is asked for by its script name, sysApp, while __name carries the model's name,
    // SYS$APP. The module file is called class.mjs whatever the class.
    EXPECT_EQ(Eval(R"((() => {
  const d = { __dir: '', __path: '', __class: '', __id: '', __name: '', __label: '', __desc: '' };
  return Quorvane.downloadDataClass('sysApp', '', d) + ' ' + d.__class + ' ' + d.__name + ' ' + d.__label + ' ' + d.__path.endsWith('/class.mjs');
})())"),
              QStringLiteral("true sysApp SYS$APP Apps true"));
    // A bare object works as a descriptor too: the fields are added to it.
    const QString path = Eval(R"((() => { const d = {}; Quorvane.downloadDataClass('sysApp', '', d); return d.__path; })())");
    EXPECT_TRUE(ReadFile(path).startsWith(QLatin1String(TQuorvaneJS::kEncryptedMarker)));
    // Loaded through the hook, the same file gives readable class source, so the marker seen on
    // disk does not reach the engine.
    EXPECT_TRUE(Eval("(() => { const r = {}; Quorvane.loadModule(" + QuotedJsString(path) + ", r); return r.__source; })()")
                    .contains(QLatin1String("class")));
    EXPECT_EQ(Message("Quorvane.downloadDataClass('nope', '', {})"),
              QStringLiteral("Cannot import nope. Data class nope does not exist in the system"));
    // Here the answer is false and not an exception, which leaves the path to the engine's own
    // loading.
    EXPECT_EQ(Eval(R"((() => { const r = {}; return Quorvane.loadModule('/no/such/file.js', r) + ' ' + Quorvane.loadModule(')" +
                   Apps() + R"(x.txt', r); })())"),
              QStringLiteral("false false"));
}

TEST_F(LoaderFixture, TheIconClassModuleHasOneStaticMemberPerIconAndNoOtherClassHasAny) {
    TDataClass* icons = Session->GetDataClasses()->ClassByName(QStringLiteral("SYS$ICON"));
    ASSERT_NE(icons, nullptr);
    // Modules are looked up by script name, so the class needs one before source() can ask for it.
    icons->SetJSName(QStringLiteral("sysIcon"));
    // The two icon rows must be queued before the icon module is generated, since its members are
    // built from them.
    Server->RecordsAnswers.push_back(TDataArray{TRef<IData>(
        ClientDataTests::Table({"ID", "NAME", "EXT"},
                               {TVariantArray{QStringLiteral("i0000000000000000000000000000001"),
                                              QStringLiteral("add-row"), QStringLiteral("png")},
                                TVariantArray{QStringLiteral("i0000000000000000000000000000002"),
                                              QStringLiteral("save"), QStringLiteral("png")}})
            .get())});
    // The module is written first, and then read back through loadModule, because the file on disk
    // is encrypted.
    const auto source = [&](const char* AClass) {
        return Eval(QStringLiteral("(() => { const d = {}; Quorvane.downloadDataClass('%1', '', d); const r = {}; "
                                   "Quorvane.loadModule(d.__path, r); return r.__source; })()")
                        .arg(QLatin1String(AClass)));
    };
    const QString iconModule = source("sysIcon");
    // A hyphen cannot stand in a member's name, so "add-row" becomes add_row while the value keeps
    // the icon's real name.
    EXPECT_TRUE(iconModule.contains(QLatin1String("  static add_row = \"add-row\";\n"))) << iconModule.toStdString();
    EXPECT_TRUE(iconModule.contains(QLatin1String("  static save = \"save\";\n")));
    EXPECT_FALSE(source("sysApp").contains(QLatin1String("static save")));
}

TEST_F(LoaderFixture, TheClassRefusesInstancesAndItsSwitchesCount) {
    EXPECT_EQ(Message("new Quorvane()"), QStringLiteral("Cannot create instance of Quorvane class. Use its static "
                                                        "members instead."));
    // The switch counts its calls: true, true, false goes 1, 2, 1, so it still reads true. The
    // next false brings it to 0 and it reads false. Each true therefore needs its own false.
    EXPECT_EQ(Eval("Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = true; Quorvane.jsHighPriority = false; "
                   "String(Quorvane.jsHighPriority)"),
              QStringLiteral("true"));
    EXPECT_EQ(Eval("Quorvane.jsHighPriority = false; String(Quorvane.jsHighPriority)"), QStringLiteral("false"));
    // Unlike the priority, one false is enough here after one true, and it is set back before the
    // script ends so later code runs in normal mode.
    EXPECT_EQ(Eval("const before = Quorvane.safeMode; Quorvane.safeMode = true; const after = Quorvane.safeMode; "
                   "Quorvane.safeMode = false; before + ' ' + after"),
              QStringLiteral("false true"));
    // The script sees the root without its trailing slash.
    EXPECT_EQ(Eval("Quorvane.rootDir"), Session->fSystemRootDir.chopped(1));
}

TEST_F(LoaderFixture, LogsGoToTheMessagesWithTheirKindHandlerAndFrames) {
    // The calls are made inside a named function so that there is a script stack to record.
    Eval<TVoid>("function caller() { Quorvane.logInfo(42); Quorvane.logWarning('careful', () => 1); "
                "Quorvane.logError({ a: 1 }); } caller();");
    ASSERT_EQ(Reports.size(), 3u);
    EXPECT_EQ(Reports[0].Kind, 0);
    // A number is turned into text for the message.
    EXPECT_EQ(Reports[0].Text, QStringLiteral("42"));
    // An information carries no stack frames, whereas the warning below does.
    EXPECT_EQ(Reports[0].Frames, 0);
    EXPECT_EQ(Reports[1].Kind, 1);
    EXPECT_EQ(Reports[1].Text, QStringLiteral("careful"));
    EXPECT_TRUE(Reports[1].Handler);
    EXPECT_GT(Reports[1].Frames, 0);
    EXPECT_EQ(Reports[2].Kind, 2);
    // An object passed as the message leaves the text empty, but the report is still made with its
    // kind.
    EXPECT_EQ(Reports[2].Text, QString());
    EXPECT_FALSE(Reports[2].Handler);
}

// The poll's rounds and interval are static, shared by every test in the process, so they are
// saved after the base setup and put back in TearDown. The short interval of 20 ms keeps the
// polling tests quick.
struct OpenAIFixture : LoaderFixture {
    void SetUp() override {
        LoaderFixture::SetUp();
        fRounds = TQuorvaneJS::AIAnswerRounds;
        fInterval = TQuorvaneJS::AIAnswerIntervalMs;
        TQuorvaneJS::AIAnswerIntervalMs = 20;
    }
    void TearDown() override {
        TQuorvaneJS::AIAnswerRounds = fRounds;
        TQuorvaneJS::AIAnswerIntervalMs = fInterval;
        LoaderFixture::TearDown();
    }
    int32_t fRounds = 0;
    uint32_t fInterval = 0;
};

TEST_F(OpenAIFixture, WithoutTheServersAIDriverItRaisesAtOnce) {
    // The server's info names no AI driver, so the call is turned down before a request is sent,
    // as the empty Asked list shows. The message is compared letter for letter, line breaks
    // included.
    EXPECT_EQ(Message("Quorvane.openAI('m', [])"),
              QStringLiteral("Mehtod openAI() is reserver for Quorvane internal use.\r\nPlease use AI.ask() method "
                             "instead.\r\nDon't forget to specify AIDriver/AIApiKey in server config file."));
    EXPECT_TRUE(Server->Asked.isEmpty());
}

TEST_F(OpenAIFixture, TheRequestGoesThroughTheServerAndTheAnswerIsPolledAndParsed) {
    // The presence of aiDriver in the server's info is what lets openAI go on.
    Server->Info->Add(QStringLiteral("aiDriver"), QStringLiteral("quorvane.fakeai"), QString());
    Server->Answers.push_back(QStringLiteral(R"({"choices":[{"message":{"content":"hello"}}]})"));
    EXPECT_EQ(Eval("Quorvane.openAI('gpt', [{ role: 'user', content: 'hi' }]).then((r) => r.choices[0].message.content)"),
              QStringLiteral("hello"));
    // The two arguments become the model and messages fields of one JSON request, in this order.
    // The answer was queued beforehand, so the first poll already finds it.
    EXPECT_EQ(Server->Asked, QStringList{QStringLiteral(R"({"model":"gpt","messages":[{"role":"user","content":"hi"}]})")});
    EXPECT_EQ(Server->AnswerPolls, 1);
}

TEST_F(OpenAIFixture, ThePollEndsAfterItsRoundsOrWithTheLogin) {
    Server->Info->Add(QStringLiteral("aiDriver"), QStringLiteral("quorvane.fakeai"), QString());
    // Three rounds of 400 ms make 1200 ms, which the message gives in whole seconds as 1. No
    // answer is queued, so all three polls come back empty.
    TQuorvaneJS::AIAnswerRounds = 3;
    TQuorvaneJS::AIAnswerIntervalMs = 400;
    EXPECT_EQ(Eval("Quorvane.openAI('m', []).then(() => 'resolved', (e) => String(e.message ?? e))"),
              QStringLiteral("The AI answer did not arrive within 1 seconds."));
    EXPECT_EQ(Server->AnswerPolls, 3);

    // Now 300 rounds of 20 ms allow 6 seconds, leaving ample time for the session to end before
    // the rounds run out.
    TQuorvaneJS::AIAnswerIntervalMs = 20;
    TQuorvaneJS::AIAnswerRounds = 300;
    // The script ends in undefined instead of the promise, so Eval returns while the poll is still
    // running. The outcome is left in a global for later calls to read.
    Eval<TVoid>("globalThis.outcome = ''; Quorvane.openAI('m', []).then(() => { outcome = 'resolved'; }, (e) => { "
                "outcome = String(e.message ?? e); }); undefined;");
    Session->Clear();
    // The rejection arrives only while the event loop runs, so the loop is pumped until the global
    // is filled.
    EXPECT_TRUE(PumpUntil([&] { return !Eval("outcome").isEmpty(); }));
    EXPECT_EQ(Eval("outcome"), QStringLiteral("The session ended before the AI answer arrived."));
}

struct DeveloperLoaderFixture : LoaderFixture {
    // Set in the constructor because GoogleTest runs it before SetUp, so the mode is already in
    // place when the base fixture sets up.
    DeveloperLoaderFixture() { DeveloperMode = true; }
};

TEST_F(DeveloperLoaderFixture, InDeveloperModeFilesStayPlainAndTheEngineReadsThemItself) {
    StoreOrders();
    EXPECT_TRUE(Download(QStringLiteral("quorvane:"), QStringLiteral("Sales.Orders"), Parent()).startsWith(QLatin1String("true ")));
    const QString util = Apps() + QStringLiteral("Sales/Orders/lib/util.js");
    // The copy equals the stored text exactly, with no marker in front.
    EXPECT_EQ(ReadFile(util), QStringLiteral("export const util = 'util';\n"));
    // A plain file needs no decrypting, so the hook answers false and leaves the reading to the
    // engine.
    EXPECT_EQ(Eval("String(Quorvane.loadModule(" + QuotedJsString(util) + ", {}))"), QStringLiteral("false"));
}

} // namespace
