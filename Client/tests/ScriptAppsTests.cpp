// The app, app-list, command and argument classes on the real engine over a recording session: the
// flag, base and icon conversions, event handlers, the close promise, the launch of a test app's
// module with its arguments, the runs on the server, the refusals, and the command's declarations.
#include "Client/tests/ScriptUITestSupport.h"

#include "Client/wrappers/v8.wrappers.part1.Apps.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"

#include "Common/Common.Settings.h"

#include <QFileInfo>

using namespace ScriptUITests;

namespace {

// Runs script snippets through the app wrappers on an engine whose session talks to a recording
// server, and checks the outcome from script, from the C++ object behind a script value, or from
// the server's list of calls. Record makes an app that looks stored, with its module placed on
// that server, and Host leads from a script global back to the C++ app. Where work ends in a
// promise, the script puts the result into a global and the test pumps until it shows up. Values
// set up by one snippet are used by later ones, so the order of the snippets in a test matters.
struct ScriptAppsFixture : ScriptUIFixture {
    // An app record of that name whose version on the server holds the main module (none: no file).
    TVariant Record(const QString& AName, const QString& AModule = {}) {
        // The counter is padded with zeros to 31 digits, so the first id is an "a", thirty zeros
        // and a 1: 32 characters, and different for each record of a test.
        const QString id = QStringLiteral("a%1").arg(++fApps, 31, 10, QLatin1Char('0'));
        // The file is filed under the id because the row below gives that same id as the app's
        // VER. Without a module there is no entry at all, which the refusal of the Empty app
        // depends on.
        if (!AModule.isEmpty()) Server->Files[id] = {{QStringLiteral("index.mjs"), AModule, NoDate}};
        TRef<TApplications> apps(new TApplications(Session.get()));
        apps->Load(ClientDataTests::Table({"ID", "NAME", "LABEL", "TYP", "VER"},
                                          {TVariantArray{id, AName, AName, QStringLiteral("A"), id}})
                       .get());
        // Detached because the list is local to this method, while the script value made from the
        // record is used after it returns.
        const TRef<TRecord> app = apps->Get(0)->Detach();
        return UIScript::VariantOf(app.get());
    }
    // The cast gives null for an object of another class, so the tests that keep the pointer check
    // it before they use it.
    TApplication* Host(const char* AName) {
        return dynamic_cast<TApplication*>(UIScript::ObjectOf(Eval<TVariant>(QString::fromLatin1(AName))));
    }

private:
    // Starts again at 0 in each test, since gtest builds a new fixture object for each.
    int fApps = 0;
};

TEST_F(ScriptAppsFixture, TheSingleInstanceFlagIsBitFour) {
    Eval<TVoid>("globalThis.a = new App()");
    TApplication* app = Host("a");
    ASSERT_NE(app, nullptr);
    // 5 is binary 101, with bit four (16) clear. Setting the flag must give 5 + 16 = 21 and
    // clearing it 5 again, so bits zero and two have to survive both changes.
    app->SetFlags(5);
    EXPECT_EQ(Eval("a.isSingleInstance = true; String(a.isSingleInstance)"), QStringLiteral("true"));
    EXPECT_EQ(app->GetFlags(), 21);
    Eval<TVoid>("a.isSingleInstance = false");
    EXPECT_EQ(app->GetFlags(), 5);
}

TEST_F(ScriptAppsFixture, BaseFromNamesClassesAndApps) {
    Eval<TVoid>("globalThis.a = new App(); a.base = 'Other'");
    TApplication* app = Host("a");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetBase(), QStringLiteral("Other"));
    Eval<TVoid>("a.base = ''");
    EXPECT_EQ(app->GetBase(), QString());
    // The __name in __desc wins over the class's own name, Anything. The next class has no __desc,
    // so there its own name Plain is taken.
    Eval<TVoid>("a.base = class Anything { static __desc = { __name: 'Base' } }");
    EXPECT_EQ(app->GetBase(), QStringLiteral("Base"));
    Eval<TVoid>("a.base = class Plain {}");
    EXPECT_EQ(app->GetBase(), QStringLiteral("Plain"));
    // Null clears the base just as the empty string does, and is not among the refused values
    // below.
    Eval<TVoid>("a.base = null");
    EXPECT_EQ(app->GetBase(), QString());
    // The last of these has an empty __name and no name of its own to fall back on, since
    // assigning a class expression to a property does not name it.
    for (const char* wrong : {"a.base = 5", "a.base = { x: 1 }", "a.base = class { static __desc = { __name: '' } }"})
        EXPECT_EQ(Message(QString::fromLatin1(wrong)), AppsJS::SBaseRefused) << wrong;
}

