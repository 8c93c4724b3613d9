// The navigation tree over a recording session whose class list holds SYS$APP and SYS$ICON, with the
// recording apps view and main window, and without them: the root app, the tree built from a
// source (parents, several root apps, orphans for administrators only, duplicate IDs), what the view
// is told and when, searches, handlers and context menus, deleting nodes, IDE mode's placeholders
// and file lists, and the tree outliving its manager.
#include "Client/tests/ClientAppsTestSession.h"
#include "Client/tests/ClientDataTestSupport.h"
#include "Client/tests/ClientNavigationHost.h"
#include "Client/tests/ClientRecordingSession.h"
#include "Client/tests/ClientTestText.h"
#include "Client/tests/ClientUITestHosts.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Icons.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include "Common/Common.Environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ClientModelTests;
using namespace ClientUITests;
using namespace ClientAppsTests;

namespace {

// One row of the apps table in the order of SAppColumns, with which Answer() and Loaded() pair it.
// The name fills two columns, so a node's text and its app's name start out equal. An empty parent
// makes a top app, and the kind decides in IDE mode whether the app's node gets a placeholder.
TVariantArray App(const QString& AID, const QString& AName, const QString& AParent = QString(),
                  const QString& AKind = QStringLiteral("A")) {
    return TVariantArray{AID, AName, AName, AKind, QString(), QString(), AParent, 0};
}

// A call log on one line, readable in a failure.
QString Log(const QStringList& ACalls) {
    // The expected lists go through it as well, so each comparison is between two single lines.
    return ACalls.join(QStringLiteral(" | "));
}

// The node's children by text, with their children in brackets.
QString Shape(TUINavigationNode* ANode) {
    // Goes down the tree by calling itself, keeping the order of each list. A node without
    // children stands without brackets: Orders with the child Lines, followed by Items, gives
    // "Orders[Lines] Items". A node with nothing below it gives an empty text.
    QStringList parts;
    TUINavigationNodes* nodes = ANode->Nodes();
    for (int32_t i = 0; i < nodes->Count(); ++i) {
        TUINavigationNode* child = nodes->Get(i);
        const QString below = Shape(child);
        parts << (below.isEmpty() ? child->Text() : child->Text() + u'[' + below + u']');
    }
    return parts.join(u' ');
}

// Holds a session over a recording server, a manager made directly for that session, and hosts
// that are installed only where a test asks for them. Reads are served from prepared answers, so a
// test has to queue an answer before the step that causes the read.
struct NavigationFixture : ::testing::Test {
    QTemporaryDir home;
    TFakeScriptBinding binding;
    TRecordingNavigationHost view;
    TRecordingSessionHost window;
    TRef<TRecordingSession> server{new TRecordingSession()};
    std::unique_ptr<TSession> session;
    TRef<TUIManager> ui;
    QString apps;

    // An assertion that fails here skips the test's body, but TearDown() still runs.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        session = AppsSession(server.get(), home.path());
        apps = session->fAppsRootDir;
        // The icons are read while this is the one answer the fixture has queued; read later, they
        // would take an answer meant for apps. The names are those the tests look for: application
        // on app nodes, folder on the orphans node and on file folders, isModified as the state
        // icon.
        server->RecordsAnswers.push_back({ClientDataTests::Table(
            {"ID", "NAME", "EXT"},
            {TVariantArray{QStringLiteral("i1"), QStringLiteral("application"), QStringLiteral("png")},
             TVariantArray{QStringLiteral("i2"), QStringLiteral("folder"), QStringLiteral("png")},
             TVariantArray{QStringLiteral("i3"), QStringLiteral("isModified"), QStringLiteral("png")}})});
        ASSERT_NE(session->GetIcons(), nullptr);
        // What the set-up asked of the server is forgotten, so a test counts its own calls from
        // zero.
        server->Calls.clear();
        ui = TRef<TUIManager>(new TUIManager(session.get()));
    }
    void TearDown() override {
        // The manager was given a plain pointer to the session, so it is released first. The
        // session in turn was given the server, which the fixture holds until after this method.
        ui = nullptr;
        session.reset();
    }

    void LogIn(bool AAdministrator) {
        // The administrator flag of this user decides whether a build of the tree shows orphans,
        // so a test sets the user before it sets the source.
        session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(QStringLiteral("ann"), {}, AAdministrator));
    }
    void Install() {
        ui->Sync(&view);
        ui->Sync(&window);
    }
    // The next read of apps answers these rows.
    void Answer(const QList<TVariantArray>& ARows) {
        server->RecordsAnswers.push_back({ClientDataTests::Table(SAppColumns, ARows)});
    }
    TRef<TApplications> Loaded(const QList<TVariantArray>& ARows) {
        // Fills the set straight from the rows. No read reaches the server, so neither the
        // prepared answers nor the counted calls are touched.
        TRef<TApplications> set(new TApplications(session.get()));
        set->Load(ClientDataTests::Table(SAppColumns, ARows).get());
        return set;
    }
    TUINavigation* Navigation() { return ui->Navigation(); }
    // The tree of a source after the root app "Desk" was read.
    TUINavigation* Built(const QList<TVariantArray>& ASource) {
        // Has to be queued before Source(), which reads the root app when there is no root yet.
        Answer({App(QStringLiteral("r0"), QStringLiteral("Desk"))});
        TUINavigation* navigation = Navigation();
        // The reference returned by Loaded() ends with this statement. The navigation keeps the
        // set itself, which is why tests can still ask Source() for its count and the nodes for
        // their apps afterwards.
        navigation->Source(Loaded(ASource).get());
        return navigation;
    }
};

