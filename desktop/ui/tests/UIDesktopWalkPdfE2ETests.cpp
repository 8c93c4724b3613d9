// The desktop walk's files-view step with the PDF viewer, under Xvfb on the xcb platform (the web
// engine finds no graphics on the offscreen one): a letter of the example with a PDF checked in,
// its files view, its versions, and the PDF picked there shown by quorvane.viewer.pdf in the file
// view beside them; the pictures are taken from the X server's screen, where the engine draws.
#include "desktop/ui/tests/UIDesktopWalkE2ESupport.h"

#include "desktop/plugins/viewers/tests/ViewersWebSupport.h"

#include <QScreen>
#include <QWebEngineView>

namespace {

using namespace DesktopWalkTests;

using DesktopWalkPdfE2ETest = DesktopWalkE2ETest;

// The pixels of the colour (each channel within 24) in the picture.
int PixelsOf(const QImage& APicture, const QColor& AColour) {
    int count = 0;
    for (int y = 0; y < APicture.height(); ++y)
        for (int x = 0; x < APicture.width(); ++x) {
            const QColor pixel = APicture.pixelColor(x, y);
            count += std::abs(pixel.red() - AColour.red()) <= 24 && std::abs(pixel.green() - AColour.green()) <= 24 &&
                     std::abs(pixel.blue() - AColour.blue()) <= 24;
        }
    return count;
}

// The letter's two-page PDF, checked in: the files view lists it and its version, and the PDF
// viewer's page shows both pages, each drawn on the screen with the page's blue block.
TEST_F(DesktopWalkPdfE2ETest, TheLettersPdfShowsInThePdfViewerOfItsFilesView) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "the web engine draws on a display";
    // A session that knows the installed classes.
    const std::unique_ptr<TYRClient> session = UITests::LoggedInClient(*Server);
    ASSERT_TRUE(session);
    TYRClient* client = session.get();
    AddViewer(client, QStringLiteral("pdf"), QStringLiteral("quorvane.viewer.pdf"));
    QTemporaryDir files;
    const QString pdf =
        ViewersTests::WritePdf(files, QStringLiteral("welcome.pdf"), {QStringLiteral("Dear Anna"), QStringLiteral("Yours, the board")});
    const TLetter letter = CheckedInLetter(client, QStringLiteral("Welcome letter"),
                                           {{QStringLiteral("welcome.pdf"), pdf, QStringLiteral("the letter")}});
    ASSERT_NE(letter.Record, nullptr);

    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        TLetterPane pane(client, letter.Record);
        pane.raise();
        pane.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
        EXPECT_EQ(pane.Names(), QStringList{QStringLiteral("welcome")});
        EXPECT_TRUE(pane.NewestVersion().startsWith(letter.Version() + QStringLiteral(" \u00B7 root")))
            << pane.NewestVersion().toStdString();

        pane.Pick(QStringLiteral("welcome"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return pane.FileView->ViewerInstance() != nullptr; }, 20000))
            << "the file view loads the PDF viewer";
        EXPECT_EQ(pane.FileView->File(), letter.Record->Files()->GetByName(QStringLiteral("welcome.pdf")));
        auto* web = pane.FileView->findChild<QWebEngineView*>(QStringLiteral("WebView"));
        ASSERT_NE(web, nullptr) << "the PDF viewer's page";
        ASSERT_TRUE(ViewersTests::WaitFor(web, QStringLiteral("document.body && document.body.dataset.state || ''"),
                                          QStringLiteral("shown"), 60000));
        EXPECT_EQ(ViewersTests::Evaluate(web, QStringLiteral("document.querySelectorAll('canvas').length")).toInt(), 2)
            << "one canvas per page";

        // What the screen shows of the viewer: the first page's blue block, drawn at the page's
        // scale, covers far more than a few pixels (an empty or failed page shows none of it).
        int blue = 0;
        QImage shot;
        ViewersTests::WaitUntil(
            [&] {
                shot = pane.screen()->grabWindow(pane.winId()).toImage().convertToFormat(QImage::Format_RGB32);
                const QRect viewer(pane.FileView->mapTo(&pane, QPoint(0, 0)), pane.FileView->size());
                blue = PixelsOf(shot.copy(viewer), QColor(30, 120, 200));
                return blue > 2000;
            },
            20000);
        EXPECT_GT(blue, 2000) << "the PDF's page on the screen";
        SaveGalleryPicture(shot, QStringLiteral("desktop-files-view-pdf"), dark);
    }
}

} // namespace