TEST_F(ScriptAppsFixture, IconsByNameOrNone) {
    Eval<TVoid>("globalThis.a = new App()");
    EXPECT_EQ(Eval("String(a.icon)"), QStringLiteral("undefined"));
    EXPECT_EQ(Eval("a.icon = 'bell'; a.icon"), QStringLiteral("bell"));
    // An unknown name is no error: it replaces bell and the icon reads as undefined. A value of
    // the wrong type, as in the next check, throws.
    EXPECT_EQ(Eval("a.icon = 'no-such-icon'; String(a.icon)"), QStringLiteral("undefined"));
    EXPECT_EQ(Message("a.icon = 5"), AppsJS::SIconRefused);
}

TEST_F(ScriptAppsFixture, EventHandlersAreExchanged) {
    // Handlers belong to instances of app classes, not to plain app records.
    Eval<TVoid>("class Tester extends App {}; globalThis.a = new Tester(); globalThis.f = () => 1;"
                "globalThis.g = () => 2");
    // The second call does not hand f back, and after it no click handler is registered, as the
    // next line checks from the C++ side.
    EXPECT_EQ(Eval("String(a.click(f)) + '|' + String(a.click())"), QStringLiteral("undefined|undefined"));
    EXPECT_FALSE(Host("a")->EventExists(QStringLiteral("click")));
    // Both spellings work on one handler: what dblClick installed comes back from doubleClick.
    EXPECT_TRUE(Eval<bool>("a.dblClick(f); a.doubleClick(g) === f"));
    // The contextMenu call gives undefined although keyDown already has a handler, so the two are
    // kept apart.
    EXPECT_TRUE(Eval<bool>("a.keyDown(f); a.keyDown(g) === f && a.contextMenu(f) === undefined"));
    EXPECT_TRUE(Eval<bool>("a.event('custom', f) === undefined && a.event('custom', g) === f"));
    EXPECT_EQ(Eval("String(a.onServerMessage('x')) + String(a.onNotification('y'))"),
              QStringLiteral("undefinedundefined"));
}

TEST_F(ScriptAppsFixture, CloseResolvesFalseWhenAHandlerCancels) {
    // The snippet ends in 0 so that its value is a number and not the promise; the outcome arrives
    // later, while the test pumps.
    Eval<TVoid>("class Closing extends App {}; globalThis.a = new Closing(); globalThis.outcome = [];"
                "a.close(e => { e.cancel = true; });"
                "a.close().then(v => outcome.push(v)); 0");
    // An ASSERT, because the next line reads outcome[0]. A cancelled close still resolves, with
    // false, and does not reject.
    ASSERT_TRUE(PumpUntil([&] { return Eval<int32_t>("outcome.length") == 1; }));
    EXPECT_EQ(Eval("String(outcome[0])"), QStringLiteral("false"));
    // Without a close handler the app closes.
    Eval<TVoid>("globalThis.b = new Closing(); b.close().then(v => outcome.push(v)); 0");
    // The first outcome is still in the array, so the second close is done when the length reaches
    // 2.
    ASSERT_TRUE(PumpUntil([&] { return Eval<int32_t>("outcome.length") == 2; }));
    EXPECT_EQ(Eval("String(outcome[1])"), QStringLiteral("true"));
}

