// The viewers on the web engine through the real file view of a client of the real server program,
// under Xvfb: viewer records of SYS$VIEWER name quorvane.viewer.pdf and quorvane.viewer.ie, which
// the view loads from "viewers/" beside the tests; the PDF viewer shows a PDF of QPdfWriter, and the
// web viewer shows an app's address, answered by an app of the server (its run() the page, its file
// the page's relative script) through the view's content script on the real engine; the web
// viewer's search through the view's find dialog, and a Word document of a "docx" record shown as
// the suite's PDF (when soffice is there).
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"
#include "desktop/plugins/viewers/tests/ViewersWebSupport.h"

#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "desktop/ui/documents/UI.FileView.h"
#include "desktop/ui/framework/UI.FindTextDlg.h"

#include "Client/model/Client.Applications.h"
#include "Client/model/Client.Files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QWebEngineView>

namespace {

using namespace UITests;
using namespace ViewersTests;

using WebViewersE2ETest = TDocumentsE2ETest;

QWebEngineView* WebViewOf(QWidget& AHost, const char* APanel) {
    auto* panel = AHost.findChild<QWidget*>(QString::fromLatin1(APanel));
    return panel ? panel->findChild<QWebEngineView*>(QStringLiteral("WebView")) : nullptr;
}

TEST_F(WebViewersE2ETest, ThePdfRecordShowsTheDocumentInThePdfViewersPage) {
    AddViewer(QStringLiteral("pdf"), QStringLiteral("quorvane.viewer.pdf"));
    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetFilePath(WritePdf(Folder, QStringLiteral("letter.pdf"), {QStringLiteral("first"), QStringLiteral("second")}));
    QWebEngineView* web = WebViewOf(*view, "TPDFView");
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(WaitFor(web, QStringLiteral("document.body && document.body.dataset.state || ''"), QStringLiteral("shown")));
    EXPECT_EQ(web->url().scheme(), QStringLiteral("quorvane-viewer"));
    EXPECT_EQ(Evaluate(web, QStringLiteral("document.querySelectorAll('canvas').length")).toInt(), 2) << "one per page";
    const TRef<IFileViewerControl> control = view->GetControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->Operations(), 70u);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}

TEST_F(WebViewersE2ETest, AnAppOfTheServerAnswersThePageAndItsRelativeScript) {
    AddViewer(QStringLiteral("html"), QStringLiteral("quorvane.viewer.ie"));
    Client->JSEngineCreate();
    Client->JSContextCreate(false);
    const TRef<TApplications> apps(new TApplications(Client->Session()));
    auto* app = static_cast<TApplication*>(apps->Add());
    app->SetName(QStringLiteral("Shop"));
    app->SetLabel(QStringLiteral("Shop"));
    app->SetKind(QStringLiteral("A"));
    app->Files()->Add(QStringLiteral("index.mjs"),
                      TextFileOf(QStringLiteral("Shop/index.mjs"),
                                 "export class Shop { run() { return '<html><head><script src=\"hello.js\"></script>"
                                 "</head><body>the shop</body></html>'; } }\n"));
    app->Files()->Add(QStringLiteral("hello.js"),
                      TextFileOf(QStringLiteral("Shop/hello.js"), "document.title = 'Hello from the shop';\n"));
    app->Save();

    const std::unique_ptr<TFileView> view = NewFileView();
    // The view of the kind "html" shows the app's address; it never reaches the network.
    view->SetKind(QStringLiteral("html"));
    view->SetFilePath(QStringLiteral("http://127.0.0.1:9/app/Shop/"));
    QWebEngineView* web = WebViewOf(*view, "TIEView");
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return web->title() == QStringLiteral("Hello from the shop"); }, 60000))
        << web->title().toStdString() << " at " << web->url().toString().toStdString();
    EXPECT_EQ(Evaluate(web, QStringLiteral("document.body.textContent")).toString(), QStringLiteral("the shop"));
    // A file the app does not have fails its request.
    Evaluate(web, QStringLiteral("const s = document.createElement('script'); s.onerror = function () { window.missing = 'failed'; }; "
                                 "s.onload = function () { window.missing = 'loaded'; }; s.src = 'missing.js'; "
                                 "document.head.appendChild(s); 0"));
    EXPECT_TRUE(WaitFor(web, QStringLiteral("String(window.missing)"), QStringLiteral("failed")));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}

TEST_F(WebViewersE2ETest, TheFileViewsFindDialogSearchesTheWebViewersPage) {
    AddViewer(QStringLiteral("html"), QStringLiteral("quorvane.viewer.ie"));
    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetFilePath(FileWith(Folder, QStringLiteral("notes.html"),
                               "<html><body><p>The shop opens at nine.</p><p>Shopping ends at six.</p></body></html>"));
    QWebEngineView* web = WebViewOf(*view, "TIEView");
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(WaitFor(web, QStringLiteral("document.readyState"), QStringLiteral("complete")));
    // The repeat-search command opens the find dialog while nothing was searched yet.
    EXPECT_FALSE(view->FindNext(QString()));
    TFindTextDialog* dialog = FindTextDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    dialog->chkMatchWholeWord->setChecked(true);
    QTest::keyClicks(dialog->edTextToFind->lineEdit(), QStringLiteral("shop"));
    QTest::mouseClick(dialog->btnNext, Qt::LeftButton);
    EXPECT_EQ(view->FindText(), QStringLiteral("shop"));
    // The whole word is there; as a part of "Shopping" only, it would not be.
    EXPECT_TRUE(view->FindNext(QString()));
    EXPECT_TRUE(view->FindPrev(QString()));
    view->SetWholeWord(true);
    view->FindClose();
    dialog->edTextToFind->setEditText(QString());
    QTest::keyClicks(dialog->edTextToFind->lineEdit(), QStringLiteral("shopp"));
    QTest::mouseClick(dialog->btnNext, Qt::LeftButton);
    EXPECT_FALSE(view->FindNext(QString()));
    HideFindTextDialog();
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}

TEST_F(WebViewersE2ETest, TheDocxRecordShowsTheWordDocumentAsTheSuitesPdf) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) GTEST_SKIP() << "soffice is missing";
    const QString word = WordDocument(Folder, QStringLiteral("memo"), "Quorvane memo");
    ASSERT_FALSE(word.isEmpty());
    AddViewer(QStringLiteral("docx"), QStringLiteral("quorvane.viewer.ie"));
    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetFilePath(word);
    QWebEngineView* web = WebViewOf(*view, "TIEView");
    ASSERT_NE(web, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return web->url().path().endsWith(QStringLiteral(".pdf")); }, 120000))
        << web->url().toString().toStdString();
    const TRef<ITextFinder> finder = view->ViewerInstanceTextFinder();
    ASSERT_TRUE(finder);
    EXPECT_TRUE(WaitUntil([&] { return finder->FindNext(QStringLiteral("memo")); }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join(u'|').toStdString();
}

} // namespace
