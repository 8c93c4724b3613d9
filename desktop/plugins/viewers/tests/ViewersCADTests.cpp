// The CAD viewer library as the file view loads it: the label viewer for the types it cannot draw,
// and the DXF viewer on drawings the tests write with dxflib's writer, compared by grab with
// reference pictures painted here from the drawing's own numbers, and on the DWG fixtures of data/
// (made from data/plate.dxf by data/make-dwg.mjs), read through the drawing helper beside the
// library and compared with that DXF entity by entity; the dimensions' geometry on its numbers.
#include "desktop/plugins/viewers/cad/CAD.DxfGeometry.h"
#include "desktop/plugins/viewers/tests/ViewersLibrarySupport.h"
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"

#include "desktop/ui/tests/UITestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <numbers>
#include <memory>

namespace {

using namespace ViewersTests;
using UITests::SameImage;

const QString SLibrary = QStringLiteral("quorvane.viewer.cad");
// The tests compare this text with the label exactly, line breaks and missing full stop included.
const QString SNotInstalled = QStringLiteral("There are no AutoCAD software installed on this PC.\n"
                                             "Please install one of the following:\n"
                                             "AutoCAD, SolidWorks, VeCAD or Brava");

// A layer and its colour, negative for a layer that is off.
struct TLayer {
    std::string Name;
    // An AutoCAD colour index whose sign carries the on/off state. WriteDxf splits the two again:
    // {"Hidden", -6} becomes a layer that is off with colour 6, magenta.
    int Colour;
};
using TWrite = std::function<void(DL_Dxf&, DL_WriterA&)>;

// A DXF file of the layers, the blocks (their names and what writes them) and the entities.
void WriteDxf(const QString& APath, const std::vector<TLayer>& ALayers, const std::vector<std::string>& ABlocks,
              const TWrite& AWriteBlocks, const TWrite& AWriteEntities, const TWrite& AWriteLinetypes = {}) {
    // dxflib writes to the file as its methods are called, so the order of the calls below is the
    // order of the sections in the file: header, tables, blocks, entities, objects. A section or
    // table that is opened has to be ended before the next one starts.
    DL_Dxf dxf;
    // The caller of out() owns the writer, hence the unique_ptr; a path that cannot be written
    // gives no usable writer.
    std::unique_ptr<DL_WriterA> dw(dxf.out(QFile::encodeName(APath).constData(), DL_Codes::AC1015));
    // ASSERT_ returns from the function it stands in, so WriteDxf has to stay void. The calling
    // test goes on after a failure here and then fails on the drawing it cannot open.
    ASSERT_TRUE(dw);
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    dw->sectionTables();
    dxf.writeVPort(*dw);
    // The count is written ahead of the entries, so AWriteLinetypes has to write exactly one line
    // type next to CONTINUOUS.
    dw->tableLinetypes(AWriteLinetypes ? 2 : 1);
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    if (AWriteLinetypes) AWriteLinetypes(dxf, *dw);
    dw->tableEnd();
    // One more than the given layers, for layer 0, which is written here and not passed by the
    // callers.
    dw->tableLayers(int(ALayers.size()) + 1);
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", 7, 0, "CONTINUOUS", 1.0));
    // A layer named "Dashed" draws with the line type of that name.
    for (const TLayer& layer : ALayers)
        dxf.writeLayer(*dw, DL_LayerData(layer.Name, 0, layer.Colour < 0),
                       DL_Attributes("", std::abs(layer.Colour), 0, layer.Name == "Dashed" ? "DASHED" : "CONTINUOUS", 1.0));
    dw->tableEnd();
    dw->tableStyle(1);
    dxf.writeStyle(*dw, DL_StyleData("standard", 0, 2.5, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw->tableEnd();
    dxf.writeView(*dw);
    dxf.writeUcs(*dw);
    dw->tableAppid(1);
    dxf.writeAppid(*dw, "ACAD");
    dw->tableEnd();
    dxf.writeDimStyle(*dw, 1, 1, 1, 1, 1);
    dxf.writeBlockRecord(*dw);
    // The names in ABlocks have to match the blocks that AWriteBlocks writes further down: the
    // table entry comes from here, the content from there.
    for (const std::string& block : ABlocks) dxf.writeBlockRecord(*dw, block);
    dw->tableEnd();
    dw->sectionEnd();
    dw->sectionBlocks();
    // The model and paper spaces are blocks too and stay empty here, since the drawing's own
    // entities go into the entities section.
    for (const char* space : {"*Model_Space", "*Paper_Space", "*Paper_Space0"}) {
        dxf.writeBlock(*dw, DL_BlockData(space, 0, 0.0, 0.0, 0.0));
        dxf.writeEndBlock(*dw, space);
    }
    // Calling an empty std::function throws, so the optional writers are tested first.
    // AWriteEntities is called without a test and has to be given, even where the drawing has no
    // blocks.
    if (AWriteBlocks) AWriteBlocks(dxf, *dw);
    dw->sectionEnd();
    dw->sectionEntities();
    AWriteEntities(dxf, *dw);
    dw->sectionEnd();
    dxf.writeObjects(*dw);
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    // Closing writes out what is still buffered, so the file is complete when the viewer opens it
    // right after this function.
    dw->close();
}

// Colours are AutoCAD indexes: 1 red, 3 green, 5 blue, 6 magenta, 7 the foreground. Two are
// references: 256 takes the colour of the entity's layer and 0 the colour of the insert that
// places the block.
DL_Attributes On(const std::string& ALayer, int AColour) {
    return DL_Attributes(ALayer, AColour, 0, "CONTINUOUS", 1.0);
}

// The drawing of the reference: a 100 x 60 rectangle on the red layer, a circle in the text colour
// and a blue text inside it.
const QRectF SExtents(0, 0, 100, 60);
// The left end of the text's baseline, in drawing units with y up.
const QPointF STextAt(10, 10);
const double STextHeight = 8;
const QString SText = QStringLiteral("Quorvane");

// The three shapes get their colours in three ways: the rectangle from its layer (256, so red),
// the circle as index 7, which follows the theme's text colour, and the text from its own index 5,
// which wins over the green of its layer Notes.
void WriteReferenceDrawing(const QString& APath) {
    WriteDxf(APath, {{"Outline", 1}, {"Notes", 3}}, {}, {}, [](DL_Dxf& dxf, DL_WriterA& dw) {
        // Four vertices and the flag 1, which closes the outline from the last corner back to the
        // first; Reference() closes its path in the same way.
        dxf.writePolyline(dw, DL_PolylineData(4, 0, 0, 1), On("Outline", 256));
        for (const QPointF& corner : {QPointF(0, 0), QPointF(100, 0), QPointF(100, 60), QPointF(0, 60)})
            dxf.writeVertex(dw, DL_VertexData(corner.x(), corner.y(), 0, 0));
        dxf.writePolylineEnd(dw);
        dxf.writeCircle(dw, DL_CircleData(50, 30, 0, 20), On("0", 7));
        dxf.writeText(dw,
                      DL_TextData(STextAt.x(), STextAt.y(), 0, 0, 0, 0, STextHeight, 1, 0, 0, 0,
                                  SText.toStdString(), "standard", 0),
                      On("Notes", 5));
    });
}

// The drawing painted as the viewer is to paint it: the extents' centre in the middle, turned,
// one pixel a unit at zoom 100, y up; cosmetic one-pixel strokes; the text upright on its
// baseline at a pixel size of its height.
QImage Reference(const QSize& ASize, const QPalette& AColours, double AZoom, double ARotation) {
    // This painting shares no code with the viewer, so a mistake in the viewer's transform cannot
    // cancel itself out in the comparison. The size and palette have to be those of the grabbed
    // widget.
    QImage image(ASize, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), AColours.color(QPalette::Window));
    painter.setRenderHint(QPainter::Antialiasing);
    const double scale = AZoom / 100;
    // Qt applies the last call first: a point is moved by the centre, scaled with y flipped,
    // turned and moved to the middle. At 380 percent in 400 x 300 the corner (100, 60) becomes
    // (50, 30), then (190, -114), then (390, 36).
    QTransform view;
    view.translate(ASize.width() / 2.0, ASize.height() / 2.0);
    // Positive angles turn clockwise in Qt, where y points down, so the minus makes a positive
    // rotation run counter-clockwise on the screen: after 90 degrees the drawing's right side is
    // at the top.
    view.rotate(-ARotation);
    view.scale(scale, -scale);
    view.translate(-SExtents.center().x(), -SExtents.center().y());
    painter.setTransform(view);
    painter.setBrush(Qt::NoBrush);
    const auto stroke = [&](const QColor& AColour, const QPainterPath& APath) {
        QPen pen(AColour);
        // A cosmetic pen ignores the painter's scale; otherwise a width of 1 would come out 3.8
        // pixels thick at 380 percent.
        pen.setCosmetic(true);
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawPath(APath);
    };
    QPainterPath rectangle;
    rectangle.moveTo(0, 0);
    rectangle.lineTo(100, 0);
    rectangle.lineTo(100, 60);
    rectangle.lineTo(0, 60);
    rectangle.closeSubpath();
    stroke(QColor(255, 0, 0), rectangle);
    QPainterPath circle;
    circle.addEllipse(QPointF(50, 30), 20, 20);
    stroke(AColours.color(QPalette::WindowText), circle);
    // Under the flipped y axis the letters would be mirrored, so the text is painted without the
    // view. Just its anchor is mapped: (10, 10) lands on pixel (48, 226) at 380 percent. The
    // rotation is then applied around that point.
    painter.resetTransform();
    painter.translate(view.map(STextAt));
    painter.rotate(-ARotation);
    QFont font = painter.font();
    // Font pixel sizes are whole numbers, so the height is rounded: 8 units give 30.4 and so 30
    // pixels at 380 percent, and 8.8 and so 9 at 110. The viewer has to round the same way for the
    // pictures to match.
    font.setPixelSize(int(std::lround(STextHeight * scale)));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 255));
    painter.drawText(QPointF(0, 0), SText);
    return image;
}