// ---------------------------------------------------------------------------------------------
// The root

TEST_F(NavigationFixture, WithoutARootAppTheClientCannotStart) {
    // An empty answer makes Root() raise, and nothing of the attempt stays behind: no root node
    // and no strong script reference. The next call therefore reads again and can succeed.
    Answer({});
    const QString error = Raised([&] { Navigation()->Root(); });
    EXPECT_TRUE(error.endsWith(QStringLiteral("Client cannot be initializaed!"))) << error.toStdString();
    EXPECT_TRUE(server->LastCondition.contains(QStringLiteral("PARENT"))) << server->LastCondition.toStdString();
    EXPECT_EQ(Navigation()->RootIfCreated(), nullptr);
    EXPECT_EQ(binding.StrongBalance(), 0);

    Answer({App(QStringLiteral("r0"), QStringLiteral("Desk")), App(QStringLiteral("r1"), QStringLiteral("Other"))});
    TUINavigationNode* root = Navigation()->Root();
    EXPECT_EQ(root->App()->GetName(), QStringLiteral("Desk")) << "the first app the server returns";
    EXPECT_EQ(root->Text(), QStringLiteral("Desk"));
    EXPECT_EQ(root->Icon()->Name(), QStringLiteral("application"));
    EXPECT_TRUE(root->IsRoot());
    EXPECT_EQ(Navigation()->Root(), root) << "read once";
    // One read failed and one succeeded. Asking for the root again and calling RootIfCreated()
    // added none.
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 2);
    EXPECT_EQ(binding.Strong[root], 1);

    // A caller may not exchange the root's app, and the refusal comes before anything has changed,
    // as the text shows. The navigation does exchange it itself, in IDE mode for a source of one
    // app.
    EXPECT_EQ(Raised([&] { root->App(Loaded({App(QStringLiteral("x"), QStringLiteral("X"))})->First(), false); }),
              QStringLiteral("Cannot change the Root Application!"));
    EXPECT_EQ(root->Text(), QStringLiteral("Desk"));
}


// A fresh server lists its own internal apps without a parent, and they come before what was
// installed: the root is the system's dashboard when it has no parent, else the first app without a
// parent that is not one of the system's own (told by its ID), and a server with nothing installed
// still starts its first one.
TEST_F(NavigationFixture, TheRootIsTheFirstInstalledAppWithoutAParentBeforeTheSystemsOwn) {
    // Makes an ID of 32 characters: 26 zeros and a tail of six, such as 100000. It is this tail
    // that decides whether an app counts as one of the system's own.
    const auto system = [](const char* ATail) { return QString(26, u'0') + QLatin1String(ATail); };
    const QList<TVariantArray> internals{App(system("100000"), QStringLiteral("System.Internals.EntryApp")),
                                         App(system("100001"), QStringLiteral("System.Internals.Container")),
                                         App(system("100054"), QStringLiteral("System.Internals.SchedulerApp"))};
    struct TRow {
        const char* Case;
        QList<TVariantArray> Rows;
        QString Root;
    };
    // The apps stand in the order the server returns them, since among equal candidates the first
    // wins. The tail 800001 counts as the system's own, 810000 does not, so Shop becomes the root.
    // The dashboard is told by its tail 100010 and wins even from the last place, while r2, which
    // merely bears its name, loses to Desk before it.
    const TRow rows[] = {
        {"the example after the internal apps",
         internals + QList<TVariantArray>{App(QStringLiteral("f1a57a99c0de4c0a8b5e000000000000"),
                                              QStringLiteral("FirstApp")),
                                          App(QStringLiteral("r2"), QStringLiteral("Second"))},
         QStringLiteral("FirstApp")},
        {"a system app of the 80 range", {App(system("800001"), QStringLiteral("Desk.Tools")),
                                          App(QStringLiteral("r1"), QStringLiteral("Desk"))},
         QStringLiteral("Desk")},
        {"the range of 8 but not 80 is the installer's",
         {App(system("100000"), QStringLiteral("System.Internals.EntryApp")),
          App(system("810000"), QStringLiteral("Shop"))},
         QStringLiteral("Shop")},
        {"the ID decides, not the name",
         internals + QList<TVariantArray>{App(QStringLiteral("r1"), QStringLiteral("System.Mine"))},
         QStringLiteral("System.Mine")},
        {"nothing installed", internals, QStringLiteral("System.Internals.EntryApp")},
        {"the dashboard before what was installed",
         internals + QList<TVariantArray>{App(QStringLiteral("r1"), QStringLiteral("FirstApp")),
                                          App(system("100010"), QStringLiteral("System.Dashboard"))},
         QStringLiteral("System.Dashboard")},
        {"the dashboard on a system with nothing installed",
         internals + QList<TVariantArray>{App(system("100010"), QStringLiteral("System.Dashboard"))},
         QStringLiteral("System.Dashboard")},
        {"an installed app of that name is no dashboard",
         internals + QList<TVariantArray>{App(QStringLiteral("r1"), QStringLiteral("Desk")),
                                          App(QStringLiteral("r2"), QStringLiteral("System.Dashboard"))},
         QStringLiteral("Desk")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Case);
        // A navigation reads its root once and keeps it, so each row needs a manager of its own.
        // The fixture's manager stays unused here.
        TRef<TUIManager> manager(new TUIManager(session.get()));
        server->RecordsAnswers.push_back({ClientDataTests::Table(SAppColumns, row.Rows)});
        TUINavigationNode* root = manager->Navigation()->Root();
        EXPECT_EQ(root->App()->GetName(), row.Root);
        EXPECT_EQ(root->Text(), row.Root);
        EXPECT_TRUE(root->IsRoot());
    }
}
// ---------------------------------------------------------------------------------------------
// Building the tree

