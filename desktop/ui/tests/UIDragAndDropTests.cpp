// Drag and drop of files with real QMimeData, drag events and the offscreen clipboard: the paths a
// list keeps, the document-file format written and read back, the drop target's answers to each
// step of a drag, a drop of the client's own data object handed on to the GUI thread after the
// event, the data object that fills itself on request, and one whole drag from a widget to another.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.DragAndDrop.h"

#include "Client/tests/ClientFilesTestSupport.h"

#include "Common/Common.Environment.h"
#include "Common/Common.Exception.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QTest>
#include <QUrl>

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace UITests;

namespace {

// Checks both ends of a file drag, for the most part without a pointer: mime data goes onto the
// clipboard or into hand-made drag events, and a list of recorded steps shows which handlers ran
// in which order. Strings builds the path and step lists that are compared. DropFixture's target
// answers through callbacks steered by the fixture's fields. A drop of TFilesDragAndDropDataObject
// is finished later from the event loop, so those tests wait for its end signal or for
// PendingDrops to reach zero. The last test starts this program again on an X server of its own
// and drags there with simulated mouse events.
QStringList Strings(std::initializer_list<const char*> ATexts) {
    QStringList list;
    for (const char* text : ATexts)
        list << QString::fromUtf8(text);
    return list;
}

// The bytes of "quorvane.file" for a JSON text: UTF-16, NUL-terminated.
QByteArray DocumentFileBytes(const QString& AJSON) {
    // The count takes in the terminator that utf16() guarantees, at two bytes a unit: "[]" gives 6
    // bytes and an empty text gives 2. QByteArray copies them, so the result does not depend on
    // the string.
    return QByteArray(reinterpret_cast<const char*>(AJSON.utf16()), (AJSON.size() + 1) * 2);
}

// The result belongs to the caller, who here passes it on to the clipboard.
QMimeData* FileList(const QStringList& APaths) {
    auto* data = new QMimeData();
    QList<QUrl> urls;
    // A text with a colon is taken as a complete URL, anything else as a local path; a local path
    // that contains a colon cannot be given through this helper.
    for (const QString& path : APaths)
        urls << (path.contains(u':') ? QUrl(path) : QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

QString CacheRoot() {
    return Environment().fCacheRootDir;
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST(DragAndDropPaths, AFolderKeepsOutWhatLiesInsideItAfterIt) {
    struct Row {
        const char* Name;
        QStringList Paths;
        QStringList Kept;
    };
    // The comparison ignores case and depends on order: a folder removes only what comes after it
    // in the list. It must match up to a slash, so /h/doc removes /h/doc/x but keeps /h/docs.
    const Row rows[] = {
        {"folder then a file inside in other case", Strings({"/h/Docs", "/h/docs/Plan.TXT"}),
         Strings({"/h/Docs"})},
        {"the file before its folder", Strings({"/h/docs/plan.txt", "/h/Docs"}),
         Strings({"/h/docs/plan.txt", "/h/Docs"})},
        {"a folder with a trailing slash", Strings({"/h/docs/", "/h/docs/a/b"}), Strings({"/h/docs/"})},
        {"a name that only begins like the folder", Strings({"/h/doc", "/h/docs", "/h/doc/x"}),
         Strings({"/h/doc", "/h/docs"})},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ExcludePathsInFolders(row.Paths), row.Kept) << row.Name;
}

TEST(DragAndDropPaths, TheClipboardsFileListGivesItsLocalFilesThinned) {
    QGuiApplication::clipboard()->setMimeData(
        FileList(Strings({"/h/docs", "https://example.org/a.txt", "/h/docs/a.txt", "/h/b.txt"})));
    // Two of the four go for different reasons: the web address is no local file, and
    // /h/docs/a.txt lies inside the folder listed before it.
    EXPECT_EQ(CopyFilesFromClipboard(), Strings({"/h/docs", "/h/b.txt"}));
    // The clipboard is shared by the whole process, so each test empties it for the next one.
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(CopyFilesFromClipboard().isEmpty());
}

// ---------------------------------------------------------------------------------------------
// The document-file format

struct DocumentFilesFixture : ClientFilesTests::FilesFixture {
    void SetUp() override {
        // Must run first, because the session used below comes from the base fixture.
        FilesFixture::SetUp();
        // The local copies lie in the client's cache, where a read-back keeps their paths.
        session->fCacheRootDir = CacheRoot();
    }
};

TEST_F(DocumentFilesFixture, TheFormatHoldsEachFileWithItsMembersInOrderAFolderBeforeItsContents) {
    // The third argument of a row comes back as FLAGS in the JSON, 0x0A for docs/a.txt.
    TDataRecord* record =
        Stored(false, {Row("f1", "docs", 1), Row("f2", "docs/a.txt", 0x0A), Row("f3", "top.txt")});
    TDocumentFiles* files = record->Files();
    std::vector<TDocumentFile*> selected;
    selected.reserve(size_t(files->Count()));
    for (int32_t i = 0; i < files->Count(); ++i)
        selected.push_back(files->Get(i));

    int calls = 0;
    // The clipboard takes ownership of the object, whose callback refers to local variables here.
    // It is therefore cleared at the end of the test, before those go.
    auto* data = new TFilesDragAndDropDataObject(nullptr, [&](TDocumentFileObjects& AArray) {
        ++calls;
        AddDocumentFileObjects(selected, AArray);
    });
    QGuiApplication::clipboard()->setMimeData(data);
    const QByteArray bytes = QGuiApplication::clipboard()->mimeData()->data(QLatin1String(CF_YRDOCUMENTFILE));
    // Checked before the text is read, because fromUtf16 without a length runs until it finds the
    // terminator.
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.right(2), QByteArray(2, '\0')) << "NUL-terminated UTF-16";
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()));
    EXPECT_FALSE(text.contains(u' ')) << "compact JSON";

    rapidjson::Document parsed;
    const QByteArray utf8 = text.toUtf8();
    parsed.Parse(utf8.constData(), utf8.size());
    ASSERT_TRUE(parsed.IsArray());
    const QStringList members = Strings({"ID", "CLS", "DOC", "VER", "NAME", "BUILD", "HASH", "SIZE", "FLAGS",
                                         "LWT", "SHASH", "SDAT", "ARCHID", "PATH", "LINKC", "LINKD"});
    QStringList names;
    for (const auto& item : parsed.GetArray()) {
        QStringList keys;
        // The parsed object is walked in the order of the text, so this compares the order of the
        // members as well as their names.
        for (const auto& member : item.GetObject())
            keys << QString::fromUtf8(member.name.GetString());
        EXPECT_EQ(keys, members);
        names << QString::fromUtf8(item["NAME"].GetString());
    }
    EXPECT_EQ(names, Strings({"docs", "docs/a.txt", "top.txt"}));
    const auto& a = parsed[1];
    EXPECT_STREQ(a["CLS"].GetString(), "LETTER");
    EXPECT_STREQ(a["DOC"].GetString(), "d1");
    EXPECT_EQ(a["BUILD"].GetInt(), 3);
    EXPECT_EQ(a["FLAGS"].GetInt(), 0x0A);
    EXPECT_STREQ(a["LWT"].GetString(), "2024-05-06T07:08:09.010Z");
    EXPECT_EQ(QString::fromUtf8(a["PATH"].GetString()),
              files->GetByName(QStringLiteral("docs/a.txt"))->Path());

    // Read back, the paths in the cache stay; the data object asked its callback once.
    std::unique_ptr<TDocumentFileObjects> back = GetDocumentFilesFromClipboard();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Size(), 3u);
    EXPECT_EQ(QString::fromUtf8((*back)[1]["PATH"].GetString()),
              files->GetByName(QStringLiteral("docs/a.txt"))->Path());
    // The raw bytes and the read-back were two requests for the format, and both were served by
    // one call.
    EXPECT_EQ(calls, 1);
    QGuiApplication::clipboard()->clear();
}