// The viewer puts its widgets into Host, and the tests find them there by object name. A viewer
// held in a test's local variable is released before the members below are destroyed, so its host
// outlives it.
class CADViewerTest : public ::testing::Test {
public:
    // Host is shown because isVisible() of a child is true just when its ancestors are visible
    // too. Its 400 x 300 pixels are what the zooms and pixel positions in the tests are worked out
    // from.
    void SetUp() override {
        ASSERT_TRUE(Folder.isValid());
        Host.resize(400, 300);
        Host.show();
    }
    TRef<IFileViewer> Make(const char16_t* AType) { return NewViewer(SLibrary, AType, Host); }
    // Null as long as the host has no child of that name. DrawingGrab() uses the result without a
    // test, so it needs a viewer that has built its drawing widget.
    QWidget* Drawing() { return Host.findChild<QWidget*>(QStringLiteral("Drawing")); }
    QImage DrawingGrab() { return Drawing()->grab().toImage(); }
    QLabel* Label() { return Host.findChild<QLabel*>(QStringLiteral("NotInstalled")); }

    QTemporaryDir Folder;
    QWidget Host;
};

TEST_F(CADViewerTest, EveryTypeButDxfAndDwgGetsTheLabelViewerWithoutControls) {
    // Upper and lower case and leading dots make no difference to the type: "..DXF" and ".DWG" get
    // the drawing panel as "dxf" and "dwg" do. An empty or foreign type gets the label panel.
    const struct {
        const char16_t* type;
        const char* panel;
    } rows[] = {{u"dwg", "TAutoCADViewDxf"}, {u"step", "TAutoCADViewNotInstalled"},
                {u"", "TAutoCADViewNotInstalled"},    {u"dxf", "TAutoCADViewDxf"},
                {u"..DXF", "TAutoCADViewDxf"},        {u"Dxf", "TAutoCADViewDxf"},
                {u".DWG", "TAutoCADViewDxf"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.type).toStdString());
        // A host for each row, so that findChild cannot find the panel of an earlier row. It is
        // declared ahead of the viewer and so destroyed after it.
        QWidget host;
        host.resize(300, 200);
        const TRef<IFileViewer> viewer = NewViewer(SLibrary, row.type, host);
        ASSERT_TRUE(viewer);
        EXPECT_NE(host.findChild<QWidget*>(QLatin1String(row.panel)), nullptr);
        // Zooming and turning go with the drawing panel, so the control interface is expected just
        // there, while the theme interface is expected from both panels.
        const bool drawing = QLatin1String(row.panel) == u"TAutoCADViewDxf";
        EXPECT_EQ(bool(PluginSupports<IFileViewerControl>(viewer.get())), drawing);
        EXPECT_TRUE(PluginSupports<IFileViewerTheme>(viewer.get()));
        // The result starts as 1, so that an empty variant afterwards shows that the call has
        // cleared it and did not just leave it alone.
        TVariant result(int32_t(1));
        QString error;
        EXPECT_TRUE(viewer->Call(result, QStringLiteral("setToolbar"), nullptr, 0, error));
        EXPECT_TRUE(result.IsEmpty());
    }
}

TEST_F(CADViewerTest, TheLabelViewerShowsItsThreeLinesCentredAndFollowsOnlyTheExactDarkTheme) {
    const TRef<IFileViewer> viewer = Make(u"step");
    ASSERT_TRUE(viewer);
    const QString path = Folder.filePath(QStringLiteral("a.step"));
    viewer->Open(path);
    EXPECT_EQ(viewer->FilePath(), QString()) << "the label viewer keeps no source";
    QLabel* label = Label();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text(), SNotInstalled);
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label->wordWrap());
    // The position (5, 5) applies to the panel. The label's geometry is relative to that panel, so
    // it starts at (0, 0) and has the full size.
    viewer->SetBounds(5, 5, 200, 120);
    EXPECT_EQ(label->geometry(), QRect(0, 0, 200, 120));

    const TRef<IFileViewerTheme> theme = PluginSupports<IFileViewerTheme>(viewer.get());
    QWidget* panel = label->parentWidget();
    // The application's palette, which the panel has to return to under a theme name other than
    // the exact "Dark".
    const QPalette standard = QApplication::palette();
    const struct {
        const char* name;
        QColor window;
        QColor text;
    } rows[] = {{"Dark", QColor(42, 44, 60), QColor(253, 255, 255)},
                {"dark", standard.color(QPalette::Window), standard.color(QPalette::WindowText)},
                {"Light", standard.color(QPalette::Window), standard.color(QPalette::WindowText)}};
    // The order of the rows matters: "dark" comes right after "Dark", so the standard colours have
    // to be put back and not merely left unchanged.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        theme->SetTheme(QLatin1String(row.name));
        EXPECT_EQ(panel->palette().color(QPalette::Window), row.window);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), row.text);
    }
}

TEST_F(CADViewerTest, TheDrawingMatchesItsReferenceFittedZoomedAndTurned) {
    const QString path = Folder.filePath(QStringLiteral("reference.dxf"));
    WriteReferenceDrawing(path);
    const TRef<IFileViewer> viewer = Make(u"dxf");
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get());
    ASSERT_TRUE(control);
    viewer->Open(path);
    EXPECT_EQ(viewer->FilePath(), path);
    // The same value is expected wherever a drawing is shown, from DXF, binary DXF or DWG; a
    // source that cannot be read gives 0.
    EXPECT_EQ(control->Operations(), 295u);
    EXPECT_EQ(control->ZoomMode(), fvzmFitToWindow);
    QWidget* drawing = Drawing();
    ASSERT_NE(drawing, nullptr);
    ASSERT_TRUE(drawing->isVisible());
    EXPECT_FALSE(Label()->isVisible());
    // The zooms below are computed from these 400 x 300 pixels, so the test stops here when the
    // size differs.
    ASSERT_EQ(drawing->size(), QSize(400, 300));

    // Opening has already fitted the drawing. Moving the zoom away first makes the next check
    // prove that FitToWindow() itself computes 380.
    control->SetZoom(100);
    control->FitToWindow();
    // The width decides: (400 - 20) / 100 against (300 - 20) / 60.
    EXPECT_DOUBLE_EQ(control->Zoom(), 380);
    EXPECT_TRUE(SameImage(drawing->grab().toImage(), Reference(drawing->size(), drawing->palette(), 380, 0),
                          QStringLiteral("cad-fitted")));

    control->SetZoom(100);
    EXPECT_DOUBLE_EQ(control->Zoom(), 100);
    // A step adds or takes ten percentage points, not a tenth of the current zoom: 100 goes to
    // 110, and two steps back give 90 where factors of 1.1 would give about 90.9.
    control->ZoomIn();
    EXPECT_DOUBLE_EQ(control->Zoom(), 110);
    EXPECT_TRUE(SameImage(drawing->grab().toImage(), Reference(drawing->size(), drawing->palette(), 110, 0),
                          QStringLiteral("cad-zoomed")));
    control->ZoomOut();
    control->ZoomOut();
    EXPECT_DOUBLE_EQ(control->Zoom(), 90);
    // A zoom that is no size is refused.
    for (const double refused : {0.0, -5.0, std::nan("")}) control->SetZoom(refused);
    EXPECT_DOUBLE_EQ(control->Zoom(), 90);

    // Turned a quarter and fitted again, the height decides: (300 - 20) / 100.
    control->Rotate(90);
    // The quarter turn swaps the sides, so the 60 units now lie across the width. That would allow
    // (400 - 20) / 60, about 6.3, and the 2.8 of the height is the smaller.
    control->FitToWindow();
    EXPECT_DOUBLE_EQ(control->Zoom(), 280);
    EXPECT_TRUE(SameImage(drawing->grab().toImage(), Reference(drawing->size(), drawing->palette(), 280, 90),
                          QStringLiteral("cad-turned")));

    // A fitted drawing stays fitted when the panel is resized.
    viewer->SetBounds(0, 0, 400, 160);
    // The fit follows the new bounds without another FitToWindow(): (160 - 20) / 100 is 1.4, far
    // below the 6.3 of the width.
    EXPECT_DOUBLE_EQ(control->Zoom(), 140);
    // The theme's text colour draws colour 7.
    PluginSupports<IFileViewerTheme>(viewer.get())->SetTheme(QStringLiteral("Dark"));
    EXPECT_TRUE(SameImage(drawing->grab().toImage(), Reference(drawing->size(), drawing->palette(), 140, 90),
                          QStringLiteral("cad-dark")));
    // The reference takes its colours from the widget's own palette, so the picture above would
    // also match if the theme had changed nothing. This line pins the colour itself.
    EXPECT_EQ(drawing->palette().color(QPalette::WindowText), QColor(253, 255, 255));
}

