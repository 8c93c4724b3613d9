// The prepared-report viewer through the real file view of a client of the real server program: a
// "qrp" record naming quorvane.viewer.fr, which the view loads from "viewers/" beside the tests, on
// a file the report generator writes; a missing file shows nothing.
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"

#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include "desktop/ui/documents/UI.FileView.h"

#include <QScrollArea>
#include <QTreeWidget>

namespace {

using namespace UITests;

using FRViewerE2ETest = TDocumentsE2ETest;

TEST_F(FRViewerE2ETest, AQrpFileIsShownWithItsOutlineAndAMissingOneShowsNothing) {
    AddViewer(QStringLiteral("qrp"), QStringLiteral("quorvane.viewer.fr"));
    ReportTests::TTestApp app;
    ReportTests::AddCustomersAndOrders(app);
    const QString path = Folder.filePath(QStringLiteral("orders.qrp"));
    MakeRef<QuorvaneReports::TFR3DocumentGenerator>(QStringList{QStringLiteral("Title")},
                                                    QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")},
                                                    app.Callables())
        ->Generate(ReportTests::ExampleTemplate(), path);

    const std::unique_ptr<TFileView> view = NewFileView();
    view->SetFilePath(path);
    QWidget* panel = view->findChild<QWidget*>(QStringLiteral("TFastReportFileViewer"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    auto* outline = panel->findChild<QTreeWidget*>();
    ASSERT_NE(outline, nullptr);
    ASSERT_EQ(outline->topLevelItemCount(), 3);
    EXPECT_EQ(outline->topLevelItem(2)->text(0), QStringLiteral("Gamma"));
    auto* area = panel->findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 3);
    const TRef<IFileViewerControl> control = view->GetControl();
    ASSERT_TRUE(control);
    EXPECT_EQ(control->Operations(), 231U);

    view->SetFilePath(Folder.filePath(QStringLiteral("missing.qrp")));
    EXPECT_EQ(area->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 0);
    EXPECT_EQ(outline->topLevelItemCount(), 0);
    EXPECT_EQ(Errors, QStringList());
}

} // namespace