TEST_F(NavigationFixture, AppsGoUnderTheirParentsAndEveryTopAppUnderTheOneRoot) {
    Install();
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1")),
                                       App(QStringLiteral("g1"), QStringLiteral("Lines"), QStringLiteral("c1")),
                                       App(QStringLiteral("a2"), QStringLiteral("Stock")),
                                       App(QStringLiteral("c2"), QStringLiteral("Items"), QStringLiteral("a2")),
                                       App(QStringLiteral("o1"), QStringLiteral("Lost"), QStringLiteral("zz"))});
    TUINavigationNode* root = navigation->Root();
    // Sales and Stock have no parent and get no nodes of their own: they map to the root, so their
    // children stand directly under Desk. Lines follows Orders one level down. The parent zz of
    // Lost is not in the source, which puts Lost under the Orphans node.
    EXPECT_EQ(Shape(root), QStringLiteral("Orders[Lines] Items Orphans[Lost]"));
    // The first entry comes from reading the root. The 6 at the end counts the rows of the source
    // and not the nodes: Sales and Stock are in it without having nodes, and the Orphans node is
    // not in it.
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeUpdate Desk", "OnNodeAdd Desk Orders", "OnNodeAdd Orders Lines",
                           "OnNodeAdd Desk Items", "OnNodeAdd Desk Orphans", "OnNodeAdd Orphans Lost",
                           "OnSetSource 6"}))
        << "the tree is told once it stands, each parent before its children";
    // Notifications are held back while the tree is built and must be on again afterwards, or
    // later changes of the nodes would not reach the view.
    EXPECT_TRUE(ui->Notifications());
    EXPECT_EQ(navigation->Source()->Count(), 6);

    TUINavigationNode* orphans = root->Nodes()->Get(2);
    EXPECT_EQ(orphans->App(), navigation->OrphansApp());
    EXPECT_EQ(orphans->App()->GetName(), QStringLiteral("Orphans"));
    EXPECT_EQ(orphans->Icon()->Name(), QStringLiteral("folder"));
    EXPECT_EQ(orphans->Parent(), root);
    TUINavigationNode* lines = navigation->FindApp(QStringLiteral("Lines"));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->Parent()->Text(), QStringLiteral("Orders"));
    // The question goes up through all levels and compares names: Lines is below Orders and, one
    // step further, below Desk. Stock is in the source but not on that way.
    EXPECT_TRUE(lines->IsChildOf(QStringLiteral("Orders")));
    EXPECT_TRUE(lines->IsChildOf(QStringLiteral("Desk")));
    EXPECT_FALSE(lines->IsChildOf(QStringLiteral("Stock")));
    EXPECT_FALSE(root->IsChildOf(QStringLiteral("Desk"))) << "nothing is above the root";

    // A rebuild empties the root's list first, each node told as it goes.
    view.Calls.clear();
    navigation->Source(Loaded({App(QStringLiteral("a3"), QStringLiteral("Mail")),
                               App(QStringLiteral("c3"), QStringLiteral("Inbox"), QStringLiteral("a3"))})
                           .get());
    EXPECT_EQ(Shape(root), QStringLiteral("Inbox"));
    // The list is emptied from its end, and only the root's direct children are told: Lines and
    // Lost go with Orders and Orphans without entries of their own. The root is the same node as
    // before and is not told again.
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeDelete Desk Orphans", "OnNodeDelete Desk Items",
                                       "OnNodeDelete Desk Orders", "OnNodeAdd Desk Inbox", "OnSetSource 2"}));

    view.Calls.clear();
    // A null source empties the tree but keeps the root, and the view is given -1 in place of a
    // count.
    navigation->Source(nullptr);
    EXPECT_EQ(Shape(root), QString());
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeDelete Desk Inbox", "OnSetSource -1"}));
}

TEST_F(NavigationFixture, OrphansAreShownToAdministratorsOnly) {
    // Has to come before the build, because orphans are dropped while the tree is made and not
    // hidden afterwards.
    LogIn(false);
    Install();
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("o1"), QStringLiteral("Lost"), QStringLiteral("zz")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))});
    // Lost stands between Sales and Orders in the source, so this also shows that dropping a row
    // does not stop the rows after it.
    EXPECT_EQ(Shape(navigation->Root()), QStringLiteral("Orders"));
    EXPECT_EQ(navigation->FindApp(QStringLiteral("Lost")), nullptr);
    EXPECT_EQ(view.Calls.filter(QStringLiteral("Lost")), QStringList());
    // A node in the tree is held strongly on the script side, and leaving the tree gives that hold
    // back. A balance of 3 would mean that the dropped orphan is still held and could not be
    // collected.
    EXPECT_EQ(binding.StrongBalance(), 2) << "the root and Orders; the dropped orphan is weak again";

    // Without orphans the administrator sees no orphans node either.
    LogIn(true);
    navigation->Source(Loaded({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                               App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))})
                           .get());
    EXPECT_EQ(Shape(navigation->Root()), QStringLiteral("Orders"));
}