TEST_F(CADViewerTest, ASourceThatIsNoDxfShowsTheLabelWithoutOperations) {
    const QString drawing = Folder.filePath(QStringLiteral("good.dxf"));
    WriteReferenceDrawing(drawing);
    // The length is passed because the content has zero bytes in it, at which a plain C string
    // would end: six characters, five zeros and a final 1 make 12.
    const QString dwg = FileWith(Folder, QStringLiteral("part.dwg"), QByteArray("AC1032\0\0\0\0\0\x01", 12));
    // Just the 22 bytes that open a binary DXF, the closing zero included, with no group after
    // them: the opening bytes alone must not count as a drawing.
    const QString binary = FileWith(Folder, QStringLiteral("binary.dxf"), QByteArray("AutoCAD Binary DXF\r\n\x1a\0", 22));
    const TRef<IFileViewer> viewer = Make(u"dxf");
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get());
    // One viewer goes through the rows in order, so a failure follows a drawing and a drawing
    // follows a failure, and neither may leave its widget visible or its operations behind.
    const struct {
        QString path;
        bool shown;
    } rows[] = {{dwg, false},
                {drawing, true},
                {binary, false},
                {Folder.filePath(QStringLiteral("missing.dxf")), false},
                {drawing, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        viewer->Open(row.path);
        EXPECT_EQ(control->Operations(), row.shown ? 295u : 0u);
        EXPECT_EQ(Label()->isVisible(), !row.shown);
        EXPECT_EQ(Drawing()->isVisible(), row.shown);
        if (!row.shown) {
            EXPECT_EQ(Label()->text(), SNotInstalled);
        }
    }
    // The host's clearing call shows neither.
    viewer->Open(QString());
    // An empty path is not a failed open: the label stays hidden too, and the operations are those
    // of a shown drawing and not 0.
    EXPECT_FALSE(Label()->isVisible());
    EXPECT_FALSE(Drawing()->isVisible());
    EXPECT_EQ(control->Operations(), 295u);
}

// The colour that stands out in a pixel: 'r', 'g', 'b', 'm' (red and blue) or 0.
char Hue(QRgb APixel) {
    // A channel has to lead by more than 60 of 255, so greys, white and the faint edges of
    // antialiased strokes count as no hue. Red at a fifth of its strength on white is (255, 204,
    // 204) and gives 0.
    const int r = qRed(APixel);
    const int g = qGreen(APixel);
    const int b = qBlue(APixel);
    if (g > r + 60 && g > b + 60) return 'g';
    // Magenta is tested ahead of red, because a mixture such as (255, 0, 190) passes both tests
    // and is to count as magenta. Yellow and cyan pass none of the four and give 0.
    if (r > g + 60 && b > g + 60) return 'm';
    if (r > g + 60 && r > b + 60) return 'r';
    if (b > r + 60 && b > g + 60) return 'b';
    return 0;
}

// The hues of the 5 x 5 pixels around the unit (x, y) of a drawing of 100 x 60 fitted into
// 400 x 300 at 380 percent: at pixel (200 + (x - 50) * 3.8, 150 - (y - 30) * 3.8).
QString HuesNear(const QImage& AGrab, double AX, double AY) {
    // (70, 30) lands on pixel (276, 150). The conversion cuts off fractions, which the two pixels
    // on either side make up for. Points within the frame stay at least 10 pixels from the border,
    // so the window does not leave the image.
    const QPoint at(int(200 + (AX - 50) * 3.8), int(150 - (AY - 30) * 3.8));
    QString hues;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (const char hue = Hue(AGrab.pixel(at + QPoint(dx, dy)))) hues += QLatin1Char(hue);
    return hues;
}

TEST_F(CADViewerTest, ArcsEllipsesAndBulgesBendTheWayTheDrawingSays) {
    // Each drawing: the red frame's long sides and one green shape; where the shape passes and
    // where it would pass if it bent the other way.
    const struct {
        const char* name;
        TWrite shape;
        // Points in drawing units that have to show green near them, computed by hand from the
        // shape: on the first arc, 45 degrees on a radius of 20 is 14.14 in both directions from
        // (50, 30), hence (64.14, 44.14).
        std::vector<QPointF> on;
        // Points that a reversed or mirrored shape would touch. The arc from 270 to 90 degrees,
        // for one, would reach (30, 30) if its angles were put in ascending order and drawn from
        // 90 to 270.
        std::vector<QPointF> off;
    } rows[] = {
        {"a quarter arc, counter-clockwise from 0 to 90 degrees",
         [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeArc(dw, DL_ArcData(50, 30, 0, 20, 0, 90), On("0", 3)); },
         {{64.14, 44.14}, {70, 30}, {50, 50}},
         {{35.86, 44.14}, {64.14, 15.86}}},
        {"an arc across 0 degrees, from 270 to 90",
         [](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeArc(dw, DL_ArcData(50, 30, 0, 20, 270, 90), On("0", 3)); },
         {{70, 30}, {64.14, 15.86}},
         {{30, 30}}},
        {"a whole ellipse, its minor axis half the major",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The major axis is given as a vector from the centre, here (30, 0), and the minor as
             // a ratio of it, so 0.5 makes 15. The parameters are in radians, while writeArc above
             // takes degrees.
             dxf.writeEllipse(dw, DL_EllipseData(50, 30, 0, 30, 0, 0, 0.5, 0, 2 * std::numbers::pi), On("0", 3));
         },
         {{80, 30}, {20, 30}, {50, 45}, {50, 15}},
         {{50, 50}}},
        {"a quarter of an upright ellipse",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The major axis points up, 20 long, and the minor half of it, 10, lies a quarter
             // turn counter-clockwise, to the left. Parameter 0 is (50, 50), pi / 2 is (40, 30),
             // and halfway between them lies (42.93, 44.14).
             dxf.writeEllipse(dw, DL_EllipseData(50, 30, 0, 0, 20, 0, 0.5, 0, std::numbers::pi / 2), On("0", 3));
         },
         {{50, 50}, {40, 30}, {42.93, 44.14}},
         {{57.07, 44.14}, {60, 30}}},
        {"a polyline bulging counter-clockwise",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             dxf.writePolyline(dw, DL_PolylineData(2, 0, 0, 0), On("0", 3));
             // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle, and
             // a positive one runs counter-clockwise. From (30, 30) to (70, 30) that way leads
             // underneath, through (50, 10).
             dxf.writeVertex(dw, DL_VertexData(30, 30, 0, 1));
             // The bulge belongs to the segment that starts at its vertex. The polyline is open,
             // so no segment starts here and the value is 0.
             dxf.writeVertex(dw, DL_VertexData(70, 30, 0, 0));
             dxf.writePolylineEnd(dw);
         },
         {{50, 10}, {30, 30}, {70, 30}},
         {{50, 50}}},
        {"a polyline bulging clockwise",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             dxf.writePolyline(dw, DL_PolylineData(2, 0, 0, 0), On("0", 3));
             // The negative sign runs the same half circle clockwise, over the top through (50,
             // 50).
             dxf.writeVertex(dw, DL_VertexData(30, 30, 0, -1));
             dxf.writeVertex(dw, DL_VertexData(70, 30, 0, 0));
             dxf.writePolylineEnd(dw);
         },
         {{50, 50}},
         {{50, 10}}},
    };
    const TRef<IFileViewer> viewer = Make(u"dxf");
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Folder.filePath(QStringLiteral("shape%1.dxf").arg(++index));
        WriteDxf(path, {{"Frame", 1}}, {}, {}, [&](DL_Dxf& dxf, DL_WriterA& dw) {
            // The two red lines span 100 x 60 units, and the shapes stay within them, so the
            // extents and with them the zoom of 380 are the same for each row.
            dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 0, 0), On("Frame", 256));
            dxf.writeLine(dw, DL_LineData(100, 60, 0, 0, 60, 0), On("Frame", 256));
            row.shape(dxf, dw);
        });
        viewer->Open(path);
        // HuesNear() has the scale of 3.8 built in, so at another zoom the checks below would look
        // at the wrong pixels.
        ASSERT_DOUBLE_EQ(PluginSupports<IFileViewerControl>(viewer.get())->Zoom(), 380);
        const QImage grab = Drawing()->grab().toImage();
        for (const QPointF& point : row.on)
            EXPECT_TRUE(HuesNear(grab, point.x(), point.y()).contains(u'g')) << point.x() << "," << point.y();
        for (const QPointF& point : row.off)
            EXPECT_FALSE(HuesNear(grab, point.x(), point.y()).contains(u'g')) << point.x() << "," << point.y();
    }
}