TEST_F(ScriptAppsFixture, NewInstanceLaunchesTheModuleWithItsArguments) {
    Global(QStringLiteral("shop"), Record(QStringLiteral("Shop"),
                                          "export class Shop extends App {\n"
                                          "  constructor(args) { super(); this.given = args.customer; this.name = 'Shop';"
                                          " this.page = new TopmostView('page', this); }\n"
                                          "  run() { return 'ran'; }\n"
                                          "}\n"));
    // The constructor copies args.customer into given, so reading C-1 there shows that the
    // arguments reached the module's class.
    EXPECT_EQ(Eval("const args = new AppArguments(); args.customer = 'C-1';"
                   "globalThis.running = shop.newInstance(args); running.given + '|' + running.constructor.name"),
              QStringLiteral("C-1|Shop"));
    // Its page makes it a running instance of the session.
    EXPECT_TRUE(Eval<bool>("const all = __app.__instances;"
                           "Array.from({ length: all.length }, (_, i) => all[i]).includes(running)"));
    // An app class lists its own instances only.
    EXPECT_EQ(Eval("String(running.constructor.instances.includes(running)) + App.instances.includes(running) +"
                   "Container.instances.length"),
              QStringLiteral("truetrue0"));
    Global(QStringLiteral("empty"), Record(QStringLiteral("Empty")));
    EXPECT_EQ(Message("empty.newInstance(new AppArguments())"),
              QStringLiteral("App Empty either does not have index.mjs file, or user has insufficient rights to "
                             "access it."));
    // The asynchronous launch gets empty arguments, so only the class name is checked. Until it is
    // done, later is null, which String turns into the text the pump compares with.
    Eval<TVoid>("globalThis.later = null; shop.newInstanceAsync(new AppArguments()).then(i => later = i.constructor.name); 0");
    ASSERT_TRUE(PumpUntil([&] { return Eval("String(later)") != u"null"; }));
    EXPECT_EQ(Eval("later"), QStringLiteral("Shop"));
    // The records the test handed over go with their script objects.
    Eval<TVoid>("globalThis.shop = globalThis.empty = globalThis.running = undefined;"
                "if (typeof gc === 'function') { gc(); gc(); }");
}

TEST_F(ScriptAppsFixture, AnAppsSessionStorageIsTheSessionsStoreUnderItsName) {
    // An app's key is its name, a dot and the key, so k of Shop is Shop.k in the session's store.
    // The app looks for other as Shop.other, finds nothing and gives the default none.
    EXPECT_EQ(Eval("globalThis.a = new App(); a.name = 'Shop'; a.sessionStorage.setItem('k', 'v');"
                   "UI.sessionStorage.setItem('other', 1);"
                   "[UI.sessionStorage.getItem('Shop.k'), a.sessionStorage.getItem('k'),"
                   " a.sessionStorage.getItem('other', 'none')].join()"),
              QStringLiteral("v,v,none"));
    EXPECT_EQ(Session->GetSessionSettings()->GetValue(QStringLiteral("Shop.k")).AsString(), QStringLiteral("v"));
    // Clearing the app's storage removes the keys under its name only; the session's own key other
    // has to stay.
    Eval<TVoid>("a.sessionStorage.clear()");
    EXPECT_FALSE(Session->GetSessionSettings()->ValueExists(QStringLiteral("Shop.k")));
    EXPECT_TRUE(Session->GetSessionSettings()->ValueExists(QStringLiteral("other")));
    // The local store of an app is the settings' keys under its name.
    EXPECT_EQ(Eval("a.localStorage.setItem('k', 'w'); UI.localStorage.getItem('Shop.k')"), QStringLiteral("w"));
    // Takes the key out again so that the test leaves nothing in the local store.
    Eval<TVoid>("a.localStorage.removeItem('k')");
}

TEST_F(ScriptAppsFixture, AppListsAndArguments) {
    // The list is empty, so index 0 is as much out of range as -1, and both read as undefined
    // instead of throwing.
    EXPECT_EQ(Eval("const list = new __apps(); String(list[-1]) + String(list[0]) + list.length"),
              QStringLiteral("undefinedundefined0"));
    // The keys come in the order they were assigned, b before a, not sorted.
    EXPECT_EQ(Eval("const args = new AppArguments(); args.b = 2; args.a = 'x'; Object.keys(args).join()"),
              QStringLiteral("b,a"));
    EXPECT_EQ(Eval("String(args.missing) + args.a"), QStringLiteral("undefinedx"));
}

