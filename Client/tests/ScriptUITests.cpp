// The UI session classes on the real engine: the refusing constructors, the neutral answers without
// the desktop's hosts, the dialogs through the view host's generic call, the file dialog's options
// and the toast's image, the bars and the messages panel, and the navigation tree's nodes and lists
// over the recording apps view.
#include "Client/tests/ScriptUITestSupport.h"
#include "Client/wrappers/v8.wrappers.part1.UI.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UINavigation.h"

#include <QFileInfo>
#include <QUrl>

using namespace ScriptUITests;

namespace {

// Pairs each class name with the exact text that its constructor throws. The text points the
// script's author to the member that hands out the object.
TEST_F(ScriptUIFixture, ConstructorsRefuseWithTheirTexts) {
    const std::pair<const char*, QString> cases[] = {
        {"UI", UIJS::SUINew},
        {"UISession", QStringLiteral("Cannot create UISession object. Use ui.sessions instead.")},
        {"UINavigation", QStringLiteral("Cannot create UINavigation object. Use ui.navigation instead.")},
        {"UINavigationNode", QStringLiteral("Cannot create UINavigationNode object. Use ui.navigation.node instead.")},
        {"UINavigationNodes",
         QStringLiteral("Cannot create UINavigationNodes object. Use ui.navigation.node.nodes instead.")},
        {"UIMainView", QStringLiteral("Cannot create UIMainView object. Use ui.view instead.")},
        {"UIToolbar", QStringLiteral("Cannot create UIToolbar on its own. Use ui.Toolbar instead.")},
        {"UIMainMenu", QStringLiteral("Cannot create UIMainMenu on its own. Use ui.mainMenu instead.")},
        {"UIMessages", QStringLiteral("Cannot create UIMessages on its own. Use ui.messages instead.")},
        {"UIStatus", QStringLiteral("Cannot create UIStatus on its own. Use ui.status instead.")},
    };
    // Message returns the text of the raised error, so a constructor that succeeded would fail the
    // comparison too. The class name is streamed to tell which pair broke.
    for (const auto& [name, text] : cases)
        EXPECT_EQ(Message(QStringLiteral("new %1()").arg(QLatin1String(name))), text) << name;
}

// InstallHosts is not called here, so the UI manager has no view, session or navigation host to
// ask. Each member must then give a fixed answer and not raise.
TEST_F(ScriptUIFixture, WithoutHostsEveryMemberAnswersItsNeutralValue) {
    EXPECT_EQ(Eval<double>("UI.hwnd"), -1);
    // A number, as declared: JSON.stringify refuses a BigInt.
    EXPECT_EQ(Eval("JSON.stringify([typeof UI.hwnd, UI.hwnd])"), QStringLiteral("[\"number\",-1]"));
    // With nobody to ask, a question counts as declined: confirm gives false, while prompt and
    // browse give undefined, even though prompt was handed a default of 'x'.
    EXPECT_FALSE(Eval<bool>("UI.confirm('sure?')"));
    EXPECT_EQ(Eval("String(UI.prompt('name', 'x'))"), QStringLiteral("undefined"));
    EXPECT_EQ(Eval("String(UI.browse({ title: 't' }))"), QStringLiteral("undefined"));
    EXPECT_EQ(Eval("String(UI.sessions)"), QStringLiteral("undefined"));
    EXPECT_EQ(Eval<int32_t>("UI.cursor"), 0);
    // The closing 'quiet' is reached only if none of the four calls before it throws.
    EXPECT_EQ(Eval("UI.alert('x'); UI.toastNotify('t', 'x'); UI.lock(); UI.unlock(); 'quiet'"), QStringLiteral("quiet"));
    // The bars keep their flags alone.
    EXPECT_EQ(Eval("UI.toolbar.hide(); String(UI.toolbar.visible) + UI.status.visible"), QStringLiteral("falsetrue"));
}

TEST_F(ScriptUIFixture, TheDialogsReachTheViewHostsGenericCall) {
    InstallHosts();
    // Answers by method name. The empty variant stands for the calls whose result the script does
    // not use.
    ViewHost.OnCallAnswer = [](const QString& AMethod, const TVariantArray&) {
        if (AMethod == u"confirm") return TVariant(true);
        if (AMethod == u"prompt") return TVariant(QStringLiteral("typed"));
        return TVariant();
    };
    // String(true) joined with the typed text gives "truetyped", so both answers came back through
    // the generic call with their own types.
    EXPECT_EQ(Eval("UI.alert('hello'); String(UI.confirm('sure?')) + UI.prompt('name', 'ann')"),
              QStringLiteral("truetyped"));
    Eval<TVoid>("UI.browse(); UI.toastNotify('Title', 'Body', 'go', 'HTTPS://x/y')");
    const QStringList calls = ViewHost.Of(QStringLiteral("OnCall"));
    // An ASSERT, because the lines below index calls[0] to calls[4] and a shorter list would be
    // read out of range.
    ASSERT_EQ(calls.size(), 5) << calls.join(u'\n').toStdString();
    EXPECT_EQ(calls[0], QStringLiteral("OnCall - alert(hello)"));
    EXPECT_EQ(calls[1], QStringLiteral("OnCall - confirm(sure?)"));
    EXPECT_EQ(calls[2], QStringLiteral("OnCall - prompt(name,ann)"));
    // Only the start is compared: browse passes an options object, whose fields
    // BrowseOptionsFromTheScriptObject checks.
    EXPECT_TRUE(calls[3].startsWith(QStringLiteral("OnCall - browse("))) << calls[3].toStdString();
    EXPECT_EQ(calls[4], QStringLiteral("OnCall - toastNotify(Title,Body,go,HTTPS://x/y)"));
    EXPECT_EQ(Eval<double>("UI.hwnd"), double(0x1234));
    // The cursor is the view host's.
    EXPECT_EQ(Eval<int32_t>("UI.cursor = 7; UI.cursor"), 3);
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnSetCursor")), QStringList{QStringLiteral("OnSetCursor - 7")});
}

TEST_F(ScriptUIFixture, BrowseOptionsFromTheScriptObject) {
    InstallHosts();
    // Holds references, so that the options can still be inspected after the browse calls that
    // made them have returned.
    std::vector<TRef<TBrowseOptions>> seen;
    ViewHost.OnCallAnswer = [&seen](const QString&, const TVariantArray& AParams) {
        // The cast gives null when the first parameter is missing or is another kind of object;
        // the ASSERT on the three entries then stops the test before they are dereferenced.
        seen.emplace_back(dynamic_cast<TBrowseOptions*>(UIScript::ObjectOf(AParams.value(0))));
        return TVariant();
    };
    // Three different inputs: no argument, an empty object, and an object that overrides some of
    // the defaults.
    Eval<TVoid>("UI.browse(); UI.browse({}); UI.browse({ save: true, open: false, title: 'Pick', "
                "filter: ['A|*.a', 'B|*.b'], file: 'f.txt', multiSelect: false })");
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_TRUE(seen[0] && seen[1] && seen[2]);
    const TBrowseOptions& none = *seen[0];
    // Without an argument the options stay blank: every flag tested here is false, and there is no
    // title or filter.
    EXPECT_FALSE(none.IsOpen || none.IsMultiselect || none.PromptOverwrite || none.AddToRecent || none.IsSave);
    EXPECT_TRUE(none.Title.isEmpty() && none.Filter.empty());
    const TBrowseOptions& empty = *seen[1];
    // An empty object is not the same as no argument. It takes the declared defaults, which turn
    // on open, multiSelect, promptOverwrite and addToRecent.
    EXPECT_TRUE(empty.IsOpen && empty.IsMultiselect && empty.PromptOverwrite && empty.AddToRecent);
    EXPECT_FALSE(empty.IsSave || empty.PickFolders || empty.NoChangeDir || empty.ShowHidden);
    const TBrowseOptions& given = *seen[2];
    // Explicit values win over the defaults in both directions: save goes from false to true, open
    // and multiSelect from true to false.
    EXPECT_TRUE(given.IsSave && !given.IsOpen && !given.IsMultiselect);
    EXPECT_EQ(given.Title, QStringLiteral("Pick"));
    EXPECT_EQ(given.FileName, QStringLiteral("f.txt"));
    // The filter keeps the order of the script's array, one entry for each string.
    EXPECT_EQ(given.Filter, (TStringDynArray{QStringLiteral("A|*.a"), QStringLiteral("B|*.b")}));
}

// The fourth argument of toastNotify may be an address, an icon's name or a path, and the host
// must get an address or an empty text. An icon has no file of its own, so one is written for the
// length of the call.
TEST_F(ScriptUIFixture, ToastImagesBecomeUrls) {
    InstallHosts();
    QStringList images;
    bool existedDuringCall = false;
    ViewHost.OnCallAnswer = [&](const QString&, const TVariantArray& AParams) {
        const QString image = V2Str(AParams.value(3));
        images << image;
        // The file has to be looked for inside the call, since it is gone once toastNotify
        // returns. The flag only ever turns true, so the later images that are not on disk do not
        // undo what the icon's file proved.
        if (image.startsWith(QLatin1String("file://")))
            existedDuringCall = existedDuringCall || QFileInfo::exists(QUrl(image).toLocalFile());
        return TVariant();
    };
    Eval<TVoid>("UI.toastNotify('t', 'x', '', 'HTTPS://x/y'); UI.toastNotify('t', 'x', '', 'bell');"
                "UI.toastNotify('t', 'x', '', 5); UI.toastNotify('t', 'x', '', '/abs/pic.png');"
                "UI.toastNotify('t', 'x', '', 'pics/a.png')");
    ASSERT_EQ(images.size(), 5);
    // The scheme is recognised in upper case as well, and the address is passed on unchanged.
    EXPECT_EQ(images[0], QStringLiteral("HTTPS://x/y"));
    EXPECT_TRUE(images[1].startsWith(QLatin1String("file:///"))) << images[1].toStdString();
    EXPECT_TRUE(images[1].endsWith(QLatin1String(".png")));
    EXPECT_TRUE(existedDuringCall);
    // The same path that existed during the call is gone after it, so toasts leave no icon files
    // behind.
    EXPECT_FALSE(QFileInfo::exists(QUrl(images[1]).toLocalFile()));
    // A number names no image. The toast is still shown, with an empty image and no error.
    EXPECT_EQ(images[2], QString());
    EXPECT_EQ(images[3], QStringLiteral("file:///abs/pic.png"));
    // A relative path is resolved against the session's apps folder, an absolute one is used as it
    // stands.
    EXPECT_EQ(images[4], QUrl::fromLocalFile(Session->fAppsRootDir + QStringLiteral("pics/a.png")).toString());

    // The icon's file goes also when the host raises.
    images.clear();
    // The return type is spelled out because the body only throws; it would otherwise be deduced
    // as void.
    ViewHost.OnCallAnswer = [&](const QString&, const TVariantArray& AParams) -> TVariant {
        images << V2Str(AParams.value(3));
        throw Exception(QStringLiteral("no toasts today"));
    };
    // The host's own text must reach the script, so the cleanup may not swallow or replace the
    // exception.
    EXPECT_EQ(Message("UI.toastNotify('t', 'x', '', 'bell')"), QStringLiteral("no toasts today"));
    ASSERT_EQ(images.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(QUrl(images[0]).toLocalFile()));
}

TEST_F(ScriptUIFixture, BarsTellTheMainWindowOfChangesOnly) {
    InstallHosts();
    // Twelve calls lead to ten entries below: the second toolbar.hide() and messages.show() tell
    // the main window nothing.
    Eval<TVoid>("UI.toolbar.hide(); UI.toolbar.hide(); UI.menu.visible = false; UI.messages.show();"
                "UI.status.text('busy'); UI.status.hide(); UI.view.lock(); UI.view.unlock();"
                "UI.navigation.lock(); UI.navigation.unlock(); UI.lock(); UI.unlock()");
    // The list is compared whole, so order and number count. Setting the status text reports the
    // bar as shown with 'busy', and hiding it reports an empty text.
    EXPECT_EQ(SessionHost.Calls,
              (QStringList{"OnToolbarShow 0", "OnMainMenuShow 0", "OnStatusShow 1 'busy'", "OnStatusShow 0 ''",
                           "OnMainViewLock", "OnMainViewUnlock", "OnNavigationViewLock", "OnNavigationViewUnlock",
                           "OnUILock", "OnUIUnlock"}));
}

TEST_F(ScriptUIFixture, SessionsAndTheirMessages) {
    InstallHosts();
    SessionHost.Sessions = {11, 12};
    EXPECT_EQ(Eval<int32_t>("UI.sessions.length"), 2);
    // The script's index is a position in the host's list and not an id: with 11 and 12 in the
    // list, sessions[1] sends to 12.
    Eval<TVoid>("UI.sessions[1].sendMessage('hi')");
    EXPECT_EQ(SessionHost.Calls.last(), QStringLiteral("OnSendMessage 12 hi"));
}

TEST_F(ScriptUIFixture, MessagesCarryTheCallingFramesForWarningsAndErrors) {
    // The calls sit inside a named function, so there are script frames to collect. Only the
    // warning is given a handler, as its second argument.
    Eval<TVoid>("function outer() { UI.messages.addWarning('careful', () => 1); UI.messages.addInfo(42);"
                "UI.messages.addError('broken'); } outer()");
    // The context's callback gets one report for each message, in calling order: kind 1 for the
    // warning, 0 for the info and 2 for the error.
    ASSERT_EQ(ContextReports.size(), 3u);
    EXPECT_EQ(ContextReports[0].Kind, 1);
    EXPECT_EQ(ContextReports[0].Text, QStringLiteral("careful"));
    EXPECT_TRUE(ContextReports[0].Handler);
    EXPECT_GT(ContextReports[0].Frames, 0);
    EXPECT_EQ(ContextReports[1].Kind, 0);
    // A value that is not a text is converted, so the number 42 arrives as "42".
    EXPECT_EQ(ContextReports[1].Text, QStringLiteral("42"));
    EXPECT_FALSE(ContextReports[1].Handler);
    // An info message carries no frames, although it was sent from the same function as the other
    // two.
    EXPECT_EQ(ContextReports[1].Frames, 0);
    EXPECT_EQ(ContextReports[2].Kind, 2);
    EXPECT_GT(ContextReports[2].Frames, 0);
}

// ---------------------------------------------------------------------------------------------
// The navigation tree

struct ScriptNavigationFixture : ScriptUIFixture {
    // Builds one row in the column order of SAppColumns, with the name filling two columns. An
    // empty AParent makes the app a root, as Desk is.
    static TVariantArray App(const QString& AID, const QString& AName, const QString& AParent = QString()) {
        return TVariantArray{AID, AName, AName, QStringLiteral("A"), QString(), QString(), AParent, 0};
    }
    // The tree of Desk (r0) with Sales (a1, below it Orders a2) and Stock (a3).
    void SetUp() override {
        // The base set-up makes the session and its script context, which the hosts and the tree
        // below depend on.
        ScriptUIFixture::SetUp();
        InstallHosts();
        // Desk is named as PARENT by a1 and a3 but is not among the rows loaded below. Its row is
        // queued here, before the navigation gets its source, so that the server can answer for
        // it.
        Server->RecordsAnswers.push_back(
            {ClientDataTests::Table(ClientAppsTests::SAppColumns, {App(QStringLiteral("r0"), QStringLiteral("Desk"))})});
        TRef<TApplications> source(new TApplications(Session.get()));
        source->Load(ClientDataTests::Table(ClientAppsTests::SAppColumns,
                                            {App(QStringLiteral("a1"), QStringLiteral("Sales"), QStringLiteral("r0")),
                                             App(QStringLiteral("a2"), QStringLiteral("Orders"), QStringLiteral("a1")),
                                             App(QStringLiteral("a3"), QStringLiteral("Stock"), QStringLiteral("r0"))})
                         .get());
        Session->GetUI()->Navigation()->Source(source.get());
        // Building the tree makes calls of its own. Both journals are emptied so that a test sees
        // only what its script caused.
        Server->Calls.clear();
        NavigationHost.Calls.clear();
    }
};

TEST_F(ScriptNavigationFixture, SearchesByNameClassAppAndComparer) {
    EXPECT_EQ(Eval("UI.navigation.find('Orders').text"), QStringLiteral("Orders"));
    // A function acts as a filter over the whole tree: of Desk, Sales, Orders and Stock, two start
    // with S.
    EXPECT_EQ(Eval("UI.navigation.findAll(n => n.text.startsWith('S')).map(n => n.text).join()"),
              QStringLiteral("Sales,Stock"));
    // A class without __desc is looked up by its own name. In the next check __desc.__name is
    // 'Sales' and wins over the class name X.
    EXPECT_EQ(Eval("UI.navigation.find(class Stock {}).text"), QStringLiteral("Stock"));
    EXPECT_EQ(Eval("UI.navigation.find(class X { static __desc = { __name: 'Sales' } }).text"),
              QStringLiteral("Sales"));
    EXPECT_EQ(Eval<int32_t>("globalThis.app = UI.navigation.find('Sales').app; UI.navigation.findAll(app).length"), 1);
    // A missing argument matches nothing; it does not mean all nodes.
    EXPECT_EQ(Eval<int32_t>("UI.navigation.findAll().length"), 0);
    EXPECT_EQ(Eval("String(UI.navigation.find(undefined))"), QStringLiteral("undefined"));
    // Undefined just finds nothing, but a number is refused with an error, and so is a class whose
    // described name is empty.
    EXPECT_EQ(Message("UI.navigation.findAll(5)"), UIJS::SFindBadArgument);
    EXPECT_EQ(Message("UI.navigation.find(class { static __desc = { __name: '' } })"), UIJS::SFindEmptyName);
    // A search can also start at a node; it then finds Orders below Sales.
    EXPECT_EQ(Eval("UI.navigation.find('Sales').findAll('Orders')[0].parent.text"), QStringLiteral("Sales"));
}

TEST_F(ScriptNavigationFixture, ClickHandlersAndTheDefaultDoubleClick) {
    // Without a handler a click does nothing and returns undefined.
    EXPECT_EQ(Eval("globalThis.n = UI.navigation.find('Stock'); String(n.click())"), QStringLiteral("undefined"));
    // Given a function, click stores it and returns the handler it replaces: first undefined, then
    // f. Without an argument it runs the current handler, which is by then the arrow function,
    // hence 2. The function f itself is never run here.
    EXPECT_EQ(Eval("globalThis.f = function() { return 'clicked ' + this.text; };"
                   "String(n.click(f)) + '|' + (n.click(() => 2) === f) + '|' + n.click()"),
              QStringLiteral("undefined|true|2"));
    // Set under one name and run under the other: dblClick and doubleClick share a single handler.
    EXPECT_EQ(Eval("n.dblClick(() => 'mine'); n.doubleClick()"), QStringLiteral("mine"));
    // A value that is not a function is passed over quietly here, unlike the bad arguments of find
    // and nodes.add.
    EXPECT_EQ(Eval("String(n.contextMenu(5))"), QStringLiteral("undefined"));
    // Without a double-click handler the node starts its app: this one has no main file.
    EXPECT_EQ(Message("UI.navigation.find('Orders').dblClick()"),
              QStringLiteral("Application is missing index file and cannot be run!"));
}

TEST_F(ScriptNavigationFixture, IsChildOfTakesNamesClassesAndApps) {
    EXPECT_TRUE(Eval<bool>("UI.navigation.find('Orders').isChildOf('Sales')"));
    // Orders sits below Sales, which sits below Desk, so any ancestor counts and not the direct
    // parent alone.
    EXPECT_TRUE(Eval<bool>("UI.navigation.find('Orders').isChildOf(class { static __desc = { __name: 'Desk' } })"));
    // Stock is a sibling of Sales and so not above Orders. A valid argument that does not match
    // gives false; only one of the wrong kind raises, as the number 5 does next.
    EXPECT_FALSE(Eval<bool>("UI.navigation.find('Orders').isChildOf(UI.navigation.find('Stock').app)"));
    EXPECT_EQ(Message("UI.navigation.find('Orders').isChildOf(5)"), UIScriptTexts::SIsChildOf);
}

TEST_F(ScriptNavigationFixture, NodeListsAddMoveAndRemove) {
    // A text makes a plain node.
    EXPECT_EQ(Eval("globalThis.sales = UI.navigation.find('Sales'); sales.nodes.add('Note').text + sales.nodes.length"),
              QStringLiteral("Note2"));
    // Only a number is tried as bad input; it is neither a text for a plain node nor an app.
    EXPECT_EQ(Message("sales.nodes.add(5)"), UIScriptTexts::SNodesAdd);
    // PARENT already right: no save.
    EXPECT_EQ(Eval("globalThis.orders = UI.navigation.find('Orders'); sales.nodes.add(orders.app).text"),
              QStringLiteral("Orders"));
    // Orders has a1 as its PARENT from the start, so adding its app under Sales must not write to
    // the server.
    EXPECT_TRUE(Server->Calls.isEmpty()) << Server->Calls.join(u' ').toStdString();
    // An app shown elsewhere moves: its old node goes, the record stays and gets its new PARENT.
    EXPECT_EQ(Eval("globalThis.stock = UI.navigation.find('Stock'); globalThis.app = stock.app;"
                   "sales.nodes.add(app); UI.navigation.findAll('Stock').map(n => n.parent.text).join()"),
              QStringLiteral("Sales"));
    // The move is saved on the record of Stock, a3, whose PARENT changes from r0 to a1, the id of
    // Sales.
    EXPECT_TRUE(Server->Calls.join(u' ').contains(QLatin1String("SYS$APP a3"))) << Server->Calls.join(u' ').toStdString();
    EXPECT_TRUE(Server->Calls.join(u' ').contains(QLatin1String("PARENT=a1")));
    // The app object taken from the old node stays usable after that node is gone.
    EXPECT_EQ(Eval("app.name"), QStringLiteral("Stock"));
    // A list without parent node: remove does nothing, even with bad input.
    const TRef<TUINavigationNodes> loose(new TUINavigationNodes(Session->GetUI()->Navigation(), nullptr));
    // This list has no path from the UI object, so it is handed to the script as a global. The
    // reference above keeps it alive through the evaluation.
    Global(QStringLiteral("loose"), UIScript::VariantOf(loose.get()));
    EXPECT_EQ(Eval("loose.add('x'); loose.remove(5); loose.remove('x'); loose.remove(loose[0]); String(loose.length)"),
              QStringLiteral("1"));
    // The same argument that the loose list ignored is refused here, because this list has a
    // parent node.
    EXPECT_EQ(Message("sales.nodes.remove(5)"), UIScriptTexts::SNodesRemove);
    // Nodes can be removed by text or by the node itself. Once 'Note' and the first node are gone,
    // one Orders and one Stock are left.
    EXPECT_EQ(Eval("sales.nodes.remove('Note'); sales.nodes.remove(sales.nodes[0]);"
                   "Array.from({ length: sales.nodes.length }, (_, i) => sales.nodes[i].text).join()"),
              QStringLiteral("Orders,Stock"));
}

TEST_F(ScriptNavigationFixture, IconsByNameOrObject) {
    EXPECT_EQ(Eval("globalThis.s = UI.navigation.find('Stock'); s.icon = 'bell'; s.icon"), QStringLiteral("bell"));
    // An unknown name clears the icon; the 'bell' set just before is not kept.
    EXPECT_EQ(Eval("s.icon = 'nothing-of-that-name'; s.icon"), QString());
    EXPECT_EQ(Message("s.icon = 5"), UIScriptTexts::SNodeIcon);
    // The state and overlay icons are kept apart, so setting the second leaves the first as it
    // was.
    EXPECT_EQ(Eval("s.stateIcon = 'folder'; s.overlayIcon = 'bell'; s.stateIcon + s.overlayIcon"),
              QStringLiteral("folderbell"));
}

TEST_F(ScriptNavigationFixture, TheNavigationsOwnMembers) {
    Eval<TVoid>("UI.navigation.searchBox = false; UI.navigation.find('Sales').expand(true);"
                "UI.navigation.find('Stock').focus(); UI.navigation.hide()");
    // Looks for the entry anywhere in the journal, since the other members called in the same
    // script report to the host too.
    EXPECT_TRUE(NavigationHost.Calls.contains(QStringLiteral("OnShowSearchBox 0")));
    EXPECT_TRUE(NavigationHost.Calls.contains(QStringLiteral("OnNodeExpand Sales 1 1")));
    // Focus can be read from both ends, as a flag on the node and as the navigation's focused
    // node, and the two must agree.
    EXPECT_EQ(Eval("String(UI.navigation.find('Stock').focused) + UI.navigation.focused.text"),
              QStringLiteral("trueStock"));
    EXPECT_FALSE(Eval<bool>("UI.navigation.visible"));
    // Hiding the navigation is told to the session host, not to the navigation host that gets the
    // search box and node calls.
    EXPECT_EQ(SessionHost.Calls.last(), QStringLiteral("OnNavigationShow 0"));
}

// ---------------------------------------------------------------------------------------------
// Declarations

struct ScriptUIDeveloperFixture : ScriptUIFixture {
    // Set in the constructor because the registration pass that writes the declarations runs in
    // SetUp, which comes later.
    ScriptUIDeveloperFixture() { DeveloperMode = true; }
};

TEST_F(ScriptUIDeveloperFixture, TheBrowseOptionsBlockExactly) {
    // Compared character for character, with the CRLF line ends and the blank line that closes the
    // block. The value after each bar is the default; the four that are true are the flags that an
    // empty options object turns on.
    const QString expected = QStringLiteral(
        "declare interface BrowseOptions {\r\n  open?: boolean | true;\r\n  save?: boolean | false;\r\n"
        "  title?: string | '';\r\n  directory?: string | '';\r\n  file?: string | '';\r\n"
        "  promptOverwrite?: boolean | true;\r\n  pickFolders?: boolean | false;\r\n"
        "  disableDirectoryChange?: boolean | false;\r\n  pathMustExist?: boolean | false;\r\n"
        "  fileMustExist?: boolean | false;\r\n  showHidden?: boolean | false;\r\n"
        "  hideReadOnly?: boolean | false;\r\n  multiSelect?: boolean | true;\r\n  addToRecent?: boolean | true;\r\n"
        "  filter?: string[] | ['Text files (*.txt)|*.TXT', 'All files(*.*)|*.*' ];\r\n"
        "  selectFilter?: string | '';\r\n}\r\n\r\n");
    EXPECT_TRUE(Declarations().contains(expected)) << Declarations().toStdString();
    // Asks the engine for the declaration of the one class, without going through the file, to see
    // that browse names the BrowseOptions interface as its parameter.
    const QString ui = Scripts().Engine()->GetClass(QStringLiteral("UI"))->GenerateTypeDeclaration(false, true);
    EXPECT_TRUE(ui.contains(QLatin1String("  static browse( options?: BrowseOptions ): string[] | undefiend;")))
        << ui.toStdString();
}

TEST_F(ScriptUIFixture, OutsideDeveloperModeNothingIsDeclared) {
    // The plain fixture leaves DeveloperMode alone, and its set-up has already run the
    // registration pass, so a file written by that pass would be there by now.
    EXPECT_FALSE(QFile::exists(DeclarationFile()));
}

} // namespace
