// The folder watcher on temporary folders: real inotify, the main thread's queue pumped as a
// console program's loop pumps it.
#include "Common/Common.FileSystemNotifier.h"
#include "Common/Common.MainThread.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TClock = std::chrono::steady_clock;
constexpr uint32_t SFilter = 0x5F;

bool PumpUntil(const std::function<bool()>& ADone, int AMs = 5000) {
    const auto end = TClock::now() + std::chrono::milliseconds(AMs);
    while (!ADone() && TClock::now() < end)
        TMainThread::CheckSynchronize(10);
    return ADone();
}

// The threads of this process named "WFS".
int WatcherThreads() {
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "WFS") ++count;
    }
    return count;
}

void Touch(const QString& APath) {
    const int fd = ::open(QFile::encodeName(APath).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << APath.toStdString();
    ::close(fd);
}

struct TSeen {
    int32_t Action;
    QString OldName;
    QString NewName;
    bool operator==(const TSeen&) const = default;
};

void PrintTo(const TSeen& ASeen, std::ostream* AOut) {
    *AOut << ASeen.Action << " old=\"" << ASeen.OldName.toStdString() << "\" new=\"" << ASeen.NewName.toStdString()
          << '"';
}

class FileSystemNotifierTest : public ::testing::Test {
public:
    TRef<IFileSystemNotifier> Watch(const QString& AFolder, bool ASubTree = false, bool ASuspended = false) {
        return TRef<IFileSystemNotifier>(new TWFS(
            AFolder, SFilter, ASubTree, ASuspended,
            [this](IFileSystemNotifier*, const TInfoCallback& AInfo) {
                EXPECT_TRUE(TMainThread::IsMainThread());
                Folders.push_back(AInfo.Folder);
                Seen.push_back({AInfo.Action, AInfo.OldFileName, AInfo.NewFileName});
                if (OnChange) OnChange(AInfo);
            },
            [this](IFileSystemNotifier*) {
                EXPECT_TRUE(TMainThread::IsMainThread());
                ++Errors;
            }));
    }
    bool SeenHas(const TSeen& AEntry) const { return std::find(Seen.begin(), Seen.end(), AEntry) != Seen.end(); }
    // Waits until the watcher sees a marker file made again and again, so that what the test
    // does next is watched (the worker adds its watch on a thread of its own).
    void Ready(const QString& AFolder) {
        const QString marker = AFolder + QStringLiteral("/ready");
        for (int i = 0; i < 100 && !SeenHas({1, {}, QStringLiteral("ready")}); ++i) {
            QFile::remove(marker);
            Touch(marker);
            PumpUntil([&] { return SeenHas({1, {}, QStringLiteral("ready")}); }, 50);
        }
        ASSERT_TRUE(SeenHas({1, {}, QStringLiteral("ready")}));
        Seen.clear();
    }

    QTemporaryDir Dir;
    std::vector<TSeen> Seen;
    std::vector<QString> Folders;
    std::function<void(const TInfoCallback&)> OnChange;
    int Errors = 0;
};

TEST_F(FileSystemNotifierTest, ReportsAddedChangedAndRemovedFilesByTheirTrimmedNames) {
    const TRef<IFileSystemNotifier> watcher = Watch(Dir.path());
    EXPECT_EQ(watcher->Folder(), Dir.path() + u'/') << "the folder gets its trailing delimiter";
    EXPECT_EQ(watcher->Filter(), SFilter);
    EXPECT_FALSE(watcher->SubTree());
    Ready(Dir.path());
    const QString path = Dir.filePath(QStringLiteral(" spaced.txt "));
    const struct {
        const char* step;
        std::function<void()> act;
        TSeen expected;
    } rows[] = {
        {"created", [&] { Touch(path); }, {1, {}, QStringLiteral("spaced.txt")}},
        {"written",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::Append));
             file.write("more");
         },
         {3, {}, QStringLiteral("spaced.txt")}},
        {"attributes", [&] { ::chmod(QFile::encodeName(path).constData(), 0600); }, {3, {}, QStringLiteral("spaced.txt")}},
        {"removed", [&] { QFile::remove(path); }, {2, {}, QStringLiteral("spaced.txt")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        Seen.clear();
        row.act();
        EXPECT_TRUE(PumpUntil([&] { return SeenHas(row.expected); })) << ::testing::PrintToString(Seen);
    }
    for (const QString& folder : Folders)
        EXPECT_EQ(folder, Dir.path() + u'/');
    EXPECT_EQ(Errors, 0);
}

