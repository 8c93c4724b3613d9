// The web files of apps: versions, plain files and packed bundles from the built-in archive of a
// started server object, unpacked into the web cache of the temporary folder.
#include "server/tests/AppsTestSupport.h"

#include "Common/Common.Security.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QString SSiteID = QStringLiteral("5E000000000000000000000000000001");
const QString SCurrent = QStringLiteral("5E0000000000000000000000000000C1");
const QString SWorking = QStringLiteral("5E0000000000000000000000000000D1");
const QString SBobID = QStringLiteral("B0000000000000000000000000000073");

class WebRetrieveTest : public TAppServerTest {
protected:
    // Gives the app two version rows and makes SCurrent its version. SWorking plays no part until
    // a test checks the app out to it.
    void SetUp() override {
        TAppServerTest::SetUp();
        AddApp(SSiteID, QStringLiteral("Site"));
        Sql(QStringLiteral("update SYS$DATA set VER = '%1' where ID = '%2'").arg(SCurrent, SSiteID));
        for (const QString& version : {SCurrent, SWorking})
            Sql(QStringLiteral("insert into SYS$DATA$V (ID, VER, MAJOR, MINOR, VERC, VERCD) values ('%1', "
                               "'%2', 1, 0, '%1', current_timestamp)")
                    .arg(SSiteID, version));
        // The cache outlives a test and the version ids are the same in each one, so a folder left
        // by an earlier test could be taken for this one's.
        QDir(CacheRoot()).removeRecursively();
    }

    static QString CacheRoot() { return Environment().fTempDir + QStringLiteral("webcache/"); }

    struct TRetrieved {
        // 0 for an unknown app, 1 for a known app without such a file, 2 when FileName names the
        // file to serve.
        int16_t Result;
        QString AppID, FileName;
        // Reads the file at the time of the call, not of the request, so call it before anything
        // replaces the cached folder.
        QByteArray Content() const { return ReadFile(FileName); }
    };
    TRetrieved Retrieve(IServerSession* ASession, const QString& AApp, const QString& APath,
                        bool ACheck = false) {
        TRetrieved r;
        // Filled beforehand so that an empty text afterwards proves that WebRetrieve cleared it,
        // and did not merely leave it alone.
        r.AppID = r.FileName = QStringLiteral("stale");
        r.Result = ASession->WebRetrieve(nullptr, AApp, APath, ACheck, r.AppID, r.FileName);
        return r;
    }
};

} // namespace

TEST_F(WebRetrieveTest, ACheckedOutAppIsServedFromItsWorkingVersion) {
    AddFile(SCurrent, QStringLiteral("index.html"), "current");
    AddFile(SWorking, QStringLiteral("index.html"), "working");
    const TRef<IServerSession> root = RootSession();
    TRetrieved r = Retrieve(root.get(), QStringLiteral("Site"), QStringLiteral("index.html"));
    EXPECT_EQ(r.Result, 2);
    EXPECT_EQ(r.AppID, SSiteID);
    EXPECT_EQ(r.Content(), "current");
    // Status and working version are changed behind the running session, and its very next request
    // has to follow them.
    Sql(QStringLiteral("update SYS$DATA set STATUS = 1, WVER = '%1' where ID = '%2'").arg(SWorking, SSiteID));
    r = Retrieve(root.get(), QStringLiteral("Site"), QStringLiteral("index.html"));
    EXPECT_EQ(r.Result, 2);
    EXPECT_EQ(r.Content(), "working");
}