TEST_F(NavigationFixture, TwoAppsOfOneIDFailTheRebuildAndTheViewHearsAgain) {
    Install();
    Answer({App(QStringLiteral("r0"), QStringLiteral("Desk"))});
    TUINavigation* navigation = Navigation();
    // The first two rows are valid and the third repeats the ID c1, so the error comes up when
    // part of the source has already been accepted. Its message names the ID.
    const QString error = Raised([&] {
        navigation->Source(Loaded({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                   App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1")),
                                   App(QStringLiteral("c1"), QStringLiteral("Twin"), QStringLiteral("a1"))})
                               .get());
    });
    EXPECT_TRUE(error.contains(QStringLiteral("c1"))) << error.toStdString();
    // The failure has to take the same way out as a success: the flag is on again, and no half of
    // the tree remains, not even Orders, which was the valid one of the two.
    EXPECT_TRUE(ui->Notifications());
    EXPECT_EQ(Shape(navigation->Root()), QString());
    view.Calls.clear();
    // The flag alone does not prove that the view is reached; this call, which has nothing to do
    // with the tree, does.
    navigation->ShowSearchBox(false);
    EXPECT_EQ(Log(view.Calls), Log({"OnShowSearchBox 0"}));
}

TEST_F(NavigationFixture, WithoutAViewTheTreeBuildsAndTheViewsQuestionsAnswerNeutrally) {
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))});
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Orders"));
    ASSERT_NE(orders, nullptr);
    // Which node is expanded or focused is known to the view and not to the node. Without a view
    // the answers are false and null, and Focus() and Expand() pass without an error or an effect.
    EXPECT_FALSE(orders->Expanded());
    EXPECT_EQ(navigation->Focused(), nullptr);
    orders->Focus();
    EXPECT_FALSE(orders->Focused());
    orders->Expand(true, true);
    // The visibility, in contrast, is kept by the navigation itself and changes even though nobody
    // can be told.
    navigation->Hide();
    EXPECT_FALSE(navigation->Visible());
    EXPECT_TRUE(window.Calls.isEmpty());

    Install();
    // Sets the state of the recording view directly; the node must answer by asking it.
    view.ExpandedNodes.insert(orders);
    EXPECT_TRUE(orders->Expanded());
    orders->Focus();
    EXPECT_TRUE(orders->Focused());
    EXPECT_EQ(navigation->Focused(), orders);
    // In the log the first number tells opening from closing and the second repeats the first
    // argument, so Expand(true, true) gives 1 1. Of the two collapses, which differ in the second
    // argument alone, only one is logged.
    orders->Expand(true, true);
    orders->Collapse(false, true);
    orders->Collapse(false, false);
    // The navigation has been invisible since Hide(), so this is no change, and only the true
    // after it reaches the window. Visibility and locks go to the main window, focus and expansion
    // to the view.
    navigation->Visible(false);
    navigation->Visible(true);
    navigation->LockUI();
    navigation->UnlockUI();
    EXPECT_EQ(Log(view.Calls), Log({"OnSetFocused Orders", "OnNodeExpand Orders 1 1", "OnNodeExpand Orders 0 0"}));
    EXPECT_EQ(Log(window.Calls), Log({"OnNavigationShow 1", "OnNavigationViewLock", "OnNavigationViewUnlock"}));

    // Focus needs only the manager and the view; the other notifications also the flag.
    view.Calls.clear();
    ui->SetNotifications(false);
    orders->Text(QStringLiteral("Bestellungen"));
    orders->Focus();
    // The view still has this node among its ExpandedNodes, but with notifications off it is not
    // asked. The new text was stored all the same: it first shows in the log with the focus.
    EXPECT_FALSE(orders->Expanded());
    EXPECT_EQ(Log(view.Calls), Log({"OnSetFocused Bestellungen"}));
}

// ---------------------------------------------------------------------------------------------
// Searches

TEST_F(NavigationFixture, FindAppCountsLetterCaseAndFindPathDoesNot) {
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Sales.Orders"), QStringLiteral("a1")),
                                       App(QStringLiteral("c2"), QStringLiteral("Sales.Orders"), QStringLiteral("a1"))});
    EXPECT_EQ(navigation->FindApp(QStringLiteral("sales.orders")), nullptr);
    // Two apps may share a name as long as their IDs differ. FindApp gives the first in the order
    // of the tree, FindApps gives both.
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Sales.Orders"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->App()->GetIDText(), QStringLiteral("c1")) << "the first match";
    EXPECT_EQ(navigation->FindApps(QStringLiteral("Sales.Orders")).size(), 2u);
    EXPECT_TRUE(navigation->FindApps(QStringLiteral("SALES.ORDERS")).empty());
    EXPECT_EQ(navigation->FindApp([](TUINavigationNode* ANode) { return ANode->IsRoot(); }), navigation->Root());
    EXPECT_EQ(navigation->FindApps([](TUINavigationNode*) { return true; }).size(), 3u)
        << "the root and its two children; Sales maps to the root";

    // The test holds the root itself, because it goes on asking it after the manager has been
    // released.
    const TRef<TUINavigationNode> root(navigation->Root());
    // An app's path is the apps root directory followed by its name with slashes for the dots:
    // Sales.Orders is found under Sales/Orders, here in other letter case.
    EXPECT_EQ(root->FindPath(apps + QStringLiteral("SALES/orders")), orders);
    EXPECT_EQ(root->FindPath(apps + QStringLiteral("Sales/Orders/")), nullptr) << "the path is given without '/'";
    EXPECT_EQ(root->FindPath(apps + QStringLiteral("Desk")), root.get());
    EXPECT_EQ(root->FindPath(apps + QStringLiteral("Stock")), nullptr);

    // Detached nodes match no path.
    ui = nullptr;
    EXPECT_EQ(root->FindPath(apps + QStringLiteral("Desk")), nullptr);
    // The search by name needs nothing but the nodes, which still hang together under the root
    // held here, so it works without the manager.
    EXPECT_NE(root->FindApp(QStringLiteral("Sales.Orders")), nullptr);
}

