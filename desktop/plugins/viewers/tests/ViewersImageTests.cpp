// The image viewer library as the file view loads it: dlopened from "viewers/" beside the tests,
// made by its CreateViewer in a host widget and driven through the plug-in header's interfaces
// alone, on pictures the tests write. Geometry is read from the viewer's named widgets.
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include "Common/Common.Utils.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <thread>

namespace {

using namespace ViewersTests;

// Each test gets a viewer of its own, shown at 400 x 300 in Host. Tests act on it through Viewer
// and Control or by sending events to its widgets, then read the outcome from the widgets' sizes
// and from two dynamic properties: ImageSize on the panel and PictureSize on the image widget. The
// references have to go while Host still lives, because the panel is a child of Host and is also
// freed by its count.
class ImageViewerTest : public ::testing::Test {
protected:
    // The assertions are fatal on purpose: when one fails here, the test body does not run on a
    // null viewer, while TearDown still does.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        Host.resize(400, 300);
        Host.show();
        const TCreateViewerFunction create = ImageViewerExport();
        ASSERT_NE(create, nullptr);
        IFileViewer* made = nullptr;
        create(&made, u"png", &Host);
        // CreateViewer hands the viewer out with one reference already counted. Adopt takes that
        // one over without adding another, which the count of 2 after a single _AddRef in the
        // first test depends on.
        Viewer = TRef<IFileViewer>::Adopt(made);
        ASSERT_TRUE(Viewer);
        Control = PluginSupports<IFileViewerControl>(Viewer.get());
        ASSERT_TRUE(Control);
        Viewer->Show();
        // These bounds are the area the expected fits are worked out against: 400 wide and 300
        // high, unless a test sets others.
        Viewer->SetBounds(0, 0, 400, 300);
    }
    // Control counts as a reference too, so it goes first and Viewer's release is the last one.
    // Both happen before Host and Folder are destroyed.
    void TearDown() override {
        Control = nullptr;
        Viewer = nullptr;
    }
    // The panel's ImageSize and the image widget's PictureSize are not interchangeable: after a
    // missing file PictureSize is empty while ImageSize keeps the previous size.
    QSize ImageSize() { return Panel(Host)->property("ImageSize").toSize(); }
    QSize PictureSize() { return ImageOf(Host)->property("PictureSize").toSize(); }
    // The size on screen after zooming, not the picture's own: a 200 x 100 picture at 105 percent
    // gives 210 x 105.
    QSize Shown() { return ImageOf(Host)->size(); }
    // The thickness comes from the style in use, asked for the scroll box itself, so the expected
    // fits hold under whatever style the tests run with.
    int Extent() {
        return Panel(Host)->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ScrollBoxOf(Host));
    }
    // The result starts as -1, not unassigned, so a test that finds it empty knows the viewer
    // wrote to it.
    TVariant Call(const QString& AMethod, const std::vector<TVariant>& AArguments = {}) {
        TVariant result(int32_t(-1));
        QString error;
        EXPECT_TRUE(Viewer->Call(result, AMethod, AArguments.empty() ? nullptr : AArguments.data(),
                                 int32_t(AArguments.size()), error));
        return result;
    }
    // The hints of the checked actions in toolbar order. An empty list means that no fit is
    // marked, as after a zoom step. It reads the toolbar, so tests call setToolbar first.
    QStringList CheckedFits() {
        QStringList checked;
        for (QAction* action : ToolBarOf(Host)->actions())
            if (action->isChecked()) checked << action->toolTip();
        return checked;
    }

    QTemporaryDir Folder;
    QWidget Host;
    TRef<IFileViewer> Viewer;
    TRef<IFileViewerControl> Control;
};