TEST_F(WebRetrieveTest, ABundleIsUnpackedIntoTheVersionsCacheAndNoEntryLeavesIt) {
    // From the version's folder, "../evil.txt" would land in webcache/ and "js/../../../evil2.txt"
    // one level higher, in the temporary folder.
    AddFile(SCurrent, QString(),
            Bundle({{"css/site.css", "body{}"},
                    {"../evil.txt", "evil"},
                    {"js/../../../evil2.txt", "evil"},
                    {"index.html", "packed"}}),
            2);
    const TRef<IServerSession> root = RootSession();
    const QString folder = CacheRoot() + SCurrent + u'/';
    TRetrieved r = Retrieve(root.get(), QStringLiteral("Site"), QStringLiteral("css/site.css"));
    EXPECT_EQ(r.Result, 2);
    EXPECT_EQ(r.FileName, folder + QStringLiteral("css/site.css"));
    EXPECT_EQ(r.Content(), "body{}");
    // One request unpacks the whole bundle, not just the file it asks for. This entry comes after
    // the two that lead outside: they are passed over and the rest is still unpacked.
    EXPECT_EQ(ReadFile(folder + QStringLiteral("index.html")), "packed");
    for (const QString& outside :
         {CacheRoot() + QStringLiteral("evil.txt"), Environment().fTempDir + QStringLiteral("evil.txt"),
          Environment().fTempDir + QStringLiteral("evil2.txt")})
        EXPECT_FALSE(QFile::exists(outside)) << outside.toStdString();
    // The staging folder went into place: nothing else is left beside the version's folder.
    EXPECT_EQ(QDir(CacheRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{SCurrent});

    // A path out of the folder names no file; the bundle's row then counts as not found.
    r = Retrieve(root.get(), QStringLiteral("Site"), QStringLiteral("../") + SCurrent + QStringLiteral("/x"));
    EXPECT_EQ(r.Result, 1);
    EXPECT_TRUE(r.FileName.isEmpty());

    // A bundle changed in the version takes the place of what was unpacked before.
    Sql(QStringLiteral("delete from SYS$DATA$F where VER = '%1'").arg(SCurrent));
    // The version keeps its id, so the id alone cannot tell whether the unpacked folder is still
    // up to date.
    AddFile(SCurrent, QString(), Bundle({{"css/site.css", "body{color:red}"}}), 2);
    r = Retrieve(root.get(), QStringLiteral("Site"), QStringLiteral("css/site.css"));
    EXPECT_EQ(r.Content(), "body{color:red}");
    // The folder is replaced as a whole, not written over: a file that the new bundle lacks has to
    // be gone.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("index.html")));
    // Hidden entries are listed as well, so a leftover folder whose name starts with a dot would
    // show.
    EXPECT_EQ(QDir(CacheRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{SCurrent});
}

TEST_F(WebRetrieveTest, RequestsUnpackingOneBundleAtOnceNeverMeetHalfAFolder) {
    AddFile(SCurrent, QString(), Bundle({{"css/site.css", "body{}"}, {"index.html", "packed"}}), 2);
    std::vector<std::thread> requests;
    std::atomic<int> served{0};
    // Each thread gets a session of its own, opened here on the test's thread and held by the
    // lambda until the thread is done with it.
    for (int64_t i = 0; i < 4; ++i)
        requests.emplace_back([&, session = RootSession(20 + i)] {
            for (int n = 0; n < 5; ++n) {
                const TRetrieved r =
                    Retrieve(session.get(), QStringLiteral("Site"), QStringLiteral("index.html"));
                // The content is read right after the answer, while other threads may still be
                // unpacking, so a file that is missing or half written leaves the count short of 4
                // * 5 = 20.
                if (r.Result == 2 && r.Content() == "packed") ++served;
            }
        });
    for (std::thread& request : requests)
        request.join();
    EXPECT_EQ(served.load(), 20);
    // Whichever request put its folder in place, the others must not leave theirs behind.
    EXPECT_EQ(QDir(CacheRoot()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{SCurrent});
}

TEST_F(WebRetrieveTest, UnknownAppsAndMissingFilesGiveNoFile) {
    AddFile(SCurrent, QStringLiteral("index.html"), "current");
    const TRef<IServerSession> root = RootSession();
    TRetrieved r = Retrieve(root.get(), QStringLiteral("nosuch"), QStringLiteral("index.html"));
    EXPECT_EQ(r.Result, 0);
    EXPECT_TRUE(r.AppID.isEmpty());
    EXPECT_TRUE(r.FileName.isEmpty());
    r = Retrieve(root.get(), QStringLiteral("Site"), QStringLiteral("other.html"));
    EXPECT_EQ(r.Result, 1);
    // The app was found even though the file was not, so its id is still reported.
    EXPECT_EQ(r.AppID, SSiteID);
    EXPECT_TRUE(r.FileName.isEmpty());
}

TEST_F(WebRetrieveTest, TheAccessRightIsCheckedOnlyWhenAsked) {
    // Otherwise bob could open the app through the access that everyone has, and the refusal below
    // would not come.
    WithdrawEveryonesAppAccess();
    AddFile(SCurrent, QStringLiteral("index.html"), "current");
    AddUser(SBobID, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    const TRef<IServerSession> bob = UserSession(6, QStringLiteral("bob"), QStringLiteral("bob-pw"));
    // Without the check the file is served to a user who has no right to the app, so a caller that
    // wants rights applied has to pass true.
    EXPECT_EQ(Retrieve(bob.get(), QStringLiteral("Site"), QStringLiteral("index.html")).Result, 2);
    QString id, file;
    // A missing right is reported by an exception and not by one of the result numbers.
    EXPECT_THROW(
        bob->WebRetrieve(nullptr, QStringLiteral("Site"), QStringLiteral("index.html"), true, id, file),
        EAccessDenied);
    // The right is given on the class of apps, not on this one app, and the session already open
    // has to honour it without a new login.
    Sql(QStringLiteral("insert into SYS$GRANTEE_RIGHTS (GRANTEE, ID) values ('%1', '%2')")
            .arg(SBobID, QString::fromUtf16(SAppClassID)));
    EXPECT_EQ(Retrieve(bob.get(), QStringLiteral("Site"), QStringLiteral("index.html"), true).Result, 2);
}