TEST(DragAndDropDocumentFiles, TheClipboardAnswersWhichDocumentsItsFilesBelongTo) {
    auto* data = new QMimeData();
    data->setData(QLatin1String(CF_YRDOCUMENTFILE),
                  DocumentFileBytes(
                      QStringLiteral("[{\"ID\":\"f1\",\"DOC\":\"d1\"},{\"ID\":\"f2\",\"DOC\": \"d2\"}]")));
    QGuiApplication::clipboard()->setMimeData(data);
    EXPECT_TRUE(ClipboardHasDocumentFiles());
    // The argument names a document to leave out: the answer is false as soon as one of the files
    // belongs to it, and true for d3, which owns none of them. Without an argument only the
    // presence of document files counts.
    EXPECT_FALSE(ClipboardHasDocumentFiles(QStringLiteral("d1")));
    EXPECT_FALSE(ClipboardHasDocumentFiles(QStringLiteral("d2")))
        << "found with the blank after the colon too";
    EXPECT_TRUE(ClipboardHasDocumentFiles(QStringLiteral("d3")));
    QGuiApplication::clipboard()->clear();
}

TEST(DragAndDropDocumentFiles, AMissingFormatOrATextThatIsNoArrayGivesNone) {
    struct Row {
        const char* Name;
        const char* JSON; // none: the format is missing
    };
    const Row rows[] = {{"no format", nullptr},
                        {"an object", "{\"ID\":\"f1\"}"},
                        {"not JSON", "[{\"ID\":"},
                        {"an empty text", ""}};
    for (const Row& row : rows) {
        auto* data = new QMimeData();
        // Gives the clipboard some content in each row, so that the row without the format is not
        // just an empty clipboard.
        data->setText(QStringLiteral("plain text"));
        if (row.JSON)
            data->setData(QLatin1String(CF_YRDOCUMENTFILE), DocumentFileBytes(QString::fromUtf8(row.JSON)));
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(GetDocumentFilesFromClipboard(), nullptr) << row.Name;
        // A format holding nothing but the terminator counts as no document files, like a missing
        // one. The two rows with unusable text are only required to give no list.
        if (!row.JSON || !*row.JSON) {
            EXPECT_FALSE(ClipboardHasDocumentFiles()) << row.Name;
            EXPECT_FALSE(ClipboardHasDocumentFiles(QStringLiteral("d1"))) << row.Name;
        }
    }
    QGuiApplication::clipboard()->clear();
}