TEST_F(CADViewerTest, BlocksAreInsertedTurnedAndScaledInTheInsertsColourAndHiddenLayersAreLeftOut) {
    const QString path = Folder.filePath(QStringLiteral("blocks.dxf"));
    // A tick of 10 units along x in the block's colour, inserted twice as long and turned upright
    // at (20, 30) in green; a magenta diagonal on a layer that is off; the red frame.
    WriteDxf(
        path, {{"Frame", 1}, {"Hidden", -6}}, {"Tick"},
        [](DL_Dxf& dxf, DL_WriterA& dw) {
            // The base point (5, 0) is the point of the block that lands on the insertion point,
            // so the line from 5 to 15 runs from 0 to 10 as seen from there.
            dxf.writeBlock(dw, DL_BlockData("Tick", 0, 5.0, 0.0, 0.0));
            // Colour 0 leaves the choice to the insert. The insert stands on the red layer Frame
            // but has the colour 3 itself, so a red tick would mean that the layer was asked
            // instead.
            dxf.writeLine(dw, DL_LineData(5, 0, 0, 15, 0, 0), On("0", 0));
            dxf.writeEndBlock(dw, "Tick");
        },
        [](DL_Dxf& dxf, DL_WriterA& dw) {
            dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 0, 0), On("Frame", 256));
            dxf.writeLine(dw, DL_LineData(100, 60, 0, 0, 60, 0), On("Frame", 256));
            // Its colour comes from the layer Hidden, written with -6. Nothing else in the drawing
            // is magenta, so a single such pixel gives the layer away.
            dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 60, 0), On("Hidden", 256));
            // Scaled by 2 and turned by 90 degrees, the tick reaches from (20, 30) up to (20, 50).
            dxf.writeInsert(dw, DL_InsertData("Tick", 20, 30, 0, 2, 2, 1, 90, 1, 1, 0, 0), On("Frame", 3));
        });
    const TRef<IFileViewer> viewer = Make(u"dxf");
    viewer->Open(path);
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get());
    EXPECT_DOUBLE_EQ(control->Zoom(), 380);
    const QImage grab = Drawing()->grab().toImage();
    const auto near = [&](double AX, double AY) { return HuesNear(grab, AX, AY); };
    EXPECT_TRUE(near(20, 40).contains(u'g')) << near(20, 40).toStdString();
    EXPECT_TRUE(near(20, 49).contains(u'g'));
    // This point also guards the base point: if that were ignored, the tick would run from y 40 to
    // y 60 and pass here, while the check at y 40 would still hold.
    EXPECT_FALSE(near(20, 55).contains(u'g')) << "the tick is 20 units long";
    EXPECT_FALSE(near(25, 30).contains(u'g')) << "the tick is turned upright";
    EXPECT_TRUE(near(50, 0).contains(u'r'));
    EXPECT_TRUE(near(50, 60).contains(u'r'));
    for (int y = 0; y < grab.height(); ++y)
        for (int x = 0; x < grab.width(); ++x)
            ASSERT_NE(Hue(grab.pixel(x, y)), 'm') << "the hidden layer is drawn at " << x << "," << y;
}

// The green pixels of the drawing's area between two corners (units), and of all the grab.
int GreenIn(const QImage& AGrab, const QRectF& AUnits) {
    // In the rectangles of these tests y counts up, so Qt's top() is the lower edge in the drawing
    // and maps to the larger pixel row. The rectangle from a to b therefore has a negative height
    // until normalized() turns it over.
    const QPointF a(200 + (AUnits.left() - 50) * 3.8, 150 - (AUnits.top() - 30) * 3.8);
    const QPointF b(200 + (AUnits.right() - 50) * 3.8, 150 - (AUnits.bottom() - 30) * 3.8);
    // Cut to the image, so that pixel() is not asked for a point outside. An area wholly outside
    // leaves an empty rectangle, and the count stays 0.
    const QRect pixels = QRectF(a, b).normalized().toRect().intersected(AGrab.rect());
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (Hue(AGrab.pixel(x, y)) == 'g') ++count;
    return count;
}

// The drawing of the red frame's long sides (so that it fits at 380 percent) and the shapes.
void WriteFramed(const QString& APath, const TWrite& AShapes, const std::vector<TLayer>& ALayers = {},
                 const TWrite& ALinetypes = {}) {
    // The frame's layer comes first, and the red lines on it fix the extents, so the shapes have
    // to stay within 100 x 60 for GreenIn() to look in the right places.
    std::vector<TLayer> layers{{"Frame", 1}};
    layers.insert(layers.end(), ALayers.begin(), ALayers.end());
    WriteDxf(APath, layers, {}, {}, [&](DL_Dxf& dxf, DL_WriterA& dw) {
        dxf.writeLine(dw, DL_LineData(0, 0, 0, 100, 0, 0), On("Frame", 256));
        dxf.writeLine(dw, DL_LineData(100, 60, 0, 0, 60, 0), On("Frame", 256));
        AShapes(dxf, dw);
    }, ALinetypes);
}

void WriteSquareLoop(DL_Dxf& dxf, DL_WriterA& dw, double ALeft, double ABottom, double ARight, double ATop) {
    // The loop states its number of edges ahead of them, so the 4 has to match the writeHatchEdge
    // calls that follow.
    dxf.writeHatchLoop1(dw, DL_HatchLoopData(4));
    // The edges go round counter-clockwise, and each of the four starts where the one before
    // ended, the last one ending at the first corner, so the loop is closed.
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(ALeft, ABottom, ARight, ABottom));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(ARight, ABottom, ARight, ATop));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(ARight, ATop, ALeft, ATop));
    dxf.writeHatchEdge(dw, DL_HatchEdgeData(ALeft, ATop, ALeft, ABottom));
    dxf.writeHatchLoop2(dw, DL_HatchLoopData(4));
}

// A hatch of square loops (left, bottom, right, top), solid or of the pattern, in green.
TWrite HatchOfSquares(bool ASolid, const char* APattern, const std::vector<QRectF>& ASquares) {
    // Captured by value, because the returned function runs long after the arguments are gone. Of
    // APattern just the pointer is copied, so it has to be a string that lives on, such as the
    // literals the rows pass.
    return [=](DL_Dxf& dxf, DL_WriterA& dw) {
        // The hatch announces its number of loops, one for each square, and the same data goes to
        // writeHatch1 before the loops and to writeHatch2 after them.
        const DL_HatchData hatch(int(ASquares.size()), ASolid, 1, 0, APattern);
        dxf.writeHatch1(dw, hatch, On("0", 3));
        // The squares are QRectF values of left, lower edge, width and height: QRectF(30, 20, 40,
        // 20) is the area from (30, 20) to (70, 40). With y up, top() is the smaller y and goes in
        // as the bottom.
        for (const QRectF& square : ASquares)
            WriteSquareLoop(dxf, dw, square.left(), square.top(), square.right(), square.bottom());
        dxf.writeHatch2(dw, hatch, On("0", 3));
    };
}

// AX and AY are the definition point, whose meaning depends on the type: a point on the dimension
// line, a point on the arc, the centre of a radius. The middle point is where the text stands, and
// a "<>" in AText stands for the measurement.
DL_DimensionData Dimension(double AX, double AY, double AMiddleX, double AMiddleY, int AType, const char* AText) {
    return DL_DimensionData(AX, AY, 0, AMiddleX, AMiddleY, 0, AType, 5, 1, 1, AText, "Standard", 0);
}

// A drawing of the frame and one green entity; the areas of units where it has pixels, and where
// it has none.
struct TEntityRow {
    const char* name;
    TWrite shape;
    // Areas as QRectF(x, y, width, height) in units, y being the lower edge. A single green pixel
    // in an area of "on" is enough, while an area of "off" has to have none.
    std::vector<QRectF> on, off;
};