TEST_F(FileSystemNotifierTest, PairsTheHalvesOfARenameAlsoAcrossBatches) {
    const TRef<IFileSystemNotifier> watcher = Watch(Dir.path());
    Ready(Dir.path());
    Touch(Dir.filePath(QStringLiteral("a.txt")));
    ASSERT_TRUE(PumpUntil([&] { return SeenHas({1, {}, QStringLiteral("a.txt")}); }));
    Seen.clear();
    QFile::rename(Dir.filePath(QStringLiteral("a.txt")), Dir.filePath(QStringLiteral("b.txt")));
    ASSERT_TRUE(PumpUntil([&] { return Seen.size() >= 2; }));
    EXPECT_EQ(Seen[0], (TSeen{4, {}, QStringLiteral("a.txt")}));
    EXPECT_EQ(Seen[1], (TSeen{5, QStringLiteral("a.txt"), QStringLiteral("b.txt")}));

    // While the main thread delivers the creation of "go", the kernel queues 135 creations and a
    // rename: the worker's buffer takes 136 events of this size, so the rename's new half is read
    // in the next batch.
    Seen.clear();
    bool queued = false;
    OnChange = [&](const TInfoCallback& AInfo) {
        if (queued || AInfo.NewFileName != u"go") return;
        queued = true;
        for (int i = 0; i < 135; ++i)
            Touch(Dir.filePath(QStringLiteral("f%1").arg(i, 3, 10, QChar(u'0'))));
        QFile::rename(Dir.filePath(QStringLiteral("b.txt")), Dir.filePath(QStringLiteral("c.txt")));
    };
    Touch(Dir.filePath(QStringLiteral("go")));
    ASSERT_TRUE(PumpUntil([&] { return SeenHas({5, QStringLiteral("b.txt"), QStringLiteral("c.txt")}); }))
        << ::testing::PrintToString(std::vector<TSeen>(Seen.end() - std::min<size_t>(Seen.size(), 3), Seen.end()));
    EXPECT_TRUE(SeenHas({4, {}, QStringLiteral("b.txt")}));
}

TEST_F(FileSystemNotifierTest, WatchesSubfoldersOnlyWhenAsked) {
    QDir(Dir.path()).mkdir(QStringLiteral("sub"));
    for (const bool subTree : {false, true}) {
        SCOPED_TRACE(subTree);
        Seen.clear();
        const TRef<IFileSystemNotifier> watcher = Watch(Dir.path(), subTree);
        Ready(Dir.path());
        Touch(Dir.filePath(QStringLiteral("sub/inner.txt")));
        Touch(Dir.filePath(QStringLiteral("outer.txt")));
        ASSERT_TRUE(PumpUntil([&] { return SeenHas({1, {}, QStringLiteral("outer.txt")}); }));
        EXPECT_EQ(SeenHas({1, {}, QStringLiteral("sub/inner.txt")}), subTree);
        QFile::remove(Dir.filePath(QStringLiteral("sub/inner.txt")));
        QFile::remove(Dir.filePath(QStringLiteral("outer.txt")));
        QFile::remove(Dir.filePath(QStringLiteral("ready")));
    }
}

TEST_F(FileSystemNotifierTest, TheLastOutsideReferenceEndsTheWorkerAndFreesTheWatcher) {
    // The workers of earlier tests end on their own time.
    ASSERT_TRUE(PumpUntil([] { return WatcherThreads() == 0; }));
    const int before = 0;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watching = alive;
    TRef<IFileSystemNotifier> watcher(new TWFS(
        Dir.path(), SFilter, false, false, [alive](IFileSystemNotifier*, const TInfoCallback&) {}, nullptr));
    alive.reset();
    ASSERT_TRUE(PumpUntil([&] { return WatcherThreads() == before + 1; }));
    TRef<IFileSystemNotifier> second = watcher;
    second.Reset();
    EXPECT_FALSE(watching.expired()) << "another reference still holds it";
    watcher.Reset();
    EXPECT_TRUE(PumpUntil([&] { return watching.expired() && WatcherThreads() == before; }, 1000))
        << "one wake-up ends the worker, which lets the watcher go";
}