TEST_F(ImageViewerTest, TheViewerIsHandedOutWithOneReferenceAndTheLastReleaseFreesIt) {
    // Control holds a second reference, which would make the counts below one higher.
    Control = nullptr;
    EXPECT_EQ(Viewer->_AddRef(), 2);
    EXPECT_EQ(Viewer->_Release(), 1);
    Control = PluginSupports<IFileViewerControl>(Viewer.get());
    EXPECT_EQ(Control->Operations(), 487u);
    // Asking for an interface the viewer lacks gives an empty reference, which tests false.
    EXPECT_TRUE(PluginSupports<IFileViewerTheme>(Viewer.get()));
    EXPECT_FALSE(PluginSupports<IFileViewerText>(Viewer.get()));
    EXPECT_FALSE(PluginSupports<IFileViewerContent>(Viewer.get()));
    // An unknown name answers an unassigned variant; count 0 comes with no argument pointer.
    EXPECT_TRUE(Call(QStringLiteral("rotateLeft")).IsEmpty());
    // An empty source on an empty viewer changes nothing.
    Viewer->Open(QString());
    EXPECT_EQ(Viewer->FilePath(), QString());
    EXPECT_TRUE(PictureSize().isEmpty());
    EXPECT_EQ(Control->Zoom(), 0);
    // A QPointer holds no reference and turns null when the widget is destroyed, so it can watch
    // the panel without keeping it alive.
    const QPointer<QWidget> panel(Panel(Host));
    ASSERT_TRUE(panel);
    Control = nullptr;
    Viewer = nullptr;
    EXPECT_FALSE(panel) << "the last release left the panel";
}

TEST_F(ImageViewerTest, AViewerReleasedOnAnotherThreadIsFreedOnTheGuiThread) {
    const QPointer<QWidget> panel(Panel(Host));
    Control = nullptr;
    // Detach gives up the pointer without releasing it, so the _Release on the other thread is the
    // last one and TearDown has nothing left to release.
    IFileViewer* last = Viewer.Detach();
    std::thread([last] { last->_Release(); }).join();
    // The join guarantees that the release is over, yet the panel still exists: the deletion waits
    // for the GUI thread's event loop, which first runs inside qWaitFor.
    EXPECT_TRUE(panel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel; }, 2000));
}

TEST_F(ImageViewerTest, AZoomModeSetBeforeAnyPictureIsRecordedAndTheNextSourceAppliesIt) {
    Control->SetZoomMode(fvzmFitToHeight);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToHeight);
    // With no picture loaded the image widget stays 0 x 0, although the mode is already recorded.
    EXPECT_EQ(Shown(), QSize(0, 0));
    Viewer->Open(Picture(Folder, QStringLiteral("tall.png"), 100, 200));
    // The height decides: 300 / 200 = 1.5, so the width becomes 100 * 1.5 = 150.
    EXPECT_EQ(Shown(), QSize(150, 300));
    // Without a picture a fit only records its mode.
    IFileViewer* made = nullptr;
    // Declared before the references to its viewer, so it is destroyed after them and the viewer
    // is released while its parent still exists.
    QWidget other;
    ImageViewerExport()(&made, u"png", &other);
    const TRef<IFileViewer> fresh = TRef<IFileViewer>::Adopt(made);
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(fresh.get());
    control->SetZoomMode(fvzmFitToWidth);
    control->FitToWindow();
    // The later fit replaces the recorded width mode even though there is nothing to resize.
    EXPECT_EQ(control->ZoomMode(), fvzmFitToWindow);
    EXPECT_EQ(ImageOf(other)->size(), QSize(0, 0));
}