TEST_F(CADViewerTest, HatchesSplinesAndDimensionsAreDrawnWhereTheDrawingPutsThem) {
    const TEntityRow rows[] = {
        {"a solid hatch fills its square to the edges", HatchOfSquares(true, "SOLID", {QRectF(30, 20, 40, 20)}),
         {QRectF(49, 29, 2, 2), QRectF(31, 21, 1, 1), QRectF(68.5, 38.5, 1, 1)},
         {QRectF(20, 25, 8, 10), QRectF(72, 25, 8, 10), QRectF(40, 42, 20, 5)}},
        {"a square within a square of a solid hatch leaves a hole",
         HatchOfSquares(true, "SOLID", {QRectF(20, 10, 60, 40), QRectF(40, 20, 20, 20)}),
         {QRectF(25, 15, 10, 10)},
         {QRectF(45, 25, 10, 10)}},
        {"an arc edge closes a half disc",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             const DL_HatchData hatch(1, true, 1, 0, "SOLID");
             dxf.writeHatch1(dw, hatch, On("0", 3));
             // Two edges: the diameter and the arc over it.
             dxf.writeHatchLoop1(dw, DL_HatchLoopData(2));
             dxf.writeHatchEdge(dw, DL_HatchEdgeData(30, 30, 70, 30));
             // For hatch edges the angles are in radians. From 0 to pi counter-clockwise the arc
             // runs from (70, 30) over (50, 50) to (30, 30), where the straight edge began, and so
             // closes the loop.
             dxf.writeHatchEdge(dw, DL_HatchEdgeData(50, 30, 20, 0, std::numbers::pi, true));
             dxf.writeHatchLoop2(dw, DL_HatchLoopData(2));
             dxf.writeHatch2(dw, hatch, On("0", 3));
         },
         {QRectF(48, 44, 4, 4)},
         {QRectF(45, 20, 10, 8), QRectF(32, 46, 3, 3)}},
        {"a pattern hatch draws lines inside its square only", HatchOfSquares(false, "ANSI31", {QRectF(20, 10, 60, 40)}),
         {QRectF(22, 12, 8, 8), QRectF(70, 40, 8, 8)},
         {QRectF(5, 15, 12, 30), QRectF(83, 15, 12, 30), QRectF(30, 52, 40, 6)}},
        {"a quadratic spline passes the middle of its control points, not its middle point",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // Degree 2 with three control points needs 3 + 2 + 1 = 6 knots, and the counts given
             // here have to match the points and knots written below.
             dxf.writeSpline(dw, DL_SplineData(2, 6, 3, 0, 8), On("0", 3));
             for (const QPointF& point : {QPointF(30, 10), QPointF(50, 50), QPointF(70, 10)})
                 dxf.writeControlPoint(dw, DL_ControlPointData(point.x(), point.y(), 0, 1));
             // Three equal knots at either end make the curve start and end on its outer control
             // points. In the middle the points weigh 1/4, 1/2 and 1/4, so y is 2.5 + 25 + 2.5 =
             // 30, well below the middle control point at 50.
             for (const double knot : {0, 0, 0, 1, 1, 1}) dxf.writeKnot(dw, DL_KnotData(knot));
         },
         {QRectF(49.5, 29.5, 1, 1), QRectF(30, 10, 1, 1), QRectF(69.5, 10, 0.5, 1)},
         {QRectF(48, 44, 4, 6), QRectF(35, 30, 4, 4)}},
        {"a spline of fit points alone passes through them",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // No knots and no control points, just three fit points, so the viewer has to work
             // out a curve of its own through them.
             dxf.writeSpline(dw, DL_SplineData(3, 0, 0, 3, 8), On("0", 3));
             for (const QPointF& point : {QPointF(20, 30), QPointF(50, 50), QPointF(80, 30)})
                 dxf.writeFitPoint(dw, DL_FitPointData(point.x(), point.y(), 0));
         },
         {QRectF(49.5, 49.5, 1, 1), QRectF(20, 29.5, 1, 1)},
         {QRectF(45, 20, 10, 10)}},
        {"a linear dimension draws its extension lines, its line and its measurement",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The measured points are (20, 10) and (80, 10), and the definition point (20, 40)
             // puts the dimension line at y 40. The extension lines rise to it at x 20 and x 80,
             // and the text stands at (50, 45).
             dxf.writeDimLinear(dw, Dimension(20, 40, 50, 45, 0, ""), DL_DimLinearData(20, 10, 0, 80, 10, 0, 0, 0),
                                On("0", 3));
         },
         {QRectF(19.5, 20, 1, 10), QRectF(79.5, 20, 1, 10), QRectF(35, 39.5, 5, 1), QRectF(47, 43, 6, 4)},
         {QRectF(30, 12, 40, 20), QRectF(47, 52, 6, 6)}},
        {"an aligned dimension follows its slanted points",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The points are 40 across and 20 up from each other, and (6, 18) lies at a right
             // angle from the first, at (-4, 8). The dimension line therefore runs from (6, 18) to
             // (46, 38) and passes (16, 23), which is the area checked.
             dxf.writeDimAligned(dw, Dimension(6, 18, 0, 0, 1, "<> mm"), DL_DimAlignedData(10, 10, 0, 50, 30, 0),
                                 On("0", 3));
         },
         {QRectF(15.5, 22.5, 1, 1)},
         {QRectF(60, 10, 30, 10)}},
        {"an angle of three points draws its extension line, its arc and its measurement",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The vertex is the last point, (20, 10), with rays at 0 and 60 degrees. The arc
             // point (45.98, 25) lies 30 units away at 30 degrees, so the arc has radius 30 and
             // starts at (50, 10). The first ray's extension line leads from there to (80, 10).
             dxf.writeDimAngular3P(dw, Dimension(45.98, 25, 60, 35, 5, ""),
                                   DL_DimAngular3PData(80, 10, 0, 40, 44.64, 0, 20, 10, 0), On("0", 3));
         },
         {QRectF(48.5, 14.2, 2, 2), QRectF(60, 9.5, 10, 1), QRectF(58, 34, 4, 2)},
         {QRectF(28, 12.5, 4, 3), QRectF(40, 3, 20, 5)}},
        {"an angle between two lines is drawn at their crossing on the side of its arc point",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The second line runs from (30, 30) to the definition point (50, 50), so it meets
             // the first one, at y 10, in (10, 10) under 45 degrees. The arc point lies 30 units
             // from there at 22.5 degrees, between the two.
             dxf.writeDimAngular2L(dw, Dimension(50, 50, 70, 40, 2, ""),
                                   DL_DimAngular2LData(10, 10, 0, 80, 10, 0, 30, 30, 0, 37.72, 21.48, 0), On("0", 3));
         },
         {QRectF(38.5, 14.2, 2, 2), QRectF(68, 39, 4, 2)},
         {QRectF(18, 12, 4, 2), QRectF(10, 30, 8, 8)}},
        {"an ordinate draws its leader and its measurement",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The 64 in the type and the closing true both mark an x ordinate, measured from the
             // definition point (0, 0), here 40. The leader goes straight up from (40, 20) to (40,
             // 45).
             dxf.writeDimOrdinate(dw, Dimension(0, 0, 40, 50, 6 | 64, ""), DL_DimOrdinateData(40, 20, 0, 40, 45, 0, true),
                                  On("0", 3));
         },
         {QRectF(39.5, 30, 1, 5), QRectF(38, 49, 4, 2)},
         {QRectF(45, 25, 10, 10)}},
        {"a radius runs from the centre to its point",
         [](DL_Dxf& dxf, DL_WriterA& dw) {
             // The definition point (30, 30) is the centre and (70, 30) the point on the circle,
             // so the line lies along y 30, below the text at (50, 35).
             dxf.writeDimRadial(dw, Dimension(30, 30, 50, 35, 4, ""), DL_DimRadialData(70, 30, 0, 0), On("0", 3));
         },
         {QRectF(40, 29.5, 5, 1), QRectF(66, 29.5, 3, 1)},
         {QRectF(40, 10, 20, 10)}},
    };
    const TRef<IFileViewer> viewer = Make(u"dxf");
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = Folder.filePath(QStringLiteral("entity%1.dxf").arg(++index));
        WriteFramed(path, row.shape);
        // The same viewer opens the drawings one after another, so green left over from an earlier
        // row would show up in the empty areas.
        viewer->Open(path);
        ASSERT_DOUBLE_EQ(PluginSupports<IFileViewerControl>(viewer.get())->Zoom(), 380);
        const QImage grab = Drawing()->grab().toImage();
        for (const QRectF& area : row.on) EXPECT_GT(GreenIn(grab, area), 0) << area.x() << "," << area.y();
        for (const QRectF& area : row.off) EXPECT_EQ(GreenIn(grab, area), 0) << area.x() << "," << area.y();
    }
}

TEST_F(CADViewerTest, LineTypesDashAndLineWidthsThickenTheirLines) {
    // Dashes of 10 units and gaps of 5 on the layer "Dashed"; lines at y 45 by the layer, at y 30
    // scaled to half, at y 15 solid but 1 mm wide.
    const QString path = Folder.filePath(QStringLiteral("styles.dxf"));
    // A positive length is drawn and a negative one left out; together they make the pattern
    // length of 15 given below. The line type data takes a pointer to this array, which therefore
    // has to live until the drawing is written.
    double dashes[] = {10, -5};
    WriteFramed(
        path,
        [](DL_Dxf& dxf, DL_WriterA& dw) {
            // Neither the width (-1) nor the line type is the line's own: both come from the
            // layer, and WriteDxf gives the layer named "Dashed" the line type DASHED.
            dxf.writeLine(dw, DL_LineData(0, 45, 0, 100, 45, 0), DL_Attributes("Dashed", 3, -1, "BYLAYER", 1.0));
            // On layer 0, which is continuous, the line names its line type itself. The scale 0.5
            // makes the pattern 5 drawn and 2.5 not.
            dxf.writeLine(dw, DL_LineData(0, 30, 0, 100, 30, 0), DL_Attributes("0", 3, -1, "DASHED", 0.5));
            // Line widths are in hundredths of a millimetre, so 100 is 1 mm.
            dxf.writeLine(dw, DL_LineData(0, 15, 0, 100, 15, 0), DL_Attributes("0", 3, 100, "CONTINUOUS", 1.0));
        },
        {{"Dashed", 3}},
        [&](DL_Dxf& dxf, DL_WriterA& dw) { dxf.writeLinetype(dw, DL_LinetypeData("DASHED", "Dashed", 0, 2, 15, dashes)); });
    const TRef<IFileViewer> viewer = Make(u"dxf");
    viewer->Open(path);
    ASSERT_DOUBLE_EQ(PluginSupports<IFileViewerControl>(viewer.get())->Zoom(), 380);
    const QImage grab = Drawing()->grab().toImage();
    // Along a line: which unit steps from x 1 to 99 are drawn.
    const auto drawn = [&](double AY) {
        QString marks;
        // The first character belongs to x 1, so index i stands for unit i + 1, and the 99 marks
        // reach to x 99. The areas are narrower than a pixel, so a mark tells of its own unit and
        // not of a neighbour.
        for (int x = 1; x < 100; ++x) marks += GreenIn(grab, QRectF(x - 0.1, AY - 0.2, 0.2, 0.4)) > 0 ? u'#' : u'.';
        return marks;
    };
    const QString byLayer = drawn(45);
    const QString half = drawn(30);
    const QString wide = drawn(15);
    EXPECT_EQ(wide, QString(99, u'#')) << "a line width draws a solid line";
    // Ten drawn, five not, from x 0 on: x 1 to 9 drawn, 11 to 14 not, 16 to 24 drawn.
    EXPECT_EQ(byLayer.mid(0, 9), QString(9, u'#')) << byLayer.toStdString();
    // Units 11 to 14. The borders at 10 and 15 are left out, since an antialiased dash end may or
    // may not colour its pixel there.
    EXPECT_EQ(byLayer.mid(10, 4), QString(4, u'.')) << byLayer.toStdString();
    EXPECT_EQ(byLayer.mid(15, 9), QString(9, u'#')) << byLayer.toStdString();
    // Half the scale: five drawn, two and a half not.
    EXPECT_EQ(half.mid(0, 4), QString(4, u'#')) << half.toStdString();
    // Units 6 and 7, inside the gap from 5 to 7.5; the next check takes units 9 to 12, inside the
    // dash from 7.5 to 12.5.
    EXPECT_EQ(half.mid(5, 2), QString(2, u'.')) << half.toStdString();
    EXPECT_EQ(half.mid(8, 4), QString(4, u'#')) << half.toStdString();
    // A millimetre is four pixels at 96 dots an inch; the dashed line is one pixel.
    const auto thickness = [&](double AY) {
        int pixels = 0;
        // At x 4.5, pixel 27, both dashed lines are within their first dash, even the one at half
        // scale, which ends at 5.
        const int x = int(200 + (4.5 - 50) * 3.8);
        for (int y = int(150 - (AY - 30) * 3.8) - 6; y <= int(150 - (AY - 30) * 3.8) + 6; ++y)
            if (Hue(grab.pixel(x, y)) == 'g') ++pixels;
        return pixels;
    };
    EXPECT_GE(thickness(15), 4);
    // 1 mm at 96 dots an inch is 3.8 pixels, and smoothing can spread that over a fifth row.
    EXPECT_LE(thickness(15), 5);
    // One pixel wide, but an antialiased line that falls between two pixel rows colours both of
    // them.
    EXPECT_LE(thickness(45), 2);
}

