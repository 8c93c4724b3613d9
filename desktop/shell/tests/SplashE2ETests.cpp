// The splash's download against the real server program: a developer's apps fetched into the cache
// on the splash's own thread while the window shows the app being fetched, one file that the server
// cannot deliver skipped, and the first-launch line on the first download of a machine only.
#include "desktop/ui/tests/UIE2EClient.h"
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/UI.Splash.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"
#include "Client/model/Client.Grantees.h"

#include "Common/Common.Security.h"
#include "Common/Common.Settings.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

namespace {

using namespace e2e;

const QString SDevPassword = QStringLiteral("E2e-dev-Pw-8830");
const QString SFirstLaunch =
    QStringLiteral("This is the app\u2019s first launch. Initialization may take a few moments.");

// Every text a label showed, in order, each once in a row.
struct TLabelSpy : QObject {
    QLabel* Label = nullptr;
    QStringList Seen;
    bool eventFilter(QObject*, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Paint && (Seen.isEmpty() || Seen.last() != Label->text()))
            Seen << Label->text();
        return false;
    }
};

class SplashE2ETest : public TServerTest {
protected:
    void SetUp() override {
        SetUpKind = TSetUp::Classes;
        TServerTest::SetUp();
        if (HasFatalFailure()) return;
        fRoot = UITests::LoggedInClient(*Server);
        ASSERT_TRUE(fRoot->GetIsLoggedUser());
    }
    void TearDown() override {
        fRoot.reset();
        TServerTest::TearDown();
    }
    // A developer's client on the test's server.
    std::unique_ptr<TYRClient> Developer() {
        const QString devID = QStringLiteral("E2E0000000000000000000000000A0D2");
        AddUser(*LoggedIn(*Server, QStringLiteral("root"), Server->RootPassword), devID,
                QStringLiteral("developer"), QStringLiteral("d@e.x"), SDevPassword);
        fRoot->Session()->Server()->GranteeRelationAdd(devID, QString::fromLatin1(DevelopersGroupID));
        auto client = std::make_unique<TYRClient>(
            [] { return TRef<ISession>(MakeRef<TClientSession>().get()); }, TErrorCallback());
        EXPECT_TRUE(client->Login(QStringLiteral("127.0.0.1:%1").arg(Server->SocketPort),
                                  QStringLiteral("developer"), SDevPassword, QStringLiteral("quor.vane.cv"),
                                  true));
        EXPECT_TRUE(client->GetIsDeveloperMode());
        return client;
    }
    // An app of three files, one in a folder; ALost names the one whose stored content the server
    // then loses (its row stays, its retrieval fails).
    void SaveApp(const QString& AName, const QString& ALost = {}) {
        TRef<TApplications> apps(new TApplications(fRoot->Session()));
        TApplication* app = UITests::SaveAppOfThreeFiles(*apps, AName, fSources.path());
        if (ALost.isEmpty()) return;
        UITests::LoseStoredContent(*Server, app->Files()->GetByName(ALost)->ArchiveID());
    }
    // The local copies of the app's top-level files, by name: whether each is in the cache.
    static QMap<QString, bool> Cached(TYRClient& AClient, const QString& AName) {
        QMap<QString, bool> cached;
        TRef<TApplications> apps(new TApplications(AClient.Session()));
        apps->Open();
        TApplication* app = apps->GetByName(AName);
        if (!app) return cached;
        TDocumentFiles* files = app->Files();
        files->Open();
        for (int32_t i = 0; i < files->Count(); ++i)
            cached.insert(files->Get(i)->GetName(), QFileInfo::exists(files->Get(i)->Path()));
        return cached;
    }
    // A splash's download, the status lines and the top line it showed.
    struct TShown {
        QStringList Status;
        QStringList Top;
    };
    static TShown Download(TYRClient& AClient) {
        TSplash splash(false);
        splash.show();
        TLabelSpy status, top;
        status.Label = splash.lblStatus;
        top.Label = splash.lblStatusTop;
        splash.lblStatus->installEventFilter(&status);
        splash.lblStatusTop->installEventFilter(&top);
        splash.DownloadApps(&AClient);
        EXPECT_TRUE(splash.isEnabled());
        EXPECT_TRUE(splash.lblDeveloperMode->isVisible());
        EXPECT_TRUE(splash.lblStatus->text().isEmpty());
        return {status.Seen, top.Seen};
    }

    QTemporaryDir fSources;
    std::unique_ptr<TYRClient> fRoot;
};

TEST_F(SplashE2ETest, AFileThatFailsDoesNotStopTheDownloadOfTheOthersAndTheApps) {
    SaveApp(QStringLiteral("Road.Shop"), QStringLiteral("index.mjs"));
    SaveApp(QStringLiteral("Road.Stock"));
    ASSERT_FALSE(HasFatalFailure());
    const std::unique_ptr<TYRClient> client = Developer();
    const TShown shown = Download(*client);
    for (const char* line : {"Downloading \r\nRoad.Shop app...", "Downloading \r\nRoad.Stock app..."})
        EXPECT_TRUE(shown.Status.contains(QLatin1String(line))) << shown.Status.join(u'|').toStdString();

    // The lost file is missing; the files after it and the next app came all the same.
    const QMap<QString, bool> all{{QStringLiteral("index.mjs"), true},
                                  {QStringLiteral("readme.txt"), true},
                                  {QStringLiteral("lib"), true}};
    QMap<QString, bool> shop = all;
    shop[QStringLiteral("index.mjs")] = false;
    EXPECT_EQ(Cached(*client, QStringLiteral("Road.Shop")), shop);
    EXPECT_EQ(Cached(*client, QStringLiteral("Road.Stock")), all);
}

TEST_F(SplashE2ETest, TheFirstDownloadOfAMachineShowsTheFirstLaunchLineOnce) {
    SaveApp(QStringLiteral("Road.Shop"));
    const std::unique_ptr<TYRClient> client = Developer();
    EXPECT_TRUE(Download(*client).Top.contains(SFirstLaunch));
    EXPECT_FALSE(V2Bool(
        Settings()->GetSettings(QStringLiteral("Login"))->ValueDefault(QStringLiteral("first-start"), true),
        true));
    const TShown again = Download(*client);
    EXPECT_FALSE(again.Top.contains(SFirstLaunch)) << again.Top.join(u'|').toStdString();
    EXPECT_TRUE(again.Status.contains(QStringLiteral("Downloading \r\nRoad.Shop app...")));
}

} // namespace
