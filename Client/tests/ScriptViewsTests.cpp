// View and TopmostView on the real engine over the recording view host: owners and parents, the
// refusals, libraries beside the script, rounded bounds, margins, handlers the host hears of, the
// close and modal show deferred to the main thread's next turn, the generic call, text measuring
// and the design-time property list.
#include "Client/tests/ScriptUITestSupport.h"

#include "Client/model/Client.UIView.h"

#include <cmath>

using namespace ScriptUITests;

namespace {

// Runs small script snippets against real view objects and checks two things: what the script gets
// back and what a recording view host was told. MakeViews builds one app, page and panel as script
// globals, keeps native pointers to both views and empties the host's log, so a test can compare
// whole call lists. Most tests install the hosts first; measuring text also runs once without
// them. A close, a modal show and an async call reach the host only after the script has returned,
// so those tests pump until the log or an outcome variable changes.
struct ScriptViewsFixture : ScriptUIFixture {
    // An app "Shop" with a top-most page and a panel on it, named for the host's log.
    void MakeViews() {
        // The objects go on globalThis so that later Eval calls can reach them. With three
        // arguments View takes the library first, and the empty one here leaves the panel without
        // a library.
        Eval<TVoid>("globalThis.app = new __app(); app.name = 'Shop'; app.label = 'Shop label';"
                    "globalThis.page = new TopmostView('page', app); page.name = 'page';"
                    "globalThis.panel = new View('', 'panel', page); panel.name = 'panel';");
        Page = View("page");
        Panel = View("panel");
        ViewHost.Names[Page] = QStringLiteral("page");
        ViewHost.Names[Panel] = QStringLiteral("panel");
        // Building the views may already have logged calls, and the tests compare complete lists,
        // so the log has to start empty here.
        ViewHost.Calls.clear();
    }
    TUIView* View(const char* AName) {
        // The cast gives null when the script value is some other native object, which is why the
        // first test asserts both pointers before using them.
        return dynamic_cast<TUIView*>(UIScript::ObjectOf(Eval<TVariant>(QString::fromLatin1(AName))));
    }
    TUIView* Page = nullptr;
    TUIView* Panel = nullptr;
};

TEST_F(ScriptViewsFixture, OwnersParentsAndApps) {
    InstallHosts();
    MakeViews();
    ASSERT_NE(Page, nullptr);
    ASSERT_NE(Panel, nullptr);
    EXPECT_TRUE(Eval<bool>("panel.app === app && panel.application === app && panel.parent === page"));
    EXPECT_TRUE(Eval<bool>("page.parent === app && page.app === app"));
    // The page was never given a caption, so the text has to come from the app's label.
    EXPECT_EQ(Eval("page.caption"), QStringLiteral("Shop label"));
    EXPECT_TRUE(Eval<bool>("page.children.length === 1 && page.children[0] === panel"));
    EXPECT_TRUE(Eval<bool>("app.views.length === 1 && app.views[0] === page"));
    EXPECT_EQ(Message("panel.parent = 5"), ViewScriptTexts::SParent);
    // A panel is passed where the app belongs. The refusal must name the script's own subclass,
    // MyPage, and not TopmostView.
    EXPECT_EQ(Message("class MyPage extends TopmostView { constructor(app) { super('page', app); } }; new MyPage(panel)"),
              ViewScriptTexts::STopmostWithoutApp.arg(QStringLiteral("MyPage")));
    EXPECT_EQ(Eval<double>("panel.hwnd"), double(0x42));
}

TEST_F(ScriptViewsFixture, ALibraryNameResolvesBesideTheRunningScript) {
    MakeViews();
    Eval<TVoid>("globalThis.relative = new View('libs/widgets.so', 'w', page);"
                "globalThis.rooted = new View('/opt/widgets.so', 'w', page)");
    // The expected path is a plain concatenation, so the root folder's string must bring its own
    // trailing separator. A rooted path is kept as it is.
    EXPECT_EQ(View("relative")->ImplementationLibrary(), Session->fAppsRootDir + QStringLiteral("libs/widgets.so"));
    EXPECT_EQ(View("rooted")->ImplementationLibrary(), QStringLiteral("/opt/widgets.so"));
    // An empty library stays empty and does not turn into the root folder.
    EXPECT_EQ(Panel->ImplementationLibrary(), QString());
}

TEST_F(ScriptViewsFixture, BoundsRoundHalvesToEven) {
    InstallHosts();
    MakeViews();
    // 10.6 goes to 11, and the half in 2.5 goes to the even 2, where rounding up would give 3. The
    // right edge 110.6 goes to 111, so the width is 111 - 11 = 100.
    ViewHost.FractionalBounds[Panel] = TRectF{10.6f, 2.5f, 110.6f, 22.5f};
    EXPECT_EQ(Eval("const b = panel.bounds; [b.left, b.top, b.width, b.height].join()"), QStringLiteral("11,2,100,20"));
    // 10.5 falls to 10 while 3.5 rises to 4, which rules out both truncation and always rounding
    // halves up. The snippet declares c because b from the previous one still exists in the
    // script's global scope.
    ViewHost.FractionalBounds[Panel] = TRectF{10.5f, 3.5f, 20.5f, 4.5f};
    EXPECT_EQ(Eval("const c = panel.bounds; [c.left, c.top].join()"), QStringLiteral("10,4"));
    ViewHost.FractionalBounds[Panel] = TRectF{10.6f, 0, 20, 10};
    EXPECT_NEAR(Eval<double>("panel.boundsF.left"), 10.6, 1e-5);
    // The number 5 is no rectangle and is ignored without an error, so the log holds one
    // OnSetBounds and not two.
    Eval<TVoid>("panel.bounds = { left: 1, top: 2, width: 30, height: 40 }; panel.bounds = 5");
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnSetBounds")), QStringList{QStringLiteral("OnSetBounds panel 1 2 30 40")});
}

TEST_F(ScriptViewsFixture, MarginsFromAnObjectANumberOrMargins) {
    InstallHosts();
    MakeViews();
    Eval<TVoid>("panel.margins = { top: 4 }");
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnSetMargin")), QStringList{QStringLiteral("OnSetMargin panel top=4")});
    ViewHost.Calls.clear();
    Eval<TVoid>("panel.margins = 3");
    // A plain number is sent as one call for each side, so 3 gives four calls. Without the clear
    // above, the earlier top margin would make it five.
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnSetMargin")).size(), 4);
    EXPECT_EQ(ViewHost.State(Panel).Margins, (std::array<int32_t, 4>{3, 3, 3, 3}));
}

TEST_F(ScriptViewsFixture, HandlersAreExchangedAndTheHostHearsOfEach) {
    InstallHosts();
    MakeViews();
    EXPECT_EQ(Eval("const f = () => 1; String(panel.click(f)) + '|' + String(panel.click())"),
              QStringLiteral("undefined|undefined"));
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnEvent")),
              (QStringList{QStringLiteral("OnEvent panel click"), QStringLiteral("OnEvent panel click")}));
    // dblClick and doubleClick share one handler: f set through the first comes back from the
    // second. f itself still lives from the first snippet of this test.
    EXPECT_TRUE(Eval<bool>("const g = () => 2; panel.dblClick(f); panel.doubleClick(g) === f"));
    EXPECT_TRUE(Eval<bool>("panel.keyDown(f); panel.keyDown(g) === f && panel.event('custom', f) === undefined"));
    // A value that is not a function removes the handler and returns the old one, so the call
    // after it finds nothing to return.
    EXPECT_TRUE(Eval<bool>("panel.mouseMove(f); panel.mouseMove(5) === f && panel.mouseMove(g) === undefined"));
}

