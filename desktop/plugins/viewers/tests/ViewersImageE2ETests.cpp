// The image viewer through the real file view of a client of the real server program: a viewer
// record "png" saved there names quorvane.viewer.image, which the view loads from "viewers/" beside
// the tests; a record naming a library that makes no viewer; the viewer's gallery grabs.
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"

#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "desktop/ui/documents/UI.FileView.h"

#include "Common/Common.Utils.h"

#include <QTest>

namespace {

using namespace UITests;
using namespace ViewersTests;

using ImageViewerE2ETest = TDocumentsE2ETest;

TEST_F(ImageViewerE2ETest, ThePngRecordLoadsTheImageViewerWhichShowsThePictureFitted) {
    AddViewer(QStringLiteral("png"), QStringLiteral("quorvane.viewer.image"));
    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetFilePath(Picture(Folder, QStringLiteral("first.png"), 200, 100));
    QWidget* panel = Panel(*view);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry(), QRect(1, 1, 398, 298));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    // Fitted to the window: the width ratio is the smaller one.
    EXPECT_EQ(ImageOf(*view)->size(), QSize(398, 199));
    ASSERT_TRUE(view->GetControl());
    EXPECT_EQ(view->GetControl()->ZoomMode(), fvzmFitToWindow);

    IFileViewer* viewer = view->ViewerInstance();
    view->SetFilePath(Picture(Folder, QStringLiteral("second.png"), 100, 200));
    EXPECT_EQ(view->ViewerInstance(), viewer) << "the second picture reuses the viewer";
    EXPECT_EQ(ImageOf(*view)->size(), QSize(149, 298));
    view->SetShowToolbar(true);
    EXPECT_TRUE(V2Bool(view->Call(QStringLiteral("getToolbar"), {})));

    view->Clear();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(view->ViewerInstance(), nullptr);
}

TEST_F(ImageViewerE2ETest, ALibraryThatMakesNoViewerGivesTheExtensionInTheError) {
    AddViewer(QStringLiteral("void"), QStringLiteral("quorvane.viewer.none"));
    const std::unique_ptr<TFileView> view = NewFileView();
    const QString path = FileWith(Folder, QStringLiteral("file.void"), "x");
    try {
        view->SetFilePath(path);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Failed to create File Viewer for .void"));
    }
    EXPECT_EQ(view->ViewerInstance(), nullptr);
}

TEST_F(ImageViewerE2ETest, Gallery) {
    AddViewer(QStringLiteral("png"), QStringLiteral("quorvane.viewer.image"));
    const QString path = Picture(Folder, QStringLiteral("gallery.png"), 320, 200);
    for (const bool dark : {false, true}) {
        UseGalleryStyle(dark);
        const std::unique_ptr<TFileView> view = NewFileView();
        // Wide enough for the tool bar's buttons, which show their hints where no icon theme is.
        view->resize(640, 360);
        view->SetShowToolbar(true);
        view->SetFilePath(path);
        QTest::qWait(50);
        ASSERT_NE(Panel(*view), nullptr);
        EXPECT_EQ(Panel(*view)->palette().color(QPalette::Window),
                  dark ? QColor(42, 44, 60) : QApplication::palette().color(QPalette::Window));
        SaveGallery(QStringLiteral("image-viewer"), dark, *view);
    }
    UseGalleryStyle(false);
}

} // namespace