TEST_F(NavigationFixture, WithoutARootTheNavigationsSearchesFindNothing) {
    // No answer is queued, on purpose. These searches use a root that already exists and must not
    // fetch one: that would cost a read and, on a server without a root app, turn a plain search
    // into an error.
    TUINavigation* navigation = Navigation();
    EXPECT_EQ(navigation->FindApp(QStringLiteral("Desk")), nullptr);
    EXPECT_TRUE(navigation->FindApps(QStringLiteral("Desk")).empty());
    EXPECT_EQ(navigation->FindFile(QStringLiteral("/x")), nullptr);
    EXPECT_EQ(server->Calls.filter(QStringLiteral("RecordsRead")).size(), 0) << "no root is read for them";
}

// ---------------------------------------------------------------------------------------------
// Nodes

TEST_F(NavigationFixture, ANodeTellsTheViewOfRealChangesOnly) {
    Install();
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))});
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Orders"));
    view.Calls.clear();
    // Three settings that match what the node already has: the same text, the same icon, and no
    // state icon where there was none. None of them may cause a redraw.
    orders->Text(QStringLiteral("Orders"));
    orders->Icon(orders->Icon().get());
    orders->StateIcon(nullptr);
    EXPECT_TRUE(view.Calls.isEmpty());
    TIcon* folder = session->GetIcons()->GetByName(QStringLiteral("folder"));
    // Each entry of the log bears the text of its moment: the overlay icon is told while the node
    // still reads Orders, the new text under its new name.
    orders->OverlayIcon(folder);
    orders->Text(QStringLiteral("All orders"));
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeUpdate Orders", "OnNodeUpdate All orders"}));

    // A placeholder child shows "..." without icon and tells nothing.
    view.Calls.clear();
    // The navigation's DummyFile is what makes a node a placeholder, not its text. The reference
    // keeps the node alive for the checks made after it has left the list.
    const TRef<TUINavigationNode> placeholder(orders->Nodes()->Add(orders->App(), navigation->DummyFile()));
    EXPECT_EQ(placeholder->Text(), QStringLiteral("..."));
    EXPECT_FALSE(placeholder->Icon());
    EXPECT_TRUE(placeholder->ShowsPlaceholder());
    EXPECT_EQ(placeholder->File(), navigation->DummyFile());
    // The two names belong to two nodes. The new node first takes the name of its app, which is
    // still Orders, while its parent, the same app's node, already reads All orders.
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeUpdate Orders", "OnNodeAdd All orders ..."}))
        << "the new node's app is told, then its joining the list";
    EXPECT_EQ(orders->FindFile(navigation->DummyFile()), placeholder.get());

    // Outside IDE mode expanding only tells the view.
    view.Calls.clear();
    orders->Expand(false, true);
    // The placeholder is still there: only in IDE mode does an expansion replace it by files.
    EXPECT_EQ(orders->Nodes()->Count(), 1);
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeExpand All orders 1 0"}));

    view.Calls.clear();
    placeholder->Remove();
    EXPECT_EQ(placeholder->Owner(), nullptr);
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeDelete All orders ..."}));
    placeholder->Remove();
    EXPECT_EQ(view.Calls.size(), 1) << "a node outside a list goes nowhere";

    // Append keeps the owner list a node has; Add makes the list its owner.
    TRef<TUINavigationNode> loose(new TUINavigationNode(navigation, nullptr));
    // A node can stand in a list without belonging to it, so it has no owner here. Delete() must
    // find it in the list even so; only then does Add() put it back, this time with orders as its
    // parent.
    orders->Nodes()->Append(loose.get());
    EXPECT_EQ(loose->Owner(), nullptr);
    orders->Nodes()->Delete(loose.get());
    orders->Nodes()->Add(loose.get());
    EXPECT_EQ(loose->Parent(), orders);
}

TEST_F(NavigationFixture, HandlersAreKeptReplacedAndCalledWithTheNodeAsThis) {
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))});
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Orders"));
    // Without an argument Click() runs the handler and gives its result; with one it sets the
    // handler and gives back the one before. Both answers are empty when there is no handler.
    EXPECT_TRUE(orders->Click().IsEmpty()) << "no handler";

    Tv8Object* seenThis = nullptr;
    const TVariant first = binding.Function([&](Tv8Object* AThis, const TVariantArray&) {
        seenThis = AThis;
        return TVariant(QStringLiteral("clicked"));
    });
    EXPECT_TRUE(orders->Click(first).IsEmpty()) << "there was none before";
    EXPECT_EQ(orders->Click().AsString(), QStringLiteral("clicked"));
    EXPECT_EQ(seenThis, orders);
    Tv8Object* firstFunction = UIScript::ObjectOf(first);
    // The node holds its handler strongly while it is set, or the function could be collected
    // before the next click. Replacing it gives the hold back: the count of the first function
    // goes from 1 to 0.
    EXPECT_EQ(binding.Strong[firstFunction], 1);

    const TVariant second = binding.Returning(TVariant(2));
    EXPECT_EQ(UIScript::ObjectOf(orders->Click(second)), firstFunction);
    EXPECT_EQ(binding.Strong[firstFunction], 0);
    // A text cannot be called, so it clears the handler instead of raising. The handler before it
    // is still handed back, as with a replacement.
    EXPECT_EQ(UIScript::ObjectOf(orders->Click(TVariant(QStringLiteral("not a function")))),
              UIScript::ObjectOf(second));
    EXPECT_TRUE(orders->Click().IsEmpty()) << "a value that is no function clears the handler";
    // Click and double click have places of their own: the function just cleared from the one can
    // be set for the other, where nothing was set before.
    EXPECT_TRUE(orders->DblClick(second).IsEmpty());
    EXPECT_EQ(orders->DblClickHandler(), UIScript::ObjectOf(second));

    // Context menus: the handler's commands, a promise refused, none without handler.
    EXPECT_TRUE(orders->ContextMenu().empty());
    const TVariant command = binding.Object(
        {{QStringLiteral("label"), QStringLiteral("Open")}, {QStringLiteral("command"), binding.Returning({})}});
    // The handler does not hold the menu but makes it: ContextMenu() without an argument calls it
    // and turns the array it returns into commands. One object with a label and a function gives
    // one command.
    orders->ContextMenu(binding.Returning(Array({command})));
    const TCommandArray commands = orders->ContextMenu();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0]->Label(), QStringLiteral("Open"));
    // A callable "then" is what marks an object as a promise. The commands are the return value of
    // ContextMenu(), so an answer that arrives later could not be used and is refused with an
    // error.
    const TVariant promise = binding.Object({{QStringLiteral("then"), binding.Returning({})}});
    orders->ContextMenu(binding.Returning(promise));
    EXPECT_EQ(Raised([&] { orders->ContextMenu(); }), QStringLiteral("Context menu handler cannot return a promise."));

    // A script predicate of the searches.
    const TVariant isOrders = binding.Function([](Tv8Object* AThis, const TVariantArray& AArguments) {
        auto* node = dynamic_cast<TUINavigationNode*>(UIScript::ObjectOf(AArguments.value(0)));
        return TVariant(AThis == nullptr && node && node->Text() == u"Orders");
    });
    EXPECT_EQ(navigation->FindApp(ScriptNodePredicate(UIScript::ObjectOf(isOrders))), orders);
}

