// The apps view over the navigation of a client logged in to the real server program: a few test
// apps of the kinds "A", "C", "W" and "M" below the root app, mirrored, searched, activated and
// picked in "Choose Application...".
#include "ui/tests/UITestSupport.h"

#include "ui/tests/UIE2EClient.h"

#include "ui/framework/UI.AppsView.h"
#include "ui/framework/UI.Style.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"
#include "Client/script/Client.h"

#include "Common/Common.Settings.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

using namespace UITests;

// Fixture in which every test gets a logged-in client and the same five saved apps. The apps are
// written through fApps, read back into fAll, and handed to the navigation, so a view shows what
// the server returned and not the objects the test created. Tests make their widgets through
// View() and find nodes by app name.
class AppsViewE2ETest : public e2e::TServerTest {
protected:
    void SetUp() override {
        // The base goes first because the login on the next line needs the Server it provides. The
        // login helper reports through test failures, so HasFailure is checked before the client
        // is used.
        TServerTest::SetUp();
        fClient = LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the login";
        TUINavigation* navigation = fClient->GetUIManager()->Navigation();
        TApplication* root = navigation->Root()->App();
        ASSERT_NE(root, nullptr);
        fApps = new TApplications(fClient->Session());
        // Sales is kept because it is the parent of Sales.Orders. That pair is the one nested
        // branch in the data, and the subtree, expand and double-click tests depend on it.
        TApplication* sales = Save("Sales", "Sales desk", "A", root);
        Save("Sales.Orders", "Orders", "C", sales);
        Save("Crm.Contacts", "Address Book", "A", root);
        Save("Web.Contact", "Contact form", "W", root);
        Save("Tools.Macro", "Contact macro", "M", root);
        // A second list is opened only after all the saves, so that it contains them. The lookup
        // below then proves that even the nested app became a node, and a test never starts on a
        // half-filled navigation.
        fAll = new TApplications(fClient->Session());
        fAll->Open();
        navigation->Source(fAll.get());
        ASSERT_NE(navigation->FindApp(QStringLiteral("Sales.Orders")), nullptr);
    }
    // The order matters: the view goes while the client it was initialized with still exists, the
    // UI manager is cleared before the app lists its navigation was fed from, and the client
    // leaves before the base ends the server part. The null check is needed because TearDown also
    // runs after a SetUp that failed before the login gave a client.
    void TearDown() override {
        fView.reset();
        if (fClient) fClient->GetUIManager()->Clear();
        fAll = nullptr;
        fApps = nullptr;
        fClient.reset();
        TServerTest::TearDown();
    }
    TApplication* Save(const char* AName, const char* ALabel, const char* AKind, IApplication* AParent) {
        auto* app = static_cast<TApplication*>(fApps->Add());
        app->SetName(QString::fromUtf8(AName));
        app->SetLabel(QString::fromUtf8(ALabel));
        app->SetKind(QString::fromUtf8(AKind));
        app->SetParentApp(AParent);
        // Saving comes last, once name, label, kind and parent are all set, so one save carries
        // the complete app.
        app->Save();
        return app;
    }
    // Each call replaces the fixture's single view, so references, models and indexes taken from
    // an earlier call are dead afterwards. The IDE flag is set before Initialize, which builds the
    // tree. The 300 by 400 size also matters to the context menu test, whose point (200, 390) must
    // fall below the few rows.
    TAppsView& View(bool AIDE = false) {
        fView = std::make_unique<TAppsView>();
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
            // The recursion ends at a node without rows, which yields an empty string and
            // therefore no parentheses. Sales with its one child becomes "Sales desk(Orders)",
            // while Orders alone stays "Orders".
            const QString below = Shape(AModel, at);
            parts << at.data().toString() + (below.isEmpty() ? QString() : u'(' + below + u')');
        }
        return parts.join(u',');
    }
    QModelIndex IndexOf(TAppsView& AView, const char* AName) {
        // Goes from app name to navigation node, then to the tree's own node, then to the model
        // index. Fetch the index again after a rebuild, as a plain QModelIndex does not survive
        // changes to the model.
        return AView.Tree()->Model()->IndexOf(AView.Tree()->GetNode(Node(AName)));
    }
    // Reads the texts from the navigation and not from a view, which gives the tests an expected
    // value independent of the model they check.
    QString RootChildren() {
        QStringList texts;
        TUINavigationNodes* nodes = Navigation()->Root()->Nodes();
        for (int32_t i = 0; i < nodes->Count(); ++i) texts << nodes->Get(i)->Text();
        return texts.join(u',');
    }

    std::unique_ptr<TYRClient> fClient;
    TRef<TApplications> fApps;
    // The navigation is given a raw pointer to this list, so it is held until TearDown has cleared
    // the UI manager.
    TRef<TApplications> fAll;
    std::unique_ptr<TAppsView> fView;
};

