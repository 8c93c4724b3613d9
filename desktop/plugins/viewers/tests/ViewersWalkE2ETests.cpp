// The desktop walk's files-view step with the viewers of drawings, metafiles and Word documents,
// under Xvfb on the xcb platform (the web engine draws on a display): a letter of the example
// with a DXF and a DWG drawing, a Windows metafile and a Word document checked in, its files view,
// and each file picked there shown by its viewer in the file view beside it, as the screen shows
// it.
#include "desktop/ui/tests/UIDesktopWalkE2ESupport.h"

#include "desktop/plugins/viewers/tests/ViewersTestSupport.h"
#include "desktop/plugins/viewers/tests/ViewersWebSupport.h"

#include <QFileInfo>
#include <QScreen>
#include <QStandardPaths>
#include <QWebEngineView>

#include <dl_dxf.h>

#include <memory>

namespace {

using namespace DesktopWalkTests;

using ViewersWalkE2ETest = DesktopWalkE2ETest;

// The pixels of the colour (each channel within 40) in the picture.
int PixelsOf(const QImage& APicture, const QColor& AColour) {
    int count = 0;
    for (int y = 0; y < APicture.height(); ++y)
        for (int x = 0; x < APicture.width(); ++x) {
            const QColor pixel = APicture.pixelColor(x, y);
            count += std::abs(pixel.red() - AColour.red()) <= 40 && std::abs(pixel.green() - AColour.green()) <= 40 &&
                     std::abs(pixel.blue() - AColour.blue()) <= 40;
        }
    return count;
}

// A drawing of a green solid hatch, 100 by 60 units, and a red dashed line across it.
QString WriteDrawing(const QTemporaryDir& AFolder) {
    QString path = AFolder.filePath(QStringLiteral("plan.dxf"));
    DL_Dxf dxf;
    const std::unique_ptr<DL_WriterA> dw(dxf.out(QFile::encodeName(path).constData(), DL_Codes::AC1015));
    dxf.writeHeader(*dw);
    dw->sectionEnd();
    dw->sectionTables();
    double dashes[] = {10, -5};
    dw->tableLinetypes(2);
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Continuous", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("DASHED", "Dashed", 0, 2, 15, dashes));
    dw->tableEnd();
    dw->sectionEnd();
    dw->sectionEntities();
    const DL_HatchData hatch(1, true, 1, 0, "SOLID");
    dxf.writeHatch1(*dw, hatch, DL_Attributes("0", 3, -1, "CONTINUOUS", 1.0));
    dxf.writeHatchLoop1(*dw, DL_HatchLoopData(4));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(0, 0, 100, 0));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(100, 0, 100, 60));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(100, 60, 0, 60));
    dxf.writeHatchEdge(*dw, DL_HatchEdgeData(0, 60, 0, 0));
    dxf.writeHatchLoop2(*dw, DL_HatchLoopData(4));
    dxf.writeHatch2(*dw, hatch, DL_Attributes("0", 3, -1, "CONTINUOUS", 1.0));
    dxf.writeLine(*dw, DL_LineData(0, 70, 0, 100, 70, 0), DL_Attributes("0", 1, 50, "DASHED", 1.0));
    dw->sectionEnd();
    dw->dxfEOF();
    dw->close();
    return path;
}