TEST_F(NavigationFixture, DeletingANodeDeletesItsAppUnlessTheAppIsASystemOne) {
    Install();
    // The tail 800001 lies in the system's range, as in the test of the root app, so the name
    // Desk.Tools plays no part in the refusal.
    const QString system = QString(26, u'0') + QStringLiteral("800001");
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1")),
                                       App(system, QStringLiteral("Desk.Tools"), QStringLiteral("a1"))});
    TUINavigationNode* tools = navigation->FindApp(QStringLiteral("Desk.Tools"));
    // The refusal has to come before the node leaves its list, or the tree would no longer show an
    // app that still exists.
    const QString refusal = Raised([&] { tools->Delete(); });
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("You cannot delete system application"))) << refusal.toStdString();
    EXPECT_EQ(Shape(navigation->Root()), QStringLiteral("Orders Desk.Tools")) << "the node stays";

    view.Calls.clear();
    // The app is deleted with one request to the server, and its node leaves the tree with one
    // notification. The log was emptied just before, so the refused attempt cannot hide in it.
    navigation->FindApp(QStringLiteral("Orders"))->Delete();
    EXPECT_EQ(server->Calls.filter(QStringLiteral("Delete")).size(), 1) << server->Calls.join(u'\n').toStdString();
    EXPECT_EQ(Shape(navigation->Root()), QStringLiteral("Desk.Tools"));
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeDelete Desk Orders"}));
}

TEST_F(NavigationFixture, InDeveloperModeAnAppCheckedOutHereWithChangesShowsTheModifiedStateIcon) {
    const QString me = QStringLiteral("0123456789abcdef0123456789abcdef");
    session->fLoggedUser = TRef<IGrantee>(new TTestGrantee(me, {}, true));
    TRef<TApplications> set(new TApplications(session.get()));
    // The columns are given here instead of SAppColumns, because the checkout hangs on two of
    // them: STATUS is 1 and WVERC holds the ID of the logged-in user. With another ID there the
    // app would not count as checked out by this user.
    set->Load(ClientDataTests::Table({"ID", "NAME", "LABEL", "TYP", "PARENT", "STATUS", "WVERC"},
                                     {TVariantArray{QStringLiteral("a1"), QStringLiteral("Sales"), QStringLiteral("Sales"),
                                                    QStringLiteral("A"), QString(), 1, me}})
                  .get());
    TApplication* sales = set->First();
    ASSERT_TRUE(sales->IsCheckedOutByMe());
    // The checkout alone is not enough for the icon: there must be a change as well, which here is
    // the description.
    sales->Edit();
    sales->SetLabel(QStringLiteral("Sales"));
    sales->SetDescription(QStringLiteral("changed"));
    ASSERT_TRUE(sales->IsModified());

    // Stands in no list, so what follows depends on the app and the session and not on a place in
    // the tree.
    TRef<TUINavigationNode> node(new TUINavigationNode(Navigation(), nullptr));
    node->App(sales, false);
    EXPECT_FALSE(node->StateIcon()) << "not in developer mode";
    session->fIsDeveloperMode = true;
    // The app is given to the node again after each change of the conditions, and the state icon
    // follows what holds at that moment.
    node->App(sales, true);
    ASSERT_TRUE(node->StateIcon());
    EXPECT_EQ(node->StateIcon()->Name(), QStringLiteral("isModified"));
    // Takes the change back while developer mode stays on, so the missing icon can only come from
    // there being nothing modified.
    sales->Cancel();
    node->App(sales, true);
    EXPECT_FALSE(node->StateIcon()) << "no changes";
}

// ---------------------------------------------------------------------------------------------
// IDE mode

