// The navigation tree on the road to the real server program: a root app and a child added through
// the app set by one session; a second session's tree shows the child under the root, and, built
// from the child alone, under the orphans node that its administrator sees.
#include "Client/tests/ClientModelE2ESupport.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include <QTemporaryDir>

using namespace e2e;

namespace {

class NavigationE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AName) {
        const QString root = fHome.path() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model = TClientModelE2ETest::Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root;
        model->fSystemRootDir = root;
        model->fAppsRootDir = root + QStringLiteral("Apps/");
        return model;
    }
    QTemporaryDir fHome;
};

TEST_F(NavigationE2ETest, TheTreeShowsAChildAddedThroughTheAppSetUnderTheRoot) {
    ASSERT_TRUE(fHome.isValid());
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("first"));
    TRef<TApplications> added(new TApplications(writer.get()));
    auto* desk = static_cast<TApplication*>(added->Add());
    desk->SetName(QStringLiteral("Tree"));
    desk->SetLabel(QStringLiteral("Tree desk"));
    desk->SetKind(QStringLiteral("A"));
    desk->Save();
    auto* child = static_cast<TApplication*>(added->Add());
    child->SetName(QStringLiteral("Tree.Orders"));
    child->SetLabel(QStringLiteral("Orders"));
    child->SetKind(QStringLiteral("A"));
    child->SetParentApp(desk);
    child->Save();
    const QString childID = child->GetIDText();

    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("second"));
    TRef<TUIManager> ui(new TUIManager(reader.get()));
    TUINavigation* navigation = ui->Navigation();
    TUINavigationNode* root = navigation->Root();
    ASSERT_NE(root->App(), nullptr);
    EXPECT_TRUE(root->App()->GetValueByName(QStringLiteral("PARENT")).IsEmpty() ||
                root->App()->GetValueByName(QStringLiteral("PARENT")).IsNull())
        << "the root app has no parent";

    TRef<TApplications> all(new TApplications(reader.get()));
    all->Open();
    navigation->Source(all.get());
    EXPECT_EQ(navigation->Root(), root);
    TUINavigationNode* orders = navigation->FindApp(QStringLiteral("Tree.Orders"));
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->Parent(), root) << "every app without parent is the one root";
    EXPECT_EQ(orders->Text(), QStringLiteral("Orders"));
    EXPECT_EQ(orders->App()->GetIDText(), childID);
    EXPECT_EQ(navigation->FindApp(QStringLiteral("tree.orders")), nullptr);
    EXPECT_EQ(root->FindPath(reader->fAppsRootDir + QStringLiteral("TREE/orders")), orders);

    // Built from the child alone, its parent is outside the source: the administrator sees it
    // under the orphans node.
    TRef<TApplications> alone(new TApplications(reader.get()));
    alone->Condition()->Where(QStringLiteral("SYS$APP.ID"), coEqual, TVariant(childID));
    alone->Open();
    ASSERT_EQ(alone->Count(), 1);
    navigation->Source(alone.get());
    TUINavigationNode* orphan = navigation->FindApp(QStringLiteral("Tree.Orders"));
    ASSERT_NE(orphan, nullptr);
    ASSERT_NE(orphan->Parent(), nullptr);
    EXPECT_EQ(orphan->Parent()->Text(), QStringLiteral("Orphans"));
    EXPECT_EQ(orphan->Parent()->Parent(), root);

    ui->Clear();
    EXPECT_EQ(navigation->RootIfCreated(), nullptr);
}

} // namespace