TEST_F(ScriptViewsFixture, DisposeWithAValueClosesAfterTheScriptReturned) {
    InstallHosts();
    MakeViews();
    EXPECT_EQ(Eval("String(panel.dispose(5))"), QStringLiteral("undefined"));
    EXPECT_TRUE(ViewHost.Of(QStringLiteral("OnClose")).isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return !ViewHost.Of(QStringLiteral("OnClose")).isEmpty(); }));
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnClose")), QStringList{QStringLiteral("OnClose panel")});
    // A function is the dispose handler.
    EXPECT_EQ(Eval("const h = () => 0; String(page.dispose(h)) + (page.dispose(() => 1) === h)"),
              QStringLiteral("undefinedtrue"));
    // A view collected with a dispose handler would call the script from the collector.
    Eval<TVoid>("page.event('dispose')");
}

TEST_F(ScriptViewsFixture, ShowModalSettlesAfterTheShow) {
    InstallHosts();
    MakeViews();
    // The trailing 0 makes a number the snippet's value instead of the promise. The script then
    // learns the result only through outcome.
    Eval<TVoid>("globalThis.outcome = 'pending'; page.showModal('OK', 'Cancel').then(r => outcome = 'closed ' + r,"
                "e => outcome = 'failed ' + e.message); 0");
    EXPECT_TRUE(ViewHost.Of(QStringLiteral("OnShow")).isEmpty());
    ASSERT_TRUE(PumpUntil([&] { return bool(ViewHost.ShowCallback); }));
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnShow")), QStringList{QStringLiteral("OnShow page OK,Cancel")});
    // The test plays the user closing the page: the stored callback gets OK, and the promise
    // resolves with that value.
    ViewHost.ShowCallback(TVariant(QStringLiteral("OK")));
    ASSERT_TRUE(PumpUntil([&] { return Eval("outcome") != u"pending"; }));
    EXPECT_EQ(Eval("outcome"), QStringLiteral("closed OK"));

    ViewHost.FailShow = true;
    Eval<TVoid>("outcome = 'pending'; page.showModal().then(r => outcome = 'closed', e => outcome = e.message); 0");
    ASSERT_TRUE(PumpUntil([&] { return Eval("outcome") != u"pending"; }));
    EXPECT_EQ(Eval("outcome"), QStringLiteral("cannot show"));
    ViewHost.FailShow = false;
    EXPECT_EQ(Eval("page.show('Yes')"), QStringLiteral("shown"));
    ViewHost.ShowCallback = nullptr;
}