TEST_F(CADViewerTest, TextsStandWhereTheirJustificationPutsThem) {
    // "Quorvane" 8 high anchored at (50, 30): where its letters are.
    enum TSide { Left = 1, Right = 2, Above = 4, Below = 8 };
    const struct {
        const char* name;
        // The DXF codes of the horizontal justification (0 left, 1 centre, 2 right, 4 middle in
        // both directions) and of the vertical one (0 baseline, 1 bottom, 3 top).
        int h, v;
        // The TSide bits of the sides of the anchor on which letters are expected; a side whose
        // bit is missing has to be without green.
        int sides;
    } texts[] = {
        {"left on the baseline", 0, 0, Right | Above}, {"right", 2, 0, Left | Above},
        {"centred", 1, 0, Left | Right | Above},       {"top left", 0, 3, Right | Below},
        {"middle", 4, 0, Left | Right | Above | Below}, {"bottom right", 2, 1, Left | Above},
    };
    const TRef<IFileViewer> viewer = Make(u"dxf");
    int index = 0;
    for (const auto& row : texts) {
        SCOPED_TRACE(row.name);
        const QString path = Folder.filePath(QStringLiteral("text%1.dxf").arg(++index));
        WriteFramed(path, [&](DL_Dxf& dxf, DL_WriterA& dw) {
            // Without a justification the insertion point places the text, with one the alignment point.
            const QPointF insertion = row.h == 0 && row.v == 0 ? QPointF(50, 30) : QPointF(5, 5);
            // The justified rows carry (5, 5) as a decoy for the insertion point. A text wrongly
            // placed by it would show in the lower left corner, which the last check of the loop
            // requires to be empty.
            dxf.writeText(dw,
                          DL_TextData(insertion.x(), insertion.y(), 0, 50, 30, 0, 8, 1, 0, row.h, row.v, "Quorvane",
                                      "standard", 0),
                          On("0", 3));
        });
        viewer->Open(path);
        const QImage grab = Drawing()->grab().toImage();
        // The areas keep a unit away from the anchor at x 50 on both sides, so that the edge of a
        // letter that touches it does not count for the wrong side.
        const bool left = GreenIn(grab, QRectF(20, 22, 29, 16)) > 0;
        const bool right = GreenIn(grab, QRectF(51, 22, 29, 16)) > 0;
        const bool above = GreenIn(grab, QRectF(20, 31, 60, 8)) > 0;
        // Below the baseline, but not as far as the tail of the Q reaches.
        const bool below = GreenIn(grab, QRectF(20, 21, 60, 7.5)) > 0;
        EXPECT_EQ(left, (row.sides & Left) != 0);
        EXPECT_EQ(right, (row.sides & Right) != 0);
        EXPECT_EQ(above, (row.sides & Above) != 0);
        EXPECT_EQ(below, (row.sides & Below) != 0);
        EXPECT_EQ(GreenIn(grab, QRectF(0, 0, 15, 15)), 0) << "the insertion point does not place a justified text";
    }
}

// The grab of a drawing of the frame and one green text at (50, 30), 6 high: an MTEXT attached at
// its middle, or a TEXT on the baseline.
QImage TextGrab(CADViewerTest& ATest, IFileViewer& AViewer, const QString& APath, const QString& AText, bool AMText) {
    const std::string text = AText.toStdString();
    WriteFramed(APath, [&](DL_Dxf& dxf, DL_WriterA& dw) {
        // The MTEXT is centred on (50, 30) and breaks its lines at a width of 80, while the TEXT
        // starts at (20, 30). A coded text and its plain form have to be written as the same kind,
        // or their pictures would differ by position alone.
        if (AMText)
            dxf.writeMText(dw, DL_MTextData(50, 30, 0, 1, 0, 0, 6, 80, 5, 1, 1, 1, text, "standard", 0), On("0", 3));
        else
            dxf.writeText(dw, DL_TextData(20, 30, 0, 0, 0, 0, 6, 1, 0, 0, 0, text, "standard", 0), On("0", 3));
    });
    AViewer.Open(APath);
    return ATest.DrawingGrab();
}

TEST_F(CADViewerTest, FormattingCodesOfTextsAreLeftOutAndSpecialCharactersShown) {
    // Each coded text is compared with the drawing of its plain form, so a code must change
    // neither wording nor looks: the font, colour and height codes have to leave the entity's own
    // in place. The plain form of the third row keeps its backslashes, because bare braces would
    // be codes in an MTEXT as well.
    const struct {
        bool mtext;
        const char* coded;
        const char* plain;
    } rows[] = {
        {true, "{\\fArial|b0|i0;\\C1;Quor}vane", "Quorvane"},
        {true, "\\H2.5x;Pipe \\S1/2; in", "Pipe 1/2 in"},
        {true, "A\\~B \\LC\\l {\\{x\\}}", "A B C \\{x\\}"},
        {true, "\\U+00C4rger", "\u00C4rger"},
        {false, "%%c50 %%d %%p1 100%%%", "\u00D850 \u00B0 \u00B11 100%"},
        {false, "%%uunder%%u %%o", "under "},
    };
    const TRef<IFileViewer> viewer = Make(u"dxf");
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.coded);
        const QImage coded = TextGrab(*this, *viewer, Folder.filePath(QStringLiteral("coded%1.dxf").arg(index)),
                                      QString::fromUtf8(row.coded), row.mtext);
        const QImage plain = TextGrab(*this, *viewer, Folder.filePath(QStringLiteral("plain%1.dxf").arg(index++)),
                                      QString::fromUtf8(row.plain), row.mtext);
        // Without this check two empty pictures would pass as equal.
        EXPECT_GT(GreenIn(plain, QRectF(0, 0, 100, 60)), 0);
        EXPECT_EQ(coded, plain);
    }
    // A paragraph break starts a line of its own: two lines reach more than twice as high as one.
    const auto height = [](const QImage& AGrab) {
        // The limits start crossed over, so a picture without green gives a negative height, which
        // the check on "one" catches.
        int top = AGrab.height(), bottom = -1;
        for (int y = 0; y < AGrab.height(); ++y)
            for (int x = 0; x < AGrab.width(); ++x)
                if (Hue(AGrab.pixel(x, y)) == 'g') {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        return bottom - top;
    };
    const int one = height(TextGrab(*this, *viewer, Folder.filePath(QStringLiteral("one.dxf")), QStringLiteral("Hello"), true));
    // The C++ literal holds a single backslash in front of the P, the paragraph break of an MTEXT.
    const int two = height(
        TextGrab(*this, *viewer, Folder.filePath(QStringLiteral("two.dxf")), QStringLiteral("Hello\\PHello"), true));
    EXPECT_GT(one, 0);
    // More than twice, because the distance between the two lines comes on top of the two heights.
    EXPECT_GT(two, one * 2) << one << " " << two;
}

