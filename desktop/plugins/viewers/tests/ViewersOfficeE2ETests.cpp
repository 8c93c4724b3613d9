// The office viewer through the real file view of a client of the real server program: a record
// "odt" naming quorvane.viewer.oo, which the view loads from "viewers/" beside the tests, shows the
// office tests' text at the zoom mode the view gave it.
#include "desktop/plugins/viewers/tests/ViewersLibrarySupport.h"
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"

#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "desktop/ui/documents/UI.FileView.h"

#include <QStandardPaths>
#include <QTest>

namespace {

using namespace UITests;
using namespace ViewersTests;

using OfficeViewerE2ETest = TDocumentsE2ETest;

TEST_F(OfficeViewerE2ETest, TheOfficeRecordShowsTheTextAtTheViewsZoomMode) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty()) << "soffice is missing";
    const QString document = Folder.filePath(QStringLiteral("letter.odt"));
    ASSERT_TRUE(QFile::copy(OfficeTestText(), document));

    AddViewer(QStringLiteral("odt"), QStringLiteral("quorvane.viewer.oo"));
    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetZoomMode(fvzmFitToWidth);
    view->SetFilePath(document);
    QWidget* panel = view->findChild<QWidget*>(QStringLiteral("TOpenOfficeFileViewer"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(1, 1, 398, 298));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->property("Converting").toBool(); }, 90000));
    const TRef<IFileViewerControl> control = view->GetControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->Operations(), 231u);
    EXPECT_EQ(panel->property("ZoomType").toInt(), 1);
    EXPECT_EQ(control->ZoomMode(), fvzmFitToWidth);
    EXPECT_TRUE(view->findChild<QWidget*>(QStringLiteral("PdfView"))->isVisible());
    view->Clear();
    EXPECT_FALSE(panel->isVisible());
}

} // namespace