TEST_F(ImageViewerTest, EveryPictureFormatLoadsAndBadFilesShowNothing) {
    // Qt writes no GIF: that one is a 1 x 1 picture's bytes.
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000"
                            "010001000002024401003b");
    const struct {
        const char* name;
        QSize size;
    } rows[] = {{"a.png", {40, 30}}, {"a.jpg", {40, 30}}, {"a.bmp", {40, 30}},
                {"a.gif", {1, 1}},   {"a.ico", {40, 30}}, {"a.tiff", {40, 30}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = QLatin1String(row.name);
        // The GIF row takes the literal bytes above; the other rows have Picture write a 40 x 30
        // file in the format of the name's ending.
        Viewer->Open(name.endsWith(u".gif") ? FileWith(Folder, name, gif) : Picture(Folder, name, 40, 30));
        EXPECT_EQ(PictureSize(), row.size);
        EXPECT_EQ(ImageSize(), row.size);
        EXPECT_GT(Control->Zoom(), 0);
    }
    // The same path in another letter case is the file already shown.
    const QString shown = Viewer->FilePath();
    // On a case-sensitive file system the upper-case path names no file, so loading it would lose
    // the picture. FilePath keeping its old spelling shows that the call was taken as a repeat.
    Viewer->Open(shown.toUpper());
    EXPECT_EQ(Viewer->FilePath(), shown);

    // The bytes open with the PNG signature and go on with plain text, so the file looks like a
    // PNG and fails in decoding. The path still moves on to it, while the picture is empty and the
    // zoom 0.
    const QString corrupt = FileWith(Folder, QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\n not a picture");
    Viewer->Open(corrupt);
    EXPECT_EQ(Viewer->FilePath(), corrupt);
    EXPECT_TRUE(PictureSize().isEmpty());
    EXPECT_EQ(Control->Zoom(), 0);

    // 50 x 20 differs from the sizes used above, so finding it after the missing file can only
    // mean that this picture's size was kept.
    Viewer->Open(Picture(Folder, QStringLiteral("b.png"), 50, 20));
    Viewer->Open(Folder.filePath(QStringLiteral("missing.png")));
    EXPECT_TRUE(PictureSize().isEmpty());
    EXPECT_EQ(ImageSize(), QSize(50, 20)) << "a missing file keeps the last size";
}

TEST_F(ImageViewerTest, WindowsMetafilesAreDrawnAtTheirFramesSizeAndStaySharpZoomedIn) {
    // An empty size marks a file for which no exact size is expected, here plain.wmf: it must
    // merely come out non-empty.
    const struct {
        const char* name;
        QByteArray bytes;
        QSize size;
    } rows[] = {{"placed.wmf", Wmf(true), {192, 96}}, {"plain.wmf", Wmf(false), {}}, {"picture.emf", Emf(), {200, 100}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Viewer->Open(FileWith(Folder, QLatin1String(row.name), row.bytes));
        const QSize size = ImageSize();
        ASSERT_FALSE(size.isEmpty());
        if (!row.size.isEmpty()) {
            // One pixel of tolerance covers rounding when the frame's units are turned into
            // pixels.
            EXPECT_NEAR(size.width(), row.size.width(), 1);
            EXPECT_NEAR(size.height(), row.size.height(), 1);
        }
        EXPECT_EQ(PictureSize(), size);
        // Four times as large, the picture is drawn anew: the left quarter green, the middle of
        // the right half red, and the edge between green and the background a single step.
        Control->SetZoom(400);
        // grab() renders the whole image widget, including what the scroll box cuts off. For the
        // 200 x 100 metafile that is 800 x 400, with the samples below taken at (200, 200) and
        // (600, 200).
        const QImage grab = ImageOf(Host)->grab().toImage();
        ASSERT_EQ(grab.size(), size * 4);
        const QColor left = grab.pixelColor(grab.width() / 4, grab.height() / 2);
        const QColor right = grab.pixelColor(grab.width() * 3 / 4, grab.height() / 2);
        EXPECT_GT(left.green(), 200);
        EXPECT_LT(left.red(), 60);
        EXPECT_GT(right.red(), 200);
        EXPECT_LT(right.green(), 60);
        // Counts the in-between reds in the 24 pixels around the vertical middle. A small bitmap
        // enlarged smoothly would spread the edge over several pixels; redrawn shapes leave at
        // most a pixel or two of smoothing.
        int blended = 0;
        for (int x = grab.width() / 2 - 12; x < grab.width() / 2 + 12; ++x) {
            const QColor pixel = grab.pixelColor(x, grab.height() / 2);
            if (pixel.red() > 40 && pixel.red() < 200) ++blended;
        }
        EXPECT_LE(blended, 2) << "a drawing, not a picture scaled up";
    }
    // A metafile cut short shows nothing.
    Viewer->Open(FileWith(Folder, QStringLiteral("cut.emf"), Emf().left(120)));
    EXPECT_TRUE(PictureSize().isEmpty());
    Viewer->Open(FileWith(Folder, QStringLiteral("cut.wmf"), Wmf(true).left(44)));
    EXPECT_TRUE(PictureSize().isEmpty());
}

TEST_F(ImageViewerTest, FitsFollowTheRatiosAndLeaveRoomForTheScrollBar) {
    const int e = Extent();
    // With a scroll bar of 16, 100 x 400 fitted to 400 wide would be 1600 high and need a vertical
    // bar, so the width drops to 384 and the height to 1536. In the same way 400 x 100 fitted to
    // the height becomes 1136 x 284. The window fit takes the smaller ratio: for 200 x 100 that is
    // min(400 / 200, 300 / 100) = 2, giving 400 x 200 with no bar.
    const struct {
        int width, height;
        uint8_t mode;
        QSize shown;
    } rows[] = {
        {200, 100, fvzmFitToWidth, {400, 200}},  {100, 400, fvzmFitToWidth, {400 - e, (400 - e) * 4}},
        {100, 200, fvzmFitToHeight, {150, 300}}, {400, 100, fvzmFitToHeight, {(300 - e) * 4, 300 - e}},
        {200, 100, fvzmFitToWindow, {400, 200}}, {100, 200, fvzmFitToWindow, {150, 300}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " mode " << int(row.mode));
        Control->SetZoomMode(row.mode);
        // Every row gets a new file name, because the viewer takes an equal path for the picture
        // it already shows. The mode is set before opening, so the load itself has to apply it.
        Viewer->Open(Picture(Folder, QStringLiteral("fit%1.png").arg(++n), row.width, row.height));
        EXPECT_EQ(Shown(), row.shown);
        EXPECT_EQ(Control->ZoomMode(), row.mode);
    }
}

TEST_F(ImageViewerTest, ZoomStepsAreFivePointsAndAResizeAppliesTheFitAgain) {
    Call(QStringLiteral("setToolbar"), {TVariant(true)});
    Viewer->Open(Picture(Folder, QStringLiteral("wide.png"), 200, 100));
    // No mode was set in this test, so a new viewer starts with the fit to the window, whose
    // button carries the hint Fit Page.
    EXPECT_EQ(CheckedFits(), QStringList{QStringLiteral("Fit Page")});
    Control->SetZoom(100);
    EXPECT_EQ(Shown(), QSize(200, 100));
    Control->ZoomIn();
    // The step is added to the percentage: 100 + 5 = 105, so 200 x 100 becomes 210 x 105, and one
    // step out returns exactly to 100.
    EXPECT_EQ(Shown(), QSize(210, 105));
    EXPECT_EQ(Control->Zoom(), 105);
    EXPECT_EQ(CheckedFits(), QStringList());
    Control->ZoomOut();
    EXPECT_EQ(Shown(), QSize(200, 100));
    EXPECT_EQ(CheckedFits(), QStringList());
    // Smaller than the area in a custom zoom: centred both ways.
    QApplication::processEvents();
    const QRect area = ScrollBoxOf(Host)->viewport()->rect();
    const QRect image = ImageOf(Host)->geometry();
    // QRect's centre is rounded to whole pixels, so the two centres may differ by one.
    EXPECT_NEAR(image.center().x(), area.center().x(), 1);
    EXPECT_NEAR(image.center().y(), area.center().y(), 1);

    // Leaves a custom zoom of 105 in place, which the new bounds must replace with the fit: 380 /
    // 200 = 1.9, so the picture is 380 wide and 190 high.
    Control->ZoomIn();
    Viewer->SetBounds(0, 0, 380, 290);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToWindow);
    EXPECT_EQ(Shown().width(), 380);
    EXPECT_EQ(CheckedFits(), QStringList{QStringLiteral("Fit Page")});
}

TEST_F(ImageViewerTest, TheToolbarIsMadeOnceCentredAndHidden) {
    // Wide enough for every button (offscreen they show their hints as text).
    Host.resize(800, 300);
    Viewer->SetBounds(0, 0, 800, 300);
    EXPECT_FALSE(V2Bool(Call(QStringLiteral("getToolbar"))));
    EXPECT_TRUE(Call(QStringLiteral("setToolbar"), {TVariant(true)}).IsEmpty());
    // Turning on a toolbar that is already there must reuse it; the count of one below would show
    // a second.
    Call(QStringLiteral("setToolbar"), {TVariant(true)});
    EXPECT_EQ(Host.findChildren<QToolBar*>().size(), 1);
    EXPECT_TRUE(V2Bool(Call(QStringLiteral("getToolbar"))));
    QStringList hints;
    QRect buttons;
    for (QAction* action : ToolBarOf(Host)->actions()) {
        // Separators and actions without a hint are passed over, as they would add empty names to
        // the list and widen the measured rectangle.
        if (action->isSeparator() || action->toolTip().isEmpty()) continue;
        hints << action->toolTip();
        QWidget* button = ToolBarOf(Host)->widgetForAction(action);
        // Button positions are relative to the toolbar, so they are mapped to the panel before
        // being united into one rectangle from the first button to the last.
        buttons |= QRect(button->mapTo(Panel(Host), QPoint(0, 0)), button->size());
    }
    EXPECT_EQ(hints, (QStringList{QStringLiteral("Fit Width"), QStringLiteral("Fit Height"),
                                  QStringLiteral("Fit Page"), QStringLiteral("Zoom In"),
                                  QStringLiteral("Zoom Out"), QStringLiteral("Print")}));
    EXPECT_NEAR(buttons.center().x(), Panel(Host)->width() / 2.0, 1);
    // The scroll box starts right below the toolbar, and moves back to the top once the toolbar is
    // hidden.
    EXPECT_EQ(ScrollBoxOf(Host)->y(), ToolBarOf(Host)->height());
    Call(QStringLiteral("setToolbar"), {TVariant(false)});
    EXPECT_FALSE(V2Bool(Call(QStringLiteral("getToolbar"))));
    EXPECT_EQ(ScrollBoxOf(Host)->y(), 0);
}

TEST_F(ImageViewerTest, TheWheelScrollsCtrlWheelZoomsADragPansAndADoubleClickFits) {
    Viewer->Open(Picture(Folder, QStringLiteral("large.png"), 800, 600));
    Control->SetZoom(100);
    // At 100 percent the 800 x 600 picture exceeds the area both ways. Pending layout work is done
    // first so that the scroll bars have their ranges before values are checked.
    QApplication::processEvents();
    QScrollBar* across = ScrollBoxOf(Host)->horizontalScrollBar();
    QScrollBar* down = ScrollBoxOf(Host)->verticalScrollBar();
    QWidget* viewport = ScrollBoxOf(Host)->viewport();
    // Passes the delta as the angle and leaves the pixel delta empty, as a mouse with a notched
    // wheel does; 120 is one notch in Qt.
    const auto wheel = [&](QPoint ADelta, Qt::KeyboardModifiers AModifiers) {
        QWheelEvent event(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), ADelta,
                          Qt::NoButton, AModifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &event);
    };
    wheel({0, -120}, Qt::NoModifier);
    EXPECT_EQ(down->value(), 120);
    // The two directions have opposite signs: a vertical delta of -120 raises the bar by 120, and
    // a horizontal one of +120 does the same.
    wheel({120, 0}, Qt::NoModifier);
    EXPECT_EQ(across->value(), 120);
    wheel({0, 120}, Qt::ControlModifier);
    EXPECT_EQ(Control->Zoom(), 105);
    wheel({0, -120}, Qt::ControlModifier);
    EXPECT_EQ(Control->Zoom(), 100);

    // With both bars at 0, the values after the drag are the distances panned.
    across->setValue(0);
    down->setValue(0);
    QWidget* image = ImageOf(Host);
    // Qt reports a move with no causing button and the held ones in the button state, so the two
    // are passed separately.
    const auto mouse = [&](QEvent::Type AType, QPoint AAt, Qt::MouseButtons AButtons) {
        QMouseEvent event(AType, QPointF(AAt), image->mapToGlobal(QPointF(AAt)),
                          AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, AButtons,
                          Qt::NoModifier);
        QApplication::sendEvent(image, &event);
    };
    mouse(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton);
    // From (100, 100) to (70, 80) the pointer goes 30 left and 20 up. The picture follows it, so
    // the bars rise to 30 and 20.
    mouse(QEvent::MouseMove, {70, 80}, Qt::LeftButton);
    EXPECT_EQ(across->value(), 30);
    EXPECT_EQ(down->value(), 20);
    mouse(QEvent::MouseButtonRelease, {70, 80}, Qt::NoButton);
    // A move without the button or Ctrl pans nothing.
    mouse(QEvent::MouseMove, {10, 10}, Qt::NoButton);
    EXPECT_EQ(across->value(), 30);

    mouse(QEvent::MouseButtonDblClick, {10, 10}, Qt::LeftButton);
    EXPECT_EQ(Control->ZoomMode(), fvzmFitToWindow);
    // 800 x 600 has the area's proportions, so the ratio of 0.5 fills it exactly.
    EXPECT_EQ(Shown(), QSize(400, 300));
}

