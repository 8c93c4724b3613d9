// The apps view over the navigation of a client logged in to the real server program: a few test
// apps of the kinds "A", "C", "W" and "M" below the root app, mirrored, searched, activated and
// picked in "Choose Application...", and an IDE app's files renamed.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/tests/UIE2EClient.h"

#include "desktop/ui/framework/UI.AppsView.h"
#include "desktop/ui/framework/UI.MessageDlg.h"
#include "desktop/ui/framework/UI.Style.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"

#include "Common/Common.Settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace UITests;

// Runs the apps view against a logged-in client, with five saved apps read back into a second list
// that feeds the navigation. A test usually takes a view from View(), finds rows through Node()
// and IndexOf(), and compares the tree, written out by Shape(), with the navigation. The IDE tests
// replace that source through EditorInTheIDE(), which also switches the session's IDE mode, and
// drive the inline editor through Rename(). Navigation source, IDE mode and the installed host are
// state of the one client, so TearDown() undoes them while the client still exists.
class AppsViewE2ETest : public e2e::TServerTest {
protected:
    // Builds the data in dependency order: server, login, apps, and last the list the navigation
    // reads. Any fatal assertion here skips the test body but still runs TearDown(), which
    // therefore has to cope with members that were not set.
    void SetUp() override {
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        // A fatal assertion inside a helper function ends only that helper, so the recorded
        // failures are checked here before fClient is dereferenced.
        ASSERT_FALSE(HasFailure()) << "the login";
        TUINavigation* navigation = fClient->GetUIManager()->Navigation();
        TApplication* root = navigation->Root()->App();
        ASSERT_NE(root, nullptr);
        // This list creates the records and is where New() adds to. The navigation gets a
        // different list, so the tests see the apps as they were stored.
        fApps = new TApplications(fClient->Session());
        // Sales is saved before Orders because it is the parent that Orders refers to.
        TApplication* sales = Save("Sales", "Sales desk", "A", root);
        Save("Sales.Orders", "Orders", "C", sales);
        // The class name contains "con" but the label "Address Book" does not, so the search can
        // find this app through its class name alone.
        Save("Crm.Contacts", "Address Book", "A", root);
        Save("Web.Contact", "Contact form", "W", root);
        // The label matches a search for "con" as well, so its absence from the results can only
        // come from its kind, "M".
        Save("Tools.Macro", "Contact macro", "M", root);
        fAll = new TApplications(fClient->Session());
        fAll->Open();
        navigation->Source(fAll.get());
        // Orders is the most deeply nested app. Finding it shows that saving, reading back and
        // building the nodes all worked, so a later failure points at the view.
        ASSERT_NE(navigation->FindApp(QStringLiteral("Sales.Orders")), nullptr);
    }
    // Takes things down from the users to the used: the view first, then the navigation's nodes,
    // then the lists made on the session, and the client last. Releasing the client earlier would
    // leave the others pointing at a session that is gone.
    void TearDown() override {
        fView.reset();
        // The client is null when the login failed. IDE mode is reset here because
        // EditorInTheIDE() turns it on and does not turn it off itself.
        if (fClient) fClient->Session()->fIsIDEMode = false;
        if (fClient) fClient->GetUIManager()->Clear();
        fSingle = nullptr;
        fAll = nullptr;
        fApps = nullptr;
        fClient.reset();
        TServerTest::TearDown();
    }
    // A new app, not yet saved.
    TApplication* New(const char* AName, const char* ALabel, const char* AKind, IApplication* AParent) {
        // Add() returns the list's general item type, hence the cast. The caller gets a plain
        // pointer and does not own the record; fApps stays alive until TearDown().
        auto* app = static_cast<TApplication*>(fApps->Add());
        app->SetName(QString::fromUtf8(AName));
        app->SetLabel(QString::fromUtf8(ALabel));
        app->SetKind(QString::fromUtf8(AKind));
        app->SetParentApp(AParent);
        return app;
    }
    // New() and Save() are separate so that a test can add files between them, as EditorInTheIDE()
    // does.
    TApplication* Save(const char* AName, const char* ALabel, const char* AKind, IApplication* AParent) {
        TApplication* app = New(AName, ALabel, AKind, AParent);
        app->Save();
        return app;
    }
    // Each call replaces the view of the call before, so references to the earlier view, its tree
    // or its model must not be used afterwards. The IDE flag is set before Initialize() hands the
    // client over, and the view is shown because the tests click on real row positions.
    TAppsView& View(bool AIDE = false) {
        fView = std::make_unique<TAppsView>();
        // The fixed size leaves free space below the few rows. The context menu tests rely on it
        // when they ask for a menu at y = 390.
        fView->resize(300, 400);
        fView->SetIsIDE(AIDE);
        fView->Initialize(fClient.get());
        fView->show();
        return *fView;
    }
    TUINavigation* Navigation() { return fClient->GetUIManager()->Navigation(); }
    TUINavigationNode* Node(const char* AName) { return Navigation()->FindApp(QString::fromUtf8(AName)); }
    // The tree as "text(children...)" in tree order.
    static QString Shape(TAppsViewModel* AModel, const QModelIndex& AParent = {}) {
        QStringList parts;
        for (int row = 0; row < AModel->rowCount(AParent); ++row) {
            const QModelIndex at = AModel->index(row, 0, AParent);
            // The recursion ends at a row without children, which gives an empty text and so gets
            // no parentheses. Sales with its one child comes out as "Sales desk(Orders)", and
            // siblings are joined by commas.
            const QString below = Shape(AModel, at);
            parts << at.data().toString() + (below.isEmpty() ? QString() : u'(' + below + u')');
        }
        return parts.join(u',');
    }
    QModelIndex IndexOf(TAppsView& AView, const char* AName) {
        // Goes from the class name to the navigation node, from there to the tree's item and then
        // to its index. A row is thus addressed as "Sales" although it displays "Sales desk".
        return AView.Tree()->Model()->IndexOf(AView.Tree()->GetNode(Node(AName)));
    }
    // The IDE's tree over the one app "Desk.Editor" with the main file index.mjs and notes.txt,
    // read back from the server; with ALink also shared.mjs, a link to the file of another app;
    // with AFinalized the app is finalized once saved, and its local cache holds extra.txt beyond
    // its list.
    TAppsView_TreeView* EditorInTheIDE(bool ALink, bool AFinalized = false) {
        // Writes a small source file into the temporary directory and returns its path. The QFile
        // is closed when the lambda returns, so the content is on disk before Files()->Add()
        // receives the path.
        const auto source = [&](const QString& AName) {
            QString path = fSources.filePath(AName);
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("export {};\n");
            return path;
        };
        // The app is created unsaved so that its files are in the list before the first Save().
        // The finalized variant needs this order too, since finalized data refuses changes.
        TApplication* app = New("Desk.Editor", "Editor", "A", Navigation()->Root()->App());
        app->Files()->Add(QStringLiteral("index.mjs"), source(QStringLiteral("index.mjs")));
        app->Files()->Add(QStringLiteral("notes.txt"), source(QStringLiteral("notes.txt")));
        if (ALink) {
            TApplication* shared = New("Desk.Shared", "Shared", "A", Navigation()->Root()->App());
            shared->Files()->Add(QStringLiteral("shared.mjs"), source(QStringLiteral("shared.mjs")));
            // The other app is stored before its file is linked, so the link refers to a file that
            // the server already has.
            shared->Save();
            app->Files()->AddLink(shared->Files()->GetByName(QStringLiteral("shared.mjs")));
        }
        app->Save();
        if (AFinalized) app->Finalize();
        // A new list is opened rather than reusing fApps, so the tree works on the record as the
        // server returns it, including the link and the finalized state.
        fSingle = new TApplications(fClient->Session());
        fSingle->Open();
        // Counting down keeps the remaining indexes valid while entries are detached. With six
        // entries, taking out number 5 leaves 0 to 4 where they were; counting up would skip the
        // entry that moves into the gap.
        for (int32_t i = fSingle->Count() - 1; i >= 0; --i)
            if (static_cast<TApplication*>(fSingle->Get(i))->GetName() != u"Desk.Editor")
                fSingle->Get(i)->Detach();
        // The ASSERT macros need a function returning void, so the count is checked with EXPECT
        // and a null result. The callers assert that the tree is not null.
        EXPECT_EQ(fSingle->Count(), 1);
        if (fSingle->Count() != 1) return nullptr;
        if (AFinalized) {
            const QString cache = fSingle->First()->FilesCacheDir();
            // mkpath() also creates missing parent directories and succeeds when the directory is
            // already there, so the test does not depend on an earlier use of the cache.
            QDir().mkpath(cache);
            // The file name is appended without a separator, so the directory has to end with one
            // for extra.txt to land inside it. The file stays empty; its presence in the cache is
            // all the test needs.
            QFile extra(cache + QStringLiteral("extra.txt"));
            EXPECT_TRUE(extra.open(QIODevice::WriteOnly));
        }
        // The session is switched to IDE mode before Source() builds the nodes and before the view
        // is made, so both work in the same mode.
        fClient->Session()->fIsIDEMode = true;
        Navigation()->Source(fSingle.get());
        return View(true).Tree();
    }
    static TAppsViewItem* FileItem(TAppsView_TreeView* ATree, const char* AName) {
        // Both checks before GetName() are needed: an item can be without a node, and a node that
        // stands for an app has no file. The name is compared in exact case, and the tests take a
        // null result as "no such file".
        return ATree->Model()->Find([AName](TAppsViewItem* AItem) {
            return AItem->Node && AItem->Node->File() && AItem->Node->File()->GetName() == QLatin1String(AName);
        });
    }
    // F2 on the item, the name typed and Enter; true when the editor opened and closed again.
    static bool Rename(TAppsView_TreeView* ATree, TAppsViewItem* AItem, const QString& AName) {
        ATree->setFocus();
        // F2 edits the current item, so the item is selected before the key is sent.
        ATree->Select(AItem);
        QTest::keyClick(ATree, Qt::Key_F2);
        // A QPointer turns null when its editor is deleted. The wait at the end can therefore ask
        // about the editor without touching a destroyed widget.
        QPointer<QLineEdit> editor;
        // An editor from an earlier rename can still be a child of the viewport, hidden and
        // waiting for deletion, so only a visible one counts as opened by this F2.
        for (QLineEdit* open : ATree->viewport()->findChildren<QLineEdit*>())
            if (open->isVisible()) editor = open;
        // No editor means that the item cannot be edited, which is reported differently from a
        // name that was typed and then refused.
        if (!editor) return false;
        // The old name is selected so that typing replaces it; otherwise the typed text could be
        // added to the name already there.
        editor->selectAll();
        QTest::keyClicks(editor, AName);
        // The editor's Enter commits after the key.
        QTest::keyClick(editor, Qt::Key_Return);
        // The wait runs the event loop, which the delayed commit needs. The result says that the
        // editor closed within two seconds, not that the new name was accepted, so the tests check
        // the name themselves.
        return QTest::qWaitFor([&] { return !editor || !editor->isVisible(); }, 2000);
    }
    // Reads the labels from the navigation itself, without the view, to give the tree test an
    // independent expected value.
    QString RootChildren() {
        QStringList texts;
        TUINavigationNodes* nodes = Navigation()->Root()->Nodes();
        for (int32_t i = 0; i < nodes->Count(); ++i) texts << nodes->Get(i)->Text();
        return texts.join(u',');
    }