TEST_F(NavigationFixture, InIDEModeAOneAppSourceShowsThatAppWithItsFilesAndFocusesIt) {
    session->fIsIDEMode = true;
    Install();
    Answer({App(QStringLiteral("r0"), QStringLiteral("Desk"))});
    TUINavigation* navigation = Navigation();
    // Reads the root before the source is set, so its two entries can be checked by themselves.
    // The "-" in the log stands for the missing parent.
    navigation->Root();
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeUpdate Desk", "OnNodeAdd - Desk"})) << "the root is told in IDE mode";

    // This variable keeps the set alive, for sales below is a plain pointer into it.
    TRef<TApplications> one = Loaded({App(QStringLiteral("a1"), QStringLiteral("Sales"))});
    TApplication* sales = one->First();
    server->FilesAnswers.push_back(ClientDataTests::FileRows({QStringLiteral("index.mjs"), QStringLiteral("util.mjs")}));
    // Opened before the source is set, so the files are already there when the tree is built from
    // this app.
    sales->Files()->Open();
    view.Calls.clear();
    navigation->Source(one.get());
    TUINavigationNode* root = navigation->Root();
    // A source of one app gets no node below the root: the root itself now shows that app, which a
    // caller from outside may not do.
    EXPECT_EQ(root->App(), sales);
    EXPECT_EQ(Shape(root), QStringLiteral("index.mjs util.mjs"));
    // The root first gets a placeholder, which the files then replace. Each file node is told
    // three times: with the name of its app, with the name of its file, and on joining the list.
    // Expansion and focus come last, when there is something to show below the node.
    EXPECT_EQ(Log(view.Calls), Log({"OnNodeUpdate Sales", "OnNodeUpdate Sales", "OnNodeAdd Sales ...", "OnNodeDelete Sales ...",
                           "OnNodeUpdate Sales", "OnNodeUpdate index.mjs", "OnNodeAdd Sales index.mjs",
                           "OnNodeUpdate Sales", "OnNodeUpdate util.mjs", "OnNodeAdd Sales util.mjs",
                           "OnNodeExpand Sales 1 1", "OnSetFocused Sales"}));
    EXPECT_EQ(root->FindFile(sales->Files()->Get(1)), root->Nodes()->Get(1));

    // The main file is not deleted from the tree.
    EXPECT_EQ(Raised([&] { root->Nodes()->Get(0)->Delete(); }), QStringLiteral("Cannot delete app's index.(m)js file!"));
    EXPECT_EQ(root->Nodes()->Count(), 2);
}

TEST_F(NavigationFixture, InIDEModeAppsWithFilesGetAPlaceholderThatTheFirstExpansionReplaces) {
    session->fIsIDEMode = true;
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales"), QString(), QStringLiteral("C")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1")),
                                       App(QStringLiteral("c2"), QStringLiteral("Shop"), QStringLiteral("a1"), QStringLiteral("W")),
                                       App(QStringLiteral("c3"), QStringLiteral("Group"), QStringLiteral("a1"), QStringLiteral("C"))});
    // Sales is a top app and maps to the root. Orders of kind A and Shop of kind W can have files
    // and get the placeholder, so the view has something to expand before the files are read.
    // Group of kind C gets none.
    EXPECT_EQ(Shape(navigation->Root()), QStringLiteral("Orders[...] Shop[...] Group"));
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Orders"));
    server->FilesAnswers.push_back(ClientDataTests::FileRows({QStringLiteral("index.js")}));
    orders->App()->Files()->Open();
    // Replaces the placeholder by the files. With the placeholder gone the second expansion has
    // nothing left to replace, which keeps index.js from appearing twice.
    orders->Expand(false, false);
    EXPECT_EQ(Shape(orders), QStringLiteral("index.js"));
    orders->Expand(false, false);
    EXPECT_EQ(Shape(orders), QStringLiteral("index.js")) << "listed once";
}

// The file rows of an app as the server lists them: names, with the folder flag where asked.
TRef<IData> AppFiles(const QList<std::pair<QString, bool>>& AFiles) {
    // The IDs count up with the rows, f0, f1 and so on, so no two files share one. A folder is a
    // row of its own with the folder flag, and a file belongs to it by its name: lib/a.js lies in
    // lib.
    QList<TVariantArray> rows;
    for (const auto& [name, folder] : AFiles)
        rows << TVariantArray{QStringLiteral("f%1").arg(rows.size()), QStringLiteral("v1"), name, int32_t(1),
                              int32_t(folder ? int32_t(TDocumentFileFlagBit::ffFolder) : 0)};
    return TRef<IData>(ClientDataTests::Table({"ID", "VER", "NAME", "BUILD", "FLAG"}, rows).get());
}

// Makes an empty file and the folders above it. The assertion leaves only this function, so the
// calling test goes on after a failure.
void Touch(const QString& APath) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
}