TEST_F(AppsViewE2ETest, TheTreeMirrorsTheNavigationWithTheRootOnlyInTheIDE) {
    TAppsView& view = View();
    TAppsViewModel* model = view.Tree()->Model();
    QStringList top;
    for (int row = 0; row < model->rowCount(); ++row) top << model->index(row, 0).data().toString();
    EXPECT_EQ(top.join(u','), RootChildren()) << "outside the IDE the root's children are the top level";
    EXPECT_TRUE(Shape(model).contains(QStringLiteral("Sales desk(Orders)"))) << Shape(model).toStdString();

    // This destroys the first view, so view and model above must not be used from here on. With
    // the IDE flag the single top row is the root itself, and its children move one level down.
    TAppsView& ide = View(true);
    ASSERT_EQ(ide.Tree()->Model()->rowCount(), 1);
    EXPECT_EQ(TAppsViewModel::NodeOf(ide.Tree()->Model()->index(0, 0)), Navigation()->Root());

    // Installed as the host, the model's own rebuild gives the same tree.
    TAppsView& live = View();
    const QString snapshot = Shape(live.Tree()->Model());
    // Detaches the view from the client, then installs it as the receiver of navigation events.
    // Feeding the source again makes the navigation drive the rebuild, so equal shapes show that
    // both ways of filling the tree agree.
    live.Initialize(nullptr);
    fClient->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(&live));
    Navigation()->Source(fAll.get());
    EXPECT_EQ(Shape(live.Tree()->Model()), snapshot);
    live.OnNodeExpand(Navigation()->Root(), true, true);
    EXPECT_TRUE(live.Tree()->isExpanded(IndexOf(live, "Sales"))) << "the root with recurse expands every node";
    EXPECT_TRUE(live.OnGetNodeExpanded(Node("Sales")));
    // Uninstalls the view while it is still alive, because TearDown destroys it before clearing
    // the manager. Use only EXPECT checks between the two Sync calls: a failing ASSERT would
    // return early and skip this line.
    fClient->GetUIManager()->Sync(static_cast<IUINavigationEvents*>(nullptr));
}

TEST_F(AppsViewE2ETest, AFilterThatRejectsAnAppHidesItsWholeSubtree) {
    TAppsView& view = View();
    // The predicate returns true to keep an app. It compares the whole name, so "Sales.Orders"
    // passes it, and Orders can only disappear because its parent was rejected.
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
    // Two locks and four unlocks take the count through 2, 1, 0, 0, 0. If it went down to -2
    // instead, the next UILock would reach only -1 and the later check for 1 would fail.
    for (int i = 0; i < 4; ++i) view.UIUnlock();
    EXPECT_EQ(view.UILockCount(), 0);
    EXPECT_FALSE(view.UILocked());
    EXPECT_TRUE(view.Tree()->updatesEnabled());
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
    // The mixed case is deliberate: "cON" has to match as "con". The first two characters stay
    // below the length at which the box starts to list items.
    QTest::keyClicks(search, QStringLiteral("cO"));
    EXPECT_EQ(search->count(), 0) << "two characters give no items";
    QTest::keyClicks(search, QStringLiteral("N"));
    QStringList items;
    for (int i = 0; i < search->count(); ++i) items << search->itemText(i);
    EXPECT_TRUE(items.contains(QStringLiteral("Contact form")));
    // The label "Address Book" has no "con" in it, so this app matches through the last part of
    // its name, Crm.Contacts. Such an item shows that part first and the label in parentheses.
    EXPECT_TRUE(items.contains(QStringLiteral("Contacts (Address Book)"))) << "a class-name match";
    EXPECT_FALSE(items.contains(QStringLiteral("Contact macro"))) << "type M is not offered outside the IDE";
    ASSERT_EQ(search->currentIndex(), 0);
    EXPECT_EQ(search->currentText(), items.first());
    EXPECT_EQ(search->lineEdit()->selectedText(), items.first().mid(search->lineEdit()->selectionStart()));
    // The box completes the text to the first item and selects what the user has not typed. If
    // that item is "Contact form", the match starts at 0, the selection starts at 3 and the
    // selected text is "tact form".
    EXPECT_EQ(search->lineEdit()->selectionStart(), QLocale::system().toLower(items.first()).indexOf(u"con") + 3);

    // Taken before Return is pressed, because the key empties the box and its items.
    TApplication* expected = search->Filtered().front().get();
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_TRUE(activated.empty()) << "activation runs after the key";
    EXPECT_TRUE(search->currentText().isEmpty());
    EXPECT_EQ(search->count(), 0);
    // The activation is deferred, so the event loop has to run before the callback is called. The
    // wait ends as soon as it arrives, or fails after two seconds.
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
    // The point is computed while the row is collapsed and is still right after expanding, since
    // the children open below the row.
    const QPoint at = tree->visualRect(sales).center();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(activated.size(), size_t(1));
    EXPECT_EQ(activated.back(), Node("Sales"));
    EXPECT_FALSE(tree->isExpanded(sales)) << "a double click does not expand";
    tree->expand(sales);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(tree->isExpanded(sales)) << "nor collapse";

    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Return);
    // Two double clicks and one Enter make three activations. Enter acts on the current index,
    // which is still Sales.
    EXPECT_EQ(activated.size(), size_t(3));
    QTest::keyClick(tree, Qt::Key_F2);
    // Qt item views create their inline editor as a child of the viewport, so finding no line edit
    // there means that no renaming began.
    EXPECT_EQ(tree->viewport()->findChild<QLineEdit*>(), nullptr) << "an app node is not renamed";
}