    // Owns the session that the lists are made on and whose navigation the view shows, so it is
    // released after them in TearDown().
    std::unique_ptr<TYRClient> fClient;
    // Holds the records the tests create and save.
    TRef<TApplications> fApps;
    // Holds all apps as read back and is the navigation's source, except in the tests that install
    // fSingle.
    TRef<TApplications> fAll;
    // Stays empty except in tests that call EditorInTheIDE(). There it is the navigation's source,
    // with every app but "Desk.Editor" detached.
    TRef<TApplications> fSingle;
    std::unique_ptr<TAppsView> fView;
    // Keeps the source files of the IDE apps for one test; the directory is deleted together with
    // the fixture.
    QTemporaryDir fSources;
};

TEST_F(AppsViewE2ETest, TheTreeMirrorsTheNavigationWithTheRootOnlyInTheIDE) {
    TAppsView& view = View();
    TAppsViewModel* model = view.Tree()->Model();
    QStringList top;
    for (int row = 0; row < model->rowCount(); ++row) top << model->index(row, 0).data().toString();
    EXPECT_EQ(top.join(u','), RootChildren()) << "outside the IDE the root's children are the top level";
    EXPECT_TRUE(Shape(model).contains(QStringLiteral("Sales desk(Orders)"))) << Shape(model).toStdString();

    // Only the view's own IDE flag differs here; the session is still in normal mode. That flag
    // alone puts the root in as the single top row.
    TAppsView& ide = View(true);
    ASSERT_EQ(ide.Tree()->Model()->rowCount(), 1);
    EXPECT_EQ(TAppsViewModel::NodeOf(ide.Tree()->Model()->index(0, 0)), Navigation()->Root());

    // Installed as the host, the model's own rebuild gives the same tree.
    TAppsView& live = View();
    // The reference tree is taken while the view is still connected to the client, then the same
    // view is filled through navigation events and compared with it.
    const QString snapshot = Shape(live.Tree()->Model());
    // The view is disconnected from the client before it is installed as the host, so what happens
    // next reaches it through the event interface.
    live.Initialize(nullptr);
    fClient->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(&live));
    // Setting the same source again makes the navigation rebuild its nodes, and the host has to
    // follow with its own model.
    Navigation()->Source(fAll.get());
    EXPECT_EQ(Shape(live.Tree()->Model()), snapshot);
    live.OnNodeExpand(Navigation()->Root(), true, true);
    EXPECT_TRUE(live.Tree()->isExpanded(IndexOf(live, "Sales"))) << "the root with recurse expands every node";
    EXPECT_TRUE(live.OnGetNodeExpanded(Node("Sales")));
    // The host is removed while the view still exists. TearDown() destroys the view before it
    // clears the manager, which would otherwise still hold a pointer to it.
    fClient->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(nullptr));
}

