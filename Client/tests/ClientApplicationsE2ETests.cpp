// Apps of the record model on the road to the real server program: a root app and a child added
// through the app set, the child read back under the root by a second session, a rename that moves
// the child's cached folder, its delete, and a system app that refuses both.
#include "Client/tests/ClientModelE2ESupport.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.DataClass.h"
#include "Client/model/Client.Session.h"

#include "Common/Common.Utils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace e2e;

namespace {

// Each test logs in twice and gives each connection its own model session and folders under one
// temporary home. One session writes and the other reads, so what the reader finds has come
// through the server and not through shared objects or cached files. The base fixture supplies the
// login and the plain model; this class adds the app folders and the helpers.
class ApplicationsE2ETest : public ClientModelTests::TClientModelE2ETest {
protected:
    void SetUp() override {
        TClientModelE2ETest::SetUp();
        ASSERT_TRUE(fHome.isValid());
    }
    // A model session over its own connection, with cache, class and app folders of its own.
    std::unique_ptr<TSession> Model(TClientSession* AServer, const QString& AName) {
        // The name keeps the sessions' folders apart, such as "first/Apps/" and "second/Apps/".
        // The closing slashes are needed because file and folder names are appended to these roots
        // directly.
        const QString root = fHome.path() + u'/' + AName + u'/';
        std::unique_ptr<TSession> model =
            TClientModelE2ETest::Model(AServer, root + QStringLiteral("Classes/"));
        model->fCacheRootDir = root;
        model->fSystemRootDir = root;
        model->fAppsRootDir = root + QStringLiteral("Apps/");
        return model;
    }
    // Turns the outcome into a text, with a marker for the case that nothing was raised, so one
    // comparison checks both that an error came and what it says.
    static QString Error(const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("<nothing raised>");
    }
    // The app is new in the set only; the caller decides when to save it. The name is set while
    // the ID is still an ordinary one, which matters for a test that later gives the app a system
    // ID, as a system app cannot be renamed.
    static TApplication* Added(TApplications* ASet, const QString& AName, TApplication* AParent) {
        auto* app = static_cast<TApplication*>(ASet->Add());
        app->SetName(AName);
        app->SetLabel(AName + QStringLiteral(" label"));
        app->SetKind(QStringLiteral("A"));
        if (AParent) app->SetParentApp(AParent);
        return app;
    }
    QTemporaryDir fHome;
};

TEST_F(ApplicationsE2ETest, AChildAppIsAddedUnderItsRootRenamedWithItsFolderAndDeleted) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("first"));

    TRef<TApplications> apps(new TApplications(writer.get()));
    TApplication* root = Added(apps.get(), QStringLiteral("Road"), nullptr);
    // The root is saved before the child, so the parent that the child's row names is already on
    // the server.
    root->Save();
    TApplication* child = Added(apps.get(), QStringLiteral("Road.Orders"), root);
    child->Save();
    const QString rootID = root->GetIDText();
    const QString childID = child->GetIDText();

    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("second"));
    TRef<TApplications> seen(new TApplications(reader.get()));
    // The condition limits the read to this one app, so other rows on the server do not disturb
    // the count.
    seen->Condition()->Where(QStringLiteral("SYS$APP.ID"), coEqual, TVariant(rootID));
    seen->Open();
    ASSERT_EQ(seen->Count(), 1);
    TApplication* seenRoot = seen->First();
    EXPECT_FALSE(seenRoot->GetParentApp());
    TApplications* children = seenRoot->Children();
    ASSERT_EQ(children->Count(), 1);
    TApplication* seenChild = children->First();
    EXPECT_EQ(seenChild->GetIDText(), childID);
    EXPECT_EQ(seenChild->GetName(), QStringLiteral("Road.Orders"));
    EXPECT_EQ(seenChild->GetAppClassName(), QStringLiteral("Orders"));
    EXPECT_EQ(seenChild->GetKind(), QStringLiteral("A"));
    EXPECT_EQ(seenChild->GetLabel(), QStringLiteral("Road.Orders label"));
    // The child gives back the very object whose Children() was asked, not a second copy of the
    // root.
    EXPECT_EQ(seenChild->GetParentApp().get(), static_cast<IApplication*>(seenRoot));

    // The child's files as the client caches them.
    const QString folder = seenChild->CacheDir();
    EXPECT_EQ(folder, reader->fAppsRootDir + QStringLiteral("Road/Orders/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile file(folder + QStringLiteral("index.mjs"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("export default class Orders {}\n");
    // Closing writes out the buffered text and frees the file, since a platform may refuse to move
    // a folder that holds an open file.
    file.close();

    seenChild->Edit();
    seenChild->SetName(QStringLiteral("Road.Invoices"));
    seenChild->Save();
    EXPECT_TRUE(QFile::exists(reader->fAppsRootDir + QStringLiteral("Road/Invoices/index.mjs")));
    EXPECT_FALSE(QFileInfo::exists(folder));
    // A new set in the writer's session has to read the row again, so the name it shows is the one
    // the reader saved.
    TRef<TApplications> renamed(new TApplications(writer.get()));
    renamed->Condition()->Where(QStringLiteral("SYS$APP.ID"), coEqual, TVariant(childID));
    renamed->Open();
    ASSERT_EQ(renamed->Count(), 1);
    EXPECT_EQ(renamed->First()->GetName(), QStringLiteral("Road.Invoices"));

    // An own reference keeps the record alive through its Delete, even when its set lets go of it.
    TRef<TApplication> held(seenChild);
    seenChild->Delete();
    EXPECT_FALSE(QFileInfo::exists(reader->fAppsRootDir + QStringLiteral("Road/Invoices")))
        << "its cached files went";
    renamed->Refresh(false);
    EXPECT_EQ(renamed->Count(), 0);
    seenRoot->Children()->Refresh(false);
    EXPECT_EQ(seenRoot->Children()->Count(), 0);
}

TEST_F(ApplicationsE2ETest, ASystemAppRefusesRenameAndDelete) {
    const TRef<TClientSession> first = Login(QStringLiteral("pc-first"));
    const std::unique_ptr<TSession> writer = Model(first.get(), QStringLiteral("first"));
    // Twenty-six zeros and six digits make an ID of 32 characters in the system range. It is
    // assigned after Added() has set the name, because the other order would be refused as a
    // rename.
    const QString systemID = QString(26, u'0') + QStringLiteral("80e2e1");
    TRef<TApplications> apps(new TApplications(writer.get()));
    TApplication* desk = Added(apps.get(), QStringLiteral("Road.Desk"), nullptr);
    desk->SetValueByName(QStringLiteral("ID"), systemID);
    desk->Save();

    const TRef<TClientSession> second = Login(QStringLiteral("pc-second"));
    const std::unique_ptr<TSession> reader = Model(second.get(), QStringLiteral("second"));
    TRef<TApplications> seen(new TApplications(reader.get()));
    seen->Condition()->Where(QStringLiteral("SYS$APP.ID"), coEqual, TVariant(systemID));
    seen->Open();
    ASSERT_EQ(seen->Count(), 1);
    TApplication* system = seen->First();
    EXPECT_TRUE(system->IsSystem());
    // The record is in edit mode, so the refusal comes from the system ID and not from a record
    // closed to changes. Cancel then ends the edit before the delete is tried.
    system->Edit();
    EXPECT_EQ(Error([&] { system->SetName(QStringLiteral("Road.Other")); }),
              QStringLiteral(
                  "You cannot rename system application Road.Desk because it is necessary for the proper "
                  "functioning of the system."));
    system->Cancel();
    EXPECT_EQ(Error([&] { system->Delete(); }),
              QStringLiteral(
                  "You cannot delete system application Road.Desk because it is necessary for the proper "
                  "functioning of the system."));
    // Reading again shows that neither refused call changed the row on the server.
    seen->Refresh(false);
    ASSERT_EQ(seen->Count(), 1) << "still on the server";
    EXPECT_EQ(seen->First()->GetName(), QStringLiteral("Road.Desk"));
}

} // namespace
