// The file view on the real server program: viewer records of SYS$VIEWER saved there choose the
// tests' recording viewers, which log every call; files in temporary folders, watched by inotify.
#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "desktop/ui/documents/UI.FileView.h"

#include "Client/model/Client.Applications.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using namespace UITests;

// Fixture for tests that drive a real file view and then judge it by the log its recording viewers
// leave behind. The usual order is to add a viewer record for a file type, create the view, set a
// path, and compare the logged calls. Clearing the log between steps limits a check to the calls
// made since then.
class FileViewE2ETest : public TDocumentsE2ETest {
protected:
    // The entries of the log that are not geometry.
    static QStringList Calls(const QString& ALibrary) {
        // Bounds calls depend on layout, so dropping them lets the tests compare complete call
        // lists in exact order.
        QStringList calls;
        for (const QString& line : ViewerLog(ALibrary))
            if (!line.contains(QLatin1String("SetBounds"))) calls << line;
        return calls;
    }
};

TEST_F(FileViewE2ETest, TheLimitForAutomaticLoadingIsInKiBAndAManualLoadWaitsForTheButton) {
    // The limit of 100 counts KiB: 100 * 1024 = 102400 bytes still loads, so the limit is
    // inclusive, while 101 * 1024 = 103424 bytes waits for the button.
    AddViewer(QStringLiteral("bin"), QStringLiteral("recording1"), 100);
    const std::unique_ptr<TFileView> view = NewFileView();
    const struct {
        const char* name;
        qint64 size;
        bool loads;
    } rows[] = {{"small.bin", 102400, true}, {"large.bin", 103424, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows share one view and one log, so the first row's calls have to go before the
        // second is judged.
        ClearViewerLog(QStringLiteral("recording1"));
        const QString path = FileOf(QLatin1String(row.name), row.size);
        view->SetFilePath(path);
        EXPECT_EQ(Calls(QStringLiteral("recording1")).contains(QStringLiteral("1 Open ") + path), row.loads);
        EXPECT_EQ(view->pnlManualLoad->isVisible(), !row.loads);
        // The text is expected in both rows, even while the panel that goes with it is hidden.
        EXPECT_EQ(view->lblManualLoad->text(), QStringLiteral("File is not loaded automatically due to its large size!"));
        if (row.loads) continue;
        // For the large file the click must do what setting the path did not: open the same path
        // and take the panel away.
        view->btnLoad->click();
        EXPECT_TRUE(Calls(QStringLiteral("recording1")).contains(QStringLiteral("1 Open ") + path));
        EXPECT_FALSE(view->pnlManualLoad->isVisible());
    }
}

TEST_F(FileViewE2ETest, ASecondTypeOfTheSameLibraryReusesTheViewerAndTheToolbarCallPrecedesEveryOpen) {
    AddViewer(QStringLiteral("txt"), QStringLiteral("recording1"));
    AddViewer(QStringLiteral("md"), QStringLiteral("recording1"));
    // Set before the view exists, because the expected log has the viewer told its theme right
    // after it is created and shown.
    TStyleUtils::IsThemeLight = false;
    const std::unique_ptr<TFileView> view = NewFileView();
    const QString text = FileOf(QStringLiteral("a.txt"), 10), notes = FileOf(QStringLiteral("b.md"), 10);
    view->SetFilePath(text);
    view->SetFilePath(notes);
    // The theme flag outlives the view, so it is put back before the checks; a failing ASSERT_NE
    // below would leave the test early and skip a later reset.
    TStyleUtils::IsThemeLight = true;
    // The whole list is compared, so an extra call fails as well. CreateViewer, SetTheme,
    // SetContentCallback and SetZoomMode appear once, for the txt file. Switching to the md file
    // opens an empty path, hides and shows the same viewer 1, and repeats only the toolbar call
    // before the new Open.
    EXPECT_EQ(Calls(QStringLiteral("recording1")),
              (QStringList{QStringLiteral("1 CreateViewer txt parent"), QStringLiteral("1 Show"),
                           QStringLiteral("1 SetTheme Dark"), QStringLiteral("1 SetContentCallback"),
                           QStringLiteral("1 SetZoomMode 4"), QStringLiteral("1 Call setToolbar args 1 (False)"),
                           QStringLiteral("1 Open ") + text, QStringLiteral("1 Open "), QStringLiteral("1 Hide"),
                           QStringLiteral("1 Show"), QStringLiteral("1 Call setToolbar args 1 (False)"),
                           QStringLiteral("1 Open ") + notes}));
    ASSERT_NE(view->ViewerInstance(), nullptr);
    EXPECT_EQ(view->ViewerInstance()->FilePath(), notes);
    // The viewer fills the control inside its border.
    EXPECT_EQ(ViewerLog(QStringLiteral("recording1")).filter(QStringLiteral("SetBounds")).last(),
              QStringLiteral("1 SetBounds 1 1 398 298"));

    ClearViewerLog(QStringLiteral("recording1"));
    // The viewer's answer comes back through Call, and the log below shows the empty argument list
    // arriving as "null 0 ()".
    EXPECT_EQ(V2Str(view->Call(QStringLiteral("print"), {})), QStringLiteral("print answered"));
    // Changing the toolbar must reach the viewer at once, without the file being opened again.
    view->SetShowToolbar(true);
    EXPECT_EQ(Calls(QStringLiteral("recording1")),
              (QStringList{QStringLiteral("1 Call print null 0 ()"), QStringLiteral("1 Call setToolbar args 1 (True)")}));
    try {
        // An error raised by the viewer has to leave Call as an Exception with its text unchanged;
        // reaching the next line means it was swallowed.
        view->Call(QStringLiteral("refuse"), {TVariant(1)});
        ADD_FAILURE() << "the refusal passed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("refused by the viewer"));
    }
}

TEST_F(FileViewE2ETest, TheZoomModeReachesEveryCachedViewer) {
    const QString libraries[] = {QStringLiteral("recording1"), QStringLiteral("recording2"), QStringLiteral("recording3")};
    const QString types[] = {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    // Three separate libraries are needed here, since types of one library share a viewer.
    for (int i = 0; i < 3; ++i)
        AddViewer(types[i], libraries[i]);
    const std::unique_ptr<TFileView> view = NewFileView();
    for (const QString& type : types)
        view->SetFilePath(FileOf(QStringLiteral("file.") + type, 5));
    // Creating a viewer already logs a SetZoomMode, so these entries are removed to make the count
    // of one below belong to the change alone.
    for (const QString& library : libraries)
        ClearViewerLog(library);
    view->SetZoomMode(fvzmFitToWidth);
    for (const QString& library : libraries)
        EXPECT_EQ(Calls(library).filter(QStringLiteral("SetZoomMode")).size(), 1) << library.toStdString();
    ASSERT_TRUE(view->GetControl());
    EXPECT_EQ(view->GetControl()->ZoomMode(), fvzmFitToWidth);
}

TEST_F(FileViewE2ETest, ATouchedFileOffersAReloadAlsoAfterTheSamePathWasSetAgain) {
    AddViewer(QStringLiteral("log"), QStringLiteral("recording1"));
    const std::unique_ptr<TFileView> view = NewFileView();
    const QString path = FileOf(QStringLiteral("shown.log"), 10);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Moving the time back 60 seconds ensures that the later append gives a clearly different
        // modification time, even where file times are coarse.
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    view->SetFilePath(path);
    // The same path again keeps the stored time.
    view->SetFilePath(path.toUpper());
    // Any change in the folder makes the view compare the shown file's time.
    FileOf(QStringLiteral("other.txt"), 3);
    // An absence cannot be polled for, so this waits a fixed time while the event loop runs and
    // can deliver the folder notification.
    QTest::qWait(200);
    EXPECT_FALSE(view->pnlReloadFile->isVisible()) << "the shown file did not change";
    {
        QFile file(path);
        // The block ends the file's life, which flushes and closes it before the wait for the
        // panel begins.
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("more");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->pnlReloadFile->isVisible(); }, 5000));
    // The name appears without its folder and in its original case, although the path was last set
    // in capitals.
    EXPECT_EQ(view->lblReloadFile->text(), QStringLiteral("File shown.log is changed."));
    EXPECT_EQ(view->btnReloadFile->text(), QStringLiteral("Reload"));
    ClearViewerLog(QStringLiteral("recording1"));
    view->btnReloadFile->click();
    EXPECT_FALSE(view->pnlReloadFile->isVisible());
    // A reload keeps the viewer: it opens an empty path, sends the toolbar state and opens the
    // file again, with no CreateViewer, Hide or Show.
    EXPECT_EQ(Calls(QStringLiteral("recording1")),
              (QStringList{QStringLiteral("1 Open "), QStringLiteral("1 Call setToolbar args 1 (False)"),
                           QStringLiteral("1 Open ") + path}));

    // Suspended previews ignore changes; the last of a pair of calls loads again.
    TFileView::EnablePreview(QStringLiteral("all"), false);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("again");
    }
    QTest::qWait(300);
    EXPECT_FALSE(view->pnlReloadFile->isVisible());
    ClearViewerLog(QStringLiteral("recording1"));
    // The key is matched regardless of case, so "ALL" ends the suspension begun with "all".
    TFileView::EnablePreview(QStringLiteral("ALL"), true);
    EXPECT_TRUE(view->GetEnablePreview());
    // Filtering on the full path leaves out an Open with an empty path, so exactly one real load
    // is counted.
    EXPECT_EQ(Calls(QStringLiteral("recording1")).filter(QStringLiteral("Open ") + path).size(), 1);
}