TEST_F(AppsViewE2ETest, AFilterThatRejectsAnAppHidesItsWholeSubtree) {
    TAppsView& view = View();
    // The filter tests the class name, and Orders passes it. It still has to go, because its
    // parent row is missing and it must not move up to the top level.
    view.Filter([](TApplication* AApp) { return AApp->GetName() != u"Sales"; });
    const QString shape = Shape(view.Tree()->Model());
    EXPECT_FALSE(shape.contains(QStringLiteral("Sales desk")));
    EXPECT_FALSE(shape.contains(QStringLiteral("Orders"))) << "the accepted child goes with its parent";
    EXPECT_TRUE(shape.contains(QStringLiteral("Address Book")));
}

TEST_F(AppsViewE2ETest, MoreUnlocksThanLocksLeaveTheCountAtZeroAndTheTreeUsable) {
    TAppsView& view = View();
    view.UILock();
    view.UILock();
    EXPECT_FALSE(view.Tree()->updatesEnabled());
    // Two locks against four unlocks take the count through 1 to 0, where it has to stay. A count
    // of -2 would turn the next lock into -1, and the tree would not be held back by it.
    for (int i = 0; i < 4; ++i) view.UIUnlock();
    EXPECT_EQ(view.UILockCount(), 0);
    EXPECT_FALSE(view.UILocked());
    EXPECT_TRUE(view.Tree()->updatesEnabled());
    // One more lock and unlock proves that the extra unlocks left no debt: the count goes from 0
    // to exactly 1 and back.
    view.UILock();
    EXPECT_EQ(view.UILockCount(), 1);
    view.UIUnlock();
    EXPECT_TRUE(view.Tree()->updatesEnabled());
}

