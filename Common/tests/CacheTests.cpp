// Tests of the clients' cache folders: what a clear keeps, the excluded folders, symbolic links
// never followed, the clean passes.
#include "Common/Common.Cache.h"
#include "Common/Common.Settings.h"
#include "Common/tests/TestHome.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds small folder trees in a temporary directory and checks what a cache clear or a cleaning
// pass leaves of them. A direct clear works on a given root and reports whether all of it went;
// the watch tests register paths with an enabled cache and then run its cleaner by hand. Files
// that wait for removal are also marked in the settings, which the fixture reads to follow a mark
// from its setting to its end. The cache must be enabled before a watch is added, as the cleaner
// exists only while it is.
class CacheTest : public ::testing::Test {
protected:
    // The X characters are replaced by random ones, so tests do not share a folder. It is declared
    // before the cache and therefore destroyed after it.
    QTemporaryDir fDir{TestHome().Path(QStringLiteral("cache-XXXXXX"))};
    TCache fCache;

    QString Path(const QString& relative) const { return fDir.path() + u'/' + relative; }
    // Creates missing parent folders as well. A failed open ends this helper only, not the test
    // that called it.
    void MakeFile(const QString& relative, bool readOnly = false) const {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("data");
        file.close();
        // Permissions change last, because a read-only file could not be opened for writing.
        if (readOnly) QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
    }
    // Opens the settings anew for each question. The mark is a value whose name is the full path,
    // so the path must be spelled as it was when the watch was added.
    static bool Marked(const QString& path) {
        return MakeRef<TSettings>(QStringLiteral("cache"), nullptr)
            ->GetSettings(QStringLiteral("ForRemoval"))
            ->ValueExists(path);
    }
};

} // namespace

TEST_F(CacheTest, ClearWithoutForceKeepsWritableFilesAndTheirFolders) {
    // The letters set the order: a is handled before b, whose file stays, and c comes after it.
    MakeFile(QStringLiteral("root/a/readonly.txt"), true);
    MakeFile(QStringLiteral("root/b/keep.txt"));
    MakeFile(QStringLiteral("root/c/later.txt"), true);
    // False means that something was left behind.
    EXPECT_FALSE(fCache.ClearCacheDirectories(Path(QStringLiteral("root")), false));
    // A read-only file goes even without force, and so does its emptied folder.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("root/a"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("root/b/keep.txt"))));
    // Once something stays, the folders after it are left alone.
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("root/c/later.txt"))));

    // The same root with a slash at the end. Force also takes the writable file, and the root
    // itself goes once it is empty.
    EXPECT_TRUE(fCache.ClearCacheDirectories(Path(QStringLiteral("root/")), true));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("root"))));
    // An empty path is refused with an exception before anything is removed, even with force.
    EXPECT_THROW(fCache.ClearCacheDirectories(QString(), true), EAssertionFailed);
}

TEST_F(CacheTest, ExcludedFoldersAndTheFoldersAboveThemSurvive) {
    MakeFile(QStringLiteral("root/classes/def.xml"));
    MakeFile(QStringLiteral("root/a/x.bin"));
    // The case and the closing slash differ from the real folder on purpose; the check below
    // matches it in yet another spelling.
    fCache.Exclude(Path(QStringLiteral("ROOT/classes/")));
    EXPECT_TRUE(fCache.IsExcluded(Path(QStringLiteral("root/Classes"))));
    // Even force does not touch the excluded folder, so root cannot be removed and the result is
    // false, although the folder beside it goes.
    EXPECT_FALSE(fCache.ClearCacheDirectories(Path(QStringLiteral("root")), true));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("root/classes/def.xml"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("root/a"))));
}

TEST_F(CacheTest, SymbolicLinksAreRemovedNeverFollowed) {
    MakeFile(QStringLiteral("outside/precious.txt"));
    QDir().mkpath(Path(QStringLiteral("root")));
    // Puts a link to a folder outside the root into the root. Following it would delete the
    // precious file.
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("outside")), Path(QStringLiteral("root/link"))));
    EXPECT_TRUE(fCache.ClearCacheDirectories(Path(QStringLiteral("root")), true));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("root"))));
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("outside/precious.txt"))));
}

TEST_F(CacheTest, PassesCleanWatchesAndMarkedFiles) {
    // Added while the cache is still disabled.
    fCache.AddWatch(Path(QStringLiteral("ignored")), false, true, 0);
    fCache.Clear(); // a disabled cache does nothing
    fCache.SetEnabled(true);
    ASSERT_NE(fCache.WatchedCleaner(), nullptr);

    MakeFile(QStringLiteral("watched/old/file.txt"));
    MakeFile(QStringLiteral("watched/top.txt"));
    MakeFile(QStringLiteral("lifetime/new.txt"));
    MakeFile(QStringLiteral("gone/x.txt"), true);
    // The three folders differ in their last two arguments. With true the folder stays and is
    // emptied, with false it goes as well; a lifetime of 0 lets new files go at once, while 0xFFFF
    // protects them.
    fCache.AddWatch(Path(QStringLiteral("watched")), false, true, 0);
    fCache.AddWatch(Path(QStringLiteral("lifetime")), false, true, 0xFFFF);
    fCache.AddWatch(Path(QStringLiteral("gone")), false, false, 0);

    // A file that cannot go yet (here a folder stands in its place) stays marked.
    const QString blocked = Path(QStringLiteral("blocked"));
    MakeFile(QStringLiteral("blocked/inner.txt"));
    MakeFile(QStringLiteral("released.txt"));
    // Registered as a file although a folder stands there, so the removal fails and the mark has
    // to survive.
    fCache.AddWatch(blocked, true, false, 0);
    fCache.AddWatch(Path(QStringLiteral("released.txt")), true, false, 0);
    EXPECT_TRUE(Marked(blocked));

    fCache.WatchedCleaner()->CleanUp(false);
    // The folder itself remains, but its file and its subfolder are gone.
    EXPECT_TRUE(QDir(Path(QStringLiteral("watched"))).isEmpty());
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("lifetime/new.txt"))));
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("gone"))));
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("released.txt"))));
    // The mark is dropped together with the file, otherwise later passes would look for it again.
    EXPECT_FALSE(Marked(Path(QStringLiteral("released.txt"))));
    EXPECT_TRUE(Marked(blocked));

    // The folder must go first, as a file cannot be created under a name that a folder holds.
    QDir(blocked).removeRecursively();
    MakeFile(QStringLiteral("blocked"));
    // The cleaner's own pass may have dropped the mark while nothing stood at the path.
    fCache.AddWatch(blocked, true, false, 0);
    fCache.WatchedCleaner()->CleanUp(false);
    EXPECT_FALSE(QFile::exists(blocked));
    EXPECT_FALSE(Marked(blocked));

    // A forced pass takes what the lifetime still protects.
    fCache.WatchedCleaner()->CleanUp(true);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("lifetime/new.txt"))));
    // Disabling takes the cleaner away, so a pointer to it must not be kept past this call.
    fCache.SetEnabled(false);
    EXPECT_EQ(fCache.WatchedCleaner(), nullptr);
}