TEST_F(AppsViewE2ETest, FindApplicationByNameIsCaseSensitiveAndSkipsTypeM) {
    TAppsView& view = View();
    const struct {
        const char* Name;
        const char* Found;
    } cases[] = {{"Sales.Orders", "Sales.Orders"}, {"sales.orders", nullptr}, {"Tools.Macro", nullptr},
                 {"Crm.Contacts", "Crm.Contacts"}};
    for (const auto& c : cases) {
        // Clears the focus left by the previous case. Without it, the miss on "sales.orders" could
        // still report Sales.Orders from the case before and hide a wrong result.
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
    // The signal is emitted directly, without a mouse event. With the menu disabled the request is
    // only passed on, and the selection stays although the point hits no row.
    emit view.Tree()->customContextMenuRequested(QPoint(200, 390));
    EXPECT_EQ(raised, 1);
    EXPECT_FALSE(view.ContextMenu()->isVisible());
    EXPECT_EQ(view.FocusedApplication()->GetName(), QStringLiteral("Sales")) << "the selection stays";

    view.SetEnableContextMenu(true);
    emit view.Tree()->customContextMenuRequested(QPoint(200, 390));
    // The count is still 1, so with the menu enabled the view handles the request itself and does
    // not raise the event again.
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(view.FocusedApplication(), nullptr) << "empty space clears the selection";
    view.ContextMenu()->hide();
}

TEST_F(AppsViewE2ETest, ChooseApplicationAsksOnSelectAndKeepsItsBounds) {
    // The dialog reads and stores its size in this settings group. The odd values 333 and 444 make
    // it clear that the opening size came from here.
    TSettings* placement = Settings()->GetSettings(QStringLiteral("SelectWindow"))->GetSettings(QStringLiteral("Apps"));
    placement->SetValue(QStringLiteral("width"), TVariant(333));
    placement->SetValue(QStringLiteral("height"), TVariant(444));
    std::vector<TApplication*> asked;
    int refusals = 1;
    const auto onSelect = [&](TApplication* AApp) {
        asked.push_back(AApp);
        // The counter is compared before it is lowered: the first call sees 1 and refuses, the
        // second sees 0 and accepts. The two OK clicks below therefore give exactly two entries in
        // asked.
        return refusals-- <= 0;
    };
    QSize shown;
    const TRef<IApplication> none = WithModal<TRef<IApplication>>(
        [&] { return TAppsDialog::Select(fClient.get(), nullptr, QString(), {}, onSelect); },
        [&](QDialog& ADialog) {
            auto& dialog = static_cast<TAppsDialog&>(ADialog);
            shown = dialog.size();
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose Application..."));
            dialog.btnOK->click();
            EXPECT_TRUE(dialog.isVisible()) << "a refusal keeps the dialog open";
            // Resized between the refusal and the accepted click, so the stored width of 350 can
            // only come from the closing of the dialog.
            dialog.resize(350, 460);
            dialog.btnOK->click();
        });
    EXPECT_EQ(shown, QSize(333, 444));
    EXPECT_EQ(none.get(), nullptr);
    ASSERT_EQ(asked.size(), size_t(2));
    EXPECT_EQ(asked[0], nullptr) << "no app focused asks with none";
    EXPECT_EQ(placement->GetValue(QStringLiteral("width")).AsInteger(), 350);

    const TRef<IApplication> picked = WithModal<TRef<IApplication>>(
        [&] { return TAppsDialog::Select(fClient.get(), nullptr, QStringLiteral("Sales.Orders"), {}, {}); },
        [](QDialog& ADialog) { static_cast<TAppsDialog&>(ADialog).btnOK->click(); });
    ASSERT_NE(picked.get(), nullptr);
    EXPECT_EQ(picked->GetName(), QStringLiteral("Sales.Orders"));
}

TEST_F(AppsViewE2ETest, GalleryAppsView) {
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        // The view is created after the style is switched, so each picture shows a widget built
        // under its own theme.
        TAppsView& view = View();
        view.OnShowSearchBox(Navigation(), true);
        view.resize(260, 220);
        view.OnNodeExpand(Navigation()->Root(), true, true);
        view.FindApplication(QStringLiteral("Sales.Orders"));
        SaveGallery(QStringLiteral("apps-view"), dark, view);
    }
    // The theme flag is static and the loop ends on dark, so both it and the style are put back
    // for the tests that run later in the same process.
    TStyleUtils::IsThemeLight = true;
    SetUpStyleDefault();
}

} // namespace