TEST_F(AppsViewE2ETest, TheSearchBoxListsLabelAndClassNameMatchesAndActivatesAfterTheKey) {
    TAppsView& view = View();
    std::vector<TUINavigationNode*> activated;
    view.OnActivate = [&](TAppsView*, TUINavigationNode* ANode) { activated.push_back(ANode); };
    view.OnShowSearchBox(Navigation(), true);
    TAppsView_SearchComboBox* search = view.SearchCombo();
    search->setFocus();
    // The mixed case is deliberate. Together with the third letter the text is "cON", which still
    // has to find "Contact form".
    QTest::keyClicks(search, QStringLiteral("cO"));
    EXPECT_EQ(search->count(), 0) << "two characters give no items";
    QTest::keyClicks(search, QStringLiteral("N"));
    QStringList items;
    for (int i = 0; i < search->count(); ++i) items << search->itemText(i);
    EXPECT_TRUE(items.contains(QStringLiteral("Contact form")));
    EXPECT_TRUE(items.contains(QStringLiteral("Contacts (Address Book)"))) << "a class-name match";
    EXPECT_FALSE(items.contains(QStringLiteral("Contact macro"))) << "type M is not offered outside the IDE";
    // The first match is taken as the current item without a key press, and the box completes the
    // typed text to that item's full text.
    ASSERT_EQ(search->currentIndex(), 0);
    EXPECT_EQ(search->currentText(), items.first());
    EXPECT_EQ(search->lineEdit()->selectedText(), items.first().mid(search->lineEdit()->selectionStart()));
    // The selection starts right behind the matched letters, wherever they are in the item. For
    // "Contact form" the match is at 0, so the selection starts at 3 and covers "tact form", which
    // the next typed letter replaces.
    EXPECT_EQ(search->lineEdit()->selectionStart(), QLocale::system().toLower(items.first()).indexOf(u"con") + 3);

    // The expected app is taken before Enter, because Enter empties the box and its list.
    TApplication* expected = search->Filtered().front().get();
    QTest::keyClick(search, Qt::Key_Return);
    // The handler has not run when the key returns, while the box is already cleared. The
    // activation arrives through the event loop, hence the wait below.
    EXPECT_TRUE(activated.empty()) << "activation runs after the key";
    EXPECT_TRUE(search->currentText().isEmpty());
    EXPECT_EQ(search->count(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !activated.empty(); }, 2000));
    ASSERT_EQ(activated.size(), size_t(1));
    EXPECT_EQ(activated.front()->App(), expected);
    EXPECT_EQ(view.FocusedApplication(), expected);
}

TEST_F(AppsViewE2ETest, ADoubleClickOrEnterActivatesWithoutTogglingAndF2RenamesNoApp) {
    TAppsView& view = View();
    std::vector<TUINavigationNode*> activated;
    view.OnActivate = [&](TAppsView*, TUINavigationNode* ANode) { activated.push_back(ANode); };
    TAppsView_TreeView* tree = view.Tree();
    const QModelIndex sales = IndexOf(view, "Sales");
    ASSERT_TRUE(sales.isValid());
    tree->setCurrentIndex(sales);
    // The point stays valid after the row is expanded, since the children appear below it, so the
    // second double click uses it again.
    const QPoint at = tree->visualRect(sales).center();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(activated.size(), size_t(1));
    EXPECT_EQ(activated.back(), Node("Sales"));
    EXPECT_FALSE(tree->isExpanded(sales)) << "a double click does not expand";
    // The row is expanded by code so that the second double click can show the opposite case.
    // Testing the closed row alone would miss a toggle that collapses.
    tree->expand(sales);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(tree->isExpanded(sales)) << "nor collapse";

    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    // Three activations: two double clicks and this Enter.
    EXPECT_EQ(activated.size(), size_t(3));
    QTest::keyClick(tree, Qt::Key_F2);
    EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr) << "an app node is not renamed";
}

