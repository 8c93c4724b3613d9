// The prepared-report viewer library as the file view loads it: dlopened from "viewers/" beside
// the tests, made by its CreateViewer in a host widget and driven through the plug-in header's
// interfaces alone, on ".qrp" files the report generator writes from the report tests' example.
#include "desktop/plugins/viewers/tests/ViewersLibrarySupport.h"

#include "desktop/plugins/reports/tests/ReportTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QApplication>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

using namespace ReportTests;
using ViewersTests::NewViewer;

// Checks the prepared-report viewer through its plug-in interfaces: pages and outline, zoom
// arithmetic, fitting modes, themes and gallery grabs. One report is generated for the whole suite
// and shared by the tests, which only open it, while each test gets a new host widget and viewer.
// Calls go in through the viewer, its control or its theme interface; results are read back from
// those interfaces and from the widgets found under the host.
class FRViewerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        fFolder = new QTemporaryDir;
        // Local to the set-up: the tests need only the written file, not the application or its
        // data.
        TTestApp app;
        AddCustomersAndOrders(app);
        const auto generator = MakeRef<TFR3DocumentGenerator>(
            QStringList{QStringLiteral("Title")}, QStringList{QStringLiteral("Customers"), QStringLiteral("Orders")},
            app.Callables());
        generator->Generate(ExampleTemplate(), File());
    }
    static void TearDownTestSuite() {
        delete fFolder;
        // File() dereferences this pointer, so it may be called only between suite set-up and
        // tear-down.
        fFolder = nullptr;
    }
    // The example's three pages with the outline of its three customers.
    static QString File() { return fFolder->filePath(QStringLiteral("orders.qrp")); }

    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with references that were never set.
        ASSERT_TRUE(QFile::exists(File()));
        fHost.resize(800, 600);
        // Outline()->isVisible() can be true only when the host itself is shown.
        fHost.show();
        fViewer = NewViewer(QStringLiteral("quorvane.viewer.fr"), u"qrp", fHost);
        ASSERT_TRUE(fViewer);
        fControl = PluginSupports<IFileViewerControl>(fViewer.get());
        ASSERT_TRUE(fControl);
    }
    void TearDown() override {
        // Both references go before the host, which is a member and is destroyed after TearDown.
        fControl = nullptr;
        fViewer = nullptr;
        // No event loop runs here, so deletions posted with deleteLater are carried out explicitly
        // while the host still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget* Panel() const { return fHost.findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly); }
    QTreeWidget* Outline() const { return fHost.findChild<QTreeWidget*>(); }
    int Pages() const {
        auto* area = fHost.findChild<QScrollArea*>();
        // Counts one direct child widget of the scrolled content per page; -1 tells a missing
        // scroll area from an empty preview, which gives 0.
        return area ? int(area->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size()) : -1;
    }

    static inline QTemporaryDir* fFolder = nullptr;
    QWidget fHost;
    TRef<IFileViewer> fViewer;
    TRef<IFileViewerControl> fControl;
};

TEST_F(FRViewerTest, TheViewerShowsThePagesWithTheirOutlineAndOffersZoomingWithoutRotation) {
    EXPECT_EQ(fControl->Operations(), 231U);
    EXPECT_FALSE(PluginSupports<IFileViewerText>(fViewer.get()));
    EXPECT_FALSE(PluginSupports<IFileViewerContent>(fViewer.get()));
    ASSERT_NE(Panel(), nullptr);
    // The panel already fills the host before a file is opened.
    EXPECT_EQ(Panel()->geometry(), fHost.rect());
    EXPECT_EQ(Panel()->focusPolicy(), Qt::NoFocus);

    fViewer->Open(File());
    EXPECT_EQ(fViewer->FilePath(), File());
    EXPECT_EQ(Pages(), 3);
    ASSERT_NE(Outline(), nullptr);
    EXPECT_TRUE(Outline()->isVisible());
    ASSERT_EQ(Outline()->topLevelItemCount(), 3);
    EXPECT_EQ(Outline()->topLevelItem(0)->text(0), QStringLiteral("Alpha"));

    // Rotation changes nothing; every call answers empty, the host's "setToolbar" too.
    const double zoom = fControl->Zoom();
    fControl->Rotate(90);
    EXPECT_EQ(fControl->Zoom(), zoom);
    const TVariant flag(true);
    for (const char* method : {"setToolbar", "getToolbar", "print"}) {
        // Starts non-empty, so an empty result proves that the call itself cleared it.
        TVariant result(QStringLiteral("untouched"));
        QString error;
        EXPECT_TRUE(fViewer->Call(result, QString::fromUtf8(method), &flag, 1, error));
        EXPECT_TRUE(result.IsEmpty()) << method;
    }

    // At 100 % zooming in gives 110, zooming out 91, each a whole number.
    fControl->SetZoom(100);
    EXPECT_EQ(fControl->Zoom(), 100);
    fControl->ZoomIn();
    EXPECT_EQ(fControl->Zoom(), 110);
    fControl->ZoomIn();
    EXPECT_EQ(fControl->Zoom(), 121);
    fControl->SetZoom(100);
    fControl->ZoomOut();
    // Zooming out divides by 1.1: 100 / 1.1 is 90.9, rounded to 91, where a factor of 0.9 would
    // give 90.
    EXPECT_EQ(fControl->Zoom(), 91);
    fControl->ZoomOut();
    // 91 / 1.1 is 82.7, rounded to 83.
    EXPECT_EQ(fControl->Zoom(), 83);
    // 15 % times 1.1 is 16.5: the half goes to the even number.
    fControl->SetZoom(15);
    fControl->ZoomIn();
    EXPECT_EQ(fControl->Zoom(), 16);

    // An empty source clears the preview.
    fViewer->Open(QString());
    EXPECT_EQ(fViewer->FilePath(), QString());
    EXPECT_EQ(Pages(), 0);
    EXPECT_EQ(Outline()->topLevelItemCount(), 0);
    // A file that is missing or no prepared report shows nothing, without error.
    fViewer->Open(fFolder->filePath(QStringLiteral("missing.qrp")));
    EXPECT_EQ(Pages(), 0);
    fViewer->Open(ExampleTemplate());
    EXPECT_EQ(Pages(), 0);
    // The path is kept even when nothing could be shown, so FilePath() does not tell whether a
    // preview exists.
    EXPECT_EQ(fViewer->FilePath(), ExampleTemplate());
}