TEST(DragAndDropDocumentFiles, APathOutsideTheCacheIsEmptiedOnTheWayIn) {
    const QString inside = CacheRoot() + QStringLiteral("Classes/LETTER/d1/a.txt");
    // The third path starts with the text of the cache folder and leaves it through "..", so
    // comparing beginnings alone would let it pass; the path has to be resolved first. Entries
    // with a refused path stay in the list and lose only their PATH.
    const QString json =
        QStringLiteral("[{\"ID\":\"f1\",\"PATH\":\"%1\"},{\"ID\":\"f2\",\"PATH\":\"/etc/passwd\"},"
                       "{\"ID\":\"f3\",\"PATH\":\"%2\"}]")
            .arg(inside, CacheRoot() + QStringLiteral("../../.ssh/id_rsa"));
    QMimeData data;
    data.setData(QLatin1String(CF_YRDOCUMENTFILE), DocumentFileBytes(json));
    std::unique_ptr<TDocumentFileObjects> files = GetDocumentFilesFromDataObject(&data);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(QString::fromUtf8((*files)[0]["PATH"].GetString()), inside);
    EXPECT_STREQ((*files)[1]["PATH"].GetString(), "");
    EXPECT_STREQ((*files)[2]["PATH"].GetString(), "") << "a path that climbs out of the cache";
}

// ---------------------------------------------------------------------------------------------
// The drop target

struct DropFixture : ::testing::Test {
    // Declared before the target, which is given its address, so it is destroyed after the target.
    QWidget control;
    QStringList steps;
    QStringList dropped;
    bool accept = true;
    // The answer the enter and over handlers give; the drop handler answers a move regardless of
    // it.
    TDropEffect chosen = TDropEffect::deCopy;
    bool raise = false;
    std::unique_ptr<TDropTarget> target;
    QMimeData data;
    // What the drag carries: the plain file list unless a test drags something else.
    QMimeData* carried = &data;
    QThread* handlerThread = nullptr;
    bool handlerSawAsync = false;