// The tree's clicks, keys and mouse reach the view's own events, raised by the view, the mouse at
// the view's coordinates; the double click follows the node's activation.
TEST_F(AppsViewE2ETest, TheTreesEventsAreRaisedByTheViewAtItsCoordinates) {
    TAppsView& view = View();
    TAppsView_TreeView* tree = view.Tree();
    // All handlers write into this one list, so the order between different events can be compared
    // as well as the events themselves.
    QStringList seen;
    const auto at = [](const QPoint& APos) { return QStringLiteral("%1,%2").arg(APos.x()).arg(APos.y()); };
    view.OnActivate = [&](TAppsView*, TUINavigationNode*) { seen << QStringLiteral("activate"); };
    QObject::connect(&view, &TAppsView::Clicked, &view, [&] { seen << QStringLiteral("click"); });
    QObject::connect(&view, &TAppsView::DblClicked, &view, [&] { seen << QStringLiteral("dblclick"); });
    QObject::connect(&view, &TAppsView::MouseDown, &view, [&](Qt::MouseButton AButton, Qt::KeyboardModifiers AShift, const QPoint& APos) {
        seen << QStringLiteral("down %1 %2 %3").arg(int(AButton)).arg(int(AShift)).arg(at(APos));
    });
    QObject::connect(&view, &TAppsView::MouseUp, &view, [&](Qt::MouseButton AButton, Qt::KeyboardModifiers, const QPoint& APos) {
        seen << QStringLiteral("up %1 %2").arg(int(AButton)).arg(at(APos));
    });
    QObject::connect(&view, &TAppsView::MouseMove, &view, [&](Qt::MouseButtons AButtons, Qt::KeyboardModifiers, const QPoint& APos) {
        seen << QStringLiteral("move %1 %2").arg(int(AButtons)).arg(at(APos));
    });
    // The key that the handler below cancels by setting the passed reference to 0. It starts at 0,
    // so at first every key goes on to the tree.
    int swallow = 0;
    QObject::connect(&view, &TAppsView::KeyDown, &view, [&](int& AKey, Qt::KeyboardModifiers AShift) {
        seen << QStringLiteral("key %1 %2").arg(AKey).arg(int(AShift));
        if (AKey == swallow) AKey = 0;
    });

    const QModelIndex sales = IndexOf(view, "Sales");
    const QPoint inTree = tree->visualRect(sales).center();
    const QString inView = at(tree->viewport()->mapTo(&view, inTree));
    // If the tree started at the view's own origin, both coordinates would be equal and the checks
    // below could not tell a converted position from an unconverted one.
    ASSERT_NE(inView, at(inTree)) << "the tree lies inside the view's panel";
    // A move with no button held, as the window system delivers one (QTest moves only a cursor
    // that is elsewhere).
    QMouseEvent move(QEvent::MouseMove, QPointF(inTree), QPointF(tree->viewport()->mapToGlobal(inTree)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ShiftModifier, inTree);
    EXPECT_TRUE(seen.contains(QStringLiteral("move 0 ") + inView)) << seen.join(u'|').toStdString();
    // The anchored pattern keeps "down", "up" and "click" and drops the moves, whose number
    // depends on how the mouse input is delivered.
    const QStringList click = seen.filter(QRegularExpression(QStringLiteral("^(down|up|click)")));
    // The 1 is the value of Qt::LeftButton, followed by the modifier's value and then the position
    // in the view. The click is raised after the release.
    EXPECT_EQ(click, (QStringList{QStringLiteral("down 1 %1 %2").arg(int(Qt::ShiftModifier)).arg(inView),
                                  QStringLiteral("up 1 ") + inView, QStringLiteral("click")}));
    EXPECT_EQ(view.FocusedApplication()->GetName(), QStringLiteral("Sales")) << "the tree handled the press first";

    seen.clear();
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, inTree);
    // contains() on a string list compares whole entries, so a "dblclick" would not count as
    // "click" here.
    EXPECT_FALSE(seen.contains(QStringLiteral("click"))) << "only the left button clicks";
    seen.clear();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, inTree);
    EXPECT_EQ(seen.filter(QRegularExpression(QStringLiteral("activate|dblclick"))),
              (QStringList{QStringLiteral("activate"), QStringLiteral("dblclick")}));

    // Every key is raised first; one set to 0 does nothing more.
    tree->setFocus();
    seen.clear();
    QTest::keyClick(tree, Qt::Key_Return);
    // Enter counts as a double click for the view: after the key itself come the activation and
    // then DblClicked, in the same order as with the mouse.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("key %1 0").arg(int(Qt::Key_Return)), QStringLiteral("activate"),
                                 QStringLiteral("dblclick")}));
    swallow = Qt::Key_Return;
    seen.clear();
    QTest::keyClick(tree, Qt::Key_Return);
    // Cancelling the key stops the activation and the DblClicked that came with it a moment ago;
    // the key event itself is still raised.
    EXPECT_EQ(seen, QStringList{QStringLiteral("key %1 0").arg(int(Qt::Key_Return))});
}