TEST_F(FRViewerTest, AZoomModeBeforeTheFirstFileIsKeptButTheFileOpensAtPageWidth) {
    fControl->SetZoomMode(fvzmFitToHeight);
    EXPECT_EQ(fControl->ZoomMode(), fvzmFitToHeight);
    fViewer->Open(File());
    // The mode reported and the zoom in effect differ here: the mode set earlier is still
    // returned, while the zoom is the page-width one, as the comparison with FitToWidth() below
    // shows.
    EXPECT_EQ(fControl->ZoomMode(), fvzmFitToHeight);
    const double opened = fControl->Zoom();
    fControl->FitToWindow();
    const double whole = fControl->Zoom();
    fControl->FitToWidth();
    EXPECT_EQ(fControl->Zoom(), opened) << "the first file opens fitted to the page width";
    // The host is 800 x 600, so for a square page the height is the tighter limit.
    EXPECT_LT(whole, opened) << "whole pages of 100 x 100 mm are smaller in a wide window";
    // Set again with a file shown, it shows whole pages.
    fControl->SetZoomMode(fvzmFitToHeight);
    // Fitting to height and fitting to the window give the same zoom for these pages.
    EXPECT_EQ(fControl->Zoom(), whole);
    fControl->SetZoomMode(fvzmFitToWidth);
    EXPECT_EQ(fControl->Zoom(), opened);
    fControl->SetZoomMode(fvzmFitToWindow);
    EXPECT_EQ(fControl->Zoom(), whole);
    // A zoom leaves fitting: the next file keeps it.
    fControl->SetZoom(150);
    fViewer->Open(File());
    EXPECT_EQ(fControl->Zoom(), 150);
    // ZoomMode() returns the last mode set, even after SetZoom(150) has replaced the fitted zoom,
    // so it does not show whether fitting is active.
    EXPECT_EQ(fControl->ZoomMode(), fvzmFitToWindow);
}

TEST_F(FRViewerTest, OnlyDarkInItsOwnCaseGivesTheDarkLook) {
    const auto theme = PluginSupports<IFileViewerTheme>(fViewer.get());
    ASSERT_TRUE(theme);
    const QColor window = QApplication::palette().color(QPalette::Window);
    // Dark comes round again after the other names, so the switch is checked in both directions on
    // one panel.
    const struct {
        const char* Name;
        QColor Colour;
        bool Styled;
    } cases[] = {{"Dark", QColor(42, 44, 60), false}, {"dark", window, true}, {"Light", window, true},
                 {"Dark", QColor(42, 44, 60), false}, {"", window, true}};
    for (const auto& c : cases) {
        theme->SetTheme(QString::fromUtf8(c.Name));
        EXPECT_EQ(Panel()->palette().color(QPalette::Window), c.Colour) << c.Name;
        // The styled background is off only for the dark look, while the automatic fill stays on
        // for both.
        EXPECT_EQ(Panel()->testAttribute(Qt::WA_StyledBackground), c.Styled) << c.Name;
        EXPECT_TRUE(Panel()->autoFillBackground());
    }
}

TEST_F(FRViewerTest, Gallery) {
    const auto theme = PluginSupports<IFileViewerTheme>(fViewer.get());
    ASSERT_TRUE(theme);
    for (const bool dark : {false, true}) {
        UITests::UseGalleryStyle(dark);
        theme->SetTheme(dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
        fViewer->SetBounds(0, 0, 640, 420);
        fHost.resize(640, 420);
        fViewer->Open(File());
        // Handles the pending events, so that resizing and opening have taken effect before the
        // panel is grabbed.
        QCoreApplication::processEvents();
        UITests::SaveGallery(QStringLiteral("report-viewer"), dark, *Panel());
    }
    // The loop ends on dark, so the light style is set again for whatever runs next in this
    // process.
    UITests::UseGalleryStyle(false);
}

} // namespace