// The binary form of an ASCII DXF text: each group's code in two bytes (or, for R12, one byte
// with 255 before a code above 254) and its value by the code's kind.
QByteArray BinaryDxf(const QByteArray& AAscii, bool AWideCodes) {
    // The length is given so that the closing zero, which is part of the 22 opening bytes, is
    // kept.
    QByteArray binary("AutoCAD Binary DXF\r\n\x1a\0", 22);
    const QList<QByteArray> lines = AAscii.split('\n');
    // Appends the value's bytes as they lie in memory. The type of the argument decides how many
    // are written, so the casts in the calls below are part of the format. Binary DXF is
    // little-endian, which this yields on a little-endian machine.
    const auto put = [&binary](const auto AValue) { binary.append(reinterpret_cast<const char*>(&AValue), sizeof AValue); };
    // An ASCII DXF alternates lines of code and value. The bound leaves out the empty piece that
    // split() returns after the last line break.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
        const int code = lines[i].trimmed().toInt();
        // Trimming takes off a carriage return, but also blanks around a text value.
        const QByteArray value = lines[i + 1].trimmed();
        if (AWideCodes) {
            put(uint16_t(code));
        } else if (code < 255) {
            put(uint8_t(code));
        } else {
            // 255 announces that a two-byte code follows: 1071 is written as the bytes FF 2F 04,
            // while a code such as 8 takes its single byte.
            put(uint8_t(255));
            put(uint16_t(code));
        }
        const auto in = [code](int AFrom, int ATo) { return code >= AFrom && code <= ATo; };
        if (in(10, 59) || in(110, 149) || in(210, 239) || in(460, 469) || in(1010, 1059))
            put(value.toDouble());
        else if (in(60, 79) || in(170, 179) || in(270, 289) || in(370, 389) || in(400, 409) || in(1060, 1070))
            put(int16_t(value.toInt()));
        else if (in(90, 99) || in(420, 429) || in(440, 459) || code == 1071)
            put(int32_t(value.toLong()));
        else if (in(160, 169))
            put(int64_t(value.toLongLong()));
        else if (in(290, 299))
            put(uint8_t(value.toInt()));
        else if (in(310, 319) || code == 1004) {
            // Binary values are hex digits in the ASCII form. Their length goes into one byte, so
            // a chunk can have no more than 255 bytes.
            const QByteArray bytes = QByteArray::fromHex(value);
            put(uint8_t(bytes.size()));
            binary += bytes;
        } else
            binary += value + '\0';
    }
    return binary;
}

TEST_F(CADViewerTest, ABinaryDrawingLooksAsItsAsciiForm) {
    const QString ascii = Folder.filePath(QStringLiteral("reference.dxf"));
    WriteReferenceDrawing(ascii);
    QFile file(ascii);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const TRef<IFileViewer> viewer = Make(u"dxf");
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get());
    // Painted before the first drawing is opened; should the viewer have no drawing widget yet,
    // the host's palette supplies the same standard colours.
    const QImage reference = Reference(QSize(400, 300), Drawing() ? Drawing()->palette() : Host.palette(), 380, 0);
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "two-byte group codes" : "R12's one-byte group codes");
        const QString binary = FileWith(Folder, QStringLiteral("binary%1.dxf").arg(int(wide)), BinaryDxf(text, wide));
        viewer->Open(binary);
        ASSERT_TRUE(Drawing()->isVisible());
        EXPECT_FALSE(Label()->isVisible());
        EXPECT_EQ(control->Operations(), 295u);
        EXPECT_DOUBLE_EQ(control->Zoom(), 380);
        // Both code widths are held against the painted reference and not against the grab of the
        // ASCII file, so a mistake shared by the two readers would show.
        EXPECT_TRUE(SameImage(Drawing()->grab().toImage(), reference, QStringLiteral("cad-binary")));
    }
    // Cut inside a group, the drawing is no drawing.
    const QByteArray whole = BinaryDxf(text, true);
    // The beginning is intact, so the file is recognised as binary, but the data ends halfway
    // through. The entities read up to there must not be shown.
    viewer->Open(FileWith(Folder, QStringLiteral("cut.dxf"), whole.left(whole.size() / 2)));
    EXPECT_TRUE(Label()->isVisible());
    EXPECT_EQ(control->Operations(), 0u);
}

// The layers and entities of a drawing as dxflib reads them, one line each.
class TEntityList : public DL_CreationAdapter {
public:
    // In the order in which dxflib reads them. Comparing two lists therefore compares the order of
    // the entities too.
    QStringList Items;
    // dxflib sets "attributes" before it calls an add method. For a layer that is off the colour
    // is negative, so the line also records whether the layer is shown.
    void addLayer(const DL_LayerData& AData) override {
        Items << QStringLiteral("LAYER %1 %2").arg(QString::fromStdString(AData.name)).arg(attributes.getColor());
    }
    void addLine(const DL_LineData& AData) override {
        Add(QStringLiteral("LINE"), {AData.x1, AData.y1, AData.x2, AData.y2});
    }
    void addCircle(const DL_CircleData& AData) override { Add(QStringLiteral("CIRCLE"), {AData.cx, AData.cy, AData.radius}); }
    void addArc(const DL_ArcData& AData) override {
        Add(QStringLiteral("ARC"), {AData.cx, AData.cy, AData.radius, AData.angle1, AData.angle2});
    }
    // The text becomes part of the kind, as the numbers that follow are all coordinates, sizes,
    // angles and justification codes.
    void addText(const DL_TextData& AData) override {
        Add(QStringLiteral("TEXT ") + QString::fromStdString(AData.text),
            {AData.ipx, AData.ipy, AData.height, AData.angle, double(AData.hJustification), double(AData.vJustification)});
    }

    void addDimAngular3P(const DL_DimensionData& AData, const DL_DimAngular3PData& AAngle) override {
        Add(QStringLiteral("ANGLE"), {AData.dpx, AData.dpy, AData.mpx, AData.mpy, AAngle.dpx1, AAngle.dpy1, AAngle.dpx2,
                                      AAngle.dpy2, AAngle.dpx3, AAngle.dpy3});
    }
    void addDimAngular(const DL_DimensionData& AData, const DL_DimAngular2LData& AAngle) override {
        Add(QStringLiteral("LINES ANGLE"), {AData.dpx, AData.dpy, AData.mpx, AData.mpy, AAngle.dpx1, AAngle.dpy1,
                                            AAngle.dpx2, AAngle.dpy2, AAngle.dpx3, AAngle.dpy3, AAngle.dpx4, AAngle.dpy4});
    }
    // The axis comes last, as 1 for an x ordinate and 0 for a y, so that the DWG test can find the
    // one x ordinate by the end of its line.
    void addDimOrdinate(const DL_DimensionData& AData, const DL_DimOrdinateData& AOrdinate) override {
        Add(QStringLiteral("ORDINATE"), {AData.dpx, AData.dpy, AData.mpx, AData.mpy, AOrdinate.dpx1, AOrdinate.dpy1,
                                         AOrdinate.dpx2, AOrdinate.dpy2, double(AOrdinate.xtype)});
    }

private:
    void Add(const QString& AKind, std::initializer_list<double> ANumbers) {
        // Layer and colour are the entity's own values as written, so a colour taken from the
        // layer appears as 256 and is not resolved.
        QString item = AKind + u' ' + QString::fromStdString(attributes.getLayer()) + u' ' +
                       QString::number(attributes.getColor());
        // Twelve significant digits keep real differences and drop the last bits that a number may
        // lose on its way through another format: 0.1 + 0.2 is written as 0.3.
        for (const double number : ANumbers) item += u' ' + QString::number(number, 'g', 12);
        Items << item;
    }
};

QStringList EntitiesOf(std::istream& AStream) {
    // Entity types that TEntityList does not override end in the adapter's empty methods and leave
    // no line, so the comparison covers just the types listed there.
    TEntityList list;
    DL_Dxf dxf;
    // EXPECT_ and not ASSERT_, because the latter needs a void function. After a failed read the
    // list goes back as far as it was filled.
    EXPECT_TRUE(dxf.in(AStream, &list));
    return list.Items;
}

// The macro has to expand to a string literal, since QStringLiteral works on literals alone.
const QString SDwgFixtures = QStringLiteral(QUORVANE_CAD_DATA);

// The drawing helper beside the library in the tests' "viewers/", and whether its DWG reader is
// there (scripts/install-deps installs it from the npm registry).
QString DwgHelper() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/viewers/quorvane.viewer.cad/dwg2dxf.mjs");
}
bool HasDwgReader() {
    // Both parts are needed: the WebAssembly file in the "wasm" folder beside the helper, and a
    // "node" program on the PATH to run it.
    return QFileInfo::exists(QFileInfo(DwgHelper()).path() + QStringLiteral("/wasm/libredwg-web.wasm")) &&
           !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty();
}
// A macro and not a function, because GTEST_SKIP() returns from the function it stands in: within
// a helper it would leave the helper, and the test would go on.
#define SKIP_WITHOUT_DWG_READER()                                                                                   \
    if (!HasDwgReader())                                                                                            \
    GTEST_SKIP() << "no DWG reader beside the CAD viewer (scripts/install-deps installs it from the npm registry, "  \
                    "then configure again)"