TEST_F(AppsViewE2ETest, FindApplicationByNameIsCaseSensitiveAndSkipsTypeM) {
    TAppsView& view = View();
    const struct {
        const char* Name;
        // Null means that the name must find nothing.
        const char* Found;
    } cases[] = {{"Sales.Orders", "Sales.Orders"}, {"sales.orders", nullptr}, {"Tools.Macro", nullptr},
                 {"Crm.Contacts", "Crm.Contacts"}};
    for (const auto& c : cases) {
        // The selection is cleared before each search. Otherwise "sales.orders" would appear to
        // find "Sales.Orders", which the round before left focused.
        view.Tree()->Select(nullptr);
        view.FindApplication(QString::fromUtf8(c.Name));
        TApplication* found = view.FocusedApplication();
        EXPECT_EQ(found ? found->GetName() : QString(), QString::fromUtf8(c.Found ? c.Found : "")) << c.Name;
    }
}

TEST_F(AppsViewE2ETest, TheContextMenuIsRaisedOnlyAsAnEventWhenDisabled) {
    TAppsView& view = View();
    view.SetEnableContextMenu(false);
    int raised = 0;
    QObject::connect(&view, &TAppsView::ContextPopup, [&](const QPoint&) { ++raised; });
    view.Tree()->setCurrentIndex(IndexOf(view, "Sales"));
    // The tree's signal is emitted directly, at a point below the last row. With the menu disabled
    // the view passes the request on and does not treat the empty space as a deselection.
    emit view.Tree()->customContextMenuRequested(QPoint(200, 390));
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(view.ContextMenu()->isVisible());
    EXPECT_EQ(view.FocusedApplication()->GetName(), QStringLiteral("Sales")) << "the selection stays";

    view.SetEnableContextMenu(true);
    emit view.Tree()->customContextMenuRequested(QPoint(200, 390));
    // The count stays at 1 because an enabled menu is shown in place of the event.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(view.FocusedApplication(), nullptr) << "empty space clears the selection";
    // An open popup takes mouse and keyboard input, so it is closed before the test ends.
    view.ContextMenu()->hide();
}

// In the IDE a file node is renamed with F2; the main file is not offered, and a name equal to the
// main file's in any letter case leaves the file as it is.
TEST_F(AppsViewE2ETest, AnIDEFileRenamedToTheMainFilesNameKeepsItsName) {
    TAppsView_TreeView* tree = EditorInTheIDE(false);
    ASSERT_NE(tree, nullptr);
    TAppsViewItem* main = FileItem(tree, "index.mjs");
    TAppsViewItem* notes = FileItem(tree, "notes.txt");
    ASSERT_NE(main, nullptr) << Shape(tree->Model()).toStdString();
    ASSERT_NE(notes, nullptr);
    // The missing flag is what keeps F2 from opening an editor on the main file.
    EXPECT_FALSE(tree->Model()->flags(tree->Model()->IndexOf(main)) & Qt::ItemIsEditable) << "the main file";

    for (const QString& name : {QStringLiteral("index.mjs"), QStringLiteral("INDEX.MJS"), QStringLiteral("Index.Mjs")}) {
        SCOPED_TRACE(name.toStdString());
        // Rename() must succeed in each round, which proves that the editor was opened and closed.
        // The unchanged name is then due to the refusal and not to an edit that did not happen.
        ASSERT_TRUE(Rename(tree, notes, name));
        EXPECT_EQ(notes->Node->File()->GetName(), QStringLiteral("notes.txt"));
        EXPECT_EQ(tree->Model()->IndexOf(notes).data().toString(), QStringLiteral("notes.txt"));
    }
    // The same item takes an acceptable name afterwards, so the refusals did not leave it locked.
    // File record, navigation node and tree row are checked separately because each holds or shows
    // the name in its own way.
    ASSERT_TRUE(Rename(tree, notes, QStringLiteral("readme.txt")));
    EXPECT_EQ(notes->Node->File()->GetName(), QStringLiteral("readme.txt"));
    EXPECT_EQ(notes->Node->Text(), QStringLiteral("readme.txt"));
    EXPECT_EQ(tree->Model()->IndexOf(notes).data().toString(), QStringLiteral("readme.txt"));
}