TEST_F(NavigationFixture, InIDEModeAnExpansionListsTheFilesFoldersAndWhatTheCacheFolderHoldsBeyondThem) {
    session->fIsIDEMode = true;
    Install();
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))});
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Orders"));
    // The names are appended directly below, so this path has to end with a separator.
    const QString cache = orders->App()->FilesCacheDir();
    // On disk: a listed file and folder, and a file and a folder of nobody's list.
    Touch(cache + QStringLiteral("index.js"));
    Touch(cache + QStringLiteral("lib/b.js"));
    Touch(cache + QStringLiteral("extra.txt"));
    QDir().mkpath(cache + QStringLiteral("more"));
    // The list is only queued and not opened here, as the expansion has to read it by itself. It
    // holds an entry without a name, the main file, the folder lib and one file inside it.
    server->FilesAnswers.push_back(AppFiles({{QString(), false},
                                             {QStringLiteral("index.js"), false},
                                             {QStringLiteral("lib"), true},
                                             {QStringLiteral("lib/a.js"), false}}));
    window.Calls.clear();
    orders->Expand(false, false);
    // The server's entries come first in their order, then what only the disk holds, the folder
    // before the file. index.js and lib exist in both and show once. Folders get a placeholder of
    // their own and are not read yet.
    EXPECT_EQ(Shape(orders), QStringLiteral("index.js lib[...] more[...] extra.txt"));
    EXPECT_EQ(Log(window.Calls), Log({"OnUILock", "OnUIUnlock"})) << "the entry without name is fetched, not shown";
    TUINavigationNode* lib = orders->Nodes()->Get(1);
    ASSERT_TRUE(lib->Icon());
    EXPECT_EQ(lib->Icon()->Name(), QStringLiteral("folder")) << "a file node takes its file's icon";
    // The server knows nothing of this folder, yet its node has a file object like the others, so
    // the rest of the code need not tell the two kinds apart.
    TUINavigationNode* more = orders->Nodes()->Get(2);
    ASSERT_TRUE(more->File());
    EXPECT_TRUE(more->File()->GetIsFolder());
    EXPECT_EQ(more->File()->GetName(), QStringLiteral("more"));
    EXPECT_EQ(orders->Nodes()->Get(3)->File()->Path(), QDir::cleanPath(cache + QStringLiteral("extra.txt")));

    // A folder shows its contents, then what lies in its folder beyond them.
    lib->Expand(false, false);
    // a.js comes from the server's list and b.js from the disk alone. A node shows the name within
    // its folder, while the file object keeps the name counted from the app's folder, lib/b.js.
    EXPECT_EQ(Shape(lib), QStringLiteral("a.js b.js"));
    EXPECT_EQ(lib->Nodes()->Get(1)->File()->GetName(), QStringLiteral("lib/b.js"));
    orders->Expand(false, false);
    EXPECT_EQ(Shape(orders), QStringLiteral("index.js lib[a.js b.js] more[...] extra.txt")) << "listed once";

    // A file node other than the main file deletes its file.
    TDocumentFiles* files = orders->App()->Files();
    // Taken after both expansions, so a difference later can only come from the deletions.
    const int32_t before = files->Count();
    TDocumentFile* a = lib->Nodes()->Get(0)->File();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Raised([&] { orders->Nodes()->Get(0)->Delete(); }), QStringLiteral("Cannot delete app's index.(m)js file!"));
    // The fourth node is extra.txt, which is on the disk alone. Deleting it removes the local copy
    // and the node and must leave the server's list as it is.
    EXPECT_EQ(Raised([&] { orders->Nodes()->Get(3)->Delete(); }), QStringLiteral("<nothing raised>"));
    EXPECT_EQ(Shape(orders), QStringLiteral("index.js lib[a.js b.js] more[...]"));
    EXPECT_EQ(files->Count(), before) << "a file of no list leaves the list as it is";
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("extra.txt"))) << "its local copy is deleted";
    EXPECT_EQ(Raised([&] { lib->Nodes()->Get(0)->Delete(); }), QStringLiteral("<nothing raised>"));
    EXPECT_EQ(Shape(lib), QStringLiteral("b.js"));
    // b.js is still shown below lib, but it was never in the list. Once a.js has gone, the
    // folder's list is therefore empty although its node has a child.
    EXPECT_EQ(lib->File()->Files()->Count(), 0) << "the folder's entry is gone from its list";
}

// ---------------------------------------------------------------------------------------------
// Lifetime

TEST_F(NavigationFixture, NodesHeldAfterTheManagerWentNoLongerReachTheView) {
    Install();
    TUINavigation* navigation = Built({App(QStringLiteral("a1"), QStringLiteral("Sales")),
                                       App(QStringLiteral("c1"), QStringLiteral("Orders"), QStringLiteral("a1"))});
    // Three references stand for what a script may still hold: a node, the root and the
    // navigation. They have to be taken before Clear(), which makes the navigation let go of its
    // root.
    TRef<TUINavigationNode> orders(navigation->FindApp(QStringLiteral("Orders")));
    TRef<TUINavigationNode> root(navigation->Root());
    TRef<TUINavigation> held(navigation);
    ui->Clear();
    EXPECT_EQ(navigation->RootIfCreated(), nullptr);
    EXPECT_EQ(navigation->Source(), nullptr);
    EXPECT_EQ(binding.Strong[root.get()], 0) << "the root is weak again";
    // Clearing drops the root and the source from the navigation but does not take the nodes
    // apart: one that is held still knows its parent.
    EXPECT_EQ(orders->Parent(), root.get());

    view.Calls.clear();
    // The recording view itself is still alive, so the empty log below shows that the nodes no
    // longer have a way to it.
    ui = nullptr;
    EXPECT_EQ(held->UI(), nullptr);
    orders->Text(QStringLiteral("Other"));
    orders->Focus();
    EXPECT_FALSE(orders->Expanded());
    EXPECT_TRUE(view.Calls.isEmpty());
    // This was the last reference the test held, and the nodes' answers below show that the
    // navigation has gone. The plain pointer navigation must not be used from here on. Setting a
    // text still works, because the text belongs to the node.
    held = nullptr;
    orders->Text(QStringLiteral("Again"));
    EXPECT_EQ(orders->Navigation(), nullptr) << "a node outside the tree forgets it too";
    EXPECT_EQ(root->Navigation(), nullptr);
    // The path matched the held Orders node while the tree stood; a node without a navigation
    // answers null instead of raising.
    EXPECT_EQ(root->FindPath(apps + QStringLiteral("Sales/Orders")), nullptr);
}

} // namespace