TEST_F(CADViewerTest, ADwgDrawingHoldsTheEntitiesOfTheDxfItWasMadeFromAndLooksTheSame) {
    SKIP_WITHOUT_DWG_READER();
    const QString dxf = SDwgFixtures + QStringLiteral("/plate.dxf");
    std::ifstream source(QFile::encodeName(dxf).toStdString());
    const QStringList expected = EntitiesOf(source);
    // Five layers, one of them off, and sixteen entities, the angles of three points and of two
    // lines and the ordinates of a y and of an x among them.
    ASSERT_EQ(expected.filter(QStringLiteral("LAYER")).size(), 5);
    // The minus shows the layer that is off. It is asserted on the DXF first, so that the
    // comparisons with the DWG files are known to cover a hidden layer.
    ASSERT_TRUE(expected.contains(QStringLiteral("LAYER Hidden -4")));
    // The filter looks for a part of the line, so it finds both "ANGLE" and "LINES ANGLE", one of
    // each.
    ASSERT_EQ(expected.filter(QStringLiteral("ANGLE")).size(), 2);
    ASSERT_EQ(expected.filter(QStringLiteral("ORDINATE")).size(), 2);
    ASSERT_EQ(expected.filter(QRegularExpression(QStringLiteral("^ORDINATE.* 1$"))).size(), 1);
    ASSERT_EQ(expected.size(), 5 + 16);
    const TRef<IFileViewer> viewer = Make(u"dwg");
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get());
    // The viewer made for "dwg" opens the DXF as well, so both pictures come from the same widget
    // at the same size and can be compared pixel by pixel.
    viewer->Open(dxf);
    const QImage fromDxf = DrawingGrab();
    const double zoom = control->Zoom();
    // Release 2000 and release 14.
    for (const char* name : {"plate.dwg", "plate-r14.dwg"}) {
        SCOPED_TRACE(name);
        const QString dwg = SDwgFixtures + u'/' + QLatin1String(name);
        QProcess helper;
        // The helper is run here on its own first, so that a failure tells whether the conversion
        // or the viewer is at fault. It writes the drawing as DXF to its standard output.
        helper.start(QStandardPaths::findExecutable(QStringLiteral("node")), {DwgHelper(), dwg});
        // The limit is a minute. A helper that could not be started also gives false here.
        ASSERT_TRUE(helper.waitForFinished(60000));
        ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        std::istringstream written(helper.readAllStandardOutput().toStdString());
        EXPECT_EQ(EntitiesOf(written), expected);

        viewer->Open(dwg);
        EXPECT_EQ(viewer->FilePath(), dwg);
        EXPECT_EQ(control->Operations(), 295u);
        EXPECT_TRUE(Drawing()->isVisible());
        EXPECT_FALSE(Label()->isVisible());
        EXPECT_DOUBLE_EQ(control->Zoom(), zoom);
        EXPECT_EQ(DrawingGrab(), fromDxf);
        // Red outline, blue holes: the layers' colours came along.
        const QImage grab = DrawingGrab();
        QString hues;
        // Every second pixel in both directions is enough for the counts below and saves three
        // quarters of the work.
        for (int y = 0; y < grab.height(); y += 2)
            for (int x = 0; x < grab.width(); x += 2)
                if (const char hue = Hue(grab.pixel(x, y))) hues += QLatin1Char(hue);
        EXPECT_GT(hues.count(u'r'), 50);
        EXPECT_GT(hues.count(u'b'), 50);
    }
}

TEST_F(CADViewerTest, AnUnreadableDwgShowsTheLabelAndStaysAsItWas) {
    SKIP_WITHOUT_DWG_READER();
    QFile whole(SDwgFixtures + QStringLiteral("/plate.dwg"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray good = whole.readAll();
    const struct {
        const char* name;
        // The viewer has to cope with a drawing that begins well and breaks off, with a bare
        // version mark, and with a known version followed by 4000 bytes that mean nothing.
        QByteArray content;
    } rows[] = {{"cut off after its header", good.left(200)},
                {"only the version", QByteArray("AC1018")},
                {"a version and garbage", QByteArray("AC1027") + QByteArray(4000, '\x5a')}};
    const TRef<IFileViewer> viewer = Make(u"dwg");
    const TRef<IFileViewerControl> control = PluginSupports<IFileViewerControl>(viewer.get());
    int index = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = FileWith(Folder, QStringLiteral("broken%1.dwg").arg(++index), row.content);
        viewer->Open(path);
        EXPECT_EQ(control->Operations(), 0u);
        EXPECT_TRUE(Label()->isVisible());
        EXPECT_FALSE(Drawing()->isVisible());
        EXPECT_EQ(Label()->text(), SNotInstalled);
        // The file is read again after the viewer had it open: reading a drawing must not change
        // its source, whatever the outcome.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), row.content);
    }
    // Without Node.js a good drawing cannot be read either; with it the viewer goes on to show it.
    const QByteArray path = qgetenv("PATH");
    // The test's folder holds no "node" program, so the search for it fails. The variable belongs
    // to the whole process, so it is put back right after the call, ahead of the checks.
    qputenv("PATH", QFile::encodeName(Folder.path()));
    viewer->Open(whole.fileName());
    qputenv("PATH", path);
    EXPECT_EQ(control->Operations(), 0u);
    EXPECT_TRUE(Label()->isVisible());
    // The same viewer succeeds now, so it must not remember that Node.js was missing a moment ago.
    viewer->Open(whole.fileName());
    EXPECT_EQ(control->Operations(), 295u);
    EXPECT_TRUE(Drawing()->isVisible());
}

TEST(CADDimensionGeometryTest, AnglesAndOrdinatesMeasureWhatTheirPointsSay) {
    const double arrow = 2.5;
    const struct {
        const char* name;
        // The rays run to (10, 0) and (0, 10), at 0 and 90 degrees, and the arc point picks the
        // side. (5, 5) lies at 45 degrees between them and gives 90; (-5, -5) lies at 225 degrees
        // and gives the remaining 270. Swapping the rays leaves the result as it is.
        TDxfDimensionShape shape;
        // For two lines the crossing (0, 0) is the vertex. The arc point (5, 2) lies at about 22
        // degrees, between 0 and 45, and (-5, 2) at about 158, between 45 and 180, hence 135.
        // Ordinates are distances from the origin without a sign: from x 10 to x -30 it is 40.
        double measurement;
    } rows[] = {
        {"a quarter with its arc inside", DxfAngularDimension({0, 0}, {10, 0}, {0, 10}, {5, 5}, arrow), 90},
        {"the rest of the circle with its arc outside", DxfAngularDimension({0, 0}, {10, 0}, {0, 10}, {-5, -5}, arrow),
         270},
        {"from the second ray past the first", DxfAngularDimension({0, 0}, {0, 10}, {10, 0}, {5, 5}, arrow), 90},
        {"two lines on the side of the acute angle",
         DxfTwoLineAngularDimension({-10, 0}, {10, 0}, {-10, -10}, {10, 10}, {5, 2}, arrow), 45},
        {"two lines on the side of the obtuse angle",
         DxfTwoLineAngularDimension({-10, 0}, {10, 0}, {-10, -10}, {10, 10}, {-5, 2}, arrow), 135},
        {"two lines given the other way round",
         DxfTwoLineAngularDimension({10, 10}, {-10, -10}, {10, 0}, {-10, 0}, {5, 2}, arrow), 45},
        {"two parallel lines measure nothing",
         DxfTwoLineAngularDimension({0, 0}, {10, 0}, {0, 5}, {10, 5}, {5, 2}, arrow), 0},
        {"an x ordinate", DxfOrdinateDimension({10, 5}, {40, 20}, {40, 45}, true, arrow), 30},
        {"a y ordinate", DxfOrdinateDimension({10, 5}, {40, 20}, {70, 20}, false, arrow), 15},
        {"a feature left of the origin", DxfOrdinateDimension({10, 5}, {-30, 20}, {-30, 45}, true, arrow), 40},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(row.shape.Measurement, row.measurement, 1e-9);
        // Parallel lines have no crossing and measure 0, and whether anything is drawn for them is
        // left open here.
        if (row.measurement > 0) {
            EXPECT_FALSE(row.shape.Lines.isEmpty());
        }
    }
    // The arc of the quarter runs through the arc point's radius and between its rays.
    const TDxfDimensionShape quarter = rows[0].shape;
    EXPECT_TRUE(quarter.Angle);
    // The arc point (5, 5) gives a radius of about 7.07, so the arc alone would end there. The 10
    // comes from the extension line, which reaches out to the measured point (10, 0).
    EXPECT_NEAR(quarter.Lines.boundingRect().right(), 10, 1e-9);
    // top() is the smallest y, so nothing falls below the first ray, as it would if the arc went
    // the long way round.
    EXPECT_NEAR(quarter.Lines.boundingRect().top(), 0, 1e-9);
    // Index 7 is the x ordinate, a length and not an angle. New rows belong after it, or this
    // index has to move with them.
    EXPECT_FALSE(rows[7].shape.Angle);
    EXPECT_EQ(DxfDimensionText(QString(), 45, QString(), true), QStringLiteral("45\u00B0"));
    // The measurement replaces the "<>" and the rest of the text stays. Decimals appear just where
    // they are needed: 45 stays "45", while 22.5 keeps its half.
    EXPECT_EQ(DxfDimensionText(QStringLiteral("<> inside"), 22.5, QString(), true), QStringLiteral("22.5\u00B0 inside"));
    // Without the last argument the measurement is a length and gets no degree sign.
    EXPECT_EQ(DxfDimensionText(QString(), 30, QString()), QStringLiteral("30"));
}

} // namespace