TEST_F(ScriptAppsFixture, AppListsTakeTheClassAtThePositionTheContextRecorded) {
    TDataClasses* classes = Session->GetDataClasses();
    // Kept because the index is a static member that the loop below overwrites; the last line of
    // the test puts it back.
    const int32_t recorded = TSessionScripts::AppClassIndex;
    ASSERT_EQ(classes->ClassAt(recorded), Session->GetAppDataClass());
    auto* list = dynamic_cast<TApplications*>(UIScript::ObjectOf(Eval<TVariant>("globalThis.list = new __apps()")));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->DataClass(), Session->GetAppDataClass());
    // No position, one past the list, and a position that holds another class.
    for (const int32_t index : {-1, classes->Count(), classes->IndexOf(classes->ClassByName(QStringLiteral("SYS$ICON")))}) {
        TSessionScripts::AppClassIndex = index;
        // An EXPECT, not an ASSERT, so that a failure here does not leave the test before the
        // index is restored.
        EXPECT_EQ(Message("new __apps()"), AppsJS::SNoAppClass) << index;
    }
    TSessionScripts::AppClassIndex = recorded;
}

TEST_F(ScriptAppsFixture, RunsOnTheServerCarryNoLanguagesOrMetadata) {
    EXPECT_EQ(Eval("__app.__runOnServer('id-1', 'Shop', '{}', true)"), QStringLiteral("{\"done\":true}"));
    // The whole list is compared, so exactly one call may have reached the server: wait=1 stands
    // for the true argument, and the languages are empty.
    EXPECT_EQ(Server->Calls, QStringList{QStringLiteral("AppRun id-1 Shop {} langs= wait=1 meta=none")});
    Eval<TVoid>("globalThis.later = ''; __app.__runOnServerAsync('id-2', 'Shop', '', false).then(v => later = v); 0");
    ASSERT_TRUE(PumpUntil([&] { return !Eval("later").isEmpty(); }));
    Eval<TVoid>("__app.resetServerAppRunners()");
    EXPECT_EQ(Server->Calls.last(), QStringLiteral("ResetAppRunners"));
}

TEST_F(ScriptAppsFixture, CommandsFromDictionaries) {
    // The label and enabled functions are called when the property is read, giving computed and
    // false. checked is not in the dictionary and reads as false.
    EXPECT_EQ(Eval("const c = new Command({ group: 'g', label: () => 'computed', shortcut: 'Ctrl+S', icon: 'bell',"
                   "visible: true, enabled: () => false, command: () => 0 });"
                   "[c.group, c.label, c.shortcut, c.icon, c.visible, c.enabled, c.checked].join()"),
              QStringLiteral("g,computed,Ctrl+S,bell,true,false,false"));
    EXPECT_EQ(Eval("new Command({ group: 'g' }).icon"), QString());
}

struct ScriptAppsDeveloperFixture : ScriptAppsFixture {
    // Set in the constructor, which gtest runs before SetUp, so the mode is in place when the
    // engine starts there.
    ScriptAppsDeveloperFixture() { DeveloperMode = true; }
};

TEST_F(ScriptAppsDeveloperFixture, TheCommandInterfaceListsItsSevenMembers) {
    // Searched for as one block, so the order of the members, their spacing and the CR LF endings
    // all count.
    EXPECT_TRUE(Declarations().contains(QStringLiteral(
        "declare interface CommandIntf {\r\n  group?: string;\r\n  label?: string | (()=>string);\r\n"
        "  shortcut?: string;\r\n  icon?: string;\r\n  visible?: boolean | (()=>boolean);\r\n"
        "  enabled?: boolean | (()=>boolean);\r\n  checked?: boolean | (()=>boolean);\r\n}\r\n")))
        << Declarations().toStdString();
    const QString app = Scripts().Engine()->GetClass(QStringLiteral("__app"))->GenerateTypeDeclaration(false, true);
    EXPECT_TRUE(app.contains(QLatin1String("  set base(b: App | string): void;"))) << app.toStdString();
    EXPECT_TRUE(app.contains(QLatin1String("extends __record"))) << app.toStdString();
}

} // namespace