// A link to another app's file is not renamed: the rename puts the old label back, the link keeps
// its name and the user is shown the refusal in an error box.
TEST_F(AppsViewE2ETest, ARefusedIDERenameKeepsTheOldLabelAndTellsTheUser) {
    TAppsView_TreeView* tree = EditorInTheIDE(true);
    ASSERT_NE(tree, nullptr);
    TAppsViewItem* link = FileItem(tree, "shared.mjs");
    ASSERT_NE(link, nullptr) << Shape(tree->Model()).toStdString();
    ASSERT_TRUE(link->Node->File()->IsLink()) << "the entry as the server gives it";

    QString told;
    QString button;
    // The first function causes the dialog and the second answers it; the result of the first one
    // is passed on.
    const bool closed = WithModal<bool>(
        [&] {
            const bool ended = Rename(tree, link, QStringLiteral("readme.txt"));
            // The box can open after the editor has closed, so the wait keeps the event loop
            // running until the answering function has stored the text.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000)) << "no box after the edit";
            return ended;
        },
        [&](QDialog& ABox) {
            auto& box = static_cast<TMessageDialog&>(ABox);
            // Text and caption are read before the click, which closes the box.
            told = box.MessageLabel()->text();
            button = box.Buttons().value(0)->text();
            QTest::mouseClick(box.Buttons().value(0), Qt::LeftButton);
        });
    ASSERT_TRUE(closed);
    EXPECT_TRUE(told.contains(QStringLiteral("Cannot rename a link!"))) << told.toStdString();
    EXPECT_EQ(button, QStringLiteral("OK"));
    EXPECT_EQ(link->Node->File()->GetName(), QStringLiteral("shared.mjs"));
    EXPECT_EQ(link->Node->Text(), QStringLiteral("shared.mjs"));
    EXPECT_EQ(tree->Model()->IndexOf(link).data().toString(), QStringLiteral("shared.mjs"));
    EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr) << "the editor is gone";
}

// A finalized app shows in the IDE as it is stored: its files and what its local cache holds beyond
// them, the app left unmodified; a rename is refused with the record's own error.
TEST_F(AppsViewE2ETest, AFinalizedAppShowsItsFilesInTheIDEAndRefusesARename) {
    TAppsView_TreeView* tree = EditorInTheIDE(false, true);
    ASSERT_NE(tree, nullptr);
    TApplication* app = fSingle->First();
    ASSERT_TRUE(app->IsFinalized());
    // The first two names come from the app's stored list, while extra.txt was found in the cache
    // directory. The status check that follows shows that displaying it did not add it to the
    // record.
    EXPECT_EQ(Shape(tree->Model()).toStdString(), "Editor(index.mjs,notes.txt,extra.txt)");
    EXPECT_EQ(app->Status(), usUnmodified);
    EXPECT_FALSE(app->IsEditing());

    TAppsViewItem* notes = FileItem(tree, "notes.txt");
    ASSERT_NE(notes, nullptr);
    QString told;
    // If no editor opens, && skips the wait and the test goes on to the checks at once. Otherwise
    // the wait lasts until the box has been answered.
    WithModal<bool>([&] { return Rename(tree, notes, QStringLiteral("readme.txt")) &&
                                 QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000); },
                    [&](QDialog& ABox) {
                        told = static_cast<TMessageDialog&>(ABox).MessageLabel()->text();
                        QTest::mouseClick(static_cast<TMessageDialog&>(ABox).Buttons().value(0), Qt::LeftButton);
                    });
    EXPECT_TRUE(told.contains(QStringLiteral("Finalized data can not be changed!"))) << told.toStdString();
    EXPECT_EQ(notes->Node->File()->GetName(), QStringLiteral("notes.txt"));
    EXPECT_EQ(app->Status(), usUnmodified);
}

// The menu of script handlers on a running engine: on empty space the root's commands, on a node
// the root's, a separator and the node's; an empty label is a separator, a handler that throws
// leaves the other list, and a click runs an enabled command.
TEST_F(AppsViewE2ETest, TheContextMenuHoldsTheRootsCommandsASeparatorAndTheNodes) {
    // The script side is prepared first, in this order: class name, engine, context. The handlers
    // below are functions of this engine.
    fClient->Session()->GetAppDataClass()->SetJSName(QStringLiteral("App"));
    fClient->JSEngineCreate();
    fClient->JSContextCreate(false);
    const auto eval = [&](const char* ACode) {
        return fClient->Session()->JSEval(QStringLiteral("menu.js"), QString::fromUtf8(ACode));
    };
    // The commands add their names to this global array, so the test can ask the engine afterwards
    // which of them really ran.
    eval("globalThis.ran = []; ''");
    const TVariant rootMenu = eval("() => [{label: 'Refresh', command: () => { ran.push('refresh'); }}]");
    // Three items for the three cases: a normal command, an empty label that becomes a separator,
    // and a disabled command.
    const TVariant nodeMenu = eval("() => [{label: 'Open', command: () => { ran.push('open'); }}, {label: ''},"
                                   " {label: 'Archive', enabled: false, command: () => { ran.push('archive'); }}]");
    const TVariant throwing = eval("() => { throw new Error('no menu here'); }");
    Navigation()->Root()->ContextMenu(rootMenu);
    Node("Sales")->ContextMenu(nodeMenu);
    Node("Crm.Contacts")->ContextMenu(throwing);

    TAppsView& view = View();
    // Opens the menu for an app's row, or for empty space when the name is null, and returns its
    // entries as text: "-" for a separator and " (off)" after a disabled one. The point for empty
    // space is 3 pixels above the viewport's lower edge.
    const auto menu = [&](const char* AName) {
        const QPoint at = AName ? view.Tree()->visualRect(IndexOf(view, AName)).center()
                                : QPoint(5, view.Tree()->viewport()->height() - 3);
        emit view.Tree()->customContextMenuRequested(at);
        QStringList items;
        for (QAction* action : view.ContextMenu()->actions())
            items << (action->isSeparator() ? QStringLiteral("-")
                                            : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)")));
        return items;
    };
    // A row is selected first, so that the empty focus after the menu on empty space is a real
    // change.
    view.Tree()->Select(view.Tree()->GetNode(Node("Sales")));
    EXPECT_EQ(menu(nullptr), QStringList{QStringLiteral("Refresh")});
    EXPECT_EQ(view.FocusedApplication(), nullptr) << "empty space clears the selection";
    const QStringList own = {QStringLiteral("Open"), QStringLiteral("-"), QStringLiteral("Archive (off)")};
    EXPECT_EQ(menu("Sales"), (QStringList{QStringLiteral("Refresh"), QStringLiteral("-")} + own));
    EXPECT_EQ(view.FocusedApplication()->GetName(), QStringLiteral("Sales"));
    // The list still contains the separator as an action, as the test reads the actions and not
    // what is displayed.
    EXPECT_EQ(menu("Crm.Contacts"), (QStringList{QStringLiteral("Refresh"), QStringLiteral("-")}))
        << "the throwing handler's list is empty; the menu hides the trailing separator";
    Navigation()->Root()->ContextMenu(throwing);
    EXPECT_EQ(menu("Sales"), own) << "the root's list is empty: no separator";

    // A click runs the enabled command only.
    for (QAction* action : view.ContextMenu()->actions()) {
        // Enabling the actions by hand lets trigger() reach "Archive" as well. Its command must
        // still not run, so the item's own enabled state has to decide and not the action's.
        action->setEnabled(true);
        action->trigger();
    }
    view.ContextMenu()->hide();
    // The commands run after trigger() has returned, so the array is polled. The text "open" alone
    // also shows that the disabled command did not run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return eval("ran.join(',')").AsString() == u"open"; }, 2000))
        << eval("ran.join(',')").AsString().toStdString();
    // The nodes are dropped while the engine and the handler values are still alive, as the nodes
    // were given script functions.
    fClient->GetUIManager()->Clear();
}