TEST_F(FileSystemNotifierTest, ASuspendedWatcherWatchesNothingUntilStartedAndGoesAtOnce) {
    // The workers of earlier tests end on their own time.
    ASSERT_TRUE(PumpUntil([] { return WatcherThreads() == 0; }));
    const int before = 0;
    auto alive = std::make_shared<int>(0);
    std::weak_ptr<int> watching = alive;
    {
        TRef<IFileSystemNotifier> idle(new TWFS(
            Dir.path(), SFilter, false, true, [alive](IFileSystemNotifier*, const TInfoCallback&) {}, nullptr));
        alive.reset();
        EXPECT_EQ(WatcherThreads(), before);
    }
    EXPECT_TRUE(watching.expired());

    const TRef<IFileSystemNotifier> watcher = Watch(Dir.path(), false, true);
    Touch(Dir.filePath(QStringLiteral("early")));
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(Seen.empty());
    watcher->Start();
    Ready(Dir.path());
    watcher->Stop();
    Touch(Dir.filePath(QStringLiteral("late")));
    PumpUntil([] { return false; }, 200);
    EXPECT_TRUE(Seen.empty()) << "a stopped watcher reports nothing";
}

TEST_F(FileSystemNotifierTest, FailuresGoToTheErrorCallbackAndEndTheWatch) {
    const struct {
        const char* name;
        std::function<void(FileSystemNotifierTest&, const QString&)> fail;
    } rows[] = {
        {"a folder that does not exist", [](FileSystemNotifierTest&, const QString&) {}},
        {"the folder removed while watched",
         [](FileSystemNotifierTest& ATest, const QString& AFolder) {
             ATest.Ready(AFolder);
             QDir(AFolder).removeRecursively();
         }},
        {"a callback that raises",
         [](FileSystemNotifierTest& ATest, const QString& AFolder) {
             ATest.Ready(AFolder);
             ATest.OnChange = [](const TInfoCallback&) { throw Exception(QStringLiteral("refused")); };
             Touch(AFolder + QStringLiteral("/raise"));
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Errors = 0;
        OnChange = nullptr;
        const QString folder = Dir.filePath(QString::fromLatin1(row.name).replace(u' ', u'_'));
        if (row.name != rows[0].name) QDir().mkpath(folder);
        const int before = WatcherThreads();
        const TRef<IFileSystemNotifier> watcher = Watch(folder);
        row.fail(*this, folder);
        EXPECT_TRUE(PumpUntil([&] { return Errors == 1; }));
        EXPECT_TRUE(PumpUntil([&] { return WatcherThreads() <= before; })) << "the worker ended";
    }
}

TEST_F(FileSystemNotifierTest, AnOverflowOfTheKernelsQueueIsReportedAsAChangeOfTheFolder) {
    QFile limit(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_TRUE(limit.open(QIODevice::ReadOnly));
    const int events = limit.readAll().trimmed().toInt() + 100;
    const TRef<IFileSystemNotifier> watcher = Watch(Dir.path());
    Ready(Dir.path());
    Touch(Dir.filePath(QStringLiteral("a")));
    Touch(Dir.filePath(QStringLiteral("b")));
    bool flooded = false;
    OnChange = [&](const TInfoCallback&) {
        if (flooded) return;
        flooded = true;
        // Alternating files: the kernel merges only repeats of the same event.
        const QByteArray a = QFile::encodeName(Dir.filePath(QStringLiteral("a")));
        const QByteArray b = QFile::encodeName(Dir.filePath(QStringLiteral("b")));
        for (int i = 0; i < events; ++i)
            ::chmod((i % 2 ? a : b).constData(), i % 4 < 2 ? 0600 : 0644);
    };
    EXPECT_TRUE(PumpUntil([&] { return SeenHas({3, {}, {}}); }, 10000));
    EXPECT_EQ(Errors, 0);
}

} // namespace