// The file view's part of the screen.
QImage Shot(TLetterPane& APane) {
    const QImage window = APane.screen()->grabWindow(APane.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    return window.copy(QRect(APane.FileView->mapTo(&APane, QPoint(0, 0)), APane.FileView->size()));
}

TEST_F(ViewersWalkE2ETest, TheLettersDrawingMetafileAndWordDocumentShowInTheirViewers) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "the web engine draws on a display";
    const std::unique_ptr<TYRClient> session = UITests::LoggedInClient(*Server);
    ASSERT_TRUE(session);
    TYRClient* client = session.get();
    AddViewer(client, QStringLiteral("dxf"), QStringLiteral("quorvane.viewer.cad"));
    AddViewer(client, QStringLiteral("dwg"), QStringLiteral("quorvane.viewer.cad"));
    AddViewer(client, QStringLiteral("wmf"), QStringLiteral("quorvane.viewer.image"));
    AddViewer(client, QStringLiteral("docx"), QStringLiteral("quorvane.viewer.ie"));
    QTemporaryDir files;
    QList<TCheckIn> checkIns{{QStringLiteral("plan.dxf"), WriteDrawing(files), QStringLiteral("the plan")},
                             {QStringLiteral("chart.wmf"),
                              ViewersTests::FileWith(files, QStringLiteral("chart.wmf"), ViewersTests::Wmf(true)),
                              QStringLiteral("the chart")}};
    // The DWG fixture, when the viewer has its reader (scripts/install-deps installs it).
    const bool dwg = QFileInfo::exists(QCoreApplication::applicationDirPath() +
                                       QStringLiteral("/viewers/quorvane.viewer.cad/wasm/libredwg-web.wasm"));
    if (dwg) {
        const QString copy = files.filePath(QStringLiteral("plate.dwg"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVANE_CAD_DATA "/plate.dwg"), copy));
        checkIns.append({QStringLiteral("plate.dwg"), copy, QStringLiteral("the plate")});
    }
    const QString word = ViewersTests::WordDocument(files, QStringLiteral("memo"), "Quorvane site memo");
    if (!word.isEmpty()) checkIns.append({QStringLiteral("memo.docx"), word, QStringLiteral("the memo")});
    const TLetter letter = CheckedInLetter(client, QStringLiteral("Site plans"), checkIns);
    ASSERT_NE(letter.Record, nullptr);

    TLetterPane pane(client, letter.Record);
    pane.raise();
    pane.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QStringList names{QStringLiteral("chart"), QStringLiteral("plan")};
    if (!word.isEmpty()) names.insert(1, QStringLiteral("memo"));
    if (dwg) names.append(QStringLiteral("plate"));
    QStringList listed = pane.Names();
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, names);

    // The drawing: the hatch fills with green, the dashed line is red.
    pane.Pick(QStringLiteral("plan"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.FileView->findChild<QWidget*>(QStringLiteral("Drawing")) != nullptr; }, 20000));
    QImage shot;
    EXPECT_TRUE(ViewersTests::WaitUntil([&] {
        shot = Shot(pane);
        return PixelsOf(shot, QColor(0, 255, 0)) > 5000 && PixelsOf(shot, QColor(255, 0, 0)) > 50;
    })) << PixelsOf(shot, QColor(0, 255, 0)) << " green, " << PixelsOf(shot, QColor(255, 0, 0)) << " red";

    // The DWG drawing: its red outline and blue holes (thin lines, blended with the background),
    // its cyan diagonal across the plate on a layer that is off left out.
    if (dwg) {
        pane.Pick(QStringLiteral("plate"));
        // The pixels where the channel (0 red, 1 green, 2 blue) or the two stand out.
        const auto outstanding = [&](const QList<int>& AChannels) {
            int count = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor pixel = shot.pixelColor(x, y);
                    const int channels[] = {pixel.red(), pixel.green(), pixel.blue()};
                    bool stands = true;
                    for (int c = 0; c < 3; ++c)
                        if (!AChannels.contains(c))
                            for (const int high : AChannels) stands = stands && channels[high] > channels[c] + 60;
                    count += stands;
                }
            return count;
        };
        EXPECT_TRUE(ViewersTests::WaitUntil([&] {
            shot = Shot(pane);
            // A few blended pixels where green dimensions cross blue holes; the diagonal would be
            // hundreds.
            return outstanding({0}) > 100 && outstanding({2}) > 100 && outstanding({1, 2}) < 40;
        })) << outstanding({0}) << " red, " << outstanding({2}) << " blue, " << outstanding({1, 2}) << " cyan";
    }

    // The metafile: its green rectangle and red ellipse.
    pane.Pick(QStringLiteral("chart"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.FileView->findChild<QWidget*>(QStringLiteral("TImageFileViewer")) != nullptr; }, 20000));
    EXPECT_TRUE(ViewersTests::WaitUntil([&] {
        shot = Shot(pane);
        return PixelsOf(shot, QColor(0, 255, 0)) > 2000 && PixelsOf(shot, QColor(255, 0, 0)) > 1000;
    })) << PixelsOf(shot, QColor(0, 255, 0)) << " green, " << PixelsOf(shot, QColor(255, 0, 0)) << " red";

    if (word.isEmpty()) GTEST_SKIP() << "soffice is missing: no Word document";
    // The Word document: the suite's PDF in the web viewer, searched through the file view.
    pane.Pick(QStringLiteral("memo"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.FileView->findChild<QWebEngineView*>(QStringLiteral("WebView")) != nullptr; }, 20000));
    auto* web = pane.FileView->findChild<QWebEngineView*>(QStringLiteral("WebView"));
    ASSERT_TRUE(ViewersTests::WaitUntil([&] { return web->url().path().endsWith(QStringLiteral(".pdf")); }, 120000))
        << web->url().toString().toStdString();
    const TRef<ITextFinder> finder = pane.FileView->ViewerInstanceTextFinder();
    ASSERT_TRUE(finder);
    EXPECT_TRUE(ViewersTests::WaitUntil([&] { return finder->FindNext(QStringLiteral("memo")); }));
}

} // namespace