TEST_F(FileViewE2ETest, ContentRequestsAreAlwaysAnsweredAndErrorsReachTheSession) {
    AddViewer(QStringLiteral("htm"), QStringLiteral("recording1"));
    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetFilePath(FileOf(QStringLiteral("page.htm"), 4));
    // The three cases are an address that does not lead to an app, one that climbs out of the
    // app's folder with "..", and one naming an app that does not exist.
    const char* refused[] = {"https://host/nothing/here", "https://host/app/Some.App/../../etc/passwd",
                             "https://host/app/No.Such.App/index.html"};
    for (const char* path : refused) {
        SCOPED_TRACE(path);
        ClearViewerLog(QStringLiteral("recording1"));
        view->Call(QStringLiteral("content"), {TVariant(QString::fromLatin1(path))});
        // Exactly one completion with two nulls is expected per request, and it must be there as
        // soon as Call returns, since nothing waits for it.
        EXPECT_EQ(ViewerLog(QStringLiteral("recording1")).filter(QStringLiteral("Complete")),
                  QStringList{QStringLiteral("Complete null null")});
    }
    TFileView::TContentRequest request;
    ASSERT_TRUE(TFileView::ParseContentRequest(QStringLiteral("https://host/web/"), request));
    EXPECT_EQ(request.App, QStringLiteral("WEB"));
    // The address splits into the prefix WEB, the app Shop and the rest: App becomes "WEB.Shop",
    // AppClass "Shop", and "css//site.css" loses its doubled slash. In the parse above, the
    // lower-case "web" with nothing after it gives just "WEB".
    ASSERT_TRUE(TFileView::ParseContentRequest(QStringLiteral("https://host/WEB/Shop/css//site.css"), request));
    EXPECT_EQ(request.App, QStringLiteral("WEB.Shop"));
    EXPECT_EQ(request.AppClass, QStringLiteral("Shop"));
    EXPECT_EQ(request.File, QStringLiteral("css/site.css"));
    EXPECT_EQ(request.AppFolder, Environment().fAppsRootDir + QStringLiteral("WEB/Shop/"));

    view->Call(QStringLiteral("error"), {TVariant(int32_t(3)), TVariant(QStringLiteral("viewer failed"))});
    // Comparing the whole list also proves that the refused requests above added no error of their
    // own.
    EXPECT_EQ(Errors, QStringList{QStringLiteral("3 viewer failed")});
}