TEST_F(ScriptViewsFixture, TheGenericCallAndItsPromise) {
    InstallHosts();
    MakeViews();
    // The answer is the method name plus the number of arguments after it, so getText with 1 and
    // 'two' gives getText2, and later with none gives later0.
    ViewHost.OnCallAnswer = [](const QString& AMethod, const TVariantArray& AParams) {
        return TVariant(AMethod + QString::number(AParams.size()));
    };
    EXPECT_EQ(Eval("panel.call('getText', 1, 'two')"), QStringLiteral("getText2"));
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnCall")), QStringList{QStringLiteral("OnCall panel getText(1,two)")});
    Eval<TVoid>("globalThis.answer = ''; panel.callAsync('later').then(v => answer = v); 0");
    // The count is still 1 because the async call has not reached the host yet.
    EXPECT_EQ(ViewHost.Of(QStringLiteral("OnCall")).size(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !Eval("answer").isEmpty(); }));
    EXPECT_EQ(Eval("answer"), QStringLiteral("later0"));
}

TEST_F(ScriptViewsFixture, MeasureTextWithAndWithoutTheViewHost) {
    MakeViews();
    // Without a view host, measuring reports -1 for both sizes instead of failing.
    EXPECT_EQ(Eval("const m = panel.measureText('abc'); m.width + ',' + m.height"), QStringLiteral("-1,-1"));
    InstallHosts();
    EXPECT_EQ(Eval("const n = panel.measureText('abcd', { name: 'Mono', size: 12 }); n.width + ',' + n.height"),
              QStringLiteral("28,15"));
    EXPECT_EQ(Eval("const p = panel.clientToParent(1, 2); p.x + ',' + p.y"), QStringLiteral("101,52"));
}

TEST_F(ScriptViewsFixture, NoDesignPropertiesOutsideDeveloperMode) {
    MakeViews();
    EXPECT_EQ(Eval<int32_t>("panel.__designProperties().length"), 0);
}

struct ScriptViewsDeveloperFixture : ScriptViewsFixture {
    // Set in the constructor so that the mode is already on when gtest calls SetUp.
    ScriptViewsDeveloperFixture() { DeveloperMode = true; }
};

TEST_F(ScriptViewsDeveloperFixture, TheTwelveDesignProperties) {
    MakeViews();
    // The order matters as well as the names, since the checks below pick entries by position: 1
    // is visible, 2 align, 10 tabStop and 11 tabOrder.
    EXPECT_EQ(Eval("panel.__designProperties().map(p => p.name).join()"),
              QStringLiteral("name,visible,align,left,top,width,height,margins,font,hint,tabStop,tabOrder"));
    EXPECT_EQ(Eval("const d = panel.__designProperties(); const aligns = d[2].values;"
                   "Array.from({ length: aligns.length }, (_, i) => aligns[i].identifier).join()"),
              QStringLiteral("Align.None,Align.Left,Align.Top,Align.Right,Align.Bottom,Align.Client"));
    // The pieces join as true, true, Collapsed, true and 0: the current and default value of
    // visible, the label of its second choice, then the defaults of tabStop and tabOrder.
    EXPECT_EQ(Eval("String(d[1].value) + d[1].defaultValue + d[1].values[1].label + d[10].defaultValue + d[11].defaultValue"),
              QStringLiteral("truetrueCollapsedtrue0"));
}

} // namespace