    void SetUp() override {
        control.resize(200, 100);
        data.setUrls({QUrl::fromLocalFile(QStringLiteral("/h/a.txt")),
                      QUrl(QStringLiteral("https://example.org/b")),
                      QUrl::fromLocalFile(QStringLiteral("/h/c.txt"))});
        target = std::make_unique<TDropTarget>(
            nullptr, &control,
            [this](TDropTarget* ASender, TDropEffect& AEffect, Qt::KeyboardModifiers AShift, int X, int Y) {
                steps << QStringLiteral("drop %1 %2,%3 shift=%4")
                             .arg(int(AEffect))
                             .arg(X)
                             .arg(Y)
                             .arg(AShift.testFlag(Qt::ShiftModifier));
                dropped = ASender->GetFileNames();
                handlerThread = QThread::currentThread();
                handlerSawAsync = ASender->GetAsyncOperation() != nullptr;
                // Thrown after the step is recorded, so the list shows the drop even when the
                // handler fails.
                if (raise) throw Exception(QStringLiteral("Checkout the document before replacing a file!"));
                // Differs on purpose from the copy that the tests expect the source to hear.
                AEffect = TDropEffect::deMove;
            },
            [this](TDropTarget*, bool& AAccept) {
                steps << QStringLiteral("accept %1").arg(AAccept);
                // The value comes in as true, which the recorded "accept 1" shows, and the
                // handler's answer replaces it.
                AAccept = accept;
            },
            [this](TDropTarget*, TDropEffect& AEffect) {
                steps << QStringLiteral("enter %1").arg(int(AEffect));
                AEffect = chosen;
            },
            [this](TDropTarget*, TDropEffect& AEffect, int X, int Y) {
                steps << QStringLiteral("over %1 %2,%3").arg(int(AEffect)).arg(X).arg(Y);
                AEffect = chosen;
            },
            [this](TDropTarget*) { steps << QStringLiteral("leave"); });
    }
    // Each step answers whether the event was accepted and the action it set; the source proposes
    // a move every time.
    std::pair<bool, Qt::DropAction> Enter() {
        // sendEvent delivers at once, so the target's answer can be read from the event as soon as
        // it returns.
        QDragEnterEvent event(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, carried, Qt::LeftButton,
                              Qt::NoModifier);
        event.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(&control, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    std::pair<bool, Qt::DropAction> Over(QPoint AAt) {
        QDragMoveEvent event(AAt, Qt::CopyAction | Qt::MoveAction, carried, Qt::LeftButton, Qt::NoModifier);
        event.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(&control, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    std::pair<bool, Qt::DropAction> Drop(QPoint AAt) {
        // Only the drop carries Shift, so "shift=1" in a step shows that the keys were taken from
        // the drop event itself.
        QDropEvent event(AAt, Qt::CopyAction | Qt::MoveAction, carried, Qt::LeftButton, Qt::ShiftModifier);
        event.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(&control, &event);
        return {event.isAccepted(), event.dropAction()};
    }
};

TEST_F(DropFixture, ADropReachesTheHandlerWithItsPathsAndTheSourceHearsCopy) {
    EXPECT_TRUE(control.acceptDrops());
    // Enter and over must pass this move on to the source, while the drop below still answers
    // copy.
    chosen = TDropEffect::deMove;
    EXPECT_EQ(Enter(), std::make_pair(true, Qt::MoveAction));
    EXPECT_EQ(Over(QPoint(40, 30)), std::make_pair(true, Qt::MoveAction));
    EXPECT_EQ(Drop(QPoint(41, 31)), std::make_pair(true, Qt::CopyAction))
        << "copy, whatever the handler chose";
    // The handlers start from the same effect here as in the tests where the chosen one is a copy,
    // so the answer of one step is not the starting value of the next.
    EXPECT_EQ(steps, Strings({"accept 1", "enter 1", "over 1 40,30", "drop 1 41,31 shift=1"}))
        << "a drop from elsewhere is handled before its event returns";
    EXPECT_EQ(dropped, Strings({"/h/a.txt", "/h/c.txt"}));
    EXPECT_EQ(target->PendingDrops(), 0);
    EXPECT_FALSE(handlerSawAsync);
}

// The client's own data object: the drop event returns at once with copy, its contents are made,
// and the handler runs later on the GUI thread with the drop's effect, keys, point and paths; the
// operation then ends, successfully unless the handler raised.
TEST_F(DropFixture, AnOwnDataObjectsDropIsHandedOnAndHandledOnTheGuiThreadAfterTheEvent) {
    int contents = 0;
    // The callback type is spelled out to pick the constructor that takes paths; the object can
    // also be built from a function that fills document files.
    TFilesDragAndDropDataObject own(nullptr, TFilesDragAndDropDataObjectFilePathsCallback([] {
                                        return Strings({"/h/a.txt", "/h/b.txt"});
                                    }),
                                    [&] { ++contents; });
    // On without being asked for, and the reason why the drops below are handed on.
    EXPECT_TRUE(own.GetAsyncMode());
    carried = &own;
    QSignalSpy ended(&own, &TFilesDragAndDropDataObject::OperationEnded);
    const struct {
        const char* name;
        bool raises;
        bool succeeded;
    } rows[] = {{"a handler that works", false, true}, {"a handler that raises", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        raise = row.raises;
        steps.clear();
        handlerThread = nullptr;
        ended.clear();
        Enter();
        EXPECT_EQ(Drop(QPoint(41, 31)), std::make_pair(true, Qt::CopyAction));
        EXPECT_EQ(steps, Strings({"accept 1", "enter 1"})) << "the handler has not run when the event returns";
        EXPECT_EQ(target->PendingDrops(), 1);
        // The counter is not reset between the rows: the object makes its contents for the first
        // drop and reuses them for the second, so the count stays at 1.
        EXPECT_EQ(contents, 1) << "the contents are made once, when the operation starts";
        // Runs the event loop in which the handed-on handler gets its turn. The signal comes after
        // a raising handler too, so both rows end here.
        ASSERT_TRUE(ended.wait(5000));
        EXPECT_EQ(steps, Strings({"accept 1", "enter 1", "drop 1 41,31 shift=1"}));
        EXPECT_EQ(handlerThread, QThread::currentThread());
        EXPECT_TRUE(handlerSawAsync);
        EXPECT_EQ(dropped, Strings({"/h/a.txt", "/h/b.txt"}));
        // The signal's first argument tells whether the operation succeeded, and it is the only
        // sign of a failed handler, since the event was already accepted.
        EXPECT_EQ(ended.takeFirst().value(0).toBool(), row.succeeded);
        EXPECT_EQ(target->PendingDrops(), 0);
    }
}

// A target that goes before its handed-on drop is handled never runs it and ends the operation
// unsuccessfully; a data object that goes first (the drag's, once its loop ended) leaves the
// handler its files, read when the drop came.
TEST_F(DropFixture, AHandedOnDropOutlivesItsDataObjectButNotItsTarget) {
    auto own = std::make_unique<TFilesDragAndDropDataObject>(
        nullptr, TFilesDragAndDropDataObjectFilePathsCallback([] { return Strings({"/h/a.txt"}); }));
    carried = own.get();
    QSignalSpy ended(own.get(), &TFilesDragAndDropDataObject::OperationEnded);
    Enter();
    Drop(QPoint(1, 2));
    target.reset();
    // Checked without running the event loop: destroying the target ends the operation at once.
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended.first().value(0).toBool());
    // Gives a handler that was still queued the time to run, so that its absence from the steps
    // means something.
    QTest::qWait(200);
    EXPECT_EQ(steps, Strings({"accept 1", "enter 1"}));

    // Called by hand to build a new target on the same widget. The carried object is still the
    // test's own, and the old steps have to be cleared.
    SetUp();
    steps.clear();
    Enter();
    Drop(QPoint(1, 2));
    // Destroyed while the drop is still pending, so the handler can only use file names that were
    // read during the event. The fixture's pointer is then moved off the dead object.
    own.reset();
    carried = &data;
    EXPECT_TRUE(QTest::qWaitFor([&] { return target->PendingDrops() == 0; }, 5000));
    EXPECT_EQ(steps, Strings({"accept 1", "enter 1", "drop 1 1,2 shift=1"}));
    EXPECT_EQ(dropped, Strings({"/h/a.txt"}));
    EXPECT_FALSE(handlerSawAsync) << "no operation is left to end";
}

TEST_F(DropFixture, ARefusedDragHasNoEffectAndNoDrop) {
    accept = false;
    EXPECT_FALSE(Enter().first);
    EXPECT_FALSE(Over(QPoint(1, 1)).first);
    EXPECT_FALSE(Drop(QPoint(1, 1)).first);
    // The refusal is remembered: neither the move nor the drop asks again, and the enter handler
    // is not called at all.
    EXPECT_EQ(steps, Strings({"accept 1"}));
}

TEST_F(DropFixture, AnEnterHandlerSayingNoneRefusesTheDrag) {
    chosen = TDropEffect::deNone;
    EXPECT_FALSE(Enter().first);
}

TEST_F(DropFixture, AHandlerThatRaisesEndsThatDropAndTheNextOneWorks) {
    raise = true;
    Enter();
    // The exception stays inside the target and the event comes back refused. This differs from a
    // handed-on drop, whose event has returned with copy before its handler can raise.
    EXPECT_FALSE(Drop(QPoint(2, 3)).first);
    raise = false;
    steps.clear();
    EXPECT_EQ(Enter(), std::make_pair(true, Qt::CopyAction));
    EXPECT_EQ(Drop(QPoint(4, 5)), std::make_pair(true, Qt::CopyAction));
    EXPECT_EQ(steps, Strings({"accept 1", "enter 1", "drop 1 4,5 shift=1"}));
}

TEST_F(DropFixture, ALeftDragForgetsItsDataAndAStoppedTargetTakesNoDrops) {
    Enter();
    QDragLeaveEvent leave;
    QApplication::sendEvent(&control, &leave);
    // After a leave, a drop counts only if a new enter came before it.
    EXPECT_FALSE(Drop(QPoint(1, 1)).first) << "the drag left";
    target->SetAllowDrop(false);
    EXPECT_FALSE(control.acceptDrops());
    steps.clear();
    Enter();
    // A stopped target does not even ask its accept handler.
    EXPECT_TRUE(steps.isEmpty());
    target->SetAllowDrop(true);
    EXPECT_TRUE(Enter().first);
}

// ---------------------------------------------------------------------------------------------
// The data object and the drag

TEST(DragAndDropDataObject, ThePathsCallbackRunsOnceAndItsPathsAreThinned) {
    int calls = 0;
    TFilesDragAndDropDataObject data(nullptr, TFilesDragAndDropDataObjectFilePathsCallback([&] {
                                         ++calls;
                                         return Strings({"/h/docs", "/h/docs/a.txt", "/h/b.txt"});
                                     }));
    EXPECT_EQ(calls, 0) << "nothing before a request";
    // An object built from paths offers no document-file format.
    EXPECT_EQ(data.formats(), Strings({"text/uri-list"}));
    const QList<QUrl> expected{QUrl::fromLocalFile(QStringLiteral("/h/docs")),
                               QUrl::fromLocalFile(QStringLiteral("/h/b.txt"))};
    EXPECT_EQ(data.urls(), expected);
    EXPECT_EQ(data.urls(), expected);
    // Both requests for the URLs were served by one call, and the thinning was applied to its
    // result.
    EXPECT_EQ(calls, 1);
}

TEST(DragAndDropDataObject, WithoutPathsTheFilesCallbackRunsOnceAndItsPathsAreOffered) {
    int files = 0;
    int contents = 0;
    TFilesDragAndDropDataObject data(
        nullptr,
        [&](TDocumentFileObjects& AArray) {
            ++files;
            // The second file lies in the folder docs, so its path is left out of the URLs below
            // while its entry remains in the array.
            AArray.Parse(R"([{"ID":"f1","PATH":"/c/d1/docs"},{"ID":"f2","PATH":"/c/d1/docs/a.txt"},)"
                         R"({"ID":"f3","PATH":"/c/d1/b.txt"}])");
        },
        [&] { ++contents; });
    EXPECT_TRUE(data.hasFormat(QLatin1String(CF_YRDOCUMENTFILE)));
    EXPECT_TRUE(data.hasUrls());
    // A drop target may ask for the formats long before it wants data, so this question must not
    // start any costly work.
    EXPECT_EQ(files + contents, 0) << "asking which formats there are fills nothing";
    EXPECT_EQ(data.urls(), (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/c/d1/docs")),
                                        QUrl::fromLocalFile(QStringLiteral("/c/d1/b.txt"))}));
    EXPECT_EQ(contents, 1) << "the local copies are made before their URLs leave";
    (void)data.data(QLatin1String(CF_YRDOCUMENTFILE));
    (void)data.urls();
    // The format and the URLs were asked for again above; both are served from the one filled
    // array.
    EXPECT_EQ(files, 1);
    EXPECT_EQ(contents, 1);
}

TEST(DragAndDropDataObject, ContentsThatCannotBeMadeGiveNoData) {
    int calls = 0;
    TFilesDragAndDropDataObject data(
        nullptr, TFilesDragAndDropDataObjectFilePathsCallback([] { return Strings({"/h/a.txt"}); }), [&] {
            // Counted before the exception, so failed attempts are seen as well.
            ++calls;
            throw Exception(QStringLiteral("No such archive: A1"));
        });
    // The exception does not reach the caller. A failure is not remembered as done either, so the
    // next request calls the function again.
    EXPECT_TRUE(data.urls().isEmpty());
    EXPECT_TRUE(data.urls().isEmpty()) << "a second request tries again";
    EXPECT_EQ(calls, 2);
}

TEST(DragAndDropDataObject, DetachEventsKeepsThePathsAndDropsTheCallbacks) {
    int paths = 0;
    int contents = 0;
    QWidget owner;
    TFilesDragAndDropDataObject data(&owner, TFilesDragAndDropDataObjectFilePathsCallback([&] {
        ++paths;
        return Strings({"/h/a.txt"});
    }),
                                     [&] { ++contents; });
    // After this the object no longer needs its owner: the paths are fetched now, and the contents
    // function is let go without being called.
    data.DetachEvents();
    EXPECT_EQ(paths, 1) << "the pending paths are made while the owner is there";
    EXPECT_EQ(data.Control(), nullptr);
    EXPECT_EQ(data.urls(), QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/h/a.txt"))});
    EXPECT_EQ(contents, 0) << "dropped with the owner";
}

// An X server of the test's own (Xvfb), on the first free display.
class TXvfb {
public:
    // What the server writes on its standard error goes into ALog.
    explicit TXvfb(const QString& ALog) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // Leaving early keeps the process id at -1 and the display empty, which the destructor and
        // the caller both understand.
        if (program.isEmpty()) return;
        int ready[2];
        if (pipe(ready) != 0) return;
        const std::string path = program.toStdString();
        // The server picks a free display itself and writes its number to this end of the pipe
        // once it is ready, so no display number has to be guessed.
        const std::string fd = std::to_string(ready[1]);
        const QByteArray log = QFile::encodeName(ALog);
        // Everything the child needs is built before the fork, because a child of a process with
        // several threads should do little more than system calls before its exec. The array only
        // points at the strings, so they must live until then.
        std::vector<const char*> argv{path.c_str(),  "-displayfd", fd.c_str(), "-screen", "0",
                                      "1280x800x24", "-nolisten",  "tcp",      nullptr};
        fPid = fork();
        if (fPid == 0) {
            // The child closes only the reading end. The writing end has to stay open across the
            // exec, since the server reports through it.
            close(ready[0]);
            const int errors = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(errors, STDERR_FILENO);
            execv(argv[0], const_cast<char* const*>(argv.data()));
            // _exit skips the exit handlers and output buffers copied from the parent, which must
            // not run a second time in the child.
            _exit(127);
        }
        // Once the parent's copy is closed, a child that dies early closes the pipe, and the wait
        // below ends at once instead of after ten seconds.
        close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char number[16] = {};
        // One byte is held back, so the zero-filled buffer stays terminated. A reply of "5" and a
        // line break becomes ":5"; a timeout or an early end leaves the display empty.
        if (fPid > 0 && poll(&wait, 1, 10000) == 1 && read(ready[0], number, sizeof number - 1) > 0)
            fDisplay = u':' + QString::fromLatin1(number).trimmed();
        close(ready[0]);
    }
    ~TXvfb() {
        // Needed before the kill: a process id of -1 would send the signal to every process this
        // user may reach.
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        // Waits until the server is gone, which leaves no zombie and frees the display before
        // another one is started.
        waitpid(fPid, nullptr, 0);
    }
    // Empty when the server did not start.
    const QString& Display() const { return fDisplay; }

private:
    pid_t fPid = -1;
    QString fDisplay;
};

constexpr char SXvfbChild[] = "QUORVANE_UI_XVFB_CHILD";

void RealDrag();

// A whole drag on a real X server: the test runs itself again there (the platform of a process is
// fixed when it starts), and the drag runs in that child.
TEST(DragAndDropDrag, ADragFromOneWidgetDropsItsFilesOnTheOther) {
    // Comes first, so that the child goes straight to the drag and does not start a further server
    // and child.
    if (qEnvironmentVariableIsSet(SXvfbChild)) return RealDrag();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed (xvfb)";
    // A server of another test program may be going away on the display this one was given; the
    // child cannot reach it then, and a fresh server is tried.
    const QString log = TestOutputDir() + QStringLiteral("/xvfb.log");
    // Kept outside the loop, because the last attempt is judged after its server has gone.
    TToolResult child;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt has its own server, stopped at the end of the pass and on the break too.
        // The log is truncated at each start, so it describes the latest server only.
        const TXvfb server(log);
        ASSERT_FALSE(server.Display().isEmpty())
            << "Xvfb did not start: " << ClientFilesTests::Read(log).toStdString();
        TToolOptions options;
        options.Environment = {
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
            {QStringLiteral("DISPLAY"), server.Display()},
            {QLatin1String(SXvfbChild), QStringLiteral("1")},
            {QStringLiteral("LSAN_OPTIONS"),
             QStringLiteral("suppressions=" QUORVANE_SOURCE_DIR "/desktop/ui/tests/data/xcb.lsan.supp")}};
        // The message searched for below may be written to standard error, so both streams have to
        // end up in one output.
        options.MergeErrors = true;
        // Longer than the child's own limits, where Escape ends a stuck drag after 5 s and two
        // later waits take up to 5 s each, so the child can normally report its failure itself.
        options.TimeoutMs = 30000;
        child = RunTool(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=DragAndDropDrag.ADragFromOneWidgetDropsItsFilesOnTheOther")},
            options);
        // Only a failed connection is tried again; any other result, good or bad, ends the loop
        // and is judged below.
        if (!child.Output.contains("could not connect to display")) break;
    }
    EXPECT_TRUE(child.Succeeded()) << child.Output.toStdString() << ClientFilesTests::Read(log).toStdString();
    // A filter that matches no test also ends with success, so the count proves that the drag
    // really ran. The name in the filter must follow the name of this test.
    EXPECT_TRUE(child.Output.contains("[  PASSED  ] 1 test")) << child.Output.toStdString();
}

// Pressed on one widget, moved onto the other and released there.
void RealDrag() {
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    // Both widgets are created without a parent; the layout makes them children of the window,
    // which deletes them.
    auto* source = new QWidget();
    auto* drop = new QWidget();
    source->setMinimumSize(100, 100);
    drop->setMinimumSize(100, 100);
    layout->addWidget(source);
    layout->addWidget(drop);
    window.show();
    // The mouse events below need a window that is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QStringList received;
    TDropEffect handlerSaw = TDropEffect::deNone;
    TDropTarget target(nullptr, drop,
                       [&](TDropTarget* ASender, TDropEffect& AEffect, Qt::KeyboardModifiers, int, int) {
                           handlerSaw = AEffect;
                           received = ASender->GetFileNames();
                           AEffect = TDropEffect::deMove;
                       });
    int contents = 0;
    auto* data = new TFilesDragAndDropDataObject(source, TFilesDragAndDropDataObjectFilePathsCallback([] {
                                                     return Strings({"/h/a.txt", "/h/b.txt"});
                                                 }),
                                                 [&] { ++contents; });

    // The drag runs its own loop; the pointer moves and lets go from inside it.
    QWindow* handle = window.windowHandle();
    // The simulated events go to the window and not to the widgets, so both points are mapped into
    // its coordinates.
    const QPoint from = source->mapTo(&window, source->rect().center());
    const QPoint to = drop->mapTo(&window, drop->rect().center());
    // Queued before the drag starts, because Execute does not return until the drag is over. The
    // pointer arrives in steps, so the drop widget has been entered before the button is let go.
    QTimer::singleShot(50, [&] {
        QTest::mouseMove(handle, from + QPoint(20, 0));
        QTest::mouseMove(handle, to - QPoint(10, 0));
        QTest::mouseMove(handle, to);
        QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
    });
    // Cancels a drag whose release was lost; otherwise Execute would block until the parent gives
    // up on the child.
    QTimer::singleShot(5000, [&] { QTest::keyClick(handle, Qt::Key_Escape); });
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    // Becomes null when the object is deleted, which is how the test can see the end of an object
    // it no longer owns.
    const QPointer<TFilesDragAndDropDataObject> kept(data);
    const TDropEffect effect = TFilesDragAndDropSource::Execute(source, data);

    // The source hears copy although the handler answers a move, as with the hand-made events.
    EXPECT_EQ(effect, TDropEffect::deCopy);
    // The drop of the client's own data is handed on: the handler runs on its copy of the data,
    // and the drag goes with its data object.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 5000));
    EXPECT_EQ(handlerSaw, TDropEffect::deCopy);
    EXPECT_EQ(received, Strings({"/h/a.txt", "/h/b.txt"}));
    EXPECT_EQ(contents, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kept.isNull(); }, 5000)) << "the drag goes once the drop is handled";
}

} // namespace