// The content script on the real engine: the view's own app answers its run() as an ".html" file
// and a file request with the file in the app's folder.
TEST_F(FileViewE2ETest, TheContentScriptRunsTheViewsAppOnTheEngineAndAnswersItsFiles) {
    AddViewer(QStringLiteral("htm"), QStringLiteral("recording1"));
    // The engine and its context must exist before a content request can run the app's script.
    Client->JSEngineCreate();
    Client->JSContextCreate(false);
    const TRef<TApplications> apps(new TApplications(Client->Session()));
    const auto source = [&](const QString& AName, const QByteArray& AText) {
        return TextFileOf(QStringLiteral("Shop/") + AName, AText);
    };
    auto* app = static_cast<TApplication*>(apps->Add());
    app->SetName(QStringLiteral("Shop"));
    app->SetLabel(QStringLiteral("Shop"));
    app->SetKind(QStringLiteral("A"));
    app->Files()->Add(QStringLiteral("index.mjs"),
                      source(QStringLiteral("index.mjs"), "export class Shop { run() { return '<p>the shop</p>'; } }\n"));
    app->Files()->Add(QStringLiteral("page.txt"), source(QStringLiteral("page.txt"), "in the app"));
    // The app is saved before the view is created, so its record is in place when the first
    // request names it.
    app->Save();

    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetOwnerApp(QStringLiteral("Shop"));
    view->SetFilePath(FileOf(QStringLiteral("page.htm"), 4));
    // Sends one content request and returns its completion line. The script may answer later, so
    // the log is polled for up to 10 seconds. The wait's result is ignored because a timeout
    // yields an empty string, which fails the caller's comparison.
    const auto answer = [&](const char* APath) {
        ClearViewerLog(QStringLiteral("recording1"));
        view->Call(QStringLiteral("content"), {TVariant(QString::fromLatin1(APath))});
        QStringList completed;
        (void)QTest::qWaitFor(
            [&] {
                completed = ViewerLog(QStringLiteral("recording1")).filter(QStringLiteral("Complete"));
                return !completed.isEmpty();
            },
            10000);
        return completed.value(0);
    };
    // An address that ends at the app runs its run() method. The name of the resulting file is not
    // fixed by the test, so only the start of the line and the part from ".html" on are checked.
    const QString page = answer("https://host/app/Shop/");
    EXPECT_TRUE(page.startsWith(u"Complete ")) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral(".html <p>the shop</p>"))) << page.toStdString();
    // Here the file is the app's own, so its full path is known and the line can be compared
    // exactly.
    const QString file = answer("https://host/app/Shop/page.txt");
    EXPECT_EQ(file, QStringLiteral("Complete ") + Environment().fAppsRootDir + QStringLiteral("Shop/page.txt in the app"));
    // A missing file must still complete with nulls; no completion at all would give an empty
    // string and fail.
    EXPECT_EQ(answer("https://host/app/Shop/missing.txt"), QStringLiteral("Complete null null"));
}

TEST_F(FileViewE2ETest, ASourceIsAFileAPathOrNothing) {
    AddViewer(QStringLiteral("txt"), QStringLiteral("recording1"));
    const std::unique_ptr<TFileView> view = NewFileView();
    const QString path = FileOf(QStringLiteral("source.txt"), 4);
    view->SetSource(TVariant(path));
    EXPECT_EQ(view->FilePath(), path);
    try {
        // The refusal comes as an exception, yet Source already holds the 5 afterwards, so a
        // caller that catches it does not get the old value back.
        view->SetSource(TVariant(int32_t(5)));
        ADD_FAILURE() << "a number was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("FileView.Source accepts only Record or RecordsView objects!"));
    }
    EXPECT_EQ(V2Int(view->Source(), 0), 5) << "the value is stored first";
    // An empty value clears the path and brings up the logo, here straight after a refused value,
    // which must not block the next assignment.
    view->SetSource(TVariant());
    EXPECT_TRUE(view->FilePath().isEmpty());
    EXPECT_TRUE(view->ImageLogo->isVisible());
}

} // namespace
