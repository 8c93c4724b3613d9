// The CAD viewer through the real file view of a client of the real server program: records "dwg",
// "dxf" and "step" naming quorvane.viewer.cad, which the view loads from "viewers/" beside the
// tests with its drawing helper; the viewer's gallery grabs.
#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"

#include "desktop/ui/tests/UIDocumentsE2ESupport.h"

#include "desktop/ui/documents/UI.FileView.h"

#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <dl_dxf.h>

#include <memory>
#include <numbers>

namespace {

using namespace UITests;
using namespace ViewersTests;

using CADViewerE2ETest = TDocumentsE2ETest;

// An ASCII DXF file of group codes and values, one pair a line each.
QByteArray Dxf(const std::vector<std::pair<int, const char*>>& APairs) {
    // Each pair gives two lines, so {0, "SECTION"} becomes "0", a newline, "SECTION", a newline.
    QByteArray text;
    for (const auto& [code, value] : APairs) text += QByteArray::number(code) + '\n' + value + '\n';
    return text;
}

// A red frame of 100 x 60, a circle in the text colour, a blue half arc and a blue text.
const QByteArray SDrawing = Dxf({{0, "SECTION"}, {2, "TABLES"},     {0, "TABLE"},  {2, "LAYER"},     {70, "2"},
                                 {0, "LAYER"},   {2, "Frame"},      {70, "0"},     {62, "1"},        {6, "CONTINUOUS"},
                                 {0, "LAYER"},   {2, "Notes"},      {70, "0"},     {62, "5"},        {6, "CONTINUOUS"},
                                 {0, "ENDTAB"},  {0, "ENDSEC"},     {0, "SECTION"}, {2, "ENTITIES"}, {0, "LWPOLYLINE"},
                                 {8, "Frame"},   {90, "4"},         {70, "1"},     {10, "0"},        {20, "0"},
                                 {10, "100"},    {20, "0"},         {10, "100"},   {20, "60"},       {10, "0"},
                                 {20, "60"},     {0, "CIRCLE"},     {8, "0"},      {10, "50"},       {20, "30"},
                                 {40, "20"},     {0, "ARC"},        {8, "Notes"},  {10, "50"},       {20, "30"},
                                 {40, "25"},     {50, "0"},         {51, "180"},   {0, "TEXT"},      {8, "Notes"},
                                 {10, "6"},      {20, "4"},         {40, "6"},     {1, "Quorvane"},  {0, "ENDSEC"},
                                 {0, "EOF"}});

// Three record types name the same viewer, which picks its panel by the file: a label for STEP, a
// drawing for DXF and for a readable DWG.
TEST_F(CADViewerE2ETest, TheCADRecordsShowTheDrawingsOfDwgAndDxfAndTheLabelForAnUnreadableOne) {
    AddViewer(QStringLiteral("dwg"), QStringLiteral("quorvane.viewer.cad"));
    AddViewer(QStringLiteral("dxf"), QStringLiteral("quorvane.viewer.cad"));
    AddViewer(QStringLiteral("step"), QStringLiteral("quorvane.viewer.cad"));
    // The length of 10 is explicit (six characters and four zero bytes), because a length taken
    // from the string would stop at the first zero byte.
    const QString broken = FileWith(Folder, QStringLiteral("part.dwg"), QByteArray("AC1032\0\0\0\0", 10));
    const QString dxf = FileWith(Folder, QStringLiteral("plan.dxf"), SDrawing);
    const QString step = FileWith(Folder, QStringLiteral("part.step"), QByteArray("ISO-10303-21;"));

    const std::unique_ptr<TFileView> labelled = NewFileView();
    labelled->SetFilePath(step);
    QWidget* panel = labelled->findChild<QWidget*>(QStringLiteral("TAutoCADViewNotInstalled"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The panel sits one pixel in from the view's top left corner, and its 398 x 298 leave the
    // same pixel on the other sides of a 400 x 300 view.
    EXPECT_EQ(panel->geometry(), QRect(1, 1, 398, 298));
    EXPECT_FALSE(labelled->GetControl()) << "the label viewer has no zoom";
    EXPECT_TRUE(labelled->findChild<QLabel*>(QStringLiteral("NotInstalled"))->text().startsWith(
        u"There are no AutoCAD software installed on this PC."));

    const std::unique_ptr<TFileView> drawn = NewFileView();
    drawn->SetFilePath(dxf);
    ASSERT_NE(drawn->findChild<QWidget*>(QStringLiteral("TAutoCADViewDxf")), nullptr);
    const TRef<IFileViewerControl> control = drawn->GetControl();
    ASSERT_TRUE(control);
    // The sum of the bits 1, 2, 4, 32 and 256. Comparing the whole mask makes an added operation
    // fail the test as well as a lost one.
    EXPECT_EQ(control->Operations(), 295u);
    // The fit takes the smaller of the two ratios below, so the whole drawing stays in sight: 3.78
    // across against 4.63 down gives 3.78, which Zoom() reports as 378 percent.
    EXPECT_EQ(control->ZoomMode(), fvzmFitToWindow);
    // Fitted inside the view's border: (398 - 20) / 100 against (298 - 20) / 60.
    EXPECT_DOUBLE_EQ(control->Zoom(), 378);
    EXPECT_TRUE(drawn->findChild<QWidget*>(QStringLiteral("Drawing"))->isVisible());
    // The same library's viewer serves the DWG record in this view: a DWG it cannot read shows the
    // label and offers nothing.
    drawn->SetFilePath(broken);
    // The control itself is still there, unlike with the STEP label, but its mask is empty.
    EXPECT_EQ(drawn->GetControl()->Operations(), 0u);
    EXPECT_TRUE(drawn->findChild<QLabel*>(QStringLiteral("NotInstalled"))->isVisible());

    drawn->Clear();
    EXPECT_EQ(drawn->ViewerInstance(), nullptr);

    // A DWG drawing the helper reads is drawn as the DXF it was made from.
    const QString viewers = QCoreApplication::applicationDirPath() + QStringLiteral("/viewers/quorvane.viewer.cad");
    // The skip leaves the test at this point, so the checks above have already run on machines
    // without the DWG reader; only the comparison of the two formats is left out.
    if (!QFileInfo::exists(viewers + QStringLiteral("/wasm/libredwg-web.wasm")))
        GTEST_SKIP() << "no DWG reader beside the CAD viewer in " << viewers.toStdString()
                     << " (scripts/install-deps installs it from the npm registry, then configure again)";
    // The macro has to expand to a string literal, as QStringLiteral builds its data at compile
    // time.
    const QString data = QStringLiteral(QUORVANE_CAD_DATA);
    // The DXF view stays alive to the end, because its grab is the expected picture for the DWG
    // one.
    const std::unique_ptr<TFileView> fromDxf = NewFileView();
    fromDxf->SetFilePath(data + QStringLiteral("/plate.dxf"));
    const std::unique_ptr<TFileView> fromDwg = NewFileView();
    fromDwg->SetFilePath(data + QStringLiteral("/plate.dwg"));
    ASSERT_TRUE(fromDwg->GetControl());
    EXPECT_EQ(fromDwg->GetControl()->Operations(), 295u);
    QWidget* drawing = fromDwg->findChild<QWidget*>(QStringLiteral("Drawing"));
    ASSERT_TRUE(drawing->isVisible());
    EXPECT_FALSE(fromDwg->findChild<QLabel*>(QStringLiteral("NotInstalled"))->isVisible());
    // An exact comparison of pixels without tolerance, so both views must have the same size and
    // style.
    EXPECT_EQ(drawing->grab().toImage(), fromDxf->findChild<QWidget*>(QStringLiteral("Drawing"))->grab().toImage());
}

// The gallery's plan, written with dxflib: a room of 100 x 60 with a hatched floor, a dashed
// centre line, a wide wall, a curved path, the room's width as a dimension and its name centred.
QString WriteGalleryDrawing(const QString& APath) {
    // The writer puts out each item as it is called, so the order of calls is the order in the
    // file: header, tables, entities, end. Line types and layers come before the entities that
    // refer to them by name.
    DL_Dxf dxf;
    // out() hands over a writer that the caller must delete, hence the unique_ptr.
    const std::unique_ptr<DL_WriterA> dw(dxf.out(QFile::encodeName(APath).constData(), DL_Codes::AC1015));
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    dw->sectionTables();
    // Positive lengths are dashes, negative ones gaps and zero is a dot. The pattern below is
    // given as 4 items of total length 14, which is 8 + 3 + 0 + 3; a change here must change both
    // numbers.
    double dashes[] = {8, -3, 0, -3};
    // The count announced for a table matches the entries that follow: two line types here, three
    // layers below.
    dw->tableLinetypes(2);
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("CENTER", "Center", 0, 4, 14, dashes));
    dw->tableEnd();
    dw->tableLayers(3);
    dxf.writeLayer(*dw, DL_LayerData("0", 0), DL_Attributes("", 7, 0, "CONTINUOUS", 1.0));
    // Colour 1 is red and 70 is a line width in hundredths of a millimetre, so 0.7 mm.
    dxf.writeLayer(*dw, DL_LayerData("Walls", 0), DL_Attributes("", 1, 70, "CONTINUOUS", 1.0));
    dxf.writeLayer(*dw, DL_LayerData("Floor", 0), DL_Attributes("", 8, 0, "CONTINUOUS", 1.0));
    dw->tableEnd();
    dw->sectionEnd();
    dw->sectionEntities();
    // Colour 256 and width -1 mean "by layer", so what is drawn with these attributes takes the
    // red and the wide line from the Walls layer.
    const DL_Attributes walls("Walls", 256, -1, "BYLAYER", 1.0);
    const DL_HatchData floor(1, false, 1, 0, "ANSI31");
    // A hatch is written in nested calls: writeHatch1, then writeHatchLoop1, the edges,
    // writeHatchLoop2 and writeHatch2 with the same data as the start. The loop announces four
    // edges, and each begins where the one before ended, closing the 40 x 60 rectangle at (60, 0).
    dxf.writeHatch1(*dw, floor, DL_Attributes("Floor", 256, -1, "BYLAYER", 1.0));
    dxf.writeHatchLoop1(*dw, DL_HatchLoopData(4));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(60, 0, 100, 0));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(100, 0, 100, 60));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(100, 60, 60, 60));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(60, 60, 60, 0));
    dxf.writeHatchLoop2(*dw, DL_HatchLoopData(4));
    dxf.writeHatch2(*dw, floor, DL_Attributes("Floor", 256, -1, "BYLAYER", 1.0));
    const DL_HatchData table(1, true, 1, 0, "SOLID");
    dxf.writeHatch1(*dw, table, DL_Attributes("0", 3, -1, "CONTINUOUS", 1.0));
    dxf.writeHatchLoop1(*dw, DL_HatchLoopData(2));
    // A full circle as one arc edge: centre (30, 30), radius 8, with the angles in radians.
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(30, 30, 8, 0, 2 * std::numbers::pi, true));
    dxf.writeHatchLoop2(*dw, DL_HatchLoopData(2));
    dxf.writeHatch2(*dw, table, DL_Attributes("0", 3, -1, "CONTINUOUS", 1.0));
    // Four vertices are announced and the flag 1 closes the outline, so the first corner is not
    // repeated.
    dxf.writePolyline(*dw, DL_PolylineData(4, 0, 0, 1), walls);
    for (const QPointF& corner : {QPointF(0, 0), QPointF(100, 0), QPointF(100, 60), QPointF(0, 60)})
        dxf.writeVertex(*dw, DL_VertexData(corner.x(), corner.y(), 0, 0));
    dxf.writePolylineEnd(*dw);
    dxf.writeLine(*dw, DL_LineData(60, 0, 0, 60, 60, 0), walls);
    dxf.writeLine(*dw, DL_LineData(0, 30, 0, 60, 30, 0), DL_Attributes("0", 5, -1, "CENTER", 1.0));
    // A cubic curve with 4 control points needs 4 + 3 + 1 = 8 knots. With four zeros and four ones
    // it starts exactly at (5, 5) and ends exactly at (55, 15); the two middle points only pull
    // it.
    dxf.writeSpline(*dw, DL_SplineData(3, 8, 4, 0, 8), DL_Attributes("0", 6, -1, "CONTINUOUS", 1.0));
    for (const QPointF& point : {QPointF(5, 5), QPointF(20, 25), QPointF(40, -5), QPointF(55, 15)})
        dxf.writeControlPoint(*dw, DL_ControlPointData(point.x(), point.y(), 0, 1));
    for (const double knot : {0, 0, 0, 0, 1, 1, 1, 1}) dxf.writeKnot(*dw, DL_KnotData(knot));
    // Measures from (0, 60) to (100, 60), the room's full width of 100. The dimension line lies at
    // height 70, ten above the upper wall, and the text's middle at (50, 73).
    dxf.writeDimLinear(*dw, DL_DimensionData(0, 70, 0, 50, 73, 0, 0, 5, 1, 1, "", "Standard", 0, 1, 2),
                       DL_DimLinearData(0, 60, 0, 100, 60, 0, 0, 0), DL_Attributes("0", 7, -1, "CONTINUOUS", 1.0));
    // With the justification 4 (middle) the second point places the text, not the first. (80, 30)
    // is the centre of the hatched part, which runs from 60 to 100 across and from 0 to 60 up.
    dxf.writeText(*dw,
                  DL_TextData(0, 0, 0, 80, 30, 0, 5, 1, 0, 4, 0, "Store", "standard", 0),
                  DL_Attributes("0", 7, -1, "CONTINUOUS", 1.0));
    dw->sectionEnd();
    dw->dxfEOF();
    // Closed before returning, so that the whole file is on disk when the viewer opens it.
    dw->close();
    return APath;
}

TEST_F(CADViewerE2ETest, Gallery) {
    AddViewer(QStringLiteral("dxf"), QStringLiteral("quorvane.viewer.cad"));
    const QString path = WriteGalleryDrawing(Folder.filePath(QStringLiteral("gallery.dxf")));
    for (const bool dark : {false, true}) {
        // The style is set before the view is created, so the viewer starts out in the theme being
        // grabbed.
        UseGalleryStyle(dark);
        const std::unique_ptr<TFileView> view = NewFileView();
        view->resize(480, 320);
        view->SetFilePath(path);
        // Runs the event loop for 50 ms, so pending resizes and paints are handled before the
        // picture is taken.
        QTest::qWait(50);
        QWidget* panel = view->findChild<QWidget*>(QStringLiteral("TAutoCADViewDxf"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->palette().color(QPalette::Window),
                  dark ? QColor(42, 44, 60) : QApplication::palette().color(QPalette::Window));
        SaveGallery(QStringLiteral("cad-viewer"), dark, *view);
    }
    // Back to the light style, so that a later test in the same process does not start dark.
    UseGalleryStyle(false);
}

} // namespace