TEST_F(ImageViewerTest, TheDarkThemeHasItsOwnColoursAndAnyOtherNameThePalettes) {
    const QPalette standard = QApplication::palette();
    // The name is matched with its case, so "dark" is just another name. Dark comes first so that
    // the second row also proves the way back to the application's palette.
    const struct {
        const char* theme;
        QColor window, text;
    } rows[] = {
        {"Dark", QColor(42, 44, 60), QColor(253, 255, 255)},
        {"dark", standard.color(QPalette::Window), standard.color(QPalette::WindowText)},
        {"Light", standard.color(QPalette::Window), standard.color(QPalette::WindowText)},
    };
    const TRef<IFileViewerTheme> theme = PluginSupports<IFileViewerTheme>(Viewer.get());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.theme);
        theme->SetTheme(QLatin1String(row.theme));
        EXPECT_EQ(Panel(Host)->palette().color(QPalette::Window), row.window);
        EXPECT_EQ(Panel(Host)->palette().color(QPalette::WindowText), row.text);
        EXPECT_EQ(ScrollBoxOf(Host)->viewport()->palette().color(QPalette::Window), row.window);
    }
}

TEST_F(ImageViewerTest, ACancelledPrintDialogPrintsNothing) {
    // lp first on PATH records what it is asked to print.
    const QString log = Folder.filePath(QStringLiteral("lp.log"));
    const QString lp = FileWith(Folder, QStringLiteral("lp"),
                                QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8());
    // Without the execute permission the search along PATH would pass over this file and reach the
    // system's lp.
    QFile::setPermissions(lp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The environment belongs to the whole process, so the old PATH is kept and put back for the
    // tests that follow.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(Folder.path()) + ':' + path);
    Viewer->Open(Picture(Folder, QStringLiteral("print.png"), 20, 20));
    Call(QStringLiteral("setToolbar"), {TVariant(true)});
    QAction* print = ToolBarOf(Host)->actions().last();
    // The print action is taken by its place at the end; triggering another one would open no
    // dialog to reject.
    ASSERT_EQ(print->toolTip(), QStringLiteral("Print"));
    UITests::WithModal<int>(
        [&] {
            print->trigger();
            return 0;
        },
        [](QDialog& ADialog) { ADialog.reject(); });
    // Printing could start lp without waiting for it, so a wrongly started one gets time to write
    // its log before the check.
    QTest::qWait(100);
    qputenv("PATH", path);
    // The script creates the log by appending to it, so no file means that it did not run.
    EXPECT_FALSE(QFile::exists(log)) << "lp was called";
}

} // namespace
