// The navigation tree on the road to the real server program: a root app and a child added through
// the app set by one session; a second session's tree shows the child under the root, and, built
// from the child alone, under the orphans node that its administrator sees. In the IDE, an app's
// tree read from its files and its local cache leaves the app as the server gave it.
#include "Client/tests/ClientModelE2ESupport.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Session.h"
#include "Client/model/Client.UIManager.h"
#include "Client/model/Client.UINavigation.h"

#include <QDir>
#include <QFile>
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
    // An app with index.mjs and notes.txt, saved by its own session and, when asked, finalized.
    void SaveDesk(const QString& AName, bool AFinalized) {
        const TRef<TClientSession> server = Login(QStringLiteral("pc-writer"));
        const std::unique_ptr<TSession> writer = Model(server.get(), QStringLiteral("writer"));
        TRef<TApplications> apps(new TApplications(writer.get()));
        auto* desk = static_cast<TApplication*>(apps->Add());
        desk->SetName(AName);
        desk->SetLabel(QStringLiteral("Desk"));
        desk->SetKind(QStringLiteral("A"));
        for (const QString& name : {QStringLiteral("index.mjs"), QStringLiteral("notes.txt")}) {
            const QString source = fHome.filePath(name);
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("export {};\n");
            file.close();
            desk->Files()->Add(name, source);
        }
        desk->Save();
        if (AFinalized) desk->Finalize();
        ASSERT_EQ(desk->IsFinalized(), AFinalized);
    }
    QTemporaryDir fHome;
};

// What the IDE tree lists is read, not edited: a normal app is not marked modified, and a
// finalized one shows its files, those of its local cache folder beyond its list too.
TEST_F(NavigationE2ETest, AnAppsIDETreeLeavesTheAppUnchangedFinalizedOrNot) {
    ASSERT_TRUE(fHome.isValid());
    for (const bool finalized : {false, true}) {
        const QString name = finalized ? QStringLiteral("Ide.Final") : QStringLiteral("Ide.Desk");
        SCOPED_TRACE(name.toStdString());
        SaveDesk(name, finalized);
        const TRef<TClientSession> server = Login(QStringLiteral("pc-ide"));
        const std::unique_ptr<TSession> ide = Model(server.get(), name);
        ide->fIsIDEMode = true;
        TRef<TApplications> single(new TApplications(ide.get()));
        single->Condition()->Where(QStringLiteral("SYS$APP.NAME"), coEqual, TVariant(name));
        single->Open();
        ASSERT_EQ(single->Count(), 1);
        TApplication* desk = single->First();
        ASSERT_EQ(desk->IsFinalized(), finalized);
        // A file and a folder that only the local cache holds.
        const QString cache = desk->FilesCacheDir();
        ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("more")));
        QFile extra(cache + QStringLiteral("extra.txt"));
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
        extra.close();

        TRef<TUIManager> ui(new TUIManager(ide.get()));
        TUINavigation* navigation = ui->Navigation();
        QString error;
        try {
            navigation->Source(single.get());
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(error.toStdString(), "");
        QStringList shown;
        TUINavigationNodes* nodes = navigation->Root()->Nodes();
        for (int32_t i = 0; i < nodes->Count(); ++i) shown << nodes->Get(i)->Text();
        EXPECT_EQ(shown.join(u' ').toStdString(), "index.mjs notes.txt more extra.txt");
        EXPECT_EQ(desk->Status(), usUnmodified);
        EXPECT_FALSE(desk->IsEditing());
        EXPECT_FALSE(desk->Files()->IsChanged()) << "the cache's entries are no edits of the list";
        ui->Clear();
    }
}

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