TEST_F(AppsViewE2ETest, ChooseApplicationAsksOnSelectAndKeepsItsBounds) {
    // The dialog reads its size from these settings and writes it back when it closes. Unusual
    // numbers make it clear that the size did not come from a default.
    TSettings* placement = Settings()->GetSettings(QStringLiteral("SelectWindow"))->GetSettings(QStringLiteral("Apps"));
    placement->SetValue(QStringLiteral("width"), TVariant(333));
    placement->SetValue(QStringLiteral("height"), TVariant(444));
    std::vector<TApplication*> asked;
    int refusals = 1;
    const auto onSelect = [&](TApplication* AApp) {
        asked.push_back(AApp);
        // The value is compared before it is decreased: the first call sees 1 and refuses, the
        // second sees 0 and accepts.
        return refusals-- <= 0;
    };
    QSize shown;
    const TRef<IApplication> none = WithModal<TRef<IApplication>>(
        [&] { return TAppsDialog::Select(fClient.get(), nullptr, QString(), {}, onSelect); },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<TAppsDialog&>(ADialog);
            // The size is taken before the dialog is resized below, so it shows what was restored
            // from the settings.
            shown = dialog.size();
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Application..."));
            dialog.btnOK->click();
            EXPECT_TRUE(dialog.isVisible()) << "a refusal keeps the dialog open";
            dialog.resize(350, 460);
            dialog.btnOK->click();
        });
    EXPECT_EQ(shown, QSize(333, 444));
    EXPECT_EQ(none.get(), nullptr);
    ASSERT_EQ(asked.size(), size_t(2));
    EXPECT_EQ(asked[0], nullptr) << "no app focused asks with none";
    // The resize to 350 came after the refused OK, so the stored width is that of the moment when
    // the dialog really closed.
    EXPECT_EQ(placement->GetValue(QStringLiteral("width")).AsInteger(), 350);

    // Here the app is preselected by its class name and there is no callback, so the first OK
    // closes the dialog with that app.
    const TRef<IApplication> picked = WithModal<TRef<IApplication>>(
        [&] { return TAppsDialog::Select(fClient.get(), nullptr, QStringLiteral("Sales.Orders"), {}, {}); },
        [](QDialog& ADialog) { static_cast<TAppsDialog&>(ADialog).btnOK->click(); });
    ASSERT_NE(picked.get(), nullptr);
    EXPECT_EQ(picked->GetName(), QStringLiteral("Sales.Orders"));
}

TEST_F(AppsViewE2ETest, GalleryAppsView) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        TAppsView& view = View();
        view.OnShowSearchBox(Navigation(), true);
        view.resize(260, 220);
        // Expanding everything first brings the nested Orders row into the picture before it is
        // selected.
        view.OnNodeExpand(Navigation()->Root(), true, true);
        view.FindApplication(QStringLiteral("Sales.Orders"));
        SaveGallery(QStringLiteral("apps-view"), dark, view);
    }
    // The style is global to the test program, so the light default is put back for the tests that
    // follow.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
